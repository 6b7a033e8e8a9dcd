// Writes the seed corpus of the cache-file fuzz target: the cache file the
// driver writes for the model's own description (installed as the fuzz
// target installs it), and copies of it with one fault each, every copy but
// the ones whose fault is the header or the checksum sealed with the
// image's checksum, so that the fuzz target starts at each check.
//
//   tqdx_cache_file_seeds <corpus folder>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

constexpr size_t kImageAt = kCompiledFileHeaderSize;

char* Image(std::string& bytes) { return bytes.data() + kImageAt; }

void Seal(std::string& bytes) {
  StoreU64(bytes.data() + offsetof(CompiledFileHeader, checksum),
           CompiledFileChecksum(reinterpret_cast<const unsigned char*>(Image(bytes)), bytes.size() - kImageAt));
}

void SetTotalSize(std::string& bytes, size_t size) {
  StoreU32(Image(bytes) + offsetof(CompiledDescription, total_size), static_cast<uint32_t>(size));
}

bool Write(const std::string& folder, const char* name, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// The cache file the driver writes for the model printer's description.
bool MakeCacheFile(std::string* bytes) {
  HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-cache-file-seeds-", u"Fuzz Printer");
  if (printer == nullptr) return false;
  LPWSTR path = GetDescriptionFilePath(printer);
  if (path == nullptr) return false;
  const std::u16string description = path;
  GlobalFree(path);
  InitDriverLocks();
  DriverContext* context =
      CreateDriverContext(printer, printer, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  if (context == nullptr || LoadCompiledDescription(context) == nullptr) return false;
  WCHAR cache[kCompiledPathChars];
  std::string host;
  if (!BuildCompiledFilePath(description.c_str(), cache) || !standin::MapWindowsPath(cache, host)) return false;
  std::ifstream in(host, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return bytes->size() > kImageAt + kHeaderSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::string valid;
  if (!MakeCacheFile(&valid)) {
    std::fprintf(stderr, "no cache file was written\n");
    return 1;
  }
  bool ok = Write(folder, "valid", valid);

  std::string header_only = valid.substr(0, kImageAt + kHeaderSize);
  SetTotalSize(header_only, kHeaderSize);
  Seal(header_only);
  ok = ok && Write(folder, "header_only", header_only);

  std::string past_end = valid;
  StoreU64(Image(past_end) + offsetof(CompiledDescription, node_list), past_end.size() + 64);
  Seal(past_end);
  ok = ok && Write(folder, "node_link_past_end", past_end);

  std::string loop = valid;
  const uint64_t node = LoadU64(Image(loop) + offsetof(CompiledDescription, node_list));
  StoreU64(Image(loop) + node + offsetof(ItemNode, next), node);
  Seal(loop);
  ok = ok && Write(folder, "node_list_loop", loop);

  std::string other_version = valid;
  Image(other_version)[2 * 3] = '0';
  Seal(other_version);
  ok = ok && Write(folder, "other_file_version", other_version);

  // Odd lengths: the fuzz target leaves their stamp and size as they are.
  std::string other_tables = valid + '\0';
  StoreU32(Image(other_tables) + kTablesStampOffset, LoadU32(Image(other_tables) + kTablesStampOffset) ^ 0x10000u);
  SetTotalSize(other_tables, other_tables.size() - kImageAt);
  Seal(other_tables);
  ok = ok && Write(folder, "other_tables_stamp_odd", other_tables);

  std::string truncated = valid.substr(0, valid.size() - 9);
  Seal(truncated);
  ok = ok && Write(folder, "truncated_odd", truncated);

  // The header and the checksum (odd lengths, their size field agreeing):
  // one changed byte of an image sealed before, and an image padded with
  // its size field telling so; then the bare image of the format before.
  std::string changed = valid + '\0';
  SetTotalSize(changed, changed.size() - kImageAt);
  Seal(changed);
  changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
  ok = ok && Write(folder, "changed_byte_odd", changed);
  std::string padded = valid + std::string(9, '\0');
  SetTotalSize(padded, padded.size() - kImageAt);
  ok = ok && Write(folder, "padded_unsealed_odd", padded);
  ok = ok && Write(folder, "bare_image_format_1", valid.substr(kImageAt));
  return ok ? 0 : 1;
}

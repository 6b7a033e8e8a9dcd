// The cache file beside a model description is read back from disk, where
// anything may lie. Whatever bytes it holds, loading the description for a
// context never crashes: the file is taken only when its header and
// checksum are right, and its image validates and carries this build's
// tables stamp, and otherwise it is deleted and the
// description compiled (and a valid cache file written in its place). The
// image the load hands out is then read through the queries and the rules,
// so that a link the checks let through shows under the sanitizers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/image_validator.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/rules/rule_evaluation.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Machine {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::u16string description;
  std::u16string cache_file;
};

// A printer of the model in a machine root of its own, its description
// copied from the source tree this file belongs to and dated in the past,
// so that every cache file written later counts as current.
Machine SetUpMachine() {
  Machine machine;
  machine.printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-cache-file-fuzz-", u"Fuzz Printer");
  if (machine.printer == nullptr) std::abort();

  // The model description where the spooler keeps the driver's data file.
  LPWSTR data_path = GetDescriptionFilePath(machine.printer);
  if (data_path == nullptr) std::abort();
  machine.description = data_path;
  GlobalFree(data_path);
  std::string host;
  if (!standin::MapWindowsPath(machine.description, host)) std::abort();
  std::error_code ec;
  std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24), ec);

  InitDriverLocks();
  machine.context =
      CreateDriverContext(machine.printer, machine.printer, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  if (machine.context == nullptr || AllocConditionStack(machine.context) != 0) std::abort();
  WCHAR cache[kCompiledPathChars];
  if (!BuildCompiledFilePath(machine.description.c_str(), cache)) std::abort();
  machine.cache_file = cache;
  return machine;
}

Machine& TheMachine() {
  static Machine machine = SetUpMachine();
  return machine;
}

void WriteCacheFile(const Machine& machine, const uint8_t* data, size_t size) {
  HANDLE file = CreateFileW(machine.cache_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  if (size != 0 && (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) || written != size)) {
    std::abort();
  }
  CloseHandle(file);
}

// Asks the image every question a context asks of it.
void ReadThroughQueries(DriverContext* context) {
  for (ItemNumber item = 1; item <= 1700; ++item) {
    if (const ItemNode* node = FindItemById(item, context)) {
      (void)GetItemDefaultValue(item, context);
      (void)GetItemValueCount(item, context);
      (void)IsValueExcluded(node, 0, context);
      (void)IsValueGreyed(node, 0, context);
      (void)IsValueLocked(node, 0, context);
    }
  }
  for (ItemNumber item = 10001; item <= 10442; ++item) (void)GetItemDefaultValue(item, context);
  (void)GetUiResDllName(context);
  int32_t count = 0;
  GlobalFree(CopyDeviceFontList(context, &count));
  GlobalFree(CopyOptionFontList(context, &count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  Machine& machine = TheMachine();
  // Each input starts from a process without images, so the file is read.
  FreeDescriptionCache();
  // Most mutations change the length, and the seeds' tables stamp goes
  // stale whenever the tables change: for even lengths the image's size
  // field is kept equal to its length, and for lengths divisible by four
  // the file header is this format's, the stamp this build's and the
  // checksum the image's, so that those inputs reach the checks behind
  // them; the other lengths meet the header and checksum checks.
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= kCompiledFileHeaderSize + kHeaderSize && (size & 1) == 0) {
    uint8_t* image = bytes.data() + kCompiledFileHeaderSize;
    const size_t image_size = size - kCompiledFileHeaderSize;
    StoreI32(image + offsetof(CompiledDescription, total_size), static_cast<int32_t>(image_size));
    if ((size & 3) == 0) {
      StoreU32(image + kTablesStampOffset, CompiledTablesStamp());
      std::memcpy(bytes.data(), kCompiledFileMark, sizeof kCompiledFileMark);
      StoreU32(bytes.data() + offsetof(CompiledFileHeader, format), kCompiledFileFormat);
      StoreU64(bytes.data() + offsetof(CompiledFileHeader, checksum), CompiledFileChecksum(image, image_size));
    }
  }
  WriteCacheFile(machine, bytes.data(), bytes.size());

  CompiledDescription* image = LoadCompiledDescription(machine.context);
  if (image == nullptr) std::abort();  // the description itself always compiles
  machine.context->description = image;
  ReadThroughQueries(machine.context);
  machine.context->description = nullptr;

  // What stays on disk is a cache file the next load may take whole.
  if (unsigned char* file = ReadCompiledFile(machine.description.c_str())) {
    const size_t length = static_cast<size_t>(LoadU32(file + offsetof(CompiledDescription, total_size)));
    if (!ValidateCompiledImage({file, length}).valid() || LoadU32(file + kTablesStampOffset) != CompiledTablesStamp()) {
      std::abort();
    }
    FreeCompiledImage(file);
  }
  return 0;
}

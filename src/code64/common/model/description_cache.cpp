#include "code64/common/model/description_cache.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/description_path.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_validator.h"
#include "code64/common/model/serialiser.h"

namespace {

DescriptionCache g_cache = {0, nullptr, nullptr};

// The process cache's own lock: contexts created without DriverMutex (flag
// 0x100) reach the cache too. Created on first use and deleted when the
// library is unloaded; recursive for its owner.
class CacheSection {
 public:
  CacheSection() { ready_ = InitializeCriticalSectionAndSpinCount(&section_, 4000) != FALSE; }
  ~CacheSection() {
    if (ready_) DeleteCriticalSection(&section_);
  }
  CacheSection(const CacheSection&) = delete;
  CacheSection& operator=(const CacheSection&) = delete;
  void Enter() {
    if (ready_) EnterCriticalSection(&section_);
  }
  void Leave() {
    if (ready_) LeaveCriticalSection(&section_);
  }

 private:
  CRITICAL_SECTION section_{};
  bool ready_ = false;
};

CacheSection& Section() {
  static CacheSection section;
  return section;
}

class CacheGuard {
 public:
  CacheGuard() { Section().Enter(); }
  ~CacheGuard() { Section().Leave(); }
  CacheGuard(const CacheGuard&) = delete;
  CacheGuard& operator=(const CacheGuard&) = delete;
};

size_t PathLength(LPCWSTR path) { return path == nullptr ? 0 : std::char_traits<char16_t>::length(path); }

// Equality without case for the version texts, folding only A-Z as the C
// runtime's wide comparison does in the "C" locale.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The driver version that a description must carry as its FileVersion for
// its image to be kept in a cache file.
std::u16string_view ExpectedVersion(const DriverContext* context) {
  if (context == nullptr || context->model == nullptr || context->model->driver_version == nullptr) return {};
  return context->model->driver_version;
}

bool MatchesExpectedVersion(const DriverContext* context, std::u16string_view version) {
  const std::u16string_view expected = ExpectedVersion(context);
  return !expected.empty() && EqualsIgnoringCase(expected, version);
}

// A file of the load opened for reading (GENERIC_READ, FILE_SHARE_READ,
// OPEN_EXISTING), closed with the object. Each file is opened once: its
// time, its size and its bytes come from the one handle.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(LPCWSTR path)
      : handle_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~ReadOnlyFile() { Close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closed before the file is deleted or replaced: it is not shared for
  // either.
  void Close() {
    if (open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  bool LastWriteTime(FILETIME* time) const { return GetFileTime(handle_, nullptr, nullptr, time) != FALSE; }
  bool Size(uint64_t* size) const {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(handle_, &value) || value.QuadPart < 0) return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
  }
  // Exactly `size` bytes from the file position on; false when the file
  // ends first or a read fails.
  bool ReadExactly(void* buffer, uint32_t size) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size != 0) {
      DWORD read = 0;
      if (!ReadFile(handle_, bytes, size, &read, nullptr) || read == 0 || read > size) return false;
      bytes += read;
      size -= read;
    }
    return true;
  }

 private:
  HANDLE handle_;
};

// What a load needs of the description itself: its last-write time and its
// FileVersion (empty when it has none).
struct DescriptionHead {
  FILETIME time{};
  WCHAR version[kFileVersionChars] = {};
};

// The FileVersion statement comes first in a description, so its first
// bytes are read, and the rest only when the statement is not in them.
constexpr uint32_t kDescriptionHeadBytes = 4096;

// Opens the description once for its time and version; false when it
// cannot be opened or its time read.
bool ReadDescriptionHead(LPCWSTR description_path, DescriptionHead* head) {
  ReadOnlyFile file(description_path);
  if (!file.open() || !file.LastWriteTime(&head->time)) return false;
  uint64_t size = 0;
  // A file of 4 GiB or more is no description: it has no version.
  if (!file.Size(&size) || size == 0 || size > UINT32_MAX) return true;
  unsigned char first[kDescriptionHeadBytes];
  const auto first_size = static_cast<uint32_t>(size < sizeof first ? size : sizeof first);
  if (!file.ReadExactly(first, first_size)) return true;
  if (ReadDescriptionVersionInBytes(first, first_size, head->version) || first_size == size) return true;
  const auto whole_size = static_cast<uint32_t>(size);
  auto* whole = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, whole_size));
  if (whole == nullptr) return true;
  std::memcpy(whole, first, first_size);
  if (file.ReadExactly(whole + first_size, whole_size - first_size)) {
    ReadDescriptionVersionInBytes(whole, whole_size, head->version);
  }
  HeapFree(GetProcessHeap(), 0, whole);
  return true;
}

// The image of the open cache file as a heap copy (FreeCompiledImage), not
// yet fixed up; null when it is older than the description, its header is
// not this format's, its image is 16712 bytes or less, above
// kCompiledImageLimit or unlike its header's size field, its checksum
// differs, or memory runs out. The size is tested before anything is
// allocated; the file is read in one read, and its header and the image's
// checksum are tested before any other byte of the image is looked at.
unsigned char* ReadOpenCacheFile(const ReadOnlyFile& cache, const FILETIME& description_time) {
  FILETIME cache_time{};
  uint64_t size = 0;
  if (!cache.LastWriteTime(&cache_time) || CompareFileTime(&cache_time, &description_time) < 0 ||
      !cache.Size(&size) || size <= kCompiledFileHeaderSize + kHeaderSize ||
      size - kCompiledFileHeaderSize > kCompiledImageLimit) {
    return nullptr;
  }
  // One read of the whole file into the block; the image then moves to
  // the block's start, where its links count from.
  auto* copy = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(size)));
  if (copy == nullptr) return nullptr;
  CompiledFileHeader header{};
  const auto image_size = static_cast<size_t>(size - kCompiledFileHeaderSize);
  bool taken = cache.ReadExactly(copy, static_cast<uint32_t>(size));
  if (taken) {
    std::memcpy(&header, copy, sizeof header);
    taken = std::memcmp(header.mark, kCompiledFileMark, sizeof header.mark) == 0 &&
            header.format == kCompiledFileFormat;
  }
  if (taken) {
    std::memmove(copy, copy + kCompiledFileHeaderSize, image_size);
    taken = CompiledFileChecksum(copy, image_size) == header.checksum.get() &&
            LoadU32(copy + offsetof(CompiledDescription, total_size)) == image_size;
  }
  if (!taken) {
    FreeCompiledImage(copy);
    return nullptr;
  }
  return copy;
}

// 32-bit FNV-1a over the fields of the tables that name resolution reads.
class TablesHash {
 public:
  void Word(uint64_t value) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }
  void Text(const char* text) {
    if (text != nullptr) {
      for (; *text != 0; ++text) Byte(static_cast<uint8_t>(*text));
    }
    Byte(0xFF);  // ends the text, so adjacent texts cannot trade characters
  }
  uint32_t value() const { return hash_ != 0 ? hash_ : 1; }

 private:
  void Byte(uint8_t byte) {
    hash_ ^= byte;
    hash_ *= 16777619u;
  }
  uint32_t hash_ = 2166136261u;
};

uint32_t ComputeTablesStamp() {
  TablesHash hash;
  hash.Word(kHeaderSize);
  const ItemDictionaryEntry* dictionary = GetItemDictionary();
  const int dictionary_count = dictionary != nullptr ? GetItemDictionaryCount() : 0;
  hash.Word(static_cast<uint64_t>(dictionary_count));
  for (int i = 0; i < dictionary_count; ++i) {
    const ItemDictionaryEntry& entry = dictionary[i];
    hash.Word(entry.item);
    hash.Word(entry.symbol);
    hash.Word(entry.size_type);
    hash.Word(entry.offset);
  }
  if (const SymbolTable* symbols = GetSymbolTable()) {
    hash.Word(static_cast<uint64_t>(symbols->count));
    for (int i = 0; i < symbols->count; ++i) {
      const SymbolRow& row = symbols->rows[i];
      hash.Word(static_cast<uint16_t>(row.item) | static_cast<uint64_t>(static_cast<uint16_t>(row.id)) << 16);
      hash.Text(row.name);
    }
  }
  for (int part = 0; part < 2; ++part) {
    const EnumNameTable* names = GetEnumNameTable(part);
    if (names == nullptr) continue;
    hash.Word(static_cast<uint64_t>(names->count));
    for (int i = 0; i < names->count; ++i) {
      const EnumNameRow& row = names->rows[i];
      hash.Word(static_cast<uint16_t>(row.item) | static_cast<uint64_t>(static_cast<uint16_t>(row.owner_symbol)) << 16 |
                static_cast<uint64_t>(row.ui_value) << 32);
      hash.Word(static_cast<uint32_t>(row.kind) | static_cast<uint64_t>(static_cast<uint32_t>(row.stored_value)) << 32);
      hash.Text(row.name);
    }
  }
  if (const MessageNameTable* messages = GetMessageNameTable()) {
    hash.Word(static_cast<uint64_t>(messages->count));
    for (int i = 0; i < messages->count; ++i) {
      hash.Word(static_cast<uint16_t>(messages->rows[i].id));
      hash.Text(messages->rows[i].name);
    }
  }
  if (const PageTable* pages = GetStaticPageTable(); pages != nullptr && pages->pages != nullptr) {
    hash.Word(static_cast<uint64_t>(pages->count));
    for (int i = 0; i < pages->count; ++i) {
      const PageDescriptor& page = pages->pages[i];
      hash.Word(page.page_id | static_cast<uint64_t>(static_cast<uint16_t>(page.symbol_id)) << 16);
      hash.Text(page.name);
      const int items = page.items != nullptr ? page.item_count : 0;
      hash.Word(static_cast<uint64_t>(items));
      for (int j = 0; j < items; ++j) {
        const DialogItem& item = page.items[j];
        hash.Word(static_cast<uint16_t>(item.symbol_id) | static_cast<uint64_t>(item.control_id) << 16 |
                  static_cast<uint64_t>(item.control_type) << 32);
      }
    }
  }
  return hash.value();
}

// The image of the description's cache file when the file stands in for
// the description: one open of each file, then the checks and the fix-up.
// A file that is older than the description, of the wrong size or format,
// or whose checksum differs is left for the compile to replace (the new
// file takes its name); one of another version,
// of other tables or with broken links is deleted. *write_allowed tells
// whether the compile may write a new cache file.
CompiledDescription* LoadCacheFile(DriverContext* context, LPCWSTR path, bool* write_allowed) {
  *write_allowed = true;
  WCHAR cache_path[kCompiledPathChars];
  if (!BuildCompiledFilePath(path, cache_path)) return nullptr;
  ReadOnlyFile cache(cache_path);
  if (!cache.open()) return nullptr;
  DescriptionHead description;
  if (!ReadDescriptionHead(path, &description)) return nullptr;
  unsigned char* file = ReadOpenCacheFile(cache, description.time);
  cache.Close();
  if (file == nullptr) return nullptr;

  *write_allowed = MatchesExpectedVersion(context, description.version);
  const auto* header = reinterpret_cast<const CompiledDescription*>(file);
  // The size was checked on reading; the links are checked here, before
  // anything follows them. A file compiled against other name tables
  // would bind its names to the wrong items.
  const size_t size = static_cast<size_t>(header->total_size.get());
  if (*write_allowed && EqualsIgnoringCase(FileVersionText(*header), description.version) &&
      LoadU32(file + kTablesStampOffset) == CompiledTablesStamp() && ValidateCompiledImage({file, size}).valid()) {
    return FixUpDescription(file);
  }
  FreeCompiledImage(file);
  DeleteCompiledFile(path);
  return nullptr;
}

// The load itself; the caller holds DriverMutex and the cache section.
CompiledDescription* LoadUnderLocks(DriverContext* context) {
  LPWSTR path = GetContextDescriptionPath(context);
  if (path == nullptr) return nullptr;
  CompiledDescription* image = FindCachedDescription(path);
  if (image != nullptr) {
    GlobalFree(path);
    return image;
  }

  bool write_allowed = true;
  image = LoadCacheFile(context, path, &write_allowed);
  if (image == nullptr) image = CompileDescription(context, path, write_allowed);
  if (image != nullptr && !AddCachedDescription(image, path)) {
    // An image that the cache cannot own would outlive every context.
    FreeCompiledImage(image);
    image = nullptr;
  }
  if (image == nullptr) ForgetContextDescriptionPath(context);
  GlobalFree(path);
  return image;
}

// A name beside the cache file that no other writer uses at the same time:
// the process and thread ids in hex.
std::u16string TemporaryPathFor(const WCHAR* cache_path) {
  std::u16string path = cache_path;
  path += u".~";
  for (const DWORD id : {GetCurrentProcessId(), GetCurrentThreadId()}) {
    for (int shift = 28; shift >= 0; shift -= 4) path += u"0123456789abcdef"[(id >> shift) & 0xF];
  }
  path += u".tmp";
  return path;
}

}  // namespace

CompiledDescription* LoadCompiledDescription(DriverContext* context) {
  if (context == nullptr) return nullptr;
  LockDriverMutex(context);
  CompiledDescription* image = nullptr;
  {
    CacheGuard guard;
    image = LoadUnderLocks(context);
  }
  UnlockDriverMutex(context);
  return image;
}

bool BuildCompiledFilePath(LPCWSTR description_path, WCHAR (&path)[kCompiledPathChars]) {
  path[0] = 0;
  const size_t length = PathLength(description_path);
  if (length == 0) return false;
  // Only a "." of the file name counts: one in a folder name would put the
  // cache file (and its deletion) outside the description's folder.
  size_t keep = length;
  for (size_t i = length; i-- > 0;) {
    const char16_t c = description_path[i];
    if (c == u'\\' || c == u'/' || c == u':') break;
    if (c == u'.') {
      keep = i;
      break;
    }
  }
  constexpr std::u16string_view kExtension = u".BCS";
  if (keep + kExtension.size() + 1 > static_cast<size_t>(kCompiledPathChars)) return false;
  std::memcpy(path, description_path, keep * sizeof(WCHAR));
  std::memcpy(path + keep, kExtension.data(), kExtension.size() * sizeof(WCHAR));
  path[keep + kExtension.size()] = 0;
  return true;
}

unsigned char* ReadCompiledFile(LPCWSTR description_path) {
  WCHAR cache_path[kCompiledPathChars];
  if (!BuildCompiledFilePath(description_path, cache_path)) return nullptr;
  ReadOnlyFile cache(cache_path);
  if (!cache.open()) return nullptr;
  ReadOnlyFile description(description_path);
  FILETIME description_time{};
  if (!description.open() || !description.LastWriteTime(&description_time)) return nullptr;
  return ReadOpenCacheFile(cache, description_time);
}

void WriteCompiledFile(const unsigned char* image, LPCWSTR description_path) {
  WCHAR cache_path[kCompiledPathChars];
  if (image == nullptr || !BuildCompiledFilePath(description_path, cache_path)) return;
  const int32_t size = LoadI32(image + offsetof(CompiledDescription, total_size));
  if (size <= 0) return;
  CompiledFileHeader header{};
  std::memcpy(header.mark, kCompiledFileMark, sizeof header.mark);
  header.format = kCompiledFileFormat;
  header.checksum = CompiledFileChecksum(image, static_cast<size_t>(size));
  const std::u16string temporary = TemporaryPathFor(cache_path);
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD header_written = 0;
  DWORD written = 0;
  const bool complete = WriteFile(file, &header, sizeof header, &header_written, nullptr) != FALSE &&
                        header_written == sizeof header &&
                        WriteFile(file, image, static_cast<DWORD>(size), &written, nullptr) != FALSE &&
                        written == static_cast<DWORD>(size) && FlushFileBuffers(file) != FALSE;
  CloseHandle(file);
  // Only a complete file takes the cache file's name; anything else goes.
  if (!complete ||
      !MoveFileExW(temporary.c_str(), cache_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
  }
}

void DeleteCompiledFile(LPCWSTR description_path) {
  WCHAR cache_path[kCompiledPathChars];
  if (BuildCompiledFilePath(description_path, cache_path)) DeleteFileW(cache_path);
}

CompiledDescription* CompileDescription(DriverContext* context, LPCWSTR description_path, bool write_allowed) {
  ParseState* state = ParseDescriptionFile(description_path);
  if (state == nullptr) return nullptr;
  unsigned char* block = BuildCompiledImage(state);  // frees the parse state
  if (block == nullptr) return nullptr;
  StoreU32(block + kTablesStampOffset, CompiledTablesStamp());
  if (write_allowed &&
      MatchesExpectedVersion(context, FileVersionText(*reinterpret_cast<const CompiledDescription*>(block)))) {
    WriteCompiledFile(block, description_path);
  }
  return FixUpDescription(block);
}

CompiledDescription* FindCachedDescription(LPCWSTR description_path) {
  if (PathLength(description_path) == 0) return nullptr;
  CacheGuard guard;
  for (const DescriptionCacheEntry* entry = g_cache.first; entry != nullptr; entry = entry->next) {
    if (entry->key[0] != 0 && lstrcmpiW(entry->key, description_path) == 0) return entry->image;
  }
  return nullptr;
}

bool AddCachedDescription(CompiledDescription* image, LPCWSTR description_path) {
  if (image == nullptr) return false;
  const size_t length = PathLength(description_path);
  // The entry and its key text are one block.
  auto* entry = static_cast<DescriptionCacheEntry*>(HeapAlloc(
      GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DescriptionCacheEntry) + (length + 1) * sizeof(char16_t)));
  if (entry == nullptr) return false;
  auto* key = reinterpret_cast<char16_t*>(entry + 1);
  if (length != 0) std::memcpy(key, description_path, length * sizeof(char16_t));
  entry->in_use = 1;
  entry->image = image;
  entry->key = key;
  CacheGuard guard;
  if (g_cache.last != nullptr) {
    g_cache.last->next = entry;
  } else {
    g_cache.first = entry;
  }
  g_cache.last = entry;
  ++g_cache.count;
  return true;
}

void FreeDescriptionCache() {
  LockDriverMutex(nullptr);
  DescriptionCacheEntry* entry = nullptr;
  {
    CacheGuard guard;
    entry = g_cache.first;
    g_cache = DescriptionCache{0, nullptr, nullptr};
    FreeDescriptionPathCache();
  }
  UnlockDriverMutex(nullptr);
  while (entry != nullptr) {
    DescriptionCacheEntry* next = entry->next;
    FreeCompiledImage(entry->image);
    HeapFree(GetProcessHeap(), 0, entry);
    entry = next;
  }
}

uint64_t CompiledFileChecksum(const unsigned char* image, size_t size) {
  // A multiply-rotate mix of each 8-byte word into one lane, then of the
  // tail and the length, and a final avalanche so that every input bit
  // reaches every output bit.
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
  uint64_t hash = 0x27D4EB2F165667C5ull;
  if (image == nullptr) size = 0;
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    hash ^= std::rotl(LoadU64(image + at) * kPrime2, 31) * kPrime1;
    hash = std::rotl(hash, 27) * kPrime1 + kPrime3;
  }
  uint64_t tail = 0;
  for (size_t i = 0; at + i < size; ++i) tail |= static_cast<uint64_t>(image[at + i]) << (8 * i);
  hash ^= std::rotl(tail * kPrime2, 31) * kPrime1;
  hash = std::rotl(hash, 27) * kPrime1 + static_cast<uint64_t>(size);
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

uint32_t CompiledTablesStamp() {
  static const uint32_t stamp = ComputeTablesStamp();
  return stamp;
}

#include "code64/common/model/description_cache.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "code64/common/core/context_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_validator.h"
#include "code64/common/model/serialiser.h"

namespace {

DescriptionCache g_cache = {0, nullptr, nullptr};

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

// Reads a file's last-write time; false when the file cannot be opened.
bool ReadLastWriteTime(LPCWSTR path, FILETIME* time) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const BOOL read = GetFileTime(file, nullptr, nullptr, time);
  CloseHandle(file);
  return read != FALSE;
}

// The 8 key characters of a path of at least kCacheKeyMinPathChars
// characters; false for a shorter path.
bool CacheKeyOf(LPCWSTR path, char16_t (&key)[kCacheKeyChars]) {
  const size_t length = PathLength(path);
  if (length < static_cast<size_t>(kCacheKeyMinPathChars)) return false;
  std::memcpy(key, path + (length - kCacheKeyMinPathChars), sizeof key);
  return true;
}

// The load itself; the caller holds DriverMutex.
CompiledDescription* LoadUnderMutex(DriverContext* context) {
  LPWSTR path = GetDescriptionFilePath(context->printer);
  if (path == nullptr) return nullptr;
  CompiledDescription* image = FindCachedDescription(path);
  if (image != nullptr) {
    GlobalFree(path);
    return image;
  }

  bool write_allowed = true;
  if (unsigned char* file = ReadCompiledFile(path)) {
    WCHAR version[kFileVersionChars] = {};
    ReadDescriptionFileVersion(path, version);
    write_allowed = MatchesExpectedVersion(context, version);
    const auto* header = reinterpret_cast<const CompiledDescription*>(file);
    // The size was checked on reading; the links are checked here, before
    // anything follows them.
    const size_t size = static_cast<size_t>(header->total_size.get());
    if (write_allowed && EqualsIgnoringCase(FileVersionText(*header), version) &&
        ValidateCompiledImage({file, size}).valid()) {
      image = FixUpDescription(file);
    } else {
      FreeCompiledImage(file);
      DeleteCompiledFile(path);
    }
  }
  if (image == nullptr) image = CompileDescription(context, path, write_allowed);
  if (image != nullptr && !AddCachedDescription(image, path)) {
    // An image that the cache cannot own would outlive every context.
    FreeCompiledImage(image);
    image = nullptr;
  }
  GlobalFree(path);
  return image;
}

}  // namespace

CompiledDescription* LoadCompiledDescription(DriverContext* context) {
  if (context == nullptr) return nullptr;
  LockDriverMutex(context);
  CompiledDescription* image = LoadUnderMutex(context);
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
  FILETIME description_time{};
  FILETIME cache_time{};
  if (!ReadLastWriteTime(description_path, &description_time) || !ReadLastWriteTime(cache_path, &cache_time) ||
      CompareFileTime(&cache_time, &description_time) < 0) {
    return nullptr;
  }
  DescriptionReader reader;
  if (!OpenDescriptionReader(&reader, cache_path)) return nullptr;
  // The size decides before anything is allocated: larger than the header,
  // within the image limit, and what the header's size field says.
  unsigned char* copy = nullptr;
  const uint32_t size = reader.remaining;
  if (size > kHeaderSize && size <= kCompiledImageLimit &&
      LoadU32(reader.view + offsetof(CompiledDescription, total_size)) == size) {
    copy = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (copy != nullptr) std::memcpy(copy, reader.view, size);
  }
  CloseDescriptionReader(&reader);
  return copy;
}

void WriteCompiledFile(const unsigned char* image, LPCWSTR description_path) {
  WCHAR cache_path[kCompiledPathChars];
  if (image == nullptr || !BuildCompiledFilePath(description_path, cache_path)) return;
  const int32_t size = LoadI32(image + offsetof(CompiledDescription, total_size));
  if (size <= 0) return;
  HANDLE file = CreateFileW(cache_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, image, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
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
  if (write_allowed &&
      MatchesExpectedVersion(context, FileVersionText(*reinterpret_cast<const CompiledDescription*>(block)))) {
    WriteCompiledFile(block, description_path);
  }
  return FixUpDescription(block);
}

CompiledDescription* FindCachedDescription(LPCWSTR description_path) {
  char16_t key[kCacheKeyChars];
  if (!CacheKeyOf(description_path, key)) return nullptr;
  for (const DescriptionCacheEntry* entry = g_cache.first; entry != nullptr; entry = entry->next) {
    if (std::memcmp(entry->key, key, sizeof key) == 0) return entry->image;
  }
  return nullptr;
}

bool AddCachedDescription(CompiledDescription* image, LPCWSTR description_path) {
  if (image == nullptr) return false;
  auto* entry = static_cast<DescriptionCacheEntry*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DescriptionCacheEntry)));
  if (entry == nullptr) return false;
  entry->in_use = 1;
  entry->image = image;
  // A path too short for a key keeps the zero key: a path holds no NUL, so
  // no lookup matches it.
  CacheKeyOf(description_path, entry->key);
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
  DescriptionCacheEntry* entry = g_cache.first;
  g_cache = DescriptionCache{0, nullptr, nullptr};
  while (entry != nullptr) {
    DescriptionCacheEntry* next = entry->next;
    FreeCompiledImage(entry->image);
    HeapFree(GetProcessHeap(), 0, entry);
    entry = next;
  }
  UnlockDriverMutex(nullptr);
}

int AllocConditionStack(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return -1;
  ContextState& state = *context->state;
  state.condition_depth = 0;
  if (state.condition_stack != nullptr) {
    std::memset(state.condition_stack, 0, kConditionStackBytes);
    return 0;
  }
  state.condition_stack = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackBytes));
  return state.condition_stack != nullptr ? 0 : -1;
}

void FreeConditionStack(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  ContextState& state = *context->state;
  if (state.condition_stack != nullptr) HeapFree(GetProcessHeap(), 0, state.condition_stack);
  state.condition_stack = nullptr;
  state.condition_depth = 0;
}

#include "code64/common/core/ini_access.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr char16_t kDrvInstSetKey[] = u"DrvInstSet";
constexpr INT kDrvInstSetAbsent = 0x7FFF;

// The sanitised copy of a section name in a heap block of MAX_PATH
// characters and a terminator; a null name stays null (it lists the
// sections or flushes the file).
class SectionName {
 public:
  explicit SectionName(const WCHAR* name) {
    if (name == nullptr) return;
    copy_ = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (MAX_PATH + 1) * sizeof(WCHAR)));
    if (copy_ == nullptr) {
      failed_ = true;
      return;
    }
    for (size_t i = 0; i < MAX_PATH && name[i] != 0; ++i) copy_[i] = name[i];
    SanitizeSectionName(copy_);
  }
  ~SectionName() {
    if (copy_ != nullptr) HeapFree(GetProcessHeap(), 0, copy_);
  }
  SectionName(const SectionName&) = delete;
  SectionName& operator=(const SectionName&) = delete;

  bool failed() const { return failed_; }
  const WCHAR* get() const { return copy_; }

 private:
  WCHAR* copy_ = nullptr;
  bool failed_ = false;
};

}  // namespace

void SanitizeSectionName(WCHAR* name) {
  if (name == nullptr) return;
  for (; *name != 0; ++name) {
    if (*name == u'[' || *name == u']') *name = u',';
  }
}

UINT ReadIniInt(const WCHAR* section, const WCHAR* key, INT default_value, const WCHAR* file) {
  SectionName name(section);
  if (name.failed()) return static_cast<UINT>(default_value);
  return GetPrivateProfileIntW(name.get(), key, default_value, file);
}

DWORD ReadIniString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer, DWORD size,
                    const WCHAR* file) {
  if (buffer == nullptr || size == 0) return 0;
  SectionName name(section);
  if (name.failed()) {
    DWORD length = 0;
    if (default_value != nullptr) {
      for (; length + 1 < size && default_value[length] != 0; ++length) buffer[length] = default_value[length];
    }
    buffer[length] = 0;
    return length;
  }
  return GetPrivateProfileStringW(name.get(), key, default_value, buffer, size, file);
}

BOOL WriteIniString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  SectionName name(section);
  if (name.failed()) return FALSE;
  const BOOL written = WritePrivateProfileStringW(name.get(), key, value, file);
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
  return written;
}

BOOL WriteIniStringKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  FILETIME written_at{};
  bool have_time = false;
  HANDLE handle = CreateFileW(file, GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    have_time = GetFileTime(handle, nullptr, nullptr, &written_at) != FALSE;
    CloseHandle(handle);
  }
  const BOOL result = WriteIniString(section, key, value, file);
  if (have_time) {
    handle = CreateFileW(file, FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      SetFileTime(handle, nullptr, nullptr, &written_at);
      CloseHandle(handle);
    }
  }
  return result;
}

int32_t IsDrvInstSet(const WCHAR* installer_ini, const WCHAR* section) {
  const UINT value = ReadIniInt(section, kDrvInstSetKey, kDrvInstSetAbsent, installer_ini);
  return value != 0 && value != static_cast<UINT>(kDrvInstSetAbsent) ? 1 : 0;
}

int32_t WriteDrvInstSet(const WCHAR* installer_ini, const WCHAR* section, int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  WCHAR text[16] = {};
  for (size_t i = 0; digits[i] != 0 && i + 1 < std::size(text); ++i) text[i] = static_cast<WCHAR>(digits[i]);
  WriteIniString(section, kDrvInstSetKey, text, installer_ini);
  return 1;
}

/*
 * Ties a companion utility's kind to one registry value below HKEY_LOCAL_MACHINE and tests or
 * writes that value. Lookup, test and marking go through FindMark and its constant table, so the
 * value tested is the one written. Nothing is cached, so a test sees the registry as it stands.
 */
#include "code64/common/core/plugin_install.h"

#include "platform/win32.h"

namespace {

struct InstallMark {
  int32_t kind;
  const char16_t* key;
  const char16_t* value;
};

constexpr InstallMark kInstallMarks[] = {
    {kPluginJobMerge, u"Software\\ORVEX\\Quillbend\\Jobclasp", u"INSTALL_COUNT"},
    {kPluginPreview, u"Software\\ORVEX\\Quillbend\\Preview", u"VERSION"},
};

const InstallMark* FindMark(int32_t kind) {
  for (const InstallMark& mark : kInstallMarks) {
    if (mark.kind == kind) return &mark;
  }
  return nullptr;
}

}  // namespace

bool GetPluginInstallMark(int32_t kind, const char16_t** key, const char16_t** value) {
  const InstallMark* mark = FindMark(kind);
  if (mark == nullptr) return false;
  // Either pointer may be null when the caller wants only the other; the strings are constants and
  // must not be freed.
  if (key != nullptr) *key = mark->key;
  if (value != nullptr) *value = mark->value;
  return true;
}

int32_t IsPluginInstalled(int32_t kind, DriverContext* /*context*/) {
  const InstallMark* mark = FindMark(kind);
  if (mark == nullptr) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, mark->key, &key) != ERROR_SUCCESS) return 0;
  // Zeroed because a value shorter than four bytes fills only the front. One non-zero byte is
  // enough: a DWORD 1 reads as 1, 0, 0, 0 and counts as installed.
  BYTE bytes[4] = {};
  DWORD size = sizeof(bytes);
  const LONG result = RegQueryValueExW(key, mark->value, nullptr, nullptr, bytes, &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0 ? 1 : 0;
}

int32_t MarkPluginInstalled(int32_t kind) {
  const InstallMark* mark = FindMark(kind);
  if (mark == nullptr) return 0;
  HKEY key = nullptr;
  // Opens the key when it already exists, so marking twice just rewrites the same 1.
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, mark->key, &key) != ERROR_SUCCESS) return 0;
  const DWORD installed = 1;
  const LONG result =
      RegSetValueExW(key, mark->value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&installed), sizeof installed);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 1 : 0;
}

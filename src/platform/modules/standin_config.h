// Settings of the stand-in outside DLLs. Each stand-in reads its answers at
// every call from its own key below HKEY_LOCAL_MACHINE
// "SOFTWARE\TQDX StandIn" of the machine's registry, so a test (or a person
// driving the host) sets them with ordinary registry writes before the
// driver calls in; a value that is absent gives the stand-in's default.
// The stand-ins also record what they were asked under the same key.
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace standin_config {

inline constexpr char16_t kRootKey[] = u"SOFTWARE\\TQDX StandIn";

inline std::u16string KeyPath(const char16_t* module) { return std::u16string(kRootKey) + u"\\" + module; }

inline DWORD ReadDword(const char16_t* module, const char16_t* name, DWORD fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(module).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : fallback;
}

inline void WriteValue(const char16_t* module, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(module).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

inline void CountCall(const char16_t* module, const char16_t* name) {
  DWORD calls = ReadDword(module, name, 0) + 1;
  WriteValue(module, name, REG_DWORD, &calls, sizeof(calls));
}

// Adds `delta` to a counter value (absent counts as 0).
inline void AddToCount(const char16_t* module, const char16_t* name, int delta) {
  const DWORD value = ReadDword(module, name, 0) + static_cast<DWORD>(delta);
  WriteValue(module, name, REG_DWORD, &value, sizeof(value));
}

// A text value read whole; empty when absent or not REG_SZ.
inline std::u16string ReadText(const char16_t* module, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(module).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::u16string text;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    text.assign(size / sizeof(char16_t) + 1, u'\0');
    size = static_cast<DWORD>(text.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      text.clear();
    }
  }
  RegCloseKey(key);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

inline void WriteText(const char16_t* module, const char16_t* name, const std::u16string& text) {
  WriteValue(module, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Appends a call to the comma-separated "Calls" record.
inline void RecordCall(const char16_t* module, const std::u16string& call) {
  std::u16string calls = ReadText(module, u"Calls");
  if (!calls.empty()) calls += u",";
  WriteText(module, u"Calls", calls + call);
}

}  // namespace standin_config

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

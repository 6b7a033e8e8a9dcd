#include "platform/modules/remote_config/server_script.h"

#include <charconv>
#include <cstring>
#include <functional>

#include "code64/ui64/entry/remote_config_api.h"
#include "platform/base/text.h"
#include "platform/modules/remote_config/remote_server.h"
#include "platform/modules/script_words.h"
#include "platform/registry/registry.h"

namespace tqdx_remote {
namespace {

using standin_script::ParseNumber;
using standin_script::SplitLine;
using standin_script::Word;

// A value's bytes: at least one word of hex pairs, at most a value's size.
bool ParseHexBytes(const std::vector<Word>& words, size_t first, std::vector<uint8_t>* bytes) {
  return first < words.size() && standin_script::ParseHexBytes(words, first, bytes, kMaxValueBytes);
}


bool IsFunctionName(const std::string& name) {
  for (const char* function : kRemoteConfigFunctionNames) {
    if (name == function) return true;
  }
  return false;
}

// One statement into the server; false with what is wrong.
bool ParseStatement(const std::vector<Word>& words, ServerScript* server, std::string* error) {
  const std::string& verb = words[0].text;
  const size_t count = words.size();
  uint32_t number = 0;
  if (verb == "type") {
    if (count != 2 || !ParseNumber(words[1], &number)) return *error = "type needs a number", false;
    server->type = number;
  } else if (verb == "printer") {
    if (count != 2 || words[1].text.empty()) return *error = "printer needs a name", false;
    server->printer = standin::Utf8ToUtf16(words[1].text);
  } else if (verb == "os") {
    uint32_t major = 0;
    uint32_t minor = 0;
    if (count < 3 || !ParseNumber(words[1], &major) || !ParseNumber(words[2], &minor)) {
      return *error = "os needs a major and a minor version", false;
    }
    server->os_major = major;
    server->os_minor = minor;
    for (size_t at = 3; at < count; at += 2) {
      if (at + 1 >= count || !ParseNumber(words[at + 1], &number)) return *error = "os: a value is missing", false;
      if (words[at].text == "build") {
        server->os_build = number;
      } else if (words[at].text == "platform") {
        server->os_platform = number;
      } else {
        return *error = "os knows build and platform, not \"" + words[at].text + "\"", false;
      }
    }
  } else if (verb == "drive") {
    const std::u16string drive = count == 2 ? standin::Utf8ToUtf16(words[1].text) : std::u16string();
    if (drive.size() < 3 || drive[1] != u':' || drive[2] != u'\\') {
      return *error = "drive needs a drive-qualified folder (C:\\RemoteServer)", false;
    }
    server->drive = drive;
  } else if (verb == "data") {
    if (count < 4 || words[1].text.empty()) return *error = "data needs NAME dword|binary|text VALUE", false;
    ServerDataValue value;
    const std::string& kind = words[2].text;
    if (kind == "dword") {
      if (count != 4 || !ParseNumber(words[3], &number)) return *error = "data dword needs one number", false;
      value.type = REG_DWORD;
      value.bytes.resize(sizeof number);
      std::memcpy(value.bytes.data(), &number, sizeof number);
    } else if (kind == "binary") {
      value.type = REG_BINARY;
      if (!ParseHexBytes(words, 3, &value.bytes)) return *error = "data binary needs hexadecimal bytes", false;
    } else if (kind == "text") {
      if (count != 4) return *error = "data text needs one text", false;
      value.type = REG_SZ;
      const std::u16string text = standin::Utf8ToUtf16(words[3].text);
      value.bytes.resize((text.size() + 1) * sizeof(char16_t));
      std::memcpy(value.bytes.data(), text.c_str(), value.bytes.size());
    } else {
      return *error = "data knows dword, binary and text, not \"" + kind + "\"", false;
    }
    server->data[standin::Utf8ToUtf16(words[1].text)] = std::move(value);
  } else if (verb == "devmode") {
    std::vector<uint8_t> bytes;
    if (!ParseHexBytes(words, 1, &bytes)) return *error = "devmode needs hexadecimal bytes", false;
    server->devmode = std::move(bytes);
  } else if (verb == "devmode-file") {
    if (count != 2 || words[1].text.empty()) return *error = "devmode-file needs a file", false;
    server->devmode_file = words[1].text;
  } else if (verb == "devmode-size") {
    if (count != 2 || !ParseNumber(words[1], &number)) return *error = "devmode-size needs a number", false;
    server->devmode_size = number;
  } else if (verb == "answer") {
    if (count != 3 || !IsFunctionName(words[1].text) || !ParseNumber(words[2], &number)) {
      return *error = "answer needs one of the ZX... function names and a number", false;
    }
    server->answers[standin::Utf8ToUtf16(words[1].text)] = number;
  } else {
    return *error = "unknown statement \"" + verb + "\"", false;
  }
  return true;
}

LONG SetDword(HKEY key, const char16_t* name, uint32_t value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG SetText(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

bool WriteSubkey(HKEY parent, const char16_t* name, const std::function<bool(HKEY)>& fill) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool filled = fill(key);
  RegCloseKey(key);
  return filled;
}

// The values of the server key that a script sets.
constexpr const char16_t* kScriptValues[] = {u"Type",     u"PrinterName", u"OsMajor", u"OsMinor",    u"OsBuild",
                                             u"OsPlatform", u"Drive",     u"Devmode", u"DevmodeSize"};

}  // namespace

bool ParseServerScript(std::string_view text, ServerScript* server, std::string* error) {
  *server = ServerScript{};
  size_t line_number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line_number;
    std::vector<Word> words;
    std::string what;
    if (!SplitLine(text.substr(start, end - start), &words, &what) ||
        (!words.empty() && !ParseStatement(words, server, &what))) {
      *error = "line " + std::to_string(line_number) + ": " + what;
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool WriteScriptedServer(const ServerScript& server) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  for (const char16_t* name : kScriptValues) RegDeleteValueW(key, name);
  for (const char16_t* subkey : {kPrinterDataKey, kAnswersKey}) {
    // A scripted subkey holds values only, so it goes in one delete once
    // they are gone.
    HKEY old = nullptr;
    if (RegOpenKeyExW(key, subkey, 0, KEY_ALL_ACCESS, &old) == ERROR_SUCCESS) {
      WCHAR name[256];
      for (;;) {
        DWORD chars = 256;
        if (RegEnumValueW(old, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (RegDeleteValueW(old, name) != ERROR_SUCCESS) break;
      }
      RegCloseKey(old);
      RegDeleteKeyW(key, subkey);
    }
  }
  bool written = true;
  auto check = [&written](LONG status) { written = written && status == ERROR_SUCCESS; };
  if (server.type) check(SetDword(key, u"Type", *server.type));
  if (server.printer) check(SetText(key, u"PrinterName", *server.printer));
  if (server.os_major) check(SetDword(key, u"OsMajor", *server.os_major));
  if (server.os_minor) check(SetDword(key, u"OsMinor", *server.os_minor));
  if (server.os_build) check(SetDword(key, u"OsBuild", *server.os_build));
  if (server.os_platform) check(SetDword(key, u"OsPlatform", *server.os_platform));
  if (server.drive) check(SetText(key, u"Drive", *server.drive));
  if (server.devmode) {
    check(RegSetValueExW(key, u"Devmode", 0, REG_BINARY, server.devmode->data(),
                         static_cast<DWORD>(server.devmode->size())));
  }
  if (server.devmode_size) check(SetDword(key, u"DevmodeSize", *server.devmode_size));
  written = written && WriteSubkey(key, kPrinterDataKey, [&](HKEY data) {
              for (const auto& [name, value] : server.data) {
                if (RegSetValueExW(data, name.c_str(), 0, value.type, value.bytes.data(),
                                   static_cast<DWORD>(value.bytes.size())) != ERROR_SUCCESS) {
                  return false;
                }
              }
              return true;
            });
  written = written && WriteSubkey(key, kAnswersKey, [&](HKEY answers) {
              for (const auto& [name, value] : server.answers) {
                if (SetDword(answers, name.c_str(), value) != ERROR_SUCCESS) return false;
              }
              return true;
            });
  RegCloseKey(key);
  return written;
}

bool RemoveScriptedServer() {
  if (!WriteScriptedServer(ServerScript{})) return false;
  ClearServerRecords();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return true;
  for (const char16_t* subkey : {kPrinterDataKey, kAnswersKey}) RegDeleteKeyW(key, subkey);
  RegCloseKey(key);
  return RegDeleteKeyW(HKEY_LOCAL_MACHINE, kServerKey) == ERROR_SUCCESS;
}

void ClearServerRecords() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (const char16_t* name : {u"Log", u"LiveConnections"}) RegDeleteValueW(key, name);
  RegCloseKey(key);
}

}  // namespace tqdx_remote

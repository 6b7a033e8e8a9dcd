// The remote-configuration DLL stand-ins of the printer package
// ("ZXBIDISS.dll" with all 15 functions and "ROZIZIDU.dll" with the 12 a
// feature-0 exchange uses, both in the system directory) and the scripted
// configuration server both of them talk to.
//
// The server is kept in the machine's registry, HKLM
// "SOFTWARE\TQDX StandIn\RemoteServer":
//   "Type"        REG_DWORD, default 18: what ZXGetServerType answers
//   "PrinterName" REG_SZ: the server printer's name (absent: the local
//                 printer name the driver gives)
//   "OsMajor", "OsMinor", "OsBuild", "OsPlatform"
//                 REG_DWORD, default 10, 0, 19045, 2: what ZXClientOSType
//                 fills in
//   "Drive"       REG_SZ, default "C:\RemoteServer": a folder of the machine
//                 root that is the server's system drive. A source path
//                 "%SystemDrive%\..." is looked for there, "%SystemRoot%\..."
//                 in its "Windows" folder, "%%Driver%%\..." in its "Driver"
//                 folder (only when the size query names the server
//                 printer) and "X:\..." (any drive letter) there too; a
//                 source with a ".." component, or of another form, does
//                 not exist.
//   "Devmode"     REG_BINARY: the server printer's DEVMODE (absent: none,
//                 ZXDevmodeSize fails)
//   "DevmodeSize" REG_DWORD: the size ZXDevmodeSize names instead of the
//                 DEVMODE's own
//   subkey "PrinterData": the server printer's printer-data values, any
//                 type; ZXGetPrinterDataSize names a value's size,
//                 ZXGetPrinterData copies it (a missing value answers 2)
//   subkey "Answers": REG_DWORD per function name ("ZXPrintConfigDisConnect"
//                 ...): a non-zero answer the function gives at once
//                 instead of doing its work (ZXPrintConfigDisConnect still
//                 closes the connection; ZXGetServerType answers "Type")
// A destination of ZXGetDataFile is a client path: "%SystemDrive%\..."
// (the client's system drive) or drive-qualified; the file is copied there
// and the answer is 0, or the copy's error code.
//
// The stand-ins record, under the same key: "Log" (REG_SZ), one line per
// call, the function's name and then its arguments separated by tabs (the
// lines stop growing at kMaxLogChars), and "LiveConnections" (REG_DWORD:
// connections opened and not closed).
#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace tqdx_remote {

inline constexpr char16_t kServerKey[] = u"SOFTWARE\\TQDX StandIn\\RemoteServer";
inline constexpr char16_t kPrinterDataKey[] = u"PrinterData";
inline constexpr char16_t kAnswersKey[] = u"Answers";
inline constexpr char16_t kDefaultDrive[] = u"C:\\RemoteServer";
inline constexpr DWORD kDefaultType = 18;

// The longest value, DEVMODE or log the stand-ins keep or hand out.
inline constexpr size_t kMaxValueBytes = 0x10000;
inline constexpr size_t kMaxLogChars = 0x10000;

// The lines of the log (the function name first, then the arguments, each
// as it was given; "-" for a null text); empty when nothing was recorded.
inline std::vector<std::vector<std::u16string>> ReadServerLog() {
  std::vector<std::vector<std::u16string>> lines;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return lines;
  std::u16string text(kMaxLogChars + 1, u'\0');
  DWORD size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, u"Log", nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return lines;
  text.resize(size / sizeof(char16_t));
  while (!text.empty() && text.back() == 0) text.pop_back();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::vector<std::u16string> fields;
    size_t field = start;
    while (true) {
      size_t tab = text.find(u'\t', field);
      if (tab == std::u16string::npos || tab > end) tab = end;
      fields.push_back(text.substr(field, tab - field));
      if (tab == end) break;
      field = tab + 1;
    }
    lines.push_back(std::move(fields));
    start = end + 1;
  }
  return lines;
}

}  // namespace tqdx_remote

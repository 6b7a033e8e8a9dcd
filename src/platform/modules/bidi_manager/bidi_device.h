// The bidirectional-communication manager stand-in ("qo4lnk64.dll" of the
// driver directory) and the scripted devices it talks to.
//
// Exports:
//   OrvexInitializeBidiApiV2W (table) -> 1: fills all eight slots of the
//     driver's function table (bidi_api.h); 0 for a null table.
//   PMGetWinPrnAddr (8-bit printer name, 0, size, buffer, 0) -> 1 and the
//     device's address, cut to size - 1 bytes and terminated; 0, buffer not
//     written, when the printer has no scripted device or no address.
//
// Each printer's device is kept in the machine's registry, HKLM
// "SOFTWARE\TQDX StandIn\qo4lnk64\Devices\<printer name with "\" as "/">":
//   "ModelName"       REG_SZ: what GetBidiModelName answers (absent: fails)
//   "Address"         REG_SZ: the network address (absent: none)
//   "Connect"         REG_DWORD, default 1: 1 OpenBidiPrinter opens, 0 it
//                     fails, 2 it answers non-zero with ok 0
//   "ModelNameFails"  REG_DWORD, default 0: GetBidiModelName fails
//   "QueryFails", "ClassQueryFails" REG_DWORD, default 0: OpenBidiQuery /
//                     OpenBidiClassQuery answer 0; with "QueryError" /
//                     "ClassQueryError" (REG_DWORD, default 0: the last
//                     error is left as it is) as the last error; with
//                     ERROR_SEM_IS_SET (102) the handle is given all the
//                     same
//   "ClassSizeError"  REG_DWORD, default 0: a size request of a class item
//                     answers 0 with this last error (and the needed size)
//   "LeaveError"      REG_DWORD, default 0: OpenBidiPrinter and
//                     GetBidiModelName, when they succeed, set this last
//                     error (an error a manager's inner calls left behind)
//   subkey "Items":   REG_BINARY per item, named by its code in decimal,
//                     class items "<class>.<code>" ("15.258")
//   subkey "Claims":  REG_DWORD per item (same names): the size the device
//                     names for the item instead of its true size (a device
//                     that delivers less than it named)
//   subkey "Answers": REG_DWORD per item (same names): what a delivering
//                     get answers instead of its count (255, 0xFFFFFFFF ...)
// An item that is not there has needed size 0 and is not delivered.
//
// The gets: with a null buffer and size 0 only the needed size is filled
// (answer 1 when there is an item); with a buffer the item's bytes that fit
// are copied and the answer is the number of whole 32-bit entries copied
// (1 for a shorter item that was copied). A call that succeeds leaves the
// last error as it is, unless "LeaveError" says otherwise.
//
// It records, under HKLM "SOFTWARE\TQDX StandIn\qo4lnk64": "InitializeCalls",
// "OpenPrinterCalls", "ClosePrinterCalls", "ModelNameCalls",
// "AddressCalls" (REG_DWORD counts), "LiveConnections" (REG_DWORD: opened
// and not closed), "LastPrinter" (REG_SZ) and, comma-separated in order
// (REG_SZ): "QueryFlags" (the flags of each query opened, "0x" hex) and
// "ItemsAsked" (the item names of each get, a size request included).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace tqdx_bidi {

inline constexpr char16_t kModuleName[] = u"qo4lnk64";  // settings key below "SOFTWARE\TQDX StandIn"
inline constexpr char16_t kRootKey[] = u"SOFTWARE\\TQDX StandIn\\qo4lnk64";
inline constexpr char16_t kDevicesKey[] = u"SOFTWARE\\TQDX StandIn\\qo4lnk64\\Devices";

inline constexpr char16_t kItemsKey[] = u"Items";
inline constexpr char16_t kClaimsKey[] = u"Claims";
inline constexpr char16_t kAnswersKey[] = u"Answers";

// The longest item the stand-in keeps or delivers, in bytes.
inline constexpr size_t kMaxItemBytes = 0x10000;
// The records of the asked items and flags stop growing at this length.
inline constexpr size_t kMaxRecordChars = 8192;

// The device key of a printer.
inline std::u16string DeviceKeyPath(std::u16string_view printer) {
  std::u16string path(kDevicesKey);
  path += u'\\';
  for (char16_t c : printer) path += c == u'\\' ? u'/' : c;
  return path;
}

// The value name of an item: "<code>", or "<class>.<code>" for a class item.
inline std::u16string ItemName(unsigned code, unsigned item_class = 0) {
  std::string text = item_class != 0 ? std::to_string(item_class) + "." + std::to_string(code) : std::to_string(code);
  return std::u16string(text.begin(), text.end());
}

// A text the stand-in recorded under kRootKey ("LastPrinter", "QueryFlags",
// "ItemsAsked"), at most kMaxRecordChars characters; empty when it is absent
// or no REG_SZ.
inline std::u16string ReadManagerRecord(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRootKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::u16string text(kMaxRecordChars + 1, u'\0');
  DWORD size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  text.resize(size / sizeof(char16_t));
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

}  // namespace tqdx_bidi

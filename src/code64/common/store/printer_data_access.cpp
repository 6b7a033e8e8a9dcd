/*
 * Moves settings between the DEVMODE's items and the places that keep them outside it: the
 * printer's data values, the driver's ini files and the registry. The 1-or-0 wrappers around the
 * spooler's printer data calls carry the lock, default-DEVMODE and custom-media functions. One
 * table of lock rows drives both directions, so a lock is saved from and loaded into the item its
 * row names. Loads of sets and whole blocks go through a temporary first, so that a failed read
 * leaves the target as it was; custom media instead falls back to reset items. LoadCustomMedia
 * needs wdmCustomMediaMaxNum in place before it runs, because that item bounds what it accepts.
 */
#include "code64/common/store/printer_data_access.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/heap_block.h"
#include "item_numbers.h"
#include "platform/win32.h"

namespace {

// This one names a value in the user's registry key; the names after it are printer data values.
constexpr char16_t kEnabledValue[] = u"Enabled";
constexpr char16_t kAuthenticationModeValue[] = u"AuthenticationMode";
constexpr char16_t kUserCustomizePopupValue[] = u"UserCustomizePopup";
constexpr char16_t kLockDefaultDataValue[] = u"LockDefaultData";
constexpr char16_t kLock000InfoBitValue[] = u"tdmLock000InfoBit";
constexpr char16_t kLock001InfoBitValue[] = u"tdmLock001InfoBit";
constexpr char16_t kCustomMediaDataNumValue[] = u"CustomMediaDataNum";
constexpr char16_t kCustomMediaMaxValue[] = u"CustomMediaMax";
constexpr char16_t kCustomMediaDataValue[] = u"CustomMediaData";

// Extension action run once the lock values are in place.
constexpr uint16_t kLocksLoadedAction = 312;
// The lock text values: UTF-16 text in a NUL-padded value of 260 bytes.
constexpr DWORD kLockTextValueBytes = 260;
// 260 bytes are 130 UTF-16 units. LockValue keeps one unit more, so a stored text that fills all
// 130 without a NUL still ends in one.
constexpr size_t kLockTextChars = kLockTextValueBytes / sizeof(WCHAR);
// Model feature that moves the colour lock from dmColor to tdmColor, and
// the one that enables the per-user settings switch.
constexpr int32_t kFeatureColorLockOnPrivateItem = 19;
constexpr int32_t kFeatureUserSettingsSwitch = 1;
// The switch index doubles as the model feature number: switch i exists when the model has feature
// i, for i from 0 to 15.
constexpr int kUserFunctionSwitches = 16;
constexpr int kPrnInfoFunctions = 8;
constexpr DWORD kUserNameChars = 256;

// The printer data functions of Win32 take a non-const name although they only read it, hence the
// cast.
LPWSTR Name(const WCHAR* name) { return const_cast<LPWSTR>(name); }

// Answers 0 for an item without a descriptor; the text helpers and LoadCustomMedia take 0 as "no
// field" and leave the item alone.
uint32_t FieldSize(DriverContext* context, ItemNumber item) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  return descriptor != nullptr ? FieldSizeOf(descriptor->size_type) : 0;
}

// The 8-bit text of a text item, cut to its field and terminated; empty
// when the item has no field.
std::string ItemAnsiText(DriverContext* context, ItemNumber item) {
  const uint32_t size = FieldSize(context, item);
  const ItemValue address = GetItemValue(context, item);
  if (size == 0 || address == 0) return {};
  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
  // The length is bounded by the field, so a text that fills it without a terminator is not read
  // past its end.
  return std::string(text, strnlen(text, size));
}

// Stores 8-bit text into a text item, cut at a character boundary so that
// the field keeps its terminator.
void SetItemAnsiText(DriverContext* context, ItemNumber item, const WCHAR* wide) {
  const uint32_t size = FieldSize(context, item);
  if (size == 0) return;
  // The zero-filled buffer together with the limit of size - 1 keeps the last byte 0. A field of
  // one byte can hold only the terminator, so the conversion is skipped and the item is set to an
  // empty text.
  std::vector<char> field(size, 0);
  if (size > 1) ConvertWideToAnsi(field.data(), wide, static_cast<int>(size - 1));
  SetItemValue(context, item, reinterpret_cast<uintptr_t>(field.data()));
}


// The number is appended in decimal without padding: prefix "Function" and 12 give "Function12".
std::u16string NumberedKey(const char16_t* prefix, int number) {
  std::u16string key(prefix);
  for (char c : std::to_string(number)) key += static_cast<char16_t>(c);
  return key;
}

// ---------------------------------------------------------------- lock rows

enum class LockKind { kNumber, kText, kResolution };

// The item a colour lock holds depends on the model.
constexpr ItemNumber kColorItem = 0xFFFF;

// Ties one stored value to the check that decides whether it counts and to the items it goes into.
// Load and save both work from the same row, so a new lock needs a row here and no code, as long
// as one of the three kinds fits.
struct LockRow {
  const char16_t* value_name;  // none for the resolution row
  // Nonzero means the setting is locked; a row whose guard answers 0 is neither read, applied nor
  // written.
  int (*guard)(DriverContext*);
  ItemNumber select_first;  // set to 1 before the value is read; 0 = none
  ItemNumber item;          // set on load, written on save
  ItemNumber also_set;      // a second item set on load; 0 = none
  LockKind kind;
};

// Rows are applied and saved in this order. Where a group of rows shares a guard and needs a
// function switched on, the first row of the group carries select_first, so the function is
// selected before the group's values are set. Keep that row first when adding to a group.
constexpr LockRow kLockRows[] = {
    {u"LockTrayData", IsTrayLocked, 0, items::dmDefaultSource, 0, LockKind::kNumber},
    {u"LockMediaData", IsMediaLocked, 0, items::tdmMediaType, 0, LockKind::kNumber},
    // Loaded into the print method and its locked copy; saved from the copy.
    {u"LockPrnMethodData", IsPrintTypeLocked, 0, items::tdmLockPrnMethod, items::tdmPrnMethod, LockKind::kNumber},
    {u"LockColorData", IsColorLocked, 0, kColorItem, 0, LockKind::kNumber},
    {u"LockNUPPOSTKindData", IsNupKindLocked, items::tdmFuncSelectNup, items::tdmNUPPOSTKind, 0, LockKind::kNumber},
    {u"LockNUPTypeData", IsNupKindLocked, 0, items::tdmNUPType, 0, LockKind::kNumber},
    {u"LockDuplexTypeData", IsDuplexLocked, items::tdmFuncSelectDuplex, items::tdmDuplexType, 0, LockKind::kNumber},
    {nullptr, IsResolutionLocked, 0, items::tdmDstResolutionBoth, 0, LockKind::kResolution},
    {u"LockHFChoiceDateData", IsHeaderFooterLocked, items::tdmFuncSelectMargin, items::tdmHFFuncSelectDate, 0,
     LockKind::kNumber},
    {u"LockHFChoiceDatePosData", IsHeaderFooterLocked, 0, items::tdmHFDatePosi, 0, LockKind::kNumber},
    {u"LockHFChoiceDateFormData", IsHeaderFooterLocked, 0, items::tdmHFDateForm, 0, LockKind::kNumber},
    {u"LockHFChoicePageData", IsHeaderFooterLocked, 0, items::tdmHFFuncSelectPage, 0, LockKind::kNumber},
    {u"LockHFChoicePageFormData", IsHeaderFooterLocked, 0, items::tdmHFPageForm, 0, LockKind::kNumber},
    {u"LockHFChoiceStrData", IsHeaderFooterLocked, 0, items::tdmHFFuncSelectString, 0, LockKind::kNumber},
    {u"LockHFChoiceStrPosData", IsHeaderFooterLocked, 0, items::tdmHFStrPosi, 0, LockKind::kNumber},
    {u"LockHFChoiceStrFormData", IsHeaderFooterLocked, 0, items::tdmHFStrForm, 0, LockKind::kNumber},
    {u"LockHFChoiceStrStringData", IsHeaderFooterLocked, 0, items::tdmHFString, 0, LockKind::kText},
    {u"LockHFChoiceFontData", IsHeaderFooterLocked, 0, items::wdmHFFont, 0, LockKind::kNumber},
    {u"LockHFChoiceFontDataName", IsHeaderFooterLocked, 0, items::tdmHFFontName, 0, LockKind::kText},
    {u"LockHFChoiceSizeData", IsHeaderFooterLocked, 0, items::tdmHFFontPoint, 0, LockKind::kNumber},
};

// Load and save both resolve the colour placeholder here, so they address the same item on a given
// model: tdmColor with feature 19, dmColor without it.
ItemNumber LockItem(const LockRow& row) {
  if (row.item != kColorItem) return row.item;
  return HasModelFeature(kFeatureColorLockOnPrivateItem) ? items::tdmColor : items::dmColor;
}

// One lock value as read from printer data, before it is applied.
struct LockValue {
  uint32_t number = 0;
  WCHAR text[kLockTextChars + 1] = {};
};

// Only fetches the value and touches no item, which lets LoadLockData give up before anything has
// changed. False means that the value is missing or longer than its buffer.
bool ReadLockRow(HANDLE printer, const LockRow& row, LockValue* value) {
  switch (row.kind) {
    case LockKind::kResolution:
      // Nothing is stored for the resolution: its locked code is already in the item
      // tdmLockDstResolutionBoth, where ApplyLockRow takes it from.
      return true;
    case LockKind::kText:
      return GetPrinterDataValue(printer, value->text, kLockTextValueBytes, row.value_name) != 0;
    case LockKind::kNumber: {
      // The bytes start at zero, so a stored value shorter than four bytes is extended: 05 00
      // reads as 5. A longer one fails the read.
      uint8_t bytes[4] = {};
      if (!GetPrinterDataValue(printer, bytes, sizeof(bytes), row.value_name)) return false;
      value->number = le::Read32(bytes);
      return true;
    }
  }
  return false;
}

// Cannot fail: everything that could be missing was read by ReadLockRow beforehand. The select
// item is set before the value it belongs to.
void ApplyLockRow(DriverContext* context, const LockRow& row, const LockValue& value) {
  const ItemNumber item = LockItem(row);
  if (row.select_first != 0) SetItemValue(context, row.select_first, 1);
  switch (row.kind) {
    case LockKind::kResolution: {
      // The locked code, and the resolution the job sends with it: the
      // horizontal and vertical resolution follow the code, as they do
      // when a quality set takes the lock.
      const ItemValue code = GetItemValue(context, items::tdmLockDstResolutionBoth);
      SetItemValue(context, item, code);
      // A code without a row in the resolution table, or a row with a zero resolution, sets the
      // code alone and leaves the horizontal and vertical values as they are.
      if (const ResolutionRow* resolution = FindResolutionByCode(static_cast<int32_t>(code));
          resolution != nullptr && resolution->x_dpi != 0 && resolution->y_dpi != 0) {
        SetItemValue(context, items::tdmDstResolutionW, resolution->x_dpi);
        SetItemValue(context, items::tdmDstResolutionH, resolution->y_dpi);
        if (context->devmode != nullptr) {
          DEVMODEW* devmode = AsDevmode(context->devmode);
          // Must be computed before the two assignments below, which would make the comparison
          // always equal and the paper sizes stay at the old resolution.
          const bool changed = devmode->dmPrintQuality != static_cast<SHORT>(resolution->x_dpi) ||
                               devmode->dmYResolution != static_cast<SHORT>(resolution->y_dpi);
          devmode->dmPrintQuality = static_cast<SHORT>(resolution->x_dpi);
          devmode->dmYResolution = static_cast<SHORT>(resolution->y_dpi);
          // The paper's sizes in dots follow the resolution: a page drawn
          // at the locked resolution must be as large as the paper is.
          if (changed) UpdatePaperItemsFromDevmode(devmode, context, false);
        }
      }
      return;
    }
    case LockKind::kText:
      SetItemAnsiText(context, item, value.text);
      return;
    case LockKind::kNumber:
      SetItemValue(context, item, value.number);
      // For the print method, a stored 2 goes into both tdmLockPrnMethod and tdmPrnMethod, so the
      // copy and the setting in use agree.
      if (row.also_set != 0) SetItemValue(context, row.also_set, value.number);
      return;
  }
}

// The counterpart of ReadLockRow and ApplyLockRow: reads the row's item and writes it in the form
// they expect. The fields select_first and also_set play no part here.
bool SaveLockRow(HANDLE printer, DriverContext* context, const LockRow& row) {
  const ItemNumber item = LockItem(row);
  switch (row.kind) {
    case LockKind::kResolution:
      return true;
    case LockKind::kText: {
      // The whole zero-filled array is written, not just the text, so the value has the same 260
      // bytes for every text and an empty item is stored as zeros.
      WCHAR text[kLockTextChars] = {};
      const std::string ansi = ItemAnsiText(context, item);
      if (!ansi.empty()) ConvertAnsiToWide(text, ansi.c_str(), static_cast<int>(kLockTextChars));
      return SetPrinterDataTyped(printer, text, kLockTextValueBytes, REG_SZ, row.value_name) != 0;
    }
    case LockKind::kNumber: {
      // Numbers are stored as four little-endian bytes: 9 becomes 09 00 00 00. An item value wider
      // than 32 bits is cut to its low half.
      uint8_t bytes[4];
      le::Write32(bytes, static_cast<uint32_t>(GetItemValue(context, item)));
      return SetPrinterDataValue(printer, bytes, sizeof(bytes), row.value_name) != 0;
    }
  }
  return false;
}

// The font-list fields (counts and buffer ids) of a DEVMODE that is stored
// or read as a whole: an id names a buffer of this process only.
void ClearFontListFields(DriverContext* context, uint8_t* buffer) {
  // Relies on the font-list items having consecutive numbers from tdmFontTableNum to
  // tdmOptionFont; numbers in between without a descriptor are skipped.
  for (ItemNumber item = items::tdmFontTableNum; item <= items::tdmOptionFont; ++item) {
    const ItemDescriptor* descriptor = FindItem(context, item);
    if (descriptor == nullptr) continue;
    const int32_t start = LayoutSectionStart(SectionOf(descriptor->size_type));
    const uint64_t size = FieldSizeOf(descriptor->size_type);
    // The offset is tested by itself and the sum is formed in 64 bits, so neither can wrap round
    // and let the memset write outside the buffer. A negative section start also skips the item.
    if (start < 0 || descriptor->offset > kPrivateDevmodeSize ||
        static_cast<uint64_t>(start) + descriptor->offset + size > kPrivateDevmodeSize) {
      continue;
    }
    std::memset(buffer + start + descriptor->offset, 0, size);
  }
}

// The fields of a DEVMODE stored as a whole that must never reach printer
// data: job passwords and the authentication texts.
constexpr ItemNumber kSecretItems[] = {
    items::tdmJOBPassword,           items::tdmStoredPassword,           items::wdmJOBPassword,
    items::wdmStoredPassword,        items::wdmAuthenticationUserName,   items::wdmAuthenticationPassword,
    items::wdmAuthenticationNetworkKey, items::wdmChkAuthenticationPassword, items::wdmChkAuthenticationNetworkKey,
};

// Works on a caller's block of kPrivateDevmodeSize bytes, finding each field through its
// descriptor as ClearFontListFields does. Both the read and the write of the default block call
// it, so these texts are removed in either direction. A new item that holds a secret has to be
// added to the list above.
void ClearSecretFields(DriverContext* context, uint8_t* buffer) {
  for (ItemNumber item : kSecretItems) {
    const ItemDescriptor* descriptor = FindItem(context, item);
    if (descriptor == nullptr) continue;
    const int32_t start = LayoutSectionStart(SectionOf(descriptor->size_type));
    const uint64_t size = FieldSizeOf(descriptor->size_type);
    if (start < 0 || descriptor->offset > kPrivateDevmodeSize ||
        static_cast<uint64_t>(start) + descriptor->offset + size > kPrivateDevmodeSize) {
      continue;
    }
    std::memset(buffer + start + descriptor->offset, 0, size);
  }
}

// The custom-media rows that can hold a record: the table's rows, at most
// `limit`.
int CustomMediaRows(int32_t limit) {
  int rows = 0;
  GetCustomMediaTable(&rows);
  // A negative limit gives 0. With a table of 10 rows, a limit of 20 gives 10 and a limit of 4
  // gives 4.
  return static_cast<int>(std::clamp<int32_t>(limit, 0, rows));
}

}  // namespace

// ---------------------------------------------------------------- printer data

int32_t GetPrinterDataValueEx(HANDLE printer, void* buffer, DWORD size, const WCHAR* value_name, DWORD* read,
                              DWORD* type) {
  if (buffer == nullptr || size == 0 || value_name == nullptr) return 0;
  DWORD stored_type = 0;
  DWORD needed = 0;
  // Anything but ERROR_SUCCESS counts as failure, including ERROR_MORE_DATA for a buffer that is
  // too small. The two optional outputs are written only on success, so callers set their own
  // starting values.
  if (GetPrinterDataW(printer, Name(value_name), &stored_type, static_cast<BYTE*>(buffer), size, &needed) !=
      ERROR_SUCCESS) {
    return 0;
  }
  if (read != nullptr) *read = needed;
  if (type != nullptr) *type = stored_type;
  return 1;
}

// Does not report how many bytes arrived. A caller that must accept short values zeroes its buffer
// first; one that needs an exact length uses GetPrinterDataValueEx.
int32_t GetPrinterDataValue(HANDLE printer, void* buffer, DWORD size, const WCHAR* value_name) {
  return GetPrinterDataValueEx(printer, buffer, size, value_name, nullptr, nullptr);
}

int32_t QueryPrinterDataValue(HANDLE printer, const WCHAR* value_name, DWORD* size, DWORD* type) {
  if (value_name == nullptr) return 0;
  DWORD stored_type = 0;
  DWORD needed = 0;
  const DWORD result = GetPrinterDataW(printer, Name(value_name), &stored_type, nullptr, 0, &needed);
  // Asking with no buffer normally ends in ERROR_MORE_DATA, which here proves that the value
  // exists and has filled in its size.
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return 0;
  if (size != nullptr) *size = needed;
  if (type != nullptr) *type = stored_type;
  return 1;
}

int32_t SetPrinterDataTyped(HANDLE printer, const void* data, DWORD size, DWORD type, const WCHAR* value_name) {
  // Empty data is refused, so a caller with nothing to store must handle that itself, as
  // SaveCustomMedia does for zero rows.
  if (data == nullptr || size == 0 || value_name == nullptr) return 0;
  return SetPrinterDataW(printer, Name(value_name), type, static_cast<BYTE*>(const_cast<void*>(data)), size) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

int32_t SetPrinterDataValue(HANDLE printer, const void* data, DWORD size, const WCHAR* value_name) {
  return SetPrinterDataTyped(printer, data, size, REG_BINARY, value_name);
}

// The length is in bytes, not characters, and should cover the terminator: "abc" takes 8.
int32_t SetPrinterDataString(HANDLE printer, const WCHAR* text, DWORD byte_count, const WCHAR* value_name) {
  return SetPrinterDataTyped(printer, text, byte_count, REG_SZ, value_name);
}

// 0 also when the value did not exist.
int32_t DeletePrinterDataValue(HANDLE printer, const WCHAR* value_name) {
  if (value_name == nullptr) return 0;
  return DeletePrinterDataW(printer, Name(value_name)) == ERROR_SUCCESS ? 1 : 0;
}

// A stored value shorter than a DWORD fills only its own bytes, so the caller should set *value to
// 0 before the call.
int32_t ReadAuthenticationMode(HANDLE printer, DWORD* value) {
  return GetPrinterDataValue(printer, value, sizeof(DWORD), kAuthenticationModeValue);
}

int32_t ReadUserCustomizePopup(HANDLE printer, DWORD* value) {
  return GetPrinterDataValue(printer, value, sizeof(DWORD), kUserCustomizePopupValue);
}

// ---------------------------------------------------------------- driver registry key

int32_t WriteDriverRegistryString(const WCHAR* value_name, const WCHAR* text, DWORD byte_count) {
  // A null text is accepted only with a length of 0, which stores an empty value.
  if (text == nullptr && byte_count != 0) return 0;
  HKEY key = nullptr;
  // Opens the key or creates it when absent. It lies under HKEY_LOCAL_MACHINE, so a process
  // without the rights to write there gets 0.
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, kDriverRegistryKey, &key) != ERROR_SUCCESS) return 0;
  const LONG result = RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), byte_count);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 1 : 0;
}

// ---------------------------------------------------------------- switches

bool GetUserInformationFilePath(DriverContext* context, WCHAR* path, size_t capacity) {
  if (context == nullptr || path == nullptr || capacity == 0) return false;
  // Emptied before the steps that can fail, so a missing ini or printer name leaves an empty path
  // and not the caller's old text.
  path[0] = 0;
  WCHAR data_ini[MAX_PATH] = {};
  BuildContextDriverDirPath(data_ini, MAX_PATH, context->model != nullptr ? context->model->driver_data_ini_name : u"",
                            context);
  const WCHAR* printer_name = GetPrinterName(context);
  if (data_ini[0] == 0 || printer_name == nullptr) return false;
  ReadIniString(printer_name, u"UserInfomationFile", u"", path, static_cast<DWORD>(capacity), data_ini);
  // The stored path may begin with a system prefix, which is expanded in place; the result is
  // tested only afterwards.
  ExpandSystemPathPrefix(path, capacity, context);
  return path[0] != 0;
}

// Sets all 16 items on each call with a context: a switch the model lacks becomes 0, the others
// take "Function" i + 1 from the user information file. Switch 0 is thus item wdmSpecial1 and key
// "Function1".
void LoadUserFunctionSwitches(DriverContext* context) {
  if (context == nullptr) return;
  // Found once, at the first switch the model has.
  bool located = false;
  WCHAR info_file[MAX_PATH] = {};
  std::u16string section;

  // Finds the file and the section in it that applies. "SectionName" in the file's "Common"
  // section chooses whether the switches are kept per Windows user, per model or per printer.
  auto locate = [&]() -> bool {
    const WCHAR* printer_name = GetPrinterName(context);
    // This also fails when there is no printer name, so the "Printer" case below can assign
    // printer_name without a null check.
    if (!GetUserInformationFilePath(context, info_file, MAX_PATH)) return false;

    WCHAR name[MAX_PATH] = {};
    ReadIniString(u"Common", u"SectionName", u"", name, MAX_PATH, info_file);
    if (EqualsAsciiNoCase(name, u"User")) {
      WCHAR user[kUserNameChars + 1] = {};
      DWORD size = kUserNameChars + 1;
      if (!GetUserNameW(user, &size)) return false;
      section = user;
    } else if (EqualsAsciiNoCase(name, u"Driver")) {
      const WCHAR* model = GetModelName(context);
      section = model != nullptr ? model : u"";
    } else if (EqualsAsciiNoCase(name, u"Printer")) {
      section = printer_name;
    } else {
      return false;  // empty or unknown
    }
    return true;
  };

  for (int i = 0; i < kUserFunctionSwitches; ++i) {
    const auto item = static_cast<ItemNumber>(items::wdmSpecial1 + i);
    uint32_t value = 0;
    if (HasModelFeature(i)) {
      // Reached with located false only at the first switch the model has. The ones before it were
      // absent and are already 0, so a failure leaves all 16 at 0.
      if (!located && !locate()) {
        // The switches from here on cannot be determined.
        for (int k = i; k < kUserFunctionSwitches; ++k) {
          SetItemValue(context, static_cast<ItemNumber>(items::wdmSpecial1 + k), 0);
        }
        return;
      }
      located = true;
      value = ReadIniInt(section.c_str(), NumberedKey(u"Function", i + 1).c_str(), 0, info_file);
    }
    SetItemValue(context, item, value);
  }
}

// Reads the current user's setting. *value is 0 whenever the result is 0, but 0 with a result of 1
// is possible too: it then stands for a stored number other than 0 and 1.
int32_t ReadUserSettingsEnabled(DWORD* value) {
  if (value != nullptr) *value = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  uint8_t bytes[4] = {};
  DWORD type = 0;
  DWORD size = sizeof(bytes);
  const LONG result = RegQueryValueExW(key, kEnabledValue, nullptr, &type, bytes, &size);
  RegCloseKey(key);
  // The length must be exactly four bytes; the registry type is not checked.
  if (result != ERROR_SUCCESS || size != sizeof(bytes)) return 0;
  if (value != nullptr) {
    // The stored number is shifted so that 0 can mean "not set": stored 1 gives 2, stored 0 gives
    // 1, and stored 7 gives 0.
    const uint32_t stored = le::Read32(bytes);
    *value = stored == 1 ? 2 : stored == 0 ? 1 : 0;
  }
  return 1;
}

// Writes the same item that LoadUserFunctionSwitches sets for switch 1, under the same model
// feature, so the call made last decides its value.
void LoadUserSettingsSwitch(DriverContext* context) {
  if (context == nullptr || !HasModelFeature(kFeatureUserSettingsSwitch)) return;
  DWORD value = 0;
  if (!ReadUserSettingsEnabled(&value)) value = 0;
  SetItemValue(context, items::wdmSpecial2, value);
}

void LoadPrnInfoFunctions(DriverContext* context) {
  if (context == nullptr) return;
  const WCHAR* data_ini = GetDriverDataFilePath(context);
  uint32_t support = 0;
  const bool readable = IsDriveQualifiedPath(data_ini);
  // A bit mask with one bit per function, read from the section of the context's language: 5
  // (binary 101) supports functions 0 and 2.
  if (readable) support = ReadIniInt(GetContextLanguageCode(context), u"PrnInfoFuncSupport", 0, data_ini);
  for (int i = 0; i < kPrnInfoFunctions; ++i) {
    const bool supported = readable && ((support >> i) & 1u) != 0;
    uint32_t value = 0;
    // The function's own value comes from the model's section, unlike the mask. Unsupported
    // functions are not looked up and get 0 in both items, as do all eight when the data file has
    // no drive-qualified path.
    if (supported) value = ReadIniInt(GetModelName(context), NumberedKey(u"PrnInfoFunc", i).c_str(), 0, data_ini);
    SetItemValue(context, static_cast<ItemNumber>(items::wdmPrnInfoFuncSupport0 + i), supported ? 1 : 0);
    SetItemValue(context, static_cast<ItemNumber>(items::wdmPrnInfoFunc0 + i), value);
  }
}

// ---------------------------------------------------------------- locks

// The lock values are a set: every guarded value is read first, and only a
// complete set is applied, so that a missing value never leaves the locked
// settings half at their lock values and half at the document's.
int32_t LoadLockData(HANDLE printer, DriverContext* context) {
  if (context == nullptr) return 0;
  constexpr size_t kRows = std::size(kLockRows);
  std::vector<LockValue> values(kRows);
  bool guarded[kRows] = {};
  for (size_t i = 0; i < kRows; ++i) {
    // The guard's answer is kept for the second pass, so exactly the rows that were read are
    // applied, whatever applying an earlier row does to the settings.
    guarded[i] = kLockRows[i].guard(context) != 0;
    if (guarded[i] && !ReadLockRow(printer, kLockRows[i], &values[i])) return 0;
  }
  for (size_t i = 0; i < kRows; ++i) {
    if (guarded[i]) ApplyLockRow(context, kLockRows[i], values[i]);
  }
  // Runs even when no row is guarded, but not when a guarded value was missing, since the function
  // has then returned.
  DispatchModuleAction(context, kLocksLoadedAction);
  return 1;
}

// Writes the values of the locks in force now. A lock switched on later may therefore have no
// stored value, and LoadLockData then applies none of the set until it is saved again. The first
// failed write ends the walk; rows before it stay written.
int32_t SaveLockData(HANDLE printer, DriverContext* context) {
  if (context == nullptr) return 0;
  for (const LockRow& row : kLockRows) {
    if (!row.guard(context)) continue;
    if (!SaveLockRow(printer, context, row)) return 0;
  }
  return 1;
}

int32_t ReadLockDefaultData(HANDLE printer, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->state->default_section_devmode == nullptr) return 0;
  DWORD size = 0;
  // The value must be exactly one private DEVMODE long; another size cannot be matched to the
  // field offsets used below.
  if (!QueryPrinterDataValue(printer, kLockDefaultDataValue, &size, nullptr) || size != kPrivateDevmodeSize) return 0;
  HeapBlock copy(kPrivateDevmodeSize);
  DWORD read = 0;
  if (!copy.ok() ||
      !GetPrinterDataValueEx(printer, copy.get(), kPrivateDevmodeSize, kLockDefaultDataValue, &read, nullptr) ||
      read != kPrivateDevmodeSize) {
    return 0;
  }
  ClearFontListFields(context, copy.get());
  ClearSecretFields(context, copy.get());
  // The context's block is overwritten only here, once the copy is complete and its font-list and
  // secret fields are zeroed; each earlier return leaves it untouched.
  std::memcpy(context->state->default_section_devmode, copy.get(), kPrivateDevmodeSize);
  return 1;
}

int32_t WriteLockDefaultData(HANDLE printer, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->state->default_section_devmode == nullptr) return 0;
  HeapBlock copy(kPrivateDevmodeSize);
  if (!copy.ok()) return 0;
  // The fields are cleared in a copy, so the block in use keeps its font buffer ids and passwords.
  std::memcpy(copy.get(), context->state->default_section_devmode, kPrivateDevmodeSize);
  ClearFontListFields(context, copy.get());
  ClearSecretFields(context, copy.get());
  return SetPrinterDataValue(printer, copy.get(), kPrivateDevmodeSize, kLockDefaultDataValue);
}

// Reads a single byte. Just these two items have a stored value; another item answers 0 without a
// read and leaves *value alone.
int32_t ReadLockInfoBitValue(HANDLE printer, uint8_t* value, ItemNumber item) {
  if (value == nullptr) return 0;
  if (item == items::tdmLock000InfoBitDefault) return GetPrinterDataValue(printer, value, 1, kLock000InfoBitValue);
  if (item == items::tdmLock001InfoBitColor) return GetPrinterDataValue(printer, value, 1, kLock001InfoBitValue);
  return 0;
}

// ---------------------------------------------------------------- custom media

void ResetCustomMediaItems(DriverContext* context) {
  if (context == nullptr) return;
  SetItemValueMapped(context, items::wdmCustomMediaDataNum, GetItemValue(context, items::wdmCustomMediaMaxNum));
  // The table ends with a row whose string_id is 0. Every row before it is reset, also those
  // beyond wdmCustomMediaMaxNum.
  for (const CustomMediaRow* row = GetCustomMediaTable(); row->string_id != 0; ++row) {
    SetItemValueMapped(context, row->quota_item, 1);
    SetItemValue(context, row->name_item, 0);
    SetItemValue(context, row->charset_item, 0);
  }
}

// Stores three values in turn: the 16-bit count, the 16-bit number of records and the records
// themselves. A failed write returns 0 and leaves the values written before it in place.
int32_t SaveCustomMedia(HANDLE printer, DriverContext* context) {
  if (context == nullptr) return 0;
  const int rows = CustomMediaRows(static_cast<int32_t>(GetItemValue(context, items::wdmCustomMediaMaxNum)));
  const CustomMediaRow* table = GetCustomMediaTable();
  const size_t bytes = static_cast<size_t>(rows) * kCustomMediaRecordBytes;
  HeapBlock records(bytes);
  if (!records.ok()) return 0;
  for (int i = 0; i < rows; ++i) {
    uint8_t* record = records.get() + static_cast<size_t>(i) * kCustomMediaRecordBytes;
    // Record layout, which LoadCustomMedia reads back: the quota at byte 0, the character set at
    // byte 4, both 32-bit little-endian, and the 8-bit name from byte 8.
    le::Write32(record, static_cast<uint32_t>(GetItemValue(context, table[i].quota_item)));
    le::Write32(record + 4, static_cast<uint32_t>(GetItemValue(context, table[i].charset_item)));
    const std::string name = ItemAnsiText(context, table[i].name_item);
    std::memcpy(record + 8, name.data(), std::min<size_t>(name.size(), kCustomMediaNameBytes - 1));
  }
  uint8_t count[2];
  le::Write16(count, static_cast<uint16_t>(GetItemValue(context, items::wdmCustomMediaDataNum)));
  if (!SetPrinterDataValue(printer, count, sizeof(count), kCustomMediaDataNumValue)) return 0;
  // The number of records goes with them, so that a later load reads them
  // whole: the device query sets it to the custom media it defines.
  uint8_t maximum[2];
  le::Write16(maximum, static_cast<uint16_t>(rows));
  if (!SetPrinterDataValue(printer, maximum, sizeof(maximum), kCustomMediaMaxValue)) return 0;
  // Without a row there is no record to write.
  if (rows == 0) return 1;
  return SetPrinterDataValue(printer, records.get(), static_cast<DWORD>(bytes), kCustomMediaDataValue);
}

int32_t LoadCustomMedia(HANDLE printer, DriverContext* context) {
  if (context == nullptr) return 0;
  // Resetting first means that every return of 0 below leaves the reset values and not a mix with
  // the previous media.
  ResetCustomMediaItems(context);
  uint8_t count_bytes[2] = {};
  if (!GetPrinterDataValue(printer, count_bytes, sizeof(count_bytes), kCustomMediaDataNumValue)) return 0;
  const uint16_t count = le::Read16(count_bytes);
  // A stored count of 0 also answers 0, with the items at their reset values.
  if (count == 0) return 0;

  // The stored value holds wdmCustomMediaMaxNum records; a longer one is
  // refused. Only records that the table has rows for, and that the value
  // holds whole, are applied.
  const uint32_t max_records = static_cast<uint32_t>(GetItemValue(context, items::wdmCustomMediaMaxNum)) & 0xFFFF;
  const uint64_t capacity = static_cast<uint64_t>(max_records) * kCustomMediaRecordBytes;
  DWORD stored = 0;
  if (capacity == 0 || !QueryPrinterDataValue(printer, kCustomMediaDataValue, &stored, nullptr) ||
      stored > capacity || stored < kCustomMediaRecordBytes) {
    return 0;
  }
  HeapBlock records(stored);
  DWORD read = 0;
  if (!records.ok() ||
      !GetPrinterDataValueEx(printer, records.get(), stored, kCustomMediaDataValue, &read, nullptr)) {
    return 0;
  }
  // The smallest of three limits counts: with a count of 5, room for 10 rows and a value that
  // holds 3 whole records, 3 are applied. The division drops an incomplete record at the end.
  const int applied = std::min({static_cast<int>(count), CustomMediaRows(static_cast<int32_t>(max_records)),
                                static_cast<int>(read / kCustomMediaRecordBytes)});
  if (applied <= 0) return 0;

  const CustomMediaRow* table = GetCustomMediaTable();
  // Replaces the maximum that the reset put here, so the item matches the records really applied.
  SetItemValue(context, items::wdmCustomMediaDataNum, static_cast<uint32_t>(applied));
  for (int i = 0; i < applied; ++i) {
    const uint8_t* record = records.get() + static_cast<size_t>(i) * kCustomMediaRecordBytes;
    SetItemValueMapped(context, table[i].quota_item, le::Read32(record));
    // The name keeps its field's terminator whatever the record holds.
    const uint32_t field = FieldSize(context, table[i].name_item);
    if (field > 0) {
      std::vector<char> name(field, 0);
      std::memcpy(name.data(), record + 8, std::min<size_t>(field - 1, kCustomMediaNameBytes));
      SetItemValue(context, table[i].name_item, reinterpret_cast<uintptr_t>(name.data()));
    }
    SetItemValueMapped(context, table[i].charset_item, le::Read32(record + 4));
  }
  return 1;
}

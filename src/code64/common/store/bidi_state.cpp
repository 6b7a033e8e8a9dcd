#include "code64/common/store/bidi_state.h"

#include <cstdio>
#include <iterator>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/setting_files.h"
#include "item_numbers.h"

namespace {

// The device-query switches of the settings ini.
constexpr char16_t kSupportKey[] = u"bIsBIDISupportForTQDX";
constexpr char16_t kModelCheckKey[] = u"bIsBIDISupportForTQDXModel";

// The default of the "present" test: a key that reads 7 is absent.
constexpr INT kAbsent = 7;

bool IsDriveLetterPath(const WCHAR* path) {
  if (path == nullptr) return false;
  const WCHAR letter = path[0];
  return ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')) && path[1] == u':';
}

int32_t ReadSwitch(DriverContext* context, const WCHAR* key) {
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveLetterPath(ini)) return 0;
  return ReadIniInt(GetContextLanguageCode(context), key, 1, ini) == 1 ? 1 : 0;
}

// The file's path in the data root; false (and nothing to read or write)
// when it cannot be built.
bool BidiIniPath(DriverContext* context, WCHAR* path) {
  if (context == nullptr || context->state == nullptr) return false;
  return BuildDataRootPath(path, MAX_PATH, kBidiIniFileName, context)[0] != 0;
}

INT ReadBidiIniInt(DriverContext* context, const WCHAR* key, INT default_value, bool* found_path) {
  WCHAR path[MAX_PATH] = {};
  *found_path = BidiIniPath(context, path);
  if (!*found_path) return default_value;
  return static_cast<INT>(ReadIniInt(GetPrinterName(context), key, default_value, path));
}

int32_t IsKeyPresent(DriverContext* context, const WCHAR* key) {
  bool found = false;
  const INT value = ReadBidiIniInt(context, key, kAbsent, &found);
  return found && value != kAbsent ? 1 : 0;
}

int32_t IsKeySet(DriverContext* context, const WCHAR* key) {
  bool found = false;
  const INT value = ReadBidiIniInt(context, key, 0, &found);
  return found && value != 0 ? 1 : 0;
}

int32_t WriteBidiIniText(DriverContext* context, const WCHAR* key, const WCHAR* text) {
  WCHAR path[MAX_PATH] = {};
  if (!BidiIniPath(context, path)) return 0;
  return WriteIniString(GetPrinterName(context), key, text, path) ? 1 : 0;
}

int32_t ReadDword(HANDLE printer, const WCHAR* name, DWORD* value) {
  if (value == nullptr) return 0;
  DWORD read = 0;
  if (GetPrinterDataValue(printer, &read, sizeof(read), name) == 0) return 0;
  *value = read;
  return 1;
}

int32_t WriteDword(HANDLE printer, const WCHAR* name, DWORD value) {
  return SetPrinterDataValue(printer, &value, sizeof(value), name);
}

bool IsBitZeroSet(HANDLE printer, const WCHAR* name) {
  DWORD value = 0;
  return ReadDword(printer, name, &value) != 0 && (value & 1) != 0;
}

// Whether the extended flag is still clear where the printer's state is
// kept: the file's key for a local printer that has one, else bit 0 of the
// printer data (a value that cannot be read counts as clear).
bool IsExFlagClearNow(DriverContext* context) {
  if (IsBidiLocalPrinter(context) && HasBidiIniExFlag(context) != 0) return IsBidiIniExFlagSet(context) == 0;
  return IsBidiPrinterDataExFlagSet(context->printer) == 0;
}

// Whether the model offers the tray for the setting now: the setting's
// description node lists it (through the setting's value map) and the rules,
// as the settings stand, neither exclude nor grey it. A device may report a
// tray this model has no such use for (or none at all, value 0).
// IsItemValueValid asks the same list but takes a greyed value, an item
// without a value list and a mapped value beyond 16 bits (cut to its low
// bits): a reported tray is taken only when a user could choose it too.
bool IsTrayOffered(DriverContext* context, ItemNumber item, ItemValue tray) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  const ItemNode* node = FindItemById(item, context);
  if (tray == 0 || descriptor == nullptr || node == nullptr || !IsItemValueMapped(context, descriptor, tray)) {
    return false;
  }
  const ItemValue mapped = MapItemValue(context, descriptor, tray);
  if (mapped == 0 || mapped > 0xFFFF) return false;
  const auto value = static_cast<uint16_t>(mapped);
  const int32_t count = GetItemValueCount(item, context);
  const void* record = GetItemValueList(item, context);
  bool listed = false;
  for (int32_t i = 0; record != nullptr && i < count && !listed; ++i, record = GetNextValueRecord(node, record)) {
    listed = GetValueRecordValue(node, record, nullptr) == static_cast<int32_t>(value);
  }
  return listed && IsValueDisabled(node, value, context) == 0 && IsValueRefused(node, value, context) == 0;
}

// Writes the device's default tray into the tray setting when the extended
// flag is still clear and the model offers that tray for the setting; a
// tray it does not offer leaves the setting as it was.
void TakeTray(DriverContext* context, ItemValue tray, ItemNumber item) {
  if (IsExFlagClearNow(context) && IsTrayOffered(context, item, tray)) SetItemValue(context, item, tray);
}

}  // namespace

// ---------------------------------------------------------------- switches

int32_t IsBidiSupported(DriverContext* context) { return ReadSwitch(context, kSupportKey); }

int32_t IsBidiModelCheckOn(DriverContext* context) { return ReadSwitch(context, kModelCheckKey); }

bool IsBidiLocalPrinter(DriverContext* context) { return GetServerClientMode(context) != 1; }

// ---------------------------------------------------------------- printer data

int32_t ReadBidiFlag(HANDLE printer, DWORD* value) { return ReadDword(printer, kBidiFlagValue, value); }
int32_t WriteBidiFlag(HANDLE printer, DWORD value) { return WriteDword(printer, kBidiFlagValue, value); }
int32_t ReadBidiExFlag(HANDLE printer, DWORD* value) { return ReadDword(printer, kBidiExFlagValue, value); }
int32_t WriteBidiExFlag(HANDLE printer, DWORD value) { return WriteDword(printer, kBidiExFlagValue, value); }

int32_t ReadBidiFunc(HANDLE printer, uint8_t* value) {
  if (value == nullptr) return 0;
  uint8_t read = 0;
  if (GetPrinterDataValue(printer, &read, sizeof(read), kBidiFuncValue) == 0) return 0;
  *value = read;
  return 1;
}

int32_t WriteBidiFunc(HANDLE printer, uint8_t value) {
  return SetPrinterDataValue(printer, &value, sizeof(value), kBidiFuncValue);
}

int32_t IsBidiPrinterDataFlagSet(HANDLE printer) { return IsBitZeroSet(printer, kBidiFlagValue) ? 1 : 0; }

int32_t IsBidiPrinterDataExFlagSet(HANDLE printer) { return IsBitZeroSet(printer, kBidiExFlagValue) ? 1 : 0; }

int32_t ProbeBidiPrinterData(DriverContext* context) {
  if (context == nullptr || context->printer == nullptr) return 0;
  uint8_t value[4] = {};
  DWORD type = 0;
  DWORD size = 0;
  if (GetPrinterDataW(context->printer, const_cast<LPWSTR>(kBidiFlagValue), &type, value, sizeof(value), &size) !=
          ERROR_SUCCESS ||
      size != sizeof(value)) {
    return 0;
  }
  return SetPrinterDataW(context->printer, const_cast<LPWSTR>(kBidiFlagValue), type, value, sizeof(value)) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

// ---------------------------------------------------------------- the file

int32_t HasBidiIniFlag(DriverContext* context) { return IsKeyPresent(context, kBidiFlagValue); }
int32_t IsBidiIniFlagSet(DriverContext* context) { return IsKeySet(context, kBidiFlagValue); }
int32_t HasBidiIniExFlag(DriverContext* context) { return IsKeyPresent(context, kBidiExFlagValue); }
int32_t IsBidiIniExFlagSet(DriverContext* context) { return IsKeySet(context, kBidiExFlagValue); }

int32_t WriteBidiIniFlag(DriverContext* context, int32_t flag) {
  return WriteBidiIniText(context, kBidiFlagValue, flag != 0 ? u"1" : u"0");
}

int32_t WriteBidiIniExFlag(DriverContext* context, int32_t flag) {
  return WriteBidiIniText(context, kBidiExFlagValue, flag != 0 ? u"1" : u"0");
}

int32_t LoadBidiIniFunc(DriverContext* context) {
  bool found = false;
  const INT value = ReadBidiIniInt(context, kBidiFuncValue, 0, &found);
  if (!found) return 0;
  SetBidiFunc(context, static_cast<uint8_t>(value));
  return 1;
}

int32_t WriteBidiIniFunc(DriverContext* context, uint32_t value) {
  // One byte in decimal: "255" at most.
  return WriteBidiIniText(context, kBidiFuncValue, DecimalText(value & 0xFFu).c_str());
}

int32_t LoadBidiIniData(DriverContext* context) {
  WCHAR path[MAX_PATH] = {};
  if (!BidiIniPath(context, path)) return 0;
  const int32_t loaded = LoadSettingFile(context->printer, path, kSettingExtendedItems, context);
  LoadBidiIniFunc(context);
  return loaded;
}

int32_t LoadBidiIniDataFromFile(DriverContext* context, const WCHAR* path) {
  if (context == nullptr || context->state == nullptr || path == nullptr || path[0] == 0) return 0;
  const int32_t loaded = LoadSettingFile(context->printer, path, kSettingExtendedItems, context);
  // The tray functions of the same section of that file.
  const UINT func = ReadIniInt(GetPrinterName(context), kBidiFuncValue, 0, path);
  SetBidiFunc(context, static_cast<uint8_t>(func));
  return loaded;
}

int32_t SaveBidiIniData(DriverContext* context) {
  WCHAR path[MAX_PATH] = {};
  if (!BidiIniPath(context, path)) return 0;
  const int32_t saved = SaveSettingFile(context->printer, path, kSettingExtendedItems, context);
  WriteBidiIniFlag(context, 1);
  WriteBidiIniFunc(context, GetBidiFunc(context));
  WriteBidiIniExFlag(context, 1);
  return saved;
}

void ClearBidiIniSection(DriverContext* context) {
  WCHAR path[MAX_PATH] = {};
  if (BidiIniPath(context, path)) WriteIniString(GetPrinterName(context), nullptr, nullptr, path);
}

// ---------------------------------------------------------------- decisions

int32_t SetBidiFuncData(DriverContext* context, ItemNumber item, int32_t on) {
  if (context == nullptr || item != items::tdmBidiFuncDataTwoColorPrint) return 0;
  if (IsBidiLocalPrinter(context) && IsKeySet(context, kBidiTwoColorKey) != 0) {
    return WriteBidiIniText(context, kBidiTwoColorKey, on != 0 ? u"1" : u"0");
  }
  DWORD data = 0;
  ReadDword(context->printer, kBidiFuncDataValue, &data);
  data = on != 0 ? (data | 1u) : (data & ~1u);
  return WriteDword(context->printer, kBidiFuncDataValue, data);
}

int32_t SetBiDirectBySupport(DriverContext* context) {
  if (IsBidiSupported(context) != 0) {
    SetBiDirectOn(context);
  } else {
    SetBiDirectOff(context);
  }
  return 1;
}

int32_t RequestDeviceQuery(DriverContext* context, HWND window) {
  DeviceQueryEventRecord record{window, 0};
  BroadcastEvent(context, kEventDeviceQuery, &record);
  return record.answer;
}

int32_t IsDeviceQueryForced(DriverContext* context) {
  uint32_t record[2] = {0, 0};
  BroadcastEvent(context, kEventDeviceQueryForced, record);
  return static_cast<int32_t>(record[0]);
}

int32_t EnsureDeviceConfiguration(DriverContext* context, HWND window) {
  if (context == nullptr || context->state == nullptr) return 0;
  if (IsBidiSupported(context) == 0) return 1;
  if (IsBidiLocalPrinter(context) && HasBidiIniFlag(context) != 0) {
    if (IsBidiIniFlagSet(context) == 0) return RequestDeviceQuery(context, window);
    SetBiDirectBySupport(context);
    return 1;
  }
  if (IsBidiPrinterDataFlagSet(context->printer) == 0 || IsDeviceQueryForced(context) != 0) {
    return RequestDeviceQuery(context, window);
  }
  SetBiDirectBySupport(context);
  uint8_t func = 0;
  ReadBidiFunc(context->printer, &func);
  SetBidiFunc(context, func);
  return 1;
}

int32_t IsBidiExFlagSet(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 1;
  const bool flag = IsBidiLocalPrinter(context) && HasBidiIniExFlag(context) != 0
                        ? IsBidiIniExFlagSet(context) != 0
                        : IsBidiPrinterDataExFlagSet(context->printer) != 0;
  if (!flag && ProbeBidiPrinterData(context) == 0) return 1;
  return flag ? 1 : 0;
}

int32_t MarkBidiExFlag(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 0;
  if (IsBidiLocalPrinter(context) && HasBidiIniExFlag(context) != 0) return WriteBidiIniExFlag(context, 1);
  return WriteBidiExFlag(context->printer, 1);
}

void ApplyDeviceDefaultTrays(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || IsBidiExFlagSet(context) != 0) return;
  const ItemValue cover = GetItemValue(context, items::tdmCoverDefTray);
  TakeTray(context, cover, items::tdmCoverInputTray);
  TakeTray(context, cover, items::tdmBackCoverInputTray);
  TakeTray(context, GetItemValue(context, items::tdmMPDefTray), items::tdmMPInputTray);
  TakeTray(context, GetItemValue(context, items::tdmReverseCoverDefTray), items::tdmReverseCoverInputTray);

  // The chapter tray is kept in the settings ini as well; a tray the model
  // does not offer for chapters changes neither.
  const ItemValue chapter = GetItemValue(context, items::tdmChapterDefTray1);
  if (!IsTrayOffered(context, items::wdmChapterTray, chapter)) return;
  ItemDescriptor* descriptor = nullptr;
  GetItemValue(context, items::wdmChapterTray, &descriptor);
  SetItemValue(context, items::wdmChapterTray, chapter);
  if (descriptor == nullptr || descriptor->side == nullptr || descriptor->side->field_name == nullptr ||
      descriptor->side->field_name[0] == 0)
    return;
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveLetterPath(ini)) return;
  // The tray value as the item holds it (a signed 16-bit number).
  WriteIniString(GetPrinterSectionName(context), descriptor->side->field_name,
                 DecimalText(static_cast<int32_t>(static_cast<uint32_t>(chapter))).c_str(), ini);
}

void SetBiDirectFromBidiState(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  const bool from_printer_data = !IsBidiLocalPrinter(context) || HasBidiIniFlag(context) == 0;
  const bool on = from_printer_data ? IsBidiPrinterDataExFlagSet(context->printer) != 0 : IsBidiIniFlagSet(context) != 0;
  SetItemValue(context, items::tdmBiDirect, on ? 1 : 0);
}

// The display text of a setting's value: by its value's name, as on/off,
// as a length or number with its unit, as its text, or by the stamp kind's
// and stamp name's own texts. The form follows the UI type and the numeric
// record of the item's node in the compiled description.
#include "code64/common/model/item_value_texts.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "item_numbers.h"

namespace {

// Copies at most capacity - 1 characters of a text and terminates.
void CopyText(WCHAR* buffer, int capacity, const WCHAR* text) {
  if (buffer == nullptr || capacity < 1) return;
  int i = 0;
  for (; i + 1 < capacity && text[i] != 0; ++i) buffer[i] = text[i];
  buffer[i] = 0;
}

// Formats with printf rules into the wide buffer (the formats used here
// produce ASCII only), cut to the capacity.
template <typename... Args>
void FormatText(WCHAR* buffer, int capacity, const char* format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof(text), format, args...);
  if (buffer == nullptr || capacity < 1) return;
  int i = 0;
  for (; i + 1 < capacity && text[i] != 0; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[i] = 0;
}

// UI values that are shown with another string than their own id; a row
// that matches replaces the value and the scan goes on.
struct DisplayTextRow {
  uint16_t ui_value;
  uint16_t string_id;
};
constexpr DisplayTextRow kDisplayTexts[57] = {
    {2284, 261},    {2285, 262},    {2286, 263},    {2431, 1012},   {2435, 1013},   {2436, 1014},
    {2447, 1018},   {2448, 1019},   {2747, 1130},   {2746, 1131},   {2745, 1132},   {2856, 1143},
    {2857, 1144},   {2122, 60401},  {2126, 60402},  {2127, 60403},  {2128, 60404},  {2481, 491},
    {2565, 60405},  {2883, 13014},  {2131, 60407},  {2132, 60405},  {2026, 13479},  {2027, 13480},
    {2701, 13463},  {2702, 13464},  {2514, 13467},  {2515, 13468},  {3087, 13469},  {3088, 13470},
    {2669, 92},     {2670, 13471},  {2671, 13472},  {2672, 92},     {2673, 13471},  {2674, 13473},
    {2184, 13474},  {2186, 13475},  {2185, 13476},  {2840, 13463},  {2841, 13464},  {3053, 13477},
    {3055, 13478},  {3197, 13537},  {3169, 13493},  {3170, 13494},  {3171, 13495},  {2001, 13376},
    {3217, 13644},  {3218, 13645},  {3219, 13646},  {3220, 13647},  {3221, 13648},  {3222, 13649},
    {3224, 13650},  {3226, 13651},  {3228, 13652},
};

uint32_t DisplayStringId(uint32_t ui_value) {
  for (const DisplayTextRow& row : kDisplayTexts) {
    if (ui_value == row.ui_value) ui_value = row.string_id;
  }
  return ui_value;
}

// Strings of control texts and resources used when formatting.
constexpr UINT kStringTrue = 370;
constexpr UINT kStringFalse = 371;
constexpr UINT kStringUnknownStamp = 96;
constexpr uint16_t kTextStampNameControl = 2310;
constexpr uint16_t kImageStampNameControl = 2339;
constexpr uint16_t kCompositeStampNameControl = 2584;

// Reads an item's text into a scratch buffer of the field's size and copies
// it, cut to the capacity, into the caller's buffer.
void CopyItemText(DriverContext* context, const ItemDescriptor* descriptor, WCHAR* buffer, int capacity) {
  buffer[0] = 0;
  if (descriptor == nullptr) return;
  std::vector<WCHAR> text(FieldSizeOf(descriptor->size_type) + 1, 0);
  if (GetItemText(context, descriptor, text.data())) CopyText(buffer, capacity, text.data());
}

void CopyDialogItemText(DriverContext* context, uint16_t control_id, WCHAR* buffer, int capacity) {
  buffer[0] = 0;
  DialogItem* dialog_item = context != nullptr ? FindDialogItem(context, nullptr, control_id) : nullptr;
  if (dialog_item != nullptr) CopyItemText(context, dialog_item->descriptor, buffer, capacity);
}

}  // namespace

void FormatLengthText(DriverContext* context, int32_t display_value, bool is_signed, WCHAR* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return;
  bool metric = IsMetricUnit(context);
  int32_t scale = metric ? 10 : 100;
  const char* format = metric ? "%ld.%01d" : "%ld.%02d";
  if (is_signed && display_value < 0) {
    // The magnitude in 64 bits, so that the most negative value has one.
    long long magnitude = -static_cast<long long>(display_value);
    char text[48];
    std::snprintf(text, sizeof(text), metric ? "-%lld.%01lld" : "-%lld.%02lld", magnitude / scale, magnitude % scale);
    FormatText(buffer, capacity, "%s", text);
    return;
  }
  FormatText(buffer, capacity, format, static_cast<long>(display_value / scale), static_cast<int>(display_value % scale));
}

namespace {

// The version blobs the printer reports: shown as the decimal values of
// their bytes, in the order the printer sent them, joined by dots.
bool IsDeviceVersion(ItemNumber item) { return item == items::tdmSystemVersion || item == items::tdmEmulationVersion; }

bool IsStampItem(ItemNumber item) { return item == items::tdmWmKind || item == items::tdmWmID; }

// The items FormatItemValue shows by texts of their own, without a node.
bool HasOwnValueTexts(ItemNumber item) {
  return IsStampItem(item) || IsDeviceVersion(item);
}

void FormatDeviceVersion(DriverContext* context, ItemDescriptor* descriptor, WCHAR* buffer, int capacity) {
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  const uint32_t size = field != nullptr ? FieldSizeOf(descriptor->size_type) : 0;
  std::u16string text;
  for (uint32_t i = 0; i < size; ++i) {
    if (i != 0) text += u'.';
    char digits[4];
    std::snprintf(digits, sizeof(digits), "%u", static_cast<unsigned>(field[i]));
    for (const char* d = digits; *d != 0; ++d) text += static_cast<char16_t>(*d);
  }
  CopyText(buffer, capacity, text.c_str());
}

bool IsFormattedUiType(uint16_t ui_type) {
  return ui_type == kUiPickOne || ui_type == kUiPickMany || ui_type == kUiBoolean || ui_type == kUiNumeric ||
         ui_type == kUiString;
}

}  // namespace

bool HasFormattedValue(DriverContext* context, uint16_t symbol_id) {
  const ItemDescriptor* descriptor = context != nullptr ? FindItemBySymbol(context, symbol_id) : nullptr;
  if (descriptor == nullptr) return false;
  const auto item = static_cast<ItemNumber>(descriptor->item);
  return HasOwnValueTexts(item) || IsFormattedUiType(static_cast<uint16_t>(GetItemUiType(item, context) & 0xFF));
}

void FormatSwitchText(DriverContext* context, bool on, WCHAR* buffer, int capacity) {
  LoadResourceString(context, on ? kStringTrue : kStringFalse, buffer, capacity, 1);
}

bool FormatItemValue(DriverContext* context, uint16_t symbol_id, WCHAR* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return false;
  buffer[0] = 0;
  ItemDescriptor* descriptor = nullptr;
  ItemValue value = GetItemValueBySymbol(context, symbol_id, &descriptor);
  int32_t number = static_cast<int32_t>(value);
  ItemNumber item = descriptor != nullptr ? static_cast<ItemNumber>(descriptor->item) : 0;
  uint16_t ui_type = descriptor != nullptr ? static_cast<uint16_t>(GetItemUiType(item, context) & 0xFF) : 0;
  // The stamp number and kind are described to the rules only (their node's
  // type is marked unknown): a reader sees the stamp's name and kind by
  // their own texts, never the number kept for them.
  if (IsStampItem(item) && (GetItemTypeWord(item, context) & kUiTypeUnknown) != 0) ui_type = 0;

  switch (ui_type) {
    case kUiPickOne:
    case kUiPickMany: {
      uint32_t string_id = DisplayStringId(static_cast<uint32_t>(value));
      LoadResourceString(context, string_id, buffer, capacity, 1);
      if (buffer[0] == 0) FormatText(buffer, capacity, "%d is not string-ID", static_cast<int>(string_id));
      return true;
    }
    case kUiBoolean:
      FormatSwitchText(context, value != 0, buffer, capacity);
      return true;
    case kUiNumeric: {
      if ((descriptor->events & 0x80000000u) != 0) {
        int32_t length = GetDisplayLength(context, 0, number);
        FormatLengthText(context, length, (descriptor->events & 0x40000000u) != 0, buffer, capacity);
      } else {
        FormatText(buffer, capacity, "%d", number);
      }
      if (UsesDecimalComma(context)) UseCommaDecimals(buffer);
      // The unit text is the first word of the numeric type record.
      const void* record = GetItemValueList(item, context);
      if (record != nullptr) {
        int16_t unit_string;
        std::memcpy(&unit_string, record, sizeof(unit_string));
        int used = lstrlenW(buffer);
        if (used + 1 < capacity) {
          LoadResourceString(context, static_cast<uint16_t>(unit_string), buffer + used, capacity - used, 1);
        }
      }
      return true;
    }
    case kUiString:
      CopyItemText(context, descriptor, buffer, capacity);
      return true;
    default:
      break;
  }

  if (descriptor == nullptr) {
    FormatText(buffer, capacity, "%d", number);
    return true;
  }
  if (IsDeviceVersion(item)) {
    FormatDeviceVersion(context, descriptor, buffer, capacity);
    return true;
  }
  if (item == items::tdmWmKind) {
    switch (number) {
      case 1: CopyText(buffer, capacity, u"文字ｽﾀﾝﾌﾟ"); return true;
      case 2: CopyText(buffer, capacity, u"ｲﾒｰｼﾞｽﾀﾝﾌﾟ"); return true;
      case 3: CopyText(buffer, capacity, u"合成"); return true;
      default: LoadResourceString(context, kStringUnknownStamp, buffer, capacity, 1); return true;
    }
  }
  if (item == items::tdmWmID) {
    switch (static_cast<int32_t>(GetItemValueMapped(context, items::tdmWmKind))) {
      case 1: CopyDialogItemText(context, kTextStampNameControl, buffer, capacity); return true;
      case 2: CopyDialogItemText(context, kImageStampNameControl, buffer, capacity); return true;
      case 3: CopyDialogItemText(context, kCompositeStampNameControl, buffer, capacity); return true;
      default: LoadResourceString(context, kStringUnknownStamp, buffer, capacity, 1); return true;
    }
  }
  FormatText(buffer, capacity, "%d", number);
  return true;
}

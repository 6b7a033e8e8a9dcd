#include "code64/common/core/resource_strings.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "code64/common/core/custom_size_slots.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/text_convert.h"
#include "item_numbers.h"
#include "platform/win32.h"

namespace {

// ---------------------------------------------------------------- the table

constexpr int kTrayNameCount = 9;
constexpr int kCustomSizeLabelCount = 10;
constexpr int kModuleLabelCount = 16;
constexpr int kCustomMediaCount = 16;
constexpr int kDecorationRows = 89;

static_assert(items::wdmPrintPostTray9Name == items::wdmPrintPostTray1Name + kTrayNameCount - 1);
static_assert(items::wdmCustomMedia16Name == items::wdmCustomMedia1Name + kCustomMediaCount - 1);

constexpr int32_t kFirstCustomSizeLabel = 109;
constexpr int32_t kFirstCustomSizeName = 61;  // the paper lists' names of slots 0-9
constexpr int32_t kPaperSizeLabel = 752;
constexpr int32_t kPaperSizeLabelAlt = 13379;
constexpr int32_t kPrintSizeLabel = 753;
constexpr int32_t kPrintSizeLabelAlt = 13383;
constexpr int32_t kFirstLengthLimitsLabel = 13273;  // 13273, 13274: length; 13275, 13276: width

constexpr std::array<LabelDecorationRow, kDecorationRows + 1> BuildDecorationTable() {
  std::array<LabelDecorationRow, kDecorationRows + 1> rows{};
  size_t n = 0;
  auto add = [&](int32_t id, int32_t item, int32_t kind) { rows[n++] = LabelDecorationRow{id, item, kind}; };
  // Three runs of nine tray labels, each for the nine post-tray names.
  for (int32_t first : {29, 813, 50017}) {
    for (int i = 0; i < kTrayNameCount; ++i) add(first + i, items::wdmPrintPostTray1Name + i, kDecorateItemText);
  }
  // Custom-size slots 0-9 (the slot is id - 109), then the paper and print
  // sizes of the free-size items (the width item; the length item follows).
  for (int i = 0; i < kCustomSizeLabelCount; ++i) add(kFirstCustomSizeLabel + i, 0, kDecorateSize);
  add(kPaperSizeLabel, items::tdmPaperFreeSizeWidth, kDecorateSize);
  add(kPaperSizeLabelAlt, items::tdmPaperFreeSizeWidth, kDecorateSize);
  add(kPrintSizeLabel, items::tdmPrintFreeSizeWidth, kDecorateSize);
  add(kPrintSizeLabelAlt, items::tdmPrintFreeSizeWidth, kDecorateSize);
  add(static_cast<int32_t>(kMetricUnitNameId), 0, kDecorateUnitName);
  add(static_cast<int32_t>(kInchUnitNameId), 0, kDecorateUnitName);
  for (int i = 0; i < kModuleLabelCount; ++i) add(565 + i, 0, kDecorateByModules);
  for (int i = 0; i < 4; ++i) add(kFirstLengthLimitsLabel + i, 0, kDecorateSizeLimits);
  for (int i = 0; i < kCustomMediaCount; ++i) add(13708 + i, items::wdmCustomMedia1Name + i, kDecorateCustomMedia);
  // The paper lists name a custom size as it was registered (the slot's
  // name), as the paper-name capabilities and the form name do.
  for (int i = 0; i < kCustomSizeLabelCount; ++i) add(kFirstCustomSizeName + i, 0, kDecorateSizeName);
  rows[n] = LabelDecorationRow{0, 0, 0};
  return rows;
}

constexpr auto kDecorationTable = BuildDecorationTable();
static_assert(kDecorationTable[kDecorationRows - 1].string_id != 0 && kDecorationTable[kDecorationRows].string_id == 0);

const LabelDecorationRow* FindDecoration(UINT string_id) {
  for (const LabelDecorationRow& row : kDecorationTable) {
    if (row.string_id == 0) break;
    if (static_cast<UINT>(row.string_id) == string_id) return &row;
  }
  return nullptr;
}

// ---------------------------------------------------------------- texts

constexpr int kUnitNameChars = 16;       // the unit names hold at most 15 characters
constexpr int kItemTextChars = 256;      // kind 6 takes at most this much of the item's text
constexpr int kSlotNameChars = 64;       // a slot's size name: at most 63 characters
constexpr size_t kAnsiLabelBytes = 256;  // the constraint DLL's labels in ANSI form

std::u16string ModuleString(HMODULE module, UINT id, int capacity) {
  std::u16string text(static_cast<size_t>(capacity), u'\0');
  const int length = LoadStringW(module, id, text.data(), capacity);
  text.resize(static_cast<size_t>(std::clamp(length, 0, capacity - 1)));
  return text;
}

std::u16string UnitName(DriverContext* context, HMODULE module) {
  return ModuleString(module, IsMetricUnit(context) ? kMetricUnitNameId : kInchUnitNameId, kUnitNameChars);
}

// A length in display units with one (0.1 mm) or two (0.01 inch) decimals;
// a negative length keeps its sign in front of the whole number.
std::u16string FixedText(int32_t value, bool metric) {
  const int64_t scale = metric ? 10 : 100;
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  std::string digits = std::to_string(magnitude % scale);
  if (metric == false && digits.size() < 2) digits.insert(0, 1, '0');
  const std::string text = (value < 0 ? "-" : "") + std::to_string(magnitude / scale) + "." + digits;
  return std::u16string(text.begin(), text.end());
}

// " (" width " x " length, a blank, the unit name and ")", to follow a name
// ("Custom size 1 (8.27 x 11.70 inch)"); in a decimal-comma language the
// points inside the parenthesis become commas.
std::u16string SizeText(DriverContext* context, HMODULE module, int32_t width, int32_t length) {
  const bool metric = IsMetricUnit(context);
  std::u16string text = u" (" + FixedText(width, metric) + u" x " + FixedText(length, metric) + u" ";
  text += UnitName(context, module);
  text += u")";
  if (UsesDecimalComma(context) != 0) UseCommaDecimals(text.data());
  return text;
}

// The custom-paper limits that kinds 2 and 5 show; selector 1 the length,
// 0 the width. Without a limit row sizes are shown unclamped.
bool FindFreeSizeLimits(DriverContext* context, int32_t tray, int32_t orientation, int32_t selector,
                        int32_t* maximum, int32_t* minimum) {
  return GetFreeSizeLimits(context, tray, orientation, maximum, minimum, selector) != 0;
}

// The tray and orientation items the current page's custom size is edited
// with: page 1017 the selected entry, page 1041 the input or output size;
// 0 on other pages. The orientation item follows the tray item.
ItemNumber CurrentFreeSizeTrayItem(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 0;
  switch (context->state->engine.current_page_id) {
    case 1017:
      return items::wdmFreeSizeTray;
    case 1041:
      return GetItemValue(context, items::wdmInputFreeSizeType) == 1 ? items::tdmPaperFreeSizeTray
                                                                       : items::tdmPrintFreeSizeTray;
    default:
      return 0;
  }
}

// A limit as a kind-5 label shows it: one decimal in millimetres (a whole
// number without its ".0"), two in inches.
std::u16string LimitText(DriverContext* context, int32_t limit, bool metric) {
  WCHAR buffer[32] = {};
  FormatFixedPoint(buffer, std::size(buffer), metric ? 10 : 100, GetDisplayLength(context, 0, limit), context);
  std::u16string text(buffer);
  if (metric && text.size() >= 2 && text.back() == u'0') text.resize(text.size() - 2);
  return text;
}

int32_t ClampToLimits(DriverContext* context, const CustomSizeSlot& slot, int32_t selector, int32_t value) {
  int32_t maximum = 0;
  int32_t minimum = 0;
  if (!FindFreeSizeLimits(context, slot.tray, slot.orientation, selector, &maximum, &minimum)) return value;
  if (value > maximum) return maximum;
  return value < minimum ? minimum : value;
}

// Fills the first two "%s" of a resource text with the two arguments; "%%"
// is one "%", and every other "%" (a third "%s" included) stays as it is,
// so the text never reaches for an argument that is not there.
std::u16string FillTwoTextArguments(std::u16string_view format, std::u16string_view first,
                                    std::u16string_view second) {
  std::u16string out;
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if (format[i + 1] == u's' && used < 2) {
        out += used++ == 0 ? first : second;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// ---------------------------------------------------------------- decoration

// A custom-size slot's 8-bit name as wide text; the name need not be
// terminated within its field.
std::u16string SlotName(const CustomSizeSlot& slot) {
  WCHAR name[kSlotNameChars] = {};
  char field[sizeof(slot.size_name) + 1] = {};
  std::copy(std::begin(slot.size_name), std::end(slot.size_name), field);
  ConvertAnsiToWide(name, field, kSlotNameChars);
  return std::u16string(name);
}

// Decorates the loaded text in `text`; the caller cuts it to the buffer.
void Decorate(DriverContext* context, HMODULE module, UINT string_id, const LabelDecorationRow& row,
              std::u16string& text, WCHAR* buffer, int capacity) {
  switch (row.kind) {
    case kDecorateItemText:
      text += u":";
      text += GetItemTextByNumber(context, static_cast<ItemNumber>(row.item));
      break;
    case kDecorateSize:
      if (row.item == 0) {
        CustomSizeSlot* slots = GetCustomSizeSlots(context);
        const int index = static_cast<int>(string_id) - kFirstCustomSizeLabel;
        if (slots == nullptr || index < 0 || index >= GetCustomSizeSlotCount(context)) break;
        const CustomSizeSlot& slot = slots[index];
        const std::u16string name = SlotName(slot);
        const int32_t width = GetDisplayLength(context, 0, ClampToLimits(context, slot, 0, slot.width));
        const int32_t length = GetDisplayLength(context, 0, ClampToLimits(context, slot, 1, slot.length));
        text = name + SizeText(context, module, width, length);
      } else {
        // The row names the width item; its length item follows it.
        const auto width_item = static_cast<ItemNumber>(row.item);
        const int32_t width = GetDisplayLength(context, width_item, 0);
        const int32_t length = GetDisplayLength(context, static_cast<ItemNumber>(width_item + 1), 0);
        text += SizeText(context, module, width, length);
      }
      break;
    case kDecorateUnitName:
      text = UnitName(context, module);
      break;
    case kDecorateByModules: {
      // Modules write into the caller's buffer, which gets the text first;
      // what they leave is cut to the buffer.
      const size_t kept = std::min(text.size(), static_cast<size_t>(capacity - 1));
      std::copy_n(text.data(), kept, buffer);
      buffer[kept] = 0;
      LabelDecorationEventRecord record = {string_id, buffer, static_cast<uint64_t>(capacity)};
      BroadcastEvent(context, kLabelDecorationEvent, &record);
      buffer[capacity - 1] = 0;
      text = buffer;
      break;
    }
    case kDecorateSizeLimits: {
      const bool metric = IsMetricUnit(context);
      const std::u16string_view zero = metric ? u"0" : u"0.00";
      const ItemNumber tray_item = CurrentFreeSizeTrayItem(context);
      int32_t maximum = 0;
      int32_t minimum = 0;
      const int32_t selector = static_cast<int32_t>(string_id) < kFirstLengthLimitsLabel + 2 ? 1 : 0;
      if (tray_item != 0 &&
          FindFreeSizeLimits(context, static_cast<int32_t>(GetItemValue(context, tray_item)),
                             static_cast<int32_t>(GetItemValue(context, static_cast<ItemNumber>(tray_item + 1))),
                             selector, &maximum, &minimum)) {
        text = FillTwoTextArguments(text, LimitText(context, minimum, metric), LimitText(context, maximum, metric));
      } else {
        text = FillTwoTextArguments(text, zero, zero);
      }
      break;
    }
    case kDecorateSizeName: {
      CustomSizeSlot* slots = GetCustomSizeSlots(context);
      const int index = static_cast<int>(string_id) - kFirstCustomSizeName;
      if (slots == nullptr || index < 0 || index >= GetCustomSizeSlotCount(context)) break;
      // A slot without a name keeps the list's own name for it.
      const std::u16string name = SlotName(slots[index]);
      if (!name.empty()) text = name;
      break;
    }
    case kDecorateCustomMedia: {
      if (IsFeatureGroupEnabled(context, 5, 0) == 0 || HasModelFeature(12) == 0 || HasModelEntryFlag(context, 1) == 0) {
        break;
      }
      std::u16string name = GetItemTextByNumber(context, static_cast<ItemNumber>(row.item));
      if (name.size() > static_cast<size_t>(kItemTextChars)) name.resize(kItemTextChars);
      if (!name.empty()) text = name;
      break;
    }
    default:
      break;
  }
}

// The constraint DLL hands its labels to programs as ANSI text: the
// decorated label is cut in that form, never inside a double-byte
// character, and converted back into the buffer.
void CutAsAnsiText(const std::u16string& text, WCHAR* buffer, int capacity) {
  char bytes[kAnsiLabelBytes + 1] = {};
  ConvertWideToAnsi(bytes, text.c_str(), kAnsiLabelBytes);
  const size_t limit = std::min(static_cast<size_t>(capacity - 1), kAnsiLabelBytes);
  bytes[CutAnsiTextLength(bytes, limit)] = 0;
  ConvertAnsiToWide(buffer, bytes, capacity);
}

}  // namespace

size_t CutAnsiTextLength(const char* text, size_t limit) {
  if (text == nullptr) return 0;
  size_t kept = 0;
  while (kept < limit && text[kept] != 0) {
    if (IsDBCSLeadByte(static_cast<BYTE>(text[kept])) == FALSE) {
      ++kept;
      continue;
    }
    // A lead byte goes only with its trail byte: not when the trail would
    // not fit, nor when the text ends there.
    if (kept + 1 >= limit || text[kept + 1] == 0) break;
    kept += 2;
  }
  return kept;
}

const LabelDecorationRow* GetLabelDecorationTable(int* count) {
  if (count != nullptr) *count = kDecorationRows;
  return kDecorationTable.data();
}

void LoadResourceString(DriverContext* context, UINT string_id, WCHAR* buffer, int capacity, int decorate) {
  if (buffer == nullptr || capacity < 1) return;
  buffer[0] = 0;
  HMODULE module = GetResourceModule(context);
  if (module == nullptr) return;
  const int length = LoadStringW(module, string_id, buffer, capacity);
  if (length <= 0) buffer[0] = 0;
  if (decorate == 0) return;
  const LabelDecorationRow* row = FindDecoration(string_id);
  if (row == nullptr) return;
  std::u16string text(buffer);
  Decorate(context, module, string_id, *row, text, buffer, capacity);
  if (IsConstraintBuild()) {
    CutAsAnsiText(text, buffer, capacity);
    return;
  }
  const size_t kept = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(text.data(), kept, buffer);
  buffer[kept] = 0;
}

#include "code64/common/devmode/field_handlers.h"

#include <array>
#include <cstdio>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/language_services.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kModelResolution = 600;
constexpr int32_t kModelTqdxVersion = 16;
constexpr int32_t kMarginLimitTenthMm = 500;  // 50.0 mm
constexpr int32_t kSameAsDocumentPaper = 1024;

// ---------------------------------------------------------------- writing a default

bool IsNumberType(uint32_t type) { return (type >= kTypeSigned8 && type <= kTypeUnsigned32) || IsBitType(type); }
bool IsTextType(uint32_t type) {
  return type == kTypeAnsiText || type == kTypeWideText || type == kTypeAnsiText2 || type == kTypeWideText2;
}

// A number field takes the value; a text field takes it as decimal text
// (0 empties it), so a default never becomes an address.
void WriteDefaultValue(DriverContext* context, ItemDescriptor* descriptor, int32_t value) {
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  if (IsNumberType(type)) {
    WriteItemField(context, descriptor, static_cast<uint32_t>(value));
    return;
  }
  if (!IsTextType(type)) return;
  char digits[16] = {};
  if (value != 0) std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  WCHAR text[16] = {};
  for (size_t i = 0; digits[i] != 0 && i + 1 < std::size(text); ++i) text[i] = static_cast<WCHAR>(digits[i]);
  SetItemText(context, descriptor, text);
}

// The handler pattern: in mode 2 a value that passes stays (1); otherwise,
// and always in mode 1, `written` is stored (0).
int32_t Decide(bool passes, int32_t mode, DriverContext* context, ItemDescriptor* descriptor, int32_t written) {
  if (mode == kHandlerModeMerge && passes) return 1;
  WriteDefaultValue(context, descriptor, written);
  return 0;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }
bool Listed(ItemNumber item, int32_t value) { return IsValueAllowedForKey(item, value) != 0; }

// ---------------------------------------------------------------- the handlers

int32_t WriteAlways(ItemNumber, int32_t, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  return Decide(false, mode, c, d, def);
}

int32_t KeepListed(ItemNumber item, int32_t v, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  return Decide(Listed(item, v), mode, c, d, def);
}

int32_t KeepMachineId(ItemNumber, int32_t v, ItemDescriptor* d, int32_t, int32_t mode, DriverContext* c) {
  return Decide(v == kModelMachineId, mode, c, d, kModelMachineId);
}

int32_t KeepPresetNumber(ItemNumber, int32_t v, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  const auto mapped = static_cast<uint32_t>(UnmapItemValue(c, d, static_cast<uint32_t>(v)));
  return Decide(IsPresetNumberKept(mapped) != 0, mode, c, d, def);
}

// Items 38 and 39: what they get instead is the print quality when the
// model accepts it, else the model's resolution.
int32_t KeepResolution(ItemNumber item, int32_t v, ItemDescriptor* d, int32_t, int32_t mode, DriverContext* c) {
  const auto quality = static_cast<int32_t>(GetItemValue(c, items::dmPrintQuality));
  const int32_t written = IsPrintQualityValid(quality, c) != 0 ? quality : kModelResolution;
  return Decide(Listed(item, v), mode, c, d, written);
}

int32_t KeepOutputPaper(ItemNumber, int32_t v, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  return Decide(IsPaperSizeInRange(v, c) != 0 || v == kSameAsDocumentPaper, mode, c, d, def);
}

int32_t KeepWhenMerging(ItemNumber, int32_t, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  return Decide(true, mode, c, d, def);
}

template <int32_t Low, int32_t High>
int32_t KeepInRange(ItemNumber, int32_t v, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  return Decide(InRange(v, Low, High), mode, c, d, def);
}

// A margin of at most 50.0 mm in dots of the current resolution.
int32_t KeepMargin(ItemNumber, int32_t v, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  const auto resolution = static_cast<int32_t>(GetItemValue(c, items::tdmDstResolutionW));
  return Decide(v <= FromDisplayUnits(kUnitTenthMillimetre, kMarginLimitTenthMm, resolution), mode, c, d, def);
}

int32_t KeepSourceTray(ItemNumber, int32_t v, ItemDescriptor* d, int32_t def, int32_t mode, DriverContext* c) {
  return Decide(InRange(v, 1, 15) || Listed(items::dmDefaultSource, v), mode, c, d, def);
}

int32_t KeepLanguage(ItemNumber, int32_t v, ItemDescriptor* d, int32_t, int32_t mode, DriverContext* c) {
  return Decide(IsKnownLanguage(v) != 0, mode, c, d, kLanguageUs);
}

int32_t WriteDriverVersion(ItemNumber, int32_t, ItemDescriptor* d, int32_t, int32_t mode, DriverContext* c) {
  return Decide(false, mode, c, d, kModelTqdxVersion);
}

// The watermark id is left to its page.
int32_t DoNothing(ItemNumber, int32_t, ItemDescriptor*, int32_t, int32_t, DriverContext*) { return 1; }

// Locale, user id, job password and telephone number keep what they hold.
int32_t KeepAlways(ItemNumber, int32_t, ItemDescriptor*, int32_t, int32_t, DriverContext*) { return 1; }

// ---------------------------------------------------------------- the table

// Rows exist for items 35-617, 649 and 681-712; the bit items between have
// none.
constexpr int RowIndex(uint32_t item) {
  if (item >= 35 && item <= 617) return static_cast<int>(item - 35);
  if (item == 649) return 583;
  if (item >= 681 && item <= 712) return static_cast<int>(584 + item - 681);
  return -1;
}

struct HandlerSpan {
  uint32_t first;
  uint32_t last;
  FieldHandler handler;
};

struct DefaultSpan {
  uint32_t first;
  uint32_t last;
  int32_t value;
};

constexpr HandlerSpan kHandlerSpans[] = {
    // The default is always written: function on/off bits, header/footer
    // selection bits and the other model-fixed fields.
    {55, 69, WriteAlways}, {100, 107, WriteAlways}, {144, 147, WriteAlways}, {183, 184, WriteAlways},
    {211, 217, WriteAlways}, {447, 448, WriteAlways}, {514, 522, WriteAlways}, {524, 525, WriteAlways},
    {528, 533, WriteAlways}, {564, 565, WriteAlways}, {602, 602, WriteAlways}, {604, 605, WriteAlways},
    {613, 614, WriteAlways}, {681, 682, WriteAlways}, {689, 692, WriteAlways}, {695, 698, WriteAlways},
    {235, 235, WriteDriverVersion},
    // The value must be in the item's own known-value list.
    {36, 36, KeepListed}, {54, 54, KeepListed}, {87, 88, KeepListed}, {91, 95, KeepListed},
    {108, 113, KeepListed}, {117, 117, KeepListed}, {119, 122, KeepListed}, {124, 124, KeepListed},
    {126, 126, KeepListed}, {128, 137, KeepListed}, {171, 171, KeepListed}, {173, 182, KeepListed},
    {199, 201, KeepListed}, {209, 209, KeepListed}, {227, 229, KeepListed}, {234, 234, KeepListed},
    {244, 245, KeepListed}, {400, 400, KeepListed}, {406, 409, KeepListed},
    // Items with a test of their own.
    {35, 35, KeepMachineId}, {37, 37, KeepPresetNumber}, {38, 39, KeepResolution}, {46, 46, KeepOutputPaper},
    {53, 53, KeepWhenMerging}, {89, 90, KeepInRange<20, 400>}, {98, 99, KeepMargin},
    {116, 116, KeepInRange<6, 100>}, {118, 118, DoNothing}, {123, 123, KeepSourceTray},
    {125, 125, KeepSourceTray}, {127, 127, KeepSourceTray}, {138, 143, KeepInRange<-50, 50>},
    {169, 170, KeepLanguage}, {172, 172, KeepAlways}, {202, 202, KeepAlways}, {207, 207, KeepAlways},
    {233, 233, KeepAlways}, {401, 404, KeepInRange<1, 9>}, {413, 413, KeepInRange<1, 99>},
};

// The rows' defaults other than 0.
constexpr DefaultSpan kDefaultSpans[] = {
    {36, 36, 1},     {38, 39, 600},   {46, 46, 1024},  {54, 54, 1},     {61, 61, 1},     {87, 87, 2},
    {89, 90, 100},   {91, 93, 1},     {94, 94, 3},     {95, 95, 1},     {108, 108, 2},   {109, 109, 4},
    {110, 110, 6},   {112, 112, 5},   {116, 116, 10},  {117, 117, 1},   {119, 119, 2},   {123, 123, 7},
    {125, 125, 7},   {127, 127, 7},   {132, 133, 1},   {137, 137, 257}, {144, 144, 1},   {145, 145, 2},
    {146, 146, 4},   {147, 147, 8},   {178, 178, 18},  {179, 179, 32},  {180, 180, 1},   {182, 182, 1},
    {201, 201, 255}, {211, 211, 1},   {212, 212, 2},   {213, 213, 4},   {214, 214, 8},   {215, 215, 16},
    {216, 216, 32},  {217, 217, 64},  {234, 234, 1},   {235, 235, 16},  {401, 404, 5},   {406, 409, 1},
    {413, 413, 1},   {447, 447, 2},   {448, 448, 3},   {515, 515, 3},   {529, 529, 100}, {604, 605, 1},
    {613, 613, 2},   {614, 614, 1},   {681, 681, 3},   {682, 682, 2},   {689, 690, 1},   {692, 692, 1},
    {695, 695, 5},
};

using HandlerTable = std::array<FieldHandlerRow, kFieldHandlerRowCount + 1>;

constexpr HandlerTable BuildHandlerTable() {
  HandlerTable rows{};
  for (uint32_t item = 35; item <= 712; ++item) {
    const int index = RowIndex(item);
    if (index >= 0) rows[static_cast<size_t>(index)] = FieldHandlerRow{item, nullptr, 0};
  }
  for (const HandlerSpan& span : kHandlerSpans) {
    for (uint32_t item = span.first; item <= span.last; ++item) rows[static_cast<size_t>(RowIndex(item))].handler = span.handler;
  }
  for (const DefaultSpan& span : kDefaultSpans) {
    for (uint32_t item = span.first; item <= span.last; ++item) {
      rows[static_cast<size_t>(RowIndex(item))].default_value = span.value;
    }
  }
  return rows;
}

// Every span names rows that exist and no row gets two handlers.
constexpr bool SpansAreSound() {
  std::array<int, kFieldHandlerRowCount> handlers{};
  for (const HandlerSpan& span : kHandlerSpans) {
    if (span.first > span.last) return false;
    for (uint32_t item = span.first; item <= span.last; ++item) {
      const int index = RowIndex(item);
      if (index < 0 || ++handlers[static_cast<size_t>(index)] > 1) return false;
    }
  }
  std::array<int, kFieldHandlerRowCount> defaults{};
  for (const DefaultSpan& span : kDefaultSpans) {
    if (span.first > span.last || span.value == 0) return false;
    for (uint32_t item = span.first; item <= span.last; ++item) {
      const int index = RowIndex(item);
      if (index < 0 || ++defaults[static_cast<size_t>(index)] > 1) return false;
    }
  }
  return true;
}
static_assert(SpansAreSound(), "each handler and default names one existing row once");

constexpr HandlerTable kFieldHandlerTable = BuildHandlerTable();

constexpr bool RowsInItemOrder() {
  for (size_t i = 1; i < kFieldHandlerRowCount; ++i) {
    if (kFieldHandlerTable[i].item <= kFieldHandlerTable[i - 1].item) return false;
  }
  return kFieldHandlerTable[0].item == 35 && kFieldHandlerTable[kFieldHandlerRowCount].item == 0;
}
static_assert(RowsInItemOrder(), "616 rows in item order, then the end row");

}  // namespace

const FieldHandlerRow* GetFieldHandlerTable(int* count) {
  if (count != nullptr) *count = kFieldHandlerRowCount;
  return kFieldHandlerTable.data();
}

const FieldHandlerRow* FindFieldHandlerRow(ItemNumber item) {
  const int index = RowIndex(item);
  return index >= 0 ? &kFieldHandlerTable[static_cast<size_t>(index)] : nullptr;
}

void RunFieldHandlers(DEVMODEW* devmode, DriverContext* context, int32_t mode) {
  if (devmode == nullptr || context == nullptr || context->devmode == nullptr) return;
  if (mode != kHandlerModeDefaults && mode != kHandlerModeMerge) return;
  for (size_t i = 0; i < kFieldHandlerRowCount; ++i) {
    const FieldHandlerRow& row = kFieldHandlerTable[i];
    const auto item = static_cast<ItemNumber>(row.item);
    ItemDescriptor* descriptor = FindItem(context, item);
    if (descriptor == nullptr) continue;
    const auto value = static_cast<int32_t>(ReadItemField(context, descriptor));
    // Items the description describes are corrected by the validation
    // itself; the handlers serve the others.
    if (ValidateFieldValue(item, value, context) != kFieldNoSymbol || row.handler == nullptr) continue;
    row.handler(item, value, descriptor, row.default_value, mode, context);
  }
}

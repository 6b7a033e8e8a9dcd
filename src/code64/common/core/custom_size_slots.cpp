// The context's custom-size slot table and what reads it without the
// settings: the copies between a slot and its entry items, the user sizes'
// capture and the free-size limits of the model tables.
#include "code64/common/core/custom_size_slots.h"

#include <array>
#include <map>
#include <mutex>

#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "item_numbers.h"

namespace {

constexpr UINT kDocumentUserSizeLabel = 752;
constexpr UINT kPrintUserSizeLabel = 753;
constexpr int kLabelChars = 128;

using SlotTable = std::array<CustomSizeSlot, kPaperSlotCount>;

// Any slot of the table: a custom size or one of the two free sizes.
bool IsPaperSlot(int slot) { return slot >= 0 && slot < kPaperSlotCount; }

// The slot tables of the live contexts, by context.
std::mutex g_slots_lock;
std::map<const DriverContext*, SlotTable>& SlotTables() {
  static std::map<const DriverContext*, SlotTable> tables;
  return tables;
}

// The entry each context's registration dialog shows, by context.
std::mutex g_entry_lock;
std::map<const DriverContext*, int32_t>& CurrentEntries() {
  static std::map<const DriverContext*, int32_t> entries;
  return entries;
}

void SlotToItems(DriverContext* context, int slot, bool source) {
  CustomSizeSlot* slots = GetCustomSizeSlots(context);
  if (slots == nullptr || !IsPaperSlot(slot)) return;
  const CustomSizeSlot& s = slots[slot];
  WCHAR name[kCustomSizeNameBytes] = {};
  ConvertAnsiToWide(name, s.size_name, kCustomSizeNameBytes);
  if (ItemDescriptor* descriptor = FindItem(context, CustomSizeEntryItem(source, 0))) {
    SetItemText(context, descriptor, name);
  }
  SetItemValueMapped(context, CustomSizeEntryItem(source, 1), static_cast<ItemValue>(static_cast<uint32_t>(s.width)));
  SetItemValueMapped(context, CustomSizeEntryItem(source, 2), static_cast<ItemValue>(static_cast<uint32_t>(s.length)));
  SetItemValue(context, CustomSizeEntryItem(source, 3), static_cast<ItemValue>(static_cast<uint16_t>(s.tray)));
  SetItemValue(context, CustomSizeEntryItem(source, 4), static_cast<ItemValue>(static_cast<uint16_t>(s.orientation)));
}

const FreeSizeLimitRow* FindModelFreeSizeTable(int32_t code) {
  for (const ModelFreeSizeTableRow* row = GetModelFreeSizeTable(); row->table != nullptr; ++row) {
    if (row->code != 0 && row->code == code) return row->table;
  }
  return nullptr;
}

}  // namespace

CustomSizeSlot* GetCustomSizeSlots(DriverContext* context) {
  if (context == nullptr) return nullptr;
  std::lock_guard guard(g_slots_lock);
  return SlotTables()[context].data();  // value-initialised on first use
}

void FreeCustomSizeSlots(DriverContext* context) {
  {
    std::lock_guard guard(g_slots_lock);
    SlotTables().erase(context);
  }
  std::lock_guard guard(g_entry_lock);
  CurrentEntries().erase(context);
}

int32_t GetCurrentFreeSizeEntry(DriverContext* context) {
  std::lock_guard guard(g_entry_lock);
  const auto found = CurrentEntries().find(context);
  return found != CurrentEntries().end() ? found->second : -1;
}

void SetCurrentFreeSizeEntry(DriverContext* context, int32_t entry) {
  if (context == nullptr) return;
  std::lock_guard guard(g_entry_lock);
  CurrentEntries()[context] = entry;
}

ItemNumber CustomSizeEntryItem(bool source, int field) {
  return static_cast<ItemNumber>((source ? items::wdmSrcFreeSizeName : items::wdmFreeSizeName) + field);
}

void StoreCustomSizeName(char* destination, const WCHAR* text) {
  ConvertWideToAnsi(destination, text, kCustomSizeNameBytes - 1);
  destination[kCustomSizeNameBytes - 1] = 0;
}

void SetCustomSizeSlotLabels(DriverContext* context, CustomSizeSlot& slot, UINT string_id) {
  WCHAR label[kLabelChars] = {};
  LoadResourceString(context, string_id, label, kLabelChars, 0);
  StoreCustomSizeName(slot.display_name, label);
  LoadResourceString(context, string_id, label, kLabelChars, 1);
  StoreCustomSizeName(slot.decorated_name, label);
}

void CopyCustomSizeSlotToItems(DriverContext* context, int slot) { SlotToItems(context, slot, false); }
void CopyCustomSizeSlotToSourceItems(DriverContext* context, int slot) { SlotToItems(context, slot, true); }

void CaptureFreeSizeSlot(DriverContext* context, int32_t paper, int slot) {
  if (paper != 256 && paper != 448) return;
  CustomSizeSlot* slots = GetCustomSizeSlots(context);
  if (slots == nullptr || slot < 0 || slot >= kPaperSlotCount) return;
  CustomSizeSlot& s = slots[slot];
  const ItemNumber first = paper == 256 ? items::tdmPaperFreeSizeWidth : items::tdmPrintFreeSizeWidth;
  SetCustomSizeSlotLabels(context, s, paper == 256 ? kDocumentUserSizeLabel : kPrintUserSizeLabel);
  s.width = static_cast<int32_t>(GetItemValueMapped(context, first));
  s.length = static_cast<int32_t>(GetItemValueMapped(context, static_cast<ItemNumber>(first + 1)));
  s.tray = static_cast<int16_t>(GetItemValue(context, static_cast<ItemNumber>(first + 2)));
  s.orientation = static_cast<int16_t>(GetItemValue(context, static_cast<ItemNumber>(first + 3)));
}

int GetFreeSizeLimits(DriverContext* context, int32_t tray, int32_t orientation, int32_t* maximum, int32_t* minimum,
                      int is_length) {
  if (maximum == nullptr || minimum == nullptr) return 0;
  const FreeSizeLimitRow* table = GetFreeSizeLimitTable();
  if (GetItemValue(context, items::wdmPrnInfoFuncSupport0) != 0) {
    table = FindModelFreeSizeTable(static_cast<int32_t>(GetItemValue(context, items::wdmPrnInfoFunc0)));
    if (table == nullptr) return 0;
  }
  const int16_t platform = IsWin9xPlatform() != 0 ? 1 : 2;
  const FreeSizeLimitRow* found = nullptr;
  for (const FreeSizeLimitRow* row = table; row->tray != 0; ++row) {
    if (row->tray == tray && row->orientation == orientation && (row->platform == 3 || row->platform == platform)) {
      found = row;
      break;
    }
  }
  if (found == nullptr) return 0;
  const bool metric = IsMetricUnit(context);
  int32_t high = 0;
  int32_t low = 0;
  if (is_length != 0) {
    high = metric ? found->metric_length_max : found->inch_length_max;
    low = metric ? found->metric_length_min : found->inch_length_min;
  } else {
    high = metric ? found->metric_width_max : found->inch_width_max;
    low = metric ? found->metric_width_min : found->inch_width_min;
  }
  // Keep the limits to lengths the display unit can show.
  const int32_t shown_high = GetDisplayLength(context, 0, high);
  if (SetDisplayLength(context, 0, shown_high) > high) high = SetDisplayLength(context, 0, shown_high - 1);
  const int32_t shown_low = GetDisplayLength(context, 0, low);
  if (SetDisplayLength(context, 0, shown_low) < low) low = SetDisplayLength(context, 0, shown_low + 1);
  *maximum = high;
  *minimum = low;
  return 1;
}

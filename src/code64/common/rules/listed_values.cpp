/*
 * Builds the numbered paper and tray lists and supplies the names and sizes that go with their
 * entries. A walk first looks up a usable list node, then hands the remaining values to the
 * caller's visitor with consecutive indices. The name and size helpers take the value the visitor
 * receives. For custom sizes they read the context's custom-size slots instead of the
 * description's labels and page records.
 */
#include "code64/common/rules/listed_values.h"

#include <algorithm>
#include <cstring>

#include "code64/common/core/custom_size_slots.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "item_numbers.h"

namespace {

// Lengths are kept in 1/1200 inch.
constexpr int32_t kBaseUnits = 1200;
// The user-defined paper of the document, sized by its free-size items.
constexpr int32_t kUserPaper = 256;

// Walks the item's values with `show_excluded`, counting them for `visit`.
int32_t WalkCounted(DriverContext* context, ItemNumber item, const ItemNode* node, bool show_excluded,
                    const ListedValueVisit& visit) {
  int32_t count = 0;
  const bool walked = WalkListValues(context, item, node, show_excluded, [&](const ListedValue& value) {
    // The index counts only values handed on, so excluded ones leave no gap: with the second of
    // three excluded, the visitor sees 0 and 1.
    visit(count, value);
    ++count;
    return true;
  });
  // A walk can fail after `visit` has run for earlier values, so on -1 the caller must drop
  // whatever it has collected.
  return walked && count > 0 ? count : -1;
}

}  // namespace

const ItemNode* FindListNode(DriverContext* context, ItemNumber item, uint16_t ui_type) {
  if (context == nullptr) return nullptr;
  const ItemNode* node = GetItemNode(item, context);
  if (node == nullptr || node->item.get() == 0) return nullptr;
  if (ui_type != 0 && GetItemUiType(item, context) != ui_type) return nullptr;
  if (GetItemValueCount(item, context) <= 0 || GetItemValueList(item, context) == nullptr) return nullptr;
  return node;
}

bool ModulesShowExcluded(DriverContext* context, uint32_t event) {
  // Stays 0, leaving excluded values out, unless a module writes to it.
  int32_t answer = 0;
  BroadcastEvent(context, event, &answer);
  return answer != 0;
}

int32_t WalkPaperList(DriverContext* context, ItemNumber item, const ListedValueVisit& visit) {
  const bool papers = item == items::dmPaperSize;
  // 0 lets any UI type through for items other than dmPaperSize.
  const ItemNode* node = FindListNode(context, item, papers ? kUiPickPage : 0);
  if (node == nullptr) return -1;
  return WalkCounted(context, item, node, !papers, visit);
}

int32_t WalkBinList(DriverContext* context, const ListedValueVisit& visit) {
  const bool show_excluded = ModulesShowExcluded(context, kEventShowExcludedBins);
  const ItemNode* node = FindListNode(context, items::dmDefaultSource, kUiPickSlot);
  if (node == nullptr) return -1;
  return WalkCounted(context, items::dmDefaultSource, node, show_excluded, visit);
}

void LoadListedLabel(DriverContext* context, uint16_t label, WCHAR* field, int32_t chars) {
  std::fill(field, field + chars, WCHAR{0});
  LoadResourceString(context, label, field, chars, 1);
  // Ends the text even when it fills the field; `chars` must be at least 1.
  field[chars - 1] = 0;
}

void LoadSlotName(DriverContext* context, int32_t paper, WCHAR* field, int32_t chars) {
  std::fill(field, field + chars, WCHAR{0});
  const CustomSizeSlot* slots = GetCustomSizeSlots(context);
  const int32_t slot = GetPaperSlotIndex(paper, context);
  if (slots == nullptr || slot < 0 || slot >= kPaperSlotCount) return;
  // One byte longer than the slot's name and zeroed, so a name that fills its slot still ends.
  char name[kCustomSizeNameBytes + 1] = {};
  std::memcpy(name, slots[slot].size_name, kCustomSizeNameBytes);
  ConvertAnsiToWide(field, name, chars);
  field[chars - 1] = 0;
}

void LoadListedPaperName(DriverContext* context, const ListedValue& value, WCHAR* field, int32_t chars) {
  if (IsCustomSizePaper(value.row->stored_value)) {
    LoadSlotName(context, value.row->stored_value, field, chars);
  } else {
    LoadListedLabel(context, value.ui_value, field, chars);
  }
}

void GetListedPaperSize(DriverContext* context, const ListedValue& value, int32_t* width, int32_t* length) {
  const int32_t paper = value.row->stored_value;
  *width = 0;
  *length = 0;
  if (IsCustomSizePaper(paper) || paper == kUserPaper) {
    // The slot's current size, rounded so that converting it back never
    // falls below the stored size.
    const int32_t slot = GetPaperSlotIndex(paper, context);
    // Must come before the slot is read, or a free size would show its earlier capture.
    CaptureFreeSizeSlot(context, paper, slot);
    const CustomSizeSlot* slots = GetCustomSizeSlots(context);
    if (slots != nullptr && slot >= 0 && slot < kPaperSlotCount) {
      *width = ToDisplayUnits(kUnitTenthMillimetre, slots[slot].width, kBaseUnits);
      *length = ToDisplayUnits(kUnitTenthMillimetre, slots[slot].length, kBaseUnits);
    }
  } else {
    const auto* record = static_cast<const PageValueRecord*>(value.record);
    *width = record->paper_width.get();
    *length = record->paper_length.get();
  }
}

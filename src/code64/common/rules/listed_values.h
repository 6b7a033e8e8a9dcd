// The walk over the values of a list item in the compiled model
// description that the capability lists and the resolution enumeration
// share: each value in list order with its row of the enumerated names,
// leaving out the values the rules exclude now. On top of it the paper and
// tray walks and the per-value names and sizes that the device capabilities
// of both the printer-interface DLL and the constraint DLL list.
#pragma once

#include <cstdint>
#include <functional>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "platform/win32.h"

// One value of a list item as the walk hands it on.
struct ListedValue {
  const void* record;
  uint16_t ui_value;
  const EnumNameRow* row;
};

// Walks the value records of the item's node in list order and hands each
// value the rules do not exclude (every value with `show_excluded`) to
// `visit`, which answers false to fail the walk. Every value needs a named
// row of the enumerated names, shown or not: without one the walk fails.
template <typename Visit>
bool WalkListValues(DriverContext* context, ItemNumber item, const ItemNode* node, bool show_excluded,
                    Visit&& visit) {
  const int32_t count = GetItemValueCount(item, context);
  const void* record = GetItemValueList(item, context);
  for (int32_t i = 0; record != nullptr && i < count; ++i, record = GetNextValueRecord(node, record)) {
    const auto ui_value = static_cast<uint16_t>(GetValueRecordValue(node, record, nullptr));
    const EnumNameRow* row = FindEnumNameByValue(static_cast<int16_t>(item), static_cast<int16_t>(ui_value));
    if (row == nullptr || row->name == nullptr || row->name[0] == 0) return false;
    if (!show_excluded && IsValueDisabled(node, ui_value, context) != 0) continue;
    if (!visit(ListedValue{record, ui_value, row})) return false;
  }
  return true;
}

// Extension event asked before the tray lists: a module that answers
// non-zero (into the int32_t record) has the excluded trays listed too.
inline constexpr uint32_t kEventShowExcludedBins = 33;

// The node of a list item that has values; with `ui_type` non-zero it must
// be of that UI type too. Null otherwise, and for no context.
const ItemNode* FindListNode(DriverContext* context, ItemNumber item, uint16_t ui_type);

// The answer of an extension event that asks whether excluded values are
// listed too.
bool ModulesShowExcluded(DriverContext* context, uint32_t event);

// Sees one listed value and its index in the list.
using ListedValueVisit = std::function<void(int32_t index, const ListedValue& value)>;

// The paper list of an item: dmPaperSize (which must be a paper pick)
// lists the papers the rules do not exclude, another list item all its
// values. `visit` sees each in list order. Answers the count; -1 when the
// item has no such list, a value has no name row, or nothing is listed.
int32_t WalkPaperList(DriverContext* context, ItemNumber item, const ListedValueVisit& visit);

// The same for the trays of the input-tray item: the ones the rules do not
// exclude, or all of them when a module asks for them through
// kEventShowExcludedBins (asked first, even when there is no tray list).
int32_t WalkBinList(DriverContext* context, const ListedValueVisit& visit);

// A name field of `chars` characters, cleared, then the value's label.
void LoadListedLabel(DriverContext* context, uint16_t label, WCHAR* field, int32_t chars);

// A custom size's 8-bit name, which need not be terminated within its slot,
// into a name field of `chars` characters, cleared first.
void LoadSlotName(DriverContext* context, int32_t paper, WCHAR* field, int32_t chars);

// The name of a listed paper into a cleared field: a custom size named by
// its slot, any other paper by its label. The custom-size slots must have
// been loaded (InitCustomSizeSlots).
void LoadListedPaperName(DriverContext* context, const ListedValue& value, WCHAR* field, int32_t chars);

// The width and length of a listed paper in tenths of a millimetre: the
// page record's size, or for a custom size and the user-defined paper the
// slot's current size (0 x 0 without a slot).
void GetListedPaperSize(DriverContext* context, const ListedValue& value, int32_t* width, int32_t* length);

#include "code64/common/store/installable_options.h"

#include <array>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

// ---------------------------------------------------------------- tray table

// Tray value -> tray index and label. Several values share an index (the
// envelope feeders 7, 169, 800 and 801 are tray 25); the label of every row
// but the first is the tray value itself.
constexpr TrayRow kTrayRows[kTrayRowCount + 1] = {
    {0, 2, 13445},         {1, 3, 3},             {2, 5, 5},             {3, 6, 6},
    {25, 7, 7},            {25, 169, 169},        {27, 4, 4},            {27, 618, 618},
    {28, 8, 8},            {25, 800, 800},        {25, 801, 801},        {29, 823, 823},
    {26, 50002, 50002},    {4, 439, 439},         {5, 839, 839},         {6, 837, 837},
    {3, 865, 865},         {4, 866, 866},         {16, 13260, 13260},    {17, 13261, 13261},
    {18, 13262, 13262},    {19, 13263, 13263},    {14, 13738, 13738},    {15, 13663, 13663},
    {14, 13254, 13254},    {15, 13255, 13255},    {13, 13364, 13364},    {30, 13551, 13551},
    {31, 13552, 13552},    {1, 13624, 13624},     {2, 13625, 13625},     {3, 13626, 13626},
    {4, 13627, 13627},     {0, 0, 0},
};

constexpr const TrayRow& kTrayEndRow = kTrayRows[kTrayRowCount];

// The first item of each per-tray field; tray t adds t.
constexpr ItemNumber FirstTrayItem(TrayField field) {
  switch (field) {
    case TrayField::kInstalled: return items::tdmTrayField0;
    case TrayField::kOrientation: return items::tdmTrayOrient0;
    case TrayField::kPaper: return items::tdmTray1Paper;
    case TrayField::kMedia: return items::tdmTray1Media;
    case TrayField::kLock: return items::tdmTrayLock0;
  }
  return 0;
}

// Whether the rules allow the tray value in the list's node.
bool IsTrayValueAllowed(DriverContext* context, const ItemNode* node, uint16_t value) {
  return value != 0 && IsValueDisabled(node, value, context) == 0;
}

// An excluded tray value still installs its tray when it belongs to a pair
// of the alternate-value table whose other value the rules allow.
bool HasAllowedAlternate(DriverContext* context, const ItemNode* node, uint16_t value) {
  for (const AlternateValueRow* row = GetAlternateValueTable(); row != nullptr && row->mapped != 0; ++row) {
    uint16_t other = 0;
    if (row->mapped == value) {
      other = row->alternate;
    } else if (row->alternate == value) {
      other = row->mapped;
    } else {
      continue;
    }
    return IsTrayValueAllowed(context, node, other);
  }
  return false;
}

// ---------------------------------------------------------------- option rows

ItemValue MappedValue(DriverContext* context, uint32_t item) {
  return GetItemValueMapped(context, static_cast<ItemNumber>(item));
}

void SetMapped(DriverContext* context, uint32_t item, uint32_t value) {
  SetItemValueMapped(context, static_cast<ItemNumber>(item), value);
}

// A condition of the conditional table: a field-condition list; absent
// holds.
bool Holds(DriverContext* context, const void* condition) {
  return condition == nullptr || EvalFieldConditionList(context, static_cast<const FieldTerm*>(condition)) != 0;
}

// Applies an on- or off-list; in the conditional table an assignment with
// a condition is applied only while the condition holds.
void ApplyAssignments(DriverContext* context, const OptionAssignment* list, bool conditional) {
  for (const OptionAssignment* each = list; each != nullptr && each->item != 0; ++each) {
    if (conditional && !Holds(context, each->condition)) continue;
    SetMapped(context, each->item, each->value);
  }
}

// Turns a needed row on (item and item2 only) and answers its flags.
int TurnOnNeededRow(DriverContext* context, const OptionRow* row) {
  SetMapped(context, row->item, row->value);
  if (row->item2 != 0) SetMapped(context, row->item2, row->value2);
  return (row->recheck != 0 ? kOptionRebuildTrays : 0) | (row->redraw != 0 ? kOptionRepaintList : 0);
}

// Whether one of the rows the requirement list names is on; in the
// conditional table a named row whose condition fails counts as off.
bool AnyNeededRowOn(DriverContext* context, const OptionRow* table, const OptionRequirement* list, bool conditional) {
  for (const OptionRequirement* each = list; each->marker != 0; ++each) {
    if (conditional && !Holds(context, each->condition)) continue;
    const OptionRow* named = FindOptionRowIn(table, each->key);
    if (named != nullptr && IsOptionRowOn(context, named)) return true;
  }
  return false;
}

// The row to turn on for a requirement list nobody meets: the first named
// row, or the second when the first is the toggled row or does not exist.
// In the conditional table a chosen row whose condition fails gives way to
// the next one once; when that fails too there is none.
const OptionRow* ChooseNeededRow(DriverContext* context, const OptionRow* table, const OptionRequirement* list,
                                 const OptionRow* toggled, bool conditional) {
  const OptionRequirement* at = list;
  if (at->marker == 0) return nullptr;
  const OptionRow* first = FindOptionRowIn(table, at->key);
  if (first == nullptr || first == toggled) {
    ++at;
    if (at->marker == 0) return nullptr;
  }
  for (int attempt = 0; attempt < 2 && at->marker != 0; ++attempt, ++at) {
    const OptionRow* chosen = FindOptionRowIn(table, at->key);
    if (chosen != nullptr && (!conditional || Holds(context, at->condition))) return chosen;
    if (!conditional) return nullptr;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- tray table

const TrayRow* GetTrayTable(int32_t* count) {
  if (count != nullptr) *count = kTrayRowCount;
  return kTrayRows;
}

const TrayRow* FindTrayRow(uint16_t tray_value) {
  for (const TrayRow* row = kTrayRows; row->tray_value != 0; ++row) {
    if (row->tray_value == tray_value) return row;
  }
  return &kTrayEndRow;
}

uint32_t GetTrayIndex(uint16_t tray_value) { return FindTrayRow(tray_value)->tray_index; }

ItemNumber GetTrayItem(TrayField field, uint32_t tray_index) {
  if (tray_index >= kTrayIndexCount) return 0;
  return static_cast<ItemNumber>(FirstTrayItem(field) + tray_index);
}

const ItemNode* GetTrayListNode(DriverContext* context) { return FindItemById(items::wdmItem1634, context); }

uint16_t GetListedTrayValue(DriverContext* context, ItemValue listed_value) {
  const ItemDescriptor* descriptor = FindItem(context, items::wdmItem1634);
  const ItemValue tray_value = descriptor != nullptr ? UnmapItemValue(context, descriptor, listed_value) : listed_value;
  return tray_value <= 0xFFFF ? static_cast<uint16_t>(tray_value) : 0;
}

uint32_t GetListedTrayIndex(DriverContext* context, ItemValue listed_value) {
  return GetTrayIndex(GetListedTrayValue(context, listed_value));
}
const ItemNode* GetTrayPaperListNode(DriverContext* context) { return FindItemById(items::dmPaperSize, context); }
const ItemNode* GetTrayMediaListNode(DriverContext* context) { return FindItemById(items::tdmMediaType, context); }

std::vector<uint16_t> UpdateInstalledTrays(DriverContext* context, const ItemNode* tray_list) {
  std::vector<uint16_t> allowed;
  // Per tray index: 0 not listed, 1 listed and not installed, 2 installed.
  std::array<uint8_t, kTrayIndexCount> installed{};
  for (const void* record = GetNodeValueRecords(tray_list); record != nullptr;
       record = GetNextValueRecord(tray_list, record)) {
    const int32_t value = GetValueRecordValue(tray_list, record, nullptr);
    if (value == 0) break;
    // Tray values are 16-bit string ids; anything else names no tray.
    if (value < 0 || value > 0xFFFF) continue;
    const auto tray_value = static_cast<uint16_t>(value);
    const uint32_t tray = GetListedTrayIndex(context, tray_value);
    bool is_installed = true;
    if (!IsTrayValueAllowed(context, tray_list, tray_value)) {
      is_installed = HasAllowedAlternate(context, tray_list, tray_value);
    } else {
      allowed.push_back(tray_value);
    }
    if (tray < kTrayIndexCount) installed[tray] = (is_installed || installed[tray] == 2) ? 2 : 1;
  }
  for (uint32_t tray = 0; tray < kTrayIndexCount; ++tray) {
    if (installed[tray] == 0) continue;
    const ItemNumber item = GetTrayItem(TrayField::kInstalled, tray);
    const ItemValue wanted = installed[tray] == 2 ? 1 : 0;
    if (GetItemValue(context, item) != wanted) SetItemValue(context, item, wanted);
  }
  return allowed;
}

// ---------------------------------------------------------------- option rows

bool UsesConditionalOptionRows() { return HasModelFeature(kFeatureConditionalOptionRows) != 0; }

const OptionRow* GetListedOptionRowTable() {
  return UsesConditionalOptionRows() ? GetSecondOptionRowTable(GetModelCode()) : GetOptionRowTable(GetModelCode());
}

const OptionRow* FindOptionRowIn(const OptionRow* table, uint32_t key) {
  if (table == nullptr || key == 0) return nullptr;
  for (const OptionRow* row = table; row->key != 0; ++row) {
    if (row->key == key) return row;
  }
  return nullptr;
}

const OptionRow* FindOptionRow(uint32_t key, int32_t model) { return FindOptionRowIn(GetOptionRowTable(model), key); }

const OptionRow* FindConditionalOptionRow(uint32_t key, int32_t model) {
  return FindOptionRowIn(GetSecondOptionRowTable(model), key);
}

const OptionRow* FindListedOptionRow(uint32_t key) { return FindOptionRowIn(GetListedOptionRowTable(), key); }

bool IsOptionRowOn(DriverContext* context, const OptionRow* row) {
  if (row == nullptr || row->key == 0) return false;
  if (MappedValue(context, row->item) != row->value) return false;
  return row->item2 == 0 || MappedValue(context, row->item2) == row->value2;
}

bool IsOptionRowGreyed(DriverContext* context, const OptionRow* row, bool conditional) {
  const OptionCondition* greyed = row != nullptr ? row->greyed_if : nullptr;
  if (greyed == nullptr || MappedValue(context, greyed->item) != greyed->value) return false;
  return !conditional || Holds(context, greyed->field_conditions);
}

int ResolveOptionRequirementsIn(DriverContext* context, const OptionRow* table, const OptionRow* toggled,
                                bool conditional) {
  int flags = 0;
  for (const OptionRow* row = table; row != nullptr && row->key != 0; ++row) {
    if (row->required == nullptr || !IsOptionRowOn(context, row)) continue;
    if (AnyNeededRowOn(context, table, row->required, conditional)) continue;
    if (const OptionRow* chosen = ChooseNeededRow(context, table, row->required, toggled, conditional)) {
      flags |= TurnOnNeededRow(context, chosen);
    }
  }
  return flags;
}

int ResolveOptionRequirements(DriverContext* context, const OptionRow* toggled) {
  return ResolveOptionRequirementsIn(context, GetOptionRowTable(GetModelCode()), toggled, false);
}

int ResolveConditionalOptionRequirements(DriverContext* context, const OptionRow* toggled) {
  return ResolveOptionRequirementsIn(context, GetSecondOptionRowTable(GetModelCode()), toggled, true);
}

int ToggleOptionRowIn(DriverContext* context, const OptionRow* table, const OptionRow* row, bool conditional) {
  if (row == nullptr || row->key == 0 || IsOptionRowGreyed(context, row, conditional)) return -1;
  if (IsOptionRowOn(context, row)) {
    // Off: only the first item goes back; item2 keeps its value.
    SetMapped(context, row->item, 1 - row->value);
    ApplyAssignments(context, row->off_list, conditional);
  } else {
    SetMapped(context, row->item, row->value);
    if (row->item2 != 0) SetMapped(context, row->item2, row->value2);
    ApplyAssignments(context, row->on_list, conditional);
  }
  int flags = ResolveOptionRequirementsIn(context, table, row, conditional);
  if (row->recheck != 0) flags |= kOptionRebuildTrays;
  if (row->redraw != 0) flags |= kOptionRepaintList;
  return flags;
}

bool IsOptionRowListed(DriverContext* context, const OptionRow* row) {
  if (row == nullptr || row->key == 0) return false;
  // Without a description there is no model to ask: every row is listed.
  return !HasDescriptionImage(context) || FindItemById(row->item, context) != nullptr;
}

int ToggleListedOption(DriverContext* context, uint32_t key) {
  const OptionRow* table = GetListedOptionRowTable();
  const OptionRow* row = FindOptionRowIn(table, key);
  if (!IsOptionRowListed(context, row)) return -1;
  return ToggleOptionRowIn(context, table, row, UsesConditionalOptionRows());
}

#include "code64/common/rules/item_value_rules.h"

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/module_state.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/node_index.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

constexpr uint16_t kUiPickTypes[] = {kUiPickOne, kUiPickMany, kUiPickPage, kUiPickSlot};
constexpr uint32_t kEventChapterLoad = 13;
constexpr uint32_t kEventChapterRecheck = 11;
// The values the constraint DLL always allows (IsItemValueAllowed).
constexpr uint32_t kConstraintQualityMacro = 160;
constexpr uint32_t kConstraintColorMode = 255;

bool IsPickType(uint16_t type) {
  for (uint16_t pick : kUiPickTypes) {
    if (type == pick) return true;
  }
  return false;
}

uint32_t Value(DriverContext* context, ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context, item)); }

// Items whose values are tested against the rules only while their
// function switch is on.
ItemNumber PairedSwitch(uint16_t item) {
  switch (item) {
    case items::tdmDuplexType: return items::tdmFuncSelectDuplex;
    case items::tdmPunchType: return items::tdmFuncSelectPunch;
    case items::tdmStapleType: return items::tdmFuncSelectStaple;
    case items::tdmFoldType: return items::tdmFuncSelectFold;
    case items::tdmCopyProtectTileMask: return items::tdmCopyProtectFuncSelectMaskPattern;
    default: return 0;
  }
}

bool IsColorMatchingItem(uint16_t item) {
  return item == items::tdmColorMatchingMode || item == items::wdmColorMatchingText ||
         item == items::wdmColorMatchingLine || item == items::wdmColorMatchingImage;
}

// The switch item's node exists, is offered and selectable as a whole, and
// the switch is on.
bool IsSwitchActive(DriverContext* context, ItemNumber switch_item, bool test_greyed) {
  const ItemNode* node = GetItemNode(switch_item, context);
  if (node == nullptr || IsValueExcluded(node, 0, context)) return false;
  if (test_greyed && IsValueGreyed(node, 0, context)) return false;
  return Value(context, switch_item) != 0;
}

// Raw write: the correction keeps the items consistent and is not a change
// the user made, so it marks nothing and raises no event.
void WriteRaw(DriverContext* context, ItemNumber item, uint32_t value) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor != nullptr) WriteItemField(context, descriptor, value);
}

// Keeps tdmNUPPOSTKind in step with a tdmNUPType value being offered; a
// second call with the same value finds the kinds equal and changes nothing
// more. The kind follows the stored value; the rules know the value by its
// mapped (UI) value, which names it in the active block.
void ApplyNupKindRule(DriverContext* context, uint32_t value, uint16_t ui_value, const ItemNode* node) {
  if (!IsSwitchActive(context, items::tdmFuncSelectNup, true)) return;
  int32_t current = static_cast<int32_t>(Value(context, items::tdmNUPPOSTKind));
  int32_t wanted = MapNupTypeToKind(static_cast<int32_t>(value), nullptr);
  bool portrait = Value(context, items::dmOrientation) == 1;
  switch (current) {
    case 1: case 2: case 3: case 4: case 9: case 10: case 11: break;
    default: return;
  }
  if (wanted == current) {
    if (!IsValueExcluded(node, ui_value, context)) return;
    if (current == 1) WriteRaw(context, items::tdmNUPType, portrait ? 1 : 3);
    if (current == 10) WriteRaw(context, items::tdmNUPType, portrait ? 161 : 163);
    if (current == 11) WriteRaw(context, items::tdmNUPType, portrait ? 129 : 130);
    return;
  }
  if (wanted != 0) WriteRaw(context, items::tdmNUPPOSTKind, static_cast<uint32_t>(wanted));
  if (wanted == 1) WriteRaw(context, items::tdmNUPType, portrait ? 1 : 3);
}

// Step 1.1 and 1.2 of both checks: the value mapped through the item's
// value map. Answers false when the map refuses the value.
bool MapValue(DriverContext* context, const ItemDescriptor* descriptor, uint32_t value, uint32_t* mapped) {
  *mapped = value;
  if (descriptor == nullptr || descriptor->side == nullptr || descriptor->side->value_map == nullptr) return true;
  *mapped = static_cast<uint32_t>(MapItemValue(context, descriptor, value));
  return !(*mapped == value && !IsItemValueMapped(context, descriptor, value));
}

const NumericRecord* NumericTypeRecord(const ItemNode* node) {
  return node != nullptr ? static_cast<const NumericRecord*>(GetNodeValueRecords(node)) : nullptr;
}

}  // namespace

int IsInValueList(const void* first, uint16_t value, const ItemNode* /*node*/) {
  // Every list-type record starts with the link to the next and the value.
  for (const auto* record = static_cast<const ListValueRecord*>(first); record != nullptr;
       record = LinkTarget<ListValueRecord>(record->next)) {
    if (static_cast<uint16_t>(record->value.get()) == value) return 1;
  }
  return 0;
}

int IsBooleanValue(int32_t value) { return value == 0 || value == 1 ? 1 : 0; }

int IsInNumericRange(const NumericRecord* type_record, int32_t value) {
  if (type_record == nullptr) return 0;
  return type_record->minimum.get() <= value && value <= type_record->maximum.get() ? 1 : 0;
}

namespace {

// The answer of the item's description and rules to the value.
int DescribedValueAnswer(ItemDescriptor* descriptor, uint16_t item, uint32_t value, DriverContext* context,
                         const ItemNode* node) {
  uint16_t type = node != nullptr ? UiTypeOf(node->type_word.get()) : 0;
  if (IsPickType(type)) {
    uint32_t mapped = value;
    if (!MapValue(context, descriptor, value, &mapped)) return kValueNotAllowed;
    const void* records = GetNodeValueRecords(node);
    if (records == nullptr) return mapped != 0 ? kValueAllowed : kValueNotAllowed;
    if (!IsInValueList(records, static_cast<uint16_t>(mapped))) return kValueNotAllowed;
    auto ui_value = static_cast<uint16_t>(mapped);
    if (item == items::tdmNUPType) {
      ApplyNupKindRule(context, value, ui_value, node);
      return kValueAllowed;
    }
    if (ItemNumber switch_item = PairedSwitch(item); switch_item != 0) {
      if (!IsSwitchActive(context, switch_item, true)) return kValueAllowed;
      return IsValueExcluded(node, ui_value, context) ? kValueExcluded : kValueAllowed;
    }
    if (IsColorMatchingItem(item) && value >= 200 && value <= 215) return kValueAllowed;
    if (IsValueExcluded(node, ui_value, context)) return kValueExcluded;
    if (IsValueGreyed(node, ui_value, context)) return kValueGreyed;
    return kValueAllowed;
  }
  if (type == kUiBoolean) return IsBooleanValue(static_cast<int32_t>(value));
  if (type == kUiNumeric) return IsInNumericRange(NumericTypeRecord(node), static_cast<int32_t>(value));
  return kValueAllowed;
}

}  // namespace

int IsItemValueAllowed(ItemDescriptor* descriptor, uint16_t item, uint32_t value, DriverContext* context,
                       const ItemNode* node) {
  const int answer = DescribedValueAnswer(descriptor, item, value, context, node);
  // The constraint DLL takes two values from programs whatever the
  // description lists: the extra quality macro and the automatic colour
  // mode. The checks above still run for what they keep in step.
  if (IsConstraintBuild() && ((item == items::tdmUserPrintMacro && value == kConstraintQualityMacro) ||
                              (item == items::tdmColorMode && value == kConstraintColorMode))) {
    return kValueAllowed;
  }
  return answer;
}

int CheckNumericItemValue(ItemDescriptor* /*descriptor*/, int32_t /*ignored*/, int32_t value,
                          DriverContext* /*context*/, const ItemNode* node) {
  if (node == nullptr || UiTypeOf(node->type_word.get()) != kUiNumeric) return 1;
  return IsInNumericRange(NumericTypeRecord(node), value);
}

int IsItemValueValid(ItemDescriptor* descriptor, uint16_t item, uint32_t value, DriverContext* context) {
  const ItemNode* node = GetItemNode(item, context);
  uint16_t type = GetItemUiType(item, context);
  if (node == nullptr) return 1;
  if (IsPickType(type)) {
    uint32_t mapped = value;
    if (!MapValue(context, descriptor, value, &mapped)) return 0;
    const void* records = GetItemValueList(item, context);
    if (records == nullptr) return mapped != 0 ? 1 : 0;
    if (!IsInValueList(records, static_cast<uint16_t>(mapped))) return 0;
    return IsValueExcluded(node, static_cast<uint16_t>(mapped), context) ? 0 : 1;
  }
  if (type == kUiBoolean) return IsBooleanValue(static_cast<int32_t>(value));
  if (type == kUiNumeric) return IsInNumericRange(NumericTypeRecord(node), static_cast<int32_t>(value));
  return 1;
}

int IsValueInItemDescription(ItemDescriptor* descriptor, uint16_t item, uint32_t value, DriverContext* context) {
  if (IsConstraintBuild() && ((item == items::tdmUserPrintMacro && value == kConstraintQualityMacro) ||
                              (item == items::tdmColorMode && value == kConstraintColorMode))) {
    return 1;
  }
  const ItemNode* node = GetItemNode(item, context);
  if (node == nullptr) return 1;
  const uint16_t type = GetItemUiType(item, context);
  if (IsPickType(type)) {
    uint32_t mapped = value;
    if (!MapValue(context, descriptor, value, &mapped)) return 0;
    const void* records = GetItemValueList(item, context);
    if (records == nullptr) return mapped != 0 ? 1 : 0;
    // List values are 16-bit: a wider value is none of them, whatever its
    // low 16 bits are.
    return mapped <= 0xFFFF && IsInValueList(records, static_cast<uint16_t>(mapped)) ? 1 : 0;
  }
  if (type == kUiBoolean) return IsBooleanValue(static_cast<int32_t>(value));
  if (type == kUiNumeric) return IsInNumericRange(NumericTypeRecord(node), static_cast<int32_t>(value));
  return 1;
}

void RunAllItemActions(DriverContext* context) {
  if (context == nullptr || context->items == nullptr || context->items->rows == nullptr) return;
  for (int i = 0; i < context->items->count; ++i) {
    auto item = static_cast<ItemNumber>(context->items->rows[i].item);
    if (item == 0) continue;
    if (const ItemNode* node = GetItemNode(item, context); node != nullptr) RunItemActions(node, context);
  }
}

void RunActionsOfEveryNode(DriverContext* context, ItemNumber item) {
  if (context == nullptr || context->description == nullptr || item == 0) return;
  FindNodeOfItem(context->description, item, [context](const ItemNode* node) {
    RunItemActions(node, context);
    return false;  // every node of the item
  });
}

uint16_t RunItemActionsByNumber(DriverContext* context, ItemNumber item) {
  if (context == nullptr || item == 0 || FindItem(context, item) == nullptr) return 0;
  const ItemNode* node = GetItemNode(item, context);
  return node != nullptr ? RunItemActions(node, context) : 0;
}

int32_t MapNupTypeToKind(int32_t nup_type, int32_t* sheet_count) {
  if (sheet_count != nullptr) *sheet_count = nup_type == 3 ? 2 : 1;
  switch (nup_type) {
    case 1: case 2: case 3: return 1;
    case 33: case 34: case 37: case 38: return 2;
    case 65: case 66: case 69: case 70: return 3;
    case 97: case 98: case 101: case 102: return 4;
    case 161: case 162: case 163: case 164: return 10;
    case 129: case 130: return 11;
    case 0x8001: case 0x8002: case 0x8003: return 9;
    default: return 0;
  }
}

int32_t GetWatermarkId(DriverContext* context) {
  if (Value(context, items::tdmFuncSelectWaterMark) == 0) return -1;
  return static_cast<int32_t>(Value(context, items::tdmWmID));
}

int32_t GetUserMacroNumber(DriverContext* context) {
  if (Value(context, items::tdmUseUserMacro) != 1) return -1;
  return static_cast<int32_t>(GetItemValueMapped(context, items::tdmUserPrintMacro)) - 135;
}

void SendChapterLoadEvent(DriverContext* context) { BroadcastEvent(context, kEventChapterLoad, nullptr); }

void SendChapterRecheckEvent(DriverContext* context) { BroadcastEvent(context, kEventChapterRecheck, nullptr); }

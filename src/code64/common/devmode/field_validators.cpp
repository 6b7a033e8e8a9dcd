/*
 * Decides whether a value may stay in a DEVMODE field and, on some paths, replaces it in the
 * context's DEVMODE. The entry points look the item up through Describe first, and its answers 2
 * and 3 mean that the model description cannot judge the value. CheckFieldValue and
 * CheckFieldValueInList only answer, while CheckFieldValueAndCorrect and ValidateFieldValue may
 * write a replacement and then answer accepted. The public-field tests reduce these answers to 1
 * or 0 through RuleOrFallback, which asks a built-in test when the description has no say. The
 * paper predicates at the end work from the slot table and fixed ranges, without the rule engine.
 */
#include "code64/common/devmode/field_validators.h"

#include <algorithm>
#include <iterator>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paper_slots.h"
#include "code64/common/devmode/devmode_defaults.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kSameAsDocumentPaper = 1024;
constexpr int32_t kLastStandardPaper = 118;
constexpr uint32_t kLastPresetNumber = 127;
constexpr uint32_t kCurrentSettingsPreset = 255;

// The resolutions of this build. The dictionary's generated known-value
// list of dmPrintQuality is not the model's, so the model's dpi values are
// kept here.
constexpr int32_t kPrintQualities[] = {150, 200, 300, 400, 600, 1200, 2400};

// The comparison takes the whole span of type codes from kTypeSigned8 to kTypeUnsigned32 as
// integers, so a non-number type must not be given a code inside it. Bit types lie under a test of
// their own.
bool IsNumberType(uint32_t type) { return (type >= kTypeSigned8 && type <= kTypeUnsigned32) || IsBitType(type); }

// The model default of the item; a text item takes its default as a string
// id, so no number is ever stored through a text field's address.
void ResetToModelDefault(DriverContext* context, ItemDescriptor* descriptor) {
  if (IsNumberType(TypeCodeOf(descriptor->size_type))) {
    ResetItemToDefault(context, descriptor);
    return;
  }
  const auto item = static_cast<ItemNumber>(descriptor->item);
  SetItemValueOrText(context, item, static_cast<ItemValue>(static_cast<int64_t>(GetItemDefaultValue(item, context))));
}

// Step 3 of the validation, shared with the correcting check: the preset
// number stays when its value names a preset through the item's map, and
// becomes preset 0 otherwise.
void CorrectPresetNumber(DriverContext* context, ItemDescriptor* descriptor, int32_t value) {
  // The stored value is translated back through the item's map before the test. A value that
  // unmaps to 12 stays, one that unmaps to 300 is neither 0-127 nor 255 and becomes preset 0.
  const auto mapped = static_cast<uint32_t>(UnmapItemValue(context, descriptor, static_cast<uint32_t>(value)));
  // Nothing is written for a kept preset, so the field goes on holding the stored value and not
  // the unmapped number.
  if (IsPresetNumberKept(mapped) != 0) return;
  SetItemValueMapped(context, items::tdmPresetNo, 0);
}

// The descriptor of an item the description can describe, or the answer
// 2 / 3 when it cannot.
struct Described {
  ItemDescriptor* descriptor = nullptr;
  int32_t answer = kFieldAccepted;
};

// The symbol is tested before the node, so an item that lacks both answers kFieldNoSymbol. With
// kFieldNoNode the descriptor is still filled in, but the callers return on the answer before they
// use it.
Described Describe(ItemNumber item, DriverContext* context, bool unknown_type_is_undescribed) {
  Described d;
  d.descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  if (d.descriptor == nullptr || d.descriptor->symbol == 0) {
    d.answer = kFieldNoSymbol;
    return d;
  }
  // Only the list checks ask for the second condition. It compares the whole type word, so a node
  // that carries flags beside the unknown type still counts as described.
  if (GetItemNode(item, context) == nullptr ||
      (unknown_type_is_undescribed && GetItemTypeWord(item, context) == kUiTypeUnknown)) {
    d.answer = kFieldNoNode;
  }
  return d;
}

using Fallback = bool (*)(int32_t value);

// The rule engine decides when it knows the item; otherwise the fallback.
int32_t RuleOrFallback(ItemNumber item, int32_t value, DriverContext* context, bool correct, Fallback fallback) {
  // With `correct` set the call may write to the DEVMODE, so it is more than a question.
  const int32_t answer = correct ? CheckFieldValueAndCorrect(item, value, context)
                                 : CheckFieldValueInList(item, value, context);
  if (answer == kFieldAccepted) return 1;
  // A refusal is final and the fallback is not asked. A duplex value 2 that the rules refuse gives
  // 0 although it lies in the built-in range 1-3.
  if (answer == kFieldRefused) return 0;
  // Both undescribed answers, no symbol and no node, end up here.
  return fallback(value) ? 1 : 0;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }
bool Listed(ItemNumber item, int32_t value) { return IsValueAllowedForKey(item, value) != 0; }

int32_t PaperOfCustomSlot(DriverContext* context, ItemNumber item) {
  if (context == nullptr) return -1;
  const auto paper = static_cast<int32_t>(GetItemValue(context, item));
  // The slot table also holds the free sizes 256 and 448. Testing the paper first keeps those at
  // -1 and leaves the slot lookup to 384-393.
  if (!IsCustomSizePaper(paper)) return -1;
  return GetPaperSlotIndex(paper, context);
}

}  // namespace

// ---------------------------------------------------------------- rule-engine checks

int32_t CheckFieldValue(ItemNumber item, int32_t value, DriverContext* context) {
  // An item whose type is unknown still goes to the rule engine here, unlike in the two list
  // checks below.
  const Described d = Describe(item, context, false);
  if (d.answer != kFieldAccepted) return d.answer;
  if (IsConstraintBuild()) {
    // The constraint DLL checks numeric ranges only; list membership and
    // rule exclusions are not tested there.
    return CheckNumericItemValue(d.descriptor, 0, value, context, GetItemNode(item, context)) != 0 ? kFieldAccepted
                                                                                                 : kFieldRefused;
  }
  const int answer =
      IsItemValueAllowed(d.descriptor, item, static_cast<uint32_t>(value), context, GetItemNode(item, context));
  // A greyed value counts as accepted, because greying does not take it out of the item's values.
  // An excluded value is refused like one outside the list.
  return answer == kValueAllowed || answer == kValueGreyed ? kFieldAccepted : kFieldRefused;
}

int32_t CheckFieldValueInList(ItemNumber item, int32_t value, DriverContext* context) {
  const Described d = Describe(item, context, true);
  if (d.answer != kFieldAccepted) return d.answer;
  const int answer = IsItemValueValid(d.descriptor, item, static_cast<uint32_t>(value), context);
  return answer == kValueAllowed || answer == kValueGreyed ? kFieldAccepted : kFieldRefused;
}

int32_t CheckFieldValueAndCorrect(ItemNumber item, int32_t value, DriverContext* context) {
  const Described d = Describe(item, context, true);
  if (d.answer != kFieldAccepted) return d.answer;
  const int answer = IsItemValueValid(d.descriptor, item, static_cast<uint32_t>(value), context);
  if (answer == kValueAllowed || answer == kValueGreyed) return kFieldAccepted;
  // For a list item with a map the map alone settles the answer and nothing is written. This is
  // the one path on which this function can answer kFieldRefused.
  const bool has_map = d.descriptor->side != nullptr && d.descriptor->side->value_map != nullptr;
  if (has_map && IsListType(GetItemTypeWord(item, context))) {
    return IsItemValueMapped(context, d.descriptor, static_cast<uint32_t>(value)) ? kFieldAccepted : kFieldRefused;
  }
  // A preset number that has both a map and a list type was answered above, so this branch serves
  // the remaining cases.
  if (item == items::tdmPresetNo) {
    CorrectPresetNumber(context, d.descriptor, value);
  } else {
    ResetToModelDefault(context, d.descriptor);
  }
  // Accepted here means that the field has been dealt with, not that `value` was good. A caller
  // that needs the final value has to read the item again.
  return kFieldAccepted;
}

int32_t ValidateFieldValue(ItemNumber item, int32_t value, DriverContext* context) {
  const Described d = Describe(item, context, false);
  if (d.answer != kFieldAccepted) return d.answer;
  const int answer =
      IsItemValueAllowed(d.descriptor, item, static_cast<uint32_t>(value), context, GetItemNode(item, context));
  if (answer == kValueAllowed || answer == kValueGreyed) return kFieldAccepted;
  // The preset number is settled before the merge flags are read, so neither the lock page nor an
  // applied common area changes how it is corrected.
  if (item == items::tdmPresetNo) {
    CorrectPresetNumber(context, d.descriptor, value);
    return kFieldAccepted;
  }
  const uint32_t flags = GetMergeFlags(context);
  // This covers rule exclusions alone. A value refused for another reason, such as being outside
  // the list, is still corrected while the locks merge.
  if (answer == kValueExcluded && (flags & kMergeAdminLocks) != 0) return kFieldAccepted;
  if ((flags & kMergeCommonApplied) != 0) {
    ClampScaleOrReset(context, d.descriptor, item, value);
  } else {
    ResetToModelDefault(context, d.descriptor);
  }
  return kFieldAccepted;
}

void ClampScaleOrReset(DriverContext* context, ItemDescriptor* descriptor, ItemNumber item, int32_t value) {
  if (context == nullptr || descriptor == nullptr) return;
  // The value list is read as a NumericRecord only after the node type is known to be Numeric,
  // since other node types need not keep such a record there.
  const auto* range = (item == items::tdmScaleH || item == items::tdmScaleV) &&
                              GetItemUiType(item, context) == kUiNumeric
                          ? static_cast<const NumericRecord*>(GetItemValueList(item, context))
                          : nullptr;
  if (range == nullptr) {
    ResetToModelDefault(context, descriptor);
    return;
  }
  const int32_t low = range->minimum.get();
  const int32_t high = range->maximum.get();
  // With a range of 25 to 400, 10 becomes 25 and 500 becomes 400. A value inside the range is not
  // written at all, so one that a rule refused for other reasons stays as it is.
  if (value < low) {
    WriteItemField(context, descriptor, static_cast<uint32_t>(low));
  } else if (value > high) {
    WriteItemField(context, descriptor, static_cast<uint32_t>(high));
  }
}

int32_t IsPresetNumberKept(uint32_t mapped) {
  // The conditional binds last and turns the whole or-chain into 1 or 0.
  return mapped <= kLastPresetNumber || mapped == kCurrentSettingsPreset || mapped == UINT32_MAX ? 1 : 0;
}

// ---------------------------------------------------------------- public-field tests

int32_t IsDefaultSourceValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmDefaultSource, value, context, false,
                        [](int32_t v) { return InRange(v, 1, 15) || Listed(items::dmDefaultSource, v); });
}

int32_t IsOrientationValid(int32_t value, DriverContext* context) {
  // This is the one public-field test that passes `correct`, so asking it about a refused
  // orientation can reset the field and still answer 1. The other tests leave the DEVMODE alone.
  return RuleOrFallback(items::dmOrientation, value, context, true, [](int32_t v) { return v == 1 || v == 2; });
}

int32_t IsPaperSizeValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmPaperSize, value, context, false, [](int32_t) { return false; });
}

int32_t IsPrintQualityValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmPrintQuality, value, context, false, IsKnownPrintQuality);
}

int32_t IsDuplexValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmDuplex, value, context, false, [](int32_t v) { return InRange(v, 1, 3); });
}

int32_t IsColorValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmColor, value, context, false, [](int32_t v) { return v == 1 || v == 2; });
}

int32_t IsTTOptionValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmTTOption, value, context, false, [](int32_t v) { return InRange(v, 1, 4); });
}

int32_t IsIcmMethodValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmICMMethod, value, context, false,
                        [](int32_t v) { return InRange(v, 1, 4) || Listed(items::dmICMMethod, v); });
}

int32_t IsIcmIntentValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmICMIntent, value, context, false,
                        [](int32_t v) { return InRange(v, 1, 2) || Listed(items::dmICMIntent, v); });
}

int32_t IsMediaTypeValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmMediaType, value, context, false,
                        [](int32_t v) { return InRange(v, 1, 3) || Listed(items::dmMediaType, v); });
}

int32_t IsDitherTypeValid(int32_t value, DriverContext* context) {
  return RuleOrFallback(items::dmDitherType, value, context, false,
                        [](int32_t v) { return InRange(v, 1, 4) || v == 10 || Listed(items::dmDitherType, v); });
}

int32_t IsFormNameValid(const WCHAR* /*form_name*/, DriverContext* /*context*/) { return 1; }

bool IsKnownPrintQuality(int32_t value) {
  return std::find(std::begin(kPrintQualities), std::end(kPrintQualities), value) != std::end(kPrintQualities);
}

// ---------------------------------------------------------------- paper predicates

int32_t IsPaperInSlotTable(int32_t paper, DriverContext* context) {
  // Paper 0 is turned away before the walk, so that a slot yielding 0 cannot match it. With no
  // slots the loop does not run and the answer is 0 as well.
  if (paper == 0) return 0;
  const int32_t count = GetPaperSlotCount(context);
  for (int32_t slot = 0; slot < count; ++slot) {
    if (GetSlotPaperValue(slot, count, context) == paper) return 1;
  }
  return 0;
}

int32_t IsDocumentPaperCode(int32_t paper, DriverContext* /*context*/) { return paper == kSameAsDocumentPaper ? 1 : 0; }

int32_t IsPaperSizeInRange(int32_t paper, DriverContext* /*context*/) {
  return InRange(paper, 1, kLastStandardPaper) || Listed(items::dmPaperSize, paper) ? 1 : 0;
}

int32_t GetDocPaperCustomSlot(DriverContext* context) { return PaperOfCustomSlot(context, items::dmPaperSize); }
int32_t GetOutPaperCustomSlot(DriverContext* context) { return PaperOfCustomSlot(context, items::tdmOutPaperSize); }

int32_t IsDmresCode(int32_t value) { return InRange(value, -4, -1) ? 1 : 0; }

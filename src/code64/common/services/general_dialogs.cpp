/*
 * Answers the actions and events that the common module table routes to the general dialogs, such
 * as clamping position items, undoing a cancelled colour choice and hiding controls.
 * GeneralDialogAction and GeneralDialogEventHook are the two entry points; each switches on a
 * code, casts the untyped argument where there is one, and returns 1 for a code it handles and 0
 * for one it leaves alone. Steps that need a window go through a process-wide service pointer,
 * which may be null. The cancel and accept events share the saved colour-matching mask in the
 * context state: cancel writes the saved values back, accept drops them.
 */
#include "code64/common/services/general_dialogs.h"

#include <atomic>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/store/field_merge.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/quality_sets.h"
#include "item_numbers.h"

namespace {

// tdmPaperFitType values that fit the output to the smaller paper.
constexpr int32_t kPaperFitSmallerA = 2;
constexpr int32_t kPaperFitSmallerB = 4;
// Event 54's answers.
constexpr int32_t kChooseSmallerPaper = 1;
constexpr int32_t kChooseLargerPaper = 2;

// The colour-matching items in the order of the saved mask's bits.
constexpr ItemNumber kColorMatchingItems[] = {items::tdmColorMatchingMode, items::wdmColorMatchingText,
                                              items::wdmColorMatchingLine, items::wdmColorMatchingImage};

// The argument records as the sheet engine and the device queries send them.
struct PageControlRecord {
  // The event argument arrives as an untyped pointer and is cast to one of these records, so
  // member order and size must stay as the sender lays them out.
  PageDescriptor* page;
  DialogItem* control;
};
struct PageRecord {
  PageDescriptor* page;
};
struct ControlRecord {
  DialogItem* control;
};
struct TrayDetailsRecord {
  uint32_t enable;
  uint32_t reserved;
};

// Controls of the edit page handed over to a UI-control plug-in: the
// anti-copy pattern's and the stamp's.
constexpr uint16_t kCopyGuardControls[] = {2928, 2929, 2974};
constexpr uint16_t kWatermarkControls[] = {2088, 2089, 2090, 2091, 2092, 2406, 2407};
constexpr uint16_t kHiddenByPlugIn = 0x0001;  // state bits 0-1 = 01

// Holds the caller's pointer, not a copy. Each reader loads it once into a local, so the null test
// and the call use the same table even if another thread replaces it in between.
std::atomic<const GeneralDialogServices*> g_services{nullptr};

bool HasState(DriverContext* context) { return context != nullptr && context->state != nullptr; }

template <size_t N>
bool Contains(const uint16_t (&ids)[N], uint16_t id) {
  for (uint16_t candidate : ids) {
    if (candidate == id) return true;
  }
  return false;
}

// The signed result matters: the clamp compares it with signed limits, and the copies action tests
// it for being above zero.
int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// Clamps `item` into its row of the unit-range table; an item without a row
// stays as it is.
void ClampToUnitRange(DriverContext* context, ItemNumber item) {
  // A row whose item is 0 ends the table, and a null table counts as empty.
  for (const UnitRangeRow* row = GetUnitRangeTable(); row != nullptr && row->item != 0; ++row) {
    if (row->item != item) continue;
    const bool metric = IsMetricUnit(context);
    const int32_t low = metric ? row->metric_min : row->inch_min;
    const int32_t high = metric ? row->metric_max : row->inch_max;
    const int32_t value = Value(context, item);
    // Values already in range are not written. With limits 0 and 10, a stored 12 becomes 10, a
    // stored -3 becomes 0, and 7 causes no write.
    if (value < low) SetItemValue(context, item, low);
    if (value > high) SetItemValue(context, item, high);
    return;
  }
}

// The service's own result is dropped: the action counts as handled even when no service is
// registered, and the job items are still read.
int32_t QueryVersions(DriverContext* context) {
  const GeneralDialogServices* services = g_services.load();
  if (services != nullptr && services->query_versions != nullptr) services->query_versions(context);
  ReadJobItemsOnce(context, kVersionJobItemMask);
  return 1;
}

// Event 32: the refused value becomes the item's default, as the user
// interface shows it when the item is mapped and its UI type asks for it.
void AnswerRefusedValue(DriverContext* context, PrintQualityEventRecord* record) {
  if (record == nullptr || record->descriptor == nullptr) return;
  const auto item = static_cast<ItemNumber>(record->descriptor->item);
  ItemValue value = static_cast<ItemValue>(GetItemDefaultValue(item, context));
  const bool mapped = record->descriptor->side != nullptr && record->descriptor->side->value_map != nullptr;
  // Both conditions are needed: a value map on the descriptor's side record and bit 0 of the
  // item's UI type. Otherwise the default goes back unconverted.
  if (mapped && (GetItemUiType(item, context) & 1) != 0) value = UnmapItemValue(context, record->descriptor, value);
  record->value = static_cast<int32_t>(value);
}

// The order matters. The colour values are restored before the repair event and before the quality
// set is saved, so both work on the restored items. The accept event comes last because this
// module answers it by zeroing the saved mask, after which nothing could be restored. A negative
// macro number means there is no set to save.
void OnSubDialogCancelled(DriverContext* context, PageDescriptor* page) {
  RestoreColorMatchingOnCancel(context, page);
  BroadcastEvent(context, kEventRepairProfileSelections, nullptr);
  const int32_t macro = GetUserMacroNumber(context);
  if (macro >= 0) SaveQualitySetByIndex(context, macro);
  PageRecord record{page};
  BroadcastEvent(context, kEventSubDialogAccept, &record);
}

// Event 66 on the edit page: the controls a UI-control plug-in took over
// are hidden.
void HidePlugInControls(DriverContext* context, const PageControlRecord* record) {
  if (record == nullptr || record->page == nullptr || record->control == nullptr) return;
  if (record->page->page_id != kPageEdit) return;
  const uint16_t id = record->control->control_id;
  const bool hidden = (Contains(kCopyGuardControls, id) && Value(context, items::tdmFunc2SelectUICtrlCopyGuard) != 0) ||
                      (Contains(kWatermarkControls, id) && Value(context, items::tdmFunc2SelectUICtrlWaterMark) != 0);
  if (!hidden) return;
  DialogItem* control = record->control;
  // Only the two hidden-state bits change; the rest of the control's state is kept. For example,
  // state 6 (binary 110) becomes 5 (binary 101).
  control->state = static_cast<uint16_t>((control->state & ~kDialogItemHiddenMask) | kHiddenByPlugIn);
}

}  // namespace

void SetGeneralDialogServices(const GeneralDialogServices* services) { g_services.store(services); }

void RestoreColorMatchingOnCancel(DriverContext* context, const PageDescriptor* page) {
  if (!HasState(context) || page == nullptr || (page->flags & kPageGrouped) == 0) return;
  const SavedColorMatching& saved = context->state->saved_color_matching;
  for (size_t i = 0; i < std::size(kColorMatchingItems); ++i) {
    // Bit i guards both the item and the value at index i, so the item list must keep its order.
    // With flags 5, bits 0 and 2 are set, and only tdmColorMatchingMode and wdmColorMatchingLine
    // are written.
    if ((saved.flags & (1u << i)) != 0) SetItemValue(context, kColorMatchingItems[i], saved.values[i]);
  }
}

void ClearColorMatchingSaved(DriverContext* context, const PageDescriptor* page) {
  if (!HasState(context) || page == nullptr || (page->flags & kPageGrouped) == 0) return;
  // Zeroing the mask is enough, since the saved values are read only where their bit is set.
  context->state->saved_color_matching.flags = 0;
}

int32_t GeneralDialogAction(DriverContext* context, uint16_t action, void* /*private_data*/) {
  if (!HasState(context)) return 0;
  switch (action) {
    case kActionQueryVersions: return QueryVersions(context);
    case kActionRerunControlAlert: {
      const GeneralDialogServices* services = g_services.load();
      if (services != nullptr && services->rerun_last_alert != nullptr) services->rerun_last_alert(context);
      return 1;
    }
    case kActionClampVerticalPosition: ClampToUnitRange(context, items::tdmAjstPosVer); return 1;
    case kActionClampHorizontalPosition: ClampToUnitRange(context, items::tdmAjstPosHor); return 1;
    case kActionClampCutPosition: ClampToUnitRange(context, items::tdmCutPosAdjst); return 1;
    case kActionCopiesToSeparationCycle: {
      const int32_t copies = Value(context, items::dmCopies);
      // A zero or negative copy count leaves the sheet cycle as it was.
      if (copies > 0) SetItemValue(context, items::tdmSeparationSheetCycle, copies);
      return 1;
    }
    default: return 0;
  }
}

// Only the context is checked here, not its state block; the helpers that touch the saved colour
// values check the state themselves.
int32_t GeneralDialogEventHook(DriverContext* context, uint32_t event_code, void* argument, void* /*private_data*/) {
  if (context == nullptr) return 0;
  const GeneralDialogServices* services = g_services.load();
  switch (event_code) {
    case kEventHiddenGesture: {
      const auto* record = static_cast<const PageControlRecord*>(argument);
      if (Value(context, items::tdmCallSrc) == 1 && services != nullptr && services->run_hidden_functions != nullptr) {
        services->run_hidden_functions(context, record != nullptr ? record->page : nullptr);
      }
      return 1;
    }
    case kEventConfigurationWanted: {
      auto* record = static_cast<DeviceQueryEventRecord*>(argument);
      // The return value says only that the event was handled; the outcome of the query travels in
      // the record's answer.
      if (record == nullptr) return 1;
      // Without the interface DLL's services there is no query: a failure.
      record->answer = services != nullptr && services->query_configuration != nullptr
                           ? services->query_configuration(context, record->window)
                           : 0;
      return 1;
    }
    case kEventTrayDetails:
      if (argument != nullptr) static_cast<TrayDetailsRecord*>(argument)->enable = 1;
      return 1;
    case kEventExcludedResolutions:
      if (argument != nullptr) *static_cast<int32_t*>(argument) = 0;
      return 1;
    case kEventDevmodeValueRefused:
      AnswerRefusedValue(context, static_cast<PrintQualityEventRecord*>(argument));
      return 1;
    case kEventSubDialogCancel: {
      const auto* record = static_cast<const PageRecord*>(argument);
      OnSubDialogCancelled(context, record != nullptr ? record->page : nullptr);
      return 1;
    }
    case kEventSubDialogAccept: {
      const auto* record = static_cast<const PageRecord*>(argument);
      ClearColorMatchingSaved(context, record != nullptr ? record->page : nullptr);
      return 1;
    }
    case kEventDefaultOutputPaper: {
      // Without a place for the answer the event counts as unhandled, unlike the neighbouring
      // cases, which return 1 on a null argument.
      if (argument == nullptr) return 0;
      // A fit type of 2 or 4 answers 1, the smaller paper; any other value, 3 for instance,
      // answers 2.
      const int32_t fit = Value(context, items::tdmPaperFitType);
      *static_cast<int32_t*>(argument) =
          (fit == kPaperFitSmallerA || fit == kPaperFitSmallerB) ? kChooseSmallerPaper : kChooseLargerPaper;
      return 1;
    }
    case kEventControlRefreshed:
      HidePlugInControls(context, static_cast<const PageControlRecord*>(argument));
      return 1;
    case kEventListValueChanged: {
      const auto* record = static_cast<const ControlRecord*>(argument);
      // The flag is added with OR, so the control's other runtime flags survive.
      if (record != nullptr && record->control != nullptr) record->control->runtime_flags |= kRuntimeSkipRefill;
      return 1;
    }
    default: return 0;
  }
}

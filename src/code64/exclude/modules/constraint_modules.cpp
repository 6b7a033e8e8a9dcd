#include "code64/exclude/modules/constraint_modules.h"

#include <algorithm>
#include <iterator>

#include "code64/common/core/extension_modules.h"
#include "code64/common/services/general_dialogs.h"
#include "code64/common/store/admin_locks.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/colour_profiles.h"

namespace {

template <typename Code, size_t N>
bool Listed(const Code (&codes)[N], Code code) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// The events the shared chapter callback answers here: the printer-data
// field choices and veto (4-6), the device tray query (8-10), the tray
// recheck and the chapter settings (11-13), the printer data loaded and
// saved (18, 23) and the setting-file transfer (24).
constexpr uint32_t kChapterEvents[] = {4, 5, 6, 8, 9, 10, 11, 12, 13, 18, 23, 24};

constexpr uint16_t kGeneralActions[] = {kActionClampVerticalPosition, kActionClampHorizontalPosition,
                                        kActionClampCutPosition, kActionCopiesToSeparationCycle};
constexpr uint32_t kGeneralEvents[] = {kEventConfigurationWanted, kEventTrayDetails,      kEventExcludedResolutions,
                                       kEventDevmodeValueRefused, kEventSubDialogCancel,  kEventSubDialogAccept,
                                       kEventDefaultOutputPaper,  kEventControlRefreshed, kEventListValueChanged};

constexpr uint32_t kLimitationEvents[] = {kEventWriteLockSections, kEventWriteLockToQualitySets};

bool HasState(DriverContext* context) { return context != nullptr && context->state != nullptr; }

// Action 111: a new last entry from the profile fields; a full list is
// left as it is, without the warning the dialog would show.
int32_t AddProfile(DriverContext* context, void* private_data) {
  if (GetColorProfileCount(context) >= GetColorProfileMax(context)) return 1;
  return ColorProfileActions(context, kActionAddProfile, private_data);
}

// Action 112: the profile the list's item names is removed; the item keeps
// its value and no page is refreshed.
void DeleteSelectedProfile(DriverContext* context) {
  if (!DeleteColorProfileEntry(context, GetSelectedProfileIndex(context))) return;
  RememberColorMatchingSelection(context);
  BroadcastEvent(context, kEventRepairProfileSelections, nullptr);
}

}  // namespace

int32_t ColorProfileActionsNoUi(DriverContext* context, uint16_t action, void* private_data) {
  if (!HasState(context) || action < kActionAddProfile || action > kActionLoadSelectedProfile) return 0;
  switch (action) {
    case kActionAddProfile:
    case kActionAddAndSelect: return AddProfile(context, private_data);
    case kActionDeleteProfile: DeleteSelectedProfile(context); return 1;
    case kActionModifyAndRefresh: return ColorProfileActions(context, kActionModifyProfile, private_data);
    default: return ColorProfileActions(context, action, private_data);
  }
}

int32_t ChapterActionsNoUi(DriverContext* context, uint16_t action, void* private_data) {
  if (action < kActionSyncCoverMedia || action > kActionSyncReverseCoverMedia) return 0;
  return ChapterAction(context, action, private_data);
}

int32_t ChapterEventsNoUi(DriverContext* context, uint32_t event_code, void* argument, void* private_data) {
  switch (event_code) {
    // The list's per-context state (the loaded mark, the count before the
    // last delete) still starts and ends with the context, or a later
    // context at the same address would find it.
    case kEventListBuilt: ResetChapterState(context); return 0;
    case kEventContextFreed: FreeChapterState(context); return 0;
    default:
      if (!Listed(kChapterEvents, event_code)) return 0;
      return ChapterEventHook(context, event_code, argument, private_data);
  }
}

int32_t LimitationActionsNoUi(DriverContext* context, uint16_t action, void* private_data) {
  const bool listed = action == kActionCopyLockInfo || action == kActionLockedHeaderFooterFont ||
                      (action >= kActionFirstLockedItem && action <= kActionLastLockedItem);
  // The shared callback already declines 328 and 10000-11995 when their
  // lock condition fails.
  return listed ? LimitationActions(context, action, private_data) : 0;
}

int32_t LimitationEventsNoUi(DriverContext* context, uint32_t event_code, void* argument, void* private_data) {
  return Listed(kLimitationEvents, event_code) ? LimitationEvents(context, event_code, argument, private_data) : 0;
}

int32_t GeneralActionsNoUi(DriverContext* context, uint16_t action, void* private_data) {
  return Listed(kGeneralActions, action) ? GeneralDialogAction(context, action, private_data) : 0;
}

int32_t GeneralEventsNoUi(DriverContext* context, uint32_t event_code, void* argument, void* private_data) {
  return Listed(kGeneralEvents, event_code) ? GeneralDialogEventHook(context, event_code, argument, private_data)
                                            : 0;
}

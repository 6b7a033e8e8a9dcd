// The setting-limitation pages: the administrator's page 4031 shows the
// locked values, keeps the resolution and all-N-up-kinds flags in step
// with their boxes and asks before its OK confirms the locks; the status
// page 4032 lists the settings locked, each with the value its lock holds. Both are served while feature group
// 2 (the administrator locks) is enabled.
#include "code64/ui64/pages/limitation_pages.h"

#include <new>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/services/settings_summary.h"
#include "code64/common/store/admin_locks.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/dialog_template_texts.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "item_numbers.h"
#include "platform/user/user.h"

namespace {

constexpr int32_t kFeatureGroupLocks = 2;

constexpr uint16_t kLimitationPage = 4031;
constexpr uint16_t kLimitationStatusPage = 4032;

// Controls of page 4031.
constexpr uint16_t kSourceTrayText = 3142;
constexpr uint16_t kPrintTypeText = 3144;
constexpr uint16_t kMediaTypeText = 3146;
constexpr uint16_t kResolutionBox = 3147;
constexpr uint16_t kNupText = 3150;
constexpr uint16_t kNupAllKindsBox = 3151;
constexpr uint16_t kColorText = 3154;
constexpr uint16_t kDefaultButton = 3158;
// The summary of page 4032.
constexpr uint16_t kStatusList = 3164;

// The text of a status page without a lock, and the room of a value's text.
constexpr UINT kNoLockText = 16521;
constexpr int kLockTextChars = 256;

// The confirmation the page's OK asks.
constexpr UINT kConfirmLocksMessage = 12034;

constexpr int32_t kFeatureColorLockOnPrivateItem = 19;

void SetText(PageDescriptor* page, uint16_t control_id, const std::u16string& text) {
  if (page->window == nullptr) return;
  if (HWND window = GetDlgItem(page->window, control_id); window != nullptr) SetWindowTextW(window, text.c_str());
}

bool IsChecked(PageDescriptor* page, uint16_t control_id) {
  return page->window != nullptr && IsDlgButtonChecked(page->window, control_id) == BST_CHECKED;
}

// The value texts of the page: each working copy named as a value of the
// setting it was copied from.
void ShowLockedValues(DriverContext* context, PageDescriptor* page) {
  const ItemNumber color = HasModelFeature(kFeatureColorLockOnPrivateItem) ? items::tdmColor : items::dmColor;
  const struct {
    uint16_t control;
    ItemNumber copy;
    ItemNumber as;
  } texts[] = {
      {kSourceTrayText, items::wdmLock001Info, items::dmDefaultSource},
      {kMediaTypeText, items::wdmLock002Info, items::tdmMediaType},
      {kPrintTypeText, items::wdmLock006Info, items::tdmPrnMethod},
      {kColorText, items::wdmLock008Info, color},
  };
  for (const auto& text : texts) {
    SetText(page, text.control, LockedValueName(context, text.as, GetItemValue(context, text.copy)));
  }
  SetText(page, kNupText, ComposeLockedNupText(context));
}

// The status page's lines: each lock that is on, named by the caption of
// its box on the limitation page, with the value it holds.
enum class LockedValue { kNamed, kNupKinds, kSwitch };
struct LockLine {
  ItemNumber lock_bit;
  uint16_t box;      // the lock's box on page 4031
  LockedValue kind;
  ItemNumber value;  // the item holding the locked value
  ItemNumber as;     // kNamed: the setting whose value names it
};

std::u16string LockedValueText(DriverContext* context, const LockLine& line) {
  switch (line.kind) {
    case LockedValue::kNamed: return LockedValueName(context, line.as, GetItemValue(context, line.value));
    case LockedValue::kSwitch: {
      WCHAR text[kLockTextChars] = {};
      LoadResourceString(context, GetItemValue(context, line.value) != 0 ? kSummaryOnText : kSummaryOffText, text,
                         kLockTextChars, 0);
      return text;
    }
    case LockedValue::kNupKinds: {
      // The kinds, one a line on the limitation page, in one row here.
      std::u16string kinds = ComposeLockedNupText(context);
      for (size_t at = kinds.find(u"\r\n"); at != std::u16string::npos; at = kinds.find(u"\r\n", at)) {
        kinds.replace(at, 2, u", ");
      }
      return kinds;
    }
  }
  return {};
}

// The locked settings, one a line; the model's text for none when no lock
// is on.
std::u16string ComposeLockedSettings(DriverContext* context) {
  const ItemNumber color = HasModelFeature(kFeatureColorLockOnPrivateItem) ? items::tdmColor : items::dmColor;
  const LockLine lines[] = {
      {items::tdmLock000InfoBitTray, 3141, LockedValue::kNamed, items::wdmLock001Info, items::dmDefaultSource},
      {items::tdmLock000InfoBitPrintType, 3143, LockedValue::kNamed, items::wdmLock006Info, items::tdmPrnMethod},
      {items::tdmLock000InfoBitMedia, 3145, LockedValue::kNamed, items::wdmLock002Info, items::tdmMediaType},
      {items::tdmLock000InfoBitResolution, kResolutionBox, LockedValue::kNamed, items::tdmLockDstResolutionBoth,
       items::tdmLockDstResolutionBoth},
      {items::tdmLock000InfoBitNupKind, 3149, LockedValue::kNupKinds, 0, 0},
      {items::tdmLock001InfoBitColor, 3153, LockedValue::kNamed, items::wdmLock008Info, color},
      {items::tdmLock000InfoBitDuplex, 3152, LockedValue::kNamed, items::tdmDuplexType, items::tdmDuplexType},
      {items::tdmLock001InfoBitHeaderFooter, 3233, LockedValue::kSwitch, items::tdmFuncSelectMargin, 0},
  };
  TemplateTexts texts;
  ReadTemplateTexts(context, kLimitationPage, &texts);
  std::u16string text;
  for (const LockLine& line : lines) {
    if (GetItemValue(context, line.lock_bit) == 0) continue;
    if (!text.empty()) text += u"\r\n";
    text += NamedValueText(context, ControlUserName(texts, line.box), LockedValueText(context, line));
  }
  if (text.empty()) {
    WCHAR none[kLockTextChars] = {};
    LoadResourceString(context, kNoLockText, none, kLockTextChars, 0);
    text = none;
  }
  return text;
}

// The engine's own handling of the control's command (its type's).
void LetEngineHandle(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                     LONG_PTR lparam) {
  DispatchControlCommand(context, page, control, wparam, lparam);
}

LONG_PTR OnControlCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                          LONG_PTR lparam) {
  switch (control->control_id) {
    case kResolutionBox: {
      // The flag follows the box, whatever the engine made of the click.
      const bool checked = IsChecked(page, kResolutionBox);
      LetEngineHandle(context, page, control, wparam, lparam);
      SetItemValue(context, items::tdmLock000InfoBitResolution, checked ? 1 : 0);
      return 1;
    }
    case kNupAllKindsBox: {
      const bool checked = IsChecked(page, kNupAllKindsBox);
      const ItemValue all_kinds = GetItemValue(context, items::tdmLock000InfoBitNupKindAll);
      if (checked == (all_kinds != 0)) return 0;
      LetEngineHandle(context, page, control, wparam, lparam);
      SetItemValue(context, items::tdmLock000InfoBitNupKindAll, all_kinds != 0 ? 0 : 1);
      SetText(page, kNupText, ComposeLockedNupText(context));
      RefreshPageControls(context, page, 0);
      return 1;
    }
    case kDefaultButton:
      LetEngineHandle(context, page, control, wparam, lparam);
      SetText(page, kNupText, ComposeLockedNupText(context));
      RefreshPageControls(context, page, 0);
      return 1;
    default:
      return 0;
  }
}

// Page 4031.
LONG_PTR LimitationPageHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            UINT_PTR wparam, LONG_PTR lparam) {
  if (control == nullptr) {
    if (message == WM_INITDIALOG) {
      ShowLockedValues(context, page);
      LoadCurrentPresetTexts(context);
      return 0;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
      // Cancel keeps the page open with nothing changed.
      if (ShowWarningOkCancel(context, page->window, kConfirmLocksMessage) != IDOK) return 1;
      SetItemValue(context, items::wdmLock007Info, GetItemValue(context, items::tdmLockDstResolutionBoth));
      context->state->engine.lock_changed = 1;
      return 0;
    }
    return 0;
  }
  // The engine offers a page command to each control; only the control
  // that sent it answers.
  if (message != WM_COMMAND || control->control_id != LOWORD(wparam)) return 0;
  return OnControlCommand(context, page, control, wparam, lparam);
}

}  // namespace

LONG_PTR LimitationItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (context == nullptr || context->state == nullptr || page == nullptr) return 0;
  if (page->page_id != kLimitationPage && page->page_id != kLimitationStatusPage) return 0;
  if (!IsFeatureGroupEnabled(context, kFeatureGroupLocks, 0)) return 0;
  try {
    if (page->page_id == kLimitationPage) return LimitationPageHook(context, page, control, message, wparam, lparam);
    if (message == WM_PAINT && control != nullptr && control->control_id == kStatusList && control->window != nullptr) {
      SetWindowTextW(control->window, ComposeLockedSettings(context).c_str());
    }
  } catch (const std::bad_alloc&) {
    // Without memory for a text the page shows what it showed.
  }
  // The engine goes on with the message.
  return 0;
}

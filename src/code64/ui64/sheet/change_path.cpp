// The control change path. A control's new value is written to its item;
// the first alert of the item's rule whose condition holds is shown, and the
// user's answer decides whether the change stands (the answer's actions
// run) or is taken back; without an alert the item's Transact list and the
// control's built-in action run. When the rules moved the preset number,
// that preset is applied and the preset list follows.
//
// A numeric edit commits while it loses the focus, when a message box would
// steal the focus back; its alert is posted to the page instead, and the
// change is decided when the page shows the alert and has the real answer.
#include "code64/ui64/sheet/change_path.h"
#include "code64/common/store/paper_change.h"

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/pages/general_dialog_pages.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "item_numbers.h"

namespace {

constexpr uint16_t kPresetListControl = 2001;
constexpr INT_PTR kDialogCancelled = IDCANCEL;

// Built-in functions done here rather than by the modules.
constexpr uint16_t kBuiltInRate = 1;
constexpr uint16_t kBuiltInClearDialog = 2;
constexpr uint16_t kBuiltInPaperFreeSize = 3;
constexpr uint16_t kBuiltInPrintFreeSize = 4;
constexpr int32_t kPendingClearDialog = 0x10000000;

// Extension events of the change path.
constexpr uint32_t kEventChangeTakenBack = 42;
constexpr uint32_t kEventBeforeTransact = 47;

// Alerts whose answer never takes the change back, for two print methods.
constexpr uint16_t kPrnMethodStored = 56;
constexpr uint16_t kPrnMethodOther = 13360;
constexpr int16_t kStoredJobTextA = 10011;
constexpr int16_t kStoredJobTextB = 10012;
constexpr int16_t kOtherMethodText = 12061;

constexpr int kCaptionChars = 260;

struct BeforeTransactRecord {
  PageDescriptor* page;
  const ItemNode* node;
};

uint16_t PresetNumber(DriverContext* context) {
  return static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo));
}

const AlertEntry* ActiveAlertOf(DriverContext* context, const ItemNode* node) {
  const ExclusiveRule* rule = GetNodeRule(node);
  if (rule == nullptr) return nullptr;
  const auto* alerts = LinkTarget<AlertEntry>(rule->alerts.get());
  return alerts != nullptr ? FindActiveAlert(alerts, context) : nullptr;
}

// The message id of the node's first alert that holds, 0 for none. During
// a sheet's apply the evaluation must leave the item descriptors exactly as
// they were, so they are put back afterwards.
int16_t AlertCodeOf(DriverContext* context, const ItemNode* node) {
  ItemTable* snapshot = context->state->engine.applying != 0 ? SnapshotItemDescriptors(context) : nullptr;
  const auto code = static_cast<int16_t>(GetItemAlertCode(node, context));
  if (snapshot != nullptr) RestoreItemDescriptors(context, snapshot);
  return code;
}

// The model's alerts answered as notices: the change stands whatever the
// answer, and only the answer's actions run.
bool IsNoticeOnlyAlert(DriverContext* context, const AlertEntry* alert) {
  const MessageNameRow* row = FindMessageName(context, alert->message_id.get());
  if (row == nullptr) return false;
  const uint16_t method = static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPrnMethod));
  if (method == kPrnMethodStored) {
    return row->text_string_id == kStoredJobTextA || row->text_string_id == kStoredJobTextB;
  }
  return method == kPrnMethodOther && row->text_string_id == kOtherMethodText;
}

// An OK/Cancel alert answered OK, and a plain informational OK alert, let
// the change stand. Every other alert takes it back: an OK box with a
// warning, error or no icon, a Cancel, and a Yes/No box whatever the answer
// (the answer's actions then set the values it stands for).
bool AcceptsChange(const AlertEntry* alert, int answer) {
  // An alert without a button word shows a plain OK box.
  const int16_t buttons = alert->buttons.get() > 0 ? alert->buttons.get() : static_cast<int16_t>(MB_OK);
  const int16_t icon = alert->icon.get();
  if (buttons == static_cast<int16_t>(MB_OKCANCEL)) return answer == IDOK;
  return buttons == static_cast<int16_t>(MB_OK) && icon == static_cast<int16_t>(MB_ICONINFORMATION);
}

// When the rules moved tdmPresetNo, the preset it now names is applied (a
// number outside the sixteen presets clears the preset name and comment),
// the number itself is kept, and the page's preset list follows.
void FollowPresetNumber(DriverContext* context, PageDescriptor* page, uint16_t before) {
  const uint16_t now = PresetNumber(context);
  if (now == before) return;
  const auto index = static_cast<uint16_t>(now - kPresetNumberBase);
  ApplyPresetByIndex(context, index);
  SetItemValueMapped(context, items::tdmPresetNo, now);
  DialogItem* list = page != nullptr ? FindDialogItem(context, page, kPresetListControl) : nullptr;
  if (list != nullptr && list->window != nullptr) {
    SendMessageW(list->window, LB_SETCURSEL, index, 0);
    RefreshPageControls(context, page, 1);
  }
}

// A refused change leaves the settings as they were before it. The page
// refresh that runs while the alert is up (its box repaints the page) may
// have taken the change for a hand change and dropped the active preset:
// the preset, its name and its comment come back. `state_before` is the
// item's bookkeeping word before the refused write, when this call wrote it.
void TakeBackRefusedChange(DriverContext* context, DialogItem* control, bool can_restore, ItemValue old_value,
                           const uint64_t* state_before, uint16_t preset_before) {
  if (can_restore && control != nullptr) {
    SetDialogItemValue(context, control, old_value);
    if (state_before != nullptr && control->descriptor != nullptr) control->descriptor->state = *state_before;
  }
  const auto index = static_cast<uint16_t>(preset_before - kPresetNumberBase);
  if (PresetNumber(context) == preset_before || index >= kPresetMaxCount) return;
  SetItemValueMapped(context, items::tdmPresetNo, preset_before);
  LoadPresetNameAndComment(context, index);
  RefreshPresetControls(context);
}

// Decides a change by the alert's answer. Answers 1 when it was taken back.
int DecideAlertAnswer(DriverContext* context, PageDescriptor* page, DialogItem* control, const ItemNode* node,
                      const AlertEntry* alert, int answer, bool can_restore, ItemValue old_value,
                      uint16_t preset_before, const uint64_t* state_before = nullptr) {
  if (IsNoticeOnlyAlert(context, alert)) {
    RunAlertAnswer(node, alert, answer, context);
    return 0;
  }
  if (AcceptsChange(alert, answer)) {
    RunAlertAnswer(node, alert, answer, context);
    FollowPresetNumber(context, page, preset_before);
    return 0;
  }
  TakeBackRefusedChange(context, control, can_restore, old_value, state_before, preset_before);
  RunAlertAnswer(node, alert, answer, context);
  BroadcastEvent(context, kEventChangeTakenBack, nullptr);
  FollowPresetNumber(context, page, preset_before);
  PreTranslateDialogMessage(context, page, nullptr, kMessageChangeRefused,
                            static_cast<uint16_t>(alert->message_id.get()), 0);
  return 1;
}

// Posts a numeric edit's alert to its page and keeps what deciding it needs.
// A second change of the same edit before the first alert was shown keeps
// the value from before the first: that is the value a refusal restores.
bool PostNumericEditAlert(DriverContext* context, PageDescriptor* page, DialogItem* control, const ItemNode* node,
                          const AlertEntry* alert, bool can_restore, ItemValue old_value, uint16_t preset_before) {
  if (page->window == nullptr) return false;
  if (!PostMessageW(page->window, kMessageNumericAlert, control->control_id, reinterpret_cast<LPARAM>(alert))) {
    return false;
  }
  NumericEditAlert& pending = context->state->engine.numeric_alert;
  const bool same_change = pending.alert != nullptr && pending.page == page->window &&
                           pending.control_id == control->control_id;
  if (!same_change) {
    pending.can_restore = can_restore ? 1 : 0;
    pending.old_value = old_value;
    pending.preset_before = preset_before;
  }
  pending.alert = alert;
  pending.node = node;
  pending.page = page->window;
  pending.control_id = control->control_id;
  return true;
}

bool HasState(const DriverContext* context) { return context != nullptr && context->state != nullptr; }

// The change itself: the value set, the rules or the alert of the control.
int ApplyValueChange(DriverContext* context, PageDescriptor* page, DialogItem* control, ItemValue value, int set);

}  // namespace

int ChangeControlValue(DriverContext* context, PageDescriptor* page, DialogItem* control, ItemValue value) {
  return ApplyControlChange(context, page, control, value, 1);
}

int ApplyControlChange(DriverContext* context, PageDescriptor* page, DialogItem* control, ItemValue value, int set) {
  if (!HasState(context) || page == nullptr || control == nullptr) return 0;
  // Whichever way the staple switch changes on the sheet, the page then
  // follows it the same way (a tick chooses a staple position).
  if (control->descriptor != nullptr && control->descriptor->item == items::tdmFuncSelectStaple) {
    const bool was_on = GetItemValue(context, items::tdmFuncSelectStaple) != 0;
    const int result = ApplyValueChange(context, page, control, value, set);
    FollowStapleSwitch(context, page, was_on);
    return result;
  }
  return ApplyValueChange(context, page, control, value, set);
}

namespace {

int ApplyValueChange(DriverContext* context, PageDescriptor* page, DialogItem* control, ItemValue value, int set) {
  UpdateHoverTooltip(context, nullptr);

  ItemValue old_value = 0;
  bool can_restore = false;
  uint64_t state_before = 0;
  if (set == 1) {
    old_value = GetDialogItemValue(context, control);
    can_restore = true;
    if (control->descriptor != nullptr) state_before = control->descriptor->state;
    SetDialogItemValue(context, control, value);
    // The duplex list is the sheet's only duplex control: a two-sided type
    // chosen there switches two-sided printing on and "off" switches it off;
    // the rules then turn the switch back off where no duplex unit is fitted.
    if (control->descriptor != nullptr && control->descriptor->item == items::tdmDuplexType) {
      SetItemValue(context, items::tdmFuncSelectDuplex, GetItemValue(context, items::tdmDuplexType) != 0 ? 1 : 0);
    }
  }
  const ItemNode* node = control->node;
  if (node == nullptr) return 0;

  const uint16_t preset_before = PresetNumber(context);
  if (AlertCodeOf(context, node) <= 0) {
    ApplyControlRules(context, page, node, control->action_number);
    FollowPresetNumber(context, page, preset_before);
    return 0;
  }
  const AlertEntry* alert = ActiveAlertOf(context, node);
  if (alert == nullptr) return 0;

  if (control->control_type == kControlTypeNumericEdit) {
    // The edit stored its typed value before it lost the focus; the value
    // to restore on a refusal is the one it had when it got the focus.
    const NumericEditAlert& focus = context->state->engine.numeric_alert;
    if (!can_restore && focus.focus_page == page->window && focus.focus_control == control->control_id) {
      old_value = focus.focus_value;
      can_restore = true;
    }
    if (PostNumericEditAlert(context, page, control, node, alert, can_restore, old_value, preset_before)) return 0;
    // A page without a window cannot show it later: decide now.
  }
  const int answer = ShowAlertBox(context, alert, page->window);
  return DecideAlertAnswer(context, page, control, node, alert, answer, can_restore, old_value, preset_before,
                           set == 1 ? &state_before : nullptr);
}

}  // namespace

void NoteNumericEditFocus(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (!HasState(context) || page == nullptr || control == nullptr || control->control_type != kControlTypeNumericEdit) {
    return;
  }
  NumericEditAlert& record = context->state->engine.numeric_alert;
  record.focus_page = page->window;
  record.focus_control = control->control_id;
  record.focus_value = GetDialogItemValue(context, control);
}

int AnswerNumericEditAlert(DriverContext* context, PageDescriptor* page, uint16_t control_id, LPARAM alert_entry) {
  if (!HasState(context) || page == nullptr || alert_entry == 0) return 0;
  NumericEditAlert& pending = context->state->engine.numeric_alert;
  // Only the alert this context posted to this page for this control is
  // shown: the message's pointer is never followed on its own word.
  if (pending.alert == nullptr || reinterpret_cast<LPARAM>(pending.alert) != alert_entry ||
      pending.page != page->window || pending.control_id != control_id) {
    return 0;
  }
  DialogItem* control = FindDialogItem(context, page, control_id);
  if (control == nullptr) {
    pending.alert = nullptr;
    return 0;
  }
  // Taken off before the box is shown, so that a change made while it is
  // up starts a record of its own.
  const NumericEditAlert decided = pending;
  pending.alert = nullptr;
  pending.node = nullptr;

  const int answer = ShowAlertBox(context, decided.alert, page->window);
  const int refused = DecideAlertAnswer(context, page, control, decided.node, decided.alert, answer,
                                        decided.can_restore != 0, decided.old_value, decided.preset_before);
  if (control->window != nullptr) SetFocus(control->window);
  RefreshPageControls(context, page, 0);
  return refused;
}

int RunControlAlert(DriverContext* context, PageDescriptor* page, const ItemNode* node) {
  if (!HasState(context) || node == nullptr) return 0;
  if (static_cast<int16_t>(GetItemAlertCode(node, context)) <= 0) return 0;
  const AlertEntry* alert = ActiveAlertOf(context, node);
  if (alert == nullptr) return 0;
  const int answer = ShowAlertBox(context, alert, page != nullptr ? page->window : nullptr);
  const uint16_t page_id = RunAlertAnswer(node, alert, answer, context);
  if (page_id != 0 && page != nullptr) {
    SheetEngineState& engine = context->state->engine;
    engine.pending_alert = 1;
    engine.pending_alert_node = node;
    if (RunSubDialog(context, kSubDialogModal, page_id, page->window) == kDialogCancelled) {
      RefreshPageControls(context, page, 1);
    }
  }
  return answer;
}

int ApplyControlRules(DriverContext* context, PageDescriptor* page, const ItemNode* node, uint16_t action) {
  if (!HasState(context) || node == nullptr) return 0;
  SheetEngineState& engine = context->state->engine;
  // The rules of a node that opened a dialog still up do not run again.
  if (engine.pending_alert != 0 && engine.pending_alert_node == node) return 0;

  BeforeTransactRecord record{page, node};
  BroadcastEvent(context, kEventBeforeTransact, &record);
  const uint16_t page_id = RunItemActions(node, context);
  RunRuleAction(context, action);
  if (page_id == 0 || page == nullptr) return 0;

  engine.pending_alert = 1;
  engine.pending_alert_node = node;
  if (RunSubDialog(context, kSubDialogModal, page_id, page->window) == kDialogCancelled) {
    RefreshPageControls(context, page, 1);
  }
  return 1;
}

void RunRuleAction(DriverContext* context, uint16_t number) {
  if (context == nullptr) return;
  switch (number) {
    case kBuiltInRate:
    case kBuiltInPaperFreeSize:
    case kBuiltInPrintFreeSize:
      UpdateAfterPaperChange(context, number);
      return;
    case kBuiltInClearDialog:
      MergePendingEvents(context, kPendingClearDialog);
      return;
    default:
      // Every other number, 0 included, belongs to the extension modules.
      BroadcastEventIndexed(context, number);
      return;
  }
}

int ShowAlertBox(DriverContext* context, const AlertEntry* alert, HWND window) {
  if (!HasState(context) || alert == nullptr) return 0;
  const MessageNameRow* row = FindMessageName(context, alert->message_id.get());
  if (row == nullptr) return 0;

  WCHAR caption[kCaptionChars] = {};
  if (row->caption_string_id != 0) {
    LoadResourceString(context, static_cast<uint16_t>(row->caption_string_id), caption, kCaptionChars, 0);
  } else if (const WCHAR* printer = GetPrinterName(context); printer != nullptr) {
    size_t i = 0;
    for (; i + 1 < kCaptionChars && printer[i] != 0; ++i) caption[i] = printer[i];
    caption[i] = 0;
  }
  WCHAR* text = context->state->scratch;
  LoadResourceString(context, static_cast<uint16_t>(row->text_string_id), text, kScratchTextChars, 0);

  // A box without a button or icon word shows a plain OK box.
  const int16_t buttons = alert->buttons.get();
  const int16_t icon = alert->icon.get();
  const UINT type = (buttons > 0 ? static_cast<UINT>(buttons) : 0) | (icon > 0 ? static_cast<UINT>(icon) : 0);
  // The page behind the box is repainted while it is up.
  if (window != nullptr) PostMessageW(window, WM_PAINT, 0, 0);
  return MessageBoxW(window, text, caption, type);
}

void ResetPendingAlert(DriverContext* context, UINT message, WPARAM wparam, LPARAM lparam, int force) {
  if (message == WM_NOTIFY && lparam != 0) {
    const UINT code = reinterpret_cast<const NMHDR*>(lparam)->code;
    if (code == PSN_APPLY || code == PSN_RESET) force = 1;
  }
  if (message == WM_COMMAND) {
    switch (LOWORD(wparam)) {
      case IDOK:
      case IDCANCEL:
      case IDYES:
      case IDNO:
      case IDCLOSE:
        force = 1;
        break;
      default:
        break;
    }
  }
  if (force == 0 || !HasState(context)) return;
  context->state->engine.pending_alert = 0;
  context->state->engine.pending_alert_node = nullptr;
}

void RegisterRuleActionRunner() { SetRuleActionHandler(RunRuleAction); }

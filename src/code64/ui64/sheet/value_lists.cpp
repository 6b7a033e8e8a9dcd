// Value lists of list and combo controls: one entry per value the rules
// offer (its label is the resource string of the value, its item data the
// value), the selection kept in step with the bound item, and a user's
// choice turned into a change through the change path. The handlers keep
// no state of their own; selection is derived from the item every time.
#include "code64/ui64/sheet/value_lists.h"

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "platform/user/user.h"

namespace {

constexpr uint32_t kEventComboValueChanged = 67;
constexpr const WCHAR* kRefusalCaption = u"Information";

// The record of extension event 67.
struct ComboValueChangedRecord {
  DialogItem* control;
};

// The messages of the two list kinds.
struct ListMessages {
  UINT reset;
  UINT add;
  UINT set_data;
  UINT count;
  UINT get_data;
  UINT get_selection;
  UINT set_selection;
};
constexpr ListMessages kListBox{LB_RESETCONTENT, LB_ADDSTRING, LB_SETITEMDATA, LB_GETCOUNT,
                                LB_GETITEMDATA,  LB_GETCURSEL, LB_SETCURSEL};
constexpr ListMessages kComboBox{CB_RESETCONTENT, CB_ADDSTRING, CB_SETITEMDATA, CB_GETCOUNT,
                                 CB_GETITEMDATA,  CB_GETCURSEL, CB_SETCURSEL};

// How an entry's item data is compared with a value: combo boxes of 16-bit
// items (value types 2 and 5) on the low 16 bits, everything else on 32.
enum class Width { k16, k32 };

Width ComboWidth(const DialogItem* control) {
  const uint32_t type = control->descriptor != nullptr ? TypeCodeOf(control->descriptor->size_type) : 0;
  return type == kTypeSigned16 || type == kTypeUnsigned16 ? Width::k16 : Width::k32;
}

bool SameValue(LRESULT data, ItemValue value, Width width) {
  if (width == Width::k16) return static_cast<uint16_t>(data) == static_cast<uint16_t>(value);
  return static_cast<uint32_t>(data) == static_cast<uint32_t>(value);
}

// The first entry whose item data is the value, or -1.
LRESULT FindEntry(HWND window, const ListMessages& messages, ItemValue value, Width width) {
  const LRESULT count = SendMessageW(window, messages.count, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (SameValue(SendMessageW(window, messages.get_data, static_cast<WPARAM>(i), 0), value, width)) return i;
  }
  return -1;
}

// Selects the entry (or clears the selection for -1) unless it already is
// the selection.
void Select(HWND window, const ListMessages& messages, LRESULT entry) {
  if (entry >= 0 && SendMessageW(window, messages.get_selection, 0, 0) == entry) return;
  SendMessageW(window, messages.set_selection, static_cast<WPARAM>(entry), 0);
}

// Rebuilds the entries from the values the control's rule node offers; a
// record of value 0 ends the list.
void FillEntries(DriverContext* context, DialogItem* control, const ListMessages& messages) {
  HWND window = control->window;
  SendMessageW(window, messages.reset, 0, 0);
  const ItemNode* node = control->node;
  WCHAR* label = context->state->scratch;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    int32_t value = 0;
    const bool offered = IsRecordValueOffered(context, node, record, &value);
    if (value == 0) break;
    if (!offered) continue;
    LoadResourceString(context, static_cast<UINT>(value), label, kScratchTextChars, 1);
    const LRESULT entry = SendMessageW(window, messages.add, 0, reinterpret_cast<LPARAM>(label));
    if (entry >= 0) SendMessageW(window, messages.set_data, static_cast<WPARAM>(entry), static_cast<LPARAM>(value));
  }
}

bool CanFill(DriverContext* context, const DialogItem* control) {
  return context != nullptr && context->state != nullptr && control != nullptr && control->descriptor != nullptr &&
         control->window != nullptr;
}

// A value the rules grey is never taken, by click or keyboard: the change
// is refused whatever the control's refused-value record says. The record
// and the refusal message id only decide how the user learns of it.
bool IsGreyedChoice(DriverContext* context, const DialogItem* control, ItemValue value) {
  return control->node != nullptr && IsValueRefused(control->node, static_cast<uint16_t>(value), context) != 0;
}

// The control's message when its refused-value record asks for one and it
// has a message id; a beep otherwise.
void ShowRefusal(DriverContext* context, const DialogItem* control) {
  const auto* record = static_cast<const ExtraRecordKind4*>(GetControlExtraByKind(control, kExtraRefusedPicture));
  if (record == nullptr || record->refuse_with_message == 0 || control->refusal_message_id == 0) {
    MessageBeep(MB_ICONWARNING);
    return;
  }
  WCHAR* text = context->state->scratch;
  LoadResourceString(context, control->refusal_message_id, text, kScratchTextChars, 0);
  MessageBoxW(control->window, text, kRefusalCaption, MB_OK | MB_ICONINFORMATION);
}

// The item data of the selected entry, or false when nothing is selected.
bool SelectedValue(HWND window, const ListMessages& messages, ItemValue* value) {
  const LRESULT selected = SendMessageW(window, messages.get_selection, 0, 0);
  if (selected < 0) return false;
  *value = static_cast<uint32_t>(SendMessageW(window, messages.get_data, static_cast<WPARAM>(selected), 0));
  return true;
}

}  // namespace

LONG_PTR FillValueList(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (CanFill(context, control)) FillEntries(context, control, kListBox);
  return 0;
}

LONG_PTR FillValueCombo(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (!CanFill(context, control)) return 0;
  FillEntries(context, control, kComboBox);
  return SelectComboCurrentValue(context, page, control);
}

LONG_PTR SelectComboCurrentValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanFill(context, control)) return 0;
  const ItemValue current = GetDialogItemValue(context, control);
  Select(control->window, kComboBox, FindEntry(control->window, kComboBox, current, ComboWidth(control)));
  return 0;
}

LONG_PTR ShowChangedComboValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanFill(context, control) || (control->descriptor->state & kStateChangedMask) == 0) return 0;
  const ItemValue current = GetDialogItemValue(context, control);
  const LRESULT entry = FindEntry(control->window, kComboBox, current, ComboWidth(control));
  if (entry >= 0) Select(control->window, kComboBox, entry);
  return 0;
}

LONG_PTR ShowListSelection(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanFill(context, control)) return 0;
  const ItemValue current = GetDialogItemValue(context, control);
  Select(control->window, kListBox, FindEntry(control->window, kListBox, current, Width::k32));
  return 0;
}

LONG_PTR OnComboCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                        LPARAM /*lparam*/) {
  if (!CanFill(context, control)) return 0;
  HWND window = control->window;
  switch (HIWORD(wparam)) {
    case CBN_SELCHANGE: {
      // Only the page the user sees takes a choice.
      if (page == nullptr || page->page_id != context->state->engine.current_page_id) return 0;
      const ItemValue old = GetDialogItemValue(context, control);
      ItemValue chosen = 0;
      if (!SelectedValue(window, kComboBox, &chosen)) return 0;
      const Width width = ComboWidth(control);
      if (IsGreyedChoice(context, control, chosen)) {
        ShowRefusal(context, control);
        Select(window, kComboBox, FindEntry(window, kComboBox, old, width));
      } else if (SameValue(static_cast<LRESULT>(chosen), old, width)) {
        ApplyControlChange(context, page, control, chosen, 0);
      } else {
        ChangeControlValue(context, page, control, chosen);
        if (!SameValue(static_cast<LRESULT>(GetDialogItemValue(context, control)), old, width)) {
          ComboValueChangedRecord record{control};
          BroadcastEvent(context, kEventComboValueChanged, &record);
        }
      }
      return 1;
    }
    case CBN_DROPDOWN: {
      // The modules may rebuild the first entries of a list that opens on
      // one of them.
      const LRESULT selected = SendMessageW(window, CB_GETCURSEL, 0, 0);
      if (selected >= 1 && selected <= 3) PostMessageW(window, kMessageComboDropped, 0, 0);
      return 0;
    }
    default: return 0;
  }
}

LONG_PTR OnListCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                       LPARAM /*lparam*/) {
  if (!CanFill(context, control) || HIWORD(wparam) != LBN_SELCHANGE) return 0;
  HWND window = control->window;
  const ItemValue old = GetDialogItemValue(context, control);
  ItemValue chosen = 0;
  if (!SelectedValue(window, kListBox, &chosen) || SameValue(static_cast<LRESULT>(chosen), old, Width::k32)) return 0;
  if (IsGreyedChoice(context, control, chosen)) {
    ShowRefusal(context, control);
    Select(window, kListBox, FindEntry(window, kListBox, old, Width::k32));
    return 1;
  }
  ChangeControlValue(context, page, control, chosen);
  return 1;
}

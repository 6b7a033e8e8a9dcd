// The control-type table, the binding of a context's dialog items and the
// dispatch through which the engine reaches a control's behaviour. Every
// message routed to a control passes the hook chain first (the built-in
// dialog hook, then the extension modules); the type's function sees it
// only when no hook took it.
#include "code64/ui64/sheet/control_types.h"

#include <iterator>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/control_subclass.h"
#include "code64/ui64/sheet/edit_controls.h"
#include "code64/ui64/sheet/item_flags.h"
#include "code64/ui64/sheet/owner_drawn_lists.h"
#include "code64/ui64/sheet/slider_controls.h"
#include "code64/ui64/sheet/static_controls.h"
#include "code64/ui64/sheet/tree_tab_controls.h"
#include "code64/ui64/sheet/value_lists.h"
#include "platform/user/user.h"

namespace {

// A hook's answer that takes a message away from the control type.
constexpr LONG_PTR kHookTookMessage = 1;

// The control the dispatch treats apart.
constexpr uint16_t kControlPresetIconList = 2001;

// CBN_SELCHANGE in the high word, control id 0: what a click on the
// printer illustration sends to a tray list.
constexpr WPARAM kComboSelectionChanged = 0x00010000;

// One row per control type, in the table's own order; lookup is by type.
// Every control the engine manages gets the subclass procedure when it is
// first filled; the owner-drawn buttons and links (21, 24) get the static
// control procedure, which hands over to it once the window is subclassed.
constexpr WNDPROC kSubclass = ControlSubclassProc;
constexpr ControlType kControlTypeTable[] = {
    {1, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {2, CycleControlValue, nullptr, RedrawPictureControl, nullptr, nullptr, kSubclass},
    {3, CycleControlValue, nullptr, ShowPictureValue, nullptr, nullptr, kSubclass},
    {4, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {5, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {6, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {21, nullptr, FillStaticCaption, ShowFormattedValue, OnStaticCommand, DrawStaticControl, StaticControlProc},
    {24, nullptr, FillLinkCaption, ShowFormattedValue, OnStaticCommand, DrawStaticControl, StaticControlProc},
    {22, ActivateCheck, nullptr, ShowCheckValue, OnCheckCommand, nullptr, kSubclass},
    {41, ActivateRadio, nullptr, ShowRadioValue, OnRadioCommand, nullptr, kSubclass},
    {42, nullptr, FillValueList, ShowListSelection, OnListCommand, nullptr, kSubclass},
    {43, nullptr, FillValueCombo, SelectComboCurrentValue, OnComboCommand, nullptr, kSubclass},
    {44, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {45, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {46, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    // An owner-drawn list shows its item's value like a plain list, so that
    // a value a rule sets (the N-up layout that follows the pages per
    // sheet) is the entry it shows chosen.
    {47, nullptr, FillOwnerDrawnList, ShowListSelection, OnListCommand, DrawListEntry, kSubclass},
    {48, nullptr, FillValueCombo, ShowChangedComboValue, OnComboCommand, DrawComboEntry, kSubclass},
    {49, nullptr, FillOwnerDrawnList, nullptr, OnListCommand, OnCheckListMessage, kSubclass},
    {50, nullptr, FillPresetList, nullptr, OnPresetListCommand, DrawPresetEntry, kSubclass},
    {61, nullptr, FillTextEdit, ShowTextEditValue, OnTextEditCommand, nullptr, kSubclass},
    {62, nullptr, FillTextEdit, ShowTextEditValue, OnTextEditCommand, nullptr, kSubclass},
    {63, nullptr, FillNumericEdit, ShowNumericEditValue, OnNumericEditCommand, OnNumericEditMessage, kSubclass},
    {23, nullptr, FillSpinControl, ShowSpinValue, nullptr, OnSpinMessage, kSubclass},
    {64, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {65, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {81, nullptr, FillSpinControl, ShowSpinValue, nullptr, OnSpinMessage, kSubclass},
    {82, nullptr, FillScrollSlider, ShowScrollSliderValue, nullptr, OnScrollSliderMessage, kSubclass},
    {83, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {84, nullptr, FillScrollSlider, ShowImageSliderValue, nullptr, OnScrollSliderMessage, kSubclass},
    {85, nullptr, FillTrackbar, ShowTrackbarValue, nullptr, OnTrackbarMessage, kSubclass},
    {101, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {102, nullptr, nullptr, ShowFormattedValue, nullptr, nullptr, kSubclass},
    {104, nullptr, FillTabControl, nullptr, nullptr, OnTabNotify, kSubclass},
    {105, nullptr, FillItemTree, nullptr, nullptr, OnItemTreeMessage, kSubclass},
};
constexpr int kControlTypeCount = static_cast<int>(std::size(kControlTypeTable));
static_assert(kControlTypeCount == 34);

const ControlType* TypeOf(const DialogItem* control) {
  return control != nullptr ? FindControlType(static_cast<int16_t>(control->control_type)) : nullptr;
}

LONG_PTR AskHooks(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, WPARAM wparam,
                  LPARAM lparam) {
  return PreTranslateDialogMessage(context, page, control, message, wparam, lparam);
}

// The page's paint handling refreshes the page after a handled change.
void RepaintPage(const PageDescriptor* page) {
  if (page != nullptr && page->window != nullptr) PostMessageW(page->window, WM_PAINT, 0, 0);
}

// Some control of the context's first page has a rule node: the binding
// of this context has run.
bool FirstPageIsBound(DriverContext* context) {
  PageTable* table = context->pages;
  if (table == nullptr || table->pages == nullptr || table->count <= 0) return false;
  PageDescriptor* first = &table->pages[0];
  for (int i = 0; i < first->item_count; ++i) {
    if (const DialogItem* control = GetDialogItemAt(first, i); control != nullptr && control->node != nullptr) {
      return true;
    }
  }
  return false;
}

// The item and rule node of each symbol, looked up once for all the
// controls a binding reaches.
struct SymbolLookups {
  ItemsBySymbol items;
  ItemNodesBySymbol nodes;
};

void BindControl(DriverContext* context, PageDescriptor* page, DialogItem* control, const SymbolLookups& lookups) {
  const bool described = context->description != nullptr;
  control->descriptor = lookups.items.Find(static_cast<uint16_t>(control->symbol_id));
  control->node = described ? lookups.nodes.Find(static_cast<uint16_t>(control->symbol_id)) : nullptr;
  // A spin steps the edit it is linked to, and follows that edit's rules.
  if (control->control_type == kControlTypeSpin && control->linked_control != 0) {
    if (const DialogItem* edit = FindDialogItem(context, page, control->linked_control)) {
      control->node = described ? lookups.nodes.Find(static_cast<uint16_t>(edit->symbol_id)) : nullptr;
    }
  }
  if (control->second_id == 0) control->second_id = control->control_id;
}

// The node's value records in order, from `record` on.
const void* NextRecord(const ItemNode* node, const void* record) { return GetNextValueRecord(node, record); }

// The first record from `from` (inclusive) to the end whose value the
// rules offer, or null.
const void* FirstOfferedFrom(DriverContext* context, const ItemNode* node, const void* from, int32_t* value) {
  for (const void* record = from; record != nullptr; record = NextRecord(node, record)) {
    if (IsRecordValueOffered(context, node, record, value)) return record;
  }
  return nullptr;
}

}  // namespace

const ControlType* GetControlTypeTable(int* count) {
  if (count != nullptr) *count = kControlTypeCount;
  return kControlTypeTable;
}

const ControlType* FindControlType(int16_t type) {
  for (const ControlType& row : kControlTypeTable) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

bool IsRecordValueOffered(DriverContext* context, const ItemNode* node, const void* record, int32_t* value) {
  const void* conditions = nullptr;
  const int32_t found = GetValueRecordValue(node, record, &conditions);
  if (value != nullptr) *value = found;
  if (found == 0) return false;
  // Only a value with conditions of its own can be excluded.
  return conditions == nullptr || IsValueDisabled(node, static_cast<uint16_t>(found), context) == 0;
}

bool BindDialogItems(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->pages == nullptr) return false;
  SheetEngineState& engine = context->state->engine;
  if (engine.bound != 0) return false;
  if (FirstPageIsBound(context)) {
    engine.bound = 1;
    return false;
  }
  InitItemFlags(context);
  const SymbolLookups lookups{ItemsBySymbol(context), ItemNodesBySymbol(context)};
  PageTable& table = *context->pages;
  for (int p = 0; table.pages != nullptr && p < table.count; ++p) {
    PageDescriptor* page = &table.pages[p];
    for (int i = 0; i < page->item_count; ++i) {
      if (DialogItem* control = GetDialogItemAt(page, i)) BindControl(context, page, control, lookups);
    }
  }
  engine.bound = 1;
  return true;
}

LONG_PTR InitControlByType(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (control == nullptr) return 0;
  if (AskHooks(context, page, control, WM_INITDIALOG, 0, 0) == kHookTookMessage) return 0;
  const ControlType* type = TypeOf(control);
  if (type == nullptr) return 0;
  // Each new control window is subclassed once: the saved procedure is
  // cleared before the controls of a new page window are filled.
  // A window that already runs the type's procedure (a second record of
  // the same control) keeps the record and procedure it has, so that no
  // procedure ever passes to itself.
  if (type->window_procedure != nullptr && control->saved_window_procedure == nullptr && control->window != nullptr &&
      GetWindowLongPtrW(control->window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(type->window_procedure)) {
    const LONG_PTR previous = SetWindowLongPtrW(control->window, GWLP_WNDPROC,
                                                reinterpret_cast<LONG_PTR>(type->window_procedure));
    control->saved_window_procedure = reinterpret_cast<WNDPROC>(previous);
    SetWindowLongPtrW(control->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  return type->on_fill != nullptr ? type->on_fill(context, page, control) : 0;
}

void ShowControlValue(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (control == nullptr) return;
  if (AskHooks(context, page, control, WM_PAINT, 0, 0) == kHookTookMessage) return;
  const ControlType* type = TypeOf(control);
  if (type != nullptr && type->on_show_value != nullptr) type->on_show_value(context, page, control);
}

LONG_PTR DispatchControlCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                                LPARAM lparam) {
  const ControlType* type = TypeOf(control);
  if (type == nullptr || type->on_command == nullptr) return 0;
  return type->on_command(context, page, control, wparam, lparam);
}

LONG_PTR DispatchControlMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                WPARAM wparam, LPARAM lparam) {
  const ControlType* type = TypeOf(control);
  if (type == nullptr || type->on_message == nullptr) return 0;
  // The image slider takes its clicks through its own window procedure.
  if (message == WM_LBUTTONDOWN && control->control_type == kControlTypeImageSlider) return 0;
  return type->on_message(context, page, control, message, wparam, lparam);
}

LONG_PTR DispatchPageCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                             LPARAM lparam) {
  if (control == nullptr) return 0;
  LONG_PTR result = AskHooks(context, page, control, WM_COMMAND, wparam, lparam);
  if (result == 0 && control->control_id == LOWORD(wparam)) {
    result = DispatchControlCommand(context, page, control, wparam, lparam);
  }
  if (result != 0) RepaintPage(page);
  return result;
}

LONG_PTR DispatchPageMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  // The preset icon list keeps its right click for the context menu.
  if (message == WM_RBUTTONDOWN && control->control_id == kControlPresetIconList) return 0;
  if ((control->state & kDialogItemHiddenMask) == 1) return 0;
  LONG_PTR result = AskHooks(context, page, control, message, wparam, lparam);
  if (result == 0) result = DispatchControlMessage(context, page, control, message, wparam, lparam);
  // Drawing and colour answers are no changes.
  if (result != 0 && message != WM_DRAWITEM && message != WM_CTLCOLORLISTBOX && message != WM_CTLCOLORSCROLLBAR) {
    RepaintPage(page);
  }
  return result;
}

const void* GetControlExtraByKind(const DialogItem* control, uint16_t kind) {
  if (control == nullptr || control->extra == nullptr) return nullptr;
  return *static_cast<const uint16_t*>(control->extra) == kind ? control->extra : nullptr;
}

const ListCellSizeRow* FindListCellSize(uint16_t control_id) {
  if (control_id == 0) return nullptr;
  for (const ListCellSizeRow* row = GetListCellSizeTable(); row->control_id != 0; ++row) {
    if (row->control_id == control_id) return row;
  }
  return nullptr;
}

LONG_PTR SelectComboItemByData(DriverContext* context, PageDescriptor* page, uint16_t control_id, LPARAM value) {
  DialogItem* control = page != nullptr ? FindDialogItem(context, page, control_id) : nullptr;
  if (control == nullptr || control->window == nullptr) return 0;
  const LRESULT count = SendMessageW(control->window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != value) continue;
    SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return DispatchControlCommand(context, page, control, kComboSelectionChanged, 0);
  }
  return count > 0 ? count : 0;
}

DialogItem* HitTestDialogItem(PageDescriptor* page, int x, int y) {
  DialogItem* hit = nullptr;
  for (int i = 0; page != nullptr && i < page->item_count; ++i) {
    DialogItem* control = GetDialogItemAt(page, i);
    if (control == nullptr || control->window == nullptr || (control->state & kDialogItemHiddenMask) != 0) continue;
    RECT rect{};
    if (!GetWindowRect(control->window, &rect)) continue;
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) hit = control;
  }
  return hit;
}

LONG_PTR CycleControlValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control, UINT /*message*/,
                           WPARAM /*wparam*/, LPARAM /*lparam*/) {
  if (control == nullptr || control->node == nullptr || control->descriptor == nullptr) return 0;
  const ItemNode* node = control->node;
  const auto current = static_cast<int32_t>(GetDialogItemValue(context, control));
  const void* first = GetNodeValueRecords(node);
  const void* at = first;
  while (at != nullptr && GetValueRecordValue(node, at, nullptr) != current) at = NextRecord(node, at);
  if (at == nullptr) return 0;
  int32_t chosen = 0;
  // The next offered value after the current one, else the first offered
  // value from the start (which may be the current value itself).
  if (FirstOfferedFrom(context, node, NextRecord(node, at), &chosen) == nullptr &&
      FirstOfferedFrom(context, node, first, &chosen) == nullptr) {
    return 0;
  }
  SetItemValueByDescriptor(context, control->descriptor, static_cast<ItemValue>(static_cast<uint32_t>(chosen)));
  return 1;
}

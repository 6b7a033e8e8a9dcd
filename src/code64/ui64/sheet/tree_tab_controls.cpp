// The overview tree of pages and control values, and tab controls whose
// tabs each show one group of the page's controls.
#include "code64/ui64/sheet/tree_tab_controls.h"

#include <iterator>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/ui64/sheet/control_types.h"
#include "platform/user/user.h"

namespace {

// The full-width colon between a control's name and its value.
constexpr WCHAR kValueSeparator = 0xFF1A;
constexpr char16_t kUnknownSymbol[] = u"none";
// Room kept after a name for the separator, a sign, ten digits and the
// terminator.
constexpr int kValueSuffixChars = 13;
// Characters of a tab label.
constexpr int kTabLabelChars = 256;

const ExtraRecordKind6* TabRecordOf(const DialogItem* control) {
  return static_cast<const ExtraRecordKind6*>(GetControlExtraByKind(control, kExtraTabs));
}

// Whether the item holds a number: integer and bit items do; text and byte
// items answer their field's address, which is no value to list.
bool HoldsNumber(const ItemDescriptor* descriptor) {
  if (descriptor == nullptr) return true;  // no item: the value 0
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  return (type >= kTypeSigned8 && type <= kTypeUnsigned32) || IsBitType(type);
}

// Appends the separator and the value as a signed decimal.
void AppendValue(WCHAR* text, int32_t value) {
  size_t at = std::char_traits<WCHAR>::length(text);
  text[at++] = kValueSeparator;
  if (value < 0) text[at++] = u'-';
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  WCHAR digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<WCHAR>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) text[at++] = digits[--count];
  text[at] = 0;
}

// The tree text of a control: its symbol's name, with its value when it
// holds a number; "none" when its symbol is unknown.
void ControlTreeText(DriverContext* context, DialogItem* control, WCHAR* text) {
  const SymbolRow* symbol = FindSymbolById(control->symbol_id);
  if (symbol == nullptr || symbol->name == nullptr) {
    std::char_traits<WCHAR>::copy(text, kUnknownSymbol, std::size(kUnknownSymbol));
    return;
  }
  ConvertAnsiToWide(text, symbol->name, kScratchTextChars - kValueSuffixChars);
  if (!HoldsNumber(control->descriptor)) return;
  AppendValue(text, static_cast<int32_t>(static_cast<uint32_t>(GetDialogItemValue(context, control))));
}

HTREEITEM InsertTreeItem(HWND tree, DriverContext* context, HTREEITEM parent, WCHAR* text) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = text;
  insert.item.lParam = reinterpret_cast<LPARAM>(context);
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void ShowGroup(HWND page_window, const TabRecord& group, int command) {
  if (group.control_ids == nullptr) return;
  for (int16_t i = 0; i < group.control_count; ++i) {
    if (HWND child = GetDlgItem(page_window, group.control_ids[i]); child != nullptr) ShowWindow(child, command);
  }
}

}  // namespace

LONG_PTR FillItemTree(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (context == nullptr || context->state == nullptr || context->pages == nullptr || control == nullptr ||
      control->window == nullptr) {
    return 0;
  }
  HWND tree = control->window;
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  WCHAR* text = context->state->scratch;
  const PageTable& table = *context->pages;
  for (int p = 0; table.pages != nullptr && p < table.count; ++p) {
    PageDescriptor* each = &table.pages[p];
    ConvertAnsiToWide(text, each->name != nullptr ? each->name : "", kScratchTextChars);
    HTREEITEM root = InsertTreeItem(tree, context, TVI_ROOT, text);
    if (root == nullptr) continue;
    for (int i = 0; i < each->item_count; ++i) {
      DialogItem* item = GetDialogItemAt(each, i);
      if (item == nullptr) continue;
      ControlTreeText(context, item, text);
      InsertTreeItem(tree, context, root, text);
    }
  }
  return 0;
}

LONG_PTR OnItemTreeMessage(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                           UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) {
  return 0;
}

LONG_PTR FillTabControl(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  const ExtraRecordKind6* record = TabRecordOf(control);
  if (record != nullptr && record->tabs != nullptr && control->window != nullptr) {
    // A refill starts over, so the tabs are never listed twice.
    SendMessageW(control->window, TCM_DELETEALLITEMS, 0, 0);
    for (int16_t i = 0; i < record->tab_count; ++i) {
      WCHAR label[kTabLabelChars] = {};
      LoadResourceString(context, record->tabs[i].tab_index, label, kTabLabelChars, 1);
      TCITEMW tab{};
      tab.mask = TCIF_TEXT | TCIF_PARAM;
      tab.pszText = label;
      tab.lParam = reinterpret_cast<LPARAM>(context);
      SendMessageW(control->window, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    }
  }
  ShowTabGroup(page, control, 0);
  return 0;
}

LONG_PTR OnTabNotify(DriverContext* /*context*/, PageDescriptor* page, DialogItem* control, UINT message,
                     WPARAM /*wparam*/, LPARAM lparam) {
  if (message != WM_NOTIFY || control == nullptr || control->window == nullptr || lparam == 0) return 0;
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  // Every control of the page is offered the page's notifications: only
  // this tab control's own selection change switches its groups.
  if (header->code != TCN_SELCHANGE || header->hwndFrom != control->window) return 0;
  ShowTabGroup(page, control, static_cast<int>(SendMessageW(control->window, TCM_GETCURSEL, 0, 0)));
  return 0;
}

void ShowTabGroup(PageDescriptor* page, DialogItem* control, int tab) {
  const ExtraRecordKind6* record = TabRecordOf(control);
  if (record == nullptr || record->tabs == nullptr || page == nullptr || page->window == nullptr) return;
  // Hiding comes first, so a control listed in two groups ends visible.
  for (int16_t i = 0; i < record->tab_count; ++i) {
    if (i != tab) ShowGroup(page->window, record->tabs[i], SW_HIDE);
  }
  if (tab >= 0 && tab < record->tab_count) ShowGroup(page->window, record->tabs[tab], SW_SHOW);
}

// The custom paper-size pages (module 3): the registration dialog of the
// ten custom sizes (page 1017), the dialog of the custom paper in use (page
// 1041) and the unit dialog's conversion of the custom input size (page
// 1013). The entries live in the context's slot cache; the page shows the
// selected one in the entry items and writes it back as the user edits.
#include "code64/ui64/pages/free_size_pages.h"

#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/free_size_actions.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/page_refresh.h"

namespace {

constexpr uint16_t kUnitPage = 1013;
constexpr uint16_t kRegistrationPage = 1017;
constexpr uint16_t kInputSizePage = 1041;

// Page 1017.
constexpr uint16_t kEntryList = 2364;
constexpr uint16_t kEntryTray = 2217;
constexpr uint16_t kEntryEdits[] = {2220, 2224, 2365, 2392, 2394, 2398, 2400};
constexpr uint16_t kEntrySpins[] = {2221, 2225, 2393, 2395, 2399, 2401};
constexpr uint16_t kEntryDefaults = 2227;
constexpr UINT kFirstEntryLabel = 109;

// Page 1041.
constexpr uint16_t kInputEdits[] = {2682, 2683, 2684, 2689, 2690, 2691};
constexpr uint16_t kInputSpins[] = {2685, 2686, 2687, 2692, 2693, 2694};
constexpr uint16_t kInputSyncControls[] = {2697, 2701, 2702, 2704};

// Edit notifications the pages act on: focus lost and text changed.
constexpr UINT kEditKillFocus = 0x200;
constexpr UINT kEditChange = 0x300;

template <size_t N>
bool IsOneOf(const uint16_t (&ids)[N], uint16_t id) {
  for (uint16_t candidate : ids) {
    if (candidate == id) return true;
  }
  return false;
}

bool IsEntry(int32_t entry) { return entry >= 0 && entry < kCustomSizeSlotCount; }

// The slot accesses of the page go through these: an entry index outside
// the ten slots reads and writes nothing.
void StoreEntry(DriverContext* context, int32_t entry) {
  if (IsEntry(entry)) CopyItemsToCustomSizeSlot(context, entry);
}
void ShowEntry(DriverContext* context, int32_t entry) {
  if (IsEntry(entry)) CopyCustomSizeSlotToItems(context, entry);
}

HWND ListWindow(PageDescriptor* page) {
  DialogItem* list = FindDialogItem(nullptr, page, kEntryList);
  return list != nullptr ? list->window : nullptr;
}

LRESULT ListSelection(HWND list) { return list != nullptr ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR; }

void SelectRow(HWND list, int32_t row) {
  if (list != nullptr && IsEntry(row)) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void Repaint(HWND list) {
  if (list != nullptr) InvalidateRect(list, nullptr, TRUE);
}

// After an edit or spin of the selected entry: its row stays selected and
// the slot takes the edited values.
void StoreEditedEntry(DriverContext* context, PageDescriptor* page) {
  const int32_t entry = GetCurrentFreeSizeEntry(context);
  HWND list = ListWindow(page);
  SelectRow(list, entry);
  StoreEntry(context, entry);
  Repaint(list);
}

LONG_PTR FillEntryList(DriverContext* context, PageDescriptor* page, DialogItem* list) {
  HWND window = list->window;
  if (window == nullptr) return 1;
  if (SendMessageW(window, LB_GETCOUNT, 0, 0) != kCustomSizeSlotCount) {
    SendMessageW(window, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kCustomSizeSlotCount; ++i) {
      WCHAR label[kScratchTextChars] = {};
      LoadResourceString(context, kFirstEntryLabel + static_cast<UINT>(i), label, kScratchTextChars, 1);
      const LRESULT row = SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
      if (row >= 0) SendMessageW(window, LB_SETITEMDATA, static_cast<WPARAM>(row), kFirstEntryLabel + i);
    }
  }
  SetCurrentFreeSizeEntry(context, 0);
  SendMessageW(window, LB_SETCURSEL, 0, 0);
  ShowEntry(context, 0);
  DispatchControlCommand(context, page, list, MAKEWPARAM(kEntryList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(window));
  return 1;
}

// The row of the selected entry is highlighted whatever the list's own
// selection is.
LONG_PTR DrawEntry(DriverContext* context, DialogItem* list, const DRAWITEMSTRUCT* item) {
  if (item == nullptr) return 0;
  if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0 || item->itemData == 0) return 0;
  HDC dc = item->hDC;
  const bool greyed = (list->state & kDialogItemGreyedMask) != 0;
  const auto entry = static_cast<int64_t>(item->itemData) - kFirstEntryLabel;
  const EntryColours colours = OwnerDrawColours(greyed, entry == GetCurrentFreeSizeEntry(context));
  RECT area = item->rcItem;
  FillSolidRect(dc, &area, GetSysColor(colours.background));
  WCHAR label[kScratchTextChars] = {};
  // Item data larger than a string id names no label.
  if (item->itemData <= 0xFFFF) {
    LoadResourceString(context, static_cast<UINT>(item->itemData), label, kScratchTextChars, 1);
  }
  const COLORREF old_background = SetBkColor(dc, GetSysColor(colours.background));
  SetTextColor(dc, GetSysColor(colours.foreground));
  DrawTextW(dc, label, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
  SetBkColor(dc, old_background);
  if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &area);
  return 1;
}

LONG_PTR OnEntrySelected(DriverContext* context, PageDescriptor* page, DialogItem* list, WPARAM wparam,
                         LPARAM lparam) {
  DispatchControlCommand(context, page, list, wparam, lparam);
  StoreEntry(context, GetCurrentFreeSizeEntry(context));
  const LRESULT selected = ListSelection(list->window);
  if (selected < 0 || selected >= kCustomSizeSlotCount) return 1;
  const auto entry = static_cast<int32_t>(selected);
  SetCurrentFreeSizeEntry(context, entry);
  ShowEntry(context, entry);
  DispatchControlCommand(context, page, list, wparam, lparam);
  Repaint(list->window);
  RefreshPageControls(context, page, 1);
  return 1;
}

LONG_PTR OnEntryList(DriverContext* context, PageDescriptor* page, DialogItem* list, UINT message, WPARAM wparam,
                     LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return FillEntryList(context, page, list);
    case WM_DRAWITEM:
      return DrawEntry(context, list, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    case WM_COMMAND:
      switch (HIWORD(wparam)) {
        case LBN_SELCHANGE:
          return OnEntrySelected(context, page, list, wparam, lparam);
        case LBN_SETFOCUS: {
          const int32_t entry = GetCurrentFreeSizeEntry(context);
          if (entry >= 0 && list->window != nullptr) {
            // The list gets the focus from the click that chooses a row:
            // selecting the entry's row must not scroll the list, or the
            // click would land on another row than the one under the
            // pointer, and its entry would take the edits of another.
            const LRESULT top = SendMessageW(list->window, LB_GETTOPINDEX, 0, 0);
            SelectRow(list->window, entry);
            if (top >= 0) SendMessageW(list->window, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
            // A click on the dialog puts the list's own focus handling
            // behind the row just selected.
            if (page->window != nullptr) {
              SendMessageW(page->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
              SendMessageW(page->window, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
            }
          }
          return 1;
        }
        case LBN_KILLFOCUS:
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

LONG_PTR OnDefaults(DriverContext* context, PageDescriptor* page, DialogItem* button, WPARAM wparam, LPARAM lparam) {
  LoadCustomSizeDefaults(context);
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    CopyCustomSizeSlotToItems(context, slot);
    DispatchControlCommand(context, page, button, wparam, lparam);
    SetCurrentFreeSizeEntry(context, slot);
    CopyItemsToCustomSizeSlot(context, slot);
  }
  HWND list = ListWindow(page);
  SelectRow(list, 0);
  const LRESULT selected = ListSelection(list);
  if (selected >= 0 && selected < kCustomSizeSlotCount) {
    SetCurrentFreeSizeEntry(context, static_cast<int32_t>(selected));
  }
  ShowEntry(context, GetCurrentFreeSizeEntry(context));
  Repaint(list);
  RefreshPageControls(context, page, 1);
  return 1;
}

LONG_PTR FreeSizeItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                          WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  const uint16_t id = control->control_id;
  if (message == WM_COMMAND && LOWORD(wparam) != id) return 0;
  if (id == kEntryList) return OnEntryList(context, page, control, message, wparam, lparam);
  if (message == WM_COMMAND) {
    const UINT code = HIWORD(wparam);
    if (id == kEntryTray) {
      // Without a selected row there is no entry to store.
      if (ListSelection(ListWindow(page)) >= 0) StoreEntry(context, GetCurrentFreeSizeEntry(context));
      return 0;
    }
    if (IsOneOf(kEntryEdits, id)) {
      if (code != kEditKillFocus && code != kEditChange) return 0;
      DispatchControlCommand(context, page, control, wparam, lparam);
      StoreEditedEntry(context, page);
      return 1;
    }
    if (id == kEntryDefaults) return OnDefaults(context, page, control, wparam, lparam);
    return 0;
  }
  if (message == WM_VSCROLL && IsOneOf(kEntrySpins, id) && reinterpret_cast<HWND>(lparam) == control->window) {
    DispatchControlMessage(context, page, control, message, wparam, lparam);
    StoreEditedEntry(context, page);
    return 1;
  }
  return 0;
}

LONG_PTR FreeSizeInputItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                               WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  const uint16_t id = control->control_id;
  if (message == WM_COMMAND && LOWORD(wparam) == id) {
    const UINT code = HIWORD(wparam);
    if (IsOneOf(kInputEdits, id)) {
      if (code != kEditKillFocus && code != kEditChange) return 0;
      DispatchControlCommand(context, page, control, wparam, lparam);
      return 1;
    }
    if (IsOneOf(kInputSyncControls, id) && IsInchFreeSizeInput(context)) {
      DispatchControlCommand(context, page, control, wparam, lparam);
      SyncInchFreeSize(context);
      return 1;
    }
    return 0;
  }
  if (message == WM_VSCROLL && IsOneOf(kInputSpins, id) && reinterpret_cast<HWND>(lparam) == control->window) {
    DispatchControlMessage(context, page, control, message, wparam, lparam);
    return 1;
  }
  return 0;
}

// The unit dialog's OK converts the custom input size; the dialog then
// closes as usual.
LONG_PTR UnitPageHook(DriverContext* context, DialogItem* control, UINT message, WPARAM wparam) {
  if (control == nullptr && message == WM_COMMAND && LOWORD(wparam) == IDOK) ConvertFreeSizeForUnitChange(context);
  return 0;
}

}  // namespace

LONG_PTR FreeSizeItemCallback(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (context == nullptr || page == nullptr) return 0;
  switch (page->page_id) {
    case kRegistrationPage:
      return FreeSizeItemHook(context, page, control, message, wparam, lparam);
    case kInputSizePage:
      return FreeSizeInputItemHook(context, page, control, message, wparam, lparam);
    case kUnitPage:
      return UnitPageHook(context, control, message, wparam);
    default:
      return 0;
  }
}

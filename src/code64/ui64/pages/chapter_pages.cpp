// The chapter editor (page 1044) and the cover overview (page 1042): their
// chapter lists, drawn from the records, and the dialog steps of the Add,
// Delete and Delete-all actions.
#include "code64/ui64/pages/chapter_pages.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/device_answers.h"
#include "code64/common/store/installable_options.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/value_labels.h"
#include "code64/ui64/sheet/value_lists.h"
#include "item_numbers.h"

namespace {

// Both lists share the fill, draw and selection handling below. The Add, Delete and Delete-all
// actions read and move only this one, the editor's.
constexpr uint16_t kChapterList = 2800;
constexpr uint16_t kOverviewChapterList = 2813;
constexpr uint16_t kPageText = 2776;
constexpr UINT kConfirmDeleteChapter = 10064;
constexpr UINT kConfirmDeleteAll = 12001;
// Indexed directly by a record's kind. DrawChapterRow lets kinds 0 to 3 through, so the table and
// that check have to change together.
constexpr UINT kKindLabels[] = {906, 907, 908, 13770};
// Indexed by a record's print value, 0 to 2, under the matching check in DrawChapterRow.
constexpr UINT kPrintLabels[] = {915, 909, 910};
constexpr char16_t kPlaceholderRow[] = u"ABCDEFG";

// Null unless the editor has a window, because the actions use that window as the owner of their
// messages. Each action then ends without touching the records.
PageDescriptor* EditorPage(DriverContext* context) {
  PageDescriptor* page = FindDialogPage(context, kPageChapterEditor);
  return page != nullptr && page->window != nullptr ? page : nullptr;
}

// Serves any control of the page, not just lists: FocusPageText finds its edit box through it.
// Null stands for a missing page, a missing control or a control without a window, so callers need
// a single test.
HWND ListOf(PageDescriptor* page, uint16_t control_id) {
  DialogItem* list = page != nullptr ? FindDialogItem(nullptr, page, control_id) : nullptr;
  return list != nullptr ? list->window : nullptr;
}

// Rows are painted from the records, so the list box cannot tell that a record changed, and the
// whole list is invalidated. LB_SETCURSEL sends no LBN_SELCHANGE, so the refresh in
// ChapterPageItemHook does not run from here.
void SelectAndRepaint(HWND list, int32_t row) {
  if (list == nullptr) return;
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  InvalidateRect(list, nullptr, TRUE);
}

void FocusPageText(PageDescriptor* page) {
  if (HWND edit = ListOf(page, kPageText); edit != nullptr) SetFocus(edit);
}

void AddOnPage(DriverContext* context) {
  PageDescriptor* page = EditorPage(context);
  if (page == nullptr) return;
  HWND list = ListOf(page, kChapterList);
  // The result is the number of the message to show, or 0 when the pages were taken.
  const uint32_t message = AddChapterPages(context, GetItemTextByNumber(context, items::wdmChapterPage));
  if (message != 0) {
    ShowWarningMessage(context, page->window, message);
    FocusPageText(page);
    // Repainted after a refusal as well, so the rows show whatever the records hold now.
    if (list != nullptr) InvalidateRect(list, nullptr, TRUE);
    return;
  }
  const int32_t count = GetChapterCount(context);
  // Rows count from 0: with three chapters, row 2 gets the selection. Without chapters the
  // selection stays as it is.
  if (count > 0) SelectAndRepaint(list, count - 1);
}

void DeleteSelectedOnPage(DriverContext* context) {
  PageDescriptor* page = EditorPage(context);
  if (page == nullptr) return;
  if (ShowWarningOkCancel(context, page->window, kConfirmDeleteChapter) != IDOK) return;
  HWND list = ListOf(page, kChapterList);
  if (list == nullptr) return;
  // Read after the confirmation closes, so it is the row selected at that moment; LB_ERR (-1) when
  // none is. DeleteSelectedChapter gives back the row to select next.
  const auto selected = static_cast<int32_t>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  SelectAndRepaint(list, DeleteSelectedChapter(context, selected));
}

void DeleteAllOnPage(DriverContext* context) {
  PageDescriptor* page = EditorPage(context);
  if (page == nullptr) return;
  if (ShowWarningOkCancel(context, page->window, kConfirmDeleteAll) != IDOK) return;
  DeleteAllChapters(context);
  // Row 0 exists even without chapters, because FillChapterList adds a row for each possible
  // chapter.
  SelectAndRepaint(ListOf(page, kChapterList), 0);
}

// -1 means either that there is no list or that no row is selected, since LB_ERR has the same
// value.
int32_t SelectedRowOnPage(DriverContext* /*context*/, PageDescriptor* page) {
  HWND list = ListOf(page, kChapterList);
  return list != nullptr ? static_cast<int32_t>(SendMessageW(list, LB_GETCURSEL, 0, 0)) : -1;
}

// Initialised by position, so the order has to follow the members of ChapterPageServices.
constexpr ChapterPageServices kPageServices = {AddOnPage, DeleteSelectedOnPage, DeleteAllOnPage, SelectedRowOnPage,
                                               MapDeviceTrayCode};

LONG_PTR FillChapterList(DriverContext* context, DialogItem* list) {
  HWND window = list->window;
  if (window == nullptr) return 1;
  // Emptied first, so that a second fill does not append another set of rows.
  SendMessageW(window, LB_RESETCONTENT, 0, 0);
  RecheckChapterTrays(context);
  // The number of chapters allowed, not the number stored: rows without a chapter show just their
  // number.
  const int32_t rows = GetChapterMax(context);
  // A row is drawn from the record of its index; the row's item data is
  // that index. The list keeps no strings, so without it the row would
  // carry the placeholder's address as its data.
  for (int32_t i = 0; i < rows; ++i) {
    const LRESULT row = SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPlaceholderRow));
    if (row >= 0) SendMessageW(window, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(i));
  }
  SelectAndRepaint(window, 0);
  return 1;
}

// Widens each char by itself, which is right for ASCII only. The callers pass digits made by
// snprintf.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

std::u16string StringOf(DriverContext* context, UINT id) {
  // Zeroed beforehand, so a load that writes nothing yields an empty string.
  WCHAR text[kScratchTextChars] = {};
  LoadResourceString(context, id, text, kScratchTextChars, 1);
  return text;
}

// The tray's label through the value map of the item the tray list is bound to.
std::u16string TrayLabel(DriverContext* context, PageDescriptor* page, int16_t tray) {
  DialogItem* trays = FindDialogItem(context, page, 2771);
  ItemDescriptor* descriptor = nullptr;
  if (trays != nullptr) descriptor = trays->descriptor;
  // Called for the descriptor alone, when the page has no bound tray list; the value it returns is
  // dropped.
  if (descriptor == nullptr) GetItemValue(context, items::wdmChapterTray, &descriptor);
  if (descriptor == nullptr) return {};
  // The cast keeps a negative tray from being sign-extended: -1 is looked up as 65535.
  const ItemValue ui_value = MapItemValue(context, descriptor, static_cast<uint16_t>(tray));
  // String resource numbers have 16 bits, so a larger value cannot name a label and leaves the
  // column blank.
  return ui_value <= 0xFFFF ? StringOf(context, static_cast<UINT>(ui_value)) : std::u16string();
}

// One row as five columns: number, page (or range), kind, tray, print.
LONG_PTR DrawChapterRow(DriverContext* context, PageDescriptor* page, const DRAWITEMSTRUCT* item) {
  if (item == nullptr) return 0;
  HDC dc = item->hDC;
  RECT area = item->rcItem;
  const bool overview = page->page_id == kPageCoverMark;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // A pure focus change skips the repaint and goes straight to the focus rectangle at the end.
  if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
    const int background = overview ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    const int foreground = overview ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    FillSolidRect(dc, &area, GetSysColor(background));
    const COLORREF old_background = SetBkColor(dc, GetSysColor(background));
    SetTextColor(dc, GetSysColor(foreground));

    // The record is chosen by row position, so rows must stay in record order.
    const auto index = static_cast<int32_t>(item->itemID);
    ChapterRecord record{};
    // A missing record leaves the zeroed copy, whose page 0 makes the row look empty.
    if (const ChapterRecord* stored = GetChapterRecord(context, index); stored != nullptr) record = *stored;
    char number[16];
    std::snprintf(number, sizeof number, "%d", index + 1);
    std::u16string texts[5];
    texts[0] = Ascii(number);
    if (record.page != 0) {
      if (record.kind == kChapterKindRange) {
        // The search is bounded at 16 characters, so a range text that fills its array without a
        // terminator is still read correctly.
        texts[1] = std::u16string(record.range_text, std::find(record.range_text, record.range_text + 16, WCHAR{0}));
      } else {
        char page_number[16];
        std::snprintf(page_number, sizeof page_number, "%d", record.page);
        texts[1] = Ascii(page_number);
      }
      if (record.kind <= 3) texts[2] = StringOf(context, kKindLabels[record.kind]);
      // Other kinds leave the tray and print columns blank.
      if (record.kind == 0 || record.kind == kChapterKindRange) {
        texts[3] = TrayLabel(context, page, record.tray);
        if (record.print <= 2) texts[4] = StringOf(context, kPrintLabels[record.print]);
      }
    }
    // The columns are laid out over the row's width from its left edge.
    const LONG width = area.right - area.left;
    // Multiplied before dividing, since 24 / 320 alone would be 0 in integers. A row 640 pixels
    // wide gets columns at 0, 48, 100, 284 and 492.
    const LONG starts[5] = {0, width * 24 / 320, width * 50 / 320, width * 142 / 320, width * 246 / 320};
    for (int column = 0; column < 5; ++column) {
      // Each cell reaches to the row's right edge, so its fill wipes out text that ran over from
      // the column before. This works only while the columns are drawn from left to right.
      RECT cell{area.left + starts[column], area.top, area.right, area.bottom};
      FillSolidRect(dc, &cell, GetSysColor(background));
      DrawTextW(dc, texts[column].c_str(), -1, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (column > 0) {
        // The divider lies one pixel left of the cell, where the fills of later columns do not
        // reach it.
        MoveToEx(dc, cell.left - 1, area.top, nullptr);
        LineTo(dc, cell.left - 1, area.bottom);
      }
    }
    // Drawn after the cells, because their fills cover the bottom pixel line too.
    MoveToEx(dc, area.left, area.bottom - 1, nullptr);
    LineTo(dc, area.right, area.bottom - 1);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, old_background);
  }
  // DrawFocusRect inverts pixels, so a second call removes the rectangle. A pure focus action
  // therefore draws it on gain and erases it on loss. After a repaint the old rectangle is gone,
  // and it is drawn only if the row has the focus.
  if (item->itemAction == ODA_FOCUS || (item->itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &area);
  return 1;
}

// The tray label controls of the cover and chapter pages, by painter.
constexpr uint16_t kFullTrayLabels[] = {2458, 2462, 2518, 2754, 2772, 2847};
constexpr uint16_t kNoMediaTrayLabels[] = {2459, 2519, 2760, 2782, 2848};
constexpr uint16_t kNameOnlyTrayLabel = 2463;
constexpr uint16_t kChaptersSwitch = 2726;
constexpr UINT kChapterTrayIsPaperSource = 10074;
constexpr ItemValue kAutomaticSource = 7;

template <size_t N>
bool IsOneOf(const uint16_t (&ids)[N], uint16_t id) {
  for (uint16_t candidate : ids)
    if (candidate == id) return true;
  return false;
}

// A tray label paints the tray of its bound value (or of its label-table row
// when it binds none); 0 when the control is none of them.
LONG_PTR PaintTrayLabel(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message) {
  const uint16_t id = control->control_id;
  const bool full = IsOneOf(kFullTrayLabels, id);
  const bool no_media = IsOneOf(kNoMediaTrayLabels, id);
  // 0 lets ChapterItemHook carry on with its other handling of the control.
  if (!full && !no_media && id != kNameOnlyTrayLabel) return 0;
  const auto value = static_cast<uint16_t>(GetDialogItemValue(context, control));
  auto tray = static_cast<int32_t>(GetTrayIndex(value));
  // A label bound to no tray value shows the tray the label table gives it.
  if (value == 0) {
    int rows = 0;
    const TrayLabelRow* table = GetTrayLabelTable(&rows);
    // The search does not stop at a match, so the last row for the control counts. Without a
    // match, the tray index of value 0 stays.
    for (int i = 0; i < rows; ++i)
      if (static_cast<uint16_t>(table[i].control_id) == id) tray = table[i].tray;
  }
  if (full) return PaintTrayLabelFull(context, page, control, message, tray);
  if (no_media) return PaintTrayLabelNoMedia(context, page, control, message, tray);
  return PaintTrayLabelNameOnly(context, page, control, message, tray);
}

// Switching chapters on while the document's paper source is a chapter's
// tray warns; the switch itself goes on as usual.
void WarnOfChapterTraySource(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  // A checked box whose stored value is still 0 is being switched on; in other states there is
  // nothing to warn of.
  if (control->window == nullptr || SendMessageW(control->window, BM_GETCHECK, 0, 0) != BST_CHECKED) return;
  if (GetDialogItemValue(context, control) != 0) return;
  const ItemValue source = GetItemValue(context, items::dmDefaultSource);
  if (source == kAutomaticSource) return;
  const int32_t count = GetChapterCount(context);
  for (int32_t i = 0; i < count; ++i) {
    const ChapterRecord* record = GetChapterRecord(context, i);
    // Goes through uint16_t so that a negative tray compares as its 16-bit value instead of a
    // sign-extended one.
    if (record == nullptr || static_cast<ItemValue>(static_cast<uint16_t>(record->tray)) != source) continue;
    ShowWarningMessage(context, page->window, kChapterTrayIsPaperSource);
    // One warning is enough, even when several chapters use the tray.
    return;
  }
}

// ---------------------------------------------------------------- tray lists

constexpr uint16_t kCoverTrays = 2440;
constexpr uint16_t kBackCoverTrays = 2752;
constexpr uint16_t kSlipSheetTrays = 2443;
constexpr uint16_t kReverseCoverTrays = 2846;
constexpr uint16_t kChapterTrays = 2771;

// Bits used here: 1 cover, 2 slip sheet, 4, 8 and 16 the three chapter sets, 64 reverse cover.
// Each tells whether the matching default tray item may be compared.
bool HasBidiBit(DriverContext* context, uint64_t bit) { return (GetItemValue(context, items::tdmBidiFunc) & bit) != 0; }

// The note of a cover page's tray list: the device's default tray of that
// sheet, when the device told it.
UINT CoverTrayNote(DriverContext* context, uint16_t control_id, ItemValue stored) {
  // These starting values serve both the front and the back cover list; the other two lists
  // replace them.
  ItemNumber default_tray = items::tdmCoverDefTray;
  uint64_t bit = 1;
  UINT note = 916;
  if (control_id == kSlipSheetTrays) {
    default_tray = items::tdmMPDefTray;
    bit = 2;
    note = 911;
  } else if (control_id == kReverseCoverTrays) {
    default_tray = items::tdmReverseCoverDefTray;
    bit = 64;
    note = 919;
  }
  return HasBidiBit(context, bit) && stored == GetItemValue(context, default_tray) ? note : 0;
}

// The note of the chapter tray list: the chapter separator set the tray
// serves, within the number of trays chapters may use.
UINT ChapterTrayNote(DriverContext* context, ItemValue stored, uint16_t value) {
  // The remainder keeps the shift below 32. Tray index 3 tests the mask value 8 in each separator
  // item.
  const uint32_t bit = GetTrayIndex(value) % 32u;
  const int32_t tray_max = GetChapterTrayMax(context);
  const ItemNumber defaults[] = {items::tdmChapterDefTray1, items::tdmChapterDefTray2, items::tdmChapterDefTray3};
  const ItemNumber separators[] = {items::tdmTrayChapterSep1, items::tdmTrayChapterSep2, items::tdmTrayChapterSep3};
  constexpr uint64_t kBits[] = {4, 8, 16};
  constexpr UINT kNotes[] = {912, 913, 914};
  for (int set = 0; set < 3; ++set) {
    // With a maximum of 2, sets 1 and 2 read their default tray and set 3 takes 0 instead.
    const ItemValue default_tray = tray_max >= set + 1 ? GetItemValue(context, defaults[set]) : 0;
    const bool by_default = stored == default_tray && HasBidiBit(context, kBits[set]);
    const bool by_set = ((GetItemValue(context, separators[set]) >> bit) & 1u) != 0;
    // The first matching set decides: a tray that serves sets 1 and 3 gets note 912.
    if (by_default || by_set) return kNotes[set];
  }
  return 0;
}

// The tray list of an inserted sheet: the offered trays, each with its note.
LONG_PTR FillInsertTrayChoice(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  HWND window = control->window;
  if (window == nullptr) return 1;
  // Emptied before the checks, so a control without value records ends up with an empty list.
  SendMessageW(window, CB_RESETCONTENT, 0, 0);
  const ItemNode* node = control->node;
  if (control->descriptor == nullptr || node == nullptr || GetNodeValueRecords(node) == nullptr) return 1;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    int32_t value = 0;
    const bool offered = IsRecordValueOffered(context, node, record, &value);
    // Value 0 ends the records. It is tested before the offered flag, so a terminator that is not
    // offered still stops the loop.
    if (value == 0) break;
    if (!offered) continue;
    std::u16string label = StringOf(context, static_cast<UINT>(value));
    // The record's value is the label's string number. The notes compare stored values, so it is
    // mapped back first.
    const ItemValue stored = UnmapItemValue(context, control->descriptor, static_cast<ItemValue>(value));
    const UINT note = control->control_id == kChapterTrays
                          ? ChapterTrayNote(context, stored, static_cast<uint16_t>(value))
                          : CoverTrayNote(context, control->control_id, stored);
    if (note != 0) label += u"   " + StringOf(context, note);
    const LRESULT entry = SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    // Uses the position CB_ADDSTRING returned, which in a sorted box need not be the order of
    // adding. The value is kept as item data because the visible text may carry a note.
    if (entry >= 0) SendMessageW(window, CB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(value));
  }
  // Comes last, as the entries and their values have to exist before one can be selected.
  SelectComboCurrentValue(context, page, control);
  return 1;
}

// The page is tested along with the control, so a control with the same number on another of these
// pages is not filled here.
bool IsTrayList(uint16_t page_id, uint16_t control_id) {
  switch (control_id) {
    case kCoverTrays: return page_id == 1030;
    case kBackCoverTrays: return page_id == 1043;
    case kSlipSheetTrays: return page_id == 1031;
    case kReverseCoverTrays: return page_id == 4014;
    case kChapterTrays: return page_id == kPageChapterEditor;
    default: return false;
  }
}

LONG_PTR ChapterPageItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             UINT_PTR wparam, LONG_PTR lparam) {
  if (control == nullptr) return 0;
  switch (control->control_id) {
    case kChapterList:
    case kOverviewChapterList:
      if (message == WM_INITDIALOG) return FillChapterList(context, control);
      if (message == WM_DRAWITEM) return DrawChapterRow(context, page, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      // Only the list's own selection change: the page offers every
      // command to each of its controls, and a combo box's selection change
      // carries the same code.
      if (message == WM_COMMAND && HIWORD(wparam) == LBN_SELCHANGE && LOWORD(wparam) == control->control_id) {
        RefreshPageControls(context, page, 1);
        return 1;
      }
      return 0;
    case kChaptersSwitch:
      if (message == WM_COMMAND && page->page_id == kPageCoverMark) WarnOfChapterTraySource(context, page, control);
      return 0;
    case kPageText:
      // The page list starts empty each time the editor opens.
      if (message == WM_INITDIALOG && page->page_id == kPageChapterEditor)
        SetItemTextByNumber(context, items::wdmChapterPage, u"");
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LONG_PTR ChapterItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                         UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (context == nullptr || context->state == nullptr || page == nullptr) return 0;
  constexpr uint16_t kModulePages[] = {1030, 1031, 1043, 4014, kPageCoverMark, kPageChapterEditor};
  if (!IsOneOf(kModulePages, page->page_id)) return 0;
  if (control != nullptr) {
    // Tray labels come first, on all the module's pages; a nonzero answer from a painter ends the
    // handling of the message.
    if (const LONG_PTR painted = PaintTrayLabel(context, page, control, message); painted != 0) return painted;
  }
  // Done before the switch, which has no case for the four pages 1030, 1031, 1043 and 4014 and
  // whose editor branch does not handle the chapter tray list.
  if (control != nullptr && message == WM_INITDIALOG && IsTrayList(page->page_id, control->control_id))
    return FillInsertTrayChoice(context, page, control);
  switch (page->page_id) {
    case kPageCoverMark:
    case kPageChapterEditor:
      return ChapterPageItemHook(context, page, control, message, wparam, lparam);
    default:
      return 0;
  }
}

// Hands over the address of a constant with static storage, so the pointer does not depend on any
// page or context being alive.
void RegisterChapterPageServices() { SetChapterPageServices(&kPageServices); }

void UnregisterChapterPageServices() { SetChapterPageServices(nullptr); }

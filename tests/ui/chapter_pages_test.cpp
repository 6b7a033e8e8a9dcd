// The chapter editor on the model's own layout: the list rows, the Add and
// Delete actions with their messages, and the Delete button's greyed state.
#include "code64/ui64/pages/chapter_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/device_answers.h"
#include "code64/common/store/installable_options.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

constexpr uint16_t kChapterList = 2800;
constexpr uint16_t kDeleteButton = 2802;

class ChapterPagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    if (HasFatalFailure()) return;
    SetItemValue(context_, items::wdmChapterMax, 10);
    SetItemValue(context_, items::wdmChapterTrayMax, 2);
    ASSERT_NE(GetChapterTable(context_), nullptr);
  }
  void TearDown() override {
    for (auto window = opened_.rbegin(); window != opened_.rend(); ++window) {
      if (IsWindow(*window)) DestroyWindow(*window);
    }
    FeaturePageTest::TearDown();
  }
  HWND OpenPage(uint16_t page_id) {
    if (GetResourceModule(context_) == nullptr) return nullptr;
    if (frame_ == nullptr) {
      frame_ = CreateWindowExW(0, u"STATIC", u"Frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
      opened_.push_back(frame_);
    }
    context_->state->engine.current_page_id = page_id;
    HWND window = CreateDialogParamW(GetResourceModule(context_), MAKEINTRESOURCEW(page_id), frame_,
                                     DescriptionDialogProc, reinterpret_cast<LPARAM>(context_));
    if (window != nullptr) opened_.push_back(window);
    standin::ui::DispatchPending();
    return window;
  }
  std::vector<std::u16string> ComboTexts(HWND combo) {
    std::vector<std::u16string> texts;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[kScratchTextChars] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(text);
    }
    return texts;
  }
  HWND OpenEditor() {
    if (GetResourceModule(context_) == nullptr) return nullptr;
    frame_ = CreateWindowExW(0, u"STATIC", u"Frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    opened_.push_back(frame_);
    context_->state->engine.current_page_id = kPageChapterEditor;
    HWND window = CreateDialogParamW(GetResourceModule(context_), MAKEINTRESOURCEW(kPageChapterEditor), frame_,
                                     DescriptionDialogProc, reinterpret_cast<LPARAM>(context_));
    if (window != nullptr) opened_.push_back(window);
    standin::ui::DispatchPending();
    // The settings load at the first page may have changed the limits.
    SetItemValue(context_, items::wdmChapterMax, 10);
    SetItemValue(context_, items::wdmChapterTrayMax, 2);
    return window;
  }
  std::u16string Text(UINT id) {
    WCHAR text[kScratchTextChars] = {};
    LoadResourceString(context_, id, text, kScratchTextChars, 0);
    return text;
  }
  // The Delete button's greyed state as event 3 decides it.
  bool DeleteGreyed(PageDescriptor* page) {
    DialogItem* button = FindDialogItem(context_, page, kDeleteButton);
    if (button == nullptr) return false;
    button->state = 0;
    GreyedStateEventRecord record{button, page, 0};
    EXPECT_EQ(ChapterEventHook(context_, kEventGreyedState, &record, nullptr), 1);
    return record.handled == 1 && (button->state & 0x0C) == 0x04;
  }
  // A resource string as the pages load it (decorated).
  std::u16string Decorated(UINT id) {
    WCHAR text[kScratchTextChars] = {};
    LoadResourceString(context_, id, text, kScratchTextChars, 1);
    return text;
  }
  // A tray list control of a page, on a combo box of its own; the tray
  // rules of the document's paper source stand in for the page's tray item.
  // False when the model has no such rules.
  bool MakeTrayList(uint16_t page_id, uint16_t control_id, PageDescriptor* page, DialogItem* control) {
    HWND frame =
        CreateWindowExW(0, u"STATIC", u"Frame", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    opened_.push_back(frame);
    *page = PageDescriptor{};
    page->page_id = page_id;
    page->window = frame;
    *control = DialogItem{};
    control->control_id = control_id;
    control->window = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 80, frame, nullptr,
                                      nullptr, nullptr);
    GetItemValue(context_, items::dmDefaultSource, &control->descriptor);
    control->node = GetItemNode(items::dmDefaultSource, context_);
    return control->descriptor != nullptr && control->node != nullptr;
  }
  // The list's entries after the control's initialisation.
  std::vector<std::u16string> FillTrayList(PageDescriptor* page, DialogItem* control) {
    EXPECT_EQ(ChapterItemHook(context_, page, control, WM_INITDIALOG, 0, 0, nullptr), 1);
    return ComboTexts(control->window);
  }
  // The entries with the note of each entry appended (0: none).
  std::vector<std::u16string> Noted(const std::vector<std::u16string>& plain, const std::vector<UINT>& notes) {
    std::vector<std::u16string> expected = plain;
    for (size_t i = 0; i < expected.size() && i < notes.size(); ++i)
      if (notes[i] != 0) expected[i] += u"   " + Decorated(notes[i]);
    return expected;
  }
  std::vector<HWND> opened_;
  HWND frame_ = nullptr;
};

TEST_F(ChapterPagesTest, AddAndDeleteWorkOnTheEditorsList) {
  HWND window = OpenEditor();
  if (window == nullptr) GTEST_SKIP() << "no layout of the chapter editor";
  PageDescriptor* page = FindDialogPage(context_, kPageChapterEditor);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(window, kChapterList);
  ASSERT_NE(list, nullptr);
  // One row per possible chapter, the first selected; each row's item data
  // is its chapter's index.
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), GetChapterMax(context_));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  for (int32_t row = 0; row < GetChapterMax(context_); ++row)
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0), row) << "row " << row;
  EXPECT_TRUE(DeleteGreyed(page));  // no chapter yet

  // Add: the pages join the list and the last chapter's row is selected.
  SetItemValue(context_, items::wdmChapterKind, 1);
  SetItemTextByNumber(context_, items::wdmChapterPage, u"3,1-2");
  EXPECT_EQ(ChapterAction(context_, kActionAddChapters, nullptr), 1);
  EXPECT_EQ(GetChapterCount(context_), 3);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(DeleteGreyed(page));

  // A refused Add shows its message and leaves the list.
  const size_t boxes = ui::MessageBoxes().size();
  SetItemTextByNumber(context_, items::wdmChapterPage, u"1 2");
  EXPECT_EQ(ChapterAction(context_, kActionAddChapters, nullptr), 1);
  ASSERT_EQ(ui::MessageBoxes().size(), boxes + 1);
  EXPECT_EQ(ui::MessageBoxes().back().text, Text(kMsgChapterBadCharacter));
  EXPECT_EQ(GetChapterCount(context_), 3);

  // A row beyond the last chapter greys Delete.
  SendMessageW(list, LB_SETCURSEL, 5, 0);
  EXPECT_TRUE(DeleteGreyed(page));

  // Delete of the last row (confirmed) selects the row before it.
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  EXPECT_EQ(ChapterAction(context_, kActionDeleteChapter, nullptr), 1);
  EXPECT_EQ(ui::MessageBoxes().back().text, Text(10064));
  EXPECT_EQ(GetChapterCount(context_), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);

  EXPECT_EQ(ChapterAction(context_, kActionDeleteAllChapters, nullptr), 1);
  EXPECT_EQ(GetChapterCount(context_), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(DeleteGreyed(page));
}

// The editor run as the user runs it: pages typed and added, a row chosen,
// and the Delete button clicked. Cancel of the confirmation keeps the
// chapter; OK removes the chosen one.
TEST_F(ChapterPagesTest, DeleteButtonRemovesTheChosenChapterOnceConfirmed) {
  if (GetResourceModule(context_) == nullptr) GTEST_SKIP() << "no layout of the chapter editor";
  SetItemValue(context_, items::wdmChapterKind, 0);
  std::vector<int> pages_after_cancel;
  std::vector<int> pages_after_ok;
  const auto pages = [&] {
    std::vector<int> list;
    for (int32_t i = 0; ChapterRecord* record = GetChapterRecord(context_, i); ++i) list.push_back(record->page);
    return list;
  };
  const auto delete_button_has_rules = [&] {
    PageDescriptor* page = FindDialogPage(context_, kPageChapterEditor);
    DialogItem* button = page != nullptr ? FindDialogItem(context_, page, kDeleteButton) : nullptr;
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->action_number, kActionDeleteChapter);
    // The button acts only through its rules node in the model description.
    ASSERT_NE(button->node, nullptr) << "the model description has no rules for the Delete button";
  };
  size_t boxes = 0;
  ui::Run([&] {
    // The settings load at the first page may have changed the limits.
    SetItemValue(context_, items::wdmChapterMax, 10);
    SetItemValue(context_, items::wdmChapterTrayMax, 2);
    delete_button_has_rules();
    if (HasFatalFailure()) ui::ClearSteps();
  });
  ui::Click(ui::Control(2776));
  ui::Type(u"2,4,6");
  ui::Click(ui::Control(4190));
  ui::Select(ui::Control(kChapterList), 1);
  ui::Run([&] { boxes = ui::MessageBoxes().size(); });
  ui::Click(ui::Control(kDeleteButton));
  ui::Click(ui::Control(IDCANCEL));  // of the confirmation
  ui::Run([&] { pages_after_cancel = pages(); });
  ui::Click(ui::Control(kDeleteButton));
  ui::Click(ui::Control(IDOK));  // of the confirmation
  ui::Run([&] { pages_after_ok = pages(); });
  ui::Click(ui::Control(IDOK));  // of the editor
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, kPageChapterEditor, nullptr), IDOK);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(pages_after_cancel, (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(pages_after_ok, (std::vector<int>{2, 6}));
  const std::vector<ui::MessageBoxRecord> shown = ui::MessageBoxes();
  ASSERT_EQ(shown.size(), boxes + 2);
  for (size_t i = boxes; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, Text(10064));
    EXPECT_FALSE(shown[i].by_default);
  }
  EXPECT_EQ(shown[boxes].answer, IDCANCEL);
  EXPECT_EQ(shown[boxes + 1].answer, IDOK);
  EXPECT_EQ(GetChapterCount(context_), 2);
}

// Rows are laid out over the row's own width from its left edge; the
// overview never highlights a row.
TEST_F(ChapterPagesTest, RowsDrawTheirColumnsFromTheRowsLeftEdge) {
  PaintSurface surface(440, 20);
  const RECT area{100, 0, 420, 20};  // 320 wide
  struct Case {
    uint16_t page_id;
    UINT state;
    int background;
  } cases[] = {
      {kPageChapterEditor, 0, COLOR_WINDOW},
      {kPageChapterEditor, ODS_SELECTED, COLOR_HIGHLIGHT},
      {1042, ODS_SELECTED, COLOR_BTNFACE},
  };
  for (const Case& c : cases) {
    PageDescriptor page{};
    page.page_id = c.page_id;
    DialogItem list{};
    list.control_id = c.page_id == 1042 ? 2813 : kChapterList;
    // Row 6 holds no chapter: only its number is drawn.
    DRAWITEMSTRUCT item = DrawItemOf(&list, 5, ODA_DRAWENTIRE, c.state, surface.dc, area, 0);
    EXPECT_EQ(ChapterItemHook(context_, &page, &list, WM_DRAWITEM, list.control_id, reinterpret_cast<LPARAM>(&item),
                              nullptr),
              1);
    EXPECT_EQ(surface.At(300, 3), GetSysColor(c.background)) << c.page_id;
    // The column lines: one pixel left of 24/320 and 142/320 of the width.
    EXPECT_NE(surface.At(123, 3), GetSysColor(c.background)) << c.page_id;
    EXPECT_NE(surface.At(241, 3), GetSysColor(c.background)) << c.page_id;
    EXPECT_EQ(surface.At(125, 3), GetSysColor(c.background)) << c.page_id;
    EXPECT_EQ(GetTextColor(surface.dc), GetSysColor(COLOR_MENUTEXT));
  }
}

// The cover tray list marks the device's default cover tray, once the
// device told it.
TEST_F(ChapterPagesTest, CoverTrayListNotesTheDevicesDefaultTray) {
  HWND frame = CreateWindowExW(0, u"STATIC", u"Frame", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  opened_.push_back(frame);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 80, frame, nullptr,
                               nullptr, nullptr);
  PageDescriptor page{};
  page.page_id = 1030;
  page.window = frame;
  DialogItem control{};
  control.control_id = 2440;
  control.window = combo;
  // The tray rules of the document's paper source stand in for a cover tray item.
  GetItemValue(context_, items::dmDefaultSource, &control.descriptor);
  control.node = GetItemNode(items::dmDefaultSource, context_);
  if (control.descriptor == nullptr || control.node == nullptr) GTEST_SKIP() << "no tray rules";
  auto fill = [&] {
    EXPECT_EQ(ChapterItemHook(context_, &page, &control, WM_INITDIALOG, 0, 0, nullptr), 1);
    return ComboTexts(combo);
  };
  const std::vector<std::u16string> plain = fill();
  if (plain.size() < 2) GTEST_SKIP() << "fewer than two cover trays offered";
  const auto value = static_cast<ItemValue>(SendMessageW(combo, CB_GETITEMDATA, 1, 0));
  SetItemValue(context_, items::tdmCoverDefTray, UnmapItemValue(context_, control.descriptor, value));
  EXPECT_EQ(fill(), plain);  // the device has not told its default tray
  SetItemValue(context_, items::tdmBidiFunc, 1);
  const std::vector<std::u16string> noted = fill();
  ASSERT_EQ(noted.size(), plain.size());
  for (size_t i = 0; i < noted.size(); ++i) {
    EXPECT_EQ(noted[i], i == 1 ? plain[i] + u"   " + Text(916) : plain[i]) << i;
  }
}

// Switching chapters on warns when the document's paper source is a
// chapter's tray, never with the automatic source.
TEST_F(ChapterPagesTest, ChaptersOnWarnWhenTheSourceIsAChapterTray) {
  HWND frame = CreateWindowExW(0, u"STATIC", u"Frame", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  opened_.push_back(frame);
  HWND box = CreateWindowExW(0, u"BUTTON", u"Chapters", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 100, 20, frame, nullptr,
                             nullptr, nullptr);
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  PageDescriptor page{};
  page.page_id = 1042;
  page.window = frame;
  DialogItem control{};
  control.control_id = 2726;
  control.window = box;
  ChapterRecord* table = GetChapterTable(context_);
  table[0] = ChapterRecord{4, 3, 0, 0, {}};
  SetItemValue(context_, items::wdmChapterNum, 1);
  struct Case {
    ItemValue source;
    bool warns;
  } cases[] = {{3, true}, {4, false}, {7, false}};
  for (const Case& c : cases) {
    SetItemValue(context_, items::dmDefaultSource, c.source);
    const size_t boxes = ui::MessageBoxes().size();
    EXPECT_EQ(ChapterItemHook(context_, &page, &control, WM_COMMAND, MAKEWPARAM(2726, BN_CLICKED),
                              reinterpret_cast<LPARAM>(box), nullptr),
              0);
    EXPECT_EQ(ui::MessageBoxes().size(), boxes + (c.warns ? 1 : 0)) << c.source;
    if (c.warns) {
      EXPECT_EQ(ui::MessageBoxes().back().text, Text(10074));
    }
  }
  // Other pages are not the module's.
  page.page_id = 1002;
  SetItemValue(context_, items::dmDefaultSource, 3);
  const size_t boxes = ui::MessageBoxes().size();
  EXPECT_EQ(ChapterItemHook(context_, &page, &control, WM_COMMAND, MAKEWPARAM(2726, BN_CLICKED), 0, nullptr), 0);
  EXPECT_EQ(ui::MessageBoxes().size(), boxes);
}

// Every inserted sheet's tray list notes the device's default tray of that
// sheet, by the sheet's own bit of the device's tray functions.
TEST_F(ChapterPagesTest, EachCoverTrayListNotesItsOwnDefaultTray) {
  const struct {
    uint16_t page_id;
    uint16_t control_id;
    ItemNumber default_tray;
    uint64_t bit;
    UINT note;
  } lists[] = {
      {1030, 2440, items::tdmCoverDefTray, 1, 916},
      {1043, 2752, items::tdmCoverDefTray, 1, 916},
      {1031, 2443, items::tdmMPDefTray, 2, 911},
      {4014, 2846, items::tdmReverseCoverDefTray, 64, 919},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.control_id);
    PageDescriptor page{};
    DialogItem control{};
    if (!MakeTrayList(list.page_id, list.control_id, &page, &control)) GTEST_SKIP() << "no tray rules";
    for (ItemNumber item : {items::tdmCoverDefTray, items::tdmMPDefTray, items::tdmReverseCoverDefTray})
      SetItemValue(context_, item, 0);
    SetItemValue(context_, items::tdmBidiFunc, 0);
    const std::vector<std::u16string> plain = FillTrayList(&page, &control);
    if (plain.size() < 3) GTEST_SKIP() << "fewer than three trays offered";
    const auto value = static_cast<ItemValue>(SendMessageW(control.window, CB_GETITEMDATA, 2, 0));
    SetItemValue(context_, list.default_tray, UnmapItemValue(context_, control.descriptor, value));
    // Every other sheet's bit: the device did not tell this sheet's tray.
    SetItemValue(context_, items::tdmBidiFunc, (1 | 2 | 4 | 8 | 16 | 64) & ~list.bit);
    EXPECT_EQ(FillTrayList(&page, &control), plain);
    SetItemValue(context_, items::tdmBidiFunc, list.bit);
    EXPECT_EQ(FillTrayList(&page, &control), Noted(plain, {0, 0, list.note}));
    // The current value stays selected.
    const LRESULT selected = SendMessageW(control.window, CB_GETCURSEL, 0, 0);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(static_cast<ItemValue>(SendMessageW(control.window, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0)),
              GetDialogItemValue(context_, &control));
  }
}

// The chapter tray list notes the separator set a tray serves: by the
// device's default tray of the set (only while the tray limit lets chapters
// use that many trays) or by the set's tray bits; set 1 before 2 before 3.
TEST_F(ChapterPagesTest, ChapterTrayListNotesTheSeparatorSets) {
  PageDescriptor page{};
  DialogItem control{};
  if (!MakeTrayList(kPageChapterEditor, 2771, &page, &control)) GTEST_SKIP() << "no tray rules";
  auto clear = [&] {
    for (ItemNumber item : {items::tdmChapterDefTray1, items::tdmChapterDefTray2, items::tdmChapterDefTray3,
                            items::tdmTrayChapterSep1, items::tdmTrayChapterSep2, items::tdmTrayChapterSep3,
                            items::tdmBidiFunc})
      SetItemValue(context_, item, 0);
  };
  clear();
  const std::vector<std::u16string> plain = FillTrayList(&page, &control);
  if (plain.size() < 3) GTEST_SKIP() << "fewer than three trays offered";
  std::vector<ItemValue> stored;
  std::vector<uint32_t> bits;
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto value = static_cast<uint16_t>(SendMessageW(control.window, CB_GETITEMDATA, i, 0));
    stored.push_back(UnmapItemValue(context_, control.descriptor, value));
    bits.push_back(GetTrayIndex(value));
  }
  // The entry of the highest tray index: its bit lies in the upper half of
  // a set.
  const auto high = static_cast<int>(std::max_element(bits.begin(), bits.end()) - bits.begin());
  ASSERT_GE(bits[static_cast<size_t>(high)], 16u);
  const int last = static_cast<int>(plain.size()) - 1;

  struct Case {
    const char* what;
    uint64_t bidi;
    int64_t tray_max;
    int defaults[3];    // entry whose stored value is the set's default tray, -1 none
    int separators[3];  // entry whose tray bit the set holds, -1 none
    std::vector<std::pair<int, UINT>> notes;
  };
  const Case cases[] = {
      {"default tray 1 known", 4, 1, {1, -1, -1}, {-1, -1, -1}, {{1, 912}}},
      {"default tray 1 not known", 8 | 16, 3, {1, -1, -1}, {-1, -1, -1}, {}},
      {"no tray for chapters", 4, 0, {1, -1, -1}, {-1, -1, -1}, {}},
      {"default tray 2 beyond one tray", 8, 1, {-1, 1, -1}, {-1, -1, -1}, {}},
      {"default tray 2", 8, 2, {-1, 1, -1}, {-1, -1, -1}, {{1, 913}}},
      {"default tray 3 beyond two trays", 16, 2, {-1, -1, 2}, {-1, -1, -1}, {}},
      {"default tray 3", 16, 3, {-1, -1, 2}, {-1, -1, -1}, {{2, 914}}},
      {"separator set 1", 0, 0, {-1, -1, -1}, {2, -1, -1}, {{2, 912}}},
      {"separator set 2, high tray", 0, 0, {-1, -1, -1}, {-1, high, -1}, {{high, 913}}},
      {"separator set 3, high tray", 0, 0, {-1, -1, -1}, {-1, -1, high}, {{high, 914}}},
      {"set 1 before set 2", 4 | 8, 3, {1, 1, -1}, {-1, last, last}, {{1, 912}, {last, 913}}},
      {"default before a later set", 16, 3, {-1, -1, 0}, {0, -1, -1}, {{0, 912}}},
  };
  constexpr ItemNumber kDefaults[] = {items::tdmChapterDefTray1, items::tdmChapterDefTray2,
                                      items::tdmChapterDefTray3};
  constexpr ItemNumber kSeparators[] = {items::tdmTrayChapterSep1, items::tdmTrayChapterSep2,
                                        items::tdmTrayChapterSep3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    SetItemValue(context_, items::tdmBidiFunc, c.bidi);
    SetItemValue(context_, items::wdmChapterTrayMax, static_cast<ItemValue>(c.tray_max));
    for (int set = 0; set < 3; ++set) {
      if (c.defaults[set] >= 0) SetItemValue(context_, kDefaults[set], stored[static_cast<size_t>(c.defaults[set])]);
      if (c.separators[set] >= 0)
        SetItemValue(context_, kSeparators[set], ItemValue{1} << bits[static_cast<size_t>(c.separators[set])]);
    }
    std::vector<UINT> notes(plain.size(), 0);
    for (const auto& [entry, note] : c.notes) notes[static_cast<size_t>(entry)] = note;
    EXPECT_EQ(FillTrayList(&page, &control), Noted(plain, notes));
  }
}

// Event 10 of the device's tray query, broadcast through the interface
// DLL's modules, sets the chapter default trays to the device's tray 3.
TEST_F(ChapterPagesTest, TrayQueryStartSetsTheChapterDefaultTrays) {
  const uint16_t tray = MapDeviceTrayCode(3);
  ASSERT_NE(tray, 0);
  constexpr ItemNumber kDefaults[] = {items::tdmChapterDefTray1, items::tdmChapterDefTray2,
                                      items::tdmChapterDefTray3};
  for (ItemNumber item : kDefaults) SetItemValue(context_, item, 0);
  BroadcastEvent(context_, kEventTrayDetailsRead, nullptr);
  for (ItemNumber item : kDefaults) EXPECT_EQ(GetItemValue(context_, item), ItemValue{tray}) << item;
}

// The tray labels of the cover and chapter pages paint the tray of their
// bound value through their painter; a label on another page, or any
// other control, is not theirs.
TEST_F(ChapterPagesTest, TrayLabelsPaintTheirTrayThroughTheirPainter) {
  std::vector<DialogItem> cover = {Control(2458, kTypeStatic, items::dmDefaultSource),
                                   Control(2459, kTypeStatic, items::dmDefaultSource),
                                   Control(2463, kTypeStatic, items::dmDefaultSource),
                                   Control(2440, kTypeStatic, items::dmDefaultSource),
                                   Control(2168, kTypeStatic, items::dmPaperSize),
                                   Control(2170, kTypeStatic, items::tdmMediaType)};
  std::vector<DialogItem> chapters = {Control(2772, kTypeStatic, items::dmDefaultSource),
                                      Control(2782, kTypeStatic, items::dmDefaultSource)};
  std::vector<DialogItem> other = {Control(2458, kTypeStatic, items::dmDefaultSource)};
  UsePages({{1030, cover}, {kPageChapterEditor, chapters}, {1002, other}});
  for (uint16_t id : {uint16_t{1030}, kPageChapterEditor, uint16_t{1002}}) SheetTest::OpenPage(Page(id));
  BindPages(context_);
  // Tray 1 of the document's paper source, with its paper and media.
  SetItemValue(context_, items::dmDefaultSource, 1);
  const auto tray = static_cast<int32_t>(
      GetTrayIndex(static_cast<uint16_t>(GetItemValueMapped(context_, items::dmDefaultSource))));
  ASSERT_LT(tray, 29);
  SetItemValue(context_, static_cast<ItemNumber>(items::tdmTray1Paper + tray), 9);
  SetItemValue(context_, static_cast<ItemNumber>(items::tdmTray1Media + tray), 2);
  const std::u16string name = Decorated(static_cast<UINT>(GetItemValueMapped(context_, items::dmDefaultSource)));
  ASSERT_FALSE(name.empty());
  const std::u16string with_separator = name + Decorated(854);
  const std::u16string media =
      u"/" + Decorated(static_cast<UINT>(MapItemValue(context_, FindItem(context_, items::tdmMediaType), 2)));

  enum Painted { kFull, kNoMedia, kNameOnly, kNone };
  const struct {
    uint16_t page_id;
    uint16_t control_id;
    Painted painted;
  } cases[] = {
      {1030, 2458, kFull},    {1030, 2459, kNoMedia},  {1030, 2463, kNameOnly},         {1030, 2440, kNone},
      {kPageChapterEditor, 2772, kFull}, {kPageChapterEditor, 2782, kNoMedia}, {1002, 2458, kNone},
  };
  PaintSurface surface(200, 20);
  context_->state->engine.paint_dc = surface.dc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control_id);
    PageDescriptor* page = Page(c.page_id);
    DialogItem* label = ControlOf(page, c.control_id);
    ASSERT_NE(label, nullptr);
    ClearDrawCalls();
    const LONG_PTR answer = ChapterItemHook(context_, page, label, WM_PAINT, 0, 0, nullptr);
    std::vector<std::u16string> lines;
    for (const DrawCall& call : CallsNamed("ExtTextOutW")) lines.push_back(call.text);
    switch (c.painted) {
      case kFull:
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(lines, (std::vector<std::u16string>{with_separator, media}));
        break;
      case kNoMedia:
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(lines, (std::vector<std::u16string>{with_separator}));
        break;
      case kNameOnly:
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(lines, (std::vector<std::u16string>{name}));
        break;
      case kNone:
        EXPECT_EQ(answer, 0);
        EXPECT_TRUE(lines.empty());
        break;
    }
    // Messages the painters do not paint on pass on.
    if (c.painted != kNone) {
      EXPECT_EQ(ChapterItemHook(context_, page, label, WM_COMMAND, 0, 0, nullptr), 0);
    }
  }
  context_->state->engine.paint_dc = nullptr;
}

// A filled row shows its number, page (or range text), kind, and for kinds
// 0 and 3 the tray and print setting, one column each from the row's left
// edge; rows past the last chapter show only their numbers. The overview
// draws every row in the button-face colour with grey text.
TEST_F(ChapterPagesTest, RowsShowTheirChapterInFiveColumns) {
  ChapterRecord range{7, 3, kChapterKindRange, 2, {}};
  std::char_traits<char16_t>::copy(range.range_text, u"7-9", 3);
  const ChapterRecord records[] = {
      {3, 1, 0, 1, {}}, {5, 2, 1, 0, {}}, range, {11, 2, 0, 0, {}}, {12, 1, 2, 0, {}},
  };
  ChapterRecord* table = GetChapterTable(context_);
  std::copy(std::begin(records), std::end(records), table);
  SetItemValue(context_, items::wdmChapterNum, std::size(records));
  ItemDescriptor* tray_item = nullptr;
  GetItemValue(context_, items::wdmChapterTray, &tray_item);
  ASSERT_NE(tray_item, nullptr);
  auto tray = [&](ItemValue stored) { return Decorated(static_cast<UINT>(MapItemValue(context_, tray_item, stored))); };
  ASSERT_FALSE(tray(1).empty());
  ASSERT_NE(tray(1), tray(3));
  const std::vector<std::vector<std::u16string>> rows = {
      {u"1", u"3", Decorated(906), tray(1), Decorated(909)},
      {u"2", u"5", Decorated(907), u"", u""},
      {u"3", u"7-9", Decorated(13770), tray(3), Decorated(910)},
      {u"4", u"11", Decorated(906), tray(2), Decorated(915)},
      {u"5", u"12", Decorated(908), u"", u""},
      {u"6", u"", u"", u"", u""},
      {u"10", u"", u"", u"", u""},
  };
  const UINT row_ids[] = {0, 1, 2, 3, 4, 5, 9};

  PaintSurface surface(440, 20);
  const RECT area{100, 0, 420, 20};  // 320 wide: columns at 0, 24, 50, 142 and 246
  const LONG starts[] = {100, 124, 150, 242, 346};
  const struct {
    uint16_t page_id;
    uint16_t list_id;
    UINT state;
    int background;
    int text;
  } looks[] = {
      {kPageChapterEditor, kChapterList, 0, COLOR_WINDOW, COLOR_MENUTEXT},
      {kPageChapterEditor, kChapterList, ODS_SELECTED, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT},
      {1042, 2813, 0, COLOR_BTNFACE, COLOR_GRAYTEXT},
      {1042, 2813, ODS_SELECTED, COLOR_BTNFACE, COLOR_GRAYTEXT},
  };
  for (const auto& look : looks) {
    PageDescriptor page{};
    page.page_id = look.page_id;
    DialogItem list{};
    list.control_id = look.list_id;
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(testing::Message() << "page " << look.page_id << " state " << look.state << " row " << row_ids[r]);
      ClearDrawCalls();
      DRAWITEMSTRUCT item = DrawItemOf(&list, row_ids[r], ODA_DRAWENTIRE, look.state, surface.dc, area, 0);
      EXPECT_EQ(ChapterItemHook(context_, &page, &list, WM_DRAWITEM, list.control_id,
                                reinterpret_cast<LPARAM>(&item), nullptr),
                1);
      const std::vector<DrawCall> texts = CallsNamed("DrawTextW");
      ASSERT_EQ(texts.size(), 5u);
      for (size_t column = 0; column < 5; ++column) {
        EXPECT_EQ(texts[column].text, rows[r][column]) << column;
        EXPECT_EQ(texts[column].rect.left, starts[column]) << column;
        EXPECT_EQ(texts[column].rect.right, area.right) << column;
        EXPECT_EQ(texts[column].colour, GetSysColor(look.text)) << column;
      }
      EXPECT_EQ(surface.At(418, 1), GetSysColor(look.background));
      EXPECT_EQ(GetTextColor(surface.dc), GetSysColor(COLOR_MENUTEXT));
    }
  }
}

}  // namespace
}  // namespace tqdx::test

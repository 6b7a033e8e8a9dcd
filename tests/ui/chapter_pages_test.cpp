// The chapter editor on the model's own layout: the list rows, the Add and
// Delete actions with their messages, and the Delete button's greyed state.
#include "code64/ui64/pages/chapter_pages.h"

#include <gtest/gtest.h>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/chapters.h"
#include "code64/ui64/pages/module_table.h"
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
  // One row per possible chapter, the first selected.
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), GetChapterMax(context_));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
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

}  // namespace
}  // namespace tqdx::test

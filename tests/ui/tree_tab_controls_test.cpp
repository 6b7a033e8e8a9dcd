// The overview tree of pages and their settings' values, and tab controls that show
// one group of the page's controls per tab.
#include "code64/ui64/sheet/tree_tab_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/control_types.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// One item of a tree view with its children.
struct TreeNode {
  std::u16string text;
  LPARAM data = 0;
  std::vector<TreeNode> children;
};

std::vector<TreeNode> ReadTree(HWND tree, HTREEITEM first) {
  std::vector<TreeNode> nodes;
  for (HTREEITEM item = first; item != nullptr;
       item = reinterpret_cast<HTREEITEM>(
           SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    WCHAR text[256] = {};
    TVITEMW read{};
    read.mask = TVIF_TEXT | TVIF_PARAM;
    read.hItem = item;
    read.pszText = text;
    read.cchTextMax = 256;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
    const auto child = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    nodes.push_back(TreeNode{text, read.lParam, ReadTree(tree, child)});
  }
  return nodes;
}

std::vector<TreeNode> ReadTree(HWND tree) {
  return ReadTree(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
}

std::vector<std::u16string> TextsOf(const std::vector<TreeNode>& nodes) {
  std::vector<std::u16string> texts;
  for (const TreeNode& node : nodes) texts.push_back(node.text);
  return texts;
}

class TreeTabControlsTest : public SheetTest {
 protected:
  static bool IsShown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
};

// The overview names each tab of the sheet by its caption in the language
// module (the dialogs the pages open are left out) and
// each setting by the label a user reads beside its control, with the
// value as the page shows it; a radio pair that nothing names (no label,
// no settings summary among these pages) reads as its chosen button alone.
// Controls that show no value of a setting (a label, a control the layout
// hides, a list whose value is a bare number) and pages left without a row
// are not listed; a setting shown twice is listed once.
TEST_F(TreeTabControlsTest, TheTreeListsEachPagesSettingsByTheirNamesAndValues) {
  DialogItem billing = Control(3238, kTypeStatic);
  billing.symbol_id = FindSymbolByName("ZKP_IDC_BASIC_STATUS_BILLINGCODE")->id;
  // The custom input size's length, which the page shows in the display
  // unit.
  DialogItem length = Control(2682, kTypeNumericEdit, items::tdmPaperFreeSizeLength);
  length.flags |= kDialogItemLength;
  UsePages({{1002,
             {Control(2017, kTypeCombo, items::dmPaperSize), Control(2026, kTypeRadio, items::dmOrientation),
              Control(2001, kTypeStatic), billing, Control(2388, kTypeEdit, items::wdmPresetName),
              Control(2053, kTypeCombo, items::tdmOutPaperSize), Control(2023, kTypeCombo, items::tdmOutPaperSize),
              Control(2014, kTypeEdit, items::dmCopies)}},
            {1003, {Control(2089, kTypeChoiceCombo, items::tdmWmID), Control(2088, kTypeCheckBox,
                                                                                items::tdmFuncSelectWaterMark)}},
            {1011, {}},
            {1041, {length}},
            {1035, {Control(2490, kTypeTree)}}});
  PageDescriptor* page = Page(1035);
  OpenPage(page);
  BindDialogItems(context_);
  DialogItem* tree = ControlOf(page, 2490);
  // Basic and Edit are tabs of the document sheet.
  Page(1002)->flags |= 0x0001;
  Page(1003)->flags |= 0x0001;

  Set(items::dmCopies, 3);
  SetItemText(context_, FindItem(context_, items::wdmPresetName), u"My settings");
  // A refill starts over: the tree is listed once however often it fills.
  for (int fill = 0; fill < 2; ++fill) EXPECT_EQ(FillItemTree(context_, page, tree), 0);

  const std::vector<TreeNode> roots = ReadTree(tree->window);
  // The custom input size is a dialog, no tab of the sheet: its length is
  // not listed, whatever it holds.
  ASSERT_EQ(TextsOf(roots), (std::vector<std::u16string>{u"Basic", u"Edit"}));
  EXPECT_EQ(TextsOf(roots[0].children),
            (std::vector<std::u16string>{u"Paper size: A4", u"Portrait", u"Name: My settings",
                                         u"Output size: Same as paper size", u"Copies: 3"}));
  // The stamp switch and the stamp list beside it, named alike, are one
  // row: "Off" while the switch is off.
  EXPECT_EQ(TextsOf(roots[1].children), std::vector<std::u16string>{u"Stamp: Off"});
  for (const TreeNode& row : roots[0].children) {
    EXPECT_EQ(row.text.find(u"ZKP_"), std::u16string::npos);
    EXPECT_EQ(row.text.find(u'\uFF1A'), std::u16string::npos);
  }
  // Every item carries the context.
  for (const TreeNode& root : roots) {
    EXPECT_EQ(root.data, reinterpret_cast<LPARAM>(context_));
    for (const TreeNode& child : root.children) EXPECT_EQ(child.data, reinterpret_cast<LPARAM>(context_));
  }
  // Switched on, the row reads the list's choice in place of "On": here
  // a stamp of no known kind, which the list names "None".
  Set(items::tdmFuncSelectWaterMark, 1);
  EXPECT_EQ(FillItemTree(context_, page, tree), 0);
  EXPECT_EQ(TextsOf(ReadTree(tree->window)[1].children), std::vector<std::u16string>{u"Stamp: None"});
  Set(items::tdmFuncSelectWaterMark, 0);
  // The tree's message handler takes nothing.
  EXPECT_EQ(OnItemTreeMessage(context_, page, tree, WM_LBUTTONDOWN, 0, 0), 0);

  // A length on a page the sheet shows as a tab (the document sheet's page
  // flag set here on the custom input size) reads in the display unit
  // (millimetres here) with its name, not in the 1/1200 inch it is kept in.
  Page(1041)->flags |= 0x0001;
  EXPECT_EQ(FillItemTree(context_, page, tree), 0);
  const std::vector<TreeNode> with_length = ReadTree(tree->window);
  ASSERT_EQ(with_length.size(), 3u);
  EXPECT_EQ(TextsOf(with_length[2].children), std::vector<std::u16string>{u"Length: 297.0 mm"});
}

// Three tabs over four controls; control 3001 is in the first and last
// group.
class TabControlTest : public TreeTabControlsTest {
 protected:
  void SetUp() override {
    TreeTabControlsTest::SetUp();
    DialogItem tabs = Control(kTabs, kTypeTabs);
    tabs.extra = &record_;
    UsePages({{1002,
               {tabs, Control(3001, kTypeStatic), Control(3002, kTypeStatic), Control(3003, kTypeStatic),
                Control(3004, kTypeStatic)}}});
    page_ = Page(1002);
    OpenPage(page_);
    tabs_ = ControlOf(page_, kTabs);
  }
  std::vector<bool> Shown() {
    std::vector<bool> shown;
    for (uint16_t id : {3001, 3002, 3003, 3004}) shown.push_back(IsShown(ControlOf(page_, id)->window));
    return shown;
  }
  void ShowAll(bool shown) {
    for (uint16_t id : {3001, 3002, 3003, 3004}) ShowWindow(ControlOf(page_, id)->window, shown ? SW_SHOW : SW_HIDE);
  }
  LONG_PTR Notify(HWND from, UINT code) {
    NMHDR header{from, kTabs, code};
    return OnTabNotify(context_, page_, tabs_, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&header));
  }

  static constexpr uint16_t kTabs = 2900;
  static constexpr uint16_t kLabels[3] = {2026, 2027, 2111};
  const uint16_t first_[2] = {3001, 3002};
  const uint16_t second_[1] = {3003};
  const uint16_t third_[2] = {3004, 3001};
  const TabRecord groups_[3] = {{kLabels[0], 2, first_}, {kLabels[1], 1, second_}, {kLabels[2], 2, third_}};
  ExtraRecordKind6 record_{kExtraTabs, 3, groups_};
  PageDescriptor* page_ = nullptr;
  DialogItem* tabs_ = nullptr;
};

TEST_F(TabControlTest, TheFillListsOneTabPerGroupAndShowsTheFirstGroup) {
  ShowAll(true);
  for (int fill = 0; fill < 2; ++fill) EXPECT_EQ(FillTabControl(context_, page_, tabs_), 0);

  ASSERT_EQ(SendMessageW(tabs_->window, TCM_GETITEMCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    WCHAR text[64] = {};
    TCITEMW tab{};
    tab.mask = TCIF_TEXT | TCIF_PARAM;
    tab.pszText = text;
    tab.cchTextMax = 64;
    SendMessageW(tabs_->window, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&tab));
    WCHAR label[64] = {};
    LoadResourceString(context_, kLabels[i], label, 64, 1);
    EXPECT_EQ(std::u16string(text), std::u16string(label)) << i;
    EXPECT_EQ(tab.lParam, reinterpret_cast<LPARAM>(context_)) << i;
  }
  EXPECT_EQ(Shown(), (std::vector<bool>{true, true, false, false}));
}

TEST_F(TabControlTest, ASelectionChangeShowsOnlyTheChosenGroup) {
  FillTabControl(context_, page_, tabs_);
  struct Case {
    const char* what;
    bool shown_before;
    int tab;
    std::vector<bool> shown;
  };
  const Case cases[] = {
      {"the last tab, a control of two groups stays shown", false, 2, {true, false, false, true}},
      {"the middle tab", true, 1, {false, false, true, false}},
      {"back to the first", true, 0, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowAll(c.shown_before);
    SendMessageW(tabs_->window, TCM_SETCURSEL, c.tab, 0);
    EXPECT_EQ(Notify(tabs_->window, TCN_SELCHANGE), 0);
    EXPECT_EQ(Shown(), c.shown);
  }
  // The change that is about to happen, and another window's change, are
  // not this tab control's selection.
  SendMessageW(tabs_->window, TCM_SETCURSEL, 1, 0);
  const std::vector<bool> before = Shown();
  Notify(tabs_->window, TCN_SELCHANGING);
  Notify(page_->window, TCN_SELCHANGE);
  EXPECT_EQ(OnTabNotify(context_, page_, tabs_, WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(Shown(), before);
}

TEST_F(TabControlTest, ARecordWithoutGroupsShowsNoTabsAndHidesNothing) {
  record_.tab_count = 0;
  ShowAll(true);
  EXPECT_EQ(FillTabControl(context_, page_, tabs_), 0);
  EXPECT_EQ(SendMessageW(tabs_->window, TCM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true}));
  // Nor does a tab control without a record.
  tabs_->extra = nullptr;
  EXPECT_EQ(FillTabControl(context_, page_, tabs_), 0);
  ShowTabGroup(page_, tabs_, 1);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true}));
}

}  // namespace
}  // namespace tqdx::test

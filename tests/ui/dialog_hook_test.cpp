// The built-in dialog hook at the head of the dialog-message chain, and the
// fixed list refreshes that re-fill the controls shared by several pages.
#include "code64/ui64/sheet/dialog_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/sheet/control_types.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// Fixture for the tests of the dialog hook and the list refreshes. The hook's effect is read back
// from window texts, and the refreshes are judged by the calls the fixture's listener recorded in
// Heard().hook_calls. A test therefore has to clear that record after its setup and before the
// step it measures.
class DialogHookTest : public SheetTest {
 protected:
  // The base fixture comes up before the hook is registered, and TearDown undoes the two in
  // reverse, so the hook is registered only while the base fixture stands.
  void SetUp() override {
    SheetTest::SetUp();
    RegisterModelControlTexts();
  }
  void TearDown() override {
    UnregisterModelControlTexts();
    SheetTest::TearDown();
  }

  // Gives an empty string for a control that doesn't exist as well as for one without text, so an
  // expected u"" can't tell the two apart. Texts are cut at 255 characters.
  static std::u16string TextOf(HWND page_window, uint16_t control_id) {
    WCHAR text[256] = {};
    GetWindowTextW(GetDlgItem(page_window, control_id), text, 256);
    return text;
  }
  // Expected texts are loaded by resource id rather than spelled out, so the comparisons don't
  // depend on the wording of the resources.
  std::u16string String(UINT id) {
    WCHAR text[kScratchTextChars] = {};
    LoadResourceString(context_, id, text, kScratchTextChars, 1);
    return text;
  }
  // The controls the refreshes re-filled, in order: each re-fill passes
  // WM_INITDIALOG for its control through the chain.
  static std::vector<uint16_t> Refilled() {
    std::vector<uint16_t> ids;
    for (const HookCall& call : Heard().hook_calls) {
      // Control id 0 marks a message for the page itself, which is not a refill. Ids repeat when
      // two pages hold the same control, because the list keeps order and duplicates.
      if (call.message == WM_INITDIALOG && call.control_id != 0) ids.push_back(call.control_id);
    }
    return ids;
  }
  // Opens the pages named, leaving the others of the table closed.
  void OpenOnly(const std::vector<uint16_t>& open) {
    // Destroys no window: a caller that reuses a page table has to close its pages first. The
    // record is cleared last so that messages from opening the pages don't count as refills.
    BindPages(context_);
    for (uint16_t id : open) OpenPage(Page(id));
    Heard().hook_calls.clear();
  }
  void StorePresetCount(int count) {
    // Both names may share the context's scratch text: each is copied.
    const std::string digits = std::to_string(count);
    const std::u16string section = GetPrinterSectionName(context_);
    const std::u16string ini = GetSettingsIniPath(context_);
    // The ini file can't be written into a folder that doesn't exist. The result is ignored
    // because an existing folder is just as good.
    CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
    ASSERT_TRUE(
        WriteIniString(section.c_str(), u"Count", std::u16string(digits.begin(), digits.end()).c_str(), ini.c_str()));
  }
};

// ---------------------------------------------------------------- the hook

TEST_F(DialogHookTest, PageInitialisationSetsTheModelTextsAndNeverClaimsTheMessage) {
  // Control 2407 is the overlay button; page 1003 needs it here because the text of 2088 is set
  // only where that button is present.
  UsePages({{1003, {Control(2407, kTypeButton), Control(2088, kTypeCheckBox), Control(2082, kTypeCheckBox)}},
            {1001, {Control(3240, kTypeStatic)}},
            {1002, {Control(3238, kTypeStatic)}},
            {1004, {Control(2101, kTypeCheckBox)}}});
  SetItemText(context_, FindItem(context_, items::wdmBillingCode), u"4711-AB");
  BindPages(context_);
  for (uint16_t id : {1003, 1001, 1002, 1004}) OpenPage(Page(id));
  struct Case {
    uint16_t page, control;
    std::u16string text;
  };
  // Texts that depend on a model feature are expected empty when the model lacks it, so the table
  // holds for either kind of model.
  const std::vector<Case> cases = {
      {1003, 2088, String(563)},
      {1003, 2082, HasModelFeature(6) ? String(13500) : u""},
      // The billing code is named, as a status line reads it.
      {1001, 3240, u"Billing code: 4711-AB"},
      {1002, 3238, u"Billing code: 4711-AB"},
      {1004, 2101, HasModelFeature(18) ? String(13814) : u""},
  };
  // If string 563 failed to load, the first case would compare empty with empty and prove nothing.
  ASSERT_FALSE(cases[0].text.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " control " << c.control);
    PageDescriptor* page = Page(c.page);
    // Cleared for each case so that the count below covers just the one message sent here. The
    // answer 0 means the hook did not claim it.
    Heard().hook_calls.clear();
    EXPECT_EQ(PreTranslateDialogMessage(context_, page, nullptr, WM_INITDIALOG, 0, 0), 0);
    EXPECT_EQ(TextOf(page->window, c.control), c.text);
    // The modules still see the message.
    EXPECT_EQ(Heard().HookCallsOf(WM_INITDIALOG), 1);
  }
}

TEST_F(DialogHookTest, OtherMessagesAndControlMessagesPassUntouched) {
  UsePages({{1003, {Control(2407, kTypeButton), Control(2088, kTypeCheckBox)}},
            {1001, {Control(3240, kTypeStatic)}}});
  SetItemText(context_, FindItem(context_, items::wdmBillingCode), u"4711");
  BindPages(context_);
  PageDescriptor* edit = Page(1003);
  PageDescriptor* preset = Page(1001);
  OpenPage(edit);
  OpenPage(preset);
  // The flag tells whether a control is passed along. WM_INITDIALOG with a control is the refill
  // of that control, not the start of the page, so it must set no texts either.
  const std::pair<UINT, bool> messages[] = {{WM_COMMAND, false}, {WM_PAINT, false}, {WM_INITDIALOG, true}};
  for (const auto& [message, with_control] : messages) {
    SCOPED_TRACE(message);
    for (PageDescriptor* page : {edit, preset}) {
      DialogItem* control = with_control ? &page->items[0] : nullptr;
      EXPECT_EQ(SetModelControlTexts(context_, page, control, message, 0, 0), 0);
    }
    EXPECT_EQ(TextOf(edit->window, 2088), u"");
    EXPECT_EQ(TextOf(preset->window, 3240), u"");
  }
  // Without the overlay button the stamp check box keeps its own text.
  UsePages({{1003, {Control(2088, kTypeCheckBox)}}});
  OpenPage(Page(1003));
  SetModelControlTexts(context_, Page(1003), nullptr, WM_INITDIALOG, 0, 0);
  EXPECT_EQ(TextOf(Page(1003)->window, 2088), u"");
}

TEST_F(DialogHookTest, TheFeedRadiosAreSetOnlyWhereThePageHasThem) {
  // One radio of the pair on the page: the other is skipped, nothing fails.
  UsePages({{1011, {Control(2173, kTypeRadio)}}});
  BindPages(context_);
  OpenPage(Page(1011));
  // A known text put in beforehand shows that the hook replaces what the control had.
  SetWindowTextW(GetDlgItem(Page(1011)->window, 2173), u"template");
  // Feed 0 expects string 13725 and feed 1 string 13724; running both in turn on one open page
  // also shows that the text follows a changed value.
  for (ItemValue feed : {0, 1}) {
    Set(items::tdmMachineTypeFeed, feed);
    EXPECT_EQ(SetModelControlTexts(context_, Page(1011), nullptr, WM_INITDIALOG, 0, 0), 0);
    EXPECT_EQ(TextOf(Page(1011)->window, 2173), String(feed == 0 ? 13725 : 13724));
  }
}

// ---------------------------------------------------------------- refreshes

TEST_F(DialogHookTest, RefreshesRefillOnlyTheControlsOfOpenPages) {
  UsePages({{1001, {Control(2007, kTypeCombo, items::dmDefaultSource), Control(2017, kTypeCombo, items::dmPaperSize),
                    Control(2023, kTypeCombo, items::tdmOutPaperSize), Control(2011, kTypeCombo, items::tdmOutputTrayID)}},
            {1002, {Control(2007, kTypeCombo, items::dmDefaultSource), Control(2017, kTypeCombo, items::dmPaperSize),
                    Control(2053, kTypeCombo, items::tdmOutPaperSize), Control(2066, kTypeCombo, items::tdmOutputTrayID)}},
            {1003, {Control(2085, kTypeCombo, items::tdmNUPType)}}});
  using Refresh = void (*)(DriverContext*);
  // Ids in refilled are in call order, page by page: with 1001 and 1002 open, the paper sizes give
  // 2017, 2023 for the first page and then 2017, 2053 for the second.
  struct Case {
    const char* name;
    Refresh refresh;
    std::vector<uint16_t> open;
    std::vector<uint16_t> refilled;
  };
  const Case cases[] = {
      {"source trays, none open", RefreshSourceTrayLists, {}, {}},
      {"source trays, 1002 open", RefreshSourceTrayLists, {1002}, {2007}},
      {"source trays, both open", RefreshSourceTrayLists, {1001, 1002}, {2007, 2007}},
      {"paper sizes, 1002 open", RefreshPaperSizeLists, {1002}, {2017, 2053}},
      {"paper sizes, both open", RefreshPaperSizeLists, {1001, 1002}, {2017, 2023, 2017, 2053}},
      {"output trays, 1001 open", RefreshOutputTrayLists, {1001}, {2011}},
      // 2087 is not a control of the test's page 1003: skipped.
      {"layout types, 1003 open", RefreshLayoutTypeLists, {1003}, {2085}},
      {"layout types, none open", RefreshLayoutTypeLists, {1001, 1002}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closes what the previous case opened. The handle is nulled as well, since a page counts as
    // open by its window and a destroyed one must not be left behind.
    for (int i = 0; i < context_->pages->count; ++i) {
      if (HWND window = context_->pages->pages[i].window; window != nullptr) DestroyWindow(window);
      context_->pages->pages[i].window = nullptr;
    }
    OpenOnly(c.open);
    c.refresh(context_);
    EXPECT_EQ(Refilled(), c.refilled);
  }
  // The refill rebuilt the list: an entry put in by hand is gone.
  HWND combo = ControlOf(Page(1001), 2011)->window;
  // The combo's window exists because the last case above left page 1001 open; reordering the
  // cases could take it away.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"stale"));
  OpenOnly({});
  // The pair {0, 0} ends the list. The temporary vector lives until the call returns, so its data
  // pointer stays valid throughout.
  RefreshControlList(context_, std::vector<PageControlPair>{{1001, 2011}, {0, 0}}.data());
  // Start index -1 searches the whole list, and CB_ERR means that no entry matches exactly.
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"stale")),
            CB_ERR);
}

TEST_F(DialogHookTest, ThePresetIconListsGoBackToTheFirstPresetBeyondTheStoredOnes) {
  UsePages({{1001, {Control(2001, kTypePresetList, items::tdmPresetNo)}},
            {1002, {Control(2036, kTypeCombo, items::tdmPresetNo)}}});
  StorePresetCount(5);
  ASSERT_EQ(GetPresetCount(context_), 5);
  OpenOnly({1001, 1002});
  DialogItem* icons = ControlOf(Page(1001), 2001);
  // Preset values start at 119, so five stored presets take 119 to 123. 124 is the first beyond
  // them and falls back to 119; 123 is the last valid one and stays. 118 lies below the range and
  // is left alone.
  const std::pair<ItemValue, ItemValue> cases[] = {{124, 119}, {123, 123}, {119, 119}, {118, 118}};
  for (const auto& [shown, after] : cases) {
    SCOPED_TRACE(shown);
    SetDialogItemValue(context_, icons, shown);
    // Makes sure the control really holds the value before the refresh; otherwise a fallback to
    // 119 could not be credited to it.
    ASSERT_EQ(GetDialogItemValue(context_, icons), shown);
    Heard().hook_calls.clear();
    RefreshPresetControls(context_);
    EXPECT_EQ(GetDialogItemValue(context_, icons), after);
    EXPECT_EQ(Refilled(), (std::vector<uint16_t>{2001, 2036}));
  }
}

TEST_F(DialogHookTest, TheStampTypeListIsRefilledWhileTheStampFunctionIsOn) {
  UsePages({{1003, {Control(2089, kTypeCombo, items::tdmWmID)}}});
  BindPages(context_);
  Set(items::tdmFuncSelectWaterMark, 0);
  // Pins the condition the refresh depends on: with the function off the watermark id is -1, and
  // nothing is refilled.
  ASSERT_EQ(GetWatermarkId(context_), -1);
  RefreshStampTypeList(context_);
  EXPECT_TRUE(Refilled().empty());
  Set(items::tdmFuncSelectWaterMark, 1);
  ASSERT_NE(GetWatermarkId(context_), -1);
  // The page is not open, yet the list is refilled.
  RefreshStampTypeList(context_);
  // The record isn't cleared between the two refreshes, so a single 2089 also confirms that the
  // first one added nothing.
  EXPECT_EQ(Refilled(), std::vector<uint16_t>{2089});
}

}  // namespace
}  // namespace tqdx::test

// The settings-summary module and the painting of the summary controls:
// the status dialog's list is composed when it paints, a multi-line control
// shows a backslash and "n" as a line break, and a control is written only
// when its text changes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "code64/common/services/settings_summary.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/pages/summary_pages.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// WM_SETTEXT messages that reached each window through the counter.
std::map<HWND, int>& SetTexts() {
  static std::map<HWND, int> counts;
  return counts;
}
std::map<HWND, WNDPROC>& Saved() {
  static std::map<HWND, WNDPROC> procedures;
  return procedures;
}
LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTEXT) ++SetTexts()[window];
  return CallWindowProcW(Saved()[window], window, message, wparam, lparam);
}

class SummaryPagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    SetTexts().clear();
    Saved().clear();
    parent_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    FeaturePageTest::TearDown();
  }

  // An edit control of the given style as the control's window, its
  // WM_SETTEXT messages counted.
  HWND GiveEdit(DialogItem* control, DWORD style, const std::u16string& text = u"") {
    HWND edit = CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100, parent_,
                                nullptr, nullptr, nullptr);
    EXPECT_NE(edit, nullptr);
    Saved()[edit] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProcedure)));
    SetTexts()[edit] = 0;
    control->window = edit;
    return edit;
  }

  static std::u16string TextOf(HWND window) {
    std::u16string text(kSummaryTextChars, u'\0');
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return text.c_str();
  }

  HWND parent_ = nullptr;
};

// A summary list of the test: the N-up switch and a heading.
const SummaryEntry kEntries[] = {{254, 0, 0}, {1202, 0, 0}};
const ExtraRecordKind7 kList = {kExtraSummaryList, 2, kEntries};

DialogItem SummaryControl(uint16_t control_id) {
  DialogItem control = Control(control_id, kTypeStatic);
  control.extra = &kList;
  return control;
}

// The status dialog's list is composed when it paints, through the
// module's item hook; the hook never answers, so the engine goes on
// painting. Other controls, pages and messages leave the control alone.
TEST_F(SummaryPagesTest, StatusListIsComposedWhenItPaints) {
  UsePages({{1020, {SummaryControl(2248), SummaryControl(2249)}}, {1007, {SummaryControl(2248)}}});
  PageDescriptor* status = Page(1020);
  DialogItem* list = ControlOf(status, 2248);
  DialogItem* other = ControlOf(status, 2249);
  DialogItem* elsewhere = ControlOf(Page(1007), 2248);
  HWND list_window = GiveEdit(list, ES_MULTILINE);
  HWND other_window = GiveEdit(other, ES_MULTILINE);
  HWND elsewhere_window = GiveEdit(elsewhere, ES_MULTILINE);

  EXPECT_EQ(PreTranslateDialogMessage(context_, status, list, WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(SetTexts()[list_window], 0);
  EXPECT_EQ(PreTranslateDialogMessage(context_, status, list, WM_PAINT, 0, 0), 0);
  const std::u16string expected = ComposeSettingsSummary(context_, kEntries);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(TextOf(list_window), expected);

  EXPECT_EQ(PreTranslateDialogMessage(context_, status, other, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(PreTranslateDialogMessage(context_, Page(1007), elsewhere, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(SetTexts()[other_window], 0);
  EXPECT_EQ(SetTexts()[elsewhere_window], 0);
  EXPECT_EQ(SettingsSummaryHook(context_, status, list, WM_PAINT, 0, 0, nullptr), 0);
}

// The control is written only when the composed text differs from what it
// shows; a change of the settings writes it again.
TEST_F(SummaryPagesTest, ControlIsWrittenOnlyWhenTheTextChanges) {
  const SummaryEntry entries[] = {{254, static_cast<uint16_t>(SymbolOf(items::tdmFuncSelectNup)), 0}, {1202, 0, 0}};
  const ExtraRecordKind7 record = {kExtraSummaryList, 2, entries};
  DialogItem summary = Control(2148, kTypeStatic);
  summary.extra = &record;
  UsePages({{1007, {summary}}});
  PageDescriptor* page = Page(1007);
  DialogItem* control = ControlOf(page, 2148);
  HWND window = GiveEdit(control, ES_MULTILINE);

  Set(items::tdmFuncSelectNup, 0);
  ComposeSettingsSummary(context_, page, control);
  EXPECT_EQ(SetTexts()[window], 1);
  const std::u16string off = TextOf(window);
  ComposeSettingsSummary(context_, page, control);
  ComposeSettingsSummary(context_, page, control);
  EXPECT_EQ(SetTexts()[window], 1) << "the same text is not written again";

  Set(items::tdmFuncSelectNup, 1);
  ComposeSettingsSummary(context_, page, control);
  EXPECT_EQ(SetTexts()[window], 2);
  EXPECT_NE(TextOf(window), off);
  EXPECT_EQ(TextOf(window), ComposeSettingsSummary(context_, entries));
}

// Without a summary list the control shows its item's text, or its own
// text when it has no item in the DEVMODE; a multi-line control shows a
// backslash followed by "n" as a line break, a single-line one as it is.
TEST_F(SummaryPagesTest, PlainControlShowsItsTextWithLineBreaks) {
  UsePages({{1025, {Control(3001, kTypeEdit, items::tdmOwnerName), Control(3002, kTypeEdit, items::tdmOwnerName),
                    Control(3003, kTypeEdit)}}});
  PageDescriptor* page = Page(1025);
  BindPages(context_);
  DialogItem* multi = ControlOf(page, 3001);
  DialogItem* single = ControlOf(page, 3002);
  DialogItem* unbound = ControlOf(page, 3003);
  ASSERT_NE(multi->descriptor, nullptr);
  HWND multi_window = GiveEdit(multi, ES_MULTILINE);
  HWND single_window = GiveEdit(single, 0);
  HWND unbound_window = GiveEdit(unbound, ES_MULTILINE, u"one\\ntwo\\n");
  ASSERT_TRUE(SetItemTextByNumber(context_, items::tdmOwnerName, u"first\\nsecond"));

  for (DialogItem* control : {multi, single, unbound}) ComposeSettingsSummary(context_, page, control);
  EXPECT_EQ(TextOf(multi_window), u"first\r\nsecond");
  EXPECT_EQ(TextOf(single_window), u"first\\nsecond");
  EXPECT_EQ(TextOf(unbound_window), u"one\r\ntwo\r\n");
  EXPECT_EQ(SetTexts()[single_window], 1);

  // Shown as composed: nothing is written again.
  for (DialogItem* control : {multi, single, unbound}) ComposeSettingsSummary(context_, page, control);
  EXPECT_EQ(SetTexts()[multi_window], 1);
  EXPECT_EQ(SetTexts()[single_window], 1);
  EXPECT_EQ(SetTexts()[unbound_window], 1);

  // A control without a window is left alone.
  unbound->window = nullptr;
  ComposeSettingsSummary(context_, page, unbound);
  ComposeSettingsSummary(context_, page, nullptr);
}

}  // namespace
}  // namespace tqdx::test

// The common property-sheet host as a driver's UI meets it: found by name,
// the order of the reasons for each way a run goes, the result kept through
// the sheet function and handed back after DESTROY, and the header's title
// and flags on the sheet.
#include <gtest/gtest.h>

#include "platform/kernel/modules.h"
#include "property_sheet_fixture.h"

namespace {

using tqdx::test::PropertySheetTest;
namespace ui = standin::ui;

// A driver's UI entry for the tests: records each reason, adds pages at
// INIT, keeps SET_RESULT's result as the driver does and answers as told.
struct TestEntry {
  LONG init_answer = 1;
  int pages = 2;
  LPARAM report_at_apply = -1;  // CPSFUNC_SET_RESULT from the first page's PSN_APPLY
  ULONG_PTR result_at_destroy = 7;
  const char16_t* title = nullptr;
  WORD header_flags = 0;
  std::vector<WORD> reasons;
  std::vector<HPROPSHEETPAGE> added;
  std::vector<LPARAM> set_results;
  LPARAM destroy_param = -1;
  LONG_PTR after_destroy = 0;  // the sheet function's answer once the run ended
};

TestEntry* g_entry = nullptr;
PROPSHEETUI_INFO g_last_info{};

LONG CALLBACK Entry(PPROPSHEETUI_INFO info, LPARAM lParam) {
  TestEntry& entry = *g_entry;
  entry.reasons.push_back(info->Reason);
  g_last_info = *info;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      EXPECT_EQ(info->lParamInit, lParam);
      for (int index = 0; index < entry.pages; ++index) {
        PROPSHEETPAGEW description = PropertySheetTest::Page(index);
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&description);
        entry.added.push_back(page);
        EXPECT_NE(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                        reinterpret_cast<LPARAM>(page), 0),
                  0);
      }
      // The host counts the pages added.
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0), entry.pages);
      return entry.init_answer;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      EXPECT_EQ(header->cbSize, sizeof(PROPSHEETUI_INFO_HEADER));
      header->Flags = entry.header_flags;
      header->pTitle = const_cast<LPWSTR>(entry.title);
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* set_result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
      entry.set_results.push_back(set_result->Result);
      info->Result = static_cast<ULONG_PTR>(set_result->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      entry.destroy_param = lParam;
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK), 1);
      if (entry.result_at_destroy != 7) info->Result = entry.result_at_destroy;
      return 1;
    case PROPSHEETUI_REASON_GET_ICON: return -1;
    default: return 1;
  }
}

class CommonPropertySheet : public PropertySheetTest {
 protected:
  void SetUp() override {
    PropertySheetTest::SetUp();
    g_entry = nullptr;
  }
};

TEST_F(CommonPropertySheet, IsFoundByNameAsTheDriverLoadsIt) {
  HMODULE module = LoadLibraryW(u"compstui.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(standin::ProcAs<decltype(&CommonPropertySheetUIW)>(GetProcAddress(module, "CommonPropertySheetUIW")),
            &CommonPropertySheetUIW);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(CommonPropertySheet, CallOrderAndResultForEachWayARunGoes) {
  constexpr WORD I = PROPSHEETUI_REASON_INIT, H = PROPSHEETUI_REASON_GET_INFO_HEADER,
                 C = PROPSHEETUI_REASON_GET_ICON, S = PROPSHEETUI_REASON_SET_RESULT,
                 D = PROPSHEETUI_REASON_DESTROY;
  struct Case {
    const char* name;
    LONG init_answer;
    int pages;
    int end_button;  // 0: no sheet expected
    std::vector<WORD> reasons;
    LONG answer;
    std::vector<LPARAM> set_results;
    LPARAM destroy_param;
  };
  const Case cases[] = {
      {"accepted", 1, 2, IDOK, {I, H, C, S, D}, CPSUI_OK, {CPSUI_OK}, 1},
      {"cancelled", 1, 2, IDCANCEL, {I, H, C, S, D}, CPSUI_CANCEL, {CPSUI_CANCEL}, 0},
      {"init failed", -1, 2, 0, {I, D}, CPSUI_CANCEL, {}, 0},
      {"init answered 0", 0, 1, 0, {I, D}, CPSUI_CANCEL, {}, 0},
      {"no page", 1, 0, 0, {I, H, C, D}, ERR_CPSUI_NO_PROPSHEETPAGE, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEntry entry;
    entry.init_answer = c.init_answer;
    entry.pages = c.pages;
    g_entry = &entry;
    if (c.end_button != 0) ui::Click(ui::Control(c.end_button));
    DWORD result = 0xDEAD;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, Entry, 0x1234, &result), c.answer);
    EXPECT_EQ(entry.reasons, c.reasons);
    EXPECT_EQ(entry.set_results, c.set_results);
    EXPECT_EQ(entry.destroy_param, c.destroy_param);
    // The result word is PROPSHEETUI_INFO.Result as DESTROY left it.
    EXPECT_EQ(result, static_cast<DWORD>(g_last_info.Result));
    // The handle is dead once the run ended.
    EXPECT_EQ(g_last_info.pfnComPropSheet(g_last_info.hComPropSheet, CPSFUNC_SET_RESULT, 0, 1), -1);
    // The host freed every page it was given, shown or not.
    for (HPROPSHEETPAGE page : entry.added) EXPECT_FALSE(DestroyPropertySheetPage(page));
    EXPECT_EQ(ui::PendingSteps(), 0u);
    EXPECT_EQ(ui::Failure(), "");
  }
}

TEST_F(CommonPropertySheet, AResultReportedDuringTheSheetIsHandedBackAtSetResult) {
  TestEntry entry;
  entry.result_at_destroy = 7;
  g_entry = &entry;
  ui::Run([] {
    HANDLE host = g_last_info.hComPropSheet;
    EXPECT_EQ(g_last_info.pfnComPropSheet(host, CPSFUNC_SET_RESULT, 0, CPSUI_OK), 1);
  });
  ui::Click(ui::Control(IDCANCEL));
  DWORD result = 0;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, Entry, 0, &result), CPSUI_CANCEL);
  EXPECT_EQ(entry.set_results, (std::vector<LPARAM>{CPSUI_OK}));
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
}

TEST_F(CommonPropertySheet, TheHeaderGivesTheTitleAndDropsApplyNow) {
  TestEntry entry;
  entry.title = u"Office Printer";
  entry.header_flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
  g_entry = &entry;
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300);
  ui::Run([&] {
    WCHAR caption[64] = {};
    GetWindowTextW(Sheet(), caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Office Printer Properties");
    EXPECT_EQ(GetDlgItem(Sheet(), kPropertySheetApplyId), nullptr);
    EXPECT_EQ(GetWindow(Sheet(), GW_OWNER), owner);
    EXPECT_FALSE(IsWindowEnabled(owner));
  });
  ui::Click(ui::Control(IDOK));
  DWORD result = 0;
  EXPECT_EQ(CommonPropertySheetUIW(owner, Entry, 0, &result), CPSUI_OK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(PagesTold("apply"), (std::vector<int>{1}));
}

TEST_F(CommonPropertySheet, NoEntryFailsWithoutAnyCall) {
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, nullptr), ERR_CPSUI_GETLASTERROR);
  EXPECT_TRUE(Events().empty());
}

}  // namespace

// Property sheets driven by scripted steps: pages created at their first
// activation, OK applying every created page and stopping at a refusal,
// every way of cancelling telling the created pages, the OK press by role
// after the OK button was relabelled, and headers and pages as outside
// input.
#include <gtest/gtest.h>

#include "property_sheet_fixture.h"

namespace {

using tqdx::test::PropertySheetTest;
namespace ui = standin::ui;

using PropertySheetPages = PropertySheetTest;

TEST_F(PropertySheetPages, PagesAreCreatedWhenFirstShownAndOkAppliesOnlyThose) {
  std::vector<PROPSHEETPAGEW> pages{Page(0), Page(1), Page(2)};
  PROPSHEETHEADERW header = Header(pages);
  bool checked = false;
  ui::Run([&] {
    checked = true;
    EXPECT_NE(PageWindow(0), nullptr);
    EXPECT_EQ(PageWindow(1), nullptr);
    // OK, Cancel and Help are the sheet's own children; no Apply button.
    for (int id : {IDOK, IDCANCEL, IDHELP}) EXPECT_EQ(GetParent(GetDlgItem(Sheet(), id)), Sheet()) << id;
    EXPECT_EQ(GetDlgItem(Sheet(), kPropertySheetApplyId), nullptr);
  });
  ui::Select(ui::Control(kPropertySheetTabId), 1);
  ui::Click(ui::Control(IDOK));

  EXPECT_EQ(PropertySheetW(&header), 1);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Events(), (std::vector<std::string>{"1:init", "1:setactive", "1:killactive", "2:init", "2:setactive",
                                                "2:killactive", "1:apply", "2:apply"}));
  EXPECT_EQ(ui::Failure(), "");
}

TEST_F(PropertySheetPages, TheInitDialogParameterIsTheSheetsCopyOfTheDescription) {
  std::vector<PROPSHEETPAGEW> pages{Page(0)};
  PROPSHEETHEADERW header = Header(pages);
  ui::Run([&] {
    const auto* description =
        reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(CurrentPage(), DWLP_USER));
    // The page procedure stored lParam of the copy it was given.
    EXPECT_EQ(reinterpret_cast<LPARAM>(description), 1);
    pages[0].lParam = 99;  // the caller's array may change; the sheet kept its own
  });
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(PropertySheetW(&header), 1);
  EXPECT_EQ(PagesTold("apply"), (std::vector<int>{1}));
}

// A refused apply keeps the sheet open; PSNRET_INVALID shows the page that
// refused, PSNRET_INVALID_NOCHANGEPAGE keeps the page that was shown. Pages
// after the refusing one are not asked.
TEST_F(PropertySheetPages, RefusedApplyKeepsTheSheetOpen) {
  struct Case {
    const char* name;
    int shown;  // page index shown when OK is pressed
    LRESULT refusal;
    int expected_current;
  };
  const Case cases[] = {
      {"no change, page 2 shown", 1, PSNRET_INVALID_NOCHANGEPAGE, 1},
      {"no change, page 1 shown", 0, PSNRET_INVALID_NOCHANGEPAGE, 0},
      {"invalid, page 1 shown", 0, PSNRET_INVALID, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events().clear();
    Answers().clear();
    Sheet() = nullptr;
    Answers()[{2, PSN_APPLY}] = c.refusal;
    std::vector<PROPSHEETPAGEW> pages{Page(0), Page(1), Page(2)};
    PROPSHEETHEADERW header = Header(pages);
    // Every page is created, then the one the case shows is current.
    ui::Select(ui::Control(kPropertySheetTabId), 2);
    ui::Select(ui::Control(kPropertySheetTabId), 1);
    ui::Select(ui::Control(kPropertySheetTabId), c.shown);
    ui::Click(ui::Control(IDOK));
    bool still_open = false;
    ui::Run([&] {
      still_open = IsWindow(Sheet()) && IsWindowVisible(Sheet());
      EXPECT_EQ(CurrentPage(), PageWindow(c.expected_current));
      EXPECT_EQ(PagesTold("apply"), (std::vector<int>{1, 2}));
    });
    ui::Click(ui::Control(IDOK));
    EXPECT_EQ(PropertySheetW(&header), 1);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(PagesTold("apply"), (std::vector<int>{1, 2, 1, 2, 3}));
    EXPECT_EQ(PagesTold("reset"), std::vector<int>{});
    EXPECT_EQ(ui::Failure(), "");
  }
}

// Every way a sheet ends without OK tells each created page PSN_RESET and
// answers 0: the Cancel button, Escape, PSM_PRESSBUTTON, and a script that
// runs out.
TEST_F(PropertySheetPages, EveryCancelResetsTheCreatedPages) {
  struct Case {
    const char* name;
    void (*end)();
  };
  const Case cases[] = {
      {"cancel button", [] { ui::Click(ui::Control(IDCANCEL)); }},
      {"escape", [] { ui::Key(VK_ESCAPE); }},
      {"press cancel", [] { ui::Run([] { SendMessageW(Sheet(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }); }},
      {"spent script", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events().clear();
    Sheet() = nullptr;
    std::vector<PROPSHEETPAGEW> pages{Page(0), Page(1), Page(2)};
    PROPSHEETHEADERW header = Header(pages);
    ui::Select(ui::Control(kPropertySheetTabId), 1);
    c.end();
    EXPECT_EQ(PropertySheetW(&header), 0);
    EXPECT_EQ(PagesTold("reset"), (std::vector<int>{1, 2}));
    EXPECT_EQ(PagesTold("apply"), std::vector<int>{});
    EXPECT_EQ(ui::Failure(), "");
  }
}

TEST_F(PropertySheetPages, QueryCancelRefusalKeepsTheSheetUntilTheScriptRunsOut) {
  Answers()[{1, PSN_QUERYCANCEL}] = TRUE;
  std::vector<PROPSHEETPAGEW> pages{Page(0)};
  PROPSHEETHEADERW header = Header(pages);
  ui::Click(ui::Control(IDCANCEL));
  bool still_open = false;
  ui::Run([&] { still_open = IsWindowVisible(Sheet()) != FALSE; });
  EXPECT_EQ(PropertySheetW(&header), 0);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(PagesTold("reset"), (std::vector<int>{1}));
}

// A page relabels the OK button (11111, 22222): a click on it reaches the
// current page as a command, and PSM_PRESSBUTTON(PSBTN_OK) still runs OK.
TEST_F(PropertySheetPages, PressButtonOkFindsOkByRoleAfterItWasRelabelled) {
  for (int relabel : {11111, 22222}) {
    SCOPED_TRACE(relabel);
    Events().clear();
    Sheet() = nullptr;
    std::vector<PROPSHEETPAGEW> pages{Page(0), Page(1)};
    PROPSHEETHEADERW header = Header(pages);
    ui::Select(ui::Control(kPropertySheetTabId), 1);
    ui::Run([&] { SetWindowLongPtrW(GetDlgItem(Sheet(), IDOK), GWLP_ID, relabel); });
    ui::Click(ui::Control(relabel));
    ui::Run([&] {
      EXPECT_TRUE(IsWindowVisible(Sheet()));
      EXPECT_EQ(PagesTold("cmd " + std::to_string(relabel)), (std::vector<int>{2}));
      EXPECT_EQ(PagesTold("apply"), std::vector<int>{});
      SendMessageW(Sheet(), PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(PropertySheetW(&header), 1);
    EXPECT_EQ(PagesTold("apply"), (std::vector<int>{1, 2}));
  }
}

TEST_F(PropertySheetPages, ChangedPagesEnableApplyAndAnApplyMakesTheSheetAccepted) {
  std::vector<PROPSHEETPAGEW> pages{Page(0), Page(1)};
  PROPSHEETHEADERW header = Header(pages, PSH_PROPSHEETPAGE);
  ui::Select(ui::Control(kPropertySheetTabId), 1);
  ui::Run([&] {
    HWND apply = GetDlgItem(Sheet(), kPropertySheetApplyId);
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(IsWindowEnabled(apply));
    SendMessageW(Sheet(), PSM_CHANGED, reinterpret_cast<WPARAM>(PageWindow(0)), 0);
    SendMessageW(Sheet(), PSM_CHANGED, reinterpret_cast<WPARAM>(PageWindow(1)), 0);
    SendMessageW(Sheet(), PSM_UNCHANGED, reinterpret_cast<WPARAM>(PageWindow(0)), 0);
    EXPECT_TRUE(IsWindowEnabled(apply));
    SendMessageW(Sheet(), PSM_UNCHANGED, reinterpret_cast<WPARAM>(PageWindow(1)), 0);
    EXPECT_FALSE(IsWindowEnabled(apply));
    SendMessageW(Sheet(), PSM_CHANGED, reinterpret_cast<WPARAM>(PageWindow(1)), 0);
  });
  ui::Click(ui::Control(kPropertySheetApplyId));
  ui::Run([&] {
    EXPECT_TRUE(IsWindowVisible(Sheet()));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet(), kPropertySheetApplyId)));
  });
  ui::Click(ui::Control(IDCANCEL));
  // Cancel after an apply still reports the changes as saved.
  EXPECT_EQ(PropertySheetW(&header), 1);
  EXPECT_EQ(PagesTold("apply"), (std::vector<int>{1, 2}));
  EXPECT_EQ(PagesTold("reset"), (std::vector<int>{1, 2}));
}

// Leaving a page it refuses (PSN_KILLACTIVE TRUE) and entering a page that
// refuses (PSN_SETACTIVE -1) both keep the shown page.
TEST_F(PropertySheetPages, PagesMayRefuseToBeLeftOrShown) {
  struct Case {
    const char* name;
    std::pair<int, UINT> refuser;
    LRESULT answer;
  };
  const Case cases[] = {
      {"killactive", {1, PSN_KILLACTIVE}, TRUE},
      {"setactive", {2, PSN_SETACTIVE}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events().clear();
    Answers().clear();
    Sheet() = nullptr;
    Answers()[c.refuser] = c.answer;
    std::vector<PROPSHEETPAGEW> pages{Page(0), Page(1)};
    PROPSHEETHEADERW header = Header(pages);
    ui::Run([] { EXPECT_FALSE(SendMessageW(Sheet(), PSM_SETCURSEL, 1, 0)); });
    ui::Run([] {
      EXPECT_EQ(CurrentPage(), PageWindow(0));
      EXPECT_EQ(SendMessageW(GetDlgItem(Sheet(), kPropertySheetTabId), TCM_GETCURSEL, 0, 0), 0);
      EXPECT_TRUE(SendMessageW(Sheet(), PSM_SETCURSEL, 1, 0));
      EXPECT_EQ(CurrentPage(), PageWindow(1));
    });
    ui::Click(ui::Control(IDOK));
    EXPECT_EQ(PropertySheetW(&header), 1);
  }
}

TEST_F(PropertySheetPages, HelpFollowsThePagesHelpFlag) {
  std::vector<PROPSHEETPAGEW> pages{Page(0, PSP_HASHELP), Page(1, PSP_DEFAULT)};
  PROPSHEETHEADERW header = Header(pages);
  ui::Click(ui::Control(IDHELP));
  ui::Select(ui::Control(kPropertySheetTabId), 1);
  ui::Run([] { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet(), IDHELP))); });
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(PropertySheetW(&header), 1);
  EXPECT_EQ(PagesTold("help"), (std::vector<int>{1}));
}

// Headers and pages come from the caller: anything malformed fails the
// sheet with -1 and frees the handles it was given.
TEST_F(PropertySheetPages, MalformedHeadersAndPagesFailTheSheet) {
  PROPSHEETPAGEW good = Page(0);
  HPROPSHEETPAGE given = CreatePropertySheetPageW(&good);
  ASSERT_NE(given, nullptr);
  HPROPSHEETPAGE handles[] = {given, reinterpret_cast<HPROPSHEETPAGE>(&good)};

  PROPSHEETPAGEW short_page = Page(0);
  short_page.dwSize = PROPSHEETPAGEW_V1_SIZE - 4;
  PROPSHEETPAGEW no_template = Page(0);
  no_template.pszTemplate = MAKEINTRESOURCEW(999);
  PROPSHEETPAGEW no_procedure = Page(0);
  no_procedure.pfnDlgProc = nullptr;

  struct Case {
    const char* name;
    std::vector<PROPSHEETPAGEW> pages;
    void (*change)(PROPSHEETHEADERW*);
  };
  const Case cases[] = {
      {"header size", {Page(0)}, [](PROPSHEETHEADERW* h) { h->dwSize = 40; }},
      {"no pages", {}, [](PROPSHEETHEADERW*) {}},
      {"wizard", {Page(0)}, [](PROPSHEETHEADERW* h) { h->dwFlags |= PSH_WIZARD; }},
      {"modeless", {Page(0)}, [](PROPSHEETHEADERW* h) { h->dwFlags |= PSH_MODELESS; }},
      {"short page", {short_page}, [](PROPSHEETHEADERW*) {}},
      {"page without procedure", {no_procedure}, [](PROPSHEETHEADERW*) {}},
      {"only page has no template", {no_template}, [](PROPSHEETHEADERW*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PROPSHEETHEADERW header = Header(c.pages);
    c.change(&header);
    EXPECT_EQ(PropertySheetW(&header), -1);
  }
  EXPECT_EQ(PropertySheetW(nullptr), -1);

  // A handle that is not a page fails the sheet; the real one is freed.
  PROPSHEETHEADERW by_handle{};
  by_handle.dwSize = sizeof by_handle;
  by_handle.nPages = 2;
  by_handle.phpage = handles;
  EXPECT_EQ(PropertySheetW(&by_handle), -1);
  EXPECT_FALSE(DestroyPropertySheetPage(given));
  EXPECT_EQ(ui::Failure(), "");
}

TEST_F(PropertySheetPages, APageWithoutTemplateIsSkippedForTheNext) {
  PROPSHEETPAGEW missing = Page(0);
  missing.pszTemplate = MAKEINTRESOURCEW(999);
  std::vector<PROPSHEETPAGEW> pages{missing, Page(1)};
  PROPSHEETHEADERW header = Header(pages);
  ui::Run([] { EXPECT_EQ(CurrentPage(), PageWindow(1)); });
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(PropertySheetW(&header), 1);
  EXPECT_EQ(PagesTold("apply"), (std::vector<int>{2}));
}

}  // namespace

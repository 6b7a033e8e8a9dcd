// The page dialog procedure on real pages and sheets: list cell sizes
// before the page exists, the preset buttons a sheet gets, which page
// commits an apply and how a refused apply keeps the sheet open, the
// preset save's refusal of a seventeenth preset, closing buttons, the
// layout's one-time shrink, context help and the gesture event.
#include "code64/ui64/sheet/page_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/presets.h"
#include "item_numbers.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

using standin::ui::Click;
using standin::ui::MessageBoxes;

constexpr int32_t kPresetSavePending = 0x00800000;
constexpr int32_t kClearDialogRequest = 0x10000000;
constexpr int32_t kOfferOverwrite = 0x40000000;
// 0x80000000 is one more than the largest int32_t, so the literal is unsigned and needs the cast.
// The result is negative, which is why tests on this bit compare with zero by inequality and never
// with "greater than".
constexpr int32_t kOfferNewPreset = static_cast<int32_t>(0x80000000u);
// Unlike the masks above, this is a plain event number, matched whole by the module log's
// EventsOf. It must not be tested against the pending event bits.
constexpr uint32_t kEventDocumentApplied = 28;

// The buffer starts zeroed, so if the load writes nothing the result is an empty string rather
// than stray memory.
std::u16string ResourceText(DriverContext* context, UINT id) {
  WCHAR text[1025] = {};
  LoadResourceString(context, id, text, 1025, 0);
  return text;
}

// GetWindowTextW counts the terminator in its 260, so a caption longer than 259 characters comes
// back cut and would no longer equal the full text from ResourceText.
std::u16string WindowText(HWND window) {
  WCHAR text[260] = {};
  GetWindowTextW(window, text, 260);
  return text;
}

class PageDialogTest : public SheetTest {
 protected:
  // A property sheet over layouts of the language module, one page per id,
  // each run by PropertyPageProc with the test's context.
  INT_PTR RunSheet(const std::vector<uint16_t>& page_ids) {
    HMODULE module = GetResourceModule(context_);
    // A fatal assertion returns without a value and does not compile in a function that returns
    // INT_PTR, so a missing module is recorded here and the run goes on.
    EXPECT_NE(module, nullptr);
    std::vector<PROPSHEETPAGEW> pages;
    for (uint16_t id : page_ids) {
      PROPSHEETPAGEW page{};
      page.dwSize = sizeof page;
      page.dwFlags = PSP_HASHELP;
      page.hInstance = module;
      page.pszTemplate = MAKEINTRESOURCEW(id);
      page.pfnDlgProc = PropertyPageProc;
      // The property sheet hands the page's own PROPSHEETPAGEW to WM_INITDIALOG, and its lParam is
      // how PropertyPageProc gets the context without a global.
      page.lParam = reinterpret_cast<LPARAM>(context_);
      pages.push_back(page);
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE makes the header's page pointer an array of structures. Without it the
    // same union member would be read as an array of page handles. PSH_NOAPPLYNOW takes the Apply
    // button away, so an apply here comes from OK.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP;
    header.hInstance = module;
    header.pszCaption = u"Sheet";
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    // The call is modal and comes back after the sheet has closed. Anything that has to happen
    // inside the sheet must therefore be queued as a step before RunSheet is called. The page
    // vector is a local and lives long enough for the same reason.
    return PropertySheetW(&header);
  }

  // Builds a dialog template in memory, so a test does not depend on the layouts in the language
  // module. Sizes are dialog units, not pixels, and the callback may add no control at all, which
  // gives an empty page.
  static std::vector<BYTE> Template(short width, short height,
                                    const std::function<void(standin::ui::DialogTemplateBuilder&)>& controls) {
    standin::ui::DialogTemplateBuilder builder(WS_POPUP | WS_VISIBLE, 0, 0, width, height, u"Page");
    controls(builder);
    return builder.Extended();
  }

  int32_t Pending() { return GetPendingEvents(context_); }
};

// Calls the procedure directly with a prepared measure structure, then repeats the question
// through a real list box, where the system sends the message itself.
TEST_F(PageDialogTest, OwnerDrawnListsTakeTheModelsCellSizeBeforeThePageHasAContext) {
  struct Case {
    uint16_t control;
    INT_PTR answer;
    UINT width;
    UINT height;
  };
  const Case cases[] = {
      {2001, TRUE, 108, 107},  // the preset icon list
      {2164, TRUE, 16, 16},
      {1121, TRUE, 5, 6},   // a row of 0 x 0 leaves both to the system
      {4242, FALSE, 5, 6},  // no row: the message goes on
  };
  HWND page = OpenPage(1, Template(100, 60, [](auto&) {}), DescriptionDialogProc);
  // Clearing the dialog's user slot puts an open page back into the state it has before
  // WM_INITDIALOG. The answers below must therefore come without a context stored on the window.
  SetWindowLongPtrW(page, DWLP_USER, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // The 5 and 6 are marker sizes put in beforehand. A row that leaves the size to the system, or
    // no row at all, must hand them back untouched; for control 2001 they must turn into 108 and
    // 107.
    MEASUREITEMSTRUCT measure{ODT_LISTBOX, c.control, 0, 5, 6, 0};
    EXPECT_EQ(DescriptionDialogProc(page, WM_MEASUREITEM, c.control, reinterpret_cast<LPARAM>(&measure)), c.answer);
    EXPECT_EQ(measure.itemWidth, c.width);
    EXPECT_EQ(measure.itemHeight, c.height);
  }

  // A real owner-drawn list asks while it is created, before WM_INITDIALOG.
  HWND with_list = OpenPage(1, Template(200, 150, [](auto& builder) {
    // LBS_OWNERDRAWFIXED makes the list ask for one height for all its rows, once, during
    // creation. LBS_NOINTEGRALHEIGHT keeps the system from resizing the list to a whole number of
    // rows.
    builder.Control(0x83, u"", 2001, WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 5, 5, 150,
                    120);
  }));
  ASSERT_NE(with_list, nullptr);
  // 107 is the height from the first row of the table above, so the answer given during creation
  // reached the list.
  EXPECT_EQ(SendDlgItemMessageW(with_list, 2001, LB_GETITEMHEIGHT, 0, 0), 107);
}

// Puts offers into the pending events, opens a sheet and inspects its buttons from a step that
// runs while the sheet is open.
TEST_F(PageDialogTest, PresetOffersPutSaveButtonsOnTheSheet) {
  struct Case {
    const char* what;
    int32_t offers;
    bool extra_button;         // a new 11111 left of OK
    uint16_t ok_becomes;       // the id OK gets
    UINT ok_text;
  };
  // The preset module offers the buttons from a page that is already open,
  // so the context's pages are prepared before.
  InitPageControls(context_, nullptr);
  const Case cases[] = {
      {"new and overwrite", kOfferNewPreset | kOfferOverwrite, true, 22222, 373},
      {"new only", kOfferNewPreset, false, 11111, 372},
      {"overwrite only", kOfferOverwrite, false, 22222, 373},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePages({{1002, {}, kPageDocumentSheet | kPagePresetEdit}});
    // Zero means that no first page is known yet. An id left from the previous case's sheet would
    // otherwise carry over into this one.
    context_->state->engine.first_page_id = 0;
    // -1 has every bit set, so nothing from the previous case survives, in particular the
    // save-pending bit that the sheet sets below.
    ClearPendingEvents(context_, -1);
    MergePendingEvents(context_, c.offers);
    // The checks live inside a queued step. If that step never ran, none of them would fail, so
    // this flag proves that it did.
    bool looked = false;
    standin::ui::Run([&] {
      looked = true;
      HWND sheet = GetActiveWindow();
      HWND ok = GetDlgItem(sheet, c.ok_becomes);
      HWND cancel = GetDlgItem(sheet, IDCANCEL);
      // A fatal assertion inside the lambda leaves the lambda alone; RunSheet and the checks after
      // it still run.
      ASSERT_NE(ok, nullptr);
      ASSERT_NE(cancel, nullptr);
      // The sheet's OK is given a new id rather than joined by a second button, so IDOK must no
      // longer be found.
      EXPECT_EQ(GetDlgItem(sheet, IDOK), nullptr);
      EXPECT_EQ(WindowText(ok), ResourceText(context_, c.ok_text));
      const RECT ok_rect = ChildRect(sheet, ok);
      // Cancel keeps its width and serves as the measure for the others. If it is 75 pixels wide,
      // OK has to be 75 * 4 / 3 = 100.
      const RECT cancel_rect = ChildRect(sheet, cancel);
      // OK is a third wider and keeps its right edge before Cancel.
      EXPECT_EQ(ok_rect.right - ok_rect.left, (cancel_rect.right - cancel_rect.left) * 4 / 3);
      EXPECT_LT(ok_rect.right, cancel_rect.left);
      // In the "new only" case OK itself carries the id 11111, so looking that id up would find OK
      // and report an extra button that is not there. The search is made just when OK became
      // 22222.
      HWND extra = c.ok_becomes == 22222 ? GetDlgItem(sheet, 11111) : nullptr;
      EXPECT_EQ(extra != nullptr, c.extra_button);
      if (extra != nullptr) {
        EXPECT_EQ(WindowText(extra), ResourceText(context_, 372));
        const RECT extra_rect = ChildRect(sheet, extra);
        EXPECT_EQ(extra_rect.right - extra_rect.left, ok_rect.right - ok_rect.left);
        // The gap between the extra button and OK has to equal the gap between OK and Cancel, so
        // the three stand evenly spaced.
        EXPECT_EQ(ok_rect.left - extra_rect.right, cancel_rect.left - ok_rect.right);
        // The extra button must not have the default style, which would make it the target of the
        // Enter key.
        EXPECT_EQ(GetWindowLongPtrW(extra, GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
      }
      // The sheet's OK now waits for the save.
      EXPECT_NE(Pending() & kPresetSavePending, 0);
      // The offers are used up once the buttons exist; what stays behind is the pending save
      // checked above.
      EXPECT_EQ(Pending() & (kOfferNewPreset | kOfferOverwrite), 0);
    });
    EXPECT_EQ(RunSheet({1002}), 0);
    EXPECT_TRUE(looked);
    EXPECT_EQ(standin::ui::Failure(), "");
  }
}

// Runs a sheet of two pages with the second one in front when OK is pressed. The first page's
// rules still decide, and the commit is still counted once.
TEST_F(PageDialogTest, OnlyTheFirstPageCommitsAndARefusedApplyKeepsTheSheetOpen) {
  struct Case {
    const char* what;
    bool rules_refuse;
    INT_PTR result;
    int commits;
  };
  const Case cases[] = {
      {"accepted: the first page commits once", false, 1, 1},
      {"the first page's rules refuse", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first page's own rules are secure print's without a PIN: a
    // question whose Cancel refuses.
    UsePages({{1001, {}, kPageDocumentSheet, SymbolOf(items::tdmPrnMethod)}, {1006, {}, kPageDocumentSheet}});
    context_->state->engine.first_page_id = 0;
    // The print method steers the first page's rules: the security value raises the question, the
    // normal value lets the apply pass without one.
    SetMapped(items::tdmPrnMethod,
                       UiValue(c.rules_refuse ? "TDMPRNMETHOD_SECURITY" : "TDMPRNMETHOD_NORMAL"));
    Heard() = ModuleLog{};
    // Message boxes add up over the cases, so each case compares with the count taken here instead
    // of with an absolute number.
    const size_t boxes = Boxes();
    bool open_after_ok = false;
    // A property sheet creates a page when it is first shown. Selecting the second tab makes both
    // pages exist before OK, with the committing page hidden behind the other.
    standin::ui::Select(standin::ui::Control(kPropertySheetTabId), 1);
    Click(standin::ui::Control(IDOK));
    // Steps are used in the order they are queued: OK, then the question's Cancel, then the look
    // at the sheet. An accepted apply raises no question, so the last two would find nothing to
    // act on and are left out.
    if (c.rules_refuse) {
      Click(standin::ui::Control(IDCANCEL));  // the question's Cancel
      // Finding the tab control in the active window shows that the sheet, not the question, is in
      // front again and has not closed.
      standin::ui::Run([&] { open_after_ok = GetDlgItem(GetActiveWindow(), kPropertySheetTabId) != nullptr; });
    }

    EXPECT_EQ(RunSheet({1001, 1006}), c.result);
    EXPECT_EQ(standin::ui::Failure(), "");
    // Steps that were not used must not reach the sheet of the next case.
    standin::ui::ClearSteps();

    // The page that was opened first is recorded, although page 1006 was active at OK.
    EXPECT_EQ(context_->state->engine.first_page_id, 1001);
    EXPECT_EQ(Heard().EventsOf(kEventDocumentApplied), c.commits);
    EXPECT_EQ(Boxes(), boxes + (c.rules_refuse ? 1 : 0));
    EXPECT_EQ(open_after_ok, c.rules_refuse);
  }
}

// Sends the save-as-new command to a page with 15 and then with 16 presets on record, and reads
// the outcome from the message queue, the pending events and the settings.
TEST_F(PageDialogTest, ASeventeenthPresetIsRefusedAndTheSheetStaysOpen) {
  struct Case {
    const char* what;
    int presets;
    bool saved;
  };
  const Case cases[] = {{"sixteenth preset", 15, true}, {"seventeenth preset", 16, false}};
  // New presets get setting files in the printer's data folder.
  WCHAR data_root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolder(data_root, MAX_PATH, context_), 0);
  // The result is ignored on purpose: the call fails harmlessly when the folder is already there.
  // It creates the last level alone, so the parent folder has to exist.
  CreateDirectoryW(data_root, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePages({{1002, {}, kPageDocumentSheet | kPagePresetEdit}});
    HWND page = OpenPage(1002, Template(100, 60, [](auto&) {}));
    ASSERT_NE(page, nullptr);
    const std::string count = std::to_string(c.presets);
    // The preset count is set through the settings file, not by saving presets one by one. The
    // digits are plain ASCII, so copying them character by character gives a correct UTF-16
    // string.
    WritePrivateProfileStringW(GetPrinterSectionName(context_), u"Count",
                               std::u16string(count.begin(), count.end()).c_str(), GetSettingsIniPath(context_));
    SetMapped(items::tdmPresetNo, 118);
    SetItemText(context_, FindItem(context_, items::wdmPresetName), u"Mine");
    // Stands in for the sheet, which sets this bit when it adds its save buttons.
    MergePendingEvents(context_, kPresetSavePending);
    Heard() = ModuleLog{};
    const size_t boxes = Boxes();

    // The sheet's save-as-new button.
    SendMessageW(page, WM_COMMAND, kCommandSaveNewPreset, 0);

    MSG press{};
    // A successful save does not close the sheet itself but posts the press of OK, which is still
    // in the queue when SendMessageW returns. PM_REMOVE takes it out. The id is read after a
    // message was found, since the structure is otherwise empty.
    const bool pressed = PeekMessageW(&press, page, WM_COMMAND, WM_COMMAND, PM_REMOVE) != FALSE &&
                         LOWORD(press.wParam) == kCommandPressOk;
    EXPECT_EQ(pressed, c.saved);
    // Both cases end at 16: 15 plus the new preset, or 16 left as it was by the refusal.
    EXPECT_EQ(GetPresetCount(context_), 16);
    EXPECT_EQ(Pending() & kClearDialogRequest, c.saved ? kClearDialogRequest : 0);
    // After a refusal the save stays pending, so the sheet's OK goes on waiting for it.
    EXPECT_EQ(Pending() & kPresetSavePending, c.saved ? 0 : kPresetSavePending);
    if (c.saved) {
      // Preset numbers start at 119 for preset 0, as the overwrite test shows, so the sixteenth
      // preset, at index 15, is 119 + 15 = 134.
      EXPECT_EQ(GetMapped(items::tdmPresetNo), 134u);
      EXPECT_EQ(Boxes(), boxes);
      EXPECT_EQ(ListPresets(context_).back().name, u"Mine");
    } else {
      EXPECT_EQ(GetMapped(items::tdmPresetNo), 118u);
      // This has to be fatal, because the next lines read the last message box and there must be
      // one.
      ASSERT_EQ(Boxes(), boxes + 1);
      EXPECT_EQ(MessageBoxes().back().text, ResourceText(context_, 10049));
      EXPECT_EQ(MessageBoxes().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
      EXPECT_EQ(Heard().refusals, std::vector<WPARAM>{0});
    }
    DestroyWindow(page);
  }
}

// Rebuilds the same three presets for every case, sends the overwrite command and checks which
// preset number results, or which message refuses it.
TEST_F(PageDialogTest, OverwritingAPresetChecksItsNameFirst) {
  struct Case {
    const char* what;
    const char16_t* name;
    ItemValue preset_number;  // tdmPresetNo before
    UINT message;             // 0: no message box
    int answer;               // button clicked in the box; 0 its default
    bool saved;
    ItemValue preset_after;
  };
  // A preset's number is 119 plus its index; 118 is the value in use before any preset is chosen.
  // From 118, "Draft" finds index 1 first and gives 120. From 121, index 2 already has that name,
  // so it is kept and no question is asked. "Letters" is unknown and is added at index 3, giving
  // 122.
  const Case cases[] = {
      {"no name", u"", 118, 10031, 0, false, 118},
      {"the name of preset 0, which is never overwritten", u"Default", 118, 10024, 0, false, 118},
      {"the name of the current preset", u"Draft", 121, 0, 0, true, 121},
      {"the name of another preset, not overwritten", u"Draft", 118, 10032, IDNO, false, 118},
      {"the name of another preset, overwritten", u"Draft", 118, 10032, IDYES, true, 120},
      {"a new name", u"Letters", 118, 0, 0, true, 122},
      {"a new name for preset 0", u"Letters", 119, 10024, 0, false, 119},
  };
  WCHAR data_root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolder(data_root, MAX_PATH, context_), 0);
  CreateDirectoryW(data_root, nullptr);
  UsePages({{1002, {}, kPageDocumentSheet | kPagePresetEdit}});
  HWND page = OpenPage(1002, Template(100, 60, [](auto&) {}));
  ASSERT_NE(page, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Presets 1 and 2 share a name.
    const WCHAR* section = GetPrinterSectionName(context_);
    const WCHAR* ini = GetSettingsIniPath(context_);
    // One page serves all cases, and a saved case can change the list, as "Letters" does by adding
    // a fourth preset. The count and names are therefore written again each time.
    WritePrivateProfileStringW(section, u"Count", u"3", ini);
    WritePrivateProfileStringW(section, u"PresetList0Name", u"Default", ini);
    WritePrivateProfileStringW(section, u"PresetList1Name", u"Draft", ini);
    WritePrivateProfileStringW(section, u"PresetList2Name", u"Draft", ini);
    SetMapped(items::tdmPresetNo, c.preset_number);
    SetItemText(context_, FindItem(context_, items::wdmPresetName), c.name);
    MergePendingEvents(context_, kPresetSavePending);
    Heard() = ModuleLog{};
    const size_t boxes = Boxes();
    // The box is modal inside the SendMessageW below, so its answer must be queued first. No click
    // is queued where the box takes its default or does not appear.
    if (c.answer != 0) Click(standin::ui::Control(c.answer));

    SendMessageW(page, WM_COMMAND, kCommandOverwritePreset, 0);

    MSG press{};
    // Taking the posted press out of the queue also keeps it from being counted for the next case.
    const bool pressed = PeekMessageW(&press, page, WM_COMMAND, WM_COMMAND, PM_REMOVE) != FALSE &&
                         LOWORD(press.wParam) == kCommandPressOk;
    EXPECT_EQ(pressed, c.saved);
    EXPECT_EQ(GetMapped(items::tdmPresetNo), c.preset_after);
    ASSERT_EQ(Boxes(), boxes + (c.message != 0 ? 1 : 0));
    if (c.message != 0) {
      EXPECT_EQ(MessageBoxes().back().text, ResourceText(context_, c.message));
    }
    // Each refused case reports one refusal, and that includes the user's own No to the overwrite
    // question.
    EXPECT_EQ(Heard().refusals.size(), c.saved ? 0u : 1u);
    EXPECT_EQ((Pending() & kPresetSavePending) != 0, !c.saved);
    standin::ui::ClearSteps();
  }
}

// Sends the button's command straight to the page's procedure and compares the stored dialog
// result, the message boxes and whether the page let go of its window.
TEST_F(PageDialogTest, ClosingTheOptionPageRunsTheRulesOfTheButtonPressed) {
  struct Case {
    const char* what;
    uint16_t id;
    int bidirectional;
    INT_PTR answer;
    int32_t result;
    size_t boxes;
  };
  const Case cases[] = {
      {"Cancel after a device query counts as accepted", IDCANCEL, 1, TRUE, 1, 0},
      {"Cancel", IDCANCEL, 0, TRUE, 0, 0},
      {"OK runs its own rules, which refuse", IDOK, 1, FALSE, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // OK's rules are the colour alert's: a Yes/No box on colour output
    // with media that prints in black only, which refuses whatever the
    // answer.
    UsePages({{1011,
               {Control(IDOK, kTypeButton, items::tdmMediaType), Control(IDCANCEL, kTypeButton)},
               kPageDeviceSheet | kPageSubDialog}});
    BindPages(context_);
    HWND page = OpenPage(1011, Template(100, 60, [](auto& builder) {
      builder.Control(0x80, u"OK", IDOK, WS_CHILD | WS_VISIBLE, 10, 40, 30, 14)
          .Control(0x80, u"Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE, 50, 40, 30, 14);
    }));
    ASSERT_NE(page, nullptr);
    // Colour output and the media type are set for the Cancel cases too. That no box appears there
    // shows that Cancel does not run OK's rules.
    SetMapped(items::tdmColorMode, UiValue("TDMCOLORMODE_1"));
    SetMapped(items::tdmMediaType, UiValue("TDMMEDIATYPE_2"));
    SetItemValue(context_, items::tdmBiDirect, static_cast<ItemValue>(c.bidirectional));
    // Starting from 1 makes the plain Cancel visible, since it has to change the result to 0. The
    // other two cases must leave it at 1.
    context_->state->engine.dialog_result = 1;
    const size_t boxes = Boxes();

    // The direct call returns the procedure's own TRUE or FALSE. Through SendMessageW the dialog
    // manager would return the message result instead.
    EXPECT_EQ(DescriptionDialogProc(page, WM_COMMAND, c.id, 0), c.answer);

    EXPECT_EQ(Boxes(), boxes + c.boxes);
    EXPECT_EQ(context_->state->engine.dialog_result, c.result);
    // The page's record drops its window handle when the close goes through and keeps it when OK's
    // rules refuse.
    EXPECT_EQ(Page(1011)->window == nullptr, c.answer == TRUE);
    DestroyWindow(page);
  }
}

// Opens a page with one control inside or beyond its right edge and compares pixel positions
// before and after a second layout.
TEST_F(PageDialogTest, ALayoutShrinksAPageOnceAndOnlyWhenItsControlsReachBeyondIt) {
  struct Case {
    const char* what;
    short wide_right;  // dialog units; the page is 100 wide
    bool shrinks;
  };
  const Case cases[] = {{"fits", 90, false}, {"too wide", 130, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePages({{1002, {Control(3001, kTypeChoiceCombo)}, kPageDocumentSheet | kPagePresetEdit}});
    context_->state->engine.first_page_id = 0;
    const short wide_left = 10;
    HWND page = OpenPage(1002,
                           Template(100, 60,
                                    [&](auto& builder) {
                                      builder
                                          .Control(0x82, u"label", 3002, WS_CHILD | WS_VISIBLE, wide_left, 30,
                                                   static_cast<short>(c.wide_right - wide_left), 10)
                                          .Control(0x81, u"", 3001, WS_CHILD | WS_VISIBLE, 20, 10, 40, 12);
                                    }),
                           PropertyPageProc);
    ASSERT_NE(page, nullptr);
    RECT client{};
    GetClientRect(page, &client);
    // The right limit for controls lies 3 pixels inside the client area.
    const int width = client.right - 3;
    RECT label_template{wide_left, 30, c.wide_right, 40};
    // MapDialogRect turns dialog units into pixels with the page's own font, so these rectangles
    // are where the controls would stand without any shrinking.
    MapDialogRect(page, &label_template);
    RECT edit_template{20, 10, 60, 22};
    MapDialogRect(page, &edit_template);

    HWND label = GetDlgItem(page, 3002);
    HWND edit = GetDlgItem(page, 3001);
    const RECT label_rect = ChildRect(page, label);
    const RECT edit_rect = ChildRect(page, edit);
    if (c.shrinks) {
      // In proportion: the widest control now ends at the page's edge.
      EXPECT_EQ(label_rect.right, width);
      // Each edge is scaled by itself and MulDiv rounds to the nearest pixel. With a limit of 197
      // and a label ending at 260, a left edge of 40 becomes 30 (30.3) and a right edge of 120
      // becomes 91 (90.9).
      EXPECT_EQ(edit_rect.left, MulDiv(edit_template.left, width, label_template.right));
      EXPECT_EQ(edit_rect.right, MulDiv(edit_template.right, width, label_template.right));
      EXPECT_EQ(edit_rect.top, edit_template.top);  // the height fits: no vertical change
    } else {
      EXPECT_TRUE(SameRect(label_rect, label_template));
      EXPECT_TRUE(SameRect(edit_rect, edit_template));
    }
    // The layout ends the page's set-up: the page works and the control
    // that is no dialog item is shown again.
    EXPECT_TRUE(IsWindowEnabled(page));
    EXPECT_TRUE(IsWindowVisible(label));
    EXPECT_EQ(context_->state->engine.layout_pending, 0);

    // Once only: a second layout moves nothing.
    LayoutPageControls(context_, page);
    EXPECT_TRUE(SameRect(ChildRect(page, label), label_rect));
    EXPECT_TRUE(SameRect(ChildRect(page, edit), edit_rect));
    DestroyWindow(page);
  }
}

TEST_F(PageDialogTest, ContextHelpNamesTheControlExceptWhenItIsHidden) {
  UsePages({{1002,
                       {Control(3001, kTypeChoiceCombo), Control(3002, kTypeGroupBox), Control(3003, kTypeChoiceCombo)},
                       kPageDocumentSheet | kPagePresetEdit}});
  // Gives the three controls the help ids 10100 to 10102, in the order in which UsePages lists
  // them.
  for (int i = 0; i < 3; ++i) Page(1002)->items[i].help_id = static_cast<uint16_t>(10100 + i);
  HWND page = OpenPage(1002, Template(100, 60, [](auto& builder) {
    builder.Control(0x81, u"", 3001, WS_CHILD | WS_VISIBLE, 5, 5, 40, 12)
        .Control(0x80, u"Group", 3002, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 20, 80, 30)
        .Control(0x81, u"", 3003, WS_CHILD | WS_VISIBLE, 5, 25, 40, 12);
  }));
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, 3001);
  HWND group = GetDlgItem(page, 3002);
  HWND hidden = GetDlgItem(page, 3003);
  // The window was created visible and this changes just the control's record, so it is the
  // recorded state that has to suppress the help.
  ControlOf(Page(1002), 3003)->state = 1;  // hidden by the rules
  // A separate page window, so it is a valid handle that matches none of the controls of page
  // 1002.
  HWND stranger = OpenPage(77, Template(50, 50, [](auto&) {}));

  struct Case {
    const char* what;
    bool html_help;
    HWND control;
    UINT message;
    HWND help_window;  // null: no help
    UINT command;
  };
  const Case cases[] = {
      {"F1 on a control", false, list, WM_HELP, list, HELP_WM_HELP},
      {"right click on a control", false, list, WM_CONTEXTMENU, list, HELP_CONTEXTMENU},
      {"right click on a group box: the page's help", false, group, WM_CONTEXTMENU, page, HELP_CONTEXTMENU},
      {"a hidden control", false, hidden, WM_HELP, nullptr, 0},
      {"a window that is no control of the page", false, stranger, WM_HELP, nullptr, 0},
      {"no control", false, nullptr, WM_HELP, nullptr, 0},
      {"HTML help does not use the help file's popups", true, list, WM_HELP, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces all model flags, so no other flag of the model plays a part in the outcome.
    context_->model->model_flags = c.html_help ? kModelFlagHtmlHelp : 0;
    const size_t calls = standin::ui::HelpCalls().size();
    ShowContextHelp(page, c.control, c.message);
    const auto help = standin::ui::HelpCalls();
    // Fatal, because the lines below read the last help call, which must belong to this case.
    ASSERT_EQ(help.size(), calls + (c.help_window != nullptr ? 1 : 0));
    if (c.help_window == nullptr) continue;
    EXPECT_EQ(help.back().window, c.help_window);
    EXPECT_EQ(help.back().command, c.command);
    EXPECT_EQ(help.back().file, std::u16string(GetHelpFilePath(context_)));
  }
}

// Sends the double click to the page at the middle of a control and listens for event 14. The
// control's flag and both keys are needed for it to fire.
TEST_F(PageDialogTest, ControlShiftRightDoubleClickOnAFlaggedControlIsTheModulesGesture) {
  UsePages({{1002,
                       {Control(3001, kTypeChoiceCombo, 0, 0, kDialogItemGesture), Control(3002, kTypeChoiceCombo)},
                       kPageDocumentSheet | kPagePresetEdit}});
  HWND page = OpenPage(1002, Template(100, 60, [](auto& builder) {
    builder.Control(0x81, u"", 3001, WS_CHILD | WS_VISIBLE, 5, 5, 40, 12)
        .Control(0x81, u"", 3002, WS_CHILD | WS_VISIBLE, 5, 25, 40, 12);
  }));
  ASSERT_NE(page, nullptr);
  struct Case {
    const char* what;
    uint16_t control;
    WPARAM keys;
    bool fired;
  };
  const Case cases[] = {
      {"flagged, Ctrl+Shift", 3001, MK_CONTROL | MK_SHIFT, true},
      {"flagged, Ctrl only", 3001, MK_CONTROL, false},
      {"not flagged", 3002, MK_CONTROL | MK_SHIFT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Mirrors the record that comes with the event. The order and types of the members must match
    // the sender's, because the cast from a void pointer checks nothing.
    struct Gesture {
      PageDescriptor* page;
      DialogItem* control;
    };
    DialogItem* heard = nullptr;
    // A fresh log also drops the handler of the previous pass, which refers to that pass's
    // variable.
    Heard() = ModuleLog{};
    Heard().on_event = [&](DriverContext*, uint32_t code, void* record) {
      if (code == 14) heard = static_cast<Gesture*>(record)->control;
    };
    const RECT rect = ChildRect(page, GetDlgItem(page, c.control));
    // The message carries a position, not a control, so the page has to find the control under it.
    // A control from 10 to 90 across gives 50, well away from its edges.
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    DescriptionDialogProc(page, WM_RBUTTONDBLCLK, c.keys, point);
    // Compares addresses: the event must carry the page's own record of the control, not a copy.
    // The pointer stays null when nothing fired.
    EXPECT_EQ(heard, c.fired ? ControlOf(Page(1002), c.control) : nullptr);
  }
}

}  // namespace
}  // namespace tqdx::test

// The sub-dialog runner: one history entry per run, what an accepted and a
// cancelled dialog leave (settings, pending events, events 34 and 35, the
// calling page marked changed), grouped and preset sheets, nesting, the
// history's depth, and the print-time pop-ups that now open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/ui64/entry/document_events.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

constexpr uint16_t kDialogPage = 4013;  // a modal dialog with OK and Cancel
constexpr uint16_t kCallingPage = 1001;
constexpr uint16_t kStatusPage = 1020;  // opening it never marks the sheet changed

// The PSM_CHANGED messages the stand-in sheet window received.
std::vector<WPARAM> g_changed;

LRESULT CALLBACK SheetWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PSM_CHANGED) g_changed.push_back(wparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

class SubDialogsTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    g_changed.clear();
    // The outcomes are the engine's own events; the general dialogs' answer
    // to a cancel passes an accept on to the modules, which is theirs.
    context_->state->extension_modules[kModuleGeneralDialogs].event = nullptr;
    Heard().on_event = [this](DriverContext*, uint32_t code, void* argument) {
      if ((code == kEventSubDialogAccepted || code == kEventSubDialogCancelled) && argument != nullptr) {
        const PageDescriptor* opened = static_cast<SubDialogEventRecord*>(argument)->opened;
        outcomes_.push_back({code, opened != nullptr ? opened->page_id : uint16_t{0}});
      }
    };
  }
  void TearDown() override {
    if (sheet_ != nullptr) DestroyWindow(sheet_);
    SheetTest::TearDown();
  }

  // A stand-in sheet window and the calling page on it, the page the
  // context takes choices on.
  PageDescriptor* OpenCallingPage() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = SheetWindowProc;
    window_class.lpszClassName = u"SubDialogSheet";
    RegisterClassW(&window_class);
    sheet_ = CreateWindowExW(0, u"SubDialogSheet", u"sheet", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr,
                             nullptr);
    PageDescriptor* page = Page(kCallingPage);
    OpenPage(page, sheet_);
    MakeCurrent(page);
    return page;
  }

  std::vector<uint8_t> Devmode() { return {context_->devmode, context_->devmode + kPrivateDevmodeSize}; }

  struct Outcome {
    uint32_t code;
    uint16_t page;
    bool operator==(const Outcome&) const = default;
  };
  std::vector<Outcome> outcomes_;
  HWND sheet_ = nullptr;
};

// OK keeps what the dialog changed, tells the modules (35, with the opened
// page), marks the calling page's sheet changed and pops the entry it
// pushed.
TEST_F(SubDialogsTest, AcceptedDialogKeepsTheChangesAndMarksTheSheetChanged) {
  PageDescriptor* calling = OpenCallingPage();
  const int32_t depth = context_->state->history_count;
  ui::Run([&] { Set(items::dmCopies, 7); });
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, kDialogPage, calling->window), IDOK);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(Get(items::dmCopies), 7u);
  EXPECT_EQ(outcomes_, (std::vector<Outcome>{{kEventSubDialogAccepted, kDialogPage}}));
  EXPECT_EQ(g_changed, std::vector<WPARAM>{reinterpret_cast<WPARAM>(calling->window)});
  EXPECT_EQ(context_->state->engine.current_page_id, kCallingPage);
  EXPECT_EQ(context_->state->history_count, depth);

  // The status page changes nothing: accepted, it does not mark the sheet.
  ui::Click(ui::Control(IDOK));
  RunSubDialog(context_, kSubDialogModal, kStatusPage, calling->window);
  EXPECT_EQ(g_changed.size(), 1u);
}

// Cancel brings back every byte of the working DEVMODE and the pending
// event word, and tells the modules (34); nothing marks the sheet.
TEST_F(SubDialogsTest, CancelledDialogRestoresEveryByteAndTheEventWord) {
  PageDescriptor* calling = OpenCallingPage();
  context_->state->pending_events = 0x1234;
  const std::vector<uint8_t> before = Devmode();
  ui::Run([&] {
    Set(items::dmCopies, 9);
    Set(items::tdmPaperFitType, 1);
    context_->state->pending_events = 0x7777;
  });
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, kDialogPage, calling->window), IDCANCEL);
  EXPECT_TRUE(Devmode() == before);
  EXPECT_EQ(context_->state->pending_events, 0x1234);
  EXPECT_FALSE(IsChanged(items::dmCopies));
  EXPECT_EQ(outcomes_, (std::vector<Outcome>{{kEventSubDialogCancelled, kDialogPage}}));
  EXPECT_TRUE(g_changed.empty());
}

// A dialog that ends without a closing button of its own decides nothing:
// an accept flag left by an earlier dialog does not make it accepted.
TEST_F(SubDialogsTest, ADialogEndedWithoutClosingButtonDoesNotInheritAnAccept) {
  context_->state->engine.dialog_result = 1;
  Set(items::dmCopies, 2);
  ui::Run([&] {
    Set(items::dmCopies, 5);
    EndDialog(Page(kDialogPage)->window, IDOK);
  });
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, kDialogPage, nullptr), IDOK);
  EXPECT_EQ(Get(items::dmCopies), 2u);
  EXPECT_EQ(outcomes_, (std::vector<Outcome>{{kEventSubDialogCancelled, kDialogPage}}));
}

// Opens the next level of nested dialogs from the owning dialog's own
// message loop (a scripted step must not itself run a modal loop).
std::function<void(int)>* g_open_level = nullptr;
LRESULT CALLBACK NesterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP && g_open_level != nullptr) {
    (*g_open_level)(static_cast<int>(wparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Five dialogs each opened inside the one before: every one takes back or
// keeps only its own changes.
TEST_F(SubDialogsTest, FiveNestedDialogsEachRestoreTheirOwn) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = NesterProc;
  window_class.lpszClassName = u"SubDialogNester";
  RegisterClassW(&window_class);
  HWND nester = CreateWindowExW(0, u"SubDialogNester", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nester, nullptr);

  constexpr int kLevels = 5;
  const int answers[kLevels + 1] = {0, IDCANCEL, IDOK, IDCANCEL, IDOK, IDCANCEL};
  const uint16_t pages[kLevels + 1] = {0, 4013, 4018, 4005, 4020, 4014};
  ItemValue after_inner[kLevels + 1] = {};
  // Level n (in dialog n's loop) changes the copies, opens dialog n + 1
  // and, once that is gone, queues its own closing click.
  std::function<void(int)> open_level = [&](int level) {
    Set(items::dmCopies, static_cast<ItemValue>(level * 10));
    if (level < kLevels) {
      ui::Run([&, level] { PostMessageW(nester, WM_APP, static_cast<WPARAM>(level + 1), 0); });
      RunSubDialog(context_, kSubDialogModal, pages[level + 1], Page(pages[level])->window);
      after_inner[level] = Get(items::dmCopies);
    }
    ui::Click(ui::Control(answers[level]));
  };
  g_open_level = &open_level;
  Set(items::dmCopies, 1);
  const int32_t depth = context_->state->history_count;
  ui::Run([&] { PostMessageW(nester, WM_APP, 1, 0); });
  RunSubDialog(context_, kSubDialogModal, pages[1], nullptr);
  g_open_level = nullptr;
  DestroyWindow(nester);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(after_inner[4], 40u);  // 5 cancelled
  EXPECT_EQ(after_inner[3], 40u);  // 4 accepted what it kept
  EXPECT_EQ(after_inner[2], 20u);  // 3 cancelled
  EXPECT_EQ(after_inner[1], 20u);  // 2 accepted
  EXPECT_EQ(Get(items::dmCopies), 1u);  // 1 cancelled
  EXPECT_EQ(context_->state->history_count, depth);
  const std::vector<Outcome> expected = {{kEventSubDialogCancelled, 4014}, {kEventSubDialogAccepted, 4020},
                                         {kEventSubDialogCancelled, 4005}, {kEventSubDialogAccepted, 4018},
                                         {kEventSubDialogCancelled, 4013}};
  EXPECT_EQ(outcomes_, expected);
}

// With every history entry taken, no further dialog opens and nothing of
// the history changes.
TEST_F(SubDialogsTest, NothingOpensBeyondTheHistoryDepth) {
  for (int i = 0; i < kDevmodeHistoryDepth; ++i) PushDevmodeHistory(context_);
  ui::Run([] { ADD_FAILURE() << "a dialog opened"; });
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, kDialogPage, nullptr), 0);
  EXPECT_EQ(context_->state->history_count, kDevmodeHistoryDepth);
  EXPECT_TRUE(outcomes_.empty());
  ui::ClearSteps();
}

TEST_F(SubDialogsTest, AnUnknownPageOpensNothingAndLeavesTheHistory) {
  Set(items::dmCopies, 3);
  const int32_t depth = context_->state->history_count;
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, 999, nullptr), 0);
  EXPECT_EQ(context_->state->history_count, depth);
  EXPECT_EQ(Get(items::dmCopies), 3u);
  EXPECT_TRUE(outcomes_.empty());
}

// Mode 16 shows the preset edit pages as one sheet captioned with the
// printer name, starting at the requested page; cancelling it restores
// what was changed in it. A grouped page shows the grouped pages under
// string 5001.
TEST_F(SubDialogsTest, SheetsShowTheirPagesStartingAtTheRequestedOne) {
  const struct {
    int32_t mode;
    uint16_t page;
    std::u16string caption;
  } cases[] = {
      {kSubDialogPresetEdit, 1003, u"Sheet Printer"},
      {kSubDialogModal, 1021, u"User Print Quality"},  // grouped: the caption is string 5001
  };
  for (const auto& c : cases) {
    outcomes_.clear();
    Set(items::dmCopies, 1);
    uint16_t shown = 0;
    std::u16string caption;
    ui::Run([&] {
      shown = context_->state->engine.current_page_id;
      HWND sheet = GetActiveWindow();
      WCHAR text[128] = {};
      GetWindowTextW(sheet, text, 128);
      caption = text;
      Set(items::dmCopies, 8);
    });
    ui::Click(ui::Control(IDCANCEL));
    RunSubDialog(context_, c.mode, c.page, nullptr);
    EXPECT_EQ(ui::Failure(), "") << c.page;
    EXPECT_EQ(shown, c.page);
    if (!c.caption.empty()) {
      EXPECT_NE(caption.find(c.caption), std::u16string::npos) << c.page;
    }
    EXPECT_EQ(Get(items::dmCopies), 1u) << c.page;
    ASSERT_EQ(outcomes_.size(), 1u) << c.page;
    EXPECT_EQ(outcomes_[0].code, kEventSubDialogCancelled);
    EXPECT_EQ(outcomes_[0].page, c.page);
  }
}

// The print-time pop-ups: value 3 shows the billing-code dialog (its edit
// 3367), then the authentication dialog (its edit 3370); a merge print
// method shows none.
TEST_F(SubDialogsTest, PrintTimePopupsOpenInTurn) {
  // Each step fails the run when its dialog lacks the edit.
  ui::Focus(ui::Control(3367));
  ui::Click(ui::Control(IDCANCEL));
  ui::Focus(ui::Control(3370));
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(RunPrintTimePopups(printer_, kPopupBillingCode | kPopupAuthentication), 1);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(ui::PendingSteps(), 0u);

  // Print method 5 (a merge): no dialog.
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(BuildSettingsIniPath(path, MAX_PATH, 0, printer_));
  const std::u16string folder(path);
  CreateDirectoryW(folder.substr(0, folder.rfind(u'\\')).c_str(), nullptr);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sheet Printer", u"PrnMethod", u"5", path));
  ui::Run([] { ADD_FAILURE() << "a pop-up opened"; });
  EXPECT_EQ(RunPrintTimePopups(printer_, kPopupBillingCode | kPopupAuthentication), 0);
  EXPECT_EQ(ui::PendingSteps(), 1u);
  ui::ClearSteps();
}

}  // namespace
}  // namespace tqdx::test

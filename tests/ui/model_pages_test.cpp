// The model's own pages, opened from the language module's layouts over the
// context's copy of the page table: a choice on one page reaches the rules
// that grey a control of another page.
#include <gtest/gtest.h>

#include "code64/common/core/resource_modules.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr uint16_t kBasicPage = 1002;
constexpr uint16_t kFinishingPage = 1004;
constexpr uint16_t kPaperList = 2017;
constexpr uint16_t kStapleList = 2098;

class ModelPagesTest : public SheetTest {
 protected:
  void TearDown() override {
    for (auto window = opened_.rbegin(); window != opened_.rend(); ++window) {
      if (IsWindow(*window)) DestroyWindow(*window);
    }
    SheetTest::TearDown();
  }

  // The pages are child templates: they open inside a frame of the test.
  HWND Frame() {
    if (frame_ == nullptr) {
      frame_ = CreateWindowExW(0, u"STATIC", u"Frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
      opened_.push_back(frame_);
    }
    return frame_;
  }

  HWND OpenModelPage(uint16_t page_id) {
    context_->state->engine.current_page_id = page_id;
    EXPECT_NE(GetResourceModule(context_), nullptr);
    HWND window = CreateDialogParamW(GetResourceModule(context_), MAKEINTRESOURCEW(page_id), Frame(),
                                     DescriptionDialogProc, reinterpret_cast<LPARAM>(context_));
    EXPECT_NE(window, nullptr) << "page " << page_id;
    if (window != nullptr) opened_.push_back(window);
    standin::ui::DispatchPending();
    return window;
  }

  // Picks the paper list's entry that stands for the paper, as the user's
  // selection does (the list's own notification to the page).
  void ChoosePaper(HWND basic, const char* paper) {
    context_->state->engine.current_page_id = kBasicPage;  // as the page's activation makes it
    HWND list = GetDlgItem(basic, kPaperList);
    ASSERT_NE(list, nullptr);
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == static_cast<LRESULT>(UiValue(paper))) {
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SendMessageW(basic, WM_COMMAND, MAKEWPARAM(kPaperList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        standin::ui::DispatchPending();
        return;
      }
    }
    FAIL() << paper << " is not offered by the paper list";
  }

  bool StapleListEnabled() {
    HWND finishing = OpenModelPage(kFinishingPage);
    HWND staples = GetDlgItem(finishing, kStapleList);
    EXPECT_NE(staples, nullptr);
    const bool enabled = staples != nullptr && IsWindowEnabled(staples);
    DestroyWindow(finishing);
    return enabled;
  }

  std::vector<HWND> opened_;
  HWND frame_ = nullptr;
};

TEST_F(ModelPagesTest, APaperTheStaplerCannotTakeGreysTheStaplesOnTheFinishingPage) {
  // A printer with its finisher: staples are offered for A4, not for A5.
  Set(items::tdmOutOptionSupportSimple, 1);
  HWND basic = OpenModelPage(kBasicPage);
  ChoosePaper(basic, "DMPAPERSIZE_9");
  EXPECT_EQ(GetMapped(items::dmPaperSize), UiValue("DMPAPERSIZE_9"));
  EXPECT_TRUE(StapleListEnabled());

  ChoosePaper(basic, "DMPAPERSIZE_11");
  EXPECT_EQ(GetMapped(items::dmPaperSize), UiValue("DMPAPERSIZE_11"));
  EXPECT_FALSE(StapleListEnabled());
}

TEST_F(ModelPagesTest, WithoutAFinisherTheStaplesStayGreyWhateverThePaper) {
  Set(items::tdmOutOptionSupportSimple, 0);
  HWND basic = OpenModelPage(kBasicPage);
  ChoosePaper(basic, "DMPAPERSIZE_9");
  EXPECT_FALSE(StapleListEnabled());
}

// Punching belongs to the finisher: without it the punch list is greyed. With it, the Finishing page's Default button puts punching,
// stapling and the output bin back to the model's defaults.
TEST_F(ModelPagesTest, TheFinishingDefaultButtonPutsPunchingAndStaplingBack) {
  constexpr uint16_t kPunchSwitch = 2101;
  constexpr uint16_t kPunchList = 2102;
  constexpr uint16_t kDefaultButton = 2107;
  Set(items::tdmOutOptionSupportSimple, 0);
  HWND bare = OpenModelPage(kFinishingPage);
  ASSERT_NE(GetDlgItem(bare, kPunchList), nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bare, kPunchList)));
  DestroyWindow(bare);

  Set(items::tdmOutOptionSupportSimple, 1);
  Set(items::tdmFuncSelectPunch, 1);
  Set(items::tdmPunchType, 2);
  Set(items::tdmFuncSelectStaple, 1);
  Set(items::tdmStapleType, 1);
  HWND finishing = OpenModelPage(kFinishingPage);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(finishing, kPunchSwitch)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(finishing, kPunchList)));
  // The punch list offers the model's punch types.
  EXPECT_GT(SendMessageW(GetDlgItem(finishing, kPunchList), LB_GETCOUNT, 0, 0), 1);

  context_->state->engine.current_page_id = kFinishingPage;
  HWND button = GetDlgItem(finishing, kDefaultButton);
  ASSERT_NE(button, nullptr);
  SendMessageW(finishing, WM_COMMAND, MAKEWPARAM(kDefaultButton, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  standin::ui::DispatchPending();
  EXPECT_EQ(Get(items::tdmFuncSelectPunch), 0);
  EXPECT_EQ(Get(items::tdmPunchType), 0);
  EXPECT_EQ(Get(items::tdmFuncSelectStaple), 0);
  EXPECT_EQ(Get(items::tdmStapleType), 0);
}

}  // namespace
}  // namespace tqdx::test

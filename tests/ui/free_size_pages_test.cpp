// The custom paper-size pages on the model's own layouts: the registration
// dialog's list of the ten entries and the entry it shows and stores, and
// the dispatch of the module's item callback by page.
#include "code64/ui64/pages/free_size_pages.h"

#include <gtest/gtest.h>

#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/ui64/pages/module_table.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// This number serves both as the dialog template's resource id and as the engine's current page
// id, so a layout with another resource id would not open here.
constexpr uint16_t kRegistrationPage = 1017;
constexpr uint16_t kEntryList = 2364;
constexpr uint16_t kNameEdit = 2365;

// Tests reach the slots through slots_, which points at the storage the page itself loads and
// stores, so a write by either side is seen by the other. A null page from OpenRegistrationPage
// means the layout is not available, and the tests then skip instead of failing.
class FreeSizePagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the code below would run on a half-built context.
    if (HasFatalFailure()) return;
    slots_ = GetCustomSizeSlots(context_);
    ASSERT_NE(slots_, nullptr);
  }
  // Distinct sizes in the ten slots; after the context's first page, which
  // loads the slots from the settings.
  void FillSlots() {
    // The sizes encode the slot index: slot 3 gets 5300 by 9300 and slot 9 gets 5900 by 9900. A
    // size read back therefore tells which slot it came from.
    for (int i = 0; i < kCustomSizeSlotCount; ++i) {
      slots_[i].width = 5000 + 100 * i;
      slots_[i].length = 9000 + 100 * i;
      slots_[i].tray = 4;
      slots_[i].orientation = 1;
    }
  }
  void TearDown() override {
    // Newest first, so the pages go before the frame they were created under. IsWindow skips
    // handles that are already dead, such as the first layout that OpenRegistrationPage destroys
    // itself. The base TearDown must come last, because the pages work on its context.
    for (auto window = opened_.rbegin(); window != opened_.rend(); ++window) {
      if (IsWindow(*window)) DestroyWindow(*window);
    }
    FeaturePageTest::TearDown();
  }
  HWND OpenRegistrationPage() {
    if (GetResourceModule(context_) == nullptr) return nullptr;
    frame_ = CreateWindowExW(0, u"STATIC", u"Frame", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    opened_.push_back(frame_);
    // This layout is opened only to trigger the load from the settings. Filling the slots before
    // it would lose the test sizes; the second layout then starts from the filled slots.
    if (HWND first = OpenLayout(); first != nullptr) DestroyWindow(first);
    FillSlots();
    return OpenLayout();
  }
  HWND OpenLayout() {
    // Set before the dialog is created, because CreateDialogParamW sends WM_INITDIALOG before it
    // returns and the page is already being set up by then.
    context_->state->engine.current_page_id = kRegistrationPage;
    HWND window = CreateDialogParamW(GetResourceModule(context_), MAKEINTRESOURCEW(kRegistrationPage), frame_,
                                     DescriptionDialogProc, reinterpret_cast<LPARAM>(context_));
    if (window != nullptr) opened_.push_back(window);
    standin::ui::DispatchPending();
    return window;
  }
  void Choose(HWND page, int row) {
    HWND list = GetDlgItem(page, kEntryList);
    // LB_SETCURSEL moves the selection without notifying the parent, so the LBN_SELCHANGE that a
    // user's click would cause is sent by hand.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kEntryList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    standin::ui::DispatchPending();
  }
  // Keeps the low 32 bits and reads them as signed, so a stored 0xFFFFFFFF comes back as -1.
  int32_t Get(ItemNumber item) { return static_cast<int32_t>(static_cast<uint32_t>(GetItemValue(context_, item))); }
  CustomSizeSlot* slots_ = nullptr;
  std::vector<HWND> opened_;
  HWND frame_ = nullptr;
};

TEST_F(FreeSizePagesTest, ListShowsTenEntriesAndTheFirstIsSelected) {
  HWND page = OpenRegistrationPage();
  if (page == nullptr) GTEST_SKIP() << "no layout of the registration page";
  HWND list = GetDlgItem(page, kEntryList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), kCustomSizeSlotCount);
  for (int i = 0; i < kCustomSizeSlotCount; ++i) {
    // The item data is 109 plus the slot index, so the rows carry 109 to 118 and 112 means entry
    // 3.
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0), 109 + i);
  }
  // The shown entry and the list box's selection are separate states, so both are checked.
  EXPECT_EQ(GetCurrentFreeSizeEntry(context_), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Get(items::wdmFreeSizeWidth), 5000);
  EXPECT_EQ(Get(items::wdmFreeSizeLength), 9000);
}

TEST_F(FreeSizePagesTest, ChoosingAnEntryStoresTheShownOneAndShowsTheChosen) {
  HWND page = OpenRegistrationPage();
  if (page == nullptr) GTEST_SKIP() << "no layout of the registration page";
  // The shown entry (0) is edited, then entry 3 is chosen.
  SetItemValue(context_, items::wdmFreeSizeWidth, 7777);
  // The edit has to reach slot 0 before entry 3's sizes replace the items; in the reverse order
  // slot 0 would receive 5300 instead of 7777.
  Choose(page, 3);
  EXPECT_EQ(slots_[0].width, 7777);
  EXPECT_EQ(GetCurrentFreeSizeEntry(context_), 3);
  EXPECT_EQ(Get(items::wdmFreeSizeWidth), 5300);
  EXPECT_EQ(Get(items::wdmFreeSizeLength), 9300);
  // An edit of the shown entry goes to its slot at once.
  SetItemValue(context_, items::wdmFreeSizeLength, 12345);
  HWND edit = GetDlgItem(page, kNameEdit);
  if (edit != nullptr) {
    // 0x200 is EN_KILLFOCUS. The slot is compared only after this notification has been handled.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kNameEdit, 0x200), reinterpret_cast<LPARAM>(edit));
    standin::ui::DispatchPending();
    EXPECT_EQ(slots_[3].length, 12345);
  }
}

TEST_F(FreeSizePagesTest, DefaultButtonReloadsEverySlotAndShowsTheFirst) {
  HWND page = OpenRegistrationPage();
  if (page == nullptr) GTEST_SKIP() << "no layout of the registration page";
  // Moves away from entry 0 first, so that the return to it below is a real change.
  Choose(page, 5);
  HWND button = GetDlgItem(page, 2227);
  ASSERT_NE(button, nullptr);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(2227, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  standin::ui::DispatchPending();
  EXPECT_EQ(GetCurrentFreeSizeEntry(context_), 0);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kEntryList), LB_GETCURSEL, 0, 0), 0);
  for (int i = 0; i < kCustomSizeSlotCount; ++i) {
    // The reloaded sizes come from outside the test, so they are only required to differ from what
    // FillSlots wrote at the same index.
    EXPECT_NE(slots_[i].width, 5000 + 100 * i) << "slot " << i << " kept the edited size";
  }
  EXPECT_EQ(Get(items::wdmFreeSizeWidth), slots_[0].width);
  EXPECT_EQ(Get(items::wdmFreeSizeLength), slots_[0].length);
}

TEST_F(FreeSizePagesTest, EntryOutsideTheSlotsIsNeverStored) {
  HWND page = OpenRegistrationPage();
  if (page == nullptr) GTEST_SKIP() << "no layout of the registration page";
  const CustomSizeSlot before = slots_[9];
  // Valid entries are 0 to 9, so 10 is the first index past the slots. The width 1 set next
  // matches no filled slot (5000 to 5900), so a stray store would stand out in the loop below.
  SetCurrentFreeSizeEntry(context_, 10);
  SetItemValue(context_, items::wdmFreeSizeWidth, 1);
  HWND edit = GetDlgItem(page, kNameEdit);
  ASSERT_NE(edit, nullptr);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kNameEdit, 0x300), reinterpret_cast<LPARAM>(edit));
  standin::ui::DispatchPending();
  for (int i = 0; i < kCustomSizeSlotCount; ++i) EXPECT_NE(slots_[i].width, 1) << i;
  EXPECT_EQ(slots_[9].width, before.width);
}

TEST_F(FreeSizePagesTest, HighlightFollowsTheShownEntryNotTheListSelection) {
  PageDescriptor registration{};
  registration.page_id = kRegistrationPage;
  DialogItem list{};
  list.control_id = kEntryList;
  // Entry 3 corresponds to item data 112 in the cases below. No dialog is opened; the callback
  // gets bare descriptors and a drawing surface.
  SetCurrentFreeSizeEntry(context_, 3);
  PaintSurface surface(200, 20);
  const RECT area{0, 0, 200, 20};
  struct Case {
    ULONG_PTR data;
    UINT state;
    uint16_t greyed;
    int background;
  } cases[] = {
      {112, 0, 0, COLOR_HIGHLIGHT},           // entry 3, not the list's selection
      {110, ODS_SELECTED, 0, COLOR_WINDOW},   // selected in the list, not shown
      {112, 0, 0x4, COLOR_BTNFACE},           // greyed
  };
  for (const Case& c : cases) {
    list.state = c.greyed;
    DRAWITEMSTRUCT item = DrawItemOf(&list, 0, ODA_DRAWENTIRE, c.state, surface.dc, area, c.data);
    EXPECT_EQ(FreeSizeItemCallback(context_, &registration, &list, WM_DRAWITEM, kEntryList,
                                   reinterpret_cast<LPARAM>(&item), nullptr),
              1);
    // The area's right and bottom edges are exclusive, so (199, 19) is its last pixel and shows
    // that the background fills the whole row.
    EXPECT_EQ(surface.At(199, 19), GetSysColor(c.background)) << c.data;
    // The text colour is read from the device context after the call and is the same in all three
    // cases, highlighted and greyed included.
    EXPECT_EQ(GetTextColor(surface.dc), GetSysColor(COLOR_MENUTEXT));
  }
  // A focus change alone is left to the list; an entry without data draws
  // nothing.
  DRAWITEMSTRUCT focus = DrawItemOf(&list, 0, ODA_FOCUS, ODS_FOCUS, surface.dc, area, 112);
  EXPECT_EQ(FreeSizeItemCallback(context_, &registration, &list, WM_DRAWITEM, kEntryList,
                                 reinterpret_cast<LPARAM>(&focus), nullptr),
            0);
  DRAWITEMSTRUCT empty = DrawItemOf(&list, 0, ODA_DRAWENTIRE, 0, surface.dc, area, 0);
  EXPECT_EQ(FreeSizeItemCallback(context_, &registration, &list, WM_DRAWITEM, kEntryList,
                                 reinterpret_cast<LPARAM>(&empty), nullptr),
            0);
}

TEST_F(FreeSizePagesTest, CallbackAnswersOnlyItsPages) {
  PageDescriptor other{};
  other.page_id = 1002;
  DialogItem list{};
  list.control_id = kEntryList;
  EXPECT_EQ(FreeSizeItemCallback(context_, &other, &list, WM_INITDIALOG, 0, 0, nullptr), 0);
  // A null page must be answered before its page id is read.
  EXPECT_EQ(FreeSizeItemCallback(context_, nullptr, &list, WM_INITDIALOG, 0, 0, nullptr), 0);
  // The unit dialog's OK lets the dialog close as usual.
  PageDescriptor unit{};
  unit.page_id = 1013;
  EXPECT_EQ(FreeSizeItemCallback(context_, &unit, nullptr, WM_COMMAND, IDOK, 0, nullptr), 0);
  // The input dialog leaves to the generic handling what it does not take:
  // edit notifications other than focus lost and change, a spin's scroll
  // that comes from another window, and the tray choice shown in
  // millimetres.
  PageDescriptor input{};
  input.page_id = 1041;
  DialogItem edit{};
  edit.control_id = 2683;
  EXPECT_EQ(FreeSizeItemCallback(context_, &input, &edit, WM_COMMAND, MAKEWPARAM(2683, 0x100), 0, nullptr), 0);
  DialogItem spin{};
  spin.control_id = 2686;
  // The spin descriptor has no window, so the made-up handle 0x1234 cannot match it.
  EXPECT_EQ(FreeSizeItemCallback(context_, &input, &spin, WM_VSCROLL, SB_LINEUP, 0x1234, nullptr), 0);
  DialogItem tray{};
  tray.control_id = 2697;
  SetItemValue(context_, items::tdmDspUnit, 0);
  EXPECT_EQ(FreeSizeItemCallback(context_, &input, &tray, WM_COMMAND, MAKEWPARAM(2697, CBN_SELCHANGE), 0, nullptr),
            0);
  // A command of another control is not the entry list's.
  PageDescriptor registration{};
  registration.page_id = kRegistrationPage;
  // The descriptor is the entry list's but the command names control 2217, so the id in the
  // command has to be checked as well as the descriptor.
  EXPECT_EQ(FreeSizeItemCallback(context_, &registration, &list, WM_COMMAND, MAKEWPARAM(2217, LBN_SELCHANGE), 0,
                                 nullptr),
            0);
}

}  // namespace
}  // namespace tqdx::test

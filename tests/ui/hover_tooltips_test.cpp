// Hover tooltips: prepared hidden at a new spot, shown by the page's timer
// after one second on the fake clock while the pointer rests, placed clear
// of the task bar, sized by their lines, and the preset list's comments read
// without touching the settings.
#include "code64/ui64/sheet/hover_tooltips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// A string the modules decorate, so that the test chooses its text.
constexpr uint16_t kTooltipString = 565;
constexpr uint16_t kStaticId = 2500;
constexpr uint16_t kComboId = 2501;
constexpr uint16_t kPresetListId = 2001;
constexpr RECT kBottomTaskBar{0, 1040, 1920, 1080};

class HoverTooltipTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    Heard().on_event = [this](DriverContext*, uint32_t code, void* argument) {
      if (code != kLabelDecorationEvent || argument == nullptr) return;
      auto* record = static_cast<LabelDecorationEventRecord*>(argument);
      if (record->string_id != kTooltipString) return;
      std::copy(tooltip_text_.begin(), tooltip_text_.end(), record->text);
      record->text[tooltip_text_.size()] = 0;
    };
    DialogItem tipped = Control(kStaticId, kTypeStatic);
    tipped.tooltip_id = kTooltipString;
    UsePages({{1001, {tipped, Control(kComboId, kTypeCombo), Control(kPresetListId, kTypePresetList)}}});
    page_ = Page(1001);
    window_ = OpenPage(page_);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    standin::ui::SetTaskBar(kBottomTaskBar);
    SheetTest::TearDown();
  }

  HoverTooltipState& State() { return context_->state->engine.tooltip; }
  DialogItem* Item(uint16_t id) { return ControlOf(page_, id); }
  // A point of a control in page coordinates.
  POINT PageCentre(uint16_t id) {
    RECT rect{};
    GetWindowRect(Item(id)->window, &rect);
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ScreenToClient(window_, &point);
    return point;
  }
  void Show(uint16_t id, POINT at, int32_t index = -1) { ShowHoverTooltip(context_, Item(id), window_, at.x, at.y, index); }
  static RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  }
  static std::u16string TextOf(HWND window) {
    WCHAR text[kScratchTextChars] = {};
    GetWindowTextW(window, text, kScratchTextChars);
    return text;
  }
  // The extent of a text and one line's height in the page's font.
  SIZE Measure(const std::u16string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    LOGFONTW face{};
    if (GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)), sizeof face, &face) != 0) {
      font = CreateFontIndirectW(&face);
      old = SelectObject(dc, font);
    }
    SIZE size{};
    MeasureText(dc, text.c_str(), &size);
    if (font != nullptr) {
      SelectObject(dc, old);
      DeleteObject(font);
    }
    DeleteDC(dc);
    return size;
  }
  // Lets the clock run and answers whether the page's tooltip timer came
  // due; a due timer is handed to the page as its dialog procedure would.
  bool TimerFiresAfter(uint32_t milliseconds) {
    standin::AdvanceFakeClock(milliseconds);
    MSG msg{};
    bool fired = false;
    while (PeekMessageW(&msg, window_, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      fired = fired || msg.wParam == kTooltipTimerId;
      ShowPreparedTooltip(context_, window_, msg.wParam);
    }
    return fired;
  }
  // The pointer on a control and the focus on the page.
  void RestOn(uint16_t id) {
    RECT rect = WindowRect(Item(id)->window);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SetFocus(Item(id)->window);
  }

  std::u16string tooltip_text_ = u"Tip";
  PageDescriptor* page_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(HoverTooltipTest, ATooltipIsShownAfterOneSecondWhileThePointerRests) {
  RestOn(kStaticId);
  Show(kStaticId, PageCentre(kStaticId));
  HWND tooltip = State().window;
  ASSERT_NE(tooltip, nullptr);
  EXPECT_FALSE(IsWindowVisible(tooltip));
  EXPECT_EQ(TextOf(tooltip), u"Tip");
  EXPECT_EQ(GetWindow(tooltip, GW_OWNER), window_);
  // A hide request while it waits leaves it.
  UpdateHoverTooltip(context_, nullptr);
  EXPECT_EQ(State().window, tooltip);
  EXPECT_FALSE(TimerFiresAfter(999));
  EXPECT_FALSE(IsWindowVisible(tooltip));
  EXPECT_TRUE(TimerFiresAfter(1));
  EXPECT_TRUE(IsWindowVisible(tooltip));
  EXPECT_EQ(State().timer_id, 0u);
  // Shown, a hide request removes it and repaints the page.
  TakePostedPaint(window_);
  UpdateHoverTooltip(context_, nullptr);
  EXPECT_FALSE(IsWindow(tooltip));
  EXPECT_EQ(State().window, nullptr);
  EXPECT_TRUE(TakePostedPaint(window_));
}

TEST_F(HoverTooltipTest, ANewSpotRestartsTheWaitAndAPointerThatLeftSeesNothing) {
  RestOn(kStaticId);
  const POINT at = PageCentre(kStaticId);
  Show(kStaticId, at);
  HWND first = State().window;
  EXPECT_FALSE(TimerFiresAfter(600));
  // The same spot keeps the tooltip and its timer.
  Show(kStaticId, POINT{at.x, at.y + 3});
  EXPECT_EQ(State().window, first);
  // Another x replaces it and the second starts again.
  Show(kStaticId, POINT{at.x + 1, at.y});
  HWND second = State().window;
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(TimerFiresAfter(600));
  // The pointer left the control: the timer fires, the tooltip stays hidden.
  SetCursorPos(0, 0);
  EXPECT_TRUE(TimerFiresAfter(400));
  EXPECT_FALSE(IsWindowVisible(second));
  // Without the focus on the page it is not shown either.
  Show(kStaticId, at);
  RECT rect = WindowRect(Item(kStaticId)->window);
  SetCursorPos(rect.left, rect.top);
  SetFocus(nullptr);
  EXPECT_TRUE(TimerFiresAfter(1000));
  EXPECT_FALSE(IsWindowVisible(State().window));
}

TEST_F(HoverTooltipTest, ComboEntriesAreToldApartByIndexAndByPointer) {
  HWND combo = Item(kComboId)->window;
  for (const char16_t* text : {u"Entry A", u"Entry B"}) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), -1);
  }
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  const POINT at = PageCentre(kComboId);
  Show(kComboId, at, 0);
  EXPECT_EQ(TextOf(State().window), u"Entry A");
  EXPECT_EQ(State().key, 0);
  HWND by_index = State().window;
  Show(kComboId, POINT{at.x + 5, at.y}, 0);
  EXPECT_EQ(State().window, by_index);
  // The current selection's text, one tooltip per pointer x.
  Show(kComboId, at);
  EXPECT_EQ(TextOf(State().window), u"Entry B");
  EXPECT_EQ(State().key, at.x);
  HWND by_pointer = State().window;
  Show(kComboId, POINT{at.x + 1, at.y});
  EXPECT_NE(State().window, by_pointer);
}

TEST_F(HoverTooltipTest, LinesSetTheSizeOfTheWindow) {
  tooltip_text_ = u"one\nthe longest line\ntwo";
  Show(kStaticId, PageCentre(kStaticId));
  ASSERT_NE(State().window, nullptr);
  const SIZE widest = Measure(u"the longest line");
  const RECT rect = WindowRect(State().window);
  EXPECT_EQ(rect.right - rect.left, widest.cx + 8);
  EXPECT_EQ(rect.bottom - rect.top, 3 * widest.cy + 6);
  // A tooltip string that comes out empty shows nothing.
  UpdateHoverTooltip(context_, nullptr, nullptr);
  tooltip_text_ = u"";
  Show(kStaticId, POINT{1, 1});
  EXPECT_EQ(State().window, nullptr);
}

TEST_F(HoverTooltipTest, TheTooltipKeepsClearOfTheTaskBarOnEachSide) {
  tooltip_text_ = u"Placed";
  const SIZE text = Measure(u"Placed");
  struct Case {
    const char* side;
    RECT bar;
    POINT anchor;  // screen
    POINT corner;  // expected top-left corner
  };
  const Case cases[] = {
      {"bottom", kBottomTaskBar, {1900, 1030}, {1920 - text.cx - 16, 1040 - text.cy - 12}},
      {"right", {1860, 0, 1920, 1080}, {1850, 500}, {1860 - text.cx - 16, 500}},
      {"top", {0, 0, 1920, 40}, {500, 20}, {500, 52}},
      {"left", {0, 0, 60, 1080}, {30, 500}, {76, 500}},
      {"none", {0, 0, 0, 0}, {1915, 1078}, {1920 - text.cx - 16, 1080 - text.cy - 12}},
      {"clear of it", kBottomTaskBar, {700, 300}, {700, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    standin::ui::SetTaskBar(c.bar);
    POINT anchor = c.anchor;
    ScreenToClient(window_, &anchor);
    Show(kStaticId, anchor);
    ASSERT_NE(State().window, nullptr);
    const RECT rect = WindowRect(State().window);
    EXPECT_EQ(rect.left, c.corner.x);
    EXPECT_EQ(rect.top, c.corner.y);
  }
}

TEST_F(HoverTooltipTest, APresetCommentIsReadWithoutTouchingTheSettings) {
  const std::u16string ini = GetSettingsIniPath(context_);
  const std::u16string section = GetPrinterSectionName(context_);
  CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
  ASSERT_TRUE(WriteIniString(section.c_str(), u"Count", u"2", ini.c_str()));
  WriteIniString(section.c_str(), u"PresetList0Comment", u"first\\nsecond line", ini.c_str());
  WriteIniString(section.c_str(), u"PresetList1Comment", u"", ini.c_str());
  HWND list = Item(kPresetListId)->window;
  for (const char16_t* key : {u"PresetList0", u"PresetList1"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key));
  }
  Set(items::dmCopies, 3);
  ASSERT_TRUE(IsChanged(items::dmCopies));
  std::vector<uint8_t> before(context_->devmode, context_->devmode + kPrivateDevmodeSize);
  Heard().events.clear();

  RECT rect = WindowRect(list);
  POINT corner{rect.left, rect.top};
  ScreenToClient(window_, &corner);
  Show(kPresetListId, POINT{corner.x + 3, corner.y + 2});
  ASSERT_NE(State().window, nullptr);
  EXPECT_EQ(TextOf(State().window), u"first\r\nsecond line");
  const SIZE widest = Measure(u"second line");
  const RECT tip = WindowRect(State().window);
  EXPECT_EQ(tip.right - tip.left, widest.cx + 8);
  EXPECT_EQ(tip.bottom - tip.top, 2 * widest.cy + 6);
  // Nothing of the settings moved: change marks, bytes, no history event.
  EXPECT_TRUE(IsChanged(items::dmCopies));
  EXPECT_EQ(std::vector<uint8_t>(context_->devmode, context_->devmode + kPrivateDevmodeSize), before);
  EXPECT_EQ(Heard().EventsOf(kEventHistoryPushed), 0);
  EXPECT_EQ(Heard().EventsOf(kEventHistoryRestored), 0);

  // The second entry, one cell to the right, has no comment: no tooltip.
  Show(kPresetListId, POINT{corner.x + 108 + 3, corner.y + 2});
  EXPECT_EQ(State().window, nullptr);
  // Below the cells there is no entry.
  Show(kPresetListId, POINT{corner.x + 3, corner.y + 107});
  EXPECT_EQ(State().window, nullptr);
}

TEST_F(HoverTooltipTest, TheFaceIsPaleYellowWithTheTextInsideAndPaintingValidates) {
  Show(kStaticId, PageCentre(kStaticId));
  HWND tooltip = State().window;
  ASSERT_NE(tooltip, nullptr);
  PaintSurface surface(60, 30, RGB(0, 0, 255));
  DrawHoverTooltipFace(tooltip, surface.dc);
  RECT client{};
  GetClientRect(tooltip, &client);
  EXPECT_EQ(surface.At(0, 0), RGB(255, 255, 216));
  EXPECT_EQ(surface.At(client.right - 1, client.bottom - 1), RGB(255, 255, 216));
  EXPECT_EQ(surface.At(client.right, client.bottom), RGB(0, 0, 255));
  InvalidateRect(tooltip, nullptr, FALSE);
  PaintHoverTooltip(context_);
  EXPECT_FALSE(GetUpdateRect(tooltip, nullptr, FALSE));
}

}  // namespace
}  // namespace tqdx::test

// Contract of painting: update areas gather until BeginPaint takes them,
// hidden windows are not painted, WM_ERASEBKGND only when asked for, and
// DCs that hold their window, origin and clip.
#include <gtest/gtest.h>

#include "user_fixture.h"

namespace {

using tqdx::test::UserTest;
namespace ui = standin::ui;

struct Paint {
  HWND window;
  RECT area;
  BOOL erase_left;  // PAINTSTRUCT::fErase
  ui::DcState dc;
};
std::vector<Paint> g_paints;
WNDPROC g_logging = nullptr;

LRESULT CALLBACK PaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    Paint seen{window, paint.rcPaint, paint.fErase, {}};
    ui::DescribeDC(dc, &seen.dc);
    g_paints.push_back(seen);
    EndPaint(window, &paint);
    return 0;
  }
  return CallWindowProcW(g_logging, window, message, wParam, lParam);
}

class PaintingTest : public UserTest {
 protected:
  HWND MakePainted(DWORD style, int x, int y, int width, int height, HWND parent = nullptr) {
    HWND window = Make(style, x, y, width, height, parent, parent != nullptr ? 1 : 0);
    g_logging = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintProc)));
    return window;
  }
};

TEST_F(PaintingTest, InvalidAreasGatherUntilPaintedAndHiddenWindowsWait) {
  HWND window = MakePainted(WS_POPUP, 50, 60, 200, 100);
  InvalidateRect(window, nullptr, TRUE);
  g_paints.clear();
  ui::DispatchPending();
  EXPECT_TRUE(g_paints.empty());  // hidden

  ShowWindow(window, SW_SHOWNA);
  ui::DispatchPending();
  ASSERT_EQ(g_paints.size(), 1u);
  EXPECT_EQ(g_paints[0].area.right, 200);

  g_paints.clear();
  const RECT first{10, 10, 20, 20};
  const RECT second{30, 5, 40, 15};
  InvalidateRect(window, &first, FALSE);
  InvalidateRect(window, &second, FALSE);
  ClearLog();
  ui::DispatchPending();
  ASSERT_EQ(g_paints.size(), 1u);
  const RECT both{10, 5, 40, 20};
  EXPECT_TRUE(EqualRect(&g_paints[0].area, &both));
  EXPECT_TRUE(Messages({window}, {WM_ERASEBKGND}).empty());
  // The paint DC is clipped to the area, at the client origin on the screen.
  EXPECT_EQ(g_paints[0].dc.window, window);
  EXPECT_TRUE(g_paints[0].dc.paint);
  EXPECT_EQ(g_paints[0].dc.origin.x, 50);
  EXPECT_EQ(g_paints[0].dc.origin.y, 60);
  EXPECT_TRUE(EqualRect(&g_paints[0].dc.clip, &both));

  // Erasing is asked for by the invalidation; validation cancels a paint.
  g_paints.clear();
  ClearLog();
  InvalidateRect(window, nullptr, TRUE);
  ui::DispatchPending();
  EXPECT_EQ(Messages({window}, {WM_ERASEBKGND}).size(), 1u);
  InvalidateRect(window, nullptr, FALSE);
  ValidateRect(window, nullptr);
  ui::DispatchPending();
  EXPECT_EQ(g_paints.size(), 1u);
  RECT update;
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
}

TEST_F(PaintingTest, DCsKeepTheirOriginAndClip) {
  HWND top = Make(WS_POPUP | WS_BORDER | WS_VISIBLE, 100, 100, 300, 200);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 100, 50, top, 1);
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), child);
  POINT origin;
  ASSERT_TRUE(GetDCOrgEx(dc, &origin));
  EXPECT_EQ(origin.x, 121);
  EXPECT_EQ(origin.y, 131);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 100);
  struct Case {
    RECT excluded;
    int kind;
  };
  const Case cases[] = {
      {{200, 200, 210, 210}, SIMPLEREGION},  // outside: no change
      {{0, 0, 100, 10}, SIMPLEREGION},       // a strip along the top edge
      {{40, 20, 60, 30}, COMPLEXREGION},     // a hole
      {{0, 0, 100, 50}, NULLREGION},         // everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    HDC each = GetDC(child);
    EXPECT_EQ(ExcludeClipRect(each, c.excluded.left, c.excluded.top, c.excluded.right, c.excluded.bottom), c.kind);
    ReleaseDC(child, each);
  }
  // A moved viewport moves the logical coordinates of the clip.
  SetViewportOrgEx(dc, 10, 5, nullptr);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, -10);
  EXPECT_EQ(box.top, -5);
  ui::DcState state;
  ASSERT_TRUE(ui::DescribeDC(dc, &state));
  EXPECT_EQ(state.origin.x, 131);
  EXPECT_EQ(ReleaseDC(child, dc), 1);
  EXPECT_FALSE(ui::DescribeDC(dc, &state));
  EXPECT_EQ(ReleaseDC(child, dc), 0);
}

}  // namespace

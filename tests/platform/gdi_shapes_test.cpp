// Arcs, paths, turned text and character widths on memory bitmaps, bitmaps
// compatible with a DC of few colours, and the count of live drawing
// objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "user_fixture.h"

namespace {

using standin::gdi::ClearDrawCalls;
using standin::gdi::DrawCalls;
using standin::gdi::LiveGdiCounts;
using tqdx::test::UserTest;

// Drives the GDI drawing calls on memory bitmaps and checks the results pixel by pixel, by object
// query or through the counts of live objects. The drawing tests work on a Canvas, which starts
// white and has a pen of one ink colour selected, so whatever a call drew can be found again by
// looking for that colour. Two of them also read the shared record of draw calls, which they clear
// just before the call under test. Throughout, a GDI object is selected out of its DC before it is
// deleted.
class GdiShapesTest : public UserTest {};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(200, 0, 0);

// A white 32-bit bitmap selected into a memory DC with a pen of the ink.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  HPEN pen = nullptr;
  HGDIOBJ old_pen = nullptr;
  int width;
  int height;

  // The bitmap is created without initial bits, so its content is undefined until PatBlt whitens
  // it. The handles that SelectObject returns are kept for the destructor to put back.
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    old_bitmap = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    pen = CreatePen(PS_SOLID, 1, kInk);
    old_pen = SelectObject(dc, pen);
  }
  // Puts the DC's first pen and bitmap back before deleting, because GDI objects should not be
  // deleted while a DC still has them selected.
  ~Canvas() {
    SelectObject(dc, old_pen);
    SelectObject(dc, old_bitmap);
    DeleteDC(dc);
    DeleteObject(pen);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // Counts exact matches with the ink only. Pixels of another colour, such as a blue brush fill,
  // do not show up here and need a check through At.
  int Inked() const {
    int count = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) count += At(x, y) == kInk ? 1 : 0;
    }
    return count;
  }
};

TEST_F(GdiShapesTest, ArcsFollowTheEllipseCounterClockwise) {
  Canvas canvas(13, 13);
  // Empties the shared record so that the size of one below counts the Arc alone.
  ClearDrawCalls();
  // The whole ellipse: from the right middle back to it.
  ASSERT_TRUE(Arc(canvas.dc, 1, 1, 12, 12, 12, 6, 12, 6));
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(DrawCalls()[0].call, "Arc");
  EXPECT_EQ(DrawCalls()[0].colour, kInk);
  // The box's right and bottom edges are exclusive: 1 to 12 covers pixels 1 to 11, so the middle
  // is 6 and these four points are the ellipse's extremes.
  for (const POINT& p : {POINT{11, 6}, POINT{1, 6}, POINT{6, 1}, POINT{6, 11}}) {
    EXPECT_EQ(canvas.At(p.x, p.y), kInk) << p.x << "," << p.y;
  }
  EXPECT_EQ(canvas.At(6, 6), kWhite);
  EXPECT_EQ(canvas.At(0, 0), kWhite);
  const int whole = canvas.Inked();

  // A quarter: from the right middle up to the top middle.
  Canvas quarter(13, 13);
  // The last two points only give directions from the centre: (12,6) is right and (6,0) is up.
  // Going counter-clockwise between them passes the top right, so the left and bottom extremes
  // stay white.
  ASSERT_TRUE(Arc(quarter.dc, 1, 1, 12, 12, 12, 6, 6, 0));
  EXPECT_EQ(quarter.At(11, 6), kInk);
  EXPECT_EQ(quarter.At(6, 1), kInk);
  EXPECT_EQ(quarter.At(1, 6), kWhite);
  EXPECT_EQ(quarter.At(6, 11), kWhite);
  // The pixels of the whole do not divide evenly among quarters that share end pixels, hence the
  // tolerance of 3.
  EXPECT_NEAR(quarter.Inked(), whole / 4, 3);
}

TEST_F(GdiShapesTest, PathsDrawNothingUntilStrokedAndThenOnlyTheirOutline) {
  Canvas canvas(12, 12);
  // A blue brush is selected so that a fill would be visible: the inside staying white shows that
  // StrokePath uses the pen alone.
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
  HGDIOBJ old = SelectObject(canvas.dc, brush);
  ASSERT_TRUE(BeginPath(canvas.dc));
  Rectangle(canvas.dc, 2, 2, 10, 10);
  EXPECT_EQ(canvas.Inked(), 0);
  EXPECT_EQ(canvas.At(5, 5), kWhite) << "nothing reaches the bitmap while the path records";
  EXPECT_FALSE(StrokePath(canvas.dc)) << "an open path cannot be stroked";
  ASSERT_TRUE(EndPath(canvas.dc));
  ClearDrawCalls();
  ASSERT_TRUE(StrokePath(canvas.dc));
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(DrawCalls()[0].call, "StrokePath");
  const RECT bounds = DrawCalls()[0].rect;
  EXPECT_EQ(bounds.left, 2);
  EXPECT_EQ(bounds.top, 2);
  EXPECT_EQ(bounds.right, 10);
  EXPECT_EQ(bounds.bottom, 10);
  // The outline of the 8 x 8 square in the pen's colour, its inside white.
  EXPECT_EQ(canvas.Inked(), 28);
  EXPECT_EQ(canvas.At(2, 2), kInk);
  EXPECT_EQ(canvas.At(9, 5), kInk);
  EXPECT_EQ(canvas.At(5, 5), kWhite);
  // Stroking drops the path; drawing after it reaches the bitmap again.
  EXPECT_FALSE(StrokePath(canvas.dc));
  MoveToEx(canvas.dc, 0, 11, nullptr);
  LineTo(canvas.dc, 11, 11);
  // LineTo leaves out its end point, so the check takes a pixel well inside the line.
  EXPECT_EQ(canvas.At(5, 11), kInk);
  // An abandoned path strokes nothing.
  ASSERT_TRUE(BeginPath(canvas.dc));
  Rectangle(canvas.dc, 0, 0, 2, 2);
  ASSERT_TRUE(AbortPath(canvas.dc));
  EXPECT_FALSE(StrokePath(canvas.dc));
  EXPECT_EQ(canvas.At(0, 0), kWhite);
  SelectObject(canvas.dc, old);
  DeleteObject(brush);
}

TEST_F(GdiShapesTest, TextInAPathStrokesAsOutlinedLetters) {
  Canvas filled(60, 50);
  Canvas outlined(60, 50);
  LOGFONTW font{};
  font.lfHeight = 40;
  HFONT made = CreateFontIndirectW(&font);
  // The letter is filled in the text colour and its outline drawn with the pen. Both are the same
  // ink, so Inked and At compare the two canvases directly.
  for (Canvas* canvas : {&filled, &outlined}) {
    SelectObject(canvas->dc, made);
    SetTextColor(canvas->dc, kInk);
    SetBkMode(canvas->dc, TRANSPARENT);
  }
  TextOutW(filled.dc, 5, 2, u"O", 1);
  BeginPath(outlined.dc);
  TextOutW(outlined.dc, 5, 2, u"O", 1);
  EndPath(outlined.dc);
  StrokePath(outlined.dc);
  // Every outline pixel is a pixel of the letter, and the letter has
  // inside pixels the outline leaves out.
  ASSERT_GT(outlined.Inked(), 0);
  // Strictly fewer, since an outline that came out filled would still pass the pixel-by-pixel
  // check below.
  EXPECT_LT(outlined.Inked(), filled.Inked());
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (outlined.At(x, y) == kInk) {
        ASSERT_EQ(filled.At(x, y), kInk) << x << "," << y;
      }
    }
  }
  // The loop above did not keep the previous fonts, so a stock font takes the place of the made
  // one before it is deleted.
  for (Canvas* canvas : {&filled, &outlined}) SelectObject(canvas->dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(made);
}

// The box of the ink on a canvas.
RECT InkBounds(const Canvas& canvas) {
  // Starts inside out, so that the first inked pixel sets all four sides; right and bottom are
  // exclusive. A lone pixel at (3,4) gives {3, 4, 4, 5}, while a canvas without ink keeps left
  // greater than right, which callers can test for.
  RECT bounds{canvas.width, canvas.height, -1, -1};
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      if (canvas.At(x, y) != kInk) continue;
      bounds = RECT{std::min<LONG>(bounds.left, x), std::min<LONG>(bounds.top, y), std::max<LONG>(bounds.right, x + 1),
                    std::max<LONG>(bounds.bottom, y + 1)};
    }
  }
  return bounds;
}

TEST_F(GdiShapesTest, TurnedFontsTurnTheirTextAboutTheReferencePoint) {
  struct Case {
    LONG escapement;
    bool wide;   // the ink's box is wider than tall
    int side_x;  // where the ink lies from the reference point: -1 left, 1 right
    int side_y;  // -1 above, 1 below
  };
  // "IIII" is a row of upright bars: wide unturned.
  const Case cases[] = {{0, true, 1, 1}, {900, false, 1, -1}, {1800, true, -1, -1}, {2700, false, -1, 1},
                        {3600, true, 1, 1}};
  constexpr int kX = 40;
  constexpr int kY = 40;
  for (const Case& c : cases) {
    Canvas canvas(80, 80);
    LOGFONTW font{};
    font.lfHeight = 16;
    font.lfEscapement = c.escapement;
    HFONT made = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(canvas.dc, made);
    SetTextColor(canvas.dc, kInk);
    SetBkMode(canvas.dc, TRANSPARENT);
    TextOutW(canvas.dc, kX, kY, u"IIII", 4);
    SelectObject(canvas.dc, old);
    DeleteObject(made);
    const RECT ink = InkBounds(canvas);
    ASSERT_LT(ink.left, ink.right) << c.escapement;
    EXPECT_EQ(ink.right - ink.left > ink.bottom - ink.top, c.wide) << c.escapement;
    // One pixel of slack is allowed on either side of the reference point.
    EXPECT_TRUE(c.side_x > 0 ? ink.left >= kX - 1 : ink.right <= kX + 1) << c.escapement;
    EXPECT_TRUE(c.side_y > 0 ? ink.top >= kY - 1 : ink.bottom <= kY + 1) << c.escapement;
  }
}

TEST_F(GdiShapesTest, CharacterWidthsAddUpToTheAdvance) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW font{};
  font.lfHeight = 30;
  HFONT made = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, made);
  ABC widths[3] = {};
  ASSERT_TRUE(GetCharABCWidthsW(dc, u'W', u'Y', widths));
  for (int i = 0; i < 3; ++i) {
    const WCHAR c = static_cast<WCHAR>(u'W' + i);
    SIZE advance{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, &c, 1, &advance));
    // abcB is unsigned while abcA and abcC may be negative, so it is cast to keep the sum signed.
    EXPECT_EQ(widths[i].abcA + static_cast<int>(widths[i].abcB) + widths[i].abcC, advance.cx) << char(c);
    EXPECT_GT(widths[i].abcB, 0u);
  }
  // A range whose first character lies after its last is refused, and so is a null buffer.
  EXPECT_FALSE(GetCharABCWidthsW(dc, u'Y', u'W', widths));
  EXPECT_FALSE(GetCharABCWidthsW(dc, u'W', u'W', nullptr));
  SelectObject(dc, old);
  DeleteObject(made);
  DeleteDC(dc);
}

TEST_F(GdiShapesTest, BitmapsCompatibleWithAFewColourDcShareItsColours) {
  // Room for the header and the 16 colours of a 4-bit bitmap. The zero fill leaves each table
  // entry not set below black.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD), 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = 4;
  header->biHeight = 4;
  header->biPlanes = 1;
  header->biBitCount = 4;
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
  // RGBQUAD stores blue, green, red, so the third value is the red one.
  table[1] = RGBQUAD{0, 0, 255, 0};  // red
  table[15] = RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                     nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, surface);

  HBITMAP compatible = CreateCompatibleBitmap(dc, 8, 3);
  BITMAP described{};
  ASSERT_EQ(GetObjectW(compatible, sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(described.bmBitsPixel, 4);
  EXPECT_EQ(described.bmWidth, 8);
  HDC other = CreateCompatibleDC(dc);
  // The colours asked for below come from the bitmap selected here, which shows that it took over
  // the table as well as the depth.
  HGDIOBJ other_old = SelectObject(other, compatible);
  EXPECT_EQ(GetNearestColor(other, RGB(255, 0, 0)), RGB(255, 0, 0));
  // The table holds just black, red and white. (255,40,40) is 40 away from red in two channels but
  // 215 away from white, and (0,0,90) is closest to black.
  EXPECT_EQ(GetNearestColor(other, RGB(255, 40, 40)), RGB(255, 0, 0));
  EXPECT_EQ(GetNearestColor(other, RGB(0, 0, 90)), RGB(0, 0, 0));
  SelectObject(other, other_old);
  DeleteDC(other);
  DeleteObject(compatible);

  // A true-colour DC still gives true-colour bitmaps.
  SelectObject(dc, old);
  HBITMAP wide = CreateBitmap(2, 2, 1, 32, nullptr);
  old = SelectObject(dc, wide);
  HBITMAP plain = CreateCompatibleBitmap(dc, 2, 2);
  ASSERT_EQ(GetObjectW(plain, sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(described.bmBitsPixel, 32);
  DeleteObject(plain);
  SelectObject(dc, old);
  DeleteObject(wide);
  DeleteDC(dc);
  DeleteObject(surface);
}

TEST_F(GdiShapesTest, LiveCountsFollowCreationAndDeletion) {
  // Counts are compared with this starting point, as other objects may already be alive.
  const auto before = LiveGdiCounts();
  HBRUSH brush = CreateSolidBrush(kInk);
  HDC dc = CreateCompatibleDC(nullptr);
  GetStockObject(WHITE_BRUSH);  // stock objects are not counted
  auto during = LiveGdiCounts();
  EXPECT_EQ(during.objects, before.objects + 1);
  // A memory DC has a count of its own: creating one leaves the object count at just the brush.
  EXPECT_EQ(during.memory_dcs, before.memory_dcs + 1);
  DeleteObject(brush);
  DeleteDC(dc);
  during = LiveGdiCounts();
  EXPECT_EQ(during.objects, before.objects);
  EXPECT_EQ(during.memory_dcs, before.memory_dcs);
}

}  // namespace

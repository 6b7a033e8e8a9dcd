// Drawing for windows and printers: raster operations against their truth
// tables, colour conversion of one-bit bitmaps, clipping between sibling
// windows, text measures and printer DCs whose escapes reach the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/reset.h"
#include "platform/gdi/gdi32.h"
#include "platform/spooler/spooler.h"
#include "user_fixture.h"

namespace {

using tqdx::test::UserTest;

class GdiWindowTest : public UserTest {};

// A 2 x 2 bitmap of 32 bits per pixel selected into a new memory DC.
struct Surface {
  // The destructor frees these handles in a fixed order, and a test must take its own objects out
  // of the DC before the surface goes out of scope.
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // Memory owned by the DIB section, so it goes away with the bitmap. A pixel reads as 0xRRGGBB,
  // the reverse byte order of a COLORREF: RGB(0x12, 0x34, 0x56) is stored as 0x123456.
  DWORD* bits = nullptr;  // top-down rows

  // Taking the array by reference to exactly four elements lets the compiler reject any other
  // size.
  explicit Surface(const DWORD (&pixels)[4]) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    // A negative height puts the top row first in memory, so pixel (x, y) is bits[y * 2 + x] and
    // (0, 1) is bits[2].
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* raw = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    bits = static_cast<DWORD*>(raw);
    for (int i = 0; i < 4; ++i) bits[i] = pixels[i];
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Surface() {
    // The bitmap has to leave the DC first, because a bitmap that is still selected cannot be
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

// The result of a ternary operation by its definition: bit n of the index
// for pattern, source and destination bits with n = P*4 + S*2 + D.
DWORD TruthTable(BYTE index, DWORD p, DWORD s, DWORD d) {
  DWORD result = 0;
  // Only the 24 colour bits are computed. The top byte of the result stays zero, so a comparison
  // also requires the top byte of the drawn pixel to be zero.
  for (int bit = 0; bit < 24; ++bit) {
    // For pixel 0 of the test below, bit 1 has P=0, S=0 and D=1, so n is 1 and bit 1 of the index
    // decides. With SRCAND, index 0x88, bits 3 and 7 are set, which are the two cases where S and
    // D are both 1.
    const int n = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
    result |= DWORD((index >> n) & 1) << bit;
  }
  return result;
}

struct RopCase {
  const char* name;
  DWORD rop;
};

TEST_F(GdiWindowTest, EveryRasterOperationFollowsItsTruthTable) {
  // Pixel 0 holds the classic probe (each byte of P, S and D runs through all
  // eight combinations, so the result byte is the index itself); the other
  // pixels shuffle the roles, so a pattern or source read at the wrong pixel
  // shows.
  const DWORD pattern[4] = {0xF0F0F0, 0xAAAAAA, 0xCCCCCC, 0x0F3355};
  const DWORD source[4] = {0xCCCCCC, 0xF0F0F0, 0xAAAAAA, 0x5533F0};
  const DWORD destination[4] = {0xAAAAAA, 0xCCCCCC, 0xF0F0F0, 0x33F00F};
  const RopCase cases[] = {
      {"SRCCOPY", SRCCOPY},       {"SRCAND", SRCAND},         {"SRCPAINT", SRCPAINT},   {"MERGEPAINT", MERGEPAINT},
      {"DPa", 0x00A000C9},        {"DPo", 0x00FA0089},        {"SRCINVERT", SRCINVERT}, {"NOTSRCCOPY", NOTSRCCOPY},
      {"MERGECOPY", MERGECOPY},   {"PATINVERT", PATINVERT},   {"DSTINVERT", DSTINVERT}, {"BLACKNESS", BLACKNESS},
      {"WHITENESS", WHITENESS},   {"PSDPxax", 0x00B8074A},    {"SRCERASE", SRCERASE},   {"PATPAINT", PATPAINT},
  };
  Surface brush_bits(pattern);
  // The pattern repeats every 2 pixels from the DC's origin, so pattern[i] lies exactly over
  // target pixel i.
  HBRUSH brush = CreatePatternBrush(brush_bits.bitmap);
  ASSERT_NE(brush, nullptr);
  for (const RopCase& each : cases) {
    SCOPED_TRACE(each.name);
    // The destination is an operand as well as the result, so each operation needs freshly filled
    // pixels.
    Surface target(destination);
    Surface from(source);
    HGDIOBJ old_brush = SelectObject(target.dc, brush);
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 2, 2, from.dc, 0, 0, each.rop));
    // Bits 16 to 23 of a raster operation code hold its truth table index: SRCCOPY is 0x00CC0020,
    // which gives 0xCC.
    const BYTE index = BYTE(each.rop >> 16);
    // The index repeats in all three colour bytes, so SRCCOPY must leave 0xCCCCCC in pixel 0.
    EXPECT_EQ(target.bits[0], DWORD(index) * 0x010101u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(target.bits[i], TruthTable(index, pattern[i], source[i], destination[i])) << "pixel " << i;
    }
    // The brush is shared by all cases, so it is taken out before this target's DC is deleted and
    // before the brush itself is.
    SelectObject(target.dc, old_brush);
  }
  DeleteObject(brush);
}

TEST_F(GdiWindowTest, OneBitBitmapsTranslateByTextAndBackgroundColours) {
  // Mono to colour: a 0 bit takes the destination's text colour, a 1 bit its
  // background colour. Colour to mono: the source's background colour is
  // white, everything else black.
  HDC mono = CreateCompatibleDC(nullptr);
  // The leftmost pixel is the highest bit of a row's first byte: 0x40 is 01000000 and sets x = 1,
  // 0x80 sets x = 0. The second byte of each row is padding.
  const BYTE rows[4] = {0x40, 0, 0x80, 0};  // 16-bit rows: (1,0) and (0,1) set
  HBITMAP bits = CreateBitmap(2, 2, 1, 1, rows);
  HGDIOBJ old = SelectObject(mono, bits);
  // White is neither of the two colours set below, so a pixel the blit missed would show.
  const DWORD white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  Surface colour(white);
  SetTextColor(colour.dc, RGB(0x12, 0x34, 0x56));
  SetBkColor(colour.dc, RGB(0xAB, 0xCD, 0xEF));
  ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 2, 2, mono, 0, 0, SRCCOPY));
  EXPECT_EQ(colour.bits[0], 0x123456u);
  EXPECT_EQ(colour.bits[1], 0xABCDEFu);
  EXPECT_EQ(colour.bits[2], 0xABCDEFu);
  EXPECT_EQ(colour.bits[3], 0x123456u);

  const DWORD mixed[4] = {0x00FF00, 0x123456, 0x00FF00, 0xFFFFFF};
  Surface source(mixed);
  // Pixels 0 and 2 are exactly this green and must turn white. The match is by equality and not by
  // brightness, which is why pure white in pixel 3 turns black.
  SetBkColor(source.dc, RGB(0, 0xFF, 0));
  ASSERT_TRUE(BitBlt(mono, 0, 0, 2, 2, source.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 0, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 1), RGB(0, 0, 0));  // white is not the background colour
  SelectObject(mono, old);
  DeleteObject(bits);
  DeleteDC(mono);
}

TEST_F(GdiWindowTest, StretchingMirrorsAndRepeatsPixels) {
  const DWORD pixels[4] = {0x000001, 0x000002, 0x000003, 0x000004};
  Surface source(pixels);
  HDC dc = CreateCompatibleDC(nullptr);
  // Made compatible with the source's DC because a new memory DC still holds a one-bit bitmap, and
  // a bitmap compatible with that would be monochrome.
  HBITMAP big = CreateCompatibleBitmap(source.dc, 4, 2);
  HGDIOBJ old = SelectObject(dc, big);
  // Twice as wide and mirrored left to right.
  ASSERT_TRUE(StretchBlt(dc, 4, 0, -4, 2, source.dc, 0, 0, 2, 2, SRCCOPY));
  // The width of -4 from x = 4 fills columns 3 down to 0. Source pixel 0 lands on columns 3 and 2,
  // and source pixel 1 on columns 1 and 0.
  const COLORREF top[4] = {GetPixel(dc, 0, 0), GetPixel(dc, 1, 0), GetPixel(dc, 2, 0), GetPixel(dc, 3, 0)};
  EXPECT_EQ(top[0], RGB(0, 0, 2));
  EXPECT_EQ(top[1], RGB(0, 0, 2));
  EXPECT_EQ(top[2], RGB(0, 0, 1));
  EXPECT_EQ(top[3], RGB(0, 0, 1));
  SelectObject(dc, old);
  DeleteObject(big);
  DeleteDC(dc);
}

struct SiblingCase {
  const char* name;
  DWORD lower_style;
  // True when the lower child's red is expected to cover the upper child's blue where the two
  // meet.
  bool overlap_painted;
};

TEST_F(GdiWindowTest, SiblingsClipEachOtherOnlyWithClipSiblings) {
  const SiblingCase cases[] = {
      {"clip siblings", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, false},
      {"no clip", WS_CHILD | WS_VISIBLE, true},
  };
  for (const SiblingCase& each : cases) {
    SCOPED_TRACE(each.name);
    HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
    // The children span 10 to 50 and 30 to 70 on both axes, so they share a square of 20 x 20
    // pixels.
    HWND first = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 40, 40, top, 1);
    HWND second = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 30, 30, 40, 40, top, 2);
    // The child nearer the top of the z-order paints blue, then the lower one
    // fills itself red.
    HWND upper = GetWindow(top, GW_CHILD);
    // The stacking order is asked for, not assumed, so the test holds whichever child is on top.
    HWND lower = upper == first ? second : first;
    // Only the lower child's style varies, because a window's own WS_CLIPSIBLINGS decides whether
    // its DC leaves out the siblings above it. It is set before GetDC so that the DC is made with
    // the style under test.
    SetWindowLongW(lower, GWL_STYLE, LONG(each.lower_style));
    RECT upper_box;
    GetWindowRect(upper, &upper_box);
    RECT lower_box;
    GetWindowRect(lower, &lower_box);
    RECT overlap;
    ASSERT_TRUE(IntersectRect(&overlap, &upper_box, &lower_box));

    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HDC dc = GetDC(upper);
    const RECT whole{0, 0, 40, 40};
    FillRect(dc, &whole, blue);
    ReleaseDC(upper, dc);
    dc = GetDC(lower);
    FillRect(dc, &whole, red);
    ReleaseDC(lower, dc);

    // Turns screen coordinates into the parent's by removing its position of 100, 100. EXPECT is
    // used because ASSERT needs a function that returns void.
    auto pixel = [&](LONG screen_x, LONG screen_y) {
      DWORD rgb = 0;
      EXPECT_TRUE(standin::gdi::WindowPixel(top, screen_x - 100, screen_y - 100, &rgb));
      return rgb;
    };
    EXPECT_EQ(pixel(overlap.left + 2, overlap.top + 2), each.overlap_painted ? 0xFF0000u : 0x0000FFu);
    // Outside the overlap each child shows its own colour; the parent's
    // client area outside both is untouched (white).
    const LONG lower_only_x = lower_box.left == overlap.left ? lower_box.right - 2 : lower_box.left + 2;
    const LONG lower_only_y = lower_box.top == overlap.top ? lower_box.bottom - 2 : lower_box.top + 2;
    EXPECT_EQ(pixel(lower_only_x, lower_only_y), 0xFF0000u);
    EXPECT_EQ(pixel(195, 105), 0xFFFFFFu);
    DeleteObject(blue);
    DeleteObject(red);
    // Destroying the parent takes both children with it, so the next case starts from new windows.
    DestroyWindow(top);
  }
}

TEST_F(GdiWindowTest, ClipRectanglesOfADcLimitDrawing) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
  HDC dc = GetDC(top);
  // Right and bottom edges are exclusive: this leaves pixels 2 to 9, and the next call cuts out
  // pixels 4 and 5 on both axes. The probes sit on either side of those edges.
  IntersectClipRect(dc, 2, 2, 10, 10);
  ExcludeClipRect(dc, 4, 4, 6, 6);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT all{0, 0, 20, 20};
  FillRect(dc, &all, black);
  ReleaseDC(top, dc);
  const struct {
    int x, y;
    DWORD rgb;
  } probes[] = {{1, 1, 0xFFFFFF}, {2, 2, 0x000000}, {9, 9, 0x000000}, {10, 10, 0xFFFFFF}, {4, 4, 0xFFFFFF},
                {5, 5, 0xFFFFFF}, {6, 6, 0x000000}};
  for (const auto& probe : probes) {
    DWORD rgb = 0;
    ASSERT_TRUE(standin::gdi::WindowPixel(top, probe.x, probe.y, &rgb));
    EXPECT_EQ(rgb, probe.rgb) << probe.x << "," << probe.y;
  }
}

// Text measures: whole-pixel advances, equal after the fonts are made
// afresh, and the same through every call that measures.
struct Measures {
  SIZE m;
  SIZE mmmm;
  SIZE sentence;
  TEXTMETRICW metrics;
  RECT calc;
  // The value DrawTextW returns for the word-wrapped sentence, which is the height of all its
  // lines.
  int wrapped_height;
};

// Creates and releases its own font and DC, so no handle has to survive the platform reset between
// two calls.
Measures Measure() {
  Measures out{};
  LOGFONTW face{};
  // A negative height asks for the character height without internal leading, so tmHeight need not
  // be 13. The test compares measures with each other and not with this number.
  face.lfHeight = -13;
  const std::u16string name = u"Some Unknown Face";
  // The terminating zero comes from the zeroed structure; the 17 characters fit the 32 of
  // lfFaceName.
  std::copy(name.begin(), name.end(), face.lfFaceName);
  HFONT font = CreateFontIndirectW(&face);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, u"M", 1, &out.m);
  GetTextExtentPoint32W(dc, u"MMMM", 4, &out.mmmm);
  const std::u16string sentence = u"Paper size and orientation";
  GetTextExtentPoint32W(dc, sentence.c_str(), int(sentence.size()), &out.sentence);
  GetTextMetricsW(dc, &out.metrics);
  out.calc = RECT{0, 0, 1000, 0};
  DrawTextW(dc, sentence.c_str(), -1, &out.calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // Two thirds of the full width is too narrow for one line and is meant to give exactly two,
  // which the test checks as twice tmHeight.
  RECT narrow{0, 0, out.sentence.cx * 2 / 3, 0};
  out.wrapped_height = DrawTextW(dc, sentence.c_str(), -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return out;
}

TEST_F(GdiWindowTest, TextExtentsAreWholePixelsAndStableAcrossRuns) {
  const Measures first = Measure();
  ASSERT_GT(first.m.cx, 0);
  // Four times one advance, exactly: fractional advances rounded only at the end could break this.
  EXPECT_EQ(first.mmmm.cx, 4 * first.m.cx);
  EXPECT_EQ(first.m.cy, first.metrics.tmHeight);
  EXPECT_EQ(first.metrics.tmHeight, first.metrics.tmAscent + first.metrics.tmDescent);
  EXPECT_EQ(first.calc.right, first.sentence.cx);
  EXPECT_EQ(first.calc.bottom, first.metrics.tmHeight);
  EXPECT_EQ(first.wrapped_height, 2 * first.metrics.tmHeight);

  standin::ResetPlatformState();
  const Measures second = Measure();
  EXPECT_EQ(second.sentence.cx, first.sentence.cx);
  EXPECT_EQ(second.sentence.cy, first.sentence.cy);
  EXPECT_EQ(second.metrics.tmAveCharWidth, first.metrics.tmAveCharWidth);
}

struct EllipsisCase {
  const char* name;
  UINT format;
  // True when no ink may appear to the right of the rectangle.
  bool ends_inside;
};

TEST_F(GdiWindowTest, DrawTextKeepsToItsRectangleUnlessToldNot) {
  const EllipsisCase cases[] = {
      {"clipped", DT_SINGLELINE | DT_NOPREFIX, true},
      {"ellipsis", DT_SINGLELINE | DT_END_ELLIPSIS, true},
      {"no clip", DT_SINGLELINE | DT_NOCLIP, false},
  };
  for (const EllipsisCase& each : cases) {
    SCOPED_TRACE(each.name);
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 40);
    HDC dc = GetDC(top);
    // With no background fill, only the glyphs change pixels, so any pixel that is not white
    // counts as ink.
    SetBkMode(dc, TRANSPARENT);
    RECT box{0, 0, 40, 30};
    DrawTextW(dc, u"WWWWWWWWWWWWWWWW", -1, &box, each.format);
    ReleaseDC(top, dc);
    bool ink_outside = false;
    // Starts at the rectangle's exclusive right edge. The break leaves only the inner loop, so the
    // condition on ink_outside ends the outer one.
    for (int x = 40; x < 300 && !ink_outside; ++x) {
      for (int y = 0; y < 30; ++y) {
        DWORD rgb = 0;
        standin::gdi::WindowPixel(top, x, y, &rgb);
        if (rgb != 0xFFFFFF) {
          ink_outside = true;
          break;
        }
      }
    }
    EXPECT_EQ(ink_outside, !each.ends_inside);
    DestroyWindow(top);
  }
}

TEST_F(GdiWindowTest, DrawCallsAreRecorded) {
  // Drops calls recorded earlier, without which the count of two below would not hold.
  standin::gdi::ClearDrawCalls();
  HDC dc = CreateCompatibleDC(nullptr);
  RECT box{0, 0, 1, 1};
  DrawTextW(dc, u"&Paper", -1, &box, DT_NOCLIP);
  PatBlt(dc, 0, 0, 1, 1, BLACKNESS);
  DeleteDC(dc);
  const std::vector<standin::gdi::DrawCall> calls = standin::gdi::DrawCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].call, "DrawTextW");
  // The text is recorded as passed in, with the ampersand still there although DT_NOPREFIX is not
  // given.
  EXPECT_EQ(calls[0].text, u"&Paper");
  EXPECT_EQ(calls[1].call, "PatBlt");
  EXPECT_EQ(calls[1].rop, BLACKNESS);
}

TEST_F(GdiWindowTest, NearestColourFollowsTheBitmapAndPalette) {
  LOGPALETTE palette{0x300, 1, {{10, 20, 30, 0}}};
  HPALETTE own = CreatePalette(&palette);
  ASSERT_NE(own, nullptr);
  const DWORD pixels[4] = {0, 0, 0, 0};
  Surface colour(pixels);
  HPALETTE old = SelectPalette(colour.dc, own, FALSE);
  EXPECT_EQ(RealizePalette(colour.dc), 1u);
  EXPECT_EQ(GetNearestColor(colour.dc, PALETTEINDEX(0)), RGB(10, 20, 30));
  // PALETTERGB asks for the nearest palette entry, and with a single entry every colour maps to
  // it. A plain RGB value bypasses the palette on this 32-bit surface.
  EXPECT_EQ(GetNearestColor(colour.dc, PALETTERGB(200, 0, 0)), RGB(10, 20, 30));
  EXPECT_EQ(GetNearestColor(colour.dc, RGB(200, 0, 0)), RGB(200, 0, 0));
  // A palette index draws its entry's colour.
  SetPixel(colour.dc, 1, 1, PALETTEINDEX(0));
  // Pixel (1, 1) is bits[3], and 10, 20, 30 is 0x0A, 0x14, 0x1E.
  EXPECT_EQ(colour.bits[3], 0x0A141Eu);
  // The palette must leave the DC before it can be deleted at the end.
  SelectPalette(colour.dc, old, FALSE);
  // A new memory DC holds a one-bit bitmap: black or white.
  HDC mono = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetNearestColor(mono, RGB(200, 210, 220)), RGB(255, 255, 255));
  EXPECT_EQ(GetNearestColor(mono, RGB(20, 20, 20)), RGB(0, 0, 0));
  DeleteDC(mono);
  DeleteObject(own);
}

// A printer whose driver is the engine tests' small graphics DLL.
class PrinterDcTest : public GdiWindowTest {
 protected:
  static constexpr const char16_t* kDriverFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxgdit.dll";

  void SetUp() override {
    GdiWindowTest::SetUp();
    std::filesystem::path host = HostPath(kDriverFile);
    std::filesystem::create_directories(host.parent_path());
    // Without options copy_file throws if the target exists, so each test needs a host directory
    // that does not hold the DLL yet.
    std::filesystem::copy_file(TQDX_GDI_TEST_DRIVER_PATH, host);
    // The structures take pointers to writable characters, so the names live in local strings that
    // must outlast the calls below.
    std::u16string name = u"Test Graphics";
    std::u16string env = u"Windows x64";
    std::u16string driver = u"tqdxgdit.dll";
    std::u16string data = u"T.TDD";
    std::u16string config = u"tqdxgdit.dll";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name.data();
    info.pEnvironment = env.data();
    info.pDriverPath = driver.data();
    info.pDataFile = data.data();
    info.pConfigFile = config.data();
    // A fatal failure here makes gtest skip the test body, so no test runs without its driver.
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    std::u16string printer = u"Desk";
    std::u16string port = u"LPT1:";
    PRINTER_INFO_2W add{};
    add.pPrinterName = printer.data();
    add.pPortName = port.data();
    // Must equal the name the driver was registered under, which is why the driver is added first.
    add.pDriverName = name.data();
    add.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&add));
    ASSERT_NE(handle, nullptr) << GetLastError();
    // Closes only the handle. The printer stays installed, and the tests open it by its name,
    // Desk.
    ClosePrinter(handle);
  }
};

TEST_F(PrinterDcTest, EscapeReachesTheGraphicsDllAndItsAnswerReturns) {
  HDC dc = CreateDCW(nullptr, u"Desk", nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), int(DT_RASPRINTER));
  // The test driver answers twice the escape number.
  for (int escape : {21, 122}) EXPECT_EQ(ExtEscape(dc, escape, 0, nullptr, 0, nullptr), 2 * escape);
  // A negative input size is an error and gives -1, not the driver's doubled number, 244.
  EXPECT_EQ(ExtEscape(dc, 122, -1, nullptr, 0, nullptr), -1);
  EXPECT_TRUE(DeleteDC(dc));
  // The deleted handle no longer reaches the driver, which would have answered 42.
  EXPECT_EQ(ExtEscape(dc, 21, 0, nullptr, 0, nullptr), 0);  // gone
  EXPECT_EQ(CreateDCW(nullptr, u"Nobody", nullptr, nullptr), nullptr);
}

}  // namespace

// The stamp and anti-copy-pattern miniatures drawn over a composition
// surface of the test's own, read back from the calls the stand-in GDI
// records and from the surface's pixels. Every drawing leaves as many
// drawing objects and memory DCs as it found.
#include "code64/ui64/pages/stamp_previews.h"

#include <algorithm>
#include <string>
#include <vector>

#include "code64/common/model/image_queries.h"
#include "code64/ui64/pages/stamp_preview_layout.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

using standin::gdi::GdiCounts;
using standin::gdi::LiveGdiCounts;

// A portrait page picture as the engine's event gives it, and its working
// size.
constexpr int kPictureWidth = 50;
constexpr int kPictureHeight = 69;
constexpr int kWidth = kPictureWidth - 2;
constexpr int kHeight = kPictureHeight - 2;
// The page rectangle in the composition surface; the stamp's area is
// (10, 9)-(58, 76), the pattern's (9, 9)-(57, 76).
constexpr RECT kPage{10, 10, 60, 79};
constexpr RECT kStampArea{10, 9, 58, 76};
constexpr RECT kPatternArea{9, 9, 57, 76};
constexpr COLORREF kPageColour = RGB(200, 220, 240);
constexpr const char16_t* kFace = u"DejaVu Sans";

// The sixteen colours of a display of few colours.
constexpr COLORREF kSixteen[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0), RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// A composition surface of 16 colours.
struct SixteenColourSurface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;

  SixteenColourSurface(int width, int height) {
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = 4;
    auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < 16; ++i) {
      table[i] = RGBQUAD{GetBValue(kSixteen[i]), GetGValue(kSixteen[i]), GetRValue(kSixteen[i]), 0};
    }
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
  }
  ~SixteenColourSurface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

// Where a recorded text went and in what colour.
struct TextCall {
  HDC dc;
  POINT at;
  COLORREF colour;
};

std::vector<TextCall> TextCalls(const std::u16string& text) {
  std::vector<TextCall> found;
  for (const DrawCall& call : CallsNamed("ExtTextOutW")) {
    if (call.text == text) found.push_back(TextCall{call.dc, POINT{call.rect.left, call.rect.top}, call.colour});
  }
  return found;
}

// The box the recorded lines run around.
RECT LineBounds() {
  RECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const DrawCall& call : CallsNamed("LineTo")) {
    bounds.left = std::min({bounds.left, call.rect.left, call.rect.right});
    bounds.top = std::min({bounds.top, call.rect.top, call.rect.bottom});
    bounds.right = std::max({bounds.right, call.rect.left, call.rect.right});
    bounds.bottom = std::max({bounds.bottom, call.rect.top, call.rect.bottom});
  }
  return bounds;
}

// The raster operations of the recorded copies and fills, in order.
std::vector<DWORD> RasterOperations() {
  std::vector<DWORD> rops;
  for (const DrawCall& call : DrawCalls()) {
    if (call.call == "BitBlt" || call.call == "PatBlt" || call.call == "StretchBlt") rops.push_back(call.rop);
  }
  return rops;
}

// The extent of a text in the preview's font of that height, face and
// angle 0.
SIZE ExtentOf(const std::u16string& text, LONG height) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfCharSet = DEFAULT_CHARSET;
  std::copy_n(kFace, std::char_traits<char16_t>::length(kFace), font.lfFaceName);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT made = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, made);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteObject(made);
  DeleteDC(dc);
  return size;
}

// A 24-bit bitmap file of one colour.
std::vector<BYTE> SolidBitmapFile(int width, int height, COLORREF colour) {
  const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
  std::vector<BYTE> out;
  auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  put(static_cast<uint32_t>(54 + stride * height), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  for (int row = 0; row < height; ++row) {
    std::vector<BYTE> line(stride, 0);
    for (int x = 0; x < width; ++x) {
      line[x * 3] = GetBValue(colour);
      line[x * 3 + 1] = GetGValue(colour);
      line[x * 3 + 2] = GetRValue(colour);
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

class StampPreviewTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    record_.kind = kExtraWatermark;
    const ItemNumber slots[14] = {items::wdmWmChar,    items::wdmWmFontName,  items::wdmWmFontStyle,
                                  items::wdmWmEffect,  items::wdmWmColor,     items::wdmWmDensity,
                                  items::wdmWmAngle,   items::wdmWmFontPoint, items::wdmWmImage,
                                  items::wdmWmFontScale, items::wdmWmPosi,    items::wdmWmPosiTile,
                                  items::wdmWmOpaque,  items::wdmWmPage};
    for (int i = 0; i < 14; ++i) record_.words[i] = static_cast<uint16_t>(slots[i]);
    stamp_control_.control_id = 2039;
    stamp_control_.extra = &record_;
    printed_control_.control_id = 2931;
    copied_control_.control_id = 2943;

    // A4 at 600 dots per inch: 8 whole inches on the short side.
    Set(items::tdmDstResolutionW, 600);
    Set(items::tdmDstPaperWidthDot, 4960);
    Set(items::tdmDstPaperLengthDot, 7016);
    // A black text stamp "DRAFT" of 144 points (12 pixels), centred.
    Set(items::tdmFuncSelectWaterMark, 1);
    Set(items::tdmWmKind, 1);
    SetText(items::wdmWmChar, u"DRAFT");
    SetText(items::wdmWmFontName, kFace);
    Set(items::wdmWmFontPoint, 144);
    Set(items::wdmWmDensity, 100);
    Set(items::wdmWmColor, 0);
    Set(items::wdmWmAngle, 0);
    Set(items::wdmWmEffect, 0);
    Set(items::wdmWmPosi, 0);
    Set(items::wdmWmPosiTile, 0);
    Set(items::wdmWmOpaque, 0);
    // The anti-copy pattern "AB" of 72 points (6 pixels), once, centred.
    Set(items::tdmFuncSelectCopyProtect, 1);
    SetText(items::tdmCopyProtectChar, u"AB");
    SetText(items::tdmCopyProtectFontName, kFace);
    Set(items::tdmCopyProtectFontPoint, 72);
    Set(items::tdmCopyProtectAngle, 0);
    Set(items::tdmCopyProtectDensity, 2);
    Set(items::tdmCopyProtectColor, 0);
    Set(items::tdmCopyProtectFuncSelectCopyGuard, 0);
    Set(items::tdmCopyProtectFuncSelectRepeat, 0);
    Set(items::tdmCopyProtectFuncSelectReverse, 0);
    Set(items::tdmCopyProtectFuncSelectOutline, 0);
    Set(items::tdmCopyProtectLinePitch, 0);
    Set(items::tdmCopyProtectPosi, 0);
  }

  void TearDown() override {
    context_->state->engine.preview.buffer_dc = nullptr;
    SheetTest::TearDown();
  }

  void SetText(ItemNumber item, const std::u16string& text) {
    ASSERT_TRUE(SetItemTextByNumber(context_, item, text.c_str())) << item;
  }

  // Draws over the composition surface `dc`; the drawing must release every
  // drawing object and memory DC it makes.
  void Draw(HDC surface, bool stamp, DialogItem* control = nullptr) {
    context_->state->engine.preview.buffer_dc = surface;
    ClearDrawCalls();
    const GdiCounts before = LiveGdiCounts();
    if (stamp) {
      DrawWatermarkPreview(context_, control != nullptr ? control : &stamp_control_, nullptr, &kPage, kPictureWidth,
                           kPictureHeight);
    } else {
      DrawCopyPatternPreview(context_, control != nullptr ? control : &copied_control_, nullptr, &kPage,
                             kPictureWidth, kPictureHeight);
    }
    const GdiCounts after = LiveGdiCounts();
    EXPECT_EQ(after.objects, before.objects) << "drawing objects left behind";
    EXPECT_EQ(after.memory_dcs, before.memory_dcs) << "memory DCs left behind";
  }
  void DrawStamp(HDC surface) { Draw(surface, true); }
  void DrawPattern(HDC surface, DialogItem* control = nullptr) { Draw(surface, false, control); }

  static int CountOf(const PaintSurface& surface, COLORREF colour) {
    int count = 0;
    for (int y = 0; y < surface.height; ++y) {
      for (int x = 0; x < surface.width; ++x) count += surface.At(x, y) == colour ? 1 : 0;
    }
    return count;
  }

  // The last copy into the surface: where and how.
  static DrawCall LastCopyInto(HDC surface) {
    DrawCall last;
    for (const DrawCall& call : DrawCalls()) {
      if (call.dc == surface && call.call == "BitBlt") last = call;
    }
    return last;
  }

  std::u16string WriteBitmap(const std::u16string& name, const std::vector<BYTE>& bytes) {
    CreateDirectoryW(u"C:\\stamps", nullptr);
    const std::u16string path = u"C:\\stamps\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
  }

  ExtraRecordKind8 record_{};
  DialogItem stamp_control_{};
  DialogItem printed_control_{};
  DialogItem copied_control_{};
};

TEST_F(StampPreviewTest, NothingIsDrawnWithoutAStampOrAScale) {
  struct Case {
    const char* name;
    ItemNumber item;
    ItemValue value;
    bool record;
  };
  const Case cases[] = {
      {"stamp printing off", items::tdmFuncSelectWaterMark, 0, true},
      {"no stamp preview record", items::tdmFuncSelectWaterMark, 1, false},
      {"no printer resolution", items::tdmDstResolutionW, 0, true},
      {"no paper", items::tdmDstPaperWidthDot, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintSurface surface(80, 90, kPageColour);
    const ItemValue kept = Get(c.item);
    Set(c.item, c.value);
    stamp_control_.extra = c.record ? &record_ : nullptr;
    DrawStamp(surface.dc);
    EXPECT_TRUE(DrawCalls().empty());
    EXPECT_EQ(CountOf(surface, kPageColour), 80 * 90);
    Set(c.item, kept);
    stamp_control_.extra = &record_;
  }
  // Overlays and unknown kinds copy an empty (white) picture over the page:
  // it stays as it was.
  for (ItemValue kind : {ItemValue{3}, ItemValue{9}}) {
    PaintSurface surface(80, 90, kPageColour);
    Set(items::tdmWmKind, kind);
    DrawStamp(surface.dc);
    EXPECT_TRUE(TextCalls(u"DRAFT").empty());
    EXPECT_EQ(CountOf(surface, kPageColour), 80 * 90) << "kind " << kind;
  }
}

TEST_F(StampPreviewTest, AStraightStampIsCentredInItsFrame) {
  PaintSurface surface(80, 90, kPageColour);
  Set(items::wdmWmEffect, 1);
  DrawStamp(surface.dc);

  const SIZE text = ExtentOf(u"DRAFT", 12);
  ASSERT_GT(text.cx, 0);
  const std::vector<TextCall> drawn = TextCalls(u"DRAFT");
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(CallsNamed("LineTo").size(), 4u);
  // The frame is 2 wider and 10 taller than the text, centred on the
  // miniature; the text sits 1 in and 5 down.
  const RECT frame = LineBounds();
  EXPECT_EQ(frame.right - frame.left, text.cx + 2);
  EXPECT_EQ(frame.bottom - frame.top, text.cy + 10);
  EXPECT_EQ(frame.left, kWidth / 2 - (text.cx + 2) / 2);
  EXPECT_EQ(frame.top, kHeight / 2 - (text.cy + 10) / 2);
  EXPECT_EQ(drawn[0].at.x, frame.left + 1);
  EXPECT_EQ(drawn[0].at.y, frame.top + 5);
  EXPECT_EQ(drawn[0].colour, RGB(0, 0, 0));

  // Combined with the page: black text and frame in the stamp's area,
  // nothing outside it.
  const DrawCall copy = LastCopyInto(surface.dc);
  EXPECT_EQ(copy.rop, SRCAND);
  EXPECT_TRUE(SameRect(copy.rect, kStampArea));
  EXPECT_EQ(surface.At(kStampArea.left + frame.left, kStampArea.top + frame.top), RGB(0, 0, 0));
  EXPECT_GT(CountOf(surface, RGB(0, 0, 0)), 2 * (text.cx + text.cy));
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      const bool inside = x >= kStampArea.left && x < kStampArea.right && y >= kStampArea.top && y < kStampArea.bottom;
      if (!inside) {
        ASSERT_EQ(surface.At(x, y), kPageColour) << x << "," << y;
      }
    }
  }
}

TEST_F(StampPreviewTest, AQuarterTurnStandsTheFrameUp) {
  PaintSurface surface(80, 90, kPageColour);
  Set(items::wdmWmEffect, 1);
  DrawStamp(surface.dc);
  const RECT straight = LineBounds();

  Set(items::wdmWmAngle, 90);
  DrawStamp(surface.dc);
  const RECT turned = LineBounds();
  EXPECT_NEAR(turned.right - turned.left, straight.bottom - straight.top, 1);
  EXPECT_NEAR(turned.bottom - turned.top, straight.right - straight.left, 1);
  // Still centred, and the text starts at the frame's bottom left, 5 in
  // and 1 up.
  EXPECT_NEAR(turned.left, kWidth / 2 - (turned.right - turned.left) / 2, 1);
  EXPECT_NEAR(turned.top, kHeight / 2 - (turned.bottom - turned.top) / 2, 1);
  const std::vector<TextCall> drawn = TextCalls(u"DRAFT");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].at.x, turned.left + 5);
  EXPECT_EQ(drawn[0].at.y, turned.bottom - 1);
}

TEST_F(StampPreviewTest, SmallTextKeepsAVisibleHeight) {
  // 6 points on A4 at 600 dpi come out 0 pixels high; the miniature draws
  // them 2 high (3 when turned, which the geometry's tables cover).
  PaintSurface surface(80, 90, kPageColour);
  Set(items::wdmWmFontPoint, 6);
  Set(items::wdmWmEffect, 1);
  DrawStamp(surface.dc);
  const RECT frame = LineBounds();
  EXPECT_EQ(frame.bottom - frame.top, ExtentOf(u"DRAFT", 2).cy + 10);
  EXPECT_NE(ExtentOf(u"DRAFT", 2).cy, ExtentOf(u"DRAFT", 12).cy);
}

TEST_F(StampPreviewTest, TextFrameAndCircleAreInTheTint) {
  struct Case {
    ItemValue density;
    ItemValue colour;
    COLORREF tint;
  };
  const Case cases[] = {
      {100, 0, RGB(0, 0, 0)}, {50, 1, RGB(255, 128, 128)}, {70, 4, RGB(77, 255, 255)}, {20, 6, RGB(255, 255, 204)}};
  for (const Case& c : cases) {
    Set(items::wdmWmDensity, c.density);
    Set(items::wdmWmColor, c.colour);
    for (ItemValue effect : {ItemValue{1}, ItemValue{2}}) {
      PaintSurface surface(80, 90, kPageColour);
      Set(items::wdmWmEffect, effect);
      DrawStamp(surface.dc);
      const std::vector<TextCall> drawn = TextCalls(u"DRAFT");
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0].colour, c.tint) << c.density << "/" << c.colour;
      const std::vector<DrawCall> lines = CallsNamed(effect == 1 ? "LineTo" : "Arc");
      ASSERT_FALSE(lines.empty());
      for (const DrawCall& line : lines) EXPECT_EQ(line.colour, c.tint);
    }
  }
  // The circle is the square around the text, started and ended at its
  // right middle.
  const std::vector<DrawCall> arcs = CallsNamed("Arc");
  ASSERT_EQ(arcs.size(), 1u);
  const SIZE text = ExtentOf(u"DRAFT", 12);
  EXPECT_EQ(arcs[0].rect.right - arcs[0].rect.left, std::max(text.cx + 2, text.cy + 10) + 12);
  EXPECT_EQ(arcs[0].rect.bottom - arcs[0].rect.top, arcs[0].rect.right - arcs[0].rect.left);
}

TEST_F(StampPreviewTest, OutlinedTextIsStrokedFromAPath) {
  PaintSurface surface(80, 90, kPageColour);
  Set(items::wdmWmEffect, 3);
  Set(items::wdmWmFontPoint, 432);  // 36 pixels: letters with insides
  SetText(items::wdmWmChar, u"O");
  DrawStamp(surface.dc);
  ASSERT_EQ(CallsNamed("StrokePath").size(), 1u);
  EXPECT_TRUE(CallsNamed("LineTo").empty());
  // The letter's outline is black, its inside the page's colour.
  const RECT outline = CallsNamed("StrokePath")[0].rect;
  ASSERT_GT(outline.right - outline.left, 8);
  const int middle_y = kStampArea.top + (outline.top + outline.bottom) / 2;
  const int middle_x = kStampArea.left + (outline.left + outline.right) / 2;
  EXPECT_EQ(surface.At(middle_x, middle_y), kPageColour);
  int black_on_the_row = 0;
  for (int x = kStampArea.left + outline.left; x < kStampArea.left + outline.right; ++x) {
    black_on_the_row += surface.At(x, middle_y) == RGB(0, 0, 0) ? 1 : 0;
  }
  EXPECT_GE(black_on_the_row, 2);
}

TEST_F(StampPreviewTest, TilingRepeatsTheStampOverTheWholeMiniature) {
  PaintSurface surface(80, 90, kPageColour);
  Set(items::wdmWmPosiTile, 1);
  Set(items::wdmWmEffect, 1);
  DrawStamp(surface.dc);
  const SIZE text = ExtentOf(u"DRAFT", 12);
  const int step_x = text.cx + 2 + 1;
  const int step_y = text.cy + 10 + 1;
  const std::vector<TextCall> drawn = TextCalls(u"DRAFT");
  const size_t across = static_cast<size_t>((kWidth + step_x - 1) / step_x);
  const size_t down = static_cast<size_t>((kHeight + step_y - 1) / step_y);
  ASSERT_EQ(drawn.size(), across * down);
  EXPECT_EQ(drawn[0].at.x, 1);
  EXPECT_EQ(drawn[0].at.y, 5);
  EXPECT_EQ(drawn[1].at.x, 1 + step_x);
  EXPECT_EQ(drawn[across].at.y, 5 + step_y);
  EXPECT_EQ(CallsNamed("LineTo").size(), 4 * across * down);
}

TEST_F(StampPreviewTest, AnOpaqueStampCoversThePage) {
  PaintSurface surface(80, 90, kPageColour);
  Set(items::wdmWmOpaque, 1);
  DrawStamp(surface.dc);
  // The page area is taken in first and copied back plainly.
  const std::vector<DrawCall> copies = CallsNamed("BitBlt");
  ASSERT_GE(copies.size(), 2u);
  EXPECT_EQ(copies.front().rop, SRCCOPY);
  EXPECT_EQ(copies.back().dc, surface.dc);
  EXPECT_EQ(copies.back().rop, SRCCOPY);
  EXPECT_TRUE(SameRect(copies.back().rect, kStampArea));
  EXPECT_GT(CountOf(surface, RGB(0, 0, 0)), 0);
}

TEST_F(StampPreviewTest, AColourTheDisplayCannotShowGoesThroughAMask) {
  struct Case {
    const char* name;
    ItemValue density;
    ItemValue colour;
    ItemValue opaque;
    std::vector<DWORD> merge;  // the raster operations after the first copy
  };
  const Case cases[] = {
      // Pale red is none of the sixteen: black text on a white mask, merged.
      {"transparent", 50, 1, 0, {WHITENESS, 0x00FA0089, SRCAND, SRCAND}},
      {"opaque", 50, 1, 1, {WHITENESS, SRCAND, DSTINVERT, 0x00A000C9, SRCPAINT, SRCCOPY}},
      // Pure red is one of them: drawn directly.
      {"shown as it is", 100, 1, 0, {SRCAND}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SixteenColourSurface surface(80, 90);
    Set(items::wdmWmDensity, c.density);
    Set(items::wdmWmColor, c.colour);
    Set(items::wdmWmOpaque, c.opaque);
    DrawStamp(surface.dc);
    const std::vector<TextCall> drawn = TextCalls(u"DRAFT");
    ASSERT_EQ(drawn.size(), 1u);
    const bool masked = c.merge.size() > 1;
    EXPECT_EQ(drawn[0].colour, masked ? RGB(0, 0, 0) : RGB(255, 0, 0));
    std::vector<DWORD> rops = RasterOperations();
    ASSERT_FALSE(rops.empty());
    rops.erase(rops.begin());  // the picture's white fill or the page taken in
    EXPECT_EQ(rops, c.merge);
    if (masked) {
      // The merge's brush is the tint.
      bool tinted = false;
      for (const DrawCall& call : CallsNamed("PatBlt")) {
        tinted = tinted || ((call.rop == 0x00FA0089 || call.rop == 0x00A000C9) && call.colour == RGB(255, 128, 128));
      }
      EXPECT_TRUE(tinted);
    }
  }
}

TEST_F(StampPreviewTest, ImageStampsAreScaledToTheMiniature) {
  Set(items::tdmWmKind, 2);
  const std::u16string path = WriteBitmap(u"mark.bmp", SolidBitmapFile(100, 50, RGB(0, 0, 255)));
  SetText(items::wdmWmImage, path);
  struct Case {
    const char* name;
    ItemValue scale;
    ItemValue tile;
    size_t copies;
    RECT first;
  };
  const Case cases[] = {
      // 100 x 50 at 600 dpi on a 4960-dot side: 6 x 3, centred.
      {"centred", 100, 0, 1, {21, 32, 27, 35}},
      // Far too small to show: still one pixel.
      {"one pixel at least", 1, 0, 1, {24, 33, 25, 34}},
      // Stretched once, then copied edge to edge: 8 across, 23 down.
      {"tiled", 100, 1, 8 * 23, {0, 0, 6, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintSurface surface(80, 90, kPageColour);
    Set(items::wdmWmFontScale, c.scale);
    Set(items::wdmWmPosiTile, c.tile);
    DrawStamp(surface.dc);
    std::vector<DrawCall> placed;
    for (const DrawCall& call : DrawCalls()) {
      if (call.dc == surface.dc) continue;
      if ((c.tile == 0 && call.call == "StretchBlt") ||
          (c.tile == 1 && call.call == "BitBlt" && call.rect.right - call.rect.left == 6)) {
        placed.push_back(call);
      }
    }
    ASSERT_EQ(placed.size(), c.copies);
    EXPECT_TRUE(SameRect(placed[0].rect, c.first));
    EXPECT_LT(CountOf(surface, kPageColour), 80 * 90);
  }
  // A file that cannot be read draws nothing.
  SetText(items::wdmWmImage, u"C:\\stamps\\missing.bmp");
  PaintSurface surface(80, 90, kPageColour);
  DrawStamp(surface.dc);
  EXPECT_TRUE(CallsNamed("StretchBlt").empty());
  EXPECT_EQ(CountOf(surface, kPageColour), 80 * 90);
}

TEST_F(StampPreviewTest, ThePrintedPatternIsAPlainTint) {
  PaintSurface surface(80, 90, kPageColour);
  DrawPattern(surface.dc, &printed_control_);
  EXPECT_TRUE(TextCalls(u"AB").empty());
  const std::vector<DrawCall> fills = CallsNamed("FillRect");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_TRUE(SameRect(fills[0].rect, (RECT{0, 0, kWidth, kHeight})));
  EXPECT_EQ(fills[0].colour, RGB(153, 153, 153));  // density 2 of 5
  const DrawCall copy = LastCopyInto(surface.dc);
  EXPECT_EQ(copy.rop, SRCCOPY);
  EXPECT_TRUE(SameRect(copy.rect, kPatternArea));
  EXPECT_EQ(CountOf(surface, RGB(153, 153, 153)), kWidth * kHeight);
}

TEST_F(StampPreviewTest, TheCopiedPatternShowsItsText) {
  PaintSurface surface(80, 90, kPageColour);
  DrawPattern(surface.dc);
  EXPECT_TRUE(CallsNamed("FillRect").empty());
  const std::vector<TextCall> drawn = TextCalls(u"AB");
  ASSERT_EQ(drawn.size(), 1u);
  const SIZE text = ExtentOf(u"AB", 6);
  EXPECT_EQ(drawn[0].at.x, kWidth / 2 - text.cx / 2);
  EXPECT_EQ(drawn[0].at.y, kHeight / 2 - text.cy / 2);
  EXPECT_EQ(drawn[0].colour, RGB(153, 153, 153));

  // Under the copy guard the copy is tinted at the model's own density,
  // and the text drawn over the tint.
  Set(items::tdmCopyProtectFuncSelectCopyGuard, 1);
  const int32_t model_density = GetItemDefaultValue(items::tdmCopyProtectDensity, context_);
  Set(items::tdmCopyProtectDensity, model_density == 4 ? 1 : 4);
  const COLORREF tint = CopyPatternTint(model_density, 0);
  DrawPattern(surface.dc);
  const std::vector<DrawCall> fills = CallsNamed("FillRect");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].colour, tint);
  ASSERT_EQ(TextCalls(u"AB").size(), 1u);
  EXPECT_EQ(TextCalls(u"AB")[0].colour, tint);
  // The printed page keeps the pattern's own density.
  DrawPattern(surface.dc, &printed_control_);
  ASSERT_EQ(CallsNamed("FillRect").size(), 1u);
  EXPECT_EQ(CallsNamed("FillRect")[0].colour, CopyPatternTint(Get(items::tdmCopyProtectDensity), 0));
}

TEST_F(StampPreviewTest, ThePatternDrawsOnlyOnItsPicturesWhileOn) {
  struct Case {
    const char* name;
    uint16_t control_id;
    ItemValue on;
  };
  const Case cases[] = {{"pattern off", 2943, 0}, {"pattern off, printed", 2931, 0}, {"another picture", 2039, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintSurface surface(80, 90, kPageColour);
    Set(items::tdmFuncSelectCopyProtect, c.on);
    DialogItem control{};
    control.control_id = c.control_id;
    DrawPattern(surface.dc, &control);
    EXPECT_TRUE(DrawCalls().empty());
  }
}

TEST_F(StampPreviewTest, ReversedRowsRunUpsideDownFromTheRight) {
  PaintSurface surface(80, 90, kPageColour);
  Set(items::tdmCopyProtectFuncSelectRepeat, 1);
  Set(items::tdmCopyProtectFuncSelectReverse, 1);
  Set(items::tdmCopyProtectLinePitch, 140);  // 2 pixels between rows
  DrawPattern(surface.dc);
  const SIZE text = ExtentOf(u"AB", 6);
  const std::vector<TextCall> drawn = TextCalls(u"AB");
  ASSERT_FALSE(drawn.empty());
  // Rows by their text points: odd rows from x = 0 rightwards at the row's
  // top, even rows from x = 48 leftwards at the row's foot.
  std::vector<std::vector<POINT>> rows;
  for (const TextCall& call : drawn) {
    if (rows.empty() || (rows.back().back().y != call.at.y)) rows.emplace_back();
    rows.back().push_back(call.at);
  }
  const int advance = 2 + text.cy;
  ASSERT_EQ(rows.size(), static_cast<size_t>((kHeight + advance - 1) / advance));
  for (size_t r = 0; r < rows.size(); ++r) {
    const bool reversed = r % 2 == 1;
    const int top = static_cast<int>(r) * advance;
    EXPECT_EQ(rows[r].front().x, reversed ? kWidth : 0) << "row " << r + 1;
    EXPECT_NEAR(rows[r].front().y, reversed ? top + text.cy : top, 1) << "row " << r + 1;
    for (size_t i = 1; i < rows[r].size(); ++i) {
      EXPECT_EQ(rows[r][i].x - rows[r][i - 1].x, reversed ? -(text.cx + 1) : text.cx + 1);
    }
  }
}

TEST_F(StampPreviewTest, OneByOnePatternsStillEnd) {
  // The smallest text at an angle whose box has no height, rows with no
  // pitch: the rows still move down and the drawing ends.
  PaintSurface surface(80, 90, kPageColour);
  SetText(items::tdmCopyProtectChar, u".");
  Set(items::tdmCopyProtectFontPoint, 1);
  Set(items::tdmCopyProtectFuncSelectRepeat, 1);
  Set(items::tdmCopyProtectFuncSelectReverse, 1);
  for (ItemValue angle : {ItemValue{0}, ItemValue{90}, ItemValue{179}, ItemValue{359}}) {
    Set(items::tdmCopyProtectAngle, angle);
    DrawPattern(surface.dc);
    EXPECT_FALSE(TextCalls(u".").empty()) << angle;
    EXPECT_LE(TextCalls(u".").size(), static_cast<size_t>(kWidth * kHeight)) << angle;
  }
}

}  // namespace
}  // namespace tqdx::test

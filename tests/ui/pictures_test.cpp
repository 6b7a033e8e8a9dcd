// Pictures of the property sheets: which module a bitmap comes from, the
// placement table, placing and drawing pictures with their key colours and
// raster operations, bitmap files, layered previews and colour adjustment.
#include "code64/ui64/sheet/pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "code64/common/core/resource_modules.h"
#include "platform/user/recorded_calls.h"
#include "platform/user/resources.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// Bitmap contents and surface backgrounds use colours that differ from one another, so a pixel
// check tells a drawn picture from the page colour and from an untouched surface.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kPageColour = RGB(10, 20, 30);
// The three bytes have set and clear bits that overlap the raster test's source colour only in
// part, so AND, OR and merge-paint each give their own result. For red, 0x0F with 0x3C gives 0x0C,
// 0x3F and 0xCF.
constexpr COLORREF kSurfaceColour = RGB(0x0F, 0xF0, 0x33);

// Appends the low 16 bits, low byte first, as bitmap headers store them. Higher bits are dropped,
// so the value must fit.
void Put16(std::vector<BYTE>& out, uint32_t value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}
void Put32(std::vector<BYTE>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A packed DIB (bottom-up): `pixel(x, y)` (y 0 the top row) gives a
// colour-table index for 1-8 bits, a COLORREF for 24 bits.
std::vector<BYTE> PackedDibOf(int width, int height, int bits, const std::vector<COLORREF>& table,
                              const std::function<uint32_t(int, int)>& pixel) {
  // The fields below must keep the order and widths of the 40-byte BITMAPINFOHEADER, because each
  // is simply appended. The positive height is what marks the rows as bottom-up.
  std::vector<BYTE> out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  // The used-colour count equals the number of table entries, so the reader can find the rows
  // straight after the table. With 24 bits the table is empty and the count is 0.
  Put32(out, static_cast<uint32_t>(table.size()));
  Put32(out, 0);
  // Table entries are four bytes in blue, green, red, reserved order, the reverse of a COLORREF's
  // byte order.
  for (COLORREF colour : table) {
    out.push_back(GetBValue(colour));
    out.push_back(GetGValue(colour));
    out.push_back(GetRValue(colour));
    out.push_back(0);
  }
  // Rows are padded to a multiple of four bytes. Three pixels of 8 bits make 24 bits, and (24 +
  // 31) / 32 * 4 gives 4 bytes; six pixels of 4 bits also give 4.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The last picture row is written first, while `pixel` still sees y counted from the top.
  for (int row = height - 1; row >= 0; --row) {
    std::vector<BYTE> line(stride, 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t value = pixel(x, row);
      if (bits == 24) {
        line[x * 3] = GetBValue(value);
        line[x * 3 + 1] = GetGValue(value);
        line[x * 3 + 2] = GetRValue(value);
      } else {
        // The leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0 shifts by 4 and
        // x = 1 by 0. The depth must divide 8 here, and the index must fit in `bits`, since a
        // larger one would spill into its neighbour.
        const int per = 8 / bits;
        line[x / per] |= static_cast<BYTE>(value << ((per - 1 - x % per) * bits));
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// A bitmap file of a packed DIB, its rows `gap` bytes after the table.
std::vector<BYTE> BitmapFileOf(const std::vector<BYTE>& dib, size_t table_bytes, uint32_t gap = 0) {
  // Puts the 14-byte file header before the DIB. `table_bytes` must be four times the number of
  // table entries, because the DIB is split there to insert the gap. A 56-byte DIB with an 8-byte
  // table and a gap of 6 gives a 76-byte file whose pixel offset is 68.
  std::vector<BYTE> out{'B', 'M'};
  Put32(out, static_cast<uint32_t>(14 + dib.size() + gap));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(14 + 40 + table_bytes + gap));
  out.insert(out.end(), dib.begin(), dib.begin() + 40 + static_cast<std::ptrdiff_t>(table_bytes));
  // The filler is not zero, so a reader that took the rows from right behind the table would get
  // index 0xEE, far outside a two-colour table, instead of plausible pixels.
  out.insert(out.end(), gap, 0xEE);
  out.insert(out.end(), dib.begin() + 40 + static_cast<std::ptrdiff_t>(table_bytes), dib.end());
  return out;
}

// For 8 bits or fewer the colour is the single table entry and all indexes are 0; at 24 bits there
// is no table and the pixels hold the colour themselves.
std::vector<BYTE> Solid(int width, int height, COLORREF colour, int bits = 8) {
  if (bits == 24) return PackedDibOf(width, height, 24, {}, [colour](int, int) { return colour; });
  return PackedDibOf(width, height, bits, {colour}, [](int, int) { return 0u; });
}

// Gives the tests both resource modules and a known page colour on top of the base fixture's
// context. Tests add bitmaps under chosen ids, draw into a PaintSurface through the engine's paint
// DC, and read the pixels back.
class PicturesTest : public SheetTest {
 protected:
  // The base runs first because the context comes from it. A failed ASSERT here makes the
  // framework skip the test body, so tests can use both modules without checking them.
  void SetUp() override {
    SheetTest::SetUp();
    language_ = GetResourceModule(context_);
    neutral_ = GetNeutralResourceModule(context_);
    ASSERT_NE(language_, nullptr);
    ASSERT_NE(neutral_, nullptr);
    // Pixels made transparent can be filled with this colour, and the key-colour test expects
    // exactly this value.
    context_->state->engine.background_colour = kPageColour;
  }

  // A failed ASSERT leaves only this helper: the test is marked as failed but carries on with the
  // bitmap absent.
  static void AddBitmap(HMODULE module, uint16_t id, const std::vector<BYTE>& dib) {
    ASSERT_TRUE(standin::AddResource(module, RT_BITMAP, MAKEINTRESOURCEW(id), dib));
  }

  // A null or unreadable bitmap gives 0 by 0, which lets case tables write "no bitmap" as width 0.
  static SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) return SIZE{0, 0};
    return SIZE{info.bmWidth, std::abs(info.bmHeight)};
  }

  // A window of the size whose drawing goes into the surface (the
  // context's paint DC).
  HWND WindowOver(PaintSurface& surface) {
    // A bare popup has no border or caption, so its client area equals the surface and centring
    // can be computed from the surface size.
    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, surface.width, surface.height, nullptr, nullptr,
                                  nullptr, nullptr);
    // Remembered so that TearDown destroys it; tests don't destroy the window themselves.
    windows_.push_back(window);
    context_->state->engine.paint_dc = surface.dc;
    return window;
  }

  // The top-left corner and size of the pixels of one colour.
  static RECT Extent(const PaintSurface& surface, COLORREF colour) {
    // Starts inside out, so a colour that never occurs returns left = width and right = -1 and
    // fails the position checks. Right and bottom are exclusive: 13 pixels starting at 93 end at
    // 106.
    RECT found{surface.width, surface.height, -1, -1};
    for (int y = 0; y < surface.height; ++y) {
      for (int x = 0; x < surface.width; ++x) {
        if (surface.At(x, y) != colour) continue;
        found.left = std::min<LONG>(found.left, x);
        found.top = std::min<LONG>(found.top, y);
        found.right = std::max<LONG>(found.right, x + 1);
        found.bottom = std::max<LONG>(found.bottom, y + 1);
      }
    }
    return found;
  }

  // Returns the full path, and the caller must keep that string alive while it uses a pointer into
  // it. The member hides the Windows function of the same name, hence the `::` on the inner call.
  std::u16string WriteFile(const std::u16string& name, const std::vector<BYTE>& bytes) {
    // The result is ignored because the directory already exists from the second file on.
    CreateDirectoryW(u"C:\\pictures", nullptr);
    const std::u16string path = u"C:\\pictures\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
  }

  HMODULE language_ = nullptr;
  HMODULE neutral_ = nullptr;
  std::vector<HWND> windows_;

  // The paint DC is cleared first, since it belongs to a surface local to the test body and
  // already destroyed. The base goes last because the context is still used here.
  void TearDown() override {
    context_->state->engine.paint_dc = nullptr;
    for (HWND window : windows_) DestroyWindow(window);
    SheetTest::TearDown();
  }
};

TEST_F(PicturesTest, BitmapsComeFromTheModuleTheirRangeNames) {
  // The ranges do not overlap and cover 6001-10000; 220-222 are the
  // language module's.
  int count = 0;
  const BitmapModuleRow* rows = GetBitmapModuleTable(&count);
  std::set<int> covered;
  for (int i = 0; i < count; ++i) {
    for (int id = rows[i].first_id; id <= rows[i].last_id; ++id) EXPECT_TRUE(covered.insert(id).second) << id;
  }
  // A row with id 0 ends the table and is not included in `count`.
  EXPECT_EQ(rows[count].first_id, 0);
  for (int id = 6001; id <= 10000; ++id) ASSERT_TRUE(covered.count(id)) << id;
  // Ids 6001 to 10000 make 4000. The exact size also rules out stray ranges, leaving room for just
  // three further ids.
  EXPECT_EQ(covered.size(), 4000u + 3u);

  // The same ids in both modules at different sizes: the table decides.
  for (uint16_t id : {uint16_t{5000}, uint16_t{8212}, uint16_t{8213}, uint16_t{10001}}) {
    AddBitmap(language_, id, Solid(3, 2, kRed));
    AddBitmap(neutral_, id, Solid(5, 4, kRed));
  }
  struct Case {
    uint16_t id;
    int32_t module;
    LONG width;  // 0: no bitmap
  };
  // The width tells which copy was loaded: 3 from the language module, 5 from the neutral one.
  // 8212 and 8213 are the two sides of a range border. 5000 and 10001 exist in both modules, yet
  // nothing loads because no range names them.
  const Case cases[] = {
      {220, kBitmapLanguageModule, 8},  // the shipped corner glyph
      {5000, -1, 0},
      {8212, kBitmapLanguageModule, 3},
      {8213, kBitmapNeutralModule, 5},
      {10001, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindBitmapModule(c.id), c.module) << c.id;
    HBITMAP bitmap = LoadResourceBitmap(context_, c.id);
    EXPECT_EQ(SizeOf(bitmap).cx, c.width) << c.id;
    // The loaded bitmap belongs to the caller, so each one is released here.
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
}

TEST_F(PicturesTest, PlacementTableHoldsItsFixedAndShippedRows) {
  int count = 0;
  const BitmapPlacementRow* rows = GetBitmapPlacementTable(&count);
  // Fatal on purpose, as the loops below index the table by this count.
  ASSERT_EQ(count, 1585);
  EXPECT_EQ(rows[count].bitmap_id, 0);
  std::set<int> ids;
  int centred = 0;
  for (int i = 0; i < count; ++i) {
    // Each id may have one row only; a search that stops at the first match, like `row_of` below,
    // depends on that.
    EXPECT_TRUE(ids.insert(rows[i].bitmap_id).second) << rows[i].bitmap_id;
    EXPECT_GE(rows[i].bitmap_id, 6001);
    EXPECT_LE(rows[i].bitmap_id, 9986);
    // Counts rows whose flags equal 0x50 exactly. A row with 0x10 alone, such as 7413, is not
    // counted.
    centred += rows[i].draw_flags == 0x50 ? 1 : 0;
  }
  EXPECT_EQ(centred, 157);
  // An id without a row yields a value-initialised one, which the comparison of `bitmap_id` below
  // is there to catch.
  auto row_of = [&](int id) {
    for (int i = 0; i < count; ++i) {
      if (rows[i].bitmap_id == id) return rows[i];
    }
    return BitmapPlacementRow{};
  };
  struct Telling {
    int id, x, y;
    uint32_t flags;
    int width, height;
  };
  // Samples cover plain offsets, several flag values and different sizes, so a shifted column or
  // row shows up.
  const Telling telling[] = {{6001, 0, 0, 0x50, 108, 91},  {6130, 0, 0, 0, 63, 81},    {6801, 93, 21, 0, 13, 13},
                             {7689, 0, 0, 0x50, 448, 224}, {9058, 76, 28, 0, 57, 31},  {6834, 67, 96, 0, 32, 32},
                             {6203, 0, 0, 0x04, 32, 32},   {7413, 0, 0, 0x10, 32, 32}, {8917, 0, 0, 0x50, 32, 32}};
  for (const Telling& t : telling) {
    const BitmapPlacementRow row = row_of(t.id);
    EXPECT_EQ(row.bitmap_id, t.id);
    EXPECT_EQ(row.x, t.x) << t.id;
    EXPECT_EQ(row.y, t.y) << t.id;
    EXPECT_EQ(row.draw_flags, t.flags) << t.id;
    EXPECT_EQ(row.width, t.width) << t.id;
    EXPECT_EQ(row.height, t.height) << t.id;
  }
  // The shipped pictures' rows carry their own sizes.
  for (uint16_t shipped : {uint16_t{6229}, uint16_t{8000}}) {
    HBITMAP bitmap = LoadResourceBitmap(context_, shipped);
    ASSERT_NE(bitmap, nullptr) << shipped;
    const SIZE size = SizeOf(bitmap);
    EXPECT_EQ(row_of(shipped).width, size.cx) << shipped;
    EXPECT_EQ(row_of(shipped).height, size.cy) << shipped;
    DeleteObject(bitmap);
  }
}

TEST_F(PicturesTest, PreviewPicturesArePlacedByTheirRow) {
  AddBitmap(neutral_, 6801, Solid(13, 13, kRed));
  AddBitmap(language_, 6001, Solid(10, 6, kBlue));
  {
    // Into the window: 6801's top-left at (93, 21).
    PaintSurface surface(200, 150, kWhite);
    HWND window = WindowOver(surface);
    DrawPreviewPicture(context_, nullptr, nullptr, window, nullptr, 6801, 0, 0);
    EXPECT_EQ(Extent(surface, kRed).left, 93);
    EXPECT_EQ(Extent(surface, kRed).top, 21);
    EXPECT_EQ(Extent(surface, kRed).right, 106);
    // 6001's row centres it (0x50).
    DrawPreviewPicture(context_, nullptr, nullptr, window, nullptr, 6001, 0, 0);
    // Centring uses the size of the loaded bitmap, here 10 by 6, not the 108 by 91 in its row:
    // (200 - 10) / 2 = 95 and (150 - 6) / 2 = 72.
    EXPECT_EQ(Extent(surface, kBlue).left, 95);
    EXPECT_EQ(Extent(surface, kBlue).top, 72);
  }
  {
    // Into a given rectangle: centred, plus the row's offsets and the
    // caller's alignment.
    PaintSurface surface(200, 150, kWhite);
    // No window is passed in this case, so the paint DC is set directly rather than through
    // WindowOver.
    context_->state->engine.paint_dc = surface.dc;
    const RECT area{0, 0, 200, 150};
    DrawPreviewPicture(context_, nullptr, nullptr, nullptr, &area, 6801, 0, 1);
    // Half of 13 is cut to 6, so the centred left edge is 100 - 6 = 94 and the row's 93 moves it
    // to 187. The picture then ends at 200, just inside the area.
    EXPECT_EQ(Extent(surface, kRed).left, 93 + 100 - 6);
    EXPECT_EQ(Extent(surface, kRed).top, 21 + 75 - 6);
  }
}

TEST_F(PicturesTest, KeyColoursShowTheBackground) {
  // 4 bits: the bottom-left pixel's colour (white here) is transparent.
  // 8 bits: only 0x3300CC is; white is drawn.
  const std::vector<COLORREF> table{kWhite, kRed, kPictureKeyColour};
  // Columns repeat the indexes 0, 1, 2, so any three neighbouring pixels show all three colours
  // and the bottom-left pixel has index 0, white.
  auto stripes = [](int x, int) { return static_cast<uint32_t>(x % 3); };
  AddBitmap(language_, 6002, PackedDibOf(6, 2, 4, table, stripes));
  AddBitmap(language_, 6003, PackedDibOf(6, 2, 8, table, stripes));
  struct Case {
    uint16_t id;
    uint32_t flags;
    COLORREF at0, at1, at2;  // the pixels of indexes 0, 1, 2
  };
  // The same stripes at both depths show which rule applies: the 4-bit picture draws the key
  // colour as an ordinary one. Transparent pixels take the page colour by default, while
  // kPictureOverDrawn leaves what the surface already held.
  const Case cases[] = {
      {6002, 0, kPageColour, kRed, kPictureKeyColour},
      {6003, 0, kWhite, kRed, kPageColour},
      {6003, kPictureOverDrawn, kWhite, kRed, kSurfaceColour},
  };
  for (const Case& c : cases) {
    PaintSurface surface(6, 2, kSurfaceColour);
    const RECT area{0, 0, 6, 2};
    DrawPictureBitmap(context_, nullptr, nullptr, surface.dc, &area, 0, 0, c.id, c.flags, 1);
    // Columns 0, 1 and 5 have indexes 0, 1 and 2 (5 % 3 = 2).
    EXPECT_EQ(surface.At(0, 1), c.at0) << c.id;
    EXPECT_EQ(surface.At(1, 0), c.at1) << c.id;
    EXPECT_EQ(surface.At(5, 1), c.at2) << c.id;
  }
}

TEST_F(PicturesTest, FlagsChooseTheRasterOperation) {
  constexpr COLORREF kSource = RGB(0x3C, 0x3C, 0xC3);
  AddBitmap(language_, 6004, Solid(4, 4, kSource));
  // The whole picture is in the key colour, so a key wrongly applied at 24 bits would leave none
  // of it visible.
  AddBitmap(language_, 6005, Solid(4, 4, kPictureKeyColour, 24));
  const std::u16string file = WriteFile(u"source.bmp", BitmapFileOf(Solid(4, 4, kSource, 24), 0));
  struct Case {
    // Carries either a resource id or a pointer to a file path. `file` must therefore outlive the
    // table.
    uintptr_t picture;
    uint32_t flags;
    COLORREF expected;
  };
  // Worked for the red byte, source 0x3C over surface 0x0F: AND gives 0x0C, merge-paint (inverted
  // source OR surface) 0xCF, and the file's OR 0x3F. Flags 0 thus means OR for a file, but
  // kPictureOpaque makes it a plain copy.
  const Case cases[] = {
      {6004, kPictureOpaque, kSource},
      {6004, kPictureAnd, RGB(0x0C, 0x30, 0x03)},
      {6004, kPictureMergePaint, RGB(0xCF, 0xF3, 0x3F)},
      {reinterpret_cast<uintptr_t>(file.c_str()), 0, RGB(0x3F, 0xFC, 0xF3)},  // a file: SRCPAINT
      {reinterpret_cast<uintptr_t>(file.c_str()), kPictureOpaque, kSource},
      {6005, 0, kPictureKeyColour},  // above 8 bits: no key, drawn opaque
  };
  for (const Case& c : cases) {
    PaintSurface surface(8, 8, kSurfaceColour);
    const RECT area{0, 0, 8, 8};
    DrawPictureBitmap(context_, nullptr, nullptr, surface.dc, &area, 2, 2, c.picture, c.flags, 1);
    // (3, 3) lies inside the drawn 4 by 4 picture and (0, 0) outside it, so the second check shows
    // that the raster operation stays within the picture.
    EXPECT_EQ(surface.At(3, 3), c.expected) << c.flags;
    EXPECT_EQ(surface.At(0, 0), kSurfaceColour) << c.flags;
  }
}

TEST_F(PicturesTest, HandedOverBitmapIsCentredAndDeleted) {
  HBITMAP handed = CreateBitmap(2, 2, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, handed);
  const RECT all{0, 0, 2, 2};
  HBRUSH brush = CreateSolidBrush(kBlue);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // The bitmap must be out of this DC before it is handed over: GDI will not select it into a
  // second DC, nor delete it, while it is still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Ownership moves to the preview state, which is why the test never deletes the bitmap itself.
  HandOverPreviewBitmap(context_, handed);
  PaintSurface surface(10, 10, kWhite);
  const RECT area{0, 0, 10, 10};
  // Picture 0 names no resource; the handed-over bitmap is drawn. Its 2 by 2 pixels in a 10 by 10
  // area start at (10 - 2) / 2 = 4.
  DrawPictureBitmap(context_, nullptr, nullptr, surface.dc, &area, 0, 0, 0, 0, 1);
  EXPECT_EQ(Extent(surface, kBlue).left, 4);
  EXPECT_EQ(Extent(surface, kBlue).top, 4);
  EXPECT_EQ(context_->state->engine.preview.handed_bitmap, nullptr);
  // GetObjectType returns 0 for a handle that no longer names an object, which proves the
  // deletion. The stored handle must be cleared along with it, or a later draw would use a dead
  // one.
  EXPECT_EQ(GetObjectType(handed), 0u);
}

TEST_F(PicturesTest, LayeredPreviewIsShownScaledOnce) {
  AddBitmap(language_, 6006, Solid(4, 2, kRed));  // background
  AddBitmap(language_, 6009, Solid(1, 1, kBlue));
  PaintSurface surface(8, 4, kWhite);
  const RECT natural{0, 0, 4, 2};
  // From here until a successful flush, drawing is collected in a buffer at natural size, even
  // though the calls still pass the surface's DC.
  BeginPreviewBuffer(context_);
  DrawPictureBitmap(context_, nullptr, nullptr, surface.dc, &natural, 0, 0, 6006, kPictureBackground, 0);
  DrawPictureBitmap(context_, nullptr, nullptr, surface.dc, &natural, 3, 1, 6009, kPictureOverDrawn, 0);
  EXPECT_EQ(surface.At(0, 0), kWhite) << "nothing shows before the flush";
  // Both null: nothing happens and buffering goes on.
  FlushPreviewBuffer(context_, nullptr, nullptr);
  EXPECT_EQ(context_->state->engine.preview.buffering, 1);
  context_->state->engine.paint_dc = surface.dc;
  // Twice the natural size in both directions, so the blue pixel at (3, 1) must cover (6, 2) up
  // to, but not including, (8, 4).
  const RECT shown{0, 0, 8, 4};
  HWND window = WindowOver(surface);
  FlushPreviewBuffer(context_, window, &shown);
  EXPECT_EQ(surface.At(0, 0), kRed);
  EXPECT_EQ(surface.At(5, 1), kRed);
  EXPECT_EQ(Extent(surface, kBlue).left, 6);
  EXPECT_EQ(Extent(surface, kBlue).top, 2);
  EXPECT_EQ(Extent(surface, kBlue).right, 8);
  const PreviewState& preview = context_->state->engine.preview;
  // A flush that shows the picture also ends buffering and drops the background and buffer, so the
  // next preview starts from a clean state.
  EXPECT_EQ(preview.buffering, 0);
  EXPECT_EQ(preview.has_background, 0);
  EXPECT_EQ(preview.buffer_dc, nullptr);
}

TEST_F(PicturesTest, AdjustPreviewColorFollowsTheSixValues) {
  struct Case {
    std::vector<int32_t> values;
    COLORREF colour;
    int grey;
    COLORREF expected;
  };
  // COLORREF literals read blue, green, red from the left. The last three values are added to red,
  // green and blue: 10, -20, 30 turn 0x204080 into red 0x80 + 10 = 0x8A, green 0x40 - 20 = 0x2C
  // and blue 0x20 + 30 = 0x3E. With the grey flag the channels come out equal, but not when all
  // six values are 0. In the final row red and blue stay at 0xFF instead of wrapping.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0x123456, 0, 0x123456},
      {{0, 0, 0, 0, 0, 0}, 0x123456, 1, 0x123456},  // neutral returns first
      {{20, 0, 0, 0, 0, 0}, 0x204080, 0, 0x325192},
      {{-30, 0, 0, 0, 0, 0}, 0xC0C0C0, 0, 0xA9A9A9},
      {{0, 20, 0, 0, 0, 0}, 0x204080, 0, 0x113680},
      {{0, -40, 0, 0, 0, 0}, 0x204080, 0, 0x3E5480},
      {{0, 0, 40, 0, 0, 0}, 0x2060C0, 0, 0x0055E3},
      {{0, 0, -50, 0, 0, 0}, 0x0000FF, 0, 0x2D0DD2},
      {{0, 0, 0, 10, -20, 30}, 0x204080, 0, 0x3E2C8A},
      {{0, 0, 0, 10, -20, 30}, 0x204080, 1, 0x4F4F4F},
      {{50, 50, -50, 50, -50, 50}, 0xFF00FF, 0, 0xFF17FF},
  };
  for (const Case& c : cases) {
    SetPreviewColorAdjustment(context_, c.values.data());
    EXPECT_EQ(AdjustPreviewColor(context_, c.colour, c.grey), c.expected) << std::hex << c.colour;
  }
  // Stored values far outside the items' ranges still give a colour.
  const int32_t hostile[6] = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  // No result is compared; the call only has to return with int32 limits in all six positions.
  SetPreviewColorAdjustment(context_, hostile);
  (void)AdjustPreviewColor(context_, 0x808080, 0);
}

TEST_F(PicturesTest, BitmapFilesAreCheckedBeforeTheyAreRead) {
  const std::vector<BYTE> dib = PackedDibOf(3, 2, 8, {kRed, kBlue}, [](int x, int) { return x == 2 ? 1u : 0u; });
  // Rows after a gap: read from the pixel offset.
  const std::u16string good = WriteFile(u"good.bmp", BitmapFileOf(dib, 8, 6));
  // Preset to -1 so that the checks show the loader really wrote the sizes.
  int width = -1;
  int height = -1;
  HBITMAP bitmap = LoadBitmapFile(good.c_str(), &width, &height);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(CanOpenBmpFile(good.c_str()), 1);
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(dc, 2, 1), kBlue);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }

  // 70 bytes: 14 of file header, 40 of info header, an 8-byte table and two 4-byte rows. The info
  // header starts at offset 14, so width is at 18, height at 22, planes at 26, depth at 28,
  // compression at 30 and used colours at 46.
  const std::vector<BYTE> base = BitmapFileOf(dib, 8);
  // Works on a fresh copy with one little-endian field replaced, so each refusal has a single
  // cause.
  auto with = [&](size_t offset, uint32_t value, int bytes) {
    std::vector<BYTE> out = base;
    for (int i = 0; i < bytes; ++i) out[offset + i] = static_cast<BYTE>(value >> (8 * i));
    return out;
  };
  struct Case {
    const char16_t* name;
    std::vector<BYTE> bytes;
  };
  std::vector<BYTE> truncated = base;
  truncated.resize(truncated.size() - 1);
  std::vector<BYTE> v5 = base;
  // Only the low byte of the header size changes, from 40 to 108; the other three are already 0.
  v5[14] = 108;
  // Some values pass if sizes are computed in 32 bits. For the wide file 0x7FFFFFFF * 8 + 31 wraps
  // to 23 and the stride becomes 0; for the tall one 0x40000000 rows of 4 bytes wrap to 0. Pixel
  // offset 20 points into the info header, before the table ends at 62, and 300 colours exceed the
  // 256 that 8 bits can index.
  const Case refused[] = {
      {u"magic.bmp", with(0, 'X', 1)},
      {u"v5.bmp", v5},
      {u"planes.bmp", with(26, 2, 2)},
      {u"bits.bmp", with(28, 16, 2)},
      {u"rle.bmp", with(30, 1, 4)},
      {u"topdown.bmp", with(22, static_cast<uint32_t>(-2), 4)},
      {u"wide.bmp", with(18, 0x7FFFFFFF, 4)},
      {u"tall.bmp", with(22, 0x40000000, 4)},
      {u"colours.bmp", with(46, 300, 4)},
      {u"offset.bmp", with(10, 0xFFFFFFF0, 4)},
      {u"intable.bmp", with(10, 20, 4)},
      {u"truncated.bmp", truncated},
      {u"short.bmp", std::vector<BYTE>(base.begin(), base.begin() + 20)},
  };
  for (const Case& c : refused) {
    const std::u16string path = WriteFile(c.name, c.bytes);
    // Reset for each file, as a refusal must set both sizes to 0 and not leave the old ones.
    width = height = -1;
    EXPECT_EQ(LoadBitmapFile(path.c_str(), &width, &height), nullptr) << std::string(c.name, c.name + 4);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(CanOpenBmpFile(path.c_str()), 0);
  }
  // Missing files and paths longer than a path may be.
  const std::u16string long_path = u"C:\\pictures\\" + std::u16string(300, u'a') + u".bmp";
  EXPECT_EQ(LoadBitmapFile(long_path.c_str(), &width, &height), nullptr);
  EXPECT_EQ(LoadBitmapFile(u"C:\\pictures\\none.bmp", &width, &height), nullptr);
  // The size pointers may be null as well as the path.
  EXPECT_EQ(LoadBitmapFile(nullptr, nullptr, nullptr), nullptr);
  // Starts as null so that the check after the failed open shows the function itself stored
  // INVALID_HANDLE_VALUE. After a successful open the caller owns the handle and closes it.
  HANDLE file = nullptr;
  EXPECT_EQ(OpenBmpFile(long_path.c_str(), &file), 0);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenBmpFile(good.c_str(), &file), 1);
  CloseHandle(file);
}

TEST_F(PicturesTest, TrueColourDisplayAndThemedControls) {
  // No palette comes back without a DC, nor for a real one below, whether the second argument is
  // -1 or 3.
  EXPECT_EQ(UsePreviewPalette(nullptr, 0, 0), nullptr);
  PaintSurface surface(2, 2);
  EXPECT_EQ(UsePreviewPalette(surface.dc, -1, 0), nullptr);
  EXPECT_EQ(UsePreviewPalette(surface.dc, 3, kRed), nullptr);
  EXPECT_EQ(GetCommonControlsVersion(), 610);
}

}  // namespace
}  // namespace tqdx::test

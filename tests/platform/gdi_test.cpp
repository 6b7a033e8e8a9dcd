#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/reset.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"

namespace {

using standin::gdi::ClipRegion;
using standin::gdi::EngineBrush;
using standin::gdi::EnginePath;
using standin::gdi::EngineTransform;
using standin::gdi::Translation;

// The order matters: the copy test uses a position in this array as the index into its probe and
// expectation tables, so a format added or moved here has to be added or moved there too.
constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

bool SameRect(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECTL& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Joins the rectangles in list order, so comparing two such strings checks order as well as
// content. An empty list gives an empty string.
std::string Show(const std::vector<RECTL>& rects) {
  std::string out;
  for (const RECTL& r : rects) out += Show(r);
  return out;
}

// An engine bitmap locked for the test's lifetime.
class Bitmap {
 public:
  // A width of 0 leaves the row length to the engine; a nonzero one is the caller's row length in
  // bytes. If creation fails, both members stay null and the destructor does nothing, so a test
  // must check so() before it uses the bitmap.
  Bitmap(LONG cx, LONG cy, ULONG format, FLONG flags = BMF_TOPDOWN, PVOID bits = nullptr, LONG width = 0)
      : handle_(reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, width, format, flags, bits))),
        so_(handle_ == nullptr ? nullptr : EngLockSurface(handle_)) {}
  // Gives the lock back before deleting the handle, so the delete finds no lock of this object's
  // outstanding and the storage can go at once.
  ~Bitmap() {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (handle_ != nullptr) EngDeleteSurface(handle_);
  }
  // A copy would unlock and delete the same surface a second time.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  HSURF handle() const { return handle_; }
  SURFOBJ* so() const { return so_; }
  // Coordinates count from the top left in both orientations. The start value makes a failed read
  // stand out from a zero pixel, and EXPECT is used because ASSERT needs a function that returns
  // void.
  ULONG At(LONG x, LONG y) const {
    ULONG value = 0xDEADBEEF;
    EXPECT_TRUE(standin::gdi::ReadPixel(so_, x, y, &value)) << x << "," << y;
    return value;
  }
  void Set(LONG x, LONG y, ULONG value) { EXPECT_TRUE(standin::gdi::WritePixel(so_, x, y, value)); }

 private:
  // Must be declared before so_: members are initialised in declaration order, and the constructor
  // locks the surface through this handle.
  HSURF handle_;
  SURFOBJ* so_;
};

class GdiTest : public tqdx::test::MachineRootTest {};

// ---------------------------------------------------------------------------
// Bitmaps.

TEST_F(GdiTest, BitmapRowsAndOrientationPerFormat) {
  struct Case {
    ULONG format;
    LONG width;
    LONG row_bytes;  // 32-bit aligned
  };
  // Widths sit on and just past the 32-bit boundary. 33 pixels at 1 bit need 5 bytes and round up
  // to 8, while 32 pixels fill exactly 4; 5 pixels at 24 bits need 15 bytes and round up to 16,
  // while 4 pixels fill exactly 12.
  for (const Case& c : {Case{BMF_1BPP, 33, 8}, Case{BMF_1BPP, 32, 4}, Case{BMF_4BPP, 9, 8}, Case{BMF_8BPP, 5, 8},
                        Case{BMF_16BPP, 3, 8}, Case{BMF_24BPP, 5, 16}, Case{BMF_24BPP, 4, 12},
                        Case{BMF_32BPP, 3, 12}}) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " width " + std::to_string(c.width));
    // Flag 0 means a bottom-up bitmap, the engine's default.
    for (FLONG orientation : {FLONG{0}, BMF_TOPDOWN}) {
      Bitmap bitmap(c.width, 3, c.format, orientation);
      SURFOBJ* so = bitmap.so();
      ASSERT_NE(so, nullptr);
      EXPECT_EQ(so->hsurf, bitmap.handle());
      EXPECT_EQ(so->iType, STYPE_BITMAP);
      EXPECT_EQ(so->iBitmapFormat, c.format);
      EXPECT_EQ(so->sizlBitmap.cx, c.width);
      // The size covers the padding too: three rows of 8 bytes give 24, even where the pixels need
      // fewer.
      EXPECT_EQ(so->cjBits, static_cast<ULONG>(c.row_bytes * 3));
      EXPECT_EQ(so->fjBitmap, orientation);
      auto* bits = static_cast<BYTE*>(so->pvBits);
      if (orientation == BMF_TOPDOWN) {
        EXPECT_EQ(so->lDelta, c.row_bytes);
        EXPECT_EQ(so->pvScan0, so->pvBits);
      } else {
        // The top row is last in memory and rows step backwards.
        EXPECT_EQ(so->lDelta, -c.row_bytes);
        EXPECT_EQ(so->pvScan0, bits + 2 * c.row_bytes);
      }
      EXPECT_EQ(std::vector<BYTE>(bits, bits + so->cjBits), std::vector<BYTE>(so->cjBits, 0));
    }
  }
  // Unset bits are marked rather than zeroed.
  Bitmap unset(4, 2, BMF_8BPP, BMF_NOZEROINIT);
  EXPECT_EQ(static_cast<BYTE*>(unset.so()->pvBits)[0], 0xCD);
}

TEST_F(GdiTest, BitmapOverCallerBitsAndRefusedBitmaps) {
  std::vector<BYTE> buffer(3 * 20, 0);
  // Four 24-bit pixels need 12 bytes, but the caller asks for rows of 20, so this shows that the
  // given row length is used rather than a computed one.
  Bitmap over(4, 3, BMF_24BPP, 0, buffer.data(), 20);
  ASSERT_NE(over.so(), nullptr);
  EXPECT_EQ(over.so()->lDelta, -20);
  // Bottom-up, so row 0 is the third row in memory and starts at byte 2 * 20 = 40.
  EXPECT_EQ(over.so()->pvScan0, buffer.data() + 40);
  over.Set(1, 0, 0x030201);  // top row, second pixel: blue, green, red bytes
  // Byte 43 is the top row's start at 40 plus one 3-byte pixel. The value's low byte comes first
  // in memory.
  EXPECT_EQ(buffer[43], 0x01);
  EXPECT_EQ(buffer[44], 0x02);
  EXPECT_EQ(buffer[45], 0x03);

  struct Refused {
    SIZEL size;
    LONG width;
    ULONG format;
    bool bits;
    const char* what;
  };
  BYTE small[64] = {};
  // The two row-length cases pass a buffer, because a row length given by the caller goes with the
  // caller's own bits. Its 64 bytes would hold two rows of 5 pixels, so the row length is the
  // reason for the refusal. The size case multiplies out far past 32 bits, which a check done in
  // 32-bit arithmetic could miss.
  for (const Refused& r : {Refused{{0, 4}, 0, BMF_8BPP, false, "no width"},
                           Refused{{4, -1}, 0, BMF_8BPP, false, "negative height"},
                           Refused{{4, 4}, 0, BMF_4RLE, false, "compressed format"},
                           Refused{{4, 4}, 0, 0, false, "format 0"},
                           Refused{{4, 4}, 0, 11, false, "unknown format"},
                           Refused{{0x7FFFFFFF, 64}, 0, BMF_32BPP, false, "beyond 2 GiB"},
                           Refused{{5, 2}, 4, BMF_8BPP, true, "row shorter than the pixels"},
                           Refused{{5, 2}, -8, BMF_8BPP, true, "negative row length"}}) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(EngCreateBitmap(r.size, r.width, r.format, 0, r.bits ? small : nullptr), nullptr);
  }
  // The one live surface is the bitmap over the caller's buffer, so the refused requests left
  // nothing behind.
  EXPECT_EQ(standin::gdi::LiveSurfaceCount(), 1u);
}

TEST_F(GdiTest, MemoryShortageOnDemandRefusesLargerEngineBitmaps) {
  // The limit counts bytes with row padding: 10 pixels round up to 12 bytes, and 12 * 10 = 120
  // exceeds 100, whereas 8 * 8 = 64 fits.
  standin::gdi::SetBitmapByteLimit(100);
  {
    EXPECT_EQ(EngCreateBitmap(SIZEL{10, 10}, 0, BMF_8BPP, 0, nullptr), nullptr);  // 12-byte rows
    Bitmap fits(8, 8, BMF_8BPP);
    EXPECT_NE(fits.so(), nullptr);
    std::vector<BYTE> own(120);
    // These 120 bytes belong to the caller, so the limit does not apply although the size is the
    // same as the one refused above.
    Bitmap caller_owned(10, 10, BMF_8BPP, 0, own.data(), 12);
    EXPECT_NE(caller_owned.so(), nullptr);
  }
  // The scope above has ended by now, so its bitmaps were unlocked and deleted before the reset
  // forgets the surfaces. The reset also lifts the byte limit, which the next bitmap relies on.
  standin::ResetPlatformState();
  Bitmap after_reset(10, 10, BMF_8BPP);
  EXPECT_NE(after_reset.so(), nullptr);
}

TEST_F(GdiTest, PixelLayoutOfEachFormat) {
  // The top row's bytes when only pixel x holds the value.
  struct Case {
    ULONG format;
    LONG x;
    ULONG value;
    std::vector<BYTE> row;
  };
  // Below 8 bits the leftmost pixel takes the high bits of a byte: pixel 1 at 1 bit is 0x40 and
  // pixel 15 is the lowest bit of the second byte. Wider values are stored low byte first, so
  // 0x1234 becomes 0x34, 0x12.
  const Case cases[] = {
      {BMF_1BPP, 1, 1, {0x40, 0}},         {BMF_1BPP, 15, 1, {0x00, 0x01}},
      {BMF_4BPP, 0, 0xA, {0xA0, 0}},       {BMF_4BPP, 1, 0xB, {0x0B, 0}},
      {BMF_8BPP, 1, 0x7E, {0, 0x7E}},      {BMF_16BPP, 1, 0x1234, {0, 0, 0x34, 0x12}},
      {BMF_24BPP, 1, 0x030201, {0, 0, 0, 1, 2, 3}}, {BMF_32BPP, 0, 0x04030201, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " x " + std::to_string(c.x));
    // Reading starts from bytes laid down by hand and writing is checked against bytes, each on
    // its own bitmap. A round trip through both functions would hide an error they share.
    Bitmap read(16, 2, c.format, 0);
    std::memcpy(read.so()->pvScan0, c.row.data(), c.row.size());
    EXPECT_EQ(read.At(c.x, 0), c.value);
    EXPECT_EQ(read.At(c.x, 1), 0u);
    Bitmap written(16, 2, c.format, 0);
    written.Set(c.x, 0, c.value);
    auto* row = static_cast<BYTE*>(written.so()->pvScan0);
    EXPECT_EQ(std::vector<BYTE>(row, row + c.row.size()), c.row);
  }
  // Row 1 of a bottom-up bitmap lies just below row 0 in memory.
  Bitmap bottom_up(4, 2, BMF_8BPP, 0);
  bottom_up.Set(2, 1, 0x55);
  // Rows are 4 bytes here, and the bottom row comes first in memory, so (2, 1) is byte 2 from the
  // start of the bits.
  EXPECT_EQ(static_cast<BYTE*>(bottom_up.so()->pvBits)[2], 0x55);
  // Values are cut to the format's bits.
  Bitmap cut(4, 1, BMF_4BPP);
  cut.Set(0, 0, 0x1F);
  EXPECT_EQ(cut.At(0, 0), 0xFu);
}

TEST_F(GdiTest, CopyConvertsBetweenEveryPairOfFormats) {
  // Four probe pixels per format: black, white, red (or what the format has
  // for it) and a grey. 32-bit values carry a byte beyond the colour.
  struct Probe {
    ULONG format;
    ULONG values[4];
  };
  // Widening 5 bits to 8 repeats the top bits: 0x4210 holds 16 in each channel, and 16 * 8 + 16 /
  // 4 = 132 = 0x84.
  const Probe probes[] = {
      {BMF_1BPP, {0, 1, 1, 0}},
      {BMF_4BPP, {0, 15, 9, 8}},
      {BMF_8BPP, {0, 255, 76, 128}},
      {BMF_16BPP, {0, 0x7FFF, 0x7C00, 0x4210}},  // 0x4210 reads back as 0x848484
      {BMF_24BPP, {0, 0xFFFFFF, 0xFF0000, 0x808080}},
      {BMF_32BPP, {0, 0xFFFFFFFF, 0x00FF0000, 0x7F808080}},
  };
  // expected[source][destination]: the probes after the copy.
  const ULONG expected[6][6][4] = {
      {{0, 1, 1, 0}, {0, 15, 15, 0}, {0, 255, 255, 0}, {0, 0x7FFF, 0x7FFF, 0},
       {0, 0xFFFFFF, 0xFFFFFF, 0}, {0, 0xFFFFFF, 0xFFFFFF, 0}},
      {{0, 1, 0, 1}, {0, 15, 9, 8}, {0, 255, 76, 128}, {0, 0x7FFF, 0x7C00, 0x4210},
       {0, 0xFFFFFF, 0xFF0000, 0x808080}, {0, 0xFFFFFF, 0xFF0000, 0x808080}},
      {{0, 1, 0, 1}, {0, 15, 8, 8}, {0, 255, 76, 128}, {0, 0x7FFF, 0x2529, 0x4210},
       {0, 0xFFFFFF, 0x4C4C4C, 0x808080}, {0, 0xFFFFFF, 0x4C4C4C, 0x808080}},
      {{0, 1, 0, 1}, {0, 15, 9, 8}, {0, 255, 76, 132}, {0, 0x7FFF, 0x7C00, 0x4210},
       {0, 0xFFFFFF, 0xFF0000, 0x848484}, {0, 0xFFFFFF, 0xFF0000, 0x848484}},
      {{0, 1, 0, 1}, {0, 15, 9, 8}, {0, 255, 76, 128}, {0, 0x7FFF, 0x7C00, 0x4210},
       {0, 0xFFFFFF, 0xFF0000, 0x808080}, {0, 0xFFFFFF, 0xFF0000, 0x808080}},
      {{0, 1, 0, 1}, {0, 15, 9, 8}, {0, 255, 76, 128}, {0, 0x7FFF, 0x7C00, 0x4210},
       {0, 0xFFFFFF, 0xFF0000, 0x808080}, {0, 0xFFFFFFFF, 0x00FF0000, 0x7F808080}},
  };
  // Both indexes follow kFormats. An example through 8 bits: red becomes grey 76 there, which goes
  // on to 24 bits as 0x4C4C4C and to 16 bits as 76 / 8 = 9 in each channel, 0x2529. The byte
  // beyond the colour survives just from 32 to 32 bits; the other sources leave it zero.
  for (int s = 0; s < 6; ++s) {
    for (int d = 0; d < 6; ++d) {
      SCOPED_TRACE("from format " + std::to_string(kFormats[s]) + " to " + std::to_string(kFormats[d]));
      // A bottom-up source with the probes in row 1 from column 1; a top-down
      // destination that takes them at (2, 0).
      Bitmap source(6, 3, kFormats[s], 0);
      Bitmap destination(8, 2, kFormats[d], BMF_TOPDOWN);
      // The source probes sit off the origin, in row 1 of a bottom-up bitmap, so a copy that
      // ignored the source point or the orientation would pick up zeros.
      for (int i = 0; i < 4; ++i) source.Set(1 + i, 1, probes[s].values[i]);
      RECTL target{2, 0, 6, 1};
      POINTL from{1, 1};
      ASSERT_TRUE(EngCopyBits(destination.so(), source.so(), nullptr, nullptr, &target, &from));
      for (int i = 0; i < 4; ++i) EXPECT_EQ(destination.At(2 + i, 0), expected[s][d][i]) << "probe " << i;
      // The destination started out zeroed, so these checks catch a copy that spills past the four
      // target columns, which matters most where several pixels share a byte.
      for (LONG x : {0, 1, 6, 7}) EXPECT_EQ(destination.At(x, 0), 0u) << "outside column " << x;
      for (LONG x = 0; x < 8; ++x) EXPECT_EQ(destination.At(x, 1), 0u) << "outside row, column " << x;
    }
  }
}

TEST_F(GdiTest, TranslationsDecideTheValuesCopied) {
  Bitmap source(4, 1, BMF_4BPP);
  for (LONG x = 0; x < 4; ++x) source.Set(x, 0, static_cast<ULONG>(x * 3));  // 0, 3, 6, 9
  RECTL all{0, 0, 4, 1};
  POINTL origin{0, 0};

  // A table maps indexes to destination values; an index beyond it gives 0.
  Translation table = Translation::Table({0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777});
  Bitmap tabled(4, 1, BMF_24BPP);
  // Index 3 selects the fourth entry and 6 the seventh, which is the last, so 9 falls outside the
  // table.
  ASSERT_TRUE(EngCopyBits(tabled.so(), source.so(), nullptr, table.get(), &all, &origin));
  EXPECT_EQ(tabled.At(0, 0), 0x111111u);
  EXPECT_EQ(tabled.At(1, 0), 0x444444u);
  EXPECT_EQ(tabled.At(2, 0), 0x777777u);
  EXPECT_EQ(tabled.At(3, 0), 0u);

  // A trivial translation takes the values as they are.
  Translation trivial = Translation::Trivial();
  Bitmap raw(4, 1, BMF_24BPP);
  ASSERT_TRUE(EngCopyBits(raw.so(), source.so(), nullptr, trivial.get(), &all, &origin));
  // The raw index arrives as the pixel value. With no translation object at all the engine
  // converts colours instead, and index 9 would have become red, 0xFF0000.
  EXPECT_EQ(raw.At(3, 0), 9u);

  // The engine's conversion of an indexed source is a table of its palette.
  Translation to_mono = Translation::Convert(BMF_8BPP, BMF_1BPP);
  EXPECT_EQ(to_mono.get()->flXlate, XO_TABLE);
  // One entry for each of the 256 values an 8-bit pixel can hold. A 24-bit source is too wide for
  // a table, so the conversion below carries no table flag.
  EXPECT_EQ(to_mono.get()->cEntries, 256u);
  Translation to_16 = Translation::Convert(BMF_24BPP, BMF_16BPP);
  EXPECT_EQ(to_16.get()->flXlate, 0u);

  // A translation a driver builds itself is read from its fields.
  ULONG own_entries[2] = {0xAA, 0xBB};
  // This structure did not come from the engine and is still accepted, unlike a clip, path, brush
  // or transform built by hand, which later tests see refused or ignored.
  XLATEOBJ own{0, XO_TABLE, PAL_INDEXED, PAL_INDEXED, 2, own_entries};

  struct Case {
    XLATEOBJ* translation;
    ULONG in;
    ULONG out;
    const char* what;
  };
  // A lookup past the table answers 0xFFFFFFFF here, although the copy above wrote 0 for the same
  // situation. A null translation returns the input unchanged.
  for (const Case& c : {Case{nullptr, 77, 77, "no translation"}, Case{trivial.get(), 0x123456, 0x123456, "trivial"},
                        Case{table.get(), 2, 0x333333, "table"},
                        Case{table.get(), 7, 0xFFFFFFFF, "beyond the table"},
                        Case{to_mono.get(), 200, 1, "grey 200 is white"},
                        Case{to_mono.get(), 100, 0, "grey 100 is black"},
                        Case{to_16.get(), 0xFF0000, 0x7C00, "red in 5-5-5"}, Case{&own, 1, 0xBB, "own table"},
                        Case{&own, 2, 0xFFFFFFFF, "beyond its own table"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(XLATEOBJ_iXlate(c.translation, c.in), c.out);
  }
}

TEST_F(GdiTest, CopyIsLimitedToBothBitmapsAndTheClip) {
  Bitmap source(8, 8, BMF_8BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) source.Set(x, y, static_cast<ULONG>(16 * y + x));
  // Source values reach 0x77 at most, so 0xEE marks pixels the copy left alone. The destinations
  // are bottom-up while the source is top-down, so the row order is tested along the way.
  auto fresh = [] {
    auto bitmap = std::make_unique<Bitmap>(8, 8, BMF_8BPP, 0);
    RECTL all{0, 0, 8, 8};
    EngEraseSurface(bitmap->so(), &all, 0xEE);
    return bitmap;
  };

  // Beyond the destination's right and bottom edges.
  {
    auto destination = fresh();
    // The 7 by 7 target is cut to 3 by 3, so the last pixel (7, 7) takes source pixel (2, 2),
    // which is 0x22.
    RECTL target{5, 5, 12, 12};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(destination->so(), source.so(), nullptr, nullptr, &target, &from));
    EXPECT_EQ(destination->At(5, 5), 0x00u);
    EXPECT_EQ(destination->At(7, 7), 0x22u);
    EXPECT_EQ(destination->At(4, 5), 0xEEu);
  }
  // Before the destination's left and top edges: the source shifts along.
  {
    auto destination = fresh();
    // Destination (0, 0) is two columns and one row into the target, so it takes source (2, 1),
    // which is 0x12. Clipping the target without moving the source point would give 0x00.
    RECTL target{-2, -1, 3, 3};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(destination->so(), source.so(), nullptr, nullptr, &target, &from));
    EXPECT_EQ(destination->At(0, 0), 0x12u);
    EXPECT_EQ(destination->At(2, 2), 0x34u);
    EXPECT_EQ(destination->At(3, 0), 0xEEu);
    EXPECT_EQ(destination->At(0, 3), 0xEEu);
  }
  // Beyond the source: only what the source has is copied.
  {
    auto destination = fresh();
    RECTL target{0, 0, 8, 8};
    // From (6, 7) the source has two columns and one row left, so just (0, 0) and (1, 0) change.
    POINTL from{6, 7};
    ASSERT_TRUE(EngCopyBits(destination->so(), source.so(), nullptr, nullptr, &target, &from));
    EXPECT_EQ(destination->At(1, 0), 0x77u);
    EXPECT_EQ(destination->At(2, 0), 0xEEu);
    EXPECT_EQ(destination->At(0, 1), 0xEEu);
  }
  // Through a complex clip only the clip's rectangles change.
  {
    auto destination = fresh();
    const RECTL parts[] = {{0, 0, 2, 2}, {4, 4, 6, 6}};
    ClipRegion clip = ClipRegion::Region(parts);
    RECTL target{0, 0, 8, 8};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(destination->so(), source.so(), clip.get(), nullptr, &target, &from));
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 8; ++x) {
        const bool inside = (x < 2 && y < 2) || (x >= 4 && x < 6 && y >= 4 && y < 6);
        EXPECT_EQ(destination->At(x, y), inside ? static_cast<ULONG>(16 * y + x) : 0xEEu) << x << "," << y;
      }
    }
  }
  // Overlapping copies within one bitmap read before they write, whichever
  // way they move.
  for (const POINTL shift : {POINTL{1, 1}, POINTL{-1, -1}, POINTL{2, 0}, POINTL{0, -2}}) {
    SCOPED_TRACE(std::to_string(shift.x) + "," + std::to_string(shift.y));
    Bitmap same(8, 8, BMF_8BPP, 0);
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 8; ++x) same.Set(x, y, static_cast<ULONG>(16 * y + x));
    // The 4 by 4 block starts at (2, 2), which leaves room for a shift of two in each direction
    // without leaving the bitmap, so clipping plays no part.
    RECTL target{2 + shift.x, 2 + shift.y, 6 + shift.x, 6 + shift.y};
    POINTL from{2, 2};
    ASSERT_TRUE(EngCopyBits(same.so(), same.so(), nullptr, nullptr, &target, &from));
    // Compares with the formula rather than with the bitmap, since the copy has overwritten part
    // of its own source.
    for (LONG y = 2; y < 6; ++y)
      for (LONG x = 2; x < 6; ++x) EXPECT_EQ(same.At(x + shift.x, y + shift.y), static_cast<ULONG>(16 * y + x));
  }

  // What is refused, and what copies nothing.
  auto destination = fresh();
  RECTL target{0, 0, 4, 4};
  RECTL reversed{4, 0, 0, 4};
  POINTL from{0, 0};
  // The fields equal those of a real surface, but the structure sits at another address. The
  // engine works with the objects it handed out and does not take a look-alike.
  SURFOBJ foreign = *source.so();
  CLIPOBJ foreign_clip{};
  foreign_clip.iDComplexity = DC_RECT;
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_24BPP);
  SURFOBJ* device_so = EngLockSurface(device);
  EXPECT_FALSE(EngCopyBits(destination->so(), &foreign, nullptr, nullptr, &target, &from));
  EXPECT_FALSE(EngCopyBits(destination->so(), source.so(), &foreign_clip, nullptr, &target, &from));
  EXPECT_FALSE(EngCopyBits(destination->so(), source.so(), nullptr, nullptr, nullptr, &from));
  EXPECT_FALSE(EngCopyBits(destination->so(), source.so(), nullptr, nullptr, &target, nullptr));
  // A device surface has no bits for the engine to write to, so the copy fails instead of
  // reporting success.
  EXPECT_FALSE(EngCopyBits(device_so, source.so(), nullptr, nullptr, &target, &from));
  // An empty or reversed target counts as success with nothing to do. The pixel check that follows
  // also covers the refused calls above, since they aimed at the same corner.
  EXPECT_TRUE(EngCopyBits(destination->so(), source.so(), nullptr, nullptr, &reversed, &from));
  EXPECT_EQ(destination->At(0, 0), 0xEEu);
  EngUnlockSurface(device_so);
  EXPECT_TRUE(EngDeleteSurface(device));
}

TEST_F(GdiTest, EraseFillsTheRectangleWithinTheBitmap) {
  for (ULONG format : kFormats) {
    SCOPED_TRACE("format " + std::to_string(format));
    Bitmap bitmap(10, 4, format, 0);
    // The part inside the 10 by 4 bitmap is columns 7 to 9 of rows 0 and 1. Starting at column 7
    // also makes the formats below 8 bits fill part of a byte.
    RECTL area{7, -3, 40, 2};
    ASSERT_TRUE(EngEraseSurface(bitmap.so(), &area, 0xFFFFFFFF));
    // The fill value is cut to the pixel size, for instance 0xF at 4 bits and 0xFFFFFF at 24. The
    // 32-bit case stands apart because shifting a 32-bit one by 32 is undefined.
    const ULONG filled = format == BMF_32BPP ? 0xFFFFFFFF : (1u << standin::gdi::BitsPerPixel(format)) - 1;
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 10; ++x) EXPECT_EQ(bitmap.At(x, y), x >= 7 && y < 2 ? filled : 0u) << x << "," << y;
  }
  RECTL area{0, 0, 1, 1};
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_24BPP);
  SURFOBJ* device_so = EngLockSurface(device);
  EXPECT_FALSE(EngEraseSurface(device_so, &area, 0));
  Bitmap bitmap(2, 2, BMF_8BPP);
  EXPECT_FALSE(EngEraseSurface(bitmap.so(), nullptr, 0));
  EngUnlockSurface(device_so);
  EngDeleteSurface(device);
}

TEST_F(GdiTest, SurfacesLiveUntilDeletedAndUnlocked) {
  HSURF handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
  ASSERT_NE(handle, nullptr);
  SURFOBJ* first = EngLockSurface(handle);
  // A second lock returns the same object and raises the count to two, so two unlocks are needed
  // before the storage can go.
  SURFOBJ* second = EngLockSurface(handle);
  ASSERT_EQ(first, second);
  standin::gdi::SurfaceState state;
  ASSERT_TRUE(standin::gdi::QuerySurface(handle, &state));
  EXPECT_EQ(state.locks, 2);

  // Association needs a device the engine knows.
  EXPECT_FALSE(EngAssociateSurface(handle, reinterpret_cast<HDEV>(0x1234), HOOK_BITBLT));
  // The address merely serves as a distinct nonnull value for the driver's device handle; the test
  // compares it and does not have it read.
  int pdev_record = 0;
  auto* dhpdev = reinterpret_cast<DHPDEV>(&pdev_record);
  HDEV hdev = standin::gdi::CreateDevice(standin::gdi::HookTable{}, dhpdev);
  ASSERT_NE(hdev, nullptr);
  EXPECT_EQ(standin::gdi::DevicePdev(hdev), dhpdev);
  ASSERT_TRUE(EngAssociateSurface(handle, hdev, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT));
  ASSERT_TRUE(EngMarkBandingSurface(handle));
  // Association writes through to the object that was already locked, so a driver holding it sees
  // the device without locking again.
  EXPECT_EQ(first->hdev, hdev);
  EXPECT_EQ(first->dhpdev, dhpdev);
  ASSERT_TRUE(standin::gdi::QuerySurface(handle, &state));
  // The combined hook bits: 1 for BitBlt, 2 for StretchBlt and 8 for TextOut make 0x0B.
  EXPECT_EQ(state.hooks, 0x0Bu);
  EXPECT_TRUE(state.banding);

  // Deleting a locked surface takes its handle at once; its bits stay until
  // the last unlock.
  ASSERT_TRUE(EngDeleteSurface(handle));
  EXPECT_FALSE(standin::gdi::QuerySurface(handle, nullptr));
  EXPECT_EQ(EngLockSurface(handle), nullptr);
  EXPECT_FALSE(EngDeleteSurface(handle));
  // A deleted surface drops out of the count at once, even though two locks still hold its bits.
  EXPECT_EQ(standin::gdi::LiveSurfaceCount(), 0u);
  EngUnlockSurface(first);
  // One lock is left after the unlock above, so writing still works.
  EXPECT_TRUE(standin::gdi::WritePixel(second, 3, 3, 7));
  EngUnlockSurface(second);
  ULONG value = 0;
  // The last unlock ended the surface, and the engine answers FALSE for a pointer it no longer
  // knows.
  EXPECT_FALSE(standin::gdi::ReadPixel(second, 3, 3, &value));
  EngUnlockSurface(second);  // a further unlock is ignored

  // A device surface has no bits.
  HSURF device = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x40), SIZEL{100, 200}, BMF_24BPP);
  SURFOBJ* device_so = EngLockSurface(device);
  ASSERT_NE(device_so, nullptr);
  EXPECT_EQ(device_so->iType, STYPE_DEVICE);
  EXPECT_EQ(device_so->pvBits, nullptr);
  EXPECT_EQ(device_so->dhsurf, reinterpret_cast<DHSURF>(0x40));
  EXPECT_EQ(device_so->sizlBitmap.cy, 200);
  EXPECT_FALSE(standin::gdi::ReadPixel(device_so, 0, 0, &value));
  // The device surface is unlocked but not deleted, so that the reset at the end has a live
  // surface to forget.
  EngUnlockSurface(device_so);

  EXPECT_TRUE(standin::gdi::DeleteDevice(hdev));
  EXPECT_FALSE(standin::gdi::DeleteDevice(hdev));
  EXPECT_EQ(standin::gdi::DevicePdev(hdev), nullptr);

  // A reset forgets every surface.
  standin::ResetPlatformState();
  EXPECT_FALSE(standin::gdi::QuerySurface(device, nullptr));
}

TEST_F(GdiTest, PalettesKeepTheirEntries) {
  ULONG two[] = {0x000000, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, two, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  // Masks for a 5-5-5 layout: five bits each for red, green and blue. Such a palette needs no
  // colour list, and the BGR one needs neither colours nor masks.
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
  ASSERT_NE(indexed, nullptr);
  ASSERT_NE(bgr, nullptr);
  ASSERT_NE(fields, nullptr);
  standin::gdi::PaletteState state;
  ASSERT_TRUE(standin::gdi::QueryPalette(indexed, &state));
  EXPECT_EQ(state.colors, std::vector<ULONG>({0x000000, 0xFFFFFF}));
  ASSERT_TRUE(standin::gdi::QueryPalette(fields, &state));
  EXPECT_EQ(state.masks[0], 0x7C00u);
  // An indexed palette must have both a count and a colour array, so either one missing is
  // refused, as is a mode the engine does not know.
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, two, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
  for (HPALETTE palette : {indexed, bgr, fields}) EXPECT_TRUE(EngDeletePalette(palette));
  EXPECT_FALSE(EngDeletePalette(indexed));
  // The three refused creations left no palette behind, and neither did the repeated delete.
  EXPECT_EQ(standin::gdi::LivePaletteCount(), 0u);
}

// ---------------------------------------------------------------------------
// Clip regions.

std::vector<RECTL> EnumerateAll(CLIPOBJ* clip, ULONG per_call) {
  // Runs on from wherever the enumeration stands and does not restart it, so callers choose the
  // direction, or the default start, before calling.
  std::vector<RECTL> out;
  // The layout is a count followed by four LONGs per rectangle. Two rectangles per call need 1 + 2
  // * 4 = 9 values, or 36 bytes.
  std::vector<ULONG> buffer(1 + per_call * 4);
  const ULONG bytes = static_cast<ULONG>(sizeof(ULONG) + per_call * sizeof(RECTL));
  // The cap turns an enumeration that keeps reporting more into a test failure instead of a hang.
  for (int guard = 0; guard < 1000; ++guard) {
    const BOOL more = CLIPOBJ_bEnum(clip, bytes, buffer.data());
    auto* rects = reinterpret_cast<ENUMRECTS*>(buffer.data());
    EXPECT_LE(rects->c, per_call);
    // Taken before the return value is looked at, because the call that answers FALSE can still
    // deliver the last rectangles.
    for (ULONG i = 0; i < rects->c; ++i) out.push_back(rects->arcl[i]);
    if (!more) return out;
  }
  ADD_FAILURE() << "the enumeration does not end";
  return out;
}

TEST_F(GdiTest, ComplexRegionsEnumerateInEveryDirection) {
  // Two blocks on top of a full-width strip, the strip given in two
  // overlapping pieces.
  const RECTL input[] = {{0, 0, 4, 2}, {6, 0, 10, 2}, {0, 2, 7, 3}, {5, 2, 10, 3}};
  ClipRegion region = ClipRegion::Region(input);
  CLIPOBJ* clip = region.get();
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(clip->iFComplexity, FC_RECT4);
  EXPECT_EQ(clip->iMode, TC_RECTANGLES);
  EXPECT_TRUE(SameRect(clip->rclBounds, RECTL{0, 0, 10, 3}));

  // The normalised region: the two overlapping strip pieces, 0 to 7 and 5 to 10, have become one
  // rectangle from 0 to 10.
  const RECTL a{0, 0, 4, 2}, b{6, 0, 10, 2}, c{0, 2, 10, 3};
  struct Case {
    ULONG direction;
    std::vector<RECTL> order;
  };
  // The first word of a direction orders rectangles within a band and the second orders the bands.
  // LEFTDOWN thus swaps a and b but still ends with c, and RIGHTUP begins with c and keeps a
  // before b.
  for (const Case& test : {Case{CD_RIGHTDOWN, {a, b, c}}, Case{CD_LEFTDOWN, {b, a, c}}, Case{CD_RIGHTUP, {c, a, b}},
                           Case{CD_LEFTUP, {c, b, a}}, Case{CD_ANY, {a, b, c}}}) {
    SCOPED_TRACE("direction " + std::to_string(test.direction));
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, test.direction, 0), 3u);
    // Sizes below, equal to and above the three rectangles, so that the last call comes back
    // partly filled, exactly full, or with everything at once.
    for (ULONG per_call : {1u, 2u, 3u, 8u}) {
      // The start is repeated because the previous round ran the enumeration to its end.
      CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, test.direction, 0);
      EXPECT_EQ(Show(EnumerateAll(clip, per_call)), Show(test.order)) << per_call << " per call";
    }
  }
  // The count and its limit.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 3), 3u);
  // Another iType enumerates nothing.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, 7, CD_ANY, 0), 0u);
  EXPECT_TRUE(EnumerateAll(clip, 4).empty());

  // Without cEnumStart the enumeration runs from the top left; bAll FALSE
  // keeps to the drawing call's bounds.
  ClipRegion fresh = ClipRegion::Region(input);
  EXPECT_EQ(Show(EnumerateAll(fresh.get(), 2)), Show(std::vector<RECTL>{a, b, c}));
  // The bounds cut the rectangles as well as selecting them: a, from (0, 0) to (4, 2), shrinks to
  // (3, 1) to (4, 2).
  fresh.SetDrawingBounds(RECTL{3, 1, 8, 3});
  EXPECT_EQ(Show(EnumerateAll(fresh.get(), 2)),
            Show(std::vector<RECTL>{{3, 1, 4, 2}, {6, 1, 8, 2}, {3, 2, 8, 3}}));
  // With bAll TRUE the bounds are ignored, and the full rectangles come back.
  EXPECT_EQ(CLIPOBJ_cEnumStart(fresh.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 3u);
  EXPECT_EQ(Show(EnumerateAll(fresh.get(), 3)), Show(std::vector<RECTL>{a, b, c}));
}

TEST_F(GdiTest, RegionsAreNormalisedIntoBands) {
  struct Case {
    std::vector<RECTL> input;
    std::vector<RECTL> bands;
    BYTE complexity;
    const char* what;
  };
  // The normal form has bands from top to bottom, disjoint rectangles from left to right in each,
  // and equal neighbouring bands joined. The overlap case is cut at y = 2 and 4: the first band
  // spans 0 to 4, the shared one 0 to 6, the last 2 to 6.
  const Case cases[] = {
      {{{0, 0, 4, 4}, {2, 2, 6, 6}}, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}, DC_COMPLEX, "overlap"},
      {{{0, 0, 2, 2}, {2, 0, 4, 2}}, {{0, 0, 4, 2}}, DC_RECT, "side by side"},
      {{{0, 0, 4, 2}, {0, 2, 4, 4}}, {{0, 0, 4, 4}}, DC_RECT, "one above the other"},
      {{{0, 0, 4, 4}, {1, 1, 2, 2}}, {{0, 0, 4, 4}}, DC_RECT, "one inside the other"},
      {{{3, 3, 3, 9}, {5, 5, 1, 1}, {0, 0, 2, 2}}, {{0, 0, 2, 2}}, DC_RECT, "empty rectangles"},
      {{}, {}, DC_RECT, "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClipRegion region = ClipRegion::Region(c.input);
    EXPECT_EQ(Show(region.rectangles()), Show(c.bands));
    // The complexity follows the normalised result and not the input, so two rectangles that join
    // into one report DC_RECT. The empty region reports DC_RECT as well.
    EXPECT_EQ(region.get()->iDComplexity, c.complexity);
    EXPECT_EQ(Show(EnumerateAll(region.get(), 4)), Show(c.bands));
  }
  ClipRegion nothing = ClipRegion::Region({});
  EXPECT_TRUE(SameRect(nothing.get()->rclBounds, RECTL{0, 0, 0, 0}));

  // A trivial clip enumerates its bounds and is not to be cached.
  ClipRegion trivial = ClipRegion::Trivial(RECTL{0, 0, 100, 50});
  EXPECT_EQ(trivial.get()->iDComplexity, DC_TRIVIAL);
  EXPECT_EQ(trivial.get()->iUniq, 0u);
  EXPECT_EQ(Show(EnumerateAll(trivial.get(), 1)), Show(std::vector<RECTL>{{0, 0, 100, 50}}));
}

TEST_F(GdiTest, EqualRegionsShareTheirIdentity) {
  const RECTL pieces[] = {{0, 0, 4, 4}, {2, 2, 6, 6}};
  // The same area cut in another way and listed out of order. Its pieces are the bands that the
  // overlapping pair above normalises to.
  const RECTL same_union[] = {{2, 4, 6, 6}, {0, 0, 4, 2}, {0, 2, 6, 4}};
  const RECTL other[] = {{0, 0, 4, 4}, {2, 2, 6, 7}};
  ULONG first_id = 0;
  {
    ClipRegion first = ClipRegion::Region(pieces);
    first_id = first.get()->iUniq;
    EXPECT_NE(first_id, 0u);
    ClipRegion again = ClipRegion::Region(same_union);
    // Identity depends on the covered area, not on the object or the way the input was cut.
    // Drivers can therefore use iUniq as a cache key.
    EXPECT_EQ(again.get()->iUniq, first_id);
    ClipRegion different = ClipRegion::Region(other);
    EXPECT_NE(different.get()->iUniq, first_id);
    EXPECT_NE(different.get()->iUniq, 0u);
    // Also holds between the two ways of making a region: the two halves join into the same
    // rectangle from (1, 1) to (5, 5).
    EXPECT_EQ(ClipRegion::Rectangle(RECTL{1, 1, 5, 5}).get()->iUniq,
              ClipRegion::Region(std::vector<RECTL>{{1, 1, 3, 5}, {3, 1, 5, 5}}).get()->iUniq);
  }
  // The identity outlives the objects (a driver's cache may hold it).
  EXPECT_EQ(ClipRegion::Region(pieces).get()->iUniq, first_id);
}

TEST_F(GdiTest, ClipRegionAsAPath) {
  const RECTL pieces[] = {{0, 0, 4, 2}, {6, 0, 10, 2}};
  ClipRegion region = ClipRegion::Region(pieces);
  PATHOBJ* path = CLIPOBJ_ppoGetPath(region.get());
  ASSERT_NE(path, nullptr);
  // Three lines for each of the two rectangles. The fourth edge comes from closing the figure and
  // is not counted.
  EXPECT_EQ(path->cCurves, 6u);
  EXPECT_EQ(path->fl, PO_ALL_INTEGERS);
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  std::vector<std::vector<LONG>> figures;
  BOOL more = TRUE;
  while (more) {
    more = PATHOBJ_bEnum(path, &data);
    // Every record is one whole closed figure, because a rectangle consists of lines alone and has
    // no run of another kind to split it.
    EXPECT_EQ(data.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    std::vector<LONG> points;
    for (ULONG i = 0; i < data.count; ++i) {
      points.push_back(data.pptfx[i].x);
      points.push_back(data.pptfx[i].y);
    }
    figures.push_back(points);
  }
  ASSERT_EQ(figures.size(), 2u);
  // Coordinates are 28.4 fixed point, 16 units to a pixel, so column 4 becomes 64 and row 2
  // becomes 32. The corners run clockwise from the top left.
  EXPECT_EQ(figures[0], std::vector<LONG>({0, 0, 64, 0, 64, 32, 0, 32}));
  EXPECT_EQ(figures[1], std::vector<LONG>({96, 0, 160, 0, 160, 32, 96, 32}));
  EngDeletePath(path);

  // A clip the engine did not make gives nothing.
  CLIPOBJ foreign{};
  foreign.iDComplexity = DC_COMPLEX;
  EXPECT_EQ(CLIPOBJ_ppoGetPath(&foreign), nullptr);
  EXPECT_EQ(CLIPOBJ_cEnumStart(&foreign, TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
  // Filled with a nonzero value so that the zero count below can be seen to come from the call. A
  // driver that reads the count before the return value then finds nothing to process.
  ULONG buffer[5] = {9, 9, 9, 9, 9};
  EXPECT_FALSE(CLIPOBJ_bEnum(&foreign, sizeof(buffer), buffer));
  EXPECT_EQ(buffer[0], 0u);
}

TEST_F(GdiTest, ShortEnumerationBuffersEndTheLoop) {
  const RECTL pieces[] = {{0, 0, 1, 1}, {2, 2, 3, 3}};
  ClipRegion region = ClipRegion::Region(pieces);
  ULONG buffer[5] = {9, 9, 9, 9, 9};
  // One byte too few for a single rectangle, yet enough for the count, so the count is written as
  // zero. Answering FALSE keeps a driver's loop from repeating a call that cannot progress.
  EXPECT_FALSE(CLIPOBJ_bEnum(region.get(), sizeof(ULONG) + sizeof(RECTL) - 1, buffer));
  EXPECT_EQ(buffer[0], 0u);
  buffer[0] = 9;
  // Three bytes cannot hold even the count, so the buffer stays untouched. It was set back to 9 to
  // make that visible.
  EXPECT_FALSE(CLIPOBJ_bEnum(region.get(), 3, buffer));
  EXPECT_EQ(buffer[0], 9u);
  EXPECT_FALSE(CLIPOBJ_bEnum(region.get(), sizeof(buffer), nullptr));
  // The short calls took nothing away.
  EXPECT_EQ(EnumerateAll(region.get(), 1).size(), 2u);
}

// ---------------------------------------------------------------------------
// Paths.

struct Record {
  // The PD_ bits of one record: what kind of run it is, and whether it begins, ends or closes a
  // subpath.
  FLONG flags;
  std::vector<POINTFIX> points;
};

std::vector<Record> Enumerate(PATHOBJ* path) {
  std::vector<Record> out;
  // Restarts first, so a path can be enumerated repeatedly with the same result, unlike the clip
  // helper, which continues from the current position.
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  for (int guard = 0; guard < 1000; ++guard) {
    const BOOL more = PATHOBJ_bEnum(path, &data);
    // The points are copied out because the next call fills the same PATHDATA again. Records
    // without points are dropped, so an empty path gives an empty list.
    if (data.count > 0) out.push_back(Record{data.flags, std::vector<POINTFIX>(data.pptfx, data.pptfx + data.count)});
    if (!more) return out;
  }
  ADD_FAILURE() << "the enumeration does not end";
  return out;
}

std::string Show(const std::vector<POINTFIX>& points) {
  std::string out;
  for (const POINTFIX& p : points) out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return out;
}

TEST_F(GdiTest, PathsEnumerateAsRunsOfOneKindPerSubpath) {
  // Turns whole pixels into 28.4 fixed point by multiplying by 16. The raw POINTFIX below bypasses
  // it and lies between pixels, at (6.25, 12.5).
  const auto P = EnginePath::Point;
  EnginePath path;
  path.MoveTo(P(0, 0));
  path.LineTo(P(10, 0));
  path.LineTo(P(10, 10));
  path.BezierTo(P(8, 12), POINTFIX{100, 200}, P(4, 12));
  path.LineTo(P(0, 5));
  path.CloseFigure();
  path.MoveTo(P(100, 100));
  path.BezierTo(P(110, 90), P(120, 110), P(130, 100));
  path.MoveTo(P(50, 50));  // a start point without segments is no figure

  PATHOBJ* po = path.get();
  // Three lines and two curves. Neither the closing edge nor the final lone MoveTo adds to the
  // count.
  EXPECT_EQ(po->cCurves, 5u);
  EXPECT_EQ(po->fl, PO_BEZIERS);  // one point is not on the device grid

  const std::vector<Record> records = Enumerate(po);
  // The first figure splits into three records where it changes from lines to a curve and back;
  // the second holds one kind and stays whole.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].flags, PD_BEGINSUBPATH);
  EXPECT_EQ(Show(records[0].points), Show({P(0, 0), P(10, 0), P(10, 10)}));
  EXPECT_EQ(records[1].flags, PD_BEZIERS);
  EXPECT_EQ(Show(records[1].points), Show({P(8, 12), POINTFIX{100, 200}, P(4, 12)}));
  EXPECT_EQ(records[2].flags, PD_ENDSUBPATH | PD_CLOSEFIGURE);
  EXPECT_EQ(Show(records[2].points), Show({P(0, 5)}));
  // The start point belongs to the first record of its figure even when that is a curve, which is
  // why this record has four points instead of a multiple of three.
  EXPECT_EQ(records[3].flags, PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH);
  EXPECT_EQ(Show(records[3].points), Show({P(100, 100), P(110, 90), P(120, 110), P(130, 100)}));

  // bEnum tells of more records until it hands out the last.
  PATHOBJ_vEnumStart(po);
  PATHDATA data{};
  // The path has four records: three calls answer TRUE, and the fourth hands out the last record
  // and answers FALSE. A caller must use the data before it acts on the result, and a call after
  // the end gives a count of 0.
  EXPECT_TRUE(PATHOBJ_bEnum(po, &data));
  EXPECT_TRUE(PATHOBJ_bEnum(po, &data));
  EXPECT_TRUE(PATHOBJ_bEnum(po, &data));
  EXPECT_FALSE(PATHOBJ_bEnum(po, &data));
  EXPECT_EQ(data.count, 4u);
  EXPECT_FALSE(PATHOBJ_bEnum(po, &data));
  EXPECT_EQ(data.count, 0u);

  RECTFX bounds{};
  PATHOBJ_vGetBounds(po, &bounds);
  EXPECT_EQ(bounds.xLeft, 0);
  EXPECT_EQ(bounds.yTop, 0);
  EXPECT_EQ(bounds.xRight, 130 * 16);
  EXPECT_EQ(bounds.yBottom, 110 * 16);  // a control point beyond every end point counts
}

TEST_F(GdiTest, FiguresContinueWhereThePathLeftOff) {
  const auto P = EnginePath::Point;
  EnginePath path;
  path.LineTo(P(5, 0));  // no MoveTo: starts at the origin
  path.LineTo(P(5, 5));
  path.CloseFigure();
  path.LineTo(P(9, 9));  // after a close: a new figure from the closed one's start
  const std::vector<Record> records = Enumerate(path.get());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  EXPECT_EQ(Show(records[0].points), Show({P(0, 0), P(5, 0), P(5, 5)}));
  EXPECT_EQ(records[1].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH);
  EXPECT_EQ(Show(records[1].points), Show({P(0, 0), P(9, 9)}));
  // The path has straight lines on whole pixels, so the integer flag is set and the curve flag is
  // absent.
  EXPECT_EQ(path.get()->fl, PO_ALL_INTEGERS);

  // An empty path and a path the engine did not make give no record.
  EnginePath empty;
  EXPECT_EQ(empty.get()->cCurves, 0u);
  EXPECT_TRUE(Enumerate(empty.get()).empty());
  // Preset to 1 so that the zero afterwards proves the call wrote the bounds of an empty path.
  RECTFX bounds{1, 1, 1, 1};
  PATHOBJ_vGetBounds(empty.get(), &bounds);
  EXPECT_EQ(bounds.xRight, 0);
  // Claims three curves, but the engine does not trust the field of an object it did not make and
  // hands out nothing.
  PATHOBJ foreign{0, 3};
  PATHDATA data{1, 1, nullptr};
  EXPECT_FALSE(PATHOBJ_bEnum(&foreign, &data));
  EXPECT_EQ(data.count, 0u);
  // EngDeletePath leaves a path it did not make for the driver alone.
  EngDeletePath(path.get());
  EXPECT_EQ(Enumerate(path.get()).size(), 2u);
}

// ---------------------------------------------------------------------------
// Brushes and transforms.

struct RealizeLog {
  // The fields up to hatch record the arguments of the latest callback, and calls counts them. The
  // last two are inputs: a test sets them to choose how the callback behaves.
  int calls = 0;
  BRUSHOBJ* brush = nullptr;
  SURFOBJ* target = nullptr;
  SURFOBJ* pattern = nullptr;
  SURFOBJ* mask = nullptr;
  XLATEOBJ* translation = nullptr;
  ULONG hatch = 0;
  // Together with answer this gives three outcomes: memory and success, memory followed by
  // refusal, and success with no memory.
  bool allocate = true;
  BOOL answer = TRUE;
};
// Global because the callback is a plain function pointer that carries no context. The fixture's
// SetUp resets it, so one test's settings do not reach the next.
RealizeLog g_realize;

BOOL RecordingRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlo,
                           ULONG hatch) {
  ++g_realize.calls;
  g_realize.brush = pbo;
  g_realize.target = target;
  g_realize.pattern = pattern;
  g_realize.mask = mask;
  g_realize.translation = xlo;
  g_realize.hatch = hatch;
  if (g_realize.allocate) {
    // The allocation comes from the engine and is tied to the brush, so the callback does not free
    // it, even when it goes on to answer FALSE.
    auto* memory = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, 32));
    if (memory == nullptr) return FALSE;
    // The last of the 32 bytes stands in for the rest: memory arrives zeroed.
    EXPECT_EQ(memory[31], 0);
    // Leaves a mark that a test can find again through the pointer the engine returns.
    memory[0] = static_cast<BYTE>(hatch);
  }
  return g_realize.answer;
}

class BrushTest : public GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    g_realize = RealizeLog{};
    standin::gdi::HookTable hooks{};
    // Stored as a generic function pointer, so the signature is lost here. The function has to
    // match the prototype for this index, because a call through a different type is undefined.
    hooks[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&RecordingRealizeBrush));
    device_ = standin::gdi::CreateDevice(hooks, reinterpret_cast<DHPDEV>(&pdev_));
    target_ = std::make_unique<Bitmap>(16, 16, BMF_24BPP);
    // This links the brush to the callback: the engine finds the device through the target
    // surface, and the hook through the device.
    ASSERT_TRUE(EngAssociateSurface(target_->handle(), device_, HOOK_BITBLT));
  }
  void TearDown() override {
    // Done here because the member would otherwise be destroyed after TearDown, and its unlock and
    // delete would run once the base fixture had already finished.
    target_.reset();
    GdiTest::TearDown();
  }

  int pdev_ = 0;
  HDEV device_ = nullptr;
  std::unique_ptr<Bitmap> target_;
};

TEST_F(BrushTest, PatternBrushIsRealisedOnceByTheTargetsDevice) {
  Bitmap pattern(8, 8, BMF_1BPP);
  Bitmap mask(8, 8, BMF_1BPP);
  Translation colors = Translation::Table({0x000000, 0xFFFFFF});
  EngineBrush brush = EngineBrush::Pattern(pattern.so(), colors.get(), mask.so(), BR_HOST_ICM);
  brush.SetTarget(target_->so());
  BRUSHOBJ* bo = brush.get();
  // All ones means the brush is not a solid colour, which tells a driver to ask for a realisation.
  EXPECT_EQ(bo->iSolidColor, 0xFFFFFFFFu);
  EXPECT_EQ(bo->flColorType, BR_HOST_ICM);
  // Making the brush and setting its target calls no driver code. Realisation waits until the
  // first BRUSHOBJ_pvGetRbrush.
  EXPECT_EQ(bo->pvRbrush, nullptr);

  void* realized = BRUSHOBJ_pvGetRbrush(bo);
  ASSERT_NE(realized, nullptr);
  EXPECT_EQ(bo->pvRbrush, realized);
  EXPECT_EQ(g_realize.calls, 1);
  EXPECT_EQ(g_realize.brush, bo);
  EXPECT_EQ(g_realize.target, target_->so());
  EXPECT_EQ(g_realize.pattern, pattern.so());
  EXPECT_EQ(g_realize.mask, mask.so());
  EXPECT_EQ(g_realize.translation, colors.get());
  // For a pattern brush the hatch argument is HS_DDI_MAX, just past the real hatch styles, and the
  // pattern surface is what counts. The hatch brush below is the reverse: a style and a null
  // pattern.
  EXPECT_EQ(g_realize.hatch, HS_DDI_MAX);
  // Asked again, the engine answers from its cache.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(bo), realized);
  EXPECT_EQ(brush.realize_calls(), 1);

  EngineBrush hatch = EngineBrush::Hatch(HS_DIAGCROSS, colors.get());
  hatch.SetTarget(target_->so());
  auto* hatch_memory = static_cast<BYTE*>(BRUSHOBJ_pvGetRbrush(hatch.get()));
  ASSERT_NE(hatch_memory, nullptr);
  EXPECT_EQ(hatch_memory[0], HS_DIAGCROSS);
  EXPECT_EQ(g_realize.pattern, nullptr);
}

TEST_F(BrushTest, FailedRealisationsKeepNothing) {
  Bitmap pattern(8, 8, BMF_8BPP);
  EngineBrush brush = EngineBrush::Pattern(pattern.so(), nullptr);
  brush.SetTarget(target_->so());

  // The engine must drop the memory the callback already obtained, so pvRbrush is null again after
  // the refusal.
  g_realize.answer = FALSE;  // allocates, then refuses
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
  EXPECT_EQ(brush.get()->pvRbrush, nullptr);
  g_realize.answer = TRUE;
  g_realize.allocate = false;  // succeeds without a realisation
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
  // The callback's request for 32 bytes gets null, and it then answers FALSE, as a driver short of
  // memory would.
  standin::gdi::SetRealizationByteLimit(16);  // the driver asks for 32
  g_realize.allocate = true;
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
  // Zero removes the limit, and the same brush can then be realised: earlier failures do not stick
  // to it.
  standin::gdi::SetRealizationByteLimit(0);
  EXPECT_NE(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
  // Three failures and one success. A failure is not cached, so each request went to the driver
  // again.
  EXPECT_EQ(brush.realize_calls(), 4);

  // What the engine does not ask the driver to realise.
  EngineBrush solid = EngineBrush::Solid(0x00FF00);
  solid.SetTarget(target_->so());
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid.get()), nullptr);
  EngineBrush no_target = EngineBrush::Pattern(pattern.so(), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(no_target.get()), nullptr);
  Bitmap loose(4, 4, BMF_24BPP);  // not associated with a device
  no_target.SetTarget(loose.so());
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(no_target.get()), nullptr);
  // This device has an empty hook table, so the target now has a device but there is no function
  // to call.
  HDEV hookless = standin::gdi::CreateDevice(standin::gdi::HookTable{}, reinterpret_cast<DHPDEV>(&pdev_));
  ASSERT_TRUE(EngAssociateSurface(loose.handle(), hookless, 0));
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(no_target.get()), nullptr);
  // Still four: the solid brush, the missing target, the target without a device and the device
  // without the hook all ended before the callback.
  EXPECT_EQ(g_realize.calls, 4);

  BRUSHOBJ foreign{0xFFFFFFFF, nullptr, 0};
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&foreign), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&foreign, 16), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(brush.get(), 0), nullptr);
  // One byte over 16 MiB, which is more than a single realisation may ask for; zero bytes are
  // refused as well.
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(brush.get(), (16u << 20) + 1), nullptr);
}

TEST_F(GdiTest, TransformsReportTheirComplexity) {
  struct Case {
    XFORML matrix;
    ULONG complexity;
  };
  // The class is the simplest one that describes the matrix. An offset by itself gives GX_OFFSET,
  // unequal diagonal factors with an offset still count as GX_SCALE, and one off-diagonal term is
  // enough for GX_GENERAL.
  for (const Case& c : {Case{{1, 0, 0, 1, 0, 0}, GX_IDENTITY}, Case{{1, 0, 0, 1, 5, 0}, GX_OFFSET},
                        Case{{2, 0, 0, 2, 0, 0}, GX_SCALE}, Case{{2, 0, 0, 1, 3, 3}, GX_SCALE},
                        Case{{1, 0.5f, 0, 1, 0, 0}, GX_GENERAL}}) {
    EngineTransform transform(c.matrix);
    XFORML copy{};
    EXPECT_EQ(XFORMOBJ_iGetXform(transform.get(), &copy), c.complexity);
    EXPECT_EQ(copy.eM11, c.matrix.eM11);
    EXPECT_EQ(copy.eDx, c.matrix.eDx);
    // The matrix pointer may be null when a caller wants just the class.
    EXPECT_EQ(XFORMOBJ_iGetXform(transform.get(), nullptr), c.complexity);
  }
  EXPECT_EQ(XFORMOBJ_iGetXform(EngineTransform().get(), nullptr), GX_IDENTITY);
  XFORMOBJ foreign{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, nullptr), DDI_ERROR);
}

// ---------------------------------------------------------------------------
// Loading a graphics DLL.

struct TestRealizedBrush {
  // The loader test reads the driver's own brush memory through this type, so the field order and
  // sizes have to match what the driver DLL writes.
  ULONG hatch;
  ULONG first_pattern_byte;
  ULONG translated_zero;
  DHPDEV target_pdev;
};

class DriverLoaderTest : public GdiTest {
 protected:
  static constexpr const char16_t* kDriverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxgdit.dll";

  void SetUp() override {
    GdiTest::SetUp();
    // The path is one inside the simulated machine. HostPath gives the real file behind it, so the
    // directories and the copy are made with the host's path while loading uses the simulated one.
    std::filesystem::path host = HostPath(kDriverPath);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(TQDX_GDI_TEST_DRIVER_PATH, host);
    // The test's own reference keeps the driver's counters readable after
    // the loader lets go of it.
    own_ = LoadLibraryW(kDriverPath);
    ASSERT_NE(own_, nullptr) << standin::LastModuleLoadDiagnostic();
    // Both point into the DLL's data and stay valid as long as own_ holds its reference.
    mode_ = Variable<int>("TestDriverMode");
    calls_ = Variable<int>("TestDriverCalls");
  }
  void TearDown() override {
    // SetUp may have stopped at its assertion with no module loaded, and TearDown still runs in
    // that case.
    if (own_ != nullptr) FreeLibrary(own_);
    GdiTest::TearDown();
  }

  template <typename T>
  T* Variable(const char* name) {
    // GetProcAddress also finds exported data. The type is the caller's word, since nothing checks
    // it against the DLL, and an array such as the call counters is reached through its first
    // element.
    return reinterpret_cast<T*>(GetProcAddress(own_, name));
  }

  HMODULE own_ = nullptr;
  int* mode_ = nullptr;
  int* calls_ = nullptr;
};

TEST_F(DriverLoaderTest, EnablesTheDriverAndCallsHooksByIndex) {
  standin::gdi::DriverLoader loader;
  ASSERT_TRUE(loader.Load(kDriverPath)) << GetLastError();
  // The loader's own load yields the same module, so the exported variables read by this test are
  // the ones the loaded driver changes.
  EXPECT_EQ(loader.module(), own_);
  EXPECT_EQ(*Variable<ULONG>("TestDriverEngineVersion"), DDI_DRIVER_VERSION_NT5_01_SP1);
  EXPECT_EQ(loader.driver_version(), DDI_DRIVER_VERSION_NT5_01_SP1);
  EXPECT_TRUE(loader.user_mode());
  for (ULONG index : {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV, INDEX_DrvEnableSurface,
                      INDEX_DrvDisableSurface, INDEX_DrvStartPage, INDEX_DrvEscape, INDEX_DrvRealizeBrush}) {
    EXPECT_NE(loader.Hook(index), nullptr) << index;
  }
  // The empty entry, the entry beyond the table and what the driver does not
  // hook are absent.
  for (ULONG index : {INDEX_DrvSendPage, INDEX_DrvBitBlt, INDEX_LAST, 500u}) EXPECT_EQ(loader.Hook(index), nullptr);

  // The engine's device sequence.
  GDIINFO gdiinfo{};
  DEVINFO devinfo{};
  standin::gdi::PdevArguments arguments;
  arguments.gdiinfo = &gdiinfo;
  arguments.devinfo = &devinfo;
  // The driver refuses without a printer, and the loader then returns null without going on to
  // DrvCompletePDEV, which the zero count below confirms.
  EXPECT_EQ(loader.EnablePdev(arguments), nullptr);  // the driver wants a printer
  EXPECT_EQ(calls_[INDEX_DrvCompletePDEV], 0);
  int printer = 0;
  arguments.printer = &printer;
  HDEV hdev = loader.EnablePdev(arguments);
  ASSERT_NE(hdev, nullptr);
  // Completion hands the driver the engine's handle, which did not exist while DrvEnablePDEV was
  // running.
  EXPECT_EQ(*Variable<HDEV>("TestDriverCompletedHdev"), hdev);
  EXPECT_EQ(gdiinfo.ulTechnology, DT_RASPRINTER);
  DHPDEV dhpdev = standin::gdi::DevicePdev(hdev);
  ASSERT_NE(dhpdev, nullptr);

  // Call looks up the hook and returns an optional: empty when the driver lacks the hook,
  // otherwise the driver's result, which may itself be null. That is why both are asserted.
  std::optional<HSURF> surface = loader.Call<INDEX_DrvEnableSurface>(dhpdev);
  ASSERT_TRUE(surface.has_value());
  ASSERT_NE(*surface, nullptr);
  standin::gdi::SurfaceState state;
  ASSERT_TRUE(standin::gdi::QuerySurface(*surface, &state));
  EXPECT_EQ(state.hooks, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT);
  SURFOBJ* so = EngLockSurface(*surface);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->hdev, hdev);
  EXPECT_EQ(so->dhpdev, dhpdev);
  EXPECT_EQ(loader.Call<INDEX_DrvStartPage>(so), std::optional<BOOL>(TRUE));
  EXPECT_EQ(loader.Call<INDEX_DrvEscape>(so, 21u, 0u, nullptr, 0u, nullptr), std::optional<ULONG>(42));
  // An absent hook is told apart from one that returned FALSE.
  EXPECT_EQ(loader.Call<INDEX_DrvSendPage>(so), std::nullopt);

  // A brush drawn on the device's surface is realised by the driver.
  Bitmap pattern(8, 8, BMF_8BPP);
  // A recognisable first byte, which the driver copies into its realisation to show that it could
  // read the pattern surface.
  pattern.Set(0, 0, 0x5A);
  Translation colors = Translation::Table({0x00FF00});
  EngineBrush brush = EngineBrush::Pattern(pattern.so(), colors.get());
  brush.SetTarget(so);
  auto* realized = static_cast<TestRealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush.get()));
  ASSERT_NE(realized, nullptr);
  EXPECT_EQ(realized->hatch, HS_DDI_MAX);
  EXPECT_EQ(realized->first_pattern_byte, 0x5Au);
  // The table has a single entry, so translating index 0 inside the driver gives 0x00FF00.
  EXPECT_EQ(realized->translated_zero, 0x00FF00u);
  EXPECT_EQ(realized->target_pdev, dhpdev);
  EngineBrush refused = EngineBrush::Hatch(9, colors.get());  // the driver allocates and fails
  refused.SetTarget(so);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused.get()), nullptr);
  // One call for the pattern brush and one for the refused hatch, so failed calls count too.
  EXPECT_EQ(calls_[INDEX_DrvRealizeBrush], 2);

  // Returned before the driver disables the surface; a lock still held would keep a deleted
  // surface's storage alive.
  EngUnlockSurface(so);
  EXPECT_TRUE(loader.Call<INDEX_DrvDisableSurface>(dhpdev));
  EXPECT_FALSE(standin::gdi::QuerySurface(*surface, nullptr));
  EXPECT_TRUE(loader.DisablePdev(hdev));
  // The handle is already gone, so the second call fails without reaching the driver, and its
  // counter stays at 1.
  EXPECT_FALSE(loader.DisablePdev(hdev));
  EXPECT_EQ(calls_[INDEX_DrvDisablePDEV], 1);
  EXPECT_EQ(standin::gdi::DevicePdev(hdev), nullptr);

  // Unloading disables the devices still enabled and the driver.
  ASSERT_NE(loader.EnablePdev(arguments), nullptr);
  loader.Unload();
  EXPECT_FALSE(loader.loaded());
  // One disable from the explicit call and one from Unload. The counters can still be read because
  // the fixture holds its own reference to the DLL.
  EXPECT_EQ(calls_[INDEX_DrvDisablePDEV], 2);
  EXPECT_EQ(*Variable<int>("TestDriverDisableDriverCalls"), 1);
  EXPECT_EQ(loader.Hook(INDEX_DrvStartPage), nullptr);
}

TEST_F(DriverLoaderTest, RefusesDriversTheEngineCannotRun) {
  const std::u16string plain_module = u"C:\\Windows\\System32\\plainmod.dll";
  std::filesystem::copy_file(TQDX_TEST_MODULE_PATH, HostPath(plain_module));
  struct Case {
    int mode;
    ULONG engine_version;
    std::u16string path;
    DWORD error;
    const char* what;
  };
  const std::u16string driver = kDriverPath;
  // The mode tells the test driver which fault to show; the version is what the loader presents as
  // the engine's. The last two rows vary the path instead, with a DLL that is no graphics driver
  // and a file that does not exist.
  for (const Case& c : {Case{1, DDI_DRIVER_VERSION_NT5_01_SP1, driver, ERROR_BAD_DRIVER_LEVEL, "driver refuses"},
                        Case{0, DDI_DRIVER_VERSION_NT4, driver, ERROR_BAD_DRIVER_LEVEL, "engine too old"},
                        Case{2, DDI_DRIVER_VERSION_NT5_01_SP1, driver, ERROR_BAD_DRIVER_LEVEL, "driver too old"},
                        Case{3, DDI_DRIVER_VERSION_NT5_01_SP1, driver, ERROR_PROC_NOT_FOUND, "a required hook"},
                        Case{4, DDI_DRIVER_VERSION_NT5_01_SP1, driver, ERROR_INVALID_DATA, "a table beyond reason"},
                        Case{0, DDI_DRIVER_VERSION_NT5_01_SP1, plain_module, ERROR_PROC_NOT_FOUND, "not a driver"},
                        Case{0, DDI_DRIVER_VERSION_NT5_01_SP1, u"C:\\nowhere\\gone.dll", ERROR_MOD_NOT_FOUND,
                             "no file"}}) {
    SCOPED_TRACE(c.what);
    *mode_ = c.mode;
    standin::gdi::DriverLoader loader;
    // Cleared so that the code checked below must come from this load and not from an earlier row.
    SetLastError(0);
    EXPECT_FALSE(loader.Load(c.path, c.engine_version));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(loader.loaded());
    EXPECT_EQ(loader.Hook(INDEX_DrvEnablePDEV), nullptr);
  }
  // A refused load leaves the module as it found it.
  *mode_ = 0;
  // The plain DLL was loaded in order to look for its entry point, and no reference to it is left
  // after the refusal.
  EXPECT_EQ(GetModuleHandleW(plain_module.c_str()), nullptr);
  // The driver can be loaded again after the refusals. This needs the mode set back to 0, because
  // the variable lives on in the module that the fixture keeps loaded.
  standin::gdi::DriverLoader loader;
  EXPECT_TRUE(loader.Load(kDriverPath));
}

// The code pages the engine reports, and conversion that never splits a
// character or leaves the output.
TEST_F(GdiTest, CodePagesAndWholeCharacterConversion) {
  USHORT oem = 0;
  USHORT ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 1252);
  EXPECT_EQ(oem, 437);
  EngGetCurrentCodePage(nullptr, nullptr);  // either may be left out

  struct Case {
    UINT code_page;
    std::u16string text;
    ULONG capacity;
    std::string expected;
  };
  // The capacity is in bytes. In the kana case the letter takes 1 byte and the first kana 2, and
  // the second would end at 5 with room for 4, so 3 bytes are written. With room for 1 byte, a
  // lone kana writes nothing.
  const Case cases[] = {
      {1252, u"ab\u00E9", 16, "ab\xE9"},
      {1252, u"a\u2603b", 16, "a?b"},             // no mapping
      {1252, u"a\U0001F600b", 16, "a?b"},         // a surrogate pair is one character
      {1252, u"abcdef", 3, "abc"},                 // stops at the capacity
      {932, u"a\u3042\u3044", 4, "a\x82\xA0"},     // the second kana would not fit whole
      {932, u"\u3042", 1, ""},
  };
  for (const Case& c : cases) {
    if (!standin::SetAnsiCodePage(c.code_page)) continue;  // 932 may not be served
    SCOPED_TRACE(c.expected);
    char out[20];
    // The filler makes a write past the capacity visible. The array is longer than the largest
    // capacity, 16, so reading the byte just beyond it stays inside the array.
    std::memset(out, 0x5A, sizeof(out));
    ULONG written = 99;
    // The source length is in bytes, hence twice the number of UTF-16 units, and the output gets
    // no terminator, so the result is built from the written count.
    EngUnicodeToMultiByteN(out, c.capacity, &written, c.text.c_str(), static_cast<ULONG>(c.text.size() * 2));
    EXPECT_EQ(std::string(out, written), c.expected);
    EXPECT_EQ(out[c.capacity], 0x5A);  // nothing beyond the capacity
  }
  // The code page is process-wide, so it is put back before the remaining checks run.
  standin::SetAnsiCodePage(1252);
  ULONG written = 99;
  char out[4];
  // A null source writes nothing despite the stated length of 8, and the count is still set to 0.
  EngUnicodeToMultiByteN(out, sizeof(out), &written, nullptr, 8);
  EXPECT_EQ(written, 0u);
  // An odd last byte is not half a character.
  EngUnicodeToMultiByteN(out, sizeof(out), &written, u"xy", 3);
  EXPECT_EQ(std::string(out, written), "x");
}

}  // namespace

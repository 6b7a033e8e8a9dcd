// Bit-block transfers of the engine stand-in: raster operations of brush,
// source and destination, masks, stretching and mirroring, clipping to both
// bitmaps and the clip, refusals, and drawing on a device surface through
// the device's DrvCopyBits hook.
#include <optional>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

using standin::gdi::ClipRegion;
using standin::gdi::EngineBrush;
using standin::gdi::Translation;

// Owns one engine bitmap and its lock for the length of a scope. Pixels go through ReadPixel and
// WritePixel, so tests name them by x and y whatever the scan order; Bytes() is the one view that
// shows the memory layout.
class Bitmap {
 public:
  // Member order matters: handle_ is declared before so_, so the bitmap exists when EngLockSurface
  // runs. The stride of 0 and the null bits leave row layout and memory to the engine.
  Bitmap(LONG cx, LONG cy, ULONG format, bool top_down = true)
      : handle_(reinterpret_cast<HSURF>(
            EngCreateBitmap(SIZEL{cx, cy}, 0, format, top_down ? BMF_TOPDOWN : 0, nullptr))),
        so_(EngLockSurface(handle_)) {}
  // The lock is given back before the surface is deleted. Copying is disabled because a second
  // owner would unlock and delete the same surface again.
  ~Bitmap() {
    EngUnlockSurface(so_);
    EngDeleteSurface(handle_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  SURFOBJ* so() const { return so_; }
  ULONG At(LONG x, LONG y) const {
    // The start value makes a failed read stand out in the row comparison too, besides failing the
    // EXPECT_TRUE.
    ULONG value = 0xDEADBEEF;
    // An EXPECT is needed here: the ASSERT forms return without a value, which a function
    // returning ULONG cannot do.
    EXPECT_TRUE(standin::gdi::ReadPixel(so_, x, y, &value));
    return value;
  }
  void Set(LONG x, LONG y, ULONG value) { EXPECT_TRUE(standin::gdi::WritePixel(so_, x, y, value)); }
  void Fill(ULONG value) {
    RECTL all{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy};
    EXPECT_TRUE(EngEraseSurface(so_, &all, value));
  }
  std::vector<ULONG> Row(LONG y) const {
    std::vector<ULONG> row;
    for (LONG x = 0; x < so_->sizlBitmap.cx; ++x) row.push_back(At(x, y));
    return row;
  }
  // Every byte of the bits, row padding included.
  std::vector<uint8_t> Bytes() const {
    // pvBits is the lowest address of the buffer and cjBits its length. pvScan0 would not do,
    // since in a bottom-up bitmap it points at the last scan in memory.
    const auto* bits = static_cast<const uint8_t*>(so_->pvBits);
    return std::vector<uint8_t>(bits, bits + so_->cjBits);
  }

 private:
  HSURF handle_;
  SURFOBJ* so_;
};

class GdiBltTest : public tqdx::test::MachineRootTest {};

TEST_F(GdiBltTest, RopsCombineBrushSourceAndDestination) {
  // One row of the table. The two bytes of each rop4 are equal, so foreground and background agree
  // and the call needs no mask.
  struct Case {
    const char* name;
    ROP4 rop4;
    ULONG expected;  // of destination 0x00F0F0, source 0x0F0FFF, brush 0x3C3C3C
  };
  // Each byte is a truth table indexed by brush bit * 4 + source bit * 2 + destination bit. 0x88
  // has bits 7 and 3 set, both with source and destination 1, so it is source AND destination:
  // 0x0F0FFF & 0x00F0F0 = 0x0000F0. 0xC0 has bits 7 and 6, brush AND source: 0x3C3C3C & 0x0F0FFF =
  // 0x0C0C3C.
  const Case cases[] = {
      {"source copy", 0xCCCC, 0x0F0FFF},   {"pattern copy", 0xF0F0, 0x3C3C3C},
      {"invert", 0x5555, 0xFF0F0F},        {"source and", 0x8888, 0x0000F0},
      {"source paint", 0xEEEE, 0x0FFFFF},  {"blackness", 0x0000, 0x000000},
      {"whiteness", 0xFFFF, 0xFFFFFF},     {"merge copy", 0xC0C0, 0x0C0C3C},
  };
  EngineBrush brush = EngineBrush::Solid(0x3C3C3C);
  Bitmap source(4, 2, BMF_24BPP);
  source.Fill(0x0F0FFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap dest(4, 2, BMF_24BPP);
    dest.Fill(0x00F0F0);
    // Right and bottom are exclusive: columns 1 and 2 are drawn, while columns 0 and 3 must keep
    // the destination's fill.
    RECTL rect{1, 0, 3, 2};
    POINTL from{0, 0};
    ASSERT_TRUE(EngBitBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, &rect, &from, nullptr, brush.get(),
                          nullptr, c.rop4));
    EXPECT_EQ(dest.Row(1), (std::vector<ULONG>{0x00F0F0, c.expected, c.expected, 0x00F0F0}));
  }
}

TEST_F(GdiBltTest, MaskChoosesForegroundOrBackgroundRop) {
  Bitmap source(4, 1, BMF_24BPP);
  source.Fill(0x112233);
  // Six pixels are just enough for the four columns drawn from the mask origin of 2.
  Bitmap mask(6, 1, BMF_1BPP);  // read from x = 2: 1 0 1 0
  mask.Fill(0);
  mask.Set(2, 0, 1);
  mask.Set(4, 0, 1);
  struct Case {
    ROP4 rop4;
    std::vector<ULONG> row;
  };
  // The low byte applies where the mask is 1, the high byte where it is 0. 0xCC copies the source
  // and 0xAA keeps the destination, so under mask 1 0 1 0 the value 0xAACC gives copy, keep, copy,
  // keep, and 0xCCAA the reverse.
  const Case cases[] = {
      {0xAACC, {0x112233, 0xFFFFFF, 0x112233, 0xFFFFFF}},
      {0xCCAA, {0xFFFFFF, 0x112233, 0xFFFFFF, 0x112233}},
  };
  for (const Case& c : cases) {
    Bitmap dest(4, 1, BMF_24BPP);
    dest.Fill(0xFFFFFF);
    RECTL rect{0, 0, 4, 1};
    POINTL from{0, 0};
    POINTL mask_from{2, 0};
    ASSERT_TRUE(EngBitBlt(dest.so(), source.so(), mask.so(), nullptr, nullptr, &rect, &from, &mask_from, nullptr,
                          nullptr, c.rop4));
    EXPECT_EQ(dest.Row(0), c.row) << std::hex << c.rop4;
  }
}

TEST_F(GdiBltTest, StretchScalesAndMirrors) {
  Bitmap source(4, 1, BMF_8BPP);
  // The pixels become 10, 11, 12, 13, so an expected row shows directly which source column each
  // destination column read.
  for (LONG x = 0; x < 4; ++x) source.Set(x, 0, static_cast<ULONG>(10 + x));
  struct Case {
    const char* name;
    RECTL dest;
    RECTL src;
    std::vector<ULONG> row;
  };
  // The rows fit taking the source pixel under the centre of each destination pixel. Halved,
  // column 0 has its centre at 0.5, which is 1.0 in the source and gives 11; column 1 lands on 3.0
  // and gives 13. A rectangle with left greater than right covers the same columns but runs
  // backwards, so two mirrored rectangles cancel out.
  const Case cases[] = {
      {"doubled", {0, 0, 8, 1}, {0, 0, 4, 1}, {10, 10, 11, 11, 12, 12, 13, 13}},
      {"halved", {0, 0, 2, 1}, {0, 0, 4, 1}, {11, 13, 0, 0, 0, 0, 0, 0}},
      {"mirrored destination", {4, 0, 0, 1}, {0, 0, 4, 1}, {13, 12, 11, 10, 0, 0, 0, 0}},
      {"mirrored source", {0, 0, 4, 1}, {4, 0, 0, 1}, {13, 12, 11, 10, 0, 0, 0, 0}},
      {"both mirrored", {4, 0, 0, 1}, {4, 0, 0, 1}, {10, 11, 12, 13, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bitmap is not filled first: the zeros expected beyond the drawn columns rely on a new
    // bitmap starting out as 0.
    Bitmap dest(8, 1, BMF_8BPP);
    // The engine takes pointers to non-const rectangles, so each case is copied before the call.
    RECTL d = c.dest;
    RECTL s = c.src;
    ASSERT_TRUE(EngStretchBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                              COLORONCOLOR));
    EXPECT_EQ(dest.Row(0), c.row);
  }
  // With a brush and a ROP: the source ANDed with a solid brush.
  EngineBrush brush = EngineBrush::Solid(0x0F);
  Bitmap dest(4, 1, BMF_8BPP);
  RECTL d{0, 0, 4, 1};
  RECTL s{0, 0, 4, 1};
  ASSERT_TRUE(EngStretchBltROP(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                               COLORONCOLOR, brush.get(), 0xC0C0));
  EXPECT_EQ(dest.Row(0), (std::vector<ULONG>{10 & 0x0F, 11 & 0x0F, 12 & 0x0F, 13 & 0x0F}));
}

TEST_F(GdiBltTest, TransfersStayInsideBothBitmapsAndTheClip) {
  Bitmap source(3, 3, BMF_8BPP);
  source.Fill(7);
  Bitmap dest(4, 4, BMF_8BPP);
  // A source point hanging off the source's top-left: only the part that
  // exists is copied; a target beyond the destination is cut.
  RECTL rect{-2, 0, 10, 4};
  // The point belongs to the unclipped left edge of the rectangle, so cutting columns -2 and -1
  // has to move the source along: column 0 reads 0 - (-2) + (-1) = 1.
  POINTL from{-1, 1};
  ASSERT_TRUE(EngBitBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, &rect, &from, nullptr, nullptr, nullptr,
                        0xCCCC));
  // Destination (x, y) reads source (x + 1, y + 1): columns 1-2, rows 1-2.
  EXPECT_EQ(dest.Row(0), (std::vector<ULONG>{7, 7, 0, 0}));
  EXPECT_EQ(dest.Row(1), (std::vector<ULONG>{7, 7, 0, 0}));
  EXPECT_EQ(dest.Row(2), (std::vector<ULONG>{0, 0, 0, 0}));

  Bitmap clipped(4, 2, BMF_8BPP);
  // Two single pixels in opposite corners. Their bounding box is the whole bitmap, so clipping to
  // the bounds instead of to each rectangle would fill everything with 9.
  const RECTL areas[] = {{0, 0, 1, 1}, {3, 1, 4, 2}};
  ClipRegion clip = ClipRegion::Region(areas);
  RECTL all{0, 0, 4, 2};
  EngineBrush brush = EngineBrush::Solid(9);
  // Source and source point may both be null here because 0xF0F0 uses nothing but the brush.
  ASSERT_TRUE(EngBitBlt(clipped.so(), nullptr, nullptr, clip.get(), nullptr, &all, nullptr, nullptr, brush.get(),
                        nullptr, 0xF0F0));
  EXPECT_EQ(clipped.Row(0), (std::vector<ULONG>{9, 0, 0, 0}));
  EXPECT_EQ(clipped.Row(1), (std::vector<ULONG>{0, 0, 0, 9}));

  // A huge stretch with a far-off destination touches only its bitmap.
  RECTL far{-0x7FFFFFFF, -5, 0x7FFFFFFF, 5};
  RECTL s{0, 0, 3, 3};
  EXPECT_TRUE(EngStretchBlt(dest.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &far, &s, nullptr,
                            COLORONCOLOR));
}

TEST_F(GdiBltTest, PlainCopiesGiveTheBytesOfThePixelByPixelTransfer) {
  // A plain source copy (whole rows where it can) against the same transfer
  // made pixel by pixel: under a mask that is all 0, ROP4 0xCCAA (keep the
  // destination where the mask is 1, copy the source where it is 0) copies
  // everywhere through the general path. Every format, each bitmap top-down
  // and bottom-up, across the edges of both bitmaps and the clip.
  enum class Call { kBitBlt, kStretchBlt };
  struct Case {
    const char* name;
    Call call;
    RECTL dest;
    // For EngBitBlt the right and bottom are unused, hence their zeros in the table.
    RECTL src;  // EngBitBlt takes its top-left as the source point
    // An empty list means that no clip object is passed, not a clip that shuts everything out.
    std::vector<RECTL> clip;
  };
  // The cases pair a fast whole-row copy with what could break it: edges cut on either bitmap,
  // several clip rectangles and flipped rectangles. Equal flips on both sides cancel to a plain
  // copy, while a flip on one side has to reverse the rows.
  const Case cases[] = {
      {"inside both bitmaps", Call::kBitBlt, {1, 1, 5, 3}, {2, 1, 0, 0}, {}},
      {"past the destination's right and bottom", Call::kBitBlt, {3, 2, 9, 7}, {0, 0, 0, 0}, {}},
      {"before the destination's left and top", Call::kBitBlt, {-2, -1, 4, 3}, {1, 1, 0, 0}, {}},
      {"before the source's left and top", Call::kBitBlt, {0, 0, 6, 4}, {-2, -1, 0, 0}, {}},
      {"past the source's right and bottom", Call::kBitBlt, {0, 0, 6, 4}, {4, 3, 0, 0}, {}},
      {"one clip rectangle", Call::kBitBlt, {0, 0, 6, 4}, {1, 0, 0, 0}, {{1, 1, 4, 3}}},
      {"clip rectangles over the edges", Call::kBitBlt, {-1, -1, 7, 5}, {0, 0, 0, 0},
       {{-3, -2, 2, 1}, {2, 1, 5, 3}, {4, 3, 9, 8}}},
      {"a stretch to the same size", Call::kStretchBlt, {1, 0, 5, 3}, {2, 1, 6, 4}, {}},
      {"negative heights on both rectangles", Call::kStretchBlt, {1, 3, 5, 0}, {2, 4, 6, 1}, {}},
      {"negative widths on both rectangles", Call::kStretchBlt, {5, 0, 1, 3}, {6, 1, 2, 4}, {}},
      {"a negative height on one rectangle mirrors", Call::kStretchBlt, {1, 3, 5, 0}, {2, 1, 6, 4}, {}},
      {"a stretch across the edges and the clip", Call::kStretchBlt, {-2, -1, 5, 6}, {-1, 0, 6, 7},
       {{0, 0, 3, 2}, {1, 2, 6, 4}}},
  };
  // The transfers cover more than this one pixel, so the comparison depends on the engine taking 0
  // for positions past it as well.
  Bitmap none(1, 1, BMF_1BPP);
  // Runs one case either as the plain copy or as its masked equivalent; the rectangles and the
  // clip are the same for both. Destination and source are separate parameters so that the scroll
  // cases below can pass one surface twice.
  const auto transfer = [&](const Case& c, SURFOBJ* dest, SURFOBJ* src, bool pixel_by_pixel) {
    RECTL d = c.dest;
    RECTL s = c.src;
    POINTL from{c.src.left, c.src.top};
    POINTL mask_from{0, 0};
    SURFOBJ* mask = pixel_by_pixel ? none.so() : nullptr;
    // Declared outside the condition because clip_object points to what the region holds, so the
    // region must live until the engine call returns.
    std::optional<ClipRegion> clip;
    if (!c.clip.empty()) clip = ClipRegion::Region(c.clip);
    CLIPOBJ* clip_object = clip ? clip->get() : nullptr;
    if (c.call == Call::kBitBlt) {
      return EngBitBlt(dest, src, mask, clip_object, nullptr, &d, &from, &mask_from, nullptr, nullptr,
                       pixel_by_pixel ? 0xCCAA : 0xCCCC);
    }
    // EngStretchBlt takes no ROP, so the masked form has to go through EngStretchBltROP. Its brush
    // can be null because neither byte of 0xCCAA uses the pattern.
    if (!pixel_by_pixel) {
      return EngStretchBlt(dest, src, nullptr, clip_object, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR);
    }
    return EngStretchBltROP(dest, src, mask, clip_object, nullptr, nullptr, nullptr, &d, &s, &mask_from, COLORONCOLOR,
                            nullptr, 0xCCAA);
  };
  for (const ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    for (const bool source_top_down : {true, false}) {
      for (const bool dest_top_down : {true, false}) {
        // Seven pixels end inside a byte at 1 and 4 bits per pixel, so copying whole bytes alone
        // would not be enough for these rows.
        Bitmap source(7, 5, format, source_top_down);
        for (LONG y = 0; y < 5; ++y) {
          // The multiplier spreads a different multiple of each pixel's number over the four
          // bytes: pixel (0, 0) is 13 * 0x01030507 = 0x0D27415B. Larger products wrap, which is
          // well defined because the arithmetic is unsigned.
          for (LONG x = 0; x < 7; ++x) source.Set(x, y, (static_cast<ULONG>(x * 37 + y * 101) + 13) * 0x01030507u);
        }
        for (const Case& c : cases) {
          SCOPED_TRACE(testing::Message() << c.name << ", format " << format
                                          << (source_top_down ? "" : ", source bottom-up")
                                          << (dest_top_down ? "" : ", destination bottom-up"));
          Bitmap copied(6, 4, format, dest_top_down);
          Bitmap general(6, 4, format, dest_top_down);
          // Both destinations start with the same nonzero pattern, so pixels outside the transfer
          // compare equal unless one of the paths writes to them.
          copied.Fill(0xA55AA55A);
          general.Fill(0xA55AA55A);
          ASSERT_TRUE(transfer(c, copied.so(), source.so(), false));
          ASSERT_TRUE(transfer(c, general.so(), source.so(), true));
          // The two bitmaps share format and scan order, so their buffers can be compared
          // directly. This also catches a row copy that spills into neighbouring bits of a shared
          // byte or into the padding, which a comparison by pixel could miss.
          EXPECT_EQ(copied.Bytes(), general.Bytes());
        }
      }
    }
  }

  // Within one bitmap (a scroll) both paths read the source as it was
  // before the transfer, whichever way source and destination overlap.
  const Case within[] = {
      {"ahead in the row", Call::kBitBlt, {0, 0, 5, 4}, {1, 0, 0, 0}, {}},
      {"behind in the row", Call::kBitBlt, {1, 0, 6, 4}, {0, 0, 0, 0}, {}},
      {"above and behind", Call::kBitBlt, {1, 1, 6, 4}, {0, 0, 0, 0}, {}},
      {"below and ahead", Call::kBitBlt, {0, 0, 5, 3}, {1, 1, 0, 0}, {}},
  };
  // Encodes the position in the value: 23 is column 3 of row 2. With six columns no two pixels
  // share a value, so a wrong result shows where it was read from.
  const auto original = [](LONG x, LONG y) { return static_cast<ULONG>(x + 10 * y); };
  for (const Case& c : within) {
    for (const bool pixel_by_pixel : {false, true}) {
      SCOPED_TRACE(testing::Message() << "within one bitmap, " << c.name
                                      << (pixel_by_pixel ? ", pixel by pixel" : ", whole rows"));
      Bitmap bitmap(6, 4, BMF_24BPP);
      for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 6; ++x) bitmap.Set(x, y, original(x, y));
      }
      ASSERT_TRUE(transfer(c, bitmap.so(), bitmap.so(), pixel_by_pixel));
      for (LONG y = 0; y < 4; ++y) {
        std::vector<ULONG> expected;
        for (LONG x = 0; x < 6; ++x) {
          // The source area of each case lies within the bitmap, so the expectation needs no
          // clipping: inside the rectangle the shifted original, elsewhere the untouched one. In
          // the last case pixel (0, 0) expects original(1, 1) = 11.
          const bool inside = x >= c.dest.left && x < c.dest.right && y >= c.dest.top && y < c.dest.bottom;
          expected.push_back(inside ? original(x - c.dest.left + c.src.left, y - c.dest.top + c.src.top)
                                    : original(x, y));
        }
        EXPECT_EQ(bitmap.Row(y), expected) << "row " << y;
      }
    }
  }
}

TEST_F(GdiBltTest, RefusesWhatItCannotDraw) {
  Bitmap dest(4, 4, BMF_24BPP);
  Bitmap source(4, 4, BMF_24BPP);
  RECTL rect{0, 0, 4, 4};
  POINTL from{0, 0};
  // A plain copy of the structure: its fields are those of a valid surface, but it is not the
  // object the engine handed out, so the fields alone cannot justify accepting it.
  SURFOBJ stranger = *source.so();
  // Declared before the brush that is given its pointer, so it is destroyed after that brush.
  Translation table = Translation::Table({0, 0xFFFFFF});
  EngineBrush pattern_less = EngineBrush::Pattern(nullptr, table.get());
  struct Case {
    const char* name;
    SURFOBJ* source;
    POINTL* point;
    BRUSHOBJ* brush;
    ROP4 rop4;
  };
  // Each entry leaves out or spoils one thing its ROP needs. The pattern cases may pass a null
  // source and point, because 0xF0F0 reads neither, so the brush is what gets them refused.
  const Case cases[] = {
      {"source rop without a source", nullptr, &from, nullptr, 0xCCCC},
      {"source rop without a point", source.so(), nullptr, nullptr, 0xCCCC},
      {"a surface the engine did not make", &stranger, &from, nullptr, 0xCCCC},
      {"pattern rop without a brush", nullptr, nullptr, nullptr, 0xF0F0},
      {"pattern brush without a pattern", nullptr, nullptr, pattern_less.get(), 0xF0F0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(EngBitBlt(dest.so(), c.source, nullptr, nullptr, nullptr, &rect, c.point, nullptr, c.brush, nullptr,
                           c.rop4));
  }
  RECTL src{0, 0, 4, 4};
  EXPECT_FALSE(EngStretchBlt(dest.so(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &src, nullptr,
                             COLORONCOLOR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A device whose DrvCopyBits records what the engine hands it.
struct CopyCall {
  bool to_device;
  RECTL rect;
  POINTL point;
  std::vector<ULONG> first_row;
};
// The hook is a plain function with no context argument, so its records need static storage. They
// outlive a test run, and a test has to clear them first.
std::vector<CopyCall>& CopyCalls() {
  static std::vector<CopyCall> calls;
  return calls;
}
// Serves both directions and tells them apart by the destination: a device surface means the
// engine is writing its result, anything else that it is reading device pixels back.
BOOL RecordingCopyBits(SURFOBJ* dest, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* rect, POINTL* point) {
  const bool to_device = dest->iType == STYPE_DEVICE;
  CopyCall call{to_device, *rect, *point, {}};
  if (to_device) {
    // Takes the full width of the bitmap the engine passes, so the length of first_row also shows
    // how wide that bitmap is.
    for (LONG x = 0; x < src->sizlBitmap.cx; ++x) {
      ULONG value = 0;
      standin::gdi::ReadPixel(src, x, 0, &value);
      call.first_row.push_back(value);
    }
  } else {
    EngEraseSurface(dest, rect, 0xFFFFFF);  // the device reads back white
  }
  CopyCalls().push_back(call);
  return TRUE;
}

TEST_F(GdiBltTest, DeviceSurfaceIsDrawnThroughItsCopyHook) {
  CopyCalls().clear();
  standin::gdi::HookTable hooks{};
  // The step through void (*)() is the form GCC accepts without a function type warning. The
  // pointer must be turned back into the hook's real type before it is called.
  hooks[INDEX_DrvCopyBits] = reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&RecordingCopyBits));
  // Its address just serves as a non-null device handle; the recording hook never looks at it.
  int pdev_dummy = 0;
  HDEV hdev = standin::gdi::CreateDevice(hooks, reinterpret_cast<DHPDEV>(&pdev_dummy));
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{100, 50}, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(device, hdev, HOOK_COPYBITS));
  SURFOBJ* so = EngLockSurface(device);

  Bitmap source(2, 1, BMF_24BPP);
  source.Set(0, 0, 0x102030);
  source.Set(1, 0, 0x405060);
  // Six columns from two source pixels, each repeated three times: 97 to 99 show 0x102030 and 100
  // to 102 would show 0x405060, but the surface ends at 100.
  RECTL d{97, 10, 103, 11};  // runs off the right edge
  RECTL s{0, 0, 2, 1};
  ASSERT_TRUE(EngStretchBlt(so, source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
  // Two calls are expected, in this order: the engine reads the target area from the device, draws
  // into that bitmap and writes it back. It is an ASSERT because the lines below index both
  // records.
  ASSERT_EQ(CopyCalls().size(), 2u);
  EXPECT_FALSE(CopyCalls()[0].to_device);
  EXPECT_EQ(CopyCalls()[0].point.x, 97);
  EXPECT_EQ(CopyCalls()[0].point.y, 10);
  EXPECT_TRUE(CopyCalls()[1].to_device);
  EXPECT_EQ(CopyCalls()[1].rect.left, 97);
  EXPECT_EQ(CopyCalls()[1].rect.right, 100);
  // Three equal pixels show that the scale comes from the full width of 6. Scaling to the clipped
  // width of 3 would have brought 0x405060 into the row.
  EXPECT_EQ(CopyCalls()[1].first_row, (std::vector<ULONG>{0x102030, 0x102030, 0x102030}));

  // A device that does not hook DrvCopyBits cannot be drawn on.
  HDEV bare = standin::gdi::CreateDevice(standin::gdi::HookTable{}, reinterpret_cast<DHPDEV>(&pdev_dummy));
  // Moves the same surface to a device with an empty hook table and no hook flags, so the missing
  // hook is what changes from the drawing call above.
  ASSERT_TRUE(EngAssociateSurface(device, bare, 0));
  EXPECT_FALSE(EngStretchBlt(so, source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                             COLORONCOLOR));
  // The surface is unlocked and deleted before the devices, since it is still associated with one
  // of them.
  EngUnlockSurface(so);
  EngDeleteSurface(device);
  standin::gdi::DeleteDevice(hdev);
  standin::gdi::DeleteDevice(bare);
}

}  // namespace

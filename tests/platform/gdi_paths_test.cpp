// The engine's own path drawing: fills and strokes on engine bitmaps, and
// on device surfaces broken down into rectangles that the device's blit
// hooks paint.
#include <cstring>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

using standin::gdi::ClipRegion;
using standin::gdi::EngineBrush;
using standin::gdi::EnginePath;
using standin::gdi::EngineTransform;
using P = EnginePath;

constexpr LONG kWidth = 16;
constexpr LONG kHeight = 8;

// What the device's DrvBitBlt was handed.
struct BlitCall {
  RECTL rect;
  ROP4 rop4;
  BRUSHOBJ* brush;
  POINTL brush_origin;
  bool with_source_or_clip;
};
std::vector<BlitCall>& BlitCalls() {
  static std::vector<BlitCall> calls;
  return calls;
}
// Calls after which the hook fails; negative: never.
int& BlitFailsAfter() {
  static int calls = -1;
  return calls;
}
BOOL RecordingBitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ*, RECTL* rect, POINTL*, POINTL*,
                     BRUSHOBJ* brush, POINTL* origin, ROP4 rop4) {
  if (BlitFailsAfter() >= 0 && static_cast<int>(BlitCalls().size()) >= BlitFailsAfter()) return FALSE;
  BlitCalls().push_back({*rect, rop4, brush, origin != nullptr ? *origin : POINTL{-1, -1},
                         src != nullptr || mask != nullptr || clip != nullptr});
  return TRUE;
}

// A device's memory behind its DrvCopyBits: reads give it back, writes
// store into it.
SURFOBJ*& DeviceMemory() {
  static SURFOBJ* memory = nullptr;
  return memory;
}
BOOL MemoryCopyBits(SURFOBJ* dest, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ*, RECTL* rect, POINTL* point) {
  if (dest->iType == STYPE_DEVICE) return EngCopyBits(DeviceMemory(), src, clip, nullptr, rect, point);
  return EngCopyBits(dest, DeviceMemory(), nullptr, nullptr, rect, point);
}

PFN AsPfn(auto function) { return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(function)); }

class GdiPathsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    handle_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
    ASSERT_NE(handle_, nullptr);
    so_ = EngLockSurface(handle_);
    BlitCalls().clear();
    BlitFailsAfter() = -1;
  }
  void TearDown() override {
    if (device_so_ != nullptr) EngUnlockSurface(device_so_);
    if (device_ != nullptr) EngDeleteSurface(device_);
    if (hdev_ != nullptr) standin::gdi::DeleteDevice(hdev_);
    EngUnlockSurface(so_);
    EngDeleteSurface(handle_);
    MachineRootTest::TearDown();
  }
  // A device surface of the bitmap's size whose device hooks the given blits.
  SURFOBJ* Device(bool bit_blt, bool copy_bits) {
    standin::gdi::HookTable hooks{};
    if (bit_blt) hooks[INDEX_DrvBitBlt] = AsPfn(&RecordingBitBlt);
    if (copy_bits) hooks[INDEX_DrvCopyBits] = AsPfn(&MemoryCopyBits);
    hdev_ = standin::gdi::CreateDevice(hooks, reinterpret_cast<DHPDEV>(&pdev_dummy_));
    device_ = EngCreateDeviceSurface(nullptr, SIZEL{kWidth, kHeight}, BMF_8BPP);
    EXPECT_TRUE(EngAssociateSurface(device_, hdev_, (bit_blt ? HOOK_BITBLT : 0) | (copy_bits ? HOOK_COPYBITS : 0)));
    device_so_ = EngLockSurface(device_);
    return device_so_;
  }
  void Clear() {
    RECTL all{0, 0, kWidth, kHeight};
    ASSERT_TRUE(EngEraseSurface(so_, &all, 0));
  }
  // A bitmap as text, one line a row: '#' where a pixel is not 0.
  static std::string Picture(SURFOBJ* so) {
    std::string text;
    for (LONG y = 0; y < kHeight; ++y) {
      for (LONG x = 0; x < kWidth; ++x) {
        ULONG value = 0;
        standin::gdi::ReadPixel(so, x, y, &value);
        text += value != 0 ? '#' : '.';
      }
      text += '\n';
    }
    return text;
  }
  // The rectangles the device was asked to paint, as the same text; a
  // pixel painted twice shows as '2'.
  static std::string Painted() {
    std::string text;
    for (LONG y = 0; y < kHeight; ++y) {
      for (LONG x = 0; x < kWidth; ++x) {
        int count = 0;
        for (const BlitCall& call : BlitCalls()) {
          count += x >= call.rect.left && x < call.rect.right && y >= call.rect.top && y < call.rect.bottom;
        }
        text += count == 0 ? '.' : count == 1 ? '#' : '2';
      }
      text += '\n';
    }
    return text;
  }

  HSURF handle_ = nullptr;
  SURFOBJ* so_ = nullptr;
  int pdev_dummy_ = 0;
  HDEV hdev_ = nullptr;
  HSURF device_ = nullptr;
  SURFOBJ* device_so_ = nullptr;
};

// Two squares, the second inside the first, drawn the same way round.
EnginePath Nested() {
  EnginePath path;
  for (LONG inset : {0, 2}) {
    path.MoveTo(P::Point(1 + inset, 1 + inset));
    path.LineTo(P::Point(9 - inset, 1 + inset));
    path.LineTo(P::Point(9 - inset, 7 - inset));
    path.LineTo(P::Point(1 + inset, 7 - inset));
    path.CloseFigure();
  }
  return path;
}

// A diagonal, a line beyond both sides of the bitmap and a curve.
EnginePath Strokes() {
  EnginePath path;
  path.MoveTo(P::Point(0, 0));
  path.LineTo(P::Point(3, 3));
  path.MoveTo(P::Point(-100000, 6));
  path.LineTo(P::Point(100000, 6));  // cut to the bitmap
  path.MoveTo(P::Point(8, 1));
  path.BezierTo(P::Point(12, 1), P::Point(14, 3), P::Point(14, 5));
  return path;
}

LINEATTRS GeometricPen(float width, ULONG cap) {
  LINEATTRS line{};
  line.fl = LA_GEOMETRIC;
  line.iEndCap = cap;
  line.elWidth.e = width;
  return line;
}

TEST_F(GdiPathsTest, FillModesAndClipOnBitmapsAndDevicesAlike) {
  const EnginePath path = Nested();
  const EngineBrush brush = EngineBrush::Solid(200);
  struct Case {
    const char* name;
    FLONG mode;
    bool clipped;
    const char* picture;
    size_t device_rectangles;
  };
  const Case cases[] = {
      {"winding", FP_WINDINGMODE, false,
       "................\n.########.......\n.########.......\n.########.......\n.########.......\n"
       ".########.......\n.########.......\n................\n",
       1},
      {"alternate", FP_ALTERNATEMODE, false,
       "................\n.########.......\n.########.......\n.##....##.......\n.##....##.......\n"
       ".########.......\n.########.......\n................\n",
       4},
      {"clipped", FP_WINDINGMODE, true,
       "................\n................\n................\n................\n.####...........\n"
       ".####...........\n.####...........\n................\n",
       1},
  };
  const ClipRegion clip = ClipRegion::Rectangle(RECTL{0, 4, 5, 8});
  SURFOBJ* device = Device(true, false);
  POINTL origin{3, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    CLIPOBJ* pco = c.clipped ? clip.get() : nullptr;
    EXPECT_TRUE(EngFillPath(so_, path.get(), pco, brush.get(), nullptr, 0x0D0D, c.mode));
    EXPECT_EQ(Picture(so_), c.picture);

    // The device gets the same pixels, once each, as few rectangles, with
    // the brush and the pattern-copy ROP of the copy mix.
    BlitCalls().clear();
    EXPECT_TRUE(EngFillPath(device, path.get(), pco, brush.get(), &origin, 0x0D0D, c.mode));
    EXPECT_EQ(Painted(), c.picture);
    EXPECT_EQ(BlitCalls().size(), c.device_rectangles);
    for (const BlitCall& call : BlitCalls()) {
      EXPECT_EQ(call.rop4, 0xF0F0u);
      EXPECT_EQ(call.brush, brush.get());
      EXPECT_EQ(call.brush_origin.x, 3);
      EXPECT_FALSE(call.with_source_or_clip);
    }
  }
}

TEST_F(GdiPathsTest, ThinAndWideStrokesOnBitmapsAndDevicesAlike) {
  const EnginePath path = Strokes();
  const EngineBrush brush = EngineBrush::Solid(1);
  const EngineTransform doubled(XFORML{2, 0, 0, 2, 0, 0});
  LINEATTRS cosmetic{};
  LINEATTRS butt = GeometricPen(3, ENDCAP_BUTT);
  LINEATTRS round_half = GeometricPen(1.5f, ENDCAP_ROUND);  // 3 pixels through the transform
  LINEATTRS hairline = GeometricPen(1, ENDCAP_SQUARE);      // thinner than 1.5 pixels: one pixel
  struct Case {
    const char* name;
    LINEATTRS* line;
    XFORMOBJ* transform;
    const char* picture;
  };
  const char* thin =
      "#...............\n.#......#####...\n..#.........##..\n...#.........#..\n.............#..\n"
      "..............#.\n################\n................\n";
  const Case cases[] = {
      {"cosmetic", &cosmetic, nullptr, thin},
      {"hairline", &hairline, nullptr, thin},
      // Three rows about the horizontal line; the diagonal ends square.
      {"three pixels, butt ends", &butt, nullptr,
       "###....######...\n####...#######..\n###......######.\n.#..........###.\n################\n"
       "################\n################\n................\n"},
      // The same, with the diagonal's end rounded.
      {"three pixels through the transform, round ends", &round_half, doubled.get(),
       "###....######...\n####...#######..\n####.....######.\n.###........###.\n################\n"
       "################\n################\n................\n"},
  };
  SURFOBJ* device = Device(true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    EXPECT_TRUE(EngStrokePath(so_, path.get(), nullptr, c.transform, brush.get(), nullptr, c.line, 0x0D0D));
    EXPECT_EQ(Picture(so_), c.picture);
    BlitCalls().clear();
    EXPECT_TRUE(EngStrokePath(device, path.get(), nullptr, c.transform, brush.get(), nullptr, c.line, 0x0D0D));
    EXPECT_EQ(Painted(), c.picture);
  }
}

TEST_F(GdiPathsTest, MixesBecomeRop4sOnTheDevice) {
  const EnginePath path = Nested();
  const EngineBrush brush = EngineBrush::Solid(7);
  SURFOBJ* device = Device(true, false);
  struct Case {
    MIX mix;
    bool refused;
    ROP4 rop4;
  };
  const Case cases[] = {
      {0x0D0D, false, 0xF0F0}, {0x0606, false, 0x5555}, {0x0707, false, 0x5A5A}, {0x0D07, false, 0xF05A},
      {0x0001, false, 0x0000}, {0x0010, false, 0xFFFF}, {0x000A, false, 0xA5A5}, {0x0000, true, 0},
      {0x0D11, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix);
    BlitCalls().clear();
    const BOOL drawn = EngFillPath(device, path.get(), nullptr, brush.get(), nullptr, c.mix, FP_WINDINGMODE);
    if (c.refused) {
      EXPECT_FALSE(drawn);
      EXPECT_TRUE(BlitCalls().empty());
      continue;
    }
    EXPECT_TRUE(drawn);
    ASSERT_EQ(BlitCalls().size(), 1u);
    EXPECT_EQ(BlitCalls()[0].rop4, c.rop4);
  }
  // The mix that leaves the destination alone paints nothing.
  BlitCalls().clear();
  EXPECT_TRUE(EngFillPath(device, path.get(), nullptr, brush.get(), nullptr, 0x0B0B, FP_WINDINGMODE));
  EXPECT_TRUE(BlitCalls().empty());
}

TEST_F(GdiPathsTest, DeviceWithoutBitBltIsPaintedThroughItsCopyHook) {
  // The device's memory is an engine bitmap behind its DrvCopyBits.
  RECTL all{0, 0, kWidth, kHeight};
  ASSERT_TRUE(EngEraseSurface(so_, &all, 100));
  DeviceMemory() = so_;
  SURFOBJ* device = Device(false, true);
  const EnginePath path = Nested();
  const EngineBrush brush = EngineBrush::Solid(9);
  const EngineBrush hatch = EngineBrush::Hatch(HS_HORIZONTAL, nullptr);
  LINEATTRS line{};
  EXPECT_TRUE(EngStrokeAndFillPath(device, path.get(), nullptr, nullptr, brush.get(), &line, hatch.get(), nullptr,
                                   0x0D0D, FP_ALTERNATEMODE));
  // The hatch fills the ring (row 4 is a black hatch line, row 3 white
  // between the lines), then the outlines are stroked in 9.
  auto row = [&](LONG y) {
    std::string values;
    for (LONG x = 0; x < 11; ++x) {
      ULONG value = 0;
      standin::gdi::ReadPixel(so_, x, y, &value);
      values += std::to_string(value) + " ";
    }
    return values;
  };
  EXPECT_EQ(row(4), "100 9 0 9 100 100 100 9 0 9 100 ");
  EXPECT_EQ(row(3), "100 9 255 9 9 9 9 9 255 9 100 ");
  DeviceMemory() = nullptr;
}

TEST_F(GdiPathsTest, FailuresAndRefusals) {
  const EnginePath path = Nested();
  const EngineBrush brush = EngineBrush::Solid(1);
  LINEATTRS line{};

  // A hook that fails ends the call at once.
  SURFOBJ* device = Device(true, false);
  BlitFailsAfter() = 1;
  EXPECT_FALSE(EngFillPath(device, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(BlitCalls().size(), 1u);
  BlitFailsAfter() = -1;

  // On a bitmap, a pattern brush and other mixes are left to someone else;
  // a device that hooks no blit cannot be painted; foreign objects are
  // refused.
  const EngineBrush hatch = EngineBrush::Hatch(HS_CROSS, nullptr);
  EXPECT_FALSE(EngStrokePath(so_, path.get(), nullptr, nullptr, hatch.get(), nullptr, &line, 0x0D0D));
  EXPECT_FALSE(EngFillPath(so_, path.get(), nullptr, brush.get(), nullptr, 0x0D06, 0));
  HDEV bare = standin::gdi::CreateDevice(standin::gdi::HookTable{}, reinterpret_cast<DHPDEV>(&pdev_dummy_));
  HSURF plain = EngCreateDeviceSurface(nullptr, SIZEL{16, 8}, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(plain, bare, 0));
  SURFOBJ* plain_so = EngLockSurface(plain);
  EXPECT_FALSE(EngFillPath(plain_so, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, 0));
  EngUnlockSurface(plain_so);
  EngDeleteSurface(plain);
  standin::gdi::DeleteDevice(bare);
  PATHOBJ foreign{};
  BRUSHOBJ foreign_pattern{};
  foreign_pattern.iSolidColor = 0xFFFFFFFF;
  XFORMOBJ foreign_transform{};
  LINEATTRS wide = GeometricPen(4, ENDCAP_ROUND);
  for (SURFOBJ* target : {so_, device}) {
    EXPECT_FALSE(EngStrokeAndFillPath(target, &foreign, nullptr, nullptr, brush.get(), &line, brush.get(), nullptr,
                                      0x0D0D, 0));
    EXPECT_FALSE(EngStrokePath(target, path.get(), nullptr, &foreign_transform, brush.get(), nullptr, &wide, 0x0D0D));
  }
  EXPECT_FALSE(EngFillPath(device, path.get(), nullptr, &foreign_pattern, nullptr, 0x0D0D, 0));
  EXPECT_FALSE(EngFillPath(device, path.get(), nullptr, nullptr, nullptr, 0x0D0D, 0));
  EXPECT_EQ(BlitCalls().size(), 1u);

  // Coordinates at the ends of the fixed-point range stay inside the
  // surface and draw what lies on it.
  EnginePath huge;
  huge.MoveTo(POINTFIX{INT32_MIN, INT32_MIN});
  huge.LineTo(POINTFIX{INT32_MAX, INT32_MIN});
  huge.LineTo(POINTFIX{INT32_MAX, INT32_MAX});
  huge.LineTo(POINTFIX{INT32_MIN, INT32_MAX});
  huge.CloseFigure();
  Clear();
  EXPECT_TRUE(EngFillPath(so_, huge.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
  EXPECT_EQ(Picture(so_).find('.'), std::string::npos);
}

}  // namespace

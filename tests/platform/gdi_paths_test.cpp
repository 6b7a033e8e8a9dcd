// The engine's own path drawing and the colour-management stand-in.
#include <cstring>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/icm/icm.h"
#include "platform/kernel/kernel.h"

namespace {

using standin::gdi::ClipRegion;
using standin::gdi::EngineBrush;
using standin::gdi::EnginePath;
using P = EnginePath;

class GdiPathsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    handle_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{16, 8}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
    ASSERT_NE(handle_, nullptr);
    so_ = EngLockSurface(handle_);
  }
  void TearDown() override {
    EngUnlockSurface(so_);
    EngDeleteSurface(handle_);
    MachineRootTest::TearDown();
  }
  // The bitmap as text, one line a row: '#' where a pixel is not 0.
  std::string Picture() const {
    std::string text;
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 16; ++x) {
        ULONG value = 0;
        standin::gdi::ReadPixel(so_, x, y, &value);
        text += value != 0 ? '#' : '.';
      }
      text += '\n';
    }
    return text;
  }
  HSURF handle_ = nullptr;
  SURFOBJ* so_ = nullptr;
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

TEST_F(GdiPathsTest, FillModesAndClip) {
  const EnginePath path = Nested();
  const EngineBrush brush = EngineBrush::Solid(200);
  struct Case {
    const char* name;
    FLONG mode;
    bool clipped;
    const char* picture;
  };
  const Case cases[] = {
      {"winding", FP_WINDINGMODE, false,
       "................\n.########.......\n.########.......\n.########.......\n.########.......\n"
       ".########.......\n.########.......\n................\n"},
      {"alternate", FP_ALTERNATEMODE, false,
       "................\n.########.......\n.########.......\n.##....##.......\n.##....##.......\n"
       ".########.......\n.########.......\n................\n"},
      {"clipped", FP_WINDINGMODE, true,
       "................\n................\n................\n................\n.####...........\n"
       ".####...........\n.####...........\n................\n"},
  };
  const ClipRegion clip = ClipRegion::Rectangle(RECTL{0, 4, 5, 8});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECTL all{0, 0, 16, 8};
    ASSERT_TRUE(EngEraseSurface(so_, &all, 0));
    EXPECT_TRUE(EngFillPath(so_, path.get(), c.clipped ? clip.get() : nullptr, brush.get(), nullptr, 0x0D0D, c.mode));
    EXPECT_EQ(Picture(), c.picture);
  }
}

TEST_F(GdiPathsTest, StrokesAndRefusals) {
  EnginePath path;
  path.MoveTo(P::Point(0, 0));
  path.LineTo(P::Point(3, 3));
  path.MoveTo(P::Point(-100000, 6));
  path.LineTo(P::Point(100000, 6));  // cut to the bitmap
  const EngineBrush brush = EngineBrush::Solid(1);
  LINEATTRS line{};
  EXPECT_TRUE(EngStrokePath(so_, path.get(), nullptr, nullptr, brush.get(), nullptr, &line, 0x0D0D));
  EXPECT_EQ(Picture(),
            "#...............\n.#..............\n..#.............\n...#............\n................\n"
            "................\n################\n................\n");

  // A pattern brush, another mix, a device surface or a foreign path are
  // left to someone else.
  const EngineBrush hatch = EngineBrush::Hatch(HS_CROSS, nullptr);
  EXPECT_FALSE(EngStrokePath(so_, path.get(), nullptr, nullptr, hatch.get(), nullptr, &line, 0x0D0D));
  EXPECT_FALSE(EngFillPath(so_, path.get(), nullptr, brush.get(), nullptr, 0x0D06, 0));
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{16, 8}, BMF_24BPP);
  SURFOBJ* device_so = EngLockSurface(device);
  EXPECT_FALSE(EngFillPath(device_so, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, 0));
  EngUnlockSurface(device_so);
  EngDeleteSurface(device);
  PATHOBJ foreign{};
  EXPECT_FALSE(EngStrokeAndFillPath(so_, &foreign, nullptr, nullptr, brush.get(), &line, brush.get(), nullptr,
                                    0x0D0D, 0));
}

// A minimal grey display profile: header, one curve.
std::vector<uint8_t> GreyProfile(const char* tag) {
  std::vector<uint8_t> p(128 + 4 + 12 + 16, 0);
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  be32(0, static_cast<uint32_t>(p.size()));
  p[8] = 2;
  std::memcpy(&p[12], "mntr", 4);
  std::memcpy(&p[16], "GRAY", 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  be32(128, 1);
  std::memcpy(&p[132], tag, 4);
  be32(136, 144);
  be32(140, 16);
  std::memcpy(&p[144], "curv", 4);
  return p;
}

TEST_F(GdiPathsTest, ColourProfilesAndTransforms) {
  LOGCOLORSPACEW space{};
  space.lcsSignature = LCS_SIGNATURE;
  space.lcsVersion = 0x400;
  space.lcsSize = sizeof(space);
  space.lcsCSType = LCS_sRGB;

  std::vector<uint8_t> grey = GreyProfile("kTRC");
  PROFILE profile{PROFILE_MEMBUFFER, grey.data(), static_cast<DWORD>(grey.size())};
  HPROFILE opened = OpenColorProfileW(&profile, PROFILE_READ, 1, 3);
  ASSERT_NE(opened, nullptr);
  HTRANSFORM transform = CreateColorTransformW(&space, opened, nullptr, BEST_MODE);
  EXPECT_NE(transform, nullptr);

  // A profile without a curve opens but takes no colours in; a bad colour
  // space or a closed profile makes no transform.
  std::vector<uint8_t> described = GreyProfile("desc");
  PROFILE other{PROFILE_MEMBUFFER, described.data(), static_cast<DWORD>(described.size())};
  HPROFILE without_curve = OpenColorProfileW(&other, PROFILE_READ, 1, 3);
  ASSERT_NE(without_curve, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateColorTransformW(&space, without_curve, nullptr, BEST_MODE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);
  LOGCOLORSPACEW unsigned_space = space;
  unsigned_space.lcsSignature = 0;
  EXPECT_EQ(CreateColorTransformW(&unsigned_space, opened, nullptr, BEST_MODE), nullptr);
  EXPECT_TRUE(CloseColorProfile(without_curve));
  SetLastError(0);
  EXPECT_EQ(CreateColorTransformW(&space, without_curve, nullptr, BEST_MODE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Profiles that do not open.
  PROFILE by_name{PROFILE_FILENAME, grey.data(), static_cast<DWORD>(grey.size())};
  EXPECT_EQ(OpenColorProfileW(&by_name, PROFILE_READ, 1, 3), nullptr);
  PROFILE short_data{PROFILE_MEMBUFFER, grey.data(), 131};
  EXPECT_EQ(OpenColorProfileW(&short_data, PROFILE_READ, 1, 3), nullptr);
  std::vector<uint8_t> overlapping = grey;
  overlapping[139] = 140;  // the curve starts inside the tag table
  PROFILE bad{PROFILE_MEMBUFFER, overlapping.data(), static_cast<DWORD>(overlapping.size())};
  SetLastError(0);
  EXPECT_EQ(OpenColorProfileW(&bad, PROFILE_READ, 1, 3), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);

  EXPECT_TRUE(DeleteColorTransform(transform));
  EXPECT_FALSE(DeleteColorTransform(transform));
  EXPECT_TRUE(CloseColorProfile(opened));
  EXPECT_FALSE(CloseColorProfile(opened));
}

}  // namespace

// The device's colour transforms: made by the colour-management stand-in
// for the destination profile the engine gives, one kept at a time, and
// given back when deleted; corrupt profiles make none.
#include <cstring>
#include <vector>

#include "code64/gr64/colours.h"
#include "render_fixture.h"
// After the platform's headers: it defines TRUE and FALSE as macros.
#include <lcms2.h>

namespace tqdx::test {
namespace {

std::vector<uint8_t> Saved(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> GreyProfile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  std::vector<uint8_t> bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// The offset of a tag's element; 0 when the profile has none.
size_t TagOffset(const std::vector<uint8_t>& p, const char* tag) {
  auto be32 = [&](size_t at) {
    return (uint32_t{p[at]} << 24) | (uint32_t{p[at + 1]} << 16) | (uint32_t{p[at + 2]} << 8) | p[at + 3];
  };
  for (uint32_t i = 0; i < be32(128); ++i) {
    if (std::memcmp(&p[132 + 12 * i], tag, 4) == 0) return be32(136 + 12 * i);
  }
  return 0;
}

LOGCOLORSPACEW SrgbSpace() {
  LOGCOLORSPACEW space{};
  space.lcsSignature = LCS_SIGNATURE;
  space.lcsVersion = 0x400;
  space.lcsSize = sizeof(space);
  space.lcsCSType = LCS_sRGB;
  return space;
}

class ColoursIcmTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    profiles_ = standin::icm::LiveProfileCount();
    transforms_ = standin::icm::LiveTransformCount();
  }
  HANDLE Create(DHPDEV dhpdev, std::vector<uint8_t>& profile) {
    LOGCOLORSPACEW space = SrgbSpace();
    return DrvIcmCreateColorTransform(dhpdev, &space, nullptr, 0, profile.data(), static_cast<ULONG>(profile.size()),
                                      nullptr, 0, 0);
  }
  void ExpectNothingKept() {
    EXPECT_EQ(standin::icm::LiveProfileCount(), profiles_);
    EXPECT_EQ(standin::icm::LiveTransformCount(), transforms_);
  }
  size_t profiles_ = 0;
  size_t transforms_ = 0;
};

TEST_F(ColoursIcmTest, CreateAndDeleteWithARealAndACorruptProfile) {
  TestDevice& device = Enable(A4Monochrome());
  ASSERT_NE(device.pdev, nullptr);
  const auto dhpdev = reinterpret_cast<DHPDEV>(device.pdev);
  std::vector<uint8_t> srgb = Saved(cmsCreate_sRGBProfile());
  std::vector<uint8_t> grey = GreyProfile();
  ASSERT_FALSE(srgb.empty());

  // A real profile gives a transform the engine can translate through.
  HANDLE first = Create(dhpdev, srgb);
  ASSERT_NE(first, nullptr);
  COLOR in{};
  in.rgb = RGBCOLOR{65535, 0, 0};
  COLOR out{};
  ASSERT_TRUE(TranslateColors(first, &in, 1, COLOR_RGB, &out, COLOR_RGB));
  EXPECT_GT(out.rgb.red, 65000);
  EXPECT_LT(out.rgb.green, 600);

  // A second create replaces the first: one transform and one profile kept.
  HANDLE second = Create(dhpdev, grey);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(standin::icm::LiveTransformCount(), transforms_ + 1);
  EXPECT_EQ(standin::icm::LiveProfileCount(), profiles_ + 1);
  EXPECT_FALSE(TranslateColors(first, &in, 1, COLOR_RGB, &out, COLOR_RGB));
  in.rgb = RGBCOLOR{65535, 65535, 65535};
  ASSERT_TRUE(TranslateColors(second, &in, 1, COLOR_RGB, &out, COLOR_GRAY));
  EXPECT_GT(out.gray.gray, 65000);

  // Delete gives both back whatever handle the engine passes.
  EXPECT_TRUE(DrvIcmDeleteColorTransform(dhpdev, nullptr));
  ExpectNothingKept();
  EXPECT_FALSE(TranslateColors(second, &in, 1, COLOR_RGB, &out, COLOR_GRAY));

  // Corrupt profiles: broken in structure, and structurally sound with a
  // curve no one can read. Nothing is made and nothing is kept.
  std::vector<uint8_t> bad_signature = srgb;
  bad_signature[36] = 'x';
  std::vector<uint8_t> unreadable_curve = grey;
  const size_t curve = TagOffset(grey, "kTRC");
  ASSERT_NE(curve, 0u);
  unreadable_curve[curve] = 'z';
  std::vector<uint8_t> truncated(srgb.begin(), srgb.begin() + 100);
  for (std::vector<uint8_t>* corrupt : {&bad_signature, &unreadable_curve, &truncated}) {
    SCOPED_TRACE(corrupt == &bad_signature ? "signature" : corrupt == &truncated ? "truncated" : "curve");
    EXPECT_EQ(Create(dhpdev, *corrupt), nullptr);
    ExpectNothingKept();
  }
  std::vector<uint8_t> none;
  EXPECT_EQ(Create(dhpdev, none), nullptr);
  EXPECT_TRUE(DrvIcmDeleteColorTransform(dhpdev, nullptr));

  // A device that is not one.
  SetLastError(0);
  EXPECT_EQ(Create(nullptr, srgb), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DrvIcmDeleteColorTransform(nullptr, nullptr));
  ExpectNothingKept();
}

}  // namespace
}  // namespace tqdx::test

// Colour management of the stand-in: real profiles (made with LittleCMS)
// open from memory and from files, corrupt ones are refused, and transforms
// from a logical colour space translate colours and bitmaps.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/icm/icm.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
// After the platform's headers: it defines TRUE and FALSE as macros.
#include <lcms2.h>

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

std::vector<uint8_t> SrgbProfile() { return Saved(cmsCreate_sRGBProfile()); }

std::vector<uint8_t> GreyProfile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  std::vector<uint8_t> bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

uint32_t Be32(const std::vector<uint8_t>& p, size_t at) {
  return (uint32_t{p[at]} << 24) | (uint32_t{p[at + 1]} << 16) | (uint32_t{p[at + 2]} << 8) | p[at + 3];
}

// Where the tag table entry of a tag lies; 0 when the profile has none.
size_t TagEntry(const std::vector<uint8_t>& p, const char* tag) {
  for (uint32_t i = 0; i < Be32(p, 128); ++i) {
    if (std::memcmp(&p[132 + 12 * i], tag, 4) == 0) return 132 + 12 * i;
  }
  return 0;
}

LOGCOLORSPACEW Space(LONG type = LCS_sRGB) {
  LOGCOLORSPACEW space{};
  space.lcsSignature = LCS_SIGNATURE;
  space.lcsVersion = 0x400;
  space.lcsSize = sizeof(space);
  space.lcsCSType = type;
  space.lcsIntent = LCS_GM_IMAGES;
  return space;
}

HPROFILE OpenBytes(std::vector<uint8_t>& bytes) {
  PROFILE profile{PROFILE_MEMBUFFER, bytes.data(), static_cast<DWORD>(bytes.size())};
  return OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

HPROFILE OpenFile(const std::u16string& name) {
  PROFILE profile{PROFILE_FILENAME, const_cast<char16_t*>(name.c_str()),
                  static_cast<DWORD>((name.size() + 1) * sizeof(char16_t))};
  return OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

RGBCOLOR Rgb(WORD r, WORD g, WORD b) { return RGBCOLOR{r, g, b}; }

class IcmTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    profiles_ = standin::icm::LiveProfileCount();
    transforms_ = standin::icm::LiveTransformCount();
  }
  void TearDown() override {
    EXPECT_EQ(standin::icm::LiveProfileCount(), profiles_);
    EXPECT_EQ(standin::icm::LiveTransformCount(), transforms_);
    MachineRootTest::TearDown();
  }
  // One colour through a transform.
  static COLOR Translate(HTRANSFORM transform, RGBCOLOR rgb, COLORTYPE output) {
    COLOR in{};
    in.rgb = rgb;
    COLOR out{};
    EXPECT_TRUE(TranslateColors(transform, &in, 1, COLOR_RGB, &out, output));
    return out;
  }
  size_t profiles_ = 0;
  size_t transforms_ = 0;
};

TEST_F(IcmTest, RealProfilesTranslateColoursAndBitmaps) {
  std::vector<uint8_t> srgb = SrgbProfile();
  std::vector<uint8_t> grey = GreyProfile();
  ASSERT_FALSE(srgb.empty());
  ASSERT_FALSE(grey.empty());
  LOGCOLORSPACEW space = Space();

  // sRGB to sRGB keeps colours.
  HPROFILE rgb_profile = OpenBytes(srgb);
  ASSERT_NE(rgb_profile, nullptr);
  HTRANSFORM same = CreateColorTransformW(&space, rgb_profile, nullptr, BEST_MODE);
  ASSERT_NE(same, nullptr);
  for (RGBCOLOR c : {Rgb(65535, 0, 0), Rgb(0, 65535, 0), Rgb(12000, 40000, 65535), Rgb(0, 0, 0)}) {
    const COLOR out = Translate(same, c, COLOR_RGB);
    EXPECT_NEAR(out.rgb.red, c.red, 300);
    EXPECT_NEAR(out.rgb.green, c.green, 300);
    EXPECT_NEAR(out.rgb.blue, c.blue, 300);
  }

  // sRGB to grey: white and black stay, green is lighter than blue.
  HPROFILE grey_profile = OpenBytes(grey);
  ASSERT_NE(grey_profile, nullptr);
  HTRANSFORM to_grey = CreateColorTransformW(&space, grey_profile, nullptr, NORMAL_MODE);
  ASSERT_NE(to_grey, nullptr);
  EXPECT_GT(Translate(to_grey, Rgb(65535, 65535, 65535), COLOR_GRAY).gray.gray, 65000);
  EXPECT_LT(Translate(to_grey, Rgb(0, 0, 0), COLOR_GRAY).gray.gray, 500);
  EXPECT_GT(Translate(to_grey, Rgb(0, 65535, 0), COLOR_GRAY).gray.gray,
            Translate(to_grey, Rgb(0, 0, 65535), COLOR_GRAY).gray.gray + 20000);

  // Bitmaps: the engine's 32-bit pixels (blue, green, red, unused) with a
  // padded stride into grey rows, and BGR triplets into RGB triplets.
  const uint8_t quads[2][12] = {{0, 0, 0, 0x77, 255, 255, 255, 0x77, 0, 255, 0, 0x77},
                                {255, 0, 0, 0x77, 0, 0, 255, 0x77, 128, 128, 128, 0x77}};
  uint8_t grey_rows[2][8] = {};
  ASSERT_TRUE(TranslateBitmapBits(to_grey, const_cast<uint8_t*>(&quads[0][0]), BM_xRGBQUADS, 3, 2, 12,
                                  &grey_rows[0][0], BM_GRAY, 8, nullptr, 0));
  EXPECT_LT(grey_rows[0][0], 3);    // black
  EXPECT_GT(grey_rows[0][1], 252);  // white
  EXPECT_GT(grey_rows[0][2], grey_rows[1][0] + 80);  // green above blue
  EXPECT_NEAR(grey_rows[1][2], 128, 6);
  EXPECT_EQ(grey_rows[0][3], 0);  // padding untouched
  const uint8_t bgr[6] = {10, 20, 200, 255, 0, 0};
  uint8_t rgb[8] = {};
  ASSERT_TRUE(TranslateBitmapBits(same, const_cast<uint8_t*>(bgr), BM_BGRTRIPLETS, 2, 1, 0, rgb, BM_RGBTRIPLETS, 0,
                                  nullptr, 0));
  EXPECT_NEAR(rgb[0], 200, 2);
  EXPECT_NEAR(rgb[2], 10, 2);
  EXPECT_NEAR(rgb[5], 255, 2);

  // Layouts the transform does not take, short strides, missing bits.
  struct Refusal {
    const char* name;
    HTRANSFORM transform;
    BMFORMAT input;
    BMFORMAT output;
    DWORD input_stride;
  };
  for (const Refusal& r : {Refusal{"grey input", to_grey, BM_GRAY, BM_GRAY, 0},
                           Refusal{"RGB output of a grey destination", to_grey, BM_xRGBQUADS, BM_RGBTRIPLETS, 0},
                           Refusal{"CMYK output of an RGB destination", same, BM_xRGBQUADS, BM_CMYKQUADS, 0},
                           Refusal{"unknown layout", same, 0x7777, BM_RGBTRIPLETS, 0},
                           Refusal{"short stride", same, BM_xRGBQUADS, BM_RGBTRIPLETS, 11}}) {
    SCOPED_TRACE(r.name);
    SetLastError(0);
    EXPECT_FALSE(TranslateBitmapBits(r.transform, const_cast<uint8_t*>(&quads[0][0]), r.input, 3, 2, r.input_stride,
                                     rgb, r.output, 9, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  COLOR colour{};
  EXPECT_FALSE(TranslateColors(same, &colour, 1, COLOR_GRAY, &colour, COLOR_RGB));
  EXPECT_FALSE(TranslateColors(same, nullptr, 1, COLOR_RGB, &colour, COLOR_RGB));

  // A transform outlives its profiles; a deleted one translates nothing.
  EXPECT_TRUE(CloseColorProfile(rgb_profile));
  EXPECT_TRUE(CloseColorProfile(grey_profile));
  EXPECT_GT(Translate(same, Rgb(65535, 65535, 65535), COLOR_RGB).rgb.green, 65000);
  EXPECT_TRUE(DeleteColorTransform(same));
  EXPECT_TRUE(DeleteColorTransform(to_grey));
  SetLastError(0);
  EXPECT_FALSE(TranslateColors(same, &colour, 1, COLOR_RGB, &colour, COLOR_RGB));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteColorTransform(same));
  EXPECT_FALSE(CloseColorProfile(rgb_profile));
}

TEST_F(IcmTest, CorruptProfilesAreRefused) {
  const std::vector<uint8_t> good = SrgbProfile();
  const size_t red_curve = TagEntry(good, "rTRC");
  const size_t red_column = TagEntry(good, "rXYZ");
  ASSERT_NE(red_curve, 0u);
  ASSERT_NE(red_column, 0u);
  const uint32_t curve_at = Be32(good, red_curve + 4);
  struct Corruption {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Corruption corruptions[] = {
      {"signature", 36, {'x'}},
      {"version", 8, {9}},
      {"device class", 12, {'q'}},
      {"declared size beyond the data", 1, {0x7F}},
      {"tag count", 129, {0x70}},
      {"tag beyond the profile", red_column + 5, {0x70}},
      {"tag inside the tag table", red_column + 4, {0, 0, 0, 132}},
      // Structurally sound; LittleCMS cannot read the curve.
      {"curve of an unknown type", curve_at, {'z'}},
      {"curve parameters out of range", curve_at + 8, {0x7F, 0x7F}},
  };
  for (const Corruption& c : corruptions) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(c.at));
    SetLastError(0);
    EXPECT_EQ(OpenBytes(bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);
  }
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  EXPECT_EQ(OpenBytes(truncated), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);

  // Bad requests.
  std::vector<uint8_t> copy = good;
  PROFILE wrong_type{7, copy.data(), static_cast<DWORD>(copy.size())};
  PROFILE no_data{PROFILE_MEMBUFFER, nullptr, 100};
  PROFILE fine{PROFILE_MEMBUFFER, copy.data(), static_cast<DWORD>(copy.size())};
  SetLastError(0);
  EXPECT_EQ(OpenColorProfileW(&wrong_type, PROFILE_READ, 0, OPEN_EXISTING), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenColorProfileW(&no_data, PROFILE_READ, 0, OPEN_EXISTING), nullptr);
  EXPECT_EQ(OpenColorProfileW(&fine, 0, 0, OPEN_EXISTING), nullptr);
  EXPECT_EQ(OpenColorProfileW(nullptr, PROFILE_READ, 0, OPEN_EXISTING), nullptr);
}

// The header names the data colour space at bytes 16-19 and the
// connection space at 20-23: an RGB profile over XYZ or Lab opens, and so
// does one of CMYK data, which cannot take colours in without a lookup
// table; a connection space that is no connection space, a header cut
// short and a wrong file signature are refused.
TEST_F(IcmTest, TheHeaderSpacesAreReadWhereTheyLie) {
  const std::vector<uint8_t> srgb = SrgbProfile();
  ASSERT_GT(srgb.size(), 128u);
  struct Case {
    const char* what;
    const char* data_space;        // bytes 16-19
    const char* connection_space;  // bytes 20-23
    const char* signature;         // bytes 36-39
    size_t size;                   // bytes kept; 0: all
    bool opens;
    bool transforms;
  };
  const Case cases[] = {
      {"RGB over XYZ", "RGB ", "XYZ ", "acsp", 0, true, true},
      {"RGB over Lab", "RGB ", "Lab ", "acsp", 0, true, true},
      {"CMYK over XYZ", "CMYK", "XYZ ", "acsp", 0, true, false},
      {"RGB named as both spaces", "RGB ", "RGB ", "acsp", 0, false, false},
      {"RGB only where the connection space belongs", "\0\0\0\0", "RGB ", "acsp", 0, false, false},
      {"the header cut short", "RGB ", "XYZ ", "acsp", 100, false, false},
      {"the profile cut short of its declared size", "RGB ", "XYZ ", "acsp", srgb.size() - 4, false, false},
      {"a wrong signature", "RGB ", "XYZ ", "ascp", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = srgb;
    std::memcpy(&bytes[16], c.data_space, 4);
    std::memcpy(&bytes[20], c.connection_space, 4);
    std::memcpy(&bytes[36], c.signature, 4);
    if (c.size != 0) bytes.resize(c.size);
    SetLastError(0);
    HPROFILE profile = OpenBytes(bytes);
    EXPECT_EQ(profile != nullptr, c.opens);
    if (profile == nullptr) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);
      continue;
    }
    LOGCOLORSPACEW space = Space();
    HTRANSFORM transform = CreateColorTransformW(&space, profile, nullptr, BEST_MODE);
    EXPECT_EQ(transform != nullptr, c.transforms);
    if (transform == nullptr) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);
    } else {
      EXPECT_TRUE(DeleteColorTransform(transform));
    }
    EXPECT_TRUE(CloseColorProfile(profile));
  }
}

TEST_F(IcmTest, ProfilesOpenFromFiles) {
  std::vector<uint8_t> srgb = SrgbProfile();
  const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\color";
  std::filesystem::create_directories(HostPath(folder));
  auto write = [](const std::u16string& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
  };
  write(folder + u"\\Office sRGB.icc", srgb);
  std::vector<uint8_t> broken = srgb;
  broken[36] = 'x';
  write(u"C:\\broken.icc", broken);

  // A bare name is found in the colour directory; a path is taken as it is.
  for (const std::u16string& name : {std::u16string(u"office SRGB.icc"), folder + u"\\Office sRGB.icc"}) {
    HPROFILE opened = OpenFile(name);
    ASSERT_NE(opened, nullptr);
    LOGCOLORSPACEW space = Space(LCS_WINDOWS_COLOR_SPACE);
    HTRANSFORM transform = CreateColorTransformW(&space, opened, nullptr, BEST_MODE);
    EXPECT_NE(transform, nullptr);
    EXPECT_TRUE(DeleteColorTransform(transform));
    EXPECT_TRUE(CloseColorProfile(opened));
  }
  SetLastError(0);
  EXPECT_EQ(OpenFile(u"missing.icc"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenFile(u"C:\\broken.icc"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);
  EXPECT_EQ(OpenFile(u""), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(IcmTest, ColourSpacesTargetsAndRefusedTransforms) {
  std::vector<uint8_t> srgb = SrgbProfile();
  std::vector<uint8_t> grey = GreyProfile();
  std::vector<uint8_t> lab = Saved(cmsCreateLab4Profile(nullptr));
  HPROFILE rgb_profile = OpenBytes(srgb);
  HPROFILE grey_profile = OpenBytes(grey);
  HPROFILE lab_profile = OpenBytes(lab);
  ASSERT_NE(rgb_profile, nullptr);
  ASSERT_NE(grey_profile, nullptr);
  ASSERT_NE(lab_profile, nullptr);

  // Proofing on a grey device shows red as a grey on the RGB destination.
  LOGCOLORSPACEW space = Space();
  HTRANSFORM proof = CreateColorTransformW(&space, rgb_profile, grey_profile, NORMAL_MODE);
  ASSERT_NE(proof, nullptr);
  const COLOR red = Translate(proof, Rgb(65535, 0, 0), COLOR_RGB);
  EXPECT_NEAR(red.rgb.red, red.rgb.green, 2000);
  EXPECT_NEAR(red.rgb.green, red.rgb.blue, 2000);
  EXPECT_TRUE(DeleteColorTransform(proof));

  // A calibrated space with the sRGB primaries and a gamma of 2.2.
  LOGCOLORSPACEW calibrated = Space(LCS_CALIBRATED_RGB);
  auto fixed = [](double v) { return static_cast<LONG>(v * 1073741824.0); };
  calibrated.lcsEndpoints = {{fixed(0.4124), fixed(0.2126), fixed(0.0193)},
                             {fixed(0.3576), fixed(0.7152), fixed(0.1192)},
                             {fixed(0.1805), fixed(0.0722), fixed(0.9505)}};
  calibrated.lcsGammaRed = calibrated.lcsGammaGreen = calibrated.lcsGammaBlue = 0x23333;
  HTRANSFORM from_calibrated = CreateColorTransformW(&calibrated, rgb_profile, nullptr, BEST_MODE);
  ASSERT_NE(from_calibrated, nullptr);
  const COLOR white = Translate(from_calibrated, Rgb(65535, 65535, 65535), COLOR_RGB);
  EXPECT_GT(white.rgb.red, 62000);
  EXPECT_GT(white.rgb.blue, 62000);
  const COLOR blue = Translate(from_calibrated, Rgb(0, 0, 65535), COLOR_RGB);
  EXPECT_GT(blue.rgb.blue, 50000);
  EXPECT_LT(blue.rgb.red, 10000);
  EXPECT_TRUE(DeleteColorTransform(from_calibrated));

  struct Refusal {
    const char* name;
    LOGCOLORSPACEW space;
    HPROFILE destination;
    HPROFILE target;
    DWORD error;
  };
  LOGCOLORSPACEW unsigned_space = space;
  unsigned_space.lcsSignature = 0;
  LOGCOLORSPACEW short_space = space;
  short_space.lcsSize = 100;
  LOGCOLORSPACEW flat = calibrated;
  flat.lcsEndpoints = {};
  LOGCOLORSPACEW no_gamma = calibrated;
  no_gamma.lcsGammaGreen = 0;
  const Refusal refusals[] = {
      {"unsigned colour space", unsigned_space, rgb_profile, nullptr, ERROR_INVALID_PARAMETER},
      {"short colour space", short_space, rgb_profile, nullptr, ERROR_INVALID_PARAMETER},
      {"calibrated space without endpoints", flat, rgb_profile, nullptr, ERROR_INVALID_PARAMETER},
      {"calibrated space without a gamma", no_gamma, rgb_profile, nullptr, ERROR_INVALID_PARAMETER},
      {"destination of Lab data", space, lab_profile, nullptr, ERROR_INVALID_PROFILE},
      {"destination never opened", space, reinterpret_cast<HPROFILE>(0x55), nullptr, ERROR_INVALID_HANDLE},
      {"target never opened", space, rgb_profile, reinterpret_cast<HPROFILE>(0x55), ERROR_INVALID_HANDLE},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    LOGCOLORSPACEW copy = r.space;
    SetLastError(0);
    EXPECT_EQ(CreateColorTransformW(&copy, r.destination, r.target, BEST_MODE), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
  EXPECT_EQ(CreateColorTransformW(nullptr, rgb_profile, nullptr, BEST_MODE), nullptr);
  for (HPROFILE profile : {rgb_profile, grey_profile, lab_profile}) EXPECT_TRUE(CloseColorProfile(profile));
  SetLastError(0);
  EXPECT_EQ(CreateColorTransformW(&space, rgb_profile, nullptr, BEST_MODE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace

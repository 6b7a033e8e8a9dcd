// Colour profiles and transforms on LittleCMS. A profile's structure is
// checked before LittleCMS reads it (its parsers trust offsets and counts
// more than hostile bytes deserve), its colour tags are read once when it
// opens, and a transform keeps what it was made of so that it can serve
// every pair of layouts its translations ask for.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/icm/icm.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
// After the platform's headers: it defines TRUE and FALSE as macros.
#include <lcms2.h>

namespace {

// Layout that CheckStructure walks: the 128-byte header, a 4-byte tag count, then 12-byte entries
// of signature, offset and length, 4 bytes each. The first entry therefore starts at byte 132.
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kTagEntryBytes = 12;
// More tags than any profile carries; keeps a forged count from costing time.
constexpr uint32_t kMaxTags = 1024;
// Larger than any real profile.
constexpr uint32_t kMaxProfileBytes = 64u << 20;
// Colours of one TranslateColors pass.
constexpr size_t kColorBatch = 4096;
constexpr char16_t kColorDirectory[] = u"\\spool\\drivers\\color\\";

// Packs a four-character signature big-endian, the way LoadBe32 reads it from a profile, so the
// two compare directly: "RGB " gives 0x52474220. The array bound of 5 makes a literal of another
// length fail to compile, so short names need their padding spaces.
constexpr uint32_t Sig(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

// Assembles the value byte by byte, so neither the alignment of the pointer nor the machine's byte
// order matters: 00 00 02 0C gives 524. The caller must have checked that four bytes are there.
uint32_t LoadBe32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

bool OneOf(uint32_t value, std::initializer_list<uint32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// One LittleCMS context for the process; its errors are not printed.
cmsContext Cms() {
  // Created on first use and never deleted, so profiles and transforms still held by the static
  // tables can be released at process exit while their context exists.
  static const cmsContext context = [] {
    cmsContext created = cmsCreateContext(nullptr, nullptr);
    cmsSetLogErrorHandlerTHR(created, [](cmsContext, cmsUInt32Number, const char*) {});
    return created;
  }();
  return context;
}

// LittleCMS hands out profiles and transforms both as void pointers, so each kind needs its own
// deleter; the distinct owner types keep one from being freed as the other.
struct ProfileCloser {
  void operator()(void* profile) const {
    if (profile != nullptr) cmsCloseProfile(profile);
  }
};
using CmsProfile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* transform) const {
    if (transform != nullptr) cmsDeleteTransform(transform);
  }
};
using CmsTransform = std::unique_ptr<void, TransformDeleter>;

// An open profile; transforms made with it share it.
struct Profile {
  CmsProfile cms;
  // The data colour space signature from the header. It decides which output layouts a transform
  // to this profile accepts.
  uint32_t color_space = 0;
  // Signatures in table order, filled by CheckStructure before LittleCMS sees the bytes.
  std::vector<uint32_t> tags;

  bool HasTag(uint32_t tag) const { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }
};
using SharedProfile = std::shared_ptr<const Profile>;

// Owns its source profile and shares the other two, so closing a profile's handle does not pull it
// from under a transform: For may still need it to build a pair of pixel types not asked for
// before.
struct Transform {
  CmsProfile source;
  SharedProfile destination;
  // Null unless the caller named a target profile; when set, For builds proofing transforms
  // instead of plain ones.
  SharedProfile target;
  cmsUInt32Number intent = INTENT_PERCEPTUAL;
  cmsUInt32Number flags = 0;
  // LittleCMS transforms by (input, output) pixel type.
  std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, CmsTransform> by_type;

  // The LittleCMS transform between two pixel types; null when it cannot
  // be made. Caller holds the tables' lock.
  cmsHTRANSFORM For(cmsUInt32Number input, cmsUInt32Number output) {
    auto key = std::make_pair(input, output);
    auto it = by_type.find(key);
    if (it != by_type.end()) return it->second.get();
    // With a target, colours are rendered for the target device with the chosen intent and then
    // shown on the destination relative-colorimetrically. The SOFTPROOFING flag is required:
    // without it LittleCMS ignores the proofing profile and makes an ordinary transform.
    cmsHTRANSFORM made =
        target != nullptr
            ? cmsCreateProofingTransformTHR(Cms(), source.get(), input, destination->cms.get(), output,
                                            target->cms.get(), intent, INTENT_RELATIVE_COLORIMETRIC,
                                            flags | cmsFLAGS_SOFTPROOFING)
            : cmsCreateTransformTHR(Cms(), source.get(), input, destination->cms.get(), output, intent, flags);
    // A failure is not remembered, so the same pair is tried again on the next call.
    if (made == nullptr) return nullptr;
    // The map takes ownership; the returned pointer is borrowed and stays valid until the
    // Transform is destroyed.
    by_type.emplace(key, CmsTransform(made));
    return made;
  }
};

// One mutex guards both maps, the counter and the by_type cache inside each transform.
// Translations hold it for their whole run, so a transform cannot be deleted while it is in use.
struct Tables {
  std::mutex lock;
  // Shared by profiles and transforms and only counted up, so a handle of one kind is not found in
  // the other map and a closed handle is not soon reused. Starting above zero also means that a
  // null handle matches nothing.
  uintptr_t next = 0x7100;
  std::unordered_map<uintptr_t, SharedProfile> profiles;
  std::unordered_map<uintptr_t, std::unique_ptr<Transform>> transforms;
};

Tables& TheTables() {
  static Tables tables;
  return tables;
}

// The structure of a profile, read in place: the header's fields and a tag
// table whose elements lie inside the declared size. Gives that size.
bool CheckStructure(const uint8_t* data, DWORD size, uint32_t* declared_size, std::vector<uint32_t>* tags) {
  // The 4 extra bytes are the tag count, which is read further down without another size check.
  if (data == nullptr || size < kHeaderBytes + 4) return false;
  const uint32_t declared = LoadBe32(data);
  // The buffer may be longer than the profile, but not shorter. From here on the declared size is
  // the limit, so trailing bytes are never reached by a tag.
  if (declared < kHeaderBytes + 4 || declared > size || declared > kMaxProfileBytes) return false;
  if (LoadBe32(data + 36) != Sig("acsp")) return false;
  // Byte 8 is the major version; 2, 3 and 4 are accepted.
  if (data[8] < 2 || data[8] > 4) return false;
  if (!OneOf(LoadBe32(data + 12),
             {Sig("scnr"), Sig("mntr"), Sig("prtr"), Sig("link"), Sig("spac"), Sig("abst"), Sig("nmcl")})) {
    return false;
  }
  if (!OneOf(LoadBe32(data + 16), {Sig("XYZ "), Sig("Lab "), Sig("Luv "), Sig("YCbr"), Sig("Yxy "), Sig("RGB "),
                                   Sig("GRAY"), Sig("HSV "), Sig("HLS "), Sig("CMYK"), Sig("CMY ")})) {
    return false;
  }
  if (!OneOf(LoadBe32(data + 20), {Sig("XYZ "), Sig("Lab ")})) return false;
  const uint32_t count = LoadBe32(data + kHeaderBytes);
  // Dividing the space left avoids multiplying an unchecked count. A declared size of 156 leaves
  // 156 - 132 = 24 bytes, room for at most 2 entries. The subtraction cannot wrap, since declared
  // is at least 132.
  if (count == 0 || count > kMaxTags || count > (declared - kHeaderBytes - 4) / kTagEntryBytes) return false;
  // End of the tag table, before which no element may begin. With one tag it is 132 + 12 = 144.
  const uint64_t table_end = kHeaderBytes + 4 + uint64_t{count} * kTagEntryBytes;
  tags->clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + kHeaderBytes + 4 + i * kTagEntryBytes;
    // Held in 64 bits so that the sum below cannot wrap: offset 0xFFFFFFF0 with length 0x20 would
    // come to 0x10 in 32 bits and pass as inside the profile.
    const uint64_t offset = LoadBe32(entry + 4);
    const uint64_t length = LoadBe32(entry + 8);
    // Every tag element starts with its type signature and 4 reserved bytes.
    if (offset < table_end || length < 8 || offset + length > declared) return false;
    // Elements may overlap or be shared between tags; only their bounds are checked. If a later
    // entry fails, the list is left partly filled, and OpenProfile then discards it with the
    // profile.
    tags->push_back(LoadBe32(entry));
  }
  *declared_size = declared;
  return true;
}

// The tags a transform is built from; each must read when present.
constexpr uint32_t kColorTags[] = {
    Sig("A2B0"), Sig("A2B1"), Sig("A2B2"), Sig("B2A0"), Sig("B2A1"), Sig("B2A2"), Sig("D2B0"), Sig("D2B1"),
    Sig("D2B2"), Sig("B2D0"), Sig("B2D1"), Sig("B2D2"), Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ"), Sig("rTRC"),
    Sig("gTRC"), Sig("bTRC"), Sig("kTRC"), Sig("wtpt"), Sig("bkpt"), Sig("chad"),
};

// Opens checked bytes through LittleCMS; null when it refuses them.
std::shared_ptr<Profile> OpenProfile(const uint8_t* data, DWORD size) {
  auto profile = std::make_shared<Profile>();
  uint32_t declared = 0;
  if (!CheckStructure(data, size, &declared, &profile->tags)) return nullptr;
  // Passes the declared size, not the buffer's, so LittleCMS works within the same bounds that
  // were checked. It copies the block when opening for reading, so the caller's buffer need not
  // outlive this call.
  profile->cms.reset(cmsOpenProfileFromMemTHR(Cms(), data, declared));
  if (profile->cms == nullptr) return nullptr;
  // Reading the tags now makes a malformed curve or table fail the open, instead of surfacing
  // later when a transform is built. Tags outside kColorTags are skipped, so an unreadable
  // description does not reject a profile.
  for (uint32_t tag : profile->tags) {
    if (std::find(std::begin(kColorTags), std::end(kColorTags), tag) == std::end(kColorTags)) continue;
    if (cmsReadTag(profile->cms.get(), static_cast<cmsTagSignature>(tag)) == nullptr) return nullptr;
  }
  profile->color_space = static_cast<uint32_t>(cmsGetColorSpace(profile->cms.get()));
  return profile;
}

// The bytes of a profile file; sets the last error when it cannot be read.
bool ReadProfileFile(const PROFILE& source, std::vector<uint8_t>* bytes) {
  const auto* text = static_cast<const char16_t*>(source.pProfileData);
  std::u16string name;
  // cbDataSize counts bytes, hence the halving. The loop stops at a terminator or at the end of
  // the data, whichever comes first, so a name without a terminator is not read past its buffer.
  for (DWORD i = 0; i < source.cbDataSize / 2 && text[i] != 0; ++i) name.push_back(text[i]);
  if (name.empty() || name.size() >= 32768) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A bare file name is looked up in the system colour directory. Any separator or colon makes it
  // a path that is used as given, so "C:a.icc" is not prefixed.
  if (name.find_first_of(u"\\/:") == std::u16string::npos) {
    name = standin::SystemDirectoryPath() + kColorDirectory + name;
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // The last error set by CreateFileW is left for the caller.
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length{};
  bool ok = GetFileSizeEx(file, &length) != FALSE;
  // Checked before the buffer is sized, so a huge file cannot cause a huge allocation. The upper
  // limit also makes the later narrowing to DWORD lossless.
  if (ok && (length.QuadPart < kHeaderBytes || length.QuadPart > kMaxProfileBytes)) {
    SetLastError(ERROR_INVALID_PROFILE);
    ok = false;
  }
  if (ok) {
    bytes->resize(static_cast<size_t>(length.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) != FALSE &&
         read == bytes->size();
    if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PROFILE);
  }
  // Saved across CloseHandle, which may change the last error that the caller is to see.
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return ok;
}

// Checks the fixed fields before the rest of the structure is relied on. Only the calibrated type
// uses the endpoints and gammas; CreateColorTransformW treats the other two as sRGB.
bool ValidColorSpace(const LOGCOLORSPACEW* space) {
  return space != nullptr && space->lcsSignature == LCS_SIGNATURE && space->lcsVersion == 0x400 &&
         space->lcsSize >= sizeof(LOGCOLORSPACEW) &&
         (space->lcsCSType == LCS_CALIBRATED_RGB || space->lcsCSType == LCS_sRGB ||
          space->lcsCSType == LCS_WINDOWS_COLOR_SPACE);
}

// The RGB space of a calibrated logical colour space; null when its
// endpoints or gammas describe none.
cmsHPROFILE CalibratedProfile(const LOGCOLORSPACEW& space) {
  const CIEXYZ* ends[3] = {&space.lcsEndpoints.ciexyzRed, &space.lcsEndpoints.ciexyzGreen,
                           &space.lcsEndpoints.ciexyzBlue};
  const DWORD gammas[3] = {space.lcsGammaRed, space.lcsGammaGreen, space.lcsGammaBlue};
  cmsCIExyY primaries[3];
  double white[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // Endpoints are fixed point with 30 fraction bits, so 0x20000000 becomes 0.5.
    const double xyz[3] = {ends[i]->ciexyzX / 1073741824.0, ends[i]->ciexyzY / 1073741824.0,
                           ends[i]->ciexyzZ / 1073741824.0};
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // Refuses an endpoint that would divide by zero below or that has no luminance. Writing !(sum
    // > 0) covers zero and negative sums alike.
    if (!(sum > 0) || xyz[1] <= 0) return nullptr;
    // Chromaticity is each component over the sum: X 0.4124, Y 0.2126, Z 0.0193 add up to 0.6443
    // and give x 0.640, y 0.330.
    primaries[i] = cmsCIExyY{xyz[0] / sum, xyz[1] / sum, xyz[1]};
    // White is what full red, green and blue add up to, so it is derived from the endpoints and
    // not given separately.
    for (int c = 0; c < 3; ++c) white[c] += xyz[c];
    // Gammas are fixed point with 16 fraction bits: 0x00023333 is 144179 / 65536, about 2.2.
    // Values outside 0.1 to 10 are refused, which also rejects a gamma of 0.
    const double gamma = gammas[i] / 65536.0;
    if (gamma < 0.1 || gamma > 10) return nullptr;
  }
  const double white_sum = white[0] + white[1] + white[2];
  // The sum is positive because each endpoint's sum was. X 0.9505, Y 1.0, Z 1.089 gives x 0.3127,
  // y 0.3290; luminance is normalised to 1.
  const cmsCIExyY white_point{white[0] / white_sum, white[1] / white_sum, 1.0};
  const cmsCIExyYTRIPLE triple{primaries[0], primaries[1], primaries[2]};
  cmsToneCurve* curves[3] = {};
  bool curves_made = true;
  for (int i = 0; i < 3; ++i) {
    curves[i] = cmsBuildGamma(Cms(), gammas[i] / 65536.0);
    curves_made = curves_made && curves[i] != nullptr;
  }
  cmsHPROFILE made = curves_made ? cmsCreateRGBProfileTHR(Cms(), &white_point, &triple, curves) : nullptr;
  // The profile keeps its own copies of the curves, so these are freed whether or not it was made.
  // Entries that failed to build are null and skipped.
  for (cmsToneCurve* curve : curves) {
    if (curve != nullptr) cmsFreeToneCurve(curve);
  }
  return made;
}

// Unlisted values, LCS_GM_IMAGES among them, become perceptual instead of an error.
cmsUInt32Number IntentOf(LONG intent) {
  switch (intent) {
    case LCS_GM_BUSINESS: return INTENT_SATURATION;
    case LCS_GM_GRAPHICS: return INTENT_RELATIVE_COLORIMETRIC;
    case LCS_GM_ABS_COLORIMETRIC: return INTENT_ABSOLUTE_COLORIMETRIC;
    default: return INTENT_PERCEPTUAL;
  }
}

cmsUInt32Number FlagsOf(DWORD mode) {
  // Transforms may be used from several threads: no one-pixel cache.
  cmsUInt32Number flags = cmsFLAGS_NOCACHE;
  // Only the low 16 bits select the mode; other bits are ignored. A mode that is neither of these
  // two keeps LittleCMS's default precalculation.
  if ((mode & 0xFFFF) == BEST_MODE) flags |= cmsFLAGS_HIGHRESPRECALC;
  if ((mode & 0xFFFF) == PROOF_MODE) flags |= cmsFLAGS_LOWRESPRECALC;
  return flags;
}

// The destination's natural 8-bit pixel type; 0 for data the stand-in does
// not translate into.
cmsUInt32Number NaturalType(uint32_t color_space) {
  switch (color_space) {
    case cmsSigRgbData: return TYPE_RGB_8;
    case cmsSigGrayData: return TYPE_GRAY_8;
    case cmsSigCmykData: return TYPE_CMYK_8;
    default: return 0;
  }
}

// The destination can take colours from the connection space.
bool TakesColorsIn(const Profile& profile) {
  if (profile.HasTag(Sig("A2B0")) || profile.HasTag(Sig("B2A0"))) return true;
  // Without the table tags, an RGB profile must be a complete matrix profile: three colorants and
  // three curves. Gray needs only its curve, and CMYK has no such alternative, so it is refused.
  if (profile.color_space == cmsSigRgbData) {
    for (uint32_t tag : {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ"), Sig("rTRC"), Sig("gTRC"), Sig("bTRC")}) {
      if (!profile.HasTag(tag)) return false;
    }
    return true;
  }
  return profile.color_space == cmsSigGrayData && profile.HasTag(Sig("kTRC"));
}

// A default Layout has type 0, which TransformFor takes as an unsupported format.
struct Layout {
  cmsUInt32Number type = 0;
  uint32_t bytes = 0;        // a pixel
  uint32_t color_space = 0;  // the data it holds
};

Layout LayoutOf(BMFORMAT format) {
  switch (format) {
    case BM_RGBTRIPLETS: return {TYPE_RGB_8, 3, cmsSigRgbData};
    case BM_BGRTRIPLETS: return {TYPE_BGR_8, 3, cmsSigRgbData};
    // The name gives the order within a 32-bit value, the type the order in memory. On a
    // little-endian machine 0x00RRGGBB is stored as blue, green, red, unused.
    case BM_xRGBQUADS: return {TYPE_BGRA_8, 4, cmsSigRgbData};
    case BM_xBGRQUADS: return {TYPE_RGBA_8, 4, cmsSigRgbData};
    case BM_GRAY: return {TYPE_GRAY_8, 1, cmsSigGrayData};
    case BM_CMYKQUADS: return {TYPE_CMYK_8, 4, cmsSigCmykData};
    default: return {};
  }
}

// Sizes cover only the leading WORDs of a COLOR that the type uses, such as 3 x 2 = 6 bytes for
// RGB; TranslateColors copies just that many.
Layout LayoutOfColor(COLORTYPE type) {
  switch (type) {
    case COLOR_RGB: return {TYPE_RGB_16, 6, cmsSigRgbData};
    case COLOR_GRAY: return {TYPE_GRAY_16, 2, cmsSigGrayData};
    case COLOR_CMYK: return {TYPE_CMYK_16, 8, cmsSigCmykData};
    default: return {};
  }
}

// The live transform of a handle; caller holds the lock. Sets the last
// error when there is none.
Transform* FindTransform(Tables& tables, HTRANSFORM handle) {
  auto it = tables.transforms.find(reinterpret_cast<uintptr_t>(handle));
  if (it == tables.transforms.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// The LittleCMS transform between two layouts of a transform, or null with
// the last error set. Caller holds the lock.
cmsHTRANSFORM TransformFor(Transform& transform, const Layout& input, const Layout& output) {
  // Input must be RGB because the source is always an RGB space, sRGB or calibrated. Output must
  // match the destination's data: a CMYK destination takes BM_CMYKQUADS and refuses
  // BM_RGBTRIPLETS.
  if (input.type == 0 || output.type == 0 || input.color_space != cmsSigRgbData ||
      output.color_space != transform.destination->color_space) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cmsHTRANSFORM cms = transform.For(input.type, output.type);
  if (cms == nullptr) SetLastError(ERROR_INVALID_PROFILE);
  return cms;
}

}  // namespace

extern "C" {

HPROFILE OpenColorProfileW(PROFILE* pProfile, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                           DWORD /*dwCreationMode*/) {
  if (pProfile == nullptr || pProfile->pProfileData == nullptr ||
      (pProfile->dwType != PROFILE_MEMBUFFER && pProfile->dwType != PROFILE_FILENAME) ||
      (dwDesiredAccess != PROFILE_READ && dwDesiredAccess != PROFILE_READWRITE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Backs data for a file profile, so it must stay alive until OpenProfile returns.
  std::vector<uint8_t> file_bytes;
  const uint8_t* data = static_cast<const uint8_t*>(pProfile->pProfileData);
  DWORD size = pProfile->cbDataSize;
  if (pProfile->dwType == PROFILE_FILENAME) {
    // ReadProfileFile has already set the last error, which tells a missing file from a malformed
    // one.
    if (!ReadProfileFile(*pProfile, &file_bytes)) return nullptr;
    data = file_bytes.data();
    size = static_cast<DWORD>(file_bytes.size());
  }
  std::shared_ptr<Profile> profile = OpenProfile(data, size);
  if (profile == nullptr) {
    SetLastError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  // Reading and parsing are finished before the lock is taken, so a slow file does not hold up
  // other threads' translations.
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  const uintptr_t handle = tables.next++;
  tables.profiles.emplace(handle, std::move(profile));
  return reinterpret_cast<HPROFILE>(handle);
}

BOOL CloseColorProfile(HPROFILE hProfile) {
  // Must be declared before the guard: locals are destroyed in reverse order, so the mutex is
  // released first and the profile after it. If a transform still shares the profile, only this
  // reference goes.
  SharedProfile closed;  // released outside the lock
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  auto it = tables.profiles.find(reinterpret_cast<uintptr_t>(hProfile));
  if (it == tables.profiles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  closed = std::move(it->second);
  tables.profiles.erase(it);
  return TRUE;
}

HTRANSFORM CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile, HPROFILE hTargetProfile,
                                 DWORD dwFlags) {
  if (!ValidColorSpace(pLogColorSpace)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto transform = std::make_unique<Transform>();
  // Built before the lock is taken, as it needs nothing from the tables.
  transform->source.reset(pLogColorSpace->lcsCSType == LCS_CALIBRATED_RGB ? CalibratedProfile(*pLogColorSpace)
                                                                          : cmsCreate_sRGBProfileTHR(Cms()));
  if (transform->source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  transform->intent = IntentOf(pLogColorSpace->lcsIntent);
  transform->flags = FlagsOf(dwFlags);
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  auto destination = tables.profiles.find(reinterpret_cast<uintptr_t>(hDestProfile));
  auto target = tables.profiles.find(reinterpret_cast<uintptr_t>(hTargetProfile));
  // A null target is allowed and means no proofing, so failing to find it matters only when a
  // handle was given.
  if (destination == tables.profiles.end() || (hTargetProfile != nullptr && target == tables.profiles.end())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  transform->destination = destination->second;
  if (hTargetProfile != nullptr) transform->target = target->second;
  const cmsUInt32Number output = NaturalType(transform->destination->color_space);
  // Building one transform here makes an unusable pairing fail at creation and not at the first
  // translation. The result stays in by_type, ready for 8-bit RGB input to the natural output
  // type.
  if (output == 0 || !TakesColorsIn(*transform->destination) || transform->For(TYPE_RGB_8, output) == nullptr) {
    SetLastError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  const uintptr_t handle = tables.next++;
  tables.transforms.emplace(handle, std::move(transform));
  return reinterpret_cast<HTRANSFORM>(handle);
}

BOOL DeleteColorTransform(HTRANSFORM hxform) {
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  // Erasing destroys every LittleCMS transform cached for the handle and drops its profile
  // references, which frees a profile whose own handle was closed earlier.
  if (tables.transforms.erase(reinterpret_cast<uintptr_t>(hxform)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL TranslateColors(HTRANSFORM hColorTransform, PCOLOR paInputColors, DWORD nColors, COLORTYPE ctInput,
                     PCOLOR paOutputColors, COLORTYPE ctOutput) {
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  Transform* transform = FindTransform(tables, hColorTransform);
  if (transform == nullptr) return FALSE;
  if (paInputColors == nullptr || paOutputColors == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Layout input = LayoutOfColor(ctInput);
  const Layout output = LayoutOfColor(ctOutput);
  cmsHTRANSFORM cms = TransformFor(*transform, input, output);
  if (cms == nullptr) return FALSE;
  // The channels of each COLOR gathered into rows LittleCMS reads (16-bit
  // aligned), and the results spread back.
  std::vector<WORD> in(kColorBatch * 4);
  std::vector<WORD> out(kColorBatch * 4);
  auto* in_bytes = reinterpret_cast<uint8_t*>(in.data());
  auto* out_bytes = reinterpret_cast<uint8_t*>(out.data());
  for (DWORD first = 0; first < nColors;) {
    // Batches keep the buffers at a fixed size whatever nColors is: 10000 colours run as 4096,
    // 4096 and 1808. With nColors 0 the loop does not run and the call succeeds.
    const DWORD count = static_cast<DWORD>(std::min<size_t>(kColorBatch, nColors - first));
    for (DWORD i = 0; i < count; ++i) {
      // The whole batch is gathered before any result is written, so the input and output arrays
      // may be the same array.
      std::memcpy(in_bytes + i * input.bytes, &paInputColors[first + i], input.bytes);
    }
    cmsDoTransform(cms, in.data(), out.data(), count);
    for (DWORD i = 0; i < count; ++i) {
      // Only the channels of the output type are written; the remaining bytes of each COLOR keep
      // their contents.
      std::memcpy(&paOutputColors[first + i], out_bytes + i * output.bytes, output.bytes);
    }
    first += count;
  }
  return TRUE;
}

BOOL TranslateBitmapBits(HTRANSFORM hColorTransform, PVOID pSrcBits, BMFORMAT bmInput, DWORD dwWidth,
                         DWORD dwHeight, DWORD dwInputStride, PVOID pDestBits, BMFORMAT bmOutput,
                         DWORD dwOutputStride, PBMCALLBACKFN /*pfnCallBack*/, ULONG_PTR /*ulCallbackData*/) {
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  Transform* transform = FindTransform(tables, hColorTransform);
  if (transform == nullptr) return FALSE;
  const Layout input = LayoutOf(bmInput);
  const Layout output = LayoutOf(bmOutput);
  cmsHTRANSFORM cms = TransformFor(*transform, input, output);
  if (cms == nullptr) return FALSE;
  // An empty bitmap succeeds without its pointers or strides being looked at, but only after the
  // handle and formats have been accepted.
  if (dwWidth == 0 || dwHeight == 0) return TRUE;
  // Computed in 64 bits because width times pixel size can exceed 32: 0x60000000 pixels of 4 bytes
  // make 0x180000000.
  const uint64_t in_row = uint64_t{dwWidth} * input.bytes;
  const uint64_t out_row = uint64_t{dwWidth} * output.bytes;
  // A stride of 0 means rows padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15 and step
  // by 16. A given stride is used as it is, provided it holds a full row.
  const uint64_t in_stride = dwInputStride != 0 ? dwInputStride : (in_row + 3) / 4 * 4;
  const uint64_t out_stride = dwOutputStride != 0 ? dwOutputStride : (out_row + 3) / 4 * 4;
  if (pSrcBits == nullptr || pDestBits == nullptr || in_stride < in_row || out_stride < out_row) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* from = static_cast<const uint8_t*>(pSrcBits);
  auto* to = static_cast<uint8_t*>(pDestBits);
  // Converting row by row leaves the padding between output rows untouched. The offsets are 64-bit
  // products because the strides are.
  for (DWORD y = 0; y < dwHeight; ++y) cmsDoTransform(cms, from + y * in_stride, to + y * out_stride, dwWidth);
  return TRUE;
}

}  // extern "C"

namespace standin::icm {

// Counts open handles, not profiles in memory: one that was closed but is still shared by a
// transform is not included.
size_t LiveProfileCount() {
  std::lock_guard<std::mutex> guard(TheTables().lock);
  return TheTables().profiles.size();
}

// Counts transform handles; one handle may hold several LittleCMS transforms, one for each pair of
// pixel types used.
size_t LiveTransformCount() {
  std::lock_guard<std::mutex> guard(TheTables().lock);
  return TheTables().transforms.size();
}

}  // namespace standin::icm

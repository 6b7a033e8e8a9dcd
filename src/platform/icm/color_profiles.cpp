// Colour profiles and transforms: the profile's structure is checked when
// it opens, and a transform records what it was made of.
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/icm/icm.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kTagEntryBytes = 12;
// More tags than any profile carries; keeps a forged count from costing time.
constexpr uint32_t kMaxTags = 1024;

constexpr uint32_t Sig(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

uint32_t LoadBe32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

bool OneOf(uint32_t value, std::initializer_list<uint32_t> values) {
  for (uint32_t v : values) {
    if (v == value) return true;
  }
  return false;
}

struct Profile {
  std::vector<uint8_t> bytes;
  uint32_t color_space = 0;
  std::vector<uint32_t> tags;

  bool HasTag(uint32_t tag) const {
    for (uint32_t t : tags) {
      if (t == tag) return true;
    }
    return false;
  }
};

struct Transform {
  LONG source_type = 0;
  uint32_t destination_space = 0;
  DWORD flags = 0;
};

struct Tables {
  std::mutex lock;
  uintptr_t next = 0x7100;
  std::unordered_map<uintptr_t, Profile> profiles;
  std::unordered_map<uintptr_t, Transform> transforms;
};

Tables& TheTables() {
  static Tables tables;
  return tables;
}

// The structure of a profile; the header and tag table are read in place.
bool ParseProfile(const uint8_t* data, DWORD size, Profile* profile) {
  if (data == nullptr || size < kHeaderBytes + 4) return false;
  const uint32_t declared = LoadBe32(data);
  if (declared < kHeaderBytes + 4 || declared > size) return false;
  if (LoadBe32(data + 36) != Sig("acsp")) return false;
  if (data[8] < 2 || data[8] > 4) return false;
  if (!OneOf(LoadBe32(data + 12),
             {Sig("scnr"), Sig("mntr"), Sig("prtr"), Sig("link"), Sig("spac"), Sig("abst"), Sig("nmcl")})) {
    return false;
  }
  const uint32_t space = LoadBe32(data + 16);
  if (!OneOf(space, {Sig("XYZ "), Sig("Lab "), Sig("Luv "), Sig("YCbr"), Sig("Yxy "), Sig("RGB "), Sig("GRAY"),
                     Sig("HSV "), Sig("HLS "), Sig("CMYK"), Sig("CMY ")})) {
    return false;
  }
  if (!OneOf(LoadBe32(data + 20), {Sig("XYZ "), Sig("Lab ")})) return false;
  const uint32_t count = LoadBe32(data + kHeaderBytes);
  if (count == 0 || count > kMaxTags || count > (declared - kHeaderBytes - 4) / kTagEntryBytes) return false;
  const uint64_t table_end = kHeaderBytes + 4 + uint64_t{count} * kTagEntryBytes;
  profile->tags.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + kHeaderBytes + 4 + i * kTagEntryBytes;
    const uint64_t offset = LoadBe32(entry + 4);
    const uint64_t length = LoadBe32(entry + 8);
    // Every tag element starts with its type signature and 4 reserved bytes.
    if (offset < table_end || length < 8 || offset + length > declared) return false;
    profile->tags.push_back(LoadBe32(entry));
  }
  profile->bytes.assign(data, data + declared);
  profile->color_space = space;
  return true;
}

// The destination can take colours from the connection space.
bool TakesColorsIn(const Profile& profile) {
  if (profile.HasTag(Sig("A2B0")) || profile.HasTag(Sig("B2A0"))) return true;
  if (profile.color_space == Sig("RGB ")) {
    for (const char* tag : {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"}) {
      char text[5] = {tag[0], tag[1], tag[2], tag[3], 0};
      if (!profile.HasTag(Sig(text))) return false;
    }
    return true;
  }
  return profile.color_space == Sig("GRAY") && profile.HasTag(Sig("kTRC"));
}

bool ValidColorSpace(const LOGCOLORSPACEW* space) {
  return space != nullptr && space->lcsSignature == LCS_SIGNATURE && space->lcsVersion == 0x400 &&
         space->lcsSize >= sizeof(LOGCOLORSPACEW) &&
         (space->lcsCSType == LCS_CALIBRATED_RGB || space->lcsCSType == LCS_sRGB ||
          space->lcsCSType == LCS_WINDOWS_COLOR_SPACE);
}

}  // namespace

extern "C" {

HPROFILE OpenColorProfileW(PROFILE* pProfile, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                           DWORD /*dwCreationMode*/) {
  if (pProfile == nullptr || pProfile->dwType != PROFILE_MEMBUFFER || pProfile->pProfileData == nullptr ||
      (dwDesiredAccess != PROFILE_READ && dwDesiredAccess != PROFILE_READWRITE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Profile profile;
  if (!ParseProfile(static_cast<const uint8_t*>(pProfile->pProfileData), pProfile->cbDataSize, &profile)) {
    SetLastError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  const uintptr_t handle = tables.next++;
  tables.profiles.emplace(handle, std::move(profile));
  return reinterpret_cast<HPROFILE>(handle);
}

BOOL CloseColorProfile(HPROFILE hProfile) {
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  if (tables.profiles.erase(reinterpret_cast<uintptr_t>(hProfile)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HTRANSFORM CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile, HPROFILE hTargetProfile,
                                 DWORD dwFlags) {
  if (!ValidColorSpace(pLogColorSpace)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  auto destination = tables.profiles.find(reinterpret_cast<uintptr_t>(hDestProfile));
  if (destination == tables.profiles.end() ||
      (hTargetProfile != nullptr && tables.profiles.count(reinterpret_cast<uintptr_t>(hTargetProfile)) == 0)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!TakesColorsIn(destination->second)) {
    SetLastError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  const uintptr_t handle = tables.next++;
  tables.transforms.emplace(handle,
                            Transform{pLogColorSpace->lcsCSType, destination->second.color_space, dwFlags});
  return reinterpret_cast<HTRANSFORM>(handle);
}

BOOL DeleteColorTransform(HTRANSFORM hxform) {
  Tables& tables = TheTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  if (tables.transforms.erase(reinterpret_cast<uintptr_t>(hxform)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

namespace standin::icm {

size_t LiveProfileCount() {
  std::lock_guard<std::mutex> guard(TheTables().lock);
  return TheTables().profiles.size();
}

size_t LiveTransformCount() {
  std::lock_guard<std::mutex> guard(TheTables().lock);
  return TheTables().transforms.size();
}

}  // namespace standin::icm

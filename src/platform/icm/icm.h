// Colour management of the stand-in platform, as a printer driver calls
// it: colour profiles opened from memory and colour transforms made from a
// logical colour space and a destination profile.
//
// A profile opens when its bytes hold a well-formed colour profile: the
// 128-byte header with its size (big-endian, at most the bytes given),
// the signature "acsp", major version 2 to 4, a known device class, data
// colour space and connection space, and a tag table whose entries all lie
// inside the profile. A transform is made for a valid logical colour space
// and an open destination profile that can take colours in: a lookup
// table ("A2B0" or "B2A0"), the three matrix columns and curves of an RGB
// profile, or the grey curve of a grey profile.
#pragma once

#include "platform/base/types.h"

extern "C" {

using HPROFILE = HANDLE;
using HTRANSFORM = HANDLE;

constexpr DWORD ERROR_INVALID_PROFILE = 2011;

constexpr DWORD PROFILE_FILENAME = 1;
constexpr DWORD PROFILE_MEMBUFFER = 2;
constexpr DWORD PROFILE_READ = 1;
constexpr DWORD PROFILE_READWRITE = 2;

constexpr DWORD BEST_MODE = 3;
constexpr DWORD NORMAL_MODE = 2;
constexpr DWORD PROOF_MODE = 1;

constexpr DWORD LCS_SIGNATURE = 0x50534F43;  // "PSOC"
constexpr LONG LCS_CALIBRATED_RGB = 0;
constexpr LONG LCS_sRGB = 0x73524742;
constexpr LONG LCS_WINDOWS_COLOR_SPACE = 0x57696E20;

struct PROFILE {
  DWORD dwType;
  PVOID pProfileData;
  DWORD cbDataSize;
};

struct CIEXYZ {
  LONG ciexyzX;
  LONG ciexyzY;
  LONG ciexyzZ;
};

struct CIEXYZTRIPLE {
  CIEXYZ ciexyzRed;
  CIEXYZ ciexyzGreen;
  CIEXYZ ciexyzBlue;
};

struct LOGCOLORSPACEW {
  DWORD lcsSignature;
  DWORD lcsVersion;
  DWORD lcsSize;
  LONG lcsCSType;
  LONG lcsIntent;
  CIEXYZTRIPLE lcsEndpoints;
  DWORD lcsGammaRed;
  DWORD lcsGammaGreen;
  DWORD lcsGammaBlue;
  WCHAR lcsFilename[260];
};
static_assert(sizeof(LOGCOLORSPACEW) == 588);
using LPLOGCOLORSPACEW = LOGCOLORSPACEW*;

// Opens a profile from memory (PROFILE_MEMBUFFER; the bytes are copied).
// Null with ERROR_INVALID_PARAMETER for another type, no data or access
// other than PROFILE_READ or PROFILE_READWRITE, with ERROR_INVALID_PROFILE
// for bytes that are not a well-formed profile.
TQDX_PLATFORM_API HPROFILE OpenColorProfileW(PROFILE* pProfile, DWORD dwDesiredAccess, DWORD dwShareMode,
                                             DWORD dwCreationMode);
// FALSE (ERROR_INVALID_HANDLE) for a handle that is not an open profile.
TQDX_PLATFORM_API BOOL CloseColorProfile(HPROFILE hProfile);
// The target profile, when given, must be open as well. Null with
// ERROR_INVALID_PARAMETER for a colour space that is not valid, with
// ERROR_INVALID_HANDLE for a profile that is not open, with
// ERROR_INVALID_PROFILE for a destination that cannot take colours in.
TQDX_PLATFORM_API HTRANSFORM CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile,
                                                   HPROFILE hTargetProfile, DWORD dwFlags);
// FALSE (ERROR_INVALID_HANDLE) for a handle that is not a live transform.
TQDX_PLATFORM_API BOOL DeleteColorTransform(HTRANSFORM hxform);

}  // extern "C"

namespace standin::icm {
// Profiles and transforms still open (for leak checks).
TQDX_PLATFORM_API size_t LiveProfileCount();
TQDX_PLATFORM_API size_t LiveTransformCount();
}  // namespace standin::icm

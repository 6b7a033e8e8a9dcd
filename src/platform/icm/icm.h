// Colour management of the stand-in platform, as a printer driver and the
// graphics engine call it: colour profiles opened from memory or from a
// file, colour transforms made from a logical colour space to a destination
// profile, and colours and bitmaps translated through them. Profiles and
// transforms are LittleCMS's; the handles are the stand-in's own.
//
// A profile opens when its bytes hold a well-formed colour profile: the
// 128-byte header with its size (big-endian, at most the bytes given and at
// most 64 MiB), the signature "acsp", major version 2 to 4, a known device
// class, data colour space and connection space, a tag table whose entries
// all lie inside the profile, and colour tags (curves, matrix columns,
// lookup tables, white point) that the colour-management module can read.
// A transform is made for a valid logical colour space and an open
// destination profile of RGB, grey or CMYK data that can take colours in:
// a lookup table ("A2B0" or "B2A0"), the three matrix columns and curves of
// an RGB profile, or the grey curve of a grey profile.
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

constexpr LONG LCS_GM_BUSINESS = 1;
constexpr LONG LCS_GM_GRAPHICS = 2;
constexpr LONG LCS_GM_IMAGES = 4;
constexpr LONG LCS_GM_ABS_COLORIMETRIC = 8;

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

// Opens a profile from memory (PROFILE_MEMBUFFER; the bytes are copied) or
// from a file (PROFILE_FILENAME: pProfileData is the UTF-16 name,
// cbDataSize its size in bytes; a name without a folder is looked up in the
// colour directory, system32\spool\drivers\color). Null with
// ERROR_INVALID_PARAMETER for another type, no data or access other than
// PROFILE_READ or PROFILE_READWRITE, with the file system's error for a
// file that cannot be read, with ERROR_INVALID_PROFILE for bytes that are
// not a well-formed profile.
TQDX_PLATFORM_API HPROFILE OpenColorProfileW(PROFILE* pProfile, DWORD dwDesiredAccess, DWORD dwShareMode,
                                             DWORD dwCreationMode);
// FALSE (ERROR_INVALID_HANDLE) for a handle that is not an open profile. A
// transform made with the profile keeps working after it is closed.
TQDX_PLATFORM_API BOOL CloseColorProfile(HPROFILE hProfile);
// Colours of the logical colour space go to the destination profile; with
// a target profile they go there as the target device would show them
// (proofing). The space is sRGB for LCS_sRGB and LCS_WINDOWS_COLOR_SPACE,
// and for LCS_CALIBRATED_RGB the RGB space of its endpoints (2.30 fixed
// point) and gammas (16.16 fixed point). The intent follows lcsIntent
// (LCS_GM_BUSINESS saturation, LCS_GM_GRAPHICS relative colorimetric,
// LCS_GM_ABS_COLORIMETRIC absolute colorimetric, else perceptual);
// BEST_MODE asks for the finest precalculation, PROOF_MODE for the
// coarsest. Null with ERROR_INVALID_PARAMETER for a colour space that is
// not valid, with ERROR_INVALID_HANDLE for a profile that is not open,
// with ERROR_INVALID_PROFILE for a destination that cannot take colours in.
TQDX_PLATFORM_API HTRANSFORM CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile,
                                                   HPROFILE hTargetProfile, DWORD dwFlags);
// FALSE (ERROR_INVALID_HANDLE) for a handle that is not a live transform.
TQDX_PLATFORM_API BOOL DeleteColorTransform(HTRANSFORM hxform);

// Colours of TranslateColors: 16 bits a channel, 0 to 65535.
struct GRAYCOLOR {
  WORD gray;
};
struct RGBCOLOR {
  WORD red;
  WORD green;
  WORD blue;
};
struct CMYKCOLOR {
  WORD cyan;
  WORD magenta;
  WORD yellow;
  WORD black;
};
union COLOR {
  GRAYCOLOR gray;
  RGBCOLOR rgb;
  CMYKCOLOR cmyk;
  struct {
    DWORD reserved1;
    PVOID reserved2;
  } reserved;
};
static_assert(sizeof(COLOR) == 16);
using PCOLOR = COLOR*;

using COLORTYPE = DWORD;
constexpr COLORTYPE COLOR_GRAY = 1;
constexpr COLORTYPE COLOR_RGB = 2;
constexpr COLORTYPE COLOR_CMYK = 7;

// Pixel layouts of TranslateBitmapBits, 8 bits a channel, in memory order:
// RGB triplets red, green, blue; BGR triplets blue, green, red; xRGB quads
// blue, green, red and an unused byte (the engine's 32-bit pixels); xBGR
// quads red, green, blue and an unused byte; grey one byte; CMYK quads
// cyan, magenta, yellow, black. The unused byte of an output pixel is left
// as it was.
using BMFORMAT = DWORD;
constexpr BMFORMAT BM_RGBTRIPLETS = 0x0002;
constexpr BMFORMAT BM_BGRTRIPLETS = 0x0004;
constexpr BMFORMAT BM_xRGBQUADS = 0x0008;
constexpr BMFORMAT BM_xBGRQUADS = 0x0010;
constexpr BMFORMAT BM_CMYKQUADS = 0x0020;
constexpr BMFORMAT BM_GRAY = 0x0400;

using PBMCALLBACKFN = BOOL (*)(ULONG ulMax, ULONG ulCurrent, ULONG_PTR ulCallbackData);

// Translates nColors colours of the logical colour space (ctInput
// COLOR_RGB) into the destination's (ctOutput COLOR_RGB, COLOR_GRAY or
// COLOR_CMYK, as the destination profile's data). FALSE with
// ERROR_INVALID_HANDLE for a transform that is not live, with
// ERROR_INVALID_PARAMETER for missing colours or other colour types.
TQDX_PLATFORM_API BOOL TranslateColors(HTRANSFORM hColorTransform, PCOLOR paInputColors, DWORD nColors,
                                       COLORTYPE ctInput, PCOLOR paOutputColors, COLORTYPE ctOutput);
// Translates a bitmap of dwWidth x dwHeight pixels, row by row: the input
// in one of the RGB layouts, the output in a layout of the destination's
// data (an RGB layout, BM_GRAY or BM_CMYKQUADS). A stride of 0 means rows
// of the pixels' bytes rounded up to 4; a given stride must hold a row.
// An empty bitmap translates nothing. The progress callback is not called.
// FALSE with ERROR_INVALID_HANDLE for a transform that is not live, with
// ERROR_INVALID_PARAMETER for missing bits, other layouts or short strides.
TQDX_PLATFORM_API BOOL TranslateBitmapBits(HTRANSFORM hColorTransform, PVOID pSrcBits, BMFORMAT bmInput,
                                           DWORD dwWidth, DWORD dwHeight, DWORD dwInputStride, PVOID pDestBits,
                                           BMFORMAT bmOutput, DWORD dwOutputStride, PBMCALLBACKFN pfnCallBack,
                                           ULONG_PTR ulCallbackData);

}  // extern "C"

namespace standin::icm {
// Profiles and transforms still open (for leak checks).
TQDX_PLATFORM_API size_t LiveProfileCount();
TQDX_PLATFORM_API size_t LiveTransformCount();
}  // namespace standin::icm

// Forms of the stand-in spooler: the built-in forms every server has and
// the forms added with AddFormW, shared by every printer of the machine.
// Sizes and imageable areas are in thousandths of a millimetre.
//
// EnumFormsW (level 1) lists the built-in forms first, in the order of
// their paper codes (the form at position n is paper code n + 1), then the
// added forms in the order they were added. Like the other information
// calls it fills one caller buffer: the array of FORM_INFO_1W first, then
// the names; a buffer that is null or too small fails with
// ERROR_INSUFFICIENT_BUFFER and the size in *pcbNeeded.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/ddi_types.h"

extern "C" {

// FORM_INFO_1W Flags.
constexpr DWORD FORM_USER = 0x00000000;
constexpr DWORD FORM_BUILTIN = 0x00000001;
constexpr DWORD FORM_PRINTER = 0x00000002;

// Form error codes.
constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
constexpr DWORD ERROR_INVALID_FORM_SIZE = 1903;

// Characters of a form name the stand-in keeps, terminator excluded.
constexpr size_t kMaxFormNameChars = 63;

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
};
using PFORM_INFO_1W = FORM_INFO_1W*;

static_assert(sizeof(FORM_INFO_1W) == 40);
static_assert(offsetof(FORM_INFO_1W, Size) == 16);
static_assert(offsetof(FORM_INFO_1W, ImageableArea) == 24);

// Level 1 only (ERROR_INVALID_LEVEL otherwise); any printer handle.
TQDX_PLATFORM_API BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                                  LPDWORD pcReturned);
// Level 1 only. The handle needs PRINTER_ACCESS_ADMINISTER
// (ERROR_ACCESS_DENIED). Flags FORM_USER or FORM_PRINTER, a name of 1 to
// kMaxFormNameChars characters (ERROR_INVALID_FORM_NAME), a positive size
// with the imageable area inside it (ERROR_INVALID_FORM_SIZE); a name that
// any form has already (case-insensitive) fails with ERROR_FILE_EXISTS.
TQDX_PLATFORM_API BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
// Removes an added form (administer access); a built-in form cannot be
// removed (ERROR_INVALID_PARAMETER), an unknown one fails with
// ERROR_INVALID_FORM_NAME.
TQDX_PLATFORM_API BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);

}  // extern "C"

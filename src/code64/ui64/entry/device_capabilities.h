// What the printer can do, as applications ask through DeviceCapabilities:
// DrvDeviceCapabilities answers the single values from the static model
// record, printer data and the printer's stored DEVMODE, and the lists
// (papers, bins, resolutions, names, ready media) from the compiled model
// description of a context, leaving out every value the rules exclude
// under the caller's DEVMODE.
//
// Every list is written in the published DeviceCapabilities form: WORD
// numbers, POINTs of two LONGs (paper sizes in tenths of a millimetre),
// pairs of LONGs (x then y dots per inch), fixed-width zero-filled UTF-16
// names, DWORDs (pages per sheet). A call without an output answers the
// count of entries that the same call with an output writes.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/rules/listed_values.h"
#include "code64/common/rules/resolution_list.h"
#include "platform/spooler/printer_interface.h"
#include "platform/win32.h"

// Widths of the name lists in characters, the terminator included.
inline constexpr int kBinNameChars = 24;
inline constexpr int kPaperNameChars = 64;
inline constexpr int kPersonalityChars = 32;

// The model record's answers.
inline constexpr DWORD kCapsDriverSpecVersion = 0x401;  // DC_VERSION
inline constexpr DWORD kCapsDriverVersion = 0x400;      // DC_DRIVER
inline constexpr DWORD kCapsOrientationAngle = 90;      // DC_ORIENTATION
inline constexpr DWORD kCapsMaxCopies = 999;            // DC_COPIES
inline constexpr int32_t kCapsDefaultResolution = 600;
// The paper extents are paper_extent.h's.

// The extension events asked before the tray and resolution lists are
// listed_values.h's kEventShowExcludedBins and resolution_list.h's
// kEventShowExcludedResolutions.

DWORD DrvDeviceCapabilitiesBody(HANDLE printer, LPWSTR device_name, WORD capability, LPVOID output,
                                DEVMODEW* devmode);

// The lists of a context. Each answers its number of entries and writes
// them when `output` is given; -1 when the item's description is missing
// or of the wrong type, a value has no name row, or nothing is listed.
// ListResolutionPairs falls back to the one pair (600, 600) instead.
// ListReadyMedia answers the distinct papers of the trays that report one
// (0 when none does).
int32_t ListPaperNumbers(DriverContext* context, WORD* output);
int32_t ListPaperSizes(DriverContext* context, POINT* output);
int32_t ListPaperNames(DriverContext* context, WCHAR* output);
int32_t ListBinNumbers(DriverContext* context, WORD* output);
int32_t ListBinNames(DriverContext* context, WCHAR* output);
int32_t ListResolutionPairs(DriverContext* context, LONG* output);
int32_t ListReadyMedia(DriverContext* context, WCHAR* output);

// The smallest (DC_MINEXTENT) or largest (DC_MAXEXTENT) paper width and
// length in tenths of a millimetre over the custom sizes the context takes
// and the papers it lists (DC_PAPERSIZE): with an output the POINTS (width,
// length) is written; answers (length << 16) | width. 0 for another index.
DWORD GetPaperExtentPoints(DriverContext* context, POINTS* output, WORD index);

// The pages per sheet the N-up settings offer (DWORDs): all five rows of
// the N-up table, or, while the administrator locked N-up, 1 and the
// locked pages per sheet of the printer's stored DEVMODE (only 1 when that
// names no N-up row). Answers the entries written; 0 when N-up is locked
// and the printer has no stored DEVMODE of this model to read.
int32_t ListNupPages(HANDLE printer, DWORD* output);

// 1 when the DEVMODE is a whole DEVMODE of this model as the driver hands
// it out: its public and private sizes, driver version and private part
// are the model's current ones, so its private fields may be read.
int IsFullModelDevmode(const DEVMODEW* devmode);

// Whether a printer set up with that DEVMODE prints in colour: 0 when the
// DEVMODE's machine type has no colour, or when the administrator locked
// colour (bit 0x01 of the colour lock bits) with the DEVMODE asking for
// monochrome; 0 for none or a DEVMODE that is not IsFullModelDevmode; else
// 1.
int IsColorDeviceForDevmode(uint8_t color_lock_bits, const DEVMODEW* devmode);
// 1 when the low byte of the value has any bit of the mask.
int TestByteBit(uint32_t value, uint32_t mask);

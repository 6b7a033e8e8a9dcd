// Types and constants of the graphics engine's device-driver interface as a
// user-mode printer driver sees them, declared with their 64-bit Windows
// layouts: the engine objects handed to the driver's hooks (SURFOBJ,
// CLIPOBJ, PATHOBJ, BRUSHOBJ, XLATEOBJ, XFORMOBJ), the structures the
// driver fills for the engine (DRVENABLEDATA, GDIINFO, DEVINFO), the hook
// indexes and the signatures of the hooks the engine calls by index.
//
// The driver runs in user mode, so FLOATL is a 32-bit float.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

extern "C" {

using FLONG = ULONG;
using FLOAT = float;
using FLOATL = FLOAT;
using FIX = LONG;  // 28.4 fixed point
using MIX = ULONG;
using ROP4 = ULONG;
using HGLYPH = ULONG;
using PFN = intptr_t (*)();

// Opaque handles of the engine and of the driver.
struct HSURF__;
using HSURF = HSURF__*;
// Each handle points to its own struct that is declared but not defined, so the compiler rejects
// an HSURF passed where an HBITMAP is expected, and nothing can dereference one by accident.
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HDEV__;
using HDEV = HDEV__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
// This handle is the driver's own value: DrvEnablePDEV returns it and the engine hands it back as
// the dhpdev argument of later hooks. The engine does not look inside it, so the driver may cast
// it to and from its own device structure.
struct DHPDEV__;
using DHPDEV = DHPDEV__*;
struct DHSURF__;
using DHSURF = DHSURF__*;

// Nothing in the union records which member was stored; the reader has to know from elsewhere.
// Reading the wrong one gives a wild value rather than an error: the float 1.0 read as a LONG is
// 0x3F800000, or 1065353216.
union FLOAT_LONG {
  FLOATL e;
  LONG l;
};
using PFLOAT_LONG = FLOAT_LONG*;

// Right and bottom lie just outside the rectangle, so width is right minus left with no 1 added:
// left 10 and right 20 cover the ten pixels 10 to 19.
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using PRECTL = RECTL*;

struct SIZEL {
  LONG cx;
  LONG cy;
};

// Coordinates are in sixteenths of a pixel. Pixel 3 is stored as 48 and 6.25 as 100; shifting
// right by 4 drops the fraction, so 100 becomes 6.
struct POINTFIX {
  FIX x;
  FIX y;
};

struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};

// ---------------------------------------------------------------------------
// Surfaces.

constexpr ULONG BMF_1BPP = 1;
// The format codes are plain numbers, not bit counts and not flags. Code 2 means 4 bits per pixel,
// so a row size needs a switch or table from code to depth first.
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
// Rows of a Windows DIB are padded to 4 bytes. At 24 bits, 10 pixels need 30 bytes of data but
// take ((10 * 24 + 31) / 32) * 4 = 32.
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
// From here on the codes name compressed data, where rows have no fixed length, so a scan line
// cannot be reached by multiplying a stride.
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;
constexpr ULONG BMF_JPEG = 9;
constexpr ULONG BMF_PNG = 10;

// EngCreateBitmap flags; the ones kept in SURFOBJ.fjBitmap.
constexpr FLONG BMF_TOPDOWN = 0x0001;
// These are bits to be combined with OR, and they share the BMF_ prefix and some values with the
// format codes above: BMF_DONTCACHE and BMF_16BPP are both 4. The two sets belong in different
// members, fjBitmap and iBitmapFormat.
constexpr FLONG BMF_NOZEROINIT = 0x0002;
constexpr FLONG BMF_DONTCACHE = 0x0004;
constexpr FLONG BMF_USERMEM = 0x0008;
constexpr FLONG BMF_KMSECTION = 0x0010;
constexpr FLONG BMF_NOTSYSMEM = 0x0020;
constexpr FLONG BMF_WINDOW_BLT = 0x0040;
constexpr FLONG BMF_UMPDMEM = 0x0080;

constexpr USHORT STYPE_BITMAP = 0;
// A device surface is drawn through the driver's hooks and has no bits for others to read, so code
// has to test iType before it follows pvScan0. Note that the value 2 is not used here.
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  // Four 8-byte handles come first, which puts this at offset 32. After cjBits the compiler
  // inserts 4 bytes so that pvBits is aligned at 48.
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;   // lowest address of the bits
  // Row y starts at pvScan0 + y * lDelta in both orientations. For a bottom-up bitmap of 3 rows of
  // 32 bytes, pvScan0 is pvBits + 64 and lDelta is -32, so row 2 lands on pvBits. The product has
  // to be computed as a signed value.
  PVOID pvScan0;  // first scan line (the top row)
  LONG lDelta;    // bytes from one scan line to the next; negative when bottom-up
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};
// The sizes and offsets checked in this header assume 8-byte pointers. Both sides of the interface
// read the same memory, so a changed member or a 32-bit build stops here at compile time instead
// of shifting every later field at run time.
static_assert(sizeof(SURFOBJ) == 80);
static_assert(offsetof(SURFOBJ, sizlBitmap) == 32);
static_assert(offsetof(SURFOBJ, pvScan0) == 56);
static_assert(offsetof(SURFOBJ, lDelta) == 64);
static_assert(offsetof(SURFOBJ, iBitmapFormat) == 72);
static_assert(offsetof(SURFOBJ, fjBitmap) == 78);

// EngAssociateSurface hooks.
constexpr FLONG HOOK_BITBLT = 0x00000001;
// The hook bits are numbered independently of the INDEX_ values: bit blitting is bit 0 here but
// index 18 in the function table. Converting between them by shifting does not work.
constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
constexpr FLONG HOOK_PLGBLT = 0x00000004;
constexpr FLONG HOOK_TEXTOUT = 0x00000008;
constexpr FLONG HOOK_PAINT = 0x00000010;
constexpr FLONG HOOK_STROKEPATH = 0x00000020;
constexpr FLONG HOOK_FILLPATH = 0x00000040;
constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr FLONG HOOK_LINETO = 0x00000100;
// Bit 0x200 is skipped between HOOK_LINETO and this one, so new values cannot be derived by
// counting.
constexpr FLONG HOOK_COPYBITS = 0x00000400;
constexpr FLONG HOOK_MOVEPANNING = 0x00000800;
constexpr FLONG HOOK_SYNCHRONIZE = 0x00001000;
constexpr FLONG HOOK_STRETCHBLTROP = 0x00002000;
constexpr FLONG HOOK_SYNCHRONIZEACCESS = 0x00004000;
constexpr FLONG HOOK_TRANSPARENTBLT = 0x00008000;
// This flag and the next need bits 16 and 17, so a hook mask has to stay in a 32-bit FLONG; a
// USHORT would silently lose both.
constexpr FLONG HOOK_ALPHABLEND = 0x00010000;
constexpr FLONG HOOK_GRADIENTFILL = 0x00020000;

// ---------------------------------------------------------------------------
// Palettes and colour translation.

constexpr ULONG PAL_INDEXED = 0x00000001;
// The PAL_ values describe how a colour value is to be read. An indexed value is a position in a
// palette, while the others carry the colour itself, as masked bit fields or in a fixed component
// order.
constexpr ULONG PAL_BITFIELDS = 0x00000002;
constexpr ULONG PAL_RGB = 0x00000004;
constexpr ULONG PAL_BGR = 0x00000008;
constexpr ULONG PAL_CMYK = 0x00000010;

struct PALOBJ {
  ULONG ulReserved;
};

constexpr FLONG XO_TRIVIAL = 0x00000001;
// With this flag the translation is a lookup, pulXlate[source index], valid for indexes below
// cEntries. Without it the table may not be there, and colours are translated one by one through
// the engine's XLATEOBJ calls.
constexpr FLONG XO_TABLE = 0x00000002;
// For a one-bit target the table holds one source colour: pixels equal to it become 1 and all
// others 0.
constexpr FLONG XO_TO_MONO = 0x00000004;
constexpr FLONG XO_FROM_CMYK = 0x00000008;
constexpr FLONG XO_DEVICE_ICM = 0x00000010;
constexpr FLONG XO_HOST_ICM = 0x00000020;

struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  // The source and target types take PAL_ values. Being 16 bits each, the two fill offsets 8 to 11
  // and leave cEntries at 12 with no padding.
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
};
static_assert(sizeof(XLATEOBJ) == 24);
static_assert(offsetof(XLATEOBJ, cEntries) == 12);
static_assert(offsetof(XLATEOBJ, pulXlate) == 16);

// ---------------------------------------------------------------------------
// Clipping.

constexpr BYTE DC_TRIVIAL = 0;
// DC_RECT means that rclBounds is the whole clip region, so a driver can clip to it directly. For
// DC_COMPLEX the bounds merely enclose the region and its rectangles have to be enumerated. The
// codes jump from 1 to 3.
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;

constexpr BYTE FC_RECT = 1;
// The FC_ codes are stored in iFComplexity and say how many rectangles enumeration will give: one,
// at most four, or more. They overlap the DC_ codes in value, so the two members must not be
// compared with each other's constants.
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;

constexpr BYTE TC_RECTANGLES = 0;
constexpr BYTE TC_PATHOBJ = 2;

constexpr BYTE OC_BANK_CLIP = 1;

constexpr ULONG CT_RECTANGLES = 0;

// The first four orders are built from two bits: bit 0 set means leftward and bit 1 set means
// upward, so CD_LEFTUP is 1 + 2 = 3. The order matters when source and target overlap on one
// surface; CD_ANY leaves it to the engine.
constexpr ULONG CD_RIGHTDOWN = 0;
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;

struct CLIPOBJ {
  ULONG iUniq;
  // The bounds start at offset 4 and take 16 bytes, which puts the four one-byte codes at 20 to 23
  // and the structure at 24 bytes with no padding.
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};
static_assert(sizeof(CLIPOBJ) == 24);
static_assert(offsetof(CLIPOBJ, iDComplexity) == 20);

// What CLIPOBJ_bEnum writes: a count and that many rectangles.
struct ENUMRECTS {
  ULONG c;
  // The array is declared with one element but runs on past the structure. A buffer for n
  // rectangles needs 4 + 16 * n bytes, so 10 rectangles take 164; sizeof(ENUMRECTS) has room for
  // one.
  RECTL arcl[1];
};
static_assert(offsetof(ENUMRECTS, arcl) == 4);

// ---------------------------------------------------------------------------
// Paths and lines.

constexpr FLONG PO_BEZIERS = 0x00000001;
// The PO_ flags describe the path as a whole, unlike the PD_ flags below, which describe one
// enumerated record. PO_BEZIERS and PD_BEZIERS therefore have different values, 1 and 0x10, and
// cannot stand in for each other.
constexpr FLONG PO_ELLIPSE = 0x00000002;
constexpr FLONG PO_ALL_INTEGERS = 0x00000004;
constexpr FLONG PO_ENUM_AS_INTEGERS = 0x00000008;

struct PATHOBJ {
  FLONG fl;
  // This counts segments, not points, so it cannot be used to size a point buffer: one Bezier
  // curve adds three points after its start, a line one.
  ULONG cCurves;  // lines and Bezier curves of the whole path
};

constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
constexpr FLONG PD_ENDSUBPATH = 0x00000002;
constexpr FLONG PD_RESETSTYLE = 0x00000004;
constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
constexpr FLONG PD_BEZIERS = 0x00000010;
// The OR of the five flags above: 1 + 2 + 4 + 8 + 16 = 31.
constexpr FLONG PD_ALL = 0x0000001F;

// A path arrives as a series of these records. With PD_BEGINSUBPATH the first point is the start
// of a new subpath; otherwise drawing continues from the last point of the record before, which
// the reader has to remember. With PD_BEZIERS the points after the start come in threes, so a
// record with both flags and 7 points holds two curves.
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};
static_assert(sizeof(PATHDATA) == 16);
static_assert(offsetof(PATHDATA, pptfx) == 8);

// This flag selects the member of the FLOAT_LONG values in LINEATTRS: a geometric line has its
// width and style lengths as floats in world units, a cosmetic one as integers in device style
// units.
constexpr FLONG LA_GEOMETRIC = 0x00000001;
constexpr FLONG LA_ALTERNATE = 0x00000002;
constexpr FLONG LA_STARTGAP = 0x00000004;
constexpr FLONG LA_STYLED = 0x00000008;

// Joins and caps are numbered separately and both start with round at 0, so a zeroed LINEATTRS
// asks for round joins and round caps.
constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;

constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  // Points to cstyle lengths that alternate between dash and gap. It is null for a solid line, so
  // cstyle has to be tested before the array is read.
  PFLOAT_LONG pstyle;
  // Four bytes at offset 32 are followed by 4 bytes of padding, because the pointer before it
  // makes the structure a multiple of 8, or 40 bytes.
  FLOAT_LONG elStyleState;
};
static_assert(sizeof(LINEATTRS) == 40);
static_assert(offsetof(LINEATTRS, elWidth) == 12);
static_assert(offsetof(LINEATTRS, cstyle) == 20);
static_assert(offsetof(LINEATTRS, pstyle) == 24);
static_assert(offsetof(LINEATTRS, elStyleState) == 32);

// Fill modes of DrvFillPath and DrvStrokeAndFillPath.
constexpr FLONG FP_ALTERNATEMODE = 1;
// The two modes differ where outlines overlap. For two nested squares drawn in the same direction,
// the inner area is crossed twice: alternate mode leaves it empty, winding mode fills it.
constexpr FLONG FP_WINDINGMODE = 2;

// Transforms.
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
// The classes go from simple to general. In GX_SCALE the terms eM12 and eM21 are zero, so
// rectangles stay rectangles; with GX_GENERAL they may be rotated or sheared and have to be drawn
// as paths.
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;

// A point maps to x * eM11 + y * eM21 + eDx and x * eM12 + y * eM22 + eDy. With eM11 and eM22 at
// 2, the other factors 0 and offsets 5 and 7, the point (10, 20) becomes (25, 47).
struct XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};

struct XFORMOBJ {
  ULONG ulReserved;
};

// ---------------------------------------------------------------------------
// Brushes.

constexpr ULONG HS_HORIZONTAL = 0;
constexpr ULONG HS_VERTICAL = 1;
constexpr ULONG HS_FDIAGONAL = 2;
constexpr ULONG HS_BDIAGONAL = 3;
constexpr ULONG HS_CROSS = 4;
constexpr ULONG HS_DIAGCROSS = 5;
// One past the last hatch. In DrvRealizeBrush an iHatch below 6 names one of the standard hatches
// above; for any other value the pattern surface is what describes the brush.
constexpr ULONG HS_DDI_MAX = 6;

// The BR_ flags go into flColorType and say what kind of value the brush colour is. BR_CMYKCOLOR
// matters most to a driver, since four ink amounts read as red, green and blue give a wrong
// colour.
constexpr FLONG BR_DEVICE_ICM = 0x00000001;
constexpr FLONG BR_HOST_ICM = 0x00000002;
constexpr FLONG BR_CMYKCOLOR = 0x00000004;
constexpr FLONG BR_ORIGCOLOR = 0x00000008;

struct BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF for a pattern brush
  // Null until DrvRealizeBrush has run for this brush. A hook that finds the solid colour value
  // 0xFFFFFFFF obtains the realisation through the engine instead of taking the null as an error.
  // The pointer sits at 8, after 4 bytes of padding.
  PVOID pvRbrush;     // the driver's realisation, once made
  FLONG flColorType;
};
static_assert(sizeof(BRUSHOBJ) == 24);
static_assert(offsetof(BRUSHOBJ, pvRbrush) == 8);
static_assert(offsetof(BRUSHOBJ, flColorType) == 16);

struct COLORADJUSTMENT {
  // Holds the size of the structure, 24 bytes: twelve members of 2 bytes each.
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

// Stretching modes.
constexpr ULONG BLACKONWHITE = 1;
// The first two modes combine the rows and columns removed when shrinking, by AND and by OR.
// COLORONCOLOR drops them, and HALFTONE averages the source pixels.
constexpr ULONG WHITEONBLACK = 2;
constexpr ULONG COLORONCOLOR = 3;
constexpr ULONG HALFTONE = 4;

// DrvDitherColor answers.
constexpr ULONG DCR_SOLID = 0;
// The answer tells the engine which result to use: the solid colour index, the dither pattern the
// driver wrote to the pul buffer, or a pattern the engine's own halftoning makes.
constexpr ULONG DCR_DRIVER = 1;
constexpr ULONG DCR_HALFTONE = 2;

// Answer of a path hook that failed with its last error set.
constexpr ULONG DDI_ERROR = 0xFFFFFFFF;

// ---------------------------------------------------------------------------
// Driver enabling.

constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x00020000;
// The values rise with each interface version, so they can be compared in order: a driver may test
// iEngineVersion >= DDI_DRIVER_VERSION_NT5 before it relies on anything newer.
constexpr ULONG DDI_DRIVER_VERSION_SP3 = 0x00020003;
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00030000;
constexpr ULONG DDI_DRIVER_VERSION_NT5_01 = 0x00030100;
constexpr ULONG DDI_DRIVER_VERSION_NT5_01_SP1 = 0x00030101;

// Passed as dwMode to DrvQueryDriverInfo, which can be asked before the driver is enabled. The
// answer goes to pBuffer, and pcbNeeded reports the size it requires.
constexpr DWORD DRVQUERY_USERMODE = 1;

struct DRVFN {
  ULONG iFunc;
  // The pointer is stored without its real signature. It has to be cast to the PFN_ type that
  // matches iFunc before a call; casting by the wrong index compiles but passes the wrong
  // arguments.
  PFN pfn;
};
static_assert(sizeof(DRVFN) == 16);
static_assert(offsetof(DRVFN, pfn) == 8);

struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  // The engine reads the table after DrvEnableDriver has returned, so it has to be static or
  // otherwise outlive that call; an array on the stack would be gone.
  DRVFN* pdrvfn;
};
static_assert(sizeof(DRVENABLEDATA) == 16);
static_assert(offsetof(DRVENABLEDATA, pdrvfn) == 8);

// Hook indexes of the DRVFN table.
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvAssertMode = 5;
constexpr ULONG INDEX_DrvOffset = 6;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvDisableDriver = 8;
// Indexes 9, 21, 36, 39, 63 and 77 to 84 have no name here. The numbers are part of the binary
// interface, so the gaps must stay and the list must not be renumbered.
constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvSetPalette = 22;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvDrawEscape = 25;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvSetPointerShape = 29;
constexpr ULONG INDEX_DrvMovePointer = 30;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvSynchronize = 38;
constexpr ULONG INDEX_DrvSaveScreenBits = 40;
constexpr ULONG INDEX_DrvGetModes = 41;
constexpr ULONG INDEX_DrvFree = 42;
constexpr ULONG INDEX_DrvDestroyFont = 43;
constexpr ULONG INDEX_DrvQueryFontCaps = 44;
constexpr ULONG INDEX_DrvLoadFontFile = 45;
constexpr ULONG INDEX_DrvUnloadFontFile = 46;
constexpr ULONG INDEX_DrvFontManagement = 47;
constexpr ULONG INDEX_DrvQueryTrueTypeTable = 48;
constexpr ULONG INDEX_DrvQueryTrueTypeOutline = 49;
constexpr ULONG INDEX_DrvGetTrueTypeFile = 50;
constexpr ULONG INDEX_DrvQueryFontFile = 51;
constexpr ULONG INDEX_DrvMovePanning = 52;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvSetPixelFormat = 54;
constexpr ULONG INDEX_DrvDescribePixelFormat = 55;
constexpr ULONG INDEX_DrvSwapBuffers = 56;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvGetDirectDrawInfo = 59;
constexpr ULONG INDEX_DrvEnableDirectDraw = 60;
constexpr ULONG INDEX_DrvDisableDirectDraw = 61;
constexpr ULONG INDEX_DrvQuerySpoolType = 62;
constexpr ULONG INDEX_DrvIcmCreateColorTransform = 64;
constexpr ULONG INDEX_DrvIcmDeleteColorTransform = 65;
constexpr ULONG INDEX_DrvIcmCheckBitmapBits = 66;
constexpr ULONG INDEX_DrvIcmSetDeviceGammaRamp = 67;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_DrvPlgBlt = 70;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvSynthesizeFont = 72;
constexpr ULONG INDEX_DrvGetSynthesizedFontFiles = 73;
constexpr ULONG INDEX_DrvTransparentBlt = 74;
constexpr ULONG INDEX_DrvQueryPerBandInfo = 75;
constexpr ULONG INDEX_DrvQueryDeviceSupport = 76;
// The numbering resumes at 85 after the longest gap. The highest index, 89, is the last of the 90
// slots, so a table entry's iFunc has to be below INDEX_LAST before it is used as a subscript.
constexpr ULONG INDEX_DrvDeriveSurface = 85;
constexpr ULONG INDEX_DrvQueryGlyphAttrs = 86;
constexpr ULONG INDEX_DrvNotify = 87;
constexpr ULONG INDEX_DrvSynchronizeSurface = 88;
constexpr ULONG INDEX_DrvResetDevice = 89;
// Slots of the engine's hook table: every index below this.
constexpr ULONG INDEX_LAST = 90;

// ---------------------------------------------------------------------------
// What DrvEnablePDEV reports to the engine.

constexpr ULONG GDI_DRIVER_VERSION = 0x4000;
constexpr ULONG DT_PLOTTER = 0;
constexpr ULONG DT_RASDISPLAY = 1;
// Raster printers report this in ulTechnology. Applications see the same value through
// GetDeviceCaps(TECHNOLOGY).
constexpr ULONG DT_RASPRINTER = 2;

constexpr ULONG HT_FORMAT_1BPP = 0;
// The halftone formats are numbered apart from the BMF_ codes: 24 bits per pixel is 6 here and 5
// there, and the value 1 is skipped. A surface format has to be translated before it goes into
// ulHTOutputFormat.
constexpr ULONG HT_FORMAT_4BPP = 2;
constexpr ULONG HT_FORMAT_4BPP_IRGB = 3;
constexpr ULONG HT_FORMAT_8BPP = 4;
constexpr ULONG HT_FORMAT_16BPP = 5;
constexpr ULONG HT_FORMAT_24BPP = 6;
constexpr ULONG HT_FORMAT_32BPP = 7;
constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 0x00000002;

using LDECI4 = LONG;

struct CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
};

// Seven chromaticities of 12 bytes make 84, and the nine LDECI4 values after them add 36, giving
// 120. Gammas use the same scale, so 2.2 is written as 22000.
struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);

// DrvEnablePDEV receives this block as the ULONG array pdevcaps with its size in cjCaps. The
// driver must not write past cjCaps, which may differ from sizeof(GDIINFO), so it is usual to fill
// a local copy and copy the smaller of the two sizes.
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  // The resolution members count the pixels of the printable area, whereas ulHorzSize and
  // ulVertSize give its physical size. The values should agree with ulLogPixelsX: 8 inches at 600
  // per inch are 4800 pixels.
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  // The length of the pixel diagonal for the two aspects before it: with 36 and 36 it is the root
  // of 2592, rounded to 51.
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  // Distance from the paper's corner to the printable area, in device pixels: a quarter-inch
  // margin at 600 dpi is 150. szlPhysSize is the whole sheet in the same unit, so it is larger
  // than the resolution members by the margins on both sides.
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  // The 8-byte pointers start at 280 with no padding, since cxHTPat and cyHTPat before them end on
  // a multiple of 8. They carry the driver's own halftone patterns.
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
static_assert(sizeof(GDIINFO) == 320);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulHTPatternSize) == 236);
static_assert(offsetof(GDIINFO, pHTPatA) == 280);

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  // A negative height asks for an em height and a positive one for a cell height including
  // internal leading. Ten points at 600 dpi are 10 * 600 / 72, so about -83.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The name includes its terminator, so it holds at most 31 characters. With 28 bytes before it
  // and 64 here, the structure is 92 bytes.
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

constexpr FLONG GCAPS_BEZIERS = 0x00000001;
// The GCAPS_ bits tell the engine what the driver's hooks can draw by themselves. Claiming one the
// hooks do not handle means the engine passes such work on instead of simplifying it first.
constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
constexpr FLONG GCAPS_HALFTONE = 0x00000010;
constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
constexpr FLONG GCAPS_FORCEDITHER = 0x00800000;
constexpr FLONG GCAPS_ICM = 0x02000000;

constexpr ULONG BMF_DITHER_1BPP = BMF_1BPP;
// Dither formats reuse the surface codes, so iDitherFormat can be set from, or compared with, a
// BMF_ value directly: this is 5, like BMF_24BPP.
constexpr ULONG BMF_DITHER_24BPP = BMF_24BPP;

struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  // Starts at 280: 4 bytes of flags and three fonts of 92 bytes. The value -1 asks the engine to
  // query the number of device fonts later instead of taking it from here.
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  // The two 16-bit dither sizes end at 292, so 4 bytes of padding precede this handle. The engine
  // uses the palette while the device is enabled, so the driver deletes it when it disables the
  // device.
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};
static_assert(sizeof(DEVINFO) == 312);
static_assert(offsetof(DEVINFO, cFonts) == 280);
static_assert(offsetof(DEVINFO, hpalDefault) == 296);

// ---------------------------------------------------------------------------
// Signatures of the driver's exports and of the hooks whose engine objects
// are declared here (the font, text and colour-management hooks are called
// through PFN until their objects are).

using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvQueryDriverInfo = BOOL (*)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);

using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                     ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     LPWSTR pwszDeviceName, HANDLE hDriver);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);

using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                               POINTL* pptlBrush, ROP4 rop4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDest, POINTL* pptlSrc);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);

using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                 MIX mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);

using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                     XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);

}  // extern "C"

// ---------------------------------------------------------------------------
// Fonts and text: the objects of a text call (STROBJ, FONTOBJ), the metrics
// and glyph data the engine gives about a font, and the font and text hooks.

#include "platform/kernel/files.h"  // LARGE_INTEGER

extern "C" {

using FWORD = SHORT;  // a length in font design units
using PTRDIFF = LONG_PTR;

// 28.36 fixed point: the high 28 bits of a LARGE_INTEGER are the integer
// part.
struct POINTQF {
  // One pixel is 2 to the power 36. The upper 32 bits taken alone are the same length in 28.4: an
  // advance of 12.5 pixels has a HighPart of 200, and 200 / 16 is 12.5.
  LARGE_INTEGER x;
  LARGE_INTEGER y;
};
static_assert(sizeof(POINTQF) == 16);

// A 2x2 transform of notional space.
struct FD_XFORM {
  // There are no offsets here, so the transform can scale, rotate or shear a glyph but not move
  // it; the position comes from GLYPHPOS.ptl.
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
};

// Absence is marked by all ones, not by zero. Handle 0 can be a real glyph, so a handle must be
// compared with this constant and not tested for being nonzero.
constexpr HGLYPH HGLYPH_INVALID = 0xFFFFFFFF;

// FONTOBJ.flFontType.
constexpr FLONG FO_TYPE_RASTER = 0x00000001;
constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
constexpr FLONG FO_TYPE_OPENTYPE = 0x00000008;
// Simulation flags are combined with a type flag in one member: a TrueType font emboldened by the
// engine has 0x00002004. Test single bits with AND; comparing the whole member with
// FO_TYPE_TRUETYPE would miss it.
constexpr FLONG FO_SIM_BOLD = 0x00002000;
constexpr FLONG FO_SIM_ITALIC = 0x00004000;
constexpr FLONG FO_EM_HEIGHT = 0x00008000;
constexpr FLONG FO_GRAY16 = 0x00010000;
constexpr FLONG FO_NOGRAY16 = 0x00020000;
constexpr FLONG FO_NOHINTS = 0x00040000;
constexpr FLONG FO_NO_CHOICE = 0x00080000;
constexpr FLONG FO_VERT_FACE = 0x00800000;
constexpr FLONG FO_DBCS_FONT = 0x01000000;

// What FONTOBJ_cGetGlyphs returns and what DrvGetGlyphMode asks the engine
// to keep: handles only, one-bit bitmaps, outlines.
constexpr ULONG FO_HGLYPHS = 0;
// These three are numbers to choose from, not flags, and they also decide which member of GLYPHDEF
// is valid.
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;

// FONTINFO.flCaps.
constexpr FLONG FO_DEVICE_FONT = 0x00000001;
// The FONTINFO flags reuse values of the FONTOBJ flags with other meanings: 2 is
// FO_OUTLINE_CAPABLE in flCaps but FO_TYPE_DEVICE in flFontType.
constexpr FLONG FO_OUTLINE_CAPABLE = 0x00000002;

// A driver caches per-size data such as downloaded bitmaps under iUniq, and data shared by all
// sizes under iTTUniq together with iFace. It may hang its own record on pvConsumer and frees it
// in DrvDestroyFont; pvProducer is not the driver's to change.
struct FONTOBJ {
  ULONG iUniq;       // one value per realisation of a font
  ULONG iFace;       // face index in the font file, from 1
  ULONG cxMax;       // widest glyph advance in device pixels
  FLONG flFontType;  // FO_TYPE_* and FO_SIM_*
  ULONG_PTR iTTUniq;  // the same for every realisation of one font file
  ULONG_PTR iFile;    // the font file
  SIZEL sizLogResPpi;  // device resolution in pixels per inch
  ULONG ulStyleSize;
  PVOID pvConsumer;  // the driver's
  PVOID pvProducer;  // the font producer's
};
static_assert(sizeof(FONTOBJ) == 64);
static_assert(offsetof(FONTOBJ, iTTUniq) == 16);
static_assert(offsetof(FONTOBJ, sizLogResPpi) == 32);
static_assert(offsetof(FONTOBJ, pvConsumer) == 48);

struct FONTINFO {
  ULONG cjThis;
  FLONG flCaps;
  ULONG cGlyphsSupported;
  // Enough for the 16-byte GLYPHBITS header and its rows. A glyph box of 100 by 120 pixels needs
  // 16 + 13 * 120 = 1576 bytes.
  ULONG cjMaxGlyph1;  // largest GLYPHBITS of a one-bit glyph, in bytes
  ULONG cjMaxGlyph4;
  ULONG cjMaxGlyph8;
  ULONG cjMaxGlyph32;
};
static_assert(sizeof(FONTINFO) == 28);

// Ten single bytes in the order of the font file's PANOSE entry, so they can be copied as a block.
struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

// IFIMETRICS.fsType: embedding rights of the font.
constexpr USHORT FM_NO_EMBEDDING = 0x0002;
// A second name for the same bit. The embedding bits match fsType in a font's OS/2 table, and a
// driver that puts the font into its output has to check them first.
constexpr USHORT FM_TYPE_LICENSED = FM_NO_EMBEDDING;
constexpr USHORT FM_READONLY_EMBED = 0x0004;
constexpr USHORT FM_EDITABLE_EMBED = 0x0008;

// IFIMETRICS.fsSelection.
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FM_SEL_NEGATIVE = 0x0004;
constexpr USHORT FM_SEL_OUTLINED = 0x0008;
constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FM_SEL_BOLD = 0x0020;
// Regular excludes bold and italic, while those two combine: a bold italic face has 0x0021.
constexpr USHORT FM_SEL_REGULAR = 0x0040;

// IFIMETRICS.flInfo.
constexpr FLONG FM_INFO_TECH_TRUETYPE = 0x00000001;
constexpr FLONG FM_INFO_TECH_BITMAP = 0x00000002;
constexpr FLONG FM_INFO_ARB_XFORMS = 0x00000010;
constexpr FLONG FM_INFO_1BPP = 0x00000020;
constexpr FLONG FM_INFO_INTEGER_WIDTH = 0x00000800;
constexpr FLONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
constexpr FLONG FM_INFO_NOT_CONTIGUOUS = 0x00002000;
constexpr FLONG FM_INFO_RETURNS_OUTLINES = 0x00008000;
constexpr FLONG FM_INFO_RETURNS_BITMAPS = 0x00020000;
constexpr FLONG FM_INFO_RIGHT_HANDED = 0x00080000;

// Character sets (jWinCharSet) and pitch and family (jWinPitchAndFamily).
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
// Pitch fills the low bits and family the high four bits of one byte. A fixed-pitch modern face is
// 0x01 + 0x30 = 0x31; masking with 0xF0 gives the family back.
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// Metrics of a font in its design units (notional space, y up as in the
// font file), followed in the same block by the UTF-16 names that the
// dpwsz* members locate (byte offsets from the start of the structure).
struct IFIMETRICS {
  ULONG cjThis;  // the structure and its names
  ULONG cjIfiExtra;
  // To reach a name, add the offset to the address of the structure as a byte pointer, then cast
  // to WCHAR. Offsets instead of pointers let the whole block of cjThis bytes be copied elsewhere
  // and stay valid.
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;  // tenths of a degree
  LONG lCharBias;
  // Offset of a list of further character sets; zero means there is no list and jWinCharSet stands
  // alone.
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  FLONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  // The divisor for every FWORD length below. At 100 pixels per em with 2048 units, an advance of
  // 1536 units is 1536 * 100 / 2048 = 75 pixels.
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;   // above the baseline, positive
  // Because of the signs, the Windows cell height is ascender plus descender, while the Mac height
  // is ascender minus descender. Mixing the two conventions makes the line height wrong by twice
  // the descender.
  FWORD fwdWinDescender;  // below the baseline, positive
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;  // negative
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  // The wc members repeat the four ch members as UTF-16 units. Use these for Unicode text, since
  // one byte cannot express a character above 0xFF.
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  // The baseline and caret members are directions, not positions, in a space with y up: (1, 0) is
  // a horizontal baseline and (0, 1) an upright caret.
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  // With y up, top is greater than bottom, so the height is top minus bottom, the reverse of a
  // device rectangle.
  RECTL rclFontBox;  // xMin, yMax, xMax, yMin of every glyph
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
  // Follows panose, which ends at 210, after 6 bytes of padding, and brings the structure to 224
  // bytes.
  PVOID Align;
};
static_assert(offsetof(IFIMETRICS, dpwszFamilyName) == 8);
static_assert(offsetof(IFIMETRICS, dpwszFaceName) == 24);
static_assert(offsetof(IFIMETRICS, dpCharSets) == 64);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 72);
static_assert(offsetof(IFIMETRICS, fsType) == 82);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 84);
static_assert(offsetof(IFIMETRICS, fwdWinAscender) == 88);
static_assert(offsetof(IFIMETRICS, fwdAveCharWidth) == 104);
static_assert(offsetof(IFIMETRICS, wcDefaultChar) == 144);
static_assert(offsetof(IFIMETRICS, rclFontBox) == 172);
static_assert(offsetof(IFIMETRICS, panose) == 200);
static_assert(sizeof(IFIMETRICS) == 224);

// A one-bit glyph image: ptlOrigin is the top left pixel relative to the
// character origin on the baseline (device pixels, y down); rows of
// (sizlBitmap.cx + 7) / 8 bytes, most significant bit leftmost, top row
// first, no padding between rows.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  // The rows begin at offset 16 and run past the declared element. A glyph 10 pixels wide and 12
  // high has rows of (10 + 7) / 8 = 2 bytes, so 24 bytes here and 40 in all. An empty glyph has no
  // rows to read.
  BYTE aj[1];
};
static_assert(offsetof(GLYPHBITS, aj) == 16);

// Both members are pointers in the same 8 bytes, with no tag. Which one holds depends on whether
// bitmaps or outlines were asked for, so the caller has to remember its request.
union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
};
static_assert(sizeof(GLYPHDEF) == 8);

struct GLYPHPOS {
  HGLYPH hg;
  // Points to the union, not to the glyph, so a bitmap is reached in two steps, pgdf->pgb. It can
  // be null when handles alone were requested.
  GLYPHDEF* pgdf;
  POINTL ptl;  // the character origin on the baseline, device pixels
};
static_assert(sizeof(GLYPHPOS) == 24);
static_assert(offsetof(GLYPHPOS, pgdf) == 8);
static_assert(offsetof(GLYPHPOS, ptl) == 16);

struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;         // advance along the baseline
  FIX fxA;         // leading bearing
  // Subtracting gives the other measures: with fxD 160, fxA 16 and fxAB 144, the ink is 128, or 8
  // pixels wide, and the trailing bearing is 16, or 1 pixel.
  FIX fxAB;        // advance minus trailing bearing
  FIX fxInkTop;    // ink above the baseline (along the ascender direction)
  FIX fxInkBottom; // ink below the baseline
  RECTL rclInk;    // ink box relative to the character origin, device pixels
  POINTQF ptqD;    // advance vector in device space
};
static_assert(offsetof(GLYPHDATA, hg) == 8);
static_assert(offsetof(GLYPHDATA, rclInk) == 32);
static_assert(offsetof(GLYPHDATA, ptqD) == 48);
static_assert(sizeof(GLYPHDATA) == 64);

// STROBJ.flAccel.
constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
constexpr FLONG SO_HORIZONTAL = 0x00000002;
constexpr FLONG SO_VERTICAL = 0x00000004;
// Modifies the horizontal or vertical flag: together with SO_HORIZONTAL, text runs from right to
// left.
constexpr FLONG SO_REVERSED = 0x00000008;
constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
// With this flag pwszOrg must not be treated as text, for example converted to a code page or
// looked up in an FD_GLYPHSET.
constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;
constexpr FLONG SO_ESC_NOT_ORIENT = 0x00000200;
constexpr FLONG SO_DXDY = 0x00000400;

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // When nonzero, just the first glyph's position is filled in and the rest are computed: with the
  // first at x 100 and an advance of 12, the third glyph of a left-to-right run is at 124.
  ULONG ulCharInc;    // the fixed advance with SO_FLAG_DEFAULT_PLACEMENT, else 0
  RECTL rclBkGround;  // the text's background box
  GLYPHPOS* pgp;      // every position, or null: enumerate with STROBJ_bEnum
  LPWSTR pwszOrg;     // the characters (glyph indices for SO_GLYPHINDEX_TEXTOUT)
};
static_assert(sizeof(STROBJ) == 48);
static_assert(offsetof(STROBJ, rclBkGround) == 12);
static_assert(offsetof(STROBJ, pgp) == 32);
static_assert(offsetof(STROBJ, pwszOrg) == 40);

// A run of consecutive characters and their glyph handles.
struct WCRUN {
  // A character belongs to the run if its code minus wcLow is from 0 to cGlyphs - 1, and that
  // difference is the subscript into phg. For a run of 26 from 0x41, character 0x43 uses phg[2].
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH* phg;
};
static_assert(sizeof(WCRUN) == 16);

struct FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  // cRuns elements follow the 16-byte header, so three runs take 16 + 3 * 16 = 64 bytes.
  // Characters between runs are not in the font.
  WCRUN awcrun[1];
};
static_assert(offsetof(FD_GLYPHSET, awcrun) == 16);

struct FD_KERNINGPAIR {
  WCHAR wcFirst;
  WCHAR wcSecond;
  // Added to the advance of the first character in design units; a negative value pulls the pair
  // together.
  FWORD fwdKern;
};
static_assert(sizeof(FD_KERNINGPAIR) == 6);

// XFORMOBJ_bApplyXform modes.
constexpr ULONG XF_LTOL = 0;
constexpr ULONG XF_INV_LTOL = 1;
// Takes whole coordinates and gives 28.4 results, so under an identity transform 3 becomes 48.
// XF_INV_FXTOL goes the other way, from 28.4 device points to whole ones.
constexpr ULONG XF_LTOFX = 2;
constexpr ULONG XF_INV_FXTOL = 3;

// DrvQueryFontTree modes.
constexpr ULONG QFT_LIGATURES = 1;
constexpr ULONG QFT_KERNPAIRS = 2;
// The mode decides what the returned PVOID points to: an FD_GLYPHSET here, an array of
// FD_KERNINGPAIR for QFT_KERNPAIRS.
constexpr ULONG QFT_GLYPHSET = 3;
// DrvQueryFontData modes.
constexpr ULONG QFD_GLYPHANDBITMAP = 1;
// For an outline, pv is a PATHOBJ that receives the curves; for the bitmap modes it is a buffer of
// cjSize bytes for a GLYPHBITS. The hook returns a LONG, in which FD_ERROR appears as -1.
constexpr ULONG QFD_GLYPHANDOUTLINE = 2;
constexpr ULONG QFD_MAXEXTENTS = 3;
constexpr ULONG QFD_TT_GLYPHANDBITMAP = 4;
constexpr ULONG QFD_TT_GRAY1_BITMAP = 5;
// DrvQueryFontFile modes.
constexpr ULONG QFF_DESCRIPTION = 1;
// Asks for the number of faces in the file; iFace then runs from 1 to that number.
constexpr ULONG QFF_NUMFACES = 2;
// DrvQueryAdvanceWidths modes.
constexpr ULONG QAW_GETWIDTHS = 0;
constexpr ULONG QAW_GETEASYWIDTHS = 1;
// The failure answer of DrvQueryFontData.
constexpr ULONG FD_ERROR = 0xFFFFFFFF;

// Binary raster operations of a MIX byte.
constexpr ULONG R2_BLACK = 1;
// A code minus 1 is a truth table of four bits, indexed by 2 * pen + destination. R2_COPYPEN is
// 13, so 12, or binary 1100: the result is 1 exactly where the pen is 1. R2_XORPEN gives 6, or
// 0110.
constexpr ULONG R2_NOTMERGEPEN = 2;
constexpr ULONG R2_MASKNOTPEN = 3;
constexpr ULONG R2_NOTCOPYPEN = 4;
constexpr ULONG R2_MASKPENNOT = 5;
constexpr ULONG R2_NOT = 6;
constexpr ULONG R2_XORPEN = 7;
constexpr ULONG R2_NOTMASKPEN = 8;
constexpr ULONG R2_MASKPEN = 9;
constexpr ULONG R2_NOTXORPEN = 10;
constexpr ULONG R2_NOP = 11;
constexpr ULONG R2_MERGENOTPEN = 12;
constexpr ULONG R2_COPYPEN = 13;
constexpr ULONG R2_MERGEPENNOT = 14;
constexpr ULONG R2_MERGEPEN = 15;
// The codes start at 1, so white is 16 and needs a fifth bit; masking a mix byte with 0x0F would
// turn it into 0. A MIX holds the foreground code in its low byte and the background code in the
// next, so 0x0D0D copies the pen for both.
constexpr ULONG R2_WHITE = 16;

// Font and text hooks.
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                MIX mix);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV dhpdev, FONTOBJ* pfo);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                      ULONG cjSize);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                           ULONG cGlyphs);
using PFN_DrvDestroyFont = void (*)(FONTOBJ* pfo);

}  // extern "C"

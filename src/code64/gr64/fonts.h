// Fonts of the text hooks: the fixed-point arithmetic from which a text
// call's sizes and escapement are computed, the font-select cache of the
// page, and the device-font hooks. The driver offers no device fonts, so
// the font queries answer failure or emptiness.
#pragma once

#include <cstdint>

#include "code64/gr64/page_records.h"
#include "platform/gdi/ddi_types.h"

struct Pdev;

// ---- fixed-point font arithmetic --------------------------------------------

// x * n truncated toward zero, clamped to 32 bits (NaN gives 0).
int32_t ScaleFloat(float x, int32_t n);
// a / b as a float; 0 when b is 0.
float FloatRatio(float a, float b);
// The smallest r with r * r >= a * a + b * b; |b| when a is 0, |a| when b is 0.
int32_t IntHypot(int32_t a, int32_t b);
// sin and cos of whole degrees in 2.14 fixed point (16384 = 1.0); any
// angle is taken modulo 360.
int32_t FixedSin(int32_t degrees);
int32_t FixedCos(int32_t degrees);
// The index, in tenths of a degree within [low, high), whose tangent
// (table of tan(i / 10 degrees) * 32767) the value reaches, by quarter steps.
int32_t AtanSearch(int32_t low, int32_t high, int32_t value);
// The angle of the vector (x, y) in whole degrees, -180..180,
// counter-clockwise from +x toward +y. Components beyond 16 bits are scaled
// down together first, so large text keeps its direction.
int32_t VectorAngle(int32_t x, int32_t y);
// The escapement (0-359, counter-clockwise on the page) of a text transform.
uint16_t EscapementOf(const XFORML& transform);
// Mirrored text: the transform's eM11 and eM22 have opposite signs, neither 0.
bool IsMirrored(const XFORML& transform);

// Characters before the terminating NUL.
uint32_t WideLength(const WCHAR* text);

// ---- font-select cache ----------------------------------------------------------

// True when the font with this id and glyph-index mode is the printer's
// current font on the page: no font select is needed.
bool IsFontSelected(const Pdev* pdev, uint32_t font_id, uint8_t glyph_index_mode);
// The font becomes the current one.
void RememberFontSelected(Pdev* pdev, uint32_t font_id, uint8_t glyph_index_mode);
// The next text call selects its font anew.
void ForgetFontSelected(Pdev* pdev);

// ---- device-font hooks --------------------------------------------------------

ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
IFIMETRICS* DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs);

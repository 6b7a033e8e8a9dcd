// Brushes and mixes of the drawing hooks: the realisation of the engine's
// brushes into 32 x 32 device patterns, the brush of a drawing call, the
// colour kind and raster operation of a mix.
#pragma once

#include <cstdint>

#include "code64/gr64/page_records.h"
#include "platform/gdi/ddi_types.h"

struct Pdev;

// Device patterns are this many pixels a side.
inline constexpr uint16_t kDevicePatternSize = 32;
inline constexpr uint32_t kOneBitPatternBytes = 128;
inline constexpr uint32_t kColorPatternBytes = 3072;
// What the engine is asked for per brush kind (head and pattern, with room).
inline constexpr ULONG kOneBitBrushBytes = 156;
inline constexpr ULONG kHatchBrushBytes = 1052;
inline constexpr ULONG kColorBrushBytes = 3100;

// The ROP3 of a mix code (1-16); 0 and codes above 16 give 0xCC.
uint8_t MixToRop3(uint32_t mix);
// Colour 0x00RRGGBB <-> 0x00BBGGRR; byte 3 is cleared.
uint32_t SwapRedBlue(uint32_t color);
// Red and blue exchanged in colours 1 and 2, and in colour 3 when it is not 0.
void SwapStateColours(ColorSet& colors);
// Mix code from bits 0-7; colour kind 1 when the background mix (bits 8-15)
// leaves the destination (11), else 2; the third-colour flag as given.
int SetModeFromMix(Pdev* pdev, MIX mix, ColorSet* colors, bool third_color);

// The device brush of a drawing call: a pattern brush's realisation (made
// by the engine through DrvRealizeBrush when needed) with the origin set,
// or the device's scratch brush holding a solid colour. Null without a
// brush or when the pattern cannot be realised.
DeviceBrush* LookupBrush(Pdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush, const POINTL* origin);

// 1 when the 64 pixels of an 8 x 8 24-bit pattern (3 bytes each, contiguous)
// hold at most two colours: colours[0] = pixel 0, colours[1] = the first
// other one (0 when there is none). Other formats answer 0.
int TwoColourPattern(const uint8_t* pixels, ULONG format, uint32_t colours[2]);

// An 8- or 24-bit pattern that is not 8 x 8, stretched (nearest pixel) to
// n x n (n by its width: 4, 8, 16 or 32) and tiled into 32 x 32 pixels of
// three bytes; 8-bit pixels go through the translation. 0 for an 8 x 8
// pattern or one that cannot be read.
int StretchPatternTo32(Pdev* pdev, SURFOBJ* pattern, XLATEOBJ* translation, uint8_t* out);

// The hook.
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch);

// The graphics engine of the stand-in platform, as a printer driver calls
// it: engine bitmaps and device surfaces, their association with a device,
// bit copies with format conversion, and the service routines of the
// engine objects a hook receives (clip regions, paths, brushes, colour
// translations, transforms).
//
// Pixel formats. A bitmap's rows are lDelta bytes apart from pvScan0, the
// top row; a bottom-up bitmap (no BMF_TOPDOWN) keeps its top row last in
// memory, so its lDelta is negative. Rows are 32-bit aligned. Pixels:
// 1 bpp most significant bit leftmost; 4 bpp high nibble leftmost; 8 bpp one
// byte; 16 bpp little-endian 5-5-5 (blue in the low bits); 24 bpp the bytes
// blue, green, red; 32 bpp blue, green, red and an unused byte. A pixel
// value of a 16-, 24- or 32-bit bitmap is the little-endian number of its
// bytes, so 0x00RRGGBB for 24 and 32 bits.
//
// Colour conversion between formats (EngCopyBits without a table, and
// translations made with standin::gdi::Translation::Convert) goes through
// each format's default palette: 1 bpp black and white; 4 bpp the sixteen
// standard colours (black, dark red, dark green, dark yellow, dark blue, dark
// magenta, dark cyan, light grey 0xC0C0C0, grey 0x808080, red, green,
// yellow, blue, magenta, cyan, white); 8 bpp a grey ramp (value v is grey
// v); 16, 24 and 32 bpp their own colours. A colour becomes a 1-bit or 8-bit
// value by its luminance (red × 306 + green × 601 + blue × 117) >> 10 (1 bit:
// white from 128 up), a 4-bit value by the nearest standard colour (the lower
// index on a tie), a 16-bit value by keeping the five high bits of each
// component. A 5-bit component c reads back as (c << 3) | (c >> 2).
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/ddi_types.h"

extern "C" {

// ---------------------------------------------------------------------------
// Surfaces.

// A bitmap of one of the formats BMF_1BPP..BMF_32BPP (compressed formats are
// not served). Without pvBits the engine owns the bits: rows of the 32-bit
// aligned minimum length (lWidth is not consulted), zero-filled unless
// BMF_NOZEROINIT, which leaves them filled with 0xCD so that reading unset
// bits shows. With pvBits the caller's buffer is used with rows of lWidth
// bytes, which must be at least the minimum row length. Null for a size that
// is not positive, a bitmap beyond 2 GiB (or, for engine-owned bits, beyond
// the limit of standin::gdi::SetBitmapByteLimit), an unknown format or a
// short lWidth. The handle is also an HSURF.
TQDX_PLATFORM_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// A device-managed surface (STYPE_DEVICE) without bits; iFormatCompat is
// kept as its iBitmapFormat.
TQDX_PLATFORM_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Deletes a surface; FALSE for an unknown handle. A surface that is still
// locked loses its handle at once and its memory at the last unlock.
TQDX_PLATFORM_API BOOL EngDeleteSurface(HSURF hsurf);
// Marks a surface as belonging to a device (sets its hdev and dhpdev) and
// records the hooks the driver takes for it; FALSE for an unknown surface
// or a device the engine does not know.
TQDX_PLATFORM_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// Marks a surface as the banding surface of its device.
TQDX_PLATFORM_API BOOL EngMarkBandingSurface(HSURF hsurf);
// Locks a surface for direct access (counted); null for an unknown handle.
TQDX_PLATFORM_API SURFOBJ* EngLockSurface(HSURF hsurf);
// Releases one lock; a SURFOBJ the engine did not hand out is ignored.
TQDX_PLATFORM_API void EngUnlockSurface(SURFOBJ* pso);
// Fills a rectangle (clipped to the bitmap) with iColor, a pixel value of
// the bitmap's format (only its low bits count). FALSE for a surface
// without bits or one the engine did not make, or no rectangle.
TQDX_PLATFORM_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
// Copies prclDest of the destination from pptlSrc of the source, limited to
// both bitmaps and to the clip. Pixel values convert as follows: through
// the translation's table for a 1-, 4- or 8-bit source (an index beyond the
// table gives 0); unchanged (cut to the destination's bits) for a trivial
// translation or between equal formats; otherwise through the default
// palettes above. Overlapping copies within one bitmap read the
// source before writing. FALSE for surfaces without bits or that the engine
// did not make, a missing rectangle or point, or a clip object the engine
// did not make. An empty or reversed rectangle copies nothing and succeeds.
TQDX_PLATFORM_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   RECTL* prclDest, POINTL* pptlSrc);

// ---------------------------------------------------------------------------
// Palettes. iMode PAL_INDEXED takes cColors entries of pulColors; PAL_RGB,
// PAL_BGR and PAL_BITFIELDS (with the three masks) take none. Null for an
// unknown mode or an indexed palette without entries.
TQDX_PLATFORM_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                            FLONG flGreen, FLONG flBlue);
TQDX_PLATFORM_API BOOL EngDeletePalette(HPALETTE hpal);

// ---------------------------------------------------------------------------
// Clip regions.

// Starts (or restarts) the enumeration of a clip's rectangles in the given
// order. bAll FALSE limits the rectangles to the bounds of the drawing call
// the engine gave the clip for, when it gave one. Returns the number of
// rectangles, 0xFFFFFFFF when cLimit is not 0 and the number exceeds it.
// Without a call the enumeration runs over the relevant rectangles from the
// top left. A trivial clip enumerates its bounds. An iType other than
// CT_RECTANGLES, or a clip the engine did not make, enumerates nothing.
TQDX_PLATFORM_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection,
                                           ULONG cLimit);
// Writes an ENUMRECTS of as many rectangles as cj bytes hold; TRUE while
// more remain. A buffer too small for one rectangle receives a count of 0
// (when it holds the count) and FALSE, so a driver's loop always ends.
TQDX_PLATFORM_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The clip region as a path of closed rectangles, released with
// EngDeletePath; null for a clip the engine did not make.
TQDX_PLATFORM_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// ---------------------------------------------------------------------------
// Paths.

// Starts the enumeration of a path's records again from the first.
TQDX_PLATFORM_API void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// The next record: a run of lines, or of Beziers (three points each), of one
// subpath; the first record of a subpath holds its start point first and
// has PD_BEGINSUBPATH, the last has PD_ENDSUBPATH and PD_CLOSEFIGURE when the
// figure is closed. Returns FALSE with the last record (and with a count of
// 0 when the path is empty or the path is not the engine's). The points stay
// valid while the path lives.
TQDX_PLATFORM_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The bounds of every point of the path (control points included), in 28.4
// fixed point; all zero for an empty path.
TQDX_PLATFORM_API void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
// Releases a path the engine made for the driver (CLIPOBJ_ppoGetPath);
// other paths are left alone.
TQDX_PLATFORM_API void EngDeletePath(PATHOBJ* ppo);

// ---------------------------------------------------------------------------
// Brushes.

// Memory for the driver's realisation of a brush, owned by the brush and
// zero-filled; null for a size of 0 or above 16 MiB (or above the limit of
// standin::gdi::SetRealizationByteLimit) or a brush the engine did not make.
TQDX_PLATFORM_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The driver's realisation: pvRbrush when the brush already has one;
// otherwise the engine calls the DrvRealizeBrush hook of the device that
// owns the brush's target surface with the brush's pattern, mask,
// translation and hatch, and on success keeps the memory the driver
// allocated during that call as pvRbrush. Null (and nothing kept) for a
// solid brush, a target without a device or a device without the hook, a
// realisation that failed or allocated nothing, or a brush the engine did
// not make.
TQDX_PLATFORM_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);

// ---------------------------------------------------------------------------
// Colour translation and transforms.

// Translates a source pixel value: unchanged without a translation or for
// a trivial one; through the table (0xFFFFFFFF beyond it); otherwise by the
// default-palette conversion of the translation's two formats.
TQDX_PLATFORM_API ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// The transform's complexity (GX_*) and, when pxform is given, its matrix;
// DDI_ERROR for a transform the engine did not make.
TQDX_PLATFORM_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);

// ---------------------------------------------------------------------------
// Code pages, as the engine tells a driver.

// The system's OEM and ANSI code pages (GetOEMCP, GetACP); either pointer
// may be null.
TQDX_PLATFORM_API void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage);
// Converts BytesInUnicodeString bytes of UTF-16 (an odd last byte is
// ignored) to the ANSI code page, whole characters only (a surrogate pair
// is one character): conversion stops at the first character whose bytes
// no longer fit in MaxBytesInMultiByteString. A character without a
// mapping becomes "?". *BytesInMultiByteString (when given) receives the
// bytes written; nothing is terminated. A null output or input writes
// nothing.
TQDX_PLATFORM_API void EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                              ULONG* BytesInMultiByteString, LPCWSTR UnicodeString,
                                              ULONG BytesInUnicodeString);

}  // extern "C"

// ---------------------------------------------------------------------------
// Bit-block transfers (blt.cpp).
//
// Each destination pixel in the rectangle (either corner order), within the
// destination surface and the clip, becomes the ROP3 of pattern (the brush),
// source and destination, applied bit by bit to pixel values of the
// destination's format; the source's values convert as in EngCopyBits. A
// ROP4 whose two bytes differ takes its low byte (foreground) where the
// one-bit mask has a 1 and its high byte (background) elsewhere, the mask
// read at the mask point plus the pixel's offset in the source; without a
// mask the foreground applies everywhere. Source pixels outside the source
// bitmap leave the destination pixel alone. A solid brush gives
// iSolidColor; a pattern or hatch brush is tiled from the brush origin
// (hatch lines in translation entry 1, the rest entry 0; black on white
// without a table). A destination without bits (a device surface) is drawn
// through its device's DrvCopyBits hook: the area is read back into a
// bitmap of the surface's format, drawn there and handed to the hook with
// the clip; the hook's answer is the result. FALSE (ERROR_INVALID_PARAMETER)
// for objects the engine did not make, a missing source, point or
// rectangle the ROP needs, a source without bits, a device surface whose
// device does not hook DrvCopyBits, or a ROP that needs a brush the engine
// cannot read. An empty area draws nothing and succeeds.
extern "C" {

// Unscaled: the source pixel of destination (x, y) is the source point plus
// (x - left, y - top).
TQDX_PLATFORM_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                                 ROP4 rop4);
// Stretched: each destination pixel takes the source pixel under its
// centre (nearest pixel; every mode draws so, colour adjustment and halftone
// origin are not used). A destination rectangle whose left and right (or
// top and bottom) run opposite to the source rectangle's mirrors the image
// on that axis. ROP4 0xCCCC, or 0xCCAA with a mask.
TQDX_PLATFORM_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                     RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
// The same with a brush (its origin is the halftone origin) and a ROP4.
TQDX_PLATFORM_API BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                        XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                        RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);

}  // extern "C"

// ---------------------------------------------------------------------------
// Paths drawn by the engine, for a driver that leaves a path to it, inside
// the clip and the surface; Bezier curves are flattened. A fill covers the
// pixels whose centres lie inside the path by the fill mode
// (FP_ALTERNATEMODE or FP_WINDINGMODE). A stroke with a cosmetic pen (or a
// geometric one narrower than 1.5 pixels after the transform) draws every
// segment, and the closing one of a closed figure, one pixel wide; a wider
// geometric pen is drawn at its width (at most 65536 pixels) with round
// joins and its end caps (round, square, else flat).
// - On an engine bitmap (a surface with bits) the pixels are written with
//   a solid brush (its iSolidColor is a pixel value of the surface's
//   format) and the copy mix (13 in the low byte) only.
// - On a device surface whose device hooks DrvBitBlt or DrvCopyBits the
//   pixels are gathered into rectangles that the device's DrvBitBlt paints
//   (else EngBitBlt through its copy hook) with the call's brush, solid or
//   one the engine made, and the ROP4 of the mix (foreground code in the
//   low byte, background in the next, 0 meaning the foreground; codes
//   1-16); a mix that leaves the destination paints nothing.
// FALSE for any other surface, a brush or mix the surface does not take, a
// blit hook that fails, or a path, clip, transform or surface the engine
// did not make.
extern "C" {
TQDX_PLATFORM_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                   MIX mix, FLONG flOptions);
TQDX_PLATFORM_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                     POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
// The fill, then the stroke with the fill's mix.
TQDX_PLATFORM_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                            BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                            POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
}  // extern "C"

// ---------------------------------------------------------------------------
// Fonts and text (fonts.cpp). Fonts are TrueType fonts read through the
// font rasteriser, made by standin::gdi::EngineFont; strings are made by
// standin::gdi::EngineString (engine.h). Glyph handles are the font's glyph
// indices.
//
// Notional space is the font's design grid with y growing downward (a
// point above the baseline has a negative y); the font's transform maps it
// to device pixels: x' = x eM11 + y eM21, y' = x eM12 + y eM22. Upright
// text at an em height of h pixels has eM11 = eM22 = h / fwdUnitsPerEm;
// text turned by a degrees counter-clockwise on the page has eM11 = s cos a,
// eM12 = -s sin a, eM21 = s sin a, eM22 = s cos a.
//
// Glyph data handed out (GLYPHDATA, GLYPHBITS, outline PATHOBJs, the
// metrics block) stays valid as long as the font lives. Every routine
// refuses an object the engine did not make (FALSE, 0 or null).
extern "C" {

// The glyph data of one glyph handle (cGlyph must be 1) in the mode
// FO_HGLYPHS (metrics only, gdf null), FO_GLYPHBITS (gdf.pgb: the one-bit
// image at the font's transform; a glyph without ink is one white pixel at
// the origin) or FO_PATHOBJ (gdf.ppo: the outline as closed figures of lines
// and Bezier curves in 28.4 device units relative to the character origin).
// Returns 1 and sets *ppvGlyph to the GLYPHDATA, or 0 for a handle the font
// does not have, another mode or count, or an image beyond the engine's
// limit (16384 pixels a side, 32 MiB).
TQDX_PLATFORM_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
// The notional-to-device transform of the font (see above); its offsets
// are 0.
TQDX_PLATFORM_API XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// The font's metrics with its names after them.
TQDX_PLATFORM_API IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// Fills at most cjSize bytes of a FONTINFO (flCaps FO_OUTLINE_CAPABLE).
TQDX_PLATFORM_API void FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi);
// The number of glyph handles of the font (0 .. count - 1); with phg they
// are written there.
TQDX_PLATFORM_API ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg);
// The characters the font maps, as runs with their glyph handles.
TQDX_PLATFORM_API FD_GLYPHSET* FONTOBJ_pfdg(FONTOBJ* pfo);
// The bytes of the font file and their number (*pcjFile may be null).
TQDX_PLATFORM_API PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);

// Restarts the enumeration of a string's glyphs.
TQDX_PLATFORM_API void STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of glyph positions: *pc positions at *ppgpos, each with its
// handle, origin and (STROBJ_bEnum) its GLYPHDEF with the one-bit image.
// TRUE while more batches follow; the last batch comes with FALSE, and
// every later call gives 0 glyphs and FALSE until the enumeration is
// restarted. A string whose pgp is set gives all its glyphs in one batch.
// Null pointers or a string the engine did not make: FALSE with 0 glyphs.
TQDX_PLATFORM_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
// The same with every pgdf null.
TQDX_PLATFORM_API BOOL STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
// The code page of the string's characters (the ANSI code page when the
// string was made); 0 for a string the engine did not make.
TQDX_PLATFORM_API DWORD STROBJ_dwGetCodePage(STROBJ* pstro);
// The advance vectors (28.36 device units) of glyphs iFirst .. iFirst + c -
// 1; FALSE when the range leaves the string.
TQDX_PLATFORM_API BOOL STROBJ_bGetAdvanceWidths(STROBJ* pstro, ULONG iFirst, ULONG c, POINTQF* pptqD);

// Applies a transform to cPoints points: XF_LTOL POINTL to POINTL, XF_LTOFX
// POINTL to POINTFIX, XF_INV_LTOL and XF_INV_FXTOL (POINTFIX to POINTL)
// with the inverse; results are rounded to the nearest unit. FALSE for an
// unknown transform or mode, a singular matrix for the inverse modes, or a
// result beyond 32 bits.
TQDX_PLATFORM_API BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// Draws a string on an engine bitmap (a band or any bitmap with bits): the
// opaque rectangle with the opaque brush (through EngBitBlt, PATCOPY),
// then every glyph's one-bit image at its position with the foreground
// brush and the binary raster operation of the mix's low byte, then the
// extra rectangles (underline and strike-out, device coordinates, up to
// the first empty one, at most 8) with the same brush and mix; everything
// limited to the clip and the bitmap. The foreground brush must be solid
// (its iSolidColor is a pixel value of the bitmap's format). FALSE
// (ERROR_INVALID_PARAMETER) for a surface without bits, a string, font,
// clip or brush the engine did not make, a pattern foreground brush, or a
// string of another font.
TQDX_PLATFORM_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                  RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                  MIX mix);

}  // extern "C"

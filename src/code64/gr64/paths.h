// Paths and pens of the drawing hooks: lines and filled areas handed over by
// the engine are sent as path records (17 with Bezier curves, 18 with lines
// only), the pen of a stroke as records 51-54.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/ddi_types.h"

struct Pdev;

// Drawing modes of the path record.
inline constexpr uint8_t kPathStroke = 0;
inline constexpr uint8_t kPathFillAlternate = 1;
inline constexpr uint8_t kPathFillWinding = 2;
inline constexpr uint8_t kPathStrokeFillAlternate = 3;
inline constexpr uint8_t kPathStrokeFillWinding = 4;
inline constexpr uint8_t kPathClip = 5;

// Flags added to the mode byte of a path record.
inline constexpr uint8_t kPathClosed = 0x08;
inline constexpr uint8_t kPathSeveral = 0x10;
inline constexpr uint32_t kPathHeaderBytes = 28;

// With the path limit set, longer paths are left to the engine.
inline constexpr ULONG kPathCurveLimit = 5000;

// The pen of one stroke.
struct PenAttributes {
  uint16_t kind;   // always 0
  uint16_t unit;   // device pixels per style step, 1-255
  uint16_t join;   // 0 round, 1 bevel, 2 miter
  uint16_t cap;    // 0 round, 1 flat, 2 square
  uint16_t width;  // device pixels, at least 1
  uint16_t phase;  // style offset in steps
  uint32_t miter_limit;  // unsigned 8.8
  uint32_t pattern;      // 32 style steps from bit 31; 1 draws; all ones = solid
  uint32_t color;
};

// The pen of a stroke from the engine's line attributes: 1 when built;
// `geometric` tells whether the line was geometric (0 for a cosmetic one).
int BuildPen(Pdev* pdev, const LINEATTRS* attributes, uint32_t color, XFORMOBJ* transform, PenAttributes* pen,
             int* geometric);
// The width scale of a transform in 8.8 (the square root of the absolute
// determinant, so rotations keep their scale); -1 for the identity.
int32_t XformWidthScale(XFORMOBJ* transform);
// Records 51-54 for what differs from the pen the printer holds; 0 when a
// record could not be written.
int SendPenAttributes(Pdev* pdev, const PenAttributes& pen);

// The path as one record; a stroke with a closed figure and several
// subpaths as one record per subpath. Null when nothing was written (a
// malformed or empty path, no room); nothing of a failed path remains.
uint8_t* SendPathRecord(Pdev* pdev, PATHOBJ* path, uint8_t mode);
// One record per subpath, each with the whole path's bounds; the first
// record, or null (nothing remains).
uint8_t* SendPathPerSubpath(Pdev* pdev, PATHOBJ* path, uint8_t mode);
// The subpaths of a path as a glyph outline: the word count, then the
// subpaths, offsets added to every point, into a buffer of `capacity` bytes.
// The bytes used rounded up to 4, or 0 for a malformed path, one that does
// not fit or a point beyond 32 bits.
uint32_t BuildGlyphOutline(Pdev* pdev, PATHOBJ* path, int* closed, uint8_t* buffer, size_t capacity,
                           int32_t x_offset, int32_t y_offset);
// FALSE only when the path limit is set and the path has more curves than it.
BOOL PathWithinLimit(const Pdev* pdev, const PATHOBJ* path);

// The hooks.
BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions);

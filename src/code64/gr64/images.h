// Image transfers of the device: the bits of an engine surface sent as
// image records (opcode 32), converted to a format the printer takes, cut
// to the source rectangle, masked and mirrored through temporary engine
// bitmaps, and shrunk when memory or the settings ask for it.
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_types.h"

struct Pdev;

// Added bits of the format word of an image.
inline constexpr uint32_t kImageFromBitBlt = 0x80;
inline constexpr uint32_t kImageHostIcm = 0x800;
inline constexpr uint32_t kImageShrunk = 0x20000;

// The format word and bitmap format an engine format is sent in, and
// whether a copy is made even when the sizes match (16 and 32 bits, and
// every format the printer does not take, go as 24 bits).
struct ImageFormat {
  uint32_t code;  // 0 one bit, 1 four bits, 2 eight bits, 4 twenty-four bits
  ULONG target;   // BMF_* of a converted copy
  bool always_converted;
};
ImageFormat ImageFormatOf(ULONG bitmap_format);

// Row length in bytes of a surface of the format and width: the bits of a
// row rounded up to whole bytes, then to a multiple of 4; 0 for a format
// without a fixed depth or a width below 1.
uint32_t ImageStride(ULONG format, int32_t width);

// A top-down engine bitmap (bits not cleared) associated with the device's
// engine device and locked; null (nothing left behind, *handle null) on
// failure. Released with FreeTempSurface.
SURFOBJ* CreateTempSurface(Pdev* pdev, HSURF* handle, int32_t width, int32_t height, ULONG format);
void FreeTempSurface(HSURF* handle, SURFOBJ* surface);

// Bits 16-23 of a 32-bit raster-operation code.
uint8_t Rop3FromRop(uint32_t rop);
// Both bytes of a ROP4 through the ROP3-to-mix table: background mix in the
// high byte, foreground mix in the low byte; 0 for a ROP3 that also uses
// the source.
uint16_t Rop4ToMixPair(ROP4 rop4);

// A translation of 2, 16 or 256 entries (by the source format) that maps
// entry i to grey i x 255 / (entries - 1).
bool IsGreyRamp(const XLATEOBJ* translation, ULONG source_format);

// The stretching transfer: the source rectangle (either order, clamped to
// the source surface) drawn into the destination rectangle (either order;
// reversed axes mirror), with a mask for ROP4 0xAACC and 0xCCAA.
BOOL TransferImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                   POINTL* halftone_origin, const RECTL& destination, const RECTL& source_rect, SURFOBJ* mask,
                   POINTL* mask_point, ROP4 rop4);

// The unscaled transfer: the area of the destination rectangle (any corner
// order) taken from the source surface at the source point and cut to it,
// sent as one image record.
BOOL CopyImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, POINTL source_point, RECTL destination);

// The unscaled transfer of a bit-block transfer with a source: the target
// rectangle from the source point, cut to the source surface, with a mask
// for ROP4 0xAACC and 0xCCAA.
BOOL BlitImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, const RECTL& target, const POINTL* source_point,
               SURFOBJ* mask, const POINTL* mask_point, ROP4 rop4);

// An 8-, 24- or 32-bit source rectangle written as one image record straight
// from the source's rows (no temporary bitmap); 32-bit images are reduced to
// half when drawn smaller or above 10 MB of 24-bit data. The record, or null.
uint8_t* SendImageDirect(Pdev* pdev, SURFOBJ* source, const RECTL& source_rect, const RECTL& destination,
                         XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftone_origin, bool grey_ramp);

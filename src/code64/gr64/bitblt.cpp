/*
 * Turns the engine's blits, copies and stretches into state and drawing records for the printer's
 * writer, or hands them back to the engine where it must do the drawing. The hooks get their
 * device from StartHook and send the state a transfer needs, such as raster operation, clip, brush
 * and colours, before the image or rectangle that depends on it. A failed send ends the hook with
 * FALSE, and the state already sent is not rolled back. Blits whose result does not depend on the
 * source go to FillTarget and become filled rectangles.
 */
#include "code64/gr64/bitblt.h"

#include <algorithm>

#include "code64/gr64/brushes.h"
#include "code64/gr64/clip.h"
#include "code64/gr64/images.h"
#include "code64/gr64/page_records.h"
#include "code64/gr64/paths.h"
#include "code64/gr64/pdev.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr uint8_t kRopSourceCopy = 0xCC;
constexpr uint8_t kRopKeep = 0xAA;
// Low byte 0xAA keeps the target in the foreground, high byte 0xCC copies the source in the
// background. Without a mask the hooks send 0xCC instead, since 0xAA alone would leave the page
// unchanged.
constexpr ROP4 kRop4MaskedKeep = 0xCCAA;
constexpr uint32_t kWhite = 0xFFFFFF;
// Mix 11 leaves the target as it is: MixToRop3 turns it into 0xAA, and SetModeFromMix reads it in
// the background byte as the transparent kind.
constexpr uint16_t kMixKeep = 11;
constexpr uint16_t kOperationFill = 0;
constexpr uint16_t kOperationTransfer = 4;
// These two values match the colour kinds SetModeFromMix gives, so fills and image transfers can
// both pass their kind to SetBackgroundMode.
constexpr uint8_t kTransparent = 1;
constexpr uint8_t kOpaque = 2;

// The colour adjustment the engine halftones with when the caller gives none.
constexpr COLORADJUSTMENT kDefaultAdjustment = {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000,
                                                0, 0, 0, 0};

// For 0xAACC the foreground operation is 0xCC and the background operation 0xAA, which the hooks
// treat as transparent.
uint8_t Foreground(ROP4 rop4) { return static_cast<uint8_t>(rop4); }
uint8_t Background(ROP4 rop4) { return static_cast<uint8_t>(rop4 >> 8); }

bool IsMonochrome(const Pdev* pdev) { return pdev->color_process == 1 && pdev->color == 1; }

// The common start of a hook: the device, or null with `answer` set
// (FALSE for an invalid device or a latched write failure, TRUE while
// drawing is suppressed).
Pdev* StartHook(SURFOBJ* surface, BOOL* answer) {
  Pdev* pdev = PdevOfSurface(surface);
  *answer = FALSE;
  if (pdev == nullptr) return nullptr;
  // Tested before the write failure, so a suppressed device answers TRUE even after a failed
  // write.
  if (pdev->drawing_suppressed != 0) {
    *answer = TRUE;
    return nullptr;
  }
  if (HasWriteFailed(pdev)) return nullptr;
  return pdev;
}

// The brush of an image transfer, selected through the brush cache, and
// the colour set it gives: the brush's two colours (white without one).
// False when a realised brush cannot be selected.
bool SelectTransferBrush(Pdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush, POINTL* origin, ColorSet* colors) {
  *colors = ColorSet{};
  colors->mix = kMixKeep;
  colors->color1 = kWhite;
  colors->color2 = kWhite;
  if (brush == nullptr) return true;
  DeviceBrush* device_brush = LookupBrush(pdev, surface, brush, origin);
  // A brush for which the lookup gives nothing is no failure: no brush is sent and both colours
  // stay white.
  if (device_brush != nullptr) {
    if (!SetBrush(pdev->writer, *device_brush)) return false;
    colors->color1 = device_brush->color1;
    colors->color2 = device_brush->color2;
  }
  colors->host_icm = brush->flColorType & BR_HOST_ICM;
  return true;
}

// Sends the colour set of an image transfer of the colour kind given.
bool SendTransferColorSet(Pdev* pdev, ColorSet colors, uint16_t kind) {
  colors.color_kind = kind;
  // Brush colours are held with red and blue the other way round from the colour set: 0x0000FF
  // goes out as 0xFF0000. The set is a copy, so the caller's colours stay unswapped.
  SwapStateColours(colors);
  colors.operation = kOperationTransfer;
  return SetColorSet(pdev->writer, colors);
}

// The rectangle in order and cut to the surface; the source and mask points
// move with its top-left corner. False when nothing of it is on the surface.
bool CutToSurface(const SURFOBJ* surface, const RECTL& rect, RECTL* cut, POINTL* source, POINTL* mask) {
  // Worked in 64 bits so that the differences below cannot overflow. For a rectangle from -10 to
  // 100, left becomes 0 and dx 10, so a source x of 5 moves to 15.
  const int64_t left = std::max<int64_t>(std::min(rect.left, rect.right), 0);
  const int64_t top = std::max<int64_t>(std::min(rect.top, rect.bottom), 0);
  const int64_t right = std::min<int64_t>(std::max(rect.left, rect.right), surface->sizlBitmap.cx);
  const int64_t bottom = std::min<int64_t>(std::max(rect.top, rect.bottom), surface->sizlBitmap.cy);
  if (left >= right || top >= bottom) return false;
  const int64_t dx = left - std::min(rect.left, rect.right);
  const int64_t dy = top - std::min(rect.top, rect.bottom);
  for (POINTL* point : {source, mask}) {
    if (point == nullptr) continue;
    const int64_t x = point->x + dx;
    const int64_t y = point->y + dy;
    // The shift is never negative, so only the upper bound can be passed.
    if (x > INT32_MAX || y > INT32_MAX) return false;
    *point = POINTL{static_cast<LONG>(x), static_cast<LONG>(y)};
  }
  *cut = RECTL{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  return true;
}

// A fill of the target with a brush and a mix (no source, or a ROP that
// paints all black or all white).
BOOL FillTarget(Pdev* pdev, SURFOBJ* target, CLIPOBJ* clip, const RECTL& rect, BRUSHOBJ* brush, POINTL* origin,
                ROP4 rop4) {
  // 0x00 and 0xFF paint black and white whatever the brush holds, so the caller's brush is not
  // looked up and may be null.
  const uint8_t fg = Foreground(rop4);
  DeviceBrush* device_brush = nullptr;
  if (fg != 0x00 && fg != 0xFF) {
    device_brush = LookupBrush(pdev, target, brush, origin);
  } else {
    // LookupBrush uses this same scratch brush for solid colours, so the pointer holds good only
    // until the next lookup.
    DeviceBrush& scratch = pdev->scratch_brush;
    scratch = DeviceBrush{};
    scratch.kind = 0;
    scratch.color1 = fg == 0xFF ? kWhite : 0x000000;
    scratch.color2 = kWhite;
    device_brush = &scratch;
  }
  if (device_brush == nullptr || !SetBrush(pdev->writer, *device_brush)) return FALSE;

  ColorSet colors{};
  // The low byte of the pair becomes the mix; a second byte of 11 gives colour kind 1, any other
  // kind 2.
  SetModeFromMix(pdev, Rop4ToMixPair(rop4), &colors, false);
  colors.color1 = device_brush->color1;
  colors.color2 = device_brush->color2;
  colors.color3 = 0;
  colors.operation = kOperationFill;
  SwapStateColours(colors);
  if (brush != nullptr) colors.host_icm = brush->flColorType & BR_HOST_ICM;
  if (!SetColorSet(pdev->writer, colors)) return FALSE;
  if (!SetBackgroundMode(pdev->writer, static_cast<uint8_t>(colors.color_kind))) return FALSE;
  // The mix becomes a ternary code again, for example 13 becomes 0xCC; a mix above 16 also gives
  // 0xCC.
  if (!SetRop3(pdev->writer, MixToRop3(colors.mix))) return FALSE;

  // A clip path too long for the printer: the target's area inside the clip
  // goes as clip spans instead, with no clip selected.
  if (pdev->path_limit != 0 && clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
    // The engine allocates this path for the caller, so it is deleted as soon as its length has
    // been tested.
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    const bool too_long = path != nullptr && !PathWithinLimit(pdev, path);
    if (path != nullptr) EngDeletePath(path);
    // If deselecting the clip or sending the spans fails, control falls through to the ordinary
    // clip and rectangle below.
    if (too_long && SelectClip(pdev, nullptr) != -1 && SendClipSpans(pdev, clip, rect) != nullptr) return TRUE;
  }
  if (SelectClip(pdev, clip) == -1) return FALSE;
  const RecordRect area{rect.left, rect.top, rect.right, rect.bottom};
  return EmitRectangle(pdev->writer, kRectangleFilled, area, area) != nullptr ? TRUE : FALSE;
}

}  // namespace

BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  BOOL answer = FALSE;
  Pdev* pdev = StartHook(psoTrg, &answer);
  if (pdev == nullptr) return answer;
  if (pdev->raster_mode != 0) {
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  if (prclTrg == nullptr) return FALSE;
  const uint8_t fg = Foreground(rop4);
  // A source counts only if the foreground operation is neither all black nor all white; otherwise
  // the source point may be null too.
  const bool with_source = psoSrc != nullptr && fg != 0x00 && fg != 0xFF;
  if (with_source && pptlSrc == nullptr) return FALSE;
  POINTL source = pptlSrc != nullptr ? *pptlSrc : POINTL{0, 0};
  POINTL mask = pptlMask != nullptr ? *pptlMask : POINTL{0, 0};
  RECTL rect{};
  // A rectangle wholly off the surface leaves nothing to draw, which counts as success. The points
  // moved here are local copies, so the engine's own stay unchanged.
  if (!CutToSurface(psoTrg, *prclTrg, &rect, &source, pptlMask != nullptr ? &mask : nullptr)) return TRUE;
  if (!with_source) return FillTarget(pdev, psoTrg, pco, rect, pbo, pptlBrush, rop4);

  // The printer takes the brush first, then the colour kind and the raster
  // operation, and the colour set last.
  ColorSet colors{};
  if (!SelectTransferBrush(pdev, psoTrg, pbo, pptlBrush, &colors)) return FALSE;
  const uint16_t kind = Background(rop4) == kRopKeep ? kTransparent : kOpaque;
  if (!SetBackgroundMode(pdev->writer, static_cast<uint8_t>(kind))) return FALSE;
  const uint8_t rop3 = rop4 == kRop4MaskedKeep && psoMask == nullptr ? kRopSourceCopy : fg;
  if (!SetRop3(pdev->writer, rop3)) return FALSE;
  if (!SendTransferColorSet(pdev, colors, kind)) return FALSE;
  if (SelectClip(pdev, pco) == -1) return FALSE;
  return BlitImage(pdev, pxlo, psoSrc, rect, &source, psoMask, pptlMask != nullptr ? &mask : nullptr, rop4);
}

BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr || pptlSrc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reading back from the device: the page is taken as white.
  if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
  if (psoDest->iType != STYPE_DEVICE) return FALSE;
  BOOL answer = FALSE;
  Pdev* pdev = StartHook(psoDest, &answer);
  if (pdev == nullptr) return answer;
  if (!SetRop3(pdev->writer, kRopSourceCopy)) return FALSE;
  if (SelectClip(pdev, pco) == -1) return FALSE;
  // Copied because the cut moves the point along with the rectangle's corner.
  POINTL source = *pptlSrc;
  RECTL rect{};
  if (!CutToSurface(psoDest, *prclDest, &rect, &source, nullptr)) return TRUE;
  return CopyImage(pdev, pxlo, psoSrc, source, rect);
}

BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
  BOOL answer = FALSE;
  Pdev* pdev = StartHook(psoDest, &answer);
  if (pdev == nullptr) return answer;
  if (pdev->raster_mode != 0) {
    // On a monochrome device the caller's stretch mode gives way to halftoning.
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                         IsMonochrome(pdev) ? HALFTONE : iMode);
  }
  if (psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP || prclDest == nullptr || prclSrc == nullptr) return FALSE;
  // Here too the engine does the stretch, always halftoned, with the default adjustment when the
  // caller gives none.
  if (pdev->one_bit_vector_surface != 0 && IsMonochrome(pdev)) {
    COLORADJUSTMENT adjustment = kDefaultAdjustment;
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca != nullptr ? pca : &adjustment, pptlHTOrg, prclDest,
                         prclSrc, pptlMask, HALFTONE);
  }
  if (SelectClip(pdev, pco) == -1) return FALSE;
  if (!SetRop3(pdev->writer, kRopSourceCopy)) return FALSE;
  // Both rectangles go on uncut: CutToSurface moves source points pixel for pixel, which does not
  // hold once the image is scaled.
  return TransferImage(pdev, pxlo, psoSrc, pca, pptlHTOrg, *prclDest, *prclSrc, psoMask, pptlMask,
                       psoMask != nullptr ? 0xCCAA : 0xCCCC);
}

BOOL DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG /*iMode*/, BRUSHOBJ* pbo, DWORD rop4) {
  BOOL answer = FALSE;
  Pdev* pdev = StartHook(psoDest, &answer);
  if (pdev == nullptr) return answer;
  if (psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP || prclDest == nullptr || prclSrc == nullptr) return FALSE;
  const uint16_t kind = Background(rop4) == kRopKeep ? kTransparent : kOpaque;
  if (!SetBackgroundMode(pdev->writer, static_cast<uint8_t>(kind))) return FALSE;
  ColorSet colors{};
  // The halftone origin doubles as the brush origin, as this hook has no separate one.
  if (!SelectTransferBrush(pdev, psoDest, pbo, pptlHTOrg, &colors)) return FALSE;
  if (!SendTransferColorSet(pdev, colors, kind)) return FALSE;
  // The operation arrives as 32 bits, but only the low 16 hold the two codes, so the rest is
  // masked off before comparing and passing on.
  const uint8_t rop3 = (rop4 & 0xFFFF) == kRop4MaskedKeep && psoMask == nullptr ? kRopSourceCopy : Foreground(rop4);
  if (!SetRop3(pdev->writer, rop3)) return FALSE;
  if (SelectClip(pdev, pco) == -1) return FALSE;
  return TransferImage(pdev, pxlo, psoSrc, pca, pptlHTOrg, *prclDest, *prclSrc, psoMask, pptlMask, rop4 & 0xFFFF);
}

/*
 * Creates, replaces and deletes the surface kept in `pdev->surface`, and walks a raster page
 * through its bands. `raster_mode` picks the surface: a banding bitmap when nonzero, a device
 * surface otherwise. The band position lives in the Pdev, so DrvStartBanding has to reset it
 * before DrvNextBand sends the rendered band and moves on. After the last band DrvNextBand passes
 * the page to DrvSendPage.
 */
#include "code64/gr64/surfaces.h"

#include <algorithm>
#include <cstring>

#include "code64/gr64/clip.h"
#include "code64/gr64/images.h"
#include "code64/gr64/job_flow.h"
#include "code64/gr64/page_records.h"
#include "code64/gr64/pdev.h"

namespace {

// A band holds about this many bytes of one-bit rows.
constexpr uint32_t kBandBytes = 307200;
// Band heights are multiples of this, unless the surface itself is shorter.
constexpr uint32_t kBandStep = 32;

constexpr FLONG kRasterHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT;
// HOOK_STRETCHBLTROP is left out because it depends on a setting of the device; SurfaceHooks adds
// it.
constexpr FLONG kVectorHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                               HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
static_assert(kRasterHooks == 0x0B && kVectorHooks == 0x04EB);
// The drawing hooks the driver has so far; the engine draws everything
// else itself. Each drawing hook adds its flag here with its code.
constexpr FLONG kBuiltDrawingHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS | HOOK_STRETCHBLTROP |
                                     HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_TEXTOUT;

// The ternary raster operation SRCCOPY: the source replaces whatever the page holds.
constexpr uint8_t kRopSourceCopy = 0xCC;

bool IsMonochromeOutput(const Pdev* pdev) { return pdev->color_process == 1 && pdev->color == 1; }

// Every byte of the band white.
void WhitenBand(SURFOBJ* band) {
  if (band->pvBits != nullptr && band->cjBits != 0) std::memset(band->pvBits, 0xFF, band->cjBits);
}

HSURF MakeBandingBitmap(Pdev* pdev) {
  // The sizes go into signed LONG fields, so larger values are refused instead of turning
  // negative.
  if (pdev->surface_width == 0 || pdev->surface_height == 0 || pdev->surface_width > INT32_MAX ||
      pdev->surface_height > INT32_MAX) {
    return nullptr;
  }
  const ULONG format = IsMonochromeOutput(pdev) ? BMF_1BPP : BMF_24BPP;
  // The height is worked out from one-bit rows even for a 24-bit bitmap. At 4960 pixels that gives
  // 512 lines, which take about 7.6 MB in 24-bit colour.
  const uint32_t band = BandHeight(pdev->surface_width, pdev->surface_height);
  const SIZEL size{static_cast<LONG>(pdev->surface_width), static_cast<LONG>(band)};
  const uint32_t stride = ImageStride(format, size.cx);
  if (stride == 0 || stride > INT32_MAX) return nullptr;
  HBITMAP bitmap = EngCreateBitmap(size, static_cast<LONG>(stride), format, BMF_TOPDOWN, nullptr);
  if (bitmap == nullptr) return nullptr;
  auto surface = reinterpret_cast<HSURF>(bitmap);
  // Marking the surface makes the engine call DrvStartBanding and DrvNextBand for it. If either
  // step fails the bitmap is deleted here, since no caller has its handle yet.
  if (!EngAssociateSurface(surface, pdev->engine_device, SurfaceHooks(pdev)) || !EngMarkBandingSurface(surface)) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  return surface;
}

HSURF MakeDeviceSurface(Pdev* pdev) {
  if (pdev->printable_width > INT32_MAX || pdev->printable_length > INT32_MAX) return nullptr;
  const ULONG format = pdev->one_bit_vector_surface != 0 && IsMonochromeOutput(pdev) ? BMF_1BPP : BMF_24BPP;
  const SIZEL size{static_cast<LONG>(pdev->printable_width), static_cast<LONG>(pdev->printable_length)};
  // The Pdev itself serves as the device's surface handle; the engine keeps no pixels for such a
  // surface, so output depends on the hooks.
  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, format);
  if (surface == nullptr) return nullptr;
  if (!EngAssociateSurface(surface, pdev->engine_device, SurfaceHooks(pdev))) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

uint32_t BandHeight(uint32_t width, uint32_t surface_height) {
  // Bytes of a one-bit row padded to 32 bits, in 64-bit arithmetic so that adding 31 cannot wrap.
  // Only width 0 gives 0, which must not reach the division below.
  const uint64_t stride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  if (stride == 0) return 0;
  // For width 4960 the row is 620 bytes: 307200 / 620 = 495, 495 / 32 = 15, and 16 steps make 512
  // lines. A row longer than kBandBytes still gets 32 lines.
  const uint64_t lines = (kBandBytes / stride / kBandStep + 1) * kBandStep;
  return static_cast<uint32_t>(std::min<uint64_t>(lines, surface_height));
}

FLONG SurfaceHooks(const Pdev* pdev) {
  FLONG hooks = kRasterHooks;
  if (pdev->raster_mode == 0) {
    hooks = kVectorHooks;
    if (pdev->no_stretch_blt_rop == 0) hooks |= HOOK_STRETCHBLTROP;
  }
  return hooks & kBuiltDrawingHooks;
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
  Pdev* pdev = CheckedPdev(dhpdev);
  if (pdev == nullptr) return nullptr;
  // A repeated enable replaces the old surface; clearing the field keeps a failed creation from
  // leaving a deleted handle behind.
  if (pdev->surface != nullptr) {
    EngDeleteSurface(pdev->surface);
    pdev->surface = nullptr;
  }
  pdev->surface = pdev->raster_mode != 0 ? MakeBandingBitmap(pdev) : MakeDeviceSurface(pdev);
  return pdev->surface;
}

void DrvDisableSurface(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
  if (!IsValidPdev(pdev) || pdev->surface == nullptr) return;
  EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return FALSE;
  // A job spooled as EMF may band a page the engine never started.
  if (pdev->emf_spool != 0 && pdev->page_start_seen == 0) {
    if (!DrvStartPage(pso)) return FALSE;
    // Cleared again so that the next page banded without a start from the engine gets its own
    // DrvStartPage.
    pdev->page_start_seen = 0;
  }
  pdev->band_x = 0;
  pdev->band_y = 0;
  pdev->band_counter = 0;
  if (pptl != nullptr) *pptl = POINTL{0, 0};
  // The clip and raster operation are set before the first band, so that state left from earlier
  // output does not apply to the band images.
  if (SelectClip(pdev, nullptr) == -1) return FALSE;
  if (!SetRop3(pdev->writer, kRopSourceCopy)) return FALSE;
  WhitenBand(pso);
  return TRUE;
}

// Sends the band just rendered and answers with the origin of the next one, or (-1, -1) at the
// end. With a page of 7016 lines and bands of 512, the tops run 0, 512 and so on to 6656; there
// 6656 + 512 passes 7016, so that band is the last and is cut at 7016.
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return FALSE;
  const POINTL done{-1, -1};
  const int64_t height = pso->sizlBitmap.cy;
  const int64_t page_height = pdev->surface_height;
  // After the last band `band_y` is -1, so a further call lands here and does not send the page
  // twice.
  if (pdev->band_y < 0 || pdev->band_y >= page_height || height < 1) {
    // No band is open: the page has been sent.
    if (pptl != nullptr) *pptl = done;
    return TRUE;
  }
  ++pdev->band_counter;
  const bool last = pdev->band_y + height >= page_height;
  // The last band stops at the printable length, whatever the bitmap holds.
  const RECTL band{pdev->band_x, pdev->band_y, static_cast<LONG>(pdev->band_x + pso->sizlBitmap.cx),
                   static_cast<LONG>(std::min(pdev->band_y + height, page_height))};
  const POINTL next = last ? done : POINTL{pdev->band_x, static_cast<LONG>(pdev->band_y + height)};
  const BOOL sent = CopyImage(pdev, nullptr, pso, POINTL{0, 0}, band);
  // Must follow CopyImage, which reads these pixels; the next band then starts blank.
  WhitenBand(pso);
  // The position moves on even when sending failed; the failure is reported only afterwards.
  pdev->band_x = next.x;
  pdev->band_y = next.y;
  if (pptl != nullptr) *pptl = next;
  if (!sent) return FALSE;
  return last ? DrvSendPage(pso) : TRUE;
}

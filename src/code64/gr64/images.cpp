/*
 * Turns engine bitmaps into image records in the page's writer, for stretched, plain and masked
 * transfers. TransferImage, CopyImage and BlitImage check the source and fit the area to it, then
 * either pass the source's own rows to SendSurface or first let the engine draw them into a
 * temporary surface of a format that can be sent. A masked transfer goes out as two images, the
 * mask plane first, and the picture relies on the ROP that SendMaskPlane leaves in the writer.
 * When TransferImage gets no temporary surface, it streams 8-, 24- and 32-bit sources row by row
 * through SendImageDirect and shrinks the other formats.
 */
#include "code64/gr64/images.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "code64/gr64/page_records.h"
#include "code64/gr64/pdev.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr uint8_t kRopSourceCopy = 0xCC;
constexpr uint8_t kRopMaskPlane = 0xEE;     // source OR destination
constexpr uint8_t kRopMaskedCopy = 0x88;    // source AND destination
constexpr ROP4 kRop4Copy = 0xCCCC;
constexpr ROP4 kRop4MaskedSource = 0xAACC;  // source where the mask is 1
constexpr ROP4 kRop4MaskedKeep = 0xCCAA;    // source where the mask is 0
constexpr ROP4 kRop4InvertMask = 0x6666;    // source XOR destination
constexpr ULONG kWhite = 0xFFFFFF;
// Above this many bytes of 24-bit data a 32-bit image sent directly is halved.
constexpr int64_t kDirectHalvingBytes = 0xA00000;

// The answer 0 for a format not listed makes ImageStride answer 0 as well, and through it
// IsReadableBitmap refuses the surface.
uint32_t BitsPerPixelOf(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// The answer 0 stands for a depth without a palette; BuildPalette then makes none and IsGreyRamp
// answers false.
uint32_t PaletteEntriesOf(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 2;
    case BMF_4BPP: return 16;
    case BMF_8BPP: return 256;
    default: return 0;
  }
}

// Callers widen to 64 bits first, so even the most negative 32-bit stride or extent can be negated
// without overflow.
int64_t Abs64(int64_t value) { return value < 0 ? -value : value; }
bool FitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// A surface whose rows can be read: an engine bitmap of a known format and
// positive size whose stride holds a row and whose bits hold every row.
bool IsReadableBitmap(const SURFOBJ* surface) {
  if (surface == nullptr || surface->iType != STYPE_BITMAP || surface->pvScan0 == nullptr) return false;
  if (surface->sizlBitmap.cx < 1 || surface->sizlBitmap.cy < 1) return false;
  // A stride of 0 means an unknown format or a row too long to describe. For a 24-bit bitmap of 10
  // by 5 pixels the stride is 32, so lDelta must be at least 32 either way and cjBits at least
  // 160.
  const uint32_t stride = ImageStride(surface->iBitmapFormat, surface->sizlBitmap.cx);
  const int64_t delta = Abs64(surface->lDelta);
  return stride != 0 && delta >= stride && int64_t{surface->cjBits} >= delta * surface->sizlBitmap.cy;
}

// The surface's own rows can go into a record unchanged: rows of exactly
// the length the record gives a row of the surface's width.
bool RowsSendable(const SURFOBJ* surface) {
  return Abs64(surface->lDelta) == ImageStride(surface->iBitmapFormat, surface->sizlBitmap.cx);
}

bool HostIcm(const XLATEOBJ* translation) {
  return translation != nullptr && (translation->flXlate & XO_HOST_ICM) != 0;
}

// A translation that says something: trivial ones count as none.
XLATEOBJ* Meaningful(XLATEOBJ* translation) {
  // A null translation comes back as null, so later code needs only one test for "no translation".
  return translation != nullptr && (translation->flXlate & XO_TRIVIAL) != 0 ? nullptr : translation;
}

// The palette of an image of `format` from the translation's table: full
// size for the depth, zero-filled, the table's three low bytes per entry
// for as many entries as both have. Null (no palette) without a table.
struct Palette {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  // Tells a failed allocation from the ordinary case of no palette; both leave `bytes` null, but
  // only this one makes the caller give up.
  bool failed = false;
};
// The bytes come from the pdev's pool and belong to the caller, who must return them with
// PdevFree. The size follows the depth and not the table: a 4-bit image gets 48 bytes even if the
// translation has only 3 entries, and the other 13 stay black.
Palette BuildPalette(Pdev* pdev, const XLATEOBJ* translation, ULONG format) {
  Palette palette;
  const uint32_t entries = PaletteEntriesOf(format);
  if (entries == 0 || translation == nullptr || (translation->flXlate & XO_TABLE) == 0 ||
      translation->pulXlate == nullptr || translation->cEntries == 0) {
    return palette;
  }
  palette.size = entries * 3;
  palette.bytes = static_cast<uint8_t*>(PdevAlloc(pdev->pool, palette.size));
  if (palette.bytes == nullptr) {
    palette.failed = true;
    return palette;
  }
  std::memset(palette.bytes, 0, palette.size);
  const uint32_t given = std::min(entries, translation->cEntries);
  for (uint32_t i = 0; i < given; ++i) {
    const uint32_t value = translation->pulXlate[i];
    // The lowest byte goes first, so an entry 0x00332211 is stored as 11 22 33 and its top byte is
    // dropped.
    palette.bytes[i * 3] = static_cast<uint8_t>(value);
    palette.bytes[i * 3 + 1] = static_cast<uint8_t>(value >> 8);
    palette.bytes[i * 3 + 2] = static_cast<uint8_t>(value >> 16);
  }
  return palette;
}

// The place and size of an image and where in the sent bits it starts.
struct Placement {
  // Width and height are the size drawn on the page. They may differ from the size of the bits
  // sent, in which case the record asks for scaling.
  int32_t x, y, width, height;
  uint32_t src_x, src_y;
};

// Sends the bits of `sent` (a readable bitmap whose rows are sendable) as
// one image; the palette comes from the translation unless the format is
// 24 bits or the translation is a grey ramp. EmitImageByRows is tried once
// when EmitImage fails; only a palette that cannot be made fails.
BOOL SendSurface(Pdev* pdev, SURFOBJ* sent, const Placement& at, uint32_t format_code, XLATEOBJ* palette_source,
                 bool grey_ramp, bool host_icm) {
  Palette palette;
  // A grey ramp goes out without a palette even when the translation has a table. For 24-bit data
  // there are no indices to look up.
  if (sent->iBitmapFormat != BMF_24BPP && !grey_ramp) {
    palette = BuildPalette(pdev, palette_source, sent->iBitmapFormat);
    if (palette.failed) return FALSE;
  }
  ImageTransferRequest request{};
  request.dest_x = at.x;
  request.dest_y = at.y;
  request.dest_width = at.width;
  request.dest_height = at.height;
  request.src_x = at.src_x;
  request.src_y = at.src_y;
  // The rows sent are the whole surface.
  request.src_width = static_cast<uint32_t>(sent->sizlBitmap.cx);
  request.src_rows = static_cast<uint32_t>(sent->sizlBitmap.cy);
  request.format = format_code | (host_icm ? kImageHostIcm : 0);
  request.bits = static_cast<const uint8_t*>(sent->pvScan0);
  request.palette = palette.bytes;
  request.palette_bytes = palette.size;
  // Rows step through memory by the sign of the stride, whatever the flags
  // say, so that no row outside the bitmap is read.
  request.bottom_up = sent->lDelta < 0;
  // The request only points at the rows and the palette, so both must stay alive until the second
  // attempt is over; the palette is freed after it.
  if (EmitImage(pdev->writer, request) == nullptr) EmitImageByRows(pdev->writer, request);
  if (palette.bytes != nullptr) PdevFree(pdev->pool, palette.bytes);
  return TRUE;
}

// The mask of a masked transfer as its own one-bit image with ROP 0xEE (1
// where the source is to be painted), then ROP 0x88 for the copy that
// follows.
BOOL SendMaskPlane(Pdev* pdev, SURFOBJ* mask, const POINTL* mask_point, int32_t width, int32_t height, ROP4 rop4,
                   const Placement& at) {
  // A masked transfer without a mask point cannot be placed, so it fails before anything is sent.
  if (mask_point == nullptr) return FALSE;
  HSURF handle = nullptr;
  SURFOBJ* plane = CreateTempSurface(pdev, &handle, width, height, BMF_1BPP);
  if (plane == nullptr) return FALSE;
  RECTL whole{0, 0, width, height};
  POINTL from = *mask_point;
  // The plane is made all ones first because the inverting case needs it: XOR with 1 turns each
  // mask bit round. For 0xAACC the mask is copied as it is, since its ones mark the painted
  // pixels; for 0xCCAA the zeros mark them, so a mask bit 0 becomes 0 XOR 1 = 1.
  BOOL ok = EngEraseSurface(plane, &whole, kWhite) &&
            EngBitBlt(plane, mask, nullptr, nullptr, nullptr, &whole, &from, nullptr, nullptr, nullptr,
                      rop4 == kRop4MaskedSource ? kRop4Copy : kRop4InvertMask) &&
            SetRop3(pdev->writer, kRopMaskPlane);
  if (ok) {
    Placement plane_at = at;
    plane_at.src_x = plane_at.src_y = 0;
    ok = SendSurface(pdev, plane, plane_at, 0, nullptr, true, false);
  }
  FreeTempSurface(&handle, plane);
  // The picture that follows is white outside the mask. Under AND, white leaves the page as it was
  // there, while inside the mask the page is already white and takes the picture's colour. On
  // success the writer stays at ROP 0x88.
  return ok && SetRop3(pdev->writer, kRopMaskedCopy) ? TRUE : FALSE;
}

// Only these two ROP4 values take the two-image route; with another value, or no mask, the image
// is sent as a plain one.
bool IsMaskedRop(ROP4 rop4, const SURFOBJ* mask) {
  return mask != nullptr && (rop4 == kRop4MaskedSource || rop4 == kRop4MaskedKeep);
}

}  // namespace

ImageFormat ImageFormatOf(ULONG bitmap_format) {
  switch (bitmap_format) {
    case BMF_1BPP: return {0, BMF_1BPP, false};
    case BMF_4BPP: return {1, BMF_4BPP, false};
    case BMF_8BPP: return {2, BMF_8BPP, false};
    case BMF_24BPP: return {4, BMF_24BPP, false};
    // Depths without a code of their own, such as 16 and 32 bits, go out as 24-bit data and so
    // need a converted copy each time.
    default: return {4, BMF_24BPP, true};
  }
}

// Rows are rounded up to whole bytes and then to a multiple of 4. A 1-bit row of 33 pixels takes 5
// bytes and so a stride of 8; a 24-bit row of 10 pixels takes 30 and so 32. The answer is 0 for an
// unknown format, a width below 1 or a stride beyond 31 bits.
uint32_t ImageStride(ULONG format, int32_t width) {
  const uint32_t bits = BitsPerPixelOf(format);
  if (bits == 0 || width < 1) return 0;
  const uint64_t bytes = (static_cast<uint64_t>(width) * bits + 7) / 8;
  const uint64_t stride = (bytes + 3) & ~uint64_t{3};
  return stride > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(stride);
}

// Answers a locked surface and puts its handle in `*handle`; the caller owns both and gives them
// back through FreeTempSurface. On failure both are null and nothing is left to free. The stride
// is the one ImageStride gives, so the surface's rows can go into a record as they are.
SURFOBJ* CreateTempSurface(Pdev* pdev, HSURF* handle, int32_t width, int32_t height, ULONG format) {
  *handle = nullptr;
  const uint32_t stride = ImageStride(format, width);
  if (pdev == nullptr || stride == 0 || height < 1) return nullptr;
  HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, static_cast<LONG>(stride), format,
                                   BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
  if (bitmap == nullptr) return nullptr;
  auto surface = reinterpret_cast<HSURF>(bitmap);
  // The surface is tied to the engine device before it is locked. If either step fails, the bitmap
  // made above is deleted here.
  SURFOBJ* locked = EngAssociateSurface(surface, pdev->engine_device, 0) ? EngLockSurface(surface) : nullptr;
  if (locked == nullptr) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  *handle = surface;
  return locked;
}

// Unlocks before deleting. Null for either part is skipped, so callers may pass on what a failed
// CreateTempSurface left or a surface they never needed.
void FreeTempSurface(HSURF* handle, SURFOBJ* surface) {
  if (surface != nullptr) EngUnlockSurface(surface);
  if (*handle != nullptr) EngDeleteSurface(*handle);
  *handle = nullptr;
}

// The ROP3 index sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
uint8_t Rop3FromRop(uint32_t rop) { return static_cast<uint8_t>(rop >> 16); }

// Each byte of the ROP4 is mapped on its own and keeps its place. 0xF0F0 gives 0x0D0D, since 0xF0
// is (15 / 5) * 4 + 0 + 1 = 13. A byte that needs the source gives 0, so 0xAACC becomes 0x0B00 and
// callers have to check both halves.
uint16_t Rop4ToMixPair(ROP4 rop4) {
  // The ROP3s that use only pattern and destination are the multiples of 5
  // with equal halves per nibble: 0x00, 0x05, ... 0xFF map to 1 ... 16.
  auto mix = [](uint8_t rop3) -> uint16_t {
    const uint8_t high = rop3 >> 4;
    const uint8_t low = rop3 & 0x0F;
    const auto plain = [](uint8_t n) { return n == 0x0 || n == 0x5 || n == 0xA || n == 0xF; };
    if (!plain(high) || !plain(low)) return 0;
    return static_cast<uint16_t>((high / 5) * 4 + low / 5 + 1);
  };
  return static_cast<uint16_t>(mix(static_cast<uint8_t>(rop4 >> 8)) << 8 | mix(static_cast<uint8_t>(rop4)));
}

// The table must have exactly as many entries as the depth and rise evenly from black to white.
// For 4 bits the step is 255 / 15 = 17, so entry 3 has to be 0x333333. A nonzero top byte in an
// entry also makes the answer false.
bool IsGreyRamp(const XLATEOBJ* translation, ULONG source_format) {
  const uint32_t entries = PaletteEntriesOf(source_format);
  if (translation == nullptr || entries == 0 || translation->cEntries != entries || translation->pulXlate == nullptr) {
    return false;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    if (translation->pulXlate[i] != (i * 255 / (entries - 1)) * 0x010101u) return false;
  }
  return true;
}

BOOL TransferImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                   POINTL* halftone_origin, const RECTL& destination, const RECTL& source_rect, SURFOBJ* mask,
                   POINTL* mask_point, ROP4 rop4) {
  if (pdev == nullptr || !IsReadableBitmap(source)) return FALSE;
  translation = Meaningful(translation);
  const int64_t surface_w = source->sizlBitmap.cx;
  const int64_t surface_h = source->sizlBitmap.cy;
  // The source rectangle clamped into the surface, keeping its direction.
  RECTL src = source_rect;
  src.left = static_cast<LONG>(std::clamp<int64_t>(src.left, 0, surface_w));
  src.right = static_cast<LONG>(std::clamp<int64_t>(src.right, 0, surface_w));
  src.top = static_cast<LONG>(std::clamp<int64_t>(src.top, 0, surface_h));
  src.bottom = static_cast<LONG>(std::clamp<int64_t>(src.bottom, 0, surface_h));
  const int64_t src_w = int64_t{src.right} - src.left;
  const int64_t src_h = int64_t{src.bottom} - src.top;
  const int64_t dest_w = int64_t{destination.right} - destination.left;
  const int64_t dest_h = int64_t{destination.bottom} - destination.top;
  // The second pair of tests catches an extent of -2147483648, which fits 32 bits itself but whose
  // absolute value does not.
  if (!FitsInt32(dest_w) || !FitsInt32(dest_h) || !FitsInt32(Abs64(dest_w)) || !FitsInt32(Abs64(dest_h))) {
    return FALSE;
  }
  if (src_w == 0 || src_h == 0 || dest_w == 0 || dest_h == 0) return TRUE;  // nothing shows

  Placement at{std::min(destination.left, destination.right), std::min(destination.top, destination.bottom),
               static_cast<int32_t>(Abs64(dest_w)), static_cast<int32_t>(Abs64(dest_h)),
               static_cast<uint32_t>(src.left), static_cast<uint32_t>(src.top)};
  const ImageFormat format = ImageFormatOf(source->iBitmapFormat);
  uint32_t code = format.code;
  // The comparison keeps the sign, so a source rectangle that runs backwards (-100 against a
  // surface width of 100) is converted too. A mere change of scale needs no copy, because the
  // record carries both the size sent and the size drawn.
  bool convert = format.always_converted || src_w != surface_w || src_h != surface_h || dest_w < 0 || dest_h < 0 ||
                 !RowsSendable(source);
  const bool grey = IsGreyRamp(translation, source->iBitmapFormat);
  int64_t copy_w = Abs64(src_w);
  int64_t copy_h = Abs64(src_h);

  // Photos drawn smaller than their bitmap are reduced to the size drawn.
  const bool deep = source->iBitmapFormat == BMF_24BPP || source->iBitmapFormat == BMF_32BPP;
  // It is enough that one axis shrinks: a 4000 by 3000 photo drawn at 1000 by 3500 is copied at
  // 1000 by 3500. The writer's ROP is read here, before SendMaskPlane below changes it.
  if (pdev->image_direct != 0 && pdev->writer.state.rop_valid && pdev->writer.state.rop3 == kRopSourceCopy && deep &&
      !(Abs64(dest_w) >= Abs64(src_w) && Abs64(dest_h) >= Abs64(src_h))) {
    convert = true;
    copy_w = Abs64(dest_w);
    copy_h = Abs64(dest_h);
  }

  const bool masked = IsMaskedRop(rop4, mask);
  if (masked) {
    convert = true;
    // The plane has the size of the source area while the picture may already be reduced; both are
    // drawn into the same `at`, so they still cover each other on the page. It has to go out
    // before the picture.
    if (!SendMaskPlane(pdev, mask, mask_point, static_cast<int32_t>(Abs64(src_w)), static_cast<int32_t>(Abs64(src_h)),
                       rop4, at)) {
      return FALSE;
    }
  }

  if (!convert) {
    at.src_x = at.src_y = 0;
    return SendSurface(pdev, source, at, code, translation, grey, HostIcm(translation));
  }

  // The copy: (0, 0)-(width, height), reversed on an axis the destination
  // runs backwards on, so the engine mirrors the image into it.
  const bool changes_format = format.target != source->iBitmapFormat;
  // The engine gets the translation only when the pixel format changes. Otherwise indexed pixels
  // are copied as they are, and SendSurface below turns the same translation into the palette.
  XLATEOBJ* engine_translation = changes_format ? translation : nullptr;
  auto target_of = [&](int64_t w, int64_t h) {
    RECTL r{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // For a copy 200 wide and a destination that runs right to left, the rectangle becomes left
    // 200, right 0. The placement in `at` is already in order, so the mirroring happens only here.
    if (dest_w < 0) std::swap(r.left, r.right);
    if (dest_h < 0) std::swap(r.top, r.bottom);
    return r;
  };
  HSURF handle = nullptr;
  SURFOBJ* copy = CreateTempSurface(pdev, &handle, static_cast<int32_t>(copy_w), static_cast<int32_t>(copy_h),
                                    format.target);
  RECTL target = target_of(copy_w, copy_h);
  bool filled = false;
  if (copy != nullptr) {
    if (masked) {
      RECTL whole{0, 0, static_cast<LONG>(copy_w), static_cast<LONG>(copy_h)};
      // Pixels the mask leaves out keep this white, which the AND of ROP 0x88 relies on to leave
      // the page unchanged there.
      filled = EngEraseSurface(copy, &whole, kWhite) &&
               EngStretchBltROP(copy, source, mask, nullptr, engine_translation, adjustment, halftone_origin, &target,
                                &src, mask_point, COLORONCOLOR, nullptr, rop4);
    } else {
      filled = EngStretchBlt(copy, source, nullptr, nullptr, engine_translation, adjustment, halftone_origin, &target,
                             &src, nullptr, COLORONCOLOR);
    }
  } else {
    const ULONG f = source->iBitmapFormat;
    // These are the formats SendImageDirect accepts. It needs at most a surface one row high, so
    // it can work where the full copy found no memory.
    if (f == BMF_8BPP || f == BMF_24BPP || f == BMF_32BPP) {
      return SendImageDirect(pdev, source, src, destination, translation, adjustment, halftone_origin, grey) != nullptr
                 ? TRUE
                 : FALSE;
    }
    // Short of memory: a half to a fifth of the size.
    for (int64_t n = 2; n <= 5 && copy == nullptr; ++n) {
      const int64_t w = copy_w / n;
      const int64_t h = copy_h / n;
      // Dividing a small side can leave no pixels, for instance 3 / 4. No surface is held at this
      // point, so there is nothing to release.
      if (w == 0 || h == 0) return FALSE;
      copy = CreateTempSurface(pdev, &handle, static_cast<int32_t>(w), static_cast<int32_t>(h), format.target);
      if (copy == nullptr) continue;
      copy_w = w;
      copy_h = h;
      target = target_of(w, h);
      // The flag goes into the record's format, while `at` keeps the full size drawn. A 1000 by
      // 800 copy that first succeeds at n = 3 is sent as 333 by 266 pixels and drawn over the same
      // area.
      code |= kImageShrunk;
      filled = EngStretchBlt(copy, source, nullptr, nullptr, engine_translation, adjustment, halftone_origin, &target,
                             &src, nullptr, COLORONCOLOR);
    }
    if (copy == nullptr) return FALSE;
  }
  BOOL result = FALSE;
  if (filled) {
    at.src_x = at.src_y = 0;
    // Once the engine has applied the translation its table no longer fits the pixels, so no
    // palette source is passed. The colour-matching flag still comes from the original
    // translation.
    result = SendSurface(pdev, copy, at, code, changes_format ? nullptr : translation, grey, HostIcm(translation));
  }
  FreeTempSurface(&handle, copy);
  return result;
}

// Draws the source at its own scale. The destination gives position and size, is taken in order
// and never mirrors the image.
BOOL CopyImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, POINTL source_point, RECTL destination) {
  if (pdev == nullptr || !IsReadableBitmap(source)) return FALSE;
  translation = Meaningful(translation);
  int64_t x = std::min(destination.left, destination.right);
  int64_t y = std::min(destination.top, destination.bottom);
  int64_t width = Abs64(int64_t{destination.right} - destination.left);
  int64_t height = Abs64(int64_t{destination.bottom} - destination.top);
  const int64_t surface_w = source->sizlBitmap.cx;
  const int64_t surface_h = source->sizlBitmap.cy;
  // The area cut to the source surface.
  int64_t sx = source_point.x;
  int64_t sy = source_point.y;
  // A start left of the surface moves the destination in by the same amount: with sx = -10 and
  // width 100, x grows by 10, width becomes 90 and sx 0. The sums are in 64 bits, so extreme
  // points cannot overflow.
  if (sx < 0) {
    x -= sx;
    width += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    height += sy;
    sy = 0;
  }
  width = std::min(width, surface_w - sx);
  height = std::min(height, surface_h - sy);
  // A start beyond the surface's right or bottom edge also ends here, as the remaining width or
  // height is then zero or negative. Drawing nothing counts as success.
  if (width <= 0 || height <= 0) return TRUE;  // nothing of the source shows
  if (!FitsInt32(x) || !FitsInt32(y) || !FitsInt32(x + width) || !FitsInt32(y + height)) return FALSE;

  const ImageFormat format = ImageFormatOf(source->iBitmapFormat);
  bool convert = format.always_converted || !RowsSendable(source);
  if (width != surface_w || height != surface_h) {
    // Part of a 24-bit bitmap is first offered as a band image straight from the source's memory,
    // which saves the temporary copy. If no record comes back, the code goes on to the copy below.
    if (source->iBitmapFormat == BMF_24BPP) {
      const BandSurface band{kBandFormat24Bits, source->sizlBitmap.cx, source->sizlBitmap.cy,
                             static_cast<const uint8_t*>(source->pvScan0), source->lDelta};
      const RecordRect dest{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                            static_cast<int32_t>(y + height)};
      if (EmitBandImage(pdev->writer, band, POINTL{static_cast<LONG>(sx), static_cast<LONG>(sy)}, dest) != nullptr) {
        return TRUE;
      }
    }
    convert = true;
  }
  const bool grey = IsGreyRamp(translation, source->iBitmapFormat);
  const bool host_icm = HostIcm(translation);
  Placement at{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
               static_cast<int32_t>(height), 0, 0};
  if (!convert) return SendSurface(pdev, source, at, format.code, translation, grey, host_icm);

  const bool changes_format = format.target != source->iBitmapFormat;
  HSURF handle = nullptr;
  SURFOBJ* copy = CreateTempSurface(pdev, &handle, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                    format.target);
  if (copy == nullptr) return FALSE;
  RECTL whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  POINTL from{static_cast<LONG>(sx), static_cast<LONG>(sy)};
  BOOL result = FALSE;
  // The copy is filled from (sx, sy) at its own origin, so the placement starts at 0, 0 in the
  // bits sent.
  if (EngCopyBits(copy, source, nullptr, changes_format ? translation : nullptr, &whole, &from)) {
    result = SendSurface(pdev, copy, at, format.code, changes_format ? nullptr : translation, grey, host_icm);
  }
  FreeTempSurface(&handle, copy);
  return result;
}

// Like CopyImage it never scales, but it can also apply a mask. The ROP4 given matters here only
// for the two masked values; otherwise the source is copied plainly and drawn under the ROP
// already in the writer.
BOOL BlitImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, const RECTL& target, const POINTL* source_point,
               SURFOBJ* mask, const POINTL* mask_point, ROP4 rop4) {
  if (pdev == nullptr || source_point == nullptr || !IsReadableBitmap(source)) return FALSE;
  translation = Meaningful(translation);
  // The target taken in order, then cut to the source surface (the mask
  // point moves with the source point).
  int64_t x = std::min(target.left, target.right);
  int64_t y = std::min(target.top, target.bottom);
  int64_t width = Abs64(int64_t{target.right} - target.left);
  int64_t height = Abs64(int64_t{target.bottom} - target.top);
  int64_t sx = source_point->x;
  int64_t sy = source_point->y;
  int64_t mx = mask_point != nullptr ? mask_point->x : 0;
  int64_t my = mask_point != nullptr ? mask_point->y : 0;
  if (sx < 0) {
    x -= sx;
    width += sx;
    // The mask must stay aligned with the picture: if 10 source columns are cut off on the left, a
    // mask start of 5 becomes 15.
    mx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    height += sy;
    my -= sy;
    sy = 0;
  }
  width = std::min(width, int64_t{source->sizlBitmap.cx} - sx);
  height = std::min(height, int64_t{source->sizlBitmap.cy} - sy);
  if (width <= 0 || height <= 0) return TRUE;
  if (!FitsInt32(x) || !FitsInt32(y) || !FitsInt32(x + width) || !FitsInt32(y + height) || !FitsInt32(mx) ||
      !FitsInt32(my)) {
    return FALSE;
  }

  const ImageFormat format = ImageFormatOf(source->iBitmapFormat);
  // The bit is added to the format code of the picture only; the mask plane is sent without it.
  const uint32_t code = format.code | kImageFromBitBlt;
  const bool masked = IsMaskedRop(rop4, mask);
  const bool convert = format.always_converted || width != source->sizlBitmap.cx ||
                       height != source->sizlBitmap.cy || masked || !RowsSendable(source);
  const bool grey = IsGreyRamp(translation, source->iBitmapFormat);
  const bool host_icm = HostIcm(translation);
  Placement at{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
               static_cast<int32_t>(height), 0, 0};
  if (!convert) return SendSurface(pdev, source, at, code, translation, grey, host_icm);

  POINTL from{static_cast<LONG>(sx), static_cast<LONG>(sy)};
  POINTL mask_from{static_cast<LONG>(mx), static_cast<LONG>(my)};
  // A missing mask point is handed on as null and not as (0, 0), so that SendMaskPlane refuses the
  // transfer.
  if (masked && !SendMaskPlane(pdev, mask, mask_point != nullptr ? &mask_from : nullptr, static_cast<int32_t>(width),
                               static_cast<int32_t>(height), rop4, at)) {
    return FALSE;
  }
  const bool changes_format = format.target != source->iBitmapFormat;
  XLATEOBJ* engine_translation = changes_format ? translation : nullptr;
  HSURF handle = nullptr;
  SURFOBJ* copy = CreateTempSurface(pdev, &handle, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                    format.target);
  if (copy == nullptr) return FALSE;
  RECTL whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  bool filled = false;
  if (masked) {
    filled = EngEraseSurface(copy, &whole, kWhite) &&
             EngBitBlt(copy, source, mask, nullptr, engine_translation, &whole, &from, &mask_from, nullptr, nullptr,
                       rop4);
  } else {
    filled = EngBitBlt(copy, source, nullptr, nullptr, engine_translation, &whole, &from, nullptr, nullptr, nullptr,
                       kRop4Copy);
  }
  BOOL result = FALSE;
  if (filled) result = SendSurface(pdev, copy, at, code, changes_format ? nullptr : translation, grey, host_icm);
  FreeTempSurface(&handle, copy);
  return result;
}

// Writes the image record straight into the writer: header, optional palette, then one reservation
// per row. Answers the start of the record, or null with no part of it left behind. Only 8-, 24-
// and 32-bit sources are accepted.
uint8_t* SendImageDirect(Pdev* pdev, SURFOBJ* source, const RECTL& source_rect, const RECTL& destination,
                         XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftone_origin, bool grey_ramp) {
  if (pdev == nullptr || !IsReadableBitmap(source)) return nullptr;
  translation = Meaningful(translation);
  uint32_t in_bytes = 0;
  bool palette_wanted = false;
  switch (source->iBitmapFormat) {
    case BMF_24BPP: in_bytes = 3; break;
    case BMF_8BPP:
      in_bytes = 1;
      palette_wanted = translation != nullptr && !grey_ramp;
      break;
    case BMF_32BPP: in_bytes = 4; break;
    default: return nullptr;
  }
  const uint32_t out_bytes = in_bytes == 1 ? 1 : 3;
  const int64_t x = std::min(destination.left, destination.right);
  const int64_t y = std::min(destination.top, destination.bottom);
  const int64_t dest_w = Abs64(int64_t{destination.right} - destination.left);
  const int64_t dest_h = Abs64(int64_t{destination.bottom} - destination.top);
  // The source rectangle, ordered and inside the surface.
  const int64_t left = std::clamp<int64_t>(std::min(source_rect.left, source_rect.right), 0, source->sizlBitmap.cx);
  const int64_t right = std::clamp<int64_t>(std::max(source_rect.left, source_rect.right), 0, source->sizlBitmap.cx);
  const int64_t top = std::clamp<int64_t>(std::min(source_rect.top, source_rect.bottom), 0, source->sizlBitmap.cy);
  const int64_t bottom = std::clamp<int64_t>(std::max(source_rect.top, source_rect.bottom), 0, source->sizlBitmap.cy);
  int64_t width = right - left;
  int64_t height = bottom - top;
  if (width == 0 || height == 0 || !FitsInt32(x) || !FitsInt32(y) || !FitsInt32(x + dest_w) ||
      !FitsInt32(y + dest_h)) {
    return nullptr;
  }
  // Only 32-bit sources are halved, when both sides are drawn smaller or the data is too large.
  // 2000 by 2000 pixels make 12,000,000 bytes, above the limit of 10,485,760, and are sent as 1000
  // by 1000. An odd last column or row is dropped: 101 gives 50.
  const bool halve = in_bytes == 4 && ((dest_w < width && dest_h < height) || width * height * 3 > kDirectHalvingBytes);
  const int64_t step = halve ? 2 : 1;
  const int64_t sent_w = width / step;
  const int64_t sent_h = height / step;
  if (sent_w == 0 || sent_h == 0) return nullptr;
  const uint64_t row_bytes = (static_cast<uint64_t>(sent_w) * out_bytes + 3) & ~uint64_t{3};
  const Palette palette = palette_wanted ? BuildPalette(pdev, translation, BMF_8BPP) : Palette{};
  if (palette.failed) return nullptr;
  const uint32_t palette_bytes = palette.bytes != nullptr ? palette.size : 0;
  const uint64_t length = kImageHeaderBytes + palette_bytes + row_bytes * static_cast<uint64_t>(sent_h);
  auto free_palette = [&] {
    if (palette.bytes != nullptr) PdevFree(pdev->pool, palette.bytes);
  };
  // This bound also makes the later casts of `row_bytes` and `length` to 32 bits exact.
  if (length > 0x7FFFFFFF) {
    free_palette();
    return nullptr;
  }

  // A 32-bit row converted to 24 bits by the engine, one row at a time.
  HSURF row_handle = nullptr;
  SURFOBJ* row_surface = nullptr;
  if (in_bytes == 4) {
    // Made before the record is begun, so that a shortage of memory here leaves the writer
    // untouched. It has the full source width, because halving happens after the conversion.
    row_surface = CreateTempSurface(pdev, &row_handle, static_cast<int32_t>(width), 1, BMF_24BPP);
    if (row_surface == nullptr) {
      free_palette();
      return nullptr;
    }
  }

  const uint32_t head_bytes = kImageHeaderBytes + palette_bytes;
  uint8_t* record = ReserveRecord(pdev->writer, head_bytes);
  if (record == nullptr) {
    FreeTempSurface(&row_handle, row_surface);
    free_palette();
    return nullptr;
  }
  // The mark is taken before the first row is reserved; the rollback at the end needs it to remove
  // the header and all rows together.
  const RecordMark mark = MarkRecord(pdev->writer, record, head_bytes);
  std::memset(record, 0, kImageHeaderBytes);
  record[0] = kOpImage;
  record[1] = halve ? static_cast<uint8_t>(kImageShrunk >> 16) : 0;
  // The low bits are the codes ImageFormatOf gives, 2 for 8-bit and 4 for 24-bit data. 0x20 is set
  // exactly when no palette follows the header.
  record[2] = in_bytes == 1 ? static_cast<uint8_t>(0x02 | (palette_bytes != 0 ? 0 : 0x20)) : 0x24;
  // The length covers header, palette and all rows, though the rows are not written yet. If one of
  // them fails, the whole record has to go.
  StoreLe32(record + 4, static_cast<uint32_t>(length));
  StoreLe32(record + 8, static_cast<int32_t>(x));
  StoreLe32(record + 12, static_cast<int32_t>(y));
  StoreLe32(record + 16, static_cast<int32_t>(x + dest_w));
  StoreLe32(record + 20, static_cast<int32_t>(y + dest_h));
  // This is the size after halving, while the destination fields keep the full size drawn, so a
  // halved image still fills its area.
  StoreLe32(record + 32, static_cast<uint32_t>(sent_w));
  StoreLe32(record + 36, static_cast<uint32_t>(sent_h));
  StoreLe32(record + 40, static_cast<int32_t>(x));
  StoreLe32(record + 44, static_cast<int32_t>(y));
  StoreLe32(record + 48, static_cast<int32_t>(dest_w));
  StoreLe32(record + 52, static_cast<int32_t>(dest_h));
  if (palette_bytes != 0) std::memcpy(record + kImageHeaderBytes, palette.bytes, palette_bytes);
  free_palette();

  bool ok = true;
  for (int64_t i = 0; i < sent_h && ok; ++i) {
    uint8_t* out = ReserveRecord(pdev->writer, static_cast<uint32_t>(row_bytes));
    if (out == nullptr) {
      ok = false;
      break;
    }
    const int64_t row = top + i * step;
    const uint8_t* in = nullptr;
    if (in_bytes == 4) {
      RECTL one{0, 0, static_cast<LONG>(width), 1};
      RECTL from{static_cast<LONG>(left), static_cast<LONG>(row), static_cast<LONG>(right), static_cast<LONG>(row + 1)};
      ok = EngStretchBlt(row_surface, source, nullptr, nullptr, translation, adjustment, halftone_origin, &one, &from,
                         nullptr, COLORONCOLOR) != FALSE;
      in = static_cast<const uint8_t*>(row_surface->pvScan0);
    } else {
      in = static_cast<const uint8_t*>(source->pvScan0) + row * source->lDelta + left * in_bytes;
    }
    if (!ok) break;
    if (step == 1) {
      std::memcpy(out, in, static_cast<size_t>(sent_w) * out_bytes);
    } else {
      // Takes every second pixel of the converted row, as `row` above takes every second line;
      // nothing is averaged.
      for (int64_t k = 0; k < sent_w; ++k) std::memcpy(out + k * 3, in + k * 2 * 3, 3);
    }
    // The padding is cleared so that no leftover memory gets into the record: 50 pixels of 24 bits
    // fill 150 of 152 bytes, leaving 2 zeros.
    std::memset(out + sent_w * out_bytes, 0, static_cast<size_t>(row_bytes - sent_w * out_bytes));
  }
  FreeTempSurface(&row_handle, row_surface);
  if (!ok) {
    RollBackRecord(pdev->writer, mark);
    return nullptr;
  }
  return record;
}

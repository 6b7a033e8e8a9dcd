#include "code64/gr64/images.h"

#include <algorithm>
#include <cstdlib>

#include "code64/gr64/page_records.h"
#include "code64/gr64/pdev.h"

namespace {

// Image-record depth codes of the format word.
constexpr uint32_t kFormatOneBit = 0;
constexpr uint32_t kFormat24Bits = 4;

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

}  // namespace

uint32_t ImageStride(ULONG format, int32_t width) {
  const uint32_t bits = BitsPerPixelOf(format);
  if (bits == 0 || width < 1) return 0;
  const uint64_t bytes = (static_cast<uint64_t>(width) * bits + 7) / 8;
  const uint64_t stride = (bytes + 3) & ~uint64_t{3};
  return stride > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(stride);
}

BOOL CopyImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, POINTL source_point, RECTL destination) {
  if (pdev == nullptr || source == nullptr || source->pvScan0 == nullptr) return FALSE;
  const int32_t x = std::min(destination.left, destination.right);
  const int32_t y = std::min(destination.top, destination.bottom);
  const int64_t width = std::llabs(static_cast<int64_t>(destination.right) - destination.left);
  const int64_t height = std::llabs(static_cast<int64_t>(destination.bottom) - destination.top);
  const int64_t surface_width = source->sizlBitmap.cx;
  const int64_t surface_height = source->sizlBitmap.cy;
  // Completed by the image transfers (translated, converted and partial-row
  // sources); until then only whole rows of an untranslated one-bit or
  // 24-bit surface are sent, as the band copy asks.
  if (translation != nullptr || (source->iBitmapFormat != BMF_1BPP && source->iBitmapFormat != BMF_24BPP) ||
      source_point.x != 0 || source_point.y < 0 || width != surface_width || width < 1 || height < 1 ||
      source_point.y >= surface_height) {
    return FALSE;
  }
  const int64_t rows = std::min(height, surface_height - source_point.y);
  const bool whole = rows == surface_height;
  if (source->iBitmapFormat == BMF_24BPP && !whole) {
    BandSurface band{kBandFormat24Bits, static_cast<int32_t>(surface_width), static_cast<int32_t>(surface_height),
                     static_cast<const uint8_t*>(source->pvScan0), source->lDelta};
    const RecordRect dest{x, y, static_cast<int32_t>(x + width), static_cast<int32_t>(y + rows)};
    return EmitBandImage(pdev->writer, band, source_point, dest) != nullptr ? TRUE : FALSE;
  }
  ImageTransferRequest request{};
  request.dest_x = x;
  request.dest_y = y;
  request.dest_width = static_cast<int32_t>(width);
  request.dest_height = static_cast<int32_t>(rows);
  request.src_x = 0;
  request.src_y = 0;
  request.src_width = static_cast<uint32_t>(width);
  request.src_rows = static_cast<uint32_t>(rows);
  request.format = source->iBitmapFormat == BMF_1BPP ? kFormatOneBit : kFormat24Bits;
  request.bits = static_cast<const uint8_t*>(source->pvScan0) + static_cast<int64_t>(source_point.y) * source->lDelta;
  request.bottom_up = source->lDelta < 0;
  if (EmitImage(pdev->writer, request) == nullptr) EmitImageByRows(pdev->writer, request);
  return TRUE;
}

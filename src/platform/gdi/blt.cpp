// Bit-block transfers of the engine: raster operations of source, brush
// and destination under a mask and a clip, unscaled (EngBitBlt) and
// stretched (EngStretchBlt, EngStretchBltROP). A destination without bits
// (a device surface) is drawn through the device's own DrvCopyBits: the
// engine reads the area back into a bitmap of the device's format, draws
// there and hands the bitmap to the hook again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"

namespace standin::gdi {
namespace {

bool HasBits(const SURFOBJ& so) {
  return so.iType == STYPE_BITMAP && so.pvScan0 != nullptr && BitsPerPixel(so.iBitmapFormat) != 0;
}

const uint8_t* RowOf(const SURFOBJ& so, int64_t y) {
  return static_cast<const uint8_t*>(so.pvScan0) + y * so.lDelta;
}

// Hatch rows, most significant bit leftmost, of the six hatch styles.
constexpr uint8_t kHatchRows[HS_DDI_MAX][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
};

// How the pixel values of one format become those of another.
class ValueConverter {
 public:
  ValueConverter() = default;
  // Caller holds the lock.
  ValueConverter(Engine& engine, XLATEOBJ* xlate, ULONG from, ULONG to) : from_(from), to_(to) {
    if (xlate != nullptr && (xlate->flXlate & XO_TABLE) != 0 && IsIndexedFormat(from)) {
      kind_ = kTable;
      auto it = engine.translations.find(xlate);
      if (it != engine.translations.end()) {
        table_ = it->second->table.data();
        size_ = it->second->table.size();
      } else if (xlate->pulXlate != nullptr) {
        table_ = xlate->pulXlate;
        size_ = xlate->cEntries;
      }
    } else if ((xlate != nullptr && (xlate->flXlate & XO_TRIVIAL) != 0) || from == to) {
      kind_ = kRaw;
    }
  }
  ULONG operator()(ULONG value) const {
    switch (kind_) {
      case kTable: return CutToFormat(to_, value < size_ ? table_[value] : 0);
      case kRaw: return CutToFormat(to_, value);
      case kPalette: break;
    }
    return ColorToPixel(to_, PixelToColor(from_, value));
  }
  // True when every value stays as it is (one format, no table).
  bool Identity() const { return kind_ == kRaw && from_ == to_; }
  // The entry of a table translation, or the default when there is none.
  ULONG Entry(ULONG index, ULONG fallback) const {
    return kind_ == kTable && index < size_ ? CutToFormat(to_, table_[index]) : fallback;
  }

 private:
  enum Kind { kTable, kRaw, kPalette };
  Kind kind_ = kPalette;
  ULONG from_ = 0;
  ULONG to_ = 0;
  const ULONG* table_ = nullptr;
  size_t size_ = 0;
};

// One ROP3 applied bit by bit to pattern, source and destination values.
ULONG ApplyRop3(uint8_t rop3, ULONG p, ULONG s, ULONG d) {
  ULONG result = 0;
  for (int i = 0; i < 8; ++i) {
    if ((rop3 >> i & 1) == 0) continue;
    result |= ((i & 4) != 0 ? p : ~p) & ((i & 2) != 0 ? s : ~s) & ((i & 1) != 0 ? d : ~d);
  }
  return result;
}
bool UsesPattern(uint8_t rop3) { return (rop3 >> 4 & 0x0F) != (rop3 & 0x0F); }
bool UsesSource(uint8_t rop3) { return (rop3 >> 2 & 0x33) != (rop3 & 0x33); }

// Where a destination pixel takes its source pixel: unscaled (a shift) or
// stretched (nearest pixel, mirrored when the two rectangles run in
// opposite directions). Integer arithmetic in 64 bits.
struct AxisMap {
  bool stretch = false;
  int64_t shift = 0;       // unscaled: source = destination + shift
  int64_t dest_first = 0;  // stretched: the destination's lower edge
  int64_t dest_size = 1;
  int64_t src_first = 0;
  int64_t src_size = 0;
  bool mirror = false;

  int64_t Source(int64_t d) const {
    if (!stretch) return d + shift;
    int64_t j = d - dest_first;
    if (mirror) j = dest_size - 1 - j;
    // Centre of destination pixel j in source units, rounded down.
    return src_first + ((2 * j + 1) * src_size) / (2 * dest_size);
  }
};

AxisMap StretchAxis(int64_t d0, int64_t d1, int64_t s0, int64_t s1) {
  AxisMap map;
  map.stretch = true;
  map.dest_first = std::min(d0, d1);
  map.dest_size = std::max<int64_t>(1, std::max(d0, d1) - map.dest_first);
  map.src_first = std::min(s0, s1);
  map.src_size = std::max(s0, s1) - map.src_first;
  map.mirror = (d1 < d0) != (s1 < s0);
  // One size, one direction: pixel j takes source pixel j, a plain shift.
  if (!map.mirror && map.src_size == map.dest_size) {
    map.stretch = false;
    map.shift = map.src_first - map.dest_first;
  }
  return map;
}

// One transfer, in the destination's logical coordinates; the bitmap drawn
// into may be a read-back copy whose pixel (0, 0) is logical (ox, oy).
struct Transfer {
  SURFOBJ* target = nullptr;  // caller's destination (for the clip check)
  SURFOBJ* source = nullptr;
  SURFOBJ* mask = nullptr;
  CLIPOBJ* clip = nullptr;
  XLATEOBJ* xlate = nullptr;
  BRUSHOBJ* brush = nullptr;
  POINTL brush_origin{0, 0};
  POINTL mask_origin{0, 0};  // mask pixel of the area's first destination pixel
  RECTL area{};              // normalised destination area
  AxisMap x_map;
  AxisMap y_map;
  int64_t src_left = 0;  // source pixel of the area's first pixel (for the mask)
  int64_t src_top = 0;
  ROP4 rop4 = 0xCCCC;
};

// The bytes a bitmap's rows take, first to last whichever way they run.
struct ByteSpan {
  uintptr_t first = 0;
  uintptr_t end = 0;
};
ByteSpan BitsOf(const SURFOBJ& so) {
  const auto scan0 = reinterpret_cast<uintptr_t>(so.pvScan0);
  const int64_t last_row = (int64_t{so.sizlBitmap.cy} - 1) * so.lDelta;
  const int64_t row_bytes = std::abs(int64_t{so.lDelta});
  return {scan0 + static_cast<uintptr_t>(std::min<int64_t>(last_row, 0)),
          scan0 + static_cast<uintptr_t>(std::max<int64_t>(last_row, 0) + row_bytes)};
}

bool Overlap(const ByteSpan& a, const ByteSpan& b) { return a.first < b.end && b.first < a.end; }

// A plain source copy, unscaled, between bitmaps of one format of whole
// bytes a pixel without a translation, whose bits do not overlap: each
// destination row takes the source's bytes as they are.
bool CopiesRowsAsTheyAre(const Transfer& t, const SURFOBJ& bits, const ValueConverter& convert) {
  if (t.rop4 != 0xCCCC || t.source == nullptr || t.x_map.stretch || t.y_map.stretch || !convert.Identity() ||
      BitsPerPixel(bits.iBitmapFormat) % 8 != 0) {
    return false;
  }
  return !Overlap(BitsOf(*t.source), BitsOf(bits));
}

// Destination pixels [left, right) x [top, bottom).
struct PixelArea {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

// The plain copy of CopiesRowsAsTheyAre over `area` of `bits` (pixel (0, 0)
// = logical (ox, oy)): per row, the span whose source pixels exist, cut to
// each clip rectangle.
void CopyRows(const Transfer& t, SURFOBJ& bits, int64_t ox, int64_t oy, const PixelArea& area,
              const std::vector<RECTL>* clip_rects) {
  const SURFOBJ& src = *t.source;
  const int64_t pixel_bytes = BitsPerPixel(bits.iBitmapFormat) / 8;
  const int64_t left = std::max<int64_t>(area.left, -t.x_map.shift);
  const int64_t right = std::min<int64_t>(area.right, src.sizlBitmap.cx - t.x_map.shift);
  if (left >= right) return;
  for (int64_t y = area.top; y < area.bottom; ++y) {
    const int64_t sy = t.y_map.Source(y);
    if (sy < 0 || sy >= src.sizlBitmap.cy) continue;
    uint8_t* row = static_cast<uint8_t*>(bits.pvScan0) + (y - oy) * bits.lDelta;
    const uint8_t* from = RowOf(src, sy);
    const auto copy = [&](int64_t first, int64_t end) {
      if (first >= end) return;
      std::memcpy(row + (first - ox) * pixel_bytes, from + (first + t.x_map.shift) * pixel_bytes,
                  static_cast<size_t>((end - first) * pixel_bytes));
    };
    if (clip_rects == nullptr) {
      copy(left, right);
      continue;
    }
    for (const RECTL& r : *clip_rects) {
      if (y >= r.top && y < r.bottom) copy(std::max<int64_t>(left, r.left), std::min<int64_t>(right, r.right));
    }
  }
}

// Draws the transfer into `bits` (pixel (0, 0) = logical (ox, oy)). Caller
// holds the lock and has checked the objects.
BOOL Draw(Engine& engine, const Transfer& t, SURFOBJ& bits, int64_t ox, int64_t oy) {
  const uint8_t fg = static_cast<uint8_t>(t.rop4 & 0xFF);
  const uint8_t bg = static_cast<uint8_t>(t.rop4 >> 8 & 0xFF);
  const ULONG format = bits.iBitmapFormat;
  const bool source_needed = UsesSource(fg) || UsesSource(bg);
  const bool pattern_needed = UsesPattern(fg) || UsesPattern(bg);
  if (source_needed && (t.source == nullptr || !HasBits(*t.source))) return FALSE;
  if (source_needed && Overlap(BitsOf(*t.source), BitsOf(bits))) {
    // A source that shares bits with the target (a scroll within one
    // bitmap) is read as it was before the transfer, from a copy of its
    // bits, so no pixel is read after it was written.
    const ByteSpan span = BitsOf(*t.source);
    std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(span.first), reinterpret_cast<const uint8_t*>(span.end));
    SURFOBJ copy = *t.source;
    copy.pvScan0 = before.data() + (reinterpret_cast<uintptr_t>(t.source->pvScan0) - span.first);
    Transfer from_copy = t;
    from_copy.source = &copy;
    return Draw(engine, from_copy, bits, ox, oy);
  }
  const bool masked = fg != bg && t.mask != nullptr;
  if (masked && (!HasBits(*t.mask) || t.mask->iBitmapFormat != BMF_1BPP)) return FALSE;

  // The brush as a solid value or a tiled pattern in the target's format.
  ULONG solid = 0;
  std::vector<ULONG> tile;
  int64_t tile_w = 0;
  int64_t tile_h = 0;
  if (pattern_needed) {
    if (t.brush == nullptr) return FALSE;
    if (t.brush->iSolidColor != 0xFFFFFFFF) {
      solid = CutToFormat(format, t.brush->iSolidColor);
    } else {
      auto it = engine.brushes.find(t.brush);
      if (it == engine.brushes.end()) return FALSE;
      const EngineBrush::Impl& brush = *it->second;
      if (brush.hatch < HS_DDI_MAX) {
        const ValueConverter colours(engine, brush.translation, BMF_1BPP, format);
        const ULONG on = colours.Entry(1, ColorToPixel(format, 0x000000));
        const ULONG off = colours.Entry(0, ColorToPixel(format, 0xFFFFFF));
        tile_w = tile_h = 8;
        for (int r = 0; r < 8; ++r) {
          for (int c = 0; c < 8; ++c) tile.push_back((kHatchRows[brush.hatch][r] >> (7 - c) & 1) != 0 ? on : off);
        }
      } else {
        SurfaceRecord* pattern = FindSurfaceObject(engine, brush.pattern);
        if (pattern == nullptr || !HasBits(pattern->so)) return FALSE;
        const SURFOBJ& ps = pattern->so;
        // Tiles beyond 256 x 256 pixels are not realised.
        if (ps.sizlBitmap.cx > 256 || ps.sizlBitmap.cy > 256) return FALSE;
        const ValueConverter convert(engine, brush.translation, ps.iBitmapFormat, format);
        tile_w = ps.sizlBitmap.cx;
        tile_h = ps.sizlBitmap.cy;
        for (int64_t r = 0; r < tile_h; ++r) {
          for (int64_t c = 0; c < tile_w; ++c) tile.push_back(convert(ReadPixelRaw(RowOf(ps, r), ps.iBitmapFormat, c)));
        }
      }
    }
  }
  const ValueConverter convert =
      t.source != nullptr ? ValueConverter(engine, t.xlate, t.source->iBitmapFormat, format) : ValueConverter();

  // The clip's rectangles.
  std::vector<RECTL> clip_rects;
  const bool clipped = t.clip != nullptr && t.clip->iDComplexity != DC_TRIVIAL;
  if (clipped) {
    auto it = engine.clips.find(t.clip);
    if (it == engine.clips.end()) return FALSE;
    if (t.clip->iDComplexity == DC_RECT) {
      clip_rects.push_back(t.clip->rclBounds);
    } else {
      clip_rects = it->second->rects;
    }
  }

  // The area limited to the bitmap drawn into.
  const int64_t left = std::max<int64_t>(t.area.left, ox);
  const int64_t top = std::max<int64_t>(t.area.top, oy);
  const int64_t right = std::min<int64_t>(t.area.right, ox + bits.sizlBitmap.cx);
  const int64_t bottom = std::min<int64_t>(t.area.bottom, oy + bits.sizlBitmap.cy);
  if (CopiesRowsAsTheyAre(t, bits, convert)) {
    CopyRows(t, bits, ox, oy, PixelArea{left, top, right, bottom}, clipped ? &clip_rects : nullptr);
    ++bits.iUniq;
    return TRUE;
  }
  const SURFOBJ* src = t.source;
  for (int64_t y = top; y < bottom; ++y) {
    const int64_t sy = t.y_map.Source(y);
    if (source_needed && (sy < 0 || sy >= src->sizlBitmap.cy)) continue;
    const int64_t my = t.mask_origin.y + (sy - t.src_top);
    const bool mask_row = masked && my >= 0 && my < t.mask->sizlBitmap.cy;
    uint8_t* row = static_cast<uint8_t*>(bits.pvScan0) + (y - oy) * bits.lDelta;
    for (int64_t x = left; x < right; ++x) {
      if (clipped) {
        bool inside = false;
        for (const RECTL& r : clip_rects) {
          if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            inside = true;
            break;
          }
        }
        if (!inside) continue;
      }
      const int64_t sx = t.x_map.Source(x);
      if (source_needed && (sx < 0 || sx >= src->sizlBitmap.cx)) continue;
      uint8_t rop = fg;
      if (masked) {
        const int64_t mx = t.mask_origin.x + (sx - t.src_left);
        const bool on = mask_row && mx >= 0 && mx < t.mask->sizlBitmap.cx &&
                        ReadPixelRaw(RowOf(*t.mask, my), BMF_1BPP, mx) != 0;
        rop = on ? fg : bg;
      }
      const ULONG s = source_needed ? convert(ReadPixelRaw(RowOf(*src, sy), src->iBitmapFormat, sx)) : 0;
      ULONG p = solid;
      if (!tile.empty()) {
        const int64_t tx = ((x - t.brush_origin.x) % tile_w + tile_w) % tile_w;
        const int64_t ty = ((y - t.brush_origin.y) % tile_h + tile_h) % tile_h;
        p = tile[static_cast<size_t>(ty * tile_w + tx)];
      }
      const int64_t px = x - ox;
      const ULONG d = ReadPixelRaw(row, format, px);
      WritePixelRaw(row, format, px, CutToFormat(format, ApplyRop3(rop, p, s, d)));
    }
  }
  ++bits.iUniq;
  return TRUE;
}

// Checks the engine objects of a transfer; caller holds the lock.
bool KnownObjects(Engine& engine, const Transfer& t) {
  if (FindSurfaceObject(engine, t.target) == nullptr) return false;
  if (t.source != nullptr && FindSurfaceObject(engine, t.source) == nullptr) return false;
  if (t.mask != nullptr && FindSurfaceObject(engine, t.mask) == nullptr) return false;
  if (t.clip != nullptr && engine.clips.find(t.clip) == engine.clips.end()) return false;
  return true;
}

BOOL Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Runs a transfer: straight into a bitmap, or through the DrvCopyBits hook
// of the device that owns a device surface.
BOOL Run(Transfer& t) {
  PFN_DrvCopyBits copy_bits = nullptr;
  ULONG format = BMF_24BPP;
  RECTL area = t.area;
  {
    auto guard = EngineLock();
    Engine& engine = TheEngine();
    if (!KnownObjects(engine, t)) return Fail();
    if (t.source != nullptr && !HasBits(*t.source)) return Fail();  // reading a device is not served
    // The area within the destination surface and the clip's bounds.
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, t.target->sizlBitmap.cx);
    area.bottom = std::min<LONG>(area.bottom, t.target->sizlBitmap.cy);
    if (t.clip != nullptr && t.clip->iDComplexity != DC_TRIVIAL) {
      area.left = std::max(area.left, t.clip->rclBounds.left);
      area.top = std::max(area.top, t.clip->rclBounds.top);
      area.right = std::min(area.right, t.clip->rclBounds.right);
      area.bottom = std::min(area.bottom, t.clip->rclBounds.bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) return TRUE;
    if (HasBits(*t.target)) return Draw(engine, t, *t.target, 0, 0);
    auto device = engine.devices.find(reinterpret_cast<uintptr_t>(t.target->hdev));
    if (device == engine.devices.end() || device->second.hooks[INDEX_DrvCopyBits] == nullptr) return Fail();
    copy_bits = reinterpret_cast<PFN_DrvCopyBits>(reinterpret_cast<void (*)()>(device->second.hooks[INDEX_DrvCopyBits]));
    if (BitsPerPixel(t.target->iBitmapFormat) != 0) format = t.target->iBitmapFormat;
  }
  // The device's area read back into a bitmap, drawn there and handed back.
  const SIZEL size{area.right - area.left, area.bottom - area.top};
  HBITMAP bitmap = EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr);
  if (bitmap == nullptr) return FALSE;
  auto hsurf = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* copy = EngLockSurface(hsurf);
  BOOL result = FALSE;
  if (copy != nullptr) {
    RECTL whole{0, 0, size.cx, size.cy};
    POINTL from{area.left, area.top};
    if (copy_bits(copy, t.target, nullptr, nullptr, &whole, &from)) {
      {
        auto guard = EngineLock();
        Engine& engine = TheEngine();
        result = KnownObjects(engine, t) ? Draw(engine, t, *copy, area.left, area.top) : FALSE;
      }
      if (result) {
        POINTL origin{0, 0};
        result = copy_bits(t.target, copy, t.clip, nullptr, &area, &origin);
      }
    }
    EngUnlockSurface(copy);
  }
  EngDeleteSurface(hsurf);
  return result;
}

BOOL Stretch(SURFOBJ* dest, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dest_rect,
             RECTL* src_rect, POINTL* mask_point, BRUSHOBJ* brush, POINTL* brush_origin, ROP4 rop4) {
  if (dest == nullptr || src == nullptr || dest_rect == nullptr || src_rect == nullptr) return Fail();
  if (mask != nullptr && mask_point == nullptr) return Fail();
  Transfer t;
  t.target = dest;
  t.source = src;
  t.mask = mask;
  t.clip = clip;
  t.xlate = xlate;
  t.brush = brush;
  if (brush_origin != nullptr) t.brush_origin = *brush_origin;
  if (mask_point != nullptr) t.mask_origin = *mask_point;
  t.rop4 = rop4 & 0xFFFF;
  t.area = RECTL{std::min(dest_rect->left, dest_rect->right), std::min(dest_rect->top, dest_rect->bottom),
                 std::max(dest_rect->left, dest_rect->right), std::max(dest_rect->top, dest_rect->bottom)};
  if (src_rect->left == src_rect->right || src_rect->top == src_rect->bottom) return TRUE;
  t.x_map = StretchAxis(dest_rect->left, dest_rect->right, src_rect->left, src_rect->right);
  t.y_map = StretchAxis(dest_rect->top, dest_rect->bottom, src_rect->top, src_rect->bottom);
  t.src_left = t.x_map.src_first;
  t.src_top = t.y_map.src_first;
  return Run(t);
}

}  // namespace
}  // namespace standin::gdi

using namespace standin::gdi;

extern "C" {

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  if (psoTrg == nullptr || prclTrg == nullptr) return Fail();
  const uint8_t fg = static_cast<uint8_t>(rop4 & 0xFF);
  const uint8_t bg = static_cast<uint8_t>(rop4 >> 8 & 0xFF);
  if ((UsesSource(fg) || UsesSource(bg)) && (psoSrc == nullptr || pptlSrc == nullptr)) return Fail();
  if (psoMask != nullptr && fg != bg && pptlMask == nullptr) return Fail();
  Transfer t;
  t.target = psoTrg;
  t.source = UsesSource(fg) || UsesSource(bg) ? psoSrc : nullptr;
  t.mask = psoMask;
  t.clip = pco;
  t.xlate = pxlo;
  t.brush = pbo;
  if (pptlBrush != nullptr) t.brush_origin = *pptlBrush;
  if (pptlMask != nullptr) t.mask_origin = *pptlMask;
  t.rop4 = rop4 & 0xFFFF;
  t.area = RECTL{std::min(prclTrg->left, prclTrg->right), std::min(prclTrg->top, prclTrg->bottom),
                 std::max(prclTrg->left, prclTrg->right), std::max(prclTrg->top, prclTrg->bottom)};
  if (pptlSrc != nullptr) {
    t.x_map.shift = static_cast<int64_t>(pptlSrc->x) - t.area.left;
    t.y_map.shift = static_cast<int64_t>(pptlSrc->y) - t.area.top;
    t.src_left = pptlSrc->x;
    t.src_top = pptlSrc->y;
  } else {
    t.x_map.shift = 0;
    t.y_map.shift = 0;
    t.src_left = t.area.left;
    t.src_top = t.area.top;
  }
  return Run(t);
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* /*pca*/, POINTL* /*pptlHTOrg*/, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG /*iMode*/) {
  return Stretch(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, nullptr, nullptr,
                 psoMask != nullptr ? 0xCCAA : 0xCCCC);
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG /*iMode*/, BRUSHOBJ* pbo, DWORD rop4) {
  return Stretch(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask, pbo, pptlHTOrg, rop4);
}

}  // extern "C"

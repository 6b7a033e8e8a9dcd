// Engine bitmaps and device surfaces: creation, association with a device,
// locking, erasing and bit copies with format conversion; palettes; the
// engine's tables and their reset.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/base/reset.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"

namespace standin::gdi {
namespace {

// Largest bitmap the engine allocates or accepts (cjBits is 32 bits wide).
constexpr int64_t kMaxBitmapBytes = 0x7FFFFFFF;
constexpr ULONG kMaxPaletteEntries = 0x10000;
constexpr uint8_t kUnsetFill = 0xCD;

void ResetEngine() {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> guard(engine.lock);
  engine.surfaces.clear();
  engine.surface_objects.clear();
  engine.devices.clear();
  engine.palettes.clear();
  for (const auto& path : engine.engine_paths) engine.paths.erase(&path->po);
  engine.engine_paths.clear();
  engine.region_ids.clear();
  engine.next_region_id = 1;
  engine.bitmap_byte_limit = 0;
  engine.realization_byte_limit = 0;
}

[[maybe_unused]] const bool kResetRegistered = RegisterResetHook(&ResetEngine);

uintptr_t HandleValue(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

// The live (not deleted) record of a surface handle. Caller holds the lock.
SurfaceRecord* FindSurfaceHandle(Engine& engine, HSURF hsurf) {
  auto it = engine.surfaces.find(HandleValue(hsurf));
  if (it == engine.surfaces.end() || it->second->deleted) return nullptr;
  return it->second.get();
}

bool HasBits(const SurfaceRecord& record) {
  return record.so.iType == STYPE_BITMAP && record.so.pvScan0 != nullptr && BitsPerPixel(record.so.iBitmapFormat) != 0;
}

uint8_t* RowOf(const SURFOBJ& so, int64_t y) { return static_cast<uint8_t*>(so.pvScan0) + y * so.lDelta; }

HSURF AddSurface(Engine& engine, std::unique_ptr<SurfaceRecord> record) {
  const uintptr_t handle = NewHandle(engine);
  record->so.hsurf = reinterpret_cast<HSURF>(handle);
  SurfaceRecord* raw = record.get();
  engine.surfaces.emplace(handle, std::move(record));
  engine.surface_objects.emplace(&raw->so, raw);
  return reinterpret_cast<HSURF>(handle);
}

void DropSurface(Engine& engine, SurfaceRecord* record) {
  engine.surface_objects.erase(&record->so);
  engine.surfaces.erase(HandleValue(record->so.hsurf));
}

// The x-intervals [left, right) of row y that a clip lets through, within
// [left, right). An empty list clips everything away.
void ClipIntervals(const std::vector<RECTL>* clip, int64_t y, int64_t left, int64_t right,
                   std::vector<std::pair<int64_t, int64_t>>& out) {
  out.clear();
  if (clip == nullptr) {
    out.emplace_back(left, right);
    return;
  }
  for (const RECTL& rect : *clip) {
    if (y < rect.top || y >= rect.bottom) continue;
    const int64_t a = std::max<int64_t>(left, rect.left);
    const int64_t b = std::min<int64_t>(right, rect.right);
    if (a < b) out.emplace_back(a, b);
  }
}

enum class ConversionKind { kTable, kRaw, kPalette };

}  // namespace

Engine& TheEngine() {
  static auto* engine = new Engine();
  return *engine;
}

std::unique_lock<std::mutex> EngineLock() { return std::unique_lock<std::mutex>(TheEngine().lock); }

uintptr_t NewHandle(Engine& engine) {
  engine.next_handle += 4;
  return engine.next_handle;
}

SurfaceRecord* FindSurfaceObject(Engine& engine, const SURFOBJ* pso) {
  if (pso == nullptr) return nullptr;
  auto it = engine.surface_objects.find(pso);
  return it == engine.surface_objects.end() ? nullptr : it->second;
}

bool ReadPixel(const SURFOBJ* pso, LONG x, LONG y, ULONG* value) {
  auto guard = EngineLock();
  SurfaceRecord* record = FindSurfaceObject(TheEngine(), pso);
  if (record == nullptr || !HasBits(*record) || value == nullptr) return false;
  if (x < 0 || y < 0 || x >= record->so.sizlBitmap.cx || y >= record->so.sizlBitmap.cy) return false;
  *value = ReadPixelRaw(RowOf(record->so, y), record->so.iBitmapFormat, x);
  return true;
}

bool WritePixel(SURFOBJ* pso, LONG x, LONG y, ULONG value) {
  auto guard = EngineLock();
  SurfaceRecord* record = FindSurfaceObject(TheEngine(), pso);
  if (record == nullptr || !HasBits(*record)) return false;
  if (x < 0 || y < 0 || x >= record->so.sizlBitmap.cx || y >= record->so.sizlBitmap.cy) return false;
  WritePixelRaw(RowOf(record->so, y), record->so.iBitmapFormat, x, CutToFormat(record->so.iBitmapFormat, value));
  ++record->so.iUniq;
  return true;
}

bool QuerySurface(HSURF hsurf, SurfaceState* state) {
  auto guard = EngineLock();
  SurfaceRecord* record = FindSurfaceHandle(TheEngine(), hsurf);
  if (record == nullptr) return false;
  if (state != nullptr) {
    state->hdev = record->so.hdev;
    state->hooks = record->hooks;
    state->banding = record->banding;
    state->locks = record->locks;
  }
  return true;
}

size_t LiveSurfaceCount() {
  auto guard = EngineLock();
  size_t count = 0;
  for (const auto& entry : TheEngine().surfaces) count += entry.second->deleted ? 0 : 1;
  return count;
}

bool QueryPalette(HPALETTE hpal, PaletteState* state) {
  auto guard = EngineLock();
  auto it = TheEngine().palettes.find(HandleValue(hpal));
  if (it == TheEngine().palettes.end()) return false;
  if (state != nullptr) *state = it->second;
  return true;
}

void SetBitmapByteLimit(int64_t bytes) {
  auto guard = EngineLock();
  TheEngine().bitmap_byte_limit = bytes < 0 ? 0 : bytes;
}

void SetRealizationByteLimit(ULONG bytes) {
  auto guard = EngineLock();
  TheEngine().realization_byte_limit = bytes;
}

size_t LivePaletteCount() {
  auto guard = EngineLock();
  return TheEngine().palettes.size();
}

}  // namespace standin::gdi

using namespace standin::gdi;

extern "C" {

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  const int64_t minimum = MinimumRowBytes(iFormat, sizl.cx);
  if (minimum == 0 || sizl.cy < 1) return nullptr;
  const int64_t stride = pvBits == nullptr ? minimum : lWidth;
  if (stride < minimum) return nullptr;
  const int64_t bytes = stride * static_cast<int64_t>(sizl.cy);
  if (bytes > kMaxBitmapBytes) return nullptr;

  if (pvBits == nullptr) {
    auto guard = EngineLock();
    const int64_t limit = TheEngine().bitmap_byte_limit;
    if (limit > 0 && bytes > limit) return nullptr;
  }

  auto record = std::make_unique<SurfaceRecord>();
  uint8_t* bits = static_cast<uint8_t*>(pvBits);
  if (bits == nullptr) {
    record->owned_bits.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (record->owned_bits == nullptr) return nullptr;
    bits = record->owned_bits.get();
    std::memset(bits, (fl & BMF_NOZEROINIT) != 0 ? kUnsetFill : 0, static_cast<size_t>(bytes));
  }
  SURFOBJ& so = record->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = bits;
  const bool top_down = (fl & BMF_TOPDOWN) != 0;
  so.pvScan0 = top_down ? bits : bits + (sizl.cy - 1) * stride;
  so.lDelta = static_cast<LONG>(top_down ? stride : -stride);
  so.iUniq = 1;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & 0xFFFF);

  auto guard = EngineLock();
  return reinterpret_cast<HBITMAP>(AddSurface(TheEngine(), std::move(record)));
}

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx < 1 || sizl.cy < 1) return nullptr;
  auto record = std::make_unique<SurfaceRecord>();
  record->so.dhsurf = dhsurf;
  record->so.sizlBitmap = sizl;
  record->so.iUniq = 1;
  record->so.iBitmapFormat = iFormatCompat;
  record->so.iType = STYPE_DEVICE;
  auto guard = EngineLock();
  return AddSurface(TheEngine(), std::move(record));
}

BOOL EngDeleteSurface(HSURF hsurf) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  SurfaceRecord* record = FindSurfaceHandle(engine, hsurf);
  if (record == nullptr) return FALSE;
  if (record->locks > 0) {
    record->deleted = true;
  } else {
    DropSurface(engine, record);
  }
  return TRUE;
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  SurfaceRecord* record = FindSurfaceHandle(engine, hsurf);
  auto device = engine.devices.find(HandleValue(hdev));
  if (record == nullptr || device == engine.devices.end()) return FALSE;
  record->so.hdev = hdev;
  record->so.dhpdev = device->second.dhpdev;
  record->hooks = flHooks;
  return TRUE;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
  auto guard = EngineLock();
  SurfaceRecord* record = FindSurfaceHandle(TheEngine(), hsurf);
  if (record == nullptr) return FALSE;
  record->banding = true;
  return TRUE;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
  auto guard = EngineLock();
  SurfaceRecord* record = FindSurfaceHandle(TheEngine(), hsurf);
  if (record == nullptr) return nullptr;
  ++record->locks;
  return &record->so;
}

void EngUnlockSurface(SURFOBJ* pso) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  SurfaceRecord* record = FindSurfaceObject(engine, pso);
  if (record == nullptr || record->locks == 0) return;
  --record->locks;
  if (record->locks == 0 && record->deleted) DropSurface(engine, record);
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  auto guard = EngineLock();
  SurfaceRecord* record = FindSurfaceObject(TheEngine(), pso);
  if (record == nullptr || !HasBits(*record) || prcl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SURFOBJ& so = record->so;
  const int64_t left = std::max<int64_t>(prcl->left, 0);
  const int64_t top = std::max<int64_t>(prcl->top, 0);
  const int64_t right = std::min<int64_t>(prcl->right, so.sizlBitmap.cx);
  const int64_t bottom = std::min<int64_t>(prcl->bottom, so.sizlBitmap.cy);
  const ULONG value = CutToFormat(so.iBitmapFormat, iColor);
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* row = RowOf(so, y);
    for (int64_t x = left; x < right; ++x) WritePixelRaw(row, so.iBitmapFormat, x, value);
  }
  ++so.iUniq;
  return TRUE;
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  SurfaceRecord* destination = FindSurfaceObject(engine, psoDest);
  SurfaceRecord* source = FindSurfaceObject(engine, psoSrc);
  if (destination == nullptr || source == nullptr || !HasBits(*destination) || !HasBits(*source) ||
      prclDest == nullptr || pptlSrc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<RECTL>* clip = nullptr;
  std::vector<RECTL> single;
  if (pco != nullptr) {
    auto it = engine.clips.find(pco);
    if (it == engine.clips.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (pco->iDComplexity == DC_RECT) {
      single.push_back(pco->rclBounds);
      clip = &single;
    } else if (pco->iDComplexity == DC_COMPLEX) {
      clip = &it->second->rects;
    }
  }

  const SURFOBJ& src = source->so;
  SURFOBJ& dst = destination->so;
  const ULONG src_format = src.iBitmapFormat;
  const ULONG dst_format = dst.iBitmapFormat;

  // Destination area limited to both bitmaps; source pixel = destination
  // pixel + (dx, dy).
  const int64_t dx = static_cast<int64_t>(pptlSrc->x) - prclDest->left;
  const int64_t dy = static_cast<int64_t>(pptlSrc->y) - prclDest->top;
  const int64_t left = std::max<int64_t>({prclDest->left, 0, -dx});
  const int64_t top = std::max<int64_t>({prclDest->top, 0, -dy});
  const int64_t right = std::min<int64_t>({prclDest->right, dst.sizlBitmap.cx, src.sizlBitmap.cx - dx});
  const int64_t bottom = std::min<int64_t>({prclDest->bottom, dst.sizlBitmap.cy, src.sizlBitmap.cy - dy});
  if (left >= right || top >= bottom) return TRUE;

  // How values convert.
  ConversionKind kind = ConversionKind::kPalette;
  const ULONG* table = nullptr;
  ULONG table_size = 0;
  if (pxlo != nullptr && (pxlo->flXlate & XO_TABLE) != 0 && IsIndexedFormat(src_format)) {
    kind = ConversionKind::kTable;
    auto it = engine.translations.find(pxlo);
    if (it != engine.translations.end()) {
      table = it->second->table.data();
      table_size = static_cast<ULONG>(it->second->table.size());
    } else {
      table = pxlo->pulXlate;
      table_size = pxlo->pulXlate == nullptr ? 0 : pxlo->cEntries;
    }
  } else if ((pxlo != nullptr && (pxlo->flXlate & XO_TRIVIAL) != 0) || src_format == dst_format) {
    kind = ConversionKind::kRaw;
  }
  auto convert = [&](ULONG value) -> ULONG {
    switch (kind) {
      case ConversionKind::kTable: return CutToFormat(dst_format, value < table_size ? table[value] : 0);
      case ConversionKind::kRaw: return CutToFormat(dst_format, value);
      case ConversionKind::kPalette: break;
    }
    return ColorToPixel(dst_format, PixelToColor(src_format, value));
  };

  // Within one bitmap, rows go in the order that reads every source row
  // before it is overwritten; each row's source is read before writing.
  const bool bottom_up = &src == &dst && dy < 0;
  std::vector<ULONG> row_values(static_cast<size_t>(right - left));
  std::vector<std::pair<int64_t, int64_t>> intervals;
  for (int64_t i = 0; i < bottom - top; ++i) {
    const int64_t y = bottom_up ? bottom - 1 - i : top + i;
    ClipIntervals(clip, y, left, right, intervals);
    if (intervals.empty()) continue;
    const uint8_t* src_row = RowOf(src, y + dy);
    for (int64_t x = left; x < right; ++x) {
      row_values[static_cast<size_t>(x - left)] = ReadPixelRaw(src_row, src_format, x + dx);
    }
    uint8_t* dst_row = RowOf(dst, y);
    for (const auto& [a, b] : intervals) {
      for (int64_t x = a; x < b; ++x) {
        WritePixelRaw(dst_row, dst_format, x, convert(row_values[static_cast<size_t>(x - left)]));
      }
    }
  }
  ++dst.iUniq;
  return TRUE;
}

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                          FLONG flBlue) {
  PaletteState palette;
  palette.mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (cColors == 0 || cColors > kMaxPaletteEntries || pulColors == nullptr) return nullptr;
      palette.colors.assign(pulColors, pulColors + cColors);
      break;
    case PAL_BITFIELDS:
      palette.masks[0] = flRed;
      palette.masks[1] = flGreen;
      palette.masks[2] = flBlue;
      break;
    case PAL_RGB:
    case PAL_BGR:
    case PAL_CMYK: break;
    default: return nullptr;
  }
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  const uintptr_t handle = NewHandle(engine);
  engine.palettes.emplace(handle, std::move(palette));
  return reinterpret_cast<HPALETTE>(handle);
}

BOOL EngDeletePalette(HPALETTE hpal) {
  auto guard = EngineLock();
  return TheEngine().palettes.erase(reinterpret_cast<uintptr_t>(hpal)) != 0 ? TRUE : FALSE;
}

}  // extern "C"

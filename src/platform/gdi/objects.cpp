// Colour translations, brushes with their realisation through the driver,
// and transforms.
#include <atomic>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"

namespace standin::gdi {
namespace {

constexpr ULONG kMaxRealizationBytes = 16u << 20;

ULONG NextTranslationId() {
  static std::atomic<ULONG> next{1};
  return next++;
}

USHORT PaletteType(ULONG format) {
  if (IsIndexedFormat(format)) return PAL_INDEXED;
  if (format == BMF_16BPP) return PAL_BITFIELDS;
  return PAL_BGR;
}

std::unique_ptr<Translation::Impl> RegisterTranslation(std::unique_ptr<Translation::Impl> impl) {
  impl->xo.iUniq = NextTranslationId();
  if ((impl->xo.flXlate & XO_TABLE) != 0) {
    impl->xo.cEntries = static_cast<ULONG>(impl->table.size());
    impl->xo.pulXlate = impl->table.empty() ? nullptr : impl->table.data();
  }
  auto guard = EngineLock();
  TheEngine().translations.emplace(&impl->xo, impl.get());
  return impl;
}

std::unique_ptr<EngineBrush::Impl> RegisterBrush(std::unique_ptr<EngineBrush::Impl> impl) {
  auto guard = EngineLock();
  TheEngine().brushes.emplace(&impl->bo, impl.get());
  return impl;
}

}  // namespace

// --- Translation -----------------------------------------------------------

Translation::Translation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Translation::Translation(Translation&& other) noexcept = default;

Translation& Translation::operator=(Translation&& other) noexcept {
  if (this != &other) {
    Translation discarded(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Translation::~Translation() {
  if (impl_ == nullptr) return;
  auto guard = EngineLock();
  TheEngine().translations.erase(&impl_->xo);
}

Translation Translation::Table(std::vector<ULONG> entries, FLONG extra_flags) {
  auto impl = std::make_unique<Impl>();
  impl->xo.flXlate = XO_TABLE | (extra_flags & ~(XO_TRIVIAL | XO_TABLE));
  impl->xo.iSrcType = PAL_INDEXED;
  impl->xo.iDstType = PAL_INDEXED;
  impl->table = std::move(entries);
  return Translation(RegisterTranslation(std::move(impl)));
}

Translation Translation::Trivial() {
  auto impl = std::make_unique<Impl>();
  impl->xo.flXlate = XO_TRIVIAL;
  return Translation(RegisterTranslation(std::move(impl)));
}

Translation Translation::Convert(ULONG source_format, ULONG destination_format) {
  auto impl = std::make_unique<Impl>();
  impl->source_format = source_format;
  impl->destination_format = destination_format;
  impl->xo.iSrcType = PaletteType(source_format);
  impl->xo.iDstType = PaletteType(destination_format);
  // An indexed source gets a table of its palette, as the engine gives one.
  if (IsIndexedFormat(source_format)) {
    impl->xo.flXlate = XO_TABLE;
    const ULONG entries = 1u << BitsPerPixel(source_format);
    for (ULONG i = 0; i < entries; ++i)
      impl->table.push_back(ColorToPixel(destination_format, PixelToColor(source_format, i)));
  }
  return Translation(RegisterTranslation(std::move(impl)));
}

XLATEOBJ* Translation::get() const { return impl_ == nullptr ? nullptr : &impl_->xo; }

// --- EngineBrush -----------------------------------------------------------

EngineBrush::EngineBrush(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EngineBrush::EngineBrush(EngineBrush&& other) noexcept = default;

EngineBrush& EngineBrush::operator=(EngineBrush&& other) noexcept {
  if (this != &other) {
    EngineBrush discarded(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

EngineBrush::~EngineBrush() {
  if (impl_ == nullptr) return;
  auto guard = EngineLock();
  TheEngine().brushes.erase(&impl_->bo);
}

EngineBrush EngineBrush::Solid(ULONG color, FLONG color_type) {
  auto impl = std::make_unique<Impl>();
  impl->bo.iSolidColor = color;
  impl->bo.flColorType = color_type;
  return EngineBrush(RegisterBrush(std::move(impl)));
}

EngineBrush EngineBrush::Pattern(SURFOBJ* pattern, XLATEOBJ* translation, SURFOBJ* mask, FLONG color_type) {
  auto impl = std::make_unique<Impl>();
  impl->bo.iSolidColor = 0xFFFFFFFF;
  impl->bo.flColorType = color_type;
  impl->pattern = pattern;
  impl->mask = mask;
  impl->translation = translation;
  impl->hatch = HS_DDI_MAX;
  return EngineBrush(RegisterBrush(std::move(impl)));
}

EngineBrush EngineBrush::Hatch(ULONG hatch, XLATEOBJ* translation, SURFOBJ* pattern, FLONG color_type) {
  auto impl = std::make_unique<Impl>();
  impl->bo.iSolidColor = 0xFFFFFFFF;
  impl->bo.flColorType = color_type;
  impl->pattern = pattern;
  impl->translation = translation;
  impl->hatch = hatch;
  return EngineBrush(RegisterBrush(std::move(impl)));
}

BRUSHOBJ* EngineBrush::get() const { return impl_ == nullptr ? nullptr : &impl_->bo; }

void EngineBrush::SetTarget(SURFOBJ* target) {
  auto guard = EngineLock();
  impl_->target = target;
}

int EngineBrush::realize_calls() const {
  auto guard = EngineLock();
  return impl_->realize_calls;
}

// --- EngineTransform -------------------------------------------------------

EngineTransform::EngineTransform() : EngineTransform(XFORML{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {}

EngineTransform::EngineTransform(const XFORML& matrix) : impl_(std::make_unique<Impl>()) {
  impl_->matrix = matrix;
  auto guard = EngineLock();
  TheEngine().transforms.emplace(&impl_->xo, impl_.get());
}

EngineTransform::EngineTransform(EngineTransform&& other) noexcept = default;

EngineTransform& EngineTransform::operator=(EngineTransform&& other) noexcept {
  if (this != &other) {
    EngineTransform discarded(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

EngineTransform::~EngineTransform() {
  if (impl_ == nullptr) return;
  auto guard = EngineLock();
  TheEngine().transforms.erase(&impl_->xo);
}

XFORMOBJ* EngineTransform::get() const { return impl_ == nullptr ? nullptr : &impl_->xo; }

}  // namespace standin::gdi

using namespace standin::gdi;

extern "C" {

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL) != 0) return iColor;
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.translations.find(pxlo);
  const Translation::Impl* impl = it == engine.translations.end() ? nullptr : it->second;
  if ((pxlo->flXlate & XO_TABLE) != 0) {
    const ULONG* table = impl != nullptr ? impl->table.data() : pxlo->pulXlate;
    const size_t size = impl != nullptr ? impl->table.size() : (pxlo->pulXlate == nullptr ? 0 : pxlo->cEntries);
    return iColor < size ? table[iColor] : 0xFFFFFFFF;
  }
  if (impl != nullptr && impl->source_format != 0) {
    return ColorToPixel(impl->destination_format, PixelToColor(impl->source_format, iColor));
  }
  return iColor;
}

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.transforms.find(pxo);
  if (it == engine.transforms.end()) return DDI_ERROR;
  const XFORML& m = it->second->matrix;
  if (pxform != nullptr) *pxform = m;
  if (m.eM12 != 0.0f || m.eM21 != 0.0f) return GX_GENERAL;
  if (m.eM11 != 1.0f || m.eM22 != 1.0f) return GX_SCALE;
  return m.eDx == 0.0f && m.eDy == 0.0f ? GX_IDENTITY : GX_OFFSET;
}

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  if (cj == 0 || cj > kMaxRealizationBytes) return nullptr;
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.brushes.find(pbo);
  if (it == engine.brushes.end()) return nullptr;
  if (engine.realization_byte_limit != 0 && cj > engine.realization_byte_limit) return nullptr;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[cj]());
  if (block == nullptr) return nullptr;
  it->second->allocations.push_back(std::move(block));
  return it->second->allocations.back().get();
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.brushes.find(pbo);
  if (it == engine.brushes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EngineBrush::Impl* brush = it->second;
  if (brush->bo.pvRbrush != nullptr) return brush->bo.pvRbrush;
  if (brush->bo.iSolidColor != 0xFFFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SurfaceRecord* target = FindSurfaceObject(engine, brush->target);
  auto device = target == nullptr ? engine.devices.end()
                                  : engine.devices.find(reinterpret_cast<uintptr_t>(target->so.hdev));
  if (device == engine.devices.end() || device->second.hooks[INDEX_DrvRealizeBrush] == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(
      reinterpret_cast<void (*)()>(device->second.hooks[INDEX_DrvRealizeBrush]));
  SURFOBJ* target_object = &target->so;
  SURFOBJ* pattern = brush->pattern;
  SURFOBJ* mask = brush->mask;
  XLATEOBJ* translation = brush->translation;
  const ULONG hatch = brush->hatch;
  const size_t allocations_before = brush->allocations.size();
  ++brush->realize_calls;

  // The driver allocates its realisation through the engine while it runs.
  guard.unlock();
  const BOOL realized = realize(pbo, target_object, pattern, mask, translation, hatch);
  guard.lock();

  it = engine.brushes.find(pbo);
  if (it == engine.brushes.end()) return nullptr;
  brush = it->second;
  if (realized != FALSE && brush->allocations.size() > allocations_before) {
    brush->bo.pvRbrush = brush->allocations.back().get();
    return brush->bo.pvRbrush;
  }
  if (brush->allocations.size() > allocations_before) {
    brush->allocations.resize(allocations_before);
  }
  return nullptr;
}

}  // extern "C"

// The engine side of the graphics stand-in: what the host (acting as the
// graphics engine) and the tests use to drive a graphics DLL. It loads the
// DLL and keeps its hook table as the engine does, gives devices their
// engine handles, and makes the engine objects that the hooks receive (clip
// regions, paths, colour translations, brushes, transforms). The objects
// live as long as their C++ owner; the pointers they hand out (get()) are
// stable for that time and are refused by the service routines afterwards.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/ddi_types.h"

namespace standin::gdi {

// ---------------------------------------------------------------------------
// Pixel formats (the layouts and colour model described in gdi.h).

// Bits per pixel of BMF_1BPP..BMF_32BPP; 0 for any other format.
TQDX_PLATFORM_API ULONG BitsPerPixel(ULONG format);
// Bytes of one row of `width` pixels rounded up to 32 bits; 0 for an
// unknown format or a width below 1.
TQDX_PLATFORM_API int64_t MinimumRowBytes(ULONG format, int64_t width);
// A pixel value as the colour 0x00RRGGBB of the format's default palette.
TQDX_PLATFORM_API ULONG PixelToColor(ULONG format, ULONG value);
// The pixel value of the format that shows a colour 0x00RRGGBB best.
TQDX_PLATFORM_API ULONG ColorToPixel(ULONG format, ULONG color);
// One pixel of an engine bitmap (x, y from the top left); false outside the
// bitmap or for a surface without bits or not made by the engine.
TQDX_PLATFORM_API bool ReadPixel(const SURFOBJ* pso, LONG x, LONG y, ULONG* value);
TQDX_PLATFORM_API bool WritePixel(SURFOBJ* pso, LONG x, LONG y, ULONG value);

// ---------------------------------------------------------------------------
// Surfaces and devices.

struct SurfaceState {
  HDEV hdev = nullptr;
  FLONG hooks = 0;
  bool banding = false;
  int locks = 0;
};
// What the engine knows of a live surface; false for an unknown handle.
TQDX_PLATFORM_API bool QuerySurface(HSURF hsurf, SurfaceState* state);
// Surfaces that still have a handle (for leak checks).
TQDX_PLATFORM_API size_t LiveSurfaceCount();

// A palette made by EngCreatePalette.
struct PaletteState {
  ULONG mode = 0;
  std::vector<ULONG> colors;
  FLONG masks[3] = {0, 0, 0};
};
TQDX_PLATFORM_API bool QueryPalette(HPALETTE hpal, PaletteState* state);
TQDX_PLATFORM_API size_t LivePaletteCount();

// Memory shortage on demand, for tests of a driver's fallbacks: bitmaps the
// engine would allocate with more than `bytes` of bits are not made, and
// brush realisations of more than `bytes` are not given. 0 lifts a limit;
// the platform reset lifts both.
TQDX_PLATFORM_API void SetBitmapByteLimit(int64_t bytes);
TQDX_PLATFORM_API void SetRealizationByteLimit(ULONG bytes);

// The engine's table of a driver's hooks, by DDI index.
using HookTable = std::array<PFN, INDEX_LAST>;

// Gives an enabled PDEV its engine handle; the hooks are those of its
// driver (they realise the device's brushes). Null for a null PDEV.
TQDX_PLATFORM_API HDEV CreateDevice(const HookTable& hooks, DHPDEV dhpdev);
// Forgets a device; surfaces associated with it keep their hdev but no
// longer reach its hooks. False for an unknown handle.
TQDX_PLATFORM_API bool DeleteDevice(HDEV hdev);
// The PDEV of a device; null for an unknown handle.
TQDX_PLATFORM_API DHPDEV DevicePdev(HDEV hdev);

// ---------------------------------------------------------------------------
// Engine objects handed to the hooks.

// A clip region: trivial (nothing clipped; enumerates its bounds), one
// rectangle, or the union of rectangles kept as non-overlapping bands.
// Equal regions get equal iUniq values and different regions different ones
// (until the platform is reset), so a driver may cache by iUniq; a trivial
// clip has iUniq 0.
class TQDX_PLATFORM_API ClipRegion {
 public:
  static ClipRegion Trivial(const RECTL& bounds);
  static ClipRegion Rectangle(const RECTL& rect);
  // The union of the rectangles (empty ones ignored). One rectangle gives a
  // DC_RECT clip, more a DC_COMPLEX one; no area gives DC_RECT with empty
  // bounds and nothing to enumerate.
  static ClipRegion Region(std::span<const RECTL> rects);

  ClipRegion(ClipRegion&& other) noexcept;
  ClipRegion& operator=(ClipRegion&& other) noexcept;
  ~ClipRegion();

  CLIPOBJ* get() const;
  // The region's rectangles, top band first, each band left to right.
  const std::vector<RECTL>& rectangles() const;
  // The bounds of the drawing call the clip goes with; an enumeration with
  // bAll FALSE yields only the parts inside them.
  void SetDrawingBounds(const RECTL& bounds);
  void ClearDrawingBounds();

  struct Impl;

 private:
  explicit ClipRegion(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A path built figure by figure in 28.4 fixed point.
class TQDX_PLATFORM_API EnginePath {
 public:
  EnginePath();
  EnginePath(EnginePath&& other) noexcept;
  EnginePath& operator=(EnginePath&& other) noexcept;
  ~EnginePath();

  static constexpr FIX Fix(LONG device_units) { return static_cast<FIX>(device_units * 16); }
  static constexpr POINTFIX Point(LONG x, LONG y) { return POINTFIX{Fix(x), Fix(y)}; }

  // Starts a new subpath; a start point that gets no segment is dropped.
  void MoveTo(POINTFIX point);
  // Segments continue the current subpath; without one they start a new
  // subpath at the end of the last figure (or at 0, 0).
  void LineTo(POINTFIX point);
  void BezierTo(POINTFIX control1, POINTFIX control2, POINTFIX end);
  // Closes the current subpath; the next segment starts a new one at its
  // start point.
  void CloseFigure();

  PATHOBJ* get() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A colour translation.
class TQDX_PLATFORM_API Translation {
 public:
  // XO_TABLE (plus extra flags such as XO_HOST_ICM): source index i becomes
  // entries[i], a pixel value of the destination.
  static Translation Table(std::vector<ULONG> entries, FLONG extra_flags = 0);
  // XO_TRIVIAL: source values are destination values.
  static Translation Trivial();
  // The conversion between two formats through their default palettes.
  static Translation Convert(ULONG source_format, ULONG destination_format);

  Translation(Translation&& other) noexcept;
  Translation& operator=(Translation&& other) noexcept;
  ~Translation();

  XLATEOBJ* get() const;

  struct Impl;

 private:
  explicit Translation(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A brush as the engine hands it to a drawing hook.
class TQDX_PLATFORM_API EngineBrush {
 public:
  static EngineBrush Solid(ULONG color, FLONG color_type = 0);
  // A pattern brush (iSolidColor 0xFFFFFFFF); realised with iHatch
  // HS_DDI_MAX. The pattern, mask and translation must outlive the brush.
  static EngineBrush Pattern(SURFOBJ* pattern, XLATEOBJ* translation, SURFOBJ* mask = nullptr,
                             FLONG color_type = 0);
  // A hatch brush (iSolidColor 0xFFFFFFFF) of hatch style 0-5, or any
  // index a test wants the driver to see.
  static EngineBrush Hatch(ULONG hatch, XLATEOBJ* translation, SURFOBJ* pattern = nullptr,
                           FLONG color_type = 0);

  EngineBrush(EngineBrush&& other) noexcept;
  EngineBrush& operator=(EngineBrush&& other) noexcept;
  ~EngineBrush();

  BRUSHOBJ* get() const;
  // The surface drawn on: its device realises the brush.
  void SetTarget(SURFOBJ* target);
  // How many times the engine asked the driver to realise this brush.
  int realize_calls() const;

  struct Impl;

 private:
  explicit EngineBrush(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A world-to-device transform.
class TQDX_PLATFORM_API EngineTransform {
 public:
  EngineTransform();  // identity
  explicit EngineTransform(const XFORML& matrix);
  EngineTransform(EngineTransform&& other) noexcept;
  EngineTransform& operator=(EngineTransform&& other) noexcept;
  ~EngineTransform();

  XFORMOBJ* get() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Loading a graphics DLL.

// The signature of each hook the engine calls by index, for Call<Index>.
template <ULONG Index>
struct HookTraits;
#define TQDX_GDI_HOOK_TRAIT(name)                    \
  template <>                                        \
  struct HookTraits<INDEX_##name> {                  \
    using Function = PFN_##name;                     \
  };
TQDX_GDI_HOOK_TRAIT(DrvEnablePDEV)
TQDX_GDI_HOOK_TRAIT(DrvCompletePDEV)
TQDX_GDI_HOOK_TRAIT(DrvDisablePDEV)
TQDX_GDI_HOOK_TRAIT(DrvEnableSurface)
TQDX_GDI_HOOK_TRAIT(DrvDisableSurface)
TQDX_GDI_HOOK_TRAIT(DrvResetPDEV)
TQDX_GDI_HOOK_TRAIT(DrvDisableDriver)
TQDX_GDI_HOOK_TRAIT(DrvRealizeBrush)
TQDX_GDI_HOOK_TRAIT(DrvDitherColor)
TQDX_GDI_HOOK_TRAIT(DrvStrokePath)
TQDX_GDI_HOOK_TRAIT(DrvFillPath)
TQDX_GDI_HOOK_TRAIT(DrvStrokeAndFillPath)
TQDX_GDI_HOOK_TRAIT(DrvBitBlt)
TQDX_GDI_HOOK_TRAIT(DrvCopyBits)
TQDX_GDI_HOOK_TRAIT(DrvStretchBlt)
TQDX_GDI_HOOK_TRAIT(DrvEscape)
TQDX_GDI_HOOK_TRAIT(DrvSendPage)
TQDX_GDI_HOOK_TRAIT(DrvStartPage)
TQDX_GDI_HOOK_TRAIT(DrvEndDoc)
TQDX_GDI_HOOK_TRAIT(DrvStartDoc)
TQDX_GDI_HOOK_TRAIT(DrvStartBanding)
TQDX_GDI_HOOK_TRAIT(DrvNextBand)
TQDX_GDI_HOOK_TRAIT(DrvStretchBltROP)
#undef TQDX_GDI_HOOK_TRAIT

// The arguments of DrvEnablePDEV that the engine passes on for a device.
struct PdevArguments {
  DEVMODEW* devmode = nullptr;
  LPWSTR logical_address = nullptr;
  ULONG pattern_count = 0;
  HSURF* patterns = nullptr;
  ULONG gdiinfo_size = sizeof(GDIINFO);
  GDIINFO* gdiinfo = nullptr;
  ULONG devinfo_size = sizeof(DEVINFO);
  DEVINFO* devinfo = nullptr;
  LPWSTR device_name = nullptr;
  HANDLE printer = nullptr;
};

// Loads a graphics DLL and calls its hooks as the engine does.
class TQDX_PLATFORM_API DriverLoader {
 public:
  DriverLoader();
  ~DriverLoader();  // Unload()
  DriverLoader(const DriverLoader&) = delete;
  DriverLoader& operator=(const DriverLoader&) = delete;

  // LoadLibraryW of the name or path, DrvQueryDriverInfo (when exported)
  // for the user-mode flag, then DrvEnableDriver with the engine version and
  // a DRVENABLEDATA; the hook table is copied by index (indexes beyond the
  // engine's table and null entries are skipped). False, with the module
  // freed and the last error set, when: the module does not load (the
  // loader's error), it exports no DrvEnableDriver (ERROR_PROC_NOT_FOUND),
  // DrvEnableDriver answers FALSE (its own error), the table is malformed
  // (more than 1024 entries, or entries without a table:
  // ERROR_INVALID_DATA), the driver version is below
  // DDI_DRIVER_VERSION_NT4 (ERROR_BAD_DRIVER_LEVEL), or one of the hooks
  // every driver must have is missing (DrvEnablePDEV, DrvCompletePDEV,
  // DrvDisablePDEV, DrvEnableSurface, DrvDisableSurface:
  // ERROR_PROC_NOT_FOUND). A loader that holds a driver unloads it first.
  bool Load(std::u16string_view name, ULONG engine_version = DDI_DRIVER_VERSION_NT5_01_SP1);
  // Disables every device still enabled through this loader, calls
  // DrvDisableDriver (the table's, or else the export) and frees the module.
  void Unload();

  bool loaded() const;
  HMODULE module() const;
  ULONG driver_version() const;
  // The driver answered DRVQUERY_USERMODE with a non-zero word.
  bool user_mode() const;
  const HookTable& hooks() const;
  // The hook of an index; null when the driver does not hook it.
  PFN Hook(ULONG index) const;

  template <typename Function>
  Function HookAs(ULONG index) const {
    PFN pfn = Hook(index);
    return pfn == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(pfn));
  }

  // Calls the hook of a DDI index with its own signature. For a hook with a
  // result: the result, or nullopt when the driver does not hook the index;
  // for a hook without: whether it was called.
  template <ULONG Index, typename... Args>
  auto Call(Args&&... args) const {
    using Function = typename HookTraits<Index>::Function;
    using Result = std::invoke_result_t<Function, Args...>;
    Function function = HookAs<Function>(Index);
    if constexpr (std::is_void_v<Result>) {
      if (function == nullptr) return false;
      function(std::forward<Args>(args)...);
      return true;
    } else {
      if (function == nullptr) return std::optional<Result>();
      return std::optional<Result>(function(std::forward<Args>(args)...));
    }
  }

  // The engine's enabling of a device: DrvEnablePDEV, an engine handle for
  // the PDEV it returns, DrvCompletePDEV (PDEV, handle). Null when no
  // driver is loaded or DrvEnablePDEV refused.
  HDEV EnablePdev(const PdevArguments& arguments);
  // DrvDisablePDEV of a device enabled here, then the handle is forgotten.
  // False for a device this loader did not enable.
  bool DisablePdev(HDEV hdev);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin::gdi

// ---------------------------------------------------------------------------
// Fonts and strings as the engine realises them for a text call (fonts.cpp).

#include <optional>
#include <string>

namespace standin::gdi {

template <>
struct HookTraits<INDEX_DrvTextOut> {
  using Function = PFN_DrvTextOut;
};
template <>
struct HookTraits<INDEX_DrvGetGlyphMode> {
  using Function = PFN_DrvGetGlyphMode;
};
template <>
struct HookTraits<INDEX_DrvQueryFont> {
  using Function = PFN_DrvQueryFont;
};
template <>
struct HookTraits<INDEX_DrvQueryFontTree> {
  using Function = PFN_DrvQueryFontTree;
};
template <>
struct HookTraits<INDEX_DrvQueryFontData> {
  using Function = PFN_DrvQueryFontData;
};
template <>
struct HookTraits<INDEX_DrvQueryAdvanceWidths> {
  using Function = PFN_DrvQueryAdvanceWidths;
};
template <>
struct HookTraits<INDEX_DrvDestroyFont> {
  using Function = PFN_DrvDestroyFont;
};

// The folder (a host path) where fonts are looked up; the platform reset
// puts back the system's DejaVu folder /usr/share/fonts/truetype/dejavu.
TQDX_PLATFORM_API void SetFontFolder(const std::string& host_path);
TQDX_PLATFORM_API std::string FontFolder();
// With reuse on, FONTOBJ_cGetGlyphs answers FO_GLYPHBITS from one buffer per
// font that every such call overwrites, as an engine may: what an earlier
// call gave holds the latest glyph instead. The platform reset turns it off.
TQDX_PLATFORM_API void SetGlyphBufferReuse(bool on);
// The host path of a font: a name with a slash is taken as a path; a name
// ending in ".ttf", ".otf" or ".ttc" is a file of the font folder; any
// other name is a face name ("DejaVu Sans", "DejaVu Sans Mono Bold")
// matched without case against the family name plus, unless it is
// "Book" or "Regular", a space and the style name of each font of the
// folder. Empty when nothing is found.
TQDX_PLATFORM_API std::string FindFontFile(const std::string& name);
// A count that stays the same while the font folder, the faces it is listed
// with and every font file in it stay as they are, and changes when a
// lookup finds any of them changed (by this or another process), the folder
// set anew or the platform reset: what a face name (not a path or a file
// name) is found as and realised from holds while the count holds. Brings
// the folder's faces up to date as a lookup does.
TQDX_PLATFORM_API uint64_t FontFolderVersion();

// The realised fonts alive in the process and the glyphs they hold (each
// with its outline, and its image and path once asked for).
TQDX_PLATFORM_API size_t LiveFontCount();
TQDX_PLATFORM_API size_t HeldGlyphCount();

// What a font is realised from.
struct FontParams {
  std::string font;        // as FindFontFile takes it
  double height = 0;       // em height in device pixels
  double width = 0;        // em width in device pixels; 0: the height
  double escapement = 0;   // degrees counter-clockwise on the page
  // A notional-to-device transform (gdi.h) in place of height, width and
  // escapement (its offsets are ignored).
  std::optional<XFORML> transform;
  FLONG simulations = 0;   // FO_SIM_BOLD, FO_SIM_ITALIC
  LONG resolution = 600;   // sizLogResPpi
  // Values the engine reports instead of the font file's own, for drivers'
  // decisions by name, embedding rights or character set.
  std::optional<std::u16string> family_name;
  std::optional<std::u16string> face_name;
  std::optional<USHORT> embedding;  // fsType
  std::optional<BYTE> char_set;     // jWinCharSet
};

// A realised font: a FONTOBJ with its metrics, transform and glyphs. Every
// realisation gets its own iUniq (from 1 after the platform reset); fonts
// of one file share iTTUniq and iFile.
class TQDX_PLATFORM_API EngineFont {
 public:
  // Nullopt when the font is not found, is not a scalable font the
  // rasteriser reads (a damaged file), or the transform is not usable: a
  // component that is not finite, an em size (either axis) below 1/16 pixel
  // or above 10000 pixels, or a matrix that flattens the em (its
  // determinant below 1/256 of the product of the two em sizes).
  static std::optional<EngineFont> Load(const FontParams& params);

  EngineFont(EngineFont&& other) noexcept;
  EngineFont& operator=(EngineFont&& other) noexcept;
  ~EngineFont();

  FONTOBJ* get() const;
  const IFIMETRICS* metrics() const;
  const XFORML& transform() const;
  // The glyph handle of a character; 0 (the font's missing-glyph handle)
  // for a character the font does not map.
  HGLYPH GlyphOf(char16_t c) const;
  // The advance of a glyph in device pixels, as a vector.
  void Advance(HGLYPH glyph, double* dx, double* dy) const;

  struct Impl;

 private:
  friend class EngineString;
  explicit EngineFont(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What a string is made from.
struct StringParams {
  // The characters, or the glyph handles themselves with glyph_indices
  // (SO_GLYPHINDEX_TEXTOUT). At most 65536.
  std::u16string text;
  bool glyph_indices = false;
  POINTL origin{0, 0};  // baseline origin of the first glyph, device pixels
  // Placement, first match wins:
  //  - positions: every glyph's origin as given (one per glyph);
  //  - char_inc: each glyph char_inc pixels further along the baseline
  //    (negative: backward; SO_REVERSED); SO_FLAG_DEFAULT_PLACEMENT and
  //    ulCharInc = |char_inc| when the baseline is horizontal or vertical;
  //  - advances: each glyph that many pixels further along the baseline
  //    than the one before (one per glyph, the last one unused);
  //  - otherwise the font's own advances, accumulated exactly and rounded
  //    per glyph (SO_FLAG_DEFAULT_PLACEMENT; ulCharInc when the font is
  //    fixed pitch, the baseline horizontal or vertical and the advance a
  //    whole number of pixels).
  std::vector<POINTL> positions;
  LONG char_inc = 0;
  std::vector<LONG> advances;
  // Glyphs per enumeration batch (1..65536; 0: 64).
  ULONG batch_size = 0;
  // Whether STROBJ.pgp carries every position; by default it does when
  // the string fits in one batch.
  std::optional<bool> positions_in_pgp;
  FLONG extra_accel = 0;  // more flAccel bits (SO_VERTICAL for vertical writing, ...)
};
// flAccel: SO_HORIZONTAL when every origin has the same y (for one glyph:
// the baseline runs along x), SO_VERTICAL when every origin has the same x
// (one glyph: the baseline runs along y), SO_REVERSED with either when the
// origins run right to left or bottom to top; rclBkGround is the box of
// every glyph's cell (advance by ascender plus descender).

// A string of one font as a text call hands it to the driver.
class TQDX_PLATFORM_API EngineString {
 public:
  // Nullopt for an empty or too long text, a positions or advances list
  // that does not have one entry per glyph, or a batch size out of range.
  // The font must outlive the string.
  static std::optional<EngineString> Make(const EngineFont& font, const StringParams& params);

  EngineString(EngineString&& other) noexcept;
  EngineString& operator=(EngineString&& other) noexcept;
  ~EngineString();

  STROBJ* get() const;
  FONTOBJ* font() const;
  // Moves every position and the background box (the engine does this for
  // each band: positions relative to the band's origin); restarts the
  // enumeration.
  void Offset(LONG dx, LONG dy);
  // Every glyph's position, in string order.
  std::vector<GLYPHPOS> Positions() const;
  // How many times the driver called STROBJ_bEnum or
  // STROBJ_bEnumPositionsOnly on this string.
  int enum_calls() const;

  struct Impl;

 private:
  explicit EngineString(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin::gdi

// The device record of the graphics DLL: one `Pdev` per enabled device,
// held by the graphics engine as the device handle and passed back to every
// hook. It lives in a private memory pool that dies with it, opens a driver
// context for the printer, keeps the rendering settings read from it, and
// holds the record writer and output channel of the document being printed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/gr64/clip.h"
#include "code64/gr64/glyphs.h"
#include "code64/gr64/output_channel.h"
#include "code64/gr64/page_records.h"
#include "code64/gr64/record_writer.h"
#include "platform/gdi/gdi.h"
#include "platform/win32.h"

inline constexpr uint32_t kPdevMagic = 0x19651013;

// State flags.
inline constexpr uint32_t kPdevDocumentStarted = 0x4;
inline constexpr uint32_t kPdevWriteFailed = 0x8;
inline constexpr uint32_t kPdevPageOpen = 0x8000;
inline constexpr uint32_t kPdevResetCarried = 0x100000;

// The resolution used when the settings name none.
inline constexpr uint16_t kDefaultResolution = 600;
// Mode word of the device's driver context.
inline constexpr int32_t kPdevContextMode = 0x10000;

// A private memory pool: a singly linked list of blocks, each one
// GlobalAlloc (GMEM_FIXED) block of the size asked + 8 whose first 8 bytes
// link to the block taken before it. The pool itself is one 8-byte block
// holding the list head. Blocks are not zero-filled.
struct PdevPool;
PdevPool* CreatePdevPool();
void* PdevAlloc(PdevPool* pool, size_t size);
// Unlinks and frees the block at that address; an address the pool does not
// hold is left alone.
void PdevFree(PdevPool* pool, void* block);
// Frees every block still linked, then the pool.
void DestroyPdevPool(PdevPool* pool);

// The output paper, scaling switch and scale type saved by a fit-to-paper
// fix-up, so that the settings record carries the user's own choice.
struct SavedOutputPaper {
  uint32_t valid;
  int32_t out_paper_size;
  int32_t select_scale;
  int32_t scale_type;
};

struct Pdev {
  uint32_t leading_magic;
  DriverContext* context;
  PdevPool* pool;
  HANDLE printer;
  HDEV engine_device;
  HSURF surface;
  HPALETTE default_palette;
  uint32_t flags;
  // Page geometry in dots; the printable area also in 0.1 mm.
  uint32_t paper_width;
  uint32_t paper_length;
  uint32_t printable_width;
  uint32_t printable_length;
  int32_t printable_width_01mm;
  int32_t printable_length_01mm;
  int32_t x_offset;
  int32_t y_offset;
  int32_t page_counter;
  HMODULE module;
  uint16_t copies;
  uint16_t raster_mode;  // non-zero: the engine renders into a banding bitmap
  uint16_t color_process;  // 1 monochrome
  uint16_t resolution;
  uint16_t language;
  uint16_t job_merge;
  uint32_t color_machine;
  uint32_t emf_spool;
  uint32_t color;  // 1 monochrome, 2 colour
  uint16_t extended_print_area;
  uint32_t default_device_font;
  uint32_t font_flag;
  uint32_t drawing_suppressed;
  uint16_t one_bit_vector_surface;
  uint16_t no_stretch_blt_rop;
  uint32_t path_limit;
  uint8_t* job_name;  // device bytes, zero-terminated, a pool block
  uint16_t job_name_length;
  void* font_information;
  ClipCache* clip_cache;
  DeviceBrush scratch_brush;
  RecordWriter writer;  // also holds the graphics-state cache
  int32_t band_x;
  int32_t band_y;
  uint32_t band_counter;
  uint32_t surface_width;
  uint32_t surface_height;
  const char16_t* output_library_name;
  void* color_transforms[2];
  uint8_t color_matching;
  uint8_t icm_type;
  uint32_t text_as_bitmap;
  GlyphCache glyph_cache;
  uint32_t print_method;
  uint8_t* settings_copy;  // the DEVMODE given at enable, a pool block
  uint32_t settings_copy_size;
  DWORD job_id;
  uint32_t page_start_seen;
  uint32_t take_over;
  uint32_t api_use;
  uint32_t send_settings_record;
  uint32_t stored_print_method;
  OSVERSIONINFOW version;
  uint32_t image_direct;
  OutputChannel channel;
  uint32_t channel_handed_on;  // a reset gave the open document to another device
  SavedOutputPaper fit_a;
  SavedOutputPaper fit_b;
  uint32_t trailing_magic;
};

// Non-null and both magic words in place.
int IsValidPdev(const Pdev* pdev);
// The device of a surface handed to a hook, or null (with the last error
// set to ERROR_INVALID_PARAMETER) when the surface or its device is not
// valid.
Pdev* PdevOfSurface(SURFOBJ* surface);
// The same check for a device handle.
Pdev* CheckedPdev(DHPDEV dhpdev);

// The write failure is latched on the device.
bool HasWriteFailed(const Pdev* pdev);

// Opens the driver context of the device's printer; null on failure.
using PdevContextOpener = DriverContext* (*)(HANDLE printer);
DriverContext* OpenPrinterContext(HANDLE printer);

// What DrvEnablePDEV receives from the engine.
struct PdevEnableRequest {
  const DEVMODEW* devmode = nullptr;
  ULONG pattern_count = 0;
  HSURF* patterns = nullptr;
  ULONG gdiinfo_size = 0;
  GDIINFO* gdiinfo = nullptr;
  ULONG devinfo_size = 0;
  DEVINFO* devinfo = nullptr;
  HANDLE printer = nullptr;
};

// The enabling of a device, with the context opened by `open`; null (with
// every block freed and the context released) on any failure.
Pdev* EnablePdev(const PdevEnableRequest& request, PdevContextOpener open);
// Frees what the device holds and the device itself. A document still
// open on the device's own channel is ended on it first.
void DisablePdev(Pdev* pdev);

// Reads the rendering settings of the device's context into the record.
void LoadPdevSettings(Pdev* pdev);
// A pool copy of `size` bytes of the DEVMODE, or null.
uint8_t* CopySettings(Pdev* pdev, const DEVMODEW* devmode, uint32_t* size);

// What the engine learns of the device.
void FillGdiInfo(Pdev* pdev, ULONG size, GDIINFO* gdiinfo);
bool FillDevInfo(Pdev* pdev, ULONG size, DEVINFO* devinfo, ULONG halftone_pattern_size);
// The halftone pattern size for a resolution.
ULONG HalftonePatternSize(uint32_t resolution);

// Character set <-> code page, by the 14-row table; 0 when not listed.
inline constexpr int kCharsetToCodePage = 1;
inline constexpr int kCodePageToCharset = 2;
uint32_t CharsetToCodePage(int kind, uint32_t value);

// The hooks.
DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
void DrvDisablePDEV(DHPDEV dhpdev);

/*
 * Builds, validates and destroys the driver's device record, and holds the hooks through which the
 * engine does so. The record lives in a linked pool of its own, as do the settings copy, the clip
 * cache and the record writer's blocks, so destroying the pool ends them together. Enabling opens
 * a driver context, merges the engine's DEVMODE into it, caches the items in the record and then
 * fills the engine's capability structures; a failure at any step undoes what was built. The other
 * hooks turn the engine's handle back into the record and go on only if the magic values at both
 * ends still match.
 */
#include "code64/gr64/pdev.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "code64/common/core/item_access.h"
#include "code64/common/core/module_state.h"
#include "code64/common/store/plugin_registry.h"
#include "code64/gr64/shared_services.h"
#include "item_numbers.h"

// ---------------------------------------------------------------- pool

struct PdevPool {
  void* head;  // the block taken last; each block links to the one before
};
static_assert(sizeof(PdevPool) == 8, "the pool is one 8-byte block");

namespace {

// The link sits in front of the bytes handed out, so a caller's address is always the block's
// start plus 8.
constexpr size_t kPoolLinkBytes = 8;

void*& LinkOf(void* block) { return *static_cast<void**>(block); }

}  // namespace

// GMEM_FIXED makes GlobalAlloc return a usable pointer, so no lock call is needed here or for the
// blocks.
PdevPool* CreatePdevPool() {
  void* memory = GlobalAlloc(GMEM_FIXED, sizeof(PdevPool));
  if (memory == nullptr) return nullptr;
  return new (memory) PdevPool{nullptr};
}

// Pushes the new block on the front of the list. The contents are not cleared. A request of 100
// bytes takes 108 from the heap, and the size check keeps that addition from wrapping round to a
// tiny block.
void* PdevAlloc(PdevPool* pool, size_t size) {
  if (pool == nullptr || size > SIZE_MAX - kPoolLinkBytes) return nullptr;
  void* block = GlobalAlloc(GMEM_FIXED, size + kPoolLinkBytes);
  if (block == nullptr) return nullptr;
  LinkOf(block) = pool->head;
  pool->head = block;
  return static_cast<uint8_t*>(block) + kPoolLinkBytes;
}

// Searches from the newest block, so freeing recent blocks is quick and old ones cost a longer
// walk. An address that is not in this pool is ignored.
void PdevFree(PdevPool* pool, void* address) {
  if (pool == nullptr || address == nullptr) return;
  // Walks the pointers to blocks rather than the blocks, so the head and a middle link are
  // unhooked by the same assignment.
  for (void** link = &pool->head; *link != nullptr; link = &LinkOf(*link)) {
    void* block = *link;
    if (static_cast<uint8_t*>(block) + kPoolLinkBytes == address) {
      *link = LinkOf(block);
      GlobalFree(block);
      return;
    }
  }
}

void DestroyPdevPool(PdevPool* pool) {
  if (pool == nullptr) return;
  void* block = pool->head;
  while (block != nullptr) {
    // The link is stored inside the block, so it has to be read before the block is freed.
    void* previous = LinkOf(block);
    GlobalFree(block);
    block = previous;
  }
  GlobalFree(pool);
}

// ---------------------------------------------------------------- validity

int IsValidPdev(const Pdev* pdev) {
  // The two values are set when the record is created and zeroed by TearDown just before its
  // memory goes.
  return pdev != nullptr && pdev->leading_magic == kPdevMagic && pdev->trailing_magic == kPdevMagic ? 1 : 0;
}

// Sets the last error on failure, so hooks can simply return when they get null.
Pdev* CheckedPdev(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

Pdev* PdevOfSurface(SURFOBJ* surface) {
  if (surface == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CheckedPdev(surface->dhpdev);
}

// A failure counts whether it was noted in the device flags or by the record writer itself.
bool HasWriteFailed(const Pdev* pdev) { return (pdev->flags & kPdevWriteFailed) != 0 || pdev->writer.write_failed; }

// ---------------------------------------------------------------- settings

namespace {

int32_t Item(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// Dots to 0.1 mm at the resolution, kept within 32 bits.
int32_t DotsToTenthMm(uint32_t dots, uint32_t resolution) {
  // The product is formed in 64 bits because dots times 254 can exceed 32. For example, 4960 dots
  // at 600 per inch give 1259840 / 600 = 2099, that is 209.9 mm, with the fraction dropped.
  const int64_t value = static_cast<int64_t>(dots) * 254 / resolution;
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

// Blocks of the record writer come from the device's pool.
void* AllocateFromPool(void* pool, size_t bytes) { return PdevAlloc(static_cast<PdevPool*>(pool), bytes); }
void FreeToPool(void* pool, void* block) { PdevFree(static_cast<PdevPool*>(pool), block); }

// The filter plug-ins listed for the output library's directory.
void ReadFilterList(Pdev* pdev) {
  // Cleared first, so each early return below leaves the channel marked as using no filter.
  pdev->channel.filter_in_use = 0;
  pdev->channel.filter_forces_raw = 0;
  WCHAR directory[MAX_PATH] = {};
  if (!GetOutputLibraryPath(pdev, pdev->printer, directory, false)) return;
  // Two bytes per wide character leave room for double-byte code pages; the length of -1 makes the
  // conversion include the terminator.
  char ansi[MAX_PATH * 2] = {};
  if (WideCharToMultiByte(CP_ACP, 0, directory, -1, ansi, sizeof(ansi), nullptr, nullptr) <= 0) return;
  PluginList* list = ReadPluginList(kFilterCategory, ansi);
  if (list == nullptr) return;
  // The channel owns its list, so the old one is released before being replaced; TearDown releases
  // the last one.
  FreePluginList(pdev->channel.filter_list);
  pdev->channel.filter_list = list;
  pdev->channel.filter_in_use = 1;
  for (uint32_t i = 0; i < list->count; ++i) {
    // One plug-in that asks for raw output is enough to force it for the whole channel.
    if (list->entries != nullptr && list->entries[i] != nullptr && list->entries[i]->force_raw != 0) {
      pdev->channel.filter_forces_raw = 1;
    }
  }
}

}  // namespace

// Copies the context's items into the record, so the context must already hold the merged DEVMODE.
// The order matters further down: the resolution is needed for the 0.1 mm sizes, and the raster
// mode must be final before the writer's image settings are derived.
void LoadPdevSettings(Pdev* pdev) {
  DriverContext* context = pdev->context;
  pdev->flags = 0;
  pdev->page_counter = 0;

  pdev->paper_width = static_cast<uint32_t>(Item(context, items::tdmSrcPaperWidthDot));
  pdev->paper_length = static_cast<uint32_t>(Item(context, items::tdmSrcPaperLengthDot));
  pdev->printable_width = static_cast<uint32_t>(Item(context, items::tdmSrcPaperPrnWidthDot));
  pdev->printable_length = static_cast<uint32_t>(Item(context, items::tdmSrcPaperPrnLengthDot));
  pdev->x_offset = Item(context, items::tdmSrcXOffset);
  pdev->y_offset = Item(context, items::tdmSrcYOffset);
  pdev->copies = static_cast<uint16_t>(Item(context, items::dmCopies));
  pdev->raster_mode = static_cast<uint16_t>(Item(context, items::tdmImagePrint));
  pdev->color_process = static_cast<uint16_t>(Item(context, items::tdmColorProcess));
  // A print quality of 0, or one of the negative device-independent
  // qualities, names no resolution.
  const int32_t quality = Item(context, items::dmPrintQuality);
  // A quality of 600 is taken as it is, while 0, -4 or 70000 gives kDefaultResolution. The upper
  // bound keeps the value within the 16-bit field.
  pdev->resolution = quality > 0 && quality <= 0xFFFF ? static_cast<uint16_t>(quality) : kDefaultResolution;
  pdev->language = static_cast<uint16_t>(Item(context, items::tdmLanguageID));
  pdev->job_merge = static_cast<uint16_t>(Item(context, items::tdmJobclasp) & 1);
  pdev->color_machine = static_cast<uint32_t>(Item(context, items::tdmMachineTypeColor));
  pdev->emf_spool = static_cast<uint32_t>(Item(context, items::tdmExtOutputEMFSpool));
  pdev->color = static_cast<uint32_t>(Item(context, items::dmColor));
  pdev->extended_print_area = static_cast<uint16_t>(Item(context, items::tdmExtPrintArea));
  pdev->default_device_font = static_cast<uint32_t>(Item(context, items::tdmHiddenFunc4));
  // Either the hidden item or bit 0x80 of the front function item turns this on.
  pdev->font_flag =
      Item(context, items::tdmHiddenFunc15) != 0 || (Item(context, items::tdmFrontFunc) & 0x80) != 0 ? 1 : 0;
  pdev->drawing_suppressed = static_cast<uint32_t>(Item(context, items::tdmHiddenFunc18));
  pdev->one_bit_vector_surface = static_cast<uint16_t>(Item(context, items::tdmHiddenFunc30));
  pdev->no_stretch_blt_rop = static_cast<uint16_t>(Item(context, items::tdmHiddenFunc5));
  pdev->path_limit = static_cast<uint32_t>(Item(context, items::tdmHidden2Func11));
  pdev->color_matching = static_cast<uint8_t>(Item(context, items::tdmColorMatching));
  pdev->icm_type = static_cast<uint8_t>(Item(context, items::tdmICMType));
  // The text bitmap choice counts only where its support item is set; otherwise the hidden item
  // decides.
  if (Item(context, items::tdmQualityFuncTextBitmapSupport) != 0) {
    pdev->text_as_bitmap = Item(context, items::tdmQualityFuncTextBitmap) != 0 ? 1 : 0;
  } else {
    pdev->text_as_bitmap = Item(context, items::tdmHiddenFunc26) != 0 ? 1 : 0;
  }
  pdev->print_method = static_cast<uint32_t>(Item(context, items::tdmPrnMethod));
  pdev->take_over = Item(context, items::tdmPrnFuncTakeOver) != 0 ? 1 : 0;
  pdev->api_use = static_cast<uint32_t>(Item(context, items::tdmAPIUseFlag));
  pdev->stored_print_method = pdev->print_method == 7 ? 1 : 0;

  // A merged job is always drawn in vector mode.
  if (pdev->job_merge != 0) pdev->raster_mode = 0;
  // Tested after the merged-job rule, so a merged job whose raster mode was just forced to 0 can
  // also get color process 2.
  if (pdev->raster_mode == 0 && pdev->color_process == 0 && Item(context, items::tdmHidden2Func9) != 0) {
    pdev->color_process = 2;
  }
  pdev->printable_width_01mm = DotsToTenthMm(pdev->printable_width, pdev->resolution);
  pdev->printable_length_01mm = DotsToTenthMm(pdev->printable_length, pdev->resolution);

  // Images are sent straight from the application's bits only when the
  // page is not reduced, laid out or scaled and the job is printed now.
  const bool not_direct =
      static_cast<uint32_t>(Item(context, items::tdmSrcPaperPrnLengthDot)) <
          static_cast<uint32_t>(Item(context, items::tdmDstPaperPrnLengthDot)) ||
      static_cast<uint32_t>(Item(context, items::tdmSrcPaperPrnWidthDot)) <
          static_cast<uint32_t>(Item(context, items::tdmDstPaperPrnWidthDot)) ||
      (Item(context, items::tdmFuncSelectNup) != 0 && Item(context, items::tdmNUPPOSTKind) == 9) ||
      Item(context, items::tdmScaleH) > 100 || Item(context, items::tdmScaleV) > 100 || pdev->print_method == 7;
  // Print method 7 is already ruled out by the condition above, and method 5 is ruled out here.
  pdev->image_direct = not_direct ? 0 : (pdev->print_method == 5 ? 0 : 1);

  pdev->output_library_name = GetModelOutputLibraryName(context);
  ReadFilterList(pdev);
  pdev->writer.owner = pdev;
  pdev->writer.image.raster_mode = pdev->raster_mode != 0;
  // Grey applies when the machine has no color or the job asks for monochrome, which is dmColor 1.
  pdev->writer.image.grey = pdev->color_machine == 0 || pdev->color == 1;
}

// Copies the public part and the driver's private data behind it as one block: a dmSize of 220
// with 1000 extra bytes gives 1220. The size stays 0 whenever null is returned. The caller must
// have made sure that many bytes are readable.
uint8_t* CopySettings(Pdev* pdev, const DEVMODEW* devmode, uint32_t* size) {
  *size = 0;
  if (devmode == nullptr) return nullptr;
  const uint32_t bytes = static_cast<uint32_t>(devmode->dmSize) + devmode->dmDriverExtra;
  if (bytes == 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(PdevAlloc(pdev->pool, bytes));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, devmode, bytes);
  *size = bytes;
  return copy;
}

// ---------------------------------------------------------------- enable

DriverContext* OpenPrinterContext(HANDLE printer) {
  return CreateFullContext(printer, printer, nullptr, kPdevContextMode);
}

namespace {

// Frees what enabling builds; the device record goes with its pool.
void TearDown(Pdev* pdev) {
  // Also reached from a half-built record, hence the null tests on what may not exist yet.
  if (pdev->default_palette != nullptr) EngDeletePalette(pdev->default_palette);
  if (pdev->settings_copy != nullptr) PdevFree(pdev->pool, pdev->settings_copy);
  FreePluginList(pdev->channel.filter_list);
  FreeNameList(pdev->channel.filter_names);
  if (pdev->context != nullptr) ReleaseDriverContext(pdev->context);
  // Kept in a local because the record lies inside the pool and is destroyed before the pool is.
  PdevPool* pool = pdev->pool;
  pdev->leading_magic = 0;
  pdev->trailing_magic = 0;
  pdev->~Pdev();
  DestroyPdevPool(pool);
}

}  // namespace

// Returns a complete record or null. The opener is a parameter, so the way the context is created
// is the caller's choice.
Pdev* EnablePdev(const PdevEnableRequest& request, PdevContextOpener open) {
  PdevPool* pool = CreatePdevPool();
  if (pool == nullptr) return nullptr;
  void* memory = PdevAlloc(pool, sizeof(Pdev));
  if (memory == nullptr) {
    DestroyPdevPool(pool);
    return nullptr;
  }
  // Pool memory arrives uninitialised, and TearDown relies on unset pointers being null.
  std::memset(memory, 0, sizeof(Pdev));
  Pdev* pdev = new (memory) Pdev{};
  pdev->pool = pool;
  pdev->leading_magic = kPdevMagic;
  pdev->trailing_magic = kPdevMagic;
  pdev->printer = request.printer;
  pdev->writer.printer = request.printer;
  pdev->writer.owner = pdev;
  // The writer needs its allocator and pool in place before it is reset and used.
  pdev->writer.allocator = RecordBlockAllocator{AllocateFromPool, FreeToPool, pool};
  ResetRecordWriter(pdev->writer);

  pdev->module = GetDriverModule();
  bool ok = pdev->module != nullptr;
  if (ok) {
    pdev->context = open(request.printer);
    ok = pdev->context != nullptr;
  }
  // The short circuit keeps the merge from running without a context.
  ok = ok && MergeDevmode(pdev->context, request.devmode, kMergeAtEnable) != 0;
  // A missing DEVMODE is accepted and leaves no copy, but one that cannot be copied fails the
  // whole enable.
  if (ok && request.devmode != nullptr) {
    pdev->settings_copy = CopySettings(pdev, request.devmode, &pdev->settings_copy_size);
    ok = pdev->settings_copy != nullptr;
  }
  if (ok) {
    LoadPdevSettings(pdev);
    GDIINFO gdiinfo{};
    // Filled in a full-size local first, because the halftone pattern size is needed below even if
    // the engine passed a short buffer or none.
    FillGdiInfo(pdev, sizeof(gdiinfo), &gdiinfo);
    if (request.gdiinfo != nullptr) {
      std::memcpy(request.gdiinfo, &gdiinfo, std::min<size_t>(request.gdiinfo_size, sizeof(gdiinfo)));
    }
    ok = FillDevInfo(pdev, request.devinfo_size, request.devinfo, gdiinfo.ulHTPatternSize);
  }
  if (ok) {
    // The driver offers the engine no device fonts and no hatch surfaces of
    // its own.
    pdev->font_information = nullptr;
    // The engine may pass a shorter DEVINFO, so cFonts is written only if the buffer reaches past
    // its end.
    if (request.devinfo != nullptr && request.devinfo_size >= offsetof(DEVINFO, cFonts) + sizeof(ULONG)) {
      request.devinfo->cFonts = 0;
    }
    if (request.patterns != nullptr) {
      for (ULONG i = 0; i < std::min<ULONG>(request.pattern_count, HS_DDI_MAX); ++i) request.patterns[i] = nullptr;
    }
    pdev->clip_cache = static_cast<ClipCache*>(PdevAlloc(pool, sizeof(ClipCache)));
    ok = pdev->clip_cache != nullptr;
  }
  if (ok) {
    *pdev->clip_cache = ClipCache{};
    // GetVersionExW requires the structure size to be set before the call.
    pdev->version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(&pdev->version);
    return pdev;
  }
  // The clip cache needs no separate release here, since it goes with the pool.
  TearDown(pdev);
  return nullptr;
}

void DisablePdev(Pdev* pdev) {
  // The engine gave up a document without ending it: the output library
  // must not keep the job open, nor the process the library.
  if ((pdev->flags & kPdevDocumentStarted) != 0 && pdev->channel_handed_on == 0) CloseOutputChannel(pdev);
  if (pdev->clip_cache != nullptr) {
    PdevFree(pdev->pool, pdev->clip_cache);
    pdev->clip_cache = nullptr;
  }
  // Completed with the text output: the device keeps no font information yet.
  pdev->font_information = nullptr;
  TearDown(pdev);
}

// ---------------------------------------------------------------- hooks

DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR /*pwszLogAddress*/, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV /*hdev*/, LPWSTR /*pwszDeviceName*/,
                     HANDLE hDriver) {
  PdevEnableRequest request;
  request.devmode = pdm;
  request.pattern_count = cPat;
  request.patterns = phsurfPatterns;
  request.gdiinfo_size = cjCaps;
  request.gdiinfo = reinterpret_cast<GDIINFO*>(pdevcaps);
  request.devinfo_size = cjDevInfo;
  request.devinfo = pdi;
  request.printer = hDriver;
  // The handle given to the engine is the record's address, or null when enabling failed.
  return reinterpret_cast<DHPDEV>(EnablePdev(request, OpenPrinterContext));
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  Pdev* pdev = CheckedPdev(dhpdev);
  if (pdev == nullptr) return;
  // The engine's own handle is kept from here, as enabling does not store the one it receives.
  pdev->engine_device = hdev;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
  Pdev* pdev = CheckedPdev(dhpdev);
  if (pdev == nullptr) return;
  DisablePdev(pdev);
}

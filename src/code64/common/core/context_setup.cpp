#include "code64/common/core/context_setup.h"

#include "code64/common/core/devmode_history.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/devmode_sizes.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/model/description_cache.h"

// The image belongs to the process cache of compiled descriptions: the
// context only refers to it and never frees it.
bool LoadContextDescription(DriverContext* context) {
  context->description = LoadCompiledDescription(context);
  return context->description != nullptr;
}

// Interim working DEVMODE: a zero-filled buffer with its private header, so
// that contexts of kinds 0-3 exist for the rule engine and the store. The
// DEVMODE set-up (defaults, the printer's DEVMODE, the merge and the
// printer-wide settings) replaces it.
bool SetUpContextDevmode(DriverContext* context, uint16_t flags) {
  context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
  if (context->devmode == nullptr) return false;
  WritePrivateHeader(reinterpret_cast<DEVMODEW*>(context->devmode), context);
  // Printer-wide settings: always for a full context, for kinds 1-3 on request.
  if (context->state->kind == kContextFull || (flags & kContextReloadPrinterSettings) != 0) {
    ReloadPrinterSettings(context);
  }
  return true;
}

// Completed with the installer services and the job-control plug-in host.
void RunFirstUseInstallerStep(DriverContext* /*context*/) {}

// The font lists of the working DEVMODE, and those the DEVMODE history
// holds, lose the context's references; the store frees each buffer with
// its last reference.
void FreeFontTables(DriverContext* context) { ReleaseContextFontLists(context); }
void FreeHistoryFontTable(DriverContext* context) { ReleaseHistoryFontLists(context); }

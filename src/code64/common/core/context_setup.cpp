#include "code64/common/core/context_setup.h"

#include "code64/common/core/devmode_history.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/devmode_setup.h"
#include "code64/common/devmode/devmode_sizes.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/model/description_cache.h"

// The image belongs to the process cache of compiled descriptions: the
// context only refers to it and never frees it.
bool LoadContextDescription(DriverContext* context) {
  context->description = LoadCompiledDescription(context);
  return context->description != nullptr;
}

// The working DEVMODE from the printer's stored DEVMODE or the model's
// defaults; then the printer-wide settings, always for a full context and
// for kinds 1-3 on request.
bool SetUpContextDevmode(DriverContext* context, uint16_t flags) {
  context->devmode = InitSessionDevmode(context, context->state->kind);
  if (context->devmode == nullptr) return false;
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

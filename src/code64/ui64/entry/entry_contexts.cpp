/*
 * Keeps what each entry point needs to open, merge into and release its driver context in one
 * table row, so that the three steps agree. EntryGate runs before a context exists: it reads the
 * printer's data and refreshes the setup, or, for a renamed printer, leaves the refresh to
 * AfterContextOpened, which needs the opened context. EnsureUsableDevmode then brings the new
 * context's DEVMODE to the current size and version before anything is merged into it.
 */
#include "code64/ui64/entry/entry_contexts.h"

#include <iterator>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/ui64/entry/refresh_gate.h"

namespace {

constexpr uint16_t kConvertDriverDefaultFlags = 0x1b00;
constexpr uint16_t kConvertDevmodeFlags = 0x300;
constexpr uint32_t kMergeFlagsDocumentProperties = 0x22000008;

// Rows are found by kind, so their order is free except for the first, which also answers for a
// kind that has no row.
const EntryContextRow kEntryContexts[] = {
    {EntryKind::kDeviceSheet, kContextFull, kModeEntryPoint, kReleasePark, kMergeFlagsDeviceSheet, false},
    {EntryKind::kDocumentSheet, kContextFull, kModeEntryPoint, kReleasePark, kMergeSheet, true},
    {EntryKind::kDocumentProperties, kContextFull, kModeDocumentProperties, kReleasePark,
     kMergeFlagsDocumentProperties, true},
    {EntryKind::kDeviceCapabilities, kContextFull, kModeDeviceCapabilities, kReleaseParkDeviceCapabilities,
     kMergeFlagsDeviceCaps, false},
    {EntryKind::kQueryPrint, kContextFull, kModeEntryPoint, kReleasePark, kMergeFlagsQueryPrint, false},
    {EntryKind::kPrinterService, kContextFull, kModeEntryPoint, kReleasePark, 0, false},
    {EntryKind::kConvertDriverDefault, kConvertDriverDefaultFlags, kModeEntryPoint, kReleasePark,
     kMergeFlagsDriverDefault, false},
    {EntryKind::kConvertDevmode, kConvertDevmodeFlags, kModeEntryPoint, kReleasePark, kMergeFlagsDriverDefault, false},
};

}  // namespace

const EntryContextRow& GetEntryContextRow(EntryKind kind) {
  for (const EntryContextRow& row : kEntryContexts) {
    if (row.kind == kind) return row;
  }
  return kEntryContexts[0];
}

// For document properties with DM_IN_BUFFER | DM_OUT_BUFFER (0xA) the result is 0x22000008 | 0xA =
// 0x2200000A; a row without merge_adds_fmode ignores fmode.
uint32_t GetEntryMergeFlags(EntryKind kind, DWORD fmode) {
  const EntryContextRow& row = GetEntryContextRow(kind);
  return row.merge_adds_fmode ? (row.merge_flags | fmode) : row.merge_flags;
}

DriverContext* OpenEntryContext(EntryKind kind, HANDLE printer, DWORD fmode, const PRINTER_INFO_2W* info) {
  const EntryContextRow& row = GetEntryContextRow(kind);
  DriverContext* context = CreateDriverContext(printer, printer, nullptr, row.creation_flags, row.mode,
                                               static_cast<int32_t>(fmode), info);
  if (context == nullptr) return nullptr;
  // Only the full kinds load a description; an entry point cannot work
  // on one of them without it.
  if ((row.creation_flags & kContextKindMask) < kContextNamesOnly && context->description == nullptr) {
    CloseEntryContext(kind, context);
    return nullptr;
  }
  return context;
}

// The kind must be the one the context was opened with, since it selects how the context is
// released.
void CloseEntryContext(EntryKind kind, DriverContext* context) {
  if (context == nullptr) return;
  ReleaseDriverContextAs(context, GetEntryContextRow(kind).release_kind);
}

EntryGate::EntryGate(HANDLE printer, Weight weight) : printer_(printer), weight_(weight) {
  info_ = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  // Without the printer's data the gate stays closed: passed_ and name_changed_ keep their false
  // defaults.
  if (info_ == nullptr) return;
  name_changed_ = HasPrinterNameChanged(printer, info_) != 0;
  if (weight_ == Weight::kCapabilities) {
    passed_ = name_changed_ || RefreshPrinterSetup(printer, 0, info_) == 1;
    return;
  }
  // For a renamed printer this pass is provisional: no refresh has run yet, and AfterContextOpened
  // still has to decide.
  passed_ = name_changed_ || RefreshPrinterSetup(printer, kRefreshFull, info_) == 1;
}

EntryGate::~EntryGate() {
  if (info_ != nullptr) HeapFree(GetProcessHeap(), 0, info_);
}

bool EntryGate::AfterContextOpened(DriverContext* context) {
  if (!passed_) return false;
  if (weight_ == Weight::kCapabilities || !name_changed_) return true;
  // The rename is handled before the refresh, and the refresh result alone decides the answer.
  HandlePrinterRename(context);
  return RefreshPrinterSetup(printer_, kRefreshFull, info_) == 1;
}

namespace {

// The printer's settings are read last, so that they are laid over the defaults and not replaced
// by them.
void ResetToDefaults(DriverContext* context) {
  SetDevmodeDefaults(context);
  FreeFontTables(context);
  ReloadPrinterSettings(context);
}

}  // namespace

void EnsureUsableDevmode(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return;
  const auto* devmode = reinterpret_cast<const DEVMODEW*>(context->devmode);
  // The size is tested first: a DEVMODE of another size is reset even when it is an older version
  // of the same model.
  if (static_cast<uint32_t>(devmode->dmSize) + devmode->dmDriverExtra != GetDevmodeSize()) {
    ResetToDefaults(context);
    return;
  }
  if (IsDevmodeCurrent(devmode) != 0) return;
  if (IsDevmodeOfModel(devmode) != 0 && CheckDevmodeVersion(devmode) == 1) {
    UpgradeDevmodeVersion(devmode, context);
    return;
  }
  ResetToDefaults(context);
}

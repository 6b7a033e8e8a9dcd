// The exports of the graphics DLL: DllMain, the user-mode query, and the
// enabling of the driver with its table of hooks.
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "code64/common/core/module_state.h"
#include "code64/common/services/process_attach.h"
#include "code64/common/driver_export.h"
#include "code64/common/export_guard.h"
#include "code64/gr64/bitblt.h"
#include "code64/gr64/brushes.h"
#include "code64/gr64/colours.h"
#include "code64/gr64/escapes.h"
#include "code64/gr64/fonts.h"
#include "code64/gr64/job_flow.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/paths.h"
#include "code64/gr64/pdev_reset.h"
#include "code64/gr64/surfaces.h"
#include "code64/gr64/text_out.h"
#include "platform/gdi/ddi_types.h"

namespace {

// The driver's DDI version.
constexpr ULONG kDriverVersion = 0x30101;
// Engines before this version cannot run the driver.
constexpr ULONG kOldestEngine = 0x2FFFF;

// The engine's table holds every hook as one generic function pointer type. The step through void
// (*)() makes the conversion explicit between unrelated signatures; the engine must call each
// entry with the signature that its index stands for.
template <typename Pointer>
PFN AsPfn(Pointer function) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(function));
}

// Every hook and export is entered through Guarded<Function>::Call
// (export_guard.h), so no exception leaves the DLL.
template <auto Function, auto kFailure = 0>
DRVFN Hook(ULONG index) {
  // The table receives the address of the Guarded wrapper, not of the hook itself. The default 0
  // reads as FALSE or a null handle; a hook for which 0 does not fit names its own value in its
  // row, as DrvQueryFontData does with FD_ERROR.
  return DRVFN{index, AsPfn(&Guarded<Function, kFailure>::Call)};
}

// The hooks, in the order the engine is told them.
const DRVFN kHooks[] = {
    Hook<DrvEnablePDEV>(INDEX_DrvEnablePDEV),
    Hook<DrvDisablePDEV>(INDEX_DrvDisablePDEV),
    Hook<DrvCompletePDEV>(INDEX_DrvCompletePDEV),
    Hook<DrvResetPDEV>(INDEX_DrvResetPDEV),
    Hook<DrvEnableSurface>(INDEX_DrvEnableSurface),
    Hook<DrvDisableSurface>(INDEX_DrvDisableSurface),
    Hook<DrvStartPage>(INDEX_DrvStartPage),
    Hook<DrvSendPage>(INDEX_DrvSendPage),
    Hook<DrvStartDoc>(INDEX_DrvStartDoc),
    Hook<DrvEndDoc>(INDEX_DrvEndDoc),
    Hook<DrvStartBanding>(INDEX_DrvStartBanding),
    Hook<DrvNextBand>(INDEX_DrvNextBand),
    Hook<DrvBitBlt>(INDEX_DrvBitBlt),
    Hook<DrvStretchBlt>(INDEX_DrvStretchBlt),
    Hook<DrvStrokePath>(INDEX_DrvStrokePath),
    Hook<DrvFillPath>(INDEX_DrvFillPath),
    Hook<DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath),
    Hook<DrvRealizeBrush>(INDEX_DrvRealizeBrush),
    Hook<DrvEscape>(INDEX_DrvEscape),
    Hook<DrvTextOut>(INDEX_DrvTextOut),
    Hook<DrvGetGlyphMode, FO_GLYPHBITS>(INDEX_DrvGetGlyphMode),
    Hook<DrvQueryFont>(INDEX_DrvQueryFont),
    Hook<DrvQueryFontTree>(INDEX_DrvQueryFontTree),
    Hook<DrvQueryFontData, FD_ERROR>(INDEX_DrvQueryFontData),
    Hook<DrvQueryAdvanceWidths>(INDEX_DrvQueryAdvanceWidths),
    Hook<DrvDitherColor, DCR_HALFTONE>(INDEX_DrvDitherColor),
    Hook<DrvCopyBits>(INDEX_DrvCopyBits),
    Hook<DrvIcmCreateColorTransform>(INDEX_DrvIcmCreateColorTransform),
    Hook<DrvIcmDeleteColorTransform>(INDEX_DrvIcmDeleteColorTransform),
    Hook<DrvStretchBltROP>(INDEX_DrvStretchBltROP),
};

BOOL AttachOrDetach(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return HandleDllMain(instance, reason, DriverDllKind::kGraphics, reserved);
}

// The driver runs in user mode.
BOOL QueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size is reported before the buffer is checked, so a caller can ask with a null buffer: it
  // gets 4 here and ERROR_INSUFFICIENT_BUFFER as the error.
  if (pcbNeeded != nullptr) *pcbNeeded = sizeof(DWORD);
  if (pBuffer == nullptr || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(pBuffer) = 1;
  return TRUE;
}

// Checks the engine version first, then the structure, and writes to pded only after both pass, so
// a refused call leaves it unchanged.
BOOL EnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  // The limit itself is refused too: 0x30000 is the first version accepted.
  if (iEngineVersion <= kOldestEngine) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = kDriverVersion;
  // The count is taken from the array, so adding or removing a row in kHooks needs no change here.
  pded->c = static_cast<ULONG>(std::size(kHooks));
  // The engine receives a pointer to the table itself, which has static storage and so stays valid
  // after this call returns. The cast is needed only because the field is not const; the table
  // must not be written through it.
  pded->pdrvfn = const_cast<DRVFN*>(kHooks);
  return TRUE;
}

// EnableDriver allocates nothing and hands out only static data, so there is nothing to release.
void DisableDriver() {}

}  // namespace

// The exported functions only forward to their counterparts in the unnamed namespace through
// Guarded, because an exception must not cross into the loader or the engine. New work belongs in
// those counterparts, not here.
TQDX_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return Guarded<AttachOrDetach>::Call(instance, reason, reserved);
}

TQDX_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  return Guarded<QueryDriverInfo>::Call(dwMode, pBuffer, cbBuf, pcbNeeded);
}

TQDX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  return Guarded<EnableDriver>::Call(iEngineVersion, cj, pded);
}

TQDX_EXPORT void DrvDisableDriver() { Guarded<DisableDriver>::Call(); }

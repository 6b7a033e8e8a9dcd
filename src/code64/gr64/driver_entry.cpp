// The exports of the graphics DLL: DllMain, the user-mode query, and the
// enabling of the driver with its table of hooks.
#include <iterator>

#include "code64/common/core/module_state.h"
#include "code64/common/driver_export.h"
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

template <typename Hook>
PFN AsPfn(Hook hook) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(hook));
}

// The hooks, in the order the engine is told them. The drawing, escape,
// font and colour-management hooks are added here with their code.
const DRVFN kHooks[] = {
    {INDEX_DrvEnablePDEV, AsPfn(DrvEnablePDEV)},
    {INDEX_DrvDisablePDEV, AsPfn(DrvDisablePDEV)},
    {INDEX_DrvCompletePDEV, AsPfn(DrvCompletePDEV)},
    {INDEX_DrvResetPDEV, AsPfn(DrvResetPDEV)},
    {INDEX_DrvEnableSurface, AsPfn(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, AsPfn(DrvDisableSurface)},
    {INDEX_DrvStartPage, AsPfn(DrvStartPage)},
    {INDEX_DrvSendPage, AsPfn(DrvSendPage)},
    {INDEX_DrvStartDoc, AsPfn(DrvStartDoc)},
    {INDEX_DrvEndDoc, AsPfn(DrvEndDoc)},
    {INDEX_DrvStartBanding, AsPfn(DrvStartBanding)},
    {INDEX_DrvNextBand, AsPfn(DrvNextBand)},
    {INDEX_DrvBitBlt, AsPfn(DrvBitBlt)},
    {INDEX_DrvStretchBlt, AsPfn(DrvStretchBlt)},
    {INDEX_DrvStrokePath, AsPfn(DrvStrokePath)},
    {INDEX_DrvFillPath, AsPfn(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, AsPfn(DrvStrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, AsPfn(DrvRealizeBrush)},
    {INDEX_DrvEscape, AsPfn(DrvEscape)},
    {INDEX_DrvTextOut, AsPfn(DrvTextOut)},
    {INDEX_DrvGetGlyphMode, AsPfn(DrvGetGlyphMode)},
    {INDEX_DrvQueryFont, AsPfn(DrvQueryFont)},
    {INDEX_DrvQueryFontTree, AsPfn(DrvQueryFontTree)},
    {INDEX_DrvQueryFontData, AsPfn(DrvQueryFontData)},
    {INDEX_DrvQueryAdvanceWidths, AsPfn(DrvQueryAdvanceWidths)},
    {INDEX_DrvDitherColor, AsPfn(DrvDitherColor)},
    {INDEX_DrvCopyBits, AsPfn(DrvCopyBits)},
    {INDEX_DrvIcmCreateColorTransform, AsPfn(DrvIcmCreateColorTransform)},
    {INDEX_DrvIcmDeleteColorTransform, AsPfn(DrvIcmDeleteColorTransform)},
    {INDEX_DrvStretchBltROP, AsPfn(DrvStretchBltROP)},
};

}  // namespace

TQDX_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  return HandleDllMain(instance, reason, DriverDllKind::kGraphics);
}

// The driver runs in user mode.
TQDX_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcbNeeded != nullptr) *pcbNeeded = sizeof(DWORD);
  if (pBuffer == nullptr || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(pBuffer) = 1;
  return TRUE;
}

TQDX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion <= kOldestEngine) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = kDriverVersion;
  pded->c = static_cast<ULONG>(std::size(kHooks));
  pded->pdrvfn = const_cast<DRVFN*>(kHooks);
  return TRUE;
}

TQDX_EXPORT void DrvDisableDriver() {}

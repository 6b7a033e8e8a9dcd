// A small graphics DLL for the graphics-engine tests. It enables like a
// printer driver: DrvEnableDriver hands over a hook table (with an entry
// beyond the engine's indexes and a null entry, which the engine skips), the
// PDEV is a record of its own, DrvEnableSurface makes an engine bitmap
// associated with the device, and DrvRealizeBrush allocates its realisation
// through the engine. Exported counters let a test see every call; the
// mode variable makes DrvEnableDriver misbehave in one way at a time.
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

#define TEST_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#define TEST_DRIVER_VISIBLE __attribute__((visibility("default")))

namespace {

constexpr ULONG kPdevMagic = 0x50444556;

struct TestPdev {
  ULONG magic = kPdevMagic;
  HDEV hdev = nullptr;
  HANDLE printer = nullptr;
  HSURF surface = nullptr;
};

TestPdev* AsPdev(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  return pdev != nullptr && pdev->magic == kPdevMagic ? pdev : nullptr;
}

}  // namespace

extern "C" {

// What the realisation holds: enough for a test to see what the hook got.
struct TestRealizedBrush {
  ULONG hatch;
  ULONG first_pattern_byte;  // 0xFFFFFFFF without a pattern
  ULONG translated_zero;     // XLATEOBJ_iXlate(translation, 0)
  DHPDEV target_pdev;
};

// Test controls: 0 normal, 1 DrvEnableDriver fails, 2 an old driver
// version, 3 a table without DrvDisableSurface, 4 a table count far too
// large.
TEST_DRIVER_VISIBLE int TestDriverMode = 0;
TEST_DRIVER_VISIBLE int TestDriverCalls[INDEX_LAST] = {};
TEST_DRIVER_VISIBLE int TestDriverDisableDriverCalls = 0;
TEST_DRIVER_VISIBLE ULONG TestDriverEngineVersion = 0;
TEST_DRIVER_VISIBLE HDEV TestDriverCompletedHdev = nullptr;

}  // extern "C"

namespace {

DHPDEV EnablePdev(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG cjCaps, ULONG* pdevcaps, ULONG, DEVINFO*, HDEV, LPWSTR,
                  HANDLE hDriver) {
  ++TestDriverCalls[INDEX_DrvEnablePDEV];
  if (hDriver == nullptr) return nullptr;  // refuses a device without a printer
  auto* pdev = new TestPdev();
  pdev->printer = hDriver;
  if (pdevcaps != nullptr && cjCaps >= sizeof(GDIINFO)) {
    reinterpret_cast<GDIINFO*>(pdevcaps)->ulVersion = GDI_DRIVER_VERSION;
    reinterpret_cast<GDIINFO*>(pdevcaps)->ulTechnology = DT_RASPRINTER;
  }
  return reinterpret_cast<DHPDEV>(pdev);
}

void CompletePdev(DHPDEV dhpdev, HDEV hdev) {
  ++TestDriverCalls[INDEX_DrvCompletePDEV];
  if (TestPdev* pdev = AsPdev(dhpdev)) pdev->hdev = hdev;
  TestDriverCompletedHdev = hdev;
}

void DisablePdev(DHPDEV dhpdev) {
  ++TestDriverCalls[INDEX_DrvDisablePDEV];
  if (TestPdev* pdev = AsPdev(dhpdev)) {
    pdev->magic = 0;
    delete pdev;
  }
}

HSURF EnableSurface(DHPDEV dhpdev) {
  ++TestDriverCalls[INDEX_DrvEnableSurface];
  TestPdev* pdev = AsPdev(dhpdev);
  if (pdev == nullptr) return nullptr;
  HSURF surface = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{64, 32}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  if (surface == nullptr) return nullptr;
  if (!EngAssociateSurface(surface, pdev->hdev, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT)) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  pdev->surface = surface;
  return surface;
}

void DisableSurface(DHPDEV dhpdev) {
  ++TestDriverCalls[INDEX_DrvDisableSurface];
  TestPdev* pdev = AsPdev(dhpdev);
  if (pdev == nullptr || pdev->surface == nullptr) return;
  EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

BOOL StartPage(SURFOBJ* pso) {
  ++TestDriverCalls[INDEX_DrvStartPage];
  return pso != nullptr && AsPdev(pso->dhpdev) != nullptr ? TRUE : FALSE;
}

ULONG Escape(SURFOBJ*, ULONG iEsc, ULONG, PVOID, ULONG, PVOID) {
  ++TestDriverCalls[INDEX_DrvEscape];
  return iEsc * 2;
}

// Hatch 9 allocates and then fails, so the engine must drop what it gave.
BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  ++TestDriverCalls[INDEX_DrvRealizeBrush];
  auto* realized = static_cast<TestRealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(TestRealizedBrush)));
  if (realized == nullptr || iHatch == 9) return FALSE;
  realized->hatch = iHatch;
  realized->first_pattern_byte =
      psoPattern != nullptr && psoPattern->pvScan0 != nullptr ? *static_cast<const BYTE*>(psoPattern->pvScan0) : 0xFFFFFFFF;
  realized->translated_zero = XLATEOBJ_iXlate(pxlo, 0);
  realized->target_pdev = psoTarget != nullptr ? psoTarget->dhpdev : nullptr;
  return TRUE;
}

template <typename Function>
PFN AsPfn(Function function) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(function));
}

DRVFN g_hooks[] = {
    {INDEX_DrvEnablePDEV, AsPfn(&EnablePdev)},
    {INDEX_DrvCompletePDEV, AsPfn(&CompletePdev)},
    {INDEX_DrvDisablePDEV, AsPfn(&DisablePdev)},
    {INDEX_DrvEnableSurface, AsPfn(&EnableSurface)},
    {INDEX_DrvStartPage, AsPfn(&StartPage)},
    {INDEX_DrvEscape, AsPfn(&Escape)},
    {INDEX_DrvRealizeBrush, AsPfn(&RealizeBrush)},
    {500, AsPfn(&StartPage)},       // beyond the engine's table
    {INDEX_DrvSendPage, nullptr},   // an empty entry
    {INDEX_DrvDisableSurface, AsPfn(&DisableSurface)},  // last, so mode 3 can leave it out
};
constexpr ULONG kHookCount = sizeof(g_hooks) / sizeof(g_hooks[0]);

}  // namespace

TEST_DRIVER_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) return FALSE;
  if (pcbNeeded != nullptr) *pcbNeeded = sizeof(DWORD);
  if (pBuffer == nullptr || cbBuf < sizeof(DWORD)) return FALSE;
  *static_cast<DWORD*>(pBuffer) = 1;
  return TRUE;
}

TEST_DRIVER_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  TestDriverEngineVersion = iEngineVersion;
  if (TestDriverMode == 1 || iEngineVersion < DDI_DRIVER_VERSION_NT5) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = TestDriverMode == 2 ? 0x00010000 : DDI_DRIVER_VERSION_NT5_01_SP1;
  pded->c = TestDriverMode == 3 ? kHookCount - 1 : TestDriverMode == 4 ? 5000 : kHookCount;
  pded->pdrvfn = g_hooks;
  return TRUE;
}

TEST_DRIVER_EXPORT void DrvDisableDriver() { ++TestDriverDisableDriverCalls; }

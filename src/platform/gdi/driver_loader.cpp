// Loading a graphics DLL as the engine does, and the engine's handles of
// the devices it enables.
#include <algorithm>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"

namespace standin::gdi {
namespace {

// More entries than any driver's table has: a count beyond it is garbage.
constexpr ULONG kMaxDriverFunctions = 1024;

// Hooks the engine cannot run a device without.
constexpr ULONG kRequiredHooks[] = {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
                                    INDEX_DrvEnableSurface, INDEX_DrvDisableSurface};

}  // namespace

HDEV CreateDevice(const HookTable& hooks, DHPDEV dhpdev) {
  if (dhpdev == nullptr) return nullptr;
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  const uintptr_t handle = NewHandle(engine);
  engine.devices.emplace(handle, DeviceRecord{hooks, dhpdev});
  return reinterpret_cast<HDEV>(handle);
}

bool DeleteDevice(HDEV hdev) {
  auto guard = EngineLock();
  return TheEngine().devices.erase(reinterpret_cast<uintptr_t>(hdev)) != 0;
}

DHPDEV DevicePdev(HDEV hdev) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.devices.find(reinterpret_cast<uintptr_t>(hdev));
  return it == engine.devices.end() ? nullptr : it->second.dhpdev;
}

struct DriverLoader::Impl {
  HMODULE module = nullptr;
  HookTable hooks{};
  ULONG driver_version = 0;
  bool user_mode = false;
  std::vector<HDEV> devices;  // enabled here and not yet disabled
};

DriverLoader::DriverLoader() : impl_(std::make_unique<Impl>()) {}

DriverLoader::~DriverLoader() { Unload(); }

bool DriverLoader::Load(std::u16string_view name, ULONG engine_version) {
  Unload();
  std::u16string path(name);
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) return false;

  auto fail = [&](DWORD error) {
    FreeLibrary(module);
    impl_->hooks.fill(nullptr);
    SetLastError(error);
    return false;
  };

  bool user_mode = false;
  if (auto query = ProcAs<PFN_DrvQueryDriverInfo>(GetProcAddress(module, "DrvQueryDriverInfo"))) {
    DWORD answer = 0;
    DWORD needed = 0;
    user_mode = query(DRVQUERY_USERMODE, &answer, sizeof(answer), &needed) != FALSE && answer != 0;
  }
  auto enable = ProcAs<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  if (enable == nullptr) return fail(ERROR_PROC_NOT_FOUND);

  DRVENABLEDATA data{};
  SetLastError(ERROR_SUCCESS);
  if (enable(engine_version, sizeof(data), &data) == FALSE) {
    const DWORD error = GetLastError();
    return fail(error != ERROR_SUCCESS ? error : ERROR_INVALID_FUNCTION);
  }
  if (data.c > kMaxDriverFunctions || (data.c > 0 && data.pdrvfn == nullptr)) return fail(ERROR_INVALID_DATA);
  if (data.iDriverVersion < DDI_DRIVER_VERSION_NT4) return fail(ERROR_BAD_DRIVER_LEVEL);
  impl_->hooks.fill(nullptr);
  for (ULONG i = 0; i < data.c; ++i) {
    const DRVFN& entry = data.pdrvfn[i];
    if (entry.iFunc < INDEX_LAST && entry.pfn != nullptr) impl_->hooks[entry.iFunc] = entry.pfn;
  }
  for (ULONG index : kRequiredHooks) {
    if (impl_->hooks[index] == nullptr) return fail(ERROR_PROC_NOT_FOUND);
  }
  impl_->module = module;
  impl_->driver_version = data.iDriverVersion;
  impl_->user_mode = user_mode;
  return true;
}

void DriverLoader::Unload() {
  if (impl_->module == nullptr) return;
  for (HDEV hdev : std::vector<HDEV>(impl_->devices)) DisablePdev(hdev);
  // DrvDisableDriver from the table, or else the export of that name.
  if (!Call<INDEX_DrvDisableDriver>()) {
    if (auto disable = ProcAs<PFN_DrvDisableDriver>(GetProcAddress(impl_->module, "DrvDisableDriver"))) disable();
  }
  FreeLibrary(impl_->module);
  impl_->module = nullptr;
  impl_->hooks.fill(nullptr);
  impl_->driver_version = 0;
  impl_->user_mode = false;
}

bool DriverLoader::loaded() const { return impl_->module != nullptr; }
HMODULE DriverLoader::module() const { return impl_->module; }
ULONG DriverLoader::driver_version() const { return impl_->driver_version; }
bool DriverLoader::user_mode() const { return impl_->user_mode; }
const HookTable& DriverLoader::hooks() const { return impl_->hooks; }

PFN DriverLoader::Hook(ULONG index) const { return index < INDEX_LAST ? impl_->hooks[index] : nullptr; }

HDEV DriverLoader::EnablePdev(const PdevArguments& a) {
  if (impl_->module == nullptr) return nullptr;
  std::optional<DHPDEV> dhpdev =
      Call<INDEX_DrvEnablePDEV>(a.devmode, a.logical_address, a.pattern_count, a.patterns, a.gdiinfo_size,
                                reinterpret_cast<ULONG*>(a.gdiinfo), a.devinfo_size, a.devinfo,
                                static_cast<HDEV>(nullptr), a.device_name, a.printer);
  if (!dhpdev.has_value() || *dhpdev == nullptr) return nullptr;
  HDEV hdev = CreateDevice(impl_->hooks, *dhpdev);
  impl_->devices.push_back(hdev);
  Call<INDEX_DrvCompletePDEV>(*dhpdev, hdev);
  return hdev;
}

bool DriverLoader::DisablePdev(HDEV hdev) {
  auto it = std::find(impl_->devices.begin(), impl_->devices.end(), hdev);
  if (it == impl_->devices.end()) return false;
  impl_->devices.erase(it);
  const DHPDEV dhpdev = DevicePdev(hdev);
  if (dhpdev != nullptr) Call<INDEX_DrvDisablePDEV>(dhpdev);
  DeleteDevice(hdev);
  return true;
}

}  // namespace standin::gdi

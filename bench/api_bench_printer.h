// The printer and handles the settings-API benchmarks work on: the model
// printer installed once in a temporary machine root, with the package's
// data ini in its data folder, and handles opened at a given API version.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/exclude/frame/api_frame.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace tqdx::bench {

// Installs printer `name` once per process (aborts when it cannot).
inline void PrepareApiPrinter(const char* root_prefix, const char16_t* name) {
  static const bool ready = [root_prefix, name] {
    InitDriverLocks();
    SetDriverDllKind(DriverDllKind::kConstraint);
    HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot(root_prefix, name);
    if (printer == nullptr) return false;
    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolderByHandle(root, MAX_PATH, printer) == 0) return false;
    CreateDirectoryW(root, nullptr);
    return tqdx::testkit::InstallModelDescription(u"tqdxcfg2.ini",
                                                  tqdx::testkit::ModelDataPath("ini/tqdxcfg2.ini"));
  }();
  if (!ready) std::abort();
}

// A handle on printer `name` negotiated to `version`; 0 when either step
// is refused.
inline DriverApiHandle OpenApiHandle(const char* name, int32_t version) {
  struct VersionRecord {
    uint32_t size;
    int32_t version;
  };
  const DriverApiHandle handle = ApiEnable(name);
  if (handle == 0) return 0;
  VersionRecord record{sizeof(VersionRecord), version};
  if (ApiInit(handle, &record) != 1) {
    ApiDisable(handle);
    return 0;
  }
  return handle;
}

}  // namespace tqdx::bench

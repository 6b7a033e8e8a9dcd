// What the fuzz targets that feed files to a printer's driver start from:
// the model printer in a fresh temporary machine root, a context of it and
// its data root folder made, ready to take the files the inputs become.
// What the targets that call a driver DLL's own exports start from: both
// model printers installed and the DLL attached, and for the graphics DLL
// the hooks its DrvEnableDriver hands the engine and a device enabled
// through them.
#pragma once

#include <array>
#include <cstdlib>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "model_printer.h"
#include "platform/gdi/ddi_types.h"
#include "platform/win32.h"

// The exports of the driver DLL a target links, from the DLL's own export
// files: every DLL's DllMain, and the graphics DLL's DrvEnableDriver.
extern "C" {
BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
}

namespace tqdx::fuzz {

enum class FuzzContextKind {
  kDescriptionAndDevmode,  // CreateDriverContext with the description and a DEVMODE
  kFull,                   // CreateFullContext, as the entry points open one
};

struct FuzzPrinter {
  DriverContext* context = nullptr;  // null when any step failed
  std::u16string data_root;          // empty when the folder is unknown
};

// Loads the model's resource modules of the printer's driver directory as
// data and keeps them loaded for the process, as a long-running spooler
// keeps a driver's modules: each later load of one (every new context loads
// its language modules) then takes the loaded module instead of reading
// and checking the whole file again. False when a module does not load.
inline bool HoldModelResourceModules(HANDLE printer) {
  WCHAR directory[MAX_PATH] = {};
  if (!GetDriverDirectoryForPrinter(printer, directory, MAX_PATH)) return false;
  for (const char16_t* name : tqdx::testkit::kModelResourceModules) {
    const std::u16string path = std::u16string(directory) + name;
    if (LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE) == nullptr) return false;
  }
  return true;
}

inline FuzzPrinter OpenFuzzPrinter(const std::string& prefix,
                                   FuzzContextKind kind = FuzzContextKind::kDescriptionAndDevmode) {
  FuzzPrinter made;
  HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot(prefix, u"Fuzz Printer");
  if (printer == nullptr) return made;
  made.context = kind == FuzzContextKind::kFull
                     ? CreateFullContext(printer, printer, nullptr, kModeEntryPoint)
                     : CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint,
                                           0, nullptr);
  if (made.context == nullptr) return made;
  WCHAR root[MAX_PATH] = {};
  if (GetDataRootFolder(root, MAX_PATH, made.context) == 0) return made;
  CreateDirectoryW(root, nullptr);
  made.data_root = root;
  return made;
}

// The names InstallFuzzPrinters gives the model printer and the colour
// model printer.
inline constexpr const char16_t* kFuzzPrinterNames[] = {u"Fuzz Printer", u"Fuzz Colour Printer"};

// Attaches the driver DLL the target links, as a process that loads it.
inline void AttachDriverDll() {
  DllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_ATTACH, nullptr);
}

// Installs the model printer in a fresh temporary machine root whose
// folder name starts with `prefix` and the colour model printer beside it
// (named kFuzzPrinterNames), then attaches the driver DLL the target links;
// aborts when a printer cannot be installed. Answers the administrator
// handles, the model printer's first.
inline std::array<HANDLE, 2> InstallFuzzPrinters(const std::string& prefix) {
  const std::array<HANDLE, 2> printers = {
      tqdx::testkit::InstallModelPrinterInTemporaryRoot(prefix, kFuzzPrinterNames[0]),
      tqdx::testkit::InstallColourModelPrinter(kFuzzPrinterNames[1])};
  if (printers[0] == nullptr || printers[1] == nullptr) std::abort();
  AttachDriverDll();
  return printers;
}

// The graphics DLL's hooks as its DrvEnableDriver hands them to the engine;
// aborts when the DLL refuses the engine's version.
class GraphicsHooks {
 public:
  GraphicsHooks() {
    if (!DrvEnableDriver(DDI_DRIVER_VERSION_NT5_01_SP1, sizeof table_, &table_)) std::abort();
  }

  // The hook of `index`, as the function type it has; aborts when the DLL
  // does not hook it.
  template <typename Function>
  Function Of(ULONG index) const {
    for (ULONG i = 0; i < table_.c; ++i) {
      if (table_.pdrvfn[i].iFunc == index) {
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(table_.pdrvfn[i].pfn));
      }
    }
    std::abort();
  }

 private:
  DRVENABLEDATA table_{};
};

// Enables a device of `printer` through the hook, as the engine does for a
// DC without a DEVMODE and with a whole GDIINFO and DEVINFO (kept for the
// process); null when the driver refuses it.
inline DHPDEV EnableDefaultDevice(PFN_DrvEnablePDEV enable, HANDLE printer, const std::u16string& device_name) {
  static GDIINFO gdiinfo{};
  static DEVINFO devinfo{};
  std::u16string name = device_name;
  return enable(nullptr, nullptr, 0, nullptr, sizeof gdiinfo, reinterpret_cast<ULONG*>(&gdiinfo), sizeof devinfo,
                &devinfo, nullptr, name.data(), printer);
}

}  // namespace tqdx::fuzz

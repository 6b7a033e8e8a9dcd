// What the fuzz targets that feed files to a printer's driver start from:
// the model printer in a fresh temporary machine root, a context of it and
// its data root folder made, ready to take the files the inputs become.
#pragma once

#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "model_printer.h"
#include "platform/win32.h"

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

}  // namespace tqdx::fuzz

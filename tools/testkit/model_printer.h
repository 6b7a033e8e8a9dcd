// Installs the fictional model's driver and a printer on it into a machine
// root, the way the host installs them, for tests, fuzz targets and
// benchmarks of code that opens a printer.
#pragma once

#include <string>

#include "platform/win32.h"

namespace tqdx::testkit {

inline constexpr char16_t kModelDriverName[] = u"TQDX Office 4500";
inline constexpr char16_t kModelDataFile[] = u"TQDX4500.TDD";
// The family's colour model: its driver name and its description, both
// beside the monochrome model's in the same driver package.
inline constexpr char16_t kColourModelDriverName[] = u"TQDX Office 7500C";
inline constexpr char16_t kColourModelDataFile[] = u"TQDX7500C.TDD";
// The model's resource modules, installed beside the driver's files.
inline constexpr const char16_t* kModelResourceModules[] = {u"TQDXUS.DLL", u"TQDXGM.DLL", u"TQCXXX.DLL"};

// Host path of a file of the project's model data (the data folder of the
// source tree), e.g. ModelDataPath("model/TQDX4500.TDD").
std::string ModelDataPath(const std::string& relative);

// Copies a model description (the model's own from the data folder unless
// `source`, a host path, is given) into the machine root's printer-driver
// directory (its version-3 folder, where the spooler places the driver's
// files) under `file`; false when it cannot be copied.
bool InstallModelDescription(const std::u16string& file = kModelDataFile, const std::string& source = {});

// Installs the model description (when the data folder has one), the
// model's resource modules, the driver record (help file "TQDXUS.CHM" unless
// given) and the printer; answers an administrator handle, or null.
HANDLE InstallModelPrinter(const std::u16string& printer_name, const std::u16string& help_file = u"TQDXUS.CHM");

// The same for a printer of the colour model (kColourModelDriverName with
// its own description).
HANDLE InstallColourModelPrinter(const std::u16string& printer_name,
                                 const std::u16string& help_file = u"TQDXUS.CHM");

// The model's driver files under another driver name whose data file is
// `data_file`, copied from the host file `description`, and a printer on
// it; answers an administrator handle, or null.
HANDLE InstallPrinterWithDescription(const std::u16string& printer_name, const std::u16string& driver_name,
                                     const std::u16string& data_file, const std::string& description,
                                     const std::u16string& help_file = u"TQDXUS.CHM");

// Points the process, and the programs it starts (TQDX_MACHINE_ROOT), at
// a fresh machine root in a new temporary folder whose name starts with
// `prefix`; false when it cannot be made. The folder is removed when the
// process ends. For test processes before their first test, and for
// programs without the test fixture (fuzz targets, benchmarks).
bool UseTemporaryMachineRoot(const std::string& prefix);

// For programs without the test fixture: a fresh temporary machine root
// (UseTemporaryMachineRoot) with the model printer installed in it
// (InstallModelPrinter); an administrator handle, or null when either
// cannot be made.
HANDLE InstallModelPrinterInTemporaryRoot(const std::string& prefix, const std::u16string& printer_name);

}  // namespace tqdx::testkit

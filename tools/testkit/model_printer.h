// Installs the fictional model's driver and a printer on it into a machine
// root, the way the host installs them, for tests, fuzz targets and
// benchmarks of code that opens a printer.
#pragma once

#include <string>

#include "platform/win32.h"

namespace tqdx::testkit {

inline constexpr char16_t kModelDriverName[] = u"TQDX Office 4500";

// Host path of a file of the project's model data (the data folder of the
// source tree), e.g. ModelDataPath("model/TQDX4500.TDD").
std::string ModelDataPath(const std::string& relative);

// Copies the model description of the data folder into the machine root's
// printer-driver directory (its version-3 folder, where the spooler places
// the driver's files) under `file`; false when it cannot be copied.
bool InstallModelDescription(const std::u16string& file = u"TQDX4500.TDD");

// Installs the model description (when the data folder has one), the driver
// record (help file "TQDXUS.CHM" unless given) and the printer; answers an
// administrator handle, or null.
HANDLE InstallModelPrinter(const std::u16string& printer_name, const std::u16string& help_file = u"TQDXUS.CHM");

// Points the stand-in at a fresh machine root in a new temporary folder
// whose name starts with `prefix`; false when it cannot be made. For
// programs without the test fixture (fuzz targets, benchmarks).
bool UseTemporaryMachineRoot(const std::string& prefix);

}  // namespace tqdx::testkit

// The model printer of the tests: the test fixture's machine root gets the
// fictional model's driver and printers the way the host installs them.
#pragma once

#include <string>

#include "model_printer.h"

namespace tqdx::test {

inline constexpr const char16_t* kTestDriverName = testkit::kModelDriverName;

using testkit::InstallModelDescription;
using testkit::ModelDataPath;

inline HANDLE InstallTestPrinter(const std::u16string& printer_name, const std::u16string& help_file = u"TQDXUS.CHM") {
  return testkit::InstallModelPrinter(printer_name, help_file);
}

}  // namespace tqdx::test

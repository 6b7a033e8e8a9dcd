// Installs the driver package's record and a printer on it in the test's
// machine root, the way the host does, for tests of code that opens a
// printer.
#pragma once

#include <string>

#include "platform/win32.h"

namespace tqdx::test {

inline constexpr char16_t kTestDriverName[] = u"TQDX Office 4500";

// Installs the driver record (help file "TQDXUS.CHM" unless given) and adds
// the printer; answers an administrator handle, or null.
HANDLE InstallTestPrinter(const std::u16string& printer_name, const std::u16string& help_file = u"TQDXUS.CHM");

}  // namespace tqdx::test

// Contexts of the model printer for the settings-library tests.
#pragma once

#include "code64/common/core/driver_context.h"

namespace tqdx::test {

// A context with the model's description and its DEVMODE (kind 1), for a
// printer installed with InstallTestPrinter; null when creation fails.
inline DriverContext* OpenModelContext(HANDLE printer) {
  return CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
}

}  // namespace tqdx::test

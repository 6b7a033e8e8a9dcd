// Contexts of the model printer for the settings-library tests.
#pragma once

#include "code64/common/core/driver_context.h"
#include "code64/common/devmode/devmode_sizes.h"
#include "platform/win32.h"

namespace tqdx::test {

// A context with the model's description and its DEVMODE (kind 1), for a
// printer installed with InstallTestPrinter; null when creation fails.
inline DriverContext* OpenModelContext(HANDLE printer) {
  return CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
}

// A names-only context (item tables and fields, no printer, no description)
// given a zero-filled working DEVMODE, which the context frees with itself;
// null when either cannot be made.
inline DriverContext* NewBlankDevmodeContext() {
  DriverContext* context = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  if (context == nullptr) return nullptr;
  context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
  if (context->devmode == nullptr) {
    DestroyDriverContext(context, kReleaseFree);
    return nullptr;
  }
  return context;
}

}  // namespace tqdx::test

// Contexts of the model printer for the settings-library tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_sizes.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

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

// The model printer as printer set-up leaves it: installed, with its data
// root made, and contexts of it (kind 1) that go with the test.
class ModelPrinterTest : public MachineRootTest {
 protected:
  // Installs the printer and opens `context_`, which has a DEVMODE.
  void SetUpModelPrinter(const std::u16string& name) {
    printer_ = InstallTestPrinter(name);
    ASSERT_NE(printer_, nullptr);
    context_ = NewContext();
    ASSERT_NE(context_, nullptr);
    ASSERT_NE(context_->devmode, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    data_root_ = root;
    CreateDirectoryW(root, nullptr);
  }
  void TearDown() override {
    for (DriverContext* context : contexts_) DestroyDriverContext(context, kReleaseFree);
    contexts_.clear();
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }
  // A further context of the printer, freed with the test.
  DriverContext* NewContext() {
    DriverContext* context = OpenModelContext(printer_);
    if (context != nullptr) contexts_.push_back(context);
    return context;
  }
  std::u16string InRoot(const std::u16string& name) const { return data_root_ + u"\\" + name; }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string data_root_;

 private:
  std::vector<DriverContext*> contexts_;
};

}  // namespace tqdx::test

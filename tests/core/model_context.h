// Contexts of the model printer for the settings-library tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/store/chapters.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "shipped_models.h"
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

// A names-only context with a zero-filled DEVMODE (NewBlankDevmodeContext)
// for each test, freed with it.
class BlankDevmodeContextTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    context_ = NewBlankDevmodeContext();
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    MachineRootTest::TearDown();
  }

  DriverContext* context_ = nullptr;
};

// The model printer as printer set-up leaves it: installed, with its data
// root made, and contexts of it (kind 1) that go with the test.
class ModelPrinterTest : public MachineRootTest {
 protected:
  // Installs the printer (of the shipped model whose description file is
  // given, the family's first model unless named) and opens `context_`,
  // which has a DEVMODE.
  void SetUpModelPrinter(const std::u16string& name, const std::string& description = "TQDX4500.TDD") {
    printer_ = InstallShippedModelPrinter(name, description);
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
  // Chapters of `context_` at the pages given, kind 0 on no tray, with room
  // for ten.
  void SetChapters(const std::vector<int16_t>& pages) {
    SetItemValue(context_, items::wdmChapterMax, 10);
    ChapterRecord* table = GetChapterTable(context_);
    ASSERT_NE(table, nullptr);
    std::fill(table, table + kChapterTableRecords, ChapterRecord{});
    for (size_t i = 0; i < pages.size(); ++i) table[i].page = pages[i];
    SetItemValue(context_, items::wdmChapterNum, pages.size());
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string data_root_;

 private:
  std::vector<DriverContext*> contexts_;
};

// A names-only context with a zero-filled DEVMODE of the test's own, to
// which a test gives a compiled description of its own text.
class DescribedContextTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    context_ = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    buffer_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(buffer_, nullptr);
    context_->devmode = buffer_;
  }
  void TearDown() override {
    if (context_ != nullptr) {
      context_->devmode = nullptr;
      context_->description = nullptr;
      DestroyDriverContext(context_, kReleaseFree);
    }
    if (buffer_ != nullptr) HeapFree(GetProcessHeap(), 0, buffer_);
    FreeCompiledImage(image_);
    MachineRootTest::TearDown();
  }

  // Compiles the description text and gives its image to the context.
  void Describe(const std::string& text) {
    context_->description = nullptr;
    FreeCompiledImage(image_);
    image_ = nullptr;
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    unsigned char* block = BuildCompiledImage(state);
    ASSERT_NE(block, nullptr);
    image_ = FixUpDescription(block);
    context_->description = image_;
  }

  DriverContext* context_ = nullptr;
  uint8_t* buffer_ = nullptr;
  CompiledDescription* image_ = nullptr;
};

}  // namespace tqdx::test

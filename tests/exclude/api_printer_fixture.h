// A printer installed for the driver settings API's tests, run as the
// constraint DLL, with the handles a test opens closed again and the API's
// process state put back for the next test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/store/chapters.h"
#include "code64/exclude/frame/api_frame.h"
#include "dll_kind.h"
#include "machine_root_fixture.h"
#include "platform/spooler/spooler.h"
#include "shipped_models.h"
#include "test_printer.h"

namespace tqdx::test {

// A version record as a client passes it to the version negotiation.
struct ApiVersionRecord {
  uint32_t size;
  int32_t version;
};

class ApiPrinterTest : public MachineRootTest {
 protected:
  // Installs the printer `name` (ANSI), of the shipped model whose
  // description is `description_`, with its data root.
  void SetUpApiPrinter(const std::string& name) {
    kind_.emplace(DriverDllKind::kConstraint);
    ResetApiProcessState();
    name_ = name;
    printer_ = InstallShippedModelPrinter(std::u16string(name.begin(), name.end()), description_);
    ASSERT_NE(printer_, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolderByHandle(root, MAX_PATH, printer_), 0);
    CreateDirectoryW(root, nullptr);
  }
  void TearDown() override {
    for (DriverApiHandle handle : handles_) ApiDisable(handle);
    handles_.clear();
    if (printer_ != nullptr) ClosePrinter(printer_);
    ResetApiProcessState();
    MachineRootTest::TearDown();
    kind_.reset();
    // Compiled descriptions are shared by path within the process: drop an
    // edited one so later tests compile the model's own again.
    if (edited_description_) FreeDescriptionCache();
  }

  // Installs the printer's model description with each `from` (which must
  // be in it) replaced by its `to`, for the handles opened afterwards.
  void InstallEditedDescription(std::initializer_list<std::pair<std::string_view, std::string_view>> edits) {
    std::ifstream in(ModelDataPath("model/" + description_), std::ios::binary);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] : edits) {
      const size_t at = description.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      description.replace(at, from.size(), to);
    }
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "api_printer_edited.tdd";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << description;
    }
    ASSERT_TRUE(InstallModelDescription(std::u16string(description_.begin(), description_.end()), file.string()));
    std::filesystem::remove(file);
    FreeDescriptionCache();
    edited_description_ = true;
  }

  // The package's driver ini (TQDXAPIVer 21) in the driver directory.
  void InstallPackageIni() {
    ASSERT_TRUE(InstallModelDescription(u"tqdxcfg2.ini", ModelDataPath("ini/tqdxcfg2.ini")));
  }

  // The printer `name` with the package's driver ini.
  void SetUpPackagePrinter(const std::string& name) {
    SetUpApiPrinter(name);
    if (HasFatalFailure()) return;
    InstallPackageIni();
  }
  // The same with a handle negotiated at version 21 in handle_ and its
  // context in context_.
  void SetUpOpenPrinter(const std::string& name) {
    SetUpPackagePrinter(name);
    if (HasFatalFailure()) return;
    handle_ = Open(21);
    ASSERT_NE(handle_, 0u);
    context_ = Context(handle_);
    ASSERT_NE(context_, nullptr);
  }

  // A handle of the printer, closed with the test; 0 when Enable fails.
  DriverApiHandle Enable() {
    const DriverApiHandle handle = ApiEnable(name_.c_str());
    if (handle != 0) handles_.push_back(handle);
    return handle;
  }
  void Disable(DriverApiHandle handle) {
    ApiDisable(handle);
    std::erase(handles_, handle);
  }
  static int32_t Init(DriverApiHandle handle, int32_t version) {
    ApiVersionRecord record{sizeof(ApiVersionRecord), version};
    return ApiInit(handle, &record);
  }
  // A handle negotiated at `version`, or 0.
  DriverApiHandle Open(int32_t version) {
    const DriverApiHandle handle = Enable();
    if (handle == 0) return 0;
    return Init(handle, version) == 1 ? handle : 0;
  }
  static DriverContext* Context(DriverApiHandle handle) { return FindApiHandleContext(handle); }
  static ApiSessionBlock* Session(DriverApiHandle handle) { return GetApiSession(Context(handle)); }

  // What a refused set must leave exactly as it was: the context's DEVMODE,
  // work section and chapter table.
  struct SetState {
    std::vector<uint8_t> devmode;
    std::vector<uint8_t> work;
    std::vector<uint8_t> chapters;
    bool operator==(const SetState&) const = default;
  };
  static SetState Capture(DriverContext* context) {
    SetState state;
    const uint8_t* devmode = GetContextDevmode(context);
    state.devmode.assign(devmode, devmode + GetDevmodeSize());
    const uint8_t* work = GetWorkSection(context);
    state.work.assign(work, work + GetWorkSectionSize());
    const auto* chapters = reinterpret_cast<const uint8_t*>(GetChapterTable(context));
    if (chapters != nullptr) state.chapters.assign(chapters, chapters + kChapterTableRecords * sizeof(ChapterRecord));
    return state;
  }
  SetState Capture() const { return Capture(context_); }

  std::optional<ScopedDllKind> kind_;
  // The description file of the shipped model the printer is of; a fixture
  // of another model sets it before SetUp.
  std::string description_ = "TQDX4500.TDD";
  std::string name_;
  HANDLE printer_ = nullptr;
  std::vector<DriverApiHandle> handles_;
  // The handle and context SetUpOpenPrinter opens.
  DriverApiHandle handle_ = 0;
  DriverContext* context_ = nullptr;
  bool edited_description_ = false;
};

}  // namespace tqdx::test

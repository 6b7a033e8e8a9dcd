// The small services of the constraint DLL's settings API: the absolute
// path test that guards the file statuses, the platform test, the printer
// close, the setting file's "qsr" path, the verification that accepts any
// record and the save of the settings-ini fields.
#include "code64/exclude/other/api_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/chapters.h"
#include "code64/exclude/modules/module_table.h"
#include "dll_kind.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/spooler/spooler.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

TEST(IsAbsolutePathTest, OnlyDriveRootedAndNetworkPathsAreAbsolute) {
  const struct {
    const WCHAR* path;
    int32_t answer;
  } cases[] = {
      {u"C:\\data\\setting.qsr", 1},
      {u"z:\\", 1},
      {u"\\\\server\\share\\file.qpo", 1},
      {u"\\\\", 1},
      {u"C:setting.qsr", 0},  // drive-relative
      {u"C:", 0},
      {u"\\data\\setting.qsr", 0},  // rooted on the current drive
      {u"data\\setting.qsr", 0},
      {u"setting.qsr", 0},
      {u"\\", 0},
      {u"C", 0},
      {u"", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? testing::PrintToString(std::u16string(c.path)) : "null");
    EXPECT_EQ(IsAbsolutePath(c.path), c.answer);
  }
}

// The stand-in system is an NT system: neither Windows 98 nor Me.
TEST(IsWin98PlatformTest, AnNtSystemIsNotWindows98) { EXPECT_EQ(IsWin98Platform(), 0); }

TEST(AcceptAnyStatusTest, EveryRecordIsAccepted) {
  uint8_t record[16] = {};
  uint8_t changed[64] = {};
  for (const int32_t status : {1, 16, 17, 26, 34, 59, 66}) {
    EXPECT_EQ(AcceptAnyStatus(nullptr, status, record, changed, 0), 1);
    EXPECT_EQ(AcceptAnyStatus(nullptr, status, nullptr, nullptr, 1), 1);
  }
}

class ClosePrinterHandleTest : public MachineRootTest {};

TEST_F(ClosePrinterHandleTest, ClosesAnOpenPrinterAndRefusesNone) {
  HANDLE printer = InstallTestPrinter(u"Close Office");
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(ClosePrinterHandle(printer));
  EXPECT_FALSE(ClosePrinterHandle(nullptr));
}

class MakeQsrFilePathTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Qsr Office");
  }
};

// The file-name part of any name lands in the printer's data root with the
// extension "qsr"; a missing pointer or a path that does not fit gives 0
// and an empty destination.
TEST_F(MakeQsrFilePathTest, TheNamesFilePartGoesToTheDataRootAsQsr) {
  WCHAR path[MAX_PATH];
  const struct {
    const WCHAR* name;
    std::u16string expected;
  } cases[] = {
      {u"C:\\elsewhere\\office.qst", InRoot(u"office.qsr")},
      {u"\\\\server\\share\\draft", InRoot(u"draft.qsr")},
      {u"plain.qsd", InRoot(u"plain.qsr")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
    path[0] = u'x';
    EXPECT_EQ(MakeQsrFilePath(path, c.name, MAX_PATH, context_), 1);
    EXPECT_EQ(std::u16string(path), c.expected);
  }
  const struct {
    const WCHAR* name;
    size_t size;
    DriverContext* context;
  } refusals[] = {
      {nullptr, MAX_PATH, context_},
      {u"", MAX_PATH, context_},
      {u"office.qst", MAX_PATH, nullptr},
      {u"office.qst", 4, context_},
  };
  for (const auto& r : refusals) {
    path[0] = u'x';
    EXPECT_EQ(MakeQsrFilePath(path, r.name, r.size, r.context), 0);
    EXPECT_EQ(path[0], 0);
  }
  EXPECT_EQ(MakeQsrFilePath(nullptr, u"office.qst", MAX_PATH, context_), 0);
}

// A model printer's context made while the constraint DLL's module rows
// are installed, as the settings API's handles have it.
class SaveIniClassFieldsTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    kind_.emplace(DriverDllKind::kConstraint);
    InstallConstraintModuleTable();
    SetUpModelPrinter(u"Ini Class Office");
  }
  void TearDown() override {
    ModelPrinterTest::TearDown();
    UninstallConstraintModuleTable();
    kind_.reset();
  }
  // A key of the printer's section of the settings ini; "(none)" when absent.
  std::u16string IniText(const WCHAR* key) {
    WCHAR value[64] = {};
    ReadIniString(GetPrinterSectionName(context_), key, u"(none)", value, 64, GetSettingsIniPath(context_));
    return value;
  }

 private:
  std::optional<ScopedDllKind> kind_;
};

// The chapter pass of the storage-class-3 fields: the changed tray fields,
// every chapter field and the list itself go to the printer's section of
// the settings ini, and nothing else of that class does.
TEST_F(SaveIniClassFieldsTest, TheChapterFieldsAndListGoToTheSettingsIni) {
  const auto keys = [this] {
    std::vector<std::u16string> found;
    WCHAR buffer[8000] = {};
    const DWORD length =
        GetPrivateProfileSectionW(GetPrinterSectionName(context_), buffer, 8000, GetSettingsIniPath(context_));
    for (const WCHAR* line = buffer; line < buffer + length && *line != 0;) {
      const std::u16string entry(line);
      found.push_back(entry.substr(0, entry.find(u'=')));
      line += entry.size() + 1;
    }
    return found;
  };
  const std::vector<std::u16string> before = keys();
  SetChapters({4, 9});
  SetItemValue(context_, items::wdmChapterTrayNum, 1);
  SetItemValue(context_, items::wdmChapterUseTray1, 7);
  EXPECT_EQ(SaveIniClassFields(context_), 1);

  EXPECT_EQ(IniText(u"wdmChapterNum"), u"2");
  EXPECT_EQ(IniText(u"wdmChapterTrayNum"), u"1");
  EXPECT_EQ(IniText(u"wdmChapterUseTray1"), u"7");
  EXPECT_EQ(IniText(u"wdmChapterUseTray8"), u"0");
  EXPECT_EQ(IniText(u"wdmChapterPage1"), u"4");
  EXPECT_EQ(IniText(u"wdmChapterPage2"), u"9");
  for (const std::u16string& key : keys()) {
    if (std::find(before.begin(), before.end(), key) != before.end()) continue;
    EXPECT_EQ(key.rfind(u"wdmChapter", 0), 0u) << std::string(key.begin(), key.end());
  }

  EXPECT_EQ(SaveIniClassFields(nullptr), 0);
}

}  // namespace
}  // namespace tqdx::test

// Printer initialisation: which of its steps each of the eight modes runs,
// where its DEVMODE comes from and when it is handed out, the installer ini
// it applies on the way and its answers.
#include "code64/ui64/entry/printer_init.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "install_fixture.h"
#include "item_numbers.h"
#include "job_control_plugin.h"

namespace tqdx::test {
namespace {

// The job-control plug-in's record of a pass that only sent the printer's
// fixed values (language name, driver version, language).
constexpr char16_t kFixedJobItems[] = u"256:1:32,257:1:32,258:4:4";

class PrinterInitTest : public MachineRootTest {
 protected:
  void TearDown() override {
    for (HANDLE printer : printers_) ClosePrinter(printer);
    MachineRootTest::TearDown();
  }

  // A printer of the model with the job-control plug-in beside its driver,
  // a stored DEVMODE for 7 copies and the values initialisation resets.
  HANDLE NewPrinter(const std::u16string& name) {
    HANDLE printer = InstallTestPrinter(name);
    if (printer == nullptr) return nullptr;
    printers_.push_back(printer);
    InstallJobControlPlugin(printer);
    StoreDevmodeWithCopies(printer, 7);
    SetPrinterDataNumber(printer, u"BidiFlag", 1);
    return printer;
  }
  static void StoreDevmodeWithCopies(HANDLE printer, SHORT copies, bool custom_data_root = false) {
    DriverContext* context = OpenModelContext(printer);
    ASSERT_NE(context, nullptr);
    if (custom_data_root) SetItemValue(context, items::tdmHidden2Func7, 1);
    std::vector<uint8_t> devmode(context->devmode, context->devmode + GetDevmodeSize());
    DestroyDriverContext(context, kReleaseFree);
    reinterpret_cast<DEVMODEW*>(devmode.data())->dmCopies = copies;
    BYTE buffer[8192] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer, sizeof buffer, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
    info->pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
    ASSERT_TRUE(SetPrinterW(printer, 2, buffer, 0));
  }
  static std::u16string SettingsIni(HANDLE printer) {
    WCHAR path[MAX_PATH] = {};
    EXPECT_TRUE(BuildSettingsIniPath(path, MAX_PATH, 0, printer));
    return path;
  }

  std::vector<HANDLE> printers_;
};

TEST_F(PrinterInitTest, ModeTable) {
  struct Case {
    int32_t mode;
    bool printer_values;  // help file, printer and driver names
    bool device_values;   // bidirectional state reset, driver files
    bool log_name;        // the print log's file name
    bool version_mark;    // "DrvInstVersion" of the connection
    bool job_reset;       // the connection's job values emptied in the plug-in
    int devmode_copies;   // 0: no DEVMODE handed out
  };
  const Case cases[] = {
      {kInitDriverDefault, true, true, true, false, false, 7},
      {kInitRebuild, true, true, true, false, false, 0},
      {kInitConnection, false, false, false, true, true, 0},
      {kInitRebuildDefaults, true, true, true, false, false, 1},
      {kInitDefaultsOut, true, true, true, false, false, 1},
      {kInitInstallerIni, true, true, true, false, false, 7},  // the driver default on a reloaded context
      {kInitUserRefresh, false, false, false, false, false, 0},
      {kInitFirstConnection, false, false, false, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    const std::u16string name = u"Mode Printer " + std::u16string(1, static_cast<char16_t>(u'0' + c.mode));
    HANDLE printer = NewPrinter(name);
    ASSERT_NE(printer, nullptr);
    ClearPluginRecord(u"Writes");
    std::vector<uint8_t> out(GetDevmodeSize(), 0xAB);

    EXPECT_EQ(InitializePrinter(printer, reinterpret_cast<DEVMODEW*>(out.data()), c.mode), 1);

    EXPECT_EQ(PrinterDataText(printer, u"HelpFileName") != kAbsent, c.printer_values);
    EXPECT_EQ(PrinterDataText(printer, u"TQDXPrinterName") != kAbsent, c.printer_values);
    EXPECT_EQ(PrinterDataText(printer, u"DriverName") != kAbsent, c.printer_values);
    EXPECT_EQ(PrinterDataNumber(printer, u"BidiFlag"), c.device_values ? 0u : 1u);
    EXPECT_EQ(PrinterDataText(printer, u"SPLUserModePrinterDriver") != kAbsent, c.device_values);
    EXPECT_EQ(PrinterDataText(printer, u"LogFileName") != kAbsent, c.log_name);
    EXPECT_EQ(ReadKey(SettingsIni(printer), name, u"DrvInstVersion"), c.version_mark ? u"7.82" : kAbsent);
    const std::u16string writes = PluginRecord(u"Writes");
    EXPECT_EQ(writes.rfind(kFixedJobItems, 0), 0u) << "the fixed values always go";
    EXPECT_EQ(writes != kFixedJobItems, c.job_reset);
    // Settings for every mode; the DEVMODE only for the driver default and
    // the two modes that start from the model's defaults.
    EXPECT_FALSE(IsPrinterInitInProgress());
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(out.data());
    if (c.devmode_copies == 0) {
      EXPECT_EQ(out, std::vector<uint8_t>(GetDevmodeSize(), 0xAB));
    } else {
      EXPECT_EQ(IsDevmodeCurrent(devmode), 1);
      EXPECT_EQ(devmode->dmCopies, c.devmode_copies);
    }
  }
}

TEST_F(PrinterInitTest, InitialisationAppliesTheInstallersWorkFolderKeysFirst) {
  HANDLE printer = NewPrinter(u"Folder Printer");
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(MakeFolders(u"C:\\Office\\Data"));
  const std::u16string ini = SystemInstallIni();
  WriteKey(ini, u"Folder Printer", u"TQDXDirectory", u"C:\\Office\\Data");
  WriteKey(ini, u"Folder Printer", u"TQDXDirectoryClient", u"C:\\Clients");

  EXPECT_EQ(InitializePrinter(printer, nullptr, kInitRebuild), 1);
  EXPECT_EQ(DriverRegistryText(u"_TQDXDirectory"), u"C:\\Office\\Data\\_tqdx");
  EXPECT_EQ(PrinterDataText(printer, u"_TQDXDirectoryClient"), u"C:\\Clients");
  EXPECT_EQ(ReadKey(ini, u"Folder Printer", u"TQDXDirectory"), kAbsent);
  // The printer's settings went to the new data root.
  EXPECT_EQ(SettingsIni(printer), u"C:\\Office\\Data\\_tqdx\\tqdxcfg.ini");
  EXPECT_NE(GetFileAttributesW(u"C:\\Office\\Data\\_tqdx"), INVALID_FILE_ATTRIBUTES);
}

// A model that keeps its data elsewhere drops the system drive's default
// folder, but never while that folder is the data root in use.
TEST_F(PrinterInitTest, TheDefaultDataRootGoesOnlyWhenAnotherIsConfigured) {
  struct Case {
    const char16_t* configured;  // null: no value
    bool removed;
  };
  const Case cases[] = {
      {nullptr, false},
      {u"", false},
      {u"c:\\_TQDX", false},
      {u"C:\\Other\\_tqdx", true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << index);
    HANDLE printer = NewPrinter(u"Root Printer " + std::u16string(1, static_cast<char16_t>(u'0' + index++)));
    ASSERT_NE(printer, nullptr);
    StoreDevmodeWithCopies(printer, 1, true);
    ASSERT_TRUE(MakeFolders(u"C:\\_tqdx"));
    ASSERT_TRUE(MakeFile(u"C:\\_tqdx\\tqdxcfg.ini", "[Root]\r\n"));
    if (c.configured != nullptr) SetDriverRegistryText(u"_TQDXDirectory", c.configured);
    EXPECT_EQ(InitializePrinter(printer, nullptr, kInitDriverDefault), 1);
    EXPECT_EQ(GetFileAttributesW(u"C:\\_tqdx") == INVALID_FILE_ATTRIBUTES, c.removed);
  }
}

TEST_F(PrinterInitTest, AnInstallerSectionOfKeptValuesOnlyLeavesNoPackMark) {
  HANDLE printer = NewPrinter(u"Kept Printer");
  ASSERT_NE(printer, nullptr);
  const std::u16string ini = SystemInstallIni();
  WriteKey(ini, u"Kept Printer", u"SetUserCode", u"*");
  WriteKey(ini, u"Kept Printer", u"TQDXDirectory", u"*");
  EXPECT_EQ(InitializePrinter(printer, nullptr, kInitRebuild), 1);
  EXPECT_EQ(ReadKey(SettingsIni(printer), u"Kept Printer", u"PackInstallDone"), kAbsent);
}

TEST_F(PrinterInitTest, OnlyAMissingContextOrAnUnknownModeFails) {
  HANDLE printer = NewPrinter(u"Answer Printer");
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(InitializePrinter(printer, nullptr, -1), 0);
  EXPECT_EQ(InitializePrinter(printer, nullptr, 8), 0);
  EXPECT_EQ(PrinterDataText(printer, u"TQDXPrinterName"), kAbsent);
  // A printer whose driver has no model description, and no printer.
  HANDLE broken = testkit::InstallPrinterWithDescription(u"Broken Printer", u"Broken Driver", u"MISSING.TDD", {});
  ASSERT_NE(broken, nullptr);
  printers_.push_back(broken);
  EXPECT_EQ(InitializePrinter(broken, nullptr, kInitRebuild), 0);
  EXPECT_EQ(PrinterDataText(broken, u"TQDXPrinterName"), kAbsent);
  EXPECT_EQ(InitializePrinter(reinterpret_cast<HANDLE>(0x5151), nullptr, kInitDriverDefault), 0);
  EXPECT_FALSE(IsPrinterInitInProgress());
}

}  // namespace
}  // namespace tqdx::test

// The security-watermark plug-in's page against the project's stand-in of
// the plug-in: the request it is built from, the page handed to the sheet,
// the release at the sheet's end, every failure that releases the plug-in
// at once, and the printer-properties sheet that holds the plug-in for its
// life.
#include "code64/ui64/entry/plugins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/registration_values.h"
#include "code64/ui64/entry/property_sheets.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/kernel/modules.h"
#include "platform/user/commctrl.h"
#include "platform/user/property_sheets.h"
#include "platform/user/ui_script.h"
#include "platform/win32.h"
#include "plugin_test_support.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

// The model features that guard the watermark page.
constexpr int32_t kWatermarkPageFeature = 8;

// The sheet function of a recording host: the pages it was handed, or
// refused when told to.
struct SheetRecord {
  std::vector<HPROPSHEETPAGE> pages;
  bool refuse = false;
};

LONG_PTR CALLBACK RecordSheetCall(HANDLE handle, UINT function, LPARAM first, LPARAM /*second*/) {
  auto* record = static_cast<SheetRecord*>(handle);
  if (function != CPSFUNC_ADD_HPROPSHEETPAGE) return ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED;
  if (record->refuse) return 0;
  record->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(first));
  return first;
}

class WatermarkPluginTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = InstallTestPrinter(name_);
    ASSERT_NE(printer_, nullptr);
    directory_ = PrinterDriverDirectory(printer_);
    plugin_path_ = directory_ + tqdx_plugins::kWatermarkFileName;
    InstallModuleAt(TQDX_TQWMARK_PATH, plugin_path_);
    ListWatermarkPlugin("TQWMARK.DLL");
    EnablePluginIds(printer_, {u"com.orvex.tqdx.watermark"});
  }
  void TearDown() override {
    DropPages();
    if (context_ != nullptr) {
      UnloadTbuiPlugin(context_);
      DestroyDriverContext(context_, kReleaseFree);
    }
    ResetModelFeaturesForTesting();
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  void ListWatermarkPlugin(const std::string& install_path) {
    WriteMachineFile(directory_ + u"TQDXPLUG.ini",
                     "[FawroUI]\r\nCount=1\r\nPluginID0=com.orvex.tqdx.watermark\r\n"
                     "[com.orvex.tqdx.watermark]\r\nName=Security watermark\r\nInstallPath=" +
                         install_path + "\r\n");
  }
  // A full context whose sheet function records the pages.
  DriverContext* OpenSheetContext() {
    context_ = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
    EXPECT_NE(context_, nullptr);
    if (context_ == nullptr) return nullptr;
    context_->state->sheet.com_prop_sheet = &RecordSheetCall;
    context_->state->sheet.com_prop_sheet_handle = &sheet_;
    return context_;
  }
  // The pages the recording sheet took are freed as a sheet frees them.
  void DropPages() {
    for (HPROPSHEETPAGE page : sheet_.pages) DestroyPropertySheetPage(page);
    sheet_.pages.clear();
  }
  static std::string Calls() { return StandinText(WatermarkStandinKey(), u"Calls"); }
  // Nothing of the plug-in is held: no instance, no table, no module.
  void ExpectReleased() const {
    EXPECT_EQ(StandinCount(WatermarkStandinKey(), u"LiveInstances"), 0u);
    EXPECT_EQ(StandinCount(WatermarkStandinKey(), u"LiveTables"), 0u);
    EXPECT_EQ(GetModuleHandleW(plugin_path_.c_str()), nullptr);
    if (context_ != nullptr) {
      const WatermarkPluginHost& host = context_->state->watermark_plugin;
      EXPECT_EQ(host.module, nullptr);
      EXPECT_EQ(host.table, nullptr);
      EXPECT_EQ(host.instance, nullptr);
    }
  }

  std::u16string name_ = u"Watermark Printer";
  HANDLE printer_ = nullptr;
  std::u16string directory_;
  std::u16string plugin_path_;
  DriverContext* context_ = nullptr;
  SheetRecord sheet_;
};

// The page is built from a 40-byte request that tells the printer, whether
// the sheet may change settings, the colour machine and the authentication
// mode; the plug-in stays loaded until it is released.
TEST_F(WatermarkPluginTest, ThePageIsBuiltFromTheRequestAndTheSheetTakesIt) {
  struct Case {
    ItemValue no_permission;
    ItemValue authentication_mode;
    uint32_t may_change;
  };
  const Case cases[] = {{0, 0, 1}, {1, 1, 0}};
  ASSERT_NE(OpenSheetContext(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no_permission);
    ClearStandinRecord(WatermarkStandinKey(), u"Calls");
    SetItemValue(context_, items::tdmNoPermission, c.no_permission);
    SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, c.authentication_mode);
    ASSERT_EQ(LoadTbuiPlugin(context_), 1);
    EXPECT_EQ(sheet_.pages.size(), 1u);
    EXPECT_EQ(Calls(), "get:256,instance,page");
    EXPECT_NE(GetModuleHandleW(plugin_path_.c_str()), nullptr);

    const std::vector<uint8_t> bytes = StandinBytes(WatermarkStandinKey(), u"Request");
    ASSERT_EQ(bytes.size(), 40u);
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                                             static_cast<uint32_t>(bytes[at + 3]) << 24); };
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(16), c.may_change);
    EXPECT_EQ(u32(20), (GetDevmodeMachineType(AsDevmode(GetContextDevmode(context_))) & 1) != 0 ? 1u : 0u);
    EXPECT_EQ(u32(24), c.authentication_mode);
    EXPECT_EQ(u16(28), 0u);
    EXPECT_EQ(u16(30), 0u);
    EXPECT_EQ(u16(32), 0u);
    EXPECT_EQ(u16(34), 17u);
    EXPECT_EQ(u16(36), 1u);
    EXPECT_EQ(StandinText(WatermarkStandinKey(), u"RequestPrinter"), "Watermark Printer");

    DropPages();
    UnloadTbuiPlugin(context_);
    EXPECT_EQ(Calls(), "get:256,instance,page,release,dispose");
    ExpectReleased();
  }
}

// Whatever step fails, no page joins the sheet and the plug-in is released
// at once; a plug-in that was never loaded is left alone.
TEST_F(WatermarkPluginTest, AnyFailureAddsNoPageAndReleasesThePlugin) {
  enum class Fault { kNotEnabled, kNotListed, kNoFile, kNoExports, kNoInterface, kNoInstance, kNoPage, kRefused };
  struct Case {
    const char* name;
    Fault fault;
    const char* calls;
  };
  const Case cases[] = {
      {"the printer does not enable the id", Fault::kNotEnabled, ""},
      {"the id is not listed", Fault::kNotListed, ""},
      {"the DLL is missing", Fault::kNoFile, ""},
      {"a DLL without the exports", Fault::kNoExports, ""},
      {"the interface is refused", Fault::kNoInterface, "get:256"},
      {"no instance", Fault::kNoInstance, "get:256,instance,dispose"},
      {"no page", Fault::kNoPage, "get:256,instance,page,release,dispose"},
      {"the sheet refuses the page", Fault::kRefused, "get:256,instance,page,release,dispose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWatermarkPlugin("TQWMARK.DLL");
    EnablePluginIds(printer_, {u"com.orvex.tqdx.watermark"});
    for (const char16_t* setting : {u"GetInterfaceStatus", u"NoInstance", u"CreatePageStatus"}) {
      SetStandinDword(WatermarkStandinKey(), setting, 0);
    }
    ClearStandinRecord(WatermarkStandinKey(), u"Calls");
    sheet_.refuse = false;
    switch (c.fault) {
      case Fault::kNotEnabled:
        EnablePluginIds(printer_, {u"other.plugin"});
        break;
      case Fault::kNotListed:
        WriteMachineFile(directory_ + u"TQDXPLUG.ini", "");
        break;
      case Fault::kNoFile:
        ListWatermarkPlugin("missing.dll");
        break;
      case Fault::kNoExports:
        InstallModuleAt(TQDX_TQUICTRL_PATH, directory_ + u"TQUICTRL.DLL");
        ListWatermarkPlugin("TQUICTRL.DLL");
        break;
      case Fault::kNoInterface:
        SetStandinDword(WatermarkStandinKey(), u"GetInterfaceStatus", 5);
        break;
      case Fault::kNoInstance:
        SetStandinDword(WatermarkStandinKey(), u"NoInstance", 1);
        break;
      case Fault::kNoPage:
        SetStandinDword(WatermarkStandinKey(), u"CreatePageStatus", 8);
        break;
      case Fault::kRefused:
        sheet_.refuse = true;
        break;
    }
    if (context_ == nullptr) {
      ASSERT_NE(OpenSheetContext(), nullptr);
    }
    EXPECT_EQ(LoadTbuiPlugin(context_), 0);
    EXPECT_TRUE(sheet_.pages.empty());
    EXPECT_EQ(Calls(), c.calls);
    ExpectReleased();
    EXPECT_EQ(GetModuleHandleW((directory_ + u"TQUICTRL.DLL").c_str()), nullptr);
    UnloadTbuiPlugin(context_);  // nothing more to release
    EXPECT_EQ(Calls(), c.calls);
  }
}

// A printer of a model outside the model list gets no page.
TEST_F(WatermarkPluginTest, AModelOutsideTheModelListGetsNoPage) {
  HANDLE other = testkit::InstallPrinterWithDescription(u"Other Model Printer", u"TQDX Office 9900", u"TQDX4500.TDD",
                                                         ModelDataPath("model/TQDX4500.TDD"));
  ASSERT_NE(other, nullptr);
  const std::u16string directory = PrinterDriverDirectory(other);
  ASSERT_EQ(directory, directory_);  // the same driver directory, the same plug-in
  EnablePluginIds(other, {u"com.orvex.tqdx.watermark"});
  DriverContext* context = CreateFullContext(other, other, nullptr, kModeEntryPoint);
  ASSERT_NE(context, nullptr);
  context->state->sheet.com_prop_sheet = &RecordSheetCall;
  context->state->sheet.com_prop_sheet_handle = &sheet_;
  EXPECT_EQ(LoadTbuiPlugin(context), 0);
  EXPECT_TRUE(sheet_.pages.empty());
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(GetModuleHandleW(plugin_path_.c_str()), nullptr);
  DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(other);
}

// On a model with the watermark page, the printer-properties sheet shows the
// plug-in's page, which takes part in the sheet's apply, and releases the
// plug-in when it ends; a model without it never loads the plug-in.
TEST_F(WatermarkPluginTest, ThePrinterPropertiesSheetHoldsThePluginForItsLife) {
  namespace ui = standin::ui;
  ASSERT_EQ(WritePrinterNameValue(printer_), 1);
  ASSERT_EQ(WriteDriverNameValue(printer_), 1);
  DEVICEPROPERTYHEADER request{sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_.data()};
  DWORD result = 0;
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    SetModelFeatureForTesting(kWatermarkPageFeature, on);
    ClearStandinRecord(WatermarkStandinKey(), u"Calls");
    // The plug-in's page comes last: pick it, tick its box and press OK.
    ui::Run([] {
      const HWND tabs = GetDlgItem(GetActiveWindow(), kPropertySheetTabId);
      const int last = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) - 1;
      ui::Select(ui::Window(tabs), last);
    });
    if (on != 0) ui::Click(ui::Control(tqdx_plugins::kWatermarkPageCheckId));
    ui::Click(ui::Control(IDOK));
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, &DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&request),
                                     &result),
              CPSUI_OK)
        << ui::Failure();
    EXPECT_EQ(ui::Failure(), "");
    EXPECT_EQ(Calls(), on != 0 ? "get:256,instance,page,page-init,page-apply,release,dispose" : "");
    ExpectReleased();
  }
}

}  // namespace
}  // namespace tqdx::test

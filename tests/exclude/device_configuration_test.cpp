// The constraint DLL's device-configuration step against the project's
// bidirectional-manager stand-in and a scripted device: which state decides
// whether the device is asked, what tdmBiDirect becomes, and the status a
// failed exchange leaves as the settings-API handle's last error.
#include "code64/exclude/other/device_configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bidi_manager_standin.h"
#include "code64/common/core/api_session.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/bidi_query.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/store/printer_data_access.h"
#include "dll_kind.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/kernel/profile.h"
#include "platform/win32.h"
#include "printer_data.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

constexpr char16_t kPrinter[] = u"Constraint Bidi Office";
constexpr char kDevice[] =
    "model \"TQDX 4500\"\n"
    "tray 3 paper 23 type 1\n"
    "memory 524288\n";
constexpr int32_t kNoStatus = -7;

// The device-query events of the printer-interface DLL's preferences.
int g_query_events = 0;
int32_t CountQueryEvents(DriverContext*, uint32_t code, void*, void*) {
  if (code == kEventDeviceQuery || code == kEventDeviceQueryForced) ++g_query_events;
  return 0;
}

class DeviceConfigurationTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    EnableBidiAttribute(printer_);
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                   nullptr);
    ASSERT_NE(context_, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    CreateDirectoryW(root, nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_NE(BuildDataRootPath(path, MAX_PATH, kBidiIniFileName, context_)[0], 0);
    state_file_ = path;
    settings_ini_ = GetSettingsIniPath(context_);
    InstallModuleFile(HostPath(GetDriverFilePath(context_, u"qo4lnk64.dll")));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Models", kTestDriverName, u"TQDX 4500",
                                           GetDriverDataFilePath(context_)));
    ScriptDevice(kPrinter, kDevice);
    context_->state->api_session = &session_;
    context_->state->extension_modules[0].event = CountQueryEvents;
    g_query_events = 0;
  }
  void TearDown() override {
    SetBidiWaitWindowHandlers(nullptr, nullptr);
    if (context_ != nullptr) {
      context_->state->api_session = nullptr;
      DestroyDriverContext(context_, kReleaseFree);
    }
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // The printer's "BidiFlag" in the state file (null removes it).
  void SetFileFlag(const char16_t* value) {
    WritePrivateProfileStringW(kPrinter, kBidiFlagValue, value, state_file_.c_str());
  }
  // The device-query switch of the settings ini (null removes it).
  void SetSwitch(const char16_t* value) {
    WritePrivateProfileStringW(GetContextLanguageCode(context_), u"bIsBIDISupportForTQDX", value,
                               settings_ini_.c_str());
  }
  DWORD Asked() { return ManagerCount(u"OpenPrinterCalls"); }

  ApiSessionBlock session_{kNoStatus, 0};
  const ScopedDllKind kind_{DriverDllKind::kConstraint};
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string state_file_;
  std::u16string settings_ini_;
};

TEST_F(DeviceConfigurationTest, TheKnownStateDecidesWhetherTheDeviceIsAsked) {
  struct Case {
    const char* what;
    bool client;                 // tdmServerClientMode 1
    const char16_t* file_flag;   // the state file's "BidiFlag", null none
    int data_flag;               // printer data "BidiFlag", -1 none
    const char16_t* bidi_switch; // "bIsBIDISupportForTQDX", null none
    int32_t query;
    int32_t answer;
    uint8_t bidirect;
    bool asked;
  };
  const Case cases[] = {
      {"file says known; the switch counts as on", false, u"1", 0, nullptr, 0, 1, 1, false},
      {"file says known, switch off", false, u"1", 1, u"0", 1, 1, 0, false},
      {"file says known, switch not exactly 1", false, u"5", -1, u"2", 1, 1, 0, false},
      {"file says unknown: printer data is not read", false, u"0", 1, u"1", 0, 0, 0, false},
      {"file flag 7 counts as none: printer data decides", false, u"7", 1, u"1", 0, 1, 1, false},
      {"no file flag: printer data decides", false, nullptr, 1, nullptr, 0, 1, 1, false},
      {"only bit 0 of printer data counts", false, nullptr, 2, nullptr, 0, 0, 0, false},
      {"no state at all", false, nullptr, -1, nullptr, 0, 0, 0, false},
      {"a client ignores the file", true, u"1", 0, nullptr, 0, 0, 0, false},
      {"a client takes printer data", true, u"0", 1, nullptr, 0, 1, 1, false},
      {"unknown with the query flag: the device is asked", false, u"0", -1, nullptr, 1, 1, 1, true},
      {"a client asks the device too", true, nullptr, 0, u"1", 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFileFlag(c.file_flag);
    if (c.data_flag < 0) {
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(kBidiFlagValue));
    } else {
      SetPrinterDataNumber(printer_, kBidiFlagValue, static_cast<DWORD>(c.data_flag), REG_BINARY);
    }
    SetSwitch(c.bidi_switch);
    SetItemValue(context_, items::tdmServerClientMode, c.client ? 1 : 0);
    SetBiDirect(context_, 0xEE);
    const DWORD asked_before = Asked();
    EXPECT_EQ(RefreshDeviceConfiguration(context_, c.query), c.answer);
    EXPECT_EQ(GetBiDirect(context_), c.bidirect);
    EXPECT_EQ(Asked() > asked_before, c.asked);
  }
  EXPECT_EQ(RefreshDeviceConfiguration(nullptr, 1), 0);
  // Neither the preferences' query event nor its forcing question is
  // raised: the constraint DLL decides by the state alone.
  EXPECT_EQ(g_query_events, 0);
}

// Known state reads the switch from any absolute settings-ini path, a
// network one too; a drive-relative or relative path counts as off even
// where its file says on, and the device is not asked instead.
TEST_F(DeviceConfigurationTest, TheSwitchIsReadOnlyFromAnAbsoluteSettingsIni) {
  const struct {
    const char* what;
    std::u16string root;  // the driver's configured data root
    uint8_t bidirect;
  } cases[] = {
      {"a drive-rooted data root", u"C:\\Office\\_tqdx", 1},
      {"a network data root", u"\\\\Server\\Share\\_tqdx", 1},
      {"a drive-relative data root", u"C:Office\\_tqdx", 0},
      {"a relative data root", u"Office\\_tqdx", 0},
  };
  // No state file in the new roots: printer data says the state is known.
  SetPrinterDataNumber(printer_, kBidiFlagValue, 1, REG_BINARY);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(WriteDriverRegistryString(u"_TQDXDirectory", c.root.c_str(),
                                        static_cast<DWORD>((c.root.size() + 1) * sizeof(WCHAR))),
              1);
    context_->state->settings_ini_path[0] = 0;
    const std::u16string ini = GetSettingsIniPath(context_);
    ASSERT_EQ(ini.rfind(c.root + u"\\", 0), 0u) << std::string(ini.begin(), ini.end());
    // The root's folders as the machine (or the share) holds them.
    std::filesystem::create_directories(HostPath(c.root));
    ASSERT_TRUE(WritePrivateProfileStringW(GetContextLanguageCode(context_), u"bIsBIDISupportForTQDX", u"1",
                                           ini.c_str()));
    SetBiDirect(context_, 0xEE);
    const DWORD asked_before = Asked();
    EXPECT_EQ(RefreshDeviceConfiguration(context_, 1), 1);
    EXPECT_EQ(GetBiDirect(context_), c.bidirect);
    EXPECT_EQ(Asked(), asked_before);
  }
}

// A device that cannot be asked: 0, tdmBiDirect cleared, and the failure's
// status left for the handle; a code-102 failure counts as answered and
// leaves 0 while the query goes on.
TEST_F(DeviceConfigurationTest, AFailedExchangeLeavesItsStatusForTheHandle) {
  struct Case {
    const char* what;
    std::string script;
    int32_t answer;
    int32_t status;
  };
  const Case cases[] = {
      {"the query is refused with code 14", std::string(kDevice) + "fail query error 14\n", 0, 201},
      {"the query is refused with code 10", std::string(kDevice) + "fail query error 10\n", 0, 202},
      {"the query is refused with an unlisted code", std::string(kDevice) + "fail query error 1234\n", 0, 200},
      {"the connection is refused", std::string(kDevice) + "fail connect\n", 0, 200},
      {"the connection comes without ok", std::string(kDevice) + "fail no-ok\n", 0, 200},
      {"the model name is not given", std::string(kDevice) + "fail model-name\n", 0, 200},
      {"the query answers code 102", std::string(kDevice) + "fail query error 102\n", 1, 0},
      {"the class query answers code 14", std::string(kDevice) + "fail class-query error 14\n", 1, 201},
      {"the class query answers code 102", std::string(kDevice) + "fail class-query error 102\n", 1, 0},
      {"the exchange succeeds", kDevice, 1, kNoStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptDevice(kPrinter, c.script);
    session_.last_error = kNoStatus;
    SetBiDirect(context_, 0xEE);
    EXPECT_EQ(QueryDeviceConfigurationNoWait(context_), c.answer);
    EXPECT_EQ(GetBiDirect(context_), c.answer);
    EXPECT_EQ(session_.last_error, c.status);
    EXPECT_EQ(ManagerCount(u"LiveConnections"), 0u);
  }
}

// Without a session block (a constraint handle's context, or any context
// of the other DLLs) a failure changes no status anywhere.
TEST_F(DeviceConfigurationTest, WithoutASessionBlockAFailureRecordsNothing) {
  context_->state->api_session = nullptr;
  ScriptDevice(kPrinter, std::string(kDevice) + "fail query error 14\n");
  EXPECT_EQ(QueryDeviceConfigurationNoWait(context_), 0);
  EXPECT_EQ(session_.last_error, kNoStatus);
}

// The wait window is the printer-interface DLL's: a query that asks for it
// shows it only there, never in the constraint DLL, even with the window's
// service registered.
int g_wait_windows = 0;
HWND CountWaitWindow(DriverContext*) {
  ++g_wait_windows;
  return nullptr;
}
void CloseNoWindow(HWND) {}

TEST_F(DeviceConfigurationTest, TheConstraintDllNeverShowsTheWaitWindow) {
  SetBidiWaitWindowHandlers(&CountWaitWindow, &CloseNoWindow);
  const struct {
    DriverDllKind kind;
    int windows;
  } cases[] = {{DriverDllKind::kConstraint, 0}, {DriverDllKind::kInterface, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const ScopedDllKind kind(c.kind);
    g_wait_windows = 0;
    EXPECT_EQ(QueryDeviceConfiguration(context_, nullptr, kBidiShowWaitWindow), 1);
    EXPECT_EQ(g_wait_windows, c.windows);
  }
}

}  // namespace
}  // namespace tqdx::test

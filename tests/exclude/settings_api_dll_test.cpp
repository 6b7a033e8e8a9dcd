// The driver settings API as an outside program reaches it: the built
// constraint DLL loaded from a folder of the machine root and called through
// its exports only, for what the settings-API client cannot ask: the status a
// failed device refresh leaves as the last error, and watermark definitions
// of kind 128 under the API option flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "bidi_manager_standin.h"
#include "code64/common/core/paths.h"
#include "code64/exclude/records/status_records.h"
#include "platform/kernel/modules.h"
#include "plugin_test_support.h"

namespace tqdx::test {
namespace {

#ifdef TQDX_EXC_PATH

constexpr char kPrinter[] = "Api Dll Office";
constexpr char16_t kWidePrinter[] = u"Api Dll Office";
constexpr char16_t kDllPath[] = u"C:\\ApiClient\\tqdxexc.dll";
// A device of the model with its duplex unit installed.
constexpr char kDevice[] =
    "model \"TQDX 4500\"\n"
    "option 1\n"
    "memory 524288\n";

constexpr DWORD kDevmodeDefaults = 0x1;
constexpr DWORD kDevmodeStored = 0x2;
constexpr DWORD kDevmodeRefreshDevice = 0x10;
constexpr DWORD kCapDuplex = 25;
constexpr int kStatusWatermarkDefinition = 16;
constexpr int kDevmodeBytes = 1236;

using EnableFn = DWORD (*)(const char*);
using DisableFn = int (*)(DWORD);
using InitFn = int (*)(DWORD, void*);
using SetStatusFn = int (*)(DWORD, int, void*, BYTE*, int);
using GetDevmodeFn = int (*)(DWORD, DWORD, void*);
using GetLastErrorFn = int (*)(DWORD);
using GetCapsFn = int (*)(DWORD, DWORD, void*);

class SettingsApiDllTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kPrinter);
    if (HasFatalFailure()) return;
    // The paths of the printer's driver files, as a handle of this process
    // finds them.
    const DriverApiHandle probe = Enable();
    ASSERT_NE(probe, 0u);
    DriverContext* context = Context(probe);
    driver_ini_ = GetDriverDataFilePath(context);
    InstallModuleFile(HostPath(GetDriverFilePath(context, u"qo4lnk64.dll")));
    Disable(probe);
    EnableBidiAttribute(printer_);

    InstallModuleAt(TQDX_EXC_PATH, kDllPath);
    dll_ = LoadLibraryW(kDllPath);
    ASSERT_NE(dll_, nullptr) << standin::LastModuleLoadDiagnostic();
    enable_ = Entry<EnableFn>("TQDXDrvEnable");
    disable_ = Entry<DisableFn>("TQDXDrvDisable");
    init_ = Entry<InitFn>("TQDXDrvInit");
    set_status_ = Entry<SetStatusFn>("TQDXDrvSetStatus");
    get_devmode_ = Entry<GetDevmodeFn>("TQDXDrvGetDevmode");
    get_last_error_ = Entry<GetLastErrorFn>("TQDXDrvGetLastError");
    get_caps_ = Entry<GetCapsFn>("TQDXDrvGetCaps");
  }
  void TearDown() override {
    if (dll_ != nullptr) {
      if (handle_ != 0) disable_(handle_);
      FreeLibrary(dll_);
    }
    ApiPrinterTest::TearDown();
  }

  template <class Function>
  Function Entry(const char* name) {
    const auto function = standin::ProcAs<Function>(GetProcAddress(dll_, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

  // A handle of the DLL negotiated at version 21 (closing the one before).
  void OpenHandle() {
    if (handle_ != 0) disable_(handle_);
    handle_ = enable_(kPrinter);
    ASSERT_NE(handle_, 0u);
    ApiVersionRecord version{sizeof(ApiVersionRecord), 21};
    ASSERT_EQ(init_(handle_, &version), 1);
  }

  void SetApiFunc1(const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIFunc1", value, driver_ini_.c_str()));
  }

  std::u16string driver_ini_;
  HMODULE dll_ = nullptr;
  DWORD handle_ = 0;
  EnableFn enable_ = nullptr;
  DisableFn disable_ = nullptr;
  InitFn init_ = nullptr;
  SetStatusFn set_status_ = nullptr;
  GetDevmodeFn get_devmode_ = nullptr;
  GetLastErrorFn get_last_error_ = nullptr;
  GetCapsFn get_caps_ = nullptr;
};

// The refresh flag asks the printer's device: what it reports installed is
// offered afterwards, and a device that cannot be asked leaves its status
// (200-202) as the handle's last error while the DEVMODE is still served.
TEST_F(SettingsApiDllTest, TheDeviceRefreshAsksTheDeviceAndReportsItsFailure) {
  struct Case {
    const char* what;
    std::string script;
    DWORD flags;
    bool asked;
    int error;
    int duplex;
  };
  // A device once answered is known to the handles opened after it: the
  // answering cases come last.
  const Case cases[] = {
      {"defaults without the flag", kDevice, kDevmodeDefaults, false, 0, 0},
      {"the connection is refused", std::string(kDevice) + "fail connect\n", kDevmodeDefaults | kDevmodeRefreshDevice,
       true, 200, 0},
      {"the query is refused with code 14", std::string(kDevice) + "fail query error 14\n",
       kDevmodeDefaults | kDevmodeRefreshDevice, true, 201, 0},
      {"the query is refused with code 10", std::string(kDevice) + "fail query error 10\n",
       kDevmodeStored | kDevmodeRefreshDevice, true, 202, 0},
      {"the device answers", kDevice, kDevmodeDefaults | kDevmodeRefreshDevice, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptDevice(kWidePrinter, c.script);
    ASSERT_NO_FATAL_FAILURE(OpenHandle());
    const DWORD asked_before = ManagerCount(u"OpenPrinterCalls");
    std::vector<uint8_t> devmode(kDevmodeBytes);
    EXPECT_EQ(get_devmode_(handle_, c.flags, devmode.data()), kDevmodeBytes);
    EXPECT_EQ(get_last_error_(handle_), c.error);
    EXPECT_EQ(ManagerCount(u"OpenPrinterCalls") > asked_before, c.asked);
    EXPECT_EQ(get_caps_(handle_, kCapDuplex, nullptr), c.duplex);
  }
}

// A watermark definition of kind 128 gets past the kind's gate only with the
// option bit that also lists the kind among the watermark kinds (0x1). Past
// the gate its fields are checked: a font that is not installed is refused
// with error 8, while the gate refuses with error 7.
TEST_F(SettingsApiDllTest, AWatermarkDefinitionOfKind128FollowsTheKindsOptionBit) {
  struct Case {
    const char16_t* func1;  // "TQDXAPIFunc1", null when absent
    int error;
  };
  const Case cases[] = {{nullptr, 7}, {u"1", 8}, {u"2", 7}, {u"3", 8}, {u"512", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func1 != nullptr ? std::string(c.func1, c.func1 + std::char_traits<char16_t>::length(c.func1))
                                    : std::string("absent"));
    ASSERT_NO_FATAL_FAILURE(SetApiFunc1(c.func1));
    ASSERT_NO_FATAL_FAILURE(OpenHandle());
    tqdxdrv::WatermarkRecord record{};
    record.StatusRecordVersion = 2;
    record.kind = 128;
    record.size = 36;
    record.density = 50;
    std::strcpy(record.text, "SECRET");
    std::strcpy(record.font_name, "No Such Face");
    EXPECT_EQ(set_status_(handle_, kStatusWatermarkDefinition, &record, nullptr, 0), -1);
    EXPECT_EQ(get_last_error_(handle_), c.error);
  }
}

#endif

}  // namespace
}  // namespace tqdx::test

// The driver's registration values: the print-log settings and log file
// name, the driver file and name values in printer data, the device-setup
// switch and the install marks of the companion utilities.
#include "code64/common/store/registration_values.h"

#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/plugin_install.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// The same name installs the printer, opens a second handle in the permission test and is the text
// expected back in the name round trip.
constexpr char16_t kPrinter[] = u"Registration Printer";

// Holds one value as raw bytes next to its type and the status of the read, so a test can check
// the exact stored size as well as the text. The default status stands for a value that was not
// found.
struct StoredValue {
  LONG status = ERROR_FILE_NOT_FOUND;
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  // Drops at most one trailing NUL, so text stored with or without its terminator compares equal
  // here. Tests that care about the terminator have to compare bytes.size() as well.
  std::u16string Text() const {
    std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
    if (!text.empty() && text.back() == 0) text.pop_back();
    return text;
  }
};

// Returns the status of the step that failed, with no bytes when the key itself cannot be opened.
// Callers must check status before they trust type or bytes.
StoredValue ReadMachine(const char16_t* subkey, const char16_t* name) {
  StoredValue value;
  HKEY key = nullptr;
  value.status = RegOpenKeyW(HKEY_LOCAL_MACHINE, subkey, &key);
  if (value.status != ERROR_SUCCESS) return value;
  DWORD size = 0;
  // With a null data pointer the registry call succeeds and reports the size in bytes. That is why
  // success here, and not ERROR_MORE_DATA, leads to the second read.
  value.status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  value.bytes.resize(size);
  if (value.status == ERROR_SUCCESS)
    value.status = RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
  RegCloseKey(key);
  return value;
}

// Creates the key when it is absent and opens it otherwise, so other values under it stay. A
// failed ASSERT returns from this helper only; the calling test records the failure but runs on.
void WriteMachine(const char16_t* subkey, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, subkey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

void WriteMachineText(const char16_t* subkey, const char16_t* name, const std::u16string& text) {
  // The size is in bytes and counts the NUL: "big" is stored as (3 + 1) * 2 = 8 bytes, and an
  // empty text still stores 2.
  WriteMachine(subkey, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

void WriteMachineDword(const char16_t* subkey, const char16_t* name, DWORD value) {
  WriteMachine(subkey, name, REG_DWORD, &value, sizeof(value));
}

// Gives each test an installed printer and a driver context made from its handle. Tests change the
// registry, the printer data or the driver record, call the function under test, and read the
// result back through ReadMachine or ReadPrinterValue rather than through the driver's own
// readers.
class RegistrationValuesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    // A fatal failure in SetUp skips the test body, but TearDown still runs; hence the null checks
    // there.
    ASSERT_NE(printer_, nullptr);
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    // The context was created from the printer handle, so it goes first, then the handle, and the
    // base fixture last.
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }
  StoredValue ReadPrinterValue(const char16_t* name) {
    StoredValue value;
    DWORD needed = 0;
    // Unlike the registry query in ReadMachine, this size query reports ERROR_MORE_DATA for a
    // value that has data. Its status is therefore replaced by that of the second call, which also
    // reports a missing value.
    value.status = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &value.type, nullptr, 0, &needed);
    value.bytes.resize(needed);
    value.status = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &value.type, value.bytes.data(), needed,
                                   &needed);
    return value;
  }
  // Records the driver again with another graphics DLL path.
  void SetDriverPath(const std::u16string& path) {
    // DRIVER_INFO_3W takes non-const string pointers, so the texts are copied into local strings.
    // These must stay alive until AddPrinterDriverW returns.
    std::u16string name = tqdx::test::kTestDriverName;
    std::u16string environment = u"Windows x64";
    std::u16string driver_path = path;
    std::u16string data_file = u"TQDX4500.TDD";
    std::u16string config_file = u"tqdxui.dll";
    std::u16string help = u"TQDXUS.CHM";
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = name.data();
    driver.pEnvironment = environment.data();
    driver.pDriverPath = driver_path.data();
    driver.pDataFile = data_file.data();
    driver.pConfigFile = config_file.data();
    driver.pHelpFile = help.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)));
  }
  // Built from the Windows folder the platform reports, so the expected path holds wherever that
  // folder is.
  std::u16string DefaultLogFolder() {
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::u16string(windows) + u"\\temp\\PrintLog";
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

TEST_F(RegistrationValuesTest, PrintLogSettingsFillOnlyWhatIsMissingOrEmpty) {
  // 3 + 300 = 303 characters, or 608 bytes with the NUL. A folder of this length must be kept as
  // it is, neither cut nor taken for a missing one.
  const std::u16string long_folder = u"D:\\" + std::u16string(300, u'f');
  struct Case {
    const char* what;
    const char16_t* folder;  // null: absent
    bool size_present;
    std::u16string folder_after;
  } cases[] = {
      {"both absent", nullptr, false, DefaultLogFolder()},
      {"folder empty, size present", u"", true, DefaultLogFolder()},
      {"folder set", u"D:\\logs", false, u"D:\\logs"},
      {"folder longer than the read buffer", long_folder.c_str(), true, long_folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    // The cases share one key, so both values are removed before each; otherwise the folder of one
    // case would count as already set in the next. On a machine root without the key there is
    // nothing to remove.
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kPrintLogKey, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, u"LogFileDirectory");
      RegDeleteValueW(key, u"MaxLogFileSize");
      RegCloseKey(key);
    }
    if (c.folder != nullptr) WriteMachineText(kPrintLogKey, u"LogFileDirectory", c.folder);
    // A present size of any type and value is left alone.
    if (c.size_present) WriteMachineText(kPrintLogKey, u"MaxLogFileSize", u"big");

    EXPECT_EQ(SetupPrintLogName(0, context_), 1);
    const StoredValue folder = ReadMachine(kPrintLogKey, u"LogFileDirectory");
    ASSERT_EQ(folder.status, ERROR_SUCCESS);
    EXPECT_EQ(folder.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(folder.Text(), c.folder_after);
    const StoredValue size = ReadMachine(kPrintLogKey, u"MaxLogFileSize");
    ASSERT_EQ(size.status, ERROR_SUCCESS);
    if (c.size_present) {
      EXPECT_EQ(size.Text(), u"big");
    } else {
      ASSERT_EQ(size.type, static_cast<DWORD>(REG_DWORD));
      ASSERT_EQ(size.bytes.size(), 4u);
      // Compares the lowest byte of the little-endian DWORD only, so the check fits a default
      // below 256.
      EXPECT_EQ(size.bytes[0], kDefaultMaxLogFileSize);
    }
  }
  // None of the four calls above may have written the log file name; the next test passes 1 and
  // expects it.
  EXPECT_EQ(ReadPrinterValue(u"LogFileName").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND)) << "flag 0";
}

// The folder is dropped first, then the text after the last "." is replaced. In
// "C:\drivers\x.y\tqdx.gr.DLL" the dot in the folder name plays no part, and "tqdx.gr.DLL" becomes
// "tqdx.gr.log".
TEST_F(RegistrationValuesTest, LogFileNameIsTheGraphicsDllNameWithTheExtensionLog) {
  struct Case {
    std::u16string driver_path;
    std::u16string log_name;
  } cases[] = {
      {u"tqdxgr.dll", u"tqdxgr.log"},
      {u"C:\\drivers\\x.y\\tqdx.gr.DLL", u"tqdx.gr.log"},
      {u"C:\\drivers\\tqdxgr", u"log"},  // no "." in the name: only the extension is left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver_path.begin(), c.driver_path.end()));
    // The driver must be recorded again before the call, because the log name is derived from the
    // recorded path.
    SetDriverPath(c.driver_path);
    ASSERT_EQ(SetupPrintLogName(1, context_), 1);
    const StoredValue value = ReadPrinterValue(u"LogFileName");
    ASSERT_EQ(value.status, static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value.bytes.size(), (c.log_name.size() + 1) * sizeof(char16_t)) << "the NUL is counted";
    EXPECT_EQ(value.Text(), c.log_name);
  }
}

TEST_F(RegistrationValuesTest, DriverFileValuesAndNames) {
  // The ED file name comes from the driver data ini, cut to 25 characters.
  WriteIniString(u"DriversFileName", u"DriverEDFileName", u"abcdefghijklmnopqrstuvwxyz0123.dll",
                 GetDriverDataFilePath(context_));
  EXPECT_EQ(WriteDriverFileValues(printer_, context_), 1);
  struct Expect {
    const char16_t* value;
    std::u16string text;
    bool with_nul;
  } expected[] = {
      {u"SPLUserModePrinterDriver", u"tqdxres.DLL", false},
      {u"DriverIniFileName", u"tqdxcfg.ini", false},
      {u"DriverGRFileName", u"tqdxgr.dll", true},
      {u"DriverEDFileName", u"abcdefghijklmnopqrstuvwxy", true},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(std::string(e.text.begin(), e.text.end()));
    const StoredValue value = ReadPrinterValue(e.value);
    ASSERT_EQ(value.status, static_cast<LONG>(ERROR_SUCCESS));
    // Text() hides the terminator, so the byte count tells the two forms apart. "tqdxcfg.ini"
    // takes 11 * 2 = 22 bytes without a NUL, "tqdxgr.dll" (10 + 1) * 2 = 22 with one.
    EXPECT_EQ(value.bytes.size(), (e.text.size() + (e.with_nul ? 1 : 0)) * sizeof(char16_t));
    EXPECT_EQ(value.Text(), e.text);
  }

  EXPECT_EQ(WriteDriverNameValue(printer_), 1);
  EXPECT_EQ(ReadPrinterValue(u"DriverName").Text(), tqdx::test::kTestDriverName);
  EXPECT_EQ(WriteHelpFileNameValue(context_), 1);
  EXPECT_EQ(ReadPrinterValue(u"HelpFileName").Text(), u"TQDXUS.CHM");
  WCHAR small[4] = {};
  EXPECT_EQ(GetDriverHelpFileName(nullptr, small, 4, context_), 0) << "the name does not fit";
  WCHAR name[MAX_PATH] = {};
  EXPECT_EQ(GetDriverFileName(nullptr, name, MAX_PATH, context_), 1);
  EXPECT_EQ(std::u16string(name), u"tqdxgr.dll");
}

TEST_F(RegistrationValuesTest, RecordedPrinterNameRoundTripsAndATooLongOneIsMissing) {
  ASSERT_EQ(WritePrinterNameValue(printer_), 1);
  WCHAR name[kRecordedPrinterNameChars] = {};
  ASSERT_EQ(ReadPrinterNameValue(printer_, name), 1);
  EXPECT_EQ(std::u16string(name), kPrinter);
  EXPECT_EQ(ReadPrinterNameValue(printer_, nullptr), 0);
  // Cleared first, so that the name found afterwards can only have come from the printer data.
  context_->state->printer_name[0] = 0;
  ASSERT_EQ(LoadPrinterNameValue(printer_, nullptr, context_), 1);
  EXPECT_EQ(std::u16string(context_->state->printer_name), kPrinter);

  // 261 characters without a NUL: longer than the 522-byte read.
  const std::u16string too_long(261, u'n');
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TQDXPrinterName"), REG_SZ,
                  reinterpret_cast<BYTE*>(const_cast<char16_t*>(too_long.c_str())), 262 * sizeof(char16_t));
  // The value stored above takes 262 * 2 = 524 bytes, two more than the read allows, and is
  // refused as a whole instead of being cut.
  EXPECT_EQ(ReadPrinterNameValue(printer_, name), 0);
  // Exactly 261 characters without a NUL still ends inside the buffer.
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TQDXPrinterName"), REG_SZ,
                  reinterpret_cast<BYTE*>(const_cast<char16_t*>(too_long.c_str())), 261 * sizeof(char16_t));
  ASSERT_EQ(ReadPrinterNameValue(printer_, name), 1);
  // The 261 characters fill all 522 bytes, and the last one gives way to the terminator, which
  // leaves 260.
  EXPECT_EQ(std::u16string(name).size(), 260u);
}

TEST_F(RegistrationValuesTest, PermissionProbeNeedsTheRightToChangePrinterData) {
  const DWORD one = 1;
  EXPECT_EQ(WritePermissionValue(printer_, &one, sizeof(one)), 1);
  // Asks for the right to print only. Both handles refer to the same printer, so the refusal below
  // comes from the access of the handle.
  PRINTER_DEFAULTSW user{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE plain = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &plain, &user));
  EXPECT_EQ(WritePermissionValue(plain, &one, sizeof(one)), 0);
  ClosePrinter(plain);
}

// Only the first 16 bits decide. The bytes 1, 0, 1, 0 begin with the unit 1 and enable the switch,
// while the text "1" begins with 0x31, which is 49.
TEST_F(RegistrationValuesTest, SaveDeviceSetupNeedsA16BitOne) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<uint8_t> bytes;
    int32_t enabled;
  } cases[] = {
      {"REG_DWORD 1", REG_DWORD, {1, 0, 0, 0}, 1},
      {"REG_DWORD 0", REG_DWORD, {0, 0, 0, 0}, 0},
      {"REG_DWORD 0x10001 (first unit 1)", REG_DWORD, {1, 0, 1, 0}, 1},
      {"text \"1\"", REG_SZ, {'1', 0, 0, 0}, 0},
  };
  // Has to come before the loop, since the cases write the value and leave it in place.
  EXPECT_EQ(IsSaveDeviceSetupEnabled(context_), 0) << "absent";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteMachine(kCustomSetupKey, u"SaveDeviceSetup", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    EXPECT_EQ(IsSaveDeviceSetupEnabled(context_), c.enabled);
  }
}

TEST_F(RegistrationValuesTest, PluginInstallMarks) {
  constexpr char16_t kJobMerge[] = u"Software\\ORVEX\\Quillbend\\Jobclasp";
  constexpr char16_t kPreview[] = u"Software\\ORVEX\\Quillbend\\Preview";
  EXPECT_EQ(IsPluginInstalled(kPluginJobMerge, context_), 0) << "no key";
  WriteMachineDword(kJobMerge, u"INSTALL_COUNT", 0);
  EXPECT_EQ(IsPluginInstalled(kPluginJobMerge, context_), 0);
  WriteMachineDword(kJobMerge, u"INSTALL_COUNT", 3);
  EXPECT_EQ(IsPluginInstalled(kPluginJobMerge, context_), 1);
  // The first four bytes alone would read as 1, a valid mark, so it is the length that makes this
  // value fail.
  const uint8_t eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  WriteMachine(kJobMerge, u"INSTALL_COUNT", REG_BINARY, eight, sizeof(eight));
  EXPECT_EQ(IsPluginInstalled(kPluginJobMerge, context_), 0) << "longer than 4 bytes";
  WriteMachineDword(kPreview, u"VERSION", 2);
  EXPECT_EQ(IsPluginInstalled(kPluginPreview, context_), 1);
  EXPECT_EQ(IsPluginInstalled(5, context_), 0);

  // The marks as others name them: the key and value of each kind.
  const char16_t* key = nullptr;
  const char16_t* value = nullptr;
  ASSERT_TRUE(GetPluginInstallMark(kPluginJobMerge, &key, &value));
  EXPECT_EQ(std::u16string(key), kJobMerge);
  EXPECT_EQ(std::u16string(value), u"INSTALL_COUNT");
  ASSERT_TRUE(GetPluginInstallMark(kPluginPreview, &key, &value));
  EXPECT_EQ(std::u16string(key), kPreview);
  EXPECT_EQ(std::u16string(value), u"VERSION");
  EXPECT_FALSE(GetPluginInstallMark(5, &key, &value));
  // key and value still hold the results of the Preview call, which shows that a failed lookup
  // leaves its outputs untouched.
  EXPECT_EQ(std::u16string(key), kPreview) << "nothing set for an unknown kind";
}

}  // namespace

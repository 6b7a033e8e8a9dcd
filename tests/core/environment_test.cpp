// The environment tests: Windows version, terminal-server environment, the
// administrator and shell tests, the ANSI character set, the driver id of
// the model, the print-notification component and the HTML Help control.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/store/bidi_state.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/base/machine_root.h"
#include "platform/security/security.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

namespace fs = std::filesystem;

// Sets up a Windows environment piece by piece, calls the environment functions and checks their
// answers. Inputs are version settings, registry values, printer data, INI files and built modules
// copied into the machine root. The test modules take their answers from a registry key and leave
// call counts there, so a test can tell a refused module from one that was asked. Some answers are
// kept for the process, so the fixture clears those caches before and after each test. A test that
// needs a context on a printer calls InstallPrinter first, then Context; TearDown releases both.
constexpr char16_t kPrinter[] = u"Office Printer";
// Each test module has its own subkey here. Traffic runs both ways: tests write the answers the
// module is to give, and read back what it recorded about its calls.
constexpr char16_t kStandInKey[] = u"SOFTWARE\\TQDX StandIn";
// Relative to HKEY_CLASSES_ROOT. The default value of this key holds the path registered for the
// HTML Help control.
constexpr char16_t kHtmlHelpClassKey[] = u"CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";

class EnvironmentTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // Answers kept from an earlier test in the same process would otherwise be returned here,
    // whatever version or module this test sets up.
    ResetEnvironmentCaches();
    InitDriverLocks();
  }
  void TearDown() override {
    // The context was created on the printer handle, so it goes first, while that handle and the
    // driver locks still exist. Both pointers may be null, because many tests create neither.
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    ResetEnvironmentCaches();
    MachineRootTest::TearDown();
  }

  // Defaults to a workstation without suite bits. Each call sets a fresh record, so a suite mask
  // from an earlier call does not carry over.
  static void SetVersion(DWORD major, DWORD minor, BYTE product_type = VER_NT_WORKSTATION, WORD suite_mask = 0) {
    standin::VersionSettings version;
    version.major = major;
    version.minor = minor;
    version.product_type = product_type;
    version.suite_mask = suite_mask;
    standin::SetVersionSettings(version);
  }

  HANDLE InstallPrinter() {
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    EXPECT_NE(printer_, nullptr) << GetLastError();
    return printer_;
  }

  // A names-only context on the printer with a zero-filled working DEVMODE
  // that has the standard section starts.
  DriverContext* Context() {
    // The result is stored in the fixture for TearDown to destroy, so call this once per test; a
    // second call would overwrite the only pointer to the first context.
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    EXPECT_NE(context_, nullptr);
    if (context_ == nullptr) return nullptr;
    context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    // Sections count from 1 but both tables from 0, hence the "- 1". Each start is stored low byte
    // first: a start of 0x0123 would be written as 0x23, then 0x01 in the next byte. Item access
    // on this DEVMODE relies on these starts being in place.
    for (uint32_t section = 1; section <= 3; ++section) {
      context_->devmode[kSectionStartPositions[section - 1]] = static_cast<uint8_t>(kDefaultSectionStarts[section - 1]);
      context_->devmode[kSectionStartPositions[section - 1] + 1] =
          static_cast<uint8_t>(kDefaultSectionStarts[section - 1] >> 8);
    }
    return context_;
  }
  int32_t Item(ItemNumber item) { return static_cast<int32_t>(GetItemValue(context_, item)); }

  // The printer's driver directory (with its trailing "\").
  std::u16string DriverDirectory() {
    BYTE buffer[4096] = {};
    DWORD needed = 0;
    EXPECT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buffer, sizeof(buffer), &needed));
    // pDriverPath points into the local buffer, so the text is copied into a string before the
    // function returns.
    std::u16string path = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pDriverPath;
    // The "+ 1" keeps the backslash: for "C:\x\d.dll" the last one is at index 4, and the first
    // five characters "C:\x\" are returned. Callers append a bare file name.
    return path.substr(0, path.rfind(u'\\') + 1);
  }

  // Copies a built module into the machine root under a Windows path.
  void InstallModule(const char* built, const std::u16string& windows_path) {
    std::string target = HostPath(windows_path);
    // copy_file does not create directories, so the parents must exist first. An existing target
    // is replaced, which lets a test swap the module behind a name.
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
  }

  // Creating a key that already exists just opens it, so changing an answer leaves the module's
  // call counts alone. A failed ASSERT leaves only this helper; the calling test goes on.
  static void SetStandIn(const char16_t* module, const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    std::u16string path = std::u16string(kStandInKey) + u"\\" + module;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
  }
  // A missing key or value reads as 0, which is what a module that was never called looks like.
  // Tests compare with absolute numbers, so they rely on no counts being left from an earlier
  // test.
  static DWORD StandInCount(const char16_t* module, const char16_t* name) {
    HKEY key = nullptr;
    std::u16string path = std::u16string(kStandInKey) + u"\\" + module;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
  }
  static std::u16string StandInText(const char16_t* module, const char16_t* name) {
    HKEY key = nullptr;
    std::u16string path = std::u16string(kStandInKey) + u"\\" + module;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"";
    char16_t text[MAX_PATH] = {};
    // One character is held back from the size, so the zero-filled buffer stays terminated even if
    // the stored text has no final zero.
    DWORD size = sizeof(text) - sizeof(char16_t);
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return text;
  }

  // Owned by the fixture and closed in TearDown. It stays null in tests that do not install a
  // printer.
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

// Character sets.

TEST_F(EnvironmentTest, CharsetCodesFollowTheCodePageTable) {
  struct Row {
    UINT code_page;
    int32_t code;
  };
  // 949 and 1361 share code 13, so a code cannot be turned back into a single code page. Code
  // pages without an entry give 0, the same as code page 0.
  const Row rows[] = {
      {932, 1},  {1252, 2},  {1250, 3},  {1253, 4},  {1251, 5}, {1254, 6}, {1257, 7}, {936, 8},
      {950, 9},  {1255, 10}, {1256, 11}, {874, 12},
      {949, 13},  // Hangul
      {1361, 13}, // Johab
      {1258, 0},  // Vietnamese: a character set without a code
      {437, 0},   {65001, 0}, {0, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(CharsetCodeOfCodePage(row.code_page), row.code) << row.code_page;
}

// There is no cache reset between the two checks, so the code page has to be read again at each
// call. The first check relies on a starting code page that maps to 2, which is 1252 in the table
// above.
TEST_F(EnvironmentTest, AnsiCharsetCodeFollowsTheSystemCodePage) {
  EXPECT_EQ(GetAnsiCharsetCode(), 2);
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  EXPECT_EQ(GetAnsiCharsetCode(), 1);
}

// Versions.

TEST_F(EnvironmentTest, VersionTests) {
  struct Row {
    DWORD major, minor;
    BYTE product;
    int32_t v5, v6, server, before_sp4;
  };
  // The stand-in reports no service pack, so version 5.0 is always "before
  // service pack 4".
  const Row rows[] = {
      {4, 0, VER_NT_WORKSTATION, 0, 0, 0, 0},  {5, 0, VER_NT_SERVER, 1, 0, 0, 1},
      {5, 1, VER_NT_WORKSTATION, 1, 0, 0, 0},  {5, 1, VER_NT_SERVER, 1, 0, 0, 0},
      {5, 2, VER_NT_WORKSTATION, 1, 0, 0, 0},  {5, 2, VER_NT_SERVER, 1, 0, 1, 0},
      {5, 2, VER_NT_DOMAIN_CONTROLLER, 1, 0, 1, 0}, {6, 0, VER_NT_WORKSTATION, 1, 1, 1, 0},
      {10, 0, VER_NT_WORKSTATION, 1, 1, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.major << "." << row.minor << " type " << int(row.product));
    // Needed in each pass: the first row's 0 for version 5 would otherwise be kept and returned
    // for every later row.
    ResetEnvironmentCaches();
    SetVersion(row.major, row.minor, row.product);
    EXPECT_EQ(IsOsVersion5OrLater(), row.v5);
    EXPECT_EQ(IsOsVersion6OrLater(), row.v6);
    // Version 5.2 counts only as a server or domain controller, while from 6.0 on a workstation
    // counts too. So 5.2 gives 0 for a workstation and 1 for a server, and 5.1 gives 0 even for a
    // server.
    EXPECT_EQ(IsServerOrLaterOs(), row.server);
    EXPECT_EQ(IsWindows2000BeforeSp4(), row.before_sp4);
    EXPECT_EQ(IsWindows2000Sp4(), 0);
    EXPECT_EQ(IsWin9xPlatform(), 0);
  }
}

TEST_F(EnvironmentTest, Version5AnswerIsKeptForTheProcess) {
  SetVersion(4, 0);
  EXPECT_EQ(IsOsVersion5OrLater(), 0);
  SetVersion(10, 0);
  // A kept 0 holds as firmly as a kept 1, so "not asked yet" has to be told apart from the answer
  // 0.
  EXPECT_EQ(IsOsVersion5OrLater(), 0);
  EXPECT_EQ(IsOsVersion6OrLater(), 1);  // not cached
  ResetEnvironmentCaches();
  EXPECT_EQ(IsOsVersion5OrLater(), 1);
}

// Terminal-server environment.

TEST_F(EnvironmentTest, SharedEnvironmentFromTheSuiteBeforeServerVersionsOrWithoutPrinter) {
  InstallPrinter();
  InstallModule(TQDX_QV00C150_PATH, DriverDirectory() + u"QV00C150.dll");
  // The module would say "not shared" while the suite bit says "shared", so the 1 expected below
  // can only come from the suite mask.
  SetStandIn(u"QV00C150", u"Answer", 0);
  SetVersion(5, 1, VER_NT_WORKSTATION, VER_SUITE_TERMINAL);
  EXPECT_EQ(IsSharedEnvironment(printer_), 1);
  // 5.2 as a workstation is still before the server versions, so the suite mask decides, and it is
  // now empty.
  SetVersion(5, 2, VER_NT_WORKSTATION, 0);
  EXPECT_EQ(IsSharedEnvironment(printer_), 0);
  // This version would normally ask the test DLL, but without a printer there is no driver
  // directory to load it from, so the suite bit decides again.
  SetVersion(10, 0, VER_NT_SERVER, VER_SUITE_TERMINAL);
  EXPECT_EQ(IsSharedEnvironment(nullptr), 1);
  EXPECT_EQ(StandInCount(u"QV00C150", u"Calls"), 0u);  // the test DLL was never asked
}

TEST_F(EnvironmentTest, SharedEnvironmentOnServerVersionsComesOnlyFromTheTestDll) {
  InstallPrinter();
  SetVersion(5, 2, VER_NT_SERVER, VER_SUITE_TERMINAL);
  EXPECT_EQ(IsSharedEnvironment(printer_), 0);  // no test DLL: 0 even on a terminal server

  InstallModule(TQDX_QV00C150_PATH, DriverDirectory() + u"QV00C150.dll");
  struct Row {
    DWORD answer;
    int32_t shared;
  };
  // Only an answer of exactly 1 means shared. The 2 would pass a plain non-zero test, yet must
  // give 0.
  for (const Row& row : {Row{1, 1}, Row{0, 0}, Row{2, 0}}) {
    SetStandIn(u"QV00C150", u"Answer", row.answer);
    EXPECT_EQ(IsSharedEnvironment(printer_), row.shared) << row.answer;
  }
  SetVersion(10, 0, VER_NT_WORKSTATION, 0);
  SetStandIn(u"QV00C150", u"Answer", 1);
  EXPECT_EQ(IsSharedEnvironment(printer_), 1);
  // Three calls from the loop and one for version 10.0. The first check ran before the DLL was
  // installed, so it is not counted.
  EXPECT_EQ(StandInCount(u"QV00C150", u"Calls"), 4u);
  // Each test loads and frees the DLL again.
  EXPECT_EQ(GetModuleHandleW((DriverDirectory() + u"QV00C150.dll").c_str()), nullptr);
}

TEST_F(EnvironmentTest, SharedEnvironmentIsAskedOncePerProcess) {
  InstallPrinter();
  InstallModule(TQDX_QV00C150_PATH, DriverDirectory() + u"QV00C150.dll");
  SetVersion(10, 0);
  SetStandIn(u"QV00C150", u"Answer", 1);
  EXPECT_EQ(IsSharedEnvironmentCached(printer_), 1);
  SetStandIn(u"QV00C150", u"Answer", 0);
  // The answer is now 0, but the kept 1 is returned and the DLL is not called again. The uncached
  // function below does ask again and sees the 0.
  EXPECT_EQ(IsSharedEnvironmentCached(printer_), 1);
  EXPECT_EQ(StandInCount(u"QV00C150", u"Calls"), 1u);
  EXPECT_EQ(IsSharedEnvironment(printer_), 0);
}

// Administrator and shell.

TEST_F(EnvironmentTest, AdministratorTests) {
  InstallPrinter();
  // Created without a printer and held outside the fixture, so the test destroys it itself at the
  // end.
  DriverContext* assume_admin =
      CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly | kContextAssumeAdministrator,
                          kModeEntryPoint, 0, nullptr);
  ASSERT_NE(assume_admin, nullptr);
  DriverContext* tested = Context();
  ASSERT_NE(tested, nullptr);
  for (auto role : {standin::CallerRole::Administrator, standin::CallerRole::User}) {
    standin::SetCallerRole(role);
    const int32_t admin = role == standin::CallerRole::Administrator ? 1 : 0;
    EXPECT_EQ(IsUserAdmin(), admin);
    EXPECT_EQ(IsAdminForContext(nullptr), admin);
    EXPECT_EQ(IsAdminForContext(tested), admin);
    // The flag on the context overrides the real role: this stays 1 in the pass where the caller
    // is a plain user and the other three checks give 0.
    EXPECT_EQ(IsAdminForContext(assume_admin), 1);
  }
  standin::SetCallerRole(standin::CallerRole::Administrator);
  DestroyDriverContext(assume_admin, kReleaseFree);
}

// A spooler thread serving a client tests the process's own identity and
// still serves the same client afterwards.
TEST_F(EnvironmentTest, AdministratorTestKeepsTheThreadsClient) {
  standin::ImpersonateUser(u"Client", false);
  // The process is an administrator and the client is not, so a 1 shows that the thread's client
  // was set aside for the test. The second half swaps the two roles and expects 0.
  EXPECT_EQ(IsUserAdmin(), 1);
  HANDLE token = nullptr;
  // Opening a thread token succeeds only while the thread impersonates someone, so this would fail
  // if the administrator test had dropped the client without putting it back.
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  CloseHandle(token);
  RevertToSelf();
  standin::SetCallerRole(standin::CallerRole::User);
  standin::ImpersonateUser(u"Administrator", true);
  EXPECT_EQ(IsUserAdmin(), 0);
  EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  CloseHandle(token);
  RevertToSelf();
  standin::SetCallerRole(standin::CallerRole::Administrator);
}

TEST_F(EnvironmentTest, AdminChangeNeedsAFourByteNonZeroValue) {
  InstallPrinter();
  // A marker that must survive the first call: when the printer data is absent, the caller's
  // variable is left untouched.
  DWORD value = 77;
  EXPECT_EQ(IsAdminChangeSet(printer_, &value), 0);  // absent
  EXPECT_EQ(value, 77u);
  struct Row {
    DWORD type;
    // Built from a list rather than a C string, so zero bytes count: {5, 0, 0, 0} has size 4, and
    // that size is passed on as the data length.
    std::basic_string<BYTE> data;
    int32_t set;
  };
  // The two REG_BINARY rows start with a 1, so they would read as non-zero if their length were
  // ignored. Their 0 comes from the length of 2 or 5 bytes.
  const Row rows[] = {
      {REG_DWORD, {5, 0, 0, 0}, 1},
      {REG_DWORD, {0, 0, 0, 0}, 0},
      {REG_BINARY, {1, 0}, 0},           // too short
      {REG_BINARY, {1, 0, 0, 0, 0}, 0},  // too long
  };
  for (const Row& row : rows) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"AdminChange"), row.type, const_cast<BYTE*>(row.data.data()),
                              static_cast<DWORD>(row.data.size())),
              ERROR_SUCCESS);
    EXPECT_EQ(IsAdminChangeSet(printer_, &value), row.set) << row.data.size();
  }
  // Neither the printer nor the output pointer is required; without them the answer is 0.
  EXPECT_EQ(IsAdminChangeSet(nullptr, nullptr), 0);
}

TEST_F(EnvironmentTest, ExplorerProcessIsTheWindowsDirectorysExplorer) {
  struct Row {
    const char16_t* image;
    int32_t explorer;
  };
  const std::u16string windows = standin::WindowsDirectoryPath();
  const std::u16string upper = u"C:\\WINDOWS\\EXPLORER.EXE";
  // The whole path has to match, without regard to case: the right name in system32 fails, and so
  // does the right path with a longer name, while the upper-case spelling passes.
  const Row rows[] = {
      {u"C:\\Windows\\system32\\spoolsv.exe", 0},
      {u"C:\\Windows\\system32\\explorer.exe", 0},
      {u"C:\\Windows\\explorer.exe.bak", 0},
      {upper.c_str(), 1},
  };
  // The rows spell the directory out, so they make sense only while the Windows directory is this
  // one.
  ASSERT_EQ(windows, u"C:\\Windows");
  for (const Row& row : rows) {
    standin::SetProcessImagePath(row.image);
    // The message narrows the first 20 characters of the path. The shortest row has 23; a new row
    // with fewer than 20 would be read past its end.
    EXPECT_EQ(IsExplorerProcess(), row.explorer) << std::string(row.image, row.image + 20);
  }
}

// The model's driver id.

TEST_F(EnvironmentTest, DriverIdComesFromTheModelSectionOfTheDriverDataIni) {
  InstallPrinter();
  ASSERT_NE(Context(), nullptr);
  const std::string ini = HostPath(DriverDirectory() + u"tqdxcfg2.ini");
  // Starts from a non-zero id, so the 0 below shows that the item was written and not just left
  // alone.
  SetItemValue(context_, items::tdmDriverID, 5);
  LoadDriverId(context_);
  EXPECT_EQ(Item(items::tdmDriverID), 0);  // no data ini

  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. The other section comes first with a different id, so taking the first DriverID in the
  // file would give 9 instead of 123.
  std::ofstream(ini) << "[Other]\r\nDriverID=9\r\n[TQDX Office 4500]\r\nDriverID=123\r\n";
  LoadDriverId(context_);
  EXPECT_EQ(Item(items::tdmDriverID), 123);  // a one-byte item

  // Opening the stream again empties the file. The model's section now exists without the key, and
  // the id must fall from 123 to 0 rather than keep its old value.
  std::ofstream(ini) << "[TQDX Office 4500]\r\nOther=1\r\n";
  LoadDriverId(context_);
  EXPECT_EQ(Item(items::tdmDriverID), 0);
}

TEST_F(EnvironmentTest, DriverIdIsZeroWithoutAPrinter) {
  context_ = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  ASSERT_NE(context_, nullptr);
  context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
  for (uint32_t section = 1; section <= 3; ++section) {
    context_->devmode[kSectionStartPositions[section - 1]] = static_cast<uint8_t>(kDefaultSectionStarts[section - 1]);
    context_->devmode[kSectionStartPositions[section - 1] + 1] =
        static_cast<uint8_t>(kDefaultSectionStarts[section - 1] >> 8);
  }
  SetItemValue(context_, items::tdmDriverID, 5);
  LoadDriverId(context_);
  EXPECT_EQ(Item(items::tdmDriverID), 0);
  // There is nothing to check afterwards; a null context just has to be accepted.
  LoadDriverId(nullptr);
}

// The graphics DLL's bidirectional byte.

TEST_F(EnvironmentTest, BiDirectFollowsTheBidiIniOrThePrinterData) {
  InstallPrinter();
  ASSERT_NE(Context(), nullptr);
  WCHAR ini[MAX_PATH] = {};
  ASSERT_NE(BuildDataRootPath(ini, MAX_PATH, u"QV00C171.ini", context_)[0], 0);
  const std::string host_ini = HostPath(ini);
  // An output stream does not create directories. Without this the writes below would fail
  // silently and each row would behave as if it had no key.
  fs::create_directories(fs::path(host_ini).parent_path());
  struct Row {
    int32_t server_client_mode;
    const char* ini_flag;  // null: no key
    DWORD ex_flag;
    int32_t bidirect;
  };
  // In the row {1, "0", 3, 1} the INI file says 0, but server-client mode goes to the printer
  // data, where 3 has bit 0 set, so the result is 1. In {0, nullptr, 2, 0} bit 0 of 2 is clear, so
  // the result is 0.
  const Row rows[] = {
      {0, nullptr, 1, 1}, {0, nullptr, 2, 0},  // no key: bit 0 of "BidiExFlag"
      {0, "1", 0, 1},     {0, "0", 1, 0},      // the key decides
      {1, "1", 0, 0},     {1, "0", 3, 1},      // server-client mode: printer data
      {0, "7", 0, 0},                          // 7 reads as no key
  };
  for (const Row& row : rows) {
    // Rewrites the file for each row. A null flag leaves the printer's section in place but
    // without the key, so the fallback is tested on a missing key, not a missing section.
    std::ofstream(host_ini) << "[" << "Office Printer" << "]\r\n"
                            << (row.ini_flag != nullptr ? std::string("BidiFlag=") + row.ini_flag : "") << "\r\n";
    DWORD ex = row.ex_flag;
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"BidiExFlag"), REG_DWORD, reinterpret_cast<BYTE*>(&ex),
                              sizeof(ex)),
              ERROR_SUCCESS);
    SetItemValue(context_, items::tdmServerClientMode, row.server_client_mode);
    // Presets the opposite of the expected value, so a call that leaves the item alone fails the
    // row.
    SetItemValue(context_, items::tdmBiDirect, 1 - row.bidirect);
    SetBiDirectFromBidiState(context_);
    EXPECT_EQ(Item(items::tdmBiDirect), row.bidirect)
        << row.server_client_mode << " " << (row.ini_flag ? row.ini_flag : "-") << " " << row.ex_flag;
  }
}

// Print notification.

class PrintNotificationTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    InstallPrinter();
    ASSERT_NE(Context(), nullptr);
    // All four items start at 1: a 0 later on shows that the query wrote the item, and a 1 in the
    // last two can mean that it was left alone.
    for (ItemNumber item : kItems) SetItemValue(context_, item, 1);
  }
  // Another module can be passed in to stand under the component's name, which is how a file
  // without the required functions is tested.
  void InstallComponent(const char* built = TQDX_ZXPNINF_PATH) {
    InstallModule(built, standin::SystemDirectoryPath() + u"\\ZXPNInf.dll");
  }
  // Items 564, 565, 532, 533 in that order.
  std::vector<int32_t> Items() {
    std::vector<int32_t> values;
    for (ItemNumber item : kItems) values.push_back(Item(item));
    return values;
  }
  // The order matters: expected lists are compared by position, the two support items first, then
  // the two values, with job complete before job error in each pair.
  static constexpr ItemNumber kItems[] = {items::tdmSupportFunc2SelectJobComplete,
                                          items::tdmSupportFunc2SelectJobErr, items::tdmFunc2SelectJobComplete,
                                          items::tdmFunc2SelectJobErr};
};

TEST_F(PrintNotificationTest, WithoutTheComponentNothingIsSupported) {
  QueryPrintNotification(context_, 0);
  // The support items are cleared, but the values keep their 1; an absent component does not
  // change what was selected.
  EXPECT_EQ(Items(), (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST_F(PrintNotificationTest, ComponentWithoutBothFunctionsCountsAsAbsent) {
  InstallComponent(TQDX_QV00C150_PATH);
  QueryPrintNotification(context_, 0);
  EXPECT_EQ(Items(), (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST_F(PrintNotificationTest, CapabilitiesAndValuesSetTheirItems) {
  InstallComponent();
  struct Row {
    DWORD capability_status, capabilities, value_status, values, flags;
    std::vector<int32_t> items;
  };
  // Bit 0 is job complete and bit 1 is job error, in both masks. The first row has capabilities 3,
  // so both are supported, and values 2, so complete becomes 0 and error 1: {1, 1, 0, 1}. A
  // non-zero status means that the call failed.
  const Row rows[] = {
      {0, 3, 0, 2, 0, {1, 1, 0, 1}},
      {0, 1, 0, 1, 0, {1, 0, 1, 0}},
      {0, 2, 0, 0xFFFFFFFC, 0, {0, 1, 0, 0}},  // only bits 0 and 1 count
      {0, 0, 5, 3, 0, {0, 0, 1, 1}},           // the value call failed: values stay
      {0, 3, 0, 0, kPrintNotificationCapabilityOnly, {1, 1, 1, 1}},
      {1, 3, 0, 0, 0, {0, 0, 1, 1}},           // the capability call failed
  };
  for (const Row& row : rows) {
    // Set back for each row, because several rows expect untouched values to read 1 and the row
    // before may have cleared them.
    for (ItemNumber item : kItems) SetItemValue(context_, item, 1);
    SetStandIn(u"ZXPNInf", u"CapabilityStatus", row.capability_status);
    SetStandIn(u"ZXPNInf", u"Capabilities", row.capabilities);
    SetStandIn(u"ZXPNInf", u"ValueStatus", row.value_status);
    SetStandIn(u"ZXPNInf", u"Values", row.values);
    QueryPrintNotification(context_, row.flags);
    EXPECT_EQ(Items(), row.items) << row.capabilities << " " << row.values << " flags " << row.flags;
  }
  // The value function is not asked with flag bit 0, nor after a failed
  // capability call.
  EXPECT_EQ(StandInCount(u"ZXPNInf", u"CapabilityCalls"), 6u);
  // Six rows, less the capability-only row and the row whose capability call failed. The row whose
  // value call failed still counts, since the function was called.
  EXPECT_EQ(StandInCount(u"ZXPNInf", u"ValueCalls"), 4u);
  EXPECT_EQ(StandInText(u"ZXPNInf", u"LastPrinter"), kPrinter);
  // The component is released after each query and does not stay loaded.
  EXPECT_EQ(GetModuleHandleW((standin::SystemDirectoryPath() + u"\\ZXPNInf.dll").c_str()), nullptr);
}

TEST_F(PrintNotificationTest, ComponentIsTakenOnlyFromTheSystemDirectory) {
  InstallModule(TQDX_ZXPNINF_PATH, standin::WindowsDirectoryPath() + u"\\ZXPNInf.dll");
  InstallModule(TQDX_ZXPNINF_PATH, DriverDirectory() + u"ZXPNInf.dll");
  QueryPrintNotification(context_, 0);
  EXPECT_EQ(Items(), (std::vector<int32_t>{0, 0, 1, 1}));
  // Tells "never loaded" apart from "loaded but failed", which would give the same four item
  // values.
  EXPECT_EQ(StandInCount(u"ZXPNInf", u"CapabilityCalls"), 0u);
}

// HTML Help control.

class HtmlHelpTest : public EnvironmentTest {
 protected:
  static void Register(const std::u16string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kHtmlHelpClassKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The null name writes the key's default value. The size is in bytes and includes the final
    // zero: a path of 10 characters is stored as 22 bytes.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  static std::u16string SystemPath(const char16_t* name) { return standin::SystemDirectoryPath() + u"\\" + name; }
  // Asks by full path, so a module of the same name loaded from another directory does not count.
  // The lookup adds no reference and so does not keep the module loaded.
  static bool Loaded(const std::u16string& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

  // An arbitrary handle value, not a created window. The tests only compare it with what
  // CallHtmlHelp returns: this value on success, null on failure.
  HWND window_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
};

TEST_F(HtmlHelpTest, ControlIsLoadedOnceFromTheSystemDirectory) {
  InstallModule(TQDX_HHCTRL_PATH, SystemPath(u"hhctrl.ocx"));
  EXPECT_EQ(CallHtmlHelp(window_, u"TQDXUS.CHM::/a.htm", 0, 0), window_);
  EXPECT_EQ(CallHtmlHelp(window_, u"TQDXUS.CHM", 15, 0), window_);
  EXPECT_EQ(StandInCount(u"hhctrl", u"Calls"), 2u);
  EXPECT_EQ(StandInCount(u"hhctrl", u"LastCommand"), 15u);
  // Unlike the print-notification component, the control stays loaded after the calls.
  EXPECT_TRUE(Loaded(SystemPath(u"hhctrl.ocx")));
}

TEST_F(HtmlHelpTest, RegisteredNameIsLoadedFromTheSystemDirectory) {
  // The system directory gets no hhctrl.ocx in this test, so a successful call shows that the
  // registered name was used.
  InstallModule(TQDX_HHCTRL_PATH, SystemPath(u"helpctl.ocx"));
  Register(u"C:\\Windows\\system32\\helpctl.ocx");
  EXPECT_EQ(CallHtmlHelp(window_, u"x.chm", 0, 0), window_);
  EXPECT_TRUE(Loaded(SystemPath(u"helpctl.ocx")));
}

TEST_F(HtmlHelpTest, PerUserRegistrationIsRefused) {
  const std::u16string user_copy = u"C:\\Users\\User\\AppData\\Local\\Help\\hhctrl.ocx";
  const std::u16string user_only = u"C:\\Users\\User\\AppData\\Local\\Help\\evil.ocx";
  InstallModule(TQDX_HHCTRL_PATH, user_copy);
  InstallModule(TQDX_HHCTRL_PATH, user_only);

  // Only the user's copies exist: nothing is loaded, and the failure is kept.
  Register(user_only);
  EXPECT_EQ(CallHtmlHelp(window_, u"x.chm", 0, 0), nullptr);
  EXPECT_FALSE(Loaded(user_only));
  InstallModule(TQDX_HHCTRL_PATH, SystemPath(u"hhctrl.ocx"));
  // A usable control is now in the system directory, but the earlier failure is kept until the
  // caches are reset, so the answer is still null and the call count stays 0.
  EXPECT_EQ(CallHtmlHelp(window_, u"x.chm", 0, 0), nullptr);
  EXPECT_EQ(StandInCount(u"hhctrl", u"Calls"), 0u);

  // A registered user path is replaced by the system directory's file of
  // that name; a name the system directory lacks by the standard control.
  for (const std::u16string& registered :
       {user_copy, user_only, std::u16string(u"\\\\server\\share\\hhctrl.ocx"), std::u16string(u"C:evil.ocx"),
        std::u16string(u"..\\..\\Users\\User\\AppData\\Local\\Help\\evil.ocx")}) {
    // Without the reset, the failure kept above would answer in the first pass, and a control kept
    // from one pass would answer for the next registration.
    ResetEnvironmentCaches();
    Register(registered);
    EXPECT_EQ(CallHtmlHelp(window_, u"x.chm", 0, 0), window_) << std::string(registered.begin(), registered.end());
    EXPECT_TRUE(Loaded(SystemPath(u"hhctrl.ocx")));
    EXPECT_FALSE(Loaded(user_copy));
    EXPECT_FALSE(Loaded(user_only));
  }
}

TEST_F(HtmlHelpTest, ControlWithoutTheEntryPointFailsForTheProcess) {
  // A real module under the right name, but without the function that CallHtmlHelp needs, so
  // loading works and the call still fails.
  InstallModule(TQDX_QV00C150_PATH, SystemPath(u"hhctrl.ocx"));
  EXPECT_EQ(CallHtmlHelp(window_, u"x.chm", 0, 0), nullptr);
  InstallModule(TQDX_HHCTRL_PATH, SystemPath(u"helpctl.ocx"));
  Register(SystemPath(u"helpctl.ocx"));
  // A complete control is now installed and registered, yet the first failure stands because
  // nothing reset the caches.
  EXPECT_EQ(CallHtmlHelp(window_, u"x.chm", 0, 0), nullptr);
}

}  // namespace

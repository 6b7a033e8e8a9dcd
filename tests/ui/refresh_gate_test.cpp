// The refresh gate: the install stamps and their comparison, a
// terminal-server user's own copy of the settings, a client's connection,
// the refresh from the driver package, the correction of a user copy's
// list paths, the shared copy's batch default and a renamed printer.
#include "code64/ui64/entry/refresh_gate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "printer_data.h"
#include "test_printer.h"

namespace {

namespace fs = std::filesystem;
using tqdx::test::DeletePrinterData;
using tqdx::test::kPrinterDataAbsent;
using tqdx::test::PrinterDataText;
using tqdx::test::SetPrinterDataNumber;
using tqdx::test::SetPrinterDataText;

// Doubles as the default section name of Set and Get, since the settings ini keeps a printer's
// keys in a section named after the printer.
constexpr char16_t kPrinter[] = u"Gate Printer";
// Unescaped this reads \\PRINTSRV\Gate Printer. The whole connection name, server part included,
// is also the section the client tests read and write.
constexpr char16_t kConnection[] = u"\\\\PRINTSRV\\Gate Printer";
// The two stamps differ by one second in the last digit. Year-first digits of fixed width make
// text order the same as time order, and both lie in the past, so a stamp taken while a test runs
// compares greater than either.
constexpr char16_t kEarlier[] = u"20240301120000";
constexpr char16_t kLater[] = u"20240301120001";

// Cuts each UTF-16 unit to one char, which is right for ASCII only; it serves the failure message
// of a digit stamp.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// 14 digits of a UTC time, as the stamps hold it.
std::u16string UtcStamp() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  // Six WORD fields print at most five digits each, so 30 characters and the terminator fit
  // whatever the fields hold.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  // The iterator pair widens char to char16_t one by one and leaves the terminator out.
  return std::u16string(digits, digits + 14);
}

// Gives each test a machine root with one installed printer, and reaches the two settings copies
// through Ini(0) and Ini(1). Tests plant keys with Set and files with WriteText, call the gate,
// then read back with Get and Text. The fixture owns both printer handles and the cached printer
// info, so a test must not close or free them.
class RefreshGateTest : public tqdx::test::MachineRootTest {
 protected:
  // The base class goes first because the printer is installed into the root it prepares. If the
  // assertion fails, GoogleTest skips the test body but still runs TearDown, which is why the
  // handles are checked for null there.
  void SetUp() override {
    MachineRootTest::SetUp();
    ResetEnvironmentCaches();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    if (client_ != nullptr) ClosePrinter(client_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    // The version settings are process-wide, so a test that posed as a terminal server has to put
    // them back; the caches are dropped after that, or the next test could still get the old
    // answer.
    standin::SetVersionSettings({});
    ResetEnvironmentCaches();
    MachineRootTest::TearDown();
  }

  // A terminal server: the suite says so on a system before the server
  // versions.
  static void UseSharedEnvironment() {
    // The version settings must change before the caches are reset; the other way round, a value
    // cached in between could outlive the change.
    standin::SetVersionSettings({5, 1, 2600, VER_NT_WORKSTATION, VER_SUITE_TERMINAL});
    ResetEnvironmentCaches();
  }

  // The printer reached as the server PRINTSRV's printer.
  HANDLE OpenConnection() {
    // The spooler functions take a writable string, so the constant is copied into a string whose
    // data() is not const.
    std::u16string name = kConnection;
    EXPECT_TRUE(AddPrinterConnectionW(name.data())) << GetLastError();
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The handle goes straight into client_, where TearDown finds and closes it. Call this once
    // per test, as a second call would overwrite the first handle.
    EXPECT_TRUE(OpenPrinterW(name.data(), &client_, &defaults)) << GetLastError();
    return client_;
  }

  // The settings ini of a place (0 the data root's, 1 the user's) with its
  // folder made.
  std::u16string Ini(int32_t place, HANDLE printer = nullptr) {
    WCHAR path[MAX_PATH] = {};
    // Without an explicit handle the path is that of the installed printer; the client tests pass
    // their connection's handle instead.
    EXPECT_TRUE(BuildSettingsIniPath(path, MAX_PATH, place, printer != nullptr ? printer : printer_));
    // Makes the folder but not the ini itself, so a test can still tell "no copy" from "a copy
    // without a stamp" after asking for the path.
    MakeFolder(FolderOf(path));
    return path;
  }
  std::u16string UserFolder() {
    WCHAR folder[MAX_PATH] = {};
    EXPECT_TRUE(GetUserDataFolder(folder, MAX_PATH));
    MakeFolder(folder);
    return folder;
  }
  std::u16string DataRoot() { return FolderOf(Ini(0)); }
  // Cuts before the last backslash: C:\ServerShare\_tqdx\tqdxcfg.ini gives C:\ServerShare\_tqdx. A
  // path without a backslash comes back whole, because rfind then returns npos.
  static std::u16string FolderOf(const std::u16string& path) { return path.substr(0, path.rfind(u'\\')); }
  // An existing folder is no error for create_directories, so the helpers may call this repeatedly
  // for the same path.
  void MakeFolder(const std::u16string& folder) { fs::create_directories(HostPath(folder)); }

  static void Set(const std::u16string& ini, const char16_t* key, const char16_t* value,
                  const char16_t* section = kPrinter) {
    WriteIniString(section, key, value, ini.c_str());
  }
  static std::u16string Get(const std::u16string& ini, const char16_t* key, const char16_t* section = kPrinter) {
    WCHAR value[256] = {};
    // The default "(none)" marks a missing key, which the tests compare against directly; a key
    // present with an empty value would read as an empty string instead.
    ReadIniString(section, key, u"(none)", value, 256, ini.c_str());
    return value;
  }
  std::string Text(const std::u16string& path) {
    // Binary mode keeps the line ends as they are, so two results can be compared byte for byte. A
    // file that cannot be opened reads as empty text.
    std::ifstream in(HostPath(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteText(const std::u16string& path, const std::string& text) {
    MakeFolder(FolderOf(path));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and the code under test sees its full content. Earlier content is replaced.
    std::ofstream(HostPath(path), std::ios::binary) << text;
  }
  bool Exists(const std::u16string& path) { return fs::exists(HostPath(path)); }

  // The printer's PRINTER_INFO_2, freed with the test.
  const PRINTER_INFO_2W* Info() {
    // Fetched on the first call and kept, so later calls in the same test return the same pointer
    // and don't see changes made to the printer since.
    if (info_ == nullptr) info_.reset(static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer_, 2)));
    return info_.get();
  }

  // The language section the user copies keep their settings version in.
  std::u16string LanguageSection() {
    DriverContext* context = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
    EXPECT_NE(context, nullptr);
    // The code is copied into a string before the context is destroyed, so the result does not
    // depend on the context's lifetime.
    std::u16string code = context != nullptr ? GetContextLanguageCode(context) : u"";
    DestroyDriverContext(context, kReleaseFree);
    return code;
  }

  // A section of `keys` keys of 24 characters each.
  static std::string LongSection(const char* name, int keys) {
    std::string text = std::string("[") + name + "]\r\n";
    char line[64];
    for (int i = 0; i < keys; ++i) {
      // Each line is 27 bytes: 8 for the key, the equals sign, 16 for the value and the line end.
      // 4000 keys thus make 108,000 bytes and 2000 keys 54,000, besides the section header.
      std::snprintf(line, sizeof line, "Key%05d=abcdefghijklmnop\r\n", i);
      text += line;
    }
    return text;
  }

  // The info block lives on the process heap and must go back through HeapFree, not delete.
  // unique_ptr skips the deleter for a null pointer.
  struct HeapDeleter {
    void operator()(void* block) const { HeapFree(GetProcessHeap(), 0, block); }
  };
  HANDLE printer_ = nullptr;
  HANDLE client_ = nullptr;
  std::unique_ptr<PRINTER_INFO_2W, HeapDeleter> info_;
};

// ---------------------------------------------------------------- stamps

TEST_F(RefreshGateTest, StampCodesCompareBothCopiesOverFourteenCharacters) {
  const std::u16string user = Ini(1);
  const std::u16string shared = Ini(0);
  // A null time means the key is not written, and a false copy flag means the file does not exist
  // at all. The comparison has to tell these two situations apart.
  struct Case {
    const char* what;
    bool user_copy;
    const char16_t* user_time;
    bool shared_copy;
    const char16_t* shared_time;
    const char16_t* first_time;
    DWORD admin_change;
    int32_t code;
  };
  // Two rows depend on which check wins. With the user at ...120000 and the first installation at
  // ...120001, a new copy is asked for, although the shared copy is also newer and would otherwise
  // mean a refresh. In the last row the shared stamp has three extra digits: compared whole it
  // would be newer, and with the administrator's change set would give kStampReinitialise, but its
  // first 14 characters equal the user's, hence kStampCurrent.
  const Case cases[] = {
      {"no user copy", false, nullptr, true, kEarlier, nullptr, 0, kStampNewCopy},
      {"a user copy without a stamp, the shared copy without one either", true, nullptr, true, nullptr, nullptr, 0,
       kStampNewCopy},
      {"a user copy older than the first installation", true, kEarlier, true, kLater, kLater, 0, kStampNewCopy},
      {"no shared copy", true, kEarlier, false, nullptr, nullptr, 0, kStampNoShared},
      {"a shared copy without a stamp", true, kEarlier, true, nullptr, nullptr, 0, kStampNoShared},
      {"the user's copy a second later", true, kLater, true, kEarlier, nullptr, 0, kStampCurrent},
      {"both in the same second", true, kEarlier, true, kEarlier, kEarlier, 0, kStampCurrent},
      {"the user's copy a second earlier", true, kEarlier, true, kLater, nullptr, 0, kStampRefresh},
      {"the same, with the administrator's change", true, kEarlier, true, kLater, nullptr, 1, kStampReinitialise},
      {"only fourteen characters count", true, kEarlier, true, u"20240301120000999", nullptr, 1, kStampCurrent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files go first, or a stamp from the previous row would still be there in a row that
    // leaves it out.
    DeleteFileW(user.c_str());
    DeleteFileW(shared.c_str());
    // This key has no part in the comparison; writing it makes the file exist, so a copy without a
    // stamp can be set up.
    if (c.user_copy) Set(user, u"Count", u"0");
    if (c.user_copy && c.user_time != nullptr) Set(user, u"DrvInstTime", c.user_time);
    if (c.shared_copy) Set(shared, u"Count", u"0");
    if (c.shared_copy && c.shared_time != nullptr) Set(shared, u"DrvInstTime", c.shared_time);
    if (c.shared_copy && c.first_time != nullptr) Set(shared, u"DrvFirstInstTime", c.first_time);
    // Written in every row, zero included, so that a 1 from an earlier row does not carry over.
    SetPrinterDataNumber(printer_, u"AdminChange", c.admin_change);
    int32_t code = -1;
    EXPECT_EQ(CompareUserSettingsStamp(printer_, &code, Info()), 1);
    EXPECT_EQ(code, c.code);
    // Reset to a value no row expects, so the second call has to store its own result. It leaves
    // out the printer info and must reach the same code.
    code = -1;
    EXPECT_EQ(CompareUserSettingsStamp(printer_, &code), 1);
    EXPECT_EQ(code, c.code);
  }
  // With nowhere to store the code the comparison reports 0 instead of 1.
  EXPECT_EQ(CompareUserSettingsStamp(printer_, nullptr, Info()), 0);
}

// Stamps are written only on a terminal server, in UTC: a local time would
// misorder them when the clocks go back.
TEST_F(RefreshGateTest, StampsAreUtcAndOnlyWrittenOnATerminalServer) {
  const std::u16string shared = Ini(0);
  // The call returns 1 although nothing is written here, so the return value alone does not tell
  // whether a stamp was made. The file check does, because Ini(0) made just the folder.
  EXPECT_EQ(StampInstall(printer_, kInstallTypeInstallerIni, kStampShared), 1);
  EXPECT_FALSE(Exists(shared));

  const char* kept_zone = std::getenv("TZ");
  // The text is copied at once, because the pointer from getenv may no longer be valid after
  // setenv.
  const std::string kept = kept_zone != nullptr ? kept_zone : "";
  // POSIX zone strings count westward, so -14 means ahead of UTC. A stamp in local time would land
  // 14 hours past the later bound and fail the check below.
  setenv("TZ", "FAR-14", 1);  // fourteen hours ahead of UTC
  tzset();
  UseSharedEnvironment();
  const std::u16string user = Ini(1);
  // The times before and after the call bracket the stamp. Both comparisons allow equality, since
  // all three may fall in the same second.
  const std::u16string before = UtcStamp();
  // The type is stored as 3 below, so the 0x10000 in this argument does not reach the ini.
  EXPECT_EQ(StampInstall(printer_, 0x10000 | kInstallTypeInstallerIni, kStampShared), 1);
  const std::u16string after = UtcStamp();
  // The zone is restored before the assertions, because a failing ASSERT returns from the test at
  // once and would leave the far zone set for the tests that follow.
  if (kept_zone != nullptr) {
    setenv("TZ", kept.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  const std::u16string stamp = Get(shared, u"DrvInstTime");
  // The length is settled first: the text comparisons below stand for time order only while the
  // stamps have the same number of digits.
  ASSERT_EQ(stamp.size(), 14u) << Narrow(stamp);
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(Get(shared, u"DrvInstType"), u"3");
  EXPECT_EQ(Get(shared, u"DrvInstVersion"), u"7.82");
  EXPECT_EQ(Get(shared, u"DrvFirstInstTime"), u"(none)");
  EXPECT_FALSE(Exists(user));

  // kStampFirst writes both times with the same value, while the kStampShared call above left the
  // first installation time absent.
  EXPECT_EQ(StampInstall(printer_, kInstallTypeInitialise, kStampFirst), 1);
  EXPECT_EQ(Get(shared, u"DrvFirstInstTime"), Get(shared, u"DrvInstTime"));
  EXPECT_EQ(Get(shared, u"DrvInstType"), u"1");
  EXPECT_EQ(StampInstall(printer_, kInstallTypeVersion, kStampUser), 1);
  EXPECT_EQ(Get(user, u"DrvInstType"), u"2");
  EXPECT_EQ(Get(user, u"DrvInstTime").size(), 14u);
}

// ---------------------------------------------------------------- terminal server

// What the gate does with a user's copy whose paths were corrected, by the
// stamps and settings versions of both copies.
TEST_F(RefreshGateTest, ATerminalServerUserGetsTheCopyTheStampsAskFor) {
  UseSharedEnvironment();
  const std::u16string shared = Ini(0);
  const std::u16string user = Ini(1);
  const std::u16string language = LanguageSection();
  ASSERT_FALSE(language.empty());
  struct Case {
    const char* what;
    const char16_t* user_time;
    const char16_t* shared_time;
    const char16_t* user_version;  // of the language section
    bool refreshed;                // the user's copy was stamped anew
  };
  // The middle row shows that a newer shared copy is not enough: without a settings version in the
  // user's language section, the user's copy stays as it is. The last row differs from it in that
  // version alone and is refreshed.
  const Case cases[] = {
      {"the user's copy is current", kLater, kEarlier, u"334", false},
      {"a newer shared copy, no settings version in the user's", kEarlier, kLater, nullptr, false},
      {"a newer shared copy of the same version", kEarlier, kLater, u"334", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(user.c_str());
    DeleteFileW(shared.c_str());
    Set(shared, u"DrvInstTime", c.shared_time);
    Set(shared, u"QstVersion", u"334", language.c_str());
    Set(user, u"DrvInstTime", c.user_time);
    // Marks the list paths as already corrected, so the outcome depends on the stamps and versions
    // and not on the path correction.
    Set(user, u"TSIniCorrectDone", u"1");
    if (c.user_version != nullptr) Set(user, u"QstVersion", c.user_version, language.c_str());

    // The gate returns 1 in each row, refreshed or not, so the result has to be read from the ini.
    EXPECT_EQ(RefreshPrinterSetupByHandle(printer_), 1);
    if (c.refreshed) {
      // The planted time is from 2024 and the new stamp is the current time, so "greater" proves
      // that it was written anew.
      EXPECT_GT(Get(user, u"DrvInstTime"), c.user_time);
      EXPECT_EQ(Get(user, u"DrvInstType"), u"1");
      EXPECT_NE(Get(user, u"DrvDefJobMergePath"), u"(none)");
    } else {
      // Not even the stamps change.
      EXPECT_EQ(Get(user, u"DrvInstTime"), c.user_time);
      EXPECT_EQ(Get(user, u"DrvInstType"), u"(none)");
      EXPECT_EQ(Get(user, u"DrvDefJobMergePath"), u"(none)");
    }
    // A refresh goes one way: the shared copy's stamp stays as planted.
    EXPECT_EQ(Get(shared, u"DrvInstTime"), c.shared_time);
  }
}

// A shared copy that was never stamped is stamped first; the user then gets
// a new copy with the list files of the shared copy.
TEST_F(RefreshGateTest, AnUnstampedSharedCopyIsStampedAndTheUserGetsANewCopy) {
  UseSharedEnvironment();
  const std::u16string shared = Ini(0);
  const std::u16string user = Ini(1);
  const std::u16string root = DataRoot();
  const std::u16string folder = UserFolder();
  Set(shared, u"Count", u"2");
  // The entry names a .qst, but the files on disk are user0001.qsd here and fine.qsq for the
  // quality list. The copies are expected under those names, so the extension in the entry does
  // not decide which file is taken.
  Set(shared, u"PresetList0", (root + u"\\user0001.qst").c_str());
  // An entry outside the driver's folders is not copied.
  Set(shared, u"PresetList1", u"C:\\Elsewhere\\user0002.qst");
  Set(shared, u"QualityCount", u"1");
  Set(shared, u"QualityList0", (root + u"\\fine.qst").c_str());
  WriteText(root + u"\\user0001.qsd", "[us]\r\nQstVersion=334\r\n");
  // This file does exist, so its absence from the user's folder later is due to where it lies and
  // not to a missing source.
  WriteText(u"C:\\Elsewhere\\user0002.qsd", "[us]\r\nQstVersion=334\r\n");
  WriteText(root + u"\\fine.qsq", "[Gate Printer]\r\nQstVersion=334\r\n");
  Set(user, u"DrvInstTime", kEarlier);
  Set(user, u"TSIniCorrectDone", u"1");

  EXPECT_EQ(RefreshPrinterSetupByHandle(printer_), 1);
  EXPECT_EQ(Get(shared, u"DrvInstTime").size(), 14u);
  EXPECT_EQ(Get(shared, u"DrvInstType"), u"1");
  EXPECT_EQ(Text(folder + u"\\user0001.qsd"), Text(root + u"\\user0001.qsd"));
  EXPECT_EQ(Text(folder + u"\\fine.qsq"), Text(root + u"\\fine.qsq"));
  EXPECT_FALSE(Exists(folder + u"\\user0002.qsd"));
  EXPECT_GT(Get(user, u"DrvInstTime"), kEarlier);
  // The new user stamp must not be older than the one just given to the shared copy; otherwise the
  // next gate would refresh again.
  int32_t code = -1;
  EXPECT_EQ(CompareUserSettingsStamp(printer_, &code), 1);
  EXPECT_EQ(code, kStampCurrent);
}

// ---------------------------------------------------------------- connections

// A connection never initialised on this machine is initialised for the
// client (the model's defaults mark it done) and stamped with the driver
// version; the next gate finds it done.
TEST_F(RefreshGateTest, AConnectionNeverInitialisedHereIsInitialisedOnce) {
  ASSERT_TRUE(tqdx::test::InstallModelDescription(u"tqdxcfg2.ini", tqdx::test::ModelDataPath("ini/tqdxcfg2.ini")));
  ASSERT_TRUE(tqdx::test::InstallModelDescription(u"TQDX4500.qsb", tqdx::test::ModelDataPath("ini/TQDX4500.qsb")));
  HANDLE client = OpenConnection();
  ASSERT_NE(client, nullptr);
  const std::u16string ini = Ini(0, client);
  // Guards the starting point: if the mark were already there, the checks below would pass without
  // any initialisation.
  ASSERT_EQ(Get(ini, u"BatchInstallDone", kConnection), u"(none)");

  EXPECT_EQ(RefreshPrinterSetupByHandle(client), 1);
  EXPECT_EQ(Get(ini, u"BatchInstallDone", kConnection), u"1");
  EXPECT_EQ(Get(ini, u"DrvInstVersion", kConnection), u"7.82");

  // Done: a second gate does not initialise again.
  Set(ini, u"DrvInstVersion", u"7.82", kConnection);
  // A foreign key makes a rewrite of the section show up. The snapshot is taken after both writes,
  // as they change the file themselves, and the whole text must then survive the second gate.
  Set(ini, u"Marker", u"kept", kConnection);
  const std::string before = Text(ini);
  EXPECT_EQ(RefreshPrinterSetupByHandle(client), 1);
  EXPECT_EQ(Text(ini), before);
}

// A connection initialised by an older driver is refreshed once: its
// "DrvInstVersion" becomes the driver's.
TEST_F(RefreshGateTest, AConnectionOfAnotherDriverVersionIsRefreshed) {
  HANDLE client = OpenConnection();
  ASSERT_NE(client, nullptr);
  const std::u16string ini = Ini(0, client);
  // The mark is set, so this connection counts as initialised and the differing driver version is
  // the one reason left to act.
  Set(ini, u"BatchInstallDone", u"1", kConnection);
  Set(ini, u"DrvInstVersion", u"7.10", kConnection);
  EXPECT_EQ(RefreshPrinterSetupByHandle(client), 1);
  EXPECT_EQ(Get(ini, u"DrvInstVersion", kConnection), u"7.82");
  EXPECT_EQ(Get(ini, u"BatchInstallDone", kConnection), u"1");
}

// A client whose server names no folder of its own for clients goes on
// without any refresh; one that does gets its copy there brought to the
// model's settings version.
TEST_F(RefreshGateTest, AClientRefreshesOnlyFromTheFolderItsServerNames) {
  HANDLE client = OpenConnection();
  ASSERT_NE(client, nullptr);
  const std::u16string ini = Ini(0, client);
  // Mark and driver version are both up to date and just the settings version is one behind, 333
  // against 334. Any change to the file would therefore come from the folder refresh.
  Set(ini, u"BatchInstallDone", u"1", kConnection);
  Set(ini, u"DrvInstVersion", u"7.82", kConnection);
  Set(ini, u"QstVersion", u"333", kConnection);
  const std::string before = Text(ini);
  EXPECT_EQ(RefreshClientFolderSetup(client, nullptr), 1);
  EXPECT_EQ(RefreshPrinterSetupByHandle(client), 1);
  EXPECT_EQ(Text(ini), before);

  // A value that names no existing folder counts as none.
  SetPrinterDataText(printer_, u"_TQDXDirectoryClient", u"C:\\ServerShare");
  EXPECT_EQ(RefreshClientFolderSetup(client, nullptr), 1);
  EXPECT_EQ(Text(ini), before);

  MakeFolder(u"C:\\ServerShare");
  // The same call now yields a path below the server's folder, because the value names a folder
  // that exists. The earlier ini keeps the old path, so both copies can be checked side by side.
  const std::u16string client_ini = Ini(0, client);
  ASSERT_EQ(client_ini, u"C:\\ServerShare\\_tqdx\\tqdxcfg.ini");
  Set(client_ini, u"BatchInstallDone", u"1", kConnection);
  Set(client_ini, u"DrvInstVersion", u"7.82", kConnection);
  Set(client_ini, u"QstVersion", u"333", kConnection);
  EXPECT_EQ(RefreshPrinterSetupByHandle(client), 1);
  EXPECT_EQ(Get(client_ini, u"QstVersion", kConnection), u"334");
  // The client's former copy still says 333: the refresh touched the copy in the server's folder
  // alone.
  EXPECT_EQ(Text(ini), before);
}

// The refresh from the driver package, by the settings version and driver
// version of the copy.
TEST_F(RefreshGateTest, TheDriverPackageRefreshFollowsTheSettingsVersion) {
  const std::u16string ini = DataRoot() + u"\\client.ini";
  struct Case {
    const char* what;
    const char16_t* settings_version;  // null: none
    const char16_t* driver_version;
    const char16_t* marker_after;      // a key the test left: kept unless the copy was refreshed
  };
  // The rows start from different versions but must all end at 334 and 7.82 with the foreign key
  // kept, even where no settings version was present.
  const Case cases[] = {
      {"current settings of this driver", u"334", u"7.82", u"kept"},
      {"an older minor version", u"333", u"7.82", u"kept"},
      {"current settings of another driver", u"334", u"7.10", u"kept"},
      {"no settings version", nullptr, u"7.10", u"kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(ini.c_str());
    Set(ini, u"Marker", u"kept", u"Client Section");
    if (c.settings_version != nullptr) Set(ini, u"QstVersion", c.settings_version, u"Client Section");
    Set(ini, u"DrvInstVersion", c.driver_version, u"Client Section");
    EXPECT_EQ(RefreshFromDriverPackage(printer_, ini.c_str(), u"Client Section"), 1);
    EXPECT_EQ(Get(ini, u"QstVersion", u"Client Section"), u"334");
    EXPECT_EQ(Get(ini, u"DrvInstVersion", u"Client Section"), u"7.82");
    EXPECT_EQ(Get(ini, u"Marker", u"Client Section"), c.marker_after);
  }
  // A bare file name without a folder is turned down with 0.
  EXPECT_EQ(RefreshFromDriverPackage(printer_, u"client.ini", u"Client Section"), 0);
}

// ---------------------------------------------------------------- user copy paths

TEST_F(RefreshGateTest, TheUserCopysListEntriesMoveToTheUsersOwnFiles) {
  const std::u16string user = Ini(1);
  const std::u16string root = DataRoot();
  const std::u16string folder = UserFolder();
  // Ini(1) has made the folder but no file, and the check answers 3 for that.
  EXPECT_EQ(CheckUserIniCorrection(printer_, Info()), 3);  // no user copy

  Set(user, u"Count", u"2");
  Set(user, u"PresetList0", (root + u"\\user0001.qst").c_str());
  Set(user, u"PresetList0Name", u"Shared one");
  // This entry already points into the user's folder, so it has to come through unchanged, and no
  // such file needs to exist for that.
  Set(user, u"PresetList1", (folder + u"\\own.qst").c_str());
  Set(user, u"PresetList1Name", u"Own one");
  Set(user, u"QualityCount", u"1");
  Set(user, u"QualityList0", (root + u"\\fine.qsq").c_str());
  Set(user, u"QualityList0Name", u"Fine");
  // A printer section longer than the first read of a section copy.
  WriteText(root + u"\\user0001.qst", LongSection("Gate Printer", 4000) +
                                           "[condition]\r\nConditionOption0_0=DMTTOPTION_1\r\n"
                                           "[disable]\r\nOther Model=1\r\n[elsewhere]\r\nx=1\r\n");
  WriteText(root + u"\\fine.qsq", "[Gate Printer]\r\nQstVersion=334\r\n[condition]\r\nc=1\r\n");

  // 2 means the copy exists but its paths still need correcting; the correction itself then
  // answers 0 for success.
  EXPECT_EQ(CheckUserIniCorrection(printer_, Info()), 2);
  EXPECT_EQ(CorrectUserIniPaths(printer_, Info()), 0);
  EXPECT_EQ(Get(user, u"PresetList0"), folder + u"\\user0001.qst");
  EXPECT_EQ(Get(user, u"PresetList1"), folder + u"\\own.qst");
  EXPECT_EQ(Get(user, u"QualityList0"), folder + u"\\fine.qsq");
  const std::u16string preset = folder + u"\\user0001.qst";
  EXPECT_EQ(Get(preset, u"Key00000"), u"abcdefghijklmnop");
  // The last of the 4000 keys shows that the long section arrived whole.
  EXPECT_EQ(Get(preset, u"Key03999"), u"abcdefghijklmnop");
  EXPECT_EQ(Get(preset, u"ConditionOption0_0", u"condition"), u"DMTTOPTION_1");
  EXPECT_EQ(Get(preset, u"Other Model", u"disable"), u"1");
  // A preset's copy carries the printer, condition and disable sections and drops others.
  EXPECT_EQ(Get(preset, u"x", u"elsewhere"), u"(none)");
  const std::u16string quality = folder + u"\\fine.qsq";
  EXPECT_EQ(Get(quality, u"QstVersion"), u"334");
  // A quality file is copied more narrowly than a preset: its condition section stays behind.
  EXPECT_EQ(Get(quality, u"c", u"condition"), u"(none)");
  EXPECT_EQ(Get(user, u"TSIniCorrectDone"), u"1");
  // With TSIniCorrectDone set the check turns from 2 to 0, so the correction is not repeated.
  EXPECT_EQ(CheckUserIniCorrection(printer_, Info()), 0);
  EXPECT_EQ(CheckUserIniCorrection(printer_, nullptr), 0);
  EXPECT_EQ(CorrectUserIniPaths(printer_, nullptr), 0);
}

// An entry the correction cannot follow asks for a new copy (3).
TEST_F(RefreshGateTest, AnIncompleteUserListEntryAsksForANewCopy) {
  const std::u16string user = Ini(1);
  const std::u16string root = DataRoot();
  // The source file exists, so the row without a name fails for the missing name and not for a
  // missing file.
  WriteText(root + u"\\user0001.qst", "[Gate Printer]\r\nQstVersion=334\r\n");
  struct Case {
    const char* what;
    std::u16string file;
    bool named;
  };
  // In the last row the final backslash stands before "sub", so what follows it is
  // sub/../../user0001.qst. Appended to the user's folder, the first ".." undoes "sub" and the
  // second climbs to the parent folder.
  const Case cases[] = {
      {"an entry without its name", root + u"\\user0001.qst", false},
      {"an entry without a folder", u"user0001.qst", true},
      {"an empty entry", u"", true},
      {"a name that would leave the user's folder", root + u"\\sub/../../user0001.qst", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(user.c_str());
    Set(user, u"Count", u"1");
    Set(user, u"PresetList0", c.file.c_str());
    if (c.named) Set(user, u"PresetList0Name", u"One");
    // The check still says 2, since it does not see the bad entry; the correction discovers it
    // while following the list and changes the answer to 3.
    EXPECT_EQ(CheckUserIniCorrection(printer_, Info()), 2);
    EXPECT_EQ(CorrectUserIniPaths(printer_, Info()), 3);
    // A failed correction must not leave the done mark, or the copy would later be taken for
    // corrected.
    EXPECT_EQ(Get(user, u"TSIniCorrectDone"), u"(none)");
  }
}

// ---------------------------------------------------------------- batch default

TEST_F(RefreshGateTest, TheSharedCopysBatchDefaultGoesToTheUsersCopy) {
  const std::u16string shared = Ini(0);
  const std::u16string user = Ini(1);
  const std::u16string root = DataRoot();
  const std::u16string folder = UserFolder();
  Set(shared, u"Count", u"1");
  Set(shared, u"PresetList0", (root + u"\\mine.qst").c_str());
  Set(shared, u"PresetList0Name", u"Mine");
  Set(shared, u"PresetList0Comment", u"For letters");
  Set(shared, u"QualityCount", u"1");
  Set(shared, u"QualityList0", (root + u"\\fine.qsq").c_str());
  Set(shared, u"QualityList0Name", u"Fine");
  WriteText(root + u"\\mine.qst", "[Gate Printer]\r\nk=1\r\n[condition]\r\nc=1\r\n[disable]\r\nd=0\r\n");
  WriteText(root + u"\\fine.qsq", "[Gate Printer]\r\nq=1\r\n");

  // Without a batch default nothing is copied.
  EXPECT_EQ(CopyBatchInstQstToUser(printer_, Info()), 0);
  EXPECT_FALSE(Exists(user));
  EXPECT_EQ(CopyBatchInstQstToUser(printer_, nullptr), 0);

  WriteText(root + u"\\batch.qst", "[us]\r\nFreeSizeCount=0\r\n");
  Set(shared, u"BatchInstQst", (root + u"\\batch.qst").c_str());
  EXPECT_EQ(CopyBatchInstQstToUser(printer_, Info()), 0);
  // The batch default goes over word for word and still names the shared folder, whereas the list
  // entries below are pointed at the user's own files.
  EXPECT_EQ(Get(user, u"BatchInstQst"), root + u"\\batch.qst");
  EXPECT_EQ(Get(user, u"Count"), u"1");
  EXPECT_EQ(Get(user, u"PresetList0"), folder + u"\\mine.qst");
  EXPECT_EQ(Get(user, u"PresetList0Name"), u"Mine");
  EXPECT_EQ(Get(user, u"PresetList0Comment"), u"For letters");
  EXPECT_EQ(Get(user, u"QualityCount"), u"1");
  EXPECT_EQ(Get(user, u"QualityList0"), folder + u"\\fine.qsq");
  EXPECT_EQ(Get(user, u"QualityList0Name"), u"Fine");
  EXPECT_EQ(Get(folder + u"\\mine.qst", u"k"), u"1");
  EXPECT_EQ(Get(folder + u"\\mine.qst", u"c", u"condition"), u"1");
  EXPECT_EQ(Get(folder + u"\\mine.qst", u"d", u"disable"), u"0");
  EXPECT_EQ(Get(folder + u"\\fine.qsq", u"q"), u"1");
}

// ---------------------------------------------------------------- rename

TEST_F(RefreshGateTest, ARenamedPrinterTakesItsStoredSettingsAlong) {
  const std::u16string bidi = DataRoot() + u"\\QV00C171.ini";
  struct Case {
    const char* what;
    const char16_t* recorded;  // "TQDXPrinterName"; null: none
    const char16_t* client;    // "ClientName"; null: none
    int32_t handled;
  };
  // A printer never recorded counts as handled because its name gets recorded, though there is no
  // old name to move from. "GATE PRINTER" matches Gate Printer without regard to case, so nothing
  // happens. A client name stops the move even though the recorded name differs.
  const Case cases[] = {
      {"recorded under its old name", u"Old Printer", nullptr, 1},
      {"never recorded", nullptr, nullptr, 1},
      {"recorded in other letters", u"GATE PRINTER", nullptr, 0},
      {"a client's printer", u"Old Printer", u"CLIENT7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(bidi.c_str());
    // The old name's bidirectional state, longer than the first read of a
    // section copy.
    WriteText(bidi, LongSection("Old Printer", 2000));
    // Both values are removed first, since a row with a null column relies on the value being
    // absent.
    DeletePrinterData(printer_, u"TQDXPrinterName");
    DeletePrinterData(printer_, u"ClientName");
    if (c.recorded != nullptr) SetPrinterDataText(printer_, u"TQDXPrinterName", c.recorded);
    if (c.client != nullptr) SetPrinterDataText(printer_, u"ClientName", c.client);

    DriverContext* context = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
    ASSERT_NE(context, nullptr);
    // Path and mode are noted before the call because the rename must leave the context as it
    // found it; the path is held as a string copy.
    const std::u16string settings_ini = GetSettingsIniPath(context);
    const int32_t mode = context->state->mode;
    EXPECT_EQ(ContextHasClientName(context), c.client != nullptr ? 1 : 0);
    EXPECT_EQ(HandlePrinterRename(context), c.handled);
    EXPECT_EQ(context->state->mode, mode);
    EXPECT_EQ(GetSettingsIniPath(context), settings_ini);

    const std::u16string recorded = PrinterDataText(printer_, u"TQDXPrinterName");
    const bool read = recorded != kPrinterDataAbsent;
    // State moves only if the rename was handled and an old name was known; the row without a
    // recorded name is handled but has nothing to move.
    const bool moved = c.handled == 1 && c.recorded != nullptr;
    // The last of the 2000 keys is looked up under the new name, so a section copied in part would
    // fail.
    EXPECT_EQ(Get(bidi, u"Key01999", kPrinter), moved ? u"abcdefghijklmnop" : u"(none)");
    if (c.handled == 1) {
      EXPECT_TRUE(read);
      EXPECT_EQ(recorded, kPrinter);
      // Recorded now: the next open finds nothing to move.
      EXPECT_EQ(HandlePrinterRename(context), 0);
    } else {
      // When the rename is not handled the recorded name stays exactly as it was, different letter
      // case included.
      EXPECT_EQ(read, c.recorded != nullptr);
      if (read) {
        EXPECT_EQ(recorded, c.recorded);
      }
    }
    DestroyDriverContext(context, kReleaseFree);
  }
}

}  // namespace

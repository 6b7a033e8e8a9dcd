// Folders and paths of the driver: the data root and its sources, the
// per-user and profile folders, the context's cached paths and names, the
// path builders, file-name parts, the ini wrappers and the work folder that
// printer data names.
#include <gtest/gtest.h>

#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/registry_values.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/security/security.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// The name has 14 characters, so a copy needs room for 15 with the terminator; the CopyPrinterName
// check with a capacity of 14 depends on that length.
constexpr char16_t kPrinter[] = u"Office Printer";
// Ends with a "\", so tests append a file name directly; kUserDataFolder has none, and tests add
// the separator themselves.
constexpr char16_t kDriverDirectory[] = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
constexpr char16_t kUserDataFolder[] = u"C:\\Users\\User\\AppData\\LocalLow\\_tqdx";

// Copies the text, so a later call cannot change what a test compares. A null pointer becomes an
// empty string, which means a check against u"" passes for both a null answer and an empty one.
std::u16string Text(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// Gives each test a fresh printer and, on demand, one driver context. Tests change the machine
// through the printer data, the driver's registry key and the Windows version, then ask the path
// functions what they make of it.
class PathsTest : public tqdx::test::MachineRootTest {
 protected:
  // The locks are set up before any context can exist, and TearDown deletes them after the context
  // is gone. Resetting the environment caches first keeps an earlier test's answers out of this
  // one.
  void SetUp() override {
    MachineRootTest::SetUp();
    ResetEnvironmentCaches();
    InitDriverLocks();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    // A fatal failure here skips the test body, but TearDown still runs, which is why it checks
    // both pointers for null.
    ASSERT_NE(printer_, nullptr) << GetLastError();
  }
  // Undoes SetUp from the inside out: the context goes while the locks and the printer handle it
  // was made from still exist, then the locks, then the handle. The context is null in a test that
  // never asked for one.
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    // A test may have switched the Windows version, so the caches are emptied again before the
    // next test in the same process.
    ResetEnvironmentCaches();
    MachineRootTest::TearDown();
  }

  // Creates the context on the first call and hands out the same one afterwards, so values it has
  // cached persist through a test. A null answer is not remembered as a failure: the next call
  // tries again.
  DriverContext* Context() {
    if (context_ == nullptr) {
      // Names only means a context without a model description, so tests of resource DLLs open
      // theirs through OpenModelContext instead.
      context_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    }
    return context_;
  }

  // Gives the context a zero-filled working DEVMODE with its section starts.
  void GiveDevmode() {
    DriverContext* context = Context();
    // The context carries the block from here on; the fixture does not free it separately. Call
    // this once per test, since a second call would replace the pointer to the first block.
    context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(context->devmode, nullptr);
    // Zero fill alone would leave the three section starts at 0. Each is stored as 16 bits, low
    // byte first: a start of 0x0123 becomes 0x23 followed by 0x01.
    for (uint32_t section = 0; section < 3; ++section) {
      context->devmode[kSectionStartPositions[section]] = static_cast<uint8_t>(kDefaultSectionStarts[section]);
      context->devmode[kSectionStartPositions[section] + 1] = static_cast<uint8_t>(kDefaultSectionStarts[section] >> 8);
    }
  }

  // The settings start from their defaults, so just the major and minor numbers differ from them.
  // The cache reset must follow, or code that has already asked for the version could keep the old
  // answer.
  static void SetVersion(DWORD major) {
    standin::VersionSettings version;
    version.major = major;
    version.minor = 0;
    standin::SetVersionSettings(version);
    ResetEnvironmentCaches();
  }

  // The size is in bytes and includes the terminator, so an empty value is stored as 2 bytes. A
  // failed assertion leaves this helper but not the test that called it.
  void SetPrinterText(const char16_t* name, const std::u16string& value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())),
                              static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
  }

  // RegCreateKeyW opens the key when it already exists, so a test can call this repeatedly and
  // each call replaces the value under the name.
  static void SetDriverRegistryText(const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kDriverRegistryKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The data root by each of its entry points, which must agree.
  std::u16string DataRoot() {
    // Both buffers start zeroed, so they are valid empty strings even if a call writes nothing.
    WCHAR by_context[MAX_PATH] = {};
    WCHAR by_handle[MAX_PATH] = {};
    const int32_t length = GetConfiguredDataRoot(by_context, MAX_PATH, Context());
    // EXPECT is needed here because the ASSERT macros return without a value, which a function
    // returning a string does not allow.
    EXPECT_EQ(GetConfiguredDataRootByHandle(by_handle, MAX_PATH, printer_), length);
    EXPECT_EQ(Text(by_handle), Text(by_context));
    // The returned length leaves out the terminator.
    EXPECT_EQ(static_cast<size_t>(length), Text(by_context).size());
    return by_context;
  }

  HANDLE printer_ = nullptr;
  // Stays null until a test calls Context().
  DriverContext* context_ = nullptr;
};

// ---------------------------------------------------------------- data root

TEST_F(PathsTest, DataRootComesFromRegistryElseTheSystemDrive) {
  // No printer-data value, no registry value, system directory
  // C:\Windows\system32.
  EXPECT_EQ(DataRoot(), u"C:\\_tqdx");
  WCHAR folder[MAX_PATH] = {};
  // 8 is the length of "C:\_tqdx" without its terminator.
  EXPECT_EQ(GetDataRootFolder(folder, MAX_PATH, Context()), 8);
  EXPECT_EQ(Text(folder), u"C:\\_tqdx");

  SetDriverRegistryText(u"_TQDXDirectory", u"");  // empty: not used
  EXPECT_EQ(DataRoot(), u"C:\\_tqdx");
  // A folder from the registry is used as it stands, with no "\_tqdx" added, unlike a folder
  // published by a server.
  SetDriverRegistryText(u"_TQDXDirectory", u"D:\\Shared\\Driver");
  EXPECT_EQ(DataRoot(), u"D:\\Shared\\Driver");

  // A buffer too small for the folder is emptied.
  WCHAR small[8] = {u'x'};
  // "D:\Shared\Driver" has 16 characters and needs 17 places; even the default "C:\_tqdx" would
  // need 9, so 8 is too few for either.
  EXPECT_EQ(GetConfiguredDataRoot(small, 8, Context()), 0);
  EXPECT_EQ(small[0], 0);

  // Before Windows 2000 the data root is the system directory.
  SetVersion(4);
  // "C:\Windows\system32" has 19 characters. The registry value set above is still there and is
  // passed over, and the same context gives the new answer.
  EXPECT_EQ(GetDataRootFolder(folder, MAX_PATH, Context()), 19);
  EXPECT_EQ(Text(folder), u"C:\\Windows\\system32");
}

TEST_F(PathsTest, RemotePrinterTakesTheFolderItsServerPublishes) {
  // The folder has to exist, because a published folder that is missing is skipped.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\Client", nullptr));
  SetPrinterText(u"_TQDXDirectoryClient", u"%SystemRoot%\\Client");
  // The two sources name different folders, so each result below shows which one was used.
  SetDriverRegistryText(u"_TQDXDirectory", u"D:\\Shared");
  // A local printer does not look at the published folder.
  EXPECT_EQ(DataRoot(), u"D:\\Shared");

  // pServerName is a pointer to writable text, so the name lives in a local string that outlasts
  // the structure. The server name is what makes this printer count as remote.
  std::u16string server = u"\\\\SERVER";
  PRINTER_INFO_2W info{};
  info.pServerName = server.data();
  WCHAR folder[MAX_PATH] = {};
  GetConfiguredDataRootFromInfo(folder, MAX_PATH, printer_, &info);
  EXPECT_EQ(Text(folder), u"C:\\Windows\\Client\\_tqdx");
  // The test printer is a local one; setting the flag makes the existing context take the remote
  // path without installing another printer.
  Context()->state->remote_flag = 1;  // the context's cached remote test
  GetConfiguredDataRoot(folder, MAX_PATH, Context());
  EXPECT_EQ(Text(folder), u"C:\\Windows\\Client\\_tqdx");

  // A published folder that does not exist falls through to the registry.
  SetPrinterText(u"_TQDXDirectoryClient", u"%SystemRoot%\\Gone");
  // The remote flag is still 1, so the published folder is tried first and "D:\Shared" is the
  // answer because "C:\Windows\Gone" was never created.
  GetConfiguredDataRoot(folder, MAX_PATH, Context());
  EXPECT_EQ(Text(folder), u"D:\\Shared");
}

// The function has three answers: 1 for a folder that resolved, 0 for a value that is absent or
// not usable, and -1 when memory runs out.
TEST_F(PathsTest, WorkFolderOfPrinterData) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\Client", nullptr));
  WCHAR folder[MAX_PATH] = {};
  EXPECT_EQ(ResolveWorkFolder(printer_, u"_TQDXDirectoryClient", folder, MAX_PATH), 0);  // absent
  struct Case {
    std::u16string value;
    int32_t result;
    std::u16string folder;
  };
  // A folder path of 213 characters is refused (213 + 47 = 260), one of 212
  // is accepted.
  std::u16string long_folder = u"C:\\";
  long_folder += std::u16string(209, u'a');
  ASSERT_EQ(long_folder.size(), 212u);
  ASSERT_TRUE(CreateDirectoryW(long_folder.c_str(), nullptr));
  // Three characters of "C:\" and 210 letters make 213. This folder is created as well, so its
  // length is what separates it from the accepted one.
  std::u16string too_long = u"C:\\" + std::u16string(210, u'b');
  ASSERT_TRUE(CreateDirectoryW(too_long.c_str(), nullptr));
  // The variable names match in either case, and a trailing "\" does not lead to a doubled one.
  // "%USERPROFILE%" answers the user data folder whatever follows it, so "\whatever" does not
  // appear in the result and need not exist.
  const Case cases[] = {
      {u"", 0, u""},
      {u"%SYSTEMROOT%\\Client", 1, u"C:\\Windows\\Client\\_tqdx"},
      {u"%systemroot%\\Client\\", 1, u"C:\\Windows\\Client\\_tqdx"},
      {u"%SYSTEMROOT%\\Missing", 0, u""},
      {u"C:\\Windows\\Client", 1, u"C:\\Windows\\Client\\_tqdx"},
      {u"C:\\Windows\\win.ini", 0, u""},  // not a folder
      {u"%USERPROFILE%\\whatever", 1, kUserDataFolder},
      {long_folder, 1, long_folder + u"\\_tqdx"},
      {too_long, 0, u""},
  };
  // The file must exist, so that its case is refused for not being a folder rather than for being
  // missing.
  HANDLE file = CreateFileW(u"C:\\Windows\\win.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
    SetPrinterText(u"_TQDXDirectoryClient", c.value);
    // The marker shows up in the comparison if a call answers 1 without writing the folder. After
    // a 0 the buffer is not examined.
    folder[0] = u'?';
    folder[1] = 0;
    EXPECT_EQ(ResolveWorkFolder(printer_, u"_TQDXDirectoryClient", folder, MAX_PATH), c.result);
    if (c.result == 1) {
      EXPECT_EQ(Text(folder), c.folder);
    }
  }
  // A destination too small is left as it was; the folder still resolves.
  SetPrinterText(u"_TQDXDirectoryClient", u"%SYSTEMROOT%\\Client");
  // "C:\Windows\Client\_tqdx" has 23 characters and needs 24 places, so 10 are not enough. The
  // result is still 1, which means a caller cannot tell from it whether the buffer was filled.
  WCHAR small[10] = u"kept";
  EXPECT_EQ(ResolveWorkFolder(printer_, u"_TQDXDirectoryClient", small, 10), 1);
  EXPECT_EQ(Text(small), u"kept");
  // Makes the next allocation fail once. The same value resolved just above, so the -1 comes from
  // the failed allocation.
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(ResolveWorkFolder(printer_, u"_TQDXDirectoryClient", folder, MAX_PATH), -1);
}

// ---------------------------------------------------------------- user folders

TEST_F(PathsTest, UserDataFolderByWindowsVersion) {
  WCHAR folder[MAX_PATH] = {};
  // Runs with the version settings the fixture leaves in place, which give the folder below
  // LocalLow.
  ASSERT_TRUE(GetUserDataFolder(folder, MAX_PATH));
  EXPECT_EQ(Text(folder), kUserDataFolder);
  SetVersion(5);
  ASSERT_TRUE(GetUserDataFolder(folder, MAX_PATH));
  EXPECT_EQ(Text(folder), u"C:\\Users\\User\\_tqdx");
  // At version 4 the folder lies below the system directory and the user name comes last, instead
  // of the profile leading the path.
  SetVersion(4);
  ASSERT_TRUE(GetUserDataFolder(folder, MAX_PATH));
  EXPECT_EQ(Text(folder), u"C:\\Windows\\system32\\orvex\\_tqdx\\User");
  // Ten places hold none of these folders, and a failed call empties the buffer rather than
  // leaving the previous path in it.
  EXPECT_FALSE(GetUserDataFolder(folder, 10));
  EXPECT_EQ(folder[0], 0);
}

TEST_F(PathsTest, ProfileFolderOfTheThreadElseTheProcess) {
  WCHAR folder[MAX_PATH] = {};
  ASSERT_TRUE(GetProfileFolder(folder, MAX_PATH, printer_));
  EXPECT_EQ(Text(folder), u"C:\\Users\\User");
  // The thread now acts as another user while the process user stays the same; the next answer
  // shows that the thread's user is asked first.
  standin::ImpersonateUser(u"Visitor", false);
  ASSERT_TRUE(GetProfileFolder(folder, MAX_PATH, printer_));
  EXPECT_EQ(Text(folder), u"C:\\Users\\Visitor");
  // Impersonation has to end before the user name is changed below, so that the failing lookup
  // goes by the process user again.
  RevertToSelf();
  // A profile that cannot be found: the first form fails, the second falls
  // back to the data root.
  standin::SetUserName(u"bad:name");
  EXPECT_FALSE(GetProfileFolder(folder, MAX_PATH, printer_));
  ASSERT_TRUE(GetProfileFolderOrDataRoot(folder, MAX_PATH, printer_));
  EXPECT_EQ(Text(folder), u"C:\\_tqdx");
}

// ---------------------------------------------------------------- context paths and names

TEST_F(PathsTest, ContextPathsAndNames) {
  DriverContext* context = Context();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(Text(GetSettingsIniPath(context)), u"C:\\_tqdx\\tqdxcfg.ini");
  EXPECT_EQ(Text(GetDriverDirectory(context)), kDriverDirectory);
  EXPECT_EQ(Text(GetDriverDataFilePath(context)), std::u16string(kDriverDirectory) + u"tqdxcfg2.ini");
  EXPECT_EQ(Text(GetInstallIniPath(context)), std::u16string(kDriverDirectory) + u"QVINST.INI");
  EXPECT_EQ(Text(GetSystemInstallIniPath(context)), u"C:\\Windows\\system32\\TQDX.ini");
  EXPECT_EQ(Text(GetDriverFilePath(context, u"QV00C150.dll")), std::u16string(kDriverDirectory) + u"QV00C150.dll");
  EXPECT_EQ(Text(GetPrinterName(context)), kPrinter);
  EXPECT_EQ(Text(GetPrinterSectionName(context)), kPrinter);
  EXPECT_EQ(Text(GetModelName(context)), tqdx::test::kTestDriverName);
  EXPECT_EQ(Text(GetBatchInstallDoneKey()), u"BatchInstallDone");
  // The settings-ini path is kept: a later registry value does not move it.
  SetDriverRegistryText(u"_TQDXDirectory", u"D:\\Shared");
  EXPECT_EQ(Text(GetSettingsIniPath(context)), u"C:\\_tqdx\\tqdxcfg.ini");

  WCHAR path[MAX_PATH] = {};
  // With 0 the path is built below the data root and with 1 below the user data folder. It works
  // from the printer handle, not the path kept in the context, so it sees the new registry value
  // at once.
  ASSERT_TRUE(BuildSettingsIniPath(path, MAX_PATH, 0, printer_));
  EXPECT_EQ(Text(path), u"D:\\Shared\\tqdxcfg.ini");
  ASSERT_TRUE(BuildSettingsIniPath(path, MAX_PATH, 1, printer_));
  EXPECT_EQ(Text(path), std::u16string(kUserDataFolder) + u"\\tqdxcfg.ini");
  ASSERT_TRUE(CopyDriverDataFilePath(printer_, path, MAX_PATH));
  EXPECT_EQ(Text(path), std::u16string(kDriverDirectory) + u"tqdxcfg2.ini");
  ASSERT_TRUE(CopyPrinterName(printer_, path, MAX_PATH));
  EXPECT_EQ(Text(path), kPrinter);
  // The buffer still holds the printer name, so its first letter is changed to make a rewrite
  // visible. This copy leaves the buffer alone on failure, where the path builders empty theirs.
  path[0] = u'k';
  EXPECT_FALSE(CopyPrinterName(printer_, path, 14));  // "Office Printer" needs 15
  EXPECT_EQ(path[0], u'k');
  ASSERT_TRUE(CopyModelName(printer_, path, MAX_PATH));
  EXPECT_EQ(Text(path), tqdx::test::kTestDriverName);
  // The .qsr file keeps the preset's name but moves to the data root, while the .qsq file below
  // stays in the preset's own folder.
  ASSERT_TRUE(BuildQsrFilePath(path, u"D:\\presets\\office.qst", MAX_PATH, context));
  EXPECT_EQ(Text(path), u"D:\\Shared\\office.qsr");
  ASSERT_TRUE(BuildQsqFilePath(path, u"D:\\presets\\office.qst"));
  EXPECT_EQ(Text(path), u"D:\\presets\\office.qsq");
}

TEST_F(PathsTest, DriverDirectoryFallsBackWithoutDriverInformation) {
  WCHAR folder[MAX_PATH] = {};
  // Without a printer there is no driver to ask, so the answer is a fixed folder below the system
  // directory, again with a trailing "\".
  ASSERT_TRUE(GetDriverDirectoryForPrinter(nullptr, folder, MAX_PATH));
  EXPECT_EQ(Text(folder), u"C:\\Windows\\system32\\spool\\drivers\\w32x86\\2\\");
  BuildDriverDirPath(folder, MAX_PATH, u"tqdxcfg2.ini", printer_);
  EXPECT_EQ(Text(folder), std::u16string(kDriverDirectory) + u"tqdxcfg2.ini");
}

TEST_F(PathsTest, LanguageCodesOfTheContext) {
  DriverContext* context = Context();
  // Without a DEVMODE the language is not known yet.
  EXPECT_EQ(Text(GetContextLanguageCode(context)), u"us");
  // The fallback "us" is not stored, so a later call can still find the real language once a
  // DEVMODE is there.
  EXPECT_EQ(context->state->language_code[0], 0);
  // Must come before SetItemValue, since the context has no DEVMODE to hold the items until now.
  GiveDevmode();
  SetItemValue(context, items::tdmLanguageID, 0);
  EXPECT_EQ(Text(GetLanguageSectionDirect(context)), u"jp");
  SetItemValue(context, items::tdmLanguageID, 99);
  // 99 matches no language and gives "us". Neither this answer nor the "jp" before it is kept, or
  // the "fr" two lines on could not appear.
  EXPECT_EQ(Text(GetLanguageCode(context)), u"us");
  SetItemValue(context, items::tdmLanguageID, 6);
  // This call stores its answer in the state. The alias therefore still says "fr" after the item
  // returns to 0, while the direct lookup reads the item afresh and says "jp".
  EXPECT_EQ(Text(GetContextLanguageCode(context)), u"fr");
  SetItemValue(context, items::tdmLanguageID, 0);
  EXPECT_EQ(Text(GetLanguageSectionAlias(context)), u"fr");  // kept in the state
  EXPECT_EQ(Text(GetLanguageSectionDirect(context)), u"jp");
}

// The resource DLLs and the help file of a context with the model's
// description: the description's resource DLL name in the driver directory,
// with the code of the language in tdmLanguageID for the language DLL and
// the neutral letters for the neutral one; the help file named by printer
// data, else the language DLL's name as a help file.
TEST_F(PathsTest, HelpFileAndResourceDllPaths) {
  const std::u16string directory = kDriverDirectory;
  struct Case {
    const char16_t* printer;
    const char16_t* driver_help;  // whose language the new printer's settings take
    int32_t language;  // tdmLanguageID
    const char16_t* code;
    bool japanese;
  };
  const Case cases[] = {
      {u"English Printer", u"TQDXUS.CHM", 1, u"us", false},
      {u"Japanese Printer", u"TQDXJP.CHM", 0, u"jp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer, c.printer + std::char_traits<char16_t>::length(c.printer)));
    // Every case has its own printer and context, so nothing cached for one language reaches the
    // other; they are closed at the end of the loop because TearDown knows just the fixture's
    // pair.
    HANDLE printer = tqdx::test::InstallTestPrinter(c.printer, c.driver_help);
    ASSERT_NE(printer, nullptr);
    DriverContext* context = tqdx::test::OpenModelContext(printer);
    ASSERT_NE(context, nullptr);
    SetItemValue(context, items::tdmLanguageID, static_cast<ItemValue>(c.language));
    const std::u16string language_dll = directory + u"TQDX" + c.code + u".DLL";
    EXPECT_EQ(Text(GetResourceDllPath(context)), language_dll);
    EXPECT_EQ(Text(GetNeutralResourceDllPath(context)), directory + u"TQCXXX.DLL");
    WCHAR built[MAX_PATH] = {};
    EXPECT_TRUE(BuildResourceDllPath(context, built, MAX_PATH));
    EXPECT_EQ(Text(built), language_dll);
    EXPECT_FALSE(BuildResourceDllPath(context, built, language_dll.size()));  // no room for the terminator
    EXPECT_EQ(IsJapaneseResourceDll(context), c.japanese);

    // Without the printer-data value the help file goes with the language DLL.
    DeletePrinterDataW(printer, const_cast<LPWSTR>(u"HelpFileName"));
    EXPECT_EQ(Text(GetHelpFilePath(context)), directory + u"TQDX" + c.code + u".chm");
    std::u16string help = u"TQDXFR.CHM";
    ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                              reinterpret_cast<LPBYTE>(help.data()),
                              static_cast<DWORD>((help.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    // The same context answers differently once the value is set, so the help file path is looked
    // up again on each call.
    EXPECT_EQ(Text(GetHelpFilePath(context)), directory + help);
    // The context goes before the printer handle it was opened on, as in TearDown.
    DestroyDriverContext(context, kReleaseFree);
    ClosePrinter(printer);
  }

  // A names-only context has no description and so no resource DLL.
  DriverContext* names_only = Context();
  // Text turns null into an empty string, so these checks accept either answer.
  EXPECT_EQ(Text(GetResourceDllPath(names_only)), u"");
  EXPECT_EQ(Text(GetNeutralResourceDllPath(names_only)), u"");
  EXPECT_FALSE(IsJapaneseResourceDll(names_only));
}

TEST_F(PathsTest, SystemPathPrefixes) {
  struct Case {
    const char16_t* path;
    int32_t result;
    const char16_t* expanded;
  };
  // A path that starts with a drive is accepted unchanged. "%TEMP%" is not one of the expanded
  // prefixes, and a bare name has no root, so both answer 0 and keep their text.
  const Case cases[] = {
      {u"%SystemRoot%\\tqdx\\user.ini", 1, u"C:\\Windows\\tqdx\\user.ini"},
      {u"%SYSTEMDRIVE%\\data\\user.ini", 1, u"C:\\data\\user.ini"},
      {u"D:\\user.ini", 1, u"D:\\user.ini"},
      {u"%TEMP%\\user.ini", 0, u"%TEMP%\\user.ini"},
      {u"user.ini", 0, u"user.ini"},
  };
  for (const Case& c : cases) {
    WCHAR path[MAX_PATH] = {};
    // copy() writes no terminator; the zeroed array and the limit of MAX_PATH - 1 supply it.
    std::u16string(c.path).copy(path, MAX_PATH - 1);
    EXPECT_EQ(ExpandSystemPathPrefix(path, MAX_PATH, nullptr), c.result);
    EXPECT_EQ(Text(path), c.expanded);
  }
  WCHAR path[MAX_PATH] = u"%SYSTEMROOT%\\x";
  // The expanded text has 12 characters and needs 13 places. On failure the caller's path keeps
  // its unexpanded form.
  EXPECT_EQ(ExpandSystemPathPrefix(path, 12, nullptr), 0);  // "C:\Windows\x" does not fit
  EXPECT_EQ(Text(path), u"%SYSTEMROOT%\\x");
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(ExpandSystemPathPrefix(path, MAX_PATH, nullptr), 0);
  EXPECT_EQ(Text(path), u"%SYSTEMROOT%\\x");
}

// ---------------------------------------------------------------- builders and file-name parts

TEST_F(PathsTest, SystemRelativePaths) {
  struct Case {
    const char16_t* name;
    size_t capacity;
    const char16_t* path;
  };
  // Each leading "..\" takes one folder off "C:\Windows\system32": one leaves "C:\Windows", two
  // leave "C:\", and a third has nothing to remove. A name without "..\" is refused.
  // "C:\Windows\x.ini" has 16 characters, so 17 places suffice and 16 do not.
  const Case cases[] = {
      {u"..\\x.ini", MAX_PATH, u"C:\\Windows\\x.ini"},
      {u"x.ini", MAX_PATH, u""},
      {u"..\\..\\x.ini", MAX_PATH, u"C:\\x.ini"},
      {u"..\\..\\..\\x.ini", MAX_PATH, u""},
      {u"..\\data\\x.ini", MAX_PATH, u"C:\\Windows\\data\\x.ini"},
      {u"..\\x.ini", 17, u"C:\\Windows\\x.ini"},
      {u"..\\x.ini", 16, u""},
  };
  for (const Case& c : cases) {
    // The marker proves that a refused name empties the buffer, not that it was empty to begin
    // with.
    WCHAR buffer[MAX_PATH] = {u'?'};
    EXPECT_EQ(Text(BuildSystemRelativePath(buffer, c.capacity, c.name)), c.path)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST_F(PathsTest, BuildersEmptyTheirBufferWhenTheResultDoesNotFit) {
  WCHAR buffer[MAX_PATH] = {};
  EXPECT_EQ(Text(BuildDataRootPath(buffer, MAX_PATH, u"QV00C170.ini", Context())), u"C:\\_tqdx\\QV00C170.ini");
  // "C:\_tqdx\QV00C170.ini" has 21 characters and needs 22 places.
  EXPECT_EQ(Text(BuildDataRootPath(buffer, 21, u"QV00C170.ini", Context())), u"");
  EXPECT_EQ(Text(BuildSystemDirPath(buffer, MAX_PATH, u"TQDX.ini")), u"C:\\Windows\\system32\\TQDX.ini");
  EXPECT_EQ(Text(BuildWindowsDirPath(buffer, MAX_PATH, u"win.ini")), u"C:\\Windows\\win.ini");
  EXPECT_EQ(Text(BuildUserDataPath(buffer, MAX_PATH, u"QMP", printer_)), std::u16string(kUserDataFolder) + u"\\QMP");
  const std::u16string long_name(MAX_PATH - 9, u'n');  // "C:\_tqdx\" + name reaches MAX_PATH
  EXPECT_EQ(Text(BuildDataRootPath(buffer, MAX_PATH, long_name.c_str(), Context())), u"");
  // One letter fewer gives 9 + 250 = 259 characters, the longest path that still leaves room for
  // the terminator.
  EXPECT_EQ(Text(BuildDataRootPath(buffer, MAX_PATH, long_name.substr(1).c_str(), Context())).size(),
            MAX_PATH - 1);
}

TEST_F(PathsTest, FileNameParts) {
  struct Case {
    const char16_t* path;
    bool short_extension;
    std::u16string extension;  // the text after the last "." of the name part
    size_t stem;
  };
  // An extension counts as short here with one or three characters after a stem; four, none, or an
  // empty stem do not count. The two searches split differently: in "a.b.c" the extension is "c",
  // after the last ".", but the stem is 1 long, up to the first.
  const Case cases[] = {
      {u"a.qsd", true, u"qsd", 1},
      {u".qsd", false, u"qsd", 0},
      {u"a.text", false, u"text", 1},
      {u"C:\\dir.d\\name", false, u"", 4},
      {u"C:\\d\\a.b.c", true, u"c", 1},
      {u"C:\\d\\a.", false, u"", 1},
      {u"", false, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(HasShortFileExtension(c.path), c.short_extension);
    EXPECT_EQ(IsShortExtensionName(c.path), c.short_extension);
    // 99 is no expected length, so a call that fails to set it is noticed.
    size_t length = 99;
    const WCHAR* extension = FindFileExtension(c.path, &length);
    // The length must be used: without a "." the pointer is at the whole name and the length is 0.
    EXPECT_EQ(std::u16string(extension, length), c.extension);
    size_t stem = 99;
    EXPECT_EQ(FindFileStem(c.path, &stem), FindFileNamePart(c.path));
    EXPECT_EQ(stem, c.stem);
  }
  // Without a "." the extension search answers the whole name part.
  size_t length = 99;
  EXPECT_EQ(Text(FindFileExtension(u"C:\\dir.d\\name", &length)), u"name");
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Text(FindFileNamePart(u"C:\\a\\b.ini")), u"b.ini");
  EXPECT_EQ(Text(FindFileNamePart(u"b.ini")), u"b.ini");

  WCHAR buffer[MAX_PATH] = {};
  EXPECT_TRUE(ReplaceFileExtension(buffer, u"C:\\d.x\\a.qst", u"qsr"));
  EXPECT_EQ(Text(buffer), u"C:\\d.x\\a.qsr");
  // The "." in the folder "d.x" is not taken for the start of an extension, so ".qsr" is added
  // after the name.
  EXPECT_TRUE(ReplaceFileExtension(buffer, u"C:\\d.x\\a", u"qsr"));
  EXPECT_EQ(Text(buffer), u"C:\\d.x\\a.qsr");
  EXPECT_FALSE(ReplaceFileExtension(buffer, u"", u"qsr"));
  // "C:\a.qsr" has 8 characters and needs 9 places, so the call fails and empties the buffer.
  EXPECT_FALSE(ReplaceFileExtension(buffer, u"C:\\a.qst", u"qsr", 8));
  EXPECT_EQ(buffer[0], 0);

  // Drive-qualified: a ":" as the second character; a null or empty path,
  // a server path and a bare name are not.
  EXPECT_TRUE(IsDriveQualifiedPath(u"C:\\d\\a.qst"));
  EXPECT_TRUE(IsDriveQualifiedPath(u"d:"));
  EXPECT_FALSE(IsDriveQualifiedPath(u"\\\\SERVER\\share\\a.qst"));
  EXPECT_FALSE(IsDriveQualifiedPath(u"a.qsd"));
  EXPECT_FALSE(IsDriveQualifiedPath(u":"));
  EXPECT_FALSE(IsDriveQualifiedPath(u""));
  EXPECT_FALSE(IsDriveQualifiedPath(nullptr));
}

// ---------------------------------------------------------------- ini access

TEST_F(PathsTest, SectionNamesAreSanitisedOnEveryAccess) {
  const char16_t* file = u"C:\\_tqdx.ini";
  // Stored directly under ",A,", the form "[A]" takes once its brackets become commas, so the read
  // below finds it only if it converts the name.
  ASSERT_TRUE(WritePrivateProfileStringW(u",A,", u"Key", u"stored", file));
  WCHAR value[32] = {};
  EXPECT_EQ(ReadIniString(u"[A]", u"Key", u"none", value, 32, file), 6u);
  EXPECT_EQ(Text(value), u"stored");
  ASSERT_TRUE(WriteIniString(u"P[1]", u"Count", u"7", file));
  // The plain read uses the converted name, which shows that the write stored it in that form.
  EXPECT_EQ(GetPrivateProfileIntW(u"P,1,", u"Count", 0, file), 7u);
  EXPECT_EQ(ReadIniInt(u"P[1]", u"Count", 0, file), 7u);

  // Names are cut at MAX_PATH characters.
  const std::u16string long_name(300, u's');
  ASSERT_TRUE(WriteIniString(long_name.c_str(), u"Key", u"5", file));
  EXPECT_EQ(GetPrivateProfileIntW(long_name.substr(0, MAX_PATH).c_str(), u"Key", -1, file), 5u);
  WCHAR sanitised[] = u"[x]y[";
  SanitizeSectionName(sanitised);
  EXPECT_EQ(Text(sanitised), u",x,y,");

  // Without memory for the copy: the defaults.
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(ReadIniInt(u"[A]", u"Count", 42, file), 42u);
  standin::InjectAllocationFailure(0, 1);
  // Five places hold four characters and the terminator, so the default is cut to "fall" and the
  // answer is 4.
  EXPECT_EQ(ReadIniString(u"[A]", u"Key", u"fallback", value, 5, file), 4u);
  EXPECT_EQ(Text(value), u"fall");
  standin::InjectAllocationFailure(0, 1);
  EXPECT_FALSE(WriteIniString(u"[A]", u"Key", u"lost", file));
  // Six characters are those of "stored": the failed write changed nothing, and the injected
  // failure is over.
  EXPECT_EQ(ReadIniString(u"[A]", u"Key", u"", value, 32, file), 6u);
}

TEST_F(PathsTest, WriteKeepingTheFileTime) {
  const char16_t* file = u"C:\\keep.ini";
  ASSERT_TRUE(WriteIniStringKeepTime(u"S", u"K", u"1", file));  // created when missing
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // The fields are year, month, weekday, day, hour, minute, second and millisecond, so this is 3
  // February 2001, 04:05:06. The weekday of 0 is ignored in the conversion.
  SYSTEMTIME old_time{2001, 2, 0, 3, 4, 5, 6, 0};
  FILETIME old_file_time{};
  ASSERT_TRUE(SystemTimeToFileTime(&old_time, &old_file_time));
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &old_file_time));
  // The handle shares the file for reading alone, so it must be closed before the ini functions
  // can write.
  CloseHandle(handle);

  ASSERT_TRUE(WriteIniStringKeepTime(u"[S]", u"K", u"2", file));
  EXPECT_EQ(GetPrivateProfileIntW(u",S,", u"K", 0, file), 2u);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(file, GetFileExInfoStandard, &data));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old_file_time), 0);
  // The ordinary write does move the time, which shows that the equality above was the work of the
  // time-keeping version.
  ASSERT_TRUE(WriteIniString(u"S", u"K", u"3", file));
  ASSERT_TRUE(GetFileAttributesExW(file, GetFileExInfoStandard, &data));
  EXPECT_NE(CompareFileTime(&data.ftLastWriteTime, &old_file_time), 0);
}

TEST_F(PathsTest, DrvInstSetOfTheInstallerIni) {
  const char16_t* ini = u"C:\\Windows\\system32\\TQDX.ini";
  EXPECT_EQ(IsDrvInstSet(ini, u"Office [2]"), 0);
  // The 1 reports a successful write, not the value written; storing 0 below answers 1 too.
  EXPECT_EQ(WriteDrvInstSet(ini, u"Office [2]", 1), 1);
  EXPECT_EQ(IsDrvInstSet(ini, u"Office [2]"), 1);
  // The printer name is used as a section name, so its brackets are stored as commas.
  EXPECT_EQ(GetPrivateProfileIntW(u"Office ,2,", u"DrvInstSet", 0, ini), 1u);
  EXPECT_EQ(WriteDrvInstSet(ini, u"Office [2]", 0), 1);
  EXPECT_EQ(IsDrvInstSet(ini, u"Office [2]"), 0);
}

}  // namespace

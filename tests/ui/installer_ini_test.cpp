// The installer inis: which printer sections have something to apply, the
// work-folder and spool-folder keys (applied once, removed keeping the
// file's time), the install files of the driver data ini (only into the
// driver's own folders, never over a newer file), the copy of the driver's
// defaults and the "BatchInstallDone" marks.
#include "code64/ui64/entry/installer_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "code64/common/core/paths.h"
#include "install_fixture.h"

namespace tqdx::test {
namespace {

// Writes small installer sections, runs an applier or a query over them and compares the driver
// registry, the printer data and the ini itself with tables of expected results. The fixture makes
// the model printer before a test body runs, because the tests use printer_ and context_ without
// opening them. WriteSection starts a row with a clean, dated section, and ExpectKeyGoneTimeKept
// closes it by checking that the key was used up and the date kept. The install-file tests build
// on the same setup but read their list from the driver data ini.
constexpr char16_t kPrinterName[] = u"Install Printer";

// The installer ini does not exist until a test writes to it, and the tests for a missing file
// rely on that.
class InstallerIniTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(kPrinterName);
    ini_ = SystemInstallIni();
    windows_ = WindowsFolder();
  }
  // GetWindowsDirectoryW gives no closing backslash unless the folder is a drive's root, so
  // callers put their own in front of a name.
  static std::u16string WindowsFolder() {
    WCHAR folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
  }
  // A fresh section with only the keys given and a neighbour key that no
  // applier may touch; the file dated 2001.
  void WriteSection(std::initializer_list<std::pair<const char16_t*, const char16_t*>> keys) {
    // A null key drops the whole section, so that keys left by an earlier row of a table cannot
    // leak into this one.
    WriteKey(ini_, kPrinterName, nullptr, nullptr);
    WriteKey(ini_, kPrinterName, u"Unrelated", u"stays");
    for (const auto& [key, value] : keys) WriteKey(ini_, kPrinterName, key, value);
    // The date comes last because every key written moves the file's time to the present.
    ASSERT_TRUE(SetLastWriteTime(ini_, 2001));
  }
  // The neighbour key tells the removal of one key from the loss of the whole section, and the
  // year 2001 shows that the removal put the file's time back. A failure prints only the key's
  // first letter, so TQDXDirectory and TQDXDirectoryClient both show as T.
  void ExpectKeyGoneTimeKept(const char16_t* key) {
    EXPECT_EQ(ReadKey(ini_, kPrinterName, key), kAbsent) << static_cast<char>(key[0]);
    EXPECT_EQ(ReadKey(ini_, kPrinterName, u"Unrelated"), u"stays");
    EXPECT_TRUE(HasLastWriteTime(ini_, 2001));
  }

  std::u16string ini_;
  // What %SYSTEMROOT% is expected to become in the work-folder table.
  std::u16string windows_;
};

// Four functions have to agree on each row. IsInstallSectionEmpty answers 1 for nothing to apply
// and the other three answer the reverse, so SetUserCode with "1234" expects 0 and then 1, 1, 1.
// The row without a key still has the neighbour key in its section, which shows that an unknown
// key does not count as a setting.
TEST_F(InstallerIniTest, SectionsWithNothingToApply) {
  struct Case {
    const char16_t* key;
    const char16_t* value;
    int32_t empty;
  };
  // "*" and an empty value mean different things from key to key. For SetUserCode "*" is nothing
  // to apply and "" is a setting, while for SetUserID it is the other way round. A change to one
  // key's test must not be carried over to the others.
  const Case cases[] = {
      {nullptr, nullptr, 1},
      {u"DefaultQst", u"", 1},
      {u"DefaultQst", u"defaults.qst", 0},
      {u"SetUserCode", u"*", 1},
      {u"SetUserCode", u"", 0},  // clears the code
      {u"SetUserCode", u"1234", 0},
      {u"SetUserID", u"", 1},
      {u"SetUserID", u"*", 0},  // looked at (and refused) by the import
      {u"SetOwnerID", u"Owner", 0},
      {u"SetAuthenticationNetworkKey", u"*", 1},
      {u"SetAuthenticationNetworkKey", u"", 0},
      {u"SetAuthenticationSecureMode", u"1", 0},
      {u"SetAuthenticationUserName", u"user", 0},
      {u"SetAuthenticationMode", u"*", 1},
      {u"SetAuthenticationMode", u"0", 0},
      {u"TQDXDirectory", u"*", 1},
      {u"TQDXDirectory", u"", 0},
      {u"TQDXDirectoryClient", u"C:\\Clients", 0},
      {u"SpoolDirectory", u"C:\\Spool", 1},  // applied on its own, not a reason to initialise later
  };
  for (const Case& c : cases) {
    // The fourth letter is printed because many keys begin with Set: SetUserCode shows U and
    // SetOwnerID shows O. The value appears as the code of its first character, 42 for "*", 0 for
    // an empty text and -1 for no value.
    SCOPED_TRACE(testing::Message() << (c.key != nullptr ? static_cast<char>(c.key[3]) : '-') << " "
                                    << (c.value != nullptr ? static_cast<int>(c.value[0]) : -1));
    if (c.key != nullptr) {
      WriteSection({{c.key, c.value}});
    } else {
      WriteSection({});
    }
    EXPECT_EQ(IsInstallSectionEmpty(ini_.c_str(), kPrinterName), c.empty);
    EXPECT_EQ(InstallIniHasSettings(kPrinterName), 1 - c.empty);
    EXPECT_EQ(InstallIniHasSettings(context_), 1 - c.empty);
    EXPECT_EQ(HasInstallSection(printer_), 1 - c.empty);
  }
  // A null section name gives 0, the same answer as a section with settings, so 0 alone does not
  // prove that a section was read.
  EXPECT_EQ(IsInstallSectionEmpty(ini_.c_str(), nullptr), 0);
}

// The form with a printer handle reads the driver data ini, the form with a name alone reads the
// system installer ini. SetUserID is written only to the data ini, so the first answers 1 and the
// second 0.
TEST_F(InstallerIniTest, InstallerIniFormsAnswerForTheirOwnFile) {
  // No system installer ini at all.
  EXPECT_EQ(InstallIniHasSettings(kPrinterName), 0);
  EXPECT_EQ(HasInstallSection(printer_), 0);
  // The driver data ini's section of the printer.
  const std::u16string data_ini = GetDriverDataFilePath(context_);
  WriteKey(data_ini, kPrinterName, u"SetUserID", u"USER01");
  EXPECT_EQ(InstallIniHasSettings(kPrinterName, printer_), 1);
  EXPECT_EQ(InstallIniHasSettings(kPrinterName), 0);
  // The name given selects the section, not the printer behind the handle.
  EXPECT_EQ(InstallIniHasSettings(u"Another Printer", printer_), 0);
  // An existing section of "*" values only has nothing to apply.
  WriteSection({{u"SetUserCode", u"*"}, {u"TQDXDirectory", u"*"}});
  EXPECT_EQ(HasInstallSection(printer_), 0);
  EXPECT_EQ(InstallIniHasSettings(kPrinterName), 0);
  WCHAR path[MAX_PATH] = {};
  ASSERT_NE(BuildSystemInstallIniPath(path, MAX_PATH), nullptr);
  EXPECT_EQ(std::u16string(path), ini_);
  // With 20 characters, too few for the path, the answer must be null and not a shortened path.
  EXPECT_EQ(BuildSystemInstallIniPath(path, 20), nullptr);
}

// An accepted folder is stored with "\_tqdx" behind it and a single backslash between, whether or
// not the key ended in one. An empty value is stored as it is, without the suffix. A refused value
// leaves the registry alone, yet the call still answers 1 and the key still goes.
TEST_F(InstallerIniTest, WorkFolderKeyTable) {
  ASSERT_TRUE(MakeFolders(u"C:\\Data"));
  // The folder has to exist to be accepted, so it is made first; C:\Missing is never made, which
  // is what its row needs.
  ASSERT_TRUE(MakeFolders(windows_ + u"\\Spool"));
  // The closing "\" makes the 212-character folder 213 characters long, the
  // longest that leaves room for the data root's files; one more is refused.
  const std::u16string longest = MakeFolderOfLength(u"C:\\Long", 212);
  const std::u16string too_long = MakeFolderOfLength(u"C:\\Longer", 213);
  // The boundary rows prove nothing unless the helper hit the exact lengths. 212 characters and
  // the backslash make 213, which is accepted and stored as 218 characters with "_tqdx"; 213 and
  // the backslash make 214, which is refused.
  ASSERT_EQ(longest.size(), 212u);
  ASSERT_EQ(too_long.size(), 213u);
  constexpr char16_t kBefore[] = u"C:\\Before\\_tqdx";
  struct Case {
    std::u16string value;  // kAbsent: no key
    std::u16string registry;
  };
  const Case cases[] = {
      {kAbsent, kBefore},
      {u"*", kBefore},
      {u"", u""},
      {u"C:\\Data", u"C:\\Data\\_tqdx"},
      {u"C:\\Data\\", u"C:\\Data\\_tqdx"},
      {u"%SYSTEMROOT%\\Spool", windows_ + u"\\Spool\\_tqdx"},
      {u"%systemdrive%\\Data", u"C:\\Data\\_tqdx"},
      {u"C:\\Missing", kBefore},
      {u"Data", kBefore},  // not a full path
      {longest + u"\\", longest + u"\\_tqdx"},
      {too_long + u"\\", kBefore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value.size() << " characters");
    // Set again for each row, since a refused value shows as kBefore. Without this the C:\Missing
    // row would find C:\Data\_tqdx left by the row before it.
    SetDriverRegistryText(u"_TQDXDirectory", kBefore);
    if (c.value == kAbsent) {
      WriteSection({});
    } else {
      WriteSection({{u"TQDXDirectory", c.value.c_str()}});
    }
    EXPECT_EQ(ApplyWorkFolderKeys(printer_, kPrinterName, ini_.c_str()), 1);
    EXPECT_EQ(DriverRegistryText(u"_TQDXDirectory"), c.registry);
    ExpectKeyGoneTimeKept(u"TQDXDirectory");
  }
}

// Unlike TQDXDirectory, this value goes to the printer data exactly as written: the variable is
// not expanded, and no folder is made for it here beforehand.
TEST_F(InstallerIniTest, ClientWorkFolderIsPublishedOnlyByTheServer) {
  WriteSection({{u"TQDXDirectoryClient", u"%SYSTEMROOT%\\Clients"}});
  EXPECT_EQ(ApplyWorkFolderKeys(printer_, kPrinterName, ini_.c_str()), 1);
  EXPECT_EQ(PrinterDataText(printer_, u"_TQDXDirectoryClient"), u"%SYSTEMROOT%\\Clients");
  ExpectKeyGoneTimeKept(u"TQDXDirectoryClient");

  // Through a print server the printer is a client's connection: the key is
  // not applied, but it goes all the same.
  DeletePrinterData(printer_, u"_TQDXDirectoryClient");
  HANDLE connection = OpenPrinterAs(std::u16string(u"\\\\SERVER\\") + kPrinterName, PRINTER_ALL_ACCESS);
  ASSERT_NE(connection, nullptr);
  WriteSection({{u"TQDXDirectoryClient", u"C:\\Clients"}});
  EXPECT_EQ(ApplyWorkFolderKeys(connection, kPrinterName, ini_.c_str()), 1);
  // The earlier value was deleted above, so finding none now means that the call through the
  // connection published nothing.
  EXPECT_EQ(PrinterDataText(printer_, u"_TQDXDirectoryClient"), kAbsent);
  ExpectKeyGoneTimeKept(u"TQDXDirectoryClient");
  ClosePrinter(connection);

  // Both values publish nothing here, whereas an empty TQDXDirectory writes an empty text to the
  // registry.
  for (const char16_t* kept : {u"*", u""}) {
    WriteSection({{u"TQDXDirectoryClient", kept}});
    ApplyWorkFolderKeys(printer_, kPrinterName, ini_.c_str());
    EXPECT_EQ(PrinterDataText(printer_, u"_TQDXDirectoryClient"), kAbsent);
    ExpectKeyGoneTimeKept(u"TQDXDirectoryClient");
  }
}

// SpoolDirectoryAll chooses the destination. With ON, in capitals or small letters, C:\Spool goes
// to the driver's registry value and the printer data stays empty; with OFF or no such key it goes
// to this printer's data and the registry keeps kBefore. An empty folder empties the registry
// value with ON and does nothing without it.
TEST_F(InstallerIniTest, SpoolFolderKeyTable) {
  ASSERT_TRUE(MakeFolders(u"C:\\Spool"));
  // The limit is 238 characters here, and the folder is stored without a suffix; 239 is refused.
  const std::u16string longest = MakeFolderOfLength(u"C:\\SpoolLong", 238);
  const std::u16string too_long = MakeFolderOfLength(u"C:\\SpoolLonger", 239);
  ASSERT_FALSE(longest.empty());
  ASSERT_FALSE(too_long.empty());
  constexpr char16_t kBefore[] = u"C:\\Before";
  struct Case {
    std::u16string value;  // kAbsent: no key
    const char16_t* all;   // null: no key
    std::u16string registry;
    std::u16string printer_data;
  };
  const Case cases[] = {
      {kAbsent, u"ON", kBefore, kAbsent},
      {u"*", u"ON", kBefore, kAbsent},
      {u"C:\\Spool", nullptr, kBefore, u"C:\\Spool"},
      {u"C:\\Spool", u"OFF", kBefore, u"C:\\Spool"},
      {u"C:\\Spool", u"ON", u"C:\\Spool", kAbsent},
      {u"%SYSTEMDRIVE%\\Spool", u"on", u"C:\\Spool", kAbsent},
      {u"%SYSTEMROOT%\\Spool", nullptr, kBefore, kAbsent},  // only the drive is expanded here
      {u"", u"ON", u"", kAbsent},
      {u"", nullptr, kBefore, kAbsent},
      {u"C:\\Missing", u"ON", kBefore, kAbsent},
      {longest, u"ON", longest, kAbsent},
      {too_long, u"ON", kBefore, kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value.size() << " characters, all " << (c.all != nullptr));
    SetDriverRegistryText(u"SpoolDirectory", kBefore);
    // Both destinations are reset for each row, because a row also checks the one that must stay
    // untouched.
    DeletePrinterData(printer_, u"SpoolDirectory");
    WriteSection({});
    if (c.value != kAbsent) WriteKey(ini_, kPrinterName, u"SpoolDirectory", c.value.c_str());
    if (c.all != nullptr) WriteKey(ini_, kPrinterName, u"SpoolDirectoryAll", c.all);
    // WriteSection has dated the file already, but the writes after it moved the time.
    ASSERT_TRUE(SetLastWriteTime(ini_, 2001));
    EXPECT_EQ(ApplySpoolDirectoryKeys(ini_.c_str(), kPrinterName, context_), 1);
    EXPECT_EQ(DriverRegistryText(u"SpoolDirectory"), c.registry);
    EXPECT_EQ(PrinterDataText(printer_, u"SpoolDirectory"), c.printer_data);
    ExpectKeyGoneTimeKept(u"SpoolDirectory");
    // The switch goes too, even in the first row, where it stands without a folder.
    ExpectKeyGoneTimeKept(u"SpoolDirectoryAll");
  }
}

TEST_F(InstallerIniTest, ASecondPassOverTheSameIniChangesNothing) {
  ASSERT_TRUE(MakeFolders(u"C:\\Data"));
  WriteSection({{u"TQDXDirectory", u"C:\\Data"},
                {u"TQDXDirectoryClient", u"C:\\Clients"},
                {u"SpoolDirectory", u"C:\\Data"},
                {u"SpoolDirectoryAll", u"ON"}});
  ApplyWorkFolderKeys(printer_, kPrinterName, ini_.c_str());
  ApplySpoolDirectoryKeys(ini_.c_str(), kPrinterName, context_);
  EXPECT_EQ(DriverRegistryText(u"_TQDXDirectory"), u"C:\\Data\\_tqdx");
  // Taken between the two passes, so that the comparison at the end shows any byte the second pass
  // writes, not only a key it applies again.
  const std::string after_first = FileText(ini_);

  // Whatever changed the values since, the installer's keys are used up.
  SetDriverRegistryText(u"_TQDXDirectory", u"C:\\Elsewhere\\_tqdx");
  SetDriverRegistryText(u"SpoolDirectory", u"C:\\Elsewhere");
  DeletePrinterData(printer_, u"_TQDXDirectoryClient");
  ApplyWorkFolderKeys(printer_, kPrinterName, ini_.c_str());
  ApplySpoolDirectoryKeys(ini_.c_str(), kPrinterName, context_);
  EXPECT_EQ(DriverRegistryText(u"_TQDXDirectory"), u"C:\\Elsewhere\\_tqdx");
  EXPECT_EQ(DriverRegistryText(u"SpoolDirectory"), u"C:\\Elsewhere");
  EXPECT_EQ(PrinterDataText(printer_, u"_TQDXDirectoryClient"), kAbsent);
  EXPECT_EQ(FileText(ini_), after_first);
  EXPECT_TRUE(HasLastWriteTime(ini_, 2001));
}

// A missing ini counts as nothing to apply, so both calls answer 1, and removing used keys must
// not leave a new file behind.
TEST_F(InstallerIniTest, AppliersNeverCreateAMissingInstallerIni) {
  EXPECT_EQ(ApplySystemIniWorkFolderKeys(printer_, kPrinterName), 1);
  EXPECT_EQ(ApplySpoolDirectoryKeys(ini_.c_str(), kPrinterName, context_), 1);
  EXPECT_EQ(FileText(ini_), "<absent>");
  EXPECT_EQ(DriverRegistryText(u"_TQDXDirectory"), kAbsent);
}

// Adds the source side of the copy: the driver directory with the offered files and the data ini
// that lists them, in the section named by GetLanguageSectionAlias and not by the printer.
class InstallFilesTest : public InstallerIniTest {
 protected:
  void SetUp() override {
    InstallerIniTest::SetUp();
    driver_directory_ = GetDriverDirectory(context_);
    data_ini_ = GetDriverDataFilePath(context_);
    section_ = GetLanguageSectionAlias(context_);
  }
  // A file of the driver directory and the list entry that names its copy.
  void OfferFile(int index, const std::u16string& name, const std::u16string& target, WORD year) {
    // The name is joined straight on, so driver_directory_ has to end with a backslash.
    ASSERT_TRUE(MakeFile(driver_directory_ + name, "driver copy", year));
    // The number is a single digit added to '0', so index must stay within 0 to 9; 2 gives
    // Installfiles2.
    const std::u16string key = u"Installfiles" + std::u16string(1, static_cast<char16_t>(u'0' + index));
    WriteKey(data_ini_, section_, key.c_str(), target.c_str());
  }

  std::u16string driver_directory_;
  std::u16string data_ini_;
  std::u16string section_;
};

// The offered files are dated 2010. That is later than older.qst of 2005, which is replaced, and
// earlier than newer.qst of 2020, which stays; a target that does not exist is created.
TEST_F(InstallFilesTest, ListedFilesReplaceOnlyOlderCopiesInTheDriversFolders) {
  const std::u16string missing = InRoot(u"missing.qst");
  const std::u16string older = InRoot(u"older.qst");
  const std::u16string newer = InRoot(u"newer.qst");
  const std::u16string outside = u"C:\\Windows\\outside.qst";
  ASSERT_TRUE(MakeFile(older, "installed", 2005));
  ASSERT_TRUE(MakeFile(newer, "installed", 2020));
  OfferFile(1, u"missing.qst", missing, 2010);
  OfferFile(2, u"older.qst", older, 2010);
  OfferFile(3, u"newer.qst", newer, 2010);
  OfferFile(4, u"outside.qst", u"%windir%\\outside.qst", 2010);
  // As text this path begins with the data root, but the ".." leads out to C:\Windows\link.qst, so
  // comparing the beginning alone would let it through.
  OfferFile(5, u"link.qst", data_root_ + u"\\..\\Windows\\link.qst", 2010);
  WriteKey(data_ini_, section_, u"NumInstallfiles", u"7");  // 6 and 7 are not listed

  // Finds the data ini and its section from the context, while ApplyInstallFiles in the next test
  // is handed both.
  EXPECT_EQ(ApplyInstallIni(context_, 0), 1);
  EXPECT_EQ(FileText(missing), "driver copy");
  EXPECT_EQ(FileText(older), "driver copy");
  EXPECT_EQ(FileText(newer), "installed");
  EXPECT_EQ(FileText(outside), "<absent>");
  EXPECT_EQ(FileText(u"C:\\Windows\\link.qst"), "<absent>");
}

// The same entry is listed throughout, and a count of 65535 is treated like none. The copy made
// with a count of 1 at the end shows that the entry itself is good, so the count alone held it
// back before.
TEST_F(InstallFilesTest, NoCountOrACountOfZeroCopiesNothing) {
  const std::u16string target = InRoot(u"listed.qst");
  OfferFile(1, u"listed.qst", target, 2010);
  // The cast gives the null the same pointer type as the texts; without it the list's element type
  // could not be deduced.
  for (const char16_t* count : {static_cast<const char16_t*>(nullptr), u"0", u"65535"}) {
    WriteKey(data_ini_, section_, u"NumInstallfiles", count);
    EXPECT_EQ(ApplyInstallFiles(data_ini_.c_str(), section_.c_str(), context_), 1);
    EXPECT_EQ(FileText(target), "<absent>");
  }
  WriteKey(data_ini_, section_, u"NumInstallfiles", u"1");
  EXPECT_EQ(ApplyInstallFiles(data_ini_.c_str(), section_.c_str(), context_), 1);
  EXPECT_EQ(FileText(target), "driver copy");
}

TEST_F(InstallerIniTest, DriverDefaultsCopyTheVersionOrTheStoredLists) {
  const std::u16string data_ini = GetDriverDataFilePath(context_);
  const std::u16string language = GetLanguageSectionAlias(context_);
  const std::u16string settings_ini = InRoot(u"tqdxcfg.ini");
  WriteKey(data_ini, language, u"QstVersion", u"334");
  EXPECT_EQ(CopyDriverDefaults(printer_, 1, context_, 0), 1);
  EXPECT_EQ(ReadKey(settings_ini, language, u"QstVersion"), u"334");
  // A new number, so that the 334 stored by the first call cannot satisfy the second check.
  WriteKey(data_ini, language, u"QstVersion", u"335");
  EXPECT_EQ(CopyDriverDefaults(printer_, 1, context_, 1), 1);
  EXPECT_EQ(ReadKey(GetSettingsIniPath(context_), language, u"QstVersion"), u"335");
  EXPECT_EQ(CopyDriverDefaults(printer_, 1, nullptr, 0), 0);
}

// The mark is kept in two places, a key of the settings ini and a value of the printer data, and
// IsBatchInstallDone follows the printer data. With 0 as the fourth argument SetBatchInstallDone
// writes the ini key and the answer stays 0; with 1 the printer data gets its mark and the answer
// becomes 1.
TEST_F(InstallerIniTest, BatchInstallDoneMarks) {
  EXPECT_EQ(IsBatchInstallDone(printer_), 0);
  // An arbitrary start value: a read that finds nothing must answer 0 and leave it at 77.
  DWORD value = 77;
  EXPECT_EQ(ReadBatchInstallDoneValue(printer_, &value), 0);
  EXPECT_EQ(value, 77u);

  const std::u16string settings_ini = GetSettingsIniPath(context_);
  EXPECT_EQ(SetBatchInstallDone(settings_ini.c_str(), kPrinterName, 1, 0, context_), 1);
  EXPECT_EQ(ReadKey(settings_ini, kPrinterName, u"BatchInstallDone"), u"1");
  EXPECT_EQ(IsBatchInstallDone(printer_), 0);
  EXPECT_EQ(SetBatchInstallDone(settings_ini.c_str(), kPrinterName, 1, 1, context_), 1);
  EXPECT_EQ(IsBatchInstallDone(printer_), 1);
  DWORD type = 0;
  EXPECT_EQ(PrinterDataNumber(printer_, u"BatchInstallDone", &type), 1u);
  // The number is stored as REG_BINARY, so code that reads it must not insist on REG_DWORD.
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  EXPECT_EQ(WriteBatchInstallDoneKey(settings_ini.c_str(), kPrinterName, 0), 1);
  EXPECT_EQ(ReadKey(settings_ini, kPrinterName, u"BatchInstallDone"), u"0");
  EXPECT_EQ(WriteBatchInstallDoneValue(printer_, 0), 1);
  EXPECT_EQ(IsBatchInstallDone(printer_), 0);
  // A stored 0 is not the same as no value: this read succeeds and gives 0, although
  // IsBatchInstallDone answers 0 in both cases.
  EXPECT_EQ(ReadBatchInstallDoneValue(printer_, &value), 1);
  EXPECT_EQ(value, 0u);
}

}  // namespace
}  // namespace tqdx::test

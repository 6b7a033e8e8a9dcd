// Settings packages: the base-36 time code and the package folder, the
// export of the backup, preset and quality files and the list, the events
// of a locked export, the removal of a package (only ever a package folder
// of the data root, never through a link), the dialog's save and delete,
// and the installation's hand-out of the container sections.
#include "code64/ui64/entry/settings_packages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/core/registry_values.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr char16_t kAbsent[] = u"<absent>";
constexpr char16_t kScenario[] = u"ScenarioInstallData";

std::u16string Read(const std::u16string& file, const std::u16string& section, const std::u16string& key) {
  WCHAR value[1024] = {};
  GetPrivateProfileStringW(section.c_str(), key.c_str(), kAbsent, value, 1024, file.c_str());
  return value;
}

void Write(const std::u16string& file, const std::u16string& section, const std::u16string& key,
           const std::u16string& value) {
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
}

// The keys of a section, in file order.
std::vector<std::u16string> KeysOf(const std::u16string& file, const std::u16string& section) {
  std::vector<WCHAR> buffer(1 << 16);
  const DWORD length =
      GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  std::vector<std::u16string> keys;
  for (DWORD at = 0; at < length;) {
    const std::u16string entry(buffer.data() + at);
    keys.push_back(entry.substr(0, entry.find(u'=')));
    at += static_cast<DWORD>(entry.size()) + 1;
  }
  return keys;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class SettingsPackagesTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetConfiguredDataRoot(root, MAX_PATH, context_), 0);
    root_ = root;
    CreateDirectoryW(root, nullptr);
    CreateDirectoryW(u"C:\\data", nullptr);
    settings_ini_ = GetSettingsIniPath(context_);
    printer_section_ = GetPrinterSectionName(context_);
    language_ = GetLanguageSectionAlias(context_);
    // Every custom-size slot has its section, as the printer's set-up
    // leaves them.
    SaveAllCustomSizes(context_);
  }

  // A package folder of the test's own in the data root and the backup
  // path in it with the code given, the backup saved as the dialog does.
  std::u16string MakeBackup(const std::u16string& code, const std::u16string& folder = u"20240102030405mine") {
    CreateDirectoryW((root_ + u"\\tqdx").c_str(), nullptr);
    const std::u16string path = root_ + u"\\tqdx\\" + folder;
    CreateDirectoryW(path.c_str(), nullptr);
    const std::u16string backup = path + u"\\Q" + code + u"1.qsb";
    EXPECT_NE(SaveSettingFile(printer_, backup.c_str(), kSettingUnderLanguage, context_), 0);
    return backup;
  }

  // Presets whose files are setting files of the data root, named and
  // commented by their number; preset 0 has a "condition" section.
  void AddPresets(int count) {
    for (int i = 0; i < count; ++i) {
      const std::u16string number = DecimalText(i);
      const std::u16string file = root_ + u"\\preset" + number + u".qst";
      ASSERT_NE(SaveSettingFile(printer_, file.c_str(), kSettingPresetItems, context_), 0);
      ASSERT_EQ(AppendPreset(context_, file.c_str(), (u"name " + number).c_str(), (u"comment " + number).c_str()),
                i);
    }
    Write(root_ + u"\\preset0.qst", u"condition", u"ConditionOption0_0", u"TDMMEDIATYPE_2");
  }
  void AddQualitySets(int count) {
    for (int i = 0; i < count; ++i) {
      const std::u16string number = DecimalText(i);
      const std::u16string file = root_ + u"\\quality" + number + u".qst";
      ASSERT_NE(SaveSettingFile(printer_, file.c_str(), kSettingQualityItems, context_), 0);
      ASSERT_EQ(AddQualitySet(context_, file.c_str(), (u"quality " + number).c_str()), i);
    }
  }

  static std::u16string DecimalText(int value) {
    std::u16string text;
    for (char c : std::to_string(value)) text.push_back(static_cast<char16_t>(c));
    return text;
  }

  std::u16string root_, settings_ini_, printer_section_, language_;
};

// ---------------------------------------------------------------- names

TEST_F(SettingsPackagesTest, Base36CodeCarriesAndBorrowsAcrossCharacters) {
  struct Case {
    const char16_t* before;
    const char16_t* after;
  };
  const Case cases[] = {
      {u"000000", u"000001"}, {u"000009", u"00000A"}, {u"00000Z", u"000010"}, {u"0000ZZ", u"000100"},
      {u"A9ZZZZ", u"AA0000"}, {u"00Z9ZZ", u"00ZA00"}, {u"Y0ZZZZ", u"Y10000"}, {u"ZZZZZZ", u"000000"},
  };
  for (const Case& c : cases) {
    WCHAR code[8] = {};
    std::u16string(c.before).copy(code, 6);
    EXPECT_TRUE(IncrementBase36Code(code));
    EXPECT_EQ(std::u16string(code), c.after) << std::string(c.before, c.before + 6);
    EXPECT_TRUE(DecrementBase36Code(code));
    EXPECT_EQ(std::u16string(code), c.before);
  }
  // Not six base-36 characters: nothing changes.
  for (const char16_t* bad : {u"00000z", u"0000", u"00-000", u""}) {
    WCHAR code[8] = {};
    std::u16string(bad).copy(code, 7);
    const std::u16string before = code;
    EXPECT_FALSE(IncrementBase36Code(code));
    EXPECT_FALSE(DecrementBase36Code(code));
    EXPECT_EQ(std::u16string(code), before);
  }
}

TEST_F(SettingsPackagesTest, TimeCodeCountsSecondsOfAThirtyOneDayCalendarInThirtyTwoBits) {
  struct Case {
    SYSTEMTIME time;
    const char16_t* code;
    const char16_t* text;
  };
  const Case cases[] = {
      {{1970, 1, 0, 1, 0, 0, 0, 0}, u"000000", u"19700101000000"},
      {{1970, 1, 0, 1, 0, 0, 35, 0}, u"00000Z", u"19700101000035"},
      {{1970, 1, 0, 1, 0, 0, 36, 0}, u"000010", u"19700101000036"},
      {{2024, 3, 5, 15, 13, 45, 30, 0}, u"ST9SVU", u"20240315134530"},
      {{2031, 12, 3, 31, 23, 59, 59, 0}, u"WYF3ZZ", u"20311231235959"},
      // Past 2103 the value wraps; before 1970 it wraps the other way.
      {{2110, 1, 3, 1, 0, 0, 0, 0}, u"3DWE0W", u"21100101000000"},
      {{1969, 12, 3, 31, 23, 59, 59, 0}, u"Z141Z3", u"19691231235959"},
  };
  for (const Case& c : cases) {
    WCHAR code[kPackageCodeChars + 1] = {};
    WCHAR text[kPackageTimeTextChars + 1] = {};
    FormatPackageTimeCode(c.time, code);
    FormatPackageTimeText(c.time, text);
    EXPECT_EQ(std::u16string(code), c.code) << c.time.wYear;
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

// The folder is named by the time text and the stem (cut at the last
// "."), the backup by the code of the same time.
TEST_F(SettingsPackagesTest, BackupPathNamesTheFolderByTimeAndStemAndTheFileByTheSameTime) {
  WCHAR backup[MAX_PATH] = {};
  ASSERT_EQ(CreatePackageBackupPath(u"C:\\data\\My set.v2.qst", backup, context_), 1);
  const std::u16string path = backup;
  const std::u16string head = root_ + u"\\tqdx\\";
  ASSERT_EQ(path.substr(0, head.size()), head);
  const std::u16string folder = path.substr(head.size(), path.rfind(u'\\') - head.size());
  ASSERT_EQ(folder.size(), 14u + 9u);
  EXPECT_EQ(folder.substr(14), u"My set.v2");
  EXPECT_TRUE(Exists(path.substr(0, path.rfind(u'\\'))));

  auto number = [&](size_t at, size_t chars) {
    return static_cast<WORD>(std::stoi(std::string(folder.begin() + static_cast<long>(at),
                                                   folder.begin() + static_cast<long>(at + chars))));
  };
  const SYSTEMTIME time{number(0, 4), number(4, 2), 0, number(6, 2), number(8, 2), number(10, 2), number(12, 2), 0};
  WCHAR code[kPackageCodeChars + 1] = {};
  FormatPackageTimeCode(time, code);
  EXPECT_EQ(path.substr(path.rfind(u'\\') + 1), u"Q" + std::u16string(code) + u"1.qsb");
  EXPECT_TRUE(IsPackageBackupPath(backup, root_.c_str()));

  // Without a data root nothing is made.
  EXPECT_EQ(CreatePackageBackupPath(u"C:\\data\\x.qst", nullptr, context_), 0);
  EXPECT_EQ(CreatePackageBackupPath(u"C:\\data\\x.qst", backup, nullptr), 0);
  EXPECT_EQ(std::u16string(backup), u"");
}

// The whole path fits MAX_PATH: a long data root cuts the stem, at 226
// characters to nothing; a root of 230 leaves no room even for the time
// text and the backup name, so nothing is made.
TEST_F(SettingsPackagesTest, LongDataRootCutsTheStemAndOneTooLongMakesNothing) {
  struct Case {
    size_t root_chars;
    size_t stem_chars;  // of the 40-character stem; -1: no package
  };
  const Case cases[] = {{180, 40}, {200, 26}, {220, 6}, {226, 0}, {230, static_cast<size_t>(-1)}};
  const std::u16string stem(40, u's');
  for (const Case& c : cases) {
    // C:\ and folders of at most 100 characters down to the wanted length.
    std::u16string root = u"C:\\r" + DecimalText(static_cast<int>(c.root_chars));
    while (root.size() < c.root_chars) {
      CreateDirectoryW(root.c_str(), nullptr);
      const size_t left = c.root_chars - root.size() - 1;
      root += u"\\" + std::u16string(left > 150 ? 100 : left, u'd');
    }
    ASSERT_EQ(root.size(), c.root_chars);
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr)) << c.root_chars;
    ASSERT_EQ(WriteDriverRegistryString(u"_TQDXDirectory", root.c_str(), static_cast<DWORD>((root.size() + 1) * 2)),
              1);

    WCHAR backup[MAX_PATH] = {u'x'};
    const int32_t made = CreatePackageBackupPath((u"C:\\data\\" + stem + u".qst").c_str(), backup, context_);
    if (c.stem_chars == static_cast<size_t>(-1)) {
      EXPECT_EQ(made, 0);
      EXPECT_EQ(std::u16string(backup), u"");
      EXPECT_FALSE(Exists(root + u"\\tqdx"));
      continue;
    }
    ASSERT_EQ(made, 1) << c.root_chars;
    const std::u16string path = backup;
    EXPECT_EQ(path.size(), c.root_chars + 33 + c.stem_chars);
    const size_t folder_at = root.size() + 6;
    const std::u16string folder = path.substr(folder_at, path.rfind(u'\\') - folder_at);
    EXPECT_EQ(folder.size(), 14 + c.stem_chars) << c.root_chars;
    EXPECT_EQ(folder.substr(14), stem.substr(0, c.stem_chars));
    EXPECT_TRUE(Exists(path.substr(0, path.rfind(u'\\'))));
  }
}

// ---------------------------------------------------------------- export

// Twelve presets end in 0-9, A and B; the quality files carry the code plus
// one, so a code ending in Z carries into the character before it. The
// backup lists them all, the list file names every file, and the buffer
// names the backup again afterwards.
TEST_F(SettingsPackagesTest, ExportWritesEveryFileOfThePackageAndTheListNamesThemAll) {
  AddPresets(12);
  AddQualitySets(2);
  SaveStamp(context_, 0);
  ASSERT_EQ(GetStampCount(context_), 1);
  const std::u16string backup = MakeBackup(u"00000Z");
  const std::u16string folder = backup.substr(0, backup.rfind(u'\\') + 1);
  const std::u16string file = u"C:\\data\\mine.qst";
  WCHAR buffer[MAX_PATH] = {};
  backup.copy(buffer, backup.size());

  ASSERT_EQ(ExportSettingPackage(file.c_str(), buffer, context_), 1);
  EXPECT_EQ(std::u16string(buffer), backup);

  const char16_t* preset_digits = u"0123456789AB";
  for (int i = 0; i < 12; ++i) {
    const std::u16string name = u"Q00000Z" + std::u16string(1, preset_digits[i]) + u".qsd";
    const std::u16string preset = folder + name;
    ASSERT_TRUE(Exists(preset)) << std::string(name.begin(), name.end());
    EXPECT_EQ(Read(preset, language_, u"setname"), u"name " + DecimalText(i));
    EXPECT_EQ(Read(preset, language_, u"setcomment"), u"comment " + DecimalText(i));
    EXPECT_EQ(Read(preset, language_, u"QstVersion"), Read(root_ + u"\\preset0.qst", printer_section_, u"QstVersion"));
    EXPECT_EQ(Read(preset, kScenario, u"DriverType"), u"TQDX");
    EXPECT_EQ(Read(backup, language_, u"Deficonfiles" + DecimalText(i + 1)), u"%sysdir%" + name);
    EXPECT_EQ(Read(u"C:\\data\\mine.lst", kScenario, u"OtherFiles" + DecimalText(i + 1)), preset);
  }
  EXPECT_EQ(Read(folder + u"Q00000Z0.qsd", u"condition", u"ConditionOption0_0"), u"TDMMEDIATYPE_2");
  EXPECT_EQ(Read(folder + u"Q00000Z1.qsd", u"condition", u"ConditionOption0_0"), kAbsent);
  for (int i = 0; i < 2; ++i) {
    const std::u16string name = u"Q000010" + DecimalText(i) + u".qsq";
    EXPECT_EQ(Read(folder + name, language_, u"qualityname"), u"quality " + DecimalText(i));
    EXPECT_EQ(Read(folder + name, kScenario, u"DrvInst"), GetModelName(context_));
    EXPECT_EQ(Read(backup, language_, u"Defqualityfiles" + DecimalText(i + 1)), u"%sysdir%" + name);
    EXPECT_EQ(Read(u"C:\\data\\mine.lst", kScenario, u"OtherFiles" + DecimalText(13 + i)), folder + name);
  }

  // The backup: counts and lists, header, custom sizes and stamps, the
  // scenario keys and the saved file's name.
  EXPECT_EQ(Read(backup, language_, u"NumDeficonfiles"), u"12");
  EXPECT_EQ(Read(backup, language_, u"NumDefqualityfiles"), u"2");
  EXPECT_EQ(Read(backup, language_, u"FreeSizeCount"), u"10");
  EXPECT_EQ(Read(backup, language_, u"StampCount"), u"1");
  EXPECT_NE(Read(backup, language_, u"QstMachine"), kAbsent);
  for (int slot = 0; slot < 10; ++slot) {
    WCHAR section[32] = {};
    FormatCustomSizeKey(section, slot, 0, context_);
    EXPECT_EQ(KeysOf(backup, section), KeysOf(settings_ini_, section)) << slot;
    EXPECT_FALSE(KeysOf(backup, section).empty());
  }
  WCHAR stamp[32] = {};
  FormatStampKey(stamp, 0, 0, context_);
  EXPECT_EQ(KeysOf(backup, stamp), KeysOf(settings_ini_, stamp));
  EXPECT_EQ(Read(backup, kScenario, u"DefaultQstName"), file);
  EXPECT_EQ(Read(backup, kScenario, u"DriverVersion"), u"7.82");

  // The saved file carries the scenario keys; the list names everything.
  EXPECT_EQ(KeysOf(file, kScenario),
            (std::vector<std::u16string>{u"DriverType", u"QstFileOSVersion", u"DriverVersion", u"DrvInst"}));
  EXPECT_EQ(Read(file, kScenario, u"DrvInst"), GetModelName(context_));
  const std::vector<std::u16string> keys = KeysOf(u"C:\\data\\mine.lst", kScenario);
  ASSERT_EQ(keys.size(), 2u + 14u + 4u);
  EXPECT_EQ(keys[0], u"ORVEXTQDXDriverFileList");
  EXPECT_EQ(keys[1], u"DefaultQst");
  EXPECT_EQ(keys[2], u"OtherFiles1");
  EXPECT_EQ(keys[16], u"DriverType");
  EXPECT_EQ(Read(u"C:\\data\\mine.lst", kScenario, u"DefaultQst"), backup);
}

// Without presets and quality sets the package still goes out, and a
// locked setting sends events 63 and 64, each with a pointer to the
// package path buffer. A later save with fewer files leaves no stale name
// in the list.
TEST_F(SettingsPackagesTest, LockedExportSendsTheEventsWithThePackagePathAndTheListIsRewrittenWhole) {
  AddPresets(2);
  const std::u16string file = u"C:\\data\\locked.qst";
  const std::u16string list = u"C:\\data\\locked.lst";
  WCHAR buffer[MAX_PATH] = {};
  std::u16string backup = MakeBackup(u"ABCDEF", u"20240102030405a");
  backup.copy(buffer, backup.size());
  ASSERT_EQ(ExportSettingPackage(file.c_str(), buffer, context_), 1);
  EXPECT_EQ(Heard().EventsOf(kEventPackagePresetsWritten), 0) << "nothing is locked";
  EXPECT_EQ(Read(list, kScenario, u"OtherFiles2"), root_ + u"\\tqdx\\20240102030405a\\QABCDEF1.qsd");

  ASSERT_EQ(ClearPresetList(context_), 1);
  SetItemValue(context_, items::tdmLock000InfoBitTray, 1);
  ASSERT_EQ(IsAnySettingLocked(context_), 1);
  std::vector<std::u16string> seen;
  Heard().on_event = [&](DriverContext*, uint32_t code, void* argument) {
    if (code == kEventPackagePresetsWritten || code == kEventPackageQualitiesWritten) {
      seen.push_back(DecimalText(static_cast<int>(code)) + u" " + *static_cast<WCHAR**>(argument));
    }
  };
  backup = MakeBackup(u"ABCDEG", u"20240102030406b");
  std::fill(std::begin(buffer), std::end(buffer), 0);
  backup.copy(buffer, backup.size());
  ASSERT_EQ(ExportSettingPackage(file.c_str(), buffer, context_), 1);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"63 " + backup, u"64 " + backup}));
  EXPECT_EQ(Read(backup, language_, u"NumDeficonfiles"), u"0");
  EXPECT_EQ(Read(backup, language_, u"NumDefqualityfiles"), u"0");
  EXPECT_EQ(KeysOf(list, kScenario),
            (std::vector<std::u16string>{u"ORVEXTQDXDriverFileList", u"DefaultQst", u"DriverType",
                                         u"QstFileOSVersion", u"DriverVersion", u"DrvInst"}));
}

// What ends an export with 0: a preset file that is missing, refused or
// has no printer section, a custom size without its section, more quality
// sets than index digits.
TEST_F(SettingsPackagesTest, ExportFailsOnAMissingSourceOrMoreFilesThanIndexDigits) {
  enum class Spoil { kMissingPreset, kEmptyPrinterSection, kPresetOutside, kCustomSizeSection, kQualitySets };
  struct Case {
    const char* what;
    Spoil spoil;
  };
  const Case cases[] = {
      {"missing preset file", Spoil::kMissingPreset},
      {"empty printer section", Spoil::kEmptyPrinterSection},
      {"preset outside the driver's folders", Spoil::kPresetOutside},
      {"custom size without its section", Spoil::kCustomSizeSection},
      {"37 quality sets", Spoil::kQualitySets},
  };
  int run = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(ClearPresetList(context_), 1);
    ResetQualityCount(context_);
    SaveAllCustomSizes(context_);
    AddPresets(2);
    const std::u16string preset1 = root_ + u"\\preset1.qst";
    switch (c.spoil) {
      case Spoil::kMissingPreset:
        DeleteFileW(preset1.c_str());
        break;
      case Spoil::kEmptyPrinterSection:
        WritePrivateProfileStringW(printer_section_.c_str(), nullptr, nullptr, preset1.c_str());
        break;
      case Spoil::kPresetOutside:
        CopyFileW(preset1.c_str(), u"C:\\data\\outside.qst", FALSE);
        Write(settings_ini_, printer_section_, u"PresetList1", u"C:\\data\\outside.qst");
        break;
      case Spoil::kCustomSizeSection: {
        WCHAR section[32] = {};
        FormatCustomSizeKey(section, 3, 0, context_);
        WritePrivateProfileStringW(section, nullptr, nullptr, settings_ini_.c_str());
        break;
      }
      case Spoil::kQualitySets:
        AddQualitySets(37);
        break;
    }
    const std::u16string backup = MakeBackup(u"000000", u"2024010203040" + DecimalText(run++));
    WCHAR buffer[MAX_PATH] = {};
    backup.copy(buffer, backup.size());
    EXPECT_EQ(ExportSettingPackage(u"C:\\data\\f.qst", buffer, context_), 0) << c.what;
  }
  // A buffer that names no package file exports nothing.
  WCHAR other[MAX_PATH] = u"C:\\data\\notapackage.qsb";
  EXPECT_EQ(ExportSettingPackage(u"C:\\data\\f.qst", other, context_), 0);
}

// ---------------------------------------------------------------- removal

class PackageRemovalTest : public SettingsPackagesTest {
 protected:
  // A host symbolic link at a Windows path, pointing at another one.
  void Link(const std::u16string& link, const std::u16string& target) {
    ASSERT_EQ(symlink(HostPath(target).c_str(), HostPath(link).c_str()), 0);
  }
  static void MakeFile(const std::u16string& path) { Write(path, u"s", u"k", u"v"); }
};

TEST_F(PackageRemovalTest, DeleteFolderOfFileEmptiesAndRemovesTheFolderButNeverThroughALink) {
  CreateDirectoryW(u"C:\\victim", nullptr);
  MakeFile(u"C:\\victim\\keep.ini");
  CreateDirectoryW(u"C:\\victim\\inner", nullptr);
  MakeFile(u"C:\\victim\\inner\\keep.ini");
  CreateDirectoryW(u"C:\\data\\pkg", nullptr);
  MakeFile(u"C:\\data\\pkg\\a.qsd");
  MakeFile(u"C:\\data\\pkg\\b");
  CreateDirectoryW(u"C:\\data\\empty", nullptr);
  Link(u"C:\\data\\linked", u"C:\\victim");

  struct Case {
    const char16_t* path;
    int32_t answer;
  };
  const Case cases[] = {
      {u"", 0},
      {u"nofolder.qsb", 0},
      {u"C:\\data\\missing\\x.qsb", 0},
      {u"C:\\data\\empty\\x.qsb", 0},
      {u"C:\\data\\linked\\x.qsb", 0},        // the folder is a link
      {u"C:\\data\\linked\\inner\\x.qsb", 0}, // below a link
      {u"C:\\data\\pkg\\x.qsb", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteFolderOfFile(c.path), c.answer) << std::string(c.path, c.path + std::u16string(c.path).size());
  }
  EXPECT_TRUE(Exists(u"C:\\data\\empty"));
  EXPECT_FALSE(Exists(u"C:\\data\\pkg"));
  EXPECT_TRUE(Exists(u"C:\\victim\\keep.ini"));
  EXPECT_TRUE(Exists(u"C:\\victim\\inner\\keep.ini"));
}

// A ".lst" whose "DefaultQst" names anything but a package backup of the
// data root deletes no folder; the list itself goes when it is a package
// list, and a file without one is left alone.
TEST_F(PackageRemovalTest, ListNamingAnotherFolderDeletesNothingButTheList) {
  CreateDirectoryW((root_ + u"\\tqdx").c_str(), nullptr);
  CreateDirectoryW(u"C:\\victim", nullptr);
  MakeFile(u"C:\\victim\\Q0000001.qsb");
  CreateDirectoryW((root_ + u"\\tqdx\\20240101000000x").c_str(), nullptr);
  CreateDirectoryW((root_ + u"\\tqdx\\20240101000000x\\sub").c_str(), nullptr);
  MakeFile(root_ + u"\\tqdx\\20240101000000x\\sub\\Q0000001.qsb");
  CreateDirectoryW((root_ + u"\\tqdx\\2024010100000x").c_str(), nullptr);
  MakeFile(root_ + u"\\tqdx\\2024010100000x\\Q0000001.qsb");
  CreateDirectoryW((root_ + u"\\tqdx\\20240101000000y").c_str(), nullptr);
  MakeFile(root_ + u"\\tqdx\\20240101000000y\\Q0000002.qsb");
  MakeFile(root_ + u"\\tqdx\\20240101000000y\\Q0000001.qsd");
  Link(root_ + u"\\tqdx\\20240101000000link", u"C:\\victim");

  const std::u16string victims[] = {
      u"C:\\victim\\Q0000001.qsb",
      root_ + u"\\tqdx\\..\\..\\victim\\Q0000001.qsb",
      root_ + u"\\tqdx\\20240101000000x\\..\\..\\..\\victim\\Q0000001.qsb",
      root_ + u"\\tqdx\\20240101000000x\\sub\\Q0000001.qsb",
      root_ + u"\\tqdx\\2024010100000x\\Q0000001.qsb",  // 13 digits
      root_ + u"\\tqdx\\20240101000000y\\Q0000002.qsb",  // not the backup's index
      root_ + u"\\tqdx\\20240101000000y\\Q0000001.qsd",
      root_ + u"\\tqdx\\20240101000000link\\Q0000001.qsb",
      root_ + u"\\tqdx\\20240101000000x/..\\..\\..\\victim\\Q0000001.qsb",
      u"C:\\victim",
  };
  for (const std::u16string& named : victims) {
    Write(u"C:\\data\\f.lst", kScenario, u"ORVEXTQDXDriverFileList", u"1");
    Write(u"C:\\data\\f.lst", kScenario, u"DefaultQst", named);
    EXPECT_EQ(DeletePackageBackup(u"C:\\data\\f.qst", context_), 1);
    EXPECT_FALSE(Exists(u"C:\\data\\f.lst")) << std::string(named.begin(), named.end());
  }
  EXPECT_TRUE(Exists(u"C:\\victim\\Q0000001.qsb"));
  EXPECT_TRUE(Exists(root_ + u"\\tqdx\\20240101000000x\\sub\\Q0000001.qsb"));
  EXPECT_TRUE(Exists(root_ + u"\\tqdx\\2024010100000x\\Q0000001.qsb"));
  EXPECT_TRUE(Exists(root_ + u"\\tqdx\\20240101000000y\\Q0000002.qsb"));
  EXPECT_TRUE(Exists(root_ + u"\\tqdx\\20240101000000y\\Q0000001.qsd"));

  // A ".lst" that is no package list stays, as does a missing one.
  Write(u"C:\\data\\g.lst", u"other", u"DefaultQst", root_ + u"\\tqdx\\20240101000000y\\Q0000001.qsb");
  EXPECT_EQ(DeletePackageBackup(u"C:\\data\\g.qst", context_), 1);
  EXPECT_TRUE(Exists(u"C:\\data\\g.lst"));
  EXPECT_EQ(DeletePackageBackup(u"C:\\data\\none.qst", context_), 1);
}

// The command of the preset page's save button: the dialog saves the
// chosen file.
constexpr int32_t kCommandPresetSave = 2705;
constexpr uint16_t kPageSaveSettings = 4002;

// The package folders in the data root's "tqdx" folder.
std::vector<std::u16string> PackageFolders(const std::u16string& root) {
  std::vector<std::u16string> folders;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW((root + u"\\tqdx\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return folders;
  do {
    const std::u16string name = data.cFileName;
    if (name != u"." && name != u"..") folders.push_back(name);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return folders;
}

// A save through the setting-file dialog writes the file and its whole
// package; a save whose export fails leaves no package folder behind, and
// the file itself is still saved.
TEST_F(SettingsPackagesTest, DialogSaveMakesThePackageOrRemovesAHalfWrittenOne) {
  AddPresets(1);
  AddQualitySets(1);
  context_->state->engine.file_dialog_command_id = kCommandPresetSave;
  standin::ui::ChooseFileName(u"C:\\data\\saved.qst");
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, kPageSaveSettings, nullptr), 1) << standin::ui::Failure();
  const std::u16string list = u"C:\\data\\saved.lst";
  const std::u16string backup = Read(list, kScenario, u"DefaultQst");
  ASSERT_TRUE(IsPackageBackupPath(backup.c_str(), root_.c_str())) << std::string(backup.begin(), backup.end());
  EXPECT_NE(Read(backup, language_, u"QstVersion"), kAbsent) << "the backup holds the settings";
  EXPECT_TRUE(Exists(Read(list, kScenario, u"OtherFiles1")));
  EXPECT_TRUE(Exists(Read(list, kScenario, u"OtherFiles2")));
  EXPECT_EQ(Read(u"C:\\data\\saved.qst", kScenario, u"DriverType"), u"TQDX");
  EXPECT_FALSE(KeysOf(u"C:\\data\\saved.qst", GetModelName(context_)).empty());
  EXPECT_EQ(PackageFolders(root_).size(), 1u);

  DeleteFileW((root_ + u"\\preset0.qst").c_str());
  context_->state->engine.file_dialog_command_id = kCommandPresetSave;
  standin::ui::ChooseFileName(u"C:\\data\\broken.qst");
  EXPECT_EQ(RunSubDialog(context_, kSubDialogModal, kPageSaveSettings, nullptr), 1) << standin::ui::Failure();
  EXPECT_FALSE(KeysOf(u"C:\\data\\broken.qst", GetModelName(context_)).empty());
  EXPECT_EQ(PackageFolders(root_).size(), 1u) << "only the first package stays";
}

// ---------------------------------------------------------------- installation

// The model's default setting file names containers whose sections
// "condition" + name, "disable" + name and language + name replace those
// sections of each listed file; a file the container has no section for
// keeps its own, a listed path outside the driver's folders is skipped and
// a huge count is bounded.
TEST_F(SettingsPackagesTest, DefaultFileContainersHandTheirSectionsToTheListedFiles) {
  const std::u16string data_ini = GetDriverDataFilePath(context_);
  const std::u16string driver = GetDriverDirectory(context_);
  const std::u16string defaults = driver + u"pack.qst";
  Write(data_ini, language_, u"DefaultQst", u"pack.qst");
  Write(defaults, language_, u"Deficonfiles0", u"presets.dat");
  Write(defaults, language_, u"NumDeficonfiles", u"4294967295");
  Write(defaults, language_, u"Deficonfiles1", u"%sysdir%QAAAAAA0.qsd");
  Write(defaults, language_, u"Deficonfiles2", u"%sysdir%QAAAAAA1.qsd");
  Write(defaults, language_, u"Deficonfiles3", u"C:\\data\\QAAAAAA2.qsd");
  Write(defaults, language_, u"Defqualityfiles0", u"qualities.dat");
  Write(defaults, language_, u"NumDefqualityfiles", u"1");
  Write(defaults, language_, u"Defqualityfiles1", u"%sysdir%QAAAAAB0.qsq");

  const std::u16string presets = driver + u"presets.dat";
  Write(presets, u"conditionQAAAAAA0.qsd", u"ConditionOption0_0", u"A");
  Write(presets, u"disableQAAAAAA0.qsd", u"Model", u"1");
  Write(presets, language_ + u"QAAAAAA0.qsd", u"setname", u"first");
  Write(presets, language_ + u"QAAAAAA1.qsd", u"setname", u"second");
  Write(presets, language_ + u"QAAAAAA2.qsd", u"setname", u"outside");
  Write(driver + u"qualities.dat", language_ + u"QAAAAAB0.qsq", u"qualityname", u"fine");
  Write(root_ + u"\\QAAAAAA0.qsd", language_, u"old", u"gone");
  Write(root_ + u"\\QAAAAAA1.qsd", u"condition", u"ConditionOption0_0", u"own");

  EXPECT_EQ(DistributeDefaultFileSections(context_), 1);
  EXPECT_EQ(Read(root_ + u"\\QAAAAAA0.qsd", u"condition", u"ConditionOption0_0"), u"A");
  EXPECT_EQ(Read(root_ + u"\\QAAAAAA0.qsd", u"disable", u"Model"), u"1");
  EXPECT_EQ(KeysOf(root_ + u"\\QAAAAAA0.qsd", language_), std::vector<std::u16string>{u"setname"});
  EXPECT_EQ(Read(root_ + u"\\QAAAAAA1.qsd", language_, u"setname"), u"second");
  EXPECT_EQ(Read(root_ + u"\\QAAAAAA1.qsd", u"condition", u"ConditionOption0_0"), u"own");
  EXPECT_FALSE(Exists(u"C:\\data\\QAAAAAA2.qsd"));
  EXPECT_EQ(Read(root_ + u"\\QAAAAAB0.qsq", language_, u"qualityname"), u"fine");

  // Without the default file nothing happens.
  Write(data_ini, language_, u"DefaultQst", u"");
  EXPECT_EQ(DistributeDefaultFileSections(context_), 1);
  EXPECT_EQ(DistributeDefaultFileSections(nullptr), 0);
}

}  // namespace
}  // namespace tqdx::test

// Batch-install imports: the installer's default setting file of
// "TQDX.ini" and the model's settings backup applied to a printer, the
// preset and quality files they list, the installer's identity winning
// over the file's, and the marks that make the work run once.
#include "code64/ui64/entry/batch_imports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/quality_sets.h"
#include "code64/ui64/entry/installer_identity.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "platform/kernel/kernel.h"

namespace tqdx::test {
namespace {

// The one name serves as the printer's name and as its section in both "TQDX.ini" and the settings
// ini, so a key written through either path belongs to this printer.
constexpr char16_t kPrinter[] = u"Batch Printer";
// Handed to the ini reader as the default value, so a missing key reads differently from a key
// that is present but empty.
constexpr char16_t kAbsent[] = u"<absent>";

// Formats in narrow characters and widens them one by one, which holds for ASCII text. The format
// must take exactly one int: "p%02d.qst" with 3 gives "p03.qst". Results beyond 63 characters are
// cut off by snprintf.
std::u16string Numbered(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Fixture with one installed model printer and the paths its tests need. The tests write ini files
// by way of these paths, call the imports with context_, and read the outcome back from the ini
// files, the printer data and the items.
class BatchImportsTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    // The base set-up and the model printer come first: the ini paths and the language section are
    // worked out from context_, and the driver query needs printer_.
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(kPrinter);
    installer_ini_ = GetSystemInstallIniPath(context_);
    settings_ini_ = GetSettingsIniPath(context_);
    language_ = GetLanguageSectionAlias(context_);
    // This text is the section under which the default files keep their lists, so a test cannot go
    // on without it. A failure here ends SetUp before the driver directory is known.
    ASSERT_FALSE(language_.empty());
    BYTE buffer[4096] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buffer, sizeof(buffer), &needed));
    // pDriverPath points into the local buffer, so the text is copied into a string of its own.
    const std::u16string driver = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pDriverPath;
    // The last backslash is kept, so that Driver() can simply append a file name: "C:\X\a.dll"
    // leaves "C:\X\".
    driver_dir_ = driver.substr(0, driver.rfind(u'\\') + 1);
    // Writing an ini value creates a missing file but not a missing folder, hence the folder is
    // made on the host side before any test writes to "TQDX.ini".
    std::filesystem::create_directories(std::filesystem::path(HostPath(installer_ini_)).parent_path());
    InstallJobControlPlugin(printer_);
  }
  void TearDown() override {
    // Job control is closed while the context still exists, ahead of the base tear-down. The null
    // check covers a SetUp that stopped before there was a context.
    if (context_ != nullptr) CloseJobControl(context_);
    ModelPrinterTest::TearDown();
  }

  static void Write(const std::u16string& file, const std::u16string& section, const std::u16string& key,
                    const std::u16string& value) {
    // A failed assertion leaves this helper but not the calling test: the failure is recorded and
    // the test runs on.
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
  }
  static std::u16string Read(const std::u16string& file, const std::u16string& section, const std::u16string& key) {
    WCHAR text[1024] = {};
    // Values longer than 1023 characters come back cut, so tests should compare shorter texts.
    GetPrivateProfileStringW(section.c_str(), key.c_str(), kAbsent, text, 1024, file.c_str());
    return text;
  }
  void WriteInstaller(const std::u16string& key, const std::u16string& value) {
    Write(installer_ini_, kPrinter, key, value);
  }
  std::u16string Installer(const std::u16string& key) { return Read(installer_ini_, kPrinter, key); }
  std::u16string Settings(const std::u16string& key) { return Read(settings_ini_, kPrinter, key); }
  std::u16string Driver(const std::u16string& name) { return driver_dir_ + name; }
  // Where the import puts its copy of a listed file: the same stem with the extension "qsr", so
  // "p01.qst" of the driver directory is expected as "p01.qsr" below the root.
  std::u16string Copy(const std::u16string& stem) { return InRoot(stem + u".qsr"); }

  // A default setting file in the driver directory listing `presets` preset
  // files ("pNN.qst", named "Preset NN") and one quality file.
  std::u16string WriteDefaultFile(const std::u16string& name, int presets) {
    const std::u16string file = Driver(name);
    // The count is written even when it is 0, which gives a default file with an empty preset list
    // but still one quality file. List keys count from 1, and the listed names are bare, to be
    // found in the driver directory.
    Write(file, language_, u"NumDeficonfiles", Numbered("%d", presets));
    for (int n = 1; n <= presets; ++n) {
      const std::u16string preset = Numbered("p%02d.qst", n);
      Write(file, language_, Numbered("Deficonfiles%d", n), preset);
      Write(Driver(preset), language_, u"setname", Numbered("Preset %02d", n));
      Write(Driver(preset), language_, u"setcomment", u"from the installer");
    }
    Write(file, language_, u"NumDefqualityfiles", u"1");
    Write(file, language_, u"Defqualityfiles1", u"fine.qst");
    Write(Driver(u"fine.qst"), language_, u"qualityname", u"Fine");
    return file;
  }
  std::u16string Text(ItemNumber item) { return GetItemTextByNumber(context_, item); }
  void SetText(ItemNumber item, const std::u16string& text) {
    ASSERT_TRUE(SetItemTextByNumber(context_, item, text.c_str()));
  }
  uint64_t Value(ItemNumber item) { return GetItemValue(context_, item); }
  std::u16string ItemKey(ItemNumber item) { return GetItemName(context_, item); }
  // Answers -1 when the value cannot be read, so an absent mark is told from a stored 0. A stored
  // 0xFFFFFFFF would look absent too.
  int PrinterDword(const char16_t* name) {
    DWORD value = 0;
    return GetPrinterDataValue(printer_, &value, sizeof value, name) != 0 ? static_cast<int>(value) : -1;
  }

  std::u16string installer_ini_, settings_ini_, language_, driver_dir_;
};

// A default file listing 20 presets gives the first 16 that the model does
// not disable, in place of the printer's earlier presets; the work is
// marked done in "TQDX.ini", the settings ini and printer data, and a
// second pass finds nothing to do.
TEST_F(BatchImportsTest, TwentyListedPresetsGiveSixteenAndTheListIsEmptiedFirst) {
  // A list from before the import. It has to vanish completely: with its entry kept, one of the
  // sixteen places would go to "Earlier".
  Write(settings_ini_, kPrinter, u"Count", u"2");
  Write(settings_ini_, kPrinter, u"PresetList0", InRoot(u"user0000.qst"));
  Write(settings_ini_, kPrinter, u"PresetList0Name", u"Earlier");
  const std::u16string file = WriteDefaultFile(u"default.qst", 20);
  // The mark sits in the "disable" section of the preset file itself, under the model's name. With
  // p03 out, the sixteen places go to p01, p02 and p04 to p17, while p18 to p20 find no room.
  Write(Driver(u"p03.qst"), u"disable", GetModelName(context_), u"1");
  WriteInstaller(u"DefaultQst", u"default.qst");

  EXPECT_EQ(ApplyBatchInstallDefaults(0, context_, 0), 1);
  // Asserted rather than expected, like the size below, because the checks that follow index the
  // list up to 15.
  ASSERT_EQ(GetPresetCount(context_), kMaxPresets);
  const std::vector<PresetEntry> presets = ListPresets(context_);
  ASSERT_EQ(presets.size(), 16u);
  EXPECT_EQ(presets[0].path, Copy(u"p01"));
  EXPECT_EQ(presets[0].name, u"Preset 01");
  EXPECT_EQ(presets[0].comment, u"from the installer");
  EXPECT_EQ(presets[2].path, Copy(u"p04")) << "the disabled file is left out";
  // From index 2 on, the file number is the index plus 2 because p03 is missing: 15 + 2 = 17.
  EXPECT_EQ(presets[15].path, Copy(u"p17"));
  for (const PresetEntry& preset : presets) EXPECT_NE(preset.name, u"Earlier");
  EXPECT_EQ(GetQualityCount(context_), 1);

  // The name moves from "DefaultQst" to "DefaultQstName", now with its full path. As the first key
  // is gone, the second call below has nothing to apply.
  EXPECT_EQ(Installer(u"DefaultQst"), kAbsent);
  EXPECT_EQ(Installer(u"DefaultQstName"), file);
  EXPECT_EQ(Installer(u"BatchInstallDone"), u"1");
  EXPECT_EQ(Installer(u"DrvInstSet"), u"1");
  EXPECT_EQ(Settings(u"BatchInstallDone"), u"1");
  EXPECT_EQ(Settings(u"DefaultQst"), file);
  EXPECT_EQ(Settings(u"BatchInstQst"), file);
  EXPECT_EQ(PrinterDword(u"BatchInstallDone"), 1);
  // The default file carries marks of its own, one for its presets and one for its quality files,
  // apart from the printer's marks.
  EXPECT_EQ(Read(file, language_, u"DrvInstPresetDone"), u"1");
  EXPECT_EQ(Read(file, language_, u"DrvInstQualityDone"), u"1");

  // Once: the default file is no longer named.
  EXPECT_EQ(ApplyBatchInstallDefaults(0, context_, 0), 0);
  // The second call must leave the imported list as it was, not empty it again.
  EXPECT_EQ(GetPresetCount(context_), kMaxPresets);
}

// The list importers: no list and an empty list import nothing, files
// outside the driver's folders are skipped, and a merge keeps the presets
// that stay and tops the list up to 16.
TEST_F(BatchImportsTest, ListImportsSkipWhatCannotBeUsedAndMergeUpToSixteen) {
  const std::u16string file = Driver(u"lists.qst");
  // An unrelated key makes the file and its language section exist, so the first pass tests a
  // missing count and not a missing file.
  Write(file, language_, u"other", u"1");
  // The first pass leaves "NumDeficonfiles" out, the second writes "0". The cast gives both
  // elements of the braced list one type, without which the loop would not compile.
  for (const char16_t* count : {static_cast<const char16_t*>(nullptr), u"0"}) {
    if (count != nullptr) Write(file, language_, u"NumDeficonfiles", count);
    // Set back to 1 in both passes, so that a count of 0 afterwards can only come from the import.
    Write(settings_ini_, kPrinter, u"Count", u"1");
    EXPECT_EQ(ImportDefaultPresets(file.c_str(), language_.c_str(), kImportAddToList, context_, 0, nullptr), 1);
    EXPECT_EQ(GetPresetCount(context_), 0) << "the list is emptied first";
  }

  // Only confined files are listed.
  const std::u16string outside = u"C:\\Elsewhere\\stray.qst";
  // The stray file is really created, with a valid preset name, so that its being left out is due
  // to its place and not to its absence.
  std::filesystem::create_directories(std::filesystem::path(HostPath(outside)).parent_path());
  Write(outside, language_, u"setname", u"Stray");
  Write(Driver(u"good.qst"), language_, u"setname", u"Good");
  Write(file, language_, u"NumDeficonfiles", u"3");
  Write(file, language_, u"Deficonfiles1", outside);
  // The same stray file by another way: a relative name that climbs out of the driver directory.
  // It must be judged by where it leads, not by how it begins.
  Write(file, language_, u"Deficonfiles2", u"..\\..\\..\\..\\..\\Elsewhere\\stray.qst");
  Write(file, language_, u"Deficonfiles3", u"good.qst");
  EXPECT_EQ(ImportDefaultPresets(file.c_str(), language_.c_str(), kImportAddToList, context_, 0, nullptr), 1);
  const std::vector<PresetEntry> listed = ListPresets(context_);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, u"Good");

  // A merge with 14 kept presets re-adds at most two; the first listed file
  // and duplicates of kept presets are not re-added.
  std::vector<PresetRecord> kept(14);
  // Fourteen records with files "user0000.qst" to "user0013.qst" and names "Kept 00" to "Kept 13".
  // They are passed to the merge together with their number.
  for (int i = 0; i < 14; ++i) {
    const std::u16string path = InRoot(Numbered("user%04d.qst", i));
    const std::u16string name = Numbered("Kept %02d", i);
    std::copy(path.begin(), path.end() + 1, kept[static_cast<size_t>(i)].file);
    std::copy(name.begin(), name.end() + 1, kept[static_cast<size_t>(i)].name);
  }
  // The settings ini has to agree with the fourteen records handed over, as new entries are
  // numbered on from there: the next two become 14 and 15.
  Write(settings_ini_, kPrinter, u"Count", u"14");
  Write(file, language_, u"NumDeficonfiles", u"6");
  // What becomes of the six: first.qst is passed over as the first listed; user0003x.qst shares
  // the eight characters "user0003" with a kept file; m1.qst gets a kept name below; m2.qst and
  // m3.qst fill 14 up to 16; m4.qst finds no room.
  const char16_t* listed_names[] = {u"first.qst", u"user0003x.qst", u"m1.qst", u"m2.qst", u"m3.qst", u"m4.qst"};
  for (int n = 0; n < 6; ++n) {
    Write(file, language_, Numbered("Deficonfiles%d", n + 1), listed_names[n]);
    Write(Driver(listed_names[n]), language_, u"setname", Numbered("Listed %d", n + 1));
  }
  // Has to follow the loop, which has just named this file "Listed 3".
  Write(Driver(u"m1.qst"), language_, u"setname", u"kept 05");  // a kept preset's name, in another case
  EXPECT_EQ(ImportDefaultPresets(file.c_str(), language_.c_str(), kImportAddToList | kImportModelChecks | kImportMerge,
                                 context_, 14, kept.data()),
            1);
  const std::vector<PresetEntry> merged = ListPresets(context_);
  ASSERT_EQ(merged.size(), 16u);
  // The kept presets stay in front, so the additions start at index 14.
  EXPECT_EQ(merged[14].path, Copy(u"m2"));
  EXPECT_EQ(merged[15].path, Copy(u"m3"));
}

TEST_F(BatchImportsTest, DuplicatePresetsShareEightFileCharactersOrThirtySixNameCharacters) {
  PresetRecord kept[2] = {};
  const std::u16string first = u"C:\\Data\\Longname1.qst";
  // Exactly 36 equal characters and then a tail that differs from the one in the cases, so a match
  // proves that the comparison stops at 36.
  const std::u16string name = std::u16string(36, u'N') + u"-first";
  std::copy(first.begin(), first.end() + 1, kept[0].file);
  std::copy(name.begin(), name.end() + 1, kept[0].name);
  const std::u16string second = u"C:\\Data\\other.qst";
  std::copy(second.begin(), second.end() + 1, kept[1].file);
  const std::u16string office = u"Office";
  std::copy(office.begin(), office.end() + 1, kept[1].name);
  struct Case {
    const char* what;
    std::u16string copy, preset_name;
    int32_t duplicate, index;
  };
  // In each case one of the two texts is built to match or just miss, while the other ("z" or "x")
  // matches neither record. "Longnam" against "Longname1" has 7 characters in common and then
  // ends, so it is no duplicate; "Other" equals "other" in full, which is enough for a name
  // shorter than 8.
  const Case cases[] = {
      {"the first 8 file characters in another case", u"C:\\Root\\LONGNAMEXYZ.qsr", u"x", 1, 0},
      {"7 equal file characters", u"C:\\Root\\Longnam.qsr", u"x", 0, -1},
      {"the first 36 name characters", u"C:\\Root\\z.qsr", std::u16string(36, u'n') + u"-second", 1, 0},
      {"35 equal name characters", u"C:\\Root\\z.qsr", std::u16string(35, u'N'), 0, -1},
      {"a short name in full", u"C:\\Root\\z.qsr", u"OFFICE", 1, 1},
      {"a short file name in full", u"C:\\Root\\Other.qsr", u"x", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at -1, the value expected when there is no duplicate; a duplicate has to set it to
    // the place of the matching record, 0 or 1.
    int32_t index = -1;
    EXPECT_EQ(IsDuplicatePreset(c.copy.c_str(), c.preset_name.c_str(), 2, kept, &index), c.duplicate);
    EXPECT_EQ(index, c.index);
  }
  // The file name would match the first record, but a count of 0 says there are no records to look
  // at. A null index pointer is accepted here.
  EXPECT_EQ(IsDuplicatePreset(u"C:\\Root\\Longname1.qsr", u"x", 0, kept, nullptr), 0);
}

// The identity values the installer gave win over those of the default
// file, which otherwise apply.
TEST_F(BatchImportsTest, InstallerIdentityBeatsTheDefaultFile) {
  // No presets are listed, as this test is about the identity values in the language section.
  const std::u16string file = WriteDefaultFile(u"identity.qst", 0);
  Write(file, language_, ItemKey(items::tdmUserID), u"FILEID");
  Write(file, language_, ItemKey(items::tdmOwnerName), u"File Owner");
  struct Case {
    const char* what;
    bool installer_keys;
    std::u16string user_id, owner;
  };
  for (const Case& c : {Case{"the file's values", false, u"FILEID", u"File Owner"},
                        Case{"the installer's values", true, u"INSTALL1", u"Desk"}}) {
    SCOPED_TRACE(c.what);
    // Starts again without the marks and keys of the case before. The default file has to be named
    // anew too, because applying it takes "DefaultQst" away.
    std::filesystem::remove(HostPath(installer_ini_));
    WriteInstaller(u"DefaultQst", u"identity.qst");
    if (c.installer_keys) {
      WriteInstaller(u"SetUserID", u"INSTALL1");
      WriteInstaller(u"SetOwnerID", u"Desk");
    }
    // Emptied so that a value left by the previous case cannot pass for an imported one.
    SetText(items::tdmUserID, u"");
    SetText(items::tdmOwnerName, u"");
    // The order matters: this call takes the installer's identity from "TQDX.ini", and the next
    // applies the default file, which must then not overwrite it.
    ASSERT_EQ(ImportInstallIni(context_), 1);
    EXPECT_EQ(ApplyBatchInstallDefaults(0, context_, 0), 1);
    EXPECT_EQ(Text(items::tdmUserID), c.user_id);
    EXPECT_EQ(Text(items::tdmOwnerName), c.owner);
  }
}

// The default file's "tdmUserCode" sets the user code only when it is all
// digits and "TQDX.ini" said nothing about the user code.
TEST_F(BatchImportsTest, TheDefaultFilesUserCodeNeedsDigitsAndNoInstallerCode) {
  const std::u16string file = WriteDefaultFile(u"code.qst", 0);
  // One row per source of the code. The plugin field is what the job control plug-in ends up
  // holding, with "none" for never having been given a code.
  struct Case {
    const char* what;
    const char16_t* file_code;
    const char16_t* installer_code;  // "SetUserCode" (null: absent)
    std::u16string code;
    uint64_t use, print_log;
    std::u16string plugin;
  };
  const Case cases[] = {
      {"digits", u"2580", nullptr, u"2580", 1, 0, u"2580"},
      {"a letter in it", u"25a0", nullptr, u"", 0, 0, u"none"},
      {"the installer's code", u"2580", u"1111", u"1111", 1, 1, u"1111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(HostPath(installer_ini_));
    Write(file, language_, ItemKey(items::tdmUserCode), c.file_code);
    WriteInstaller(u"DefaultQst", u"code.qst");
    if (c.installer_code != nullptr) WriteInstaller(u"SetUserCode", c.installer_code);
    // The code is cleared wherever it is checked later: items, plug-in and printer data. The print
    // log item is not reset, which is why the one case that expects 1 comes last.
    SetItemValue(context_, items::tdmLogCodeUse, 0);
    SetText(items::tdmLogCode, u"");
    SetText(items::tdmUserCode, u"");
    SetPluginValue(1, u"none");
    DeletePrinterDataValue(printer_, u"UserCode");
    // Job control is open during both imports, so that a code they accept can reach the plug-in,
    // and is closed before the results are read.
    ASSERT_EQ(OpenJobControl(context_), 0);
    ASSERT_EQ(ImportInstallIni(context_), 1);
    EXPECT_EQ(ApplyBatchInstallDefaults(0, context_, 0), 1);
    CloseJobControl(context_);
    EXPECT_EQ(Text(items::tdmLogCode), c.code);
    EXPECT_EQ(Text(items::tdmUserCode), c.code);
    EXPECT_EQ(Value(items::tdmLogCodeUse), c.use);
    EXPECT_EQ(Value(items::tdmPrintLog), c.print_log);
    EXPECT_EQ(PluginValue(1), c.plugin);
    char stored[16] = {};
    // At most 9 bytes are read into a zeroed array of 16, so the text is terminated whatever was
    // stored.
    const bool written = GetPrinterDataValue(printer_, stored, 9, u"UserCode") != 0;
    // Without an accepted code the printer data value must not exist at all, not even as an empty
    // text.
    EXPECT_EQ(written, !c.code.empty());
    if (written) {
      // The stored code is narrow text, unlike the items, and is widened before it is compared.
      EXPECT_EQ(std::u16string(stored, stored + std::char_traits<char>::length(stored)), c.code);
    }
  }
}

// ImportInstallIni: nothing without "TQDX.ini"; a section with settings but
// no default file is marked done and answers 0, its identity keys applied
// all the same; a default file has its listed files refreshed.
TEST_F(BatchImportsTest, ImportInstallIniAnswersAndRefreshesTheListedFiles) {
  // No test step has written "TQDX.ini" yet, and SetUp made only its folder.
  EXPECT_EQ(ImportInstallIni(context_), 0);

  WriteInstaller(u"SetUserID", u"NOFILE1");
  SetText(items::tdmUserID, u"");
  EXPECT_EQ(ImportInstallIni(context_), 0);
  EXPECT_EQ(Text(items::tdmUserID), u"NOFILE1");
  EXPECT_EQ(Installer(u"BatchInstallDone"), u"1");
  EXPECT_EQ(Settings(u"BatchInstallDone"), u"1");
  // An identity key is used up when it is applied, so a later import does not find it again.
  EXPECT_EQ(Installer(u"SetUserID"), kAbsent);

  // An empty section goes straight to the identity steps.
  std::filesystem::remove(HostPath(installer_ini_));
  WriteInstaller(u"SetUserCode", u"*");
  // A value that neither outcome leaves behind, so the 0 below shows that the import really wrote
  // the field.
  context_->state->install.installer_user_code = 5;
  SetItemValue(context_, items::tdmPrintLog, 1);
  EXPECT_EQ(ImportInstallIni(context_), 1);
  EXPECT_EQ(context_->state->install.installer_user_code, 0);

  std::filesystem::remove(HostPath(installer_ini_));
  const std::u16string file = WriteDefaultFile(u"refresh.qst", 2);
  WriteInstaller(u"DefaultQst", u"refresh.qst");
  WriteInstaller(u"SetUserCode", u"321");
  // Shows afterwards that the import refreshed the copies without entering them in the list.
  Write(settings_ini_, kPrinter, u"Count", u"0");
  EXPECT_EQ(ImportInstallIni(context_), 1);
  // The field is a flag, not the code: with "321" given it becomes 1.
  EXPECT_EQ(context_->state->install.installer_user_code, 1);
  EXPECT_TRUE(std::filesystem::exists(HostPath(Copy(u"p01")))) << "the missing copy comes from the driver directory";
  EXPECT_TRUE(std::filesystem::exists(HostPath(Copy(u"p02"))));
  // The mark is set by the refresh already, though the default file has yet to be applied.
  EXPECT_EQ(Read(file, language_, u"DrvInstPresetDone"), u"1");
  EXPECT_EQ(GetPresetCount(context_), 0) << "the lists are not changed here";
  EXPECT_EQ(Installer(u"DefaultQst"), u"refresh.qst") << "the default file itself is applied later";
}

// The model's own default is a settings backup ("qsb"): another kind of
// file is not applied; a connection keeps its mark out of printer data.
TEST_F(BatchImportsTest, ModelDefaultsTakeOnlyABackupAndConnectionsKeepPrinterDataClear) {
  const std::u16string data_ini = GetDriverDataFilePath(context_);
  // All three files exist and have the same content, so the outcomes can differ by extension
  // alone. "upper.QSB" also shows that the case of the extension does not matter.
  WriteDefaultFile(u"model.qsb", 1);
  WriteDefaultFile(u"upper.QSB", 1);
  WriteDefaultFile(u"model.qst", 1);
  // Left over from an earlier installation. They are written once, ahead of the loop, so it is the
  // first case that has to remove them, even though its default file is not applied.
  WriteInstaller(u"DefaultQstName", u"old.qst");
  WriteInstaller(u"BatchInstallDone", u"1");
  struct Case {
    const char* what;
    const char16_t* default_file;
    int32_t mode;
    std::u16string done;  // "BatchInstallDone" of the settings ini
    int printer_done;     // printer data (-1 absent)
    uint64_t batch_inst;
  };
  const Case cases[] = {
      {"a .qst default", u"model.qst", 0, kAbsent, -1, 7},
      {"a backup at installation", u"upper.QSB", 0, u"1", 1, 1},
      {"a backup on a connection", u"model.qsb", 2, u"1", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(data_ini, language_, u"DefaultQst", c.default_file);
    // A null value deletes the key, so the mark of the previous case is gone.
    WritePrivateProfileStringW(kPrinter, u"BatchInstallDone", nullptr, settings_ini_.c_str());
    DeletePrinterDataValue(printer_, u"BatchInstallDone");
    // 7 stands for untouched: it remains when the file is not applied and turns into 1 when it is.
    SetItemValue(context_, items::tdmBatchInst, 7);
    // The answer is 1 in all three cases, so it does not tell whether the file was applied; the
    // marks below do.
    EXPECT_EQ(ApplyModelDefaultSettings(0, c.mode, context_), 1);
    EXPECT_EQ(Settings(u"BatchInstallDone"), c.done);
    EXPECT_EQ(PrinterDword(u"BatchInstallDone"), c.printer_done);
    EXPECT_EQ(Value(items::tdmBatchInst), c.batch_inst);
    EXPECT_EQ(Installer(u"DefaultQstName"), kAbsent);
    EXPECT_EQ(Installer(u"BatchInstallDone"), kAbsent);
  }
  // The last case's file, stored with its full path.
  EXPECT_EQ(Settings(u"DefaultQst"), Driver(u"model.qsb"));
  // Two backups with one preset each have been applied, yet the list holds one: the second import
  // replaced the list instead of adding to it.
  EXPECT_EQ(GetPresetCount(context_), 1);
}

// A complete custom size of the file replaces the printer's in its slot,
// an incomplete one is left out; the stamps the file holds are copied and
// the selected stamp stays selected.
TEST_F(BatchImportsTest, CustomSizesAndStampsComeFromTheFile) {
  const std::u16string file = WriteDefaultFile(u"sizes.qst", 0);
  Write(file, language_, u"FreeSizeCount", u"12");  // more than the ten slots
  WCHAR complete[32] = {};
  WCHAR partial[32] = {};
  // Builds the section name of a size slot. The same name is used in the default file and in the
  // settings ini, which is how a size keeps its slot.
  FormatCustomSizeKey(complete, 1, 0, context_);
  FormatCustomSizeKey(partial, 2, 0, context_);
  Write(file, complete, ItemKey(items::wdmFreeSizeName), u"Envelope");
  Write(file, complete, ItemKey(items::wdmFreeSizeWidth), u"1100");
  Write(file, complete, ItemKey(items::wdmFreeSizeLength), u"2200");
  Write(file, complete, ItemKey(items::wdmFreeSizeTray), u"1");
  Write(file, complete, ItemKey(items::wdmFreeSizeOrient), u"1");
  // With just a name, and no width, length, tray or orientation, slot 2 counts as incomplete.
  Write(file, partial, ItemKey(items::wdmFreeSizeName), u"Half");
  EXPECT_EQ(ImportCustomSizesFromFile(file.c_str(), language_.c_str(), context_), 1);
  EXPECT_EQ(Read(settings_ini_, complete, ItemKey(items::wdmFreeSizeName)), u"Envelope");
  EXPECT_EQ(Read(settings_ini_, complete, ItemKey(items::wdmFreeSizeWidth)), u"1100");
  EXPECT_EQ(Read(settings_ini_, complete, ItemKey(items::wdmFreeSizeLength)), u"2200");
  // Even the name, which the file does hold, must not be copied on its own.
  EXPECT_EQ(Read(settings_ini_, partial, ItemKey(items::wdmFreeSizeName)), kAbsent);

  // The file says 5 stamps but holds 2.
  Write(file, language_, u"StampCount", u"5");
  for (int stamp : {0, 1}) {
    WCHAR stamp_section[32] = {};
    FormatStampKey(stamp_section, stamp, 0, context_);
    // Sections 0 and 1 get a text; those of stamps 2 to 4 are missing although the count covers
    // them.
    Write(file, stamp_section, ItemKey(items::wdmWmChar), Numbered("MARK %d", stamp));
  }
  // The selection is set before the import so that the last check can tell whether it survived.
  SetItemValue(context_, items::tdmWmID, 0);
  EXPECT_EQ(ImportStampsFromFile(file.c_str(), language_.c_str(), context_), 1);
  // The count follows the stamps actually found, not the 5 the file claims.
  EXPECT_EQ(GetStampCount(context_), 2);
  WCHAR second[32] = {};
  FormatStampKey(second, 1, 0, context_);
  EXPECT_EQ(Read(settings_ini_, second, ItemKey(items::wdmWmChar)), u"MARK 1");
  EXPECT_EQ(Value(items::tdmWmID), 0u) << "the selected stamp is put back";
}

TEST_F(BatchImportsTest, SettingFileNamesNeedAShortExtensionAndAFile) {
  // The content is of no account here; writing any key creates the file. With all three files
  // present, the refusals of "a.qsbb" and "noext" rest on their names, while "missing.qst" has a
  // good name but no file.
  Write(Driver(u"a.qsb"), u"x", u"y", u"1");
  Write(Driver(u"a.qsbb"), u"x", u"y", u"1");
  Write(Driver(u"noext"), u"x", u"y", u"1");
  EXPECT_TRUE(IsSettingFilePresent(Driver(u"a.qsb").c_str()));
  EXPECT_TRUE(IsSettingsBackupFile(Driver(u"a.qsb").c_str()));
  EXPECT_FALSE(IsSettingFilePresent(Driver(u"a.qsbb").c_str()));
  EXPECT_FALSE(IsSettingsBackupFile(Driver(u"a.qsbb").c_str()));
  EXPECT_FALSE(IsSettingFilePresent(Driver(u"noext").c_str()));
  EXPECT_FALSE(IsSettingFilePresent(Driver(u"missing.qst").c_str()));
  EXPECT_FALSE(IsSettingsBackupFile(Driver(u"missing.qsb").c_str()));
  // A program named as the default setting file is not one: it would be
  // parsed whole for every setting asked of it.
  HANDLE program = CreateFileW(Driver(u"tqdxui.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(program, INVALID_HANDLE_VALUE);
  // The first bytes of a Windows executable, which starts with "MZ". The extension has three
  // letters like that of a setting file, so its length is no ground for refusal.
  const char header[] = {'M', 'Z', '\x90', 0, 3, 0, 0, 0};
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(program, header, sizeof(header), &written, nullptr));
  // Opened with share mode 0, the file could not be opened by others. It is closed before the
  // check, so the refusal does not come from a sharing conflict.
  CloseHandle(program);
  EXPECT_FALSE(IsSettingFilePresent(Driver(u"tqdxui.dll").c_str()));
  // Filled with a character first, to show that a null file name leaves an empty text and not the
  // old content.
  WCHAR out[MAX_PATH] = {u'x'};
  EXPECT_FALSE(ReadIniPathValue(nullptr, u"s", u"k", out));
  EXPECT_EQ(out[0], 0);
}

}  // namespace
}  // namespace tqdx::test

// The model database "ovrdb.ini" (both registration forms and the check
// that registers again), the "Expand File" programs (which run, where,
// confined to the driver directory, one after another, and the bounded wait
// for one that hangs), the locked default section's refresh and the copy
// of the printer-information key; and printer initialisation doing both
// for a new printer.
#include "code64/ui64/entry/model_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/setting_sections.h"
#include "code64/ui64/entry/printer_init.h"
#include "install_fixture.h"
#include "item_numbers.h"
#include "platform/base/text.h"
#include "platform/kernel/processes.h"
#include "platform/user/user.h"

namespace tqdx::test {
namespace {

// The printer that every fixture in this group sets up. The default section's name in the settings
// ini is built from the context's printer name.
constexpr char16_t kPrinterName[] = u"Database Printer";
constexpr char kModel[] = "TQDX Office 4500";

// Shared ground for the tests: each one rewrites the data ini and the install ini, runs one entry
// function and then reads the resulting files back. The paths are kept as members because the
// derived fixtures build on them.
class ModelDatabaseTest : public ModelPrinterTest {
 protected:
  // The order matters: the paths below are asked of context_, so the base fixture and the model
  // printer have to be in place first.
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(kPrinterName);
    data_ini_ = GetDriverDataFilePath(context_);
    install_ini_ = GetInstallIniPath(context_);
    // This path is used with its trailing separator, as in driver_dir_ + u"expand.log".
    // system_dir_ has none, so names joined to it bring their own backslash.
    driver_dir_ = GetDriverDirectory(context_);
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    system_dir_ = system;
    database_ = system_dir_ + u"\\ovrdb.ini";
  }

  std::u16string data_ini_, install_ini_, driver_dir_, system_dir_, database_;
};

// ---------------------------------------------------------------- registration

TEST_F(ModelDatabaseTest, RegistrationFormsWriteTheirSections) {
  // One key of the database after the call. kAbsent as the value demands that the key is missing,
  // and the comparison is exact, including letter case.
  struct Expected {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  };
  struct Case {
    const char* what;
    std::string data_ini;
    std::string install_ini;
    // An empty text means that the case starts with no database file at all.
    std::string database;  // before
    const char16_t* resource_dll;
    // The answer tells whether the model has a key in the data ini, not whether anything was
    // written: an empty resource DLL name still gives 1, a model missing from [Models] gives 0.
    int32_t answer;
    std::vector<Expected> expected;
  };
  const std::string model = kModel;
  const std::string installed = "[TQDX 4500]\nLoadDll32=tqdxui.dll\nVersion32=7.82\n";
  // The list case traced: [Models1] gives KeyA and [Models2] gives KeyB. [Models3] is missing, so
  // the walk stops and KeyD under [Models4] is never reached. The plain [Models] entry, Single, is
  // ignored because a numbered list exists. KeyB has no ResDll in the data ini and gets none,
  // rather than falling back to the context's QX710d64.dll, which only the one-key form uses.
  const std::vector<Case> cases = {
      {"one key: the model's resource DLL",
       "[Models]\n" + model + "=TQDX 4500\n", installed, "", u"QX710d64.dll", 1,
       {{u"TQDX 4500", u"LoadDll", u"tqdxui.dll"},
        {u"TQDX 4500", u"ResDll", u"QX710d64.dll"},
        {u"TQDX 4500", u"Version", u"7.82"}}},
      {"a list: only its keys, up to the first gap, with the data ini's ResDll",
       "[Models]\n" + model + "=Single\n[Models1]\n" + model + "=KeyA\n[Models2]\n" + model +
           "=KeyB\n[Models4]\n" + model + "=KeyD\n[KeyA]\nResDll=resa.dll\n",
       "[KeyA]\nLoadDll32=a.dll\nVersion32=1.0\n[KeyB]\nLoadDll32=b.dll\n[KeyD]\nLoadDll32=d.dll\n", "",
       u"QX710d64.dll", 1,
       {{u"KeyA", u"LoadDll", u"a.dll"},
        {u"KeyA", u"ResDll", u"resa.dll"},
        {u"KeyA", u"Version", u"1.0"},
        {u"KeyB", u"LoadDll", u"b.dll"},
        {u"KeyB", u"ResDll", kAbsent},
        {u"KeyD", u"LoadDll", kAbsent},
        {u"Single", u"ResDll", kAbsent}}},
      {"empty values leave older ones",
       "[Models]\n" + model + "=TQDX 4500\n", "[TQDX 4500]\nLoadDll32=tqdxui.dll\n",
       "[TQDX 4500]\nVersion=6.00\nOther=kept\n", u"QX710d64.dll", 1,
       {{u"TQDX 4500", u"LoadDll", u"tqdxui.dll"},
        {u"TQDX 4500", u"Version", u"6.00"},
        {u"TQDX 4500", u"Other", u"kept"}}},
      {"no resource DLL: nothing registered", "[Models]\n" + model + "=TQDX 4500\n", installed, "", u"", 1,
       {{u"TQDX 4500", u"LoadDll", kAbsent}, {u"TQDX 4500", u"ResDll", kAbsent}}},
      {"no key: nothing", "[Models]\nOther Model=TQDX 4500\n", installed, "", u"QX710d64.dll", 0,
       {{u"TQDX 4500", u"ResDll", kAbsent}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeFile(data_ini_, c.data_ini));
    ASSERT_TRUE(MakeFile(install_ini_, c.install_ini));
    // The database outlives a case. Without this deletion the keys written by the first case would
    // still be there when a later one expects them to be absent.
    DeleteFileW(database_.c_str());
    if (!c.database.empty()) {
      ASSERT_TRUE(MakeFile(database_, c.database));
    }
    DriverContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    // The name is set on the context directly, so a case can choose it, or leave it empty,
    // independently of the ini files.
    context->model->resource_dll_name = c.resource_dll;
    EXPECT_EQ(RegisterModelInDatabase(context), c.answer);
    for (const Expected& e : c.expected) {
      EXPECT_EQ(ReadKey(database_, e.section, e.key), e.value)
          << standin::Utf16ToUtf8(e.section) << " " << standin::Utf16ToUtf8(e.key);
    }
  }
}

// The stages build on each other: the second one starts from the database that the first left
// behind, with its unusual letter cases.
TEST_F(ModelDatabaseTest, CheckRegistersAgainOnlyWhenTheDatabaseDiffers) {
  const std::string model = kModel;
  ASSERT_TRUE(MakeFile(data_ini_, "[Models]\n" + model + "=TQDX 4500\n"));
  ASSERT_TRUE(MakeFile(install_ini_, "[TQDX 4500]\nLoadDll32=tqdxui.dll\nVersion32=7.82\n"));
  // The same values in other letter cases are current: nothing is written.
  ASSERT_TRUE(MakeFile(database_, "[TQDX 4500]\nLoadDll=TQDXUI.DLL\nResDll=qx710D64.DLL\nVersion=7.82\n"));
  // The answer is 1 whether or not something was registered, so it cannot show that the write was
  // left out. The upper-case TQDXUI.DLL can: a registration would have replaced it with the
  // install ini's lower-case spelling.
  EXPECT_EQ(CheckModelDatabase(context_), 1);
  EXPECT_EQ(ReadKey(database_, u"TQDX 4500", u"LoadDll"), u"TQDXUI.DLL");

  // An upgraded package's version is registered, with the other values.
  WriteKey(install_ini_, u"TQDX 4500", u"Version32", u"7.90");
  EXPECT_EQ(CheckModelDatabase(context_), 1);
  EXPECT_EQ(ReadKey(database_, u"TQDX 4500", u"Version"), u"7.90");
  // Only the version differed, yet the lower-case spelling is now in place, which shows that the
  // whole section was written and not just the outdated key.
  EXPECT_EQ(ReadKey(database_, u"TQDX 4500", u"LoadDll"), u"tqdxui.dll");

  // A list: a difference in its second key registers every key.
  ASSERT_TRUE(MakeFile(data_ini_, "[Models1]\n" + model + "=KeyA\n[Models2]\n" + model +
                                      "=KeyB\n[KeyA]\nResDll=a.dll\n[KeyB]\nResDll=b.dll\n"));
  ASSERT_TRUE(MakeFile(install_ini_, "[KeyA]\nVersion32=1\n[KeyB]\nVersion32=2\n"));
  ASSERT_TRUE(MakeFile(database_, "[KeyA]\nResDll=a.dll\nVersion=1\n[KeyB]\nResDll=old.dll\nVersion=2\n"));
  // KeyA matches in both of its values, so a check that ended at the first key would leave old.dll
  // in KeyB.
  EXPECT_EQ(CheckModelDatabase(NewContext()), 1);
  EXPECT_EQ(ReadKey(database_, u"KeyB", u"ResDll"), u"b.dll");

  // A model without a key answers 0, and the check must not create a database file as a side
  // effect.
  ASSERT_TRUE(MakeFile(data_ini_, "[Models]\nOther=TQDX 4500\n"));
  DeleteFileW(database_.c_str());
  EXPECT_EQ(CheckModelDatabase(NewContext()), 0);
  EXPECT_EQ(GetFileAttributesW(database_.c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---------------------------------------------------------------- Expand File

class ExpandProgramsTest : public ModelDatabaseTest {
 protected:
  // A scripted program of the driver directory that notes its name in
  // "expand.log" of its working folder.
  void Program(const std::u16string& name, const std::string& steps = "") {
    // The extra steps come before the append, so a name in the log means that the program got
    // through them, and a hanging program never logs. The log's path is relative, so the folder it
    // appears in shows where the program ran.
    ASSERT_TRUE(MakeFile(driver_dir_ + name, std::string(standin::kScriptedProgramHeader) + "\n" + steps +
                                                 "append expand.log " + standin::Utf16ToUtf8(name) + "\n"));
  }
  // What a case compares for each launch. False stands for the driver directory, as Launches
  // accepts no third working folder.
  struct Launch {
    std::u16string program;  // below the driver directory
    bool in_system_dir;
  };
  // The launches after the first `skip` ones.
  std::vector<Launch> Launches(size_t skip = 0) {
    // The record of launches keeps growing during a test, so callers that run several cases pass
    // the earlier size as skip. Every launch is held to the same rules here: hidden window, no
    // inherited handles, no environment of its own. The checks are EXPECT rather than ASSERT
    // because a fatal assertion cannot be used in a function that returns a value.
    std::vector<Launch> out;
    const std::vector<standin::ProcessLaunch> all = standin::ProcessLaunches();
    for (size_t i = skip; i < all.size(); ++i) {
      const standin::ProcessLaunch& launch = all[i];
      // The prefix is checked before it is cut off below; otherwise a program from elsewhere would
      // only show up as a garbled relative name.
      EXPECT_EQ(launch.application.substr(0, driver_dir_.size()), driver_dir_);
      EXPECT_EQ(launch.startup_flags, STARTF_USESHOWWINDOW);
      EXPECT_EQ(launch.show_window, SW_HIDE);
      // The full path travels as the application name alone, so Windows has no command line in
      // which to guess where a path containing spaces ends.
      EXPECT_EQ(launch.command_line, u"");
      EXPECT_EQ(launch.creation_flags, 0u);
      EXPECT_FALSE(launch.inherit_handles);
      EXPECT_FALSE(launch.own_environment);
      EXPECT_TRUE(launch.current_directory == system_dir_ || launch.current_directory == driver_dir_);
      out.push_back({launch.application.substr(driver_dir_.size()), launch.current_directory == system_dir_});
    }
    return out;
  }
};

TEST_F(ExpandProgramsTest, LaunchTable) {
  // MakeFile needs this folder for sub\tool.exe, the case that shows subfolders are allowed.
  ASSERT_TRUE(CreateDirectoryW((driver_dir_ + u"sub").c_str(), nullptr));
  for (const char16_t* name : {u"one.exe", u"two.exe", u"sub\\tool.exe"}) Program(name);
  struct Case {
    const char* what;
    std::string section;
    std::vector<Launch> launches;
  };
  // The counts bound the index, not the number of programs run: with SystemDirfiles=2 and no
  // SystemDir1, number 2 still starts. Names are judged by their form: sub\..\one.exe would
  // resolve to an existing program inside the driver directory and is refused all the same for its
  // dot-dot part. Of the seven names in that case only sub\tool.exe remains. The 300-character
  // name exceeds MAX_PATH and is dropped instead of being cut to a shorter name.
  const std::vector<Case> cases = {
      {"no section", "", {}},
      {"counts of 0", "SystemDirfiles=0\nDriverDirfiles=0\nSystemDir1=one.exe\n", {}},
      {"negative counts", "SystemDirfiles=-2\nDriverDirfiles=-1\nSystemDir1=one.exe\nDriverDir1=one.exe\n", {}},
      {"an empty name is skipped", "SystemDirfiles=2\nSystemDir2=two.exe\n", {{u"two.exe", true}}},
      {"driver programs in the driver directory", "SystemDirfiles=0\nDriverDirfiles=1\nDriverDir1=one.exe\n",
       {{u"one.exe", false}}},
      {"system list first, each in order",
       "DriverDirfiles=2\nDriverDir1=two.exe\nDriverDir2=sub\\tool.exe\nSystemDirfiles=1\nSystemDir1=one.exe\n",
       {{u"one.exe", true}, {u"two.exe", false}, {u"sub\\tool.exe", false}}},
      {"a missing program is tried, the next one runs", "DriverDirfiles=2\nDriverDir1=gone.exe\nDriverDir2=one.exe\n",
       {{u"gone.exe", false}, {u"one.exe", false}}},
      {"names that leave the driver directory are never started",
       "DriverDirfiles=7\nDriverDir1=..\\one.exe\nDriverDir2=sub\\..\\one.exe\nDriverDir3=C:\\one.exe\n"
       "DriverDir4=\\one.exe\nDriverDir5=/one.exe\nDriverDir6=one.exe:stream\nDriverDir7=sub\\tool.exe\n",
       {{u"sub\\tool.exe", false}}},
      {"a name longer than a path is skipped whole",
       "DriverDirfiles=2\nDriverDir1=" + std::string(300, 'a') + "\nDriverDir2=one.exe\n", {{u"one.exe", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = standin::ProcessLaunches().size();
    // An empty case still gets a data ini, with an unrelated section, so it tests a missing
    // section and not a missing file.
    ASSERT_TRUE(MakeFile(data_ini_, c.section.empty() ? "[us]\nQstVersion=334\n" : "[Expand File]\n" + c.section));
    RunExpandPrograms(NewContext());
    const std::vector<Launch> launches = Launches(before);
    // This one is fatal because the loop below indexes both lists with the same counter.
    ASSERT_EQ(launches.size(), c.launches.size());
    for (size_t i = 0; i < launches.size(); ++i) {
      EXPECT_EQ(launches[i].program, c.launches[i].program) << i;
      EXPECT_EQ(launches[i].in_system_dir, c.launches[i].in_system_dir) << i;
    }
  }
}

TEST_F(ExpandProgramsTest, EachProgramEndsBeforeTheNextStarts) {
  // Both programs run in the driver directory and share one log. Started side by side, fast.exe
  // would log first, during the 200 of sleep.
  Program(u"slow.exe", "sleep 200\n");
  Program(u"fast.exe");
  ASSERT_TRUE(MakeFile(data_ini_, "[Expand File]\nDriverDirfiles=2\nDriverDir1=slow.exe\nDriverDir2=fast.exe\n"));
  RunExpandPrograms(context_);
  EXPECT_EQ(FileText(driver_dir_ + u"expand.log"), "slow.exe\r\nfast.exe\r\n");
}

// A program that never ends holds initialisation up for the bounded wait
// only (passed on the fake clock), then the next one runs.
TEST_F(ExpandProgramsTest, WaitForAHangingProgramEnds) {
  Program(u"hang.exe", "hang\n");
  Program(u"after.exe");
  ASSERT_TRUE(MakeFile(data_ini_, "[Expand File]\nSystemDirfiles=1\nSystemDir1=hang.exe\n"
                                  "DriverDirfiles=1\nDriverDir1=after.exe\n"));
  standin::UseFakeClock(5000);
  RunExpandPrograms(context_);
  // The clock ends at exactly 5000 + 60000 = 65000, so the limit was waited out once and after.exe
  // added nothing to it. The next line pins the constant, since this one would hold for whatever
  // value it had.
  EXPECT_EQ(GetTickCount(), 5000u + kExpandProgramWaitMs);
  EXPECT_EQ(kExpandProgramWaitMs, 60000u);
  EXPECT_EQ(FileText(driver_dir_ + u"expand.log"), "after.exe\r\n");
  // Two launches: the hanging program was started once and not tried again.
  ASSERT_EQ(Launches().size(), 2u);
}

// ---------------------------------------------------------------- initialisation

TEST_F(ExpandProgramsTest, InitialisationRegistersTheModelAndRunsItsPrograms) {
  Program(u"expand.exe");
  ASSERT_TRUE(MakeFile(data_ini_, std::string("[Models]\n") + kModel +
                                      "=TQDX 4500\n[Expand File]\nSystemDirfiles=1\nSystemDir1=expand.exe\n"));
  ASSERT_TRUE(MakeFile(install_ini_, "[TQDX 4500]\nLoadDll32=tqdxui.dll\nVersion32=7.82\n"));
  EXPECT_EQ(InitializePrinter(printer_, nullptr, kInitDriverDefault), 1);
  // The log lies in the system directory because the program was listed under SystemDir1, although
  // its file is in the driver directory.
  EXPECT_EQ(FileText(system_dir_ + u"\\expand.log"), "expand.exe\r\n");
  EXPECT_EQ(ReadKey(database_, u"TQDX 4500", u"LoadDll"), u"tqdxui.dll");
  // No test code sets the resource DLL here; initialisation has to bring the model's own name to
  // the registration.
  EXPECT_EQ(ReadKey(database_, u"TQDX 4500", u"ResDll"), u"QX710d64.dll");
  EXPECT_EQ(ReadKey(database_, u"TQDX 4500", u"Version"), u"7.82");
}

// ---------------------------------------------------------------- default section

class DefaultSectionTest : public ModelDatabaseTest {
 protected:
  // The section is named after the printer, with .DefaultSection appended, and both members need
  // the context that the base SetUp provides.
  void SetUp() override {
    ModelDatabaseTest::SetUp();
    section_ = std::u16string(GetPrinterName(context_)) + u".DefaultSection";
    settings_ini_ = GetSettingsIniPath(context_);
  }
  uint32_t Value(DriverContext* context, ItemNumber item) {
    return static_cast<uint32_t>(GetItemValue(context, item));
  }
  // The stored copy's values, as a fresh context reads them.
  uint32_t StoredValue(ItemNumber item) {
    // A separate context makes sure the value comes from the printer's stored data and not from
    // buffers that the test filled itself.
    DriverContext* reader = NewContext();
    EXPECT_EQ(ReadLockDefaultData(printer_, reader), 1);
    return static_cast<uint32_t>(GetDefaultSectionItemValue(reader, item));
  }
  std::u16string SectionKey(ItemNumber item) {
    return ReadKey(settings_ini_, section_, GetItemName(context_, item));
  }

  std::u16string section_, settings_ini_;
};

TEST_F(DefaultSectionTest, SectionWinsAndIsWrittenToBothPlaces) {
  SetItemValue(context_, items::dmCopies, 7);
  SetItemValue(context_, items::tdmMachineID, 123);
  ASSERT_EQ(SaveDefaultSection(context_), 1);
  // The working settings now hold 2 copies and the saved section 7, so the results show which of
  // them was the source.
  SetItemValue(context_, items::dmCopies, 2);
  // A snapshot of the complete private devmode: the refresh may touch the default section only,
  // and a change to any byte of the working settings fails the comparison.
  const std::vector<uint8_t> working(context_->devmode, context_->devmode + kPrivateDevmodeSize);

  EXPECT_EQ(RefreshDefaultSection(context_), 1);
  EXPECT_EQ(std::vector<uint8_t>(context_->devmode, context_->devmode + kPrivateDevmodeSize), working);
  EXPECT_EQ(StoredValue(items::dmCopies), 7u);
  EXPECT_EQ(SectionKey(items::dmCopies), u"7");
}

TEST_F(DefaultSectionTest, StoredCopyIsValidatedAndWrittenBack) {
  // The stored copy: 5 copies and an output tray the model does not have.
  SetItemValue(context_, items::dmCopies, 5);
  SetItemValue(context_, items::tdmMachineID, 123);
  SetItemValue(context_, items::tdmOutputTrayID, 7);
  // The stored copy is written from the default section buffer, not from the working devmode, so
  // the values are placed there first.
  std::memcpy(context_->state->default_section_devmode, context_->devmode, kPrivateDevmodeSize);
  ASSERT_EQ(WriteLockDefaultData(printer_, context_), 1);
  // Working values that differ from the stored ones, 2 against 5 copies and tray 1 against 7, keep
  // the two sources apart.
  SetItemValue(context_, items::dmCopies, 2);
  SetItemValue(context_, items::tdmOutputTrayID, 1);
  const std::vector<uint8_t> working(context_->devmode, context_->devmode + kPrivateDevmodeSize);

  // A new context is used because context_ still has the prepared values in its default section
  // buffer; here they can only come from the stored copy.
  DriverContext* refresh = NewContext();
  std::memcpy(refresh->devmode, context_->devmode, kPrivateDevmodeSize);
  EXPECT_EQ(RefreshDefaultSection(refresh), 1);
  EXPECT_EQ(std::vector<uint8_t>(refresh->devmode, refresh->devmode + kPrivateDevmodeSize), working);
  EXPECT_EQ(StoredValue(items::dmCopies), 5u);
  EXPECT_EQ(StoredValue(items::tdmOutputTrayID), 0u) << "refused: the model's default";
  EXPECT_EQ(SectionKey(items::dmCopies), u"5");
  // The corrected tray also reaches the ini, so both places agree on 0 instead of the refused 7 or
  // the working 1.
  EXPECT_EQ(SectionKey(items::tdmOutputTrayID), u"0");
}

TEST_F(DefaultSectionTest, WithoutSectionOrStoredCopyNothingIsWritten) {
  SetItemValue(context_, items::dmCopies, 4);
  // Having nothing to refresh from still counts as success.
  EXPECT_EQ(RefreshDefaultSection(context_), 1);
  DWORD type = 0;
  DWORD needed = 0;
  // The null buffer of size 0 makes this a pure existence query: a stored value would be reported
  // as ERROR_MORE_DATA with its size.
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"LockDefaultData"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SectionKey(items::dmCopies), kAbsent);
  EXPECT_EQ(Value(context_, items::dmCopies), 4u);
}

// ---------------------------------------------------------------- printer information

TEST_F(ModelDatabaseTest, PrinterInformationKeyIsCopiedWhole) {
  const std::u16string target = data_root_ + u"\\target.ini";
  // Far longer than a path-sized buffer, so a copy through one would come back truncated.
  const std::u16string long_value(1000, u'i');
  for (const std::u16string& value : {std::u16string(u"site 4, room 12"), long_value, std::u16string()}) {
    WriteKey(data_ini_, u"PrinterInformation", u"ORVEXINFO", value.empty() ? nullptr : value.c_str());
    // The old text in the target exposes a copy that does nothing. It must also give way in the
    // last round, where the source is written with null and the target has to end up empty.
    WriteKey(target, u"PrinterInformation", u"ORVEXINFO", u"before");
    EXPECT_EQ(CopyPrinterInformationKey(target.c_str(), data_ini_.c_str()), 1);
    EXPECT_EQ(ReadKey(target, u"PrinterInformation", u"ORVEXINFO"), value) << "also an empty one";
  }
}

}  // namespace
}  // namespace tqdx::test

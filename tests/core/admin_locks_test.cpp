// Administrator locks: carrying a lock into the preset files and back out
// (lock, relock, unlock, missing and empty keys, text items), the
// resolution lock of the quality files, the lock marks of a settings
// package, the locked stamp copies, the actions of the module and the help
// topics; files outside the driver's folders and the driver mutex.
#include "code64/common/store/admin_locks.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Lock Printer";

// What a file's section holds under a key: absent (nullptr in the tables)
// or its text.
struct Stored {
  bool present = false;
  std::u16string text;
  bool operator==(const Stored&) const = default;
};
Stored Absent() { return {}; }
Stored Text(const char16_t* text) { return text != nullptr ? Stored{true, text} : Stored{}; }

std::ostream& operator<<(std::ostream& out, const Stored& stored) {
  if (!stored.present) return out << "<absent>";
  return out << '"' << std::string(stored.text.begin(), stored.text.end()) << '"';
}

std::u16string U16(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

class AdminLocksTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // DriverMutex of this test's root, which a peer process can share.
    InitDriverLocks();
    SetUpModelPrinter(kPrinter);
    ini_ = GetSettingsIniPath(context_);
    section_ = GetPrinterSectionName(context_);
    language_ = GetLanguageSectionAlias(context_);
  }
  void TearDown() override {
    ModelPrinterTest::TearDown();
    DeleteDriverLocks();
  }

  Stored Read(const std::u16string& file, const std::u16string& key, const std::u16string& section = {}) {
    WCHAR text[1100] = {};
    Stored stored;
    stored.present = ReadIniStringIfPresent((section.empty() ? section_ : section).c_str(), key.c_str(), text, 1100,
                                            file.c_str());
    stored.text = text;
    return stored;
  }
  void Write(const std::u16string& file, const std::u16string& key, const Stored& stored,
             const std::u16string& section = {}) {
    if (!stored.present) return;
    ASSERT_TRUE(WriteIniString((section.empty() ? section_ : section).c_str(), key.c_str(), stored.text.c_str(),
                               file.c_str()));
  }
  std::string Bytes(const std::u16string& file) {
    std::ifstream in(HostPath(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::u16string& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // A preset file of its own, with a marker key so that it exists.
  std::u16string NewPresetFile(int n) {
    const std::u16string file = InRoot(u"preset" + U16(n) + u".qst");
    DeleteFileW(file.c_str());
    Write(file, u"QstVersion", Text(u"1"));
    return file;
  }
  void ListPresets(const std::vector<std::u16string>& files) {
    for (size_t n = 0; n < files.size(); ++n) {
      WCHAR key[kPresetKeyChars] = {};
      FormatPresetKey(key, static_cast<int32_t>(n), kPresetKindPath);
      WriteIniString(section_.c_str(), key, files[n].c_str(), ini_.c_str());
    }
    WriteIniString(section_.c_str(), u"Count", U16(static_cast<int>(files.size())).c_str(), ini_.c_str());
  }
  void ListQualities(const std::vector<std::u16string>& files) {
    for (size_t n = 0; n < files.size(); ++n) {
      WCHAR key[32] = {};
      FormatQualityListKey(key, static_cast<int32_t>(n));
      WriteIniString(section_.c_str(), key, files[n].c_str(), ini_.c_str());
    }
    WriteIniString(section_.c_str(), u"QualityCount", U16(static_cast<int>(files.size())).c_str(), ini_.c_str());
  }
  void Set(ItemNumber item, ItemValue value) { SetItemValue(context_, item, value); }
  ItemValue Get(ItemNumber item) { return GetItemValue(context_, item); }
  void SetText(ItemNumber item, const char16_t* text) { SetItemText(context_, FindItem(context_, item), text); }
  std::u16string TextOf(ItemNumber item) { return GetItemTextByNumber(context_, item); }
  void Event(uint32_t code, void* argument = nullptr) {
    EXPECT_EQ(LimitationEvents(context_, code, argument, nullptr), 1) << code;
  }

  std::u16string ini_;
  std::u16string section_;
  std::u16string language_;
};

// ---------------------------------------------------------------- preset files

// The media lock in a preset file over passes of the preset pass: the
// user's value is kept under "tdmMediaTypeLock" from the first lock on and
// written back at the unlock; a missing key is left alone, an empty one is
// a value like any other.
TEST_F(AdminLocksTest, MediaLockPassesKeepTheUsersValueUntilTheUnlock) {
  struct Pass {
    bool locked;
    uint32_t media;
  };
  struct Case {
    const char* name;
    const char16_t* key_before;
    const char16_t* lock_before;
    std::vector<Pass> passes;
    const char16_t* key_after;
    const char16_t* lock_after;
  } cases[] = {
      {"lock", u"1", nullptr, {{true, 5}}, u"5", u"1"},
      {"lock of the value the file holds", u"5", nullptr, {{true, 5}}, u"5", u"5"},
      {"relock keeps the first saved value", u"1", nullptr, {{true, 5}, {true, 6}}, u"6", u"1"},
      {"relock over an older mark", u"2", u"1", {{true, 5}}, u"5", u"1"},
      {"unlock writes back and deletes the mark", u"1", nullptr, {{true, 5}, {false, 5}}, u"1", nullptr},
      {"unlock while the setting holds the user's value", u"1", nullptr, {{true, 5}, {false, 1}}, u"1", nullptr},
      {"unlock without a mark", u"3", nullptr, {{false, 5}}, u"3", nullptr},
      {"missing key is untouched", nullptr, nullptr, {{true, 5}, {false, 5}}, nullptr, nullptr},
      {"empty key is locked", u"", nullptr, {{true, 5}}, u"5", u""},
      {"empty key comes back", u"", nullptr, {{true, 5}, {false, 5}}, u"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string file = NewPresetFile(0);
    Write(file, u"tdmMediaType", Text(c.key_before));
    Write(file, u"tdmMediaTypeLock", Text(c.lock_before));
    ListPresets({file});
    const std::string before = Bytes(file);
    for (const Pass& pass : c.passes) {
      Set(items::tdmLock000InfoBitMedia, pass.locked ? 1 : 0);
      Set(items::tdmMediaType, pass.media);
      Event(kEventWriteLockSections);
    }
    EXPECT_EQ(Read(file, u"tdmMediaType"), Text(c.key_after));
    EXPECT_EQ(Read(file, u"tdmMediaTypeLock"), Text(c.lock_after));
    if (c.key_before == nullptr) {
      EXPECT_EQ(Bytes(file), before) << "the file is not rewritten";
    }
  }
}

// Every preset of the list takes the lock; the other groups' keys stay as
// they are while their flags are clear.
TEST_F(AdminLocksTest, EveryPresetTakesTheLockAndUnlockedGroupsStayAlone) {
  std::vector<std::u16string> files;
  for (int n = 0; n < 3; ++n) {
    files.push_back(NewPresetFile(n));
    Write(files.back(), u"tdmDuplexType", Text(U16(n).c_str()));
    Write(files.back(), u"dmDefaultSource", Text(u"2"));
  }
  ListPresets(files);
  Set(items::tdmLock000InfoBitDuplex, 1);
  Set(items::tdmDuplexType, 3);
  Set(items::dmDefaultSource, 7);
  Event(kEventWriteLockSections);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Read(files[n], u"tdmDuplexType"), Text(u"3"));
    EXPECT_EQ(Read(files[n], u"tdmDuplexTypeLock"), Text(U16(n).c_str()));
    EXPECT_EQ(Read(files[n], u"dmDefaultSource"), Text(u"2"));
    EXPECT_EQ(Read(files[n], u"dmDefaultSourceLock"), Absent());
  }
}

// The colour lock of this model is carried by dmColor (feature 19 is off);
// a signed value is written as such.
TEST_F(AdminLocksTest, ColorLockUsesThePublicColorFieldAndSignedSourcesStaySigned) {
  const std::u16string file = NewPresetFile(0);
  Write(file, u"dmColor", Text(u"2"));
  Write(file, u"tdmColor", Text(u"1"));
  Write(file, u"dmDefaultSource", Text(u"1"));
  ListPresets({file});
  Set(items::tdmLock001InfoBitColor, 1);
  Set(items::dmColor, 1);
  Set(items::tdmColor, 0);
  Set(items::tdmLock000InfoBitTray, 1);
  Set(items::dmDefaultSource, static_cast<ItemValue>(static_cast<uint32_t>(-3)));
  Event(kEventWriteLockSections);
  EXPECT_EQ(Read(file, u"dmColor"), Text(u"1"));
  EXPECT_EQ(Read(file, u"dmColorLock"), Text(u"2"));
  EXPECT_EQ(Read(file, u"tdmColorLock"), Absent());
  EXPECT_EQ(Read(file, u"dmDefaultSource"), Text(u"-3"));
}

// Header and footer texts: the lock saves the user's texts (an empty text
// for a missing key) and writes the locked ones; the unlock puts the font
// name back, leaves the header and footer text at the locked text and
// deletes both marks. Numeric members follow the numeric rules.
TEST_F(AdminLocksTest, HeaderFooterUnlockRestoresTheFontButKeepsTheLockedText) {
  const std::u16string with_text = NewPresetFile(0);
  Write(with_text, u"tdmHFString", Text(u"user text"));
  Write(with_text, u"tdmHFFontName", Text(u"UserFont"));
  Write(with_text, u"tdmHFDatePosi", Text(u"1"));
  const std::u16string without_text = NewPresetFile(1);
  ListPresets({with_text, without_text});

  Set(items::tdmLock001InfoBitHeaderFooter, 1);
  SetText(items::tdmHFString, u"ADMIN");
  SetText(items::tdmHFFontName, u"AdminFont");
  Set(items::tdmHFDatePosi, 2);
  Event(kEventWriteLockSections);
  EXPECT_EQ(Read(with_text, u"tdmHFString"), Text(u"ADMIN"));
  EXPECT_EQ(Read(with_text, u"tdmHFStringLock"), Text(u"user text"));
  EXPECT_EQ(Read(with_text, u"tdmHFFontNameLock"), Text(u"UserFont"));
  EXPECT_EQ(Read(with_text, u"tdmHFDatePosi"), Text(u"2"));
  EXPECT_EQ(Read(with_text, u"tdmHFDatePosiLock"), Text(u"1"));
  EXPECT_EQ(Read(without_text, u"tdmHFString"), Text(u"ADMIN"));
  EXPECT_EQ(Read(without_text, u"tdmHFStringLock"), Text(u""));
  EXPECT_EQ(Read(without_text, u"tdmHFDatePosi"), Absent());

  // A second lock keeps the first saved texts.
  SetText(items::tdmHFString, u"SECOND");
  Event(kEventWriteLockSections);
  EXPECT_EQ(Read(with_text, u"tdmHFString"), Text(u"SECOND"));
  EXPECT_EQ(Read(with_text, u"tdmHFStringLock"), Text(u"user text"));

  Set(items::tdmLock001InfoBitHeaderFooter, 0);
  Event(kEventWriteLockSections);
  EXPECT_EQ(Read(with_text, u"tdmHFFontName"), Text(u"UserFont"));
  EXPECT_EQ(Read(with_text, u"tdmHFString"), Text(u"SECOND"));
  EXPECT_EQ(Read(with_text, u"tdmHFDatePosi"), Text(u"1"));
  for (const char16_t* mark : {u"tdmHFStringLock", u"tdmHFFontNameLock", u"tdmHFDatePosiLock"}) {
    EXPECT_EQ(Read(with_text, mark), Absent()) << std::string(mark, mark + 5);
  }
  EXPECT_EQ(Read(without_text, u"tdmHFString"), Text(u"SECOND"));
  EXPECT_EQ(Read(without_text, u"tdmHFStringLock"), Absent());
}

// The lists lie in the everyone-writable settings ini: a listed file
// outside the driver's folders is neither read nor written, and a listed
// file that is not there is not created.
TEST_F(AdminLocksTest, UnconfinedOrMissingPresetFilesAreSkipped) {
  CreateDirectoryW(u"C:\\elsewhere", nullptr);
  const std::u16string outside = u"C:\\elsewhere\\preset.qst";
  ASSERT_FALSE(IsConfinedSettingPath(context_, outside.c_str()));
  Write(outside, u"tdmMediaType", Text(u"1"));
  const std::u16string missing = InRoot(u"missing.qst");
  const std::u16string inside = NewPresetFile(2);
  Write(inside, u"tdmMediaType", Text(u"1"));
  Write(inside, u"tdmHFString", Text(u"x"));
  ListPresets({outside, missing, inside});
  const std::string outside_before = Bytes(outside);

  Set(items::tdmLock000InfoBitMedia, 1);
  Set(items::tdmLock001InfoBitHeaderFooter, 1);
  Set(items::tdmMediaType, 5);
  Event(kEventWriteLockSections);
  EXPECT_EQ(Bytes(outside), outside_before);
  EXPECT_FALSE(Exists(missing));
  EXPECT_EQ(Read(inside, u"tdmMediaType"), Text(u"5")) << "the files after them still take the lock";
}

// Each file's read-modify-write waits for the driver mutex: while another
// process holds it, the pass does not get ahead of it.
TEST_F(AdminLocksTest, LockPassWaitsForTheDriverMutex) {
  ASSERT_NE(context_->state->use_mutex, 0);
  const std::u16string file = NewPresetFile(0);
  Write(file, u"tdmMediaType", Text(u"1"));
  ListPresets({file});
  Set(items::tdmLock000InfoBitMedia, 1);
  Set(items::tdmMediaType, 5);

  const std::string folder = root() + "/peer-hold";
  std::filesystem::create_directories(folder);
  const int peer = tqdx::test::StartPeer("mutex-hold 'Global\\TqdxMutexTse' " + folder);
  ASSERT_GT(peer, 0);
  ASSERT_TRUE(tqdx::test::WaitForFile(folder + "/held"));
  std::ofstream(folder + "/go") << "1";
  Event(kEventWriteLockSections);
  EXPECT_TRUE(std::filesystem::exists(folder + "/released")) << "the pass ran while the peer held the mutex";
  EXPECT_EQ(Read(file, u"tdmMediaTypeLock"), Text(u"1"));
  EXPECT_EQ(tqdx::test::WaitPeer(peer), 0);
}

// ---------------------------------------------------------------- quality files

// The resolution lock writes the locked code with its width and height,
// keeping the user's width and height until the unlock puts them back; the
// code keeps no saved value of its own (its lock key never stays).
TEST_F(AdminLocksTest, ResolutionLockWritesWidthAndHeightOfTheCode) {
  const std::u16string file = InRoot(u"quality0.qsq");
  Write(file, u"tdmDstResolutionBoth", Text(u"1"));
  Write(file, u"tdmDstResolutionW", Text(u"300"));
  Write(file, u"tdmDstResolutionH", Text(u"300"));
  ListQualities({file});
  struct Step {
    const char* name;
    bool locked;
    uint32_t code, width, height;
    const char16_t *both, *w, *h, *both_mark, *w_mark, *h_mark;
  } steps[] = {
      {"lock at 1200 dpi", true, 4, 1200, 1200, u"4", u"1200", u"1200", nullptr, u"300", u"300"},
      {"relock at 600 dpi", true, 3, 600, 600, u"3", u"600", u"600", nullptr, u"300", u"300"},
      {"unlock", false, 3, 600, 600, u"3", u"300", u"300", nullptr, nullptr, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Set(items::tdmLock000InfoBitResolution, step.locked ? 1 : 0);
    Set(items::tdmDstResolutionBoth, step.code);
    Set(items::tdmDstResolutionW, step.width);
    Set(items::tdmDstResolutionH, step.height);
    Event(kEventWriteLockToQualitySets);
    EXPECT_EQ(Read(file, u"tdmDstResolutionBoth"), Text(step.both));
    EXPECT_EQ(Read(file, u"tdmDstResolutionW"), Text(step.w));
    EXPECT_EQ(Read(file, u"tdmDstResolutionH"), Text(step.h));
    EXPECT_EQ(Read(file, u"tdmDstResolutionBothLock"), Text(step.both_mark));
    EXPECT_EQ(Read(file, u"tdmDstResolutionWLock"), Text(step.w_mark));
    EXPECT_EQ(Read(file, u"tdmDstResolutionHLock"), Text(step.h_mark));
  }
}

// A quality file without the resolution code ends the pass: later files
// keep their keys and the width and height passes do not run; an
// unconfined file is only skipped.
TEST_F(AdminLocksTest, QualityFileWithoutTheCodeEndsThePass) {
  CreateDirectoryW(u"C:\\elsewhere", nullptr);
  const std::u16string outside = u"C:\\elsewhere\\quality.qsq";
  Write(outside, u"tdmDstResolutionBoth", Text(u"1"));
  const std::u16string first = InRoot(u"q0.qsq");
  const std::u16string without = InRoot(u"q1.qsq");
  const std::u16string later = InRoot(u"q2.qsq");
  for (const std::u16string& file : {first, later}) {
    Write(file, u"tdmDstResolutionBoth", Text(u"1"));
    Write(file, u"tdmDstResolutionW", Text(u"300"));
  }
  Write(without, u"tdmDstResolutionW", Text(u"300"));
  ListQualities({outside, first, without, later});
  const std::string outside_before = Bytes(outside);
  const std::string without_before = Bytes(without);
  const std::string later_before = Bytes(later);

  Set(items::tdmLock000InfoBitResolution, 1);
  Set(items::tdmDstResolutionBoth, 4);
  // A width the code does not give: only a width pass would write it.
  Set(items::tdmDstResolutionW, 999);
  Event(kEventWriteLockToQualitySets);
  EXPECT_EQ(Bytes(outside), outside_before);
  EXPECT_EQ(Read(first, u"tdmDstResolutionBoth"), Text(u"4"));
  EXPECT_EQ(Read(first, u"tdmDstResolutionW"), Text(u"1200"));
  EXPECT_EQ(Bytes(without), without_before);
  EXPECT_EQ(Bytes(later), later_before);
}

// ---------------------------------------------------------------- settings packages

// The package's preset files ("qsd", index characters 0-9, A, B for twelve
// presets) lose the marks of the locked groups only; the quality files
// carry the code one above and lose the resolution marks. The sender's
// name is left as it was.
TEST_F(AdminLocksTest, PackageFilesLoseTheMarksOfTheLockedGroups) {
  const std::u16string folder = InRoot(u"pkg");
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::u16string code = u"0A0ZZZ";
  const std::u16string next = u"0A1000";
  auto name = [&](const std::u16string& c, char16_t index, const char16_t* extension) {
    return folder + u"\\Q" + c + index + u"." + extension;
  };
  const std::u16string indexes = u"0123456789ABC";
  for (char16_t index : indexes) {
    const std::u16string preset = name(code, index, u"qsd");
    Write(preset, u"tdmMediaTypeLock", Text(u"1"), language_);
    Write(preset, u"dmDefaultSourceLock", Text(u"2"), language_);
    Write(preset, u"tdmMediaType", Text(u"5"), language_);
  }
  for (char16_t index : std::u16string(u"012")) {
    Write(name(next, index, u"qsq"), u"tdmDstResolutionBothLock", Text(u"1"), language_);
    Write(name(next, index, u"qsq"), u"tdmDstResolutionWLock", Text(u"300"), language_);
    Write(name(code, index, u"qsq"), u"tdmDstResolutionBothLock", Text(u"1"), language_);
  }
  std::vector<std::u16string> twelve(12, InRoot(u"p.qst"));
  ListPresets(twelve);
  WriteIniString(section_.c_str(), u"QualityCount", u"2", ini_.c_str());
  Set(items::tdmLock000InfoBitMedia, 1);
  Set(items::tdmLock000InfoBitResolution, 1);

  std::u16string sender = name(code, u'B', u"qsd");
  const std::u16string sender_before = sender;
  WCHAR* pointer = sender.data();
  Event(kEventClearPackagePresetLocks, &pointer);
  EXPECT_EQ(sender, sender_before) << "the module works on a copy";
  for (char16_t index : indexes) {
    SCOPED_TRACE(static_cast<char>(index));
    const std::u16string preset = name(code, index, u"qsd");
    EXPECT_EQ(Read(preset, u"tdmMediaTypeLock", language_), index == u'C' ? Text(u"1") : Absent());
    EXPECT_EQ(Read(preset, u"dmDefaultSourceLock", language_), Text(u"2"));
    EXPECT_EQ(Read(preset, u"tdmMediaType", language_), Text(u"5"));
  }

  sender = name(code, u'1', u"qsq");
  pointer = sender.data();
  Event(kEventClearPackageQualityLocks, &pointer);
  EXPECT_EQ(sender, name(code, u'1', u"qsq")) << "the module works on a copy";
  for (char16_t index : std::u16string(u"01")) {
    EXPECT_EQ(Read(name(next, index, u"qsq"), u"tdmDstResolutionBothLock", language_), Absent());
    EXPECT_EQ(Read(name(next, index, u"qsq"), u"tdmDstResolutionWLock", language_), Absent());
  }
  EXPECT_EQ(Read(name(next, u'2', u"qsq"), u"tdmDstResolutionBothLock", language_), Text(u"1"));
  EXPECT_EQ(Read(name(code, u'0', u"qsq"), u"tdmDstResolutionBothLock", language_), Text(u"1"));

  // Names of another shape and a missing record change nothing.
  std::u16string odd = folder + u"\\notes.txt";
  pointer = odd.data();
  Event(kEventClearPackagePresetLocks, &pointer);
  Event(kEventClearPackagePresetLocks, nullptr);
  pointer = nullptr;
  Event(kEventClearPackageQualityLocks, &pointer);
}

// ---------------------------------------------------------------- stamps

// The locked copies of the stamps: saved from each stamp without touching
// the working settings, loaded by actions 318-322 while the document
// default is locked, deleted by event 62. The printer name comes back
// after every exchange, also when the transfer fails.
TEST_F(AdminLocksTest, LockedStampCopiesSaveLoadAndDelete) {
  const std::u16string printer_name = GetPrinterName(context_);
  Set(items::tdmWmKind, 1);
  SetText(items::wdmWmChar, u"Stamp zero");
  ASSERT_NE(SaveStamp(context_, 0), 0);
  SetText(items::wdmWmChar, u"Stamp one");
  ASSERT_NE(SaveStamp(context_, 1), 0);
  SetText(items::wdmWmChar, u"Working");
  Set(items::tdmWmID, 7);

  Event(kEventSaveLockedStamps);
  WCHAR key[32] = {};
  FormatStampKey(key, 1, 0, context_);
  const std::u16string section = std::u16string(key) + u"Lock";
  EXPECT_EQ(Read(ini_, u"wdmWmChar", section), Text(u"Stamp one"));
  EXPECT_EQ(TextOf(items::wdmWmChar), u"Working") << "the working settings came back";
  EXPECT_EQ(Get(items::tdmWmID), 7u);
  EXPECT_EQ(std::u16string(GetPrinterName(context_)), printer_name);

  EXPECT_EQ(LimitationActions(context_, 319, nullptr), 0) << "not without the document-default lock";
  EXPECT_EQ(TextOf(items::wdmWmChar), u"Working");
  Set(items::tdmLock000InfoBitDefault, 1);
  EXPECT_EQ(LimitationActions(context_, 319, nullptr), 1);
  EXPECT_EQ(TextOf(items::wdmWmChar), u"Stamp one");
  EXPECT_EQ(GetItemValueMapped(context_, items::tdmWmID), 1u);
  EXPECT_EQ(std::u16string(GetPrinterName(context_)), printer_name);

  // A copy that is not there fails to load; the name still comes back.
  EXPECT_EQ(ApplyLockedStamp(context_, 4), 0);
  EXPECT_EQ(std::u16string(GetPrinterName(context_)), printer_name);

  Event(kEventDeleteLockedStamps);
  EXPECT_EQ(Read(ini_, u"wdmWmChar", section), Absent());
  FormatStampKey(key, 1, 0, context_);
  EXPECT_EQ(Read(ini_, u"wdmWmChar", key), Text(u"Stamp one")) << "the stamps themselves stay";
}

// ---------------------------------------------------------------- actions

// The actions and their conditions: an action whose condition fails, and
// an action no row names, is passed on (0).
TEST_F(AdminLocksTest, ActionsAnswerOnlyUnderTheirConditions) {
  uint8_t* defaults = context_->state->default_section_devmode;
  ASSERT_NE(defaults, nullptr);
  Set(items::tdmFoldStamp, 3);
  Set(items::tdmDstResolutionBoth, 4);
  Set(items::dmCopies, 12);
  std::memcpy(defaults, context_->devmode, kPrivateDevmodeSize);
  Set(items::tdmFoldStamp, 0);
  Set(items::tdmDstResolutionBoth, 1);
  Set(items::dmCopies, 1);

  struct Case {
    uint16_t action;
    bool default_lock;
    int32_t answer;
    ItemNumber item;  // reset to its default when the action answers
    ItemValue before, after;
  } cases[] = {
      {11995, false, 0, items::tdmFoldStamp, 0, 0},
      {11995, true, 1, items::tdmFoldStamp, 0, 3},
      {10117, true, 1, items::tdmDstResolutionBoth, 1, 4},
      {11922, true, 0, 0, 0, 0},
      {11996, true, 0, 0, 0, 0},
      {9999, true, 0, 0, 0, 0},
      {321, false, 0, 0, 0, 0},
      {317, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Set(items::tdmLock000InfoBitDefault, c.default_lock ? 1 : 0);
    if (c.item != 0) Set(c.item, c.before);
    EXPECT_EQ(LimitationActions(context_, c.action, nullptr), c.answer);
    if (c.item != 0) {
      EXPECT_EQ(Get(c.item), c.after);
    }
  }
  // The public fields have rows too: dmCopies is the run of items 1-34.
  const LockActionRow* rows = GetLockActionTable();
  uint16_t copies_action = 0;
  for (const LockActionRow* row = rows; row->lock_number != 0; ++row) {
    if (row->item == items::dmCopies) copies_action = row->lock_number;
  }
  ASSERT_NE(copies_action, 0);
  Set(items::tdmLock000InfoBitDefault, 1);
  EXPECT_EQ(LimitationActions(context_, copies_action, nullptr), 1);
  EXPECT_EQ(Get(items::dmCopies), 12u);
}

TEST_F(AdminLocksTest, CopyLockInfoAndPrintTypeKeeping) {
  Set(items::dmDefaultSource, 4);
  Set(items::tdmMediaType, 262);
  Set(items::tdmNUPPOSTKind, 2);
  Set(items::tdmPrnMethod, 3);
  Set(items::tdmLockDstResolutionBoth, 4);
  Set(items::dmColor, 2);
  Set(items::tdmColor, 1);
  EXPECT_EQ(LimitationActions(context_, kActionCopyLockInfo, nullptr), 1);
  EXPECT_EQ(Get(items::wdmLock001Info), 4u);
  EXPECT_EQ(Get(items::wdmLock002Info), 262u);
  EXPECT_EQ(Get(items::wdmLock003Info), 2u);
  EXPECT_EQ(Get(items::wdmLock006Info), 3u);
  EXPECT_EQ(Get(items::wdmLock007Info), 4u);
  EXPECT_EQ(Get(items::wdmLock008Info), 2u) << "dmColor on this model";

  struct Case {
    uint32_t method, kept;
  } cases[] = {{1, 1}, {2, 1}, {5, 1}, {7, 1}, {3, 3}, {0, 0}};
  Set(items::tdmLockPrnMethod, 9);
  for (const Case& c : cases) {
    Set(items::tdmPrnMethod, c.method);
    EXPECT_EQ(LimitationActions(context_, kActionKeepPrintType, nullptr), 1);
    EXPECT_EQ(Get(items::tdmLockPrnMethod), c.kept) << c.method;
  }
}

// Action 328 takes the locked font name from printer data, cut so that the
// 32-byte field keeps its terminator and the field after it is untouched;
// without the value the name stays.
TEST_F(AdminLocksTest, LockedHeaderFooterFontNameFromPrinterData) {
  SetText(items::tdmHFFontName, u"Before");
  Set(items::tdmHFFontPoint, 11);
  EXPECT_EQ(LimitationActions(context_, kActionLockedHeaderFooterFont, nullptr), 0) << "header and footer unlocked";
  Set(items::tdmLock001InfoBitHeaderFooter, 1);
  EXPECT_EQ(LimitationActions(context_, kActionLockedHeaderFooterFont, nullptr), 1);
  EXPECT_EQ(TextOf(items::tdmHFFontName), u"Before") << "no printer-data value";

  const std::u16string long_name = u"Administrator Font With A Very Long Name Indeed";
  ASSERT_NE(SetPrinterDataString(printer_, long_name.c_str(),
                                 static_cast<DWORD>((long_name.size() + 1) * sizeof(WCHAR)),
                                 u"LockHFChoiceFontDataName"),
            0);
  EXPECT_EQ(LimitationActions(context_, kActionLockedHeaderFooterFont, nullptr), 1);
  EXPECT_EQ(TextOf(items::tdmHFFontName), long_name.substr(0, 31));
  EXPECT_EQ(Get(items::tdmHFFontPoint), 11u);
}

// Action 323 reloads the printer's settings but keeps the bidirectional
// switches and marks the printer property sheet.
TEST_F(AdminLocksTest, ReloadKeepsTheBidirectionalSwitches) {
  Set(items::tdmBiDirect, 1);
  Set(items::tdmBidiFunc, 5);
  Set(items::tdmPropertyType, 0);
  EXPECT_EQ(LimitationActions(context_, kActionReloadDeviceDevmode, nullptr), 1);
  EXPECT_EQ(Get(items::tdmBiDirect), 1u);
  EXPECT_EQ(Get(items::tdmBidiFunc), 5u);
  EXPECT_EQ(Get(items::tdmPropertyType), 1u);
}

TEST_F(AdminLocksTest, OtherEventsAreNotAnswered) {
  for (uint32_t code : {0u, 58u, 65u, 2u}) EXPECT_EQ(LimitationEvents(context_, code, nullptr, nullptr), 0) << code;
}

// ---------------------------------------------------------------- help topics

TEST(AdminLocksHelpTest, HelpTopicOfTheFirstRowWithTheId) {
  int count = 0;
  const HelpTopicRow* rows = GetHelpTopicTable(&count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    const HelpTopicRow* first = rows;
    while (first->context_id != rows[i].context_id) ++first;
    EXPECT_EQ(GetHelpTopicPath(rows[i].context_id), first->path) << rows[i].context_id;
  }
  EXPECT_EQ(GetHelpTopicPath(0), nullptr);
  EXPECT_EQ(GetHelpTopicPath(-7), nullptr);
  EXPECT_EQ(GetHelpTopicPath(0x7FFFFFFF), nullptr);
}

}  // namespace

// Presets: the plain load and save the presets rely on, saving and applying
// presets, the fallback to preset 0, snapshots, the stamp check, the list
// operations, user file names, the refresh, and concurrent saves and
// deletions from several processes.
#include "code64/common/store/presets.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// The name does double duty: as the section of the import files further down, and as a quoted
// argument of the peer processes, where the blank in it makes the quotes necessary. It is plain
// ASCII, so cutting its characters to char loses nothing.
constexpr char16_t kPrinter[] = u"Preset Printer";

// Widens character by character, which is enough because std::to_string gives only ASCII digits
// and a minus sign for an int.
std::u16string U16(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// Works on one model printer whose settings ini and section are looked up once. The helpers write
// the ini directly, so a test can put the list into states that the preset functions themselves
// would refuse, such as a count of 20.
class PresetsTest : public tqdx::test::ModelPrinterTest {
 protected:
  // The order matters: the model printer is set up on the machine root, and the ini path and
  // section name are both asked of context_, which has to be open for this printer by then.
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(kPrinter);
    ini_ = GetSettingsIniPath(context_);
    section_ = GetPrinterSectionName(context_);
  }

  std::u16string Key(int n, int kind = kPresetKindPath) {
    WCHAR key[kPresetKeyChars] = {};
    FormatPresetKey(key, n, kind);
    return key;
  }
  // The default text tells a missing key from one that is present but empty, a difference the two
  // ways of deleting rely on: DeletePreset leaves no key behind, RemovePresetEntry an empty one.
  // The buffer is large enough for the path of over 400 characters in the swap test.
  std::u16string Stored(const std::u16string& key) {
    WCHAR text[1100] = {};
    ReadIniString(section_.c_str(), key.c_str(), u"<absent>", text, 1100, ini_.c_str());
    return text;
  }
  // Writes path and name but neither the comment nor the count. Called with a path alone it
  // empties the stored name, so a test that needs the name has to pass it or save the preset
  // afterwards.
  void SetEntry(int n, const std::u16string& path, const std::u16string& name = u"") {
    WriteIniString(section_.c_str(), Key(n).c_str(), path.c_str(), ini_.c_str());
    WriteIniString(section_.c_str(), Key(n, kPresetKindName).c_str(), name.c_str(), ini_.c_str());
  }
  // Changes the count alone; no entry is added or removed. Entries written beyond the count stay
  // in the ini.
  void SetCount(int count) {
    WriteIniString(section_.c_str(), u"Count", U16(count).c_str(), ini_.c_str());
  }
  uint32_t Value(ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context_, item)); }
  // Sets the two texts in the DEVMODE, not in the ini. SavePresetByIndex takes them from there and
  // stores them as the entry's name and comment.
  void SetName(const std::u16string& name, const std::u16string& comment = u"") {
    SetItemText(context_, FindItem(context_, items::wdmPresetName), name.c_str());
    SetItemText(context_, FindItem(context_, items::wdmPresetComment), comment.c_str());
  }
  std::string NameField() { return GetPresetNameField(context_); }
  std::string CommentField() { return GetPresetCommentField(context_); }
  // Preset n saved in its own file with the given copies.
  void SavePresetWithCopies(int n, uint32_t copies, const std::u16string& name) {
    // The entry comes first because the save writes to the path it finds there. It also clears the
    // stored name, so a name found later was written by the save.
    SetEntry(n, InRoot(u"preset" + U16(n) + u".qst"));
    SetItemValue(context_, items::dmCopies, copies);
    SetName(name, name + u" comment");
    // A failed ASSERT leaves this helper only; the calling test goes on and fails at its own
    // checks. The helper leaves its copies and name in the DEVMODE, so tests change them before
    // they check an apply.
    ASSERT_NE(SavePresetByIndex(context_, n), 0) << n;
  }

  // Both are filled in SetUp. The section name is used in the settings ini and also inside the
  // preset files, where the tests read and change single values.
  std::u16string ini_;
  std::u16string section_;
};

// The plain load and save under the presets: a plain load marks "no preset"
// and leaves the special items alone; a plain save pulls the stored lists
// into a copy and leaves the DEVMODE exactly as it was.
TEST_F(PresetsTest, PlainLoadGivesPreset255KeepsSpecialsAndPlainSaveLeavesDevmodeIdentical) {
  // A stamp whose text differs from the DEVMODE's: the save pulls it in.
  SetItemValue(context_, items::tdmWmKind, 1);
  SetItemText(context_, FindItem(context_, items::wdmWmChar), u"Stamped");
  ASSERT_NE(SaveStamp(context_, 0), 0);
  // From here the stored stamp says "Stamped" and the DEVMODE "Working". With the watermark on and
  // stamp 0 selected, the text in the saved file shows which of the two was taken.
  SetItemText(context_, FindItem(context_, items::wdmWmChar), u"Working");
  SetItemValue(context_, items::tdmFuncSelectWaterMark, 1);
  SetItemValue(context_, items::tdmWmID, 0);
  // Any number other than 255 would do: the load has to overwrite it for the check below to hold.
  SetItemValue(context_, items::tdmPresetNo, 121);
  // Relies on the sixteen special items having consecutive numbers. They hold 100 to 115 while the
  // file is saved.
  for (int i = 0; i < 16; ++i) SetItemValue(context_, static_cast<ItemNumber>(items::wdmSpecial1 + i), 100 + i);

  const std::u16string path = InRoot(u"plain.qst");
  const uint32_t size = GetDevmodeBufferSize();
  // The copy covers the whole DEVMODE buffer, so the comparison after the save would also show a
  // change in the extended part or in an item that no check names.
  std::vector<uint8_t> before(context_->devmode, context_->devmode + size);
  ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  EXPECT_EQ(std::memcmp(before.data(), context_->devmode, size), 0) << "a plain save changes no DEVMODE byte";
  WCHAR text[64] = {};
  ReadIniString(GetModelName(context_), u"wdmWmChar", u"", text, 64, path.c_str());
  EXPECT_EQ(std::u16string(text), u"Stamped") << "the stamp was pulled into the saved copy";

  // Seven differs from the 100 to 115 held at the save, so a load that touched these items would
  // be seen.
  for (int i = 0; i < 16; ++i) SetItemValue(context_, static_cast<ItemNumber>(items::wdmSpecial1 + i), 7);
  ASSERT_NE(LoadSettingFile(printer_, path.c_str(), 0, context_), 0);
  // The cast compares the low byte alone, so the check holds whether the item reads back as 255 or
  // sign-extended.
  EXPECT_EQ(static_cast<uint8_t>(Value(items::tdmPresetNo)), 255u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Value(static_cast<ItemNumber>(items::wdmSpecial1 + i)), 7u) << i;
}

TEST_F(PresetsTest, SaveThenApplyRestoresMembersNameAndComment) {
  SavePresetWithCopies(0, 3, u"Zero");
  SavePresetWithCopies(1, 9, u"Nine");
  EXPECT_EQ(Stored(Key(1, kPresetKindName)), u"Nine");
  EXPECT_EQ(Stored(Key(1, kPresetKindComment)), u"Nine comment");
  SetCount(2);

  // The second save left 9 copies and the name "Nine" in the DEVMODE. Both are changed first, so
  // that finding them again proves the apply brought them back.
  SetItemValue(context_, items::dmCopies, 1);
  SetName(u"");
  EXPECT_EQ(ApplyPresetByIndex(context_, 1), kPresetApplied);
  EXPECT_EQ(Value(items::dmCopies), 9u);
  EXPECT_EQ(NameField(), "Nine");
  EXPECT_EQ(CommentField(), "Nine comment");

  // Outside the sixteen: name and comment are emptied, nothing else moves.
  for (int index : {-1, 16}) {
    SetName(u"Kept", u"Kept");
    SetItemValue(context_, items::dmCopies, 5);
    EXPECT_EQ(ApplyPresetByIndex(context_, index), kPresetNotApplied) << index;
    EXPECT_EQ(NameField(), "");
    EXPECT_EQ(CommentField(), "");
    EXPECT_EQ(Value(items::dmCopies), 5u);
  }
  // ApplyPreset takes an entry's key as text; a key of another list is turned down in the same way
  // as an index out of range.
  EXPECT_EQ(ApplyPreset(context_, u"QualityList0"), kPresetNotApplied);
}

TEST_F(PresetsTest, NameLongerThanTheFieldIsCutAndTerminated) {
  SavePresetWithCopies(0, 2, u"Zero");
  // The long name goes straight into the ini, past any limit a save might set. The name field
  // holds 36 characters, so the apply must cut 200 down to 36 and still end the text.
  const std::u16string long_name(200, u'n');
  WriteIniString(section_.c_str(), Key(0, kPresetKindName).c_str(), long_name.c_str(), ini_.c_str());
  ASSERT_EQ(ApplyPresetByIndex(context_, 0), kPresetApplied);
  EXPECT_EQ(NameField(), std::string(36, 'n'));
}

// A preset whose file cannot be used is loaded from preset 0's file; its
// entry stays, so the file is used again once it can be.
TEST_F(PresetsTest, FallbackToPresetZeroKeepsTheEntry) {
  // Each case makes preset 1 unusable in one of two ways: spoil damages the file after it was
  // saved, or path names something that is refused or empty. A null spoil means that the path is
  // the cause.
  struct Case {
    const char* cause;
    std::u16string path;                      // preset 1's entry
    void (*spoil)(const std::u16string& section, const std::u16string& path);  // spoils the saved file
    int32_t result;  // of the apply
    bool repairable;
  };
  const std::u16string own = InRoot(u"preset1.qst");
  // The folder exists, so if no file turns up in it at the end, that is because the path was
  // refused and not because the folder was missing.
  CreateDirectoryW(u"C:\\elsewhere", nullptr);
  const Case cases[] = {
      {"missing file", own, [](const std::u16string&, const std::u16string& p) { DeleteFileW(p.c_str()); }, kPresetFellBack,
       false},
      {"other UI language", own,
       [](const std::u16string& section, const std::u16string& p) {
         WriteIniString(section.c_str(), u"QstLanguage", u"99", p.c_str());
       },
       kPresetFellBack, true},
      {"other model", own,
       [](const std::u16string& section, const std::u16string& p) {
         WriteIniString(section.c_str(), u"QstMachine", u"77", p.c_str());
       },
       kPresetFellBack, true},
      {"path outside the driver folders", u"C:\\elsewhere\\preset1.qst", nullptr, kPresetFellBack, false},
      {"relative path", u"preset1.qst", nullptr, kPresetFellBack, false},
      {"empty entry", u"", nullptr, kPresetApplied, false},  // preset 0's file stands in, as designed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    // Without this the snapshot of the previous case could answer the apply, and the spoiled file
    // would not be looked at.
    UpdatePresetSnapshot(context_, nullptr, kSnapshotFreeAll);
    SavePresetWithCopies(0, 4, u"Zero");
    SavePresetWithCopies(1, 8, u"Eight");
    SetCount(2);
    // The order is save, spoil, then replace the entry. Preset 1 must first be saved under its
    // good path, and the save would write the file anew if it came after the spoiling.
    if (c.spoil != nullptr) c.spoil(section_, own);
    SetEntry(1, c.path, u"Eight");

    SetItemValue(context_, items::dmCopies, 1);
    EXPECT_EQ(ApplyPresetByIndex(context_, 1), c.result);
    // Three values are told apart here: 4 from preset 0's file, 8 from preset 1's own file and 1
    // if nothing was loaded. The name checked below still comes from preset 1's entry, so values
    // and name have different sources after a fallback.
    EXPECT_EQ(Value(items::dmCopies), 4u) << "preset 0's values";
    EXPECT_EQ(Stored(Key(1)), c.path) << "the entry is kept as it was";
    EXPECT_EQ(NameField(), "Eight");
    EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);
    // Selects the two cases with a refused path, outside the driver folders or relative. The empty
    // path is left out because it is not refused but served from preset 0.
    if (c.spoil == nullptr && !c.path.empty()) {
      EXPECT_EQ(SavePresetByIndex(context_, 1), 0) << "a refused path is not written";
      EXPECT_EQ(Stored(Key(1, kPresetKindName)), u"Eight");
    }

    // Saving writes the language and model marks anew, which makes the file usable again. The
    // snapshots are dropped so that the 8 copies have to come from the file.
    if (c.repairable) {
      SavePresetWithCopies(1, 8, u"Eight");
      UpdatePresetSnapshot(context_, nullptr, kSnapshotFreeAll);
      SetItemValue(context_, items::dmCopies, 1);
      EXPECT_EQ(ApplyPresetByIndex(context_, 1), kPresetApplied);
      EXPECT_EQ(Value(items::dmCopies), 8u);
    }
  }
  // Neither the applies nor the attempted save may have created a file outside the driver folders.
  EXPECT_EQ(GetFileAttributesW(u"C:\\elsewhere\\preset1.qst"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PresetsTest, FileHeldOpenByAnotherFallsBackWithoutLosingTheEntry) {
  SavePresetWithCopies(0, 4, u"Zero");
  SavePresetWithCopies(1, 8, u"Eight");
  SetCount(2);
  const std::u16string own = InRoot(u"preset1.qst");
  // Share mode 0 shuts out every other open of the file until the handle is closed, even from this
  // process, so the apply cannot read it.
  HANDLE held = CreateFileW(own.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ApplyPresetByIndex(context_, 1), kPresetFellBack);
  EXPECT_EQ(Value(items::dmCopies), 4u);
  CloseHandle(held);
  EXPECT_EQ(Stored(Key(1)), own);
  // No snapshots are dropped in between. The values taken from preset 0 during the fallback must
  // therefore not have been kept as preset 1's snapshot, or this apply would give 4 again.
  EXPECT_EQ(ApplyPresetByIndex(context_, 1), kPresetApplied) << "the next apply reads the file again";
  EXPECT_EQ(Value(items::dmCopies), 8u);
}

// A second apply uses the snapshot (the file is not read), moves only the
// members' bits of a shared bit field, and a save drops the snapshots.
TEST_F(PresetsTest, SnapshotServesRepeatedAppliesUntilASave) {
  SavePresetWithCopies(0, 4, u"Zero");
  SavePresetWithCopies(1, 8, u"Eight");
  SetCount(2);
  // Toner save is off when the snapshot is taken and switched on before the second apply.
  // Restoring the whole word instead of the members' bits would switch it off again.
  SetItemValue(context_, items::tdmFuncSelectTonerSave, 0);
  ASSERT_EQ(ApplyPresetByIndex(context_, 1), kPresetApplied);

  // The file now says otherwise; the snapshot still answers.
  WriteIniString(section_.c_str(), u"dmCopies", u"6", InRoot(u"preset1.qst").c_str());
  // The result names its source: 8 is the snapshot, 6 the changed file and 1 means that nothing
  // was applied.
  SetItemValue(context_, items::dmCopies, 1);
  SetItemValue(context_, items::tdmFuncSelectTonerSave, 1);  // not a preset member; shares the member's word
  EXPECT_EQ(ApplyPresetByIndex(context_, 1), kPresetApplied);
  EXPECT_EQ(Value(items::dmCopies), 8u);
  EXPECT_EQ(Value(items::tdmFuncSelectTonerSave), 1u);

  // Saving any preset drops every snapshot.
  const uint32_t copies = Value(items::dmCopies);
  // Preset 0 is saved with its own 4 copies so that its file does not change in value; only the
  // loss of the snapshots is wanted. Afterwards the DEVMODE gets its 8 back, and the 6 found below
  // can come only from preset 1's file.
  SetItemValue(context_, items::dmCopies, 4);
  ASSERT_NE(SavePresetByIndex(context_, 0), 0);
  SetItemValue(context_, items::dmCopies, copies);
  EXPECT_EQ(ApplyPresetByIndex(context_, 1), kPresetApplied);
  EXPECT_EQ(Value(items::dmCopies), 6u);
}

TEST_F(PresetsTest, AppliedPresetReloadsItsStampOrSwitchesTheWatermarkOff) {
  // Stamp 1 of kind 1 with its own text.
  SetItemValue(context_, items::tdmWmKind, 1);
  SetItemText(context_, FindItem(context_, items::wdmWmChar), u"Stamp one");
  ASSERT_NE(SaveStamp(context_, 0), 0);
  // Stamps 0 and 1 carry the same text, different from the "Working" set before the apply. The
  // text afterwards tells whether a stamp section was loaded.
  ASSERT_NE(SaveStamp(context_, 1), 0);
  SetCount(1);
  // The stamp number is compared with the stamp count at the time of the apply: 1 is below 2 and
  // stays selected, 3 is not below 3, so the watermark goes off and the number back to 0.
  struct Case {
    uint32_t stamp;
    int stamp_count;
    uint32_t watermark_after, stamp_after;
    const char* text_after;
  } cases[] = {
      {1, 2, 1, 1, "Stamp one"},  // below the count: the stamp section is loaded
      {3, 3, 0, 0, "Working"},    // not below the count: switched off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    UpdatePresetSnapshot(context_, nullptr, kSnapshotFreeAll);
    SetItemValue(context_, items::tdmFuncSelectWaterMark, 1);
    SetItemValue(context_, items::tdmWmID, c.stamp);
    SetItemValue(context_, items::tdmWmKind, 1);
    SetEntry(0, InRoot(u"stamped.qst"));
    ASSERT_NE(SavePresetByIndex(context_, 0), 0);
    // The count is set after the save and before the apply, so the preset file can name a stamp
    // that the list no longer has.
    SetStampCount(context_, c.stamp_count);
    SetItemText(context_, FindItem(context_, items::wdmWmChar), u"Working");
    ASSERT_EQ(ApplyPresetByIndex(context_, 0), kPresetApplied);
    EXPECT_EQ(Value(items::tdmFuncSelectWaterMark), c.watermark_after);
    EXPECT_EQ(Value(items::tdmWmID), c.stamp_after);
    WCHAR text[64] = {};
    GetItemText(context_, FindItem(context_, items::wdmWmChar), text);
    std::string narrow;
    for (const WCHAR* p = text; *p != 0; ++p) narrow.push_back(static_cast<char>(*p));
    EXPECT_EQ(narrow, c.text_after);
  }
}

TEST_F(PresetsTest, ListOperationsKeepNamesWithTheirFiles) {
  // Sixteen presets at most; paths outside the driver folders are refused.
  for (int n = 0; n < kPresetMaxCount; ++n) {
    // Copies, name and comment all carry n. After a deletion has moved the entries, the copies in
    // the file still show whether it belongs to the name beside it.
    SetItemValue(context_, items::dmCopies, 10 + n);
    SetName(u"P" + U16(n), u"C" + U16(n));
    ASSERT_EQ(AddPreset(context_), n);
  }
  EXPECT_EQ(AddPreset(context_), -1);
  EXPECT_EQ(AppendPreset(context_, InRoot(u"x.qst").c_str(), u"X", u""), -1);
  EXPECT_EQ(GetPresetCount(context_), kPresetMaxCount);
  // Makes room first: the next append must fail because of its path, not because the list is full.
  ASSERT_NE(DeletePreset(context_, 15), 0);
  EXPECT_EQ(AppendPreset(context_, u"C:\\elsewhere\\x.qst", u"X", u""), -1);

  // Deleting moves the later entries down; the deleted user file goes.
  const std::vector<PresetEntry> before = ListPresets(context_);
  ASSERT_EQ(before.size(), 15u);
  // With 15 entries the last valid index is 14, so 15 is the first one outside although the list
  // could hold it.
  for (int index : {-1, 15}) EXPECT_EQ(DeletePreset(context_, index), 0) << index;
  ASSERT_NE(DeletePreset(context_, 3), 0);
  const std::vector<PresetEntry> after = ListPresets(context_);
  ASSERT_EQ(after.size(), 14u);
  EXPECT_EQ(GetFileAttributesW(before[3].path.c_str()), INVALID_FILE_ATTRIBUTES);
  // Fifteen entries used the keys 0 to 14; after the deletion the last key is removed altogether,
  // not left empty.
  EXPECT_EQ(Stored(Key(14)), u"<absent>");
  for (size_t i = 0; i < after.size(); ++i) {
    // Entries before the deleted one keep their place and later ones move down by one: after[2] is
    // before[2], after[3] is before[4].
    const PresetEntry& expected = before[i < 3 ? i : i + 1];
    EXPECT_EQ(after[i].path, expected.path) << i;
    EXPECT_EQ(after[i].name, expected.name) << i;
    EXPECT_EQ(after[i].comment, expected.comment) << i;
    ASSERT_EQ(ApplyPresetByIndex(context_, static_cast<int>(i)), kPresetApplied);
    EXPECT_EQ(Value(items::dmCopies), static_cast<uint32_t>(10 + (i < 3 ? i : i + 1))) << i;
  }

  // A file that another entry still names, or a shipped file, stays.
  const std::u16string shipped = InRoot(u"default.qsr");
  ASSERT_EQ(AppendPreset(context_, shipped.c_str(), u"S", u""), 14);
  ASSERT_EQ(SaveSettingFile(printer_, shipped.c_str(), kSettingPresetItems, context_) != 0, true);
  // The twin names the same file as entry 0. When entry 0 is deleted below, this second mention is
  // what keeps the file.
  ASSERT_EQ(AppendPreset(context_, after[0].path.c_str(), u"Twin", u""), 15);
  // The shipped file's entry is the 14th and goes first, which moves the twin from 15 to 14. Index
  // 0 is not affected, so the next call still deletes the intended entry.
  ASSERT_NE(DeletePreset(context_, 14), 0);
  ASSERT_NE(DeletePreset(context_, 0), 0);
  EXPECT_NE(GetFileAttributesW(shipped.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(after[0].path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PresetsTest, UserFileNamesAreReservedExclusively) {
  // Taken: a saved setting file, and an empty file (another process's
  // reservation, not yet saved).
  ASSERT_NE(SaveSettingFile(printer_, InRoot(u"user0000.qst").c_str(), kSettingPresetItems, context_), 0);
  HANDLE empty = CreateFileW(InRoot(u"user0001.qst").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  CloseHandle(empty);
  WCHAR first[kStatePathChars] = {};
  WCHAR second[kStatePathChars] = {};
  ASSERT_EQ(MakeFreeUserSettingFileName(context_, first), 1);
  // No save happens between the two calls. The second one gets the next number because the first
  // has already created its file, which is how two processes are kept from receiving the same
  // name.
  ASSERT_EQ(MakeFreeUserSettingFileName(context_, second), 1);
  EXPECT_EQ(std::u16string(first), InRoot(u"user0002.qst"));
  EXPECT_EQ(std::u16string(second), InRoot(u"user0003.qst"));
  EXPECT_NE(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES) << "the name is held by its file";

  // A destination too small for the name is emptied.
  WCHAR small[8] = {u'x'};
  EXPECT_EQ(MakeFreeUserSettingFileName(context_, small, 8), 0);
  EXPECT_EQ(small[0], 0);

  // EnsurePresetFileName replaces empty, shipped and refused paths only.
  struct Case {
    std::u16string path;
    bool replaced;
  } cases[] = {{u"", true},
               {InRoot(u"shipped.qsr"), true},
               {InRoot(u"SHIPPED.QSR"), true},
               {u"C:\\elsewhere\\mine.qst", true},
               {InRoot(u"mine.qst"), false}};
  for (const Case& c : cases) {
    SetEntry(2, c.path);
    ASSERT_EQ(EnsurePresetFileName(context_, 2), 1);
    const std::u16string now = Stored(Key(2));
    if (c.replaced) {
      // Compares the root followed by a backslash and "user", which is where the 5 comes from. The
      // number after it is left open because it depends on the names taken so far.
      EXPECT_EQ(now.substr(0, data_root_.size() + 5), data_root_ + u"\\user") << std::string(now.begin(), now.end());
      EXPECT_NE(GetFileAttributesW(now.c_str()), INVALID_FILE_ATTRIBUTES);
    } else {
      EXPECT_EQ(now, c.path);
    }
  }
  EXPECT_EQ(EnsurePresetFileName(context_, 16), 0);
}

TEST_F(PresetsTest, WritableFollowsTheReadonlyMark) {
  SavePresetWithCopies(0, 2, u"Zero");
  const std::u16string path = InRoot(u"preset0.qst");
  EXPECT_EQ(IsPresetWritable(context_, 0), 1);
  // Only the value 1 protects a preset; 0 and even 2 leave it writable. The mark is in the
  // preset's own file, so asking by index and asking by path must agree.
  for (const auto& [mark, writable] : {std::pair{u"1", 0}, std::pair{u"0", 1}, std::pair{u"2", 1}}) {
    WriteIniString(section_.c_str(), u"Readonly", mark, path.c_str());
    EXPECT_EQ(IsPresetWritable(context_, 0), writable);
    EXPECT_EQ(IsSettingFileWritable(context_, path.c_str()), writable);
  }
  EXPECT_EQ(IsPresetWritable(context_, 16), 0);
  EXPECT_EQ(IsPresetWritable(context_, -1), 0);
}

TEST_F(PresetsTest, DataCopyLoadsFromTheLanguageSection) {
  SavePresetWithCopies(0, 2, u"Zero");
  EXPECT_EQ(ApplyPresetDataFile(context_, 0), 0) << "no data copy yet";
  // The data copy is found by the preset file's name with the extension qsd, in the same folder.
  const std::u16string copy = InRoot(u"preset0.qsd");
  const WCHAR* language = GetContextLanguageCode(context_);
  ASSERT_NE(WriteSettingHeader(copy.c_str(), nullptr, context_, language, nullptr, false), 0);
  WriteIniString(language, u"dmCopies", u"12", copy.c_str());
  // Both sections hold a value, so the result tells which one was read: 12 for the language
  // section, 13 for the printer section and 1 if nothing was loaded.
  WriteIniString(section_.c_str(), u"dmCopies", u"13", copy.c_str());
  SetItemValue(context_, items::dmCopies, 1);
  ApplyPresetDataFile(context_, 0);
  EXPECT_EQ(Value(items::dmCopies), 12u);
  EXPECT_EQ(NameField(), "Zero");
  EXPECT_EQ(std::u16string(GetPrinterName(context_)), kPrinter) << "the printer name is back";
}

// The refresh re-saves at most sixteen presets, keeps their "Readonly"
// marks, skips a preset whose file does not load, and restores the DEVMODE.
TEST_F(PresetsTest, RefreshKeepsReadonlyAndStopsAtSixteen) {
  for (int n = 0; n < kPresetMaxCount; ++n) SavePresetWithCopies(n, 20 + n, u"P" + U16(n));
  // Entries 16-19 name files the refresh must not touch.
  std::vector<std::u16string> beyond;
  for (int n = 16; n < 20; ++n) {
    // These files are not created here. If the refresh went past index 15 and saved one of them,
    // the file would appear and be noticed below.
    beyond.push_back(InRoot(u"beyond" + U16(n) + u".qst"));
    SetEntry(n, beyond.back(), u"Beyond");
  }
  SetCount(20);
  const std::u16string readonly_file = InRoot(u"preset2.qst");
  WriteIniString(section_.c_str(), u"Readonly", u"1", readonly_file.c_str());
  // Preset 5's file claims another model: it falls back and is not re-saved.
  const std::u16string foreign = InRoot(u"preset5.qst");
  WriteIniString(section_.c_str(), u"QstMachine", u"77", foreign.c_str());
  // Preset 7's data copy holds a value its file lacks; the refresh saves it.
  WriteIniString(section_.c_str(), u"tdmShiftMarginX", nullptr, InRoot(u"preset7.qst").c_str());
  const std::u16string copy = InRoot(u"preset7.qsd");
  ASSERT_NE(WriteSettingHeader(copy.c_str(), nullptr, context_, GetContextLanguageCode(context_), nullptr, false), 0);
  WriteIniString(GetContextLanguageCode(context_), u"tdmShiftMarginX", u"31", copy.c_str());

  // The value 99 belongs to none of the presets, which hold 20 to 35. The refresh loads presets
  // through the DEVMODE, so this value must be back at the end and must not turn up in a file.
  SetItemValue(context_, items::dmCopies, 99);
  const uint32_t size = GetDevmodeBufferSize();
  std::vector<uint8_t> before(context_->devmode, context_->devmode + size);
  RefreshPresets(context_);
  EXPECT_EQ(std::memcmp(before.data(), context_->devmode, size), 0) << "the DEVMODE is restored";

  for (const std::u16string& path : beyond) EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadIniInt(section_.c_str(), u"Readonly", 0, readonly_file.c_str()), 1u);
  // Preset 2 was saved with 20 + 2 copies. The value must survive together with the mark, since a
  // re-save that lost either would unprotect or change a read-only preset.
  EXPECT_EQ(ReadIniInt(section_.c_str(), u"dmCopies", 0, readonly_file.c_str()), 22u);
  EXPECT_EQ(ReadIniInt(section_.c_str(), u"QstMachine", 0, foreign.c_str()), 77u) << "not overwritten";
  EXPECT_EQ(ReadIniInt(section_.c_str(), u"tdmShiftMarginX", 0, InRoot(u"preset7.qst").c_str()), 31u);
  EXPECT_EQ(Stored(Key(5)), foreign);
}

// A data copy that is refused gives the refresh nothing: the preset keeps
// the values of its own file instead of those the previous preset left in
// the DEVMODE. An accepted copy gives its values.
TEST_F(PresetsTest, RefreshWithARefusedDataCopyKeepsThePresetsOwnValues) {
  // The language of the DEVMODE is what a copy is checked against, so adding 1 to it gives a
  // language that is refused without assuming a fixed number.
  const int language = static_cast<int>(Value(items::tdmLanguageID));
  // Each copy says 30 copies, preset 1's file 8 and preset 0's file 4. A result of 4 in preset 1's
  // file would mean that the values of preset 0, refreshed just before, had leaked into it.
  struct Case {
    const char* name;
    int machine, language;
    uint32_t copies_after;  // in preset 1's file
  } cases[] = {
      {"copy of another model", 77, language, 8},
      {"copy of another UI language", 123, language + 1, 8},
      {"accepted copy", 123, language, 30},
  };
  const std::u16string own = InRoot(u"preset1.qst");
  const std::u16string copy = InRoot(u"preset1.qsd");
  const WCHAR* code = GetContextLanguageCode(context_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdatePresetSnapshot(context_, nullptr, kSnapshotFreeAll);
    SavePresetWithCopies(0, 4, u"Four");
    SavePresetWithCopies(1, 8, u"Eight");
    SetCount(2);
    DeleteFileW(copy.c_str());
    ASSERT_NE(WriteSettingHeader(copy.c_str(), nullptr, context_, code, nullptr, false), 0);
    // The header is written in its normal form first and then overwritten with the case's model
    // and language, so a refused case differs from the accepted one in just one value.
    WriteIniString(code, u"QstMachine", U16(c.machine).c_str(), copy.c_str());
    WriteIniString(code, u"QstLanguage", U16(c.language).c_str(), copy.c_str());
    WriteIniString(code, u"dmCopies", u"30", copy.c_str());

    RefreshPresets(context_);
    EXPECT_EQ(ReadIniInt(section_.c_str(), u"dmCopies", 0, own.c_str()), c.copies_after);
    EXPECT_EQ(ReadIniInt(section_.c_str(), u"dmCopies", 0, InRoot(u"preset0.qst").c_str()), 4u);
    SetItemValue(context_, items::dmCopies, 1);
    ASSERT_EQ(ApplyPresetByIndex(context_, 1), kPresetApplied);
    // No snapshots are dropped after the refresh, so what it kept in memory has to agree with what
    // it wrote to the file.
    EXPECT_EQ(Value(items::dmCopies), c.copies_after) << "the snapshot left by the refresh";
  }
}

// Several processes add and delete presets at once: every entry's name
// matches its file, no file is shared or lost, and none is left over.
TEST_F(PresetsTest, ConcurrentSavesAndDeletionsKeepNamesAndFilesTogether) {
  // The peers end up with 4 times 3, that is 12 presets, which fits into the sixteen the list can
  // hold.
  constexpr int kPeers = 4;
  constexpr int kRounds = 8;
  constexpr int kKept = 3;  // presets each peer keeps at the end
  std::string printer;
  for (char16_t c : std::u16string(kPrinter)) printer.push_back(static_cast<char>(c));
  std::vector<int> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(tqdx::test::StartPeer("presets-churn '" + printer + "' " + std::to_string(i) + " " +
                                          std::to_string(kRounds) + " " + std::to_string(kKept)));
  }
  // All peers have to be finished before the list is read; until then entries and files are still
  // changing.
  for (int pid : peers) EXPECT_EQ(tqdx::test::WaitPeer(pid), 0);

  const std::vector<PresetEntry> entries = ListPresets(context_);
  std::set<std::u16string> names;
  std::set<std::u16string> paths;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PresetEntry& entry = entries[i];
    names.insert(entry.name);
    paths.insert(entry.path);
    // The peer wrote "<peer>-<round>" as the name and peer * 100 + round as
    // the copies of the file.
    const size_t dash = entry.name.find(u'-');
    // Stops here if the name has no dash, because the two conversions below would otherwise work
    // on positions outside the text.
    ASSERT_NE(dash, std::u16string::npos);
    const int peer = std::stoi(std::string(entry.name.begin(), entry.name.begin() + static_cast<long>(dash)));
    const int round = std::stoi(std::string(entry.name.begin() + static_cast<long>(dash) + 1, entry.name.end()));
    // A peer keeps its last three presets: with 8 rounds these are rounds 5, 6 and 7. An older
    // round would mean that a deletion hit the wrong entry.
    EXPECT_GE(round, kRounds - kKept);
    SetItemValue(context_, items::dmCopies, 1);
    ASSERT_EQ(ApplyPresetByIndex(context_, static_cast<int>(i)), kPresetApplied);
    // An entry named "2-6" must lead to a file with 206 copies. A deletion that moved names but
    // not paths would break this.
    EXPECT_EQ(Value(items::dmCopies), static_cast<uint32_t>(peer * 100 + round));
  }
  EXPECT_EQ(entries.size(), static_cast<size_t>(kPeers * kKept));
  // Sets drop duplicates, so equal sizes mean that no name and no path occurs twice.
  EXPECT_EQ(names.size(), entries.size());
  EXPECT_EQ(paths.size(), entries.size());

  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(InRoot(u"user*.qst").c_str(), &found);
  int files = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(files, kPeers * kKept) << "deleted presets leave no file behind";
}

// ---------------------------------------------------------------- list edits of the preset pages

// Entries written as the preset pages leave them: path, name and comment
// named after the preset so that a test sees which keys travel together.
class PresetRowsTest : public PresetsTest {
 protected:
  // Writes the entries without creating the files they name, which is enough for the operations
  // that only move keys. Keys beyond count from an earlier Fill stay as they are.
  void Fill(int count) {
    for (int n = 0; n < count; ++n) {
      WriteIniString(section_.c_str(), Key(n).c_str(), InRoot(u"f" + U16(n) + u".qst").c_str(), ini_.c_str());
      WriteIniString(section_.c_str(), Key(n, kPresetKindName).c_str(), (u"N" + U16(n)).c_str(), ini_.c_str());
      WriteIniString(section_.c_str(), Key(n, kPresetKindComment).c_str(), (u"C" + U16(n)).c_str(), ini_.c_str());
    }
    SetCount(count);
  }
  // The presets by the number their texts carry, in index order.
  std::vector<int> Order() {
    std::vector<int> order;
    for (const PresetEntry& entry : ListPresets(context_)) {
      // Drops the leading "N". The rest must also appear in comment and path, so each call checks
      // that the three keys of an entry moved together. An entry without a number makes std::stoi
      // throw and fails the test.
      const std::u16string number = entry.name.substr(1);
      EXPECT_EQ(entry.comment, u"C" + number);
      EXPECT_EQ(entry.path, InRoot(u"f" + number + u".qst"));
      order.push_back(std::stoi(std::string(number.begin(), number.end())));
    }
    return order;
  }
};

TEST_F(PresetRowsTest, DeletingRowSOfCMovesTheLaterPresetsUpAndEmptiesTheLastKeys) {
  // The left list holds the original numbers in their new order: deleting row 1 of 4 leaves 0, 2,
  // 3. The cases cover a middle row, the last row, the shortest list that allows a deletion and a
  // full list.
  struct Case {
    int count;
    int row;
    std::vector<int> left;
  };
  for (const Case& c : {Case{4, 1, {0, 2, 3}}, Case{4, 2, {0, 1, 3}}, Case{4, 3, {0, 1, 2}}, Case{2, 1, {0}},
                        Case{16, 7, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}}}) {
    SCOPED_TRACE(std::to_string(c.count) + " presets, row " + std::to_string(c.row));
    Fill(c.count);
    ASSERT_EQ(RemovePresetEntry(context_, c.row), 1);
    EXPECT_EQ(GetPresetCount(context_), c.count - 1);
    EXPECT_EQ(Order(), c.left);
    // The last entry's keys are emptied, not removed; its file stays.
    for (int kind : {kPresetKindPath, kPresetKindName, kPresetKindComment}) EXPECT_EQ(Stored(Key(c.count - 1, kind)), u"");
  }
  // The first preset, rows outside the list and a list of one stay as they are.
  Fill(3);
  // Row 0 is protected and row 3 is the first beyond a list of three, so the same limits apply as
  // for a swap.
  for (int row : {0, 3, -1, 16}) EXPECT_EQ(RemovePresetEntry(context_, row), 0) << row;
  Fill(1);
  EXPECT_EQ(RemovePresetEntry(context_, 0), 0);
  EXPECT_EQ(GetPresetCount(context_), 1);
}

TEST_F(PresetRowsTest, SwapsExchangeWholeEntriesAndKeepTheFirstPresetFirst) {
  Fill(4);
  ASSERT_EQ(SwapPresetEntries(context_, 1, 3), 1);
  EXPECT_EQ(Order(), (std::vector<int>{0, 3, 2, 1}));
  // Swapping an entry with itself counts as success and must not empty or double it.
  ASSERT_EQ(SwapPresetEntries(context_, 2, 2), 1);
  EXPECT_EQ(Order(), (std::vector<int>{0, 3, 2, 1}));
  // Refused are pairs with the first preset on either side, an index equal to the count of 4 and a
  // negative index. The order checked afterwards shows that a refused swap wrote nothing.
  for (auto [a, b] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 4}, std::pair{-1, 2}}) {
    EXPECT_EQ(SwapPresetEntries(context_, a, b), 0) << a << "," << b;
  }
  EXPECT_EQ(Order(), (std::vector<int>{0, 3, 2, 1}));
  // A path longer than the list's path buffer travels whole.
  const std::u16string long_path = InRoot(std::u16string(400, u'x') + u".qst");
  WriteIniString(section_.c_str(), Key(2).c_str(), long_path.c_str(), ini_.c_str());
  ASSERT_EQ(SwapPresetEntries(context_, 2, 3), 1);
  // Read straight from the ini, because a list entry would pass through the shorter buffer and
  // could not show that the path is complete.
  EXPECT_EQ(Stored(Key(3)), long_path);
}

TEST_F(PresetRowsTest, ARepeatedNameNamesTheLaterOfTheFirstEqualPair) {
  // Index -1 looks for a pair within the stored names; any other index stands for the preset whose
  // name is being typed, and typed takes the place of its stored name.
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    int index;
    std::u16string typed;
    int expected;
  };
  // Holds two pairs, A at 0 and 4 and B at 1 and 3. The answer 4 shows that the pair with the
  // smaller first index wins, although the other pair is complete earlier in the list. With a
  // typed name that repeats nothing, the answer is -1 in spite of these pairs.
  const std::vector<std::u16string> two_pairs{u"A", u"B", u"C", u"B", u"A"};
  for (const Case& c : {
           Case{"no repeat", {u"A", u"B", u"C"}, -1, u"", -1},
           Case{"first pair by i, then j", two_pairs, -1, u"", 4},
           Case{"pair of later presets", {u"A", u"B", u"C", u"C", u"B"}, -1, u"", 4},
           Case{"names compare case-sensitively", {u"A", u"a"}, -1, u"", -1},
           Case{"typed name of a later preset answers that preset", two_pairs, 2, u"B", 2},
           Case{"typed name of preset 0 answers the other preset", two_pairs, 0, u"C", 2},
           Case{"its own name repeats nothing", two_pairs, 2, u"C", -1},
           Case{"a new name repeats nothing", two_pairs, 1, u"Z", -1},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindRepeatedPresetName(c.names, c.index, c.typed), c.expected);
  }
}

TEST_F(PresetRowsTest, TheSaveDialogDecidesByCurrentPresetNameCountAndWritability) {
  constexpr uint32_t kAll = 0xFFFF;
  // The current value is 119 plus the index: 119 is preset 0, 121 preset 2, 118 no preset, and 125
  // is preset 6, beyond a list of three. Bit n of writable stands for preset n, so 0x3 leaves
  // preset 2 read-only and 0x6 preset 0.
  struct Case {
    const char* what;
    int current;  // tdmPresetNo
    int found;    // FindPresetByName's answer for the typed name
    int count;
    uint32_t writable;
    int message;
    int preset;
  };
  for (const Case& c : {
           Case{"no preset, a new name", 118, -1, 3, kAll, kPresetSaveAccepted, -1},
           Case{"no preset, a new name with 16 presets", 118, -1, 16, kAll, kPresetSaveListFull, -1},
           Case{"no preset, the name of preset 2", 118, 2, 3, kAll, kPresetSaveAskOverwrite, 2},
           Case{"no preset, the name of read-only preset 2", 118, 2, 3, 0x3, kPresetSaveProtected, -1},
           Case{"no preset, the name of preset 0 selects it", 118, 0, 3, kAll, kPresetSaveAccepted, 0},
           Case{"no preset, the name of read-only preset 0", 118, 0, 3, 0x6, kPresetSaveProtected, -1},
           Case{"preset 2, its own name", 121, 2, 3, kAll, kPresetSaveAccepted, 2},
           Case{"preset 2, a new name renames it", 121, -1, 3, kAll, kPresetSaveAccepted, 2},
           Case{"preset 2, a new name with 16 presets", 121, -1, 16, kAll, kPresetSaveAccepted, 2},
           Case{"preset 2, the name of preset 1", 121, 1, 3, kAll, kPresetSaveOtherPreset, -1},
           Case{"read-only preset 2, its own name", 121, 2, 3, 0x3, kPresetSaveProtected, -1},
           Case{"preset 0, a new name keeps it selected", 119, -1, 3, kAll, kPresetSaveAccepted, 0},
           Case{"a preset beyond the list", 125, -1, 3, kAll, kPresetSaveProtected, -1},
       }) {
    SCOPED_TRACE(c.what);
    // Starts with a value that no case expects, so the check also shows that the result is written
    // when the save is refused.
    int preset = 99;
    EXPECT_EQ(DecidePresetSave(c.current, c.found, c.count, c.writable, &preset), c.message);
    EXPECT_EQ(preset, c.preset);
  }
}

// ---------------------------------------------------------------- imports

TEST_F(PresetRowsTest, ImportNamesAndPathsAreDerivedWithinTheirBounds) {
  // Only the last extension is cut, and a dot in a folder name does not count as one. A name made
  // of nothing but an extension is kept whole, so that it does not become empty.
  for (auto [path, name] : {std::pair<std::u16string, std::u16string>{u"C:\\Docs\\My.Paper.qst", u"My.Paper"},
                            {u"My.Paper.qst", u"My.Paper"},
                            {u"C:\\Docs\\plain", u"plain"},
                            {u"C:\\Docs.d\\plain", u"plain"},
                            {u"C:\\Docs\\.qst", u".qst"}}) {
    EXPECT_EQ(PresetNameFromFileName(path), name) << std::string(path.begin(), path.end());
  }
  EXPECT_EQ(JoinImportPath(u"C:\\Docs", u"a.qst"), u"C:\\Docs\\a.qst");
  // A folder that already ends in a backslash gets no second one. If either part is empty the
  // result is empty too, not half a path.
  EXPECT_EQ(JoinImportPath(u"C:\\", u"a.qst"), u"C:\\a.qst");
  EXPECT_EQ(JoinImportPath(u"", u"a.qst"), u"");
  EXPECT_EQ(JoinImportPath(u"C:\\Docs", u""), u"");
  // 259 characters fit the path buffer with its terminator; 260 do not.
  const std::u16string folder = u"C:\\" + std::u16string(250, u'd');
  EXPECT_EQ(JoinImportPath(folder, u"a.qst").size(), 259u);
  EXPECT_EQ(JoinImportPath(folder, u"ab.qst"), u"");
}

TEST_F(PresetRowsTest, BothSelectionFormsListTheirFilesAndLeaveOutWhatDoesNotFit) {
  // Pads the text with zeros to the full buffer size. The split is given the size of the whole
  // buffer, not the length of the text, so it has to find the end by the terminators.
  auto buffer = [](std::u16string text) {
    text.resize(kScratchTextChars, u'\0');
    return text;
  };
  const std::u16string too_long(260, u'n');
  struct Case {
    const char* what;
    std::u16string selection;
    bool terminated;
    int selected;
    uint32_t offset;
    std::vector<std::u16string> paths;
  };
  // Texts with zeros inside are given with their length, 17 for a folder and two names with their
  // terminators (5 + 6 + 6), because a plain literal would end at the first zero. An offset beyond
  // the text makes the whole text one path.
  for (const Case& c : {
           Case{"one file", buffer(u"C:\\D\\a.qst"), true, 1, 5, {u"C:\\D\\a.qst"}},
           Case{"several files", buffer(std::u16string(u"C:\\D\0a.qst\0b.qst\0", 17)), true, 2, 5,
                {u"C:\\D\\a.qst", u"C:\\D\\b.qst"}},
           Case{"no more names than selected", buffer(std::u16string(u"C:\\D\0a.qst\0b.qst\0", 17)), true, 1, 5,
                {u"C:\\D"}},
           Case{"a name too long is left out",
                buffer(u"C:\\D" + std::u16string(1, u'\0') + too_long + std::u16string(1, u'\0') + u"b.qst"), true, 2,
                5, {u"C:\\D\\b.qst"}},
           Case{"a buffer without any terminator", std::u16string(kScratchTextChars, u'x'), true, 1, 0, {}},
           Case{"older form, one file", buffer(u"C:\\D\\a.qst"), false, 0, 5, {u"C:\\D\\a.qst"}},
           Case{"older form, blank-separated", buffer(u"C:\\D a.qst b.qst"), false, 0, 5,
                {u"C:\\D\\a.qst", u"C:\\D\\b.qst"}},
           Case{"older form, drive root", buffer(u"C:\\ a.qst b.qst"), false, 0, 4, {u"C:\\a.qst", u"C:\\b.qst"}},
           Case{"older form, offset beyond the text", buffer(u"C:\\D a.qst"), false, 0, 400, {u"C:\\D a.qst"}},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SplitImportSelection(c.selection.data(), c.selection.size(), c.terminated, c.selected, c.offset),
              c.paths);
  }
}

TEST_F(PresetRowsTest, ImportsAreCopiedIntoUserFilesUntilSixteenPresets) {
  Fill(1);
  // Twenty setting files outside the driver's folders; some carry their
  // own name and comment, one cannot be read.
  const std::u16string folder = u"C:\\Imports";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::vector<std::u16string> files;
  for (int n = 0; n < 20; ++n) {
    const std::u16string path = folder + u"\\My.Paper" + U16(n) + u".qst";
    ASSERT_NE(SaveSettingFile(printer_, path.c_str(), kSettingPresetItems, context_), 0);
    // Odd files carry a name and comment of their own; for even ones the preset name has to come
    // from the file name without its extension.
    if (n % 2 == 1) {
      WriteIniString(kPrinter, u"wdmPresetName", (u"Named " + U16(n)).c_str(), path.c_str());
      WriteIniString(kPrinter, u"wdmPresetComment", (u"Comment " + U16(n)).c_str(), path.c_str());
    }
    files.push_back(path);
  }
  // The missing file stands between files 1 and 2. It must neither use up a list place nor stop
  // the files behind it from being imported.
  files.insert(files.begin() + 2, folder + u"\\missing.qst");

  int imported = 0;
  for (const std::u16string& file : files) {
    if (GetPresetCount(context_) >= kPresetMaxCount) break;
    if (ImportPresetFile(context_, file.c_str()) >= 0) ++imported;
  }
  // One entry came from Fill, so 15 imports fill the list to sixteen. The loop stops there with
  // files left over, and the call below goes past the loop's own check to try the full list
  // directly.
  EXPECT_EQ(imported, kPresetMaxCount - 1);
  EXPECT_EQ(ImportPresetFile(context_, files.back().c_str()), -1) << "the list is full";
  const std::vector<PresetEntry> entries = ListPresets(context_);
  ASSERT_EQ(entries.size(), static_cast<size_t>(kPresetMaxCount));
  EXPECT_EQ(entries[1].name, u"My.Paper0");
  EXPECT_EQ(entries[1].comment, u"");
  EXPECT_EQ(entries[2].name, u"Named 1");
  EXPECT_EQ(entries[2].comment, u"Comment 1");
  EXPECT_EQ(entries[3].name, u"My.Paper2") << "the unreadable file was skipped";
  std::set<std::u16string> paths;
  for (size_t i = 1; i < entries.size(); ++i) {
    // Each import is a user file of its own in the driver's data root.
    EXPECT_TRUE(IsConfinedSettingPath(context_, entries[i].path.c_str())) << i;
    // A search with rfind that starts at 0 can match only at the beginning, so this asks whether
    // the path starts with the root and "user".
    EXPECT_EQ(entries[i].path.rfind(InRoot(u"user"), 0), 0u) << i;
    paths.insert(entries[i].path);
  }
  EXPECT_EQ(paths.size(), entries.size() - 1);
  // The 15 imports use the numbers 0000 to 0014. A copy made for the refused import would have
  // taken 0015.
  EXPECT_EQ(GetFileAttributesW(InRoot(u"user0015.qst").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the refused import left no copy behind";
  SetItemValue(context_, items::dmCopies, 77);
  EXPECT_EQ(ApplyPresetByIndex(context_, 5), kPresetApplied);
}

// ---------------------------------------------------------------- device values

TEST_F(PresetRowsTest, DeviceValuesSetAsideComeBackOnceAndAreFreedWithTheContext) {
  EXPECT_EQ(RestoreSavedDeviceValues(context_), 0) << "nothing set aside";
  // An extended number item no setting file carries, and two of its values.
  ItemDescriptor* kept = nullptr;
  ItemValue first = 1;
  ItemValue second = 2;
  // Looks for the first suitable row of the model's item table instead of naming one, so the test
  // does not depend on a certain item.
  for (int i = 0; i < context_->items->count && kept == nullptr; ++i) {
    ItemDescriptor& row = context_->items->rows[i];
    const uint32_t type = TypeCodeOf(row.size_type);
    if (!IsUnlistedExtendedField(&row) || type < 1 || type > 6) continue;
    // An item with a value map gets the first two ui values of the map, one without a map keeps 1
    // and 2. Rows with a zero among those two are passed over before first and second change, so
    // both always fit the item that is chosen.
    const ValueMapRow* map = row.side != nullptr ? row.side->value_map : nullptr;
    if (map != nullptr) {
      if (map[0].ui == 0 || map[1].ui == 0) continue;
      first = map[0].ui;
      second = map[1].ui;
    }
    kept = &row;
  }
  ASSERT_NE(kept, nullptr);
  SetItemValueByDescriptor(context_, kept, first);
  CaptureSavedDeviceValues(context_);
  ASSERT_NE(context_->state->saved_device_values, nullptr);
  CaptureSavedDeviceValues(context_);  // a second refresh frees the first set
  // Moves the item away from the captured value; without this the restore could do nothing and
  // still seem to work.
  SetItemValueByDescriptor(context_, kept, second);
  ASSERT_EQ(GetItemValueByDescriptor(context_, kept), second);
  EXPECT_EQ(RestoreSavedDeviceValues(context_), 1);
  EXPECT_EQ(GetItemValueByDescriptor(context_, kept), first);
  EXPECT_EQ(context_->state->saved_device_values, nullptr);
  EXPECT_EQ(RestoreSavedDeviceValues(context_), 0);
  // A set nobody put back goes with the context.
  DriverContext* other = tqdx::test::OpenModelContext(printer_);
  ASSERT_NE(other, nullptr);
  CaptureSavedDeviceValues(other);
  const void* block = other->state->saved_device_values;
  // Shows first that the block is a live heap block of this process. Only then does the failing
  // size query after the context is destroyed say something about the freeing.
  ASSERT_NE(HeapSize(GetProcessHeap(), 0, block), static_cast<SIZE_T>(-1));
  DestroyDriverContext(other, kReleaseFree);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), static_cast<SIZE_T>(-1)) << "freed with the context";
}

// ---------------------------------------------------------------- two processes

// Two processes append and reorder at the same time: every entry is kept,
// whole.
TEST_F(PresetRowsTest, AppendsAndSwapsOfTwoProcessesLoseNoEntry) {
  ASSERT_NE(context_->state->use_mutex, 0);
  Fill(1);
  // One entry from Fill and twice 7 appends make 15, below the limit of sixteen, so an append that
  // fails is a lost one and not a full list.
  constexpr int kEach = 7;
  // Runs the same steps in both processes. The numbers are 0 to 6 for process 0 and 100 to 106 for
  // process 1, so each entry shows who wrote it.
  auto hammer = [this](int process) {
    int failures = 0;
    for (int i = 0; i < kEach; ++i) {
      const std::u16string number = U16(process * 100 + i);
      if (AppendPreset(context_, InRoot(u"f" + number + u".qst").c_str(), (u"N" + number).c_str(),
                       (u"C" + number).c_str()) < 0) {
        ++failures;
      }
      for (int round = 0; round < 4; ++round) {
        const int count = GetPresetCount(context_);
        // The first index runs from 1 to count - 1 and the second is the last entry, so preset 0
        // is left out. With count 5, i 3 and round 2 it is 1 + 5 % 4 = 2, swapped with 4. No entry
        // is deleted meanwhile, so an index taken from an older count stays valid.
        if (count > 2) SwapPresetEntries(context_, 1 + (i + round) % (count - 1), count - 1);
      }
    }
    return failures;
  };
  // After a fork both processes share the mutex's open lock file, which
  // then excludes neither: each opens the mutex again.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  DeleteDriverLocks();
  InitDriverLocks();
  // The child leaves by _exit so that it does not run the rest of the test or the clean-up it
  // shares with the parent. Its exit status carries the number of failed appends, at most 7.
  if (child == 0) _exit(hammer(1));
  const int parent_failures = hammer(0);
  int status = 0;
  // The list is read after the child has ended, so its last appends and swaps are included.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(parent_failures, 0);

  std::vector<int> order = Order();
  EXPECT_EQ(order.front(), 0) << "the first preset stays first";
  // The swaps leave the later entries in an order that depends on timing, so only the set of
  // numbers can be compared.
  std::sort(order.begin(), order.end());
  // The number 0 is expected twice: once for the entry from Fill and once for the first append of
  // process 0.
  std::vector<int> expected{0};
  for (int process : {0, 1}) {
    for (int i = 0; i < kEach; ++i) expected.push_back(process * 100 + i);
  }
  EXPECT_EQ(order, expected);
}

}  // namespace

// The settings store as the constraint DLL builds it, side by side with the
// printer-interface DLL's build: no message, no question and no job-control
// exchange, refusals left in the load status, presets applied from their
// files alone, quality-set names and old font tables left in place, the
// watermark pattern items kept with stamps, the adjust mode off in a loaded
// file's merge, and only the eight quality lists.
#include <optional>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/field_merge.h"
#include "code64/common/store/preset_pruning.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/rules/item_value_rules.h"
#include "dll_kind.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "printer_data.h"
#include "platform/win32.h"

namespace {

using tqdx::test::DeletePrinterData;
using tqdx::test::PrinterDataNumber;
using tqdx::test::ScopedDllKind;

constexpr char16_t kPrinter[] = u"Constraint Store Printer";

struct Kind {
  const char* name;
  DriverDllKind kind;
};
constexpr Kind kKinds[] = {{"printer-interface DLL", DriverDllKind::kInterface},
                           {"constraint DLL", DriverDllKind::kConstraint}};

bool IsConstraint(const Kind& kind) { return kind.kind == DriverDllKind::kConstraint; }

std::u16string U16(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// What reached the store's registered message handlers.
std::vector<UINT> g_warnings;
std::vector<UINT> g_questions;
int RecordWarning(DriverContext*, HWND, UINT text_id, const WCHAR*) {
  g_warnings.push_back(text_id);
  return IDOK;
}
int RecordQuestion(DriverContext*, HWND, UINT text_id) {
  g_questions.push_back(text_id);
  return IDCANCEL;
}

// tdmAdjustMode as the DEVMODE merge's modules see it.
std::vector<ItemValue> g_adjust_in_merge;
int32_t RecordAdjustMode(DriverContext* context, uint32_t event_code, void*, void*) {
  if (event_code == kEventPrivateFieldsMerged) g_adjust_in_merge.push_back(GetItemValue(context, items::tdmAdjustMode));
  return 0;
}

class ConstraintStoreBuildTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(kPrinter);
    ini_ = GetSettingsIniPath(context_);
    section_ = GetPrinterSectionName(context_);
    g_warnings.clear();
    g_questions.clear();
    g_adjust_in_merge.clear();
    SetWarningMessageHandler(RecordWarning);
    SetQuestionMessageHandler(RecordQuestion);
  }
  void TearDown() override {
    SetWarningMessageHandler(nullptr);
    SetQuestionMessageHandler(nullptr);
    kind_.reset();
    ModelPrinterTest::TearDown();
  }

  // Runs the rest of the case as `kind`, with a context of the printer
  // opened by that DLL and the handlers' records emptied.
  DriverContext* As(const Kind& kind) {
    kind_.reset();
    kind_.emplace(kind.kind);
    g_warnings.clear();
    g_questions.clear();
    g_adjust_in_merge.clear();
    DriverContext* context = NewContext();
    EXPECT_NE(context, nullptr);
    return context;
  }

  std::u16string Stored(const std::u16string& key, const std::u16string& section = {}) {
    WCHAR text[1100] = {};
    ReadIniString(section.empty() ? section_.c_str() : section.c_str(), key.c_str(), u"<absent>", text, 1100,
                  ini_.c_str());
    return text;
  }
  void Store(const std::u16string& key, const std::u16string& value) {
    WriteIniString(section_.c_str(), key.c_str(), value.c_str(), ini_.c_str());
  }
  std::u16string PresetKey(int n, int kind = kPresetKindPath) {
    WCHAR key[kPresetKeyChars] = {};
    FormatPresetKey(key, n, kind);
    return key;
  }
  // Preset n: an entry naming its own file, saved with these copies.
  void SavePreset(DriverContext* context, int n, uint32_t copies, const std::u16string& name) {
    const std::u16string path = InRoot(u"preset" + U16(n) + u".qst");
    Store(PresetKey(n), path);
    SetItemValue(context, items::dmCopies, copies);
    SetItemText(context, FindItem(context, items::wdmPresetName), name.c_str());
    ASSERT_NE(SavePresetByIndex(context, n), 0) << n;
  }
  // A printer-data value of any size exists.
  bool HasPrinterData(const char16_t* name) {
    uint8_t data[kFontTableRecordBytes] = {};
    DWORD type = 0;
    DWORD needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data, sizeof data, &needed) == ERROR_SUCCESS;
  }
  static std::string NameField(DriverContext* context) { return GetPresetNameField(context); }
  static ItemValue Value(DriverContext* context, ItemNumber item) { return GetItemValue(context, item); }

  std::u16string ini_;
  std::u16string section_;
  std::optional<ScopedDllKind> kind_;
};

// A preset whose file carries a foreign settings version: the
// printer-interface DLL falls back to preset 0 and warns; the constraint
// DLL loads nothing, shows nothing, keeps the entry and leaves the reason
// in the load status.
TEST_F(ConstraintStoreBuildTest, AForeignPresetVersionIsLeftInTheLoadStatus) {
  struct Case {
    Kind kind;
    int32_t result;
    ItemValue copies;
    std::string name;
    int32_t status;
    std::vector<UINT> warnings;
  };
  const Case cases[] = {
      {kKinds[0], kPresetFellBack, 4, "Eight", kSettingFileLoaded, {10023}},
      {kKinds[1], kPresetNotApplied, 1, "Before", kSettingFileHeaderRefused, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    DriverContext* context = As(c.kind);
    SavePreset(context, 0, 4, u"Zero");
    SavePreset(context, 1, 8, u"Eight");
    Store(u"Count", u"2");
    const std::u16string file = InRoot(u"preset1.qst");
    WriteIniString(GetPrinterName(context), u"QstVersion", u"999", file.c_str());
    SetItemValue(context, items::dmCopies, 1);
    SetItemText(context, FindItem(context, items::wdmPresetName), u"Before");
    g_warnings.clear();

    EXPECT_EQ(ApplyPresetByIndex(context, 1), c.result);
    EXPECT_EQ(Value(context, items::dmCopies), c.copies);
    EXPECT_EQ(NameField(context), c.name);
    EXPECT_EQ(GetSettingFileLoadStatus(context), c.status);
    EXPECT_EQ(Stored(PresetKey(1)), file) << "the entry is kept";
    EXPECT_EQ(g_warnings, c.warnings);
  }
}

// The constraint DLL applies a preset from its file each time (a
// snapshot taken by an earlier apply does not answer), takes preset 0's
// file for an empty entry, and neither copies the preset's name and
// comment nor changes anything for an index outside the sixteen.
TEST_F(ConstraintStoreBuildTest, PresetsApplyFromTheirFilesAndOtherIndexesChangeNothing) {
  struct Case {
    Kind kind;
    ItemValue copies_after_file_change;
    std::string name_after_apply;
    std::string name_after_outside_index;
  };
  const Case cases[] = {
      {kKinds[0], 8, "Eight", ""},
      {kKinds[1], 6, "Before", "Before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    DriverContext* context = As(c.kind);
    SavePreset(context, 0, 4, u"Zero");
    // Preset 1 selects a stamp that is not stored: the apply switches the
    // watermark off.
    SetStampCount(context, 0);
    SetItemValue(context, items::tdmFuncSelectWaterMark, 1);
    SetItemValue(context, items::tdmWmID, 3);
    SavePreset(context, 1, 8, u"Eight");
    Store(u"Count", u"2");
    SetItemText(context, FindItem(context, items::wdmPresetName), u"Before");
    ASSERT_EQ(ApplyPresetByIndex(context, 1), kPresetApplied);
    EXPECT_EQ(Value(context, items::dmCopies), 8u);
    EXPECT_EQ(NameField(context), c.name_after_apply);
    EXPECT_EQ(Value(context, items::tdmFuncSelectWaterMark), 0u);
    EXPECT_EQ(Value(context, items::tdmWmID), 0u);

    // The file changes behind the snapshot.
    WriteIniString(GetPrinterName(context), u"dmCopies", u"6", InRoot(u"preset1.qst").c_str());
    SetItemValue(context, items::dmCopies, 1);
    ASSERT_EQ(ApplyPresetByIndex(context, 1), kPresetApplied);
    EXPECT_EQ(Value(context, items::dmCopies), c.copies_after_file_change);

    // An empty entry stands for preset 0's file.
    Store(PresetKey(1), u"");
    UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
    EXPECT_EQ(ApplyPresetByIndex(context, 1), kPresetApplied);
    EXPECT_EQ(Value(context, items::dmCopies), 4u);

    for (const int32_t index : {16, -1}) {
      SCOPED_TRACE(index);
      SetItemText(context, FindItem(context, items::wdmPresetName), u"Before");
      SetItemText(context, FindItem(context, items::wdmPresetComment), u"Before");
      SetItemValue(context, items::dmCopies, 3);
      EXPECT_EQ(ApplyPresetByIndex(context, index), kPresetNotApplied);
      EXPECT_EQ(NameField(context), c.name_after_outside_index);
      EXPECT_EQ(std::string(GetPresetCommentField(context)), c.name_after_outside_index);
      EXPECT_EQ(Value(context, items::dmCopies), 3u);
    }
    EXPECT_TRUE(g_warnings.empty());
  }
}

// A plain load: the refused header and the failed lock check warn only in
// the printer-interface DLL; both DLLs leave the reason in the load status.
TEST_F(ConstraintStoreBuildTest, RefusedPlainLoadsWarnOnlyInTheInterfaceDll) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    DriverContext* context = As(kind);
    const std::u16string file = InRoot(u"plain.qst");
    ASSERT_NE(SaveSettingFile(printer_, file.c_str(), 0, context), 0);
    const std::u16string model = GetModelName(context);
    const std::vector<UINT> shown = IsConstraint(kind) ? std::vector<UINT>{} : std::vector<UINT>{10023};
    const std::vector<UINT> lock_shown = IsConstraint(kind) ? std::vector<UINT>{} : std::vector<UINT>{12041};

    WriteIniString(model.c_str(), u"QstVersion", u"999", file.c_str());
    g_warnings.clear();
    EXPECT_EQ(LoadSettingFile(printer_, file.c_str(), 0, context), 0);
    EXPECT_EQ(GetSettingFileLoadStatus(context), kSettingFileHeaderRefused);
    EXPECT_EQ(g_warnings, shown);

    // The tray is locked and the file names another tray.
    ASSERT_NE(SaveSettingFile(printer_, file.c_str(), 0, context), 0);
    const ItemValue tray = Value(context, items::dmDefaultSource);
    SetItemValue(context, items::tdmLock000InfoBitTray, 1);
    WriteIniString(model.c_str(), GetItemName(context, items::dmDefaultSource), U16(static_cast<int>(tray) + 1).c_str(),
                   file.c_str());
    g_warnings.clear();
    EXPECT_EQ(LoadSettingFile(printer_, file.c_str(), 1, context), 0);
    EXPECT_EQ(GetSettingFileLoadStatus(context), kSettingFileLockRefused);
    EXPECT_EQ(CheckSettingFileLocks(context, file.c_str(), model.c_str(), 0), 0);
    std::vector<UINT> twice = lock_shown;
    twice.insert(twice.end(), lock_shown.begin(), lock_shown.end());
    EXPECT_EQ(g_warnings, twice);
    SetItemValue(context, items::tdmLock000InfoBitTray, 0);
  }
}

// A plain load whose file turns the adjust mode on: the constraint DLL's
// closing merge sees 0 and the load ends with 1; only the printer-interface
// DLL exchanges job items with the job-control plug-in.
TEST_F(ConstraintStoreBuildTest, APlainLoadMergesWithoutTheAdjustModeAndWithoutTheJobControlPlugin) {
  tqdx::test::InstallJobControlPlugin(printer_);
  struct Case {
    Kind kind;
    ItemValue adjust_in_merge;
    bool plugin_opened;
  };
  const Case cases[] = {{kKinds[0], 1, true}, {kKinds[1], 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    DriverContext* context = As(c.kind);
    ASSERT_NE(context->state->extension_modules, nullptr);
    context->state->extension_modules[0].event = RecordAdjustMode;
    const std::u16string file = InRoot(u"adjust.qst");
    SetItemValue(context, items::tdmAdjustMode, 1);
    ASSERT_NE(SaveSettingFile(printer_, file.c_str(), 0, context), 0);
    SetItemValue(context, items::tdmAdjustMode, 0);
    g_adjust_in_merge.clear();
    tqdx::test::ClearPluginRecord(u"OpenCalls");
    tqdx::test::ClearPluginRecord(u"GetInterfaceCalls");

    EXPECT_NE(LoadSettingFile(printer_, file.c_str(), 0, context), 0);
    EXPECT_EQ(GetSettingFileLoadStatus(context), kSettingFileLoaded);
    ASSERT_FALSE(g_adjust_in_merge.empty());
    EXPECT_EQ(g_adjust_in_merge.back(), c.adjust_in_merge);
    EXPECT_EQ(Value(context, items::tdmAdjustMode), 1u);
    EXPECT_EQ(tqdx::test::PluginCount(u"OpenCalls") != 0, c.plugin_opened);
    EXPECT_EQ(tqdx::test::PluginCount(u"GetInterfaceCalls") != 0, c.plugin_opened);

    // A file that leaves the mode off merges with it off in both DLLs.
    SetItemValue(context, items::tdmAdjustMode, 0);
    ASSERT_NE(SaveSettingFile(printer_, file.c_str(), 0, context), 0);
    g_adjust_in_merge.clear();
    EXPECT_NE(LoadSettingFile(printer_, file.c_str(), 0, context), 0);
    ASSERT_FALSE(g_adjust_in_merge.empty());
    EXPECT_EQ(g_adjust_in_merge.back(), 0u);
    EXPECT_EQ(Value(context, items::tdmAdjustMode), 0u);
  }
}

// A stamp save in the constraint DLL stores the watermark pattern items
// with the stamp (and a stamp load reads them back), which then stay stamp
// members; the printer-interface DLL's stamps leave them out.
TEST_F(ConstraintStoreBuildTest, ThePatternItemsTravelWithStampsInTheConstraintDll) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    DriverContext* context = As(kind);
    WCHAR stamp_section[32] = {};
    FormatStampKey(stamp_section, 0, 0, context);
    WriteIniString(stamp_section, nullptr, nullptr, ini_.c_str());
    for (ItemNumber item = items::wdmWmLinePitch; item <= items::wdmWmSecretPattern; ++item) {
      const ItemDescriptor* descriptor = FindItem(context, item);
      ASSERT_NE(descriptor, nullptr);
      EXPECT_EQ(descriptor->state & kStateStampMask, 0u) << "no stamp mark before: " << item;
      SetItemValue(context, item, (item - items::wdmWmLinePitch) % 2);
    }
    ASSERT_NE(SaveStamp(context, 0), 0);

    for (ItemNumber item = items::wdmWmLinePitch; item <= items::wdmWmSecretPattern; ++item) {
      SCOPED_TRACE(item);
      const std::u16string stored = Stored(GetItemName(context, item), stamp_section);
      EXPECT_EQ(stored, IsConstraint(kind) ? U16((item - items::wdmWmLinePitch) % 2) : u"<absent>");
      EXPECT_EQ(FindItem(context, item)->state & kStateStampMask, IsConstraint(kind) ? 0x40u : 0u);
      SetItemValue(context, item, 1);
    }
    ASSERT_NE(ApplyStamp(context, 0), 0);
    for (ItemNumber item = items::wdmWmLinePitch; item <= items::wdmWmSecretPattern; ++item) {
      SCOPED_TRACE(item);
      EXPECT_EQ(Value(context, item),
                IsConstraint(kind) ? static_cast<ItemValue>((item - items::wdmWmLinePitch) % 2) : 1u);
    }
    // A plain save still leaves them out.
    const std::u16string file = InRoot(u"plain.qst");
    ASSERT_NE(SaveSettingFile(printer_, file.c_str(), 0, context), 0);
    WCHAR text[16] = {};
    EXPECT_EQ(ReadIniString(GetModelName(context), GetItemName(context, items::wdmWmLinePitch), u"<absent>", text, 16,
                            file.c_str()),
              8u);
  }
}

// Five last-used font tables and then two: the constraint DLL overwrites
// 1 and 2 and leaves 3 to 5 behind; readers go by "LastFontTableNum".
TEST_F(ConstraintStoreBuildTest, TwoFontTablesAfterFiveLeaveTheOldValuesInTheConstraintDll) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    As(kind);
    std::vector<uint8_t> records(5 * kFontTableRecordBytes, 0);
    for (int i = 0; i < 5; ++i) {
      auto* first = reinterpret_cast<char16_t*>(records.data() + static_cast<size_t>(i) * kFontTableRecordBytes);
      first[0] = static_cast<char16_t>(u'A' + i);
      first[kFontTableHalfBytes / 2] = static_cast<char16_t>(u'a' + i);
    }
    ASSERT_NE(WriteFontTableValues(printer_, records.data(), 5, 0), 0);
    ASSERT_NE(WriteFontTableValues(printer_, records.data(), 2, 0), 0);
    EXPECT_EQ(PrinterDataNumber(printer_, u"LastFontTableNum"), 2u);
    for (int i = 1; i <= 5; ++i) {
      SCOPED_TRACE(i);
      const bool kept = i <= 2 || IsConstraint(kind);
      EXPECT_EQ(HasPrinterData((u"TTFontTable" + U16(i)).c_str()), kept);
      EXPECT_EQ(HasPrinterData((u"DevFontTable" + U16(i)).c_str()), kept);
    }
    std::vector<uint8_t> read(2 * kFontTableRecordBytes, 0xCC);
    EXPECT_EQ(ReadFontTableValues(printer_, read.data(), 2, 0), 0u);
    EXPECT_EQ(reinterpret_cast<const char16_t*>(read.data() + kFontTableRecordBytes)[0], u'B');
    // The next case starts from an empty printer-data set.
    for (int i = 1; i <= 5; ++i) {
      DeletePrinterData(printer_, (u"TTFontTable" + U16(i)).c_str());
      DeletePrinterData(printer_, (u"DevFontTable" + U16(i)).c_str());
    }
    DeletePrinterData(printer_, u"LastFontTableNum");
  }
}

// A quality set's save writes its name key only in the printer-interface
// DLL.
TEST_F(ConstraintStoreBuildTest, SavingAQualitySetWritesItsNameOnlyInTheInterfaceDll) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    DriverContext* context = As(kind);
    const std::u16string file = InRoot(u"quality0.qst");
    DeleteFileW(file.c_str());
    Store(u"QualityList0", file);
    Store(u"QualityList0Name", u"Stored");
    SetItemText(context, FindItem(context, items::wdmUserSetName), u"Typed");
    EXPECT_NE(SaveQualitySet(context, u"QualityList0"), 0);
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "the file is saved in both";
    EXPECT_EQ(Stored(u"QualityList0Name"), IsConstraint(kind) ? u"Stored" : u"Typed");
  }
}

// The user macro's quality list: 32 to 39 select lists 0 to 7 in both
// DLLs; 160 selects list 128 only in the printer-interface DLL.
TEST_F(ConstraintStoreBuildTest, OnlyTheEightQualityListsLoadInTheConstraintDll) {
  struct Case {
    Kind kind;
    uint32_t macro;
    int list;
    bool loads;
  };
  const Case cases[] = {
      {kKinds[0], 33, 1, true}, {kKinds[1], 33, 1, true},   {kKinds[0], 39, 7, true},
      {kKinds[1], 39, 7, true}, {kKinds[0], 160, 128, true}, {kKinds[1], 160, 128, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.name) + " macro " + std::to_string(c.macro));
    DriverContext* context = As(c.kind);
    const std::u16string file = InRoot(u"list" + U16(c.list) + u".qsq");
    // The list loads the quality-set members of the work section.
    SetItemValue(context, items::wdmColorMatchingText, 1);
    ASSERT_NE(SaveSettingFile(printer_, file.c_str(), kSettingQualityItems, context), 0);
    Store(u"QualityList" + U16(c.list), file);
    SetItemValue(context, items::wdmColorMatchingText, 2);
    SetItemValue(context, items::tdmUseUserMacro, 1);
    SetItemValue(context, items::tdmUserPrintMacro, c.macro);
    LoadQualityListSetting(context);
    EXPECT_EQ(Value(context, items::wdmColorMatchingText), c.loads ? 1u : 2u);
  }
}

// Pruning with presets to drop: the printer-interface DLL asks (and keeps
// the list on Cancel); the constraint DLL asks nothing, drops, rebuilds,
// merges the default presets back and answers the new count.
TEST_F(ConstraintStoreBuildTest, PruningAsksOnlyInTheInterfaceDll) {
  struct Case {
    Kind kind;
    std::vector<UINT> questions;
    bool dropped;
  };
  const Case cases[] = {{kKinds[0], {kMessageDropPresets}, false}, {kKinds[1], {}, true}};
  CreateDirectoryW(u"C:\\elsewhere", nullptr);
  const std::u16string elsewhere = u"C:\\elsewhere\\DEF1.qsr";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    DriverContext* context = As(c.kind);
    // The default setting file lists DEF1; the printer holds a DEF1 copy
    // outside the driver's folders (dropped) and a user preset (kept).
    const std::u16string language = GetLanguageSectionAlias(context);
    const std::u16string list = InRoot(u"default.qst");
    const std::u16string listed = InRoot(u"DEF1.qsd");
    DeleteFileW(list.c_str());
    Store(u"DefaultQst", list);
    WriteIniString(language.c_str(), u"NumDeficonfiles", u"1", list.c_str());
    WriteIniString(language.c_str(), u"Deficonfiles1", listed.c_str(), list.c_str());
    WriteIniString(language.c_str(), u"setname", u"Default one", listed.c_str());
    ClearPresetList(context);
    const std::u16string user = InRoot(u"user0001.qst");
    ASSERT_NE(SaveSettingFile(printer_, user.c_str(), kSettingPresetItems, context), 0);
    // (Written straight into the list: AppendPreset refuses such a path.)
    Store(PresetKey(0), elsewhere);
    Store(PresetKey(0, kPresetKindName), u"Copy");
    Store(u"Count", u"1");
    ASSERT_EQ(AppendPreset(context, user.c_str(), u"Mine", u""), 1);

    const int32_t result = PrunePresetList(context, 1);
    EXPECT_EQ(g_questions, c.questions);
    const std::vector<PresetEntry> presets = ListPresets(context);
    bool has_elsewhere = false;
    bool has_user = false;
    for (const PresetEntry& entry : presets) {
      has_elsewhere = has_elsewhere || entry.path == elsewhere;
      has_user = has_user || entry.path == user;
    }
    EXPECT_EQ(has_elsewhere, !c.dropped);
    EXPECT_TRUE(has_user);
    if (IsConstraint(c.kind)) {
      EXPECT_EQ(result, static_cast<int32_t>(presets.size()));
      EXPECT_EQ(result, GetPresetCount(context));
    } else {
      EXPECT_EQ(result, 0) << "cancelled";
      EXPECT_EQ(presets.size(), 2u);
    }
  }
}

}  // namespace

// The constraint DLL's module rows at work: which actions and events each
// row answers, and that nothing of a dialog, a window step or a message
// runs even when a printer-interface DLL's services are registered in the
// same process.
#include "code64/exclude/modules/constraint_modules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/services/general_dialogs.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/admin_locks.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/free_size_actions.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/exclude/modules/module_table.h"
#include "dll_kind.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

// Every step the printer-interface DLL's services would take, by name.
std::vector<std::string>& WindowSteps() {
  static std::vector<std::string> steps;
  return steps;
}
void Step(const char* name) { WindowSteps().emplace_back(name); }

const ChapterPageServices kChapterServices = {
    [](DriverContext*) { Step("chapter add"); },
    [](DriverContext*) { Step("chapter delete"); },
    [](DriverContext*) { Step("chapter delete all"); },
    [](DriverContext*, PageDescriptor*) -> int32_t {
      Step("chapter selected row");
      return -1;
    },
    [](int32_t) -> uint16_t {
      Step("device tray map");
      return 0;
    },
};
const ColorProfilePageServices kProfileServices = {
    [](DriverContext*, int32_t) { Step("select profile"); },
    [](DriverContext*, uint16_t) { Step("clear choice"); },
    [](DriverContext*, uint16_t) { Step("refresh page"); },
    [](DriverContext*, int32_t) { Step("select quality set"); },
    [](DriverContext*) { Step("refill profile lists"); },
};
const GeneralDialogServices kGeneralServices = {
    [](DriverContext*) -> int32_t {
      Step("query versions");
      return 1;
    },
    [](DriverContext*) { Step("control alert"); },
    [](DriverContext*, HWND) -> int32_t {
      Step("query configuration");
      return 1;
    },
    [](DriverContext*, PageDescriptor*) { Step("hidden functions"); },
};
int RecordWarning(DriverContext*, HWND, UINT text_id, const WCHAR*) {
  WindowSteps().push_back("warning " + std::to_string(text_id));
  return IDOK;
}

// A model printer's context made while the constraint DLL's rows are
// installed and the settings library runs as that DLL.
class ConstraintModulesTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    kind_.emplace(DriverDllKind::kConstraint);
    InstallConstraintModuleTable();
    WindowSteps().clear();
    SetUpModelPrinter(u"Constraint Printer");
  }
  void TearDown() override {
    SetChapterPageServices(nullptr);
    SetColorProfilePageServices(nullptr);
    SetGeneralDialogServices(nullptr);
    SetWarningMessageHandler(nullptr);
    ModelPrinterTest::TearDown();
    UninstallConstraintModuleTable();
    kind_.reset();
  }

  // Registers the window steps a printer-interface DLL would have.
  static void RegisterInterfaceServices() {
    SetChapterPageServices(&kChapterServices);
    SetColorProfilePageServices(&kProfileServices);
    SetGeneralDialogServices(&kGeneralServices);
    SetWarningMessageHandler(RecordWarning);
  }

  ExtensionModuleRow& Row(uint16_t id) {
    EXPECT_EQ(context_->state->extension_module_count, kExtensionModuleCount);
    return context_->state->extension_modules[id];
  }
  int32_t Action(uint16_t row, uint16_t action) {
    ExtensionModuleRow& r = Row(row);
    return r.action(context_, action, r.private_data);
  }
  int32_t Event(uint16_t row, uint32_t code, void* argument = nullptr) {
    ExtensionModuleRow& r = Row(row);
    return r.event(context_, code, argument, r.private_data);
  }

  std::vector<int16_t> ChapterPages() {
    std::vector<int16_t> pages;
    for (int32_t i = 0; const ChapterRecord* record = GetChapterRecord(context_, i); ++i) pages.push_back(record->page);
    return pages;
  }

  // Colour profiles P0.. registered in the list.
  // User profiles P0 .. on a list without model profiles.
  void MakeProfiles(int count) {
    WriteProfileList(u"CmmDefault", u"0");
    for (int n = 0; n < count; ++n) {
      const std::u16string name = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + n));
      ASSERT_EQ(AddColorProfile(context_, name.c_str(), (u"C:\\profiles\\" + name + u".qcm").c_str()), n);
    }
  }
  void WriteProfileList(const char16_t* key, const char16_t* value) {
    WriteIniString(ColorProfileListSection(context_).c_str(), key, value, GetSettingsIniPath(context_));
  }

 private:
  std::optional<ScopedDllKind> kind_;
};

// The records that the senders of events 6 (a field of a setting-file
// transfer) and 24 (a setting file transferred) give the modules.
struct FieldVetoRecord {
  ItemDescriptor* descriptor;
  int32_t answer;
};
struct SettingFileRecord {
  uint32_t flags;
  const WCHAR* path;
};

// The custom size's events of this DLL: a DEVMODE's size taken into the
// inch items (44) and the paper size asked of them (45).
constexpr uint32_t kEventCustomSizeTaken = 44;
constexpr uint32_t kEventPaperSize = 45;

struct Answer {
  uint16_t row;
  uint32_t code;
  int32_t expected;
};

// Each row answers exactly the actions its module keeps in this DLL; the
// dialog's own actions, the device queries, the stamp and package lock
// copies and the unbuilt rows answer 0.
TEST_F(ConstraintModulesTest, RowsAnswerOnlyTheActionsTheirModuleKeeps) {
  MakeProfiles(2);
  const Answer cases[] = {
      {kModulePresets, 111, 0},
      {kModuleStampsAndFonts, 327, 1},
      {kModuleStampsAndFonts, 111, 0},
      {kModuleColorProfiles, kActionClearQualityMode, 0},
      {kModuleColorProfiles, kActionEditAll, 0},
      {kModuleColorProfiles, kActionBindIntent, 0},
      {kModuleColorProfiles, kActionClearDensityType, 0},
      {kModuleColorProfiles, kActionShowQualitySet, 0},
      {kModuleColorProfiles, kActionReadQualitySetName, 0},
      {kModuleColorProfiles, kActionSaveQualitySet, 0},
      {kModuleColorProfiles, kActionModifyProfile, 1},
      {kModuleColorProfiles, kActionLoadProfileOf, 1},
      {kModuleColorProfiles, kActionStoreProfileOf + 3, 1},
      {kModuleColorProfiles, kActionModifyAndRefresh, 1},
      {kModuleColorProfiles, kActionLoadSelectedProfile, 1},
      {kModuleColorProfiles, kActionAddProfile, 1},
      {kModuleColorProfiles, kActionAddAndSelect, 1},
      {kModuleColorProfiles, kActionDeleteProfile, 1},
      {kModuleCustomPaperSizes, 200, 0},
      {kModuleCustomPaperSizes, 205, 0},
      {kModuleCoversAndChapters, kActionAddChapters, 0},
      {kModuleCoversAndChapters, kActionDeleteChapter, 0},
      {kModuleCoversAndChapters, kActionDeleteAllChapters, 0},
      {kModuleCoversAndChapters, kActionSyncCoverMedia, 1},
      {kModuleCoversAndChapters, kActionSyncReverseCoverMedia, 1},
      {kModuleCoversAndChapters, 308, 0},
      {kModuleInstallableOptions, 303, 0},
      {kModuleFontSubstitution, 303, 0},
      {kModuleSettingsSummary, 303, 0},
      {kModuleAdministratorLocks, kActionCopyLockInfo, 1},
      {kModuleAdministratorLocks, kActionApplyLockedStamp0, 0},
      {kModuleAdministratorLocks, kActionApplyLockedStamp4, 0},
      {kModuleAdministratorLocks, kActionReloadDeviceDevmode, 0},
      {kModuleAdministratorLocks, kActionKeepPrintType, 0},
      {kModuleGeneralDialogs, kActionQueryVersions, 0},
      {kModuleGeneralDialogs, kActionRerunControlAlert, 0},
      {kModuleGeneralDialogs, kActionClampVerticalPosition, 1},
      {kModuleGeneralDialogs, kActionClampHorizontalPosition, 1},
      {kModuleGeneralDialogs, kActionClampCutPosition, 1},
      {kModuleGeneralDialogs, kActionCopiesToSeparationCycle, 1},
      {kModuleGeneralDialogs, 332, 0},
  };
  for (const Answer& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " action " << c.code);
    EXPECT_EQ(Action(c.row, static_cast<uint16_t>(c.code)), c.expected);
  }
}

// Actions 328 and 10000-11995 are answered only while their lock holds, as
// in the printer-interface DLL; the locked stamp copies stay unanswered
// even under the lock defaults, where the shared callback loads them.
TEST_F(ConstraintModulesTest, LockActionsAnswerOnlyUnderTheirLock) {
  SetItemValue(context_, items::tdmLock001InfoBitHeaderFooter, 0);
  SetItemValue(context_, items::tdmLock000InfoBitDefault, 0);
  EXPECT_EQ(Action(kModuleAdministratorLocks, kActionLockedHeaderFooterFont), 0);
  EXPECT_EQ(Action(kModuleAdministratorLocks, kActionFirstLockedItem), 0);

  SetItemValue(context_, items::tdmLock001InfoBitHeaderFooter, 1);
  SetItemValue(context_, items::tdmLock000InfoBitDefault, 1);
  ASSERT_NE(IsHeaderFooterLocked(context_), 0);
  ASSERT_NE(IsLockDefaultEnabled(context_), 0);
  EXPECT_EQ(Action(kModuleAdministratorLocks, kActionLockedHeaderFooterFont), 1);
  for (uint16_t stamp = kActionApplyLockedStamp0; stamp <= kActionApplyLockedStamp4; ++stamp) {
    EXPECT_EQ(Action(kModuleAdministratorLocks, stamp), 0) << stamp;
  }
  EXPECT_EQ(LimitationActions(context_, kActionApplyLockedStamp0, nullptr), 1) << "the shared callback loads it";
}

// The chapter events that the constraint DLL raises reach the shared
// chapter callback; the sub-dialog and greyed-state events do not, and
// the locked stamp copies, package locks and hidden page are not answered.
// The custom size's events answer with the inch items.
TEST_F(ConstraintModulesTest, RowsAnswerOnlyTheEventsTheirModuleKeeps) {
  ItemDescriptor* chapter_count = nullptr;
  ItemDescriptor* design_tray = nullptr;
  ItemDescriptor* chapters_on = nullptr;
  GetItemValue(context_, items::wdmChapterNum, &chapter_count);
  GetItemValue(context_, items::wdmDesignUseTray1, &design_tray);
  GetItemValue(context_, items::tdmFuncSelectChapter, &chapters_on);
  ASSERT_NE(chapter_count, nullptr);
  ASSERT_NE(design_tray, nullptr);
  ASSERT_NE(chapters_on, nullptr);
  PrinterDataFieldEventRecord save_count{static_cast<int32_t>(kSaveModeChapter), chapter_count, kFieldAnswerNone};
  PrinterDataFieldEventRecord load_count{kLoadPassChapter, chapter_count, kFieldAnswerNone};
  PrinterDataFieldEventRecord save_other{static_cast<int32_t>(kSaveModeChapter), chapters_on, kFieldAnswerNone};
  PrinterDataFieldEventRecord load_other{kLoadPassChapter, chapters_on, kFieldAnswerNone};
  FieldVetoRecord veto_design{design_tray, 0};
  FieldVetoRecord veto_count{chapter_count, 0};

  // A custom size in inches: 8.50 x 11.00 in (215.9 x 279.4 mm).
  SetItemValue(context_, items::tdmDspUnit, 1);
  SetItemValue(context_, items::dmPaperSize, 256);
  SetItemValue(context_, items::wdmInputFreeSizeType, 1);
  DEVMODEW taken{};
  taken.dmPaperWidth = 2159;
  taken.dmPaperLength = 2794;
  DEVMODEW asked{};
  FreeSizePaperSizeRecord paper{&asked, 0};

  PageDescriptor* editor = FindDialogPage(context_, kPageChapterEditor);
  ASSERT_NE(editor, nullptr);
  DialogItem* delete_button = FindDialogItem(context_, editor, 2802);
  ASSERT_NE(delete_button, nullptr);
  GreyedStateEventRecord greyed{delete_button, editor, 0};
  DialogItem device_fonts{};
  device_fonts.control_id = 2384;
  PageDescriptor user_fonts{};
  user_fonts.page_id = 4004;  // the document's own substitution table
  GreyedStateEventRecord font_list{&device_fonts, &user_fonts, 0};
  int32_t paper_answer = 0;
  struct Case {
    uint16_t row;
    uint32_t code;
    void* argument;
    int32_t expected;
  } cases[] = {
      {kModulePresets, 1, nullptr, 0},
      {kModuleStampsAndFonts, 3, nullptr, 0},
      {kModuleColorProfiles, kEventRepairProfileSelections, nullptr, 1},
      {kModuleCustomPaperSizes, kEventCustomSizeTaken, &taken, 1},
      {kModuleCustomPaperSizes, kEventPaperSize, &paper, 1},
      {kModuleCustomPaperSizes, 1, nullptr, 0},
      {kModuleCoversAndChapters, kEventGreyedState, &greyed, 0},
      {kModuleCoversAndChapters, kEventSaveFieldChoice, &save_count, 0},
      {kModuleCoversAndChapters, kEventLoadFieldChoice, &load_count, 0},
      {kModuleCoversAndChapters, kEventSaveFieldChoice, &save_other, 1},
      {kModuleCoversAndChapters, kEventLoadFieldChoice, &load_other, 1},
      {kModuleCoversAndChapters, 6, &veto_design, 1},
      {kModuleCoversAndChapters, 6, &veto_count, 0},
      {kModuleCoversAndChapters, 8, nullptr, 1},
      {kModuleCoversAndChapters, 9, nullptr, 1},
      {kModuleCoversAndChapters, 10, nullptr, 1},
      {kModuleCoversAndChapters, 11, nullptr, 1},
      {kModuleCoversAndChapters, 12, nullptr, 1},
      {kModuleCoversAndChapters, 13, nullptr, 1},
      {kModuleCoversAndChapters, 25, nullptr, 0},
      {kModuleFontSubstitution, kEventGreyedState, &font_list, 1},
      {kModuleAdministratorLocks, kEventWriteLockSections, nullptr, 1},
      {kModuleAdministratorLocks, kEventWriteLockToQualitySets, nullptr, 1},
      {kModuleAdministratorLocks, kEventSaveLockedStamps, nullptr, 0},
      {kModuleAdministratorLocks, kEventDeleteLockedStamps, nullptr, 0},
      {kModuleAdministratorLocks, kEventClearPackagePresetLocks, nullptr, 0},
      {kModuleAdministratorLocks, kEventClearPackageQualityLocks, nullptr, 0},
      {kModuleGeneralDialogs, kEventHiddenGesture, nullptr, 0},
      {kModuleGeneralDialogs, kEventConfigurationWanted, nullptr, 1},
      {kModuleGeneralDialogs, kEventTrayDetails, nullptr, 1},
      {kModuleGeneralDialogs, kEventExcludedResolutions, nullptr, 1},
      {kModuleGeneralDialogs, kEventDevmodeValueRefused, nullptr, 1},
      {kModuleGeneralDialogs, kEventSubDialogCancel, nullptr, 1},
      {kModuleGeneralDialogs, kEventSubDialogAccept, nullptr, 1},
      {kModuleGeneralDialogs, kEventDefaultOutputPaper, &paper_answer, 1},
      {kModuleGeneralDialogs, kEventControlRefreshed, nullptr, 1},
      {kModuleGeneralDialogs, kEventListValueChanged, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " event " << c.code);
    EXPECT_EQ(Event(c.row, c.code, c.argument), c.expected);
  }
  EXPECT_EQ(greyed.handled, 0u) << "the Delete button's state is not decided here";
  EXPECT_EQ(font_list.handled, 1u);
  // The chapter items pass into the settings ini, every other item is left
  // out of the chapter pass; only the design trays stay out of a file.
  EXPECT_EQ(save_count.answer, kFieldAnswerRebind);
  EXPECT_EQ(load_count.answer, kFieldAnswerRebind);
  EXPECT_EQ(save_other.answer, kFieldAnswerLeave);
  EXPECT_EQ(load_other.answer, kFieldAnswerLeave);
  EXPECT_EQ(veto_design.answer, 1);
  EXPECT_EQ(veto_count.answer, 0);
  EXPECT_EQ(GetItemValue(context_, items::tdmPaperINCHWidth), 850u);
  EXPECT_EQ(GetItemValue(context_, items::tdmPaperINCHLength), 1100u);
  EXPECT_EQ(paper.answered, 1);
  EXPECT_EQ(asked.dmPaperWidth, 2159);
  EXPECT_EQ(asked.dmPaperLength, 2794);
}

// The end of a storage-class-3 pass (18 load, 23 save) and a setting-file
// transfer (24) reach the chapter list through this DLL's row: the list
// goes out and comes back, though the events answer 0.
TEST_F(ConstraintModulesTest, TheChapterListTravelsWithTheSettingsIniAndSettingFiles) {
  SetChapters({3, 8});
  PrinterDataPassEventRecord saved{kStorageClassWork, static_cast<int32_t>(kSaveModeChapter)};
  EXPECT_EQ(Event(kModuleCoversAndChapters, kEventPrinterDataSaved, &saved), 0);
  SetChapters({});
  SetItemValue(context_, items::wdmChapterNum, 2);
  PrinterDataPassEventRecord loaded{kStorageClassWork, kLoadPassChapter};
  EXPECT_EQ(Event(kModuleCoversAndChapters, kEventPrinterDataLoaded, &loaded), 0);
  EXPECT_EQ(ChapterPages(), (std::vector<int16_t>{3, 8}));

  const std::u16string file = InRoot(u"chapters.qst");
  SettingFileRecord transfer{2, file.c_str()};
  SetChapters({5});
  EXPECT_EQ(Event(kModuleCoversAndChapters, 24, &transfer), 0);
  SetChapters({});
  SetItemValue(context_, items::wdmChapterNum, 1);
  transfer.flags = 1;
  EXPECT_EQ(Event(kModuleCoversAndChapters, 24, &transfer), 0);
  EXPECT_EQ(ChapterPages(), (std::vector<int16_t>{5}));
}

// A DEVMODE pushed to and restored from the history leaves the chapter
// list as it stands, and no snapshot is made for it.
TEST_F(ConstraintModulesTest, HistoryEventsKeepTheChapterList) {
  SetChapters({4, 7});
  BroadcastEvent(context_, kEventHistoryPushed, nullptr);
  SetChapters({9});
  BroadcastEvent(context_, kEventHistoryRestored, nullptr);
  EXPECT_EQ(ChapterPages(), (std::vector<int16_t>{9}));
  EXPECT_EQ(*static_cast<ChapterRecord**>(Row(kModuleCoversAndChapters).private_data), nullptr);
}

// The list's per-context state still ends with the context: after event 2
// the count before the last delete is gone.
TEST_F(ConstraintModulesTest, TheChapterStateEndsWithTheContext) {
  SetChapters({2, 4, 6});
  DeleteAllChapters(context_);
  EXPECT_EQ(Event(kModuleCoversAndChapters, kEventContextFreed), 0);
  RestoreChapterCountBeforeDelete(context_);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterNum), 0u);
}

// Through the installed rows, the dialog actions, device queries, alerts,
// page refreshes, list selections and warnings of the printer-interface
// DLL's services never run, even when that DLL registered them in the
// same process.
TEST_F(ConstraintModulesTest, NoWindowStepOrMessageRunsThroughTheDispatch) {
  MakeProfiles(2);
  RegisterInterfaceServices();
  SetChapters({2, 4});
  SetItemValue(context_, items::tdmCallSrc, 1);
  for (uint16_t action : {kActionAddChapters, kActionDeleteChapter, kActionDeleteAllChapters, kActionAddProfile,
                          kActionDeleteProfile, kActionModifyAndRefresh, kActionAddAndSelect, kActionQueryVersions,
                          kActionRerunControlAlert, kActionClearQualityMode, kActionShowQualitySet}) {
    DispatchModuleAction(context_, action);
  }
  PageDescriptor* editor = FindDialogPage(context_, kPageChapterEditor);
  GreyedStateEventRecord greyed{FindDialogItem(context_, editor, 2802), editor, 0};
  BroadcastEvent(context_, kEventGreyedState, &greyed);
  BroadcastEvent(context_, kEventHiddenGesture, nullptr);
  EXPECT_EQ(WindowSteps(), std::vector<std::string>{});
  EXPECT_EQ(ChapterPages(), (std::vector<int16_t>{2, 4}));
}

// Action 111 on a full list leaves the count, answers and warns of
// nothing; 123 adds a profile without moving the profile list's value.
TEST_F(ConstraintModulesTest, AddingProfilesShowsNothingAndMovesNoSelection) {
  RegisterInterfaceServices();
  WriteProfileList(u"CmmMax", u"2");
  MakeProfiles(2);
  ASSERT_TRUE(SetItemTextByNumber(context_, items::wdmItem1643, u"Third"));
  ASSERT_TRUE(SetItemTextByNumber(context_, items::wdmItem1644, u"C:\\profiles\\third.qcm"));
  EXPECT_EQ(Action(kModuleColorProfiles, kActionAddProfile), 1);
  EXPECT_EQ(Action(kModuleColorProfiles, kActionAddAndSelect), 1);
  EXPECT_EQ(GetColorProfileCount(context_), 2);

  WriteProfileList(u"CmmMax", u"16");
  DialogItem* list = GetProfileListControl(context_);
  ASSERT_NE(list, nullptr);
  ItemDescriptor* list_item =
      list->descriptor != nullptr ? list->descriptor : FindItemBySymbol(context_, static_cast<uint16_t>(list->symbol_id));
  ASSERT_NE(list_item, nullptr);
  SetItemValue(context_, static_cast<ItemNumber>(list_item->item), 200);
  EXPECT_EQ(Action(kModuleColorProfiles, kActionAddAndSelect), 1);
  EXPECT_EQ(GetColorProfileCount(context_), 3);
  EXPECT_EQ(GetItemValue(context_, static_cast<ItemNumber>(list_item->item)), 200u);
  EXPECT_EQ(WindowSteps(), std::vector<std::string>{});
}

// Action 112 removes the profile the list's value names; the value stays
// even when it named the last entry.
TEST_F(ConstraintModulesTest, DeletingTheLastProfileLeavesTheListValue) {
  RegisterInterfaceServices();
  MakeProfiles(3);
  DialogItem* list = GetProfileListControl(context_);
  ASSERT_NE(list, nullptr);
  ItemDescriptor* list_item =
      list->descriptor != nullptr ? list->descriptor : FindItemBySymbol(context_, static_cast<uint16_t>(list->symbol_id));
  ASSERT_NE(list_item, nullptr);
  SetItemValue(context_, static_cast<ItemNumber>(list_item->item), 202);
  EXPECT_EQ(Action(kModuleColorProfiles, kActionDeleteProfile), 1);
  EXPECT_EQ(GetColorProfileCount(context_), 2);
  EXPECT_EQ(GetItemValue(context_, static_cast<ItemNumber>(list_item->item)), 202u);
  EXPECT_EQ(WindowSteps(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tqdx::test

// The preset list module on the model's own pages: the maintenance page's
// greying, delete, move and duplicate notice, the save dialog's check, the
// import of chosen setting files, and the maintenance buttons that open the
// maintenance dialog through the model's rules.
#include "code64/ui64/pages/preset_pages.h"

#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/common/core/text_convert.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

// The first three ids name pages of the model, the rest the maintenance page's controls. The hooks
// receive such ids in the low word of `WM_COMMAND`, which is why they are kept at 16 bits.
constexpr uint16_t kPreset = 1001;
constexpr uint16_t kMaintenance = 1007;
constexpr uint16_t kSavePreset = 1032;
constexpr uint16_t kList = 2139;
constexpr uint16_t kMoveBack = 2143;
constexpr uint16_t kMoveNext = 2144;
constexpr uint16_t kDelete = 2140;
constexpr uint16_t kLoad = 2142;
constexpr uint16_t kSave = 2705;
// Preset n has the item value 119 + n, so the second preset is 120 and a full list of sixteen ends
// at 134. The value 118, one below the range, means that no preset is selected. List rows count
// from 0, hence row = value - 119 wherever a test turns one into the other.
constexpr ItemValue kNoPreset = 118;
constexpr ItemValue kFirstPreset = 119;

// Tests run the preset module's hook directly on real pages of the model. The usual order is to
// store presets with `MakePresets`, open a page, put it in the wanted state, send a command
// through `Command` or `PageCommand`, then compare the stored names, the list and the context's
// items. Presets must exist before the page opens, because the list is filled from the store at
// that moment.
class PresetPagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    // An `ASSERT` that fails in the base `SetUp` only returns from that function, so without this
    // check the code below would go on with a context that may not exist.
    if (HasFatalFailure()) return;
    // The fixture put its recorders in row 0; the preset module goes back.
    const ExtensionModule& presets = GetInterfaceModuleTable()[kModulePresets];
    // The row is taken by reference from the context's own table, so the three assignments take
    // effect for this context at once, while the interface table they are read from stays as it
    // is.
    ExtensionModuleRow& row = context_->state->extension_modules[kModulePresets];
    row.action = presets.action;
    row.item = presets.item;
    row.event = presets.event;
    // New presets get user files in the printer's data root.
    WCHAR root[MAX_PATH] = {};
    // The folder path must be known before the folder can be made. The result of the creation is
    // not checked, so a folder left in place already does no harm.
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    CreateDirectoryW(root, nullptr);
  }
  void TearDown() override {
    FeaturePageTest::TearDown();
  }

  // Presets "P0" .. named, each saved with copies 10 + n.
  void MakePresets(int count) {
    // Starting from an empty list makes `AddPreset` return 0, 1, 2 and so on, which the loop
    // relies on. Each preset is stored from the context's current items, so afterwards the context
    // still holds the last one's values: with a count of 5, copies is 14 and the name is P4. A
    // count of 0 only empties the list.
    ASSERT_EQ(ClearPresetList(context_), 1);
    for (int n = 0; n < count; ++n) {
      Set(items::dmCopies, static_cast<ItemValue>(10 + n));
      SetItemTextByNumber(context_, items::wdmPresetName, (u"P" + DecimalText(n)).c_str());
      SetItemTextByNumber(context_, items::wdmPresetComment, (u"C" + DecimalText(n)).c_str());
      ASSERT_EQ(AddPreset(context_), n);
    }
  }
  // Writes the name key straight into the settings file, past the module's own handling of names.
  // That is how a test can give two presets the same name. The comment and the other values of the
  // preset stay untouched.
  void Rename(int n, const std::u16string& name) {
    WCHAR key[kPresetKeyChars] = {};
    FormatPresetKey(key, n, kPresetKindName);
    WriteIniString(GetPrinterSectionName(context_), key, name.c_str(), GetSettingsIniPath(context_));
  }
  // Reads the stored presets, not the rows on the page, so a test that compares names checks what
  // was really saved and in which order.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (const PresetEntry& entry : ListPresets(context_)) names.push_back(entry.name);
    return names;
  }

  // One of the model's pages opened bare and bound as the engine binds it.
  PageDescriptor* OpenModelPage(uint16_t page_id) {
    // `ASSERT` cannot be used in a function that returns a value, so a missing page is reported by
    // `EXPECT` and handed on as null, which callers have to check.
    PageDescriptor* page = Page(page_id);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    OpenPage(page);
    BindDialogItems(context_);
    MakeCurrent(page);
    return page;
  }
  // The maintenance page with its list filled and showing `value`.
  PageDescriptor* OpenMaintenance(ItemValue value) {
    PageDescriptor* page = OpenModelPage(kMaintenance);
    if (page == nullptr) return nullptr;
    DialogItem* list = ControlOf(page, kList);
    // The value goes in before the control is initialised, since the initialisation fills the list
    // and shows the value found in the item. Only the item and its control are involved; no preset
    // is applied here.
    SetDialogItemValue(context_, list, value);
    InitControlByType(context_, page, list);
    return page;
  }

  // Calls the hook without a message loop, so its return value can be checked and whatever it
  // does, message boxes included, has finished when the call returns. Focus changes and list
  // selections pass their own notification code in place of the click.
  LONG_PTR Command(PageDescriptor* page, uint16_t control_id, WORD notification = BN_CLICKED) {
    return PresetItemHook(context_, page, ControlOf(page, control_id), WM_COMMAND, MAKEWPARAM(control_id, notification),
                          0, nullptr);
  }
  // Passes no dialog item, for commands such as `IDOK` that the hook handles for the page as a
  // whole.
  LONG_PTR PageCommand(PageDescriptor* page, uint16_t id) {
    return PresetItemHook(context_, page, nullptr, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0, nullptr);
  }

  // Loads the expected wording from the same resources as the code under test, so the checks
  // compare string ids and hold in whichever language is loaded. The buffer starts zeroed, so a
  // load that writes nothing gives an empty text.
  std::u16string Text(UINT string_id) {
    std::vector<WCHAR> text(kScratchTextChars, 0);
    LoadResourceString(context_, string_id, text.data(), kScratchTextChars, 0);
    return text.data();
  }
  // Calling `back()` on an empty list is undefined, so a test in which no box appeared gets an
  // empty text and a readable mismatch.
  std::u16string LastBoxText() { return ui::MessageBoxes().empty() ? u"" : ui::MessageBoxes().back().text; }
};

// The model binds the maintenance list to its work item with the preset
// numbers, and the list shows one row per stored preset, keyed by preset.
TEST_F(PresetPagesTest, TheMaintenanceListIsBoundAndShowsTheStoredPresets) {
  MakePresets(3);
  PageDescriptor* page = OpenMaintenance(120);
  ASSERT_NE(page, nullptr);
  DialogItem* list = ControlOf(page, kList);
  ASSERT_NE(list->descriptor, nullptr);
  EXPECT_EQ(list->descriptor->item, items::wdmItem1632);
  EXPECT_EQ(ListData(list->window), (std::vector<LRESULT>{119, 120, 121}));
  WCHAR name[kScratchTextChars] = {};
  EXPECT_EQ(ReadPresetEntryText(context_, list->window, 2, kPresetKindName, name), 1);
  EXPECT_EQ(std::u16string(name), u"P2");
  EXPECT_EQ(ReadPresetEntryText(context_, list->window, 1, kPresetKindComment, name), 1);
  EXPECT_EQ(std::u16string(name), u"C1");
  // The buffer still holds C1 from the read before, so the empty text checked next shows that a
  // failed read clears it.
  EXPECT_EQ(ReadPresetEntryText(context_, list->window, 3, kPresetKindName, name), 0) << "no fourth row";
  EXPECT_EQ(std::u16string(name), u"");
}

// Rows 0 and 1 cannot move back, because row 1 would push the first preset from its place. The
// last row cannot move on, the first cannot be deleted, loading stops at sixteen presets, and
// saving needs at least one.
TEST_F(PresetPagesTest, MoveDeleteLoadAndSaveAreGreyedByTheSelectionAndTheCount) {
  struct Case {
    const char* what;
    int count;
    ItemValue value;
    bool back, next, remove, load, save;
  };
  // In each case true means greyed. For the second of three, 120 is row 1: moving back is greyed,
  // moving on and deleting are open. For the last of sixteen, 134 is row 15: moving on is greyed
  // as there is no row 16, and loading is greyed as the list is full.
  for (const Case& c : {
           Case{"no presets", 0, kNoPreset, true, true, true, false, true},
           Case{"one preset", 1, 119, true, true, true, false, false},
           Case{"the second of three", 3, 120, true, false, false, false, false},
           Case{"the third of three", 3, 121, false, true, false, false, false},
           Case{"the last of sixteen", 16, 134, false, true, false, true, false},
           Case{"the second of sixteen", 16, 120, true, false, false, true, false},
       }) {
    SCOPED_TRACE(c.what);
    MakePresets(c.count);
    PageDescriptor* page = OpenMaintenance(c.value);
    ASSERT_NE(page, nullptr);
    for (auto [id, greyed] : {std::pair{kMoveBack, c.back}, std::pair{kMoveNext, c.next}, std::pair{kDelete, c.remove},
                              std::pair{kLoad, c.load}, std::pair{kSave, c.save}}) {
      EXPECT_EQ(EvaluateDialogItemGreyed(context_, page, ControlOf(page, id)), greyed ? 1 : 0) << id;
    }
  }
}

TEST_F(PresetPagesTest, DeletingRowSOfCAsksFirstAndSelectsTheRowThatTookItsPlace) {
  struct Case {
    int row;
    int answer;
    std::vector<std::u16string> names;
    int selected;
  };
  // After row 1 of four goes, P2 slides into row 1 and is selected. After row 3 goes, nothing
  // follows it, so the selection falls back to row 2. Cancel leaves all four names.
  for (const Case& c : {Case{1, IDOK, {u"P0", u"P2", u"P3"}, 1}, Case{2, IDOK, {u"P0", u"P1", u"P3"}, 2},
                        Case{3, IDOK, {u"P0", u"P1", u"P2"}, 2}, Case{2, IDCANCEL, {u"P0", u"P1", u"P2", u"P3"}, 2}}) {
    SCOPED_TRACE("row " + std::to_string(c.row) + (c.answer == IDOK ? " OK" : " Cancel"));
    MakePresets(4);
    PageDescriptor* page = OpenMaintenance(static_cast<ItemValue>(kFirstPreset + c.row));
    ASSERT_NE(page, nullptr);
    DialogItem* list = ControlOf(page, kList);
    // The row in the list box and the item's value must name the same preset, as they would after
    // a user's click. `LB_SETCURSEL` sends no selection notification, so it sets the row without
    // running the hook.
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(c.row), 0);
    const size_t boxes = Boxes();
    // The answer is queued before the command, because the box opens inside that call and the call
    // does not return until the box is answered.
    ui::Click(ui::Control(c.answer));
    EXPECT_EQ(Command(page, kDelete), 1);
    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(LastBoxText(), Text(10014));
    // The low four bits of the type hold the set of buttons; the mask leaves icon and default
    // button out of the comparison.
    EXPECT_EQ(ui::MessageBoxes().back().type & 0xF, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(Names(), c.names);
    if (c.answer != IDOK) continue;
    EXPECT_EQ(ListSelection(list->window), c.selected);
    EXPECT_EQ(GetDialogItemValue(context_, list), static_cast<ItemValue>(kFirstPreset + c.selected));
    EXPECT_EQ(GetItemTextByNumber(context_, items::wdmPresetName), c.names[static_cast<size_t>(c.selected)]);
    EXPECT_EQ(ListData(list->window).size(), c.names.size()) << "the list was filled again";
  }
  // The first preset is never deleted, and nothing is asked for it.
  MakePresets(2);
  PageDescriptor* page = OpenMaintenance(kFirstPreset);
  SendMessageW(ControlOf(page, kList)->window, LB_SETCURSEL, 0, 0);
  const size_t boxes = Boxes();
  // No answer is queued here: the command has to return 0 before it asks anything.
  EXPECT_EQ(Command(page, kDelete), 0);
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(GetPresetCount(context_), 2);
}

TEST_F(PresetPagesTest, MovesReorderThePresetsButNeverTheFirst) {
  struct Case {
    uint16_t button;
    int row;
    std::vector<std::u16string> names;
    int selected;
  };
  // Moving row 1 on swaps P1 and P2 and the selection follows P1 to row 2. The last three cases
  // are refused moves: row 1 back, the last row on, and the first row on. They leave names and
  // selection as they were.
  for (const Case& c : {Case{kMoveNext, 1, {u"P0", u"P2", u"P1"}, 2}, Case{kMoveBack, 2, {u"P0", u"P2", u"P1"}, 1},
                        Case{kMoveBack, 1, {u"P0", u"P1", u"P2"}, 1}, Case{kMoveNext, 2, {u"P0", u"P1", u"P2"}, 2},
                        Case{kMoveNext, 0, {u"P0", u"P1", u"P2"}, 0}}) {
    SCOPED_TRACE(std::to_string(c.button) + " on row " + std::to_string(c.row));
    MakePresets(3);
    PageDescriptor* page = OpenMaintenance(static_cast<ItemValue>(kFirstPreset + c.row));
    ASSERT_NE(page, nullptr);
    DialogItem* list = ControlOf(page, kList);
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(c.row), 0);
    // The hook returns 1 for a refused move too, so only the names and the selection tell whether
    // anything moved.
    EXPECT_EQ(Command(page, c.button), 1);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(ListSelection(list->window), c.selected);
  }
}

TEST_F(PresetPagesTest, TheDuplicateNoticeSelectsTheLaterOfTheFirstEqualPair) {
  // The two renames give P0, P1, P0, P3, P1. Presets 0 and 2 form the first equal pair and 1 and 4
  // the second, so the answer is 2.
  MakePresets(5);
  Rename(2, u"P0");
  Rename(4, u"P1");
  PageDescriptor* page = OpenMaintenance(kFirstPreset);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(NotifyDuplicatePresetName(context_, page->window, -1), 2);
  MSG posted{};
  // The notice is posted, not shown at once, so the test fetches it and hands it to the hook
  // itself. Removing it also keeps the queue empty for the last check of this test.
  ASSERT_TRUE(PeekMessageW(&posted, page->window, kMessagePresetDuplicate, kMessagePresetDuplicate, PM_REMOVE));
  EXPECT_EQ(posted.wParam, 2u);
  // The page tells the user and selects that preset, name field focused.
  EXPECT_EQ(PresetItemHook(context_, page, nullptr, posted.message, posted.wParam, 0, nullptr), 1);
  EXPECT_EQ(LastBoxText(), Text(10052));
  DialogItem* list = ControlOf(page, kList);
  EXPECT_EQ(ListSelection(list->window), 2);
  EXPECT_EQ(GetDialogItemValue(context_, list), 121u);
  // `MakePresets` left copies at 14, so 12 can only come from preset 2.
  EXPECT_EQ(Get(items::dmCopies), 12u) << "the preset was applied";
  EXPECT_EQ(GetFocus(), GetDlgItem(page->window, 2145));

  // A name typed for preset 3 that preset 1 has: preset 3 is the repeat.
  SetDlgItemTextW(page->window, 2145, u"P1");
  // The number names the preset whose stored name is replaced by the typed one. For preset 3 the
  // answer is 3, although presets 0 and 2 still share P0, so the edited preset's own clash comes
  // first. For preset 0 the typed P1 clashes with preset 1, the later of the two.
  EXPECT_EQ(FindDuplicatePresetName(context_, page->window, 3), 3);
  EXPECT_EQ(FindDuplicatePresetName(context_, page->window, 0), 1);
  Rename(2, u"Two");
  Rename(4, u"Four");
  // The field still holds P1, yet nothing is reported: with -1 only the stored names P0, P1, Two,
  // P3 and Four count.
  EXPECT_EQ(NotifyDuplicatePresetName(context_, page->window, -1), -1);
  EXPECT_FALSE(PeekMessageW(&posted, page->window, kMessagePresetDuplicate, kMessagePresetDuplicate, PM_REMOVE));
}

// The save dialog's OK: refusals keep it open with the focus on the name;
// an accepted name leaves the preset the engine saves into in tdmPresetNo.
TEST_F(PresetPagesTest, TheSaveDialogRefusesOrPicksThePresetToSaveInto) {
  // `stays` is the hook's result: 1 keeps the dialog open, 0 lets the OK go through. A `message`
  // of 0 means that no box may appear, and `result` is the preset number expected afterwards.
  struct Case {
    const char* what;
    ItemValue current;
    std::u16string name;
    bool read_only_2;
    int answer;  // to a question
    LONG_PTR stays;
    UINT message;
    ItemValue result;
  };
  // With no current preset, the name of an existing one asks before it overwrites: yes gives 119 +
  // 2 = 121, no keeps 118. The first preset's name is simply selected. With preset 1 current,
  // another preset's name is refused without a question, while a free name keeps 120.
  for (const Case& c : {
           Case{"a new name", kNoPreset, u"New", false, 0, 0, 0, kNoPreset},
           Case{"preset 2's name, overwrite", kNoPreset, u"P2", false, IDYES, 0, 10032, 121},
           Case{"preset 2's name, keep it", kNoPreset, u"P2", false, IDNO, 1, 10032, kNoPreset},
           Case{"preset 2's name, read-only", kNoPreset, u"P2", true, 0, 1, 10024, kNoPreset},
           Case{"preset 0's name selects it", kNoPreset, u"P0", false, 0, 0, 0, kFirstPreset},
           Case{"preset 1 named as preset 2", 120, u"P2", false, 0, 1, 10052, 120},
           Case{"preset 1 renamed", 120, u"Renamed", false, 0, 0, 0, 120},
       }) {
    SCOPED_TRACE(c.what);
    MakePresets(3);
    if (c.read_only_2) {
      const std::vector<PresetEntry> entries = ListPresets(context_);
      // The read-only mark is written to the preset's own file, so preset 2 must be stored before
      // its path can be looked up.
      WriteIniString(GetPrinterName(context_), u"Readonly", u"1", entries[2].path.c_str());
    }
    PageDescriptor* page = OpenModelPage(kSavePreset);
    ASSERT_NE(page, nullptr);
    SetMapped(items::tdmPresetNo, c.current);
    SetItemTextByNumber(context_, items::wdmPresetName, c.name.c_str());
    const size_t boxes = Boxes();
    if (c.answer != 0) ui::Click(ui::Control(c.answer));
    EXPECT_EQ(PageCommand(page, IDOK), c.stays);
    EXPECT_EQ(Boxes(), boxes + (c.message != 0 ? 1 : 0));
    if (c.message != 0) {
      EXPECT_EQ(LastBoxText(), Text(c.message));
    }
    EXPECT_EQ(GetMapped(items::tdmPresetNo), c.result);
    if (c.stays != 0) {
      EXPECT_EQ(GetFocus(), GetDlgItem(page->window, 2452));
    }
  }
}

TEST_F(PresetPagesTest, TheSaveDialogStartsWithoutAPresetAndProposesAFreshName) {
  MakePresets(2);
  PageDescriptor* page = OpenModelPage(kSavePreset);
  ASSERT_NE(page, nullptr);
  // The engine asks for a new preset: the dialog starts on no preset.
  SetMapped(items::tdmPresetNo, 120);
  // This bit is the engine's pending request for a new preset. Opening the dialog must use it up,
  // or the request would still be pending later.
  MergePendingEvents(context_, static_cast<int32_t>(0x10000000));
  SetItemTextByNumber(context_, items::wdmPresetName, u"P1");
  EXPECT_EQ(PresetItemHook(context_, page, nullptr, WM_INITDIALOG, 0, 0, nullptr), 0);
  EXPECT_EQ(GetMapped(items::tdmPresetNo), kNoPreset);
  EXPECT_EQ(GetPendingEvents(context_) & 0x10000000, 0);
  // P1 is taken, so a prefix from the resources is put in front, and the whole is cut to 36
  // characters, which drops the end of the old name when the prefix is long.
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmPresetName), (Text(564) + u"P1").substr(0, 36));
  // A name no preset has stays as it is.
  SetItemTextByNumber(context_, items::wdmPresetName, u"Mine");
  EXPECT_EQ(PresetItemHook(context_, page, nullptr, WM_INITDIALOG, 0, 0, nullptr), 0);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmPresetName), u"Mine");
}

// Twenty files chosen at once in the open-file dialog: the list takes
// sixteen presets and the rest of the selection is left out.
TEST_F(PresetPagesTest, ImportingTwentyChosenFilesFillsTheListToSixteen) {
  MakePresets(1);
  const std::u16string folder = u"C:\\Chosen";
  CreateDirectoryW(folder.c_str(), nullptr);
  // With several files chosen, the dialog returns the folder, then each file name, each ended by a
  // null, and one more null after the last. The string is built in that form.
  std::u16string selection = folder + u'\0';
  // Files without a name of their own: each preset is named after its file.
  SetItemTextByNumber(context_, items::wdmPresetName, u"");
  for (int n = 0; n < 20; ++n) {
    // The dot inside the name checks that only the last extension is dropped: My.Paper0.qst has to
    // become My.Paper0.
    const std::u16string name = u"My.Paper" + DecimalText(n) + u".qst";
    ASSERT_NE(SaveSettingFile(printer_, (folder + u"\\" + name).c_str(), kSettingPresetItems, context_), 0);
    selection += name + u'\0';
  }
  // Strictly smaller, so that at least one zero of the cleared buffer remains after the last name
  // to end the list.
  ASSERT_LT(selection.size(), static_cast<size_t>(kFileDialogTextChars));
  WCHAR* result = GetFileDialogResultPath(context_);
  std::fill(result, result + kFileDialogTextChars, WCHAR{0});
  std::copy(selection.begin(), selection.end(), result);
  // The offset points to the first file name, just past the folder and its null: C:\Chosen has 9
  // characters, so it is 10.
  SetFileDialogNameOffset(context_, static_cast<uint16_t>(folder.size() + 1));
  SetSelectedFileCount(context_, 20);

  PageDescriptor* page = OpenMaintenance(kFirstPreset);
  ASSERT_NE(page, nullptr);
  DialogItem* list = ControlOf(page, kList);
  // One preset exists already, so 15 of the 20 files fit. Files 0 to 14 become presets 1 to 15,
  // and the last of them has the value 119 + 15 = 134.
  EXPECT_EQ(ImportPresetFiles(context_, page, list), 15);
  const std::vector<std::u16string> names = Names();
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names[1], u"My.Paper0");
  EXPECT_EQ(names[15], u"My.Paper14");
  EXPECT_EQ(GetSelectedFileCount(context_), 0);
  EXPECT_EQ(GetDialogItemValue(context_, list), 134u) << "the last preset is selected";
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmPresetName), u"My.Paper14");
  EXPECT_EQ(EvaluateDialogItemGreyed(context_, page, ControlOf(page, kLoad)), 1) << "the list is full";
}

// A maintenance button opens the maintenance dialog through the model's
// rules; the preset its list shows when it closes becomes the current one.
TEST_F(PresetPagesTest, AMaintenanceButtonOpensTheDialogAndTakesThePresetItLeftSelected) {
  MakePresets(3);
  PageDescriptor* page = OpenModelPage(kPreset);
  ASSERT_NE(page, nullptr);
  SetMapped(items::tdmPresetNo, 120);
  ItemValue shown = 0;
  // The step is queued first and runs while the dialog is open inside the later `Command` call.
  // Its captures by reference hold because that call ends before the test does.
  ui::Run([&] {
    PageDescriptor* maintenance = Page(kMaintenance);
    ASSERT_NE(maintenance->window, nullptr) << "the maintenance dialog is open";
    DialogItem* list = ControlOf(maintenance, kList);
    shown = GetDialogItemValue(context_, list);
    SetDialogItemValue(context_, list, 121);
  });
  // The maintenance ends with its Close button.
  ui::Click(ui::Control(IDCLOSE));
  EXPECT_EQ(Command(page, 2002), 1);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(shown, 120u) << "the dialog opened on the current preset";
  EXPECT_EQ(GetMapped(items::tdmPresetNo), 121u);
  EXPECT_EQ(Get(items::dmCopies), 12u);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmPresetName), u"P2");

  // Left on no preset (or one beyond the list), the first preset is taken.
  ui::Run([&] { SetDialogItemValue(context_, ControlOf(Page(kMaintenance), kList), kNoPreset); });
  ui::Click(ui::Control(IDCLOSE));
  EXPECT_EQ(Command(page, 2002), 1);
  EXPECT_EQ(GetMapped(items::tdmPresetNo), kFirstPreset);
  // Copies was 12 after the first round, so 10 shows that the first preset was applied and not
  // just numbered.
  EXPECT_EQ(Get(items::dmCopies), 10u);
}

// The icon list's menu commands and double click stand for the buttons.
TEST_F(PresetPagesTest, TheIconListsCommandsAndDoubleClickPressTheButtons) {
  MakePresets(2);
  PageDescriptor* page = OpenModelPage(kPreset);
  ASSERT_NE(page, nullptr);
  DialogItem* icons = ControlOf(page, 2001);
  // Takes the command off the queue and returns its id, or 0 when none was posted, so each check
  // starts from an empty queue.
  auto posted_command = [&] {
    MSG msg{};
    return PeekMessageW(&msg, page->window, WM_COMMAND, WM_COMMAND, PM_REMOVE) ? LOWORD(msg.wParam) : 0;
  };
  // The numbers cross over: menu command 20002 presses button 2003 and 20003 presses 2002.
  for (auto [command, button] : {std::pair<uint16_t, uint16_t>{20002, 2003}, {20003, 2002}}) {
    EXPECT_EQ(PresetItemHook(context_, page, icons, WM_COMMAND, command, 0, nullptr), 0);
    EXPECT_EQ(posted_command(), button);
  }
  EXPECT_EQ(PresetItemHook(context_, page, icons, WM_LBUTTONDBLCLK, 0, 0, nullptr), 0);
  EXPECT_EQ(posted_command(), 2003);
  EnableWindow(ControlOf(page, 2003)->window, FALSE);
  EXPECT_EQ(PresetItemHook(context_, page, icons, WM_LBUTTONDBLCLK, 0, 0, nullptr), 0);
  EXPECT_EQ(posted_command(), 0) << "a disabled change button is not pressed";
}

// The name and comment fields of the maintenance page rename the selected
// preset when they lose the focus; an empty name is refused.
TEST_F(PresetPagesTest, LeavingTheNameFieldRenamesTheSelectedPresetUnlessTheNameIsEmpty) {
  struct Case {
    const char* what;
    uint16_t field;
    std::u16string typed;
    int row;
    bool told;
    std::u16string stored;
  };
  // A refused name leaves the stored one as it was. Whether the user is told depends on the field
  // being left: an empty name brings a box from 2145 but not from 2146. The first preset's name
  // stays P0 without a box.
  for (const Case& c : {
           Case{"a name", 2145, u"Renamed", 1, false, u"Renamed"},
           Case{"an empty name is told", 2145, u"", 1, true, u"P1"},
           Case{"an empty name left from the comment is refused quietly", 2146, u"", 1, false, u"P1"},
           Case{"the first preset keeps its name", 2145, u"Renamed", 0, false, u"P0"},
       }) {
    SCOPED_TRACE(c.what);
    MakePresets(2);
    PageDescriptor* page = OpenMaintenance(static_cast<ItemValue>(kFirstPreset + c.row));
    ASSERT_NE(page, nullptr);
    SendMessageW(ControlOf(page, kList)->window, LB_SETCURSEL, static_cast<WPARAM>(c.row), 0);
    SetItemTextByNumber(context_, items::wdmPresetName, c.typed.c_str());
    SetDlgItemTextW(page->window, 2145, c.typed.c_str());
    SetDlgItemTextW(page->window, 2146, u"");
    // Stands for the command the engine would have noted last, which must agree with the field
    // that loses the focus.
    context_->state->engine.last_command_id = c.field;
    const size_t boxes = Boxes();
    EXPECT_EQ(Command(page, c.field, EN_KILLFOCUS), 1);
    EXPECT_EQ(Boxes(), boxes + (c.told ? 1 : 0));
    if (c.told) {
      EXPECT_EQ(LastBoxText(), Text(10031));
    }
    EXPECT_EQ(Names()[static_cast<size_t>(c.row)], c.stored);
  }
}

// A preset choice list of a settings page lists the stored presets by name
// and applies the one chosen.
TEST_F(PresetPagesTest, AChoiceListListsThePresetsByNameAndAppliesTheChosenOne) {
  MakePresets(3);
  SetMapped(items::tdmPresetNo, 120);
  PageDescriptor* page = OpenModelPage(1002);
  ASSERT_NE(page, nullptr);
  DialogItem* choice = ControlOf(page, 2036);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(PresetItemHook(context_, page, choice, WM_INITDIALOG, 0, 0, nullptr), 1);
  EXPECT_EQ(ComboData(choice->window), (std::vector<LRESULT>{119, 120, 121}));
  EXPECT_EQ(ComboSelection(choice->window), 1);
  WCHAR text[64] = {};
  // `CB_GETLBTEXT` takes no buffer size, so the array has to be large enough for the name and its
  // null.
  SendMessageW(choice->window, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"P2");

  // Setting the selection from code sends no `CBN_SELCHANGE`, so the notification is passed to the
  // hook by hand on the next line.
  SendMessageW(choice->window, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(Command(page, 2036, CBN_SELCHANGE), 1);
  EXPECT_EQ(GetMapped(items::tdmPresetNo), 121u);
  EXPECT_EQ(Get(items::dmCopies), 12u);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmPresetName), u"P2");
}

}  // namespace
}  // namespace tqdx::test

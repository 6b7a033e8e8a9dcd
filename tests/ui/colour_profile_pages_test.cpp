// The colour-profile module on the model's own pages: the colour-matching
// list with the registered profiles, the add and delete actions on the open
// list, the per-object binding of the user-quality page, the quality-set
// list of the print-quality page and the profile file dialog's checks.
#include "code64/ui64/pages/colour_profile_pages.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/quality_sets.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "model_printer.h"
#include "code64/common/core/text_convert.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"
#include "shipped_models.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

constexpr uint16_t kIcmPage = 4010;
constexpr uint16_t kUserQualityPage = 1021;
constexpr uint16_t kQualityPage = 1006;
constexpr uint16_t kAddPage = 4011;
constexpr uint16_t kDensityPage = 4024;
constexpr uint16_t kMatchingList = 2256;
constexpr uint16_t kQualityList = 2134;

// A printer of the colour model, whose colour-matching list holds the
// model's five matching modes and the sixteen profile values, with one rule
// added that the shipped model does not have: while the output is greyscale
// it excludes mode 1 and the value of profile 1, so that the list's
// treatment of an excluded profile value shows.
class ColourProfilePagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterDriverMessageHandler();
    std::ifstream in(ModelDataPath(std::string("model/") + kColourModelDescription), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    Insert(description, "*% Assignments: setting, value.",
           "*Item 7=MatchingValues: { { TDMCOLORMATCHINGMODE_1 GreyscaleOutput NULL NULL } "
           "{ TDMCOLORMATCHINGMODE_201 GreyscaleOutput NULL NULL } }\r\n\r\n",
           true);
    Insert(description, "*Exclusive: { { ZKP_ConvertDevmode",
           "*Exclusive: { { ZKP_tdmColorMatchingMode NULL NULL MatchingValues NULL NULL NULL NULL } }\r\n", true);
    const std::string path = root() + "/matching.TDD";
    std::ofstream(path, std::ios::binary) << description;
    HANDLE printer = testkit::InstallPrinterWithDescription(u"Matching", u"Matching Driver", u"MATCHING.TDD", path);
    ASSERT_NE(printer, nullptr);
    context_ = Open(printer);
    ASSERT_NE(context_, nullptr);
    ASSERT_NE(FindItemNode(context_, SymbolOf(items::tdmColorMatchingMode)), nullptr);
    // A colour machine by the model's own description.
    ASSERT_EQ(Get(items::tdmMachineTypeColor), 1u);
    ini_ = GetSettingsIniPath(context_);
    WCHAR root_folder[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root_folder, MAX_PATH, context_), 0);
    data_root_ = root_folder;
    CreateDirectoryW(root_folder, nullptr);
  }
  void TearDown() override {
    SetWarningMessageHandler(nullptr);
    FeaturePageTest::TearDown();
  }

  static void Insert(std::string& description, const std::string& at, const std::string& text, bool before = false) {
    const size_t found = description.find(at);
    ASSERT_NE(found, std::string::npos) << at;
    description.insert(before ? found : found + at.size(), text);
  }

  // Profiles P0 .. with files p0.qcm ...
  void MakeProfiles(int count) {
    WriteIniString(ColorProfileListSection(context_).c_str(), u"CmmCount", u"0", ini_.c_str());
    WriteIniString(ColorProfileListSection(context_).c_str(), u"CmmDefault", u"0", ini_.c_str());
    for (int n = 0; n < count; ++n) {
      ASSERT_EQ(AddColorProfile(context_, (u"P" + DecimalText(n)).c_str(), (u"C:\\p" + DecimalText(n) + u".qcm").c_str()), n);
    }
  }

  PageDescriptor* OpenModelPage(uint16_t page_id) {
    PageDescriptor* page = Page(page_id);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    OpenPage(page);
    BindDialogItems(context_);
    MakeCurrent(page);
    return page;
  }
  // The colour-matching dialog with its list filled.
  DialogItem* OpenMatchingList() {
    PageDescriptor* page = OpenModelPage(kIcmPage);
    if (page == nullptr) return nullptr;
    DialogItem* list = ControlOf(page, kMatchingList);
    InitControlByType(context_, page, list);
    return list;
  }
  static std::vector<std::u16string> ComboTexts(HWND combo) {
    std::vector<std::u16string> texts;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[300] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(text);
    }
    return texts;
  }
  LONG_PTR Hook(PageDescriptor* page, DialogItem* control, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return ColorProfileItemHook(context_, page, control, message, wparam, lparam, nullptr);
  }
  std::u16string FieldName() { return GetItemTextByNumber(context_, items::wdmItem1643); }
  std::u16string FieldFile() { return GetItemTextByNumber(context_, items::wdmItem1644); }
  std::u16string Text(UINT string_id) {
    std::vector<WCHAR> text(kScratchTextChars, 0);
    LoadResourceString(context_, string_id, text.data(), kScratchTextChars, 0);
    return text.data();
  }

  std::u16string ini_;
  std::u16string data_root_;
};

// ---------------------------------------------------------------- the colour-matching list

// The model's choices the rules allow, then the registered profiles by
// name, up to the first profile value past the list; a profile is listed
// even where the rules exclude its value.
TEST_F(ColourProfilePagesTest, TheMatchingListShowsTheChoicesAndTheRegisteredProfiles) {
  struct Case {
    const char* what;
    int profiles;
    ItemValue colour_mode;
    std::vector<LRESULT> data;
  } cases[] = {
      {"three profiles", 3, 0, {1281, 1282, 1283, 1284, 1285, 565, 566, 567}},
      {"greyscale", 3, 2, {1281, 1283, 1284, 1285, 565, 566, 567}},
      {"no profiles", 0, 0, {1281, 1282, 1283, 1284, 1285}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProfiles(c.profiles);
    Set(items::tdmColorMode, c.colour_mode);
    Set(items::tdmColorMatchingMode, c.profiles > 0 ? 201 : 2);
    Heard().events.clear();
    DialogItem* list = OpenMatchingList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ComboData(list->window), c.data);
    const std::vector<std::u16string> texts = ComboTexts(list->window);
    ASSERT_EQ(texts.size(), c.data.size());
    if (c.profiles > 0) {
      EXPECT_EQ(std::vector<std::u16string>(texts.end() - 3, texts.end()),
                (std::vector<std::u16string>{u"P0", u"P1", u"P2"}));
    }
    EXPECT_EQ(texts[0], Text(1281));
    EXPECT_EQ(ComboSelectionData(list->window), c.profiles > 0 ? 566 : 1283) << "the setting's value shows";
    EXPECT_EQ(Heard().EventsOf(kEventRepairProfileSelections), 1);
  }
  // A count the ini overstates lists no more than sixteen profiles, and a
  // missing entry by an empty name.
  WriteIniString(ColorProfileListSection(context_).c_str(), u"CmmCount", u"99", ini_.c_str());
  DialogItem* list = OpenMatchingList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ComboData(list->window).size(), 5u + 16u);
  EXPECT_EQ(ComboTexts(list->window).back(), u"");
}

// Choosing in the list puts the profile into the fields; a model choice
// empties them.
TEST_F(ColourProfilePagesTest, ChoosingInTheListLoadsTheProfileIntoTheFields) {
  MakeProfiles(3);
  DialogItem* list = OpenMatchingList();
  ASSERT_NE(list, nullptr);
  PageDescriptor* page = Page(kIcmPage);
  struct Case {
    LRESULT entry;
    ItemValue stored;
    std::u16string name, file;
  } cases[] = {{6, 201, u"P1", u"C:\\p1.qcm"}, {0, 0, u"", u""}, {7, 202, u"P2", u"C:\\p2.qcm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SendMessageW(list->window, CB_SETCURSEL, static_cast<WPARAM>(c.entry), 0);
    EXPECT_EQ(Hook(page, list, WM_COMMAND, MAKEWPARAM(kMatchingList, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list->window)),
              1);
    EXPECT_EQ(Get(items::tdmColorMatchingMode), c.stored);
    EXPECT_EQ(FieldName(), c.name);
    EXPECT_EQ(FieldFile(), c.file);
  }
}

// Delete on the open list: the list is filled again; the choice stays on
// its index, or goes to the list's first entry when it was the last
// profile; 1379 then holds (a model choice).
TEST_F(ColourProfilePagesTest, DeletingRefillsTheOpenListAndMovesAChoicePastItsEnd) {
  struct Case {
    ItemValue chosen;
    ItemValue after;
    std::vector<std::u16string> names;
  } cases[] = {{202, 202, {u"P0", u"P1", u"P3", u"P4"}}, {204, 0, {u"P0", u"P1", u"P2", u"P3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    MakeProfiles(5);
    Set(items::tdmColorMatchingMode, c.chosen);
    DialogItem* list = OpenMatchingList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ComboData(list->window).size(), 5u + 5u);
    DispatchModuleAction(context_, kActionDeleteProfile);
    EXPECT_EQ(GetColorProfileCount(context_), 4);
    EXPECT_EQ(Get(items::tdmColorMatchingMode), c.after);
    const std::vector<std::u16string> texts = ComboTexts(list->window);
    ASSERT_EQ(texts.size(), 5u + 4u);
    EXPECT_EQ(std::vector<std::u16string>(texts.begin() + 5, texts.end()), c.names);
    EXPECT_EQ(ComboSelectionData(list->window), static_cast<LRESULT>(c.after == 0 ? 1281 : 565 + (c.after - 200)));
    EXPECT_EQ(context_->state->saved_color_matching.flags & 1, 1);
  }
}

// Add on the open list selects the new profile; a full list warns with
// 10079 and changes nothing.
TEST_F(ColourProfilePagesTest, AddingSelectsTheNewProfileOrWarnsWhenFull) {
  WriteIniString(ColorProfileListSection(context_).c_str(), u"CmmMax", u"3", ini_.c_str());
  MakeProfiles(2);
  Set(items::tdmColorMatchingMode, 0);
  DialogItem* list = OpenMatchingList();
  ASSERT_NE(list, nullptr);
  SetItemTextByNumber(context_, items::wdmItem1643, u"Office");
  SetItemTextByNumber(context_, items::wdmItem1644, u"C:\\office.qcm");
  EXPECT_EQ(GetColorProfileComputedItem(context_, items::wdmJudgeHookUcf21), 0);
  DispatchModuleAction(context_, kActionAddAndSelect);
  EXPECT_EQ(GetColorProfileCount(context_), 3);
  EXPECT_EQ(Get(items::tdmColorMatchingMode), 202u);
  EXPECT_EQ(ComboTexts(list->window).back(), u"Office");
  EXPECT_EQ(ComboSelectionData(list->window), 567);
  EXPECT_EQ(GetColorProfileComputedItem(context_, items::wdmJudgeHookUcf21), 1) << "the list is full";

  const size_t boxes = Boxes();
  DispatchModuleAction(context_, kActionAddProfile);
  EXPECT_EQ(GetColorProfileCount(context_), 3);
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(ui::MessageBoxes().back().text, Text(kStringProfileListFull));
  EXPECT_EQ(ui::MessageBoxes().back().caption, std::u16string(GetPrinterName(context_)));
  EXPECT_NE(ui::MessageBoxes().back().type & MB_ICONWARNING, 0u);
}

// ---------------------------------------------------------------- user-quality and density pages

// Page 1021 opens on the object being edited, and its adjustment choice
// without a selection; page 4024 opens its density choice without one.
TEST_F(ColourProfilePagesTest, PagesOpenOnTheObjectBeingEdited) {
  struct Case {
    ItemValue mode, object;
    ItemNumber dithering;
  } cases[] = {{0, 2, items::tdmDitherType},
               {1, 0, items::wdmDitherTypeText},
               {1, 2, items::wdmDitherTypeImage},
               {1, 7, items::tdmDitherType}};
  PageDescriptor* page = OpenModelPage(kUserQualityPage);
  ASSERT_NE(page, nullptr);
  DialogItem* mode_choice = ControlOf(page, kControlQualityMode);
  ASSERT_NE(mode_choice, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.object);
    ColorProfileActions(context_, kActionBindAll, nullptr);
    SendMessageW(mode_choice->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"all"));
    SendMessageW(mode_choice->window, CB_SETCURSEL, 0, 0);
    Set(items::tdmAdjustMode, c.mode);
    Set(items::tdmAdjustObject, c.object);
    EXPECT_EQ(Hook(page, nullptr, WM_INITDIALOG), 0) << "the engine's own opening follows";
    EXPECT_EQ(ControlOf(page, 2258)->descriptor->item, c.dithering);
    const bool ran = c.object <= 2;
    EXPECT_EQ(SendMessageW(mode_choice->window, CB_GETCURSEL, 0, 0), ran ? CB_ERR : 0);
  }

  PageDescriptor* density = OpenModelPage(kDensityPage);
  ASSERT_NE(density, nullptr);
  DialogItem* type = ControlOf(density, kControlDensityType);
  SendMessageW(type->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"light"));
  SendMessageW(type->window, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(Hook(density, nullptr, WM_INITDIALOG), 0);
  EXPECT_EQ(SendMessageW(type->window, CB_GETCURSEL, 0, 0), CB_ERR);
}

// After a rule refused a change the name field of page 1021 or 1033 takes
// the focus; the quality list's entries are twice as high.
TEST_F(ColourProfilePagesTest, RefusalsFocusTheNameAndQualityEntriesAreDoubleHeight) {
  PageDescriptor* page = OpenModelPage(kUserQualityPage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Hook(page, nullptr, kMessageChangeRefused), 1);
  EXPECT_EQ(GetFocus(), ControlOf(page, 2281)->window);
  EXPECT_EQ(Hook(Page(kIcmPage), nullptr, kMessageChangeRefused), 0);

  MEASUREITEMSTRUCT measure{};
  measure.CtlID = kQualityList;
  measure.itemHeight = 16;
  EXPECT_EQ(Hook(nullptr, nullptr, WM_MEASUREITEM, kQualityList, reinterpret_cast<LPARAM>(&measure)), 1);
  EXPECT_EQ(measure.itemHeight, 32u);
  measure.CtlID = 2457;
  EXPECT_EQ(Hook(nullptr, nullptr, WM_MEASUREITEM, 2457, reinterpret_cast<LPARAM>(&measure)), 0);
  EXPECT_EQ(measure.itemHeight, 32u);
}

// The engine offers a page's command to each of its controls in turn: the
// module's controls leave the commands other controls sent (another button
// of the print-quality page does not open the save dialog, nor another
// button of the colour-matching page run the list's command).
TEST_F(ColourProfilePagesTest, ControlsTakeOnlyTheCommandsTheySent) {
  struct Case {
    const char* what;
    uint16_t page;
    uint16_t control;
    uint16_t sender;
    WORD notification;
  };
  const Case cases[] = {
      {"the save button", kPagePrintQuality, 2136, 3559, BN_CLICKED},
      {"the user-set box", kPagePrintQuality, 2133, 2136, BN_CLICKED},
      {"the quality list", kPagePrintQuality, kQualityList, 2457, LBN_SELCHANGE},
      {"the matching list", kIcmPage, kMatchingList, 3894, BN_CLICKED},
      {"the browse button", kAddPage, 2826, IDOK, BN_CLICKED},
  };
  MakeProfiles(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageDescriptor* page = OpenModelPage(c.page);
    ASSERT_NE(page, nullptr);
    DialogItem* control = ControlOf(page, c.control);
    ASSERT_NE(control, nullptr);
    if (c.control == kQualityList && control->window != nullptr) {
      SendMessageW(control->window, LB_SETCURSEL, 1, 0);
    }
    const ItemValue use_user_set = GetItemValue(context_, items::tdmUseUserMacro);
    const ItemValue set = GetItemValue(context_, items::tdmUserPrintMacro);
    EXPECT_EQ(Hook(page, control, WM_COMMAND, MAKEWPARAM(c.sender, c.notification)), 0);
    EXPECT_EQ(GetItemValue(context_, items::tdmUseUserMacro), use_user_set);
    EXPECT_EQ(GetItemValue(context_, items::tdmUserPrintMacro), set);
  }
}

// The profile dialogs start empty when a rule asked for it; the browse
// button opens the file-reference page as the profile file dialog.
TEST_F(ColourProfilePagesTest, ProfileDialogsClearOnRequestAndBrowseForProfiles) {
  PageDescriptor* page = OpenModelPage(kAddPage);
  ASSERT_NE(page, nullptr);
  SetItemTextByNumber(context_, items::wdmItem1643, u"Name");
  SetItemTextByNumber(context_, items::wdmItem1644, u"C:\\file.qcm");
  EXPECT_EQ(ControlOf(page, kControlProfileFile)->descriptor->item, items::wdmItem1644) << "the edit shows the field";
  EXPECT_EQ(Hook(page, nullptr, WM_PAINT), 0);
  EXPECT_EQ(FieldName(), u"Name") << "no request, no change";
  MergePendingEvents(context_, 0x10000000);
  EXPECT_EQ(Hook(page, nullptr, WM_PAINT), 0);
  EXPECT_EQ(FieldName(), u"");
  EXPECT_EQ(FieldFile(), u"");
  EXPECT_EQ(static_cast<uint32_t>(GetPendingEvents(context_)) & 0x10000000u, 0u);

  PageDescriptor* refer = Page(4003);
  ASSERT_NE(refer, nullptr);
  const uint16_t flags = refer->flags;
  EXPECT_EQ(GetFileDialogKind(refer), kFileDialogStampImage);
  refer->flags = static_cast<uint16_t>(flags | kFileDialogColorProfile);
  EXPECT_EQ(GetFileDialogKind(refer), kFileDialogColorProfile) << "the profile mode wins over the page's own";
  refer->flags = flags;
  DialogItem* browse = ControlOf(page, 2826);
  EXPECT_EQ(Hook(page, browse, WM_COMMAND, MAKEWPARAM(2826, BN_CLICKED)), 1);
  EXPECT_EQ(refer->flags, flags) << "the mode lasts while the button's command runs";
}

// ---------------------------------------------------------------- the quality list

class QualityListTest : public ColourProfilePagesTest {
 protected:
  void SetUp() override {
    ColourProfilePagesTest::SetUp();
    if (HasFatalFailure()) return;
    // Sets 0-2, each with its own colour matching and name.
    for (int n = 0; n < 3; ++n) {
      ASSERT_EQ(AddQualitySet(context_, (data_root_ + u"\\set" + DecimalText(n) + u".qsd").c_str(),
                              (u"Set " + DecimalText(n)).c_str()),
                n);
      Set(items::tdmColorMatchingMode, static_cast<ItemValue>(n));
      SetItemTextByNumber(context_, items::wdmUserSetName, (u"Set " + DecimalText(n)).c_str());
      ASSERT_NE(SaveQualitySetByIndex(context_, n), 0);
    }
    Set(items::tdmColorMatchingMode, 0);
    page_ = OpenModelPage(kQualityPage);
    ASSERT_NE(page_, nullptr);
    list_ = ControlOf(page_, kQualityList);
    ASSERT_NE(list_, nullptr);
    SendMessageW(list_->window, LB_RESETCONTENT, 0, 0);
    for (LRESULT data : {135, 136, 137}) {
      const LRESULT at = SendMessageW(list_->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
      SendMessageW(list_->window, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
    }
  }
  PageDescriptor* page_ = nullptr;
  DialogItem* list_ = nullptr;
};

// An entry shows its set's stored name without loading the set: a renamed
// key shows at once and the working settings stay as they are.
TEST_F(QualityListTest, EntriesDrawTheStoredNameWithoutLoadingTheSet) {
  WriteIniString(GetPrinterSectionName(context_), u"QualityList2Name", u"Photo prints", ini_.c_str());
  PaintSurface surface(200, 40);
  struct Case {
    UINT entry;
    UINT state;
    bool greyed;
    int background;
    const char16_t* name;
  } cases[] = {
      {2, 0, false, COLOR_WINDOW, u"Photo prints"},
      {1, ODS_SELECTED, false, COLOR_HIGHLIGHT, u"Set 1"},
      {0, 0, true, COLOR_BTNFACE, u"Set 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    list_->state = c.greyed ? 0x4 : 0;
    ClearDrawCalls();
    const RECT area{0, 0, 200, 40};
    DRAWITEMSTRUCT item = DrawItemOf(list_, c.entry, ODA_DRAWENTIRE, c.state, surface.dc, area, 135 + c.entry);
    EXPECT_EQ(Hook(page_, list_, WM_DRAWITEM, kQualityList, reinterpret_cast<LPARAM>(&item)), 1);
    const std::vector<DrawCall> texts = CallsNamed("DrawTextW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, c.name);
    EXPECT_GE(texts[0].rect.left, 50) << "right of the picture cell";
    EXPECT_EQ(surface.At(199, 39), GetSysColor(c.background));
    EXPECT_EQ(GetTextColor(surface.dc), GetSysColor(COLOR_MENUTEXT));
    // The set's picture lies centred in the cell (50 x 40): its sheet's
    // outline is black, grey while the list is greyed.
    EXPECT_EQ(surface.At(9 + 5, 4 + 30), c.greyed ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0)) << "the set's picture";
  }
  list_->state = 0;
  EXPECT_EQ(Get(items::tdmColorMatchingMode), 0u) << "no set was loaded";
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmUserSetName), u"Set 2") << "the last set saved";
}

// Choosing a set applies it and takes its identifier.
TEST_F(QualityListTest, ChoosingASetAppliesIt) {
  Heard().events.clear();
  SendMessageW(list_->window, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(Hook(page_, list_, WM_COMMAND, MAKEWPARAM(kQualityList, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list_->window)),
            1);
  EXPECT_EQ(Get(items::tdmColorMatchingMode), 1u);
  EXPECT_EQ(GetItemValueMapped(context_, items::tdmUserPrintMacro), 136u);
  EXPECT_EQ(Get(items::tdmUserPrintMacro), 33u);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmUserSetName), u"Set 1");
  EXPECT_EQ(Heard().EventsOf(kEventRepairProfileSelections), 1);

  // Action 310 selects the stored set in the list.
  Set(items::tdmUserPrintMacro, 34);
  Set(items::tdmUseUserMacro, 1);
  EXPECT_EQ(ColorProfileActions(context_, kActionShowQualitySet, nullptr), 1);
  EXPECT_EQ(ListSelection(list_->window), 2);
  EXPECT_EQ(Get(items::tdmColorMatchingMode), 2u) << "the set in use is applied";
}

// ---------------------------------------------------------------- the profile file dialog

// The classic dialog's OK: the typed name joins the folder the list shows
// (within the dialog's buffers) and must be a profile of this family.
TEST_F(ColourProfilePagesTest, TheClassicProfileDialogChecksTheJoinedPath) {
  UsePages({TestPage{7001, {}, kFileDialogColorProfile}});
  CreateDirectoryW(u"C:\\profiles", nullptr);
  // A profile of no tags: the 128-byte header (declaring 132 bytes) and
  // the tag count.
  std::string header(132, '\0');
  header[3] = static_cast<char>(132);
  for (const auto& [at, text] : std::vector<std::pair<size_t, const char*>>{
           {4, "TQDX"}, {12, "prtr"}, {16, "RGB "}, {20, "XYZ "}, {36, "acsp"}, {48, "ORVX"}}) {
    header.replace(at, 4, text, 4);
  }
  for (const char16_t* name : {u"C:\\profiles\\good.qcm", u"C:\\profiles\\short.qcm"}) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const DWORD size = std::u16string_view(name).ends_with(u"good.qcm") ? 132 : 50;
    WriteFile(file, header.data(), size, &written, nullptr);
    CloseHandle(file);
  }

  // A stand-in for the classic dialog: the file-name edit and the folder
  // list, with the dialog record as its user data.
  HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  HWND name = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 100, 20, dialog,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFileNameEdit)), nullptr, nullptr);
  HWND folders = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD, 0, 30, 100, 100, dialog,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFolderList)), nullptr, nullptr);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(folders, nullptr);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lCustData = reinterpret_cast<LPARAM>(context_);
  ofn.lpTemplateName = MAKEINTRESOURCEW(7001);
  EXPECT_EQ(ColorProfileFileDialogHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ofn)), 1u);
  auto use_folders = [&](const std::vector<std::u16string>& entries) {
    SendMessageW(folders, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& entry : entries) {
      SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    SendMessageW(folders, LB_SETCURSEL, entries.size() - 1, 0);
  };

  const std::u16string long_folder(400, u'f');
  struct Case {
    const char* what;
    std::vector<std::u16string> folders;
    const char16_t* typed;
    UINT_PTR answer;  // 0: the dialog takes the name
    bool refused;     // message 10077
  } cases[] = {
      {"a profile below the shown folder", {u"C:\\", u"profiles"}, u"good.qcm", 0, false},
      {"from the drive's root", {u"C:\\", u"other"}, u"\\profiles\\good.qcm", 0, false},
      {"a full path", {u"d:\\"}, u"C:\\profiles\\good.qcm", 0, false},
      {"a file too short for the header", {u"C:\\", u"profiles"}, u"short.qcm", 1, true},
      {"a missing file", {u"C:\\", u"profiles"}, u"none.qcm", 1, true},
      {"a pattern", {u"C:\\", u"profiles"}, u"*.qcm", 0, false},
      {"folders beyond the buffers", {u"C:\\", long_folder, long_folder, long_folder}, u"good.qcm", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_folders(c.folders);
    SetWindowTextW(name, c.typed);
    context_->state->engine.dialog_result = 0;
    const size_t boxes = Boxes();
    EXPECT_EQ(ColorProfileFileDialogHook(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0), c.answer);
    ASSERT_EQ(Boxes(), boxes + (c.refused ? 1 : 0));
    if (c.refused) {
      EXPECT_EQ(ui::MessageBoxes().back().text, Text(10077));
    }
    EXPECT_EQ(context_->state->engine.dialog_result, c.answer == 0 && std::u16string_view(c.typed) != u"*.qcm" ? 1 : 0);
  }

  // Cancel takes the acceptance back; the Explorer form's file-OK sets it
  // (the model has feature 17); other notifications and help are taken.
  context_->state->engine.dialog_result = 1;
  EXPECT_EQ(ColorProfileFileDialogHook(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0), 0u);
  EXPECT_EQ(context_->state->engine.dialog_result, 0);
  ASSERT_NE(HasModelFeature(17), 0);
  NMHDR notify{dialog, 0, static_cast<UINT>(CDN_FILEOK)};
  EXPECT_EQ(ColorProfileFileDialogHook(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)), 0u);
  EXPECT_EQ(context_->state->engine.dialog_result, 1);
  notify.code = static_cast<UINT>(CDN_FILEOK) + 1;
  EXPECT_EQ(ColorProfileFileDialogHook(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)), 1u);
  EXPECT_EQ(ColorProfileFileDialogHook(dialog, WM_HELP, 0, 0), 1u);
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace tqdx::test

// The setting-limitation pages: page 4031 shows the locked values and the
// current preset's texts, keeps the resolution and all-N-up-kinds flags in
// step with their boxes, refreshes the N-up text after the default button,
// opens the status page from its status button and confirms the locks only
// through its message's OK; page 4032 composes its summary when the list
// paints. A locked settings-package export takes
// the lock marks out of the package's files through the module's events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/services/settings_summary.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/admin_locks.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/core/registry_values.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/entry/settings_packages.h"
#include "code64/ui64/pages/limitation_pages.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

constexpr uint16_t kLimitationPage = 4031;
constexpr uint16_t kStatusPage = 4032;

class LimitationPagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    // The data root holds the settings ini.
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetConfiguredDataRoot(root, MAX_PATH, context_), 0);
    root_ = root;
    CreateDirectoryW(root, nullptr);
  }
  void TearDown() override {
    FeaturePageTest::TearDown();
  }

  std::u16string Shown(uint16_t control_id) {
    WCHAR text[1025] = {};
    GetDlgItemTextW(Page(kLimitationPage)->window, control_id, text, 1025);
    return text;
  }
  std::u16string String(UINT id) {
    WCHAR text[1025] = {};
    LoadResourceString(context_, id, text, 1025, 0);
    return text;
  }
  std::u16string TextOf(ItemNumber item) { return GetItemTextByNumber(context_, item); }
  std::u16string root_;

  INT_PTR RunLimitationPage() {
    const INT_PTR answer = RunSubDialog(context_, kSubDialogModal, kLimitationPage, nullptr);
    EXPECT_EQ(ui::Failure(), "");
    return answer;
  }
};

// The value texts name the working copies as values of their settings
// (through the settings' value maps, an unmapped value naming its string
// itself); the current preset's name and comment come from the settings
// ini, and without a current preset both are emptied.
TEST_F(LimitationPagesTest, PageShowsTheLockedValuesAndThePresetTexts) {
  const std::u16string ini = GetSettingsIniPath(context_);
  const std::u16string section = GetPrinterSectionName(context_);
  WriteIniString(section.c_str(), u"PresetList1Name", u"Office", ini.c_str());
  WriteIniString(section.c_str(), u"PresetList1Comment", u"Stapled", ini.c_str());
  Set(items::wdmLock001Info, 4);    // bypass tray
  Set(items::wdmLock002Info, 262);  // label media
  Set(items::wdmLock006Info, 1);    // print type 1, secure print: string 13352
  Set(items::wdmLock008Info, 2);    // colour, named by the value map of dmColor: string 13737
  Set(items::wdmLock003Info, 3);    // nine pages per sheet, named by the kind's map: string 15403
  Set(items::tdmLock000InfoBitNupKindAll, 0);
  SetMapped(items::tdmPresetNo, 120);

  ui::Run([&] {
    EXPECT_EQ(Shown(3142), u"Bypass tray");
    EXPECT_EQ(Shown(3146), String(2209));
    EXPECT_EQ(Shown(3144), String(13352));
    EXPECT_EQ(Shown(3154), String(13737));
    EXPECT_EQ(Shown(3150), String(15403));
    EXPECT_EQ(TextOf(items::wdmPresetName), u"Office");
    EXPECT_EQ(TextOf(items::wdmPresetComment), u"Stapled");
  });
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(RunLimitationPage(), IDCANCEL);

  SetMapped(items::tdmPresetNo, 118);
  SetItemTextByNumber(context_, items::wdmPresetName, u"Stale");
  ui::Run([&] {
    EXPECT_EQ(TextOf(items::wdmPresetName), u"");
    EXPECT_EQ(TextOf(items::wdmPresetComment), u"");
  });
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(RunLimitationPage(), IDCANCEL);
}

// OK asks message 12034 (warning, OK and Cancel, captioned with the
// printer name): Cancel keeps the page open with nothing confirmed; OK
// copies the locked resolution into its working copy and sets the flag
// that makes the device sheet's apply carry the locks.
TEST_F(LimitationPagesTest, OnlyTheMessagesOkConfirmsTheLocks) {
  Set(items::tdmLockDstResolutionBoth, 4);
  Set(items::wdmLock007Info, 0);
  context_->state->engine.lock_changed = 0;
  const size_t boxes = Boxes();

  ui::Click(ui::Control(IDOK));
  ui::Click(ui::Control(IDCANCEL));
  ui::Run([&] {
    EXPECT_EQ(Boxes(), boxes + 1);
    EXPECT_TRUE(IsWindow(Page(kLimitationPage)->window)) << "the page stays open";
    EXPECT_EQ(context_->state->engine.lock_changed, 0);
    EXPECT_EQ(Get(items::wdmLock007Info), 0u);
  });
  ui::Click(ui::Control(IDOK));
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(RunLimitationPage(), IDOK);

  ASSERT_EQ(Boxes(), boxes + 2);
  const ui::MessageBoxRecord box = ui::MessageBoxes().back();
  EXPECT_EQ(box.text, String(12034));
  EXPECT_FALSE(box.text.empty());
  EXPECT_EQ(box.caption, std::u16string(GetPrinterName(context_)));
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
  EXPECT_EQ(context_->state->engine.lock_changed, 1);
  EXPECT_EQ(Get(items::wdmLock007Info), 4u);
}

// The resolution flag follows its box; the all-kinds box turns its flag
// over and the N-up text shows either the values of the N-up kind list
// that the rules allow, one per line, or the locked kind.
TEST_F(LimitationPagesTest, BoxesDriveTheirFlagsAndTheNupText) {
  // The N-up kind list of page 1003 given the paper-source values, so that
  // one of them is refused: tray 3 is not installed.
  ASSERT_TRUE(BindDialogItems(context_));
  DialogItem* kinds = ControlOf(Page(1003), 2083);
  ASSERT_NE(kinds, nullptr);
  kinds->descriptor = FindItem(context_, items::dmDefaultSource);
  kinds->node = FindItemNode(context_, SymbolOf(items::dmDefaultSource));
  ASSERT_NE(kinds->node, nullptr);
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  Set(items::tdmLock000InfoBitResolution, 0);
  Set(items::tdmLock000InfoBitNupKindAll, 0);
  Set(items::wdmLock003Info, 3);

  ui::Click(ui::Control(3147));
  ui::Run([&] {
    EXPECT_EQ(Get(items::tdmLock000InfoBitResolution), 1u);
    EXPECT_EQ(IsDlgButtonChecked(Page(kLimitationPage)->window, 3147), static_cast<UINT>(BST_CHECKED));
  });
  ui::Click(ui::Control(3151));
  ui::Run([&] {
    EXPECT_EQ(Get(items::tdmLock000InfoBitNupKindAll), 1u);
    EXPECT_EQ(Shown(3150), u"Auto select\r\nTray 1\r\nTray 2\r\nBypass tray");
  });
  ui::Click(ui::Control(3151));
  ui::Run([&] {
    EXPECT_EQ(Get(items::tdmLock000InfoBitNupKindAll), 0u);
    EXPECT_EQ(Shown(3150), String(15403));
  });
  ui::Click(ui::Control(3147));
  ui::Run([&] {
    EXPECT_EQ(Get(items::tdmLock000InfoBitResolution), 0u);
    // The default button's command refreshes the N-up text.
    Set(items::wdmLock003Info, 5);
  });
  ui::Click(ui::Control(3158));
  ui::Run([&] { EXPECT_EQ(Shown(3150), String(5)); });
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(RunLimitationPage(), IDCANCEL);
}

// The status button opens the status page over the limitation page.
TEST_F(LimitationPagesTest, StatusButtonOpensTheStatusPage) {
  bool opened = false;
  ui::Click(ui::Control(3157));
  ui::Run([&] {
    const PageDescriptor* status = Page(kStatusPage);
    opened = status != nullptr && status->window != nullptr && IsWindow(status->window);
  });
  ui::Click(ui::Control(IDOK));
  // The status page's loop ends before the next step reaches the page.
  ui::RunUntilIdle();
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(RunLimitationPage(), IDCANCEL);
  EXPECT_TRUE(opened);
}

// The status page's list is composed when it paints: the settings whose
// lock is on, each named by its box on the limitation page, with the value
// the lock holds; a line of its own for none. The hook never answers, so
// the engine goes on painting.
TEST_F(LimitationPagesTest, StatusListNamesTheLockedSettingsWhenItPaints) {
  UsePages({{kStatusPage, {Control(3164, kTypeStatic), Control(3163, kTypeStatic)}}});
  PageDescriptor* page = Page(kStatusPage);
  OpenPage(page);
  DialogItem* control = ControlOf(page, 3164);
  auto painted = [&] {
    EXPECT_EQ(LimitationItemHook(context_, page, control, WM_PAINT, 0, 0, nullptr), 0);
    WCHAR text[512] = {};
    GetWindowTextW(control->window, text, 512);
    return std::u16string(text);
  };
  SetWindowTextW(control->window, u"stale");
  EXPECT_EQ(LimitationItemHook(context_, page, ControlOf(page, 3163), WM_PAINT, 0, 0, nullptr), 0);
  WCHAR text[16] = {};
  GetWindowTextW(control->window, text, 16);
  EXPECT_EQ(std::u16string(text), u"stale");
  EXPECT_EQ(painted(), u"No setting is locked.");

  // The media type held at plain paper's value and the duplex group:
  // only those two lines, whatever else the settings hold.
  Set(items::tdmLock000InfoBitMedia, 1);
  Set(items::wdmLock002Info, GetItemValue(context_, items::tdmMediaType));
  Set(items::tdmLock000InfoBitDuplex, 1);
  const std::u16string media = LockedValueName(context_, items::tdmMediaType, GetItemValue(context_, items::tdmMediaType));
  const std::u16string duplex = LockedValueName(context_, items::tdmDuplexType, GetItemValue(context_, items::tdmDuplexType));
  ASSERT_FALSE(media.empty());
  ASSERT_FALSE(duplex.empty());
  EXPECT_EQ(painted(), u"Media type: " + media + u"\r\nDuplex: " + duplex);
}

// A settings package exported while the media type is locked: its preset
// files keep the settings but not the lock marks, while the printer's own
// preset files keep both.
TEST_F(LimitationPagesTest, LockedPackageExportLeavesNoLockMarksInThePackage) {
  const std::u16string root = root_;
  CreateDirectoryW(u"C:\\data", nullptr);
  SaveAllCustomSizes(context_);
  const std::u16string section = GetPrinterSectionName(context_);
  const std::u16string language = GetLanguageSectionAlias(context_);
  std::vector<std::u16string> presets;
  for (int i = 0; i < 2; ++i) {
    presets.push_back(root + u"\\preset" + static_cast<char16_t>(u'0' + i) + u".qst");
    ASSERT_NE(SaveSettingFile(printer_, presets.back().c_str(), kSettingPresetItems, context_), 0);
    ASSERT_EQ(AppendPreset(context_, presets.back().c_str(), u"name", u"comment"), i);
  }
  Set(items::tdmLock000InfoBitMedia, 1);
  Set(items::tdmMediaType, 262);
  ASSERT_EQ(LimitationEvents(context_, 59, nullptr, nullptr), 1);
  for (const std::u16string& preset : presets) {
    WCHAR text[64] = {};
    ASSERT_TRUE(ReadIniStringIfPresent(section.c_str(), u"tdmMediaTypeLock", text, 64, preset.c_str()));
  }

  CreateDirectoryW((root + u"\\tqdx").c_str(), nullptr);
  const std::u16string folder = root + u"\\tqdx\\20240102030405lock";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::u16string backup = folder + u"\\QABCDEF1.qsb";
  ASSERT_NE(SaveSettingFile(printer_, backup.c_str(), kSettingUnderLanguage, context_), 0);
  WCHAR buffer[MAX_PATH] = {};
  backup.copy(buffer, backup.size());
  ASSERT_EQ(ExportSettingPackage(u"C:\\data\\locked.qst", buffer, context_), 1);

  for (const char16_t* name : {u"\\QABCDEF0.qsd", u"\\QABCDEF1.qsd"}) {
    const std::u16string file = folder + name;
    WCHAR text[64] = {};
    EXPECT_TRUE(ReadIniStringIfPresent(language.c_str(), u"tdmMediaType", text, 64, file.c_str()));
    EXPECT_EQ(std::u16string(text), u"262");
    EXPECT_FALSE(ReadIniStringIfPresent(language.c_str(), u"tdmMediaTypeLock", text, 64, file.c_str()));
  }
  for (const std::u16string& preset : presets) {
    WCHAR text[64] = {};
    EXPECT_TRUE(ReadIniStringIfPresent(section.c_str(), u"tdmMediaTypeLock", text, 64, preset.c_str()));
  }
}

}  // namespace
}  // namespace tqdx::test

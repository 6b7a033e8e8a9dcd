// Preset pruning and the one-time preset refresh: which presets go (a
// shipped default whose condition options fail, a preset whose settings
// raise the preset selector's alert), the merge with the default file's
// presets, the lists that stop pruning, the user's Cancel, and when the
// refresh runs.
#include "code64/ui64/entry/preset_pruning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "printer_data.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

constexpr char16_t kPrunePrinter[] = u"Prune Printer";

// Rules added to the model's description: the condition options (the
// first value is excluded with two copies) and an alert of the preset
// selector that more than 50 copies raise.
constexpr char kPruningRules[] =
    "*Judge 28=TwoCopies: ZKP_dmCopies == 2\n"
    "*Judge 29=ManyCopies: ZKP_dmCopies > 50\n"
    "*Item 40=OptionRule: { { DMTTOPTION_1 TwoCopies NULL NULL } }\n"
    "*Alert 5=PresetAlert: { ManyCopies ZKP_ScaleIllegalMessage MB_ICONSTOP MB_OK AlertOkApply NULL }\n"
    "*Exclusive: {\n"
    "  { ZKP_ConditionOption NULL NULL OptionRule NULL NULL NULL NULL }\n"
    "  { ZKP_tdmPresetNo NULL NULL NULL PresetAlert NULL NULL NULL }\n"
    "}\n"
    "*OpenUI *ZKP_tdmPresetNo: PickOne\n"
    "*ZKP_tdmPresetNo TDMPRESETNO_CURRENT: \"current\"\n"
    "*ZKP_tdmPresetNo TDMPRESETNO_0: \"first\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_ConditionOption: PickOne\n"
    "*ZKP_ConditionOption DMTTOPTION_1: \"a\"\n"
    "*ZKP_ConditionOption DMTTOPTION_2: \"b\"\n"
    "*CloseUI\n";

// A condition that holds with one copy, and one that fails.
constexpr char kConditionHolds[] = "!DMTTOPTION_1";
constexpr char kConditionFails[] = "DMTTOPTION_1";

class PresetPruningTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    ResetEnvironmentCaches();
    std::ifstream in(ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    const size_t at = description.find("*Exclusive: { { ZKP_ConvertDevmode");
    ASSERT_NE(at, std::string::npos);
    description.insert(at, kPruningRules);
    description_ = root() + "/prune.TDD";
    std::ofstream(description_, std::ios::binary) << description;
    prune_printer_ = testkit::InstallPrinterWithDescription(kPrunePrinter, u"Prune Driver", u"PRUNE.TDD", description_);
    ASSERT_NE(prune_printer_, nullptr);
    ctx_ = Open(prune_printer_);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->description, nullptr);
  }
  void TearDown() override {
    standin::SetVersionSettings({});
    ResetEnvironmentCaches();
    SheetTest::TearDown();
  }

  // The folder of the context's settings ini, made.
  std::u16string Root(DriverContext* context) {
    std::u16string ini = GetSettingsIniPath(context);
    std::u16string folder = ini.substr(0, ini.rfind(u'\\'));
    std::filesystem::create_directories(HostPath(folder));
    return folder;
  }
  void AppendText(const std::u16string& path, const std::string& text) {
    std::ofstream(HostPath(path), std::ios::binary | std::ios::app) << text;
  }
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

  // A preset file saved from the context's settings with this many copies
  // (the working settings are left as they were).
  void SavePresetFile(DriverContext* context, const std::u16string& path, int copies) {
    const ItemValue kept = GetItemValue(context, items::dmCopies);
    SetItemValue(context, items::dmCopies, static_cast<ItemValue>(copies));
    ASSERT_NE(SaveSettingFile(context->printer, path.c_str(), kSettingPresetItems, context), 0);
    SetItemValue(context, items::dmCopies, kept);
  }
  void SetCondition(const std::u16string& path, const char* condition) {
    AppendText(path, std::string("[condition]\r\nConditionOption0_0=") + condition + "\r\n");
  }

  // The default setting file of the printer lists DEF1, DEF2 and DEF4 (the
  // list's data files, which carry no conditions); the printer holds the
  // shipped defaults DEF1 (fits), DEF2 (its conditions fail) and DEF3 (the
  // same conditions, an upper-case extension), a preset of 99 copies, one
  // of three copies and one without an extension.
  void PrepareList(DriverContext* context) {
    const std::u16string root = Root(context);
    const std::u16string ini = GetSettingsIniPath(context);
    const std::u16string section = GetPrinterSectionName(context);
    const std::u16string language = GetLanguageSectionAlias(context);
    const std::u16string list = root + u"\\default.qst";
    DeleteFileW(list.c_str());
    WriteIniString(section.c_str(), u"DefaultQst", list.c_str(), ini.c_str());
    WriteIniString(language.c_str(), u"NumDeficonfiles", u"3", list.c_str());
    const char16_t* listed[] = {u"DEF1", u"DEF2", u"DEF4"};
    for (int i = 0; i < 3; ++i) {
      const std::u16string key = u"Deficonfiles" + std::u16string(1, static_cast<char16_t>(u'1' + i));
      const std::u16string file = root + u"\\" + listed[i] + u".qsd";
      WriteIniString(language.c_str(), key.c_str(), file.c_str(), list.c_str());
      DeleteFileW(file.c_str());
      WriteIniString(language.c_str(), u"setname", (std::u16string(u"Default ") + listed[i]).c_str(), file.c_str());
    }

    ClearPresetList(context);
    struct Entry {
      const char16_t* file;
      const char* condition;  // null: none
      int copies;             // 0: no settings in the file
    };
    const Entry entries[] = {
        {u"DEF1.qsr", kConditionHolds, 0}, {u"DEF2.qsr", kConditionFails, 0}, {u"DEF3.QSR", kConditionFails, 3},
        {u"user0001.qst", nullptr, 99},    {u"user0002.qst", nullptr, 3},     {u"plain", nullptr, 0},
    };
    for (const Entry& entry : entries) {
      const std::u16string path = root + u"\\" + entry.file;
      DeleteFileW(path.c_str());
      if (entry.copies != 0) SavePresetFile(context, path, entry.copies);
      if (entry.condition != nullptr) SetCondition(path, entry.condition);
      ASSERT_GE(AppendPreset(context, path.c_str(), (std::u16string(u"Preset ") + entry.file).c_str(), u""), 0);
    }
  }

  // The file names of the presets, in list order.
  static std::vector<std::string> PresetFiles(DriverContext* context) {
    std::vector<std::string> files;
    for (const PresetEntry& entry : ListPresets(context)) files.push_back(Narrow(FindFileNamePart(entry.path.c_str())));
    return files;
  }
  // The refresh is marked done in the settings ini and in printer data.
  static bool IsMarkedDone(DriverContext* context) {
    return IsMarkedInIni(context) && IsMarkedInPrinterData(context);
  }
  static bool IsMarkedInIni(DriverContext* context) {
    return ReadIniInt(GetPrinterSectionName(context), u"PresetRefresh", 0, GetSettingsIniPath(context)) == 1;
  }
  static bool IsMarkedInPrinterData(DriverContext* context) {
    return PrinterDataNumber(context->printer, u"PresetRefresh") == 1u;
  }

  std::string description_;
  HANDLE prune_printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
};

const std::vector<std::string> kUnpruned = {"DEF1.qsr", "DEF2.qsr", "DEF3.QSR", "user0001.qst", "user0002.qst",
                                            "plain"};
// DEF2 goes by its conditions (and is not added again from the list: it is
// a duplicate of its own record), the 99 copies by the alert; the upper-case
// "QSR" was tried by a load, not by its conditions; DEF4 comes from the list.
const std::vector<std::string> kPruned = {"DEF1.qsr", "DEF3.QSR", "user0002.qst", "plain", "DEF4.qsr"};

TEST_F(PresetPruningTest, PresetsThatNoLongerFitGoAndTheDefaultsAreMergedBack) {
  PrepareList(ctx_);
  ASSERT_EQ(PresetFiles(ctx_), kUnpruned);
  EXPECT_EQ(PrunePresetList(ctx_, 0), 1);
  EXPECT_EQ(PresetFiles(ctx_), kPruned);
  const std::vector<PresetEntry> presets = ListPresets(ctx_);
  ASSERT_EQ(presets.size(), kPruned.size());
  EXPECT_EQ(presets[2].name, u"Preset user0002.qst");
  EXPECT_EQ(presets[4].name, u"Default DEF4");
  // The trial loads left the working settings as they were, and nothing
  // was asked.
  EXPECT_EQ(GetItemValue(ctx_, items::dmCopies), 1u);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(PresetPruningTest, TheTrialLoadJudgesAPresetByThePresetSelectorsAlert) {
  const std::u16string root = Root(ctx_);
  struct Case {
    const char* what;
    const char16_t* file;
    int copies;  // 0: no settings in the file
    int32_t usable;
  };
  const Case cases[] = {
      {"settings that raise the alert", u"many.qst", 99, 0},
      {"settings that do not", u"few.qst", 3, 1},
      {"a file without settings", u"empty.qst", 0, 1},
      {"a file outside the driver's folders", u"C:\\Elsewhere\\many.qst", 99, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path = c.file[1] == u':' ? std::u16string(c.file) : root + u"\\" + c.file;
    std::filesystem::create_directories(HostPath(path.substr(0, path.rfind(u'\\'))));
    if (c.copies != 0) SavePresetFile(ctx_, path, c.copies);
    SetItemValue(ctx_, items::dmCopies, 4);
    const std::vector<uint8_t> before(ctx_->devmode, ctx_->devmode + GetDevmodeBufferSize());
    EXPECT_EQ(IsPresetFileUsable(path.c_str(), ctx_), c.usable);
    EXPECT_TRUE(std::vector<uint8_t>(ctx_->devmode, ctx_->devmode + GetDevmodeBufferSize()) == before);
  }
}

// A default list that cannot be read whole stops pruning before anything
// changes.
TEST_F(PresetPruningTest, AListThatCannotBeReadWholeChangesNothing) {
  const std::u16string root = Root(ctx_);
  const std::u16string ini = GetSettingsIniPath(ctx_);
  const std::u16string section = GetPrinterSectionName(ctx_);
  const std::u16string language = GetLanguageSectionAlias(ctx_);
  const std::u16string list = root + u"\\default.qst";
  struct Case {
    const char* what;
    const char16_t* key;
    const char16_t* value;  // null: the key removed
    const char16_t* section;
  };
  const Case cases[] = {
      {"an empty second entry", u"Deficonfiles2", u"", nullptr},
      {"an entry outside the driver's folders", u"Deficonfiles2", u"C:\\Elsewhere\\DEF2.qsd", nullptr},
      {"no list", u"NumDeficonfiles", nullptr, nullptr},
      {"no default setting file", u"DefaultQst", nullptr, section.c_str()},
      {"a default setting file outside the driver's folders", u"DefaultQst", u"C:\\Elsewhere\\default.qst",
       section.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareList(ctx_);
    const std::u16string file = c.section != nullptr ? ini : list;
    WriteIniString(c.section != nullptr ? c.section : language.c_str(), c.key, c.value, file.c_str());
    EXPECT_EQ(PrunePresetList(ctx_, 0), 0);
    EXPECT_EQ(PresetFiles(ctx_), kUnpruned);
  }
}

// Sixteen presets that all stay leave no room for the default presets.
TEST_F(PresetPruningTest, SixteenPresetsThatStayTakeNoDefaultBack) {
  PrepareList(ctx_);
  const std::u16string root = Root(ctx_);
  ClearPresetList(ctx_);
  std::vector<std::string> expected;
  for (int i = 0; i < 16; ++i) {
    const std::u16string name = u"kept" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    ASSERT_EQ(AppendPreset(ctx_, (root + u"\\" + name).c_str(), name.c_str(), u""), i);
    expected.push_back(Narrow(name));
  }
  EXPECT_EQ(PrunePresetList(ctx_, 0), 1);
  EXPECT_EQ(PresetFiles(ctx_), expected);
}

// With the question allowed, the user's Cancel keeps the list. The
// question comes through the message boxes the interface DLL registers.
TEST_F(PresetPruningTest, TheUsersCancelKeepsTheList) {
  RegisterDriverMessageHandler();
  struct Unregister {
    ~Unregister() {
      SetWarningMessageHandler(nullptr);
      SetQuestionMessageHandler(nullptr);
    }
  } unregister;
  PrepareList(ctx_);
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(PrunePresetList(ctx_, 1), 0);
  EXPECT_EQ(ui::Failure(), "");
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(ui::MessageBoxes().back().type & 0xF, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_EQ(PresetFiles(ctx_), kUnpruned);

  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(PrunePresetList(ctx_, 1), 1);
  EXPECT_EQ(PresetFiles(ctx_), kPruned);
  EXPECT_EQ(Boxes(), 2u);
}

// ---------------------------------------------------------------- the one-time refresh

TEST_F(PresetPruningTest, TheRefreshRunsOnceWhereItsModeAllowsIt) {
  struct Case {
    const char* what;
    int32_t mode;
    const char16_t* pack_done;  // "PackInstallDone"; null: absent
    ItemValue bidirect;         // a bidirectional query result is present
    bool done_before;
    bool pruned;
    size_t boxes;               // message 7004 shown
  };
  const Case cases[] = {
      {"a commit", kPresetRefreshCommit, nullptr, 0, false, true, 0},
      {"a commit once the refresh ran", kPresetRefreshCommit, nullptr, 0, true, false, 0},
      {"the device sheet", kPresetRefreshDeviceSheet, nullptr, 0, false, true, 1},
      {"the device sheet after a package installation", kPresetRefreshDeviceSheet, u"1", 0, false, false, 0},
      {"the document sheet with a query result", kPresetRefreshAsk, nullptr, 1, false, true, 0},
      {"the document sheet after a package installation", kPresetRefreshAsk, u"1", 0, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareList(ctx_);
    const std::u16string section = GetPrinterSectionName(ctx_);
    const WCHAR* ini = GetSettingsIniPath(ctx_);
    WriteIniString(section.c_str(), u"PackInstallDone", c.pack_done, ini);
    WriteIniString(section.c_str(), u"PresetRefresh", c.done_before ? u"1" : u"0", ini);
    std::u16string value_name = u"PresetRefresh";
    DeletePrinterDataW(ctx_->printer, value_name.data());
    SetItemValue(ctx_, items::tdmBiDirect, c.bidirect);
    const size_t boxes = Boxes();

    EXPECT_EQ(RunPresetRefreshOnce(ctx_, c.mode), 1);
    EXPECT_EQ(PresetFiles(ctx_), c.pruned ? kPruned : kUnpruned);
    EXPECT_EQ(IsMarkedInIni(ctx_), c.pruned || c.done_before);
    EXPECT_EQ(IsMarkedInPrinterData(ctx_), c.pruned);
    EXPECT_EQ(Boxes() - boxes, c.boxes);
  }
}

// The document sheet's refresh first tells the user and shows page 1011 on
// its own (its Cancel hidden) to confirm the installable options; a page
// that was not confirmed neither prunes nor marks the refresh done, so it
// is offered again at the next open; a confirmed one prunes.
TEST_F(PresetPruningTest, TheDocumentSheetPrunesOnlyOnceThePageIsConfirmed) {
  PrepareList(ctx_);
  WriteIniString(GetPrinterSectionName(ctx_), u"PresetRefresh", u"0", GetSettingsIniPath(ctx_));
  ctx_->state->engine.dialog_result = 1;  // left by an earlier dialog
  bool flagged = false;
  ui::Run([&] { flagged = ctx_->state->install.preset_refresh_page == 1; });
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    const size_t boxes = Boxes();
    EXPECT_EQ(RunPresetRefreshOnce(ctx_, kPresetRefreshAsk), 1);
    EXPECT_EQ(ui::Failure(), "");
    ASSERT_EQ(Boxes() - boxes, 1u);
    EXPECT_EQ(ui::MessageBoxes().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(ctx_->state->install.preset_refresh_page, 0);
    EXPECT_EQ(PresetFiles(ctx_), kUnpruned);
    EXPECT_FALSE(IsMarkedInIni(ctx_));
    EXPECT_FALSE(IsMarkedInPrinterData(ctx_));
  }
  EXPECT_TRUE(flagged);

  // Confirmed: the box is answered, then the page's OK pressed.
  flagged = false;
  ui::Click(ui::Control(IDOK));
  ui::Run([&] { flagged = ctx_->state->install.preset_refresh_page == 1; });
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(RunPresetRefreshOnce(ctx_, kPresetRefreshAsk), 1);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_TRUE(flagged);
  EXPECT_EQ(ctx_->state->install.preset_refresh_page, 0);
  EXPECT_EQ(PresetFiles(ctx_), kPruned);
  EXPECT_TRUE(IsMarkedInIni(ctx_));
  EXPECT_TRUE(IsMarkedInPrinterData(ctx_));
}

// The page refresh hides Cancel of page 1011 while the refresh shows it.
TEST_F(PresetPruningTest, ThePageShownForTheRefreshHasNoCancel) {
  UsePages({{1011, {Control(IDCANCEL, kTypeStatic)}}});
  PageDescriptor* page = Page(1011);
  BindDialogItems(context_);
  OpenPage(page);
  DialogItem* cancel = ControlOf(page, IDCANCEL);
  for (const uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{flag});
    cancel->state = 0;
    context_->state->install.preset_refresh_page = flag;
    RefreshPageControls(context_, page, 1);
    EXPECT_EQ((GetWindowLongW(cancel->window, GWL_STYLE) & WS_VISIBLE) != 0, flag == 0);
  }
}

// On a terminal server only a commit prunes: opening a sheet never does.
TEST_F(PresetPruningTest, OnATerminalServerOnlyACommitPrunes) {
  standin::SetVersionSettings({5, 1, 2600, VER_NT_WORKSTATION, VER_SUITE_TERMINAL});
  ResetEnvironmentCaches();
  HANDLE printer = nullptr;
  std::u16string name = kPrunePrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  DriverContext* context = Open(printer);
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(IsSharedEnvironment(printer), 1);
  for (const int32_t mode : {kPresetRefreshAsk, kPresetRefreshDeviceSheet, kPresetRefreshCommit}) {
    SCOPED_TRACE(mode);
    PrepareList(context);
    WriteIniString(GetPrinterSectionName(context), u"PresetRefresh", u"0", GetSettingsIniPath(context));
    EXPECT_EQ(RunPresetRefreshOnce(context, mode), 1);
    EXPECT_EQ(PresetFiles(context), mode == kPresetRefreshCommit ? kPruned : kUnpruned);
  }
  EXPECT_EQ(Boxes(), 0u);
}

}  // namespace
}  // namespace tqdx::test

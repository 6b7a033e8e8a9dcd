// The general dialogs' pages: the character filters of typed and pasted
// text, the OK steps of the print-type, authentication, user-code,
// hidden-functions and disk-limit dialogs, the network key's apply, the
// buttons, choices and labels
// of the initial-settings page, the paper choices of the preset and basic
// pages, the finishing page's default button, the version dialog's summary
// and the perfect-binding dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "code64/common/core/environment.h"
#include "code64/common/services/general_dialogs.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/services/settings_summary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/ui64/pages/general_dialog_pages.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "item_numbers.h"
#include "feature_page_fixture.h"
#include "job_control_plugin.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

constexpr uint16_t kAuthUserName = 3003;
constexpr uint16_t kAuthPassword = 3006;
constexpr uint16_t kPopupUserName = 3370;
constexpr uint16_t kPopupPassword = 3373;
constexpr uint16_t kBillingCode = 3235;
constexpr uint16_t kPopupBillingCode = 3367;
constexpr uint16_t kOwner = 2423;
constexpr uint16_t kMergeFileName = 2243;
constexpr uint16_t kUserId = 2241;
constexpr uint16_t kNetworkKey = 2988;

// A re-entry of a secret: the text typed again, how its dialog closes, the
// answer the outer OK gets and the message boxes shown.
struct ReentryCase {
  const char16_t* reentered;
  UINT closing;
  LONG_PTR answer;
  size_t boxes;
};

// Typed characters: the classes of each control. This model has the wide
// input characters and the strict billing code.
TEST(GeneralDialogFilters, TypedCharactersFollowTheControlsClass) {
  const struct {
    uint16_t page;
    uint16_t control;
    uint32_t character;
    bool refused;
  } cases[] = {
      {kPageAuthentication, kAuthUserName, 0x00E9, false},   // é typed
      {kPageAuthentication, kAuthUserName, '"', true},
      {kPageAuthentication, kAuthUserName, ':', false},
      {kPageAuthentication, kAuthUserName, 0x08, false},
      {kPageAuthentication, kAuthUserName, 0x1F, true},
      {kPageAuthentication, kAuthUserName, 0x0100, true},
      {kPageAuthentication, kAuthPassword, '"', false},
      {kPageAuthentication, kAuthPassword, 0x0100, true},
      {kPagePopupAuthentication, kPopupUserName, 0x00E9, false},
      {kPagePopupAuthentication, kPopupPassword, 0x07, true},
      {kPagePasswordReentry, 2996, 0x00FF, false},
      {kPageAdvanced, kNetworkKey, '~', false},
      {kPageAdvanced, kNetworkKey, 0x00E9, true},
      {kPageNetworkKeyReentry, 2999, 0x7F, true},
      {kPagePrintType, kOwner, '"', true},
      {kPagePrintType, kOwner, 0x00E9, false},
      {kPagePrintType, kMergeFileName, '"', true},
      {kPagePrintType, 3107, '"', true},
      {kPagePrintType, kBillingCode, '-', false},
      {kPagePrintType, kBillingCode, 0x7F, false},
      {kPagePrintType, kBillingCode, 0x08, false},
      {kPagePrintType, kBillingCode, 'z', false},
      {kPagePrintType, kBillingCode, '_', true},
      {kPagePrintType, kBillingCode, ' ', true},
      {kPagePrintType, kBillingCode, 0x00E9, true},
      {kPagePopupBillingCode, kPopupBillingCode, '7', false},
      {kPagePopupBillingCode, kPopupBillingCode, '.', true},
      // Controls and pages without a filter take everything.
      {kPagePrintType, kUserId, '"', false},
      {1001, kAuthUserName, '"', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTypedCharRefused(c.page, c.control, c.character), c.refused)
        << c.page << " " << c.control << " " << c.character;
  }
}

// Pasted text is judged on its 8-bit form up to the control's byte limit;
// bytes 128-255 fail the class checks, the quote-only checks let them pass.
TEST(GeneralDialogFilters, PastedTextIsJudgedWholeOnItsAnsiBytes) {
  const struct {
    uint16_t page;
    uint16_t control;
    std::string text;
    bool refused;
  } cases[] = {
      {kPageAuthentication, kAuthUserName, "user", false},
      {kPageAuthentication, kAuthUserName, "ren\xE9", true},  // é pasted
      {kPageAuthentication, kAuthUserName, "a\"b", true},
      {kPageAuthentication, kAuthUserName, std::string(128, 'x') + "\"", false},  // past the 128 bytes
      {kPageAuthentication, kAuthPassword, "secret", true},  // never into a password
      {kPagePopupAuthentication, kPopupUserName, "\xE9", true},
      {kPagePopupAuthentication, kPopupPassword, "x", true},
      {kPagePrintType, kUserId, "AB12cd90", false},
      {kPagePrintType, kUserId, "AB-1", true},
      {kPagePrintType, kUserId, "ABCDEFGH-", false},  // the ninth byte is not looked at
      {kPageInit, kUserId, "a b", true},
      {kPagePrintType, kOwner, "Ren\xE9 \x81\x40", false},
      {kPagePrintType, kOwner, "say \"hi\"", true},
      {kPagePrintType, kOwner, std::string(16, 'o') + "\"", false},
      {kPagePrintType, 2532, std::string(16, 'o') + "\"", true},  // 17 bytes
      {kPagePrintType, kMergeFileName, std::string(64, 'm') + "\"", true},
      {kPagePrintType, 2245, "1234", true},
      {kPagePrintType, kBillingCode, "AB-12", false},
      {kPagePrintType, kBillingCode, "AB_12", true},
      {kPagePrintType, kBillingCode, "\xE9", true},
      {kPagePopupBillingCode, kPopupBillingCode, "x-9", false},
      {kPagePopupBillingCode, kPopupBillingCode, "x 9", true},
      {kPageDiskLimit, kControlDiskLimit, "100", true},
      {kPageAdvanced, kNetworkKey, "key", true},
      {kPagePasswordReentry, 2996, "\xE9", false},  // no paste rule
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPasteRefused(c.page, c.control, c.text.c_str(), c.text.size() + 1), c.refused)
        << c.page << " " << c.control << " " << c.text;
  }
  // The text's end comes first when the block is shorter than the limit.
  EXPECT_FALSE(IsPasteRefused(kPageAuthentication, kAuthUserName, "ab\"", 2));
  EXPECT_FALSE(IsPasteRefused(kPageAuthentication, kAuthUserName, nullptr, 0));
}

TEST(GeneralDialogMergeFolder, PrefixesBecomeTheWindowsDirectoryOrItsDrive) {
  const struct {
    const char16_t* setting;
    const char16_t* folder;  // null: refused
  } cases[] = {
      {u"<OSDRIVE>\\jobs", u"C:\\jobs"},
      {u"<OS>\\Temp\\Qmp", u"C:\\Windows\\Temp\\Qmp"},
      {u"D:\\merge", u"D:\\merge"},
      {u"<osdrive>\\x", u"<osdrive>\\x"},  // the prefixes are matched as written
  };
  for (const auto& c : cases) {
    WCHAR folder[MAX_PATH] = {};
    ASSERT_TRUE(ExpandJobMergeFolder(c.setting, u"C:\\Windows", folder, MAX_PATH)) << std::u16string(c.setting).size();
    EXPECT_EQ(std::u16string(folder), c.folder);
  }
  // A folder that does not fit is refused and nothing is written.
  WCHAR small[8] = {u'z', 0};
  EXPECT_FALSE(ExpandJobMergeFolder(u"<OS>\\Temp", u"C:\\Windows", small, 8));
  EXPECT_EQ(small[0], u'z');
  const std::u16string long_setting = u"<OS>\\" + std::u16string(MAX_PATH, u'a');
  WCHAR folder[MAX_PATH] = {};
  EXPECT_FALSE(ExpandJobMergeFolder(long_setting.c_str(), u"C:\\Windows", folder, MAX_PATH));
}

class GeneralDialogPagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
  }
  void TearDown() override {
    FeaturePageTest::TearDown();
  }
  LONG_PTR Hook(PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam) {
    return GeneralDialogItemHook(context_, page, control, message, wparam, 0, nullptr);
  }
  static void PutOnClipboard(const std::u16string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    auto* block = static_cast<char16_t*>(GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(char16_t)));
    ASSERT_NE(block, nullptr);
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = 0;
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  }
  // The string of the language module.
  std::u16string String(UINT id) {
    WCHAR text[1025] = {};
    LoadResourceString(context_, id, text, 1025, 0);
    return text;
  }
  static std::u16string WindowText(HWND window) {
    WCHAR text[1025] = {};
    GetWindowTextW(window, text, 1025);
    return text;
  }
  // The data root, which holds the settings ini.
  void MakeDataRoot() {
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetConfiguredDataRoot(root, MAX_PATH, context_), 0);
    CreateDirectoryW(root, nullptr);
  }
  // A click on a button and a selection change of a list, as commands.
  static WPARAM Clicked(uint16_t id) { return MAKEWPARAM(id, BN_CLICKED); }
  static WPARAM Chosen(uint16_t id) { return MAKEWPARAM(id, CBN_SELCHANGE); }
  // Selects the first entry of the combo whose value is not `value`.
  static void SelectOtherThan(DialogItem* combo, ItemValue value) {
    const std::vector<LRESULT> entries = ComboData(combo->window);
    const auto other = std::find_if(entries.begin(), entries.end(),
                                    [value](LRESULT data) { return static_cast<ItemValue>(data) != value; });
    ASSERT_NE(other, entries.end()) << "control " << combo->control_id;
    SendMessageW(combo->window, CB_SETCURSEL, static_cast<WPARAM>(other - entries.begin()), 0);
  }
  DWORD PrinterDword(const WCHAR* name, DWORD* value) {
    DWORD type = 0;
    DWORD needed = 0;
    return GetPrinterDataW(context_->printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value),
                           sizeof *value, &needed);
  }
};

// The hook swallows what the filters refuse: a typed é reaches the
// print-time user name, a pasted é does not.
TEST_F(GeneralDialogPagesTest, HookSwallowsRefusedTypingAndPastingOfThePrintTimeAuthentication) {
  PageDescriptor page{};
  page.page_id = kPagePopupAuthentication;
  DialogItem name{};
  name.control_id = kPopupUserName;
  EXPECT_EQ(Hook(&page, &name, WM_CHAR, 0x00E9), 0);
  EXPECT_EQ(Hook(&page, &name, WM_CHAR, '"'), 1);

  PutOnClipboard(u"Ren\u00E9");
  EXPECT_EQ(Hook(&page, &name, WM_PASTE, 0), 1);
  PutOnClipboard(u"Rene");
  EXPECT_EQ(Hook(&page, &name, WM_PASTE, 0), 0);

  DialogItem password{};
  password.control_id = kPopupPassword;
  EXPECT_EQ(Hook(&page, &password, WM_PASTE, 0), 1);
}

// OK of the disk-limit dialog keeps it open while no limit is set, and
// writes the limit as printer data otherwise; a failed write is shown and
// keeps the dialog open.
TEST_F(GeneralDialogPagesTest, DiskLimitOkRefusesMinusOneAndWritesTheLimit) {
  PageDescriptor page{};
  page.page_id = kPageDiskLimit;
  const size_t boxes = Boxes();
  DWORD value = 0;

  SetItemValue(context_, items::tdmDiskSpace, static_cast<ItemValue>(-1));
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 1);
  EXPECT_EQ(PrinterDword(u"DiskLimit", &value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  SetItemValue(context_, items::tdmDiskSpace, 2048);
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 0);
  ASSERT_EQ(PrinterDword(u"DiskLimit", &value), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 2048u);
  EXPECT_EQ(Boxes(), boxes);

  // A handle without administer access cannot write.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Sheet Printer"), &user, &defaults));
  HANDLE admin = context_->printer;
  context_->printer = user;
  SetItemValue(context_, items::tdmDiskSpace, 4096);
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 1);
  EXPECT_EQ(Boxes(), boxes + 1);
  context_->printer = admin;
  ClosePrinter(user);
  ASSERT_EQ(PrinterDword(u"DiskLimit", &value), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 2048u);
}

// OK of the hidden-functions dialog writes the two switches (deleting a
// switch that is off); a failed write keeps the dialog open.
TEST_F(GeneralDialogPagesTest, HiddenFunctionsOkWritesOrDeletesTheSwitchesAndChecksTheWrites) {
  PageDescriptor page{};
  page.page_id = kPageHiddenFunctions;
  DWORD value = 0;
  SetItemValue(context_, items::tdmHidden2Func5, 0);

  SetItemValue(context_, items::tdmHidden2Func3, 1);
  SetItemValue(context_, items::tdmHidden2Func4, 1);
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 0);
  ASSERT_EQ(PrinterDword(u"ZXFSave", &value), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 1u);
  ASSERT_EQ(PrinterDword(u"QDFSave", &value), static_cast<DWORD>(ERROR_SUCCESS));

  SetItemValue(context_, items::tdmHidden2Func3, 0);
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 0);
  EXPECT_EQ(PrinterDword(u"ZXFSave", &value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Deleting a value that is already gone is no failure.
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 0);

  const size_t boxes = Boxes();
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Sheet Printer"), &user, &defaults));
  HANDLE admin = context_->printer;
  context_->printer = user;
  SetItemValue(context_, items::tdmHidden2Func3, 1);
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 1);
  EXPECT_EQ(Boxes(), boxes + 1);
  context_->printer = admin;
  ClosePrinter(user);
}

// The job-merge name: forbidden characters and a path too long give 10051,
// a name of an existing merge file 10050, an empty or new name passes.
TEST_F(GeneralDialogPagesTest, MergeFileNameIsCheckedInTheConfiguredFolder) {
  WCHAR root[MAX_PATH] = {};
  ASSERT_GT(GetConfiguredDataRoot(root, MAX_PATH, context_), 0);
  CreateDirectoryW(root, nullptr);  // the data root holds the settings ini
  const std::u16string ini = GetSettingsIniPath(context_);
  const std::u16string section = GetPrinterSectionName(context_);
  ASSERT_TRUE(WriteIniString(section.c_str(), u"DrvDefJobMergePath", u"<OSDRIVE>\\jobs", ini.c_str()));
  WCHAR windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 2u);
  const std::u16string folder = std::u16string(windows, 2) + u"\\jobs";
  CreateDirectoryW(folder.c_str(), nullptr);
  HANDLE file = CreateFileW((folder + u"\\taken.qmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  const std::u16string too_long(MAX_PATH, u'n');
  const struct {
    std::u16string name;
    UINT message;
  } cases[] = {
      {u"", 0},           {u"fresh", 0},      {u"taken", 10050},  {u"TAKEN", 10050}, {u"a/b", 10051},
      {u"a\\b", 10051},   {u"c:", 10051},     {u"x;y", 10051},    {u"x,y", 10051},   {u"x*", 10051},
      {u"x?", 10051},     {u"\"x\"", 10051},  {u"<x>", 10051},    {u"x|y", 10051},   {too_long, 10051},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckJobMergeFileName(context_, c.name.c_str()), c.message) << c.name.size();

  // Another extension: the file of the old one is not in the way.
  ASSERT_TRUE(WriteIniString(section.c_str(), u"DrvDefJobMergeFileExt", u"job", ini.c_str()));
  EXPECT_EQ(CheckJobMergeFileName(context_, u"taken"), 0u);
}

// The version dialogs show the driver data file's dummy version and put
// the real one back on OK and on Cancel.
TEST_F(GeneralDialogPagesTest, VersionDialogsShowTheDummyVersionAndRestoreTheRealOne) {
  const std::u16string data_file = GetDriverDataFilePath(context_);
  ASSERT_FALSE(data_file.empty());
  SetItemTextByNumber(context_, items::wdmDriverVersion, u"1.2.3");
  for (uint16_t page_id : {uint16_t{1025}, uint16_t{4027}}) {
    for (UINT closing : {UINT{IDOK}, UINT{IDCANCEL}}) {
      PageDescriptor page{};
      page.page_id = page_id;
      ASSERT_TRUE(WriteIniString(u"common", u"DummyVersion", u"9.9", data_file.c_str()));
      EXPECT_EQ(Hook(&page, nullptr, WM_INITDIALOG, 0), 0);
      EXPECT_EQ(GetItemTextByNumber(context_, items::wdmDriverVersion), u"9.9");
      EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, closing), 0);
      EXPECT_EQ(GetItemTextByNumber(context_, items::wdmDriverVersion), u"1.2.3") << page_id << " " << closing;
      EXPECT_EQ(context_->state->saved_driver_version[0], 0);

      // Without a dummy the version stays and nothing is kept aside.
      ASSERT_TRUE(WriteIniString(u"common", u"DummyVersion", nullptr, data_file.c_str()));
      Hook(&page, nullptr, WM_INITDIALOG, 0);
      EXPECT_EQ(GetItemTextByNumber(context_, items::wdmDriverVersion), u"1.2.3");
      EXPECT_EQ(context_->state->saved_driver_version[0], 0);
      Hook(&page, nullptr, WM_COMMAND, closing);
      EXPECT_EQ(GetItemTextByNumber(context_, items::wdmDriverVersion), u"1.2.3");
    }
  }
}

// Without a job-control plug-in that takes the values the authentication
// dialog stays open and keeps what was typed.
TEST_F(GeneralDialogPagesTest, AuthenticationStaysOpenWhenThePlugInFails) {
  PageDescriptor page{};
  page.page_id = kPageAuthentication;
  SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 0);
  SetItemTextByNumber(context_, items::wdmAuthenticationUserName, u"");
  SetItemTextByNumber(context_, items::wdmAuthenticationPassword, u"pw");
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 1);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmAuthenticationPassword), u"pw");
  EXPECT_EQ(context_->state->job_control.connection, nullptr);
}

// The network key's pending bit: set when the edit gets the focus, cleared
// by Reset and by an apply that needs no re-entry.
TEST_F(GeneralDialogPagesTest, NetworkKeyPendingBitFollowsFocusResetAndApply) {
  constexpr int32_t kPendingKey = 1 << 22;
  PageDescriptor* page = FindDialogPage(context_, kPageAdvanced);
  ASSERT_NE(page, nullptr);
  DialogItem* key = FindDialogItem(context_, page, kNetworkKey);
  ASSERT_NE(key, nullptr);
  auto notify = [&](UINT code) {
    NMHDR header{nullptr, 0, code};
    return GeneralDialogItemHook(context_, page, nullptr, WM_NOTIFY, 0, reinterpret_cast<LONG_PTR>(&header), nullptr);
  };

  ClearPendingEvents(context_, kPendingKey);
  EXPECT_EQ(Hook(page, key, WM_COMMAND, MAKEWPARAM(kNetworkKey, EN_SETFOCUS)), 0);
  EXPECT_NE(GetPendingEvents(context_) & kPendingKey, 0);
  EXPECT_EQ(notify(PSN_RESET), 0);
  EXPECT_EQ(GetPendingEvents(context_) & kPendingKey, 0);

  // Secure authentication off: the key needs no re-entry.
  SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 1);
  SetItemValue(context_, items::tdmPrnFuncAuthenticationSecureMode, 0);
  SetItemTextByNumber(context_, items::wdmAuthenticationNetworkKey, u"key");
  MergePendingEvents(context_, kPendingKey);
  EXPECT_EQ(notify(PSN_APPLY), 0);
  EXPECT_EQ(GetPendingEvents(context_) & kPendingKey, 0);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmAuthenticationNetworkKey), u"key");
}

// The print-post tray-name edits name the focused tray while they have the
// focus.
TEST_F(GeneralDialogPagesTest, PrintPostTrayEditsNameTheFocusedTray) {
  PageDescriptor* page = FindDialogPage(context_, 1015);
  ASSERT_NE(page, nullptr);
  const struct {
    uint16_t control;
    WORD code;
    int32_t tray;
  } cases[] = {{2193, EN_SETFOCUS, 1}, {2197, EN_SETFOCUS, 3}, {2209, EN_SETFOCUS, 9},
               {2209, EN_KILLFOCUS, 0}, {2194, EN_SETFOCUS, 0}};
  SetItemValue(context_, items::wdmPrintPostTrayNo, 0);
  for (const auto& c : cases) {
    DialogItem control{};
    control.control_id = c.control;
    Hook(page, &control, WM_COMMAND, MAKEWPARAM(c.control, c.code));
    EXPECT_EQ(GetItemValue(context_, items::wdmPrintPostTrayNo), static_cast<ItemValue>(c.tray)) << c.control;
  }
}

// OK of the print type: a job-merge name with a forbidden character keeps
// the dialog open with message 10051; Cancel forgets a typed job password.
TEST_F(GeneralDialogPagesTest, PrintTypeOkChecksTheMergeNameAndCancelForgetsThePassword) {
  constexpr int32_t kPendingPassword = 1 << 27;
  BindDialogItems(context_);
  PageDescriptor* page = FindDialogPage(context_, kPagePrintType);
  ASSERT_NE(page, nullptr);
  DialogItem* merge = FindDialogItem(context_, page, kMergeFileName);
  ASSERT_NE(merge, nullptr);
  ASSERT_NE(merge->descriptor, nullptr);
  SetItemValue(context_, items::tdmPrnMethod, 5);
  SetItemTextByNumber(context_, items::tdmMergeFileName, u"a/b");
  const size_t boxes = Boxes();
  EXPECT_EQ(Hook(page, nullptr, WM_COMMAND, IDOK), 1);
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(ui::MessageBoxes().back().caption, std::u16string(GetPrinterName(context_)));

  SetItemTextByNumber(context_, items::tdmMergeFileName, u"");
  EXPECT_EQ(Hook(page, nullptr, WM_COMMAND, IDOK), 0);
  EXPECT_EQ(Boxes(), boxes + 1);

  MergePendingEvents(context_, kPendingPassword);
  EXPECT_EQ(Hook(page, nullptr, WM_COMMAND, IDCANCEL), 0);
  EXPECT_EQ(GetPendingEvents(context_) & kPendingPassword, 0);

  // After a rule alert: a missing user ID keeps the password, any other
  // alert empties the print type's password.
  SetItemValue(context_, items::tdmPrnMethod, 1);
  SetItemTextByNumber(context_, items::tdmJOBPassword, u"1234");
  EXPECT_EQ(Hook(page, nullptr, kMessageChangeRefused, 412), 0);
  EXPECT_EQ(GetItemTextByNumber(context_, items::tdmJOBPassword), u"1234");
  EXPECT_EQ(Hook(page, nullptr, kMessageChangeRefused, 409), 0);
  EXPECT_EQ(GetItemTextByNumber(context_, items::tdmJOBPassword), u"");
}

// ---------------------------------------------------------------- print type: the re-entered password

// OK of the print type with a typed job password asks for it again: the
// same text accepted clears the pending bit and closes; another text
// (message 10034) or Cancel empties the password and keeps the dialog
// open. The re-entered text never outlives the check.
TEST_F(GeneralDialogPagesTest, PrintTypePasswordReentryDecidesTheOk) {
  constexpr int32_t kPendingPassword = 1 << 27;
  constexpr ItemNumber kReentered = 1639;
  BindDialogItems(context_);
  PageDescriptor* page = FindDialogPage(context_, kPagePrintType);
  ASSERT_NE(page, nullptr);
  const ReentryCase cases[] = {
      {u"1234", IDOK, 0, 0},
      {u"9999", IDOK, 1, 1},
      {u"1234", IDCANCEL, 1, 0},
  };
  // Secure print needs a user id (the OK button's rules).
  SetItemTextByNumber(context_, items::tdmUserID, u"U1");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.closing == IDOK ? "OK" : "Cancel") << ", answer " << c.answer);
    SetItemValue(context_, items::tdmPrnMethod, 1);
    SetItemTextByNumber(context_, items::tdmJOBPassword, u"1234");
    MergePendingEvents(context_, kPendingPassword);
    const size_t boxes = Boxes();
    ui::Run([&] { SetItemTextByNumber(context_, kReentered, c.reentered); });
    ui::Click(ui::Control(static_cast<int>(c.closing)));
    EXPECT_EQ(Hook(page, nullptr, WM_COMMAND, IDOK), c.answer);
    EXPECT_EQ(ui::Failure(), "");
    ASSERT_EQ(Boxes(), boxes + c.boxes);
    if (c.boxes != 0) {
      EXPECT_EQ(ui::MessageBoxes().back().text, String(10034));
    }
    const bool accepted = c.answer == 0;
    EXPECT_EQ((GetPendingEvents(context_) & kPendingPassword) == 0, accepted);
    EXPECT_EQ(GetItemTextByNumber(context_, items::tdmJOBPassword), accepted ? u"1234" : u"");
    EXPECT_EQ(GetItemTextByNumber(context_, kReentered), u"");
    ClearPendingEvents(context_, kPendingPassword);
  }
}

// OK of the print type sets the job texts' character set to the system's
// when the print type's own text field holds text, and only then.
TEST_F(GeneralDialogPagesTest, PrintTypeOkSetsTheCharacterSetOnlyWhenItsTextIsEntered) {
  constexpr ItemValue kUntouched = 77;
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  const auto ansi = static_cast<ItemValue>(GetAnsiCharsetCode());
  ASSERT_NE(ansi, kUntouched);
  MakeDataRoot();
  BindDialogItems(context_);
  PageDescriptor* page = FindDialogPage(context_, kPagePrintType);
  ASSERT_NE(page, nullptr);
  const struct {
    ItemValue print_type;
    ItemNumber text_item;  // 0: no text entered
    bool sets;
  } cases[] = {
      {3, items::tdmOwnerName, true},     {3, items::tdmDocumentName, true}, {3, 0, false},
      {8, items::tdmDocumentName, true},  {9, items::tdmDocumentName, true}, {10, items::tdmDocumentName, true},
      {5, items::tdmMergeFileName, true}, {5, 0, false},
      {0, items::tdmDocumentName, false},  // the normal print has no such field
      {8, items::tdmOwnerName, false},     // not the field of this print type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "print type " << c.print_type << ", item " << c.text_item);
    for (ItemNumber item : {items::tdmOwnerName, items::tdmDocumentName, items::tdmMergeFileName})
      SetItemTextByNumber(context_, item, u"");
    if (c.text_item != 0) SetItemTextByNumber(context_, c.text_item, u"minutes");
    SetItemValue(context_, items::tdmPrnMethod, c.print_type);
    SetItemValue(context_, items::tdmCharSet, kUntouched);
    EXPECT_EQ(Hook(page, nullptr, WM_COMMAND, IDOK), 0);
    EXPECT_EQ(GetItemValue(context_, items::tdmCharSet), c.sets ? ansi : kUntouched);
  }
  standin::SetAnsiCodePage(1252);
}

// ---------------------------------------------------------------- network key: the re-entered key

// Apply of the advanced page with an edited network key under secure
// authentication asks for the key again (page 4021): the same key lets the
// apply go on; another key (message 12014) or Cancel refuses the apply
// (the page stays), empties the key and keeps the edit pending. The
// re-entered key never outlives the check.
TEST_F(GeneralDialogPagesTest, NetworkKeyReentryDecidesTheApply) {
  constexpr int32_t kPendingKey = 1 << 22;
  BindDialogItems(context_);
  PageDescriptor* page = FindDialogPage(context_, kPageAdvanced);
  ASSERT_NE(page, nullptr);
  HWND window = OpenPage(page);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(page->window, window);
  SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 1);
  SetItemValue(context_, items::tdmPrnFuncAuthenticationSecureMode, 1);
  const struct {
    const char16_t* reentered;
    UINT closing;
    bool refused;
    size_t boxes;
  } cases[] = {
      {u"key", IDOK, false, 0},
      {u"kez", IDOK, true, 1},
      {u"key", IDCANCEL, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.closing == IDOK ? "OK" : "Cancel") << ", "
                                    << (c.refused ? "refused" : "applied"));
    SetItemTextByNumber(context_, items::wdmAuthenticationNetworkKey, u"key");
    MergePendingEvents(context_, kPendingKey);
    SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
    const size_t boxes = Boxes();
    ui::Click(ui::Control(2999));
    ui::Type(c.reentered);
    ui::Run([&] { EXPECT_EQ(GetItemTextByNumber(context_, items::wdmChkAuthenticationNetworkKey), c.reentered); });
    ui::Click(ui::Control(static_cast<int>(c.closing)));
    NMHDR header{window, 0, static_cast<UINT>(PSN_APPLY)};
    const LONG_PTR answer =
        GeneralDialogItemHook(context_, page, nullptr, WM_NOTIFY, 0, reinterpret_cast<LONG_PTR>(&header), nullptr);
    EXPECT_EQ(answer, c.refused ? 1 : 0);
    EXPECT_EQ(ui::Failure(), "");
    EXPECT_EQ(GetWindowLongPtrW(window, DWLP_MSGRESULT), c.refused ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR);
    ASSERT_EQ(Boxes(), boxes + c.boxes);
    if (c.boxes != 0) {
      EXPECT_EQ(ui::MessageBoxes().back().text, String(12014));
      EXPECT_EQ(ui::MessageBoxes().back().caption, std::u16string(GetPrinterName(context_)));
    }
    EXPECT_EQ((GetPendingEvents(context_) & kPendingKey) != 0, c.refused);
    EXPECT_EQ(GetItemTextByNumber(context_, items::wdmAuthenticationNetworkKey), c.refused ? u"" : u"key");
    EXPECT_EQ(GetItemTextByNumber(context_, items::wdmChkAuthenticationNetworkKey), u"");
  }
}

// ---------------------------------------------------------------- job-control plug-in

class GeneralDialogPlugInTest : public GeneralDialogPagesTest {
 protected:
  void SetUp() override {
    GeneralDialogPagesTest::SetUp();
    InstallJobControlPlugin(printer_);
  }
};

// OK of the authentication with a plug-in that takes the values writes the
// user name (job item 9) and the password (job item 10) and closes; an
// empty user name deletes item 9 and an empty password is written as it is.
TEST_F(GeneralDialogPlugInTest, AuthenticationOkWritesTheValuesToThePlugIn) {
  PageDescriptor page{};
  page.page_id = kPageAuthentication;
  SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 0);
  SetPluginValue(9, u"old user");
  SetPluginValue(10, u"old password");

  SetItemTextByNumber(context_, items::wdmAuthenticationUserName, u"alice");
  SetItemTextByNumber(context_, items::wdmAuthenticationPassword, u"pw");
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 0);
  EXPECT_EQ(PluginValue(9), u"alice");
  EXPECT_EQ(PluginValue(10), u"pw");
  EXPECT_EQ(PluginRecord(u"DeletedCodes"), u"");
  EXPECT_EQ(context_->state->job_control.connection, nullptr) << "the plug-in is closed again";

  SetItemTextByNumber(context_, items::wdmAuthenticationUserName, u"");
  SetItemTextByNumber(context_, items::wdmAuthenticationPassword, u"");
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 0);
  EXPECT_EQ(PluginRecord(u"DeletedCodes"), u"9");
  EXPECT_EQ(PluginValue(9), u"");
  EXPECT_EQ(PluginValue(10), u"");
  EXPECT_EQ(context_->state->job_control.connection, nullptr);

  // A plug-in that refuses the connection: the system's text of its answer
  // is shown, the dialog stays open and nothing is written.
  SetPluginSetting(u"OpenStatus", ERROR_ACCESS_DENIED);
  SetItemTextByNumber(context_, items::wdmAuthenticationUserName, u"bob");
  const size_t boxes = Boxes();
  EXPECT_EQ(Hook(&page, nullptr, WM_COMMAND, IDOK), 1);
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(ui::MessageBoxes().back().text.find(u"Access is denied."), 0u);
  EXPECT_EQ(ui::MessageBoxes().back().caption, std::u16string(GetPrinterName(context_)));
  EXPECT_EQ(PluginValue(9), u"");
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmAuthenticationUserName), u"bob");
  EXPECT_EQ(context_->state->job_control.connection, nullptr);
}

// OK of the authentication with user authentication on and a password
// asks for the password again (page 4020): the same text lets the values
// reach the plug-in; another text (message 12013) or Cancel keeps the
// dialog open with the password emptied and writes nothing. The
// re-entered password never outlives the check.
TEST_F(GeneralDialogPlugInTest, AuthenticationPasswordReentryDecidesTheOk) {
  BindDialogItems(context_);
  PageDescriptor* page = FindDialogPage(context_, kPageAuthentication);
  ASSERT_NE(page, nullptr);
  SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 1);
  const ReentryCase cases[] = {
      {u"pw", IDCANCEL, 1, 0},
      {u"px", IDOK, 1, 1},
      {u"pw", IDOK, 0, 0},
  };
  SetPluginValue(10, u"old password");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.closing == IDOK ? "OK" : "Cancel") << ", answer " << c.answer);
    SetItemTextByNumber(context_, items::wdmAuthenticationUserName, u"alice");
    SetItemTextByNumber(context_, items::wdmAuthenticationPassword, u"pw");
    const size_t boxes = Boxes();
    ui::Click(ui::Control(2996));
    ui::Type(c.reentered);
    ui::Run([&] { EXPECT_EQ(GetItemTextByNumber(context_, items::wdmChkAuthenticationPassword), c.reentered); });
    ui::Click(ui::Control(static_cast<int>(c.closing)));
    EXPECT_EQ(Hook(page, nullptr, WM_COMMAND, IDOK), c.answer);
    EXPECT_EQ(ui::Failure(), "");
    ASSERT_EQ(Boxes(), boxes + c.boxes);
    if (c.boxes != 0) {
      EXPECT_EQ(ui::MessageBoxes().back().text, String(12013));
    }
    const bool accepted = c.answer == 0;
    EXPECT_EQ(GetItemTextByNumber(context_, items::wdmAuthenticationPassword), accepted ? u"pw" : u"");
    EXPECT_EQ(PluginValue(10), accepted ? u"pw" : u"old password");
    EXPECT_EQ(GetItemTextByNumber(context_, items::wdmChkAuthenticationPassword), u"");
    EXPECT_EQ(context_->state->job_control.connection, nullptr);
  }
}

// The initial-settings page's user-code button tells the plug-in the
// interface language; the version button asks the device and reads the
// job items of the version query from the plug-in.
TEST_F(GeneralDialogPlugInTest, InitPageButtonsReachThePlugIn) {
  PageDescriptor* page = OpenCurrentPage(kPageInit, {Control(2570, kTypeButton), Control(2112, kTypeButton)});
  ASSERT_EQ(PluginRecord(u"Languages"), u"");
  EXPECT_EQ(Hook(page, ControlOf(page, 2570), WM_COMMAND, Clicked(2570)), 0);
  EXPECT_NE(PluginRecord(u"Languages"), u"");
  EXPECT_EQ(context_->state->job_control.connection, nullptr);

  SetPluginValue(1, u"42");
  ClearPluginRecord(u"ReadCodes");
  EXPECT_EQ(Hook(page, ControlOf(page, 2112), WM_COMMAND, Clicked(2112)), 0);
  EXPECT_EQ(PluginRecord(u"ReadCodes"), u"1");
  EXPECT_EQ(context_->state->job_control.connection, nullptr);
}

// ---------------------------------------------------------------- user code, perfect binding

// OK of the user-code input runs the confirmation: No keeps the input
// open, Yes lets it close.
TEST_F(GeneralDialogPagesTest, UserCodeInputClosesOnlyOnYes) {
  PageDescriptor* page = FindDialogPage(context_, 1027);
  ASSERT_NE(page, nullptr);
  for (const auto& [button, answer] : {std::pair{IDNO, LONG_PTR{1}}, std::pair{IDYES, LONG_PTR{0}}}) {
    ui::Click(ui::Control(button));
    EXPECT_EQ(Hook(page, nullptr, WM_COMMAND, IDOK), answer) << button;
    EXPECT_EQ(ui::Failure(), "");
    EXPECT_EQ(ui::PendingSteps(), 0u);
  }
}

// The perfect-binding dialog's controls are the margin dialog's: a length
// left after typing shows the whole page again and the hook answers 1; what
// the margin hook leaves, the module leaves too.
TEST_F(GeneralDialogPagesTest, PerfectBindingIsTheMarginDialogs) {
  PageDescriptor* page = OpenCurrentPage(4035, {Control(3273, kTypeNumericEdit, items::dmScale),
                                                Control(3275, kTypeNumericEdit, items::dmCopies),
                                                Control(3000, kTypeStatic)});
  for (uint16_t id : {uint16_t{3273}, uint16_t{3275}}) InitControlByType(context_, page, ControlOf(page, id));
  Set(items::dmScale, 150);
  Set(items::dmCopies, 3);
  HWND inside = ControlOf(page, 3273)->window;
  HWND outside = ControlOf(page, 3275)->window;
  SetWindowTextW(inside, u"");
  SetWindowTextW(outside, u"");
  EXPECT_EQ(Hook(page, ControlOf(page, 3273), WM_COMMAND, MAKEWPARAM(3273, EN_KILLFOCUS)), 1);
  EXPECT_EQ(WindowText(inside), u"150%");
  EXPECT_EQ(WindowText(outside), u"3");

  EXPECT_EQ(Hook(page, ControlOf(page, 3273), WM_COMMAND, MAKEWPARAM(3273, EN_SETFOCUS)), 0);
  EXPECT_EQ(Hook(page, ControlOf(page, 3273), WM_COMMAND, MAKEWPARAM(3275, EN_KILLFOCUS)), 0);
  EXPECT_EQ(Hook(page, ControlOf(page, 3000), WM_PAINT, 0), 0);
}

// ---------------------------------------------------------------- initial settings

// The options button asks the device; a failed query sets tdmBiDirect and
// shows message 7002, and the hook takes the command. A query that is done
// (the device query switched off) leaves the command to the engine.
TEST_F(GeneralDialogPagesTest, OptionsQueryFailureSetsTheFlagAndWarns) {
  MakeDataRoot();
  PageDescriptor* page = OpenCurrentPage(kPageInit, {Control(2160, kTypeButton)});
  DialogItem* button = ControlOf(page, 2160);
  const size_t boxes = Boxes();
  SetBiDirectOff(context_);
  EXPECT_EQ(Hook(page, button, WM_COMMAND, Clicked(2160)), 1);
  EXPECT_EQ(GetBiDirect(context_), 1);
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(ui::MessageBoxes().back().text, String(7002));
  EXPECT_EQ(ui::MessageBoxes().back().caption, std::u16string(GetPrinterName(context_)));

  // Only a click asks.
  EXPECT_EQ(Hook(page, button, WM_COMMAND, MAKEWPARAM(2160, BN_SETFOCUS)), 0);
  EXPECT_EQ(Boxes(), boxes + 1);

  ASSERT_TRUE(WriteIniString(GetContextLanguageCode(context_), u"bIsBIDISupportForTQDX", u"0",
                             GetSettingsIniPath(context_)));
  EXPECT_EQ(Hook(page, button, WM_COMMAND, Clicked(2160)), 0);
  EXPECT_EQ(GetBiDirect(context_), 0);
  EXPECT_EQ(Boxes(), boxes + 1);
}

// A print-area choice of another value shows message 10056; choosing the
// value it has shows nothing. The choice is taken either way.
TEST_F(GeneralDialogPagesTest, PrintAreaChoiceWarnsOnlyOnAnotherValue) {
  PageDescriptor* page = OpenCurrentPage(kPageInit, {Control(2152, kTypeChoiceCombo, items::tdmExtPrintArea)});
  DialogItem* choice = ControlOf(page, 2152);
  InitControlByType(context_, page, choice);
  const ItemValue first = GetDialogItemValue(context_, choice);
  ASSERT_GE(ComboSelection(choice->window), 0);
  const size_t boxes = Boxes();

  EXPECT_EQ(Hook(page, choice, WM_COMMAND, Chosen(2152)), 1);
  EXPECT_EQ(Boxes(), boxes);

  SelectOtherThan(choice, first);
  const auto chosen = static_cast<ItemValue>(ComboSelectionData(choice->window));
  EXPECT_EQ(Hook(page, choice, WM_COMMAND, Chosen(2152)), 1);
  EXPECT_EQ(GetDialogItemValue(context_, choice), chosen);
  ASSERT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(ui::MessageBoxes().back().text, String(10056));

  EXPECT_EQ(Hook(page, choice, WM_COMMAND, Chosen(2152)), 1);
  EXPECT_EQ(Boxes(), boxes + 1);
}

// The fit control names the paper-fit type's fit, else the fit to Letter
// where the paper defaults are in inches, else the fit to A4; a hidden
// control keeps its text.
TEST_F(GeneralDialogPagesTest, FitControlTextFollowsTheFitTypeAndTheUnits) {
  PageDescriptor* page = OpenCurrentPage(kPageInit, {Control(2877, kTypeStatic)});
  DialogItem* fit = ControlOf(page, 2877);
  const struct {
    ItemValue fit_type;
    ItemValue locale;  // with tdmDriverType 1: inch paper defaults when not 0
    UINT text;
  } cases[] = {{1, 0, 13923}, {1, 1, 13923}, {0, 1, 10101}, {0, 0, 10100}, {2, 0, 10100}, {2, 1, 10101}};
  Set(items::tdmDriverType, 1);
  Set(items::tdmHiddenFunc16, 0);
  for (const auto& c : cases) {
    Set(items::tdmPaperFitType, c.fit_type);
    Set(items::tdmLocaleID, c.locale);
    ASSERT_EQ(UsesInchPaperDefaults(context_), c.locale != 0);
    EXPECT_EQ(Hook(page, fit, WM_PAINT, 0), 0);
    EXPECT_EQ(WindowText(fit->window), String(c.text)) << c.fit_type << " " << c.locale;
    EXPECT_FALSE(String(c.text).empty());
  }
  ShowWindow(fit->window, SW_HIDE);
  Set(items::tdmPaperFitType, 1);
  EXPECT_EQ(Hook(page, fit, WM_PAINT, 0), 0);
  EXPECT_EQ(WindowText(fit->window), String(10101));
}

// Page initialisation moves the multi-purpose tray's label onto the manual
// tray's only for model variant 140; this build's variant leaves it.
TEST_F(GeneralDialogPagesTest, MultiPurposeTrayLabelTakesTheManualPlaceOnlyForVariant140) {
  PageDescriptor* page = OpenCurrentPage(kPageInit, {Control(2411, kTypeStatic), Control(2540, kTypeStatic)});
  HWND multi_purpose = ControlOf(page, 2411)->window;
  HWND manual = ControlOf(page, 2540)->window;
  const RECT before = ChildRect(page->window, multi_purpose);
  const RECT manual_rect = ChildRect(page->window, manual);
  ASSERT_FALSE(SameRect(before, manual_rect));

  EXPECT_EQ(Hook(page, nullptr, WM_INITDIALOG, 0), 0);
  EXPECT_TRUE(SameRect(ChildRect(page->window, multi_purpose), before));
  for (int32_t variant : {0, 1, 139, 141}) {
    PlaceInitPageTrayLabels(page, variant);
    EXPECT_TRUE(SameRect(ChildRect(page->window, multi_purpose), before)) << variant;
  }
  PlaceInitPageTrayLabels(page, 140);
  EXPECT_TRUE(SameRect(ChildRect(page->window, multi_purpose), manual_rect));
  EXPECT_TRUE(SameRect(ChildRect(page->window, manual), manual_rect));
}

// Drawing the option group paints its tray labels; a label paints
// itself and the hook answers for it; other controls are left alone.
TEST_F(GeneralDialogPagesTest, OptionGroupPaintsItsTrayLabels) {
  PageDescriptor* page = OpenCurrentPage(
      kPageInit, {Control(2159, kTypeGroupBox), Control(2410, kTypeStatic), Control(2540, kTypeStatic),
                  Control(2241, kTypeEdit, items::tdmUserID)});
  // The group repaints the labels when it is drawn, and for no other
  // message: painting a label sends messages of its own that come back
  // through the hook.
  ClearDrawCalls();
  EXPECT_EQ(Hook(page, ControlOf(page, 2159), WM_PAINT, 0), 0);
  EXPECT_FALSE(DrawCalls().empty());
  for (const UINT other : {WM_MOUSEMOVE, WM_GETFONT, WM_SETCURSOR}) {
    ClearDrawCalls();
    EXPECT_EQ(Hook(page, ControlOf(page, 2159), other, 0), 0);
    EXPECT_TRUE(DrawCalls().empty()) << other;
  }

  ClearDrawCalls();
  EXPECT_EQ(Hook(page, ControlOf(page, 2241), WM_PAINT, 0), 0);
  EXPECT_TRUE(DrawCalls().empty());
  EXPECT_EQ(Hook(page, ControlOf(page, 2410), WM_PAINT, 0), 1);
  EXPECT_FALSE(DrawCalls().empty());
}

// The initial-settings page's user ID takes only alphanumerics from the
// clipboard, within its 8 bytes; the page's other handling never lets a
// refused paste through.
TEST_F(GeneralDialogPagesTest, InitPageUserIdTakesAlphanumericPastesOnly) {
  PageDescriptor* page = OpenCurrentPage(kPageInit, {Control(kUserId, kTypeEdit, items::tdmUserID)});
  DialogItem* user_id = ControlOf(page, kUserId);
  const struct {
    const char16_t* text;
    LONG_PTR answer;
  } cases[] = {{u"AB12cd", 0}, {u"AB-1", 1}, {u"a b", 1}, {u"ABCDEFGH-", 0}, {u"Ren\u00E9", 1}};
  for (const auto& c : cases) {
    PutOnClipboard(c.text);
    EXPECT_EQ(Hook(page, user_id, WM_PASTE, 0), c.answer) << std::u16string(c.text).size();
  }
}

// ---------------------------------------------------------------- preset, basic and finishing pages

// A paper choice of the preset and basic pages is taken, the sheet is told
// the settings changed and the page's controls follow the items; other
// choices are the engine's.
TEST_F(GeneralDialogPagesTest, PaperChoicesMarkTheSheetChangedAndRefreshThePage) {
  RecordingSheet sheet(600, 800);
  const uint16_t choices[] = {2007, 2017, 2023, 2053, 2070};
  std::vector<DialogItem> controls;
  for (uint16_t id : choices) controls.push_back(Control(id, kTypeCombo, items::dmOrientation));
  controls.push_back(Control(2009, kTypeCombo, items::dmOrientation));
  controls.push_back(Control(2400, kTypeEdit, items::tdmOwnerName));
  UsePages({{1001, controls, 0}, {1002, controls, 0}});
  BindPages(context_);
  for (uint16_t page_id : {uint16_t{1001}, uint16_t{1002}}) {
    PageDescriptor* page = Page(page_id);
    OpenPage(page, sheet.window());
    MakeCurrent(page);
    for (int i = 0; i < page->item_count; ++i) InitControlByType(context_, page, &page->items[i]);
    HWND owner = ControlOf(page, 2400)->window;

    for (uint16_t id : choices) {
      SCOPED_TRACE(page_id * 10000 + id);
      DialogItem* choice = ControlOf(page, id);
      SelectOtherThan(choice, GetDialogItemValue(context_, choice));
      const auto chosen = static_cast<ItemValue>(ComboSelectionData(choice->window));
      const std::u16string name = u"owner " + std::u16string(1, static_cast<char16_t>(u'a' + id % 26));
      SetItemTextByNumber(context_, items::tdmOwnerName, name.c_str());
      sheet.changed().clear();
      EXPECT_EQ(Hook(page, choice, WM_COMMAND, Chosen(id)), 1);
      EXPECT_EQ(GetDialogItemValue(context_, choice), chosen);
      EXPECT_EQ(sheet.changed(), std::vector<WPARAM>{reinterpret_cast<WPARAM>(page->window)});
      EXPECT_EQ(WindowText(owner), name) << "the page was refreshed";
    }
    sheet.changed().clear();
    DialogItem* other = ControlOf(page, 2009);
    SelectOtherThan(other, GetDialogItemValue(context_, other));
    EXPECT_EQ(Hook(page, other, WM_COMMAND, Chosen(2009)), 0);
    EXPECT_EQ(Hook(page, ControlOf(page, 2017), WM_COMMAND, MAKEWPARAM(2017, CBN_DROPDOWN)), 0);
    EXPECT_TRUE(sheet.changed().empty());
  }
}

// The finishing page's default button: with the default lock on, the
// staple type's rule actions run while stapling is on (the staple type,
// greyed without a finisher, goes off); without the lock, or with stapling
// off, they do not.
TEST_F(GeneralDialogPagesTest, FinishingDefaultRunsTheStapleRulesUnderTheDefaultLock) {
  PageDescriptor* page = OpenCurrentPage(1004, {Control(2100, kTypeIconList, items::tdmStapleType),
                                                Control(2102, kTypeIconList, items::tdmPunchType),
                                                Control(2107, kTypeButton)});
  ASSERT_NE(ControlOf(page, 2100)->node, nullptr);
  const struct {
    ItemValue lock;
    ItemValue staple;
    bool staple_off;
  } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
  for (const auto& c : cases) {
    Set(items::tdmOutOptionSupportSimple, 0);  // no finisher
    SetMapped(items::tdmStapleType, UiValue("TDMSTAPLETYPE_1"));
    Set(items::tdmLock000InfoBitDefault, c.lock);
    Set(items::tdmFuncSelectStaple, c.staple);
    Set(items::tdmFuncSelectPunch, 1);
    EXPECT_EQ(Hook(page, ControlOf(page, 2107), WM_COMMAND, Clicked(2107)), 1);
    EXPECT_EQ(GetMapped(items::tdmStapleType), UiValue(c.staple_off ? "TDMSTAPLETYPE_0" : "TDMSTAPLETYPE_1"))
        << c.lock << " " << c.staple;
  }
  EXPECT_EQ(Hook(page, ControlOf(page, 2107), WM_COMMAND, MAKEWPARAM(2107, BN_SETFOCUS)), 0);
}

// Ticking the staple switch on the sheet chooses the first staple position
// the rules offer when the job has none, however the box is ticked: the
// engine's activation of the box (a click it takes itself, as on a link)
// and the box's own click or key, which the engine hears as a command. A
// position already chosen stays; unticking keeps the position; a switch
// the rules refuse (no finisher) chooses nothing.
TEST_F(GeneralDialogPagesTest, TickingStapleChoosesAPositionWhicheverWayTheBoxIsTicked) {
  PageDescriptor* page = OpenCurrentPage(1004, {Control(2100, kTypeIconList, items::tdmStapleType),
                                                Control(2099, kTypeCheckBox, items::tdmFuncSelectStaple)});
  DialogItem* box = ControlOf(page, 2099);
  ASSERT_NE(box->node, nullptr);
  ASSERT_NE(ControlOf(page, 2100)->node, nullptr);
  const ControlType* check = FindControlType(kTypeCheckBox);
  ASSERT_NE(check, nullptr);
  auto activate = [&] { return check->on_activate(context_, page, box, WM_LBUTTONUP, 0, 0); };
  auto command = [&] {
    CheckDlgButton(page->window, 2099, GetItemValue(context_, items::tdmFuncSelectStaple) != 0 ? BST_UNCHECKED
                                                                                              : BST_CHECKED);
    return check->on_command(context_, page, box, Clicked(2099), 0);
  };
  const struct {
    const char* what;
    bool by_activation;
    ItemValue finisher;
    ItemValue staple_before, position_before;
    ItemValue staple_after;
    const char* position_after;
  } cases[] = {
      {"activated, no position", true, 1, 0, UiValue("TDMSTAPLETYPE_0"), 1, "TDMSTAPLETYPE_1"},
      {"clicked, no position", false, 1, 0, UiValue("TDMSTAPLETYPE_0"), 1, "TDMSTAPLETYPE_1"},
      {"activated, a position chosen", true, 1, 0, UiValue("TDMSTAPLETYPE_2"), 1, "TDMSTAPLETYPE_2"},
      {"activated off", true, 1, 1, UiValue("TDMSTAPLETYPE_2"), 0, "TDMSTAPLETYPE_2"},
      {"clicked off", false, 1, 1, UiValue("TDMSTAPLETYPE_1"), 0, "TDMSTAPLETYPE_1"},
      {"activated without a finisher", true, 0, 0, UiValue("TDMSTAPLETYPE_0"), 0, "TDMSTAPLETYPE_0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::tdmOutOptionSupportSimple, c.finisher);
    Set(items::tdmFuncSelectStaple, c.staple_before);
    SetMapped(items::tdmStapleType, c.position_before);
    EXPECT_EQ(c.by_activation ? activate() : command(), 1);
    EXPECT_EQ(GetItemValue(context_, items::tdmFuncSelectStaple), c.staple_after);
    EXPECT_EQ(GetMapped(items::tdmStapleType), UiValue(c.position_after));
  }
}

// ---------------------------------------------------------------- version dialog's summary

const SummaryEntry kSummaryEntries[] = {{254, 0, 0}, {1202, 0, 0}};
const ExtraRecordKind7 kSummaryList = {kExtraSummaryList, 2, kSummaryEntries};

// The status list of the second version dialog shows the settings summary
// when it paints; the engine goes on painting it.
TEST_F(GeneralDialogPagesTest, VersionStatusListShowsTheSettingsSummary) {
  DialogItem list = Control(3086, kTypeStatic);
  list.extra = &kSummaryList;
  PageDescriptor* page = OpenCurrentPage(4027, {list});
  DialogItem* status = ControlOf(page, 3086);
  const std::u16string summary = ComposeSettingsSummary(context_, std::span<const SummaryEntry>(kSummaryEntries));
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(Hook(page, status, WM_COMMAND, MAKEWPARAM(3086, 0)), 0);
  EXPECT_EQ(WindowText(status->window), u"");
  EXPECT_EQ(Hook(page, status, WM_PAINT, 0), 0);
  EXPECT_EQ(WindowText(status->window), summary);
}

}  // namespace
}  // namespace tqdx::test

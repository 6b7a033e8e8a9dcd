// The general dialogs' pages: the character filters of typed and pasted
// text, and the OK steps of the hidden-functions and disk-limit dialogs
// with their printer-data writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "code64/common/core/general_dialogs.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/ui64/pages/general_dialog_pages.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "item_numbers.h"
#include "feature_page_fixture.h"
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
      {kPagePrintTypeDialog, kOwner, '"', true},
      {kPagePrintTypeDialog, kOwner, 0x00E9, false},
      {kPagePrintTypeDialog, kMergeFileName, '"', true},
      {kPagePrintTypeDialog, 3107, '"', true},
      {kPagePrintTypeDialog, kBillingCode, '-', false},
      {kPagePrintTypeDialog, kBillingCode, 0x7F, false},
      {kPagePrintTypeDialog, kBillingCode, 0x08, false},
      {kPagePrintTypeDialog, kBillingCode, 'z', false},
      {kPagePrintTypeDialog, kBillingCode, '_', true},
      {kPagePrintTypeDialog, kBillingCode, ' ', true},
      {kPagePrintTypeDialog, kBillingCode, 0x00E9, true},
      {kPagePopupBillingCode, kPopupBillingCode, '7', false},
      {kPagePopupBillingCode, kPopupBillingCode, '.', true},
      // Controls and pages without a filter take everything.
      {kPagePrintTypeDialog, kUserId, '"', false},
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
      {kPagePrintTypeDialog, kUserId, "AB12cd90", false},
      {kPagePrintTypeDialog, kUserId, "AB-1", true},
      {kPagePrintTypeDialog, kUserId, "ABCDEFGH-", false},  // the ninth byte is not looked at
      {kPageInit, kUserId, "a b", true},
      {kPagePrintTypeDialog, kOwner, "Ren\xE9 \x81\x40", false},
      {kPagePrintTypeDialog, kOwner, "say \"hi\"", true},
      {kPagePrintTypeDialog, kOwner, std::string(16, 'o') + "\"", false},
      {kPagePrintTypeDialog, 2532, std::string(16, 'o') + "\"", true},  // 17 bytes
      {kPagePrintTypeDialog, kMergeFileName, std::string(64, 'm') + "\"", true},
      {kPagePrintTypeDialog, 2245, "1234", true},
      {kPagePrintTypeDialog, kBillingCode, "AB-12", false},
      {kPagePrintTypeDialog, kBillingCode, "AB_12", true},
      {kPagePrintTypeDialog, kBillingCode, "\xE9", true},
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
  PageDescriptor* page = FindDialogPage(context_, kPagePrintTypeDialog);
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

}  // namespace
}  // namespace tqdx::test

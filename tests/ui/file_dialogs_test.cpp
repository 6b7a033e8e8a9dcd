// The file dialogs of the property sheet: preparation by kind and command,
// the classic dialog's checks while it is open, the Explorer dialog's
// checks after it returns, remembered folders, the spool folder of page
// 4015 and the helpers that read a multi-selection.
#include "code64/ui64/sheet/file_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/core/registry_values.h"
#include "code64/common/store/setting_files.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

using standin::ui::ChooseFileName;
using standin::ui::Click;
using standin::ui::MessageBoxes;

// The buffer starts zeroed, so a load that writes nothing gives an empty string. Two missing texts
// would compare equal, hence the filter test first asserts that its name is not empty.
std::u16string ResourceText(DriverContext* context, UINT id) {
  WCHAR text[1025] = {};
  LoadResourceString(context, id, text, 1025, 0);
  return text;
}

// The helpers set up what the dialogs look at: files under C:\data, values in the printer's
// section of the settings ini, and a record prepared for a page. A test writes files and ini
// values first, then prepares the record, scripts the user's input, shows the dialog, and at the
// end reads the boxes, the result code and the files.
class FileDialogTest : public SheetTest {
 protected:
  // The base set-up comes first because the data root is asked of context_. The results of
  // CreateDirectoryW are not checked, so a folder that already exists is no failure.
  void SetUp() override {
    SheetTest::SetUp();
    // The folder of the settings ini, as an installed driver has it.
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    CreateDirectoryW(root, nullptr);
    CreateDirectoryW(u"C:\\data", nullptr);
  }

  // The check is non-fatal because a fatal assertion cannot be used in a function that returns a
  // value.
  PageDescriptor* FilePage(uint16_t page_id) {
    PageDescriptor* page = Page(page_id);
    EXPECT_NE(page, nullptr) << "page " << page_id;
    return page;
  }

  // Lays out and prepares a record for the page in the given style.
  void Prepare(FileDialogRecord* record, uint16_t page_id, bool explorer, int32_t command = 0) {
    // Set before the preparation, which takes an Explorer dialog's flags and title from it. The
    // default of 0 also clears the command of an earlier call.
    context_->state->engine.file_dialog_command_id = command;
    PageDescriptor* page = FilePage(page_id);
    // Laid out afresh on each call, so one record can serve several pages in turn.
    LayOutFileDialogRecord(record, context_, page, nullptr);
    // A fatal failure here leaves this helper but not the test that called it.
    ASSERT_EQ(PrepareFileDialogOfStyle(context_, page, record, explorer), 1);
  }

  // A setting file of the current settings that loads again.
  void WriteSettingFile(const std::u16string& path) {
    ASSERT_NE(SaveSettingFile(printer_, path.c_str(), kSettingPresetItems, context_), 0);
  }

  static void WriteText(const std::u16string& path, const std::string& text) {
    // CREATE_ALWAYS replaces an older file, and the bytes go out as given, with no terminator.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }

  static std::string ReadText(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened reads as empty, just like an empty file.
    if (file == INVALID_HANDLE_VALUE) return {};
    // Reads at most 1 << 20 bytes, then trims the string to the number that arrived.
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
  }

  void WriteSection(const WCHAR* key, const std::u16string& value) {
    WriteIniString(GetPrinterSectionName(context_), key, value.c_str(), GetSettingsIniPath(context_));
  }

  std::u16string Remembered(uint16_t page_id) {
    // Starts zeroed, so a page with nothing remembered gives an empty string when the read writes
    // nothing.
    WCHAR folder[kRememberedFolderChars] = {};
    ReadRememberedFolder(context_, FilePage(page_id), folder);
    return folder;
  }

  // The texts of the message boxes shown since the mark.
  static std::vector<std::u16string> BoxTexts(size_t mark = 0) {
    std::vector<std::u16string> texts;
    const auto boxes = MessageBoxes();
    // Tests that show several dialogs take the box count as a mark before each one, so boxes of
    // earlier turns are left out. A mark of 0 takes them all.
    for (size_t i = mark; i < boxes.size(); ++i) texts.push_back(boxes[i].text);
    return texts;
  }
};

// ---------------------------------------------------------------- preparing

TEST_F(FileDialogTest, FlagsFollowTheKindInClassicDialogsAndTheCommandInExplorerDialogs) {
  // One row gives a page, a style and a command with the complete flag value expected. The classic
  // rows all use command 0, so their differences come from the page.
  struct Case {
    uint16_t page;
    bool explorer;
    int32_t command;
    DWORD flags;
  };
  // Style and command both matter: page 4009 gives 0x64 as a classic dialog but 0x80826 as an
  // Explorer dialog for its three commands, while page 4002 in Explorer style gives 0x80826 for
  // 2705 and 0x81024 for 3242.
  const Case cases[] = {
      {4001, false, 0, 0x40264}, {4002, false, 0, 0x864},     {4009, false, 0, 0x64},
      {4003, false, 0, 0x64},    {4015, true, 0, 0x64},        {4001, true, 2142, 0x81224},
      {4009, true, 3241, 0x80826}, {4002, true, 2705, 0x80826}, {4009, true, 2033, 0x80826},
      {4009, true, 2042, 0x80826}, {4008, true, 0, 0x81024},    {4002, true, 3242, 0x81024},
  };
  for (const Case& c : cases) {
    FileDialogRecord record;
    Prepare(&record, c.page, c.explorer, c.command);
    // The whole value is compared, so an extra flag fails as surely as a missing one.
    EXPECT_EQ(record.ofn.Flags, c.flags) << "page " << c.page << " command " << c.command;
  }
}

TEST_F(FileDialogTest, TitleFilterAndFileComeFromTheKind) {
  FileDialogRecord record;
  Prepare(&record, 4009, false);
  EXPECT_EQ(std::u16string(record.ofn.lpstrTitle), ResourceText(context_, 5010));
  // The filter: name, pattern, each NUL-terminated, then an extra NUL.
  const std::u16string name = ResourceText(context_, 376);
  ASSERT_FALSE(name.empty());
  // The length is given because the text holds NULs: the name and its NUL, six characters for
  // "*.qst" with its NUL, and the closing NUL.
  const std::u16string filter(record.filter, name.size() + 1 + 6 + 1);
  EXPECT_EQ(filter, name + u'\0' + u"*.qst" + u'\0' + u'\0');
  EXPECT_EQ(std::u16string(record.file), u"*.qst");
  EXPECT_EQ(std::u16string(record.ofn.lpstrDefExt), u"qst");
  // The template is a resource number carried in a pointer, so it is compared as a pointer and
  // must not be read as text.
  EXPECT_EQ(record.ofn.lpTemplateName, MAKEINTRESOURCEW(4009));

  // Opened by the restore button, the load dialog says so in its title.
  Prepare(&record, 4001, true, 3242);
  EXPECT_EQ(std::u16string(record.ofn.lpstrTitle), ResourceText(context_, 5003));
}

TEST_F(FileDialogTest, InitialFolderIsTheRememberedOneOrTheNamedFilesOwn) {
  FileDialogRecord record;
  // Written before the preparation, which picks up the initial folder from the ini.
  WriteSection(u"QstSavePath", u"C:\\data");
  Prepare(&record, 4009, false);
  EXPECT_EQ(std::u16string(record.folder), u"C:\\data");

  // An overlay to be saved names its file: the folder is the file's.
  SetItemText(context_, FindItem(context_, items::wdmOvlPath), u"C:\\data\\form.qpo");
  Prepare(&record, 4007, false);
  EXPECT_EQ(std::u16string(record.file), u"C:\\data\\form.qpo");
  EXPECT_EQ(std::u16string(record.folder), u"C:\\data");
}

// ---------------------------------------------------------------- remembered folders

TEST_F(FileDialogTest, RememberedFolderKeepsTheDriveRootWithItsBackslash) {
  // The offset is the index at which the file name begins: 3 in "C:\a.qst" and 8 in
  // "C:\data\a.qst". The root keeps its backslash because "C:" alone would not name the root
  // folder; the deeper folder loses it.
  struct Case {
    const char16_t* path;
    int offset;
    const char16_t* folder;
  };
  const Case cases[] = {
      {u"C:\\a.qst", 3, u"C:\\"},
      {u"C:\\data\\a.qst", 8, u"C:\\data"},
  };
  for (const Case& c : cases) {
    RememberFolderOfPath(context_, FilePage(4009), c.path);
    EXPECT_EQ(Remembered(4009), c.folder) << "by path " << std::string(c.path, c.path + 4);
    // The offset form runs on another page than the path form, so the result of one cannot stand
    // in for the other's.
    RememberFolderFromOffset(context_, FilePage(4001), c.offset, c.path);
    EXPECT_EQ(Remembered(4001), c.folder) << "by offset";
  }
  // The overlay-save kind remembers nothing; offset 0 writes nothing.
  EXPECT_EQ(GetRememberedFolderKey(FilePage(4007)), nullptr);
  RememberFolderFromOffset(context_, FilePage(4001), 0, u"C:\\x\\y.qst");
  // Still the folder from the last row of the table, not "C:\x".
  EXPECT_EQ(Remembered(4001), u"C:\\data");
}

// ---------------------------------------------------------------- name checks

TEST_F(FileDialogTest, FilterExtensionMatchesThePagesPatternInEitherCase) {
  struct Case {
    uint16_t page;
    const char16_t* name;
    int expected;
  };
  // The dot belongs to the match, so ".qst" passes and "qst" does not, and a shortened extension
  // such as "a.qs" fails. The pattern is the page's own: 4003 takes bmp and refuses qst, while
  // 1037 and 4008 both take qpo.
  const Case cases[] = {
      {4009, u"C:\\a.qst", 1}, {4009, u"a.QST", 1}, {4009, u"a.QsT", 1}, {4009, u".qst", 1},
      {4009, u"a.txt", 0},     {4009, u"qst", 0},   {4009, u"a.qs", 0},  {4009, u"", 0},
      {4003, u"a.bmp", 1},     {4003, u"a.qst", 0}, {1037, u"b.QPO", 1}, {4008, u"b.qpo", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasFilterExtension(context_, FilePage(c.page), c.name), c.expected)
        << "page " << c.page << " name " << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST_F(FileDialogTest, CheckFileExistsOpensWidePathsAndRefusesLongerOnes) {
  // The non-ASCII letter would not reliably survive a detour through a narrow code page.
  WriteText(u"C:\\data\\ü-file.qst", "x");
  EXPECT_EQ(CheckFileExists(u"C:\\data\\ü-file.qst"), 1);
  // A folder exists but is not a file, so the answer is 0.
  EXPECT_EQ(CheckFileExists(u"C:\\data"), 0);
  EXPECT_EQ(CheckFileExists(u"C:\\data\\missing.qst"), 0);
  EXPECT_EQ(CheckFileExists(nullptr), 0);
  // 8 characters of folder and 1100 of name make 1108.
  std::u16string long_path = u"C:\\data\\" + std::u16string(1100, u'a');
  EXPECT_EQ(CheckFileExists(long_path.c_str()), 0);
}

// ---------------------------------------------------------------- selections

TEST_F(FileDialogTest, CountSelectedFileNamesStaysWithinItsBuffer) {
  // The expected count follows the multi-selection layout: a lone string is one full path, while
  // with several strings the first is the folder and is not counted. Three strings thus give 2,
  // and four give 3.
  struct Case {
    std::u16string selection;  // exactly the buffer, nothing after it
    int expected;
  };
  // Lengths are passed explicitly because the literals hold NULs and would otherwise end at the
  // first one. In the 18-character row, 4 + 1 for the folder, 5 + 1 and 5 for the names and 2
  // closing NULs fill the buffer.
  const Case cases[] = {
      {std::u16string(u"\0\0", 2), 0},
      {std::u16string(u"C:\\a.qst\0\0", 10), 1},
      {std::u16string(u"C:\\d\0a.qst\0b.qst\0\0", 18), 2},
      {std::u16string(u"C:\\d\0a\0b\0c\0\0", 13), 3},
      // No double NUL within the buffer: only what lies inside counts.
      {std::u16string(u"C:\\d\0a\0b", 8), 2},
      {std::u16string(u"C:\\d\0", 5), 1},
  };
  for (const Case& c : cases) {
    // A u16string keeps a NUL behind its contents that could hide an overrun; the vector holds
    // exactly the given characters.
    std::vector<WCHAR> buffer(c.selection.begin(), c.selection.end());
    EXPECT_EQ(CountSelectedFileNames(buffer.data(), buffer.size()), c.expected) << c.selection.size();
  }
  EXPECT_EQ(CountSelectedFileNames(nullptr, 10), 0);
}

TEST_F(FileDialogTest, CopyFunctionsWalkAMultiSelection) {
  const std::u16string selection(u"C:\\d\0a.qst\0bb.qst\0\0", 19);
  WCHAR path[32] = {};
  const int step = CopyPathWithBackslash(selection.c_str(), path, 32);
  // The step counts what was taken from the source, "C:\d" and its NUL. It equals the length of
  // the result "C:\d\" because the added backslash takes the NUL's place in the count.
  EXPECT_EQ(step, 5);
  EXPECT_EQ(std::u16string(path), u"C:\\d\\");
  // Names go in behind the folder at path + 5, which leaves 32 - 5 = 27 characters. The return of
  // 6 is "a.qst" with its NUL, and so leads to the next name.
  const int first = CopyNonEmptyString(selection.c_str() + step, path + 5, 27);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(std::u16string(path), u"C:\\d\\a.qst");
  EXPECT_EQ(CopyNonEmptyString(selection.c_str() + step + first, path + 5, 27), 7);
  // 5 + 6 + 7 = 18 is the index of the closing NUL; the empty string there returns 0, which ends a
  // walk.
  EXPECT_EQ(CopyNonEmptyString(selection.c_str() + 18, path, 32), 0);  // the end
  // The backslash is already there, so none is added, and the step is 3 characters and the NUL.
  EXPECT_EQ(CopyPathWithBackslash(u"C:\\", path, 32), 4);
  EXPECT_EQ(std::u16string(path), u"C:\\");
  // Nothing is written beyond the destination.
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  // "C:\d" with a backslash and a NUL needs 6 characters, and "abcd" with its NUL needs 5; neither
  // fits into 4, so both return 0.
  EXPECT_EQ(CopyPathWithBackslash(u"C:\\d", small, 4), 0);
  EXPECT_EQ(CopyNonEmptyString(u"abcd", small, 4), 0);
}

TEST_F(FileDialogTest, LoadingASelectionLeavesTheSettingsAsTheyWere) {
  WriteSettingFile(u"C:\\data\\a.qst");
  WriteSettingFile(u"C:\\data\\b.qst");
  WriteText(u"C:\\data\\bad.qst", "not a setting file");
  // A byte copy of the complete private devmode, so a change to any field shows up in the
  // comparisons below.
  const std::vector<uint8_t> before(context_->devmode, context_->devmode + kPrivateDevmodeSize);

  const std::u16string two(u"C:\\data\0a.qst\0b.qst\0\0", 21);
  EXPECT_EQ(LoadSelectedSettingFiles(context_, two.c_str(), two.size()), 1);
  EXPECT_EQ(GetSelectedFileCount(context_), 2);
  EXPECT_EQ(std::vector<uint8_t>(context_->devmode, context_->devmode + kPrivateDevmodeSize), before);

  // The good file stands before the bad one, so the refusal comes with a loadable file already
  // passed, and the settings must still be unchanged.
  const std::u16string refused(u"C:\\data\0a.qst\0bad.qst\0\0", 23);
  EXPECT_EQ(LoadSelectedSettingFiles(context_, refused.c_str(), refused.size()), 0);
  EXPECT_EQ(std::vector<uint8_t>(context_->devmode, context_->devmode + kPrivateDevmodeSize), before);
  // A buffer of one NUL names no file and is refused.
  EXPECT_EQ(LoadSelectedSettingFiles(context_, u"", 1), 0);
}

// ---------------------------------------------------------------- references

TEST_F(FileDialogTest, ReferencedFilesAreFoundByNormalisedPathAndNothingIsWritten) {
  WriteSettingFile(u"C:\\data\\used.qst");
  WriteSettingFile(u"C:\\data\\quality.qst");
  WriteSettingFile(u"C:\\data\\free.qst");
  // Count covers the entries PresetList0 onwards and QualityCount the entries QualityList0
  // onwards; a file named in either list is referenced.
  WriteSection(u"Count", u"1");
  WriteSection(u"PresetList0", u"c:/DATA/./used.qst");
  WriteSection(u"QualityCount", u"1");
  WriteSection(u"QualityList0", u"C:\\data\\sub\\..\\quality.qst");
  // Both files are copied before the queries, to show afterwards that asking wrote nothing.
  const std::string used_before = ReadText(u"C:\\data\\used.qst");
  const std::string ini_before = ReadText(GetSettingsIniPath(context_));

  struct Case {
    const char16_t* file;
    int expected;
  };
  // "used.qs" is a leading part of a listed path and must not match, so the comparison has to
  // cover the full path.
  const Case cases[] = {
      {u"C:\\data\\used.qst", 1},
      {u"C:\\Data\\USED.QST", 1},
      {u"C:\\data\\quality.qst", 1},
      {u"C:\\data\\free.qst", 0},
      {u"C:\\data\\used.qs", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSettingFileReferenced(context_, c.file), c.expected);
  EXPECT_EQ(ReadText(u"C:\\data\\used.qst"), used_before);
  EXPECT_EQ(ReadText(GetSettingsIniPath(context_)), ini_before);
}

// ---------------------------------------------------------------- classic dialogs

TEST_F(FileDialogTest, ClassicSaveAddsTheExtensionOrAsksBeforeReplacingAnother) {
  struct Case {
    const char16_t* typed;
    bool confirm;  // message 10025 is expected and answered OK
  };
  const Case cases[] = {{u"report", false}, {u"report.txt", true}};
  for (const Case& c : cases) {
    const size_t mark = Boxes();
    FileDialogRecord record;
    WriteSection(u"QstSavePath", u"C:\\data");
    Prepare(&record, 4009, false);
    // Cleared so that the kFileResultNew checked below comes from this dialog and not from the
    // turn before.
    SetFileDialogResultCode(context_, 0);
    // The input is queued before the dialog is shown, since the call does not return until the
    // dialog has closed. The click for the message box must come second, in the order in which the
    // windows ask.
    ChooseFileName(c.typed);
    if (c.confirm) Click(standin::ui::Control(IDOK));  // the message box
    EXPECT_EQ(ShowClassicFileDialog(nullptr, context_, FilePage(4009), &record, record.file), 1) << standin::ui::Failure();
    // Both rows end at the same name: "report" gains the extension, and in "report.txt" it takes
    // the place of .txt once the box is answered OK.
    EXPECT_EQ(std::u16string(record.file), u"C:\\data\\report.qst");
    EXPECT_EQ(GetFileDialogResultCode(context_), kFileResultNew);
    EXPECT_EQ(std::u16string(GetFileDialogResultPath(context_)), u"C:\\data\\report.qst");
    if (c.confirm) {
      EXPECT_EQ(BoxTexts(mark), std::vector<std::u16string>{ResourceText(context_, 10025)});
      if (!MessageBoxes().empty()) {
        // The mask keeps the button set alone, so the icon and default-button bits do not matter.
        EXPECT_EQ(MessageBoxes().back().type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
      }
    } else {
      EXPECT_TRUE(BoxTexts(mark).empty());
    }
  }
}

TEST_F(FileDialogTest, ClassicLoadOfSeveralFilesStopsWhereThePresetListWouldOverflow) {
  for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e"}) {
    WriteSettingFile(u"C:\\data\\" + std::u16string(name) + u".qst");
  }
  // With 12 presets stored, four more make 16 and are accepted, while five make 17 and are
  // refused. Changing this number or the rows below moves the test off that boundary.
  WriteSection(u"Count", u"12");
  WriteSection(u"OpenFilePath", u"C:\\data");
  struct Case {
    const char16_t* typed;
    int accepted;
  };
  const Case cases[] = {{u"a.qst b.qst c.qst d.qst", 1}, {u"a.qst b.qst c.qst d.qst e.qst", 0}};
  for (const Case& c : cases) {
    const size_t mark = Boxes();
    FileDialogRecord record;
    Prepare(&record, 4001, false);
    ChooseFileName(c.typed);
    EXPECT_EQ(ShowClassicFileDialog(nullptr, context_, FilePage(4001), &record, record.file), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(BoxTexts(mark).empty());
    } else {
      EXPECT_EQ(BoxTexts(mark), std::vector<std::u16string>{ResourceText(context_, 10049)});
    }
  }
}

TEST_F(FileDialogTest, DeleteOfAFileAPresetUsesShowsWhyAndDeletesNothing) {
  WriteSettingFile(u"C:\\data\\used.qst");
  WriteSection(u"Count", u"1");
  WriteSection(u"PresetList0", u"C:\\data\\used.qst");
  WriteSection(u"SaveFilePath", u"C:\\data");
  const std::string before = ReadText(u"C:\\data\\used.qst");
  FileDialogRecord record;
  Prepare(&record, 4002, false);
  SetFileDialogResultCode(context_, 0);
  // The name is put straight into the edit field because this dialog has to be left by its delete
  // button and not by OK.
  standin::ui::Run([] { SetDlgItemTextW(GetActiveWindow(), kFileNameEdit, u"used.qst"); }, "type the name");
  Click(standin::ui::Control(kFileResultDelete));
  EXPECT_EQ(ShowClassicFileDialog(nullptr, context_, FilePage(4002), &record, record.file), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{ResourceText(context_, 375)});
  EXPECT_EQ(GetFileDialogResultCode(context_), kFileResultNone);
  EXPECT_EQ(ReadText(u"C:\\data\\used.qst"), before);
  EXPECT_EQ(before.find("USED"), std::string::npos);
}

TEST_F(FileDialogTest, SpoolFolderOfTheWindowsTempFolderIsStoredEmpty) {
  // The folder has to exist, as it is what the default button is meant to choose.
  CreateDirectoryW(u"C:\\Windows\\Temp", nullptr);
  struct Case {
    bool all_printers;
  };
  // The first turn stores the folder for all printers in the driver's registry values, the second
  // in the printer's own data; the value is read back from the matching place.
  for (const Case c : {Case{true}, Case{false}}) {
    // A folder for all printers checks the box when the dialog opens.
    const std::u16string preset = c.all_printers ? u"C:\\data" : u"";
    // The size is in bytes and includes the terminator: "C:\data" gives (7 + 1) * 2 = 16, the
    // empty string 2.
    WriteDriverRegistryString(u"SpoolDirectory", preset.c_str(), static_cast<DWORD>((preset.size() + 1) * 2));
    SetPrinterDataTyped(printer_, u"C:\\data", 16, REG_SZ, u"SpoolDirectory");
    FileDialogRecord record;
    Prepare(&record, 4015, true);
    EXPECT_EQ(GetItemValue(context_, items::wdmSpoolDirectoryAll), c.all_printers ? 1u : 0u);
    EXPECT_EQ(std::u16string(record.file), u"");
    EXPECT_EQ(record.ofn.lpstrFilter, nullptr);
    Click(standin::ui::Control(kSpoolFolderDefaultButton));
    Click(standin::ui::Control(IDOK));
    // The dialog closes with IDCANCEL: nothing was "chosen".
    EXPECT_EQ(ShowFileDialog(nullptr, context_, FilePage(4015), &record, record.file), 0) << standin::ui::Failure();
    // Starts with an x, so an empty result has to have been written by the read.
    WCHAR value[MAX_PATH] = {u'x'};
    if (c.all_printers) {
      ASSERT_EQ(ReadDriverRegistryValue(u"SpoolDirectory", value, sizeof value), 1);
    } else {
      ASSERT_EQ(GetPrinterDataValue(printer_, value, sizeof value, u"SpoolDirectory"), 1);
    }
    EXPECT_EQ(std::u16string(value), u"") << "all printers " << c.all_printers;
  }
}

// ---------------------------------------------------------------- Explorer dialogs

TEST_F(FileDialogTest, ExplorerSaveTargetOf259CharactersIsRefused) {
  // C:\ + a folder + "\" + a name: 258 and 259 characters in all.
  const std::u16string folder = u"C:\\" + std::u16string(200, u'd');
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  struct Case {
    size_t length;
    int accepted;
  };
  for (const Case c : {Case{258, 1}, Case{259, 0}}) {
    const size_t mark = Boxes();
    const size_t name_chars = c.length - folder.size() - 1;
    const std::u16string name = std::u16string(name_chars - 4, u'n') + u".qst";
    FileDialogRecord record;
    Prepare(&record, 4002, true, 2705);
    SetFileDialogResultCode(context_, 0);
    // Cleared before each turn, so the refused case can show that the dialog left it at 0.
    context_->state->engine.dialog_result = 0;
    ChooseFileName(folder + u"\\" + name);
    EXPECT_EQ(ShowExplorerFileDialog(nullptr, context_, FilePage(4002), &record, record.file), c.accepted)
        << c.length << standin::ui::Failure();
    // Holds in both rows: the record carries the full path even when the target is refused, so the
    // refusal is not a matter of a shortened name.
    EXPECT_EQ(std::u16string(record.file).size(), c.length);
    if (c.accepted) {
      EXPECT_TRUE(BoxTexts(mark).empty());
      EXPECT_EQ(GetFileDialogResultCode(context_), kFileResultNew);
      EXPECT_EQ(std::u16string(GetFileDialogResultPath(context_)), folder + u"\\" + name);
      EXPECT_EQ(Remembered(4002), folder);
    } else {
      EXPECT_EQ(BoxTexts(mark), std::vector<std::u16string>{ResourceText(context_, 10024)});
      EXPECT_EQ(context_->state->engine.dialog_result, 0);
    }
  }
}

TEST_F(FileDialogTest, ExplorerColourProfileIsRefusedUntilProfilesCanBeChecked) {
  // The file exists, so the refusal below is not about a missing file.
  WriteText(u"C:\\data\\p.qcm", "profile");
  FileDialogRecord record;
  Prepare(&record, 4001, true);
  // A colour-profile page of the test's own.
  UsePages({TestPage{7001, {}, kFileDialogColorProfile}});
  // Looked up after UsePages, which puts the test's own page in place; the record is then laid out
  // anew for it.
  PageDescriptor* page = Page(7001);
  LayOutFileDialogRecord(&record, context_, page, nullptr);
  ASSERT_EQ(PrepareFileDialogOfStyle(context_, page, &record, true), 1);
  EXPECT_EQ(record.ofn.lpfnHook, ColorProfileFileDialogHook);
  EXPECT_EQ(std::u16string(record.file), u"*.qcm");
  ChooseFileName(u"C:\\data\\p.qcm");
  EXPECT_EQ(ShowExplorerFileDialog(nullptr, context_, page, &record, record.file), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{ResourceText(context_, 10077)});
}

}  // namespace
}  // namespace tqdx::test

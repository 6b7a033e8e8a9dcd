// File dialogs (both forms, hooks, the folder list, multi-selection answers,
// buffer limits), message-box records, and the calls that are recorded
// instead of starting anything (shell, visual styles, common-controls
// version, message texts, the documents folder).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/shell/shell.h"
#include "user_fixture.h"

namespace {

using standin::ui::DialogTemplateBuilder;
using tqdx::test::UserTest;
namespace ui = standin::ui;

// Fifteen characters. With a backslash after it, a file name starts at offset 16, the nFileOffset
// that the tests below expect.
constexpr char16_t kFolder[] = u"C:\\Data\\Presets";
// Pairs of label and pattern, each ended by a NUL; the literal's own terminator adds the second
// NUL that closes the list. There are two pairs, so the type box has two entries, and filter index
// 1 means *.ini.
constexpr char16_t kFilter[] = u"Settings (*.ini)\0*.ini\0All files\0*.*\0";

// What a hook saw, and how it answers.
struct HookLog {
  // Filled by ClassicHook alone; ExplorerHook records notification codes instead.
  std::vector<UINT> messages;
  std::vector<UINT> notifications;
  // The lParam of WM_INITDIALOG, which the tests compare with the address of the caller's own
  // OPENFILENAMEW.
  LPARAM init_param = 0;
  HWND window = nullptr;
  int ok_vetoes = 0;        // classic: IDOK commands to swallow
  int fileok_vetoes = 0;    // Explorer: CDN_FILEOK to refuse
  std::vector<std::u16string> folders;  // 1121 at WM_INITDIALOG
  int folder_selection = -1;
  std::vector<std::u16string> files;    // 1120 at WM_INITDIALOG
  int types = 0;                        // entries of 1136
  int drives = 0;                       // entries of 1137
};
// A hook is a plain callback without a context argument, so both hooks reach the log through this
// pointer. SetUp points it at the fixture's log and TearDown clears it; a hook must not run
// outside that span.
HookLog* g_log = nullptr;

std::vector<std::u16string> ListTexts(HWND list) {
  std::vector<std::u16string> out;
  const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXT is not told how large the buffer is, so every entry has to fit in 259 characters
    // and a terminator.
    char16_t text[260] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

// Notes each message before looking at it, so the front of the list is the first message the hook
// was given. TRUE tells the dialog that the hook has dealt with the message; FALSE lets the dialog
// go on with it.
UINT_PTR CALLBACK ClassicHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  g_log->messages.push_back(message);
  if (message == WM_INITDIALOG) {
    g_log->init_param = lParam;
    g_log->window = dialog;
    // The controls are read now because the dialog is gone once GetOpenFileNameW returns, which is
    // when the tests look at the log.
    g_log->folders = ListTexts(GetDlgItem(dialog, lst2));
    g_log->folder_selection = static_cast<int>(SendDlgItemMessageW(dialog, lst2, LB_GETCURSEL, 0, 0));
    g_log->files = ListTexts(GetDlgItem(dialog, lst1));
    g_log->types = static_cast<int>(SendDlgItemMessageW(dialog, cmb1, CB_GETCOUNT, 0, 0));
    g_log->drives = static_cast<int>(SendDlgItemMessageW(dialog, cmb2, CB_GETCOUNT, 0, 0));
    return TRUE;
  }
  // Counts down per OK command: with ok_vetoes at 1 the first OK is swallowed and the dialog stays
  // open, while the second one reaches the dialog.
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK && g_log->ok_vetoes > 0) {
    --g_log->ok_vetoes;
    return TRUE;
  }
  return FALSE;
}

// Unlike the classic hook, this one is given a child window of the dialog, not the dialog itself.
// A test that needs the main dialog has to ask for the parent of the logged window.
UINT_PTR CALLBACK ExplorerHook(HWND child, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_log->init_param = lParam;
    g_log->window = child;
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
  g_log->notifications.push_back(notify->hdr.code);
  if (notify->hdr.code == CDN_FILEOK && g_log->fileok_vetoes > 0) {
    --g_log->fileok_vetoes;
    // A dialog procedure hands over a message's result through DWLP_MSGRESULT, and its own TRUE
    // only says that the message was handled. Refusing the file takes both: without the stored 1
    // the name would be accepted.
    SetWindowLongPtrW(child, DWLP_MSGRESULT, 1);
    return TRUE;
  }
  return FALSE;
}

// Each test starts with three files in kFolder, an empty log and a marked buffer. A test queues
// its dialog steps first and then makes the modal call that plays them.
class CommonDialogTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
    // CreateDirectoryW makes one level at a time, so the parent folder has to exist before this
    // call.
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
    // b.ini is created before a.ini, so the sorted order that the tests expect differs from the
    // order of creation. notes.txt does not match the first filter and must be absent from the
    // file list.
    for (const char16_t* name : {u"b.ini", u"a.ini", u"notes.txt"}) {
      const std::u16string path = std::u16string(kFolder) + u"\\" + name;
      HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      CloseHandle(file);
    }
    log_ = HookLog{};
    g_log = &log_;
    // The marks show any write past the stated capacity; 600 is well above the largest capacity
    // used, 260. The zero in front makes the initial file name empty.
    buffer_.assign(600, u'#');
    buffer_[0] = 0;
  }

  void TearDown() override {
    g_log = nullptr;
    UserTest::TearDown();
  }

  // A record for the test folder; the buffer holds `capacity` characters
  // of a larger block whose rest must stay untouched.
  OPENFILENAMEW Record(DWORD flags, DWORD capacity) {
    // The record points into buffer_ and does not own it. Assign the buffer before calling this,
    // as the table test below does, so that the pointer and the marks belong to the same contents.
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer_.data();
    ofn.nMaxFile = capacity;
    ofn.lpstrInitialDir = kFolder;
    ofn.Flags = flags;
    // The hook is filled in regardless, but it takes effect only with OFN_ENABLEHOOK. Its form has
    // to follow OFN_EXPLORER, because the two kinds of dialog send their hooks different messages.
    ofn.lpfnHook = (flags & OFN_EXPLORER) ? ExplorerHook : ClassicHook;
    return ofn;
  }

  // Looks from the first unit beyond the capacity to the end: for a capacity of 22 these are the
  // units 22 to 599.
  bool TailUntouched(DWORD capacity) const {
    for (size_t at = capacity; at < buffer_.size(); ++at) {
      if (buffer_[at] != u'#') return false;
    }
    return true;
  }

  HookLog log_;
  std::vector<char16_t> buffer_;
};

// The caller's classic template: the controls the dialog fills.
std::vector<BYTE> ClassicTemplate() {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 280, 160, u"Load settings");
  builder.Control(0x0081, u"", edt1, kChild | WS_BORDER | ES_AUTOHSCROLL, 6, 16, 90, 12);
  // The file list sorts, which gives a.ini before b.ini. The folder list after it has no LBS_SORT,
  // because its order is the path from the root down.
  builder.Control(0x0083, u"", lst1, kChild | LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS, 6, 32, 90, 68);
  builder.Control(0x0083, u"", lst2, kChild | LBS_NOTIFY | LBS_HASSTRINGS, 110, 32, 96, 68);
  builder.Control(0x0085, u"", cmb1, kChild | CBS_DROPDOWNLIST, 6, 118, 90, 60);
  builder.Control(0x0085, u"", cmb2, kChild | CBS_DROPDOWNLIST, 110, 118, 96, 60);
  builder.Control(0x0080, u"OK", IDOK, kChild | BS_DEFPUSHBUTTON, 218, 6, 50, 14);
  builder.Control(0x0080, u"Cancel", IDCANCEL, kChild, 218, 24, 50, 14);
  // The bytes are returned by value, and the caller must keep them alive for as long as a dialog
  // call may read the template.
  return builder.Extended();
}

TEST_F(CommonDialogTest, ClassicHookSeesEveryMessageFirstOverFilledControls) {
  const std::vector<BYTE> bytes = ClassicTemplate();
  // With OFN_ENABLETEMPLATEHANDLE, hInstance stands for the template in memory and not for a
  // module, which is why the vector's data is cast to it in the next statement.
  OPENFILENAMEW ofn = Record(OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_FILEMUSTEXIST, 260);
  ofn.hInstance = reinterpret_cast<HINSTANCE>(const_cast<BYTE*>(bytes.data()));
  log_.ok_vetoes = 1;
  // These calls only queue steps. GetOpenFileNameW does not return before the dialog closes, so
  // everything it should be answered with must be queued beforehand.
  ui::ChooseFileName(u"a.ini");  // swallowed by the hook: the dialog stays
  ui::ChooseFileName(u"a.ini");
  ASSERT_TRUE(GetOpenFileNameW(&ofn)) << ui::Failure();
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  EXPECT_EQ(log_.init_param, reinterpret_cast<LPARAM>(&ofn));
  EXPECT_EQ(log_.folders, (std::vector<std::u16string>{u"C:\\", u"Data", u"Presets"}));
  // The current folder, Presets, is the last of the three entries and is the selected one.
  EXPECT_EQ(log_.folder_selection, 2);
  // notes.txt is missing here because filter index 1 lets only *.ini through.
  EXPECT_EQ(log_.files, (std::vector<std::u16string>{u"a.ini", u"b.ini"}));
  EXPECT_EQ(log_.types, 2);
  EXPECT_EQ(log_.drives, 1);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.front(), WM_INITDIALOG);
  // One command comes from the swallowed OK and one from the accepted OK. Other controls may send
  // more, so this is a lower bound.
  EXPECT_GE(std::count(log_.messages.begin(), log_.messages.end(), WM_COMMAND), 2);

  EXPECT_EQ(std::u16string(ofn.lpstrFile), u"C:\\Data\\Presets\\a.ini");
  // "C:\Data\Presets\" takes 16 characters, so the name starts at 16; "a." takes two more, which
  // puts the extension at 18.
  EXPECT_EQ(ofn.nFileOffset, 16);
  EXPECT_EQ(ofn.nFileExtension, 18);
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  EXPECT_TRUE(ui::MessageBoxes().empty());
}

// The refusal opens a message box and leaves the dialog open. No steps are left by then, so the
// box is answered by default and the dialog ends as if cancelled: FALSE, with an extended error of
// 0.
TEST_F(CommonDialogTest, MissingFileIsRefusedThroughADefaultAnsweredBox) {
  OPENFILENAMEW ofn = Record(OFN_ENABLEHOOK | OFN_FILEMUSTEXIST, 260);
  ui::ChooseFileName(u"b");  // no lpstrDefExt: "b" itself, which does not exist
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(ui::Failure(), "");
  const auto boxes = ui::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The line break in the searched text pins the end of the name, so a box that spoke of b.ini
  // would not match.
  EXPECT_NE(boxes[0].text.find(u"C:\\Data\\Presets\\b\n"), std::u16string::npos);
  EXPECT_EQ(boxes[0].answer, IDOK);
  EXPECT_TRUE(boxes[0].by_default);
}

TEST_F(CommonDialogTest, ExplorerHookIsToldThroughNotificationsAndCanRefuse) {
  OPENFILENAMEW ofn = Record(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, 260);
  log_.fileok_vetoes = 1;
  HWND main_dialog = nullptr;
  HWND hook_parent = nullptr;
  // Runs as a step while the dialog is open. Both handles have to be fetched then, since the
  // windows no longer exist after the call returns.
  ui::Run([&] {
    main_dialog = GetActiveWindow();
    hook_parent = GetParent(log_.window);
  });
  ui::Select(ui::Control(lst1), 1);  // b.ini
  ui::ChooseFileName(u"a.ini");      // refused by the hook
  ui::ChooseFileName(u"b.ini");
  ASSERT_TRUE(GetOpenFileNameW(&ofn)) << ui::Failure();
  EXPECT_EQ(log_.init_param, reinterpret_cast<LPARAM>(&ofn));
  ASSERT_NE(main_dialog, nullptr);
  EXPECT_EQ(hook_parent, main_dialog);
  // The first two come from opening the dialog and the third from selecting b.ini in the list. The
  // typed names add no selection change, only one CDN_FILEOK each: the refused one and the
  // accepted one.
  EXPECT_EQ(log_.notifications, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE, CDN_FILEOK,
                                                   CDN_FILEOK}));
  EXPECT_EQ(std::u16string(ofn.lpstrFile), u"C:\\Data\\Presets\\b.ini");
}

TEST_F(CommonDialogTest, AnswersNeverPassTheBuffer) {
  struct Case {
    const char* name;
    DWORD flags;
    DWORD capacity;
    const char16_t* typed;
    BOOL result;
    DWORD error;
    std::u16string answer;  // with the NULs of the multi-selection forms
    WORD offset;
  };
  // Sixteen characters up to the name and five for it make 21, or 22 with the terminator. That is
  // why a capacity of 21 fails and 22 is just enough.
  const std::u16string path = u"C:\\Data\\Presets\\a.ini";
  // The Explorer form answers several files as folder, names and an extra NUL: 15+1+5+1+5+1+1 = 29
  // units, so 28 is one too few. The classic form puts spaces between the parts and ends with one
  // NUL. In both, the first name starts at 16.
  const Case cases[] = {
      {"two characters", OFN_EXPLORER, 2, u"a.ini", FALSE, FNERR_BUFFERTOOSMALL, u"", 0},
      {"one short", OFN_EXPLORER, 21, u"a.ini", FALSE, FNERR_BUFFERTOOSMALL, u"", 0},
      {"exact", OFN_EXPLORER, 22, u"a.ini", TRUE, 0, path + u'\0', 16},
      {"classic exact", OFN_ENABLEHOOK, 22, u"a.ini", TRUE, 0, path + u'\0', 16},
      {"explorer several", OFN_EXPLORER | OFN_ALLOWMULTISELECT, 260, u"\"a.ini\" \"b.ini\"", TRUE, 0,
       std::u16string(u"C:\\Data\\Presets\0a.ini\0b.ini\0\0", 29), 16},
      {"explorer one of several", OFN_EXPLORER | OFN_ALLOWMULTISELECT, 260, u"a.ini", TRUE, 0,
       path + u'\0' + u'\0', 16},
      {"classic several", OFN_ENABLEHOOK | OFN_ALLOWMULTISELECT, 260, u"a.ini b.ini", TRUE, 0,
       std::u16string(u"C:\\Data\\Presets a.ini b.ini") + u'\0', 16},
      {"several, no room for the second NUL", OFN_EXPLORER | OFN_ALLOWMULTISELECT, 28, u"\"a.ini\" \"b.ini\"",
       FALSE, FNERR_BUFFERTOOSMALL, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh buffer the previous answer would serve as the next initial name, and its
    // characters could lie beyond a smaller capacity and look like an overrun.
    buffer_.assign(600, u'#');
    buffer_[0] = 0;
    OPENFILENAMEW ofn = Record(c.flags, c.capacity);
    ui::ChooseFileName(c.typed);
    EXPECT_EQ(GetOpenFileNameW(&ofn), c.result) << ui::Failure();
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    EXPECT_TRUE(TailUntouched(c.capacity));
    if (c.result) {
      // Compared by length, because a comparison of C strings would stop at the first of the NULs
      // inside a multiple answer.
      EXPECT_EQ(std::u16string(buffer_.data(), c.answer.size()), c.answer);
      EXPECT_EQ(ofn.nFileOffset, c.offset);
    } else {
      // The needed size is in the first character.
      EXPECT_GT(static_cast<DWORD>(buffer_[0]), c.capacity);
    }
    // Drops steps that a failed case may have left in the queue, which would otherwise be played
    // into the next case's dialog.
    ui::ClearSteps();
  }
}

TEST_F(CommonDialogTest, RefusedRecordsAndCancelReportTheirError) {
  struct Case {
    const char* name;
    DWORD struct_size;
    DWORD flags;
    bool null_hook;
    DWORD capacity;
    DWORD error;
  };
  // The first five cases name an error. The last two pass the checks and open a dialog with no
  // steps queued, which counts as Cancel and reports 0; the classic one also shows that the
  // shorter version 4.0 record size is accepted.
  const Case cases[] = {
      {"size 0", 0, OFN_EXPLORER, false, 260, CDERR_STRUCTSIZE},
      {"size too large", sizeof(OPENFILENAMEW) + 8, OFN_EXPLORER, false, 260, CDERR_STRUCTSIZE},
      {"no buffer", sizeof(OPENFILENAMEW), OFN_EXPLORER, false, 0, CDERR_INITIALIZATION},
      {"hook flag without hook", sizeof(OPENFILENAMEW), OFN_EXPLORER | OFN_ENABLEHOOK, true, 260, CDERR_NOHOOK},
      {"missing template", sizeof(OPENFILENAMEW), OFN_ENABLETEMPLATE, false, 260, CDERR_FINDRESFAILURE},
      {"spent script: Cancel", sizeof(OPENFILENAMEW), OFN_EXPLORER | OFN_ENABLEHOOK, false, 260, 0},
      {"classic, spent script: Cancel", OPENFILENAME_SIZE_VERSION_400W, OFN_ENABLEHOOK, false, 260, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OPENFILENAMEW ofn = Record(c.flags, c.capacity);
    ofn.lStructSize = c.struct_size;
    if (c.null_hook) ofn.lpfnHook = nullptr;
    // No resource has this number. It matters only in the case with OFN_ENABLETEMPLATE; the other
    // cases carry it along without effect.
    ofn.lpTemplateName = MAKEINTRESOURCEW(999);
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    // Cancelling for lack of steps is a regular outcome and must not be noted as a script failure.
    EXPECT_EQ(ui::Failure(), "");
  }
}

TEST_F(CommonDialogTest, SaveAsksBeforeReplacing) {
  OPENFILENAMEW ofn = Record(OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, 260);
  // Given without a dot. It turns the typed "a" into a.ini, which exists and brings up the
  // question, and "new" into new.ini, which does not exist and raises none; hence exactly one box.
  ofn.lpstrDefExt = u"ini";
  ui::ChooseFileName(u"a");  // a.ini exists: the box asks, No keeps the dialog
  // This step answers the message box, which lies over the dialog; the next step goes to the file
  // dialog again. Because the script answered, by_default is false.
  ui::Click(ui::Control(IDNO));
  ui::ChooseFileName(u"new");
  ASSERT_TRUE(GetSaveFileNameW(&ofn)) << ui::Failure();
  EXPECT_EQ(std::u16string(ofn.lpstrFile), u"C:\\Data\\Presets\\new.ini");
  const auto boxes = ui::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_FALSE(boxes[0].by_default);
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
}

// Calls that start nothing are recorded and answer as on success; the
// driver finds their modules by name.
TEST_F(CommonDialogTest, ShellThemeAndVersionCallsAreRecordedByName) {
  // ShellExecuteW returns its status in the form of a handle, and only values above 32 mean
  // success, so the handle is compared as a number.
  EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, nullptr, u"http://10.0.0.5", nullptr, nullptr,
                                                     SW_SHOWNORMAL)),
            32);
  // The odd spelling checks that modules are found without regard to case.
  HMODULE theme = LoadLibraryW(u"UxTheme.DLL");
  ASSERT_NE(theme, nullptr);
  auto set_theme = standin::ProcAs<HRESULT (*)(HWND, LPCWSTR, LPCWSTR)>(GetProcAddress(theme, "SetWindowTheme"));
  ASSERT_NE(set_theme, nullptr);
  HWND slider = Make(WS_POPUP, 0, 0, 50, 20);
  EXPECT_EQ(set_theme(slider, u" ", u" "), S_OK);
  auto is_active = standin::ProcAs<BOOL (*)()>(GetProcAddress(theme, "IsThemeActive"));
  ASSERT_NE(is_active, nullptr);
  EXPECT_TRUE(is_active());
  HTHEME tab = OpenThemeData(slider, u"Tab");
  ASSERT_NE(tab, nullptr);
  const RECT area{0, 0, 40, 10};
  EXPECT_EQ(DrawThemeBackground(tab, nullptr, 9, 0, &area, nullptr), S_OK);
  EXPECT_EQ(CloseThemeData(tab), S_OK);
  FreeLibrary(theme);

  HMODULE comctl = LoadLibraryW(u"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  auto get_version = standin::ProcAs<HRESULT (*)(DLLVERSIONINFO*)>(GetProcAddress(comctl, "DllGetVersion"));
  ASSERT_NE(get_version, nullptr);
  DLLVERSIONINFO version{};
  // The five DWORDs of the structure make 20 bytes. The 16 tried further down leaves out the last
  // one and must be refused.
  version.cbSize = 20;
  ASSERT_EQ(get_version(&version), S_OK);
  // Puts both parts into one number, so that 6.0 becomes 600 and 5.82 would be 582, below the
  // bound.
  EXPECT_GE(version.dwMajorVersion * 100 + version.dwMinorVersion, 600u);
  version.cbSize = 16;
  EXPECT_EQ(get_version(&version), E_INVALIDARG);
  FreeLibrary(comctl);

  std::vector<std::string> functions;
  for (const ui::RecordedCall& call : ui::RecordedCalls()) functions.push_back(call.function);
  // The calls appear in the order they were made, whether through a fetched pointer or directly.
  // Loading a library and asking for its version leave no record.
  EXPECT_EQ(functions, (std::vector<std::string>{"ShellExecuteW", "SetWindowTheme", "IsThemeActive", "OpenThemeData",
                                                 "DrawThemeBackground", "CloseThemeData"}));
  const ui::RecordedCall shell = ui::RecordedCalls().front();
  // The operation was passed as null and still takes the first place, so the file is the second
  // text.
  EXPECT_EQ(shell.texts[1], u"http://10.0.0.5");
  EXPECT_EQ(shell.numbers, (std::vector<long long>{SW_SHOWNORMAL}));
  EXPECT_EQ(ui::RecordedCalls()[1].texts, (std::vector<std::u16string>{u" ", u" "}));
}

TEST_F(CommonDialogTest, SystemTextsComeWithinTheirBuffer) {
  struct Case {
    const char* name;
    DWORD flags;
    DWORD code;
    DWORD size;
    bool found;
    DWORD error;
  };
  // Without FORMAT_MESSAGE_IGNORE_INSERTS, a text with a placeholder such as %1 would ask for
  // arguments, and none are passed here.
  constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // The text for code 5 has 17 characters plus CR LF, 19 in all, and needs 20 with its terminator.
  // A size of 19 therefore fails, and the check after the loop passes with 20 and gets 19 back,
  // the length without the terminator.
  const Case cases[] = {
      {"allocated", kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, 5, 0, true, 0},
      {"in the caller's buffer", kSystem, 2, 100, true, 0},
      {"buffer one short", kSystem, 5, 19, false, ERROR_INSUFFICIENT_BUFFER},
      {"no text for the code", kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, 0x12345, 0, false, ERROR_MR_MID_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t local[100] = {};
    LPWSTR allocated = nullptr;
    const bool allocate = (c.flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    // When the call allocates, it takes the address of a pointer in place of a buffer and stores
    // the block there, hence the cast. The caller then owns the block and frees it with LocalFree.
    LPWSTR target = allocate ? reinterpret_cast<LPWSTR>(&allocated) : local;
    // Clears what an earlier call may have left, so that an error read below belongs to this call.
    SetLastError(0);
    const DWORD length = FormatMessageW(c.flags, nullptr, c.code, LANG_USER_DEFAULT, target, c.size, nullptr);
    EXPECT_EQ(length != 0, c.found);
    if (!c.found) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(allocated, nullptr);
      continue;
    }
    const std::u16string text = allocate ? allocated : local;
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
    if (allocate) LocalFree(allocated);
  }
  char16_t exact[20];  // "Access is denied.\r\n" and its terminator
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, 5, 0, exact, 20, nullptr), 19u);
}

TEST_F(CommonDialogTest, DocumentsFolderIsInsideTheMachineRoot) {
  char16_t path[260];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  const std::u16string documents(path);
  EXPECT_EQ(documents.rfind(u"C:\\Users\\", 0), 0u);
  EXPECT_EQ(documents.substr(documents.size() - 10), u"\\Documents");
  const DWORD attributes = GetFileAttributesW(path);
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // No folder goes by this number. The buffer still holds the path from the first call, so the
  // next check proves that a failure empties it.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x77, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
  EXPECT_EQ(path[0], 0);
}

}  // namespace

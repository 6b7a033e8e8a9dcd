// The open and save file dialogs: a modal dialog of the window system with
// the file name edit, the file and folder lists and the type and drive
// combos, filled from the machine's files. The classic form runs the
// caller's template (or the built-in one) with the caller's hook seeing
// every message first; the Explorer form runs the built-in dialog with the
// caller's hook in a child dialog, told of events through CDN_*
// notifications.

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/user/commdlg.h"
#include "platform/user/dialog_template.h"
#include "platform/user/ui_texts.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;

namespace {

// Runs one modal file dialog from the caller's record to the answer written back into it.
// RunFileDialog has Prepare turn the record into a FileDialog on its own stack, lists that state
// in t_open and starts the modal loop. FileDialogProc then routes commands to the helpers that
// refill the lists, change the folder or accept the typed name. The window procedures get back to
// their state through t_open, so the state must be listed there before the window exists and taken
// out before the function returns. Failures travel through the state's error field into this
// thread's t_error, which RunFileDialog resets on entry.
thread_local DWORD t_error = 0;

// A caller's filter list is a run of NUL-terminated pairs ended by an
// empty string; it carries no size, so a run longer than this is refused.
constexpr size_t kMaxFilterChars = 32768;
// Longest text read back from the file name edit.
constexpr int kMaxEditChars = 8192;

// One pair of the caller's filter list. The patterns stay joined by semicolons and are split only
// when a folder is listed.
struct Filter {
  std::u16string description;
  std::u16string patterns;  // "*.ini;*.txt"
};

// The state of one running dialog. It lives on the stack of RunFileDialog and borrows the caller's
// record, so no pointer to it may outlast that call.
struct FileDialog {
  OPENFILENAMEW* ofn = nullptr;
  bool save = false;
  bool explorer = false;
  bool hooked = false;
  bool initialised = false;  // the classic hook has had WM_INITDIALOG
  // Stays null until WM_INITDIALOG arrives. FindByDialog therefore finds nothing for earlier
  // messages, and RunFileDialog reads a null here as a dialog that never started.
  HWND dialog = nullptr;
  HWND hook_dialog = nullptr;
  std::u16string folder;  // "C:\" or "C:\a\b" (no trailing "\" below the root)
  // Outranks the chosen filter in CurrentPatterns until the user picks another file type. A custom
  // filter from the caller's record is stored here too.
  std::u16string typed_pattern;  // a pattern typed into the name edit
  std::vector<Filter> filters;
  // Zero-based index into filters, while the caller's nFilterIndex counts from one. Prepare and
  // Accept convert between the two.
  size_t filter = 0;
  std::u16string initial_name;
  // Non-zero once Fail has run. RunFileDialog looks at it before the dialog's own result, so the
  // specific code wins over the general one.
  DWORD error = 0;
};

// The dialogs open on this thread, innermost last; the dialog being
// created, for its hook child's messages before WM_INITDIALOG.
thread_local std::vector<FileDialog*> t_open;

FileDialog* FindByDialog(HWND window) {
  for (FileDialog* each : t_open) {
    if (each->dialog == window) return each;
  }
  return nullptr;
}

FileDialog* FindByHook(HWND window) {
  for (FileDialog* each : t_open) {
    if (each->hook_dialog == window) return each;
  }
  return nullptr;
}

// Folds only the letters a to z; accented letters compare as they are.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool HasWildcard(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

std::u16string Trim(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u' ');
  return std::u16string(text.substr(first, last - first + 1));
}

// A path that does not exist yields INVALID_FILE_ATTRIBUTES, which has every bit set and would
// pass the directory test, so that value must be ruled out first.
bool IsDirectory(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::u16string WithBackslash(std::u16string folder) {
  if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
  return folder;
}

// A folder path without its trailing "\" unless it is a drive root.
std::u16string NormalFolder(std::u16string folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  // A bare drive such as "C:" gains its root backslash, since without it the path would mean the
  // drive's current folder. The loop above stops at three characters so that "C:\" keeps its own.
  if (folder.size() == 2 && folder[1] == u':') folder.push_back(u'\\');
  return folder;
}

// True for a rooted name such as "\a" and for anything with a drive colon, including "C:a", which
// has no backslash. Prepare therefore also looks for a backslash before it splits the name.
bool IsAbsolute(std::u16string_view name) {
  return (!name.empty() && name[0] == u'\\') || (name.size() >= 2 && name[1] == u':');
}

// A name typed by the user, as a full path below the current folder.
std::u16string Resolve(const FileDialog& d, const std::u16string& name) {
  if (name.size() >= 2 && name[1] == u':') return name;
  // A rooted name takes the drive of the current folder: with "C:\a\b" open, "\x.txt" becomes
  // "C:\x.txt".
  if (!name.empty() && name[0] == u'\\') return d.folder.substr(0, 2) + name;
  return WithBackslash(d.folder) + name;
}

// The slash at index 2 belongs to the drive root and is kept: "C:\a.txt" gives "C:\", while
// "C:\a\b.txt" gives "C:\a". A path without a backslash gives an empty string.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return {};
  return NormalFolder(path.substr(0, slash == 2 ? 3 : slash));
}

// Reads pairs until an empty description. When the limit is reached, the pair being read is
// dropped and the complete pairs before it are kept. For "Text", "*.txt;*.ini" and an empty
// string, the result is one filter with both patterns still joined.
std::vector<Filter> ReadFilters(const OPENFILENAMEW& ofn) {
  std::vector<Filter> out;
  if (ofn.lpstrFilter == nullptr) return out;
  const char16_t* at = ofn.lpstrFilter;
  size_t used = 0;
  auto next = [&](std::u16string* text) {
    text->clear();
    while (used < kMaxFilterChars && *at != 0) {
      text->push_back(*at++);
      ++used;
    }
    // Reaching the limit means no terminator was accepted, so reading stops here instead of
    // stepping past the end of the permitted run.
    if (used >= kMaxFilterChars) return false;
    ++at;
    ++used;
    return true;
  };
  for (;;) {
    Filter filter;
    if (!next(&filter.description) || filter.description.empty()) break;
    if (!next(&filter.patterns)) break;
    out.push_back(std::move(filter));
  }
  return out;
}

std::vector<std::u16string> SplitPatterns(std::u16string_view patterns) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // The comparison includes the end position, so text after the last semicolon is handled by the
  // same path. Empty pieces, as in "*.ini;;*.txt", are dropped after trimming.
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == std::u16string_view::npos) end = patterns.size();
    std::u16string one = Trim(patterns.substr(start, end - start));
    if (!one.empty()) out.push_back(std::move(one));
    start = end + 1;
  }
  return out;
}

// The order of preference is a typed pattern, then the chosen filter, then everything. The last
// case covers a caller who gave no filters.
std::u16string CurrentPatterns(const FileDialog& d) {
  if (!d.typed_pattern.empty()) return d.typed_pattern;
  if (d.filter < d.filters.size()) return d.filters[d.filter].patterns;
  return u"*.*";
}

// Names of the current folder's files (or subfolders) matching the
// patterns, sorted without regard to case.
std::vector<std::u16string> ListFolder(const std::u16string& folder, std::u16string_view patterns) {
  // Holds upper-cased names, so a file that matches several patterns is listed once. With
  // "*.txt;a*.*", "a.txt" is found by both searches but added by the first alone.
  std::set<std::u16string> seen;
  std::vector<std::u16string> out;
  for (const std::u16string& pattern : SplitPatterns(patterns)) {
    WIN32_FIND_DATAW found{};
    const std::u16string query = WithBackslash(folder) + pattern;
    HANDLE search = FindFirstFileW(query.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      // Folders are left out even when they match the pattern; the user reaches them through the
      // folder list or by typing a name.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::u16string name(found.cFileName);
      std::u16string key;
      for (char16_t c : name) key.push_back(Upper(c));
      if (seen.insert(key).second) out.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::sort(out.begin(), out.end(), [](const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Upper(x) < Upper(y); });
  });
  return out;
}

// The folder list: the drive root, then each folder down to the current
// one, which is selected.
std::vector<std::u16string> FolderEntries(const std::u16string& folder) {
  std::vector<std::u16string> out;
  // Anything shorter than a drive root has no entries. Otherwise "C:\a\b" gives "C:\", "a" and
  // "b", and FolderChosen relies on this order to turn a list index back into a path.
  if (folder.size() < 3) return out;
  out.push_back(folder.substr(0, 3));
  size_t start = 3;
  while (start < folder.size()) {
    size_t end = folder.find(u'\\', start);
    if (end == std::u16string::npos) end = folder.size();
    if (end > start) out.push_back(folder.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Sends an event to the hook's child dialog and returns its answer. The result is 0 in the classic
// form or when no child window exists, which Accept takes as consent to close. The notification
// record lives on this stack, so the hook may use it only during the call; its pszFile stays null.
LRESULT Notify(FileDialog& d, UINT code) {
  if (!d.explorer || d.hook_dialog == nullptr || !IsWindow(d.hook_dialog)) return 0;
  OFNOTIFYW notify{};
  notify.hdr.hwndFrom = d.dialog;
  notify.hdr.idFrom = 0;
  notify.hdr.code = code;
  notify.lpOFN = d.ofn;
  return SendMessageW(d.hook_dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

void FillFiles(FileDialog& d) {
  HWND files = GetDlgItem(d.dialog, lst1);
  // A caller's template may lack this control, so a missing list is skipped rather than treated as
  // an error. The folder, drive and type controls are handled the same way.
  if (files == nullptr) return;
  SendMessageW(files, LB_RESETCONTENT, 0, 0);
  for (const std::u16string& name : ListFolder(d.folder, CurrentPatterns(d))) {
    SendMessageW(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
}

// Whether the text fits the static's width in the static's font.
bool FitsStatic(HWND label, const std::u16string& text) {
  RECT area{};
  // When the label cannot be measured, the text counts as fitting, so the folder is shown whole
  // instead of being shortened without cause.
  if (!GetClientRect(label, &area)) return true;
  HDC dc = GetDC(label);
  if (dc == nullptr) return true;
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  const BOOL measured = GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()),
                                              static_cast<int>(text.size()), &size);
  // The earlier font must go back into the device context before it is released, because the
  // label's font belongs to the window and must not stay selected.
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(label, dc);
  return !measured || size.cx <= area.right - area.left;
}

// The folder as its label shows it: whole when it fits, else with the
// folders after the drive left out from the left ("C:\...\Documents"),
// as the system's dialog shortens a long path; the last folder is always
// shown.
std::u16string ShownFolder(HWND label, const std::u16string& folder) {
  if (label == nullptr || FitsStatic(label, folder)) return folder;
  const size_t root = folder.find(u'\\');
  if (root == std::u16string::npos) return folder;
  const std::u16string drive = folder.substr(0, root + 1);
  std::u16string shown = folder;
  // Each round drops one more folder after the drive. For "C:\a\b\Documents" the first try is
  // "C:\...\b\Documents" and the next "C:\...\Documents". If nothing fits, the last try is kept; a
  // folder directly below the root has no further backslash and is returned whole.
  for (size_t from = folder.find(u'\\', root + 1); from != std::u16string::npos;
       from = folder.find(u'\\', from + 1)) {
    shown = drive + u"..." + folder.substr(from);
    if (FitsStatic(label, shown)) break;
  }
  return shown;
}

void FillFolders(FileDialog& d) {
  if (HWND folders = GetDlgItem(d.dialog, lst2)) {
    SendMessageW(folders, LB_RESETCONTENT, 0, 0);
    const std::vector<std::u16string> entries = FolderEntries(d.folder);
    for (const std::u16string& entry : entries) {
      SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    // The last entry is the current folder. The guard matters because size() - 1 would wrap around
    // on an empty list.
    if (!entries.empty()) SendMessageW(folders, LB_SETCURSEL, entries.size() - 1, 0);
  }
  if (HWND drives = GetDlgItem(d.dialog, cmb2)) {
    SendMessageW(drives, CB_RESETCONTENT, 0, 0);
    std::u16string drive = d.folder.substr(0, 2);
    // The drive is shown in lower case, so "C:\a" appears as "c:". The combo holds the current
    // drive alone, and the dialog procedure handles no choice made in it.
    for (char16_t& c : drive) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    SendMessageW(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.c_str()));
    SendMessageW(drives, CB_SETCURSEL, 0, 0);
  }
  SetDlgItemTextW(d.dialog, stc1, ShownFolder(GetDlgItem(d.dialog, stc1), d.folder).c_str());
}

// The folder is stored first because both fill functions read it from the state. The hook is told
// last, so it finds the lists already showing the new folder.
void ChangeFolder(FileDialog& d, std::u16string folder) {
  d.folder = NormalFolder(std::move(folder));
  FillFolders(d);
  FillFiles(d);
  Notify(d, CDN_FOLDERCHANGE);
}

// Fills the controls once, from WM_INITDIALOG. It sends no notification itself, since the hook's
// child dialog is created only afterwards; FileDialogProc announces the first folder then.
void FillAll(FileDialog& d) {
  if (HWND types = GetDlgItem(d.dialog, cmb1)) {
    SendMessageW(types, CB_RESETCONTENT, 0, 0);
    for (const Filter& filter : d.filters) {
      SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.description.c_str()));
    }
    if (!d.filters.empty()) SendMessageW(types, CB_SETCURSEL, d.filter, 0);
  }
  FillFolders(d);
  FillFiles(d);
  SetDlgItemTextW(d.dialog, edt1, d.initial_name.c_str());
}

// The names typed into the edit: quoted names, or with the classic
// multi-selection blank-separated names, else the text as one name.
std::vector<std::u16string> TypedNames(const FileDialog& d, const std::u16string& text) {
  std::vector<std::u16string> names;
  const bool multi = (d.ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  // Quoted text yields only what stands between pairs of quotes: "a.txt" "b c.txt" gives two
  // names, blanks inside them kept. An unpaired quote at the end is ignored. Without any quote,
  // the text falls through to the last case and is one name.
  if (multi && d.explorer && text.find(u'"') != std::u16string::npos) {
    size_t at = 0;
    while ((at = text.find(u'"', at)) != std::u16string::npos) {
      const size_t end = text.find(u'"', at + 1);
      if (end == std::u16string::npos) break;
      std::u16string name = Trim(std::u16string_view(text).substr(at + 1, end - at - 1));
      if (!name.empty()) names.push_back(std::move(name));
      at = end + 1;
    }
    return names;
  }
  if (multi && !d.explorer) {
    size_t start = 0;
    while (start < text.size()) {
      // Runs of blanks produce no empty names, because a piece is stored only when it has at least
      // one character.
      size_t end = text.find(u' ', start);
      if (end == std::u16string::npos) end = text.size();
      if (end > start) names.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }
  if (!text.empty()) names.push_back(text);
  return names;
}

std::u16string DialogCaption(const FileDialog& d) {
  if (d.ofn->lpstrTitle != nullptr && d.ofn->lpstrTitle[0] != 0) return d.ofn->lpstrTitle;
  return PlatformText(d.save ? UiText::kSaveAs : UiText::kOpen);
}

// Ends the dialog with an error of the caller's record.
void Fail(FileDialog& d, DWORD error) {
  d.error = error;
  EndDialog(d.dialog, IDABORT);
}

// Copies as much as fits and always terminates, unless there is no room at all. With a capacity of
// 4, "b.txt" becomes "b.t" and a NUL.
void CopyBounded(LPWSTR target, DWORD capacity, std::u16string_view text) {
  if (target == nullptr || capacity == 0) return;
  const size_t count = std::min<size_t>(text.size(), capacity - 1);
  std::copy_n(text.data(), count, target);
  target[count] = 0;
}

// OK: checks the typed names and writes the answer into the caller's
// buffer; stays open when a check fails or the hook vetoes.
void Accept(FileDialog& d) {
  // One more than the longest text, for the terminator; longer input is cut by the read.
  std::vector<char16_t> buffer(kMaxEditChars + 1, 0);
  GetDlgItemTextW(d.dialog, edt1, buffer.data(), kMaxEditChars + 1);
  const std::u16string text = Trim(buffer.data());
  std::vector<std::u16string> names = TypedNames(d, text);
  if (names.empty()) return;
  OPENFILENAMEW& ofn = *d.ofn;
  if (names.size() == 1) {
    // A single name with a wildcard is a new pattern, not an answer: the file list is refilled and
    // the dialog stays open.
    if (HasWildcard(names[0])) {
      d.typed_pattern = names[0];
      FillFiles(d);
      return;
    }
    const std::u16string path = Resolve(d, names[0]);
    // The folder test comes before the default extension is added, so typing "docs" opens an
    // existing folder "docs" rather than answering "docs.txt". The edit is cleared first, so that
    // the next OK does not see the old folder name again.
    if (IsDirectory(path)) {
      SetDlgItemTextW(d.dialog, edt1, u"");
      ChangeFolder(d, path);
      return;
    }
  }
  const std::u16string caption = DialogCaption(d);
  std::vector<std::u16string> paths;
  for (std::u16string& name : names) {
    if (HasWildcard(name)) return;
    const size_t slash = name.rfind(u'\\');
    const std::u16string_view last = std::u16string_view(name).substr(slash == std::u16string::npos ? 0 : slash + 1);
    // The dot is looked for only after the last backslash, so "a.b\notes" still gains an
    // extension. The name is changed in place because the multi-selection answer below is built
    // from names, not from paths.
    if (last.find(u'.') == std::u16string_view::npos && ofn.lpstrDefExt != nullptr && ofn.lpstrDefExt[0] != 0) {
      name += u'.';
      name += ofn.lpstrDefExt;
    }
    const std::u16string path = Resolve(d, name);
    if ((ofn.Flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
      MessageBoxW(d.dialog, (path + PlatformText(UiText::kFileNotFound)).c_str(),
                  caption.c_str(), MB_OK | MB_ICONWARNING);
      return;
    }
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsDirectory(FolderOf(path))) {
      MessageBoxW(d.dialog, (path + PlatformText(UiText::kPathNotFound)).c_str(),
                  caption.c_str(), MB_OK | MB_ICONWARNING);
      return;
    }
    // The prompt is the last check, so the user is asked only about a name that passed the others.
    // Anything but Yes returns to the dialog with nothing written.
    if (d.save && (ofn.Flags & OFN_OVERWRITEPROMPT) && IsFile(path) &&
        MessageBoxW(d.dialog, (path + PlatformText(UiText::kReplaceFile)).c_str(), caption.c_str(),
                    MB_YESNO | MB_ICONWARNING) != IDYES) {
      return;
    }
    paths.push_back(path);
  }

  // The answer, with its name and extension offsets.
  std::u16string answer;
  size_t name_offset = 0;
  size_t extension_offset = 0;
  const bool multi = (ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
  if (paths.size() == 1) {
    answer = paths[0];
    // Offsets count characters from the start of the answer. For "C:\a\b.txt" the name starts at 5
    // and the extension at 7. A dot inside a folder name lies before the name and is not counted,
    // which leaves the extension offset at 0.
    name_offset = answer.rfind(u'\\') + 1;
    const size_t dot = answer.rfind(u'.');
    if (dot != std::u16string::npos && dot >= name_offset) extension_offset = dot + 1;
    if (multi && d.explorer) answer.push_back(0);  // ends with two NULs
  } else {
    const char16_t separator = d.explorer ? char16_t{0} : u' ';
    answer = d.folder;
    // The first name follows the folder and one separator: with "C:\a" it starts at 5. In the
    // Explorer form, "x.txt" and "y.txt" give 17 characters including the closing NUL, and the
    // terminator written later makes 18.
    name_offset = answer.size() + 1;
    for (const std::u16string& name : names) {
      answer.push_back(separator);
      answer += name;
    }
    if (d.explorer) answer.push_back(0);
  }
  // Includes the final terminator, so a 10-character path needs a buffer of 11. An answer that
  // exactly fills nMaxFile is accepted.
  const size_t needed = answer.size() + 1;
  // The name offset is also limited, because nFileOffset is a 16-bit field and a larger value
  // would be cut to a wrong position.
  if (ofn.lpstrFile == nullptr || needed > ofn.nMaxFile || name_offset > 0xFFFF) {
    // The needed size goes into the first character, which exists: the
    // buffer was checked to hold at least one.
    if (ofn.lpstrFile != nullptr && ofn.nMaxFile >= 1) {
      ofn.lpstrFile[0] = static_cast<char16_t>(std::min<size_t>(needed, 0xFFFF));
    }
    Fail(d, FNERR_BUFFERTOOSMALL);
    return;
  }
  std::copy(answer.begin(), answer.end(), ofn.lpstrFile);
  ofn.lpstrFile[answer.size()] = 0;
  ofn.nFileOffset = static_cast<WORD>(name_offset);
  ofn.nFileExtension = static_cast<WORD>(std::min<size_t>(extension_offset, 0xFFFF));
  // Goes back to the caller's one-based count; 0 says there were no filters.
  ofn.nFilterIndex = d.filters.empty() ? 0 : static_cast<DWORD>(d.filter + 1);
  if (paths.size() == 1) {
    CopyBounded(ofn.lpstrFileTitle, ofn.nMaxFileTitle, std::u16string_view(paths[0]).substr(name_offset));
  }
  // The hook is asked after the record is filled, so it can examine the chosen path there. When it
  // refuses, the record keeps that answer until a later OK replaces it.
  if (Notify(d, CDN_FILEOK) != 0) return;  // the hook keeps the dialog open
  EndDialog(d.dialog, IDOK);
}

// The names selected in the file list go into the edit.
void SelectionToEdit(FileDialog& d) {
  HWND files = GetDlgItem(d.dialog, lst1);
  if (files == nullptr) return;
  std::vector<int> selected;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(files, GWL_STYLE));
  // A list with multiple selection reports its choices as a set of indexes, a single-selection
  // list as one index. The real window style decides, since a caller's template may differ from
  // what the flags ask for.
  if (style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) {
    const LRESULT count = SendMessageW(files, LB_GETSELCOUNT, 0, 0);
    if (count > 0) {
      selected.resize(static_cast<size_t>(count));
      SendMessageW(files, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(selected.data()));
    }
  } else {
    const LRESULT index = SendMessageW(files, LB_GETCURSEL, 0, 0);
    if (index >= 0) selected.push_back(static_cast<int>(index));
  }
  std::vector<std::u16string> names;
  for (int index : selected) {
    const LRESULT length = SendMessageW(files, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) continue;
    // One character more than the reported length, because LB_GETTEXT also writes a terminator;
    // the string is then cut back to the text itself.
    std::u16string name(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(files, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name.data()));
    name.resize(static_cast<size_t>(length));
    names.push_back(std::move(name));
  }
  std::u16string text;
  if (names.size() == 1) {
    text = names[0];
  } else {
    for (const std::u16string& name : names) {
      if (!text.empty()) text += u' ';
      // Writes the names in the form TypedNames reads back: quoted for Explorer, separated by
      // blanks for the classic form. A single name is put in without quotes.
      text += d.explorer ? u"\"" + name + u"\"" : name;
    }
  }
  SetDlgItemTextW(d.dialog, edt1, text.c_str());
  Notify(d, CDN_SELCHANGE);
}

// The folder list's entry `index` becomes the current folder.
void FolderChosen(FileDialog& d, LRESULT index) {
  const std::vector<std::u16string> entries = FolderEntries(d.folder);
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
  std::u16string folder = entries[0];
  // Rebuilds the path from the root down to the chosen entry. In "C:\a\b", index 1 gives "C:\a"
  // and index 0 leaves "C:\".
  for (size_t at = 1; at <= static_cast<size_t>(index); ++at) folder = WithBackslash(folder) + entries[at];
  ChangeFolder(d, folder);
}

// Returns 0, meaning not handled, when the caller asked for no hook. Prepare has already refused a
// record that sets the hook flag with a null function.
UINT_PTR CallHook(const FileDialog& d, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!d.hooked) return 0;
  return d.ofn->lpfnHook(window, message, wParam, lParam);
}

// The Explorer form's child dialog: the caller's hook as its procedure.
thread_local FileDialog* t_creating_child = nullptr;

INT_PTR CALLBACK HookChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  FileDialog* d = FindByHook(child);
  // During creation the child's handle is not yet stored, so its first messages find their state
  // through t_creating_child.
  if (d == nullptr) d = t_creating_child;
  if (d == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    // Stored here as well as after creation, so that events arriving before the create call
    // returns already find this child.
    d->hook_dialog = child;
    // The hook is given the caller's record in lParam, not the internal state that was passed at
    // creation.
    lParam = reinterpret_cast<LPARAM>(d->ofn);
  }
  return static_cast<INT_PTR>(CallHook(*d, child, message, wParam, lParam));
}

void CreateHookChild(FileDialog& d) {
  const OPENFILENAMEW& ofn = *d.ofn;
  if (!d.hooked && !(ofn.Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE))) return;
  // The earlier value is put back afterwards, so a file dialog opened from within a hook while its
  // child is being created does not disturb the outer one.
  FileDialog* saved = t_creating_child;
  t_creating_child = &d;
  HWND child = nullptr;
  // With this flag, hInstance holds the template itself and not a module. It is tested first and
  // so wins when both template flags are set.
  if (ofn.Flags & OFN_ENABLETEMPLATEHANDLE) {
    child = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(ofn.hInstance), d.dialog,
                                       HookChildProc, reinterpret_cast<LPARAM>(&d));
  } else if (ofn.Flags & OFN_ENABLETEMPLATE) {
    child = CreateDialogParamW(ofn.hInstance, ofn.lpTemplateName, d.dialog, HookChildProc,
                               reinterpret_cast<LPARAM>(&d));
  } else {
    // Without a template, an empty child dialog is still made, so that the hook has a window to
    // receive the notifications.
    standin::ui::DialogTemplateBuilder builder(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_CONTROL | DS_3DLOOK, 0,
                                               0, 0, 0);
    const std::vector<BYTE> bytes = builder.Extended();
    child = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), d.dialog,
                                       HookChildProc, reinterpret_cast<LPARAM>(&d));
  }
  t_creating_child = saved;
  if (child == nullptr) {
    Fail(d, (ofn.Flags & OFN_ENABLETEMPLATE) ? CDERR_FINDRESFAILURE : CDERR_DIALOGFAILURE);
    return;
  }
  d.hook_dialog = child;
}

INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FileDialog* d = FindByDialog(dialog);
  if (message == WM_INITDIALOG) {
    // This message carries the state in lParam and links it to the window; from here on
    // FindByDialog can find it.
    d = reinterpret_cast<FileDialog*>(lParam);
    d->dialog = dialog;
    // The caller's template keeps its own caption unless a title is given.
    const bool caller_template = !d->explorer && (d->ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE));
    if (!caller_template || (d->ofn->lpstrTitle != nullptr && d->ofn->lpstrTitle[0] != 0)) {
      SetWindowTextW(dialog, DialogCaption(*d).c_str());
    }
    FillAll(*d);
    if (d->explorer) {
      CreateHookChild(*d);
      // CreateHookChild has already ended the dialog through Fail, so no events are sent.
      if (d->error != 0) return TRUE;
      Notify(*d, CDN_INITDONE);
      Notify(*d, CDN_FOLDERCHANGE);
      return TRUE;
    }
    // Set only after the controls are filled, so the messages caused by filling them do not reach
    // the hook before its WM_INITDIALOG.
    d->initialised = true;
    // The hook's own result is returned, which lets it decide whether the system sets the default
    // focus.
    if (d->hooked) return static_cast<INT_PTR>(CallHook(*d, dialog, message, wParam, reinterpret_cast<LPARAM>(d->ofn)));
    return TRUE;
  }
  if (d == nullptr) return FALSE;
  // The classic hook sees every message from its WM_INITDIALOG on, before
  // the dialog's own handling.
  if (!d->explorer && d->initialised && CallHook(*d, dialog, message, wParam, lParam) != 0) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  const WORD code = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case IDOK: Accept(*d); return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case lst1:
      if (code == LBN_SELCHANGE) SelectionToEdit(*d);
      // A double click counts as selecting the name and pressing OK, so the edit is refreshed
      // before Accept reads it.
      if (code == LBN_DBLCLK) {
        SelectionToEdit(*d);
        Accept(*d);
      }
      return TRUE;
    case lst2:
      if (code == LBN_DBLCLK) FolderChosen(*d, SendDlgItemMessageW(dialog, lst2, LB_GETCURSEL, 0, 0));
      return TRUE;
    case cmb1:
      if (code == CBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0);
        if (index >= 0 && static_cast<size_t>(index) < d->filters.size()) {
          d->filter = static_cast<size_t>(index);
          // A typed pattern would outrank the new filter, so it must go before the list is
          // refilled.
          d->typed_pattern.clear();
          FillFiles(*d);
          Notify(*d, CDN_TYPECHANGE);
        }
      }
      return TRUE;
    default: return FALSE;
  }
}

// The built-in dialog, with the list styles the flags ask for.
std::vector<BYTE> BuiltInTemplate(const FileDialog& d) {
  const DWORD multi = (d.ofn->Flags & OFN_ALLOWMULTISELECT) ? LBS_EXTENDEDSEL : 0;
  standin::ui::DialogTemplateBuilder builder(
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | WS_CLIPCHILDREN, 0, 0, 280, 164, u"");
  builder.Font(8, u"MS Shell Dlg");
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  builder.Control(0x0082, PlatformText(UiText::kFileName), static_cast<DWORD>(IDC_STATIC), kChild | SS_LEFT, 6, 6, 90, 9);
  builder.Control(0x0081, u"", edt1, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 16, 90, 12);
  builder.Control(0x0083, u"", lst1,
                  kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS | multi, 6, 32,
                  90, 68);
  builder.Control(0x0082, PlatformText(UiText::kFolders), static_cast<DWORD>(IDC_STATIC), kChild | SS_LEFT, 110, 6, 96, 9);
  // SS_NOPREFIX keeps an ampersand in a folder name visible instead of turning it into an
  // underline.
  builder.Control(0x0082, u"", stc1, kChild | SS_LEFT | SS_NOPREFIX, 110, 16, 96, 9);
  // Unlike the file list, this one must not be sorted: its order is the path from the root down,
  // and FolderChosen uses the index as a depth.
  builder.Control(0x0083, u"", lst2,
                  kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS, 110, 32, 96, 68);
  // The file type and drive lists, each under its label.
  builder.Control(0x0082, PlatformText(UiText::kFileTypes), static_cast<DWORD>(IDC_STATIC), kChild | SS_LEFT, 6, 107,
                  90, 9);
  builder.Control(0x0082, PlatformText(UiText::kDrives), static_cast<DWORD>(IDC_STATIC), kChild | SS_LEFT, 110, 107,
                  96, 9);
  // Left unsorted as well, since the selected index is used directly as an index into the filters.
  builder.Control(0x0085, u"", cmb1, kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 6, 118, 90, 60);
  builder.Control(0x0085, u"", cmb2, kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 110, 118, 96,
                  60);
  builder.Control(0x0080, PlatformText(UiText::kOk), IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 218, 6, 50, 14);
  builder.Control(0x0080, PlatformText(UiText::kCancel), IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 218, 24, 50, 14);
  return builder.Extended();
}

// Checks the caller's record and prepares the dialog's state; false with
// the extended error set when the record cannot be used.
bool Prepare(OPENFILENAMEW* ofn, FileDialog& d) {
  // The size is checked before the other fields are read. The shorter accepted size ends before
  // pvReserved, so code here must not touch the last three fields.
  if (ofn == nullptr || (ofn->lStructSize != sizeof(OPENFILENAMEW) &&
                         ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
    t_error = CDERR_STRUCTSIZE;
    return false;
  }
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
    t_error = CDERR_INITIALIZATION;
    return false;
  }
  d.ofn = ofn;
  d.explorer = (ofn->Flags & OFN_EXPLORER) != 0;
  d.hooked = (ofn->Flags & OFN_ENABLEHOOK) != 0;
  if (d.hooked && ofn->lpfnHook == nullptr) {
    t_error = CDERR_NOHOOK;
    return false;
  }
  if ((ofn->Flags & OFN_ENABLETEMPLATEHANDLE) && ofn->hInstance == nullptr) {
    t_error = CDERR_NOHINSTANCE;
    return false;
  }
  if ((ofn->Flags & OFN_ENABLETEMPLATE) && !(ofn->Flags & OFN_ENABLETEMPLATEHANDLE) &&
      ofn->lpTemplateName == nullptr) {
    t_error = CDERR_NOTEMPLATE;
    return false;
  }
  d.filters = ReadFilters(*ofn);
  // The custom pair counts only when nFilterIndex is 0. A buffer holding "Mine", a NUL and "*.ini"
  // starts the dialog with the pattern "*.ini"; without a NUL inside the buffer it is ignored.
  if (ofn->lpstrCustomFilter != nullptr && ofn->nMaxCustFilter > 0 && ofn->nFilterIndex == 0 &&
      ofn->lpstrCustomFilter[0] != 0) {
    // The custom pair: its description, then its pattern, both within the
    // buffer's size.
    const std::u16string_view custom(ofn->lpstrCustomFilter, ofn->nMaxCustFilter);
    const size_t end = custom.find(u'\0');
    if (end != std::u16string_view::npos && end + 1 < custom.size()) {
      const std::u16string_view rest = custom.substr(end + 1);
      const std::u16string pattern(rest.substr(0, rest.find(u'\0')));
      if (!pattern.empty()) d.typed_pattern = pattern;
    }
  }
  // An index of 2 with three filters selects position 1; zero or an index past the end selects the
  // first filter.
  d.filter = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.filters.size() ? ofn->nFilterIndex - 1 : 0;

  // The initial name: read within nMaxFile, terminated or not.
  const std::u16string_view given(ofn->lpstrFile, ofn->nMaxFile);
  std::u16string initial(given.substr(0, given.find(u'\0')));
  std::u16string folder;
  if (ofn->lpstrInitialDir != nullptr && ofn->lpstrInitialDir[0] != 0) {
    const std::u16string_view dir(ofn->lpstrInitialDir);
    if (dir.size() < 32768) folder = NormalFolder(std::u16string(dir));
  }
  // A full path is split only if its folder exists; otherwise it goes into the edit unchanged. The
  // caller's initial folder, when it exists, still wins over the folder of the path, and the edit
  // shows the bare name either way.
  if (IsAbsolute(initial) && initial.find(u'\\') != std::u16string::npos) {
    const std::u16string of = FolderOf(initial.size() >= 2 && initial[1] == u':' ? initial : u"C:" + initial);
    if (IsDirectory(of)) {
      if (folder.empty() || !IsDirectory(folder)) folder = of;
      initial = initial.substr(initial.rfind(u'\\') + 1);
    }
  }
  // The rest of the code cuts the drive from the first characters, so a folder without a drive
  // letter is replaced by the root of C:, as is one that does not exist.
  if (folder.empty() || !IsDirectory(folder) || folder.size() < 3 || folder[1] != u':') folder = u"C:\\";
  d.folder = folder;
  d.initial_name = initial;
  return true;
}

BOOL RunFileDialog(OPENFILENAMEW* ofn, bool save) {
  t_error = 0;
  FileDialog d;
  d.save = save;
  if (!Prepare(ofn, d)) return FALSE;
  // Listed before the window is created, because window messages and script steps look the dialog
  // up while the call below is still running.
  t_open.push_back(&d);
  INT_PTR result;
  const LPARAM param = reinterpret_cast<LPARAM>(&d);
  const bool caller_template = !d.explorer && (ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE));
  if (caller_template && (ofn->Flags & OFN_ENABLETEMPLATEHANDLE)) {
    result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(ofn->hInstance), ofn->hwndOwner,
                                     FileDialogProc, param);
  } else if (caller_template) {
    result = DialogBoxParamW(ofn->hInstance, ofn->lpTemplateName, ofn->hwndOwner, FileDialogProc, param);
  } else {
    const std::vector<BYTE> bytes = BuiltInTemplate(d);
    result = RunDialogBox(nullptr, bytes, ofn->hwndOwner, FileDialogProc, param);
  }
  // Must happen before any return below, since d goes out of scope with this function and the list
  // would keep a dangling pointer.
  t_open.erase(std::find(t_open.begin(), t_open.end(), &d));
  if (d.error != 0) {
    t_error = d.error;
    return FALSE;
  }
  if (result == -1) {
    // A caller's dialog that never reached WM_INITDIALOG is reported as a template that could not
    // be found; other failures to run get the general code.
    t_error = d.dialog == nullptr && caller_template ? CDERR_FINDRESFAILURE : CDERR_DIALOGFAILURE;
    return FALSE;
  }
  // Cancel ends here with FALSE and t_error still 0, which is how a caller tells it from a
  // failure.
  return result == IDOK ? TRUE : FALSE;
}

}  // namespace

extern "C" {

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false); }

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true); }

DWORD CommDlgExtendedError() { return t_error; }

}  // extern "C"

namespace standin::ui {

void ChooseFileName(std::u16string_view name) {
  // The step captures its own copy, so it does not depend on how long the caller's text lives.
  const std::u16string text(name);
  Run(
      [text] {
        // The last entry is the innermost dialog. It may be listed before its window exists, so
        // the window is checked too.
        if (t_open.empty() || !IsWindow(t_open.back()->dialog)) {
          FailRun("choose file name: no file dialog is open");
          return;
        }
        SetDlgItemTextW(t_open.back()->dialog, edt1, text.c_str());
      },
      "choose file name");
  // OK is a separate step after the one that sets the name, because Accept reads the name back
  // from the edit.
  Click(Control(IDOK));
}

}  // namespace standin::ui

// The file dialogs of the property sheet: preparation by kind, the classic
// dialog with its hook that checks a name while the dialog is open, the
// Explorer dialog with its checks after it returns, remembered folders and
// the spool folder of page 4015.
#include "code64/common/core/text_convert.h"
#include "code64/ui64/sheet/file_dialogs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/core/registry_values.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_subclass.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "item_numbers.h"
#include "platform/shell/shell.h"
#include "platform/user/user.h"

namespace {

// The model feature that makes every file dialog but the spool folder's an
// Explorer dialog.
constexpr int32_t kFeatureExplorerFileDialogs = 17;

// The longest path a dialog buffer holds.
constexpr size_t kMaxPathChars = kFileDialogTextChars - 1;
// A path to be saved must stay below this length.
constexpr size_t kSavePathLimit = 259;

// Pages and commands.
constexpr int32_t kCommandPresetLoad = 2142;
constexpr int32_t kCommandOthersSave = 3241;
constexpr int32_t kCommandOthersRestore = 3242;
constexpr int32_t kCommandPresetSave = 2705;
constexpr int32_t kCommandPresetPrintType = 2033;
constexpr int32_t kCommandBasicPrintType = 2042;

// Controls whose setting receives the chosen path.
constexpr uint16_t kColorProfileFileControl = 2825;
constexpr uint16_t kStampImageFileControl = 2341;
constexpr uint16_t kOverlayFileControl = 2586;

// Messages of the language module.
constexpr UINT kStringNotWritable = 374;
constexpr UINT kStringFileInUse = 375;
constexpr UINT kStringFileNotFound = 10023;
constexpr UINT kStringBadName = 10024;
constexpr UINT kStringOtherExtension = 10025;
constexpr UINT kStringReplaceFile = 10026;
constexpr UINT kStringNothingToDelete = 10027;
constexpr UINT kStringConfirmDelete = 10028;
constexpr UINT kStringNotUsable = 10043;
constexpr UINT kStringTooManyFiles = 10049;
constexpr UINT kStringOverlayExtension = 10060;
constexpr UINT kStringColorProfileTitle = 917;
constexpr UINT kStringColorProfileFilter = 918;
constexpr UINT kStringAllFilesFilter = 920;

// Setting-file flags of the loads and saves a dialog makes.
constexpr uint32_t kCheckLoadFlags = kSettingPresetItems;
constexpr uint32_t kProbeLoadFlags = kSettingProbeModelSection | kSettingPresetItems;

// Files chosen at once on page 4001 are added to the preset list, which
// holds at most 16.
constexpr int32_t kMostPresetIndex = 15;

constexpr char16_t kSpoolDirectoryValue[] = u"SpoolDirectory";

// One row per file-dialog kind.
struct KindRow {
  uint16_t kind;
  const char16_t* pattern;
  UINT filter_name;
  UINT title;
  uint16_t file_control;  // the control whose setting names the file; 0 none
  const char16_t* folder_key;
  bool classic_save;
  bool explorer_save;
};

constexpr KindRow kKinds[] = {
    {kFileDialogOpenSettings, u"*.qst", 376, 5002, 0, u"OpenFilePath", false, false},
    {kFileDialogSettingsOpenSave, u"*.qst", 376, 5003, 0, u"SaveFilePath", true, true},
    {kFileDialogStampImage, u"*.bmp", 377, 5004, kStampImageFileControl, u"RefFilePath", false, false},
    {kFileDialogOverlaySave, u"*.qpo", 433, 5008, 0, nullptr, false, true},
    {kFileDialogOverlayRefer, u"*.qpo", 433, 5009, kOverlayFileControl, u"QporefPath", false, false},
    {kFileDialogSettingsSave, u"*.qst", 376, 5010, 0, u"QstSavePath", true, true},
    {kFileDialogColorProfile, u"*.qcm", kStringColorProfileFilter, kStringColorProfileTitle,
     kColorProfileFileControl, u"RefFile2Path", false, false},
    {kFileDialogSpoolFolder, nullptr, 0, 0, 0, nullptr, false, false},
};

const KindRow* RowOf(uint16_t kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

bool HasState(DriverContext* context) { return context != nullptr && context->state != nullptr; }

FileDialogState& DialogState(DriverContext* context) { return context->state->engine.file_dialog; }

void SetDialogResult(DriverContext* context, int32_t value) {
  if (HasState(context)) context->state->engine.dialog_result = value;
}

bool DialogAccepted(DriverContext* context) {
  return HasState(context) && context->state->engine.dialog_result != 0;
}

bool HasWildcard(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

// A terminated text read within `capacity` characters.
std::u16string BoundedText(const WCHAR* text, size_t capacity) {
  if (text == nullptr) return {};
  size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return std::u16string(text, length);
}

// Copies the text when it fits with its terminator; false (the target
// emptied) when it does not.
bool CopyFitting(WCHAR* target, size_t capacity, std::u16string_view text) {
  if (target == nullptr || capacity == 0) return false;
  if (text.size() >= capacity) {
    target[0] = 0;
    return false;
  }
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = 0;
  return true;
}

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder part of a path: cut at the last "\", a "\" right after the
// drive letter and colon kept; a name without "\" whole.
std::u16string FolderOfPath(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) return std::u16string(path);
  return std::u16string(path.substr(0, slash == 2 && path[1] == u':' ? 3 : slash));
}

std::u16string WindowsDirectory() {
  WCHAR buffer[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::u16string(buffer, length) : std::u16string(u"C:\\Windows");
}

// The Windows directory's "temp" folder, or the Windows directory when it
// has none.
std::u16string WindowsTempFolder() {
  std::u16string folder = WindowsDirectory() + u"\\temp";
  return IsFolder(folder) ? folder : WindowsDirectory();
}

// The user's documents folder (Vista and later), else the system directory.
std::u16string FallbackFolder() {
  WCHAR buffer[MAX_PATH] = {};
  if (IsOsVersion6OrLater() != 0 && SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, buffer) == S_OK) {
    return BoundedText(buffer, MAX_PATH);
  }
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::u16string(buffer, length) : std::u16string();
}

// A setting item's text through its bound dialog control (or by number).
std::u16string TextOfDescriptor(DriverContext* context, const ItemDescriptor* descriptor) {
  if (descriptor == nullptr) return {};
  std::vector<WCHAR> buffer(FieldSizeOf(descriptor->size_type) + 2, 0);
  if (!GetItemText(context, descriptor, buffer.data())) return {};
  return BoundedText(buffer.data(), buffer.size());
}

std::u16string TextOfControlSetting(DriverContext* context, uint16_t control_id) {
  DialogItem* control = FindDialogItem(context, nullptr, control_id);
  return control != nullptr ? TextOfDescriptor(context, control->descriptor) : std::u16string();
}

std::u16string TextOfItem(DriverContext* context, ItemNumber item) {
  return TextOfDescriptor(context, FindItem(context, item));
}

// Where an accepted choice goes: the setting of the kind's control, or item
// 976 for the overlay file to be saved.
void StoreChosenPath(DriverContext* context, uint16_t kind, const WCHAR* path) {
  switch (kind) {
    case kFileDialogColorProfile: SetDialogItemText(context, kColorProfileFileControl, path); break;
    case kFileDialogStampImage: SetDialogItemText(context, kStampImageFileControl, path); break;
    case kFileDialogOverlayRefer: SetDialogItemText(context, kOverlayFileControl, path); break;
    case kFileDialogOverlaySave:
      if (ItemDescriptor* descriptor = FindItem(context, items::wdmOvlPath); descriptor != nullptr) {
        SetItemText(context, descriptor, path);
      }
      break;
    default: break;
  }
}

// A warning box of the language module's string with the printer name as
// caption; its answer.
int ShowFileWarning(DriverContext* context, HWND owner, UINT string_id, UINT buttons = MB_OK) {
  std::vector<WCHAR> text(kFileDialogTextChars, 0);
  LoadResourceString(context, string_id, text.data(), kFileDialogTextChars, 0);
  const WCHAR* printer = GetPrinterName(context);
  return MessageBoxW(owner, text.data(), printer != nullptr ? printer : u"", buttons | MB_ICONWARNING);
}

// A load that took nothing of the file: its header or lock check refused
// it, or it could not be read.
bool LoadWasRefused(DriverContext* context) { return IsSettingFileRefused(GetSettingFileLoadStatus(context)); }

// Loads the file onto the current settings and puts them back; with
// `resave`, a file whose printer is not the model is saved back first. True
// when the load was refused.
bool ProbeSettingFile(DriverContext* context, const WCHAR* path, uint32_t flags, bool resave) {
  PushDevmodeHistory(context);
  SetSettingFileLoadStatus(context, kSettingFileLoaded);
  LoadSettingFile(context->printer, path, flags, context);
  const bool refused = LoadWasRefused(context);
  if (resave && !refused) {
    const WCHAR* printer = GetPrinterName(context);
    const WCHAR* model = GetModelName(context);
    const bool differs = printer == nullptr || model == nullptr ||
                         std::u16string_view(printer) != std::u16string_view(model);
    if (differs && GetSettingFileLoadStatus(context) == kSettingFileLoaded) {
      SaveSettingFile(context->printer, path, flags, context);
    }
  }
  RestoreDevmodeHistory(context, 1);
  return refused;
}

// Writes the folder under the kind's key in the printer's section of the
// settings ini.
void WriteRememberedFolder(DriverContext* context, const WCHAR* key, const std::u16string& folder) {
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* printer = GetPrinterSectionName(context);
  if (ini == nullptr || printer == nullptr || folder.empty() || folder.size() > kMaxPathChars) return;
  DriverMutexLock lock(context);
  WriteIniString(printer, key, folder.c_str(), ini);
}

// A path in a form two spellings of one file share: "/" as "\", upper
// case, no empty or "." component, ".." taking the one before it away.
std::u16string NormalisePath(std::u16string_view path) {
  std::u16string prefix;
  std::u16string_view rest = path;
  if (rest.size() >= 2 && rest[1] == u':') {
    prefix = std::u16string{AsciiUpper(rest[0]), u':'};
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && (rest[0] == u'\\' || rest[0] == u'/') && (rest[1] == u'\\' || rest[1] == u'/')) {
    prefix = u"\\\\";
    rest.remove_prefix(2);
  }
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = rest.size();
    std::u16string part(rest.substr(start, end - start));
    for (char16_t& c : part) c = AsciiUpper(c);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::u16string out = prefix;
  for (const std::u16string& part : parts) {
    out += u'\\';
    out += part;
  }
  return out;
}

// ---------------------------------------------------------------- the open dialog

// What the hook knows of its dialog: the record it was started with (the
// context is its custom data, the page its template name).
struct HookBinding {
  OPENFILENAMEW* ofn = nullptr;
  DriverContext* context = nullptr;
  PageDescriptor* page = nullptr;
  uint16_t kind = 0;
  bool explorer = false;
};

HookBinding BindingOf(HWND window) {
  HookBinding binding;
  binding.ofn = reinterpret_cast<OPENFILENAMEW*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (binding.ofn == nullptr) return binding;
  binding.context = reinterpret_cast<DriverContext*>(binding.ofn->lCustData);
  binding.explorer = (binding.ofn->Flags & OFN_EXPLORER) != 0;
  const auto page_id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(binding.ofn->lpTemplateName));
  if (binding.context != nullptr) binding.page = FindDialogPage(binding.context, page_id);
  binding.kind = GetFileDialogKind(binding.page);
  return binding;
}

std::u16string ReadControlText(HWND dialog, int control_id) {
  std::vector<WCHAR> buffer(kFileDialogTextChars, 0);
  GetDlgItemTextW(dialog, control_id, buffer.data(), kFileDialogTextChars);
  return BoundedText(buffer.data(), buffer.size());
}

// Reads control 1152 into the context's name buffer.
std::u16string ReadName(const HookBinding& b, HWND dialog) {
  std::u16string name = ReadControlText(dialog, kFileNameEdit);
  CopyFitting(DialogState(b.context).name, kFileDialogTextChars, name);
  return name;
}

std::u16string ListEntry(HWND list, LRESULT index) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0 || static_cast<size_t>(length) > kMaxPathChars) return {};
  std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1, 0);
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  return BoundedText(buffer.data(), buffer.size());
}

// The folder the folder list shows: its first entry (the drive root), then
// each entry up to the selected one followed by "\".
std::u16string FolderListPath(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFolderList);
  if (list == nullptr) return {};
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (count <= 0) return {};
  LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (selected < 0 || selected >= count) selected = count - 1;
  std::u16string path = ListEntry(list, 0);
  if (path.empty()) return {};
  if (path.back() != u'\\') path.push_back(u'\\');
  for (LRESULT i = 1; i <= selected; ++i) {
    path += ListEntry(list, i);
    path.push_back(u'\\');
    if (path.size() > kMaxPathChars) return {};
  }
  return path;
}

// The page's extension (".qst"), empty for "*.*".
std::u16string PatternExtension(DriverContext* context, const PageDescriptor* page) {
  std::u16string_view pattern = GetFileDialogFilter(context, page);
  if (pattern == u"*.*" || pattern.empty()) return {};
  return std::u16string(pattern.substr(1));
}

// The name with the page's extension when its last component has none.
std::u16string WithExtension(const HookBinding& b, std::u16string name) {
  const size_t slash = name.rfind(u'\\');
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  if (name.find(u'.', start) == std::u16string::npos) name += PatternExtension(b.context, b.page);
  return name;
}

// The full path of a typed name: as it is when it has a drive; a name from
// the root gets the drive of the folder list; anything else goes below the
// folder the list shows. The page's extension is added when the last
// component has none. Empty when the path would not fit the buffers.
std::u16string FullPath(const HookBinding& b, HWND dialog, const std::u16string& name) {
  std::u16string path;
  if (name.size() >= 2 && name[1] == u':') {
    path = name;
  } else if (!name.empty() && name[0] == u'\\') {
    const std::u16string folder = FolderListPath(dialog);
    path = folder.substr(0, std::min<size_t>(folder.size(), 2)) + name;
  } else {
    path = FolderListPath(dialog) + name;
  }
  path = WithExtension(b, std::move(path));
  return path.size() <= kMaxPathChars ? path : std::u16string();
}

// Appends the extension to the typed name and writes it back into 1152.
std::u16string AppendExtension(const HookBinding& b, HWND dialog, const std::u16string& name) {
  std::u16string extended = WithExtension(b, name);
  if (extended != name && extended.size() <= kMaxPathChars) {
    SetDlgItemTextW(dialog, kFileNameEdit, extended.c_str());
    return extended;
  }
  return name;
}

// Replaces the typed name's extension by the page's (the user accepted the
// change) and writes it back into 1152.
std::u16string ForceExtension(const HookBinding& b, HWND dialog) {
  std::u16string name = ReadControlText(dialog, kFileNameEdit);
  const std::u16string extension = PatternExtension(b.context, b.page);
  if (extension.empty()) return name;
  const size_t slash = name.rfind(u'\\');
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) name.resize(dot);
  name += extension;
  if (name.size() > kMaxPathChars) return ReadControlText(dialog, kFileNameEdit);
  SetDlgItemTextW(dialog, kFileNameEdit, name.c_str());
  return name;
}

bool FileExists(const std::u16string& path) { return !path.empty() && CheckFileExists(path.c_str()) != 0; }

bool PathHasPageExtension(const HookBinding& b, const std::u16string& path) {
  return HasFilterExtension(b.context, b.page, path.c_str()) != 0;
}

void PressOk(HWND dialog) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// Page 4001 with several names typed: each is loaded in turn onto the
// current settings (and put back) to check it.
UINT_PTR OkOfSeveralNames(const HookBinding& b, HWND dialog, const std::u16string& text) {
  int32_t count = GetPresetCount(b.context);
  for (char16_t c : text) {
    if (c == u' ' && ++count > kMostPresetIndex) {
      ShowFileWarning(b.context, dialog, kStringTooManyFiles);
      return 1;
    }
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u' ', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string name = text.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (HasWildcard(name)) return 0;
    const std::u16string path = FullPath(b, dialog, name);
    if (path.empty()) {
      ShowFileWarning(b.context, dialog, kStringBadName);
      return 1;
    }
    if (ProbeSettingFile(b.context, path.c_str(), kCheckLoadFlags, false)) return 1;
  }
  SetDialogResult(b.context, 1);
  return 0;
}

// The folder for intermediate files in effect: the driver key's value for
// all printers when it is set, else the printer's own; neither set, the
// Windows "temp" folder. Nothing is created or written.
struct SpoolFolder {
  std::u16string folder;
  bool all_printers = false;
};

SpoolFolder ReadSpoolFolder(DriverContext* context) {
  SpoolFolder result;
  WCHAR value[MAX_PATH + 1] = {};
  if (ReadDriverRegistryValue(kSpoolDirectoryValue, value, sizeof value - sizeof(WCHAR)) != 0) {
    result.folder = BoundedText(value, MAX_PATH);
  }
  if (!result.folder.empty()) {
    result.all_printers = true;
  } else {
    std::fill(std::begin(value), std::end(value), WCHAR{0});
    if (GetPrinterDataValue(context->printer, value, sizeof value - sizeof(WCHAR), kSpoolDirectoryValue) != 0) {
      result.folder = BoundedText(value, MAX_PATH);
    }
  }
  if (result.folder.empty()) result.folder = WindowsTempFolder();
  return result;
}

// A folder path without its last "\\" (a drive's root keeps it).
std::u16string WithoutLastSeparator(std::u16string folder) {
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

// OK of page 4015: the folder the list shows becomes the spool folder, in
// the driver's registry key for all printers or in the printer's data; the
// Windows "temp" folder is stored as empty (the default). The folder and
// the all-printers choice that are in effect already are not stored again:
// an OK without a change leaves the stored text as it is (a folder written
// as the Windows "temp" folder stays written so).
UINT_PTR OkOfSpoolFolder(const HookBinding& b, HWND dialog, std::u16string name) {
  if (name == u"*.*") {
    name.clear();
    SetDlgItemTextW(dialog, kFileNameEdit, u"");
  }
  if (!name.empty()) return 0;  // the dialog changes to that folder
  std::u16string folder = WithoutLastSeparator(FolderListPath(dialog));
  const SpoolFolder stored = ReadSpoolFolder(b.context);
  const bool all_printers = GetItemValue(b.context, items::wdmSpoolDirectoryAll) == 1;
  if (EqualsAsciiNoCase(folder, WithoutLastSeparator(stored.folder)) && all_printers == stored.all_printers) {
    EndDialog(dialog, IDCANCEL);
    return 1;
  }
  if (EqualsAsciiNoCase(folder, WindowsDirectory() + u"\\temp")) folder.clear();
  const auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR));
  if (GetItemValue(b.context, items::wdmSpoolDirectoryAll) == 1) {
    WriteDriverRegistryString(kSpoolDirectoryValue, folder.c_str(), bytes);
  } else {
    SetPrinterDataTyped(b.context->printer, folder.c_str(), bytes, REG_SZ, kSpoolDirectoryValue);
  }
  EndDialog(dialog, IDCANCEL);
  return 1;
}

// OK of a classic dialog: checks the typed name by kind; 0 lets the dialog
// take the name (and close), 1 keeps it open.
UINT_PTR ClassicOk(const HookBinding& b, HWND dialog) {
  ResetPendingAlert(b.context, 0, 0, 0, 1);
  FileDialogState& state = DialogState(b.context);
  std::u16string name = ReadName(b, dialog);
  if (b.page->page_id == kPageOpenSettings && name.find(u' ') != std::u16string::npos) {
    return OkOfSeveralNames(b, dialog, name);
  }
  if (b.page->page_id == kPageSpoolFolder || b.kind == kFileDialogSpoolFolder) {
    return OkOfSpoolFolder(b, dialog, std::move(name));
  }
  if (HasWildcard(name)) return 0;  // the dialog filters its list
  name = AppendExtension(b, dialog, name);

  switch (b.kind) {
    case kFileDialogStampImage: {
      const std::u16string path = FullPath(b, dialog, name);
      if (!path.empty() && CanOpenBmpFile(path.c_str()) != 0) {
        SetDialogResult(b.context, 1);
        return 0;
      }
      ShowFileWarning(b.context, dialog, kStringNotUsable);
      return 1;
    }
    case kFileDialogOverlaySave: {
      if (name.empty()) {
        ShowFileWarning(b.context, dialog, kStringBadName);
        return 1;
      }
      if (!PathHasPageExtension(b, name)) {
        if (ShowFileWarning(b.context, dialog, kStringOverlayExtension, MB_OKCANCEL) != IDOK) return 1;
        name = ForceExtension(b, dialog);
      }
      if (FileExists(FullPath(b, dialog, name)) &&
          ShowFileWarning(b.context, dialog, kStringReplaceFile, MB_OKCANCEL) != IDOK) {
        return 1;
      }
      SetDialogResult(b.context, 1);
      return 0;
    }
    case kFileDialogOverlayRefer: {
      const std::u16string path = FullPath(b, dialog, name);
      if (FileExists(path)) {
        if (PathHasPageExtension(b, path)) {
          SetDialogResult(b.context, 1);
          return 0;
        }
        ShowFileWarning(b.context, dialog, kStringBadName);
        return 1;
      }
      ShowFileWarning(b.context, dialog, kStringNotUsable);
      return 1;
    }
    case kFileDialogSettingsSave: {
      std::u16string path = FullPath(b, dialog, name);
      if (path.empty() || path.size() >= kSavePathLimit) {
        ShowFileWarning(b.context, dialog, kStringBadName);
        return 1;
      }
      if (FileExists(path)) {
        if (ShowFileWarning(b.context, dialog, kStringReplaceFile, MB_OKCANCEL) != IDOK) return 1;
      } else if (!PathHasPageExtension(b, path)) {
        if (ShowFileWarning(b.context, dialog, kStringOtherExtension, MB_OKCANCEL) != IDOK) return 1;
        ForceExtension(b, dialog);
      }
      state.result_code = kFileResultNew;
      return 0;
    }
    case kFileDialogSettingsOpenSave:
      if (state.result_code == kFileResultNone) {
        state.result_code = kFileResultNew;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileResultNew, BN_CLICKED), 0);
        return 1;
      }
      [[fallthrough]];
    case kFileDialogOpenSettings: {
      if (state.result_code != kFileResultNew) {
        const std::u16string path = FullPath(b, dialog, name);
        if (path.empty()) {
          ShowFileWarning(b.context, dialog, kStringBadName);
          return 1;
        }
        if (ProbeSettingFile(b.context, path.c_str(), kProbeLoadFlags, b.kind == kFileDialogOpenSettings)) return 1;
      }
      SetDialogResult(b.context, 1);
      return 0;
    }
    default: return 0;
  }
}

// A name the buttons new, read and delete accept: not empty, and either
// without "." and "\" or with a last "." that neither starts it nor follows
// a "\".
bool IsAcceptableName(std::u16string_view name) {
  if (name.empty()) return false;
  const size_t last = name.find_last_of(u".\\");
  if (last == std::u16string_view::npos) return true;
  return name[last] == u'.' && last > 0 && name[last - 1] != u'\\';
}

// The buttons new (5001), read (5002) and delete (5003): check the name for
// the button, then set the result code and press OK. A check that stops
// leaves no result code behind, so that a later OK checks again.
UINT_PTR PressResultButton(const HookBinding& b, HWND dialog, int32_t button) {
  FileDialogState& state = DialogState(b.context);
  const std::u16string name = ReadName(b, dialog);
  if (HasWildcard(name)) {
    PressOk(dialog);
    return 0;
  }
  auto stop = [&](UINT message, UINT buttons = MB_OK) {
    state.result_code = kFileResultNone;
    if (message != 0) ShowFileWarning(b.context, dialog, message, buttons);
    return UINT_PTR{1};
  };
  if (!IsAcceptableName(name)) return stop(button == kFileResultNew ? kStringBadName : 0);
  std::u16string path = FullPath(b, dialog, name);
  if (path.empty() || path.size() >= kSavePathLimit) return stop(kStringBadName);

  // The user agreed to the page's extension instead of the typed one.
  auto ask_extension = [&]() {
    if (PathHasPageExtension(b, path)) return true;
    if (ShowFileWarning(b.context, dialog, kStringOtherExtension, MB_OKCANCEL) != IDOK) return false;
    const std::u16string forced = ForceExtension(b, dialog);
    path = FullPath(b, dialog, forced);
    return !path.empty();
  };

  if (!FileExists(path)) {
    if (button == kFileResultRead) return stop(kStringFileNotFound);
    if (button == kFileResultDelete) return stop(kStringNothingToDelete);
    if (!ask_extension()) return stop(0);
  } else {
    if (!ask_extension()) return stop(0);
    if (b.kind != kFileDialogOverlaySave) {
      if (IsSettingFileWritable(b.context, path.c_str()) == 0) return stop(kStringNotWritable);
      if (button == kFileResultNew &&
          ShowFileWarning(b.context, dialog, kStringReplaceFile, MB_OKCANCEL) != IDOK) {
        return stop(0);
      }
      if (button == kFileResultDelete && IsSettingFileReferenced(b.context, path.c_str()) != 0) {
        return stop(kStringFileInUse);
      }
    }
  }
  if (button == kFileResultDelete) {
    if (ShowFileWarning(b.context, dialog, kStringConfirmDelete, MB_OKCANCEL) != IDOK) return stop(0);
    if (b.kind == kFileDialogOverlaySave) {
      DeleteFileW(path.c_str());
      SetDlgItemTextW(dialog, kFileNameEdit, GetFileDialogFilter(b.context, b.page));
      state.result_code = kFileResultNone;
      PressOk(dialog);
      return 1;
    }
  }
  state.result_code = button;
  PressOk(dialog);
  return 1;
}

UINT_PTR HookCommand(const HookBinding& b, HWND dialog, WPARAM wparam) {
  const int id = LOWORD(wparam);
  const WORD code = HIWORD(wparam);
  switch (id) {
    case IDOK:
      if (b.explorer) return 0;
      return ClassicOk(b, dialog);
    case IDCANCEL:
      ResetPendingAlert(b.context, 0, 0, 0, 1);
      SetDialogResult(b.context, 0);
      return 0;
    case kFileTypeList:
      if (code != CBN_SELCHANGE) return 0;
      SetDlgItemTextW(dialog, kFileNameEdit, GetFileDialogFilter(b.context, b.page));
      PressOk(dialog);
      return 1;
    case kSpoolFolderDefaultButton: {
      const std::u16string folder = WindowsTempFolder();
      SetDlgItemTextW(dialog, kFileNameEdit, folder.c_str());
      SetDialogResult(b.context, 0);
      PressOk(dialog);
      return 1;
    }
    case kSpoolFolderAllPrinters:
      SetItemValue(b.context, items::wdmSpoolDirectoryAll,
                   IsDlgButtonChecked(dialog, kSpoolFolderAllPrinters) == BST_CHECKED ? 1 : 0);
      return 0;
    case kFileResultNew:
    case kFileResultRead:
    case kFileResultDelete:
      if (code != BN_CLICKED) return 0;
      return PressResultButton(b, dialog, id);
    default: return 0;
  }
}

// WM_INITDIALOG of both hooks: the record becomes the window's user data.
void InitHook(HWND window, LPARAM lparam) {
  auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lparam);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ofn));
  if (IsOsVersion6OrLater() != 0) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((style & WS_EX_CONTEXTHELP) != 0) SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~LONG_PTR{WS_EX_CONTEXTHELP});
  }
}

// ---------------------------------------------------------------- Explorer checks

// The Explorer form's check of the choice, by kind; true when it stands.
bool CheckExplorerChoice(DriverContext* context, PageDescriptor* page, uint16_t kind, HWND owner,
                         FileDialogRecord* record, WCHAR* file) {
  const size_t capacity = std::min<size_t>(record->ofn.nMaxFile, kFileDialogTextChars);
  const std::u16string path = BoundedText(file, capacity);
  FileDialogState& state = DialogState(context);
  switch (kind) {
    case kFileDialogOpenSettings: return LoadSelectedSettingFiles(context, file, capacity) != 0;
    case kFileDialogSettingsOpenSave:
      if (path.size() >= kSavePathLimit) {
        ShowFileWarning(context, owner, kStringBadName);
        return false;
      }
      if (FileExists(path) && IsSettingFileWritable(context, path.c_str()) == 0) {
        ShowFileWarning(context, owner, kStringNotWritable);
        return false;
      }
      return true;
    case kFileDialogColorProfile:
      if (IsValidColorProfileFile(path.c_str()) == 0) {
        ShowFileWarning(context, owner, kStringNotColorProfile);
        return false;
      }
      StoreChosenPath(context, kind, path.c_str());
      return true;
    case kFileDialogStampImage:
      if (CanOpenBmpFile(path.c_str()) == 0) {
        ShowFileWarning(context, owner, kStringNotUsable);
        return false;
      }
      StoreChosenPath(context, kind, path.c_str());
      return true;
    case kFileDialogOverlaySave:
    case kFileDialogOverlayRefer:
      if (path.empty()) return false;
      StoreChosenPath(context, kind, path.c_str());
      return true;
    case kFileDialogSettingsSave:
      if (path.size() < kSavePathLimit) {
        state.result_code = kFileResultNew;
        return true;
      }
      ShowFileWarning(context, owner, kStringBadName);
      return false;
    default: (void)page; return false;
  }
}

// Keeps the accepted path (1025 characters of the file buffer, a
// multi-selection included) and its name offset in the context.
void KeepResult(DriverContext* context, const FileDialogRecord* record, const WCHAR* file) {
  FileDialogState& state = DialogState(context);
  const size_t capacity = std::min<size_t>(record->ofn.nMaxFile, kFileDialogTextChars);
  std::fill(std::begin(state.result_path), std::end(state.result_path), WCHAR{0});
  std::copy_n(file, std::min<size_t>(capacity, kFileDialogTextChars - 1), state.result_path);
  state.name_offset = record->ofn.nFileOffset;
}

bool Usable(DriverContext* context, PageDescriptor* page, FileDialogRecord* record, WCHAR* file) {
  return HasState(context) && page != nullptr && record != nullptr && file != nullptr && record->ofn.nMaxFile > 0;
}

}  // namespace

// ---------------------------------------------------------------- interface

uint16_t GetFileDialogKind(const PageDescriptor* page) {
  if (page == nullptr) return 0;
  // The colour-profile mode is set on top of the stamp-image page's own
  // bit while a profile's browse button opens that page.
  if ((page->flags & kFileDialogColorProfile) != 0) return kFileDialogColorProfile;
  for (const KindRow& row : kKinds) {
    if ((page->flags & row.kind) != 0) return row.kind;
  }
  return 0;
}

void LayOutFileDialogRecord(FileDialogRecord* record, DriverContext* context, PageDescriptor* page, HWND owner) {
  if (record == nullptr) return;
  std::memset(record, 0, sizeof *record);
  OPENFILENAMEW& ofn = record->ofn;
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.hwndOwner = owner;
  ofn.hInstance = HasState(context) ? GetResourceModule(context) : nullptr;
  ofn.lpTemplateName = page != nullptr ? MAKEINTRESOURCEW(page->page_id) : nullptr;
  ofn.lpfnHook = FileDialogHookProc;
  const WCHAR* pattern = GetFileDialogFilter(context, page);
  ofn.lpstrDefExt = pattern[0] == u'*' && pattern[1] == u'.' && pattern[2] != u'*' ? pattern + 2 : nullptr;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = record->file;
  ofn.nMaxFile = kFileDialogTextChars;
  ofn.lCustData = reinterpret_cast<LPARAM>(context);
}

const WCHAR* GetFileDialogFilter(DriverContext* /*context*/, const PageDescriptor* page) {
  const uint16_t kind = GetFileDialogKind(page);
  if (kind == kFileDialogColorProfile) {
    if (HasModelFeature(kFeatureExplorerFileDialogs) == 0 && page->window != nullptr) {
      const LRESULT selected = SendDlgItemMessageW(page->window, kFileTypeList, CB_GETCURSEL, 0, 0);
      if (selected > 0) return u"*.*";
    }
    return u"*.qcm";
  }
  if (kind == kFileDialogStampImage) return u"*.bmp";
  if (kind == kFileDialogOverlaySave || kind == kFileDialogOverlayRefer) return u"*.qpo";
  if (page != nullptr && page->page_id == kPageOverlay) return u"*.qpo";
  return u"*.qst";
}

int PrepareFileDialog(DriverContext* context, PageDescriptor* page, FileDialogRecord* record) {
  return PrepareFileDialogOfStyle(context, page, record, HasModelFeature(kFeatureExplorerFileDialogs) != 0);
}

int PrepareFileDialogOfStyle(DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                             bool explorer) {
  const uint16_t kind = GetFileDialogKind(page);
  const KindRow* row = RowOf(kind);
  if (!HasState(context) || row == nullptr || record == nullptr) return 0;
  OPENFILENAMEW& ofn = record->ofn;
  ofn.lpstrFile = record->file;
  ofn.nMaxFile = kFileDialogTextChars;

  // Flags: the classic dialog by page, the Explorer dialog by the command
  // that opened it.
  if (!explorer || kind == kFileDialogSpoolFolder) {
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    if (page->page_id == kPageOpenSettings) ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_NOLONGNAMES;
    if (kind == kFileDialogSettingsOpenSave) ofn.Flags |= OFN_PATHMUSTEXIST;
  } else {
    switch (context->state->engine.file_dialog_command_id) {
      case kCommandPresetLoad:
        ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
        break;
      case kCommandOthersSave:
      case kCommandPresetSave:
      case kCommandPresetPrintType:
      case kCommandBasicPrintType:
        ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        break;
      default: ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY; break;
    }
  }

  if (kind == kFileDialogSpoolFolder) {
    // The folder for intermediate files: the driver key's value for all
    // printers (item 1138 then 1), else the printer's own. Neither set: the
    // Windows "temp" folder. A missing value reads as empty and is not
    // created here: only the dialog's OK stores a folder, so that opening
    // the dialog and cancelling it leaves the printer and the machine as
    // they were.
    const SpoolFolder stored = ReadSpoolFolder(context);
    SetItemValue(context, items::wdmSpoolDirectoryAll, stored.all_printers ? 1 : 0);
    const std::u16string& folder = stored.folder;
    CopyFitting(record->folder, kFileDialogTextChars, folder);
    ofn.lpstrInitialDir = record->folder;
    record->file[0] = 0;
    ofn.lpstrDefExt = nullptr;
    ofn.lpstrCustomFilter = nullptr;
    ofn.nMaxCustFilter = 0;
    ofn.nFilterIndex = 0;
    ofn.lpstrFilter = nullptr;
    ofn.lpstrTitle = nullptr;
    return 1;
  }

  // Title and filter.
  UINT title = row->title;
  if (kind == kFileDialogOpenSettings && context->state->engine.file_dialog_command_id == kCommandOthersRestore) {
    title = 5003;
  }
  LoadResourceString(context, title, record->title, kFileDialogTextChars, 1);
  ofn.lpstrTitle = record->title;
  {
    std::vector<std::pair<UINT, std::u16string>> pairs{{row->filter_name, row->pattern}};
    if (kind == kFileDialogColorProfile) pairs.emplace_back(kStringAllFilesFilter, u"*.*");
    std::u16string filter;
    std::vector<WCHAR> name(kFileDialogTextChars, 0);
    for (const auto& [string_id, pattern] : pairs) {
      LoadResourceString(context, string_id, name.data(), kFileDialogTextChars, 1);
      filter += BoundedText(name.data(), name.size());
      filter.push_back(0);
      filter += pattern;
      filter.push_back(0);
    }
    filter.push_back(0);
    if (filter.size() > kFileDialogTextChars) return 0;
    std::copy(filter.begin(), filter.end(), record->filter);
    ofn.lpstrFilter = record->filter;
  }
  if (kind == kFileDialogColorProfile) ofn.lpfnHook = ColorProfileFileDialogHook;

  // The file: the named setting's text, else the pattern.
  std::u16string file;
  if (row->file_control != 0) file = TextOfControlSetting(context, row->file_control);
  if (kind == kFileDialogOverlaySave) file = TextOfItem(context, items::wdmOvlPath);
  const bool named = !file.empty();
  if (!named) file = row->pattern;
  if (!CopyFitting(record->file, kFileDialogTextChars, file)) CopyFitting(record->file, kFileDialogTextChars, row->pattern);

  // The initial folder.
  std::u16string folder;
  if (!named) {
    WCHAR remembered[kRememberedFolderChars] = {};
    if (ReadRememberedFolder(context, page, remembered) > 0) folder = BoundedText(remembered, kRememberedFolderChars);
  } else if (kind == kFileDialogOverlaySave || FileExists(file)) {
    folder = FolderOfPath(file);
  }
  if (folder.empty()) folder = FallbackFolder();
  CopyFitting(record->folder, kFileDialogTextChars, folder);
  ofn.lpstrInitialDir = record->folder;
  return 1;
}

int ShowFileDialog(HWND owner, DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                   WCHAR* file) {
  if (HasModelFeature(kFeatureExplorerFileDialogs) == 0 || GetFileDialogKind(page) == kFileDialogSpoolFolder) {
    return ShowClassicFileDialog(owner, context, page, record, file);
  }
  return ShowExplorerFileDialog(owner, context, page, record, file);
}

int ShowClassicFileDialog(HWND /*owner*/, DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                          WCHAR* file) {
  if (!Usable(context, page, record, file)) return 0;
  const uint16_t kind = GetFileDialogKind(page);
  const KindRow* row = RowOf(kind);
  if (row == nullptr) return 0;
  const BOOL chosen = row->classic_save ? GetSaveFileNameW(&record->ofn) : GetOpenFileNameW(&record->ofn);
  const DWORD error = CommDlgExtendedError();
  if (kind == kFileDialogSpoolFolder) return chosen;
  if (chosen) {
    const std::u16string path = BoundedText(file, std::min<size_t>(record->ofn.nMaxFile, kFileDialogTextChars));
    StoreChosenPath(context, kind, path.c_str());
    RememberFolderOfPath(context, page, path.c_str());
    KeepResult(context, record, file);
  } else if (error != 0) {
    ResetPendingAlert(context, 0, 0, 0, 1);
  }
  return chosen ? 1 : 0;
}

int ShowExplorerFileDialog(HWND owner, DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                           WCHAR* file) {
  if (!Usable(context, page, record, file)) return 0;
  const uint16_t kind = GetFileDialogKind(page);
  const KindRow* row = RowOf(kind);
  if (row == nullptr) return 0;
  FileDialogState& state = DialogState(context);
  switch (context->state->engine.file_dialog_command_id) {
    case kCommandOthersRestore: state.result_code = kFileResultRead; break;
    case kCommandOthersSave:
    case kCommandPresetSave: state.result_code = kFileResultNew; break;
    default: break;
  }
  const BOOL chosen = row->explorer_save ? GetSaveFileNameW(&record->ofn) : GetOpenFileNameW(&record->ofn);
  const DWORD error = CommDlgExtendedError();
  if (kind == kFileDialogSpoolFolder) return chosen;
  bool accepted = chosen != FALSE && CheckExplorerChoice(context, page, kind, owner, record, file);
  accepted = accepted && DialogAccepted(context);
  if (accepted) {
    RememberFolderFromOffset(context, page, record->ofn.nFileOffset, file);
    KeepResult(context, record, file);
  } else {
    SetDialogResult(context, 0);
  }
  (void)error;
  ResetPendingAlert(context, 0, 0, 0, 1);
  return accepted ? 1 : 0;
}

UINT_PTR CALLBACK FileDialogHookProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    InitHook(window, lparam);
    const HookBinding b = BindingOf(window);
    if (b.context == nullptr) return 1;
    RestoreCorelWindowProcs(b.context, window);
    if (b.page != nullptr && b.page->page_id == kPageSpoolFolder) {
      CheckDlgButton(window, kSpoolFolderAllPrinters,
                     GetItemValue(b.context, items::wdmSpoolDirectoryAll) == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    return 1;
  }
  const HookBinding b = BindingOf(window);
  if (b.context == nullptr || !HasState(b.context) || b.page == nullptr) return 0;
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header != nullptr && header->code == CDN_FILEOK) {
        if (b.explorer) {
          ResetPendingAlert(b.context, 0, 0, 0, 1);
          SetDialogResult(b.context, 1);
        }
        return 0;
      }
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return 1;
    case WM_COMMAND: return HookCommand(b, window, wparam);
    default: return 0;
  }
}

UINT_PTR CALLBACK ColorProfileFileDialogHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    InitHook(window, lparam);
    const HookBinding b = BindingOf(window);
    if (b.context != nullptr) RestoreCorelWindowProcs(b.context, window);
    return 1;
  }
  const HookBinding b = BindingOf(window);
  if (b.context == nullptr || !HasState(b.context)) return 0;
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header == nullptr || header->code != CDN_FILEOK) return 1;
      if (HasModelFeature(kFeatureExplorerFileDialogs) == 0) return 0;
      ResetPendingAlert(b.context, 0, 0, 0, 1);
      SetDialogResult(b.context, 1);
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return 1;
    case WM_COMMAND: break;
    default: return 0;
  }
  if (LOWORD(wparam) == kFileTypeList && HIWORD(wparam) == CBN_SELCHANGE) {
    SetDlgItemTextW(window, kFileNameEdit, GetFileDialogFilter(b.context, b.page));
    PressOk(window);
    return 1;
  }
  if (LOWORD(wparam) == IDCANCEL) {
    ResetPendingAlert(b.context, 0, 0, 0, 1);
    SetDialogResult(b.context, 0);
    return 0;
  }
  if (LOWORD(wparam) != IDOK) return 0;
  // The classic dialog's OK: the typed name, as a path of the folder the
  // list shows unless it has a drive, must be a profile of this family.
  ResetPendingAlert(b.context, 0, 0, 0, 1);
  const std::u16string name = ReadName(b, window);
  if (HasWildcard(name)) return 0;  // the dialog filters its list
  std::u16string path;
  if (name.size() >= 2 && name[1] == u':') {
    path = name;
  } else if (!name.empty() && name[0] == u'\\') {
    const std::u16string folder = FolderListPath(window);
    path = folder.empty() ? std::u16string() : folder.substr(0, std::min<size_t>(folder.size(), 2)) + name;
  } else {
    const std::u16string folder = FolderListPath(window);
    path = folder.empty() ? std::u16string() : folder + name;
  }
  // A folder list too long for the buffers, or a joined path that is, is
  // no profile the dialog can hand on.
  if (path.empty() || path.size() > kMaxPathChars || IsValidColorProfileFile(path.c_str()) == 0) {
    ShowFileWarning(b.context, window, kStringNotColorProfile);
    return 1;
  }
  SetDialogResult(b.context, 1);
  return 0;
}

int HasFilterExtension(DriverContext* context, PageDescriptor* page, const WCHAR* name) {
  const std::u16string_view pattern = GetFileDialogFilter(context, page);
  if (pattern == u"*.*") return 1;
  if (name == nullptr || pattern.size() != 5) return 0;
  const std::u16string text = BoundedText(name, kFileDialogTextChars);
  if (text.size() < 4) return 0;
  const std::u16string_view last = std::u16string_view(text).substr(text.size() - 4);
  if (last[0] != u'.') return 0;
  for (size_t i = 1; i < 4; ++i) {
    const char16_t want = pattern[i + 1];
    if (last[i] != want && last[i] != AsciiUpper(want)) return 0;
  }
  return 1;
}

int CheckFileExists(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return 0;
  // A path longer than the dialog buffers is refused, not cut.
  const std::u16string text = BoundedText(path, kFileDialogTextChars);
  if (text.size() > kMaxPathChars) return 0;
  const DWORD attributes = GetFileAttributesW(text.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  HANDLE file = CreateFileW(text.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

int IsSettingFileReferenced(DriverContext* context, const WCHAR* file) {
  if (!HasState(context) || file == nullptr || file[0] == 0) return 0;
  const std::u16string wanted = BoundedText(file, kFileDialogTextChars);
  if (wanted.size() > kMaxPathChars) return 0;
  const std::u16string normal = NormalisePath(wanted);
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* printer = GetPrinterSectionName(context);
  if (ini == nullptr || printer == nullptr) return 0;
  std::vector<WCHAR> value(kFileDialogTextChars, 0);
  WCHAR key[kPresetKeyChars] = {};
  auto names_file = [&]() {
    ReadIniString(printer, key, u"", value.data(), kFileDialogTextChars, ini);
    const std::u16string stored = BoundedText(value.data(), value.size());
    return !stored.empty() && NormalisePath(stored) == normal;
  };
  DriverMutexLock lock(context);
  const int32_t presets = GetPresetCount(context);
  for (int32_t i = 0; i < presets; ++i) {
    FormatPresetKey(key, i, kPresetKindPath);
    if (names_file()) return 1;
  }
  const int32_t qualities = GetQualityCount(context);
  for (int32_t i = 0; i < qualities; ++i) {
    FormatQualityListKey(key, i);
    if (names_file()) return 1;
  }
  return 0;
}

int CountSelectedFileNames(const WCHAR* selection, size_t size) {
  if (selection == nullptr || size == 0 || selection[0] == 0) return 0;
  int count = 0;
  // Every NUL followed by a non-NUL starts a name; a NUL followed by a NUL
  // ends the selection. Nothing beyond `size` characters is read.
  for (size_t i = 0; i + 1 < size; ++i) {
    if (selection[i] != 0) continue;
    if (selection[i + 1] == 0) break;
    ++count;
  }
  return count == 0 ? 1 : count;
}

int CopyPathWithBackslash(const WCHAR* source, WCHAR* destination, size_t capacity) {
  if (source == nullptr || source[0] == 0 || destination == nullptr) return 0;
  const std::u16string text = BoundedText(source, kFileDialogTextChars);
  if (text.size() > kMaxPathChars) return 0;
  const bool add = text.back() != u'\\';
  if (text.size() + (add ? 1 : 0) >= capacity) return 0;
  std::copy(text.begin(), text.end(), destination);
  size_t end = text.size();
  if (add) destination[end++] = u'\\';
  destination[end] = 0;
  return static_cast<int>(text.size() + 1);
}

int CopyNonEmptyString(const WCHAR* source, WCHAR* destination, size_t capacity) {
  if (source == nullptr || source[0] == 0 || destination == nullptr) return 0;
  const std::u16string text = BoundedText(source, kFileDialogTextChars);
  if (text.size() > kMaxPathChars || !CopyFitting(destination, capacity, text)) return 0;
  return static_cast<int>(text.size() + 1);
}

const WCHAR* GetRememberedFolderKey(const PageDescriptor* page) {
  const KindRow* row = RowOf(GetFileDialogKind(page));
  return row != nullptr ? row->folder_key : nullptr;
}

int ReadRememberedFolder(DriverContext* context, PageDescriptor* page, WCHAR* buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = 0;
  const WCHAR* key = GetRememberedFolderKey(page);
  if (!HasState(context) || key == nullptr) return 0;
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* printer = GetPrinterSectionName(context);
  if (ini == nullptr || printer == nullptr) return 0;
  DriverMutexLock lock(context);
  return static_cast<int>(ReadIniString(printer, key, u"", buffer, kRememberedFolderChars, ini));
}

void RememberFolderFromOffset(DriverContext* context, PageDescriptor* page, int offset, const WCHAR* path) {
  const WCHAR* key = GetRememberedFolderKey(page);
  if (!HasState(context) || key == nullptr || path == nullptr || path[0] == 0 || offset <= 0) return;
  const std::u16string text = BoundedText(path, kFileDialogTextChars);
  const auto length = static_cast<size_t>(offset == 3 ? 3 : offset - 1);
  if (length == 0 || length > text.size()) return;
  WriteRememberedFolder(context, key, text.substr(0, length));
}

void RememberFolderOfPath(DriverContext* context, PageDescriptor* page, const WCHAR* path) {
  const WCHAR* key = GetRememberedFolderKey(page);
  if (!HasState(context) || key == nullptr || path == nullptr || path[0] == 0) return;
  const std::u16string text = BoundedText(path, kFileDialogTextChars);
  if (text.size() > kMaxPathChars) return;
  WriteRememberedFolder(context, key, FolderOfPath(text));
}

int LoadSelectedSettingFiles(DriverContext* context, const WCHAR* selection, size_t size) {
  if (!HasState(context)) return 0;
  ClearSelectedFileCount(context);
  const int count = CountSelectedFileNames(selection, size);
  if (count == 0) return 0;
  SetSelectedFileCount(context, count);
  std::vector<WCHAR> path(kFileDialogTextChars, 0);
  if (count < 2) {
    if (CopyNonEmptyString(selection, path.data(), path.size()) == 0) return 0;
    return ProbeSettingFile(context, path.data(), kProbeLoadFlags, true) ? 0 : 1;
  }
  // The folder, then each name; every step stays within the selection.
  const int folder_step = CopyPathWithBackslash(selection, path.data(), path.size());
  if (folder_step == 0) return 0;
  const size_t folder_length = BoundedText(path.data(), path.size()).size();
  size_t at = static_cast<size_t>(folder_step);
  for (int i = 0; i < count && at < size; ++i) {
    const std::u16string name = BoundedText(selection + at, size - at);
    if (name.empty()) break;
    if (CopyNonEmptyString(name.c_str(), path.data() + folder_length, path.size() - folder_length) == 0) return 0;
    if (ProbeSettingFile(context, path.data(), kProbeLoadFlags, true)) return 0;
    at += name.size() + 1;
  }
  return 1;
}

WCHAR* GetFileDialogResultPath(DriverContext* context) {
  return HasState(context) ? DialogState(context).result_path : nullptr;
}

uint16_t SetFileDialogNameOffset(DriverContext* context, uint16_t offset) {
  if (HasState(context)) DialogState(context).name_offset = offset;
  return offset;
}

uint16_t GetFileDialogNameOffset(DriverContext* context) {
  return HasState(context) ? DialogState(context).name_offset : uint16_t{0};
}

int32_t GetFileDialogResultCode(DriverContext* context) {
  return HasState(context) ? DialogState(context).result_code : kFileResultNone;
}

void SetFileDialogResultCode(DriverContext* context, int32_t code) {
  if (HasState(context)) DialogState(context).result_code = code;
}

// Recorded calls of the user interface (ShellExecuteW, visual styles, the
// common controls' version) and the system's message texts, with the
// built-in modules "uxtheme.dll", "comctl32.dll" and "shell32.dll" that
// serve them by name.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/base/reset.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/shell/shell.h"
#include "platform/user/user.h"

namespace {

// Keeps the list of user-interface calls and answers each call with a fixed result, so nothing
// outside the process is started or drawn. The ShellExecuteW and visual-style functions pass their
// arguments to Record, which appends to one process-wide list under a mutex, and RecordedCalls
// hands out a copy of that list. Static initialisers register the functions as built-in modules
// and add a reset hook that empties the list. DllGetVersion and FormatMessageW leave no record;
// they only compute their answers.
struct Records {
  std::mutex mutex;
  std::vector<standin::ui::RecordedCall> calls;
};

// The function-local static is built on first use, so the list exists even when a static
// initialiser of another source file is the first to reach it.
Records& R() {
  static Records records;
  return records;
}

// Null and the empty string both become an empty text, so a record does not tell them apart.
std::u16string Text(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// The strings and vectors are taken by value and moved into the list, so a record holds no pointer
// into the caller's memory.
void Record(std::string function, HWND window, std::vector<std::u16string> texts, std::vector<long long> numbers) {
  std::lock_guard lock(R().mutex);
  R().calls.push_back(standin::ui::RecordedCall{std::move(function), window, std::move(texts), std::move(numbers)});
}

// Theme handles are tokens of their own; nothing is behind them.
struct ThemeData {
  // A copy of the caller's list, which DrawThemeBackground reads back through the handle to name
  // the theme in its record.
  std::u16string class_list;
};

// The text carries no line end; FormatMessageW appends it.
struct System {
  const DWORD code;
  const char16_t* text;
};

// The texts of the codes the driver and the spooler report.
constexpr System kSystemTexts[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {50, u"The request is not supported."},
    {80, u"The file exists."},
    {87, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {183, u"Cannot create a file when that file already exists."},
    {1223, u"The operation was canceled by the user."},
    {1801, u"The printer name is invalid."},
    {1804, u"The specified datatype is invalid."},
    {1805, u"The environment specified is invalid."},
    {2202, u"The specified username is invalid."},
};

// The signature is lost in the cast, so whoever gets the pointer by name must cast it back to the
// function's real type before calling it.
template <typename Function>
FARPROC ExportOf(Function* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Returns a value only so that it can initialise the constant below, which makes the registration
// run during static initialisation.
bool RegisterModules() {
  standin::RegisterBuiltinModule(u"uxtheme.dll", {{"SetWindowTheme", ExportOf(&SetWindowTheme)},
                                                  {"OpenThemeData", ExportOf(&OpenThemeData)},
                                                  {"CloseThemeData", ExportOf(&CloseThemeData)},
                                                  {"DrawThemeBackground", ExportOf(&DrawThemeBackground)},
                                                  {"IsThemeActive", ExportOf(&IsThemeActive)}});
  standin::RegisterBuiltinModule(u"comctl32.dll", {{"DllGetVersion", ExportOf(&DllGetVersion)}});
  standin::RegisterBuiltinModule(u"shell32.dll", {{"ShellExecuteW", ExportOf(&ShellExecuteW)}});
  return true;
}

[[maybe_unused]] const bool g_modules_registered = RegisterModules();

// Clears the records only. Theme handles that are still open stay valid and still need
// CloseThemeData.
void ResetRecords() {
  std::lock_guard lock(R().mutex);
  R().calls.clear();
}

[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetRecords);

}  // namespace

extern "C" {

HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT show_command) {
  // Recorded before the file is looked at, so a call that is answered with 2 appears in the list
  // too.
  Record("ShellExecuteW", window, {Text(operation), Text(file), Text(parameters), Text(directory)}, {show_command});
  const bool named = file != nullptr && file[0] != 0;
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(named ? 42 : 2));
}

HRESULT SetWindowTheme(HWND window, LPCWSTR sub_app_name, LPCWSTR sub_id_list) {
  Record("SetWindowTheme", window, {Text(sub_app_name), Text(sub_id_list)}, {});
  return S_OK;
}

HTHEME OpenThemeData(HWND window, LPCWSTR class_list) {
  Record("OpenThemeData", window, {Text(class_list)}, {});
  // The call is already recorded here. The last error receives an HRESULT value rather than one of
  // the small system codes.
  if (class_list == nullptr || class_list[0] == 0) {
    SetLastError(static_cast<DWORD>(E_INVALIDARG));
    return nullptr;
  }
  // The handle is a heap object that belongs to the caller until CloseThemeData deletes it.
  return reinterpret_cast<HTHEME>(new ThemeData{class_list});
}

HRESULT CloseThemeData(HTHEME theme) {
  Record("CloseThemeData", nullptr, {}, {});
  // Deleting null does nothing, so a null handle also gives S_OK. Any other handle must come from
  // OpenThemeData and be closed once.
  delete reinterpret_cast<ThemeData*>(theme);
  return S_OK;
}

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* /*clip*/) {
  // Unlike in the other theme calls the check comes first, because the record reads both the theme
  // and the rectangle; a refused call leaves no record.
  if (theme == nullptr || rect == nullptr) return E_INVALIDARG;
  Record("DrawThemeBackground", WindowFromDC(dc), {reinterpret_cast<ThemeData*>(theme)->class_list},
         {part, state, rect->left, rect->top, rect->right, rect->bottom});
  return S_OK;
}

BOOL IsThemeActive() {
  Record("IsThemeActive", nullptr, {}, {});
  return TRUE;
}

HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  // The caller must set cbSize beforehand; on a mismatch the structure is left unchanged.
  if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 10;
  info->dwBuildNumber = 7601;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  return S_OK;
}

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD /*language_id*/, LPWSTR buffer, DWORD size,
                     void* /*arguments*/) {
  std::u16string text;
  // The string source is tested first, so it wins when both source flags are set.
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (source == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const std::u16string_view given(static_cast<const char16_t*>(source));
    if (given.size() > 0xFFFF) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    text = given;
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    const auto found = std::find_if(std::begin(kSystemTexts), std::end(kSystemTexts),
                                    [message_id](const System& each) { return each.code == message_id; });
    if (found == std::end(kSystemTexts)) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    // Code 5 gives "Access is denied." with 17 characters plus the line end, so 19 is returned and
    // a caller's buffer needs a size of at least 20.
    text = std::u16string(found->text) + u"\r\n";
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // In this mode size is not consulted. The block holds the text and its terminator, 40 bytes for
  // a 19-character text, and the caller releases it with LocalFree.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(char16_t)));
    if (block == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    return static_cast<DWORD>(text.size());
  }
  // size counts characters, not bytes, and must leave room for the terminator. Nothing is written
  // when the text does not fit.
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return static_cast<DWORD>(text.size());
}

}  // extern "C"

namespace standin::ui {

std::vector<RecordedCall> RecordedCalls() {
  // The copy is made while the lock is held, so later calls or a reset do not change the returned
  // list.
  std::lock_guard lock(R().mutex);
  return R().calls;
}

}  // namespace standin::ui

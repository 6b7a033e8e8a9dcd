#include "code64/common/core/environment.h"

#include <atomic>
#include <string>
#include <string_view>

#include "item_numbers.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "platform/security/security.h"
#include "platform/win32.h"

namespace {

// Process-wide answers: 0 not yet known, 1 yes, 2 no. Concurrent first
// calls compute the same answer and store it twice.
std::atomic<int32_t> g_version5{0};
std::atomic<int32_t> g_shared_environment{0};

constexpr char16_t kTerminalServerTestModule[] = u"QV00C150.dll";
constexpr char kTerminalServerTestExport[] = "_IsTSE_WMICOM_TQDX_Printer_Driver";
constexpr char16_t kPrintNotificationModule[] = u"ZXPNInf.dll";
constexpr char kPrintNotificationCapability[] = "ZXGetPrintNotificationCapability";
constexpr char kPrintNotificationValue[] = "ZXGetPrintNotificationValue";
constexpr char16_t kHtmlHelpClassKey[] = u"CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
constexpr char16_t kHtmlHelpControl[] = u"hhctrl.ocx";
constexpr WORD kHtmlHelpOrdinal = 15;

using PrintNotificationQuery = DWORD (*)(const char* printer_name, DWORD* bits);
using HtmlHelpEntry = HWND (*)(HWND window, const WCHAR* file, UINT command, DWORD_PTR data);

// The HTML Help control, loaded once and kept for the life of the process.
std::atomic<HMODULE> g_html_help_module{nullptr};
std::atomic<HtmlHelpEntry> g_html_help_entry{nullptr};
std::atomic<bool> g_html_help_failed{false};

bool QueryVersion(OSVERSIONINFOEXW* info) {
  *info = OSVERSIONINFOEXW{};
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info)) != FALSE;
}

// Character-set numbers of GDI.
constexpr int kAnsiCharset = 0;
constexpr int kShiftJisCharset = 128;
constexpr int kHangulCharset = 129;
constexpr int kJohabCharset = 130;
constexpr int kGb2312Charset = 134;
constexpr int kChineseBig5Charset = 136;
constexpr int kGreekCharset = 161;
constexpr int kTurkishCharset = 162;
constexpr int kVietnameseCharset = 163;
constexpr int kHebrewCharset = 177;
constexpr int kArabicCharset = 178;
constexpr int kBalticCharset = 186;
constexpr int kRussianCharset = 204;
constexpr int kThaiCharset = 222;
constexpr int kEastEuropeCharset = 238;

struct CodePageCharset {
  UINT code_page;
  int charset;
};

// The character set that GDI's TranslateCharsetInfo (TCI_SRCCODEPAGE)
// reports for each Windows ANSI code page.
constexpr CodePageCharset kCodePageCharsets[] = {
    {1252, kAnsiCharset},       {932, kShiftJisCharset},   {949, kHangulCharset},
    {1361, kJohabCharset},      {936, kGb2312Charset},     {950, kChineseBig5Charset},
    {1253, kGreekCharset},      {1254, kTurkishCharset},   {1258, kVietnameseCharset},
    {1255, kHebrewCharset},     {1256, kArabicCharset},    {1257, kBalticCharset},
    {1251, kRussianCharset},    {874, kThaiCharset},       {1250, kEastEuropeCharset},
};

struct CharsetCode {
  int charset;
  int32_t code;
};

constexpr CharsetCode kCharsetCodes[] = {
    {kShiftJisCharset, 1},  {kAnsiCharset, 2},         {kEastEuropeCharset, 3}, {kGreekCharset, 4},
    {kRussianCharset, 5},   {kTurkishCharset, 6},      {kBalticCharset, 7},     {kGb2312Charset, 8},
    {kChineseBig5Charset, 9}, {kHebrewCharset, 10},    {kArabicCharset, 11},    {kThaiCharset, 12},
    {kJohabCharset, 13},    {kHangulCharset, 13},
};

// The character set of a code page, or -1 when none is known.
int CharsetOfCodePage(UINT code_page) {
  for (const CodePageCharset& row : kCodePageCharsets) {
    if (row.code_page == code_page) return row.charset;
  }
  return -1;
}

// The terminal-server suite test of the version information
// (VER_SUITE_TERMINAL, VER_AND): the suite mask that GetVersionExW gives.
int32_t IsTerminalSuite() {
  OSVERSIONINFOEXW info;
  return QueryVersion(&info) && (info.wSuiteMask & VER_SUITE_TERMINAL) != 0 ? 1 : 0;
}

// The system directory + "\" + name; false when it does not fit.
bool BuildSystemModulePath(const WCHAR* name, WCHAR (&path)[MAX_PATH]) {
  return BuildSystemDirPath(path, MAX_PATH, name)[0] != 0;
}

// The file-name part of a registered module path: the text after the last
// "\", "/" or ":"; empty when nothing is left or it names a folder.
std::u16string LastPathComponent(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/:");
  std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
  while (!name.empty() && (name.back() == u' ' || name.back() == u'.')) name.remove_suffix(1);
  return std::u16string(name);
}

// The HTML Help control's module. The class registration may come from the
// user's own classes, so only the file name it registers is taken, and that
// file is loaded from the system directory and nowhere else; without a
// usable registration the control's standard file is loaded from there.
HMODULE LoadHtmlHelpControl() {
  WCHAR registered[MAX_PATH] = {};
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kHtmlHelpClassKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = sizeof(registered) - sizeof(WCHAR);
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(registered), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      registered[0] = 0;
    RegCloseKey(key);
  }
  WCHAR path[MAX_PATH] = {};
  std::u16string name = LastPathComponent(registered);
  if (!name.empty() && BuildSystemModulePath(name.c_str(), path)) {
    if (HMODULE module = LoadLibraryW(path)) return module;
  }
  if (!BuildSystemModulePath(kHtmlHelpControl, path)) return nullptr;
  return LoadLibraryW(path);
}

}  // namespace

int32_t IsOsVersion5OrLater() {
  int32_t known = g_version5.load(std::memory_order_relaxed);
  if (known == 0) {
    OSVERSIONINFOEXW info;
    known = QueryVersion(&info) && info.dwMajorVersion >= 5 ? 1 : 2;
    g_version5.store(known, std::memory_order_relaxed);
  }
  return known == 1 ? 1 : 0;
}

int32_t IsOsVersion6OrLater() {
  OSVERSIONINFOEXW info;
  return QueryVersion(&info) && info.dwMajorVersion > 5 ? 1 : 0;
}

int32_t IsWin9xPlatform() {
  OSVERSIONINFOEXW info;
  return QueryVersion(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 1 : 0;
}

int32_t IsServerOrLaterOs() {
  OSVERSIONINFOEXW info;
  if (!QueryVersion(&info)) return 0;
  if (info.dwMajorVersion >= 6) return 1;
  if (info.dwMajorVersion == 5 && info.dwMinorVersion >= 2) return info.wProductType != VER_NT_WORKSTATION ? 1 : 0;
  return 0;
}

int32_t IsWindows2000BeforeSp4() {
  OSVERSIONINFOEXW info;
  return QueryVersion(&info) && info.dwMajorVersion == 5 && info.dwMinorVersion == 0 && info.wServicePackMajor < 4
             ? 1
             : 0;
}

int32_t IsWindows2000Sp4() {
  OSVERSIONINFOEXW info;
  return QueryVersion(&info) && info.dwMajorVersion == 5 && info.dwMinorVersion == 0 && info.wServicePackMajor == 4
             ? 1
             : 0;
}

int32_t IsSharedEnvironment(HANDLE printer) {
  if (!IsServerOrLaterOs() || printer == nullptr) return IsTerminalSuite();
  WCHAR path[MAX_PATH] = {};
  if (BuildDriverDirPath(path, MAX_PATH, kTerminalServerTestModule, printer)[0] == 0) return 0;
  HMODULE module = LoadLibraryW(path);
  if (module == nullptr) return 0;
  int32_t shared = 0;
  if (FARPROC proc = GetProcAddress(module, kTerminalServerTestExport)) {
    shared = standin::ProcAs<int (*)()>(proc)() == 1 ? 1 : 0;
  }
  FreeLibrary(module);
  return shared;
}

int32_t IsSharedEnvironmentCached(HANDLE printer) {
  int32_t known = g_shared_environment.load(std::memory_order_relaxed);
  if (known == 0) {
    known = IsSharedEnvironment(printer) ? 1 : 2;
    g_shared_environment.store(known, std::memory_order_relaxed);
  }
  return known == 1 ? 1 : 0;
}

// The membership test of BUILTIN\Administrators runs on the thread's
// token after ImpersonateSelf (the process token when the thread has none).
// The platform offers no AccessCheck, so the access check of a descriptor
// that grants only that group is made as the membership test it amounts to.
// A thread that impersonates a client (a spooler thread running an entry
// point) keeps that impersonation: ImpersonateSelf would replace it and
// RevertToSelf end it, so there the process token is tested directly,
// which is the identity ImpersonateSelf would give.
int32_t IsUserAdmin() {
  HANDLE token = nullptr;
  bool impersonating = false;
  bool opened = false;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    CloseHandle(token);
    token = nullptr;
    opened = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != FALSE;
  } else {
    impersonating = ImpersonateSelf(SecurityImpersonation) != FALSE;
    opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
    if (!opened && GetLastError() == ERROR_NO_TOKEN)
      opened = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != FALSE;
  }
  BOOL member = FALSE;
  if (opened) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                 0, &administrators)) {
      if (!CheckTokenMembership(token, administrators, &member)) member = FALSE;
      FreeSid(administrators);
    }
    CloseHandle(token);
  }
  if (impersonating) RevertToSelf();
  return member ? 1 : 0;
}

int32_t IsAdminForContext(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->state->test_administrator != 0) return IsUserAdmin();
  return 1;
}

int32_t IsAdminChangeSet(HANDLE printer, DWORD* value) {
  DWORD data = 0;
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"AdminChange"), &type, reinterpret_cast<BYTE*>(&data), sizeof(data),
                      &needed) != ERROR_SUCCESS ||
      needed != sizeof(data))
    return 0;
  if (value != nullptr) *value = data;
  return data != 0 ? 1 : 0;
}

int32_t IsExplorerProcess() {
  WCHAR image[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameW(nullptr, image, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 0;
  WCHAR explorer[MAX_PATH] = {};
  if (BuildWindowsDirPath(explorer, MAX_PATH, u"explorer.exe")[0] == 0) return 0;
  return lstrcmpiW(image, explorer) == 0 ? 1 : 0;
}

int32_t CharsetCodeOfCodePage(UINT code_page) {
  int charset = CharsetOfCodePage(code_page);
  if (charset < 0) return 0;
  for (const CharsetCode& row : kCharsetCodes) {
    if (row.charset == charset) return row.code;
  }
  return 0;
}

int32_t GetAnsiCharsetCode() { return CharsetCodeOfCodePage(GetACP()); }

void LoadDriverId(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  int32_t id = 0;
  const WCHAR* ini = GetDriverDataFilePath(context);
  if (IsDriveQualifiedPath(ini)) id = static_cast<int32_t>(ReadIniInt(GetModelName(context), u"DriverID", 0, ini));
  SetItemValue(context, items::tdmDriverID, static_cast<uint32_t>(id));
}

void QueryPrintNotification(DriverContext* context, DWORD flags) {
  if (context == nullptr) return;
  WCHAR path[MAX_PATH] = {};
  HMODULE module = BuildSystemModulePath(kPrintNotificationModule, path) ? LoadLibraryW(path) : nullptr;
  FARPROC capability_proc = module != nullptr ? GetProcAddress(module, kPrintNotificationCapability) : nullptr;
  FARPROC value_proc = module != nullptr ? GetProcAddress(module, kPrintNotificationValue) : nullptr;
  DWORD capabilities = 0;
  bool answered = false;
  if (capability_proc != nullptr && value_proc != nullptr) {
    char name[MAX_PATH] = {};
    // The last byte stays 0, so the module always gets a terminated name.
    ConvertWideToAnsi(name, GetPrinterName(context), MAX_PATH - 1);
    answered = standin::ProcAs<PrintNotificationQuery>(capability_proc)(name, &capabilities) == 0;
    if (answered) {
      SetItemValue(context, items::tdmSupportFunc2SelectJobComplete, capabilities & 0x1);
      SetItemValue(context, items::tdmSupportFunc2SelectJobErr, (capabilities >> 1) & 0x1);
      DWORD values = 0;
      if ((flags & kPrintNotificationCapabilityOnly) == 0 &&
          standin::ProcAs<PrintNotificationQuery>(value_proc)(name, &values) == 0) {
        SetItemValue(context, items::tdmFunc2SelectJobComplete, values & 0x1);
        SetItemValue(context, items::tdmFunc2SelectJobErr, (values >> 1) & 0x1);
      }
    }
  }
  if (!answered) {
    SetItemValue(context, items::tdmSupportFunc2SelectJobComplete, 0);
    SetItemValue(context, items::tdmSupportFunc2SelectJobErr, 0);
  }
  if (module != nullptr) FreeLibrary(module);
}

HWND CallHtmlHelp(HWND window, const WCHAR* file, UINT command, DWORD_PTR data) {
  if (g_html_help_failed.load(std::memory_order_relaxed)) return nullptr;
  HMODULE module = g_html_help_module.load(std::memory_order_relaxed);
  if (module == nullptr) {
    module = LoadHtmlHelpControl();
    if (module == nullptr) {
      g_html_help_failed.store(true, std::memory_order_relaxed);
      return nullptr;
    }
    g_html_help_module.store(module, std::memory_order_relaxed);
  }
  HtmlHelpEntry entry = g_html_help_entry.load(std::memory_order_relaxed);
  if (entry == nullptr) {
    FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(kHtmlHelpOrdinal));
    if (proc == nullptr) {
      g_html_help_failed.store(true, std::memory_order_relaxed);
      return nullptr;
    }
    entry = standin::ProcAs<HtmlHelpEntry>(proc);
    g_html_help_entry.store(entry, std::memory_order_relaxed);
  }
  return entry(window, file, command, data);
}

void ResetEnvironmentCaches() {
  g_version5.store(0, std::memory_order_relaxed);
  g_shared_environment.store(0, std::memory_order_relaxed);
  g_html_help_entry.store(nullptr, std::memory_order_relaxed);
  g_html_help_failed.store(false, std::memory_order_relaxed);
  if (HMODULE module = g_html_help_module.exchange(nullptr, std::memory_order_relaxed)) FreeLibrary(module);
}

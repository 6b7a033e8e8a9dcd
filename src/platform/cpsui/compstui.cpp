// The common property-sheet host, resident as the system module
// "compstui.dll" so that a driver's UI finds CommonPropertySheetUIW by name.
// One host run keeps the pages its entry adds and the result reported to
// it; its handle is live from INIT to the end of DESTROY.

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/user/property_sheet_internal.h"

namespace {

// Hosts a driver's property sheet by calling its entry with one reason after another and letting
// it call back through ComPropSheet. The callback handle is the address of a HostRun on
// CommonPropertySheetUIW's stack, so it counts only while it is in LiveRuns, and RunsMutex guards
// that set and the fields of every run. Pages gather in the run until RunSheet takes them out for
// PropertySheetW; those never taken are destroyed at the end. The mutex is not recursive, so it is
// held for short blocks and released before the entry or the sheet runs, since both may call back.
struct HostRun {
  std::vector<HPROPSHEETPAGE> pages;
  bool sheet_started = false;  // pages added later are refused
  bool has_result = false;
  LPARAM result = CPSUI_CANCEL;
};

// Allocated once and never freed, so the mutex stays usable while other static objects are
// destroyed at exit.
std::mutex& RunsMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::set<HostRun*>& LiveRuns() {
  static auto* runs = new std::set<HostRun*>();
  return *runs;
}

// Adds a page handle to a live run; false when the run is gone, its sheet
// is already showing, or the handle is not a fresh page.
bool AddPage(HostRun* run, HPROPSHEETPAGE page) {
  std::lock_guard lock(RunsMutex());
  if (LiveRuns().count(run) == 0 || run->sheet_started) return false;
  if (!standin::ui::detail::IsLivePropertySheetPage(page)) return false;
  // A handle listed twice would be handed to the sheet, or destroyed at the end of the run, twice.
  if (std::find(run->pages.begin(), run->pages.end(), page) != run->pages.end()) return false;
  run->pages.push_back(page);
  return true;
}

LONG_PTR CALLBACK ComPropSheet(HANDLE handle, UINT function, LPARAM lParam1, LPARAM lParam2) {
  auto* run = static_cast<HostRun*>(handle);
  {
    // This block ends before the switch because AddPage and the cases below lock the same mutex
    // again. The pointer is only compared with the set here, so a stale handle is never
    // dereferenced.
    std::lock_guard lock(RunsMutex());
    if (LiveRuns().count(run) == 0) return -1;
  }
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      return AddPage(run, page) ? reinterpret_cast<LONG_PTR>(page) : 0;
    }
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
      if (page == nullptr) return 0;
      if (!AddPage(run, page)) {
        // The page was created here and the caller never saw its handle, so a refused page has to
        // be freed on the spot.
        DestroyPropertySheetPage(page);
        return 0;
      }
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_GET_PAGECOUNT: {
      std::lock_guard lock(RunsMutex());
      return static_cast<LONG_PTR>(run->pages.size());
    }
    case CPSFUNC_SET_RESULT: {
      std::lock_guard lock(RunsMutex());
      // A separate flag is needed because a reported result may itself be 0, the value of
      // CPSUI_CANCEL. A later call replaces an earlier one.
      run->has_result = true;
      run->result = lParam2;
      return 1;
    }
    default: return ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED;
  }
}

// Every call gets the same info, so what the entry stores in UserData or Result at one reason is
// still there at the next.
LONG Call(PFNPROPSHEETUI entry, PROPSHEETUI_INFO& info, WORD reason, LPARAM lParam) {
  info.Reason = reason;
  return entry(&info, lParam);
}

// Runs the sheet over the pages added at INIT; -1 when it could not run.
INT_PTR RunSheet(HostRun& run, HWND owner, const PROPSHEETUI_INFO_HEADER& header) {
  std::vector<HPROPSHEETPAGE> pages;
  {
    std::lock_guard lock(RunsMutex());
    // Set under the same lock as the swap, so a page is either in the list shown or refused, with
    // no gap between.
    run.sheet_started = true;
    pages.swap(run.pages);
  }
  PROPSHEETHEADERW sheet{};
  sheet.dwSize = sizeof sheet;
  sheet.dwFlags = PSH_NOCONTEXTHELP;
  if (header.Flags & PSUIHDRF_NOAPPLYNOW) sheet.dwFlags |= PSH_NOAPPLYNOW;
  // The exact-title flag wins: with both bits set (0x0044) the caption is passed without
  // PSH_PROPTITLE.
  if ((header.Flags & PSUIHDRF_PROPTITLE) && !(header.Flags & PSUIHDRF_EXACT_PTITLE)) {
    sheet.dwFlags |= PSH_PROPTITLE;
  }
  sheet.hwndParent = header.hWndParent != nullptr ? header.hWndParent : owner;
  sheet.hInstance = header.hInst;
  sheet.pszCaption = header.pTitle;
  sheet.nPages = static_cast<UINT>(pages.size());
  sheet.phpage = pages.data();
  // The sheet frees the pages it is given.
  return PropertySheetW(&sheet);
}

bool RegisterHostModule() {
  standin::RegisterBuiltinModule(
      u"compstui.dll",
      {{"CommonPropertySheetUIW",
        reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&CommonPropertySheetUIW))}});
  return true;
}

// Its initialiser does the registration during static initialisation; the value itself is not
// read.
[[maybe_unused]] const bool g_module_registered = RegisterHostModule();

}  // namespace

extern "C" {

LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI entry, LPARAM lParam, DWORD* result) {
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  HostRun run;
  {
    // The run must be live before INIT, because the entry adds its pages from within that call.
    std::lock_guard lock(RunsMutex());
    LiveRuns().insert(&run);
  }
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.Flags = PSUIINFO_UNICODE;
  info.hComPropSheet = &run;
  info.pfnComPropSheet = ComPropSheet;
  info.lParamInit = lParam;

  LONG answer = CPSUI_CANCEL;
  bool accepted = false;
  if (Call(entry, info, PROPSHEETUI_REASON_INIT, lParam) > 0) {
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    header.hWndParent = owner;
    if (Call(entry, info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) <= 0) {
      // A refusing entry may have filled in part of the header, so it is reset to the defaults.
      header = PROPSHEETUI_INFO_HEADER{};
      header.cbSize = sizeof header;
      header.hWndParent = owner;
    }
    PROPSHEETUI_GETICON_INFO icon{};
    icon.cbSize = sizeof icon;
    icon.cxIcon = 32;
    icon.cyIcon = 32;
    // The answer is not checked, so an entry that does not serve this reason still gets its sheet.
    Call(entry, info, PROPSHEETUI_REASON_GET_ICON, reinterpret_cast<LPARAM>(&icon));
    bool any_page;
    {
      std::lock_guard lock(RunsMutex());
      any_page = !run.pages.empty();
    }
    if (!any_page) {
      answer = ERR_CPSUI_NO_PROPSHEETPAGE;
    } else {
      const INT_PTR outcome = RunSheet(run, owner, header);
      if (outcome < 0) {
        answer = ERR_CPSUI_GETLASTERROR;
      } else {
        accepted = outcome >= 1;
        // The reboot and restart outcomes also count as accepted, so they are tested before the
        // general case.
        answer = outcome == ID_PSREBOOTSYSTEM      ? static_cast<LONG>(CPSUI_REBOOTSYSTEM)
                 : outcome == ID_PSRESTARTWINDOWS ? static_cast<LONG>(CPSUI_RESTARTWINDOWS)
                 : accepted                        ? static_cast<LONG>(CPSUI_OK)
                                                   : static_cast<LONG>(CPSUI_CANCEL);
        SETRESULT_INFO set_result{};
        set_result.cbSize = sizeof set_result;
        set_result.hSetResult = &run;
        {
          std::lock_guard lock(RunsMutex());
          set_result.Result = run.has_result ? run.result : (accepted ? CPSUI_OK : CPSUI_CANCEL);
        }
        Call(entry, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set_result));
      }
    }
  }
  // DESTROY follows every INIT, whether it failed or not.
  Call(entry, info, PROPSHEETUI_REASON_DESTROY, accepted ? 1 : 0);
  std::vector<HPROPSHEETPAGE> left;
  {
    // Comes after DESTROY, during which the handle must still work, and before `run` leaves scope.
    // Once it is erased AddPage refuses it, so `left` misses no page.
    std::lock_guard lock(RunsMutex());
    LiveRuns().erase(&run);
    left.swap(run.pages);
  }
  for (HPROPSHEETPAGE page : left) DestroyPropertySheetPage(page);
  // Read after DESTROY, so a value the entry stores in its last call still reaches the caller.
  if (result != nullptr) *result = static_cast<DWORD>(info.Result);
  return answer;
}

}  // extern "C"

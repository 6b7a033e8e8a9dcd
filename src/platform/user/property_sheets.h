// Property sheets of the stand-in platform: a modal frame with a tab per
// page and the OK, Cancel, Apply Now and Help buttons, whose pages are
// dialogs created the first time they become active; and the common
// property-sheet host (platform/cpsui/compstui.h) through which a driver's
// UI adds its pages and reports its result.
//
// Layouts are those of a 64-bit build: PROPSHEETPAGEW is 96 bytes with the
// activation context, PROPSHEETHEADERW 96 bytes with the watermark and
// header bitmaps.
#pragma once

#include <cstddef>

#include "platform/user/user.h"

struct HPROPSHEETPAGE__;
using HPROPSHEETPAGE = HPROPSHEETPAGE__*;

// Page flags.
constexpr DWORD PSP_DEFAULT = 0x00000000;
constexpr DWORD PSP_DLGINDIRECT = 0x00000001;
constexpr DWORD PSP_USEHICON = 0x00000002;
constexpr DWORD PSP_USEICONID = 0x00000004;
constexpr DWORD PSP_USETITLE = 0x00000008;
constexpr DWORD PSP_RTLREADING = 0x00000010;
constexpr DWORD PSP_HASHELP = 0x00000020;
constexpr DWORD PSP_USEREFPARENT = 0x00000040;
constexpr DWORD PSP_USECALLBACK = 0x00000080;
constexpr DWORD PSP_PREMATURE = 0x00000400;

// Page callback reasons (PSP_USECALLBACK).
constexpr UINT PSPCB_ADDREF = 0;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT(CALLBACK*)(HWND window, UINT message, PROPSHEETPAGEW* page);

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    const DLGTEMPLATE* pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
};
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;
static_assert(sizeof(PROPSHEETPAGEW) == 96, "PROPSHEETPAGEW is 96 bytes with the activation context");
// The first layout ends after pcRefParent.
constexpr DWORD PROPSHEETPAGEW_V1_SIZE = offsetof(PROPSHEETPAGEW, pszHeaderTitle);

// Sheet flags.
constexpr DWORD PSH_DEFAULT = 0x00000000;
constexpr DWORD PSH_PROPTITLE = 0x00000001;
constexpr DWORD PSH_USEHICON = 0x00000002;
constexpr DWORD PSH_USEICONID = 0x00000004;
constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
constexpr DWORD PSH_WIZARDHASFINISH = 0x00000010;
constexpr DWORD PSH_WIZARD = 0x00000020;
constexpr DWORD PSH_USEPSTARTPAGE = 0x00000040;
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_USECALLBACK = 0x00000100;
constexpr DWORD PSH_HASHELP = 0x00000200;
constexpr DWORD PSH_MODELESS = 0x00000400;
constexpr DWORD PSH_RTLREADING = 0x00000800;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

using PFNPROPSHEETCALLBACK = int(CALLBACK*)(HWND window, UINT message, LPARAM lParam);

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  union {
    HBITMAP hbmWatermark;
    LPCWSTR pszbmWatermark;
  };
  void* hplWatermark;
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
};
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;
static_assert(sizeof(PROPSHEETHEADERW) == 96, "PROPSHEETHEADERW is 96 bytes with the watermark and header");
constexpr DWORD PROPSHEETHEADERW_V1_SIZE = offsetof(PROPSHEETHEADERW, hbmWatermark);

// Notifications to the pages (WM_NOTIFY, the sheet in hwndFrom). A page
// answers through DWLP_MSGRESULT.
constexpr UINT PSN_FIRST = static_cast<UINT>(0) - 200;
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;  // PSN_APPLY: TRUE when OK closes the sheet
};
using LPPSHNOTIFY = PSHNOTIFY*;

// Messages to the sheet.
constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_RESTARTWINDOWS = WM_USER + 105;
constexpr UINT PSM_REBOOTSYSTEM = WM_USER + 106;
constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr UINT PSM_SETTITLEW = WM_USER + 120;
constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;
constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;

// PSM_PRESSBUTTON buttons.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// Results of a sheet besides 1 (accepted), 0 (cancelled) and -1 (failed).
constexpr INT_PTR ID_PSRESTARTWINDOWS = 0x2;
constexpr INT_PTR ID_PSREBOOTSYSTEM = ID_PSRESTARTWINDOWS | 0x1;

// Ids of the sheet's own controls. OK, Cancel and Help keep IDOK, IDCANCEL
// and IDHELP.
constexpr int kPropertySheetTabId = 0x3020;
constexpr int kPropertySheetApplyId = 0x3021;

extern "C" {

// Copies the page description (dwSize bytes, at least the first layout);
// null with ERROR_INVALID_PARAMETER for a description that is too short or
// larger than 64 KiB, or that has no procedure.
TQDX_PLATFORM_API HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
// Frees a page that no sheet took; FALSE for a handle that is not a page.
TQDX_PLATFORM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Runs a modal sheet over its pages (the page descriptions with
// PSH_PROPSHEETPAGE, else handles, which the sheet frees when it ends).
// Each page is created at its first activation and gets PSN_SETACTIVE; a
// page that is left gets PSN_KILLACTIVE (TRUE keeps it). OK sends
// PSN_APPLY to every created page in order: PSNRET_INVALID shows the page
// that refused, PSNRET_INVALID_NOCHANGEPAGE keeps the current one, and the
// sheet stays open either way. Cancel asks the current page
// (PSN_QUERYCANCEL, TRUE keeps the sheet) and sends PSN_RESET to every
// created page. A command of another id from one of the sheet's own
// controls goes to the current page. Returns 1 when changes were applied
// (ID_PSREBOOTSYSTEM / ID_PSRESTARTWINDOWS when a page asked), 0 when
// not, -1 for a bad header, no page that could be shown, or a failed run.
// Wizards and modeless sheets are not supported (-1).
TQDX_PLATFORM_API INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header);

}  // extern "C"

#include "platform/cpsui/compstui.h"

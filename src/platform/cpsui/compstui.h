// The common property-sheet host, the system module "compstui.dll": a
// driver's UI entry (PFNPROPSHEETUI) is called with the reasons INIT,
// GET_INFO_HEADER and GET_ICON, adds its pages through the host's sheet
// function while it initialises, and after the sheet has run gets SET_RESULT
// with the outcome and DESTROY. Included by platform/user/property_sheets.h.
#pragma once

#include "platform/user/user.h"

struct HPROPSHEETPAGE__;
struct PROPSHEETPAGEW;

// The sheet function a driver's UI calls back with the host's handle.
using PFNCOMPROPSHEET = LONG_PTR(CALLBACK*)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

// Sheet functions. ADD_HPROPSHEETPAGE takes a page handle (the host owns it
// from then on) and answers a non-zero handle; ADD_PROPSHEETPAGEW takes a
// page description; GET_PAGECOUNT answers the pages added; SET_RESULT
// keeps lParam2 as the result handed back at SET_RESULT, at any time while
// the host runs, and answers 1. Another function answers
// ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED; a handle that is not a running host
// answers -1.
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_GET_PAGECOUNT = 8;
constexpr UINT CPSFUNC_SET_RESULT = 9;

constexpr LPARAM CPSUI_CANCEL = 0;
constexpr LPARAM CPSUI_OK = 1;
constexpr LPARAM CPSUI_RESTARTWINDOWS = 2;
constexpr LPARAM CPSUI_REBOOTSYSTEM = 3;

constexpr LONG ERR_CPSUI_GETLASTERROR = -1;
constexpr LONG ERR_CPSUI_INVALID_PDATA = -3;
constexpr LONG ERR_CPSUI_NO_PROPSHEETPAGE = -8;
constexpr LONG ERR_CPSUI_CREATEPROPPAGE_FAILED = -10;
constexpr LONG ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED = -9999;

// Reasons of a PFNPROPSHEETUI call.
constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PROPSHEETUI_REASON_GET_ICON = 4;

constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;
constexpr WORD PSUIINFO_UNICODE = 0x0001;

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
};
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;
static_assert(sizeof(PROPSHEETUI_INFO) == 48, "PROPSHEETUI_INFO layout");

using PFNPROPSHEETUI = LONG(CALLBACK*)(PPROPSHEETUI_INFO info, LPARAM lParam);

// GET_INFO_HEADER's parameter: the sheet's title and flags.
constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002;
constexpr WORD PSUIHDRF_PROPTITLE = 0x0004;
constexpr WORD PSUIHDRF_USEHICON = 0x0008;
constexpr WORD PSUIHDRF_EXACT_PTITLE = 0x0040;

struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
};
using PPROPSHEETUI_INFO_HEADER = PROPSHEETUI_INFO_HEADER*;
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 40, "PROPSHEETUI_INFO_HEADER layout");

// GET_ICON's parameter.
struct PROPSHEETUI_GETICON_INFO {
  WORD cbSize;
  WORD Flags;
  WORD cxIcon;
  WORD cyIcon;
  HICON hIcon;
};
static_assert(sizeof(PROPSHEETUI_GETICON_INFO) == 16, "PROPSHEETUI_GETICON_INFO layout");

// SET_RESULT's parameter.
struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};
using PSETRESULT_INFO = SETRESULT_INFO*;
static_assert(sizeof(SETRESULT_INFO) == 24, "SETRESULT_INFO layout");

extern "C" {

// Runs `entry` as the host does: INIT (lParam: `lParam`; an answer of 0 or
// less fails it), GET_INFO_HEADER, GET_ICON, the sheet over the pages added
// (owned by `owner`), SET_RESULT (the result kept through CPSFUNC_SET_RESULT,
// else CPSUI_OK when the sheet was accepted and CPSUI_CANCEL when not) and
// DESTROY, which follows every INIT, failed or not (lParam 1 when the sheet
// was accepted). `*result` (when given) gets PROPSHEETUI_INFO.Result after
// DESTROY. Answers CPSUI_OK or CPSUI_CANCEL as the sheet ended; CPSUI_CANCEL
// after a failed INIT; ERR_CPSUI_NO_PROPSHEETPAGE when no page was added;
// ERR_CPSUI_GETLASTERROR for no entry or a sheet that failed to run.
TQDX_PLATFORM_API LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI entry, LPARAM lParam, DWORD* result);

}  // extern "C"

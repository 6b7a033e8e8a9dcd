// The common property sheet as a driver's UI sees it: the callback and
// handle it hands the driver, and the function codes and results the driver
// passes back. The sheet itself belongs to the caller (or a test).
#pragma once

#include "platform/user/user.h"

using PFNCOMPROPSHEET = LONG_PTR(CALLBACK*)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

constexpr UINT CPSFUNC_SET_RESULT = 9;
constexpr LPARAM CPSUI_CANCEL = 0;
constexpr LPARAM CPSUI_OK = 1;

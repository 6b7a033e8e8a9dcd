// Types shared by the window system and the drawing calls of the stand-in
// platform: handles, geometry, colours and the procedure types, with their
// Windows sizes and layouts.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LPARAM = LONG_PTR;
using WPARAM = UINT_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using COLORREF = DWORD;
using LPCOLORREF = DWORD*;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using PUINT = UINT*;
using LPINT = int*;

// Opaque handles. A window handle is a number the window table hands out;
// the others are addresses of the stand-in's own records.
struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HMENU__;
using HMENU = HMENU__*;
struct HRSRC__;
using HRSRC = HRSRC__*;
struct HHOOK__;
using HHOOK = HHOOK__*;

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;
using PPOINT = POINT*;

struct POINTS {
  SHORT x;
  SHORT y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using PRECT = RECT*;

static_assert(sizeof(POINT) == 8);
static_assert(sizeof(RECT) == 16);

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Window, dialog and timer procedures.
using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL(CALLBACK*)(HWND, LPARAM);

// Packing helpers of message parameters.
inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(MAKELONG(lo, hi)); }
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
inline constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return static_cast<LRESULT>(MAKELONG(lo, hi)); }
// Signed client or screen coordinates packed in an LPARAM.
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp)))); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int>(static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp)))); }
inline constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<SHORT>(HIWORD(wp)); }
inline constexpr LPARAM PointToLParam(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

// Resource names: an integer below 0x10000 stands for an ordinal.
inline LPWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(id)); }
inline LPWSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(atom)); }

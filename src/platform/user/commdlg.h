// File dialogs of the stand-in platform: GetOpenFileNameW and
// GetSaveFileNameW in their classic form (the caller's template, a hook
// that sees every message first) and their Explorer form (a hook dialog
// inside the dialog, told of events through CDN_* notifications), with
// CommDlgExtendedError. Included by platform/user/user.h.
//
// Both forms are dialogs of the window system with these controls: the file
// name edit 1152, the file list 1120 (the files of the folder that match
// the chosen type), the folder list 1121 (the drive root, then each folder
// down to the current one, which is selected), the file-type combo 1136
// and the drive combo 1137, with OK and Cancel. Scripted steps answer them
// as a user would (ui_script.h: ChooseFileName, or clicks and keys).
//
// The caller's OPENFILENAMEW is outside input: its size is checked, the
// initial file name is read within nMaxFile, and the answer is never
// written beyond nMaxFile: a name that does not fit ends the dialog with
// FNERR_BUFFERTOOSMALL and the needed size (in characters) in the first
// character of the buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/base/types.h"
#include "platform/user/ui_types.h"
#include "platform/user/user.h"

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
static_assert(sizeof(OPENFILENAMEW) == 152);
static_assert(offsetof(OPENFILENAMEW, Flags) == 96);
static_assert(offsetof(OPENFILENAMEW, lpfnHook) == 120);
// The size of the record before the fields that were added last.
constexpr DWORD OPENFILENAME_SIZE_VERSION_400W = offsetof(OPENFILENAMEW, pvReserved);

struct OFNOTIFYW {
  NMHDR hdr;
  LPOPENFILENAMEW lpOFN;
  LPWSTR pszFile;
};

// Flags.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD OFN_DONTADDTORECENT = 0x02000000;
constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// Notifications to the Explorer form's hook (WM_NOTIFY with OFNOTIFYW).
constexpr UINT CDN_FIRST = static_cast<UINT>(-601);
constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_SHAREVIOLATION = CDN_FIRST - 3;
constexpr UINT CDN_HELP = CDN_FIRST - 4;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

// Controls of the dialogs.
constexpr int edt1 = 0x0480;  // 1152: the file name
constexpr int lst1 = 0x0460;  // 1120: the files
constexpr int lst2 = 0x0461;  // 1121: the folders
constexpr int cmb1 = 0x0470;  // 1136: the file types
constexpr int cmb2 = 0x0471;  // 1137: the drives
constexpr int chx1 = 0x0410;  // read-only check box
constexpr int stc1 = 0x0440;  // the current folder's text

// CommDlgExtendedError codes.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

extern "C" {

// TRUE when a name was chosen (written into lpstrFile with nFileOffset and
// nFileExtension); FALSE on Cancel (CommDlgExtendedError 0) or an error.
// Multi-selection answers: the Explorer form writes the folder, then each
// name, each ended by a NUL, and a second NUL at the end (one name: the
// full path); the classic form writes the folder and the names separated
// by blanks.
TQDX_PLATFORM_API BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
TQDX_PLATFORM_API BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
// The error of this thread's last file dialog; 0 after success or Cancel.
TQDX_PLATFORM_API DWORD CommDlgExtendedError();

}  // extern "C"

namespace standin::ui {

// A script step answering the innermost file dialog: the name goes into the
// file name edit (1152), then OK is clicked. Fails the run when no file
// dialog is open.
TQDX_PLATFORM_API void ChooseFileName(std::u16string_view name);

}  // namespace standin::ui

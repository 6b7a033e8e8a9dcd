// The file dialogs of the property sheet: eight kinds of pages are not
// dialogs of their own but the common open and save dialogs, dressed with
// the page's template from the language module (classic form) or plain
// (Explorer form, for models with feature 17). This file prepares such a
// dialog, shows it, checks the user's choice while the dialog is open
// (classic hook) or after it returns (Explorer checks), remembers the last
// folder of each kind in the per-printer settings ini, and tells whether a
// setting file is in use by a preset or quality set.
//
// Paths are wide text throughout and never longer than the dialog's
// buffers (kFileDialogTextChars with the terminator): a longer path is
// refused, never cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/colour_profiles.h"
#include "platform/user/commdlg.h"

// The dialog's buffers, in characters with the terminator.
inline constexpr int kFileDialogTextChars = 1025;
// The remembered-folder buffer, in characters with the terminator.
inline constexpr int kRememberedFolderChars = 260;

// The file-dialog kinds: one bit of the page's flag word.
inline constexpr uint16_t kFileDialogOpenSettings = 0x0100;       // page 4001
inline constexpr uint16_t kFileDialogSettingsOpenSave = 0x0200;   // page 4002
inline constexpr uint16_t kFileDialogStampImage = 0x0400;         // page 4003
inline constexpr uint16_t kFileDialogOverlaySave = 0x0800;        // page 4007
inline constexpr uint16_t kFileDialogOverlayRefer = 0x1000;       // page 4008
inline constexpr uint16_t kFileDialogSettingsSave = 0x2000;       // page 4009
inline constexpr uint16_t kFileDialogColorProfile = 0x4000;       // colour-profile files
inline constexpr uint16_t kFileDialogSpoolFolder = 0x8000;        // page 4015

// The result codes a file dialog leaves in its context; also the ids of the
// three buttons of the settings open/save template.
inline constexpr int32_t kFileResultNone = 0;
inline constexpr int32_t kFileResultNew = 5001;     // save the settings into the file
inline constexpr int32_t kFileResultRead = 5002;    // load the settings from it
inline constexpr int32_t kFileResultDelete = 5003;  // delete it

// Controls of the file dialogs.
inline constexpr int kFileNameEdit = 1152;
inline constexpr int kFolderList = 1121;
inline constexpr int kFileTypeList = 1136;
inline constexpr int kSpoolFolderDefaultButton = 2887;
inline constexpr int kSpoolFolderAllPrinters = 2897;

// The dialog record: the dialog's OPENFILENAMEW followed by its four text
// buffers, in one zero-filled block.
struct FileDialogRecord {
  OPENFILENAMEW ofn;
  WCHAR file[kFileDialogTextChars];
  WCHAR folder[kFileDialogTextChars];
  WCHAR title[kFileDialogTextChars];
  WCHAR filter[kFileDialogTextChars];
};
static_assert(sizeof(FileDialogRecord) == 8352);

// The file-dialog kind of a page (one of the kFileDialog bits), 0 when the
// page is no file dialog.
uint16_t GetFileDialogKind(const PageDescriptor* page);

// Zero-fills the record and lays out what every file dialog has: owner,
// instance = the language module, template = the page id, the hook, the
// default extension (the pattern without "*."), filter index 1, the file
// buffer of 1025 characters and the context as custom data.
void LayOutFileDialogRecord(FileDialogRecord* record, DriverContext* context, PageDescriptor* page, HWND owner);

// The page's file pattern: "*.qst", "*.bmp", "*.qpo", "*.qcm" or "*.*".
const WCHAR* GetFileDialogFilter(DriverContext* context, const PageDescriptor* page);

// Fills flags, title, filter, file, initial folder (and the colour-profile
// hook) for the style the model uses; 1 when the record is ready, 0 when
// the page is no file dialog or a text does not fit the record.
int PrepareFileDialog(DriverContext* context, PageDescriptor* page, FileDialogRecord* record);
// The same for a given style (the spool-folder page is always classic).
int PrepareFileDialogOfStyle(DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                             bool explorer);

// Shows the prepared dialog; non-zero when a file was chosen and accepted.
// The classic form when model feature 17 is off, else the Explorer form.
int ShowFileDialog(HWND owner, DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                   WCHAR* file);
int ShowClassicFileDialog(HWND owner, DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                          WCHAR* file);
int ShowExplorerFileDialog(HWND owner, DriverContext* context, PageDescriptor* page, FileDialogRecord* record,
                           WCHAR* file);

// The hook procedure of the file dialogs (the window procedure of the
// page's template in the classic form); the colour-profile dialogs use
// ColorProfileFileDialogHook.
UINT_PTR CALLBACK FileDialogHookProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
UINT_PTR CALLBACK ColorProfileFileDialogHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// 1 when the page's pattern is "*.*" or the name's last four characters are
// "." and the pattern's three letters (each in its case or upper case).
int HasFilterExtension(DriverContext* context, PageDescriptor* page, const WCHAR* name);
// 1 when the file (a wide path of at most 1024 characters) opens for
// reading; 0 for a folder, a missing file or a longer path.
int CheckFileExists(const WCHAR* path);
// 1 when the file is the file of one of the presets or quality sets (paths
// compared normalised: case, "/" and "\", "." and ".." components). Writes
// nothing.
int IsSettingFileReferenced(DriverContext* context, const WCHAR* file);
// The number of names of an Explorer multi-selection read within `size`
// characters: the single NULs followed by a non-NUL before the double NUL;
// 1 for a single full path; 0 for a null or empty selection.
int CountSelectedFileNames(const WCHAR* selection, size_t size);
// Copies a non-empty folder and appends "\" when it does not end in one;
// the source's length + 1 (to step through a multi-selection), 0 for a null
// or empty source or when the result does not fit `capacity` characters.
int CopyPathWithBackslash(const WCHAR* source, WCHAR* destination, size_t capacity);
// Copies a non-empty text; its length + 1, 0 for a null or empty source or
// when it does not fit `capacity` characters.
int CopyNonEmptyString(const WCHAR* source, WCHAR* destination, size_t capacity);

// Remembered folders: the ini key of the page's kind, or null.
const WCHAR* GetRememberedFolderKey(const PageDescriptor* page);
// Reads the kind's folder into a buffer of kRememberedFolderChars; its
// length, 0 when there is no key or no value.
int ReadRememberedFolder(DriverContext* context, PageDescriptor* page, WCHAR* buffer);
// The folder is the path's first offset - 1 characters (3 for a file in a
// drive root); nothing for an empty path, offset 0 or a kind without key.
void RememberFolderFromOffset(DriverContext* context, PageDescriptor* page, int offset, const WCHAR* path);
// The folder is the path cut at its last "\" (a drive root keeps its "\").
void RememberFolderOfPath(DriverContext* context, PageDescriptor* page, const WCHAR* path);

// Loads each file of a selection (`size` characters) onto the current
// settings and puts them back, re-saving a file whose section is not the
// printer's; 1 when every file loads, 0 at the first refused one or for an
// empty selection. Sets the selected-file count.
int LoadSelectedSettingFiles(DriverContext* context, const WCHAR* selection, size_t size);

// What the last file dialog left in the context.
WCHAR* GetFileDialogResultPath(DriverContext* context);
uint16_t SetFileDialogNameOffset(DriverContext* context, uint16_t offset);
// The offset of the first file name in the result path (the name offset of
// the last accepted dialog, or what SetFileDialogNameOffset kept); 0
// without a context.
uint16_t GetFileDialogNameOffset(DriverContext* context);
int32_t GetFileDialogResultCode(DriverContext* context);
void SetFileDialogResultCode(DriverContext* context, int32_t code);

// The colour-profile file test, IsValidColorProfileFile, is the colour
// profile store's (colour_profiles.h).

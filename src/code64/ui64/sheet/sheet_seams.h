// Services of the property-sheet engine that later work builds: sub-dialogs,
// hover tooltips, the fixed list refreshes of the built-in dialog hook,
// subclass restoration, file checks and bitmap files. Until then each
// answers "nothing" (see the comments in sheet_seams.cpp).
#pragma once

#include "code64/common/core/driver_context.h"

// Runs a page as a sub-dialog; the dialog's result (IDOK, IDCANCEL ...),
// 0 when nothing was opened.
INT_PTR RunSubDialog(DriverContext* context, int32_t mode, uint16_t page_id, HWND parent);
void UpdateHoverTooltip(DriverContext* context, DialogItem* control);
// The page's tooltip timer fired: shows the prepared tooltip when the
// pointer still rests on its control.
void ShowPreparedTooltip(DriverContext* context, HWND page_window);
void RefreshSourceTrayLists(DriverContext* context);
void RefreshOutputTrayLists(DriverContext* context);
void RefreshPaperSizeLists(DriverContext* context);
void RefreshPresetControls(DriverContext* context);
void RefreshLayoutTypeLists(DriverContext* context);
void RestoreCorelWindowProcs(DriverContext* context, HWND window);
int CheckFileExists(const WCHAR* path);
int HasFilterExtension(DriverContext* context, PageDescriptor* page, const WCHAR* path);
// 1 when the file opens as a bitmap file.
int CanOpenBmpFile(const WCHAR* path);
int IsFileDialogPage(const PageDescriptor* page);
// The index of a preset whose name repeats another's (the preset module
// also posts 0x8004 with it to the window), -1 when none.
int NotifyDuplicatePresetName(DriverContext* context, HWND window, int32_t index);

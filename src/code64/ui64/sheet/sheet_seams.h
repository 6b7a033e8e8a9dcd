// Services of the property-sheet engine that later work builds: sub-dialogs,
// hover tooltips, the fixed list refreshes of the built-in dialog hook,
// file checks and bitmap files. Until then each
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
int CheckFileExists(const WCHAR* path);
int HasFilterExtension(DriverContext* context, PageDescriptor* page, const WCHAR* path);
// 1 when the file opens as a bitmap file.
int CanOpenBmpFile(const WCHAR* path);
int IsFileDialogPage(const PageDescriptor* page);
// The index of a preset whose name repeats another's (the preset module
// also posts 0x8004 with it to the window), -1 when none.
int NotifyDuplicatePresetName(DriverContext* context, HWND window, int32_t index);

// Picture and tooltip services the control painters call. Until the picture
// services exist they draw nothing and load nothing.
void ShowHoverTooltip(DriverContext* context, DialogItem* control, HWND page_window, int x, int y,
                      int32_t list_index);
void DrawIllustrationLayers(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc,
                            const RECT* target);
HBITMAP LoadResourceBitmap(DriverContext* context, uint16_t bitmap_id);
void DrawPreviewPicture(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window,
                        const RECT* area, uint16_t image_id, uint32_t flags, int into_supplied_dc);
// `picture` is a resource bitmap id (1-0xFFFF), a pointer to a wide file
// path, a pointer to a bitmap name, or 0 for the bitmap handed over in the
// context.
void DrawPictureBitmap(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc, const RECT* area,
                       int x, int y, uintptr_t picture, uint32_t flags, int into_supplied_dc);
// The icon of that id from the language module at the top-left corner of
// the window.
void DrawWindowIcon(DriverContext* context, HWND window, uint16_t icon_id);
void BeginPreviewBuffer(DriverContext* context);
void FlushPreviewBuffer(DriverContext* context, HWND window, const RECT* rectangle);
// With a null DC: whether the display is palette-based (0 on true colour).
HPALETTE UsePreviewPalette(HDC dc, int32_t index, COLORREF colour);
// The printer's network address as 8-bit text into `buffer`; 0 when it is
// not known (the buffer is then not written).
int GetPrinterPortAddress(char* buffer, uint32_t size);

// The printer illustration (pictures 2067 and 3203) under the pointer: true
// when the screen point lies in one of its tray regions; the control's
// tooltip string id then names the tray and `anchor` (screen) receives the
// region's top-right corner.
bool HoverIllustration(DriverContext* context, PageDescriptor* page, DialogItem* control, int x, int y,
                       POINT* anchor);
// A click on the printer illustration at the screen point: 1 when a tray
// region took it (the click is then swallowed), 0 when it passes on.
int ClickIllustration(DriverContext* context, PageDescriptor* page, DialogItem* control, int x, int y);

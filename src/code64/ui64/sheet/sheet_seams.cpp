// Services of the property-sheet engine that later work builds. Each seam
// answers "nothing was done" or "no", never a made-up success, so that its
// callers take their failure or no-op paths until the service exists.
#include "code64/ui64/sheet/sheet_seams.h"

INT_PTR RunSubDialog(DriverContext* /*context*/, int32_t /*mode*/, uint16_t /*page_id*/, HWND /*parent*/) {
  // Seam: sub-dialog runner. No dialog, sheet or file dialog is opened, so
  // the answer is 0 ("nothing was opened"), neither accepted nor cancelled.
  return 0;
}

void UpdateHoverTooltip(DriverContext* /*context*/, DialogItem* /*control*/) {
  // Seam: hover tooltips. No tooltip is ever prepared, so there is none to
  // remove.
}

void ShowPreparedTooltip(DriverContext* /*context*/, HWND /*page_window*/) {
  // Seam: hover tooltips. No tooltip is ever prepared, so its timer never
  // fires and there is nothing to show.
}

// Seam: built-in dialog hook refreshes. The tray, paper-size, preset and
// layout lists are refilled by the built-in dialog hook; until it exists
// these refresh nothing and the lists keep what their own fill gave them.
void RefreshSourceTrayLists(DriverContext* /*context*/) {}
void RefreshOutputTrayLists(DriverContext* /*context*/) {}
void RefreshPaperSizeLists(DriverContext* /*context*/) {}
void RefreshPresetControls(DriverContext* /*context*/) {}
void RefreshLayoutTypeLists(DriverContext* /*context*/) {}

void RestoreCorelWindowProcs(DriverContext* /*context*/, HWND /*window*/) {
  // Seam: subclass procedures. No window procedure of a host application
  // is replaced yet, so there is nothing to put back.
}

int CheckFileExists(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return 0;
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

int HasFilterExtension(DriverContext* /*context*/, PageDescriptor* /*page*/, const WCHAR* /*path*/) {
  // Seam: file dialogs. The page's file filter comes with the file dialogs;
  // until then no path is known to match it.
  return 0;
}

int CanOpenBmpFile(const WCHAR* /*path*/) {
  // Seam: pictures. Bitmap files are read by the picture services; until
  // they exist no file is known to open as a bitmap.
  return 0;
}

int IsFileDialogPage(const PageDescriptor* page) {
  return page != nullptr && (page->flags & kPageFileDialogMask) != 0 ? 1 : 0;
}

int NotifyDuplicatePresetName(DriverContext* /*context*/, HWND /*window*/, int32_t /*index*/) {
  // Seam: preset pages. The preset module finds presets whose names repeat
  // another's; until it exists none is reported.
  return -1;
}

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

// Seam: pictures, previews and the printer illustration. Until the picture
// services exist nothing is drawn and no bitmap is loaded; the painters keep
// their frames, texts and focus rectangles.
void ShowHoverTooltip(DriverContext* /*context*/, DialogItem* /*control*/, HWND /*page_window*/, int /*x*/,
                      int /*y*/, int32_t /*list_index*/) {
  // Seam: hover tooltips; no tooltip is prepared.
}
void DrawIllustrationLayers(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                            HDC /*dc*/, const RECT* /*target*/) {}
HBITMAP LoadResourceBitmap(DriverContext* /*context*/, uint16_t /*bitmap_id*/) { return nullptr; }
void DrawPreviewPicture(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                        HWND /*window*/, const RECT* /*area*/, uint16_t /*image_id*/, uint32_t /*flags*/,
                        int /*into_supplied_dc*/) {}
void DrawPictureBitmap(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/, HDC /*dc*/,
                       const RECT* /*area*/, int /*x*/, int /*y*/, uintptr_t /*picture*/, uint32_t /*flags*/,
                       int /*into_supplied_dc*/) {}
void DrawWindowIcon(DriverContext* /*context*/, HWND /*window*/, uint16_t /*icon_id*/) {}
void BeginPreviewBuffer(DriverContext* /*context*/) {}
void FlushPreviewBuffer(DriverContext* /*context*/, HWND /*window*/, const RECT* /*rectangle*/) {}
HPALETTE UsePreviewPalette(HDC /*dc*/, int32_t /*index*/, COLORREF /*colour*/) { return nullptr; }

int GetPrinterPortAddress(char* /*buffer*/, uint32_t /*size*/) {
  // Seam: bidirectional device query. The printer's network address comes
  // from the bidirectional-communication manager; until it is reached no
  // address is known.
  return 0;
}

bool HoverIllustration(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/, int /*x*/,
                       int /*y*/, POINT* /*anchor*/) {
  // Seam: printer illustration. Its tray regions come with the picture
  // services; until then no point of it is over a tray, so it shows no
  // hand and no tray name.
  return false;
}

int ClickIllustration(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/, int /*x*/,
                      int /*y*/) {
  // Seam: printer illustration. No tray region is known, so a click selects
  // no tray and passes on to the picture's own procedure.
  return 0;
}

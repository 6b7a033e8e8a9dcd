// Sub-dialogs: any page of the page table opened from a running page, a
// rule, an extension module or an entry point, as a common file dialog (a
// file-dialog page), a property sheet of several pages (a mode with any of
// bits 0xF0, or a grouped page) or a modal dialog box. Each run tries its
// changes on one entry of the DEVMODE history: accepted, the changes stay;
// cancelled, the settings from before come back.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Modes of RunSubDialog.
inline constexpr int32_t kSubDialogModal = 4;        // one page as a modal dialog box
inline constexpr int32_t kSubDialogSheetMask = 0xF0; // a sheet of the pages sharing a flag bit
inline constexpr int32_t kSubDialogPresetEdit = 16;  // the preset edit sheet (pages 1002-1005)

// Extension events of the outcome; the record names the page that was
// opened (for a sheet the page that was active last).
inline constexpr uint32_t kEventSubDialogCancelled = 34;
inline constexpr uint32_t kEventSubDialogAccepted = 35;
struct SubDialogEventRecord {
  PageDescriptor* opened;
};

// The caption of a sheet of grouped pages.
inline constexpr UINT kGroupedSheetCaption = 5001;

// Runs the page as a sub-dialog. Returns what ended it: for a dialog box
// the id that ended it (IDOK, IDCANCEL ...), for a sheet PropertySheetW's
// result, for a file dialog the dialog's result (or, for a save, the
// result of the save); 0 when nothing was opened (no such page, or the
// history has no free entry for it: sub-dialogs nest as deep as the
// history goes); -1 without the language resource module.
INT_PTR RunSubDialog(DriverContext* context, int32_t mode, uint16_t page_id, HWND parent);

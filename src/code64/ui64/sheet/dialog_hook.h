// The built-in dialog hook and the fixed list refreshes.
//
// The hook is the first link of the dialog-message chain: on the page-level
// WM_INITDIALOG of five pages it replaces the texts of a few controls with
// model-dependent strings, and it never claims a message, so the extension
// modules see every message after it.
//
// The refreshes re-fill, on demand, the controls that show one setting on
// several pages (paper source, paper size, output tray, presets, layout
// types, stamp type) after something outside those controls changed what
// their lists hold. Only controls of open pages are re-filled.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// A control of a page; a list of them ends with a pair whose page id is 0.
struct PageControlPair {
  uint16_t page_id;
  uint16_t control_id;
};

// Sets the model-dependent texts when `control` is null, a page is given
// and the message is WM_INITDIALOG; does nothing otherwise. Always 0.
LONG_PTR SetModelControlTexts(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR wparam, LONG_PTR lparam);
// Puts SetModelControlTexts at the head of the dialog-message chain of the
// process (null-safe to repeat); UnregisterModelControlTexts takes it out.
void RegisterModelControlTexts();
// Shows the billing code in the status control `control_id` of an open
// page as a named value ("Billing code: A-17", "Billing code: None").
void ShowBillingCode(DriverContext* context, HWND page_window, uint16_t control_id);
void UnregisterModelControlTexts();

// For each pair in order: re-fills the control (InitControlByType) when its
// page is in the context's page table and open (has a window) and the
// control is a dialog item of that page; skips the pair otherwise.
void RefreshControlList(DriverContext* context, const PageControlPair* list);

void RefreshSourceTrayLists(DriverContext* context);
void RefreshOutputTrayLists(DriverContext* context);
void RefreshPaperSizeLists(DriverContext* context);
void RefreshLayoutTypeLists(DriverContext* context);
// The sixteen preset controls; the two preset icon lists first put their
// value back on the first preset (119) when it names a preset beyond the
// stored ones.
void RefreshPresetControls(DriverContext* context);
// The stamp type list of the edit page, emptied and re-filled while the
// stamp function is on, whether or not the page is open.
void RefreshStampTypeList(DriverContext* context);

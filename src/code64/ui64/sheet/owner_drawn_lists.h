// Owner-drawn lists of a page: the picture or text list (type 47), the
// owner-drawn combo box's entries (type 48), the check list (type 49) and
// the preset list (type 50). Their entries stand for the values of the
// bound item; selection and check marks are derived from the items on
// every show and every draw, so the handlers keep no state of their own.
#pragma once

#include "code64/common/core/driver_context.h"

// Types 47 and 49: one entry of empty text per offered value, its item data
// the value; then the selection follows the item.
LONG_PTR FillOwnerDrawnList(DriverContext* context, PageDescriptor* page, DialogItem* control);
// Type 48's WM_DRAWITEM: one entry of the combo (WM_MEASUREITEM is left to
// the combo box).
LONG_PTR DrawComboEntry(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        WPARAM wparam, LPARAM lparam);
// Type 47's WM_DRAWITEM and WM_CTLCOLORLISTBOX.
LONG_PTR DrawListEntry(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       WPARAM wparam, LPARAM lparam);
// Type 49: the colour of the list, a space or a left-button release
// toggling the selected entry's item, and the entries' drawing.
LONG_PTR OnCheckListMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            WPARAM wparam, LPARAM lparam);
// Type 50: one entry per offered value while the list holds fewer than the
// stored presets; the entry's text is the preset's key.
LONG_PTR FillPresetList(DriverContext* context, PageDescriptor* page, DialogItem* control);
// Type 50's LBN_SELCHANGE: applies the chosen preset, or, when the rules
// refuse it, puts the settings back and applies the first entry's preset.
LONG_PTR OnPresetListCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                             LPARAM lparam);
// Type 50's WM_DRAWITEM: the preset's name under the illustration of its
// settings. Drawing leaves the settings, their change marks and the
// history exactly as they were.
LONG_PTR DrawPresetEntry(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                         WPARAM wparam, LPARAM lparam);

// The TrueType substitution table (module 6): pages 1009 and 4004, which
// pair each TrueType face with the device font printed in its place.
#pragma once

#include "code64/common/core/driver_context.h"
#include "code64/common/store/font_substitution.h"

// The module's item callback: the messages of pages 1009 and 4004 go to
// FontSubstitutionItemHook, other pages' are not answered (0).
LONG_PTR FontSubstitutionDialogHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                    UINT_PTR wparam, LONG_PTR lparam, void* private_data);
// The TrueType list (2385), the device-font list (2384) and the Default
// button (2386) of the two pages: filling, drawing and following the lists,
// pairing the selected face with a chosen device font, and going back to
// the model's table. 1 when it took the message; a WM_COMMAND is looked at
// only for the control that sent it.
LONG_PTR FontSubstitutionItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                  UINT_PTR wparam, LONG_PTR lparam);
// The module's event callback, FontSubstitutionEvents, is UI-free and
// lives with the substitution entries.

// Rebuilds the context's substitution table from the entries of the
// TrueType list window. False when the list could not be read or the table
// could not be allocated; the current table then stays.
bool BuildFontSubstitutionTable(DriverContext* context, HWND list);

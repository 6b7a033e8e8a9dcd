// The preset list module (module 0): the preset choice lists and name
// fields of the settings pages, the preset page 1001, the maintenance
// sub-dialog 1007 and the save dialog 1032.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Private messages of the preset pages.
inline constexpr UINT kMessagePresetDuplicate = 0x8004;  // WM_APP+4: wparam = the repeated row

LONG_PTR PresetItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam, void* private_data);
int32_t PresetEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// The maintenance page's own handling (called by PresetItemHook for page
// 1007): 1 when the message was taken.
LONG_PTR PresetPageHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam);

// A part of the preset a row of a preset list stands for (the row's text is
// the preset's key): 0 its file, 1 its name, 2 its comment, read from the
// printer's section into out (kScratchTextChars characters); empty for a
// row that names no preset. 1 when the row names a preset, else 0.
int32_t ReadPresetEntryText(DriverContext* context, HWND list, int32_t row, int32_t part, WCHAR* out);

// Row operations of the maintenance list (the rows' texts are the presets'
// keys): exchange the entries of rows i and j; remove the entry of a row,
// moving the later ones up and emptying the last. 1 when done.
int32_t SwapPresetRows(DriverContext* context, HWND list, int32_t i, int32_t j);
int32_t DeletePresetRow(DriverContext* context, HWND list, int32_t row);

// The preset whose name repeats another's (see FindRepeatedPresetName); with
// an index of 0 or more the typed name is the text of field 2145 of the
// dialog. NotifyDuplicatePresetName also posts kMessagePresetDuplicate with
// the result to the dialog; both answer -1 when no name repeats.
int32_t FindDuplicatePresetName(DriverContext* context, HWND dialog, int32_t index);
int NotifyDuplicatePresetName(DriverContext* context, HWND dialog, int32_t index);

// 1 when a preset other than the first may not keep the name its field
// holds: an empty name, with the model feature that checks the comment
// field quietly, else told (10031) with the focus back on field 2145 and
// the row selected again. 0 when the name may stay.
int32_t CheckPresetNameNotEmpty(DriverContext* context, PageDescriptor* page, DialogItem* list, int32_t row);

// Imports the files of the last open-file dialog as presets (each copied
// into a user setting file of its own), stopping when the list holds 16;
// then selects the last preset in the list. The number imported.
int32_t ImportPresetFiles(DriverContext* context, PageDescriptor* page, DialogItem* list);

// The proposed name of the save dialog: string 564 followed by the current
// name, put into the name field when the current name is a preset's.
void ProposePresetName(DriverContext* context);

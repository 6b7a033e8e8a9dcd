// The general dialogs (module 9): authentication, billing code, print type, job merge, version and the other small dialogs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/page_ids.h"

// Pages and controls with character filters or dialog steps of their own.
inline constexpr uint16_t kControlDiskLimit = 3110;

// Typed character `character` into control `control_id` of page `page_id`:
// true when the control must not see it.
bool IsTypedCharRefused(uint16_t page_id, uint16_t control_id, uint32_t character);
// The 8-bit (ANSI) clipboard text `text` of `length` bytes pasted into the
// control: true when the whole paste must be refused. Only the control's
// byte limit of the text is looked at.
bool IsPasteRefused(uint16_t page_id, uint16_t control_id, const char* text, size_t length);

// The job-merge folder of the "DrvDefJobMergePath" setting: a leading
// "<OSDRIVE>" becomes the Windows directory's drive (its first two
// characters), a leading "<OS>" the Windows directory. False, and nothing
// written, when the folder does not fit `capacity` characters.
bool ExpandJobMergeFolder(const WCHAR* setting, const WCHAR* windows_directory, WCHAR* folder, size_t capacity);
// The check of a job-merge file name before the print type is taken: 0
// when the name is empty or names no existing merge file, 10051 for a name
// with a character a file name cannot hold or a path too long, 10050 when
// the file exists in the merge folder.
UINT CheckJobMergeFileName(DriverContext* context, const WCHAR* name);

// Page initialisation of the initial-settings page for the model variant
// `model_variant`: variant 140 puts the multi-purpose tray's label (2411)
// on the rectangle of the manual tray's label (2540); other variants leave
// the labels where they are.
void PlaceInitPageTrayLabels(PageDescriptor* page, int32_t model_variant);

// Asks the printer's device, behind the wait window over `window`, which
// options and trays it has installed. False when the query failed: the
// bidirectional flag (tdmBiDirect) is then set and the user told.
bool AskDeviceConfiguration(DriverContext* context, HWND window);

// The staple switch of the Finishing page changed on the sheet, however the
// user ticked it (a click, the keyboard, the engine's activation of the
// box): when it has just been ticked on a job without a staple position,
// the first position the rules offer is chosen, as a click on it in the
// position list would choose it, so a job whose staple is switched on
// staples. A position already chosen, and the switch's own rules (which
// may have turned it off again), are left as they are. Only the sheet
// calls this; a set of switch and position by another caller is its own.
void FollowStapleSwitch(DriverContext* context, PageDescriptor* page, bool was_on);

LONG_PTR GeneralDialogItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam,
             LONG_PTR lparam, void* private_data);

// The module's events: the greyed state of the printer's web-page buttons,
// then the common module's events.
int32_t GeneralDialogPageEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// The window steps of the module's actions and events (general_dialogs.h).
void RegisterGeneralDialogServices();
void UnregisterGeneralDialogServices();

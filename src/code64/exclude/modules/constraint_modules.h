// The constraint DLL's own module callbacks: the feature modules' actions
// and events that still make sense without property sheets, dialogs and
// message boxes. Each answers its listed codes through the shared UI-free
// callbacks and cores, and 0 (not handled) for every other code, so that
// nothing of a dialog, a message or a question runs in this DLL.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Module 2. Actions 111-124 only: 111 on a full list does nothing and
// answers 1 (no warning); 112 deletes the profile the list's item names
// without moving that item; 122 stores the selected entry (as 113) and 123
// adds one (as 111), neither touching the list's item. Every other action
// answers 0.
int32_t ColorProfileActionsNoUi(DriverContext* context, uint16_t action, void* private_data);

// Module 4. Actions 303-307 copy one inserted sheet's media type into the
// others; 300-302 (the chapter dialog's Add and deletions) answer 0.
int32_t ChapterActionsNoUi(DriverContext* context, uint16_t action, void* private_data);
// Module 4. Events 4, 5, 6, 8-13, 18, 23 and 24 as the shared chapter
// callback. Events 1 and 2 keep the chapter list's per-context state in
// step with the context (no history snapshot is ever made) and answer 0;
// 3, 25, 26 and 27 answer 0 and change nothing: a history restore leaves
// the chapter list as it is.
int32_t ChapterEventsNoUi(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// Module 8. Actions 312, 328 (while the header and footer are locked) and
// 10000-11995 (while the lock defaults are enabled); 318-323 and 326 answer
// 0.
int32_t LimitationActionsNoUi(DriverContext* context, uint16_t action, void* private_data);
// Module 8. Events 59 and 60 carry the locks into the preset and
// quality-set files; 61-64 (locked stamp copies, settings packages) answer
// 0.
int32_t LimitationEventsNoUi(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// Module 9. Actions 329-331 and 901; 250 (device-version query) and 324
// (a control's alert) answer 0.
int32_t GeneralActionsNoUi(DriverContext* context, uint16_t action, void* private_data);
// Module 9. Events 17, 21, 30, 32, 34, 35, 54, 66 and 67; 14 (the hidden
// functions page) answers 0.
int32_t GeneralEventsNoUi(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

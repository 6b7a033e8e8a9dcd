// The cover, slip-sheet and chapter pages (module 4).
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR ChapterItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam,
             LONG_PTR lparam, void* private_data);

// The chapter actions' steps that touch the chapter dialog, and the device
// tray map of the tray query (ChapterPageServices).
void RegisterChapterPageServices();
void UnregisterChapterPageServices();

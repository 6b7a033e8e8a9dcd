// The covers, slip-sheet and chapter module's UI-free part (module 4): its
// actions and events, which every DLL's table runs.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/page_ids.h"

// Actions 300-307: 300-302 work on the chapter dialog (done through the
// page services when the interface DLL registered them), 303-307 copy one
// inserted sheet's media type into the others.
inline constexpr uint16_t kActionAddChapters = 300;
inline constexpr uint16_t kActionDeleteChapter = 301;
inline constexpr uint16_t kActionDeleteAllChapters = 302;
inline constexpr uint16_t kActionSyncCoverMedia = 303;
inline constexpr uint16_t kActionSyncReverseCoverMedia = 307;

// The dialog steps of actions 300-302 and the device tray map of event 10,
// registered by the interface DLL; without them the actions do nothing (and
// still answer 1) and event 10 leaves the chapter default trays.
struct ChapterPageServices {
  void (*add)(DriverContext* context);
  void (*delete_selected)(DriverContext* context);
  void (*delete_all)(DriverContext* context);
  // The selected row of the editor's chapter list; -1 none.
  int32_t (*selected_row)(DriverContext* context, PageDescriptor* page);
  // The driver's tray value of a device tray code (0 for none), known to
  // the DLL that runs the device's tray query.
  uint16_t (*map_device_tray)(int32_t device_code);
};
void SetChapterPageServices(const ChapterPageServices* services);

// Writes the value of `item` into each other inserted-sheet media type.
void SyncInsertMediaTypes(DriverContext* context, uint16_t item);

int32_t ChapterAction(DriverContext* context, uint16_t action, void* private_data);
int32_t ChapterEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

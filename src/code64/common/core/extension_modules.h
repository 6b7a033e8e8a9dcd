// The ten built-in extension modules of the feature pages as the settings
// core reaches them: one static table of callbacks that each context copies
// (with a private data block per module that asks for one). The core asks
// the modules to perform numbered actions, lets them see dialog messages
// and broadcasts numbered events to them, each time in table order until
// one module answers.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Answers non-zero when the module handled the action.
using ModuleActionCallback = int32_t (*)(DriverContext* context, uint16_t action, void* private_data);
// Answers non-zero when the module handled the message; the sheet engine
// then skips the control type's own behaviour (exactly 1 means "taken").
using ModuleItemCallback = LONG_PTR (*)(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item,
                                        UINT message, UINT_PTR wparam, LONG_PTR lparam, void* private_data);
// Answers non-zero when the module answered; the answer itself is written
// into the argument record.
using ModuleEventCallback = int32_t (*)(DriverContext* context, uint32_t event_code, void* argument,
                                        void* private_data);

// A row of the static table.
struct ExtensionModule {
  uint16_t id;                  // position in the table, 0-9
  const char* name;             // what the module serves
  uint64_t private_data_size;   // bytes of the per-context private block; 0 = none
  void* private_data;           // none in the static table
  ModuleActionCallback action;  // empty callbacks are skipped by the dispatch
  ModuleItemCallback item;
  ModuleEventCallback event;
};

// A row of a context's copy of the table: the static row with its own
// private data block.
struct ExtensionModuleRow : ExtensionModule {};

inline constexpr int32_t kExtensionModuleCount = 10;

// Module ids, in table order.
inline constexpr uint16_t kModulePresets = 0;
inline constexpr uint16_t kModuleStampsAndFonts = 1;
inline constexpr uint16_t kModuleColorProfiles = 2;
inline constexpr uint16_t kModuleCustomPaperSizes = 3;
inline constexpr uint16_t kModuleCoversAndChapters = 4;
inline constexpr uint16_t kModuleInstallableOptions = 5;
inline constexpr uint16_t kModuleFontSubstitution = 6;
inline constexpr uint16_t kModuleSettingsSummary = 7;
inline constexpr uint16_t kModuleAdministratorLocks = 8;
inline constexpr uint16_t kModuleGeneralDialogs = 9;

// Event codes sent by the settings core.
inline constexpr uint32_t kEventListBuilt = 1;          // the list was built for a new context
inline constexpr uint32_t kEventContextFreed = 2;       // the context is being freed
inline constexpr uint32_t kEventGreyedState = 3;        // a control's greyed state is evaluated
inline constexpr uint32_t kEventHistoryPushed = 26;     // the working DEVMODE was pushed
inline constexpr uint32_t kEventHistoryRestored = 27;   // the working DEVMODE was restored
inline constexpr uint32_t kEventDefaultOutputPaper = 54;  // answer 1 = the smaller paper

// The argument record of event 3: a module that decides the greyed state
// sets `handled` to 1, and the dialog item's stored state then stands.
struct GreyedStateEventRecord {
  DialogItem* dialog_item;
  PageDescriptor* page;
  uint64_t handled;
};

// The table that new contexts copy and its row count (10): the one a DLL
// installed, else the common table.
const ExtensionModule* GetExtensionModuleTable(int32_t* count);
// The rows every DLL shares: the UI-free action and event callbacks of the
// feature pages (no item callbacks, since only the printer-interface DLL has
// pages).
const ExtensionModule* GetCommonExtensionModuleTable();
// A DLL with pages installs its own ten rows at process attach (the table
// must live as long as the process uses it); null goes back to the common
// table. Contexts copy the table when they load their callbacks, so an
// installation affects contexts created afterwards.
void InstallExtensionModuleTable(const ExtensionModule* table);

// The callbacks of modules that need no action, item or event callback:
// each answers 0 (not handled).
int32_t NoModuleAction(DriverContext* context, uint16_t action, void* private_data);
LONG_PTR NoModuleItemHook(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item, UINT message,
                          UINT_PTR wparam, LONG_PTR lparam, void* private_data);
int32_t NoModuleEvent(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// Creation step: copies the rows into the context, gives each row that
// asks for one a zero-filled private block and broadcasts event 1. When
// memory runs out the context has no list and no module is ever asked;
// the context still works, so this never fails the creation.
bool LoadExtensionCallbacks(DriverContext* context);
// Release step: frees the feature-page data, broadcasts event 2 and frees
// the private blocks and the rows.
void FreeExtensionCallbacks(DriverContext* context);

// Offers the action to the action callbacks in table order until one
// handles it; returns the row count (0 without a list). The caller learns
// from the modules' effects whether one acted.
int32_t DispatchModuleAction(DriverContext* context, uint16_t action);
// The name other parts of the driver know the action dispatch by.
inline int32_t BroadcastEventIndexed(DriverContext* context, uint16_t action) {
  return DispatchModuleAction(context, action);
}

// Gives a dialog message first to the sheet engine's built-in control hook,
// then (when that answers 0 and the context has a list) to the item
// callbacks in table order; returns the first non-zero answer, else 0.
LONG_PTR PreTranslateDialogMessage(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item,
                                   UINT message, UINT_PTR wparam, LONG_PTR lparam);

// The built-in control hook belongs to the property-sheet engine of the
// interface DLL, which registers it here for the whole process. Unset (the
// graphics and constraint DLLs), the chain starts at the modules. Null
// unregisters.
using BuiltInDialogHook = LONG_PTR (*)(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item,
                                       UINT message, UINT_PTR wparam, LONG_PTR lparam);
void SetBuiltInDialogHook(BuiltInDialogHook hook);

// Calls the event callbacks in table order with the code and the caller's
// argument record until one answers; modules answer by writing into the
// record, so a field the caller prepared keeps its value when none does.
// Returns the row count (0 without a list).
int32_t BroadcastEvent(DriverContext* context, uint32_t event_code, void* argument);

// The general-dialogs module's event callback. Event 54: writes 1 into the
// first 32-bit word of the record when item tdmPaperFitType is 2 or 4
// (fit to the smaller paper), else 2, and answers.
int32_t GeneralDialogEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

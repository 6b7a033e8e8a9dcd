// Administrator locks of the settings: the actions that copy, restore and
// enforce locked values, and the events that carry the locks into the stored
// presets, quality sets and stamps and take the lock marks out of a settings
// package. UI-free: every DLL's module table runs them.
//
// Lock marks. A preset or quality-set file keeps, in its printer section,
// each item under its symbolic name; while a lock is carried into the file,
// the value the user had before the lock is kept beside it under the name
// with "Lock" appended, so that an unlock can put it back. A stamp keeps its
// whole locked copy as the section of the settings ini named after the
// stamp's key with "Lock" appended.
//
// Only files that pass IsConfinedSettingPath are read or written (the lists
// that name them lie in the everyone-writable settings ini), and each file's
// read-modify-write holds DriverMutex, as every other writer of these files
// does.
#pragma once

#include <cstdint>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"

// Actions of module 8.
inline constexpr uint16_t kActionCopyLockInfo = 312;
inline constexpr uint16_t kActionApplyLockedStamp0 = 318;  // 318-322: stamps 0-4
inline constexpr uint16_t kActionApplyLockedStamp4 = 322;
inline constexpr uint16_t kActionReloadDeviceDevmode = 323;
inline constexpr uint16_t kActionKeepPrintType = 326;
inline constexpr uint16_t kActionLockedHeaderFooterFont = 328;
inline constexpr uint16_t kActionFirstLockedItem = 10000;  // 10000-11995: ResetLockedItem
inline constexpr uint16_t kActionLastLockedItem = 11995;

// Events of module 8.
inline constexpr uint32_t kEventWriteLockSections = 59;
inline constexpr uint32_t kEventWriteLockToQualitySets = 60;
inline constexpr uint32_t kEventSaveLockedStamps = 61;
inline constexpr uint32_t kEventDeleteLockedStamps = 62;
inline constexpr uint32_t kEventClearPackagePresetLocks = 63;  // record: WCHAR** to the package file name
inline constexpr uint32_t kEventClearPackageQualityLocks = 64;

// Module 8's action callback: 1 when it handled the action, else 0 (an
// action whose condition fails is not handled, so the next module is asked).
int32_t LimitationActions(DriverContext* context, uint16_t action, void* private_data);
// Module 8's event callback: events 59-64 answer 1, others 0.
int32_t LimitationEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// The help-topic path of the first help-topic row with the id, or null
// (also for id 0, which ends the table).
const char16_t* GetHelpTopicPath(int32_t help_id);

// ---------------------------------------------------------------- actions

// wdmLock001Info-wdmLock008Info := the stored values of the locked settings
// (dmDefaultSource, tdmMediaType, tdmNUPPOSTKind, tdmPrnMethod,
// tdmLockDstResolutionBoth, the colour item), unmapped.
void CopyLockInfo(DriverContext* context);
// Loads the printer's stored DEVMODE, keeping tdmBiDirect and tdmBidiFunc,
// then the printer-data classes of scope 1, the printer property type and
// a merge of the result.
void ReloadDeviceDevmode(DriverContext* context);
// Loads the locked copy of stamp `index` and selects it (tdmWmID); the
// load's result.
int32_t ApplyLockedStamp(DriverContext* context, int32_t index);
// Sets the item the lock-action table names for `action` to its value in
// the default-section copy; false when no row names the action.
bool ResetLockedItem(DriverContext* context, uint16_t action);

// ---------------------------------------------------------------- events

// Carries the state of every lock group into each preset file (event 59).
void WriteLockSections(DriverContext* context);
// Carries the resolution lock into each quality-set file (event 60). A file
// without "tdmDstResolutionBoth" ends the pass.
void WriteLockToQualitySets(DriverContext* context);
// Stores a locked copy of every stamp / deletes them (events 61, 62).
void SaveLockedStamps(DriverContext* context);
void DeleteLockedStamps(DriverContext* context);
// Removes the lock keys of the locked groups from the preset files / the
// quality files of a settings package (events 63, 64). `package_file` is
// a file of the package: its name ends in the six-character base-36 code,
// the index character, "." and a three-letter extension. The name is
// worked on in a copy; nothing happens for another shape.
void ClearPackagePresetLocks(DriverContext* context, const WCHAR* package_file);
void ClearPackageQualityLocks(DriverContext* context, const WCHAR* package_file);

// ---------------------------------------------------------------- texts of the limitation page

// The name of a stored value of `as_item`: the resource string whose id is
// the UI value the item's value map gives the stored value.
std::u16string LockedValueName(DriverContext* context, ItemNumber as_item, ItemValue stored);
// The text of the locked N-up kinds: with tdmLock000InfoBitNupKindAll set,
// the names of the values of the N-up kind list (control 2083 of page
// 1003) that the rules allow, in list order, one per line, when that
// control has a bound item and a value list; otherwise the name of
// wdmLock003Info as a tdmNUPPOSTKind value.
std::u16string ComposeLockedNupText(DriverContext* context);
// wdmPresetName and wdmPresetComment := the "Name" and "Comment" keys of
// the current preset (tdmPresetNo 119-134), else both emptied.
void LoadCurrentPresetTexts(DriverContext* context);

// The status set and read engine of the driver settings API: the record
// version rules, the rollback snapshots around a set, the gates against the
// option rules, the set operation, the propagation of the change through
// the rules with the report of which other statuses changed, the verify
// operation, and the read of a status record.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/frame/api_tables.h"

// Last-error codes of the engine beyond the frame's 2 and 100.
inline constexpr int32_t kStatusErrorNoRecord = 5;
inline constexpr int32_t kStatusErrorNewerRecord = 6;
inline constexpr int32_t kStatusErrorRefused = 7;
inline constexpr int32_t kStatusErrorMacroSelected = 1000;
inline constexpr int32_t kStatusErrorSharedEnvironment = 1002;

// Custom paper lengths (tenths of a millimetre) above this do not fit the
// public DEVMODE's 16-bit fields.
inline constexpr int32_t kPublicLengthLimit = 32760;

// The mode of a set that only asks whether the record is newer than the
// driver's.
inline constexpr int32_t kSetModeVersionQuery = 2;

// 2 without a record; when the record's StatusRecordVersion is newer than
// the row's (unsigned), 2 in mode 2 and 1 in any other mode; otherwise 0.
int32_t CheckSetRecordVersion(int32_t id, const void* record, int32_t row_version, int32_t mode);
// 0 when `asked` is 0 or the row's version; 1 when older; 2 when newer.
int32_t CompareRecordVersion(int32_t row_version, uint32_t asked);

// A set through the handle (which the caller has found open, with the id
// supported): 0 after a set of a record not newer than the driver's, the
// row's record version after a set of a newer one (or, in mode 2, instead
// of it), -1 with the last error set. A failed set leaves the DEVMODE
// section, the work section and the chapter table as they were and the
// bitmap (given: the handle's length) all zero.
int32_t DispatchSetStatus(DriverApiHandle handle, int32_t id, void* record, uint8_t* changed, int32_t mode);
// A read through the handle: the read operation's result (the record size;
// with a null record the size only), or -1 with the last error set. The
// record's version field is written only after a successful read.
int32_t DispatchGetStatus(DriverApiHandle handle, int32_t id, void* record, uint32_t version);

// The before-change DEVMODE copy and the dependency-flag matrix, taken
// just before a set.
void PrepareStatusChange(DriverContext* context, const StatusItemRow* row, const void* record, uint8_t* changed);
// Clears the session's matrix and fills, for every enabled status within
// the active limits and each dependent item with a rule node, whether the
// item's value 0 is excluded and whether it is greyed.
void RecomputeStatusDependencyFlags(DriverContext* context);
// Runs the rules after a set (the primary item's actions and the status's
// follow-up actions), brings the public DEVMODE fields up to date and,
// when a bitmap of `changed_length` bytes is given, marks the statuses
// whose items the set changed.
void PropagateStatusChange(DriverContext* context, const StatusItemRow* row, const void* record, uint8_t* changed,
                           int32_t changed_length);

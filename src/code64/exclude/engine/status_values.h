// The plain-value status operations: statuses whose record carries one
// item's value at offset 4. The set checks the value against the option
// rules and stores it (public DEVMODE members also mark their field); the
// read reports the item's current value.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Set operation of the plain-value statuses (2-6, 9, 22-25, 27, 38, 45, 48,
// 49, 72, 74): 1 when the value was accepted and stored, -1 when the rules
// refuse it (the engine's error code stays).
int32_t SetPlainValueStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Read operation of the plain-value statuses (2-6, 9, 22-25, 27, 29-33, 38,
// 45, 48, 49, 66, 69, 72, 74-78): the record size (32); the value is
// written only when a record is given. -1 for a status without an item.
int32_t ReadPlainValueStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);
// Whether a plain-value record asks for what its item holds: the item's
// description holds the value, the item has it, and the set would change
// nothing else (a public member's field already marked; with the
// two-colour feature, the colour item equal too).
bool PlainValueRecordHeld(DriverContext* context, int32_t status_id, const void* record);

// The aggregate capability record: every capability that describes a
// supported status item, asked through the capability export one after
// the other and kept in one AllCapsRecord (layout in
// records/caps_records.h), and its release.
//
// The record's address travels through the export's 32-bit result, so the
// record lives in a region below 4 GB; its blocks come from the global
// heap. Records handed out are kept in a process-wide live set: only a
// record of that set is ever freed, so a foreign pointer, or a record
// freed twice, frees nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/records/caps_records.h"

// How the collection asks one capability of a handle; the driver uses the
// capability export itself (ApiGetCaps), so every gate applies.
using CapsAsker = int32_t (*)(DriverApiHandle handle, uint32_t id, void* buffer);

// Builds the record of the handle: the status-id bitmap (capability 0)
// first, then the fields of kAllCapsFields whose status bit is set and
// whose version the active version reaches, in that order (below version 6
// the first part only). Dependent capabilities are asked only when the
// capability they depend on answered nonzero. The record, or nullptr: when
// the record itself cannot be allocated (no error code), or on an abort (a
// block that cannot be allocated, a list answering a negative count, a
// filled list answering below 1, an unreadable bitmap), after which
// everything collected is freed and the handle's last error is 100.
tqdxdrv::AllCapsRecord* CollectAllCaps(DriverApiHandle handle, CapsAsker ask);

// The record's address as the export answers it (32 bits); 0 for nullptr.
int32_t AllCapsRecordAnswer(const tqdxdrv::AllCapsRecord* record);

// Frees a record that CollectAllCaps handed out and every block it points
// to: 1. Null answers 1. Any pointer that is not a live record answers 0
// and frees nothing.
int32_t FreeAllCaps(void* record);

// Records handed out and not yet freed (process-wide).
size_t CountLiveCapsRecords();

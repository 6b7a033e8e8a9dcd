// The three font lists of a printer in printer data: the device fonts, the
// fonts of installed font options and the TrueType font-substitution table
// (with a second copy of the table as the model's default). Each is a
// signed 16-bit count value plus record values:
//
//   "DeviceFontNum" / "DeviceFont"   N records of 68 bytes (FontListRecord)
//   "OptionFontNum" / "OptionFont"   N records of 68 bytes
//   "FontTableNum", "TTFontTable%d", "DevFontTable%d" (i = 1..N): the two
//       64-byte halves (face, device font) of each 128-byte FontTableRecord;
//       "LastFontTableNum" tells how many pair values the last write left
//   "DefFontTableNum", "TTFontDefTable%d", "DevFontDefTable%d": the default
//
// While a context lives it holds each list in the font-list store: the count
// items 10004/10006/10008 and the list items 10005/10007/10009 of the
// working DEVMODE (FreeFontTables, devmode_history.h, drops them). A stored
// list is never trusted: a count that is negative or larger than the stored
// records is cut to the whole records stored, names are kept terminated, and
// a value longer than its records is refused.
//
// These functions do not take DriverMutex: they run after the load and save
// passes of the printer-data store have released it.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

inline constexpr uint32_t kFontListRecordBytes = 68;
inline constexpr uint32_t kFontTableRecordBytes = 128;
inline constexpr uint32_t kFontTableHalfBytes = 64;

// Writer flags.
inline constexpr uint32_t kFontListFromDescription = 0x1;  // the compiled description's list, not the context's
inline constexpr uint32_t kFontListOnlyChanged = 0x2;      // only when it differs from the original values
inline constexpr uint32_t kFontTableDefault = 0x100;       // the default substitution table

// Loaders: each first empties the context's list. A missing count value
// makes the loader write the description's list first and read it back; a
// model without such a list leaves the list empty and answers 1. The device
// and option loaders answer 1 only when a list was loaded (an empty stored
// list answers 0); the table loader also answers 1 for an empty table.
int32_t LoadDeviceFontGroup(HANDLE printer, DriverContext* context);
int32_t LoadOptionFontGroup(HANDLE printer, DriverContext* context);
int32_t LoadFontTableGroup(HANDLE printer, DriverContext* context);
// All three loads; 1 when all three succeeded.
int32_t LoadFontGroups(HANDLE printer, DriverContext* context);
// Replaces the context's substitution table by the default table; 0 only
// when the default has pairs and they could not all be read.
int32_t LoadDefaultFontTable(HANDLE printer, DriverContext* context);

// Writers: 1 when everything needed was written (also when nothing
// needed writing), 0 at a failed write. The device and option writers
// answer 0 when there is no list to write; the table writer answers 1 when
// the description has no table.
int32_t WriteDeviceFontGroup(HANDLE printer, DriverContext* context, uint32_t flags);
int32_t WriteOptionFontGroup(HANDLE printer, DriverContext* context, uint32_t flags);
int32_t WriteFontTableGroup(HANDLE printer, DriverContext* context, uint32_t flags);
// The three writers with the description's lists; 1.
int32_t SaveFontTables(HANDLE printer, DriverContext* context);
// The three writers with the context's lists, each only when changed; 1.
int32_t SaveChangedFontGroups(HANDLE printer, DriverContext* context);
// When "DefFontTableNum" cannot be read, writes the description's table as
// the default and answers the writer's result; else 1.
int32_t EnsureDefaultFontTable(HANDLE printer, DriverContext* context);

// The pair values 1..count (default names with kFontTableDefault) into
// `records` (count x 128 bytes). 0 when every pair was read, else the error
// of the first pair that could not be read: the reading stops there and
// that pair and all after it are left empty; ERROR_NOT_ENOUGH_MEMORY
// without records.
DWORD ReadFontTableValues(HANDLE printer, void* records, int32_t count, uint32_t flags);
// Writes the pair values 1..count and then the count value
// ("LastFontTableNum", or "DefFontTableNum" with kFontTableDefault); the
// current table's old pair values are deleted first (not in the constraint
// DLL, which leaves those above the new count). 0 without records or at a
// failed write.
int32_t WriteFontTableValues(HANDLE printer, const void* records, int32_t count, uint32_t flags);
// Deletes the current table's pair values 1..LastFontTableNum, up to the
// first number of which neither half is stored; 1.
int32_t DeleteFontTableValues(HANDLE printer);

// The substitution table: `pairs` (a process-heap block whose ownership
// passes to the context) with `count` pairs replaces the table. Without
// pairs the table is reloaded from printer data.
bool SetFontSubstitutionTable(DriverContext* context, int32_t count, void* pairs);

// The constraint API's handle: the record behind the opaque value that
// ExcGetExclusive hands out. It owns the printer it opened, one driver
// context, the item values the command texts set (one slot per item id 1
// to 747) and the current base and pending change texts. Callers never see
// the record's address: they get a value of the DLL's handle table, which
// no other handle of the process ever has, and every export holds the
// handle that value names for the length of its call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/exclude/frame/handle_table.h"
#include "platform/win32.h"

// Item slots of a handle: ids 1 to 747 map to entries 0 to 746.
inline constexpr int32_t kExcItemSlots = 747;
// Ids up to this one are settings of the context: holding a value also
// writes the context's item, and refreshes read the context back.
inline constexpr ItemNumber kExcLastContextItem = 745;
// Carried by the handle only; no command definition sets it.
inline constexpr ItemNumber kExcUnusedItem = 746;
// The booklet kind of the "BOOKLET" key, held by the handle only.
inline constexpr ItemNumber kExcBookletItem = 747;

// The mode word of a constraint-API context.
inline constexpr int32_t kExcContextMode = 0x100000;
// Characters of a printer name or ini path, terminator included; a longer
// name is refused rather than cut, since a cut name may name another
// printer.
inline constexpr int kExcNameChars = 260;
// Bytes of the job user code, terminator included.
inline constexpr size_t kExcUserCodeBytes = 9;
// A base or change text may not grow beyond this many bytes (NUL included).
inline constexpr int32_t kExcLargestText = 16 * 1024 * 1024;

// Packed without padding: 60 bytes. Members are read and written by value
// only; their addresses are never taken (they may sit unaligned).
#pragma pack(push, 1)
struct ExcHandle {
  DriverContext* context;  // null while none is open
  HANDLE printer;          // from OpenPrinterW; closed when the handle is freed
  int32_t count;           // item slots, always kExcItemSlots
  uint8_t* present;        // entry id-1 is 1 when the handle holds item id
  int32_t* values;         // entry id-1 is the value held for item id
  int32_t base_length;     // base text bytes including its NUL; 0 when none
  char* base_text;         // the current base command text
  int32_t change_length;   // pending change text bytes including its NUL; 0 when none
  char* change_text;       // the pending change text
};
#pragma pack(pop)
static_assert(sizeof(ExcHandle) == 60, "the handle is packed into 60 bytes");

// ---------------------------------------------------------------- item slots

// Whether the handle holds a value for `item` (ids outside 1..747 never).
bool IsExcItemHeld(const ExcHandle* handle, ItemNumber item);
// The value held for `item`; 0 when it is not held.
int32_t GetExcItemValue(const ExcHandle* handle, ItemNumber item);
// Marks `item` held with `value` (the handle only; the context is not
// written). Ids outside 1..747 are ignored.
void HoldExcItemValue(ExcHandle* handle, ItemNumber item, int32_t value);

// ---------------------------------------------------------------- texts

// Replaces the base (or change) text by a copy of the `length` bytes of
// `text`, which end with its NUL; `text` null or `length` 0 only drops the
// old one. False, leaving the old text as it was, when the copy cannot be
// made or is longer than kExcLargestText.
bool StoreExcBaseText(ExcHandle* handle, const char* text, int32_t length);
bool StoreExcChangeText(ExcHandle* handle, const char* text, int32_t length);
// Replaces the base text and, unless `change` is null, the change text in
// one step (`base` null or `base_length` 0 drops the base). Both copies
// are made before an old block is freed: false leaves both texts as they
// were.
bool StoreExcCommandTexts(ExcHandle* handle, const char* base, int32_t base_length, const char* change,
                          int32_t change_length);
// Frees the change text and sets its length to 0.
void ClearExcChangeText(ExcHandle* handle);

// ---------------------------------------------------------------- life cycle

// Releases the handle's context, if any, with every parked context, then
// opens a fresh one on the handle's printer (mode 0x100000), runs the
// device-configuration step (`refresh_mode` 1 asks the device, 0 takes
// what is known) and writes the job user code of the job-control plug-in
// into tdmUserCode. 0, or -1 when no context could be opened.
int32_t RebuildExcContext(ExcHandle* handle, int32_t refresh_mode);
// Clears every held item, the change and the base text; with `rebuild`
// then RebuildExcContext (refresh mode 0) and its result, else 0.
int32_t ResetExcHandle(ExcHandle* handle, bool rebuild);

// Opens the printer, its context and the item slots, and registers the
// handle as live; null (with everything undone) for a null or too long
// name, a printer that does not open, a context that does not open or
// memory that runs out.
ExcHandle* OpenExcHandle(const char* printer_name);
// Forgets the handle and frees everything it owns (at once, or when the
// last call that holds it ends); nothing for a pointer that is not a live
// handle (null, foreign or freed already).
void FreeExcHandle(ExcHandle* handle);
// Whether the pointer is a handle OpenExcHandle made and FreeExcHandle has
// not freed.
bool IsLiveExcHandle(const ExcHandle* handle);
// The number of live handles.
size_t CountLiveExcHandles();
// Frees every live handle (the DLL's process detach: a caller that never
// freed its handles leaves no context behind).
void FreeAllExcHandles();

// ---------------------------------------------------------------- the caller's values

// What ExcGetExclusive hands to a caller: an opaque value that names one
// live handle. It is not the record's address, and no other handle of the
// process ever gets the same value, so a value kept after its handle was
// freed is refused even when a new record sits at the old address.
struct ExcApiHandleTag;
using ExcApiHandle = ExcApiHandleTag*;

// Opens a handle as OpenExcHandle does and answers its value; null when it
// does not open.
ExcApiHandle OpenExcApiHandle(const char* printer_name);
// Frees the handle the value names (as FreeExcHandle); nothing for a value
// that names no live handle.
void FreeExcApiHandle(ExcApiHandle value);

// Holds the handle a caller's value names for the length of one export
// call: the record stays alive until the hold ends, even when another
// thread frees the handle meanwhile. get() is null when the value names no
// live handle.
class ExcHandleHold {
 public:
  explicit ExcHandleHold(ExcApiHandle value);
  ExcHandle* get() const { return static_cast<ExcHandle*>(hold_.object()); }

 private:
  handle_table::Hold hold_;
};

// ---------------------------------------------------------------- names

// The 8-bit printer name in UTF-16 (ANSI code page) into `buffer` of
// kExcNameChars characters; false for a null name or one that does not
// fit.
bool ConvertExcPrinterName(const char* name, WCHAR* buffer);

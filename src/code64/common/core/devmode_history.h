// The DEVMODE history, with which operations try a change and
// then take it back or keep it, and the font lists of the working DEVMODE
// whose undo is part of the history.
//
// The lists live in the font-list store: items 10005, 10007 and 10009 hold
// store ids, and every buffer that holds an id (the working DEVMODE, each
// history entry) owns one reference on it. Replacing a list drops only the
// working DEVMODE's reference, so a history entry always brings back a list
// that is still there.
#pragma once

#include <cstdint>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/font_list_store.h"

// The history has kDevmodeHistoryDepth entries (driver_context.h); the
// context counts the entries pushed and not yet taken back.

// Every entry moves down one place (with its saved pending-event word) and
// the last one falls out; the working DEVMODE and the pending-event word go
// into entry 0; event 26 is broadcast. False when the history was already
// full, so that the oldest entry was lost.
bool PushDevmodeHistory(DriverContext* context);

// restore != 0: entry 0 is copied back into the working DEVMODE, the
// pending-event word becomes entry 0's, the modified flag and the change
// state of every item are cleared, and event 27 is broadcast. Either way
// entry 0 is dropped: every other entry moves up one place and the last
// entry keeps its content.
void RestoreDevmodeHistory(DriverContext* context, int32_t restore);

// True while a push loses nothing: the history has an entry that no
// pushed state holds. What opens nested dialogs asks this first.
bool HasFreeHistoryEntry(DriverContext* context);

// A copy of the context's item table (header and rows) on the process
// heap, or null; RestoreItemDescriptors copies the rows back and frees the
// copy.
ItemTable* SnapshotItemDescriptors(DriverContext* context);
void RestoreItemDescriptors(DriverContext* context, ItemTable* copy);

// ---------------------------------------------------------------- font lists

// The three lists: the substitution table (items 10004/10005, 128-byte
// pairs of a 32-character TrueType face and a 32-character device font),
// and the device and option fonts (10006/10007 and 10008/10009, 68-byte
// records of a 4-byte field and a 32-character font name).
enum class FontListKind : int { kSubstitution = 0, kDeviceFonts = 1, kOptionFonts = 2 };
inline constexpr int kFontListKinds = 3;
inline constexpr uint32_t kFontNameChars = 32;
inline constexpr uint32_t kSubstitutionPairBytes = 2 * kFontNameChars * sizeof(WCHAR);
inline constexpr uint32_t kDeviceFontRecordBytes = 4 + kFontNameChars * sizeof(WCHAR);

// Replaces a list of the working DEVMODE: the old list loses the working
// DEVMODE's reference, `buffer` (a process-heap block whose ownership
// passes to the context; null for no list) gets a new id, and count and id
// are stored in the list's items. False when the context has no DEVMODE or
// the store refuses the buffer (the buffer is then freed); the list is
// empty afterwards.
bool SetContextFontList(DriverContext* context, FontListKind kind, int16_t count, void* buffer);

// The records of a list of the working DEVMODE and their number, which is
// the list's count item cut to the records the buffer holds; null and 0
// when there is no list.
const uint8_t* GetContextFontList(DriverContext* context, FontListKind kind, int32_t* count);

// Takes (or drops) the references that a DEVMODE buffer of the context
// holds on its list ids, for a copy that keeps its own hold on the lists
// (the original-values copy). An id that does not resolve is cleared in the
// buffer when taking.
void HoldBufferFontLists(DriverContext* context, uint8_t* buffer);
void ReleaseBufferFontLists(DriverContext* context, uint8_t* buffer);

// Release steps: the working DEVMODE's lists, and the lists the history
// entries hold (which needs no history buffer).
void ReleaseContextFontLists(DriverContext* context);
void ReleaseHistoryFontLists(DriverContext* context);
// The names context release and the DLLs' DEVMODE refreshes know them by:
// the font-list buffers of items 10005, 10007 and 10009 of the working
// DEVMODE, and the font table saved with the DEVMODE history.
void FreeFontTables(DriverContext* context);
void FreeHistoryFontTable(DriverContext* context);

// The number of device fonts: both device-font lists together.
int32_t CountDeviceFonts(DriverContext* context);
// Indices below the first list's count address the first list, the next
// ones the second list; any other index gives the empty text.
std::u16string GetDeviceFontName(DriverContext* context, int32_t index);
// The device font of the first pair whose TrueType face equals `face`
// exactly (case-sensitive); with no such pair the first device font, or
// the empty text when there is none.
std::u16string FindFontSubstitute(DriverContext* context, const WCHAR* face);

// The constraint DLL's way into the colour-profile list and the chapter
// list: one operation switch that the driver settings API's status and
// capability handlers call, and the dialog-free builds of the chapter-list
// engine behind it. Nothing here selects a list row, repaints, moves the
// focus or shows a message; a refusal is reported only by its result.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/chapters.h"

// The record the handlers pass. Val0 and Val1 carry a reference in some
// operations (Val1 of operation 1: a UTF-16 text buffer; Val0 and Val1 of
// operation 6: two chapter lists), so they are held at full pointer width;
// where they carry a number, it is the slot's low 32 bits, signed. The
// other slots are 32-bit signed numbers.
struct ChapterOpRecord {
  intptr_t Val0;
  intptr_t Val1;
  int32_t Val2;
  int32_t Val3;
  int32_t Val4;
  int32_t Val5;
};
static_assert(sizeof(ChapterOpRecord) == 2 * sizeof(intptr_t) + 16);

// The operations.
inline constexpr int32_t kChapterOpProfileCount = 0;  // Val0 := colour profiles in the list
inline constexpr int32_t kChapterOpProfileName = 1;   // Val0 index, Val1 buffer, Val2 its capacity
inline constexpr int32_t kChapterOpAddPages = 2;      // Val0 first page, Val2 last page or 0; Val3 := result
inline constexpr int32_t kChapterOpDeleteEntry = 3;   // Val0 index; Val1 := result
inline constexpr int32_t kChapterOpClearList = 4;     // Val0 := result
inline constexpr int32_t kChapterOpReadEntry = 5;     // Val0 index; Val1-Val5 := page, kind, tray, print, last page
inline constexpr int32_t kChapterOpCompareLists = 6;  // Val0, Val1 lists; Val2 := 1 when they differ

// Characters of the page text operation 2 formats, with the terminator: the
// width of a chapter record's text.
inline constexpr int kChapterPageTextChars = 16;

// Carries out `operation` (0-6) on the record's slots; 1 when it was carried
// out, 0 for another operation number, a null record or context, and when
// the lookups of operations 1 (the profile-name control and its item; a
// buffer and a capacity that hold the name) and 2 (the chapter editor
// page), or the index of operation 5, fail. A refusal inside an operation
// that was carried out is its result slot: Val3 of 2 (also for a page
// text that does not fit kChapterPageTextChars, or a page outside the
// list's range), Val1 of 3, Val0 of 4.
int32_t ChapterSettingsOp(DriverContext* context, int32_t operation, ChapterOpRecord* record);

// Merges new pages into the chapter list as the chapter dialog's Add does,
// with kind, tray and print from wdmChapterKind, wdmChapterTray and
// wdmChapterPrint and the same refusals: `pages` is ended by 0, each
// `texts` entry is the page text of the page at the same position (used
// for range chapters, kind 3). 0 when merged; 1 when refused (the list and
// its count are then as before), and for a missing `page` or list, a page
// outside 1-30000, a range whose last page lies before its first or beyond
// 30000, or a kind or print value no chapter can have.
int32_t RebuildChapterList(DriverContext* context, PageDescriptor* page, const int32_t* pages,
                           const WCHAR (*texts)[kChapterPageTextChars]);
// Deletes the entry at the settings API session's chapter index: later
// entries move up, the count before the delete is kept and wdmChapterNum
// becomes the index of the first empty record. 0 after deleting; 1 without
// a session, the chapter list control (2800 on page 1044) or the list, and
// for an index outside the list's records (0 to wdmChapterMax - 1), which
// deletes nothing.
int32_t DeleteChapterEntryNoUi(DriverContext* context);
// Empties every record, keeps the old count as the count before the delete
// and sets wdmChapterNum to 0. 0 when done; 1 without the list.
int32_t ClearChapterListNoUi(DriverContext* context);
// 1 when either list is missing, or when an entry of the first
// wdmChapterNum ones, or the record after them, differs in page, kind,
// tray or print (a list that lost its last entries therefore differs);
// page-range texts are not compared. Both lists hold wdmChapterMax + 1
// records. 0 otherwise.
int32_t CompareChapterLists(DriverContext* context, const ChapterRecord* a, const ChapterRecord* b);

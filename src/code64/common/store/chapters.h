// The chapter list: the pages at which the printer starts a new section
// (a slip sheet, a tray change, or a block of pages from another tray), its
// storage in the settings ini and in setting files, the page-list parser of
// the chapter dialog's Add command, the merge of parsed pages into the list
// and the derived tray-usage items. UI-free: the operations answer message
// ids (0 = done) and the caller shows them, so every DLL can use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "code64/common/core/driver_context.h"

#pragma pack(push, 1)
// One chapter. Page 0 marks an empty record and ends the list.
struct ChapterRecord {
  int16_t page;          // 1-30000
  int16_t tray;          // stored value of wdmChapterTray
  uint8_t kind;          // 0, 1, 2, or 3 (a page range)
  uint8_t print;         // 0, 1 or 2
  WCHAR range_text[16];  // kind 3: "%d" or "%d-%d"; empty otherwise
};
#pragma pack(pop)
static_assert(sizeof(ChapterRecord) == 38, "chapter records are stored packed");

inline constexpr int32_t kChapterPageMax = 30000;
inline constexpr int32_t kChapterBufferEntries = 512;  // pages one Add can parse
inline constexpr int32_t kChapterMaxLimit = kChapterBufferEntries - 1;
inline constexpr int32_t kChapterTrayMaxLimit = 8;     // tray-usage items per kind
// The record table always holds room for the largest list and its end record.
inline constexpr int32_t kChapterTableRecords = kChapterMaxLimit + 1;
inline constexpr uint8_t kChapterKindRange = 3;

// Messages of the chapter operations.
inline constexpr uint32_t kMsgChapterBadCharacterAlt = 12047;  // with model feature 9
inline constexpr uint32_t kMsgChapterBadCharacter = 12049;
inline constexpr uint32_t kMsgChapterBadElement = 10073;
inline constexpr uint32_t kMsgChapterTooMany = 10065;
inline constexpr uint32_t kMsgChapterOverlap = 12045;
inline constexpr uint32_t kMsgChapterRangeOnCover = 12046;
inline constexpr uint32_t kMsgChapterTooManyTrays = 10066;
inline constexpr uint32_t kMsgChapterPrintConflict = 10068;

// LoadChapterRecords flag: read from the language section.
inline constexpr uint32_t kChapterLoadLanguageSection = 8;

// ---------------------------------------------------------------- page lists

// The pages one Add parsed, with the texts of range entries.
struct ChapterPageBuffer {
  int32_t count = 0;
  int16_t pages[kChapterBufferEntries] = {};
  WCHAR texts[kChapterBufferEntries][16] = {};
};

// 0 when the text holds only digits, "," and "-", else the message.
uint32_t CheckPageListCharacters(const std::u16string& text, bool alternative_message);
// Range elements of `text` (removed from it) appended to the buffer:
// expanded page by page, or (Parse...) kept as one entry with its text.
uint32_t ExpandPageRanges(std::u16string& text, ChapterPageBuffer& buffer, int32_t chapter_max);
uint32_t ParsePageRanges(std::u16string& text, ChapterPageBuffer& buffer, int32_t chapter_max);
// The single numbers of a text without ranges, appended without duplicates.
uint32_t ParsePageNumbers(const std::u16string& text, ChapterPageBuffer& buffer);
// The whole list (ranges kept for kind 3); the buffer is sorted.
uint32_t ParseChapterPageList(const std::u16string& text, uint8_t kind, int32_t chapter_max,
                              ChapterPageBuffer& buffer);
// Ascending order; range texts move with their pages; entries after the
// count are cleared.
void SortChapterPages(ChapterPageBuffer& buffer);
// The last page of a range text ("a-b" -> b, "a" -> a); `fallback` when the
// text holds no number.
int32_t ChapterRangeEnd(const WCHAR* text, int32_t fallback);

// ---------------------------------------------------------------- the list

// wdmChapterMax clamped to 0-511 and wdmChapterTrayMax to 0-8.
int32_t GetChapterMax(DriverContext* context);
int32_t GetChapterTrayMax(DriverContext* context);
// The record table of the context, made zero-filled on first use; null
// without state or memory.
ChapterRecord* GetChapterTable(DriverContext* context);
// The record at index, or null when the index is not below the count.
ChapterRecord* GetChapterRecord(DriverContext* context, int32_t index);
// wdmChapterNum, never above GetChapterMax.
int32_t GetChapterCount(DriverContext* context);
// The tray bit index of a stored tray value (0-31).
uint32_t GetChapterTrayIndex(DriverContext* context, int16_t tray);

// Ini transfer; `file` null means the settings ini. Loading answers the
// count; a record that is out of range or out of order ends the list.
int32_t LoadChapterRecords(DriverContext* context, const WCHAR* file, uint32_t flags);
void SaveChapterRecords(DriverContext* context, const WCHAR* file);

// Merges the sorted buffer into the list with the current kind, tray and
// print. A new entry that overlaps a range chapter, or a new range that
// overlaps another chapter (old or new), is refused with 12045. On any
// failure the list and the count are as before.
uint32_t MergeChapterPages(DriverContext* context, const ChapterPageBuffer& buffer);
// The Add command for the page-list text: check, parse, sort, merge.
uint32_t AddChapterPages(DriverContext* context, const std::u16string& text);
// Removes the record at `selected` (answers the row to select next).
int32_t DeleteSelectedChapter(DriverContext* context, int32_t selected);
void DeleteAllChapters(DriverContext* context);
// wdmChapterNum := the count before the last delete (the dialog's Cancel).
void RestoreChapterCountBeforeDelete(DriverContext* context);

void RecomputeChapterTrays(DriverContext* context);
void RecheckChapterTrays(DriverContext* context);
int32_t LoadChapterSettingsOnce(DriverContext* context);
// Forgets the loaded flag (the callbacks were loaded again) or all state.
void ResetChapterState(DriverContext* context);
void FreeChapterState(DriverContext* context);

/*
 * Keeps a context's chapter list: a table of records sorted by page, with the number in use held
 * in wdmChapterNum. Typed page lists go through a character check, range and number parsing, and
 * sorting into a page buffer, which is then merged into the table or refused as a whole with a
 * message. The same records are loaded from and saved to ini sections. Tray usage items are
 * derived from the table and rebuilt when it changes. Settings load once per context, with the
 * limits applied before the records, because each count is capped by those limits.
 */
#include "code64/common/store/chapters.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/ini_document.h"
#include "code64/common/store/installable_options.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"

namespace {

// Per-context state beside the record table.
struct ChapterState {
  // Written by both delete functions and read by RestoreChapterCountBeforeDelete.
  int32_t count_before_delete = 0;
  // Makes LoadChapterSettingsOnce return early; ResetChapterState clears it to force a new load.
  bool settings_loaded = false;
};

std::mutex g_state_lock;
std::map<DriverContext*, ChapterState>& States() {
  static std::map<DriverContext*, ChapterState> states;
  return states;
}

// Creates a default entry on first use. A std::map keeps references valid while other entries come
// and go, so the result stays usable after the lock is released, until FreeChapterState erases
// this context.
ChapterState& StateOf(DriverContext* context) {
  std::lock_guard guard(g_state_lock);
  return States()[context];
}

// Holds the distinct trays of kind 0 chapters, in order of first use; the array below does the
// same for range chapters.
constexpr ItemNumber kUseTrayItems[kChapterTrayMaxLimit] = {
    items::wdmChapterUseTray1, items::wdmChapterUseTray2, items::wdmChapterUseTray3, items::wdmChapterUseTray4,
    items::wdmChapterUseTray5, items::wdmChapterUseTray6, items::wdmChapterUseTray7, items::wdmChapterUseTray8};
constexpr ItemNumber kDesignTrayItems[kChapterTrayMaxLimit] = {
    items::wdmDesignUseTray1, items::wdmDesignUseTray2, items::wdmDesignUseTray3, items::wdmDesignUseTray4,
    items::wdmDesignUseTray5, items::wdmDesignUseTray6, items::wdmDesignUseTray7, items::wdmDesignUseTray8};

// A run of digits as a number, capped above the largest page so that long
// inputs cannot overflow; an empty run is 0.
int32_t DigitsValue(const std::u16string& text, size_t begin, size_t end) {
  int32_t value = 0;
  for (size_t i = begin; i < end && i < text.size(); ++i) {
    // Callers refuse every value below 1, so -1 for a non-digit and 0 for an empty run both end as
    // a bad element.
    if (text[i] < u'0' || text[i] > u'9') return -1;
    // The cap is one above the largest page, so an overlong number stays out of range and is
    // refused by the callers.
    value = std::min(value * 10 + (text[i] - u'0'), kChapterPageMax + 1);
  }
  return value;
}

// Cuts the text at 15 characters so that the slot is terminated in every case.
void SetText(WCHAR (&slot)[16], const char* ascii) {
  size_t i = 0;
  for (; ascii[i] != 0 && i + 1 < 16; ++i) slot[i] = static_cast<WCHAR>(ascii[i]);
  slot[i] = 0;
}

bool InBuffer(const ChapterPageBuffer& buffer, int32_t page) {
  for (int32_t i = 0; i < buffer.count; ++i)
    if (buffer.pages[i] == page) return true;
  return false;
}

// The range elements of the text, expanded or kept.
uint32_t ProcessRanges(std::u16string& text, ChapterPageBuffer& buffer, int32_t chapter_max, bool keep) {
  // Starts with the pages already in the buffer, so that expansion can skip duplicates without
  // searching the buffer for each page.
  std::bitset<kChapterPageMax + 1> seen;
  for (int32_t i = 0; i < buffer.count; ++i)
    if (buffer.pages[i] > 0 && buffer.pages[i] <= kChapterPageMax) seen.set(static_cast<size_t>(buffer.pages[i]));
  // Each pass takes the first remaining dash and erases its whole element. The loop therefore
  // ends, and what is left for ParsePageNumbers has no dashes.
  for (size_t dash = text.find(u'-'); dash != std::u16string::npos; dash = text.find(u'-')) {
    // Refuses a dash with nothing usable after it or at the very start, such as "-5", "5-", "5-,7"
    // and "1--3". The size test comes first so that text[dash + 1] exists.
    if (dash == 0 || dash + 1 >= text.size() || text[dash + 1] == u',' || text[dash + 1] == u'-')
      return kMsgChapterBadElement;
    const size_t comma_before = text.rfind(u',', dash);
    // Refuses a list that begins with a comma directly before the range, such as ",1-3".
    if (comma_before == 0) return kMsgChapterBadElement;
    // In "4,10-12,20" the dash is at 4, the commas are at 1 and 7, so the element runs from 2 up
    // to 7.
    const size_t start = comma_before == std::u16string::npos ? 0 : comma_before + 1;
    const size_t comma_after = text.find(u',', dash);
    const size_t end = comma_after == std::u16string::npos ? text.size() : comma_after;
    if (text.find(u'-', dash + 1) < end) return kMsgChapterBadElement;  // a chain such as 1-2-3
    int32_t low = DigitsValue(text, start, dash);
    int32_t high = DigitsValue(text, dash + 1, end);
    // "12-10" is taken as "10-12". After the swap the smaller end is in low, so one test against 0
    // catches a bad number on either side, including the empty start in "5,-7".
    if (high < low) std::swap(low, high);
    if (low <= 0 || high > kChapterPageMax) return kMsgChapterBadElement;
    if (keep) {
      // A kept range counts as one chapter however many pages it spans.
      if (buffer.count + 1 > chapter_max) return kMsgChapterTooMany;
      char ascii[16];
      // A range of one page, such as "5-5", is stored as the plain number "5".
      if (low == high) {
        std::snprintf(ascii, sizeof ascii, "%d", low);
      } else {
        std::snprintf(ascii, sizeof ascii, "%d-%d", low, high);
      }
      // Repeated or overlapping ranges are not looked for here; MergeChapterPages drops exact
      // repeats and refuses overlaps.
      buffer.pages[buffer.count] = static_cast<int16_t>(low);
      SetText(buffer.texts[buffer.count], ascii);
      ++buffer.count;
      seen.set(static_cast<size_t>(low));
    } else {
      for (int32_t page = low; page <= high; ++page) {
        // Overlapping input is harmless when expanding: "1-3,2-5" gives the pages 1 to 5 once
        // each, and skipped pages do not count towards the limit.
        if (seen.test(static_cast<size_t>(page))) continue;
        if (buffer.count + 1 > chapter_max) return kMsgChapterTooMany;
        buffer.pages[buffer.count] = static_cast<int16_t>(page);
        buffer.texts[buffer.count][0] = 0;
        ++buffer.count;
        seen.set(static_cast<size_t>(page));
      }
    }
    // The comma after the element goes with it: "4,10-12,20" becomes "4,20". For a last element
    // everything to the end is erased, and "4,10-12" leaves "4,", whose trailing comma
    // ParsePageNumbers accepts.
    text.erase(start, comma_after == std::u16string::npos ? std::u16string::npos : comma_after + 1 - start);
  }
  return 0;
}

ItemDescriptor* ChapterTrayDescriptor(DriverContext* context) {
  ItemDescriptor* descriptor = nullptr;
  GetItemValue(context, items::wdmChapterTray, &descriptor);
  return descriptor;
}

// Item reads and the table need both the state and the DEVMODE. The getters answer 0 or null
// without them.
bool HasFeatureState(DriverContext* context) {
  return context != nullptr && context->state != nullptr && context->devmode != nullptr;
}

// Joins name and number, so "wdmChapterPage" with 3 gives "wdmChapterPage3". Numbers in the ini
// start at 1, while table indexes start at 0.
void FormatKey(WCHAR* key, size_t capacity, const char* name, int32_t n) {
  char ascii[48];
  std::snprintf(ascii, sizeof ascii, "%s%d", name, n);
  size_t i = 0;
  for (; ascii[i] != 0 && i + 1 < capacity; ++i) key[i] = static_cast<WCHAR>(ascii[i]);
  key[i] = 0;
}

// Changes only the document in memory; nothing reaches the disk until its Save is called.
void WriteIniNumber(IniDocument& ini, const WCHAR* section, const char* name, int32_t n, int32_t value) {
  WCHAR key[48];
  FormatKey(key, 48, name, n);
  char ascii[16];
  std::snprintf(ascii, sizeof ascii, "%d", value);
  WCHAR text[16];
  size_t i = 0;
  // No bounds test is needed: the longest 32-bit number, "-2147483648", has 11 characters.
  for (; ascii[i] != 0; ++i) text[i] = static_cast<WCHAR>(ascii[i]);
  text[i] = 0;
  ini.Write(section, key, text);
}

// A missing key reads as 0, which is no valid page and so ends the list when records are loaded.
int32_t ReadIniNumber(const WCHAR* section, const char* name, int32_t n, const WCHAR* file) {
  WCHAR key[48];
  FormatKey(key, 48, name, n);
  return static_cast<int32_t>(ReadIniInt(section, key, 0, file));
}

const WCHAR* IniFileOrSettings(DriverContext* context, const WCHAR* file) {
  return file != nullptr ? file : GetSettingsIniPath(context);
}

// Reads wdmChapterMax and wdmChapterTrayMax from the settings ini. They
// come from an everyone-writable file: they are kept within what the page
// buffer and the tray-usage items hold, and the count within the list.
void ApplyChapterLimits(DriverContext* context) {
  LoadChapterLimits(context);
  SetItemValue(context, items::wdmChapterMax, static_cast<ItemValue>(GetChapterMax(context)));
  SetItemValue(context, items::wdmChapterTrayMax, static_cast<ItemValue>(GetChapterTrayMax(context)));
  // Must follow the write of wdmChapterMax, because GetChapterCount caps the count by that item.
  const int32_t count = GetChapterCount(context);
  SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(count));
  // A lower limit shortens the list: what lies beyond it is dropped.
  if (ChapterRecord* table = GetChapterTable(context); table != nullptr)
    std::fill(table + count, table + kChapterTableRecords, ChapterRecord{});
}

}  // namespace

// ---------------------------------------------------------------- page lists

uint32_t CheckPageListCharacters(const std::u16string& text, bool alternative_message) {
  for (char16_t c : text) {
    if ((c >= u'0' && c <= u'9') || c == u',' || c == u'-') continue;
    return alternative_message ? kMsgChapterBadCharacterAlt : kMsgChapterBadCharacter;
  }
  return 0;
}

// Turns "1-3" into three entries without text, one for each page.
uint32_t ExpandPageRanges(std::u16string& text, ChapterPageBuffer& buffer, int32_t chapter_max) {
  return ProcessRanges(text, buffer, chapter_max, false);
}

// Turns "1-3" into a single entry with page 1 and the text "1-3".
uint32_t ParsePageRanges(std::u16string& text, ChapterPageBuffer& buffer, int32_t chapter_max) {
  return ProcessRanges(text, buffer, chapter_max, true);
}

// Expects the ranges to be gone already: a dash left in an element makes DigitsValue return -1,
// which is refused.
uint32_t ParsePageNumbers(const std::u16string& text, ChapterPageBuffer& buffer) {
  size_t start = 0;
  while (start < text.size()) {
    // Guards the fixed arrays: a full buffer ends the reading without a message. The limit on
    // chapters itself is tested in MergeChapterPages.
    if (buffer.count >= kChapterBufferEntries) return 0;
    const size_t comma = text.find(u',', start);
    const size_t end = comma == std::u16string::npos ? text.size() : comma;
    const int32_t page = DigitsValue(text, start, end);
    // An empty element, as in "3,,5", has the value 0 and is refused here.
    if (page < 1 || page > kChapterPageMax) return kMsgChapterBadElement;
    // A number equal to the first page of a kept range is dropped as well, so "5-8,5" leaves just
    // the range.
    if (!InBuffer(buffer, page)) {
      buffer.pages[buffer.count] = static_cast<int16_t>(page);
      char ascii[16];
      std::snprintf(ascii, sizeof ascii, "%d", page);
      SetText(buffer.texts[buffer.count], ascii);
      ++buffer.count;
    }
    if (comma == std::u16string::npos) break;
    start = comma + 1;  // a "," at the very end ends the loop here
  }
  return 0;
}

// Ranges are taken out first, then the single numbers, all on a copy so that the caller's text
// stays whole. For an expanding kind, "7,1-3,2" first yields 1, 2, 3 and leaves "7,2"; 7 is added,
// 2 is a duplicate, and sorting gives 1, 2, 3, 7. On a message the buffer may be partly filled and
// must not be merged.
uint32_t ParseChapterPageList(const std::u16string& text, uint8_t kind, int32_t chapter_max,
                              ChapterPageBuffer& buffer) {
  std::u16string rest = text;
  const int32_t limit = std::clamp(chapter_max, 0, kChapterMaxLimit);
  uint32_t message = kind == kChapterKindRange ? ParsePageRanges(rest, buffer, limit)
                                               : ExpandPageRanges(rest, buffer, limit);
  if (message == 0) message = ParsePageNumbers(rest, buffer);
  // MergeChapterPages walks the buffer as a sorted list, so this step cannot be left out.
  if (message == 0 && buffer.count > 0) SortChapterPages(buffer);
  return message;
}

void SortChapterPages(ChapterPageBuffer& buffer) {
  const int32_t count = std::clamp(buffer.count, 0, kChapterBufferEntries);
  if (count > 1) {
    // A Shell sort: with 7 entries the gaps are 3 and 1. Page and text are swapped together, since
    // the text belongs to the page at the same index.
    for (int32_t gap = count / 2; gap > 0; gap /= 2) {
      for (int32_t i = gap; i < count; ++i) {
        for (int32_t j = i; j >= gap && buffer.pages[j] < buffer.pages[j - gap]; j -= gap) {
          std::swap(buffer.pages[j], buffer.pages[j - gap]);
          std::swap(buffer.texts[j], buffer.texts[j - gap]);
        }
      }
    }
  }
  // Entries behind the count are blanked so that no leftovers remain in the unused part.
  for (int32_t i = count; i < kChapterBufferEntries; ++i) {
    buffer.pages[i] = 0;
    buffer.texts[i][0] = 0;
  }
}

// Gives the last page of a range text: "10-12" gives 12 and "10" gives 10. Null, empty or
// unreadable text and "10-" give the fallback, for which callers pass the first page, making it a
// one-page range.
int32_t ChapterRangeEnd(const WCHAR* text, int32_t fallback) {
  if (text == nullptr) return fallback;
  // The search stops after 16 characters, the size of a text slot, even if no terminator is found.
  std::u16string value(text, std::find(text, text + 16, WCHAR{0}));
  const size_t dash = value.find(u'-');
  const size_t begin = dash == std::u16string::npos ? 0 : dash + 1;
  if (begin >= value.size()) return fallback;
  const int32_t end = DigitsValue(value, begin, value.size());
  return end <= 0 ? fallback : end;
}

// ---------------------------------------------------------------- the list

int32_t GetChapterMax(DriverContext* context) {
  if (!HasFeatureState(context)) return 0;
  // The cap is applied before the cast, so a huge item value cannot turn into a negative limit.
  return static_cast<int32_t>(std::min<ItemValue>(GetItemValue(context, items::wdmChapterMax), kChapterMaxLimit));
}

int32_t GetChapterTrayMax(DriverContext* context) {
  if (!HasFeatureState(context)) return 0;
  return static_cast<int32_t>(
      std::min<ItemValue>(GetItemValue(context, items::wdmChapterTrayMax), kChapterTrayMaxLimit));
}

ChapterRecord* GetChapterTable(DriverContext* context) {
  if (!HasFeatureState(context)) return nullptr;
  SheetEngineState& engine = context->state->engine;
  // Created on first use and zero-filled, which makes every record empty. If the allocation fails
  // the result is null, and the next call tries again; callers have to test for null.
  if (engine.chapter_table == nullptr) {
    // Room for the largest list whatever wdmChapterMax becomes later: the
    // limit is read from the settings ini after the first use.
    engine.chapter_table = static_cast<uint8_t*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ChapterRecord) * (kChapterTableRecords + 1)));
  }
  return reinterpret_cast<ChapterRecord*>(engine.chapter_table);
}

int32_t GetChapterCount(DriverContext* context) {
  if (!HasFeatureState(context)) return 0;
  // Capped by the current maximum, whatever the item holds, so that loops up to the count stay
  // inside the table.
  return static_cast<int32_t>(
      std::min<ItemValue>(GetItemValue(context, items::wdmChapterNum), static_cast<ItemValue>(GetChapterMax(context))));
}

ChapterRecord* GetChapterRecord(DriverContext* context, int32_t index) {
  // Accepts any index, including the -1 that stands for no selected row.
  if (index < 0 || index >= GetChapterCount(context)) return nullptr;
  ChapterRecord* table = GetChapterTable(context);
  return table == nullptr ? nullptr : &table[index];
}

uint32_t GetChapterTrayIndex(DriverContext* context, int16_t tray) {
  ItemDescriptor* descriptor = ChapterTrayDescriptor(context);
  // The cast through uint16_t keeps a negative tray from being sign-extended: -1 is looked up as
  // 65535.
  const ItemValue ui_value =
      descriptor != nullptr ? MapItemValue(context, descriptor, static_cast<ItemValue>(static_cast<uint16_t>(tray)))
                            : static_cast<ItemValue>(static_cast<uint16_t>(tray));
  // Callers shift 1u by this index, which is defined only for 0 to 31.
  return GetTrayIndex(static_cast<uint16_t>(ui_value)) % 32u;
}

// Returns the number of records accepted. wdmChapterNum must already hold the expected count,
// since it decides how many records are read.
int32_t LoadChapterRecords(DriverContext* context, const WCHAR* file, uint32_t flags) {
  ChapterRecord* table = GetChapterTable(context);
  const int32_t count = GetChapterCount(context);
  if (table == nullptr) return 0;
  if (count == 0) {
    // An empty list: nothing is read, and no old record stays behind it.
    std::fill(table, table + kChapterTableRecords, ChapterRecord{});
    return 0;
  }
  const WCHAR* ini = IniFileOrSettings(context, file);
  const WCHAR* section =
      (flags & kChapterLoadLanguageSection) != 0 ? GetLanguageSectionAlias(context) : GetPrinterSectionName(context);
  if (ini == nullptr || section == nullptr) return 0;
  const int32_t chapter_max = GetChapterMax(context);
  // The file is outside input: a record out of range, or not above the one
  // before it, ends the list there so that the list stays sorted and gapless.
  int32_t loaded = 0;
  // Once set, the remaining rows are written as empty records. With count 4 and pages 3, 8, 8, 10,
  // the third is not above the second, so two records load and page 10 is not read.
  bool ended = false;
  for (int32_t i = 0; i < chapter_max; ++i) {
    ChapterRecord record{};
    if (!ended && i < count) {
      const int32_t n = i + 1;
      const int32_t page = ReadIniNumber(section, "wdmChapterPage", n, ini);
      const int32_t kind = ReadIniNumber(section, "wdmChapterKind", n, ini);
      const int32_t tray = ReadIniNumber(section, "wdmChapterTray", n, ini);
      const int32_t print = ReadIniNumber(section, "wdmChapterPrint", n, ini);
      // The values are tested as 32-bit numbers before they are narrowed, so none can wrap into
      // range. Row i - 1 already holds the record just read, not an old one.
      const bool valid = page >= 1 && page <= kChapterPageMax && kind >= 0 && kind <= 3 && print >= 0 &&
                         print <= 2 && tray >= INT16_MIN && tray <= INT16_MAX &&
                         (i == 0 || page > table[i - 1].page);
      if (valid) {
        record.page = static_cast<int16_t>(page);
        record.kind = static_cast<uint8_t>(kind);
        record.tray = static_cast<int16_t>(tray);
        record.print = static_cast<uint8_t>(print);
        WCHAR key[48];
        FormatKey(key, 48, "wdmChapterPageRange", n);
        ReadIniString(section, key, u"", record.range_text, 16, ini);
        record.range_text[15] = 0;
        ++loaded;
      } else {
        ended = true;
      }
    }
    // Every row up to the maximum is written, so old records are overwritten even behind the new
    // list.
    table[i] = record;
  }
  std::fill(table + std::max(chapter_max, 0), table + kChapterTableRecords, ChapterRecord{});
  // Brings the item in line when the file held fewer usable records than it promised.
  if (loaded != count) SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(loaded));
  return loaded;
}

void SaveChapterRecords(DriverContext* context, const WCHAR* file) {
  ChapterRecord* table = GetChapterTable(context);
  if (table == nullptr) return;
  const WCHAR* ini = IniFileOrSettings(context, file);
  const WCHAR* section = GetPrinterSectionName(context);
  if (ini == nullptr || section == nullptr) return;
  const int32_t count = GetChapterCount(context);
  const int32_t chapter_max = GetChapterMax(context);
  // Up to five keys for each of hundreds of records: they are taken into
  // the file read once and written once.
  IniDocument file_text;
  // If the file cannot be loaded, nothing is saved at the end; saving would replace it with a text
  // that holds only these keys.
  const bool loaded = file_text.Load(ini);
  // The records in use and the empty record after them.
  for (int32_t i = 0; i <= count && i < chapter_max; ++i) {
    const ChapterRecord& record = table[i];
    const int32_t n = i + 1;
    WriteIniNumber(file_text, section, "wdmChapterPage", n, record.page);
    WriteIniNumber(file_text, section, "wdmChapterKind", n, record.kind);
    WriteIniNumber(file_text, section, "wdmChapterTray", n, record.tray);
    WriteIniNumber(file_text, section, "wdmChapterPrint", n, record.print);
    WCHAR key[48];
    FormatKey(key, 48, "wdmChapterPageRange", n);
    WCHAR text[16] = {};
    // Copies 15 of the 16 characters into a zeroed buffer, so the text is terminated whatever the
    // record holds.
    std::copy(record.range_text, record.range_text + 15, text);
    file_text.Write(section, key, text);
    if (record.page == 0) {
      // An empty record within the counted part ends the list, and the count is set to the rows
      // before it.
      SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(i));
      break;
    }
  }
  if (loaded) file_text.Save(ini);
}

// Merges a sorted buffer into the sorted table and returns 0 or a message. All new entries get the
// kind, tray and print setting currently in the chapter items. The table is rewritten in place, so
// each refusal after the copy below goes through fail, which puts the old records back; items are
// written only once all tests have passed.
uint32_t MergeChapterPages(DriverContext* context, const ChapterPageBuffer& buffer) {
  ChapterRecord* table = GetChapterTable(context);
  if (table == nullptr) return 0;
  const auto kind = static_cast<uint8_t>(GetItemValue(context, items::wdmChapterKind));
  const auto tray = static_cast<int16_t>(GetItemValue(context, items::wdmChapterTray));
  const auto print = static_cast<uint8_t>(GetItemValue(context, items::wdmChapterPrint));
  const int32_t chapter_max = GetChapterMax(context);
  const int32_t old_count = GetChapterCount(context);
  const bool printed_cover = GetItemValue(context, items::tdmFuncSelectCover) != 0 &&
                             GetItemValue(context, items::tdmCoverType) != 1;
  const int32_t new_count = std::clamp(buffer.count, 0, kChapterBufferEntries);
  // The kind and print setting come from the DEVMODE: a value no chapter
  // can have adds nothing.
  if (kind > kChapterKindRange || print > 2) return 0;

  // The merge reads from this copy while it writes the table; reading the table itself would meet
  // rows already overwritten.
  std::vector<ChapterRecord> old(table, table + kChapterTableRecords);
  auto fail = [&](uint32_t message) {
    std::copy(old.begin(), old.end(), table);
    return message;
  };

  // New range entries must not overlap each other. The buffer is sorted by
  // first page, so an entry overlaps an earlier one when it starts at or
  // before the last page the earlier ones cover; an entry repeated exactly
  // is only a duplicate, which the merge drops. (Two different entries
  // between a repeated pair share its first page and are refused already.)
  std::vector<bool> overlaps_new(static_cast<size_t>(new_count), false);
  if (kind == kChapterKindRange) {
    // The furthest page covered so far, not just the end of the previous entry: after 1-10 and 2-3
    // it is still 10, so 5-6 is found to overlap.
    int32_t covered_to = 0;
    for (int32_t j = 0; j < new_count; ++j) {
      const int32_t start = buffer.pages[j];
      const int32_t end = ChapterRangeEnd(buffer.texts[j], start);
      const bool repeated = j > 0 && start == buffer.pages[j - 1] && end == ChapterRangeEnd(buffer.texts[j - 1], start);
      overlaps_new[static_cast<size_t>(j)] = j > 0 && !repeated && start <= covered_to;
      covered_to = std::max(covered_to, end);
    }
  }

  // A new entry overlapping any range chapter of the old list (or, as a
  // range, covering any old chapter) is refused, and so is a range entry
  // overlapping an earlier new one.
  auto check_entry = [&](int32_t j) -> uint32_t {
    const int32_t start = buffer.pages[j];
    const int32_t end = kind == kChapterKindRange ? ChapterRangeEnd(buffer.texts[j], start) : start;
    if (overlaps_new[static_cast<size_t>(j)]) return kMsgChapterOverlap;
    for (int32_t i = 0; i < old_count; ++i) {
      const ChapterRecord& record = old[static_cast<size_t>(i)];
      if (record.kind == kChapterKindRange) {
        const int32_t r = record.page;
        const int32_t q = ChapterRangeEnd(record.range_text, r);
        // For an old range 5-8, the first test catches 7-10, the second 3-6 and the third 4-9,
        // which encloses it.
        if ((start >= r && start <= q) || (end >= r && end <= q) || (start < r && end > q)) return kMsgChapterOverlap;
      } else if (kind == kChapterKindRange && record.page >= start && record.page <= end) {
        // A range may not cover an old single-page chapter either: 3-6 is refused while page 5 has
        // one.
        return kMsgChapterOverlap;
      }
    }
    if (kind == kChapterKindRange && printed_cover && start == 1) return kMsgChapterRangeOnCover;
    return 0;
  };

  int32_t out = 0;
  int32_t i = 0;
  int32_t j = 0;
  // The last new entry that was checked. An entry can wait for several rounds while lower old
  // records are copied, and this keeps it from being compared with the whole old list each time.
  int32_t checked = -1;
  // Takes the lower page from either list. Old pages 2, 5, 9 and new pages 5, 7 give 2, 5, 7, 9,
  // where 5 is the new record and the old one is dropped.
  while (i < old_count || j < new_count) {
    if (out >= chapter_max) return fail(kMsgChapterTooMany);
    if (j < new_count && checked < j) {
      if (const uint32_t message = check_entry(j); message != 0) return fail(message);
      checked = j;
    }
    // The page was just written, so this entry is a duplicate and is skipped.
    if (j < new_count && out > 0 && table[out - 1].page == buffer.pages[j]) {
      ++j;
      continue;
    }
    if (i < old_count && (j >= new_count || old[static_cast<size_t>(i)].page < buffer.pages[j])) {
      table[out++] = old[static_cast<size_t>(i++)];
      continue;
    }
    ChapterRecord record{};
    record.page = buffer.pages[j];
    record.kind = kind;
    // Other kinds keep tray and print at 0, and the tray count further down leaves them out.
    if (kind == 0 || kind == kChapterKindRange) {
      record.tray = tray;
      record.print = print;
    }
    // The record was zeroed, so the sixteenth character stays as terminator.
    if (kind == kChapterKindRange) std::copy(buffer.texts[j], buffer.texts[j] + 15, record.range_text);
    if (i < old_count && old[static_cast<size_t>(i)].page == record.page) ++i;  // replaced
    table[out++] = record;
    ++j;
  }
  for (int32_t k = out; k < kChapterTableRecords; ++k) table[k] = ChapterRecord{};

  // Trays of the merged list: distinct trays stay within wdmChapterTrayMax,
  // and no tray serves both print settings 1 and 2.
  const int32_t tray_max = GetChapterTrayMax(context);
  // One bit for each tray index: set0 for kind 0 and set3 for range chapters.
  uint32_t set0 = 0;
  uint32_t set3 = 0;
  int32_t distinct = 0;
  int32_t count0 = 0;
  int32_t count3 = 0;
  int16_t use0[kChapterTrayMaxLimit] = {};
  int16_t use3[kChapterTrayMaxLimit] = {};
  for (int32_t k = 0; k < out; ++k) {
    const ChapterRecord& record = table[k];
    if (record.kind != 0 && record.kind != kChapterKindRange) continue;
    const uint32_t bit = 1u << GetChapterTrayIndex(context, record.tray);
    // Must run before the bit is set. A tray used by both kinds counts once: tray A in kind 0, A
    // again in a range and then B make two distinct trays.
    if (((set0 | set3) & bit) == 0) ++distinct;
    uint32_t& set = record.kind == 0 ? set0 : set3;
    if ((set & bit) != 0) continue;
    set |= bit;
    // This test also protects the slot arrays. Neither kind can have more trays than there are
    // distinct ones, and tray_max is at most kChapterTrayMaxLimit, so the write below stays
    // inside.
    if (distinct > tray_max) return fail(kMsgChapterTooManyTrays);
    int32_t& used = record.kind == 0 ? count0 : count3;
    int16_t* slots = record.kind == 0 ? use0 : use3;
    slots[used++] = record.tray;
  }
  for (int32_t k = 0; k < out; ++k) {
    if (table[k].print != 2) continue;
    for (int32_t m = 0; m < out; ++m)
      if (table[m].print == 1 && table[m].tray == table[k].tray) return fail(kMsgChapterPrintConflict);
  }
  // From here nothing can be refused, so a failed merge leaves the items unchanged.
  for (int32_t k = 0; k < count0; ++k) SetItemValue(context, kUseTrayItems[k], static_cast<uint16_t>(use0[k]));
  for (int32_t k = 0; k < count3; ++k) SetItemValue(context, kDesignTrayItems[k], static_cast<uint16_t>(use3[k]));
  if (count0 > 0) SetItemValue(context, items::wdmChapterTrayNum, static_cast<ItemValue>(count0));
  if (count3 > 0) SetItemValue(context, items::wdmDesignTrayNum, static_cast<ItemValue>(count3));
  SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(out));
  return 0;
}

uint32_t AddChapterPages(DriverContext* context, const std::u16string& text) {
  if (GetChapterTable(context) == nullptr) return 0;
  // Longer input is cut to 512 characters before it is checked, so the rest is neither tested nor
  // used.
  std::u16string page_text = text.substr(0, 512);
  // Runs before the parsing so that a foreign character gets its own message and not the one for a
  // bad element.
  if (const uint32_t message = CheckPageListCharacters(page_text, HasModelFeature(9) != 0); message != 0)
    return message;
  auto buffer = std::make_unique<ChapterPageBuffer>();
  const auto kind = static_cast<uint8_t>(GetItemValue(context, items::wdmChapterKind));
  if (const uint32_t message = ParseChapterPageList(page_text, kind, GetChapterMax(context), *buffer); message != 0)
    return message;
  // Empty text ends here with no message and no change.
  if (buffer->count == 0) return 0;
  return MergeChapterPages(context, *buffer);
}

// Returns the row to select next. An index outside the permitted length is handed back unchanged
// and nothing is deleted.
int32_t DeleteSelectedChapter(DriverContext* context, int32_t selected) {
  ChapterRecord* table = GetChapterTable(context);
  const int32_t chapter_max = GetChapterMax(context);
  if (table == nullptr || selected < 0 || selected >= chapter_max) return selected;
  const int32_t old_count = GetChapterCount(context);
  std::copy(table + selected + 1, table + chapter_max, table + selected);
  // The shift leaves the last row doubled, so it is emptied.
  table[chapter_max - 1] = ChapterRecord{};
  // The new count comes from the table itself: the first row with page 0 is the end of the list.
  int32_t first_empty = 0;
  while (first_empty < chapter_max && table[first_empty].page != 0) ++first_empty;
  StateOf(context).count_before_delete = old_count;
  SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(first_empty));
  // Deleting row 2 of three chapters leaves two, so row 1 is returned. Deleting row 0 returns 0
  // again, which is now the next chapter or, in an empty list, no chapter.
  return selected == first_empty && first_empty > 0 ? first_empty - 1 : selected;
}

void DeleteAllChapters(DriverContext* context) {
  ChapterRecord* table = GetChapterTable(context);
  if (table == nullptr) return;
  const int32_t old_count = GetChapterCount(context);
  // Clears the whole table and not just the counted rows, so nothing can reappear when the count
  // changes later.
  std::fill(table, table + kChapterTableRecords, ChapterRecord{});
  StateOf(context).count_before_delete = old_count;
  SetItemValue(context, items::wdmChapterNum, 0);
}

void RestoreChapterCountBeforeDelete(DriverContext* context) {
  if (!HasFeatureState(context)) return;
  SetItemValue(context, items::wdmChapterNum, static_cast<ItemValue>(StateOf(context).count_before_delete));
}

void RecomputeChapterTrays(DriverContext* context) {
  ChapterRecord* table = GetChapterTable(context);
  if (table == nullptr) return;
  uint32_t set0 = 0;
  uint32_t set3 = 0;
  int32_t count0 = 0;
  int32_t count3 = 0;
  // Goes by the first empty record and not by wdmChapterNum, so the result follows the table's
  // actual contents.
  for (int32_t k = 0; k < kChapterTableRecords && table[k].page != 0; ++k) {
    const ChapterRecord& record = table[k];
    if (record.kind != 0 && record.kind != kChapterKindRange) continue;
    const uint32_t bit = 1u << GetChapterTrayIndex(context, record.tray);
    const bool first_kind = record.kind == 0;
    uint32_t& set = first_kind ? set0 : set3;
    // Trays are told apart by index, so two values that map to the same index take up one item,
    // the first one met.
    if ((set & bit) != 0) continue;
    set |= bit;
    int32_t& used = first_kind ? count0 : count3;
    // A ninth distinct tray is written over the first item of its kind.
    const ItemNumber* slots = first_kind ? kUseTrayItems : kDesignTrayItems;
    const ItemNumber item = slots[used % kChapterTrayMaxLimit];
    SetItemValue(context, item, static_cast<uint16_t>(record.tray));
    ++used;
  }
  // The number of items is reported, so it cannot exceed the eight that exist even if more trays
  // were met.
  SetItemValue(context, items::wdmChapterTrayNum, static_cast<ItemValue>(std::min(count0, kChapterTrayMaxLimit)));
  SetItemValue(context, items::wdmDesignTrayNum, static_cast<ItemValue>(std::min(count3, kChapterTrayMaxLimit)));
}

// Passes each record through the rules of the items wdmChapterTray and wdmChapterPrint: the
// record's value is put into the item, the item's actions run, and whatever the item then holds
// goes back into the record.
void RecheckChapterTrays(DriverContext* context) {
  ChapterRecord* table = GetChapterTable(context);
  if (table == nullptr) return;
  // Both items serve as scratch space in the loop, so the user's own choice is kept here and
  // written back at the end.
  const ItemValue saved_tray = GetItemValue(context, items::wdmChapterTray);
  const ItemValue saved_print = GetItemValue(context, items::wdmChapterPrint);
  const int32_t count = GetChapterCount(context);
  for (int32_t i = 0; i < count; ++i) {
    ChapterRecord& record = table[i];
    SetItemValue(context, items::wdmChapterTray, static_cast<uint16_t>(record.tray));
    RunItemActionsByNumber(context, items::wdmChapterTray);
    const auto tray = static_cast<int16_t>(GetItemValue(context, items::wdmChapterTray));
    if (tray != record.tray) {
      // When a tray was changed, the first usage item holding the old tray takes the new one. This
      // needs the old value, so record.tray is updated only afterwards.
      for (ItemNumber item : kUseTrayItems) {
        if (static_cast<int16_t>(GetItemValue(context, item)) != record.tray) continue;
        SetItemValue(context, item, static_cast<uint16_t>(tray));
        break;
      }
      record.tray = tray;
    }
    SetItemValue(context, items::wdmChapterPrint, record.print);
    RunItemActionsByNumber(context, items::wdmChapterPrint);
    // Capped at 2 before narrowing, because LoadChapterRecords and MergeChapterPages accept no
    // higher print setting.
    record.print = static_cast<uint8_t>(std::min<ItemValue>(GetItemValue(context, items::wdmChapterPrint), 2));
  }
  SetItemValue(context, items::wdmChapterTray, saved_tray);
  SetItemValue(context, items::wdmChapterPrint, saved_print);
}

// Answers 1 when the settings are already loaded, otherwise the result of the load, or 0 without
// state or DEVMODE.
int32_t LoadChapterSettingsOnce(DriverContext* context) {
  if (!HasFeatureState(context)) return 0;
  if (StateOf(context).settings_loaded) return 1;
  // The limits are read before the records as well, so that the records
  // load within the list's real length.
  ApplyChapterLimits(context);
  // ChapterEventHook answers the loaded event for class 3 and this pass by reading the records.
  const int32_t result = LoadPrinterDataClass(context->printer, context, 3, kLoadPassChapter);
  // Whatever the load put into the count and limit items is capped again and rows behind the count
  // are cleared, before the recheck walks the list.
  ApplyChapterLimits(context);
  RecheckChapterTrays(context);
  StateOf(context).settings_loaded = true;
  return result;
}

// Leaves the remembered count and the table alone, and does not create an entry for a context that
// has none.
void ResetChapterState(DriverContext* context) {
  std::lock_guard guard(g_state_lock);
  auto found = States().find(context);
  if (found != States().end()) found->second.settings_loaded = false;
}

// After this, references obtained from StateOf for the context are no longer valid. A later
// StateOf call for the same address starts from defaults.
void FreeChapterState(DriverContext* context) {
  std::lock_guard guard(g_state_lock);
  States().erase(context);
}

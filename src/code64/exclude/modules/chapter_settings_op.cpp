#include "code64/exclude/modules/chapter_settings_op.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "code64/common/core/api_session.h"
#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/colour_profiles.h"
#include "item_numbers.h"

namespace {

// The chapter editor's list of chapters.
constexpr uint16_t kControlChapterList = 2800;

bool HasState(DriverContext* context) { return context != nullptr && context->state != nullptr; }

// A number carried in a pointer-width slot: its low 32 bits.
int32_t SlotNumber(intptr_t slot) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(slot))); }

// The keys of one chapter in the printer's section of the settings ini,
// for the chapter at index i (numbered i + 1 in the keys).
constexpr char16_t kPageKey[] = u"wdmChapterPage";
constexpr char16_t kTrayKey[] = u"wdmChapterTray";
constexpr char16_t kKindKey[] = u"wdmChapterKind";
constexpr char16_t kPrintKey[] = u"wdmChapterPrint";
constexpr char16_t kRangeKey[] = u"wdmChapterPageRange";

// The stored values of the chapter at `index` by kind: 1 page, 2 tray,
// 3 kind, 4 print (0 when absent).
int32_t ReadChapterIniValue(DriverContext* context, int32_t index, int kind) {
  static constexpr const char16_t* kKeys[] = {kPageKey, kTrayKey, kKindKey, kPrintKey};
  const WCHAR* section = GetPrinterSectionName(context);
  const WCHAR* ini = GetSettingsIniPath(context);
  if (kind < 1 || kind > 4 || section == nullptr || ini == nullptr) return 0;
  const std::u16string key = kKeys[kind - 1] + DecimalText(int64_t{index} + 1);
  return static_cast<int32_t>(ReadIniInt(section, key.c_str(), 0, ini));
}

// The page-range text of the chapter at `index` (kind 5), at most a
// record's text.
void ReadChapterIniText(DriverContext* context, int32_t index, WCHAR (&text)[kChapterPageTextChars]) {
  text[0] = 0;
  const WCHAR* section = GetPrinterSectionName(context);
  const WCHAR* ini = GetSettingsIniPath(context);
  if (section == nullptr || ini == nullptr) return;
  const std::u16string key = kRangeKey + DecimalText(int64_t{index} + 1);
  ReadIniString(section, key.c_str(), u"", text, kChapterPageTextChars, ini);
  text[kChapterPageTextChars - 1] = 0;
}

// Operation 1: the name of profile `index` into the caller's buffer.
int32_t CopyProfileName(DriverContext* context, int32_t index, WCHAR* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = 0;
  const DialogItem* control = GetProfileNameControl(context);
  if (control == nullptr) return 0;
  const ItemDescriptor* field = control->descriptor != nullptr
                                    ? control->descriptor
                                    : FindItemBySymbol(context, static_cast<uint16_t>(control->symbol_id));
  if (field == nullptr) return 0;
  LoadColorProfileEntry(context, index);
  const std::u16string name = GetItemTextByNumber(context, static_cast<ItemNumber>(field->item));
  // A name the buffer cannot hold whole is not handed out cut.
  if (name.size() >= static_cast<size_t>(capacity)) return 0;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  return 1;
}

// Operation 2: the page text of one page ("%d") or a range ("%d-%d") within
// a record's text; false when it does not fit.
bool FormatPageText(int32_t first, int32_t last, WCHAR (&text)[kChapterPageTextChars]) {
  char ascii[32];
  const int length = last == 0 || last == first ? std::snprintf(ascii, sizeof ascii, "%d", first)
                                                : std::snprintf(ascii, sizeof ascii, "%d-%d", first, last);
  if (length < 0 || length >= kChapterPageTextChars) return false;
  for (int i = 0; i <= length; ++i) text[i] = static_cast<WCHAR>(ascii[i]);
  return true;
}

int32_t AddPages(DriverContext* context, ChapterOpRecord& record) {
  PageDescriptor* page = FindDialogPage(context, kPageChapterEditor);
  if (page == nullptr) return 0;
  WCHAR texts[1][kChapterPageTextChars] = {};
  // Page 0 would end the page list before its only page: nothing to add
  // is a refusal, not a merge.
  if (SlotNumber(record.Val0) == 0 || !FormatPageText(SlotNumber(record.Val0), record.Val2, texts[0])) {
    record.Val3 = 1;
    return 1;
  }
  const int32_t pages[] = {SlotNumber(record.Val0), 0};
  record.Val3 = RebuildChapterList(context, page, pages, texts);
  return 1;
}

int32_t ReadEntry(DriverContext* context, ChapterOpRecord& record) {
  const int32_t index = SlotNumber(record.Val0);
  if (index < 0 || index >= GetChapterMax(context)) return 0;
  record.Val1 = ReadChapterIniValue(context, index, 1);
  record.Val2 = ReadChapterIniValue(context, index, 3);
  record.Val3 = ReadChapterIniValue(context, index, 2);
  record.Val4 = ReadChapterIniValue(context, index, 4);
  if (record.Val2 == kChapterKindRange) {
    WCHAR text[kChapterPageTextChars] = {};
    ReadChapterIniText(context, index, text);
    // The page after the '-' (the text's own page without one); the first
    // page when the text is empty.
    record.Val5 = ChapterRangeEnd(text, SlotNumber(record.Val1));
  }
  return 1;
}

bool SameChapter(const ChapterRecord& a, const ChapterRecord& b) {
  return a.page == b.page && a.kind == b.kind && a.tray == b.tray && a.print == b.print;
}

}  // namespace

int32_t ChapterSettingsOp(DriverContext* context, int32_t operation, ChapterOpRecord* record) {
  if (!HasState(context) || record == nullptr) return 0;
  switch (operation) {
    case kChapterOpProfileCount:
      record->Val0 = GetColorProfileCount(context);
      return 1;
    case kChapterOpProfileName:
      return CopyProfileName(context, SlotNumber(record->Val0), reinterpret_cast<WCHAR*>(record->Val1), record->Val2);
    case kChapterOpAddPages:
      return AddPages(context, *record);
    case kChapterOpDeleteEntry: {
      ApiSessionBlock* session = GetApiSession(context);
      if (session != nullptr) session->chapter_index = SlotNumber(record->Val0);
      record->Val1 = DeleteChapterEntryNoUi(context);
      return 1;
    }
    case kChapterOpClearList:
      record->Val0 = ClearChapterListNoUi(context);
      return 1;
    case kChapterOpReadEntry:
      return ReadEntry(context, *record);
    case kChapterOpCompareLists:
      record->Val2 = CompareChapterLists(context, reinterpret_cast<const ChapterRecord*>(record->Val0),
                                         reinterpret_cast<const ChapterRecord*>(record->Val1));
      return 1;
    default:
      return 0;
  }
}

int32_t RebuildChapterList(DriverContext* context, PageDescriptor* page, const int32_t* pages,
                           const WCHAR (*texts)[kChapterPageTextChars]) {
  if (page == nullptr || pages == nullptr || texts == nullptr || GetChapterTable(context) == nullptr) return 1;
  // A kind or print value no chapter can have would add nothing: a refusal
  // rather than a merge that did not happen.
  const ItemValue kind = GetItemValue(context, items::wdmChapterKind);
  if (kind > kChapterKindRange || GetItemValue(context, items::wdmChapterPrint) > 2) return 1;
  auto buffer = std::make_unique<ChapterPageBuffer>();
  for (int32_t i = 0; pages[i] != 0; ++i) {
    if (i >= kChapterBufferEntries) return 1;
    const int32_t start = pages[i];
    if (start < 1 || start > kChapterPageMax) return 1;
    std::copy_n(texts[i], kChapterPageTextChars - 1, buffer->texts[i]);
    buffer->texts[i][kChapterPageTextChars - 1] = 0;
    if (kind == kChapterKindRange) {
      const int32_t end = ChapterRangeEnd(buffer->texts[i], start);
      if (end < start || end > kChapterPageMax) return 1;
    }
    buffer->pages[i] = static_cast<int16_t>(start);
    buffer->count = i + 1;
  }
  SortChapterPages(*buffer);
  // The merge copies the old list back itself when it refuses.
  return MergeChapterPages(context, *buffer) == 0 ? 0 : 1;
}

int32_t DeleteChapterEntryNoUi(DriverContext* context) {
  const ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr) return 1;
  PageDescriptor* page = FindDialogPage(context, kPageChapterEditor);
  if (page == nullptr || FindDialogItem(context, page, kControlChapterList) == nullptr) return 1;
  if (GetChapterTable(context) == nullptr) return 1;
  const int32_t index = session->chapter_index;
  if (index < 0 || index >= GetChapterMax(context)) return 1;
  DeleteSelectedChapter(context, index);
  return 0;
}

int32_t ClearChapterListNoUi(DriverContext* context) {
  if (GetChapterTable(context) == nullptr) return 1;
  DeleteAllChapters(context);
  return 0;
}

int32_t CompareChapterLists(DriverContext* context, const ChapterRecord* a, const ChapterRecord* b) {
  if (a == nullptr || b == nullptr) return 1;
  // The record after the entries in use is compared too: it is empty in a
  // list of that length and holds an entry in a list that was longer.
  const int32_t compared = std::min(GetChapterCount(context) + 1, GetChapterMax(context) + 1);
  for (int32_t i = 0; i < compared; ++i) {
    if (!SameChapter(a[i], b[i])) return 1;
  }
  return 0;
}

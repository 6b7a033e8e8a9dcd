// The operation switch through which the driver settings API reads and
// changes the colour-profile list and the chapter list: each operation's
// slots, the refusals that leave the list as it was, and the bounds of the
// caller's numbers and buffers.
#include "code64/exclude/modules/chapter_settings_op.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/api_session.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/colour_profiles.h"
#include "dll_kind.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

class ChapterSettingsOpTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    kind_.emplace(DriverDllKind::kConstraint);
    SetUpModelPrinter(u"Chapter Op Printer");
    SetItemValue(context_, items::wdmChapterMax, 10);
    SetItemValue(context_, items::wdmChapterTrayMax, 8);
    SetItemValue(context_, items::wdmChapterKind, 0);
    SetItemValue(context_, items::wdmChapterTray, 0);
    SetItemValue(context_, items::wdmChapterPrint, 0);
    ASSERT_NE(GetChapterTable(context_), nullptr);
  }
  void TearDown() override {
    if (context_ != nullptr && context_->state != nullptr) context_->state->api_session = nullptr;
    ModelPrinterTest::TearDown();
    kind_.reset();
  }

  // Single-page chapters of kind 0, or a range chapter with its text.
  static ChapterRecord Page(int16_t page, int16_t tray = 0, uint8_t print = 0) { return {page, tray, 0, print, {}}; }
  static ChapterRecord Range(int16_t page, const char16_t* text) {
    ChapterRecord record{page, 0, kChapterKindRange, 0, {}};
    std::char_traits<char16_t>::copy(record.range_text, text, std::char_traits<char16_t>::length(text));
    return record;
  }
  void SetList(const std::vector<ChapterRecord>& records) {
    ChapterRecord* table = GetChapterTable(context_);
    std::fill(table, table + kChapterTableRecords, ChapterRecord{});
    std::copy(records.begin(), records.end(), table);
    SetItemValue(context_, items::wdmChapterNum, records.size());
  }
  // The whole table, to compare before and after byte for byte.
  std::vector<ChapterRecord> Table() {
    const ChapterRecord* table = GetChapterTable(context_);
    return {table, table + kChapterTableRecords};
  }
  static bool SameBytes(const std::vector<ChapterRecord>& a, const std::vector<ChapterRecord>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ChapterRecord)) == 0;
  }
  std::vector<int> Pages() {
    std::vector<int> pages;
    for (int32_t i = 0; const ChapterRecord* record = GetChapterRecord(context_, i); ++i) pages.push_back(record->page);
    return pages;
  }
  ItemValue Count() { return GetItemValue(context_, items::wdmChapterNum); }

  int32_t Op(int32_t operation, ChapterOpRecord& record) { return ChapterSettingsOp(context_, operation, &record); }
  // Operation 2 for a page or range; its Val3.
  int32_t AddPages(int32_t first, int32_t last) {
    ChapterOpRecord record{first, 0, last, -7, 0, 0};
    EXPECT_EQ(Op(kChapterOpAddPages, record), 1);
    return record.Val3;
  }

  void WriteChapterKey(const char16_t* name, int n, const char16_t* value) {
    const std::u16string key = name + std::u16string(1, static_cast<char16_t>(u'0' + n));
    WriteIniString(GetPrinterSectionName(context_), key.c_str(), value, GetSettingsIniPath(context_));
  }

  ApiSessionBlock session_{};

 private:
  std::optional<ScopedDllKind> kind_;
};

// Operation numbers outside 0-6 and a missing record or context are
// refused without touching anything.
TEST_F(ChapterSettingsOpTest, UnknownOperationsChangeNothing) {
  SetList({Page(2), Page(5)});
  const std::vector<ChapterRecord> before = Table();
  for (int32_t operation : {7, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(operation);
    ChapterOpRecord record{11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Op(operation, record), 0);
    EXPECT_EQ(record.Val0, 11);
    EXPECT_EQ(record.Val1, 12);
    EXPECT_EQ(record.Val3, 14);
    EXPECT_EQ(record.Val5, 16);
  }
  EXPECT_EQ(ChapterSettingsOp(context_, kChapterOpClearList, nullptr), 0);
  ChapterOpRecord record{};
  EXPECT_EQ(ChapterSettingsOp(nullptr, kChapterOpClearList, &record), 0);
  EXPECT_TRUE(SameBytes(Table(), before));
  EXPECT_EQ(Count(), 2u);
}

// Operation 2 merges a page or a range as the dialog's Add does; a refused
// merge reports 1 and leaves the list byte for byte.
TEST_F(ChapterSettingsOpTest, AddingPagesMergesOrRefusesWithTheListUnchanged) {
  EXPECT_EQ(AddPages(8, 0), 0);
  EXPECT_EQ(AddPages(3, 3), 0);
  EXPECT_EQ(Pages(), (std::vector<int>{3, 8}));

  SetItemValue(context_, items::wdmChapterKind, kChapterKindRange);
  EXPECT_EQ(AddPages(10, 20), 0);
  ASSERT_EQ(Pages(), (std::vector<int>{3, 8, 10}));
  EXPECT_EQ(std::u16string(GetChapterRecord(context_, 2)->range_text), u"10-20");

  const std::vector<ChapterRecord> before = Table();
  struct Case {
    int32_t first, last;
  } refused[] = {{15, 0}, {18, 25}, {5, 30}, {1, 9}};  // inside, across the end, covering, covering page 3 and 8
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << c.first << "-" << c.last);
    EXPECT_EQ(AddPages(c.first, c.last), 1);
    EXPECT_TRUE(SameBytes(Table(), before));
    EXPECT_EQ(Count(), 3u);
  }
}

// The page text takes 16 characters with its end: two 32-bit pages that
// do not fit are refused, and so are pages the list cannot hold, a range
// that runs backwards, and a kind no chapter has.
TEST_F(ChapterSettingsOpTest, PageNumbersAtTheEdgesAreRefusedWhole) {
  SetList({Page(4)});
  const std::vector<ChapterRecord> before = Table();
  struct Case {
    uint64_t kind;
    int32_t first, last;
    int32_t expected;
  } cases[] = {
      {kChapterKindRange, INT32_MIN, INT32_MAX, 1},  // "-2147483648-2147483647" does not fit
      {kChapterKindRange, INT32_MAX, INT32_MIN, 1},
      {0, INT32_MIN, INT32_MAX, 1},
      {0, INT32_MIN, 0, 1},
      {0, INT32_MAX, 0, 1},
      {0, 0, 0, 1},
      {0, -5, 0, 1},
      {0, 30001, 0, 1},
      {0, 65537, 0, 1},  // would be page 1 in a 16-bit record
      {kChapterKindRange, 20, 12, 1},
      {kChapterKindRange, 29000, 30001, 1},
      {kChapterKindRange, 20, INT32_MAX, 1},
      {4, 9, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << ": " << c.first << " " << c.last);
    SetItemValue(context_, items::wdmChapterKind, c.kind);
    EXPECT_EQ(AddPages(c.first, c.last), c.expected);
    EXPECT_TRUE(SameBytes(Table(), before));
  }
  SetItemValue(context_, items::wdmChapterKind, kChapterKindRange);
  EXPECT_EQ(AddPages(29990, 30000), 0);
  EXPECT_EQ(Pages(), (std::vector<int>{4, 29990}));
}

// Without the chapter editor page the lookup of operation 2 fails.
TEST_F(ChapterSettingsOpTest, AddingNeedsTheChapterEditorPage) {
  EXPECT_EQ(RebuildChapterList(context_, nullptr, std::vector<int32_t>{5, 0}.data(), nullptr), 1);
  EXPECT_TRUE(Pages().empty());
}

// Operation 3 deletes the entry at the index it stores in the session; an
// index past the entries in use keeps them and recounts them; an index
// outside the list's records, or no session at all, deletes nothing.
TEST_F(ChapterSettingsOpTest, DeletingFollowsTheSessionIndex) {
  const std::vector<ChapterRecord> list = {Page(2), Page(4), Page(6)};
  SetList(list);
  ChapterOpRecord record{1, -7, 0, 0, 0, 0};
  EXPECT_EQ(Op(kChapterOpDeleteEntry, record), 1);
  EXPECT_EQ(record.Val1, 1) << "no session";
  EXPECT_EQ(Pages(), (std::vector<int>{2, 4, 6}));

  context_->state->api_session = &session_;
  record = {1, -7, 0, 0, 0, 0};
  EXPECT_EQ(Op(kChapterOpDeleteEntry, record), 1);
  EXPECT_EQ(record.Val1, 0);
  EXPECT_EQ(session_.chapter_index, 1);
  EXPECT_EQ(Pages(), (std::vector<int>{2, 6}));

  SetList(list);
  SetItemValue(context_, items::wdmChapterNum, 1);  // a count below the records held
  record = {5, -7, 0, 0, 0, 0};
  EXPECT_EQ(Op(kChapterOpDeleteEntry, record), 1);
  EXPECT_EQ(record.Val1, 0);
  EXPECT_EQ(Count(), 3u) << "the count becomes the first empty record";
  EXPECT_EQ(Pages(), (std::vector<int>{2, 4, 6}));

  const std::vector<ChapterRecord> before = Table();
  for (int32_t index : {-1, 10, 11, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(index);
    record = {index, -7, 0, 0, 0, 0};
    EXPECT_EQ(Op(kChapterOpDeleteEntry, record), 1);
    EXPECT_EQ(record.Val1, 1);
    EXPECT_EQ(session_.chapter_index, index);
    EXPECT_TRUE(SameBytes(Table(), before));
    EXPECT_EQ(Count(), 3u);
  }
}

// Operation 4 empties the list; operation 6 then sees the difference.
TEST_F(ChapterSettingsOpTest, ClearingEmptiesTheListAndTheComparisonSeesIt) {
  SetList({Page(2), Page(4)});
  const std::vector<ChapterRecord> saved = Table();
  ChapterOpRecord record{-7, 0, 0, 0, 0, 0};
  EXPECT_EQ(Op(kChapterOpClearList, record), 1);
  EXPECT_EQ(record.Val0, 0);
  EXPECT_EQ(Count(), 0u);
  EXPECT_TRUE(SameBytes(Table(), std::vector<ChapterRecord>(kChapterTableRecords)));
  EXPECT_EQ(CompareChapterLists(context_, saved.data(), GetChapterTable(context_)), 1);
}

// Operation 6 compares page, kind, tray and print of the entries in use
// and of the record after them, never the page-range texts.
TEST_F(ChapterSettingsOpTest, ComparingListsLooksAtTheEntriesNotTheirTexts) {
  const std::vector<ChapterRecord> base = {Page(2, 1, 1), Range(5, u"5-9"), Page(12)};
  struct Case {
    const char* what;
    std::vector<ChapterRecord> other;
    int32_t expected;
  } cases[] = {
      {"same", base, 0},
      {"text only", {Page(2, 1, 1), Range(5, u"5-7"), Page(12)}, 0},
      {"page", {Page(3, 1, 1), Range(5, u"5-9"), Page(12)}, 1},
      {"tray", {Page(2, 2, 1), Range(5, u"5-9"), Page(12)}, 1},
      {"print", {Page(2, 1, 2), Range(5, u"5-9"), Page(12)}, 1},
      {"kind", {Page(2, 1, 1), Page(5), Page(12)}, 1},
      {"last entry deleted", {Page(2, 1, 1), Range(5, u"5-9")}, 1},
  };
  SetList(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ChapterRecord> other(kChapterTableRecords);
    std::copy(c.other.begin(), c.other.end(), other.begin());
    std::vector<ChapterRecord> current = Table();
    ChapterOpRecord record{reinterpret_cast<intptr_t>(other.data()), reinterpret_cast<intptr_t>(current.data()), -7,
                           0, 0, 0};
    EXPECT_EQ(Op(kChapterOpCompareLists, record), 1);
    EXPECT_EQ(record.Val2, c.expected);
  }
  ChapterOpRecord missing{0, reinterpret_cast<intptr_t>(GetChapterTable(context_)), -7, 0, 0, 0};
  EXPECT_EQ(Op(kChapterOpCompareLists, missing), 1);
  EXPECT_EQ(missing.Val2, 1);
}

// Operation 5 reads a chapter as the settings ini holds it.
TEST_F(ChapterSettingsOpTest, ReadingAChapterTakesTheIniValues) {
  WriteChapterKey(u"wdmChapterPage", 1, u"7");
  WriteChapterKey(u"wdmChapterKind", 1, u"0");
  WriteChapterKey(u"wdmChapterTray", 1, u"261");
  WriteChapterKey(u"wdmChapterPrint", 1, u"2");
  ChapterOpRecord record{0, 0, 0, 0, 0, -7};
  EXPECT_EQ(Op(kChapterOpReadEntry, record), 1);
  EXPECT_EQ(record.Val1, 7);
  EXPECT_EQ(record.Val2, 0);
  EXPECT_EQ(record.Val3, 261);
  EXPECT_EQ(record.Val4, 2);
  EXPECT_EQ(record.Val5, -7) << "no range text read for kind 0";

  struct Case {
    const char16_t* text;
    int32_t last;
  } ranges[] = {{u"4-9", 9}, {u"4", 4}, {u"", 4}, {u"4-x", 4}};
  WriteChapterKey(u"wdmChapterPage", 2, u"4");
  WriteChapterKey(u"wdmChapterKind", 2, u"3");
  for (const Case& c : ranges) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    WriteChapterKey(u"wdmChapterPageRange", 2, c.text);
    record = {1, 0, 0, 0, 0, -7};
    EXPECT_EQ(Op(kChapterOpReadEntry, record), 1);
    EXPECT_EQ(record.Val2, 3);
    EXPECT_EQ(record.Val5, c.last);
  }
  for (int32_t index : {-1, 10, INT32_MAX}) {
    record = {index, -7, 0, 0, 0, 0};
    EXPECT_EQ(Op(kChapterOpReadEntry, record), 0) << index;
    EXPECT_EQ(record.Val1, -7);
  }
}

// Operations 0 and 1 count the colour profiles and hand out a profile's
// name within the caller's capacity; a name that does not fit is not cut.
TEST_F(ChapterSettingsOpTest, ProfileNamesFitTheCallersBufferOrAreRefused) {
  ASSERT_EQ(AddColorProfile(context_, u"First", u"C:\\profiles\\first.qcm"), 0);
  ASSERT_EQ(AddColorProfile(context_, u"Second", u"C:\\profiles\\second.qcm"), 1);
  ChapterOpRecord count{-7, 0, 0, 0, 0, 0};
  EXPECT_EQ(Op(kChapterOpProfileCount, count), 1);
  EXPECT_EQ(count.Val0, 2);

  struct Case {
    int32_t index;
    int32_t capacity;
    int32_t expected;
    const char16_t* name;
  } cases[] = {
      {1, 64, 1, u"Second"}, {1, 7, 1, u"Second"}, {1, 6, 0, u""},  {5, 64, 1, u"First"},
      {0, 0, 0, nullptr},    {0, -1, 0, nullptr},  {-1, 64, 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " in " << c.capacity);
    std::u16string buffer(65, u'#');
    ChapterOpRecord record{c.index, reinterpret_cast<intptr_t>(buffer.data()), c.capacity, 0, 0, 0};
    EXPECT_EQ(Op(kChapterOpProfileName, record), c.expected);
    if (c.name != nullptr) {
      EXPECT_EQ(std::u16string(buffer.c_str()), c.name);
    } else {
      EXPECT_EQ(buffer, std::u16string(65, u'#')) << "nothing written";
    }
  }
  ChapterOpRecord no_buffer{0, 0, 64, 0, 0, 0};
  EXPECT_EQ(Op(kChapterOpProfileName, no_buffer), 0);
}

}  // namespace
}  // namespace tqdx::test

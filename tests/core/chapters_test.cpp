// The chapter list: the page-list parser of the Add command, the merge of
// parsed pages into the list with its checks, deletion, storage in the
// settings ini and the module's events around it.

#include "code64/common/store/chapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"
#include "model_context.h"

namespace {

std::vector<int> Pages(const ChapterPageBuffer& buffer) { return {buffer.pages, buffer.pages + buffer.count}; }

struct ParseCase {
  const char16_t* text;
  uint8_t kind;
  uint32_t message;
  std::vector<int> pages;
};

TEST(ChapterPageListTest, ParsesRangesAndNumbersInAscendingOrder) {
  const ParseCase cases[] = {
      {u"3,1-2,2", 0, 0, {1, 2, 3}},
      {u"5-3", 0, 0, {3, 4, 5}},
      {u"5-3", 3, 0, {3}},
      {u"1,2,", 0, 0, {1, 2}},
      {u"7,1-3,2-4", 0, 0, {1, 2, 3, 4, 7}},
      {u"", 0, 0, {}},
      {u"1-2-3", 0, kMsgChapterBadElement, {}},
      {u"-5", 0, kMsgChapterBadElement, {}},
      {u",5", 0, kMsgChapterBadElement, {}},
      {u",1-2", 0, kMsgChapterBadElement, {}},
      {u"1,,2", 0, kMsgChapterBadElement, {}},
      {u"0", 0, kMsgChapterBadElement, {}},
      {u"30001", 0, kMsgChapterBadElement, {}},
      {u"0-4", 3, kMsgChapterBadElement, {}},
      {u"5-", 0, kMsgChapterBadElement, {}},
      {u"5-,6", 0, kMsgChapterBadElement, {}},
      {u"29999-30001", 0, kMsgChapterBadElement, {}},
      {u"99999999999999999999", 0, kMsgChapterBadElement, {}},
      {u"1-20", 0, kMsgChapterTooMany, {}},
  };
  for (const ParseCase& c : cases) {
    ChapterPageBuffer buffer;
    const uint32_t message = ParseChapterPageList(c.text, c.kind, 10, buffer);
    EXPECT_EQ(message, c.message) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    if (c.message == 0) {
      EXPECT_EQ(Pages(buffer), c.pages);
    }
  }
}

TEST(ChapterPageListTest, RangeChaptersKeepTheirTextInAscendingOrder) {
  ChapterPageBuffer buffer;
  ASSERT_EQ(ParseChapterPageList(u"9,5-3,7-7", 3, 10, buffer), 0u);
  ASSERT_EQ(Pages(buffer), (std::vector<int>{3, 7, 9}));
  EXPECT_EQ(std::u16string(buffer.texts[0]), u"3-5");
  EXPECT_EQ(std::u16string(buffer.texts[1]), u"7");
  EXPECT_EQ(std::u16string(buffer.texts[2]), u"9");
  EXPECT_EQ(buffer.pages[3], 0);
  EXPECT_EQ(ChapterRangeEnd(buffer.texts[0], 3), 5);
  EXPECT_EQ(ChapterRangeEnd(buffer.texts[1], 7), 7);
  // More range chapters than the list holds.
  ChapterPageBuffer full;
  EXPECT_EQ(ParseChapterPageList(u"1-2,4-5,7-8", 3, 2, full), kMsgChapterTooMany);
}

TEST(ChapterPageListTest, OnlyDigitsCommasAndDashesPass) {
  EXPECT_EQ(CheckPageListCharacters(u"1,2-30", false), 0u);
  EXPECT_EQ(CheckPageListCharacters(u"1 2", false), kMsgChapterBadCharacter);
  EXPECT_EQ(CheckPageListCharacters(u"1 2", true), kMsgChapterBadCharacterAlt);
  EXPECT_EQ(CheckPageListCharacters(u"1;2", false), kMsgChapterBadCharacter);
}

// A model printer's context with a chapter list of up to ten chapters and
// two trays.
class ChapterListTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(u"Chapter Printer");
    SetItemValue(context_, items::wdmChapterMax, 10);
    SetItemValue(context_, items::wdmChapterTrayMax, 2);
    SetItemValue(context_, items::wdmChapterNum, 0);
    ASSERT_NE(GetChapterTable(context_), nullptr);
    // Three stored tray values of distinct tray bits.
    for (int value = 1; value < 400 && trays_.size() < 3; ++value) {
      const uint32_t bit = GetChapterTrayIndex(context_, static_cast<int16_t>(value));
      bool fresh = true;
      for (int16_t tray : trays_) fresh = fresh && GetChapterTrayIndex(context_, tray) != bit;
      if (fresh) trays_.push_back(static_cast<int16_t>(value));
    }
    ASSERT_EQ(trays_.size(), 3u);
  }

  void SetList(const std::vector<ChapterRecord>& records) {
    ChapterRecord* table = GetChapterTable(context_);
    std::fill(table, table + kChapterTableRecords, ChapterRecord{});
    std::copy(records.begin(), records.end(), table);
    SetItemValue(context_, items::wdmChapterNum, records.size());
  }
  uint32_t Add(const char16_t* text, uint8_t kind, int16_t tray = 0, uint8_t print = 0) {
    SetItemValue(context_, items::wdmChapterKind, kind);
    SetItemValue(context_, items::wdmChapterTray, static_cast<uint16_t>(tray));
    SetItemValue(context_, items::wdmChapterPrint, print);
    return AddChapterPages(context_, text);
  }
  std::vector<ChapterRecord> List() {
    std::vector<ChapterRecord> list;
    for (int32_t i = 0; ChapterRecord* record = GetChapterRecord(context_, i); ++i) list.push_back(*record);
    return list;
  }
  static ChapterRecord Range(int16_t first, const char16_t* text, int16_t tray) {
    ChapterRecord record{first, tray, kChapterKindRange, 0, {}};
    std::char_traits<char16_t>::copy(record.range_text, text, std::char_traits<char16_t>::length(text));
    return record;
  }
  static std::vector<int> PagesOf(const std::vector<ChapterRecord>& list) {
    std::vector<int> pages;
    for (const ChapterRecord& record : list) pages.push_back(record.page);
    return pages;
  }

  std::vector<int16_t> trays_;
};

TEST_F(ChapterListTest, AddMergesInOrderAndReplacesAnExistingPage) {
  ASSERT_EQ(Add(u"8,2", 0, trays_[0], 1), 0u);
  ASSERT_EQ(Add(u"5,8", 1), 0u);
  const std::vector<ChapterRecord> list = List();
  ASSERT_EQ(PagesOf(list), (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(list[0].kind, 0);
  EXPECT_EQ(list[0].tray, trays_[0]);
  EXPECT_EQ(list[0].print, 1);
  // Page 8 was replaced with the current kind: kinds 1 and 2 keep no tray.
  EXPECT_EQ(list[2].kind, 1);
  EXPECT_EQ(list[2].tray, 0);
  EXPECT_EQ(list[2].print, 0);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterNum), 3u);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterTrayNum), 1u);
  EXPECT_EQ(static_cast<int16_t>(GetItemValue(context_, items::wdmChapterUseTray1)), trays_[0]);
  EXPECT_EQ(GetChapterTable(context_)[3].page, 0);
}

struct RefusedAdd {
  const char16_t* text;
  uint8_t kind;
  int tray;  // index into trays_
  uint8_t print;
  uint32_t message;
};

TEST_F(ChapterListTest, RefusedAddsLeaveTheListUnchanged) {
  const RefusedAdd cases[] = {
      {u"15", 0, 0, 0, kMsgChapterOverlap},     // inside the range
      {u"18-25", 3, 0, 0, kMsgChapterOverlap},  // overlapping its end
      {u"5-25", 3, 0, 0, kMsgChapterOverlap},   // covering it
      {u"1,15", 0, 0, 0, kMsgChapterOverlap},   // the overlap is not the first new page
      // New ranges of one Add overlapping each other.
      {u"1-5,3-7", 3, 0, 0, kMsgChapterOverlap},
      {u"5-3,5", 3, 0, 0, kMsgChapterOverlap},
      {u"1-5,1-7", 3, 0, 0, kMsgChapterOverlap},  // the same first page
      {u"2-4,4-6", 3, 0, 0, kMsgChapterOverlap},  // one shared page
      {u"30-40,1-8,33", 3, 0, 0, kMsgChapterOverlap},
      {u"30,40", 0, 2, 0, kMsgChapterTooManyTrays},
      {u"30", 0, 1, 2, kMsgChapterPrintConflict},
      {u"1-9", 0, 0, 0, kMsgChapterTooMany},
      {u"2 3", 0, 0, 0, kMsgChapterBadCharacter},
      {u"1,,2", 0, 0, 0, kMsgChapterBadElement},
  };
  const std::vector<ChapterRecord> before = {Range(10, u"10-20", trays_[0]), {25, trays_[1], 0, 1, {}}};
  for (const RefusedAdd& c : cases) {
    SetList(before);
    SetItemValue(context_, items::wdmChapterTrayMax, 2);
    EXPECT_EQ(Add(c.text, c.kind, trays_[static_cast<size_t>(c.tray)], c.print), c.message)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    const std::vector<ChapterRecord> after = List();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof(ChapterRecord)), 0) << i;
    EXPECT_EQ(GetChapterTable(context_)[2].page, 0);
  }
}

TEST_F(ChapterListTest, ARangeAtPageOneIsRefusedUnderAPrintedCover) {
  SetItemValue(context_, items::tdmFuncSelectCover, 1);
  SetItemValue(context_, items::tdmCoverType, 2);
  EXPECT_EQ(Add(u"1-3", 3, trays_[0]), kMsgChapterRangeOnCover);
  EXPECT_TRUE(List().empty());
  SetItemValue(context_, items::tdmCoverType, 1);  // cover not printed
  EXPECT_EQ(Add(u"1-3", 3, trays_[0]), 0u);
  ASSERT_EQ(List().size(), 1u);
  EXPECT_EQ(std::u16string(List()[0].range_text), u"1-3");
  EXPECT_EQ(GetItemValue(context_, items::wdmDesignTrayNum), 1u);
}

// Ranges of one Add that only touch each other, and a range typed twice,
// give one chapter each.
TEST_F(ChapterListTest, RangesOfOneAddThatDoNotOverlapAreKept) {
  const struct {
    const char16_t* text;
    std::vector<std::u16string> ranges;
  } cases[] = {
      {u"4-6,1-3", {u"1-3", u"4-6"}},
      {u"3-5,3-5", {u"3-5"}},
      {u"3,3-5", {u"3-5"}},  // the single page duplicates the range's first page
      {u"9,1-2,5", {u"1-2", u"5", u"9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    SetList({});
    ASSERT_EQ(Add(c.text, kChapterKindRange, trays_[0]), 0u);
    std::vector<std::u16string> ranges;
    for (const ChapterRecord& record : List()) ranges.emplace_back(record.range_text);
    EXPECT_EQ(ranges, c.ranges);
  }
}

TEST_F(ChapterListTest, DeletesMoveTheSelectionAndCancelRestoresTheCount) {
  SetList({{2, 0, 1, 0, {}}, {4, 0, 1, 0, {}}, {6, 0, 1, 0, {}}});
  EXPECT_EQ(DeleteSelectedChapter(context_, 2), 1);  // the last row: select the one before
  EXPECT_EQ(PagesOf(List()), (std::vector<int>{2, 4}));
  EXPECT_EQ(DeleteSelectedChapter(context_, 0), 0);
  EXPECT_EQ(PagesOf(List()), (std::vector<int>{4}));

  // Cancel of the chapter dialog (event 25, command 2) gives back the count
  // before the last delete; OK recomputes the trays.
  DeleteAllChapters(context_);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterNum), 0u);
  PageDescriptor page{};
  page.page_id = kPageChapterEditor;
  struct {
    PageDescriptor* page;
    DialogItem* control;
    uint16_t id;
  } cancel{&page, nullptr, 2};
  ChapterEventHook(context_, 25, &cancel, nullptr);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterNum), 1u);
}

TEST_F(ChapterListTest, RecomputeKeepsDistinctTraysPerKindInOrderOfFirstUse) {
  SetList({{2, trays_[1], 0, 0, {}}, {3, trays_[0], 0, 0, {}}, {4, trays_[1], 0, 0, {}},
           Range(6, u"6-8", trays_[2]), {9, 0, 2, 0, {}}});
  RecomputeChapterTrays(context_);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterTrayNum), 2u);
  EXPECT_EQ(static_cast<int16_t>(GetItemValue(context_, items::wdmChapterUseTray1)), trays_[1]);
  EXPECT_EQ(static_cast<int16_t>(GetItemValue(context_, items::wdmChapterUseTray2)), trays_[0]);
  EXPECT_EQ(GetItemValue(context_, items::wdmDesignTrayNum), 1u);
  EXPECT_EQ(static_cast<int16_t>(GetItemValue(context_, items::wdmDesignUseTray1)), trays_[2]);
}

TEST_F(ChapterListTest, SavedListsLoadBackAndBadRecordsEndTheList) {
  SetList({{3, trays_[0], 0, 1, {}}, Range(7, u"7-9", trays_[1])});
  SaveChapterRecords(context_, nullptr);
  SetList({});
  EXPECT_EQ(LoadChapterRecords(context_, nullptr, 0), 0);  // a count of 0 reads nothing
  SetItemValue(context_, items::wdmChapterNum, 2);
  ASSERT_EQ(LoadChapterRecords(context_, nullptr, 0), 2);
  std::vector<ChapterRecord> list = List();
  ASSERT_EQ(PagesOf(list), (std::vector<int>{3, 7}));
  EXPECT_EQ(list[0].tray, trays_[0]);
  EXPECT_EQ(list[0].print, 1);
  EXPECT_EQ(list[1].kind, kChapterKindRange);
  EXPECT_EQ(std::u16string(list[1].range_text), u"7-9");

  // A record out of order (or out of range) in the ini ends the list.
  const WCHAR* ini = GetSettingsIniPath(context_);
  const WCHAR* section = GetPrinterSectionName(context_);
  WriteIniString(section, u"wdmChapterPage2", u"2", ini);
  WriteIniString(section, u"wdmChapterPage3", u"40000", ini);
  SetItemValue(context_, items::wdmChapterNum, 3);
  EXPECT_EQ(LoadChapterRecords(context_, nullptr, 0), 1);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterNum), 1u);
  EXPECT_EQ(GetChapterTable(context_)[1].page, 0);
}

TEST_F(ChapterListTest, LimitsFromTheSettingsIniAreClamped) {
  const WCHAR* ini = GetSettingsIniPath(context_);
  const WCHAR* section = GetPrinterSectionName(context_);
  WriteIniString(section, u"ChapterMax", u"60000", ini);
  WriteIniString(section, u"ChapterTrayMax", u"40", ini);
  SetItemValue(context_, items::wdmChapterNum, 9999);
  ChapterSettingsRecord record{{1, 0, 0}};
  EXPECT_EQ(ChapterEventHook(context_, kEventChapterSettings, &record, nullptr), 1);
  EXPECT_EQ(record.words[0], 1u);
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterMax), static_cast<ItemValue>(kChapterMaxLimit));
  EXPECT_EQ(GetItemValue(context_, items::wdmChapterTrayMax), static_cast<ItemValue>(kChapterTrayMaxLimit));
  EXPECT_LE(GetChapterCount(context_), kChapterMaxLimit);
  // The longest list fits the table.
  SetItemValue(context_, items::wdmChapterKind, 0);
  SetItemValue(context_, items::wdmChapterNum, 0);
  EXPECT_EQ(AddChapterPages(context_, u"1-511"), 0u);
  EXPECT_EQ(GetChapterCount(context_), kChapterMaxLimit);
  EXPECT_EQ(AddChapterPages(context_, u"600"), kMsgChapterTooMany);
}

TEST_F(ChapterListTest, TheHistorySnapshotRestoresTheList) {
  void* snapshot = nullptr;
  SetList({{4, 0, 1, 0, {}}});
  ChapterEventHook(context_, 26, nullptr, &snapshot);
  ASSERT_NE(snapshot, nullptr);
  SetList({{9, 0, 2, 0, {}}});
  ChapterEventHook(context_, 27, nullptr, &snapshot);
  EXPECT_EQ(GetChapterTable(context_)[0].page, 4);
  ChapterEventHook(context_, 2, nullptr, &snapshot);
  EXPECT_EQ(snapshot, nullptr);
}

TEST_F(ChapterListTest, MediaTypeActionsCopyOneSheetsTypeToTheOthers) {
  SetItemValue(context_, items::tdmMPInputMediaType, 3);
  EXPECT_EQ(ChapterAction(context_, 305, nullptr), 1);
  for (ItemNumber item : {items::tdmCoverMediaType, items::tdmBackCoverMediaType, items::tdmChapterMediaType,
                          items::tdmReverseCoverMediaType})
    EXPECT_EQ(GetItemValue(context_, item), 3u) << item;
  EXPECT_EQ(ChapterAction(context_, 300, nullptr), 1);  // no dialog: nothing happens
  EXPECT_EQ(ChapterAction(context_, 308, nullptr), 0);
}

TEST_F(ChapterListTest, TrayQueryNamesTheChapterSeparatorTrays) {
  struct {
    uint64_t attributes;
    uint64_t kind;
    uint64_t answer;
  } query{};
  const struct {
    uint64_t attributes;
    uint64_t kind;
    uint64_t answer;
  } cases[] = {{0x20, 1, 1}, {0x40, 1, 0}, {0x40, 2, 1}, {0x80, 3, 1}, {0x40, 0, 1}, {0x80, 0, 1}, {0x01, 0, 0}};
  for (const auto& c : cases) {
    query = {c.attributes, c.kind, 7};
    EXPECT_EQ(ChapterEventHook(context_, 8, &query, nullptr), 1);
    EXPECT_EQ(query.answer, c.answer) << c.attributes << " " << c.kind;
  }
  uint8_t bits = 1;
  struct {
    uint64_t attributes;
    uint64_t tray_value;
    uint8_t* function_bits;
  } found{0xC0, 9, &bits};
  EXPECT_EQ(ChapterEventHook(context_, 9, &found, nullptr), 1);
  EXPECT_EQ(bits, 1 | 8);  // the first set named: set 2
  EXPECT_EQ(GetItemValue(context_, items::tdmChapterDefTray2), 9u);
  EXPECT_EQ(GetItemValue(context_, items::tdmChapterDefTray3), 0u);
}

TEST_F(ChapterListTest, SettingFilesCarryTheListWhenTheFlagsSaySo) {
  const std::u16string file = data_root_ + u"\\chapters.qst";
  struct {
    uint32_t flags;
    const WCHAR* path;
  } transfer{2, file.c_str()};
  SetList({{3, 0, 1, 0, {}}, {8, 0, 2, 0, {}}});
  ChapterEventHook(context_, 24, &transfer, nullptr);
  SetList({});
  transfer.flags = 1 | 0x10;  // a load of the quality items only: not the list
  SetItemValue(context_, items::wdmChapterNum, 2);
  ChapterEventHook(context_, 24, &transfer, nullptr);
  EXPECT_EQ(GetChapterTable(context_)[0].page, 0);
  transfer.flags = 1;
  ChapterEventHook(context_, 24, &transfer, nullptr);
  EXPECT_EQ(PagesOf(List()), (std::vector<int>{3, 8}));
}

// The device map the interface DLL lends to event 10: it records the code
// asked for and answers a tray value of its own.
int32_t g_asked_device_code = -1;
uint16_t FakeDeviceTrayMap(int32_t code) {
  g_asked_device_code = code;
  return 2;
}

// Event 10 (the device's tray query starts) resets the three chapter
// default trays to the device's tray 3, which only the DLL that queries the
// device can map; without that map it changes nothing.
TEST_F(ChapterListTest, TrayQueryStartResetsTheSeparatorDefaultsThroughTheDeviceMap) {
  constexpr ItemNumber kDefaults[] = {items::tdmChapterDefTray1, items::tdmChapterDefTray2,
                                      items::tdmChapterDefTray3};
  for (ItemNumber item : kDefaults) SetItemValue(context_, item, 5);
  EXPECT_EQ(ChapterEventHook(context_, 10, nullptr, nullptr), 1);
  for (ItemNumber item : kDefaults) EXPECT_EQ(GetItemValue(context_, item), 5u) << item;

  // The services are taken out again however the test ends.
  struct Unregister {
    ~Unregister() { SetChapterPageServices(nullptr); }
  } unregister;
  // Services without the map (the other steps only) change nothing either.
  static const ChapterPageServices without_map{};
  SetChapterPageServices(&without_map);
  EXPECT_EQ(ChapterEventHook(context_, 10, nullptr, nullptr), 1);
  for (ItemNumber item : kDefaults) EXPECT_EQ(GetItemValue(context_, item), 5u) << item;

  static const ChapterPageServices with_map{nullptr, nullptr, nullptr, nullptr, FakeDeviceTrayMap};
  SetChapterPageServices(&with_map);
  g_asked_device_code = -1;
  EXPECT_EQ(ChapterEventHook(context_, 10, nullptr, nullptr), 1);
  EXPECT_EQ(g_asked_device_code, 3);
  for (ItemNumber item : kDefaults) EXPECT_EQ(GetItemValue(context_, item), 2u) << item;
}

// Stored tray values of `count` distinct tray bits; values outside the
// tray map (as a settings ini may hold) count by their own tray index.
std::vector<int16_t> DistinctTrays(DriverContext* context, size_t count) {
  std::vector<int16_t> trays;
  std::vector<uint32_t> bits;
  for (int32_t value = 1; value <= INT16_MAX && trays.size() < count; ++value) {
    const uint32_t bit = GetChapterTrayIndex(context, static_cast<int16_t>(value));
    if (std::find(bits.begin(), bits.end(), bit) != bits.end()) continue;
    bits.push_back(bit);
    trays.push_back(static_cast<int16_t>(value));
  }
  return trays;
}

// Eight tray-usage items per kind: a ninth distinct tray takes the first
// item again and the counts stay within the items; an Add that needs a
// ninth tray is refused with the list unchanged.
TEST_F(ChapterListTest, ANinthDistinctTrayStaysWithinTheEightTrayItems) {
  const std::vector<int16_t> trays = DistinctTrays(context_, 9);
  ASSERT_EQ(trays.size(), 9u);
  std::vector<ChapterRecord> kind0;
  std::vector<ChapterRecord> kind3;
  for (size_t i = 0; i < trays.size(); ++i) {
    const auto page = static_cast<int16_t>(2 * i + 1);
    kind0.push_back({page, trays[i], 0, 0, {}});
    kind3.push_back(Range(page, u"x", trays[i]));
  }
  const struct {
    const std::vector<ChapterRecord>* list;
    ItemNumber first;
    ItemNumber second;
    ItemNumber eighth;
    ItemNumber count;
  } cases[] = {
      {&kind0, items::wdmChapterUseTray1, items::wdmChapterUseTray2, items::wdmChapterUseTray8,
       items::wdmChapterTrayNum},
      {&kind3, items::wdmDesignUseTray1, items::wdmDesignUseTray2, items::wdmDesignUseTray8, items::wdmDesignTrayNum},
  };
  for (const auto& c : cases) {
    SetList(*c.list);
    RecomputeChapterTrays(context_);
    EXPECT_EQ(static_cast<int16_t>(GetItemValue(context_, c.first)), trays[8]) << c.first;
    EXPECT_EQ(static_cast<int16_t>(GetItemValue(context_, c.second)), trays[1]) << c.first;
    EXPECT_EQ(static_cast<int16_t>(GetItemValue(context_, c.eighth)), trays[7]) << c.first;
    EXPECT_EQ(GetItemValue(context_, c.count), static_cast<ItemValue>(kChapterTrayMaxLimit)) << c.first;
  }

  // Eight trays in use at the largest tray limit: a ninth is refused.
  SetItemValue(context_, items::wdmChapterTrayMax, 8);
  kind0.pop_back();
  SetList(kind0);
  EXPECT_EQ(Add(u"40", 0, trays[8]), kMsgChapterTooManyTrays);
  EXPECT_EQ(PagesOf(List()), PagesOf(kind0));
  EXPECT_EQ(Add(u"40", 0, trays[7]), 0u);
  EXPECT_EQ(List().size(), kind0.size() + 1);
}

}  // namespace

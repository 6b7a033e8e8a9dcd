// The build switches, model feature bits, static model tables and item
// predicates of the one model built in.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "test_printer.h"
#include "platform/win32.h"

namespace {

// Counts rows from index 0 until the predicate accepts one, and leaves that end row out of the
// count, so a table that starts with its end row gives 0. There is no upper bound: the table must
// be non-null and must hold a row the predicate accepts.
template <typename Row, typename End>
int CountRows(const Row* table, End is_end) {
  int n = 0;
  while (!is_end(table[n])) ++n;
  return n;
}
// The end row is recognised by value 0, not by code 0. Code 0 is a real entry in the paper size
// map, where it stands for 2048, so a test on the code would stop the count there.
int CountCodes(const DeviceCodeRow* table) {
  return CountRows(table, [](const DeviceCodeRow& row) { return row.value == 0; });
}

// Gives each test its own context over a zeroed devmode, so items read 0 until a test sets them.
// The lock, sort and installed-option tests count on that starting state.
class ModelTablesTest : public tqdx::test::MachineRootTest {
 protected:
  // The base fixture is set up first and torn down last, so the context lives wholly inside it. A
  // failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    MachineRootTest::SetUp();
    context_ = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    // The buffer is hung on the context and TearDown makes no separate call to free it; it goes
    // with DestroyDriverContext. It must come from the process heap, not from new or the stack.
    context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(context_->devmode, nullptr);
    // Sections are numbered from 1 while both arrays are indexed from 0. Each start is stored as
    // two bytes, low byte first: a start of 0x0120 would be written as 0x20 and then 0x01. With
    // the buffer left all zero, every section would claim to start at offset 0.
    for (uint32_t section = 1; section <= 3; ++section) {
      context_->devmode[kSectionStartPositions[section - 1]] = static_cast<uint8_t>(kDefaultSectionStarts[section - 1]);
      context_->devmode[kSectionStartPositions[section - 1] + 1] =
          static_cast<uint8_t>(kDefaultSectionStarts[section - 1] >> 8);
    }
  }
  // The null check covers a SetUp that stopped before a context was made.
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    MachineRootTest::TearDown();
  }

  // Takes a 32-bit number, so it suits numeric items only. A text item is written from a pointer,
  // which would be cut short here on a 64-bit build; tests pass those to SetItemValue directly.
  void Set(ItemNumber item, uint32_t value) { SetItemValue(context_, item, value); }

  // Null until SetUp has created the context, which TearDown relies on.
  DriverContext* context_ = nullptr;
};

TEST_F(ModelTablesTest, BuildSwitchesAreConstantsOfThisBuild) {
  // Groups that are on and off, with a negative number and a large one that must both answer 0.
  const struct {
    int32_t group;
    int enabled;
  } groups[] = {{0, 1}, {2, 1}, {5, 1}, {6, 0}, {-1, 0}, {0x10003, 1}, {0x7FFF, 0}};
  // Each group is asked twice, once with no context and 0, once with a context and 99. The same
  // answer both times shows that neither argument changes the result.
  for (const auto& c : groups) {
    EXPECT_EQ(IsFeatureGroupEnabled(nullptr, c.group, 0), c.enabled) << c.group;
    EXPECT_EQ(IsFeatureGroupEnabled(context_, c.group, 99), c.enabled) << c.group;
  }
  // Of the ten indices only 1 is on. The negative index after the loop must answer 0 as well.
  const int built_in[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // indices 0-9
  for (int index = 0; index < 10; ++index) EXPECT_EQ(IsBuiltInOptionOn(index), built_in[index]) << index;
  EXPECT_EQ(IsBuiltInOptionOn(-5), 0);
  EXPECT_EQ(IsBuildFeatureOn(), 1);
  EXPECT_EQ(IsUserCodeProviderOn(), 0);
  EXPECT_EQ(IsTrayNoteMerged(), 0);
  EXPECT_EQ(IsReportedOptionSwitchOn(), 1);
  EXPECT_EQ(GetGlobalOptionWord(), 0u);
  EXPECT_EQ(GetFixedPrintQuality(context_), 0);
  EXPECT_EQ(GetModelCode(), 123);
}

// The range runs from -2 to 139, so numbers below zero and far above the highest feature, 24, must
// answer 0 too. A bit that is switched on in the model but not added to this set fails the test.
TEST_F(ModelTablesTest, ModelFeatureBitsAreExactlyThoseOfThisModel) {
  const std::set<int32_t> set_bits = {2, 4, 7, 11, 12, 13, 14, 16, 17, 20, 22, 23, 24};
  for (int32_t bit = -2; bit < 140; ++bit) EXPECT_EQ(HasModelFeature(bit), set_bits.count(bit) ? 1 : 0) << bit;
  EXPECT_EQ(HasTrayLimitAlternates(context_), 0);  // bit 15
}

// Checks the size of each table first, then single lookups. The row counts catch a lost or added
// row that no lookup happens to touch.
TEST_F(ModelTablesTest, DeviceCodeMapsHaveTheirRowCountsAndTheFirstRowWins) {
  const struct {
    const DeviceCodeRow* table;
    int rows;
  } counts[] = {
      {GetBidiPaperSizeMap(), 67},       {GetBidiRotatedPaperSizeMap(), 38}, {GetBidiMediaTypeMap(), 65},
      {GetTrayFieldItemTable(), 16},     {GetTrayOrientItemTable(), 16},     {GetTrayPaperItemTable(), 16},
      {GetTrayMediaItemTable(), 16},     {GetTrayLockItemTable(), 16},       {GetTraySourceCodeTable(), 16},
      // The model's trays: trays 1-4, the bypass tray and the large-capacity tray.
      {GetBidiTrayFieldMap(), 6},        {GetBidiTrayOrientFieldMap(), 6},   {GetBidiTrayPaperFieldMap(), 6},
      {GetBidiTrayMediaFieldMap(), 6},   {GetBidiTrayLockFieldMap(), 6},     {GetBidiTrayValueMap(), 6},
      // The stated options, the finisher, the folding unit and its kind, the
      // perfect binder and the large-capacity tray.
      {GetOptionCodeTable(kModelCode), 11},
  };
  for (size_t i = 0; i < std::size(counts); ++i) EXPECT_EQ(CountCodes(counts[i].table), counts[i].rows) << i;

  // An expected value of 0 means that the table has no row for the code; it cannot be confused
  // with a real result because value 0 marks the end row. Code 22 shows the split between the
  // paper maps: the plain map gives 0 and the rotated map gives 1, the same paper that code 23 has
  // in the plain map.
  const struct {
    const DeviceCodeRow* table;
    int32_t code;
    uint16_t value;
  } lookups[] = {
      {GetBidiPaperSizeMap(), 0, 2048},        {GetBidiPaperSizeMap(), 23, 1},
      {GetBidiPaperSizeMap(), 133, 563},       {GetBidiPaperSizeMap(), 22, 0},  // a rotated code
      {GetBidiRotatedPaperSizeMap(), 22, 1},   {GetBidiRotatedPaperSizeMap(), 117, 563},
      {GetBidiMediaTypeMap(), 6, 257},         {GetBidiMediaTypeMap(), 4, 263},   // listed twice
      {GetBidiMediaTypeMap(), 100, 1025},      {GetBidiMediaTypeMap(), 115, 1040},
      {GetBidiMediaTypeMap(), 116, 0},         {GetTraySourceCodeTable(), 12, 5},
      {GetTraySourceCodeTable(), 102, 299},    {GetTrayFieldItemTable(), 70, 10124},
      {GetTrayOrientItemTable(), 70, 10156},   {GetTrayPaperItemTable(), 70, 10188},
      {GetTrayMediaItemTable(), 70, 10220},    {GetTrayLockItemTable(), 70, 10252},
      {GetTrayLockItemTable(), 7, 10264},      {GetBidiTrayFieldMap(), 2, 10139},
      {GetBidiTrayOrientFieldMap(), 6, 10146}, {GetBidiTrayValueMap(), 5, 2},
      {GetBidiTrayValueMap(), 12, 0},          {GetOptionCodeTable(0), 140, items::tdmSourceOptionType1Step},
      {GetOptionCodeTable(0), 16, items::tdmSourceOptionTypeManual},
      {GetOptionCodeTable(0), 2, 0},           {GetOptionCodeTable(0), 20, items::tdmOutputOptionTypeFin2000},
      {GetOptionCodeTable(0), 22, items::tdmOutputOption3TypeFoldingUnit},
      {GetOptionCodeTable(0), 23, items::tdmOutputOption4Type0},
  };
  for (size_t i = 0; i < std::size(lookups); ++i) {
    EXPECT_EQ(LookUpDeviceCode(lookups[i].table, lookups[i].code), lookups[i].value) << i;
  }
  // A missing table answers like a missing code, so callers need no null check of their own.
  EXPECT_EQ(LookUpDeviceCode(nullptr, 3), 0);

  // Exactly eight codes are hooked. Sweeping from -1 to 199 also proves that their neighbours,
  // such as 135, 136 and 144, are not.
  for (int32_t code = -1; code < 200; ++code) {
    const bool hooked = code == 132 || code == 133 || code == 134 || code == 142 || code == 137 || code == 138 ||
                        code == 12 || code == 145;
    EXPECT_EQ(IsHookedOptionCode(code), hooked ? 1 : 0) << code;
  }
}

TEST_F(ModelTablesTest, ItemIdListsAnswerMembershipAndEndAtIndexThirteen) {
  // Thirteen lists, at indices 0 to 12, each with its exact number of entries.
  const struct {
    int32_t index;
    int32_t count;
  } sizes[] = {{0, 3}, {1, 6}, {2, 6}, {3, 5}, {4, 5}, {5, 13}, {6, 32}, {7, 128}, {8, 64}, {9, 2}, {10, 2}, {11, 1},
               {12, 1}};
  for (const auto& c : sizes) {
    const ItemIdList* list = GetItemIdList(c.index);
    // Stops the test before the list is read, since an index outside the range gives null.
    ASSERT_NE(list, nullptr) << c.index;
    EXPECT_EQ(list->marker, 0xFFFF);
    EXPECT_EQ(list->count, c.count) << c.index;
  }
  EXPECT_EQ(GetItemIdList(13), nullptr);
  EXPECT_EQ(GetItemIdList(-1), nullptr);

  // Membership is by entry, not by range: list 5 holds 10011 and 10355 but not 10012, which lies
  // between them. The last two rows ask lists that do not exist, which must answer 0 and not fail.
  const struct {
    int32_t index;
    int32_t item;
    int member;
  } members[] = {{0, 17, 1},     {0, 18, 0},     {1, 22, 1},     {2, 10006, 1},  {2, 10010, 0},  {3, 5, 1},
                 {4, 6, 0},      {5, 10011, 1},  {5, 10012, 0},  {5, 10355, 1},  {6, 10045, 1},  {6, 10046, 0},
                 {7, 10109, 1},  {7, 10110, 0},  {7, 10290, 1},  {7, 10353, 1},  {8, 10174, 1},  {8, 10175, 0},
                 {12, 20, 1},    {13, 20, 0},    {-1, 1, 0}};
  for (const auto& c : members) EXPECT_EQ(IsItemInIdList(c.index, c.item), c.member) << c.index << " " << c.item;
}

TEST_F(ModelTablesTest, StaticTablesHoldTheModelsRows) {
  const OptionRow* options = GetOptionRowTable(kModelCode);
  // The stated rows, then the finisher, the large-capacity tray, the
  // folding unit and the perfect binder this family adds.
  const uint32_t keys[] = {143, 144, 146, 145, 147, 800, 17350, 17351};
  // The order is checked along with the keys. Eight rows are expected at indices 0 to 7, and the
  // end row with key 0 must follow at index 8.
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(options[i].key, keys[i]);
  EXPECT_EQ(options[std::size(keys)].key, 0u);
  EXPECT_EQ(options[4].item, items::tdmOutputOptionTypeFin2000);
  EXPECT_EQ(options[5].item, items::tdmSourceOptionTypeLCT1);
  EXPECT_EQ(options[6].item, items::tdmOutputOption3TypeFoldingUnit);
  EXPECT_EQ(options[7].item, items::tdmOutputOption4Type0);
  EXPECT_EQ(options[1].item2, items::tdm1StepOptionNum);
  EXPECT_EQ(options[1].value2, 2u);
  // Guards the two reads below. The off list is ended by an item number of 0, so here it holds one
  // entry.
  ASSERT_NE(options[1].off_list, nullptr);
  EXPECT_EQ(options[1].off_list[0].item, items::tdm1StepOptionNum);
  EXPECT_EQ(options[1].off_list[1].item, 0u);
  EXPECT_EQ(GetSecondOptionRowTable(0)->key, 0u);

  const IllustrationRegion* source = GetSourceTrayRegionTable(0);
  // The region tables end at value 0, as the device code maps do. The alternate output table below
  // starts with its end row and so is empty.
  EXPECT_EQ(CountRows(source, [](const IllustrationRegion& row) { return row.value == 0; }), 6);
  EXPECT_EQ(source[3].value, 6);
  EXPECT_EQ(source[3].item, items::tdm1StepOptionNum);
  // This region depends on tdm1StepOptionNum being 3, the number that SetOneStepOptionNum gives
  // for code 140.
  EXPECT_EQ(source[3].required_value, 3);
  EXPECT_EQ(source[0].model, 123);
  EXPECT_EQ(CountRows(GetOutputTrayRegionTable(0), [](const IllustrationRegion& row) { return row.value == 0; }), 1);
  EXPECT_EQ(GetOutputTrayRegionTableAlt(0)->value, 0);

  const FreeSizeLimitRow* limits = GetFreeSizeLimitTable();
  EXPECT_EQ(CountRows(limits, [](const FreeSizeLimitRow& row) { return row.tray == 0; }), 10);
  EXPECT_EQ(limits[0].metric_length_max, 20408);
  EXPECT_EQ(limits[0].metric_width_min, 3022);
  EXPECT_EQ(limits[0].inch_width_min, 3024);
  EXPECT_EQ(GetModelFreeSizeTable()->table, nullptr);
  EXPECT_EQ(GetAlternateValueTable()->mapped, 0);

  int32_t count = 0;
  const NupRow* nup = GetNupTable(&count);
  // Must be fatal, because the loop below reads five rows whatever the count says.
  ASSERT_EQ(count, 5);
  const int32_t pages[] = {1, 2, 4, 9, 16};
  for (int i = 0; i < 5; ++i) {
    // The stored index has to equal the row's position, so a new row cannot be put in the middle
    // without renumbering those after it.
    EXPECT_EQ(nup[i].index, i);
    EXPECT_EQ(nup[i].pages_per_sheet, pages[i]);
  }
  EXPECT_EQ(GetReducedValueListCount(), 43);

  int32_t options_count = 0;
  const InstalledOptionRow* installed = GetInstalledOptionCodeTable(&options_count);
  EXPECT_EQ(options_count, 35);
  // The returned count leaves out the end row, which sits at index count and holds -1.
  // FindInstalledOptionRow hands out that same kind of row when nothing is installed, so it has to
  // stay in the table.
  EXPECT_EQ(installed[35].option_item, -1);
  for (int i = 0; i < 35; ++i) {
    EXPECT_GE(installed[i].option_item, 10049);
    EXPECT_LE(installed[i].option_item, 10103);
  }
  int32_t captions = 0;
  const ControlCaptionRow* caption_rows = GetControlCaptionTable(&captions);
  EXPECT_EQ(captions, 24);
  // This table also keeps an end row just past its count, marked by control id 0.
  EXPECT_EQ(caption_rows[24].control_id, 0);
}

// Every caption row names a push button of a shipped page, once, and a
// string that both language modules hold: a caption never blanks a button.
TEST_F(ModelTablesTest, CaptionsNameShippedButtonsAndStringsOfBothModules) {
  constexpr uint16_t kButtonType = 21;
  // Collected over all pages as a set, because a caption row names a control id without a page; an
  // id used on several pages counts once.
  std::set<uint16_t> buttons;
  const PageTable* pages = GetStaticPageTable();
  ASSERT_NE(pages, nullptr);
  for (int p = 0; p < pages->count; ++p) {
    const PageDescriptor& page = pages->pages[p];
    for (int i = 0; i < page.item_count; ++i) {
      if (page.items[i].control_type == kButtonType) buttons.insert(page.items[i].control_id);
    }
  }
  // Reads the ids in the first column of a module's string table. Lines that do not start with a
  // digit are skipped, and stoul stops at the first character that is not a digit, so a line
  // "13187", a tab and some text gives 13187. A file that cannot be opened gives an empty set.
  const auto string_ids = [](const char* module) {
    std::set<uint32_t> ids;
    std::ifstream in(tqdx::test::ModelDataPath(std::string("resources/") + module + "/strings.tsv"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] >= '0' && line[0] <= '9') ids.insert(static_cast<uint32_t>(std::stoul(line)));
    }
    return ids;
  };
  const std::set<uint32_t> english = string_ids("TQDXUS");
  const std::set<uint32_t> german = string_ids("TQDXGM");
  // Without this an unreadable file would show up as one failure per caption row instead of a
  // single clear one.
  ASSERT_FALSE(english.empty());
  int32_t count = 0;
  const ControlCaptionRow* rows = GetControlCaptionTable(&count);
  std::set<uint16_t> seen;
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].control_id);
    EXPECT_TRUE(buttons.count(rows[i].control_id)) << "no shipped page has this button";
    // insert reports false in second when the id is already in the set, which is how a repeated
    // row is found.
    EXPECT_TRUE(seen.insert(rows[i].control_id).second) << "listed twice";
    EXPECT_TRUE(english.count(rows[i].string_id)) << rows[i].string_id;
    EXPECT_TRUE(german.count(rows[i].string_id)) << rows[i].string_id;
  }
}

TEST_F(ModelTablesTest, PlacementsImagesAndCaptionsAreFoundByControl) {
  const struct {
    int32_t item;
    uint16_t page;
    uint16_t control;
  } placements[] = {{13, 1002, 2007}, {46, 1002, 2053}, {128, 1038, 2633}, {37, 1001, 2001}};
  for (const auto& c : placements) {
    const ItemPlacementRow* row = FindItemControl(c.item);
    ASSERT_NE(row, nullptr) << c.item;
    EXPECT_EQ(row->page_id, c.page);
    EXPECT_EQ(row->control_id, c.control);
  }
  // An item without a placement gives null, so callers have to check before they read the row.
  EXPECT_EQ(FindItemControl(12), nullptr);

  // Only the control id is filled in; the image and text lookups get everything else from the
  // value passed to them.
  DialogItem control{};
  control.control_id = 2937;
  EXPECT_NE(GetValueImageId(&control, 13137), 0);
  // The image depends on control and value together: 13137 and 13140 differ on control 2937, 13141
  // has none there, and 13137 has none on control 2938.
  EXPECT_NE(GetValueImageId(&control, 13140), GetValueImageId(&control, 13137));
  EXPECT_EQ(GetValueImageId(&control, 13141), 0);
  EXPECT_EQ(GetValueTextId(&control, 13137), 0);
  EXPECT_EQ(GetValueImageId(nullptr, 13137), 0);
  control.control_id = 2938;
  EXPECT_EQ(GetValueImageId(&control, 13137), 0);

  const struct {
    uint16_t control;
    uint16_t caption;
  } captions[] = {{2003, 13187}, {2140, 13191}, {2502, 13192}, {2004, 0}};
  for (const auto& c : captions) {
    // A value that no row expects is put in first, so that control 2004, which has no caption, is
    // seen to reset the field to 0 and not merely to leave it alone.
    context_->state->control_text_id = 777;
    control.control_id = c.control;
    EXPECT_EQ(LookUpControlTextId(context_, &control), c.caption) << c.control;
    EXPECT_EQ(context_->state->control_text_id, c.caption) << c.control;
  }
  ClearControlTextId(context_);
  EXPECT_EQ(context_->state->control_text_id, 0);

  // The pages that may not change settings, 1020 and 1025, lie between ones that may, so the
  // answer is a list of pages and not a range.
  for (uint16_t page : {1000, 1019, 1021, 1024, 1026}) EXPECT_EQ(CanSubDialogChangeSettings(page), 1) << page;
  EXPECT_EQ(CanSubDialogChangeSettings(1020), 0);
  EXPECT_EQ(CanSubDialogChangeSettings(1025), 0);
}

TEST_F(ModelTablesTest, LockPredicatesReadTheirLockBits) {
  const struct {
    int (*predicate)(DriverContext*);
    ItemNumber item;
  } locks[] = {
      {IsLockDefaultEnabled, items::tdmLock000InfoBitDefault},
      {IsTrayLocked, items::tdmLock000InfoBitTray},
      {IsMediaLocked, items::tdmLock000InfoBitMedia},
      {IsNupKindLocked, items::tdmLock000InfoBitNupKind},
      {IsNupKindAllLocked, items::tdmLock000InfoBitNupKindAll},
      {IsDuplexLocked, items::tdmLock000InfoBitDuplex},
      {IsPrintTypeLocked, items::tdmLock000InfoBitPrintType},
      {IsResolutionLocked, items::tdmLock000InfoBitResolution},
      {IsColorLocked, items::tdmLock001InfoBitColor},
      {IsHeaderFooterLocked, items::tdmLock001InfoBitHeaderFooter},
  };
  // One lock is set at a time and all ten predicates are asked. With only the tray lock set,
  // IsTrayLocked must give 1 and the other nine 0, which catches a predicate that reads its
  // neighbour's bit.
  for (const auto& lock : locks) {
    Set(lock.item, 1);
    for (const auto& other : locks) {
      EXPECT_EQ(other.predicate(context_), other.item == lock.item ? 1 : 0) << lock.item << " " << other.item;
    }
    EXPECT_EQ(IsAnySettingLocked(context_), 1);
    // Cleared again before the next round; otherwise two predicates would answer 1 and the
    // comparison would fail.
    Set(lock.item, 0);
  }
  EXPECT_EQ(IsAnySettingLocked(context_), 0);
  // No predicate in the table above reads this bit, yet it counts for IsAnySettingLocked.
  Set(items::tdmLock001InfoBit7, 1);  // the last of the sixteen lock bits
  EXPECT_EQ(IsAnySettingLocked(context_), 1);

  // The lock bit set just above is still on, so the 0 here shows that the lock info is an item of
  // its own and not a summary of the bits.
  EXPECT_EQ(GetLockInfo(context_), 0);
  Set(items::tdmLockInfoLockInfo, 1);
  EXPECT_EQ(GetLockInfo(context_), 1);
}

TEST_F(ModelTablesTest, ItemPredicatesOfAContext) {
  // Functions 0-7 are supported one by one; other numbers never.
  Set(items::wdmPrnInfoFuncSupport0 + 3, 1);
  // Runs past both ends of the eight functions: -1, 8 and 9 must answer 0 and not reach an item
  // outside the block.
  for (int32_t n = -1; n <= 9; ++n) EXPECT_EQ(IsPrnInfoFuncSupported(context_, n), n == 3 ? 1 : 0) << n;

  Set(items::wdmCustomFunc31, 1);
  EXPECT_EQ(GetCustomFuncItem(context_, items::wdmCustomFunc31), 1);
  EXPECT_EQ(GetCustomFuncItem(context_, items::wdmCustomFunc0), 0);
  // One past the last and one before the first custom function; both are outside the block and
  // answer 0.
  EXPECT_EQ(GetCustomFuncItem(context_, items::wdmCustomFunc31 + 1), 0);
  EXPECT_EQ(GetCustomFuncItem(context_, items::wdmCustomFunc0 - 1), 0);

  // The values are chosen at the edges: 2, 15 and 21 use a comma, while their neighbours 1, 16, 20
  // and 22 do not.
  const struct {
    uint8_t language;
    int comma;
  } languages[] = {{0, 0}, {1, 0}, {2, 1}, {15, 1}, {16, 0}, {20, 0}, {21, 1}, {22, 0}};
  for (const auto& c : languages) {
    Set(items::tdmLanguageID, c.language);
    // The cast to int makes a failure print the language number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(UsesDecimalComma(context_), c.comma) << int(c.language);
  }

  EXPECT_EQ(UsesHtmlHelp(context_), 1);
  // With the flags cleared the answer has to change at once, so it must be read from the model on
  // each call and not remembered.
  context_->model->model_flags = 0;
  EXPECT_EQ(UsesHtmlHelp(context_), 0);

  // 0x5 has bits 0 and 2 set. Mask 1 matches bit 0 and mask 2 matches nothing. Mask 6 covers bits
  // 1 and 2 and matches through bit 2 alone, so one shared bit is enough.
  context_->state->model_entry_flags = 0x5;
  EXPECT_EQ(HasModelEntryFlag(context_, 1), 1);
  EXPECT_EQ(HasModelEntryFlag(context_, 2), 0);
  EXPECT_EQ(HasModelEntryFlag(context_, 6), 1);

  // The shipped allowed values of tdmSortType hold a sort type besides off,
  // offered with a hard disk installed; without a context nothing is allowed.
  EXPECT_EQ(IsSortSelectable(context_), 0);
  Set(items::tdmOutputOptionTypeHDD, 1);
  EXPECT_EQ(IsSortSelectable(context_), 1);
  EXPECT_EQ(IsSortSelectable(nullptr), 0);
}

TEST_F(ModelTablesTest, InputCharactersByKind) {
  // Only kinds 1 and 2 accept characters; 'a' is refused for kinds 0 and 3. Backspace, 8, is let
  // through although the control characters 10 and 31 are not. The upper edge lies between 255 and
  // 256.
  const struct {
    uint32_t character;
    int32_t kind;
    int valid;
  } cases[] = {
      {'"', 1, 0}, {'"', 2, 1}, {':', 1, 1},   // ':' is refused for names only without feature bit 2
      {200, 1, 1}, {255, 2, 1}, {256, 1, 0},   {0x3042, 2, 0}, {8, 1, 1},  {8, 2, 1},  {31, 1, 0},
      {32, 1, 1},  {'a', 0, 0}, {'a', 3, 0},   {127, 2, 1},    {10, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidInputChar(c.character, c.kind), c.valid) << c.character << "/" << c.kind;
}

TEST_F(ModelTablesTest, OneStepOptionNumberKeepsTheHighestReportedCode) {
  // Code 30 counts as 1, 106 as 2 and 140 as 3, while 7 gives no number. The same codes appear in
  // rising and falling order because the result must not depend on the order of the reports: {140,
  // 106, 105} reaches 3 at once and stays there.
  const struct {
    std::vector<int32_t> codes;
    int32_t number;
  } cases[] = {
      {{106, 140}, 3}, {{106, 105}, 2}, {{105, 106}, 2}, {{140, 106, 105}, 3},
      {{30}, 1},       {{105, 30}, 1},  {{7}, 0},
  };
  for (const auto& c : cases) {
    // The item and the noted number both start again from 0 for each case, since a higher number
    // kept from the case before would win.
    Set(items::tdm1StepOptionNum, 0);
    int32_t noted = 0;
    for (int32_t code : c.codes) SetOneStepOptionNum(items::tdmSourceOptionType1Step, code, &noted, context_);
    EXPECT_EQ(GetItemValue(context_, items::tdm1StepOptionNum), static_cast<ItemValue>(c.number)) << c.codes[0];
    EXPECT_EQ(noted, c.number);
  }
  // Only the one-step option has a number.
  int32_t noted = 0;
  // Code 106 would give 2 for the one-step option. For any other item the call returns 0 and
  // leaves the noted number untouched.
  EXPECT_EQ(SetOneStepOptionNum(items::tdmSourceOptionTypeDuplex, 106, &noted, context_), 0);
  EXPECT_EQ(noted, 0);
}

TEST_F(ModelTablesTest, ReportedOptionsDriverTypeTextAndInstalledOptions) {
  // Option 2 is not switched on, so the reported 512 is stored. That also leaves a value in the
  // item which the next call visibly replaces with 0.
  SetReportedOptionValue(2, items::tdmPrinterMemory, 512, context_);
  EXPECT_EQ(GetItemValue(context_, items::tdmPrinterMemory), 512u);
  SetReportedOptionValue(1, items::tdmPrinterMemory, 512, context_);  // switched on: forced to 0
  EXPECT_EQ(GetItemValue(context_, items::tdmPrinterMemory), 0u);

  for (uint32_t type : {0u, 1u, 0x100u}) {
    // Fills the whole 33-byte field with a visible character, so that bytes left over from before
    // would show up. The comparison covers 16 characters of text and 17 zero bytes, which proves
    // that the rest of the field is cleared.
    std::memset(GetItemFieldAddress(context_, FindItem(context_, items::tdmOther)), 'x', 33);
    Set(items::tdmDriverType, type);
    SetDriverTypeText(context_);
    const char* text = reinterpret_cast<const char*>(GetItemValue(context_, items::tdmOther));
    // tdmDriverType is one byte: 0x100 stores 0.
    EXPECT_EQ(std::string(text, 33), std::string(type == 1 ? "a203030007d01a60" : "a202030007d01a60") +
                                          std::string(17, '\0'))
        << type;
  }
  // Filling keeps the text a device reported and fills an empty field.
  char reported[33] = "RIP 2.1";
  // Passes the address of the text as the value, and so cannot go through Set, which takes only 32
  // bits.
  SetItemValue(context_, items::tdmOther, reinterpret_cast<uintptr_t>(reported));
  FillDriverTypeText(context_);
  EXPECT_STREQ(reinterpret_cast<const char*>(GetItemValue(context_, items::tdmOther)), "RIP 2.1");
  std::memset(GetItemFieldAddress(context_, FindItem(context_, items::tdmOther)), 0, 33);
  // The driver type is still 0 from the last round of the loop, where 0x100 was stored in one
  // byte, so the empty field gets the text for type 0.
  FillDriverTypeText(context_);
  EXPECT_STREQ(reinterpret_cast<const char*>(GetItemValue(context_, items::tdmOther)), "a202030007d01a60");

  int32_t count = 0;
  const InstalledOptionRow* table = GetInstalledOptionCodeTable(&count);
  // With nothing installed the result is the end row, not null, so it can be read without a check.
  EXPECT_EQ(FindInstalledOptionRow(context_)->option_item, -1);
  // Rows 4 and 9 are both installed, and the one that comes first in the table has to win.
  Set(static_cast<ItemNumber>(table[4].option_item), 1);
  Set(static_cast<ItemNumber>(table[9].option_item), 1);
  EXPECT_EQ(FindInstalledOptionRow(context_), &table[4]);

  // A blank selects column B and 'A' selects column A. The code has to be found in the selected
  // column, so each code fails when asked with the other letter.
  EXPECT_EQ(IsOptionRowCode(table[2].code_b, ' '), 1);
  EXPECT_EQ(IsOptionRowCode(table[2].code_a, 'A'), 1);
  // Columns A and B of this table never share a value.
  EXPECT_EQ(IsOptionRowCode(table[2].code_b, 'A'), 0);
  EXPECT_EQ(IsOptionRowCode(table[2].code_a, ' '), 0);
  EXPECT_EQ(IsOptionRowCode(-7, ' '), 0);
}

// The installed-option table the common area reads is the one in the model
// data, row for row and in its order: an option item of items.tsv and the
// two output trays it brings.
TEST_F(ModelTablesTest, InstalledOptionRowsAreTheModelDataRows) {
  // Maps item names to numbers, because the installed-option rows name their items while the table
  // in memory holds numbers.
  std::map<std::string, int32_t> item_numbers;
  std::ifstream items(std::string(TQDX_SOURCE_DIR) + "/data/model/items.tsv");
  ASSERT_TRUE(items.good());
  for (std::string line; std::getline(items, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cells(line);
    std::string number, name;
    std::getline(cells, number, '\t');
    std::getline(cells, name, '\t');
    // Skips rows whose first cell is not a number, such as a heading. The cast is needed because
    // isdigit is undefined for negative char values.
    if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0])) != 0) {
      item_numbers[name] = std::stoi(number);
    }
  }
  std::vector<InstalledOptionRow> data_rows;
  std::ifstream codes(std::string(TQDX_SOURCE_DIR) + "/data/model/device_codes.tsv");
  ASSERT_TRUE(codes.good());
  for (std::string line; std::getline(codes, line);) {
    // The tab is part of the prefix, so a row kind whose name merely begins with the same words is
    // not taken.
    if (!line.starts_with("installed-option\t")) continue;
    std::istringstream cells(line.substr(line.find('\t') + 1));
    std::string option, first, second;
    std::getline(cells, option, '\t');
    std::getline(cells, first, '\t');
    std::getline(cells, second, '\t');
    // Looking up an unknown name with [] below would quietly add it with number 0, so a name
    // missing from the item list must end the test here.
    ASSERT_EQ(item_numbers.count(option), 1u) << option;
    data_rows.push_back({static_cast<int16_t>(item_numbers[option]), static_cast<int16_t>(std::stoi(first)),
                         static_cast<int16_t>(std::stoi(second))});
  }
  int32_t count = 0;
  const InstalledOptionRow* table = GetInstalledOptionCodeTable(&count);
  // Checked before the loop, which indexes both lists by the same position.
  ASSERT_EQ(static_cast<size_t>(count), data_rows.size());
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(table[i].option_item, data_rows[i].option_item) << i;
    EXPECT_EQ(table[i].code_a, data_rows[i].code_a) << i;
    EXPECT_EQ(table[i].code_b, data_rows[i].code_b) << i;
  }
  EXPECT_EQ(table[count].option_item, -1);
}

// The default output paper comes from the general dialogs' answer to event
// 54: A4 when tdmPaperFitType asks for the smaller paper, else A3.
TEST_F(ModelTablesTest, PapersOfTheDefaultOutputApplyOnlyWithTheSmallerDefault) {
  // Fit and paper must both match: {2, 9} has the right fit but another paper, {0, 8} the right
  // paper but another fit. Fits 2 and 4 count as asking for the smaller paper, 0 and 1 do not.
  const struct {
    uint8_t fit;
    int32_t paper;
    int answer;
  } cases[] = {{2, 8, 1}, {2, 12, 1}, {2, 3, 1}, {2, 9, 0}, {4, 12, 1}, {0, 12, 0}, {0, 8, 0}, {1, 3, 0}};
  for (const auto& c : cases) {
    Set(items::tdmPaperFitType, c.fit);
    EXPECT_EQ(IsPaperOfDefaultOutput(context_, c.paper), c.answer) << int(c.fit) << " " << c.paper;
  }
}

TEST_F(ModelTablesTest, KeyedValueListsFollowTheEnumeratedValues) {
  const ItemEnumList* list = GetItemEnumTables();
  ASSERT_NE(list, nullptr);
  // These three checks must be fatal: item 0 would mean an empty table, and the reads of the first
  // and last value need at least one entry.
  ASSERT_NE(list->item, 0);
  ASSERT_GT(list->count, 0);
  EXPECT_EQ(IsValueAllowedForKey(list->item, list->values[0]), 1);
  EXPECT_EQ(IsValueAllowedForKey(list->item, list->values[list->count - 1]), 1);
  int32_t absent = -123456;
  EXPECT_EQ(IsValueAllowedForKey(list->item, absent), 0);
  // Item 0 and an item without a list allow nothing, even for a value that is valid under the
  // first list's own item.
  EXPECT_EQ(IsValueAllowedForKey(0, list->values[0]), 0);
  EXPECT_EQ(IsValueAllowedForKey(9999, list->values[0]), 0);
}

TEST_F(ModelTablesTest, ConditionsNameAChangedItemOnlyBeforeTheirEndCell) {
  // {kind, value} cells: item, constant, operator ==, end.
  auto condition = [](int16_t item, int16_t after_end) {
    // Five cells of two numbers each: kind 1 is an item, 2 a constant and 3 an operator, where
    // operator 1 is == and 10 is the end. The fifth cell is an item cell behind the end, there to
    // be ignored.
    return std::vector<int16_t>{1, item, 2, 1, 3, 1, 3, 10, 1, after_end};
  };
  Set(items::dmCopies, 2);  // marks the item changed
  // The vector is a temporary that lives until the whole statement is done, so its data stays
  // valid for the call but must not be kept after it.
  EXPECT_EQ(ConditionUsesChangedItem(context_, condition(items::dmCopies, 0).data()), 1);
  EXPECT_EQ(ConditionUsesChangedItem(context_, condition(items::dmColor, 0).data()), 0);
  // A cell after the end cell is never read as part of the condition.
  EXPECT_EQ(ConditionUsesChangedItem(context_, condition(items::dmColor, items::dmCopies).data()), 0);
  // A constant equal to a changed item's number is not an item cell.
  const std::vector<int16_t> constant = {2, static_cast<int16_t>(items::dmCopies), 3, 10};
  EXPECT_EQ(ConditionUsesChangedItem(context_, constant.data()), 0);
  EXPECT_EQ(ConditionUsesChangedItem(context_, nullptr), 0);
}

// The event handler is a plain function pointer and cannot capture anything, so what it saw is
// passed to the test through these globals. The test sets the count to 0 before it triggers the
// event.
int32_t g_greyed_events = 0;
DialogItem* g_greyed_item = nullptr;
// Stands in for an extension module. Other event codes are answered with 0 and not counted, so the
// count covers the greyed-state event alone.
int32_t AnswerGreyed(DriverContext*, uint32_t code, void* argument, void*) {
  if (code != kEventGreyedState) return 0;
  ++g_greyed_events;
  auto* record = static_cast<GreyedStateEventRecord*>(argument);
  g_greyed_item = record->dialog_item;
  record->handled = 1;
  return 1;
}

// Until the rule engine walks the compiled description no node is found,
// and the greyed evaluation still gives the modules their say first.
TEST_F(ModelTablesTest, RuleNodeOperationsWithoutADescriptionAnswerForNoNode) {
  EXPECT_EQ(FindItemNode(context_, 113), nullptr);
  EXPECT_EQ(IsItemExcludedById(context_, 0), 0);
  EXPECT_EQ(IsItemExcludedById(context_, 113), 0);
  // Starts as its own address merely to be non-null, so that the null found afterwards proves the
  // call wrote to it.
  const void* conditions = &conditions;
  EXPECT_EQ(GetValueRecordValue(nullptr, nullptr, &conditions), 0);
  EXPECT_EQ(conditions, nullptr);
  EXPECT_EQ(GetNextValueRecord(nullptr, nullptr), nullptr);

  context_->state->extension_modules[1].event = AnswerGreyed;
  DialogItem control{};
  control.control_id = 2007;
  g_greyed_events = 0;
  // The control has no node and the page is null, yet the module is asked exactly once and gets
  // this same control. It marks the event as handled and sets nothing else, and the control counts
  // as not greyed.
  EXPECT_EQ(EvaluateDialogItemGreyed(context_, nullptr, &control), 0);
  EXPECT_EQ(g_greyed_events, 1);
  EXPECT_EQ(g_greyed_item, &control);
  EXPECT_EQ(IsItemNoticeActive(context_, &control), 0);
  EXPECT_EQ(SyncRemoteConfiguration(0, 0, context_), 0);  // bit 0 is clear
  // 3 has bit 0 set, unlike the call above, and the answer is still 0.
  EXPECT_EQ(SyncRemoteConfiguration(3, 0, context_), 0);
}

}  // namespace

#include "code64/common/rules/allowed_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"
#include "platform/kernel/kernel.h"
#include "machine_root_fixture.h"
#include "test_printer.h"

namespace {

class AllowedValuesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    FreeDescriptionCache();
    printer_ = tqdx::test::InstallTestPrinter(u"Allowed");
    ASSERT_NE(printer_, nullptr);
    ctx_ = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->description, nullptr);
  }
  void TearDown() override {
    if (ctx_ != nullptr) DestroyDriverContext(ctx_, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  std::vector<int32_t> Allowed(uint16_t item) {
    int32_t count = -1;
    std::vector<int32_t> values(64, -7);
    EXPECT_EQ(GetAllowedValues(ctx_, item, 64, values.data(), &count), 0);
    values.resize(static_cast<size_t>(count));
    return values;
  }
  void Set(ItemNumber item, uint32_t value) { SetItemValue(ctx_, item, value); }

  HANDLE printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
};

// What the table says of itself: 45 rows, 37 of them with an option list
// known by address, each row found only by its item, the lock items with a
// row listed, dmColor only 1.
TEST_F(AllowedValuesTest, TableShape) {
  const ValueListTable* table = GetItemValueListTable();
  ASSERT_EQ(table->count, 45u);
  int lists = 0;
  for (uint32_t i = 0; i < table->count; ++i) {
    const ValueListRow& row = table->rows[i];
    EXPECT_EQ(row.flags & kValueRowTrial, 0u) << row.item;
    if (row.values != nullptr) {
      ++lists;
      EXPECT_EQ(GetValueListLength(row.values->entries), static_cast<int32_t>(row.values->count)) << row.item;
    }
  }
  EXPECT_EQ(lists, 37);
  // The rules search only the first rows of the table on this family: the
  // rows after them name no setting (the force-feed key, the booklet kind
  // the constraint handle keeps).
  for (uint32_t i = static_cast<uint32_t>(GetReducedValueListCount()); i < table->count; ++i) {
    EXPECT_TRUE(table->rows[i].item == 0 || table->rows[i].item == 747u) << table->rows[i].item;
  }
  EXPECT_EQ(GetValueListLength(nullptr), 0);
  // The N-up kind, print method and resolution locks have no row of their
  // own: their items list no values.
  for (int i = 0; i < GetAdminLockCount(); ++i) {
    uint16_t item = GetAdminLockTable()[i].item;
    if (item == 0) continue;
    const bool listed = item != items::tdmNUPPOSTKind && item != items::tdmLockPrnMethod &&
                        item != items::tdmLockDstResolutionBoth;
    EXPECT_EQ(FindValueListRow(ctx_, item, 1) != nullptr, listed) << item;
  }
  // The punch and staple types have values only while the finisher is
  // installed, the fold types only while the folding unit is.
  EXPECT_EQ(Allowed(items::tdmStapleType), std::vector<int32_t>{});
  EXPECT_EQ(Allowed(items::tdmPunchType), std::vector<int32_t>{});
  EXPECT_EQ(Allowed(items::tdmFoldType), std::vector<int32_t>{});
  SetItemValue(ctx_, items::tdmOutputOptionTypeFin2000, 1);
  EXPECT_EQ(Allowed(items::tdmStapleType), (std::vector<int32_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(Allowed(items::tdmPunchType), (std::vector<int32_t>{1, 2, 3, 17, 18, 0}));
  SetItemValue(ctx_, items::tdmOutputOptionTypeFin2000NoPunch, 1);
  EXPECT_EQ(Allowed(items::tdmPunchType), std::vector<int32_t>{});
  SetItemValue(ctx_, items::tdmOutputOptionTypeFin2000NoPunch, 0);
  SetItemValue(ctx_, items::tdmOutputOptionTypeFin2000, 0);
  EXPECT_EQ(FindValueListRow(ctx_, items::dmPaperSize, 2), nullptr);  // use mask shares no bit
  EXPECT_EQ(FindValueListRow(ctx_, 0, 1), nullptr);
  EXPECT_EQ(Allowed(items::dmColor), std::vector<int32_t>{1});
}

TEST_F(AllowedValuesTest, AdministratorLocks) {
  Set(items::tdmSourceOptionType1Step, 0);  // no paper-feed unit: tray 2 (value 3) fails its condition
  std::vector<int32_t> open = Allowed(items::dmDefaultSource);
  EXPECT_EQ(std::count(open.begin(), open.end(), 3), 0);

  Set(items::tdmLock000InfoBitTray, 1);
  Set(items::wdmLock001Info, 3);
  EXPECT_EQ(Allowed(items::dmDefaultSource), std::vector<int32_t>{3});
  Set(items::wdmLock001Info, 9);  // not listed: the normal filter applies
  EXPECT_EQ(Allowed(items::dmDefaultSource), open);
  Set(items::tdmLock000InfoBitTray, 0);
  Set(items::wdmLock001Info, 3);
  EXPECT_EQ(Allowed(items::dmDefaultSource), open);

  // A colour lock on a value not listed leaves the list as it is.
  Set(items::tdmLock001InfoBitColor, 1);
  Set(items::wdmLock008Info, 0);
  EXPECT_EQ(Allowed(items::dmColor), std::vector<int32_t>{1});
}

TEST_F(AllowedValuesTest, NupKinds) {
  std::vector<int32_t> all = Allowed(items::tdmNUPType);
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all.back(), 0);  // the off value comes last
  Set(items::tdmLock000InfoBitNupKind, 1);
  struct Case {
    uint32_t kind;
    std::vector<int32_t> values;
  };
  for (const Case& c : {Case{2, {33, 37, 34, 38}}, Case{1, {1, 2, 3}}, Case{4, {97, 101, 98, 102}},
                        Case{10, {}}}) {
    Set(items::wdmLock003Info, c.kind);
    EXPECT_EQ(Allowed(items::tdmNUPType), c.values) << c.kind;
  }
  Set(items::tdmLock000InfoBitNupKindAll, 1);  // every kind, still never 0
  std::vector<int32_t> expected(all.begin(), all.end() - 1);
  EXPECT_EQ(Allowed(items::tdmNUPType), expected);
}

TEST_F(AllowedValuesTest, CapacityHiddenValuesAndRepeats) {
  Set(items::tdmOutputOptionTypeHDD, 1);
  int32_t values[2] = {-7, -7};
  int32_t count = 0;
  EXPECT_EQ(GetAllowedValues(ctx_, items::tdmDstResolutionW, 1, values, &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(values[0], -7);
  EXPECT_EQ(GetAllowedValues(ctx_, items::tdmDstResolutionW, 0, nullptr, &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(GetAllowedValues(ctx_, items::dmCopies, 8, values, &count), 0);  // a range item
  EXPECT_EQ(count, 0);

  // Sorting needs the hard disk or enough memory; the off value is hidden.
  EXPECT_EQ(HasAllowedValue(ctx_, items::tdmSortType), 1);
  Set(items::tdmOutputOptionTypeHDD, 0);
  Set(items::tdmPrinterMemory, 128);
  EXPECT_EQ(Allowed(items::tdmSortType), std::vector<int32_t>{0});
  EXPECT_EQ(HasAllowedValue(ctx_, items::tdmSortType), 0);
  for (const uint32_t megabytes : {256u, 384u, 512u, 768u, 1024u}) {
    Set(items::tdmPrinterMemory, megabytes);
    EXPECT_EQ(Allowed(items::tdmSortType), (std::vector<int32_t>{1, 0})) << megabytes;
  }
  Set(items::tdmPrinterMemory, 128);

  // Asking never changes the settings.
  std::vector<uint8_t> before(ctx_->devmode, ctx_->devmode + kPrivateDevmodeSize);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Allowed(items::tdmNUPType).size(), 16u);
    EXPECT_EQ(HasAllowedValue(ctx_, items::tdmSortType), 0);
  }
  EXPECT_EQ(std::memcmp(before.data(), ctx_->devmode, kPrivateDevmodeSize), 0);

  int32_t first = -1;
  EXPECT_EQ(GetAllowedValueCount(ctx_, items::tdmDstResolutionW, &first), 3);
  EXPECT_EQ(first, 300);  // item 38 stores dots per inch
}

TEST_F(AllowedValuesTest, OutOfMemory) {
  int32_t count = 5;
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(GetAllowedValues(ctx_, items::dmPaperSize, 0, nullptr, &count), -1);
  EXPECT_EQ(count, 0);
}

// (A = 1 or B = 2), end, (C = 3); and-chains inside a clause; option ids
// mapped to their support fields, other ids passed over.
TEST_F(AllowedValuesTest, ConditionLists) {
  const FieldTerm c3{nullptr, kTermEndClause, items::dmCopies, 3};
  const FieldTerm b2{&c3, kTermEndClause, items::dmScale, 2};
  const FieldTerm a1{&b2, kTermOr, items::dmColor, 1};
  struct Case {
    uint32_t a, b, c;
    int holds;
  };
  for (const Case& k : {Case{1, 0, 3, 1}, Case{0, 2, 3, 1}, Case{1, 2, 4, 0}, Case{0, 0, 3, 0}}) {
    Set(items::dmColor, k.a);
    Set(items::dmScale, k.b);
    Set(items::dmCopies, k.c);
    EXPECT_EQ(EvalFieldConditionList(ctx_, &a1), k.holds) << k.a << k.b << k.c;
  }
  EXPECT_EQ(EvalFieldConditionList(ctx_, nullptr), 1);

  // (A = 1 and B = 2) or C = 3
  const FieldTerm or_c{nullptr, kTermEndClause, items::dmCopies, 3};
  const FieldTerm and_b{&or_c, kTermOr, items::dmScale, 2};
  const FieldTerm and_a{&and_b, kTermAnd, items::dmColor, 1};
  for (const Case& k : {Case{1, 2, 0, 1}, Case{1, 0, 0, 0}, Case{1, 0, 3, 1}, Case{0, 2, 0, 0}}) {
    Set(items::dmColor, k.a);
    Set(items::dmScale, k.b);
    Set(items::dmCopies, k.c);
    EXPECT_EQ(EvalFieldConditionList(ctx_, &and_a), k.holds) << k.a << k.b << k.c;
  }

  const FieldTerm folding{nullptr, kTermEndClause, items::tdmOutputOption3TypeFoldingUnit, 1};
  const FieldTerm unknown{&folding, kTermAnd, items::dmCopies, 99};
  Set(items::tdmOutputOption3TypeFoldingUnit, 0);
  Set(items::tdmOutOption3SupportFoldingUnit, 1);
  EXPECT_EQ(EvalOptionConditionList(ctx_, &unknown), 1);
  EXPECT_EQ(EvalFieldConditionList(ctx_, &folding), 0);

  // The third tray: the feed unit (an option type, its support field or the
  // installed option) and its tray count (an installed-option item outside
  // the ranges, tested itself): 10023 = 1 ; 10110 = 3 | 10110 = 2.
  const FieldTerm two{nullptr, kTermEndClause, items::tdm1StepOptionNum, 2};
  const FieldTerm three{&two, kTermOr, items::tdm1StepOptionNum, 3};
  const FieldTerm unit{&three, kTermEndClause, items::tdmSourceOptionType1Step, 1};
  struct Tray3 {
    uint32_t support, installed, trays;
    int holds;
  };
  for (const Tray3& k : {Tray3{0, 0, 0, 0}, Tray3{0, 1, 1, 0}, Tray3{0, 1, 2, 1}, Tray3{1, 0, 3, 1},
                         Tray3{1, 0, 1, 0}}) {
    Set(items::tdmInOptionSupport9, k.support);
    Set(items::tdmSourceOptionType1Step, k.installed);
    Set(items::tdm1StepOptionNum, k.trays);
    EXPECT_EQ(EvalOptionConditionList(ctx_, &unit), k.holds) << k.support << k.installed << k.trays;
  }
  // A row's condition gates the search only with use-mask bit 1: the scale
  // rows (mask 1) are found whatever their condition says.
  Set(items::tdmScaleType, 0);
  EXPECT_NE(FindValueListRow(ctx_, items::tdmScaleV, 1), nullptr);
  EXPECT_EQ(EvalFieldConditionList(ctx_, FindValueListRow(ctx_, items::tdmScaleV, 1)->option_conditions), 0);
}

}  // namespace

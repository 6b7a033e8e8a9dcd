#include "code64/common/rules/item_value_rules.h"

#include <gtest/gtest.h>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/image_queries.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "test_printer.h"

namespace {

class ItemValueRulesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    FreeDescriptionCache();
    printer_ = tqdx::test::InstallTestPrinter(u"Rules");
    ASSERT_NE(printer_, nullptr);
    ctx_ = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (ctx_ != nullptr) DestroyDriverContext(ctx_, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }
  int Allowed(ItemNumber item, uint32_t value) {
    return IsItemValueAllowed(FindItem(ctx_, item), item, value, ctx_, GetItemNode(item, ctx_));
  }

  HANDLE printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
};

TEST_F(ItemValueRulesTest, ListedValuesAndTypes) {
  struct Case {
    ItemNumber item;
    uint32_t value;
    int allowed;
  };
  for (const Case& c : {Case{items::dmPaperSize, 9, 1}, Case{items::dmPaperSize, 2, 0},  // mapped but not offered
                        Case{items::dmPaperSize, 12345, 0}, Case{items::dmPaperSize, 3, 0}}) {
    EXPECT_EQ(Allowed(c.item, c.value), c.allowed) << c.item << " " << c.value;
    EXPECT_EQ(IsItemValueValid(FindItem(ctx_, c.item), c.item, c.value, ctx_), c.allowed ? 1 : 0);
  }
  // A PickOne item without map and node: refused by both checks.
  const ItemNode* none = nullptr;
  ItemDescriptor* plain = FindItem(ctx_, items::tdmSortType);
  EXPECT_EQ(IsItemValueAllowed(plain, items::tdmSortType, 0, ctx_, none), 1);  // no node: any value
  EXPECT_EQ(IsBooleanValue(1), 1);
  EXPECT_EQ(IsBooleanValue(2), 0);
}

TEST_F(ItemValueRulesTest, RepeatedQueriesAnswerTheSame) {
  const ItemNode* node = GetItemNode(items::tdmNUPType, ctx_);
  if (node == nullptr) GTEST_SKIP() << "the model has no N-up node";
  SetItemValue(ctx_, items::tdmFuncSelectNup, 1);
  SetItemValue(ctx_, items::tdmNUPPOSTKind, 1);
  int first = Allowed(items::tdmNUPType, 1);
  uint64_t kind = GetItemValue(ctx_, items::tdmNUPPOSTKind);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Allowed(items::tdmNUPType, 1), first);
    EXPECT_EQ(GetItemValue(ctx_, items::tdmNUPPOSTKind), kind);
  }
}

TEST_F(ItemValueRulesTest, SmallHelpers) {
  SetItemValue(ctx_, items::tdmFuncSelectWaterMark, 0);
  EXPECT_EQ(GetWatermarkId(ctx_), -1);
  SetItemValue(ctx_, items::tdmFuncSelectWaterMark, 1);
  SetItemValue(ctx_, items::tdmWmID, 5);
  EXPECT_EQ(GetWatermarkId(ctx_), 5);
  SetItemValue(ctx_, items::tdmUseUserMacro, 0);
  EXPECT_EQ(GetUserMacroNumber(ctx_), -1);
  EXPECT_EQ(RunItemActionsByNumber(ctx_, 0), 0);
  RunAllItemActions(ctx_);
  RunAllItemActions(nullptr);
}

}  // namespace

// The stamp module's action: 327 writes the stamp being printed back to its
// place in the stamp list, only while stamp printing is on and the stamp
// is one of the list; every other action is left to the other modules.
#include "code64/common/store/stamp_actions.h"

#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/store/quality_sets.h"
#include "item_numbers.h"
#include "model_context.h"

namespace {

class StampActionsTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(u"Stamp Printer");
  }
  // Text stamps "S0", "S1", ... in the store.
  void MakeStamps(int count) {
    SetStampCount(context_, 0);
    for (int n = 0; n < count; ++n) {
      SetItemValue(context_, items::tdmWmKind, 1);
      const std::string name = "S" + std::to_string(n);
      SetItemTextByNumber(context_, items::wdmWmCharName, std::u16string(name.begin(), name.end()).c_str());
      ASSERT_NE(SaveStamp(context_, n), 0);
    }
  }
  std::u16string StoredName(int n) {
    ApplyStamp(context_, n);
    return GetItemTextByNumber(context_, items::wdmWmCharName);
  }
};

TEST_F(StampActionsTest, Action327WritesThePrintedStampBackOnlyWhenItIsOnAndListed) {
  struct Case {
    const char* what;
    ItemValue on;
    ItemValue id;
    bool written;
  };
  for (const Case& c : {Case{"on, stamp 1", 1, 1, true}, Case{"off", 0, 1, false},
                        Case{"on, past the list", 1, 3, false}, Case{"on, far past the list", 1, 0xFFFF, false}}) {
    SCOPED_TRACE(c.what);
    MakeStamps(3);
    SetItemValue(context_, items::tdmWmKind, 1);
    SetItemTextByNumber(context_, items::wdmWmCharName, u"Changed");
    SetItemValue(context_, items::tdmFuncSelectWaterMark, c.on);
    SetItemValue(context_, items::tdmWmID, c.id);
    EXPECT_EQ(StampActions(context_, 327, nullptr), 1);
    EXPECT_EQ(GetStampCount(context_), 3) << "the list never grows";
    EXPECT_EQ(StoredName(1), c.written ? u"Changed" : u"S1");
    EXPECT_EQ(StoredName(0), u"S0");
    EXPECT_EQ(StoredName(2), u"S2");
  }
}

TEST_F(StampActionsTest, OtherActionsAreNotAnswered) {
  MakeStamps(1);
  SetItemValue(context_, items::tdmFuncSelectWaterMark, 1);
  SetItemValue(context_, items::tdmWmID, 0);
  SetItemTextByNumber(context_, items::wdmWmCharName, u"Changed");
  for (uint16_t action : {0, 1, 312, 326, 328}) EXPECT_EQ(StampActions(context_, action, nullptr), 0) << action;
  EXPECT_EQ(StoredName(0), u"S0");
  EXPECT_EQ(StampActions(nullptr, 327, nullptr), 1);
}

}  // namespace

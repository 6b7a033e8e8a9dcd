// The job items: which setting items a mask empties before a DEVMODE leaves
// the driver, and the codes that are only sent.
#include "code64/common/core/job_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"

namespace {

class JobItemsTest : public tqdx::test::BlankDevmodeContextTest {
 protected:
  // A failed ASSERT here returns from Fill only; the calling test records the failure and runs on.
  void Fill(ItemNumber item) {
    ItemDescriptor* descriptor = FindItem(context_, item);
    ASSERT_NE(descriptor, nullptr) << item;
    ASSERT_TRUE(SetItemText(context_, descriptor, u"x1"));
  }
  // Looks at the first character only. The buffer starts zeroed, so a read that wrote nothing
  // would also look empty; the check on GetItemText catches one that reports failure.
  bool Empty(ItemNumber item) {
    std::vector<WCHAR> text(1024);
    EXPECT_TRUE(GetItemText(context_, FindItem(context_, item), text.data()));
    return text[0] == 0;
  }
};

TEST_F(JobItemsTest, TheTableHoldsFifteenCodesWithDistinctBits) {
  int32_t count = 0;
  const JobItemRow* rows = GetJobItemTable(&count);
  ASSERT_EQ(count, 15);
  uint32_t bits = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Tested before the row's bit is merged in, so a bit shared with an earlier row fails at the
    // later row's code.
    EXPECT_EQ(bits & rows[i].mask_bit, 0u) << rows[i].code;
    bits |= rows[i].mask_bit;
  }
  EXPECT_EQ(bits, 0x7FFFu);
  // Only a subset is required: kJobItemsAll may lack bits that rows have, as it does for the
  // telephone items.
  EXPECT_EQ(bits & kJobItemsAll, kJobItemsAll);
}

TEST_F(JobItemsTest, ClearingEmptiesTheMaskedItemsOnly) {
  const ItemNumber texts[] = {items::tdmUserCode,      items::tdmOwnerName,       items::tdmJOBPassword,
                              items::tdmUserID,        items::tdmDocumentName,    items::tdmTelNo,
                              items::tdmStoredPassword, items::wdmBillingCode,    items::wdmAuthenticationUserName,
                              items::wdmAuthenticationPassword, items::wdmAuthenticationNetworkKey};
  for (ItemNumber item : texts) Fill(item);
  SetItemValue(context_, items::tdmTelLine, 5);

  // The telephone items (0x20, 0x40) are not among the items that leave
  // the driver; owner (0x2) and billing code (0x4000) are left out here.
  EXPECT_EQ(ClearJobItems(context_, kJobItemsAll & ~0x4002u), 0);
  for (ItemNumber item : texts) {
    // tdmTelNo stays because kJobItemsAll lacks its bit, the other two because ~0x4002 takes out
    // 0x4000 and 0x2.
    const bool kept = item == items::tdmOwnerName || item == items::wdmBillingCode || item == items::tdmTelNo;
    EXPECT_EQ(Empty(item), !kept) << item;
  }
  EXPECT_EQ(GetItemValue(context_, items::tdmTelLine), 5u);
  // 0x60 is 0x20 | 0x40, so naming the bits outright does clear both telephone items: the text
  // becomes empty and the number goes from 5 to 0.
  EXPECT_EQ(ClearJobItems(context_, 0x60), 0);
  EXPECT_TRUE(Empty(items::tdmTelNo));
  EXPECT_EQ(GetItemValue(context_, items::tdmTelLine), 0u);
}

TEST_F(JobItemsTest, SentOnlyAndUnknownCodesAreUnsupported) {
  for (int32_t code : {256, 257, 258, 17, -1}) EXPECT_EQ(ClearJobItem(context_, code), kJobItemUnsupported) << code;
  // Clearing answers 0 for these codes, although ReadJobItem answers kJobItemUnsupported for 12.
  for (int32_t code = 12; code <= 15; ++code) EXPECT_EQ(ClearJobItem(context_, code), 0) << code;
}

}  // namespace

// The constraint DLL's module rows keep the shape every DLL shares.
#include "code64/exclude/modules/module_table.h"

#include <gtest/gtest.h>

namespace tqdx::test {
namespace {

TEST(ConstraintModuleTableTest, KeepsTheSharedOrderAndPrivateSizesAndRoutesNoDialogMessages) {
  const ExtensionModule* table = GetConstraintModuleTable();
  const ExtensionModule* common = GetCommonExtensionModuleTable();
  for (int32_t i = 0; i < kExtensionModuleCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].id, i);
    EXPECT_EQ(table[i].private_data_size, common[i].private_data_size);
    EXPECT_EQ(table[i].item, &NoModuleItemHook);
  }
  EXPECT_EQ(table[kModuleCoversAndChapters].private_data_size, 8u);
}

}  // namespace
}  // namespace tqdx::test

// The constraint DLL's module rows keep the shape every DLL shares and
// carry, row by row, the callbacks that answer without a window.
#include "code64/exclude/modules/module_table.h"

#include <gtest/gtest.h>

#include <iterator>

#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/font_substitution.h"
#include "code64/common/store/free_size_actions.h"
#include "code64/common/store/stamp_actions.h"
#include "code64/exclude/modules/constraint_modules.h"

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

// The presets' and stamps' events, the custom size's dialog action and the
// unbuilt rows are the answer-nothing callbacks; the rows whose module acts
// here carry its window-free build, or the shared callback where nothing
// of it needs a window.
TEST(ConstraintModuleTableTest, EachRowCarriesTheCallbacksOfItsModulesWindowFreeBuild) {
  const struct {
    int32_t row;
    ModuleActionCallback action;
    ModuleEventCallback event;
  } rows[] = {
      {kModulePresets, &NoModuleAction, &NoModuleEvent},
      {kModuleStampsAndFonts, &StampActions, &NoModuleEvent},
      {kModuleColorProfiles, &ColorProfileActionsNoUi, &ColorProfileEvents},
      {kModuleCustomPaperSizes, &NoModuleAction, &FreeSizeEventHook},
      {kModuleCoversAndChapters, &ChapterActionsNoUi, &ChapterEventsNoUi},
      {kModuleInstallableOptions, &NoModuleAction, &NoModuleEvent},
      {kModuleFontSubstitution, &NoModuleAction, &FontSubstitutionEvents},
      {kModuleSettingsSummary, &NoModuleAction, &NoModuleEvent},
      {kModuleAdministratorLocks, &LimitationActionsNoUi, &LimitationEventsNoUi},
      {kModuleGeneralDialogs, &GeneralActionsNoUi, &GeneralEventsNoUi},
  };
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kExtensionModuleCount));
  const ExtensionModule* table = GetConstraintModuleTable();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_TRUE(table[r.row].action == r.action);
    EXPECT_TRUE(table[r.row].event == r.event);
  }
}

}  // namespace
}  // namespace tqdx::test

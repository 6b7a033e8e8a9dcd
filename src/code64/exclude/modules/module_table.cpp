/*
 * Builds this DLL's extension-module table by copying each common row and replacing its three
 * callbacks, then hands it to the shared installer. The rows are filled once, on the first
 * request, and later requests get the same pointer. Modules with nothing to answer here get the
 * no-op callbacks rather than null ones.
 */
#include "code64/exclude/modules/module_table.h"

#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/font_substitution.h"
#include "code64/common/store/free_size_actions.h"
#include "code64/common/store/stamp_actions.h"
#include "code64/exclude/modules/constraint_modules.h"

namespace {

// A common row (its id, name and private size) with this DLL's callbacks.
// The constraint DLL routes no dialog messages, so no row has an item
// callback that answers.
ExtensionModule Row(const ExtensionModule& common, ModuleActionCallback action, ModuleEventCallback event) {
  ExtensionModule row = common;
  row.action = action;
  row.item = NoModuleItemHook;
  row.event = event;
  return row;
}

// The array is static because its address is handed out and must outlive this call. Each row is
// stored at its module constant and copied from that same index, so the order of the statements
// doesn't matter, but both indexes in a statement must agree.
const ExtensionModule* BuildTable() {
  static ExtensionModule table[kExtensionModuleCount];
  const ExtensionModule* common = GetCommonExtensionModuleTable();
  table[kModulePresets] = Row(common[kModulePresets], NoModuleAction, NoModuleEvent);
  table[kModuleStampsAndFonts] = Row(common[kModuleStampsAndFonts], StampActions, NoModuleEvent);
  table[kModuleColorProfiles] = Row(common[kModuleColorProfiles], ColorProfileActionsNoUi, ColorProfileEvents);
  table[kModuleCustomPaperSizes] = Row(common[kModuleCustomPaperSizes], NoModuleAction, FreeSizeEventHook);
  table[kModuleCoversAndChapters] = Row(common[kModuleCoversAndChapters], ChapterActionsNoUi, ChapterEventsNoUi);
  table[kModuleInstallableOptions] = Row(common[kModuleInstallableOptions], NoModuleAction, NoModuleEvent);
  table[kModuleFontSubstitution] = Row(common[kModuleFontSubstitution], NoModuleAction, FontSubstitutionEvents);
  table[kModuleSettingsSummary] = Row(common[kModuleSettingsSummary], NoModuleAction, NoModuleEvent);
  table[kModuleAdministratorLocks] =
      Row(common[kModuleAdministratorLocks], LimitationActionsNoUi, LimitationEventsNoUi);
  table[kModuleGeneralDialogs] = Row(common[kModuleGeneralDialogs], GeneralActionsNoUi, GeneralEventsNoUi);
  return table;
}

}  // namespace

// The local static runs BuildTable once, even when threads make the first call together.
const ExtensionModule* GetConstraintModuleTable() {
  static const ExtensionModule* table = BuildTable();
  return table;
}

void InstallConstraintModuleTable() { InstallExtensionModuleTable(GetConstraintModuleTable()); }

// Only the installed pointer changes; the built rows stay in place for a later install.
void UninstallConstraintModuleTable() { InstallExtensionModuleTable(nullptr); }

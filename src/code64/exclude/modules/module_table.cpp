#include "code64/exclude/modules/module_table.h"

namespace {

const ExtensionModule* BuildTable() {
  static ExtensionModule table[kExtensionModuleCount];
  const ExtensionModule* common = GetCommonExtensionModuleTable();
  for (int32_t i = 0; i < kExtensionModuleCount; ++i) {
    table[i] = common[i];
    // The constraint DLL routes no dialog messages.
    table[i].item = NoModuleItemHook;
  }
  return table;
}

}  // namespace

const ExtensionModule* GetConstraintModuleTable() {
  static const ExtensionModule* table = BuildTable();
  return table;
}

void InstallConstraintModuleTable() { InstallExtensionModuleTable(GetConstraintModuleTable()); }

void UninstallConstraintModuleTable() { InstallExtensionModuleTable(nullptr); }

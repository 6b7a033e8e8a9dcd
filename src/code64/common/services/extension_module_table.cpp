// The common extension-module table and the steps that load and free a
// context's copy of it. The table names the module callbacks of the store
// and of the services, and the release frees the tables those keep per
// context, so this half of the extension modules sits above them; the
// dispatch that the lower layers call is the core's (core/extension_modules).
#include "code64/common/core/extension_modules.h"

#include <atomic>

#include "code64/common/store/devmode_setup.h"
#include "code64/common/services/general_dialogs.h"
#include "code64/common/store/admin_locks.h"
#include "code64/common/store/chapter_actions.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/free_size_actions.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/setting_sections.h"
#include "code64/common/store/stamp_actions.h"

namespace {

// The preset store's sixteen snapshots: none at creation, freed at release.
void ResetPresetSnapshots(DriverContext* context) { UpdatePresetSnapshot(context, nullptr, kSnapshotForget); }
void FreePresetSnapshots(DriverContext* context) { UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll); }

// The ten common rows, in the order that decides which module answers
// first: the UI-free callbacks every DLL runs. The modules whose pages are
// not built yet have no callbacks.
const ExtensionModule kCommonExtensionModuleTable[kExtensionModuleCount] = {
    {kModulePresets, "presets", 0, nullptr, NoModuleAction, nullptr, nullptr},
    {kModuleStampsAndFonts, "stamps and fonts", 0, nullptr, StampActions, nullptr, nullptr},
    {kModuleColorProfiles, "colour profiles", 0, nullptr, ColorProfileActions, nullptr, ColorProfileEvents},
    {kModuleCustomPaperSizes, "custom paper sizes", 0, nullptr, FreeSizeAction, nullptr, FreeSizeEventHook},
    {kModuleCoversAndChapters, "covers and chapters", 8, nullptr, ChapterAction, nullptr, ChapterEventHook},
    {kModuleInstallableOptions, "installable options", 0, nullptr, NoModuleAction, nullptr, NoModuleEvent},
    {kModuleFontSubstitution, "TrueType substitution", 0, nullptr, NoModuleAction, nullptr, nullptr},
    {kModuleSettingsSummary, "settings summary", 0, nullptr, NoModuleAction, nullptr, NoModuleEvent},
    {kModuleAdministratorLocks, "administrator locks", 0, nullptr, LimitationActions, nullptr, LimitationEvents},
    {kModuleGeneralDialogs, "general dialogs", 0, nullptr, GeneralDialogAction, nullptr, GeneralDialogEventHook},
};

// The table a DLL installed; null: the common one.
std::atomic<const ExtensionModule*> g_installed_table{nullptr};

void HeapDelete(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

void FreeRows(ExtensionModuleRow* rows, int32_t count) {
  for (int32_t i = 0; i < count; ++i) HeapDelete(rows[i].private_data);
  HeapDelete(rows);
}

}  // namespace

const ExtensionModule* GetExtensionModuleTable(int32_t* count) {
  if (count != nullptr) *count = kExtensionModuleCount;
  const ExtensionModule* installed = g_installed_table.load();
  return installed != nullptr ? installed : kCommonExtensionModuleTable;
}

const ExtensionModule* GetCommonExtensionModuleTable() { return kCommonExtensionModuleTable; }

void InstallExtensionModuleTable(const ExtensionModule* table) { g_installed_table.store(table); }

bool LoadExtensionCallbacks(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return false;
  ContextState* state = context->state;
  state->feature_page_data = nullptr;
  state->feature_page_count = 0;
  ResetPresetSnapshots(context);
  state->extension_modules = nullptr;
  state->extension_module_count = 0;

  int32_t count = 0;
  const ExtensionModule* table = GetExtensionModuleTable(&count);
  auto* rows = static_cast<ExtensionModuleRow*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ExtensionModuleRow) * static_cast<size_t>(count)));
  if (rows == nullptr) return true;  // no list: no module is asked
  for (int32_t i = 0; i < count; ++i) {
    rows[i] = ExtensionModuleRow{table[i]};
    rows[i].private_data = nullptr;
    if (table[i].private_data_size == 0) continue;
    rows[i].private_data = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, table[i].private_data_size);
    if (rows[i].private_data == nullptr) {
      // A module without the block it needs must not be asked: run without
      // a list rather than with a partial one.
      FreeRows(rows, i);
      return true;
    }
  }
  state->extension_modules = rows;
  state->extension_module_count = count;
  BroadcastEvent(context, kEventListBuilt, nullptr);
  return true;
}

void FreeExtensionCallbacks(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  ContextState* state = context->state;
  HeapDelete(state->feature_page_data);
  state->feature_page_data = nullptr;
  state->feature_page_count = 0;
  // The tables kept beside the state block go with the context.
  FreePresetSnapshots(context);
  FreeSavedDeviceValues(context);
  FreeCustomSizeSlots(context);
  FreeMergeState(context);
  ForgetFirstUsePreferences(context);
  if (state->extension_modules == nullptr) return;
  BroadcastEvent(context, kEventContextFreed, nullptr);
  FreeRows(state->extension_modules, state->extension_module_count);
  state->extension_modules = nullptr;
  state->extension_module_count = 0;
}

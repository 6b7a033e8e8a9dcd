/*
 * Combines the common library's module rows with callbacks that work on dialog windows, and
 * switches the program to the resulting table and back. The table is built on first request and
 * shared from then on, so installing again after an uninstall hands over the same rows. Installing
 * also registers the window services of three page groups and uninstalling withdraws them, so the
 * two calls belong in pairs.
 */
#include "code64/ui64/pages/module_table.h"

#include "code64/common/store/admin_locks.h"
#include "code64/ui64/pages/chapter_pages.h"
#include "code64/ui64/pages/colour_profile_pages.h"
#include "code64/ui64/pages/font_substitution_pages.h"
#include "code64/ui64/pages/free_size_pages.h"
#include "code64/ui64/pages/general_dialog_pages.h"
#include "code64/ui64/pages/limitation_pages.h"
#include "code64/ui64/pages/option_pages.h"
#include "code64/ui64/pages/preset_pages.h"
#include "code64/ui64/pages/stamp_pages.h"
#include "code64/ui64/pages/summary_pages.h"

namespace {

// Copies a common row and puts this DLL's callbacks in it; a null argument
// keeps the common row's callback.
constexpr ExtensionModule WithHooks(const ExtensionModule& common, ModuleItemCallback item,
                                    ModuleEventCallback event = nullptr) {
  ExtensionModule row = common;
  row.item = item;
  // The item callback is replaced unconditionally, the event callback only when one is given: the
  // colour-profile row, passed without one, keeps its common event callback.
  if (event != nullptr) row.event = event;
  return row;
}

const ExtensionModule* BuildTable() {
  // Static storage, because callers keep the returned pointer after this function ends.
  static ExtensionModule table[kExtensionModuleCount];
  const ExtensionModule* common = GetCommonExtensionModuleTable();
  // Must run before the assignments below, since a later copy would put the common callbacks back.
  for (int32_t i = 0; i < kExtensionModuleCount; ++i) table[i] = common[i];
  table[kModulePresets] = WithHooks(common[kModulePresets], PresetItemHook, PresetEventHook);
  table[kModuleStampsAndFonts] = WithHooks(common[kModuleStampsAndFonts], StampItemHook, StampEvents);
  table[kModuleColorProfiles] = WithHooks(common[kModuleColorProfiles], ColorProfileItemHook);
  table[kModuleFontSubstitution] =
      WithHooks(common[kModuleFontSubstitution], FontSubstitutionDialogHook, FontSubstitutionEvents);
  table[kModuleCustomPaperSizes] = WithHooks(common[kModuleCustomPaperSizes], FreeSizeItemCallback);
  table[kModuleCoversAndChapters] = WithHooks(common[kModuleCoversAndChapters], ChapterItemHook);
  table[kModuleGeneralDialogs] = WithHooks(common[kModuleGeneralDialogs], GeneralDialogItemHook, GeneralDialogPageEvents);
  table[kModuleInstallableOptions] = WithHooks(common[kModuleInstallableOptions], OptionListHook);
  table[kModuleSettingsSummary] = WithHooks(common[kModuleSettingsSummary], SettingsSummaryHook);
  table[kModuleAdministratorLocks] = WithHooks(common[kModuleAdministratorLocks], LimitationItemHook);
  return table;
}

}  // namespace

const ExtensionModule* GetInterfaceModuleTable() {
  // The initialiser runs once, even with concurrent first callers, so the common table is read
  // only then.
  static const ExtensionModule* table = BuildTable();
  return table;
}

void InstallInterfaceModuleTable() {
  InstallExtensionModuleTable(GetInterfaceModuleTable());
  // The colour-profile actions' steps that touch windows.
  RegisterColorProfilePageServices();
  // The general dialogs' steps that need a window.
  RegisterGeneralDialogServices();
  // The chapter dialog's Add and Delete steps and the device's tray map.
  RegisterChapterPageServices();
}

void UninstallInterfaceModuleTable() {
  // Null selects the common rows again; contexts created earlier hold their own copies.
  InstallExtensionModuleTable(nullptr);
  UnregisterColorProfilePageServices();
  UnregisterGeneralDialogServices();
  UnregisterChapterPageServices();
}

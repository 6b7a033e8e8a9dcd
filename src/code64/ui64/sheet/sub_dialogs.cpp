#include "code64/ui64/sheet/sub_dialogs.h"
#include "code64/common/rules/rule_evaluation.h"

#include <new>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/entry/settings_packages.h"
#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "item_numbers.h"
#include "platform/user/property_sheets.h"
#include "platform/user/user.h"

namespace {

constexpr uint16_t kBillingCodeControl = 3238;
constexpr int kCaptionChars = 261;
constexpr DWORD kSheetFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP;

// The setting-file flag that adds the language-code section.
constexpr uint32_t kSettingLanguageSection = 0x10000;

// The settings were saved into the chosen file (result code 5001).
INT_PTR SaveChosenFile(DriverContext* context, PageDescriptor* page, HWND parent, const WCHAR* file) {
  // The settings package beside the file: its backup with the
  // language-code section, then the rest of the package; a package that
  // could not be made whole is removed again.
  WCHAR backup[MAX_PATH] = {};
  const bool exported = CreatePackageBackupPath(file, backup, context) == 1 &&
                        SaveSettingFile(context->printer, backup, kSettingLanguageSection, context) == 1 &&
                        ExportSettingPackage(file, backup, context) == 1;
  if (!exported && backup[0] != 0) DeleteFolderOfFile(backup);
  const int32_t saved = SaveSettingFile(context->printer, file, 0, context);
  ClearItemChangedBits(context);
  if (saved == 1) {
    SaveSettingsTextFile(context->printer, file, 0, context);
    ClearItemChangedBits(context);
  } else if (page->page_id == kPageFileSave) {
    ShowSystemErrorMessage(context, static_cast<DWORD>(GetSettingFileLoadStatus(context)), parent);
  }
  return saved;
}

// The settings were loaded from the chosen file (result code 5002): the
// lists that depend on them are filled again. A refused load counts as a
// cancelled dialog, so that the settings from before come back.
void LoadChosenFile(DriverContext* context, const WCHAR* file) {
  LoadSettingFile(context->printer, file, 0, context);
  if (IsSettingFileRefused(GetSettingFileLoadStatus(context))) {
    context->state->engine.dialog_result = 0;
    return;
  }
  RefreshStampTypeList(context);
  RefreshLayoutTypeLists(context);
  RefreshSourceTrayLists(context);
  RefreshPresetControls(context);
  RefreshOutputTrayLists(context);
  RefreshPaperSizeLists(context);
  PageDescriptor* properties = FindDialogPage(context, kPageBasic);
  if (properties != nullptr) ShowBillingCode(context, properties->window, kBillingCodeControl);
}

INT_PTR RunFileDialog(DriverContext* context, PageDescriptor* page, HWND parent) {
  auto* record = static_cast<FileDialogRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(FileDialogRecord)));
  if (record == nullptr) return 0;
  INT_PTR result = 0;
  LayOutFileDialogRecord(record, context, page, parent);
  SetFileDialogResultCode(context, kFileResultNone);
  if (PrepareFileDialog(context, page, record) != 0) {
    result = ShowFileDialog(parent, context, page, record, record->file);
  }
  if (result != 0) {
    switch (GetFileDialogResultCode(context)) {
      case kFileResultNew:
        result = SaveChosenFile(context, page, parent, record->file);
        break;
      case kFileResultRead:
        LoadChosenFile(context, record->file);
        break;
      case kFileResultDelete:
        if (DeleteFileW(record->file)) DeletePackageBackup(record->file, context);
        break;
      default:
        break;
    }
  }
  HeapFree(GetProcessHeap(), 0, record);
  return result;
}

// The pages of a sheet: those whose flags share a bit with the mask; a
// grouped page only when its symbol's node is not excluded.
std::vector<PageDescriptor*> SheetPages(DriverContext* context, uint16_t mask) {
  std::vector<PageDescriptor*> pages;
  if (context->pages == nullptr || context->pages->pages == nullptr) return pages;
  for (int i = 0; i < context->pages->count; ++i) {
    PageDescriptor* page = &context->pages->pages[i];
    if ((page->flags & mask) == 0) continue;
    if ((page->flags & kPageGrouped) != 0 && page->symbol_id != 0 && IsItemExcludedById(context, page->symbol_id) != 0) {
      continue;
    }
    pages.push_back(page);
  }
  return pages;
}

INT_PTR RunSheet(DriverContext* context, int32_t mode, PageDescriptor* requested, HWND parent, HMODULE resources) {
  const uint16_t mask =
      (requested->flags & kPageGrouped) != 0 ? kPageGrouped : static_cast<uint16_t>(mode & 0xFFFF);
  const std::vector<PageDescriptor*> pages = SheetPages(context, mask);
  if (pages.empty()) return 0;

  std::vector<PROPSHEETPAGEW> descriptions(pages.size());
  UINT start = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i]->window = nullptr;
    if (pages[i] == requested) start = static_cast<UINT>(i);
    PROPSHEETPAGEW& description = descriptions[i];
    description.dwSize = sizeof(PROPSHEETPAGEW);
    description.dwFlags = PSP_HASHELP;
    description.hInstance = resources;
    description.pszTemplate = MAKEINTRESOURCEW(pages[i]->page_id);
    description.pfnDlgProc = PropertyPageProc;
    description.lParam = reinterpret_cast<LPARAM>(context);
  }

  WCHAR caption[kCaptionChars] = {};
  if (mask == kPageGrouped) {
    LoadResourceString(context, kGroupedSheetCaption, caption, kCaptionChars, 1);
  } else if (const WCHAR* printer = GetPrinterName(context); printer != nullptr) {
    for (int i = 0; i + 1 < kCaptionChars && printer[i] != 0; ++i) caption[i] = printer[i];
  }

  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(PROPSHEETHEADERW);
  header.dwFlags = kSheetFlags | (IsOsVersion6OrLater() != 0 ? PSH_NOCONTEXTHELP : 0);
  header.hwndParent = parent;
  header.hInstance = resources;
  header.pszCaption = caption;
  header.nPages = static_cast<UINT>(descriptions.size());
  header.nStartPage = start;
  header.ppsp = descriptions.data();
  return PropertySheetW(&header);
}

INT_PTR RunDialogBox(DriverContext* context, PageDescriptor* page, HWND parent, HMODULE resources) {
  SheetEngineState& engine = context->state->engine;
  engine.current_page_id = page->page_id;
  page->modal = 1;
  const INT_PTR result = DialogBoxParamW(resources, MAKEINTRESOURCEW(page->page_id), parent, DescriptionDialogProc,
                                         reinterpret_cast<LPARAM>(context));
  page->modal = 0;
  // A dialog run on its own does not stay the committing page.
  if (engine.first_page_id == static_cast<int16_t>(page->page_id)) engine.first_page_id = 0;
  return result;
}

}  // namespace

INT_PTR RunSubDialog(DriverContext* context, int32_t mode, uint16_t page_id, HWND parent) {
  if (context == nullptr || context->state == nullptr) return 0;
  HMODULE resources = GetResourceModule(context);
  if (resources == nullptr) return -1;
  // Every sub-dialog needs an entry of its own: a push into a full
  // history would lose the entry an outer dialog falls back on.
  if (!HasFreeHistoryEntry(context)) return 0;

  SheetEngineState& engine = context->state->engine;
  const uint16_t saved = engine.current_page_id;
  engine.current_page_id = page_id;
  PushDevmodeHistory(context);
  // The number of entries with this run's own on top: what the dialog
  // pushes and leaves (a page's first initialisation keeps its fallback
  // state) is dropped again before this run takes its own entry back.
  const int32_t own_depth = context->state->history_count;

  PageDescriptor* page = FindDialogPage(context, page_id);
  if (page == nullptr) {
    RestoreDevmodeHistory(context, 1);
    engine.current_page_id = saved;
    return 0;
  }

  // The outcome is what this dialog decides; a dialog without a closing
  // button leaves it cancelled rather than inheriting an earlier answer.
  engine.dialog_result = 0;
  INT_PTR result = 0;
  if (IsFileDialogPage(page) != 0) {
    result = RunFileDialog(context, page, parent);
  } else if ((mode & kSubDialogSheetMask) != 0 || (page->flags & kPageGrouped) != 0) {
    result = RunSheet(context, mode, page, parent, resources);
  } else {
    result = RunDialogBox(context, page, parent, resources);
  }

  PageDescriptor* opened = FindDialogPage(context, engine.current_page_id);
  engine.current_page_id = saved;
  SubDialogEventRecord record{opened};
  while (context->state->history_count > own_depth) RestoreDevmodeHistory(context, 0);
  // Taken back already by what ran inside (more restores than pushes): the
  // entry below is an outer dialog's, which stays.
  const bool own_entry = context->state->history_count == own_depth;
  if (engine.dialog_result != 0) {
    if (own_entry) RestoreDevmodeHistory(context, 0);
    if (opened != nullptr) BroadcastEvent(context, kEventSubDialogAccepted, &record);
    PageDescriptor* calling = saved != 0 ? FindDialogPage(context, saved) : nullptr;
    if (parent != nullptr && calling != nullptr) {
      const bool changes = opened == nullptr || CanSubDialogChangeSettings(opened->page_id) != 0;
      if (changes && calling->window != nullptr) {
        SendMessageW(GetParent(calling->window), PSM_CHANGED, reinterpret_cast<WPARAM>(calling->window), 0);
      }
      RefreshPageControls(context, calling, 1);
    }
  } else {
    if (own_entry) RestoreDevmodeHistory(context, 1);
    if (opened != nullptr) BroadcastEvent(context, kEventSubDialogCancelled, &record);
  }
  return result;
}

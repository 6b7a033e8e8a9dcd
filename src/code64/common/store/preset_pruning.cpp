// Preset pruning: the presets whose files no longer fit the model are
// dropped and the default presets are merged back into the list.
#include "code64/common/store/preset_pruning.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/default_setting_lists.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"
#include "item_numbers.h"

namespace {

// The default setting file's list of preset files (language section).
constexpr char16_t kListCountKey[] = u"NumDeficonfiles";
constexpr char16_t kListEntryKey[] = u"Deficonfiles";
constexpr UINT kListAbsent = 0xFFFF;
constexpr UINT kListMaxEntries = 0xFFFE;
constexpr DWORD kListEntryChars = MAX_PATH;

// The trial load of a preset file: its preset members, without messages.
constexpr uint32_t kTrialLoadFlags = kSettingNoMessage | kSettingPresetItems;
// The merge of the pruned list with the default file's presets: add the
// files that pass the model checks and are no duplicates of the records.
constexpr uint32_t kPruneImportFlags = kImportMerge | kImportModelChecks | kImportAddToList;

// 1 when the extension is "qsr" exactly: only the lower-case form marks a
// shipped default preset whose condition options decide.
bool IsDefaultPresetExtension(const WCHAR* file) {
  size_t length = 0;
  const WCHAR* extension = FindFileExtension(file, &length);
  return length == 3 && extension[0] == u'q' && extension[1] == u's' && extension[2] == u'r';
}

bool HasExtension(const WCHAR* file) {
  size_t length = 0;
  FindFileExtension(file, &length);
  return length != 0;
}

// The default setting file's listed preset files, resolved; false when
// the list is absent, too long, or an entry is empty or refused.
bool ReadDefaultList(const WCHAR* default_file, const WCHAR* section, DriverContext* context,
                     std::vector<std::u16string>* listed) {
  const UINT count = ReadIniInt(section, kListCountKey, static_cast<INT>(kListAbsent), default_file);
  if (count == kListAbsent || count > kListMaxEntries) return false;
  for (UINT i = 1; i <= count; ++i) {
    const std::u16string key = kListEntryKey + DecimalText(i);
    WCHAR entry[kListEntryChars] = {};
    ReadIniString(section, key.c_str(), u"", entry, kListEntryChars, default_file);
    if (entry[0] == 0 || ResolveSettingFilePath(entry, kListEntryChars, context) == 0) return false;
    listed->emplace_back(entry);
  }
  return true;
}

// The rule node of the control that shows tdmPresetNo: the one bound to it,
// or the one binding would give it when the page was never shown.
const ItemNode* PresetSelectorNode(DriverContext* context) {
  const ItemPlacementRow* placement = FindItemControl(items::tdmPresetNo);
  if (placement == nullptr) return nullptr;
  PageDescriptor* page = FindDialogPage(context, placement->page_id);
  if (page == nullptr) return nullptr;
  const DialogItem* control = FindDialogItem(context, page, placement->control_id);
  if (control == nullptr) return nullptr;
  if (control->node != nullptr) return control->node;
  return context->description != nullptr ? FindItemNode(context, control->symbol_id) : nullptr;
}

// The pruning itself: 1 when the list was rebuilt, 0 when nothing was
// changed.
int32_t PruneList(DriverContext* context, uint8_t ask) {
  if (context == nullptr || context->state == nullptr) return 0;

  std::vector<PresetRecord> records;
  for (const PresetEntry& entry : ListPresets(context)) {
    PresetRecord& record = records.emplace_back();
    std::memset(&record, 0, sizeof record);
    CopyTextTerminated(record.file, MAX_PATH, entry.path.c_str());
    CopyTextTerminated(record.name, std::size(record.name), entry.name.c_str());
    CopyTextTerminated(record.comment, std::size(record.comment), entry.comment.c_str());
    MakeQsdFileName(record.companion, record.file, MAX_PATH);
  }

  // The default setting file names the everyone-writable settings ini: only
  // a path the driver may use is read.
  WCHAR default_file[MAX_PATH] = {};
  if (!ReadPrinterDefaultQst(default_file, context) || !MakeAbsoluteSettingPath(default_file, MAX_PATH, context) ||
      !IsConfinedSettingPath(context, default_file))
    return 0;
  const WCHAR* section = GetLanguageSectionAlias(context);
  std::vector<std::u16string> listed;
  if (!ReadDefaultList(default_file, section, context, &listed)) return 0;

  bool dropping = false;
  for (PresetRecord& record : records) {
    if (!HasExtension(record.file)) continue;
    if (IsDefaultPresetExtension(record.file)) {
      const WCHAR* companion = FindFileNamePart(record.companion);
      for (const std::u16string& file : listed) {
        if (lstrcmpiW(FindFileNamePart(file.c_str()), companion) != 0) continue;
        const bool fits = IsConfinedSettingPath(context, record.file) && CheckConditionOptions(record.file, context) &&
                          CheckSettingFileModel(record.file, context);
        record.drop = fits ? 0 : 1;
        break;
      }
    } else {
      record.drop = IsPresetFileUsable(record.file, context) == 0 ? 1 : 0;
    }
    dropping = dropping || record.drop != 0;
  }

  // The constraint DLL serves programs without a user: it drops as if the
  // user had agreed.
  if (dropping && ask != 0 && !IsConstraintBuild() &&
      AskStoreQuestion(context, nullptr, kMessageDropPresets) == IDCANCEL)
    return 0;

  DriverMutexLock lock(context);
  ClearPresetList(context);
  for (const PresetRecord& record : records) {
    if (record.drop == 0) AppendPreset(context, record.file, record.name, record.comment);
  }
  const int32_t imported = ImportDefaultPresets(default_file, section, kPruneImportFlags, context,
                                                static_cast<int32_t>(records.size()), records.data());
  return imported != 0 ? 1 : 0;
}

}  // namespace

int32_t PrunePresetList(DriverContext* context, uint8_t ask) {
  const int32_t rebuilt = PruneList(context, ask);
  // The driver settings API reads the size of the list it leaves.
  return IsConstraintBuild() ? GetPresetCount(context) : rebuilt;
}

int32_t IsPresetFileUsable(const WCHAR* file, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  const uint32_t size = GetDevmodeBufferSize();
  auto* kept = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
  if (kept == nullptr) return 0;
  std::memcpy(kept, context->devmode, size);

  // A file the driver may not open loads nothing, like an unreadable one.
  int32_t status = kSettingFileUnreadable;
  if (IsConfinedSettingPath(context, file)) {
    LoadSettingFile(context->printer, file, kTrialLoadFlags, context);
    status = GetSettingFileLoadStatus(context);
  }
  int32_t usable = 1;
  if (status != kSettingFileHeaderRefused && status != kSettingFileLockRefused) {
    // The loaded settings raise the preset selector's alert: the preset
    // could not be chosen.
    const ItemNode* node = PresetSelectorNode(context);
    if (node != nullptr && GetItemAlertCode(node, context) > 0) usable = 0;
  }

  std::memcpy(context->devmode, kept, size);
  HeapFree(GetProcessHeap(), 0, kept);
  return usable;
}

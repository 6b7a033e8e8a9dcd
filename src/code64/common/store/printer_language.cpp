#include "code64/common/store/printer_language.h"

#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/language_services.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/registration_values.h"
#include "code64/common/core/registry_values.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"

namespace {

constexpr char16_t kLanguageHeaderKey[] = u"QstLanguage";
constexpr DWORD kSectionNamesChars = 0x10000;
constexpr DWORD kSectionCopyChars = 4096;
// Sections of the settings ini named by a prefix, a number and the language
// code (custom sizes, stamps, colour profiles); the language section itself
// has no prefix.
constexpr std::u16string_view kNumberedLanguageSections[] = {u"FreeSize", u"Stamp", u"ColorMatching"};

// The language items of the setting file's printer section and its header
// say the new language, for a file saved in the old one; any other file is
// left as it is.
void MoveSettingFile(DriverContext* context, const std::u16string& path, int32_t from, const std::u16string& to) {
  if (path.empty() || !IsConfinedSettingPath(context, path.c_str())) return;
  const WCHAR* section = GetPrinterSectionName(context);
  if (static_cast<int32_t>(ReadIniInt(section, kLanguageHeaderKey, -1, path.c_str())) != from) return;
  WriteIniString(section, kLanguageHeaderKey, to.c_str(), path.c_str());
  for (const ItemNumber item : {items::tdmLanguageID, items::tdmDspLanguageID}) {
    const char16_t* key = GetItemName(context, item);
    WCHAR value[16] = {};
    if (key != nullptr && ReadIniStringIfPresent(section, key, value, std::size(value), path.c_str())) {
      WriteIniString(section, key, to.c_str(), path.c_str());
    }
  }
}

// The files of the printer's presets and quality sets.
std::vector<std::u16string> StoredSettingFiles(DriverContext* context) {
  std::vector<std::u16string> files;
  for (const PresetEntry& preset : ListPresets(context)) files.push_back(preset.path);
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  const int32_t qualities = GetQualityCount(context);
  for (int32_t i = 0; i < qualities; ++i) {
    WCHAR key[kQualityListKeyChars] = {};
    FormatQualityListKey(key, i);
    WCHAR path[MAX_PATH] = {};
    if (ReadIniString(section, key, u"", path, MAX_PATH, ini) > 0) files.emplace_back(path);
  }
  return files;
}

bool AllDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

bool SameCode(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// The name a section of the old language takes in the new one; empty for a
// section of no language or of another.
std::u16string SectionInLanguage(std::u16string_view name, std::u16string_view from, std::u16string_view to) {
  if (name.size() < from.size() || !SameCode(name.substr(name.size() - from.size()), from)) return {};
  const std::u16string_view stem = name.substr(0, name.size() - from.size());
  if (stem.empty()) return std::u16string(to);
  for (std::u16string_view prefix : kNumberedLanguageSections) {
    if (stem.size() > prefix.size() && stem.substr(0, prefix.size()) == prefix &&
        AllDigits(stem.substr(prefix.size()))) {
      return std::u16string(stem) + std::u16string(to);
    }
  }
  return {};
}

// The settings ini's sections of the old language are copied into the new
// one's, unless the new language already has that section (the printers of
// the data root that still speak the old language keep theirs).
void CopyLanguageSections(DriverContext* context, const WCHAR* from, const WCHAR* to) {
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveQualifiedPath(ini)) return;
  std::vector<WCHAR> names(kSectionNamesChars);
  const DWORD length = GetPrivateProfileSectionNamesW(names.data(), kSectionNamesChars, ini);
  if (length == 0 || length >= kSectionNamesChars - 2) return;
  std::vector<std::u16string> sections;
  for (const WCHAR* name = names.data(); *name != 0; name += std::char_traits<char16_t>::length(name) + 1) {
    sections.emplace_back(name);
  }
  for (const std::u16string& section : sections) {
    const std::u16string target = SectionInLanguage(section, from, to);
    if (target.empty()) continue;
    WCHAR probe[4] = {};
    if (GetPrivateProfileSectionW(target.c_str(), probe, std::size(probe), ini) != 0) continue;
    CopyIniSection(ini, section.c_str(), ini, target.c_str(), kSectionCopyChars);
  }
}

// The printer's first-use preferences name the new language where they
// name one for it.
void MoveFirstUseLanguage(DriverContext* context, const std::u16string& to) {
  WCHAR path[MAX_PATH] = {};
  if (BuildDataRootPath(path, MAX_PATH, kFirstUsePreferencesFileName, context)[0] == 0) return;
  const WCHAR* section = GetPreferenceSectionName(context);
  WCHAR value[16] = {};
  if (ReadIniStringIfPresent(section, kFirstUseLanguageKey, value, std::size(value), path)) {
    WriteIniString(section, kFirstUseLanguageKey, to.c_str(), path);
  }
}

// Stores the context's DEVMODE as the printer's own.
bool StorePrinterDevmode(HANDLE printer, DriverContext* context) {
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  if (info == nullptr) return false;
  bool stored = true;
  if (info->pDevMode != nullptr) {
    info->pDevMode = AsDevmode(GetContextDevmode(context));
    info->pSecurityDescriptor = nullptr;
    stored = SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0) != FALSE;
  }
  HeapFree(GetProcessHeap(), 0, info);
  return stored;
}

}  // namespace

int32_t FollowDriverLanguage(HANDLE printer, DriverContext* context) {
  if (printer == nullptr || context == nullptr || context->devmode == nullptr || context->state == nullptr) return 0;
  WCHAR help_file[MAX_PATH] = {};
  if (GetDriverHelpFileName(nullptr, help_file, MAX_PATH, context) == 0) return 1;
  // The printer data records the help file the printer was set up with: a
  // printer moves only when the driver now names another language, so a
  // display language an installer chose for it stays while the driver's
  // language does not change.
  WCHAR recorded[MAX_PATH + 1] = {};
  const bool has_record = ReadHelpFileNameValue(recorded, MAX_PATH * sizeof(WCHAR), context) != 0;
  const int32_t to = GetLanguageFromDriverHelpFile(context);
  const bool driver_moved = has_record && GetLanguageFromHelpFileName(context) != to;
  WriteHelpFileNameValue(context);
  const auto from = static_cast<int32_t>(static_cast<int16_t>(GetItemValue(context, items::tdmLanguageID)));
  if (!driver_moved || from == to) return 1;

  DriverMutexLock lock(context);
  const std::u16string to_text = DecimalText(to);
  for (const std::u16string& file : StoredSettingFiles(context)) MoveSettingFile(context, file, from, to_text);
  const std::u16string from_code = GetLanguageCodeByValue(from);
  const std::u16string to_code = GetLanguageCodeByValue(to);
  if (from_code != to_code) CopyLanguageSections(context, from_code.c_str(), to_code.c_str());
  MoveFirstUseLanguage(context, to_text);

  SetItemValue(context, items::tdmLanguageID, static_cast<ItemValue>(to));
  SetItemValue(context, items::tdmDspLanguageID, static_cast<ItemValue>(to));
  // The language code the context keeps follows the DEVMODE from here on.
  context->state->language_code[0] = 0;
  return StorePrinterDevmode(printer, context) ? 1 : 0;
}

#include "code64/ui64/entry/settings_packages.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "code64/common/store/driver_files.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/ini_document.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr char16_t kScenarioSection[] = u"ScenarioInstallData";
constexpr char16_t kPackageFolder[] = u"tqdx";
constexpr char16_t kListExtension[] = u"lst";
constexpr char16_t kBackupExtension[] = u"qsb";
constexpr char16_t kPresetExtension[] = u"qsd";
constexpr char16_t kQualityExtension[] = u"qsq";
constexpr char16_t kSysdirMacro[] = u"%sysdir%";
constexpr char16_t kBackupTemplate[] = u"Qxxxxxx1.qsb";
constexpr char16_t kConditionSection[] = u"condition";
constexpr char16_t kDisableSection[] = u"disable";

// The package folder, two "\", the time text, the file name and the
// terminator: what a package path needs beside the data root and the stem.
constexpr size_t kPackagePathOverhead = 34;
// A package file's name: "Q", the code, the index digit, "." and three
// characters of extension.
constexpr size_t kPackageNameChars = 12;
constexpr size_t kIndexAt = 1 + kPackageCodeChars;
constexpr size_t kExtensionAt = kIndexAt + 2;
// The section copies start at the size of one ini read of the settings
// library and grow while a section comes back cut.
constexpr DWORD kSectionCopyChars = 0x7FFF;
// Characters read for a preset's comment (its field holds 512 bytes).
constexpr DWORD kCommentChars = 1024;
// Container entries handed out at most: a stored list holds no more.
constexpr uint32_t kDistributeLimit = static_cast<uint32_t>(kStoredListLimit);

std::u16string_view View(const WCHAR* text) { return text != nullptr ? std::u16string_view(text) : std::u16string_view(); }

bool IsEmpty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

std::u16string Widen(const char* text) {
  std::u16string wide;
  for (const char* p = text; *p != 0; ++p) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return wide;
}

std::u16string IndexedKey(const char* format, uint32_t index) {
  char text[48];
  std::snprintf(text, sizeof text, format, index);
  return Widen(text);
}

// The index digit of entry i: '0'-'9', then 'A'-'Z'; false past the last.
bool IndexDigit(int32_t index, WCHAR* digit) {
  if (index < 0 || index >= kPackageIndexLimit) return false;
  *digit = kBase36Digits[index];
  return true;
}

// The file name of a package path in a caller's buffer: "Q", six code
// characters, the index digit, "." and a three-character extension. Null
// when the buffer's name is not of that shape.
WCHAR* PackageNameOf(WCHAR* path) {
  if (path == nullptr) return nullptr;
  WCHAR* name = const_cast<WCHAR*>(FindFileNamePart(path));
  if (name == path || View(name).size() != kPackageNameChars) return nullptr;
  if (AsciiUpper(name[0]) != u'Q' || name[kExtensionAt - 1] != u'.' || !IsBase36Code(name + 1)) return nullptr;
  return name;
}

void SetExtension(WCHAR* name, const char16_t* extension) {
  for (size_t i = 0; i < 3; ++i) name[kExtensionAt + i] = extension[i];
}

// The section name with "[" and "]" turned into "," (as every ini access
// of the driver does), cut to MAX_PATH characters.
struct Section {
  explicit Section(const WCHAR* text) {
    CopyTextTerminated(name, MAX_PATH + 1, text);
    SanitizeSectionName(name);
  }
  WCHAR name[MAX_PATH + 1] = {};
};

// The section exists and holds at least one entry.
bool SectionHasEntries(const WCHAR* file, const WCHAR* section) {
  if (IsEmpty(file) || IsEmpty(section)) return false;
  const Section sanitized(section);
  WCHAR probe[4] = {};
  return GetPrivateProfileSectionW(sanitized.name, probe, 4, file) != 0;
}

// A copy of a section that must hold something: false when the source
// section is empty or missing, or cannot be read whole.
bool CopyRequiredSection(const WCHAR* source, const WCHAR* source_section, IniDocument& destination,
                         const WCHAR* destination_section) {
  if (!SectionHasEntries(source, source_section)) return false;
  return CopyIniSection(source, source_section, destination, View(destination_section), kSectionCopyChars);
}

// Each file of the package is taken in memory (its keys and copied
// sections) and written once: a file of a few hundred keys written key by
// key would be rewritten whole for every key. Nothing is written when a
// step fails (the caller gives up the package), or when the file cannot be
// read whole.
template <typename Fill>
bool WritePackageFile(const WCHAR* path, Fill&& fill) {
  IniDocument ini;
  return ini.Load(path) && fill(ini) && ini.Save(path);
}

void WriteNumber(IniDocument& ini, const WCHAR* section, const WCHAR* key, int64_t value) {
  ini.Write(View(section), View(key), DecimalText(value));
}

// "DriverType", "QstFileOSVersion", "DriverVersion" and "DrvInst" of the
// scenario section.
bool WriteScenarioKeys(IniDocument& ini, DriverContext* context) {
  const WCHAR* version =
      context->model != nullptr && context->model->driver_version != nullptr ? context->model->driver_version : u"";
  ini.Write(kScenarioSection, u"DriverType", u"TQDX");
  ini.Write(kScenarioSection, u"QstFileOSVersion", u"1");
  ini.Write(kScenarioSection, u"DriverVersion", version);
  ini.Write(kScenarioSection, u"DrvInst", View(GetModelName(context)));
  return true;
}

// Whether the folder, or a folder above it below its drive's root, is a
// link: anything reached through one may lie anywhere.
bool CrossesLink(std::u16string_view folder) {
  if (folder.size() < 3 || folder[1] != u':' || folder[2] != u'\\') return true;
  for (size_t at = folder.find(u'\\', 3);; at = folder.find(u'\\', at + 1)) {
    const std::u16string prefix(folder.substr(0, at == std::u16string_view::npos ? folder.size() : at));
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    if (at == std::u16string_view::npos) return false;
  }
}

// A folder of the package made or already present, and not a link.
bool MakePackageFolder(const std::u16string& folder) {
  if (!CreateFolder(folder.c_str())) return false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The configured data root without a trailing "\"; empty without one.
std::u16string PackageDataRoot(DriverContext* context) {
  WCHAR root[MAX_PATH] = {};
  if (GetConfiguredDataRoot(root, MAX_PATH, context) <= 0) return {};
  std::u16string text = root;
  while (text.size() > 3 && text.back() == u'\\') text.pop_back();
  if (text.size() == 3 && text[2] == u'\\') text.pop_back();
  return text;
}

// The stem of a file: its name without the folder and without the text
// from its last ".".
std::u16string_view FileStem(const WCHAR* file) {
  const std::u16string_view name = View(FindFileNamePart(file));
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

// ---------------------------------------------------------------- export steps

struct PackageCounts {
  int32_t presets;
  int32_t qualities;
};

// The backup's lists of preset and quality files, its header and extended
// items, the custom sizes and stamps of the settings ini, then the scenario
// keys and the name of the saved file.
bool WritePackageBackupLists(WCHAR* backup, const WCHAR* file, const PackageCounts& counts,
                             DriverContext* context) {
  const WCHAR* language = GetLanguageSectionAlias(context);
  const WCHAR* settings_ini = GetSettingsIniPath(context);
  WCHAR* backup_name = PackageNameOf(backup);
  if (IsEmpty(language) || !IsDriveQualifiedPath(settings_ini) || backup_name == nullptr) return false;

  // "%sysdir%" and the backup's name: the index digit and extension name
  // each listed file.
  WCHAR listed[std::size(kSysdirMacro) + kPackageNameChars] = {};
  CopyTextTerminated(listed, std::size(listed), kSysdirMacro);
  CopyTextTerminated(listed + std::size(kSysdirMacro) - 1, kPackageNameChars + 1, backup_name);
  WCHAR* name = listed + std::size(kSysdirMacro) - 1;

  return WritePackageFile(backup, [&](IniDocument& ini) {
    WriteNumber(ini, language, u"NumDeficonfiles", counts.presets);
    SetExtension(name, kPresetExtension);
    for (int32_t k = 1; k <= counts.presets; ++k) {
      if (!IndexDigit(k - 1, &name[kIndexAt])) return false;
      ini.Write(language, IndexedKey("Deficonfiles%u", static_cast<uint32_t>(k)), listed);
    }
    IncrementBase36Code(name + 1);
    WriteNumber(ini, language, u"NumDefqualityfiles", counts.qualities);
    SetExtension(name, kQualityExtension);
    for (int32_t k = 1; k <= counts.qualities; ++k) {
      if (!IndexDigit(k - 1, &name[kIndexAt])) return false;
      ini.Write(language, IndexedKey("Defqualityfiles%u", static_cast<uint32_t>(k)), listed);
    }

    // The header and the extended items again, under the language section
    // (the printer-wide flag leaves out the first three extended items).
    WriteSettingHeader(ini, context, language);
    SaveExtendedFieldRanges(ini, kSettingSave | kSettingPrinterWide, context, language);

    const int slots = GetCustomSizeSlotCount(context);
    WriteNumber(ini, language, u"FreeSizeCount", slots);
    for (int slot = 0; slot < slots; ++slot) {
      WCHAR section[32] = {};
      FormatCustomSizeKey(section, slot, 0, context);
      if (!CopyRequiredSection(settings_ini, section, ini, section)) return false;
    }
    const int32_t stamps = GetStampCount(context);
    WriteNumber(ini, language, u"StampCount", stamps);
    for (int32_t stamp = 0; stamp < stamps; ++stamp) {
      WCHAR section[32] = {};
      FormatStampKey(section, stamp, 0, context);
      if (!CopyRequiredSection(settings_ini, section, ini, section)) return false;
    }

    WriteScenarioKeys(ini, context);
    ini.Write(kScenarioSection, u"DefaultQstName", View(file));
    return true;
  });
}

// One file per preset: the printer-name section of the preset's own file
// as the language section, its name and comment, its "condition" and
// "disable" sections, and the scenario keys.
bool ExportPresetFiles(WCHAR* backup, int32_t presets, DriverContext* context) {
  const WCHAR* language = GetLanguageSectionAlias(context);
  const WCHAR* settings_ini = GetSettingsIniPath(context);
  const WCHAR* printer_section = GetPrinterSectionName(context);
  WCHAR* name = PackageNameOf(backup);
  if (IsEmpty(language) || IsEmpty(printer_section) || !IsDriveQualifiedPath(settings_ini) || name == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < presets; ++i) {
    if (!IndexDigit(i, &name[kIndexAt])) return false;
    SetExtension(name, kPresetExtension);
    WCHAR key[kPresetKeyChars] = {};
    WCHAR source[MAX_PATH] = {};
    FormatPresetKey(key, i, kPresetKindPath);
    ReadIniString(printer_section, key, u"", source, MAX_PATH, settings_ini);
    if (!IsConfinedSettingPath(context, source)) return false;
    WCHAR name_text[kCommentChars] = {};
    WCHAR comment[kCommentChars] = {};
    FormatPresetKey(key, i, kPresetKindName);
    ReadIniString(printer_section, key, u"", name_text, kCommentChars, settings_ini);
    FormatPresetKey(key, i, kPresetKindComment);
    ReadIniString(printer_section, key, u"", comment, kCommentChars, settings_ini);

    const bool written = WritePackageFile(backup, [&](IniDocument& ini) {
      if (!CopyRequiredSection(source, printer_section, ini, language)) return false;
      ini.Write(language, u"setname", name_text);
      ini.Write(language, u"setcomment", comment);
      for (const char16_t* section : {kConditionSection, kDisableSection}) {
        if (!CopyIniSection(source, section, ini, section, kSectionCopyChars)) return false;
      }
      return WriteScenarioKeys(ini, context);
    });
    if (!written) return false;
  }
  return true;
}

// One file per quality set, its code one above the backup's: the
// printer-name section of the set's file as the language section, its
// name and the scenario keys. The buffer carries the backup's code again
// afterwards, whatever happened.
bool ExportQualityFiles(WCHAR* backup, int32_t qualities, DriverContext* context) {
  const WCHAR* language = GetLanguageSectionAlias(context);
  const WCHAR* settings_ini = GetSettingsIniPath(context);
  const WCHAR* printer_section = GetPrinterSectionName(context);
  WCHAR* name = PackageNameOf(backup);
  if (IsEmpty(language) || IsEmpty(printer_section) || !IsDriveQualifiedPath(settings_ini) || name == nullptr) {
    return false;
  }
  IncrementBase36Code(name + 1);
  bool ok = true;
  for (int32_t i = 0; ok && i < qualities; ++i) {
    if (!IndexDigit(i, &name[kIndexAt])) {
      ok = false;
      break;
    }
    SetExtension(name, kQualityExtension);
    WCHAR key[32] = {};
    WCHAR source[MAX_PATH] = {};
    FormatQualityListKey(key, i);
    ReadIniString(printer_section, key, u"", source, MAX_PATH, settings_ini);
    WCHAR text[MAX_PATH] = {};
    FormatQualityListNameKey(key, i, 1);
    ReadIniString(printer_section, key, u"", text, MAX_PATH, settings_ini);
    ok = IsConfinedSettingPath(context, source) && WritePackageFile(backup, [&](IniDocument& ini) {
           if (!CopyRequiredSection(source, printer_section, ini, language)) return false;
           ini.Write(language, u"qualityname", text);
           return WriteScenarioKeys(ini, context);
         });
  }
  DecrementBase36Code(name + 1);
  return ok;
}

// The list file beside the saved file: the backup and every preset and
// quality file of the package, then the scenario keys. A list left by an
// earlier save of the same file is replaced whole, so that it names no
// file of an older package.
bool WritePackageFileList(const WCHAR* backup, const WCHAR* file, const PackageCounts& counts,
                          DriverContext* context) {
  WCHAR list[MAX_PATH] = {};
  WCHAR copy[MAX_PATH] = {};
  if (!ReplaceFileExtension(list, file, kListExtension, MAX_PATH)) return false;
  if (!CopyTextTerminated(copy, MAX_PATH, backup)) return false;
  WCHAR* name = PackageNameOf(copy);
  if (name == nullptr) return false;

  return WritePackageFile(list, [&](IniDocument& ini) {
    ini.RemoveSection(kScenarioSection);
    ini.Write(kScenarioSection, u"ORVEXTQDXDriverFileList", u"1");
    name[kIndexAt] = u'1';
    SetExtension(name, kBackupExtension);
    ini.Write(kScenarioSection, u"DefaultQst", copy);
    SetExtension(name, kPresetExtension);
    for (int32_t i = 0; i < counts.presets; ++i) {
      if (!IndexDigit(i, &name[kIndexAt])) return false;
      ini.Write(kScenarioSection, IndexedKey("OtherFiles%d", static_cast<uint32_t>(i + 1)), copy);
    }
    SetExtension(name, kQualityExtension);
    IncrementBase36Code(name + 1);
    for (int32_t i = 0; i < counts.qualities; ++i) {
      if (!IndexDigit(i, &name[kIndexAt])) return false;
      const auto number = static_cast<uint32_t>(counts.presets + i + 1);
      ini.Write(kScenarioSection, IndexedKey("OtherFiles%d", number), copy);
    }
    return WriteScenarioKeys(ini, context);
  });
}

// ---------------------------------------------------------------- distribution

// Hands out the container's sections for entries 1 to the count of the
// list `prefix` in the default file's language section: for each entry
// file, each named section comes from the container's section of that name
// followed by the entry's file name, when the container has it.
void DistributeContainer(const WCHAR* defaults, const WCHAR* language, const char* prefix, const WCHAR* count_key,
                         const WCHAR* const* sections, size_t section_count, DriverContext* context) {
  char format[32];
  std::snprintf(format, sizeof format, "%s%%u", prefix);
  WCHAR container[MAX_PATH] = {};
  ReadIniString(language, IndexedKey(format, 0).c_str(), u"", container, MAX_PATH, defaults);
  if (container[0] == 0 || !MakeAbsoluteSettingPath(container, MAX_PATH, context) ||
      !IsConfinedSettingPath(context, container)) {
    return;
  }
  uint32_t count = ReadIniInt(language, count_key, 0, defaults);
  if (count > kDistributeLimit) count = kDistributeLimit;
  for (uint32_t k = 1; k <= count; ++k) {
    WCHAR target[MAX_PATH] = {};
    ReadIniString(language, IndexedKey(format, k).c_str(), u"", target, MAX_PATH, defaults);
    if (target[0] == 0 || ResolveSettingFilePath(target, MAX_PATH, context) != 1) continue;
    const std::u16string_view target_name = View(FindFileNamePart(target));
    for (size_t s = 0; s < section_count; ++s) {
      const std::u16string source_section = std::u16string(View(sections[s])) + std::u16string(target_name);
      CopyIniSection(container, source_section.c_str(), target, sections[s], kSectionCopyChars);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- names

void FormatPackageTimeCode(const SYSTEMTIME& time, WCHAR code[kPackageCodeChars + 1]) {
  // A calendar of twelve months of 31 days, wrapping in 32 bits.
  uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(time.wYear) - 1970);
  value = value * 372u + (static_cast<uint32_t>(time.wMonth) - 1u) * 31u + (static_cast<uint32_t>(time.wDay) - 1u);
  value = value * 24u + time.wHour;
  value = value * 60u + time.wMinute;
  value = value * 60u + time.wSecond;
  for (size_t i = kPackageCodeChars; i-- > 0;) {
    code[i] = kBase36Digits[value % 36u];
    value /= 36u;
  }
  code[kPackageCodeChars] = 0;
}

void FormatPackageTimeText(const SYSTEMTIME& time, WCHAR text[kPackageTimeTextChars + 1]) {
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "%04d%02d%02d%02d%02d%02d", time.wYear % 10000, time.wMonth % 100,
                time.wDay % 100, time.wHour % 100, time.wMinute % 100, time.wSecond % 100);
  CopyTextTerminated(text, kPackageTimeTextChars + 1, Widen(narrow).c_str());
}

int32_t CreatePackageBackupPath(const WCHAR* file, WCHAR* backup, DriverContext* context) {
  if (backup == nullptr) return 0;
  backup[0] = 0;
  if (context == nullptr || IsEmpty(file)) return 0;
  const std::u16string root = PackageDataRoot(context);
  if (root.empty()) return 0;
  // The whole path fits MAX_PATH characters with its terminator: the stem
  // takes what the data root and the fixed parts leave, possibly nothing.
  if (root.size() + kPackagePathOverhead > MAX_PATH) return 0;
  std::u16string_view stem = FileStem(file);
  const size_t room = MAX_PATH - kPackagePathOverhead - root.size();
  if (stem.size() > room) stem = stem.substr(0, room);
  // A stem that could name another folder makes no package.
  if (stem.find_first_of(u"/:") != std::u16string_view::npos) return 0;

  bool made = CreateContextDataRoot(context);
  const std::u16string packages = root + u"\\" + kPackageFolder;
  made = made && MakePackageFolder(packages);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR time_text[kPackageTimeTextChars + 1] = {};
  WCHAR code[kPackageCodeChars + 1] = {};
  FormatPackageTimeText(now, time_text);
  FormatPackageTimeCode(now, code);
  const std::u16string folder = packages + u"\\" + time_text + std::u16string(stem);
  made = made && MakePackageFolder(folder);

  WCHAR name[kPackageNameChars + 1] = {};
  CopyTextTerminated(name, std::size(name), kBackupTemplate);
  for (size_t i = 0; i < kPackageCodeChars; ++i) name[1 + i] = code[i];
  CopyTextTerminated(backup, MAX_PATH, (folder + u"\\" + name).c_str());
  return made ? 1 : 0;
}

int32_t WriteScenarioInstallData(const WCHAR* file, DriverContext* context) {
  if (context == nullptr || IsEmpty(file)) return 0;
  return WritePackageFile(file, [&](IniDocument& ini) { return WriteScenarioKeys(ini, context); }) ? 1 : 0;
}

int32_t ExportSettingPackage(const WCHAR* file, WCHAR* backup, DriverContext* context) {
  if (context == nullptr || IsEmpty(file) || PackageNameOf(backup) == nullptr) return 0;
  const PackageCounts counts{GetPresetCount(context), GetQualityCount(context)};
  // Each kind of file is numbered by one digit of the name.
  if (counts.presets > kPackageIndexLimit || counts.qualities > kPackageIndexLimit) return 0;

  // The modules learn where the package lies through a pointer to the
  // buffer's address.
  WCHAR* package_path = backup;
  if (WriteScenarioInstallData(file, context) != 1) return 0;
  if (!WritePackageBackupLists(backup, file, counts, context)) return 0;
  if (!ExportPresetFiles(backup, counts.presets, context)) return 0;
  if (IsAnySettingLocked(context) == 1) BroadcastEvent(context, kEventPackagePresetsWritten, &package_path);
  if (!ExportQualityFiles(backup, counts.qualities, context)) return 0;
  if (IsAnySettingLocked(context) == 1) BroadcastEvent(context, kEventPackageQualitiesWritten, &package_path);
  if (!WritePackageFileList(backup, file, counts, context)) return 0;
  // The buffer names the backup again.
  WCHAR* name = PackageNameOf(backup);
  name[kIndexAt] = u'1';
  SetExtension(name, kBackupExtension);
  return 1;
}

// ---------------------------------------------------------------- removal

int32_t DeleteFolderOfFile(const WCHAR* path) {
  const std::u16string_view text = View(path);
  const size_t slash = text.rfind(u'\\');
  if (slash == std::u16string_view::npos) return 0;
  const std::u16string folder(text.substr(0, slash));
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return 0;
  if (CrossesLink(folder)) return 0;
  const std::u16string pattern = folder + u"\\*.*";
  if (!DeleteFilesByPattern(pattern.c_str())) return 0;
  return RemoveDirectoryW(folder.c_str()) ? 1 : 0;
}

bool IsPackageBackupPath(const WCHAR* path, const WCHAR* data_root) {
  const std::u16string_view text = View(path);
  std::u16string_view root = View(data_root);
  while (root.size() > 3 && root.back() == u'\\') root.remove_suffix(1);
  if (root.size() == 3 && root[2] == u'\\') root.remove_suffix(1);
  if (root.size() < 2 || text.size() >= MAX_PATH) return false;

  // <data root>\tqdx\ ...
  const std::u16string head = std::u16string(root) + u"\\" + kPackageFolder + u"\\";
  if (text.size() <= head.size() || !EqualsAsciiNoCase(text.substr(0, head.size()), head)) return false;
  const std::u16string_view rest = text.substr(head.size());
  // ... <14 digits and the stem> \ Q??????1.qsb, nothing more.
  const size_t slash = rest.find(u'\\');
  if (slash == std::u16string_view::npos || rest.find(u'\\', slash + 1) != std::u16string_view::npos) return false;
  const std::u16string_view folder = rest.substr(0, slash);
  const std::u16string_view name = rest.substr(slash + 1);
  if (folder.size() < kPackageTimeTextChars) return false;
  for (size_t i = 0; i < kPackageTimeTextChars; ++i) {
    if (folder[i] < u'0' || folder[i] > u'9') return false;
  }
  for (const char16_t c : folder) {
    if (c < 0x20 || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|')
      return false;
  }
  if (name.size() != kPackageNameChars || AsciiUpper(name[0]) != u'Q' || name[kIndexAt] != u'1' ||
      name[kExtensionAt - 1] != u'.' || !EqualsAsciiNoCase(name.substr(kExtensionAt), kBackupExtension)) {
    return false;
  }
  for (size_t i = 1; i <= kPackageCodeChars; ++i) {
    if (Base36Value(AsciiUpper(name[i])) < 0) return false;
  }
  return true;
}

int32_t DeletePackageBackup(const WCHAR* file, DriverContext* context) {
  if (IsEmpty(file)) return 0;
  WCHAR list[MAX_PATH] = {};
  if (!ReplaceFileExtension(list, file, kListExtension, MAX_PATH) || !IsFilePresent(list)) return 1;
  // Only a list the package export wrote is the package's.
  WCHAR mark[8] = {};
  ReadIniString(kScenarioSection, u"ORVEXTQDXDriverFileList", u"", mark, 8, list);
  if (View(mark) != u"1") return 1;
  // Read with room to spare: a value cut to fit would be another path.
  WCHAR backup[2 * MAX_PATH] = {};
  const DWORD length = ReadIniString(kScenarioSection, u"DefaultQst", u"", backup, 2 * MAX_PATH, list);
  const std::u16string root = PackageDataRoot(context);
  if (length < MAX_PATH && !root.empty() && IsPackageBackupPath(backup, root.c_str())) DeleteFolderOfFile(backup);
  DeleteFileForced(list);
  return 1;
}

// ---------------------------------------------------------------- installation

int32_t DistributeDefaultFileSections(DriverContext* context) {
  if (context == nullptr) return 0;
  WCHAR defaults[MAX_PATH] = {};
  if (!GetModelDefaultSettingFile(context, defaults, MAX_PATH)) return 1;
  const WCHAR* language = GetLanguageSectionAlias(context);
  if (IsEmpty(language)) return 1;
  const WCHAR* preset_sections[] = {kConditionSection, kDisableSection, language};
  DistributeContainer(defaults, language, "Deficonfiles", u"NumDeficonfiles", preset_sections,
                      std::size(preset_sections), context);
  const WCHAR* quality_sections[] = {language};
  DistributeContainer(defaults, language, "Defqualityfiles", u"NumDefqualityfiles", quality_sections,
                      std::size(quality_sections), context);
  return 1;
}

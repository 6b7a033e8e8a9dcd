#include "code64/ui64/entry/installer_ini.h"

#include <cstdio>
#include <iterator>

#include "code64/common/store/driver_files.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"
#include "code64/common/store/setting_sections.h"
#include "code64/ui64/entry/batch_imports.h"
#include "code64/ui64/entry/model_database.h"
#include "code64/ui64/entry/settings_packages.h"

namespace {

constexpr char16_t kSystemInstallIniName[] = u"TQDX.ini";
constexpr char16_t kKeepValue[] = u"*";

// Keys of a printer's section of the installer inis, with the buffer each
// is read into (characters, terminator included).
constexpr char16_t kDefaultQstKey[] = u"DefaultQst";
constexpr char16_t kSetUserCodeKey[] = u"SetUserCode";
constexpr char16_t kSetUserIdKey[] = u"SetUserID";
constexpr char16_t kSetOwnerIdKey[] = u"SetOwnerID";
constexpr char16_t kNetworkKeyKey[] = u"SetAuthenticationNetworkKey";
constexpr char16_t kSecureModeKey[] = u"SetAuthenticationSecureMode";
constexpr char16_t kUserNameKey[] = u"SetAuthenticationUserName";
constexpr char16_t kAuthenticationModeKey[] = u"SetAuthenticationMode";
constexpr char16_t kDirectoryKey[] = u"TQDXDirectory";
constexpr char16_t kClientDirectoryKey[] = u"TQDXDirectoryClient";
constexpr char16_t kSpoolDirectoryKey[] = u"SpoolDirectory";
constexpr char16_t kSpoolDirectoryAllKey[] = u"SpoolDirectoryAll";
constexpr DWORD kUserCodeChars = 9;
constexpr DWORD kUserIdChars = 10;
constexpr DWORD kOwnerIdChars = 18;
constexpr DWORD kNetworkKeyChars = 34;
constexpr DWORD kSwitchChars = 3;
constexpr DWORD kUserNameChars = 130;
constexpr DWORD kSpoolAllChars = 32;

// Install files of the driver data ini's language section.
constexpr char16_t kInstallFileCountKey[] = u"NumInstallfiles";
constexpr UINT kNoInstallFiles = 0xFFFF;
constexpr UINT kMostInstallFiles = 65534;

// Registry values of the driver key and printer-data values written here.
constexpr char16_t kDataRootValue[] = u"_TQDXDirectory";
constexpr char16_t kClientDataRootValue[] = u"_TQDXDirectoryClient";
constexpr char16_t kSpoolDirectoryValue[] = u"SpoolDirectory";
constexpr char16_t kDataRootFolderName[] = u"_tqdx";

// Room a folder must leave below MAX_PATH for what the driver puts below it:
// the spool folder its intermediate files, the work folder "_tqdx" and the
// settings files in it.
constexpr size_t kSpoolFolderReserve = 21;
constexpr size_t kWorkFolderReserve = 46;

// Copy mode of the driver-directory refreshes: replace a target that is out
// of date; time test 1: only by a newer driver copy.
constexpr int32_t kCopyReplaceOutdated = 2;
constexpr int32_t kTimeNewerOnly = 1;

size_t Length(const WCHAR* text) {
  size_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0) ++length;
  }
  return length;
}

bool IsKeep(const WCHAR* value) { return value[0] == u'*' && value[1] == 0; }

// A key of the section read with "*" as its default: true when the installer
// gave no value to apply ("*" or absent).
bool IsKeptKey(const WCHAR* ini, const WCHAR* section, const WCHAR* key, DWORD chars) {
  WCHAR value[MAX_PATH] = {};
  ReadIniString(section, key, kKeepValue, value, chars, ini);
  return IsKeep(value);
}

// A key read with an empty default: true when it is empty or absent.
bool IsEmptyKey(const WCHAR* ini, const WCHAR* section, const WCHAR* key, DWORD chars) {
  WCHAR value[MAX_PATH] = {};
  ReadIniString(section, key, u"", value, chars, ini);
  return value[0] == 0;
}

// An applied key leaves the installer ini, the file keeping its last-write
// time. A missing ini is not created for it.
void RemoveInstallerKey(const WCHAR* ini, const WCHAR* section, const WCHAR* key) {
  if (IsFilePresent(ini)) WriteIniStringKeepTime(section, key, nullptr, ini);
}

bool IsExistingFolder(const WCHAR* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteRegistryText(const WCHAR* value_name, const WCHAR* text) {
  const DWORD bytes = static_cast<DWORD>((Length(text) + 1) * sizeof(WCHAR));
  return WriteDriverRegistryString(value_name, text, bytes) != 0;
}

// Replaces a leading "%SYSTEMDRIVE%" (any case) by the drive of the Windows
// directory; other texts stay as they are.
void ExpandSystemDrive(WCHAR* path, size_t capacity) {
  static constexpr char16_t kMacro[] = u"%SYSTEMDRIVE%";
  const size_t macro_length = std::size(kMacro) - 1;
  if (Length(path) < macro_length) return;
  WCHAR head[std::size(kMacro)] = {};
  for (size_t i = 0; i < macro_length; ++i) head[i] = path[i];
  if (lstrcmpiW(head, kMacro) != 0) return;
  ExpandSystemPathPrefix(path, capacity, nullptr);
}

bool BuildDriverDataIniPath(HANDLE printer, WCHAR* buffer) {
  const ModelBlock* model = GetStaticModelBlock();
  if (model == nullptr || model->driver_data_ini_name == nullptr) return false;
  if (IsDriveQualifiedPath(model->driver_data_ini_name)) {
    return CopyTextTerminated(buffer, MAX_PATH, model->driver_data_ini_name);
  }
  return BuildDriverDirPath(buffer, MAX_PATH, model->driver_data_ini_name, printer)[0] != 0;
}

// The installer ini exists and the printer's section has something to apply.
int32_t HasSettingsToApply(const WCHAR* ini, const WCHAR* section) {
  if (!IsDriveQualifiedPath(ini) || section == nullptr || !IsFilePresent(ini)) return 0;
  return IsInstallSectionEmpty(ini, section) == 0 ? 1 : 0;
}

}  // namespace

WCHAR* BuildSystemInstallIniPath(WCHAR* buffer, size_t capacity) {
  if (buffer == nullptr || capacity < MAX_PATH) return nullptr;
  BuildSystemDirPath(buffer, capacity, kSystemInstallIniName);
  return buffer[0] != 0 ? buffer : nullptr;
}

int32_t InstallIniHasSettings(DriverContext* context) {
  if (context == nullptr) return 0;
  return HasSettingsToApply(GetSystemInstallIniPath(context), GetPrinterSectionName(context));
}

int32_t InstallIniHasSettings(const WCHAR* printer_name) {
  WCHAR ini[MAX_PATH] = {};
  if (BuildSystemInstallIniPath(ini, MAX_PATH) == nullptr) return 0;
  return HasSettingsToApply(ini, printer_name);
}

int32_t InstallIniHasSettings(const WCHAR* printer_name, HANDLE printer) {
  WCHAR ini[MAX_PATH] = {};
  if (!BuildDriverDataIniPath(printer, ini)) return 0;
  return HasSettingsToApply(ini, printer_name);
}

int32_t HasInstallSection(HANDLE printer) {
  WCHAR ini[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  if (BuildSystemInstallIniPath(ini, MAX_PATH) == nullptr || !CopyPrinterName(printer, section, kStatePathChars)) {
    return 0;
  }
  if (!IsFilePresent(ini)) return 0;
  // The section itself must hold something before its keys are looked at.
  WCHAR sanitized[kStatePathChars] = {};
  CopyTextTerminated(sanitized, kStatePathChars, section);
  SanitizeSectionName(sanitized);
  WCHAR probe[16] = {};
  if (GetPrivateProfileSectionW(sanitized, probe, static_cast<DWORD>(std::size(probe)), ini) == 0) return 0;
  return IsInstallSectionEmpty(ini, section) == 0 ? 1 : 0;
}

int32_t IsInstallSectionEmpty(const WCHAR* ini, const WCHAR* section) {
  if (section == nullptr) return 0;
  if (!IsEmptyKey(ini, section, kDefaultQstKey, MAX_PATH)) return 0;
  if (!IsKeptKey(ini, section, kSetUserCodeKey, kUserCodeChars)) return 0;
  // Any identity value counts, "*" too: it is looked at (and refused) by
  // the import.
  if (!IsEmptyKey(ini, section, kSetUserIdKey, kUserIdChars)) return 0;
  if (!IsEmptyKey(ini, section, kSetOwnerIdKey, kOwnerIdChars)) return 0;
  if (IsFeatureGroupEnabled(nullptr, 0, 0)) {
    if (!IsKeptKey(ini, section, kNetworkKeyKey, kNetworkKeyChars)) return 0;
    if (!IsKeptKey(ini, section, kSecureModeKey, kSwitchChars)) return 0;
    if (!IsKeptKey(ini, section, kUserNameKey, kUserNameChars)) return 0;
    if (!IsKeptKey(ini, section, kAuthenticationModeKey, kSwitchChars)) return 0;
  }
  if (!IsKeptKey(ini, section, kDirectoryKey, MAX_PATH)) return 0;
  if (!IsKeptKey(ini, section, kClientDirectoryKey, MAX_PATH)) return 0;
  return 1;
}

int32_t ApplyInstallIni(DriverContext* context, uint32_t import_flags) {
  if (context == nullptr) return 0;
  DistributeDefaultFileSections(context);

  // The driver data ini: a copy placed elsewhere by its full name is brought
  // up to date from the driver directory first.
  WCHAR data_ini[MAX_PATH] = {};
  CopyTextTerminated(data_ini, MAX_PATH, GetDriverDataFilePath(context));
  const ModelBlock* model = context->model;
  if (model != nullptr && IsDriveQualifiedPath(model->driver_data_ini_name) && IsConfinedSettingPath(context, data_ini)) {
    RefreshFileFromDriverDir(data_ini, nullptr, kCopyReplaceOutdated, context);
  }
  const WCHAR* language = GetLanguageSectionAlias(context);
  if (IsDriveQualifiedPath(data_ini)) ApplyInstallFiles(data_ini, language, context);

  // The model's default setting file refreshes the preset and quality files
  // it lists, leaving the lists as they are.
  WCHAR defaults[MAX_PATH] = {};
  if (ReadModelDefaultQst(defaults, context) != 0) {
    const bool placed = IsDriveQualifiedPath(defaults);
    if (MakeAbsoluteSettingPath(defaults, MAX_PATH, context) && IsConfinedSettingPath(context, defaults)) {
      if (placed) RefreshFileFromDriverDir(defaults, nullptr, kCopyReplaceOutdated, context);
      ImportDefaultPresets(defaults, language, import_flags | kImportRefreshFiles, context, 0, nullptr);
      ImportDefaultQualityFiles(defaults, language, import_flags | kImportRefreshFiles, context);
    }
  }
  return 1;
}

int32_t ApplyInstallFiles(const WCHAR* ini, const WCHAR* section, DriverContext* context) {
  if (!IsDriveQualifiedPath(ini) || section == nullptr) return 1;
  UINT count = ReadIniInt(section, kInstallFileCountKey, static_cast<INT>(kNoInstallFiles), ini);
  if (count == kNoInstallFiles || count == 0) return 1;
  if (count > kMostInstallFiles) count = kMostInstallFiles;
  for (UINT i = 1; i <= count; ++i) {
    const std::u16string key = u"Installfiles" + DecimalText(i);
    WCHAR path[MAX_PATH] = {};
    ReadIniString(section, key.c_str(), u"", path, MAX_PATH, ini);
    if (path[0] == 0 || ExpandSettingPathMacros(path, MAX_PATH, context) == 0) continue;
    // The target is written, so it must lie in the driver's own folders.
    if (!IsConfinedSettingPath(context, path)) continue;
    RefreshFileFromDriverDirEx(path, nullptr, kCopyReplaceOutdated, context, kTimeNewerOnly);
  }
  return 1;
}

int32_t ApplySpoolDirectoryKeys(const WCHAR* ini, const WCHAR* section, DriverContext* context) {
  if (section == nullptr) return 1;
  WCHAR path[MAX_PATH] = {};
  WCHAR all[kSpoolAllChars] = {};
  ReadIniString(section, kSpoolDirectoryKey, kKeepValue, path, MAX_PATH, ini);
  ReadIniString(section, kSpoolDirectoryAllKey, u"OFF", all, kSpoolAllChars, ini);
  const bool machine_wide = lstrcmpiW(all, u"ON") == 0;

  if (path[0] != 0 && !IsKeep(path)) {
    ExpandSystemDrive(path, MAX_PATH);
    // The folder comes from an installer's ini and receives the files page
    // 4015 creates: only a full path in canonical form is taken, so that no
    // ".." or wildcard leads the files to a folder other than the one named
    // (a closing "\" is allowed).
    std::u16string folder(path);
    if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    if (IsCanonicalDrivePath(folder) && IsExistingFolder(path) && Length(path) + kSpoolFolderReserve < MAX_PATH) {
      if (machine_wide) {
        WriteRegistryText(kSpoolDirectoryValue, path);
      } else if (context != nullptr && context->printer != nullptr) {
        SetPrinterDataString(context->printer, path, static_cast<DWORD>((Length(path) + 1) * sizeof(WCHAR)),
                             kSpoolDirectoryValue);
      }
    }
  } else if (path[0] == 0 && machine_wide) {
    WriteRegistryText(kSpoolDirectoryValue, u"");
  }
  RemoveInstallerKey(ini, section, kSpoolDirectoryKey);
  RemoveInstallerKey(ini, section, kSpoolDirectoryAllKey);
  return 1;
}

int32_t ApplyWorkFolderKeys(HANDLE printer, const WCHAR* section, const WCHAR* ini) {
  if (section == nullptr) return 1;
  WCHAR path[MAX_PATH] = {};
  ReadIniString(section, kDirectoryKey, kKeepValue, path, MAX_PATH, ini);
  if (path[0] == 0) {
    WriteRegistryText(kDataRootValue, u"");
  } else if (!IsKeep(path)) {
    ExpandSystemPathPrefix(path, MAX_PATH, nullptr);
    // The data root is a full path: a relative one would follow the
    // current folder of whichever process reads it.
    if (IsDriveQualifiedPath(path) && IsExistingFolder(path)) {
      size_t length = Length(path);
      if (path[length - 1] != u'\\' && length + 1 < MAX_PATH) {
        path[length++] = u'\\';
        path[length] = 0;
      }
      if (length + kWorkFolderReserve < MAX_PATH) {
        for (size_t i = 0; kDataRootFolderName[i] != 0; ++i) path[length++] = kDataRootFolderName[i];
        path[length] = 0;
        WriteRegistryText(kDataRootValue, path);
      }
    }
  }
  RemoveInstallerKey(ini, section, kDirectoryKey);

  // The clients' data root is published by the server only; a client's own
  // installer ini loses the key all the same.
  WCHAR client[MAX_PATH] = {};
  ReadIniString(section, kClientDirectoryKey, kKeepValue, client, MAX_PATH, ini);
  if (client[0] != 0 && !IsKeep(client) && printer != nullptr && IsLocalPrinterHandle(printer) != 0) {
    SetPrinterDataString(printer, client, static_cast<DWORD>((Length(client) + 1) * sizeof(WCHAR)),
                         kClientDataRootValue);
  }
  RemoveInstallerKey(ini, section, kClientDirectoryKey);
  return 1;
}

int32_t ApplyDriverIniWorkFolderKeys(HANDLE printer, const WCHAR* section, DriverContext* context) {
  const WCHAR* ini = GetDriverDataFilePath(context);
  if (IsDriveQualifiedPath(ini)) ApplyWorkFolderKeys(printer, section, ini);
  return 1;
}

int32_t ApplySystemIniWorkFolderKeys(HANDLE printer, const WCHAR* section) {
  WCHAR ini[MAX_PATH] = {};
  if (BuildSystemInstallIniPath(ini, MAX_PATH) != nullptr) ApplyWorkFolderKeys(printer, section, ini);
  return 1;
}

int32_t CopyDriverDefaults(HANDLE /*printer*/, int32_t version_only, DriverContext* context,
                           int32_t into_context_ini) {
  if (context == nullptr || context->model == nullptr) return 0;
  WCHAR source[MAX_PATH] = {};
  WCHAR target[MAX_PATH] = {};
  CopyTextTerminated(source, MAX_PATH, GetDriverDataFilePath(context));
  if (into_context_ini != 0) {
    CopyTextTerminated(target, MAX_PATH, GetSettingsIniPath(context));
  } else {
    BuildDataRootPath(target, MAX_PATH, FindFileNamePart(context->model->settings_ini_name), context);
  }
  if (version_only != 0) {
    CopySettingVersionKey(target, source, context);
  } else {
    CopyStoredLists(target, source, context);
  }
  CopyPrinterInformationKey(target, source);
  ImportBatchCustomSizes(target, source, context);
  return 1;
}

int32_t WriteBatchInstallDoneValue(HANDLE printer, DWORD value) {
  return SetPrinterDataValue(printer, &value, sizeof value, GetBatchInstallDoneKey());
}

int32_t ReadBatchInstallDoneValue(HANDLE printer, DWORD* value) {
  if (value == nullptr) return 0;
  DWORD read = 0;
  if (GetPrinterDataValue(printer, &read, sizeof read, GetBatchInstallDoneKey()) == 0) return 0;
  *value = read;
  return 1;
}

int32_t IsBatchInstallDone(HANDLE printer) {
  DWORD value = 0;
  return ReadBatchInstallDoneValue(printer, &value) != 0 && value != 0 ? 1 : 0;
}

int32_t WriteBatchInstallDoneKey(const WCHAR* ini, const WCHAR* section, int32_t value) {
  return WriteIniString(section, GetBatchInstallDoneKey(), DecimalText(value).c_str(), ini) != FALSE ? 1 : 0;
}

int32_t SetBatchInstallDone(const WCHAR* settings_ini, const WCHAR* section, int32_t value, int32_t to_printer_data,
                            DriverContext* context) {
  int32_t result = WriteBatchInstallDoneKey(settings_ini, section, value);
  if (to_printer_data != 0 && context != nullptr && context->printer != nullptr) {
    if (WriteBatchInstallDoneValue(context->printer, static_cast<DWORD>(value)) == 0) result = 0;
  }
  return result;
}

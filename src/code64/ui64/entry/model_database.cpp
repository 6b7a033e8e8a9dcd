/*
 * Keeps the model database, an ini in the system directory, in step with what the driver's inis
 * hold for the model, runs the programs listed under "Expand File", and copies a
 * printer-information value between inis. Registration and check share one path: OpenDatabaseFiles
 * gathers the file names, HasModelKeyList chooses between numbered key lists and the single key,
 * and each key is then handled as one database section. The check compares wanted with stored
 * values and calls the registration at the first difference. The program runs and the value copy
 * use none of this state.
 */
#include "code64/ui64/entry/model_database.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_database_keys.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/store/bidi_query.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/setting_sections.h"
#include "platform/user/user.h"

namespace {

// A database key with its terminator, as the device query reads the model's
// key.
constexpr size_t kKeyChars = kBidiModelNameChars + 1;
// The values of one database section.
constexpr DWORD kValueChars = MAX_PATH + 1;

constexpr char16_t kExpandSection[] = u"Expand File";
constexpr char16_t kInfoSection[] = u"PrinterInformation";
constexpr char16_t kInfoKey[] = u"ORVEXINFO";
// The longest printer-information value copied (a profile line's length).
constexpr DWORD kMaxInfoChars = 0x8000;

// The text must not be null; CopyPath tests its source before calling.
size_t Length(const WCHAR* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Copies whole or not at all: the destination holds MAX_PATH (260) characters, so 259 plus the
// terminator is the longest source taken. On false the destination is unchanged.
bool CopyPath(WCHAR* destination, const WCHAR* source) {
  if (source == nullptr) return false;
  const size_t length = Length(source);
  if (length >= MAX_PATH) return false;
  std::memcpy(destination, source, (length + 1) * sizeof(WCHAR));
  return true;
}

// ---------------------------------------------------------------- model database

// The files a registration reads and writes.
struct DatabaseFiles {
  WCHAR data_ini[MAX_PATH];
  WCHAR install_ini[MAX_PATH];
  WCHAR database[MAX_PATH];
  // Both names are kept as pointers, not copied, so what they point to must outlive this struct.
  const WCHAR* model_name;
  // Not null once OpenDatabaseFiles has succeeded, so Length and the tests of its first character
  // need no null check.
  const WCHAR* resource_dll;
};

// On false the struct may be partly filled, so callers must not use it.
bool OpenDatabaseFiles(DriverContext* context, DatabaseFiles* files) {
  if (context == nullptr || context->state == nullptr || context->model == nullptr) return false;
  if (!CopyPath(files->data_ini, GetDriverDataFilePath(context)) || !IsDriveQualifiedPath(files->data_ini) ||
      !CopyPath(files->install_ini, GetInstallIniPath(context)) || !IsDriveQualifiedPath(files->install_ini)) {
    return false;
  }
  BuildSystemDirPath(files->database, MAX_PATH, kModelDatabaseFileName);
  if (!IsDriveQualifiedPath(files->database)) return false;
  files->model_name = GetModelName(context);
  files->resource_dll = context->model->resource_dll_name != nullptr ? context->model->resource_dll_name : u"";
  return true;
}

// The three values of one database section.
struct ModelEntry {
  WCHAR load_dll[kValueChars];
  WCHAR res_dll[kValueChars];
  WCHAR version[kValueChars];
};

// What section `key` of the database should hold: the multi-key form takes
// "ResDll" from the driver data ini, the single key the model's own.
void ReadWantedEntry(const DatabaseFiles& files, const WCHAR* key, bool multi_key, ModelEntry* entry) {
  // The install ini's "LoadDll32" and "Version32" are what the database stores as "LoadDll" and
  // "Version".
  ReadIniString(key, u"LoadDll32", u"", entry->load_dll, kValueChars, files.install_ini);
  ReadIniString(key, u"Version32", u"", entry->version, kValueChars, files.install_ini);
  if (multi_key) {
    ReadIniString(key, u"ResDll", u"", entry->res_dll, kValueChars, files.data_ini);
  } else {
    const size_t length = Length(files.resource_dll);
    // A name too long for the buffer is cut: of 300 characters the first 260 are kept and the
    // terminator goes to index 260.
    const size_t copied = length < kValueChars ? length : kValueChars - 1;
    std::memcpy(entry->res_dll, files.resource_dll, copied * sizeof(WCHAR));
    entry->res_dll[copied] = 0;
  }
}

void ReadStoredEntry(const DatabaseFiles& files, const WCHAR* key, ModelEntry* entry) {
  // These key names must match the ones WriteEntry writes, or a registered model would look
  // outdated at each check.
  ReadIniString(key, u"LoadDll", u"", entry->load_dll, kValueChars, files.database);
  ReadIniString(key, u"ResDll", u"", entry->res_dll, kValueChars, files.database);
  ReadIniString(key, u"Version", u"", entry->version, kValueChars, files.database);
}

// Empty values are left out, so an older one stays.
void WriteEntry(const DatabaseFiles& files, const WCHAR* key, const ModelEntry& entry) {
  if (entry.load_dll[0] != 0) WriteIniString(key, u"LoadDll", entry.load_dll, files.database);
  if (entry.res_dll[0] != 0) WriteIniString(key, u"ResDll", entry.res_dll, files.database);
  if (entry.version[0] != 0) WriteIniString(key, u"Version", entry.version, files.database);
}

void RegisterKey(const DatabaseFiles& files, const WCHAR* key, bool multi_key) {
  // An empty resource DLL name stops the multi-key form too, although that form takes "ResDll"
  // from the driver data ini. IsKeyCurrent makes the same test; the two must agree, or the check
  // would keep asking for a registration that writes nothing.
  if (files.resource_dll[0] == 0) return;
  std::unique_ptr<ModelEntry> entry(new (std::nothrow) ModelEntry());
  if (!entry) return;
  ReadWantedEntry(files, key, multi_key, entry.get());
  WriteEntry(files, key, *entry);
}

// True also when memory runs out: nothing can be registered then either.
bool IsKeyCurrent(const DatabaseFiles& files, const WCHAR* key, bool multi_key) {
  if (files.resource_dll[0] == 0) return true;  // nothing would be registered
  std::unique_ptr<ModelEntry> wanted(new (std::nothrow) ModelEntry());
  std::unique_ptr<ModelEntry> stored(new (std::nothrow) ModelEntry());
  if (!wanted || !stored) return true;
  ReadWantedEntry(files, key, multi_key, wanted.get());
  ReadStoredEntry(files, key, stored.get());
  // The comparison ignores case, so values that differ only in case cause no rewrite.
  return lstrcmpiW(wanted->load_dll, stored->load_dll) == 0 && lstrcmpiW(wanted->res_dll, stored->res_dll) == 0 &&
         lstrcmpiW(wanted->version, stored->version) == 0;
}

// Looks at list 1 only, which decides the form. The key is scratch here: the callers' loops read
// list 1 again.
bool HasModelKeyList(const DatabaseFiles& files, WCHAR* key) {
  return ReadModelDatabaseKey(files.data_ini, files.model_name, 1, key, kKeyChars) != 0;
}

// ---------------------------------------------------------------- Expand File

// A program name names a file below the driver directory: no step up, no
// drive or stream, not rooted.
bool IsConfinedProgramName(const WCHAR* name) {
  if (name[0] == 0 || name[0] == u'\\' || name[0] == u'/') return false;
  for (size_t i = 0; name[i] != 0; ++i) {
    if (name[i] == u':') return false;
    // Two adjacent dots are refused anywhere, so "a..b.exe" fails as well, while "tools\setup.exe"
    // passes.
    if (name[i] == u'.' && name[i + 1] == u'.') return false;
  }
  return true;
}

void RunProgram(const WCHAR* program, const WCHAR* working_folder) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // CreateProcessW may change its command line in place, so it gets a writable array; the program
  // itself is named by the first argument.
  WCHAR command_line[1] = {};
  if (!CreateProcessW(program, command_line, nullptr, nullptr, FALSE, 0, nullptr, working_folder, &startup,
                      &process)) {
    return;
  }
  // The result is not looked at: a program that outlasts the wait keeps running, since closing its
  // handles does not end it.
  WaitForSingleObject(process.hProcess, kExpandProgramWaitMs);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Runs "<prefix>1" .. "<prefix><count>" of the section.
void RunProgramList(const WCHAR* data_ini, const char* prefix, int32_t count, const WCHAR* driver_directory,
                    const WCHAR* working_folder) {
  const size_t directory_length = Length(driver_directory);
  // A zero or negative count runs nothing, because the numbering starts at 1.
  const int32_t last = count < kMaxExpandPrograms ? count : kMaxExpandPrograms;
  for (int32_t i = 1; i <= last; ++i) {
    char key_text[24] = {};
    // "SystemDir" and 3 give "SystemDir3"; the 9-character prefix leaves 14 characters for the
    // number.
    std::snprintf(key_text, sizeof key_text, "%s%d", prefix, static_cast<int>(i));
    WCHAR key[24] = {};
    for (size_t c = 0; key_text[c] != 0; ++c) key[c] = static_cast<WCHAR>(key_text[c]);
    // One character more than a name may have shows a name that was cut.
    WCHAR name[MAX_PATH + 2] = {};
    const DWORD length = ReadIniString(kExpandSection, key, u"", name, MAX_PATH + 2, data_ini);
    // A missing or refused name skips this entry only; later numbers are still tried.
    if (length == 0 || length > MAX_PATH || !IsConfinedProgramName(name)) continue;
    WCHAR program[MAX_PATH] = {};
    // Nothing is put between the two parts, so the directory must bring its closing backslash.
    // With a directory of 200 characters, a name of 59 still fits and one of 60 is skipped.
    if (directory_length + length >= MAX_PATH) continue;
    std::memcpy(program, driver_directory, directory_length * sizeof(WCHAR));
    std::memcpy(program + directory_length, name, (length + 1) * sizeof(WCHAR));
    RunProgram(program, working_folder);
  }
}

}  // namespace

int32_t RegisterModelInDatabase(DriverContext* context) {
  std::unique_ptr<DatabaseFiles> files(new (std::nothrow) DatabaseFiles());
  if (!files || !OpenDatabaseFiles(context, files.get())) return 0;
  WCHAR key[kKeyChars] = {};
  if (HasModelKeyList(*files, key)) {
    for (int list = 1; list <= kMaxModelKeyLists; ++list) {
      // The first number without a key ends the lists, so they must be numbered without a gap.
      if (ReadModelDatabaseKey(files->data_ini, files->model_name, list, key, kKeyChars) == 0) break;
      RegisterKey(*files, key, true);
    }
    return 1;
  }
  // No size is passed, so kKeyChars must cover the longest key this call writes.
  if (GetModelDatabaseKey(context, key) == 0) return 0;
  RegisterKey(*files, key, false);
  return 1;
}

// The result tells whether the check could be made, not whether the database was current or the
// registration succeeded.
int32_t CheckModelDatabase(DriverContext* context) {
  std::unique_ptr<DatabaseFiles> files(new (std::nothrow) DatabaseFiles());
  if (!files || !OpenDatabaseFiles(context, files.get())) return 0;
  WCHAR key[kKeyChars] = {};
  if (HasModelKeyList(*files, key)) {
    for (int list = 1; list <= kMaxModelKeyLists; ++list) {
      if (ReadModelDatabaseKey(files->data_ini, files->model_name, list, key, kKeyChars) == 0) break;
      if (!IsKeyCurrent(*files, key, true)) {
        // One outdated key is enough, as the registration goes through the lists from the start
        // itself.
        RegisterModelInDatabase(context);
        break;
      }
    }
    return 1;
  }
  if (GetModelDatabaseKey(context, key) == 0) return 0;
  if (!IsKeyCurrent(*files, key, false)) RegisterModelInDatabase(context);
  return 1;
}

void RunExpandPrograms(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  WCHAR data_ini[MAX_PATH] = {};
  if (!CopyPath(data_ini, GetDriverDataFilePath(context)) || !IsDriveQualifiedPath(data_ini)) return;
  const auto system_count = static_cast<int32_t>(ReadIniInt(kExpandSection, u"SystemDirfiles", 0, data_ini));
  const auto driver_count = static_cast<int32_t>(ReadIniInt(kExpandSection, u"DriverDirfiles", 0, data_ini));
  if (system_count == 0 && driver_count == 0) return;
  WCHAR driver_directory[MAX_PATH] = {};
  if (!CopyPath(driver_directory, GetDriverDirectory(context)) || !IsDriveQualifiedPath(driver_directory)) return;
  if (system_count != 0) {
    WCHAR system_directory[MAX_PATH] = {};
    // Programs of both lists are taken from the driver directory; the lists differ in the working
    // folder. Without a system folder only this list is dropped.
    if (GetSystemFolder(system_directory, MAX_PATH, context)) {
      RunProgramList(data_ini, "SystemDir", system_count, driver_directory, system_directory);
    }
  }
  if (driver_count != 0) RunProgramList(data_ini, "DriverDir", driver_count, driver_directory, driver_directory);
}

int32_t CopyPrinterInformationKey(const WCHAR* target_ini, const WCHAR* source_ini) {
  if (target_ini == nullptr || source_ini == nullptr) return 0;
  // A value that fills the buffer may have been cut: read it again in a
  // larger one, so it is copied whole or not at all.
  for (DWORD size : {DWORD{MAX_PATH + 1}, kMaxInfoChars}) {
    std::unique_ptr<WCHAR[]> value(new (std::nothrow) WCHAR[size]);
    if (!value) return 0;
    const DWORD length = ReadIniString(kInfoSection, kInfoKey, u"", value.get(), size, source_ini);
    // A cut read returns size - 1, so only a shorter length proves the value whole: 259 characters
    // pass in the first round, 260 lead to the second. Length 0 passes too and overwrites the
    // target's value.
    if (length + 1 < size) return WriteIniString(kInfoSection, kInfoKey, value.get(), target_ini) ? 1 : 0;
  }
  return 0;
}

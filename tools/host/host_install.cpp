// install-driver: copies the driver package into the driver directory's
// version folder and registers the driver with the spooler.
//
// The package is data/package.ini: [Driver] gives the driver record (Name,
// Environment, Version, DriverPath, ConfigFile, DataFile, HelpFile,
// DependentFiles as a comma list, MonitorName, DefaultDataType), and
// [Driver2], [Driver3] ... the records of further models of the package,
// each taking from [Driver] what it does not give itself; all records share
// [Driver]'s environment and version, so the files are copied once.
// [Libraries] maps installed names to the built shared libraries;
// [SystemLibraries] does the same for the outside components that the
// driver loads from the system directory. Every file
// below data/model, data/ini, data/settings, data/resources and
// data/programs (the package's scripted "Expand File" programs) is copied
// flat beside them, except the build-time table sources (*.tsv), their notes
// (*.md) and the sources of the resource modules (the folders of
// data/resources). data/settings holds setting files that installer inis
// name by their bare names, which the driver looks for in the driver
// directory.
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "host.h"
#include "host_driver_calls.h"
#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"

namespace fs = std::filesystem;

namespace tqdx::host {
namespace {

constexpr const char* kDataFolders[] = {"model", "ini", "settings", "resources", "programs"};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(pos, comma - pos);
    size_t first = item.find_first_not_of(" \t");
    size_t last = item.find_last_not_of(" \t");
    if (first != std::string::npos) items.push_back(item.substr(first, last - first + 1));
    pos = comma + 1;
  }
  return items;
}

// Copies one file through a temporary and a rename, so a library that a
// running process has mapped is replaced, never overwritten in place.
void CopyInto(const fs::path& source, const std::string& folder, const std::string& name) {
  std::string bytes;
  if (!standin::ReadWholeFile(source.string(), bytes)) throw HostError(std::string("cannot read ") + source.string());
  if (!standin::WriteFileAtomically(folder + "/" + name, bytes.data(), bytes.size())) {
    throw HostError(std::string("cannot write ") + name + " into " + folder);
  }
}

// Places a built library: a hard link where the build folder and the machine
// root share a file system, else a copy. A sanitizer build's libraries run to
// hundreds of megabytes, and every machine root a test or a job makes would
// otherwise hold its own copy of them. The link too goes in through a
// temporary name and a rename, so a mapped library is replaced, never
// changed; the driver and the spooler never write a library in place.
void LinkOrCopyInto(const fs::path& source, const std::string& folder, const std::string& name) {
  const fs::path target = fs::path(folder) / name;
  const fs::path temp = fs::path(folder) / (name + ".link" + std::to_string(getpid()));
  std::error_code error;
  fs::remove(temp, error);
  fs::create_hard_link(source, temp, error);
  if (!error) {
    fs::rename(temp, target, error);
    // A rename between two links of one file leaves both in place.
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (!error) return;
  }
  CopyInto(source, folder, name);
}

std::u16string DriverDirectory(const std::u16string& environment) {
  DWORD needed = 0;
  std::u16string env = environment;
  GetPrinterDriverDirectoryW(nullptr, env.data(), 1, nullptr, 0, &needed);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < 2) {
    throw HostError(std::string("no driver directory for \"") + Narrow(environment) +
                    "\": " + ErrorText(GetLastError()));
  }
  std::u16string directory(needed / 2, u'\0');
  if (!GetPrinterDriverDirectoryW(nullptr, env.data(), 1, reinterpret_cast<LPBYTE>(directory.data()), needed,
                                  &needed)) {
    throw HostError(std::string("GetPrinterDriverDirectoryW failed: ") + ErrorText(GetLastError()));
  }
  directory.resize(standin::WideLength(directory.c_str()));
  return directory;
}

// The names of the printers and connections on a driver.
std::vector<std::u16string> PrintersOnDriver(const std::u16string& driver) {
  DWORD needed = 0;
  DWORD count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  std::vector<uint64_t> block;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (EnumPrintersW(flags, nullptr, 2, reinterpret_cast<LPBYTE>(block.data()),
                      static_cast<DWORD>(block.size() * 8), &needed, &count)) {
      break;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      throw HostError(std::string("EnumPrintersW failed: ") + ErrorText(GetLastError()));
    }
    block.assign(needed / 8 + 1, 0);
    count = 0;
  }
  std::vector<std::u16string> names;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  for (DWORD i = 0; i < count; ++i) {
    if (standin::EqualsNoCase(standin::WideView(printers[i].pDriverName), driver)) {
      names.emplace_back(standin::WideView(printers[i].pPrinterName));
    }
  }
  return names;
}

// A driver installed again over printers that use it: the spooler has the
// driver upgrade each printer to its new files.
void UpgradePrinters(const std::u16string& driver, const std::u16string& driver_directory) {
  for (const std::u16string& name : PrintersOnDriver(driver)) {
    std::u16string wide = name;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(wide.data(), &printer, &use)) {
      std::printf("note: \"%s\" not upgraded: %s\n", Narrow(name).c_str(), ErrorText(GetLastError()).c_str());
      continue;
    }
    std::unique_ptr<void, BOOL (*)(HANDLE)> guard(printer, ClosePrinter);
    try {
      PrinterInterfaceDll dll(printer, Narrow(name));
      UpgradePrinter(dll, name, driver_directory);
    } catch (const HostError& error) {
      std::printf("note: \"%s\" not upgraded: %s\n", Narrow(name).c_str(), error.what());
    }
  }
}

// The help file of the driver record for a user-interface language: the
// driver reads its language from the two letters in front of the help
// file's extension (TQDXUS.CHM English, TQDXGM.CHM German), so the
// package's help file name takes the language's code there. HostError for
// a code that is not two letters or a name without room for it.
std::string LanguageHelpFile(const std::string& help_file, const std::string& code, const std::string& section) {
  if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
      !std::isalpha(static_cast<unsigned char>(code[1]))) {
    throw HostError("--language takes a two-letter language code (us, gm, ...), not \"" + code + "\"");
  }
  const size_t dot = help_file.rfind('.');
  if (help_file.empty() || dot == std::string::npos || dot < 2) {
    throw HostError("[" + section + "] HelpFile \"" + help_file + "\" has no language code in front of its extension");
  }
  std::string named = help_file;
  for (size_t i = 0; i < 2; ++i) named[dot - 2 + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
  return named;
}

// The section every driver record falls back on.
constexpr char kFirstRecord[] = "Driver";
constexpr char kDefaultEnvironment[] = "Windows x64";
constexpr char kDefaultVersion[] = "3";
// The most driver records a package is read for: [Driver], [Driver2] ...
constexpr int kMaxDriverRecords = 32;

// The keys every record shares with [Driver], with [Driver]'s defaults.
const std::pair<const char*, const char*> kSharedKeys[] = {{"Environment", kDefaultEnvironment},
                                                           {"Version", kDefaultVersion}};

// One driver record of the package.
struct DriverRecord {
  std::string section;
  std::string name;
  std::string language_help_file;  // the help file of the chosen language, or empty
};

// A key of a record: its own value, else [Driver]'s.
std::string RecordValue(const IniFile& package, const std::string& section, const char* key) {
  std::string value = package.Get(section, key);
  return value.empty() ? package.Get(kFirstRecord, key) : value;
}

// The package's driver records in order: [Driver], then [Driver2],
// [Driver3] ... up to the first that is missing. Everything is checked
// before anything is copied: every record has a name of its own, shares
// [Driver]'s environment and version (the files go into one folder) and,
// with a language, has a help file that takes the language's code.
std::vector<DriverRecord> ReadDriverRecords(const IniFile& package, const std::string& data,
                                            const std::string& language) {
  std::vector<DriverRecord> records;
  for (int n = 1; n <= kMaxDriverRecords; ++n) {
    const std::string section = n == 1 ? std::string(kFirstRecord) : kFirstRecord + std::to_string(n);
    if (n > 1 && package.Section(section).empty()) break;
    DriverRecord record{section, package.Get(section, "Name"), {}};
    if (record.name.empty()) throw HostError(data + "/package.ini names no driver ([" + section + "] Name)");
    for (const DriverRecord& earlier : records) {
      if (standin::EqualsNoCaseUtf8(earlier.name, record.name)) {
        throw HostError("[" + section + "] names the driver \"" + record.name + "\" of [" + earlier.section + "] again");
      }
    }
    for (const auto& [shared, fallback] : kSharedKeys) {
      const std::string own = package.Get(section, shared);
      if (n > 1 && !own.empty() && !standin::EqualsNoCaseUtf8(own, package.Get(kFirstRecord, shared, fallback))) {
        throw HostError("[" + section + "] " + shared + " differs from [Driver]'s; the package installs into one folder");
      }
    }
    if (!language.empty()) {
      record.language_help_file = LanguageHelpFile(RecordValue(package, section, "HelpFile"), language, section);
    }
    records.push_back(std::move(record));
  }
  return records;
}

// Registers one driver record with the spooler. The record names files by
// their bare names; the spooler places them in the version folder. Named
// files the package does not hold are noted; missing dependent files are
// left out of the record.
void RegisterDriverRecord(const IniFile& package, const DriverRecord& record, const std::string& target,
                          const std::u16string& environment, DWORD version, const std::string& language) {
  std::error_code error;
  auto present = [&](const std::string& file) { return fs::is_regular_file(target + "/" + file, error); };
  std::deque<std::u16string> fields;  // stable addresses for the record's pointers
  auto field = [&](const char* key, bool required, bool is_file = true) -> LPWSTR {
    std::string value = RecordValue(package, record.section, key);
    if (value.empty()) {
      if (required) throw HostError("[" + record.section + "] " + key + " is missing");
      return nullptr;
    }
    if (is_file && !present(value))
      std::printf("note: %s (%s) is not in the package; not installed\n", value.c_str(), key);
    fields.push_back(Wide(value));
    return fields.back().data();
  };
  DRIVER_INFO_3W info{};
  info.cVersion = version;
  std::u16string driver_name = Wide(record.name);
  std::u16string env = environment;
  info.pName = driver_name.data();
  info.pEnvironment = env.data();
  info.pDriverPath = field("DriverPath", true);
  info.pConfigFile = field("ConfigFile", true);
  info.pDataFile = field("DataFile", true);
  info.pHelpFile = field("HelpFile", false);
  // A language other than the package's own: the record names the help
  // file of that language, which the package must hold.
  if (!language.empty()) {
    const std::string& help_file = record.language_help_file;
    if (!present(help_file)) {
      throw HostError("the package holds no help file " + help_file + " for the language \"" + language + "\"");
    }
    fields.push_back(Wide(help_file));
    info.pHelpFile = fields.back().data();
    std::printf("user-interface language %s: the driver record of \"%s\" names the help file %s\n",
                language.c_str(), record.name.c_str(), help_file.c_str());
  }
  info.pMonitorName = field("MonitorName", false, false);
  info.pDefaultDataType = field("DefaultDataType", false, false);
  std::u16string dependents;
  for (const auto& file : SplitList(RecordValue(package, record.section, "DependentFiles"))) {
    if (!present(file)) {
      std::printf("note: dependent file %s is not in the package; left out of the record\n", file.c_str());
      continue;
    }
    dependents += Wide(file);
    dependents.push_back(u'\0');
  }
  dependents.push_back(u'\0');
  info.pDependentFiles = dependents.data();

  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
    throw HostError(std::string("AddPrinterDriverW failed: ") + ErrorText(GetLastError()));
  }
  std::printf("driver \"%s\" installed for %s\n", record.name.c_str(), Narrow(environment).c_str());
}

}  // namespace

int RunInstallDriver(const std::vector<std::string>& words) {
  Arguments args(words, {"data", "lib-dir", "language"});
  if (!args.positional().empty()) throw HostError("install-driver takes no positional arguments");
  const std::string data = DataFolder(args);
  const std::string libraries = LibraryFolder(args);
  const IniFile package = IniFile::Load(data + "/package.ini");
  // The records and a language are checked before anything is copied.
  const std::string language = args.Option("language", "");
  const std::vector<DriverRecord> records = ReadDriverRecords(package, data, language);
  if (!standin::EnsureMachineLayout())
    throw HostError(std::string("cannot create the machine root ") + standin::MachineRoot());

  const std::u16string environment = Wide(package.Get(kFirstRecord, "Environment", kDefaultEnvironment));
  const std::string version_text = package.Get(kFirstRecord, "Version", kDefaultVersion);
  if (version_text.empty() || version_text.size() > 2 ||
      version_text.find_first_not_of("0123456789") != std::string::npos) {
    throw HostError(std::string("[Driver] Version must be a small number, not \"") + version_text + "\"");
  }
  const DWORD version = static_cast<DWORD>(std::stoul(version_text));
  const std::u16string target_windows = DriverDirectory(environment) + u"\\" + Wide(version_text);
  std::string target;
  DWORD map_error = 0;
  if (!standin::MapWindowsPath(target_windows, target, &map_error)) {
    throw HostError(std::string("cannot map ") + Narrow(target_windows) + ": " + ErrorText(map_error));
  }
  std::error_code error;
  fs::create_directories(target, error);
  if (error) throw HostError(std::string("cannot create ") + target + ": " + error.message());

  // Installed name -> source, later entries replacing earlier ones.
  auto built_libraries = [&](const char* section) {
    std::map<std::string, fs::path> found;
    for (const auto& [installed, built] : package.Section(section)) {
      fs::path source = fs::path(libraries) / built;
      if (installed.empty() || installed.find_first_of("/\\") != std::string::npos) {
        throw HostError(std::string("[") + section + "] entry \"" + installed + "\" is not a file name");
      }
      if (!fs::is_regular_file(source, error)) {
        std::printf("note: %s is not built (%s); skipped\n", installed.c_str(), source.string().c_str());
        continue;
      }
      found[installed] = source;
    }
    return found;
  };
  const std::map<std::string, fs::path> libraries_built = built_libraries("Libraries");
  for (const auto& [installed, source] : libraries_built) LinkOrCopyInto(source, target, installed);
  std::map<std::string, fs::path> files;
  for (const char* folder : kDataFolders) {
    fs::path root = fs::path(data) / folder;
    if (!fs::is_directory(root, error)) continue;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      const std::string file = it->path().filename().string();
      if (file.empty() || file[0] == '.' || !it->is_regular_file(error)) continue;
      const std::string extension = it->path().extension().string();
      if (extension == ".tsv" || extension == ".md") continue;  // build inputs, not package files
      // The folders below data/resources hold the sources of the resource
      // modules, which the package carries compiled ([Libraries]).
      if (std::string_view(folder) == "resources" && it.depth() > 0) continue;
      if (files.count(file) != 0)
        std::printf("note: %s appears twice in the package; the last copy wins\n", file.c_str());
      files[file] = it->path();
    }
    if (error) throw HostError(std::string("cannot list ") + root.string() + ": " + error.message());
  }
  for (const auto& [installed, source] : files) {
    if (libraries_built.count(installed) != 0) {
      std::printf("note: %s appears twice in the package; the last copy wins\n", installed.c_str());
    }
    CopyInto(source, target, installed);
  }
  std::printf("copied %zu files into %s\n", files.size() + libraries_built.size(), Narrow(target_windows).c_str());

  const std::map<std::string, fs::path> system_files = built_libraries("SystemLibraries");
  if (!system_files.empty()) {
    WCHAR system_windows[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system_windows, MAX_PATH);
    std::string system_folder;
    if (length == 0 || length >= MAX_PATH || !standin::MapWindowsPath(system_windows, system_folder, &map_error)) {
      throw HostError(std::string("cannot map the system directory: ") + ErrorText(map_error));
    }
    for (const auto& [installed, source] : system_files) LinkOrCopyInto(source, system_folder, installed);
    std::printf("copied %zu files into %s\n", system_files.size(), Narrow(system_windows).c_str());
  }

  for (const DriverRecord& record : records) {
    RegisterDriverRecord(package, record, target, environment, version, language);
    // The stand-in keeps no copy of the files replaced: the old driver
    // directory the driver is told of is the version folder itself.
    UpgradePrinters(Wide(record.name), target_windows);
  }
  return 0;
}

}  // namespace tqdx::host

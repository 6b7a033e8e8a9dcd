#include "platform/kernel/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/file_stamp.h"
#include "platform/base/file_watch.h"
#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/user/resource_modules.h"
#include "platform/user/resources.h"

namespace standin {
namespace {

constexpr DWORD kAcceptedLoadFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                                     LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                                     LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                                     LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
// Loads that only read the module as data: nothing of it runs, so only a
// resource module is accepted.
constexpr DWORD kDataOnlyFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                                 LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
// Loads that only map the module: its DllMain does not run.
constexpr DWORD kNoEntryFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                                LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;

// Bound on the rows of a module's ordinal table, so a table without its end
// row is not read forever.
constexpr size_t kMaxOrdinalRows = 0x10000;

// Freed resource modules kept for the next load of the same file, and the
// largest file kept: a sheet loads and frees its language module every time
// it opens.
constexpr size_t kMaxParkedModules = 8;
constexpr size_t kMaxParkedModuleBytes = 4u << 20;

constexpr char16_t kDefaultImagePath[] = u"C:\\Windows\\system32\\spoolsv.exe";

using DllMainFunction = BOOL (*)(HINSTANCE, DWORD, LPVOID);

enum class ModuleKind { kFile, kBuiltin, kImage };

struct ModuleRecord {
  ModuleKind kind = ModuleKind::kFile;
  std::u16string windows_path;
  std::string host_path;
  dev_t device = 0;
  ino_t inode = 0;
  void* dl = nullptr;  // null for a resource module, which is data only
  uint32_t references = 0;
  DWORD flags = 0;
  bool attached = false;  // DllMain ran with DLL_PROCESS_ATTACH
  std::vector<std::pair<std::string, FARPROC>> exports;  // built-in modules
  // A resource module's file as it was read, with its stamp then, whether
  // the stamp had settled, and the watch set on the file before it was read:
  // what a later load compares the file with before it takes the kept
  // resources. Empty for a module that is not kept.
  std::string bytes;
  FileStamp stamp;
  bool settled = false;
  FileWatch watch;

  ModuleRecord() = default;
  ModuleRecord(const ModuleRecord&) = delete;
  ModuleRecord& operator=(const ModuleRecord&) = delete;
  ~ModuleRecord() { DropFileWatch(watch); }
};

// The loader's state. The lock is recursive because a DllMain may load or
// look up modules while the loader runs it, as on Windows.
struct Loader {
  std::recursive_mutex lock;
  std::unordered_map<ModuleRecord*, std::unique_ptr<ModuleRecord>> modules;
  std::unordered_map<std::u16string, ModuleRecord*> builtins;  // by upper-cased file name
  // Freed resource modules whose resources the table keeps, oldest first.
  // Their handles are not modules: no lookup finds them.
  std::vector<std::unique_ptr<ModuleRecord>> parked;
  ModuleRecord image;
  std::string last_diagnostic;

  Loader() {
    image.kind = ModuleKind::kImage;
    image.windows_path = kDefaultImagePath;
  }
};

Loader& TheLoader() {
  static auto* loader = new Loader();
  return *loader;
}

HMODULE HandleOf(ModuleRecord* record) { return reinterpret_cast<HMODULE>(record); }

// The live record of a handle, or null. Caller holds the loader lock.
ModuleRecord* FindRecord(Loader& loader, HMODULE module) {
  auto* record = reinterpret_cast<ModuleRecord*>(module);
  if (record == &loader.image) return record;
  auto it = loader.modules.find(record);
  return it == loader.modules.end() ? nullptr : it->second.get();
}

std::u16string_view BaseName(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool IsPath(std::u16string_view name) { return name.find_first_of(u"\\/") != std::u16string_view::npos; }

// Windows adds ".dll" to a module name without an extension; a trailing dot
// says the name has none.
std::u16string WithDefaultExtension(std::u16string_view name) {
  std::u16string out(name);
  std::u16string_view base = BaseName(out);
  if (!base.empty() && base.back() == u'.') {
    out.pop_back();
  } else if (base.find(u'.') == std::u16string_view::npos) {
    out += u".dll";
  }
  return out;
}

ModuleRecord* FindBuiltin(Loader& loader, std::u16string_view file_name) {
  auto it = loader.builtins.find(UpperCase(file_name));
  return it == loader.builtins.end() ? nullptr : it->second;
}

// Whether a Windows folder is the system directory, in any spelling.
bool IsSystemDirectory(std::u16string_view folder) {
  std::string host;
  std::string system;
  if (!MapWindowsPath(folder, host) || !MapWindowsPath(SystemDirectoryPath(), system)) return false;
  return host == system;
}

// The built-in module a (default-extended) name or path designates, if any.
ModuleRecord* BuiltinFor(Loader& loader, std::u16string_view name) {
  if (!IsPath(name)) return FindBuiltin(loader, name);
  std::u16string_view base = BaseName(name);
  ModuleRecord* record = FindBuiltin(loader, base);
  if (record == nullptr) return nullptr;
  std::u16string_view folder = name.substr(0, name.size() - base.size());
  if (folder.size() > 1) folder.remove_suffix(1);  // the separator
  return IsSystemDirectory(folder) ? record : nullptr;
}

// Module paths found to name no file, kept so that a name looked for again
// and again (the language module of a language that is not installed, asked
// for at every string while a sheet sets up its defaults) is answered without
// mapping its path. An answer holds while no folder from the machine root
// down to the deepest folder of the path that exists has had an entry made,
// removed or renamed, nor been moved or removed (file_watch.h): whatever
// could make the path name a file, by any process, changes one of them. Only
// paths from a drive are kept, as a relative path follows the current
// directory. Kept by machine root and the path as asked.
MissingAnswers& KeptMissingFiles() {
  static auto* files = new MissingAnswers(64);
  return *files;
}

// Called right after `windows_path` was mapped to `host` and found to name
// no regular file there: the folders are watched first, then the path is
// looked up once more, so that no change between the two lookups is missed.
void RememberMissingFile(const std::string& key, std::u16string_view windows_path, const std::string& host) {
  const std::string folder = DeepestExistingFolder(host);
  if (folder.empty()) return;
  FolderWatches watches(FoldersFromRoot(folder));
  if (!watches.IsQuiet()) return;
  // What the caller's call kept (folder listings, paths kept as missing) is
  // asked again only after the queue is read anew, with the new watches set.
  QueueReadOnce::ReadAgain();
  std::string again;
  struct stat st {};
  if (!MapWindowsPath(windows_path, again) || again != host || DeepestExistingFolder(again) != folder ||
      (stat(again.c_str(), &st) == 0 && S_ISREG(st.st_mode))) {
    return;
  }
  KeptMissingFiles().Keep(key, std::move(watches));
}

bool IsDrivePath(std::u16string_view path) {
  return path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

// Maps a module name to an existing regular file of the machine root.
bool LocateFile(std::u16string_view name, std::string& host, struct stat& info, DWORD* error) {
  // The missing answers and the path's folders ask the change queue once.
  QueueReadOnce once;
  std::vector<std::u16string> candidates;
  if (IsPath(name)) {
    candidates.emplace_back(name);
  } else {
    candidates.push_back(SystemDirectoryPath() + u"\\" + std::u16string(name));
    candidates.push_back(WindowsDirectoryPath() + u"\\" + std::u16string(name));
  }
  *error = ERROR_MOD_NOT_FOUND;
  for (const auto& candidate : candidates) {
    const std::string missing_key = IsDrivePath(candidate) ? MachineRoot() + "|" + Utf16ToUtf8(candidate) : "";
    if (!missing_key.empty() && KeptMissingFiles().Known(missing_key)) continue;
    DWORD map_error = ERROR_SUCCESS;
    if (!MapWindowsPath(candidate, host, &map_error)) {
      *error = map_error;
      return false;
    }
    if (stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    if (!missing_key.empty()) RememberMissingFile(missing_key, candidate, host);
  }
  return false;
}

ModuleRecord* FindFileRecord(Loader& loader, const struct stat& info) {
  for (auto& [key, record] : loader.modules) {
    if (record->kind == ModuleKind::kFile && record->device == info.st_dev && record->inode == info.st_ino) {
      // A module whose file was removed since it was loaded is not this file,
      // even when the file system has given its inode number to a new one.
      struct stat now {};
      if (stat(record->host_path.c_str(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
        continue;
      }
      return key;
    }
  }
  return nullptr;
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

enum class FileFormat { kOther, kElf, kResourceModule };

FileFormat ReadFileFormat(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileFormat::kOther;
  BYTE magic[sizeof standin::ui::kResourceModuleMagic] = {};
  size_t got = 0;
  while (got < sizeof magic) {
    const ssize_t n = read(fd, magic + got, sizeof magic - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (standin::ui::HasResourceModuleMagic(std::span<const BYTE>(magic, got))) return FileFormat::kResourceModule;
  if (got >= 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') return FileFormat::kElf;
  return FileFormat::kOther;
}

// Names a record for a load of the file: its Windows path (the asked name
// where the file has none), its file identity, one reference and the load's
// flags.
void NameLoadedRecord(ModuleRecord& record, std::u16string_view name, const std::string& host,
                      const struct stat& info, DWORD flags) {
  record.windows_path = HostPathToWindows(host);
  if (record.windows_path.empty()) record.windows_path = std::u16string(name);
  record.device = info.st_dev;
  record.inode = info.st_ino;
  record.references = 1;
  record.flags = flags;
}

// A resource module: its resources go into the window system's table under
// the new handle; a module with any fault is refused whole.
HMODULE LoadResourceModule(Loader& loader, std::u16string_view name, const std::string& host, const struct stat& info,
                           DWORD flags) {
  if (static_cast<uint64_t>(info.st_size) > standin::ui::kMaxResourceModuleSize) {
    loader.last_diagnostic = "a resource module larger than 64 MiB";
    return Fail(ERROR_BAD_EXE_FORMAT);
  }
  const int64_t now = NowNanoseconds();
  std::string bytes;
  struct stat opened {};
  FileWatch watch;
  if (!ReadWatchedFile(host, standin::ui::kMaxResourceModuleSize, bytes, opened, watch)) {
    loader.last_diagnostic = "the module cannot be read";
    return Fail(ERROR_BAD_EXE_FORMAT);
  }
  auto record = std::make_unique<ModuleRecord>();
  record->watch = watch;
  record->kind = ModuleKind::kFile;
  record->host_path = host;
  NameLoadedRecord(*record, name, host, info, flags);
  std::string reason;
  const std::span<const BYTE> view(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  if (!standin::ui::LoadResourceModuleBytes(view, HandleOf(record.get()), &reason)) {
    loader.last_diagnostic = reason;
    return Fail(ERROR_BAD_EXE_FORMAT);
  }
  if (bytes.size() <= kMaxParkedModuleBytes) {
    record->bytes = std::move(bytes);
    record->stamp = StampOf(opened);
    record->settled = StampSettled(record->stamp, now);
  } else {
    DropFileWatch(record->watch);
  }
  ModuleRecord* raw = record.get();
  loader.modules.emplace(raw, std::move(record));
  return HandleOf(raw);
}

// Drops a kept resource module with its resources.
void DropParked(Loader& loader, std::vector<std::unique_ptr<ModuleRecord>>::iterator kept) {
  RemoveResources(HandleOf(kept->get()));
  loader.parked.erase(kept);
}

// Whether a kept module's bytes are still the file's: its stamp is unchanged
// and had settled or the watch set before the file was read heard of no
// change since, or the file holds the same bytes now (the stamp, the
// settled mark and the watch then follow the file).
bool StillTheFile(ModuleRecord& record, const std::string& host, const struct stat& info) {
  const FileStamp stamp = StampOf(info);
  if (record.stamp == stamp && (record.settled || IsQuiet(record.watch))) return true;
  const int64_t now = NowNanoseconds();
  std::string bytes;
  struct stat opened {};
  FileWatch watch;
  if (!ReadWatchedFile(host, standin::ui::kMaxResourceModuleSize, bytes, opened, watch)) return false;
  if (bytes != record.bytes) {
    DropFileWatch(watch);
    return false;
  }
  DropFileWatch(record.watch);
  record.watch = watch;
  record.stamp = StampOf(opened);
  record.settled = StampSettled(record.stamp, now);
  return true;
}

// The kept module of a file, taken back as a new load when the file did not
// change since it was read; null when there is none (a changed file's kept
// module is dropped).
ModuleRecord* TakeParked(Loader& loader, std::u16string_view name, const std::string& host, const struct stat& info,
                         DWORD flags) {
  auto kept = std::find_if(loader.parked.begin(), loader.parked.end(),
                           [&](const auto& record) { return record->host_path == host; });
  if (kept == loader.parked.end()) return nullptr;
  ModuleRecord* record = kept->get();
  if (!StillTheFile(*record, host, info) || !RestoreResources(HandleOf(record))) {
    DropParked(loader, kept);
    return nullptr;
  }
  NameLoadedRecord(*record, name, host, info, flags);
  record->attached = false;
  std::unique_ptr<ModuleRecord> owned = std::move(*kept);
  loader.parked.erase(kept);
  loader.modules.emplace(record, std::move(owned));
  return record;
}

// Keeps a freed resource module's resources for the next load of its file,
// when it has its file's bytes and a table as the file gave it; false when
// the module is not kept.
bool Park(Loader& loader, ModuleRecord* record) {
  if (record->dl != nullptr || record->bytes.empty()) return false;
  auto it = loader.modules.find(record);
  if (it == loader.modules.end() || !ParkResources(HandleOf(record))) return false;
  loader.parked.push_back(std::move(it->second));
  loader.modules.erase(it);
  if (loader.parked.size() > kMaxParkedModules) DropParked(loader, loader.parked.begin());
  return true;
}

// A symbol the module itself defines; dlsym alone would also find the
// symbols of the libraries the module depends on.
void* OwnSymbol(void* dl, const char* name) {
  void* symbol = dlsym(dl, name);
  if (symbol == nullptr) return nullptr;
  struct link_map* own = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
  Dl_info info{};
  struct link_map* defining = nullptr;
  if (dladdr1(symbol, &info, reinterpret_cast<void**>(&defining), RTLD_DL_LINKMAP) == 0) return nullptr;
  return defining == own ? symbol : nullptr;
}

BOOL CallDllMain(ModuleRecord* record, DWORD reason) {
  if (record->dl == nullptr) return TRUE;  // a resource module has no code
  void* entry = OwnSymbol(record->dl, "DllMain");
  if (entry == nullptr) return TRUE;
  auto function = reinterpret_cast<DllMainFunction>(entry);
  return function(HandleOf(record), reason, nullptr);
}

// Runs DllMain for process attach; on FALSE it runs the detach as Windows
// does and reports failure.
bool Attach(ModuleRecord* record) {
  if (record->attached) return true;
  record->attached = true;
  if (CallDllMain(record, DLL_PROCESS_ATTACH)) return true;
  CallDllMain(record, DLL_PROCESS_DETACH);
  record->attached = false;
  return false;
}

void Unload(Loader& loader, ModuleRecord* record) {
  auto it = loader.modules.find(record);
  if (it == loader.modules.end()) return;
  std::unique_ptr<ModuleRecord> owned = std::move(it->second);
  loader.modules.erase(it);
  if (owned->dl != nullptr) {
    dlclose(owned->dl);
  } else {
    RemoveResources(HandleOf(owned.get()));
  }
}

HMODULE LoadFile(Loader& loader, std::u16string_view name, DWORD flags) {
  const bool run_entry = (flags & kNoEntryFlags) == 0;
  std::string host;
  struct stat info {};
  DWORD error = ERROR_SUCCESS;
  if (!LocateFile(name, host, info, &error)) return Fail(error);

  if (ModuleRecord* record = FindFileRecord(loader, info)) {
    ++record->references;
    if (run_entry && !Attach(record)) {
      --record->references;
      return Fail(ERROR_DLL_INIT_FAILED);
    }
    return HandleOf(record);
  }
  if (ModuleRecord* record = TakeParked(loader, name, host, info, flags)) return HandleOf(record);

  const FileFormat format = ReadFileFormat(host);
  if (format == FileFormat::kResourceModule) return LoadResourceModule(loader, name, host, info, flags);
  // A data load never maps code: a file that is not a resource module is
  // refused rather than opened, since opening a shared object runs it.
  if (format != FileFormat::kElf || (flags & kDataOnlyFlags) != 0) return Fail(ERROR_BAD_EXE_FORMAT);
  void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    const char* message = dlerror();
    loader.last_diagnostic = message != nullptr ? message : "dlopen failed";
    return Fail(ERROR_BAD_EXE_FORMAT);
  }
  // The same object reached through another file name (a hard link).
  for (auto& [key, record] : loader.modules) {
    if (record->dl == dl) {
      dlclose(dl);
      ++record->references;
      if (run_entry && !Attach(key)) {
        --record->references;
        return Fail(ERROR_DLL_INIT_FAILED);
      }
      return HandleOf(key);
    }
  }

  auto record = std::make_unique<ModuleRecord>();
  record->kind = ModuleKind::kFile;
  record->host_path = host;
  record->windows_path = HostPathToWindows(host);
  if (record->windows_path.empty()) record->windows_path = std::u16string(name);
  record->device = info.st_dev;
  record->inode = info.st_ino;
  record->dl = dl;
  record->references = 1;
  record->flags = flags;
  ModuleRecord* raw = record.get();
  loader.modules.emplace(raw, std::move(record));
  if (run_entry && !Attach(raw)) {
    Unload(loader, raw);
    return Fail(ERROR_DLL_INIT_FAILED);
  }
  return HandleOf(raw);
}

FARPROC BuiltinExport(const ModuleRecord& record, const std::string& name) {
  for (const auto& [export_name, proc] : record.exports) {
    if (export_name == name) return proc;
  }
  return nullptr;
}

FARPROC FileExport(const ModuleRecord& record, LPCSTR name) {
  if (record.dl == nullptr) return nullptr;  // a resource module exports nothing
  if (IS_INTRESOURCE(name)) {
    const auto ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    auto* table = static_cast<const StandInOrdinal*>(OwnSymbol(record.dl, "StandInOrdinals"));
    if (table == nullptr || ordinal == 0) return nullptr;
    for (size_t row = 0; row < kMaxOrdinalRows && table[row].ordinal != 0; ++row) {
      if (table[row].ordinal == ordinal && !IS_INTRESOURCE(table[row].name)) {
        return FileExport(record, table[row].name);
      }
    }
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(OwnSymbol(record.dl, name));
}

void ResetModules() {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  loader.image.windows_path = kDefaultImagePath;
  loader.last_diagnostic.clear();
  while (!loader.parked.empty()) DropParked(loader, loader.parked.begin());
  KeptMissingFiles().Clear();
}

[[maybe_unused]] const bool g_reset_registered = RegisterResetHook(ResetModules);

}  // namespace

HMODULE RegisterBuiltinModule(std::u16string_view name, std::vector<std::pair<std::string, FARPROC>> exports) {
  const std::u16string file_name = WithDefaultExtension(BaseName(name));
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  ModuleRecord* record = FindBuiltin(loader, file_name);
  if (record == nullptr) {
    auto created = std::make_unique<ModuleRecord>();
    created->kind = ModuleKind::kBuiltin;
    created->windows_path = SystemDirectoryPath() + u"\\" + file_name;
    record = created.get();
    loader.modules.emplace(record, std::move(created));
    loader.builtins[UpperCase(file_name)] = record;
  }
  for (auto& [export_name, proc] : exports) {
    bool replaced = false;
    for (auto& existing : record->exports) {
      if (existing.first == export_name) {
        existing.second = proc;
        replaced = true;
      }
    }
    if (!replaced) record->exports.emplace_back(std::move(export_name), proc);
  }
  return HandleOf(record);
}

void SetProcessImagePath(std::u16string_view windows_path) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  loader.image.windows_path = std::u16string(windows_path);
}

std::string ModuleHostPath(HMODULE module) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  ModuleRecord* record = FindRecord(loader, module);
  return record == nullptr ? std::string() : record->host_path;
}

DWORD ModuleLoadFlags(HMODULE module) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  ModuleRecord* record = FindRecord(loader, module);
  return record == nullptr ? 0 : record->flags;
}

std::string LastModuleLoadDiagnostic() {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  return loader.last_diagnostic;
}

}  // namespace standin

extern "C" {

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags) {
  using namespace standin;
  const std::u16string_view name_view = WideView(name);
  if (name_view.empty() || reserved != nullptr || (flags & ~kAcceptedLoadFlags) != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::u16string full_name = WithDefaultExtension(name_view);
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  if (ModuleRecord* builtin = BuiltinFor(loader, full_name)) {
    ++builtin->references;
    return HandleOf(builtin);
  }
  return LoadFile(loader, full_name, flags);
}

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
  using namespace standin;
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  ModuleRecord* record = FindRecord(loader, module);
  if (record == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (record->kind != ModuleKind::kFile) {
    // Built-in modules and the process image stay resident.
    if (record->references > 0) --record->references;
    return TRUE;
  }
  if (--record->references > 0) return TRUE;
  if (record->attached) {
    record->attached = false;
    CallDllMain(record, DLL_PROCESS_DETACH);
  }
  if (!Park(loader, record)) Unload(loader, record);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  using namespace standin;
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  ModuleRecord* record = FindRecord(loader, module);
  if (record == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc = nullptr;
  if (name != nullptr) {
    switch (record->kind) {
      case ModuleKind::kFile:
        proc = FileExport(*record, name);
        break;
      case ModuleKind::kBuiltin:
      {
        // Built-in exports by ordinal are registered as "#<n>".
        std::string export_name;
        if (IS_INTRESOURCE(name)) {
          export_name.push_back('#');
          export_name.append(std::to_string(reinterpret_cast<uintptr_t>(name)));
        } else {
          export_name.assign(name);
        }
        proc = BuiltinExport(*record, export_name);
        break;
      }
      case ModuleKind::kImage:
        break;
    }
  }
  if (proc == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  using namespace standin;
  Loader& loader = TheLoader();
  // The process image's record never moves; the resource table asks for it
  // while it holds its own lock, so this answer takes no loader lock.
  if (name == nullptr) return HandleOf(&loader.image);
  std::lock_guard lock(loader.lock);
  const std::u16string_view name_view = WideView(name);
  if (name_view.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  const std::u16string full_name = WithDefaultExtension(name_view);
  if (ModuleRecord* builtin = BuiltinFor(loader, full_name)) return HandleOf(builtin);
  if (IsPath(full_name)) {
    std::string host;
    struct stat info {};
    DWORD error = ERROR_SUCCESS;
    if (LocateFile(full_name, host, info, &error)) {
      if (ModuleRecord* record = FindFileRecord(loader, info)) return HandleOf(record);
    }
    return Fail(ERROR_MOD_NOT_FOUND);
  }
  for (auto& [key, record] : loader.modules) {
    if (record->kind == ModuleKind::kFile && EqualsNoCase(BaseName(record->windows_path), full_name)) {
      return HandleOf(key);
    }
  }
  return Fail(ERROR_MOD_NOT_FOUND);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  using namespace standin;
  if (buffer == nullptr && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path;
  {
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.lock);
    ModuleRecord* record = module == nullptr ? &loader.image : FindRecord(loader, module);
    if (record == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = record->windows_path;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(buffer, path.data(), (size - 1) * sizeof(char16_t));
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

BOOL DisableThreadLibraryCalls(HMODULE /*module*/) { return TRUE; }

}  // extern "C"

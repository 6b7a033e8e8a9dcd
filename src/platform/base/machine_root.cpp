#include "platform/base/machine_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/file_watch.h"
#include "platform/base/text.h"

namespace standin {
namespace {

std::mutex g_root_mutex;
std::string g_root;  // empty until first use

std::string DefaultRoot() {
  if (const char* env = std::getenv(kMachineRootVariable); env != nullptr && *env != 0) {
    std::string root = env;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != 0 ? home : "/tmp") + "/.tqdx-machine";
}

bool MakeFolders(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty()) {
      if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    pos = next + 1;
  }
  return true;
}

bool IsForbiddenNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' ||
         c == u'*';
}

}  // namespace

std::string MachineRoot() {
  std::lock_guard lock(g_root_mutex);
  if (g_root.empty()) g_root = DefaultRoot();
  return g_root;
}

bool SetMachineRoot(const std::string& host_path) {
  {
    std::lock_guard lock(g_root_mutex);
    g_root = host_path;
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
  }
  ForgetMappedFolders();
  return EnsureMachineLayout();
}

bool EnsureMachineLayout() {
  const std::string root = MachineRoot();
  static const char* const kFolders[] = {
      "/c/Windows/System32/spool/drivers/x64/3",
      "/c/Windows/System32/spool/drivers/w32x86/2",
      "/c/Windows/Temp",
      "/c/Users/Public",
      "/registry",
      "/spool",
      "/objects",
  };
  for (const char* folder : kFolders) {
    if (!MakeFolders(root + folder)) return false;
  }
  return true;
}

std::string StateFolder(std::string_view name) {
  std::string path = MachineRoot() + "/" + std::string(name);
  // Made only when missing: one look instead of a mkdir per component on
  // every call of the families that take their locks here.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) MakeFolders(path);
  return path;
}

std::u16string WindowsDirectoryPath() { return u"C:\\Windows"; }
std::u16string SystemDirectoryPath() { return u"C:\\Windows\\system32"; }

namespace {

// The last names a folder had to be read for ("system32" found as
// "System32"): asked for again in the same spelling, the entry found then is
// looked at first, and the folder is read only when it is gone.
struct FoundEntry {
  std::string folder;
  std::string name;
  std::string found;
};
constexpr size_t kFoundEntriesKept = 32;
std::mutex g_found_mutex;

// Oldest first; never freed, so that calls made while the process ends still
// find it.
std::vector<FoundEntry>& Found() {
  static auto* found = new std::vector<FoundEntry>();
  return *found;
}

std::string FoundBefore(const std::string& host_folder, std::string_view name) {
  std::lock_guard lock(g_found_mutex);
  for (const auto& entry : Found()) {
    if (entry.name == name && entry.folder == host_folder) return entry.found;
  }
  return {};
}

void RememberFound(const std::string& host_folder, std::string_view name, const std::string& found) {
  std::lock_guard lock(g_found_mutex);
  auto& entries = Found();
  std::erase_if(entries, [&](const FoundEntry& e) { return e.name == name && e.folder == host_folder; });
  if (entries.size() >= kFoundEntriesKept) entries.erase(entries.begin());
  entries.push_back(FoundEntry{host_folder, std::string(name), found});
}

// Folders mapped before, for the current root: the folded Windows spelling
// of a folder below its drive -> its host path. A path is looked at as it is
// spelled first; when that is missing and its folder is kept, the last name
// as spelled in the kept folder is looked at next, and an entry found there
// answers; a name not there as spelled is matched in the kept folder, while
// that is still a folder (a missing name then costs one look at the folder's
// listing, not one per name of the path). A folder not kept or a kept folder
// gone takes the full lookup, which keeps the folder of every entry it
// finds. The stand-in forgets them all when it makes, renames or removes a
// folder itself.
constexpr size_t kMappedFoldersKept = 256;
std::mutex g_mapped_mutex;

struct MappedFolders {
  std::string root;
  std::unordered_map<std::u16string, std::string> folders;
};

MappedFolders& Mapped() {
  static auto* mapped = new MappedFolders();
  return *mapped;
}

// The key of the folder of `parts` (all but the last) below drive `base`.
std::u16string FolderKey(const std::string& base, const std::vector<std::u16string>& parts) {
  std::u16string key(base.begin(), base.end());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    key.push_back(u'\\');
    key += UpperCase(parts[i]);
  }
  return key;
}

std::string MappedFolder(const std::string& root, const std::u16string& key) {
  std::lock_guard lock(g_mapped_mutex);
  MappedFolders& mapped = Mapped();
  if (mapped.root != root) return {};
  auto it = mapped.folders.find(key);
  return it == mapped.folders.end() ? std::string() : it->second;
}

void KeepMappedFolder(const std::string& root, const std::u16string& key, std::string folder) {
  std::lock_guard lock(g_mapped_mutex);
  MappedFolders& mapped = Mapped();
  if (mapped.root != root || mapped.folders.size() >= kMappedFoldersKept) {
    mapped.folders.clear();
    mapped.root = root;
  }
  mapped.folders[key] = std::move(folder);
}

// Listings of the folders read for a name not spelled as it exists, kept
// while a watch set on the folder before it was read has heard of no change:
// an entry made, removed or renamed in the folder by any program, or the
// folder itself moved or removed, drops its listing before it could answer,
// and a path that now leads to another folder is read again. A name missing
// from a folder, asked for again (the language module of a language that is
// not installed, looked for at every string), is then answered without
// reading the folder, as a case-insensitive file system answers it. Without
// watches every lookup reads the folder.
constexpr size_t kFolderListingsKept = 128;
constexpr size_t kMaxListedEntries = 4096;  // a larger folder is read every time

struct FolderListing {
  dev_t device = 0;
  ino_t inode = 0;
  FileWatch watch;
  std::vector<std::string> entries;  // in the folder's own order
};

std::mutex g_listing_mutex;

// Host path -> listing; never freed, so that calls made while the process
// ends still find it.
std::unordered_map<std::string, FolderListing>& Listings() {
  static auto* listings = new std::unordered_map<std::string, FolderListing>();
  return *listings;
}

void DropListing(std::unordered_map<std::string, FolderListing>& listings,
                 std::unordered_map<std::string, FolderListing>::iterator it) {
  DropFileWatch(it->second.watch);
  listings.erase(it);
}

std::string MatchIn(const std::vector<std::string>& entries, std::string_view name) {
  for (const std::string& entry : entries) {
    if (EqualsNoCaseUtf8(entry, name)) return entry;
  }
  return std::string(name);
}

// Answers a name in a folder from its kept listing, or reads the folder and
// keeps its listing under a new watch. `found` is the entry that matches, or
// the name itself when none does. False when the folder cannot be opened.
bool ListedEntry(const std::string& host_folder, std::string_view name, std::string& found) {
  std::lock_guard lock(g_listing_mutex);
  auto& listings = Listings();
  if (auto kept = listings.find(host_folder); kept != listings.end()) {
    struct stat now {};
    if (IsQuiet(kept->second.watch) && stat(host_folder.c_str(), &now) == 0 &&
        kept->second.device == now.st_dev && kept->second.inode == now.st_ino) {
      found = MatchIn(kept->second.entries, name);
      return true;
    }
    // Changed, or the path leads to another folder now.
    DropListing(listings, kept);
  }

  // The watch is set on the folder opened before it is read, so a change
  // made while it is read is heard and drops the listing at the next look.
  const int folder_fd = open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return false;
  FolderListing listing;
  struct stat opened {};
  if (fstat(folder_fd, &opened) == 0) listing.watch = WatchOpenFile(folder_fd);
  listing.device = opened.st_dev;
  listing.inode = opened.st_ino;
  DIR* dir = fdopendir(folder_fd);
  if (dir == nullptr) {
    close(folder_fd);
    DropFileWatch(listing.watch);
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    listing.entries.emplace_back(entry_name);
  }
  closedir(dir);
  found = MatchIn(listing.entries, name);
  if (listing.watch.watch < 0 || listing.entries.size() > kMaxListedEntries) {
    DropFileWatch(listing.watch);
    return true;
  }
  if (listings.size() >= kFolderListingsKept) {
    while (!listings.empty()) DropListing(listings, listings.begin());
  }
  listings[host_folder] = std::move(listing);
  return true;
}

}  // namespace

void ForgetMappedFolders() {
  std::lock_guard lock(g_mapped_mutex);
  Mapped().folders.clear();
}

namespace {

// Matches a name not spelled as it exists in a folder: the entry found, or
// the name itself when none matches; false when the folder cannot be read.
bool MatchInFolder(const std::string& host_folder, std::string_view name, std::string& found) {
  struct stat st {};
  if (std::string before = FoundBefore(host_folder, name); !before.empty()) {
    if (lstat((host_folder + "/" + before).c_str(), &st) == 0) {
      found = std::move(before);
      return true;
    }
  }
  found = std::string(name);
  if (!ListedEntry(host_folder, name, found)) {
    DIR* dir = opendir(host_folder.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = readdir(dir)) {
      if (EqualsNoCaseUtf8(entry->d_name, name)) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  if (found != name) RememberFound(host_folder, name, found);
  return true;
}

}  // namespace

std::vector<std::string> FoldersFromRoot(const std::string& host_folder) {
  const std::string root = MachineRoot();
  if (host_folder == root) return {root};
  if (host_folder.size() <= root.size() || host_folder.compare(0, root.size(), root) != 0 ||
      host_folder[root.size()] != '/') {
    return {};
  }
  std::vector<std::string> folders{root};
  for (size_t slash = host_folder.find('/', root.size() + 1); slash != std::string::npos;
       slash = host_folder.find('/', slash + 1)) {
    folders.push_back(host_folder.substr(0, slash));
  }
  folders.push_back(host_folder);
  return folders;
}

std::string DeepestExistingFolder(const std::string& host) {
  std::string folder = host;
  for (;;) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return {};
    folder.resize(slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? folder : std::string();
  }
}

FolderWatches WatchWhileMissing(const std::string& host_path) {
  const std::string folder = DeepestExistingFolder(host_path);
  if (folder.empty()) return {};
  std::vector<std::string> folders = FoldersFromRoot(folder);
  if (folders.empty()) return {};
  FolderWatches watches(folders);
  struct stat st {};
  if (!watches.IsQuiet() || lstat(host_path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR) ||
      DeepestExistingFolder(host_path) != folder) {
    return {};
  }
  return watches;
}

std::string ResolveEntryNoCase(const std::string& host_folder, std::string_view name) {
  struct stat st {};
  std::string exact = host_folder + "/" + std::string(name);
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);
  std::string found;
  if (!MatchInFolder(host_folder, name, found)) return std::string(name);
  return found;
}

namespace {

// Maps as MapWindowsPath does; when a name of the path exists in no
// spelling in a folder that could be read, *missing_in is that folder.
bool MapPathNow(std::u16string_view windows_path, std::string& host_path, DWORD* error, std::string& missing_in) {
  missing_in.clear();
  auto fail = [&](DWORD code) {
    if (error != nullptr) *error = code;
    return false;
  };
  if (windows_path.empty()) return fail(ERROR_PATH_NOT_FOUND);

  std::u16string path(windows_path);
  for (auto& c : path) {
    if (c == u'/') c = u'\\';
  }

  // Split off the root: a drive ("C:"), a UNC share or the current drive.
  std::string base;
  std::u16string rest;
  if (path.size() >= 2 && path[1] == u':') {
    char16_t drive = FoldCase(path[0]);
    if (drive < u'A' || drive > u'Z') return fail(ERROR_INVALID_NAME);
    base = std::string(1, static_cast<char>(drive - u'A' + 'a'));
    rest = path.substr(2);
  } else if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    base = "unc";
    rest = path.substr(1);
  } else if (!path.empty() && path[0] == u'\\') {
    base = "c";
    rest = path;
  } else {
    // Relative paths are taken from the root of drive C:, the stand-in's
    // fixed current directory.
    base = "c";
    rest = u"\\" + path;
  }

  std::vector<std::u16string> parts;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find(u'\\', pos);
    if (next == std::u16string::npos) next = rest.size();
    std::u16string part = rest.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    if (part.size() > 255) return fail(ERROR_FILENAME_EXCED_RANGE);
    for (char16_t c : part) {
      if (IsForbiddenNameChar(c)) return fail(ERROR_INVALID_NAME);
    }
    // Windows ignores trailing dots and blanks of a name.
    while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();
    if (part.empty()) return fail(ERROR_INVALID_NAME);
    parts.push_back(std::move(part));
  }

  const std::string root = MachineRoot();
  std::string host = root + "/" + base;
  // Most paths are spelled as they exist: when the rest of the path exists
  // as written, every name in it is its own match and one look settles them
  // all. That look is made at the start and after each name whose spelling
  // had to be matched; the other names are matched one by one.
  bool look_at_rest = true;
  bool missing = false;  // a name of the path exists in no spelling
  bool found = false;  // the whole path exists
  std::u16string folder_key;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (look_at_rest) {
      std::string whole = host;
      for (size_t j = i; j < parts.size(); ++j) {
        whole.push_back('/');
        whole += Utf16ToUtf8(parts[j]);
      }
      struct stat st {};
      if (lstat(whole.c_str(), &st) == 0) {
        host = std::move(whole);
        found = true;
        break;
      }
      if (i == 0 && parts.size() > 1) {
        folder_key = FolderKey(base, parts);
        std::string kept = MappedFolder(root, folder_key);
        if (!kept.empty()) {
          const std::string last = Utf16ToUtf8(parts.back());
          std::string entry = kept + "/" + last;
          if (lstat(entry.c_str(), &st) != 0) {
            // Not there as spelled: while the kept folder can still be
            // read, the name is matched in it alone.
            std::string matched;
            const bool listed = MatchInFolder(kept, last, matched);
            entry = listed ? kept + "/" + matched : std::string();
            if (listed && matched == last) missing_in = kept;
          }
          if (!entry.empty()) {
            host_path = std::move(entry);
            if (error != nullptr) *error = ERROR_SUCCESS;
            return true;
          }
        }
      }
    }
    const std::string name = Utf16ToUtf8(parts[i]);
    host.push_back('/');
    if (missing) {
      host += name;
      continue;
    }
    struct stat st {};
    std::string entry = name;
    if (lstat((host + name).c_str(), &st) != 0) {
      // Not there as spelled: matched in its folder; a name that matches
      // nothing leaves nothing below it to look for.
      const std::string folder = host.substr(0, host.size() - 1);
      const bool listed = MatchInFolder(folder, name, entry);
      missing = !listed || entry == name;
      if (listed && entry == name) missing_in = folder;
    }
    look_at_rest = entry != name;
    found = i + 1 == parts.size() && look_at_rest;  // the last name, found in its folder's listing
    host += entry;
  }
  // The folder of an entry found, whose spelling had to be matched, is kept.
  if (found && !folder_key.empty()) KeepMappedFolder(root, folder_key, host.substr(0, host.rfind('/')));
  host_path = std::move(host);
  if (error != nullptr) *error = ERROR_SUCCESS;
  return true;
}

// Paths that lead to nothing (a settings file not made yet, a folder of the
// driver's that is not there), asked for again: answered with the host path
// they mapped to, without a look at the disk, while no folder from the
// machine root down to the folder that lacks the first missing name has had
// an entry made, removed or renamed, nor been moved or removed
// (file_watch.h). Whatever could make the path lead elsewhere or to
// something, by any process, changes one of them. Kept by the path as asked
// and the machine root.
MissingAnswers& KeptMissingPaths() {
  static auto* paths = new MissingAnswers(128);
  return *paths;
}

// Called right after `windows_path` was mapped to `host`, whose first
// missing name is missing in `missing_in`: the folders are watched first,
// then the queue is read and the path mapped once more, so that no change
// between the two lookups is missed.
void RememberMissingPath(const std::string& key, std::u16string_view windows_path, const std::string& host,
                         const std::string& missing_in) {
  FolderWatches watches(FoldersFromRoot(missing_in));
  if (!watches.IsQuiet()) return;
  // Listings kept by folder are asked again only after the queue is read
  // anew, with the new watches set.
  QueueReadOnce::ReadAgain();
  std::string again;
  std::string again_missing_in;
  if (!MapPathNow(windows_path, again, nullptr, again_missing_in) || again != host ||
      again_missing_in != missing_in) {
    return;
  }
  KeptMissingPaths().Keep(key, std::move(watches), host);
}

}  // namespace

bool MapWindowsPath(std::u16string_view windows_path, std::string& host_path, DWORD* error) {
  // Each name of the path may ask the watch of its folder.
  QueueReadOnce once;
  // The path's own units, unconverted, then the root.
  std::string key(reinterpret_cast<const char*>(windows_path.data()), windows_path.size() * sizeof(char16_t));
  key += '|';
  key += MachineRoot();
  if (!windows_path.empty() && KeptMissingPaths().Known(key, &host_path)) {
    if (error != nullptr) *error = ERROR_SUCCESS;
    return true;
  }
  std::string missing_in;
  if (!MapPathNow(windows_path, host_path, error, missing_in)) return false;
  if (!missing_in.empty()) RememberMissingPath(key, windows_path, host_path, missing_in);
  return true;
}

std::u16string HostPathToWindows(std::string_view host_path) {
  const std::string root = MachineRoot() + "/";
  if (host_path.substr(0, root.size()) != root) return {};
  std::string_view rest = host_path.substr(root.size());
  size_t slash = rest.find('/');
  std::string_view first = rest.substr(0, slash);
  std::string_view tail = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  std::u16string out;
  if (first == "unc") {
    out = u"\\";
  } else if (first.size() == 1 && first[0] >= 'a' && first[0] <= 'z') {
    out.push_back(static_cast<char16_t>(first[0] - 'a' + 'A'));
    out += u":";
    if (tail.empty()) out += u"\\";
  } else {
    return {};
  }
  for (char16_t c : Utf8ToUtf16(tail)) out.push_back(c == u'/' ? u'\\' : c);
  return out;
}

}  // namespace standin

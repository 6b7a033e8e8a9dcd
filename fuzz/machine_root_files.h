// The files of a fuzz target's machine root as set-up left them, put back
// after each input: targets whose inputs become files the driver reads (and
// whose readers write files of their own) give every input the same
// machine, so no input sees what an earlier one left.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/machine_root.h"

namespace tqdx::fuzz {

// The host file of a Windows path of the current machine root; a target
// whose set-up cannot map its own paths stops at once.
inline std::string HostPath(const std::u16string& windows_path) {
  std::string host;
  if (windows_path.empty() || !standin::MapWindowsPath(windows_path, host)) std::abort();
  return host;
}

inline std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// One file's bytes as set-up left them, written back after each input.
class KeptFile {
 public:
  // False when the file cannot be read.
  bool Keep(const std::string& path) {
    path_ = path;
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) return false;
    bytes_ = std::move(*bytes);
    return true;
  }
  void Restore() const {
    WriteWholeFile(path_, reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
  }

 private:
  std::string path_;
  std::string bytes_;
};

// The host file of the printer data of the one printer in `machine_root`
// ("" when it holds none).
inline std::string OnlyPrinterDataFile(const std::string& machine_root) {
  std::string data_file;
  std::error_code error;
  for (const auto& folder : std::filesystem::directory_iterator(machine_root + "/spool/printers", error)) {
    data_file = folder.path().string() + "/data";
  }
  return data_file;
}

class MachineRootFiles {
 public:
  // Keeps every file of the machine root that holds `host_path` (the folder
  // below the temporary folder whose name starts with `prefix`). False when
  // the path lies in no such root.
  bool Keep(const std::string& host_path, const std::string& prefix) {
    const size_t at = host_path.find(prefix);
    if (at == std::string::npos) return false;
    root_ = host_path.substr(0, host_path.find('/', at));
    files_.clear();
    folders_.clear();
    ForEachFolder([&](const std::string& path) { folders_.insert(path); });
    ForEachFile([&](const std::string& path) {
      std::error_code ignored;
      files_[path] = Kept{ReadWholeFile(path).value_or(std::string()), std::filesystem::last_write_time(path, ignored)};
    });
    return true;
  }

  bool Holds(const std::string& host_path) const {
    return !root_.empty() && host_path.rfind(root_ + "/", 0) == 0;
  }

  // Puts back every kept file that changed and removes the files and
  // folders added since.
  void Restore() const {
    std::vector<std::string> added;
    ForEachFile([&](const std::string& path) {
      if (files_.count(path) == 0) added.push_back(path);
    });
    std::error_code error;
    for (const std::string& path : added) std::filesystem::remove(path, error);
    std::vector<std::string> added_folders;
    ForEachFolder([&](const std::string& path) {
      if (folders_.count(path) == 0) added_folders.push_back(path);
    });
    // Deepest first, each one empty by then.
    for (auto it = added_folders.rbegin(); it != added_folders.rend(); ++it) std::filesystem::remove_all(*it, error);
    for (const auto& [path, kept] : files_) {
      error.clear();
      const bool same_time = std::filesystem::last_write_time(path, error) == kept.written && !error;
      const bool same_size = same_time && std::filesystem::file_size(path, error) == kept.bytes.size() && !error;
      if (same_size) continue;
      WriteWholeFile(path, reinterpret_cast<const uint8_t*>(kept.bytes.data()), kept.bytes.size());
      std::filesystem::last_write_time(path, kept.written, error);
    }
  }

 private:
  struct Kept {
    std::string bytes;
    std::filesystem::file_time_type written;
  };

  // Every regular file of the root but the kernel objects' lock files,
  // which are the stand-in's own.
  template <typename Visit>
  void ForEachFile(Visit&& visit) const {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
      if (it->is_directory(error) && it->path().filename() == "objects") {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file(error)) visit(it->path().string());
    }
  }

  template <typename Visit>
  void ForEachFolder(Visit&& visit) const {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
      if (!it->is_directory(error) || it->is_symlink(error)) continue;
      if (it->path().filename() == "objects") {
        it.disable_recursion_pending();
        continue;
      }
      visit(it->path().string());
    }
  }

  std::string root_;
  std::map<std::string, Kept> files_;
  std::set<std::string> folders_;
};

}  // namespace tqdx::fuzz

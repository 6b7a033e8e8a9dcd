// Whoever may write a driver directory decides the bytes of its
// "TQDXPLUG.ini": any contents, read for every category the driver asks,
// never crash, overflow or loop, and every entry the reader answers keeps
// its limits: an id of 1 to 250 characters, listed once, and an install
// path that stays inside the directory. A machine root is made once at
// start-up, with one plug-in registered so that the list file's ids meet
// registry ids; each input becomes the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "code64/common/store/plugin_registry.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

constexpr char kDirectory[] = "C:\\Fuzz\\Driver";
constexpr const char* kCategories[] = {"UIControl", "FawroUI", "iTQDXFilter"};

struct Setup {
  std::string host_file;
  Setup() {
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-plugin-list-fuzz-")) std::abort();
    if (!standin::MapWindowsPath(u"C:\\Fuzz\\Driver\\TQDXPLUG.ini", host_file)) std::abort();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(host_file).parent_path(), ignored);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ORVEX\\TqdxPlugins\\UIControl\\Reg.Plugin", 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      std::abort();
    }
    const char16_t path[] = u"C:\\Plugins\\reg.dll";
    RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof(path));
    RegCloseKey(key);
  }
};

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

void Check(const PluginList* list) {
  if (list == nullptr) return;
  if (list->count == 0 || list->count > 2 * kMaxPluginIds || list->entries == nullptr) std::abort();
  const std::string prefix = std::string(kDirectory) + "\\";
  for (uint32_t i = 0; i < list->count; ++i) {
    const PluginEntry* entry = list->entries[i];
    if (entry == nullptr || entry->id == nullptr) std::abort();
    const size_t length = std::strlen(entry->id);
    if (length == 0 || length > kMaxPluginTextChars) std::abort();
    if (entry->name != nullptr && std::strlen(entry->name) > kMaxPluginTextChars) std::abort();
    for (uint32_t j = 0; j < i; ++j) {
      if (SameIgnoringAsciiCase(entry->id, list->entries[j]->id)) std::abort();
    }
    if (entry->install_path == nullptr || std::strcmp(entry->id, "Reg.Plugin") == 0) continue;
    const std::string_view path(entry->install_path);
    if (path.size() >= MAX_PATH || path.substr(0, prefix.size()) != prefix) std::abort();
    const std::string_view relative = path.substr(prefix.size());
    if (relative.find("..") != std::string_view::npos || relative.find(':') != std::string_view::npos) std::abort();
    if (!relative.empty() && (relative.front() == '\\' || relative.front() == '/')) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  {
    std::ofstream out(setup.host_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* category : kCategories) {
    PluginList* list = ReadPluginList(category, kDirectory);
    Check(list);
    FreePluginList(list);
  }
  return 0;
}

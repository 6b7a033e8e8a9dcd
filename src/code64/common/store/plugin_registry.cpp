#include "code64/common/store/plugin_registry.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/printer_data_access.h"
#include "item_numbers.h"
#include "platform/kernel/modules.h"

namespace {

constexpr char16_t kRegistryRoot[] = u"Software\\ORVEX\\TqdxPlugins\\";
// Enumeration stops after this many subkeys, however many ids they gave.
constexpr DWORD kMaxEnumeratedKeys = 4096;
// Strings of the registry are taken when their 8-bit form, terminator
// included, has fewer bytes than this.
constexpr size_t kMaxRegistryStringBytes = 252;
// Room for one more character than any text taken, so a longer one shows.
constexpr DWORD kTextBufferChars = kMaxPluginTextChars + 2;
// A path handed out fits the 260-byte buffers of the callers.
constexpr size_t kMaxPathBytes = MAX_PATH;
// Printer-data ids are UTF-16 texts of at most 260 bytes.
constexpr DWORD kEnabledIdBytes = 260;

// ---------------------------------------------------------------- texts

// 8-bit text of the ANSI code page to UTF-16, whole or not at all.
bool ToWide(std::string_view text, std::u16string& out) {
  out.clear();
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  out.assign(static_cast<size_t>(needed), u'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), needed) != needed) {
    out.clear();
    return false;
  }
  return true;
}

// UTF-16 to 8-bit text of the ANSI code page; a character the code page
// has no exact byte for fails the whole text rather than changing it.
bool ToAnsi(std::u16string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  BOOL lossy = FALSE;
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, &lossy);
  if (needed <= 0 || lossy) return false;
  out.assign(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), needed, nullptr, &lossy) != needed || lossy) {
    out.clear();
    return false;
  }
  return true;
}

// The text of a UTF-16 buffer up to its first terminator.
std::u16string_view Terminated(const char16_t* text, size_t chars) {
  size_t length = 0;
  while (length < chars && text[length] != 0) ++length;
  return std::u16string_view(text, length);
}

bool SameIdIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

bool ContainsIdIgnoringCase(const std::vector<std::u16string>& ids, const std::u16string& id) {
  for (const std::u16string& each : ids) {
    if (SameIdIgnoringCase(each, id)) return true;
  }
  return false;
}

// A list-file install path stays inside the driver directory: it is
// relative ("\" or "/" first would name the drive's root), names no drive
// or stream (":") and never climbs (".."). An empty one is kept; it names
// the directory itself, which does not load.
bool IsConfinedRelativePath(std::string_view path) {
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) return false;
  if (path.find(':') != std::string_view::npos) return false;
  return path.find("..") == std::string_view::npos;
}

// ---------------------------------------------------------------- blocks

void FreeBlock(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// A process-heap copy of the text; null when memory runs out.
char* CopyText(std::string_view text) {
  auto* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, text.size() + 1));
  if (copy != nullptr && !text.empty()) std::memcpy(copy, text.data(), text.size());
  return copy;
}

// What an entry is made of before it becomes heap blocks; an absent name
// or path stays absent.
struct EntryText {
  std::string id;
  bool has_name = false;
  std::string name;
  bool has_path = false;
  std::string install_path;
  uint32_t force_raw = 0;
  uint32_t per_printer = 0;
};

// Appends an entry made of separate blocks; false when memory runs out
// (nothing of the entry is left behind).
bool AppendEntry(PluginList* list, const EntryText& text) {
  auto* entry = static_cast<PluginEntry*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PluginEntry)));
  if (entry == nullptr) return false;
  entry->id = CopyText(text.id);
  bool ok = entry->id != nullptr;
  if (ok && text.has_name) ok = (entry->name = CopyText(text.name)) != nullptr;
  if (ok && text.has_path) ok = (entry->install_path = CopyText(text.install_path)) != nullptr;
  if (!ok) {
    FreeBlock(entry->id);
    FreeBlock(entry->name);
    FreeBlock(entry->install_path);
    FreeBlock(entry);
    return false;
  }
  entry->force_raw = text.force_raw;
  entry->per_printer = text.per_printer;
  list->entries[list->count++] = entry;
  return true;
}

// ---------------------------------------------------------------- registry

// A REG_SZ value of a plug-in's key as 8-bit text; absent when it is
// missing, not a string, empty, or 252 bytes or more in 8-bit form.
bool ReadRegistryString(HKEY key, const char16_t* value_name, std::string& out) {
  char16_t text[kMaxRegistryStringBytes + 2] = {};
  DWORD type = 0;
  DWORD size = sizeof(text) - sizeof(char16_t);
  if (RegQueryValueExW(key, value_name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  const std::u16string_view value = Terminated(text, size / sizeof(char16_t));
  return !value.empty() && ToAnsi(value, out) && out.size() + 1 < kMaxRegistryStringBytes;
}

// A 4-byte number of a plug-in's key; 0 when it is missing or of another
// size.
uint32_t ReadRegistryNumber(HKEY key, const char16_t* value_name) {
  uint32_t value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(key, value_name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof(value)) {
    return 0;
  }
  return value;
}

// The subkeys of the category's key in enumeration order: names of 1 to 250
// characters that convert to 8-bit text whole.
std::vector<std::u16string> ListRegistryPluginIds(const std::u16string& category_key) {
  std::vector<std::u16string> ids;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, category_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return ids;
  for (DWORD index = 0; index < kMaxEnumeratedKeys && ids.size() < kMaxPluginIds; ++index) {
    char16_t name[kTextBufferChars + 8] = {};
    DWORD chars = static_cast<DWORD>(std::size(name));
    const LONG status = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // longer than any id taken
    if (status != ERROR_SUCCESS) break;
    std::string ansi;
    if (chars == 0 || chars > kMaxPluginTextChars || !ToAnsi(std::u16string_view(name, chars), ansi)) continue;
    ids.emplace_back(name, chars);
  }
  RegCloseKey(key);
  return ids;
}

// The entries of the registry ids; a subkey that cannot be opened is
// skipped. False when memory runs out.
bool AppendRegistryPlugins(PluginList* list, const std::u16string& category_key,
                           const std::vector<std::u16string>& ids) {
  for (const std::u16string& id : ids) {
    HKEY key = nullptr;
    const std::u16string path = category_key + u"\\" + id;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    EntryText text;
    ToAnsi(id, text.id);  // converted whole when the id was listed
    text.has_name = ReadRegistryString(key, u"Name", text.name);
    text.has_path = ReadRegistryString(key, u"InstallPath", text.install_path);
    text.force_raw = ReadRegistryNumber(key, u"ForceRAW");
    text.per_printer = ReadRegistryNumber(key, u"PerPrinter");
    RegCloseKey(key);
    if (!AppendEntry(list, text)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- list file

// A key of the list file up to its first NUL (a file may hold any bytes);
// false when the value is longer than 250 characters.
bool ReadListValue(const std::u16string& section, const char16_t* key, const std::u16string& file,
                   std::u16string& out) {
  char16_t text[kTextBufferChars] = {};
  const DWORD length = ReadIniString(section.c_str(), key, u"", text, kTextBufferChars, file.c_str());
  if (length > kMaxPluginTextChars) return false;
  out.assign(Terminated(text, length));
  return true;
}

// A key of the list file of 1 to 250 characters; absent otherwise.
bool ReadListText(const std::u16string& section, const char16_t* key, const std::u16string& file,
                  std::u16string& out) {
  return ReadListValue(section, key, file, out) && !out.empty();
}

// The ids of the category's section, in "PluginID%d" order: ids of 1 to
// 250 characters, each once, none of them registered too.
std::vector<std::u16string> ListIniPluginIds(const std::u16string& category, const std::u16string& file,
                                             const std::vector<std::u16string>& registry_ids) {
  std::vector<std::u16string> ids;
  const auto count = static_cast<int32_t>(ReadIniInt(category.c_str(), u"Count", 0, file.c_str()));
  if (count <= 0) return ids;
  const uint32_t bounded = std::min<uint32_t>(static_cast<uint32_t>(count), kMaxPluginIds);
  for (uint32_t n = 0; n < bounded; ++n) {
    const std::string digits = std::to_string(n);
    const std::u16string key = u"PluginID" + std::u16string(digits.begin(), digits.end());
    std::u16string id;
    std::string ansi;
    if (!ReadListText(category, key.c_str(), file, id) || !ToAnsi(id, ansi)) continue;
    if (ContainsIdIgnoringCase(registry_ids, id) || ContainsIdIgnoringCase(ids, id)) continue;
    ids.push_back(std::move(id));
  }
  return ids;
}

// The entries of the list-file ids: the id's section gives the name and the
// install path below the directory. False when memory runs out.
bool AppendIniPlugins(PluginList* list, std::string_view directory, const std::u16string& file,
                      const std::vector<std::u16string>& ids) {
  for (const std::u16string& id : ids) {
    EntryText text;
    ToAnsi(id, text.id);  // converted whole when the id was listed
    std::u16string value;
    text.has_name = ReadListText(id, u"Name", file, value) && ToAnsi(value, text.name);
    // A missing "InstallPath" leaves the directory itself as the path.
    std::u16string relative;
    std::string relative_ansi;
    if (ReadListValue(id, u"InstallPath", file, relative) && ToAnsi(relative, relative_ansi) &&
        IsConfinedRelativePath(relative_ansi)) {
      std::string path = std::string(directory) + "\\" + relative_ansi;
      if (path.size() < kMaxPathBytes) {
        text.has_path = true;
        text.install_path = std::move(path);
      }
    }
    text.force_raw = ReadIniInt(id.c_str(), u"ForceRAW", 0, file.c_str());
    text.per_printer = ReadIniInt(id.c_str(), u"PerPrinter", 0, file.c_str());
    if (!AppendEntry(list, text)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- plug-in DLLs

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return standin::ProcAs<Function>(GetProcAddress(module, name));
}

// The module at an 8-bit path; null when the path does not convert or the
// module does not load.
HMODULE LoadPluginModule(const char* path) {
  std::u16string wide;
  if (path == nullptr || path[0] == 0 || !ToWide(path, wide)) return nullptr;
  return LoadLibraryW(wide.c_str());
}

}  // namespace

// ---------------------------------------------------------------- the list

PluginList* ReadPluginList(const char* category, const char* directory) {
  if (category == nullptr || directory == nullptr || category[0] == 0) return nullptr;
  std::u16string wide_category;
  std::u16string wide_directory;
  if (!ToWide(category, wide_category) || !ToWide(directory, wide_directory)) return nullptr;

  const std::u16string category_key = kRegistryRoot + wide_category;
  const std::vector<std::u16string> registry_ids = ListRegistryPluginIds(category_key);
  std::vector<std::u16string> ini_ids;
  std::u16string file;
  if (!wide_directory.empty()) {
    std::u16string name;
    ToWide(kPluginListFileName, name);
    file = wide_directory + u"\\" + name;
    if (file.size() < MAX_PATH) ini_ids = ListIniPluginIds(wide_category, file, registry_ids);
  }
  if (registry_ids.empty() && ini_ids.empty()) return nullptr;

  auto* list = static_cast<PluginList*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PluginList)));
  if (list == nullptr) return nullptr;
  const size_t slots = registry_ids.size() + ini_ids.size();
  list->entries =
      static_cast<PluginEntry**>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, slots * sizeof(PluginEntry*)));
  if (list->entries == nullptr || !AppendRegistryPlugins(list, category_key, registry_ids) ||
      !AppendIniPlugins(list, directory, file, ini_ids) || list->count == 0) {
    FreePluginList(list);
    return nullptr;
  }
  return list;
}

void FreePluginList(PluginList* list) {
  if (list == nullptr) return;
  if (list->entries != nullptr) {
    for (uint32_t i = 0; i < list->count; ++i) {
      PluginEntry* entry = list->entries[i];
      if (entry == nullptr) continue;
      FreeBlock(entry->id);
      FreeBlock(entry->name);
      FreeBlock(entry->install_path);
      FreeBlock(entry);
    }
    FreeBlock(list->entries);
  }
  FreeBlock(list);
}

void FreeNameList(NameList* list) {
  if (list == nullptr) return;
  if (list->names != nullptr) {
    for (uint32_t i = 0; i < list->count; ++i) FreeBlock(list->names[i]);
    FreeBlock(list->names);
  }
  FreeBlock(list);
}

// ---------------------------------------------------------------- watermark plug-in

int32_t IsWatermarkPluginEnabled(DriverContext* context) {
  if (context == nullptr || context->printer == nullptr) return 0;
  std::u16string wanted;
  if (!ToWide(kWatermarkPluginId, wanted)) return 0;
  DWORD count = 0;
  if (GetPrinterDataValue(context->printer, &count, sizeof(count), u"PluginIDCount") == 0) count = 0;
  count = std::min<DWORD>(count, kMaxPluginIds);
  for (DWORD n = 0; n < count; ++n) {
    const std::string digits = std::to_string(n);
    const std::u16string name = u"PluginID" + std::u16string(digits.begin(), digits.end());
    char16_t value[kEnabledIdBytes / sizeof(char16_t) + 1] = {};
    DWORD read = 0;
    if (GetPrinterDataValueEx(context->printer, value, kEnabledIdBytes, name.c_str(), &read, nullptr) == 0) return 0;
    if (Terminated(value, read / sizeof(char16_t)) == wanted) return 1;
  }
  return 0;
}

bool GetPluginDirectory(DriverContext* context, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = 0;
  const WCHAR* directory = context != nullptr ? GetDriverDirectory(context) : nullptr;
  if (directory == nullptr || directory[0] == 0) return false;
  std::string ansi;
  if (!ToAnsi(std::u16string_view(directory), ansi)) return false;
  if (!ansi.empty() && ansi.back() == '\\') ansi.pop_back();
  if (ansi.empty() || ansi.size() >= size) return false;
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return true;
}

int32_t FindWatermarkPluginPath(DriverContext* context, char* path) {
  char directory[MAX_PATH] = {};
  if (!GetPluginDirectory(context, directory, sizeof(directory))) return 0;
  PluginList* list = ReadPluginList(kWatermarkPluginCategory, directory);
  if (list == nullptr) return 0;
  std::u16string wanted;
  ToWide(kWatermarkPluginId, wanted);
  int32_t found = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    const PluginEntry* entry = list->entries[i];
    std::u16string id;
    if (entry == nullptr || entry->id == nullptr || !ToWide(entry->id, id) || !SameIdIgnoringCase(id, wanted)) {
      continue;
    }
    // The first entry of the id decides.
    const size_t length = entry->install_path != nullptr ? std::strlen(entry->install_path) : 0;
    if (length > 0 && length < kMaxPathBytes) {
      if (path != nullptr) std::memcpy(path, entry->install_path, length + 1);
      found = 1;
    }
    break;
  }
  FreePluginList(list);
  return found;
}

// ---------------------------------------------------------------- UI-control plug-ins

namespace {

// A capability counts as reported when the query succeeds with a non-zero
// value.
bool Reports(const UiControlInterface* table, HANDLE handle, DWORD capability) {
  DWORD value = 0;
  return table->query_capability(handle, capability, &value) != FALSE && value != 0;
}

// Opens one plug-in and asks it for the capabilities not yet reported.
void AskUiControlPlugin(DriverContext* context, const char* install_path, bool& copy_guard, bool& watermark) {
  HMODULE module = LoadPluginModule(install_path);
  if (module == nullptr) return;
  const auto get_interface = Export<UiCtrlGetInterfaceFn>(module, kUiCtrlGetInterfaceName);
  const auto dispose_interface = Export<UiCtrlDisposeInterfaceFn>(module, kUiCtrlDisposeInterfaceName);
  UiControlInterface* table = nullptr;
  if (get_interface != nullptr && dispose_interface != nullptr &&
      get_interface(kPluginInterfaceVersion, &table) != FALSE && table != nullptr) {
    // A table without the slots the driver calls is one that cannot answer.
    if (table->open != nullptr && table->close != nullptr && table->query_capability != nullptr) {
      HANDLE handle = nullptr;
      const BOOL opened = table->open(context->printer, &handle);
      if (opened != FALSE && handle != nullptr) {
        if (!copy_guard) copy_guard = Reports(table, handle, kUiCtrlCapabilityCopyGuard);
        if (!watermark) watermark = Reports(table, handle, kUiCtrlCapabilityWatermark);
      }
      if (opened != FALSE) table->close(handle);
    }
    dispose_interface(table);
  }
  FreeLibrary(module);
}

}  // namespace

void ProbeUiControlPlugins(DriverContext* context) {
  if (context == nullptr) return;
  bool copy_guard = false;
  bool watermark = false;
  char directory[MAX_PATH] = {};
  PluginList* list =
      GetPluginDirectory(context, directory, sizeof(directory)) ? ReadPluginList(kUiControlPluginCategory, directory)
                                                                 : nullptr;
  for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
    const PluginEntry* entry = list->entries[i];
    if (entry != nullptr && entry->install_path != nullptr) {
      AskUiControlPlugin(context, entry->install_path, copy_guard, watermark);
    }
  }
  FreePluginList(list);

  SetItemValue(context, items::tdmFunc2SelectUICtrlCopyGuard, copy_guard ? 1 : 0);
  if (copy_guard) SetItemValue(context, items::tdmFuncSelectCopyProtect, 0);
  SetItemValue(context, items::tdmFunc2SelectUICtrlWaterMark, watermark ? 1 : 0);
  if (watermark) SetItemValue(context, items::tdmFuncSelectWaterMark, 0);
}

// ---------------------------------------------------------------- printer data

int32_t WriteQCapability(HANDLE printer, const DWORD* value) {
  if (value == nullptr) return 0;
  return SetPrinterDataTyped(printer, value, sizeof(*value), REG_DWORD, u"QCapability");
}

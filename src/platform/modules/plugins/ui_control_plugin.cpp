// The UI-control plug-in stand-in: open, capability queries and close, each
// copy answering as its own registry key says (see plugin_standins.h).
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/kernel/modules.h"
#include "platform/modules/plugins/plugin_interfaces.h"
#include "platform/modules/plugins/plugin_standins.h"
#include "platform/modules/standin_config.h"

namespace {

HMODULE g_self = nullptr;
std::mutex g_lock;
std::unordered_set<const void*>& Handles() {
  static std::unordered_set<const void*> handles;
  return handles;
}
// The handles given out point into this block, one byte each.
char g_handle_bytes[64] = {};

// This copy's settings key below "SOFTWARE\TQDX StandIn": "TQUICTRL\" and
// the file name the copy was loaded from.
const std::u16string& Module() {
  static const std::u16string module = [] {
    char16_t path[1024] = {};
    const DWORD length = GetModuleFileNameW(g_self, path, static_cast<DWORD>(std::size(path)));
    std::u16string file(path, length < std::size(path) ? length : 0);
    const size_t slash = file.find_last_of(u"\\/");
    if (slash != std::u16string::npos) file.erase(0, slash + 1);
    if (file.empty()) file = tqdx_plugins::kUiControlFileName;
    return std::u16string(tqdx_plugins::kUiControlModule) + u"\\" + file;
  }();
  return module;
}

DWORD Setting(const char16_t* name, DWORD fallback) { return standin_config::ReadDword(Module().c_str(), name, fallback); }

void Record(const std::u16string& call) { standin_config::RecordCall(Module().c_str(), call); }

void AddToCount(const char16_t* name, int delta) {
  standin_config::AddToCount(Module().c_str(), name, delta);
}

std::u16string Decimal(DWORD value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

bool IsHandle(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  return Handles().count(handle) != 0;
}

BOOL Open(HANDLE printer, HANDLE* handle) {
  Record(printer != nullptr ? u"open" : u"open:null");
  if (handle == nullptr) return FALSE;
  *handle = nullptr;
  if (Setting(u"OpenStatus", 1) == 0) return FALSE;
  std::lock_guard<std::mutex> guard(g_lock);
  for (char& byte : g_handle_bytes) {
    if (Handles().insert(&byte).second) {
      *handle = &byte;
      break;
    }
  }
  if (*handle == nullptr) return FALSE;
  AddToCount(u"LiveHandles", 1);
  return TRUE;
}

BOOL Close(HANDLE handle) {
  Record(u"close");
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (Handles().erase(handle) == 0) return FALSE;
  }
  AddToCount(u"LiveHandles", -1);
  return TRUE;
}

BOOL QueryCapability(HANDLE handle, DWORD capability, DWORD* value) {
  Record(u"query:" + Decimal(capability));
  if (value == nullptr || !IsHandle(handle)) return FALSE;
  const DWORD reported = Setting(u"Capabilities", 0);
  *value = 0;
  if (capability == kUiCtrlCapabilityCopyGuard) *value = (reported & 1u) != 0 ? 1 : 0;
  if (capability == kUiCtrlCapabilityWatermark) *value = (reported & 2u) != 0 ? 1 : 0;
  return TRUE;
}

UiControlInterface g_table = {{nullptr, nullptr}, &Open, &Close, &QueryCapability};

}  // namespace

STANDIN_EXPORT BOOL UICTRLGetInterface(DWORD version, UiControlInterface** table) {
  Record(u"get:" + Decimal(version));
  if (table == nullptr) return FALSE;
  *table = nullptr;
  if (Setting(u"GetInterfaceStatus", 1) == 0 || version != kPluginInterfaceVersion) return FALSE;
  *table = &g_table;
  AddToCount(u"LiveTables", 1);
  return TRUE;
}

STANDIN_EXPORT BOOL UICTRLDisposeInterface(UiControlInterface* table) {
  Record(u"dispose");
  if (table != &g_table) return FALSE;
  AddToCount(u"LiveTables", -1);
  return TRUE;
}

STANDIN_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) g_self = reinterpret_cast<HMODULE>(instance);
  return TRUE;
}

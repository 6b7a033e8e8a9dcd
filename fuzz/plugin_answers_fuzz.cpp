// What the plug-ins of a site answer is outside input: the job-control
// plug-in's job values (texts of any length, sizes it names beyond them,
// refused opens, any capability word), the user-code provider's registration
// and its code, and the plug-in registry of the output filters, watermark
// page and UI controls (ids, names, install paths and switches of any type
// and size, the printer's enabled ids). The driver's reads of all of them
// never crash, overflow or loop, and every list they give keeps its limits.
//
// The input is a list of records, each a kind byte and its fields (see
// ApplyRecord); the records set up the plug-ins' answers, then the driver
// reads them through one context made at start-up, and every key the input
// wrote is deleted again and the printer's data put back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "machine_root_files.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/plugin_registry.h"
#include "code64/common/store/user_codes.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/modules/jobcontrol/job_control.h"
#include "platform/win32.h"

#ifndef TQDX_OVRJC64_PATH
#error "TQDX_OVRJC64_PATH names the job-control plug-in stand-in"
#endif
#ifndef TQDX_OVRUCODE_PATH
#error "TQDX_OVRUCODE_PATH names the user-code provider stand-in"
#endif

namespace {

constexpr char16_t kPrinterName[] = u"Fuzz Printer";
constexpr char16_t kJobControlKey[] = u"SOFTWARE\\TQDX StandIn\\OVRJC64";
constexpr char16_t kProviderStandInKey[] = u"SOFTWARE\\TQDX StandIn\\ovrucode";
constexpr char16_t kPluginRoot[] = u"Software\\ORVEX\\TqdxPlugins";
constexpr char16_t kProviderPath[] = u"C:\\Program Files\\ORVEX\\ovrucode.dll";

// The job-item codes of the plug-in's values.
constexpr uint32_t kJobCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// The plug-in's switches.
constexpr const char16_t* kJobSwitches[] = {u"HostileSize", u"Capabilities", u"OpenStatus", u"Interfaces"};
constexpr const char16_t* kProviderSwitches[] = {u"OpenStatus", u"GetStatus"};
constexpr const char16_t* kPluginCategories[] = {u"iTQDXFilter", u"FawroUI", u"UIControl"};
constexpr const char* kPluginCategoriesAnsi[] = {"iTQDXFilter", "FawroUI", "UIControl"};
constexpr const char16_t* kPluginIds[] = {u"com.orvex.tqdx.watermark", u"com.orvex.filter", u"Ui.Control", u"x"};
constexpr const char16_t* kPluginValues[] = {u"Name", u"InstallPath", u"ForceRAW", u"PerPrinter"};

constexpr size_t kMaxValueBytes = 2048;
constexpr size_t kMaxRecords = 12;

void DeleteKey(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::u16string> subkeys;
  for (DWORD index = 0;; ++index) {
    char16_t name[300] = {};
    DWORD chars = static_cast<DWORD>(std::size(name));
    if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, chars);
  }
  RegCloseKey(key);
  for (const std::u16string& subkey : subkeys) DeleteKey(path + u"\\" + subkey);
  if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS) std::abort();
}

// The keys an input may write: the stand-ins' answers, the provider's
// registration and the plug-in registry.
void DeleteAnswerKeys() {
  DeleteKey(kJobControlKey);
  DeleteKey(kProviderStandInKey);
  DeleteKey(u"Software\\ORVEX\\ovrucode");
  DeleteKey(kPluginRoot);
}

struct Setup {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::vector<uint8_t> devmode;  // the DEVMODE every input starts from
  tqdx::fuzz::KeptFile printer_data;  // the printer's data as set-up left it
  std::string plugin_directory;  // the driver directory, 8-bit, no trailing "\"
  Setup() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-plugin-answers-fuzz-", kPrinterName);
    if (printer == nullptr) std::abort();
    context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (context == nullptr || context->devmode == nullptr) std::abort();
    devmode.assign(context->devmode, context->devmode + GetDevmodeBufferSize());
    char directory[MAX_PATH] = {};
    if (!GetPluginDirectory(context, directory, sizeof directory)) std::abort();
    plugin_directory = directory;
    // The two stand-ins where the driver looks for them.
    std::string host;
    const std::u16string wide_directory(plugin_directory.begin(), plugin_directory.end());
    if (!standin::MapWindowsPath(wide_directory + u"\\OVRJC64.DLL", host)) std::abort();
    std::filesystem::copy_file(TQDX_OVRJC64_PATH, host, std::filesystem::copy_options::overwrite_existing);
    if (!standin::MapWindowsPath(kProviderPath, host)) std::abort();
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(TQDX_OVRUCODE_PATH, host, std::filesystem::copy_options::overwrite_existing);
    // Both stay loaded for the process: libFuzzer keeps counting in an
    // instrumented module, so one must never be unmapped between inputs.
    if (LoadLibraryW((wide_directory + u"\\OVRJC64.DLL").c_str()) == nullptr || LoadLibraryW(kProviderPath) == nullptr) {
      std::abort();
    }
    // The provider steps are switched off as shipped; a site that turns
    // them on reads the provider's answers, so the target turns them on.
    SetUserCodeProviderSwitchForTesting(1);
    // Every input starts without answers of its own.
    DeleteAnswerKeys();
    if (!printer_data.Keep(tqdx::fuzz::OnlyPrinterDataFile(standin::MachineRoot()))) std::abort();
  }
  void RestoreData() const { printer_data.Restore(); }
};

Setup& Fuzzed() {
  static Setup setup;
  return setup;
}

// The input's reader, with the value records this target takes.
class Input : public tqdx::fuzz::InputReader {
 public:
  using InputReader::InputReader;
  // A type (REG_NONE to REG_QWORD) and the bytes of a value.
  DWORD Type() { return Byte() % 12; }
  std::vector<uint8_t> Value() { return Bytes(std::min<size_t>(U16(), kMaxValueBytes)); }
};

void SetValue(HKEY root, const std::u16string& key_path, const char16_t* name, DWORD type,
              const std::vector<uint8_t>& bytes) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    std::abort();
  }
  RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

std::vector<uint8_t> DwordBytes(uint32_t value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// One record: kind byte, then
//   0: a job value of the printer (code, type, bytes)
//   1: a job value for every printer (code, type, bytes)
//   2: a switch of the job-control plug-in (which, 4 bytes)
//   3: the provider's registration (type, bytes; an empty value names the
//      stand-in at its installed path)
//   4: the provider's code (type, bytes)
//   5: a switch of the provider (which, 4 bytes)
//   6: a value of a registered plug-in (category, id, value, type, bytes)
//   7: the printer's enabled plug-in ids: "PluginIDCount" or a "PluginID<n>"
//      (n, type, bytes; n 255 is the count)
void ApplyRecord(Input& input, Setup& setup) {
  const uint8_t kind = input.Byte() % 8;
  switch (kind) {
    case 0:
    case 1: {
      const uint32_t code = kJobCodes[input.Byte() % std::size(kJobCodes)];
      const DWORD type = input.Type();
      const std::vector<uint8_t> bytes = input.Value();
      const std::u16string digits = [&] {
        const std::string text = std::to_string(code);
        return std::u16string(text.begin(), text.end());
      }();
      if (kind == 0) {
        SetValue(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kPrinterValuesKey,
                 tqdx_jobcontrol::PrinterValueName(kPrinterName, code).c_str(), type, bytes);
      } else {
        SetValue(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kValuesKey, digits.c_str(), type, bytes);
      }
      break;
    }
    case 2: {
      const char16_t* name = kJobSwitches[input.Byte() % std::size(kJobSwitches)];
      SetValue(HKEY_LOCAL_MACHINE, kJobControlKey, name, REG_DWORD, DwordBytes(input.U32()));
      break;
    }
    case 3: {
      const DWORD type = input.Type();
      std::vector<uint8_t> bytes = input.Value();
      if (bytes.empty()) {
        const auto* path = reinterpret_cast<const uint8_t*>(kProviderPath);
        bytes.assign(path, path + sizeof kProviderPath);
      }
      SetValue(HKEY_LOCAL_MACHINE, kUserCodeProviderKey, kUserCodeProviderValue, type, bytes);
      break;
    }
    case 4: {
      const DWORD type = input.Type();
      SetValue(HKEY_LOCAL_MACHINE, kProviderStandInKey, u"Code", type, input.Value());
      break;
    }
    case 5: {
      const char16_t* name = kProviderSwitches[input.Byte() % std::size(kProviderSwitches)];
      SetValue(HKEY_LOCAL_MACHINE, kProviderStandInKey, name, REG_DWORD, DwordBytes(input.U32()));
      break;
    }
    case 6: {
      const char16_t* category = kPluginCategories[input.Byte() % std::size(kPluginCategories)];
      const char16_t* id = kPluginIds[input.Byte() % std::size(kPluginIds)];
      const char16_t* value = kPluginValues[input.Byte() % std::size(kPluginValues)];
      const DWORD type = input.Type();
      SetValue(HKEY_LOCAL_MACHINE, std::u16string(kPluginRoot) + u"\\" + category + u"\\" + id, value, type,
               input.Value());
      break;
    }
    default: {
      const uint8_t index = input.Byte();
      const DWORD type = input.Type();
      std::vector<uint8_t> bytes = input.Value();
      std::u16string name = u"PluginIDCount";
      if (index != 255) {
        const std::string digits = std::to_string(index % 8);
        name = u"PluginID" + std::u16string(digits.begin(), digits.end());
      }
      SetPrinterDataW(setup.printer, name.data(), type, bytes.data(), static_cast<DWORD>(bytes.size()));
      break;
    }
  }
}

// Every list entry keeps the reader's limits.
void CheckList(const PluginList* list) {
  if (list == nullptr) return;
  if (list->count == 0 || list->count > 2 * kMaxPluginIds || list->entries == nullptr) std::abort();
  for (uint32_t i = 0; i < list->count; ++i) {
    const PluginEntry* entry = list->entries[i];
    if (entry == nullptr || entry->id == nullptr) std::abort();
    const size_t length = std::strlen(entry->id);
    if (length == 0 || length > kMaxPluginTextChars) std::abort();
    if (entry->name != nullptr && std::strlen(entry->name) > kMaxPluginTextChars) std::abort();
    if (entry->install_path != nullptr && std::strlen(entry->install_path) >= MAX_PATH) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = Fuzzed();
  DriverContext* context = setup.context;
  std::memcpy(context->devmode, setup.devmode.data(), setup.devmode.size());

  Input input(data, size);
  for (size_t record = 0; record < kMaxRecords && !input.empty(); ++record) ApplyRecord(input, setup);

  // The job-control plug-in: every value read once, then over a connection
  // kept open, and the capability word of the stored password.
  ReadJobItemsOnce(context, 0xFFFFFFFFu);
  if (OpenJobControl(context) == 0) {
    ReadJobItemsFromPlugin(context, 0xFFFFFFFFu);
    PushServerUserCode(context);
  }
  CloseJobControl(context);
  // The user-code provider.
  QueryProviderUserCode(context);
  RefreshUserCodeProvider(context);
  // The plug-in registry.
  for (const char* category : kPluginCategoriesAnsi) {
    PluginList* list = ReadPluginList(category, setup.plugin_directory.c_str());
    CheckList(list);
    FreePluginList(list);
  }
  IsWatermarkPluginEnabled(context);
  char path[MAX_PATH] = {};
  FindWatermarkPluginPath(context, path);
  if (std::memchr(path, 0, sizeof path) == nullptr) std::abort();

  DeleteAnswerKeys();
  setup.RestoreData();
  return 0;
}

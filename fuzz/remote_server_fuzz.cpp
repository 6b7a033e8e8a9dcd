// A configuration server decides everything a remote-configuration exchange
// brings: its type and name, its system version, its printer-data values
// (any name, type and size), its DEVMODE and the size it names for it,
// refusals of any of its functions, and the files the driver downloads (its
// settings ini and its bidirectional-state file). The input is a script of
// the server stand-in, optionally followed by a line "%%" and the server's
// settings ini, and another "%%" line and its state file. The printer's
// download exchange, the fetch of the server's DEVMODE, the apply of the
// download and the clearing of the server's information never crash,
// overflow or loop, and a DEVMODE taken from the server reads back. A
// machine root with a printer on a terminal server is made once; every
// input's server, downloads and stored state are removed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/remote_state.h"
#include "code64/ui64/entry/printer_events.h"
#include "code64/ui64/entry/remote_config.h"
#include "model_printer.h"
#include "machine_root_files.h"
#include "platform/base/machine_root.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/remote_config/remote_server.h"
#include "platform/modules/remote_config/server_script.h"
#include "platform/modules/standin_config.h"
#include "platform/win32.h"

#ifndef TQDX_ZXBIDISS_PATH
#error "TQDX_ZXBIDISS_PATH names the remote-configuration DLL stand-in"
#endif
#ifndef TQDX_QV00C150_PATH
#error "TQDX_QV00C150_PATH names the terminal-server DLL stand-in"
#endif

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinterName[] = u"Fuzz Printer";
constexpr char16_t kServerDrive[] = u"C:\\RemoteServer";

using tqdx::fuzz::HostPath;

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteHostFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void SetSwitch(const char16_t* name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRemoteSwitchKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    std::abort();
  }
  const DWORD on = 1;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
}

struct Setup {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::vector<uint8_t> devmode;    // the context's DEVMODE every input starts from
  std::string data_file;           // the printer's data and its bytes at start-up
  std::string data_copy;
  bool data_existed = false;
  std::string host_data_root;      // C:\_tqdx and a copy of it at start-up
  std::string host_data_root_copy;
  std::string host_server_tqdx;    // the server drive's _tqdx folder
  std::string settings_ini_name;   // the printer's settings ini's file name
  Setup() {
    InitDriverLocks();
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-remote-server-fuzz-")) std::abort();
    printer = tqdx::testkit::InstallModelPrinter(kPrinterName);
    if (printer == nullptr) std::abort();
    // A terminal server with remote configuration switched on; the two
    // stand-ins stay loaded for the process, since libFuzzer keeps counting
    // in an instrumented module and one must never be unmapped.
    WCHAR path[MAX_PATH] = {};
    if (BuildDriverDirPath(path, MAX_PATH, u"QV00C150.dll", printer)[0] == 0) std::abort();
    fs::copy_file(TQDX_QV00C150_PATH, HostPath(path), fs::copy_options::overwrite_existing);
    if (LoadLibraryW(path) == nullptr) std::abort();
    const DWORD answer = 1;
    standin_config::WriteValue(u"QV00C150", u"Answer", REG_DWORD, &answer, sizeof answer);
    if (!GetRemoteConfigDllPath(path, MAX_PATH)) std::abort();
    fs::copy_file(TQDX_ZXBIDISS_PATH, HostPath(path), fs::copy_options::overwrite_existing);
    if (LoadLibraryW(path) == nullptr) std::abort();
    SetSwitch(kZxbidiSwitchValue);
    SetSwitch(kNubrexSwitchValue);
    ResetEnvironmentCaches();
    RegisterRemoteConfigHandlers();

    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr || context->devmode == nullptr) std::abort();
    devmode.assign(context->devmode, context->devmode + GetDevmodeBufferSize());
    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolder(root, MAX_PATH, context) == 0) std::abort();
    CreateDirectoryW(root, nullptr);
    const std::u16string settings_ini = GetSettingsIniPath(context);
    const std::u16string user_folder = settings_ini.substr(0, settings_ini.rfind(u'\\'));
    CreateDirectoryW(user_folder.substr(0, user_folder.rfind(u'\\')).c_str(), nullptr);
    CreateDirectoryW(user_folder.c_str(), nullptr);
    const std::u16string ini_name = settings_ini.substr(settings_ini.rfind(u'\\') + 1);
    settings_ini_name.assign(ini_name.begin(), ini_name.end());
    host_server_tqdx = HostPath(std::u16string(kServerDrive) + u"\\_tqdx");
    fs::create_directories(host_server_tqdx);

    for (const auto& folder : fs::directory_iterator(standin::MachineRoot() + "/spool/printers")) {
      data_file = folder.path().string() + "/data";
    }
    if (data_file.empty()) std::abort();
    data_existed = fs::exists(data_file);
    if (data_existed) data_copy = ReadHostFile(data_file);
    host_data_root = HostPath(root);
    host_data_root_copy = standin::MachineRoot() + "/fuzz-data-root-copy";
    fs::copy(host_data_root, host_data_root_copy, fs::copy_options::recursive);
  }

  // Puts back what an input may have changed: the server, its files, the
  // printer's data, the data root's files and the context's DEVMODE.
  void Restore() {
    tqdx_remote::RemoveScriptedServer();
    std::error_code ignored;
    fs::remove_all(host_server_tqdx, ignored);
    fs::create_directories(host_server_tqdx);
    if (data_existed) {
      WriteHostFile(data_file, data_copy);
    } else {
      fs::remove(data_file, ignored);
    }
    fs::remove_all(host_data_root, ignored);
    fs::copy(host_data_root_copy, host_data_root, fs::copy_options::recursive);
    std::memcpy(context->devmode, devmode.data(), devmode.size());
    ClearContextCaches();
  }
};

Setup& Fuzzed() {
  static Setup setup;
  return setup;
}

// The next part of the input up to a line "%%" (taken off with it).
std::string_view NextPart(std::string_view& rest) {
  const size_t mark = rest.find("\n%%\n");
  std::string_view part = rest.substr(0, mark);
  rest = mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 4);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = Fuzzed();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view script = NextPart(rest);
  const std::string_view settings_ini = NextPart(rest);
  const std::string_view state_file = rest;

  tqdx_remote::ServerScript server;
  std::string error;
  if (!tqdx_remote::ParseServerScript(script, &server, &error)) return 0;
  // Only the host reads a DEVMODE file; the server here has what the
  // script's bytes give.
  server.devmode_file.reset();
  if (!tqdx_remote::WriteScriptedServer(server)) std::abort();
  tqdx_remote::ClearServerRecords();
  if (!settings_ini.empty()) WriteHostFile(setup.host_server_tqdx + "/" + setup.settings_ini_name, settings_ini);
  if (!state_file.empty()) WriteHostFile(setup.host_server_tqdx + "/QV00C171.ini", state_file);

  DriverContext* context = setup.context;
  SyncZxbidiSettings(context);
  // The server's DEVMODE as printer initialisation takes it: only one of
  // this model's layout, and what is taken reads back.
  std::vector<uint8_t> fetched(GetDevmodeSize(), 0);
  std::vector<uint8_t> taken(GetDevmodeSize(), 0);
  uint8_t type = 0;
  WCHAR name[] = u"Fuzz Printer";
  if (FetchRemoteDevmode(context, fetched.data(), static_cast<uint32_t>(fetched.size()), &type) == 1 &&
      TakeServerDevmode(name, fetched.data(), context, reinterpret_cast<DEVMODEW*>(taken.data())) == 1 &&
      IsIncomingDevmodeSound(reinterpret_cast<const DEVMODEW*>(taken.data()), taken.size()) == 0) {
    std::abort();
  }
  std::memcpy(context->devmode, setup.devmode.data(), setup.devmode.size());
  ApplyRemoteConfiguration(context);
  ClearRemoteServerInformation(context);

  setup.Restore();
  return 0;
}

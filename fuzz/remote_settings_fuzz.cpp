// A configuration server decides the bytes of the settings ini and the
// state file a remote-configuration download brings: any text, fed to the
// download's list reader (as the server's settings ini), to the apply step
// (as the downloaded copy of that ini) and to the state file's handler,
// never crashes, overflows or loops, and never has a file written outside
// the printer's download folder. The server is an in-process link whose
// download checks every destination; a machine root with an installed
// printer on a terminal server is made once at start-up.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/paths.h"
#include "code64/ui64/entry/remote_config.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/kernel/kernel.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kPrinterName[] = u"Fuzz Printer";
constexpr char16_t kServerName[] = u"Fuzz Server";
// Where the DLL is told to put every file of this printer.
constexpr std::string_view kDownloadFolder = "%SystemDrive%\\_tqdx\\Fuzz Printer\\";

struct Setup {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::string settings_ini_name;  // 8-bit, as the DLL sees it
  std::string host_download_folder;
  std::string host_settings_ini;
  std::string host_state_copy;
  std::u16string state_copy;
  std::string input;  // the current input, served as the server's files
  Setup() {
    InitDriverLocks();
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-remote-settings-fuzz-")) std::abort();
    // A terminal server, so the printer's settings ini is the user's copy.
    standin::SetVersionSettings({5, 1, 2600, VER_NT_WORKSTATION, VER_SUITE_TERMINAL});
    ResetEnvironmentCaches();
    printer = tqdx::testkit::InstallModelPrinter(kPrinterName);
    if (printer == nullptr) std::abort();
    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr) std::abort();
    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolder(root, MAX_PATH, context) == 0) std::abort();
    const std::u16string folder = std::u16string(root) + u"\\" + kPrinterName;
    CreateDirectoryW(root, nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::u16string settings_ini = GetSettingsIniPath(context);
    const std::u16string user_folder = settings_ini.substr(0, settings_ini.rfind(u'\\'));
    CreateDirectoryW(user_folder.substr(0, user_folder.rfind(u'\\')).c_str(), nullptr);
    CreateDirectoryW(user_folder.c_str(), nullptr);
    const std::u16string ini_name = settings_ini.substr(settings_ini.rfind(u'\\') + 1);
    settings_ini_name.assign(ini_name.begin(), ini_name.end());
    state_copy = folder + u"\\QV00C171.ini";
    if (!standin::MapWindowsPath(folder, host_download_folder) ||
        !standin::MapWindowsPath(settings_ini, host_settings_ini) ||
        !standin::MapWindowsPath(state_copy, host_state_copy)) {
      std::abort();
    }
  }
};

Setup& Fuzzed() {
  static Setup setup;
  return setup;
}

void WriteHostFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The server: the settings ini is the input; every other file is missing
// (size 0), so only the names of the lists are exercised.
bool IsSettingsIniSource(const char* source) {
  return std::string_view(source) == "%SystemDrive%\\_tqdx\\" + Fuzzed().settings_ini_name;
}

DWORD FakeSize(HANDLE, DWORD, const char* source, DWORD, const char*, DWORD* size) {
  if (source == nullptr || size == nullptr || strnlen(source, MAX_PATH) == MAX_PATH) std::abort();
  *size = IsSettingsIniSource(source) ? static_cast<DWORD>(Fuzzed().input.size() + 1) : 0;
  return 0;
}

DWORD FakeDataFile(HANDLE, DWORD, const char* source, const char* destination, DWORD, DWORD, DWORD) {
  // Every destination is a plain file name in the printer's download folder.
  if (destination == nullptr || strnlen(destination, MAX_PATH) == MAX_PATH) std::abort();
  const std::string_view target(destination);
  if (target.substr(0, kDownloadFolder.size()) != kDownloadFolder) std::abort();
  const std::string_view name = target.substr(kDownloadFolder.size());
  std::u16string wide(name.begin(), name.end());
  if (!IsPlainRemoteFileName(wide.c_str())) std::abort();
  if (IsSettingsIniSource(source)) {
    WriteHostFile(Fuzzed().host_download_folder + "/" + std::string(name), Fuzzed().input);
  }
  return 0;
}

DWORD Unused() { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = Fuzzed();
  setup.input.assign(reinterpret_cast<const char*>(data), size);
  DriverContext* context = setup.context;

  RemoteConfigLink link{};
  link.reg_file_get_size = FakeSize;
  link.get_data_file = FakeDataFile;
  link.reg_file_get_data = Unused;
  link.save_devmode_clear = Unused;
  static int connection = 0;
  link.connection = &connection;
  link.server_type = kRemoteServerHost;
  std::memcpy(link.server_name, kServerName, sizeof kServerName);
  std::strcpy(link.server_name_ansi, "Fuzz Server");
  link.server_os.dwMajorVersion = 10;
  link.server_os.dwPlatformId = VER_PLATFORM_WIN32_NT;

  // The user's copy starts empty each time: what one input writes is not
  // the next one's.
  WriteHostFile(setup.host_settings_ini, "");
  DownloadRemoteSettingFiles(&link, context);
  ApplyRemoteSettingsIni(&link, context);
  WriteHostFile(setup.host_state_copy, setup.input);
  ApplyRemoteBidiIni(setup.state_copy.c_str(), &link, context);
  return 0;
}

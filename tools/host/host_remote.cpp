// The remote-server command of the host: scripts the configuration server
// that the package's remote-configuration DLLs ("ZXBIDISS.dll",
// "ROZIZIDU.dll" of the system directory) reach, and switches the machine
// to what remote configuration needs (a terminal server with the switches
// on). Also the state that show reports.
#include "host_remote.h"

#include <cstdio>
#include <string>
#include <vector>

#include "code64/common/store/remote_state.h"
#include "host.h"
#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/modules/remote_config/remote_server.h"
#include "platform/modules/remote_config/server_script.h"
#include "platform/modules/standin_config.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace tqdx::host {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Creates the key when it is missing and opens it otherwise, so a first run and a repeated one
// take the same path. One status carries the outcome of both registry calls to the single throw,
// and goes to ErrorText directly because these functions return their error code.
void WriteMachineDword(const char16_t* key_path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    throw HostError("cannot write " + Narrow(name) + " into the machine's registry: " +
                    ErrorText(static_cast<DWORD>(status)));
  }
}

// A 4-byte value: its number, or "-" when it cannot be read whole.
std::string MachineDword(const char16_t* key_path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "-";
  DWORD value = 0;
  DWORD size = sizeof value;
  // The size goes in as 4 and comes back as the value's own length. A longer value fails the call
  // and a shorter one succeeds with a smaller size, which is why both status and size are tested.
  // The type is not asked for.
  const LONG status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && size == sizeof value ? std::to_string(value) : "-";
}

// The same contract as MachineDword, for a value in the printer's data: a missing value or one
// that is not exactly 4 bytes gives "-". The type is received but plays no part.
std::string PrinterDataDword(HANDLE printer, const char16_t* name) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value), sizeof value,
                      &needed) != ERROR_SUCCESS ||
      needed != sizeof value) {
    return "-";
  }
  return std::to_string(value);
}

// Makes every folder of a drive-qualified Windows path.
void MakeFolders(const std::u16string& path) {
  // The search starts at index 3 to step over the root, so "C:\a\b" makes "C:\a" and then
  // "C:\a\b". The last round has at == npos, where substr yields the whole path; the return must
  // come before the loop's step, since npos + 1 wraps to 0.
  for (size_t at = path.find(u'\\', 3);; at = path.find(u'\\', at + 1)) {
    const std::u16string part = path.substr(0, at);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      throw HostError("cannot make the folder " + Narrow(part) + ": " + ErrorText(GetLastError()));
    }
    if (at == std::u16string::npos) return;
  }
}

// Takes the value as text so that the "-" of an unreadable value, like any other number, simply
// gets no remark.
std::string StateMeaning(const std::string& value) {
  if (value == "1") return " (downloaded)";
  if (value == "2") return " (applied)";
  return "";
}

}  // namespace

// The script is read and parsed before the first folder or registry write, so a rejected script
// leaves the previous server and switches in place. Later steps throw as they fail and do not undo
// the earlier ones.
int RunRemoteServer(const std::vector<std::string>& words) {
  Arguments args(words, {"script"});
  if (!args.positional().empty()) throw HostError("remote-server takes no printer name");
  const std::string script_path = args.Option("script", "");
  if (script_path.empty()) throw HostError("remote-server needs --script FILE");
  std::string text;
  if (!standin::ReadWholeFile(script_path, text)) throw HostError("cannot read " + script_path);
  tqdx_remote::ServerScript server;
  std::string error;
  if (!tqdx_remote::ParseServerScript(text, &server, &error)) throw HostError(script_path + ": " + error);
  // Must precede WriteScriptedServer, which stores the server as it stands then.
  if (server.devmode_file) server.devmode = ReadDevmodeFile(*server.devmode_file);

  // The drive is joined with a backslash here, so it has the form "X:" without one of its own.
  const std::u16string drive = server.drive.value_or(tqdx_remote::kDefaultDrive);
  MakeFolders(drive + u"\\_tqdx");
  if (!tqdx_remote::WriteScriptedServer(server)) {
    throw HostError("cannot keep the server in the machine's registry");
  }
  // A fresh server: what the DLLs recorded of the last one goes.
  tqdx_remote::ClearServerRecords();
  // Remote configuration runs on a terminal server with its switches on.
  WriteMachineDword(kRemoteSwitchKey, kZxbidiSwitchValue, 1);
  WriteMachineDword(kRemoteSwitchKey, kNubrexSwitchValue, 1);
  WriteMachineDword(standin_config::KeyPath(u"QV00C150").c_str(), u"Answer", 1);

  std::string host_drive;
  standin::MapWindowsPath(drive, host_drive);
  std::printf("remote configuration server:\n");
  // From here on the server is only reported. The value_or defaults fill the printed text and do
  // not change what was stored above.
  std::printf("  type                %u\n", server.type.value_or(tqdx_remote::kDefaultType));
  std::printf("  printer             %s\n",
              server.printer ? Quoted(Narrow(*server.printer)).c_str() : "(the local printer's name)");
  // A script that gives only major version 6 prints "6.0 (build 19045, platform 2)". These
  // literals belong to this line alone.
  std::printf("  system              %u.%u (build %u, platform %u)\n", server.os_major.value_or(10),
              server.os_minor.value_or(0), server.os_build.value_or(19045), server.os_platform.value_or(2));
  std::printf("  drive               %s (%s); its files are what the server has\n", Narrow(drive).c_str(),
              host_drive.c_str());
  std::string names;
  // The first name brings the opening bracket and the next line adds the closing one, so two
  // values A and B print "2 values (A, B)" and none prints "0 values".
  for (const auto& [name, value] : server.data) names += (names.empty() ? " (" : ", ") + Narrow(name);
  std::printf("  printer data        %zu values%s\n", server.data.size(), names.empty() ? "" : (names + ")").c_str());
  if (server.devmode) {
    std::printf("  DEVMODE             %zu bytes", server.devmode->size());
    // The size the script names is separate from the byte count, so both are shown.
    if (server.devmode_size) std::printf(", named as %u", *server.devmode_size);
    std::printf("\n");
  } else {
    std::printf("  DEVMODE             none\n");
  }
  std::string answers;
  for (const auto& [name, value] : server.answers) {
    answers += (answers.empty() ? "" : ", ") + Narrow(name) + " " + std::to_string(value);
  }
  std::printf("  scripted answers    %s\n", answers.empty() ? "none" : answers.c_str());
  std::printf("  this machine        a terminal server, remote configuration on (%s, %s)\n",
              Narrow(kZxbidiSwitchValue).c_str(), Narrow(kNubrexSwitchValue).c_str());
  return 0;
}

// Gathers from three places: the machine's registry, the printer's data and the settings-ini copy.
// Whatever cannot be read shows as "-", so a printer without remote configuration still gets a
// full report.
void ShowRemoteConfigState(HANDLE printer) {
  const std::string connection = PrinterDataDword(printer, kNubrexConnectionValue);
  const std::string ini = PrinterDataDword(printer, kNubrexIniValue);
  WCHAR copy[MAX_PATH] = {};
  std::string flag = "-";
  if (BuildRemoteSettingsCopyPath(printer, copy, MAX_PATH)) {
    WCHAR value[16] = {};
    // The default "-" covers a missing file, section or key, matching what flag already holds when
    // no path could be built.
    GetPrivateProfileStringW(kNubrexSection, kNubrexFlagKey, u"-", value, 16, copy);
    flag = Narrow(value);
  }
  std::printf("Remote configuration\n");
  std::printf("  switches            %s %s, %s %s\n", Narrow(kZxbidiSwitchValue).c_str(),
              MachineDword(kRemoteSwitchKey, kZxbidiSwitchValue).c_str(), Narrow(kNubrexSwitchValue).c_str(),
              MachineDword(kRemoteSwitchKey, kNubrexSwitchValue).c_str());
  std::printf("  NubrexConnection    %s%s\n", connection.c_str(),
              connection == "1" ? " (the settings came from the server)" : "");
  std::printf("  NubrexIni           %s%s\n", ini.c_str(), StateMeaning(ini).c_str());
  std::printf("  NubrexFlg           %s%s", flag.c_str(), StateMeaning(flag).c_str());
  // The path is named only when a flag was really read from it.
  if (copy[0] != 0 && flag != "-") std::printf(" in %s", Narrow(copy).c_str());
  std::printf("\n");
}

}  // namespace tqdx::host

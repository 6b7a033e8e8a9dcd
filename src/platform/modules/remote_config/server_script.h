// The scripted configuration server of the remote-configuration stand-ins:
// a small text format, read into a ServerScript and written into the
// machine's registry where the stand-ins read it (remote_server.h). The
// host's "remote-server" command and the tests use it.
//
// One statement per line; "#" starts a comment; numbers are decimal or "0x"
// hexadecimal; texts are words or in double quotes (UTF-8, no quote inside).
//   type N                        what ZXGetServerType answers (17, 18, 19 ...)
//   printer "NAME"                the server printer's name
//   os MAJOR MINOR [build N] [platform N]
//                                 the server's system version
//   drive PATH                    the folder of the machine root that is the
//                                 server's system drive ("C:\RemoteServer")
//   data NAME dword N             a printer-data value of the server printer
//   data NAME binary HEX...       (REG_DWORD, REG_BINARY or REG_SZ)
//   data NAME text "TEXT"
//   devmode HEX...                the server printer's DEVMODE
//   devmode-file FILE             the same from a host file (read by the
//                                 program that writes the script)
//   devmode-size N                the size the server names for its DEVMODE
//   answer FUNCTION N             FUNCTION (one of the 15 ZX... names)
//                                 answers N at once
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace tqdx_remote {

struct ServerDataValue {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
};

struct ServerScript {
  std::optional<uint32_t> type;
  std::optional<std::u16string> printer;
  std::optional<uint32_t> os_major;
  std::optional<uint32_t> os_minor;
  std::optional<uint32_t> os_build;
  std::optional<uint32_t> os_platform;
  std::optional<std::u16string> drive;
  std::map<std::u16string, ServerDataValue> data;
  std::optional<std::vector<uint8_t>> devmode;
  // A host file to take the DEVMODE from; WriteScriptedServer does not read
  // it: the caller puts its bytes into `devmode`.
  std::optional<std::string> devmode_file;
  std::optional<uint32_t> devmode_size;
  std::map<std::u16string, uint32_t> answers;
};

// Reads the script; false with the line's number and what is wrong in
// `error` when a line is not understood.
bool ParseServerScript(std::string_view text, ServerScript* server, std::string* error);

// Replaces the server in the registry with the script's (the log stays);
// false when the registry refuses a write.
bool WriteScriptedServer(const ServerScript& server);
// Removes the server and what the stand-ins recorded; true also when there
// was none.
bool RemoveScriptedServer();
// Forgets what the stand-ins recorded of their calls.
void ClearServerRecords();

}  // namespace tqdx_remote

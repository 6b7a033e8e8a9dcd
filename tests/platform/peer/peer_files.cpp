// Peer actions for the file tests: a second process that opens a file of
// the machine root, holds it with a share mode, or dies holding it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "peer.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"

namespace {

using tqdx::peer::Touch;
using tqdx::peer::WaitForFile;
using tqdx::peer::Wide;

DWORD Number(const std::string& text) { return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 0)); }

// files-open <path> <access> <share>: opens an existing file; exits 0 when
// it opened, 32 on a sharing violation, 1 on any other failure.
int OpenOnce(const std::vector<std::string>& args) {
  if (args.size() != 3) return 100;
  const std::u16string path = Wide(args[0]);
  HANDLE file = CreateFileW(path.c_str(), Number(args[1]), Number(args[2]), nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? 32 : 1;
  CloseHandle(file);
  return 0;
}

// files-hold <path> <folder>: opens the file for reading and writing with
// share mode 0, creates <folder>/held, waits for <folder>/go, closes.
int Hold(const std::vector<std::string>& args) {
  if (args.size() != 2) return 100;
  const std::u16string path = Wide(args[0]);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 101;
  Touch(args[1] + "/held");
  if (!WaitForFile(args[1] + "/go", 30)) return 102;
  CloseHandle(file);
  return 0;
}

// files-hold-and-die <path>: opens the file with share mode 0 and kills
// itself without closing, as a crashing process would.
int HoldAndDie(const std::vector<std::string>& args) {
  if (args.size() != 1) return 100;
  const std::u16string path = Wide(args[0]);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 101;
  raise(SIGKILL);
  return 102;
}

bool registered_open = tqdx::peer::RegisterAction("files-open", OpenOnce);
bool registered_hold = tqdx::peer::RegisterAction("files-hold", Hold);
bool registered_die = tqdx::peer::RegisterAction("files-hold-and-die", HoldAndDie);

}  // namespace

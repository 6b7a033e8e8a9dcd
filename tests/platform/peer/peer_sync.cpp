// Peer actions for the named-mutex tests: a second process that probes,
// holds, shares or abandons a mutex of the machine root.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "peer.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/sync.h"
#include "platform/security/security.h"

namespace {

using tqdx::peer::Touch;
using tqdx::peer::WaitForFile;
using tqdx::peer::Wide;

// mutex-probe <name>: exit code bit 2 = CreateMutexW found the name open
// elsewhere, bit 1 = OpenMutexW found it after that handle was closed.
int Probe(const std::vector<std::string>& args) {
  if (args.size() != 1) return 100;
  const std::u16string name = Wide(args[0]);
  int result = 0;
  HANDLE created = CreateMutexW(nullptr, FALSE, name.c_str());
  if (created == nullptr) return 101;
  if (GetLastError() == ERROR_ALREADY_EXISTS) result |= 2;
  CloseHandle(created);
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (opened != nullptr) {
    result |= 1;
    CloseHandle(opened);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return 102;
  }
  return result;
}

// mutex-hold <name> <folder>: takes the mutex, creates <folder>/held, waits
// for <folder>/go, holds on ~300 ms, creates <folder>/released and releases.
int Hold(const std::vector<std::string>& args) {
  if (args.size() != 2) return 100;
  const std::u16string name = Wide(args[0]);
  const std::string& folder = args[1];
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return 101;
  if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 102;
  Touch(folder + "/held");
  if (!WaitForFile(folder + "/go", 30)) return 103;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Touch(folder + "/released");
  if (!ReleaseMutex(mutex)) return 104;
  CloseHandle(mutex);
  return 0;
}

// mutex-count <name> <counter file> <n>: n read-modify-writes of the
// decimal counter in the file, each under the mutex.
int Count(const std::vector<std::string>& args) {
  if (args.size() != 3) return 100;
  const std::u16string name = Wide(args[0]);
  const int n = std::atoi(args[2].c_str());
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return 101;
  for (int i = 0; i < n; ++i) {
    if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 102;
    long value = 0;
    std::ifstream(args[1]) >> value;
    std::this_thread::yield();
    std::ofstream(args[1], std::ios::trunc) << value + 1;
    if (!ReleaseMutex(mutex)) return 103;
  }
  CloseHandle(mutex);
  return 0;
}

// mutex-abandon <name>: takes the mutex and ends the process without
// releasing it or running any exit code.
int Abandon(const std::vector<std::string>& args) {
  if (args.size() != 1) return 100;
  const std::u16string name = Wide(args[0]);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return 101;
  if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 102;
  _exit(0);
}

// mutex-dacl <name>: opens the existing mutex and reads its DACL: exit 0
// for a null DACL (everyone has access), 1 for a DACL with entries, 2 for
// no DACL.
int Dacl(const std::vector<std::string>& args) {
  if (args.size() != 1) return 100;
  const std::u16string name = Wide(args[0]);
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (mutex == nullptr) return 101;
  alignas(8) uint8_t buffer[512] = {};
  DWORD needed = 0;
  const BOOL read = GetKernelObjectSecurity(mutex, DACL_SECURITY_INFORMATION, buffer, sizeof buffer, &needed);
  CloseHandle(mutex);
  if (!read) return 102;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(buffer, &present, &dacl, &defaulted)) return 103;
  if (!present) return 2;
  return dacl == nullptr ? 0 : 1;
}

[[maybe_unused]] bool registered = tqdx::peer::RegisterAction("mutex-probe", Probe) &&
                                   tqdx::peer::RegisterAction("mutex-dacl", Dacl) &&
                                   tqdx::peer::RegisterAction("mutex-hold", Hold) &&
                                   tqdx::peer::RegisterAction("mutex-count", Count) &&
                                   tqdx::peer::RegisterAction("mutex-abandon", Abandon);

}  // namespace

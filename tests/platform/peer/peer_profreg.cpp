// Peer actions for the profile-string and registry tests: a second process
// that writes ini keys or registry values, or checks a value it should see.

#include <cstdlib>
#include <string>
#include <vector>

#include "peer.h"
#include "platform/base/text.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"

namespace {

using tqdx::peer::Touch;
using tqdx::peer::WaitForFile;
using tqdx::peer::Wide;

// profile-write-keys <file> <section> <key prefix> <count>: writes
// <prefix><i> = <i> for i in [0, count), reading each key back after writing
// it (3 when it reads otherwise).
int ProfileWriteKeys(const std::vector<std::string>& args) {
  if (args.size() != 4) return 2;
  const std::u16string file = Wide(args[0]);
  const std::u16string section = Wide(args[1]);
  const int count = std::atoi(args[3].c_str());
  for (int i = 0; i < count; ++i) {
    std::u16string key = Wide(args[2] + std::to_string(i));
    std::u16string value = Wide(std::to_string(i));
    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str())) return 1;
    if (GetPrivateProfileIntW(section.c_str(), key.c_str(), -1, file.c_str()) != static_cast<UINT>(i)) return 3;
  }
  return 0;
}

// registry-set-dwords <HKLM sub key> <value prefix> <count>: sets
// <prefix><i> = i (REG_DWORD) for i in [0, count).
int RegistrySetDwords(const std::vector<std::string>& args) {
  if (args.size() != 3) return 2;
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, Wide(args[0]).c_str(), &key) != ERROR_SUCCESS) return 1;
  const int count = std::atoi(args[2].c_str());
  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) {
    const DWORD value = static_cast<DWORD>(i);
    std::u16string name = Wide(args[1] + std::to_string(i));
    if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
        ERROR_SUCCESS) {
      result = 1;
    }
  }
  RegCloseKey(key);
  return result;
}

// registry-expect-sz <HKLM sub key> <value name> <text>: 0 when the value is
// that REG_SZ text, 3 when the key or value is missing, 4 when it differs.
int RegistryExpectSz(const std::vector<std::string>& args) {
  if (args.size() != 3) return 2;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(args[0]).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 3;
  WCHAR buffer[256] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  LONG status =
      RegQueryValueExW(key, Wide(args[1]).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return 3;
  return type == REG_SZ && std::u16string(buffer) == Wide(args[2]) ? 0 : 4;
}

bool registered = tqdx::peer::RegisterAction("profile-write-keys", ProfileWriteKeys) &&
                  tqdx::peer::RegisterAction("registry-set-dwords", RegistrySetDwords) &&
                  tqdx::peer::RegisterAction("registry-expect-sz", RegistryExpectSz);

}  // namespace

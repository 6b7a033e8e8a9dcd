// The output library stand-in ("tqdxres.DLL" of the driver directory) and
// the output-filter plug-in stand-in that can sit in front of it.
//
// The output library takes a job's bytes from the graphics DLL through its
// DrvSpl* exports and writes them, exactly as given, to the job file
// "<folder>\job<job id>.prn" of the machine, and one line per call it
// receives to "<folder>\job<job id>.log". The folder is the REG_SZ value
// "OutputFolder" of HKLM "SOFTWARE\TQDX StandIn\tqdxres" (created with its
// parents when missing), by default "C:\TQDXJobs". A later job with the same
// id replaces both files. The REG_DWORD value "WriteLimit" of the same key,
// when present, is the number of bytes a job accepts: a write that goes
// beyond it writes what fits and reports that many bytes, a write with no
// room left fails with ERROR_DISK_FULL, so a short write can be provoked.
//
// The filter plug-in is reached through ITQDXGetInterface (version 256),
// which gives its FilterInterface table. Its open slot receives the names of
// the chain: the filter plug-ins' install paths in order, then the output
// library's path, then a null entry. It finds itself in the list and
// passes every call, bytes unchanged, on to the next name: a filter through
// that filter's own table, the output library through its DrvSpl* exports.
// It writes one line per slot call to "<folder>\job<job id>.filter.log".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/kernel/files.h"  // ERROR_DISK_FULL
#include "platform/modules/standin_config.h"

namespace tqdx_output {

inline constexpr char16_t kModuleName[] = u"tqdxres";  // settings key below "SOFTWARE\TQDX StandIn"
inline constexpr char16_t kFolderValue[] = u"OutputFolder";
inline constexpr char16_t kWriteLimitValue[] = u"WriteLimit";
inline constexpr char16_t kDefaultFolder[] = u"C:\\TQDXJobs";

inline std::u16string JobFileName(DWORD job_id, const char16_t* suffix) {
  std::string digits = std::to_string(job_id);
  return u"job" + std::u16string(digits.begin(), digits.end()) + suffix;
}

// The job id of a job file's name "job<id>.prn" (letters in any case, as
// the machine's paths match them); 0 for any other name.
inline DWORD JobIdOfFileName(std::string_view name) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto same = [&](std::string_view part, std::string_view want) {
    if (part.size() != want.size()) return false;
    for (size_t i = 0; i < part.size(); ++i) {
      if (lower(part[i]) != want[i]) return false;
    }
    return true;
  };
  if (name.size() < 8 || !same(name.substr(0, 3), "job") || !same(name.substr(name.size() - 4), ".prn")) return 0;
  const std::string_view digits = name.substr(3, name.size() - 7);
  // The library writes ids without leading zeros: "job07.prn" is another file.
  if (digits.size() > 10 || digits[0] == '0') return 0;
  uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  return id > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(id);
}

// The output folder's Windows path from the settings (trailing separators
// dropped), else the default; the folder is not created.
inline std::u16string ConfiguredOutputFolder() {
  std::u16string folder;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, standin_config::KeyPath(kModuleName).c_str(), 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    std::vector<char16_t> buffer(MAX_PATH + 1, u'\0');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(char16_t));
    if (RegQueryValueExW(key, kFolderValue, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      folder = buffer.data();
    }
    RegCloseKey(key);
  }
  if (folder.empty()) folder = kDefaultFolder;
  while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  return folder;
}

}  // namespace tqdx_output

extern "C" {

// The output library's exports.
using PFN_DrvSplStartDoc = HANDLE (*)(HANDLE printer, DWORD job_id);  // also DrvSplStartDocEx
using PFN_DrvSplWritePrinter = BOOL (*)(HANDLE channel, LPVOID bytes, DWORD length, LPDWORD written);
using PFN_DrvSplChannelCall = BOOL (*)(HANDLE channel);  // StartPage, EndPage, EndDoc, Close

// The filter plug-in's table: a 32-bit word (the interface version, 256)
// and seven function pointers, packed on 4-byte boundaries.
constexpr DWORD kFilterInterfaceVersion = 256;

#pragma pack(push, 4)
struct FilterInterface {
  DWORD version;
  BOOL (*open)(HANDLE* channel, char** names);
  BOOL (*close)(HANDLE channel);
  BOOL (*start_document)(HANDLE channel, HANDLE printer, DWORD job_id);
  BOOL (*end_document)(HANDLE channel);
  BOOL (*start_page)(HANDLE channel);
  BOOL (*end_page)(HANDLE channel);
  BOOL (*write)(HANDLE channel, const void* bytes, DWORD length, DWORD* written);
};
#pragma pack(pop)
static_assert(sizeof(FilterInterface) == 60);
static_assert(offsetof(FilterInterface, open) == 4);
static_assert(offsetof(FilterInterface, write) == 52);

using PFN_ITQDXGetInterface = BOOL (*)(DWORD version, FilterInterface** table);
using PFN_ITQDXDisposeInterface = BOOL (*)(FilterInterface* table);

}  // extern "C"

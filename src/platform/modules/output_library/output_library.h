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
#include <string>

#include "platform/base/types.h"
#include "platform/kernel/files.h"  // ERROR_DISK_FULL

namespace tqdx_output {

inline constexpr char16_t kModuleName[] = u"tqdxres";  // settings key below "SOFTWARE\TQDX StandIn"
inline constexpr char16_t kFolderValue[] = u"OutputFolder";
inline constexpr char16_t kWriteLimitValue[] = u"WriteLimit";
inline constexpr char16_t kDefaultFolder[] = u"C:\\TQDXJobs";

inline std::u16string JobFileName(DWORD job_id, const char16_t* suffix) {
  std::string digits = std::to_string(job_id);
  return u"job" + std::u16string(digits.begin(), digits.end()) + suffix;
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

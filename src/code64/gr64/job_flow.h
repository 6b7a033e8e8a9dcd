// Documents and pages: what the graphics DLL does between DrvStartDoc and
// DrvEndDoc. It binds the output channel, reloads the job's settings, and
// frames everything it produces into the job stream, each block an 8-byte
// header {tag, three zero bytes, 32-bit little-endian payload length} and
// its payload:
//
//   first page of a document (and the first page after a reset that
//   carried the document): 243 job-start text, 243 job-name line (first
//   page only, when the job has a name), 247 settings record (when the
//   settings ask for it);
//   every page: 244 page-start text, 240 empty marker, 245 page records
//   (opcode 96 first, 97 last), 241 page-end text.
//
// In a merged job (bit 0 of tdmJobclasp) the first page writes no 244, 240,
// records or 241. Nothing is written at the end of the document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/gr64/header_composer.h"
#include "platform/gdi/ddi_types.h"

struct Pdev;

inline constexpr uint8_t kTagJobStart = 243;
inline constexpr uint8_t kTagSettingsRecord = 247;
inline constexpr uint8_t kTagPageStart = 244;
inline constexpr uint8_t kTagMarker = 240;
inline constexpr uint8_t kTagPageEnd = 241;

// The job-name line: "@PJL SET JOBNAME = \"", at most 232 name bytes, then
// a double quote, CR and LF: never more than 255 bytes.
inline constexpr char kJobNamePrefix[] = "@PJL SET JOBNAME = \"";
inline constexpr size_t kJobNamePrefixBytes = sizeof(kJobNamePrefix) - 1;
inline constexpr char kJobNameSuffix[] = "\"\r\n";
inline constexpr size_t kJobNameSuffixBytes = sizeof(kJobNameSuffix) - 1;
inline constexpr size_t kJobNameLineLimit = 255;
inline constexpr size_t kJobNameLimit = 252 - kJobNamePrefixBytes;
static_assert(kJobNamePrefixBytes == 20 && kJobNameLimit == 232);
static_assert(kJobNamePrefixBytes + kJobNameLimit + kJobNameSuffixBytes == kJobNameLineLimit);
// The characters of a document name that are converted for the job name;
// more could never reach the line.
inline constexpr size_t kJobNameSourceChars = 1024;

// The settings record carries at least the DEVMODE that leaves the driver.
inline constexpr uint32_t kSettingsRecordMinimum = 1236;

// The job-name line of a job name (device bytes) into `line`, which holds
// kJobNameLineLimit bytes; answers the line's length.
size_t BuildJobNameLine(const uint8_t* name, size_t length, uint8_t* line);

// One header block whose text the composer makes: measured, framed in a
// pool block of the measured length + 12 bytes and written. False when the
// composer fails, memory runs out or the write fails.
bool WriteHeaderBlock(Pdev* pdev, uint8_t tag, HeaderComposer composer);

// Reloads the job's settings into the device's context at a document
// start: printer data, the bidirectional data, the settings copy merged
// with `flags`, the per-document fix-ups, and the job identity. The job's
// identity strings survive the reload. 1.
int32_t ReloadJobSettings(Pdev* pdev, uint32_t flags);

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL DrvStartPage(SURFOBJ* pso);
BOOL DrvSendPage(SURFOBJ* pso);
BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);

// Checker of a print-job stream as the graphics DLL writes it: framed blocks
// {tag, three zero bytes, 32-bit little-endian payload length, payload}, in
// the order of a job (job-start text 243, job-name line 243, settings record
// 247, then per page 244 page-start text, 240 empty marker, 245 page records,
// 241 page-end text; a new 243 header after a reset or for the next
// document), with every page's records decoded and checked. In job-merge mode
// the first page of a document leaves no blocks and pass-through bytes
// (escape 19) may stand, unframed, between blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tqdx::jobcheck {

inline constexpr uint8_t kTagJobStart = 243;   // job-start text; a second one is the job-name line
inline constexpr uint8_t kTagSettings = 247;   // the settings record (public and private DEVMODE)
inline constexpr uint8_t kTagPageStart = 244;  // page-start text
inline constexpr uint8_t kTagMarker = 240;     // empty marker right after 244
inline constexpr uint8_t kTagRecords = 245;    // page records
inline constexpr uint8_t kTagPageEnd = 241;    // page-end text
inline constexpr size_t kBlockHeaderSize = 8;

struct JobCheckOptions {
  // The job-merge mode of the job: unframed pass-through bytes are allowed
  // between blocks and a document's first page writes no page blocks.
  bool job_merge = false;
  // Checking stops after this many errors.
  size_t max_errors = 1000;
};

struct JobCheckError {
  uint64_t offset = 0;  // byte offset in the stream
  std::string reason;
};

struct JobCheckSummary {
  uint32_t documents = 0;  // job headers: a 243 job-start text begins each (a reset repeats it)
  uint32_t pages = 0;      // pages framed by a 244 block
  uint64_t blocks = 0;
  std::array<uint64_t, 256> blocks_by_tag{};
  uint64_t records = 0;
  std::array<uint64_t, 256> records_by_opcode{};
  uint64_t unframed_bytes = 0;  // job-merge pass-through bytes
  uint32_t unframed_runs = 0;
};

struct JobCheckResult {
  std::vector<JobCheckError> errors;
  bool errors_truncated = false;  // more errors than max_errors were found
  JobCheckSummary summary;
  bool valid() const { return errors.empty(); }
};

JobCheckResult CheckJobStream(std::span<const uint8_t> stream, const JobCheckOptions& options);

// The stream in readable form: one line per block, text payloads quoted,
// one line per page record, the errors where they occur, then the summary.
std::string DumpJobStream(std::span<const uint8_t> stream, const JobCheckOptions& options);

// The bytes of a job file, read whole; none when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadJobFile(const std::string& path);

// "offset N: reason"
std::string FormatJobCheckError(const JobCheckError& error);
// "D document(s), P page(s), B block(s) [job start 2, ...], R record(s)
// [image 1, path 11, glyph string 6, ...]": the blocks and the records
// counted by kind, by name (a tag or opcode without one by its number).
std::string FormatJobCheckSummary(const JobCheckSummary& summary);

}  // namespace tqdx::jobcheck

#include "jobcheck/job_checker.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "jobcheck/record_decoder.h"

namespace tqdx::jobcheck {
namespace {

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (needed > 0) {
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  return text;
}

using ull = unsigned long long;

// The job-name line: prefix, at most 232 name bytes, closing quote, CR, LF.
constexpr std::string_view kJobNamePrefix = "@PJL SET JOBNAME = \"";
static_assert(kJobNamePrefix.size() == 20);
constexpr std::string_view kJobNameSuffix = "\"\r\n";
constexpr size_t kJobNameLimit = 232;
constexpr size_t kJobNameLineLimit = 255;

// Settings record: the public DEVMODE (dmSize at byte 68, dmDriverExtra at
// 70) and the private part with its signature at byte 220; at least the
// 1236 bytes of the outward DEVMODE.
constexpr size_t kDmSizeOffset = 68;
constexpr size_t kDmDriverExtraOffset = 70;
constexpr size_t kSignatureOffset = 220;
constexpr size_t kSettingsRecordMinimum = 1236;

// How much of a text payload the dump shows.
constexpr size_t kDumpTextLimit = 16384;

bool IsKnownTag(uint8_t tag) {
  return tag == kTagJobStart || tag == kTagSettings || tag == kTagPageStart || tag == kTagMarker ||
         tag == kTagRecords || tag == kTagPageEnd;
}

std::string Escape(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += Format("\\x%02X", c);
    }
  }
  return text;
}

// A text payload as indented lines, broken after each LF.
std::string TextLines(std::span<const uint8_t> text) {
  std::string lines;
  const size_t shown = std::min(text.size(), kDumpTextLimit);
  size_t start = 0;
  while (start < shown) {
    size_t end = start;
    while (end < shown && text[end] != '\n') ++end;
    if (end < shown) ++end;
    lines += "\n    | " + Escape(text.subspan(start, end - start));
    start = end;
  }
  if (shown < text.size()) lines += Format("\n    | ... (%zu more bytes)", text.size() - shown);
  return lines;
}

enum class State {
  kStreamStart,      // nothing yet
  kAfterJobStart,    // 243 job-start text
  kAfterJobName,     // 243 job-name line
  kAfterSettings,    // 247 settings record
  kMergedFirstPage,  // job merge: pass-through bytes of a first page that writes no blocks
  kAfterPageStart,   // 244, the 240 marker must follow
  kInPage,           // records until 241
  kBetweenPages,     // after 241
};

class JobStreamChecker {
 public:
  JobStreamChecker(std::span<const uint8_t> stream, const JobCheckOptions& options, bool dump)
      : stream_(stream), options_(options), dump_(dump) {}

  JobCheckResult Run() {
    const size_t n = stream_.size();
    size_t pos = 0;
    while (pos < n && !stopped_) {
      const size_t left = n - pos;
      if (options_.job_merge && !WellFormedAt(pos)) {
        if (state_ == State::kAfterPageStart) {
          MissingMarker(pos);
          state_ = State::kInPage;
        }
        const size_t next = NextWellFormed(pos + 1);
        Unframed(pos, next);
        pos = next;
        continue;
      }
      if (left < kBlockHeaderSize) {
        Error(pos, Format("truncated block header: %zu byte(s) left", left));
        break;
      }
      const uint8_t tag = stream_[pos];
      const uint32_t length = LoadU32(stream_.data() + pos + 4);
      if (length > left - kBlockHeaderSize) {
        Error(pos, Format("block %u: payload length %u runs past the end of the stream (%zu bytes follow the header)",
                          tag, length, left - kBlockHeaderSize));
        break;
      }
      if (stream_[pos + 1] != 0 || stream_[pos + 2] != 0 || stream_[pos + 3] != 0) {
        Error(pos, Format("block %u: header bytes 1-3 are not zero", tag));
      }
      const auto payload = stream_.subspan(pos + kBlockHeaderSize, length);
      if (!IsKnownTag(tag)) {
        ++result_.summary.blocks;
        ++result_.summary.blocks_by_tag[tag];
        Line(pos, Format("block %u (unknown), %u bytes", tag, length));
        Error(pos, Format("unknown block tag %u (0x%02X)", tag, tag));
      } else {
        HandleBlock(pos, tag, payload);
      }
      pos += kBlockHeaderSize + length;
    }
    Finish(n);
    std::stable_sort(result_.errors.begin(), result_.errors.end(),
                     [](const JobCheckError& a, const JobCheckError& b) { return a.offset < b.offset; });
    return std::move(result_);
  }

  std::string TakeDump(const JobCheckResult& result) {
    // By offset; at one offset the description comes before its errors.
    std::stable_sort(lines_.begin(), lines_.end(), [](const auto& a, const auto& b) {
      const bool a_error = a.second.starts_with("ERROR ");
      const bool b_error = b.second.starts_with("ERROR ");
      return a.first != b.first ? a.first < b.first : (!a_error && b_error);
    });
    std::string text;
    for (const auto& [offset, line] : lines_) text += Format("offset %llu: ", static_cast<ull>(offset)) + line + "\n";
    text += FormatJobCheckSummary(result.summary) + "\n";
    if (result.valid()) {
      text += "valid\n";
    } else {
      text += Format("%zu error(s)%s:\n", result.errors.size(), result.errors_truncated ? " (checking stopped)" : "");
      for (const auto& error : result.errors) text += FormatJobCheckError(error) + "\n";
    }
    return text;
  }

 private:
  void Error(uint64_t offset, std::string reason) {
    if (stopped_) return;
    if (result_.errors.size() >= options_.max_errors) {
      result_.errors_truncated = true;
      stopped_ = true;
      return;
    }
    if (dump_) Line(offset, "ERROR " + reason);
    result_.errors.push_back({offset, std::move(reason)});
  }

  void Line(uint64_t offset, std::string text) {
    if (dump_) lines_.emplace_back(offset, std::move(text));
  }

  // A header whose tag is known, whose bytes 1-3 are zero and whose payload
  // lies inside the stream: what job-merge mode takes for a block.
  bool WellFormedAt(size_t pos) const {
    if (stream_.size() - pos < kBlockHeaderSize) return false;
    const uint8_t* p = stream_.data() + pos;
    return IsKnownTag(p[0]) && p[1] == 0 && p[2] == 0 && p[3] == 0 &&
           LoadU32(p + 4) <= stream_.size() - pos - kBlockHeaderSize;
  }

  size_t NextWellFormed(size_t from) const {
    for (size_t pos = from; pos + kBlockHeaderSize <= stream_.size(); ++pos) {
      if (WellFormedAt(pos)) return pos;
    }
    return stream_.size();
  }

  void Unframed(size_t from, size_t to) {
    ++result_.summary.unframed_runs;
    result_.summary.unframed_bytes += to - from;
    switch (state_) {
      case State::kAfterJobStart:
      case State::kAfterJobName:
      case State::kAfterSettings: state_ = State::kMergedFirstPage; break;
      default: break;
    }
    if (dump_) {
      const auto bytes = stream_.subspan(from, std::min<size_t>(to - from, 64));
      Line(from, Format("%zu unframed pass-through byte(s): ", to - from) + Escape(bytes) +
                     (to - from > bytes.size() ? "..." : ""));
    }
  }

  void MissingMarker(uint64_t offset) {
    Error(offset, Format("the page-start block at offset %llu is not followed by an empty marker block (240)",
                         static_cast<ull>(page_start_)));
  }

  // Composed texts go out without a terminating zero.
  void CheckText(size_t offset, std::span<const uint8_t> payload, const char* what) {
    const auto zero = std::find(payload.begin(), payload.end(), uint8_t{0});
    if (zero != payload.end()) {
      const size_t at = static_cast<size_t>(zero - payload.begin());
      Error(offset + kBlockHeaderSize + at, Format("the %s holds a zero byte at payload byte %zu", what, at));
    }
  }

  void HandleBlock(size_t offset, uint8_t tag, std::span<const uint8_t> payload) {
    ++result_.summary.blocks;
    ++result_.summary.blocks_by_tag[tag];
    if (state_ == State::kAfterPageStart && tag != kTagMarker) {
      MissingMarker(offset);
      state_ = State::kInPage;
    }
    switch (tag) {
      case kTagJobStart: OnJobStart(offset, payload); break;
      case kTagSettings: OnSettings(offset, payload); break;
      case kTagPageStart: OnPageStart(offset, payload); break;
      case kTagMarker:
        Line(offset, "block 240 empty marker" + (payload.empty() ? std::string() : Format(", %zu bytes", payload.size())));
        if (state_ != State::kAfterPageStart) {
          Error(offset, "empty marker block (240) not right after a page-start block (244)");
        } else {
          if (!payload.empty()) Error(offset, Format("the marker block (240) carries %zu bytes; it is empty", payload.size()));
          state_ = State::kInPage;
        }
        break;
      case kTagRecords:
        Line(offset, Format("block 245 page records, %zu bytes", payload.size()));
        if (state_ != State::kInPage) {
          Error(offset, "page-record block (245) outside a page");
        } else if (!payload.empty()) {
          segments_.push_back({page_bytes_.size(), offset + kBlockHeaderSize});
          page_bytes_.insert(page_bytes_.end(), payload.begin(), payload.end());
        }
        break;
      case kTagPageEnd:
        Line(offset, Format("block 241 page-end text, %zu bytes", payload.size()) + TextLines(payload));
        CheckText(offset, payload, "page-end text");
        if (state_ != State::kInPage) {
          Error(offset, "page-end block (241) outside a page");
        } else {
          ClosePage(offset);
          state_ = State::kBetweenPages;
        }
        break;
      default: break;
    }
  }

  void OnJobStart(size_t offset, std::span<const uint8_t> payload) {
    const bool merge = options_.job_merge;
    const bool name_line = payload.size() >= kJobNamePrefix.size() &&
                           std::memcmp(payload.data(), kJobNamePrefix.data(), kJobNamePrefix.size()) == 0;
    switch (state_) {
      case State::kAfterJobStart:
        if (name_line) {
          OnJobName(offset, payload);
          return;
        }
        if (!merge) {
          Error(offset, "a second 243 block right after the job-start text is not a job-name line (\"" +
                            std::string(kJobNamePrefix) + "...\")");
        }
        break;
      case State::kAfterJobName:
      case State::kAfterSettings:
        if (!merge) {
          Error(offset, Format("the job header at offset %llu is not followed by a page", static_cast<ull>(header_start_)));
        }
        break;
      case State::kAfterPageStart:
      case State::kInPage:
        Error(offset, Format("job-start block (243) inside the page that starts at offset %llu: the page has no "
                             "page-end block (241)",
                             static_cast<ull>(page_start_)));
        ClosePage(offset);
        break;
      default: break;
    }
    ++result_.summary.documents;
    header_start_ = offset;
    state_ = State::kAfterJobStart;
    Line(offset, Format("block 243 job-start text, %zu bytes", payload.size()) + TextLines(payload));
    CheckText(offset, payload, "job-start text");
  }

  void OnJobName(size_t offset, std::span<const uint8_t> payload) {
    state_ = State::kAfterJobName;
    const size_t size = payload.size();
    const size_t body = kJobNamePrefix.size();
    const bool closed = size >= body + kJobNameSuffix.size() &&
                        std::memcmp(payload.data() + size - kJobNameSuffix.size(), kJobNameSuffix.data(),
                                    kJobNameSuffix.size()) == 0;
    const auto name = closed ? payload.subspan(body, size - body - kJobNameSuffix.size()) : payload.subspan(body);
    Line(offset, Format("block 243 job-name line, %zu bytes: \"", size) + Escape(name) + "\"");
    if (!closed) {
      Error(offset, "the job-name line does not end with a double quote, CR and LF");
      return;
    }
    if (size > kJobNameLineLimit) Error(offset, Format("the job-name line has %zu bytes, at most %zu", size, kJobNameLineLimit));
    if (name.size() > kJobNameLimit) {
      Error(offset, Format("the job name has %zu bytes, at most %zu", name.size(), kJobNameLimit));
    }
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '"') {
        Error(offset + kBlockHeaderSize + body + i, "a double quote inside the job name (it is sent as an apostrophe)");
        break;
      }
    }
  }

  void OnSettings(size_t offset, std::span<const uint8_t> payload) {
    std::string text = Format("block 247 settings record, %zu bytes", payload.size());
    if (state_ != State::kAfterJobStart && state_ != State::kAfterJobName) {
      Line(offset, text);
      Error(offset, "settings record (247) outside a job header: it follows the job-start text or the job-name line");
      return;
    }
    state_ = State::kAfterSettings;
    if (payload.size() < kDmDriverExtraOffset + 2) {
      Line(offset, text);
      Error(offset, Format("the settings record of %zu bytes is shorter than the public DEVMODE header", payload.size()));
      return;
    }
    const uint16_t dm_size = LoadU16(payload.data() + kDmSizeOffset);
    const uint16_t dm_extra = LoadU16(payload.data() + kDmDriverExtraOffset);
    std::string device;
    for (size_t i = 0; i + 1 < 64 && LoadU16(payload.data() + i) != 0; i += 2) {
      const uint16_t c = LoadU16(payload.data() + i);
      device += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    Line(offset, text + Format(": \"%s\", dmSize %u, dmDriverExtra %u", device.c_str(), dm_size, dm_extra));
    const size_t expected = std::max<size_t>(size_t{dm_size} + dm_extra, kSettingsRecordMinimum);
    if (payload.size() != expected) {
      Error(offset, Format("the settings record has %zu bytes; dmSize %u + dmDriverExtra %u call for %zu",
                           payload.size(), dm_size, dm_extra, expected));
    }
    if (payload.size() >= kSignatureOffset + 4 && std::memcmp(payload.data() + kSignatureOffset, "TQDX", 4) != 0) {
      Error(offset + kBlockHeaderSize + kSignatureOffset, "the settings record lacks the signature \"TQDX\" at byte 220");
    }
  }

  void OnPageStart(size_t offset, std::span<const uint8_t> payload) {
    switch (state_) {
      case State::kStreamStart:
        Error(offset, "page-start block (244) before any job-start block (243)");
        break;
      case State::kInPage:
        Error(offset, Format("page-start block (244) inside the page that starts at offset %llu: the page has no "
                             "page-end block (241)",
                             static_cast<ull>(page_start_)));
        ClosePage(offset);
        break;
      default: break;
    }
    ++result_.summary.pages;
    page_start_ = offset;
    state_ = State::kAfterPageStart;
    Line(offset, Format("block 244 page-start text, %zu bytes", payload.size()) + TextLines(payload));
    CheckText(offset, payload, "page-start text");
  }

  // Stream offset of a byte of the page's records; the end maps to the
  // block that closed the page.
  uint64_t MapOffset(size_t page_offset, uint64_t end) const {
    if (page_offset >= page_bytes_.size() || segments_.empty()) return end;
    auto it = std::upper_bound(segments_.begin(), segments_.end(), page_offset,
                               [](size_t value, const Segment& s) { return value < s.page_offset; });
    --it;
    return it->stream_offset + (page_offset - it->page_offset);
  }

  void ClosePage(uint64_t end) {
    PageDecodeResult decoded = DecodePageRecords(page_bytes_, dump_);
    for (const DecodedRecord& record : decoded.records) {
      ++result_.summary.records;
      ++result_.summary.records_by_opcode[record.opcode];
      if (dump_) {
        Line(MapOffset(record.offset, end), Format("  record %u %s, %zu bytes", record.opcode,
                                                   RecordName(record.opcode), record.length) +
                                                (record.description.empty() ? "" : ": " + record.description));
      }
    }
    for (RecordIssue& issue : decoded.issues) Error(MapOffset(issue.offset, end), std::move(issue.reason));
    page_bytes_.clear();
    segments_.clear();
  }

  void Finish(size_t end) {
    switch (state_) {
      case State::kAfterPageStart:
        MissingMarker(end);
        [[fallthrough]];
      case State::kInPage:
        Error(end, Format("the stream ends inside the page that starts at offset %llu: no page-end block (241)",
                          static_cast<ull>(page_start_)));
        ClosePage(end);
        break;
      case State::kAfterJobStart:
      case State::kAfterJobName:
      case State::kAfterSettings:
        if (!options_.job_merge) {
          Error(end, Format("the job header at offset %llu is not followed by a page", static_cast<ull>(header_start_)));
        }
        break;
      default: break;
    }
  }

  struct Segment {
    size_t page_offset;
    uint64_t stream_offset;
  };

  std::span<const uint8_t> stream_;
  JobCheckOptions options_;
  bool dump_;
  bool stopped_ = false;
  State state_ = State::kStreamStart;
  uint64_t header_start_ = 0;
  uint64_t page_start_ = 0;
  std::vector<uint8_t> page_bytes_;
  std::vector<Segment> segments_;
  JobCheckResult result_;
  std::vector<std::pair<uint64_t, std::string>> lines_;
};

}  // namespace

JobCheckResult CheckJobStream(std::span<const uint8_t> stream, const JobCheckOptions& options) {
  return JobStreamChecker(stream, options, false).Run();
}

std::string DumpJobStream(std::span<const uint8_t> stream, const JobCheckOptions& options) {
  JobStreamChecker checker(stream, options, true);
  JobCheckResult result = checker.Run();
  return checker.TakeDump(result);
}

std::string FormatJobCheckError(const JobCheckError& error) {
  return Format("offset %llu: %s", static_cast<ull>(error.offset), error.reason.c_str());
}

std::optional<std::vector<uint8_t>> ReadJobFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // One read of the whole file: a job of raster pages is tens of megabytes,
  // which a copy character by character grows and moves many times.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) return std::nullopt;
  file.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

std::string FormatJobCheckSummary(const JobCheckSummary& summary) {
  std::string text = Format("%u document(s), %u page(s), %llu block(s) [", summary.documents, summary.pages,
                            static_cast<ull>(summary.blocks));
  // Blocks by kind in the order a job holds them, then any others by tag.
  struct BlockKind {
    uint8_t tag;
    const char* name;
  };
  static constexpr BlockKind kBlockKinds[] = {
      {kTagJobStart, "job start"}, {kTagSettings, "settings"},    {kTagPageStart, "page start"},
      {kTagMarker, "marker"},      {kTagRecords, "page records"}, {kTagPageEnd, "page end"},
  };
  const char* separator = "";
  for (const BlockKind& kind : kBlockKinds) {
    if (summary.blocks_by_tag[kind.tag] == 0) continue;
    text += Format("%s%s %llu", separator, kind.name, static_cast<ull>(summary.blocks_by_tag[kind.tag]));
    separator = ", ";
  }
  for (size_t tag = 0; tag < summary.blocks_by_tag.size(); ++tag) {
    if (summary.blocks_by_tag[tag] == 0 || IsKnownTag(static_cast<uint8_t>(tag))) continue;
    text += Format("%stag %zu %llu", separator, tag, static_cast<ull>(summary.blocks_by_tag[tag]));
    separator = ", ";
  }
  text += Format("], %llu record(s) [", static_cast<ull>(summary.records));
  separator = "";
  for (size_t op = 0; op < summary.records_by_opcode.size(); ++op) {
    if (summary.records_by_opcode[op] == 0) continue;
    const char* name = RecordName(static_cast<uint8_t>(op));
    text += name != nullptr
                ? Format("%s%s %llu", separator, name, static_cast<ull>(summary.records_by_opcode[op]))
                : Format("%sopcode %zu %llu", separator, op, static_cast<ull>(summary.records_by_opcode[op]));
    separator = ", ";
  }
  text += "]";
  if (summary.unframed_runs != 0) {
    text +=
        Format(", %llu unframed byte(s) in %u run(s)", static_cast<ull>(summary.unframed_bytes), summary.unframed_runs);
  }
  return text;
}

}  // namespace tqdx::jobcheck

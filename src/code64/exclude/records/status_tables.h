// The driver's tables of the status records: every status id with its name,
// the API version from which it exists, its record layout and size and its
// operations; the record versions of the statuses that have more than one;
// the record-version rules of the set and read operations; and the access to
// the records' fixed 8-bit text fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "code64/exclude/records/status_records.h"

namespace tqdxdrv {

// The layout a status's record has.
enum class StatusRecordKind : uint8_t {
  None,  // the row has no record
  Value,
  SwitchValue,
  Adjust,
  ColorBalance,
  PaperSize,
  OutputPaperSize,
  JobType,  // status 26 uses the first kJobTypeRecordSizeV1 bytes
  Scale,
  FrontCover,
  MarkPaper,
  Nup,
  Duplex,
  Watermark,
  WatermarkChoice,
  MarginShift,
  Sort,
  PaperRotation,
  CmykPlanes,
  HeaderFooter,
  ExtendedCommand,
  CopyProtect,
  Preset,
  ManualTrayOrientation,
  AuthenticationUser,
  AuthenticationMode,
  TrayInfo,
  BackCover,
  ReverseCover,
  Chapter,
  CropMarks,
  CreepMargin,
  Folding,
  PerfectBind,
  CutForeEdge,
  FoldOptions,
  UserMacro,
};

// Whether a caller can reach the row's operations at all. Unreached rows are
// kept so that the id tables keep their positions.
enum class StatusReach : uint8_t {
  Reached,
  NoOperations,    // 36, 258-261: a row without set and read
  Disabled,        // 37, 44
  NotImplemented,  // 263: operations, but outside the implemented ids
};

// One record version: its size and the lowest active API version that may
// use it. {0, 0} is no usable version (index 0 of every list, and status
// 56's version 1).
struct RecordVersionEntry {
  int32_t size;
  int32_t lowest_api_version;
};

// The record versions of a status with more than one, indexed by record
// version; the last index is the status's newest record version.
struct StatusRecordVersionList {
  int32_t status_id;
  std::span<const RecordVersionEntry> versions;
};

struct StatusIdRow {
  int32_t id;
  const char* name;     // nullptr for the unnamed rows
  int32_t api_version;  // the lowest active API version at which the id exists
  StatusRecordKind kind;
  uint32_t size;  // the newest record version's size; 0 without a record
  std::span<const RecordVersionEntry> versions;  // empty for a single-version status
  bool has_set;
  bool has_read;
  StatusReach reach;
};

inline constexpr size_t kMultiVersionStatusCount = 11;
inline constexpr size_t kStatusIdCount = 95;  // ids 1-82 and 257-269

// The eleven statuses with more than one record version, by id.
extern const std::array<StatusRecordVersionList, kMultiVersionStatusCount> StatusRecordVersionTable;

// Every status id, ascending.
extern const std::array<StatusIdRow, kStatusIdCount> StatusIdTable;

// The row of a status id; nullptr for an id without a row.
const StatusIdRow* FindStatusIdRow(int32_t id);

// The row whose name is exactly `name` (case-sensitive); nullptr when none
// is, and for an empty name.
const StatusIdRow* FindStatusIdRowByName(std::string_view name);

// The newest record version of a status: the last index of its version list,
// 1 for the other statuses with a record, 0 for an id without one.
uint32_t NewestRecordVersion(int32_t id);

// The size of a record version as the tables give it: the list's entry for a
// multi-version status (0 for index 0 and for status 56's version 1), the
// row's size for version 1 of a single-version status; 0 for any other
// version and for an id without a record.
uint32_t StatusRecordSize(int32_t id, uint32_t version);

// The newest record version of a status that the active API version
// carries (a negative API version counts as 0): what a read of record
// version 0 is served. 1 for a single-version status, 0 for an id without a
// record or when the API version carries none of its versions.
uint32_t NewestRecordVersionAt(int32_t id, int32_t api_version);

// Which operation looks at a record.
enum class RecordUse : uint8_t { Set, Read };

// The record version an operation works with, from the version the caller
// gave: a set treats version 0 as 1 and a version newer than the status's
// newest as the newest; a read of version 0 gets the newest (which
// ChooseRecordVersion narrows to the newest the API version carries). A read of a
// newer version is refused (the read engine answers it with error 6 before
// the operation runs). Status 56 has no version 1: a set of it is refused, a
// read of it is served as version 2. 0 when refused or when the id has no
// record.
uint32_t ResolveRecordVersion(int32_t id, uint32_t given, RecordUse use);

// Whether a resolved record version may be used at the active API version
// (a negative API version counts as 0): a multi-version status needs the
// version's lowest API version; status 11's read does not test it; a
// single-version status has only version 1. Whether the id itself exists at
// that API version is the id limits' question, not this one.
bool IsRecordVersionAllowed(int32_t id, uint32_t version, int32_t api_version, RecordUse use);

// Both of the above: the version a set or read operation uses and its
// record size, or {0, 0} when the operation refuses the caller's version (a
// set without an error code of its own, a read with error 6).
struct RecordVersionChoice {
  uint32_t version;
  uint32_t size;
};
RecordVersionChoice ChooseRecordVersion(int32_t id, uint32_t given, int32_t api_version, RecordUse use);

// Whether a record of `record_size` bytes holds the field at `offset` of
// `width` bytes: an operation touches no byte past its record version's size.
constexpr bool RecordSizeCovers(uint32_t record_size, size_t offset, size_t width) {
  return offset <= record_size && width <= record_size - offset;
}

// The error code of a text field without its terminating NUL.
inline constexpr int32_t kUnterminatedTextError = 11;

// Reads the 8-bit text of a fixed record field: the bytes before the field's
// first NUL. Nothing past the field is read. Returns 0, or
// kUnterminatedTextError (with an empty text) when the field holds no NUL, is
// empty or is missing.
int32_t ReadRecordText(const char* field, size_t width, std::string_view* text);

template <size_t N>
int32_t ReadRecordText(const char (&field)[N], std::string_view* text) {
  return ReadRecordText(field, N, text);
}

// Writes `text` into a fixed record field: at most width - 1 bytes, never
// ending inside a double-byte character and stopping at a NUL in `text`,
// then NUL bytes to the end of the field. Returns the number of text bytes
// kept; nothing is written into a field of width 0.
size_t WriteRecordText(char* field, size_t width, std::string_view text);

template <size_t N>
size_t WriteRecordText(char (&field)[N], std::string_view text) {
  return WriteRecordText(field, N, text);
}

}  // namespace tqdxdrv

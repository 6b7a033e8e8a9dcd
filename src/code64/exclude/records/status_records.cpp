// The status-id table and the record-version lists of the driver settings
// API, their lookups, the record-version rules, and the fixed text fields of
// the records.
#include <algorithm>
#include <cstring>

#include "code64/common/core/resource_strings.h"
#include "code64/exclude/records/status_tables.h"

namespace tqdxdrv {
namespace {

using K = StatusRecordKind;

// Record versions of the multi-version statuses: {size, lowest API version}
// indexed by record version; index 0 is never a record version.
constexpr RecordVersionEntry kPaperSizeVersions[] = {{0, 0}, {32, 1}, {32, 12}};
// All three versions are 32 bytes, so only the lowest API version tells them apart. At API version
// 11 version 2 qualifies (10 <= 11) and version 3 does not (12 > 11).
constexpr RecordVersionEntry kOutputPaperSizeVersions[] = {{0, 0}, {32, 1}, {32, 10}, {32, 12}};
// The position in the list is the version number, so entries may only be appended; inserting one
// would renumber the versions that callers already write into their records. Sizes come from the
// header constants that its static_asserts tie to the field offsets.
constexpr RecordVersionEntry kJobTypeVersions[] = {{0, 0},
                                                   {static_cast<int32_t>(kJobTypeRecordSizeV1), 1},
                                                   {static_cast<int32_t>(kJobTypeRecordSizeV2), 10},
                                                   {static_cast<int32_t>(kJobTypeRecordSizeV3), 14}};
constexpr RecordVersionEntry kScaleVersions[] = {{0, 0}, {32, 1}, {32, 14}};
constexpr RecordVersionEntry kNupVersions[] = {{0, 0}, {32, 1}, {32, 10}};
constexpr RecordVersionEntry kWatermarkVersions[] = {{0, 0},
                                                     {static_cast<int32_t>(kWatermarkRecordSizeV1), 1},
                                                     {static_cast<int32_t>(kWatermarkRecordSizeV2), 3},
                                                     {static_cast<int32_t>(kWatermarkRecordSizeV3), 10}};
constexpr RecordVersionEntry kSortVersions[] = {{0, 0}, {32, 1}, {32, 10}};
constexpr RecordVersionEntry kPaperRotationVersions[] = {{0, 0}, {32, 1}, {32, 12}, {32, 14}};
// Version 1 starts at API version 8, not 1, so below 8 this status has no usable version and
// NewestRecordVersionAt gives 0.
constexpr RecordVersionEntry kHeaderFooterVersions[] = {{0, 0},
                                                        {static_cast<int32_t>(kHeaderFooterRecordSizeV1), 8},
                                                        {static_cast<int32_t>(kHeaderFooterRecordSizeV2), 10}};
// Status 56 has no version 1: a set refuses it, a read serves it as version 2.
constexpr RecordVersionEntry kPresetVersions[] = {{0, 0}, {0, 0}, {static_cast<int32_t>(kPresetRecordSize), 11}};
constexpr RecordVersionEntry kChapterVersions[] = {{0, 0},
                                                   {static_cast<int32_t>(kChapterRecordSizeV1), 13},
                                                   {static_cast<int32_t>(kChapterRecordSizeV2), 15}};

// StatusId is an enum class and does not convert by itself, while the rows and version lists hold
// plain int32_t ids.
constexpr int32_t Id(StatusId id) { return static_cast<int32_t>(id); }

// The rows take their names from the records header's name table, which
// outside programs share.

// A status with one record version of `size` bytes.
constexpr StatusIdRow Single(StatusId id, int32_t api, K kind, uint32_t size, bool set = true, bool read = true,
                             StatusReach reach = StatusReach::Reached) {
  // The empty version list is what marks a single-version status: the lookups below then accept
  // version 1 alone and take the size from the row. An id missing from the name table gets a null
  // name here, which RecordRowsNamed turns into a build error.
  return StatusIdRow{Id(id), StatusIdNameOf(id), api, kind, size, {}, set, read, reach};
}

// Takes no reach argument, so a 32-byte row with a reach other than Reached, such as EcoColor, has
// to call Single directly.
constexpr StatusIdRow Small(StatusId id, int32_t api, K kind, bool set = true, bool read = true) {
  return Single(id, api, kind, kSmallRecordSize, set, read);
}

// A status with several record versions; its size is its newest version's.
constexpr StatusIdRow Multi(StatusId id, int32_t api, K kind, std::span<const RecordVersionEntry> versions) {
  // Needs a non-empty list with the newest version last: back() supplies the row size, 484 for
  // JobType. The row keeps a span, not a copy, so the list must have static storage like the
  // arrays above.
  return StatusIdRow{Id(id), StatusIdNameOf(id), api, kind, static_cast<uint32_t>(versions.back().size), versions,
                     true, true, StatusReach::Reached};
}

// A row without a record that no caller reaches.
constexpr StatusIdRow Unreached(int32_t id, int32_t api, StatusReach reach) {
  // Takes a plain number because StatusId has no enumerator for these ids. The kind None makes the
  // version functions below answer 0 or false, although FindStatusIdRow still returns the row.
  return StatusIdRow{id, nullptr, api, K::None, 0, {}, false, false, reach};
}

using S = StatusId;

// Rows must stay in ascending id order, and a new first or last id of either run also means
// changing the bounds in RowsAscend. UserId shares the JobType kind but has only the 392-byte
// version 1. The functions below decide by kind and version list and never look at set, read or
// reach, so EcoColor, marked NotImplemented, still resolves to version 1.
constexpr std::array<StatusIdRow, kStatusIdCount> kRows = {{
    Single(S::SettingFileLoad, 1, K::Preset, kPresetRecordSize),
    Small(S::DefaultSource, 1, K::Value),
    Small(S::MediaType, 1, K::Value),
    Small(S::OutputTray, 1, K::Value),
    Small(S::Color, 1, K::Value),
    Small(S::Orientation, 1, K::Value),
    Multi(S::PaperSize, 1, K::PaperSize, kPaperSizeVersions),
    Multi(S::OutputPaperSize, 1, K::OutputPaperSize, kOutputPaperSizeVersions),
    Small(S::Copies, 1, K::Value),
    Multi(S::JobType, 1, K::JobType, kJobTypeVersions),
    Multi(S::Scale, 1, K::Scale, kScaleVersions),
    Small(S::FrontCover, 1, K::FrontCover),
    Small(S::MarkPaper, 1, K::MarkPaper),
    Multi(S::Nup, 1, K::Nup, kNupVersions),
    Small(S::Duplex, 1, K::Duplex),
    Multi(S::WatermarkDefinition, 1, K::Watermark, kWatermarkVersions),
    Small(S::Watermark, 1, K::WatermarkChoice),
    Small(S::MarginShift, 1, K::MarginShift),
    Multi(S::Sort, 1, K::Sort, kSortVersions),
    Small(S::Staple, 1, K::SwitchValue),
    Small(S::Punch, 1, K::SwitchValue),
    Small(S::OutputDirection, 1, K::Value),
    Small(S::OutputOrderly, 1, K::Value),
    Small(S::WhitePaper, 1, K::Value),
    Small(S::Emulation, 1, K::Value),
    Single(S::UserId, 1, K::JobType, kJobTypeRecordSizeV1),
    Small(S::PrintArea, 1, K::Value),
    Multi(S::PaperRotation, 1, K::PaperRotation, kPaperRotationVersions),
    Small(S::ActionMarge, 1, K::Value),
    Small(S::ActionProof, 1, K::Value),
    Small(S::ActionSecurity, 1, K::Value),
    Small(S::ActionStored, 1, K::Value),
    Small(S::ActionOverlay, 1, K::Value),
    Small(S::Resolution, 1, K::Value),
    Small(S::CmykPlanes, 1, K::CmykPlanes),
    Unreached(36, 4, StatusReach::NoOperations),
    Unreached(37, 6, StatusReach::Disabled),
    Small(S::AdjustMode, 6, K::Value),
    Small(S::ColorMode, 6, K::Adjust),
    Small(S::Brightness, 6, K::Adjust),
    Small(S::Contrast, 6, K::Adjust),
    Small(S::Saturation, 6, K::Adjust),
    Small(S::ColorBalance, 6, K::ColorBalance),
    Unreached(44, 6, StatusReach::Disabled),
    Small(S::A4Fit, 6, K::Value),
    Small(S::ColorRevision, 7, K::Adjust),
    Multi(S::HeaderFooter, 8, K::HeaderFooter, kHeaderFooterVersions),
    Small(S::EmfSpool, 10, K::Value),
    Small(S::ImagePrint, 10, K::Value),
    Single(S::ExtendedCommand, 10, K::ExtendedCommand, kExtendedCommandRecordSize),
    Small(S::Fold, 10, K::SwitchValue),
    Small(S::JobCompleteNotice, 10, K::Value),
    Small(S::JobErrorNotice, 10, K::Value),
    Small(S::AuthenticationState, 10, K::Value, false),
    Single(S::CopyProtect, 11, K::CopyProtect, kCopyProtectRecordSize),
    Multi(S::Preset, 11, K::Preset, kPresetVersions),
    Small(S::PreviewPrint, 12, K::Value),
    Small(S::ManualTrayOrientation, 12, K::ManualTrayOrientation),
    Single(S::AuthenticationUser, 12, K::AuthenticationUser, kAuthenticationUserRecordSize),
    Single(S::AuthenticationMode, 12, K::AuthenticationMode, kAuthenticationModeRecordSize),
    Small(S::LoadShare, 13, K::Value),
    Small(S::IndexRotation, 13, K::Value),
    Single(S::TrayInfo, 13, K::TrayInfo, kTrayInfoRecordSize, false),
    Small(S::BackCover, 13, K::BackCover),
    Small(S::ReverseCover, 13, K::ReverseCover),
    Small(S::CoverMediaType, 13, K::Value),
    Multi(S::Chapter, 13, K::Chapter, kChapterVersions),
    Small(S::EdgeCorner, 14, K::SwitchValue),
    Small(S::MarginOverlap, 14, K::Value),
    Small(S::CropMarks, 14, K::CropMarks),
    Small(S::CreepMargin, 14, K::CreepMargin),
    Small(S::PaperFace, 14, K::Value),
    Small(S::PageSeparation, 15, K::Value),
    Small(S::NearStandard, 15, K::Value),
    Small(S::ReduceFont, 15, K::Value, false),
    Small(S::ActionPause, 15, K::Value),
    Small(S::ActionSave, 15, K::Value),
    Small(S::ActionPrintAndSave, 15, K::Value),
    Small(S::Folding, 16, K::Folding),
    Single(S::PerfectBind, 19, K::PerfectBind, kPerfectBindRecordSize),
    Small(S::CutForeEdge, 21, K::CutForeEdge),
    Small(S::FoldOptions, 21, K::FoldOptions),
    Small(S::AdjustObject, 6, K::Value),
    Unreached(258, 6, StatusReach::NoOperations),
    Unreached(259, 6, StatusReach::NoOperations),
    Unreached(260, 6, StatusReach::NoOperations),
    Unreached(261, 6, StatusReach::NoOperations),
    Small(S::UserMacro, 6, K::UserMacro),
    Single(S::EcoColor, 6, K::Value, kSmallRecordSize, true, true, StatusReach::NotImplemented),
    Small(S::TonerSave, 6, K::SwitchValue),
    Small(S::ColorMatching, 10, K::Value),
    Small(S::IcmType, 10, K::Value),
    Small(S::IcmIntent, 10, K::Adjust),
    Small(S::PrinterSide, 10, K::Value),
    Small(S::ColorMatchingMode, 10, K::Adjust),
}};

// The rows run 1-82 then 257-269, each id once, so the lookup by id is a
// binary search.
constexpr bool RowsAscend() {
  for (size_t i = 1; i < kRows.size(); ++i) {
    // Using >= refuses duplicates as well as rows out of order.
    if (kRows[i - 1].id >= kRows[i].id) return false;
  }
  // Together with the strict ascent these ends rule out gaps in the first run: 82 rising integers
  // from 1 to 82 must be every number between them.
  return kRows.front().id == 1 && kRows[81].id == 82 && kRows[82].id == 257 && kRows.back().id == 269;
}
static_assert(RowsAscend());

// Every row with a record has its name in the header's table.
constexpr bool RecordRowsNamed() {
  for (const StatusIdRow& row : kRows) {
    // Compares both directions: a row with a record but no name fails, and so does a row without a
    // record that has one.
    if ((row.kind == K::None) != (row.name == nullptr)) return false;
  }
  return true;
}
static_assert(RecordRowsNamed());

// The header's lists of the statuses with the shared layouts, which outside
// programs read, agree with the rows' record kinds.
template <size_t N>
constexpr bool ListsKind(const StatusId (&list)[N], K kind) {
  // Checks the match in two steps. Every row of the kind must appear in the list, and the number
  // of such rows must equal the list length N, so a list entry of another kind or a repeated entry
  // also fails. For SwitchValue five rows meet five entries; adding Copies to that list would make
  // N 6 against 5 rows.
  size_t rows = 0;
  for (const StatusIdRow& row : kRows) {
    if (row.kind != kind) continue;
    ++rows;
    bool listed = false;
    for (StatusId id : list) listed = listed || Id(id) == row.id;
    if (!listed) return false;
  }
  return rows == N;
}
static_assert(ListsKind(kValueRecordStatuses, K::Value));
static_assert(ListsKind(kSwitchValueRecordStatuses, K::SwitchValue));
static_assert(ListsKind(kAdjustRecordStatuses, K::Adjust));

// Uses the same arrays as the Multi rows, so the two tables agree on sizes and API versions. A
// status added through Multi needs its entry here too, with kMultiVersionStatusCount raised to
// match.
constexpr std::array<StatusRecordVersionList, kMultiVersionStatusCount> kVersionLists = {{
    {Id(S::PaperSize), kPaperSizeVersions},
    {Id(S::OutputPaperSize), kOutputPaperSizeVersions},
    {Id(S::JobType), kJobTypeVersions},
    {Id(S::Scale), kScaleVersions},
    {Id(S::Nup), kNupVersions},
    {Id(S::WatermarkDefinition), kWatermarkVersions},
    {Id(S::Sort), kSortVersions},
    {Id(S::PaperRotation), kPaperRotationVersions},
    {Id(S::HeaderFooter), kHeaderFooterVersions},
    {Id(S::Preset), kPresetVersions},
    {Id(S::Chapter), kChapterVersions},
}};

// A record version entry that names no record: index 0, status 56's 1.
bool IsEmptyEntry(const RecordVersionEntry& entry) { return entry.size == 0; }

}  // namespace

// The copies still hold spans into the version arrays above. Both tables are initialized from
// constants, so they are ready before any dynamic initialization runs.
const std::array<StatusRecordVersionList, kMultiVersionStatusCount> StatusRecordVersionTable = kVersionLists;
const std::array<StatusIdRow, kStatusIdCount> StatusIdTable = kRows;

// Finds the first row whose id is not below the wanted one, then checks for an exact match. Id 100
// lands on row 257 and gives nullptr; id 300 lands on end(), which is why that test comes before
// the dereference. Ids such as 36 return a row with kind None, so a non-null result does not mean
// there is a record.
const StatusIdRow* FindStatusIdRow(int32_t id) {
  const auto found = std::lower_bound(StatusIdTable.begin(), StatusIdTable.end(), id,
                                      [](const StatusIdRow& row, int32_t wanted) { return row.id < wanted; });
  return found != StatusIdTable.end() && found->id == id ? &*found : nullptr;
}

const StatusIdRow* FindStatusIdRowByName(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const StatusIdRow& row : StatusIdTable) {
    // Rows without a record have a null name, and comparing a string_view with a null pointer is
    // undefined, so the null test must come first.
    if (row.name != nullptr && name == row.name) return &row;
  }
  return nullptr;
}

uint32_t NewestRecordVersion(int32_t id) {
  const StatusIdRow* row = FindStatusIdRow(id);
  if (row == nullptr || row->kind == K::None) return 0;
  // Index 0 is a placeholder, so the newest version is the list size less one: PaperSize has three
  // entries and gives 2.
  return row->versions.empty() ? 1 : static_cast<uint32_t>(row->versions.size() - 1);
}

// Looks up exactly the version given, without defaulting or clamping. JobType version 2 gives 408,
// while version 0, a version past the list and the empty version 1 of status 56 all give 0.
uint32_t StatusRecordSize(int32_t id, uint32_t version) {
  const StatusIdRow* row = FindStatusIdRow(id);
  if (row == nullptr || row->kind == K::None) return 0;
  if (row->versions.empty()) return version == 1 ? row->size : 0;
  if (version >= row->versions.size()) return 0;
  return static_cast<uint32_t>(row->versions[version].size);
}

// Sets and reads treat the given number differently, and 0 means refused. For JobType, whose
// newest version is 3, a set given 0 takes version 1 and a set given 7 is lowered to 3; a read
// given 0 takes 3 and a read given 7 is refused. The API version plays no part here;
// IsRecordVersionAllowed checks it.
uint32_t ResolveRecordVersion(int32_t id, uint32_t given, RecordUse use) {
  const uint32_t newest = NewestRecordVersion(id);
  if (newest == 0) return 0;
  // Needs no null check, since a nonzero newest version proves that the row exists.
  const StatusIdRow* row = FindStatusIdRow(id);
  if (use == RecordUse::Set) {
    const uint32_t version = given == 0 ? 1 : std::min(given, newest);
    // A version the list leaves empty is no record a set can take.
    if (!row->versions.empty() && IsEmptyEntry(row->versions[version])) return 0;
    return version;
  }
  if (given > newest) return 0;
  uint32_t version = given == 0 ? newest : given;
  // A read of a version the list leaves empty is served as the next one.
  while (!row->versions.empty() && IsEmptyEntry(row->versions[version]) && version < newest) ++version;
  return version;
}

// Expects a version that is already resolved, so 0 is refused. For a single-version status only
// the version number counts; neither api_version nor the row's own API version is compared.
bool IsRecordVersionAllowed(int32_t id, uint32_t version, int32_t api_version, RecordUse use) {
  const StatusIdRow* row = FindStatusIdRow(id);
  if (row == nullptr || row->kind == K::None || version == 0) return false;
  if (row->versions.empty()) return version == 1;
  if (version >= row->versions.size() || IsEmptyEntry(row->versions[version])) return false;
  // The scale read serves every version it knows whatever the API version.
  if (use == RecordUse::Read && id == Id(S::Scale)) return true;
  // A negative API version counts as 0, which is still below the lowest version of every filled
  // entry.
  return row->versions[version].lowest_api_version <= std::max(api_version, 0);
}

uint32_t NewestRecordVersionAt(int32_t id, int32_t api_version) {
  const StatusIdRow* row = FindStatusIdRow(id);
  if (row == nullptr || row->kind == K::None) return 0;
  if (row->versions.empty()) return 1;
  // Walks down from the newest version and stops before the placeholder at index 0, which also
  // keeps the unsigned counter from wrapping. JobType at API version 13 skips version 3, which
  // needs 14, and gives 2. Status 56 at 10 finds nothing and gives 0.
  for (uint32_t version = static_cast<uint32_t>(row->versions.size() - 1); version > 0; --version) {
    const RecordVersionEntry& entry = row->versions[version];
    if (!IsEmptyEntry(entry) && entry.lowest_api_version <= std::max(api_version, 0)) return version;
  }
  return 0;
}

// Picks a version, then tests it against the API version; {0, 0} means refused. A refused version
// is not lowered to an older one: a JobType set given 9 at API version 10 is clamped to 3, which
// needs 14, and so gives {0, 0} although version 2 would fit.
RecordVersionChoice ChooseRecordVersion(int32_t id, uint32_t given, int32_t api_version, RecordUse use) {
  // A read of version 0 asks for the newest record the active API version
  // carries, not the newest the driver knows.
  const uint32_t version = use == RecordUse::Read && given == 0 ? NewestRecordVersionAt(id, api_version)
                                                                  : ResolveRecordVersion(id, given, use);
  if (version == 0 || !IsRecordVersionAllowed(id, version, api_version, use)) return {0, 0};
  return {version, StatusRecordSize(id, version)};
}

// Returns 0 on success or kUnterminatedTextError. The view points into the field without copying,
// so it is valid only while the record is and its bytes stay unchanged. A null text is allowed and
// leaves just the check for a terminator.
int32_t ReadRecordText(const char* field, size_t width, std::string_view* text) {
  // Cleared before any check, so a caller sees an empty view on failure, not an earlier value.
  if (text != nullptr) *text = {};
  if (field == nullptr || width == 0) return kUnterminatedTextError;
  // The search stops at width, so a field without a NUL is reported without reading the bytes
  // after it: a 5-byte field holding five digits fails, one holding four digits and a NUL gives
  // length 4.
  const void* end = std::memchr(field, 0, width);
  if (end == nullptr) return kUnterminatedTextError;
  if (text != nullptr) *text = std::string_view(field, static_cast<size_t>(static_cast<const char*>(end) - field));
  return 0;
}

size_t WriteRecordText(char* field, size_t width, std::string_view text) {
  if (field == nullptr || width == 0) return 0;
  // One byte is held back for the NUL, so a 5-byte field offers at most 4 bytes of text. The kept
  // length must stay below width, or width - kept below would leave no terminator or wrap.
  const size_t kept = CutAnsiTextLength(text.data(), std::min(text.size(), width - 1));
  // The text may come from the field itself (a field cut in place).
  if (kept > 0) std::memmove(field, text.data(), kept);
  // Clearing the whole rest both ends the text and removes what a longer earlier text left behind.
  // It must follow the move, because the source may lie in the bytes being cleared.
  std::memset(field + kept, 0, width - kept);
  // A result smaller than text.size() tells the caller that the text was cut.
  return kept;
}

}  // namespace tqdxdrv

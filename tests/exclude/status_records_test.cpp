// The status records of the driver settings API: the id table and the
// record-version lists with the invariants they must keep, the layouts where
// a shifted field would go unnoticed longest, the record-version rules of the
// set and read operations, and the fixed text fields.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "platform/kernel/kernel.h"

namespace tqdxdrv {
namespace {

// Compares constant tables, record structs and helper functions with each other and with numbers
// written out by hand. The first tests walk StatusIdTable and StatusRecordVersionTable and hold
// each row against the lookups, the version lists and the sizeof of its struct. The layout tests
// then pin offsets inside those structs, and the rule tests run ChooseRecordVersion and its
// separate steps over the same ids. The text tests work on heap fields and local records instead
// of the tables. The tests do not depend on each other's order, but one of them changes the ANSI
// code page and has to put it back.
constexpr int32_t Id(StatusId id) { return static_cast<int32_t>(id); }

// ---------------------------------------------------------------------------
// Tables

TEST(StatusIdTableTest, IdsRunOnceThroughBothRangesAndNamesAreUnique) {
  // The expected ids are built in ascending order, 1 to 82 and then 257 to 269, which makes 95
  // rows. Comparing whole vectors at the end catches a missing id, a repeated id and a row out of
  // order alike.
  std::vector<int32_t> expected;
  for (int32_t id = 1; id <= 82; ++id) expected.push_back(id);
  for (int32_t id = 257; id <= 269; ++id) expected.push_back(id);
  std::vector<int32_t> ids;
  std::set<std::string> names;
  for (const StatusIdRow& row : StatusIdTable) {
    ids.push_back(row.id);
    // Rows without a name are still counted among the ids, but building a std::string from a null
    // pointer would be undefined, so the name checks must come after this test.
    if (row.name == nullptr) continue;
    EXPECT_FALSE(std::string(row.name).empty()) << row.id;
    // The second member of insert's result is false when the name is already in the set, which is
    // how a duplicate shows up.
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate name " << row.name;
    // Every named row is found again under its own id and name.
    EXPECT_EQ(FindStatusIdRow(row.id), &row);
    // The pointers are compared, not the contents: the lookup has to return the table's own row,
    // so a second row with the same name would fail here too.
    EXPECT_EQ(FindStatusIdRowByName(row.name), &row);
  }
  // The comparison stands after the loop because unnamed rows leave the loop body early and must
  // have been collected as well.
  EXPECT_EQ(ids, expected);
}

// Ids 36, 37, 44, 258-261 and 263 can never be reached by a caller; they keep
// their rows (without name or record, except 263) so the id tables stay as
// they are. Every other row is reached and has a read.
TEST(StatusIdTableTest, OnlyTheKnownRowsAreUnreached) {
  // The two sets differ only in the reach value they demand. Everything else about these rows is
  // checked in common: no name, no record, no size and no operations.
  const std::set<int32_t> no_operations = {36, 258, 259, 260, 261};
  const std::set<int32_t> disabled = {37, 44};
  for (const StatusIdRow& row : StatusIdTable) {
    SCOPED_TRACE(row.id);
    if (no_operations.count(row.id) != 0 || disabled.count(row.id) != 0) {
      EXPECT_EQ(row.reach, no_operations.count(row.id) != 0 ? StatusReach::NoOperations : StatusReach::Disabled);
      EXPECT_EQ(row.name, nullptr);
      EXPECT_EQ(row.kind, StatusRecordKind::None);
      EXPECT_EQ(row.size, 0u);
      EXPECT_FALSE(row.has_set);
      EXPECT_FALSE(row.has_read);
      EXPECT_EQ(NewestRecordVersion(row.id), 0u);
      // Version 1 at API version 21 is a request that an ordinary single-version status grants, so
      // the refusal here can only come from the row having no record.
      EXPECT_EQ(ChooseRecordVersion(row.id, 1, 21, RecordUse::Read).version, 0u);
    } else if (row.id == Id(StatusId::EcoColor)) {
      // This row is the exception among the unreached ones: it keeps both operations although its
      // reach says it is not implemented. It needs its own branch, since the branches on either
      // side would reject it.
      EXPECT_EQ(row.reach, StatusReach::NotImplemented);
      EXPECT_TRUE(row.has_set && row.has_read);
    } else {
      EXPECT_EQ(row.reach, StatusReach::Reached);
      EXPECT_NE(row.name, nullptr);
      EXPECT_NE(row.kind, StatusRecordKind::None);
      EXPECT_TRUE(row.has_read);
      // Only a lower bound is checked here; the exact size per layout is compared in
      // RowSizesAreTheirLayoutsSizes.
      EXPECT_GE(row.size, kSmallRecordSize);
    }
  }
}

TEST(StatusIdTableTest, ReadOnlyStatusesHaveNoSet) {
  for (const StatusIdRow& row : StatusIdTable) {
    const bool read_only = row.id == Id(StatusId::AuthenticationState) || row.id == Id(StatusId::TrayInfo) ||
                           row.id == Id(StatusId::ReduceFont);
    // Rows without a record have no set either, yet they are not among the three read-only
    // statuses. Without this skip, id 36 would be expected to have a set and the test would fail.
    if (row.kind == StatusRecordKind::None) continue;
    EXPECT_EQ(row.has_set, !read_only) << row.id;
  }
}

// The size each layout has, for the rows that use it.
uint32_t LayoutSize(StatusRecordKind kind) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a new kind. If one is still left out, the 0 returned below fails the size comparison for the
  // rows using that kind.
  switch (kind) {
    case StatusRecordKind::None: return 0;
    case StatusRecordKind::Value: return sizeof(ValueRecord);
    case StatusRecordKind::SwitchValue: return sizeof(SwitchValueRecord);
    case StatusRecordKind::Adjust: return sizeof(AdjustRecord);
    case StatusRecordKind::ColorBalance: return sizeof(ColorBalanceRecord);
    case StatusRecordKind::PaperSize: return sizeof(PaperSizeRecord);
    case StatusRecordKind::OutputPaperSize: return sizeof(OutputPaperSizeRecord);
    case StatusRecordKind::JobType: return sizeof(JobTypeRecord);
    case StatusRecordKind::Scale: return sizeof(ScaleRecord);
    case StatusRecordKind::FrontCover: return sizeof(FrontCoverRecord);
    case StatusRecordKind::MarkPaper: return sizeof(MarkPaperRecord);
    case StatusRecordKind::Nup: return sizeof(NupRecord);
    case StatusRecordKind::Duplex: return sizeof(DuplexRecord);
    case StatusRecordKind::Watermark: return sizeof(WatermarkRecord);
    case StatusRecordKind::WatermarkChoice: return sizeof(WatermarkChoiceRecord);
    case StatusRecordKind::MarginShift: return sizeof(MarginShiftRecord);
    case StatusRecordKind::Sort: return sizeof(SortRecord);
    case StatusRecordKind::PaperRotation: return sizeof(PaperRotationRecord);
    case StatusRecordKind::CmykPlanes: return sizeof(CmykPlanesRecord);
    case StatusRecordKind::HeaderFooter: return sizeof(HeaderFooterRecord);
    case StatusRecordKind::ExtendedCommand: return sizeof(ExtendedCommandRecord);
    case StatusRecordKind::CopyProtect: return sizeof(CopyProtectRecord);
    case StatusRecordKind::Preset: return sizeof(PresetRecord);
    case StatusRecordKind::ManualTrayOrientation: return sizeof(ManualTrayOrientationRecord);
    case StatusRecordKind::AuthenticationUser: return sizeof(AuthenticationUserRecord);
    case StatusRecordKind::AuthenticationMode: return sizeof(AuthenticationModeRecord);
    case StatusRecordKind::TrayInfo: return sizeof(TrayInfoRecord);
    case StatusRecordKind::BackCover: return sizeof(BackCoverRecord);
    case StatusRecordKind::ReverseCover: return sizeof(ReverseCoverRecord);
    case StatusRecordKind::Chapter: return sizeof(ChapterStatusRecord);
    case StatusRecordKind::CropMarks: return sizeof(CropMarksRecord);
    case StatusRecordKind::CreepMargin: return sizeof(CreepMarginRecord);
    case StatusRecordKind::Folding: return sizeof(FoldingRecord);
    case StatusRecordKind::PerfectBind: return sizeof(PerfectBindRecord);
    case StatusRecordKind::CutForeEdge: return sizeof(CutForeEdgeRecord);
    case StatusRecordKind::FoldOptions: return sizeof(FoldOptionsRecord);
    case StatusRecordKind::UserMacro: return sizeof(UserMacroRecord);
  }
  return 0;
}

// A row's size is its layout's whole size; only status 26 uses a prefix of
// the job-type record (its version 1 part).
TEST(StatusIdTableTest, RowSizesAreTheirLayoutsSizes) {
  for (const StatusIdRow& row : StatusIdTable) {
    SCOPED_TRACE(row.id);
    // The user id row shares the job-type layout but stops at the 392 bytes of version 1, while
    // the whole struct has 484. The general comparison below would therefore fail for it, and the
    // row is checked by itself.
    if (row.id == Id(StatusId::UserId)) {
      EXPECT_EQ(row.size, kJobTypeRecordSizeV1);
      EXPECT_EQ(row.kind, StatusRecordKind::JobType);
      continue;
    }
    EXPECT_EQ(row.size, LayoutSize(row.kind));
  }
}

// The newest record version of each multi-version status, as the status
// engine's rows give it; every other status with a record has version 1.
TEST(StatusRecordVersionTableTest, ListsEndAtTheStatusesNewestVersion) {
  // Each case names the newest version twice, once as a literal and once through the header's
  // constant. A constant raised without its table, or a table extended without its constant, then
  // fails. The order has to be that of StatusRecordVersionTable, because the loop pairs the two by
  // index.
  const struct {
    StatusId id;
    uint32_t newest;
    uint32_t header_constant;
  } cases[] = {
      {StatusId::PaperSize, 2, kPaperSizeRecordVersion},
      {StatusId::OutputPaperSize, 3, kOutputPaperSizeRecordVersion},
      {StatusId::JobType, 3, kJobTypeRecordVersion},
      {StatusId::Scale, 2, kScaleRecordVersion},
      {StatusId::Nup, 2, kNupRecordVersion},
      {StatusId::WatermarkDefinition, 3, kWatermarkRecordVersion},
      {StatusId::Sort, 2, kSortRecordVersion},
      {StatusId::PaperRotation, 3, kPaperRotationRecordVersion},
      {StatusId::HeaderFooter, 2, kHeaderFooterRecordVersion},
      {StatusId::Preset, 2, kPresetRecordVersion},
      {StatusId::Chapter, 2, kChapterRecordVersion},
  };
  // This must be a fatal check: the loop below indexes both arrays with the same i, and a shorter
  // table would be read past its end.
  ASSERT_EQ(std::size(cases), StatusRecordVersionTable.size());
  std::set<int32_t> multi;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const StatusRecordVersionList& list = StatusRecordVersionTable[i];
    SCOPED_TRACE(list.status_id);
    EXPECT_EQ(list.status_id, Id(cases[i].id));
    // The list is indexed by version number and index 0 is a placeholder, so a list of four
    // entries, as for the job type, has 3 as its newest version.
    EXPECT_EQ(list.versions.size() - 1, cases[i].newest);
    EXPECT_EQ(cases[i].header_constant, cases[i].newest);
    EXPECT_EQ(NewestRecordVersion(list.status_id), cases[i].newest);
    // The row carries the same list and the newest version's size.
    const StatusIdRow* row = FindStatusIdRow(list.status_id);
    ASSERT_NE(row, nullptr);
    // Equal data pointers mean that the row refers to the same storage as the list. A copy with
    // equal contents would not pass, and could drift apart from the list later.
    EXPECT_EQ(row->versions.data(), list.versions.data());
    EXPECT_EQ(row->size, static_cast<uint32_t>(list.versions.back().size));
    multi.insert(list.status_id);
  }
  for (const StatusIdRow& row : StatusIdTable) {
    // An empty list stands for a single version. Such a status must still answer 1 as its newest
    // version, so the lookup cannot take that number from the list's length.
    if (multi.count(row.id) == 0 && row.kind != StatusRecordKind::None) {
      EXPECT_TRUE(row.versions.empty()) << row.id;
      EXPECT_EQ(NewestRecordVersion(row.id), 1u) << row.id;
    }
  }
}

// Index 0 is no version; sizes never shrink and the API version a record
// version needs never falls; the first usable version needs exactly the API
// version from which the status exists.
TEST(StatusRecordVersionTableTest, VersionsGrowInSizeAndApiVersion) {
  for (const StatusRecordVersionList& list : StatusRecordVersionTable) {
    SCOPED_TRACE(list.status_id);
    // A list needs the placeholder at index 0 and at least two version entries after it. A status
    // with one version has no list at all.
    ASSERT_GE(list.versions.size(), 3u);
    EXPECT_EQ(list.versions[0].size, 0);
    EXPECT_EQ(list.versions[0].lowest_api_version, 0);
    const StatusIdRow* row = FindStatusIdRow(list.status_id);
    ASSERT_NE(row, nullptr);
    // The flag marks the first entry that has a size, not index 1. For status 56 index 1 is empty,
    // so the API version of the row is compared with that of version 2.
    bool first = true;
    // Starting from zero makes the strict comparison below demand an API version of at least 1
    // from the first usable entry.
    RecordVersionEntry previous{0, 0};
    for (size_t version = 1; version < list.versions.size(); ++version) {
      const RecordVersionEntry& entry = list.versions[version];
      if (entry.size == 0) {
        // Only status 56 has a gap: its version 1.
        EXPECT_EQ(list.status_id, Id(StatusId::Preset));
        EXPECT_EQ(version, 1u);
        EXPECT_EQ(entry.lowest_api_version, 0);
        // Leaving the loop body here keeps first and previous unchanged, so the gap neither uses
        // up the check against the row nor takes part in the growth comparisons.
        continue;
      }
      if (first) {
        EXPECT_EQ(entry.lowest_api_version, row->api_version);
      }
      // Sizes may stay equal, as with versions 2 and 3 of the output paper size, which both take
      // 32 bytes. The API version must rise strictly, or two versions would become available at
      // once and the older could never be the newest one carried.
      EXPECT_GE(entry.size, previous.size);
      EXPECT_GT(entry.lowest_api_version, previous.lowest_api_version);
      EXPECT_LE(entry.lowest_api_version, 21);
      previous = entry;
      first = false;
    }
  }
}

// Names have to match in full and in case. The near misses cover another case, a cut name, and a
// blank before or after it.
TEST(StatusIdLookupTest, NamesMatchExactlyAndUnknownIdsHaveNoRow) {
  const struct {
    const char* name;
    int32_t id;  // 0: no row
  } names[] = {
      {"SettingFileLoad", 1}, {"Copies", 9},  {"ColorMatchingMode", 269}, {"copies", 0}, {"COPIES", 0},
      {"Copie", 0},           {"Copies ", 0}, {" Copies", 0},             {"", 0},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    const StatusIdRow* row = FindStatusIdRowByName(c.name);
    // Id 0 can stand for "no row" because the ids in the table start at 1.
    EXPECT_EQ(row != nullptr ? row->id : 0, c.id);
  }
  // A view that runs past an embedded NUL is no name either.
  EXPECT_EQ(FindStatusIdRowByName(std::string_view("Copies\0x", 8)), nullptr);

  // The values 0, 83, 256 and 270 lie directly beside the edges of the two id ranges. The extreme
  // ones matter to a lookup that turns the id into an index: subtracting from INT32_MIN before
  // checking the range would overflow. Each helper has to answer 0 for an unknown id instead of
  // relying on its caller to check first.
  for (const int32_t id : {0, -1, -9, 83, 256, 270, 512, 0x30000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(FindStatusIdRow(id), nullptr) << id;
    EXPECT_EQ(NewestRecordVersion(id), 0u) << id;
    EXPECT_EQ(StatusRecordSize(id, 1), 0u) << id;
    EXPECT_EQ(ChooseRecordVersion(id, 1, 21, RecordUse::Set).version, 0u) << id;
  }
}

// ---------------------------------------------------------------------------
// Layouts

// The fields whose place is easiest to get wrong: text fields of odd widths
// with fields behind them, the padding before aligned fields, the version
// tails and the overlapping command layout.
TEST(StatusRecordLayoutTest, FieldsSitWhereTheRecordsPutThem) {
  // The expected places are literals, so that a changed struct cannot move them along. They can be
  // followed by adding: user_id at 12 with 9 bytes ends at 21, where job_password starts, and 5
  // more lead to 26. Where an aligned field follows text there is padding:
  // print_save_stored_password ends at 468 + 9 = 477 and shared_printer_data starts at 480. The
  // command's driver_version covers 8 to 39 and thus overlaps value at 24 and second_value at 28.
  const struct {
    const char* field;
    size_t offset;
    size_t width;
    size_t expected_offset;
    size_t expected_width;
  } fields[] = {
      {"JobType.user_id", offsetof(JobTypeRecord, user_id), sizeof(JobTypeRecord::user_id), 12, 9},
      {"JobType.job_password", offsetof(JobTypeRecord, job_password), sizeof(JobTypeRecord::job_password), 21, 5},
      {"JobType.stored_password", offsetof(JobTypeRecord, stored_password), sizeof(JobTypeRecord::stored_password),
       26, 5},
      {"JobType.owner_name", offsetof(JobTypeRecord, owner_name), sizeof(JobTypeRecord::owner_name), 31, 17},
      {"JobType.document_name", offsetof(JobTypeRecord, document_name), sizeof(JobTypeRecord::document_name), 48, 17},
      {"JobType.merge_file_name", offsetof(JobTypeRecord, merge_file_name), sizeof(JobTypeRecord::merge_file_name),
       65, 65},
      {"JobType.overlay_file", offsetof(JobTypeRecord, overlay_file), sizeof(JobTypeRecord::overlay_file), 130, 260},
      {"JobType.long_job_password", offsetof(JobTypeRecord, long_job_password),
       sizeof(JobTypeRecord::long_job_password), 390, 9},
      {"JobType.print_save_stored_password", offsetof(JobTypeRecord, print_save_stored_password),
       sizeof(JobTypeRecord::print_save_stored_password), 468, 9},
      {"JobType.shared_printer_data", offsetof(JobTypeRecord, shared_printer_data),
       sizeof(JobTypeRecord::shared_printer_data), 480, 4},
      {"Watermark.text", offsetof(WatermarkRecord, text), sizeof(WatermarkRecord::text), 44, 33},
      {"Watermark.font_name", offsetof(WatermarkRecord, font_name), sizeof(WatermarkRecord::font_name), 77, 32},
      {"Watermark.image_file", offsetof(WatermarkRecord, image_file), sizeof(WatermarkRecord::image_file), 109, 260},
      {"Watermark.line_pitch", offsetof(WatermarkRecord, line_pitch), sizeof(WatermarkRecord::line_pitch), 372, 4},
      {"Watermark.tile_flags", offsetof(WatermarkRecord, tile_flags), sizeof(WatermarkRecord::tile_flags), 396, 4},
      {"Watermark.two_plane_print", offsetof(WatermarkRecord, two_plane_print),
       sizeof(WatermarkRecord::two_plane_print), 412, 4},
      {"HeaderFooter.text", offsetof(HeaderFooterRecord, text), sizeof(HeaderFooterRecord::text), 68, 33},
      {"HeaderFooter.print_order", offsetof(HeaderFooterRecord, print_order), sizeof(HeaderFooterRecord::print_order),
       104, 4},
      {"CopyProtect.text", offsetof(CopyProtectRecord, text), sizeof(CopyProtectRecord::text), 24, 65},
      {"CopyProtect.font_name", offsetof(CopyProtectRecord, font_name), sizeof(CopyProtectRecord::font_name), 89, 32},
      {"CopyProtect.font_point", offsetof(CopyProtectRecord, font_point), sizeof(CopyProtectRecord::font_point), 124,
       4},
      {"Preset.name", offsetof(PresetRecord, name), sizeof(PresetRecord::name), 264, 37},
      {"Preset.comment", offsetof(PresetRecord, comment), sizeof(PresetRecord::comment), 301, 513},
      {"Preset.preset_number", offsetof(PresetRecord, preset_number), sizeof(PresetRecord::preset_number), 816, 4},
      {"AuthenticationUser.password", offsetof(AuthenticationUserRecord, password),
       sizeof(AuthenticationUserRecord::password), 265, 259},
      {"AuthenticationMode.network_key", offsetof(AuthenticationModeRecord, network_key),
       sizeof(AuthenticationModeRecord::network_key), 8, 33},
      {"ExtendedCommand.driver_version", offsetof(ExtendedCommandRecord, body) + offsetof(ExtendedCommandBody, driver_version),
       sizeof(ExtendedCommandBody::driver_version), 8, 32},
      {"ExtendedCommand.value", offsetof(ExtendedCommandRecord, body) + offsetof(ExtendedCommandValues, value),
       sizeof(ExtendedCommandValues::value), 24, 4},
      {"ExtendedCommand.second_value",
       offsetof(ExtendedCommandRecord, body) + offsetof(ExtendedCommandValues, second_value),
       sizeof(ExtendedCommandValues::second_value), 28, 4},
      {"ExtendedCommand.text", offsetof(ExtendedCommandRecord, text), sizeof(ExtendedCommandRecord::text), 40, 260},
      {"ColorBalance.image.blue", offsetof(ColorBalanceRecord, image) + offsetof(ColorBalanceTriple, blue),
       sizeof(ColorBalanceTriple::blue), 30, 2},
      {"TrayInfo.other_limits.min_width", offsetof(TrayInfoRecord, other_limits) + offsetof(TrayCustomSizeLimits, min_width),
       sizeof(TrayCustomSizeLimits::min_width), 52, 4},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.field);
    // Offset and width are both needed. If the preset comment grew from 513 to 515 bytes, it would
    // only swallow the padding, preset_number would stay at 816, and the width check alone would
    // notice.
    EXPECT_EQ(f.offset, f.expected_offset);
    EXPECT_EQ(f.width, f.expected_width);
  }
}

// A record a client wrote as little-endian bytes reads back field by field,
// signed fields with their sign.
TEST(StatusRecordLayoutTest, CallerBytesReadAsTheFields) {
  // The fill of 0xCC leaves no accidental zeros, so a field that reads correctly does so from the
  // bytes put there and not from a cleared buffer.
  std::vector<uint8_t> bytes(sizeof(JobTypeRecord), 0xCC);
  const auto put32 = [&bytes](size_t offset, uint32_t value) {
    // The low byte goes first whatever the host's byte order, so the buffer holds what the format
    // prescribes rather than a copy of a native integer.
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(0, 3);
  put32(4, 9);
  put32(8, kJobFieldUserId | kJobFieldSharedPrinterData);
  // The sixth byte is the terminator and has to be copied too; without it the 0xCC fill would
  // follow the text.
  std::memcpy(&bytes[12], "USER1\0", 6);
  // The pattern 0xFFFFFFFE is -2 in a signed 32-bit field, whereas an unsigned field would give
  // 4294967294.
  put32(480, 0xFFFFFFFEu);
  JobTypeRecord job{};
  std::memcpy(&job, bytes.data(), sizeof job);
  EXPECT_EQ(job.StatusRecordVersion, 3u);
  EXPECT_EQ(job.job_type, 9);
  EXPECT_EQ(job.field_flags, 0x4001u);
  EXPECT_STREQ(job.user_id, "USER1");
  EXPECT_EQ(job.shared_printer_data, -2);

  uint8_t adjust_bytes[32] = {};
  // Bytes 8 and 9 form 0xFFF6, which is -10 only if the field is signed and 16 bits wide; a 32-bit
  // field would take in the two zero bytes behind it and read 65526.
  adjust_bytes[8] = 0xF6;  // -10
  adjust_bytes[9] = 0xFF;
  adjust_bytes[14] = 0x34;
  adjust_bytes[15] = 0x12;
  AdjustRecord adjust{};
  std::memcpy(&adjust, adjust_bytes, sizeof adjust);
  EXPECT_EQ(adjust.value, -10);
  EXPECT_EQ(adjust.image_value, 0x1234);

  uint8_t command_bytes[sizeof(ExtendedCommandRecord)] = {};
  // Offsets 24 and 28 lie inside the area that driver_version covers in the other view of the
  // body, so these bytes are read through the values view.
  command_bytes[24] = 0x05;
  command_bytes[28] = 0x07;
  ExtendedCommandRecord command{};
  std::memcpy(&command, command_bytes, sizeof command);
  EXPECT_EQ(command.body.values.value, 5);
  EXPECT_EQ(command.body.values.second_value, 7);
}

// A version's size covers exactly the fields that version carries.
TEST(StatusRecordLayoutTest, OlderVersionsEndBeforeTheirNewerFields) {
  // A field is covered only if it ends within the version's size; starting there is not enough.
  // Version 1 of the job type has 392 bytes: overlay_file ends at 130 + 260 = 390 and is covered,
  // while long_job_password starts at 390 but ends at 399 and is not. Version 2 of the watermark
  // has 412 bytes, so reserved_404 ends exactly on its edge and two_plane_print starts just behind
  // it.
  const struct {
    StatusId id;
    uint32_t version;
    size_t offset;
    size_t width;
    bool covered;
  } cases[] = {
      {StatusId::JobType, 1, offsetof(JobTypeRecord, overlay_file), sizeof(JobTypeRecord::overlay_file), true},
      {StatusId::JobType, 1, offsetof(JobTypeRecord, long_job_password), sizeof(JobTypeRecord::long_job_password),
       false},
      {StatusId::JobType, 2, offsetof(JobTypeRecord, long_stored_password),
       sizeof(JobTypeRecord::long_stored_password), true},
      {StatusId::JobType, 2, offsetof(JobTypeRecord, hold_document_name), sizeof(JobTypeRecord::hold_document_name),
       false},
      {StatusId::JobType, 3, offsetof(JobTypeRecord, shared_printer_data), 4, true},
      {StatusId::UserId, 1, offsetof(JobTypeRecord, long_job_password), sizeof(JobTypeRecord::long_job_password),
       false},
      {StatusId::WatermarkDefinition, 1, offsetof(WatermarkRecord, image_file), sizeof(WatermarkRecord::image_file),
       true},
      {StatusId::WatermarkDefinition, 1, offsetof(WatermarkRecord, line_pitch), 4, false},
      {StatusId::WatermarkDefinition, 2, offsetof(WatermarkRecord, reserved_404), 8, true},
      {StatusId::WatermarkDefinition, 2, offsetof(WatermarkRecord, two_plane_print), 4, false},
      {StatusId::HeaderFooter, 1, offsetof(HeaderFooterRecord, print_order), 4, false},
      {StatusId::HeaderFooter, 2, offsetof(HeaderFooterRecord, print_order), 4, true},
      {StatusId::Chapter, 1, offsetof(ChapterStatusRecord, end_page), 4, false},
      {StatusId::Chapter, 2, offsetof(ChapterStatusRecord, end_page), 4, true},
      {StatusId::Preset, 2, offsetof(PresetRecord, preset_number), 4, true},
      {StatusId::Preset, 1, 0, 4, false},  // no version 1: no record at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << Id(c.id) << " v" << c.version << " @" << c.offset);
    // For a version that does not exist the size is 0, so even a field at offset 0 counts as not
    // covered.
    EXPECT_EQ(RecordSizeCovers(StatusRecordSize(Id(c.id), c.version), c.offset, c.width), c.covered);
  }
  // An offset beyond the record fails even with no width, while an empty field exactly at the end
  // passes. In the middle case 28 + SIZE_MAX would wrap to 27 and look as if it fitted, so the sum
  // must not be formed before the bounds are known.
  EXPECT_FALSE(RecordSizeCovers(32, 33, 0));
  EXPECT_FALSE(RecordSizeCovers(32, 28, SIZE_MAX));  // no wrap-around
  EXPECT_TRUE(RecordSizeCovers(32, 32, 0));
}

// ---------------------------------------------------------------------------
// Record-version rules

TEST(RecordVersionRulesTest, VersionsResolveAndMeetTheirApiVersion) {
  constexpr RecordUse kSet = RecordUse::Set;
  constexpr RecordUse kRead = RecordUse::Read;
  // The given version is resolved first and then held against the API version. A set takes 0 as 1
  // and anything too new as the newest, so job type 9 becomes 3, which API 13 refuses instead of
  // falling back to 2. A read refuses what is too new and answers 0 with the newest version the
  // API carries: the output paper size gives 3 at API 12 and 2 at API 11. Scale differs between
  // the operations: version 2 is read at API 1 but set only from API 14.
  const struct {
    const char* what;
    StatusId id;
    uint32_t given;
    int32_t api;
    RecordUse use;
    uint32_t version;  // 0: refused
    uint32_t size;
  } cases[] = {
      {"job type v3 needs API 14", StatusId::JobType, 3, 13, kRead, 0, 0},
      {"job type v3 at API 14", StatusId::JobType, 3, 14, kRead, 3, 484},
      {"job type v2 at API 10", StatusId::JobType, 2, 10, kSet, 2, 408},
      {"job type v1", StatusId::JobType, 1, 1, kRead, 1, 392},
      {"watermark v2 needs API 3", StatusId::WatermarkDefinition, 2, 2, kRead, 0, 0},
      {"watermark v2 at API 3", StatusId::WatermarkDefinition, 2, 3, kRead, 2, 412},
      {"watermark v3 needs API 10", StatusId::WatermarkDefinition, 3, 9, kRead, 0, 0},
      {"watermark v3 at API 10", StatusId::WatermarkDefinition, 3, 10, kRead, 3, 420},
      {"watermark v1", StatusId::WatermarkDefinition, 1, 1, kRead, 1, 372},
      {"preset set v1 refused", StatusId::Preset, 1, 21, kSet, 0, 0},
      {"preset set v0 is v1, refused", StatusId::Preset, 0, 21, kSet, 0, 0},
      {"preset set v2", StatusId::Preset, 2, 11, kSet, 2, 824},
      {"preset read v1 served as v2", StatusId::Preset, 1, 11, kRead, 2, 824},
      {"preset read v1 below API 11", StatusId::Preset, 1, 10, kRead, 0, 0},
      {"set newer than the row: newest", StatusId::Duplex, 5, 1, kSet, 1, 32},
      {"set newer than the row: newest, API-checked", StatusId::JobType, 9, 13, kSet, 0, 0},
      {"set newer than the row at API 14", StatusId::JobType, 9, 14, kSet, 3, 484},
      {"set v0 reads as v1", StatusId::PaperSize, 0, 1, kSet, 1, 32},
      {"set v0 of a late status needs its API", StatusId::HeaderFooter, 0, 7, kSet, 0, 0},
      {"read v0 gets the newest", StatusId::OutputPaperSize, 0, 12, kRead, 3, 32},
      {"read v0 gets the newest the API version carries", StatusId::OutputPaperSize, 0, 11, kRead, 2, 32},
      {"read v0 of a late status below its API", StatusId::Chapter, 0, 12, kRead, 0, 0},
      {"read v0 at the chapter's first API", StatusId::Chapter, 0, 13, kRead, 1, 36},
      {"read newer than the row", StatusId::Chapter, 3, 21, kRead, 0, 0},
      {"read newer, single version", StatusId::Copies, 2, 21, kRead, 0, 0},
      {"single version read v0", StatusId::Copies, 0, 1, kRead, 1, 32},
      {"single version set of v7", StatusId::CopyProtect, 7, 11, kSet, 1, 172},
      {"user id keeps the v1 prefix", StatusId::UserId, 1, 1, kRead, 1, 392},
      {"scale read is not API-checked", StatusId::Scale, 2, 1, kRead, 2, 32},
      {"scale set v2 needs API 14", StatusId::Scale, 2, 13, kSet, 0, 0},
      {"scale set v2 at API 14", StatusId::Scale, 2, 14, kSet, 2, 32},
      {"chapter v1 at API 13", StatusId::Chapter, 1, 13, kSet, 1, 36},
      {"chapter v2 needs API 15", StatusId::Chapter, 2, 14, kRead, 0, 0},
      {"chapter v2 at API 15", StatusId::Chapter, 2, 15, kRead, 2, 40},
      {"header footer v1 needs API 8", StatusId::HeaderFooter, 1, 7, kRead, 0, 0},
      {"header footer v1 at API 8", StatusId::HeaderFooter, 1, 8, kRead, 1, 104},
      {"negative API counts as 0", StatusId::Sort, 1, -7, kRead, 0, 0},
      {"huge version is newest on a set", StatusId::Sort, UINT32_MAX, 10, kSet, 2, 32},
      {"huge version is refused on a read", StatusId::Sort, UINT32_MAX, 21, kRead, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordVersionChoice choice = ChooseRecordVersion(Id(c.id), c.given, c.api, c.use);
    // Version and size are checked together, since a refusal has to clear both; a size left over
    // from a refused version could be taken for a usable record.
    EXPECT_EQ(choice.version, c.version);
    EXPECT_EQ(choice.size, c.size);
  }
}

// The three steps answer on their own too: what a version resolves to, whether
// a resolved version may be used, and its size.
TEST(RecordVersionRulesTest, StepsAnswerSeparately) {
  // This step knows no API version, so a read of version 0 resolves to the newest version of all.
  // Limiting it to what the API carries shows only in ChooseRecordVersion.
  EXPECT_EQ(ResolveRecordVersion(Id(StatusId::Preset), 0, RecordUse::Read), 2u);
  EXPECT_EQ(ResolveRecordVersion(Id(StatusId::JobType), 0, RecordUse::Set), 1u);
  EXPECT_EQ(ResolveRecordVersion(Id(StatusId::JobType), 4, RecordUse::Read), 0u);
  EXPECT_EQ(ResolveRecordVersion(36, 1, RecordUse::Read), 0u);
  EXPECT_FALSE(IsRecordVersionAllowed(Id(StatusId::Preset), 1, 21, RecordUse::Read));  // unresolved gap
  EXPECT_FALSE(IsRecordVersionAllowed(Id(StatusId::Copies), 0, 21, RecordUse::Read));
  // Copies has a single version and passes even at API version -3, whereas Sort, which has a
  // version list, is refused at -7 in the table above.
  EXPECT_TRUE(IsRecordVersionAllowed(Id(StatusId::Copies), 1, -3, RecordUse::Set));
  // Reads of the scale status skip the API check, but not the check that the version exists: 3
  // lies past its newest version, 2.
  EXPECT_FALSE(IsRecordVersionAllowed(Id(StatusId::Scale), 3, 21, RecordUse::Read));
  EXPECT_EQ(StatusRecordSize(Id(StatusId::JobType), 0), 0u);
  EXPECT_EQ(StatusRecordSize(Id(StatusId::Preset), 1), 0u);
  EXPECT_EQ(StatusRecordSize(Id(StatusId::SettingFileLoad), 1), kPresetRecordSize);
  // Asking for a size does not fall back to the newest version as a set does. A version past the
  // last one gives 0, both for a status without a list and, in the next line, for one whose list
  // ends at 3.
  EXPECT_EQ(StatusRecordSize(Id(StatusId::SettingFileLoad), 2), 0u);
  EXPECT_EQ(StatusRecordSize(Id(StatusId::OutputPaperSize), 4), 0u);
}

// ---------------------------------------------------------------------------
// Text fields

// The field sits at the very end of its own allocation, so a read past it is
// caught by the address sanitiser.
std::unique_ptr<char[]> ExactField(std::string_view bytes) {
  // No byte is added for a terminator, and the copy goes by length, so embedded NULs survive and a
  // field without one really has none. The caller owns the block.
  auto field = std::make_unique<char[]>(bytes.size());
  std::memcpy(field.get(), bytes.data(), bytes.size());
  return field;
}

TEST(RecordTextTest, ReadStopsAtTheNulInsideTheField) {
  // The views carry explicit lengths because a view built from the bare literal would end at the
  // first NUL. The field "abcdef" plus NUL fills its 7 bytes and is valid; "abcdefg" fills them
  // with no terminator and is an error, not a text of seven characters.
  const struct {
    std::string_view bytes;
    int32_t result;
    std::string_view text;
  } cases[] = {
      {std::string_view("abc\0xyz", 7), 0, "abc"},
      {std::string_view("\0abcdef", 7), 0, ""},
      {std::string_view("abcdef\0", 7), 0, "abcdef"},
      {std::string_view("abcdefg", 7), kUnterminatedTextError, ""},
      {std::string_view("\x82\xA0\0", 3), 0, "\x82\xA0"},
      {std::string_view("\0", 1), 0, ""},
      {std::string_view("x", 1), kUnterminatedTextError, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const auto field = ExactField(c.bytes);
    // The old value shows that a failed read empties the output, so a caller who overlooks the
    // error code does not go on with text from an earlier field.
    std::string_view text = "stale";
    EXPECT_EQ(ReadRecordText(field.get(), c.bytes.size(), &text), c.result);
    EXPECT_EQ(text, c.text);
  }
  std::string_view text = "stale";
  // A null field and a width of 0 both count as unterminated text. With width 0 the 'x' must not
  // be taken into account, as it lies outside the field.
  EXPECT_EQ(ReadRecordText(nullptr, 9, &text), kUnterminatedTextError);
  EXPECT_EQ(text, "");
  char empty[1] = {'x'};
  EXPECT_EQ(ReadRecordText(empty, 0, &text), kUnterminatedTextError);
}

// A caller's record with a full user id runs straight into the next field:
// the id is refused, not read together with the password behind it.
TEST(RecordTextTest, AnUnterminatedFieldDoesNotRunIntoTheNext) {
  JobTypeRecord job{};
  // Copying sizeof user_id takes nine letters and leaves out the literal's NUL. The password
  // starts at the next byte, so a read that looked for a NUL without a limit would return
  // "ABCDEFGHI1234".
  std::memcpy(job.user_id, "ABCDEFGHI", sizeof job.user_id);
  std::memcpy(job.job_password, "1234", 5);
  std::string_view text;
  // This overload gets the width from the array type, so the limit cannot differ from the field's
  // declaration.
  EXPECT_EQ(ReadRecordText(job.user_id, &text), kUnterminatedTextError);
  EXPECT_EQ(ReadRecordText(job.job_password, &text), 0);
  EXPECT_EQ(text, "1234");
}

TEST(RecordTextTest, WriteCutsWithoutSplittingACharacterAndClearsTheRest) {
  // The double-byte characters are those of the ANSI code page 932.
  const UINT code_page = GetACP();
  // The expected cuts hold only under this code page, where 0x82 starts a two-byte character. If
  // it cannot be set, the test stops here instead of reporting misleading differences.
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  // One byte of the width is reserved for the NUL, and a lead byte left without its partner is
  // dropped. With width 5, "abc" and a two-byte character are cut to four bytes, the last of them
  // a lone lead byte, so 3 remain. With width 4, two such characters are cut to three bytes and
  // then to 2. The katakana bytes are whole characters by themselves, so all three places are
  // used.
  const struct {
    const char* what;
    size_t width;
    std::string_view text;
    std::string_view kept;
  } cases[] = {
      {"short", 9, "abc", "abc"},
      {"exactly width - 1", 5, "1234", "1234"},
      {"cut to width - 1", 5, "12345678", "1234"},
      {"empty", 5, "", ""},
      {"one-byte field holds only the NUL", 1, "abc", ""},
      {"double-byte character fits", 5, "ab\x82\xA0", "ab\x82\xA0"},
      {"lead byte on the last place is dropped", 5, "abc\x82\xA0", "abc"},
      {"two double-byte characters, second cut", 4, "\x82\xA0\x82\xA1", "\x82\xA0"},
      {"single-byte katakana are one byte each", 4, "\xB1\xB2\xB3\xB4", "\xB1\xB2\xB3"},
      {"broken lead byte at the end", 9, "ab\x82", "ab"},
      {"embedded NUL ends the text", 9, std::string_view("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The field starts full of 'Z' with no NUL, so both the terminator and the cleared rest must
    // come from the write itself.
    auto field = ExactField(std::string(c.width, 'Z'));
    EXPECT_EQ(WriteRecordText(field.get(), c.width, c.text), c.kept.size());
    EXPECT_EQ(std::string_view(field.get(), c.kept.size()), c.kept);
    // The whole tail has to be zero, not only the byte after the text; otherwise remains of an
    // earlier, longer text would stay in the record.
    for (size_t i = c.kept.size(); i < c.width; ++i) EXPECT_EQ(field[i], 0) << i;
    std::string_view back;
    // Reading back proves that whatever was written, even cut or empty, is terminated inside the
    // field.
    EXPECT_EQ(ReadRecordText(field.get(), c.width, &back), 0);
    EXPECT_EQ(back, c.kept);
  }
  // A field of width 0 has no room even for the NUL, so the write must leave the byte alone and
  // report nothing kept. A null field gives the same answer.
  char none[1] = {'Z'};
  EXPECT_EQ(WriteRecordText(none, 0, "abc"), 0u);
  EXPECT_EQ(none[0], 'Z');
  EXPECT_EQ(WriteRecordText(nullptr, 9, "abc"), 0u);
  // The code page outlives this test, so the saved one is restored for the tests that follow. The
  // checks since the switch are EXPECTs, which let a failing test run on to this line; an ASSERT
  // among them could return early and skip it.
  standin::SetAnsiCodePage(code_page);
}

// A field written through the record's own array keeps the bytes around it.
TEST(RecordTextTest, WritingAFieldLeavesItsNeighbours) {
  AuthenticationModeRecord record;
  // The pattern makes every byte nonzero, so a write that strays before or behind the field
  // changes something that the checks below can see.
  std::memset(&record, 0xAB, sizeof record);
  const std::string key(40, 'k');
  // The field is 33 bytes wide, so 32 of the 40 characters are kept and the last place takes the
  // NUL. The padding checked below begins directly behind it, at 8 + 33 = 41.
  EXPECT_EQ(WriteRecordText(record.network_key, key), 32u);
  EXPECT_EQ(record.mode, static_cast<int32_t>(0xABABABABu));
  for (const uint8_t byte : record.padding_41) EXPECT_EQ(byte, 0xAB);
  EXPECT_EQ(std::string_view(record.network_key), std::string(32, 'k'));

  // A field cut in place from its own text.
  PresetRecord preset{};
  // The name gets 36 letters, and its 37th byte stays zero from the initialisation.
  std::memset(preset.name, 'n', sizeof preset.name - 1);
  // Source and destination start at the same address, so the write has to cope with overlap and
  // must clear the rest only after the text is in place. Clearing the field first would wipe the
  // text it is about to copy.
  EXPECT_EQ(WriteRecordText(preset.name, std::string_view(preset.name, 20)), 20u);
  // The view built from the array ends at the first NUL, so a length of 20 shows that the
  // remaining 16 letters no longer follow the text.
  EXPECT_EQ(std::string_view(preset.name), std::string(20, 'n'));
}

}  // namespace
}  // namespace tqdxdrv

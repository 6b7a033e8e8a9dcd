// The settings API client's field tables against the driver's status
// tables: every status with a record has a table, each field lies within
// the size of the record version that first carries it, the client's
// record versions and read-only statuses are the driver's, and a field is
// filled from a command-line value only when the value fits it.
#include "record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"

namespace tqdx::test {
namespace {

using tqdxclient::FieldKind;
using tqdxclient::FieldUse;
using tqdxclient::RecordField;

TEST(RecordFields, EveryRecordHasATableWithinItsVersionsSizes) {
  for (const tqdxdrv::StatusIdRow& row : tqdxdrv::StatusIdTable) {
    SCOPED_TRACE(row.id);
    if (row.kind == tqdxdrv::StatusRecordKind::None) {
      EXPECT_TRUE(tqdxclient::RecordFieldsOf(row.id).empty());
      continue;
    }
    const uint32_t first = tqdxclient::FirstRecordVersion(row.id);
    // Status 50 has two layouts; the command decides.
    std::vector<uint8_t> version_command(tqdxdrv::kExtendedCommandRecordSize, 0);
    version_command[0] = 1;
    const uint8_t* const records[] = {nullptr, version_command.data()};
    for (const uint8_t* record : records) {
      const auto fields = tqdxclient::RecordFieldsOf(row.id, record);
      ASSERT_FALSE(fields.empty());
      for (const RecordField& field : fields) {
        SCOPED_TRACE(field.name);
        const uint32_t version = std::max(field.since, first);
        const uint32_t size = tqdxdrv::StatusRecordSize(row.id, version);
        ASSERT_NE(size, 0u) << "no record version " << version;
        EXPECT_LE(field.offset + field.size, size);
        // A field of a later version of a record that grows reaches beyond
        // the version before it (it may start in that version's padding).
        const uint32_t before = field.since > first ? tqdxdrv::StatusRecordSize(row.id, field.since - 1) : 0;
        if (before != 0 && before < size) {
          EXPECT_GT(field.offset + field.size, before);
        }
        const RecordField* found = tqdxclient::FindRecordField(row.id, field.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->offset, field.offset);
      }
    }
    EXPECT_EQ(tqdxclient::NewestRecordVersion(row.id), tqdxdrv::NewestRecordVersion(row.id));
    // The first version a set can take is the first with a record.
    EXPECT_NE(tqdxdrv::StatusRecordSize(row.id, first), 0u);
    if (first > 1) {
      EXPECT_EQ(tqdxdrv::StatusRecordSize(row.id, first - 1), 0u);
    }
    EXPECT_EQ(tqdxclient::IsReadOnlyStatus(row.id), row.has_read && !row.has_set);
  }
}

TEST(RecordFields, AValueIsWrittenOnlyWhenItFitsItsField) {
  const auto field = [](int32_t id, const char* name) {
    const RecordField* found = tqdxclient::FindRecordField(id, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  };
  const RecordField* value = field(9, "value");
  const RecordField* adjust = field(40, "value");
  const RecordField* layout = field(14, "layout");
  const RecordField* flags = field(10, "field_flags");
  const RecordField* user_id = field(10, "user_id");
  const RecordField* header_text = field(47, "text");
  ASSERT_TRUE(value && adjust && layout && flags && user_id && header_text);
  EXPECT_EQ(adjust->kind, FieldKind::I16);
  EXPECT_EQ(user_id->size, sizeof(tqdxdrv::JobTypeRecord::user_id));

  struct Case {
    const RecordField* field;
    const char* text;
    const char* refusal;   // "" when written
    std::vector<uint8_t> bytes;  // the field's bytes when written
  };
  const std::string long_text(33, 't');
  const Case cases[] = {
      {value, "-3", "", {0xFD, 0xFF, 0xFF, 0xFF}},
      {value, "0x10", "", {0x10, 0, 0, 0}},
      {value, "2147483648", "value \"2147483648\" is no number from -2147483648 to 2147483647", {}},
      {value, "", "value \"\" is no number", {}},
      {value, " 5", "value \" 5\" is no number", {}},
      {value, "5x", "value \"5x\" is no number", {}},
      {adjust, "-32768", "", {0x00, 0x80}},
      {adjust, "32768", "value \"32768\" is no number from -32768 to 32767", {}},
      {layout, "4294967295", "", {0xFF, 0xFF, 0xFF, 0xFF}},
      {layout, "-1", "layout \"-1\" is no number from 0 to 4294967295", {}},
      {flags, "user_id|long_job_password", "", {0x81, 0, 0, 0}},
      {flags, "user_id|0x4000", "", {0x01, 0x40, 0, 0}},
      {flags, "user_id|pin", "field_flags \"user_id|pin\" is no number from 0 to 4294967295 nor names of its bits (",
       {}},
      {flags, "user_id|", "field_flags \"user_id|\" is no number", {}},
      {user_id, "12345678", "", {'1', '2', '3', '4', '5', '6', '7', '8', 0}},
      {user_id, "", "", std::vector<uint8_t>(9, 0)},
      {user_id, "123456789", "the text of user_id holds at most 8 bytes, \"123456789\" has 9", {}},
      {header_text, long_text.c_str(), "the text of text holds at most 32 bytes", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field->name) + "=" + c.text);
    // The field's neighbours keep their bytes; a refused value writes none.
    std::vector<uint8_t> record(tqdxdrv::kPresetRecordSize, 0xEE);
    const std::string refusal = tqdxclient::WriteRecordField(record.data(), *c.field, c.text);
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(std::vector<uint8_t>(record.begin() + static_cast<ptrdiff_t>(c.field->offset),
                                     record.begin() + static_cast<ptrdiff_t>(c.field->offset + c.field->size)),
                c.bytes);
      for (size_t i = 0; i < record.size(); ++i) {
        if (i < c.field->offset || i >= c.field->offset + c.field->size) {
          ASSERT_EQ(record[i], 0xEE) << i;
        }
      }
    } else {
      EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
      EXPECT_EQ(record, std::vector<uint8_t>(tqdxdrv::kPresetRecordSize, 0xEE));
    }
  }
}

}  // namespace
}  // namespace tqdx::test

// The settings API client's printout of status records: every record kind
// by field, texts quoted and bounded by their field, flag words by the
// names of their bits, lengths with their unit, and only the fields that
// lie within the size the read answered.
#include "record_print.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/exclude/records/status_records.h"

namespace tqdx::test {
namespace {

using tqdxclient::FormatStatusRecord;

// Copies the first `size` bytes of a record into a buffer of that length. Passing the size of an
// earlier record version gives the shorter buffer that version would fill. `size` must not exceed
// sizeof(Record), or memcpy reads past the object.
template <typename Record>
std::vector<uint8_t> Bytes(const Record& record, size_t size = sizeof(Record)) {
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), &record, size);
  return bytes;
}

// Each record starts zeroed and sets only the fields its cases look at, so an expected
// "chapter_count 0" or "mode 0" is a field left untouched that must still be printed.
TEST(RecordPrint, EveryKindPrintsItsFields) {
  tqdxdrv::ExtendedCommandRecord command{};
  command.StatusRecordVersion = 1;
  std::strcpy(command.body.driver_version, "7.82");
  std::strcpy(command.text, "7.219");

  tqdxdrv::HeaderFooterRecord header{};
  header.StatusRecordVersion = 2;
  // Together the two bits make the 5 of the expected "flags 5 (date|string)": the number comes
  // first, then the names of the set bits.
  header.flags = tqdxdrv::kHeaderFooterDateFlag | tqdxdrv::kHeaderFooterStringFlag;
  std::strcpy(header.font_name, "Sans");
  // Printed raw, the quote would end the quoted text early and the line break would split the
  // one-line printout, so each must come out as a backslash pair.
  std::strcpy(header.text, "a\"b\r\n");
  header.print_order = 1;

  tqdxdrv::DuplexRecord duplex{};
  duplex.StatusRecordVersion = 1;
  duplex.duplex_type = 2;
  duplex.odd_binding_margin = 254;
  duplex.function_switch = 1;

  tqdxdrv::PaperSizeRecord paper{};
  paper.StatusRecordVersion = 2;
  paper.paper_size = 9;
  paper.width = 2100;
  paper.length = 2970;

  // The paper number decides the unit: 9 prints its lengths in tenths of a millimetre, 256 in the
  // display unit, though both records have the same layout.
  tqdxdrv::PaperSizeRecord custom = paper;
  custom.paper_size = 256;
  custom.width = 827;
  custom.length = 583;

  tqdxdrv::PaperSizeRecord long_paper = paper;
  long_paper.paper_size = 385;
  // 40000 is more than the 32767 a signed 16-bit DEVMODE paper length can hold. The width of 2100
  // would fit, yet it must be printed in the display unit too, as both lengths share one unit.
  long_paper.length = 40000;
  tqdxdrv::PaperSizeRecord paper_v1 = paper;
  // Its case passes the record at full size, so the version alone has to keep custom_orientation
  // out of the printout. The header case cut to the version 1 size tests the opposite: version 2
  // with too few bytes.
  paper_v1.StatusRecordVersion = 1;
  paper_v1.paper_size = 9;

  tqdxdrv::OutputPaperSizeRecord output{};
  output.StatusRecordVersion = 3;
  output.output_size = 448;
  output.width = 827;
  output.length = 1169;
  tqdxdrv::OutputPaperSizeRecord model_output = output;
  model_output.output_size = 9;
  model_output.width = 2100;
  model_output.length = 2970;

  tqdxdrv::ChapterStatusRecord chapter{};
  chapter.StatusRecordVersion = 2;
  // Set to a non-zero value so that the case shows the field is left out whatever it holds, not
  // just when it is zero.
  chapter.operation = 2;
  chapter.chapter_number = 1;

  tqdxdrv::AuthenticationUserRecord user{};
  user.StatusRecordVersion = 1;
  std::strcpy(user.user_name, "someone");
  // The case searches for the stored texts as well as the field name, so a value printed under
  // another label would also fail.
  std::strcpy(user.password, "secret");

  tqdxdrv::ColorBalanceRecord balance{};
  balance.StatusRecordVersion = 1;
  balance.general.green = 3;
  balance.image.blue = -4;

  tqdxdrv::TrayInfoRecord tray{};
  tray.StatusRecordVersion = 1;
  tray.tray = 4;
  tray.other_limits.min_width = 550;

  tqdxdrv::FoldingRecord folding{};
  folding.StatusRecordVersion = 1;
  folding.folding_type = 255;
  // The corner bit and 0x10 make 18. A set bit without a name must show up as "other bits" and not
  // vanish from the list.
  folding.flags = tqdxdrv::kFoldingCornerFlag | 0x10;

  tqdxdrv::AuthenticationModeRecord authentication{};
  authentication.StatusRecordVersion = 1;
  authentication.mode = 2;
  std::strcpy(authentication.network_key, "secret-key");

  tqdxdrv::AdjustRecord adjust{};
  adjust.StatusRecordVersion = 1;
  adjust.value = -5;
  adjust.image_value = 7;

  // The parts are substrings of the printed line, not the whole of it, so a new field elsewhere
  // breaks no case. A part with a comma after its number, such as "general_green 3,", also pins
  // where the number ends.
  const struct {
    const char* what;
    int32_t status;
    std::vector<uint8_t> record;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  } cases[] = {
      {"texts of the version command", 50, Bytes(command),
       {"version 1, command 0, driver_version \"7.82\", text \"7.219\""}, {"second_value"}},
      {"flags by name and escaped text", 47, Bytes(header),
       {"flags 5 (date|string)", "font_name \"Sans\"", "text \"a\\\"b\\r\\n\"", "print_order 1"}, {}},
      {"version 1 stops at its size", 47, Bytes(header, tqdxdrv::kHeaderFooterRecordSizeV1), {"text \"a"},
       {"print_order"}},
      {"0.1 mm lengths", 15, Bytes(duplex),
       {"duplex_type 2", "odd_binding_margin 254 (0.1 mm)", "function_switch 1"}, {}},
      // The read gives a custom size in the display unit, as a set takes
      // it, other papers as the public paper fields, tenths of a
      // millimetre, and a registered size beyond them in the display unit.
      {"public paper lengths", 7, Bytes(paper), {"width 2100 (0.1 mm)", "length 2970 (0.1 mm)"}, {"display"}},
      {"a custom size in the display unit", 7, Bytes(custom),
       {"width 827 (display unit)", "length 583 (display unit)"}, {"0.1 mm"}},
      {"a registered size beyond the public fields", 7, Bytes(long_paper),
       {"width 2100 (display unit)", "length 40000 (display unit)"}, {}},
      {"version 1 has no orientation", 7, Bytes(paper_v1), {"paper_size 9, width 2100 (0.1 mm)"},
       {"custom_orientation"}},
      {"the free output size in the display unit", 8, Bytes(output),
       {"output_size 448, width 827 (display unit), length 1169 (display unit), free_size_orientation 0"}, {}},
      {"a model output size in 0.1 mm", 8, Bytes(model_output), {"width 2100 (0.1 mm), length 2970 (0.1 mm)"}, {}},
      {"the set's operation is not read back", 67, Bytes(chapter),
       {"chapter_switch 0, chapter_count 0, chapter_number 1"}, {"operation"}},
      {"no user name or password", 59, Bytes(user), {"version 1, mode 0"}, {"someone", "secret", "user_name"}},
      {"the four triples", 43, Bytes(balance), {"general_red 0, general_green 3,", "image_blue -4"}, {}},
      {"the tray's limits", 63, Bytes(tray), {"tray 4,", "other_min_width 550 (display unit)"}, {}},
      {"unnamed flag bits", 79, Bytes(folding), {"folding_type 255", "flags 18 (corner|other bits)"}, {}},
      {"no key is printed", 60, Bytes(authentication), {"mode 2"}, {"secret", "network_key"}},
      {"per-object values", 40, Bytes(adjust), {"value -5", "image_value 7"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = FormatStatusRecord(c.status, c.record.data(), c.record.size());
    for (const std::string& part : c.expected) EXPECT_NE(line.find(part), std::string::npos) << line;
    for (const std::string& part : c.absent) EXPECT_EQ(line.find(part), std::string::npos) << line;
  }
}

TEST(RecordPrint, AnUnterminatedTextStaysWithinItsField) {
  tqdxdrv::JobTypeRecord job{};
  job.StatusRecordVersion = 1;
  // Only the user_id bit is set, because a set long_job_password bit would put that name into the
  // flag list and defeat the last check.
  job.field_flags = tqdxdrv::kJobFieldUserId;
  // Fills all nine bytes and leaves no terminator, so the printout has to stop at the field's size
  // and say that the text is unterminated. The non-zero job_password offers no early terminator
  // either.
  std::memset(job.user_id, 'u', sizeof job.user_id);
  std::memset(job.job_password, 'p', sizeof job.job_password);
  const std::vector<uint8_t> bytes = Bytes(job, tqdxdrv::kJobTypeRecordSizeV1);
  const std::string line = FormatStatusRecord(10, bytes.data(), bytes.size());
  EXPECT_NE(line.find("field_flags 1 (user_id)"), std::string::npos) << line;
  EXPECT_NE(line.find("user_id \"uuuuuuuuu\" (unterminated)"), std::string::npos) << line;
  EXPECT_EQ(line.find("long_job_password"), std::string::npos) << line;
}

}  // namespace
}  // namespace tqdx::test

// The settings API client as an outside caller runs it, against a printer
// the host installed with the sample installer ini: a read takes the input
// fields of its record, a set fills every record layout by field name, the
// client refuses a field or value no record takes before it loads the DLL,
// and the sweep reads, sets and reads again every status and asks every
// capability.
#include <gtest/gtest.h>

#include <string>

#include "code64/exclude/records/caps_records.h"
#include "code64/exclude/records/status_records.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

// The sample installer ini's printer: it has two presets.
constexpr const char* kPrinter = "TQDX Office 1";

class ApiClientRunsTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter);
  }

  static ProgramRun Steps(const std::string& steps) { return Api(Quoted(kPrinter) + " " + steps); }
};

TEST_F(ApiClientRunsTest, AReadTakesTheInputFieldsOfItsRecord) {
  // The installed copy of the sample site's first preset file.
  const std::string preset_file = R"(C:\Windows\system32\spool\drivers\x64\3\TQDXPRE1.qst)";
  struct Case {
    std::string steps;
    std::string line;    // the start of the read's line
    std::string absent;  // a text the line does not hold ("" for none)
  };
  const Case cases[] = {
      // The tray the information is about: an offered tray, one the printer
      // does not offer.
      {"get TrayInfo tray=1", "TrayInfo: version 1, tray 1, paper 0,", ""},
      {"get TrayInfo tray=2", "TrayInfo: read refused (answer -1): error 7,", ""},
      // The preset by its number.
      {"get Preset preset_number=2",
       "Preset: version 2, name \"Landscape copies\", comment \"Landscape, two collated copies\", preset_number 2", ""},
      {"get Preset preset_number=3", "Preset: read refused (answer -1): error 7,", ""},
      // The chapter by its number: a fresh printer has none.
      {"get Chapter chapter_number=0", "Chapter: version 2, chapter_switch 0, chapter_count 0, chapter_number 0", ""},
      {"get Chapter chapter_number=1", "Chapter: read refused (answer -1): error 7,", ""},
      // The extended command decides the record's layout.
      {"get ExtendedCommand command=0",
       "ExtendedCommand: version 1, command 0, driver_version \"7.82\", text \"7.219\"", ""},
      {"get ExtendedCommand command=256", "ExtendedCommand: version 1, command 256, value 0, second_value 0, text \"",
       "driver_version"},
      // The setting file by its path: a missing file is refused as not
      // usable, the installed preset file is found.
      {"get SettingFileLoad " + Quoted(R"(setting_file=C:\no\such.qst)"),
       "SettingFileLoad: read refused (answer -1): error 10,", ""},
      {"get SettingFileLoad " + Quoted("setting_file=" + preset_file), "SettingFileLoad: ", "error 10,"},
      // The record version asked; the paper's lengths are the public
      // DEVMODE's, in tenths of a millimetre.
      {"get PaperSize version=1", "PaperSize: version 1, paper_size 1, width 2159 (0.1 mm), length 2794 (0.1 mm)",
       "custom_orientation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const ProgramRun run = Steps(c.steps);
    EXPECT_TRUE(HasLine(run.output, c.line)) << run.output;
    if (!c.absent.empty()) {
      EXPECT_EQ(run.output.find(c.absent), std::string::npos) << run.output;
    }
  }
}

TEST_F(ApiClientRunsTest, ASetFillsEveryLayoutByFieldName) {
  struct Case {
    std::string steps;
    std::vector<std::string> lines;  // whole lines, in order
  };
  const Case cases[] = {
      {"set Resolution value=3 get Resolution", {"Resolution: set", "Resolution: version 1, value 3"}},
      {"set Staple value=0 function_switch=0 get Staple",
       {"Staple: set", "Staple: version 1, value 0, function_switch 0"}},
      {"set UserMacro use_user_macro=1 user_print_macro=160 get UserMacro",
       {"UserMacro: set",
        "UserMacro: version 1, print_macro 0, balance_macro 0, user_print_macro 160, use_user_macro 1"}},
      // A text of the job record's user-id part.
      {"set UserId user_id=ABC12 get UserId",
       {"UserId: set, changed: JobType", "UserId: version 1, field_flags 1 (user_id), user_id \"ABC12\""}},
      // Flags by the names of their bits; a field of record version 2 makes
      // the record version 2, which this printer's 8-digit job passwords
      // need.
      {"set JobType job_type=0 'field_flags=user_id|long_job_password' user_id=XY9 long_job_password= get UserId",
       {"JobType: set, changed: UserId", "UserId: version 1, field_flags 1 (user_id), user_id \"XY9\""}},
      {"set ExtendedCommand command=256 text=TRACK123 get ExtendedCommand command=256",
       {"ExtendedCommand: set",
        "ExtendedCommand: version 1, command 256, value 0, second_value 0, text \"TRACK123\""}},
      {"set OutputPaperSize output_size=11 get OutputPaperSize",
       {"OutputPaperSize: set",
        "OutputPaperSize: version 3, output_size 11, width 1480 (0.1 mm), length 2100 (0.1 mm), "
        "free_size_orientation 0"}},
      {"set PaperSize paper_size=9 get PaperSize",
       {"PaperSize: set",
        "PaperSize: version 2, paper_size 9, width 2100 (0.1 mm), length 2970 (0.1 mm), custom_orientation 0"}},
      // The preset record has no version 1: the set is version 2.
      {"set Preset preset_number=1 get Preset",
       {"Preset: set",
        "Preset: version 2, name \"Two-sided\", comment \"Both sides of the sheet, bound on the long edge\", "
        "preset_number 0"}},
      // The operation is the set's own field; a read does not show it.
      {"set Chapter chapter_switch=0 operation=0 get Chapter",
       {"Chapter: set",
        "Chapter: version 2, chapter_switch 0, chapter_count 0, chapter_number 0, start_page 0, kind 0, tray 0, "
        "print 0, end_page 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const ProgramRun run = Steps(c.steps);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(run.output, expected);
  }
}

TEST_F(ApiClientRunsTest, AFieldOrValueNoRecordTakesRunsNoStep) {
  struct Case {
    std::string steps;
    std::string message;
  };
  const Case cases[] = {
      {"get TrayInfo paper=1", "a read of TrayInfo takes only tray, not \"paper\""},
      {"get Copies value=1", "a read of Copies takes no input, not \"value\""},
      {"set TrayInfo paper=1", "\"paper\" of TrayInfo is filled by a read; a set does not take it"},
      {"set Brightness text_value=1", "\"text_value\" of Brightness is filled by a read; a set does not take it"},
      {"set Duplex duplexx=1",
       "the record of Duplex has no field \"duplexx\" (its fields: duplex_type, odd_binding_margin, "
       "even_binding_margin, function_switch)"},
      {"set Brightness value=40000", "value \"40000\" is no number from -32768 to 32767"},
      {"set HeaderFooter text=" + std::string(33, 't'),
       "the text of text holds at most 32 bytes, \"" + std::string(33, 't') + "\" has 33"},
      {"set JobType 'field_flags=user_id|pin'", "field_flags \"user_id|pin\" is no number from 0 to 4294967295 nor"},
      {"set JobType version=1 long_job_password=1234",
       "\"long_job_password\" of JobType needs record version 2 or later, not 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // A step before the mistake would print its line first: none runs.
    const ProgramRun run = Steps("set Copies value=2 " + c.steps);
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_EQ(run.output.rfind("tqdxapi: " + c.message, 0), 0u) << run.output;
  }
}

TEST_F(ApiClientRunsTest, TheSweepShowsEveryStatusThenEveryCapability) {
  const ProgramRun run = Api("sweep " + Quoted(kPrinter));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // One line per status with a record, in id order, then the capabilities.
  size_t from = 0;
  for (const tqdxdrv::StatusIdName& status : tqdxdrv::kStatusIdNames) {
    const std::string head =
        "\n" + std::string(status.name) + " (" + std::to_string(static_cast<int32_t>(status.id)) + "): ";
    const size_t at = ("\n" + run.output).find(head, from);
    EXPECT_NE(at, std::string::npos) << head << run.output;
    if (at != std::string::npos) from = at;
  }
  for (const tqdxdrv::CapsDescriptor& capability : tqdxdrv::kCapsDescriptors) {
    if (capability.name == nullptr) continue;
    const std::string name = capability.name;
    const size_t at = run.output.find(name + " (", from);
    EXPECT_TRUE(at != std::string::npos || run.output.find("caps " + name + " refused", from) != std::string::npos)
        << name << "\n" << run.output;
  }
  // What each kind of line says.
  const char* lines[] = {
      "SettingFileLoad (1): not swept: its read needs setting_file=PATH",
      "Copies (9): read 32, set 0, unchanged",
      "JobType (10): read 484, set 0, unchanged",
      "Preset (56): read 824, not set: its read does not tell the current preset's number",
      "TrayInfo (63): read 56, read only",
      // The Print quality page's colour choice binds the document's colour;
      // this monochrome printer's rules grey it, so the set is refused.
      "Color (5): read 32, closed: model feature bit 19 (two-colour printing) clear (set: error 7)",
      "EcoColor (263): not offered by this printer (read: error 2)",
      "CAP_INPUT_TRAY_IDS (2): 3 entries: 7 \"Auto select\", 1 \"Tray 1\", 4 \"Bypass tray\"",
  };
  for (const char* line : lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
}

}  // namespace
}  // namespace tqdx::test

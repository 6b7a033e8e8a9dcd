// User runs of the edits and lists of the printing preferences: texts typed
// into 8-bit settings, lengths typed into the custom-size registration,
// colour-profile paths typed into the add-profile dialog, the slot the
// registration writes, and values the rules grey. Each run drives the
// shipped layouts and model through the host and checks what the driver
// stored (`show`) and what the next job sent.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

class EditRunsTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter);
  }

  std::string Show() const { return Host("show " + Quoted(kPrinter)).output; }

  // The line of the output that, without its leading blanks, starts with
  // `start`; empty when there is none.
  static std::string LineStarting(const std::string& output, const std::string& start) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos && line.compare(first, start.size(), start) == 0) return line.substr(first);
    }
    return {};
  }

  // A part of `show`: from the line that starts with `title` to the next
  // line that is not indented.
  static std::string Section(const std::string& output, const std::string& title) {
    const size_t at = output.find("\n" + title);
    if (at == std::string::npos) return {};
    size_t end = at + 1;
    while ((end = output.find('\n', end)) != std::string::npos && end + 1 < output.size() && output[end + 1] == ' ') {
      ++end;
    }
    return output.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  }

  // The message boxes a sheet run shows, by their text.
  static std::vector<std::string> MessageTexts(const std::string& output) {
    std::vector<std::string> texts;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t at = line.find("message box ");
      if (at == std::string::npos) continue;
      const size_t open = line.find(": \"", at);
      const size_t close = line.rfind("\" -> ");
      if (open != std::string::npos && close != std::string::npos && close > open) {
        texts.push_back(line.substr(open + 3, close - open - 3));
      }
    }
    return texts;
  }

  // Prints one page; the job's "device:" line and its header's sets.
  struct Job {
    std::string device;
    std::vector<std::string> sets;
  };
  Job PrintPage() const {
    const ProgramRun print = Host("print " + Quoted(kPrinter) + " --pages 1");
    EXPECT_EQ(print.exit_code, 0) << print.output;
    return Job{LineStarting(print.output, "device: "), PjlSets(JobFileOf(print.output))};
  }

  static bool HasSet(const std::vector<std::string>& sets, const std::string& set) {
    for (const std::string& s : sets) {
      if (s == set) return true;
    }
    return false;
  }

  // A script text's quoting of a typed text.
  static std::string ScriptText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }

  // Writes bytes to a file of the machine's drive C: (a Windows path
  // relative to C:\, with "\" between folders).
  void WriteOnDriveC(const std::string& windows_relative, const std::string& bytes) const {
    std::string relative = windows_relative;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    const std::filesystem::path path = std::filesystem::path(root()) / "c" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

// The message a text edit shows when its setting cannot keep a character.
constexpr const char* kCharactersNotKept = "Some characters of the text cannot be stored in this setting.";

// A text typed into a setting of the 8-bit code page keeps the user's
// order (and caret) while it is typed; a character the setting cannot hold
// is stored as "?" in its place, and the user is told when the edit is
// left, before OK.
TEST_F(EditRunsTest, ATypedTextIsStoredInTheOrderTypedAndACharacterTheSettingCannotHoldIsTold) {
  struct Case {
    const char* what;
    std::string name;  // typed into the stamp's name (2310)
    std::string text;  // typed into the stamp's text (2312)
    std::string stored_name;
    std::string stored_text;
  };
  const Case cases[] = {
      {"texts of the code page", "Draft", "Confidential copy", "Draft", "Confidential copy"},
      {"a Cyrillic letter in the name, Japanese after the text", "A\xD0\x94" "B", "Test\xE6\x97\xA5\xE6\x9C\xAC",
       "A?B", "Test??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool name_lossy = c.name != c.stored_name;
    const bool text_lossy = c.text != c.stored_text;
    std::string script = "select 12320 2\nclick 2091\nclick 2310\ntype " + ScriptText(c.name) + "\nclick 2312\n";
    // The box comes up as the name edit is left; the click that left it is
    // then given again.
    if (name_lossy) script += "answer OK\nclick 2312\n";
    script += "type " + ScriptText(c.text) + "\nok\n";
    if (text_lossy) script += "answer OK\nok\n";
    script += "ok\n";
    const ProgramRun run = Sheet(kPrinter, "--document", script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    size_t told = 0;
    for (const std::string& text : MessageTexts(run.output)) {
      if (text.rfind(kCharactersNotKept, 0) == 0) ++told;
    }
    EXPECT_EQ(told, (name_lossy ? 1u : 0u) + (text_lossy ? 1u : 0u)) << run.output;

    // Each case adds the last stamp of the list.
    const std::string index = std::to_string(&c - cases);
    const std::string show = Section(Show(), "Stamps (");
    EXPECT_EQ(LineStarting(show, index + "  \""),
              index + "  \"" + c.stored_name + "\"  text stamp  text \"" + c.stored_text + "\"")
        << show;
  }
}

// The steps that type `text` over what an edit shows: a click into it,
// End, Shift+Home, the text.
std::string Retype(const std::string& control, const std::string& text) {
  return "click " + control + "\nkey End\nkey Shift+Home\ntype " + text + "\n";
}

// Lengths typed into the custom-size registration take the decimal
// separator with the display unit's precision; a length outside the
// limits of its tray and orientation is set to the nearest limit and the
// user is told (with the limits) when the edit is left, so it never goes
// into the job unseen. Custom size 3 is then chosen and printed: the job's
// paper is that size.
TEST_F(EditRunsTest, TypedLengthsKeepTheirDecimalsAndALengthOutsideItsLimitsIsTold) {
  struct Case {
    const char* what;
    bool millimetres;    // the unit dialog switches to millimetres first
    std::string width;   // typed into 2224
    std::string length;  // typed into 2220
    std::string stored;  // "width x length" in 1/1200 inch
    std::string device;  // the printable page in dots at 600 dpi, 100 dots a side inside the paper
    std::string width_limits;   // the limits the message names, or ""
    std::string length_limits;
  };
  const Case cases[] = {
      {"inches with two decimals", false, "5.5", "7.5", "6600 x 9000", "3100 x 4300", "", ""},
      {"a width above its limit", false, "20", "7.5", "10200 x 9000", "4900 x 4300", "2.52 - 8.50", ""},
      {"a length below its limit", false, "6.5", "1", "7800 x 6600", "3700 x 3100", "", "5.50 - 17.00"},
      // The unit chosen here stays for the printer: this case comes last.
      {"millimetres with one decimal", true, "139.7", "190.5", "6600 x 9000", "3100 x 4300", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = "select 12320 1\n";
    if (c.millimetres) script += "click 3440\nclick 3742\nok\n";
    script += "click 3439\nselect 2364 2\n" + Retype("2224", c.width);
    if (!c.width_limits.empty()) {
      // The box comes up as the width edit is left for the length edit.
      script += "click 2220\nanswer OK\n";
    }
    script += Retype("2220", c.length) + "ok\n";
    // A length set to its limit stops OK once; it is pressed again.
    if (!c.length_limits.empty()) script += "answer OK\nok\n";
    script += "select 2017 10\nok\n";
    const ProgramRun run = Sheet(kPrinter, "--document", script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    std::vector<std::string> expected_messages;
    for (const std::string& limits : {c.width_limits, c.length_limits}) {
      if (!limits.empty()) {
        expected_messages.push_back("The value must lie within " + limits +
                                    ". It was set to the nearest limit, which the field now shows.");
      }
    }
    EXPECT_EQ(MessageTexts(run.output), expected_messages) << run.output;

    const std::string sizes = Section(Show(), "Custom paper sizes (");
    const std::string slot = LineStarting(sizes, "2  \"Custom size 3\"");
    EXPECT_NE(slot.find("(" + c.stored + " in 1/1200 inch)"), std::string::npos) << sizes;
    const Job job = PrintPage();
    EXPECT_EQ(job.device.rfind("device: " + c.device + " dots", 0), 0u) << job.device;
    EXPECT_TRUE(HasSet(job.sets, "@PJL SET PAPER = CUSTOM3"));
  }
}

// The row the user clicks in the custom-size list is the size the
// registration writes, whatever row was selected before and however far
// the list is scrolled; printing with that custom size sends it.
TEST_F(EditRunsTest, TheCustomSizeRowClickedIsTheSlotWrittenAndPrinted) {
  struct Case {
    int row;
    std::string name;
    std::string width;   // inches
    std::string length;
    std::string stored;  // "width x length" in 1/1200 inch
    std::string device;  // printable, inside the custom paper's margins
  };
  const Case cases[] = {
      {5, "Card six", "4", "6", "4800 x 7200", "2200 x 3400"},
      {9, "Card ten", "5", "8", "6000 x 9600", "2800 x 4600"},
      {3, "Card four", "6", "9", "7200 x 10800", "3400 x 5200"},
  };
  for (const Case& c : cases) {
    const std::string row = std::to_string(c.row);
    SCOPED_TRACE("row " + row);
    const std::string script = "select 12320 1\nclick 3439\nselect 2364 " + row + "\n" +
                               Retype("2365", ScriptText(c.name)) + Retype("2224", c.width) +
                               Retype("2220", c.length) + "ok\nselect 2017 " + std::to_string(8 + c.row) + "\nok\n";
    const ProgramRun run = Sheet(kPrinter, "--document", script);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const std::string sizes = Section(Show(), "Custom paper sizes (");
    const std::string slot = LineStarting(sizes, row + "  \"");
    EXPECT_EQ(slot.rfind(row + "  \"" + c.name + "\"", 0), 0u) << sizes;
    EXPECT_NE(slot.find("(" + c.stored + " in 1/1200 inch)"), std::string::npos) << sizes;
    // No other slot took the name.
    EXPECT_EQ(sizes.find("\"" + c.name + "\""), sizes.rfind("\"" + c.name + "\"")) << sizes;
    const Job job = PrintPage();
    EXPECT_TRUE(HasSet(job.sets, "@PJL SET PAPER = CUSTOM" + std::to_string(c.row + 1)));
    EXPECT_EQ(job.device.rfind("device: " + c.device + " dots", 0), 0u) << job.device;
  }
}

// A colour-profile path typed into the add-profile dialog passes the check
// a path chosen with the browse button passes: a file that is no profile
// of this printer family is refused with its message, a path the list
// cannot hold with another, and the dialog stays open; a profile is
// registered.
TEST_F(EditRunsTest, ATypedColourProfilePathIsCheckedAsABrowsedOneIs) {
  // The colour-matching page and its profiles are a colour printer's.
  constexpr const char* kColourPrinter = "TQDX Colour 1";
  AddColourPrinterBeside(kColourPrinter);
  WriteOnDriveC("one.txt", "x");
  std::string long_path = "C:";
  while (long_path.size() < 280) long_path += "\\folder";
  long_path += "\\TQDX4500.qcm";
  const std::string shipped = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TQDX4500.qcm";
  struct Case {
    const char* what;
    std::string path;
    std::string message;  // "" when the profile is registered
  };
  const Case cases[] = {
      {"a one-byte text file", "C:\\one.txt", "The file is not a colour profile."},
      {"a path that climbs to a text file", "C:\\x\\..\\Windows\\win.ini", "The file is not a colour profile."},
      {"a path of more than 259 characters", long_path,
       "The file's path is too long. Choose a file whose full path has fewer than 260 characters."},
      {"the model's profile", shipped, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = "select 12320 5\nclick 3559\nselect 12320 2\nclick 3894\nclick 2823\n"
                         "type \"Office proof\"\nclick 2825\ntype " + ScriptText(c.path) + "\nok\n";
    // Refused, the dialog stays open until it is cancelled.
    if (!c.message.empty()) script += "answer OK\ncancel\n";
    script += "ok\nok\n";
    const ProgramRun run = Sheet(kColourPrinter, "--document", script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(MessageTexts(run.output), c.message.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.message})
        << run.output;
    const std::string show = Host("show " + Quoted(kColourPrinter)).output;
    if (c.message.empty()) {
      EXPECT_TRUE(HasLine(show, "3  \"Office proof\"  file \"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TQDX4500.qcm\""))
          << show;
    } else {
      // The model's three profiles only.
      EXPECT_TRUE(HasLine(show, "Colour profiles (3 of at most 16, the first 3 the model's, language \"us\")")) << show;
    }
  }
}

// A value the rules grey (label media while printing on both sides) cannot
// be chosen, by a click on its entry or by the arrow key; without duplex
// it is taken. The job's media type is what the sheet kept.
TEST_F(EditRunsTest, AValueTheRulesGreyIsNotTakenByClickOrKeyboard) {
  // The administrator ticks the duplex unit, which duplex printing needs.
  const ProgramRun unit = Sheet(kPrinter, "--printer", "select 2164 2\nok\n", "unit.script");
  ASSERT_EQ(unit.exit_code, 0) << unit.output;
  struct Case {
    const char* what;
    int duplex;         // entry of the duplex list (0: one-sided)
    std::string media;  // steps on the media list (2064; entry 11 is label media)
    std::string sent;   // the job's media type
  };
  const Case cases[] = {
      {"label media clicked while printing on both sides", 2, "select 2064 11\n", "AUTO"},
      {"the arrow key from preprinted paper to labels, both sides", 2, "select 2064 10\nkey Down\n", "PREPRINTED"},
      {"label media printed on one side", 0, "select 2064 11\n", "LABELS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from automatic media.
    const std::string script = "select 12320 1\nselect 2064 1\nselect 12320 2\nselect 2087 " +
                               std::to_string(c.duplex) + "\nselect 12320 1\n" + c.media + "ok\n";
    const ProgramRun run = Sheet(kPrinter, "--document", script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string> sets = PrintSets(kPrinter);
    EXPECT_TRUE(HasSet(sets, "@PJL SET MEDIATYPE = " + c.sent)) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test

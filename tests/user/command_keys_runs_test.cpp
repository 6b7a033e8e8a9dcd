// The shipped printer as the two API clients meet it: the value names the
// capabilities hand out are real names from the language module, each
// once, and the command keys that depend on other settings are answered by
// the model description's rules rather than taken as sent.
#include <set>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

class CommandKeysRunTest : public OfficePrinterRunTest {};

// Every value the media and output-paper capabilities list, named as the
// sheets name it, in the command table's order.
TEST_F(CommandKeysRunTest, TheCapabilitiesNameEveryValueOnce) {
  struct Names {
    const char* capability;
    std::vector<std::string> names;
  };
  const Names tables[] = {
      {"CAP_MEDIA_TYPE_NAMES",
       {"Plain or recycled paper", "Auto (printer selects)", "Plain paper", "Recycled paper", "Special paper",
        "Colour paper", "Letterhead", "Transparency", "Thick paper", "Envelope", "Preprinted paper", "Labels"}},
      {"CAP_OUTPUT_PAPER_NAMES",
       {"Same as paper size", "A4", "A5", "A6", "B5 (JIS)", "Letter", "Legal", "Half letter", "Executive",
        "Government legal", "Folio", "Foolscap", "Envelope #10", "Envelope Monarch", "Envelope DL", "Envelope C6",
        "Envelope C5", "16K", "Custom output size", "Custom size 1", "Custom size 2", "Custom size 3",
        "Custom size 4", "Custom size 5", "Custom size 6", "Custom size 7", "Custom size 8", "Custom size 9",
        "Custom size 10"}},
      // The ids' lists carry the same names after each id.
      {"CAP_MEDIA_TYPE_IDS", {}},
      {"CAP_OUTPUT_PAPER_IDS", {}},
  };
  std::string steps;
  for (const Names& table : tables) steps += std::string(" caps ") + table.capability;
  const ProgramRun caps = Api(Quoted(kOfficePrinter) + steps);
  ASSERT_EQ(caps.exit_code, 0) << caps.output;
  for (const Names& table : tables) {
    SCOPED_TRACE(table.capability);
    const std::vector<std::string> names = CapabilityNames(caps.output, table.capability);
    ASSERT_FALSE(names.empty()) << caps.output;
    if (!table.names.empty()) {
      EXPECT_EQ(names, table.names) << caps.output;
    }
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size()) << "a name is listed twice: " << caps.output;
    for (const std::string& name : names) {
      EXPECT_NE(name, "Unnamed") << caps.output;
      EXPECT_EQ(name.rfind("Mediatype", 0), std::string::npos) << caps.output;
      EXPECT_FALSE(name.empty()) << caps.output;
    }
  }
}

// Keys that the rules turn back or follow up, as the constraint API's
// client reports them on the printer the host installed.
TEST_F(CommandKeysRunTest, KeysThatDependOnOtherSettingsAreAnsweredByTheRules) {
  const std::string base = WriteFile("base.txt",
                                     "@PJL SET APLPAGESIZE = A4\n"
                                     "@PJL SET APLPAGELAYOUT = PORTRAIT\n"
                                     "@PJL SET PAPER = A4\n"
                                     "@PJL SET TRAY = ALL\n"
                                     "@PJL SET MEDIATYPE = PLAIN\n"
                                     "@PJL SET NUP = OFF\n"
                                     "@PJL SET NUPENCLOSURE = OFF\n");
  struct Case {
    const char* line;
    std::vector<std::string> answer;  // the step's line and the change text's lines
  };
  const Case cases[] = {
      // Frames between the pages of an N-up sheet while N-up is off.
      {"@PJL SET NUPENCLOSURE = CHAINSTITCH",
       {"update \"@PJL SET NUPENCLOSURE = CHAINSTITCH\": 1, change text of 31 bytes:",
        "@PJL SET NUPENCLOSURE = OFF"}},
      // Pages fitted to an envelope are printed on envelopes from the
      // bypass tray.
      {"@PJL SET PAPER = DL",
       {"update \"@PJL SET PAPER = DL\": 1, change text of 57 bytes:", "@PJL SET TRAY = MULTI",
        "@PJL SET MEDIATYPE = ENVELOPE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ProgramRun run = Pjl(Quoted(kOfficePrinter) + " --base " + Quoted(base) + " --update " + Quoted(c.line));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The step's line, then the change text's lines as the client indents
    // them (each with the blank before its line end).
    std::string block = c.answer[0] + "\n";
    for (size_t i = 1; i < c.answer.size(); ++i) block += "  " + c.answer[i] + " \n";
    EXPECT_NE(run.output.find(block), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test

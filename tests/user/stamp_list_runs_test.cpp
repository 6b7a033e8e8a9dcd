// User runs of the Edit page's stamp list on the shipped model: a stamp is
// stored as soon as its dialog's OK is pressed, so it stays in the list
// when the sheet it was made in is cancelled. The next sheet's "Edit
// stamp..." button opens that stamp, whose change is stored and printed.
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kStampPrinter = "TQDX Office 1";

class StampListRuns : public UserRunTest {};

TEST_F(StampListRuns, TheEditButtonOpensAStampKeptFromACancelledSheet) {
  const struct {
    const char* language;  // install-driver's --language, none for English
    const char* caption;   // the caption of the text stamp's edit dialog
  } cases[] = {
      {"", "Edit Text Stamp"},
      {"gm", "Textstempel bearbeiten"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    if (!first) {
      TearDown();
      UserRunTest::SetUp();
    }
    first = false;
    InstallPackage();
    ASSERT_FALSE(HasFatalFailure());
    if (*c.language != '\0') {
      const ProgramRun german = SetUpHost(std::string("install-driver --language ") + c.language);
      ASSERT_EQ(german.exit_code, 0) << german.output;
    }
    AddInstalledPrinter(kStampPrinter, true, "");
    ASSERT_FALSE(HasFatalFailure());

    // The text stamp's OK stores it; the sheet itself is cancelled, so
    // the printer's settings hold no stamp.
    const ProgramRun made = Sheet(kStampPrinter, "--document",
                                  "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\n"
                                  "cancel\n");
    ASSERT_EQ(made.exit_code, 0) << made.output;
    ASSERT_TRUE(HasLine(made.output, "settings changed: none")) << made.output;

    const ProgramRun edited = Sheet(kStampPrinter, "--document",
                                    "select 12320 2\nclick 2090\ntexts\nclick 2312\nkey End\ntype 2\nok\n"
                                    "click 2088\nok\n");
    ASSERT_EQ(edited.exit_code, 0) << edited.output;
    EXPECT_TRUE(HasLine(edited.output, std::string("texts of the window in front \"") + c.caption + "\":"))
        << edited.output;
    EXPECT_TRUE(HasLine(edited.output, "control 2312 edit \"DRAFT\"")) << edited.output;
    EXPECT_TRUE(HasLine(edited.output, "settings ini [Stamp0", "wdmWmChar: \"DRAFT\" -> \"DRAFT2\"")) << edited.output;
    ExpectPrinted(kStampPrinter, {"@PJL SET WMKTEXT = \"DRAFT2\""}, {});
  }
}

}  // namespace
}  // namespace tqdx::test

// A printer whose administrator locked the media type (the shipped lock
// script; the locked media is the printer's "Auto"): an envelope paper, which
// brings envelope media on a printer without the lock, leaves the locked
// media where the lock holds it, whoever chooses the paper. The settings
// API's sweep sets every status back and lists the locked media as a fresh
// handle does, the sheet keeps the media, which the job carries, and the
// constraint API's negotiation of the paper moves the tray alone.
#include <sstream>
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kSweptPrinter = "TQDX Office 1";
// The media the lock holds, as the API lists it.
constexpr const char* kLockedMedia = "CAP_MEDIA_TYPE_IDS (4): 1 entry: 301 \"Auto (printer selects)\"";

class SweepSetBackRunsTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kSweptPrinter);
    if (HasFatalFailure()) return;
    const ProgramRun locks = Host("sheet " + Quoted(kSweptPrinter) + " --printer --script " +
                                  Quoted(Shipped("data/scripts/lock_sheet.script")));
    ASSERT_EQ(locks.exit_code, 0) << locks.output;
  }

  // The line of the output that starts with `start`; empty when none does.
  static std::string LineStarting(const std::string& output, const std::string& start) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(start, 0) == 0) return line;
    }
    return {};
  }
};

TEST_F(SweepSetBackRunsTest, TheSweepSetsEveryStatusBackUnderTheMediaLock) {
  const ProgramRun sweep = Api("sweep " + Quoted(kSweptPrinter));
  ASSERT_FALSE(LineStarting(sweep.output, "statuses: ").empty()) << sweep.output;
  const ProgramRun fresh = Api(Quoted(kSweptPrinter) + " caps CAP_MEDIA_TYPE_IDS");
  ASSERT_EQ(fresh.exit_code, 0) << fresh.output;
  EXPECT_EQ(LineStarting(fresh.output, "CAP_MEDIA_TYPE_IDS "), kLockedMedia) << fresh.output;

  // The envelope of the paper sizes is set and read back; it moves the
  // tray, which is set back with it, never the locked media.
  const std::string paper = LineStarting(sweep.output, "PaperSize (7): ");
  EXPECT_NE(paper.find(" 20,"), std::string::npos) << paper;
  EXPECT_NE(paper.find("set back with it: DefaultSource"), std::string::npos) << paper;
  EXPECT_EQ(paper.find("MediaType"), std::string::npos) << paper;
  // Nothing stays moved, so the media type is set to its own locked value
  // and the sweep's lists are those a fresh handle gets.
  EXPECT_EQ(sweep.output.find("not set back: "), std::string::npos) << sweep.output;
  EXPECT_EQ(LineStarting(sweep.output, "MediaType (3): "), "MediaType (3): read 32, set 0, unchanged") << sweep.output;
  EXPECT_EQ(LineStarting(sweep.output, "CAP_MEDIA_TYPE_IDS "), kLockedMedia) << sweep.output;
  // With the media left alone the two-sided types stay offered.
  EXPECT_EQ(LineStarting(sweep.output, "CAP_DUPLEX_TYPE_IDS "), "CAP_DUPLEX_TYPE_IDS (103): 4 entries: 0, 3, 2, 1")
      << sweep.output;
  // The cover media is swept over the media list, which the lock narrows
  // to the locked media; a cover is never fed "Auto", as without the lock.
  EXPECT_EQ(LineStarting(sweep.output, "CoverMediaType (66): "),
            "CoverMediaType (66): read 32, set 0, unchanged, values read back: 0 of 1, refused: 301 (error 7)")
      << sweep.output;
}

TEST_F(SweepSetBackRunsTest, AnEnvelopeChosenOnTheSheetKeepsTheLockedMediaInTheJob) {
  const std::string envelope = "select 12320 1\nselect 2017 \"Envelope #10\"\n";
  const ProgramRun run = Host("sheet " + Quoted(kSweptPrinter) + " --document --script " +
                              Quoted(WriteFile("envelope.script", envelope + "text 2064\nok\n")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ExpectChanges(run.output, {"dmPaperSize: 1 (DMPAPERSIZE_1) -> 20 (DMPAPERSIZE_20)",
                             "dmDefaultSource: 7 (DMDEFAULTSOURCE_7) -> 4 (DMDEFAULTSOURCE_4)"},
                {"tdmMediaType"});
  // The media list, greyed by the lock, still shows the locked media.
  EXPECT_NE(run.output.find("text of control 2064:\n    Auto (printer selects)\n"), std::string::npos) << run.output;
  ExpectPrinted(kSweptPrinter, {"@PJL SET PAPER = COM10", "@PJL SET TRAY = MULTI", "@PJL SET MEDIATYPE = AUTO"}, {});
  // The settings API reads the paper and the locked media back.
  const ProgramRun read = Api(Quoted(kSweptPrinter) + " caps CAP_MEDIA_TYPE_IDS");
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(LineStarting(read.output, "CAP_MEDIA_TYPE_IDS "), kLockedMedia) << read.output;
}

// The constraint API negotiates the envelope paper on a base that sets
// every key: the bypass tray on both printers, envelope media only on the
// one whose media type is free.
TEST_F(SweepSetBackRunsTest, TheNegotiatedEnvelopeLeavesTheLockedMedia) {
  constexpr const char* kFreePrinter = "TQDX Office 2";
  AddInstalledPrinter(kFreePrinter, false, "");
  if (HasFatalFailure()) return;
  struct Case {
    const char* printer;
    const char* result;
    bool envelope_media;
  };
  for (const Case& each : {Case{kSweptPrinter, "1, change text of 25 bytes:", false},
                           Case{kFreePrinter, "1, change text of 57 bytes:", true}}) {
    SCOPED_TRACE(each.printer);
    const ProgramRun run = Pjl(Quoted(each.printer) + " --base " + Quoted(Shipped("data/pjl/all_keys_base.txt")) +
                               " --update " + Quoted("@PJL SET PAPER = COM10"));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const size_t at = run.output.find("update \"@PJL SET PAPER = COM10\": ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string answer = run.output.substr(at);
    EXPECT_NE(answer.find(each.result), std::string::npos) << answer;
    EXPECT_NE(answer.find("@PJL SET TRAY = MULTI"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("@PJL SET MEDIATYPE = ENVELOPE") != std::string::npos, each.envelope_media) << answer;
  }
}

}  // namespace
}  // namespace tqdx::test

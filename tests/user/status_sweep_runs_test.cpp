// The settings API's sweep as an outside caller runs it (`tqdxapi sweep`)
// on a printer of each shipped model that the host installed with the
// sample installer ini: every status the model's constants leave open
// reads, takes its own value back and takes each other value the printer
// lists for it, read back; a status a constant closes names that constant;
// the summary line counts what the lines say. A sweep with every
// installable option ticked opens the duplex, finisher and hard-disk
// statuses and their values, and one on the colour model whose device
// reports its every option opens the finishing units' statuses.
//
// Each sweep's whole output, followed by the aggregate capability record
// (`caps all`), is also compared with its table of expected answers in
// tests/user/expected/ (see expected_table.h for how to rewrite them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/model_gates.h"
#include "code64/exclude/records/status_records.h"
#include "expected_table.h"
#include "tally.h"
#include "user_run.h"

namespace tqdx::test {
namespace {


// What a status's sweep line must say.
enum class Expect {
  kOpen,      // read, set back unchanged, every other listed value set and read back
  kClosed,    // closed by the constant `detail` names
  kRefused,   // the driver refuses the set for the reason `detail` gives (its line holds it)
  kReadOnly,  // read, and the driver offers no set
  kNotSet,    // read, but its read cannot be set back (the line says why)
};

struct Row {
  int32_t id;
  Expect expect;
  // kOpen: a value (as the line shows it) other than the current one that
  // must be among those read back, or "" when the printer lists none;
  // kClosed and kRefused: the text the line holds.
  const char* detail = "";
  // kOpen: the values the driver refuses, as the line lists them, or "".
  const char* refused = "";
  // kOpen: the statuses a value changed that could not be set back, as the
  // line lists them, or "".
  const char* not_set_back = "";
};

const char* kTwoColour = tqdxdrv::ClosingConstantName(tqdxdrv::ClosingConstant::kColourFeatureBitClear);
const char* kVariant = tqdxdrv::ClosingConstantName(tqdxdrv::ClosingConstant::kModelVariant);
const char* kMonochrome = tqdxdrv::ClosingConstantName(tqdxdrv::ClosingConstant::kMonochromeMachine);

// The rows that do not simply take their values, and one non-current value
// per family of set operations: a plain value (media, orientation, the
// output switches), a switched value (scale, slip sheets, N-up), an action
// item, a per-object colour value, a margin-group value, and the records
// of their own (paper sizes with their custom size, job type, shift,
// resolution, colour balance). Every status not listed must be open.
const Row kRows[] = {
    {1, Expect::kNotSet, "not swept: its read needs setting_file=PATH"},
    {2, Expect::kOpen, "4"},
    {3, Expect::kOpen, "260"},
    {5, Expect::kClosed, kTwoColour},
    {6, Expect::kOpen, "2"},
    {7, Expect::kOpen, "256"},
    {8, Expect::kOpen, "448"},
    {9, Expect::kOpen, "999"},
    // Without the hard disk the job types it keeps are not offered; the
    // overlay job is.
    {10, Expect::kOpen, "7"},
    {11, Expect::kOpen, "25"},
    {13, Expect::kOpen, "1"},
    {14, Expect::kOpen, "33"},
    {18, Expect::kOpen, "vertical_shift 500"},
    {22, Expect::kOpen, "1"},
    {23, Expect::kOpen, "1"},
    {24, Expect::kOpen, "1"},
    {25, Expect::kClosed, kVariant},
    {27, Expect::kOpen, "1"},
    {28, Expect::kOpen, "2"},
    // A merged job needs the job-merge plug-in, which this machine lacks;
    // proof, locked and stored jobs need the hard disk, which this printer
    // lacks until the option is installed (the sweep with every option).
    {29, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {30, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {31, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {32, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {33, Expect::kOpen, "1"},
    {34, Expect::kOpen, "4"},
    {35, Expect::kClosed, kMonochrome},
    {38, Expect::kOpen, "1"},
    {39, Expect::kClosed, kMonochrome},
    {40, Expect::kOpen, "-50"},
    // Saturation and colour balance act on colours, which a monochrome
    // machine's rules exclude; brightness and contrast set its grey levels.
    {42, Expect::kClosed, kMonochrome},
    {43, Expect::kClosed, kMonochrome},
    {45, Expect::kOpen, "1"},
    {46, Expect::kClosed, kMonochrome},
    // Every settings merge spools as EMF again, so the switch keeps only 1.
    {48, Expect::kOpen, "", "0 (error 7)"},
    {49, Expect::kOpen, "1"},
    {51, Expect::kRefused, "not offered by this printer (set: error 2)"},
    {52, Expect::kOpen, "1"},
    {54, Expect::kReadOnly},
    {56, Expect::kNotSet, "not set: its read does not tell the current preset's number"},
    {59, Expect::kNotSet, "not set: its read does not give user_name and password back"},
    // Without the preview utility the preview is excluded: no read, no set.
    {57, Expect::kRefused, "not offered by this printer (read: error 100)"},
    // Load share takes each of its four indexes (off, shared copies, shared
    // pages, the whole job to the next free printer).
    {61, Expect::kOpen, "3"},
    // Index rotation needs tab media this model does not list; edge corners
    // and margin overlap are excluded; page separation is off in the driver
    // ini's API functions.
    {62, Expect::kRefused, "not offered by this printer (set: error 15)"},
    // The cover media have no list of their own: the sweep tries the
    // document's media. The inserted sheets take the plain, thick, colour,
    // special and preprinted paper of their own list; the rules refuse the
    // others.
    {66, Expect::kOpen, "257",
     "300 (error 7), 301 (error 7), 260 (error 7), 265 (error 7), 2 (error 7), 276 (error 7), 262 (error 7)"},
    // Toner save follows its switch: the kind the switch on gives is read back.
    {264, Expect::kOpen, "1"},
    {68, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {69, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {73, Expect::kRefused, "not offered by this printer (read: error 100)"},
    // Pause, save and print-and-save need the hard disk (the sweep with
    // every option takes them).
    {76, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {77, Expect::kRefused, "not offered by this printer (set: error 7)"},
    {78, Expect::kRefused, "not offered by this printer (set: error 7)"},
    // No folding unit, perfect binder or fore-edge cutter on this model.
    {79, Expect::kRefused, "not offered by this printer (set: error 2)"},
    {80, Expect::kRefused, "not offered by this printer (set: error 2)"},
    {81, Expect::kRefused, "not offered by this printer (set: error 2)"},
    {82, Expect::kRefused, "not offered by this printer (set: error 2)"},
    // Eco colour is not built; the colour-matching statuses have no items on
    // a monochrome machine.
    {263, Expect::kRefused, "not offered by this printer (read: error 2)"},
    {265, Expect::kRefused, "not offered by this printer (read: error 100)"},
    {266, Expect::kRefused, "not offered by this printer (read: error 100)"},
    {267, Expect::kRefused, "not offered by this printer (read: error 100)"},
    {268, Expect::kRefused, "not offered by this printer (read: error 100)"},
    {63, Expect::kReadOnly},
    {71, Expect::kOpen, "inside_creep 100"},
    {75, Expect::kReadOnly},
};

// A shipped model the sweep runs on: its driver, whether its machine is
// monochrome (the constant that closes the colour statuses), and its rows
// that differ from the family's above.
struct SweepModel {
  const char* driver;
  bool monochrome;
  std::vector<Row> own_rows;
  // The expected table of the sweep and the aggregate record.
  const char* table;
  // How the printer's options are installed before the sweep: none, every
  // entry of the Options page's list ticked, or the model's shipped device
  // script reported.
  enum class Options { kNone, kAllTicked, kDeviceReported } options = Options::kNone;
  // The rows of the statuses the installed options open, checked besides
  // the table (only for kAllTicked).
  std::vector<Row> option_rows = {};
};

// Every option of the 4500's Options page ticked (control 2164): the two
// paper feed units, the duplex unit, the hard disk and the finisher. Tray 2
// becomes a source, duplex takes its types, staple and punch take their own
// values back, and the jobs the hard disk keeps are offered.
const std::vector<Row> kEveryOptionRows = {
    {2, Expect::kOpen, "3"},  {10, Expect::kOpen, "1"}, {15, Expect::kOpen, "1"}, {20, Expect::kOpen, ""},
    {21, Expect::kOpen, ""},  {30, Expect::kOpen, "1"}, {31, Expect::kOpen, "1"}, {32, Expect::kOpen, "1"},
};

const SweepModel kModels[] = {
    {"TQDX Office 4500", true, {}, "api_sweep_4500.txt"},
    {"TQDX Office 4500", true, {}, "api_sweep_4500_every_option.txt", SweepModel::Options::kAllTicked,
     kEveryOptionRows},
    // A colour machine: the document's colour (which its Print quality
    // page offers), the colour mode and the colour revision take their
    // values, each colour setting the colour mode and each colour mode the
    // colour; the CMYK planes stay unoffered.
    {"TQDX Office 7500C",
     false,
     {{5, Expect::kOpen, "1"},
      {35, Expect::kRefused, "not offered by this printer (set: error 2)"},
      {39, Expect::kOpen, "2"},
      {42, Expect::kOpen},
      {43, Expect::kOpen, "general_blue 10"},
      {46, Expect::kOpen, "1"},
      // Colour matching reads and takes its value. The ICM type and intent
      // belong to the system's colour management: while the driver matches
      // the colours (ColorMatching 0, the default) either sets back what
      // was read and refuses any other value; with the system's colour
      // management chosen both take their values (the colour model's
      // capability run sets them). The driver's matching mode takes the
      // model's choices and the printer's colour profiles, the model's
      // three first (200-202).
      {265, Expect::kOpen, "1"},
      {266, Expect::kOpen, "", "1 (error 7)"},
      {267, Expect::kOpen, "", "1 (error 7), 2 (error 7)"},
      {269, Expect::kOpen, "202"},
      // Without the folding unit the fold is greyed: the fold read (off)
      // is taken back, a fold switched on is refused, and so is a set of
      // the fold's options. Perfect binding without the binder reads off
      // and takes that back.
      {51, Expect::kOpen, "", "0 (error 7)"},
      // The folding unit's own status is offered on this model and reads
      // folding off; without the unit its switch is greyed, so not even
      // that is taken back.
      {79, Expect::kRefused, "not offered by this printer (set: error 7)"},
      {80, Expect::kOpen},
      {82, Expect::kRefused, "not offered by this printer (set: error 7)"}},
     "api_sweep_7500C.txt"},
    // The colour model whose device reports every option it has (the main
    // job's colour device): compared with its table only.
    {"TQDX Office 7500C", false, {}, "api_sweep_7500C_device.txt", SweepModel::Options::kDeviceReported},
};

// Each model's printer is the main job's, on a machine root of its own: the
// sample installer ini's section of that name gives it its presets and
// quality sets.
constexpr const char* kPrinter = "TQDX Office 1";

class StatusSweepRunsTest : public UserRunTest, public testing::WithParamInterface<SweepModel> {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter, true, "--driver " + Quoted(GetParam().driver));
    if (HasFatalFailure()) return;
    if (GetParam().options == SweepModel::Options::kAllTicked) {
      const ProgramRun sheet = Sheet(
          kPrinter, "--printer", "select 2164 0\nselect 2164 1\nselect 2164 2\nselect 2164 3\nselect 2164 4\nok\n");
      ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    } else if (GetParam().options == SweepModel::Options::kDeviceReported) {
      ReportDevice(kPrinter, Shipped("data/scripts/colour_device.script"));
    }
  }

  // The row a status of this model must answer: the model's own, else the
  // family's, else open.
  static Row RowOf(int32_t id) {
    for (const Row& row : GetParam().own_rows) {
      if (row.id == id) return row;
    }
    const Row* row = std::find_if(std::begin(kRows), std::end(kRows), [id](const Row& r) { return r.id == id; });
    return row != std::end(kRows) ? *row : Row{id, Expect::kOpen};
  }

  // The sweep's lines by status id, and its summary line.
  struct Sweep {
    std::map<int32_t, std::string> lines;
    std::string summary;
    std::string output;
    std::string aggregate;  // the client's printout of the aggregate record
  };
  static Sweep RunSweep() {
    const ProgramRun run = Api("sweep " + Quoted(kPrinter));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    Sweep sweep;
    sweep.output = run.output;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("statuses: ", 0) == 0) sweep.summary = line;
      for (const tqdxdrv::StatusIdName& status : tqdxdrv::kStatusIdNames) {
        const auto id = static_cast<int32_t>(status.id);
        const std::string head = std::string(status.name) + " (" + std::to_string(id) + "): ";
        if (line.rfind(head, 0) == 0) sweep.lines[id] = line.substr(head.size());
      }
    }
    const ProgramRun all = Api(Quoted(kPrinter) + " caps all");
    EXPECT_EQ(all.exit_code, 0) << all.output;
    sweep.aggregate = all.output;
    return sweep;
  }

  // The sweep and the aggregate record as their table holds them: the
  // printer's name and the machine root's folder, which differ from run to
  // run, are replaced by names of their own.
  std::string TableText(const Sweep& sweep) const {
    std::string text = "# tqdxapi sweep PRINTER\n" + sweep.output + "# tqdxapi PRINTER caps all\n" + sweep.aggregate;
    text = ReplaceAll(text, root(), "<machine root>");
    return ReplaceAll(text, kPrinter, "<printer>");
  }

  // The values a line read back, as it lists them.
  static std::vector<std::string> ReadBack(const std::string& line) {
    std::vector<std::string> values;
    const std::smatch found = Match(line, R"(values read back: \d+ of \d+ \(([^)]*)\))");
    if (found.empty()) return values;
    std::string list = found[1];
    for (size_t at = 0; at <= list.size();) {
      const size_t end = std::min(list.find(", ", at), list.size());
      values.push_back(list.substr(at, end - at));
      at = end + 2;
    }
    return values;
  }

  static std::smatch Match(const std::string& line, const char* pattern) {
    std::smatch found;
    std::regex_search(line, found, std::regex(pattern));
    return found;
  }

  // Checks one open status's line: its own value back, then every listed
  // value read back (but the refusals the row allows), the row's value
  // among them, and the status left as it was read.
  static void ExpectOpen(const std::string& line, const Row& row) {
    EXPECT_NE(line.find(", set 0"), std::string::npos) << line;
    EXPECT_NE(line.find(", unchanged"), std::string::npos) << line;
    EXPECT_EQ(line.find("read back otherwise"), std::string::npos) << line;
    const std::smatch not_set_back = Match(line, R"(, not set back: (.*?)(, set back with it: |$))");
    EXPECT_EQ(not_set_back.empty() ? "" : std::string(not_set_back[1]), row.not_set_back) << line;
    const std::smatch refused = Match(line, R"(, refused: (.*?)(, read back otherwise: |, not set back: |$))");
    const std::string refusals = refused.empty() ? "" : std::string(refused[1]);
    EXPECT_EQ(refusals, row.refused) << line;
    if (*row.detail != '\0') {
      const std::vector<std::string> values = ReadBack(line);
      EXPECT_NE(std::find(values.begin(), values.end(), row.detail), values.end())
          << "value " << row.detail << " not read back: " << line;
    }
  }

  static void ExpectRow(const std::string& line, const Row& row) {
    switch (row.expect) {
      case Expect::kOpen:
        ExpectOpen(line, row);
        break;
      case Expect::kClosed:
        EXPECT_NE(line.find("closed: " + std::string(row.detail) + " ("), std::string::npos) << line;
        break;
      case Expect::kRefused:
      case Expect::kNotSet:
        EXPECT_NE(line.find(row.detail), std::string::npos) << line;
        break;
      case Expect::kReadOnly:
        EXPECT_NE(line.find(", read only"), std::string::npos) << line;
        break;
    }
  }
};

// Checks the summary line against the lines it counts: the statuses read,
// set back and closed and the values read back; answers the closed count.
long ExpectSummaryCounts(const std::string& summary, const std::map<int32_t, std::string>& lines);

TEST_P(StatusSweepRunsTest, EveryStatusAnswersAsItsTableAndRowsSay) {
  const Sweep sweep = RunSweep();
  ExpectTable(GetParam().table, TableText(sweep));
  ASSERT_FALSE(sweep.summary.empty()) << sweep.output;
  Tally("statuses", static_cast<long>(sweep.lines.size()));
  RecordProperty("summary", sweep.summary);
  std::printf("%s (%s): %s\n", GetParam().driver, GetParam().table, sweep.summary.c_str());
  const long closed = ExpectSummaryCounts(sweep.summary, sweep.lines);
  if (GetParam().options == SweepModel::Options::kAllTicked) {
    for (const Row& row : GetParam().option_rows) {
      SCOPED_TRACE("status " + std::to_string(row.id));
      const auto line = sweep.lines.find(row.id);
      ASSERT_NE(line, sweep.lines.end()) << sweep.output;
      ExpectRow(line->second, row);
    }
  }
  if (GetParam().options != SweepModel::Options::kNone) return;
  for (const tqdxdrv::StatusIdName& status : tqdxdrv::kStatusIdNames) {
    const auto id = static_cast<int32_t>(status.id);
    SCOPED_TRACE(std::string(status.name) + " (" + std::to_string(id) + ")");
    const auto line = sweep.lines.find(id);
    ASSERT_NE(line, sweep.lines.end()) << sweep.output;
    ExpectRow(line->second, RowOf(id));
  }
  // A status a constant of this model closes is closed by the constant the
  // header names for it, and by no other; the colour-machine bit closes
  // nothing on a colour model, and neither does the two-colour bit, whose
  // item gate a colour model's colour choice on its Print quality page
  // passes.
  long closings = 0;
  for (const tqdxdrv::StatusClosing& closing : tqdxdrv::kStatusClosings) {
    const Row row = RowOf(closing.status);
    const bool colour_gate = closing.constant == tqdxdrv::ClosingConstant::kMonochromeMachine ||
                             closing.constant == tqdxdrv::ClosingConstant::kColourFeatureBitClear;
    if (colour_gate && !GetParam().monochrome) {
      EXPECT_NE(row.expect, Expect::kClosed) << closing.status;
      continue;
    }
    ++closings;
    EXPECT_EQ(row.expect, Expect::kClosed) << closing.status;
    EXPECT_STREQ(row.detail, tqdxdrv::ClosingConstantName(closing.constant)) << closing.status;
  }
  EXPECT_EQ(closed, closings) << sweep.summary;
}

long ExpectSummaryCounts(const std::string& summary, const std::map<int32_t, std::string>& lines) {
  const auto count = [&summary](const char* what) {
    std::smatch found;
    const std::regex pattern(std::string(R"((\d+) )") + what);
    return std::regex_search(summary, found, pattern) ? std::stol(found[1]) : -1L;
  };
  long read = 0, set_back = 0, closed = 0, values = 0;
  for (const auto& [id, line] : lines) {
    read += line.rfind("read ", 0) == 0 && line.find("read refused") == std::string::npos ? 1 : 0;
    set_back += line.find(", unchanged") != std::string::npos ? 1 : 0;
    closed += line.find("closed: ") != std::string::npos ? 1 : 0;
    std::smatch found;
    if (std::regex_search(line, found, std::regex(R"(values read back: (\d+) of )"))) values += std::stol(found[1]);
  }
  EXPECT_EQ(count("read,"), read) << summary;
  EXPECT_EQ(count("set back,"), set_back) << summary;
  EXPECT_EQ(count("values set and read back,"), values) << summary;
  EXPECT_EQ(count("closed by the model's constants"), closed) << summary;
  EXPECT_GT(count("answering"), 0) << summary;
  return closed;
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, StatusSweepRunsTest, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<SweepModel>& info) {
                           std::string name;
                           for (const char* c = info.param.table; *c != '\0' && *c != '.'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
                           }
                           return name;
                         });

}  // namespace
}  // namespace tqdx::test

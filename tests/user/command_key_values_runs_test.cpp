// The constraint API's client on printers the host installed as the main
// job does: the first with the paper feed unit of two trays, the duplex
// unit and the hard disk ticked on the device sheet, the second bare: every key of the "@PJL SET" command
// table with every value of its list, each update applied to the base that
// sets every key (data/pjl/all_keys_base.txt), answers as the model
// description's rules say; and no key takes a value the printer does not
// offer without its rules turning it back. The finisher's and the folding
// unit's keys (STAPLE, PUNCH, FOLD) are none of this monochrome printer's:
// their answers on the colour model are the output-bin and finishing runs'.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kFull = "TQDX Office 1";
constexpr const char* kBare = "TQDX Office 2";

// The device sheet's option list 2164: the two-tray feed unit (entry 1),
// the duplex unit (2) and the hard disk (3).
constexpr const char* kInstallUnits = "select 2164 1\nselect 2164 2\nselect 2164 3\nok\n";

// How an update of a key is answered when nothing else is said.
enum class KeyKind {
  kCommand,       // a key the printer negotiates: taken ("0, done")
  kPrinterValue,  // a value the printer reports: no command sets it
  kReportedList   // a value the printer reports from the list its description
                  // names: listed, but no handle holds it
};

// The command table's keys in its order, with the values of each key's
// list (number keys: their range's ends, a value inside and one past it).
struct KeyValues {
  const char* key;
  KeyKind kind;
  std::vector<std::string> values;
};

const std::vector<std::string> kTrayPapers = {"NONE", "A4",      "A5",    "JISB5", "LETTER", "LEGAL",
                                              "HALFLETTER", "EXECUTIVE", "FGL", "FOLIO", "FOOLSCAP", "COM10",
                                              "MONARCH", "DL", "C6", "C5", "K16", "CUSTOM"};
const std::vector<std::string> kMediaB = {"PLAINORRECYCLED", "AUTO", "PLAIN", "RECYCLED", "SPECIAL", "COLOR",
                                          "LETTERHEAD", "THICK", "ENVELOPE", "PREPRINTED", "LABELS", "CUSTOM1",
                                          "CUSTOM2", "CUSTOM3", "CUSTOM4", "CUSTOM5", "CUSTOM6", "CUSTOM7", "CUSTOM8"};
const std::vector<std::string> kMediaC = {
    "PLAINORRECYCLED", "AUTO", "PLAIN", "RECYCLED", "SPECIAL", "COLOR", "LETTERHEAD", "TRANSPARENCY", "THICK",
    "ENVELOPE", "PREPRINTED", "LABELS", "CUSTOM1", "CUSTOM2", "CUSTOM3", "CUSTOM4", "CUSTOM5", "CUSTOM6", "CUSTOM7",
    "CUSTOM8"};
const std::vector<std::string> kResolutions = {"300", "600", "1200"};

const KeyValues kKeys[] = {
    {"COLLATE", KeyKind::kCommand, {"SORT", "OFF"}},
    {"OUTBIN", KeyKind::kCommand, {"UPPER"}},
    {"TRAY", KeyKind::kCommand, {"ALL", "TRAY1", "TRAY2", "TRAY3", "TRAY4", "MULTI"}},
    {"DUPLEX", KeyKind::kCommand, {"ON", "OFF"}},
    {"MEMORYSIZE", KeyKind::kReportedList, {"32", "64", "128", "160", "256", "384", "512", "768", "1024"}},
    {"USERCODE", KeyKind::kPrinterValue, {"\"1234\""}},
    {"TRAYPAPER1",
     KeyKind::kPrinterValue,
     {"NONE", "A4", "A5", "JISB5", "LETTER", "LEGAL", "HALFLETTER", "FGL", "FOLIO", "FOOLSCAP", "K16", "CUSTOM"}},
    {"TRAYPAPER2", KeyKind::kPrinterValue, kTrayPapers},
    {"TRAYPAPER3", KeyKind::kPrinterValue, kTrayPapers},
    {"TRAYPAPER4", KeyKind::kPrinterValue, kTrayPapers},
    {"MANUALPAPER",
     KeyKind::kPrinterValue,
     {"NONE", "A4", "A5", "A6", "JISB5", "LETTER", "LEGAL", "HALFLETTER", "EXECUTIVE", "FGL", "FOLIO", "FOOLSCAP",
      "COM10", "MONARCH", "DL", "C6", "C5", "K16", "CUSTOM"}},
    {"TRAYPAPERORIENT1", KeyKind::kPrinterValue, {"PORTRAIT"}},
    {"TRAYPAPERORIENT2", KeyKind::kPrinterValue, {"PORTRAIT"}},
    {"TRAYPAPERORIENT3", KeyKind::kPrinterValue, {"PORTRAIT"}},
    {"TRAYPAPERORIENT4", KeyKind::kPrinterValue, {"PORTRAIT"}},
    {"MANUALPAPERORIENT", KeyKind::kPrinterValue, {"PORTRAIT"}},
    {"TRAYPAPERMEDIA1",
     KeyKind::kPrinterValue,
     {"PLAINORRECYCLED", "AUTO", "PLAIN", "RECYCLED", "SPECIAL", "COLOR", "LETTERHEAD", "THICK", "PREPRINTED",
      "LABELS", "CUSTOM1", "CUSTOM2", "CUSTOM3", "CUSTOM4", "CUSTOM5", "CUSTOM6", "CUSTOM7", "CUSTOM8"}},
    {"TRAYPAPERMEDIA2", KeyKind::kPrinterValue, kMediaB},
    {"TRAYPAPERMEDIA3", KeyKind::kPrinterValue, kMediaB},
    {"TRAYPAPERMEDIA4", KeyKind::kPrinterValue, kMediaC},
    {"MANUALPAPERMEDIA", KeyKind::kPrinterValue, kMediaC},
    {"APLPAGESIZE",
     KeyKind::kCommand,
     {"A3", "A4", "A5", "A6", "JISB4", "JISB5", "LETTER", "LEGAL", "HALFLETTER", "LEDGER", "EXECUTIVE", "FGL",
      "FOLIO", "FOOLSCAP", "COM10", "MONARCH", "DL", "C6", "C5", "K16", "CUSTOM"}},
    {"APLPAGELAYOUT", KeyKind::kCommand, {"PORTRAIT", "LANDSCAPE"}},
    {"PAPER",
     KeyKind::kCommand,
     {"SAME", "A4", "A5", "A6", "JISB5", "LETTER", "LEGAL", "HALFLETTER", "EXECUTIVE", "FGL", "FOLIO", "FOOLSCAP",
      "COM10", "MONARCH", "DL", "C6", "C5", "K16", "CUSTOM"}},
    {"COPIES", KeyKind::kCommand, {"1", "2", "999", "1000"}},
    {"SCALETYPE", KeyKind::kCommand, {"PAPERDEFSCALE", "PAPERSCALE", "OFF"}},
    {"PAPERSCALEH", KeyKind::kCommand, {"25", "100", "400", "401"}},
    {"PAPERSCALEW", KeyKind::kCommand, {"25", "100", "400", "401"}},
    {"BINDING", KeyKind::kCommand, {"LEFT", "RIGHT", "TOP"}},
    // Binding margins in dots of the base's 600 dpi: 0 to 50 mm.
    {"MARGINODD", KeyKind::kCommand, {"0", "10", "1181", "1182"}},
    {"MARGINEVEN", KeyKind::kCommand, {"0", "10", "1181", "1182"}},
    {"NUP",
     KeyKind::kCommand,
     {"2IN1P1", "2IN1P2", "4IN1P1", "4IN1P2", "4IN1P3", "4IN1P4", "9IN1P1", "9IN1P2", "9IN1P3", "9IN1P4", "16IN1P1",
      "16IN1P2", "16IN1P3", "16IN1P4", "OFF"}},
    {"NUPENCLOSURE", KeyKind::kCommand, {"CHAINSTITCH", "OFF"}},
    {"MEDIATYPE", KeyKind::kCommand, kMediaC},
    {"DSTRESOLUTIONH", KeyKind::kCommand, kResolutions},
    {"DSTRESOLUTIONW", KeyKind::kCommand, kResolutions},
    {"SRCRESOLUTIONH", KeyKind::kCommand, kResolutions},
    {"SRCRESOLUTIONW", KeyKind::kCommand, kResolutions},
    {"COLORSELECT", KeyKind::kCommand, {"MONO", "COLOR"}},
    {"SIMPLEXBINDING", KeyKind::kCommand, {"LEFT", "RIGHT", "TOP", "BOTTOM"}},
    // The force-feed key names no setting of its own: it follows the
    // staple and punch functions the base holds (off), so an update of it
    // is taken and changes nothing.
    {"FORCEFEED", KeyKind::kCommand, {"SEF", "LEF", "ALL"}},
    {"BOOKLET", KeyKind::kCommand, {"BOOKLETF", "BOOKLETC", "OFF"}},
};

// Which printers an answer is for.
enum class On { kBoth, kBare, kFull };

// The answers the description's rules give other than the default: the
// step's result and the change text's lines.
struct RuleAnswer {
  const char* key;
  const char* value;
  On on;
  const char* result;               // after "update "LINE": "
  std::vector<std::string> change;  // the change text's lines
};

const RuleAnswer kRuleAnswers[] = {
    // A tray the printer does not have goes back to automatic selection:
    // the feed unit's trays on the bare printer, the fourth tray on both
    // (this model takes no three-tray unit).
    {"TRAY", "TRAY2", On::kBare, "1, change text of 23 bytes:", {"TRAY = ALL"}},
    {"TRAY", "TRAY3", On::kBare, "1, change text of 23 bytes:", {"TRAY = ALL"}},
    {"TRAY", "TRAY4", On::kBoth, "1, change text of 23 bytes:", {"TRAY = ALL"}},
    // Duplex printing needs the duplex unit.
    {"DUPLEX", "ON", On::kBare, "1, change text of 25 bytes:", {"DUPLEX = OFF"}},
    // An envelope is fed from the bypass tray on envelope media.
    {"APLPAGESIZE", "COM10", On::kBoth, "1, change text of 57 bytes:", {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}},
    {"PAPER", "COM10", On::kBoth, "1, change text of 57 bytes:", {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}},
    {"PAPER", "MONARCH", On::kBoth, "1, change text of 57 bytes:", {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}},
    {"PAPER", "DL", On::kBoth, "1, change text of 57 bytes:", {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}},
    {"PAPER", "C6", On::kBoth, "1, change text of 57 bytes:", {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}},
    {"PAPER", "C5", On::kBoth, "1, change text of 57 bytes:", {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}},
    {"MEDIATYPE", "ENVELOPE", On::kBoth, "1, change text of 25 bytes:", {"TRAY = MULTI"}},
    // One past the range's end is held at the end.
    {"COPIES", "1000", On::kBoth, "1, change text of 25 bytes:", {"COPIES = 999"}},
    {"PAPERSCALEH", "401", On::kBoth, "1, change text of 30 bytes:", {"PAPERSCALEH = 400"}},
    {"PAPERSCALEW", "401", On::kBoth, "1, change text of 30 bytes:", {"PAPERSCALEW = 400"}},
    {"MARGINODD", "1182", On::kBoth, "1, change text of 29 bytes:", {"MARGINODD = 1181"}},
    {"MARGINEVEN", "1182", On::kBoth, "1, change text of 30 bytes:", {"MARGINEVEN = 1181"}},
    // Frames between N-up pages need N-up, which the base leaves off.
    {"NUPENCLOSURE", "CHAINSTITCH", On::kBoth, "1, change text of 31 bytes:", {"NUPENCLOSURE = OFF"}},
    // Sorting needs the hard disk or at least 256 MB of memory: without
    // either the sort goes back off.
    {"COLLATE", "SORT", On::kBare, "1, change text of 26 bytes:", {"COLLATE = OFF"}},
    // Colour is a colour machine's: this monochrome printer turns it back.
    {"COLORSELECT", "COLOR", On::kBoth, "1, change text of 31 bytes:", {"COLORSELECT = MONO"}},
    // The resolutions follow the print quality (SRCRESOLUTIONW): the others
    // asked for alone go back to it, with the balance code they brought.
    {"SRCRESOLUTIONW",
     "1200",
     On::kBoth,
     "1, change text of 100 bytes:",
     {"SRCRESOLUTIONH = 1200", "DSTRESOLUTIONW = 1200", "DSTRESOLUTIONH = 1200"}},
    {"SRCRESOLUTIONW",
     "300",
     On::kBoth,
     "1, change text of 97 bytes:",
     {"SRCRESOLUTIONH = 300", "DSTRESOLUTIONW = 300", "DSTRESOLUTIONH = 300"}},
    {"DSTRESOLUTIONW", "1200", On::kBoth, "1, change text of 33 bytes:", {"DSTRESOLUTIONW = 600"}},
    {"DSTRESOLUTIONW", "300", On::kBoth, "1, change text of 33 bytes:", {"DSTRESOLUTIONW = 600"}},
    {"DSTRESOLUTIONH", "1200", On::kBoth, "1, change text of 33 bytes:", {"DSTRESOLUTIONH = 600"}},
    {"DSTRESOLUTIONH", "300", On::kBoth, "1, change text of 33 bytes:", {"DSTRESOLUTIONH = 600"}},
    {"SRCRESOLUTIONH", "1200", On::kBoth, "1, change text of 33 bytes:", {"SRCRESOLUTIONH = 600"}},
    {"SRCRESOLUTIONH", "300", On::kBoth, "1, change text of 33 bytes:", {"SRCRESOLUTIONH = 600"}},
    // With duplex printing off no duplex type composes a binding edge, so
    // the stored base has no BINDING line to update; without the duplex
    // unit duplex printing stays off.
    {"BINDING", "LEFT", On::kBare, "0, ignored: the base does not set BINDING", {}},
    {"BINDING", "RIGHT", On::kBare, "0, ignored: the base does not set BINDING", {}},
    {"BINDING", "TOP", On::kBare, "0, ignored: the base does not set BINDING", {}},
    // The table serves the whole family: a paper this printer's description
    // lacks, and a custom media while none is defined, is turned back to the
    // base's value.
    {"APLPAGESIZE", "A6", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "JISB4", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "HALFLETTER", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "LEDGER", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "FGL", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "FOLIO", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "FOOLSCAP", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "MONARCH", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "DL", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "C6", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "C5", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"APLPAGESIZE", "K16", On::kBoth, "1, change text of 29 bytes:", {"APLPAGESIZE = A4"}},
    {"MEDIATYPE", "CUSTOM1", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
    {"MEDIATYPE", "CUSTOM2", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
    {"MEDIATYPE", "CUSTOM3", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
    {"MEDIATYPE", "CUSTOM4", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
    {"MEDIATYPE", "CUSTOM5", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
    {"MEDIATYPE", "CUSTOM6", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
    {"MEDIATYPE", "CUSTOM7", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
    {"MEDIATYPE", "CUSTOM8", On::kBoth, "1, change text of 30 bytes:", {"MEDIATYPE = PLAIN"}},
};

// Values a key takes although the printer does not offer them, and why the
// description lets them stand.
struct TakenUnoffered {
  const char* key;
  const char* value;
  On on;
};
// (None on this model: sorting without the hard disk or memory it needs
// is turned back as well.)
const std::vector<TakenUnoffered> kTakenUnoffered = {};

// Keys whose list is a number range: minimum, maximum and step.
const std::set<std::string> kNumberKeys = {"COPIES", "PAPERSCALEH", "PAPERSCALEW", "MARGINODD", "MARGINEVEN"};

bool IsFor(On on, bool bare) { return on == On::kBoth || (on == On::kBare) == bare; }

// The "update" steps of a client run: for each step line, the result after
// its colon and the change text's lines (without "@PJL SET " and blanks).
std::map<std::string, std::vector<std::string>> UpdateAnswers(const std::string& output) {
  std::map<std::string, std::vector<std::string>> answers;
  std::istringstream lines(output);
  std::vector<std::string>* open = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("update \"", 0) == 0) {
      const size_t close = line.find("\": ");
      if (close == std::string::npos) continue;
      open = &answers[line.substr(8, close - 8)];
      open->assign(1, line.substr(close + 3));
    } else if (open != nullptr && line.rfind("  @PJL SET ", 0) == 0) {
      std::string pair = line.substr(11);
      while (!pair.empty() && pair.back() == ' ') pair.pop_back();
      open->push_back(pair);
    } else {
      open = nullptr;
    }
  }
  return answers;
}

// The values the client listed for `key` ("values KEY: A, B").
std::set<std::string> ListedValues(const std::string& output, const std::string& key) {
  std::set<std::string> values;
  const std::string start = "values " + key + ": ";
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) != 0) continue;
    std::istringstream names(line.substr(start.size()));
    for (std::string name; std::getline(names, name, ',');) {
      if (!name.empty() && name[0] == ' ') name.erase(0, 1);
      values.insert(name);
    }
  }
  return values;
}

std::string SetLine(const std::string& key, const std::string& value) { return "@PJL SET " + key + " = " + value; }

class CommandKeyValuesRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kFull);
    if (HasFatalFailure()) return;
    const ProgramRun bare = Host("add-printer " + Quoted(kBare));
    ASSERT_EQ(bare.exit_code, 0) << bare.output;
    const ProgramRun units = Sheet(kFull, "--printer", kInstallUnits, "units.script");
    ASSERT_EQ(units.exit_code, 0) << units.output;
  }

  // One client run on the printer: every key's values listed, then every
  // key with every value updated on a fresh copy of the all-keys base.
  ProgramRun RunEveryKeyAndValue(const std::string& printer) const {
    const std::string base = Quoted(Shipped("data/pjl/all_keys_base.txt"));
    std::string steps;
    for (const KeyValues& key : kKeys) steps += std::string(" --values ") + key.key;
    for (const KeyValues& key : kKeys) {
      for (const std::string& value : key.values) {
        steps += " --base " + base + " --update " + Quoted(SetLine(key.key, value));
      }
    }
    return Pjl(Quoted(printer) + steps);
  }
};

// Every key with every value of its list: the answer is the one the
// description gives (the rules' change text, a range's end, a key the
// printer only reports), else the value is taken.
void ExpectDescriptionAnswers(const std::string& output, bool bare) {
  const auto answers = UpdateAnswers(output);
  int checked = 0;
  for (const KeyValues& key : kKeys) {
    for (const std::string& value : key.values) {
      const std::string line = SetLine(key.key, value);
      SCOPED_TRACE(line);
      std::vector<std::string> expected = {
          key.kind == KeyKind::kPrinterValue   ? std::string("0, ignored: the printer has no command that sets ") + key.key
          : key.kind == KeyKind::kReportedList ? std::string("0, ignored: the base does not set ") + key.key
                                               : std::string("0, done")};
      for (const RuleAnswer& rule : kRuleAnswers) {
        if (key.key != std::string(rule.key) || value != rule.value || !IsFor(rule.on, bare)) continue;
        expected.assign(1, rule.result);
        expected.insert(expected.end(), rule.change.begin(), rule.change.end());
      }
      const auto found = answers.find(line);
      ASSERT_NE(found, answers.end()) << output;
      EXPECT_EQ(found->second, expected);
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
}

// No key is passed through unchecked: a value of a negotiated key that the
// printer does not list is turned back by the rules (the change text names
// the key), not taken.
void ExpectNothingTakenUnchecked(const std::string& output, bool bare) {
  const auto answers = UpdateAnswers(output);
  int unoffered = 0;
  for (const KeyValues& key : kKeys) {
    if (key.kind != KeyKind::kCommand) continue;
    const std::set<std::string> offered = ListedValues(output, key.key);
    EXPECT_FALSE(offered.empty()) << key.key << " lists no value";
    if (kNumberKeys.count(key.key) != 0) continue;  // the list is the range
    for (const std::string& value : key.values) {
      if (offered.count(value) != 0) continue;
      bool exempt = false;
      for (const TakenUnoffered& taken : kTakenUnoffered) {
        exempt = exempt || (key.key == std::string(taken.key) && value == taken.value && IsFor(taken.on, bare));
      }
      if (exempt) continue;
      const std::string line = SetLine(key.key, value);
      SCOPED_TRACE(line);
      ++unoffered;
      const auto found = answers.find(line);
      ASSERT_NE(found, answers.end()) << output;
      ASSERT_FALSE(found->second.empty());
      EXPECT_EQ(found->second[0].rfind("1, change text", 0), 0u) << "taken unchecked: " << found->second[0];
      bool names_key = false;
      for (size_t i = 1; i < found->second.size(); ++i) {
        names_key = names_key || found->second[i].rfind(std::string(key.key) + " = ", 0) == 0;
      }
      EXPECT_TRUE(names_key) << "the change text does not turn the key back";
    }
  }
  // The bare printer offers neither the feed unit's trays, the fourth tray,
  // duplex printing nor sorting; the full one only lacks the fourth tray.
  EXPECT_EQ(unoffered, bare ? 5 : 1);
}

// Both checks on both printers, from one client run each.
TEST_F(CommandKeyValuesRunTest, EveryKeyWithEveryValueIsAnsweredByTheDescription) {
  for (const bool bare : {true, false}) {
    const char* printer = bare ? kBare : kFull;
    SCOPED_TRACE(printer);
    const ProgramRun run = RunEveryKeyAndValue(printer);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectDescriptionAnswers(run.output, bare);
    ExpectNothingTakenUnchecked(run.output, bare);
  }
}

// The main job's step on its second printer (no units): the base that
// sets every key keeps the negotiated keys and names every other line and
// why; a tray the printer lacks goes back to automatic selection, a DL
// output paper brings envelopes from the bypass tray, and the second
// tray's paper is what the printer reported (nothing yet).
TEST_F(CommandKeyValuesRunTest, TheMainJobsBaseOfEveryKey) {
  const std::string base = Shipped("data/pjl/all_keys_base.txt");
  const ProgramRun run = Pjl(Quoted(kBare) + " --base " + Quoted(base) +
                             " --update '@PJL SET TRAY = TRAY2' --update '@PJL SET PAPER = DL' --value TRAYPAPER2");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::string expected = "base " + base + ": 0, done\nstored base:\n";
  for (const char* pair :
       {"COLLATE = OFF", "OUTBIN = UPPER", "TRAY = ALL", "DUPLEX = OFF", "APLPAGESIZE = A4", "APLPAGELAYOUT = PORTRAIT", "PAPER = A4",
        "COPIES = 1", "SCALETYPE = OFF", "PAPERSCALEH = 100", "PAPERSCALEW = 100", "MARGINODD = 0", "MARGINEVEN = 0",
        "NUP = OFF", "NUPENCLOSURE = OFF", "MEDIATYPE = PLAIN", "DSTRESOLUTIONH = 600", "DSTRESOLUTIONW = 600",
        "SRCRESOLUTIONH = 600", "SRCRESOLUTIONW = 600", "COLORSELECT = MONO", "SIMPLEXBINDING = LEFT",
        // A finishing key's off value asks for no finishing, which any
        // printer does: the base keeps it.
        "STAPLE = OFF", "PUNCH = OFF", "FOLD = OFF", "BOOKLET = OFF"}) {
    expected += std::string("  @PJL SET ") + pair + " \n";
  }
  expected += "ignored lines:\n";
  // Lines 5 to 21: the values the printer reports.
  int number = 5;
  for (const KeyValues& key : kKeys) {
    if (key.kind == KeyKind::kCommand) continue;
    const std::string value = std::string(key.key) == "MEMORYSIZE"   ? "256"
                              : std::string(key.key) == "USERCODE"   ? "\"1234\""
                              : std::string(key.key).find("ORIENT") != std::string::npos ? "PORTRAIT"
                              : std::string(key.key).find("MEDIA") != std::string::npos  ? "PLAIN"
                                                                                        : "A4";
    expected += "  line " + std::to_string(number++) + " \"" + SetLine(key.key, value) + "\": " +
                (key.kind == KeyKind::kReportedList ? std::string(key.key) + " lists " + value +
                                                           ", but no setting the base holds sends it"
                                                     : "the printer has no command that sets " + std::string(key.key)) +
                "\n";
  }
  expected +=
      "  line 29 \"@PJL SET BINDING = LEFT\": BINDING lists LEFT, but no setting the base holds sends it\n"
      "  line 44 \"@PJL SET FORCEFEED = ALL\": FORCEFEED lists ALL, but no setting the base holds sends it\n"
      "update \"@PJL SET TRAY = TRAY2\": 1, change text of 23 bytes:\n"
      "  @PJL SET TRAY = ALL \n"
      "update \"@PJL SET PAPER = DL\": 1, change text of 57 bytes:\n"
      "  @PJL SET TRAY = MULTI \n"
      "  @PJL SET MEDIATYPE = ENVELOPE \n"
      "value TRAYPAPER2: NONE\n";
  EXPECT_EQ(number, 22);
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tqdx::test

// The constraint API's client on printers the host installed as the main
// job does: the first with the paper feed unit of two trays, the duplex
// unit and the hard disk ticked on the device sheet, the second bare: every key of the "@PJL SET" command
// table with every value of its list, each update applied to the base that
// sets every key (data/pjl/all_keys_base.txt), answers as the model
// description's rules say; and no key takes a value the printer does not
// offer without its rules turning it back. The finisher's and the folding
// unit's keys (STAPLE, PUNCH, FOLD) are none of this monochrome printer's:
// their answers on the colour model are the output-bin and finishing runs'.
//
// The sweep of each model goes further: every key of the command table
// (data/model/value_lists.tsv) with every value, on printers with and
// without each installable option, compared with its table of expected
// answers in tests/user/expected/ (command_sweep_*.txt; see
// expected_table.h for how to rewrite them).
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expected_table.h"
#include "tally.h"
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

// A key of the command table as the shipped table source lists it: its
// usage (bit 4: a value the printer reports, which no update sets), whether
// its values depend on the printer's installed options (its conditions, or
// those of a key it follows, name an installed-option item), and the
// values a sweep sends: its options' names, each once.
struct CommandKey {
  std::string key;
  int usage = 0;
  bool option_dependent = false;
  std::vector<std::string> values;
};

// The values swept for the keys whose values are no list of names: the ends
// of a number range, a value inside it and one past its end; the user code
// as a quoted text; the memory sizes the description names; the force-feed
// names, which name no setting.
const std::map<std::string, std::vector<std::string>> kProbeValues = {
    {"COPIES", {"1", "2", "999", "1000"}},
    {"PAPERSCALEH", {"25", "100", "400", "401"}},
    {"PAPERSCALEW", {"25", "100", "400", "401"}},
    {"MARGINODD", {"0", "10", "1181", "1182"}},
    {"MARGINEVEN", {"0", "10", "1181", "1182"}},
    {"USERCODE", {"\"1234\""}},
    {"MEMORYSIZE", {"32", "64", "128", "160", "256", "384", "512", "768", "1024"}},
    {"FORCEFEED", {"SEF", "LEF", "ALL"}},
};

int ParseNumber(const std::string& text) {
  try {
    return static_cast<int>(std::stol(text, nullptr, 0));
  } catch (...) {
    return 0;
  }
}

// Every key of the shipped command table, in its order.
std::vector<CommandKey> ShippedCommandTable(const std::string& path) {
  std::vector<CommandKey> keys;
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, std::string> list_of_key;
  std::map<std::string, std::string> item_of_key;
  std::map<std::string, std::vector<std::string>> conditions_of_key;
  std::ifstream in(path);
  std::string current_list;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    f.resize(12);
    if (f[0] == "list") {
      current_list = f[10];
      lists[current_list];
    } else if (f[0] == "row") {
      current_list.clear();
      CommandKey key;
      key.key = f[2];
      key.usage = ParseNumber(f[6]);
      keys.push_back(key);
      item_of_key[key.key] = f[1];
      list_of_key[key.key] = f[10];
      conditions_of_key[key.key].push_back(f[9]);
    } else if (f[0] == "option") {
      std::vector<std::string>& names = !current_list.empty() ? lists[current_list] : keys.back().values;
      if (std::find(names.begin(), names.end(), f[4]) == names.end()) names.push_back(f[4]);
      if (current_list.empty()) conditions_of_key[keys.back().key].push_back(f[9]);
    }
  }
  // A key depends on the options when a condition of it names an
  // installed-option item (10000 and above) or the item of a key that
  // does, until no more keys are added.
  const std::regex term(R"((\d+)=)");
  std::set<std::string> dependent_items;
  for (bool added = true; added;) {
    added = false;
    for (CommandKey& key : keys) {
      if (key.option_dependent) continue;
      for (const std::string& condition : conditions_of_key[key.key]) {
        for (auto it = std::sregex_iterator(condition.begin(), condition.end(), term); it != std::sregex_iterator();
             ++it) {
          const std::string item = (*it)[1];
          if (ParseNumber(item) >= 10000 || dependent_items.count(item) != 0) key.option_dependent = true;
        }
      }
      if (key.option_dependent) {
        dependent_items.insert(item_of_key[key.key]);
        added = true;
      }
    }
  }
  for (CommandKey& key : keys) {
    if (key.values.empty()) key.values = lists[list_of_key[key.key]];
    const auto probes = kProbeValues.find(key.key);
    if (key.values.empty() && probes != kProbeValues.end()) key.values = probes->second;
  }
  return keys;
}

class CommandKeyValuesRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    InstallPackage();
    if (HasFatalFailure()) return;
    const ProgramRun bare = Host("add-printer " + Quoted(kBare));
    ASSERT_EQ(bare.exit_code, 0) << bare.output;
  }

  // The main job's first printer with the paper feed unit of two trays,
  // the duplex unit and the hard disk ticked on its device sheet.
  void AddFullPrinter() {
    AddInstalledPrinter(kFull, true, "");
    if (HasFatalFailure()) return;
    const ProgramRun units = Sheet(kFull, "--printer", kInstallUnits, "units.script");
    ASSERT_EQ(units.exit_code, 0) << units.output;
  }

  // One client run on the printer: the base that sets every key
  // (data/pjl/all_keys_base.txt), every key's values listed, untested and
  // tested, then every key (or, with `option_keys_only`, every key that
  // depends on the installed options) with every value updated on the base
  // as stored. The base is handed over again before an update unless the
  // update before it was of a key the printer only reports, which is
  // ignored and leaves the base as it was: each update meets the base.
  ProgramRun RunSweep(const std::string& printer, const std::vector<CommandKey>& keys,
                      bool option_keys_only) const {
    const std::string base = Quoted(Shipped("data/pjl/all_keys_base.txt"));
    std::string steps = " --base " + base;
    for (const CommandKey& key : keys) steps += " --values " + key.key;
    for (const CommandKey& key : keys) steps += " --values " + key.key + " --tested";
    bool as_stored = true;
    long swept = 0;
    for (const CommandKey& key : keys) {
      if (option_keys_only && !key.option_dependent) continue;
      ++swept;
      for (const std::string& value : key.values) {
        if (!as_stored) steps += " --base " + base;
        steps += " --update " + Quoted(SetLine(key.key, value));
        as_stored = (key.usage & 4) != 0;
      }
    }
    Tally("keys", swept);
    return Pjl(Quoted(printer) + steps);
  }

  // Every key of the shipped command table.
  static std::vector<CommandKey> Keys() { return ShippedCommandTable(Shipped("data/model/value_lists.tsv")); }

  // A client sweep's output as its table holds it: the first base's answer
  // and stored base, the value lists, and one line per update with the
  // change text's lines after it ("update KEY = VALUE: ANSWER[: A = 1; B =
  // 2]"). Every later base must answer as the first did.
  static std::vector<std::string> Condensed(const std::string& output) {
    std::vector<std::string> lines;
    std::vector<std::string> first_base;
    std::vector<std::string> base;
    const std::string base_path = Shipped("data/pjl/all_keys_base.txt");
    const auto close_base = [&]() {
      if (base.empty()) return;
      if (first_base.empty()) {
        first_base = base;
        lines.insert(lines.end(), base.begin(), base.end());
      } else {
        EXPECT_EQ(base, first_base) << "a base was answered otherwise than the first";
      }
      base.clear();
    };
    std::istringstream in(output);
    bool in_base = false;
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.rfind("base ", 0) == 0) {
        close_base();
        in_base = true;
        base.push_back(ReplaceAll(line, base_path, "data/pjl/all_keys_base.txt"));
        continue;
      }
      if (in_base && (line.rfind("  ", 0) == 0 || line == "stored base:" || line == "ignored lines:")) {
        base.push_back(line);
        continue;
      }
      in_base = false;
      close_base();
      if (line.rfind("update \"@PJL SET ", 0) == 0) {
        const size_t close = line.find("\": ");
        lines.push_back("update " + line.substr(17, close - 17) + ": " + line.substr(close + 3));
      } else if (line.rfind("  @PJL SET ", 0) == 0 && !lines.empty() && lines.back().rfind("update ", 0) == 0) {
        lines.back() += (lines.back().back() == ':' ? " " : "; ") + line.substr(11);
      } else {
        lines.push_back(line);
      }
    }
    close_base();
    return lines;
  }
};

// The printers of a model's sweep: their name in the table, and the lines
// of their sweep.
struct SweptPrinter {
  std::string name;
  std::vector<std::string> lines;
};

// A line's key in a comparison of two printers: an update's or a value
// list's head, else the line itself.
std::string LineKey(const std::string& line) {
  if (line.rfind("update ", 0) == 0 || line.rfind("values ", 0) == 0) return line.substr(0, line.find(": "));
  return line;
}

// The table of a model's sweep: the first printer's lines whole, then for
// each other printer the lines that differ from the first's (a line the
// other printer lacks, of those it was swept for, as "no line: ...").
std::string SweepTable(const std::string& model, const std::vector<SweptPrinter>& printers) {
  std::string table = "# " + model +
                      ": tqdxpjl PRINTER with every key of the command table (data/model/value_lists.tsv) and every"
                      " value, each update on the base data/pjl/all_keys_base.txt\n";
  std::map<std::string, std::string> first;
  for (size_t i = 0; i < printers.size(); ++i) {
    const SweptPrinter& printer = printers[i];
    table += "\n== " + printer.name + (i == 0 ? "\n" : " (what differs from the first printer)\n");
    if (i == 0) {
      for (const std::string& line : printer.lines) {
        table += line + "\n";
        first[LineKey(line)] = line;
      }
      continue;
    }
    std::set<std::string> seen;
    for (const std::string& line : printer.lines) {
      const std::string key = LineKey(line);
      seen.insert(key);
      const auto found = first.find(key);
      if (found == first.end() || found->second != line) table += line + "\n";
    }
    for (const auto& [key, line] : first) {
      if (seen.count(key) == 0 && line.rfind("update ", 0) != 0) table += "no line: " + line + "\n";
    }
  }
  return table;
}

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
  // Neither offers colour: the model is monochrome.
  EXPECT_EQ(unoffered, bare ? 6 : 2);
}

// The monochrome model: the bare printer and the one with the feed unit,
// the duplex unit and the hard disk each swept whole, and both checked by
// the description's answers; then the bare printer with each entry of its
// Options page's list ticked alone (the paper feed unit of one tray, of two
// trays, the duplex unit, the hard disk, the finisher), swept for the keys
// that depend on the options.
TEST_F(CommandKeyValuesRunTest, EveryKeyWithEveryValueIsAnsweredByTheDescription) {
  AddFullPrinter();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<CommandKey> keys = Keys();
  ASSERT_GT(keys.size(), 40u);
  for (const CommandKey& key : keys) EXPECT_FALSE(key.values.empty()) << key.key << " has no value to sweep";
  std::vector<SweptPrinter> printers;
  for (const bool bare : {true, false}) {
    const char* printer = bare ? kBare : kFull;
    SCOPED_TRACE(printer);
    const ProgramRun run = RunSweep(printer, keys, false);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectDescriptionAnswers(run.output, bare);
    ExpectNothingTakenUnchecked(run.output, bare);
    printers.push_back({bare ? "no option installed" : "the paper feed unit of two trays, the duplex unit and the hard disk",
                        Condensed(run.output)});
  }
  const char* options[] = {"the paper feed unit of one tray", "the paper feed unit of two trays", "the duplex unit",
                           "the hard disk", "the finisher"};
  for (int entry = 0; entry < 5; ++entry) {
    SCOPED_TRACE(options[entry]);
    // A printer of its own, added without an installer ini: its first
    // opening shows why its options decide its presets and opens its
    // installable options, where the entry is ticked.
    const std::string printer = "TQDX Option " + std::to_string(entry);
    const ProgramRun add = Host("add-printer " + Quoted(printer));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun tick = Sheet(printer, "--printer",
                                  "answer OK\nselect 2164 " + std::to_string(entry) + "\nok\ncancel\n", "options.script");
    ASSERT_EQ(tick.exit_code, 0) << tick.output;
    const ProgramRun run = RunSweep(printer, keys, true);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    printers.push_back({std::string(options[entry]) + " alone (keys that depend on the options)", Condensed(run.output)});
  }
  ExpectTable("command_sweep_4500.txt", SweepTable("TQDX Office 4500", printers));
}

// The colour model: a bare printer, and one whose device reports every
// option the model has (data/scripts/colour_device.script), swept whole;
// then that printer with each unit in turn cleared on its Options page (the
// duplex unit, the hard disk, the finisher, the large-capacity tray, the
// folding unit, the perfect binder), swept for the keys that depend on the
// options.
TEST_F(CommandKeyValuesRunTest, EveryKeyWithEveryValueOnTheColourModel) {
  constexpr const char* kColourBare = "TQDX Colour 1";
  constexpr const char* kColourFull = "TQDX Colour 2";
  for (const char* printer : {kColourBare, kColourFull}) {
    const ProgramRun add = Host("add-printer " + Quoted(printer) + " --driver " + Quoted(kColourModelDriver));
    ASSERT_EQ(add.exit_code, 0) << add.output;
  }
  ReportDevice(kColourFull, Shipped("data/scripts/colour_device.script"));
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<CommandKey> keys = Keys();
  std::vector<SweptPrinter> printers;
  for (const char* printer : {kColourBare, kColourFull}) {
    const ProgramRun run = RunSweep(printer, keys, false);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    printers.push_back({printer == kColourBare ? "no option installed" : "every option the device reports",
                        Condensed(run.output)});
  }
  const std::pair<int, const char*> units[] = {{2, "the duplex unit"},         {3, "the hard disk"},
                                                {4, "the finisher"},            {5, "the large-capacity tray"},
                                                {6, "the folding unit"},        {7, "the perfect binder"}};
  for (size_t i = 0; i < std::size(units); ++i) {
    const auto& [entry, unit] = units[i];
    SCOPED_TRACE(unit);
    // The unit cleared before is ticked again on the Options page as the
    // next one is cleared (the device's report settled the printer's
    // options, so its sheet asks nothing first).
    const std::string clear_it = "select 2164 " + std::to_string(entry) + "\n";
    const ProgramRun clear =
        Sheet(kColourFull, "--printer",
              (i == 0 ? std::string() : "select 2164 " + std::to_string(units[i - 1].first) + "\n") + clear_it + "ok\n",
              "options.script");
    ASSERT_EQ(clear.exit_code, 0) << clear.output;
    const ProgramRun run = RunSweep(kColourFull, keys, true);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    printers.push_back({std::string("every option but ") + unit + " (keys that depend on the options)",
                        Condensed(run.output)});
  }
  ExpectTable("command_sweep_7500C.txt", SweepTable("TQDX Office 7500C", printers));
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

// Prints that carry each setting the job header sends. The cases come from
// the model description's JobStart command group: every setting it writes
// through its command ("@PJL SET KEY = VALUE"), with its switch where the
// group sends it only while a simple condition holds (an item set or at a
// value). Each gets a value other than its default whose command text
// differs from the default's; the values go into a setting file that the
// Others page's restore button loads into the printer's settings (one
// sheet run a batch), and a blank page is printed through the job checker.
// What the sheet took and the header line of each key are compared with
// the model's table in tests/user/expected/ (print_sets_*.txt; see
// expected_table.h for how to rewrite it), and every setting the sheet
// took must reach the header as its command text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "expected_table.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

// A setting of the description that writes a command: its item's field
// name, the command's key, its kind and its values (name and command
// text), its default, and for a number its range.
struct HeaderSetting {
  std::string field;
  std::string key;
  std::string kind;
  std::vector<std::pair<std::string, std::string>> values;
  std::string default_name;
  std::vector<long> numbers;  // a number's description: default, lowest, highest, step, ..., factor
};

// One setting of a batch: the field, the stored value, and the command line
// the header must then carry.
struct BatchSetting {
  std::string field;
  long value = 0;
  std::string text;  // the stored text of a text setting
  std::string line;  // "@PJL SET KEY = TEXT"
  // For a number: "yes" when its command may give it in another unit.
  std::string numbers_in_job_unit;
};

struct Batch {
  std::string name;
  std::vector<BatchSetting> settings;
};

// The stored value a value name of the description stands for: its number
// after the last underscore, 1 and 0 for true and false, the orientations'
// DEVMODE codes; none for a name without one (a second block's alias).
std::optional<long> StoredValue(const std::string& name) {
  if (name == "True") return 1;
  if (name == "False") return 0;
  if (name.size() > 9 && name.compare(name.size() - 9, 9, "_PORTRAIT") == 0) return 1;
  if (name.size() > 10 && name.compare(name.size() - 10, 10, "_LANDSCAPE") == 0) return 2;
  const size_t under = name.rfind('_');
  if (under == std::string::npos || under + 1 >= name.size()) return std::nullopt;
  const std::string digits = name.substr(under + 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stol(digits);
}

// The settings of a description that write a command, by item name.
std::map<std::string, HeaderSetting> ReadHeaderSettings(const std::string& description) {
  std::map<std::string, HeaderSetting> settings;
  std::istringstream lines(description);
  HeaderSetting* open = nullptr;
  std::string item;
  const std::regex open_ui(R"(^\*OpenUI \*ZKP_(\w+): (\w+))");
  const std::regex command(R"(^\*OptionCommand: \{"@PJL SET (\w+) = )");
  const std::regex id_entry(R"re(\{(\w+) "([^"]*)"\})re");
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch found;
    if (std::regex_search(line, found, open_ui)) {
      item = found[1];
      open = &settings[item];
      open->field = item;
      open->kind = found[2];
      continue;
    }
    if (open == nullptr) continue;
    if (line.rfind("*CloseUI", 0) == 0) {
      if (open->key.empty()) settings.erase(item);
      open = nullptr;
      continue;
    }
    if (std::regex_search(line, found, command)) {
      open->key = found[1];
    } else if (line.rfind("*Default" + std::string("ZKP_") + item + ": ", 0) == 0) {
      open->default_name = line.substr(14 + item.size());
    } else if (line.rfind("*NumericValue: ", 0) == 0) {
      const size_t quote = line.find('"');
      std::istringstream numbers(line.substr(quote + 1));
      for (long number = 0; numbers >> number;) open->numbers.push_back(number);
    } else if (line.rfind("*ZKP_" + item + " ", 0) == 0) {
      const size_t colon = line.find(": \"");
      if (colon == std::string::npos) continue;
      const std::string name = line.substr(6 + item.size(), colon - 6 - item.size());
      const size_t end = line.find('"', colon + 3);
      open->values.emplace_back(name, line.substr(colon + 3, end - colon - 3));
    } else {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), id_entry); it != std::sregex_iterator(); ++it) {
        open->values.emplace_back((*it)[1], (*it)[2]);
      }
    }
  }
  return settings;
}

// The JobStart group's settings, each with the condition it is sent under
// ("" when always), and the conditions' expressions by name.
std::vector<std::pair<std::string, std::string>> JobStartSettings(const std::string& description) {
  std::vector<std::pair<std::string, std::string>> items;
  const size_t start = description.find("*CommandGroup: JobStart {");
  if (start == std::string::npos) return items;
  std::istringstream lines(description.substr(start));
  std::vector<std::string> conditions;
  const std::regex group_type(R"(Type : GroupType ZKP_(\w+))");
  const std::regex nested(R"(Command : (\w+) \{)");
  std::string first;
  std::getline(lines, first);  // the group's own line
  int depth = 1;
  for (std::string line; depth > 0 && std::getline(lines, line);) {
    std::smatch found;
    if (std::regex_search(line, found, nested)) {
      // An else branch ("} Else {", "} ElseIf : X {") is not taken apart:
      // its settings are sent when the first branch's are not.
      if (line.find("Else") != std::string::npos) {
        if (!conditions.empty()) conditions.back() = "(else)";
      } else {
        conditions.push_back(found[1]);
        ++depth;
      }
      continue;
    }
    if (line.find("} Else") != std::string::npos) {
      if (!conditions.empty()) conditions.back() = "(else)";
      continue;
    }
    if (line.find('}') != std::string::npos) {
      --depth;
      if (!conditions.empty() && depth >= 1) conditions.pop_back();
      continue;
    }
    if (std::regex_search(line, found, group_type)) {
      items.emplace_back(found[1], conditions.empty() ? "" : conditions.back());
    }
  }
  return items;
}

// The condition's item and value when it is as simple as "ZKP_X != 0" or
// "ZKP_X == NAME_N".
std::optional<std::pair<std::string, long>> SimpleSwitch(const std::string& description, const std::string& name) {
  const std::regex judge(R"(\*Judge \d+=)" + name + R"(: ZKP_(\w+) (!=|==) (\w+)\s*$)");
  std::istringstream lines(description);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch found;
    if (!std::regex_search(line, found, judge)) continue;
    if (found[2] == "!=" && found[3] == "0") return std::make_pair(std::string(found[1]), 1L);
    if (found[2] == "==") {
      const std::optional<long> value = StoredValue(found[3]);
      if (value.has_value()) return std::make_pair(std::string(found[1]), *value);
    }
  }
  return std::nullopt;
}

// A value of the setting other than its default, with a command text that
// differs from the default's and from what the printer sent before
// (`sent`: the header's lines of a print on the printer as set up); none
// when the description gives no such value.
std::optional<BatchSetting> OtherValue(const HeaderSetting& setting, const std::vector<std::string>& sent) {
  const auto sent_before = [&](const std::string& line) {
    return std::find(sent.begin(), sent.end(), line) != sent.end();
  };
  BatchSetting chosen;
  chosen.field = setting.field;
  if (setting.kind == "String") {
    chosen.text = "Sweep";
    chosen.line = "@PJL SET " + setting.key + " = \"Sweep\"";
    return chosen;
  }
  if (setting.kind == "Numeric") {
    // default, lowest, highest, step, ..., the factor of the command's unit
    if (setting.numbers.size() < 8) return std::nullopt;
    // Ten steps above the default where the range has them, else its low
    // end.
    const long low = setting.numbers[2], high = setting.numbers[3], step = std::max(1L, setting.numbers[4]);
    chosen.value = setting.numbers[1] + 10 * step <= high ? setting.numbers[1] + 10 * step : low;
    chosen.line = "@PJL SET " + setting.key + " = " + std::to_string(chosen.value * setting.numbers[6]);
    chosen.numbers_in_job_unit = "yes";
    return chosen;
  }
  std::string default_text;
  for (const auto& [name, text] : setting.values) {
    if (name == setting.default_name) default_text = text;
  }
  for (const auto& [name, text] : setting.values) {
    const std::optional<long> value = StoredValue(name);
    if (name == setting.default_name || text == default_text || !value.has_value()) continue;
    chosen.value = *value;
    chosen.line = "@PJL SET " + setting.key + " = " + text;
    if (sent_before(chosen.line)) continue;
    return chosen;
  }
  return std::nullopt;
}

struct PrintModel {
  const char* driver;
  const char* device_script;  // the model's shipped device, every option it has
  const char* table;
};

class PrintSetsRunTest : public UserRunTest, public testing::WithParamInterface<PrintModel> {
 protected:
  static constexpr const char* kPrinter = "TQDX Office 1";

  // The batches of the model: the settings the header always carries, then
  // the switched ones in two batches (every other switch), so that units
  // that exclude each other (stapling and folding, ...) rarely meet.
  static std::vector<Batch> Batches(const std::string& description, const std::vector<std::string>& sent,
                                    std::vector<std::string>& skipped) {
    const std::map<std::string, HeaderSetting> settings = ReadHeaderSettings(description);
    std::vector<Batch> batches = {{"the settings the header always carries", {}},
                                  {"switched settings, first half", {}},
                                  {"switched settings, second half", {}}};
    std::vector<std::string> switches;
    for (const auto& [item, condition] : JobStartSettings(description)) {
      const auto setting = settings.find(item);
      if (setting == settings.end()) {
        skipped.push_back(item + ": no command of its own");
        continue;
      }
      const std::optional<BatchSetting> value = OtherValue(setting->second, sent);
      if (!value.has_value()) {
        skipped.push_back(item + ": no value other than the default with a command text of its own");
        continue;
      }
      if (condition.empty()) {
        batches[0].settings.push_back(*value);
        continue;
      }
      const std::optional<std::pair<std::string, long>> on = SimpleSwitch(description, condition);
      if (!on.has_value()) {
        skipped.push_back(item + ": sent under " + condition + ", which no single setting makes");
        continue;
      }
      auto known = std::find(switches.begin(), switches.end(), condition);
      if (known == switches.end()) {
        switches.push_back(condition);
        known = switches.end() - 1;
      }
      Batch& batch = batches[1 + (known - switches.begin()) % 2];
      const bool switch_set = std::any_of(batch.settings.begin(), batch.settings.end(),
                                          [&](const BatchSetting& s) { return s.field == on->first; });
      if (!switch_set) batch.settings.push_back({on->first, on->second, "", "", ""});
      batch.settings.push_back(*value);
    }
    return batches;
  }

  // The setting file of a batch, as the driver saves one for the model.
  std::string WriteSettingFile(const std::string& name, const Batch& batch) const {
    const std::string driver = GetParam().driver;
    std::string text = "[" + driver + "]\r\nQstVersion=334\r\nQstMachine=123\r\nQstLanguage=1\r\nQstOSKind=2\r\n";
    for (const BatchSetting& setting : batch.settings) {
      text += setting.field + "=" + (setting.text.empty() ? std::to_string(setting.value) : setting.text) + "\r\n";
    }
    text += "[ScenarioInstallData]\r\nDriverType=TQDX\r\nQstFileOSVersion=1\r\nDriverVersion=7.82\r\nDrvInst=" +
            driver + "\r\n";
    const std::filesystem::path path = std::filesystem::path(root()) / "c/Users/User/Documents" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST_P(PrintSetsRunTest, EachSettingTheHeaderSendsReachesAPrint) {
  const std::string description = ReadFile(Shipped(std::string("data/model/") +
                                                   (std::string(GetParam().driver).find("7500C") != std::string::npos
                                                        ? "TQDX7500C.TDD"
                                                        : "TQDX4500.TDD")));
  ASSERT_FALSE(description.empty());
  AddPrinter(kPrinter, true, "--driver " + Quoted(GetParam().driver));
  ASSERT_FALSE(HasFatalFailure());
  ReportDevice(kPrinter, Shipped(GetParam().device_script));
  ASSERT_FALSE(HasFatalFailure());

  // The header of a print on the printer as set up: the values the batches
  // choose differ from what it sent.
  const std::vector<std::string> before = PrintSets(kPrinter);
  ASSERT_FALSE(before.empty());
  std::vector<std::string> skipped;
  const std::vector<Batch> batches = Batches(description, before, skipped);
  ASSERT_GT(batches[0].settings.size(), 10u);
  std::string table = std::string("# ") + GetParam().driver + " with " + GetParam().device_script +
                      ": each setting the JobStart group sends, set to another value through a setting file the"
                      " Others page loads, then a blank page printed\n";
  for (size_t b = 0; b < batches.size(); ++b) {
    const Batch& batch = batches[b];
    SCOPED_TRACE(batch.name);
    const std::string file = "batch" + std::to_string(b + 1) + ".qst";
    WriteSettingFile(file, batch);
    const ProgramRun load = Sheet(kPrinter, "--document", "select 12320 4\nclick 3242\nfile " + file + "\nok\n",
                                  "load.script");
    ASSERT_EQ(load.exit_code, 0) << load.output;
    EXPECT_NE(load.output.find("stored as the printer's settings"), std::string::npos) << load.output;
    const ProgramRun print = Host("print " + Quoted(kPrinter) + " --pages 1");
    ASSERT_EQ(print.exit_code, 0) << print.output;
    EXPECT_NE(print.output.find("\nvalid"), std::string::npos) << "the job checker refused the job:\n" << print.output;
    const std::vector<std::string> sets = PjlSets(JobFileOf(print.output));
    ASSERT_FALSE(sets.empty()) << print.output;

    const std::vector<std::string> changed = ChangedSettings(load.output);
    table += "\n== " + batch.name + "\n";
    // Whether the switch of the settings that follow it was taken (the
    // header sends them only while it is on); the settings the header
    // always carries have none.
    bool switched_on = true;
    for (const BatchSetting& setting : batch.settings) {
      const std::string value = setting.text.empty() ? std::to_string(setting.value) : setting.text;
      // The sheet lists a setting it changed as "field: old -> new", a
      // value of a list with its name in brackets.
      const bool taken = std::any_of(changed.begin(), changed.end(), [&](const std::string& line) {
        return line.rfind(setting.field + ": ", 0) == 0 &&
               (line.find("-> " + value + " (") != std::string::npos ||
                (line.size() >= value.size() + 3 &&
                 line.compare(line.size() - value.size() - 3, std::string::npos, "-> " + value) == 0) ||
                line.find("-> \"" + value + "\"") != std::string::npos);
      });
      const bool already = !taken && std::none_of(changed.begin(), changed.end(), [&](const std::string& line) {
        return line.rfind(setting.field + ": ", 0) == 0;
      });
      std::string row = setting.field + "=" + value + ": " + (taken ? "taken" : already ? "unchanged" : "turned back");
      if (setting.line.empty()) switched_on = taken;
      if (!setting.line.empty()) {
        const bool sent = std::find(sets.begin(), sets.end(), setting.line) != sets.end();
        row += sent ? ", sent: " + setting.line : ", not sent: " + setting.line;
        if (!sent) {
          // What the header sent for the key instead.
          const std::string key = setting.line.substr(0, setting.line.find(" = ") + 3);
          for (const std::string& line : sets) {
            if (line.rfind(key, 0) == 0) row += " (sent: " + line + ")";
          }
        }
        // A setting the sheet took reaches the header as its command text
        // (a number in the unit of the command, which for a length is the
        // job's dots: the header's line of the key differs from the one
        // printed before).
        if (taken && switched_on) {
          const std::string key = setting.line.substr(0, setting.line.find(" = ") + 3);
          bool changed_line = false;
          for (const std::string& line : sets) {
            changed_line = changed_line || (line.rfind(key, 0) == 0 &&
                                            std::find(before.begin(), before.end(), line) == before.end());
          }
          EXPECT_TRUE(sent || (!setting.numbers_in_job_unit.empty() && changed_line))
              << setting.field << "=" << value << " was taken but the header lacks " << setting.line;
        }
      }
      table += row + "\n";
    }
  }
  table += "\n== not generated\n";
  for (const std::string& line : skipped) table += line + "\n";
  ExpectTable(GetParam().table, table);
}

const PrintModel kPrintModels[] = {
    {"TQDX Office 4500", "data/scripts/office_device.script", "print_sets_4500.txt"},
    {"TQDX Office 7500C", "data/scripts/colour_device.script", "print_sets_7500C.txt"},
};

INSTANTIATE_TEST_SUITE_P(ShippedModels, PrintSetsRunTest, testing::ValuesIn(kPrintModels),
                         [](const testing::TestParamInfo<PrintModel>& info) {
                           return std::string(info.param.table).find("7500C") != std::string::npos ? "Colour"
                                                                                                     : "Monochrome";
                         });

}  // namespace
}  // namespace tqdx::test

// The windows a sheet run's "texts" steps show, read back from the host's
// output, and the texts among them a user should never read: the tour of
// the pages and the generated acceptance runs check them alike.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tqdx::test {

// A control as the "texts" step shows it.
struct ShownControl {
  int id = 0;
  std::string kind;
  bool greyed = false;
  bool ticked = false;
  std::string text;                  // without its quotes
  std::vector<std::string> entries;  // each without its quotes and drawing note
  bool has_entries = false;          // a list, combo box, list view, tab or tree
};

// A window as one "texts" step shows it.
struct ShownWindow {
  std::string caption;
  std::vector<ShownControl> controls;

  const ShownControl* Find(int id) const {
    for (const ShownControl& control : controls) {
      if (control.id == id) return &control;
    }
    return nullptr;
  }
};

// The text between the first quote of `line` at or after `from` and its
// closing quote, escapes kept as the host wrote them.
inline std::string QuotedAt(const std::string& line, size_t from) {
  const size_t open = line.find('"', from);
  if (open == std::string::npos) return {};
  std::string text;
  for (size_t at = open + 1; at < line.size(); ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) {
      text += line[at];
      text += line[++at];
      continue;
    }
    if (line[at] == '"') break;
    text += line[at];
  }
  return text;
}

// Every "texts" step of a run's output, in order.
inline std::vector<ShownWindow> ShownWindows(const std::string& output) {
  std::vector<ShownWindow> windows;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("texts of the window in front ", 0) == 0) {
      windows.emplace_back();
      windows.back().caption = QuotedAt(line, 0);
      continue;
    }
    if (windows.empty()) continue;
    if (line.rfind("  control ", 0) == 0) {
      std::istringstream words(line.substr(10));
      ShownControl control;
      words >> control.id >> control.kind;
      for (std::string word; words >> word && word.front() != '"';) {
        if (word == "greyed") control.greyed = true;
        if (word == "ticked") control.ticked = true;
      }
      control.text = QuotedAt(line, line.find(control.kind));
      control.has_entries = control.kind == "combo" || control.kind == "list" || control.kind == "listview" ||
                            control.kind == "tab" || control.kind == "tree";
      windows.back().controls.push_back(control);
    } else if (line.rfind("    entry ", 0) == 0 && !windows.back().controls.empty()) {
      windows.back().controls.back().entries.push_back(QuotedAt(line, 0));
    }
  }
  return windows;
}

// The names a label made of a setting's name and a number would show: the
// setting item's name without its prefix, lower case after its first
// letter ("Stapletype" of tdmStapleType), for names joined of two words
// or more, read from the shipped symbol table.
inline std::set<std::string> JoinedItemWords(const std::string& symbol_table) {
  std::set<std::string> words;
  std::ifstream table(symbol_table);
  const std::regex name("^ZKP_(?:dm|tdm|wdm)([A-Z][A-Za-z0-9]*)$");
  for (std::string row; std::getline(table, row);) {
    if (row.empty() || row[0] == '#') continue;
    std::istringstream fields(row);
    std::string item, symbol, symbol_name;
    std::getline(fields, item, '\t');
    std::getline(fields, symbol, '\t');
    std::getline(fields, symbol_name, '\t');
    std::smatch match;
    if (!std::regex_match(symbol_name, match, name)) continue;
    const std::string stem = match[1];
    if (std::any_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isalpha(c) == 0; })) continue;
    if (std::count_if(stem.begin(), stem.end(), [](unsigned char c) { return std::isupper(c) != 0; }) < 2) continue;
    std::string word;
    for (const char c : stem) {
      word += static_cast<char>(word.empty() ? c : std::tolower(static_cast<unsigned char>(c)));
    }
    words.insert(word);
  }
  return words;
}

// Why a text a user reads is a placeholder, or "" when it is not.
inline std::string PlaceholderReason(const std::string& text, const std::set<std::string>& joined) {
  static const std::regex notice("Notice[0-9]+\\.");
  static const std::regex key("^(PresetList[0-9]+|@[0-9]+|IDS_[A-Z_0-9]+|tdmItem[0-9]+)$");
  static const std::regex named("^([A-Z][a-z]+) ?-?[0-9]+( B[0-9]+)?$");
  if (std::regex_search(text, notice)) return "a notice placeholder";
  if (std::regex_match(text, key)) return "a resource key or unresolved string";
  if (text.find("IDS_STRING") != std::string::npos || text.find("tdmItem") != std::string::npos) {
    return "a resource key";
  }
  if (text.find("ZKP_") != std::string::npos) return "a description symbol";
  if (text.find("\xEF\xBC\x9A") != std::string::npos) return "a full-width colon";
  std::smatch match;
  if (std::regex_match(text, match, named) && joined.count(match[1]) != 0) return "a setting's name and a number";
  return "";
}

}  // namespace tqdx::test

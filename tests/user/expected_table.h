// Tables of expected answers kept beside the user runs
// (tests/user/expected/NAME.txt): a run's whole output, normalised for what
// legitimately varies between machines, is compared with its table, and a
// mismatch is shown as a diff of lines.
//
// The tables are checked in and reviewed like code. After a change that
// alters an answer on purpose, rewrite them with
//
//     TQDX_UPDATE_EXPECTED=1 build/asan-ubsan/bin/user_tests --gtest_filter='*Sweep*'
//
// which writes each run's actual output over its table (the test then
// passes), and read the diff (git diff tests/user/expected) line by line
// before committing it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tqdx::test {

// The path of the expected table `name` in the source tree.
inline std::string ExpectedTablePath(const std::string& name) {
#ifdef TQDX_SOURCE_DIR
  return std::string(TQDX_SOURCE_DIR) + "/tests/user/expected/" + name;
#else
  return "tests/user/expected/" + name;
#endif
}

inline bool UpdatingExpectedTables() {
  const char* update = std::getenv("TQDX_UPDATE_EXPECTED");
  return update != nullptr && std::string(update) == "1";
}

inline std::vector<std::string> TableLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that differ between two texts, as a unified-style diff ("-"
// the table's line, "+" the run's line, two lines of context around each
// change, the line number of the table before each hunk), at most
// `max_lines` lines of it.
inline std::string LineDiff(const std::string& expected, const std::string& actual, size_t max_lines = 120) {
  const std::vector<std::string> a = TableLines(expected);
  const std::vector<std::string> b = TableLines(actual);
  // Longest common subsequence over the lines that differ after the common
  // head and tail are cut off, so that a table of thousands of lines with a
  // few changed costs little.
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;
  struct Step {
    char kind;  // ' ', '-', '+'
    size_t a_line;
    std::string text;
  };
  std::vector<Step> steps;
  for (size_t i = 0; i < head; ++i) steps.push_back({' ', i, a[i]});
  if (n * m <= 4'000'000) {
    std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
      }
    }
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        steps.push_back({' ', head + i, a[head + i]});
        ++i;
        ++j;
      } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
        steps.push_back({'+', head + i, b[head + j]});
        ++j;
      } else {
        steps.push_back({'-', head + i, a[head + i]});
        ++i;
      }
    }
  } else {
    // Too different to align: every line of the middle is shown as changed.
    for (size_t i = 0; i < n; ++i) steps.push_back({'-', head + i, a[head + i]});
    for (size_t j = 0; j < m; ++j) steps.push_back({'+', head + n, b[head + j]});
  }
  for (size_t i = a.size() - tail; i < a.size(); ++i) steps.push_back({' ', i, a[i]});

  std::string diff;
  size_t shown = 0;
  size_t last_printed = std::string::npos;
  for (size_t k = 0; k < steps.size(); ++k) {
    bool near_change = false;
    for (size_t d = (k >= 2 ? k - 2 : 0); d < std::min(steps.size(), k + 3); ++d) {
      near_change = near_change || steps[d].kind != ' ';
    }
    if (!near_change) continue;
    if (last_printed == std::string::npos || k != last_printed + 1) {
      diff += "@@ table line " + std::to_string(steps[k].a_line + 1) + "\n";
    }
    diff += steps[k].kind;
    diff += steps[k].text + "\n";
    last_printed = k;
    if (++shown >= max_lines) {
      diff += "... (diff cut after " + std::to_string(max_lines) + " lines)\n";
      break;
    }
  }
  return diff;
}

// Compares `actual` with the table `name`; with TQDX_UPDATE_EXPECTED=1 it
// writes `actual` over the table instead.
inline void ExpectTable(const std::string& name, const std::string& actual) {
  const std::string path = ExpectedTablePath(name);
  if (UpdatingExpectedTables()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    std::printf("expected table %s rewritten\n", path.c_str());
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no expected table " << path
                         << " (run with TQDX_UPDATE_EXPECTED=1 to write it from this run, then review it)";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string expected = bytes.str();
  EXPECT_TRUE(expected == actual) << "the run differs from " << path
                                  << " (\"-\" the table, \"+\" this run; after a deliberate change rewrite the table"
                                     " with TQDX_UPDATE_EXPECTED=1 and review its diff):\n"
                                  << LineDiff(expected, actual);
}

// Replaces every occurrence of `from` in `text` by `to`.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace tqdx::test

// The settings summaries on the shipped printer, as a user opens them: no
// line reads a bare number that means nothing on this model (a setting
// whose control the model's pages do not carry, or that the description
// gives no values), and no line shows "N is not string-ID".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct SummaryValuesCase {
  const char* what;
  const char* sheet;  // "--document" or "--printer"
  const char* steps;  // steps that open a summary and print its text
  const char* control;
};

// The Utility page's "Settings summary..." (4340) shows the print-quality
// summary (2248); the device sheet's limitation dialog (4315) opens the
// limitation summary (3157, its text 3164), the longest list.
const SummaryValuesCase kSummaries[] = {
    {"quality summary", "--document", "select 12320 7\nclick 4340\ntext 2248\nok\nok\n", "2248"},
    {"limitation summary", "--printer", "select 12320 3\nclick 4315\nclick 3157\ntext 3164\n", "3164"},
};

// The lines of the text the host printed for a control: the indented lines
// after "text of control N:".
std::vector<std::string> SummaryLines(const std::string& output, const std::string& control) {
  std::vector<std::string> lines;
  const std::string head = "text of control " + control + ":";
  size_t at = output.find(head);
  if (at == std::string::npos) return lines;
  at = output.find('\n', at);
  while (at != std::string::npos && output.compare(at + 1, 4, "    ") == 0) {
    const size_t end = output.find('\n', at + 1);
    lines.push_back(output.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
    at = end;
  }
  return lines;
}

// Numbers whose 0 is a value of this model: brightness and contrast run
// from -50 to 50 with 0 the neutral setting.
const char* const kNumbersFromZero[] = {"  Brightness: 0", "  Contrast: 0"};

// A value with no meaning: the label's text followed by a bare 0 (the
// number a setting the model does not have reads as), or an enumerated
// value without a name.
bool ReadsNothing(const std::string& line) {
  for (const char* number : kNumbersFromZero) {
    if (line == number) return false;
  }
  const size_t colon = line.rfind(": ");
  const bool bare_zero = colon != std::string::npos && line.substr(colon + 2) == "0";
  return bare_zero || line.find("is not string-ID") != std::string::npos;
}

using SummaryValueRuns = OfficePrinterRunTest;

TEST_F(SummaryValueRuns, NoLineReadsABareNumber) {
  for (const SummaryValuesCase& c : kSummaries) {
    SCOPED_TRACE(c.what);
    StartAgain();
    const ProgramRun run = Sheet(kOfficePrinter, c.sheet, c.steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string> lines = SummaryLines(run.output, c.control);
    ASSERT_GT(lines.size(), 3u) << run.output;
    for (const std::string& line : lines) EXPECT_FALSE(ReadsNothing(line)) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test

// User runs of the constraint API's client `tqdxpjl` against a printer the
// host added with the main job's installer ini (no duplex unit): base
// command texts as a program hands them over (a last line without line
// end, a key given twice, a malformed line after a good base, the largest
// base of distinct keys), updates the DLL ignores or refuses, and what the
// client tells of each: the answer, the stored base, the first malformed
// line and why, and the lines the DLL ignored.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

// The main job's sample base, as an editor writes it (LF line ends).
const std::string kSampleBase =
    "@PJL SET APLPAGESIZE = A4\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\n"
    "@PJL SET PAPER = A4\n"
    "@PJL SET TRAY = ALL\n"
    "@PJL SET COPIES = 2\n"
    "@PJL SET DUPLEX = OFF\n"
    "@PJL SET COLLATE = OFF\n"
    "@PJL SET NUP = OFF\n";

// The sample base as the DLL stores it.
const std::string kStoredSample =
    "stored base:\n"
    "  @PJL SET APLPAGESIZE = A4 \n"
    "  @PJL SET APLPAGELAYOUT = PORTRAIT \n"
    "  @PJL SET PAPER = A4 \n"
    "  @PJL SET TRAY = ALL \n"
    "  @PJL SET COPIES = 2 \n"
    "  @PJL SET DUPLEX = OFF \n"
    "  @PJL SET COLLATE = OFF \n"
    "  @PJL SET NUP = OFF \n";

class PjlRunsTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter);
  }

  // Runs tqdxpjl on the printer; `{base:NAME}` in the steps stands for the
  // path of the base file NAME written from `bases`.
  struct BaseFile {
    std::string name;
    std::string text;
  };
  ProgramRun Run(const std::vector<BaseFile>& bases, std::string steps) const {
    for (const BaseFile& base : bases) {
      const std::string path = WriteFile(base.name, base.text);
      const std::string mark = "{base:" + base.name + "}";
      for (size_t at = 0; (at = steps.find(mark, at)) != std::string::npos;) steps.replace(at, mark.size(), Quoted(path));
    }
    return Pjl(Quoted(kPrinter) + " " + steps);
  }

  // The output with the machine root's document folder cut from the base
  // files' paths ("base a.txt: ...").
  std::string Plain(const std::string& output) const {
    std::string plain = output;
    const std::string folder = root() + "/documents/";
    for (size_t at = 0; (at = plain.find(folder, at)) != std::string::npos;) plain.erase(at, folder.size());
    return plain;
  }
};

// Each case: the base files, the steps, the exit code, and the lines the
// output must hold, in order, as one piece of text.
struct RunCase {
  const char* what;
  std::vector<std::string> bases;  // name, text, name, text, ...
  std::string steps;
  int exit_code;
  std::string output;  // a piece of the output (the base files' folder cut)
};

void ExpectRun(const ProgramRun& run, const RunCase& c, const std::string& plain) {
  EXPECT_EQ(run.exit_code, c.exit_code) << plain;
  EXPECT_NE(plain.find(c.output), std::string::npos) << "expected:\n" << c.output << "\nin:\n" << plain;
}

TEST_F(PjlRunsTest, BasesAreReadLineByLineAsTheEngineReadsThem) {
  const RunCase cases[] = {
      // A file whose last line has no line end: the client ends it.
      {"a last line without line end",
       {"no_end.txt", "@PJL SET APLPAGESIZE = A4\n@PJL SET APLPAGELAYOUT = PORTRAIT\n@PJL SET PAPER = A4\n"
                      "@PJL SET TRAY = ALL"},
       "--base {base:no_end.txt}",
       0,
       "base no_end.txt: 0, done\nstored base:\n  @PJL SET APLPAGESIZE = A4 \n  @PJL SET APLPAGELAYOUT = PORTRAIT \n"
       "  @PJL SET PAPER = A4 \n  @PJL SET TRAY = ALL \n"},
      // A key given twice: every line is applied, the last one wins, and
      // the key keeps the place of its first line.
      {"a key twice, the last line wins",
       {"twice.txt", kSampleBase + "@PJL SET COPIES = 5\n"},
       "--base {base:twice.txt}",
       0,
       "base twice.txt: 0, done\nstored base:\n  @PJL SET APLPAGESIZE = A4 \n  @PJL SET APLPAGELAYOUT = PORTRAIT \n"
       "  @PJL SET PAPER = A4 \n  @PJL SET TRAY = ALL \n  @PJL SET COPIES = 5 \n  @PJL SET DUPLEX = OFF \n"},
      // Duplex on first, off later: off was the base's last word, so the
      // rules changed nothing.
      {"a key twice, the value the rules keep last",
       {"duplex_twice.txt", "@PJL SET DUPLEX = ON\n" + kSampleBase},
       "--base {base:duplex_twice.txt}",
       0,
       "base duplex_twice.txt: 0, done\nstored base:\n  @PJL SET DUPLEX = OFF \n  @PJL SET APLPAGESIZE = A4 \n"},
      // A malformed base after a good one: the handle is reset, so nothing
      // of the good base is left and tested lists have no base to test.
      {"a malformed base after a good one",
       {"good.txt", kSampleBase, "bad.txt", "@PJL SET APLPAGESIZE = A5\n@PJL SET APLPAGELAYOUT = PORTRAIT\n@PJL SET PAPER= A4\n"},
       "--base {base:good.txt} --base {base:bad.txt} --values DUPLEX --tested",
       1,
       "base bad.txt: -1, refused: an error (a malformed line, a failed allocation or printer call)\n"
       "  line 3 refused: no \"=\" follows the key (a blank must separate them): \"@PJL SET PAPER= A4\"\n"
       "stored base: none\n"
       "values DUPLEX tested: (none)\n"},
      {"a base without two of the four keys",
       {"two_keys.txt", "@PJL SET APLPAGESIZE = A4\n@PJL SET PAPER = A4\n"},
       "--base {base:two_keys.txt}",
       1,
       "base two_keys.txt: -2, refused: the base lacks one of APLPAGESIZE, APLPAGELAYOUT, PAPER and TRAY\n"
       "  no line sets APLPAGELAYOUT\n  no line sets TRAY\nstored base: none\n"},
      {"a base whose paper is one the key does not take",
       {"a9.txt", "@PJL SET APLPAGESIZE = A4\n@PJL SET APLPAGELAYOUT = PORTRAIT\n@PJL SET PAPER = A9\n"
                  "@PJL SET TRAY = ALL\n"},
       "--base {base:a9.txt}",
       1,
       "base a9.txt: -2, refused: the base lacks one of APLPAGESIZE, APLPAGELAYOUT, PAPER and TRAY\n"
       "  PAPER does not take the value A9\nstored base: none\n"},
      // A value the printer reports is listed, but no base keeps it.
      {"a line of a value the printer reports",
       {"memory.txt", kSampleBase + "@PJL SET MEMORYSIZE = 512\n"},
       "--base {base:memory.txt} --values MEMORYSIZE",
       0,
       kStoredSample + "ignored lines:\n"
                       "  line 9 \"@PJL SET MEMORYSIZE = 512\": MEMORYSIZE lists 512, but no setting the base holds "
                       "sends it\nvalues MEMORYSIZE: 32, 64, 128, 160, 256, 384, 512, 768, 1024\n"},
      // Lines the DLL dropped from the base are told as ignored.
      {"lines the base ignored",
       {"extra.txt", kSampleBase + "@PJL SET FROBNICATE = ON\n@PJL SET MEDIATYPE = WOOD\n@PJL SET FROBNICATE = OFF\n"},
       "--base {base:extra.txt}",
       0,
       kStoredSample + "ignored lines:\n"
                       "  line 9 \"@PJL SET FROBNICATE = ON\": the printer has no command that sets FROBNICATE\n"
                       "  line 10 \"@PJL SET MEDIATYPE = WOOD\": MEDIATYPE does not take the value WOOD\n"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BaseFile> files;
    for (size_t i = 0; i + 1 < c.bases.size(); i += 2) files.push_back({c.bases[i], c.bases[i + 1]});
    const ProgramRun run = Run(files, c.steps);
    ExpectRun(run, c, Plain(run.output));
  }
}

TEST_F(PjlRunsTest, UpdatesTellWhatTheDllDidWithTheirLine) {
  const RunCase cases[] = {
      // An empty text: the DLL answers 0 and nothing changes.
      {"an empty update", {}, "--base {base:sample.txt} --update ''", 0, "update \"\": 0, no line to apply\n"},
      {"a key no command sets", {}, "--base {base:sample.txt} --update '@PJL SET FROBNICATE = ON'", 0,
       "update \"@PJL SET FROBNICATE = ON\": 0, ignored: the printer has no command that sets FROBNICATE\n"},
      {"a key the base does not set", {}, "--base {base:sample.txt} --update '@PJL SET MEDIATYPE = PLAIN'", 0,
       "update \"@PJL SET MEDIATYPE = PLAIN\": 0, ignored: the base does not set MEDIATYPE\n"},
      {"an update without a base", {}, "--update '@PJL SET COPIES = 3'", 0,
       "update \"@PJL SET COPIES = 3\": 0, ignored: no base is stored\n"},
      {"an update taken", {}, "--base {base:sample.txt} --update '@PJL SET COPIES = 3'", 0,
       "update \"@PJL SET COPIES = 3\": 0, done\n"},
      {"an update of a value the printer reports", {}, "--base {base:sample.txt} --update '@PJL SET MEMORYSIZE = 512'",
       0, "update \"@PJL SET MEMORYSIZE = 512\": 0, ignored: the base does not set MEMORYSIZE\n"},
      // Sorting needs the hard disk or memory this printer has not reported.
      {"an update the rules turn back", {}, "--base {base:sample.txt} --update '@PJL SET COLLATE = SORT'", 0,
       "update \"@PJL SET COLLATE = SORT\": 1, change text of 26 bytes:\n  @PJL SET COLLATE = OFF \n"},
      {"a lower-case update", {}, "--base {base:sample.txt} --update '@pjl set COPIES = 3'", 1,
       "update \"@pjl set COPIES = 3\": -1, refused: an error (a malformed line, a failed allocation or printer "
       "call)\n  line 1 refused: it does not start with \"@PJL\" (upper case): \"@pjl set COPIES = 3\"\n"},
      {"an update without a blank before the equals sign", {}, "--base {base:sample.txt} --update '@PJL SET COPIES=3'",
       1, "  line 1 refused: no \"=\" follows the key (a blank must separate them): \"@PJL SET COPIES=3\"\n"},
      {"a quoted value with a blank", {}, "--base {base:sample.txt} --update '@PJL SET COPIES = \"3 4\"'", 1,
       "  line 1 refused: more text follows the value (a value holds no blank): \"@PJL SET COPIES = \"3 4\"\"\n"},
      // Only the first line of an update is read: a bad line after it is
      // neither applied nor refused.
      {"a bad second line", {}, "--base {base:sample.txt} --update '@PJL SET COPIES = 3\n@pjl set COPIES = 4'", 0,
       "update \"@PJL SET COPIES = 3\\x0A@pjl set COPIES = 4\": 0, done\n"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Run({{"sample.txt", kSampleBase}}, c.steps);
    ExpectRun(run, c, Plain(run.output));
  }
}

// The largest base a handle keeps (16 MiB with its NUL), of distinct keys
// the printer does not know after the four it needs: the DLL takes it, the
// stored base holds the four lines and the client counts the rest as
// ignored.
TEST_F(PjlRunsTest, TheLargestBaseOfDistinctKeysIsTaken) {
  const size_t largest = size_t{16} * 1024 * 1024 - 1;
  std::string text = "@PJL SET APLPAGESIZE = A4\n@PJL SET APLPAGELAYOUT = PORTRAIT\n@PJL SET PAPER = A4\n"
                     "@PJL SET TRAY = ALL\n";
  const size_t head_lines = 4;
  // The client turns each LF into CR LF: 24 bytes per line on the DLL's side.
  const size_t line_bytes = 24;
  size_t crlf_size = text.size() + head_lines;
  size_t lines = 0;
  char line[40];
  while (crlf_size + line_bytes <= largest) {
    std::snprintf(line, sizeof line, "@PJL SET K%07zu = 1\n", lines);
    text += line;
    crlf_size += line_bytes;
    ++lines;
  }
  const ProgramRun run = Run({{"long.txt", text}}, "--base {base:long.txt}");
  const std::string plain = Plain(run.output);
  EXPECT_EQ(run.exit_code, 0) << plain.substr(0, 2000);
  EXPECT_EQ(plain.rfind("base long.txt: 0, done\nstored base:\n  @PJL SET APLPAGESIZE = A4 \n"
                        "  @PJL SET APLPAGELAYOUT = PORTRAIT \n  @PJL SET PAPER = A4 \n  @PJL SET TRAY = ALL \n"
                        "ignored lines:\n  line 5 \"@PJL SET K0000000 = 1\": the printer has no command that sets "
                        "K0000000\n",
                        0),
            0u)
      << plain.substr(0, 2000);
  EXPECT_TRUE(HasLine(plain, "and " + std::to_string(lines - 20) + " more lines")) << plain.substr(0, 2000);
}

}  // namespace
}  // namespace tqdx::test

// User runs of the small texts the shipped pages show, each read with the
// sheet's texts step on the main job's printer, fresh or after its device
// has reported the paper feed unit's trays: a custom size's name with its
// size, the Configuration page's tray labels, the billing-code statics; and
// the setting-file dialogs' caption; and the image stamp's Browse button.
// Each row starts on a fresh machine root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct ShownText {
  const char* what;
  bool device;                           // the main job's device script is reported first
  const char* sheet;                     // --document or --printer
  const char* steps;
  std::vector<const char*> lines;        // lines the output holds (their start)
  std::vector<const char*> never = {};   // text the output must not hold anywhere
};

void PrintTo(const ShownText& row, std::ostream* out) { *out << row.what; }

const ShownText kShownTexts[] = {
    {"a custom size reads its name, a blank and its size with the unit apart", false, "--document",
     "select 12320 1\nclick 3439\ntexts\ncancel\ncancel\n",
     {"entry \"Custom size 1 (8.27 x 11.70 inch)\" (drawn, data 109)"}, {"size 1(", "70inch"}},
    {"the Configuration page names the trays the printer has, with what they hold", false, "--document",
     "select 12320 6\ntexts\ncancel\n",
     {"control 2410 static \"Tray 1: Not known/Auto\"", "control 2540 static \"Bypass tray: Not known/Auto\""},
     {"control 2412 ", "control 2413 ", "static \"\""}},
    {"the Configuration page adds the trays the device reported", true, "--document",
     "select 12320 6\ntexts\ncancel\n",
     {"control 2410 static \"Tray 1: Letter/Plain paper\"", "control 2412 static \"Tray 2: Letter/Transparency\"",
      "control 2413 static \"Tray 3: Legal/Plain paper\"", "control 2540 static \"Bypass tray: Not known/Auto\""},
     {"static \"\""}},
    {"the billing-code statics name the code, or none", false, "--document",
     "texts\nselect 12320 1\ntexts\nclick 2042\nclick 3235\ntype A17\nok\ntext 3238\nselect 12320 0\ntext 3240\n"
     "cancel\n",
     {"control 3240 static \"Billing code: None\"", "control 3238 static \"Billing code: None\"",
      "text of control 3238:", "Billing code: A17"},
     {"static \"\""}},
    // The Others page's restore button opens the setting-file dialog that
    // the preset maintenance's save button opens too (which saves, reads
    // and deletes): its caption names the files, not a save the restore
    // does not offer.
    {"the setting-file dialogs name what they hold", false, "--document",
     "select 12320 4\nclick 3242\ntexts\ndismiss\nselect 12320 0\nclick 2002\nclick 2705\ntexts\ndismiss\ndismiss\n"
     "cancel\n",
     {"texts of the window in front \"Setting Files\":"}, {"Open or Save"}},
};

class ShownTextsRun : public OfficePrinterRunTest, public ::testing::WithParamInterface<ShownText> {};

TEST_P(ShownTextsRun, Shows) {
  const ShownText& row = GetParam();
  if (row.device) {
    const ProgramRun device = Host("device " + Quoted(kOfficePrinter) + " --script " +
                                   Quoted(Shipped("data/scripts/office_device.script")));
    ASSERT_EQ(device.exit_code, 0) << device.output;
    const ProgramRun asked = Host("document-properties " + Quoted(kOfficePrinter) + " --ask-device");
    ASSERT_EQ(asked.exit_code, 0) << asked.output;
  }
  const ProgramRun run = Sheet(kOfficePrinter, row.sheet, row.steps);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line : row.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  for (const char* text : row.never) EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Texts, ShownTextsRun, ::testing::ValuesIn(kShownTexts));

// The image stamp dialog (the Edit page's "New image stamp...", 2092) has
// a Browse button (2348) beside its file box, as the overlay dialog has:
// it opens the bitmap file dialog, whose choice becomes the stamp's file.
using ImageStampRun = OfficePrinterRunTest;

TEST_F(ImageStampRun, BrowseChoosesTheStampsBitmap) {
  // A 1 x 1 white bitmap of 24 bits on the machine's C: drive.
  const std::string bitmap("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0"
                           "\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0",
                           58);
  const std::filesystem::path pictures = std::filesystem::path(root()) / "c" / "Pictures";
  std::filesystem::create_directories(pictures);
  std::ofstream(pictures / "logo.bmp", std::ios::binary) << bitmap;
  const ProgramRun run = Document(
      "select 12320 2\nclick 2092\ntexts\nclick 2348\nfile \"C:\\\\Pictures\\\\logo.bmp\"\ntext 2341\ncancel\ncancel\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "control 2348 push \"Browse...\"")) << run.output;
  EXPECT_EQ(ControlTextLines(run.output, 2341), std::vector<std::string>{"C:\\Pictures\\logo.bmp"}) << run.output;
}

}  // namespace
}  // namespace tqdx::test

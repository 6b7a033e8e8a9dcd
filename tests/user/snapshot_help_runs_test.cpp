// What a user sees and asks for on a sheet, through the host: the pictures
// the sheet command takes of its window (snapshot steps and the final
// picture), read back as PNG files; the names it refuses; and the help
// topics a page's Help button and a control's context help open.
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// A PNG file read back as 8-bit RGB; empty when it is not a PNG image.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t Pixel(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (uint32_t{rgb[at]} << 16) | (uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
  }
  // How many pixels of the colour (0xRRGGBB) the picture holds.
  int Count(uint32_t colour) const {
    int count = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) count += Pixel(x, y) == colour ? 1 : 0;
    }
    return count;
  }
};

Picture ReadPng(const std::string& path) {
  Picture picture;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return picture;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return picture;
  }
  picture.width = static_cast<int>(png.width);
  picture.height = static_cast<int>(png.height);
  picture.rgb = std::move(rgb);
  return picture;
}

// The colour the driver fills a chosen entry of its drawn lists with (the
// system's highlight colour) and the black of its entries' text.
constexpr uint32_t kHighlight = 0x0078D7;
constexpr uint32_t kBlack = 0x000000;

class SnapshotHelpRunTest : public OfficePrinterRunTest {
 protected:
  std::string Pictures() const { return (std::filesystem::path(root()) / "documents" / "pictures").string(); }

  // The document (or device) sheet with the script and the snapshot folder.
  ProgramRun SheetWithPictures(const std::string& kind, const std::string& script) const {
    return Host("sheet " + Quoted(kOfficePrinter) + " " + kind + " --script " +
                Quoted(WriteFile("pictures.script", script)) + " --snapshot " + Quoted(Pictures()));
  }

  // The topics of the help calls the sheet made, in order.
  static std::vector<std::string> HelpTopics(const std::string& output) {
    std::vector<std::string> topics;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("html help ");
      const size_t topic = line.find(" topic \"");
      if (at == std::string::npos || topic == std::string::npos) continue;
      topics.push_back(line.substr(topic + 8, line.size() - topic - 9));
    }
    return topics;
  }
};

// Two snapshot steps and the final picture: three PNG files of the sheet
// window's size, as the host reports it; the print-quality page's quality
// list, which the driver draws itself, shows its chosen entry and text.
TEST_F(SnapshotHelpRunTest, SnapshotStepsAndTheEndWritePicturesOfTheSheetWindow) {
  const ProgramRun run = SheetWithPictures("--document",
                                           "snapshot presets\n"
                                           "select 12320 5\n"
                                           "snapshot quality\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": Cancel")) << run.output;
  int width = 0;
  int height = 0;
  {
    const size_t at = run.output.find("snapshot presets.png: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "snapshot presets.png: %d x %d", &width, &height), 2);
  }
  EXPECT_GT(width, 300);
  EXPECT_GT(height, 300);
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  EXPECT_TRUE(HasLine(run.output, "snapshot quality.png: " + size)) << run.output;
  EXPECT_TRUE(HasLine(run.output, "snapshot final.png: " + size)) << run.output;
  for (const char* name : {"presets", "quality", "final"}) {
    const Picture picture = ReadPng(Pictures() + "/" + name + ".png");
    EXPECT_EQ(picture.width, width) << name;
    EXPECT_EQ(picture.height, height) << name;
  }
  const Picture quality = ReadPng(Pictures() + "/quality.png");
  EXPECT_GT(quality.Count(kHighlight), 500);
  EXPECT_GT(quality.Count(kBlack), 50);
  // Nothing but the three pictures was written.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Pictures())) ++files;
  EXPECT_EQ(files, 3);
}

// A picture shows the page in front only: what a page drew before another
// tab hid it is gone from the next picture (the device sheet's Options page
// draws its option list with the chosen entry highlighted).
TEST_F(SnapshotHelpRunTest, APictureShowsOnlyThePageInFront) {
  const ProgramRun run = SheetWithPictures("--printer",
                                           "snapshot options\n"
                                           "select 12320 3\n"
                                           "snapshot advanced\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const Picture options = ReadPng(Pictures() + "/options.png");
  const Picture advanced = ReadPng(Pictures() + "/advanced.png");
  ASSERT_GT(options.Count(kHighlight), 500);
  ASSERT_EQ(advanced.width, options.width);
  ASSERT_EQ(advanced.height, options.height);
  int kept = 0;
  for (int y = 0; y < options.height; ++y) {
    for (int x = 0; x < options.width; ++x) {
      kept += options.Pixel(x, y) == kHighlight && advanced.Pixel(x, y) == kHighlight ? 1 : 0;
    }
  }
  EXPECT_LT(kept, options.Count(kHighlight) / 2);
}

// The final picture is the window before the step that closed the sheet.
TEST_F(SnapshotHelpRunTest, TheFinalPictureIsTakenBeforeTheSheetCloses) {
  const ProgramRun run = SheetWithPictures("--document", "select 12320 5\nok\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
  const Picture final_picture = ReadPng(Pictures() + "/final.png");
  ASSERT_GT(final_picture.width, 0);
  EXPECT_GT(final_picture.Count(kHighlight), 500);
}

// Names that would leave the snapshot folder, and the final picture's own,
// refuse the script before the sheet opens; so do snapshot steps without a
// folder.
TEST_F(SnapshotHelpRunTest, NamesThatWouldLeaveTheFolderAreRefused) {
  const struct {
    const char* line;
    const char* reason;
  } kCases[] = {
      {"snapshot ../up", "\"/\""},
      {"snapshot ..", "\"..\""},
      {"snapshot a/b", "\"/\""},
      {"snapshot a\\\\b", "\"/\""},
      {"snapshot \"a\\\\b\"", "\"/\""},
      {"snapshot c:up", "\":\""},
      {"snapshot \"\"", "needs a name"},
      {"snapshot final", "when the script ends"},
      {"snapshot", "takes a picture's name"},
      {"snapshot a b", "takes a picture's name"},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.line);
    const ProgramRun run = SheetWithPictures("--document", std::string("select 12320 1\n") + each.line + "\n");
    EXPECT_NE(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("line 2: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(each.reason), std::string::npos) << run.output;
    EXPECT_FALSE(HasLine(run.output, "document sheet of")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(Pictures())) << run.output;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root()) / "documents" / "up.png"));
  }
  const ProgramRun no_folder = Sheet(kOfficePrinter, "--document", "snapshot basic\n");
  EXPECT_NE(no_folder.exit_code, 0) << no_folder.output;
  EXPECT_NE(no_folder.output.find("give the folder for them with --snapshot DIR"), std::string::npos)
      << no_folder.output;
}

// The sheet's Help button on each page opens that page's topic through the
// HTML Help control, which the host reports with the topic's path.
TEST_F(SnapshotHelpRunTest, TheHelpButtonOpensThePageTopicOnEveryTab) {
  const struct {
    const char* kind;
    std::vector<std::string> topics;  // tab 0, 1, ...
  } kSheets[] = {
      {"--document",
       {"tqdx_rtf/IDH_DLG_PRESET.htm", "tqdx_rtf/IDH_DLG_BASIC.htm", "tqdx_rtf/IDH_DLG_EDIT.htm",
        "tqdx_rtf/IDH_DLG_FINISH.htm", "tqdx_rtf/IDH_DLG_OTHERS.htm", "tqdx_rtf/IDH_DLG_PRINTQUALITY.htm",
        "tqdx_rtf/IDH_DLG_INIT.htm", "tqdx_rtf/IDH_DLG_UTILITY.htm"}},
      {"--printer",
       {"tqdx_rtf/IDH_DLG_OPTION.htm", "tqdx_rtf/IDH_DLG_USER_CODE.htm", "tqdx_rtf/IDH_DLG_PRINTPOST.htm",
        "tqdx_rtf/IDH_DLG_ADVANCED.htm"}},
  };
  for (const auto& sheet : kSheets) {
    SCOPED_TRACE(sheet.kind);
    std::string script;
    for (size_t tab = 0; tab < sheet.topics.size(); ++tab) script += "select 12320 " + std::to_string(tab) + "\nhelp\n";
    const ProgramRun run = Sheet(kOfficePrinter, sheet.kind, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(HelpTopics(run.output), sheet.topics) << run.output;
    EXPECT_TRUE(HasLine(run.output, "html help \"C:\\\\Windows\\\\system32\\\\spool\\\\drivers\\\\x64\\\\3\\\\TQDXUS.CHM\"",
                        "topic \"" + sheet.topics[0] + "\""))
        << run.output;
  }
}

// A control's context help opens the control's own topic; a control
// without a help id opens none, pressed with F1 or asked with the "?".
TEST_F(SnapshotHelpRunTest, AControlsContextHelpOpensItsTopic) {
  const struct {
    const char* script;
    std::vector<std::string> topics;
  } kCases[] = {
      {"help 2558\n", {"tqdxContext_rtf/IDH_KEY_PRESET_PAPER.htm"}},
      {"help 2003\n", {"tqdxContext_rtf/IDH_KEY_PRESET_CHANGE.htm"}},
      {"help 2001\n", {}},
      {"click 2001\nkey F1\n", {}},
      {"help 2003\nselect 12320 1\nhelp\n",
       {"tqdxContext_rtf/IDH_KEY_PRESET_CHANGE.htm", "tqdx_rtf/IDH_DLG_BASIC.htm"}},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.script);
    const ProgramRun run = Sheet(kOfficePrinter, "--document", each.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(HelpTopics(run.output), each.topics) << run.output;
  }
  // A control the page does not have fails the step with its line.
  const ProgramRun missing = Sheet(kOfficePrinter, "--document", "select 12320 1\nhelp 2558\n");
  EXPECT_NE(missing.exit_code, 0) << missing.output;
  EXPECT_NE(missing.output.find("line 2: help 2558: the window in front has no control 2558"), std::string::npos)
      << missing.output;
}

}  // namespace
}  // namespace tqdx::test

// User runs of the overlay files and the folder of the intermediate files,
// on the shipped layouts and model: the overlay dialog's browse button
// picks the overlay's file, an overlay job's print-type button names the
// overlay file the job registers, and the device sheet's Advanced page
// chooses the folder of the intermediate files for the printer or for all
// printers. Each case is a sheet script on a fresh machine root with the
// main job's printer, checked by what the sheet stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

class OverlayFilesRuns : public OfficePrinterRunTest {
 protected:
  // A folder of the machine root, with an overlay file in it when `file`
  // names one.
  void MakeFolder(const std::u16string& folder, const std::u16string& file = u"") const {
    std::filesystem::create_directories(HostPath(folder));
    if (!file.empty()) std::ofstream(HostPath(folder + u"\\" + file), std::ios::binary) << "overlay";
  }

  std::string SettingsIni() const { return ReadText(HostPath(u"C:\\_tqdx\\tqdxcfg.ini")); }

  // The driver's machine-wide registry value, as text (empty when absent).
  std::string DriverRegistryText(const std::string& name) const {
    const std::string values = ReadText(root() + "/registry/HKLM/SOFTWARE/ORVEX/TqdxDrv/%values");
    const size_t at = values.find(name + "\t");
    if (at == std::string::npos) return {};
    const size_t hex = values.find('\t', at + name.size() + 1);
    const size_t end = values.find('\n', hex);
    const std::string digits = values.substr(hex + 1, end == std::string::npos ? std::string::npos : end - hex - 1);
    std::string text;
    // UTF-16LE in hexadecimal: the low byte of each ASCII character.
    for (size_t i = 0; i + 4 <= digits.size(); i += 4) {
      const char c = static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }
};

// The overlay dialog (the Edit page's new-overlay button, 2407) has a
// browse button (2587) that opens the overlay file dialog: the file chosen
// there becomes the overlay's file (2586), its folder is remembered for the
// next time, and the overlay's OK adds the overlay with that file to the
// stamp list. A file that does not exist is not taken.
TEST_F(OverlayFilesRuns, TheOverlaysBrowseButtonPicksItsFile) {
  const std::string open = "select 12320 2\nclick 2407\nclick 2584\ntype Letter\nclick 2587\n";
  struct Case {
    const char* what;
    std::string script;
    bool taken;
  } cases[] = {
      {"the file by its full name", open + "file \"C:\\\\Forms\\\\letter.qpo\"\nok\nok\n", true},
      {"the shipped script, the file named without its extension",
       ReadFile(Shipped("data/scripts/overlay_sheet.script")), true},
      {"a file that does not exist", open + "file \"C:\\\\Forms\\\\gone.qpo\"\nanswer OK\ndismiss\ncancel\ncancel\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.script.empty());
    MakeFolder(u"C:\\Forms", u"letter.qpo");
    const ProgramRun run = Document(c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string shown = Host(std::string("show ") + Quoted(kOfficePrinter)).output;
    if (c.taken) {
      EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
      EXPECT_FALSE(HasLine(run.output, "message box")) << run.output;
      EXPECT_TRUE(HasLine(shown, "0  \"Letter\"  overlay  file \"C:\\Forms\\letter.qpo\"")) << shown;
      EXPECT_NE(SettingsIni().find("QporefPath=C:\\Forms\r"), std::string::npos) << SettingsIni();
    } else {
      EXPECT_TRUE(HasLine(run.output, "message box")) << run.output;
      EXPECT_FALSE(HasLine(shown, "0  \"Letter\"  overlay")) << shown;
      EXPECT_EQ(SettingsIni().find("QporefPath="), std::string::npos) << SettingsIni();
    }
    StartAgain();
  }
}

// An overlay job (entry 1 of the Basic page's print-type list, 2041, on the
// shipped printer without its hard disk) is
// registered under an overlay file: the print-type button (2042)
// opens the save dialog of overlay files instead of the details, and the
// file named there is what OK stores for the job. A file that exists is
// replaced only when the user agrees; otherwise nothing is named.
TEST_F(OverlayFilesRuns, AnOverlayJobsPrintTypeButtonNamesTheOverlayFile) {
  const std::string open = "select 12320 1\nselect 2041 1\nclick 2042\n";
  struct Case {
    const char* what;
    std::string script;
    const char* stored;  // the overlay file OK stored, empty for none
  } cases[] = {
      {"a new file named without its extension", open + "file \"C:\\\\Forms\\\\invoice\"\nok\n",
       "C:\\Forms\\invoice.qpo"},
      {"an existing file, replaced", open + "file \"C:\\\\Forms\\\\letter.qpo\"\nanswer Yes\nok\n",
       "C:\\Forms\\letter.qpo"},
      {"an existing file, kept", open + "file \"C:\\\\Forms\\\\letter.qpo\"\nanswer No\ndismiss\nok\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFolder(u"C:\\Forms", u"letter.qpo");
    const ProgramRun run = Document(c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "tdmPrnMethod: 0 (TDMPRNMETHOD_NORMAL) -> 7 (TDMPRNMETHOD_OVERLAY)")) << run.output;
    const std::string ini = SettingsIni();
    if (c.stored[0] != 0) {
      EXPECT_NE(ini.find(std::string("OverlayDataPath=") + c.stored + "\r"), std::string::npos) << ini;
    } else {
      EXPECT_EQ(ini.find("OverlayDataPath=C:"), std::string::npos) << ini;
    }
    // The overlay file the job registers is not touched by naming it.
    EXPECT_EQ(ReadFile(HostPath(u"C:\\Forms\\letter.qpo")), "overlay");
    StartAgain();
  }
}

// The device sheet's Advanced page (tab 3) has a button (4317) that opens
// the folder dialog of the intermediate files: the folder chosen there is
// the printer's, or with the all-printers box (2897) the machine's, and
// its default button (2887) goes back to the Windows temporary folder,
// which is stored as empty: on a printer whose folder is that already, OK
// stores nothing.
TEST_F(OverlayFilesRuns, TheAdvancedPageChoosesTheFolderOfTheIntermediateFiles) {
  const std::string open = "select 12320 3\nclick 4317\n";
  struct Case {
    const char* what;
    std::string script;
    const char* printer_data;  // the printer's folder afterwards, null when unchanged
    const char* machine;       // the machine's folder afterwards
  } cases[] = {
      {"this printer's folder", open + "file \"C:\\\\Spool\"\nok\nok\n", "\"C:\\Spool\"", ""},
      {"the folder of all printers", open + "click 2897\nfile \"C:\\\\Spool\"\nok\nok\n", nullptr, "C:\\Spool"},
      {"the default folder", open + "click 2887\nok\nok\n", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFolder(u"C:\\Spool");
    const ProgramRun run = Device(c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "device sheet of \"TQDX Office 1\": OK")) << run.output;
    if (c.printer_data != nullptr) {
      EXPECT_TRUE(HasLine(run.output, "printer data SpoolDirectory: ", std::string("-> ") + c.printer_data))
          << run.output;
    } else {
      EXPECT_FALSE(HasLine(run.output, "printer data SpoolDirectory:")) << run.output;
    }
    EXPECT_EQ(DriverRegistryText("SpoolDirectory"), c.machine);
    StartAgain();
  }
}

}  // namespace
}  // namespace tqdx::test

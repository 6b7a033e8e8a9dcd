// Printers whose names hold characters outside the ANSI code page: what the
// driver stores for them in its settings ini (presets, quality sets, install
// marks) survives a sheet, a print and another process, kept in exactly one
// section of the printer's own, and two names that differ only in such
// characters never share a section.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

std::u16string Utf16(const std::string& utf8) {
  std::u16string wide(utf8.size(), u'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                         static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return wide;
}

// A text as the bytes of a UTF-16LE file, byte-order mark first.
std::string Utf16File(const std::string& utf8) { return tqdx::test::Utf16File(Utf16(utf8)); }

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class PrinterNameRunTest : public UserRunTest {
 protected:
  // The shipped installer ini with its printer section renamed for
  // `printer` and the owner name given, saved as a UTF-16 file (an 8-bit
  // file cannot name such a printer), for add-printer's --install-ini.
  std::string InstallIniFor(const std::string& printer, const std::string& owner) const {
    std::string text = ReadFile(Shipped("data/samples/install/TQDX.ini"));
    const std::string section = "[TQDX Office 1]";
    const size_t at = text.find(section);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, section.size(), "[" + printer + "]");
    const std::string owner_line = "SetOwnerID=Front Desk";
    const size_t id = text.find(owner_line);
    EXPECT_NE(id, std::string::npos);
    if (id != std::string::npos) text.replace(id, owner_line.size(), "SetOwnerID=" + owner);
    return WriteFile("install-" + owner + ".ini", Utf16File(text));
  }

  void AddNamedPrinter(const std::string& printer, const std::string& owner) {
    AddPrinter(printer, false, "--install-ini " + Quoted(InstallIniFor(printer, owner)));
  }

  // The data root's settings ini as UTF-8 text.
  std::string SettingsIni() const { return FileText(ReadFile(HostPath(u"C:\\_tqdx\\tqdxcfg.ini"))); }

  // How many section headers of the settings ini name the section.
  int SectionHeaders(const std::string& section) const {
    int count = 0;
    for (const std::string& line : Lines(SettingsIni())) count += line == "[" + section + "]" ? 1 : 0;
    return count;
  }

  // What `show` lists for the printer: its presets and quality sets, in
  // order, and the install marks of its settings-ini section.
  struct Shown {
    std::vector<std::string> presets;
    std::vector<std::string> quality_sets;
    bool batch_install_done = false;
    bool pack_install_done = false;
    std::string output;
  };
  static Shown Show(const std::string& printer) {
    const ProgramRun show = Host("show " + Quoted(printer));
    EXPECT_EQ(show.exit_code, 0) << show.output;
    Shown shown;
    shown.output = show.output;
    std::vector<std::string>* list = nullptr;
    for (const std::string& line : Lines(show.output)) {
      if (line.rfind("Presets (", 0) == 0) {
        list = &shown.presets;
      } else if (line.rfind("Quality sets (", 0) == 0) {
        list = &shown.quality_sets;
      } else if (line.rfind("  ", 0) != 0) {
        list = nullptr;
      } else if (list != nullptr) {
        const size_t open = line.find('"');
        const size_t close = line.find('"', open + 1);
        if (open != std::string::npos && close != std::string::npos)
          list->push_back(line.substr(open + 1, close - open - 1));
      }
      if (line == "  BatchInstallDone=1") shown.batch_install_done = true;
      if (line == "  PackInstallDone=1") shown.pack_install_done = true;
    }
    return shown;
  }
};

const std::vector<std::string> kShippedPresets = {"Two-sided", "Landscape copies"};
const std::vector<std::string> kShippedQualitySets = {"Office documents", "Presentations", "Photographs"};

// Each printer is added, set up by its administrator (the duplex unit
// ticked), gets a preset of the user's own through the printing
// preferences and prints; a later process then finds everything the
// driver stored for it, in one section of its own.
TEST_F(PrinterNameRunTest, APrinterNamedOutsideTheCodePageKeepsWhatTheDriverStored) {
  struct Case {
    const char* label;
    std::string printer;
  };
  const Case cases[] = {
      {"German, a check mark and Chinese", "Dr\xC3\xBC" "cker \xE2\x9C\x93 \xE6\x89\x93\xE5\x8D\xB0"},
      {"an 8-bit name keeps working", "Dr\xC3\xBC" "cker B\xC3\xBCro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AddNamedPrinter(c.printer, "Desk");

    Shown added = Show(c.printer);
    EXPECT_EQ(added.presets, kShippedPresets) << added.output;
    EXPECT_EQ(added.quality_sets, kShippedQualitySets) << added.output;
    EXPECT_TRUE(added.batch_install_done) << added.output;
    EXPECT_TRUE(added.pack_install_done) << added.output;
    EXPECT_EQ(SectionHeaders(c.printer), 1);

    const ProgramRun lock = Sheet(c.printer, "--printer", ReadFile(Shipped("data/scripts/lock_sheet.script")));
    ASSERT_EQ(lock.exit_code, 0) << lock.output;
    const ProgramRun preset =
        Sheet(c.printer, "--document", ReadFile(Shipped("data/scripts/preset_sheet.script")));
    ASSERT_EQ(preset.exit_code, 0) << preset.output;
    const std::vector<std::string> sets = PrintSets(c.printer);
    EXPECT_NE(std::find(sets.begin(), sets.end(), "@PJL SET USERNAME = \"Desk\""), sets.end());

    // show runs in a process of its own, after the sheets' and the print's.
    Shown later = Show(c.printer);
    std::vector<std::string> presets = kShippedPresets;
    presets.push_back("Duplex both sides");
    EXPECT_EQ(later.presets, presets) << later.output;
    EXPECT_EQ(later.quality_sets, kShippedQualitySets) << later.output;
    EXPECT_TRUE(later.batch_install_done) << later.output;
    EXPECT_TRUE(later.pack_install_done) << later.output;
    EXPECT_EQ(SectionHeaders(c.printer), 1) << SettingsIni();
    // Nothing was stored under a name with "?" in place of the characters.
    EXPECT_EQ(SettingsIni().find("?"), std::string::npos);
  }
}

// Two printers whose names differ only in a character outside the code
// page: a preset saved on one stays on that one, and each keeps the lists
// and install marks of its own section.
TEST_F(PrinterNameRunTest, NamesThatDifferOutsideTheCodePageNeverShareASection) {
  const std::string check = "Drucker \xE2\x9C\x93";  // a check mark
  const std::string cross = "Drucker \xE2\x9C\x97";  // a ballot x
  AddNamedPrinter(check, "CheckDesk");
  AddNamedPrinter(cross, "CrossDesk");
  ASSERT_EQ(Sheet(check, "--printer", ReadFile(Shipped("data/scripts/lock_sheet.script"))).exit_code, 0);
  const ProgramRun preset = Sheet(check, "--document", ReadFile(Shipped("data/scripts/preset_sheet.script")));
  ASSERT_EQ(preset.exit_code, 0) << preset.output;

  std::vector<std::string> with_own_preset = kShippedPresets;
  with_own_preset.push_back("Duplex both sides");
  struct Case {
    const std::string* printer;
    std::vector<std::string> presets;
  };
  const Case cases[] = {{&check, with_own_preset}, {&cross, kShippedPresets}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.printer);
    const Shown shown = Show(*c.printer);
    EXPECT_EQ(shown.presets, c.presets) << shown.output;
    EXPECT_EQ(shown.quality_sets, kShippedQualitySets) << shown.output;
    EXPECT_TRUE(shown.batch_install_done) << shown.output;
    EXPECT_TRUE(shown.pack_install_done) << shown.output;
    EXPECT_EQ(SectionHeaders(*c.printer), 1) << SettingsIni();
  }
  EXPECT_EQ(SectionHeaders("Drucker ?"), 0);
}

}  // namespace
}  // namespace tqdx::test

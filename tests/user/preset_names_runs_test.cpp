// The preset lists as a user reads them: each preset shows its name, never
// the key the settings ini keeps it under, also when the list stores no
// name for it (a list copied from elsewhere, an ini edited by hand).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

// The sample printer's second preset is the shipped file that names itself
// "Landscape copies".
struct NamelessPresetCase {
  const char* what;
  std::vector<std::string> dropped_keys;  // of the printer's section of the settings ini
  bool file_name_dropped;                 // the preset's file loses its "setname" too
  const char* shown;                      // the second entry of both preset lists
};

const NamelessPresetCase kNamelessPresets[] = {
    {"the stored name", {}, false, "Landscape copies"},
    {"no stored name: the name the preset's file gives", {"PresetList1Name"}, false, "Landscape copies"},
    {"no name anywhere: the preset's number", {"PresetList1Name"}, true, "Preset 2"},
};

class PresetNamesRuns : public OfficePrinterRunTest {
 protected:
  std::string DataRoot() const { return (std::filesystem::path(root()) / "c" / "_tqdx").string(); }

  // Drops lines starting with one of `keys` + "=" from an ini file in the
  // encoding it has (UTF-16LE with its mark, as the driver writes it, or
  // 8-bit text).
  static void DropKeys(const std::string& path, const std::vector<std::string>& keys) {
    const std::string bytes = ReadFile(path);
    const bool wide = bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0;
    const std::string text = FileText(bytes);
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      bool drop = false;
      for (const std::string& key : keys) drop = drop || line.rfind(key + "=", 0) == 0;
      if (!drop) kept += line;
      at = end;
    }
    std::string out;
    if (wide) {
      out = "\xFF\xFE";
      for (const char16_t c : standin::Utf8ToUtf16(kept)) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
    } else {
      out = kept;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
  }
};

TEST_F(PresetNamesRuns, EveryPresetShowsARealNameInBothLists) {
  for (const NamelessPresetCase& c : kNamelessPresets) {
    SCOPED_TRACE(c.what);
    StartAgain();
    DropKeys(DataRoot() + "/tqdxcfg.ini", c.dropped_keys);
    if (c.file_name_dropped) DropKeys(DataRoot() + "/TQDXPRE2.qsr", {"setname"});
    const ProgramRun run = Document("texts\nclick 2002\ntexts\nclick 8\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string entry = std::string("entry \"") + c.shown + "\" (drawn, data 120)";
    size_t shown = 0;
    for (size_t at = run.output.find(entry); at != std::string::npos; at = run.output.find(entry, at + 1)) ++shown;
    EXPECT_EQ(shown, 2u) << run.output;
    EXPECT_EQ(run.output.find("\"PresetList"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test

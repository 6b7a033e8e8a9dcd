// Model descriptions of any size made of OpenUI blocks, for tests and
// benchmarks of the description compiler.
#pragma once

#include <string>
#include <vector>

namespace tqdx::testkit {

// Blocks of three items and their variants as a large description holds
// them: value lines and defaults in variant blocks, option commands of
// their own on some, an option command the base replaces while variants
// link it, margins added to one paper value block after block, an Identity
// block, and Actions that read defaults.
inline std::string VariantBlocks(int blocks) {
  struct Base {
    std::string key;
    std::vector<std::string> values;
  };
  const Base bases[] = {
      {"ZKP_tdmMediaType", {"TDMMEDIATYPE_0", "TDMMEDIATYPE_1", "TDMMEDIATYPE_2", "TDMMEDIATYPE_262"}},
      {"ZKP_dmOrientation", {"DMORIENTATION_PORTRAIT", "DMORIENTATION_LANDSCAPE"}},
      {"ZKP_dmPaperSize", {"DMPAPERSIZE_1", "DMPAPERSIZE_9"}},
  };
  std::string text = "*FileVersion: 1.0\n";
  for (const Base& base : bases) {
    const std::string type = base.key == "ZKP_dmPaperSize" ? "PickPage" : "PickOne";
    text += "*OpenUI *" + base.key + ": " + type + "\n*OptionCommand: {\"" + base.key + " \" \" <0D0A>\"}\n";
    for (const std::string& value : base.values) text += "*" + base.key + " " + value + ": \"" + value + "\"\n";
    text += "*Default" + base.key + ": " + base.values.back() + "\n*CloseUI\n";
  }
  text += "*OpenUI *ZKP_tdmOutPaperSize: Identity *ZKP_tdmMediaType\n*CloseUI\n";
  for (int b = 0; b < blocks; ++b) {
    const Base& base = bases[b % 3];
    const std::string& value = base.values[static_cast<size_t>(b) % base.values.size()];
    text += "*OpenUI *" + base.key + " " + std::to_string(b / 3 + 1) + ": PickOne\n";
    if (b % 4 == 0) text += "*OptionCommand: {\"V" + std::to_string(b) + " \" \" x\"}\n";
    if (b % 8 == 0) text += "*OptionCommand: {\"W" + std::to_string(b) + "\"}\n";
    text += "*" + base.key + " " + value + ": \"again\"\n";
    if (b == 3) text += "*" + base.key + " TDMMEDIATYPE_266: \"late\"\n";
    if (base.key == "ZKP_dmPaperSize") {
      text += "*PageValue A4 DMPAPERSIZE_9: TDMDSTRESOLUTIONW_" + std::string(b % 2 != 0 ? "3" : "1") +
              " DMORIENTATION_PORTRAIT \"" + std::to_string(b) + " 2 3 4 5 6\"\n";
    }
    text += "*Default" + base.key + ": " + value + "\n*CloseUI\n";
    // A second block of the base item: its OptionCommand replaces the
    // first block's record, which earlier variants still link.
    if (b == blocks / 2) {
      text += "*OpenUI *ZKP_tdmMediaType: PickOne\n*OptionCommand: {\"replaced\"}\n*CloseUI\n";
    }
  }
  text += "*Judge 1=J: ZKP_dmOrientation == 1\n";
  text += "*Action 2: { ZKP_tdmMediaType Default ZKP_dmOrientation Default ZKP_dmPaperSize Default }\n";
  return text;
}

}  // namespace tqdx::testkit

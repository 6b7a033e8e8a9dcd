// The shipped printer's capabilities as an outside program meets them
// through the settings-API client: what a capability offers, a set of the
// status it describes accepts, and what it does not offer, the set refuses.
// And every name list a capability hands out names each of its entries.
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// How a capability governs the set of its status.
enum class Governs {
  kFlag,        // the set is accepted exactly when the answer (or the list's count) is not 0
  kEachListed,  // each listed entry is accepted; each of `outside` (none of them listed) is refused
  kMaximum,     // the bound is accepted, one above it refused
  kMinimum,     // the bound is accepted, one below it refused
};

struct Agreement {
  const char* what;
  const char* capability;  // as the client names it
  const char* set;         // the set step; "{v}" stands for the value tried
  Governs governs;
  std::vector<long> outside = {};
  const char* prepare = "";  // steps run before each set on the same handle
  // A field the set's status reads back: with one, a value counts as taken
  // only when the set was accepted and a read then gives "FIELD VALUE" (a set
  // may accept a record and leave a field the model does not offer as it was).
  const char* field = nullptr;
  // The set step for the list's leading 0 when it stands for the function
  // switched off, as in the duplex type list.
  const char* off = nullptr;
  // How often a value may be listed: once, and the N-up layouts once for
  // each of the model's two N-up kinds.
  size_t times = 1;
};

// The stamp list's leading entry is the stamp of the application's quality
// settings: a set chooses it while those settings are in use.
constexpr const char* kUserMacroStamp = "set UserMacro use_user_macro=1 user_print_macro=160";

const Agreement kAgreements[] = {
    // Functions a capability says the model has or lacks.
    {"duplex unit", "CAP_DUPLEX", "set Duplex duplex_type=1 function_switch=1", Governs::kFlag},
    {"stamp order", "CAP_WATERMARK_ORDER", "set WatermarkDefinition version=3 kind=1 text=DRAFT "
                                           "font_name='DejaVu Sans' density=50 size=48 angle=45 print_order={v}",
     Governs::kFlag, {}, "", "print_order"},
    {"authentication", "CAP_AUTHENTICATION", "set AuthenticationMode mode={v}", Governs::kFlag},
    // Shared pages: shared copies need more than one copy.
    {"load share", "CAP_LOAD_SHARE_MODES", "set LoadShare value=2", Governs::kFlag},
    {"preview", "CAP_PREVIEW", "set PreviewPrint value={v}", Governs::kFlag},
    {"manual tray orientation", "CAP_MANUAL_TRAY_ORIENTATION",
     "set ManualTrayOrientation function_value={v} orientation=1", Governs::kFlag},
    {"index rotation", "CAP_INDEX_ROTATION", "set IndexRotation value={v}", Governs::kFlag},
    {"edge and corner", "CAP_EDGE_CORNER", "set EdgeCorner value={v} function_switch=1", Governs::kFlag},
    {"margin overlap", "CAP_MARGIN_OVERLAP", "set MarginOverlap value={v}", Governs::kFlag},
    {"crop marks", "CAP_CROP_MARKS", "set CropMarks crop_marks={v}", Governs::kFlag},
    {"paper face", "CAP_PAPER_FACE", "set PaperFace value={v}", Governs::kFlag},
    {"near standard", "CAP_NEAR_STANDARD", "set NearStandard value={v}", Governs::kFlag},
    {"pause", "CAP_PAUSE_PRINT", "set ActionPause value={v}", Governs::kFlag},
    {"adjust mode", "CAP_ADJUST_MODE", "set AdjustMode value={v}", Governs::kFlag},
    {"A4 fit", "CAP_A4_FIT", "set A4Fit value={v}", Governs::kFlag},
    {"image print", "CAP_IMAGE_PRINT", "set ImagePrint value={v}", Governs::kFlag},
    // This model withholds its emulations (the capability is refused).
    {"emulations", "CAP_EMULATIONS", "set Emulation value={v}", Governs::kFlag},
    {"output direction", "CAP_OUTPUT_DIRECTION", "set OutputDirection value={v}", Governs::kFlag},
    {"output order", "CAP_OUTPUT_ORDERLY", "set OutputOrderly value={v}", Governs::kFlag},
    {"white paper", "CAP_WHITE_PAPER", "set WhitePaper value={v}", Governs::kFlag},
    {"proof print", "CAP_PROOF_STORAGE", "set ActionProof value={v}", Governs::kFlag},
    {"job complete notice", "CAP_JOB_COMPLETE_NOTICE", "set JobCompleteNotice value={v}", Governs::kFlag},
    {"job error notice", "CAP_JOB_ERROR_NOTICE", "set JobErrorNotice value={v}", Governs::kFlag},
    {"toner save", "CAP_TONER_SAVE_PAGE", "set TonerSave value=1 function_switch={v}", Governs::kFlag},
    {"user quality set", "CAP_USER_MACRO", "set UserMacro use_user_macro={v} user_print_macro=32", Governs::kFlag},
    {"colour", "CAP_COLOR_SELECTABLE", "set Color value=2", Governs::kFlag},
    {"colour planes", "CAP_CMYK_PLANES", "set CmykPlanes cyan={v}", Governs::kFlag},
    {"folding", "CAP_FOLD", "set Fold value={v} function_switch=1", Governs::kFlag},
    {"chapters", "CAP_CHAPTER", "set Chapter chapter_switch={v}", Governs::kFlag},
    // Lists of the values a set takes.
    {"input trays", "CAP_INPUT_TRAY_IDS", "set DefaultSource value={v}", Governs::kEachListed, {2, 3}},
    // No custom media is defined on a new printer: the first is neither listed nor taken.
    {"media", "CAP_MEDIA_TYPE_IDS", "set MediaType value={v}", Governs::kEachListed, {999, 1025}, "", "value"},
    {"output trays", "CAP_OUTPUT_TRAY_IDS", "set OutputTray value={v}", Governs::kEachListed, {1}},
    {"sort types", "CAP_SORT_TYPE_IDS", "set Sort sort_type={v} function_switch=1", Governs::kEachListed, {1}, "",
     "sort_type"},
    {"staples", "CAP_STAPLE_TYPE_IDS", "set Staple value={v} function_switch=1", Governs::kEachListed, {1}, "",
     "value"},
    {"punches", "CAP_PUNCH_TYPE_IDS", "set Punch value={v} function_switch=1", Governs::kEachListed, {1}, "",
     "value"},
    {"print areas", "CAP_PRINT_AREA_CODES", "set PrintArea value={v}", Governs::kEachListed, {3}},
    {"resolutions", "CAP_RESOLUTION_CODES", "set Resolution value={v}", Governs::kEachListed, {2}},
    {"N-up layouts", "CAP_NUP_TYPE_CODES", "set Nup layout={v} function_switch=1", Governs::kEachListed, {4}, "",
     "layout", "set Nup layout=0 function_switch=0", 2},
    {"authentication modes", "CAP_AUTHENTICATION_MODES", "set AuthenticationMode mode={v}", Governs::kEachListed,
     {2}},
    {"print macros", "CAP_PRINT_MACRO_CODES", "set UserMacro print_macro={v}", Governs::kEachListed, {4}},
    {"balance macros", "CAP_BALANCE_MACRO_CODES", "set UserMacro balance_macro={v}", Governs::kEachListed, {1}, "",
     "balance_macro"},
    {"quality sets", "CAP_QUALITY_SET_IDS", "set UserMacro use_user_macro=1 user_print_macro={v}",
     Governs::kEachListed, {35}, "", "user_print_macro"},
    {"stamps", "CAP_STAMP_IDS", "set Watermark watermark_number={v} function_switch=1", Governs::kEachListed, {2},
     kUserMacroStamp},
    {"presets", "CAP_PRESET_IDS", "set Preset preset_number={v}", Governs::kEachListed, {3}},
    // The kind follows the switch on this model: the list holds the kind the
    // switch on gives, and a set with the switch on asking another is refused.
    {"toner save kinds", "CAP_TONER_SAVE_CODES", "set TonerSave value={v} function_switch=1", Governs::kEachListed,
     {0}, "", "value"},
    // The monochrome printer's rules exclude the model's matching modes:
    // "no colour matching" alone is listed and taken.
    {"colour matching modes", "CAP_MATCHING_MODE_CODES", "set ColorMatchingMode value={v}", Governs::kEachListed,
     {1, 4, 5}},
    // The monochrome printer's rules grey the colour mode: no mode is
    // listed, and no set of one is taken, greyscale included.
    {"colour modes", "CAP_COLOR_MODE_CODES", "set ColorMode value={v}", Governs::kEachListed, {0, 2}},
    // Bounds of numbers.
    {"copies", "CAP_MAX_COPIES", "set Copies value={v}", Governs::kMaximum},
    {"shift across, most", "CAP_SHIFT_X_MAX", "set MarginShift horizontal_shift={v}", Governs::kMaximum},
    {"shift across, least", "CAP_SHIFT_X_MIN", "set MarginShift horizontal_shift={v}", Governs::kMinimum},
    {"shift down, most", "CAP_SHIFT_Y_MAX", "set MarginShift vertical_shift={v}", Governs::kMaximum},
    {"shift down, least", "CAP_SHIFT_Y_MIN", "set MarginShift vertical_shift={v}", Governs::kMinimum},
    {"creep inside, most", "CAP_CREEP_INSIDE_MAX", "set CreepMargin inside_creep={v}", Governs::kMaximum},
    {"brightness, most", "CAP_BRIGHTNESS_MAX", "set Brightness value={v}", Governs::kMaximum},
    {"brightness, least", "CAP_BRIGHTNESS_MIN", "set Brightness value={v}", Governs::kMinimum},
    {"contrast, most", "CAP_CONTRAST_MAX", "set Contrast value={v}", Governs::kMaximum},
    {"contrast, least", "CAP_CONTRAST_MIN", "set Contrast value={v}", Governs::kMinimum},
    {"scale, most", "CAP_SCALE_MAX", "set Scale scale_type=3 horizontal_scale={v} vertical_scale=100 function_switch=1",
     Governs::kMaximum},
    {"scale, least", "CAP_SCALE_MIN", "set Scale scale_type=3 horizontal_scale={v} vertical_scale=100 function_switch=1",
     Governs::kMinimum},
};

// The same with the duplex unit ticked on the Options page: the duplex
// types, named once each after the leading "off", and the binding margins.
const Agreement kDuplexAgreements[] = {
    {"duplex unit installed", "CAP_DUPLEX", "set Duplex duplex_type=1 function_switch={v}", Governs::kFlag},
    {"duplex types", "CAP_DUPLEX_TYPE_CODES", "set Duplex duplex_type={v} function_switch=1", Governs::kEachListed,
     {4}, "", "duplex_type", "set Duplex duplex_type=0 function_switch=0"},
    {"odd binding margin, most", "CAP_ODD_MARGIN_MAX",
     "set Duplex duplex_type=1 function_switch=1 odd_binding_margin={v}", Governs::kMaximum},
    {"odd binding margin, least", "CAP_ODD_MARGIN_MIN",
     "set Duplex duplex_type=1 function_switch=1 odd_binding_margin={v}", Governs::kMinimum},
    {"even binding margin, most", "CAP_EVEN_MARGIN_MAX",
     "set Duplex duplex_type=1 function_switch=1 even_binding_margin={v}", Governs::kMaximum},
};

class CapsAgreeRunTest : public OfficePrinterRunTest {
 protected:
  // The answer line of a capability: the text after "CAP_X (n): ", or
  // "refused" when the driver refused the question.
  static std::optional<std::string> Answer(const std::string& output, const std::string& capability) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("caps " + capability + " refused", 0) == 0) return "refused";
      if (line.rfind(capability + " (", 0) != 0) continue;
      const size_t colon = line.find("): ");
      if (colon == std::string::npos) return std::nullopt;
      return line.substr(colon + 3);
    }
    return std::nullopt;
  }

  // The entries of a listed answer ("3 entries: 7 \"Auto\", 1 \"Tray 1\"",
  // "1 entry: 0", "no entries"), names left out.
  static std::vector<long> Entries(const std::string& answer) {
    std::vector<long> entries;
    const size_t colon = answer.find(": ");
    if (colon == std::string::npos) return entries;
    const std::string list = answer.substr(colon + 2);
    size_t at = 0;
    while (at < list.size()) {
      char* end = nullptr;
      const long value = std::strtol(list.c_str() + at, &end, 10);
      if (end == list.c_str() + at) break;
      entries.push_back(value);
      at = static_cast<size_t>(end - list.c_str());
      if (list.compare(at, 2, " \"") == 0) {
        const size_t quote = list.find('"', at + 2);
        if (quote == std::string::npos) break;
        at = quote + 1;
      }
      if (list.compare(at, 2, ", ") != 0) break;
      at += 2;
    }
    return entries;
  }

  // A scalar answer as a number: a flag, a count, a bound with its sign
  // ("+119", "-50"), the first of a pair ("400 x 400"); a refusal is 0.
  static long Number(const std::string& answer) {
    if (answer.rfind("no entries", 0) == 0 || answer.find("refused") != std::string::npos) return 0;
    return std::strtol(answer.c_str(), nullptr, 10);
  }

  // For each value in turn, on one handle: whether the set step, run after
  // the row's `prepare`, took it (accepted, and read back when the row
  // names a field).
  std::vector<bool> Taken(const Agreement& row, const std::vector<long>& values) const {
    const std::string set = row.set;
    const std::string status = set.substr(4, set.find(' ', 4) - 4);
    std::string steps;
    for (const long value : values) {
      std::string step = value == 0 && row.off != nullptr ? row.off : set;
      const size_t mark = step.find("{v}");
      if (mark != std::string::npos) step.replace(mark, 3, std::to_string(value));
      steps += std::string(" ") + row.prepare + " " + step;
      if (row.field != nullptr) steps += " get " + status;
    }
    const ProgramRun run = Api(Quoted(kOfficePrinter) + steps);
    std::vector<std::string> sets;
    std::vector<std::string> reads;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(status + ": set", 0) == 0) sets.push_back(line);
      if (line.rfind(status + ": version", 0) == 0) reads.push_back(line + ",");
    }
    std::vector<bool> taken(values.size(), false);
    EXPECT_EQ(sets.size(), values.size()) << steps << ": " << run.output;
    if (row.field != nullptr) {
      EXPECT_EQ(reads.size(), values.size()) << steps << ": " << run.output;
    }
    for (size_t i = 0; i < values.size() && i < sets.size(); ++i) {
      taken[i] = sets[i].find("set refused") == std::string::npos;
      if (row.field != nullptr && taken[i]) {
        taken[i] = i < reads.size() &&
                   reads[i].find(std::string(" ") + row.field + " " + std::to_string(values[i]) + ",") !=
                       std::string::npos;
      }
    }
    return taken;
  }

  // Each row's capability against the sets of its status on the office
  // printer; a listed value is listed once.
  template <size_t N>
  void ExpectAgreement(const Agreement (&rows)[N]) const {
    std::string steps;
    for (const Agreement& row : rows) steps += std::string(" caps ") + row.capability;
    const ProgramRun caps = Api(Quoted(kOfficePrinter) + steps);
    for (const Agreement& row : rows) {
      SCOPED_TRACE(row.what);
      const std::optional<std::string> answer = Answer(caps.output, row.capability);
      ASSERT_TRUE(answer.has_value()) << caps.output;
      std::vector<std::string> disagreements;
      switch (row.governs) {
        case Governs::kFlag: {
          const bool offered = Number(*answer) > 0;
          if (Taken(row, {1})[0] != offered) {
            disagreements.push_back(std::string("answers ") + *answer + " but the set " +
                                    (offered ? "does not take 1" : "takes 1"));
          }
          break;
        }
        case Governs::kEachListed: {
          std::vector<long> values = Entries(*answer);
          const size_t listed = values.size();
          const std::multiset<long> counted(values.begin(), values.end());
          for (const long value : std::set<long>(values.begin(), values.end())) {
            if (counted.count(value) > row.times) {
              disagreements.push_back("lists " + std::to_string(value) + " " + std::to_string(counted.count(value)) +
                                      " times");
            }
          }
          values.insert(values.end(), row.outside.begin(), row.outside.end());
          const std::vector<bool> taken = Taken(row, values);
          for (size_t i = 0; i < values.size(); ++i) {
            if (i < listed && !taken[i]) disagreements.push_back("lists " + std::to_string(values[i]) + ", not taken");
            if (i >= listed && taken[i]) disagreements.push_back("leaves out " + std::to_string(values[i]) + ", taken");
          }
          break;
        }
        case Governs::kMaximum:
        case Governs::kMinimum: {
          const long bound = Number(*answer);
          const long beyond = row.governs == Governs::kMaximum ? bound + 1 : bound - 1;
          const std::vector<bool> taken = Taken(row, {bound, beyond});
          if (!taken[0]) disagreements.push_back("bound " + std::to_string(bound) + " not taken");
          if (taken[1]) disagreements.push_back("beyond the bound " + std::to_string(beyond) + " taken");
          break;
        }
      }
      EXPECT_TRUE(disagreements.empty())
          << row.capability << " (" << *answer << "): " << ::testing::PrintToString(disagreements);
    }
  }
};

// The shipped printer the main job's installer ini set up.
TEST_F(CapsAgreeRunTest, EveryCapabilityAgreesWithTheSetsOfItsStatus) { ExpectAgreement(kAgreements); }

// The duplex unit ticked on the Options page, as an administrator does.
TEST_F(CapsAgreeRunTest, TheDuplexCapabilitiesAgreeOnceTheUnitIsInstalled) {
  const ProgramRun options = Device("select 2164 2\nok\n");
  ASSERT_EQ(options.exit_code, 0) << options.output;
  ASSERT_TRUE(HasLine(options.output, "printer data Duplex: 00 00 00 00 -> 01 00 00 00")) << options.output;
  ExpectAgreement(kDuplexAgreements);
}

// Every list that names its entries, as the client prints it: the name
// lists and the value lists printed with their names beside them.
const char* const kNamedLists[] = {
    "CAP_INPUT_TRAY_IDS",     "CAP_INPUT_TRAY_NAMES",    "CAP_MEDIA_TYPE_IDS",      "CAP_MEDIA_TYPE_NAMES",
    "CAP_OUTPUT_TRAY_IDS",    "CAP_OUTPUT_TRAY_NAMES",   "CAP_PAPER_IDS",           "CAP_PAPER_NAMES",
    "CAP_OUTPUT_PAPER_IDS",   "CAP_OUTPUT_PAPER_NAMES",  "CAP_STAMP_IDS",           "CAP_STAMP_NAMES",
    "CAP_PRESET_IDS",         "CAP_PRESET_NAMES",        "CAP_MEDIA_TYPE_LONG_NAMES", "CAP_PRINT_MACRO_CODES",
    "CAP_PRINT_MACRO_NAMES",  "CAP_BALANCE_MACRO_NAMES", "CAP_QUALITY_SET_IDS",     "CAP_QUALITY_SET_NAMES",
    "CAP_ICM_INTENT_NAMES",   "CAP_MATCHING_MODE_CODES", "CAP_MATCHING_MODE_NAMES",
};

// No name list has an empty entry, "Unnamed", a "Mediatype N" or a name
// twice, on the office printer, on a printer added without an installer
// section (no stored quality sets or presets) and after a text stamp was
// stored on the Edit page. The lists' leading entries, the handle's own
// stamp and quality-set slots, are named too.
TEST_F(CapsAgreeRunTest, EveryNameListNamesEachEntryOnce) {
  constexpr const char* kPlainPrinter = "Plain Office";
  const ProgramRun add = Host(std::string("add-printer ") + Quoted(kPlainPrinter));
  ASSERT_EQ(add.exit_code, 0) << add.output;
  struct State {
    const char* what;
    const char* printer;
    const char* script;  // a document sheet run first, or null
    std::vector<std::pair<std::string, std::vector<std::string>>> exact;
  };
  const State states[] = {
      {"the office printer", kOfficePrinter, nullptr,
       {{"CAP_STAMP_NAMES", {"Application stamp"}},
        {"CAP_QUALITY_SET_NAMES", {"Application quality settings", "Office documents", "Presentations", "Photographs"}},
        {"CAP_PRESET_NAMES", {"Two-sided", "Landscape copies"}}}},
      {"a printer without stored sets", kPlainPrinter, nullptr,
       {{"CAP_STAMP_NAMES", {"Application stamp"}},
        {"CAP_QUALITY_SET_NAMES", {"Application quality settings"}},
        {"CAP_PRESET_NAMES", {}}}},
      {"a text stamp stored on the Edit page", kPlainPrinter, "data/scripts/stamp_sheet.script",
       {{"CAP_STAMP_NAMES", {"Application stamp", "DRAFT"}}}},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.what);
    if (state.script != nullptr) {
      // The printer's first device sheet answers the one-time check of its
      // options.
      const ProgramRun first = Sheet(state.printer, "--printer", "answer OK\ncancel\n", "first.script");
      ASSERT_EQ(first.exit_code, 0) << first.output;
      const ProgramRun sheet = Sheet(state.printer, "--document", ReadFile(Shipped(state.script)));
      ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    }
    std::string steps;
    for (const char* list : kNamedLists) steps += std::string(" caps ") + list;
    const ProgramRun caps = Api(Quoted(state.printer) + steps);
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    for (const char* list : kNamedLists) {
      SCOPED_TRACE(list);
      const std::optional<std::string> answer = Answer(caps.output, list);
      ASSERT_TRUE(answer.has_value()) << caps.output;
      const std::vector<std::string> names = CapabilityNames(caps.output, list);
      // Each entry has its name: as many names as the list has entries.
      const long entries = answer->rfind("no entries", 0) == 0 ? 0 : std::strtol(answer->c_str(), nullptr, 10);
      EXPECT_EQ(static_cast<long>(names.size()), entries) << *answer;
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
          << "a name is listed twice: " << *answer;
      for (const std::string& name : names) {
        EXPECT_FALSE(name.empty()) << *answer;
        EXPECT_NE(name, "Unnamed") << *answer;
        EXPECT_NE(name.rfind("Mediatype", 0), 0U) << *answer;
      }
    }
    for (const auto& [list, names] : state.exact) {
      EXPECT_EQ(CapabilityNames(caps.output, list), names) << list << ": " << caps.output;
    }
  }
}

// The layout lists name each layout of the N-up kinds the model has (two,
// four, nine and sixteen pages on a sheet) once, each under its own kind,
// after the leading "off": no layout of one kind under another, and "off"
// only once.
TEST_F(CapsAgreeRunTest, TheNupListsNameEachLayoutOncePerKind) {
  const ProgramRun caps = Api(Quoted(kOfficePrinter) + " caps CAP_NUP_TYPE_IDS caps CAP_NUP_TYPE_CODES");
  ASSERT_EQ(caps.exit_code, 0) << caps.output;
  EXPECT_TRUE(HasLine(caps.output, "CAP_NUP_TYPE_IDS (105): 16 entries: 1, 2, 3, 33, 37, 34, 38, 65, 69, 66, 70, 97, "
                                   "101, 98, 102, 0"))
      << caps.output;
  EXPECT_TRUE(HasLine(caps.output, "CAP_NUP_TYPE_CODES (106): 16 entries: 0, 1, 2, 3, 33, 37, 34, 38, 65, 69, 66, 70, "
                                   "97, 101, 98, 102"))
      << caps.output;
}

}  // namespace
}  // namespace tqdx::test

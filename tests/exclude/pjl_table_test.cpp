// The command table against the model description, through the constraint
// API's handle calls: every value of every enumerated key is one the
// description knows (under the job-language name the printer is sent), and
// every key with every value, on a printer with the duplex unit and one
// without, is taken, turned back or followed by other settings exactly as
// the description's rules say; a value the printer does not offer is
// turned back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/item_access.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/exclude/exc/exc_commands.h"
#include "code64/exclude/exc/exc_handle.h"
#include "code64/exclude/pjl/pjl_engine.h"
#include "code64/exclude/rules/rule_queries.h"
#include "item_numbers.h"
#include "printer_data.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Pjl Table Office";
constexpr uint64_t kBookletItem = 747;

// The four keys every base needs, duplex off and plain media, so that a
// rule that changes the duplex switch or the media shows in the change text.
const std::string kBase =
    "@PJL SET APLPAGESIZE = A4\r\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\r\n"
    "@PJL SET PAPER = A4\r\n"
    "@PJL SET TRAY = ALL\r\n"
    "@PJL SET DUPLEX = OFF\r\n"
    "@PJL SET MEDIATYPE = PLAIN\r\n";

std::string Line(const std::string& key, const std::string& value) {
  return "@PJL SET " + key + " = " + value + "\r\n";
}

// The "KEY = VALUE" pairs of a command text, in order.
std::vector<std::string> Pairs(const std::string& text) {
  std::vector<std::string> pairs;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind("@PJL SET ", 0) == 0) line.erase(0, 9);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    pairs.push_back(line);
    at = end + 2;
  }
  return pairs;
}

// The value a command text gives `key` ("" when it has no line for it).
std::string ValueOf(const std::string& text, const std::string& key) {
  for (const std::string& pair : Pairs(text)) {
    if (pair.rfind(key + " = ", 0) == 0) return pair.substr(key.size() + 3);
  }
  return {};
}

const CommandDefinition* Row(const char* key) {
  const ValueListTable* table = GetItemValueListTable();
  for (uint32_t r = 0; r < table->count; ++r) {
    if (std::strcmp(table->rows[r].key, key) == 0) return &table->rows[r];
  }
  return nullptr;
}

bool Listed(const CommandOption& option) {
  return (option.flags & kOptionAlias) == 0 && option.name != nullptr;
}

class PjlTableTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpApiPrinter(kPrinter);
  }
  void TearDown() override {
    if (handle_ != nullptr) FreeExcHandle(handle_);
    ApiPrinterTest::TearDown();
  }

  // A fresh handle on the printer with or without its duplex unit and its
  // finisher, as the device settings record them in the printer data.
  ExcHandle* Open(bool duplex_unit, bool finisher = true) {
    if (handle_ != nullptr) FreeExcHandle(handle_);
    SetPrinterDataNumber(printer_, u"Duplex", duplex_unit ? 1 : 0, REG_BINARY);
    SetPrinterDataNumber(printer_, u"Fin2000", finisher ? 1 : 0, REG_BINARY);
    handle_ = OpenExcHandle(kPrinter);
    return handle_;
  }

  // Hands the base over; a change text the base itself caused is dropped.
  void Base(const std::string& text) {
    int32_t change = 0;
    ASSERT_GE(SetExcCommandBase(handle_, text.c_str(), &change), 0) << text;
    Change();
  }
  // Applies one line: the answer and the change text it left ("" for none).
  std::pair<int32_t, std::string> Update(const std::string& line) {
    int32_t change = 0;
    const int32_t answer = UpdateExcCommand(handle_, line.c_str(), &change);
    return {answer, answer == 1 ? Change() : std::string()};
  }
  std::string Change() {
    int32_t length = 0;
    if (GetExcCommandChange(handle_, 0, nullptr, &length) != 1 || length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    if (GetExcCommandChange(handle_, length, buffer.data(), &length) != 0) return "<failed>";
    return buffer.data();
  }
  std::string StoredBase() {
    int32_t length = 0;
    GetExcCommandBase(handle_, 0, nullptr, &length);
    std::vector<char> buffer(static_cast<size_t>(std::max(length, 0)) + 1, 0);
    if (length > 0 && GetExcCommandBase(handle_, length, buffer.data(), &length) != 0) return "<failed>";
    return buffer.data();
  }
  std::vector<std::string> Values(const char* key) {
    std::vector<std::string> names;
    int32_t size = 0;
    if (GetExcCommandValue(handle_, key, 0, 0, nullptr, &size) != 1) return names;
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    if (GetExcCommandValue(handle_, key, 0, size, buffer.data(), &size) != 0) return names;
    for (size_t at = 0; at < buffer.size() && buffer[at] != 0; at += names.back().size() + 1) {
      names.emplace_back(buffer.data() + at);
    }
    return names;
  }
  uint32_t Held(uint64_t item) const { return static_cast<uint32_t>(handle_->values[item - 1]); }
  uint32_t Current(uint64_t item) const {
    return GetItemValue(handle_->context, static_cast<ItemNumber>(item));
  }

  ExcHandle* handle_ = nullptr;
};

// Values of the command table that this model's description does not have:
// the table serves the whole printer family, and these sizes, layouts,
// trays and media belong to models with other paper paths or firmware. A
// caller may still send a size or a layout (the engine holds what it is
// given), but the model's own settings never take them; a tray the model
// does not have is turned back by the rules (kRuleEffects).
const std::set<std::pair<std::string, std::string>> kNotThisModel = {
    // Sizes of the family's larger and Asian models.
    {"APLPAGESIZE", "A6"}, {"APLPAGESIZE", "JISB4"}, {"APLPAGESIZE", "HALFLETTER"}, {"APLPAGESIZE", "LEDGER"},
    {"APLPAGESIZE", "FGL"}, {"APLPAGESIZE", "FOLIO"}, {"APLPAGESIZE", "FOOLSCAP"}, {"APLPAGESIZE", "MONARCH"},
    {"APLPAGESIZE", "DL"}, {"APLPAGESIZE", "C6"}, {"APLPAGESIZE", "C5"}, {"APLPAGESIZE", "K16"},
    // A fourth tray needs the three-tray feed unit this model does not take.
    {"TRAY", "TRAY4"},
    // The large-capacity tray is the colour model's.
    {"TRAY", "LCT"},
    // So are the finisher's own upper, shift and lower trays.
    {"OUTBIN", "FINISHERUPPER"}, {"OUTBIN", "FINISHERSHIFT"}, {"OUTBIN", "FINISHERLOWER"},
};

// The code under which the model describes a value the table names with
// another code; the model sends it under the table's name.
struct OtherCode {
  const char* key;
  const char* name;
  uint32_t code;
};
// (None on this model: its one output tray, UPPER, is its code 0 in the
// table as well.)
const std::vector<OtherCode> kOtherCodes = {};

// Every value of every enumerated key that the rules may set on this model
// is a value of the item's description node, and where the description
// sends the item under the same key, it sends the value under the table's
// name: what the constraint API negotiates is what a print sends.
TEST_F(PjlTableTest, TheDescriptionKnowsEveryValueOfTheTableByItsName) {
  ASSERT_NE(Open(true), nullptr);
  DriverContext* context = handle_->context;
  const ValueListTable* table = GetItemValueListTable();
  int checked = 0;
  for (uint32_t r = 0; r < table->count; ++r) {
    const CommandDefinition& row = table->rows[r];
    if ((row.usage & kUsageCommand) == 0 || row.values == nullptr || row.item == 0 || row.item >= kBookletItem) continue;
    const auto item = static_cast<ItemNumber>(row.item);
    const ItemNode* node = GetItemNode(item, context);
    if (node == nullptr) continue;  // a setting the description leaves to the driver
    const ItemNode* sent = FindRuleNodeByKey(context, row.item, row.variant);
    const OptionCommand* command = sent != nullptr ? LinkTarget<OptionCommand>(sent->option_command) : nullptr;
    const char* prefix = command != nullptr ? LinkTarget<char>(command->first_text) : nullptr;
    const bool same_key = prefix != nullptr && "@PJL SET " + std::string(row.key) + " = " == prefix;
    for (uint64_t o = 0; o < row.values->count; ++o) {
      const CommandOption& option = row.values->entries[o];
      if (!Listed(option) || (option.flags & kOptionOff) != 0) continue;
      SCOPED_TRACE(std::string(row.key) + " = " + option.name);
      ++checked;
      const auto value = static_cast<uint32_t>(option.value);
      const bool known = IsItemValueAllowedById(FindItem(context, item), item, value, context) != kValueNotAllowed;
      if (kNotThisModel.count({row.key, option.name}) != 0) {
        EXPECT_FALSE(known) << "described now: drop it from the list";
        continue;
      }
      EXPECT_TRUE(known) << "value " << value << " is not in the description";
      if (!known || !same_key) continue;
      const uint32_t saved = GetItemValue(context, item);
      SetItemValue(context, item, value);
      char name[272] = {};
      FormatNodeValue(context, kValueKindEnum, row.item, sent, GetItemValueMapped(context, item), name, sizeof name);
      SetItemValue(context, item, saved);
      EXPECT_STREQ(name, option.name) << "the description sends another name";
    }
  }
  EXPECT_GT(checked, 60);

  for (const OtherCode& other : kOtherCodes) {
    SCOPED_TRACE(std::string(other.key) + " = " + other.name);
    const CommandDefinition* row = Row(other.key);
    ASSERT_NE(row, nullptr);
    const auto item = static_cast<ItemNumber>(row->item);
    const ItemNode* sent = FindRuleNodeByKey(context, row->item, row->variant);
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(IsItemValueAllowedById(FindItem(context, item), item, other.code, context), kValueAllowed);
    SetItemValue(context, item, other.code);
    char name[272] = {};
    FormatNodeValue(context, kValueKindEnum, row->item, sent, GetItemValueMapped(context, item), name, sizeof name);
    EXPECT_STREQ(name, other.name);
  }
}

// The items whose description sends a key of the table under another
// item: the printer is told that key twice, in two vocabularies.
const std::set<std::pair<std::string, uint32_t>> kKeysSentByOtherItems = {
    // The job sends the duplex type as DUPLEX (SHORTEDGE, LONGEDGE, OFF);
    // the table negotiates the duplex switch (ON, OFF) under that key and
    // the type as BINDING.
    {"DUPLEX", items::tdmDuplexType},
    // The job sends the document paper as PAPER; the table's PAPER is the
    // fit-to paper (which the job sends as FITTOPAPER), the document paper
    // APLPAGESIZE.
    {"PAPER", items::dmPaperSize},
    // A one-sided job sends its horizontal shift as MARGINODD, the margin of
    // its front pages; a two-sided job sends the binding margins instead,
    // so one job never sends the key twice.
    {"MARGINODD", items::tdmShiftMarginX},
};

// A key of the table that the description sends is sent for the row's own
// item.
TEST_F(PjlTableTest, TheDescriptionSendsTheTablesKeysForTheirOwnItems) {
  ASSERT_NE(Open(true), nullptr);
  DriverContext* context = handle_->context;
  const ValueListTable* table = GetItemValueListTable();
  std::set<std::pair<std::string, uint32_t>> shared;
  int walked = 0;
  for (const ItemNode* node = LinkTarget<ItemNode>(context->description->node_list); node != nullptr && walked < 10000;
       node = LinkTarget<ItemNode>(node->next), ++walked) {
    const OptionCommand* command = LinkTarget<OptionCommand>(node->option_command);
    const char* prefix = command != nullptr ? LinkTarget<char>(command->first_text) : nullptr;
    if (prefix == nullptr) continue;
    for (uint32_t r = 0; r < table->count; ++r) {
      const CommandDefinition& row = table->rows[r];
      if ("@PJL SET " + std::string(row.key) + " = " != prefix) continue;
      const auto item = static_cast<uint16_t>(node->item);
      if (item != row.item) shared.insert({row.key, item});
    }
  }
  EXPECT_EQ(shared, kKeysSentByOtherItems);
}

// What the description's rules do to an applied value beyond taking it.
struct RuleEffect {
  const char* key;
  const char* value;
  int unit;  // 1 with the duplex unit, 0 without, -1 either
  bool turned_back;                 // the key's own value is refused
  std::vector<std::string> change;  // the change text's pairs
  uint64_t item;                    // an item the rules reset (0 none)
  uint32_t item_value;
  bool dropped;                     // the base loses the key's line
};

const RuleEffect kRuleEffects[] = {
    // The printer sorts in its hard disk or at least 256 MB of memory; with
    // neither the sort goes back off, its switch with it.
    {"COLLATE", "SORT", -1, true, {"COLLATE = OFF"}, 0, 0, false},
    // Without the unit the duplex switch goes back off.
    {"DUPLEX", "ON", 0, true, {"DUPLEX = OFF"}, 0, 0, false},
    // Without the unit the duplex type goes back to none, which no binding
    // composes: the base loses its binding line.
    {"BINDING", "LEFT", 0, false, {}, items::tdmDuplexType, 0, true},
    {"BINDING", "RIGHT", 0, false, {}, items::tdmDuplexType, 0, true},
    {"BINDING", "TOP", 0, false, {}, items::tdmDuplexType, 0, true},
    // An envelope is fed from the bypass tray on envelope media.
    {"APLPAGESIZE", "COM10", -1, false, {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}, 0, 0, false},
    {"MEDIATYPE", "ENVELOPE", -1, false, {"TRAY = MULTI"}, 0, 0, false},
    // Pages fitted to an envelope are printed on envelopes from the bypass
    // tray, as an envelope paper is.
    {"PAPER", "COM10", -1, false, {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}, 0, 0, false},
    {"PAPER", "MONARCH", -1, false, {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}, 0, 0, false},
    {"PAPER", "DL", -1, false, {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}, 0, 0, false},
    {"PAPER", "C6", -1, false, {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}, 0, 0, false},
    {"PAPER", "C5", -1, false, {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"}, 0, 0, false},
    // Frames around the pages of an N-up sheet need N-up, which the base
    // leaves off.
    {"NUPENCLOSURE", "CHAINSTITCH", -1, true, {"NUPENCLOSURE = OFF"}, 0, 0, false},
    // The printer has neither the paper feed unit nor a fourth tray: a tray
    // it does not have goes back to automatic selection.
    {"TRAY", "TRAY2", -1, true, {"TRAY = ALL"}, 0, 0, false},
    {"TRAY", "TRAY3", -1, true, {"TRAY = ALL"}, 0, 0, false},
    {"TRAY", "TRAY4", -1, true, {"TRAY = ALL"}, 0, 0, false},
    // The finisher's own upper, shift and lower trays are the colour
    // model's: this model neither lists nor takes them.
    {"OUTBIN", "FINISHERUPPER", -1, true, {"OUTBIN = UPPER"}, 0, 0, false},
    {"OUTBIN", "FINISHERSHIFT", -1, true, {"OUTBIN = UPPER"}, 0, 0, false},
    {"OUTBIN", "FINISHERLOWER", -1, true, {"OUTBIN = UPPER"}, 0, 0, false},
};

// Keys whose values the settings do not keep as sent, for reasons outside
// the model's data: the print resolution follows the public print quality
// each time the settings are recomputed (only SRCRESOLUTIONW sets it), the
// colour choice follows the colour mode.
const std::set<std::string> kNotKeptAsSent = {"DSTRESOLUTIONH", "DSTRESOLUTIONW", "SRCRESOLUTIONH", "COLORSELECT"};

// Values of the family's table this printer does not offer: papers its
// description lacks, and the custom media while none is defined. An update
// to one is turned back to the base's value.
const std::set<std::pair<std::string, std::string>> kNotOffered = {
    {"APLPAGESIZE", "A6"},      {"APLPAGESIZE", "JISB4"},   {"APLPAGESIZE", "HALFLETTER"}, {"APLPAGESIZE", "LEDGER"},
    {"APLPAGESIZE", "FGL"},     {"APLPAGESIZE", "FOLIO"},   {"APLPAGESIZE", "FOOLSCAP"},   {"APLPAGESIZE", "MONARCH"},
    {"APLPAGESIZE", "DL"},      {"APLPAGESIZE", "C6"},      {"APLPAGESIZE", "C5"},         {"APLPAGESIZE", "K16"},
    {"MEDIATYPE", "CUSTOM1"},   {"MEDIATYPE", "CUSTOM2"},   {"MEDIATYPE", "CUSTOM3"},      {"MEDIATYPE", "CUSTOM4"},
    {"MEDIATYPE", "CUSTOM5"},   {"MEDIATYPE", "CUSTOM6"},   {"MEDIATYPE", "CUSTOM7"},      {"MEDIATYPE", "CUSTOM8"},
};

const RuleEffect* EffectOf(const std::string& key, const std::string& value, bool unit) {
  for (const RuleEffect& effect : kRuleEffects) {
    if (key == effect.key && value == effect.value && (effect.unit < 0 || effect.unit == (unit ? 1 : 0))) {
      return &effect;
    }
  }
  return nullptr;
}

// Every enumerated key with every value, on the printer with and without
// its duplex unit: the value is taken (the handle and the context hold it,
// its line is not in the change text) unless a rule of the description
// turns it back or brings other settings along, which the change text then
// says.
TEST_F(PjlTableTest, EveryKeyAndValueWithAndWithoutTheDuplexUnit) {
  const ValueListTable* table = GetItemValueListTable();
  int runs = 0;
  for (const bool unit : {true, false}) {
    for (uint32_t r = 0; r < table->count; ++r) {
      const CommandDefinition& row = table->rows[r];
      if ((row.usage & kUsageCommand) == 0 || row.values == nullptr || row.item == 0) continue;
      const std::string key = row.key;
      if (kNotKeptAsSent.count(key) != 0) continue;
      for (uint64_t o = 0; o < row.values->count; ++o) {
        const CommandOption& option = row.values->entries[o];
        if (!Listed(option)) continue;
        const std::string name = option.name;
        SCOPED_TRACE(key + " = " + name + (unit ? " with the duplex unit" : " without the duplex unit"));
        ASSERT_NE(Open(unit), nullptr);
        // The base holds the key at another value, so that a refusal shows
        // (a key of one value at that value).
        std::string base = kBase;
        if (ValueOf(base, key).empty()) {
          std::string held = name;
          for (uint64_t b = 0; b < row.values->count; ++b) {
            const CommandOption& other = row.values->entries[b];
            if (Listed(other) && name != other.name) {
              held = other.name;
              break;
            }
          }
          base += Line(key, held);
        }
        Base(base);
        const auto [answer, change] = Update(Line(key, name));
        ++runs;
        if (kNotOffered.count({key, name}) != 0) {
          EXPECT_EQ(answer, 1);
          EXPECT_EQ(Pairs(change), std::vector<std::string>{key + " = " + ValueOf(base, key)});
          EXPECT_EQ(ValueOf(StoredBase(), key), ValueOf(base, key));
          continue;
        }
        const RuleEffect* effect = EffectOf(key, name, unit);
        if (effect != nullptr && effect->turned_back) {
          EXPECT_EQ(answer, 1);
          EXPECT_EQ(Pairs(change), effect->change);
          continue;
        }
        const std::vector<std::string> expected = effect != nullptr ? effect->change : std::vector<std::string>{};
        EXPECT_EQ(answer, expected.empty() ? 0 : 1) << change;
        EXPECT_EQ(Pairs(change), expected);
        EXPECT_EQ(ValueOf(StoredBase(), key), effect != nullptr && effect->dropped ? "" : name);
        if (effect != nullptr && effect->item != 0) {
          EXPECT_EQ(Current(effect->item), effect->item_value);
        } else if ((option.flags & kOptionOff) == 0) {
          EXPECT_EQ(Held(row.item), option.value);
          if (row.item < kBookletItem) {
            EXPECT_EQ(Current(row.item), option.value);
          }
        }
        for (const ConditionTerm* term = option.assignments; term != nullptr; term = term->next) {
          EXPECT_EQ(Current(term->item), term->value) << "item " << term->item;
        }
      }
    }
  }
  EXPECT_GT(runs, 200);
}

// Number keys: the description's range is the one offered, a value inside
// it comes back unchanged (also at each resolution a binding margin is
// turned into dots at), and one past the maximum is held at the maximum.
TEST_F(PjlTableTest, NumberKeysKeepTheirValuesWithinTheDescriptionsRange) {
  struct Case {
    const char* key;
    const char* resolution;  // the print resolution the base sets, or null
    std::vector<std::string> range;  // minimum, maximum, step
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {"COPIES", nullptr, {"1", "999", "1"}, {"1", "2", "10", "999"}},
      {"PAPERSCALEH", nullptr, {"25", "400", "1"}, {"25", "100", "400"}},
      {"PAPERSCALEW", nullptr, {"25", "400", "1"}, {"25", "100", "400"}},
      // 50 mm in dots of the print resolution.
      {"MARGINODD", "600", {"0", "1181", "1"}, {"1", "9", "10", "11", "236", "1181"}},
      {"MARGINEVEN", "600", {"0", "1181", "1"}, {"1", "10", "1181"}},
      {"MARGINODD", "1200", {"0", "2362", "1"}, {"1", "10", "11", "2362"}},
      {"MARGINEVEN", "1200", {"0", "2362", "1"}, {"10", "2362"}},
  };
  for (const bool unit : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.key) + (c.resolution != nullptr ? std::string(" at ") + c.resolution : "") +
                   (unit ? " with the duplex unit" : " without"));
      ASSERT_NE(Row(c.key), nullptr);
      ASSERT_NE(Open(unit), nullptr);
      std::string base = kBase + Line(c.key, c.range[0] == "0" ? "1" : c.range[0]);
      if (c.resolution != nullptr) base += Line("SRCRESOLUTIONW", c.resolution);
      Base(base);
      EXPECT_EQ(Values(c.key), c.range);
      for (const char* value : c.kept) {
        SCOPED_TRACE(value);
        // Twice: a value read back and sent again stays what it was.
        for (int round = 0; round < 2; ++round) {
          const auto [answer, change] = Update(Line(c.key, value));
          EXPECT_EQ(answer, 0) << change;
          EXPECT_EQ(ValueOf(StoredBase(), c.key), value);
        }
      }
      const std::string past = std::to_string(std::stoul(c.range[1]) + 1);
      const auto [answer, change] = Update(Line(c.key, past));
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(Pairs(change), std::vector<std::string>{std::string(c.key) + " = " + c.range[1]});
    }
  }
}

// How the model answers each key of the table.
enum class KeyAnswer {
  kRules,      // the setting's node and rules of its own
  kRange,      // the setting's numeric node: its range holds what is sent
  kReported,   // a value the printer reports: its node names what it may hold
  kNoSetting,  // no setting of the description: the force-feed names, and the
               // booklet kind the handle keeps and turns into a duplex type
  kColourRules,  // a setting of a unit only the colour model describes (the
                 // folding unit's fold), with its rules there
};
struct KeyRow {
  const char* key;
  KeyAnswer answer;
};
// The 45 keys in table order.
const KeyRow kKeyAnswers[] = {
    {"COLLATE", KeyAnswer::kRules},
    {"OUTBIN", KeyAnswer::kRules},
    {"TRAY", KeyAnswer::kRules},
    {"DUPLEX", KeyAnswer::kRules},
    {"MEMORYSIZE", KeyAnswer::kReported},
    {"USERCODE", KeyAnswer::kReported},
    {"TRAYPAPER1", KeyAnswer::kReported},
    // The feed unit's trays have settings only while the unit is installed.
    {"TRAYPAPER2", KeyAnswer::kRules},
    {"TRAYPAPER3", KeyAnswer::kRules},
    // A fourth tray does not exist on this model: its settings are excluded.
    {"TRAYPAPER4", KeyAnswer::kRules},
    {"MANUALPAPER", KeyAnswer::kReported},
    {"TRAYPAPERORIENT1", KeyAnswer::kReported},
    {"TRAYPAPERORIENT2", KeyAnswer::kRules},
    {"TRAYPAPERORIENT3", KeyAnswer::kRules},
    {"TRAYPAPERORIENT4", KeyAnswer::kRules},
    {"MANUALPAPERORIENT", KeyAnswer::kReported},
    {"TRAYPAPERMEDIA1", KeyAnswer::kReported},
    {"TRAYPAPERMEDIA2", KeyAnswer::kRules},
    {"TRAYPAPERMEDIA3", KeyAnswer::kRules},
    {"TRAYPAPERMEDIA4", KeyAnswer::kRules},
    {"MANUALPAPERMEDIA", KeyAnswer::kReported},
    {"APLPAGESIZE", KeyAnswer::kRules},
    // The orientation's node is read by the rules of the settings that
    // follow it (the N-up layouts, the margin records).
    {"APLPAGELAYOUT", KeyAnswer::kReported},
    {"PAPER", KeyAnswer::kRules},
    {"COPIES", KeyAnswer::kRules},
    {"SCALETYPE", KeyAnswer::kRules},
    {"PAPERSCALEH", KeyAnswer::kRange},
    {"PAPERSCALEW", KeyAnswer::kRange},
    {"BINDING", KeyAnswer::kRules},
    {"MARGINODD", KeyAnswer::kRange},
    {"MARGINEVEN", KeyAnswer::kRange},
    {"NUP", KeyAnswer::kRules},
    {"NUPENCLOSURE", KeyAnswer::kRules},
    {"MEDIATYPE", KeyAnswer::kRules},
    {"DSTRESOLUTIONH", KeyAnswer::kRules},
    {"DSTRESOLUTIONW", KeyAnswer::kRules},
    {"SRCRESOLUTIONH", KeyAnswer::kRules},
    {"SRCRESOLUTIONW", KeyAnswer::kRules},
    {"COLORSELECT", KeyAnswer::kRules},
    {"SIMPLEXBINDING", KeyAnswer::kRules},
    // The finisher's stapler and punch: offered while it is installed, and
    // the paper decides whether a staple stays.
    {"STAPLE", KeyAnswer::kRules},
    {"PUNCH", KeyAnswer::kRules},
    // The folding unit's fold: offered while it is installed, on the papers
    // it takes.
    {"FOLD", KeyAnswer::kColourRules},
    {"FORCEFEED", KeyAnswer::kNoSetting},
    {"BOOKLET", KeyAnswer::kNoSetting},
};

// Every key of the table has its setting's node in the description, with
// the rules, range or reported values that answer it.
TEST_F(PjlTableTest, EveryKeysSettingIsDescribedWithWhatAnswersIt) {
  ASSERT_NE(Open(true), nullptr);
  DriverContext* context = handle_->context;
  const ValueListTable* table = GetItemValueListTable();
  ASSERT_EQ(table->count, std::size(kKeyAnswers));
  for (uint32_t r = 0; r < table->count; ++r) {
    const CommandDefinition& row = table->rows[r];
    const KeyRow& expected = kKeyAnswers[r];
    SCOPED_TRACE(row.key);
    ASSERT_STREQ(row.key, expected.key);
    if (expected.answer == KeyAnswer::kNoSetting) {
      EXPECT_TRUE(row.item == 0 || row.item == kBookletItem) << row.item;
      continue;
    }
    const auto item = static_cast<ItemNumber>(row.item);
    const ItemNode* node = GetItemNode(item, context);
    if (expected.answer == KeyAnswer::kColourRules) {
      // The office model has no such unit (the colour fixture below checks
      // the colour model's rules).
      EXPECT_EQ(node, nullptr) << "item " << row.item;
      continue;
    }
    ASSERT_NE(node, nullptr) << "item " << row.item << " has no node";
    switch (expected.answer) {
      case KeyAnswer::kRules:
        EXPECT_NE(node->exclusive_rule.get(), 0u) << "item " << row.item << " has no rules";
        break;
      case KeyAnswer::kRange:
        EXPECT_EQ(UiTypeOf(node->type_word.get()), kUiNumeric);
        break;
      default:
        break;
    }
  }
}

// Keys the rules answer through the settings they depend on: the value
// sent is turned back or brings other settings along (the change text
// says so), or a setting that follows it changes with it.
TEST_F(PjlTableTest, KeysThatDependOnOtherSettingsAreAnsweredByTheRules) {
  struct Case {
    const char* what;
    bool unit;
    bool finisher;
    std::string base;                 // lines added to kBase
    std::string line;                 // the update
    std::vector<std::string> change;  // the change text's pairs
    uint64_t item;                    // a setting the rules leave at...
    uint32_t value;                   // ...this value
  };
  const Case cases[] = {
      {"N-up frames without N-up", true, true, Line("NUP", "OFF") + Line("NUPENCLOSURE", "OFF"),
       Line("NUPENCLOSURE", "CHAINSTITCH"), {"NUPENCLOSURE = OFF"}, items::tdmNUPLine, 0},
      {"N-up frames with N-up", true, true, Line("NUP", "2IN1P1") + Line("NUPENCLOSURE", "OFF"),
       Line("NUPENCLOSURE", "CHAINSTITCH"), {}, items::tdmNUPLine, 1},
      {"collation off takes the printer's sort type along", true, true, Line("COLLATE", "SORT"), Line("COLLATE", "OFF"),
       {}, items::tdmSortType, 0},
      {"a one-sided binding edge while printing on both sides", true, true,
       Line("DUPLEX", "ON") + Line("SIMPLEXBINDING", "TOP"), Line("SIMPLEXBINDING", "LEFT"), {},
       items::tdmShiftDir, 0},
      {"a one-sided binding edge on one side", true, true, Line("SIMPLEXBINDING", "TOP"),
       Line("SIMPLEXBINDING", "LEFT"), {}, items::tdmShiftDir, 3},
      {"fitted to an envelope", false, true, "", Line("PAPER", "C5"), {"TRAY = MULTI", "MEDIATYPE = ENVELOPE"},
       items::tdmMediaType, 276},
      {"the vertical resolution follows the print quality", true, true, Line("SRCRESOLUTIONW", "1200"),
       Line("SRCRESOLUTIONW", "600"), {}, items::tdmDstResolutionH, 600},
      // The finisher's stapler, punch and tray: offered only while it is
      // installed, and the stapler takes no sheet smaller than A4.
      {"a staple without the finisher", true, false, Line("STAPLE", "OFF"), Line("STAPLE", "TOPLEFT"),
       {"STAPLE = OFF"}, items::tdmStapleType, 0},
      {"a staple on the finisher", true, true, Line("STAPLE", "OFF"), Line("STAPLE", "TOPLEFT"), {},
       items::tdmFuncSelectStaple, 1},
      {"a staple on a sheet the stapler cannot take", true, true,
       Line("APLPAGESIZE", "A5") + Line("PAPER", "A5") + Line("STAPLE", "OFF"), Line("STAPLE", "TOPLEFT"),
       {"STAPLE = OFF"}, items::tdmFuncSelectStaple, 0},
      {"holes without the finisher", true, false, Line("PUNCH", "OFF"), Line("PUNCH", "LEFT2"), {"PUNCH = OFF"},
       items::tdmFuncSelectPunch, 0},
      {"holes on the finisher", true, true, Line("PUNCH", "OFF"), Line("PUNCH", "TOP4"), {}, items::tdmPunchType, 18},
      {"the finisher's tray without the finisher", true, false, Line("OUTBIN", "UPPER"), Line("OUTBIN", "FINISHER"),
       {"OUTBIN = UPPER"}, items::tdmOutputTrayID, 0},
      {"the finisher's tray", true, true, Line("OUTBIN", "UPPER"), Line("OUTBIN", "FINISHER"), {},
       items::tdmOutputTrayID, 1},
      {"a small sheet goes to the upper tray", true, true,
       Line("APLPAGESIZE", "A5") + Line("PAPER", "A5") + Line("OUTBIN", "UPPER"), Line("OUTBIN", "FINISHER"),
       {"OUTBIN = UPPER"}, items::tdmOutputTrayID, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Open(c.unit, c.finisher), nullptr);
    Base(kBase + c.base);
    const auto [answer, change] = Update(c.line);
    EXPECT_EQ(answer, c.change.empty() ? 0 : 1) << change;
    EXPECT_EQ(Pairs(change), c.change);
    EXPECT_EQ(Current(c.item), c.value);
  }
}

// The same table on a printer of the colour model, whose folding unit folds.
class PjlColourTableTest : public PjlTableTest {
 protected:
  void SetUp() override {
    description_ = "TQDX7500C.TDD";
    PjlTableTest::SetUp();
  }
};

TEST_F(PjlColourTableTest, TheColourModelsUnitsAreDescribedWithTheirRules) {
  ASSERT_NE(Open(true), nullptr);
  for (const KeyRow& key : kKeyAnswers) {
    if (key.answer != KeyAnswer::kColourRules) continue;
    SCOPED_TRACE(key.key);
    const CommandDefinition* row = Row(key.key);
    ASSERT_NE(row, nullptr);
    const ItemNode* node = GetItemNode(static_cast<ItemNumber>(row->item), handle_->context);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->exclusive_rule.get(), 0u);
  }
}

// The folding unit as the printer data records it decides a fold: without
// it the fold goes back off; with it the fold stands and the folded sheets
// go to the finisher's tray.
TEST_F(PjlColourTableTest, AFoldFollowsTheFoldingUnitOfThePrinterData) {
  const struct {
    bool unit;
    std::vector<std::string> change;
    uint32_t fold_type;
    uint32_t tray;
  } cases[] = {
      {false, {"FOLD = OFF"}, 0, 0},
      {true, {"OUTBIN = FINISHER"}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit ? "with the folding unit" : "without the folding unit");
    SetPrinterDataNumber(printer_, u"FoldingUnit", c.unit ? 1 : 0, REG_BINARY);
    ASSERT_NE(Open(true), nullptr);
    Base(kBase + Line("FOLD", "OFF") + Line("OUTBIN", "UPPER"));
    const auto [answer, change] = Update(Line("FOLD", "HALF"));
    EXPECT_EQ(answer, 1) << change;
    EXPECT_EQ(Pairs(change), c.change);
    EXPECT_EQ(Current(items::tdmFoldType), c.fold_type);
    EXPECT_EQ(Current(items::tdmOutputTrayID), c.tray);
  }
}

// A base that asks for a staple on a sheet the stapler cannot take is
// taken without it: the change text says the staple is off, and so does the
// stored base.
TEST_F(PjlTableTest, ABaseStapleOnASmallSheetIsTurnedBack) {
  ASSERT_NE(Open(true), nullptr);
  const std::string base = kBase + Line("APLPAGESIZE", "A5") + Line("PAPER", "A5") + Line("STAPLE", "TOPLEFT");
  int32_t length = 0;
  EXPECT_EQ(SetExcCommandBase(handle_, base.c_str(), &length), 1);
  EXPECT_EQ(Pairs(Change()), std::vector<std::string>{"STAPLE = OFF"});
  EXPECT_EQ(ValueOf(StoredBase(), "STAPLE"), "OFF");
  EXPECT_EQ(Current(items::tdmFuncSelectStaple), 0u);

  // On A4 the same staple stands.
  ASSERT_NE(Open(true), nullptr);
  EXPECT_EQ(SetExcCommandBase(handle_, (kBase + Line("STAPLE", "TOPLEFT")).c_str(), &length), 0);
  EXPECT_EQ(ValueOf(StoredBase(), "STAPLE"), "TOPLEFT");
  EXPECT_EQ(Current(items::tdmStapleType), 1u);
}

}  // namespace
}  // namespace tqdx::test

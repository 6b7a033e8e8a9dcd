// The "@PJL SET" command-text engine: the parse of good and malformed
// lines, the lookups, number scaling, apply in direct and rule mode with
// the booklet mapping, compose, change and merge of texts, the value lists
// (untested, tested, force feed, number ranges), the installed-option
// values, the watermark lines and the growable text buffer.
#include "code64/exclude/pjl/pjl_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/exclude/exc/exc_handle.h"
#include "item_numbers.h"
#include "platform/kernel/kernel.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Pjl Engine Office";

std::string Line(const std::string& key, const std::string& value) {
  return "@PJL SET " + key + " = " + value + " \r\n";
}

// A multi-string as its names.
std::vector<std::string> Names(const char* data, int32_t length) {
  std::vector<std::string> names;
  for (int32_t at = 0; at < length && data[at] != '\0';) {
    names.emplace_back(data + at);
    at += static_cast<int32_t>(names.back().size()) + 1;
  }
  return names;
}

// ---------------------------------------------------------------- parse (no printer)

TEST(PjlParseTest, LinesGoodAndMalformed) {
  const std::string long_token(271, 'K');
  struct Case {
    const char* name;
    std::string text;
    int32_t consumed;  // -1 malformed, 0 end of text, else the whole text
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"the written form", "@PJL SET TRAY = TRAY1 \r\n", -2, "TRAY", "TRAY1"},
      {"no blank before the line end", "@PJL SET TRAY = TRAY1\r\n", -2, "TRAY", "TRAY1"},
      {"blanks and tabs between every part", "  \t@PJL \t SET\t  TRAY \t=\t TRAY1 \t \r\n", -2, "TRAY", "TRAY1"},
      {"no blank between introducer and command", "@PJLSET TRAY = TRAY1\r\n", -2, "TRAY", "TRAY1"},
      {"a quoted value without blanks", "@PJL SET USERCODE = \"AB12\"\r\n", -2, "USERCODE", "\"AB12\""},
      {"tokens of 271 bytes", "@PJL SET " + long_token + " = " + long_token + "\r\n", -2, long_token.c_str(),
       long_token.c_str()},
      {"the key swallows the equals sign", "@PJL SET TRAY= TRAY1\r\n", -1, "", ""},
      {"key and value in one token", "@PJL SET TRAY=TRAY1\r\n", -1, "", ""},
      {"introducer in lower case", "@pjl SET TRAY = TRAY1\r\n", -1, "", ""},
      {"command in lower case", "@PJL set TRAY = TRAY1\r\n", -1, "", ""},
      {"another command", "@PJL JOB NAME = X\r\n", -1, "", ""},
      {"LF alone ends the line", "@PJL SET TRAY = TRAY1\n", -1, "", ""},
      {"CR alone ends the line", "@PJL SET TRAY = TRAY1\r", -1, "", ""},
      {"no value", "@PJL SET TRAY = \r\n", -1, "", ""},
      {"a value with a blank", "@PJL SET OWNER = \"A B\"\r\n", -1, "", ""},
      {"a key of 272 bytes", "@PJL SET " + long_token + "K = 1\r\n", -1, "", ""},
      {"a value of 272 bytes", "@PJL SET K = " + long_token + "V\r\n", -1, "", ""},
      {"text ending without a line end", "@PJL SET TRAY = TRAY1", -1, "", ""},
      {"empty text", "", 0, "", ""},
      {"blanks only", " \t  ", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char key[kPjlTokenBuffer];
    char value[kPjlTokenBuffer];
    const int32_t expected = c.consumed == -2 ? static_cast<int32_t>(c.text.size()) : c.consumed;
    EXPECT_EQ(ParsePjlSetLine(c.text.c_str(), key, value), expected);
    if (expected > 0) {
      EXPECT_STREQ(key, c.key);
      EXPECT_STREQ(value, c.value);
    }
  }
  char key[kPjlTokenBuffer];
  EXPECT_EQ(ParsePjlSetLine(nullptr, key, nullptr), 0);
}

// The scan every parse uses says why a line is malformed; the constraint
// API's client prints that reason for a refused text.
TEST(PjlParseTest, AMalformedLineSaysWhy) {
  struct Case {
    const char* what;
    std::string text;
    PjlLineFault fault;
  };
  const Case cases[] = {
      {"well-formed", "@PJL SET TRAY = ALL\r\n", PjlLineFault::kNone},
      {"only blanks left", "  \t", PjlLineFault::kNone},
      {"lower-case introducer", "@pjl SET TRAY = ALL\r\n", PjlLineFault::kNoIntroducer},
      {"a blank line", "\r\n", PjlLineFault::kNoIntroducer},
      {"another command", "@PJL JOB\r\n", PjlLineFault::kNoCommand},
      {"no key", "@PJL SET \r\n", PjlLineFault::kNoKey},
      {"a key too long", "@PJL SET " + std::string(272, 'K') + " = 1\r\n", PjlLineFault::kKeyTooLong},
      {"the key swallows the equals sign", "@PJL SET TRAY= ALL\r\n", PjlLineFault::kNoEquals},
      {"no value", "@PJL SET TRAY = \r\n", PjlLineFault::kNoValue},
      {"a value too long", "@PJL SET TRAY = " + std::string(272, 'V') + "\r\n", PjlLineFault::kValueTooLong},
      {"a quoted value with a blank", "@PJL SET USERCODE = \"A B\"\r\n", PjlLineFault::kTextAfterValue},
      {"LF alone", "@PJL SET TRAY = ALL\n", PjlLineFault::kBareLineEnd},
      {"CR alone", "@PJL SET TRAY = ALL\r@PJL SET NUP = OFF\r\n", PjlLineFault::kBareLineEnd},
      {"the text ends first", "@PJL SET TRAY = ALL ", PjlLineFault::kNoLineEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PjlLineScan scan = ScanPjlSetLine(c.text.c_str());
    EXPECT_EQ(scan.fault, c.fault);
    EXPECT_EQ(scan.consumed < 0, c.fault != PjlLineFault::kNone);
    EXPECT_EQ(ParsePjlSetLine(c.text.c_str(), nullptr, nullptr), scan.consumed);
    EXPECT_NE(std::string(PjlLineFaultText(c.fault)), "");
  }
}

TEST(PjlParseTest, LookupsWalkToTheFirstMalformedLine) {
  const std::string text = Line("TRAY", "TRAY1") + Line("DUPLEX", "ON") + Line("TRAY", "TRAY2") + "@PJL JOB\r\n" +
                           Line("NUP", "OFF");
  struct Case {
    const char* key;
    const char* value;
  };
  // A key twice: the first line counts; nothing after a malformed line.
  for (const Case& c : {Case{"TRAY", "TRAY1"}, Case{"DUPLEX", "ON"}, Case{"NUP", ""}, Case{"COLLATE", ""},
                        Case{"tray", ""}}) {
    char value[kPjlTokenBuffer] = "junk";
    FindPjlKeyValue(text.c_str(), c.key, value);
    EXPECT_STREQ(value, c.value) << c.key;
  }
  char value[kPjlTokenBuffer] = "junk";
  FindPjlKeyValue(nullptr, "TRAY", value);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(HasPjlKeyValue(text.c_str(), "DUPLEX", "ON"), 1);
  EXPECT_EQ(HasPjlKeyValue(text.c_str(), "DUPLEX", "OFF"), 0);
  EXPECT_EQ(IsWellFormedCommandText(text.c_str()), 0);
  EXPECT_EQ(IsWellFormedCommandText((Line("TRAY", "TRAY1") + "  ").c_str()), 1);
}

TEST(PjlParseTest, DefinitionTableAndLookups) {
  const CommandDefinitionTable* table = GetItemValueListTable();
  ASSERT_EQ(table->count, 45u);
  struct Case {
    const char* key;
    uint64_t mask;
    uint64_t item;  // 0: not found
  };
  const Case cases[] = {
      {"COLLATE", kUsageCommand, items::tdmSortType},
      {"COLLATE", kUsagePrinterOption, items::tdmSortType},
      {"MEMORYSIZE", kUsageCommand, items::tdmPrinterMemory},  // listed, never held
      {"MEMORYSIZE", kUsagePrinterValue, items::tdmPrinterMemory},
      {"BOOKLET", kUsageCommand, kBookletItem},
      {"COPIES", kUsageCommand, items::dmCopies},
      {"FOLD", kUsageCommand, items::tdmFoldType},
      {"FOLD", kUsagePrinterOption, items::tdmFoldType},
      {"QTY", kUsageCommand, 0},
      {"collate", kUsageCommand, 0},
  };
  for (const Case& c : cases) {
    const CommandDefinition* row = FindCommandByKey(nullptr, c.key, c.mask);
    EXPECT_EQ(row != nullptr ? row->item : 0, c.item) << c.key << " " << c.mask;
  }
  const CommandDefinition* force = FindCommandByKey(nullptr, "FORCEFEED", kUsageCommand);
  ASSERT_NE(force, nullptr);
  EXPECT_EQ(force->item, 0u);
  EXPECT_EQ(FindCommandByItem(0, kUsageCommand), nullptr);  // the force-feed row is never found by item
  EXPECT_EQ(FindCommandByItem(items::tdmFuncSelectSort, kUsageCommand), nullptr);
  ASSERT_NE(FindCommandByItem(items::tdmDuplexType, kUsageCommand), nullptr);
  EXPECT_STREQ(FindCommandByItem(items::tdmDuplexType, kUsageCommand)->key, "BINDING");
  EXPECT_EQ(FindCommandByItem(items::tdmTray1Paper, kUsageCommand), nullptr);  // usage 4 only

  // Shared lists: the four trays' media rows use three lists.
  EXPECT_EQ(FindCommandByKey(nullptr, "TRAYPAPERMEDIA2", 4)->values,
            FindCommandByKey(nullptr, "TRAYPAPERMEDIA3", 4)->values);
  EXPECT_EQ(FindCommandByKey(nullptr, "MEDIATYPE", 1)->values,
            FindCommandByKey(nullptr, "MANUALPAPERMEDIA", 4)->values);

  EXPECT_EQ(GetRequiredItemTable().count, 4);
  ASSERT_EQ(GetComposeAliasTable().count, 1);
  EXPECT_EQ(GetComposeAliasTable().rows[0].item, items::tdmFuncSelectSort);
  const WatermarkCommandTable marks = GetWatermarkCommandTable();
  ASSERT_EQ(marks.count, 18);
  EXPECT_EQ(marks.rows[2].item, items::wdmWmPage);
  EXPECT_EQ(marks.rows[2].skip, 2u);
  EXPECT_EQ(marks.rows[5].kind, kValueKindLiteral);
}

// ---------------------------------------------------------------- text buffer

TEST(CommandTextBufferTest, GrowsInStepsAndKeepsItsText) {
  CommandTextBuffer buffer;
  ASSERT_FALSE(buffer.failed());
  EXPECT_EQ(buffer.capacity(), 4096);
  const std::string chunk(1000, 'x');
  std::string expected;
  for (int i = 0; i < 9; ++i) {
    const std::string piece = std::to_string(i) + chunk;
    ASSERT_TRUE(buffer.Append(piece.c_str()));
    expected += piece;
  }
  EXPECT_EQ(buffer.length(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(buffer.capacity() % 4096, 0);
  EXPECT_GE(buffer.capacity(), buffer.length() + 1);
  EXPECT_EQ(std::string(buffer.data()), expected);
  // A terminator counts in the length.
  ASSERT_TRUE(buffer.AppendTerminator());
  EXPECT_EQ(buffer.length(), static_cast<int32_t>(expected.size()) + 1);
  buffer.Truncate(3);
  EXPECT_EQ(std::string(buffer.data()), "0xx");
}

TEST(CommandTextBufferTest, AGrowthThatFailsKeepsTheTextAndMarksTheBuffer) {
  CommandTextBuffer buffer;
  const std::string full(4095, 'a');
  ASSERT_TRUE(buffer.Append(full.c_str()));
  standin::InjectAllocationFailure(0);
  EXPECT_FALSE(buffer.Append("b"));
  standin::InjectAllocationFailure(-1);
  EXPECT_TRUE(buffer.failed());
  EXPECT_EQ(std::string(buffer.data()), full);
  EXPECT_FALSE(buffer.Append("c"));  // a failed buffer stays failed

  CommandTextBuffer large;
  const std::string mebibyte(1024 * 1024, 'm');
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(large.Append(mebibyte.c_str()));
  EXPECT_FALSE(large.Append(mebibyte.c_str()));  // past 16 MiB
  EXPECT_TRUE(large.failed());
  EXPECT_EQ(large.length(), 15 * 1024 * 1024);
}

// ---------------------------------------------------------------- with a handle

class PjlEngineTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpApiPrinter(kPrinter);
    handle_ = OpenExcHandle(kPrinter);
    ASSERT_NE(handle_, nullptr);
    ctx_ = handle_->context;
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    standin::InjectAllocationFailure(-1);
    FreeExcHandle(handle_);
    ApiPrinterTest::TearDown();
  }

  const CommandDefinition* Row(const char* key) {
    const CommandDefinition* row = FindCommandByKey(handle_, key, 0x7);
    EXPECT_NE(row, nullptr) << key;
    return row;
  }
  void Apply(const char* key, const char* value, int mode) {
    ApplyCommandLine(handle_, Row(key), key, value, mode);
  }
  std::string Compose() {
    CommandTextBuffer buffer;
    EXPECT_EQ(ComposeAllCommands(&buffer, handle_), 0);
    return std::string(buffer.data());
  }
  void SetBase(const std::string& text) {
    ASSERT_TRUE(StoreExcBaseText(handle_, text.c_str(), static_cast<int32_t>(text.size() + 1)));
  }
  std::string Base() const { return handle_->base_length > 0 ? std::string(handle_->base_text) : std::string(); }
  std::string Change() const {
    return handle_->change_length > 0 ? std::string(handle_->change_text) : std::string();
  }
  // Applies every line of a base in direct mode, then rebuilds: what the
  // base export does once the text is known to be well-formed.
  int32_t ReadBase(const std::string& text) {
    SetBase(text);
    char key[kPjlTokenBuffer];
    char value[kPjlTokenBuffer];
    for (const char* p = text.c_str();;) {
      const int32_t consumed = ParsePjlSetLine(p, key, value);
      if (consumed <= 0) break;
      p += consumed;
      const CommandDefinition* row = FindCommandByKey(handle_, key, kUsageCommand | kUsagePrinterOption);
      if (row != nullptr) ApplyCommandLine(handle_, row, key, value, kApplyDirect);
    }
    return RebuildCommandBase(handle_, nullptr);
  }
  // One update line in rule mode, then the rebuild against it.
  int32_t Update(const std::string& line) {
    char key[kPjlTokenBuffer];
    char value[kPjlTokenBuffer];
    if (ParsePjlSetLine(line.c_str(), key, value) <= 0) return -1;
    const CommandDefinition* row = FindCommandByKey(handle_, key, kUsageCommand);
    if (row != nullptr && IsCommandApplicable(handle_, row)) ApplyCommandLine(handle_, row, key, value, kApplyRules);
    return RebuildCommandBase(handle_, line.c_str());
  }
  std::vector<uint8_t> Settings() const {
    return std::vector<uint8_t>(ctx_->devmode, ctx_->devmode + kPrivateDevmodeSize);
  }
  // The change state and event bits of every item, and the pending events.
  std::vector<uint64_t> Marks() const {
    std::vector<uint64_t> marks;
    for (int i = 0; i < ctx_->items->count; ++i) {
      marks.push_back(ctx_->items->rows[i].state);
      marks.push_back(ctx_->items->rows[i].events);
    }
    marks.push_back(static_cast<uint64_t>(ctx_->state->pending_events));
    return marks;
  }
  std::vector<int32_t> Slots() const {
    std::vector<int32_t> slots;
    for (ItemNumber id = 1; id <= kHandleItemCount; ++id) {
      slots.push_back(IsExcItemHeld(handle_, id) ? GetExcItemValue(handle_, id) : -1000000);
    }
    return slots;
  }
  std::vector<std::string> EnumList(const char* key, int tested) {
    CommandTextBuffer buffer;
    EXPECT_EQ(ListEnumValues(handle_, Row(key), tested, &buffer), 0);
    return Names(buffer.data(), buffer.length());
  }

  ExcHandle* handle_ = nullptr;
  DriverContext* ctx_ = nullptr;
};

TEST_F(PjlEngineTest, NumbersScaleBothWaysByTheNodesMultiplierAndDivisor) {
  // A node of the test's own: a numeric record with N, D and a range.
  NumericRecord numeric{};
  ItemNode node{};
  node.type_word = kUiNumeric;
  node.values = AddressLink(&numeric);
  numeric.minimum = 0;
  numeric.maximum = 100000;
  ItemDescriptor* scale = FindItem(ctx_, items::dmScale);
  ASSERT_NE(scale, nullptr);
  const uint64_t special = scale->special;
  SetItemValue(ctx_, items::tdmDstResolutionW, 600);
  struct Case {
    const char* name;
    uint16_t n, d;
    uint64_t special;
    uint32_t number, value;  // text number and item value of a round trip
  };
  const Case cases[] = {
      {"unscaled", 1, 1, 0, 250, 250},
      {"tenths to the printer", 10, 1, 0, 1000, 100},
      {"millimetres of 1/1200 inch", 254, 12000, 0, 10, 472},
      {"a zero number stays zero", 10, 1, 0, 0, 0},
      {"zero N: unscaled", 0, 1, 0, 77, 77},
      {"zero D: unscaled", 10, 0, 0, 77, 77},
      {"resolution scaled (600 dpi)", 1, 1, 2, 600, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    numeric.multiplier = c.n;
    numeric.divisor = c.d;
    scale->special = c.special;
    EXPECT_EQ(ScaleNumberToValue(ctx_, items::dmScale, &node, c.number), c.value);
    if (c.number != 0 && c.n != 0 && c.d != 0 && c.value != c.number) {
      // Back again: whole numbers survive when the scale divides evenly.
      const uint32_t back = ScaleValueToNumber(ctx_, items::dmScale, &node, c.value);
      EXPECT_NEAR(static_cast<double>(back), static_cast<double>(c.number), 1.0);
    }
  }
  // A non-zero number that scales to nothing is 1, both ways.
  numeric.multiplier = 100;
  numeric.divisor = 1;
  scale->special = 0;
  EXPECT_EQ(ScaleNumberToValue(ctx_, items::dmScale, &node, 5), 1u);
  numeric.multiplier = 1;
  numeric.divisor = 100;
  EXPECT_EQ(ScaleValueToNumber(ctx_, items::dmScale, &node, 5), 1u);
  // Resolution 0 with special code 2: unscaled.
  scale->special = 2;
  SetItemValue(ctx_, items::tdmDstResolutionW, 0);
  numeric.multiplier = 1;
  numeric.divisor = 1;
  EXPECT_EQ(ScaleNumberToValue(ctx_, items::dmScale, &node, 600), 600u);
  EXPECT_EQ(ScaleValueToNumber(ctx_, items::dmScale, &node, 600), 600u);
  scale->special = special;
  EXPECT_EQ(ScaleValueToNumber(ctx_, items::dmScale, nullptr, 5), 0u);  // no record
}

TEST_F(PjlEngineTest, NumberTextsAreDigitsOnlyAndClampedToTheRange) {
  const CommandDefinition* copies = Row("COPIES");
  const ItemNode* node = FindRuleNodeByKey(ctx_, copies->item, 0);
  ASSERT_NE(node, nullptr);
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  };
  const Case cases[] = {
      {"5", true, 5},
      {"999", true, 999},
      {"1000", true, 999},                      // clamped to the maximum
      {"0", true, 1},                           // clamped to the minimum
      {"99999999999999999999999", true, 999},  // saturates, then clamps
      {"-5", false, 0},
      {"+5", false, 0},
      {"5x", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(ParseNodeValue(ctx_, copies, node, c.text, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  char text[32];
  EXPECT_TRUE(FormatNodeValue(ctx_, kValueKindNumber, copies->item, node, 12, text, sizeof(text)));
  EXPECT_STREQ(text, "12");
  EXPECT_FALSE(FormatNodeValue(ctx_, kValueKindNumber, copies->item, node, 123456, text, 3));  // does not fit
}

TEST_F(PjlEngineTest, ApplyAndComposeTheSpecialRows) {
  struct Step {
    const char* key;
    const char* value;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<ItemNumber, int32_t>> held;  // held before
    std::vector<Step> steps;
    std::vector<std::pair<ItemNumber, int32_t>> expected;
    std::string line;  // expected in the composition
  };
  const Case cases[] = {
      {"COLLATE OFF sets only the sort switch and composes OFF again",
       {},
       {{"COLLATE", "OFF"}},
       {{items::tdmFuncSelectSort, 0}},
       Line("COLLATE", "OFF")},
      {"BINDING after booklet kind 1 takes the booklet base",
       {{kBookletItem, 1}, {items::tdmFuncSelectDuplex, 1}},
       {{"BINDING", "LEFT"}},
       {{items::tdmDuplexType, 19}},
       Line("BINDING", "LEFT")},
      {"BOOKLETF re-bases a right binding",
       {{items::tdmDuplexType, 2}, {items::tdmFuncSelectDuplex, 1}},
       {{"BOOKLET", "BOOKLETF"}},
       {{kBookletItem, 2}, {items::tdmDuplexType, 21}},
       Line("BOOKLET", "BOOKLETF")},
      {"a value no option has is ignored", {}, {{"TRAY", "TRAY9"}}, {}, ""},
      {"NUP sets its kind and switch", {}, {{"NUP", "4IN1P2"}},
       {{items::tdmNUPType, 37}, {items::tdmNUPPOSTKind, 2}, {items::tdmFuncSelectNup, 1}}, Line("NUP", "4IN1P2")},
  };
  // A duplex unit, so that the rules keep a binding.
  SetItemValue(ctx_, items::tdmSourceOptionTypeDuplex, 1);
  SetItemValue(ctx_, items::tdmInOptionSupportDuplex, 1);
  for (int mode : {kApplyDirect, kApplyRules}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
      ResetExcHandle(handle_, false);
      for (const auto& [item, value] : c.held) SetHandleItemValue(handle_, item, value, kApplyDirect);
      for (const Step& s : c.steps) Apply(s.key, s.value, mode);
      for (const auto& [item, value] : c.expected) {
        EXPECT_TRUE(IsExcItemHeld(handle_, item)) << item;
        EXPECT_EQ(GetExcItemValue(handle_, item), value) << item;
      }
      if (!c.line.empty()) {
        EXPECT_NE(Compose().find(c.line), std::string::npos) << Compose();
      }
    }
  }
  // The off option holds the sort type with the context's value.
  ResetExcHandle(handle_, false);
  Apply("COLLATE", "OFF", kApplyDirect);
  EXPECT_TRUE(IsExcItemHeld(handle_, items::tdmSortType));
  EXPECT_EQ(GetExcItemValue(handle_, items::tdmSortType), static_cast<int32_t>(GetItemValue(ctx_, items::tdmSortType)));
  // A force-feed line changes nothing.
  const std::vector<int32_t> before = Slots();
  Apply("FORCEFEED", "SEF", kApplyRules);
  EXPECT_EQ(Slots(), before);
}

TEST_F(PjlEngineTest, ComposeCoversHeldItemsOnceInItemOrder) {
  ResetExcHandle(handle_, false);
  EXPECT_EQ(Compose(), "");
  CommandTextBuffer empty;
  ASSERT_EQ(ComposeAllCommands(&empty, handle_), 0);
  EXPECT_EQ(empty.length(), 1);  // the counted terminator
  SetHandleItemValue(handle_, items::tdmOutPaperSize, 388, kApplyDirect);  // a custom-size alias
  SetHandleItemValue(handle_, items::dmCopies, 3, kApplyDirect);
  SetHandleItemValue(handle_, items::dmOrientation, 2, kApplyDirect);
  SetHandleItemValue(handle_, items::tdmFuncSelectSort, 1, kApplyDirect);  // composed through tdmSortType
  SetHandleItemValue(handle_, items::tdmSortType, 1, kApplyDirect);
  EXPECT_EQ(Compose(), Line("APLPAGELAYOUT", "LANDSCAPE") + "@PJL SET COPIES = 3 \r\n" +
                           Line("PAPER", "CUSTOM") + Line("COLLATE", "SORT"));
  // The sort switch off disagrees with SORT: the off option composes.
  SetHandleItemValue(handle_, items::tdmFuncSelectSort, 0, kApplyDirect);
  EXPECT_NE(Compose().find(Line("COLLATE", "OFF")), std::string::npos);
}

TEST_F(PjlEngineTest, DiffDecisions) {
  struct Case {
    const char* name;
    std::string base, composed;
    const char* applied;
    std::string change;
  };
  const std::string applied_on = Line("DUPLEX", "ON");
  const Case cases[] = {
      {"the base lacks the key", Line("TRAY", "ALL"), Line("DUPLEX", "OFF"), nullptr, ""},
      {"the rules changed a base line", Line("DUPLEX", "ON"), Line("DUPLEX", "OFF"), nullptr, Line("DUPLEX", "OFF")},
      {"the change is what was applied", Line("DUPLEX", "OFF"), Line("DUPLEX", "ON"), applied_on.c_str(), ""},
      {"the request was refused", Line("DUPLEX", "OFF"), Line("DUPLEX", "OFF"), applied_on.c_str(),
       Line("DUPLEX", "OFF")},
      {"unchanged and not asked", Line("DUPLEX", "OFF"), Line("DUPLEX", "OFF"), nullptr, ""},
      {"no base", "", Line("DUPLEX", "OFF"), applied_on.c_str(), ""},
      {"a malformed composed line ends the walk", Line("TRAY", "ALL") + Line("NUP", "OFF"),
       Line("TRAY", "TRAY1") + "junk\r\n" + Line("NUP", "2IN1P1"), nullptr, Line("TRAY", "TRAY1")},
  };
  for (const Case& c : cases) {
    CommandTextBuffer buffer;
    EXPECT_EQ(DiffCommandTexts(&buffer, c.base.c_str(), c.composed.c_str(), c.applied), 0);
    EXPECT_EQ(std::string(buffer.data()), c.change) << c.name;
  }
}

TEST_F(PjlEngineTest, MergeKeepsTheBaseOrderAndDropsWhatNoRowComposes) {
  const std::string base = Line("UNKNOWN", "1") + Line("TRAY", "ALL") + Line("MEMORYSIZE", "256") +
                           Line("DUPLEX", "ON") + Line("TRAY", "TRAY2") + Line("NUP", "OFF");
  const std::string composed = Line("NUP", "2IN1P1") + Line("TRAY", "TRAY1") + Line("COLLATE", "SORT");
  struct Case {
    const char* name;
    const char* applied;
    std::string merged;
  };
  const std::string applied = Line("DUPLEX", "OFF");
  const std::string copies = Line("COPIES", "2");
  const Case cases[] = {
      // Without applied text (a base being read) keys the composition lacks go.
      {"reading a base", nullptr, Line("TRAY", "TRAY1") + Line("NUP", "2IN1P1")},
      // With one, a command key keeps the applied value or its own.
      {"after an update", applied.c_str(), Line("TRAY", "TRAY1") + Line("DUPLEX", "OFF") + Line("NUP", "2IN1P1")},
      {"an update of another key", copies.c_str(),
       Line("TRAY", "TRAY1") + Line("DUPLEX", "ON") + Line("NUP", "2IN1P1")},
  };
  for (const Case& c : cases) {
    CommandTextBuffer buffer;
    EXPECT_EQ(MergeCommandTexts(&buffer, handle_, base.c_str(), composed.c_str(), c.applied), 0);
    EXPECT_EQ(std::string(buffer.data()), c.merged) << c.name;
  }
}

// A key repeated in a base was applied line by line, so its last line is
// the value the base asked for: the change compares against that one, and
// the merge writes the key once, at its first line.
TEST_F(PjlEngineTest, ARepeatedBaseKeyCountsWithItsLastLine) {
  const std::string base = Line("DUPLEX", "ON") + Line("TRAY", "ALL") + Line("DUPLEX", "OFF") + Line("JUNK", "1") +
                           Line("JUNK", "2") + Line("TRAY", "MULTI");
  const std::string composed = Line("TRAY", "MULTI") + Line("DUPLEX", "OFF");
  const std::string applied_copies = Line("COPIES", "3");
  const std::string applied_duplex = Line("DUPLEX", "ON");
  struct Case {
    const char* what;
    std::string composed;
    const char* applied;
    std::string change;
    std::string merged;
  };
  const Case cases[] = {
      {"reading the base: nothing the rules changed", composed, nullptr, "",
       Line("DUPLEX", "OFF") + Line("TRAY", "MULTI")},
      {"the rules changed the last value", Line("TRAY", "ALL") + Line("DUPLEX", "OFF"), nullptr, Line("TRAY", "ALL"),
       Line("DUPLEX", "OFF") + Line("TRAY", "ALL")},
      // A key the composition lacks keeps its last base value in an update.
      {"an update of another key", Line("TRAY", "MULTI"), applied_copies.c_str(), "",
       Line("DUPLEX", "OFF") + Line("TRAY", "MULTI")},
      {"an update of the key", Line("TRAY", "MULTI"), applied_duplex.c_str(), "",
       Line("DUPLEX", "ON") + Line("TRAY", "MULTI")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTextBuffer change;
    EXPECT_EQ(DiffCommandTexts(&change, base.c_str(), c.composed.c_str(), c.applied), 0);
    EXPECT_EQ(std::string(change.data()), c.change);
    CommandTextBuffer merged;
    EXPECT_EQ(MergeCommandTexts(&merged, handle_, base.c_str(), c.composed.c_str(), c.applied), 0);
    EXPECT_EQ(std::string(merged.data()), c.merged);
  }
}

// A base of many distinct keys merges to the lines the composition has,
// each once, in the base's order (the keys are indexed, not scanned).
TEST_F(PjlEngineTest, AMergeOfManyDistinctKeysKeepsTheComposedOnes) {
  std::string base = Line("TRAY", "ALL");
  for (int i = 0; i < 2000; ++i) base += Line("K" + std::to_string(i), "1");
  base += Line("DUPLEX", "ON") + Line("TRAY", "TRAY1");
  const std::string composed = Line("DUPLEX", "OFF") + Line("TRAY", "TRAY1");
  CommandTextBuffer merged;
  EXPECT_EQ(MergeCommandTexts(&merged, handle_, base.c_str(), composed.c_str(), nullptr), 0);
  EXPECT_EQ(std::string(merged.data()), Line("TRAY", "TRAY1") + Line("DUPLEX", "OFF"));
  CommandTextBuffer change;
  EXPECT_EQ(DiffCommandTexts(&change, base.c_str(), composed.c_str(), nullptr), 0);
  EXPECT_EQ(std::string(change.data()), Line("DUPLEX", "OFF"));
}

TEST_F(PjlEngineTest, BaseAndUpdateNegotiateWithTheRules) {
  // The test printer has no duplex unit.
  SetItemValue(ctx_, items::tdmSourceOptionTypeDuplex, 0);
  SetItemValue(ctx_, items::tdmInOptionSupportDuplex, 0);
  const std::string base = Line("DUPLEX", "OFF") + Line("TRAY", "ALL") + Line("JUNK", "1") + Line("COPIES", "1");
  EXPECT_EQ(ReadBase(base), 0);
  EXPECT_EQ(Change(), "");
  EXPECT_EQ(Base(), Line("DUPLEX", "OFF") + Line("TRAY", "ALL") + "@PJL SET COPIES = 1 \r\n");

  // Duplex on is applied, the rules turn it back; the change says so.
  EXPECT_EQ(Update(Line("DUPLEX", "ON")), 1);
  EXPECT_EQ(Change(), Line("DUPLEX", "OFF"));
  EXPECT_EQ(Base(), Line("DUPLEX", "OFF") + Line("TRAY", "ALL") + "@PJL SET COPIES = 1 \r\n");
  EXPECT_EQ(GetItemValue(ctx_, items::tdmFuncSelectDuplex), 0u);

  // An accepted update changes the base only.
  ClearExcChangeText(handle_);
  EXPECT_EQ(Update(Line("TRAY", "MULTI")), 0);
  EXPECT_EQ(Change(), "");
  EXPECT_EQ(Base(), Line("DUPLEX", "OFF") + Line("TRAY", "MULTI") + "@PJL SET COPIES = 1 \r\n");
  EXPECT_EQ(Update("@PJL SET COPIES = 4\r\n"), 0);
  EXPECT_EQ(Base(), Line("DUPLEX", "OFF") + Line("TRAY", "MULTI") + "@PJL SET COPIES = 4 \r\n");
}

TEST_F(PjlEngineTest, ARebuildThatCannotStoreLeavesTheHandle) {
  EXPECT_EQ(ReadBase(Line("TRAY", "ALL") + Line("DUPLEX", "OFF")), 0);
  const std::string base = Base();
  SetItemValue(ctx_, items::tdmSourceOptionTypeDuplex, 0);
  SetItemValue(ctx_, items::tdmInOptionSupportDuplex, 0);
  ApplyCommandLine(handle_, Row("DUPLEX"), "DUPLEX", "ON", kApplyRules);
  // No text buffer of the rebuild can be had.
  standin::InjectAllocationFailure(0, 1 << 20);
  EXPECT_EQ(RebuildCommandBase(handle_, Line("DUPLEX", "ON").c_str()), -1);
  standin::InjectAllocationFailure(-1);
  EXPECT_EQ(Base(), base);
  EXPECT_EQ(Change(), "");

  // Each allocation of the rebuild fails in turn, down to the copies of the
  // new base and change, which come last: every -1 leaves the old base and
  // a pending change as they were, and those two failures answer -1; the
  // rebuild that is not hit stores both.
  const std::string pending = Line("TRAY", "MULTI");
  std::vector<int32_t> results;
  bool done = false;
  for (int successes = 0; successes < 100000 && !done; ++successes) {
    SCOPED_TRACE(successes);
    ASSERT_TRUE(StoreExcCommandTexts(handle_, base.c_str(), static_cast<int32_t>(base.size() + 1), pending.c_str(),
                                     static_cast<int32_t>(pending.size() + 1)));
    standin::InjectAllocationFailure(successes, 1);
    const int32_t result = RebuildCommandBase(handle_, Line("DUPLEX", "ON").c_str());
    void* probe = LocalAlloc(LPTR, 1);
    standin::InjectAllocationFailure(-1);
    done = probe == nullptr;
    if (probe != nullptr) LocalFree(probe);
    results.push_back(result);
    ASSERT_TRUE(result == -1 || result == 1) << result;
    EXPECT_EQ(Base(), base);
    EXPECT_EQ(Change(), result == -1 ? pending : Line("DUPLEX", "OFF"));
  }
  ASSERT_TRUE(done);
  ASSERT_GE(results.size(), 3u);
  EXPECT_EQ(results.back(), 1);
  EXPECT_EQ(results[results.size() - 2], -1);  // the change's copy
  EXPECT_EQ(results[results.size() - 3], -1);  // the base's copy
}

// BINDING's aliases (the booklet kinds) compose to the names of its plain
// values: the tested list, with a duplex unit and a base that binds, names
// each value once, in the order of its first option.
TEST_F(PjlEngineTest, TestedListNamesEachValueOnce) {
  SetItemValue(ctx_, items::tdmSourceOptionTypeDuplex, 1);
  SetItemValue(ctx_, items::tdmInOptionSupportDuplex, 1);
  ASSERT_GE(ReadBase(Line("APLPAGESIZE", "A4") + Line("APLPAGELAYOUT", "PORTRAIT") + Line("PAPER", "A4") +
                     Line("TRAY", "ALL") + Line("DUPLEX", "ON") + Line("BINDING", "LEFT")),
            0);
  EXPECT_EQ(EnumList("BINDING", 1), (std::vector<std::string>{"LEFT", "RIGHT", "TOP"}));
  EXPECT_EQ(EnumList("BINDING", 0), (std::vector<std::string>{"LEFT", "RIGHT", "TOP"}));
}

TEST_F(PjlEngineTest, UntestedAndTestedValueLists) {
  SetItemValue(ctx_, items::tdmSourceOptionType1Step, 0);
  SetItemValue(ctx_, items::tdmInOptionSupport9, 0);  // the feed unit's support field
  EXPECT_EQ(EnumList("TRAY", 0), (std::vector<std::string>{"ALL", "TRAY1", "MULTI"}));
  const std::vector<std::string> nup = EnumList("NUP", 0);
  EXPECT_EQ(nup.size(), 15u);
  EXPECT_EQ(nup.front(), "2IN1P1");
  EXPECT_EQ(nup.back(), "OFF");
  EXPECT_EQ(std::count(nup.begin(), nup.end(), "2IN1P1"), 1);  // the alias is not listed
  EXPECT_EQ(EnumList("FORCEFEED", 0), (std::vector<std::string>{"SEF", "LEF", "ALL"}));
  EXPECT_EQ(EnumList("FORCEFEED", 1), std::vector<std::string>{});  // neither staple nor punch held

  // Tested lists need a base; without one nothing is offered.
  EXPECT_EQ(EnumList("APLPAGELAYOUT", 1), std::vector<std::string>{});
  ASSERT_EQ(ReadBase(Line("APLPAGELAYOUT", "PORTRAIT") + Line("TRAY", "ALL")), 0);
  const std::vector<uint8_t> settings = Settings();
  const std::vector<uint64_t> marks = Marks();
  const std::vector<int32_t> slots = Slots();
  const std::string base = Base();
  EXPECT_EQ(EnumList("APLPAGELAYOUT", 1), (std::vector<std::string>{"PORTRAIT", "LANDSCAPE"}));
  EXPECT_EQ(EnumList("COLORSELECT", 1), std::vector<std::string>{"MONO"});
  EnumList("TRAY", 1);
  EnumList("NUP", 1);
  // Trials leave the settings, the item marks, the held values and the base
  // as they were.
  EXPECT_EQ(Settings(), settings);
  EXPECT_EQ(Marks(), marks);
  EXPECT_EQ(Slots(), slots);
  EXPECT_EQ(Base(), base);
}

// The force-feed key: finishing asks for the short edge first on a sheet
// taller than wide, the long edge first on one wider than tall; without
// staple or punch it asks nothing, and the tested list names "ALL".
TEST_F(PjlEngineTest, ForceFeedFollowsTheFinishingAndTheSheet) {
  struct Case {
    const char* name;
    uint32_t staple, punch, orientation;
    int short_edge, long_edge;
    const char* listed;
  };
  const Case cases[] = {
      {"no finishing", 0, 0, 1, 0, 0, "ALL"},
      {"stapled portrait A4", 1, 0, 1, 1, 0, "SEF"},
      {"punched landscape A4", 0, 1, 2, 0, 1, "LEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetExcHandle(handle_, false);
    SetHandleItemValue(handle_, items::tdmOutPaperSize, 9, kApplyDirect);
    SetHandleItemValue(handle_, items::dmOrientation, static_cast<int32_t>(c.orientation), kApplyDirect);
    SetHandleItemValue(handle_, items::tdmFuncSelectStaple, static_cast<int32_t>(c.staple), kApplyDirect);
    SetHandleItemValue(handle_, items::tdmFuncSelectPunch, static_cast<int32_t>(c.punch), kApplyDirect);
    EXPECT_EQ(IsShortEdgeFeed(ctx_), c.short_edge);
    EXPECT_EQ(IsLongEdgeFeed(ctx_), c.long_edge);
    // Both switches are held, so the tested list names one feed.
    EXPECT_EQ(EnumList("FORCEFEED", 1), std::vector<std::string>{c.listed});
  }
}

TEST_F(PjlEngineTest, NumberRangesAndTheirGate) {
  const CommandDefinition* copies = Row("COPIES");
  CommandTextBuffer buffer;
  ASSERT_EQ(ListNumberRange(handle_, copies, 0, &buffer), 0);
  EXPECT_EQ(Names(buffer.data(), buffer.length()), (std::vector<std::string>{"1", "999", "1"}));
  EXPECT_EQ(buffer.data()[buffer.length() - 1], '\0');

  // The scale rows are offered when tested only while the scale type is 1.
  const CommandDefinition* scale = Row("PAPERSCALEH");
  SetItemValue(ctx_, items::tdmScaleType, 0);
  CommandTextBuffer gated;
  ASSERT_EQ(ListNumberRange(handle_, scale, 1, &gated), 0);
  EXPECT_EQ(gated.length(), 0);
  SetItemValue(ctx_, items::tdmScaleType, 1);
  const std::vector<uint8_t> settings = Settings();
  const std::vector<uint64_t> marks = Marks();
  const std::vector<int32_t> slots = Slots();
  CommandTextBuffer open;
  ASSERT_EQ(ListNumberRange(handle_, scale, 1, &open), 0);
  EXPECT_EQ(Names(open.data(), open.length()).size(), 3u);
  // The trials of the range's ends leave the settings, the item marks and
  // the pending events, and the held values as they were; so does a trial
  // of a number beyond the range.
  EXPECT_EQ(Settings(), settings);
  EXPECT_EQ(Marks(), marks);
  EXPECT_EQ(Slots(), slots);
  ClampTrialNumber(handle_, items::tdmScaleV, 100000);
  EXPECT_EQ(Settings(), settings);
  EXPECT_EQ(Marks(), marks);
}

TEST_F(PjlEngineTest, PrinterValuesAndOptions) {
  const CommandDefinition* user = Row("USERCODE");
  struct Case {
    const char* code;
    int32_t size;  // buffer size offered
    int32_t result, needed;
    const char* text;
  };
  const Case cases[] = {
      {"", 64, 0, 0, ""},
      {"AB12", 64, 0, 7, "\"AB12\""},
      {"AB12", 7, 0, 7, "\"AB12\""},
      {"AB12", 6, 1, 7, ""},
      {"AB12", 0, 1, 7, ""},
  };
  for (const Case& c : cases) {
    std::u16string wide(c.code, c.code + std::strlen(c.code));
    ASSERT_TRUE(SetItemTextByNumber(ctx_, items::tdmUserCode, reinterpret_cast<const WCHAR*>(wide.c_str())));
    char buffer[64] = {};
    int32_t needed = -1;
    EXPECT_EQ(PrinterValueText(ctx_, user, c.size, c.size > 0 ? buffer : nullptr, &needed), c.result) << c.code;
    EXPECT_EQ(needed, c.needed) << c.code;
    EXPECT_STREQ(buffer, c.text) << c.code;
  }
  // An option row names the item's value; a value without option no text.
  SetItemValue(ctx_, items::tdmTrayOrient0, 0);
  char text[16] = {};
  int32_t needed = 0;
  EXPECT_EQ(PrinterValueText(ctx_, Row("TRAYPAPERORIENT1"), sizeof(text), text, &needed), 0);
  EXPECT_STREQ(text, "PORTRAIT");
  SetItemValue(ctx_, items::tdmTray1Paper, 9999);
  EXPECT_EQ(PrinterValueText(ctx_, Row("TRAYPAPER1"), sizeof(text), text, &needed), 0);
  EXPECT_EQ(needed, 0);

  // Printer options: the available ones; an alias without condition never.
  SetItemValue(ctx_, items::tdmSourceOptionType1Step, 1);
  SetItemValue(ctx_, items::tdm1StepOptionNum, 2);
  CommandTextBuffer options;
  ASSERT_EQ(ListPrinterOptions(ctx_, Row("TRAY"), &options), 0);
  EXPECT_EQ(Names(options.data(), options.length()),
            (std::vector<std::string>{"ALL", "TRAY1", "TRAY2", "TRAY3", "MULTI"}));
  CommandTextBuffer papers;
  ASSERT_EQ(ListPrinterOptions(ctx_, Row("PAPER"), &papers), 0);
  EXPECT_EQ(Names(papers.data(), papers.length()).size(), 19u);
}

TEST_F(PjlEngineTest, AllowedOptionNamesFollowTheRules) {
  struct Case {
    ItemNumber item;
    uint32_t size;
    int32_t result;
    uint32_t needed;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {items::dmColor, 64, 0, 6, {"MONO"}},
      {items::dmColor, 6, 0, 6, {"MONO"}},
      {items::dmColor, 5, 1, 6, {}},
      {items::dmOrientation, 64, 0, 20, {"PORTRAIT", "LANDSCAPE"}},
      {items::dmCopies, 64, 0, 0, {}},   // a number row has no options
      {items::tdmFoldType, 64, 0, 0, {}},  // no row
      // Without the finisher the staple has no value, not even off.
      {items::tdmStapleType, 64, 0, 0, {}},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::memset(buffer, 0x5A, sizeof(buffer));
    uint32_t needed = 99;
    EXPECT_EQ(ListAllowedOptionNames(ctx_, c.item, c.size, buffer, &needed), c.result) << c.item;
    EXPECT_EQ(needed, c.needed) << c.item;
    if (c.result == 0 && c.needed > 0) {
      EXPECT_EQ(Names(buffer, static_cast<int32_t>(c.needed)), c.names) << c.item;
      EXPECT_EQ(buffer[c.needed - 1], '\0');
    }
  }
  uint32_t needed = 0;
  EXPECT_EQ(ListAllowedOptionNames(ctx_, items::dmColor, 64, nullptr, &needed), 1);
  EXPECT_EQ(needed, 6u);
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(ListAllowedOptionNames(ctx_, items::dmColor, 64, nullptr, &needed), -1);
  standin::InjectAllocationFailure(-1);
}

TEST_F(PjlEngineTest, WatermarkLinesOfAStamp) {
  auto compose = [&](int32_t kind) {
    CommandTextBuffer buffer;
    EXPECT_EQ(ComposeWatermarkCommands(&buffer, ctx_, kind), 0);
    return Names(buffer.data(), buffer.length()).empty() ? std::string() : std::string(buffer.data());
  };
  const std::u16string mark = u"DRAFT";
  ASSERT_TRUE(SetItemTextByNumber(ctx_, items::wdmWmChar, reinterpret_cast<const WCHAR*>(mark.c_str())));
  SetItemValueMapped(ctx_, items::wdmWmPage, 1);
  SetItemValueMapped(ctx_, items::wdmWmStartPage, 2);
  SetItemValueMapped(ctx_, items::wdmWmEndPage, 5);
  const std::u16string font = u"Office Sans";
  ASSERT_TRUE(SetItemTextByNumber(ctx_, items::wdmWmFontName, reinterpret_cast<const WCHAR*>(font.c_str())));
  SetItemValueMapped(ctx_, items::wdmWmFontPoint, 48);
  SetItemValueMapped(ctx_, items::wdmWmFontStyle, 3);
  const std::string all_pages = compose(0);
  EXPECT_EQ(all_pages.rfind("@PJL SET WMKTEXT = \"DRAFT\" \r\n", 0), 0u) << all_pages;
  EXPECT_NE(all_pages.find("@PJL SET WMKSTARTPAGE = 2 \r\n"), std::string::npos) << all_pages;
  EXPECT_NE(all_pages.find("@PJL SET WMKENDPAGE = 5 \r\n"), std::string::npos);
  EXPECT_NE(all_pages.find(Line("WMKORDER", "PAPER")), std::string::npos);
  // The font lines of a text stamp, in the rows' order: name, point, style.
  EXPECT_NE(all_pages.find(Line("WMKFONTNAME", "\"Office Sans\"") + Line("WMKFONTPOINT", "48") +
                           Line("WMKFONTSTYLE", "BOLDITALIC")),
            std::string::npos)
      << all_pages;
  // A stamp without a font name writes no name line; a regular style is
  // named too.
  ASSERT_TRUE(SetItemTextByNumber(ctx_, items::wdmWmFontName, reinterpret_cast<const WCHAR*>(u"")));
  SetItemValueMapped(ctx_, items::wdmWmFontStyle, 0);
  const std::string unnamed = compose(0);
  EXPECT_EQ(unnamed.find("WMKFONTNAME"), std::string::npos) << unnamed;
  EXPECT_NE(unnamed.find(Line("WMKFONTSTYLE", "REGULAR")), std::string::npos) << unnamed;
  ASSERT_TRUE(SetItemTextByNumber(ctx_, items::wdmWmFontName, reinterpret_cast<const WCHAR*>(font.c_str())));
  // A page flag of 0 drops the start-page and end-page lines.
  SetItemValueMapped(ctx_, items::wdmWmPage, 0);
  const std::string first_page = compose(0);
  EXPECT_NE(first_page.find("@PJL SET WMKFIRSTPAGEONLY = OFF \r\n"), std::string::npos) << first_page;
  EXPECT_EQ(first_page.find("WMKSTARTPAGE"), std::string::npos);
  EXPECT_EQ(first_page.find("WMKENDPAGE"), std::string::npos);
  // Image stamps take the image rows, never the text ones; an empty image
  // name writes no line at all.
  const std::string image = compose(1);
  EXPECT_EQ(image.find("WMKTEXT"), std::string::npos);
  EXPECT_EQ(image.find("WMKIMAGE"), std::string::npos);
  EXPECT_EQ(image.find("WMKFONT"), std::string::npos);
  EXPECT_NE(image.find(Line("WMKORDER", "PAPER")), std::string::npos);
}

}  // namespace
}  // namespace tqdx::test

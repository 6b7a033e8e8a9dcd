// The capability answer families and what the handlers share: the answer
// forms, the output-tray rule, value lists and their name lists over the
// three name sources, value codes and their names in both modes, range
// bounds, the stored-list enumerations and the probes that put the
// context's settings back.
#include "code64/exclude/caps/caps_families.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/exclude/caps/caps_lists.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"
#include "platform/kernel/kernel.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Caps Families Office";

std::vector<std::string> Fields(const std::vector<char>& buffer, int32_t width, int32_t count) {
  std::vector<std::string> fields;
  for (int32_t i = 0; i < count; ++i) {
    const char* field = buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
    fields.emplace_back(field, strnlen(field, static_cast<size_t>(width)));
  }
  return fields;
}

std::vector<uint8_t> DevmodeBytes(DriverContext* context) {
  return {context->devmode, context->devmode + kContextSnapshotBytes};
}

// ---------------------------------------------------------------- pure parts

TEST(CapsAnswerForms, PairsAndMagnitudeWriteTheirBufferAndAnswer) {
  const struct {
    int16_t first;
    int16_t second;
    int32_t answer;
  } shorts[] = {{2160, 4320, 0x10E00870}, {-5, 7, 0x0007FFFB}, {0, -1, static_cast<int32_t>(0xFFFF0000u)}};
  for (const auto& c : shorts) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.second);
    std::array<int16_t, 3> buffer{9, 9, 9};
    EXPECT_EQ(AnswerShortPair(buffer.data(), c.first, c.second), c.answer);
    EXPECT_EQ(buffer, (std::array<int16_t, 3>{c.first, c.second, 9}));
    EXPECT_EQ(AnswerShortPair(nullptr, c.first, c.second), c.answer);
  }

  std::array<int32_t, 3> pair{9, 9, 9};
  EXPECT_EQ(AnswerLongPair(pair.data(), 2100, -2970), 1);
  EXPECT_EQ(pair, (std::array<int32_t, 3>{2100, -2970, 9}));
  EXPECT_EQ(AnswerLongPair(nullptr, 1, 2), 1);

  const struct {
    int32_t value;
    int32_t answer;
    int32_t sign;
  } magnitudes[] = {{254, 254, 1}, {0, 0, 0}, {-30, 30, 0}, {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 1}};
  for (const auto& c : magnitudes) {
    SCOPED_TRACE(c.value);
    std::array<int32_t, 2> buffer{7, 7};
    EXPECT_EQ(AnswerMagnitude(buffer.data(), c.value), c.answer);
    EXPECT_EQ(buffer, (std::array<int32_t, 2>{c.sign, 7}));
    EXPECT_EQ(AnswerMagnitude(nullptr, c.value), c.answer);
  }
}

// Where 0 is the printer's choice, a leading 0 and one real tray give the
// single entry; where 0 is a tray of its own (the upper tray), a second
// tray is listed beside it.
TEST(CapsOutputTrays, ALeadingZeroAndOneRealTrayGivesTheSingleEntry) {
  const struct {
    std::vector<int32_t> allowed;
    bool zero_is_tray;
    std::vector<int32_t> expected;
  } cases[] = {
      {{}, false, {}},
      {{2}, false, {0}},
      {{0}, false, {0}},
      {{0, 1}, false, {0}},
      {{1, 2}, false, {0, 1, 2}},
      {{0, 1, 2}, false, {0, 1, 2}},
      {{5, 0, 3}, false, {0, 5, 3}},
      {{}, true, {}},
      {{0}, true, {0}},
      {{0, 1}, true, {0, 1}},
      {{1}, true, {0, 1}},
      {{1, 0, 2}, true, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.allowed) + (c.zero_is_tray ? " (0 a tray)" : ""));
    const auto count = static_cast<int32_t>(c.allowed.size());
    EXPECT_EQ(ArrangeOutputTrays(c.allowed.data(), count, nullptr, c.zero_is_tray),
              static_cast<int32_t>(c.expected.size()));
    std::vector<int32_t> out(c.allowed.size() + 2, -9);
    const int32_t written = ArrangeOutputTrays(c.allowed.data(), count, out.data(), c.zero_is_tray);
    ASSERT_EQ(written, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + written), c.expected);
    // Nothing is written past the count.
    EXPECT_EQ(out[static_cast<size_t>(written)], -9);
  }
}

TEST(CapsCodeNames, ModeOneTakesTheFirstRowAndModeZeroTheLastLabelTableRow) {
  // Value 1 has two rows whose labels the table names (2026 and 2027); value
  // 2 a label the table does not know and a row not offered; value 3 one
  // known label. The row after the end row is never read.
  const ValueMapRow map[] = {{1, 2026}, {2, 9999}, {1, 2027}, {2, kValueNotOffered}, {3, 2122}, {0, 0}, {4, 2026}};
  const struct {
    int32_t code;
    int32_t mode;
    UINT expected;
  } cases[] = {
      {1, 1, 2026}, {1, 0, 13480}, {2, 1, 9999}, {2, 0, 0}, {3, 0, 60401}, {3, 1, 2122}, {4, 0, 0}, {4, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " mode " << c.mode);
    EXPECT_EQ(FindValueCodeString(map, c.code, c.mode), c.expected);
  }
  EXPECT_EQ(FindValueCodeString(nullptr, 1, 1), 0u);
}

TEST(CapsCodeNames, TheLabelTableHasItsRowsAndEndRow) {
  EXPECT_EQ(UiLabelStringTable.size(), kUiLabelStringRows + 1);
  EXPECT_EQ(UiLabelStringTable.front().label, 2284);
  EXPECT_EQ(UiLabelStringTable.front().string_id, 261);
  EXPECT_EQ(UiLabelStringTable[kUiLabelStringRows - 1].label, 3228);
  EXPECT_EQ(UiLabelStringTable[kUiLabelStringRows - 1].string_id, 13652);
  EXPECT_EQ(UiLabelStringTable.back().label, 0);
  EXPECT_EQ(UiLabelStringTable.back().string_id, 0);
  const struct {
    uint16_t label;
    uint16_t string_id;
  } cases[] = {{2284, 261}, {2132, 60405}, {2565, 60405}, {2672, 92}, {3228, 13652}, {0, 0}, {1, 0}};
  for (const auto& c : cases) EXPECT_EQ(FindUiLabelString(c.label), c.string_id) << c.label;
}

TEST(CapsNameFields, ANameThatDoesNotFitFailsOrIsCutAtACharacterBoundary) {
  std::array<char, 8> field{};
  field.fill('x');
  EXPECT_TRUE(ConvertNameToField(u"Tray 1", field.data(), 8));
  EXPECT_STREQ(field.data(), "Tray 1");
  field.fill('x');
  EXPECT_TRUE(ConvertNameToField(u"1234567", field.data(), 8));
  EXPECT_STREQ(field.data(), "1234567");
  field.fill('x');
  EXPECT_FALSE(ConvertNameToField(u"12345678", field.data(), 8));
  EXPECT_EQ(field, (std::array<char, 8>{}));

  field.fill('x');
  CutNameToField(u"Bypass tray", field.data(), 8);
  EXPECT_STREQ(field.data(), "Bypass ");
  // Under code page 932 a double-byte character whose trail byte does not
  // fit is dropped whole; under 1252 the same bytes are two characters.
  const char text[] = {'a', 'b', 'c', 'd', 'e', 'f', '\x82', '\xA0', 0};
  const UINT code_page = GetACP();
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  field.fill('x');
  CutAnsiToField(text, sizeof text, field.data(), 8);
  EXPECT_STREQ(field.data(), "abcdef");
  ASSERT_TRUE(standin::SetAnsiCodePage(1252));
  field.fill('x');
  CutAnsiToField(text, sizeof text, field.data(), 8);
  EXPECT_STREQ(field.data(), "abcdef\x82");
  standin::SetAnsiCodePage(code_page);
  // A text not terminated within its length is read no further.
  field.fill('x');
  CutAnsiToField("abcdefgh", 3, field.data(), 8);
  EXPECT_STREQ(field.data(), "abc");
}

// ---------------------------------------------------------------- on the model printer

class CapsFamiliesTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter(kPrinter);
  }

  std::vector<int32_t> Values(ItemNumber item) {
    const int32_t count = ListItemValuesForCaps(context_, item, nullptr);
    if (count <= 0) return {};
    std::vector<int32_t> values(static_cast<size_t>(count) + 1, -9);
    const int32_t written = ListItemValuesForCaps(context_, item, values.data());
    EXPECT_EQ(written, count) << item;
    EXPECT_EQ(values.back(), -9) << item;  // nothing past the count
    values.resize(static_cast<size_t>(std::max(written, 0)));
    return values;
  }
};

// Each handle remembers the count each stored list answered last; a fill
// writes no more than that, and another handle's answers do not count.
TEST_F(CapsFamiliesTest, AFillWritesNoMoreThanTheCountLastAnswered) {
  const DriverApiHandle second = Open(21);
  ASSERT_NE(second, 0u);
  DriverContext* other = Context(second);
  EXPECT_EQ(GetListFillLimit(context_, 32, 5), 5);  // nothing remembered
  RememberListCount(context_, 32, 3);
  RememberListCount(other, 32, 9);
  EXPECT_EQ(GetListFillLimit(context_, 32, 5), 3);  // the list grew since
  EXPECT_EQ(GetListFillLimit(context_, 32, 2), 2);  // the list shrank since
  EXPECT_EQ(GetListFillLimit(context_, 33, 5), 5);  // another id
  EXPECT_EQ(GetListFillLimit(other, 32, 12), 9);
  RememberListCount(context_, 2, 1);                // not a stored list
  EXPECT_EQ(GetListFillLimit(context_, 2, 5), 5);
}

TEST_F(CapsFamiliesTest, ValueListsAnswerTheAllowedValuesAndTheirCount) {
  const struct {
    ItemNumber item;
    std::vector<int32_t> expected;
  } cases[] = {
      {items::dmDefaultSource, {7, 1, 4}},
      // One output tray: the single entry 0.
      {items::tdmOutputTrayID, {0}},
      // No allowed value: 0, and no failure.
      {items::tdmBodyPrint, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(Values(c.item), c.expected);
  }
  EXPECT_EQ(ListItemValuesForCaps(context_, items::tdmBodyPrint, nullptr), 0);
  EXPECT_EQ(ListItemValuesForCaps(nullptr, items::dmDefaultSource, nullptr), -1);

  // An installed option tray widens the list; the count follows.
  SetItemValue(context_, items::tdmSourceOptionType1Step, 1);
  const std::vector<int32_t> trays = Values(items::dmDefaultSource);
  EXPECT_GT(trays.size(), 3u);
  EXPECT_NE(std::find(trays.begin(), trays.end(), 3), trays.end());
}

// The command table holds the values of every model of the family: the
// lists keep only those this model's description has and its rules leave
// open now, which are the values a set of the status takes.
TEST_F(CapsFamiliesTest, ValueListsKeepTheValuesTheModelsRulesLeaveOpen) {
  const std::vector<int32_t> media = {300, 301, 1, 260, 258, 264, 265, 2, 257, 276, 266, 262};
  // No custom media is defined: none is listed.
  SetItemValue(context_, items::wdmCustomMediaDataNum, 0);
  EXPECT_EQ(Values(items::tdmMediaType), media);
  // Two defined: the first two follow.
  SetItemValue(context_, items::wdmCustomMediaDataNum, 2);
  std::vector<int32_t> with_custom = media;
  with_custom.insert(with_custom.end(), {1025, 1026});
  EXPECT_EQ(Values(items::tdmMediaType), with_custom);

  // The booklet duplex types 17-22 of other models are not this model's.
  SetItemValue(context_, items::tdmSourceOptionTypeDuplex, 1);
  SetItemValue(context_, items::tdmFuncSelectDuplex, 1);
  EXPECT_EQ(Values(items::tdmDuplexType), (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(CapsFamiliesTest, NameListsCountAsTheirValueListAndNameEveryEntry) {
  const struct {
    ItemNumber item;
    int32_t width;
    CapsNameSource source;
  } cases[] = {
      {items::dmDefaultSource, 24, CapsNameSource::kInputTray},
      {items::tdmMediaType, 64, CapsNameSource::kItemValue},
      {items::tdmOutputTrayID, 64, CapsNameSource::kItemValue},
      {items::tdmOutPaperSize, 64, CapsNameSource::kPaper},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const int32_t values = ListItemValuesForCaps(context_, c.item, nullptr);
    ASSERT_GT(values, 0);
    EXPECT_EQ(ListItemValueNamesForCaps(context_, c.item, c.width, c.source, nullptr), values);
    std::vector<char> buffer(static_cast<size_t>(values + 1) * static_cast<size_t>(c.width), 'x');
    EXPECT_EQ(ListItemValueNamesForCaps(context_, c.item, c.width, c.source, buffer.data()), values);
    // Every field is ended inside itself.
    for (const std::string& name : Fields(buffer, c.width, values)) EXPECT_LT(name.size(), static_cast<size_t>(c.width));
    // The field past the count is not touched.
    EXPECT_EQ(buffer[static_cast<size_t>(values) * static_cast<size_t>(c.width)], 'x');
  }

  std::vector<char> trays(3 * 24, 'x');
  ASSERT_EQ(ListItemValueNamesForCaps(context_, items::dmDefaultSource, 24, CapsNameSource::kInputTray, trays.data()),
            3);
  EXPECT_EQ(Fields(trays, 24, 3), (std::vector<std::string>{"Auto select", "Tray 1", "Bypass tray"}));

  // Each media type is named by its string.
  const std::vector<int32_t> media = Values(items::tdmMediaType);
  std::vector<char> names(media.size() * 64, 0);
  ASSERT_EQ(ListItemValueNamesForCaps(context_, items::tdmMediaType, 64, CapsNameSource::kItemValue, names.data()),
            static_cast<int32_t>(media.size()));
  const std::vector<std::string> media_names = Fields(names, 64, static_cast<int32_t>(media.size()));
  for (size_t i = 0; i < media.size(); ++i) {
    SCOPED_TRACE(media[i]);
    if (media[i] == 1) {
      EXPECT_EQ(media_names[i], "Plain paper");
    } else if (media[i] == 300) {
      EXPECT_EQ(media_names[i], "Plain or recycled paper");
    }
  }

  // No allowed value, no context: -1.
  EXPECT_EQ(ListItemValueNamesForCaps(context_, items::tdmBodyPrint, 64, CapsNameSource::kItemValue, nullptr), -1);
  EXPECT_EQ(ListItemValueNamesForCaps(nullptr, items::dmDefaultSource, 24, CapsNameSource::kInputTray, nullptr), -1);
}

TEST_F(CapsFamiliesTest, ANameLongerThanItsFieldFailsTheListButTheOtherFieldsAreFilled) {
  // Eight-byte fields: "Auto select" and "Bypass tray" do not fit.
  std::vector<char> fields(3 * 8, 'x');
  EXPECT_EQ(ListItemValueNamesForCaps(context_, items::dmDefaultSource, 8, CapsNameSource::kInputTray, fields.data()),
            -1);
  EXPECT_EQ(Fields(fields, 8, 3), (std::vector<std::string>{"", "Tray 1", ""}));

  // The code names likewise: "Portrait" fits nine bytes, "Landscape" not.
  std::vector<char> codes(2 * 9, 'x');
  EXPECT_EQ(ListValueCodeNamesForCaps(context_, items::dmOrientation, 9, 1, codes.data()), -1);
  EXPECT_EQ(Fields(codes, 9, 1), (std::vector<std::string>{"Portrait"}));
}

TEST_F(CapsFamiliesTest, ValueCodesAndTheirNamesInBothModes) {
  std::array<int32_t, 3> codes{-9, -9, -9};
  ASSERT_EQ(ListValueCodesForCaps(context_, items::dmOrientation, nullptr), 2);
  ASSERT_EQ(ListValueCodesForCaps(context_, items::dmOrientation, codes.data()), 2);
  EXPECT_EQ(codes, (std::array<int32_t, 3>{1, 2, -9}));
  // Not a single-choice list: -1.
  EXPECT_EQ(ListValueCodesForCaps(context_, items::dmCopies, nullptr), -1);
  EXPECT_EQ(ListValueCodesForCaps(nullptr, items::dmOrientation, nullptr), -1);

  const struct {
    int32_t mode;
    int32_t answer;
    std::vector<std::string> names;
  } cases[] = {
      {1, 2, {"Portrait", "Landscape"}},
      // Mode 0 names the labels through the label table.
      {0, 2, {"Portrait", "Landscape"}},
      {2, -1, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(ListValueCodeNamesForCaps(context_, items::dmOrientation, 64, c.mode, nullptr), 2);
    std::vector<char> fields(2 * 64, 0);
    EXPECT_EQ(ListValueCodeNamesForCaps(context_, items::dmOrientation, 64, c.mode, fields.data()), c.answer);
    EXPECT_EQ(Fields(fields, 64, 2), c.names);
  }
  EXPECT_EQ(ListValueCodeNamesForCaps(context_, items::dmCopies, 64, 1, nullptr), -1);
}

// The code names as the first part of a longer list: written into the
// caller's fields, an unnamed code's field left as given, never past the
// fields the caller has. The orientation's map here names portrait only.
TEST_F(CapsFamiliesTest, CodeNamesWithinALongerListLeaveUnnamedFieldsAsGiven) {
  ItemDescriptor* descriptor = FindItem(context_, items::dmOrientation);
  ASSERT_NE(descriptor, nullptr);
  ASSERT_NE(descriptor->side, nullptr);
  std::vector<ValueMapRow> portrait_only;
  for (const ValueMapRow* row = descriptor->side->value_map; row != nullptr && row->ui != 0; ++row) {
    if (row->stored != 2) portrait_only.push_back(*row);
  }
  portrait_only.push_back({0, 0});
  ItemSideBlock* const original = descriptor->side;
  ItemSideBlock narrowed{portrait_only.data(), original->field_name};

  const struct {
    const char* what;
    bool narrowed_map;
    ItemNumber item;
    int32_t width;
    int32_t limit;
    int32_t taken;
    bool failed;
    std::vector<std::string> fields;  // the limit's fields and the one after
  } cases[] = {
      {"both named", false, items::dmOrientation, 64, 3, 2, false, {"Portrait", "Landscape", "given"}},
      {"landscape unnamed", true, items::dmOrientation, 64, 3, 2, false, {"Portrait", "given", "given"}},
      {"fewer fields than codes", false, items::dmOrientation, 64, 1, 1, false, {"Portrait", "given"}},
      {"a name that does not fit", false, items::dmOrientation, 9, 2, 2, true, {"Portrait", "", "given"}},
      {"no codes", false, items::dmCopies, 64, 2, 0, false, {"given", "given", "given"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto count = static_cast<int32_t>(c.fields.size());
    std::vector<char> buffer(static_cast<size_t>(count) * static_cast<size_t>(c.width), 0);
    for (int32_t i = 0; i < count; ++i) std::strcpy(buffer.data() + static_cast<size_t>(i * c.width), "given");
    descriptor->side = c.narrowed_map ? &narrowed : original;
    bool failed = !c.failed;
    EXPECT_EQ(FillValueCodeNamesWithin(context_, c.item, c.width, 1, c.limit, buffer.data(), &failed), c.taken);
    descriptor->side = original;
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(Fields(buffer, c.width, count), c.fields);
  }
}

TEST_F(CapsFamiliesTest, TrayAndPaperListsAgreeWithTheirNamesAndSizes) {
  const int32_t bins = ListBinIds(context_, nullptr, 0);
  EXPECT_EQ(bins, 3);  // the trays the rules leave
  EXPECT_EQ(ListBinNames(context_, nullptr, 24, 0), bins);
  const int32_t papers = ListPaperIds(context_, nullptr, items::dmPaperSize);
  ASSERT_GT(papers, 0);
  EXPECT_EQ(ListPaperNames(context_, nullptr, 64, items::dmPaperSize), papers);
  EXPECT_EQ(ListPaperSizes(context_, nullptr), papers);
  std::vector<int32_t> sizes(2 * static_cast<size_t>(papers), 0);
  ASSERT_EQ(ListPaperSizes(context_, sizes.data()), papers);
  // Letter comes first, in tenths of a millimetre.
  EXPECT_EQ(sizes[0], 2159);
  EXPECT_EQ(sizes[1], 2794);
  // Another list item lists all its values.
  EXPECT_GE(ListPaperIds(context_, nullptr, items::tdmOutPaperSize), papers);

  std::array<int16_t, 2> largest{};
  std::array<int16_t, 2> smallest{};
  const int32_t max_answer = GetPaperExtentPoints(context_, largest.data(), kPaperExtentMaximum);
  const int32_t min_answer = GetPaperExtentPoints(context_, smallest.data(), kPaperExtentMinimum);
  EXPECT_EQ(max_answer, (largest[1] << 16) | static_cast<uint16_t>(largest[0]));
  EXPECT_EQ(min_answer, (smallest[1] << 16) | static_cast<uint16_t>(smallest[0]));
  EXPECT_GT(largest[0], smallest[0]);
  EXPECT_GT(largest[1], smallest[1]);
}

TEST_F(CapsFamiliesTest, RangeBoundsInTenthsAsDisplayLengthsAndFromTheUnitRangeTable) {
  int32_t raw = 0;
  ASSERT_TRUE(GetRangeBoundRaw(context_, items::dmCopies, RangeBound::kMaximum, &raw));
  EXPECT_EQ(raw, 999);
  EXPECT_EQ(GetRangeBoundTenths(context_, items::dmCopies, RangeBound::kMaximum),
            ToDisplayUnits(kUnitTenthMillimetre, 999, 1200));
  std::array<int32_t, 1> sign{-1};
  EXPECT_EQ(AnswerRangeBoundDisplay(context_, items::dmCopies, RangeBound::kMinimum, sign.data()),
            GetDisplayLength(context_, 0, 1));
  EXPECT_EQ(sign[0], 1);

  // Not Numeric in the description: -1 and nothing written.
  EXPECT_FALSE(GetRangeBoundRaw(context_, items::dmOrientation, RangeBound::kMaximum, &raw));
  EXPECT_EQ(GetRangeBoundTenths(context_, items::dmOrientation, RangeBound::kMaximum), -1);
  sign[0] = 7;
  EXPECT_EQ(AnswerRangeBoundDisplay(context_, items::dmOrientation, RangeBound::kMinimum, sign.data()), -1);
  EXPECT_EQ(sign[0], 7);

  // The unit range table has no rows in this model: 0 with sign 0.
  for (const UnitRangeForm form : {UnitRangeForm::kDisplayLength, UnitRangeForm::kTenths}) {
    sign[0] = 7;
    EXPECT_EQ(AnswerUnitRangeBound(context_, items::tdmAjstPosVer, RangeBound::kMaximum, form, sign.data()), 0);
    EXPECT_EQ(sign[0], 0);
  }
}

// ---------------------------------------------------------------- probes and stored lists

TEST_F(CapsFamiliesTest, ASnapshotPutsTheSettingsBackOrIsOnlyFreed) {
  const std::vector<uint8_t> before = DevmodeBytes(context_);
  uint8_t* copy = SnapshotContextDevmode(context_);
  ASSERT_NE(copy, nullptr);
  SetItemValue(context_, items::tdmFuncSelectDuplex, 1);
  SetItemValue(context_, items::dmCopies, 7);
  RestoreContextDevmode(context_, copy, 1);
  EXPECT_EQ(DevmodeBytes(context_), before);

  copy = SnapshotContextDevmode(context_);
  ASSERT_NE(copy, nullptr);
  SetItemValue(context_, items::dmCopies, 7);
  RestoreContextDevmode(context_, copy, 0);
  EXPECT_EQ(GetItemValue(context_, items::dmCopies), 7u);
  RestoreContextDevmode(context_, nullptr, 1);  // nothing to do

  SetItemValue(context_, items::dmCopies, 1);
  const std::vector<uint8_t> held = DevmodeBytes(context_);
  {
    ScopedContextProbe probe(context_);
    ASSERT_TRUE(probe.ok());
    SetItemValue(context_, items::dmCopies, 9);
  }
  EXPECT_EQ(DevmodeBytes(context_), held);
}

TEST_F(CapsFamiliesTest, TheAdjustModeIsHeldAtZeroAndRestoredAfterAFailingListing) {
  for (const int32_t mode : {1, 0}) {
    SCOPED_TRACE(mode);
    SetItemValue(context_, items::tdmAdjustMode, static_cast<ItemValue>(mode));
    {
      ScopedAdjustModeHold hold(context_);
      EXPECT_EQ(GetItemValue(context_, items::tdmAdjustMode), 0u);
      // A listing that fails leaves through the same scope.
      EXPECT_EQ(ListValueCodesForCaps(context_, items::dmCopies, nullptr), -1);
    }
    EXPECT_EQ(GetItemValue(context_, items::tdmAdjustMode), static_cast<ItemValue>(mode));
  }
}

TEST_F(CapsFamiliesTest, StampsAndQualitySetsAreListedAndTheSettingsPutBack) {
  // Two stored stamps of their own kinds.
  for (const int32_t kind : {2, 128}) {
    SetItemValue(context_, items::tdmWmKind, static_cast<ItemValue>(kind));
    ASSERT_GE(AddStamp(context_), 0);
  }
  SetItemValue(context_, items::tdmWmKind, 1);
  SetItemValue(context_, items::dmCopies, 3);
  const std::vector<uint8_t> before = DevmodeBytes(context_);

  std::vector<int32_t> seen;
  EXPECT_EQ(ForEachStoredStamp(context_, -1, [&](int32_t index) {
              seen.push_back(index);
              seen.push_back(static_cast<int32_t>(GetItemValue(context_, items::tdmWmKind)));
            }),
            2);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 1, 128}));
  EXPECT_EQ(DevmodeBytes(context_), before);

  // A limit below the stored count stops there.
  seen.clear();
  EXPECT_EQ(ForEachStoredStamp(context_, 1, [&](int32_t index) { seen.push_back(index); }), 1);
  EXPECT_EQ(seen, (std::vector<int32_t>{0}));
  EXPECT_EQ(DevmodeBytes(context_), before);

  // A count beyond the stored sections walks the missing stamps without
  // visiting them: they would read as the stamp before them.
  SetStampCount(context_, 4);
  seen.clear();
  EXPECT_EQ(ForEachStoredStamp(context_, -1, [&](int32_t index) { seen.push_back(index); }), 4);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(DevmodeBytes(context_), before);
  SetStampCount(context_, 2);

  // Quality sets: none stored, nothing visited, nothing changed.
  seen.clear();
  EXPECT_EQ(ForEachStoredQualitySet(context_, -1, [&](int32_t index) { seen.push_back(index); }), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(DevmodeBytes(context_), before);
}

TEST_F(CapsFamiliesTest, QualitySetsAreAppliedInTurnAndTheSettingsPutBack) {
  WCHAR root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
  // Two sets that differ in a member: the ICM intent 1 and 2.
  for (const int32_t intent : {1, 2}) {
    SetItemValue(context_, items::tdmICMIntent, static_cast<ItemValue>(intent));
    const std::u16string file = std::u16string(root) + (intent == 1 ? u"\\quality1.qst" : u"\\quality2.qst");
    ASSERT_NE(SaveSettingFile(printer_, file.c_str(), kSettingQualityItems, context_), 0);
    ASSERT_GE(AddQualitySet(context_, file.c_str(), intent == 1 ? u"one" : u"two"), 0);
  }
  SetItemValue(context_, items::tdmICMIntent, 0);
  const std::vector<uint8_t> before = DevmodeBytes(context_);

  std::vector<int32_t> seen;
  EXPECT_EQ(ForEachStoredQualitySet(context_, -1, [&](int32_t) {
              seen.push_back(static_cast<int32_t>(GetItemValue(context_, items::tdmICMIntent)));
            }),
            2);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(DevmodeBytes(context_), before);

  // By index, in the order given.
  seen.clear();
  const int32_t indices[] = {1, 0};
  EXPECT_EQ(ForEachQualitySetIndex(context_, indices, 2, [&](int32_t position) {
              seen.push_back(position);
              seen.push_back(static_cast<int32_t>(GetItemValue(context_, items::tdmICMIntent)));
            }),
            2);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 1, 1}));
  EXPECT_EQ(DevmodeBytes(context_), before);
}

TEST_F(CapsFamiliesTest, PresetNamesAreReadWithoutApplyingThem) {
  const std::u16string long_name(400, u'n');
  ASSERT_TRUE(WritePrivateProfileStringW(GetPrinterSectionName(context_), u"PresetList0Name", u"Draft copies",
                                         GetSettingsIniPath(context_)));
  ASSERT_TRUE(WritePrivateProfileStringW(GetPrinterSectionName(context_), u"PresetList1Name", long_name.c_str(),
                                         GetSettingsIniPath(context_)));
  const std::vector<uint8_t> before = DevmodeBytes(context_);
  const struct {
    int32_t index;
    std::u16string name;
  } cases[] = {{0, u"Draft copies"}, {1, long_name.substr(0, kPresetNameChars - 1)}, {2, u""}, {-1, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<WCHAR> name(kPresetNameChars, u'x');
    ReadPresetName(context_, c.index, name.data());
    EXPECT_EQ(std::u16string(name.data()), c.name);
  }
  EXPECT_EQ(DevmodeBytes(context_), before);
}

TEST_F(CapsFamiliesTest, AMissingColourProfileLeavesAnEmptyName) {
  const int32_t count = CountColourProfiles(context_);
  EXPECT_GE(count, 0);
  std::vector<WCHAR> name(kColourProfileNameChars, u'x');
  // No profile at that index: the field is left empty, not as it was.
  LoadColourProfileName(context_, count + 5, name.data());
  EXPECT_EQ(std::u16string(name.data()), u"");
  EXPECT_FALSE(LoadColourProfileName(context_, 0, nullptr));
}

}  // namespace
}  // namespace tqdx::test

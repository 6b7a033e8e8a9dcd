// The tests a DEVMODE value passes: the rule-engine checks with their
// corrections, the public-field tests and their built-in fallbacks, the
// paper predicates, the N-up kinds, and the per-field handlers with the walk
// that runs them.
#include "code64/common/devmode/field_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"

namespace {

// Gives the tests one context, context_, from the base fixture and adds the stack that rule
// conditions need. A test that wants rules calls Describe first; one that doesn't sees the
// fallbacks or the handlers alone. Items are set and read through the context, so a value stays in
// it until the same test overwrites it.
class FieldHandlersTest : public tqdx::test::DescribedContextTest {
 protected:
  void SetUp() override {
    DescribedContextTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Without this test the
    // next statement would go through a context_ that may still be null.
    if (HasFatalFailure()) return;
    // Rule conditions are evaluated on the context's stack.
    context_->state->condition_stack = static_cast<uint8_t*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackEntries * sizeof(int32_t)));
    ASSERT_NE(context_->state->condition_stack, nullptr);
  }
  void TearDown() override {
    // The tests steer ValidateFieldValue with these flags, so they go back to 0 while the context
    // still exists. The null test covers a SetUp that failed before there was a context.
    if (context_ != nullptr) SetMergeFlags(context_, 0);
    DescribedContextTest::TearDown();
  }

  // Item values travel as uint32_t. The casts in Get and Set keep the bit pattern, so a negative
  // setting such as -50 goes in and comes back as a signed number the tests can compare.
  int32_t Get(ItemNumber item) { return static_cast<int32_t>(GetItemValue(context_, item)); }
  void Set(ItemNumber item, int32_t value) { SetItemValue(context_, item, static_cast<uint32_t>(value)); }
};

// A zoom with a range, presets 0-3, and a TrueType option whose first value
// a rule excludes while more than one copy is asked for.
const char kDescription[] =
    "*OpenUI *ZKP_tdmScaleH: Numeric\n"
    "*NumericValue: 0 \"0 100 25 400 1 0 1 1\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_tdmPresetNo: PickOne\n"
    "*ZKP_tdmPresetNo TDMPRESETNO_0: \"p0\"\n"
    "*ZKP_tdmPresetNo TDMPRESETNO_1: \"p1\"\n"
    "*ZKP_tdmPresetNo TDMPRESETNO_2: \"p2\"\n"
    "*ZKP_tdmPresetNo TDMPRESETNO_3: \"p3\"\n"
    "*DefaultZKP_tdmPresetNo: TDMPRESETNO_1\n"
    "*CloseUI\n"
    "*Judge 1=Many: ZKP_dmCopies > 1\n"
    "*Item 1=TTValues: { { DMTTOPTION_1 Many NULL NULL } }\n"
    "*Exclusive: { { ZKP_dmTTOption NULL NULL TTValues NULL NULL NULL NULL } }\n"
    "*OpenUI *ZKP_dmTTOption: PickOne\n"
    "*ZKP_dmTTOption DMTTOPTION_1: \"a\"\n"
    "*ZKP_dmTTOption DMTTOPTION_2: \"b\"\n"
    "*ZKP_dmTTOption DMTTOPTION_3: \"c\"\n"
    "*DefaultZKP_dmTTOption: DMTTOPTION_3\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmOrientation: PickOne\n"
    "*ZKP_dmOrientation DMORIENTATION_PORTRAIT: \"p\"\n"
    "*ZKP_dmOrientation DMORIENTATION_LANDSCAPE: \"l\"\n"
    "*CloseUI\n";

// ---------------------------------------------------------------- validation

TEST_F(FieldHandlersTest, ValidationAnswersWhetherTheDescriptionKnowsTheItem) {
  // kDescription gives tdmScaleH a node with default 100 and range 25 to 400, and has no node for
  // tdmScaleV. With tdmItem0401, which has no symbol, the test covers the three situations that
  // get different answers.
  Describe(kDescription);
  // No symbol: left to the handlers. A symbol without a node: nothing to say.
  EXPECT_EQ(ValidateFieldValue(items::tdmItem0401, 99, context_), kFieldNoSymbol);
  EXPECT_EQ(CheckFieldValue(items::tdmItem0401, 99, context_), kFieldNoSymbol);
  EXPECT_EQ(ValidateFieldValue(items::tdmScaleV, 9999, context_), kFieldNoNode);
  EXPECT_EQ(CheckFieldValueInList(items::tdmScaleV, 9999, context_), kFieldNoNode);
  // tdmScaleH has a symbol and a node, yet a null context gives the same answer as an item without
  // a symbol.
  EXPECT_EQ(ValidateFieldValue(items::tdmScaleH, 100, nullptr), kFieldNoSymbol);
  // A described item: the check only answers, the validation corrects.
  Set(items::tdmScaleH, 500);
  // 500 is above the node's maximum of 400, so both checks refuse it. The read after them shows
  // that the field still holds 500: neither check writes.
  EXPECT_EQ(CheckFieldValue(items::tdmScaleH, 500, context_), kFieldRefused);
  EXPECT_EQ(CheckFieldValueInList(items::tdmScaleH, 500, context_), kFieldRefused);
  EXPECT_EQ(Get(items::tdmScaleH), 500);
  EXPECT_EQ(CheckFieldValue(items::tdmScaleH, 400, context_), kFieldAccepted);
  // The answer is "accepted" although CheckFieldValue refuses the same 500, because the validation
  // has put the default 100 in the field. A caller that needs to know whether the value itself
  // passed must use the check.
  EXPECT_EQ(ValidateFieldValue(items::tdmScaleH, 500, context_), kFieldAccepted);
  EXPECT_EQ(Get(items::tdmScaleH), 100);
}

TEST_F(FieldHandlersTest, RefusedValuesAreCorrectedByTheMergeInProgress) {
  Describe(kDescription);
  // copies feeds the condition Many (ZKP_dmCopies > 1) of the description: with 2 the rule
  // excludes the first TrueType value, with 1 it does not. flags says which merge is under way and
  // so which correction applies.
  struct Case {
    const char* what;
    ItemNumber item;
    int32_t value;
    uint32_t flags;
    int32_t copies;
    int32_t expected;
  };
  const Case cases[] = {
      {"zoom too large: the default", items::tdmScaleH, 500, 0, 1, 100},
      {"after a common area: clamped to the maximum", items::tdmScaleH, 500, kMergeCommonApplied, 1, 400},
      {"after a common area: clamped to the minimum", items::tdmScaleH, 3, kMergeCommonApplied, 1, 25},
      {"zoom in range stays", items::tdmScaleH, 250, kMergeCommonApplied, 1, 250},
      {"not a zoom: the default even after a common area", items::dmTTOption, 7, kMergeCommonApplied, 1, 3},
      {"excluded by a rule: the default", items::dmTTOption, 1, 0, 2, 3},
      {"excluded while locks merge: stays", items::dmTTOption, 1, kMergeAdminLocks, 2, 1},
      {"not in the list while locks merge: the default", items::dmTTOption, 7, kMergeAdminLocks, 2, 3},
  };
  // Copies and flags are set before the validation because the outcome depends on both. TrueType 1
  // with 2 copies meets the exclusion and becomes 3, the default. Under kMergeAdminLocks the
  // exclusion does not count and 1 stays, but 7, which is not in the list at all, still becomes 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::dmCopies, c.copies);
    Set(c.item, c.value);
    SetMergeFlags(context_, c.flags);
    EXPECT_EQ(ValidateFieldValue(c.item, c.value, context_), kFieldAccepted);
    EXPECT_EQ(Get(c.item), c.expected);
  }
}

TEST_F(FieldHandlersTest, PresetNumberStaysOnlyWhenItNamesAPreset) {
  Describe(kDescription);
  struct Case {
    int32_t value;
    int32_t expected;  // the field afterwards, from 5
  };
  // 130 is the name of preset 11 and 118 that of the current settings; 200
  // names nothing. Stored numbers that map to no name stay as well.
  const Case cases[] = {{130, 5}, {118, 5}, {200, 0}, {-2, 0}, {2, 5}, {100, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value under test is only passed as an argument, never stored. Starting from 5 therefore
    // separates a field left alone, which stays 5 even for the argument 2, from a reset one, which
    // becomes 0. The reset does not use the description's default preset, 1.
    Set(items::tdmPresetNo, 5);
    EXPECT_EQ(ValidateFieldValue(items::tdmPresetNo, c.value, context_), kFieldAccepted);
    EXPECT_EQ(Get(items::tdmPresetNo), c.expected);
  }
}

// ---------------------------------------------------------------- public-field tests

TEST_F(FieldHandlersTest, PublicFieldTestsFallBackWhenTheDescriptionIsSilent) {
  using Test = int32_t (*)(int32_t, DriverContext*);
  struct Case {
    const char* what;
    Test test;
    int32_t value;
    int32_t expected;
  };
  // These rows run before Describe, so they meet the built-in fallbacks. Some fallbacks are a
  // range plus listed values: source 15 passes and 16 does not, yet 258 does. Paper 9 is refused
  // because the paper test has no fallback that would accept it.
  const Case cases[] = {
      {"source 15", IsDefaultSourceValid, 15, 1},       {"source 16", IsDefaultSourceValid, 16, 0},
      {"source listed 258", IsDefaultSourceValid, 258, 1}, {"orientation 2", IsOrientationValid, 2, 1},
      {"orientation 3", IsOrientationValid, 3, 0},      {"paper never", IsPaperSizeValid, 9, 0},
      {"quality 600", IsPrintQualityValid, 600, 1},     {"quality 150", IsPrintQualityValid, 150, 1},
      {"quality 7", IsPrintQualityValid, 7, 0},         {"duplex 3", IsDuplexValid, 3, 1},
      {"duplex 4", IsDuplexValid, 4, 0},                {"colour 2", IsColorValid, 2, 1},
      {"colour 0", IsColorValid, 0, 0},                 {"TrueType 4", IsTTOptionValid, 4, 1},
      {"TrueType 5", IsTTOptionValid, 5, 0},            {"ICM method 4", IsIcmMethodValid, 4, 1},
      {"ICM method 5", IsIcmMethodValid, 5, 0},         {"ICM intent 2", IsIcmIntentValid, 2, 1},
      {"ICM intent 3", IsIcmIntentValid, 3, 0},         {"media 3", IsMediaTypeValid, 3, 1},
      {"media listed 257", IsMediaTypeValid, 257, 1},   {"media 9999", IsMediaTypeValid, 9999, 0},
      {"dither 10", IsDitherTypeValid, 10, 1},          {"dither 5", IsDitherTypeValid, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.test(c.value, context_), c.expected) << c.what;
  EXPECT_EQ(IsFormNameValid(u"Anything", context_), 1);
  // A form name passes whatever it holds, and a null pointer counts as a pass too, so this test
  // can't serve as a null check.
  EXPECT_EQ(IsFormNameValid(nullptr, context_), 1);

  // Once described, the rules decide: orientation through its value map.
  Describe(kDescription);
  EXPECT_EQ(IsOrientationValid(2, context_), 1);
  EXPECT_EQ(IsOrientationValid(3, context_), 0);
  // The fallback accepted 4 above. The description lists only values 1 to 3, so the same call now
  // refuses it: the answer depends on whether a description is loaded.
  EXPECT_EQ(IsTTOptionValid(4, context_), 0);
}

TEST_F(FieldHandlersTest, PaperPredicatesAndCodes) {
  struct Case {
    int32_t paper;
    int32_t in_slot_table, user_size, document_code, in_range;
  };
  // The rows sit on the edges: 118 is in range and 119 is not, 393 is in the slot table and 394 is
  // not. 448 is in the slot table but out of range, so one predicate can't replace the other. 1024
  // passes only the document code test.
  const Case cases[] = {
      {0, 0, 0, 0, 0},       {9, 0, 0, 0, 1},   {118, 0, 0, 0, 1},  {119, 0, 0, 0, 0}, {256, 1, 1, 0, 1},
      {384, 1, 1, 0, 1},     {393, 1, 1, 0, 1}, {394, 0, 0, 0, 0},  {448, 1, 1, 0, 0}, {1024, 0, 0, 1, 0},
      {-1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    EXPECT_EQ(IsPaperInSlotTable(c.paper, context_), c.in_slot_table);
    EXPECT_EQ(IsUserSizePaper(c.paper, context_), c.user_size);
    EXPECT_EQ(IsDocumentPaperCode(c.paper, context_), c.document_code);
    EXPECT_EQ(IsPaperSizeInRange(c.paper, context_), c.in_range);
  }
  // The Windows DMRES codes run from -1 (draft) to -4 (high). The loop adds a neighbour on each
  // side, -5 and 0, plus 1, which must be treated as ordinary numbers.
  for (int32_t code = -5; code <= 1; ++code) EXPECT_EQ(IsDmresCode(code), code >= -4 && code <= -1 ? 1 : 0) << code;

  Set(items::dmPaperSize, 386);
  Set(items::tdmOutPaperSize, 256);
  // The slot number is the distance from 384: 386 gives 2 and, below, 393 gives 9. Paper 256 is in
  // the slot table but has no number and gives -1, so the answer must be tested before it is used
  // as an index.
  EXPECT_EQ(GetDocPaperCustomSlot(context_), 2);
  EXPECT_EQ(GetOutPaperCustomSlot(context_), -1);
  Set(items::tdmOutPaperSize, 393);
  EXPECT_EQ(GetOutPaperCustomSlot(context_), 9);
  EXPECT_EQ(GetDocPaperCustomSlot(nullptr), -1);
}

TEST_F(FieldHandlersTest, NupTypesMapToTheirKinds) {
  struct Case {
    int32_t type, kind, sheets;
  };
  // Types come in groups that share a kind, but a group is not a closed range: 33 and 38 give kind
  // 2 while 35 between them gives 0. Type 3 is the one row with two sheets.
  const Case cases[] = {{1, 1, 1},    {3, 1, 2},    {33, 2, 1},  {38, 2, 1},      {65, 3, 1},     {70, 3, 1},
                        {97, 4, 1},   {102, 4, 1},  {161, 10, 1}, {164, 10, 1},   {129, 11, 1},   {130, 11, 1},
                        {0x8001, 9, 1}, {0x8002, 9, 1}, {0x8003, 9, 1}, {0, 0, 1}, {35, 0, 1},   {0x8004, 0, 1}};
  for (const Case& c : cases) {
    // No row expects -1, so the comparison proves that the count is written for unknown types too:
    // 35 gives kind 0 and still sets one sheet.
    int32_t sheets = -1;
    EXPECT_EQ(MapNupTypeToKind(c.type, &sheets), c.kind) << c.type;
    EXPECT_EQ(sheets, c.sheets) << c.type;
  }
  // The sheet count is optional; a null pointer leaves the kind unaffected.
  EXPECT_EQ(MapNupTypeToKind(2, nullptr), 1);
}

// ---------------------------------------------------------------- handlers

TEST_F(FieldHandlersTest, TableHasARowForEveryNonBitItemUpTo712) {
  int count = 0;
  const FieldHandlerRow* rows = GetFieldHandlerTable(&count);
  ASSERT_EQ(count, kFieldHandlerRowCount);
  // Reading rows[count] is intended. The table ends with a row of item 0 and a null handler that
  // is not part of the count, so a reader can stop there without knowing the size.
  EXPECT_EQ(rows[count].item, 0u);
  EXPECT_EQ(rows[count].handler, nullptr);
  for (ItemNumber item = 1; item <= 720; ++item) {
    // Three stretches have a row: 583 items from 35 to 617, the single 649, and 32 from 681 to
    // 712. The loop runs on to 720 to see that the lookup gives null past the last row.
    const bool has_row = (item >= 35 && item <= 617) || item == 649 || (item >= 681 && item <= 712);
    const FieldHandlerRow* row = FindFieldHandlerRow(item);
    ASSERT_EQ(row != nullptr, has_row) << item;
    if (row != nullptr) {
      EXPECT_EQ(row->item, item);
    }
  }
}

TEST_F(FieldHandlersTest, HandlersWriteTheirDefaultInModeOneAndKeepWhatPassesInModeTwo) {
  struct Case {
    const char* what;
    ItemNumber item;
    int32_t value;
    int32_t mode1;  // the field after mode 1
    int32_t mode2;  // the field after mode 2
  };
  // No description is loaded, so a handler's own range applies: zoom 20 passes here, though the
  // node in kDescription starts at 25. Mode 1 does not reset every field; the locale and the
  // watermark id keep their values in both modes. The machine id goes to 123 in both, whatever it
  // held.
  const Case cases[] = {
      {"output tray: always kept when merging", items::tdmOutputTrayID, 5, 0, 5},
      {"machine id: the model's", items::tdmMachineID, 124, 123, 123},
      {"machine id of the model stays", items::tdmMachineID, 123, 123, 123},
      {"preset naming preset 11", items::tdmPresetNo, 11, 0, 11},
      {"preset: current settings", items::tdmPresetNo, -1, 0, -1},
      {"preset naming nothing", items::tdmPresetNo, -2, 0, 0},
      {"output paper same as document", items::tdmOutPaperSize, 1024, 1024, 1024},
      {"output paper 118", items::tdmOutPaperSize, 118, 1024, 118},
      {"output paper 300", items::tdmOutPaperSize, 300, 1024, 1024},
      {"zoom 20", items::tdmScaleH, 20, 100, 20},
      {"zoom 401", items::tdmScaleH, 401, 100, 100},
      {"brightness -50", items::tdmBrightness, -50, 0, -50},
      {"brightness 51", items::tdmBrightness, 51, 0, 0},
      {"language us", items::tdmLanguageID, 1, 1, 1},
      {"language unknown", items::tdmLanguageID, 200, 1, 1},
      {"locale kept in both modes", items::tdmLocaleID, 9, 9, 9},
      {"watermark id left alone", items::tdmWmID, 77, 77, 77},
      {"list member kept", items::tdmCharBlack, 5, 0, 5},
      {"list stranger", items::tdmCharBlack, 9, 0, 0},
      {"range 1-9", items::tdmItem0401, 7, 5, 7},
      {"range 1-9 exceeded", items::tdmItem0401, 12, 5, 5},
      {"always the default", items::tdmItem0447, 7, 2, 2},
      {"a row past item 617", items::tdmItem0689, 7, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FieldHandlerRow* row = FindFieldHandlerRow(c.item);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->handler, nullptr);
    ItemDescriptor* descriptor = FindItem(context_, c.item);
    ASSERT_NE(descriptor, nullptr);
    for (int32_t mode : {kHandlerModeDefaults, kHandlerModeMerge}) {
      // The value is written again for each mode because the first call may have replaced it.
      // Reading it back through the descriptor hands the handler what the field really stores.
      Set(c.item, c.value);
      const int32_t value = static_cast<int32_t>(ReadItemField(context_, descriptor));
      const int32_t kept = row->handler(c.item, value, descriptor, row->default_value, mode, context_);
      const int32_t expected = mode == kHandlerModeDefaults ? c.mode1 : c.mode2;
      EXPECT_EQ(Get(c.item), expected) << "mode " << mode;
      // A handler answers whether it left the value.
      if (expected != value) {
        // Only one direction is checked: a changed field must answer 0. A handler that writes the
        // value already there, such as machine id 123, may give either answer.
        EXPECT_EQ(kept, 0) << "mode " << mode;
      }
    }
  }
}

TEST_F(FieldHandlersTest, ResolutionAndMarginHandlersFollowTheCurrentSettings) {
  ItemDescriptor* width = FindItem(context_, items::tdmDstResolutionW);
  const FieldHandlerRow* row = FindFieldHandlerRow(items::tdmDstResolutionW);
  ASSERT_NE(row, nullptr);
  // A listed resolution stays when merging; otherwise the print quality
  // takes its place when the model knows it, else 600.
  struct Case {
    int32_t value, quality, mode, expected;
  };
  // Mode 1 ignores the listed 1200 and takes the print quality 300. In mode 2 the unknown 7 is
  // replaced by the quality 300, but a quality of 7 or the code -3 is no resolution either, so the
  // result falls to 600.
  for (const Case& c : {Case{1200, 300, 2, 1200}, Case{1200, 300, 1, 300}, Case{7, 300, 2, 300},
                        Case{7, 7, 2, 600}, Case{7, -3, 2, 600}}) {
    Set(items::dmPrintQuality, c.quality);
    Set(items::tdmDstResolutionW, c.value);
    row->handler(items::tdmDstResolutionW, c.value, width, row->default_value, c.mode, context_);
    EXPECT_EQ(Get(items::tdmDstResolutionW), c.expected) << c.value << " " << c.quality << " " << c.mode;
  }

  // Margins: at most 50.0 mm in dots of the current resolution.
  const FieldHandlerRow* margin = FindFieldHandlerRow(items::tdmMarginOdd);
  ItemDescriptor* odd = FindItem(context_, items::tdmMarginOdd);
  for (int32_t resolution : {600, 1200}) {
    // The resolution has to be in place before the margin handler runs, because the limit is
    // worked out from it.
    Set(items::tdmDstResolutionW, resolution);
    // 500 tenths of a millimetre are about 1.97 inches, so roughly 1181 dots at 600 and 2362 at
    // 1200.
    const int32_t limit = FromDisplayUnits(kUnitTenthMillimetre, 500, resolution);
    ASSERT_GT(limit, resolution);  // more than an inch
    // A margin one dot over the limit becomes 0; it is not cut down to the limit. The negative
    // margin of the same size stays.
    for (int32_t value : {limit, limit + 1, -limit}) {
      Set(items::tdmMarginOdd, value);
      margin->handler(items::tdmMarginOdd, value, odd, margin->default_value, kHandlerModeMerge, context_);
      EXPECT_EQ(Get(items::tdmMarginOdd), value <= limit ? value : 0) << resolution << " " << value;
    }
  }
}

TEST_F(FieldHandlersTest, VersionTextGetsTheModelsVersion) {
  // tdmTQDXVer is a text field: its number is written as text, never as an
  // address.
  ItemDescriptor* version = FindItem(context_, items::tdmTQDXVer);
  const FieldHandlerRow* row = FindFieldHandlerRow(items::tdmTQDXVer);
  ASSERT_NE(row, nullptr);
  // The answer is 0 because the handler replaces the text of the field, here with the digits of
  // the version.
  EXPECT_EQ(row->handler(items::tdmTQDXVer, 0, version, row->default_value, kHandlerModeMerge, context_), 0);
  WCHAR text[64] = {};
  ASSERT_TRUE(GetItemText(context_, version, text));
  EXPECT_EQ(std::u16string(text), u"16");
}

TEST_F(FieldHandlersTest, WalkHandsOnlyUndescribedItemsToTheHandlers) {
  Describe(kDescription);
  // Described with a node: the validation corrects, the handler's range
  // (20-400) does not apply.
  Set(items::tdmScaleH, 410);
  // A symbol but no node: neither touches it.
  Set(items::tdmScaleV, 9000);
  // No symbol: the handlers decide.
  Set(items::tdmItem0401, 7);
  Set(items::tdmItem0447, 9);
  Set(items::tdmItem0689, 9);
  // In merge mode 7 stays in tdmItem0401, whose handler allows 1 to 9. The two items set to 9 go
  // to their defaults 2 and 1, which proves that the walk reached their handlers.
  RunFieldHandlers(AsDevmode(buffer_), context_, kHandlerModeMerge);
  EXPECT_EQ(Get(items::tdmScaleH), 100);
  EXPECT_EQ(Get(items::tdmScaleV), 9000);
  EXPECT_EQ(Get(items::tdmItem0401), 7);
  EXPECT_EQ(Get(items::tdmItem0447), 2);
  EXPECT_EQ(Get(items::tdmItem0689), 1);

  // The same item that kept 7 in merge mode now goes to its default 5, so the mode reaches the
  // handlers through the walk.
  RunFieldHandlers(AsDevmode(buffer_), context_, kHandlerModeDefaults);
  EXPECT_EQ(Get(items::tdmItem0401), 5);

  // Nothing happens for an unknown mode or without a DEVMODE.
  Set(items::tdmItem0401, 8);
  // 8 is a legal value but not the default, so a walk that took mode 3 for the defaults mode would
  // show up as 5.
  RunFieldHandlers(AsDevmode(buffer_), context_, 3);
  RunFieldHandlers(nullptr, context_, kHandlerModeDefaults);
  EXPECT_EQ(Get(items::tdmItem0401), 8);
}

}  // namespace

// The verify operations: for each a record and settings that hold, then
// one change at a time to a compared setting or record field (or to one the
// operation must leave alone).
#include "code64/exclude/engine/status_verify.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/chapters.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/support/api_queries.h"
#include "code64/exclude/records/status_records.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

using tqdxdrv::CopyProtectRecord;
using tqdxdrv::HeaderFooterRecord;
using tqdxdrv::PerfectBindRecord;

constexpr char kPrinter[] = "Status Verify Office";

// One setting, written with SetItemValue and then read back. The value has to come back unchanged,
// so a negative number is written in the bit pattern the item returns, such as 0xFFFFFFFB for -5.
struct Value {
  ItemNumber item;
  ItemValue value;
};
// One text setting. An empty text is a real setting here: the copy guard scenario stores u"" to
// clear the pattern text, which is different from leaving the item out of the list.
struct Text {
  ItemNumber item;
  std::u16string text;
};
// A length item set from a display length, as the set operations store it.
struct Length {
  ItemNumber item;
  int32_t display;
};
// One 32-bit record field, found by its byte offset. Offset 0 is the record version. A field that
// no list names stays zero, because Run starts from a zeroed record.
struct Field {
  size_t offset;
  int32_t value;
};
// A 16-bit record field (the colour balance's).
struct HalfField {
  size_t offset;
  int16_t value;
};
// One fixed-width text field in the record. The width is that of the whole field, not of the text,
// so Apply can clear the rest of the field and cut a text that is too long.
struct TextField {
  size_t offset;
  size_t width;
  std::string text;
};

// Settings and record fields; a change applies its lists over a baseline.
struct Inputs {
  // Apply works through each list from front to back, so a later entry for the same item or offset
  // replaces an earlier one. Several scenarios rely on this: they copy another baseline and append
  // only what differs. Settings go to the context, while the three field lists go only to the
  // record buffer.
  std::vector<Value> values = {};
  std::vector<Text> texts = {};
  std::vector<Length> lengths = {};
  std::vector<Field> fields = {};
  std::vector<TextField> text_fields = {};
  std::vector<HalfField> half_fields = {};
};

// One deviation from a scenario's baseline and the answer the verify operation must give for it: 1
// when the settings still hold what the record asks, -1 when they do not. An expected 1 marks
// something the operation must ignore.
struct Change {
  const char* what;
  Inputs inputs;
  int32_t expected;
};

// A status number, the record it is verified with, and the changes tried against it. The baseline
// must itself verify as 1. It must also list every setting that a change alters and verify
// compares, since reapplying the baseline is the only way Run undoes a change.
struct Scenario {
  const char* what;
  int32_t status;
  size_t record_size;
  Inputs baseline;
  std::vector<Change> changes;
};

// Tests describe Scenarios, and Run plays them through Apply against a context from an opened
// handle. Settings live in that context and outlast a single Run, so scenarios that share a
// context in one test also share whatever their baselines do not set.
class StatusVerifyTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kPrinter);
  }
  // The model feature overrides are set without a context or handle, so closing the printer does
  // not tie them off. Resetting them here keeps a value forced by one test, such as feature 19,
  // from reaching the next.
  void TearDown() override {
    ApiPrinterTest::TearDown();
    ResetModelFeaturesForTesting();
  }

  // Puts a set of inputs into the context and the record. It returns void because the ASSERT
  // macros need that, and a failed ASSERT leaves only this function. Callers therefore check
  // HasFatalFailure before they go on.
  static void Apply(DriverContext* context, const Inputs& inputs, std::vector<uint8_t>* record) {
    for (const Value& v : inputs.values) {
      // The value is read back at once because the verify results mean nothing if the setting did
      // not arrive. Checking inside the loop also lets a list name the same item twice, as the
      // appended baselines do: each entry is compared before the next one replaces it.
      SetItemValue(context, v.item, v.value);
      ASSERT_EQ(GetItemValue(context, v.item), v.value) << v.item;
    }
    for (const Text& t : inputs.texts) ASSERT_TRUE(SetItemTextByNumber(context, t.item, t.text.c_str())) << t.item;
    // Lengths are given in the display unit that the record fields use, so a scenario can write
    // the same number on both sides, such as 55 for the head cut item and for the head_cut field.
    // They are not read back here.
    for (const Length& l : inputs.lengths) SetDisplayLength(context, l.item, l.display);
    for (const Field& f : inputs.fields) {
      // The offsets come from the full record struct, but the buffer may be cut to an earlier
      // version's size. This stops a scenario from naming a field that its record does not
      // contain, which would write past the vector's end.
      ASSERT_LE(f.offset + sizeof f.value, record->size());
      std::memcpy(record->data() + f.offset, &f.value, sizeof f.value);
    }
    for (const TextField& f : inputs.text_fields) {
      ASSERT_LE(f.offset + f.width, record->size());
      // Clearing the whole field first removes the baseline's text. Without it, writing "Final"
      // over "Draft copy" would replace only the first five bytes and leave "Final copy".
      std::memset(record->data() + f.offset, 0, f.width);
      // The copy stops at the field width and adds no terminator. A shorter text is ended by the
      // zeros just written; one as long as the field or longer fills it completely and leaves it
      // without an end.
      std::memcpy(record->data() + f.offset, f.text.data(), std::min(f.text.size(), f.width));
    }
    for (const HalfField& f : inputs.half_fields) {
      // Two bytes are written, not four: a 32-bit write at one colour's offset would also
      // overwrite the two bytes that follow it.
      ASSERT_LE(f.offset + sizeof f.value, record->size());
      std::memcpy(record->data() + f.offset, &f.value, sizeof f.value);
    }
  }

  // Runs the status's bound verify operation on a record of exactly the
  // scenario's size (so a read past the caller's version shows under ASan).
  void Run(DriverContext* context, const Scenario& scenario) {
    SCOPED_TRACE(scenario.what);
    // The operation is taken from the status table instead of being called by name, so a status
    // bound to the wrong verify operation, or to none, fails here too.
    const StatusItemRow* row = GetStatusRow(scenario.status);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->verify, nullptr);
    std::vector<uint8_t> base(scenario.record_size, 0);
    Apply(context, scenario.baseline, &base);
    // A fatal failure inside Apply returns only from Apply. Without this check the verify call
    // would run on a half-applied baseline and report a misleading second failure.
    if (HasFatalFailure()) return;
    // The baseline has to verify first. If it did not, every change that expects -1 would pass for
    // the wrong reason. This is an EXPECT, so the changes are still tried after a failure and
    // their results are reported as well.
    EXPECT_EQ(row->verify(context, scenario.status, base.data(), nullptr, 0), 1) << "baseline";
    for (const Change& change : scenario.changes) {
      SCOPED_TRACE(change.what);
      // Each change gets a fresh copy of the baseline record, so record edits never pile up.
      // Settings have no such copy: they sit in the context and are put back after the verify
      // call.
      std::vector<uint8_t> record = base;
      Apply(context, change.inputs, &record);
      if (HasFatalFailure()) return;
      EXPECT_EQ(row->verify(context, scenario.status, record.data(), nullptr, 0), change.expected);
      // Back to the baseline settings for the next change.
      Apply(context, scenario.baseline, &record);
      // Reapplying the baseline restores only the items it lists. A change may set an item outside
      // the baseline, as the mark paper scenario does with the cover's type and tray, and that
      // value then stays for the rest of the test.
      if (HasFatalFailure()) return;
    }
  }
};

// Only the switch is put into the settings. The other three entries, 1, 50 and 20 at offsets 4, 8
// and 12, are record fields and no item is set for them, so the one change isolates the switch.
TEST_F(StatusVerifyTest, MarginShiftNeedsTheMarginSwitchOn) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  // The record has no switch field: every set turns the margin on.
  const Scenario scenario{"margin shift",
                          18,
                          sizeof(tqdxdrv::MarginShiftRecord),
                          {.values = {{items::tdmFuncSelectMargin, 1}}, .fields = {{4, 1}, {8, 50}, {12, 20}}},
                          {{"margin switch off", {.values = {{items::tdmFuncSelectMargin, 0}}}, -1}}};
  Run(Context(handle), scenario);
}

// The flags value 0x5 has bits 0 and 2 set and bit 1 clear, which asks the date and the string but
// not the page. The page items hold 5 and 3 while the record says 1 and 1, so a baseline answer of
// 1 shows that the fields of a switch not asked are skipped. The page switch itself is still
// compared, in both directions.
TEST_F(StatusVerifyTest, HeaderFooterComparesTheSwitchesAndTheFieldsOfThoseOn) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  using R = HeaderFooterRecord;
  // Date and string (form 2) on, page off; the page's position and form
  // are left at values the record does not ask.
  const Inputs on{.values = {{items::tdmHFFuncSelectDate, 1},
                             {items::tdmHFFuncSelectPage, 0},
                             {items::tdmHFFuncSelectString, 1},
                             {items::tdmHFDatePosi, 2},
                             {items::tdmHFDateForm, 1},
                             {items::tdmHFPagePosi, 5},
                             {items::tdmHFPageForm, 3},
                             {items::tdmHFStrPosi, 4},
                             {items::tdmHFStrForm, 2},
                             {items::tdmHFFontPoint, 10}},
                  .texts = {{items::tdmHFString, u"Draft copy"}, {items::tdmHFFontName, u"Sans Plain"}},
                  .fields = {{offsetof(R, flags), 0x5},
                             {offsetof(R, font_point), 10},
                             {offsetof(R, date_position), 2},
                             {offsetof(R, date_form), 1},
                             {offsetof(R, page_position), 1},
                             {offsetof(R, page_form), 1},
                             {offsetof(R, string_position), 4},
                             {offsetof(R, string_form), 2}},
                  .text_fields = {{offsetof(R, text), sizeof(R::text), "Draft copy"},
                                  {offsetof(R, font_name), sizeof(R::font_name), "Sans Plain"}}};
  // These changes alter either side: some move the setting away from the record, others move the
  // record away from the setting. The 33 characters are cut at the field width by Apply, so a
  // field of up to 33 bytes has no terminating zero left. In the last case the font point item is
  // 99 against 10 in the record and still holds, because with no flag set the font is not
  // compared.
  std::vector<Change> changes = {
      {"flag bits above the three are ignored", {.fields = {{offsetof(R, flags), 0x5 | 0x100}}}, 1},
      {"page switch on though not asked", {.values = {{items::tdmHFFuncSelectPage, 1}}}, -1},
      {"date switch off though asked", {.values = {{items::tdmHFFuncSelectDate, 0}}}, -1},
      {"date position differs", {.values = {{items::tdmHFDatePosi, 3}}}, -1},
      {"string form differs", {.values = {{items::tdmHFStrForm, 1}}}, -1},
      {"string text differs", {.text_fields = {{offsetof(R, text), sizeof(R::text), "Final"}}}, -1},
      {"string text without its end", {.text_fields = {{offsetof(R, text), sizeof(R::text), std::string(33, 'x')}}},
       -1},
      {"font name differs", {.texts = {{items::tdmHFFontName, u"Serif"}}}, -1},
      {"font point differs", {.values = {{items::tdmHFFontPoint, 12}}}, -1},
      // All off: only the three switches count.
      {"all off with the switches off",
       {.values = {{items::tdmHFFuncSelectDate, 0}, {items::tdmHFFuncSelectString, 0}, {items::tdmHFFontPoint, 99}},
        .fields = {{offsetof(R, flags), 0}}},
       1},
  };
  // The same baseline serves both record sizes. This run uses the longer record and carries the
  // full list of changes; the shorter one below needs only a check that its fields are still
  // compared.
  Run(context, {"header and footer, version 2", 47, tqdxdrv::kHeaderFooterRecordSizeV2, on, changes});
  // A version 1 record ends before the print order.
  Inputs v1 = on;
  // The version field and the buffer size have to change together. The version tells the operation
  // where the record ends, and the buffer really ends there, so reading a later field would run
  // past the allocation.
  v1.fields.push_back({0, 1});
  Run(context, {"header and footer, version 1",
                47,
                tqdxdrv::kHeaderFooterRecordSizeV1,
                v1,
                {{"date form differs", {.values = {{items::tdmHFDateForm, 4}}}, -1}}});
}

// The kind field selects what is compared: 0 asks the function off, 1 the copy guard alone, 2 a
// pattern, and 3 a pattern with copy guard. Each kind has its own baseline because each covers a
// different set of items, and an item outside that set may hold anything.
TEST_F(StatusVerifyTest, CopyProtectComparesWhatTheAskedKindWrites) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  using R = CopyProtectRecord;
  // Builds the record's two text fields with a fixed font name. Only the record side comes from
  // here; the matching text and font name items are listed separately in the baseline's texts.
  const auto text_fields = [](const std::string& text) {
    return std::vector<TextField>{{offsetof(R, text), sizeof(R::text), text},
                                  {offsetof(R, font_name), sizeof(R::font_name), "Sans Plain"}};
  };
  // With kind 0 the baseline leaves the copy guard item on and still expects 1, so only the main
  // switch counts. The change asks kind 5 with the main switch on: a kind outside the handled ones
  // must fail instead of being read as either off or on.
  Run(context, {"off",
                55,
                sizeof(R),
                {.values = {{items::tdmFuncSelectCopyProtect, 0}, {items::tdmCopyProtectFuncSelectCopyGuard, 1}},
                 .fields = {{offsetof(R, kind), 0}}},
                {{"a kind the set refuses", {.values = {{items::tdmFuncSelectCopyProtect, 1}},
                                             .fields = {{offsetof(R, kind), 5}}}, -1}}});
  // Copy guard alone also requires the pattern text to be empty. That is why the baseline stores
  // an empty text explicitly, and why a leftover "COPY" fails although both switches are right.
  Run(context, {"copy guard only",
                55,
                sizeof(R),
                {.values = {{items::tdmFuncSelectCopyProtect, 1}, {items::tdmCopyProtectFuncSelectCopyGuard, 1}},
                 .texts = {{items::tdmCopyProtectChar, u""}},
                 .fields = {{offsetof(R, kind), 1}}},
                {{"switch off", {.values = {{items::tdmFuncSelectCopyProtect, 0}}}, -1},
                 {"copy guard off", {.values = {{items::tdmCopyProtectFuncSelectCopyGuard, 0}}}, -1},
                 {"a pattern text left", {.texts = {{items::tdmCopyProtectChar, u"COPY"}}}, -1}}});
  // A pattern at a position with an outline, a mask and an angle.
  const Inputs pattern{.values = {{items::tdmFuncSelectCopyProtect, 1},
                                  {items::tdmCopyProtectFuncSelectCopyGuard, 0},
                                  {items::tdmCopyProtectColor, 2},
                                  {items::tdmCopyProtectDensity, 3},
                                  {items::tdmCopyProtectFuncSelectMaskPattern, 1},
                                  {items::tdmCopyProtectTileMask, 4},
                                  {items::tdmItem0516, 1},
                                  {items::tdmCopyProtectFuncSelectRepeat, 0},
                                  {items::tdmCopyProtectPosi, 0},
                                  {items::tdmCopyProtectAngle, 45},
                                  {items::tdmCopyProtectFuncSelectOutline, 1},
                                  {items::tdmItem0520, 0},
                                  {items::tdmCopyProtectFontPoint, 36},
                                  {items::tdmCopyProtectFontStyle, 1}},
                       .texts = {{items::tdmCopyProtectChar, u"COPY"}, {items::tdmCopyProtectFontName, u"Sans Plain"}},
                       .fields = {{offsetof(R, kind), 2},
                                  {offsetof(R, color), 2},
                                  {offsetof(R, density), 3},
                                  {offsetof(R, tile_mask), 4},
                                  {offsetof(R, switch_pattern), 1},
                                  {offsetof(R, font_point), 36},
                                  {offsetof(R, font_style), 1},
                                  {offsetof(R, angle), 45},
                                  {offsetof(R, position), 0},
                                  {offsetof(R, edge), 3}},
                       .text_fields = text_fields("COPY")};
  // Some record fields stand for more than one item. A tile_mask of 4 needs the mask switch on and
  // the mask item at 4, while 0 needs the mask switch off. An edge of 3 holds with the outline
  // switch at 1 and tdmItem0520 at 0; an edge of 255 does not hold with those same items.
  Run(context, {"pattern",
                55,
                sizeof(R),
                pattern,
                {{"copy guard on", {.values = {{items::tdmCopyProtectFuncSelectCopyGuard, 1}}}, -1},
                 {"colour differs", {.values = {{items::tdmCopyProtectColor, 1}}}, -1},
                 {"density differs", {.values = {{items::tdmCopyProtectDensity, 1}}}, -1},
                 {"mask switch off", {.values = {{items::tdmCopyProtectFuncSelectMaskPattern, 0}}}, -1},
                 {"mask differs", {.values = {{items::tdmCopyProtectTileMask, 5}}}, -1},
                 {"no mask asked but the mask switch on", {.fields = {{offsetof(R, tile_mask), 0}}}, -1},
                 {"switch pattern differs", {.values = {{items::tdmItem0516, 0}}}, -1},
                 {"angle differs", {.values = {{items::tdmCopyProtectAngle, 30}}}, -1},
                 {"outline off", {.values = {{items::tdmCopyProtectFuncSelectOutline, 0}}}, -1},
                 {"white background asked", {.fields = {{offsetof(R, edge), 255}}}, -1},
                 {"text differs", {.texts = {{items::tdmCopyProtectChar, u"VOID"}}}, -1},
                 {"font name differs", {.texts = {{items::tdmCopyProtectFontName, u"Serif"}}}, -1},
                 {"font point differs", {.values = {{items::tdmCopyProtectFontPoint, 48}}}, -1},
                 {"font style differs", {.values = {{items::tdmCopyProtectFontStyle, 0}}}, -1}}});
  // With copy guard, repeated over the page: the colour and mask are not
  // the set's to write, the reverse and line pitch are.
  Inputs repeat = pattern;
  // The appended entries replace the pattern's earlier ones because Apply runs in order. The
  // colour item becomes 9 while the record still says 2, so the baseline itself shows that the
  // colour is not compared with copy guard on. The angle item 0xFFF1 is 65521, which is 65536 -
  // 15, the 16-bit form of the -15 that the record asks.
  repeat.values.insert(repeat.values.end(), {{items::tdmCopyProtectFuncSelectCopyGuard, 1},
                                             {items::tdmCopyProtectColor, 9},
                                             {items::tdmCopyProtectFuncSelectRepeat, 1},
                                             {items::tdmCopyProtectFuncSelectReverse, 1},
                                             {items::tdmCopyProtectLinePitch, 6},
                                             {items::tdmCopyProtectAngle, 0xFFF1}});
  // Kind 3 asks the pattern together with copy guard, and position 64 asks for repetition. The
  // position item keeps the 0 it had in the pattern baseline, so with a repeated pattern the
  // repeat switch is compared and the position item is not.
  repeat.fields.insert(repeat.fields.end(), {{offsetof(R, kind), 3},
                                             {offsetof(R, position), 64},
                                             {offsetof(R, line_pitch), 6},
                                             {offsetof(R, reversed), 1},
                                             {offsetof(R, angle), -15}});
  // Only what repetition adds is varied here. The line pitch and the reverse switch do not appear
  // in the single-position baseline above, so this is the scenario that covers them.
  Run(context, {"repeated pattern with copy guard",
                55,
                sizeof(R),
                repeat,
                {{"reverse differs", {.values = {{items::tdmCopyProtectFuncSelectReverse, 0}}}, -1},
                 {"line pitch differs", {.values = {{items::tdmCopyProtectLinePitch, 7}}}, -1},
                 {"repeat off", {.values = {{items::tdmCopyProtectFuncSelectRepeat, 0}}}, -1}}});
}

// The cut option decides which of the remaining fields count. Each baseline below deliberately
// leaves the fields of the other option in disagreement, so its own answer of 1 already proves
// that they are skipped.
TEST_F(StatusVerifyTest, PerfectBindComparesTheCutPositionsOfTheAskedOption) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  using R = PerfectBindRecord;
  // The baseline has the switch item on while the record asks off, and it still holds: asking this
  // function off does not require the item to be off. Asking it on does require the item to be on,
  // which is what the change checks.
  Run(context, {"off",
                80,
                sizeof(R),
                {.values = {{items::tdmFunc2SelectPerfectBind, 1}}, .fields = {{offsetof(R, function_switch), 0}}},
                {{"on asked with the switch off",
                  {.values = {{items::tdmFunc2SelectPerfectBind, 0}}, .fields = {{offsetof(R, function_switch), 1}}},
                  -1}}});
  // Cut option 3 (head, tail and fore edge), a negative adjustment.
  const Inputs head_tail_fore{
      .values = {{items::tdmFunc2SelectPerfectBind, 1},
                 {items::tdmBodyPrint, 9},
                 {items::tdmPerfectBindPos, 1},
                 {items::tdmItem0702, 3},
                 {items::tdmItem0703, 2},
                 {items::tdmPfectBindFinSize, 11}},
      .lengths = {{items::tdmAjstPosVer, -25},
                  {items::tdmAjstPosHor, 30},
                  {items::tdmCutPosHead, 55},
                  {items::tdmCutPosTail, 60},
                  {items::tdmCutPosFore, 123},
                  {items::tdmCutPosWidth, 7}},
      .fields = {{offsetof(R, function_switch), 1},
                 {offsetof(R, body_print), 9},
                 {offsetof(R, binding_position), 1},
                 {offsetof(R, cut_option), 3},
                 {offsetof(R, finishing_size), 9},
                 {offsetof(R, tray), 2},
                 {offsetof(R, vertical_adjustment), -25},
                 {offsetof(R, horizontal_adjustment), 30},
                 {offsetof(R, head_cut), 55},
                 {offsetof(R, tail_cut), 60},
                 {offsetof(R, fore_edge_cut), 123},
                 {offsetof(R, cut_width), 8}}};
  // Under option 3 the finishing size is 9 in the record against 11 in the item, and the cut width
  // is 8 against 7, yet the baseline holds. The adjustments are compared with their sign, so 25
  // fails against -25, and a difference of one display unit, 31 against 30, is enough to fail.
  Run(context, {"head, tail and fore edge",
                80,
                sizeof(R),
                head_tail_fore,
                {{"switch off", {.values = {{items::tdmFunc2SelectPerfectBind, 0}}}, -1},
                 {"body print differs", {.values = {{items::tdmBodyPrint, 8}}}, -1},
                 {"position differs", {.values = {{items::tdmPerfectBindPos, 2}}}, -1},
                 {"cut option differs", {.values = {{items::tdmItem0702, 1}}}, -1},
                 {"tray differs", {.values = {{items::tdmItem0703, 1}}}, -1},
                 {"vertical adjustment differs", {.lengths = {{items::tdmAjstPosVer, 25}}}, -1},
                 {"horizontal adjustment differs", {.lengths = {{items::tdmAjstPosHor, 31}}}, -1},
                 {"head cut differs", {.lengths = {{items::tdmCutPosHead, 56}}}, -1},
                 {"tail cut differs", {.lengths = {{items::tdmCutPosTail, 70}}}, -1},
                 {"fore edge cut differs", {.lengths = {{items::tdmCutPosFore, 100}}}, -1}}});
  // Starts from the option 3 inputs and switches to option 4 by appending. The copy must be made
  // before anything is appended, so that the constant baseline above stays as it was run.
  Inputs finishing = head_tail_fore;
  finishing.values.push_back({items::tdmItem0702, 4});
  finishing.lengths.push_back({items::tdmCutPosAdjst, -12});
  // The finishing size field moves to 11 to match the item, since option 4 compares it. The head
  // cut goes the other way: the record now says 1 while the item still holds 55, and the baseline
  // must hold all the same.
  finishing.fields.insert(finishing.fields.end(), {{offsetof(R, cut_option), 4},
                                                   {offsetof(R, finishing_size), 11},
                                                   {offsetof(R, head_cut), 1},
                                                   {offsetof(R, cut_adjustment), -12}});
  // The two changes cover what option 4 adds: the finishing size, and the cut adjustment with its
  // sign, where 12 must fail against -12.
  Run(context, {"finishing size",
                80,
                sizeof(R),
                finishing,
                {{"finishing size differs", {.values = {{items::tdmPfectBindFinSize, 12}}}, -1},
                 {"cut adjustment differs", {.lengths = {{items::tdmCutPosAdjst, 12}}}, -1}}});
}

// The colour status compares dmColor, and the colour item as well only on
// models whose colour status drives it.
TEST_F(StatusVerifyTest, ColourComparesTheColourItemOnlyWithItsModelFeature) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // Offset 4 is the value, directly after the version. Both colour items start at 2 to match it,
  // so the same baseline holds whichever way the feature is set.
  const Inputs colour{.values = {{items::dmColor, 2}, {items::tdmColor, 2}}, .fields = {{4, 2}}};
  // The feature is forced to 0 instead of relying on what the test model has. The second scenario
  // forces it to 1 on the same context, so nothing but the feature differs between the two.
  SetModelFeatureForTesting(19, 0);
  Run(context, {"without the feature",
                5,
                sizeof(tqdxdrv::ValueRecord),
                colour,
                {{"dmColor differs", {.values = {{items::dmColor, 1}}}, -1},
                 {"the colour item is not compared", {.values = {{items::tdmColor, 1}}}, 1}}});
  // The same change, tdmColor at 1 against 2 in the record, was expected to give 1 above and gives
  // -1 here. The result for dmColor must be the same in both scenarios.
  SetModelFeatureForTesting(19, 1);
  Run(context, {"with the feature",
                5,
                sizeof(tqdxdrv::ValueRecord),
                colour,
                {{"dmColor differs", {.values = {{items::dmColor, 1}}}, -1},
                 {"the colour item differs", {.values = {{items::tdmColor, 1}}}, -1}}});
}

// The statuses with a function switch and plain fields: a record that asks
// the function off holds whatever the items say; one that asks it on needs
// the switch item on and each compared field.
TEST_F(StatusVerifyTest, SwitchedStatusesCompareTheirFieldsOnlyWhenAskedOn) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  // One context serves all the scenarios of this test. Each baseline sets its own status's switch
  // and compared items, so their order does not matter as long as a new scenario does the same.
  DriverContext* context = Context(handle);

  using Scale = tqdxdrv::ScaleRecord;
  // Separate horizontal and vertical zoom (type 3), centred, version 2.
  const Inputs scale{.values = {{items::tdmFuncSelectScale, 1},
                                {items::tdmScaleType, 3},
                                {items::tdmScaleH, 150},
                                {items::tdmScaleV, 80},
                                {items::tdmScaleCentering, 1}},
                     .fields = {{0, 2},
                                {offsetof(Scale, scale_type), 3},
                                {offsetof(Scale, horizontal_scale), 150},
                                {offsetof(Scale, vertical_scale), 80},
                                {offsetof(Scale, centering), 1},
                                {offsetof(Scale, function_switch), 1}}};
  // The scale type decides which percentages count. With type 1 the vertical item may be 81
  // against 80 in the record; with type 2 the horizontal may be 151 against 150 as well. The
  // version 1 case keeps the full-size buffer and a centering field of 1, so the version number
  // alone must stop the comparison with an item at 0.
  Run(context, {"scale",
                11,
                sizeof(Scale),
                scale,
                {{"switch off", {.values = {{items::tdmFuncSelectScale, 0}}}, -1},
                 {"asked off with the switch off",
                  {.values = {{items::tdmFuncSelectScale, 0}, {items::tdmScaleType, 1}},
                   .fields = {{offsetof(Scale, function_switch), 0}}},
                  1},
                 {"type differs", {.values = {{items::tdmScaleType, 1}}}, -1},
                 {"horizontal differs", {.values = {{items::tdmScaleH, 151}}}, -1},
                 {"vertical differs", {.values = {{items::tdmScaleV, 81}}}, -1},
                 {"centering differs", {.values = {{items::tdmScaleCentering, 0}}}, -1},
                 // A uniform zoom has no vertical percentage of its own.
                 {"uniform zoom ignores the vertical",
                  {.values = {{items::tdmScaleType, 1}, {items::tdmScaleV, 81}},
                   .fields = {{offsetof(Scale, scale_type), 1}}},
                  1},
                 {"fit to paper ignores both percentages",
                  {.values = {{items::tdmScaleType, 2}, {items::tdmScaleH, 151}, {items::tdmScaleV, 81}},
                   .fields = {{offsetof(Scale, scale_type), 2}}},
                  1},
                 {"version 1 has no centering",
                  {.values = {{items::tdmScaleCentering, 0}}, .fields = {{0, 1}}},
                  1}}});

  using Cover = tqdxdrv::FrontCoverRecord;
  // The tray and type have different values, 3 and 2, so a comparison that mixed the two fields up
  // could not pass the baseline.
  const Inputs cover{.values = {{items::tdmFuncSelectCover, 1},
                                {items::tdmCoverType, 2},
                                {items::tdmCoverInputTray, 3}},
                     .fields = {{offsetof(Cover, cover_type), 2},
                                {offsetof(Cover, cover_tray), 3},
                                {offsetof(Cover, function_switch), 1}}};
  // In the last case the cover type item is 1 against 2 in the record, and it must still hold
  // because the function is asked off. With the function on, the same difference fails in the
  // second case.
  Run(context, {"front cover",
                12,
                sizeof(Cover),
                cover,
                {{"switch off", {.values = {{items::tdmFuncSelectCover, 0}}}, -1},
                 {"type differs", {.values = {{items::tdmCoverType, 1}}}, -1},
                 {"tray differs", {.values = {{items::tdmCoverInputTray, 2}}}, -1},
                 {"asked off",
                  {.values = {{items::tdmFuncSelectCover, 0}, {items::tdmCoverType, 1}},
                   .fields = {{offsetof(Cover, function_switch), 0}}},
                  1}}});

  using Mark = tqdxdrv::MarkPaperRecord;
  // The mark paper record has the same kind of fields as the front cover, type, tray and switch,
  // but its own items. The values 1 and 2 differ from the 2 and 3 left in the cover's items by the
  // previous scenario, so reading the wrong items already breaks the baseline.
  const Inputs mark{.values = {{items::tdmFuncSelectMark, 1},
                               {items::tdmMarkPaperType, 1},
                               {items::tdmMPInputTray, 2}},
                    .fields = {{offsetof(Mark, paper_type), 1},
                               {offsetof(Mark, tray), 2},
                               {offsetof(Mark, function_switch), 1}}};
  Run(context, {"mark paper",
                13,
                sizeof(Mark),
                mark,
                {{"switch off", {.values = {{items::tdmFuncSelectMark, 0}}}, -1},
                 // The front cover's items are not the mark paper's.
                 {"the cover's items differ",
                  {.values = {{items::tdmCoverType, 3}, {items::tdmCoverInputTray, 4}}},
                  1},
                 {"type differs", {.values = {{items::tdmMarkPaperType, 2}}}, -1},
                 {"tray differs", {.values = {{items::tdmMPInputTray, 3}}}, -1},
                 {"asked off",
                  {.values = {{items::tdmFuncSelectMark, 0}}, .fields = {{offsetof(Mark, function_switch), 0}}},
                  1}}});

  using Cut = tqdxdrv::CutForeEdgeRecord;
  // 1/1200 inch stored, tenths of a millimetre asked: 1200 is 25.4 mm.
  Run(context, {"fore-edge cut",
                81,
                sizeof(Cut),
                {.values = {{items::tdmFunc2SelectCutForeEdge, 1}, {items::tdmPosCutForeEdge, 1200}},
                 .fields = {{offsetof(Cut, function_switch), 1}, {offsetof(Cut, cut_position), 254}}},
                {{"switch off", {.values = {{items::tdmFunc2SelectCutForeEdge, 0}}}, -1},
                 {"position differs", {.values = {{items::tdmPosCutForeEdge, 2400}}}, -1},
                 {"position asked in stored units", {.fields = {{offsetof(Cut, cut_position), 1200}}}, -1},
                 {"asked off",
                  {.values = {{items::tdmFunc2SelectCutForeEdge, 0}}, .fields = {{offsetof(Cut, function_switch), 0}}},
                  1}}});

  using Fold = tqdxdrv::FoldOptionsRecord;
  // The ping fold has a switch item of its own but is compared as an ordinary field: the record's
  // function switch decides whether it counts, together with the stamp and the type. In the last
  // case the type item is 1 against 2 and is ignored, because the fold is asked off.
  Run(context, {"fold options",
                82,
                sizeof(Fold),
                {.values = {{items::tdmFuncSelectFold, 1},
                            {items::tdmFoldStamp, 1},
                            {items::tdmFoldType, 2},
                            {items::tdmFunc2SelectPingFold, 1}},
                 .fields = {{offsetof(Fold, function_switch), 1},
                            {offsetof(Fold, fold_stamp), 1},
                            {offsetof(Fold, fold_type), 2},
                            {offsetof(Fold, ping_fold), 1}}},
                {{"switch off", {.values = {{items::tdmFuncSelectFold, 0}}}, -1},
                 {"stamp differs", {.values = {{items::tdmFoldStamp, 0}}}, -1},
                 {"type differs", {.values = {{items::tdmFoldType, 1}}}, -1},
                 {"ping fold differs", {.values = {{items::tdmFunc2SelectPingFold, 0}}}, -1},
                 {"asked off",
                  {.values = {{items::tdmFuncSelectFold, 0}, {items::tdmFoldType, 1}},
                   .fields = {{offsetof(Fold, function_switch), 0}}},
                  1}}});

  // The edge corner and the manual-tray orientation read their own "on"
  // field: it decides whether the rest is compared.
  using EdgeCorner = tqdxdrv::SwitchValueRecord;
  // The record is the general one of a value and a switch; its value is compared with the corner
  // position item. When the switch field is 0, a corner of 1 against 2 no longer matters.
  Run(context, {"edge corner",
                68,
                sizeof(EdgeCorner),
                {.values = {{items::tdmFunc2SelectEdgeCorner, 1}, {items::tdmCornerPosi, 2}},
                 .fields = {{offsetof(EdgeCorner, value), 2}, {offsetof(EdgeCorner, function_switch), 1}}},
                {{"switch off", {.values = {{items::tdmFunc2SelectEdgeCorner, 0}}}, -1},
                 {"corner differs", {.values = {{items::tdmCornerPosi, 1}}}, -1},
                 {"asked off",
                  {.values = {{items::tdmFunc2SelectEdgeCorner, 0}, {items::tdmCornerPosi, 1}},
                   .fields = {{offsetof(EdgeCorner, function_switch), 0}}},
                  1}}});

  using Manual = tqdxdrv::ManualTrayOrientationRecord;
  // The function value is compared for equality, not just tested for on. A record asking 0
  // therefore fails while the item is 1, unlike the perfect binding, where asking off holds with
  // the switch item still on.
  Run(context, {"manual-tray orientation",
                58,
                sizeof(Manual),
                {.values = {{items::tdmExtOutput2OrientationManualTray, 1}, {items::tdmOrientationManualTray, 2}},
                 .fields = {{offsetof(Manual, function_value), 1}, {offsetof(Manual, orientation), 2}}},
                {{"function value differs", {.values = {{items::tdmExtOutput2OrientationManualTray, 0}}}, -1},
                 {"orientation differs", {.values = {{items::tdmOrientationManualTray, 1}}}, -1},
                 // Off is a value the item must hold too; the orientation is then free.
                 {"asked off with the item off",
                  {.values = {{items::tdmExtOutput2OrientationManualTray, 0}, {items::tdmOrientationManualTray, 1}},
                   .fields = {{offsetof(Manual, function_value), 0}}},
                  1},
                 {"asked off with the item on", {.fields = {{offsetof(Manual, function_value), 0}}}, -1}}});
}

// The sort compares its switch, and the separation sheet from record
// version 2 on only where the separation-cycle capability is offered.
TEST_F(StatusVerifyTest, SortComparesTheSeparationSheetWhereItIsOffered) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The test model places no control for the separation sheet, so the
  // capability is not offered and the sheet is never compared.
  const CapabilityRow* cycle = GetCapsRow(76);
  // Checks the condition the scenario depends on. If the model offered this capability, the
  // separation sheet would be compared and the case that expects 1 for a differing sheet would
  // fail, so the test stops here with a clearer reason.
  ASSERT_NE(cycle, nullptr);
  ASSERT_EQ(cycle->handler(context, 76, nullptr), 0);
  using Sort = tqdxdrv::SortRecord;
  // The version is 2, so the record does carry the separation sheet, and it is the capability that
  // keeps the field out of the comparison. No item is set for the sort type, which this operation
  // does not compare.
  const Inputs sort{.values = {{items::tdmFuncSelectSort, 1}, {items::tdmExtOutput2SeparationSheet, 1}},
                    .fields = {{0, 2},
                               {offsetof(Sort, sort_type), 1},
                               {offsetof(Sort, separation_sheet), 1},
                               {offsetof(Sort, function_switch), 1}}};
  // Moving the sort type field from 1 to 3 must change nothing, while the switch item off against
  // a record asking on must fail. The separation sheet item goes to 0 against 1 in the record
  // twice, once under each record version, and holds both times.
  Run(context, {"sort",
                19,
                sizeof(Sort),
                sort,
                {{"switch off", {.values = {{items::tdmFuncSelectSort, 0}}}, -1},
                 {"asked off",
                  {.values = {{items::tdmFuncSelectSort, 0}}, .fields = {{offsetof(Sort, function_switch), 0}}},
                  1},
                 {"sort type is not compared", {.fields = {{offsetof(Sort, sort_type), 3}}}, 1},
                 {"separation sheet differs where not offered",
                  {.values = {{items::tdmExtOutput2SeparationSheet, 0}}},
                  1},
                 {"version 1 has no separation sheet",
                  {.values = {{items::tdmExtOutput2SeparationSheet, 0}}, .fields = {{0, 1}}},
                  1}}});
}

// The colour balance compares the three balance items of the adjust object
// in force, as signed 16-bit values.
TEST_F(StatusVerifyTest, ColourBalanceComparesTheAdjustObjectsItems) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  using Balance = tqdxdrv::ColorBalanceRecord;
  // The balance fields sit in a nested triple, so each offset is the triple's place in the record
  // plus the colour's place in the triple. The same three offsets serve both scenarios: the
  // record's general triple is compared even when an adjust object is in force.
  const size_t red = offsetof(Balance, general) + offsetof(tqdxdrv::ColorBalanceTriple, red);
  const size_t green = offsetof(Balance, general) + offsetof(tqdxdrv::ColorBalanceTriple, green);
  const size_t blue = offsetof(Balance, general) + offsetof(tqdxdrv::ColorBalanceTriple, blue);
  // 0xFFFFFFFB is -5 as a 32-bit value, and its low 16 bits, 0xFFFB, are -5 as a signed 16-bit
  // value. The setting is therefore equal to the record's two-byte -5 only when both are compared
  // at that width and with their sign.
  const Inputs general{.values = {{items::tdmAdjustMode, 0},
                                  {items::tdmColorBalanceR, 0xFFFFFFFBu},
                                  {items::tdmColorBalanceG, 3},
                                  {items::tdmColorBalanceB, 0}},
                       .half_fields = {{red, -5}, {green, 3}, {blue, 0}}};
  // The red change sets 5 against -5, so a comparison that dropped the sign would miss it. The
  // green and blue changes are one step each, 4 against 3 and 1 against 0.
  Run(context, {"general balance",
                43,
                sizeof(Balance),
                general,
                {{"red differs", {.values = {{items::tdmColorBalanceR, 5}}}, -1},
                 {"green differs", {.values = {{items::tdmColorBalanceG, 4}}}, -1},
                 {"blue differs", {.values = {{items::tdmColorBalanceB, 1}}}, -1}}});
  // Per object: the object's own items count, the general ones do not.
  const ItemNumber object_red = RemapAdjustItem(items::tdmColorBalanceR, 1);
  // The object's item numbers are obtained through the remapping, not written out, so the test
  // follows whatever items the object has.
  const ItemNumber object_green = RemapAdjustItem(items::tdmColorBalanceG, 1);
  const ItemNumber object_blue = RemapAdjustItem(items::tdmColorBalanceB, 1);
  // The two red items have to be different for the next scenario to mean anything. If they were
  // one item, the general value 7 would simply be replaced by the object's -2, and the baseline
  // could not show which of them is read.
  ASSERT_NE(object_red, items::tdmColorBalanceR);
  // Mode 1 with object 1 makes the object's items count. The general red stays at 7 against -2 in
  // the record and must not disturb the baseline. In the last change the record is untouched and
  // only the object in force moves to 2, whose own balance does not match the record.
  Run(context, {"balance of adjust object 1",
                43,
                sizeof(Balance),
                {.values = {{items::tdmAdjustMode, 1},
                            {items::tdmAdjustObject, 1},
                            {items::tdmColorBalanceR, 7},
                            {object_red, 0xFFFFFFFEu},
                            {object_green, 1},
                            {object_blue, 2}},
                 .half_fields = {{red, -2}, {green, 1}, {blue, 2}}},
                {{"the object's red differs", {.values = {{object_red, 2}}}, -1},
                 {"the object's blue differs", {.values = {{object_blue, 3}}}, -1},
                 {"another object in force", {.values = {{items::tdmAdjustObject, 2}}}, -1}}});
}

// The covers by kind: the reverse cover's kinds 1 and 2 are its types, any
// other kind leaves the type free; kind 0 asks the cover off.
TEST_F(StatusVerifyTest, ReverseCoverComparesTheTypeOfTheAskedKind) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  using Reverse = tqdxdrv::ReverseCoverRecord;
  // The test model offers no reverse-cover outside setting: the field is
  // compared only where the rules admit it.
  ASSERT_EQ(IsItemUsable(context, items::tdmExtOutput2ReverseCoverOutside, 1, 3), 0);
  // Kind and type are both 2 here, and the outside setting is 1 on both sides although it is not
  // compared on this model. That agreement lets a later change move it alone and show that the
  // answer stays 1.
  const Inputs reverse{.values = {{items::tdmFuncSelectReverseCover, 1},
                                  {items::tdmReverseCoverType, 2},
                                  {items::tdmReverseCoverInputTray, 3},
                                  {items::tdmExtOutput2ReverseCoverOutside, 1}},
                       .fields = {{offsetof(Reverse, kind), 2},
                                  {offsetof(Reverse, tray), 3},
                                  {offsetof(Reverse, reverse_cover_outside), 1}}};
  // Kind 1 against type 2 fails, but kind 7 holds even with type 0, because only kinds 1 and 2
  // name a type. Kind 0 is a demand, not a skip: it fails while the cover switch is on. Once the
  // switch is off, the tray may be 1 against 3 in the record.
  Run(context, {"reverse cover",
                65,
                sizeof(Reverse),
                reverse,
                {{"type of the other kind", {.values = {{items::tdmReverseCoverType, 1}}}, -1},
                 {"kind 1 wants type 1", {.fields = {{offsetof(Reverse, kind), 1}}}, -1},
                 {"tray differs", {.values = {{items::tdmReverseCoverInputTray, 2}}}, -1},
                 {"another kind leaves the type free",
                  {.values = {{items::tdmReverseCoverType, 0}}, .fields = {{offsetof(Reverse, kind), 7}}},
                  1},
                 {"the back cover's switch is not the reverse cover's",
                  {.values = {{items::tdmFuncSelectBack, 0}}},
                  1},
                 {"outside differs where not admitted", {.values = {{items::tdmExtOutput2ReverseCoverOutside, 0}}}, 1},
                 {"asked off with the cover on", {.fields = {{offsetof(Reverse, kind), 0}}}, -1},
                 {"asked off with the cover off",
                  {.values = {{items::tdmFuncSelectReverseCover, 0}, {items::tdmReverseCoverInputTray, 1}},
                   .fields = {{offsetof(Reverse, kind), 0}}},
                  1}}});
}

// The creep margins are stored in 1/1200 inch and asked in tenths of a
// millimetre: 1200 is 254, 600 is 127.
TEST_F(StatusVerifyTest, CreepMarginsCompareInTenthsOfAMillimetre) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  using Creep = tqdxdrv::CreepMarginRecord;
  // The inside and outside values differ, so the swapped case can show that each field is compared
  // with its own item. The changed items are far enough off to survive rounding: 1300 is about 275
  // tenths of a millimetre against 254, and 700 is about 148 against 127. A field of 1200 must
  // fail too, although it equals the stored number.
  Run(Context(handle), {"creep margins",
                        71,
                        sizeof(Creep),
                        {.values = {{items::tdmCreepMarginInside, 1200}, {items::tdmCreepMarginOutside, 600}},
                         .fields = {{offsetof(Creep, inside_creep), 254}, {offsetof(Creep, outside_creep), 127}}},
                        {{"inside differs", {.values = {{items::tdmCreepMarginInside, 1300}}}, -1},
                         {"outside differs", {.values = {{items::tdmCreepMarginOutside, 700}}}, -1},
                         {"swapped", {.fields = {{offsetof(Creep, inside_creep), 127},
                                                  {offsetof(Creep, outside_creep), 254}}}, -1},
                         {"asked in stored units", {.fields = {{offsetof(Creep, inside_creep), 1200}}}, -1}}});
}

// The rule gate: a plain-value status whose item the rules grey is refused
// with error 7 before its set, and nothing the set would touch changes.
TEST_F(StatusVerifyTest, TheRuleGateRefusesAGreyedPlainValueAndChangesNothing) {
  // The model's description with the copies greyed on the judgement that
  // greys the colour mode on this machine.
  InstallEditedDescription({{"{ ZKP_dmCopies NULL NULL NULL NULL NULL NULL NULL }",
                             "{ ZKP_dmCopies NULL MonoMachine NULL NULL NULL NULL NULL }"}});
  // The edited description has to be in place before the handle is opened below, so that the
  // context works with the greyed copies. If the installation failed, the rest would be testing
  // the unedited rules.
  if (HasFatalFailure()) return;

  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  const ItemNode* copies = FindItemRuleNode(context, items::dmCopies);
  ASSERT_NE(copies, nullptr);
  // Confirms that the edit really makes the rules refuse the copies. Otherwise a refusal further
  // down could come from some other cause, or the set could succeed for a reason that has nothing
  // to do with the gate.
  ASSERT_EQ(IsValueRefused(copies, 0, context), 1);

  // Copies the devmode, the work section and, if there is one, the chapter table into one byte
  // vector. The lambda holds only the context pointer and reads the memory anew on each call. A
  // table that appeared between two calls would make the vectors differ in length and so would
  // also count as a change.
  const auto capture = [context] {
    std::vector<uint8_t> state(GetContextDevmode(context), GetContextDevmode(context) + GetDevmodeSize());
    state.insert(state.end(), GetWorkSection(context), GetWorkSection(context) + GetWorkSectionSize());
    const auto* chapters = reinterpret_cast<const uint8_t*>(GetChapterTable(context));
    if (chapters != nullptr) state.insert(state.end(), chapters, chapters + kChapterTableRecords * sizeof(ChapterRecord));
    return state;
  };
  const ItemValue copies_before = GetItemValue(context, items::dmCopies);
  const std::vector<uint8_t> before = capture();
  // The buffer starts with a non-zero pattern so that zeros found afterwards must have been
  // written by the call.
  std::vector<uint8_t> changed(64, 0xC3);
  tqdxdrv::ValueRecord record{};
  record.StatusRecordVersion = 1;
  // The requested value always differs from the current one: 4 when the copies are 3, otherwise 3.
  // Asking for the value already held would let a set that wrongly went through leave the item
  // looking untouched.
  record.value = copies_before == 3 ? 4 : 3;
  // Clears the last error, so that the 7 checked below must come from this call and not from an
  // earlier one.
  SetApiLastError(handle, 0);
  // This goes through ApiSetStatus, not through a table operation as in Run, because the rule
  // check belongs to the path that leads to the set.
  EXPECT_EQ(ApiSetStatus(handle, 9, &record, changed.data(), 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), 7);
  EXPECT_EQ(GetItemValue(context, items::dmCopies), copies_before);
  // Comparing the whole captured state also catches side effects that the copies value alone would
  // not show, such as another devmode field or a chapter record written before the refusal.
  EXPECT_TRUE(capture() == before);
  // A refused set still clears the caller's buffer: all 64 bytes must be zero, so the caller does
  // not read its old content as a list of changes.
  EXPECT_EQ(std::count(changed.begin(), changed.end(), 0), 64);
}

}  // namespace
}  // namespace tqdx::test

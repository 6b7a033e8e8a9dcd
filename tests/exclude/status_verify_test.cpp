// The verify operations of the margin shift, header and footer, copy
// protection and perfect binding: for each a record and settings that hold,
// then one change at a time to a compared setting or record field.
#include "code64/exclude/engine/status_verify.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/chapters.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_tables.h"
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

struct Value {
  ItemNumber item;
  ItemValue value;
};
struct Text {
  ItemNumber item;
  std::u16string text;
};
// A length item set from a display length, as the set operations store it.
struct Length {
  ItemNumber item;
  int32_t display;
};
struct Field {
  size_t offset;
  int32_t value;
};
struct TextField {
  size_t offset;
  size_t width;
  std::string text;
};

// Settings and record fields; a change applies its lists over a baseline.
struct Inputs {
  std::vector<Value> values = {};
  std::vector<Text> texts = {};
  std::vector<Length> lengths = {};
  std::vector<Field> fields = {};
  std::vector<TextField> text_fields = {};
};

struct Change {
  const char* what;
  Inputs inputs;
  int32_t expected;
};

struct Scenario {
  const char* what;
  int32_t status;
  size_t record_size;
  Inputs baseline;
  std::vector<Change> changes;
};

class StatusVerifyTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kPrinter);
  }
  void TearDown() override {
    ApiPrinterTest::TearDown();
    if (own_description_) FreeDescriptionCache();
  }

  static void Apply(DriverContext* context, const Inputs& inputs, std::vector<uint8_t>* record) {
    for (const Value& v : inputs.values) {
      SetItemValue(context, v.item, v.value);
      ASSERT_EQ(GetItemValue(context, v.item), v.value) << v.item;
    }
    for (const Text& t : inputs.texts) ASSERT_TRUE(SetItemTextByNumber(context, t.item, t.text.c_str())) << t.item;
    for (const Length& l : inputs.lengths) SetDisplayLength(context, l.item, l.display);
    for (const Field& f : inputs.fields) {
      ASSERT_LE(f.offset + sizeof f.value, record->size());
      std::memcpy(record->data() + f.offset, &f.value, sizeof f.value);
    }
    for (const TextField& f : inputs.text_fields) {
      ASSERT_LE(f.offset + f.width, record->size());
      std::memset(record->data() + f.offset, 0, f.width);
      std::memcpy(record->data() + f.offset, f.text.data(), std::min(f.text.size(), f.width));
    }
  }

  // Runs the status's bound verify operation on a record of exactly the
  // scenario's size (so a read past the caller's version shows under ASan).
  void Run(DriverContext* context, const Scenario& scenario) {
    SCOPED_TRACE(scenario.what);
    const StatusItemRow* row = GetStatusRow(scenario.status);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->verify, nullptr);
    std::vector<uint8_t> base(scenario.record_size, 0);
    Apply(context, scenario.baseline, &base);
    if (HasFatalFailure()) return;
    EXPECT_EQ(row->verify(context, scenario.status, base.data(), nullptr, 0), 1) << "baseline";
    for (const Change& change : scenario.changes) {
      SCOPED_TRACE(change.what);
      std::vector<uint8_t> record = base;
      Apply(context, change.inputs, &record);
      if (HasFatalFailure()) return;
      EXPECT_EQ(row->verify(context, scenario.status, record.data(), nullptr, 0), change.expected);
      // Back to the baseline settings for the next change.
      Apply(context, scenario.baseline, &record);
      if (HasFatalFailure()) return;
    }
  }

  bool own_description_ = false;
};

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
  Run(context, {"header and footer, version 2", 47, tqdxdrv::kHeaderFooterRecordSizeV2, on, changes});
  // A version 1 record ends before the print order.
  Inputs v1 = on;
  v1.fields.push_back({0, 1});
  Run(context, {"header and footer, version 1",
                47,
                tqdxdrv::kHeaderFooterRecordSizeV1,
                v1,
                {{"date form differs", {.values = {{items::tdmHFDateForm, 4}}}, -1}}});
}

TEST_F(StatusVerifyTest, CopyProtectComparesWhatTheAskedKindWrites) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  using R = CopyProtectRecord;
  const auto text_fields = [](const std::string& text) {
    return std::vector<TextField>{{offsetof(R, text), sizeof(R::text), text},
                                  {offsetof(R, font_name), sizeof(R::font_name), "Sans Plain"}};
  };
  Run(context, {"off",
                55,
                sizeof(R),
                {.values = {{items::tdmFuncSelectCopyProtect, 0}, {items::tdmCopyProtectFuncSelectCopyGuard, 1}},
                 .fields = {{offsetof(R, kind), 0}}},
                {{"a kind the set refuses", {.values = {{items::tdmFuncSelectCopyProtect, 1}},
                                             .fields = {{offsetof(R, kind), 5}}}, -1}}});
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
  repeat.values.insert(repeat.values.end(), {{items::tdmCopyProtectFuncSelectCopyGuard, 1},
                                             {items::tdmCopyProtectColor, 9},
                                             {items::tdmCopyProtectFuncSelectRepeat, 1},
                                             {items::tdmCopyProtectFuncSelectReverse, 1},
                                             {items::tdmCopyProtectLinePitch, 6},
                                             {items::tdmCopyProtectAngle, 0xFFF1}});
  repeat.fields.insert(repeat.fields.end(), {{offsetof(R, kind), 3},
                                             {offsetof(R, position), 64},
                                             {offsetof(R, line_pitch), 6},
                                             {offsetof(R, reversed), 1},
                                             {offsetof(R, angle), -15}});
  Run(context, {"repeated pattern with copy guard",
                55,
                sizeof(R),
                repeat,
                {{"reverse differs", {.values = {{items::tdmCopyProtectFuncSelectReverse, 0}}}, -1},
                 {"line pitch differs", {.values = {{items::tdmCopyProtectLinePitch, 7}}}, -1},
                 {"repeat off", {.values = {{items::tdmCopyProtectFuncSelectRepeat, 0}}}, -1}}});
}

TEST_F(StatusVerifyTest, PerfectBindComparesTheCutPositionsOfTheAskedOption) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  using R = PerfectBindRecord;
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
  Inputs finishing = head_tail_fore;
  finishing.values.push_back({items::tdmItem0702, 4});
  finishing.lengths.push_back({items::tdmCutPosAdjst, -12});
  finishing.fields.insert(finishing.fields.end(), {{offsetof(R, cut_option), 4},
                                                   {offsetof(R, finishing_size), 11},
                                                   {offsetof(R, head_cut), 1},
                                                   {offsetof(R, cut_adjustment), -12}});
  Run(context, {"finishing size",
                80,
                sizeof(R),
                finishing,
                {{"finishing size differs", {.values = {{items::tdmPfectBindFinSize, 12}}}, -1},
                 {"cut adjustment differs", {.lengths = {{items::tdmCutPosAdjst, 12}}}, -1}}});
}

// The rule gate: a plain-value status whose item the rules grey is refused
// with error 7 before its set, and nothing the set would touch changes.
TEST_F(StatusVerifyTest, TheRuleGateRefusesAGreyedPlainValueAndChangesNothing) {
  // The model's description with the copies greyed on the judgement that
  // greys the colour mode on this machine.
  std::ifstream in(ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
  std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string plain = "{ ZKP_dmCopies NULL NULL NULL NULL CopiesChanged NULL NULL }";
  const size_t at = description.find(plain);
  ASSERT_NE(at, std::string::npos);
  description.replace(at, plain.size(), "{ ZKP_dmCopies NULL MonoMachine NULL NULL CopiesChanged NULL NULL }");
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "status_verify_greyed_copies.tdd";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << description;
  }
  ASSERT_TRUE(InstallModelDescription(u"TQDX4500.TDD", file.string()));
  // Compiled descriptions are shared by path within the process: drop them
  // so the handle compiles this one, and again after it for later tests.
  FreeDescriptionCache();
  own_description_ = true;

  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  const ItemNode* copies = FindItemRuleNode(context, items::dmCopies);
  ASSERT_NE(copies, nullptr);
  ASSERT_EQ(IsValueRefused(copies, 0, context), 1);

  const auto capture = [context] {
    std::vector<uint8_t> state(GetContextDevmode(context), GetContextDevmode(context) + GetDevmodeSize());
    state.insert(state.end(), GetWorkSection(context), GetWorkSection(context) + GetWorkSectionSize());
    const auto* chapters = reinterpret_cast<const uint8_t*>(GetChapterTable(context));
    if (chapters != nullptr) state.insert(state.end(), chapters, chapters + kChapterTableRecords * sizeof(ChapterRecord));
    return state;
  };
  const ItemValue copies_before = GetItemValue(context, items::dmCopies);
  const std::vector<uint8_t> before = capture();
  std::vector<uint8_t> changed(64, 0xC3);
  tqdxdrv::ValueRecord record{};
  record.StatusRecordVersion = 1;
  record.value = copies_before == 3 ? 4 : 3;
  SetApiLastError(handle, 0);
  EXPECT_EQ(ApiSetStatus(handle, 9, &record, changed.data(), 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), 7);
  EXPECT_EQ(GetItemValue(context, items::dmCopies), copies_before);
  EXPECT_TRUE(capture() == before);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), 0), 64);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tqdx::test

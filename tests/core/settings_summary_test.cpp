// The settings summary text: which lines the visibility tables leave in for
// the current settings, how a line is made of its label and value, the
// installed-option, tray and paper-size lines, the empty line of a setting
// that holds nothing, and the line ends and the cut at the end of the room.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/item_value_texts.h"
#include "code64/common/services/settings_summary.h"
#include "code64/common/store/installable_options.h"
#include "item_numbers.h"
#include "model_context.h"
#include "platform/win32.h"

namespace tqdx::test {
namespace {

constexpr char16_t kBreak[] = u"\r\n";

// The symbol of an item, and a symbol by name.
uint16_t Sym(ItemNumber item) {
  const ItemDescriptor* descriptor = FindItem(nullptr, item);
  EXPECT_NE(descriptor, nullptr) << "item " << item;
  return descriptor != nullptr ? static_cast<uint16_t>(descriptor->symbol) : 0;
}
uint16_t Sym(const char* name) {
  const SymbolRow* row = FindSymbolByName(name);
  EXPECT_NE(row, nullptr) << name;
  return row != nullptr ? static_cast<uint16_t>(row->id) : 0;
}

// Lines joined as the summary joins them: CR LF between, none after.
std::u16string Lines(std::initializer_list<std::u16string> lines) {
  std::u16string text;
  size_t index = 0;
  for (const std::u16string& line : lines) {
    if (index++ != 0) text += kBreak;
    text += line;
  }
  return text;
}

// The text for a failure message: ASCII as it stands, line breaks on lines
// of their own, anything else as "?".
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c == u'\n') {
      out += "\n";
    } else if (c != u'\r') {
      out += c < 0x80 ? static_cast<char>(c) : '?';
    }
  }
  return out;
}

// The summary page table of the model: a control's summary list.
std::vector<SummaryEntry> ListOf(uint16_t page_id, uint16_t control_id) {
  const PageTable* table = GetStaticPageTable();
  for (int16_t p = 0; p < table->count; ++p) {
    const PageDescriptor& page = table->pages[p];
    if (page.page_id != page_id) continue;
    for (int16_t i = 0; i < page.item_count; ++i) {
      const DialogItem& control = page.items[i];
      if (control.control_id != control_id || control.extra == nullptr) continue;
      const auto* record = static_cast<const ExtraRecordKind7*>(control.extra);
      if (record->kind != kExtraSummaryList) continue;
      const std::span<const SummaryEntry> entries = SummaryEntriesOf(record);
      return {entries.begin(), entries.end()};
    }
  }
  ADD_FAILURE() << "no summary list on " << page_id << "/" << control_id;
  return {};
}

class SettingsSummaryTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Summary Printer");
    Set(items::tdmLanguageID, 1);
  }

  void Set(ItemNumber item, ItemValue value) { SetItemValue(context_, item, value); }

  // A label or other resource string as the summary loads it.
  std::u16string L(UINT id, int decorate = 0) {
    std::u16string buffer(1025, u'\0');
    LoadResourceString(context_, id, buffer.data(), 1025, decorate);
    return buffer.c_str();
  }
  // A value as the summary formats it.
  std::u16string V(uint16_t symbol) {
    std::u16string buffer(1025, u'\0');
    FormatItemValue(context_, symbol, buffer.data(), 1025);
    return buffer.c_str();
  }

  std::u16string Compose(const std::vector<SummaryEntry>& list, size_t capacity = kSummaryTextChars) {
    return ComposeSettingsSummary(context_, list, capacity);
  }
};

// A line is its label directly followed by the value (the label carries the
// separator); a switch that is off shows its own text instead; a line
// without symbols is its label alone. Lines are CR LF separated, and the
// last has no line break.
TEST_F(SettingsSummaryTest, LinesAreLabelAndValue) {
  const std::vector<SummaryEntry> list = {
      {1001, 0, Sym(items::dmDefaultSource)},
      {254, Sym(items::tdmFuncSelectNup), Sym(items::tdmNUPType)},
      {1202, 0, 0},
      {13617, 0, Sym(items::dmCopies)},
  };
  Set(items::tdmFuncSelectNup, 0);
  Set(items::dmCopies, 3);
  EXPECT_EQ(Compose(list), Lines({u"Paper source: " + V(Sym(items::dmDefaultSource)), u"N-up: Off",
                                  u"----------------------------------------", u"Copies: " + V(Sym(items::dmCopies))}));
  EXPECT_EQ(V(Sym(items::dmCopies)).substr(0, 1), u"3");

  Set(items::tdmFuncSelectNup, 1);
  const std::u16string text = Compose(list);
  EXPECT_NE(text.find(u"\r\nN-up: " + V(Sym(items::tdmNUPType)) + u"\r\n"), std::u16string::npos) << Narrow(text);
  EXPECT_NE(text.substr(text.size() - 2), kBreak);
}

// The lists name some settings by a control this model's layouts do not
// place: the duplex box (the duplex list alone chooses duplex here), the
// toner-save density list. Such a symbol names no setting, so it gives way
// to the other one of its line: the duplex line shows the chosen duplex kind
// and the toner-save line its switch, neither a bare 0.
TEST_F(SettingsSummaryTest, SymbolNamingNoSettingGivesWayToTheOther) {
  const uint16_t duplex_box = Sym("ZKP_IDC_EDIT_CHOICE_DUPLEX");
  const uint16_t no_density = Sym("ZKP_IDC_PRINTQUALITY_BUTTON_DENSITY");
  for (const uint16_t nothing : {duplex_box, no_density}) {
    ASSERT_NE(nothing, 0);
    ASSERT_EQ(FindItemBySymbol(context_, ResolveControlSymbol(context_, nothing)), nullptr);
  }
  const std::vector<SummaryEntry> list = {
      {255, duplex_box, Sym("ZKP_IDC_EDIT_STATIC_DUPLEX")},
      {1149, Sym(items::tdmFuncSelectTonerSave), no_density},
  };
  const struct {
    ItemValue duplex_kind;
    ItemValue toner_save;
  } cases[] = {{0, 0}, {3, 1}};
  // A printer with its duplex unit, which offers the duplex kinds.
  Set(items::tdmInOptionSupportDuplex, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duplex_kind);
    Set(items::tdmDuplexType, c.duplex_kind);
    Set(items::tdmFuncSelectTonerSave, c.toner_save);
    const std::u16string kind = V(Sym(items::tdmDuplexType));
    const std::u16string toner_save = V(Sym(items::tdmFuncSelectTonerSave));
    EXPECT_NE(kind, u"0");
    EXPECT_NE(toner_save, u"0");
    EXPECT_EQ(Compose(list), Lines({u"Duplex: " + kind, u"Toner save: " + toner_save}));
  }
}

// A list with a heading of a heading: resolution, smoothing, a control
// without a node, then the colour balance heading with dithering and
// brightness, and its per-object heading for text.
std::vector<SummaryEntry> HeadedList() {
  const uint16_t smoothing = Sym("ZKP_IDC_USER_QUALITY_CHOICE_SMOOTHING");
  const uint16_t dithering = Sym(items::tdmDitherType);
  return {
      {240, 0, Sym(items::tdmDstResolutionW)},  // 0 resolution
      {388, 0, smoothing},                      // 1
      {13377, 0, Sym("ZKP_RADIOLIST_1")},       // 2
      {1112, 0, 0},                             // 3 heading: colour balance
      {244, 0, dithering},                      // 4
      {1114, 0, Sym(items::tdmBrightness)},     // 5
      {1121, 0, 0},                             // 6 heading of heading 7
      {1122, 0, 0},                             // 7 heading: text
      {244, 0, dithering},                      // 8
      {1101, smoothing, 0},                     // 9
  };
}

// The family's colour model, which has the colour balance page.
class ColourSettingsSummaryTest : public SettingsSummaryTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Colour Summary Printer", kColourModelDescription);
    Set(items::tdmLanguageID, 1);
  }
};

// A line whose settings this printer lacks is left out: a symbol of a
// control no layout places, a setting without a description node (it would
// read as a bare number), one the rules exclude as a whole (the dithering
// of this monochrome model). The colour balance lines are left out on this
// monochrome model, whose rules exclude its colour balance page.
TEST_F(SettingsSummaryTest, LinesOfSettingsThePrinterLacksAreLeftOut) {
  const std::vector<SummaryEntry> list = HeadedList();
  ASSERT_NE(FindItemBySymbol(context_, list[2].value_symbol), nullptr);
  EXPECT_EQ(Compose(list), L(240) + V(list[0].value_symbol));
}

// On the colour model a heading is left out with the lines it heads when
// none of them shows, and a heading that heads another goes with it; no
// line break follows the last line shown.
TEST_F(ColourSettingsSummaryTest, AHeadingGoesWithTheLinesItHeads) {
  // The colour model has the dithering: its lines are left out here, so
  // that the text heading holds only the smoothing switch it lacks.
  const std::vector<SummaryEntry> list = HeadedList();
  const std::vector<SummaryEntry> headed = {list[0], list[1], list[3], list[5], list[6], list[7], list[9]};
  const std::vector<SummaryEntry> without_brightness = {list[0], list[1], list[3], list[6], list[7], list[9]};
  const std::pair<std::vector<SummaryEntry>, std::vector<int>> cases[] = {
      {headed, {0, 3, 5}},
      {without_brightness, {0}},
  };
  for (const auto& [entries, shown] : cases) {
    std::u16string expected;
    for (int index : shown) {
      const SummaryEntry& entry = list[static_cast<size_t>(index)];
      expected += (expected.empty() ? u"" : kBreak) + L(entry.label) + (entry.value_symbol != 0 ? V(entry.value_symbol) : u"");
    }
    EXPECT_EQ(Compose(entries), expected) << Narrow(Compose(entries));
  }
}

// The stamp lines: the n-th entry of a label is judged by the table's row
// for occurrence n, so with an image stamp the first "stamp type" line
// (text stamp) is left out and the second (image stamp) shows.
TEST_F(SettingsSummaryTest, StampLinesFollowTheStampKind) {
  const uint16_t kind = Sym(items::tdmWmKind);
  const std::vector<SummaryEntry> list = {
      {256, Sym(items::tdmFuncSelectWaterMark), 0},
      {1021, 0, kind},   // text stamp: its type
      {1022, 0, kind},   // text stamp: its text
      {1021, 0, kind},   // image stamp: its type
      {1034, 0, kind},   // image stamp: its size
      {1035, 0, kind},   // composite stamp
      {1202, 0, 0},
  };
  struct Case {
    int stamp;
    int kind;
    std::vector<int> shown;  // indexes of the list
  };
  const Case cases[] = {
      {0, 2, {0, 6}},
      {1, 1, {0, 1, 2, 6}},
      {1, 2, {0, 3, 4, 6}},
      {1, 3, {0, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stamp " + std::to_string(c.stamp) + " kind " + std::to_string(c.kind));
    Set(items::tdmFuncSelectWaterMark, static_cast<ItemValue>(c.stamp));
    Set(items::tdmWmKind, static_cast<ItemValue>(c.kind));
    std::u16string expected;
    for (int index : c.shown) {
      const SummaryEntry& entry = list[static_cast<size_t>(index)];
      if (!expected.empty()) expected += kBreak;
      expected += L(entry.label);
      if (entry.value_symbol != 0) expected += V(entry.value_symbol);
      if (index == 0) expected += V(entry.switch_symbol);  // no value symbol: the switch's text
    }
    EXPECT_EQ(Compose(list), expected);
  }
}

// Header and footer: each part's position line shows only while that part
// is on, and only with the margin page on.
TEST_F(SettingsSummaryTest, HeaderFooterPositionsPerPartThatIsOn) {
  const std::vector<SummaryEntry> list = {
      {1040, Sym(items::tdmHFFuncSelectDate), 0}, {1043, 0, 0}, {1044, 0, 0},
      {1041, Sym(items::tdmHFFuncSelectPage), 0}, {1043, 0, 0}, {1044, 0, 0},
      {1042, Sym(items::tdmHFFuncSelectString), 0}, {1043, 0, 0}, {1044, 0, 0},
      {1202, 0, 0},
  };
  struct Case {
    int margin, date, page, text;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {0, 1, 1, 1, {9}},
      {1, 0, 0, 0, {0, 3, 6, 9}},
      {1, 1, 0, 0, {0, 1, 2, 3, 6, 9}},
      {1, 0, 1, 1, {0, 3, 4, 5, 6, 7, 8, 9}},
      {1, 1, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "margin " << c.margin << " date " << c.date << " page " << c.page << " text "
                                    << c.text);
    Set(items::tdmFuncSelectMargin, static_cast<ItemValue>(c.margin));
    Set(items::tdmHFFuncSelectDate, static_cast<ItemValue>(c.date));
    Set(items::tdmHFFuncSelectPage, static_cast<ItemValue>(c.page));
    Set(items::tdmHFFuncSelectString, static_cast<ItemValue>(c.text));
    std::u16string expected;
    for (int index : c.shown) {
      const SummaryEntry& entry = list[static_cast<size_t>(index)];
      if (!expected.empty()) expected += kBreak;
      expected += L(entry.label);
      if (entry.switch_symbol != 0) expected += V(entry.switch_symbol);
    }
    EXPECT_EQ(Compose(list), expected);
  }
}

// The insertion sheets' media line: each 1145 line is judged by the switch
// of the feature whose media control it shows; one that shows no such
// control is always there.
TEST_F(SettingsSummaryTest, InsertionMediaLineOncePerFeatureThatIsOn) {
  const uint16_t cover = Sym("ZKP_IDC_COVER_CHOICE_MEDIATYPE");
  const uint16_t mark = Sym("ZKP_IDC_MARK_CHOICE_MEDIATYPE");
  const uint16_t other = Sym(items::tdmMediaType);
  const std::vector<SummaryEntry> list = {{1145, 0, cover}, {1145, 0, mark}, {1145, 0, other}};
  struct Case {
    int cover, mark;
    std::vector<uint16_t> shown;
  };
  const Case cases[] = {
      {0, 0, {other}},
      {1, 0, {cover, other}},
      {0, 1, {mark, other}},
      {1, 1, {cover, mark, other}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cover " << c.cover << " slip sheets " << c.mark);
    Set(items::tdmFuncSelectCover, static_cast<ItemValue>(c.cover));
    Set(items::tdmFuncSelectMark, static_cast<ItemValue>(c.mark));
    // The back cover and reverse cover switches judge no line of this list.
    Set(items::tdmFuncSelectBack, 0);
    Set(items::tdmFuncSelectReverseCover, 0);
    // A media list shows the media setting it binds.
    const auto reads = [&](uint16_t symbol) {
      return symbol == cover ? Sym(items::tdmCoverMediaType) : symbol == mark ? Sym(items::tdmMPInputMediaType) : symbol;
    };
    std::u16string expected;
    for (uint16_t symbol : c.shown) {
      if (!expected.empty()) expected += kBreak;
      expected += L(1145) + V(reads(symbol));
    }
    EXPECT_EQ(Compose(list), expected);
  }
}

// The single-label tables: margin shifts by direction, lines by system
// kind, the job-merge line by its plug-in, the tint-block lines with
// feature 8, scale and print-method lines by their item.
TEST_F(SettingsSummaryTest, LabelTablesJudgeTheirLines) {
  constexpr char16_t kJobMerge[] = u"Software\\ORVEX\\Quillbend\\Jobclasp";
  auto plugin = [&](DWORD count) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kJobMerge, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"INSTALL_COUNT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count),
              ERROR_SUCCESS);
    RegCloseKey(key);
  };
  struct Case {
    const char* what;
    uint16_t label;
    std::vector<std::pair<ItemNumber, ItemValue>> settings;
    bool shown;
    int feature8 = -1;  // -1: as the model has it
    int job_merge = -1;  // -1: no plug-in key
  };
  const Case cases[] = {
      {"shift right, direction 3", 1047, {{items::tdmFuncSelectMargin, 1}, {items::tdmShiftDir, 3}}, true},
      {"shift right, direction 2", 1047, {{items::tdmFuncSelectMargin, 1}, {items::tdmShiftDir, 2}}, false},
      {"shift left, direction 4", 1048, {{items::tdmFuncSelectMargin, 1}, {items::tdmShiftDir, 4}}, true},
      {"shift down, direction 2", 1049, {{items::tdmFuncSelectMargin, 1}, {items::tdmShiftDir, 2}}, true},
      {"shift up, margin off", 1050, {{items::tdmFuncSelectMargin, 0}, {items::tdmShiftDir, 3}}, false},
      {"EMF spooling, system 1", 1057, {{items::tdmOSKind, 1}}, true},
      {"EMF spooling, system 2", 1057, {{items::tdmOSKind, 2}}, false},
      {"system kind 1 or 2, system 2", 1148, {{items::tdmOSKind, 2}}, true},
      {"system kind 1 or 2, system 3", 1148, {{items::tdmOSKind, 3}}, false},
      {"colour matching by ICM, system 3", 1104,
       {{items::tdmOSKind, 3}, {items::tdmColorMatching, 1}, {items::tdmICMType, 0}}, true},
      {"colour matching by ICM, system 1", 1104,
       {{items::tdmOSKind, 1}, {items::tdmColorMatching, 1}, {items::tdmICMType, 0}}, false},
      {"colour matching by ICM, other type", 1104,
       {{items::tdmOSKind, 3}, {items::tdmColorMatching, 1}, {items::tdmICMType, 1}}, false},
      {"scale by width and height", 1006, {{items::tdmScaleType, 3}}, true},
      {"scale by width and height, plain scale", 1006, {{items::tdmScaleType, 1}}, false},
      {"owner line of secure print", 13391, {{items::tdmPrnMethod, 3}}, true},
      {"owner line of another print type", 13391, {{items::tdmPrnMethod, 2}}, false},
      {"custom paper line", 13379, {{items::dmPaperSize, 256}}, true},
      {"custom paper line, A4", 13379, {{items::dmPaperSize, 9}}, false},
      {"job merge without its plug-in", 13420, {}, false},
      {"job merge with its plug-in", 13420, {}, true, -1, 2},
      {"job merge, plug-in count 0", 13420, {}, false, -1, 0},
      {"stored jobs without feature 8", 13423, {{items::tdmFunc2SelectTintBlockUI, 1}}, true},
      {"stored jobs, tint block on", 13423, {{items::tdmFunc2SelectTintBlockUI, 1}}, false, 1},
      {"stored jobs, tint block off", 13423, {{items::tdmFunc2SelectTintBlockUI, 0}}, true, 1},
      {"a label no table names", 1001, {{items::tdmOSKind, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [item, value] : c.settings) Set(item, value);
    if (c.feature8 >= 0) SetModelFeatureForTesting(8, c.feature8);
    if (c.job_merge >= 0) plugin(static_cast<DWORD>(c.job_merge));
    const std::vector<SummaryEntry> list = {{c.label, 0, 0}, {1202, 0, 0}};
    const std::u16string tail = L(1202);
    EXPECT_EQ(Compose(list), c.shown ? Lines({L(c.label), tail}) : tail);
    ResetModelFeaturesForTesting();
  }
}

// The installed options: the heading, then one line per option row that
// is on. Both the option and the tray lines end in a line break of their
// own.
TEST_F(SettingsSummaryTest, InstalledOptionsAreListed) {
  const std::vector<SummaryEntry> options = {{kSummaryInstalledOptionsLabel, 0, 0}, {1202, 0, 0}};
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 2);
  Set(items::tdmSourceOptionTypeDuplex, 0);
  Set(items::tdmOutputOptionTypeHDD, 1);
  EXPECT_EQ(Compose(options), Lines({L(13442), L(144), L(145), L(1202)}));
  Set(items::tdmOutputOptionTypeHDD, 0);
  Set(items::tdmSourceOptionType1Step, 0);
  EXPECT_EQ(Compose(options), Lines({L(13442), L(1202)}));
}

// The input trays: the heading, then for every value of the tray list that
// the rules offer and that has a labelled tray row, the tray's name, paper
// size, media type and lock, one line each. The tray list here is bound to
// the tray table's item, whose second and third trays need their feed
// units; a tray is named as the table names it, and its values are those
// of its own items.
TEST_F(SettingsSummaryTest, InputTraysAreListed) {
  DialogItem tray_list{};
  tray_list.control_id = kSummaryTrayListControl;
  tray_list.symbol_id = static_cast<int16_t>(Sym(items::wdmItem1634));
  PageDescriptor option_page{};
  option_page.page_id = kSummaryTrayListPage;
  option_page.items = &tray_list;
  option_page.item_count = 1;
  PageTable pages{1, &option_page};
  struct PagesInPlace {
    DriverContext* context;
    PageTable* saved;
    ~PagesInPlace() { context->pages = saved; }
  } in_place{context_, context_->pages};
  context_->pages = &pages;

  // The feed unit with one tray: the second tray is installed, the third not.
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  struct Tray {
    uint16_t value;
    ItemValue paper;  // UI values (string ids)
    ItemValue media;
    ItemValue locked;
  };
  // Trays 1, 2 and 3 and the bypass tray, by the names the table lists.
  const Tray trays[] = {{3, 48, 2202, 0}, {5, 55, 2202, 1}, {6, 48, 2206, 0}, {4, 13350, 2202, 0}};
  for (const Tray& tray : trays) {
    const uint32_t index = GetListedTrayIndex(context_, tray.value);
    SetItemValueMapped(context_, GetTrayItem(TrayField::kPaper, index), tray.paper);
    SetItemValueMapped(context_, GetTrayItem(TrayField::kMedia, index), tray.media);
    Set(GetTrayItem(TrayField::kLock, index), tray.locked);
  }
  const std::vector<SummaryEntry> list = {{kSummaryInputTraysLabel, 0, 0}, {1202, 0, 0}};
  EXPECT_EQ(Compose(list), Lines({L(13444),
                                  u"Tray 1", L(13446) + u"Letter", L(13447) + L(2202, 1), L(13448) + u"Off",
                                  u"Tray 2", L(13446) + u"A4", L(13447) + L(2202, 1), L(13448) + u"On",
                                  u"Bypass tray", L(13446) + u"A5", L(13447) + L(2202, 1), L(13448) + u"Off",
                                  L(1202)}));

  // Without the feed unit the second tray goes too.
  Set(items::tdmSourceOptionType1Step, 0);
  const std::u16string text = Compose(list);
  EXPECT_EQ(text.find(u"Tray 2"), std::u16string::npos);
  EXPECT_NE(text.find(u"Bypass tray"), std::u16string::npos);
}

// The paper-fit line takes the label of the model's default papers: A4
// (13440) or Letter (13628), whichever label the list gives.
TEST_F(SettingsSummaryTest, PaperFitLabelFollowsTheDefaultPapers) {
  for (uint16_t listed : {kSummaryMetricPaperLabel, kSummaryInchPaperLabel}) {
    const std::vector<SummaryEntry> list = {{listed, 0, 0}, {1202, 0, 0}};
    Set(items::tdmHiddenFunc16, 0);
    Set(items::tdmDriverType, 0);
    EXPECT_EQ(Compose(list), Lines({u"Fit to A4: ", L(1202)}));
    Set(items::tdmDriverType, 1);
    Set(items::tdmLocaleID, 1);
    ASSERT_TRUE(UsesInchPaperDefaults(context_));
    EXPECT_EQ(Compose(list), Lines({u"Fit to Letter: ", L(1202)}));
  }
}

// The version page: the versions and the user code show their values
// under the printer's heading; a version the printer has not reported
// reads "Not known", and a user code that holds nothing leaves its line out
// (the text then ends with the line before it).
TEST_F(SettingsSummaryTest, VersionPageNamesMissingVersionsAndLeavesOutAMissingUserCode) {
  const std::vector<SummaryEntry> list = ListOf(4027, 3086);
  ASSERT_EQ(list.size(), 10u);
  const std::u16string head = Lines({L(13331), L(13332) + V(list[1].value_symbol), L(1202), L(13001), L(13002),
                                     L(1202), L(16523)});
  // The versions show their bytes in field order, joined by dots; the user
  // code its text.
  const std::u16string system = L(13333) + u"2.1";
  const std::u16string emulation = L(13334) + u"4.0.3.0";
  const std::u16string user = L(13335) + u"AB12";

  Set(items::tdmSystemVersion, 0x0102);
  Set(items::tdmEmulationVersion, 0x00030004);
  ASSERT_TRUE(SetItemTextByNumber(context_, items::tdmUserCode, u"AB12"));
  EXPECT_EQ(Compose(list), head + kBreak + system + kBreak + emulation + kBreak + user);

  ASSERT_TRUE(SetItemTextByNumber(context_, items::tdmUserCode, u""));
  EXPECT_EQ(Compose(list), head + kBreak + system + kBreak + emulation);

  Set(items::tdmSystemVersion, 0);
  Set(items::tdmEmulationVersion, 0);
  EXPECT_EQ(Compose(list), head + kBreak + L(13333) + L(14550) + kBreak + L(13334) + L(14550));
}

// The version page's driver line shows the driver's own version as its
// text, as the settings hold it.
TEST_F(SettingsSummaryTest, VersionPageShowsTheDriversVersionText) {
  const std::vector<SummaryEntry> list = ListOf(4027, 3086);
  ASSERT_EQ(list.size(), 10u);
  const std::u16string version = GetItemTextByNumber(context_, items::wdmDriverVersion);
  ASSERT_FALSE(version.empty());
  const std::u16string text = Compose(list);
  EXPECT_EQ(text.rfind(L(13331) + kBreak + L(13332) + version + kBreak, 0), 0u) << Narrow(text);
}

// A text that leaves less than 256 characters after a line ends there,
// right after that line's break, with "・・・・・etc"; one that fits has no
// trailing break.
TEST_F(SettingsSummaryTest, LongTextIsCutAfterTheLastCompleteLine) {
  const std::u16string line = L(1202);
  ASSERT_EQ(line.size(), 40u);
  const size_t per_line = line.size() + 2;
  for (size_t capacity : {kSummaryTextChars, size_t{400}}) {
    SCOPED_TRACE(capacity);
    // The first line after which less than the cut room is left.
    size_t lines = 1;
    while (capacity - lines * per_line >= kSummaryCutRoom) ++lines;
    std::u16string expected;
    for (size_t i = 0; i < lines; ++i) expected += line + kBreak;
    expected += kSummaryEtcText;

    const std::vector<SummaryEntry> long_list(lines + 5, SummaryEntry{1202, 0, 0});
    EXPECT_EQ(Compose(long_list, capacity), expected);
    // Exactly as many entries as the cut takes: the last has no break.
    const std::vector<SummaryEntry> fitting(lines, SummaryEntry{1202, 0, 0});
    EXPECT_EQ(Compose(fitting, capacity), expected.substr(0, lines * per_line - 2));
  }
}

// However small the room, the text stays inside it: pieces are cut, line
// breaks are whole, and the installed-option and tray lines (which the cut
// does not watch) stop at the end of the room.
TEST_F(SettingsSummaryTest, NothingOverrunsTheRoom) {
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  Set(items::tdmOutputOptionTypeHDD, 1);
  Set(items::tdmInOptionSupport1, 1);
  Set(items::tdmInOptionSupport2, 1);
  std::vector<SummaryEntry> list;
  for (int i = 0; i < 4; ++i) {
    list.push_back({kSummaryInputTraysLabel, 0, 0});
    list.push_back({kSummaryInstalledOptionsLabel, 0, 0});
    list.push_back({1001, 0, Sym(items::dmDefaultSource)});
  }
  const std::u16string whole = Compose(list);
  ASSERT_GT(whole.size(), 300u);
  for (size_t capacity = 1; capacity <= 300; ++capacity) {
    SCOPED_TRACE(capacity);
    const std::u16string text = Compose(list, capacity);
    EXPECT_LT(text.size(), capacity);
    for (size_t at = text.find(u'\r'); at != std::u16string::npos; at = text.find(u'\r', at + 1)) {
      EXPECT_EQ(text.substr(at, 2), kBreak) << "a line break cut in half";
    }
  }
  EXPECT_TRUE(Compose(list, 0).empty());
  EXPECT_TRUE(ComposeSettingsSummary(nullptr, list).empty());
}

// The limitation page's list as the model's page table carries it: it
// starts with the paper source, ends without a break with the toner save
// (the colour balance lines are a colour model's), and a cover turned on adds exactly the cover tray and cover
// media lines (the cover printing line reads no setting of this model).
TEST_F(SettingsSummaryTest, LimitationListOfTheModel) {
  const std::vector<SummaryEntry> list = ListOf(4032, 3164);
  ASSERT_EQ(list.size(), 165u);
  Set(items::tdmFuncSelectCover, 0);
  Set(items::tdmFuncSelectMark, 0);
  const std::u16string cover_off = L(1009) + V(Sym(items::tdmFuncSelectCover));
  const std::u16string off = Compose(list);
  EXPECT_EQ(off.rfind(L(1001), 0), 0u) << Narrow(off);
  // Its last line is the toner save's: the colour balance lines after it
  // are a colour model's.
  const size_t last_line = off.rfind(kBreak);
  ASSERT_NE(last_line, std::u16string::npos);
  EXPECT_EQ(off.compare(last_line + 2, L(1149).size(), L(1149)), 0) << Narrow(off);
  EXPECT_EQ(off.find(L(1112)), std::u16string::npos) << Narrow(off);
  EXPECT_EQ(off.find(u"etc"), std::u16string::npos);

  // The cover line shows the switch, and the cover's tray, print and media
  // lines follow it.
  Set(items::tdmFuncSelectCover, 1);
  const std::u16string cover_on = L(1009) + V(Sym(items::tdmFuncSelectCover));
  EXPECT_NE(cover_on, cover_off);
  const std::u16string on = Compose(list);
  const std::u16string added =
      L(1010) + V(Sym(items::tdmCoverInputTray)) + kBreak + L(1145) + V(Sym(items::tdmCoverMediaType)) + kBreak;
  EXPECT_EQ(on.find(L(1011)), std::u16string::npos) << Narrow(on);
  const size_t at = on.find(added);
  ASSERT_NE(at, std::u16string::npos) << Narrow(on);
  std::u16string expected = off;
  const size_t cover_at = expected.find(cover_off + kBreak);
  ASSERT_NE(cover_at, std::u16string::npos) << Narrow(off);
  expected.replace(cover_at, cover_off.size(), cover_on);
  EXPECT_EQ(on.substr(0, at) + on.substr(at + added.size()), expected);
}

}  // namespace
}  // namespace tqdx::test

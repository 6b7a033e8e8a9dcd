// The settings API's shared queries: item presence and usability against
// the rules of a description of the test's own, the value lists and their
// two-pass collectors, the numeric ranges, the rule nodes of controls
// placed on the model's pages, the per-object remap, the API option flags
// and one job-control value read from the plug-in stand-in, whatever size
// it names.
#include "code64/exclude/support/api_queries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/exclude/frame/api_state.h"
#include "dll_kind.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "platform/win32.h"

namespace tqdx::test {
namespace {

// dmTTOption is excluded while the job is clasped and greyed with several
// copies; with several copies its value 1 is excluded and value 2 greyed,
// value 3 stays offered. tdmScaleH and tdmScaleV are numbers with ranges;
// tdmDuplexType is a node of an unknown type; dmDuplex has no node.
const char kRules[] =
    "*Judge 1=Many: ZKP_dmCopies > 1\n"
    "*Judge 2=Clasp: ZKP_tdmJobclasp == 1\n"
    "*Item 1=TTValues: { { DMTTOPTION_1 Many NULL NULL } { DMTTOPTION_2 NULL Many NULL } }\n"
    "*Exclusive: { { ZKP_dmTTOption Clasp Many TTValues NULL NULL NULL NULL } }\n"
    "*OpenUI *ZKP_dmTTOption: PickOne\n"
    "*ZKP_dmTTOption DMTTOPTION_1: \"a\"\n"
    "*ZKP_dmTTOption DMTTOPTION_2: \"b\"\n"
    "*ZKP_dmTTOption DMTTOPTION_3: \"c\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmCopies: Numeric\n*NumericValue: 0 \"0 1 1 250 1 0 1 1\"\n*CloseUI\n"
    "*OpenUI *ZKP_tdmScaleH: Numeric\n*NumericValue: 0 \"0 100 25 400 1 0 1 1\"\n*CloseUI\n"
    "*OpenUI *ZKP_tdmScaleV: Numeric\n*NumericValue: 0 \"0 100 30 300 1 0 1 1\"\n*CloseUI\n"
    "*OpenUI *ZKP_tdmDuplexType: TypeUnknown\n*CloseUI\n";

// The tests steer the rules above only through the two settings that the judges read, so a case is
// fully given by its copies and clasp.
class ItemQueriesTest : public DescribedContextTest {
 protected:
  void SetUp() override {
    DescribedContextTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so without this
    // check the lines below would go on with a context that may not exist.
    if (HasFatalFailure()) return;
    ASSERT_EQ(AllocConditionStack(context_), 0);
    Describe(kRules);
  }
  // Copies above 1 make Many true and clasp 1 makes Clasp true, so Settings(2, 0) turns on Many
  // alone. The description is not installed again afterwards, so the queries have to judge the
  // values as they stand at the call.
  void Settings(int64_t copies, int64_t clasp) {
    SetItemValue(context_, items::dmCopies, static_cast<ItemValue>(copies));
    SetItemValue(context_, items::tdmJobclasp, static_cast<ItemValue>(clasp));
  }
};

TEST_F(ItemQueriesTest, PresentAbsentExcludedAndGreyedItems) {
  // The row for the item of unknown type rests on this type word; with another one it would test
  // something else.
  ASSERT_EQ(GetItemTypeWord(items::tdmDuplexType, context_), 0x2000);
  // Value 0 asks about the item itself, another number about that value of its list. In flags, bit
  // 1 asks whether exclusion forbids it and bit 2 whether greying does. Presence takes no flags
  // and stays 1 for an excluded or greyed item.
  struct Case {
    const char* what;
    ItemNumber item;
    uint16_t value;
    uint32_t flags;
    int64_t copies, clasp;
    int32_t present, usable;
  };
  // A rule counts only when its flag is asked. With copies 1 and clasp 1 the item is excluded, so
  // flags 1 give 0, but flags 2 look at greying alone, Many is false, and the answer is 1. With
  // copies 2, value 2 is greyed, so flags 2 give 0 and flags 1 give 1.
  const Case cases[] = {
      {"offered item", items::dmTTOption, 0, 3, 1, 0, 1, 1},
      {"excluded item, exclusion asked", items::dmTTOption, 0, 1, 1, 1, 1, 0},
      {"excluded item, greying asked", items::dmTTOption, 0, 2, 1, 1, 1, 1},
      {"greyed item, greying asked", items::dmTTOption, 0, 2, 2, 0, 1, 0},
      {"greyed item, nothing asked", items::dmTTOption, 0, 0, 2, 0, 1, 1},
      {"excluded value", items::dmTTOption, 1, 1, 2, 0, 1, 0},
      {"greyed value", items::dmTTOption, 2, 2, 2, 0, 1, 0},
      {"greyed value, exclusion asked", items::dmTTOption, 2, 1, 2, 0, 1, 1},
      {"item of unknown type", items::tdmDuplexType, 0, 0, 1, 0, 0, 0},
      {"item without a node", items::dmDuplex, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings are written for each row, so no row inherits a true judge from the one before.
    Settings(c.copies, c.clasp);
    EXPECT_EQ(IsItemPresent(context_, c.item), c.present);
    EXPECT_EQ(IsItemUsable(context_, c.item, c.value, c.flags), c.usable);
  }
  // A null context is answered as an absent item.
  EXPECT_EQ(IsItemPresent(nullptr, items::dmTTOption), 0);
}

// Stored values in list order, filtered by flag 1; -1 when none is left or
// the item has no list; the collector widens them and sizes by a first pass.
TEST_F(ItemQueriesTest, ValueListsAndTheirCollectors) {
  struct Case {
    int64_t copies;
    uint32_t flags;
    std::vector<uint16_t> ids;
  };
  // With two copies Many excludes value 1 and greys value 2. The usable-only flag drops both and
  // leaves 3, while flags 0 still list all three.
  const Case cases[] = {
      {1, 0, {1, 2, 3}},
      {1, kListUsableOnly, {1, 2, 3}},
      {2, kListUsableOnly, {3}},
      {2, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "copies " << c.copies << " flags " << c.flags);
    Settings(c.copies, 0);
    const auto count = static_cast<int32_t>(c.ids.size());
    // The pass with a null buffer only counts, and must give the same number as the filling pass,
    // since callers size their buffer by it.
    EXPECT_EQ(ListItemValueIds(context_, nullptr, items::dmTTOption, c.flags), count);
    // One slot more than the list needs: its 0xEEEE has to survive, or the filling pass wrote
    // beyond the count it returned.
    std::vector<uint16_t> ids(c.ids.size() + 1, 0xEEEE);
    EXPECT_EQ(ListItemValueIds(context_, ids.data(), items::dmTTOption, c.flags), count);
    EXPECT_EQ(ids.back(), 0xEEEE);
    ids.pop_back();
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(ListItemValueNames(context_, nullptr, 24, items::dmTTOption, c.flags), count);
  }
  // A numeric item, an item without a node and one of unknown type all answer -1 rather than 0, in
  // the counting pass too.
  for (ItemNumber item : {items::dmCopies, items::dmDuplex, items::tdmDuplexType}) {
    EXPECT_EQ(ListItemValueIds(context_, nullptr, item, 0), -1) << item;
    EXPECT_EQ(ListItemValueNames(context_, nullptr, 24, item, 0), -1) << item;
  }

  // The last row above left two copies, under which values 1 and 2 are not usable. One copy makes
  // all three count, whatever filter the collector passes on.
  Settings(1, 0);
  EXPECT_EQ(CollectItemValueIds(context_, nullptr, nullptr, items::dmTTOption, EnumItemValueIds), 3);
  // The fourth element is a guard: three 16-bit values are widened into the first three and -7
  // must remain.
  std::array<int32_t, 4> wide{-7, -7, -7, -7};
  EXPECT_EQ(CollectItemValueIds(context_, nullptr, wide.data(), items::dmTTOption, EnumItemValueIds), 3);
  EXPECT_EQ(wide, (std::array<int32_t, 4>{1, 2, 3, -7}));
  EXPECT_EQ(CollectItemValueIds(context_, nullptr, wide.data(), items::dmCopies, EnumItemValueIds), -1);
  // Without an enumerator there is nothing to collect from, which is answered with -1 like an item
  // without a list.
  EXPECT_EQ(CollectItemValueIds(context_, nullptr, wide.data(), items::dmTTOption, nullptr), -1);
  // Three slots of 24 characters and one guard character behind them.
  std::vector<char> names(3 * 24 + 1, '#');
  EXPECT_EQ(CollectItemValueNames(context_, nullptr, names.data(), 24, items::dmTTOption, EnumItemValueNames), 3);
  EXPECT_EQ(names.back(), '#');
  // The buffer was filled with '#', so a zero at 23, 47 and 71 shows that the collector itself
  // ended each slot within its 24 characters.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(names[static_cast<size_t>(i) * 24 + 23], 0) << "slot " << i;
}

// Zero doubles as the not-found answer, so an unlisted key, a numeric item and a missing node look
// the same to the caller.
TEST_F(ItemQueriesTest, ValueByKeyFindsTheListedValueOfAStoredValue) {
  EXPECT_EQ(FindItemValueByKey(context_, items::dmTTOption, 2), 2u);
  EXPECT_EQ(FindItemValueByKey(context_, items::dmTTOption, 9), 0u);  // a name row, but not listed
  EXPECT_EQ(FindItemValueByKey(context_, items::dmCopies, 2), 0u);    // a number
  EXPECT_EQ(FindItemValueByKey(context_, items::dmDuplex, 2), 0u);    // no node
}

// The third and fourth numbers of a NumericValue line are the range: "0 100 25 400" gives 25 to
// 400. Index 0 of the arrays is tdmScaleH, index 1 is tdmScaleV.
TEST_F(ItemQueriesTest, NumericRangesFillWhatIsAskedAndNeedEveryItemsRange) {
  int16_t minima[2] = {-1, -1};
  int16_t maxima[2] = {-1, -1};
  EXPECT_EQ(GetScaleRanges(context_, minima, maxima), 1);
  EXPECT_EQ(minima[0], 25);
  EXPECT_EQ(minima[1], 30);
  EXPECT_EQ(maxima[0], 400);
  EXPECT_EQ(maxima[1], 300);
  // Both ranges exist, yet asking for neither end answers 0, so a zero does not prove that a range
  // is missing.
  EXPECT_EQ(GetScaleRanges(context_, nullptr, nullptr), 0);
  EXPECT_EQ(GetMaxCopies(context_), 250);

  int32_t low = -1;
  int32_t high = -1;
  // Either end may be left out by a null pointer; the other is still filled.
  EXPECT_EQ(GetItemNumericRange(context_, items::tdmScaleV, nullptr, &high), 1);
  EXPECT_EQ(high, 300);
  EXPECT_EQ(GetItemNumericRange(context_, items::dmTTOption, &low, &high), 0);  // a list, not a number
  EXPECT_EQ(GetItemNumericRange(context_, items::dmDuplex, &low, nullptr), 0);
  // tdmMarginOdd and tdmMarginEven have no node here.
  EXPECT_EQ(GetMarginRanges(context_, &low, &high, nullptr, nullptr), 0);
  // Without a context there is no description to read, and a fixed 999 is answered instead of the
  // 250 above.
  EXPECT_EQ(GetMaxCopies(nullptr), 999);
}

// dmCopies raises one alert above 1 copy and another above 99.
const char kAlertRules[] =
    "*Judge 1=Many: ZKP_dmCopies > 1\n"
    "*Judge 2=Huge: ZKP_dmCopies > 99\n"
    "*Alert 1=CopyAlerts: {\n"
    "  Huge ZKP_ScaleIllegalMessage MB_ICONSTOP MB_OK AlertOkApply NULL\n"
    "  Many ZKP_Notice01Message MB_ICONQUESTION MB_OK AlertAtOnce NULL\n"
    "}\n"
    "*Exclusive: { { ZKP_dmCopies NULL NULL NULL CopyAlerts NULL NULL NULL } }\n"
    "*OpenUI *ZKP_dmCopies: PickOne\n"
    "*CloseUI\n";

// The alert the item raises at the probed value is compared by its message
// text; the probe always puts the item's value back.
TEST_F(ItemQueriesTest, AlertMessagesAreProbedAndTheValuePutBack) {
  // The rules from SetUp attach no alert to dmCopies, so this test describes its own.
  Describe(kAlertRules);
  // The looked-up row is dereferenced unchecked, so the name must be one the message table knows.
  const auto text_of = [](const char* name) { return FindMessageNameByName(nullptr, name)->text_string_id; };
  const int32_t many = text_of("ZKP_Notice01Message");
  const int32_t huge = text_of("ZKP_ScaleIllegalMessage");
  // Alerts are told apart by text id alone; were the two equal, the row expecting 0 for 150
  // against the lower alert could not hold.
  ASSERT_NE(many, huge);
  // At 150 both judges are true and Huge, listed first, decides, so asking for the other message
  // gives 0. With probe 0 the value column is ignored: current 5 raises the alert although 1 is
  // passed, and current 1 raises none although 5 is passed.
  const struct {
    int32_t current;
    uint32_t value;
    int32_t probe;
    int32_t code;
    int32_t answer;
  } cases[] = {
      {1, 5, 1, many, 1},   {1, 150, 1, huge, 1}, {1, 150, 1, many, 0}, {1, 1, 1, many, 0},
      {5, 1, 0, many, 1},   // no probe: the current value decides
      {1, 5, 0, many, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " probing " << c.value);
    SetItemValue(context_, items::dmCopies, static_cast<ItemValue>(c.current));
    EXPECT_EQ(CheckItemAlertMessage(context_, items::dmCopies, c.code, c.value, c.probe), c.answer);
    EXPECT_EQ(GetItemValue(context_, items::dmCopies), static_cast<ItemValue>(c.current));
  }
  EXPECT_EQ(CheckItemAlertMessage(context_, items::dmDuplex, many, 5, 1), 0);
}

TEST(AdjustObjectRemapTest, FirstRowOfTheItemDecides) {
  int32_t count = 0;
  ASSERT_NE(GetAdjustObjectRemapTable(&count), nullptr);
  EXPECT_EQ(count, 17);
  // Objects 0 and 2 of tdmBrightness give 993 and 995. Objects 3 and -1 lie outside its row, and
  // dmCopies is not remapped, so these hand the item back unchanged.
  const struct {
    ItemNumber item;
    int32_t object;
    ItemNumber expected;
  } cases[] = {
      {items::tdmBrightness, 0, 993}, {items::tdmBrightness, 2, 995}, {items::tdmColorMode, 1, 988},
      {items::tdmICMIntent, 0, 981},  {items::tdmColorBalanceB, 2, 1010}, {137, 1, 991},
      {items::tdmBrightness, 3, items::tdmBrightness}, {items::tdmBrightness, -1, items::tdmBrightness},
      {items::dmCopies, 0, items::dmCopies},
  };
  for (const auto& c : cases) EXPECT_EQ(RemapAdjustItem(c.item, c.object), c.expected) << c.item << "/" << c.object;
}

// The model printer's own pages: the media type is placed on page 1002,
// whose control's rule node the queries use and a rebind restores.
class PlacedItemQueriesTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Api Query Printer");
  }
};

TEST_F(PlacedItemQueriesTest, PlacedControlsGiveTheRuleNodeAndRebindRestoresIt) {
  PageDescriptor* page = FindDialogPage(context_, 1002);
  ASSERT_NE(page, nullptr);
  DialogItem* control = FindDialogItem(context_, page, 2064);
  ASSERT_NE(control, nullptr);
  // The expected node is looked up through the control's symbol, not taken from its node field, so
  // it stays a valid yardstick after that field is cleared below.
  const ItemNode* expected = LookupItemNodeBySymbol(static_cast<uint16_t>(control->symbol_id), context_);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(FindItemRuleNode(context_, items::tdmMediaType), expected);
  // An item placed nowhere has its own node.
  EXPECT_EQ(FindItemRuleNode(context_, items::dmCopies), GetItemNode(items::dmCopies, context_));

  // Losing the node stands for a control that has to be bound again. The rebind answers 1 only
  // when it found a control for the item: dmCopies is placed nowhere and gives 0.
  control->node = nullptr;
  EXPECT_EQ(RebindItemRuleNode(items::tdmMediaType, context_), 1);
  EXPECT_EQ(control->node, expected);
  EXPECT_EQ(RebindItemRuleNode(items::dmCopies, context_), 0);
  EXPECT_EQ(RebindItemRuleNode(items::tdmMediaType, nullptr), 0);

  // These queries come after the rebind because the control's node is null until then.
  EXPECT_EQ(IsItemUsableForApi(context_, items::tdmMediaType), 1);
  EXPECT_EQ(IsItemUsableOnPage(context_, items::tdmMediaType, 1002), 1);
  // The same item that is usable on page 1002 is not usable on a page that does not exist; an
  // unknown control or page below is likewise answered as disabled.
  EXPECT_EQ(IsItemUsableOnPage(context_, items::tdmMediaType, 0xFFFF), 0);
  EXPECT_EQ(IsDialogControlEnabled(context_, 1002, 0xFFFF, 0), 0);
  EXPECT_EQ(IsDialogControlEnabled(context_, 0xFFFF, 2064, 0), 0);
  EXPECT_EQ(IsDialogControlEnabled(context_, 1002, 2064, 0), 1);
}

TEST_F(PlacedItemQueriesTest, ApiOptionFlagsAreReadAfreshFromTheDriverIni) {
  const WCHAR* ini = GetDriverDataFilePath(context_);
  ASSERT_NE(ini[0], 0);
  // The active version is not kept in the context, so it would outlast this test. The checks that
  // follow are EXPECTs, which let a failing run still reach the line that puts it back.
  const int32_t saved_version = GetActiveApiVersion();
  // 1025 is 1024 + 1, so the tested bit is set together with another one. The same flags then
  // answer 1 at version 17 and 0 at version 16.
  WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIFunc1", u"1025", ini);
  EXPECT_EQ(ReadApiIniFlags(context_), 1025);
  SetActiveApiVersion(17);
  EXPECT_EQ(IsApiFunc1Bit1024On(context_), 1);
  SetActiveApiVersion(16);
  EXPECT_EQ(IsApiFunc1Bit1024On(context_), 0);
  SetActiveApiVersion(21);
  // The version is now high enough, so only the missing 1024 bit can make the answer 0. Flags
  // remembered from the first read would still give 1.
  WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIFunc1", u"1", ini);
  EXPECT_EQ(ReadApiIniFlags(context_), 1);
  EXPECT_EQ(IsApiFunc1Bit1024On(context_), 0);
  // A null value deletes the key, and a missing key reads as no flags.
  WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIFunc1", nullptr, ini);
  EXPECT_EQ(ReadApiIniFlags(context_), 0);
  EXPECT_EQ(ReadApiIniFlags(nullptr), 0);
  SetActiveApiVersion(saved_version);
}

// The action bits share one 16-bit word, which is stored whole under
// "tdmAction"; the item's own descriptor keeps its key and type.
TEST_F(PlacedItemQueriesTest, ActionItemsStoreTheirWholeWord) {
  SetItemValue(context_, items::tdmActionSecurity, 1);
  SetItemValue(context_, items::tdmActionProof, 1);
  SetItemValue(context_, items::tdmActionMarge, 0);
  ItemDescriptor* descriptor = FindItem(context_, items::tdmActionProof);
  ASSERT_NE(descriptor, nullptr);
  // A byte copy, to show that storing under the other key leaves no trace in the shared
  // descriptor.
  const ItemDescriptor before = *descriptor;
  const WCHAR* ini = GetSettingsIniPath(context_);
  EXPECT_EQ(WriteItemAsAction(printer_, context_, descriptor, ini), 1);
  EXPECT_EQ(std::memcmp(&before, descriptor, sizeof(before)), 0);
  // Only the proof item was passed, yet the stored 3 holds the security bit as well. The default
  // of -1 keeps a missing key from passing for a value.
  EXPECT_EQ(GetPrivateProfileIntW(GetPrinterSectionName(context_), u"tdmAction", -1, ini), 3u);
  EXPECT_EQ(WriteItemAsAction(printer_, context_, nullptr, ini), 0);
}

TEST_F(PlacedItemQueriesTest, ColourProfilesThroughTheListOperations) {
  const ScopedDllKind constraint(DriverDllKind::kConstraint);
  EXPECT_EQ(GetColourProfileCount(context_), 0);
  // The result is the new entry's index, counted from 0, and the same index loads the entry below.
  ASSERT_EQ(AddColorProfile(context_, u"First", u"C:\\profiles\\first.qcm"), 0);
  ASSERT_EQ(AddColorProfile(context_, u"Second", u"C:\\profiles\\second.qcm"), 1);
  EXPECT_EQ(GetColourProfileCount(context_), 2);
  std::u16string name(64, u'#');
  EXPECT_EQ(LoadColourProfileEntry(context_, 1, name.data(), 64), 1);
  EXPECT_EQ(std::u16string(name.c_str()), u"Second");
  // "Second" needs 7 characters with its zero, so 6 are refused outright instead of returning a
  // cut name.
  EXPECT_EQ(LoadColourProfileEntry(context_, 1, name.data(), 6), 0);  // no room for the name
  EXPECT_EQ(LoadColourProfileEntry(context_, 1, nullptr, 64), 0);
  EXPECT_EQ(GetColourProfileCount(nullptr), 0);
}

TEST_F(PlacedItemQueriesTest, HeaderFooterLockAnswersFromApiVersion18) {
  const int32_t saved_version = GetActiveApiVersion();
  const struct {
    int32_t version;
    int32_t locked;
    int32_t answer;
  } cases[] = {{17, 1, 0}, {18, 1, 1}, {18, 0, 0}, {21, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " locked " << c.locked);
    SetActiveApiVersion(c.version);
    SetItemValue(context_, items::tdmLock001InfoBitHeaderFooter, static_cast<ItemValue>(c.locked));
    EXPECT_EQ(IsHeaderFooterLockedForApi(context_), c.answer);
  }
  SetActiveApiVersion(saved_version);
}

class JobControlValueTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Api Job Control Printer");
    // The plug-in is installed for printer_, so this has to follow the call that sets the printer
    // up.
    InstallJobControlPlugin(printer_);
  }
};

// The text ends at the first zero; if there is none the whole buffer is returned, so a missing
// terminator shows up as a longer text.
std::u16string TextOf(const std::vector<uint8_t>& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

// The value lands in the code's length, cut and terminated within it; a
// size above 0x10000 that the plug-in names is refused and the buffer left
// as it was; the plug-in is unloaded after every read.
TEST_F(JobControlValueTest, ValuesAreCutTerminatedAndHostileSizesRefused) {
  const std::u16string long_name(100, u'N');  // 202 bytes with its zero
  struct Case {
    const char* what;
    int32_t code;
    std::u16string stored;
    DWORD hostile_size;
    int32_t answer;
    std::u16string expected;  // "<untouched>" for a refusal
  };
  // A length counts bytes with the terminator: 130 bytes hold 64 characters and a zero, 18 bytes
  // hold 8 and a zero, so "123456789012" becomes "12345678". At the named size 0x10000 the two
  // characters "12" come back repeated up to the same 8.
  const Case cases[] = {
      {"user code", 1, u"1234", 0, 1, u"1234"},
      {"document name cut to 130 bytes", 6, long_name, 0, 1, long_name.substr(0, 64)},
      {"user code cut to 18 bytes", 1, u"123456789012", 0, 1, u"12345678"},
      {"largest size taken", 1, u"12", 0x10000, 1, u"12121212"},
      {"size above 0x10000 refused", 1, u"12", 0x10001, 0, u"<untouched>"},
      {"size of 4 GB refused", 1, u"12", 0xFFFFFFFF, 0, u"<untouched>"},
      {"no value", 3, u"", 0, 0, u"<untouched>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Values stay stored between rows. The empty row uses code 3, which no other row sets, so an
    // earlier value cannot answer for it.
    if (!c.stored.empty()) SetPluginValue(static_cast<uint32_t>(c.code), c.stored);
    // Written for each row, 0 included, so that the size named for one row does not carry over to
    // the next.
    SetPluginSetting(u"HostileSize", c.hostile_size);
    const uint32_t length = GetJobControlValueLength(c.code);
    // Exactly the code's length, filled with a pattern: a refusal must leave each byte of it, and
    // a success must replace the end.
    std::vector<uint8_t> buffer(length, 0xAB);
    EXPECT_EQ(ReadJobControlValue(printer_, c.code, kJobValueText, buffer.data()), c.answer);
    if (c.expected == u"<untouched>") {
      EXPECT_EQ(buffer, std::vector<uint8_t>(length, 0xAB));
    } else {
      EXPECT_EQ(TextOf(buffer), c.expected);
      // The last two bytes are the final UTF-16 unit. It must be zero even for "1234", whose text
      // ends well before it.
      EXPECT_EQ(buffer[length - 1], 0);
      EXPECT_EQ(buffer[length - 2], 0);
    }
    // Checked after refused reads too, so the error paths have to release the table and the
    // connection as well.
    EXPECT_EQ(PluginCount(u"LiveTables"), 0u);
    EXPECT_EQ(PluginCount(u"LiveConnections"), 0u);
  }
  std::vector<uint8_t> buffer(18, 0);
  EXPECT_EQ(ReadJobControlValue(nullptr, 1, kJobValueText, buffer.data()), 0);
  EXPECT_EQ(ReadJobControlValue(printer_, 1, kJobValueText, nullptr), 0);
}

TEST(JobControlValueLengthTest, LengthsByCode) {
  // Codes 0 and 9, on either side of 1 to 8, get 2 bytes, which is room for the terminating zero
  // alone.
  const std::array<std::pair<int32_t, uint32_t>, 10> lengths = {
      {{1, 18}, {2, 34}, {3, 18}, {4, 18}, {5, 34}, {6, 130}, {7, 18}, {8, 18}, {9, 2}, {0, 2}}};
  for (const auto& [code, length] : lengths) EXPECT_EQ(GetJobControlValueLength(code), length) << code;
}

}  // namespace
}  // namespace tqdx::test

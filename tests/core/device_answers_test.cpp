// The device's answers to the full and the version query become settings:
// trays with their paper, media, lock and functions, options, memory,
// versions and custom paper types, asked from a scripted device; and the
// device-code tables behind them.
#include "code64/common/store/device_answers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "fake_bidi_device.h"
#include "item_numbers.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"

namespace {

using tqdx::test::ModelPrinterTest;
using tqdx::testkit::FakeBidiAnswer;
using tqdx::testkit::FakeBidiDevice;

// Device codes the cases use.
constexpr uint32_t kPaperA4 = 9;             // A4 as listed
constexpr uint32_t kPaperLetterTurned = 22;  // Letter, listed rotated only
constexpr uint32_t kTypePlain = 1;
constexpr uint32_t kTypeThick = 5;       // media 258
constexpr uint32_t kTypeUnoffered = 47;  // media 387, not offered by tdmMediaType
// Stored in an item before a query to tell "left alone" from "written". It is none of the values
// the cases expect a query to store, so finding 77 afterwards means the item was not touched.
constexpr uint32_t kSentinel = 77;

// ---------------------------------------------------------------- device-code tables

TEST(DeviceCodeTables, LookupsKeepTheStatedRowsAndTheirRules) {
  struct PaperCase {
    // Device code going in; the two fields after it are the paper number and the orientation the
    // lookup must give.
    int32_t code;
    uint16_t paper;
    int32_t orientation;
  };
  const PaperCase papers[] = {
      {23, 1, 0},    {9, 9, 0},    {133, 563, 0}, {kPaperLetterTurned, 1, 1},
      {117, 563, 1}, {0, 0, 0},    {1, 0, 0},  // 2048 and 2049: no paper
      {2, 449, 0},   {74, 518, 1}, {75, 518, 0},
  };
  for (const PaperCase& c : papers) {
    // Starts at -1, which no row expects, so the lookup must write the orientation for every code
    // here. Codes 0 and 1 have no paper and still have to set it to 0.
    int32_t orientation = -1;
    EXPECT_EQ(MapDevicePaperSize(c.code, &orientation), c.paper) << c.code;
    EXPECT_EQ(orientation, c.orientation) << c.code;
  }

  // Codes 6 and 4 are listed twice: the first row answers.
  const std::pair<int32_t, uint16_t> types[] = {{0, 0},      {1, 1},      {6, 257}, {4, 263}, {47, 387},
                                                {100, 1025}, {115, 1040}, {116, 0}, {-1, 0}};
  // The ends of the range are covered too: 115 still maps to 1040, while 116 and the negative code
  // -1 give 0 instead of reading outside the table.
  for (auto [code, media] : types) EXPECT_EQ(MapDevicePaperType(code), media) << code;

  // The model's five trays answer; a generic-only tray (12) does not, since
  // the model's table is not empty.
  struct TrayCase {
    int32_t code;
    // The first five are item numbers of the tray's settings; value is what the default-tray items
    // store for that tray.
    uint16_t present, orient, paper, media, lock, value;
  };
  // In each known row the five item numbers lie 32 apart: code 3 runs 10111, 10143, 10175, 10207,
  // 10239. The stored value does not follow the device code, since code 4 gives 3 and code 5 gives
  // 2. Unknown codes give 0 in all six columns.
  const TrayCase trays[] = {
      {3, 10111, 10143, 10175, 10207, 10239, 1},
      {4, 10112, 10144, 10176, 10208, 10240, 3},
      {5, 10113, 10145, 10177, 10209, 10241, 2},
      {2, 10139, 10171, 10203, 10235, 10267, 4},
      {6, 10114, 10146, 10178, 10210, 10242, 256},
      {12, 0, 0, 0, 0, 0, 0},
      {101, 0, 0, 0, 0, 0, 0},
  };
  for (const TrayCase& c : trays) {
    EXPECT_EQ(MapDeviceTrayPresentItem(c.code), c.present) << c.code;
    EXPECT_EQ(MapDeviceTrayOrientItem(c.code), c.orient) << c.code;
    EXPECT_EQ(MapDeviceTrayPaperItem(c.code), c.paper) << c.code;
    EXPECT_EQ(MapDeviceTrayMediaItem(c.code), c.media) << c.code;
    EXPECT_EQ(MapDeviceTrayLockItem(c.code), c.lock) << c.code;
    EXPECT_EQ(MapDeviceTrayCode(c.code), c.value) << c.code;
  }

  int32_t count = 0;
  const int32_t* priority = GetTrayPriorityList(&count);
  // A fatal check, because the lines below index up to entry 23.
  ASSERT_EQ(count, 24);
  // Trays 3 and 4 lead the list in that order, which is why tray 3 wins over tray 4 in the cover
  // cases further down.
  EXPECT_EQ(priority[0], 3);
  EXPECT_EQ(priority[1], 4);
  // Entries 21 and 23 hold the same code, so the list may repeat a tray and its length is not the
  // number of different trays.
  EXPECT_EQ(priority[21], 102);
  EXPECT_EQ(priority[23], 102);
}

// ---------------------------------------------------------------- queries

// What the extension modules answer, scripted per test.
struct ModuleScript {
  // While false, the module declines the details event and the full query stores just the present
  // bits of the trays.
  bool details = false;
  // Event 8: the answer for a tray's attribute word and kind (0-3).
  std::function<uint64_t(uint64_t attributes, uint64_t kind)> tray_function;
  // Event 9: bits the module adds to the function byte.
  uint8_t function_bits = 0;
  // Codes of all events received, in order, including those the script does not answer. It keeps
  // growing until a test clears it.
  std::vector<uint32_t> events;
};
// The event callback is a plain function and gets no pointer to the test, so the running fixture
// hands over its script here. Null between tests, when the callback answers 0.
ModuleScript* g_script = nullptr;

// Takes the place of a module's event function. Answers travel back through the record behind the
// argument, whose type depends on the event code; the return value is 1 for the three events
// handled and 0 for others.
int32_t ScriptedEvent(DriverContext* /*context*/, uint32_t code, void* argument, void* /*private_data*/) {
  if (g_script == nullptr) return 0;
  // Recorded before the switch, so events that fall to the default branch can be checked with Saw
  // as well.
  g_script->events.push_back(code);
  switch (code) {
    case kEventTrayDetailsWanted:
      static_cast<TrayDetailsEventRecord*>(argument)->enable = g_script->details ? 1 : 0;
      return 1;
    case kEventTrayFunction: {
      auto* record = static_cast<TrayFunctionEventRecord*>(argument);
      // Without a scripted function the answer field keeps whatever the caller put there.
      if (g_script->tray_function) record->answer = g_script->tray_function(record->attributes, record->kind);
      return 1;
    }
    case kEventTrayFunctionBits:
      *static_cast<TrayFunctionBitsEventRecord*>(argument)->function_bits |= g_script->function_bits;
      return 1;
    default:
      return 0;
  }
}

// Runs the queries on a model printer's context with the module events scripted. Tests preset
// items with Set, run a query against a fake device, then read items back with Value, Field or
// Section.
class DeviceAnswersTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    // Must come after the base setup and before the module array is used, which hangs off the
    // context's state.
    SetUpModelPrinter(u"Office");
    ASSERT_NE(context_->state->extension_modules, nullptr);
    // Only the first module's callback is replaced.
    context_->state->extension_modules[0].event = ScriptedEvent;
    // If the assertion above fails, this line is not reached and the global stays null.
    g_script = &script_;
  }
  void TearDown() override {
    // Cleared before the base teardown, so an event raised from there on answers 0 and the pointer
    // never outlives the script it points to.
    g_script = nullptr;
    ModelPrinterTest::TearDown();
  }

  // Returns 1 when the query went through and 0 when it failed or could not start.
  int32_t Full() { return RunFullQuery(context_, device_.table(), device_.connection(), device_.query()); }
  uint64_t Value(ItemNumber item) { return GetItemValue(context_, item); }
  void Set(ItemNumber item, uint64_t value) { SetItemValue(context_, item, value); }
  // Returns a copy of the section's bytes, so a snapshot taken before a query keeps its contents
  // when the query writes to the section.
  std::vector<uint8_t> Section() {
    const uint8_t* section = GetExtendedSection(context_);
    return {section, section + GetExtendedSectionSize()};
  }
  // The item's field bytes.
  std::vector<uint8_t> Field(ItemNumber item) {
    // The item must exist in this context, as the descriptor is used unchecked. The result is as
    // long as the item's field, whatever the device delivered, so a comparison covers the whole
    // field.
    ItemDescriptor* descriptor = FindItem(context_, item);
    const uint8_t* field = GetItemFieldAddress(context_, descriptor);
    return {field, field + FieldSizeOf(descriptor->size_type)};
  }
  bool Saw(uint32_t event) const {
    return std::find(script_.events.begin(), script_.events.end(), event) != script_.events.end();
  }

  FakeBidiDevice device_;
  ModuleScript script_;
};

// All cases share one context while each gets its own device. Items are therefore preset before
// each query, and a present bit left by an earlier case has to be cleared by the query itself.
TEST_F(DeviceAnswersTest, TraysTakePaperMediaLockAndFunctionsAsReported) {
  struct Expect {
    ItemNumber item;
    uint64_t value;
  };
  struct Case {
    const char* name;
    bool details;
    // Parallel lists: entry i of paper, media and attributes belongs to the tray code at entry i
    // of trays.
    std::vector<uint32_t> trays, paper, media, attributes;
    std::vector<Expect> expected;
    // The whole function byte after the query, so a bit too many fails as well as a missing one.
    uint8_t bidi_func;
  };
  constexpr uint32_t kCover = kTrayAttributeCover;
  constexpr uint32_t kMp = kTrayAttributeMultiPurpose;
  constexpr uint32_t kReverse = kTrayAttributeReverseCover;
  // In the first case both trays carry the cover bit. The priority list names code 3 before code
  // 4, and code 3 maps to value 1, so the cover tray is 1 and not tray 4's value 3. In the last
  // case code 99 has no items, yet its attribute word still sets the cover bit while the tray
  // itself falls back to 1.
  const Case cases[] = {
      {"cover on trays 4 and 3: tray 3 is preferred whichever comes first",
       true,
       {4, 3},
       {kPaperA4, kPaperA4},
       {kTypePlain, kTypePlain},
       {kCover, kCover},
       {{items::tdmCoverDefTray, 1}, {items::tdmTrayField0, 1}, {items::tdmTrayField1, 1}},
       kBidiFuncCover},
      {"cover on trays 3 and 4",
       true,
       {3, 4},
       {kPaperA4, kPaperA4},
       {kTypePlain, kTypePlain},
       {kCover, kCover},
       {{items::tdmCoverDefTray, 1}},
       kBidiFuncCover},
      {"no cover tray: tray 3's value, no cover bit",
       true,
       {4},
       {kPaperA4},
       {kTypePlain},
       {0},
       {{items::tdmCoverDefTray, 1}, {items::tdmMPDefTray, 1}, {items::tdmReverseCoverDefTray, 1}},
       0},
      {"MP on tray 5, reverse covers on tray 6",
       true,
       {5, 6},
       {kPaperA4, kPaperA4},
       {kTypePlain, kTypePlain},
       {kMp, kReverse},
       {{items::tdmMPDefTray, 2}, {items::tdmReverseCoverDefTray, 256}},
       kBidiFuncMultiPurpose | kBidiFuncReverseCover},
      {"a size listed only rotated turns the tray",
       true,
       {3},
       {kPaperLetterTurned},
       {kTypeThick},
       {0},
       {{items::tdmTray1Paper, 1}, {items::tdmTrayOrient0, 1}, {items::tdmTray1Media, 258}},
       0},
      {"codes 0 and 1 are no paper",
       true,
       {3, 4},
       {0, 1},
       {kTypePlain, kTypePlain},
       {0, 0},
       {{items::tdmTray1Paper, 0}, {items::tdmTray2Paper, 0}, {items::tdmTrayOrient0, 0}},
       0},
      {"a type the media list does not offer is none",
       true,
       {3},
       {kPaperA4},
       {kTypeUnoffered},
       {0},
       {{items::tdmTray1Media, 0}, {items::tdmTray1Paper, 9}},
       0},
      {"the lock bit locks the tray",
       true,
       {3, 4},
       {kPaperA4, kPaperA4},
       {kTypePlain, kTypePlain},
       {kTrayAttributeLocked, 0},
       {{items::tdmTrayLock0, 1}, {items::tdmTrayLock1, 0}},
       0},
      {"without details only the present bits",
       false,
       {3, 5},
       {kPaperA4, kPaperA4},
       {kTypeThick, kTypeThick},
       {kCover, kCover},
       {{items::tdmTrayField0, 1},
        {items::tdmTrayField2, 1},
        {items::tdmTray1Paper, kSentinel},
        {items::tdmTray1Media, kSentinel},
        {items::tdmCoverDefTray, kSentinel}},
       kSentinel},
      {"paper list shorter than the tray list: the later tray is not reported",
       true,
       {3, 4},
       {kPaperA4},
       {kTypeThick, kTypeThick},
       {0, 0},
       {{items::tdmTray1Paper, 9},
        {items::tdmTray2Paper, kSentinel},
        {items::tdmTray2Media, 258},
        {items::tdmTrayField1, 1}},
       0},
      // Tray 1 and the bypass tray, which the model always lists, count as
      // installed whatever the device names, as the Options page shows them.
      {"media not delivered: no tray touched at all",
       true,
       {3, 4},
       {kPaperA4, kPaperA4},
       {},
       {0, 0},
       {{items::tdmTrayField0, 1},
        {items::tdmTrayField28, 1},
        {items::tdmTrayField1, 0},
        {items::tdmTray1Paper, kSentinel},
        {items::tdmCoverDefTray, kSentinel}},
       kSentinel},
      {"unknown tray codes: nothing but the function defaults",
       true,
       {99},
       {kPaperA4},
       {kTypePlain},
       {kCover},
       {{items::tdmCoverDefTray, 1}, {items::tdmTrayField0, 1}, {items::tdmTrayField1, 0}},
       kBidiFuncCover},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (ItemNumber item : {items::tdmTray1Paper, items::tdmTray2Paper, items::tdmTray1Media, items::tdmTray2Media,
                            items::tdmCoverDefTray, items::tdmMPDefTray, items::tdmReverseCoverDefTray}) {
      // Seven items start at 77, so a case that expects 77 proves no write and one that expects 0
      // proves a real write of 0.
      Set(item, kSentinel);
    }
    Set(items::tdmTrayField0, 1);  // the reset clears reported trays first
    Set(items::tdmBidiFunc, kSentinel);
    // A new device for each case, so lists scripted for one case cannot answer the next.
    FakeBidiDevice device;
    device.List(kDeviceItemTrays, c.trays).List(kDeviceItemTrayPaper, c.paper);
    device.List(kDeviceItemTrayAttributes, c.attributes);
    // An empty media list is not scripted at all. The item then counts as not delivered, which
    // differs from a list that is delivered but too short.
    if (!c.media.empty()) device.List(kDeviceItemTrayMedia, c.media);
    script_.details = c.details;
    // The script is shared by all cases; without this, Saw would find events from an earlier one.
    script_.events.clear();

    // The answer is 1 even when lists are missing or short: undelivered data is not a failure of
    // the query.
    ASSERT_EQ(RunFullQuery(context_, device.table(), device.connection(), device.query()), 1);
    for (const Expect& e : c.expected) EXPECT_EQ(Value(e.item), e.value) << e.item;
    EXPECT_EQ(Value(items::tdmBidiFunc), c.bidi_func);
    // The event that follows the tray details is raised only if a module wanted details and the
    // media list arrived. A paper list that is merely too short does not suppress it.
    EXPECT_EQ(Saw(kEventTrayDetailsRead), c.details && !c.media.empty());
    EXPECT_TRUE(Saw(kEventDeviceQueryDone));
    EXPECT_EQ(device.wrong_handles(), 0);
  }
}

TEST_F(DeviceAnswersTest, ModulesMarkChapterSeparatorTraysAndAddFunctionBits) {
  // An attribute bit the script itself gives a meaning to, tested in the function below.
  constexpr uint32_t kChapterSetTwo = 0x40;  // bit 6 of the attribute word
  script_.details = true;
  // Kind 2 for trays whose word has bit 6; kind 0 for every tray.
  script_.tray_function = [](uint64_t attributes, uint64_t kind) -> uint64_t {
    if (kind == 0) return 0x10000 | 1;  // only the low 16 bits count
    if (kind == 2 && (attributes & kChapterSetTwo) != 0) return 0x7;
    if (kind == 3) return 0x10000;  // high bits alone: no answer
    return 0;
  };
  // Kind 3 is answered with high bits alone and so counts for nothing. The set 3 bit expected in
  // the function byte can therefore come only from these added bits.
  script_.function_bits = kBidiFuncChapterSet3;
  // All three trays carry bit 6 and get the same module answers, so what differs in the result
  // comes from the tray codes alone.
  device_.List(kDeviceItemTrays, {3, 6, 99}).List(kDeviceItemTrayPaper, {kPaperA4, kPaperA4, kPaperA4});
  device_.List(kDeviceItemTrayMedia, {kTypePlain, kTypePlain, kTypePlain});
  device_.List(kDeviceItemTrayAttributes, {kChapterSetTwo, kChapterSetTwo, kChapterSetTwo});

  ASSERT_EQ(Full(), 1);
  // Tray 3 locks with bit 0, tray 6 with bit 3; tray 99 has no lock item.
  EXPECT_EQ(Value(items::tdmTrayChapterSep1), 0u);
  // Each answering tray adds one bit, not its answer 0x7: bit 0 for tray 3 and bit 3 for tray 6
  // make 1 + 8 = 9. The bit positions match the distance between their lock items, 10239 and
  // 10242.
  EXPECT_EQ(Value(items::tdmTrayChapterSep2), 0x9u);
  EXPECT_EQ(Value(items::tdmTrayChapterSep3), 0u);
  EXPECT_EQ(Value(items::tdmBidiFunc), kBidiFuncChapterSet2 | kBidiFuncChapterSet3);
}

TEST_F(DeviceAnswersTest, OptionsMemoryAndVersionsTakeWhatIsDeliveredOnly) {
  struct Case {
    const char* name;
    // Scripts the case's device; whatever it leaves out counts as not delivered.
    std::function<void(FakeBidiDevice&)> script;
    std::vector<std::pair<ItemNumber, uint64_t>> expected;
  };
  // Trays and options both feed the one-step count. Tray code 4 stands for one tray and code 5 for
  // two, even when 4 itself is not listed. An option can raise the count, as 140 does to 3 beside
  // a lone tray 4, and the larger number is kept.
  const Case cases[] = {
      {"options: known codes install, the highest one-step count stays",
       [](FakeBidiDevice& d) {
         // Code 999 is unknown and must not disturb the codes around it.
         d.List(kDeviceItemOptions, {1, 106, 105, 16, 999});
       },
       {{items::tdmSourceOptionTypeDuplex, 1},
        {items::tdmSourceOptionType1Step, 1},
        {items::tdmSourceOptionTypeManual, 1},
        {items::tdmOutputOptionTypeHDD, 0},
        {items::tdm1StepOptionNum, 2}}},
      // The feed unit's trays (tray codes 4 and 5) install the unit with as
      // many trays as are listed; a larger count the options gave stays.
      {"the feed unit's second tray listed, no option",
       [](FakeBidiDevice& d) { d.List(kDeviceItemTrays, {3, 4}); },
       {{items::tdmSourceOptionType1Step, 1}, {items::tdm1StepOptionNum, 1}}},
      {"the feed unit's third tray listed, options not delivered",
       [](FakeBidiDevice& d) { d.List(kDeviceItemTrays, {3, 5}); },
       {{items::tdmSourceOptionType1Step, 1}, {items::tdm1StepOptionNum, 2}}},
      {"one feed-unit tray listed, the three-tray unit reported",
       [](FakeBidiDevice& d) {
         // The tray list alone would give a count of 1, so the expected 3 shows that the option's
         // larger count survives.
         d.List(kDeviceItemTrays, {4});
         d.List(kDeviceItemOptions, {140});
       },
       {{items::tdmSourceOptionType1Step, 1}, {items::tdm1StepOptionNum, 3}}},
      {"no feed-unit tray listed: no unit",
       [](FakeBidiDevice& d) { d.List(kDeviceItemTrays, {3, 2}); },
       {{items::tdmSourceOptionType1Step, 0}}},
      {"options not delivered: all reset",
       [](FakeBidiDevice&) {},
       {{items::tdmSourceOptionTypeDuplex, 0}, {items::tdmOutputOptionTypeHDD, 0}}},
      {"memory in KiB",
       [](FakeBidiDevice& d) { d.List(kDeviceItemMemory, {524288}); },
       {{items::tdmPrinterMemory, 512}}},
      {"memory named in 3 bytes: unchanged",
       [](FakeBidiDevice& d) {
         // Three bytes cannot hold the 32-bit memory value, so the answer is dropped whole instead
         // of being padded with a zero.
         d.Item(kDeviceItemMemory, FakeBidiAnswer{3, {0, 0, 8}, 1});
       },
       {{items::tdmPrinterMemory, kSentinel}}},
      {"memory the get refuses with -1: unchanged",
       [](FakeBidiDevice& d) {
         // The bytes are good: little-endian 0, 0, 8, 0 is 524288 KiB, or 512 MiB. If the refusal
         // were ignored, 512 would replace the sentinel.
         d.Item(kDeviceItemMemory, FakeBidiAnswer{4, {0, 0, 8, 0}, -1});
       },
       {{items::tdmPrinterMemory, kSentinel}}},
      {"memory named above 1 MiB: not delivered",
       [](FakeBidiDevice& d) {
         // One byte past the limit, so this pins the first size that is turned down; the data
         // would again read as 512.
         d.Item(kDeviceItemMemory, FakeBidiAnswer{(1u << 20) + 1, {0, 0, 8, 0}, 1});
       },
       {{items::tdmPrinterMemory, kSentinel}}},
      {"a list answering more entries than it named reads what it named",
       [](FakeBidiDevice& d) {
         // Four bytes are named, which is one entry, but two are supplied and the get returns 50.
         // Only entry 1 may be read, so duplex is installed and the disk, code 3, is not.
         d.Item(kDeviceItemOptions, FakeBidiAnswer{4, {1, 0, 0, 0, 3, 0, 0, 0}, 50});
       },
       {{items::tdmSourceOptionTypeDuplex, 1}, {items::tdmOutputOptionTypeHDD, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(items::tdmPrinterMemory, kSentinel);
    // Starts installed, so the cases that expect 0 show that the query resets options before it
    // applies the reported ones.
    Set(items::tdmOutputOptionTypeHDD, 1);
    // The larger count wins, so the item has to start from 0 in each case.
    Set(items::tdm1StepOptionNum, 0);
    FakeBidiDevice device;
    c.script(device);
    ASSERT_EQ(RunFullQuery(context_, device.table(), device.connection(), device.query()), 1);
    for (auto [item, value] : c.expected) EXPECT_EQ(Value(item), value) << item;
  }
}

TEST_F(DeviceAnswersTest, VersionsAndClassItemsStoreTheDeliveredBytes) {
  std::vector<uint8_t> system(20, 0);
  // Every byte differs from its neighbours, so a shifted or misplaced copy would not compare
  // equal.
  for (size_t i = 0; i < system.size(); ++i) system[i] = static_cast<uint8_t>(0x10 + i);
  std::vector<uint8_t> emulation = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5};
  const std::string other(40, 'x');  // longer than tdmOther's 33 bytes, unterminated
  device_.Bytes(kDeviceItemSystemVersion, system);
  device_.ClassItem(kDeviceClassItemMemoryType, FakeBidiAnswer{4, {2, 0, 0, 0}, 1});
  device_.ClassBytes(kDeviceClassItemEmulationVersion, emulation);
  device_.ClassBytes(kDeviceClassItemOther, std::vector<uint8_t>(other.begin(), other.end()));
  // The device reports 2, which is stored as 0; starting from 1 makes that 0 the query's own
  // write.
  Set(items::tdmMemoryType, 1);

  ASSERT_EQ(Full(), 1);
  const std::vector<uint8_t> stored_system = Field(items::tdmSystemVersion);
  // The comparison runs over the field's length, not the delivered one, so the delivered bytes
  // must be at least as many as the field holds. Bytes beyond the field are cut off.
  EXPECT_TRUE(std::equal(stored_system.begin(), stored_system.end(), system.begin()));
  const std::vector<uint8_t> stored_emulation = Field(items::tdmEmulationVersion);
  EXPECT_TRUE(std::equal(stored_emulation.begin(), stored_emulation.end(), emulation.begin()));
  EXPECT_EQ(Value(items::tdmMemoryType), 0u);
  const std::vector<uint8_t> stored_other = Field(items::tdmOther);
  // The text is cut to leave room for a terminator: of the 40 characters, 32 fit into the 33-byte
  // field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored_other.data())), other.substr(0, stored_other.size() - 1));
  EXPECT_EQ(device_.wrong_handles(), 0);
}

// Class items are asked in a fixed order: memory type, emulation version, other. The cases show
// which answers end that chain. A memory type that is not delivered lets it go on, but one named
// with size 0 stops it, and so does a missing emulation version.
TEST_F(DeviceAnswersTest, ClassItemsEndWhereTheDeviceStops) {
  struct Case {
    const char* name;
    std::function<void(FakeBidiDevice&)> script;
    // The sentinel here means the query must leave the memory type alone.
    uint64_t memory_type;
    bool emulation_asked;
    bool other_asked;
  };
  const FakeBidiAnswer value2{4, {2, 0, 0, 0}, 1};
  const FakeBidiAnswer value5{4, {5, 0, 0, 0}, 1};
  const auto both_versions = [](FakeBidiDevice& d) {
    d.ClassBytes(kDeviceClassItemEmulationVersion, {1, 2, 3, 4});
    d.ClassBytes(kDeviceClassItemOther, {'a', 0});
  };
  const Case cases[] = {
      {"memory type named with size 0: 1, nothing more asked",
       [&](FakeBidiDevice& d) {
         d.ClassItem(kDeviceClassItemMemoryType, FakeBidiAnswer{0, {2, 0, 0, 0}, 1});
         both_versions(d);
       },
       1, false, false},
      {"memory type other than 2: 1, and on",
       [&](FakeBidiDevice& d) {
         // Only the value 2 is stored as 0; 5, like any other value tried here, becomes 1.
         d.ClassItem(kDeviceClassItemMemoryType, value5);
         both_versions(d);
       },
       1, true, true},
      {"a class query open with ERROR_SEM_IS_SET counts as open",
       [&](FakeBidiDevice& d) {
         // The open reports this error although the class query is usable, so all three items must
         // still be asked.
         d.FailClassQuery(ERROR_SEM_IS_SET);
         d.ClassItem(kDeviceClassItemMemoryType, value2);
         both_versions(d);
       },
       0, true, true},
      {"a class query refused otherwise asks nothing",
       [&](FakeBidiDevice& d) {
         d.FailClassQuery(ERROR_INVALID_HANDLE);
         d.ClassItem(kDeviceClassItemMemoryType, value2);
         both_versions(d);
       },
       kSentinel, false, false},
      {"a size request refused without an error of its own ends the class items",
       [&](FakeBidiDevice& d) {
         // The memory type leaves ERROR_ACCESS_DENIED behind; the refusal
         // that follows must not be read with it.
         FakeBidiAnswer stale = value2;
         stale.get_error = ERROR_ACCESS_DENIED;
         d.ClassItem(kDeviceClassItemMemoryType, stale);
         FakeBidiAnswer refused{16, std::vector<uint8_t>(16, 1), 1};
         refused.size_error = 0;
         d.ClassItem(kDeviceClassItemEmulationVersion, refused);
         d.ClassBytes(kDeviceClassItemOther, {'a', 0});
       },
       0, true, false},
      {"a version not delivered ends the class items",
       [&](FakeBidiDevice& d) {
         // Neither the memory type nor the emulation version is scripted. The first gap is passed
         // over and leaves the sentinel; the second ends the chain, so this last item is never
         // asked although the device has it.
         d.ClassBytes(kDeviceClassItemOther, {'a', 0});
       },
       kSentinel, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(items::tdmMemoryType, kSentinel);
    FakeBidiDevice device;
    c.script(device);
    ASSERT_EQ(RunFullQuery(context_, device.table(), device.connection(), device.query()), 1);
    EXPECT_EQ(Value(items::tdmMemoryType), c.memory_type);
    // What was asked is checked apart from what was stored, since an item that was asked but not
    // delivered leaves no trace in the settings.
    EXPECT_EQ(device.WasClassAsked(kDeviceClassItemEmulationVersion), c.emulation_asked);
    EXPECT_EQ(device.WasClassAsked(kDeviceClassItemOther), c.other_asked);
    EXPECT_EQ(device.wrong_handles(), 0);
  }
}

TEST_F(DeviceAnswersTest, CustomMediaTakeTheFirstSixteenTypesAndKeepTheReportedCount) {
  // One more than the 16 rows of the table, to reach the point where the count and the stored rows
  // part.
  std::vector<uint32_t> kinds(17, 1);
  std::vector<uint32_t> types;
  std::vector<uint32_t> charsets;
  std::vector<uint8_t> names;
  for (uint32_t i = 0; i < 17; ++i) {
    // Codes 100 to 115 map to media 1025 to 1040, so row i expects 1025 + i. The seventeenth code,
    // 116, has no media, but it lies beyond the last row.
    types.push_back(i == 2 ? kTypeUnoffered : 100 + i);  // 1025.. custom media; one not offered
    charsets.push_back(128 + i);
    std::string name = i == 1 ? std::string(300, 'L') : "Paper " + std::to_string(i + 1);
    // Names are packed end to end, each closed by a zero byte. The second is 300 characters long,
    // so the third is found only if the reader skips the whole name and not just the 256
    // characters it keeps.
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
  }
  device_.List(kDeviceItemCustomMedia, kinds).List(kDeviceItemCustomMediaTypes, types);
  device_.List(kDeviceItemCustomMediaCharsets, charsets).Bytes(kDeviceItemCustomMediaNames, names);

  ASSERT_EQ(Full(), 1);
  // The count item keeps all 17 reported types although only 16 rows can be filled, so it must not
  // be used unchecked as an index limit for the table.
  EXPECT_EQ(Value(items::wdmCustomMediaDataNum), 17u);
  int rows = 0;
  const CustomMediaRow* table = GetCustomMediaTable(&rows);
  ASSERT_EQ(rows, 16);
  for (int i = 0; i < rows; ++i) {
    SCOPED_TRACE(i);
    // A type that is not offered falls back to 1 here, unlike a tray's media, which becomes 0.
    EXPECT_EQ(Value(table[i].quota_item), i == 2 ? 1u : 1025u + i);
    EXPECT_EQ(Value(table[i].charset_item), 128u + i);
    const std::vector<uint8_t> name = Field(table[i].name_item);
    const std::string text(reinterpret_cast<const char*>(name.data()));
    EXPECT_EQ(text, i == 1 ? std::string(256, 'L') : "Paper " + std::to_string(i + 1));
  }
}

TEST_F(DeviceAnswersTest, CustomMediaNamesAndListsShorterThanTheCountLeaveTheRestReset) {
  // Three types named; two types, one unterminated name and one charset
  // delivered.
  device_.List(kDeviceItemCustomMedia, {1, 1, 1}).List(kDeviceItemCustomMediaTypes, {100, 101});
  device_.List(kDeviceItemCustomMediaCharsets, {7});
  // No closing zero: the name has to end where the delivered bytes end.
  device_.Bytes(kDeviceItemCustomMediaNames, {'A', 'B'});
  int rows = 0;
  const CustomMediaRow* table = GetCustomMediaTable(&rows);
  // With the charsets preset, the zeros expected in rows 1 and 2 must come from the reset and not
  // from an untouched item.
  for (int i = 0; i < 3; ++i) Set(table[i].charset_item, kSentinel);

  ASSERT_EQ(Full(), 1);
  EXPECT_EQ(Value(items::wdmCustomMediaDataNum), 3u);
  // The third type is counted but not delivered, so its row keeps the reset value 1.
  const uint64_t quotas[] = {1025, 1026, 1};
  const uint64_t charsets[] = {7, 0, 0};
  const char* texts[] = {"AB", "", ""};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Value(table[i].quota_item), quotas[i]);
    EXPECT_EQ(Value(table[i].charset_item), charsets[i]);
    const std::vector<uint8_t> name = Field(table[i].name_item);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), texts[i]);
  }
}

TEST_F(DeviceAnswersTest, AFailedAllocationRestoresTheWholeSection) {
  script_.details = true;
  device_.List(kDeviceItemTrays, {3, 4}).List(kDeviceItemTrayPaper, {kPaperA4, kPaperA4});
  device_.List(kDeviceItemTrayMedia, {kTypeThick, kTypeThick})
      .List(kDeviceItemTrayAttributes, {kTrayAttributeCover, 0});
  device_.List(kDeviceItemOptions, {1, 3}).List(kDeviceItemMemory, {524288});
  device_.Bytes(kDeviceItemSystemVersion, std::vector<uint8_t>(16, 9));
  device_.List(kDeviceItemCustomMedia, {1}).List(kDeviceItemCustomMediaTypes, {100});
  device_.List(kDeviceItemCustomMediaCharsets, {1}).Bytes(kDeviceItemCustomMediaNames, {'N', 0});
  // The device does not list this tray, so a successful query clears it. That makes it a witness
  // that a failed run also undoes the reset.
  Set(items::tdmTrayField5, 1);
  Set(items::tdmBidiFunc, kSentinel);
  const std::vector<uint8_t> before = Section();

  // Each allocation of the query in turn fails, until the query gets
  // through; every failure leaves the section and the function byte as
  // they were.
  int failed_runs = 0;
  // Each round lets one more allocation succeed than the last. The bound of 64 only keeps the loop
  // finite if the query never gets through.
  for (int successes = 0; successes < 64; ++successes) {
    SCOPED_TRACE(successes);
    // Lets the given number of allocations pass and fails the next one.
    standin::InjectAllocationFailure(successes, 1);
    const int32_t answer = Full();
    // Switched off before the checks, so that the failure can strike only inside the query.
    standin::InjectAllocationFailure(-1);
    // The first success ends the loop, which makes the number of failed runs equal to the number
    // of allocations in a full query.
    if (answer == 1) break;
    ++failed_runs;
    EXPECT_EQ(Section(), before);
    EXPECT_EQ(Value(items::tdmBidiFunc), kSentinel);
    // The events are not cleared between rounds, so this covers all failed runs up to this one.
    EXPECT_FALSE(Saw(kEventDeviceQueryDone));
  }
  // The section's copy, the tray list and its three per-tray lists,
  // options, memory, the system version and the four custom-media items.
  EXPECT_EQ(failed_runs, 12);
  EXPECT_EQ(Value(items::tdmTrayField5), 0u);
  EXPECT_EQ(Value(items::tdmPrinterMemory), 512u);
  EXPECT_EQ(Value(items::tdmBidiFunc), kBidiFuncCover);
}

TEST_F(DeviceAnswersTest, ASuccessfulQueryIsSavedToPrinterData) {
  // 1048576 KiB, which is stored as 1024 MiB.
  device_.List(kDeviceItemMemory, {1024 * 1024});
  ASSERT_EQ(Full(), 1);
  // A full context of the printer reads its printer data.
  DriverContext* later = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
  ASSERT_NE(later, nullptr);
  // Read through a second context, so the value must have gone through the saved printer data and
  // not just the first context's memory.
  EXPECT_EQ(GetItemValue(later, items::tdmPrinterMemory), 1024u);
  DestroyDriverContext(later, kReleaseFree);
}

TEST_F(DeviceAnswersTest, TheVersionQueryChangesOnlyTheVersions) {
  device_.Bytes(kDeviceItemSystemVersion, std::vector<uint8_t>(16, 0x31));
  device_.ClassBytes(kDeviceClassItemEmulationVersion, std::vector<uint8_t>(16, 0x32));
  device_.List(kDeviceItemMemory, {524288}).List(kDeviceItemTrays, {3});
  device_.ClassItem(kDeviceClassItemMemoryType, FakeBidiAnswer{4, {2, 0, 0, 0}, 1});
  // The device lists tray 3, whose present item this is, so a version query that handled trays
  // would turn it to 1 and show up in the comparison.
  Set(items::tdmTrayField0, 0);
  const std::vector<uint8_t> before = Section();

  ASSERT_EQ(RunVersionQuery(context_, device_.table(), device_.connection(), device_.query()), 1);
  const std::vector<uint8_t> system = Field(items::tdmSystemVersion);
  const std::vector<uint8_t> emulation = Field(items::tdmEmulationVersion);
  // The device delivers 16 equal bytes, and the whole field must hold them, with no reset bytes
  // left at its end.
  EXPECT_EQ(system, std::vector<uint8_t>(system.size(), 0x31));
  EXPECT_EQ(emulation, std::vector<uint8_t>(emulation.size(), 0x32));
  // Nothing else of the section changed, and nothing else was asked.
  std::vector<uint8_t> after = Section();
  for (ItemNumber item : {items::tdmSystemVersion, items::tdmEmulationVersion}) {
    const ItemDescriptor* descriptor = FindItem(context_, item);
    // Puts the old version bytes back into the new snapshot. What is left to compare is the rest
    // of the section, which must be identical.
    std::memcpy(after.data() + descriptor->offset, before.data() + descriptor->offset,
                FieldSizeOf(descriptor->size_type));
  }
  EXPECT_EQ(after, before);
  // The same item appears twice because it is asked in two steps, first for its size and then for
  // its bytes.
  EXPECT_EQ(device_.asked(), (std::vector<uint32_t>{kDeviceItemSystemVersion, kDeviceItemSystemVersion}));
  EXPECT_FALSE(device_.WasClassAsked(kDeviceClassItemMemoryType));
}

TEST_F(DeviceAnswersTest, NoTableOrNoDevmodeAsksNothing) {
  EXPECT_EQ(RunFullQuery(context_, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(RunVersionQuery(context_, nullptr, nullptr, nullptr), 0);
  // A null context is refused before the working device is touched, which the empty list of asked
  // items below confirms.
  EXPECT_EQ(RunFullQuery(nullptr, device_.table(), device_.connection(), device_.query()), 0);
  EXPECT_TRUE(device_.asked().empty());
}

}  // namespace

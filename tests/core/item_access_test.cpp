// Typed access to setting items over a context whose working DEVMODE is a
// zero-filled buffer with the standard section starts.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/item_value_texts.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/store/paper_change.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

// A names-only context (tables, model block and state, no description)
// given a zero-filled working DEVMODE with the standard section starts; its
// original-values and default-section copies get the same starts.
struct TestContext {
  // Stays null when creation fails. The accessors below dereference it unchecked, so a caller must
  // test it before using them, as the constructor and SetUp do.
  DriverContext* context = nullptr;

  TestContext() {
    context = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    if (context == nullptr) return;
    // Zero filling is what the tests build on: an item not yet written reads 0, so the unit is
    // metric and the orientation is 0 until a test sets them. The buffer is handed to the context,
    // and the destructor here releases nothing but the context.
    context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    // The accessors read the context's pointers at the moment of the call, so this list must come
    // after the assignment of devmode above.
    for (uint8_t* buffer : {devmode(), original(), defaults()}) {
      // A buffer that could not be had is passed over here and reported by SetUp, which can fail a
      // test where a constructor cannot.
      if (buffer == nullptr) continue;
      for (uint32_t section = 1; section <= 3; ++section) {
        // Sections are numbered from 1 while the table of starts is indexed from 0, hence the
        // minus one.
        SetSectionStart(buffer, section, kDefaultSectionStarts[section - 1]);
      }
    }
  }
  ~TestContext() {
    if (context != nullptr) DestroyDriverContext(context, kReleaseFree);
  }

  // These look the pointer up on every call and keep no copy, so they follow a test that takes a
  // buffer away from the context and puts it back.
  uint8_t* devmode() const { return context->devmode; }
  uint8_t* original() const { return context->state->original_devmode; }
  uint8_t* defaults() const { return context->state->default_section_devmode; }
  ContextState* state() const { return context->state; }
  // Copies the bytes out, so a snapshot taken before a write can be compared with one taken after
  // it. The working buffer must be present and hold kPrivateDevmodeSize bytes.
  std::vector<uint8_t> WorkingBytes() const { return {devmode(), devmode() + kPrivateDevmodeSize}; }

  // Writes the start low byte first and byte by byte, since the words lie at odd positions: 0xFFF0
  // is stored as F0 FF. It goes around the item functions, so it marks no item as changed. The
  // section must be 1 to 3; the buffer may also be a plain vector, as long as it covers the three
  // words.
  static void SetSectionStart(uint8_t* buffer, uint32_t section, uint16_t start) {
    buffer[kSectionStartPositions[section - 1]] = static_cast<uint8_t>(start);
    buffer[kSectionStartPositions[section - 1] + 1] = static_cast<uint8_t>(start >> 8);
  }
};

// Gives every test a context of its own, so that marks, pending events and descriptor changes made
// by one test do not reach the next. Tests set items by number and then compare three views of the
// result: the value read back, the raw bytes of the buffer and the changed marks.
class ItemAccessTest : public tqdx::test::MachineRootTest {
 protected:
  // The base fixture is set up before the context is created and taken down after the context is
  // destroyed, so the context lives wholly inside the base's set-up.
  void SetUp() override {
    MachineRootTest::SetUp();
    test_ = std::make_unique<TestContext>();
    ctx_ = test_->context;
    // The order matters: the buffer accessors go through the context. A failed ASSERT in SetUp
    // makes the test framework skip the test body, while TearDown still runs and copes with a null
    // context.
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->devmode, nullptr);
    ASSERT_NE(test_->original(), nullptr);
    ASSERT_NE(test_->defaults(), nullptr);
  }
  void TearDown() override {
    test_.reset();
    MachineRootTest::TearDown();
  }

  // Hands out the context's own descriptor, not a copy: a test that changes its event bits changes
  // what later writes of that item do. A number that is not found is recorded as a failure and
  // answered with null, so use it for numbers the context has.
  ItemDescriptor* Item(ItemNumber item) {
    ItemDescriptor* descriptor = FindItem(ctx_, item);
    EXPECT_NE(descriptor, nullptr) << item;
    return descriptor;
  }
  // Address in the working DEVMODE; the original-values and default-section copies have their own
  // address functions.
  uint8_t* Field(ItemNumber item) { return GetItemFieldAddress(ctx_, Item(item)); }
  // Compares the masked bits with the one value kStateChanged, so another non-zero state under the
  // mask does not count as changed.
  bool Changed(ItemNumber item) { return (Item(item)->state & kStateChangedMask) == kStateChanged; }
  // The cast lets negative values be compared as written, -22 instead of 0xFFFFFFEA. It does not
  // suit text items, whose value is an address and would be cut to 32 bits.
  int32_t Value(ItemNumber item) { return static_cast<int32_t>(GetItemValue(ctx_, item)); }

  // Owned through a pointer so that TearDown can destroy the context at a chosen moment, ahead of
  // the base fixture's own TearDown.
  std::unique_ptr<TestContext> test_;
  // Borrowed from test_, which destroys it; not to be used once test_ is reset.
  DriverContext* ctx_ = nullptr;
};

// ---------------------------------------------------------------- typed access

TEST_F(ItemAccessTest, FieldsLieAtSectionStartPlusOffset) {
  // The three fields take one item from each section: the first counts from byte 0, the second
  // from the end of the outward part and the third from the end of the extended section after it.
  EXPECT_EQ(Field(items::dmOrientation), test_->devmode() + 76);
  EXPECT_EQ(Field(items::tdmFontTable), test_->devmode() + kOutwardDevmodeSize + 4420);
  EXPECT_EQ(Field(items::wdmFreeSizeWidth),
            test_->devmode() + kOutwardDevmodeSize + kExtendedSectionSize + 60);
  // The copies share the working buffer's layout, so the same offset 76 is expected in a different
  // block of memory.
  EXPECT_EQ(GetOriginalFieldAddress(ctx_, Item(items::dmOrientation)), test_->original() + 76);
  EXPECT_EQ(GetDefaultSectionFieldAddress(ctx_, Item(items::dmOrientation)), test_->defaults() + 76);
  EXPECT_EQ(GetItemFieldAddress(ctx_, nullptr), nullptr);
  // Reading number 10443 must answer 0 and writing it must answer 0. The number goes straight to
  // the access functions, because Item() would record a failure if it found no descriptor.
  EXPECT_EQ(GetItemValue(ctx_, 10443), 0u);
  EXPECT_EQ(SetItemValue(ctx_, 10443, 5), 0);
}

TEST_F(ItemAccessTest, TypedReadAndWriteByTypeCode) {
  struct Case {
    ItemNumber item;
    ItemValue written;
    ItemValue read;          // signed types come back sign-extended to 32 bits
    // The length of this list also tells the loop how wide the field is, so it must name the
    // field's bytes in full.
    std::vector<uint8_t> bytes;  // the field afterwards
  };
  // Most written values are wider than their field, to show where they are cut. 0x1FF in a signed
  // byte keeps FF, which is -1 and comes back as 0xFFFFFFFF. 0x17FFF in a signed 16-bit field
  // keeps 0x7FFF, whose sign bit is clear, so nothing is extended. 0x1FE in an unsigned byte comes
  // back as plain 0xFE.
  const Case cases[] = {
      {items::tdmBrightness, 0x1FF, 0xFFFFFFFFu, {0xFF}},                  // 1: signed byte
      {items::dmCopies, 0xFFFFFFFEu, 0xFFFFFFFEu, {0xFE, 0xFF}},           // 2: signed 16-bit
      {items::dmCopies, 0x17FFF, 0x7FFF, {0xFF, 0x7F}},
      {items::tdmDiskSpace, 0x180000000ull, 0x80000000u, {0, 0, 0, 0x80}}, // 3: 32-bit
      {items::tdmMachineID, 0x1FE, 0xFE, {0xFE}},                          // 4: unsigned byte
      {items::dmSpecVersion, 0x12345, 0x2345, {0x45, 0x23}},               // 5: unsigned 16-bit
      {items::dmFields, 0x1'0000'0001ull, 1, {1, 0, 0, 0}},                // 6: 32-bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    uint8_t* field = Field(c.item);
    // The byte just behind the field is remembered, so that a write wider than the type is noticed
    // even when the value itself reads back correctly.
    uint8_t after = field[c.bytes.size()];
    SetItemValue(ctx_, c.item, c.written);
    EXPECT_EQ(GetItemValue(ctx_, c.item), c.read);
    EXPECT_EQ(std::vector<uint8_t>(field, field + c.bytes.size()), c.bytes);
    EXPECT_EQ(field[c.bytes.size()], after);
  }
  // Byte-string and text types read as the field's address.
  EXPECT_EQ(GetItemValue(ctx_, items::dmDeviceName), reinterpret_cast<uintptr_t>(Field(items::dmDeviceName)));
}

TEST_F(ItemAccessTest, BitItemsChangeOnlyTheirBitOfTheSharedField) {
  // Items 55-63 are bits of the 32-bit field at DEVMODE byte 436.
  uint8_t* field = Field(items::tdmFuncSelectScale);
  // The later checks look at this one pointer while writing other items, which is only meaningful
  // if the shared field really starts here.
  ASSERT_EQ(field, test_->devmode() + 436);
  std::memset(field, 0xFF, 4);
  SetItemValue(ctx_, items::tdmFuncSelectWaterMark, 0);  // bit 5
  // Bit 5 has the weight 0x20, and 0xFF without it is 0xDF; the seven neighbours in the byte must
  // survive.
  EXPECT_EQ(field[0], 0xDF);
  EXPECT_EQ(GetItemValue(ctx_, items::tdmFuncSelectWaterMark), 0u);
  EXPECT_EQ(GetItemValue(ctx_, items::tdmFuncSelectSort), 1u);
  // A value other than 0 and 1: the item still sets its one bit and reads back as 1, not 5, and no
  // neighbouring bit takes part of the value.
  SetItemValue(ctx_, items::tdmFuncSelectWaterMark, 5);
  EXPECT_EQ(field[0], 0xFF);
  EXPECT_EQ(GetItemValue(ctx_, items::tdmFuncSelectWaterMark), 1u);

  // A bit of the second byte: tdmFuncSelectStaple is bit 8.
  std::memset(field, 0, 4);
  SetItemValue(ctx_, items::tdmFuncSelectStaple, 1);
  // Bit 8 of a little-endian 32-bit field is the lowest bit of its second byte, hence 0, 1, 0, 0.
  EXPECT_EQ(std::vector<uint8_t>(field, field + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(GetItemValue(ctx_, items::tdmFuncSelectStaple), 1u);
  EXPECT_EQ(GetItemValue(ctx_, items::tdmFuncSelectScale), 0u);
}

TEST_F(ItemAccessTest, WritesMarkTheItemAndTheContextChanged) {
  EXPECT_FALSE(Changed(items::dmCopies));
  // Filling the buffers in the test context does not count as a modification, because it writes
  // bytes directly and not through SetItemValue. The check after the write depends on this clean
  // start.
  EXPECT_EQ(test_->state()->modified, 0);
  SetItemValue(ctx_, items::dmCopies, 2);
  EXPECT_TRUE(Changed(items::dmCopies));
  EXPECT_EQ(test_->state()->modified, 1);

  // The original-values copy takes no marks.
  ItemDescriptor* orientation = Item(items::dmOrientation);
  SetOriginalItemValue(ctx_, items::dmOrientation, 2);
  EXPECT_EQ(GetOriginalItemValue(ctx_, items::dmOrientation), 2u);
  EXPECT_EQ(GetItemValue(ctx_, items::dmOrientation), 0u);
  // Compares the whole masked state with 0, which is stricter than Changed(): no state under the
  // mask may be set at all.
  EXPECT_EQ(orientation->state & kStateChangedMask, 0u);
}

TEST_F(ItemAccessTest, HorizontalZoomDragsVerticalZoomWithProportionalScaling) {
  // The type has to be set first, since the vertical zoom follows at the moment the horizontal one
  // is written. With type 1 the single write of 150 sets and marks both items.
  SetItemValue(ctx_, items::tdmScaleType, 1);
  SetItemValue(ctx_, items::tdmScaleH, 150);
  EXPECT_EQ(Value(items::tdmScaleV), 150);
  EXPECT_TRUE(Changed(items::tdmScaleH));
  EXPECT_TRUE(Changed(items::tdmScaleV));

  // With type 0 the horizontal zoom moves alone, so the vertical one still shows the 150 left by
  // the proportional write.
  SetItemValue(ctx_, items::tdmScaleType, 0);
  SetItemValue(ctx_, items::tdmScaleH, 80);
  EXPECT_EQ(Value(items::tdmScaleH), 80);
  EXPECT_EQ(Value(items::tdmScaleV), 150);
}

// ---------------------------------------------------------------- pending events

TEST_F(ItemAccessTest, MergeReplacesLowBitsAndAccumulatesHighBits) {
  // One merge and the whole pending word expected after it. The steps build on each other, so
  // their order is part of the test.
  struct Step {
    int32_t merged;
    uint32_t word;
  };
  // Traced: 3, then 0x10000 gives 0x10003. Merging 4 replaces the low half and gives 0x10004.
  // 0x20008 joins its high bit to the one already there, 0x30000, and replaces the low half with
  // 8.
  const Step steps[] = {
      {0x0003, 0x00000003},    {0x10000, 0x00010003},   // high bits alone keep the low bits
      {0x0004, 0x00010004},    {0x20008, 0x00030008},   // low bits replace the low bits
      {static_cast<int32_t>(0x80000000u), 0x80030008}, {0, 0},  // 0 clears the word
  };
  for (const Step& step : steps) {
    // Compared as unsigned, because a word with bit 31 set is negative in the signed type the
    // function returns. The answer of the merge and the word stored in the context must agree.
    EXPECT_EQ(static_cast<uint32_t>(MergePendingEvents(ctx_, step.merged)), step.word);
    EXPECT_EQ(static_cast<uint32_t>(GetPendingEvents(ctx_)), step.word);
  }
}

TEST_F(ItemAccessTest, WriteMergesOnlyTheEventBitsUnderTheMask) {
  ItemDescriptor* paper = Item(items::dmPaperSize);
  // Changes the context's own descriptor, so the next write of the paper size raises these events.
  // Of 0x81030002 the mask 0x11F0000 leaves 0x1030000.
  paper->events = 0x81030000u | 0x2;  // 0x80000000 and the low bit lie outside 0x11F0000
  // A low value is put in place first to show that a write which brings high bits alone keeps it:
  // 0x1030000 joined with 5 is the 0x1030005 expected below.
  MergePendingEvents(ctx_, 0x5);
  EXPECT_EQ(SetItemValue(ctx_, items::dmPaperSize, 9), 0x1030005);
  EXPECT_EQ(GetPendingEvents(ctx_), 0x1030005);
  // An item without event bits leaves the word alone and answers 0.
  EXPECT_EQ(SetItemValue(ctx_, items::dmCopies, 1), 0);
  EXPECT_EQ(GetPendingEvents(ctx_), 0x1030005);
}

TEST_F(ItemAccessTest, ClearingHighEventBitsReachesTheHistoryWords) {
  // By reference, so the saved words themselves are set; they start out equal to the pending word,
  // and later differences come from the clearing alone.
  for (int32_t& saved : test_->state()->history_events) saved = static_cast<int32_t>(0x30000001u);
  MergePendingEvents(ctx_, static_cast<int32_t>(0x30000001u));
  // A low bit is cleared in the pending word only: 0x30000001 becomes 0x30000000 while the history
  // words keep their 1.
  ClearPendingEvents(ctx_, 0x1);
  EXPECT_EQ(GetPendingEvents(ctx_), 0x30000000);
  for (int32_t saved : test_->state()->history_events) EXPECT_EQ(saved, 0x30000001);
  // A high bit goes from both places. The pending word falls to 0x20000000, the history words to
  // 0x20000001, since their low bit was never cleared.
  ClearPendingEvents(ctx_, 0x10000000);
  EXPECT_EQ(GetPendingEvents(ctx_), 0x20000000);
  for (int32_t saved : test_->state()->history_events) EXPECT_EQ(saved, 0x20000001);
}

// ---------------------------------------------------------------- value maps

TEST_F(ItemAccessTest, ValueMapsTranslateBothWaysAndPassUnknownValuesThrough) {
  ItemDescriptor* paper = Item(items::dmPaperSize);
  // The map turns a stored value into another number, 1 into 48 and 3 into 51. Unmapping goes the
  // other way, and a number without an entry comes back unchanged in both directions.
  EXPECT_EQ(MapItemValue(ctx_, paper, 1), 48u);
  EXPECT_EQ(MapItemValue(ctx_, paper, 3), 51u);
  EXPECT_TRUE(IsItemValueMapped(ctx_, paper, 1));
  // Value 2 exists but is not offered.
  EXPECT_FALSE(IsItemValueMapped(ctx_, paper, 2));
  // A value that is not offered passes through as itself, so the result alone cannot tell it from
  // a value mapped to the same number; IsItemValueMapped makes that difference visible.
  EXPECT_EQ(MapItemValue(ctx_, paper, 2), 2u);
  EXPECT_EQ(MapItemValue(ctx_, paper, 4), 4u);
  EXPECT_EQ(UnmapItemValue(ctx_, paper, 51), 3u);
  EXPECT_EQ(UnmapItemValue(ctx_, paper, 9999), 9999u);
  // No map at all.
  EXPECT_EQ(MapItemValue(ctx_, Item(items::dmCopies), 7), 7u);
  EXPECT_FALSE(IsItemValueMapped(ctx_, Item(items::dmCopies), 7));

  // The mapped number goes in, the stored value 3 lies in the field, and the mapped read turns it
  // back into 51.
  SetItemValueMapped(ctx_, items::dmPaperSize, 51);
  EXPECT_EQ(Value(items::dmPaperSize), 3);
  EXPECT_EQ(GetItemValueMapped(ctx_, items::dmPaperSize), 51u);
}

TEST_F(ItemAccessTest, OrientationChoosesTheBlockOfNupAndDuplexMaps) {
  ItemDescriptor* nup = Item(items::tdmNUPType);
  // The orientation is still 0 here. The comparison after it is set to 1 therefore also shows that
  // 0 and 1 use the same block.
  ItemValue portrait = MapItemValue(ctx_, nup, 1);
  SetItemValue(ctx_, items::dmOrientation, 2);
  ItemValue landscape = MapItemValue(ctx_, nup, 1);
  EXPECT_TRUE(IsItemValueMapped(ctx_, nup, 1));
  EXPECT_NE(portrait, landscape);
  // The label is unmapped while its own block is in force; the checks after the return to portrait
  // repeat this with the other block in force.
  EXPECT_EQ(UnmapItemValue(ctx_, nup, landscape), 1u);
  SetItemValue(ctx_, items::dmOrientation, 1);
  EXPECT_EQ(MapItemValue(ctx_, nup, 1), portrait);
  // A label of the other block still names its stored value, instead of
  // being taken as a value of its own.
  EXPECT_EQ(UnmapItemValue(ctx_, nup, landscape), 1u);
  EXPECT_EQ(UnmapItemValue(ctx_, nup, portrait), 1u);
}

TEST_F(ItemAccessTest, EffectiveLandscapeChoosesTheBlockOfPunchAndStapleMaps) {
  ItemDescriptor* punch = Item(items::tdmPunchType);
  SetItemValue(ctx_, items::dmOrientation, 1);
  ItemValue upright = MapItemValue(ctx_, punch, 1);
  // A 2-up layout turns the portrait sheet.
  SetItemValue(ctx_, items::tdmFuncSelectNup, 1);
  SetItemValue(ctx_, items::tdmNUPType, 2);
  // Stops the test if the layout does not turn the sheet, since the labels compared below would
  // then come from one block and say nothing.
  ASSERT_EQ(IsEffectiveLandscape(ctx_), 1);
  ItemValue turned = MapItemValue(ctx_, punch, 1);
  EXPECT_TRUE(IsItemValueMapped(ctx_, punch, 1));
  EXPECT_NE(upright, turned);
  EXPECT_EQ(UnmapItemValue(ctx_, punch, turned), 1u);
  SetItemValue(ctx_, items::tdmFuncSelectNup, 0);
  EXPECT_EQ(IsEffectiveLandscape(ctx_), 0);
  EXPECT_EQ(MapItemValue(ctx_, punch, 1), upright);
  // The landscape label chosen on the upright sheet is stored as the type
  // it names, not cut to the field's byte.
  SetItemValueMapped(ctx_, items::tdmPunchType, turned);
  EXPECT_EQ(Value(items::tdmPunchType), 1);
  // The stored type is 1 and the sheet is upright again, so the mapped read gives the upright
  // label and not the turned one that was written.
  EXPECT_EQ(GetItemValueMapped(ctx_, items::tdmPunchType), upright);
  // A label no block has stays the value given.
  EXPECT_EQ(UnmapItemValue(ctx_, punch, 9999), 9999u);
}

TEST_F(ItemAccessTest, EffectiveLandscapeRule) {
  // The inputs of the rule in the order they are written below, then the expected answer. Each
  // layout or duplex type is paired with the switch that makes it count.
  struct Case {
    int orientation, select_nup, nup, select_duplex, duplex, landscape;
  };
  // A layout or duplex type can turn the sheet either way: layout 18 makes portrait read as
  // landscape, layout 130 makes landscape read as portrait, and layout 19 leaves portrait as it
  // is. With its switch at 0 a type is ignored, as in the row {1, 0, 2}, although type 2 turns the
  // sheet when switched on.
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0},  {2, 0, 0, 0, 0, 1},   {1, 1, 18, 0, 0, 1},  {1, 1, 19, 0, 0, 0},
      {2, 1, 130, 0, 0, 0}, {1, 1, 161, 0, 0, 1}, {1, 0, 2, 0, 0, 0},   {1, 0, 0, 1, 17, 1},
      {2, 0, 0, 1, 16, 1},  {2, 0, 0, 1, 200, 0},
  };
  for (const Case& c : cases) {
    // The five inputs are written for every case, so no case inherits a switch or a type from the
    // one before.
    SetItemValue(ctx_, items::dmOrientation, c.orientation);
    SetItemValue(ctx_, items::tdmFuncSelectNup, c.select_nup);
    SetItemValue(ctx_, items::tdmNUPType, c.nup);
    SetItemValue(ctx_, items::tdmFuncSelectDuplex, c.select_duplex);
    SetItemValue(ctx_, items::tdmDuplexType, c.duplex);
    EXPECT_EQ(IsEffectiveLandscape(ctx_), c.landscape)
        << c.orientation << " " << c.select_nup << " " << c.nup << " " << c.select_duplex << " " << c.duplex;
  }
}

// ---------------------------------------------------------------- texts

TEST_F(ItemAccessTest, AnsiTextsNeverExceedTheField) {
  ItemDescriptor* text_item = Item(items::tdmCopyProtectChar);  // 8-bit text, 65 bytes
  // Taken from the descriptor, so the sentinel byte, the fill check and the buffer sizes below
  // follow the field if its size changes.
  const uint32_t size = FieldSizeOf(text_item->size_type);
  uint8_t* field = GetItemFieldAddress(ctx_, text_item);
  field[size] = 0x5A;  // first byte after the field

  // Longer than the 65-byte field, so the text has to be cut.
  std::u16string long_text(100, u'A');
  ASSERT_TRUE(SetItemText(ctx_, text_item, long_text.c_str()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), size), std::string(size, 'A'));  // filled, not terminated
  EXPECT_EQ(field[size], 0x5A);
  EXPECT_TRUE(Changed(items::tdmCopyProtectChar));

  std::vector<WCHAR> buffer(size + 8, u'#');
  ASSERT_TRUE(GetItemText(ctx_, text_item, buffer.data()));
  // Reading gives one character less than the field holds: 64 letters and a terminator for 65
  // bytes. The output buffer therefore needs exactly as many characters as the field has bytes,
  // and the # at that index must survive.
  EXPECT_EQ(std::u16string(buffer.data()), std::u16string(size - 1, u'A'));
  EXPECT_EQ(buffer[size], u'#');

  // A shorter text replaces the whole field.
  ASSERT_TRUE(SetItemText(ctx_, text_item, u"x\u00e9"));
  // The accented letter becomes the single byte E9. The explicit length 3 keeps the zero in the
  // comparison; the byte held an A before, so it shows that the rest of the long text was
  // overwritten.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 3), std::string("x\xe9\0", 3));
  ASSERT_TRUE(GetItemText(ctx_, text_item, buffer.data()));
  EXPECT_EQ(std::u16string(buffer.data()), u"x\u00e9");
}

TEST_F(ItemAccessTest, WideTextsNeverExceedTheField) {
  ItemDescriptor* name = Item(items::dmDeviceName);  // wide text, 64 bytes
  uint8_t* field = GetItemFieldAddress(ctx_, name);
  SetItemValue(ctx_, items::dmSpecVersion, 0x0401);  // the field after it

  // 64 bytes are 32 wide characters. The 40 letters are cut to 31 and a terminator, unlike the
  // 8-bit text above, which fills its field to the last byte.
  ASSERT_TRUE(SetItemText(ctx_, name, std::u16string(40, u'W').c_str()));
  EXPECT_EQ(Value(items::dmSpecVersion), 0x0401);
  std::vector<WCHAR> buffer(64 + 8, u'#');
  ASSERT_TRUE(GetItemText(ctx_, name, buffer.data()));
  EXPECT_EQ(std::u16string(buffer.data()), std::u16string(31, u'W'));

  // A field that came full and unterminated from outside is read up to its
  // end only.
  for (int i = 0; i < 32; ++i) std::memcpy(field + 2 * i, u"V", 2);
  ASSERT_TRUE(GetItemText(ctx_, name, buffer.data()));
  EXPECT_EQ(std::u16string(buffer.data()), std::u16string(32, u'V'));
  // A full field yields 32 characters and the terminator at index 32, so an output buffer for this
  // item needs room for 33.
  EXPECT_EQ(buffer[33], u'#');
}

TEST_F(ItemAccessTest, NonTextItemsReadAsWrongWithinTheirField) {
  std::vector<WCHAR> buffer(16, u'#');
  EXPECT_FALSE(GetItemText(ctx_, Item(items::dmFields), buffer.data()));  // 4-byte field
  // The answer is false, yet the buffer is written: the 4-byte field leaves room for three letters
  // and a terminator. A caller that ignores the answer would show this text.
  EXPECT_EQ(std::u16string(buffer.data()), u"wro");
  EXPECT_EQ(buffer[4], u'#');
}

// By number: the whole text of a full field, nothing for an item that is
// no text or that the context does not have.
TEST_F(ItemAccessTest, TextsByNumberReadWholeFieldsAndMissNothingElse) {
  uint8_t* name = Field(items::dmDeviceName);  // wide text, 64 bytes
  for (int i = 0; i < 32; ++i) std::memcpy(name + 2 * i, u"V", 2);
  EXPECT_EQ(GetItemTextByNumber(ctx_, items::dmDeviceName), std::u16string(32, u'V'));

  ASSERT_TRUE(SetItemTextByNumber(ctx_, items::tdmCopyProtectChar, std::u16string(100, u'A').c_str()));
  EXPECT_TRUE(Changed(items::tdmCopyProtectChar));
  // The 100 letters fill the 65 bytes without a terminator, and the read by number gives 64 of
  // them, the same count as the read into a buffer.
  EXPECT_EQ(GetItemTextByNumber(ctx_, items::tdmCopyProtectChar), std::u16string(64, u'A'));  // 65-byte field

  // Here an item that is no text gives an empty string, not the cut word that GetItemText leaves
  // in its buffer.
  EXPECT_EQ(GetItemTextByNumber(ctx_, items::dmFields), u"");
  EXPECT_EQ(GetItemTextByNumber(ctx_, 0), u"");
  EXPECT_FALSE(SetItemTextByNumber(ctx_, 0, u"x"));
  EXPECT_EQ(GetItemTextByNumber(nullptr, items::dmDeviceName), u"");
  EXPECT_FALSE(SetItemTextByNumber(nullptr, items::dmDeviceName, u"x"));
}

TEST_F(ItemAccessTest, TextValuesFromResourceStringsAndOtherValuesMapped) {
  // Without resource DLLs a string id has no text: the field is emptied.
  ASSERT_TRUE(SetItemText(ctx_, Item(items::tdmHFString), u"abc"));
  // The answer is 1 even though no text was found, because emptying the field is itself the write.
  EXPECT_EQ(SetItemValueOrText(ctx_, items::tdmHFString, 1234), 1);
  EXPECT_EQ(*Field(items::tdmHFString), 0);
  // For an item that is no text the number is taken as a mapped value: 51 is stored as 3.
  SetItemValueOrText(ctx_, items::dmPaperSize, 51);
  EXPECT_EQ(Value(items::dmPaperSize), 3);
  EXPECT_EQ(SetItemValueOrText(ctx_, 10443, 1), 0);
}

// ---------------------------------------------------------------- display and units

TEST_F(ItemAccessTest, UnitConversions) {
  struct Case {
    int unit;
    int32_t stored;  // 1/1200 inch
    int32_t shown;
    int32_t back;
  };
  // 1200 units are one inch, so 254 tenths of a millimetre or 100 hundredths of an inch. Fractions
  // go up: 22 units are 4.66 tenths and show as 5, 13 units are 1.08 hundredths and show as 2.
  // Going back from 2 gives 24 and not 13, so a length may change when its display value is stored
  // again.
  const Case cases[] = {
      {kUnitTenthMillimetre, 1200, 254, 1200}, {kUnitTenthMillimetre, 22, 5, 22},
      {kUnitTenthMillimetre, 0, 0, 0},         {kUnitHundredthInch, 1200, 100, 1200},
      {kUnitHundredthInch, 13, 2, 24},         {kUnitHundredthInch, 9921, 827, 9924},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ToDisplayUnits(c.unit, c.stored, 1200), c.shown);
    EXPECT_EQ(FromDisplayUnits(c.unit, c.shown, 1200), c.back);
  }
  // Back conversion lands on the largest even length that shows as no more
  // than the display value: 5 tenths are 23.6 units, so 22.
  EXPECT_EQ(FromDisplayUnits(kUnitTenthMillimetre, 5, 1200), 22);
  // The same inch at 600 units per inch: the last argument is the resolution of the stored length.
  EXPECT_EQ(FromDisplayUnits(kUnitTenthMillimetre, 254, 600), 600);
  EXPECT_EQ(ToDisplayUnits(kUnitTenthMillimetre, 600, 600), 254);
  // A unit the functions do not know answers 0. These arguments are the kUnit constants, not the
  // values of the unit item, where 0 stands for metric.
  EXPECT_EQ(ToDisplayUnits(3, 1200, 1200), 0);
  EXPECT_EQ(FromDisplayUnits(0, 254, 1200), 0);
  // The scaled value is 600.5 and is cut to 600. A zero resolution on either side answers 0
  // instead of being divided by.
  EXPECT_EQ(ScaleValue(1201, 1200, 600), 600);
  EXPECT_EQ(ScaleValue(5, 0, 600), 0);
  EXPECT_EQ(ScaleValue(5, 600, 0), 0);
  EXPECT_EQ(ToTenthMillimetres(1200, 1200), 254);
  EXPECT_EQ(ToTenthMillimetres(1200, 0), 0);
  EXPECT_EQ(FromTenthMillimetres(254, 1200), 1200);
  // Values whose 32-bit arithmetic wraps give some answer, never a trap or
  // an endless walk.
  ToDisplayUnits(kUnitTenthMillimetre, INT32_MAX, 1200);
  FromDisplayUnits(kUnitTenthMillimetre, INT32_MIN, 1200);
  ToDisplayUnits(kUnitHundredthInch, INT32_MIN, -1);
  ScaleValue(INT32_MIN, -1, INT32_MAX);
}

TEST_F(ItemAccessTest, DisplayLengthsFollowTheUnitItemAndKeepTheSign) {
  WCHAR text[32];
  ASSERT_TRUE(IsMetricUnit(ctx_));
  // With item number 0 the length comes from the last argument; with a real item, as at the end of
  // this test, it is read from the item.
  EXPECT_EQ(GetDisplayLength(ctx_, 0, 1200), 254);
  FormatLengthText(ctx_, 254, false, text, 32);
  EXPECT_EQ(std::u16string(text), u"25.4");
  // The sign is set aside for the rounding: 23 units are 4.87 tenths, which go up to 5, and the
  // result is -5. Positive and negative lengths of the same size thus show the same digits.
  EXPECT_EQ(GetDisplayLength(ctx_, 0, -23), -5);
  FormatLengthText(ctx_, -5, true, text, 32);
  EXPECT_EQ(std::u16string(text), u"-0.5");
  // The length 4 includes the terminator, so "-25.4" is cut after three characters.
  FormatLengthText(ctx_, -254, true, text, 4);
  EXPECT_EQ(std::u16string(text), u"-25");

  SetItemValue(ctx_, items::tdmDspUnit, 1);
  ASSERT_FALSE(IsMetricUnit(ctx_));
  EXPECT_EQ(GetDisplayLength(ctx_, 0, 1200), 100);
  FormatLengthText(ctx_, 100, false, text, 32);
  EXPECT_EQ(std::u16string(text), u"1.00");
  FormatLengthText(ctx_, -7, true, text, 32);
  EXPECT_EQ(std::u16string(text), u"-0.07");

  // Through an item: the display value is stored converted back.
  SetItemValue(ctx_, items::tdmDspUnit, 0);
  // The size 5 goes back to 22 as in the conversion table, and the sign is put on again. The call
  // answers the length it stored.
  EXPECT_EQ(SetDisplayLength(ctx_, items::tdmAjstPosVer, -5), -22);
  EXPECT_EQ(Value(items::tdmAjstPosVer), -22);
  EXPECT_EQ(GetDisplayLength(ctx_, items::tdmAjstPosVer, 0), -5);
}

TEST_F(ItemAccessTest, FreeSizeRangeIsRoundedInwards) {
  int32_t min = 0;
  int32_t max = 0;
  // These are values of the unit item, 0 for metric and 1 for inches.
  for (int unit : {0, 1}) {
    SetItemValue(ctx_, items::tdmDspUnit, unit);
    for (ItemNumber item : {items::wdmFreeSizeWidth, items::wdmFreeSizeLength}) {
      SCOPED_TRACE(item);
      ASSERT_TRUE(GetFreeSizeRange(ctx_, item, &min, &max));
      int32_t low = item == items::wdmFreeSizeWidth ? 3022 : 6600;
      int32_t high = item == items::wdmFreeSizeWidth ? 10204 : 20408;
      // With item number 0 the call serves as a converter from display units. Each end must lie
      // inside the stored range and the next step outward must leave it, so the range is neither
      // too wide nor needlessly narrow.
      EXPECT_GE(SetDisplayLength(ctx_, 0, min), low);
      EXPECT_LT(SetDisplayLength(ctx_, 0, min - 1), low);
      EXPECT_LE(SetDisplayLength(ctx_, 0, max), high);
      EXPECT_GT(SetDisplayLength(ctx_, 0, max + 1), high);
    }
  }
  // In 0.01 inch the width runs from 2.52 to 8.50 inches.
  ASSERT_TRUE(GetFreeSizeRange(ctx_, items::wdmFreeSizeWidth, &min, &max));
  // Relies on the loop having left the unit at inches. The low bound 3022 is 251.8 hundredths,
  // rounded up to 252 (3024 units); the high bound 10204 is 850.3, rounded down to 850 (10200
  // units).
  EXPECT_EQ(min, 252);
  EXPECT_EQ(max, 850);
  EXPECT_FALSE(GetFreeSizeRange(ctx_, items::dmPaperSize, &min, &max));
}

TEST_F(ItemAccessTest, FormatItemValueWithoutDescriptionNodeShowsTheNumber) {
  WCHAR text[16];
  ItemDescriptor* copies = Item(items::dmCopies);
  // The value is looked up by the item's symbol and not by its number, so the formatting checks
  // need a symbol that is not 0.
  ASSERT_NE(copies->symbol, 0u);
  SetItemValue(ctx_, items::dmCopies, 12345);
  ASSERT_TRUE(FormatItemValue(ctx_, static_cast<uint16_t>(copies->symbol), text, 16));
  EXPECT_EQ(std::u16string(text), u"12345");
  // The length includes the terminator, so three characters hold only the first two digits.
  ASSERT_TRUE(FormatItemValue(ctx_, static_cast<uint16_t>(copies->symbol), text, 3));
  EXPECT_EQ(std::u16string(text), u"12");
  // The field is signed 16-bit, so this value is formatted as -1 and not as 65535.
  SetItemValue(ctx_, items::dmCopies, 0xFFFF);
  ASSERT_TRUE(FormatItemValue(ctx_, static_cast<uint16_t>(copies->symbol), text, 16));
  EXPECT_EQ(std::u16string(text), u"-1");
}

TEST_F(ItemAccessTest, StampKindIsShownByItsMappedKind) {
  WCHAR text[32];
  ItemDescriptor* kind = Item(items::tdmWmKind);
  ASSERT_NE(kind->symbol, 0u);
  // The three stored kinds are expected to appear as texts, where the copies in the test above
  // appear as a plain number.
  const struct {
    int64_t stored;
    std::u16string shown;
  } cases[] = {{1, u"\u6587\u5b57\uff7d\uff80\uff9d\uff8c\uff9f"},
               {2, u"\uff72\uff92\uff70\uff7c\uff9e\uff7d\uff80\uff9d\uff8c\uff9f"},
               {3, u"\u5408\u6210"}};
  for (const auto& c : cases) {
    SetItemValue(ctx_, items::tdmWmKind, static_cast<ItemValue>(c.stored));
    ASSERT_TRUE(FormatItemValue(ctx_, static_cast<uint16_t>(kind->symbol), text, 32));
    EXPECT_EQ(std::u16string(text), c.shown) << c.stored;
  }
}

// ---------------------------------------------------------------- corrupt buffers

TEST_F(ItemAccessTest, StoredSectionStartsDoNotMoveFields) {
  // The words at 361/363/365 are part of the stored format only: fields lie
  // at the layout's section starts whatever the buffers hold there.
  struct Planted {
    uint32_t section;
    uint16_t start;
  };
  // The first two starts lie far beyond the buffer. The third is a near miss: the width item, 60
  // bytes into section 3, would begin three bytes before the end of the buffer and its four bytes
  // would run one byte past it.
  const Planted planted[] = {{1, 0xFFF0}, {2, 0xFFFF}, {3, static_cast<uint16_t>(kPrivateDevmodeSize - 63)}};
  // Planted in the copies too, since their address functions are checked as well.
  for (uint8_t* buffer : {test_->devmode(), test_->original(), test_->defaults()}) {
    for (const Planted& p : planted) TestContext::SetSectionStart(buffer, p.section, p.start);
  }
  const struct {
    ItemNumber item;
    uint32_t position;
  } fields[] = {
      {items::dmDeviceName, 0},
      {items::dmOrientation, 76},
      {items::tdmFontTable, kOutwardDevmodeSize + 4420},
      {items::wdmFreeSizeWidth, kOutwardDevmodeSize + kExtendedSectionSize + 60},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.item);
    EXPECT_EQ(GetItemFieldAddress(ctx_, Item(f.item)), test_->devmode() + f.position);
    EXPECT_EQ(GetOriginalFieldAddress(ctx_, Item(f.item)), test_->original() + f.position);
    EXPECT_EQ(GetDefaultSectionFieldAddress(ctx_, Item(f.item)), test_->defaults() + f.position);
  }

  SetItemValue(ctx_, items::wdmFreeSizeWidth, 0x01020304);
  EXPECT_EQ(Value(items::wdmFreeSizeWidth), 0x01020304);
  EXPECT_TRUE(Changed(items::wdmFreeSizeWidth));
  // Worked out from the layout and not asked of GetItemFieldAddress, so the byte check does not
  // depend on the function under test.
  const uint8_t* width = test_->devmode() + kOutwardDevmodeSize + kExtendedSectionSize + 60;
  EXPECT_EQ(std::vector<uint8_t>(width, width + 4), (std::vector<uint8_t>{4, 3, 2, 1}));

  SetOriginalItemValue(ctx_, items::dmCopies, 9);
  EXPECT_EQ(GetOriginalItemValue(ctx_, items::dmCopies), 9u);

  // Filled beforehand, so that a read which wrote nothing would be seen. Eight characters are
  // enough only because the field holds a one-letter text.
  WCHAR text[8] = u"keep";
  EXPECT_TRUE(SetItemText(ctx_, Item(items::dmDeviceName), u"x"));
  EXPECT_TRUE(GetItemText(ctx_, Item(items::dmDeviceName), text));
  EXPECT_EQ(std::u16string(text), u"x");

  // The bound that stays: a field must end inside the buffer.
  ItemDescriptor moved = *Item(items::wdmFreeSizeWidth);  // section 3, 4 bytes
  // Section 3 is the last one, so this four-byte field ends exactly with the buffer and is still
  // given an address. One byte further its end would fall outside: the address is null and the
  // read answers 0.
  moved.offset = kWorkSectionSize - 4;
  EXPECT_EQ(GetItemFieldAddress(ctx_, &moved), test_->devmode() + kPrivateDevmodeSize - 4);
  moved.offset = kWorkSectionSize - 3;
  EXPECT_EQ(GetItemFieldAddress(ctx_, &moved), nullptr);
  EXPECT_EQ(ReadItemField(ctx_, &moved), 0u);
}

TEST_F(ItemAccessTest, HostileDevmodeCopiedIntoTheBufferCannotRedirectWrites) {
  // A DEVMODE from outside, copied over the outward part of each buffer as
  // a merge does, with section starts that would put section 2 and 3 fields
  // far beyond the 11200-byte buffers. Writes must still land at the
  // layout's places (ASan reports any write outside the heap blocks).
  std::vector<uint8_t> hostile(kOutwardDevmodeSize, 0xFF);
  for (uint32_t section = 1; section <= 3; ++section) TestContext::SetSectionStart(hostile.data(), section, 0xFFFF);
  for (uint8_t* buffer : {test_->devmode(), test_->original(), test_->defaults()}) {
    // Only the outward part is overwritten. Sections 2 and 3 stay zero, which is why the
    // default-section reads below differ by position.
    std::memcpy(buffer, hostile.data(), hostile.size());
  }
  // Taken after the copy, so that the final comparison shows only what the item writes changed.
  const std::vector<uint8_t> before = test_->WorkingBytes();

  const struct {
    ItemNumber item;
    uint32_t position;
    uint32_t width;
  } writes[] = {
      {items::dmOrientation, 76, 2},
      {items::tdmFontTable, kOutwardDevmodeSize + 4420, 4},
      {items::wdmFreeSizeWidth, kOutwardDevmodeSize + kExtendedSectionSize + 60, 4},
  };
  std::vector<uint8_t> expected = before;
  for (const auto& w : writes) {
    SCOPED_TRACE(w.item);
    SetItemValue(ctx_, w.item, 2);
    SetOriginalItemValue(ctx_, w.item, 2);
    EXPECT_EQ(GetItemValue(ctx_, w.item), 2u);
    EXPECT_EQ(GetOriginalItemValue(ctx_, w.item), 2u);
    // The default-section buffer was not written: the hostile bytes (a signed
    // 16-bit -1) in section 1, zeros beyond.
    EXPECT_EQ(GetDefaultSectionItemValue(ctx_, w.item), w.position < kOutwardDevmodeSize ? 0xFFFFFFFFu : 0u);
    // The value 2, low byte first, with the remaining bytes of the field zero. For the orientation
    // those bytes were FF before, so a write narrower than the field would show up.
    expected[w.position] = 2;
    for (uint32_t i = 1; i < w.width; ++i) expected[w.position + i] = 0;
  }
  // Nothing else of the working buffer changed.
  EXPECT_EQ(test_->WorkingBytes(), expected);
}

TEST_F(ItemAccessTest, MissingBuffersReadZeroAndWriteNothing) {
  // The buffers are put back before the context is freed.
  ContextState* state = test_->state();
  // Kept here because the context is the only other holder of these pointers.
  uint8_t* const buffers[3] = {ctx_->devmode, state->original_devmode, state->default_section_devmode};
  state->original_devmode = nullptr;
  state->default_section_devmode = nullptr;
  ctx_->devmode = nullptr;
  EXPECT_EQ(GetOriginalFieldAddress(ctx_, Item(items::dmCopies)), nullptr);
  EXPECT_EQ(GetDefaultSectionItemValue(ctx_, items::dmCopies), 0u);
  SetOriginalItemValue(ctx_, items::dmCopies, 3);
  // Without a working buffer the write answers 0 and leaves both the item's mark and the context's
  // modified flag alone, so a write that went nowhere is not reported as a change.
  EXPECT_EQ(SetItemValue(ctx_, items::dmCopies, 3), 0);
  EXPECT_EQ(GetItemValue(ctx_, items::dmCopies), 0u);
  EXPECT_FALSE(Changed(items::dmCopies));
  EXPECT_EQ(state->modified, 0);
  // This is reached even when a check above fails, because EXPECT does not leave the function. An
  // ASSERT in between could skip it, and the context would then be destroyed without its buffers.
  ctx_->devmode = buffers[0];
  state->original_devmode = buffers[1];
  state->default_section_devmode = buffers[2];
}

// ---------------------------------------------------------------- output paper

TEST_F(ItemAccessTest, DefaultOutputPaperWithoutModuleAnswerIsTheLargerPaper) {
  // In the zero-filled context the driver type, the locale and the hidden-function item are all 0,
  // and the answer is no; the changes below add up from there.
  EXPECT_FALSE(UsesInchPaperDefaults(ctx_));
  EXPECT_EQ(GetDefaultOutputPaper(ctx_), 8);  // A3
  SetItemValue(ctx_, items::tdmDriverType, 1);
  SetItemValue(ctx_, items::tdmLocaleID, 1);
  EXPECT_TRUE(UsesInchPaperDefaults(ctx_));
  EXPECT_EQ(GetDefaultOutputPaper(ctx_), 3);  // Tabloid
  // The hidden-function item does not simply switch the rule off: with driver type 1 the answer
  // becomes no, and with type 0, two lines on, it is yes again.
  SetItemValue(ctx_, items::tdmHiddenFunc16, 1);
  EXPECT_FALSE(UsesInchPaperDefaults(ctx_));
  SetItemValue(ctx_, items::tdmDriverType, 0);
  EXPECT_TRUE(UsesInchPaperDefaults(ctx_));
}

TEST_F(ItemAccessTest, EffectiveOutputPaper) {
  // The output paper is either a paper or a choice: 1024 follows the document paper, here 9, while
  // 1026 takes the default output paper, which the test above shows to be 8. A plain number such
  // as 5 stands for itself.
  SetItemValue(ctx_, items::dmPaperSize, 9);
  SetItemValue(ctx_, items::tdmOutPaperSize, 1024);
  EXPECT_EQ(GetEffectiveOutputPaper(ctx_), 9);
  SetItemValue(ctx_, items::tdmOutPaperSize, 1026);
  EXPECT_EQ(GetEffectiveOutputPaper(ctx_), 8);
  SetItemValue(ctx_, items::tdmOutPaperSize, 5);
  EXPECT_EQ(GetEffectiveOutputPaper(ctx_), 5);

  // Fitting to the default paper needs the default to be A4 or Letter, which
  // only a module's answer gives.
  SetItemValue(ctx_, items::tdmFrontFunc, 0x8);
  SetItemValue(ctx_, items::tdmExtOutput2A4Fit, 1);
  SetItemValue(ctx_, items::tdmOutPaperSize, 1024);
  SetItemValue(ctx_, items::dmPaperSize, 12);
  // The default paper is 8 in this context, so the condition fails although both settings are on,
  // and the output follows the document paper 12.
  EXPECT_FALSE(IsOutputFitToDefaultPaper(ctx_));
  EXPECT_EQ(GetEffectiveOutputPaper(ctx_), 12);
}

TEST_F(ItemAccessTest, PaperChangeSetsTheZoom) {
  // Sets all four lengths together, since the zoom is worked out from the pair of widths and the
  // pair of lengths.
  auto set_sizes = [&](uint32_t src_width, uint32_t src_length, uint32_t dst_width, uint32_t dst_length) {
    SetItemValue(ctx_, items::tdmSrcPaperWidthDot, src_width);
    SetItemValue(ctx_, items::tdmSrcPaperLengthDot, src_length);
    SetItemValue(ctx_, items::tdmDstPaperWidthDot, dst_width);
    SetItemValue(ctx_, items::tdmDstPaperLengthDot, dst_length);
  };
  // A fit choice: the smaller of the two ratios.
  SetItemValue(ctx_, items::tdmOutPaperSize, 1025);
  // The widths give 2000 / 4000, 50 percent, and the lengths 4000 / 6000, about 66; the smaller
  // one is used for both directions so that the page fits.
  set_sizes(4000, 6000, 2000, 4000);
  UpdateAfterPaperChange(ctx_, 1);
  EXPECT_EQ(Value(items::tdmScaleH), 50);
  EXPECT_EQ(Value(items::tdmScaleV), 50);
  // Enlarging follows the same rule: 150 percent by width, 120 by length, so 120.
  set_sizes(4000, 6000, 6000, 7200);
  UpdateAfterPaperChange(ctx_, 1);
  EXPECT_EQ(Value(items::tdmScaleH), 120);
  EXPECT_EQ(Value(items::tdmScaleV), 120);
  // Without a source size the zoom stays.
  set_sizes(0, 6000, 2000, 4000);
  UpdateAfterPaperChange(ctx_, 1);
  // The source width 0 leaves no ratio to work out, so the 120 of the previous step must remain.
  EXPECT_EQ(Value(items::tdmScaleH), 120);

  // Scaling to fit the paper also computes the zoom.
  SetItemValue(ctx_, items::tdmOutPaperSize, 9);
  // The output paper is now a plain one, so it is scaling switched on together with type 2 that
  // asks for the computed zoom: 3000 / 4000 is 75 percent.
  SetItemValue(ctx_, items::tdmFuncSelectScale, 1);
  SetItemValue(ctx_, items::tdmScaleType, 2);
  set_sizes(4000, 4000, 3000, 3000);
  UpdateAfterPaperChange(ctx_, 1);
  EXPECT_EQ(Value(items::tdmScaleH), 75);

  // The document paper itself without free scaling: full size.
  SetItemValue(ctx_, items::tdmOutPaperSize, 1024);
  SetItemValue(ctx_, items::tdmFuncSelectScale, 0);
  UpdateAfterPaperChange(ctx_, 1);
  EXPECT_EQ(Value(items::tdmScaleH), 100);
  EXPECT_EQ(Value(items::tdmScaleV), 100);
  // ... but free scaling keeps the user's zoom.
  SetItemValue(ctx_, items::tdmScaleH, 60);
  // Switch on and type 0 together are the free scaling; with the switch off, as just above, the
  // same output paper resets the zoom to 100.
  SetItemValue(ctx_, items::tdmFuncSelectScale, 1);
  SetItemValue(ctx_, items::tdmScaleType, 0);
  UpdateAfterPaperChange(ctx_, 1);
  EXPECT_EQ(Value(items::tdmScaleH), 60);
}

// ---------------------------------------------------------------- authentication

TEST_F(ItemAccessTest, FilledAuthenticationFields) {
  SetItemText(ctx_, Item(items::wdmAuthenticationUserName), u"user");
  SetItemText(ctx_, Item(items::wdmAuthenticationNetworkKey), u"key");
  // The argument selects the fields to ask about and the answer has the same bits: 1 user name, 2
  // password, 4 network key.
  EXPECT_EQ(GetFilledAuthFields(ctx_, 7), 0u);  // authentication is off
  SetItemValue(ctx_, items::tdmPrnFuncAuthenticationMode, 1);
  EXPECT_EQ(GetFilledAuthFields(ctx_, 7), 1u);  // no password; key only in secure mode
  // 6 asks for the password and the key but not the user name, so the filled name must not appear
  // in the answer.
  EXPECT_EQ(GetFilledAuthFields(ctx_, 6), 0u);
  SetItemValue(ctx_, items::tdmPrnFuncAuthenticationSecureMode, 1);
  // Secure mode lets the key count: 1 and 4 make 5, the password still being empty.
  EXPECT_EQ(GetFilledAuthFields(ctx_, 7), 5u);
  EXPECT_EQ(GetFilledAuthFields(ctx_, 4), 4u);
  SetItemText(ctx_, Item(items::wdmAuthenticationPassword), u"secret");
  EXPECT_EQ(GetFilledAuthFields(ctx_, 7), 7u);
}

TEST_F(ItemAccessTest, AuthenticationCharsetsFollowTheAnsiCodePage) {
  EXPECT_EQ(GetAnsiCharsetCode(), 2);
  // The second argument selects the fields, 1 the user name and 2 the password, so the password's
  // charset stays 0 here.
  SetAuthCharsets(ctx_, 1);
  EXPECT_EQ(Value(items::tdmAuthUserNameCharSet), 2);
  EXPECT_EQ(Value(items::tdmAuthPasswordCharSet), 0);
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  // The code page is asked for at the time of the call: the same function answered 2 before the
  // change.
  EXPECT_EQ(GetAnsiCharsetCode(), 1);
  SetAuthCharsets(ctx_, 3);
  EXPECT_EQ(Value(items::tdmAuthUserNameCharSet), 1);
  EXPECT_EQ(Value(items::tdmAuthPasswordCharSet), 1);
}

// ---------------------------------------------------------------- bookkeeping

TEST_F(ItemAccessTest, SignedInputItemIsNotedOnlyForSignedLengths) {
  DialogItem control{};
  control.descriptor = Item(items::dmCopies);
  NoteSignedInputItem(ctx_, &control);
  // The copies are held in a signed 16-bit field, yet they are not noted: a signed field type
  // alone does not make an item a signed length.
  EXPECT_EQ(GetSignedInputItem(ctx_), 0);
  control.descriptor = Item(items::tdmCutPosAdjst);
  NoteSignedInputItem(ctx_, &control);
  EXPECT_EQ(GetSignedInputItem(ctx_), items::tdmCutPosAdjst);
  ClearSignedInputItem(ctx_);
  EXPECT_EQ(GetSignedInputItem(ctx_), 0);
}

// ---------------------------------------------------------------- text conversion

TEST_F(ItemAccessTest, CommaDecimalsChangeOnlyTheLastParenthesis) {
  struct Case {
    std::u16string in, out;
  };
  // Without a parenthesis the whole text is converted. With one, only what follows it is: in "1.5
  // (2.5" the first point stays, and in ".(" nothing follows, so nothing changes.
  const Case cases[] = {
      {u"A4 (210.0 x 297.0mm)", u"A4 (210,0 x 297,0mm)"}, {u"1.5", u"1,5"},
      {u"1.5 (2.5", u"1.5 (2,5"}, {u"", u""}, {u".", u","}, {u"(.", u"(,"}, {u".(", u".("},
  };
  for (const Case& c : cases) {
    std::u16string text = c.in;
    // Works in place on the string's own characters. One character replaces another, so the length
    // stays right.
    UseCommaDecimals(text.data());
    EXPECT_EQ(text, c.out);
  }
}

TEST_F(ItemAccessTest, TextConversionsKeepWithinTheirLength) {
  std::string long_input(100, 'a');
  std::vector<WCHAR> wide(80, u'#');
  // The limit counts the terminator: 63 letters and the end mark fill 64 characters, and index 64
  // is left alone.
  ConvertAnsiToWide(wide.data(), long_input.c_str(), 64);
  EXPECT_EQ(std::u16string(wide.data()), std::u16string(63, u'a'));
  EXPECT_EQ(wide[64], u'#');
  // Length 0 means no limit and not an empty result, so the caller must provide an output large
  // enough for the whole text.
  ConvertAnsiToWide(wide.data(), "abc", 0);
  EXPECT_EQ(std::u16string(wide.data()), u"abc");

  std::vector<char> ansi(12, '#');
  ConvertWideToAnsi(ansi.data(), u"abcdefghij", 10);  // fills the output, no terminator
  EXPECT_EQ(std::string(ansi.data(), 10), "abcdefghij");
  EXPECT_EQ(ansi[10], '#');
  // The unused rest of the output is filled with zeros, which clears the letters of the previous
  // conversion.
  ConvertWideToAnsi(ansi.data(), u"xy", 10);
  EXPECT_EQ(std::string(ansi.data(), 10), std::string("xy\0\0\0\0\0\0\0\0", 10));
  // Length 0 again takes the whole text; each accented letter becomes one byte.
  ConvertWideToAnsi(ansi.data(), u"\u00e9t\u00e9", 0);
  EXPECT_EQ(std::string(ansi.data()), "\xe9t\xe9");
}

}  // namespace

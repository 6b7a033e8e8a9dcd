// The one-time preparation of a context's items and controls: attribute
// and event bits, control behaviour bits, shared symbols and storage, the
// preset value map and the process-wide picture records.
#include "code64/ui64/sheet/item_flags.h"

#include <gtest/gtest.h>

#include <cstring>

#include "code64/ui64/sheet/control_types.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// Checks what InitItemFlags leaves in a context: event words on items, flag words on controls,
// symbols and storage shared between them, the preset value map and the copied picture records.
// Tests that need controls lay out their pages with UsePages and set starting values first,
// because the preparation reads and overwrites them. Results are then looked up in the same
// context. The picture copies outlive a single call, so their test runs the preparation again and
// compares addresses and bytes.
class ItemFlagsTest : public SheetTest {
 protected:
  // Works on its own copy of the control and replaces the whole flags word, so a page can start
  // with bits that the preparation must keep or drop.
  DialogItem WithFlags(DialogItem control, uint32_t flags) {
    control.flags = flags;
    return control;
  }
};

// All events words start at 0x5555, so a preparation that only added bits would be caught:
// dmOrientation has to read 0x1030000 and not 0x1035555, and dmCopies, which gets no bits, has to
// read 0.
TEST_F(ItemFlagsTest, EveryItemGetsExactlyItsAttributeBits) {
  // Whatever a context held before, the words are rebuilt from nothing.
  for (int i = 0; i < context_->items->count; ++i) context_->items->rows[i].events = 0x5555;
  InitItemFlags(context_);
  struct Case {
    ItemNumber item;
    uint64_t events;
  };
  // 10206 gets the common word and its neighbour 10207 gets none, so a group ends between them.
  // The larger words add one bit to a smaller one: 0x1130000 is 0x1030000 with 0x100000, and
  // 0xC0000000 is 0x80000000 with 0x40000000.
  const Case cases[] = {
      {items::dmOrientation, 0x1030000},       {items::tdmMediaType, 0x1030000},
      {items::tdmPrnMethod, 0x1030000},        {10047, 0x1030000},
      {10059, 0x1030000},                      {items::tdmTrayOrient0, 0x1030000},
      {10206, 0x1030000},                      {10207, 0},
      {items::tdmOutputOption3TypeFoldingUnit, 0x1030000},
      {items::tdmOutputOptionTypeRemote, 0x1130000},
      {items::tdmOutputOptionTypeHDD, 0x1130000}, {10068, 0x1030000},
      {items::tdmShiftMarginX, 0x80000000},    {items::tdmCutPosWidth, 0x80000000},
      {items::tdmAjstPosVer, 0xC0000000},      {items::tdmCutPosAdjst, 0xC0000000},
      {items::dmCopies, 0},                    {items::tdmPresetNo, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindItem(context_, c.item)->events, c.events) << "item " << c.item;
}

// Bits are chosen by page and control together: control 2667 gets 0x800000 on page 1039 and
// nothing on page 1002. Looking up the control number alone would mark both.
TEST_F(ItemFlagsTest, ControlsGetTheirBehaviourBits) {
  DialogItem notice = Control(2900, kTypeStatic);
  // Control 2900 carries a notice string and ends with runtime flag 1; control 2901 on the same
  // page has none and ends with 0.
  notice.notice_string_id = 10204;
  UsePages({{1002,
             {WithFlags(Control(2032, kTypeCombo), 0x80200010u), WithFlags(Control(2041, kTypeCombo), 0x4000000),
              Control(2100, kTypeIconList), Control(2102, kTypeListBox), Control(2895, kTypeIconList),
              WithFlags(Control(2038, kTypeButton), 0x10), Control(2263, kTypeNumericEdit), Control(2341, kTypeEdit),
              Control(2243, kTypeEdit), Control(2667, kTypeEdit), Control(2164, kTypeCombo),
              Control(2384, kTypeStatic), Control(2457, kTypeIconList), Control(2941, kTypeListBox)}},
            {1039, {Control(2667, kTypeEdit)}},
            {1025, {Control(2361, kTypeStatic)}},
            {4027, {Control(3085, kTypeStatic)}},
            {4031, {notice, Control(2901, kTypeStatic)}}});
  struct Case {
    uint16_t page_id;
    uint16_t control_id;
    uint32_t flags;
    uint32_t runtime_flags;
  };
  // Some words are assigned and others are added to. Control 2032 starts with 0x80200010 and ends
  // with just 0x100000, while 2038 keeps its 0x10 and gains 0x2000000, giving 0x2000010. Icon
  // lists get 0x8000000 on top of their own bits: 2100 has 0x10000 and ends as 0x8010000, 2895 has
  // 0x1000000 and ends as 0x9000000, and 2457 has nothing else.
  const Case cases[] = {
      // Assigned words replace every static bit; the event lists of type
      // 47 then draw pictures.
      {1002, 2032, 0x100000, 0},
      {1002, 2041, 0x100000, 0},
      {1002, 2100, 0x8010000, 0},
      {1002, 2102, 0x20000, 0},
      {1002, 2895, 0x9000000, 0},
      {1002, 2038, 0x2000010, 0},
      {1002, 2263, 0x200000, 0},
      {1002, 2341, 0x400000, 0},
      {1002, 2243, 0x800000, 0},
      {1002, 2667, 0, 0},
      {1039, 2667, 0x800000, 0},
      {1002, 2164, 0x4000000, 0},
      {1002, 2384, 0, 0},
      {1002, 2457, 0x8000000, 0},
      {1002, 2941, 0, 0},
      {1025, 2361, 0x20000000, 0},
      {4027, 3085, 0x20000000, 0},
      {4031, 2900, 0, 1},
      {4031, 2901, 0, 0},
  };
  // Has to be set before the preparation, because the bit of control 2361 on page 1025 depends on
  // it.
  Set(items::tdmPropertyType, 0);
  InitItemFlags(context_);
  for (const Case& c : cases) {
    const DialogItem* control = ControlOf(Page(c.page_id), c.control_id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->flags, c.flags) << c.page_id << "/" << c.control_id;
    EXPECT_EQ(control->runtime_flags, c.runtime_flags) << c.page_id << "/" << c.control_id;
  }

  // The version pages of the printer-properties sheet have no gesture.
  ControlOf(Page(1025), 2361)->flags = 0;
  // The flags were cleared by hand just above, so the 0 expected after this pass shows that
  // property type 1 adds no bit; it does not show that the pass would remove one.
  Set(items::tdmPropertyType, 1);
  InitItemFlags(context_);
  EXPECT_EQ(ControlOf(Page(1025), 2361)->flags, 0u);
}

// Checks the map in both directions, first through tdmPresetNo and then through the item behind a
// preset list.
TEST_F(ItemFlagsTest, PresetListsShowThePresetNumberThroughThePresetMap) {
  UsePages({{1007, {Control(2139, kTypePresetList, items::tdmUIModeChange)}}});
  PageDescriptor* maintenance = Page(1007);
  InitItemFlags(context_);
  const ItemDescriptor* preset = FindItem(context_, items::tdmPresetNo);
  struct Case {
    int32_t stored;
    uint32_t ui;
  };
  // The UI value is the stored number plus 119, so -1 (no preset) shows as 118, 0 as 119, 7 as 126
  // and 15 as 134.
  for (const Case& c : {Case{-1, 118}, Case{0, 119}, Case{7, 126}, Case{15, 134}}) {
    // The stored number travels unsigned, so -1 goes in as 0xFFFFFFFF and is cast back to a signed
    // number before it is compared below.
    EXPECT_EQ(MapItemValue(context_, preset, static_cast<uint32_t>(c.stored)), c.ui) << c.stored;
    EXPECT_EQ(static_cast<int32_t>(UnmapItemValue(context_, preset, c.ui)), c.stored) << c.ui;
  }
  const ItemDescriptor* listed =
      FindItemBySymbol(context_, static_cast<uint16_t>(ControlOf(maintenance, 2139)->symbol_id));
  // The list was laid out with tdmUIModeChange, so its item is found through the symbol the
  // control holds after the preparation. It must point at the very same table, not at one with
  // equal rows.
  EXPECT_EQ(listed->side->value_map, GetPresetValueMap());
  EXPECT_EQ(MapItemValue(context_, listed, 2), 121u);
  // The map ends at UI value 0.
  const ValueMapRow* row = GetPresetValueMap();
  // The closing row is not counted, which leaves 17 rows for the UI values 118 to 134.
  int rows = 0;
  while (row[rows].ui != 0) ++rows;
  EXPECT_EQ(rows, 17);
}

// Source and follower often sit on different pages: 2036 on page 1002 is laid out with
// tdmPresetNo, and 2078 on page 1003 must end with that symbol. The follower's page decides its
// source, so 2385 takes dmOrientation on page 4004 and tdmMediaType on page 1009.
TEST_F(ItemFlagsTest, ControlsTakeTheSymbolOfTheControlWhoseItemTheyShow) {
  // The followers are laid out without an item, so a matching symbol can only come from the
  // preparation. Their sources are laid out too, so that there is a symbol to take.
  UsePages({
      {1001, {Control(2408, kTypeEdit)}},
      {1002, {Control(2036, kTypeCombo, items::tdmPresetNo)}},
      {1003, {Control(2078, kTypeCombo)}},
      {1004, {Control(2095, kTypeCombo)}},
      {1005, {Control(2109, kTypeCombo)}},
      {1007, {Control(2145, kTypeEdit, items::wdmPresetName), Control(2146, kTypeEdit, items::wdmPresetComment)}},
      {1009, {Control(2380, kTypeCombo, items::tdmMediaType), Control(2382, kTypeCombo, items::tdmDuplexType),
              Control(2384, kTypeListBox), Control(2385, kTypeListBox)}},
      {1021, {Control(2281, kTypeEdit, items::tdmStapleType)}},
      {1032, {Control(2452, kTypeEdit), Control(2453, kTypeEdit)}},
      {1033, {Control(2455, kTypeEdit)}},
      {1042, {Control(2713, kTypeCombo)}},
      {4004, {Control(2289, kTypeCombo, items::dmOrientation), Control(2290, kTypeCombo, items::dmPaperSize),
              Control(2384, kTypeListBox), Control(2385, kTypeListBox)}},
      {4016, {Control(2921, kTypeCombo)}},
      {4030, {Control(3112, kTypeCombo)}},
  });
  InitItemFlags(context_);
  struct Case {
    uint16_t page_id;
    uint16_t control_id;
    ItemNumber item;
  };
  const Case cases[] = {
      {1003, 2078, items::tdmPresetNo},      {1004, 2095, items::tdmPresetNo},
      {4016, 2921, items::tdmPresetNo},      {4030, 3112, items::tdmPresetNo},
      {1005, 2109, items::tdmPresetNo},      {1042, 2713, items::tdmPresetNo},
      {1001, 2408, items::wdmPresetName},    {1032, 2452, items::wdmPresetName},
      {1032, 2453, items::wdmPresetComment}, {1033, 2455, items::tdmStapleType},
      {4004, 2385, items::dmOrientation},    {1009, 2385, items::tdmMediaType},
      {4004, 2384, items::dmPaperSize},      {1009, 2384, items::tdmDuplexType},
  };
  for (const Case& c : cases) {
    const DialogItem* control = ControlOf(Page(c.page_id), c.control_id);
    EXPECT_EQ(control->symbol_id, SymbolOf(c.item)) << c.page_id << "/" << c.control_id;
  }
  // The preset name and comment belong to every preset.
  for (ItemNumber item : {items::wdmPresetName, items::wdmPresetComment}) {
    // Only the bits under the mask are compared; the rest of the state word is left open.
    EXPECT_EQ(FindItem(context_, item)->state & kStatePresetMask, 0x4u) << item;
  }
}

TEST_F(ItemFlagsTest, ViewsShareTheirSourcesStorage) {
  UsePages({{1002, {Control(2388, kTypeEdit, items::tdmOwnerName)}},
            {1007, {Control(2145, kTypeEdit, items::wdmPresetName)}},
            {1017, {Control(2220, kTypeNumericEdit, items::dmPaperWidth),
                    Control(2392, kTypeNumericEdit, items::tdmLogCode)}}});
  // A copy and not a pointer, because the preparation changes the descriptor in place and the old
  // size type would be lost.
  const ItemDescriptor before_owner = *FindItem(context_, items::tdmOwnerName);
  InitItemFlags(context_);

  // The preset-name edit of a page keeps its own size and type.
  const ItemDescriptor* name = FindItem(context_, items::wdmPresetName);
  const ItemDescriptor* owner = FindItem(context_, items::tdmOwnerName);
  // Only the place is shared here: tdmOwnerName moves to the offset of wdmPresetName and keeps its
  // own size type, whereas tdmLogCode below takes both from dmPaperWidth.
  EXPECT_EQ(owner->offset, name->offset);
  EXPECT_EQ(owner->size_type, before_owner.size_type);
  // The custom-size page's second field takes size, type and place.
  EXPECT_EQ(FindItem(context_, items::tdmLogCode)->size_type, FindItem(context_, items::dmPaperWidth)->size_type);
  EXPECT_EQ(FindItem(context_, items::tdmLogCode)->offset, FindItem(context_, items::dmPaperWidth)->offset);

  // Items under a second name change the same DEVMODE bytes.
  struct Case {
    ItemNumber view;
    ItemNumber source;
    uint32_t value;
  };
  const Case cases[] = {
      {items::wdmNUPType, items::tdmNUPType, 3},
      {items::wdmStapleType, items::tdmStapleType, 2},
      {items::wdmFreeSizeOrient3, items::wdmFreeSizeOrient, 1},
      {items::wdmCopyProtectTileMask, items::tdmCopyProtectTileMask, 5},
  };
  // Goes through the storage both ways. For wdmNUPType, 3 set through the view is read from
  // tdmNUPType, then 0 set there is read back through the view; a copy made once would fail the
  // second check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    Set(c.view, c.value);
    EXPECT_EQ(Get(c.source), c.value);
    Set(c.source, 0);
    EXPECT_EQ(Get(c.view), 0u);
  }
}

TEST_F(ItemFlagsTest, TheBalancePictureNamesTheItemsOfItsControls) {
  // Six words cover the three cases: 2250 is on another page and 2252 on the picture's own, both
  // giving their items; 2299 is on no page and gives 0; the zeros give the default of their
  // position, such as tdmContrast for the second word.
  const ExtraRecordKind1 record{1, {0, 0}, {2250, 0, 2252, 0, 2299, 0}};
  DialogItem balance = Control(2249, kTypePicture);
  balance.extra = &record;
  UsePages({{1021, {Control(2250, kTypeCombo, items::tdmMediaType)}},
            {1038, {balance, Control(2252, kTypeCombo, items::tdmColorMode)}}});
  PageDescriptor* page = Page(1038);
  InitItemFlags(context_);
  DialogItem* picture = ControlOf(page, 2249);
  // The numbers must go into a copy, since the static record still has to name the controls when
  // another context is prepared.
  ASSERT_NE(picture->extra, &record);
  const auto* copy = static_cast<const ExtraRecordKind1*>(GetControlExtraByKind(picture, 1));
  ASSERT_NE(copy, nullptr);
  // Named controls give their items wherever their page is; empty words
  // the default item of their position; a control that is not there 0.
  const uint16_t expected[6] = {items::tdmMediaType, items::tdmContrast, items::tdmColorMode,
                                items::tdmColorBalanceR, 0, items::tdmColorBalanceB};
  // Word numbers in the message count from the start of the record, where the kind and two more
  // words come before control_ids, so index 0 is word 3.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(copy->control_ids[i], expected[i]) << "word " << i + 3;
  const uint16_t named[6] = {2250, 0, 2252, 0, 2299, 0};
  EXPECT_EQ(std::memcmp(record.control_ids, named, sizeof named), 0) << "the static record changed";

  // Another preparation writes the same bytes into the same copy.
  const ExtraRecordKind1 first = *copy;
  // Pointing back at the static record makes the next pass convert it again, and the result must
  // land at the same address with the same bytes.
  picture->extra = &record;
  InitItemFlags(context_);
  EXPECT_EQ(picture->extra, copy);
  EXPECT_EQ(std::memcmp(copy, &first, sizeof first), 0);
  // A context that already points at the copy keeps its numbers.
  InitItemFlags(context_);
  // The copy now holds item numbers where control numbers were. Converting it a second time would
  // look for controls with those numbers and spoil the words.
  EXPECT_EQ(std::memcmp(copy, &first, sizeof first), 0);
}

// The record arrives holding symbols and leaves holding item numbers: word 1 turns from the symbol
// of tdmFuncSelectWaterMark into the item itself. Word 2 becomes wdmWmFontName whatever it held,
// here 555, and a symbol without an item, like the 1 in the last word checked, becomes 0.
TEST_F(ItemFlagsTest, TheWatermarkRecordNamesItemsAndServesEveryWatermarkPicture) {
  // The empty braces fill the words with 0, so those not set below must also come out as 0.
  ExtraRecordKind8 record{8, {}};
  record.words[0] = SymbolOf(items::tdmFuncSelectWaterMark);
  record.words[1] = 555;  // word 2: always the font name
  record.words[2] = SymbolOf(items::tdmMediaType);
  record.words[13] = 1;  // a symbol of no item
  DialogItem watermark = Control(2039, kTypePicture);
  watermark.extra = &record;
  UsePages({{1001, {Control(2001, kTypePresetList)}},
            {1002, {watermark}},
            {1003, {Control(2039, kTypePicture)}},
            {1007, {Control(2139, kTypePresetList)}}});
  PageDescriptor* presets = Page(1001);
  PageDescriptor* basic = Page(1002);
  PageDescriptor* edit = Page(1003);
  PageDescriptor* maintenance = Page(1007);
  InitItemFlags(context_);
  const auto* copy = static_cast<const ExtraRecordKind8*>(GetControlExtraByKind(ControlOf(basic, 2039), 8));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, &record);
  EXPECT_EQ(copy->words[0], items::tdmFuncSelectWaterMark);
  EXPECT_EQ(copy->words[1], items::wdmWmFontName);
  EXPECT_EQ(copy->words[2], items::tdmMediaType);
  for (int word = 3; word < 13; ++word) EXPECT_EQ(copy->words[word], 0) << "word " << word + 1;
  EXPECT_EQ(copy->words[13], 0);
  // These three controls were laid out without a record and must share the copy made from page
  // 1002. Control 2001 is on an earlier page, so the sharing cannot depend on page order.
  for (const DialogItem* control : {ControlOf(presets, 2001), ControlOf(edit, 2039), ControlOf(maintenance, 2139)}) {
    EXPECT_EQ(control->extra, copy) << control->control_id;
  }
}

}  // namespace
}  // namespace tqdx::test

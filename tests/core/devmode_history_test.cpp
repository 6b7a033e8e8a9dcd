// The DEVMODE history with its saved pending-event words, change
// states and events 26 and 27, and the font lists whose buffers the history
// keeps alive through the font-list store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/font_list_store.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

std::vector<uint32_t> g_events;

int32_t RecordEvent(DriverContext*, uint32_t code, void*, void*) {
  g_events.push_back(code);
  return 0;
}

// A names-only context with a zero-filled working DEVMODE (standard section
// starts) and a module that records every event.
DriverContext* MakeContext() {
  DriverContext* context =
      CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  if (context == nullptr) return nullptr;
  context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
  if (context->devmode == nullptr) return context;
  for (uint32_t section = 1; section <= 3; ++section) {
    context->devmode[kSectionStartPositions[section - 1]] = static_cast<uint8_t>(kDefaultSectionStarts[section - 1]);
    context->devmode[kSectionStartPositions[section - 1] + 1] =
        static_cast<uint8_t>(kDefaultSectionStarts[section - 1] >> 8);
  }
  if (context->state->extension_modules != nullptr) context->state->extension_modules[0].event = RecordEvent;
  return context;
}

// A heap buffer of substitution pairs {face, device font}.
void* MakePairs(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
  auto* buffer = static_cast<uint8_t*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kSubstitutionPairBytes * (pairs.size() == 0 ? 1 : pairs.size())));
  size_t i = 0;
  for (const auto& [face, device] : pairs) {
    uint8_t* pair = buffer + i++ * kSubstitutionPairBytes;
    std::memcpy(pair, face.data(), std::min<size_t>(face.size(), kFontNameChars) * sizeof(WCHAR));
    std::memcpy(pair + kFontNameChars * sizeof(WCHAR), device.data(),
                std::min<size_t>(device.size(), kFontNameChars) * sizeof(WCHAR));
  }
  return buffer;
}

// A heap buffer of device-font records {4-byte field, name}.
void* MakeDeviceFonts(std::initializer_list<std::u16string> names) {
  auto* buffer = static_cast<uint8_t*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kDeviceFontRecordBytes * (names.size() == 0 ? 1 : names.size())));
  size_t i = 0;
  for (const std::u16string& name : names) {
    uint8_t* record = buffer + i++ * kDeviceFontRecordBytes;
    std::memcpy(record + 4, name.data(), std::min<size_t>(name.size(), kFontNameChars) * sizeof(WCHAR));
  }
  return buffer;
}

class DevmodeHistoryTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    g_events.clear();
    context_ = MakeContext();
    ASSERT_NE(context_, nullptr);
    ASSERT_NE(context_->devmode, nullptr);
    ASSERT_NE(context_->state->extension_modules, nullptr);
  }
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    EXPECT_EQ(CountFontLists(nullptr), 0) << "a font list outlived its context";
    MachineRootTest::TearDown();
  }

  int32_t Value(ItemNumber item) { return static_cast<int32_t>(GetItemValue(context_, item)); }
  uint64_t ChangeState(ItemNumber item) { return FindItem(context_, item)->state & kStateChangedMask; }
  FontListId ListId(ItemNumber item) { return static_cast<FontListId>(GetItemValue(context_, item)); }

  DriverContext* context_ = nullptr;
};

// Each push saves the copy count and the pending-event word; restores bring
// them back newest first through the whole depth, and one restore more
// repeats the oldest (the duplicate the pops leave behind).
TEST_F(DevmodeHistoryTest, FullHistoryPushesAndRestoresReturnTheSavedStatesNewestFirst) {
  for (int32_t copies = 1; copies <= kDevmodeHistoryDepth; ++copies) {
    SetItemValue(context_, items::dmCopies, static_cast<uint32_t>(copies));
    context_->state->pending_events = 0x100 * copies;
    EXPECT_TRUE(HasFreeHistoryEntry(context_)) << copies;
    EXPECT_TRUE(PushDevmodeHistory(context_)) << copies;
  }
  EXPECT_FALSE(HasFreeHistoryEntry(context_));
  EXPECT_EQ(g_events, std::vector<uint32_t>(kDevmodeHistoryDepth, kEventHistoryPushed));
  SetItemValue(context_, items::dmCopies, 99);
  context_->state->pending_events = 0x900;
  g_events.clear();

  for (int32_t step = 0; step <= kDevmodeHistoryDepth; ++step) {
    const int32_t copies = step < kDevmodeHistoryDepth ? kDevmodeHistoryDepth - step : 1;
    SetItemValue(context_, items::dmCopies, 42);  // a change the restore takes back
    ASSERT_EQ(ChangeState(items::dmCopies), kStateChanged);
    ASSERT_EQ(context_->state->modified, 1);
    RestoreDevmodeHistory(context_, 1);
    EXPECT_EQ(Value(items::dmCopies), copies) << step;
    EXPECT_EQ(context_->state->pending_events, 0x100 * copies) << step;
    EXPECT_EQ(context_->state->modified, 0);
    EXPECT_EQ(ChangeState(items::dmCopies), 0u);
    EXPECT_TRUE(HasFreeHistoryEntry(context_));
  }
  EXPECT_EQ(g_events, std::vector<uint32_t>(kDevmodeHistoryDepth + 1, kEventHistoryRestored));
}

// A push into a full history loses the oldest entry and says so; the
// entries it kept still come back in order.
TEST_F(DevmodeHistoryTest, APushIntoAFullHistoryReportsTheLostEntry) {
  for (int32_t copies = 1; copies <= kDevmodeHistoryDepth; ++copies) {
    SetItemValue(context_, items::dmCopies, static_cast<uint32_t>(copies));
    ASSERT_TRUE(PushDevmodeHistory(context_));
  }
  SetItemValue(context_, items::dmCopies, 100);
  EXPECT_FALSE(PushDevmodeHistory(context_));
  EXPECT_EQ(context_->state->history_count, kDevmodeHistoryDepth);
  RestoreDevmodeHistory(context_, 1);
  EXPECT_EQ(Value(items::dmCopies), 100);
  EXPECT_TRUE(HasFreeHistoryEntry(context_));
  for (int32_t i = 0; i < kDevmodeHistoryDepth - 1; ++i) RestoreDevmodeHistory(context_, 1);
  EXPECT_EQ(Value(items::dmCopies), 2);  // entry 1 was the oldest left
  EXPECT_EQ(context_->state->history_count, 0);
}

TEST_F(DevmodeHistoryTest, ARestoreClearsTheChangeStateOfEveryItem) {
  PushDevmodeHistory(context_);
  for (ItemNumber item : {items::dmCopies, items::tdmPaperFitType, items::wdmFreeSizeWidth, items::tdmFontTableNum}) {
    SetItemValue(context_, item, 1);
  }
  // Other state bits of a descriptor (set membership) are kept.
  ItemDescriptor* sort = FindItem(context_, items::tdmSortType);
  const uint64_t membership = sort->state & ~kStateChangedMask;
  sort->state |= kStateChanged;
  RestoreDevmodeHistory(context_, 1);
  for (int i = 0; i < context_->items->count; ++i) {
    ASSERT_EQ(context_->items->rows[i].state & kStateChangedMask, 0u) << context_->items->rows[i].item;
  }
  EXPECT_EQ(sort->state, membership);
}

// Dropping (restore 0) keeps the working DEVMODE, its pending events and its
// change states, sends no event, and still pops entry 0.
TEST_F(DevmodeHistoryTest, DroppingKeepsTheWorkingDevmodeAndPopsTheEntry) {
  SetItemValue(context_, items::dmCopies, 1);
  PushDevmodeHistory(context_);
  SetItemValue(context_, items::dmCopies, 2);
  PushDevmodeHistory(context_);
  SetItemValue(context_, items::dmCopies, 3);
  context_->state->pending_events = 0x77;
  g_events.clear();

  RestoreDevmodeHistory(context_, 0);
  EXPECT_EQ(Value(items::dmCopies), 3);
  EXPECT_EQ(context_->state->pending_events, 0x77);
  EXPECT_EQ(ChangeState(items::dmCopies), kStateChanged);
  EXPECT_TRUE(g_events.empty());

  RestoreDevmodeHistory(context_, 1);
  EXPECT_EQ(Value(items::dmCopies), 1);  // entry 1 moved up to entry 0
}

TEST_F(DevmodeHistoryTest, ThePendingEventWordsMoveWithTheirEntries) {
  for (int32_t word : {0x10000001, 0x20000002, 0x30000003}) {
    context_->state->pending_events = word;
    PushDevmodeHistory(context_);
  }
  EXPECT_EQ(context_->state->history_events[0], 0x30000003);
  EXPECT_EQ(context_->state->history_events[1], 0x20000002);
  EXPECT_EQ(context_->state->history_events[2], 0x10000001);
  RestoreDevmodeHistory(context_, 0);
  EXPECT_EQ(context_->state->history_events[0], 0x20000002);
  EXPECT_EQ(context_->state->history_events[1], 0x10000001);
  EXPECT_EQ(context_->state->history_events[2], 0);  // the never-pushed entry 3 moved up
  // The last entry keeps its word when the entries move up.
  context_->state->history_events[kDevmodeHistoryDepth - 1] = 0x40000004;
  RestoreDevmodeHistory(context_, 0);
  EXPECT_EQ(context_->state->history_events[kDevmodeHistoryDepth - 2], 0x40000004);
  EXPECT_EQ(context_->state->history_events[kDevmodeHistoryDepth - 1], 0x40000004);
}

// Set T1, push, set T2 (the working DEVMODE lets go of T1), restore: the
// working DEVMODE reads T1 again, intact, and T2 is gone.
TEST_F(DevmodeHistoryTest, ARestoredFontTableIsStillThereAfterALaterSetReplacedIt) {
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 2, MakePairs({{u"Arial", u"Helvetica"}, {u"Times", u"Roman"}})));
  const FontListId t1 = ListId(items::tdmFontTable);
  ASSERT_NE(t1, kNoFontList);
  PushDevmodeHistory(context_);
  EXPECT_EQ(GetFontListRefCount(context_, t1), 2);

  ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, MakePairs({{u"Arial", u"Courier"}})));
  const FontListId t2 = ListId(items::tdmFontTable);
  EXPECT_NE(t2, t1);
  EXPECT_EQ(FindFontSubstitute(context_, u"Arial"), u"Courier");
  EXPECT_EQ(GetFontListRefCount(context_, t1), 1);  // the history's

  RestoreDevmodeHistory(context_, 1);
  EXPECT_EQ(ListId(items::tdmFontTable), t1);
  EXPECT_EQ(Value(items::tdmFontTableNum), 2);
  EXPECT_EQ(FindFontSubstitute(context_, u"Arial"), u"Helvetica");
  EXPECT_EQ(FindFontSubstitute(context_, u"Times"), u"Roman");
  EXPECT_EQ(GetFontListRefCount(context_, t2), 0);  // freed
  EXPECT_EQ(GetFontListRefCount(context_, t1), 1);  // the working DEVMODE's
  EXPECT_EQ(CountFontLists(context_), 1);

  // A second restore brings the duplicate of the old entry 1 (no list).
  RestoreDevmodeHistory(context_, 1);
  EXPECT_EQ(ListId(items::tdmFontTable), kNoFontList);
  EXPECT_EQ(CountFontLists(context_), 0);
}

// The same sequence kept instead of taken back: the old table goes with
// the dropped entry.
TEST_F(DevmodeHistoryTest, DroppingTheEntryFreesTheReplacedFontTable) {
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, MakePairs({{u"Arial", u"Helvetica"}})));
  const FontListId t1 = ListId(items::tdmFontTable);
  PushDevmodeHistory(context_);
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, MakePairs({{u"Arial", u"Courier"}})));
  RestoreDevmodeHistory(context_, 0);
  EXPECT_EQ(GetFontListRefCount(context_, t1), 0);
  EXPECT_EQ(FindFontSubstitute(context_, u"Arial"), u"Courier");
  EXPECT_EQ(CountFontLists(context_), 1);
}

// Three nested tries with a table each: every restore finds its table, and
// a context released with tables in its history frees them all (checked in
// TearDown).
TEST_F(DevmodeHistoryTest, NestedTriesKeepEveryTableUntilItsEntryIsGone) {
  const std::u16string devices[4] = {u"D0", u"D1", u"D2", u"D3"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, MakePairs({{u"Face", devices[i]}})));
    PushDevmodeHistory(context_);
  }
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, MakePairs({{u"Face", devices[3]}})));
  EXPECT_EQ(CountFontLists(context_), 4);
  RestoreDevmodeHistory(context_, 1);
  EXPECT_EQ(FindFontSubstitute(context_, u"Face"), u"D2");
  RestoreDevmodeHistory(context_, 1);
  EXPECT_EQ(FindFontSubstitute(context_, u"Face"), u"D1");
  // Entry 0 holds D0; the push moves it to entry 1.
  PushDevmodeHistory(context_);
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, MakePairs({{u"Face", u"D4"}})));
  EXPECT_EQ(CountFontLists(context_), 3);  // D0, D1 (in entry 0) and D4
  DestroyDriverContext(context_, kReleaseFree);
  context_ = nullptr;
  EXPECT_EQ(CountFontLists(nullptr), 0);
}

// An id the store does not know for this context (stale, invented, or
// another context's) reads as no list, is never released on the other
// context's behalf, and is not carried through the history.
TEST_F(DevmodeHistoryTest, AForeignOrStaleListIdResolvesToNothing) {
  DriverContext* other = MakeContext();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(SetFontSubstitutionTable(other, 1, MakePairs({{u"Arial", u"Other"}})));
  const FontListId foreign = static_cast<FontListId>(GetItemValue(other, items::tdmFontTable));

  for (FontListId id : {foreign, FontListId{0xDEADBEEF}}) {
    SetItemValue(context_, items::tdmFontTable, id);
    SetItemValue(context_, items::tdmFontTableNum, 5);
    int32_t count = -1;
    EXPECT_EQ(GetContextFontList(context_, FontListKind::kSubstitution, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(FindFontSubstitute(context_, u"Arial"), u"");
    PushDevmodeHistory(context_);
    RestoreDevmodeHistory(context_, 1);
    EXPECT_EQ(ListId(items::tdmFontTable), kNoFontList);
  }
  // Releasing this context's lists leaves the other's alone.
  SetItemValue(context_, items::tdmFontTable, foreign);
  ReleaseContextFontLists(context_);
  EXPECT_EQ(GetFontListRefCount(other, foreign), 1);
  EXPECT_EQ(FindFontSubstitute(other, u"Arial"), u"Other");
  DestroyDriverContext(other, kReleaseFree);
}

TEST_F(DevmodeHistoryTest, DeviceFontNamesRunThroughBothListsAndSubstitutesFallBackToTheFirst) {
  EXPECT_EQ(CountDeviceFonts(context_), 0);
  EXPECT_EQ(FindFontSubstitute(context_, u"Arial"), u"");
  EXPECT_EQ(GetDeviceFontName(context_, 0), u"");

  ASSERT_TRUE(SetContextFontList(context_, FontListKind::kDeviceFonts, 2, MakeDeviceFonts({u"Courier", u"Roman"})));
  ASSERT_TRUE(SetContextFontList(context_, FontListKind::kOptionFonts, 1, MakeDeviceFonts({u"Option Gothic"})));
  ASSERT_TRUE(SetFontSubstitutionTable(
      context_, 2, MakePairs({{u"Arial", u"Helvetica"}, {u"A-Very-Long-TrueType-Face-Name32", u"Exactly32"}})));
  EXPECT_EQ(CountDeviceFonts(context_), 3);

  const struct {
    int32_t index;
    const char16_t* name;
  } names[] = {{0, u"Courier"}, {1, u"Roman"}, {2, u"Option Gothic"}, {3, u""}, {-1, u""}, {1000, u""}};
  for (const auto& c : names) EXPECT_EQ(GetDeviceFontName(context_, c.index), c.name) << c.index;

  const struct {
    const char16_t* face;
    const char16_t* device;
  } faces[] = {
      {u"Arial", u"Helvetica"},
      {u"arial", u"Courier"},  // case-sensitive: no pair, the first device font
      {u"Arial Black", u"Courier"},
      {u"", u"Courier"},
      {u"A-Very-Long-TrueType-Face-Name32", u"Exactly32"},  // a name that fills its 32 characters
      {u"A-Very-Long-TrueType-Face-Name32x", u"Courier"},
  };
  for (size_t i = 0; i < std::size(faces); ++i) EXPECT_EQ(FindFontSubstitute(context_, faces[i].face), faces[i].device) << i;
  EXPECT_EQ(FindFontSubstitute(context_, nullptr), u"Courier");
}

// A count item that claims more records than the buffer holds is cut to
// the buffer.
TEST_F(DevmodeHistoryTest, ACountBeyondTheBufferIsCutToTheRecordsItHolds) {
  ASSERT_TRUE(SetContextFontList(context_, FontListKind::kDeviceFonts, 2, MakeDeviceFonts({u"One", u"Two"})));
  SetItemValue(context_, items::tdmDeviceFontNum, 30000);
  int32_t count = 0;
  EXPECT_NE(GetContextFontList(context_, FontListKind::kDeviceFonts, &count), nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GetDeviceFontName(context_, 2), u"");
  SetItemValue(context_, items::tdmDeviceFontNum, static_cast<uint32_t>(-4));
  EXPECT_EQ(CountDeviceFonts(context_), 0);
}

TEST_F(DevmodeHistoryTest, ItemDescriptorSnapshotsRestoreTheRows) {
  ItemTable* copy = SnapshotItemDescriptors(context_);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, context_->items->count);
  SetItemValue(context_, items::dmCopies, 3);
  FindItem(context_, items::tdmSortType)->events = 0x10000;
  RestoreItemDescriptors(context_, copy);
  EXPECT_EQ(ChangeState(items::dmCopies), 0u);
  EXPECT_EQ(FindItem(context_, items::tdmSortType)->events, 0u);
  RestoreItemDescriptors(context_, nullptr);  // nothing to do
}

TEST_F(DevmodeHistoryTest, AContextWithoutDevmodeOrHistoryIsLeftAlone) {
  DriverContext bare{};
  PushDevmodeHistory(&bare);
  RestoreDevmodeHistory(&bare, 1);
  PushDevmodeHistory(nullptr);
  RestoreDevmodeHistory(nullptr, 0);
  EXPECT_FALSE(SetFontSubstitutionTable(&bare, 1, MakePairs({{u"A", u"B"}})));  // the pairs are freed
  EXPECT_TRUE(g_events.empty());
}

}  // namespace

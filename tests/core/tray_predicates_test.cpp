// Tray, paper-class, special-tray and custom-media predicates over a
// context of the installed test printer with its model description.
#include "code64/common/rules/tray_predicates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"

namespace {

// Paper codes as Windows defines them for dmPaperSize. The tray paper items hold the same numbers,
// so one constant serves both for loading a tray and for asking about it.
constexpr int32_t kLetter = 1, kA3 = 8, kA4 = 9, kB4 = 12, kB5 = 13;

// Every test begins with the configuration of Reset() and changes single items through Set and
// Load, so an expected value depends only on the items written in that test. The fixture owns ctx_
// from SetUp to TearDown.
class TrayPredicatesTest : public tqdx::test::MachineRootTest {
 protected:
  // A context with the item tables and a zero-filled working DEVMODE: the
  // predicates read nothing else.
  void SetUp() override {
    MachineRootTest::SetUp();
    ctx_ = tqdx::test::NewBlankDevmodeContext();
    // A fatal failure here ends SetUp before Reset could write through a null context, and
    // googletest then skips the test body.
    ASSERT_NE(ctx_, nullptr);
    Reset();
  }
  void TearDown() override {
    standin::InjectAllocationFailure(-1);
    // TearDown runs even when SetUp failed its assertion, so ctx_ may still be null. The context
    // goes before the base fixture is torn down, in reverse order of creation.
    if (ctx_ != nullptr) DestroyDriverContext(ctx_, kReleaseFree);
    MachineRootTest::TearDown();
  }
  // Public for the setup functions of the case tables.
 public:
  // An empty configuration: no option installed, every tray empty and
  // unlocked; a portrait A4 sheet from automatic selection.
  void Reset() {
    // Clears the extended section only. Items stored outside it keep what an earlier case wrote
    // unless they are set again below.
    std::memset(ctx_->devmode + kExtendedSectionStart, 0, kExtendedSectionSize);
    Set(items::dmOrientation, 1);
    Set(items::dmDefaultSource, kSourceAuto);
    Set(items::tdmMachineID, 123);
    // The function switches are written one by one, so they are off no matter which part of the
    // DEVMODE holds them.
    for (ItemNumber item : {items::tdmFuncSelectNup, items::tdmFuncSelectDuplex, items::tdmFuncSelectCover,
                            items::tdmFuncSelectMark, items::tdmFuncSelectBack, items::tdmFuncSelectReverseCover,
                            items::tdmFuncSelectChapter})
      Set(item, 0);
    // Ordered paper and output paper are the same size here, so no case starts with a size change
    // between them.
    Set(items::dmPaperSize, kA4);
    Set(items::tdmOutPaperSize, kA4);
  }
  void Set(ItemNumber item, int32_t value) { SetItemValue(ctx_, item, static_cast<uint32_t>(value)); }
  // The paper items count trays from one, the orientation items from zero: tdmTray2Paper goes with
  // tdmTrayOrient1, and tdmTray30PaperExt1 with tdmTrayOrient29. A mismatched pair would load the
  // paper in one tray and turn another.
  void Load(ItemNumber paper_item, ItemNumber orientation_item, int32_t paper, int32_t orientation) {
    Set(paper_item, paper);
    Set(orientation_item, orientation);
  }

  DriverContext* ctx_ = nullptr;
};

// Which trays a source code stands for, including automatic selection and
// the manual/multi-purpose choice of source 4.
TEST_F(TrayPredicatesTest, PaperInSourceTray) {
  // One row is a tray configuration and one question about it. The setup function runs on a
  // freshly reset context, and the name is printed when the answer differs from the expected one.
  struct Case {
    const char* name;
    std::function<void(TrayPredicatesTest&)> setup;
    int32_t source, paper;
    int expected;
  };
  const std::vector<Case> cases = {
      {"tray 1 holds A4", [](auto& t) { t.Set(items::tdmTray1Paper, kA4); }, kSourceTray1, kA4, 1},
      {"tray 1 holds A4, asked for A3", [](auto& t) { t.Set(items::tdmTray1Paper, kA4); }, kSourceTray1, kA3, 0},
      {"source 2 is the third tray", [](auto& t) { t.Set(items::tdmTray3Paper, kB4); }, kSourceTray3, kB4, 1},
      {"source 3 is the second tray", [](auto& t) { t.Set(items::tdmTray3Paper, kB4); }, kSourceTray2, kB4, 0},
      {"auto finds tray 4", [](auto& t) { t.Set(items::tdmTray4Paper, kA3); }, kSourceAuto, kA3, 1},
      {"auto skips a locked tray",
       [](auto& t) {
         // Lock items count from zero like the orientation items, so tdmTrayLock0 locks tray 1.
         // The paper fits and only the lock makes the answer 0.
         t.Set(items::tdmTray1Paper, kA4);
         t.Set(items::tdmTrayLock0, 1);
       },
       kSourceAuto, kA4, 0},
      {"a locked tray still answers for itself",
       [](auto& t) {
         // Same configuration as the case before, but tray 1 is asked for by its own source code:
         // a lock takes a tray out of automatic selection only.
         t.Set(items::tdmTray1Paper, kA4);
         t.Set(items::tdmTrayLock0, 1);
       },
       kSourceTray1, kA4, 1},
      {"auto uses another unlocked tray",
       [](auto& t) {
         // A locked tray is passed over without ending the search: tray 1 is skipped, and tray 7
         // still gives 1.
         t.Set(items::tdmTray1Paper, kA4);
         t.Set(items::tdmTrayLock0, 1);
         t.Set(items::tdmTray7Paper, kA4);
       },
       kSourceAuto, kA4, 1},
      {"manual source without manual or multi tray", [](auto& t) { t.Set(items::tdmTray28PaperManual, kA4); },
       kSourceManual, kA4, 0},
      {"manual source is the multi-purpose tray",
       [](auto& t) {
         // With only the multi-purpose option installed, source 4 reads tray 29.
         t.Set(items::tdmSourceOptionTypeMulti, 1);
         t.Set(items::tdmTray29PaperMulti, kA4);
       },
       kSourceManual, kA4, 1},
      {"manual tray wins over multi-purpose",
       [](auto& t) {
         // With both options installed source 4 reads tray 28, which is empty here, so the A4 in
         // tray 29 does not count.
         t.Set(items::tdmSourceOptionTypeMulti, 1);
         t.Set(items::tdmSourceOptionTypeManual, 1);
         t.Set(items::tdmTray29PaperMulti, kA4);
       },
       kSourceManual, kA4, 0},
      {"auto skips the uninstalled multi-purpose tray", [](auto& t) { t.Set(items::tdmTray29PaperMulti, kA4); },
       kSourceAuto, kA4, 0},
      {"auto skips a locked manual tray",
       [](auto& t) {
         // The manual option is installed, so the lock is the only reason left for automatic
         // selection to pass the tray over.
         t.Set(items::tdmSourceOptionTypeManual, 1);
         t.Set(items::tdmTray28PaperManual, kA4);
         t.Set(items::tdmTrayLock27, 1);
       },
       kSourceAuto, kA4, 0},
      {"large-capacity tray and fifth slot share items", [](auto& t) { t.Set(items::tdmTray26PaperLCT1, kLetter); },
       kSourceLargeCapacity, kLetter, 1},
      {"external tray is no source for the paper test", [](auto& t) { t.Set(items::tdmTray30PaperExt1, kA4); },
       kSourceExternal, kA4, 0},
      {"unknown source", [](auto& t) { t.Set(items::tdmTray1Paper, kA4); }, 99, kA4, 0},
  };
  for (const Case& c : cases) {
    // All cases share one context. Without the reset, the A4 that the first case puts in tray 1
    // would still be there for later automatic searches.
    Reset();
    c.setup(*this);
    EXPECT_EQ(IsPaperInSourceTray(ctx_, c.source, c.paper), c.expected) << c.name;
  }
}

// The paper alone is not enough: A4 lies in tray 2 with orientation 1, and asking for orientation
// 0 gives 0.
TEST_F(TrayPredicatesTest, LoadedInSourceNeedsTheOrientation) {
  Load(items::tdmTray2Paper, items::tdmTrayOrient1, kA4, 1);
  EXPECT_EQ(IsPaperLoadedInSource(ctx_, kSourceTray2, kA4, 1), 1);
  EXPECT_EQ(IsPaperLoadedInSource(ctx_, kSourceTray2, kA4, 0), 0);
  EXPECT_EQ(IsPaperLoadedInSource(ctx_, kSourceAuto, kA4, 1), 1);
  // Locks tray 2, the only loaded tray, so automatic selection has nothing left to find.
  Set(items::tdmTrayLock1, 1);
  EXPECT_EQ(IsPaperLoadedInSource(ctx_, kSourceAuto, kA4, 1), 0);
}

TEST_F(TrayPredicatesTest, SourceTrayPaperWritesOnlyForATray) {
  Load(items::tdmTray30PaperExt1, items::tdmTrayOrient29, kB5, 1);
  // Neither -1 is a value the tray holds, so a -1 left after the call shows that the output was
  // not written.
  int16_t paper = -1;
  int32_t orientation = -1;
  // The external tray answers here, although IsPaperInSourceTray does not accept it as a source.
  EXPECT_EQ(GetSourceTrayPaper(ctx_, kSourceExternal, &paper, &orientation), 1);
  EXPECT_EQ(paper, kB5);
  EXPECT_EQ(orientation, 1);

  // These sources return 0 and must leave both outputs alone, so a caller can keep its own
  // defaults in them.
  for (int32_t source : {kSourceManual, kSourceAuto, 0, 5}) {
    paper = -1;
    orientation = -1;
    EXPECT_EQ(GetSourceTrayPaper(ctx_, source, &paper, &orientation), 0) << source;
    EXPECT_EQ(paper, -1) << source;
    EXPECT_EQ(orientation, -1) << source;
  }
}

// Cover, chapter and default source can each claim the manual tray. The first two count only while
// their function is switched on.
TEST_F(TrayPredicatesTest, ManualTrayUse) {
  EXPECT_EQ(IsManualTrayUnused(ctx_), 1);
  Set(items::tdmCoverInputTray, kSourceManual);
  EXPECT_EQ(IsManualTrayUnused(ctx_), 1) << "cover function off";
  Set(items::tdmFuncSelectCover, 1);
  EXPECT_EQ(IsManualTrayUnused(ctx_), 0);
  // The cover tray stays set to manual; switching its function off leaves the chapter setting
  // alone to decide the next checks.
  Set(items::tdmFuncSelectCover, 0);
  Set(items::wdmChapterUseTray6, kSourceManual);
  EXPECT_EQ(IsManualTrayUnused(ctx_), 1) << "chapters off";
  Set(items::tdmFuncSelectChapter, 1);
  EXPECT_EQ(IsManualTrayUnused(ctx_), 0);
  Set(items::tdmFuncSelectChapter, 0);
  Set(items::dmDefaultSource, kSourceManual);
  EXPECT_EQ(IsManualTrayUnused(ctx_), 0);
}

// Machine 123 has no class table; machine 158 has one, with its five trays.
TEST_F(TrayPredicatesTest, PaperClassesAndChapterCoverCheck) {
  EXPECT_EQ(GetPaperClass(ctx_, kA3), 0);
  EXPECT_EQ(GetChapterCoverTrayCheck(ctx_, 0), 0);

  Set(items::tdmMachineID, 158);
  // The row output is optional: the other calls leave it out. Starting from -1 shows that a found
  // class also reports its table row.
  int32_t row = -1;
  EXPECT_EQ(GetPaperClass(ctx_, kA3, &row), 1);
  EXPECT_GE(row, 0);
  EXPECT_EQ(GetPaperClass(ctx_, kA4), 2);
  EXPECT_EQ(GetPaperClass(ctx_, kB5), 3);
  EXPECT_EQ(GetPaperClass(ctx_, 512), 0) << "listed for machine 162 only";

  Load(items::tdmTray1Paper, items::tdmTrayOrient0, kA4, 0);
  Load(items::tdmTray2Paper, items::tdmTrayOrient1, kA3, 0);
  EXPECT_EQ(IsPaperAvailable(ctx_, kA4, 0), 1);
  EXPECT_EQ(IsPaperAvailable(ctx_, kA4, 1), 0);
  // Class 1 is met by the A3 in tray 2, while no listed tray holds a class 3 paper such as B5.
  EXPECT_EQ(IsPaperClassAvailable(ctx_, 1, 0), 1);
  EXPECT_EQ(IsPaperClassAvailable(ctx_, 3, 0), 0);
  // Tray 6 is not on machine 158's list.
  Load(items::tdmTray6Paper, items::tdmTrayOrient5, kB5, 0);
  EXPECT_EQ(IsPaperClassAvailable(ctx_, 3, 0), 0);

  // A4 (class 2) on a portrait sheet: with the sheet's own orientation the
  // paper itself must be there; crosswise a large-class paper must be.
  EXPECT_EQ(GetChapterCoverTrayCheck(ctx_, 0), 1);
  EXPECT_EQ(GetChapterCoverTrayCheck(ctx_, 1), 1);
  // Replaces the A3, the only class 1 paper loaded, so the crosswise check falls from 1 to 0.
  Set(items::tdmTray2Paper, kB5);
  EXPECT_EQ(GetChapterCoverTrayCheck(ctx_, 1), 0);
  // A4 is still in tray 1, which gave 1 for argument 0 above; the manual source alone turns the
  // answer to 0.
  Set(items::dmDefaultSource, kSourceManual);
  EXPECT_EQ(GetChapterCoverTrayCheck(ctx_, 0), 0) << "manual tray in use";
}

TEST_F(TrayPredicatesTest, CustomMediaRestrictions) {
  struct Case {
    ItemNumber media_item;
    int32_t media, base;
    int kind, expected;
  };
  // The same base can be restricted for one kind and free for another: 276 gives 1 for kind 10 and
  // 0 for kind 11. The last two media codes lie just outside 1025 to 1040 and give 0 even with
  // base 258.
  const Case cases[] = {
      {items::tdmMediaType, 1025, 258, 0, 1},   {items::tdmMediaType, 1040, 262, 0, 1},
      {items::tdmMediaType, 1025, 259, 0, 0},   {items::tdmMediaType, 1025, 276, 10, 1},
      {items::tdmMediaType, 1025, 258, 10, 0},  {items::tdmMediaType, 1025, 2, 11, 1},
      {items::tdmMediaType, 1025, 276, 11, 0},  {items::tdmMediaType, 1025, 2, 7, 0},
      {items::tdmCoverMediaType, 1025, 264, 5, 1}, {items::tdmMPInputMediaType, 1025, 264, 6, 0},
      {items::tdmMediaType, 1041, 258, 0, 0},   {items::tdmMediaType, 1024, 258, 0, 0},
  };
  for (const Case& c : cases) {
    for (ItemNumber media : {items::tdmMediaType, items::tdmCoverMediaType, items::tdmMPInputMediaType})
      Set(media, 0);
    Set(c.media_item, c.media);
    // Code 1025 maps to slot 0 and 1040 to slot 15, which needs the base items to be numbered
    // consecutively. Codes outside the range write slot 0, so a restricted base is present and
    // only the range check can give 0.
    const int32_t slot = c.media >= 1025 && c.media <= 1040 ? c.media - 1025 : 0;
    Set(static_cast<ItemNumber>(items::wdmCustomMedia1Quot + slot), c.base);
    EXPECT_EQ(IsCustomMediaRestricted(ctx_, c.kind), c.expected)
        << "media " << c.media << " base " << c.base << " kind " << c.kind;
  }
}

TEST_F(TrayPredicatesTest, FinisherPredicatesAnyVariant) {
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kFamilyC), 0);
  Set(finisher_items::tdmOutputOption2TypeFIN1NoPunch, 1);
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kFamilyC), 1);
  // The four-hole variants belong to families A and F and to the Dom group.
  Set(finisher_items::tdmOutputOption2TypeFIN4EU, 1);
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kFamilyA), 1);
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kFamilyF), 1);
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kDom), 1);
  // Both units installed so far stay installed, so this also shows that neither belongs to family
  // E.
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kFamilyE), 0);
  // The Fin50 group includes family D's units.
  Set(finisher_items::tdmOutputOption2TypeFIN2NE, 1);
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kFin50), 1);
  EXPECT_EQ(IsFinisherInstalled(ctx_, Finisher::kFamilyD), 1);
}

TEST_F(TrayPredicatesTest, SizeCodes) {
  // The values sit on the edges: 384 and 393 are accepted, 383 and 394 refused. Codes 256 and 448
  // are user sizes but not custom sizes, while 449 is both.
  for (int32_t paper : {256, 384, 393, 448, 449}) EXPECT_EQ(IsUserSizeCode(ctx_, paper), 1) << paper;
  for (int32_t paper : {255, 383, 394, 447, 450, 1024}) EXPECT_EQ(IsUserSizeCode(ctx_, paper), 0) << paper;
  for (int32_t paper : {384, 393, 449}) EXPECT_EQ(IsCustomSizeCode(ctx_, paper), 1) << paper;
  for (int32_t paper : {256, 448, 394}) EXPECT_EQ(IsCustomSizeCode(ctx_, paper), 0) << paper;
}

}  // namespace

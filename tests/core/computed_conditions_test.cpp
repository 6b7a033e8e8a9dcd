// Computed conditions over a context of the installed test printer: the
// finisher families' tests, the feed orientation, the tray and custom-media
// items, and the resolution limit for large sheets.
#include "code64/common/rules/computed_conditions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/rules/tray_predicates.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"

namespace {

namespace fin = finisher_items;

constexpr int32_t kLetter = 1, kStatement = 6, kA3 = 8, kA4 = 9, kA5 = 11, kB5 = 13;
constexpr int32_t kSameAsDocument = 1024;
constexpr int32_t kResolutionCode1200 = 4;

class ComputedConditionsTest : public tqdx::test::MachineRootTest {
 protected:
  // A context with the item tables and a zero-filled working DEVMODE: the
  // predicates read nothing else.
  void SetUp() override {
    MachineRootTest::SetUp();
    ctx_ = tqdx::test::NewBlankDevmodeContext();
    ASSERT_NE(ctx_, nullptr);
    Reset();
  }
  void TearDown() override {
    standin::InjectAllocationFailure(-1);
    if (ctx_ != nullptr) DestroyDriverContext(ctx_, kReleaseFree);
    MachineRootTest::TearDown();
  }

 public:
  // No option installed, trays empty; a portrait A4 sheet from tray 1
  // without N-up, duplex, punching or stapling.
  void Reset() {
    std::memset(ctx_->devmode + kExtendedSectionStart, 0, kExtendedSectionSize);
    Set(items::dmOrientation, 1);
    Set(items::dmDefaultSource, kSourceTray1);
    Set(items::tdmMachineID, 123);
    for (ItemNumber item : {items::tdmFuncSelectNup, items::tdmFuncSelectDuplex, items::tdmFuncSelectPunch,
                            items::tdmFuncSelectStaple, items::tdmPunchType, items::tdmStapleType,
                            items::tdmFuncSelectScale, items::tdmLoadShare, items::tdmExtOutput2A4Fit,
                            items::tdmMediaType, items::tdmCoverMediaType})
      Set(item, 0);
    Paper(kA4);
  }
  void Set(ItemNumber item, int32_t value) { SetItemValue(ctx_, item, static_cast<uint32_t>(value)); }
  void Paper(int32_t paper) {
    Set(items::dmPaperSize, paper);
    Set(items::tdmOutPaperSize, paper);
  }
  // Tray 1 holds the paper in that orientation.
  void Tray1(int32_t paper, int32_t orientation) {
    Set(items::tdmTray1Paper, paper);
    Set(items::tdmTrayOrient0, orientation);
  }
  int32_t Item(uint16_t item) { return GetComputedCondition(ctx_, item); }

 protected:
  DriverContext* ctx_ = nullptr;
};

using CaseSetup = std::function<void(ComputedConditionsTest&)>;
struct ItemCase {
  const char* name;
  CaseSetup setup;
  std::map<uint16_t, int32_t> expected;  // item -> value
};

void RunItemCases(ComputedConditionsTest& test, const std::vector<ItemCase>& cases) {
  for (const ItemCase& c : cases) {
    test.Reset();
    c.setup(test);
    for (const auto& [item, value] : c.expected) EXPECT_EQ(test.Item(item), value) << c.name << ", item " << item;
  }
}

// Family tests: portrait set, landscape set, size, extended size, large.
TEST_F(ComputedConditionsTest, FamilySheetAndSizeTests) {
  RunItemCases(*this, {
      {"C: A4 fed portrait",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Tray1(kA4, 0); },
       {{826, 1}, {827, 0}, {828, 1}, {831, 1}, {832, 0}}},
      {"C: A4 fed crosswise",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Tray1(kA4, 1); },
       {{826, 0}, {827, 1}}},
      {"C: A3 is never set crosswise",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Paper(kA3); t.Tray1(kA3, 1); },
       {{826, 0}, {827, 0}, {832, 1}}},
      {"C not installed: only the size tests hold",
       [](auto& t) { t.Tray1(kA4, 0); },
       {{826, 0}, {828, 1}, {831, 1}}},
      {"C: A5 only in the extended size",
       [](auto& t) { t.Set(fin::tdmOutputOption2TypeFIN1NA, 1); t.Paper(kA5); t.Tray1(kA5, 0); },
       {{826, 1}, {828, 0}, {831, 1}, {832, 0}}},
      {"Statement counts for C only while installed",
       [](auto& t) { t.Paper(kStatement); },
       {{831, 0}, {758, 1}, {904, 1}}},
      {"Statement with C installed",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Paper(kStatement); },
       {{831, 1}}},
      {"A: paper 512 is in its list only",
       [](auto& t) { t.Paper(512); },
       {{755, 1}, {820, 0}}},
      {"E: no extended form",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFin3Dom, 1); t.Paper(kA5); t.Tray1(kA5, 0); },
       {{895, 0}, {897, 0}}},
      {"E: A4 portrait",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFin3Dom, 1); t.Tray1(kA4, 0); },
       {{895, 1}, {896, 0}, {897, 1}}},
      {"automatic selection skips a locked tray",
       [](auto& t) {
         t.Set(items::tdmOutputOption2TypeFinMF, 1);
         t.Set(items::dmDefaultSource, kSourceAuto);
         t.Tray1(kA4, 0);
         t.Set(items::tdmTrayLock0, 1);
       },
       {{826, 0}, {843, 0}}},
  });
}

// Punch test: the first installed variant limits the codes; codes 17/33
// want a large paper when fed along; family F treats 19 like 2.
TEST_F(ComputedConditionsTest, PunchTable) {
  RunItemCases(*this, {
      {"FIN1NA code 17, B5 fed portrait: small paper",
       [](auto& t) { t.Set(fin::tdmOutputOption2TypeFIN1NA, 1); t.Set(items::tdmPunchType, 17);
                     t.Paper(kB5); t.Tray1(kB5, 0); },
       {{829, 0}}},
      {"FIN1NA code 17, A3 fed portrait",
       [](auto& t) { t.Set(fin::tdmOutputOption2TypeFIN1NA, 1); t.Set(items::tdmPunchType, 17);
                     t.Paper(kA3); t.Tray1(kA3, 0); },
       {{829, 1}}},
      {"FinMF does not offer code 17",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(fin::tdmOutputOption2TypeFIN1NA, 1);
                     t.Set(items::tdmPunchType, 17); t.Paper(kA3); t.Tray1(kA3, 0); },
       {{829, 0}}},
      {"code 1 along the feed",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmPunchType, 1); t.Tray1(kA4, 0); },
       {{829, 1}}},
      {"code 1 on a landscape sheet fed portrait",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmPunchType, 1);
                     t.Set(items::dmOrientation, 2); t.Tray1(kA4, 0); },
       {{829, 0}}},
      {"code 2 across the feed",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmPunchType, 2); t.Tray1(kA4, 1); },
       {{829, 1}}},
      {"the no-punch unit refuses every code",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(fin::tdmOutputOption2TypeFIN1NoPunch, 1);
                     t.Set(items::tdmPunchType, 1); t.Tray1(kA4, 0); },
       {{829, 0}}},
      {"paper not in the selected tray",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmPunchType, 1); t.Tray1(kA3, 0); },
       {{829, 0}}},
      {"code 19 on A4 landscape fed portrait: F like code 2, A needs a large paper",
       [](auto& t) { t.Set(fin::tdmOutputOption2TypeFIN4NA2, 1); t.Set(items::tdmPunchType, 19);
                     t.Set(items::dmOrientation, 2); t.Tray1(kA4, 0); },
       {{756, 0}, {902, 1}}},
      {"family D: second variant offers only 17..19",
       [](auto& t) { t.Set(fin::tdmOutputOption2TypeFIN2EU, 1); t.Set(items::tdmPunchType, 1); t.Tray1(kA4, 0); },
       {{837, 0}}},
  });
}

// Staple test with B5 and A3: the saddle code excludes B5 and, for families
// B and D, needs the booklet unit.
TEST_F(ComputedConditionsTest, StapleTable) {
  RunItemCases(*this, {
      {"C saddle A3", [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmStapleType, 'D');
                                    t.Paper(kA3); t.Tray1(kA3, 0); },
       {{830, 1}}},
      {"C saddle B5", [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmStapleType, 'D');
                                    t.Paper(kB5); t.Tray1(kB5, 0); },
       {{830, 0}}},
      {"B saddle A3 without booklet unit",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFin100, 1); t.Set(items::tdmStapleType, 'D');
                     t.Paper(kA3); t.Tray1(kA3, 0); },
       {{822, 0}}},
      {"B saddle A3 with booklet unit",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFin100, 1); t.Set(items::tdmOutputOptionTypeFinBF, 1);
                     t.Set(items::tdmStapleType, 'D'); t.Paper(kA3); t.Tray1(kA3, 0); },
       {{822, 1}}},
      {"saddle needs a portrait feed",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmStapleType, 'D');
                     t.Paper(kA3); t.Tray1(kA3, 1); },
       {{830, 0}}},
      {"double staple on C and E",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmOutputOption2TypeFin3Dom, 1);
                     t.Set(items::tdmStapleType, '1'); t.Tray1(kA4, 0); },
       {{830, 1}, {898, 0}}},
      {"corner '!' on E always, on F never, on C along the feed",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmOutputOption2TypeFin3Dom, 1);
                     t.Set(items::tdmOutputOption2TypeFin4Dom, 1); t.Set(items::tdmStapleType, '!'); t.Tray1(kA4, 1); },
       {{898, 1}, {903, 0}, {830, 0}}},
      {"corner 'A' on F along the feed",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFin4Dom, 1); t.Set(items::tdmStapleType, 'A'); t.Tray1(kA4, 0); },
       {{903, 1}}},
      {"F saddle excludes Legal",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFin4Dom, 1); t.Set(items::tdmStapleType, 'D');
                     t.Paper(5); t.Tray1(5, 0); },
       {{903, 0}}},
      {"A5 fails the plain size test",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmStapleType, '1');
                     t.Paper(kA5); t.Tray1(kA5, 0); },
       {{830, 0}}},
  });
}

TEST_F(ComputedConditionsTest, FinishingFeedOrientation) {
  struct Case {
    const char* name;
    CaseSetup setup;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no finisher", [](auto&) {}, kFeedNoConstraint},
      {"Fin1000, stapling off", [](auto& t) { t.Set(items::tdmOutputOptionTypeFin1000, 1); }, kFeedEither},
      {"Fin1000 '!' portrait",
       [](auto& t) { t.Set(items::tdmOutputOptionTypeFin1000, 1); t.Set(items::tdmFuncSelectStaple, 1);
                     t.Set(items::tdmStapleType, '!'); },
       kFeedPortrait},
      {"Fin1000 '!' landscape",
       [](auto& t) { t.Set(items::tdmOutputOptionTypeFin1000, 1); t.Set(items::tdmFuncSelectStaple, 1);
                     t.Set(items::tdmStapleType, '!'); t.Set(items::dmOrientation, 2); },
       kFeedLandscape},
      {"Fin1000, A5 not in its list", [](auto& t) { t.Set(items::tdmOutputOptionTypeFin1000, 1); t.Paper(kA5); },
       kFeedNoConstraint},
      {"FinBF saddle", [](auto& t) { t.Set(items::tdmOutputOptionTypeFinBF, 1); t.Set(items::tdmFuncSelectStaple, 1);
                                     t.Set(items::tdmStapleType, 'D'); },
       kFeedPortrait},
      {"Fin2000 saddle", [](auto& t) { t.Set(items::tdmOutputOptionTypeFin2000, 1); t.Set(items::tdmFuncSelectStaple, 1);
                                       t.Set(items::tdmStapleType, 'D'); },
       kFeedNoConstraint},
      {"Fin2000 punch code 2 portrait",
       [](auto& t) { t.Set(items::tdmOutputOptionTypeFin2000, 1); t.Set(items::tdmFuncSelectPunch, 1);
                     t.Set(items::tdmPunchType, 2); },
       kFeedLandscape},
      {"Fin2000 no-punch unit goes to stapling",
       [](auto& t) { t.Set(items::tdmOutputOptionTypeFin2000NoPunch, 1); t.Set(items::tdmFuncSelectPunch, 1);
                     t.Set(items::tdmPunchType, 2); },
       kFeedEither},
      {"family C punch code 1",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Set(items::tdmFuncSelectPunch, 1);
                     t.Set(items::tdmPunchType, 1); },
       kFeedPortrait},
      {"family D code 49 goes on to stapling",
       [](auto& t) { t.Set(fin::tdmOutputOption2TypeFIN2NA, 1); t.Set(items::tdmFuncSelectPunch, 1);
                     t.Set(items::tdmPunchType, 49); },
       kFeedEither},
      {"family B punch code 66",
       [](auto& t) { t.Set(items::tdmOutputOption2TypeFin100, 1); t.Set(items::tdmFuncSelectPunch, 1);
                     t.Set(items::tdmPunchType, 66); },
       kFeedPortrait},
      {"first listed finisher decides",
       [](auto& t) { t.Set(items::tdmOutputOptionTypeFin1000, 1); t.Set(items::tdmOutputOption2TypeFinMF, 1);
                     t.Set(items::tdmFuncSelectPunch, 1); t.Set(items::tdmPunchType, 2); },
       kFeedEither},
  };
  for (const Case& c : cases) {
    Reset();
    c.setup(*this);
    const int feed = GetFinishingFeedOrientation(ctx_);
    EXPECT_EQ(feed, c.expected) << c.name;
    EXPECT_EQ(Item(850), feed == kFeedPortrait ? 1 : 0) << c.name;
    EXPECT_EQ(Item(851), feed == kFeedLandscape ? 1 : 0) << c.name;
  }
}

// The tray, special-tray, custom-media and orientation items.
TEST_F(ComputedConditionsTest, OtherComputedItems) {
  RunItemCases(*this, {
      {"landscape sheet", [](auto& t) { t.Set(items::dmOrientation, 2); }, {{842, 1}}},
      {"portrait turned by N-up", [](auto& t) { t.Set(items::tdmFuncSelectNup, 1); t.Set(items::tdmNUPType, 2); },
       {{842, 1}}},
      {"trays holding the paper",
       [](auto& t) {
         t.Set(items::tdmTray2Paper, kA4);
         t.Set(items::tdmTray4Paper, kA4);
         t.Set(items::tdmTray26PaperLCT1, kA4);
         t.Set(items::tdmTray7Paper, kLetter);
       },
       {{843, 1}, {844, 0}, {845, 1}, {846, 0}, {847, 1}, {852, 1}, {848, 1}, {853, 1}, {855, 0}, {856, 0}, {849, 0}}},
      {"manual source is the multi-purpose tray",
       [](auto& t) { t.Set(items::tdmSourceOptionTypeMulti, 1); t.Set(items::tdmTray29PaperMulti, kA4); },
       {{849, 1}}},
      {"cover tray holds what the document tray holds",
       [](auto& t) {
         t.Tray1(kA4, 0);
         t.Set(items::tdmCoverInputTray, kSourceTray3);
         t.Set(items::tdmTray3Paper, kA4);
         t.Set(items::tdmTrayOrient2, 0);
         t.Set(items::tdmMPInputTray, kSourceTray3);
         t.Set(items::tdmBackCoverInputTray, 99);
       },
       {{859, 1}, {860, 1}, {861, 0}}},
      {"cover tray holds it crosswise",
       [](auto& t) {
         t.Tray1(kA4, 0);
         t.Set(items::tdmCoverInputTray, kSourceTray3);
         t.Set(items::tdmTray3Paper, kA4);
         t.Set(items::tdmTrayOrient2, 1);
       },
       {{859, 0}}},
      {"paper classes are empty on this machine", [](auto& t) { t.Tray1(kA4, 0); },
       {{865, 0}, {866, 0}, {867, 0}, {868, 0}, {869, 0}}},
      {"custom media quota checks",
       [](auto& t) {
         t.Set(items::wdmCustomMedia1Quot, 258);
         t.Set(static_cast<ItemNumber>(items::wdmCustomMedia1Quot + 15), 276);
         t.Set(static_cast<ItemNumber>(items::wdmCustomMedia1Quot + 7), 259);
       },
       {{874, 1}, {889, 1}, {881, 0}}},
      {"media on custom media 3 based on 276",
       [](auto& t) {
         t.Set(items::tdmMediaType, 1027);
         t.Set(static_cast<ItemNumber>(items::wdmCustomMedia1Quot + 2), 276);
       },
       {{906, 1}, {907, 0}, {908, 0}, {909, 1}, {910, 0}}},
      {"cover media on custom media 1 based on 2",
       [](auto& t) { t.Set(items::tdmCoverMediaType, 1025); t.Set(items::wdmCustomMedia1Quot, 2); },
       {{906, 0}, {908, 1}}},
      {"items of finishers this model lacks", [](auto& t) { t.Set(items::tdmOutputOption2TypeFinMF, 1); t.Tray1(kA4, 0); },
       {{762, 0}, {765, 0}, {794, 0}, {797, 0}, {746, 0}, {937, 0}}},
  });
}

TEST_F(ComputedConditionsTest, ModuleComputedItems) {
  Set(items::dmCopies, 2);
  Set(items::tdmSeparationSheetCycle, 3);
  EXPECT_EQ(GetModuleComputedItem(ctx_, 1491), 1);
  Set(items::dmCopies, 3);
  EXPECT_EQ(GetModuleComputedItem(ctx_, 1491), 0);
  Set(items::dmCopies, -1);  // signed 16-bit comparison
  EXPECT_EQ(GetModuleComputedItem(ctx_, 1491), 1);
  EXPECT_EQ(GetModuleComputedItem(ctx_, 1492), 0);
  EXPECT_EQ(GetModuleComputedItem(ctx_, 1400), 0);
}

// ---------------------------------------------------------------- resolution limit

class ResolutionLimitTest : public ComputedConditionsTest {
 public:
  // A document of width x length (0.1 mm) given by the public size fields,
  // printed on the document paper itself.
  void Document(int16_t width, int16_t length, int16_t quality) {
    DEVMODEW* devmode = AsDevmode(ctx_->devmode);
    devmode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    devmode->dmPaperWidth = width;
    devmode->dmPaperLength = length;
    devmode->dmPrintQuality = quality;
    Set(items::tdmOutPaperSize, kSameAsDocument);
  }
  void LockResolution(int32_t code) {
    Set(items::tdmLock000InfoBitResolution, 1);
    Set(items::tdmLockDstResolutionBoth, code);
  }
};

TEST_F(ResolutionLimitTest, ForcedResolutionBySize) {
  struct Case {
    const char* name;
    int16_t width, length, quality;
    CaseSetup setup;
    int32_t forced;
  };
  const std::vector<Case> cases = {
      {"1200 dpi, 700 mm", 2970, 7000, 1200, [](auto&) {}, 600},
      {"600 dpi, 700 mm", 2970, 7000, 600, [](auto&) {}, 0},
      {"1200 dpi, A3", 2970, 4200, 1200, [](auto&) {}, 0},
      {"1200 dpi, 675 mm fits the wide limit", 2970, 6750, 1200, [](auto&) {}, 0},
      {"load share 3: 675 mm exceeds the narrow limit", 2970, 6750, 1200,
       [](auto& t) { t.Set(items::tdmLoadShare, 0x103); }, 600},
      {"load share 3: A4 zoomed to 300%", 2100, 2970, 1200,
       [](auto& t) { t.Set(items::tdmLoadShare, 3); t.Set(items::tdmFuncSelectScale, 1);
                     t.Set(items::tdmScaleType, 0); t.Set(items::tdmScaleH, 300); t.Set(items::tdmScaleV, 300); },
       600},
      {"load share 3: zoom type 1 scales the length by the horizontal zoom", 2100, 2970, 1200,
       [](auto& t) { t.Set(items::tdmLoadShare, 3); t.Set(items::tdmFuncSelectScale, 1);
                     t.Set(items::tdmScaleType, 1); t.Set(items::tdmScaleH, 220); t.Set(items::tdmScaleV, 100); },
       600},
      {"load share 3: zoom type 2 is not applied", 2100, 2970, 1200,
       [](auto& t) { t.Set(items::tdmLoadShare, 3); t.Set(items::tdmFuncSelectScale, 1);
                     t.Set(items::tdmScaleType, 2); t.Set(items::tdmScaleH, 300); t.Set(items::tdmScaleV, 300); },
       0},
  };
  for (const Case& c : cases) {
    Reset();
    c.setup(*this);
    Document(c.width, c.length, c.quality);
    EXPECT_EQ(GetForcedResolution(ctx_, 0), c.forced) << c.name;
  }
}

TEST_F(ResolutionLimitTest, LockedResolution) {
  LockResolution(kResolutionCode1200);
  Document(2970, 7000, 1200);
  EXPECT_EQ(GetForcedResolution(ctx_, 0), 600);
  Document(2970, 7000, 600);
  EXPECT_EQ(GetForcedResolution(ctx_, 0), 0);
  Document(2970, 4200, 600);
  EXPECT_EQ(GetForcedResolution(ctx_, 0), 0) << "the locked 1200 dpi fits A3";
  // At 300 dpi the sheet fits, but the lock's 1200 dpi does not: the query
  // forces 600; the check, whose start is already below 600, forces nothing.
  Document(2970, 7000, 300);
  EXPECT_EQ(GetForcedResolution(ctx_, 0), 600);
  EXPECT_EQ(CheckResolutionLimit(ctx_, 0), 0);
}

// Item 858 and the forced resolution only compute: repeated questions give
// the same answers and leave every byte, change mark and event as found.
TEST_F(ResolutionLimitTest, QueriesLeaveTheSettingsUnchanged) {
  // The same 700 mm sheet for both starting points: the public size fields
  // for dmPrintQuality, the document-paper dots (kept, as this context has
  // no paper records) for tdmDstResolutionW.
  Document(2970, 7000, 1200);
  Set(items::tdmDstResolutionW, 1200);
  Set(items::tdmSrcPaperLengthDot, 33071);
  Set(items::tdmSrcPaperWidthDot, 14031);
  std::vector<uint8_t> before(ctx_->devmode, ctx_->devmode + kPrivateDevmodeSize);
  std::vector<uint64_t> states;
  for (int i = 0; i < ctx_->items->count; ++i) states.push_back(ctx_->items->rows[i].state);
  const int32_t pending = ctx_->state->pending_events;

  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Item(858), 0) << round;
    EXPECT_EQ(GetForcedResolution(ctx_, 0), 600) << round;
    EXPECT_EQ(CheckResolutionLimit(ctx_, 1), 600) << round;
  }
  EXPECT_EQ(std::memcmp(before.data(), ctx_->devmode, kPrivateDevmodeSize), 0);
  for (int i = 0; i < ctx_->items->count; ++i) ASSERT_EQ(ctx_->items->rows[i].state, states[i]) << i;
  EXPECT_EQ(ctx_->state->pending_events, pending);

  Set(items::tdmSrcPaperLengthDot, 19843);  // A3
  EXPECT_EQ(Item(858), 1);
}

TEST_F(ResolutionLimitTest, OutOfMemoryForcesNothingAndChangesNothing) {
  Document(2970, 7000, 1200);
  std::vector<uint8_t> before(ctx_->devmode, ctx_->devmode + kPrivateDevmodeSize);
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(GetForcedResolution(ctx_, 0), 0);
  standin::InjectAllocationFailure(-1);
  EXPECT_EQ(std::memcmp(before.data(), ctx_->devmode, kPrivateDevmodeSize), 0);
}

}  // namespace

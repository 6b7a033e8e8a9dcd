// The DEVMODE services of the driver settings API on a handle's context:
// which flags are served and which refused with which last error, the
// structural check of a caller's DEVMODE before the merge, the custom paper
// size kept through the merge, and the quality-data snapshot's round trip.
#include "code64/exclude/support/api_devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/setting_sections.h"
#include "code64/exclude/frame/api_state.h"
#include "dll_kind.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

constexpr int32_t kUntouchedError = 77;

// A context of the model printer with a session block and its snapshot,
// as an open handle has them, at API version 21 (last errors are kept).
class ApiDevmodeTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    kind_.emplace(DriverDllKind::kConstraint);
    saved_version_ = GetActiveApiVersion();
    SetActiveApiVersion(21);
    SetUpModelPrinter(u"Api Devmode Printer");
    session_.quality_snapshot =
        static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, GetDevmodeBufferSize()));
    ASSERT_NE(session_.quality_snapshot, nullptr);
    context_->state->api_session = &session_;
  }
  void TearDown() override {
    if (context_ != nullptr && context_->state != nullptr) {
      FreeApiQualityData(context_);
      context_->state->api_session = nullptr;
    }
    ModelPrinterTest::TearDown();
    SetActiveApiVersion(saved_version_);
    kind_.reset();
  }

  int32_t Value(ItemNumber item) { return static_cast<int32_t>(GetItemValue(context_, item)); }
  const DEVMODEW* Public() const { return reinterpret_cast<const DEVMODEW*>(context_->devmode); }
  std::vector<uint8_t> Section() const { return {context_->devmode, context_->devmode + GetDevmodeSize()}; }

  // A quality-set member held in an integer or bit field (not one of the
  // macro items).
  ItemDescriptor* QualityMember() {
    for (int16_t i = 0; i < context_->items->count; ++i) {
      ItemDescriptor* row = &context_->items->rows[i];
      const uint32_t type = TypeCodeOf(row->size_type);
      const bool number = (type >= kTypeSigned8 && type <= kTypeUnsigned32) || IsBitType(type);
      if ((row->state & kStateQualityMask) != 0 && SectionOf(row->size_type) != 0 && number &&
          row->item != items::tdmPrintMacro &&
          row->item != items::tdmBalanceMacro && row->item != items::tdmUseUserMacro) {
        return row;
      }
    }
    return nullptr;
  }

  ApiSessionBlock session_{};

 private:
  std::optional<ScopedDllKind> kind_;
  int32_t saved_version_ = 3;
};

// With the administrator's default lock on, flag 1 brings the locked
// defaults in line (the default section is written to the printer data as
// well) and serves the working settings as they are.
TEST_F(ApiDevmodeTest, LockedDefaultsAreSyncedAndTheWorkingSettingsServed) {
  SetItemValue(context_, items::tdmLock000InfoBitDefault, 1);
  SetItemValue(context_, items::tdmMachineID, 123);
  SetItemValue(context_, items::dmCopies, 7);
  ASSERT_EQ(SaveDefaultSection(context_), 1);
  SetItemValue(context_, items::dmCopies, 2);
  DWORD type = 0;
  DWORD needed = 0;
  const auto stored_size = [&] {
    needed = 0;
    GetPrinterDataW(context_->printer, const_cast<LPWSTR>(u"LockDefaultData"), &type, nullptr, 0, &needed);
    return needed;
  };
  ASSERT_EQ(stored_size(), 0u);

  std::vector<uint8_t> out(GetDevmodeSize());
  EXPECT_EQ(GetApiDevmodeEx(context_, 1, out.data(), nullptr), static_cast<int32_t>(GetDevmodeSize()));
  EXPECT_EQ(Value(items::dmCopies), 2);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmCopies, 2);
  EXPECT_GT(stored_size(), 0u);
}

// Flags 1, 2 or 4 are served (the first of them), exactly 8 merges a
// source, anything else is refused with error 1; a served DEVMODE is 1236
// bytes, copied out when a buffer is given.
TEST_F(ApiDevmodeTest, FlagsServeOneSourceOrFailWithTheirError) {
  std::vector<uint8_t> source(context_->devmode, context_->devmode + GetDevmodeSize());
  const struct {
    uint32_t flags;
    bool with_source;
    int32_t answer;
    int32_t error;
    int32_t copies;  // dmCopies afterwards (5 was set before)
  } cases[] = {
      {0x3, false, 1236, 0, 1},                  // flag 1 only: the driver's defaults
      {0x1 | 0x10, false, 1236, 0, 1},
      {0x4, false, 1236, kUntouchedError, 5},   // current settings, no error written
      {0x6, false, 1236, 0, 1},                  // flag 2: the stored settings
      {0x10, false, -1, 1, 5},
      {0x0, false, -1, 1, 5},
      {0x8 | 0x10, true, -1, 1, 5},              // only exactly 8 merges
      {0x8, false, -1, 5, 5},
      {0x8, true, 1236, kUntouchedError, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    SetItemValue(context_, items::dmCopies, 5);
    reinterpret_cast<DEVMODEW*>(source.data())->dmCopies = 5;
    session_.last_error = kUntouchedError;
    std::vector<uint8_t> out(GetDevmodeSize() + 16, 0xEE);
    EXPECT_EQ(GetApiDevmodeEx(context_, c.flags, out.data(), c.with_source ? source.data() : nullptr), c.answer);
    EXPECT_EQ(session_.last_error, c.error);
    EXPECT_EQ(Value(items::dmCopies), c.copies);
    if (c.answer > 0) {
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.answer), Section());
      EXPECT_EQ(out[GetDevmodeSize()], 0xEE);  // nothing beyond the section
      EXPECT_EQ(GetApiDevmodeEx(context_, c.flags, nullptr, c.with_source ? source.data() : nullptr), c.answer);
    }
  }
}

// The plain DEVMODE export knows no source: flag 8 alone is no flag it
// serves (error 1), while the extended export answers a missing source
// with error 5.
TEST_F(ApiDevmodeTest, PlainExportRefusesTheMergeFlagAsUnknown) {
  const struct {
    bool extended;
    int32_t error;
  } cases[] = {{false, 1}, {true, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extended ? "extended" : "plain");
    session_.last_error = kUntouchedError;
    const int32_t answer = c.extended ? GetApiDevmodeEx(context_, kApiDevmodeMergeSource, nullptr, nullptr)
                                     : GetApiDevmode(context_, kApiDevmodeMergeSource, nullptr);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(session_.last_error, c.error);
  }
}

// A source whose header fails the merge's structural check is never read
// past its header: error 5 and the settings as they were.
TEST_F(ApiDevmodeTest, AnUnsoundSourceIsRefusedWithErrorFive) {
  struct Mutation {
    const char* name;
    void (*apply)(DEVMODEW*);
  };
  const Mutation mutations[] = {
      {"dmSize 0", [](DEVMODEW* d) { d->dmSize = 0; }},
      {"dmSize too large", [](DEVMODEW* d) { d->dmSize = 0x4000; }},
  };
  SetItemValue(context_, items::dmCopies, 4);
  const std::vector<uint8_t> before = Section();
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.name);
    std::vector<uint8_t> source(context_->devmode, context_->devmode + GetDevmodeSize());
    reinterpret_cast<DEVMODEW*>(source.data())->dmCopies = 9;
    m.apply(reinterpret_cast<DEVMODEW*>(source.data()));
    session_.last_error = kUntouchedError;
    EXPECT_EQ(GetApiDevmodeEx(context_, kApiDevmodeMergeSource, nullptr, source.data()), -1);
    EXPECT_EQ(session_.last_error, kApiErrorBadSource);
    EXPECT_EQ(Section(), before);
  }
}

// A source whose private part is of another size (another driver's, another
// release's) still hands over its public fields; only its private part is
// not taken.
TEST_F(ApiDevmodeTest, ASourceWithAnotherPrivateSizeKeepsItsPublicFields) {
  SetItemValue(context_, items::dmCopies, 4);
  for (const uint16_t extra : {uint16_t{0}, uint16_t{1017}, uint16_t{0xF000}}) {
    SCOPED_TRACE(extra);
    std::vector<uint8_t> source(context_->devmode, context_->devmode + GetDevmodeSize());
    reinterpret_cast<DEVMODEW*>(source.data())->dmCopies = 9;
    reinterpret_cast<DEVMODEW*>(source.data())->dmDriverExtra = extra;
    EXPECT_EQ(GetApiDevmodeEx(context_, kApiDevmodeMergeSource, nullptr, source.data()),
              static_cast<int32_t>(GetDevmodeSize()));
    EXPECT_EQ(Value(items::dmCopies), 9);
    SetItemValue(context_, items::dmCopies, 4);
  }
}

// A caller's custom size given by its two dimensions comes out of the
// merge as given, without the paper-size field bit; the context's own
// section merged again keeps its settings.
TEST_F(ApiDevmodeTest, MergeKeepsTheSourcesCustomPaperDimensions) {
  std::vector<uint8_t> source(context_->devmode, context_->devmode + GetDevmodeSize());
  auto* devmode = reinterpret_cast<DEVMODEW*>(source.data());
  devmode->dmCopies = 3;
  devmode->dmFields |= DM_COPIES | DM_PAPERLENGTH | DM_PAPERWIDTH;
  devmode->dmPaperWidth = 1500;
  devmode->dmPaperLength = 2500;
  EXPECT_EQ(MergeDevmodeKeepingPaper(context_, devmode), 1);
  EXPECT_EQ(Value(items::dmCopies), 3);
  EXPECT_EQ(Public()->dmPaperWidth, 1500);
  EXPECT_EQ(Public()->dmPaperLength, 2500);
  EXPECT_EQ(Public()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
  EXPECT_EQ(Public()->dmFields & DM_PAPERSIZE, 0u);

  // Only both dimensions, both nonzero, are kept.
  devmode->dmFields &= ~DM_PAPERWIDTH;
  devmode->dmPaperWidth = 1700;
  EXPECT_EQ(MergeDevmodeKeepingPaper(context_, devmode), 1);
  EXPECT_NE(Public()->dmPaperWidth, 1700);

  SetItemValue(context_, items::dmCopies, 6);
  EXPECT_EQ(MergeDevmodeKeepingPaper(context_, nullptr), 1);
  EXPECT_EQ(Value(items::dmCopies), 6);
}

// Model 130 with duplex needs 600 dpi when the memory cannot hold code 4
// (160 with the CF unit, else 32); the current settings then come out at
// 600 x 600, code 3.
TEST_F(ApiDevmodeTest, FixedResolutionForDuplexOnLimitedMemory) {
  struct Case {
    const char* what;
    int32_t machine, duplex_unit, duplex, memory, cf_unit, code;
    int32_t needed;
  };
  const Case cases[] = {
      {"limited memory", 130, 1, 1, 32, 0, 4, 1},
      {"CF unit memory", 130, 1, 1, 160, 1, 4, 1},
      {"CF unit, other memory", 130, 1, 1, 32, 1, 4, 0},
      {"other code", 130, 1, 1, 32, 0, 2, 0},
      {"duplex off", 130, 1, 0, 32, 0, 4, 0},
      {"no duplex unit", 130, 0, 1, 32, 0, 4, 0},
      {"other model", 131, 1, 1, 32, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetItemValue(context_, items::tdmMachineID, c.machine);
    SetItemValue(context_, items::tdmSourceOptionTypeDuplex, c.duplex_unit);
    SetItemValue(context_, items::tdmFuncSelectDuplex, c.duplex);
    SetItemValue(context_, items::tdmPrinterMemory, c.memory);
    SetItemValue(context_, items::tdmOutOptionSupportCFUnit, c.cf_unit);
    SetItemValue(context_, items::tdmOutputOptionTypeCFUnit, c.cf_unit);
    SetItemValue(context_, items::tdmDstResolutionBoth, c.code);
    EXPECT_EQ(NeedsFixedResolution600(context_), c.needed);
  }
  // A paper that fits is within the limits at any resolution here.
  EXPECT_EQ(IsPaperWithinLimits(context_), 1);
  EXPECT_EQ(NeedsFixedResolution600(nullptr), 0);

  // Serving the current settings applies the fixed resolution.
  const Case& limited = cases[0];
  SetItemValue(context_, items::tdmMachineID, limited.machine);
  SetItemValue(context_, items::tdmSourceOptionTypeDuplex, 1);
  SetItemValue(context_, items::tdmFuncSelectDuplex, 1);
  SetItemValue(context_, items::tdmPrinterMemory, limited.memory);
  SetItemValue(context_, items::tdmOutOptionSupportCFUnit, 0);
  SetItemValue(context_, items::tdmOutputOptionTypeCFUnit, 0);
  SetItemValue(context_, items::tdmDstResolutionBoth, limited.code);
  SetItemValue(context_, items::tdmDstResolutionW, 1200);
  ASSERT_EQ(NeedsFixedResolution600(context_), 1);
  EXPECT_EQ(GetApiDevmodeEx(context_, kApiDevmodeCurrent, nullptr, nullptr), 1236);
  EXPECT_EQ(Value(items::tdmDstResolutionW), 600);
  EXPECT_EQ(Value(items::tdmDstResolutionH), 600);
  EXPECT_EQ(Value(items::tdmDstResolutionBoth), 3);
}

TEST_F(ApiDevmodeTest, ShiftResetsTakeDefaultsAndClearTheMarginItems) {
  const ItemNumber cleared[] = {items::tdmShiftMarginX, items::tdmShiftMarginY, 98, 99, 100, 101, 102,
                                items::tdmFunc2SelectEdgeCorner, items::tdmFuncSelectCrops,
                                items::tdmFuncSelectCropsFirst, items::tdmCreepMarginInside,
                                items::tdmCreepMarginOutside};
  for (ItemNumber item : cleared) SetItemValue(context_, item, 1);
  SetItemValue(context_, items::tdmShiftDir, 1);
  // The margin dialog gives the shift a range (a number in the description,
  // so the shift-range capability offers): the shift the caller chose stays.
  ASSERT_EQ(GetItemUiType(items::tdmShiftMarginY, context_), kUiNumeric);
  ResetShiftDefaults(context_);
  EXPECT_EQ(Value(items::tdmShiftDir), 1);
  EXPECT_EQ(Value(items::tdmShiftMarginX), 1);
  EXPECT_EQ(Value(items::tdmShiftMarginY), 1);
  ResetShiftItems(context_);
  for (ItemNumber item : cleared) EXPECT_EQ(Value(item), 0) << item;
}

// Flag 1 without flag 4 drops the user quality set; the UI-mode items are
// cleared for the steps, and the export puts tdmUIModeChange back.
TEST_F(ApiDevmodeTest, QuickFlagsClearTheUserQualitySetOnlyForTheDefaults) {
  const struct {
    uint32_t flags;
    int32_t use_user_macro;
  } cases[] = {{0x1, 0}, {0x1 | 0x4, 1}, {0x4, 1}, {0x8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    SetItemValue(context_, items::tdmUseUserMacro, 1);
    SetItemValue(context_, items::tdmUserPrintMacro, 33);
    SetItemValue(context_, items::tdmUIModeChange, 1);
    SetItemValue(context_, items::tdmPresentUIMode, 1);
    ApplyQuickDevmodeFlags(context_, c.flags);
    EXPECT_EQ(Value(items::tdmUseUserMacro), c.use_user_macro);
    EXPECT_EQ(Value(items::tdmUserPrintMacro), c.use_user_macro == 1 ? 33 : 0);
    EXPECT_EQ(Value(items::tdmUIModeChange), 0);
    EXPECT_EQ(Value(items::tdmPresentUIMode), 0);
  }
  SetItemValue(context_, items::tdmUIModeChange, 1);
  EXPECT_EQ(GetApiDevmodeEx(context_, kApiDevmodeCurrent, nullptr, nullptr), 1236);
  EXPECT_EQ(Value(items::tdmUIModeChange), 1);
}

TEST_F(ApiDevmodeTest, CollateFollowsTheSortSwitchAfterAMerge) {
  for (int32_t sort : {1, 0}) {
    SetItemValue(context_, items::tdmFuncSelectSort, sort);
    ReapplyDuplexStapleState(context_, nullptr);
    EXPECT_EQ(Value(items::dmCollate), sort) << sort;
  }
}

TEST_F(ApiDevmodeTest, PrinterNotOpenIsErrorHundred) {
  HANDLE printer = context_->printer;
  context_->printer = nullptr;
  EXPECT_EQ(GetApiDevmodeEx(context_, kApiDevmodeCurrent, nullptr, nullptr), -1);
  EXPECT_EQ(session_.last_error, kApiErrorPrinter);
  context_->printer = printer;
  EXPECT_EQ(GetApiDevmodeEx(nullptr, kApiDevmodeCurrent, nullptr, nullptr), -1);
}

// Restore brings back the quality-set members and the macro items as the
// last save held them, any number of times, and nothing else.
TEST_F(ApiDevmodeTest, QualityDataRoundTripRestoresOnlyQualityItems) {
  ItemDescriptor* member = QualityMember();
  ASSERT_NE(member, nullptr);
  const auto item = static_cast<ItemNumber>(member->item);
  const ItemValue saved_value = GetItemValue(context_, item);
  const ItemValue other_value = saved_value ^ 1;
  SetItemValue(context_, items::tdmPrintMacro, 1);
  SetItemValue(context_, items::dmCopies, 2);
  ASSERT_EQ(SaveApiQualityData(context_), 1);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SetItemValue(context_, item, other_value);
    SetItemValue(context_, items::tdmPrintMacro, 4);
    SetItemValue(context_, items::dmCopies, 7);
    EXPECT_EQ(RestoreApiQualityData(context_), 1);
    EXPECT_EQ(GetItemValue(context_, item), saved_value);
    EXPECT_EQ(Value(items::tdmPrintMacro), 1);
    EXPECT_EQ(Value(items::dmCopies), 7);  // not a quality item
  }
  // A later save replaces what a restore brings back.
  SetItemValue(context_, item, other_value);
  ASSERT_EQ(SaveApiQualityData(context_), 1);
  SetItemValue(context_, item, saved_value);
  EXPECT_EQ(RestoreApiQualityData(context_), 1);
  EXPECT_EQ(GetItemValue(context_, item), other_value);
}

TEST_F(ApiDevmodeTest, QualityDataNeedsASessionAndItsSnapshot) {
  FreeApiQualityData(context_);
  EXPECT_EQ(session_.quality_snapshot, nullptr);
  EXPECT_EQ(SaveApiQualityData(context_), 0);
  EXPECT_EQ(RestoreApiQualityData(context_), 0);
  context_->state->api_session = nullptr;
  EXPECT_EQ(SaveApiQualityData(context_), 0);
  EXPECT_EQ(RestoreApiQualityData(context_), 0);
  EXPECT_EQ(SaveApiQualityData(nullptr), 0);
}


// Above 600 dpi the source paper counts at the size the layout prints it:
// zoomed while scaling is on, a uniform zoom by its one percentage both
// ways, fit to paper not at all. A4 at 1200 dpi is 9921 x 14031 dots; the
// limit is 30708. (The poster N-up layouts that multiply the sheet are
// codes above 0x8000, which this model's one-byte N-up field cannot hold.)
TEST_F(ApiDevmodeTest, PaperLimitsScaleTheSourceByTheLayout) {
  struct Case {
    const char* what;
    int32_t resolution;
    int32_t scale, scale_type, horizontal, vertical;
    int32_t within;
  };
  const Case cases[] = {
      {"plain", 1200, 0, 0, 100, 100, 1},
      {"zoom 200 both ways", 1200, 1, 3, 200, 200, 1},
      {"zoom 300 lengthwise", 1200, 1, 3, 100, 300, 0},
      {"zoom 400 across", 1200, 1, 3, 400, 100, 0},
      {"uniform zoom takes the horizontal only", 1200, 1, 1, 100, 300, 1},
      {"uniform zoom 300", 1200, 1, 1, 300, 100, 0},
      {"fit to paper is no zoom", 1200, 1, 2, 300, 300, 1},
      {"scaling off", 1200, 0, 3, 300, 300, 1},
      {"zoom 300 lengthwise at 600 dpi", 600, 1, 3, 100, 300, 1},
      {"zoom 300 lengthwise at 300 dpi", 300, 1, 3, 100, 300, 1},
  };
  constexpr int32_t kA4 = 9;
  DEVMODEW* devmode = reinterpret_cast<DEVMODEW*>(context_->devmode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetItemValue(context_, items::tdmDstResolutionW, c.resolution);
    SetItemValue(context_, items::tdmDstResolutionH, c.resolution);
    devmode->dmPaperSize = kA4;
    devmode->dmFields = (devmode->dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    SetItemValue(context_, items::tdmOutPaperSize, kA4);
    const std::pair<ItemNumber, int32_t> layout[] = {{items::tdmFuncSelectScale, c.scale},
                                                     {items::tdmScaleType, c.scale_type},
                                                     {items::tdmScaleH, c.horizontal},
                                                     {items::tdmScaleV, c.vertical},
                                                     {items::tdmFuncSelectNup, 0}};
    for (const auto& [item, value] : layout) {
      SetItemValue(context_, item, static_cast<ItemValue>(value));
      ASSERT_EQ(Value(item), value) << item;
    }
    EXPECT_EQ(IsPaperWithinLimits(context_), c.within);
  }
}

}  // namespace
}  // namespace tqdx::test

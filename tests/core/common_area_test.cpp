// The common settings area: the member codes an outside program writes and
// the items they set (zoom, staple, N-up and the other tables), the kinds
// that reset or query, the capability block the driver writes back, and
// that a member block is applied once and then spent.
#include "code64/common/store/common_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/model/description_cache.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Expect = std::vector<std::pair<ItemNumber, int32_t>>;
namespace member = common_member;

// Refused values as the items read them back.
constexpr int32_t kRefusedByte = 0xFF;
constexpr int32_t kRefusedWord = 0xFFFF;
constexpr int32_t kRefusedShort = -1;
// dmDuplex values.
constexpr int16_t kSimplex = 1;
constexpr int16_t kVertical = 2;

// The installed-option row of the finisher the tests install.
const InstalledOptionRow* FinisherRow() {
  const InstalledOptionRow* row = GetInstalledOptionCodeTable();
  while (row->option_item != -1 && row->option_item != items::tdmOutputOptionTypeFin1000) ++row;
  return row;
}

class CommonAreaTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    FreeDescriptionCache();
    printer_ = tqdx::test::InstallTestPrinter(u"Common Printer");
    ASSERT_NE(printer_, nullptr);
    ctx_ = tqdx::test::OpenModelContext(printer_);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->description, nullptr);
    SetMergeFlags(ctx_, 0);
  }
  void TearDown() override {
    if (ctx_ != nullptr) DestroyDriverContext(ctx_, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    FreeDescriptionCache();
    MachineRootTest::TearDown();
  }

  // Options installed: the finisher (its first option row and the item the
  // rules test) and the duplex unit, so that no rule turns a code off.
  void InstallOptions(bool installed) {
    for (const InstalledOptionRow* row = GetInstalledOptionCodeTable(); row->option_item != -1; ++row) {
      SetItemValue(ctx_, static_cast<ItemNumber>(row->option_item), 0);
    }
    SetItemValue(ctx_, items::tdmOutputOptionTypeFin1000, installed ? 1 : 0);
    SetItemValue(ctx_, items::tdmOutOptionSupportSimple, installed ? 1 : 0);
    SetItemValue(ctx_, items::tdmSourceOptionTypeDuplex, installed ? 1 : 0);
    SetItemValue(ctx_, items::tdmInOptionSupportDuplex, installed ? 1 : 0);
    SetItemValue(ctx_, items::tdmOutputOptionTypeHDD, installed ? 1 : 0);
  }

  Bytes Own() const { return Bytes(ctx_->devmode, ctx_->devmode + kOutwardDevmodeSize); }
  // The context's DEVMODE with a member block: valid, of the kind, with
  // the given code bytes.
  Bytes WithBlock(uint8_t kind, const std::vector<std::pair<uint32_t, uint8_t>>& codes) const {
    Bytes devmode = Own();
    uint8_t* block = devmode.data() + devmode_at::kQcomMember;
    std::memset(block, 0, kCommonBlockBytes);
    block[member::kKind] = kind;
    block[member::kValid] = 1;
    for (const auto& [at, code] : codes) block[at] = code;
    return devmode;
  }
  Bytes WithZoom(uint16_t zoom) const {
    Bytes devmode = WithBlock(0, {});
    le::Write16(devmode.data() + devmode_at::kQcomMember + member::kZoom, zoom);
    return devmode;
  }
  int32_t Apply(Bytes& devmode) { return ApplyCommonArea(ctx_, AsDevmode(devmode.data())); }
  // An item's value in a DEVMODE of the layout, read through the context.
  int32_t ValueIn(const Bytes& devmode, ItemNumber item) {
    const Bytes saved = Own();
    std::memcpy(ctx_->devmode, devmode.data(), kOutwardDevmodeSize);
    const auto value = static_cast<int32_t>(GetItemValue(ctx_, item));
    std::memcpy(ctx_->devmode, saved.data(), kOutwardDevmodeSize);
    return value;
  }
  void ExpectItems(const Bytes& devmode, const Expect& expected) {
    for (const auto& [item, value] : expected) EXPECT_EQ(ValueIn(devmode, item), value) << "item " << item;
  }
  static bool BlockIsZero(const Bytes& devmode, uint32_t at) {
    return std::all_of(devmode.begin() + at, devmode.begin() + at + kCommonBlockBytes,
                       [](uint8_t b) { return b == 0; });
  }

  HANDLE printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
};

// ---------------------------------------------------------------- member codes

TEST_F(CommonAreaTest, ZoomWordsGiveTheirPercentages) {
  InstallOptions(true);
  const std::pair<uint16_t, int32_t> cases[] = {
      {16385, 67},   {0x4002, 70},  {0x4003, 75}, {0x4004, 80},     {0x4005, 88},
      {0x4006, 100}, {0x4007, 115}, {150, 150},   {0x4008, 0x4008}, {1, 1},
  };
  for (const auto& [zoom, percent] : cases) {
    SCOPED_TRACE(zoom);
    SetItemValue(ctx_, items::tdmFuncSelectScale, 0);
    SetItemValue(ctx_, items::tdmScaleType, 0);
    Bytes devmode = WithZoom(zoom);
    EXPECT_EQ(Apply(devmode), 1);
    // Scaling switched on, proportional, so the vertical zoom follows.
    ExpectItems(devmode, {{items::tdmFuncSelectScale, 1},
                          {items::tdmScaleType, 1},
                          {items::tdmScaleH, percent},
                          {items::tdmScaleV, percent}});
  }
}

TEST_F(CommonAreaTest, StapleCodesGiveTheirStapleTypes) {
  InstallOptions(true);
  struct Case {
    uint8_t code;
    int32_t function, type;
  };
  const Case cases[] = {
      {2, 1, 34},
      {3, 1, 33},
      {4, 1, 50},
      {5, 1, 49},
      {6, 1, 50},
      {7, 1, 49},
      {8, 1, 65},
      {9, 1, 67},
      {10, 1, 66},
      {11, 1, 50},
      {12, 1, 49},
      {13, 1, kRefusedByte},
      {255, 1, kRefusedByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    Bytes devmode = WithBlock(0, {{member::kStaple, c.code}});
    EXPECT_EQ(Apply(devmode), 1);
    ExpectItems(devmode, {{items::tdmFuncSelectStaple, c.function}, {items::tdmStapleType, c.type}});
  }
  // Code 1 switches stapling off and leaves the type.
  SetItemValue(ctx_, items::tdmFuncSelectStaple, 1);
  SetItemValue(ctx_, items::tdmStapleType, 3);
  Bytes off = WithBlock(0, {{member::kStaple, 1}});
  Apply(off);
  ExpectItems(off, {{items::tdmFuncSelectStaple, 0}, {items::tdmStapleType, 3}});

  // The item's conditional assignments run after the codes: without a
  // finisher the description's rule takes the staple back off.
  InstallOptions(false);
  Bytes refused = WithBlock(0, {{member::kStaple, 2}});
  Apply(refused);
  EXPECT_EQ(ValueIn(refused, items::tdmStapleType), 0);
}

TEST_F(CommonAreaTest, NupCodesGiveTheirKindAndTypeByOrientation) {
  InstallOptions(true);
  struct Case {
    uint8_t code;
    int32_t orientation;
    int32_t function, kind, type;
  };
  const Case cases[] = {
      {2, 1, 1, 1, 1},  {2, 2, 1, 1, 3},  {3, 1, 1, 1, 2},
      {3, 2, 1, 1, 2},  {4, 1, 1, 2, 33}, {5, 1, 1, 2, 34},
      // An unknown code stores -1 in both: the kind's byte and the
      // layout's 16-bit field (it holds the poster layouts 32769..32772).
      {6, 2, 1, 2, 37}, {7, 1, 1, 2, 38}, {8, 1, 1, kRefusedByte, 0xFFFF},
      {1, 1, 0, 5, 6},  // off: kind and type stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(c.code) << " orientation " << c.orientation);
    SetItemValue(ctx_, items::dmOrientation, static_cast<uint32_t>(c.orientation));
    SetItemValue(ctx_, items::tdmFuncSelectNup, 1);
    SetItemValue(ctx_, items::tdmNUPPOSTKind, 5);
    SetItemValue(ctx_, items::tdmNUPType, 6);
    Bytes devmode = WithBlock(0, {{member::kNup, c.code}});
    EXPECT_EQ(Apply(devmode), 1);
    ExpectItems(devmode,
                {{items::tdmFuncSelectNup, c.function}, {items::tdmNUPPOSTKind, c.kind}, {items::tdmNUPType, c.type}});
  }
}

TEST_F(CommonAreaTest, OtherCodesSetTheirItems) {
  InstallOptions(true);
  struct Case {
    uint32_t at;
    uint8_t code;
    Expect expected;
  };
  const Case cases[] = {
      {member::kDuplex, 1, {{items::tdmFuncSelectDuplex, 0}}},
      {member::kDuplex, 2, {{items::tdmFuncSelectDuplex, 1}, {items::tdmDuplexType, 1}}},
      {member::kDuplex, 4, {{items::tdmFuncSelectDuplex, 1}, {items::tdmDuplexType, 3}}},
      {member::kDuplex, 5, {{items::tdmFuncSelectDuplex, 1}, {items::tdmDuplexType, kRefusedByte}}},
      // dmCollate follows the sort function.
      {member::kSort, 1, {{items::tdmFuncSelectSort, 0}, {items::dmCollate, 0}}},
      {member::kSort, 2, {{items::tdmFuncSelectSort, 1}, {items::tdmSortType, 1}, {items::dmCollate, 1}}},
      {member::kSort, 3, {{items::tdmSortType, 4}}},
      {member::kSort, 4, {{items::tdmSortType, 6}}},
      {member::kSort, 5, {{items::tdmFuncSelectSort, 1}, {items::tdmSortType, kRefusedByte}}},
      {member::kPunch, 1, {{items::tdmFuncSelectPunch, 0}}},
      {member::kPunch, 3, {{items::tdmFuncSelectPunch, 1}, {items::tdmPunchType, 2}}},
      {member::kPunch, 7, {{items::tdmFuncSelectPunch, 1}, {items::tdmPunchType, kRefusedByte}}},
      {member::kOutputTray, 1, {{items::tdmOutputTrayID, 0}}},
      {member::kOutputTray, 2, {{items::tdmOutputTrayID, 2}}},
      {member::kOutputTray, 3, {{items::tdmOutputTrayID, 13}}},
      {member::kOutputTray, 4, {{items::tdmOutputTrayID, 4}}},
      {member::kOutputTray, 5, {{items::tdmOutputTrayID, 15}}},
      {member::kOutputTray, 13, {{items::tdmOutputTrayID, 23}}},
      // The installed finisher's second and first tray.
      {member::kOutputTray, 14, {{items::tdmOutputTrayID, FinisherRow()->code_b}}},
      {member::kOutputTray, 15, {{items::tdmOutputTrayID, FinisherRow()->code_a}}},
      {member::kOutputTray, 16, {{items::tdmOutputTrayID, 14}}},
      {member::kOutputTray, 17, {{items::tdmOutputTrayID, 1}}},
      {member::kOutputTray, 18, {{items::tdmOutputTrayID, kRefusedShort}}},
      {member::kResolution, 1, {{items::tdmDstResolutionW, 400}, {items::dmPrintQuality, 400}}},
      {member::kResolution, 3, {{items::tdmDstResolutionW, 1200}, {items::dmYResolution, 1200}}},
      {member::kResolution, 4, {{items::tdmDstResolutionW, kRefusedWord}}},
      {member::kPrintArea, 1, {{items::tdmExtPrintArea, 0}}},
      {member::kPrintArea, 2, {{items::tdmExtPrintArea, 1}}},
      {member::kPrintArea, 3, {{items::tdmExtPrintArea, kRefusedByte}}},
      {member::kOutputPaper, 1, {{items::tdmOutPaperSize, 8}}},
      {member::kOutputPaper, 8, {{items::tdmOutPaperSize, 1}}},
      {member::kOutputPaper, 15, {{items::tdmOutPaperSize, 66}}},
      {member::kOutputPaper, 16, {{items::tdmOutPaperSize, kRefusedShort}}},
      {member::kOutputPaper, 17, {{items::tdmOutPaperSize, kRefusedShort}}},
      {member::kOutputPaper, 18, {{items::tdmOutPaperSize, 269}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << c.at << " code " << static_cast<int>(c.code));
    Bytes devmode = WithBlock(0, {{c.at, c.code}});
    EXPECT_EQ(Apply(devmode), 1);
    ExpectItems(devmode, c.expected);
  }

  // Without an installed finisher its tray codes give 0.
  InstallOptions(false);
  for (uint8_t code : {14, 15}) {
    Bytes devmode = WithBlock(0, {{member::kOutputTray, code}});
    Apply(devmode);
    EXPECT_EQ(ValueIn(devmode, items::tdmOutputTrayID), 0);
  }
}

// A valid block without codes: only tdmJobclasp, dmCollate and the fields
// derived from the resolution and duplex items change; the context keeps
// its own DEVMODE and notes that a common area was applied.
TEST_F(CommonAreaTest, EmptyBlockChangesOnlyTheDerivedFields) {
  InstallOptions(true);
  SetItemValue(ctx_, items::tdmJobclasp, 5);
  SetItemValue(ctx_, items::tdmFuncSelectSort, 1);
  SetItemValue(ctx_, items::dmCollate, 0);
  SetItemValue(ctx_, items::tdmDstResolutionW, 600);
  SetItemValue(ctx_, items::dmPrintQuality, 300);
  SetItemValue(ctx_, items::tdmFuncSelectDuplex, 0);
  AsDevmode(ctx_->devmode)->dmDuplex = kVertical;
  const Bytes own = Own();
  Bytes devmode = WithBlock(0, {});
  const Bytes input = devmode;

  EXPECT_EQ(Apply(devmode), 1);
  EXPECT_EQ(Own(), own);
  EXPECT_NE(GetMergeFlags(ctx_) & kMergeCommonApplied, 0u);
  ExpectItems(devmode, {{items::tdmJobclasp, 0},
                        {items::dmCollate, 1},
                        {items::dmPrintQuality, 600},
                        {items::dmYResolution, 600},
                        {items::tdmDstResolutionH, 600},
                        {items::dmDuplex, kSimplex}});
  // Every other byte is the input's; the member block is spent.
  const std::pair<uint32_t, uint32_t> changed[] = {
      {90, 2}, {94, 4}, {100, 2}, {devmode_at::kJobclasp, 4}, {devmode_at::kQcomMember, 32}, {374, 2}};
  Bytes masked_input = input;
  Bytes masked_result = devmode;
  for (const auto& [at, bytes] : changed) {
    std::memset(masked_input.data() + at, 0, bytes);
    std::memset(masked_result.data() + at, 0, bytes);
  }
  EXPECT_EQ(masked_result, masked_input);
  EXPECT_TRUE(BlockIsZero(devmode, devmode_at::kQcomMember));
}

TEST_F(CommonAreaTest, BlockThatIsNotValidIsLeftAlone) {
  for (uint8_t valid : {0, 2, 255}) {
    Bytes devmode = WithBlock(0, {{member::kDuplex, 2}, {member::kNup, 3}});
    devmode[devmode_at::kQcomMember + member::kValid] = valid;
    const Bytes before = devmode;
    EXPECT_EQ(Apply(devmode), 1);
    EXPECT_EQ(devmode, before);
    EXPECT_EQ(GetMergeFlags(ctx_) & kMergeCommonApplied, 0u);
  }
  EXPECT_EQ(ApplyCommonArea(nullptr, nullptr), 0);
  EXPECT_EQ(ApplyCommonArea(ctx_, nullptr), 1);
}

// Kind 2 resets the context to the model's defaults and hands them over;
// kinds 3 and 4 ask the device, which nothing answers in this library.
TEST_F(CommonAreaTest, KindsResetOrQueryAndSpendTheBlock) {
  struct Case {
    uint8_t kind;
    int32_t result;
    bool defaults;  // the DEVMODE is the context's fresh defaults
  };
  const Case cases[] = {
      {kCommonKindDefaults, 1, true}, {kCommonKindDeviceQuery, 0, false}, {kCommonKindDefaultsAndDevice, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SetItemValue(ctx_, items::dmCopies, 7);
    const Bytes own = Own();
    Bytes devmode = WithBlock(c.kind, {{member::kDuplex, 2}});
    const Bytes input = devmode;
    EXPECT_EQ(Apply(devmode), c.result);
    EXPECT_TRUE(BlockIsZero(devmode, devmode_at::kQcomMember));
    EXPECT_NE(GetMergeFlags(ctx_) & kMergeCommonApplied, 0u);
    if (c.defaults) {
      EXPECT_NE(ValueIn(Own(), items::dmCopies), 7) << "the context was reset";
      EXPECT_EQ(devmode, Own());
    } else {
      EXPECT_EQ(Own(), own);
      Bytes expected = input;
      std::memset(expected.data() + devmode_at::kQcomMember, 0, kCommonBlockBytes);
      EXPECT_EQ(devmode, expected);
    }
  }
}

// A block is applied by one merge only: the merged settings carry a spent
// block, so merging them again (or a DEVMODE a sheet wrote back) applies
// nothing and asks no device.
TEST_F(CommonAreaTest, MergeAppliesABlockOnce) {
  auto own_as_input = [](Bytes devmode) {
    devmode[devmode_at::kMachineId] = kModelMachineId;
    devmode[devmode_at::kDriverType] = kModelDriverType;
    return devmode;
  };
  const Bytes query = own_as_input(WithBlock(kCommonKindDeviceQuery, {}));
  ASSERT_EQ(MergeDevmode(ctx_, AsDevmode(query.data()), kMergeInBuffer, query.size()), 1);
  EXPECT_NE(GetMergeFlags(ctx_) & kMergeCommonApplied, 0u);
  EXPECT_TRUE(BlockIsZero(Own(), devmode_at::kQcomMember));

  const Bytes again = own_as_input(Own());
  ASSERT_EQ(MergeDevmode(ctx_, AsDevmode(again.data()), kMergeInBuffer, again.size()), 1);
  EXPECT_EQ(GetMergeFlags(ctx_) & kMergeCommonApplied, 0u);

  ASSERT_EQ(BuildCommonArea(ctx_), 1);
  const Bytes written_back = own_as_input(Own());
  ASSERT_EQ(MergeDevmode(ctx_, AsDevmode(written_back.data()), kMergeInBuffer, written_back.size()), 1);
  EXPECT_EQ(GetMergeFlags(ctx_) & kMergeCommonApplied, 0u);
}

// ---------------------------------------------------------------- capabilities

TEST_F(CommonAreaTest, CapabilityBlockFollowsTheRulesAndOptions) {
  struct Case {
    bool installed;
    uint8_t duplex, sort, punch, staple_first;
  };
  // With the hard disk the model allows sort type 1 (bit 0) of the sort
  // table; punch and staple types have no allowed values; its output trays
  // 0 and 2 (the latter always) give bits 0 and 1; its output papers A4, A5,
  // A6, B5, Letter, Legal and Half Letter give codes 2-4, 6, 8, 9 and 11.
  const Case cases[] = {{true, 7, 0x01, 0, 0}, {false, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    InstallOptions(c.installed);
    std::memset(ctx_->devmode + devmode_at::kQcomMember, 0x5A, kCommonBlockBytes);
    ASSERT_EQ(BuildCommonArea(ctx_), 1);
    const Bytes own = Own();
    EXPECT_TRUE(BlockIsZero(own, devmode_at::kQcomMember));
    const uint8_t* caps = own.data() + devmode_at::kQcomCaps;
    const std::pair<uint32_t, uint8_t> expected[] = {
        {0, 0},     {1, c.duplex}, {2, c.sort}, {3, 3},  {4, c.punch}, {5, c.staple_first},
        {6, 0},     {7, 0x03},     {8, 0},      {9, 0},  {10, 0x06},   {11, 1},  {12, 63},
        {13, 0xAE}, {14, 0x05},    {15, 0},     {16, 0}, {17, 1},
    };
    for (const auto& [at, value] : expected) EXPECT_EQ(caps[at], value) << "byte " << at;
    for (uint32_t at = 18; at < kCommonBlockBytes; ++at) EXPECT_EQ(caps[at], 0) << "byte " << at;
  }
}

TEST_F(CommonAreaTest, CapabilityBlockIsLeftAloneWhenMemoryRunsOut) {
  InstallOptions(true);
  ASSERT_EQ(BuildCommonArea(ctx_), 1);
  const Bytes complete = Own();
  bool failed_once = false;
  for (int successes = 0; successes < 64; ++successes) {
    std::memset(ctx_->devmode + devmode_at::kQcomCaps, 0xEE, kCommonBlockBytes);
    std::memset(ctx_->devmode + devmode_at::kQcomMember, 0x5A, kCommonBlockBytes);
    const Bytes before = Own();
    standin::InjectAllocationFailure(successes);
    const int32_t result = BuildCommonArea(ctx_);
    standin::InjectAllocationFailure(-1);
    if (result == 1) {
      EXPECT_EQ(Own(), complete);
      break;
    }
    failed_once = true;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Own(), before);
  }
  EXPECT_TRUE(failed_once);
}

TEST_F(CommonAreaTest, OutputTrayValuesAreTheListedOnesTheRulesAllow) {
  uint16_t trays[4] = {};
  InstallOptions(true);
  EXPECT_EQ(ListOutputTrayValues(ctx_, nullptr, 0), 2);
  EXPECT_EQ(ListOutputTrayValues(ctx_, trays, 4), 2);
  EXPECT_EQ(trays[0], 0);
  EXPECT_EQ(trays[1], 1);
  // A smaller buffer gets what fits; the count stays.
  uint16_t one[2] = {0xAAAA, 0xAAAA};
  EXPECT_EQ(ListOutputTrayValues(ctx_, one, 1), 2);
  EXPECT_EQ(one[1], 0xAAAA);
  // Without a finisher the description excludes its tray.
  InstallOptions(false);
  EXPECT_EQ(ListOutputTrayValues(ctx_, trays, 4), 1);
  EXPECT_EQ(trays[0], 0);

  // No description, no node.
  DriverContext* bare = tqdx::test::NewBlankDevmodeContext();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(ListOutputTrayValues(bare, trays, 4), -1);
  DestroyDriverContext(bare, kReleaseFree);
}

}  // namespace

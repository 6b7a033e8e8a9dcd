/*
 * Checks how the driver turns item values into public DEVMODE fields and paper geometry, and back
 * again. A fixture builds a driver context on a test printer. The tests set items or DEVMODE
 * fields, call one sync, lookup or update function, then read back the items and fields it wrote.
 * Order matters within a test: resolution and orientation are set before a paper update, because
 * the dot sizes are worked out from them.
 */
#include "code64/common/rules/paper_geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/store/custom_sizes.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "test_printer.h"

namespace {

// The context and its DEVMODE are shared by the helpers and the test body, and are rebuilt for
// each test, so item changes do not carry over.
class PaperGeometryTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    // Dropping cached descriptions first makes the context load its description under this test's
    // machine root.
    FreeDescriptionCache();
    printer_ = tqdx::test::InstallTestPrinter(u"Geometry");
    ASSERT_NE(printer_, nullptr);
    ctx_ = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->description, nullptr);
    // Points into the context, so it must not be freed separately or used after the context is
    // destroyed.
    dm_ = reinterpret_cast<DEVMODEW*>(ctx_->devmode);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, hence the null checks. The context
    // goes first, while the locks and printer handle still exist.
    if (ctx_ != nullptr) DestroyDriverContext(ctx_, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }
  // Items are read and written as unsigned 32-bit values; the casts let tests use negative
  // positions.
  int32_t Get(ItemNumber item) { return static_cast<int32_t>(GetItemValue(ctx_, item)); }
  void Set(ItemNumber item, int32_t value) { SetItemValue(ctx_, item, static_cast<uint32_t>(value)); }
  // The resolution whose margin records the description lists as
  // TDMDSTRESOLUTIONW_3, found through the item's value map.
  void UseResolutionOfRecords(int32_t ui_value) {
    // Searches by trial: each candidate is written to the item and read back through the map. The
    // first match stays set, so success leaves the lowest matching stored value in place.
    for (int32_t stored = 0; stored < 2400; ++stored) {
      Set(items::tdmDstResolutionW, stored);
      if (GetItemValueMapped(ctx_, items::tdmDstResolutionW) == static_cast<uint32_t>(ui_value)) return;
    }
    // FAIL returns only from this helper; the calling test carries on with the last value tried,
    // 2399.
    FAIL() << "no stored resolution maps to " << ui_value;
  }

  HANDLE printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
  DEVMODEW* dm_ = nullptr;
};

TEST_F(PaperGeometryTest, DuplexSync) {
  struct Case {
    int32_t on, type, orientation;
    SHORT duplex;
  };
  // Off, or on with type 0, gives simplex (1). Otherwise the result depends on type and
  // orientation together: type 17 gives 2 in landscape and 3 in portrait, while type 2 gives the
  // reverse.
  for (const Case& c : {Case{0, 17, 2, 1}, Case{1, 0, 1, 1}, Case{1, 17, 2, 2}, Case{1, 17, 1, 3},
                        Case{1, 2, 2, 3}, Case{1, 2, 1, 2}, Case{1, 1, 2, 2}}) {
    Set(items::tdmFuncSelectDuplex, c.on);
    Set(items::tdmDuplexType, c.type);
    dm_->dmOrientation = static_cast<SHORT>(c.orientation);
    SyncDevmodeDuplex(dm_, ctx_);
    EXPECT_EQ(dm_->dmDuplex, c.duplex) << c.on << " " << c.type << " " << c.orientation;
  }
  Set(items::tdmMediaType, 262);
  SyncDevmodeMediaType(dm_, ctx_);
  EXPECT_EQ(dm_->dmMediaType, 262u);
}

TEST_F(PaperGeometryTest, ResolutionSyncs) {
  Set(items::tdmDstResolutionW, 600);
  SyncPrintQualityFromResolution(dm_, ctx_);
  EXPECT_EQ(dm_->dmPrintQuality, 600);
  EXPECT_EQ(dm_->dmYResolution, 600);
  EXPECT_EQ(Get(items::tdmDstResolutionH), 600);
  // The opposite direction: the public field now drives both resolution items. dmYResolution still
  // holds 600 here, so the later check proves that it is rewritten too.
  dm_->dmPrintQuality = 1200;
  SyncResolutionFromPrintQuality(dm_, ctx_);
  EXPECT_EQ(Get(items::tdmDstResolutionW), 1200);
  EXPECT_EQ(Get(items::tdmDstResolutionH), 1200);
  EXPECT_EQ(dm_->dmYResolution, 1200);
}

// A4 has its own landscape record at one resolution; Letter only portrait
// ones, read crosswise in landscape.
TEST_F(PaperGeometryTest, PrintableAreaCrosswise) {
  // Maps the current resolution and searches for a stored value with the same mapped result, so
  // the printable size in use does not change.
  UseResolutionOfRecords(static_cast<int32_t>(GetItemValueMapped(ctx_, items::tdmDstResolutionW)));
  PaperRect rect{};
  PaperSize size{};
  Set(items::dmOrientation, 1);
  uint16_t letter = static_cast<uint16_t>(GetItemValueMapped(ctx_, items::dmPaperSize));
  ASSERT_EQ(GetPrintableArea(ctx_, &rect, &size, letter), 1) << "paper " << letter;
  PaperRect portrait = rect;
  PaperSize portrait_size = size;
  Set(items::dmOrientation, 2);
  ASSERT_EQ(GetPrintableArea(ctx_, &rect, &size, letter), 1);
  if (portrait_size.width != portrait_size.length) {
    EXPECT_EQ(size.width, portrait_size.length);
    EXPECT_EQ(size.length, portrait_size.width);
  }
  // Reading a portrait record crosswise turns its top margin into the left one, and the printable
  // height into the printable width.
  EXPECT_EQ(rect.left, portrait.top);
  EXPECT_EQ(rect.right - rect.left, portrait.bottom - portrait.top);
  // A paper number without a record returns 0.
  EXPECT_EQ(GetPrintableArea(ctx_, &rect, &size, 0xFFFF), 0);
}

TEST_F(PaperGeometryTest, FindPaperBySize) {
  struct Case {
    int16_t width, length;
    int tolerant;
    int32_t paper;
  };
  // Sizes are in 0.1 mm and match in either orientation; no match gives 0. With tolerance, 2110 x
  // 2975 is 10 and 5 units off A4 and still yields 9, but a width 18 units off is refused. 1048 x
  // 2413 is the No. 10 envelope, 104.775 x 241.3 mm after rounding.
  for (const Case& c : {Case{2100, 2970, 0, 9}, Case{2970, 2100, 0, 9}, Case{2110, 2975, 1, 9},
                        Case{2975, 2110, 1, 9}, Case{2118, 2970, 1, 0}, Case{2110, 2975, 0, 0},
                        Case{1048, 2413, 0, 20}, Case{100, 100, 1, 0}}) {
    EXPECT_EQ(FindPaperBySize(ctx_, c.width, c.length, c.tolerant), c.paper) << c.width << "x" << c.length;
  }
}

TEST_F(PaperGeometryTest, FinishingPositionsRoundAwayFromZero) {
  struct Case {
    int32_t value, tenth;
  };
  // Values are in 1/1200 inch. For 1201, 1201 * 254 / 1200 = 254.2, which becomes 255; -32768
  // gives -6935.9 and becomes -6936.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{-1, -1}, Case{1200, 254}, Case{-1200, -254},
                        Case{1201, 255}, Case{32767, 6936}, Case{-32768, -6936}}) {
    Set(items::tdmAjstPosVer, c.value);
    EXPECT_EQ(GetFinishingPositionTenthMm(ctx_, 1), c.tenth) << c.value;
    // Multiplying by the sign compares magnitudes: converting back must never give less than the
    // original distance.
    EXPECT_GE(FromTenthMillimetres(c.tenth, 1200) * (c.value < 0 ? -1 : 1), c.value * (c.value < 0 ? -1 : 1));
  }
  // The vertical position item still holds -32768 from the loop, so 0 shows that index 8 does not
  // read it.
  EXPECT_EQ(GetFinishingPositionTenthMm(ctx_, 8), 0);
  Set(items::tdmCutPosAdjst, -1);
  UpdateFinishingSizes(ctx_);
  // Narrowing to 16 bits makes the check hold whether the item keeps -1 as 16 or 32 bits.
  EXPECT_EQ(static_cast<int16_t>(Get(items::wdmCutPosAdjstMM)), -1);
}

// A free size within the public fields: the dot items are written and the
// public size fields carry 0.1 mm, rounded up so they never show less than
// the size (150.008 mm gives 1501).
TEST_F(PaperGeometryTest, CustomPaperGeometry) {
  Set(items::tdmDstResolutionW, 600);
  Set(items::dmOrientation, 1);
  Set(items::tdmPaperFreeSizeWidth, 7087);    // 150.008 mm
  Set(items::tdmPaperFreeSizeLength, 14031);  // 296.99 mm
  UpdateSourcePaper(256, items::dmPaperSize, ctx_, ctx_->devmode);
  EXPECT_EQ(Get(items::tdmFuncSelectFreeShortOver), 0);
  // Dots are truncated, unlike the public fields: 14031 * 600 / 1200 is 7015.5 and gives 7015.
  EXPECT_EQ(Get(items::tdmSrcPaperLengthDot), 14031 * 600 / 1200);
  EXPECT_EQ(Get(items::tdmSrcPaperWidthDot), 7087 * 600 / 1200);
  EXPECT_EQ(dm_->dmPaperLength, 2970);
  EXPECT_EQ(dm_->dmPaperWidth, 1501);
  EXPECT_EQ(dm_->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
  EXPECT_EQ(Get(items::wdmSrcFreeSizeLength), 14031);

  // Output paper 1024 with a free-size document copies the six items.
  dm_->dmPaperSize = 256;
  Set(items::tdmOutPaperSize, 1024);
  UpdateOutputPaper(1024, items::tdmOutPaperSize, ctx_, ctx_->devmode);
  // Relies on the source update above having filled the source items.
  EXPECT_EQ(Get(items::tdmDstPaperLengthDot), Get(items::tdmSrcPaperLengthDot));
  EXPECT_EQ(Get(items::tdmDstPaperPrnWidthDot), Get(items::tdmSrcPaperPrnWidthDot));
  EXPECT_EQ(Get(items::tdmDstYOffset), Get(items::tdmSrcYOffset));
}

TEST_F(PaperGeometryTest, LongCustomPaperKeptInModelRange) {
  Set(items::tdmDstResolutionW, 600);
  Set(items::tdmPaperFreeSizeWidth, 7087);     // 150 mm
  Set(items::tdmPaperFreeSizeLength, 155906);  // 3300 mm
  UpdateSourcePaper(256, items::dmPaperSize, ctx_, ctx_->devmode);
  // The model's custom-size range holds the length below the public limit.
  EXPECT_EQ(Get(items::tdmFuncSelectFreeShortOver), 0);
  // 20408 units are about 432 mm, or 10204 dots at 600 dpi; the requested length would have been
  // 77953 dots.
  EXPECT_LE(Get(items::tdmSrcPaperLengthDot), 20408 * 600 / 1200);
  EXPECT_GT(Get(items::tdmSrcPaperLengthDot), 0);
  // dmPaperLength is a signed 16-bit field. The unlimited length, 33001 tenths, exceeds 32767 and
  // would wrap to a negative number.
  EXPECT_GT(dm_->dmPaperLength, 0);
}

// A custom-size paper takes its size from the context's slot table, which
// the stored sizes fill, and the slot (its name included) is copied into
// the document paper's or the output paper's custom-size items.
TEST_F(PaperGeometryTest, CustomSizePaperComesFromTheStoredSlot) {
  WCHAR root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolder(root, MAX_PATH, ctx_), 0);
  CreateDirectoryW(root, nullptr);
  // The size is saved through a second context, so ctx_ can only obtain these values from the
  // store. ctx_ already exists at this point, so the lookup must also work for a size saved after
  // its creation.
  DriverContext* store = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode,
                                             kModeEntryPoint, 0, nullptr);
  ASSERT_NE(store, nullptr);
  ItemDescriptor* store_name = FindItem(store, items::wdmFreeSizeName);
  ASSERT_NE(store_name, nullptr);
  SetItemText(store, store_name, u"Banner");
  SetItemValue(store, items::wdmFreeSizeWidth, 6000);
  SetItemValue(store, items::wdmFreeSizeLength, 9000);
  SetItemValue(store, items::wdmFreeSizeTray, 3);
  SetItemValue(store, items::wdmFreeSizeOrient, 1);
  EXPECT_NE(SaveCustomSize(store, 3), 0);
  DestroyDriverContext(store, kReleaseFree);

  struct Case {
    const char* name;
    bool output;
    ItemNumber first_item;  // the size name, then width, length, tray, orientation
    ItemNumber length_dots;
  };
  const Case cases[] = {
      {"document paper", false, items::wdmSrcFreeSizeName, items::tdmSrcPaperLengthDot},
      {"output paper", true, items::wdmFreeSizeName, items::tdmDstPaperLengthDot},
  };
  Set(items::tdmDstResolutionW, 600);
  Set(items::tdmDstResolutionH, 600);
  Set(items::dmOrientation, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* name = FindItem(ctx_, c.first_item);
    ASSERT_NE(name, nullptr);
    SetItemText(ctx_, name, u"");
    // Relies on the four numbers after the name item being consecutive. Clearing them, and the
    // name, ensures that the values checked below come from the slot.
    for (int field = 1; field <= 4; ++field) Set(static_cast<ItemNumber>(c.first_item + field), 0);
    if (c.output) {
      // Paper 387 selects the size saved above under 3.
      Set(items::tdmOutPaperSize, 387);
      UpdateOutputPaper(387, items::tdmOutPaperSize, ctx_, ctx_->devmode);
    } else {
      UpdateSourcePaper(387, items::dmPaperSize, ctx_, ctx_->devmode);
    }
    // The slot length of 9000 units becomes 4500 dots at 600 dpi, while the copied items keep the
    // stored units.
    EXPECT_EQ(Get(c.length_dots), 9000 * 600 / 1200);
    WCHAR text[64] = {};
    GetItemText(ctx_, name, text);
    EXPECT_EQ(std::u16string(text), u"Banner");
    EXPECT_EQ(Get(static_cast<ItemNumber>(c.first_item + 1)), 6000);
    EXPECT_EQ(Get(static_cast<ItemNumber>(c.first_item + 2)), 9000);
    EXPECT_EQ(Get(static_cast<ItemNumber>(c.first_item + 3)), 3);
  }
}

}  // namespace

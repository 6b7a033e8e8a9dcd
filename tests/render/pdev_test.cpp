// The device record: its pool, the checks every hook makes, enabling and
// its failures, what the engine is told of the device, the surfaces and
// banding, and the settings carried over by a reset.
#include <cstring>

#include "code64/gr64/device_bytes.h"
#include "code64/gr64/pdev_reset.h"
#include "model_defaults.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using PdevTest = RenderTest;

// Overrides settings by item number: an item already in the list gets the new value in place,
// another is appended. The list is taken by value, so the caller's copy stays as it was, and if an
// item is named twice the later value wins.
std::vector<ItemSetting> With(std::vector<ItemSetting> settings, std::initializer_list<ItemSetting> more) {
  for (const ItemSetting& setting : more) {
    bool replaced = false;
    for (ItemSetting& existing : settings) {
      if (existing.item == setting.item) {
        existing.value = setting.value;
        replaced = true;
      }
    }
    if (!replaced) settings.push_back(setting);
  }
  return settings;
}

TEST_F(PdevTest, PoolFreesItsBlocksAndIgnoresAddressesItDoesNotHold) {
  const long before = standin::LiveHeapBlocks();
  PdevPool* pool = CreatePdevPool();
  ASSERT_NE(pool, nullptr);
  void* first = PdevAlloc(pool, 16);
  void* second = PdevAlloc(pool, 100000);
  void* third = PdevAlloc(pool, 1);
  ASSERT_TRUE(first && second && third);
  // Four blocks: the pool itself and one for each allocation, whatever its size.
  EXPECT_EQ(standin::LiveHeapBlocks(), before + 4);
  int outside = 0;
  PdevFree(pool, &outside);  // not the pool's: nothing happens
  PdevFree(pool, second);
  EXPECT_EQ(standin::LiveHeapBlocks(), before + 3);
  // Writing the full length of the blocks on either side would disturb the heap if freeing the
  // middle one had released or moved them.
  std::memset(first, 0xAB, 16);  // the neighbours are intact
  std::memset(third, 0xAB, 1);
  // The first and third blocks were not freed one by one; destroying the pool must release them
  // together with the pool.
  DestroyPdevPool(pool);
  EXPECT_EQ(standin::LiveHeapBlocks(), before);
}

// Every hook checks its device first: null, or either magic word broken.
TEST_F(PdevTest, HooksRefuseADeviceThatIsNotOne) {
  TestDevice& good = Enable(A4Monochrome());
  ASSERT_NE(good.pdev, nullptr);
  // Plain bytes with the alignment of a Pdev hold copies of a working record, so the broken magic
  // word is the only thing wrong with them. The copies share the good device's pointers, so a hook
  // that went on past its check would act on that device's resources.
  alignas(Pdev) uint8_t broken_lead[sizeof(Pdev)];
  alignas(Pdev) uint8_t broken_trail[sizeof(Pdev)];
  std::memcpy(broken_lead, static_cast<void*>(good.pdev), sizeof(Pdev));
  std::memcpy(broken_trail, static_cast<void*>(good.pdev), sizeof(Pdev));
  // Flipping one bit is enough: the check must compare the whole word and not merely ask for
  // something other than zero.
  reinterpret_cast<Pdev*>(broken_lead)->leading_magic ^= 1;
  reinterpret_cast<Pdev*>(broken_trail)->trailing_magic = 0;

  for (void* bad : {static_cast<void*>(nullptr), static_cast<void*>(broken_lead), static_cast<void*>(broken_trail)}) {
    const auto dhpdev = static_cast<DHPDEV>(bad);
    SURFOBJ so{};
    so.dhpdev = dhpdev;
    POINTL origin{};
    // The hook has already run as an argument when the body starts, so the error read here is its
    // own. Setting it back to 0 makes the next hook prove that it sets the error itself.
    auto refused = [&](const char* hook, bool answered_false) {
      SCOPED_TRACE(hook);
      EXPECT_TRUE(answered_false);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
      SetLastError(0);
    };
    SetLastError(0);
    refused("DrvEnableSurface", DrvEnableSurface(dhpdev) == nullptr);
    refused("DrvStartDoc", !DrvStartDoc(&so, nullptr, 1));
    refused("DrvStartPage", !DrvStartPage(&so));
    refused("DrvSendPage", !DrvSendPage(&so));
    refused("DrvEndDoc", !DrvEndDoc(&so, 0));
    refused("DrvStartBanding", !DrvStartBanding(&so, &origin));
    refused("DrvNextBand", !DrvNextBand(&so, &origin));
    // The bad device stands once as the old and once as the new one, with a good partner each
    // time, so both arguments have to be checked.
    refused("DrvResetPDEV old", !DrvResetPDEV(dhpdev, reinterpret_cast<DHPDEV>(good.pdev)));
    refused("DrvResetPDEV new", !DrvResetPDEV(reinterpret_cast<DHPDEV>(good.pdev), dhpdev));
    // This hook and DrvDisablePDEV return nothing, so the call stands alone and the last error is
    // the only sign of refusal.
    DrvCompletePDEV(dhpdev, nullptr);
    refused("DrvCompletePDEV", true);
    DrvDisablePDEV(dhpdev);
    refused("DrvDisablePDEV", true);
    // The last error is 0 from the refusal before and must still be 0 afterwards.
    DrvDisableSurface(dhpdev);  // quietly
    EXPECT_EQ(GetLastError(), 0u);
  }
  // A surface without a device at all.
  SetLastError(0);
  EXPECT_FALSE(DrvStartPage(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PdevTest, EnableThatFailsAtAnyAllocationLeavesNothingBehind) {
  NextDeviceSettings() = A4Monochrome();
  PdevEnableRequest request;
  GDIINFO gdiinfo{};
  DEVINFO devinfo{};
  request.gdiinfo_size = sizeof(gdiinfo);
  request.gdiinfo = &gdiinfo;
  request.devinfo_size = sizeof(devinfo);
  request.devinfo = &devinfo;
  request.printer = printer_;
  // A zeroed DEVMODE with only its two sizes filled in, just enough to describe the length of the
  // buffer.
  std::vector<uint8_t> devmode(kOutwardDevmodeSize, 0);
  AsDevmode(devmode.data())->dmSize = sizeof(DEVMODEW);
  AsDevmode(devmode.data())->dmDriverExtra = static_cast<WORD>(kPrivateDevmodeExtra);
  request.devmode = AsDevmode(devmode.data());

  // A context can outlive the device that opened it, so old ones are released before the counts
  // are taken. The same call in each round keeps cached contexts from looking like leaks.
  ReleaseAgedContexts(true);
  const long before = standin::LiveHeapBlocks();
  const size_t palettes = standin::gdi::LivePaletteCount();
  // Some allocations may fail without failing the enable (a printer query
  // that only fills a cache); every outcome must leave nothing behind.
  int failures = 0;
  // The counter is the number of allocations allowed to succeed before one fails, so the failure
  // moves one step further through the enable each round. Once it lies past the last allocation,
  // the enable simply succeeds.
  for (int successes = 0; successes < 300; ++successes) {
    standin::InjectAllocationFailure(successes, 1);
    Pdev* pdev = EnablePdev(request, OpenTestContext);
    // Switched off before anything is released, so a pending failure cannot strike the clean-up or
    // a later round.
    standin::InjectAllocationFailure(-1);
    if (pdev != nullptr) {
      DisablePdev(pdev);
    } else {
      ++failures;
    }
    ReleaseAgedContexts(true);
    ASSERT_EQ(standin::LiveHeapBlocks(), before) << "after a failure at allocation " << successes;
    // Palettes are counted apart from heap blocks, as the enable creates one for DEVINFO that has
    // to go as well.
    ASSERT_EQ(standin::gdi::LivePaletteCount(), palettes);
  }
  // Guards the test itself: if the injected failures stopped reaching the enable, the leak checks
  // would pass without having tried anything.
  EXPECT_GT(failures, 5);  // the pool, the record, the context, its DEVMODE, the copy, the clip cache...
}

TEST_F(PdevTest, EnableWithoutTheModuleHandleFails) {
  // A detach takes away the module handle that the enable depends on. The device must then be
  // refused with no heap block left over.
  HandleDllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_DETACH,
                DriverDllKind::kGraphics);
  ReleaseAgedContexts(true);
  const long before = standin::LiveHeapBlocks();
  EXPECT_EQ(Enable(A4Monochrome()).pdev, nullptr);
  EXPECT_EQ(standin::LiveHeapBlocks(), before);
  // Puts the handle back, since the library's state is shared by the tests that follow in this
  // process. The checks above are EXPECTs, so a failed one does not skip this line.
  HandleDllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_ATTACH,
                DriverDllKind::kGraphics);
}

// What the engine learns of the device in each rendering mode.
TEST_F(PdevTest, GdiInfoAndDevInfoFollowTheRenderingMode) {
  struct Case {
    const char* name;
    std::vector<ItemSetting> settings;
    ULONG bits, planes, colors, registers, ht_format;
    FLONG caps;
    ULONG dither_format;
    USHORT dither;
    ULONG palette_mode;
  };
  // The merge at enable marks the document as spooled as EMF, so the engine
  // may journal it (no GCAPS_DONTJOURNAL) unless a filter forces RAW.
  const FLONG raster = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;
  const FLONG vector = 0x1F;
  // The columns after the settings are bits, planes, colours, palette registers, halftone format,
  // capabilities, dither format, dither size and palette mode. A merged job asks for image
  // printing and yet must match the row for vector monochrome. Colour comes either as one plane of
  // 24 bits or as three planes of 8.
  const Case cases[] = {
      {"raster monochrome", {{items::tdmImagePrint, 1}}, 1, 1, 2, 2, HT_FORMAT_1BPP,
       raster | GCAPS_FORCEDITHER, BMF_DITHER_1BPP, 8, PAL_INDEXED},
      {"raster colour", {{items::tdmImagePrint, 1}, {items::dmColor, 2}, {items::tdmColorProcess, 0}}, 8, 3,
       0xFFFFFF, 0xFFFFFF, HT_FORMAT_24BPP, raster, BMF_DITHER_24BPP, 0, PAL_BGR},
      {"merged job draws in vector mode", {{items::tdmImagePrint, 1}, {items::tdmJobclasp, 1}}, 1, 1, 2, 2,
       HT_FORMAT_24BPP, vector, BMF_DITHER_24BPP, 0, PAL_BGR},
      {"vector monochrome", {}, 1, 1, 2, 2, HT_FORMAT_24BPP, vector, BMF_DITHER_24BPP, 0, PAL_BGR},
      {"vector monochrome one-bit surface", {{items::tdmHiddenFunc30, 1}}, 1, 1, 2, 2, HT_FORMAT_1BPP, vector,
       BMF_DITHER_24BPP, 0, PAL_BGR},
      {"vector colour process 1 on colour", {{items::dmColor, 2}}, 1, 1, 8, 20, HT_FORMAT_24BPP, vector,
       BMF_DITHER_24BPP, 0, PAL_BGR},
      {"vector 24-bit colour", {{items::tdmColorProcess, 0}, {items::tdmHidden2Func9, 1}, {items::dmColor, 2}}, 24,
       1, 0xFFFFFF, 0xFFFFFF, HT_FORMAT_24BPP, vector, BMF_DITHER_24BPP, 0, PAL_BGR},
      {"vector colour planes", {{items::tdmColorProcess, 0}, {items::dmColor, 2}}, 8, 3, 0xFFFFFF, 0xFFFFFF,
       HT_FORMAT_24BPP, vector, BMF_DITHER_24BPP, 0, PAL_BGR},
      {"colour matching on the device", {{items::dmColor, 2}, {items::tdmColorMatching, 1}, {items::tdmICMType, 1}},
       1, 1, 8, 20, HT_FORMAT_24BPP, vector | GCAPS_ICM, BMF_DITHER_24BPP, 0, PAL_BGR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = A4Monochrome();
    // The settings are applied one at a time over the A4 monochrome list, so a row names only what
    // differs from it.
    for (const ItemSetting& s : c.settings) settings = With(settings, {s});
    TestDevice& d = Enable(settings);
    ASSERT_NE(d.pdev, nullptr);
    EXPECT_EQ(d.gdiinfo.cBitsPixel, c.bits);
    EXPECT_EQ(d.gdiinfo.cPlanes, c.planes);
    EXPECT_EQ(d.gdiinfo.ulNumColors, c.colors);
    EXPECT_EQ(d.gdiinfo.ulNumPalReg, c.registers);
    EXPECT_EQ(d.gdiinfo.ulHTOutputFormat, c.ht_format);
    EXPECT_EQ(d.devinfo.flGraphicsCaps, c.caps);
    EXPECT_EQ(d.devinfo.iDitherFormat, c.dither_format);
    EXPECT_EQ(d.devinfo.cxDither, c.dither);
    EXPECT_EQ(d.devinfo.cyDither, c.dither);
    standin::gdi::PaletteState palette;
    ASSERT_TRUE(standin::gdi::QueryPalette(d.devinfo.hpalDefault, &palette));
    EXPECT_EQ(palette.mode, c.palette_mode);
    // Only an indexed palette has a table of colours to compare: black at index 0 and white at
    // index 1.
    if (c.palette_mode == PAL_INDEXED) {
      EXPECT_EQ(palette.colors, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
    }
    Disable(d);
  }
}

// Images go to the device straight from the application's bits only while
// the page is printed at its own size: a poster, which the printer enlarges
// over several sheets, or a zoom above 100 % takes the converted path.
TEST_F(PdevTest, ImagesGoStraightOnlyForAPagePrintedAtItsOwnSize) {
  struct Case {
    const char* name;
    std::vector<ItemSetting> settings;
    uint32_t direct;
  };
  // Several pages per sheet keep the direct path and a poster loses it. The poster kind counts
  // only when N-up is selected: kind 9 without tdmFuncSelectNup still gives 1.
  const Case cases[] = {
      {"a plain page", {}, 1},
      {"four pages per sheet",
       {{items::tdmFuncSelectNup, 1}, {items::tdmNUPPOSTKind, 2}, {items::tdmNUPType, 33}}, 1},
      {"a poster on 2 x 2 sheets",
       {{items::tdmFuncSelectNup, 1}, {items::tdmNUPPOSTKind, 9}, {items::tdmNUPType, 0x8002}}, 0},
      {"a poster on 4 x 4 sheets",
       {{items::tdmFuncSelectNup, 1}, {items::tdmNUPPOSTKind, 9}, {items::tdmNUPType, 0x8004}}, 0},
      {"a poster kind with N-up off", {{items::tdmNUPPOSTKind, 9}, {items::tdmNUPType, 0x8002}}, 1},
      {"zoomed to 200 %", {{items::tdmScaleH, 200}, {items::tdmScaleV, 200}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = A4Monochrome();
    for (const ItemSetting& s : c.settings) settings = With(settings, {s});
    TestDevice& d = Enable(settings);
    ASSERT_NE(d.pdev, nullptr);
    EXPECT_EQ(d.pdev->image_direct, c.direct);
    Disable(d);
  }
}

TEST_F(PdevTest, GdiInfoGeometryAndResolution) {
  // No resolution named: 600 dpi throughout.
  TestDevice& d = Enable(With(A4Monochrome(), {{items::dmPrintQuality, 0}}));
  ASSERT_NE(d.pdev, nullptr);
  EXPECT_EQ(d.gdiinfo.ulVersion, 0x500u);
  EXPECT_EQ(d.gdiinfo.ulTechnology, DT_RASPRINTER);
  EXPECT_EQ(d.gdiinfo.ulLogPixelsX, 600u);
  EXPECT_EQ(d.gdiinfo.ulLogPixelsY, 600u);
  EXPECT_EQ(d.gdiinfo.ulHTPatternSize, 7u);
  // The diagonal of 600 by 600 is 848.5, cut to a whole number.
  EXPECT_EQ(d.gdiinfo.ulAspectXY, 848u);
  EXPECT_EQ(d.gdiinfo.denStyleStep, 24);
  EXPECT_EQ(d.gdiinfo.ulHorzRes, 4760u);
  EXPECT_EQ(d.gdiinfo.ulVertRes, 6816u);
  // 4760 dots are 2015 tenths of a millimetre: sizes in micrometres, negated.
  EXPECT_EQ(static_cast<LONG>(d.gdiinfo.ulHorzSize), -201500);
  EXPECT_EQ(static_cast<LONG>(d.gdiinfo.ulVertSize), -288500);
  // Half of what the sheet has beyond the printable area: (4960 - 4760) / 2 = 100.
  EXPECT_EQ(d.gdiinfo.ptlPhysOffset.x, 100);
  EXPECT_EQ(d.gdiinfo.szlPhysSize.cx, 4960);
  EXPECT_EQ(d.gdiinfo.szlPhysSize.cy, 7016);
  EXPECT_EQ(d.gdiinfo.ciDevice.Red.x, 6380);
  EXPECT_EQ(d.gdiinfo.ciDevice.MagentaInYellowDye, 10000);
  EXPECT_EQ(d.devinfo.cFonts, 0u);

  // Extended print area 2: millimetres.
  TestDevice& mm = Enable(With(A4Monochrome(), {{items::tdmExtPrintArea, 2}}));
  ASSERT_NE(mm.pdev, nullptr);
  EXPECT_EQ(mm.gdiinfo.ulHorzSize, 201u);
  EXPECT_EQ(mm.gdiinfo.ulVertSize, 288u);

  struct Pattern {
    uint32_t dpi;
    ULONG size;
  };
  // The pairs 400 and 399, then 180 and 179, sit on either side of a step, so a comparison that is
  // off by one fails here.
  for (const Pattern& p : {Pattern{2400, 15}, Pattern{1800, 13}, Pattern{1200, 11}, Pattern{900, 9},
                           Pattern{400, 7}, Pattern{399, 5}, Pattern{180, 5}, Pattern{179, 3}}) {
    EXPECT_EQ(HalftonePatternSize(p.dpi), p.size) << p.dpi;
  }
}

TEST_F(PdevTest, DefaultDeviceFontAndStructureSizes) {
  // Vector mode, language 0, the default device font set: the printer's own.
  TestDevice& d = Enable(With(A4Monochrome(), {{items::tdmHiddenFunc4, 1}}));
  ASSERT_NE(d.pdev, nullptr);
  // Whole-number division: 6300 / 72 is 87.5 and gives 87. The width below is half the height,
  // again rounded down.
  EXPECT_EQ(d.devinfo.lfDefaultFont.lfHeight, 87);  // (6000 + 300) / 72
  EXPECT_EQ(d.devinfo.lfDefaultFont.lfWidth, 43);
  EXPECT_EQ(d.devinfo.lfDefaultFont.lfWeight, 400);
  EXPECT_EQ(d.devinfo.lfDefaultFont.lfFaceName[0], u'\u660E');
  EXPECT_EQ(d.devinfo.lfDefaultFont.lfCharSet, 0);  // code page 1252
  EXPECT_EQ(d.devinfo.lfAnsiVarFont.lfHeight, 87);
  EXPECT_EQ(d.devinfo.lfAnsiVarFont.lfCharSet, 0);
  // One lookup function serves both directions, and the table passed in decides which. A code page
  // missing from the table, such as 437, gives 0.
  EXPECT_EQ(CharsetToCodePage(kCharsetToCodePage, 128), 932u);
  EXPECT_EQ(CharsetToCodePage(kCodePageToCharset, 1251), 204u);
  EXPECT_EQ(CharsetToCodePage(kCodePageToCharset, 437), 0u);

  // A larger DEVINFO or GDIINFO than the structure takes only the structure.
  NextDeviceSettings() = A4Monochrome();
  // The 64 bytes past each structure are filled with a marker. Although the request names the full
  // buffer size, none of those bytes may change.
  std::vector<uint8_t> devinfo(sizeof(DEVINFO) + 64, 0xEE);
  std::vector<uint8_t> gdiinfo(sizeof(GDIINFO) + 64, 0xEE);
  PdevEnableRequest request;
  request.printer = printer_;
  request.devinfo_size = static_cast<ULONG>(devinfo.size());
  request.devinfo = reinterpret_cast<DEVINFO*>(devinfo.data());
  request.gdiinfo_size = static_cast<ULONG>(gdiinfo.size());
  request.gdiinfo = reinterpret_cast<GDIINFO*>(gdiinfo.data());
  Pdev* pdev = EnablePdev(request, OpenTestContext);
  ASSERT_NE(pdev, nullptr);
  for (size_t i = sizeof(DEVINFO); i < devinfo.size(); ++i) ASSERT_EQ(devinfo[i], 0xEE) << i;
  for (size_t i = sizeof(GDIINFO); i < gdiinfo.size(); ++i) ASSERT_EQ(gdiinfo[i], 0xEE) << i;
  DisablePdev(pdev);
}

TEST_F(PdevTest, BandHeightHoldsAboutThreeHundredKilobytesOfRows) {
  // A row of 4960 dots takes 620 bytes, and 307200 bytes hold 495 such rows. That is 15 whole
  // steps of 32, plus one more: 512.
  EXPECT_EQ(BandHeight(4960, 7016), 512u);
  // The band is never higher than the page, so a page of 300 rows gets 300 and not 512.
  EXPECT_EQ(BandHeight(4960, 300), 300u);
  EXPECT_EQ(BandHeight(32, 100000), 76832u);  // 4-byte rows: (76800 / 32 + 1) steps of 32
  // One row is already far larger than the budget, so no whole step fits. The added step still
  // leaves a usable band of 32 rows and never an empty one.
  EXPECT_EQ(BandHeight(0x7FFFFFFF, 100000), 32u);
}

// Bands cover the printable length and the last one stops at it.
TEST_F(PdevTest, BandsCoverThePageAndTheLastBandIsClipped) {
  // This fixture does not install the library in its SetUp, so a test that prints a document has
  // to do it.
  ASSERT_TRUE(InstallOutputLibrary());
  // Each model's own colour setting and machine type: the monochrome model
  // prints monochrome, the colour model in colour on its colour machine.
  const std::vector<ItemNumber> colour_items = {items::dmColor, items::tdmMachineTypeColor};
  const std::vector<ItemValue> mono_model = ShippedModelDefaults(kMonoModelDescription, colour_items);
  const std::vector<ItemValue> colour_model = ShippedModelDefaults(kColourModelDescription, colour_items);
  // The table below takes its colour settings from these values. Stopping here points at the
  // shipped model data and not at the banding if they ever differ.
  ASSERT_EQ(mono_model, (std::vector<ItemValue>{1, 0}));
  ASSERT_EQ(colour_model, (std::vector<ItemValue>{2, 1}));
  struct Case {
    uint32_t length;
    bool colour;
    std::vector<int32_t> heights;
  };
  // A length of 1100 leaves 76 rows after two full bands. 1024 is an exact multiple and must not
  // produce a third, empty band, and a page shorter than a band gives a single one.
  const Case cases[] = {
      {1100, false, {512, 512, 76}}, {1024, false, {512, 512}}, {300, false, {300}}, {1100, true, {512, 512, 76}},
  };
  DWORD job = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.colour ? " colour" : " monochrome"));
    const std::vector<ItemValue>& model = c.colour ? colour_model : mono_model;
    // The width of 4960 is what makes a full band 512 rows high. The colour case expects the same
    // 512, although its surface has 24 bits per pixel.
    auto settings = With(A4Monochrome(), {{items::tdmImagePrint, 1},
                                          {items::tdmSrcPaperPrnWidthDot, 4960},
                                          {items::tdmSrcPaperPrnLengthDot, c.length},
                                          {items::dmColor, static_cast<uint32_t>(model[0])},
                                          {items::tdmColorProcess, c.colour ? 0u : 1u},
                                          {items::tdmMachineTypeColor, static_cast<uint32_t>(model[1])}});
    TestDevice& d = Enable(settings);
    ASSERT_NE(d.so, nullptr);
    standin::gdi::SurfaceState state;
    ASSERT_TRUE(standin::gdi::QuerySurface(d.surface, &state));
    EXPECT_TRUE(state.banding);
    EXPECT_EQ(d.so->iBitmapFormat, c.colour ? BMF_24BPP : BMF_1BPP);
    // The bitmap is only as high as a band, or as the page when that is shorter.
    EXPECT_EQ(d.so->sizlBitmap.cy, std::min<LONG>(512, static_cast<LONG>(c.length)));

    ++job;
    ASSERT_TRUE(DrvStartDoc(d.so, nullptr, job));
    int bands = 0;
    ASSERT_TRUE(PrintBandedPage(d.so, &bands));
    ASSERT_TRUE(DrvEndDoc(d.so, 0));
    EXPECT_EQ(bands, static_cast<int>(c.heights.size()));

    const std::string stream = ReadJob(job);
    const auto result = CheckJob(stream);
    EXPECT_TRUE(result.valid()) << Errors(result);
    std::string records;
    // The payloads of the page blocks are joined before decoding, and the record offsets below
    // count from the start of the joined bytes.
    for (const JobBlock& block : SplitBlocks(stream)) {
      if (block.tag == 245) records += block.payload;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(records.data());
    const auto decoded = jobcheck::DecodePageRecords(std::span<const uint8_t>(bytes, records.size()), false);
    std::vector<int32_t> heights;
    int32_t next_top = 0;
    for (const auto& record : decoded.records) {
      if (record.opcode != jobcheck::kOpImage) continue;
      const uint8_t* r = bytes + record.offset;
      // Each image must start at the bottom of the one before it, with the first at 0, so a gap or
      // an overlap between bands fails here. The word at 12 is the top and the one at 20 the
      // bottom, which is not itself part of the band.
      EXPECT_EQ(jobcheck::LoadI32(r + 12), next_top);  // bands follow each other down the page
      heights.push_back(jobcheck::LoadI32(r + 20) - jobcheck::LoadI32(r + 12));
      next_top = jobcheck::LoadI32(r + 20);
    }
    EXPECT_EQ(heights, c.heights);
    Disable(d);
  }
}

TEST_F(PdevTest, VectorSurfaceIsTheDevicesPrintableArea) {
  struct Case {
    std::vector<ItemSetting> settings;
    ULONG format;
  };
  // The one-bit option takes effect on a monochrome page only; with colour on, the surface stays
  // at 24 bits.
  const Case cases[] = {
      {A4Monochrome(), BMF_24BPP},
      {With(A4Monochrome(), {{items::tdmHiddenFunc30, 1}}), BMF_1BPP},
      {With(A4Monochrome(), {{items::tdmHiddenFunc30, 1}, {items::dmColor, 2}}), BMF_24BPP},
  };
  for (const Case& c : cases) {
    TestDevice& d = Enable(c.settings);
    ASSERT_NE(d.so, nullptr);
    EXPECT_EQ(d.so->iType, STYPE_DEVICE);
    EXPECT_EQ(d.so->sizlBitmap.cx, 4760);
    EXPECT_EQ(d.so->sizlBitmap.cy, 6816);
    EXPECT_EQ(d.so->iBitmapFormat, c.format);
    EXPECT_EQ(d.so->dhpdev, reinterpret_cast<DHPDEV>(d.pdev));
    Disable(d);
  }
  // No printable area: no surface.
  TestDevice& empty = Enable(With(A4Monochrome(), {{items::tdmSrcPaperPrnLengthDot, 0}, {items::tdmImagePrint, 1}}));
  ASSERT_NE(empty.pdev, nullptr);
  EXPECT_EQ(empty.surface, nullptr);
}

// Two DEVMODEs of this driver as a reset compares them.
class SettingsPair {
 public:
  SettingsPair() : old_(kOutwardDevmodeSize, 0), new_(kOutwardDevmodeSize, 0) {
    for (auto* copy : {&old_, &new_}) {
      // Exactly four bytes are copied, so the terminating zero of the literal does not reach the
      // buffer.
      std::memcpy(copy->data() + devmode_at::kSignature, "TQDX", 4);
      AsDevmode(copy->data())->dmSize = sizeof(DEVMODEW);
      AsDevmode(copy->data())->dmDriverExtra = static_cast<WORD>(kPrivateDevmodeExtra);
      AsDevmode(copy->data())->dmPrintQuality = 600;
      AsDevmode(copy->data())->dmColor = 1;
    }
  }
  std::vector<uint8_t>& old_copy() { return old_; }
  std::vector<uint8_t>& new_copy() { return new_; }

 private:
  std::vector<uint8_t> old_;
  std::vector<uint8_t> new_;
};

TEST_F(PdevTest, ResetTakesBackThePageLevelFieldsOfCompatibleSettings) {
  SettingsPair pair;
  auto& o = pair.old_copy();
  auto& n = pair.new_copy();
  AsDevmode(o.data())->dmOrientation = 1;
  AsDevmode(n.data())->dmOrientation = 2;
  AsDevmode(o.data())->dmPaperSize = 9;
  AsDevmode(n.data())->dmPaperSize = 8;
  o[583] = 0;  // tdmImagePrint
  n[583] = 1;
  o[566] = 0x00;  // the plane-use bits, taken as a byte
  n[566] = 0xA5;
  // The word is little-endian, so its bit 13 is bit 5 of the second byte. The new copy sets all
  // eight bits there and the result may show only 0x20.
  o[589 + 1] = 0x00;  // tdmExtOutputEMFSpool: bit 13 of the word at 589
  n[589 + 1] = 0xFF;  // only that bit is taken
  o[224] = 1;         // tdmJobclasp stays the document's
  n[224] = 0;
  o[400] = 0x00;  // tdmOutPaperSize is not the custom slot: stays
  n[400] = 0x05;
  // The merged settings go to a third buffer, which lets the checks tell what came from the new
  // copy and what stayed with the old.
  std::vector<uint8_t> result(o.size(), 0);
  ASSERT_TRUE(CompareSettingsForReset(o.data(), static_cast<uint32_t>(o.size()), n.data(),
                                      static_cast<uint32_t>(n.size()), result.data()));
  EXPECT_EQ(AsDevmode(result.data())->dmOrientation, 2);
  EXPECT_EQ(AsDevmode(result.data())->dmPaperSize, 8);
  EXPECT_EQ(result[583], 1);
  EXPECT_EQ(result[566], 0xA5);
  EXPECT_EQ(result[590], 0x20);
  EXPECT_EQ(result[224], 1);
  EXPECT_EQ(result[400], 0x00);

  // With the custom output slot carried, the output paper and tray come too.
  o[400] = 0x00;
  o[401] = 0x04;  // 1024
  n[426] = 7;     // tdmOutputTrayID
  ASSERT_TRUE(CompareSettingsForReset(o.data(), static_cast<uint32_t>(o.size()), n.data(),
                                      static_cast<uint32_t>(n.size()), result.data()));
  EXPECT_EQ(result[400], 0x05);
  EXPECT_EQ(result[426], 7);
}

// Sets or clears every bit of an item inside an outward DEVMODE: its own bit
// for a one-bit item, else all bytes of its field.
void SetItemBits(std::vector<uint8_t>& copy, ItemNumber item, bool on) {
  // The offset and type come from the item table, so the tests using this helper follow a change
  // of layout. A failed ASSERT leaves only the helper and not the test that called it.
  const ItemDescriptor* descriptor = FindItem(nullptr, item);
  ASSERT_NE(descriptor, nullptr);
  ASSERT_EQ(SectionOf(descriptor->size_type), 1u) << "item " << item << " does not travel in the DEVMODE";
  const auto offset = static_cast<size_t>(descriptor->offset);
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  ASSERT_LE(offset + size, copy.size());
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  if (!IsBitType(type)) {
    std::memset(copy.data() + offset, on ? 0xFF : 0x00, size);
    return;
  }
  // The type code holds the number of the bit within its field. Bit 13, for example, lies in byte
  // 13 / 8 = 1 under the mask 1 << 5, or 0x20.
  const uint32_t bit = type - kTypeFirstBit;
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  uint8_t& byte = copy[offset + bit / 8];
  byte = static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

// Each of these page-level quality fields, differing alone, is taken from
// the new settings in either direction; a one-bit field brings only its
// bit, not the bits of its word that the document keeps.
TEST_F(PdevTest, ResetTakesEachQualityFieldOfTheNewSettings) {
  struct Case {
    const char* name;
    ItemNumber item;
  };
  const Case cases[] = {
      {"black text", items::tdmCharBlack},       {"photo correction", items::tdmAutoCorrectPhoto},
      {"TrueType font", items::tdmTTFont},       {"resolution border", items::tdmResBorder},
      {"smoothing", items::tdmSmoothing},         {"cosmetic line", items::tdmCosmeticLine},
      {"toner-save density type", items::tdmTonerSaveDensityType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both directions are needed: a merge that only added bits would pass when the new settings
    // set the field and fail when they clear it.
    for (const bool set_in_new : {true, false}) {
      SCOPED_TRACE(set_in_new ? "set in the new settings" : "cleared in the new settings");
      SettingsPair pair;
      auto& o = pair.old_copy();
      auto& n = pair.new_copy();
      // The output direction shares the word of the one-bit fields and
      // stays the document's.
      SetItemBits(set_in_new ? n : o, items::tdmExtOutputDirection, true);
      SetItemBits(set_in_new ? n : o, c.item, true);
      // Starts from the old copy and changes the one item. As whole buffers are compared, any
      // other byte taken from the new settings fails too.
      std::vector<uint8_t> expected = o;
      SetItemBits(expected, c.item, set_in_new);
      std::vector<uint8_t> result(o.size(), 0);
      ASSERT_TRUE(CompareSettingsForReset(o.data(), static_cast<uint32_t>(o.size()), n.data(),
                                          static_cast<uint32_t>(n.size()), result.data()));
      EXPECT_EQ(result, expected);
    }
  }
}

TEST_F(PdevTest, ResetRefusesSettingsThatCannotBeCarried) {
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>& old_copy, std::vector<uint8_t>& new_copy);
    uint32_t old_size;
  };
  // Every row spoils one thing in an otherwise acceptable pair. The duplex row changes the old
  // copy, and the short row passes a size one byte under the full DEVMODE while the buffer keeps
  // its length.
  const Case cases[] = {
      {"colour differs", [](auto&, auto& n) { AsDevmode(n.data())->dmColor = 2; }, kOutwardDevmodeSize},
      {"quality differs", [](auto&, auto& n) { AsDevmode(n.data())->dmPrintQuality = 1200; }, kOutwardDevmodeSize},
      {"duplex differs", [](auto& o, auto&) { o[436] |= 0x08; }, kOutwardDevmodeSize},
      {"old copy short", [](auto&, auto&) {}, kOutwardDevmodeSize - 1},
      {"no signature in the new copy", [](auto&, auto& n) { n[220] = 'X'; }, kOutwardDevmodeSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsPair pair;
    c.change(pair.old_copy(), pair.new_copy());
    // The marker shows whether a refused comparison wrote to the result; the first byte must still
    // hold it.
    std::vector<uint8_t> result(kOutwardDevmodeSize, 0x5A);
    EXPECT_FALSE(CompareSettingsForReset(pair.old_copy().data(), c.old_size, pair.new_copy().data(),
                                         kOutwardDevmodeSize, result.data()));
    EXPECT_EQ(result[0], 0x5A);
  }
  // Null copies with a size of 0 must be refused before anything is read from them.
  EXPECT_FALSE(CompareSettingsForReset(nullptr, 0, nullptr, 0, nullptr));
}

}  // namespace
}  // namespace tqdx::test

// Paths, pens and clipping: the pens built from line attributes, the path
// records of strokes and fills, the pen and clip caches of a page and the
// clip-spans records. Every job stream passes the job-stream checker.
#include <cmath>
#include <cstring>
#include <functional>

#include "code64/gr64/clip.h"
#include "code64/gr64/paths.h"
#include "code64/gr64/pdev_reset.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using standin::gdi::ClipRegion;
using standin::gdi::EngineBrush;
using standin::gdi::EnginePath;
using standin::gdi::EngineTransform;
using P = EnginePath;

using Record = PageRecord;

// The fixture installs the output library before a test body runs and gives each printed document
// its own job number. Tests draw through Print and then look only at the decoded records of the
// pages.
class PathsTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A fatal failure in SetUp keeps googletest from running the test body, so a missing library
    // shows up as this one message.
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
  }

  // One document; `draw` runs once per page. The pages' records.
  std::vector<std::vector<Record>> Print(const std::vector<ItemSetting>& settings, int pages,
                                         const std::function<void(SURFOBJ*, int)>& draw) {
    // The number is raised before use, so the first document is job 301, and a test that prints
    // several times in a loop reads back a different job each round.
    return PrintDocument(Enable(settings), ++job_, pages, draw);
  }

  // The result keeps the order of the page, not the order of the opcode list, so tests can compare
  // sequences. A record is kept once as long as the list names no opcode twice.
  static std::vector<Record> Only(const std::vector<Record>& records, std::initializer_list<uint8_t> opcodes) {
    std::vector<Record> kept;
    for (const Record& r : records) {
      for (uint8_t op : opcodes) {
        if (r.opcode == op) kept.push_back(r);
      }
    }
    return kept;
  }

  // With the flags zero there is no LA_GEOMETRIC bit, which makes the line cosmetic. The miter
  // limit is zero too, yet the pen table below expects the same 2560 as for a limit of 10.
  static LINEATTRS Cosmetic() { return LINEATTRS{}; }

  DWORD job_ = 300;
};

// A square and a triangle of Beziers, both closed.
EnginePath TwoFigures() {
  // The square draws three lines and the second figure one Bezier and one line; CloseFigure
  // supplies the last edge of both. The bounds over both figures are 100 to 360 across and 100 to
  // 350 down. The expected sizes in the tests are counted from these numbers, so a change here
  // changes them too.
  EnginePath path;
  path.MoveTo(P::Point(100, 100));
  path.LineTo(P::Point(200, 100));
  path.LineTo(P::Point(200, 200));
  path.LineTo(P::Point(100, 200));
  path.CloseFigure();
  path.MoveTo(P::Point(300, 300));
  path.BezierTo(P::Point(320, 280), P::Point(340, 280), P::Point(360, 300));
  path.LineTo(P::Point(330, 350));
  path.CloseFigure();
  return path;
}

// Calls BuildPen directly on an enabled device, with no document open. Each case pairs line
// attributes and a transform with the pen fields they must give, or with a refusal.
TEST_F(PathsTest, PensFromLineAttributes) {
  TestDevice& device = Enable(A4Monochrome());
  ASSERT_NE(device.pdev, nullptr);
  // Style entries are a union: a cosmetic line counts its dashes in whole units through .l, a
  // geometric one in floats through .e. Filling the wrong member would hand over a meaningless bit
  // pattern.
  FLOAT_LONG cosmetic_style[] = {{.l = 3}, {.l = 1}};
  FLOAT_LONG geometric_style[] = {{.e = 1.0f}, {.e = 1.0f}};
  const EngineTransform identity;
  const EngineTransform doubled(XFORML{2, 0, 0, 2, 0, 0});
  // Both diagonal entries are zero here, so a width worked out from the diagonal alone would
  // collapse. The expected width stays 3.
  const EngineTransform turned(XFORML{0, 1, -1, 0, 0, 0});  // 90 degrees
  // This matrix sends every point to the origin, so no pen width can come out of it and BuildPen
  // must answer 0.
  const EngineTransform flat(XFORML{0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    LINEATTRS attributes;
    const EngineTransform* transform;
    int built;
    uint16_t width, unit, join, cap, phase;
    uint32_t miter, pattern;
  };
  auto geometric = [](float width) {
    LINEATTRS a{};
    a.fl = LA_GEOMETRIC;
    a.elWidth.e = width;
    a.eMiterLimit = 10.0f;
    a.iJoin = JOIN_MITER;
    a.iEndCap = ENDCAP_BUTT;
    return a;
  };
  // LA_STYLED without LA_GEOMETRIC keeps this a cosmetic line. Its 3-1 style must come out as
  // 0xFFFFFF00, which is 24 bits set and 8 clear, so one style unit covers 8 bits of the pattern.
  LINEATTRS dashed{};
  dashed.fl = LA_STYLED;
  dashed.cstyle = 2;
  dashed.pstyle = cosmetic_style;
  dashed.eMiterLimit = 10.0f;
  // The style is given by cstyle and pstyle alone; the flags hold just LA_GEOMETRIC. At width 1
  // the 1-1 style becomes the alternating bits 0xAAAAAAAA, while the same style at width 3 is
  // refused.
  LINEATTRS alternate = geometric(1.0f);
  alternate.cstyle = 2;
  alternate.pstyle = geometric_style;
  LINEATTRS low_miter = geometric(1.0f);
  low_miter.eMiterLimit = 0.5f;
  LINEATTRS high_miter = geometric(1.0f);
  high_miter.eMiterLimit = 100000.0f;
  LINEATTRS wide_styled = geometric(3.0f);
  wide_styled.cstyle = 2;
  wide_styled.pstyle = geometric_style;
  LINEATTRS integer_width = geometric(0);
  // Overwrites the float member of the union with the integer 4. Read as a float those bits are
  // almost zero, so the expected width of 4 shows that BuildPen also takes a width stored as an
  // integer.
  integer_width.elWidth.l = 4;
  // After the transform the columns are built, width, unit, join, cap, phase, miter limit and
  // pattern. The miter limit is in 256ths: 10 gives 2560, 0.5 is raised to 1 and gives 256, and
  // 100000 is cut to 32767. The copied attributes still point at the style arrays above, which
  // must therefore outlive the loop.
  const Case cases[] = {
      {"cosmetic solid", Cosmetic(), &identity, 1, 1, 1, 0, 0, 0, 2560, 0xFFFFFFFF},
      {"cosmetic dashed 3-1 at 600 dpi", dashed, &identity, 1, 1, 1, 0, 0, 0, 2560, 0xFFFFFF00},
      {"geometric alternate", alternate, &identity, 1, 1, 1, 2, 1, 0, 2560, 0xAAAAAAAA},
      {"miter limit below 1", low_miter, &identity, 1, 1, 1, 2, 1, 0, 256, 0xFFFFFFFF},
      {"miter limit above 32767", high_miter, &identity, 1, 1, 1, 2, 1, 0, 32767u * 256, 0xFFFFFFFF},
      {"width 3 scaled by 2", geometric(3.0f), &doubled, 1, 6, 1, 2, 1, 0, 2560, 0xFFFFFFFF},
      {"width 3 turned 90 degrees", geometric(3.0f), &turned, 1, 3, 1, 2, 1, 0, 2560, 0xFFFFFFFF},
      {"width below one pixel", geometric(0.5f), &doubled, 1, 1, 1, 2, 1, 0, 2560, 0xFFFFFFFF},
      {"integer width", integer_width, &identity, 1, 4, 1, 2, 1, 0, 2560, 0xFFFFFFFF},
      {"a transform without area", geometric(2.0f), &flat, 0, 0, 0, 0, 0, 0, 0, 0},
      {"a styled wide line", wide_styled, &identity, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PenAttributes pen{};
    // Starts at a value BuildPen has no reason to store, so an output it left untouched fails the
    // check. The flag is expected even when the pen itself is refused.
    int is_geometric = -1;
    EXPECT_EQ(BuildPen(device.pdev, &c.attributes, 0x123456, c.transform->get(), &pen, &is_geometric), c.built);
    EXPECT_EQ(is_geometric, (c.attributes.fl & LA_GEOMETRIC) ? 1 : 0);
    // For a refused pen the zeros in the table are only fillers; nothing is asked of the
    // attributes.
    if (!c.built) continue;
    EXPECT_EQ(pen.width, c.width);
    EXPECT_EQ(pen.unit, c.unit);
    EXPECT_EQ(pen.join, c.join);
    EXPECT_EQ(pen.cap, c.cap);
    EXPECT_EQ(pen.phase, c.phase);
    EXPECT_EQ(pen.miter_limit, c.miter);
    EXPECT_EQ(pen.pattern, c.pattern) << std::hex << pen.pattern;
    EXPECT_EQ(pen.color, 0x123456u);
  }
}

TEST_F(PathsTest, FillSendsOnePathRecordOfLinesAndBeziers) {
  const EnginePath path = TwoFigures();
  const EngineBrush brush = EngineBrush::Solid(0x0000FF);
  const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) {
    EXPECT_EQ(DrvFillPath(so, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE), TRUE);
  });
  ASSERT_EQ(pages.size(), 1u);
  // Both path opcodes are collected: 17 is expected where the path holds a Bezier and 18 where it
  // has lines only. One record in total proves the two figures were not split.
  const auto paths = Only(pages[0], {17, 18});
  ASSERT_EQ(paths.size(), 1u);
  const Record& r = paths[0];
  EXPECT_EQ(r.opcode, 17);
  EXPECT_EQ(r.U8(2), kPathFillWinding | kPathClosed | kPathSeveral);
  EXPECT_EQ(r.U32(8), 100u);  // bounds in device pixels, control points included
  EXPECT_EQ(r.U32(12), 100u);
  EXPECT_EQ(r.U32(16), 360u);
  EXPECT_EQ(r.U32(20), 350u);
  // In numbers this is 12 + 7 + 6 + 1 = 26. The closing edges add nothing, as the next check
  // shows: the square has four sides but counts 3 segments.
  EXPECT_EQ(r.U32(24), 3u * 4 + 7u * 1 + 3u * 2 + 1);  // 4 lines, 1 Bezier, 2 subpaths
  EXPECT_EQ(r.U32(28), 3u);                           // first subpath: 3 segments
  EXPECT_EQ(r.U32(32), static_cast<uint32_t>(P::Fix(100)));
  // The colour set carries the brush colour with red and blue exchanged.
  const auto colors = Only(pages[0], {48});
  ASSERT_FALSE(colors.empty());
}

// Unlike the fill, this stroke gives one record per figure, so kPathSeveral must be absent from
// the flags.
TEST_F(PathsTest, ClosedStrokeOfTwoSubpathsIsSentPerSubpath) {
  const EnginePath path = TwoFigures();
  const EngineBrush brush = EngineBrush::Solid(0);
  LINEATTRS line = Cosmetic();
  const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) {
    EXPECT_EQ(DrvStrokePath(so, path.get(), nullptr, nullptr, brush.get(), nullptr, &line, 0x0D0D), TRUE);
  });
  ASSERT_EQ(pages.size(), 1u);
  const auto paths = Only(pages[0], {17, 18});
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].opcode, 18);  // no Bezier seen yet
  EXPECT_EQ(paths[1].opcode, 17);
  // Both records carry the bounds of the whole path. The square ends at y = 200, yet its record
  // too must name 350 as the bottom.
  for (const Record& r : paths) {
    EXPECT_EQ(r.U8(2), kPathStroke | kPathClosed);
    EXPECT_EQ(r.U32(8), 100u);
    EXPECT_EQ(r.U32(20), 350u);
  }
  // The square takes three lines of 3 plus 3 for its subpath, 12 in total. The other figure takes
  // 7 for the Bezier, 3 for the line and 3 for the subpath, 13 in total. The extra 1 of the
  // combined fill record does not appear here.
  EXPECT_EQ(paths[0].U32(24), 3u * 3 + 3);
  EXPECT_EQ(paths[1].U32(24), 7u + 3 + 3);
}

TEST_F(PathsTest, PenRecordsFollowOnlyWhatChanged) {
  EnginePath path;
  path.MoveTo(P::Point(10, 10));
  path.LineTo(P::Point(500, 10));
  const EngineBrush brush = EngineBrush::Solid(0);
  LINEATTRS butt{};
  butt.fl = LA_GEOMETRIC;
  butt.elWidth.e = 2.0f;
  butt.eMiterLimit = 10.0f;
  butt.iEndCap = ENDCAP_BUTT;
  LINEATTRS square = butt;
  square.iEndCap = ENDCAP_SQUARE;
  const auto pages = Print(A4Monochrome(), 2, [&](SURFOBJ* so, int) {
    // The first stroke meets an empty cache, the second repeats the same pen and the third differs
    // from it in the end cap alone.
    for (LINEATTRS* line : {&butt, &butt, &square}) {
      EXPECT_EQ(DrvStrokePath(so, path.get(), nullptr, nullptr, brush.get(), nullptr, line, 0x0D0D), TRUE);
    }
  });
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& page : pages) {
    std::vector<int> pen;
    for (const Record& r : Only(page, {51, 52, 53, 54})) pen.push_back(r.opcode);
    // The first stroke sends 51 to 54, the repeated one sends nothing, and the square cap sends
    // just 53. Page two must show the same list, although page one ended with a pen already set.
    EXPECT_EQ(pen, (std::vector<int>{51, 52, 53, 54, 53}));  // the page start empties the cache
    // A stroke whose pen was already known must still draw, so three strokes give three path
    // records.
    EXPECT_EQ(Only(page, {17, 18}).size(), 3u);
  }
}

TEST_F(PathsTest, ClipsAreSentOncePerPage) {
  const EnginePath path = TwoFigures();
  const EngineBrush brush = EngineBrush::Solid(0);
  const ClipRegion rectangle = ClipRegion::Rectangle(RECTL{0, 0, 1000, 1000});
  const RECTL parts[] = {{0, 0, 100, 100}, {200, 200, 400, 300}};
  const ClipRegion region = ClipRegion::Region(parts);
  const auto pages = Print(A4Monochrome(), 2, [&](SURFOBJ* so, int) {
    // The cast gives the list a single element type; a bare nullptr would stop the type from being
    // deduced. Each clip comes twice so that the second use has to be answered from the cache.
    for (CLIPOBJ* clip : {rectangle.get(), rectangle.get(), region.get(), region.get(), (CLIPOBJ*)nullptr}) {
      EXPECT_EQ(DrvFillPath(so, path.get(), clip, brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE), TRUE);
    }
  });
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& page : pages) {
    std::vector<int> clips;
    for (const Record& r : page) {
      // A path record serves as a clip when the low three bits of its flags equal kPathClip. Only
      // opcode 18 is turned into the label 5, so a region sent with Bezier records would show up
      // as 17 and fail.
      if (r.opcode == 16 || r.opcode == 55 || ((r.opcode == 17 || r.opcode == 18) && (r.U8(2) & 7) == kPathClip)) {
        clips.push_back(r.opcode == 18 ? 5 : r.opcode);
      }
    }
    // Rectangle once, the region's clip path once, the reset once.
    EXPECT_EQ(clips, (std::vector<int>{16, 5, 55}));
  }
}

// The clip records of a page, in order: 16 a clip rectangle, 5 a clip
// path, 55 a reset.
std::vector<int> ClipRecords(const std::vector<Record>& page) {
  // Drawn shapes share opcodes with clips, so the flag byte decides: 5 for a rectangle, kPathClip
  // in the low three bits for a path. The 5 pushed for a clip path is a label of this list and not
  // an opcode.
  std::vector<int> clips;
  for (const Record& r : page) {
    if ((r.opcode == 16 && r.U8(2) == 5) || r.opcode == 55 ||
        ((r.opcode == 17 || r.opcode == 18) && (r.U8(2) & 7) == kPathClip)) {
      clips.push_back(r.opcode == 16 || r.opcode == 55 ? r.opcode : 5);
    }
  }
  return clips;
}

// The printer keeps its clip from one page to the next: the first drawing
// of a page tells it what it needs, even when that is no clip at all.
TEST_F(PathsTest, ClipKindCarriesAcrossPages) {
  const EnginePath path = TwoFigures();
  const EngineBrush brush = EngineBrush::Solid(0);
  const ClipRegion rectangle = ClipRegion::Rectangle(RECTL{0, 0, 1000, 1000});
  const RECTL parts[] = {{0, 0, 100, 100}, {200, 200, 400, 300}};
  const ClipRegion region = ClipRegion::Region(parts);
  // The enum lets the table name clips without holding pointers; clip_of turns a name into the
  // region object, or into null for no clip.
  enum Clip { kNone, kRect, kRegion };
  auto clip_of = [&](Clip c) -> CLIPOBJ* { return c == kRect ? rectangle.get() : c == kRegion ? region.get() : nullptr; };
  struct Case {
    const char* name;
    Clip last_of_page_one;
    std::vector<Clip> page_two;
    std::vector<int> page_two_clips;
  };
  // Each row gives the last clip of page one, the calls of page two and the clip records page two
  // must then hold. Two unclipped calls after a rectangle need one reset, not two. A clip that
  // matches the last one of page one is sent again, but only once. If neither page clips, no
  // record is sent.
  const Case cases[] = {
      {"rectangle, then unclipped", kRect, {kNone, kNone}, {55}},
      {"clip path, then unclipped", kRegion, {kNone}, {55}},
      {"the same rectangle again", kRect, {kRect, kRect}, {16}},
      {"the same clip path again", kRegion, {kRegion, kNone}, {5, 55}},
      {"unclipped on both pages", kNone, {kNone}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pages = Print(A4Monochrome(), 2, [&](SURFOBJ* so, int page) {
      // Pages count from 0. Page one first draws unclipped and then with the clip under test, so
      // the printer's state at the page break is the one named in the row.
      const std::vector<Clip> calls = page == 0 ? std::vector<Clip>{kNone, c.last_of_page_one} : c.page_two;
      for (Clip clip : calls) {
        EXPECT_EQ(DrvFillPath(so, path.get(), clip_of(clip), brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE), TRUE);
      }
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(ClipRecords(pages[1]), c.page_two_clips);
  }
}

// A device reset between pages hands the document on; the printer still
// holds the clip of the old device's last page.
TEST_F(PathsTest, ClipKindCarriesThroughADeviceReset) {
  const EnginePath path = TwoFigures();
  const EngineBrush brush = EngineBrush::Solid(0);
  const ClipRegion rectangle = ClipRegion::Rectangle(RECTL{0, 0, 1000, 1000});
  // Both devices are enabled before the document starts, because the reset needs the old and the
  // new one alive together.
  TestDevice& first = Enable(A4Monochrome());
  TestDevice& second = Enable(A4Monochrome());
  ASSERT_TRUE(first.so && second.so);
  // Both DrvStartDoc calls use this one number. The output can then be read back as a single job
  // holding the page of each device.
  const DWORD job = ++job_;
  ASSERT_TRUE(DrvStartDoc(first.so, nullptr, job));
  ASSERT_TRUE(DrvStartPage(first.so));
  EXPECT_EQ(DrvFillPath(first.so, path.get(), rectangle.get(), brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE), TRUE);
  ASSERT_TRUE(DrvSendPage(first.so));
  // The reset comes after the first page is sent and before the second device starts its document.
  // The first device gets no DrvEndDoc; the second ends the job for both.
  ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(first.pdev), reinterpret_cast<DHPDEV>(second.pdev)));
  ASSERT_TRUE(DrvStartDoc(second.so, nullptr, job));
  ASSERT_TRUE(DrvStartPage(second.so));
  EXPECT_EQ(DrvFillPath(second.so, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE), TRUE);
  ASSERT_TRUE(DrvSendPage(second.so));
  ASSERT_TRUE(DrvEndDoc(second.so, 0));
  const std::string stream = ReadJob(job);
  EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
  const auto pages = PagesOfJob(stream);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(ClipRecords(pages[0]), (std::vector<int>{16}));
  // The second device draws without a clip and has sent none itself, so this reset can only come
  // from the state handed over by the first. Without the handover the list would be empty, as for
  // two unclipped pages.
  EXPECT_EQ(ClipRecords(pages[1]), (std::vector<int>{55}));
}

// A clip the printer could not be given must not let the call draw
// unclipped: the call fails, and the next one sends the clip.
TEST_F(PathsTest, ClipRecordThatCannotBeWrittenFailsTheCall) {
  const EnginePath path = TwoFigures();
  const EngineBrush brush = EngineBrush::Solid(0);
  const ClipRegion rectangle = ClipRegion::Rectangle(RECTL{0, 0, 1000, 1000});
  const RECTL parts[] = {{0, 0, 100, 100}, {200, 200, 400, 300}};
  const ClipRegion region = ClipRegion::Region(parts);
  for (const ClipRegion* clip : {&rectangle, &region}) {
    SCOPED_TRACE(clip == &rectangle ? "clip rectangle" : "clip path");
    const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) {
      Pdev* pdev = PdevOfSurface(so);
      ASSERT_NE(pdev, nullptr);
      // Brush, colours, mode and raster operation are sent and cached here,
      // so the clip is the first record of the next call.
      ASSERT_EQ(DrvFillPath(so, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE), TRUE);
      // The page's block is filled up to where the clip needs a new one.
      RecordWriter& writer = pdev->writer;
      // Resets serve as filler because they are small and the shape list below ignores them. The
      // loop stops once the block has no more than one clip rectangle's bytes left.
      while (writer.tail->end - writer.tail->write_position > static_cast<ptrdiff_t>(kClipRectangleRecordBytes)) {
        ASSERT_NE(EmitClipReset(writer), nullptr);
      }
      const uint8_t* end_before = writer.tail->write_position;
      // Lets no further allocation succeed and fails one, which hits the new block the clip needs.
      // It is switched off right after the call so that the retry can get its memory.
      standin::InjectAllocationFailure(0, 1);
      EXPECT_EQ(DrvFillPath(so, path.get(), clip->get(), brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE), FALSE);
      standin::InjectAllocationFailure(-1);
      EXPECT_EQ(writer.tail->write_position, end_before);  // nothing drawn
      // The same clip again: had the failed attempt been remembered as sent, this call would draw
      // with no clip record before it.
      EXPECT_EQ(DrvFillPath(so, path.get(), clip->get(), brush.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE), TRUE);
    });
    ASSERT_EQ(pages.size(), 1u);
    // Two fills reached the page, the second behind its clip.
    std::vector<char> shapes;  // 'c' a clip, 'f' a fill
    for (const Record& r : pages[0]) {
      if (r.opcode == 17 || r.opcode == 18) shapes.push_back((r.U8(2) & 7) == kPathClip ? 'c' : 'f');
      // Opcode 16 also draws plain rectangles, so only flag byte 5 counts as a clip here.
      if (r.opcode == 16) shapes.push_back(r.U8(2) == 5 ? 'c' : 'f');
    }
    // The first f is the priming fill and the c and f after it come from the retry. A fill let
    // through by the failed call would add another f.
    EXPECT_EQ(std::string(shapes.begin(), shapes.end()), "fcf");
  }
}

TEST_F(PathsTest, ClipSpansComeInBatchesInsideTheTarget) {
  struct Case {
    const char* name;
    RECTL clip;
    RECTL target;
    std::vector<std::pair<uint8_t, uint32_t>> batches;  // flags, items
    int32_t first_y, first_x, last_x;
  };
  // Rows go out in batches of at most 2000, so 3000 rows make 2000 and 1000. In these cases bit
  // 0x02 marks the first batch, 0x08 the last and 0x10 the wide items. The last x is inclusive: a
  // right edge of 20 gives 19. Cutting -50 to 70000 by a target 300 wide gives 0 to 299.
  const Case cases[] = {
      {"3000 rows", {10, 0, 20, 3000}, {0, 0, 100, 3000}, {{0x02, 2000}, {0x0C, 1000}}, 0, 10, 19},
      {"cut to the target", {-50, 5, 70000, 8}, {0, 0, 300, 100}, {{0x0A, 3}}, 5, 0, 299},
      {"beyond 16 bits", {40000, 40000, 40010, 40002}, {0, 0, 50000, 50000}, {{0x1A, 2}}, 40000, 40000, 40009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second rectangle has equal top and bottom and so no rows. It makes the clip a region of
    // two parts without adding to the expected item counts.
    const RECTL parts[] = {c.clip, {c.clip.left, c.clip.bottom + 10, c.clip.left + 1, c.clip.bottom + 10}};
    const ClipRegion clip = ClipRegion::Region(parts);
    const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) {
      auto* pdev = reinterpret_cast<Pdev*>(so->dhpdev);
      EXPECT_NE(SendClipSpans(pdev, clip.get(), c.target), nullptr);
    });
    ASSERT_EQ(pages.size(), 1u);
    const auto spans = Only(pages[0], {19});
    ASSERT_EQ(spans.size(), c.batches.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      const bool wide = (c.batches[i].first & 0x10) != 0;
      EXPECT_EQ(spans[i].U8(2), c.batches[i].first);
      // Past a header of 24 bytes, an item is three numbers: 6 bytes when they fit in 16 bits, 12
      // when they do not, as with 40000.
      EXPECT_EQ((spans[i].bytes.size() - 24) / (wide ? 12 : 6), c.batches[i].second);
    }
    const Record& first = spans[0];
    const bool wide = (c.batches[0].first & 0x10) != 0;
    // Reads the k-th number of the first record at the width its flags call for. The first item
    // holds the row, the first x and the last x.
    auto item = [&](int k) {
      const auto* p = reinterpret_cast<const uint8_t*>(first.bytes.data()) + 24;
      return wide ? jobcheck::LoadI32(p + 4 * k) : jobcheck::LoadI16(p + 2 * k);
    };
    EXPECT_EQ(item(0), c.first_y);
    EXPECT_EQ(item(1), c.first_x);
    EXPECT_EQ(item(2), c.last_x);
  }
}

TEST_F(PathsTest, LongPathsUnderThePathLimit) {
  EnginePath path;
  path.MoveTo(P::Point(0, 0));
  // 6000 separate segments that zigzag over x from 0 to 399 while y climbs to 600. The path stays
  // open.
  for (int i = 1; i <= 6000; ++i) path.LineTo(P::Point(i % 400, i / 10));
  const EngineBrush brush = EngineBrush::Solid(0);
  LINEATTRS cosmetic = Cosmetic();
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 3.0f;
  wide.eMiterLimit = 10.0f;
  auto settings = A4Monochrome();
  settings.push_back({items::tdmHidden2Func11, 1});
  const auto pages = Print(settings, 1, [&](SURFOBJ* so, int) {
    // A cosmetic stroke is always sent; a wide one and a fill go to the
    // engine, which cannot draw on the device surface.
    EXPECT_EQ(DrvStrokePath(so, path.get(), nullptr, nullptr, brush.get(), nullptr, &cosmetic, 0x0D0D), TRUE);
    EXPECT_EQ(DrvStrokePath(so, path.get(), nullptr, nullptr, brush.get(), nullptr, &wide, 0x0D0D), FALSE);
    EXPECT_EQ(DrvFillPath(so, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, 0), FALSE);
  });
  ASSERT_EQ(pages.size(), 1u);
  // One record means that the two refused calls left nothing on the page before they gave up.
  EXPECT_EQ(Only(pages[0], {17, 18}).size(), 1u);
}

TEST_F(PathsTest, HookRefusals) {
  const EnginePath path = TwoFigures();
  const EngineBrush solid = EngineBrush::Solid(0);
  const EngineBrush hatch = EngineBrush::Hatch(HS_CROSS, nullptr);
  LINEATTRS line = Cosmetic();
  // A zeroed surface has no device behind it. The answer must be DDI_ERROR, which is distinct from
  // the FALSE used to pass a call on to the engine.
  SURFOBJ foreign{};
  SetLastError(0);
  EXPECT_EQ(DrvFillPath(&foreign, path.get(), nullptr, solid.get(), nullptr, 0x0D0D, 0), static_cast<BOOL>(DDI_ERROR));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) {
    // A patterned pen is left to the engine; a brush that cannot be
    // realised (a hatch without colours) is an error.
    EXPECT_EQ(DrvStrokePath(so, path.get(), nullptr, nullptr, hatch.get(), nullptr, &line, 0x0D0D), FALSE);
    // Clears the last error so that the value read below comes from this call.
    SetLastError(0);
    EXPECT_EQ(DrvFillPath(so, path.get(), nullptr, hatch.get(), nullptr, 0x0D0D, 0), static_cast<BOOL>(DDI_ERROR));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // Runs on the same page after the refused calls to show that drawing still works. The stroke
    // and the fill travel in one record, so it is the only path record of the page.
    EXPECT_EQ(DrvStrokeAndFillPath(so, path.get(), nullptr, nullptr, solid.get(), &line, solid.get(), nullptr, 0x0D0D,
                                   FP_WINDINGMODE),
              TRUE);
  });
  ASSERT_EQ(pages.size(), 1u);
  const auto paths = Only(pages[0], {17, 18});
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].U8(2) & 7, kPathStrokeFillWinding);
}

TEST_F(PathsTest, GlyphOutlineOffsetsAndLimits) {
  const EnginePath path = TwoFigures();
  uint8_t buffer[512] = {};
  int closed = 0;
  const uint32_t used = BuildGlyphOutline(nullptr, path.get(), &closed, buffer, sizeof(buffer), 16, -16);
  // The bytes are a count word, 12 for the start of the square, 36 for its lines, 12 for the
  // second start, 28 for the Bezier and 12 for the line: 104 in total.
  EXPECT_EQ(used, 4u + 12 + 3 * 12 + 12 + 28 + 12);
  EXPECT_EQ(closed, 1);
  // The count is 25 words of 4 bytes, which is 100 bytes; the count word itself is not included.
  EXPECT_EQ(jobcheck::LoadU32(buffer), 3u * 4 + 7 + 3 * 2);
  // The offsets are added in the path's fixed-point units and not in whole pixels, with x and y
  // moved separately.
  EXPECT_EQ(jobcheck::LoadI32(buffer + 8), P::Fix(100) + 16);
  EXPECT_EQ(jobcheck::LoadI32(buffer + 12), P::Fix(100) - 16);
  // Too small a buffer, or offsets that leave 32 bits, give nothing.
  EXPECT_EQ(BuildGlyphOutline(nullptr, path.get(), &closed, buffer, 40, 0, 0), 0u);
  EXPECT_EQ(BuildGlyphOutline(nullptr, path.get(), &closed, buffer, sizeof(buffer), INT32_MAX, 0), 0u);
}

}  // namespace
}  // namespace tqdx::test

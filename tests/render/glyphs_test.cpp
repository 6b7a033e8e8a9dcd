// Text as glyph images the printer keeps: the run-length glyph compressor
// against the checker's own expander, the glyph cache and its generations,
// and the download-mode records of a page (download font, downloads,
// reference strings, glyphs kept or drawn once). Every job stream passes
// the job-stream checker.
#include <algorithm>
#include <functional>
#include <optional>

#include "code64/gr64/glyph_compressor.h"
#include "code64/gr64/glyphs.h"
#include "code64/gr64/text_out.h"
#include "jobcheck/glyph_codec.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using standin::gdi::EngineBrush;
using standin::gdi::EngineFont;
using standin::gdi::EngineString;
using standin::gdi::FontParams;
using standin::gdi::StringParams;
using Bytes = std::vector<uint8_t>;

Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Compress(const Bytes& in, size_t capacity) {
  Bytes out(capacity + 1, 0xEE);
  const int64_t length = CompressGlyphBits(in.data(), in.size(), out.data(), capacity);
  if (length < 0) return {0xDE, 0xAD};
  EXPECT_EQ(out[capacity], 0xEE) << "written past the capacity";
  out.resize(static_cast<size_t>(length));
  return out;
}

// ---- compressor -------------------------------------------------------------------

TEST(GlyphCompressor, RunsAsTheyTravel) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  };
  const Case cases[] = {
      {"repeat after zeros, literal, long zero skip",
       Join({{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x42}, Zeros(17), {0x18, 0x18}}),
       {0x9A, 0xFF, 0x01, 0x81, 0x42, 0x79, 0x02, 0x18, 0x18}},
      {"300 zeros before a byte", Join({Zeros(300), {0x01}}), {0x78, 0xFF, 0x1E, 0x01}},
      {"three equal inside a literal", {0x09, 0x05, 0x05, 0x05, 0x07, 0x01}, {0x05, 0x09, 0x05, 0x05, 0x05, 0x07, 0x01}},
      {"three equal before a zero", {0x09, 0x05, 0x05, 0x05, 0x00, 0x01}, {0x00, 0x09, 0x81, 0x05, 0x08, 0x01}},
      {"three equal at the start", {0x05, 0x05, 0x05, 0x07}, {0x81, 0x05, 0x00, 0x07}},
      {"four equal end a literal", {0x01, 0x02, 0x03, 0x03, 0x03, 0x03}, {0x01, 0x01, 0x02, 0x82, 0x03}},
      {"trailing zeros are left out", Join({{0x11}, Zeros(40)}), {0x00, 0x11}},
      {"only zeros", Zeros(64), {}},
      {"repeat with count extension", Bytes(300, 0x7E), {0x87, 0xFF, 0x24, 0x7E}},
      {"literal with count extension",
       [] {
         Bytes b;
         for (int i = 0; i < 20; ++i) b.push_back(static_cast<uint8_t>(1 + i));
         return b;
       }(),
       [] {
         Bytes b{0x07, 0x0C};
         for (int i = 0; i < 20; ++i) b.push_back(static_cast<uint8_t>(1 + i));
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compress(c.in, c.in.size() + 8), c.out);
  }
}

// Glyph-like bitmaps (rows of spans, stripes, noise) compress to what the
// checker's reference encoder makes, and expand back to the bitmap.
TEST(GlyphCompressor, RoundTripsThroughTheCheckersExpander) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return static_cast<uint8_t>(seed >> 16);
  };
  std::vector<Bytes> inputs;
  for (int rows : {1, 7, 40, 600}) {
    for (int kind = 0; kind < 4; ++kind) {
      const int bytes_per_row = 1 + rows % 9 + kind;
      Bytes glyph(static_cast<size_t>(rows * bytes_per_row), 0);
      for (int r = 0; r < rows; ++r) {
        for (int b = 0; b < bytes_per_row; ++b) {
          uint8_t& v = glyph[static_cast<size_t>(r * bytes_per_row + b)];
          switch (kind) {
            case 0: v = (b >= r % bytes_per_row) ? 0xFF : 0; break;  // a slanted stem
            case 1: v = (r / 3) % 2 ? 0xAA : 0x55; break;             // stripes
            case 2: v = next() & next(); break;                        // sparse noise
            default: v = next(); break;                                // noise
          }
        }
      }
      inputs.push_back(std::move(glyph));
    }
  }
  for (const Bytes& in : inputs) {
    const size_t capacity = (in.size() + 3) & ~size_t{3};
    Bytes ours(capacity);
    const int64_t length = CompressGlyphBits(in.data(), in.size(), ours.data(), capacity);
    Bytes reference(capacity);
    EXPECT_EQ(length, jobcheck::CompressGlyphRuns(in, reference));
    const uint32_t kept = CompressGlyph(nullptr, in.data(), ours.data(), static_cast<uint32_t>(capacity),
                                        1, static_cast<uint32_t>(in.size()));
    if (length <= 0) {
      EXPECT_EQ(kept, 0u);  // sent raw
      continue;
    }
    EXPECT_EQ(kept, static_cast<uint32_t>(length));
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + length, reference.begin()));
    Bytes back(in.size(), 0xEE);
    const auto expanded = jobcheck::ExpandGlyphRuns({ours.data(), static_cast<size_t>(length)}, in.size(), back.data());
    ASSERT_TRUE(expanded.ok) << expanded.reason;
    EXPECT_EQ(back, in);
  }
}

TEST(GlyphCompressor, StopsAtTheCapacityAndKeepsLargeLengths) {
  const Bytes in = {0x01, 0x02, 0x03, 0x04};  // a literal of 4 needs 5 bytes
  Bytes out(8, 0xEE);
  EXPECT_EQ(CompressGlyphBits(in.data(), in.size(), out.data(), 5), 5);
  EXPECT_EQ(CompressGlyphBits(in.data(), in.size(), out.data(), 4), -1);
  EXPECT_EQ(out[4], 0x04);  // from the call that fitted; nothing beyond its capacity
  EXPECT_EQ(CompressGlyph(nullptr, in.data(), out.data(), 4, 1, 4), 0u);

  // A large glyph at a high resolution: its compressed length needs more
  // than 16 bits.
  Bytes big;
  for (int group = 0; group < 40000; ++group) {
    for (uint8_t b : {uint8_t(1 + group % 250), uint8_t(2 + group % 250), uint8_t(3 + group % 250)}) big.push_back(b);
    big.insert(big.end(), 5, 0);
  }
  Bytes packed((big.size() + 3) & ~size_t{3});
  const uint32_t length = CompressGlyph(nullptr, big.data(), packed.data(), static_cast<uint32_t>(packed.size()),
                                        1000, static_cast<uint32_t>(big.size() / 1000));
  EXPECT_EQ(length, 40000u * 4);
  Bytes back(big.size());
  ASSERT_TRUE(jobcheck::ExpandGlyphRuns({packed.data(), length}, big.size(), back.data()).ok);
  EXPECT_EQ(back, big);
}

// ---- cache --------------------------------------------------------------------------

class GlyphsTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
  }

  using Record = PageRecord;
  using Page = PageRecords;

  static std::vector<ItemSetting> Download(std::initializer_list<ItemSetting> more = {}) {
    std::vector<ItemSetting> settings = A4Monochrome();
    settings.push_back({items::tdmHiddenFunc26, 1});  // text as bitmaps
    settings.insert(settings.end(), more);
    return settings;
  }

  // One document in download mode; `draw` runs once per page; the pages'
  // records.
  std::vector<Page> Print(const std::vector<ItemSetting>& settings, int pages,
                          const std::function<void(SURFOBJ*, int)>& draw) {
    TestDevice& device = Enable(settings);
    if (device.pdev != nullptr) {
      EXPECT_NE(device.pdev->text_as_bitmap, 0u);
    }
    return PrintDocument(device, ++job_, pages, draw);
  }

  static size_t Count(const Page& page, uint8_t opcode) {
    return static_cast<size_t>(std::count_if(page.begin(), page.end(), [&](const Record& r) { return r.opcode == opcode; }));
  }
  static std::vector<Record> Only(const Page& page, uint8_t opcode) {
    std::vector<Record> kept;
    for (const Record& r : page) {
      if (r.opcode == opcode) kept.push_back(r);
    }
    return kept;
  }

  BOOL Draw(SURFOBJ* so, const EngineString& text) {
    return DrvTextOut(so, text.get(), text.font(), nullptr, nullptr, nullptr, black_.get(), nullptr, nullptr, 0x0D0D);
  }

  static std::optional<EngineFont> Font(double height, std::function<void(FontParams&)> more = {}) {
    FontParams params;
    params.font = "DejaVuSans.ttf";
    params.height = height;
    if (more) more(params);
    return EngineFont::Load(params);
  }
  static std::optional<EngineString> Text(const EngineFont& font, std::u16string text, POINTL origin,
                                          std::function<void(StringParams&)> more = {}) {
    StringParams params;
    params.text = std::move(text);
    params.origin = origin;
    if (more) more(params);
    return EngineString::Make(font, params);
  }

  EngineBrush black_ = EngineBrush::Solid(0);
  DWORD job_ = 700;
};

TEST_F(GlyphsTest, CacheKeysGenerationsAndClear) {
  TestDevice& device = Enable(A4Monochrome());
  ASSERT_NE(device.pdev, nullptr);
  Pdev* pdev = device.pdev;
  const uint16_t generation = pdev->glyph_cache.generation;
  EXPECT_EQ(GlyphCacheBucket(pdev, 7, generation, u'A'), (7u + generation + u'A') & 0x3FF);
  EXPECT_EQ(GlyphCacheBucket(pdev, 0xFFFFFFFF, 0xFFFF, 0xFFFF), (0xFFFFFFFFu + 0xFFFF + 0xFFFF) & 0x3FF);

  const long blocks = standin::LiveHeapBlocks();
  // Two glyphs that share a bucket, and one under the other glyph-index mode.
  const uint32_t bucket = GlyphCacheBucket(pdev, 7, generation, u'A');
  ASSERT_EQ(GlyphCacheBucket(pdev, 6, generation, u'B'), bucket);
  ASSERT_NE(GlyphCacheAdd(pdev, bucket, 7, generation, u'A', 2), nullptr);
  ASSERT_NE(GlyphCacheAdd(pdev, bucket, 6, generation, u'B', 2), nullptr);
  ASSERT_NE(GlyphCacheAdd(pdev, GlyphCacheBucket(pdev, 7, generation, u'C'), 7, generation, u'C', 3), nullptr);
  struct Probe {
    uint32_t font;
    uint16_t generation_step;
    uint16_t character;
    uint8_t mode;
    bool found;
  };
  for (const Probe& p : {Probe{7, 0, u'A', 2, true}, Probe{6, 0, u'B', 2, true}, Probe{7, 0, u'C', 3, true},
                         Probe{7, 0, u'C', 2, false}, Probe{6, 0, u'A', 2, false}, Probe{7, 1, u'A', 2, false}}) {
    const uint16_t g = static_cast<uint16_t>(generation + p.generation_step);
    EXPECT_EQ(GlyphCacheFind(pdev, GlyphCacheBucket(pdev, p.font, g, p.character), p.font, g, p.character, p.mode),
              p.found)
        << p.font << " " << p.character;
  }
  EXPECT_FALSE(GlyphCacheFind(pdev, 1024, 7, generation, u'A', 2));
  EXPECT_EQ(GlyphCacheAdd(pdev, 1024, 7, generation, u'A', 2), nullptr);
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(GlyphCacheAdd(pdev, 5, 1, generation, u'Z', 2), nullptr);
  standin::InjectAllocationFailure(-1);

  ClearGlyphCache(pdev);
  EXPECT_EQ(pdev->glyph_cache.generation, static_cast<uint16_t>(generation + 1));
  EXPECT_FALSE(GlyphCacheFind(pdev, bucket, 7, generation, u'A', 2));
  EXPECT_EQ(standin::LiveHeapBlocks(), blocks);  // every entry given back
}

// ---- download mode --------------------------------------------------------------------

// A string twice on a page: its glyphs are downloaded once and referred to
// twice; the next page downloads them again under the next generation.
TEST_F(GlyphsTest, DownloadOncePerPageThenReferences) {
  auto font = Font(60);
  ASSERT_TRUE(font);
  auto text = Text(*font, u"Hello world", {300, 500});
  auto again = Text(*font, u"Hello world", {300, 700});
  ASSERT_TRUE(text && again);
  uint16_t generations[2] = {};
  Pdev* pdev = nullptr;
  const auto pages = Print(Download(), 2, [&](SURFOBJ* so, int page) {
    pdev = reinterpret_cast<Pdev*>(so->dhpdev);
    generations[page] = pdev->glyph_cache.generation;
    EXPECT_TRUE(Draw(so, *text));
    EXPECT_TRUE(Draw(so, *again));
  });
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(generations[1], static_cast<uint16_t>(generations[0] + 1));
  for (const Page& page : pages) {
    EXPECT_EQ(Count(page, kOpDownloadFontSelect), 1u);
    EXPECT_EQ(Count(page, kOpGlyphDownload), 8u);  // H e l o space w r d
    EXPECT_EQ(Count(page, kOpCachedGlyphString), 2u);
    EXPECT_EQ(Count(page, kOpGlyphBitmapCached) + Count(page, kOpGlyphBitmapOnce), 0u);
  }
  // The reference string: the first glyph's point, then the steps between
  // the glyphs' image corners, and the codes.
  const Record strings = Only(pages[0], kOpCachedGlyphString)[0];
  const auto positions = text->Positions();
  ASSERT_EQ(strings.U16(32), 11);
  EXPECT_EQ(strings.U8(2), 0x08);
  POINTL previous{};
  for (size_t k = 0; k < positions.size(); ++k) {
    HGLYPH handle = positions[k].hg;
    GLYPHDATA* data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font->get(), FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)), 1u);
    const POINTL point{positions[k].ptl.x + data->gdf.pgb->ptlOrigin.x, positions[k].ptl.y + data->gdf.pgb->ptlOrigin.y};
    const size_t o = 36 + 6 * k;
    if (k == 0) {
      EXPECT_EQ(strings.I32(24), point.x);
      EXPECT_EQ(strings.I32(28), point.y);
      EXPECT_EQ(strings.I16(o) | strings.I16(o + 2), 0);
    } else {
      EXPECT_EQ(strings.I16(o), point.x - previous.x) << k;
      EXPECT_EQ(strings.I16(o + 2), point.y - previous.y) << k;
    }
    EXPECT_EQ(strings.U16(o + 4), u"Hello world"[k]);
    previous = point;
  }
}

// An engine may answer every glyph-image request from one buffer, so what
// the downloads were given is gone by the time the reference string is
// built: the string must come out as with an engine that keeps every image.
TEST_F(GlyphsTest, ReferenceStringsDoNotKeepTheEnginesGlyphImages) {
  auto font = Font(60);
  ASSERT_TRUE(font);
  // Glyphs whose images start at different places above the baseline.
  auto text = Text(*font, u"Tg.", {300, 500});
  ASSERT_TRUE(text);
  std::vector<Page> pages[2];
  for (bool reuse : {false, true}) {
    standin::gdi::SetGlyphBufferReuse(reuse);
    pages[reuse] = Print(Download(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
    standin::gdi::SetGlyphBufferReuse(false);
    ASSERT_EQ(pages[reuse].size(), 1u);
    ASSERT_EQ(Count(pages[reuse][0], kOpCachedGlyphString), 1u);
  }
  const Record expected = Only(pages[false][0], kOpCachedGlyphString)[0];
  const Record reference = Only(pages[true][0], kOpCachedGlyphString)[0];
  EXPECT_EQ(reference.I32(24), expected.I32(24));  // the first glyph's image corner
  EXPECT_EQ(reference.I32(28), expected.I32(28));
  EXPECT_EQ(reference.bytes, expected.bytes);
}

// Text that cannot use the printer's cache string by string: the font of
// user-defined characters and mirrored text are drawn once per glyph (87);
// turned and vertical text keep each glyph (83) and refer to it later.
TEST_F(GlyphsTest, GlyphByGlyphWhenAStringRecordCannotServe) {
  struct Case {
    const char* name;
    std::function<void(FontParams&)> font;
    FLONG accel;
    size_t once, kept_with_data, kept_references;
  };
  const Case cases[] = {
      {"font of user-defined characters", [](FontParams& s) { s.family_name = u"EUDC"; }, 0, 6, 0, 0},
      {"private characters in that font", [](FontParams& s) { s.face_name = u"EUDC"; }, 0, 6, 0, 0},
      {"mirrored", [](FontParams& s) { s.transform = XFORML{-0.03f, 0, 0, 0.03f, 0, 0}; }, 0, 6, 0, 0},
      {"turned 30 degrees", [](FontParams& s) { s.escapement = 30; }, 0, 0, 2, 4},
      {"vertical writing", {}, SO_VERTICAL, 0, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto font = Font(50, c.font);
    ASSERT_TRUE(font);
    const std::u16string characters = std::string(c.name).find("private") != std::string::npos ? u"\uE000\uE001\uE000"
                                                                                                 : u"aba";
    auto text = Text(*font, characters, {400, 900}, [&](StringParams& s) { s.extra_accel = c.accel; });
    auto again = Text(*font, characters, {400, 1200}, [&](StringParams& s) { s.extra_accel = c.accel; });
    ASSERT_TRUE(text && again);
    const auto pages = Print(Download({{items::tdmHiddenFunc15, 1}}), 1, [&](SURFOBJ* so, int) {
      EXPECT_TRUE(Draw(so, *text));
      EXPECT_TRUE(Draw(so, *again));
    });
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    EXPECT_EQ(Count(page, kOpDownloadFontSelect), 1u);
    EXPECT_EQ(Count(page, kOpGlyphDownload) + Count(page, kOpCachedGlyphString), 0u);
    EXPECT_EQ(Count(page, kOpGlyphBitmapOnce), c.once);
    size_t with_data = 0;
    size_t references = 0;
    for (const Record& r : Only(page, kOpGlyphBitmapCached)) {
      if (r.U32(52) != 0) {
        ++with_data;
      } else {
        ++references;
        EXPECT_EQ(r.U8(2), 0x48);
      }
    }
    EXPECT_EQ(with_data, c.kept_with_data);
    EXPECT_EQ(references, c.kept_references);
  }
}

// The cell origin of a kept glyph moves back by the ascent along the
// text's up direction; the image box is the glyph's own.
TEST_F(GlyphsTest, GlyphImageRecordsOfTurnedText) {
  auto font = Font(80, [](FontParams& s) { s.escapement = 90; });
  ASSERT_TRUE(font);
  auto text = Text(*font, u"T", {1500, 2500});
  ASSERT_TRUE(text);
  const auto pages = Print(Download(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
  ASSERT_EQ(pages.size(), 1u);
  const auto kept = Only(pages[0], kOpGlyphBitmapCached);
  ASSERT_EQ(kept.size(), 1u);
  const auto sizes = ComputeTextSizes(font->transform(), *font->metrics());
  HGLYPH handle = text->Positions()[0].hg;
  GLYPHDATA* data = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font->get(), FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)), 1u);
  const GLYPHBITS& bits = *data->gdf.pgb;
  const Record& r = kept[0];
  EXPECT_EQ(r.I32(24), 1500 - sizes.ascent);
  EXPECT_EQ(r.I32(28), 2500);
  EXPECT_EQ(r.I32(36), 1500 + bits.ptlOrigin.x);
  EXPECT_EQ(r.I32(40), 2500 + bits.ptlOrigin.y);
  EXPECT_EQ(r.I32(44), bits.sizlBitmap.cx);
  EXPECT_EQ(r.I32(48), bits.sizlBitmap.cy);
  EXPECT_EQ(r.U16(60), u'T');
  // The data expands to the glyph's rows.
  const size_t raw = static_cast<size_t>((bits.sizlBitmap.cx + 7) / 8 * bits.sizlBitmap.cy);
  std::vector<uint8_t> rows(raw);
  if (r.U8(62) == 2) {
    ASSERT_TRUE(jobcheck::ExpandGlyphRuns({r.at(64), r.U32(52)}, raw, rows.data()).ok);
  } else {
    ASSERT_EQ(r.U32(52), raw);
    rows.assign(r.at(64), r.at(64) + raw);
  }
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), bits.aj));
}

// The printer's own Mincho and Gothic families go by character code.
TEST_F(GlyphsTest, PrinterFamiliesGoByCharacterCode) {
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  struct Case {
    std::u16string family, face;
  };
  for (const Case& c : {Case{u"\u660E\u671D", u"Other"}, Case{u"\uFF7A\uFF9E\uFF7C\uFF6F\uFF78", u"Other"},
                        Case{u"Other", u"@\u660E\u671D"}, Case{u"Other", u"@\uFF7A\uFF9E\uFF7C\uFF6F\uFF78"}}) {
    auto font = Font(40, [&](FontParams& s) {
      s.family_name = c.family;
      s.face_name = c.face;
    });
    ASSERT_TRUE(font);
    auto text = Text(*font, u"abc", {100, 100});
    ASSERT_TRUE(text);
    const auto pages = Print(Download(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
    ASSERT_EQ(pages.size(), 1u);
    const auto selects = Only(pages[0], kOpFontSelect);
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].U16(4) & 0x2008, 0x08);  // glyph mode 2
    EXPECT_EQ(Count(pages[0], kOpDownloadFontSelect), 0u);
    EXPECT_EQ(Count(pages[0], kOpGlyphString), 1u);
  }
}

// A fixed-pitch string enumerated in batches: every reference step is the
// pitch, whichever batch the glyph came in.
TEST_F(GlyphsTest, FixedPitchReferencesPlacedWithinTheirBatch) {
  FontParams params;
  params.font = "DejaVuSansMono.ttf";
  params.height = 100;
  auto font = EngineFont::Load(params);
  ASSERT_TRUE(font);
  auto text = Text(*font, u"MMMMMMM", {500, 900}, [](StringParams& s) {
    s.char_inc = 70;
    s.batch_size = 3;
    s.positions_in_pgp = false;
  });
  ASSERT_TRUE(text);
  ASSERT_NE(text->get()->ulCharInc, 0u);
  const auto pages = Print(Download(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
  ASSERT_EQ(pages.size(), 1u);
  const auto strings = Only(pages[0], kOpCachedGlyphString);
  ASSERT_EQ(strings.size(), 1u);
  for (size_t k = 1; k < 7; ++k) {
    EXPECT_EQ(strings[0].I16(36 + 6 * k), 70) << k;
    EXPECT_EQ(strings[0].I16(38 + 6 * k), 0) << k;
  }
}

// Memory running out at any point of a download-mode call: the call either
// succeeds or fails, and whatever reached the page is a valid stream.
TEST_F(GlyphsTest, MemoryShortageAtAnyPointLeavesAValidStream) {
  auto font = Font(70);
  ASSERT_TRUE(font);
  auto text = Text(*font, u"Shortage", {300, 500});
  ASSERT_TRUE(text);
  bool fell_back = false;
  for (int successes = 0; successes < 40; ++successes) {
    SCOPED_TRACE(successes);
    const auto pages = Print(Download(), 1, [&](SURFOBJ* so, int) {
      standin::InjectAllocationFailure(successes, 1);
      Draw(so, *text);
      standin::InjectAllocationFailure(-1);
      EXPECT_TRUE(Draw(so, *text));  // memory is back
    });
    ASSERT_EQ(pages.size(), 1u);
    fell_back = fell_back || Count(pages[0], kOpGlyphBitmapOnce) != 0;
    for (TestDevice& device : devices_) Disable(device);
    devices_.clear();
  }
  EXPECT_TRUE(fell_back) << "no shortage made a string fall back to glyphs drawn once";
}

}  // namespace
}  // namespace tqdx::test

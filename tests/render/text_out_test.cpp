// Text output by character code and as outlines: the font arithmetic, the
// choice between code and outline per font, the font select of a page, the
// glyph-string and one-glyph records, outlines against the font's own
// paths, raster-mode text and the device-font queries. Every job stream
// passes the job-stream checker.
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "code64/gr64/fonts.h"
#include "code64/gr64/text_out.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using standin::gdi::EngineBrush;
using standin::gdi::EngineFont;
using standin::gdi::EngineString;
using standin::gdi::FontParams;
using standin::gdi::StringParams;

using Record = PageRecord;
using Page = PageRecords;

// Stream order is kept, so index k in the result is the k-th record of that opcode on the page.
// The tests rely on this to match records to their draw calls.
std::vector<Record> Only(const Page& page, uint8_t opcode) {
  std::vector<Record> kept;
  for (const Record& r : page) {
    if (r.opcode == opcode) kept.push_back(r);
  }
  return kept;
}

// Glyph mode of a font-select record's flags.
int ModeOf(const Record& select) {
  // Bit 0x200 is tested first, so a record carrying both bits counts as mode 4. A result of 0
  // means neither bit was set, which no test here expects.
  if (select.U16(4) & 0x200) return 4;
  if (select.U16(4) & 0x08) return 2;
  return 0;
}

// `more` runs after the file and height are filled in, so it can add to them or replace them. The
// result can be empty, which is why callers assert it before dereferencing.
std::optional<EngineFont> Font(const char* file, double height, std::function<void(FontParams&)> more = {}) {
  FontParams params;
  params.font = file;
  params.height = height;
  if (more) more(params);
  return EngineFont::Load(params);
}

// As with Font, `more` sees the text and origin already set. The cases with explicit positions use
// it to lay out the glyphs themselves.
std::optional<EngineString> Text(const EngineFont& font, std::u16string text, POINTL origin,
                                 std::function<void(StringParams&)> more = {}) {
  StringParams params;
  params.text = std::move(text);
  params.origin = origin;
  if (more) more(params);
  return EngineString::Make(font, params);
}

// The extra settings go behind the A4 ones, and OpenTestContext writes the list in order, so an
// item that appears twice is written last with the value given here.
std::vector<ItemSetting> With(std::initializer_list<ItemSetting> more) {
  std::vector<ItemSetting> settings = A4Monochrome();
  settings.insert(settings.end(), more);
  return settings;
}

class TextOutTest : public RenderTest {
 protected:
  // The base set-up has to run first: it prepares the machine that the library is copied into. A
  // library that cannot be copied stops the test here with a message instead of leaving empty job
  // files to puzzle over.
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
  }

  // One document; `draw` runs once per page. The pages' records.
  std::vector<Page> Print(const std::vector<ItemSetting>& settings, int pages,
                          const std::function<void(SURFOBJ*, int)>& draw) {
    // Each call enables a further device, which stays enabled until TearDown, and takes a new job
    // number, so documents printed in a loop never read each other's job file. If enabling fails,
    // PrintDocument records the failure and returns no pages, so callers assert the page count
    // before indexing.
    return PrintDocument(Enable(settings), ++job_, pages, draw);
  }

  // The string's own font is passed along with it, and there is no clip object. `extra` is a list
  // rather than a single rectangle: the caller has to end it with an empty one.
  BOOL Draw(SURFOBJ* so, const EngineString& text, RECTL* extra = nullptr, RECTL* opaque = nullptr,
            BRUSHOBJ* opaque_brush = nullptr) {
    return DrvTextOut(so, text.get(), text.font(), nullptr, extra, opaque, black_.get(), opaque_brush, nullptr,
                      0x0D0D);
  }

  EngineBrush black_ = EngineBrush::Solid(0);
  // Incremented before use, so the first document of a test is job 501.
  DWORD job_ = 500;
};

// ---- arithmetic ---------------------------------------------------------------

TEST(FontArithmetic, HypotSineAndAngles) {
  struct Hypot {
    int32_t a, b, r;
  };
  // Results are rounded up, not to nearest: (1, 1) is 1.41 and gives 2, and 100000 twice is
  // 141421.36 and gives 141422. The latter also needs squares wider than 32 bits. The last case,
  // about 3.04e9, does not fit the result and stops at INT32_MAX.
  for (const Hypot& h : {Hypot{3, 4, 5}, Hypot{1, 1, 2}, Hypot{0, -7, 7}, Hypot{-5, 0, 5}, Hypot{300, -400, 500},
                         Hypot{2, 3, 4}, Hypot{100000, 100000, 141422}, Hypot{INT32_MAX, INT32_MAX, INT32_MAX}}) {
    EXPECT_EQ(IntHypot(h.a, h.b), h.r) << h.a << ", " << h.b;
  }
  struct Trig {
    int32_t degrees, sine, cosine;
  };
  // One is 16384, so half, the sine of 30, is 8192. The exact value for 21 degrees is 5871.5005
  // and 5871 is expected, so values recomputed by rounding to nearest would fail here. The cases
  // of -90 and 450 show that angles outside one turn are brought back into it.
  for (const Trig& t : {Trig{0, 0, 16384}, Trig{21, 5871, 15296}, Trig{30, 8192, 14189}, Trig{90, 16384, 0},
                        Trig{180, 0, -16384}, Trig{201, -5871, -15296}, Trig{270, -16384, 0}, Trig{300, -14189, 8192},
                        Trig{359, -286, 16382}, Trig{-90, -16384, 0}, Trig{450, 16384, 0}}) {
    EXPECT_EQ(FixedSin(t.degrees), t.sine) << t.degrees;
    EXPECT_EQ(FixedCos(t.degrees), t.cosine) << t.degrees;
  }
  struct Angle {
    int32_t x, y, degrees;
  };
  // The answer lies above -180 and up to 180: (-3, 0) gives 180 and (-1, -1) gives -135. It is
  // rounded to the nearest degree, since (5774, -10000) is a little short of -60 and still gives
  // -60.
  for (const Angle& a : {Angle{1, 1, 45}, Angle{0, -5, -90}, Angle{0, 5, 90}, Angle{-3, 0, 180}, Angle{5, 0, 0},
                         Angle{-1, -1, -135}, Angle{1000, -1000, -45}, Angle{-2, 2, 135}, Angle{10000, 5774, 30},
                         Angle{5774, -10000, -60}}) {
    EXPECT_EQ(VectorAngle(a.x, a.y), a.degrees) << a.x << ", " << a.y;
  }
  // With bounds 0 and 450, even the ratio 32767 ends at 449, one below the upper bound.
  EXPECT_EQ(AtanSearch(0, 450, 0), 0);
  EXPECT_EQ(AtanSearch(0, 450, 32767), 449);
  // The product -27.5 becomes -27, not -28. The lines after it fix the edge cases: too large a
  // product stops at INT32_MAX, NaN becomes 0, and a ratio with a zero divisor is 0 instead of
  // infinity.
  EXPECT_EQ(ScaleFloat(-2.75f, 10), -27);
  EXPECT_EQ(ScaleFloat(1e12f, 10), INT32_MAX);
  EXPECT_EQ(ScaleFloat(std::nanf(""), 10), 0);
  EXPECT_EQ(FloatRatio(1.0f, 0.0f), 0.0f);
}

// The escapement of a text turned by a degrees, for small and for large
// text: matrix elements beyond 16 bits once scaled keep their direction.
// Small text (a 40-pixel em is a scale of about 0.02) is read from a
// coarser vector and may be a degree off.
TEST(FontArithmetic, EscapementOfTurnedTextAtAnySize) {
  for (double scale : {0.02, 1.0, 6.0, 7.0, 40.0, 400.0}) {
    for (int degrees = 0; degrees < 360; degrees += 15) {
      const double r = degrees * M_PI / 180.0;
      // Device y runs down the page, so a counter-clockwise turn has a negative eM12. At 90
      // degrees the text's x axis maps to (0, -scale), straight up the page.
      const XFORML m{static_cast<float>(scale * std::cos(r)), static_cast<float>(-scale * std::sin(r)),
                     static_cast<float>(scale * std::sin(r)), static_cast<float>(scale * std::cos(r)), 0, 0};
      if (scale < 1) {
        // The comparison does not wrap round, so unturned text must come out as 0 or 1 and an
        // answer of 359 would fail.
        EXPECT_NEAR(EscapementOf(m), degrees, 1) << "scale " << scale;
      } else {
        EXPECT_EQ(EscapementOf(m), degrees) << "scale " << scale;
      }
      EXPECT_FALSE(IsMirrored(m));
    }
  }
  // This matrix has determinant -1, while the quarter turn below has +1 although its diagonal is
  // zero as well as its eM12 negative.
  EXPECT_TRUE(IsMirrored(XFORML{-1, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(IsMirrored(XFORML{0, -1, 1, 0, 0, 0}));  // turned, not mirrored
}

// ---- device-font hooks ------------------------------------------------------------

TEST_F(TextOutTest, DeviceFontQueriesAnswerThatThereAreNoDeviceFonts) {
  TestDevice& device = Enable(A4Monochrome());
  ASSERT_NE(device.pdev, nullptr);
  const auto dhpdev = reinterpret_cast<DHPDEV>(device.pdev);
  // Preset to a value other than 0, so that the 0 checked below proves the call wrote it.
  ULONG_PTR id = 77;
  SetLastError(0);
  EXPECT_EQ(DrvQueryFont(dhpdev, 0, 1, &id), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(id, 0u);

  id = 77;
  // A kerning-pair list ends with an all-zero pair. A font without pairs is therefore answered
  // with a pointer to that terminator, while null would mean failure.
  const auto* pairs = static_cast<const FD_KERNINGPAIR*>(DrvQueryFontTree(dhpdev, 0, 1, QFT_KERNPAIRS, &id));
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs[0].wcFirst | pairs[0].wcSecond | pairs[0].fwdKern, 0);
  EXPECT_EQ(id, 0u);
  // Both queries below return null but mean different things: the glyph set leaves the last error
  // at 0, and the ligatures report an invalid parameter.
  SetLastError(0);
  EXPECT_EQ(DrvQueryFontTree(dhpdev, 0, 1, QFT_GLYPHSET, &id), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(DrvQueryFontTree(dhpdev, 0, 1, QFT_LIGATURES, &id), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The function returns a signed LONG and FD_ERROR is an unsigned all-ones value, so the result
  // is cast before the comparison.
  EXPECT_EQ(static_cast<ULONG>(DrvQueryFontData(dhpdev, nullptr, QFD_GLYPHANDBITMAP, 0, nullptr, nullptr, 0)),
            FD_ERROR);
  // For zero glyphs both width modes succeed even without buffers. Asking for three glyphs fails,
  // and so does mode 2, which is neither of the two defined modes, even for zero glyphs.
  EXPECT_TRUE(DrvQueryAdvanceWidths(dhpdev, nullptr, QAW_GETWIDTHS, nullptr, nullptr, 0));
  EXPECT_TRUE(DrvQueryAdvanceWidths(dhpdev, nullptr, QAW_GETEASYWIDTHS, nullptr, nullptr, 0));
  EXPECT_FALSE(DrvQueryAdvanceWidths(dhpdev, nullptr, QAW_GETWIDTHS, nullptr, nullptr, 3));
  EXPECT_FALSE(DrvQueryAdvanceWidths(dhpdev, nullptr, 2, nullptr, nullptr, 0));
  // A null device is refused in two ways: the widths query leaves the last error untouched, while
  // the font tree query sets it.
  SetLastError(0);
  EXPECT_FALSE(DrvQueryAdvanceWidths(nullptr, nullptr, QAW_GETWIDTHS, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(DrvQueryFontTree(nullptr, 0, 1, QFT_KERNPAIRS, &id), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DrvGetGlyphMode(dhpdev, nullptr), FO_GLYPHBITS);
}

TEST_F(TextOutTest, CallsWithoutStringFontOrDevice) {
  auto font = Font("DejaVuSans.ttf", 50);
  ASSERT_TRUE(font);
  auto text = Text(*font, u"Hi", {100, 200});
  ASSERT_TRUE(text);
  TestDevice& device = Enable(A4Monochrome());
  ASSERT_NE(device.so, nullptr);
  // Cleared first, so that the error read afterwards can only come from the call under test.
  SetLastError(0);
  EXPECT_FALSE(DrvTextOut(device.so, nullptr, font->get(), nullptr, nullptr, nullptr, black_.get(), nullptr, nullptr,
                          0x0D0D));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DrvTextOut(device.so, text->get(), nullptr, nullptr, nullptr, nullptr, black_.get(), nullptr, nullptr,
                          0x0D0D));
  EXPECT_FALSE(DrvTextOut(nullptr, text->get(), font->get(), nullptr, nullptr, nullptr, black_.get(), nullptr,
                          nullptr, 0x0D0D));
  FONTOBJ foreign{};  // a font the engine did not make has no metrics
  SetLastError(0);
  EXPECT_FALSE(DrvTextOut(device.so, text->get(), &foreign, nullptr, nullptr, nullptr, black_.get(), nullptr, nullptr,
                          0x0D0D));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // With drawing suppressed the call succeeds and sends nothing.
  const auto pages = Print(With({{items::tdmHiddenFunc18, 1}}), 1, [&](SURFOBJ* so, int) {
    EXPECT_TRUE(Draw(so, *text));
  });
  // The page is still started and sent, so the job holds one page, just without a font select.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Only(pages[0], kOpFontSelect).empty());
}

// ---- the glyph mode -------------------------------------------------------------------

TEST_F(TextOutTest, GlyphModeByEmbeddingRightsNamesAndSystem) {
  constexpr USHORT kViewOnly = FM_READONLY_EMBED;
  constexpr USHORT kEditable = FM_EDITABLE_EMBED;
  // The defaults describe an ordinary font sent by character code, so a row can stop at the first
  // field that matters to it. The rows are filled by position: a new field put in the middle would
  // shift the values of every longer row.
  struct Case {
    const char* name;
    DWORD windows;
    bool font_flag = false;
    bool described = false;  // API use: the job prints as the application describes it
    USHORT embedding = 0;
    std::u16string family = u"";
    std::u16string face = u"";
    bool glyph_indices = false;
    bool mirrored = false;
    int mode = 2;
  };
  // Many rows are pairs that differ in one input. Editable embedding goes by code on system 10 and
  // as outlines on 5. Digits-only and temporary family names go the other way, unless the job is
  // described by the application, which brings outlines back on 5. The name EUDC outweighs
  // view-only embedding as long as the font flag is off, and glyph indices give outlines even
  // then.
  const Case cases[] = {
      {"installable font", 10},
      {"view-only embedding", 10, false, false, kViewOnly, u"", u"", false, false, 4},
      {"view-only embedding, older system", 5, false, false, kViewOnly, u"", u"", false, false, 4},
      {"editable embedding", 10, false, false, kEditable, u"", u"", false, false, 2},
      {"editable embedding, older system", 5, false, false, kEditable, u"", u"", false, false, 4},
      {"EUDC without the font flag", 10, false, false, kViewOnly, u"EUDC", u"EUDC", false, false, 2},
      {"EUDC with the font flag", 10, true, false, 0, u"EUDC", u"EUDC", false, false, 4},
      {"EUDC glyph indices", 10, false, false, kViewOnly, u"EUDC", u"EUDC", true, false, 4},
      {"mirrored text", 10, false, false, 0, u"", u"", false, true, 4},
      {"digits-only family", 10, false, false, 0, u"12345", u"", false, false, 4},
      {"digits-only family, older system", 5, false, false, 0, u"12345", u"", false, false, 2},
      {"temporary family", 10, false, false, 0, u"font.tmp", u"", false, false, 4},
      {"temporary family, older system", 5, false, false, 0, u"font.TMP", u"", false, false, 2},
      {"temporary family, older system, described job", 5, false, true, 0, u"font.tmp", u"", false, false, 4},
      {"underscores in the family", 10, false, false, 0, u"a___b", u"", false, false, 4},
      {"temporary face", 10, false, false, 0, u"", u"x.TMP", false, false, 2},
      {"temporary face, described job", 10, false, true, 0, u"", u"x.TMP", false, false, 4},
      {"gaiji family with the font flag", 10, true, false, 0, u"\u5916\u5B57", u"", false, false, 4},
      {"gaiji family without it", 10, false, false, 0, u"\u5916\u5B57", u"", false, false, 2},
      {"glyph-index string", 10, false, false, 0, u"", u"", true, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The version has to be set before Print, which enables the device for this case, and is set
    // again for each row because it would otherwise carry over from the row before.
    standin::VersionSettings version;
    version.major = c.windows;
    standin::SetVersionSettings(version);
    auto font = Font("DejaVuSans.ttf", 60, [&](FontParams& s) {
      s.embedding = c.embedding;
      if (!c.family.empty()) s.family_name = c.family;
      if (!c.face.empty()) s.face_name = c.face;
      // Only the x scale is negative, which gives a negative determinant: a mirror image rather
      // than a half turn.
      if (c.mirrored) s.transform = XFORML{-0.03f, 0, 0, 0.03f, 0, 0};
    });
    ASSERT_TRUE(font);
    // A glyph-index string holds glyph numbers in place of characters, here the single number of
    // 'A'. That is why such rows expect one outline below and the others two.
    auto text = Text(*font, c.glyph_indices ? std::u16string{char16_t(font->GlyphOf(u'A'))} : u"AB", {300, 400},
                     [&](StringParams& s) { s.glyph_indices = c.glyph_indices; });
    ASSERT_TRUE(text);
    std::vector<ItemSetting> settings = A4Monochrome();
    if (c.font_flag) settings.push_back({items::tdmHiddenFunc15, 1});
    if (c.described) settings.push_back({items::tdmAPIUseFlag, 1});
    const auto pages = Print(settings, 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
    ASSERT_EQ(pages.size(), 1u);
    const auto selects = Only(pages[0], kOpFontSelect);
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(ModeOf(selects[0]), c.mode);
    // Bit 0x10 marks a string of glyph indices and is checked apart from the mode, since outlines
    // are also used for ordinary characters.
    EXPECT_EQ((selects[0].U16(4) & 0x10) != 0, c.glyph_indices);
    const auto outlines = Only(pages[0], kOpGlyph);
    // By code, the whole string is one record and there are no single glyphs. As outlines, there
    // is one record per glyph.
    if (c.mode == 2) {
      EXPECT_EQ(Only(pages[0], kOpGlyphString).size(), 1u);
      EXPECT_TRUE(outlines.empty());
    } else {
      ASSERT_EQ(outlines.size(), c.glyph_indices ? 1u : 2u);
      EXPECT_EQ(outlines[0].U8(2), 0x01);  // with its outline
    }
  }
}

// The device's own temporary fonts and "gaiji" names, as the Japanese
// system converts them.
TEST_F(TextOutTest, DeviceTemporaryFontsByTheirConvertedNames) {
  // The name below starts with full-width letters, which become the bytes 82 63, 82 65 and 82 66
  // only under code page 932. The code page is therefore set before any font is made or drawn.
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  auto temporary = Font("DejaVuSans.ttf", 60, [](FontParams& s) { s.face_name = u"\uFF24\uFF26\uFF27Font"; });
  auto plain = Font("DejaVuSans.ttf", 60);
  ASSERT_TRUE(temporary && plain);
  auto a = Text(*temporary, u"A", {100, 100});
  auto b = Text(*plain, u"A", {100, 200});
  ASSERT_TRUE(a && b);
  const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) {
    EXPECT_TRUE(Draw(so, *a));
    EXPECT_TRUE(Draw(so, *b));
  });
  ASSERT_EQ(pages.size(), 1u);
  const auto selects = Only(pages[0], kOpFontSelect);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(ModeOf(selects[0]), 4);
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the F of "Font" would become part of the last escape.
  EXPECT_EQ(selects[0].Face(24), "\x82\x63\x82\x65\x82\x66" "Font");
  EXPECT_EQ(ModeOf(selects[1]), 2);
}

// ---- font select ------------------------------------------------------------------------

TEST_F(TextOutTest, OneFontSelectPerFontAndPage) {
  auto sans = Font("DejaVuSans.ttf", 50);
  auto serif = Font("DejaVuSerif.ttf", 50);
  ASSERT_TRUE(sans && serif);
  auto first = Text(*sans, u"First line", {100, 100});
  auto second = Text(*sans, u"Second line", {100, 200});
  auto other = Text(*serif, u"Other font", {100, 300});
  ASSERT_TRUE(first && second && other);
  // Page 0 makes four calls but needs three selects, because the second line reuses the font of
  // the first. Returning to the sans font after the serif one costs a new select.
  const auto pages = Print(A4Monochrome(), 2, [&](SURFOBJ* so, int page) {
    EXPECT_TRUE(Draw(so, *first));
    EXPECT_TRUE(Draw(so, *second));
    if (page == 0) {
      EXPECT_TRUE(Draw(so, *other));
      EXPECT_TRUE(Draw(so, *first));
    }
  });
  ASSERT_EQ(pages.size(), 2u);
  const auto selects = Only(pages[0], kOpFontSelect);
  ASSERT_EQ(selects.size(), 3u);  // sans, serif, sans again
  EXPECT_EQ(selects[0].Face(24), "DejaVu Sans");
  EXPECT_EQ(selects[1].Face(24), "DejaVu Serif");
  // The whole records are compared, so selecting a font again must repeat every field, not just
  // the name.
  EXPECT_EQ(selects[0].bytes, selects[2].bytes);
  EXPECT_EQ(Only(pages[0], kOpGlyphString).size(), 4u);
  // The next page selects its font again.
  EXPECT_EQ(Only(pages[1], kOpFontSelect).size(), 1u);
}

// User-defined characters with the font flag: the font is named after its
// id and selected anew on every call, also when the face name already
// fills its field.
TEST_F(TextOutTest, PrivateCharactersRenameTheFontEveryCall) {
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  const std::u16string long_name(128, u'\u6F22');  // 256 bytes once converted
  auto font = Font("DejaVuSans.ttf", 50, [&](FontParams& s) { s.face_name = long_name; });
  ASSERT_TRUE(font);
  // U+E000 is the first code of Unicode's private use area. One such character is enough to change
  // how the whole string is sent.
  auto private_text = Text(*font, u"A\uE000", {100, 100});
  auto plain_text = Text(*font, u"AB", {100, 200});
  ASSERT_TRUE(private_text && plain_text);
  char id[16];
  std::snprintf(id, sizeof id, "_%x", font->get()->iUniq);
  const auto pages = Print(With({{items::tdmHiddenFunc15, 1}}), 1, [&](SURFOBJ* so, int) {
    EXPECT_TRUE(Draw(so, *private_text));
    EXPECT_TRUE(Draw(so, *private_text));
    EXPECT_TRUE(Draw(so, *plain_text));
  });
  ASSERT_EQ(pages.size(), 1u);
  const auto selects = Only(pages[0], kOpFontSelect);
  ASSERT_EQ(selects.size(), 3u);
  std::string kanji;
  // The full name is 128 characters of two bytes, 256 bytes. When the id is appended, 125
  // characters, or 250 bytes, are kept in front of it. Plain text keeps all 128, hence the three
  // characters added in the last check.
  for (int i = 0; i < 125; ++i) kanji += "\x8A\xBF";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ModeOf(selects[i]), 4);
    EXPECT_EQ(selects[i].Face(24), kanji + id);
  }
  EXPECT_EQ(ModeOf(selects[2]), 2);
  EXPECT_EQ(selects[2].Face(24), kanji + "\x8A\xBF\x8A\xBF\x8A\xBF");
}

// ---- glyph mode 2 ----------------------------------------------------------------------

TEST_F(TextOutTest, GlyphStringsCarryTheAdvances) {
  auto mono = Font("DejaVuSansMono.ttf", 100);
  auto sans = Font("DejaVuSans.ttf", 100);
  ASSERT_TRUE(mono && sans);
  // A negative increment makes the text run right to left, so the first glyph is the rightmost
  // one.
  auto reversed = Text(*mono, u"abc", {2000, 1000}, [](StringParams& s) { s.char_inc = -120; });
  auto proportional = Text(*sans, u"Wave", {300, 1500});
  ASSERT_TRUE(reversed && proportional);
  const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) {
    EXPECT_TRUE(Draw(so, *reversed));
    EXPECT_TRUE(Draw(so, *proportional));
  });
  ASSERT_EQ(pages.size(), 1u);
  const auto strings = Only(pages[0], kOpGlyphString);
  ASSERT_EQ(strings.size(), 2u);

  // A fixed pitch right to left: one advance of -120 for every glyph.
  const Record& fixed = strings[0];
  // For the fixed pitch the record's origin is the corner of the background box. The first glyph's
  // position would not do, as it lies at the right end of the line.
  const RECTL box = reversed->get()->rclBkGround;
  EXPECT_EQ(fixed.U8(2), 0);
  // The count is at 32 and the advances start at 36. Here a single advance is followed by the
  // codes at 38, 40 and 42. The proportional record below has four advances, from 36 to 43, so its
  // codes start at 44. Byte 2 tells the two layouts apart.
  EXPECT_EQ(fixed.U16(32), 3);
  EXPECT_EQ(fixed.I16(36), -120);
  EXPECT_EQ(fixed.U16(38), u'a');
  EXPECT_EQ(fixed.U16(42), u'c');
  EXPECT_EQ(fixed.I32(8), box.left);
  EXPECT_EQ(fixed.I32(24), box.left);
  EXPECT_EQ(fixed.I32(28), box.top);

  // Proportional text: one advance per glyph, the last 0; the origin is the
  // first glyph's cell corner.
  const Record& each = strings[1];
  const auto positions = proportional->Positions();
  EXPECT_EQ(each.U8(2), 0x80);
  ASSERT_EQ(each.U16(32), 4);
  // The ascent is computed from the loaded font's metrics, so the expected corner follows the font
  // instead of a fixed number.
  const auto sizes = ComputeTextSizes(sans->transform(), *sans->metrics());
  EXPECT_EQ(each.I32(24), positions[0].ptl.x);
  EXPECT_EQ(each.I32(28), positions[0].ptl.y - sizes.ascent);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(each.I16(36 + 2 * k), positions[k + 1].ptl.x - positions[k].ptl.x) << k;
  EXPECT_EQ(each.I16(42), 0);
  EXPECT_EQ(each.U16(44), u'W');
}

// Positions that a string record cannot carry go glyph by glyph: an advance
// beyond a signed 16-bit value, or a glyph off the line.
TEST_F(TextOutTest, PositionsBeyondAStringRecordGoGlyphByGlyph) {
  auto font = Font("DejaVuSans.ttf", 40);
  ASSERT_TRUE(font);
  struct Case {
    const char* name;
    std::vector<POINTL> positions;
    FLONG extra;
    size_t strings;
  };
  // The limit is the same in both directions. An advance of 32767 still fits a string, while 0x100
  // - 0x8100 is -32768, which a signed 16-bit field could hold, and is sent glyph by glyph all the
  // same. In the last row the string claims to be horizontal although its glyphs are 10 pixels
  // apart in y, so the flag alone must not decide.
  const Case cases[] = {
      {"largest advance", {{100, 500}, {100 + 0x7FFF, 500}}, 0, 1},
      {"advance of 0x8000", {{100, 500}, {100 + 0x8000, 500}}, 0, 0},
      {"backward advance of 0x8000", {{0x8100, 500}, {0x100, 500}}, 0, 0},
      {"off the line", {{100, 500}, {200, 510}}, SO_HORIZONTAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = Text(*font, u"AB", {0, 0}, [&](StringParams& s) {
      s.positions = c.positions;
      s.extra_accel = c.extra;
    });
    ASSERT_TRUE(text);
    const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Only(pages[0], kOpGlyphString).size(), c.strings);
    const auto glyphs = Only(pages[0], kOpGlyph);
    if (c.strings != 0) continue;
    ASSERT_EQ(glyphs.size(), 2u);
    const auto sizes = ComputeTextSizes(font->transform(), *font->metrics());
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(glyphs[k].I32(24), c.positions[k].x);
      EXPECT_EQ(glyphs[k].I32(28), c.positions[k].y - sizes.ascent);
      // The right edge uses the font's width, the same for both glyphs, and not the advance to the
      // next glyph, which is 32768 in two of the rows.
      EXPECT_EQ(glyphs[k].I32(16), c.positions[k].x + sizes.width);
      EXPECT_EQ(glyphs[k].U16(32), k == 0 ? u'A' : u'B');
    }
  }
}

// Text turned 90 degrees counter-clockwise: escapement 90, and each glyph's
// box starts the ascent to the left of its origin.
TEST_F(TextOutTest, TurnedTextMovesTheBoxesAlongItsUpDirection) {
  auto font = Font("DejaVuSans.ttf", 80, [](FontParams& s) { s.escapement = 90; });
  ASSERT_TRUE(font);
  auto text = Text(*font, u"Up", {1000, 3000});
  ASSERT_TRUE(text);
  const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
  ASSERT_EQ(pages.size(), 1u);
  const auto selects = Only(pages[0], kOpFontSelect);
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0].U16(8), 90);
  const auto glyphs = Only(pages[0], kOpGlyph);
  ASSERT_EQ(glyphs.size(), 2u);
  const auto sizes = ComputeTextSizes(font->transform(), *font->metrics());
  // The height is measured along the text's own up direction, so turning the font leaves it at 80.
  EXPECT_EQ(sizes.height, 80);
  const auto positions = text->Positions();
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(glyphs[k].I32(24), positions[k].ptl.x - sizes.ascent);
    EXPECT_EQ(glyphs[k].I32(28), positions[k].ptl.y);
  }
  EXPECT_LT(positions[1].ptl.y, positions[0].ptl.y);  // the line runs up the page
}

// ---- glyph mode 4 ----------------------------------------------------------------------

// Every point of a path in enumeration order, moved by (dx, dy) in 28.4.
std::vector<POINTFIX> PathPoints(PATHOBJ* path, FIX dx, FIX dy) {
  std::vector<POINTFIX> points;
  // Puts the enumeration back to the start, since the path may have been walked before.
  PATHOBJ_vEnumStart(path);
  bool more = true;
  while (more) {
    PATHDATA data{};
    // FALSE means that no further batch follows, but the call that returns it still delivers the
    // last points. The points are therefore copied after every call, before the loop tests `more`.
    more = PATHOBJ_bEnum(path, &data) != FALSE;
    for (ULONG i = 0; i < data.count; ++i) points.push_back({data.pptfx[i].x + dx, data.pptfx[i].y + dy});
  }
  return points;
}

// The points of a record's outline: per subpath the start, then one point
// per line and three per Bezier.
std::vector<POINTFIX> OutlinePoints(const Record& r) {
  std::vector<POINTFIX> points;
  // The outline follows 40 bytes of fixed fields. A subpath has a segment count and a start point,
  // 12 bytes; a line then takes 12 bytes and a Bezier 28, each with a leading type word. One line
  // and one Bezier thus make 52 bytes and 5 points. A count of zero or less, or fewer than 12
  // bytes left, ends the outline.
  size_t o = 40;
  while (o + 12 <= r.bytes.size()) {
    const int32_t segments = r.I32(o);
    if (segments <= 0) break;
    points.push_back({r.I32(o + 4), r.I32(o + 8)});
    o += 12;
    for (int32_t s = 0; s < segments; ++s) {
      const int count = r.U32(o) == 0 ? 1 : 3;
      for (int p = 0; p < count; ++p) points.push_back({r.I32(o + 4 + 8 * p), r.I32(o + 8 + 8 * p)});
      o += 4 + 8 * count;
    }
  }
  return points;
}

TEST_F(TextOutTest, OutlineRecordsHoldTheFontsOwnOutlines) {
  // View-only embedding forces outlines, as the glyph mode test shows, so the record can be held
  // against the font's path.
  auto font = Font("DejaVuSans.ttf", 120, [](FontParams& s) { s.embedding = FM_READONLY_EMBED; });
  ASSERT_TRUE(font);
  auto text = Text(*font, u"Ag&", {400, 800});
  ASSERT_TRUE(text);
  const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
  ASSERT_EQ(pages.size(), 1u);
  const auto glyphs = Only(pages[0], kOpGlyph);
  ASSERT_EQ(glyphs.size(), 3u);
  const auto positions = text->Positions();
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    HGLYPH handle = positions[k].hg;
    GLYPHDATA* data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font->get(), FO_PATHOBJ, 1, &handle, reinterpret_cast<PVOID*>(&data)), 1u);
    RECTFX bounds{};
    PATHOBJ_vGetBounds(data->gdf.ppo, &bounds);
    const Record& r = glyphs[k];
    EXPECT_EQ(r.U8(2), 0x01);
    EXPECT_EQ(r.U16(32), text->get()->pwszOrg[k]);
    // The bounds are in 28.4 fixed point, relative to the glyph's origin. The shift rounds down
    // for negative values too: -24, or -1.5 pixels, gives -2, where dividing by 16 would give -1.
    EXPECT_EQ(r.I32(8), positions[k].ptl.x + (bounds.xLeft >> 4));
    EXPECT_EQ(r.I32(12), positions[k].ptl.y + (bounds.yTop >> 4));
    // The width is rounded once, after subtracting. For bounds from 24 to 32 it is 8 >> 4 = 0,
    // whereas rounding each edge first would give 2 - 1 = 1.
    EXPECT_EQ(r.I32(16) - r.I32(8), (bounds.xRight - bounds.xLeft) >> 4);
    EXPECT_EQ(r.I32(24), r.I32(8));
    // The outline is sent relative to the top left of its bounds and keeps its 28.4 fractions;
    // only the box is in whole pixels.
    const auto expected = PathPoints(data->gdf.ppo, -bounds.xLeft, -bounds.yTop);
    const auto sent = OutlinePoints(r);
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].x, expected[i].x) << i;
      EXPECT_EQ(sent[i].y, expected[i].y) << i;
    }
  }
}

// A fixed-pitch string enumerated in batches: every glyph is placed from
// its own batch's first position.
TEST_F(TextOutTest, FixedPitchOutlinesPlacedWithinTheirBatch) {
  auto font = Font("DejaVuSansMono.ttf", 100, [](FontParams& s) { s.embedding = FM_READONLY_EMBED; });
  ASSERT_TRUE(font);
  for (LONG increment : {60, -60}) {
    SCOPED_TRACE(increment);
    // Eight glyphs in batches of three come as 3, 3 and 2. The letter is the same throughout, so
    // the side bearings cancel out and the boxes must lie exactly one increment apart.
    auto text = Text(*font, u"IIIIIIII", {2000, 1000}, [&](StringParams& s) {
      s.char_inc = increment;
      s.batch_size = 3;
      s.positions_in_pgp = false;
    });
    ASSERT_TRUE(text);
    // Makes sure that the string really is a fixed-pitch one; with explicit positions the test
    // would pass without reaching the case it is for.
    ASSERT_NE(text->get()->ulCharInc, 0u);
    const auto pages = Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text)); });
    ASSERT_EQ(pages.size(), 1u);
    const auto glyphs = Only(pages[0], kOpGlyph);
    ASSERT_EQ(glyphs.size(), 8u);
    // The steps from glyph 2 to 3 and from 5 to 6 cross a batch boundary, where counting from the
    // string's first position instead of the batch's would show.
    for (size_t k = 1; k < 8; ++k) EXPECT_EQ(glyphs[k].I32(8) - glyphs[k - 1].I32(8), increment) << k;
  }
}

// ---- colours, rectangles and raster mode --------------------------------------------------

TEST_F(TextOutTest, OpaqueBoxAndUnderlineAroundTheText) {
  auto font = Font("DejaVuSans.ttf", 50);
  ASSERT_TRUE(font);
  auto text = Text(*font, u"Boxed", {200, 300});
  ASSERT_TRUE(text);
  const EngineBrush yellow = EngineBrush::Solid(0x00FFFF);  // 0x00BBGGRR as the engine gives it
  RECTL opaque{150, 240, 600, 320};
  // The third rectangle lies behind the empty one and must not be drawn.
  RECTL extra[3] = {{200, 305, 400, 310}, {0, 0, 0, 0}, {1, 1, 2, 2}};
  const auto pages =
      Print(A4Monochrome(), 1, [&](SURFOBJ* so, int) { EXPECT_TRUE(Draw(so, *text, extra, &opaque, yellow.get())); });
  ASSERT_EQ(pages.size(), 1u);
  const auto rectangles = Only(pages[0], kOpRectangle);
  ASSERT_EQ(rectangles.size(), 2u);  // the opaque box and the underline; the empty one ends the list
  EXPECT_EQ(rectangles[0].I32(8), 150);
  EXPECT_EQ(rectangles[0].I32(36), 320);
  EXPECT_EQ(rectangles[1].I32(8), 200);
  EXPECT_EQ(rectangles[1].I32(20), 310);
  // The box goes in the opaque brush's colour, the text in the foreground's,
  // both as text colours (0x40) with red and blue exchanged.
  const auto colors = Only(pages[0], kOpColorSet);
  ASSERT_EQ(colors.size(), 2u);
  EXPECT_EQ(colors[0].U8(2) & 0x41, 0x41);
  // The brush value 0x00FFFF has red and green full and blue zero. With red and blue exchanged it
  // becomes 0xFFFF00, still yellow.
  EXPECT_EQ(colors[0].U32(4) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(colors[1].U32(4) & 0xFFFFFF, 0u);
}

TEST_F(TextOutTest, RasterModeTextIsDrawnIntoTheBand) {
  auto font = Font("DejaVuSans.ttf", 60);
  ASSERT_TRUE(font);
  auto text = Text(*font, u"Band", {100, 100});
  ASSERT_TRUE(text);
  // The device is driven by hand instead of through Print, because the test has to look at the
  // surface between the start of banding and the drawing.
  TestDevice& device = Enable(With({{items::tdmImagePrint, 1}}));
  ASSERT_NE(device.so, nullptr);
  ASSERT_NE(device.pdev->raster_mode, 0);
  ASSERT_TRUE(DrvStartDoc(device.so, nullptr, 77));
  ASSERT_TRUE(DrvStartPage(device.so));
  POINTL origin{};
  ASSERT_TRUE(DrvStartBanding(device.so, &origin));
  const auto* bits = static_cast<const uint8_t*>(device.so->pvBits);
  ASSERT_NE(bits, nullptr);
  // The copy is taken after banding has started, so whatever that step does to the surface is not
  // mistaken for text. The check below asks only that some byte changes, not where.
  const std::vector<uint8_t> before(bits, bits + device.so->cjBits);
  EXPECT_TRUE(Draw(device.so, *text));
  EXPECT_NE(std::vector<uint8_t>(bits, bits + device.so->cjBits), before);
}

}  // namespace
}  // namespace tqdx::test

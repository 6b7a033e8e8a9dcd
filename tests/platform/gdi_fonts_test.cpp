// Fonts and text of the engine stand-in: metrics of a real TrueType font,
// outlines and glyph images checked against the font file's own glyph data
// (read here by a small reader of our own), rotation, string batches and
// placement, transforms applied to points, text drawn into a band with a
// clip, refusal of damaged fonts and unusable transforms, and the Shift-JIS
// texts the driver converts font names with.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/file_stamp.h"
#include "platform/base/reset.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi32.h"
#include "platform/kernel/kernel.h"

namespace {

using standin::gdi::ClipRegion;
using standin::gdi::EngineBrush;
using standin::gdi::EngineFont;
using standin::gdi::EnginePath;
using standin::gdi::EngineString;
using standin::gdi::FontParams;
using standin::gdi::StringParams;

// ---------------------------------------------------------------------------
// A reader of the few TrueType tables the tests compare against.

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// The same two big-endian bytes read as two's complement: FF FE gives -2, where U16 gives 65534.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// The high half is widened to 32 bits before the shift, so a half of 0x8000 or more cannot
// overflow an int.
uint32_t U32(const uint8_t* p) { return uint32_t{U16(p)} << 16 | U16(p + 2); }

// A view that owns nothing: the span points at bytes the engine font handed out, so it is used
// while that font lives. The accessors index without bounds checks and expect the bytes of an
// intact font.
struct FontFile {
  std::span<const uint8_t> bytes;

  // Walks the table directory: the count of tables is at byte 4 and 16-byte records follow from
  // byte 12, each beginning with its four-letter tag. Record 2, for instance, starts at 12 + 32 =
  // 44. A tag that is not there fails the test and yields null.
  const uint8_t* Table(const char* tag) const {
    const uint16_t count = U16(bytes.data() + 4);
    for (uint16_t i = 0; i < count; ++i) {
      const uint8_t* record = bytes.data() + 12 + 16 * i;
      // The offset at byte 8 of a record counts from the start of the file, not from the
      // directory.
      if (std::memcmp(record, tag, 4) == 0) return bytes.data() + U32(record + 8);
    }
    ADD_FAILURE() << "no table " << tag;
    return nullptr;
  }
  // The advance in font units, from the 4-byte records of hmtx, which begin with the advance.
  // Glyphs past the last full record share its advance, hence the clamp: with 3 records, glyph 10
  // reads record 2 at byte 8.
  int AdvanceUnits(HGLYPH glyph) const {
    const uint16_t metrics = U16(Table("hhea") + 34);
    const uint8_t* hmtx = Table("hmtx");
    return U16(hmtx + 4 * std::min<uint32_t>(glyph, metrics - 1u));
  }
  // A point with `on` set lies on the curve; one without it is the control point of a quadratic
  // curve.
  struct Point {
    double x, y;
    bool on;
  };
  // The contours of a simple glyph in font units.
  std::vector<std::vector<Point>> Contours(HGLYPH glyph) const {
    // A nonzero format means 32-bit glyph offsets. The short form stores 16-bit offsets halved, so
    // they are doubled on reading: an entry of 100 is byte 200 of glyf.
    const bool long_offsets = S16(Table("head") + 50) != 0;
    const uint8_t* loca = Table("loca");
    const uint32_t offset = long_offsets ? U32(loca + 4 * glyph) : 2u * U16(loca + 2 * glyph);
    const uint8_t* g = Table("glyf") + offset;
    // A composite glyph states a negative count here and an empty glyph has no outline, so the
    // tests ask for letters with contours of their own.
    const int16_t contours = S16(g);
    EXPECT_GT(contours, 0) << "not a simple glyph";
    std::vector<uint16_t> ends;
    // The end points follow a 10-byte header, which holds the contour count and the four values of
    // the bounding box.
    for (int i = 0; i < contours; ++i) ends.push_back(U16(g + 10 + 2 * i));
    // Each end is the index of a contour's last point, and the contours share one numbering, so
    // the last end plus one is the number of points: ends of 3 and 7 mean 8 points.
    const size_t points = ends.back() + 1u;
    const uint8_t* p = g + 10 + 2 * contours;
    // Steps over the hinting instructions: two bytes of length, then that many bytes. The flags
    // begin right behind them.
    p += 2 + U16(p);
    std::vector<uint8_t> flags;
    while (flags.size() < points) {
      const uint8_t flag = *p++;
      flags.push_back(flag);
      // Flags are run-length coded: bit 8 says that the next byte counts further copies of this
      // flag. A flag followed by 3 therefore stands for four points in all.
      if (flag & 8) flags.insert(flags.end(), *p++, flag);
    }
    std::vector<Point> all(points);
    // All x deltas are stored before the y deltas, so p runs on from the first pass into the
    // second. The two passes cannot be swapped or merged.
    for (int axis = 0; axis < 2; ++axis) {
      // The short bit says the delta takes one byte. The other bit has two meanings: with the
      // short bit it is the sign, without it the coordinate repeats the previous one.
      const uint8_t short_bit = axis == 0 ? 2 : 4, same_bit = axis == 0 ? 16 : 32;
      int value = 0;
      for (size_t i = 0; i < points; ++i) {
        if (flags[i] & short_bit) {
          // A one-byte delta is a magnitude, and the same bit set makes it positive. Byte 5 moves
          // the value by 5 with the bit and by -5 without it.
          value += (flags[i] & same_bit) ? *p : -*p;
          ++p;
        } else if (!(flags[i] & same_bit)) {
          // With neither bit set the delta is a signed 16-bit number. With the same bit alone no
          // bytes are stored, so value and p both stay put.
          value += S16(p);
          p += 2;
        }
        (axis == 0 ? all[i].x : all[i].y) = value;
        all[i].on = flags[i] & 1;
      }
    }
    std::vector<std::vector<Point>> out;
    size_t first = 0;
    for (uint16_t end : ends) {
      // The ends are inclusive, hence the + 1: ends of 3 and 7 give the ranges [0, 4) and [4, 8).
      out.emplace_back(all.begin() + first, all.begin() + end + 1);
      first = end + 1u;
    }
    return out;
  }
};

// The bytes come from the engine rather than from the disk, so the comparison uses the very data
// the font was realised from.
FontFile FileOf(const EngineFont& font) {
  ULONG size = 0;
  auto* data = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font.get(), &size));
  EXPECT_NE(data, nullptr);
  return FontFile{std::span<const uint8_t>(data, size)};
}

// One path point as the engine enumerates it: where it is, whether it is a
// Bezier point, and whether it starts a figure.
struct PathPoint {
  // In 28.4 fixed point, that is in sixteenths of a pixel: 40 is 2.5 pixels.
  FIX x, y;
  bool bezier;
  bool starts;
  bool operator==(const PathPoint&) const = default;
};

// Flattens the engine's batches into one list, which can be compared point by point however the
// engine splits the path.
std::vector<PathPoint> Enumerate(PATHOBJ* path) {
  std::vector<PathPoint> out;
  PATHOBJ_vEnumStart(path);
  PATHDATA data;
  BOOL more;
  do {
    // The return value says whether more batches follow, so the batch that comes with FALSE still
    // holds points. That is why the test stands at the end of the loop.
    more = PATHOBJ_bEnum(path, &data);
    for (ULONG i = 0; i < data.count; ++i) {
      // The begin flag concerns a batch's first point only; the others in the batch continue the
      // figure.
      const bool starts = (data.flags & PD_BEGINSUBPATH) && i == 0;
      // In a batch that both begins a figure and holds Beziers, the first point is the place the
      // curve starts from, not one of its three Bezier points, so it is not marked as one.
      out.push_back({data.pptfx[i].x, data.pptfx[i].y, !starts && (data.flags & PD_BEZIERS) != 0, starts});
    }
  } while (more);
  return out;
}

// The path a glyph's contours make, as the font's quadratic curves turned
// into cubic ones and taken to device 28.4 units by the font's transform.
std::vector<PathPoint> ExpectedOutline(const FontFile& file, HGLYPH glyph, const XFORML& m) {
  using Point = FontFile::Point;
  // Applies the font's matrix to one point and rounds once, at the end. Midpoints and Bezier
  // controls are worked out in font units as doubles beforehand, so no rounding adds up.
  auto device = [&](double x, double y, bool bezier, bool starts) {
    // Notional y runs down: a font's y is negated.
    const double dx = m.eM11 * x - m.eM21 * y, dy = m.eM12 * x - m.eM22 * y;
    // Times 16 takes pixels to 28.4 units: 2.5 pixels become 40.
    return PathPoint{static_cast<FIX>(std::lround(dx * 16)), static_cast<FIX>(std::lround(dy * 16)), bezier, starts};
  };
  std::vector<PathPoint> out;
  for (std::vector<Point> contour : file.Contours(glyph)) {
    Point start;
    size_t from = 0, to = contour.size();
    // A figure must start on the curve, but a contour may begin with a control point. The start is
    // then the last point if that is on the curve, otherwise the midpoint of the first and last
    // points.
    if (contour.front().on) {
      start = contour.front(), from = 1;
    } else if (contour.back().on) {
      // Shortening the range keeps the last point from being visited again as an ordinary point:
      // it is already the start, and the closing segment returns to it.
      start = contour.back(), to = contour.size() - 1;
    } else {
      // Two neighbouring control points imply a curve point halfway between them. For controls at
      // (0, 0) and (10, 4) the figure starts at (5, 2), and both controls stay in the range.
      start = {(contour.front().x + contour.back().x) / 2, (contour.front().y + contour.back().y) / 2, true};
    }
    // One piece of the contour from wherever the previous piece ended; `control` has a meaning
    // only for a curve.
    struct Segment {
      bool curve;
      Point control, end;
    };
    std::vector<Segment> segments;
    // The control point seen but not yet used. It waits until the next point tells where its curve
    // ends.
    std::optional<Point> control;
    for (size_t i = from; i < to; ++i) {
      const Point& p = contour[i];
      if (p.on) {
        // A curve point ends the pending piece: a curve if a control was waiting, otherwise a
        // straight line.
        segments.push_back(control ? Segment{true, *control, p} : Segment{false, {}, p});
        control.reset();
      } else if (control) {
        // Two controls in a row: the first curve ends at the implied midpoint, and the new control
        // stays pending for the next one. Controls at x = 2 and x = 6 join at x = 4.
        segments.push_back({true, *control, {(control->x + p.x) / 2, (control->y + p.y) / 2, true}});
        control = p;
      } else {
        control = p;
      }
    }
    // Leads back to the start. A control still pending at the end of the contour bends this last
    // piece.
    segments.push_back(control ? Segment{true, *control, start} : Segment{false, {}, start});
    // Only a straight closing line is dropped; a closing curve has to be stated or its shape would
    // be lost. The size test leaves a contour of a single piece with that piece.
    if (!segments.back().curve && segments.size() > 1) segments.pop_back();  // closing is implied
    out.push_back(device(start.x, start.y, false, true));
    Point current = start;
    for (const Segment& s : segments) {
      if (!s.curve) {
        out.push_back(device(s.end.x, s.end.y, false, false));
      } else {
        const Point& c = s.control;
        // Raises the quadratic curve to a cubic one: each new control lies two thirds of the way
        // from an end to the old control. From 0 to 6 with the control at 3, they are at 2 and 4.
        out.push_back(device(current.x + 2.0 / 3 * (c.x - current.x), current.y + 2.0 / 3 * (c.y - current.y), true,
                             false));
        out.push_back(device(s.end.x + 2.0 / 3 * (c.x - s.end.x), s.end.y + 2.0 / 3 * (c.y - s.end.y), true, false));
        out.push_back(device(s.end.x, s.end.y, true, false));
      }
      current = s.end;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------

class Bitmap {
 public:
  // Makes a top-down surface, so row 0 is the top one, and keeps it locked for the object's whole
  // life, so that so() can be used at any time without a lock of its own.
  Bitmap(LONG cx, LONG cy, ULONG format = BMF_1BPP)
      : handle_(reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr))),
        so_(EngLockSurface(handle_)) {}
  // The surface is unlocked before it is deleted, the reverse of how the constructor took the two.
  ~Bitmap() {
    EngUnlockSurface(so_);
    EngDeleteSurface(handle_);
  }
  // A copy would unlock and delete the same surface a second time.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  SURFOBJ* so() const { return so_; }
  // The value set beforehand is neither 0 nor 1, so on a one-bit surface a failed read cannot pass
  // for a pixel in a comparison.
  ULONG At(LONG x, LONG y) const {
    ULONG value = 0xDEADBEEF;
    EXPECT_TRUE(standin::gdi::ReadPixel(so_, x, y, &value));
    return value;
  }
  void Fill(ULONG value) {
    // The right and bottom edges of the rectangle are exclusive, so the surface's size covers
    // exactly its pixels.
    RECTL all{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy};
    EXPECT_TRUE(EngEraseSurface(so_, &all, value));
  }
  // Reads through At, so a pixel that cannot be read fails the test instead of being silently left
  // out.
  int Count(ULONG value) const {
    int n = 0;
    for (LONG y = 0; y < so_->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so_->sizlBitmap.cx; ++x) n += At(x, y) == value;
    return n;
  }

 private:
  // Must stay declared before so_: members are initialised in this order, and so_ is made by
  // locking handle_.
  HSURF handle_;
  SURFOBJ* so_;
};

// Whether a pixel of a one-bit glyph image is set. Outside the image it is false, so callers may
// probe with margins or with coordinates of another image without checking them first.
bool Bit(const GLYPHBITS* bits, LONG x, LONG y) {
  if (x < 0 || y < 0 || x >= bits->sizlBitmap.cx || y >= bits->sizlBitmap.cy) return false;
  // Rows are padded to whole bytes, not to four as in a bitmap surface: a glyph 9 pixels wide
  // takes 2 bytes a row.
  const LONG pitch = (bits->sizlBitmap.cx + 7) / 8;
  // The leftmost pixel is the highest bit. Pixel x = 10 is in byte 1, shifted down by 7 - 2 = 5.
  return (bits->aj[y * pitch + x / 8] >> (7 - x % 8)) & 1;
}

// The number of set pixels. The tests scale their tolerances by it and use it to make sure that an
// image is not blank.
int Ink(const GLYPHBITS* bits) {
  int n = 0;
  for (LONG y = 0; y < bits->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < bits->sizlBitmap.cx; ++x) n += Bit(bits, x, y);
  return n;
}

// The fixture supplies root(), a directory under which the tests build font folders of their own.
class GdiFontsTest : public tqdx::test::MachineRootTest {
 protected:
  // Realises a font or throws, which ends the test at once, as there is no font to return on
  // failure. The height is the size of the em in pixels: at 100, an advance of 1024 units in a
  // 2048-unit em is 50 pixels.
  static EngineFont Font(const std::string& name, double height, double escapement = 0) {
    FontParams params;
    params.font = name;
    params.height = height;
    params.escapement = escapement;
    std::optional<EngineFont> font = EngineFont::Load(params);
    if (!font) throw std::runtime_error("font " + name + " not realised");
    return std::move(*font);
  }
  // Asks for a single glyph. The mode decides which member of the result is filled: the image, the
  // outline or just the measures. The data stays the font's, so it is not freed here and must not
  // outlive the font.
  static GLYPHDATA* Glyph(const EngineFont& font, ULONG mode, HGLYPH glyph) {
    PVOID data = nullptr;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), mode, 1, &glyph, &data), 1u);
    return static_cast<GLYPHDATA*>(data);
  }
  // The metrics hold their names as byte offsets from the start of the structure, hence the cast
  // to bytes before adding. The text runs to its terminating zero.
  static std::u16string Name(const IFIMETRICS* ifi, PTRDIFF offset) {
    return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(ifi) + offset));
  }
  // Gathers a whole string and appends the size of each batch to `batches`, which is not cleared
  // here. The loop ends after the batch that came with FALSE, since that one still carries glyphs.
  static std::vector<GLYPHPOS> EnumerateAll(STROBJ* string, std::vector<ULONG>* batches, bool positions_only) {
    std::vector<GLYPHPOS> out;
    STROBJ_vEnumStart(string);
    ULONG count = 0;
    GLYPHPOS* positions = nullptr;
    BOOL more;
    do {
      more = positions_only ? STROBJ_bEnumPositionsOnly(string, &count, &positions)
                            : STROBJ_bEnum(string, &count, &positions);
      batches->push_back(count);
      out.insert(out.end(), positions, positions + count);
    } while (more);
    return out;
  }
};

TEST_F(GdiFontsTest, MetricsAreTheFontFilesOwn) {
  EngineFont sans = Font("DejaVuSans.ttf", 100);
  const IFIMETRICS* ifi = FONTOBJ_pifi(sans.get());
  ASSERT_NE(ifi, nullptr);
  const FontFile file = FileOf(sans);
  // The fixed offsets below are field positions inside the tables. The expected values are thus
  // read from the file itself and hold for whichever DejaVu release is installed.
  const uint8_t* os2 = file.Table("OS/2");
  EXPECT_EQ(ifi->fwdUnitsPerEm, U16(file.Table("head") + 18));
  EXPECT_EQ(ifi->fwdWinAscender, U16(os2 + 74));
  EXPECT_EQ(ifi->fwdWinDescender, U16(os2 + 76));
  EXPECT_EQ(ifi->fwdAveCharWidth, S16(os2 + 2));
  EXPECT_EQ(ifi->usWinWeight, U16(os2 + 4));
  EXPECT_EQ(ifi->fsType, U16(os2 + 8));
  EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), u"DejaVu Sans");
  EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), u"DejaVu Sans");
  EXPECT_EQ(Name(ifi, ifi->dpwszStyleName), u"Book");
  // The unique name must end inside the structure's stated size: its offset plus two bytes for
  // each character and for the closing zero.
  EXPECT_LE(static_cast<ULONG>(ifi->dpwszUniqueName) + 2 * (Name(ifi, ifi->dpwszUniqueName).size() + 1),
            ifi->cjThis);
  EXPECT_EQ(ifi->jWinPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
  EXPECT_EQ(ifi->jWinCharSet, ANSI_CHARSET);
  EXPECT_EQ(sans.get()->flFontType, FO_TYPE_TRUETYPE);
  // The widest advance is scaled to the em of 100 pixels and rounded up, so that no glyph exceeds
  // it: 2100 units would be 102.5 pixels and give 103.
  EXPECT_EQ(sans.get()->cxMax, static_cast<ULONG>(std::ceil(U16(file.Table("hhea") + 10) * 100.0 / 2048)));

  // Glyph handles and the character map agree.
  FD_GLYPHSET* set = FONTOBJ_pfdg(sans.get());
  ASSERT_NE(set, nullptr);
  bool found = false;
  // Each run covers cGlyphs consecutive characters from wcLow, and its handles are indexed by the
  // distance from wcLow. The handle found for A must be the one GlyphOf gives.
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN& run = set->awcrun[r];
    if (u'A' >= run.wcLow && u'A' < run.wcLow + run.cGlyphs) {
      EXPECT_EQ(run.phg[u'A' - run.wcLow], sans.GlyphOf(u'A'));
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // With a null buffer the call just counts the handles, which must match the number of glyphs in
  // the file.
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(sans.get(), nullptr), U16(file.Table("maxp") + 4));

  // Asked for by face name here, whereas the font above was named by its file; both forms are
  // accepted.
  EngineFont mono = Font("DejaVu Sans Mono", 50);
  EXPECT_EQ(FONTOBJ_pifi(mono.get())->jWinPitchAndFamily & 3, FIXED_PITCH);
  EXPECT_NE(mono.get()->iUniq, sans.get()->iUniq);
  EXPECT_NE(mono.get()->iTTUniq, sans.get()->iTTUniq);
  // The TrueType number belongs to the font file, not to the realisation: a second size of the
  // same file shares it, while another file has its own, as checked above.
  EXPECT_EQ(Font("DejaVuSans.ttf", 20).get()->iTTUniq, sans.get()->iTTUniq);

  // What the engine reports instead of the file's values.
  FontParams params;
  // The same file once more, now with overrides for what it would report. The metrics must show
  // the overrides, while advances still derive from the file.
  params.font = "DejaVuSans.ttf";
  params.height = 40;
  params.family_name = u"EUDC";
  // Far longer than the 32 characters of a LOGFONTW face name, to show that the metrics do not cut
  // it.
  params.face_name = std::u16string(300, u'x');
  params.embedding = FM_READONLY_EMBED;
  params.char_set = SHIFTJIS_CHARSET;
  params.simulations = FO_SIM_BOLD | FO_SIM_ITALIC;
  std::optional<EngineFont> named = EngineFont::Load(params);
  ASSERT_TRUE(named);
  const IFIMETRICS* named_ifi = named->metrics();
  EXPECT_EQ(Name(named_ifi, named_ifi->dpwszFamilyName), u"EUDC");
  EXPECT_EQ(Name(named_ifi, named_ifi->dpwszFaceName), std::u16string(300, u'x'));
  EXPECT_EQ(named_ifi->fsType, FM_READONLY_EMBED);
  EXPECT_EQ(named_ifi->jWinCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(named->get()->flFontType, FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC);
  // Bold simulation widens every advance by 1/32 em.
  const HGLYPH h = named->GlyphOf(u'H');
  // 2048 / 32 is 64 units, which at an em of 40 pixels makes 1.25 pixels, or 20 in the 28.4 units
  // of fxD. The tolerance of 1 is a sixteenth of a pixel, far below that difference.
  EXPECT_NEAR(Glyph(*named, FO_HGLYPHS, h)->fxD, (file.AdvanceUnits(h) + 2048 / 32) * 40.0 / 2048 * 16, 1);

  // The largest glyph image fits what the font information promises.
  FONTINFO info{};
  FONTOBJ_vGetInfo(sans.get(), sizeof(info), &info);
  EXPECT_EQ(info.cGlyphsSupported, FONTOBJ_cGetAllGlyphHandles(sans.get(), nullptr));
  const GLYPHBITS* wide = Glyph(sans, FO_GLYPHBITS, sans.GlyphOf(u'W'))->gdf.pgb;
  // The size of the image is the header before the bits plus whole-byte rows times the height. A
  // caller that sizes its buffer by cjMaxGlyph1 relies on this bound.
  EXPECT_LE(offsetof(GLYPHBITS, aj) + (wide->sizlBitmap.cx + 7) / 8 * wide->sizlBitmap.cy, info.cjMaxGlyph1);
}

// What the process holds of its fonts: each realised font counts while it
// lives, each glyph it loaded once however often it is asked for, and both
// go with the font.
TEST_F(GdiFontsTest, RealisedFontsAndTheirGlyphsAreCountedWhileTheyLive) {
  // Measured against the counts at the start instead of zero, so fonts that live elsewhere in the
  // process do not matter.
  const size_t fonts = standin::gdi::LiveFontCount();
  const size_t glyphs = standin::gdi::HeldGlyphCount();
  {
    EngineFont sans = Font("DejaVuSans.ttf", 40);
    EXPECT_EQ(standin::gdi::LiveFontCount(), fonts + 1);
    // Three rounds of four letters in two modes are 24 requests, but only four different glyphs,
    // and the image and the outline of one glyph count together.
    for (int round = 0; round < 3; ++round) {
      for (const char16_t c : std::u16string(u"abcA")) {
        Glyph(sans, FO_GLYPHBITS, sans.GlyphOf(c));
        Glyph(sans, FO_PATHOBJ, sans.GlyphOf(c));
      }
    }
    EXPECT_EQ(standin::gdi::HeldGlyphCount(), glyphs + 4);
  }
  EXPECT_EQ(standin::gdi::LiveFontCount(), fonts);
  EXPECT_EQ(standin::gdi::HeldGlyphCount(), glyphs);
}

TEST_F(GdiFontsTest, TransformMapsNotionalSpaceToDevice) {
  struct Case {
    // A width of 0 leaves the font at its natural proportions, as wide as the height says. A width
    // of 50 at height 100 halves only the horizontal scale.
    double height, width, escapement;
    XFORML expected;  // in units of 1 / fwdUnitsPerEm
  };
  // Device y runs downward, so a counter-clockwise turn gives a negative eM12: at 90 degrees the
  // baseline runs straight up. At 30 degrees the entries are 100 times cosine and sine, 86.6025
  // and 50.
  const Case cases[] = {
      {100, 0, 0, {100, 0, 0, 100, 0, 0}},
      {100, 50, 0, {50, 0, 0, 100, 0, 0}},
      {100, 0, 90, {0, -100, 100, 0, 0, 0}},
      {100, 0, 180, {-100, 0, 0, -100, 0, 0}},
      {100, 0, 270, {0, 100, -100, 0, 0, 0}},
      {100, 0, 30, {86.6025f, -50, 50, 86.6025f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    FontParams params;
    params.font = "DejaVuSans.ttf";
    params.height = c.height;
    params.width = c.width;
    params.escapement = c.escapement;
    std::optional<EngineFont> font = EngineFont::Load(params);
    ASSERT_TRUE(font);
    XFORML m;
    ASSERT_NE(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font->get()), &m), DDI_ERROR);
    // The font's transform takes font units to pixels. Multiplying by the units of an em gives
    // pixels per em, the scale the expected values are written in.
    const float units = FONTOBJ_pifi(font->get())->fwdUnitsPerEm;
    EXPECT_NEAR(m.eM11 * units, c.expected.eM11, 1e-3);
    EXPECT_NEAR(m.eM12 * units, c.expected.eM12, 1e-3);
    EXPECT_NEAR(m.eM21 * units, c.expected.eM21, 1e-3);
    EXPECT_NEAR(m.eM22 * units, c.expected.eM22, 1e-3);
  }
}

TEST_F(GdiFontsTest, OutlinesFollowTheGlyphData) {
  // H has straight edges only, O and g have curves and more than one contour, and the turned cases
  // bring every entry of the matrix into play.
  const struct {
    char16_t c;
    double escapement;
  } cases[] = {{u'H', 0}, {u'O', 0}, {u'g', 0}, {u'O', 90}, {u'g', 33}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<char>(c.c) << " at " << c.escapement);
    EngineFont font = Font("DejaVuSans.ttf", 120, c.escapement);
    const HGLYPH glyph = font.GlyphOf(c.c);
    GLYPHDATA* data = Glyph(font, FO_PATHOBJ, glyph);
    ASSERT_NE(data, nullptr);
    std::vector<PathPoint> actual = Enumerate(data->gdf.ppo);
    std::vector<PathPoint> expected = ExpectedOutline(FileOf(font), glyph, font.transform());
    // Stops here on a difference, because the loop below indexes both lists by one counter.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      SCOPED_TRACE(i);
      // One unit is a sixteenth of a pixel, which leaves room for a different rounding of the same
      // point.
      EXPECT_NEAR(actual[i].x, expected[i].x, 1);
      EXPECT_NEAR(actual[i].y, expected[i].y, 1);
      EXPECT_EQ(actual[i].bezier, expected[i].bezier);
      EXPECT_EQ(actual[i].starts, expected[i].starts);
    }
    // Reads two ways: for H the flag must differ from PO_BEZIERS, so it must be clear; for the
    // curved letters it must differ from 0, so it must be set.
    EXPECT_NE(data->gdf.ppo->fl & PO_BEZIERS, c.c == u'H' ? PO_BEZIERS : 0u);
  }
}

TEST_F(GdiFontsTest, GlyphImageCoversItsOutline) {
  struct Case {
    const char* name;
    FontParams params;
  };
  // When a transform is given it stands in for height and escapement; without one the font's
  // matrix follows from those two.
  auto params = [](double escapement, FLONG simulations = 0, std::optional<XFORML> transform = std::nullopt) {
    FontParams s;
    s.font = "DejaVuSans.ttf";
    s.height = 90;
    s.escapement = escapement;
    s.simulations = simulations;
    s.transform = transform;
    return s;
  };
  const Case cases[] = {
      {"upright", params(0)},
      {"quarter turn", params(90)},
      {"200 degrees", params(200)},
      // (a scale that puts no stem edge exactly on pixel centres, where the
      // two rasterisers break ties differently)
      {"mirrored", params(0, 0, XFORML{-0.0413f, 0, 0, 0.0413f, 0, 0})},
      {"bold italic", params(0, FO_SIM_BOLD | FO_SIM_ITALIC)},
  };
  for (const Case& font_case : cases) {
    for (char16_t c : {u'H', u'@', u'g'}) {
      SCOPED_TRACE(testing::Message() << static_cast<char>(c) << " " << font_case.name);
      std::optional<EngineFont> loaded = EngineFont::Load(font_case.params);
      ASSERT_TRUE(loaded);
      const EngineFont& font = *loaded;
      const HGLYPH glyph = font.GlyphOf(c);
      const GLYPHBITS* bits = Glyph(font, FO_GLYPHBITS, glyph)->gdf.pgb;
      // The image fetched just before is still read after this second request, so the font must
      // keep the data of both modes side by side.
      PATHOBJ* outline = Glyph(font, FO_PATHOBJ, glyph)->gdf.ppo;
      // The outline filled by the engine's own path filler, placed where the
      // image says its top left pixel is.
      constexpr LONG kMargin = 2;
      // Shifts the outline so that the image's top left pixel lands at (2, 2). For an image origin
      // of (3, -40), dx is -1 and dy is 42.
      const LONG dx = kMargin - bits->ptlOrigin.x, dy = kMargin - bits->ptlOrigin.y;
      EnginePath placed;
      const std::vector<PathPoint> points = Enumerate(outline);
      for (size_t k = 0; k < points.size(); ++k) {
        // The shift is a whole number of pixels, times 16 for 28.4 units, so each point keeps its
        // position within its pixel and the fill meets the same pixel centres.
        auto at = [&](size_t j) { return POINTFIX{points[j].x + dx * 16, points[j].y + dy * 16}; };
        if (points[k].starts) {
          // Finishes the previous figure before a new one begins; the last figure has no successor
          // and is closed after the loop.
          placed.CloseFigure();
          placed.MoveTo(at(k));
        } else if (points[k].bezier) {
          // Bezier points come in threes, so two more have to follow before they are read.
          ASSERT_LT(k + 2, points.size());
          placed.BezierTo(at(k), at(k + 1), at(k + 2));
          // Two of the three points are skipped here and the loop's own increment takes the third.
          k += 2;
        } else {
          placed.LineTo(at(k));
        }
      }
      placed.CloseFigure();
      // Two spare pixels on every side show ink that the fill puts outside the glyph image;
      // without them it would be cut off unseen.
      Bitmap filled(bits->sizlBitmap.cx + 2 * kMargin, bits->sizlBitmap.cy + 2 * kMargin);
      EngineBrush ink = EngineBrush::Solid(1);
      ASSERT_TRUE(EngFillPath(filled.so(), placed.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
      int differing = 0;
      for (LONG y = 0; y < filled.so()->sizlBitmap.cy; ++y)
        for (LONG x = 0; x < filled.so()->sizlBitmap.cx; ++x)
          differing += (filled.At(x, y) == 1) != Bit(bits, x - kMargin, y - kMargin);
      // Two percent of the ink plus two pixels may differ along the edges: 22 for an image of 1000
      // set pixels.
      EXPECT_LE(differing, Ink(bits) / 50 + 2);
      RECTFX bounds;
      PATHOBJ_vGetBounds(outline, &bounds);
      // The image lies inside the outline's control box.
      EXPECT_GE(bits->ptlOrigin.x, (bounds.xLeft >> 4) - 1);
      // The shift rounds down for negative values as well, -17 becoming -2, so the top edge is
      // compared with the pixel row that contains it.
      EXPECT_GE(bits->ptlOrigin.y, (bounds.yTop >> 4) - 1);
      // Adding 15 before the shift rounds up to whole pixels: 17 sixteenths reach into a second
      // pixel and give 2.
      EXPECT_LE(bits->ptlOrigin.x + bits->sizlBitmap.cx, ((bounds.xRight + 15) >> 4) + 1);
      EXPECT_LE(bits->ptlOrigin.y + bits->sizlBitmap.cy, ((bounds.yBottom + 15) >> 4) + 1);
      EXPECT_GT(Ink(bits), bits->sizlBitmap.cx * bits->sizlBitmap.cy / 5);  // trimmed to the ink
    }
  }
}

TEST_F(GdiFontsTest, QuarterTurnTurnsTheImage) {
  EngineFont upright = Font("DejaVuSans.ttf", 80);
  EngineFont turned = Font("DejaVuSans.ttf", 80, 90);
  for (char16_t c : {u'R', u'g', u'7'}) {
    SCOPED_TRACE(static_cast<char>(c));
    const GLYPHBITS* a = Glyph(upright, FO_GLYPHBITS, upright.GlyphOf(c))->gdf.pgb;
    const GLYPHBITS* b = Glyph(turned, FO_GLYPHBITS, turned.GlyphOf(c))->gdf.pgb;
    // Width and height trade places under the turn. One pixel of slack allows for edges that fall
    // differently on the pixel grid.
    ASSERT_NEAR(b->sizlBitmap.cx, a->sizlBitmap.cy, 1);
    ASSERT_NEAR(b->sizlBitmap.cy, a->sizlBitmap.cx, 1);
    // Turned a quarter counter-clockwise, device point (X, Y) shows upright
    // point (-Y, X): pixel (X, Y) is upright pixel (-Y - 1, X).
    int differing = 0;
    for (LONG y = 0; y < b->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < b->sizlBitmap.cx; ++x) {
        // Device coordinates relative to the glyph's own origin. The comparison must go through
        // them because each image is trimmed and so has its own top left corner.
        const LONG X = b->ptlOrigin.x + x, Y = b->ptlOrigin.y + y;
        // Device pixel (5, -10), for example, shows upright pixel (9, 5). Subtracting the upright
        // image's origin turns that into an index into its bits.
        differing += Bit(b, x, y) != Bit(a, -Y - 1 - a->ptlOrigin.x, X - a->ptlOrigin.y);
      }
    }
    EXPECT_LE(differing, Ink(a) / 100 + 2);
    // The advance turns with the glyph: upward on the page.
    const GLYPHDATA* d = Glyph(turned, FO_HGLYPHS, turned.GlyphOf(c));
    EXPECT_EQ(d->gdf.pgb, nullptr);
    // Exactly zero: rounding in the rotation must leave no sideways drift, or a long vertical text
    // would lean.
    EXPECT_EQ(d->ptqD.x.QuadPart, 0);
    EXPECT_LT(d->ptqD.y.QuadPart, 0);
  }
}

TEST_F(GdiFontsTest, AdvancesAndDefaultPlacementFollowTheFont) {
  EngineFont font = Font("DejaVuSans.ttf", 100);
  const FontFile file = FileOf(font);
  StringParams params;
  params.text = u"Hello, Wo";
  params.origin = POINTL{30, 200};
  std::optional<EngineString> text = EngineString::Make(font, params);
  ASSERT_TRUE(text);
  STROBJ* so = text->get();
  // Placement by the font's own advances along a level baseline sets both flags; the next test
  // shows how given advances clear the first.
  EXPECT_EQ(so->flAccel, SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL);
  // Zero tells the driver that there is no constant step, as the advances of this font vary.
  EXPECT_EQ(so->ulCharInc, 0u);
  // Nine glyphs fit into one batch, so the positions are available without an enumeration.
  ASSERT_NE(so->pgp, nullptr);
  EXPECT_EQ(std::u16string(so->pwszOrg), params.text);
  // The exact pen position. Each glyph is placed at its rounded value and the rounding is never
  // carried on: with advances of 10.4 the offsets are 10, 21 and 31, not 10, 20 and 30.
  double pen = 30;
  std::vector<POINTQF> advances(params.text.size());
  ASSERT_TRUE(STROBJ_bGetAdvanceWidths(so, 0, static_cast<ULONG>(advances.size()), advances.data()));
  for (size_t i = 0; i < params.text.size(); ++i) {
    SCOPED_TRACE(i);
    const HGLYPH glyph = font.GlyphOf(params.text[i]);
    EXPECT_EQ(so->pgp[i].hg, glyph);
    EXPECT_EQ(so->pgp[i].ptl.x, std::lround(pen));
    EXPECT_EQ(so->pgp[i].ptl.y, 200);
    const double advance = file.AdvanceUnits(glyph) * 100.0 / 2048;
    EXPECT_NEAR(Glyph(font, FO_HGLYPHS, glyph)->fxD, advance * 16, 1);
    // The divisor is 2 to the 36th, the fraction of the 28.36 fixed-point widths.
    EXPECT_NEAR(advances[i].x.QuadPart / 68719476736.0, advance, 1e-3);
    pen += advance;
  }
  // The background box holds every cell, from the ascender to the descender.
  const IFIMETRICS* ifi = font.metrics();
  // The left edge is the origin itself; the right one follows from the summed advances and the
  // other two from the font's ascender and descender, so those may be off by one through rounding.
  EXPECT_EQ(so->rclBkGround.left, 30);
  EXPECT_NEAR(so->rclBkGround.right, pen, 1);
  EXPECT_NEAR(so->rclBkGround.top, 200 - ifi->fwdWinAscender * 100.0 / 2048, 1);
  EXPECT_NEAR(so->rclBkGround.bottom, 200 + ifi->fwdWinDescender * 100.0 / 2048, 1);
  POINTQF beyond[2];
  // Two widths from the last glyph on would reach past the end of the string, and the whole
  // request is refused rather than cut to one width.
  EXPECT_FALSE(STROBJ_bGetAdvanceWidths(so, static_cast<ULONG>(params.text.size()) - 1, 2, beyond));
}

TEST_F(GdiFontsTest, PlacementSetsTheStringFlags) {
  EngineFont sans = Font("DejaVuSans.ttf", 100);
  EngineFont turned = Font("DejaVuSans.ttf", 100, 90);
  // DejaVu Sans Mono advances 1233 of 2048 units: this em makes 12 pixels.
  EngineFont mono = Font("DejaVuSansMono.ttf", 2048.0 * 12 / 1233);
  struct Case {
    const char* name;
    const EngineFont* font;
    StringParams params;
    FLONG accel;
    ULONG char_inc;
    std::optional<POINTL> second;  // where glyph 1 goes from origin (0, 0); none: the font's advance
  };
  // Leaving all three placement arguments empty or zero asks for the font's own placement. With
  // `indices`, each text unit is a glyph index and not a character.
  auto params = [](LONG char_inc, std::vector<LONG> advances, std::vector<POINTL> positions, bool indices = false) {
    StringParams s;
    s.text = indices ? std::u16string{u'\x2b', u'\x2c', u'\x2d'} : u"abc";
    s.char_inc = char_inc;
    s.advances = std::move(advances);
    s.positions = std::move(positions);
    s.glyph_indices = indices;
    return s;
  };
  // A constant step is reported as its size, with the direction in the flags: -120 gives 120 and
  // SO_REVERSED. Text turned by 90 degrees runs upward, against device y, so it counts as vertical
  // and reversed. Positions off one line, such as (40, 3), give neither direction flag.
  const Case cases[] = {
      {"fixed pitch backward", &sans, params(-120, {}, {}), SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL | SO_REVERSED, 120,
       POINTL{-120, 0}},
      {"fixed pitch font", &mono, params(0, {}, {}), SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL, 12, POINTL{12, 0}},
      {"turned a quarter", &turned, params(0, {}, {}), SO_FLAG_DEFAULT_PLACEMENT | SO_VERTICAL | SO_REVERSED, 0,
       std::nullopt},
      {"given advances", &sans, params(0, {40, 50, 60}, {}), SO_HORIZONTAL, 0, POINTL{40, 0}},
      {"turned with advances", &turned, params(0, {40, 50, 60}, {}), SO_VERTICAL | SO_REVERSED, 0, POINTL{0, -40}},
      {"off the line", &sans, params(0, {}, {{0, 0}, {40, 3}, {80, 0}}), 0, 0, POINTL{40, 3}},
      {"glyph indices", &sans, params(0, {40, 40, 40}, {}, true), SO_HORIZONTAL | SO_GLYPHINDEX_TEXTOUT, 0, POINTL{40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<EngineString> text = EngineString::Make(*c.font, c.params);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->get()->flAccel, c.accel);
    EXPECT_EQ(text->get()->ulCharInc, c.char_inc);
    const std::vector<GLYPHPOS> positions = text->Positions();
    POINTL second{};
    if (c.second) {
      second = *c.second;
    } else {
      double dx = 0, dy = 0;
      // The step comes from the font itself, as an exact pair that is rounded just as the
      // placement rounds its pen.
      c.font->Advance(positions[0].hg, &dx, &dy);
      second = POINTL{static_cast<LONG>(std::lround(dx)), static_cast<LONG>(std::lround(dy))};
    }
    EXPECT_EQ(positions[1].ptl.x, second.x);
    EXPECT_EQ(positions[1].ptl.y, second.y);
    if (c.params.glyph_indices) {
      // Indices serve as glyph handles unchanged, without a pass through the character map, and
      // the string keeps them as its text.
      EXPECT_EQ(positions[0].hg, 0x2bu);
      EXPECT_EQ(text->get()->pwszOrg[2], u'\x2d');
    }
  }
}

TEST_F(GdiFontsTest, LongStringsComeInBatches) {
  EngineFont font = Font("DejaVuSans.ttf", 30);
  StringParams params;
  params.text = std::u16string(150, u'x');
  // Cycling through the alphabet makes neighbours differ, so a glyph that is skipped, repeated or
  // out of order at a batch border shows.
  for (size_t i = 0; i < params.text.size(); ++i) params.text[i] = static_cast<char16_t>(u'A' + i % 26);
  std::optional<EngineString> text = EngineString::Make(font, params);
  ASSERT_TRUE(text);
  STROBJ* so = text->get();
  EXPECT_EQ(so->pgp, nullptr);  // more than one batch: the driver enumerates
  for (bool positions_only : {false, true}) {
    SCOPED_TRACE(positions_only);
    std::vector<ULONG> batches;
    const std::vector<GLYPHPOS> all = EnumerateAll(so, &batches, positions_only);
    // 150 glyphs in batches of at most 64 leave 22 for the last. Seeing the same on the second
    // pass also shows that a restart begins at the first glyph.
    EXPECT_EQ(batches, (std::vector<ULONG>{64, 64, 22}));
    const std::vector<GLYPHPOS> expected = text->Positions();
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].hg, expected[i].hg);
      EXPECT_EQ(all[i].ptl.x, expected[i].ptl.x);
      if (positions_only) {
        // The positions-only form leaves the glyph data out, so a driver that uses it must not
        // read pgdf.
        EXPECT_EQ(all[i].pgdf, nullptr);
      } else {
        ASSERT_NE(all[i].pgdf, nullptr);
        EXPECT_GT(Ink(all[i].pgdf->pgb), 0);
      }
    }
    // An enumeration that has ended stays ended until it is restarted.
    ULONG count = 7;
    GLYPHPOS* positions = nullptr;
    EXPECT_FALSE(STROBJ_bEnum(so, &count, &positions));
    EXPECT_EQ(count, 0u);
  }

  // A string that fits one batch gives pgp and one last batch.
  StringParams short_spec;
  short_spec.text = u"short";
  std::optional<EngineString> short_text = EngineString::Make(font, short_spec);
  ASSERT_TRUE(short_text);
  ASSERT_NE(short_text->get()->pgp, nullptr);
  std::vector<ULONG> batches;
  EnumerateAll(short_text->get(), &batches, false);
  EXPECT_EQ(batches, (std::vector<ULONG>{5}));

  // Batches as the test asks.
  params.batch_size = 7;
  params.text.resize(20);
  // Twenty glyphs at seven a batch would normally leave pgp null; this setting hands all the
  // positions over in pgp regardless of the batch size.
  params.positions_in_pgp = true;
  std::optional<EngineString> forced = EngineString::Make(font, params);
  ASSERT_TRUE(forced);
  EXPECT_NE(forced->get()->pgp, nullptr);
  params.positions_in_pgp = false;
  // Replaces the earlier string, so the count of enumeration calls checked below starts afresh.
  forced = EngineString::Make(font, params);
  // EnumerateAll appends, and the vector still holds the 5 of the short string.
  batches.clear();
  EnumerateAll(forced->get(), &batches, true);
  EXPECT_EQ(batches, (std::vector<ULONG>{7, 7, 6}));
  EXPECT_EQ(forced->enum_calls(), 3);
}

TEST_F(GdiFontsTest, ApplyXformMapsPointsBothWays) {
  // A point maps to x' = 2x + 0.5y + 10 and y' = 3y - 20.
  standin::gdi::EngineTransform transform(XFORML{2, 0, 0.5f, 3, 10, -20});
  XFORMOBJ* xo = transform.get();
  POINTL in[2] = {{4, 2}, {-1, 0}};
  POINTL out[2];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOL, 2, in, out));
  EXPECT_EQ(out[0].x, 19);  // 4 * 2 + 2 * 0.5 + 10
  // 2 * 3 - 20; no part of x enters, since eM12 is 0.
  EXPECT_EQ(out[0].y, -14);
  EXPECT_EQ(out[1].x, 8);
  POINTFIX fixed[2];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOFX, 2, in, fixed));
  EXPECT_EQ(fixed[0].x, 19 * 16);
  POINTL back[2];
  // The inverse takes off the offset first: (19, -14) becomes (9, 6), so y is 6 / 3 = 2 and x is
  // (9 - 0.5 * 2) / 2 = 4.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_INV_FXTOL, 2, fixed, back));
  EXPECT_EQ(back[0].x, 4);
  EXPECT_EQ(back[0].y, 2);
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_INV_LTOL, 2, out, back));
  EXPECT_EQ(back[1].x, -1);
  EXPECT_EQ(back[1].y, 0);

  // The determinant is 1 * 4 - 2 * 2 = 0: points can be mapped forward, but many of them meet at
  // one place, so there is no way back.
  standin::gdi::EngineTransform flat(XFORML{1, 2, 2, 4, 0, 0});
  EXPECT_TRUE(XFORMOBJ_bApplyXform(flat.get(), XF_LTOL, 2, in, out));
  EXPECT_FALSE(XFORMOBJ_bApplyXform(flat.get(), XF_INV_LTOL, 2, in, out));
  EXPECT_FALSE(XFORMOBJ_bApplyXform(xo, 7, 2, in, out));
  // The x of 4 would become 4,000,000,000, beyond the largest LONG of 2,147,483,647. The call
  // fails instead of wrapping round.
  standin::gdi::EngineTransform huge(XFORML{1e9f, 0, 0, 1, 0, 0});
  EXPECT_FALSE(XFORMOBJ_bApplyXform(huge.get(), XF_LTOL, 2, in, out));
  // A bare structure that did not come from an EngineTransform is refused.
  XFORMOBJ stranger{};
  EXPECT_FALSE(XFORMOBJ_bApplyXform(&stranger, XF_LTOL, 2, in, out));
}

TEST_F(GdiFontsTest, TextOutDrawsIntoTheBandInsideTheClip) {
  EngineFont font = Font("DejaVuSans.ttf", 60);
  StringParams params;
  params.text = u"HI";
  params.origin = POINTL{10, 70};
  std::optional<EngineString> text = EngineString::Make(font, params);
  ASSERT_TRUE(text);
  const std::vector<GLYPHPOS> positions = text->Positions();
  const GLYPHBITS* h = Glyph(font, FO_GLYPHBITS, positions[0].hg)->gdf.pgb;
  const GLYPHBITS* i = Glyph(font, FO_GLYPHBITS, positions[1].hg)->gdf.pgb;
  // Whether either letter inks a band pixel. A glyph's position is where its origin goes, and the
  // image starts at ptlOrigin from there, so both are subtracted to reach the image's own pixels.
  auto glyph_ink = [&](LONG x, LONG y) {
    return Bit(h, x - positions[0].ptl.x - h->ptlOrigin.x, y - positions[0].ptl.y - h->ptlOrigin.y) ||
           Bit(i, x - positions[1].ptl.x - i->ptlOrigin.x, y - positions[1].ptl.y - i->ptlOrigin.y);
  };
  EngineBrush black = EngineBrush::Solid(0);
  // The band is white (1); the clip keeps the left part of the H.
  Bitmap band(120, 100);
  band.Fill(1);
  // The right edge is exclusive: column 24 is the last that may be drawn.
  ClipRegion clip = ClipRegion::Rectangle(RECTL{0, 0, 25, 100});
  ASSERT_TRUE(EngTextOut(band.so(), text->get(), font.get(), clip.get(), nullptr, nullptr, black.get(), nullptr,
                         nullptr, 0x0D0D));
  int ink = 0;
  for (LONG y = 0; y < 100; ++y) {
    for (LONG x = 0; x < 120; ++x) {
      const bool expected = x < 25 && glyph_ink(x, y);
      ink += expected;
      // Every pixel is compared, so ink in the wrong place and missing ink both fail. The
      // assertion stops at the first one rather than reporting thousands.
      ASSERT_EQ(band.At(x, y), expected ? 0u : 1u) << x << "," << y;
    }
  }
  // Guards the comparison itself: had the clip left no ink, a call that drew nothing would have
  // passed.
  EXPECT_GT(ink, 50);

  // Unclipped with an opaque box, an underline, and a second band: the
  // string moved up by the band's height draws the part below.
  Bitmap second(120, 50);
  second.Fill(1);
  // Row y of this band is row y + 50 of the whole text, which is why the expectation below asks
  // glyph_ink for y + 50.
  text->Offset(0, -50);
  RECTL opaque{0, 0, 5, 5};
  // The list of extra rectangles has no count; the empty rectangle ends it. The bottom edge is
  // exclusive, so the underline fills rows 45 and 46.
  RECTL extra[2] = {{0, 45, 120, 47}, {0, 0, 0, 0}};
  ASSERT_TRUE(EngTextOut(second.so(), text->get(), font.get(), nullptr, extra, &opaque, black.get(), black.get(),
                         nullptr, 0x0D0D));
  for (LONG y = 0; y < 50; ++y) {
    for (LONG x = 0; x < 120; ++x) {
      const bool expected = glyph_ink(x, y + 50) || (x < 5 && y < 5) || (y >= 45 && y < 47);
      ASSERT_EQ(second.At(x, y), expected ? 0u : 1u) << x << "," << y;
    }
  }

  // XOR twice gives the band back.
  Bitmap xored(120, 100);
  xored.Fill(1);
  // Takes back the earlier move, because the band has its full height again.
  text->Offset(0, 50);
  EngineBrush white = EngineBrush::Solid(1);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(EngTextOut(xored.so(), text->get(), font.get(), nullptr, nullptr, nullptr, white.get(), nullptr,
                           nullptr, R2_XORPEN));
    EXPECT_EQ(xored.Count(0), pass == 0 ? Ink(h) + Ink(i) : 0);
  }
}

TEST_F(GdiFontsTest, TextOutRefusesWhatItCannotDraw) {
  EngineFont font = Font("DejaVuSans.ttf", 30);
  // Same file and same size as the first font, yet a realisation of its own. The string was made
  // with the first one and can be drawn with no other.
  EngineFont other = Font("DejaVuSans.ttf", 30);
  StringParams params;
  params.text = u"A";
  std::optional<EngineString> text = EngineString::Make(font, params);
  ASSERT_TRUE(text);
  Bitmap band(50, 50);
  Bitmap pattern(8, 8);
  standin::gdi::Translation mono = standin::gdi::Translation::Trivial();
  EngineBrush solid = EngineBrush::Solid(0);
  EngineBrush hatch = EngineBrush::Pattern(pattern.so(), mono.get());
  // A device surface belongs to a driver and has no bitmap the engine could draw into.
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{50, 50}, BMF_1BPP);
  SURFOBJ* device_so = EngLockSurface(device);
  // A field-by-field copy of a genuine string. Its contents are right, so a refusal shows that the
  // engine knows its objects by more than their public fields.
  STROBJ stranger_string = *text->get();
  BRUSHOBJ stranger_brush{0, nullptr, 0};
  struct Case {
    const char* name;
    SURFOBJ* so;
    STROBJ* string;
    FONTOBJ* font;
    BRUSHOBJ* brush;
  };
  const Case cases[] = {
      {"device surface", device_so, text->get(), font.get(), solid.get()},
      {"pattern brush", band.so(), text->get(), font.get(), hatch.get()},
      {"brush of no engine", band.so(), text->get(), font.get(), &stranger_brush},
      {"string of no engine", band.so(), &stranger_string, font.get(), solid.get()},
      {"another font", band.so(), text->get(), other.get(), solid.get()},
      {"no brush", band.so(), text->get(), font.get(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the error checked below is from this call and not left over from
    // the one before.
    SetLastError(0);
    EXPECT_FALSE(EngTextOut(c.so, c.string, c.font, nullptr, nullptr, nullptr, c.brush, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EngUnlockSurface(device_so);
  EngDeleteSurface(device);

  // Objects the engine did not make get no data.
  FONTOBJ stranger_font = *font.get();
  HGLYPH glyph = font.GlyphOf(u'A');
  // Set to a non-null value to see that a refused request clears the pointer instead of leaving it
  // as it was.
  PVOID data = reinterpret_cast<PVOID>(1);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&stranger_font, FO_GLYPHBITS, 1, &glyph, &data), 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(FONTOBJ_pifi(&stranger_font), nullptr);
  EXPECT_EQ(FONTOBJ_pxoGetXform(&stranger_font), nullptr);
  ULONG count = 3;
  GLYPHPOS* positions = nullptr;
  EXPECT_FALSE(STROBJ_bEnum(&stranger_string, &count, &positions));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(STROBJ_dwGetCodePage(&stranger_string), 0u);
  // Glyph requests the font cannot answer.
  HGLYPH beyond = FONTOBJ_cGetAllGlyphHandles(font.get(), nullptr);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &beyond, &data), 0u);
  // Just one glyph may be asked for in a call; two give nothing at all.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 2, &glyph, &data), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), 9, 1, &glyph, &data), 0u);
}

TEST_F(GdiFontsTest, UnusableFontsAndTransformsAreRefused) {
  // A folder of damaged fonts.
  const std::filesystem::path folder = std::filesystem::path(root()) / "fonts";
  std::filesystem::create_directories(folder);
  // Looked up before the folder is changed below, since the search follows the folder that is set.
  // The full path keeps working as a font name afterwards.
  const std::string good = standin::gdi::FindFontFile("DejaVuSans.ttf");
  ASSERT_FALSE(good.empty());
  std::vector<char> bytes(std::filesystem::file_size(good));
  std::ifstream(good, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  auto write = [&](const char* name, size_t size) {
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  };
  // The first 200 bytes start like a genuine font but hold no glyph data, unlike the next two
  // files, which fail from their first byte.
  write("Header.ttf", 200);
  std::ofstream(folder / "Text.ttf") << "not a font at all";
  std::ofstream(folder / "Empty.ttf");
  standin::gdi::SetFontFolder(folder.string());

  struct Case {
    const char* name;
    FontParams params;
  };
  auto params = [](std::string font, double height, double width = 0) {
    FontParams s;
    s.font = std::move(font);
    s.height = height;
    s.width = width;
    return s;
  };
  auto matrix = [&](XFORML m) {
    // File and height are fine on their own here, so the transform alone can cause the refusal.
    FontParams s = params(good, 10);
    s.transform = m;
    return s;
  };
  // The flat matrix has the determinant 0.01 * 0.04 - 0.02 * 0.02 = 0, which would squeeze every
  // glyph onto a line.
  const Case cases[] = {
      {"missing file", params("Missing.ttf", 10)},
      {"unknown face", params("No Such Face", 10)},
      {"header only", params("Header.ttf", 10)},
      {"text", params("Text.ttf", 10)},
      {"empty", params("Empty.ttf", 10)},
      {"zero height", params(good, 0)},
      {"negative width", params(good, 10, -3)},
      {"not a number", params(good, std::nan(""))},
      {"too large", params(good, 20000)},
      {"too small", params(good, 0.01)},
      {"flat matrix", matrix(XFORML{0.01f, 0.02f, 0.02f, 0.04f, 0, 0})},
      {"infinite matrix", matrix(XFORML{INFINITY, 0, 0, 0.01f, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(EngineFont::Load(c.params).has_value());
  }
  // A face name is found by the font's own names; the reset restores the
  // system folder.
  EXPECT_TRUE(standin::gdi::FindFontFile("DejaVu Sans").empty());
  standin::ResetPlatformState();
  // Found in lower case and with the style as part of the name, and by the names inside the font,
  // not by the file name.
  EXPECT_EQ(std::filesystem::path(standin::gdi::FindFontFile("dejavu sans mono bold")).filename(),
            "DejaVuSansMono-Bold.ttf");

  // Strings that cannot be made.
  EngineFont font = Font("DejaVuSans.ttf", 10);
  StringParams empty;
  EXPECT_FALSE(EngineString::Make(font, empty));
  StringParams uneven;
  uneven.text = u"abc";
  // Two advances for three characters: the numbers have to match, as nothing says how far the
  // third one goes.
  uneven.advances = {1, 2};
  EXPECT_FALSE(EngineString::Make(font, uneven));
  StringParams too_long;
  too_long.text = std::u16string(65537, u'a');
  EXPECT_FALSE(EngineString::Make(font, too_long));
  StringParams bad_index;
  bad_index.glyph_indices = true;
  // Equal to the number of glyphs, so one past the last valid index.
  bad_index.text = std::u16string(1, static_cast<char16_t>(FONTOBJ_cGetAllGlyphHandles(font.get(), nullptr)));
  EXPECT_FALSE(EngineString::Make(font, bad_index));
}

TEST_F(GdiFontsTest, DamagedGlyphDataIsServedSafely) {
  const std::string good = standin::gdi::FindFontFile("DejaVuSans.ttf");
  std::vector<char> original(std::filesystem::file_size(good));
  std::ifstream(good, std::ios::binary).read(original.data(), static_cast<std::streamsize>(original.size()));
  const std::filesystem::path folder = std::filesystem::path(root()) / "fonts";
  std::filesystem::create_directories(folder);
  standin::gdi::SetFontFolder(folder.string());
  // A fixed seed gives the same damage on every run, so a failing round can be repeated.
  std::mt19937 random(1234);
  Bitmap band(200, 100);
  EngineBrush black = EngineBrush::Solid(0);
  int realised = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<char> bytes = original;
    if (round % 3 == 0) {
      // Every third round keeps between 1/26 of the file (round 0) and 22/26 (round 21), so the
      // cut falls into different tables and the file is never whole.
      bytes.resize(bytes.size() * (round + 1) / 26);  // cut short
    } else {
      for (int k = 0; k < 200; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    const std::string name = "Damaged" + std::to_string(round) + ".ttf";
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FontParams params;
    params.font = name;
    params.height = 40;
    params.escapement = round * 15;
    std::optional<EngineFont> font = EngineFont::Load(params);
    // Refusing a damaged font is a valid outcome. What is tested is that a font which was accepted
    // can be used to the end.
    if (!font) continue;
    ++realised;
    StringParams text;
    text.text = u"Quick @fox g&O 123";
    text.origin = POINTL{5, 60};
    std::optional<EngineString> string = EngineString::Make(*font, text);
    if (!string) continue;
    for (const GLYPHPOS& p : string->Positions()) {
      for (ULONG mode : {FO_HGLYPHS, FO_GLYPHBITS, FO_PATHOBJ}) {
        HGLYPH glyph = p.hg;
        PVOID data = nullptr;
        if (FONTOBJ_cGetGlyphs(font->get(), mode, 1, &glyph, &data) == 0) continue;
        // The results are thrown away: walking every point and every pixel is the test, as sizes
        // or pointers that do not match the data would show up in the reading.
        if (mode == FO_PATHOBJ) Enumerate(static_cast<GLYPHDATA*>(data)->gdf.ppo);
        if (mode == FO_GLYPHBITS) Ink(static_cast<GLYPHDATA*>(data)->gdf.pgb);
      }
    }
    // The return value is left open, since the damage may be such that the text cannot be drawn.
    EngTextOut(band.so(), string->get(), font->get(), nullptr, nullptr, nullptr, black.get(), nullptr, nullptr,
               0x0D0D);
  }
  EXPECT_GT(realised, 0);  // damage the rasteriser reads past is served too
}

// A process keeps the faces of the font folder and the font files it opened;
// whatever another program does to the folder between two lookups (adds,
// removes, renames, rewrites or replaces a font), the next lookup and the next
// realisation answer from the folder as it is now. Each change is made with
// the default settle time, while the kept copies are checked against the
// files, and with none, where they are trusted on their stamps alone; the
// folder is first read a clock tick after its last change, so a later
// change shows in its stamps.
TEST_F(GdiFontsTest, LookupsFollowFontsChangedBehindTheKeptFaces) {
  const std::string sans = standin::gdi::FindFontFile("DejaVuSans.ttf");
  const std::string mono = standin::gdi::FindFontFile("DejaVuSansMono.ttf");
  const std::string serif = standin::gdi::FindFontFile("DejaVuSerif.ttf");
  ASSERT_FALSE(sans.empty() || mono.empty() || serif.empty());
  const std::filesystem::path folder = std::filesystem::path(root()) / "fonts";
  // Truncates and refills the file under its name, so an existing file stays the same file with
  // new contents. The replaced case differs in that it renames another file over it.
  auto write = [](const std::string& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary | std::ios::trunc) << in.rdbuf();
  };
  // The family a file of the folder is realised with; empty when none is.
  auto family = [](const std::string& file) {
    FontParams params;
    params.font = file;
    params.height = 20;
    std::optional<EngineFont> font = EngineFont::Load(params);
    return font ? Name(font->metrics(), font->metrics()->dpwszFamilyName) : std::u16string();
  };
  // Waits until the file-system clock has moved past the folder's and the
  // fonts' last change.
  auto wait_for_next_tick = [&] {
    ASSERT_TRUE(tqdx::test::WaitForFileClockPast(folder / "A.ttf", std::filesystem::path(root()) / "clock-probe"))
        << "the file-system clock never moved";
  };

  struct Case {
    const char* what;
    std::function<void()> change;
    const char* face;          // looked up afterwards
    const char* file;          // its file in the folder; "" for none
    const char16_t* a_family;  // what A.ttf is realised with afterwards
  };
  const Case cases[] = {
      {"added", [&] { write(mono, folder / "B.ttf"); }, "DejaVu Sans Mono", "B.ttf", u"DejaVu Sans"},
      {"removed", [&] { std::filesystem::remove(folder / "A.ttf"); }, "DejaVu Sans", "", u""},
      {"renamed", [&] { std::filesystem::rename(folder / "A.ttf", folder / "C.ttf"); }, "DejaVu Sans", "C.ttf", u""},
      {"rewritten in place", [&] { write(serif, folder / "A.ttf"); }, "DejaVu Serif", "A.ttf", u"DejaVu Serif"},
      {"replaced",
       [&] {
         write(mono, folder / "A.new");
         std::filesystem::rename(folder / "A.new", folder / "A.ttf");
       },
       "DejaVu Sans Mono", "A.ttf", u"DejaVu Sans Mono"},
  };
  // -1 selects the default settle time and 0 none at all, so every change is tried along both ways
  // of checking the kept copies.
  for (const int64_t settle : {int64_t{-1}, int64_t{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (settle == 0 ? ", trusted on the stamps" : ""));
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      write(sans, folder / "A.ttf");
      // The reset comes before the folder is set because it puts the system font folder back.
      standin::ResetPlatformState();
      standin::gdi::SetFontFolder(folder.string());
      standin::SetFileSettleTime(settle);
      wait_for_next_tick();
      // Looked up and realised twice: the second answer comes from what the
      // process kept.
      const std::string sans_file = (folder / "A.ttf").string();
      for (int round = 0; round < 2; ++round) {
        // Faces the folder does not have yet are looked up too, so that a remembered "not found"
        // must also give way after the change.
        EXPECT_EQ(standin::gdi::FindFontFile(c.face), std::string(c.face) == "DejaVu Sans" ? sans_file : "");
        EXPECT_EQ(family("A.ttf"), u"DejaVu Sans");
      }
      c.change();
      // An empty file name means that the face must not be found; joining it to the folder would
      // give a path and not an empty string.
      const std::string expected = *c.file == 0 ? std::string() : (folder / c.file).string();
      EXPECT_EQ(standin::gdi::FindFontFile(c.face), expected);
      EXPECT_EQ(family("A.ttf"), c.a_family);
    }
  }
}

// A window font is realised once per logical font while the font folder
// stays as it is; whatever another program does to the folder (adds,
// removes, renames, rewrites or replaces a font) or the process sets another
// font folder, the next font made answers from the folder as it is now, and
// the fonts made before keep what they were realised with. The face asked
// for is the folder's mono face; without it the fallback face, here the
// proportional one, draws.
TEST_F(GdiFontsTest, WindowFontsFollowFontsChangedBehindTheKeptRealisations) {
  const std::string sans = standin::gdi::FindFontFile("DejaVuSans.ttf");
  const std::string mono = standin::gdi::FindFontFile("DejaVuSansMono.ttf");
  const std::string serif = standin::gdi::FindFontFile("DejaVuSerif.ttf");
  ASSERT_FALSE(sans.empty() || mono.empty() || serif.empty());
  const std::filesystem::path folder = std::filesystem::path(root()) / "fonts";
  const std::filesystem::path other = std::filesystem::path(root()) / "other-fonts";
  auto write = [](const std::string& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary | std::ios::trunc) << in.rdbuf();
  };
  // The width of a text in the mono face through a font made for it, and
  // through `kept`, a font made before, when given.
  auto width = [](HFONT kept = nullptr) {
    // Zeroed at first, which also ends the face name: copy writes the characters without a closing
    // zero.
    LOGFONTW logfont{};
    logfont.lfHeight = -20;
    const std::u16string face = u"DejaVu Sans Mono";
    face.copy(logfont.lfFaceName, face.size());
    HFONT font = kept != nullptr ? kept : CreateFontIndirectW(&logfont);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    const BOOL measured = GetTextExtentPoint32W(dc, u"Minimum wage 1234", 17, &size);
    // The old font is put back first, because a font must not be deleted while a DC holds it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // A font that was passed in belongs to the caller, who measures it again later.
    if (kept == nullptr) DeleteObject(font);
    // No real width is negative, so a failed measurement cannot equal an expected one.
    return measured ? size.cx : -1;
  };
  auto wait_for_next_tick = [&] {
    ASSERT_TRUE(tqdx::test::WaitForFileClockPast(folder / "B.ttf", std::filesystem::path(root()) / "clock-probe"))
        << "the file-system clock never moved";
  };
  standin::gdi::SetFontFolder(std::filesystem::path(mono).parent_path().string());
  const LONG mono_width = width();
  standin::gdi::SetFontFolder(std::filesystem::path(sans).parent_path().string());
  LOGFONTW sans_logfont{};
  sans_logfont.lfHeight = -20;
  std::u16string(u"DejaVu Sans").copy(sans_logfont.lfFaceName, 11);
  HFONT sans_font = CreateFontIndirectW(&sans_logfont);
  const LONG sans_width = width(sans_font);
  DeleteObject(sans_font);
  ASSERT_GT(mono_width, 0);
  ASSERT_GT(sans_width, 0);
  // Widths are the only sign of which face was drawn, so the whole test rests on these two being
  // different.
  ASSERT_NE(mono_width, sans_width) << "the faces measure apart";

  struct Case {
    const char* what;
    // Null when there is no A.ttf at first. B.ttf gets the proportional face in every case, so a
    // fallback is always at hand.
    const char* a_file;  // what A.ttf holds at first; B.ttf holds the other
    std::function<void()> change;
    bool mono_after;  // whether the mono face draws afterwards
  };
  const Case cases[] = {
      {"added", nullptr, [&] { write(mono, folder / "A.ttf"); }, true},
      {"removed", "mono", [&] { std::filesystem::remove(folder / "A.ttf"); }, false},
      {"renamed", "mono", [&] { std::filesystem::rename(folder / "A.ttf", folder / "A.old"); }, false},
      {"rewritten in place", "mono", [&] { write(serif, folder / "A.ttf"); }, false},
      {"replaced",
       "sans",
       [&] {
         write(mono, folder / "A.new");
         std::filesystem::rename(folder / "A.new", folder / "A.ttf");
       },
       true},
      {"another folder set", "mono", [&] { standin::gdi::SetFontFolder(other.string()); }, false},
  };
  for (const int64_t settle : {int64_t{-1}, int64_t{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (settle == 0 ? ", trusted on the stamps" : ""));
      std::filesystem::remove_all(folder);
      std::filesystem::remove_all(other);
      std::filesystem::create_directories(folder);
      std::filesystem::create_directories(other);
      write(sans, other / "A.ttf");
      // Decides the width expected before the change: the mono face draws only if A.ttf holds it.
      const bool mono_first = c.a_file != nullptr && std::string(c.a_file) == "mono";
      if (c.a_file != nullptr) write(mono_first ? mono : sans, folder / "A.ttf");
      write(sans, folder / "B.ttf");
      standin::ResetPlatformState();
      standin::gdi::SetFontFolder(folder.string());
      standin::SetFileSettleTime(settle);
      wait_for_next_tick();
      // Made and measured twice: the second font is the kept realisation.
      for (int round = 0; round < 2; ++round) EXPECT_EQ(width(), mono_first ? mono_width : sans_width);
      LOGFONTW logfont{};
      logfont.lfHeight = -20;
      std::u16string(u"DejaVu Sans Mono").copy(logfont.lfFaceName, 16);
      HFONT before = CreateFontIndirectW(&logfont);
      // Measured before the change, so the font has been put to use while the old folder still
      // stood.
      const LONG before_width = width(before);
      c.change();
      EXPECT_EQ(width(), c.mono_after ? mono_width : sans_width);
      // Must hold even where the font's file has been removed or overwritten in the meantime.
      EXPECT_EQ(width(before), before_width) << "a font made before keeps its realisation";
      DeleteObject(before);
    }
  }
}

TEST_F(GdiFontsTest, WidestAdvanceIsReadAsUnsigned) {
  // The horizontal header's widest advance is an unsigned count of font
  // units: a font that states one above 32767 (a wide font, or a damaged
  // one) is realised with a cxMax from that count, never a wrapped one.
  const std::string good = standin::gdi::FindFontFile("DejaVuSans.ttf");
  std::vector<uint8_t> bytes(std::filesystem::file_size(good));
  std::ifstream(good, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  auto be16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1]); };
  auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  size_t hhea = 0;
  for (uint32_t i = 0; i < be16(4); ++i) {
    // Looks up the horizontal header in the table directory, as FontFile::Table does, but keeps an
    // offset, because the bytes are changed below.
    if (std::memcmp(&bytes[12 + 16 * i], "hhea", 4) == 0) hhea = be32(12 + 16 * i + 8);
  }
  // Zero means not found; no table can lie at offset 0, where the file's own header is.
  ASSERT_NE(hhea, 0u);
  const std::filesystem::path folder = std::filesystem::path(root()) / "fonts";
  std::filesystem::create_directories(folder);
  standin::gdi::SetFontFolder(folder.string());
  struct Case {
    uint16_t widest;  // font units of a 2048-unit em
    ULONG cx_max;     // at an em of 20.48 pixels
  };
  // One font unit is 20.48 / 2048 = 0.01 pixel here, and the result is rounded up: 32768 units
  // make 327.68 and so 328, 65535 make 655.35 and so 656, 2048 make 20.48 and so 21. Read as
  // signed, 0x8000 would be -32768.
  for (const Case& c : {Case{0x8000, 328}, Case{0xFFFF, 656}, Case{2048, 21}}) {
    SCOPED_TRACE(c.widest);
    // High byte first, as everywhere in the file. Only these two bytes change, and the checksum in
    // the directory is left as it was, so the font must load in spite of that.
    bytes[hhea + 10] = static_cast<uint8_t>(c.widest >> 8);
    bytes[hhea + 11] = static_cast<uint8_t>(c.widest);
    // A new file name for each value, so no round can be answered from a font file opened earlier.
    const std::string name = "Wide" + std::to_string(c.widest) + ".ttf";
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EngineFont font = Font(name, 20.48);
    EXPECT_EQ(font.get()->cxMax, c.cx_max);
  }
}

TEST_F(GdiFontsTest, ShiftJisTextsRoundTrip) {
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  struct Case {
    std::u16string text;
    std::vector<uint8_t> bytes;
  };
  // Kanji and full-width letters take two bytes each. Half-width katakana take one, with the
  // voicing mark as a character of its own, so the second text has five characters and five bytes.
  // The @ of a vertical face stays a plain 0x40.
  const Case cases[] = {
      {u"明朝", {0x96, 0xBE, 0x92, 0xA9}},
      {u"ｺﾞｼｯｸ", {0xBA, 0xDE, 0xBC, 0xAF, 0xB8}},
      {u"@明朝", {0x40, 0x96, 0xBE, 0x92, 0xA9}},
      {u"@ｺﾞｼｯｸ", {0x40, 0xBA, 0xDE, 0xBC, 0xAF, 0xB8}},
      {u"外字", {0x8A, 0x4F, 0x8E, 0x9A}},
      {u"ＤＦＧ", {0x82, 0x63, 0x82, 0x65, 0x82, 0x66}},
      {u"Font 12", {'F', 'o', 'n', 't', ' ', '1', '2'}},
  };
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 932);
  for (const Case& c : cases) {
    char out[16] = {};
    ULONG written = 0;
    // The source length is given in bytes, two for each UTF-16 unit, while the written count is in
    // bytes of the code page.
    EngUnicodeToMultiByteN(out, sizeof(out), &written, c.text.data(), static_cast<ULONG>(2 * c.text.size()));
    ASSERT_EQ(written, c.bytes.size());
    EXPECT_EQ(std::memcmp(out, c.bytes.data(), written), 0);
    char16_t back[16] = {};
    // With this flag bytes that are not valid in the code page make the call return 0, and the
    // comparison then fails against an empty text instead of a replacement character.
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, static_cast<int>(written), back, 16);
    EXPECT_EQ(std::u16string(back, static_cast<size_t>(length)), c.text);
  }
  // A double-byte character is never split, and a character the code page
  // lacks becomes "?".
  char out[3] = {};
  ULONG written = 0;
  // The first character fills two of the three bytes, and the second needs two where one is left,
  // so it is dropped whole and 2 bytes are reported.
  EngUnicodeToMultiByteN(out, 3, &written, u"明朝", 4);
  EXPECT_EQ(written, 2u);
  EngUnicodeToMultiByteN(out, 3, &written, u"\u0100", 2);
  ASSERT_EQ(written, 1u);
  EXPECT_EQ(out[0], '?');
}

}  // namespace

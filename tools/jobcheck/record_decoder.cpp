#include "jobcheck/record_decoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "jobcheck/glyph_codec.h"

namespace tqdx::jobcheck {
namespace {

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[256];
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string text;
  if (needed < 0) {
    text = "?";
  } else if (static_cast<size_t>(needed) < sizeof small) {
    text.assign(small, static_cast<size_t>(needed));
  } else {
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  return text;
}

uint64_t RoundUp4(uint64_t value) { return (value + 3) & ~uint64_t{3}; }

// Bytes as readable text: printable ASCII as is, everything else as \xHH.
std::string Printable(const uint8_t* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += Format("\\x%02X", c);
    }
  }
  return text;
}

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

std::string RectText(const Rect& r) { return Format("(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom); }

// The state of the rules that span the records of one page.
struct PageContext {
  bool seen_record = false;
  bool seen_page_end = false;
  bool reported_after_end = false;
  // An unfinished clip-spans region: its target and item width.
  bool spans_open = false;
  Rect spans_target;
  bool spans_wide = false;
  // The font select in force (the whole record is the font's identity in
  // the stream) and the glyphs kept under each download font on this page.
  uint8_t font_opcode = 0;
  uint16_t font_flags = 0;
  std::map<std::string, std::set<uint32_t>> kept_glyphs;
  std::set<uint32_t>* font_glyphs = nullptr;  // the entry of the font in force

  void SelectFont(uint8_t opcode, uint16_t flags, std::string key) {
    font_opcode = opcode;
    font_flags = flags;
    font_glyphs = &kept_glyphs[std::move(key)];
  }
  static uint32_t GlyphKey(uint16_t code, uint8_t flags) { return code | ((flags & 0x04) != 0 ? 0x10000u : 0u); }
  bool IsKept(uint16_t code, uint8_t flags) const {
    return font_glyphs != nullptr && font_glyphs->count(GlyphKey(code, flags)) != 0;
  }
  void Keep(uint16_t code, uint8_t flags) {
    if (font_glyphs != nullptr) font_glyphs->insert(GlyphKey(code, flags));
  }
};

// One record whose length is known: field readers, problem reports and the
// readable description.
class Record {
 public:
  Record(std::span<const uint8_t> bytes, size_t offset, PageContext& page, PageDecodeResult& out, bool describe)
      : bytes_(bytes), offset_(offset), page_(page), out_(out), describe_(describe) {}

  uint8_t opcode() const { return bytes_[0]; }
  size_t size() const { return bytes_.size(); }
  const uint8_t* at(size_t o) const { return bytes_.data() + o; }
  uint8_t U8(size_t o) const { return bytes_[o]; }
  uint16_t U16(size_t o) const { return LoadU16(at(o)); }
  int16_t I16(size_t o) const { return LoadI16(at(o)); }
  uint32_t U32(size_t o) const { return LoadU32(at(o)); }
  int32_t I32(size_t o) const { return LoadI32(at(o)); }
  Rect RectAt(size_t o) const { return {I32(o), I32(o + 4), I32(o + 8), I32(o + 12)}; }
  PageContext& page() { return page_; }
  bool describe() const { return describe_; }

  void Issue(const std::string& reason) {
    out_.issues.push_back({offset_, Format("%s record (opcode %u): %s", RecordName(opcode()), opcode(), reason.c_str())});
  }
  // Bytes [from, to) carry no field and must be zero.
  void RequireZero(size_t from, size_t to) {
    to = std::min(to, size());
    for (size_t i = from; i < to; ++i) {
      if (bytes_[i] != 0) {
        Issue(Format("byte %zu must be 0 (it is 0x%02X)", i, bytes_[i]));
        return;
      }
    }
  }
  // The record's length against the one its fields call for.
  bool ExpectLength(uint64_t expected) {
    if (expected == size()) return true;
    Issue(Format("length %zu, its fields call for %llu", size(), static_cast<unsigned long long>(expected)));
    return false;
  }
  void Describe(const std::string& text) {
    if (describe_) description_ = text;
  }
  std::string TakeDescription() { return std::move(description_); }

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_;
  PageContext& page_;
  PageDecodeResult& out_;
  bool describe_;
  std::string description_;
};

// The length a record declares, by its opcode's rule; 0 with a reason when
// it cannot be trusted, which ends the page's walk.
size_t DeclaredLength(std::span<const uint8_t> rest, std::string& reason) {
  const uint8_t op = rest[0];
  size_t need = 0;      // bytes needed to read the length
  uint64_t length = 0;  // the declared length
  uint64_t minimum = 4;
  switch (op) {
    case kOpRop3:
    case kOpBackgroundMode:
    case kOpStylePhase:
    case kOpLineCap:
    case kOpClipReset:
    case kOpPageEnd:
      need = length = 4;
      break;
    case kOpLineStyle:
    case kOpLineJoin:
      need = length = 8;
      break;
    case kOpPageStart:
      need = length = 16;
      break;
    case kOpColorSet:
      need = 2;
      if (rest.size() >= need) {
        length = rest[1];
        if (length != 8 && length != 12 && length != 16) {
          reason = Format("colour set record (opcode 48): length byte %llu is not 8, 12 or 16",
                          static_cast<unsigned long long>(length));
          return 0;
        }
      }
      break;
    case kOpBrush:
      need = 6;
      if (rest.size() >= need) length = RoundUp4(6 + LoadU16(rest.data() + 4));
      break;
    case kOpFontSelect:
    case kOpDownloadFontSelect:
      need = 16;
      minimum = op == kOpFontSelect ? 28 : 36;
      if (rest.size() >= need) length = LoadU16(rest.data() + 14);
      break;
    case kOpRectangle: minimum = 24; break;
    case kOpPathBeziers:
    case kOpPathLines: minimum = 40; break;
    case kOpClipSpans: minimum = 32; break;
    case kOpImage: minimum = 56; break;
    case kOpGlyph: minimum = 36; break;
    case kOpGlyphString: minimum = 40; break;
    case kOpGlyphBitmap:
    case kOpGlyphBitmapOnce: minimum = 64; break;
    case kOpGlyphDownload: minimum = 32; break;
    case kOpCachedGlyphString: minimum = 44; break;
    default:
      reason = Format("unknown record opcode %u", op);
      return 0;
  }
  if (need == 0) {  // a 32-bit length at byte 4
    need = 8;
    if (rest.size() >= need) length = LoadU32(rest.data() + 4);
  }
  if (rest.size() < need) {
    reason = Format("%s record (opcode %u) truncated: %zu bytes left, its length field needs %zu", RecordName(op), op,
                    rest.size(), need);
    return 0;
  }
  if (length < minimum || length % 4 != 0) {
    reason = Format("%s record (opcode %u): length %llu is not a multiple of 4 of at least %llu", RecordName(op), op,
                    static_cast<unsigned long long>(length), static_cast<unsigned long long>(minimum));
    return 0;
  }
  if (length > rest.size()) {
    reason = Format("%s record (opcode %u): length %llu runs past the end of the page's records (%zu bytes left)",
                    RecordName(op), op, static_cast<unsigned long long>(length), rest.size());
    return 0;
  }
  return static_cast<size_t>(length);
}

// Subpaths as in the path record: {segment count, start x, start y}, then
// per segment {0, x, y} for a line or {1, x1, y1, x2, y2, x3, y3} for a Bézier.
struct PathCounts {
  uint64_t subpaths = 0, lines = 0, beziers = 0, words = 0;
};

bool WalkSubpaths(const uint8_t* p, size_t size, PathCounts& counts, std::string& reason) {
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < 12) {
      reason = Format("subpath %llu truncated", static_cast<unsigned long long>(counts.subpaths + 1));
      return false;
    }
    const int32_t segments = LoadI32(p + pos);
    if (segments < 0) {
      reason = Format("subpath %llu has a negative segment count %d",
                      static_cast<unsigned long long>(counts.subpaths + 1), segments);
      return false;
    }
    pos += 12;
    ++counts.subpaths;
    counts.words += 3;
    for (int32_t k = 0; k < segments; ++k) {
      const uint32_t kind = size - pos >= 4 ? LoadU32(p + pos) : 0xFFFFFFFF;
      const size_t bytes = kind == 0 ? 12 : kind == 1 ? 28 : 0;
      if (size - pos < 4 || (bytes != 0 && size - pos < bytes)) {
        reason = Format("subpath %llu ends after %d of its %d segments",
                        static_cast<unsigned long long>(counts.subpaths), k, segments);
        return false;
      }
      if (bytes == 0) {
        reason = Format("segment kind %u in subpath %llu (0 line, 1 Bezier)", kind,
                        static_cast<unsigned long long>(counts.subpaths));
        return false;
      }
      pos += bytes;
      if (kind == 0) {
        ++counts.lines;
        counts.words += 3;
      } else {
        ++counts.beziers;
        counts.words += 7;
      }
    }
  }
  return true;
}

std::string PathText(const PathCounts& c) {
  return Format("%llu subpath(s), %llu line(s), %llu Bezier(s)", static_cast<unsigned long long>(c.subpaths),
                static_cast<unsigned long long>(c.lines), static_cast<unsigned long long>(c.beziers));
}

// The face name at `from`: 16-bit units up to the first all-zero unit, then
// zero bytes to the end of the record, whose length is
// `base` + ((name bytes + 4) rounded down to a multiple of 4).
void CheckFaceName(Record& r, size_t base, std::string& face) {
  size_t name_bytes = 0;
  bool terminated = false;
  for (size_t o = base; o + 1 < r.size(); o += 2) {
    if (r.U16(o) == 0) {
      terminated = true;
      break;
    }
    name_bytes += 2;
  }
  // The last unit may hold the name's zero byte; the description leaves it out.
  size_t shown = name_bytes;
  while (shown > 0 && r.U8(base + shown - 1) == 0) --shown;
  face = Printable(r.at(base), shown);
  if (!terminated) {
    r.Issue("the face name has no all-zero 16-bit unit before the record's end");
    return;
  }
  if (r.ExpectLength(base + ((name_bytes + 4) & ~size_t{3}))) r.RequireZero(base + name_bytes, r.size());
}

// Font-select flags: 0x08 (glyph mode 2) and 0x2000 (any other mode) exclude
// each other, and the two bold bits go together.
void CheckFontFlags(Record& r, uint16_t flags) {
  if ((flags & ~0x22FFu) != 0) r.Issue(Format("flags 0x%04X carry undefined bits", flags));
  if (((flags & 0x02) != 0) != ((flags & 0x20) != 0)) {
    r.Issue(Format("flags 0x%04X: bold simulation sets both 0x02 and 0x20", flags));
  }
  if (((flags & 0x08) != 0) == ((flags & 0x2000) != 0)) {
    r.Issue(Format("flags 0x%04X: 0x2000 is set exactly when the glyph mode is not 2 (0x08)", flags));
  }
  const int modes = ((flags & 0x04) != 0) + ((flags & 0x08) != 0) + ((flags & 0x200) != 0);
  if (modes > 1) r.Issue(Format("flags 0x%04X name more than one glyph mode", flags));
}

// Glyph data of `count` bytes at `at` for a bitmap of width x height.
std::string CheckGlyphData(Record& r, size_t at, uint32_t count, int32_t width, int32_t height, uint8_t form) {
  if (width < 1 || height < 1) {
    r.Issue(Format("a glyph bitmap of %d x %d pixels carries data", width, height));
    return "";
  }
  const uint64_t bytes_per_row = (static_cast<uint64_t>(width) + 7) / 8;
  const uint64_t glyph = bytes_per_row * static_cast<uint64_t>(height);
  if (form == 0) {
    if (count != glyph) {
      r.Issue(Format("raw glyph data of %u bytes, the %d x %d bitmap holds %llu", count, width, height,
                     static_cast<unsigned long long>(glyph)));
    }
    return "raw";
  }
  if (form != 2) {
    r.Issue(Format("data form %u (0 raw, 2 compressed)", form));
    return "";
  }
  if (count > RoundUp4(glyph)) {
    r.Issue(Format("compressed glyph data of %u bytes is larger than the raw glyph (%llu bytes, rounded up to 4)",
                   count, static_cast<unsigned long long>(glyph)));
    return "compressed";
  }
  GlyphExpandResult expanded = ExpandGlyphRuns({r.at(at), count}, static_cast<size_t>(glyph), nullptr);
  if (!expanded.ok) {
    r.Issue(Format("compressed glyph data byte %zu: %s", expanded.error_at, expanded.reason.c_str()));
  }
  return "compressed";
}

// Records 83, 84 and 85 use the printer's glyph cache under the download
// font in force, whose glyph-index mode their flags repeat.
bool CheckDownloadFont(Record& r, uint8_t flags, bool required) {
  PageContext& page = r.page();
  if (page.font_opcode != kOpDownloadFontSelect) {
    if (required) r.Issue("no download-font select (86) is in force on the page");
    return false;
  }
  if (((flags & 0x04) != 0) != ((page.font_flags & 0x10) != 0)) {
    r.Issue(Format("flags 0x%02X disagree with the glyph-index mode of the download font (flags 0x%04X)", flags,
                   page.font_flags));
  }
  return true;
}

// Flags of the glyph records: exactly one of 0x04 (glyph-index string) and
// 0x08 (character string), plus the bits in `extra`.
void CheckGlyphFlags(Record& r, uint8_t flags, uint8_t extra) {
  if ((flags & ~(0x0C | extra)) != 0 || ((flags & 0x04) != 0) == ((flags & 0x08) != 0)) {
    r.Issue(Format("flags 0x%02X: exactly one of 0x04 and 0x08 is set, other bits allowed 0x%02X", flags, extra));
  }
}

void CheckRectangle(Record& r) {
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  const uint8_t kind = r.U8(2);
  if (kind < 1 || kind > 6) r.Issue(Format("kind %u (1-6)", kind));
  const bool short_form = kind == 5 || kind == 6;
  if (!r.ExpectLength(short_form ? 24 : 40)) return;
  std::string text = Format("kind %u %s", kind, RectText(r.RectAt(8)).c_str());
  if (!short_form) text += " " + RectText(r.RectAt(24));
  r.Describe(text);
}

void CheckPath(Record& r) {
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  const uint8_t bits = r.U8(2);
  const uint8_t mode = bits & 0x07;
  const bool closed = (bits & 0x08) != 0;
  const bool several = (bits & 0x10) != 0;
  if (mode > 5 || (bits & 0xE0) != 0) r.Issue(Format("byte 2 = 0x%02X: drawing mode 0-5 plus 0x08 and 0x10", bits));
  const Rect bounds = r.RectAt(8);
  if (bounds.left > bounds.right || bounds.top > bounds.bottom) {
    r.Issue("bounds " + RectText(bounds) + " are not ordered");
  }
  PathCounts counts;
  std::string reason;
  if (!WalkSubpaths(r.at(28), r.size() - 28, counts, reason)) {
    r.Issue(reason);
    return;
  }
  if (counts.subpaths == 0) r.Issue("no subpath");
  if (several != (counts.subpaths > 1)) {
    r.Issue(Format("flag 0x10 is %s but the record holds %llu subpath(s)", several ? "set" : "clear",
                   static_cast<unsigned long long>(counts.subpaths)));
  }
  const uint64_t words = counts.words + (counts.subpaths > 1 ? 1 : 0);
  if (r.U32(24) != words) {
    r.Issue(Format("data size %u words, the subpaths call for %llu", r.U32(24), static_cast<unsigned long long>(words)));
  }
  if (r.opcode() == kOpPathLines && counts.beziers != 0) r.Issue("a lines-only path (18) holds Bezier segments");
  if (mode == 0 && closed && counts.subpaths > 1) {
    r.Issue("a stroke with a closed figure and several subpaths must be sent one subpath per record");
  }
  r.Describe(Format("mode %u%s bounds %s, %s", mode, closed ? " closed" : "", RectText(bounds).c_str(),
                    PathText(counts).c_str()));
}

void CheckClipSpans(Record& r) {
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  const uint8_t flags = r.U8(2);
  const bool first = (flags & 0x02) != 0;
  const bool later = (flags & 0x04) != 0;
  const bool last = (flags & 0x08) != 0;
  const bool wide = (flags & 0x10) != 0;
  if ((flags & ~0x1Eu) != 0 || first == later) {
    r.Issue(Format("flags 0x%02X: exactly one of 0x02 (first) and 0x04 (later), plus 0x08 and 0x10", flags));
  }
  const Rect target = r.RectAt(8);
  const int32_t largest = std::max({target.left, target.top, target.right, target.bottom});
  if (largest > 0x7FFF && !wide) r.Issue("the target reaches beyond 0x7FFF but the items are 16-bit (no flag 0x10)");
  const size_t item = wide ? 12 : 6;
  const size_t data = r.size() - 24;
  const size_t items = data / item;
  if (RoundUp4(items * item) != data || items == 0) {
    r.Issue(Format("%zu bytes of entries are not a whole number of %zu-byte items", data, item));
  } else {
    r.RequireZero(24 + items * item, r.size());
    if (items > 2000) r.Issue(Format("%zu items, at most 2000 per record", items));
    if (!last && items != 2000) r.Issue(Format("a batch that is not the last holds %zu items, not 2000", items));
  }
  PageContext& page = r.page();
  if (later) {
    if (!page.spans_open) {
      r.Issue("a following batch (0x04) without a first batch");
    } else if (page.spans_target != target || page.spans_wide != wide) {
      r.Issue("a following batch with another target or item width than its first batch");
    }
  }
  page.spans_open = !last;
  page.spans_target = target;
  page.spans_wide = wide;
  r.Describe(Format("flags 0x%02X target %s, %zu %zu-byte item(s)", flags, RectText(target).c_str(), items, item));
}

void CheckImage(Record& r) {
  const uint8_t format = r.U8(2);
  const uint8_t depth = format & 0x0F;
  const bool no_palette = (format & 0x20) != 0;
  const bool grey = (format & 0x10) != 0;
  const uint32_t bits = depth == 0 ? 1 : depth == 1 ? 4 : depth == 2 ? 8 : 24;
  if (bits == 24 && !no_palette) r.Issue(Format("byte 2 = 0x%02X: a 24-bit image has no palette (0x20)", format));
  if (grey && (depth != 2 || !no_palette)) {
    r.Issue(Format("byte 2 = 0x%02X: a grey image (0x10) is 8-bit without palette (0x32)", format));
  }
  const uint64_t palette = no_palette ? 0 : bits == 1 ? 6 : bits == 4 ? 48 : bits == 8 ? 768 : 0;
  const uint32_t width = r.U32(32);
  const uint32_t rows = r.U32(36);
  const uint64_t row_bytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t data_end = 56 + palette + row_bytes * rows;
  if (r.ExpectLength(RoundUp4(data_end))) r.RequireZero(static_cast<size_t>(data_end), r.size());
  const Rect rect = r.RectAt(8);
  const int32_t x = r.I32(40), y = r.I32(44), w = r.I32(48), h = r.I32(52);
  const Rect expected{x, y, static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w)),
                      static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(h))};
  if (rect != expected) {
    r.Issue("destination rectangle " + RectText(rect) + " differs from x, y, x + width, y + height " +
            RectText(expected));
  }
  r.Describe(Format("format 0x%02X%02X%02X %u-bit%s%s, source (%u,%u) %u x %u, destination (%d,%d) %d x %d", r.U8(1),
                    r.U8(3), format, bits, grey ? " grey" : "", no_palette ? "" : " with palette", r.U32(24),
                    r.U32(28), width, rows, x, y, w, h));
}

void CheckColorSet(Record& r) {
  r.RequireZero(3, 4);
  const uint8_t flags = r.U8(2);
  if ((flags & 0x01) == 0 || (flags & ~0xD9u) != 0) {
    r.Issue(Format("flags 0x%02X: 0x01 always, plus 0x08, 0x10, 0x40, 0x80", flags));
  }
  const size_t colours = 1 + ((flags & 0x08) != 0) + ((flags & 0x10) != 0);
  if (r.ExpectLength(RoundUp4(4 + 3 * colours))) r.RequireZero(4 + 3 * colours, r.size());
  std::string text = Format("flags 0x%02X", flags);
  for (size_t i = 0; i < colours && 4 + 3 * i + 3 <= r.size(); ++i) {
    const size_t o = 4 + 3 * i;
    text += Format(" colour%zu 0x%02X%02X%02X", i + 1, r.U8(o + 2), r.U8(o + 1), r.U8(o));
  }
  r.Describe(text);
}

void CheckSmall(Record& r) {
  const uint8_t value = r.U8(1);
  switch (r.opcode()) {
    case kOpRop3:
      if (value == 0xF0) r.Issue("ROP3 0xF0 is sent as 0xCC");
      r.Describe(Format("ROP3 0x%02X", value));
      break;
    case kOpBackgroundMode:
      if (value != 1 && value != 2) r.Issue(Format("mode %u (1 transparent, 2 opaque)", value));
      r.Describe(value == 1 ? "transparent" : value == 2 ? "opaque" : Format("mode %u", value));
      break;
    case kOpStylePhase:
      r.Describe(Format("phase %u", value));
      break;
    case kOpLineCap:
      if (value > 2) r.Issue(Format("cap %u (0 round, 1 butt, 2 square)", value));
      r.Describe(Format("cap %u", value));
      break;
    default:
      r.RequireZero(1, 2);
      break;
  }
  r.RequireZero(2, 4);
}

void CheckLineStyle(Record& r) {
  if (r.U8(1) == 0) r.Issue("style unit 0 (1-255)");
  if (r.I16(2) < 1) r.Issue(Format("line width %d (at least 1)", r.I16(2)));
  r.Describe(Format("width %d unit %u pattern 0x%08X", r.I16(2), r.U8(1), r.U32(4)));
}

void CheckLineJoin(Record& r) {
  if (r.U8(1) > 2) r.Issue(Format("join %u (0 round, 1 bevel, 2 miter)", r.U8(1)));
  r.RequireZero(2, 4);
  const uint32_t limit = r.U32(4);
  if (limit < 256 || limit > 32767u * 256) r.Issue(Format("miter limit 0x%X outside 1.0-32767.0 (8.8)", limit));
  r.Describe(Format("join %u miter limit %u/256", r.U8(1), limit));
}

void CheckBrush(Record& r) {
  const uint8_t flags = r.U8(1);
  const uint8_t size = r.U8(2);
  const uint16_t count = r.U16(4);
  const bool pattern = (flags & 0x80) != 0;
  const bool colour = (flags & 0x01) != 0;
  if ((flags & ~0xC1u) != 0) r.Issue(Format("flags 0x%02X carry undefined bits", flags));
  if (size != 0 && size != 16 && size != 32 && size != 64) r.Issue(Format("pattern size %u (16, 32, 64 or 0)", size));
  if (r.U8(3) != 1) r.Issue(Format("byte 3 is %u, always 1", r.U8(3)));
  if (pattern != (count != 0)) r.Issue(Format("flag 0x80 is %s but the pattern holds %u bytes", pattern ? "set" : "clear", count));
  if (colour && !pattern) r.Issue("a 24-bit pattern flag (0x01) without a pattern");
  if (pattern && size != 0) {
    const uint32_t expected = colour ? size * size * 3u : size * size / 8u;
    if (count != expected) {
      r.Issue(Format("a %u-bit pattern of %u x %u pixels holds %u bytes, not %u", colour ? 24 : 1, size, size,
                     expected, count));
    }
  }
  r.RequireZero(6 + count, r.size());
  r.Describe(Format("flags 0x%02X size %u, %u pattern byte(s)", flags, size, count));
}

void CheckFontSelect(Record& r) {
  const bool download = r.opcode() == kOpDownloadFontSelect;
  const uint16_t flags = r.U16(4);
  CheckFontFlags(r, flags);
  if (download && (flags & 0x020C) != 0) {
    r.Issue(Format("flags 0x%04X: a download font (glyph mode 5) sets none of 0x04, 0x08, 0x200", flags));
  }
  if (r.U16(8) > 359) r.Issue(Format("escapement %u (0-359)", r.U16(8)));
  if (download) {
    r.RequireZero(3, 4);
  } else {
    r.RequireZero(1, 2);
  }
  r.RequireZero(16, 20);
  if (download) r.RequireZero(24, 32);
  std::string face;
  CheckFaceName(r, download ? 32 : 24, face);
  const uint8_t charset = download ? r.U8(1) : r.U8(2);
  const uint8_t pitch = download ? r.U8(2) : r.U8(3);
  r.Describe(Format("\"%s\" charset %u pitch 0x%02X flags 0x%04X weight %u escapement %u %u x %u", face.c_str(), charset,
                    pitch, flags, r.U16(6), r.U16(8), r.U16(10), r.U16(12)));

  r.page().SelectFont(r.opcode(), flags, std::string(reinterpret_cast<const char*>(r.at(0)), r.size()));
}

void CheckGlyph(Record& r) {
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  r.RequireZero(34, 36);
  const uint8_t flags = r.U8(2);
  if ((flags & ~0x01u) != 0) r.Issue(Format("flags 0x%02X (0x01 outline)", flags));
  std::string text = Format("code 0x%04X at (%d,%d) cell %s", r.U16(32), r.I32(24), r.I32(28),
                            RectText(r.RectAt(8)).c_str());
  if ((flags & 0x01) == 0) {
    r.ExpectLength(36);
  } else if (r.size() < 40) {
    r.Issue("an outline (flag 0x01) without its word count");
  } else {
    // The word count of an outline counts the subpaths' words; with several
    // subpaths the path record's extra boundary word is accepted as well.
    PathCounts counts;
    std::string reason;
    if (!WalkSubpaths(r.at(40), r.size() - 40, counts, reason)) {
      r.Issue("outline: " + reason);
    } else {
      const uint32_t words = r.U32(36);
      if (words != counts.words && !(counts.subpaths > 1 && words == counts.words + 1)) {
        r.Issue(Format("outline word count %u, its subpaths hold %llu", words,
                       static_cast<unsigned long long>(counts.words)));
      }
      text += ", outline " + PathText(counts);
    }
  }
  r.Describe(text);
}

void CheckGlyphString(Record& r) {
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  r.RequireZero(34, 36);
  const uint8_t flags = r.U8(2);
  if ((flags & ~0x80u) != 0) r.Issue(Format("flags 0x%02X (0x80 one advance per glyph)", flags));
  const uint16_t count = r.U16(32);
  if (count == 0) r.Issue("no glyph");
  const size_t advances = (flags & 0x80) != 0 ? count : 1;
  const size_t used = 36 + 2 * advances + 2 * static_cast<size_t>(count);
  if (!r.ExpectLength(RoundUp4(used))) return;
  r.RequireZero(used, r.size());
  if ((flags & 0x80) != 0 && count != 0 && r.I16(36 + 2 * (count - 1)) != 0) {
    r.Issue("the last glyph's advance is not 0");
  }
  std::string text = Format("%u glyph(s) at (%d,%d) bounds %s:", count, r.I32(24), r.I32(28),
                            RectText(r.RectAt(8)).c_str());
  const size_t codes = 36 + 2 * advances;
  for (size_t i = 0; i < count && i < 16; ++i) text += Format(" %04X", r.U16(codes + 2 * i));
  if (count > 16) text += " ...";
  r.Describe(text);
}

void CheckGlyphBitmap(Record& r) {
  const bool once = r.opcode() == kOpGlyphBitmapOnce;
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  r.RequireZero(56, 60);
  r.RequireZero(63, 64);
  const uint8_t flags = r.U8(2);
  CheckGlyphFlags(r, flags, 0x40);
  if (once && (flags & 0x40) != 0) r.Issue("a glyph drawn once (87) is never part of a string with cached references (0x40)");
  const uint32_t data_offset = r.U32(32);
  const int32_t left = r.I32(36), top = r.I32(40), width = r.I32(44), height = r.I32(48);
  const uint32_t count = r.U32(52);
  const uint16_t code = r.U16(60);
  const uint8_t form = r.U8(62);
  const Rect cell = r.RectAt(8);
  const Rect box{left, top, static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(width)),
                 static_cast<int32_t>(static_cast<uint32_t>(top) + static_cast<uint32_t>(height))};
  if (cell != box) r.Issue("rectangle " + RectText(cell) + " differs from the bitmap's box " + RectText(box));
  PageContext& page = r.page();
  std::string text = Format("code 0x%04X flags 0x%02X at (%d,%d) bitmap (%d,%d) %d x %d", code, flags, r.I32(24),
                            r.I32(28), left, top, width, height);
  if (count == 0) {
    if (data_offset != 0) r.Issue(Format("data offset %u without data (0 expected)", data_offset));
    r.ExpectLength(64);
    if (once) {
      r.Issue("a glyph drawn once (87) carries no data");
    } else {
      if ((flags & 0x40) == 0) r.Issue("a reference to a cached glyph lacks flag 0x40");
      if (CheckDownloadFont(r, flags, true) && !page.IsKept(code, flags)) {
        r.Issue(Format("reference to glyph 0x%04X, which was never downloaded under the download font in force", code));
      }
    }
    r.Describe(text + ", cached");
    return;
  }
  if (data_offset != 64) r.Issue(Format("data offset %u with data (64 expected)", data_offset));
  if (!r.ExpectLength(64 + RoundUp4(count))) {
    r.Describe(text);
    return;
  }
  r.RequireZero(64 + count, r.size());
  const std::string kind = CheckGlyphData(r, 64, count, width, height, form);
  if (!once && CheckDownloadFont(r, flags, true)) page.Keep(code, flags);
  if (once) CheckDownloadFont(r, flags, false);
  r.Describe(text + Format(", %u %s byte(s)", count, kind.c_str()));
}

void CheckGlyphDownload(Record& r) {
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  r.RequireZero(20, 24);
  r.RequireZero(27, 28);
  const uint8_t flags = r.U8(2);
  CheckGlyphFlags(r, flags, 0);
  const uint32_t count = r.U32(8);
  const int32_t width = r.I32(12), height = r.I32(16);
  const uint16_t code = r.U16(24);
  const uint8_t form = r.U8(26);
  std::string text = Format("code 0x%04X flags 0x%02X bitmap %d x %d", code, flags, width, height);
  if (count == 0) {
    r.Issue("a glyph download without data");
  } else if (r.ExpectLength(28 + RoundUp4(count))) {
    r.RequireZero(28 + count, r.size());
    text += Format(", %u %s byte(s)", count, CheckGlyphData(r, 28, count, width, height, form).c_str());
  }
  if (CheckDownloadFont(r, flags, true)) r.page().Keep(code, flags);
  r.Describe(text);
}

void CheckCachedGlyphString(Record& r) {
  r.RequireZero(1, 2);
  r.RequireZero(3, 4);
  r.RequireZero(34, 36);
  const uint8_t flags = r.U8(2);
  CheckGlyphFlags(r, flags, 0);
  const uint16_t count = r.U16(32);
  if (count == 0) r.Issue("no glyph");
  const size_t used = 36 + 6 * static_cast<size_t>(count);
  const Rect bounds = r.RectAt(8);
  const int32_t x = r.I32(24), y = r.I32(28);
  std::string text = Format("%u glyph(s) from (%d,%d) bounds %s:", count, x, y, RectText(bounds).c_str());
  if (!r.ExpectLength(RoundUp4(used))) {
    r.Describe(text);
    return;
  }
  r.RequireZero(used, r.size());
  if (count != 0 && (r.I16(36) != 0 || r.I16(38) != 0)) r.Issue("the first glyph's step is not (0, 0)");
  const bool font = CheckDownloadFont(r, flags, true);
  PageContext& page = r.page();
  for (size_t i = 0; i < count; ++i) {
    const size_t o = 36 + 6 * i;
    const int16_t dx = r.I16(o), dy = r.I16(o + 2);
    const uint16_t code = r.U16(o + 4);
    if (i < 16) text += Format(" %04X%+d%+d", code, dx, dy);
    // A glyph without bits is never downloaded; it stands in the string
    // with a zero step (the first one at the bounds' corner).
    const bool bitless = i == 0 ? (x == bounds.left && y == bounds.top) : (dx == 0 && dy == 0);
    if (font && !bitless && !page.IsKept(code, flags)) {
      r.Issue(Format("glyph %zu: reference to glyph 0x%04X, which was never downloaded under the download font in force",
                     i, code));
    }
  }
  if (count > 16) text += " ...";
  r.Describe(text);
}

void CheckPageStart(Record& r) {
  r.RequireZero(1, 4);
  const uint32_t width = r.U32(4), length = r.U32(8);
  const uint16_t xres = r.U16(12), yres = r.U16(14);
  if (width == 0 || length == 0) r.Issue(Format("printable area %u x %u dots is empty", width, length));
  if (xres == 0 || xres != yres) r.Issue(Format("resolution %u x %u: the same non-zero resolution twice", xres, yres));
  r.Describe(Format("printable %u x %u dots at %u x %u dpi", width, length, xres, yres));
}

void CheckRecord(Record& r) {
  switch (r.opcode()) {
    case kOpRectangle: CheckRectangle(r); break;
    case kOpPathBeziers:
    case kOpPathLines: CheckPath(r); break;
    case kOpClipSpans: CheckClipSpans(r); break;
    case kOpImage: CheckImage(r); break;
    case kOpColorSet: CheckColorSet(r); break;
    case kOpRop3:
    case kOpBackgroundMode:
    case kOpStylePhase:
    case kOpLineCap:
    case kOpClipReset:
    case kOpPageEnd: CheckSmall(r); break;
    case kOpLineStyle: CheckLineStyle(r); break;
    case kOpLineJoin: CheckLineJoin(r); break;
    case kOpBrush: CheckBrush(r); break;
    case kOpFontSelect:
    case kOpDownloadFontSelect: CheckFontSelect(r); break;
    case kOpGlyph: CheckGlyph(r); break;
    case kOpGlyphString: CheckGlyphString(r); break;
    case kOpGlyphBitmap:
    case kOpGlyphBitmapOnce: CheckGlyphBitmap(r); break;
    case kOpGlyphDownload: CheckGlyphDownload(r); break;
    case kOpCachedGlyphString: CheckCachedGlyphString(r); break;
    case kOpPageStart: CheckPageStart(r); break;
    default: break;
  }
}

// The rules of a record's place in the page.
void CheckPlace(Record& r) {
  PageContext& page = r.page();
  const uint8_t op = r.opcode();
  if (!page.seen_record) {
    if (op != kOpPageStart) r.Issue("the page's first record is not a page start (96)");
  } else if (op == kOpPageStart) {
    r.Issue("a page start inside the page (it is only the first record)");
  }
  if (page.seen_page_end && !page.reported_after_end) {
    r.Issue("a record after the page end (97)");
    page.reported_after_end = true;
  }
  if (page.spans_open && !(op == kOpClipSpans && (r.U8(2) & 0x04) != 0)) {
    r.Issue("the clip-spans region before this record has no last batch (0x08)");
    page.spans_open = false;
  }
  page.seen_record = true;
  if (op == kOpPageEnd) page.seen_page_end = true;
}

}  // namespace

const char* RecordName(uint8_t opcode) {
  switch (opcode) {
    case kOpRectangle: return "rectangle";
    case kOpPathBeziers: return "path";
    case kOpPathLines: return "line path";
    case kOpClipSpans: return "clip spans";
    case kOpImage: return "image";
    case kOpColorSet: return "colour set";
    case kOpRop3: return "raster operation";
    case kOpBackgroundMode: return "background mode";
    case kOpLineStyle: return "line width and style";
    case kOpStylePhase: return "style phase";
    case kOpLineCap: return "line cap";
    case kOpLineJoin: return "line join";
    case kOpClipReset: return "clip reset";
    case kOpBrush: return "brush";
    case kOpFontSelect: return "font select";
    case kOpGlyph: return "one glyph";
    case kOpGlyphString: return "glyph string";
    case kOpGlyphBitmap: return "glyph bitmap";
    case kOpGlyphDownload: return "glyph download";
    case kOpCachedGlyphString: return "cached glyph string";
    case kOpDownloadFontSelect: return "download-font select";
    case kOpGlyphBitmapOnce: return "glyph bitmap drawn once";
    case kOpPageStart: return "page start";
    case kOpPageEnd: return "page end";
    default: return nullptr;
  }
}

PageDecodeResult DecodePageRecords(std::span<const uint8_t> records, bool describe) {
  PageDecodeResult out;
  PageContext page;
  size_t pos = 0;
  while (pos < records.size()) {
    std::string reason;
    const size_t length = DeclaredLength(records.subspan(pos), reason);
    if (length == 0) {
      out.issues.push_back({pos, std::move(reason)});
      break;
    }
    Record record(records.subspan(pos, length), pos, page, out, describe);
    CheckPlace(record);
    CheckRecord(record);
    out.records.push_back({pos, record.opcode(), length, record.TakeDescription()});
    pos += length;
  }
  out.decoded_bytes = pos;
  if (pos < records.size()) return out;
  if (page.spans_open) out.issues.push_back({pos, "the page ends inside a clip-spans region (no last batch 0x08)"});
  if (!page.seen_record) {
    out.issues.push_back({pos, "the page holds no records: it begins with a page start (96)"});
  } else if (records[out.records.back().offset] != kOpPageEnd) {
    out.issues.push_back({out.records.back().offset, "the page's last record is not a page end (97)"});
  }
  return out;
}

}  // namespace tqdx::jobcheck

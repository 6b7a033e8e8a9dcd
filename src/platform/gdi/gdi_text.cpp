// Text on windows and bitmaps: logical fonts realised on the engine's
// DejaVu fonts, their metrics and extents, and text drawn glyph by glyph
// from the engine's one-bit images (no smoothing). A face the font folder
// does not have is drawn with DejaVu Sans; a bold or italic face the folder
// lacks is simulated. Advances are whole pixels, each glyph's own advance
// rounded, so extents are the same in every run.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/file_watch.h"
#include "platform/gdi/gdi32_internal.h"

namespace standin::gdi::win {

namespace {

constexpr size_t kMaxText = 65536;
constexpr double kDefaultEm = 12;
constexpr double kMaxEm = 2000;
constexpr const char* kFallbackFace = "DejaVu Sans";
constexpr const char* kFamilies[] = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "DejaVu Sans Condensed",
                                     "DejaVu Serif Condensed"};

// The font mapper's substitutes: faces a Windows machine has, or names it
// maps onto one, that the font folder lacks, each drawn with the folder's
// face closest to it. A listed one is one of the machine's own TrueType
// families, so that a driver asking for its usual faces finds them; the
// others (the old short names and the dialog face) are only drawn.
struct FaceSubstitute {
  const char16_t* face;
  const char* drawn_with;
  bool listed;
};
constexpr FaceSubstitute kFaceSubstitutes[] = {
    {u"Arial", "DejaVu Sans", true},
    {u"Courier New", "DejaVu Sans Mono", true},
    {u"Times New Roman", "DejaVu Serif", true},
    {u"Helvetica", "DejaVu Sans", false},
    {u"Courier", "DejaVu Sans Mono", false},
    {u"Times", "DejaVu Serif", false},
    {u"MS Shell Dlg", "DejaVu Sans", false},
    {u"MS Shell Dlg 2", "DejaVu Sans", false},
};

// Family names compare without regard to the case of ASCII letters.
bool SameFace(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The substitute of a face name (at most LF_FACESIZE characters); null for
// a face the table does not name.
const FaceSubstitute* FindFaceSubstitute(const WCHAR* face) {
  size_t length = 0;
  while (length < LF_FACESIZE && face[length] != 0) ++length;
  for (const FaceSubstitute& substitute : kFaceSubstitutes) {
    if (SameFace(substitute.face, std::u16string_view(face, length))) return &substitute;
  }
  return nullptr;
}

std::string AsciiFace(const WCHAR* face) {
  std::string name;
  for (size_t i = 0; i < LF_FACESIZE && face[i] != 0; ++i) name += face[i] < 0x80 ? char(face[i]) : '?';
  return name;
}

std::optional<EngineFont> LoadFace(const LOGFONTW& logfont) {
  std::string family = AsciiFace(logfont.lfFaceName);
  if (family.empty() || FindFontFile(family).empty()) {
    const FaceSubstitute* substitute = FindFaceSubstitute(logfont.lfFaceName);
    family = substitute != nullptr ? substitute->drawn_with : kFallbackFace;
  }
  const bool bold = logfont.lfWeight >= 600;
  const bool italic = logfont.lfItalic != 0;
  FontParams params;
  params.font = family;
  params.resolution = 96;
  // The folder's own bold and slanted faces where it has them.
  std::string styled = family;
  bool own_face = true;
  if (bold) {
    own_face = !FindFontFile(family + " Bold").empty();
    if (own_face) styled += " Bold";
  }
  if (italic && own_face) {
    own_face = false;
    for (const char* slant : {" Oblique", " Italic"}) {
      if (!FindFontFile(styled + slant).empty()) {
        styled += slant;
        own_face = true;
        break;
      }
    }
  }
  if (own_face) {
    params.font = styled;
  } else {
    params.simulations = (bold ? FO_SIM_BOLD : 0) | (italic ? FO_SIM_ITALIC : 0);
  }
  double em = kDefaultEm;
  if (logfont.lfHeight < 0) em = std::min(-double(logfont.lfHeight), kMaxEm);
  if (logfont.lfHeight > 0) {
    // A positive height is the cell height: ascender plus descender.
    params.height = 100;
    std::optional<EngineFont> probe = EngineFont::Load(params);
    if (!probe) return std::nullopt;
    const IFIMETRICS* ifi = probe->metrics();
    const double cell = double(ifi->fwdWinAscender) + ifi->fwdWinDescender;
    em = cell > 0 ? std::min(double(logfont.lfHeight), kMaxEm) * ifi->fwdUnitsPerEm / cell : kDefaultEm;
  }
  params.height = std::max(em, 1.0);
  return EngineFont::Load(params);
}

struct Metrics {
  LONG ascent = 0;
  LONG descent = 0;
  LONG internal = 0;
  LONG external = 0;
  LONG average = 1;
  LONG maximum = 1;
  bool fixed = false;
};

Metrics MetricsOf(const EngineFont& font) {
  Metrics m;
  const IFIMETRICS* ifi = font.metrics();
  const double em = font.transform().eM22;  // pixels per font unit
  m.ascent = LONG(std::ceil(ifi->fwdWinAscender * em));
  m.descent = LONG(std::ceil(ifi->fwdWinDescender * em));
  m.internal = std::max<LONG>(0, m.ascent + m.descent - LONG(std::lround(ifi->fwdUnitsPerEm * em)));
  m.external = std::max<LONG>(0, LONG(std::lround(ifi->fwdMacLineGap * em)));
  m.average = std::max<LONG>(1, LONG(std::lround(ifi->fwdAveCharWidth * em)));
  m.maximum = std::max<LONG>(1, LONG(std::lround(ifi->fwdMaxCharInc * em)));
  m.fixed = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) != 0;
  return m;
}

LONG Advance(const EngineFont& font, char16_t c) {
  double dx = 0;
  double dy = 0;
  font.Advance(font.GlyphOf(c), &dx, &dy);
  return LONG(std::lround(dx));
}

// The font a DC draws with; null when no font can be realised at all.
EngineFont* FontOf(const DcRecord& dc) {
  Object* font = FindObject(dc.font);
  if (font == nullptr || font->kind != Kind::kFont) font = FindObject(DefaultFont());
  return font != nullptr ? RealiseFont(*font) : nullptr;
}

std::u16string Text(LPCWSTR text, int count) {
  if (text == nullptr) return {};
  size_t length = 0;
  if (count < 0) {
    while (length < kMaxText && text[length] != 0) ++length;
  } else {
    length = std::min(size_t(count), kMaxText);
  }
  return std::u16string(text, length);
}

struct Layout {
  const EngineFont* font = nullptr;
  Metrics metrics;
  bool expand_tabs = false;
  // The font's escapement in tenths of a degree: the string turns about
  // its reference point, counter-clockwise.
  LONG escapement = 0;

  LONG Width(std::u16string_view text) const {
    LONG x = 0;
    for (char16_t c : text) {
      if (c == u'\t' && expand_tabs) {
        const LONG stop = 8 * metrics.average;
        x = (x / stop + 1) * stop;
      } else {
        x += Advance(*font, c);
      }
    }
    return x;
  }
};

// A glyph image whose top left lies (left, top) from the reference point
// (x, y) along the unturned string, turned about that point: each pixel of
// the turned image's bounds takes the glyph bit under its centre.
void DrawTurnedGlyph(const Target& target, const GLYPHBITS& bits, int x, int y, double left, double top,
                     LONG escapement, DWORD colour) {
  const double angle = double(escapement) / 10 * 3.14159265358979323846 / 180;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const LONG width = bits.sizlBitmap.cx;
  const LONG height = bits.sizlBitmap.cy;
  const LONG row_bytes = (width + 7) / 8;
  // Turning (u, v) counter-clockwise on a screen whose y grows downwards.
  auto turn_x = [&](double u, double v) { return u * c + v * s; };
  auto turn_y = [&](double u, double v) { return -u * s + v * c; };
  double low_x = 1e300, low_y = 1e300, high_x = -1e300, high_y = -1e300;
  for (double u : {left, left + width}) {
    for (double v : {top, top + height}) {
      low_x = std::min(low_x, turn_x(u, v));
      high_x = std::max(high_x, turn_x(u, v));
      low_y = std::min(low_y, turn_y(u, v));
      high_y = std::max(high_y, turn_y(u, v));
    }
  }
  for (LONG py = LONG(std::floor(low_y)); py <= LONG(std::ceil(high_y)); ++py) {
    for (LONG px = LONG(std::floor(low_x)); px <= LONG(std::ceil(high_x)); ++px) {
      const double cx = px + 0.5;
      const double cy = py + 0.5;
      const auto col = LONG(std::floor(cx * c - cy * s - left));
      const auto row = LONG(std::floor(cx * s + cy * c - top));
      if (col < 0 || row < 0 || col >= width || row >= height) continue;
      if ((bits.aj[row * row_bytes + col / 8] & (0x80 >> (col % 8))) == 0) continue;
      Plot(target, int(x + px), int(y + py), colour);
    }
  }
}

// Draws a string with its cell's top left at (x, y); advances from dx when
// given. Glyph pixels outside `clip` (when given) are left alone.
void DrawString(const Target& target, const Layout& layout, int x, int y, std::u16string_view text,
                const INT* dx, DWORD colour, const RECT* clip) {
  Target drawn = target;
  if (clip != nullptr) IntersectRect(&drawn.include, &drawn.include, clip);
  LONG pen = x;
  const LONG baseline = y + layout.metrics.ascent;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    LONG advance;
    if (dx != nullptr) {
      advance = dx[i];
    } else if (c == u'\t' && layout.expand_tabs) {
      const LONG stop = 8 * layout.metrics.average;
      advance = ((pen - x) / stop + 1) * stop - (pen - x);
    } else {
      advance = Advance(*layout.font, c);
    }
    if (c != u'\t' && c != u' ') {
      HGLYPH glyph = layout.font->GlyphOf(c);
      PVOID data = nullptr;
      if (FONTOBJ_cGetGlyphs(layout.font->get(), FO_GLYPHBITS, 1, &glyph, &data) == 1 && data != nullptr) {
        const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
        const LONG row_bytes = (bits->sizlBitmap.cx + 7) / 8;
        if (layout.escapement % 3600 == 0) {
          for (LONG row = 0; row < bits->sizlBitmap.cy; ++row) {
            for (LONG col = 0; col < bits->sizlBitmap.cx; ++col) {
              if ((bits->aj[row * row_bytes + col / 8] & (0x80 >> (col % 8))) == 0) continue;
              Plot(drawn, int(pen + bits->ptlOrigin.x + col), int(baseline + bits->ptlOrigin.y + row), colour);
            }
          }
        } else {
          DrawTurnedGlyph(drawn, *bits, x, y, double(pen - x + bits->ptlOrigin.x),
                          double(baseline - y + bits->ptlOrigin.y), layout.escapement, colour);
        }
      }
    }
    pen += advance;
  }
}

void NoteText(HDC dc, const char* name, const RECT& rect, std::u16string text, COLORREF colour) {
  DrawCall entry;
  entry.call = name;
  entry.dc = dc;
  entry.rect = rect;
  entry.text = std::move(text);
  entry.colour = colour;
  Record(std::move(entry));
}

// Lines of DrawTextW: prefixes taken out, broken at line ends and (with
// DT_WORDBREAK) between words, each shortened with an ellipsis when asked.
std::vector<std::u16string> LinesOf(const Layout& layout, std::u16string text, UINT format, LONG width) {
  if ((format & DT_NOPREFIX) == 0) {
    std::u16string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'&' && i + 1 < text.size()) ++i;
      if (text[i] != u'&' || i == 0 || text[i - 1] == u'&') plain += text[i];
    }
    text = std::move(plain);
  }
  std::vector<std::u16string> paragraphs;
  if (format & DT_SINGLELINE) {
    std::u16string joined;
    for (char16_t c : text) {
      if (c != u'\r' && c != u'\n') joined += c;
    }
    paragraphs.push_back(joined);
  } else {
    std::u16string current;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        paragraphs.push_back(current);
        current.clear();
      } else {
        current += text[i];
      }
    }
    paragraphs.push_back(current);
  }
  std::vector<std::u16string> lines;
  for (const std::u16string& paragraph : paragraphs) {
    if ((format & DT_WORDBREAK) == 0 || (format & DT_SINGLELINE) != 0 || layout.Width(paragraph) <= width) {
      lines.push_back(paragraph);
      continue;
    }
    // Greedy: as many words as fit; a word longer than the line stands alone.
    std::u16string line;
    size_t at = 0;
    while (at < paragraph.size()) {
      size_t end = paragraph.find(u' ', at);
      if (end == std::u16string::npos) end = paragraph.size();
      const std::u16string word = paragraph.substr(at, end - at);
      const std::u16string candidate = line.empty() ? word : line + u' ' + word;
      if (!line.empty() && layout.Width(candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      at = end + 1;
    }
    lines.push_back(line);
  }
  if (format & DT_END_ELLIPSIS) {
    for (std::u16string& line : lines) {
      if (layout.Width(line) <= width) continue;
      while (!line.empty() && layout.Width(line + u"...") > width) line.pop_back();
      line += u"...";
    }
  }
  return lines;
}

// What the desktop lists: the families of the font folder (TrueType), the
// machine's own faces of the substitution table whose stand-in the folder
// has (until ClearFontFamilies), then those a test added that are not
// listed yet.
std::vector<std::pair<std::u16string, DWORD>> ListedFamilies() {
  std::vector<std::pair<std::u16string, DWORD>> listed;
  for (const char* family : kFamilies) {
    if (FindFontFile(family).empty()) continue;
    const std::string name(family);
    listed.emplace_back(std::u16string(name.begin(), name.end()), TRUETYPE_FONTTYPE);
  }
  auto guard = Guard();
  const auto unlisted = [&listed](std::u16string_view face) {
    return std::none_of(listed.begin(), listed.end(), [&](const auto& each) { return SameFace(each.first, face); });
  };
  if (S().machine_faces) {
    for (const FaceSubstitute& substitute : kFaceSubstitutes) {
      if (!substitute.listed || FindFontFile(substitute.drawn_with).empty() || !unlisted(substitute.face)) continue;
      listed.emplace_back(substitute.face, TRUETYPE_FONTTYPE);
    }
  }
  for (const auto& added : S().families) {
    if (unlisted(added.first)) listed.push_back(added);
  }
  return listed;
}

// Calls back once per listed family named `wanted` (every family for an
// empty name) with its face, metrics and type; the last answer returns.
int EnumerateFamilies(std::u16string_view wanted, FONTENUMPROCW callback, LPARAM lParam) {
  struct Entry {
    LOGFONTW logfont;
    TEXTMETRICW metrics;
    DWORD type;
  };
  std::vector<Entry> entries;
  for (const auto& [face, type] : ListedFamilies()) {
    if (!wanted.empty() && !SameFace(face, wanted)) continue;
    Entry entry{};
    entry.type = type;
    entry.logfont.lfHeight = -LONG(kDefaultEm);
    entry.logfont.lfWeight = FW_NORMAL;
    entry.logfont.lfCharSet = ANSI_CHARSET;
    entry.logfont.lfQuality = NONANTIALIASED_QUALITY;
    for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) entry.logfont.lfFaceName[i] = face[i];
    // A face the folder lacks measures as the fallback face it draws with.
    std::optional<EngineFont> loaded = LoadFace(entry.logfont);
    if (!loaded) continue;
    const Metrics m = MetricsOf(*loaded);
    entry.logfont.lfPitchAndFamily = m.fixed ? BYTE(FIXED_PITCH | FF_MODERN) : BYTE(VARIABLE_PITCH | FF_SWISS);
    entry.metrics.tmAscent = m.ascent;
    entry.metrics.tmDescent = m.descent;
    entry.metrics.tmHeight = m.ascent + m.descent;
    entry.metrics.tmAveCharWidth = m.average;
    entry.metrics.tmMaxCharWidth = m.maximum;
    entry.metrics.tmWeight = FW_NORMAL;
    // Pitch bits: 1 variable, 2 vector, 4 TrueType, 8 device.
    BYTE pitch = BYTE((m.fixed ? 0 : 1) | (m.fixed ? FF_MODERN : FF_SWISS));
    if ((type & TRUETYPE_FONTTYPE) != 0) pitch = BYTE(pitch | 2 | 4);
    if ((type & DEVICE_FONTTYPE) != 0) pitch = BYTE(pitch | 8);
    entry.metrics.tmPitchAndFamily = pitch;
    entries.push_back(entry);
  }
  int answer = 1;
  for (const Entry& entry : entries) {
    answer = callback(&entry.logfont, &entry.metrics, entry.type, lParam);
    if (answer == 0) break;
  }
  return answer;
}
}  // namespace

namespace {

// What LoadFace realises a logical font from: its face, boldness, slant and
// height.
struct FaceRequest {
  std::u16string face;
  bool bold = false;
  bool italic = false;
  LONG height = 0;
  bool operator==(const FaceRequest&) const = default;
};

FaceRequest RequestOf(const LOGFONTW& logfont) {
  size_t length = 0;
  while (length < LF_FACESIZE && logfont.lfFaceName[length] != 0) ++length;
  return {std::u16string(logfont.lfFaceName, length), logfont.lfWeight >= 600, logfont.lfItalic != 0,
          logfont.lfHeight};
}

// Fonts realised for the logical fonts asked for lately, each with the font
// folder's version it was realised at, so that the dialog font every new
// window creates again is realised once while the folder stays as it is:
// a kept font serves while the version holds, and one realised again once
// any font of the folder was added, removed or changed. Only faces named as
// faces are kept; a face named by a path or a file name is realised afresh.
// Caller holds the lock.
struct KeptRealisation {
  FaceRequest request;
  uint64_t version = 0;
  std::shared_ptr<EngineFont> font;
};
constexpr size_t kKeptRealisations = 16;

std::vector<KeptRealisation>& KeptRealisations() {
  static auto* kept = new std::vector<KeptRealisation>();  // lives to the end of the process
  return *kept;
}

std::shared_ptr<EngineFont> RealiseAfresh(const LOGFONTW& logfont) {
  std::optional<EngineFont> loaded = LoadFace(logfont);
  if (!loaded) {
    LOGFONTW fallback{};
    fallback.lfHeight = -LONG(kDefaultEm);
    loaded = LoadFace(fallback);
  }
  if (!loaded) return nullptr;
  return std::make_shared<EngineFont>(std::move(*loaded));
}

}  // namespace

EngineFont* RealiseFont(Object& font) {
  if (font.realised != nullptr) return font.realised.get();
  // The folder's faces and the lookups below answer from one read of the
  // change queue.
  standin::QueueReadOnce once;
  FaceRequest request = RequestOf(font.logfont);
  const bool keepable = request.face.find_first_of(u"/.") == std::u16string::npos;
  if (!keepable) {
    font.realised = RealiseAfresh(font.logfont);
    return font.realised.get();
  }
  // Read before the font is realised: a change after it raises the version.
  const uint64_t version = FontFolderVersion();
  std::vector<KeptRealisation>& kept = KeptRealisations();
  auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptRealisation& each) { return each.request == request; });
  if (found != kept.end() && found->version == version) {
    font.realised = found->font;
    return font.realised.get();
  }
  if (found != kept.end()) kept.erase(found);
  font.realised = RealiseAfresh(font.logfont);
  if (font.realised != nullptr) {
    if (kept.size() >= kKeptRealisations) kept.erase(kept.begin());
    kept.push_back({std::move(request), version, font.realised});
  }
  return font.realised.get();
}

HGDIOBJ DefaultFont() { return S().stock.size() > size_t(SYSTEM_FONT) ? S().stock[SYSTEM_FONT] : nullptr; }

void ResetText() {
  KeptRealisations().clear();
  S().families.clear();
  S().machine_faces = true;
}

}  // namespace standin::gdi::win

using namespace standin::gdi;
using namespace standin::gdi::win;

extern "C" {

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<Object>();
  object->kind = Kind::kFont;
  object->logfont = *font;
  object->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  auto guard = Guard();
  return static_cast<HFONT>(AddObject(std::move(object)));
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  if (size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  auto call = BeginMeasure(dc);
  if (!call) return FALSE;
  const EngineFont* font = FontOf(*call->dc);
  if (font == nullptr) return FALSE;
  Layout layout{font, MetricsOf(*font), false};
  size->cx = layout.Width(Text(text, count));
  size->cy = layout.metrics.ascent + layout.metrics.descent;
  return TRUE;
}

// A is the glyph image's offset from the pen, B its width and C the rest of
// the advance; a character without an image is all advance.
BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths) {
  if (widths == nullptr || last < first || last > 0xFFFF) return FALSE;
  auto call = BeginMeasure(dc);
  if (!call) return FALSE;
  const EngineFont* font = FontOf(*call->dc);
  if (font == nullptr) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    const LONG advance = Advance(*font, char16_t(c));
    ABC& abc = widths[c - first];
    abc = ABC{0, UINT(std::max<LONG>(advance, 0)), 0};
    HGLYPH glyph = font->GlyphOf(char16_t(c));
    PVOID data = nullptr;
    if (FONTOBJ_cGetGlyphs(font->get(), FO_GLYPHBITS, 1, &glyph, &data) != 1 || data == nullptr) continue;
    const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
    if (bits == nullptr || bits->sizlBitmap.cx <= 0) continue;
    abc.abcA = int(bits->ptlOrigin.x);
    abc.abcB = UINT(bits->sizlBitmap.cx);
    abc.abcC = int(advance - bits->ptlOrigin.x - bits->sizlBitmap.cx);
  }
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  if (metrics == nullptr) return FALSE;
  auto call = BeginMeasure(dc);
  if (!call) return FALSE;
  const EngineFont* font = FontOf(*call->dc);
  if (font == nullptr) return FALSE;
  const Metrics m = MetricsOf(*font);
  const Object* object = FindObject(call->dc->font);
  const LOGFONTW logfont = object != nullptr && object->kind == Kind::kFont ? object->logfont : LOGFONTW{};
  *metrics = TEXTMETRICW{};
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  metrics->tmHeight = m.ascent + m.descent;
  metrics->tmInternalLeading = m.internal;
  metrics->tmExternalLeading = m.external;
  metrics->tmAveCharWidth = m.average;
  metrics->tmMaxCharWidth = m.maximum;
  metrics->tmWeight = logfont.lfWeight >= 600 ? FW_BOLD : FW_NORMAL;
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = 0x1F;
  metrics->tmBreakChar = 0x20;
  metrics->tmItalic = logfont.lfItalic != 0 ? 1 : 0;
  // Outline (2) TrueType (4) fonts; bit 0 set means variable pitch.
  metrics->tmPitchAndFamily = BYTE((m.fixed ? 0 : 1) | 2 | 4 | (m.fixed ? FF_MODERN : FF_SWISS));
  metrics->tmCharSet = ANSI_CHARSET;
  return TRUE;
}

int GetTextFaceW(HDC dc, int count, LPWSTR name) {
  auto call = BeginMeasure(dc);
  if (!call) return 0;
  const EngineFont* font = FontOf(*call->dc);
  if (font == nullptr) return 0;
  const IFIMETRICS* ifi = font->metrics();
  const auto* family = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName);
  std::u16string face;
  for (size_t i = 0; i + 1 < LF_FACESIZE && family[i] != 0; ++i) face += family[i];
  if (name == nullptr) return int(face.size() + 1);
  if (count <= 0) return 0;
  const size_t given = std::min(face.size(), size_t(count - 1));
  std::copy_n(face.begin(), given, name);
  name[given] = 0;
  return int(given);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  if (text == nullptr && count > 0) return FALSE;
  const std::u16string string = Text(text, int(std::min<UINT>(count, kMaxText)));
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  const EngineFont* font = FontOf(*call->dc);
  const DWORD colour = ToRgb(*call->dc, call->dc->text);
  const DWORD background = ToRgb(*call->dc, call->dc->background);
  NoteText(dc, "ExtTextOutW", rect != nullptr ? *rect : RECT{x, y, x, y}, string, call->dc->text);
  if (!call->target || font == nullptr) return TRUE;
  Layout layout{font, MetricsOf(*font), false};
  if (const Object* object = FindObject(call->dc->font); object != nullptr && object->kind == Kind::kFont) {
    layout.escapement = object->logfont.lfEscapement;
  }
  LONG width = 0;
  for (size_t i = 0; i < string.size(); ++i) width += dx != nullptr ? dx[i] : Advance(*font, string[i]);
  const RECT cell{x, y, x + width, y + layout.metrics.ascent + layout.metrics.descent};
  const RECT* clip = (options & ETO_CLIPPED) && rect != nullptr ? rect : nullptr;
  if ((options & ETO_OPAQUE) && rect != nullptr) {
    FillSolid(*call->target, *rect, background);
  } else if (call->dc->bk_mode == OPAQUE) {
    RECT area = cell;
    if (clip != nullptr) IntersectRect(&area, &area, clip);
    FillSolid(*call->target, area, background);
  }
  DrawString(*call->target, layout, x, y, string, dx, colour, clip);
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (rect == nullptr || (text == nullptr && count != 0)) return 0;
  const std::u16string string = Text(text, count);
  // Measuring draws nothing, so it needs no drawing surface.
  auto call = (format & DT_CALCRECT) != 0 ? BeginMeasure(dc) : BeginCall(dc);
  if (!call) return 0;
  const EngineFont* font = FontOf(*call->dc);
  if (font == nullptr) return 0;
  Layout layout{font, MetricsOf(*font), (format & DT_EXPANDTABS) != 0};
  const LONG line_height = layout.metrics.ascent + layout.metrics.descent;
  const LONG width = rect->right - rect->left;
  const std::vector<std::u16string> lines = LinesOf(layout, string, format, width);
  const LONG height = line_height * LONG(lines.size());
  if (format & DT_CALCRECT) {
    LONG widest = 0;
    for (const std::u16string& line : lines) widest = std::max(widest, layout.Width(line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return int(height);
  }
  NoteText(dc, "DrawTextW", *rect, string, call->dc->text);
  if (!call->target) return int(height);
  LONG top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - line_height) / 2;
    if (format & DT_BOTTOM) top = rect->bottom - line_height;
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  const DWORD colour = ToRgb(*call->dc, call->dc->text);
  const DWORD background = ToRgb(*call->dc, call->dc->background);
  for (const std::u16string& line : lines) {
    const LONG line_width = layout.Width(line);
    LONG left = rect->left;
    if (format & DT_CENTER) left = rect->left + (width - line_width) / 2;
    if (format & DT_RIGHT) left = rect->right - line_width;
    if (call->dc->bk_mode == OPAQUE) {
      RECT cell{left, top, left + line_width, top + line_height};
      if (clip != nullptr) IntersectRect(&cell, &cell, clip);
      FillSolid(*call->target, cell, background);
    }
    DrawString(*call->target, layout, left, top, line, nullptr, colour, clip);
    top += line_height;
  }
  return int(height);
}

int EnumFontFamiliesExW(HDC /*dc*/, LOGFONTW* font, FONTENUMPROCW callback, LPARAM lParam, DWORD /*flags*/) {
  if (font == nullptr || callback == nullptr) return 0;
  size_t length = 0;
  while (length < LF_FACESIZE && font->lfFaceName[length] != 0) ++length;
  return EnumerateFamilies(std::u16string_view(font->lfFaceName, length), callback, lParam);
}

int EnumFontFamiliesW(HDC /*dc*/, LPCWSTR family, FONTENUMPROCW callback, LPARAM lParam) {
  if (callback == nullptr) return 0;
  // A name longer than any face matches none.
  const std::u16string wanted = Text(family, -1).substr(0, LF_FACESIZE);
  if (wanted.size() >= LF_FACESIZE) return 1;
  return EnumerateFamilies(wanted, callback, lParam);
}

}  // extern "C"

namespace standin::gdi {

void AddFontFamily(std::u16string_view face, DWORD font_type) {
  std::u16string name(face.substr(0, LF_FACESIZE - 1));
  if (name.empty()) return;
  auto guard = win::Guard();
  auto& families = win::S().families;
  const auto same = [&](const auto& each) { return win::SameFace(each.first, name); };
  if (std::any_of(families.begin(), families.end(), same)) return;
  families.emplace_back(std::move(name), font_type);
}

void ClearFontFamilies() {
  auto guard = win::Guard();
  win::S().families.clear();
  win::S().machine_faces = false;
}

}  // namespace standin::gdi

// Fonts and text of the engine: TrueType fonts read through FreeType and
// realised at a notional-to-device transform (metrics, glyph handles,
// one-bit glyph images, outlines, advances), strings with their glyph
// positions handed out in batches, transforms applied to points, and text
// drawn into engine bitmaps.
//
// One lock guards FreeType, the font and string tables and every glyph
// cache; it is taken before the engine lock when both are needed and never
// held while a driver is called.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include "platform/base/file_stamp.h"
#include "platform/base/file_watch.h"
#include "platform/base/reset.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"

namespace standin::gdi {
namespace {

constexpr const char* kDefaultFontFolder = "/usr/share/fonts/truetype/dejavu";
constexpr uintmax_t kMaxFontFileBytes = 64u << 20;
constexpr double kMinEmPixels = 1.0 / 16;
constexpr double kMaxEmPixels = 10000;
constexpr int64_t kMaxGlyphSide = 16384;
constexpr int64_t kMaxGlyphBytes = 32 << 20;
constexpr size_t kMaxNameChars = 1024;
constexpr size_t kMaxStringGlyphs = 65536;
constexpr ULONG kDefaultBatch = 64;
constexpr ULONG kMaxExtraRects = 8;
// 28.4 coordinates of an outline stay well inside 32 bits.
constexpr double kMaxFix = double(1 << 27);
// Italic simulation slants by x += y / 3; bold simulation widens by 1/32 em.
constexpr double kItalicSlant = 1.0 / 3;
constexpr double kBoldFraction = 1.0 / 32;

// ---------------------------------------------------------------- state

// A font file as read once: its bytes, the stamp of the file they were read
// from with the watch set on it before they were read, and its first face
// opened by FreeType with the Unicode (else the symbol) character map
// chosen. Every realisation of the file shares it; the face is used only
// under the font lock.
struct FontFile {
  std::string path;
  standin::FileStamp stamp;
  bool settled = false;  // the stamp had settled when the bytes were read
  standin::FileWatch watch;
  std::vector<uint8_t> bytes;
  ULONG_PTR id = 0;
  FT_Face face = nullptr;
  std::vector<std::pair<char16_t, HGLYPH>> cmap;  // BMP characters in order

  FontFile() = default;
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;
  ~FontFile() {
    if (face != nullptr) FT_Done_Face(face);
    standin::DropFileWatch(watch);
  }
};

// A file of the font folder with the face name its first face answers to
// (empty when FreeType cannot open it), as of the file's stamp and of the
// watch set on the file before it was opened.
struct IndexedFile {
  std::string name;
  standin::FileStamp stamp;
  bool settled = false;
  bool regular = false;
  standin::FileWatch watch;
  std::string face_key;
};

// The font folder's files in name order, as of the folder's stamp and of the
// watch set on the folder before it was listed. While the folder keeps its
// stamp and every watch of the index has heard of no change, the index is
// the folder as it is now, and a lookup costs a look at the folder and one
// read of the change queue. Otherwise the folder is listed again when its
// stamp changed or its watch heard of a change since the listing (an entry
// added, removed or renamed), and a file is opened again when its own stamp
// changed or its watch heard of a change; so a font another process adds,
// removes or rewrites is seen by the next lookup. Without watches (a forked
// child, the kernel's limits reached) the stamps decide, trusted once they
// had settled, the files being looked at one by one.
struct FaceIndex {
  std::string folder;
  bool listed = false;
  standin::FileStamp stamp;
  bool settled = false;
  standin::FileWatch watch;
  std::vector<IndexedFile> files;
};

struct FontState {
  std::mutex lock;
  FT_Library library = nullptr;
  bool library_failed = false;
  std::string folder = kDefaultFontFolder;
  ULONG next_uniq = 1;
  ULONG_PTR next_file_id = 1;
  FaceIndex index;
  // Raised whenever a lookup found the folder, its list of files or a file
  // of it changed (FontFolderVersion); never lowered, the reset included.
  uint64_t folder_version = 1;
  // Every font file some realisation or the kept list still holds, and the
  // most recently used ones kept open between realisations (the last is the
  // newest).
  std::vector<std::weak_ptr<FontFile>> open_files;
  std::vector<std::shared_ptr<FontFile>> kept_files;
  std::unordered_map<const FONTOBJ*, EngineFont::Impl*> fonts;
  std::unordered_map<const STROBJ*, EngineString::Impl*> strings;
  bool reuse_glyph_buffer = false;  // SetGlyphBufferReuse
};

FontState& Fonts() {
  static FontState* state = new FontState();  // lives to the end of the process
  return *state;
}

// Gives back the watches an index holds. Caller holds the font lock.
void DropIndexWatches(FaceIndex& index) {
  standin::DropFileWatch(index.watch);
  for (IndexedFile& file : index.files) standin::DropFileWatch(file.watch);
}

void ResetFonts() {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  state.folder = kDefaultFontFolder;
  state.next_uniq = 1;
  state.reuse_glyph_buffer = false;
  DropIndexWatches(state.index);
  state.index = FaceIndex{};
  ++state.folder_version;
  state.kept_files.clear();
}

[[maybe_unused]] const bool kResetRegistered = RegisterResetHook(&ResetFonts);

// Caller holds the font lock.
FT_Library Library(FontState& state) {
  if (state.library == nullptr && !state.library_failed && FT_Init_FreeType(&state.library) != 0) {
    state.library = nullptr;
    state.library_failed = true;
  }
  return state.library;
}

// ---------------------------------------------------------------- helpers

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasFontExtension(const std::string& name) {
  const std::string lower = Lower(name);
  for (const char* ext : {".ttf", ".otf", ".ttc"}) {
    const size_t n = std::strlen(ext);
    if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

std::u16string Latin1ToWide(const char* text) {
  std::u16string out;
  if (text == nullptr) return out;
  for (; *text != 0 && out.size() < kMaxNameChars; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

// A name of the font's name table: the Windows Unicode entry (US English
// preferred), else the Macintosh Roman one; empty when there is none.
std::u16string SfntName(FT_Face face, FT_UShort name_id) {
  std::u16string mac;
  std::u16string windows;
  bool windows_us = false;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != name_id) continue;
    if (name.platform_id == 3 && (name.encoding_id == 1 || name.encoding_id == 10)) {
      if (windows_us && !windows.empty()) continue;
      std::u16string text;
      for (FT_UInt k = 0; k + 1 < name.string_len && text.size() < kMaxNameChars; k += 2) {
        text.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
      }
      windows = std::move(text);
      windows_us = name.language_id == 0x409;
    } else if (name.platform_id == 1 && name.encoding_id == 0 && mac.empty()) {
      for (FT_UInt k = 0; k < name.string_len && mac.size() < kMaxNameChars; ++k) {
        const unsigned char c = name.string[k];
        mac.push_back(c < 0x80 ? c : u'?');
      }
    }
  }
  return !windows.empty() ? windows : mac;
}

// The face name a font answers to: family, plus the style unless it is
// the regular one.
std::string FaceKey(FT_Face face) {
  const std::string family = Lower(face->family_name != nullptr ? face->family_name : "");
  const std::string style = Lower(face->style_name != nullptr ? face->style_name : "");
  if (style.empty() || style == "book" || style == "regular") return family;
  return family + " " + style;
}

// Opens a file or folder read-only and sets a watch on what was opened
// before anything of it is read, so that a change made after its stat is
// heard of; answers the descriptor (-1 when it cannot be opened) with the
// stat of what was opened. The watch is none when the kernel gives none.
int OpenWatched(const std::string& path, int flags, standin::FileWatch& watch, struct stat& opened) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return -1;
  watch = standin::WatchOpenFile(fd);
  if (fstat(fd, &opened) != 0) {
    standin::DropFileWatch(watch);
    close(fd);
    return -1;
  }
  return fd;
}

// Reads the first `size` bytes of an open file; false when it cannot be read
// or holds fewer.
bool ReadFontBytes(int fd, size_t size, std::vector<uint8_t>& bytes) {
  bytes.resize(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Opens the first face of a font file's bytes and reads its character map.
// Caller holds the font lock.
bool OpenFace(FontState& state, FontFile& file) {
  FT_Library library = Library(state);
  if (library == nullptr ||
      FT_New_Memory_Face(library, file.bytes.data(), static_cast<FT_Long>(file.bytes.size()), 0, &file.face) != 0) {
    file.face = nullptr;
    return false;
  }
  FT_Face face = file.face;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
  if (face->charmap != nullptr && face->num_glyphs > 0) {
    const FT_ULong glyphs = static_cast<FT_ULong>(face->num_glyphs);
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0 && c <= 0xFFFF; c = FT_Get_Next_Char(face, c, &index)) {
      if (index < glyphs) file.cmap.emplace_back(static_cast<char16_t>(c), index);
    }
  }
  return true;
}

// Keeps a file open among the most recently used: at most eight files of at
// most 64 MB together, the file of the current call staying. Caller holds
// the font lock.
void KeepFontFile(FontState& state, const std::shared_ptr<FontFile>& file) {
  constexpr size_t kKeptFiles = 8;
  constexpr size_t kKeptBytes = size_t{64} << 20;
  std::vector<std::shared_ptr<FontFile>>& kept = state.kept_files;
  std::erase(kept, file);
  kept.push_back(file);
  size_t bytes = 0;
  for (const auto& each : kept) bytes += each->bytes.size();
  while (kept.size() > 1 && (kept.size() > kKeptFiles || bytes > kKeptBytes)) {
    bytes -= kept.front()->bytes.size();
    kept.erase(kept.begin());
  }
}

bool UsableFontFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<uintmax_t>(st.st_size) <= kMaxFontFileBytes;
}

// The open font file with `stamp`; null when none has it. Caller holds the
// font lock.
std::shared_ptr<FontFile> OpenFileWithStamp(FontState& state, const standin::FileStamp& stamp) {
  std::shared_ptr<FontFile> known;
  for (const std::weak_ptr<FontFile>& open : state.open_files) {
    std::shared_ptr<FontFile> file = open.lock();
    if (file != nullptr && file->stamp == stamp) known = std::move(file);
  }
  return known;
}

// The font file at `path` as it is now: the one already open when the file
// still has its stamp and either the stamp had settled or the watch set
// before its bytes were read has heard of no change since (or, failing
// both, the file still has its bytes), else read and opened afresh. So a
// font is read whole once while it stays as it is. Null when it cannot be
// read or FreeType cannot open it. Caller holds the font lock.
std::shared_ptr<FontFile> OpenFontFile(FontState& state, const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !UsableFontFile(st)) return nullptr;
  const standin::FileStamp stamp = standin::StampOf(st);
  const int64_t now = standin::NowNanoseconds();
  std::erase_if(state.open_files, [](const std::weak_ptr<FontFile>& file) { return file.expired(); });
  std::shared_ptr<FontFile> known = OpenFileWithStamp(state, stamp);
  if (known != nullptr && (known->settled || standin::IsQuiet(known->watch))) {
    KeepFontFile(state, known);
    return known;
  }
  standin::FileWatch watch;
  struct stat opened {};
  const int fd = OpenWatched(path, 0, watch, opened);
  if (fd < 0) return nullptr;
  std::vector<uint8_t> bytes;
  const bool read = UsableFontFile(opened) && ReadFontBytes(fd, static_cast<size_t>(opened.st_size), bytes);
  close(fd);
  if (!read) {
    standin::DropFileWatch(watch);
    return nullptr;
  }
  // The file opened is the one read, whatever the path named at its stat.
  const standin::FileStamp opened_stamp = standin::StampOf(opened);
  if (opened_stamp != stamp) known = OpenFileWithStamp(state, opened_stamp);
  if (known != nullptr && known->bytes == bytes) {
    known->settled = standin::StampSettled(opened_stamp, now);
    standin::DropFileWatch(known->watch);
    known->watch = watch;
    KeepFontFile(state, known);
    return known;
  }
  auto file = std::make_shared<FontFile>();
  file->path = path;
  file->stamp = opened_stamp;
  file->settled = standin::StampSettled(opened_stamp, now);
  file->watch = watch;
  file->bytes = std::move(bytes);
  if (!OpenFace(state, *file)) return nullptr;
  file->id = state.next_file_id++;
  state.open_files.push_back(file);
  KeepFontFile(state, file);
  return file;
}

int64_t FloorDiv64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
int64_t CeilDiv64(int64_t v) { return -FloorDiv64(-v); }

LARGE_INTEGER Fixed2836(double value) {
  LARGE_INTEGER out{};
  const double scaled = std::clamp(value * 68719476736.0, -9.0e18, 9.0e18);
  out.QuadPart = static_cast<LONGLONG>(std::llround(scaled));
  return out;
}

// The binary raster operation of a MIX byte on pixel values.
ULONG Rop2(ULONG code, ULONG pen, ULONG dest) {
  const ULONG table = (code - 1) & 0xF;
  ULONG out = 0;
  if (table & 1) out |= ~pen & ~dest;
  if (table & 2) out |= ~pen & dest;
  if (table & 4) out |= pen & ~dest;
  if (table & 8) out |= pen & dest;
  return out;
}

}  // namespace

// ---------------------------------------------------------------- glyphs

struct Point2 {
  double x;
  double y;
};

// One segment of an outline in font units (y up): a line to p[0], or a
// cubic Bezier through p[0], p[1] to p[2].
struct OutlineSegment {
  bool bezier = false;
  Point2 p[3]{};
};
struct OutlineFigure {
  Point2 start{};
  std::vector<OutlineSegment> segments;
};

struct Glyph {
  bool loaded = false;
  bool usable = false;  // the outline could be read
  std::vector<OutlineFigure> figures;
  // The outline as FreeType holds it, for rendering.
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  double advance = 0;  // font units along the baseline
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  GLYPHDATA metrics{};  // gdf null
  // FO_GLYPHBITS.
  bool bits_done = false;
  bool bits_ok = false;
  std::vector<uint32_t> bits_block;
  GLYPHDEF bits_def{};
  GLYPHDATA bits_data{};
  // FO_PATHOBJ.
  std::unique_ptr<EnginePath::Impl> path;
  GLYPHDEF path_def{};
  GLYPHDATA path_data{};
};

namespace {

// The realised fonts alive and the glyphs they hold, for the checks that
// what a long-lived process keeps of its fonts stays bounded.
std::atomic<size_t> g_live_fonts{0};
std::atomic<size_t> g_held_glyphs{0};

}  // namespace

struct EngineFont::Impl {
  Impl() { ++g_live_fonts; }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  FONTOBJ fo{};
  std::shared_ptr<FontFile> file;
  FT_Face face = nullptr;  // the file's
  XFORML matrix{};
  std::unique_ptr<EngineTransform> transform;
  std::vector<uint64_t> ifi_block;
  std::vector<uint64_t> glyphset_block;
  ULONG glyph_count = 0;
  double units_per_em = 0;
  bool fixed_pitch = false;
  double bold = 0;  // font units added by the bold simulation
  bool italic = false;
  std::unordered_map<HGLYPH, std::unique_ptr<Glyph>> glyphs;
  // The one glyph-image answer of SetGlyphBufferReuse: sized once for the
  // images of ordinary text, so earlier answers keep pointing into it.
  std::vector<uint32_t> shared_bits;
  GLYPHDATA shared_data{};

  ~Impl();
  IFIMETRICS* ifi() { return reinterpret_cast<IFIMETRICS*>(ifi_block.data()); }
  // Font units (y up) to device pixels (y down).
  Point2 ToDevice(Point2 p) const {
    return {matrix.eM11 * p.x - matrix.eM21 * p.y, matrix.eM12 * p.x - matrix.eM22 * p.y};
  }
  HGLYPH Lookup(char16_t c) const {
    const auto& cmap = file->cmap;
    auto it = std::lower_bound(cmap.begin(), cmap.end(), c, [](const auto& e, char16_t v) { return e.first < v; });
    return it != cmap.end() && it->first == c ? it->second : 0;
  }
  Glyph* Load(HGLYPH hg);
  bool RenderBits(Glyph& glyph);
  bool BuildPath(Glyph& glyph, HGLYPH hg);
};

EngineFont::Impl::~Impl() {
  --g_live_fonts;
  for (auto& entry : glyphs) {
    if (entry.second == nullptr) continue;
    --g_held_glyphs;
    if (entry.second->path != nullptr) {
      auto guard = EngineLock();
      TheEngine().paths.erase(&entry.second->path->po);
    }
  }
}

namespace {

struct DecomposeState {
  std::vector<OutlineFigure>* figures;
  Point2 current{};
};

Point2 ToPoint(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }

int MoveTo(const FT_Vector* to, void* user) {
  auto* state = static_cast<DecomposeState*>(user);
  state->figures->push_back(OutlineFigure{ToPoint(to), {}});
  state->current = ToPoint(to);
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* state = static_cast<DecomposeState*>(user);
  if (state->figures->empty()) return 1;
  OutlineSegment segment;
  segment.p[0] = ToPoint(to);
  state->figures->back().segments.push_back(segment);
  state->current = segment.p[0];
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* state = static_cast<DecomposeState*>(user);
  if (state->figures->empty()) return 1;
  // The quadratic curve as the cubic that traces it exactly.
  const Point2 p0 = state->current, c = ToPoint(control), p1 = ToPoint(to);
  OutlineSegment segment;
  segment.bezier = true;
  segment.p[0] = {p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y)};
  segment.p[1] = {p1.x + 2.0 / 3 * (c.x - p1.x), p1.y + 2.0 / 3 * (c.y - p1.y)};
  segment.p[2] = p1;
  state->figures->back().segments.push_back(segment);
  state->current = p1;
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* state = static_cast<DecomposeState*>(user);
  if (state->figures->empty()) return 1;
  OutlineSegment segment;
  segment.bezier = true;
  segment.p[0] = ToPoint(c1);
  segment.p[1] = ToPoint(c2);
  segment.p[2] = ToPoint(to);
  state->figures->back().segments.push_back(segment);
  state->current = segment.p[2];
  return 0;
}

}  // namespace

// Reads a glyph's outline in font units and its metrics. Caller holds the
// font lock.
Glyph* EngineFont::Impl::Load(HGLYPH hg) {
  if (hg >= glyph_count) return nullptr;
  auto& slot = glyphs[hg];
  if (slot != nullptr) return slot.get();
  slot = std::make_unique<Glyph>();
  ++g_held_glyphs;
  Glyph& glyph = *slot;
  glyph.loaded = true;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, hg, FT_LOAD_NO_SCALE, &advance) == 0) glyph.advance = static_cast<double>(advance);
  if (FT_Load_Glyph(face, hg, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline& outline = face->glyph->outline;
    if (bold > 0) FT_Outline_EmboldenXY(&outline, static_cast<FT_Pos>(std::lround(bold)), 0);
    if (italic) {
      FT_Matrix slant{0x10000, static_cast<FT_Fixed>(std::lround(kItalicSlant * 0x10000)), 0, 0x10000};
      FT_Outline_Transform(&outline, &slant);
    }
    DecomposeState state{&glyph.figures, {}};
    FT_Outline_Funcs funcs{};
    funcs.move_to = &MoveTo;
    funcs.line_to = &LineTo;
    funcs.conic_to = &ConicTo;
    funcs.cubic_to = &CubicTo;
    if (FT_Outline_Decompose(&outline, &funcs, &state) == 0) {
      glyph.usable = true;
      glyph.points.assign(outline.points, outline.points + outline.n_points);
      glyph.tags.assign(outline.tags, outline.tags + outline.n_points);
      glyph.contours.assign(outline.contours, outline.contours + outline.n_contours);
    } else {
      glyph.figures.clear();
    }
  }
  glyph.advance += bold;
  // Figures are closed: a last line back to the start adds nothing.
  std::erase_if(glyph.figures, [](const OutlineFigure& f) { return f.segments.empty(); });
  bool first = true;
  for (OutlineFigure& figure : glyph.figures) {
    const OutlineSegment& last = figure.segments.back();
    if (!last.bezier && last.p[0].x == figure.start.x && last.p[0].y == figure.start.y && figure.segments.size() > 1) {
      figure.segments.pop_back();
    }
    auto take = [&](Point2 p) {
      if (first) {
        glyph.x_min = glyph.x_max = p.x;
        glyph.y_min = glyph.y_max = p.y;
        first = false;
      }
      glyph.x_min = std::min(glyph.x_min, p.x);
      glyph.x_max = std::max(glyph.x_max, p.x);
      glyph.y_min = std::min(glyph.y_min, p.y);
      glyph.y_max = std::max(glyph.y_max, p.y);
    };
    take(figure.start);
    for (const OutlineSegment& s : figure.segments)
      for (int i = 0; i < (s.bezier ? 3 : 1); ++i) take(s.p[i]);
  }
  // Metrics in device units.
  const double sx = std::hypot(matrix.eM11, matrix.eM12);
  const double sy = std::hypot(matrix.eM21, matrix.eM22);
  GLYPHDATA& m = glyph.metrics;
  m.hg = hg;
  m.fxD = static_cast<FIX>(std::lround(glyph.advance * sx * 16));
  m.fxA = static_cast<FIX>(std::lround(glyph.x_min * sx * 16));
  m.fxAB = static_cast<FIX>(std::lround(glyph.x_max * sx * 16));
  m.fxInkTop = static_cast<FIX>(std::lround(glyph.y_max * sy * 16));
  m.fxInkBottom = static_cast<FIX>(std::lround(glyph.y_min * sy * 16));
  if (!first) {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (Point2 corner : {Point2{glyph.x_min, glyph.y_min}, Point2{glyph.x_min, glyph.y_max},
                          Point2{glyph.x_max, glyph.y_min}, Point2{glyph.x_max, glyph.y_max}}) {
      const Point2 d = ToDevice(corner);
      if (!any) {
        left = right = d.x;
        top = bottom = d.y;
        any = true;
      }
      left = std::min(left, d.x), right = std::max(right, d.x);
      top = std::min(top, d.y), bottom = std::max(bottom, d.y);
    }
    m.rclInk = RECTL{static_cast<LONG>(std::floor(left)), static_cast<LONG>(std::floor(top)),
                     static_cast<LONG>(std::ceil(right)), static_cast<LONG>(std::ceil(bottom))};
  }
  const Point2 advance_vector = ToDevice({glyph.advance, 0});
  m.ptqD.x = Fixed2836(advance_vector.x);
  m.ptqD.y = Fixed2836(advance_vector.y);
  glyph.bits_data = m;
  glyph.path_data = m;
  return &glyph;
}

// Renders the one-bit image of a glyph at the font's transform. Caller
// holds the font lock.
bool EngineFont::Impl::RenderBits(Glyph& glyph) {
  if (glyph.bits_done) return glyph.bits_ok;
  glyph.bits_done = true;
  if (!glyph.usable) return false;
  auto blank = [&glyph]() {
    glyph.bits_block.assign(6, 0);
    auto* bits = reinterpret_cast<GLYPHBITS*>(glyph.bits_block.data());
    bits->ptlOrigin = POINTL{0, 0};
    bits->sizlBitmap = SIZEL{1, 1};
    glyph.bits_def.pgb = bits;
    glyph.bits_data.gdf.pgb = bits;
    glyph.bits_ok = true;
    return true;
  };
  if (glyph.points.empty()) return blank();
  // The outline in device pixels, 26.6, y up as the rasteriser takes it.
  std::vector<FT_Vector> device(glyph.points.size());
  for (size_t i = 0; i < device.size(); ++i) {
    const Point2 d = ToDevice({static_cast<double>(glyph.points[i].x), static_cast<double>(glyph.points[i].y)});
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || std::fabs(d.x) > 1e6 || std::fabs(d.y) > 1e6) return false;
    device[i].x = static_cast<FT_Pos>(std::lround(d.x * 64));
    device[i].y = static_cast<FT_Pos>(std::lround(-d.y * 64));
  }
  FT_Outline outline{};
  outline.n_points = static_cast<short>(device.size());
  outline.n_contours = static_cast<short>(glyph.contours.size());
  outline.points = device.data();
  outline.tags = glyph.tags.data();
  outline.contours = glyph.contours.data();
  // Filled by the non-zero winding rule, so a mirroring transform, which
  // turns the contours around, fills the same.
  outline.flags = FT_OUTLINE_NONE;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const int64_t x0 = FloorDiv64(box.xMin), x1 = CeilDiv64(box.xMax);
  const int64_t y0 = FloorDiv64(box.yMin), y1 = CeilDiv64(box.yMax);
  const int64_t width = x1 - x0, rows = y1 - y0;
  if (width <= 0 || rows <= 0) return blank();
  const int64_t pitch = (width + 7) / 8;
  if (width > kMaxGlyphSide || rows > kMaxGlyphSide || pitch * rows > kMaxGlyphBytes) return false;
  FT_Outline_Translate(&outline, static_cast<FT_Pos>(-x0 * 64), static_cast<FT_Pos>(-y0 * 64));
  std::vector<uint8_t> buffer(static_cast<size_t>(pitch * rows), 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(rows);
  bitmap.width = static_cast<unsigned>(width);
  bitmap.pitch = static_cast<int>(pitch);
  bitmap.buffer = buffer.data();
  bitmap.num_grays = 2;
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  if (FT_Outline_Get_Bitmap(Library(Fonts()), &outline, &bitmap) != 0) return false;
  // Trim to the ink. The image may be as large as the limits allow (a
  // damaged outline far outside the em), so rows and columns are found a
  // byte at a time and the ink is copied a byte at a time: never a step per
  // pixel of the whole image.
  int64_t top = rows, bottom = -1, left = width, right = -1;
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* row = buffer.data() + y * pitch;
    int64_t first = 0;
    while (first < pitch && row[first] == 0) ++first;
    if (first == pitch) continue;
    int64_t last = pitch - 1;
    while (row[last] == 0) --last;
    top = std::min(top, y), bottom = y;
    left = std::min<int64_t>(left, first * 8 + std::countl_zero(row[first]));
    right = std::max<int64_t>(right, last * 8 + 7 - std::countr_zero(row[last]));
  }
  if (bottom < 0) return blank();
  right = std::min(right, width - 1);
  const int64_t out_width = right - left + 1, out_rows = bottom - top + 1, out_pitch = (out_width + 7) / 8;
  const size_t bytes = offsetof(GLYPHBITS, aj) + static_cast<size_t>(out_pitch * out_rows);
  glyph.bits_block.assign((bytes + 3) / 4, 0);
  auto* bits = reinterpret_cast<GLYPHBITS*>(glyph.bits_block.data());
  // The image's top row lies y1 - top pixels above the baseline.
  bits->ptlOrigin = POINTL{static_cast<LONG>(x0 + left), static_cast<LONG>(-(y1 - top))};
  bits->sizlBitmap = SIZEL{static_cast<LONG>(out_width), static_cast<LONG>(out_rows)};
  const int64_t shift = left % 8;
  const uint8_t last_mask = static_cast<uint8_t>(0xFF00 >> (out_width - (out_pitch - 1) * 8));
  for (int64_t y = 0; y < out_rows; ++y) {
    const uint8_t* source = buffer.data() + (top + y) * pitch + left / 8;
    const int64_t available = pitch - left / 8;  // source bytes from `source` to the row's end
    uint8_t* row = bits->aj + y * out_pitch;
    for (int64_t b = 0; b < out_pitch; ++b) {
      unsigned value = static_cast<unsigned>(source[b]) << shift;
      if (shift != 0 && b + 1 < available) value |= source[b + 1] >> (8 - shift);
      row[b] = static_cast<uint8_t>(value);
    }
    row[out_pitch - 1] &= last_mask;
  }
  glyph.bits_def.pgb = bits;
  glyph.bits_data.gdf.pgb = bits;
  glyph.bits_ok = true;
  return true;
}

// Builds the engine path of a glyph's outline. Caller holds the font lock.
bool EngineFont::Impl::BuildPath(Glyph& glyph, HGLYPH /*hg*/) {
  if (glyph.path != nullptr) return true;
  if (!glyph.usable) return false;
  auto path = std::make_unique<EnginePath::Impl>();
  bool ok = true;
  auto fix = [&](Point2 p) {
    const Point2 d = ToDevice(p);
    const double x = d.x * 16, y = d.y * 16;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kMaxFix || std::fabs(y) > kMaxFix) {
      ok = false;
      return POINTFIX{0, 0};
    }
    return POINTFIX{static_cast<FIX>(std::lround(x)), static_cast<FIX>(std::lround(y))};
  };
  for (const OutlineFigure& figure : glyph.figures) {
    PathFigure out;
    out.start = fix(figure.start);
    out.closed = true;
    for (const OutlineSegment& s : figure.segments) {
      PathSegment segment;
      segment.bezier = s.bezier;
      for (int i = 0; i < (s.bezier ? 3 : 1); ++i) segment.points[i] = fix(s.p[i]);
      out.segments.push_back(segment);
    }
    path->figures.push_back(std::move(out));
  }
  if (!ok) return false;
  if (!path->figures.empty()) path->current = path->figures.back().start;
  RefreshPathHeader(*path);
  {
    auto guard = EngineLock();
    TheEngine().paths.emplace(&path->po, path.get());
  }
  glyph.path = std::move(path);
  glyph.path_def.ppo = &glyph.path->po;
  glyph.path_data.gdf.ppo = &glyph.path->po;
  return true;
}

// ---------------------------------------------------------------- strings

struct EngineString::Impl {
  STROBJ so{};
  EngineFont::Impl* font = nullptr;
  std::u16string text;  // pwszOrg, terminated
  std::vector<GLYPHPOS> positions;
  std::vector<GLYPHPOS> batch;
  ULONG batch_size = kDefaultBatch;
  ULONG next = 0;
  bool finished = false;
  DWORD code_page = 0;
  int enum_calls = 0;
};

namespace {

EngineFont::Impl* FindFont(FontState& state, const FONTOBJ* pfo) {
  auto it = state.fonts.find(pfo);
  return it == state.fonts.end() ? nullptr : it->second;
}

EngineString::Impl* FindString(FontState& state, const STROBJ* pstro) {
  auto it = state.strings.find(pstro);
  return it == state.strings.end() ? nullptr : it->second;
}

// Builds the IFIMETRICS block of a font. Caller holds the font lock.
void BuildMetrics(EngineFont::Impl& font, const FontParams& params) {
  FT_Face face = font.face;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  if (os2 != nullptr && os2->version == 0xFFFF) os2 = nullptr;

  std::u16string family = SfntName(face, 1);
  if (family.empty()) family = Latin1ToWide(face->family_name);
  std::u16string style = SfntName(face, 2);
  if (style.empty()) style = Latin1ToWide(face->style_name);
  std::u16string full = SfntName(face, 4);
  if (full.empty()) full = family;
  std::u16string unique = SfntName(face, 3);
  if (unique.empty()) unique = full;
  if (params.family_name) family = params.family_name->substr(0, kMaxNameChars);
  if (params.face_name) full = params.face_name->substr(0, kMaxNameChars);

  const size_t names_chars = family.size() + style.size() + full.size() + unique.size() + 4;
  const size_t bytes = sizeof(IFIMETRICS) + names_chars * sizeof(char16_t);
  font.ifi_block.assign((bytes + 7) / 8, 0);
  IFIMETRICS* ifi = font.ifi();
  ifi->cjThis = static_cast<ULONG>(bytes);
  auto* names = reinterpret_cast<char16_t*>(reinterpret_cast<uint8_t*>(ifi) + sizeof(IFIMETRICS));
  size_t at = 0;
  auto put = [&](const std::u16string& text) {
    const PTRDIFF offset = static_cast<PTRDIFF>(sizeof(IFIMETRICS) + at * sizeof(char16_t));
    std::copy(text.begin(), text.end(), names + at);
    at += text.size() + 1;
    return offset;
  };
  ifi->dpwszFamilyName = put(family);
  ifi->dpwszStyleName = put(style);
  ifi->dpwszFaceName = put(full);
  ifi->dpwszUniqueName = put(unique);

  const bool symbol = face->charmap != nullptr && face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
  BYTE char_set = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
  if (!symbol && os2 != nullptr && (os2->ulCodePageRange1 & 1) == 0 && (os2->ulCodePageRange1 & (1u << 17)) != 0) {
    char_set = SHIFTJIS_CHARSET;
  }
  ifi->jWinCharSet = params.char_set.value_or(char_set);
  BYTE family_bits = FF_DONTCARE;
  if (os2 != nullptr) {
    const BYTE* panose = os2->panose;
    if (panose[0] == 2) {
      if (panose[3] == 9) family_bits = FF_MODERN;
      else if (panose[1] >= 11 && panose[1] <= 13) family_bits = FF_SWISS;
      else family_bits = FF_ROMAN;
    } else if (panose[0] == 3) {
      family_bits = FF_SCRIPT;
    } else if (panose[0] == 4) {
      family_bits = FF_DECORATIVE;
    }
  }
  if (font.fixed_pitch && family_bits == FF_DONTCARE) family_bits = FF_MODERN;
  ifi->jWinPitchAndFamily = static_cast<BYTE>((font.fixed_pitch ? FIXED_PITCH : VARIABLE_PITCH) | family_bits);
  ifi->usWinWeight = os2 != nullptr ? os2->usWeightClass : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400);
  ifi->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RETURNS_OUTLINES |
                FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED | (font.fixed_pitch ? FM_INFO_CONSTANT_WIDTH : 0);
  if (os2 != nullptr) {
    ifi->fsSelection = static_cast<USHORT>(os2->fsSelection & 0x7F);
  } else {
    ifi->fsSelection = static_cast<USHORT>(((face->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0) |
                                           ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : 0));
  }
  ifi->fsType = params.embedding.value_or(os2 != nullptr ? os2->fsType : 0);
  ifi->fwdUnitsPerEm = static_cast<FWORD>(face->units_per_EM);
  ifi->fwdLowestPPEm = head != nullptr ? static_cast<FWORD>(head->Lowest_Rec_PPEM) : 0;
  const FWORD hhea_ascender = hhea != nullptr ? hhea->Ascender : face->ascender;
  const FWORD hhea_descender = hhea != nullptr ? hhea->Descender : face->descender;
  ifi->fwdWinAscender = os2 != nullptr ? static_cast<FWORD>(os2->usWinAscent) : hhea_ascender;
  ifi->fwdWinDescender = os2 != nullptr ? static_cast<FWORD>(os2->usWinDescent) : static_cast<FWORD>(-hhea_descender);
  ifi->fwdMacAscender = hhea_ascender;
  ifi->fwdMacDescender = hhea_descender;
  ifi->fwdMacLineGap = hhea != nullptr ? hhea->Line_Gap : 0;
  ifi->fwdMaxCharInc = static_cast<FWORD>(face->max_advance_width);
  if (os2 != nullptr) {
    ifi->fwdTypoAscender = os2->sTypoAscender;
    ifi->fwdTypoDescender = os2->sTypoDescender;
    ifi->fwdTypoLineGap = os2->sTypoLineGap;
    ifi->fwdAveCharWidth = os2->xAvgCharWidth;
    ifi->fwdCapHeight = os2->version >= 2 ? os2->sCapHeight : 0;
    ifi->fwdXHeight = os2->version >= 2 ? os2->sxHeight : 0;
    ifi->fwdSubscriptXSize = os2->ySubscriptXSize;
    ifi->fwdSubscriptYSize = os2->ySubscriptYSize;
    ifi->fwdSubscriptXOffset = os2->ySubscriptXOffset;
    ifi->fwdSubscriptYOffset = os2->ySubscriptYOffset;
    ifi->fwdSuperscriptXSize = os2->ySuperscriptXSize;
    ifi->fwdSuperscriptYSize = os2->ySuperscriptYSize;
    ifi->fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
    ifi->fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
    ifi->fwdStrikeoutSize = os2->yStrikeoutSize;
    ifi->fwdStrikeoutPosition = os2->yStrikeoutPosition;
    std::memcpy(ifi->achVendId, os2->achVendID, 4);
    std::memcpy(&ifi->panose, os2->panose, sizeof(PANOSE));
    ifi->wcDefaultChar = os2->usDefaultChar;
    ifi->wcBreakChar = os2->usBreakChar != 0 ? os2->usBreakChar : u' ';
  } else {
    ifi->fwdTypoAscender = hhea_ascender;
    ifi->fwdTypoDescender = hhea_descender;
    ifi->fwdAveCharWidth = static_cast<FWORD>(face->max_advance_width / 2);
    ifi->wcBreakChar = u' ';
  }
  if (post != nullptr) {
    ifi->fwdUnderscoreSize = post->underlineThickness;
    ifi->fwdUnderscorePosition = post->underlinePosition;
    ifi->lItalicAngle = static_cast<LONG>(std::lround(post->italicAngle / 65536.0 * 10));
  }
  const auto& cmap = font.file->cmap;
  ifi->wcFirstChar = cmap.empty() ? 0 : cmap.front().first;
  ifi->wcLastChar = cmap.empty() ? 0 : cmap.back().first;
  ifi->chFirstChar = static_cast<BYTE>(std::min<unsigned>(ifi->wcFirstChar, 0xFF));
  ifi->chLastChar = static_cast<BYTE>(std::min<unsigned>(ifi->wcLastChar, 0xFF));
  ifi->chDefaultChar = static_cast<BYTE>(std::min<unsigned>(ifi->wcDefaultChar, 0xFF));
  ifi->chBreakChar = static_cast<BYTE>(std::min<unsigned>(ifi->wcBreakChar, 0xFF));
  ifi->ptlBaseline = POINTL{1, 0};
  ifi->ptlAspect = POINTL{params.resolution, params.resolution};
  ifi->ptlCaret = hhea != nullptr && hhea->caret_Slope_Rise != 0 ? POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise}
                                                                 : POINTL{0, 1};
  ifi->rclFontBox = RECTL{static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                          static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
}

// The notional-to-device matrix a params asks for; false when it is not
// usable.
bool MakeMatrix(const FontParams& params, double units_per_em, XFORML* out) {
  double m11, m12, m21, m22;
  if (params.transform) {
    m11 = params.transform->eM11, m12 = params.transform->eM12;
    m21 = params.transform->eM21, m22 = params.transform->eM22;
  } else {
    const double height = params.height, width = params.width == 0 ? params.height : params.width;
    if (!std::isfinite(height) || !std::isfinite(width) || !std::isfinite(params.escapement) || height <= 0 ||
        width <= 0) {
      return false;
    }
    const double angle = std::fmod(params.escapement, 360.0) * std::numbers::pi / 180;
    // Multiples of 90 degrees come out exact.
    double c = std::cos(angle), s = std::sin(angle);
    if (std::fabs(c) < 1e-12) c = 0;
    if (std::fabs(s) < 1e-12) s = 0;
    m11 = width * c / units_per_em, m12 = -width * s / units_per_em;
    m21 = height * s / units_per_em, m22 = height * c / units_per_em;
  }
  for (double v : {m11, m12, m21, m22}) {
    if (!std::isfinite(v)) return false;
  }
  const double em_x = std::hypot(m11, m12) * units_per_em, em_y = std::hypot(m21, m22) * units_per_em;
  if (em_x < kMinEmPixels || em_y < kMinEmPixels || em_x > kMaxEmPixels || em_y > kMaxEmPixels) return false;
  const double det = std::fabs(m11 * m22 - m12 * m21) * units_per_em * units_per_em;
  if (det < em_x * em_y / 256) return false;
  *out = XFORML{static_cast<FLOATL>(m11), static_cast<FLOATL>(m12), static_cast<FLOATL>(m21),
                static_cast<FLOATL>(m22), 0.0f, 0.0f};
  return true;
}

}  // namespace

// ---------------------------------------------------------------- face index

namespace {

// The names of the font files of a folder, in order; empty when it cannot be
// read.
std::vector<std::string> ListFontFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (HasFontExtension(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The face name of a file's first face; empty when FreeType cannot open it.
// Caller holds the font lock.
std::string FaceKeyOfFile(FontState& state, const std::string& path) {
  FT_Library library = Library(state);
  FT_Face face = nullptr;
  if (library == nullptr || FT_New_Face(library, path.c_str(), 0, &face) != 0) return {};
  std::string key = FaceKey(face);
  FT_Done_Face(face);
  return key;
}

// Whether what was read of a file or folder that keeps its stamp still
// holds: its watch has heard of no change, or, where the kernel gave no
// watch, its stamp had settled. A watch that counts as changed though the
// stamp stayed (the change queue overflowed or was reset) has what it
// watches read again, so that it is watched again.
bool StillAsRead(bool settled, const standin::FileWatch& watch) {
  if (standin::IsQuiet(watch)) return true;
  return settled && watch.watch < 0;
}

// Beyond this many font files in the folder, the files are looked at by
// their stamps alone, so that a large folder does not take the process's
// share of the kernel's watches.
constexpr size_t kMaxWatchedFontFiles = 64;

// Brings the index up to the font folder as it is now, raising the folder's
// version when anything a lookup answers from changed. Caller holds the font
// lock.
const FaceIndex& RefreshFaceIndex(FontState& state) {
  FaceIndex& index = state.index;
  // Every watch of the index answers from one read of the change queue.
  standin::QueueReadOnce once;
  const int64_t now = standin::NowNanoseconds();
  struct stat st {};
  if (stat(state.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (index.listed) ++state.folder_version;
    DropIndexWatches(index);
    index = FaceIndex{};
    return index;
  }
  const standin::FileStamp stamp = standin::StampOf(st);
  const bool same_folder = index.listed && index.folder == state.folder;
  if (same_folder && index.stamp == stamp && standin::IsQuiet(index.watch) &&
      std::all_of(index.files.begin(), index.files.end(),
                  [](const IndexedFile& file) { return file.regular && standin::IsQuiet(file.watch); })) {
    return index;
  }
  bool changed = !same_folder;
  if (!same_folder || index.stamp != stamp || !StillAsRead(index.settled, index.watch)) {
    // The folder is watched before it is listed, so that an entry made after
    // the listing is heard of.
    standin::FileWatch watch;
    struct stat opened {};
    const int fd = OpenWatched(state.folder, O_DIRECTORY, watch, opened);
    if (fd >= 0) close(fd);
    const standin::FileStamp listed_stamp = fd >= 0 ? standin::StampOf(opened) : stamp;
    std::vector<IndexedFile> files;
    size_t kept = 0;
    for (std::string& name : ListFontFiles(state.folder)) {
      // A file listed before keeps what was read of it, to be checked below.
      auto known = std::find_if(index.files.begin(), index.files.end(),
                                [&](const IndexedFile& file) { return file.name == name; });
      if (same_folder && known != index.files.end()) {
        files.push_back(std::move(*known));
        known->watch = standin::FileWatch{};  // now the kept entry's
        ++kept;
      } else {
        files.push_back(IndexedFile{std::move(name), {}, false, false, {}, {}});
        changed = true;
      }
    }
    if (kept != index.files.size()) changed = true;  // a file went
    DropIndexWatches(index);
    index.folder = state.folder;
    index.listed = true;
    index.stamp = listed_stamp;
    index.settled = standin::StampSettled(listed_stamp, now);
    index.watch = watch;
    index.files = std::move(files);
  }
  const bool watch_files = index.files.size() <= kMaxWatchedFontFiles;
  for (IndexedFile& file : index.files) {
    const std::string path = state.folder + "/" + file.name;
    struct stat file_st {};
    if (stat(path.c_str(), &file_st) != 0 || !S_ISREG(file_st.st_mode)) {
      if (file.regular) changed = true;
      file.regular = false;
      file.settled = false;
      standin::DropFileWatch(file.watch);
      continue;
    }
    const standin::FileStamp file_stamp = standin::StampOf(file_st);
    if (file.regular && file.stamp == file_stamp && StillAsRead(file.settled, file.watch)) continue;
    changed = true;
    // The file is watched before FreeType reads its names.
    standin::DropFileWatch(file.watch);
    struct stat opened {};
    const int fd = watch_files ? OpenWatched(path, 0, file.watch, opened) : -1;
    if (fd >= 0) close(fd);
    if (fd >= 0 && !S_ISREG(opened.st_mode)) {
      file.regular = false;
      file.settled = false;
      standin::DropFileWatch(file.watch);
      continue;
    }
    const standin::FileStamp read_stamp = fd >= 0 ? standin::StampOf(opened) : file_stamp;
    file.regular = true;
    file.stamp = read_stamp;
    file.settled = standin::StampSettled(read_stamp, now);
    file.face_key = FaceKeyOfFile(state, path);
  }
  if (changed) ++state.folder_version;
  return index;
}

}  // namespace

// ---------------------------------------------------------------- folder

void SetFontFolder(const std::string& host_path) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  state.folder = host_path.empty() ? kDefaultFontFolder : host_path;
}

void SetGlyphBufferReuse(bool on) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  state.reuse_glyph_buffer = on;
}

std::string FontFolder() {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.folder;
}

uint64_t FontFolderVersion() {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  RefreshFaceIndex(state);
  return state.folder_version;
}

std::string FindFontFile(const std::string& name) {
  if (name.empty()) return {};
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  std::error_code error;
  if (name.find('/') != std::string::npos) {
    return std::filesystem::is_regular_file(name, error) ? name : std::string();
  }
  const std::filesystem::path folder(state.folder);
  if (HasFontExtension(name)) {
    const std::filesystem::path file = folder / name;
    return std::filesystem::is_regular_file(file, error) ? file.string() : std::string();
  }
  const std::string wanted = Lower(name);
  const FaceIndex& index = RefreshFaceIndex(state);
  for (const IndexedFile& file : index.files) {
    if (file.regular && file.face_key == wanted) return (folder / file.name).string();
  }
  return {};
}

// ---------------------------------------------------------------- EngineFont

size_t LiveFontCount() { return g_live_fonts.load(); }
size_t HeldGlyphCount() { return g_held_glyphs.load(); }

EngineFont::EngineFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EngineFont::EngineFont(EngineFont&& other) noexcept = default;

EngineFont& EngineFont::operator=(EngineFont&& other) noexcept {
  if (this != &other) {
    EngineFont discarded(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

EngineFont::~EngineFont() {
  if (impl_ == nullptr) return;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  state.fonts.erase(&impl_->fo);
  impl_.reset();
}

std::optional<EngineFont> EngineFont::Load(const FontParams& params) {
  const std::string path = FindFontFile(params.font);
  if (path.empty()) return std::nullopt;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  FT_Library library = Library(state);
  if (library == nullptr) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->file = OpenFontFile(state, path);
  if (impl->file == nullptr) return std::nullopt;
  impl->face = impl->file->face;
  FT_Face face = impl->face;
  if (!FT_IS_SCALABLE(face) || !FT_IS_SFNT(face) || face->units_per_EM == 0 || face->num_glyphs <= 0) {
    return std::nullopt;
  }
  impl->units_per_em = face->units_per_EM;
  impl->glyph_count = static_cast<ULONG>(face->num_glyphs);
  impl->fixed_pitch = FT_IS_FIXED_WIDTH(face);
  if (!MakeMatrix(params, impl->units_per_em, &impl->matrix)) return std::nullopt;
  impl->bold = (params.simulations & FO_SIM_BOLD) != 0 ? impl->units_per_em * kBoldFraction : 0;
  impl->italic = (params.simulations & FO_SIM_ITALIC) != 0;
  BuildMetrics(*impl, params);
  impl->transform = std::make_unique<EngineTransform>(impl->matrix);

  FONTOBJ& fo = impl->fo;
  fo.iUniq = state.next_uniq++;
  if (state.next_uniq == 0) state.next_uniq = 1;
  fo.iFace = 1;
  // The font's widest advance is an unsigned 16-bit count of font units
  // (FreeType hands it out as a signed short): a wide font, or a damaged
  // one, never gives a negative or out-of-range cxMax.
  const double max_advance = (static_cast<FT_UShort>(face->max_advance_width) + impl->bold) *
                             std::hypot(impl->matrix.eM11, impl->matrix.eM12);
  fo.cxMax = static_cast<ULONG>(
      std::clamp(std::ceil(max_advance), 0.0, static_cast<double>(std::numeric_limits<ULONG>::max())));
  fo.flFontType = FO_TYPE_TRUETYPE | (params.simulations & (FO_SIM_BOLD | FO_SIM_ITALIC));
  fo.iTTUniq = impl->file->id;
  fo.iFile = impl->file->id;
  fo.sizLogResPpi = SIZEL{params.resolution, params.resolution};
  state.fonts.emplace(&impl->fo, impl.get());
  return EngineFont(std::move(impl));
}

FONTOBJ* EngineFont::get() const { return impl_ == nullptr ? nullptr : &impl_->fo; }
const IFIMETRICS* EngineFont::metrics() const { return impl_ == nullptr ? nullptr : impl_->ifi(); }
const XFORML& EngineFont::transform() const { return impl_->matrix; }
HGLYPH EngineFont::GlyphOf(char16_t c) const { return impl_ == nullptr ? 0 : impl_->Lookup(c); }

void EngineFont::Advance(HGLYPH glyph, double* dx, double* dy) const {
  double x = 0, y = 0;
  if (impl_ != nullptr) {
    FontState& state = Fonts();
    std::lock_guard<std::mutex> guard(state.lock);
    if (const Glyph* g = impl_->Load(glyph)) {
      const Point2 d = impl_->ToDevice({g->advance, 0});
      x = d.x, y = d.y;
    }
  }
  if (dx != nullptr) *dx = x;
  if (dy != nullptr) *dy = y;
}

// ---------------------------------------------------------------- EngineString

EngineString::EngineString(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EngineString::EngineString(EngineString&& other) noexcept = default;

EngineString& EngineString::operator=(EngineString&& other) noexcept {
  if (this != &other) {
    EngineString discarded(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

EngineString::~EngineString() {
  if (impl_ == nullptr) return;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  state.strings.erase(&impl_->so);
  impl_.reset();
}

namespace {

FLONG DirectionFlags(const std::vector<GLYPHPOS>& positions, const XFORML& m) {
  const size_t n = positions.size();
  bool same_y = true, same_x = true, x_back = true, y_back = true, x_moves = false, y_moves = false;
  for (size_t i = 1; i < n; ++i) {
    const LONG dx = positions[i].ptl.x - positions[i - 1].ptl.x;
    const LONG dy = positions[i].ptl.y - positions[i - 1].ptl.y;
    same_y = same_y && dy == 0;
    same_x = same_x && dx == 0;
    x_back = x_back && dx <= 0;
    y_back = y_back && dy <= 0;
    x_moves = x_moves || dx != 0;
    y_moves = y_moves || dy != 0;
  }
  if (n > 1 && same_y && x_moves) return SO_HORIZONTAL | (x_back ? SO_REVERSED : 0);
  if (n > 1 && same_x && y_moves) return SO_VERTICAL | (y_back ? SO_REVERSED : 0);
  if (n > 1 && (x_moves || y_moves)) return 0;
  // One glyph, or every glyph at one point: the baseline's direction.
  if (m.eM12 == 0.0f) return SO_HORIZONTAL | (m.eM11 < 0 ? SO_REVERSED : 0);
  if (m.eM11 == 0.0f) return SO_VERTICAL | (m.eM12 < 0 ? SO_REVERSED : 0);
  return 0;
}

}  // namespace

std::optional<EngineString> EngineString::Make(const EngineFont& font, const StringParams& params) {
  EngineFont::Impl* f = font.impl_.get();
  const size_t n = params.text.size();
  if (f == nullptr || n == 0 || n > kMaxStringGlyphs) return std::nullopt;
  if (params.batch_size > kMaxStringGlyphs) return std::nullopt;
  if (params.char_inc == 0 && params.positions.empty() && !params.advances.empty() && params.advances.size() != n) {
    return std::nullopt;
  }
  if (!params.positions.empty() && params.positions.size() != n) return std::nullopt;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  auto impl = std::make_unique<Impl>();
  impl->font = f;
  impl->text = params.text;
  impl->batch_size = params.batch_size == 0 ? kDefaultBatch : params.batch_size;
  impl->code_page = GetACP();
  impl->positions.resize(n);
  std::vector<Glyph*> glyphs(n);
  for (size_t i = 0; i < n; ++i) {
    HGLYPH hg = params.glyph_indices ? static_cast<HGLYPH>(params.text[i]) : f->Lookup(params.text[i]);
    if (hg >= f->glyph_count) return std::nullopt;
    glyphs[i] = f->Load(hg);
    if (glyphs[i] == nullptr) return std::nullopt;
    impl->positions[i].hg = hg;
  }
  const XFORML& m = f->matrix;
  const double base_length = std::hypot(m.eM11, m.eM12);
  const Point2 unit{m.eM11 / base_length, m.eM12 / base_length};
  auto place = [&](size_t i, double along_x, double along_y) {
    const double x = params.origin.x + along_x, y = params.origin.y + along_y;
    impl->positions[i].ptl = POINTL{static_cast<LONG>(std::clamp(std::round(x), -2.0e9, 2.0e9)),
                                    static_cast<LONG>(std::clamp(std::round(y), -2.0e9, 2.0e9))};
  };
  FLONG accel = 0;
  ULONG char_inc = 0;
  if (!params.positions.empty()) {
    for (size_t i = 0; i < n; ++i) impl->positions[i].ptl = params.positions[i];
  } else if (params.char_inc != 0) {
    for (size_t i = 0; i < n; ++i) {
      const double d = static_cast<double>(params.char_inc) * static_cast<double>(i);
      place(i, unit.x * d, unit.y * d);
    }
  } else if (!params.advances.empty()) {
    double d = 0;
    for (size_t i = 0; i < n; ++i) {
      place(i, unit.x * d, unit.y * d);
      d += params.advances[i];
    }
  } else {
    double x = 0, y = 0;
    for (size_t i = 0; i < n; ++i) {
      place(i, x, y);
      const Point2 a = f->ToDevice({glyphs[i]->advance, 0});
      x += a.x, y += a.y;
    }
    accel |= SO_FLAG_DEFAULT_PLACEMENT;
  }
  accel |= DirectionFlags(impl->positions, m);
  const bool straight = (accel & (SO_HORIZONTAL | SO_VERTICAL)) != 0;
  if (params.positions.empty() && params.char_inc != 0) {
    if (straight) {
      accel |= SO_FLAG_DEFAULT_PLACEMENT;
      char_inc = static_cast<ULONG>(std::labs(params.char_inc));
    }
  } else if ((accel & SO_FLAG_DEFAULT_PLACEMENT) != 0 && straight && f->fixed_pitch) {
    const double advance = glyphs[0]->advance * base_length;
    bool equal = std::fabs(advance - std::round(advance)) < 1.0 / 64 && std::round(advance) >= 1;
    for (size_t i = 1; i < n && equal; ++i) equal = glyphs[i]->advance == glyphs[0]->advance;
    if (equal) char_inc = static_cast<ULONG>(std::lround(advance));
  }
  if (params.glyph_indices) accel |= SO_GLYPHINDEX_TEXTOUT;
  accel |= params.extra_accel;
  // The background box: every glyph's cell.
  const IFIMETRICS* ifi = f->ifi();
  const Point2 up = f->ToDevice({0, static_cast<double>(ifi->fwdWinAscender)});
  const Point2 down = f->ToDevice({0, -static_cast<double>(ifi->fwdWinDescender)});
  double left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (size_t i = 0; i < n; ++i) {
    const Point2 p{static_cast<double>(impl->positions[i].ptl.x), static_cast<double>(impl->positions[i].ptl.y)};
    const Point2 a = f->ToDevice({glyphs[i]->advance, 0});
    for (Point2 c : {Point2{p.x + up.x, p.y + up.y}, Point2{p.x + down.x, p.y + down.y},
                     Point2{p.x + a.x + up.x, p.y + a.y + up.y}, Point2{p.x + a.x + down.x, p.y + a.y + down.y}}) {
      if (first) {
        left = right = c.x;
        top = bottom = c.y;
        first = false;
      }
      left = std::min(left, c.x), right = std::max(right, c.x);
      top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
  }
  auto to_long = [](double v) { return static_cast<LONG>(std::clamp(v, -2.0e9, 2.0e9)); };
  STROBJ& so = impl->so;
  so.cGlyphs = static_cast<ULONG>(n);
  so.flAccel = accel;
  so.ulCharInc = char_inc;
  so.rclBkGround = RECTL{to_long(std::floor(left)), to_long(std::floor(top)), to_long(std::ceil(right)),
                         to_long(std::ceil(bottom))};
  so.pwszOrg = impl->text.data();
  const bool in_pgp = params.positions_in_pgp.value_or(n <= impl->batch_size);
  if (in_pgp) {
    for (size_t i = 0; i < n; ++i) {
      impl->positions[i].pgdf = f->RenderBits(*glyphs[i]) ? &glyphs[i]->bits_def : nullptr;
    }
    so.pgp = impl->positions.data();
  }
  state.strings.emplace(&impl->so, impl.get());
  return EngineString(std::move(impl));
}

STROBJ* EngineString::get() const { return impl_ == nullptr ? nullptr : &impl_->so; }
FONTOBJ* EngineString::font() const { return impl_ == nullptr ? nullptr : &impl_->font->fo; }

void EngineString::Offset(LONG dx, LONG dy) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  for (GLYPHPOS& p : impl_->positions) {
    p.ptl.x += dx;
    p.ptl.y += dy;
  }
  RECTL& box = impl_->so.rclBkGround;
  box.left += dx, box.right += dx, box.top += dy, box.bottom += dy;
  impl_->next = 0;
  impl_->finished = false;
}

std::vector<GLYPHPOS> EngineString::Positions() const {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  return impl_->positions;
}

int EngineString::enum_calls() const {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  return impl_->enum_calls;
}

}  // namespace standin::gdi

using namespace standin::gdi;

namespace {

BOOL EnumBatch(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos, bool with_bits) {
  if (pc != nullptr) *pc = 0;
  if (ppgpos != nullptr) *ppgpos = nullptr;
  if (pc == nullptr || ppgpos == nullptr) return FALSE;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineString::Impl* s = FindString(state, pstro);
  if (s == nullptr) return FALSE;
  ++s->enum_calls;
  if (s->finished) return FALSE;
  const size_t n = s->positions.size();
  const size_t count = s->so.pgp != nullptr ? n : std::min<size_t>(s->batch_size, n - s->next);
  s->batch.assign(s->positions.begin() + static_cast<std::ptrdiff_t>(s->next),
                  s->positions.begin() + static_cast<std::ptrdiff_t>(s->next + count));
  for (GLYPHPOS& p : s->batch) {
    p.pgdf = nullptr;
    if (!with_bits) continue;
    Glyph* glyph = s->font->Load(p.hg);
    if (glyph != nullptr && s->font->RenderBits(*glyph)) p.pgdf = &glyph->bits_def;
  }
  s->next += static_cast<ULONG>(count);
  *pc = static_cast<ULONG>(count);
  *ppgpos = s->batch.data();
  const bool more = s->next < n;
  if (!more) s->finished = true;
  return more ? TRUE : FALSE;
}

// Where a text call may draw. Caller holds the engine lock.
struct TextTarget {
  SURFOBJ* so = nullptr;
  std::vector<RECTL> areas;  // bitmap cut to each clip rectangle

  // Applies `op` to every pixel of the rectangle (exclusive right and
  // bottom) inside the areas; areas do not overlap.
  template <typename Op>
  void ForEach(const RECTL& rect, Op op) const {
    for (const RECTL& a : areas) {
      const int64_t left = std::max<int64_t>(a.left, rect.left), right = std::min<int64_t>(a.right, rect.right);
      const int64_t top = std::max<int64_t>(a.top, rect.top), bottom = std::min<int64_t>(a.bottom, rect.bottom);
      for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x) op(x, y);
    }
  }
  void Apply(int64_t x, int64_t y, ULONG rop, ULONG pen) const {
    uint8_t* row = static_cast<uint8_t*>(so->pvScan0) + y * so->lDelta;
    const ULONG format = so->iBitmapFormat;
    const ULONG dest = ReadPixelRaw(row, format, x);
    WritePixelRaw(row, format, x, CutToFormat(format, Rop2(rop, pen, dest)));
  }
};

bool OpenTextTarget(Engine& engine, SURFOBJ* pso, CLIPOBJ* pco, TextTarget* target) {
  SurfaceRecord* record = FindSurfaceObject(engine, pso);
  if (record == nullptr || record->so.iType != STYPE_BITMAP || record->so.pvScan0 == nullptr ||
      BitsPerPixel(record->so.iBitmapFormat) == 0) {
    return false;
  }
  target->so = &record->so;
  const RECTL bitmap{0, 0, record->so.sizlBitmap.cx, record->so.sizlBitmap.cy};
  std::vector<RECTL> clip;
  if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
    clip.push_back(bitmap);
  } else if (pco->iDComplexity == DC_RECT) {
    clip.push_back(pco->rclBounds);
  } else {
    auto it = engine.clips.find(pco);
    if (it == engine.clips.end()) return false;
    clip = it->second->rects;
  }
  for (const RECTL& r : clip) {
    const RECTL a{std::max(r.left, bitmap.left), std::max(r.top, bitmap.top), std::min(r.right, bitmap.right),
                  std::min(r.bottom, bitmap.bottom)};
    if (a.left < a.right && a.top < a.bottom) target->areas.push_back(a);
  }
  return true;
}

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

extern "C" {

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  if (ppvGlyph != nullptr) *ppvGlyph = nullptr;
  if (phg == nullptr || ppvGlyph == nullptr || cGlyph != 1) return 0;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineFont::Impl* font = FindFont(state, pfo);
  if (font == nullptr) return 0;
  Glyph* glyph = font->Load(*phg);
  if (glyph == nullptr) return 0;
  switch (iMode) {
    case FO_HGLYPHS:
      *ppvGlyph = &glyph->metrics;
      return 1;
    case FO_GLYPHBITS:
      if (!font->RenderBits(*glyph)) return 0;
      if (state.reuse_glyph_buffer) {
        constexpr size_t kSharedWords = 16384;
        const size_t words = std::max(kSharedWords, glyph->bits_block.size());
        if (font->shared_bits.size() < words) font->shared_bits.assign(words, 0);
        std::copy(glyph->bits_block.begin(), glyph->bits_block.end(), font->shared_bits.begin());
        font->shared_data = glyph->bits_data;
        font->shared_data.gdf.pgb = reinterpret_cast<GLYPHBITS*>(font->shared_bits.data());
        *ppvGlyph = &font->shared_data;
        return 1;
      }
      *ppvGlyph = &glyph->bits_data;
      return 1;
    case FO_PATHOBJ:
      if (!font->BuildPath(*glyph, *phg)) return 0;
      *ppvGlyph = &glyph->path_data;
      return 1;
    default:
      return 0;
  }
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineFont::Impl* font = FindFont(state, pfo);
  return font == nullptr ? nullptr : font->transform->get();
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineFont::Impl* font = FindFont(state, pfo);
  return font == nullptr ? nullptr : font->ifi();
}

void FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi) {
  if (pfi == nullptr) return;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineFont::Impl* font = FindFont(state, pfo);
  if (font == nullptr) return;
  FONTINFO info{};
  info.cjThis = sizeof(FONTINFO);
  info.flCaps = FO_OUTLINE_CAPABLE;
  info.cGlyphsSupported = font->glyph_count;
  // The largest image: the font box at the font's transform.
  const IFIMETRICS* ifi = font->ifi();
  double left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (Point2 c : {Point2{double(ifi->rclFontBox.left), double(ifi->rclFontBox.top)},
                   Point2{double(ifi->rclFontBox.right), double(ifi->rclFontBox.top)},
                   Point2{double(ifi->rclFontBox.left), double(ifi->rclFontBox.bottom)},
                   Point2{double(ifi->rclFontBox.right), double(ifi->rclFontBox.bottom)}}) {
    const Point2 d = font->ToDevice(c);
    if (first) left = right = d.x, top = bottom = d.y, first = false;
    left = std::min(left, d.x), right = std::max(right, d.x), top = std::min(top, d.y), bottom = std::max(bottom, d.y);
  }
  const double width = std::ceil(right - left) + 1, height = std::ceil(bottom - top) + 1;
  auto size = [&](double bits_per_pixel) {
    const double bytes = offsetof(GLYPHBITS, aj) + std::ceil(width * bits_per_pixel / 8) * height;
    return static_cast<ULONG>(std::min(bytes, 4.0e9));
  };
  info.cjMaxGlyph1 = size(1);
  info.cjMaxGlyph4 = size(4);
  info.cjMaxGlyph8 = size(8);
  info.cjMaxGlyph32 = size(32);
  std::memcpy(pfi, &info, std::min<size_t>(cjSize, sizeof(FONTINFO)));
}

ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineFont::Impl* font = FindFont(state, pfo);
  if (font == nullptr) return 0;
  if (phg != nullptr) {
    for (ULONG i = 0; i < font->glyph_count; ++i) phg[i] = i;
  }
  return font->glyph_count;
}

FD_GLYPHSET* FONTOBJ_pfdg(FONTOBJ* pfo) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineFont::Impl* font = FindFont(state, pfo);
  if (font == nullptr) return nullptr;
  if (font->glyphset_block.empty()) {
    const auto& cmap = font->file->cmap;
    std::vector<std::pair<char16_t, size_t>> runs;  // first character, length
    for (size_t i = 0; i < cmap.size(); ++i) {
      if (i > 0 && cmap[i].first == cmap[i - 1].first + 1 && runs.back().second < 0xFFFF) {
        ++runs.back().second;
      } else {
        runs.emplace_back(cmap[i].first, 1);
      }
    }
    const size_t header = offsetof(FD_GLYPHSET, awcrun) + std::max<size_t>(runs.size(), 1) * sizeof(WCRUN);
    const size_t bytes = header + cmap.size() * sizeof(HGLYPH);
    font->glyphset_block.assign((bytes + 7) / 8, 0);
    auto* set = reinterpret_cast<FD_GLYPHSET*>(font->glyphset_block.data());
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<uint8_t*>(set) + header);
    set->cjThis = static_cast<ULONG>(bytes);
    set->cGlyphsSupported = static_cast<ULONG>(cmap.size());
    set->cRuns = static_cast<ULONG>(runs.size());
    size_t at = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
      WCRUN& run = set->awcrun[r];
      run.wcLow = runs[r].first;
      run.cGlyphs = static_cast<USHORT>(runs[r].second);
      run.phg = handles + at;
      for (size_t k = 0; k < runs[r].second; ++k, ++at) handles[at] = cmap[at].second;
    }
  }
  return reinterpret_cast<FD_GLYPHSET*>(font->glyphset_block.data());
}

PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
  if (pcjFile != nullptr) *pcjFile = 0;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineFont::Impl* font = FindFont(state, pfo);
  if (font == nullptr) return nullptr;
  if (pcjFile != nullptr) *pcjFile = static_cast<ULONG>(font->file->bytes.size());
  return font->file->bytes.data();
}

void STROBJ_vEnumStart(STROBJ* pstro) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineString::Impl* s = FindString(state, pstro);
  if (s == nullptr) return;
  s->next = 0;
  s->finished = false;
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) { return EnumBatch(pstro, pc, ppgpos, true); }

BOOL STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  return EnumBatch(pstro, pc, ppgpos, false);
}

DWORD STROBJ_dwGetCodePage(STROBJ* pstro) {
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineString::Impl* s = FindString(state, pstro);
  return s == nullptr ? 0 : s->code_page;
}

BOOL STROBJ_bGetAdvanceWidths(STROBJ* pstro, ULONG iFirst, ULONG c, POINTQF* pptqD) {
  if (pptqD == nullptr) return FALSE;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> guard(state.lock);
  EngineString::Impl* s = FindString(state, pstro);
  if (s == nullptr || iFirst > s->positions.size() || c > s->positions.size() - iFirst) return FALSE;
  for (ULONG i = 0; i < c; ++i) {
    const Glyph* glyph = s->font->Load(s->positions[iFirst + i].hg);
    const Point2 d = glyph == nullptr ? Point2{0, 0} : s->font->ToDevice({glyph->advance, 0});
    pptqD[i].x = Fixed2836(d.x);
    pptqD[i].y = Fixed2836(d.y);
  }
  return TRUE;
}

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  if (iMode > XF_INV_FXTOL || (cPoints != 0 && (pvIn == nullptr || pvOut == nullptr))) return FALSE;
  XFORML m;
  if (XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return FALSE;
  double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, dx = m.eDx, dy = m.eDy;
  const bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  if (inverse) {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return FALSE;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double idx = -(dx * ia + dy * ic), idy = -(dx * ib + dy * id);
    a = ia, b = ib, c = ic, d = id, dx = idx, dy = idy;
  }
  const double in_scale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  const double out_scale = iMode == XF_LTOFX ? 16.0 : 1.0;
  std::vector<POINTL> out(cPoints);
  const auto* in = static_cast<const POINTL*>(pvIn);  // POINTFIX has the same layout
  for (ULONG i = 0; i < cPoints; ++i) {
    const double x = in[i].x * in_scale, y = in[i].y * in_scale;
    const double rx = std::round((x * a + y * c + dx) * out_scale), ry = std::round((x * b + y * d + dy) * out_scale);
    if (!(std::fabs(rx) <= 2147483647.0) || !(std::fabs(ry) <= 2147483647.0)) return FALSE;
    out[i] = POINTL{static_cast<LONG>(rx), static_cast<LONG>(ry)};
  }
  if (cPoints != 0) std::memcpy(pvOut, out.data(), out.size() * sizeof(POINTL));
  return TRUE;
}

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (pso == nullptr || pstro == nullptr || pfo == nullptr || pboFore == nullptr ||
      pboFore->iSolidColor == 0xFFFFFFFF) {
    return Refuse();
  }
  {
    auto guard = EngineLock();
    Engine& engine = TheEngine();
    if (engine.brushes.find(pboFore) == engine.brushes.end()) return Refuse();
    TextTarget probe;
    if (!OpenTextTarget(engine, pso, pco, &probe)) return Refuse();
  }
  {
    FontState& state = Fonts();
    std::lock_guard<std::mutex> guard(state.lock);
    EngineString::Impl* s = FindString(state, pstro);
    if (s == nullptr || FindFont(state, pfo) != s->font) return Refuse();
  }
  if (prclOpaque != nullptr && pboOpaque != nullptr &&
      !EngBitBlt(pso, nullptr, nullptr, pco, nullptr, prclOpaque, nullptr, nullptr, pboOpaque, pptlOrg, 0xF0F0)) {
    return FALSE;
  }
  const ULONG rop = (mix & 0xFF) == 0 ? R2_COPYPEN : ((mix & 0xFF) - 1) % 16 + 1;
  FontState& state = Fonts();
  std::lock_guard<std::mutex> font_guard(state.lock);
  EngineString::Impl* s = FindString(state, pstro);
  if (s == nullptr) return Refuse();
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  TextTarget target;
  if (!OpenTextTarget(engine, pso, pco, &target)) return Refuse();
  const ULONG pen = CutToFormat(target.so->iBitmapFormat, pboFore->iSolidColor);
  for (const GLYPHPOS& p : s->positions) {
    Glyph* glyph = s->font->Load(p.hg);
    if (glyph == nullptr || !s->font->RenderBits(*glyph)) continue;
    const GLYPHBITS* bits = glyph->bits_def.pgb;
    const int64_t ox = int64_t{p.ptl.x} + bits->ptlOrigin.x, oy = int64_t{p.ptl.y} + bits->ptlOrigin.y;
    const int64_t pitch = (bits->sizlBitmap.cx + 7) / 8;
    auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const RECTL box{clamp(ox), clamp(oy), clamp(ox + bits->sizlBitmap.cx), clamp(oy + bits->sizlBitmap.cy)};
    target.ForEach(box, [&](int64_t x, int64_t y) {
      const int64_t gx = x - ox, gy = y - oy;
      if ((bits->aj[gy * pitch + gx / 8] >> (7 - gx % 8)) & 1) target.Apply(x, y, rop, pen);
    });
  }
  if (prclExtra != nullptr) {
    for (ULONG i = 0; i < kMaxExtraRects; ++i) {
      RECTL r = prclExtra[i];
      if (r.left == r.right || r.top == r.bottom) break;
      if (r.left > r.right) std::swap(r.left, r.right);
      if (r.top > r.bottom) std::swap(r.top, r.bottom);
      target.ForEach(r, [&](int64_t x, int64_t y) { target.Apply(x, y, rop, pen); });
    }
  }
  return TRUE;
}

}  // extern "C"

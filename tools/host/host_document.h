// Documents the host prints: pages of images and vector drawings in a
// line-based text format of the host's own. One element a line, words
// separated by blanks, a line starting with "#" is a comment; lengths are
// points (1/72 inch, decimals allowed) from the top left of the printable
// area, y downwards:
//
//   page                       starts a page (every element follows one)
//   pen WIDTH COLOUR | pen none   the stroke of later shapes (0 = thinnest)
//   fill COLOUR | fill none       the fill of later closed shapes
//   line X Y X Y [X Y]...      an open polyline
//   polygon X Y X Y X Y [X Y]...  a closed polygon
//   rect X Y W H               a rectangle
//   bezier X Y (X Y X Y X Y)... [close]   cubic curves from a start point
//   image FILE X Y W H         a PNG image scaled into the box
//   font FACE SIZE [COLOUR [ANGLE]]   the font of later text
//   text X Y TEXT              a line of text, its baseline starting at X Y
//
// Colours are "#RRGGBB"; FILE is relative to the document's folder and may
// be quoted ("a b.png"). The pen starts 0.5 points black, the fill none;
// closed shapes are filled by the nonzero rule. FACE is a face name
// ("DejaVu Serif Bold") or a font file of the engine's font folder
// ("DejaVuSans.ttf"), quoted when it has blanks; SIZE is the em height in
// points, or in device pixels with "px" ("50px"); ANGLE turns the baseline
// counter-clockwise by degrees. The font starts "DejaVu Sans" 12 points
// black and upright. TEXT is the rest of the line as written, in UTF-8. A
// malformed line is refused with its number, as are sizes beyond the
// limits below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tqdx::host {

inline constexpr size_t kMaxDocumentBytes = 16u << 20;
inline constexpr size_t kMaxDocumentPages = 1000;
inline constexpr size_t kMaxDocumentElements = 1000000;
inline constexpr size_t kMaxElementPoints = 100000;
inline constexpr uint64_t kMaxImagePixels = 40000000;
inline constexpr uint64_t kMaxDocumentImagePixels = 80000000;
inline constexpr size_t kMaxDocumentImages = 1000;
// Coordinates, box sizes and text sizes in points (200 inches).
inline constexpr double kMaxLength = 14400;
inline constexpr double kMaxPenWidth = 720;
// Font sizes in points and in device pixels (the rasteriser's limit).
inline constexpr double kMaxFontPoints = 1000;
inline constexpr double kMaxFontPixels = 10000;
// UTF-16 units of one text element; fonts (face, size, angle) that text
// is set in.
inline constexpr size_t kMaxTextUnits = 4096;
inline constexpr size_t kMaxDocumentFonts = 256;
// The face of text before any "font" line, and of plain-text files.
inline constexpr char kDefaultFace[] = "DejaVu Sans";
inline constexpr char kFixedPitchFace[] = "DejaVu Sans Mono";

struct DocumentPoint {
  double x;
  double y;
};

enum class ElementKind { kLine, kPolygon, kRect, kBezier, kImage, kText };

struct DocumentElement {
  ElementKind kind = ElementKind::kLine;
  int line = 0;  // where it stands in the document
  // Line, polygon: the vertices; rect: the top left and bottom right
  // corners; bezier: the start point, then three points a curve; image: the
  // box's top left and bottom right; text: the start point.
  std::vector<DocumentPoint> points;
  bool closed = false;
  bool stroked = false;
  uint32_t pen_color = 0;  // 0x00RRGGBB
  double pen_width = 0;    // points
  bool filled = false;
  uint32_t fill_color = 0;
  size_t image = 0;  // index into Document::images
  // Text: the font file (a host path), the em height in points or, with
  // `size_in_pixels`, device pixels, the baseline's angle (degrees
  // counter-clockwise), the colour and the characters.
  std::string font;
  int font_line = 0;  // the "font" line that chose the font; 0: the starting font
  double text_size = 0;
  bool size_in_pixels = false;
  double escapement = 0;
  uint32_t text_color = 0;
  std::u16string text;
};

// An image decoded to 24-bit rows, top row first, three bytes a pixel in
// the order blue, green, red (transparency composed onto white).
struct DocumentImage {
  std::string path;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgr;
};

struct DocumentPage {
  std::vector<DocumentElement> elements;
};

struct Document {
  std::string name;  // the file's name, for messages
  std::vector<DocumentPage> pages;
  std::vector<DocumentImage> images;
  // Notes for the user (repairs made to the input).
  std::vector<std::string> notes;
};

// Parses a document; images are read relative to `folder` (a host path).
// Throws HostError naming `name` and the line for anything refused.
Document ParseDocument(std::string_view text, const std::string& folder, const std::string& name);
// Reads and parses a document file.
Document LoadDocument(const std::string& path);

// One step of strict UTF-8 decoding at `at` (below the text's size): the
// character and the bytes it takes. A malformed, overlong, truncated or
// surrogate sequence, or one beyond U+10FFFF, gives U+FFFD with `valid`
// false and takes the bytes up to the first that cannot continue it.
struct Utf8Step {
  char32_t code;
  size_t length;
  bool valid;
};
Utf8Step DecodeUtf8(std::string_view text, size_t at);
// A character as UTF-16 units appended to `out`.
void AppendUtf16(char32_t code, std::u16string* out);

// Reads a file of at most kMaxDocumentBytes; HostError naming `what` when
// it cannot.
std::string ReadInputFile(const std::string& path, const std::string& what);

// Where the lines of a plain-text file go: the printable area and the
// margins inside it, and the fixed-pitch font with its metrics, in points.
struct PlainTextPage {
  double width = 0;
  double height = 0;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  std::string font;      // host path of the font file
  double size = 0;       // em height
  double advance = 0;    // of every character
  double ascent = 0;     // from a line's top down to its baseline
  double line_height = 0;
};

// Lays out a plain-text file (UTF-8, an initial byte-order mark skipped)
// as a document of text lines, one column a UTF-16 unit: tabs stop every 8
// columns, long lines wrap at the last blank that fits (else at the
// margin), a form feed starts a new page. Invalid UTF-8 and control
// characters are shown as U+FFFD, with a note. An empty file gives one
// blank page. Throws HostError naming `name` beyond kMaxDocumentPages pages
// or when the page has no room for a line.
Document LayOutPlainText(std::string_view bytes, const PlainTextPage& page, const std::string& name);

}  // namespace tqdx::host

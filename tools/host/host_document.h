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
//   text X Y SIZE TEXT         reserved for text
//
// Colours are "#RRGGBB"; FILE is relative to the document's folder and may
// be quoted ("a b.png"). The pen starts 0.5 points black, the fill none;
// closed shapes are filled by the nonzero rule. A malformed line is refused
// with its number, as are sizes beyond the limits below.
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
  double text_size = 0;
  std::string text;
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
  std::vector<DocumentPage> pages;
  std::vector<DocumentImage> images;
  // Notes for the user (elements the host does not print yet), with their
  // line numbers.
  std::vector<std::string> notes;
};

// Parses a document; images are read relative to `folder` (a host path).
// Throws HostError naming `name` and the line for anything refused.
Document ParseDocument(std::string_view text, const std::string& folder, const std::string& name);
// Reads and parses a document file.
Document LoadDocument(const std::string& path);

}  // namespace tqdx::host

// The host's document format: read line by line into pages of elements,
// with the PNG images decoded once each through libpng.
#include "host_document.h"

#include <png.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "host.h"

namespace tqdx::host {
namespace {

// Image files larger than this are not read.
constexpr uint64_t kMaxImageFileBytes = 64u << 20;
constexpr double kMaxTextSize = 1000;

// Splits a line into words; a word in double quotes may hold blanks.
bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t') {
      ++at;
      continue;
    }
    if (c == '"') {
      const size_t end = line.find('"', at + 1);
      if (end == std::string_view::npos) {
        *error = "a quoted word has no closing quote";
        return false;
      }
      words->emplace_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words->emplace_back(line.substr(at, end - at));
    at = end;
  }
  return true;
}

std::optional<double> ParseNumber(const std::string& word) {
  std::string_view text = word;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseColor(const std::string& word) {
  if (word.size() != 7 || word[0] != '#') return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data() + 1, word.data() + 7, value, 16);
  if (error != std::errc() || end != word.data() + 7) return std::nullopt;
  return value;
}

// Reads a PNG file into 24-bit rows; an error text when it cannot.
std::string DecodePng(const std::filesystem::path& path, uint64_t pixels_left, DocumentImage* image) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return "cannot read " + path.string();
  if (size > kMaxImageFileBytes) return path.string() + " is larger than " + std::to_string(kMaxImageFileBytes) + " bytes";
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return "cannot read " + path.string();
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return path.string() + " is not a PNG image (" + png.message + ")";
  }
  const uint64_t pixels = uint64_t{png.width} * png.height;
  if (pixels > kMaxImagePixels || pixels > pixels_left) {
    png_image_free(&png);
    return path.string() + ": an image of " + std::to_string(png.width) + " x " + std::to_string(png.height) +
           " pixels is beyond the limit of " + std::to_string(std::min(kMaxImagePixels, pixels_left)) + " pixels";
  }
  png.format = PNG_FORMAT_BGR;
  image->width = png.width;
  image->height = png.height;
  image->bgr.assign(static_cast<size_t>(pixels) * 3, 0);
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, image->bgr.data(), static_cast<png_int_32>(png.width) * 3, nullptr)) {
    return path.string() + " is not a readable PNG image (" + png.message + ")";
  }
  return {};
}

// Parses the document line by line; every refusal names the line.
class Parser {
 public:
  Parser(const std::string& folder, const std::string& name) : folder_(folder), name_(name) {}

  Document Run(std::string_view text) {
    if (text.size() > kMaxDocumentBytes) {
      throw HostError(name_ + ": the document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
    }
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_;
      Line(line);
      at = end + 1;
    }
    if (document_.pages.empty()) throw HostError(name_ + ": the document has no page");
    return std::move(document_);
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw HostError(name_ + " line " + std::to_string(line_) + ": " + reason);
  }

  double Number(const std::string& word, double low, double high, const char* what) const {
    std::optional<double> value = ParseNumber(word);
    if (!value.has_value()) Fail("\"" + word + "\" is not a number");
    if (*value < low || *value > high) {
      Fail(std::string(what) + " " + word + " is outside " + std::to_string(static_cast<int>(low)) + " to " +
           std::to_string(static_cast<int>(high)));
    }
    return *value;
  }

  std::vector<DocumentPoint> Points(const std::vector<std::string>& words, size_t first, size_t last) const {
    if ((last - first) % 2 != 0) Fail("coordinates come in pairs");
    if ((last - first) / 2 > kMaxElementPoints) {
      Fail("more than " + std::to_string(kMaxElementPoints) + " points in one element");
    }
    std::vector<DocumentPoint> points;
    for (size_t i = first; i < last; i += 2) {
      points.push_back({Number(words[i], -kMaxLength, kMaxLength, "coordinate"),
                        Number(words[i + 1], -kMaxLength, kMaxLength, "coordinate")});
    }
    return points;
  }

  DocumentElement& Add(ElementKind kind) {
    if (document_.pages.empty()) Fail("drawing comes after a \"page\" line");
    if (++elements_ > kMaxDocumentElements) {
      Fail("more than " + std::to_string(kMaxDocumentElements) + " elements in the document");
    }
    DocumentElement& element = document_.pages.back().elements.emplace_back();
    element.kind = kind;
    element.line = line_;
    element.stroked = stroked_;
    element.pen_color = pen_color_;
    element.pen_width = pen_width_;
    element.filled = filled_;
    element.fill_color = fill_color_;
    return element;
  }

  // A box "X Y W H" as its two corners.
  std::vector<DocumentPoint> Box(const std::vector<std::string>& words, size_t first) const {
    const double x = Number(words[first], -kMaxLength, kMaxLength, "coordinate");
    const double y = Number(words[first + 1], -kMaxLength, kMaxLength, "coordinate");
    const double w = Number(words[first + 2], 0, kMaxLength, "width");
    const double h = Number(words[first + 3], 0, kMaxLength, "height");
    if (w == 0 || h == 0) Fail("a box needs a width and a height above 0");
    return {{x, y}, {x + w, y + h}};
  }

  void Line(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos || text[first] == '#') return;  // blank or a comment
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(text, &words, &error)) Fail(error);
    if (words.empty()) return;
    const std::string& keyword = words[0];
    const size_t count = words.size() - 1;
    auto expect = [&](size_t wanted, const char* form) {
      if (count != wanted) Fail(keyword + " takes " + form);
    };
    if (keyword == "page") {
      expect(0, "no arguments");
      if (document_.pages.size() >= kMaxDocumentPages) {
        Fail("more than " + std::to_string(kMaxDocumentPages) + " pages");
      }
      document_.pages.emplace_back();
    } else if (keyword == "pen" || keyword == "fill") {
      const bool pen = keyword == "pen";
      if (count == 1 && words[1] == "none") {
        (pen ? stroked_ : filled_) = false;
        return;
      }
      expect(pen ? 2 : 1, pen ? "a width and a colour (#RRGGBB), or none" : "a colour (#RRGGBB), or none");
      std::optional<uint32_t> color = ParseColor(words[pen ? 2 : 1]);
      if (!color.has_value()) Fail("\"" + words[pen ? 2 : 1] + "\" is not a colour (#RRGGBB)");
      if (pen) {
        pen_width_ = Number(words[1], 0, kMaxPenWidth, "pen width");
        pen_color_ = *color;
        stroked_ = true;
      } else {
        fill_color_ = *color;
        filled_ = true;
      }
    } else if (keyword == "line" || keyword == "polygon") {
      const bool polygon = keyword == "polygon";
      if (count < (polygon ? 6u : 4u)) Fail(keyword + (polygon ? " takes at least 3 points" : " takes at least 2 points"));
      std::vector<DocumentPoint> points = Points(words, 1, words.size());
      DocumentElement& element = Add(polygon ? ElementKind::kPolygon : ElementKind::kLine);
      element.points = std::move(points);
      element.closed = polygon;
    } else if (keyword == "rect") {
      expect(4, "X Y W H");
      std::vector<DocumentPoint> box = Box(words, 1);
      DocumentElement& element = Add(ElementKind::kRect);
      element.points = std::move(box);
      element.closed = true;
    } else if (keyword == "bezier") {
      const bool closed = count > 0 && words.back() == "close";
      const size_t numbers = count - (closed ? 1 : 0);
      if (numbers < 8 || (numbers - 2) % 6 != 0) {
        Fail("bezier takes a start point and three points for each curve, then close or nothing");
      }
      std::vector<DocumentPoint> points = Points(words, 1, 1 + numbers);
      DocumentElement& element = Add(ElementKind::kBezier);
      element.points = std::move(points);
      element.closed = closed;
    } else if (keyword == "image") {
      expect(5, "FILE X Y W H");
      std::vector<DocumentPoint> box = Box(words, 2);
      const size_t image = Image(words[1]);
      DocumentElement& element = Add(ElementKind::kImage);
      element.points = std::move(box);
      element.image = image;
    } else if (keyword == "text") {
      if (count < 4) Fail("text takes X Y SIZE TEXT");
      std::vector<DocumentPoint> at = Points(words, 1, 3);
      const double size = Number(words[3], 0, kMaxTextSize, "text size");
      if (size == 0) Fail("a text size above 0 is needed");
      std::string rest;
      for (size_t i = 4; i < words.size(); ++i) rest += (i > 4 ? " " : "") + words[i];
      DocumentElement& element = Add(ElementKind::kText);
      element.points = std::move(at);
      element.text_size = size;
      element.text = std::move(rest);
      document_.notes.push_back(name_ + " line " + std::to_string(line_) + ": text is not supported yet");
    } else {
      Fail("unknown element \"" + keyword + "\"");
    }
  }

  // The image of a file, decoded once however often it is placed.
  size_t Image(const std::string& file) {
    if (file.empty()) Fail("an image needs a file name");
    const std::filesystem::path path = std::filesystem::path(folder_) / file;
    const std::string key = path.lexically_normal().string();
    auto known = images_.find(key);
    if (known != images_.end()) return known->second;
    if (document_.images.size() >= kMaxDocumentImages) {
      Fail("more than " + std::to_string(kMaxDocumentImages) + " images in the document");
    }
    DocumentImage image;
    image.path = file;
    const std::string error = DecodePng(path, kMaxDocumentImagePixels - image_pixels_, &image);
    if (!error.empty()) Fail(error);
    image_pixels_ += uint64_t{image.width} * image.height;
    document_.images.push_back(std::move(image));
    images_.emplace(key, document_.images.size() - 1);
    return document_.images.size() - 1;
  }

  std::string folder_;
  std::string name_;
  Document document_;
  int line_ = 0;
  size_t elements_ = 0;
  uint64_t image_pixels_ = 0;
  std::map<std::string, size_t> images_;
  bool stroked_ = true;
  uint32_t pen_color_ = 0x000000;
  double pen_width_ = 0.5;
  bool filled_ = false;
  uint32_t fill_color_ = 0;
};

}  // namespace

Document ParseDocument(std::string_view text, const std::string& folder, const std::string& name) {
  return Parser(folder, name).Run(text);
}

Document LoadDocument(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) throw HostError("cannot read the document " + path);
  if (size > kMaxDocumentBytes) {
    throw HostError(path + ": the document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  }
  std::ifstream file(path, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  if (!file || !file.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    throw HostError("cannot read the document " + path);
  }
  const std::filesystem::path where(path);
  return ParseDocument(text, where.parent_path().string(), where.filename().string());
}

}  // namespace tqdx::host

// The host's document format: read line by line into pages of elements,
// with the PNG images decoded once each through libpng.
#include "host_document.h"

#include <png.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "host.h"
#include "platform/gdi/engine.h"

namespace tqdx::host {
namespace {

// Image files larger than this are not read.
constexpr uint64_t kMaxImageFileBytes = 64u << 20;

// Splits a line into words; a word in double quotes may hold blanks.
bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
  // A quote is special only at the start of a word: ab"c stays one word, quote included. There is
  // no escape for a quote inside a quoted word.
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
      // No blank is required after the closing quote, so "a b"c gives the two words a b and c. An
      // empty pair of quotes gives an empty word, which callers must expect.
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
  // std::from_chars does not accept a leading plus, so it is removed first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // The test of the first character keeps out words such as "inf" and "nan", which std::from_chars
  // would accept. "-inf" gets past it and is refused by the isfinite test below.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The whole word must be used up. "12px" stops at the p, and "1e3" stops at the e because the
  // fixed format takes no exponent, so both are refused.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseColor(const std::string& word) {
  // Exactly six digits must follow the sign, so short forms such as "#F80" are refused. The result
  // holds red in the high byte: "#FF8000" gives 0xFF8000, or 16744448.
  if (word.size() != 7 || word[0] != '#') return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data() + 1, word.data() + 7, value, 16);
  if (error != std::errc() || end != word.data() + 7) return std::nullopt;
  return value;
}

// Reads a PNG file into 24-bit rows; an error text naming the image and
// the reason when it cannot (no such file, not a PNG image, too large).
std::string DecodePng(const std::string& file, const std::filesystem::path& path, uint64_t pixels_left,
                      DocumentImage* image) {
  // An empty return value means success. Every other result is a full message that starts with the
  // image's name as the document wrote it.
  const std::string what = "image \"" + file + "\": ";
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // This test comes before the one on ec because the library may set ec for a missing file too,
  // and the message would then be the general one.
  if (status.type() == std::filesystem::file_type::not_found) return what + "file not found (" + path.string() + ")";
  if (ec) return what + "cannot be read (" + path.string() + ": " + ec.message() + ")";
  if (status.type() != std::filesystem::file_type::regular) return what + "not a file (" + path.string() + ")";
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return what + "cannot be read (" + path.string() + ": " + ec.message() + ")";
  // The limit is tested before the buffer is allocated, so the size of a file alone cannot claim
  // more memory than 64 << 20, or 67108864 bytes.
  if (size > kMaxImageFileBytes) {
    return what + "too large: the file has " + std::to_string(size) + " bytes, the limit is " +
           std::to_string(kMaxImageFileBytes);
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The read must deliver every byte counted above. A file that has become shorter in the meantime
  // fails here instead of leaving zeros at the end.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return what + "cannot be read (" + path.string() + ")";
  }
  png_image png{};
  // libpng checks this field in the call below and refuses the image without it. The rest of the
  // structure must start out zeroed.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return what + "not a PNG image (" + png.message + ")";
  }
  // The product is formed in 64 bits, since 70000 x 70000 is 4900000000 and would wrap in 32. Only
  // the header has been read so far, so an image that is too large is refused before memory for
  // its pixels is allocated.
  const uint64_t pixels = uint64_t{png.width} * png.height;
  if (pixels > kMaxImagePixels || pixels > pixels_left) {
    // A successful begin leaves libpng holding memory until the read is finished or freed. This
    // path never reaches the finish, so it has to free the image itself.
    png_image_free(&png);
    const std::string size_text = std::to_string(png.width) + " x " + std::to_string(png.height) + " pixels";
    if (pixels > kMaxImagePixels) {
      return what + "too large: " + size_text + ", the limit is " + std::to_string(kMaxImagePixels) + " pixels";
    }
    return what + "too large: " + size_text + ", the document's images may have " +
           std::to_string(kMaxDocumentImagePixels) + " pixels in all and " + std::to_string(pixels_left) +
           " are left";
  }
  // libpng converts palette, grey and 16-bit images to this format, three bytes a pixel with blue
  // first. The format has no alpha, so transparent parts are blended onto the white passed below.
  png.format = PNG_FORMAT_BGR;
  image->width = png.width;
  image->height = png.height;
  // Rows are packed without padding, to match the row stride given to libpng: an image of 10 x 4
  // pixels takes 30 bytes a row and 120 in all.
  image->bgr.assign(static_cast<size_t>(pixels) * 3, 0);
  const png_color white{255, 255, 255};
  // The finish call releases libpng's memory whether it succeeds or fails, so no free follows. The
  // positive stride puts the top row first.
  if (!png_image_finish_read(&png, &white, image->bgr.data(), static_cast<png_int_32>(png.width) * 3, nullptr)) {
    return what + "not a readable PNG image (" + png.message + ")";
  }
  return {};
}

// Parses the document line by line; every refusal names the line.
class Parser {
 public:
  // One parser reads one document. Run feeds each line to Line, which updates the current pen,
  // fill and font or adds an element through Add. That state carries over from line to line and
  // from page to page.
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
      // Counted before the line is parsed, so that Fail and the elements' line numbers start at 1.
      // Blank lines and comments count too.
      ++line_;
      Line(line);
      at = end + 1;
    }
    if (document_.pages.empty()) throw HostError(name_ + ": the document has no page");
    document_.name = name_;
    // The document is a member, so without the explicit move it would be copied, decoded images
    // included. Run can therefore be used only once for each parser.
    return std::move(document_);
  }

 private:
  // Because this never returns, callers may use an optional's value straight after a check that
  // ends in Fail.
  [[noreturn]] void Fail(const std::string& reason) const {
    throw HostError(name_ + " line " + std::to_string(line_) + ": " + reason);
  }

  double Number(const std::string& word, double low, double high, const char* what) const {
    std::optional<double> value = ParseNumber(word);
    if (!value.has_value()) Fail("\"" + word + "\" is not a number");
    // Both ends of the range are allowed. Callers that cannot accept 0 have to test for it
    // themselves, as Box and Font do.
    if (*value < low || *value > high) {
      Fail(std::string(what) + " " + word + " is outside " + std::to_string(static_cast<int>(low)) + " to " +
           std::to_string(static_cast<int>(high)));
    }
    return *value;
  }

  // Reads words[first] up to but not including words[last], and last must not be below first. Both
  // the pairing and the limit on points are checked before any number is parsed.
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

  // Copies the current pen and fill into the new element, so later "pen" and "fill" lines do not
  // alter what is already drawn. Callers parse their arguments first and then fill in the rest
  // through the returned reference.
  DocumentElement& Add(ElementKind kind) {
    if (document_.pages.empty()) Fail("drawing comes after a \"page\" line");
    // The count runs over all pages together, not page by page.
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
    // Needs four words from first on, which callers ensure through their count check. The box 10
    // 20 30 40 becomes the corners (10, 20) and (40, 60).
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
    // A text line's text is taken as written, quotes and blanks included.
    const std::string_view head = text.substr(first, 5);
    // The head holds up to five characters, so that a longer word such as "texture" is not taken
    // for this keyword. A bare "text" also goes to Text, which then reports the form it needs.
    if (head == "text" || head == "text " || head == "text\t") {
      Text(text.substr(first + 4));
      return;
    }
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(text, &words, &error)) Fail(error);
    if (words.empty()) return;
    const std::string& keyword = words[0];
    const size_t count = words.size() - 1;
    // Must run before the words are indexed, as the branches below rely on it to know that their
    // arguments exist.
    auto expect = [&](size_t wanted, const char* form) {
      if (count != wanted) Fail(keyword + " takes " + form);
    };
    if (keyword == "page") {
      expect(0, "no arguments");
      if (document_.pages.size() >= kMaxDocumentPages) {
        Fail("more than " + std::to_string(kMaxDocumentPages) + " pages");
      }
      // A new page starts without elements but keeps the pen, fill and font in force.
      document_.pages.emplace_back();
    } else if (keyword == "pen" || keyword == "fill") {
      const bool pen = keyword == "pen";
      // Only the flag is cleared. The next full "pen" or "fill" line sets every value again and
      // turns the flag back on.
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
      // The minimum counts coordinates, two for each point. An odd number above it, such as five
      // for a line, passes here and is refused by Points.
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
      // The closing word is taken off the count first, so that only coordinates are measured
      // below.
      const bool closed = count > 0 && words.back() == "close";
      const size_t numbers = count - (closed ? 1 : 0);
      // A start point takes 2 numbers and each curve 6 more, so 8, 14 and 20 are valid. Fourteen
      // numbers make two curves from seven points, while ten leave a remainder of 2 and are
      // refused.
      if (numbers < 8 || (numbers - 2) % 6 != 0) {
        Fail("bezier takes a start point and three points for each curve, then close or nothing");
      }
      std::vector<DocumentPoint> points = Points(words, 1, 1 + numbers);
      DocumentElement& element = Add(ElementKind::kBezier);
      element.points = std::move(points);
      element.closed = closed;
    } else if (keyword == "image") {
      expect(5, "FILE X Y W H");
      // The box is checked before the image is loaded, so a bad coordinate is reported without
      // decoding the file.
      std::vector<DocumentPoint> box = Box(words, 2);
      const size_t image = Image(words[1]);
      DocumentElement& element = Add(ElementKind::kImage);
      element.points = std::move(box);
      element.image = image;
    } else if (keyword == "font") {
      if (count < 2 || count > 4) Fail("font takes FACE SIZE, then a colour (#RRGGBB) and an angle if wanted");
      Font(words);
    } else {
      Fail("unknown element \"" + keyword + "\"");
    }
  }

  // The file of a face or file name, looked up once a name.
  std::string FontFile(const std::string& name) {
    auto known = font_files_.find(name);
    if (known == font_files_.end()) known = font_files_.emplace(name, standin::gdi::FindFontFile(name)).first;
    // An empty path stands for a font that was not found. Refusing it here means a returned path
    // is never empty, which Text relies on when it takes an empty font_file_ as "not chosen yet".
    if (known->second.empty()) Fail("no font \"" + name + "\" in the font folder " + standin::gdi::FontFolder());
    return known->second;
  }

  // "font FACE SIZE [COLOUR [ANGLE]]": the font of later text.
  void Font(const std::vector<std::string>& words) {
    const std::string& face = words[1];
    if (face.empty() || face.find('/') != std::string::npos) {
      Fail("a font is a face name or a font file of the font folder");
    }
    std::string file = FontFile(face);
    std::string size = words[2];
    // "24px" gives 24 with the pixel flag set, and "24" is read as points. A lone "px" is too
    // short for this test and then fails as a number.
    const bool pixels = size.size() > 2 && size.compare(size.size() - 2, 2, "px") == 0;
    if (pixels) size.resize(size.size() - 2);
    const double height = pixels ? Number(size, 0, kMaxFontPixels, "font size in pixels")
                                 : Number(size, 0, kMaxFontPoints, "font size");
    if (height == 0) Fail("a font size above 0 is needed");
    // Colour and angle start from black and 0 on each "font" line. Leaving them out resets them
    // and does not keep those of the line before.
    uint32_t color = 0;
    if (words.size() > 3) {
      std::optional<uint32_t> parsed = ParseColor(words[3]);
      if (!parsed.has_value()) Fail("\"" + words[3] + "\" is not a colour (#RRGGBB)");
      color = *parsed;
    }
    const double angle = words.size() > 4 ? Number(words[4], -360, 360, "angle") : 0;
    font_file_ = std::move(file);
    font_line_ = line_;
    font_size_ = height;
    font_pixels_ = pixels;
    text_color_ = color;
    escapement_ = angle;
  }

  // "text X Y TEXT", `rest` following the keyword.
  void Text(std::string_view rest) {
    // The two coordinates are cut off by hand because SplitWords would treat quotes in the text as
    // its own. From 10 20 "Hi" there, the text is "Hi" there with its quotes kept.
    std::string words[2];
    for (std::string& word : words) {
      const size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) Fail("text takes X Y TEXT");
      size_t end = rest.find_first_of(" \t", start);
      if (end == std::string_view::npos) end = rest.size();
      word = std::string(rest.substr(start, end - start));
      rest.remove_prefix(end);
    }
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) Fail("text takes X Y TEXT");
    rest.remove_prefix(start);
    // Blanks at the end are dropped and those inside the text are kept. The check above has found
    // a character that is not blank, so the search cannot come back empty.
    rest = rest.substr(0, rest.find_last_not_of(" \t") + 1);
    const DocumentPoint at{Number(words[0], -kMaxLength, kMaxLength, "coordinate"),
                           Number(words[1], -kMaxLength, kMaxLength, "coordinate")};
    std::u16string text;
    for (size_t i = 0; i < rest.size();) {
      const Utf8Step step = DecodeUtf8(rest, i);
      if (!step.valid) Fail("the text is not valid UTF-8 (at byte " + std::to_string(i + 1) + " of the text)");
      // Refuses the control ranges on both sides of ASCII, DEL included. A tab inside the text is
      // refused as well, although tabs before it are skipped as separators.
      if (step.code < 0x20 || (step.code >= 0x7F && step.code < 0xA0)) {
        char code[8];
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(step.code));
        Fail(std::string("the text holds the control character U+") + code);
      }
      AppendUtf16(step.code, &text);
      // The limit counts UTF-16 units, so a character above U+FFFF counts as two. Testing inside
      // the loop stops an overlong text early.
      if (text.size() > kMaxTextUnits) {
        Fail("a text of more than " + std::to_string(kMaxTextUnits) + " UTF-16 units");
      }
      i += step.length;
    }
    if (font_file_.empty()) font_file_ = FontFile(kDefaultFace);
    // Two texts share a font when file, size, unit and angle all agree. Colour is not part of the
    // key, so changing it costs nothing against the limit, while 12 points and 12 pixels count as
    // two fonts.
    fonts_used_.emplace(font_file_, font_size_, font_pixels_, escapement_);
    if (fonts_used_.size() > kMaxDocumentFonts) {
      Fail("text in more than " + std::to_string(kMaxDocumentFonts) + " fonts (face, size and angle)");
    }
    DocumentElement& element = Add(ElementKind::kText);
    element.points = {at};
    element.font = font_file_;
    element.font_line = font_line_;
    element.text_size = font_size_;
    element.size_in_pixels = font_pixels_;
    element.escapement = escapement_;
    element.text_color = text_color_;
    element.text = std::move(text);
  }

  // The image of a file, decoded once however often it is placed.
  size_t Image(const std::string& file) {
    if (file.empty()) Fail("an image needs a file name");
    // File names are relative to the document's folder, but an absolute name replaces the folder
    // when the paths are joined.
    const std::filesystem::path path = std::filesystem::path(folder_) / file;
    // The normal form lets "a/../b.png" and "b.png" share one entry. It works on the text alone,
    // so two links to the same file still count as two images.
    const std::string key = path.lexically_normal().string();
    auto known = images_.find(key);
    // A repeated image returns before the limits are looked at, so placing it again uses up
    // neither the image count nor the pixel allowance.
    if (known != images_.end()) return known->second;
    if (document_.images.size() >= kMaxDocumentImages) {
      Fail("more than " + std::to_string(kMaxDocumentImages) + " images in the document");
    }
    DocumentImage image;
    image.path = file;
    // The subtraction cannot wrap: DecodePng refuses an image with more pixels than are left, so
    // image_pixels_ never exceeds the document's limit.
    const std::string error = DecodePng(file, path, kMaxDocumentImagePixels - image_pixels_, &image);
    if (!error.empty()) Fail(error);
    image_pixels_ += uint64_t{image.width} * image.height;
    document_.images.push_back(std::move(image));
    // The index is taken after the push, so it is one less than the new count. Elements refer to
    // images by this index.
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
  // Until a "pen" or "fill" line says otherwise, shapes get a thin black outline and no fill.
  bool stroked_ = true;
  uint32_t pen_color_ = 0x000000;
  double pen_width_ = 0.5;
  bool filled_ = false;
  uint32_t fill_color_ = 0;
  // The font of later text; the default face is looked up at the first
  // text that needs it.
  std::string font_file_;
  // Stays 0 until a "font" line has been read, so text in the default face carries 0 here.
  int font_line_ = 0;
  double font_size_ = 12;
  bool font_pixels_ = false;
  uint32_t text_color_ = 0x000000;
  double escapement_ = 0;
  std::map<std::string, std::string> font_files_;
  std::set<std::tuple<std::string, double, bool, double>> fonts_used_;
};

}  // namespace

// The folder is used only to find images. The name opens each error message and is stored in the
// finished document.
Document ParseDocument(std::string_view text, const std::string& folder, const std::string& name) {
  return Parser(folder, name).Run(text);
}

std::string ReadInputFile(const std::string& path, const std::string& what) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  const uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
  // A missing file, a folder and a failed size query all give this one message.
  if (!regular || ec) throw HostError("cannot read the " + what + " " + path);
  if (size > kMaxDocumentBytes) {
    throw HostError(path + ": the " + what + " is larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  }
  std::ifstream file(path, std::ios::binary);
  // The string gets its full size first, and a read that falls short is an error. An empty file
  // passes here and is refused later, when Run finds no page.
  std::string text(static_cast<size_t>(size), '\0');
  if (!file || !file.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    throw HostError("cannot read the " + what + " " + path);
  }
  return text;
}

Document LoadDocument(const std::string& path) {
  const std::string text = ReadInputFile(path, "document");
  const std::filesystem::path where(path);
  // Images are looked up beside the document. For a path without a folder the parent is empty, so
  // they resolve against the working directory.
  return ParseDocument(text, where.parent_path().string(), where.filename().string());
}

}  // namespace tqdx::host

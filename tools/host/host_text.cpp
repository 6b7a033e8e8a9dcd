// Plain-text files laid out as host documents: one text element a line in
// the fixed-pitch font, lines wrapped at the right margin and pages broken
// at the bottom margin and at form feeds.
#include <algorithm>
#include <cmath>
#include <string>

#include "host.h"
#include "host_document.h"

namespace tqdx::host {
namespace {

constexpr size_t kTabStop = 8;

class PlainTextLayout {
 public:
  PlainTextLayout(const PlainTextPage& page, const std::string& name) : page_(page), name_(name) {
    const double columns = std::floor((page.width - page.left - page.right) / page.advance);
    const double rows = std::floor((page.height - page.top - page.bottom) / page.line_height);
    if (!(page.advance > 0 && page.line_height > 0 && columns >= 1 && rows >= 1)) {
      throw HostError(name + ": the printable area has no room for a line of text");
    }
    // Far beyond any page; keeps the counts small.
    columns_ = static_cast<size_t>(std::min(columns, 100000.0));
    rows_ = static_cast<size_t>(std::min(rows, 100000.0));
  }

  Document Run(std::string_view bytes) {
    document_.name = name_;
    size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    NewPage();
    bool page_pending = false;  // a form feed with nothing after it yet
    while (at < bytes.size()) {
      const Utf8Step step = DecodeUtf8(bytes, at);
      at += step.length;
      if (!step.valid) ++invalid_;
      if (page_pending) {
        NewPage();
        page_pending = false;
      }
      switch (step.code) {
        case U'\r':
          if (at < bytes.size() && bytes[at] == '\n') ++at;
          EndLine();
          break;
        case U'\n':
          EndLine();
          break;
        case U'\f':
          if (!line_.empty()) EndLine();
          page_pending = true;
          break;
        case U'\t':
          line_.append(kTabStop - line_.size() % kTabStop, u' ');
          break;
        default:
          if (step.code < 0x20 || (step.code >= 0x7F && step.code < 0xA0)) {
            ++controls_;
            line_.push_back(u'\uFFFD');
          } else {
            AppendUtf16(step.code, &line_);
          }
          break;
      }
      // A line without end is laid out as it grows.
      if (line_.size() >= 2 * columns_ + kTabStop) Wrap(false);
    }
    if (!line_.empty()) EndLine();
    if (invalid_ != 0) {
      document_.notes.push_back(name_ + ": " + std::to_string(invalid_) +
                                " invalid UTF-8 sequence(s) shown as U+FFFD");
    }
    if (controls_ != 0) {
      document_.notes.push_back(name_ + ": " + std::to_string(controls_) + " control character(s) shown as U+FFFD");
    }
    return std::move(document_);
  }

 private:
  void NewPage() {
    if (document_.pages.size() >= kMaxDocumentPages) {
      throw HostError(name_ + ": the text needs more than " + std::to_string(kMaxDocumentPages) + " pages");
    }
    document_.pages.emplace_back();
    row_ = 0;
  }

  void EndLine() {
    Wrap(true);
    line_.clear();
  }

  // Puts out the rows of the line that are full (all of it with `all`),
  // breaking at the last blank of a row where there is one.
  void Wrap(bool all) {
    size_t start = 0;
    while (line_.size() - start > columns_) {
      size_t cut = start + columns_;
      size_t next = cut;
      const size_t blank = line_.find_last_of(u' ', cut);
      // A break needs something other than blanks before it.
      if (blank != std::u16string::npos && blank > start && line_.find_first_not_of(u' ', start) < blank) {
        cut = blank;
        next = blank + 1;
      } else if (cut > start + 1 && line_[cut - 1] >= 0xD800 && line_[cut - 1] < 0xDC00) {
        next = --cut;  // a surrogate pair stays together
      }
      Row(std::u16string_view(line_).substr(start, cut - start));
      start = next;
      // The blanks at a break are not carried to the next row.
      while (start < line_.size() && line_[start] == u' ') ++start;
    }
    if (all) {
      Row(std::u16string_view(line_).substr(start));
      start = line_.size();
    }
    line_.erase(0, start);
  }

  void Row(std::u16string_view text) {
    if (row_ == rows_) NewPage();
    const size_t end = text.find_last_not_of(u' ');
    if (end != std::u16string_view::npos) {
      DocumentElement& element = document_.pages.back().elements.emplace_back();
      element.kind = ElementKind::kText;
      element.points = {{page_.left, page_.top + page_.ascent + static_cast<double>(row_) * page_.line_height}};
      element.font = page_.font;
      element.text_size = page_.size;
      element.text = std::u16string(text.substr(0, end + 1));
    }
    ++row_;
  }

  const PlainTextPage& page_;
  std::string name_;
  Document document_;
  size_t columns_ = 1;
  size_t rows_ = 1;
  size_t row_ = 0;
  std::u16string line_;
  size_t invalid_ = 0;
  size_t controls_ = 0;
};

}  // namespace

Document LayOutPlainText(std::string_view bytes, const PlainTextPage& page, const std::string& name) {
  if (bytes.size() > kMaxDocumentBytes) {
    throw HostError(name + ": the text is larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  }
  return PlainTextLayout(page, name).Run(bytes);
}

}  // namespace tqdx::host

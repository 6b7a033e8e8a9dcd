// Reading a dialog template (extended or classic layout) for its texts.
#include "code64/ui64/sheet/dialog_template_texts.h"

#include <algorithm>
#include <cstring>

#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "platform/base/text.h"
#include "platform/user/resources.h"
#include "platform/user/user.h"

namespace {

constexpr uint16_t kClassButton = 0x80;
// The row format of a named value, "%1: %2" in English.
constexpr UINT kNamedValueFormat = 16520;
constexpr int kFormatChars = 64;
constexpr uint16_t kClassStatic = 0x82;
// The low four bits of a button's style hold its kind as a number, not as separate flags, so a
// kind is masked out and compared whole.
constexpr uint32_t kButtonKindMask = 0xF;

// A bounded reader of the template's little-endian words and strings.
class TemplateReader {
 public:
  TemplateReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  bool Word(uint16_t* value) {
    if (size_ - at_ < 2) return false;
    *value = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  // A failed read leaves the value alone but may already have consumed the low word. Nothing
  // rewinds, so callers give up on the first false.
  bool Dword(uint32_t* value) {
    uint16_t low = 0, high = 0;
    if (!Word(&low) || !Word(&high)) return false;
    *value = low | (static_cast<uint32_t>(high) << 16);
    return true;
  }
  bool Skip(size_t count) {
    if (size_ - at_ < count) return false;
    at_ += count;
    return true;
  }
  // Pads from the template's start: at offset 18 it skips 2 bytes, at 20 the outer % 4 turns 4
  // into 0.
  bool AlignDword() { return Skip((4 - at_ % 4) % 4); }
  // A string up to its terminator.
  bool String(std::u16string* text) {
    text->clear();
    for (uint16_t c = 0;;) {
      if (!Word(&c)) return false;
      if (c == 0) return true;
      text->push_back(static_cast<char16_t>(c));
    }
  }
  // A string or an ordinal (0xFFFF and a word).
  bool StringOrOrdinal(std::u16string* text, uint16_t* ordinal) {
    uint16_t first = 0;
    if (!Word(&first)) return false;
    *ordinal = 0;
    text->clear();
    // After the 0xFFFF mark only the ordinal is set and the text stays empty; a leading 0 leaves
    // both empty. Any other word is already the first character, so it is kept before the rest is
    // read.
    if (first == 0xFFFF) return Word(ordinal);
    if (first == 0) return true;
    text->push_back(static_cast<char16_t>(first));
    std::u16string rest;
    if (!String(&rest)) return false;
    *text += rest;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  // Never exceeds size_: each step forward is checked against size_ - at_ first, so that unsigned
  // difference cannot wrap.
  size_t at_ = 0;
};

// Expects the reader just past the dialog header. On false the controls read so far stay in the
// list; ReadTemplateTexts clears them.
bool ReadControls(TemplateReader& reader, bool extended, uint16_t count, TemplateTexts* texts) {
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t style = 0, id = 0;
    uint16_t ordinal = 0, short_id = 0, extra = 0;
    int16_t box[4] = {};
    std::u16string class_name, text;
    // Aligning before each item, not after it, means the last one needs no padding behind it.
    if (!reader.AlignDword()) return false;
    // The layouts differ in order: the extended one has two dwords ahead of the style, the classic
    // one has the style first and one dword behind it.
    if (extended) {
      if (!reader.Skip(8) || !reader.Dword(&style)) return false;  // help id, extended style
    } else if (!reader.Dword(&style) || !reader.Skip(4)) {
      return false;
    }
    for (int16_t& side : box) {
      uint16_t word = 0;
      if (!reader.Word(&word)) return false;
      // Positions are signed: a word of 0xFFFE is -2.
      side = static_cast<int16_t>(word);
    }
    if (extended ? !reader.Dword(&id) : !reader.Word(&short_id)) return false;
    if (!extended) id = short_id;
    uint16_t text_ordinal = 0;
    if (!reader.StringOrOrdinal(&class_name, &ordinal) || !reader.StringOrOrdinal(&text, &text_ordinal) ||
        !reader.Word(&extra) || !reader.Skip(extra)) {
      return false;
    }
    // Tested only once the whole item is consumed, so a skipped control still leaves the reader at
    // the next one. Hidden statics and group boxes therefore never serve as labels.
    if ((style & WS_VISIBLE) == 0 || box[2] <= 0 || box[3] <= 0) continue;
    texts->controls.push_back(
        {static_cast<uint16_t>(id), ordinal, style, box[0], box[1], box[2], box[3], std::move(text)});
  }
  return true;
}

constexpr uint16_t kClassComboBox = 0x85;
// A combo box's template height includes its dropped list; its face is a
// line high.
constexpr int kComboFaceHeight = 14;
// A label right above a box ends at most this far above it.
constexpr int kLabelAboveGap = 6;

// A static whose title is an ordinal, such as an icon, has empty text and cannot name anything.
bool IsTextStatic(const TemplateControl& control) {
  return control.class_ordinal == kClassStatic && !control.text.empty();
}

bool IsGroupBox(const TemplateControl& control) {
  return control.class_ordinal == kClassButton && (control.style & kButtonKindMask) == BS_GROUPBOX &&
         !control.text.empty();
}

int Bottom(const TemplateControl& control) {
  // A combo box at y 20 with a height of 60 ends at 34, not 80, so a label level with its list
  // does not count as beside it.
  const int height = control.class_ordinal == kClassComboBox ? std::min<int>(control.cy, kComboFaceHeight) : control.cy;
  return control.y + height;
}

// The static that names a box: the nearest on its left on the same line
// or right above it; else the group box around it.
const TemplateControl* LabelOf(const TemplateTexts& texts, const TemplateControl& box) {
  const TemplateControl* label = nullptr;
  int best = 0;
  for (const TemplateControl& other : texts.controls) {
    if (!IsTextStatic(other)) continue;
    const int middle = other.y + other.cy / 2;
    // Stays -1 when the static is neither beside nor above the box.
    int distance = -1;
    if (other.x + other.cx <= box.x + 1 && middle >= box.y && middle <= Bottom(box)) {
      distance = box.x - (other.x + other.cx);
    } else if (Bottom(other) <= box.y + 1 && box.y - Bottom(other) <= kLabelAboveGap && other.x < box.x + box.cx &&
               other.x + other.cx > box.x) {
      distance = box.y - Bottom(other);
    }
    // Gaps to the left and above compete as one number, and a tie keeps the earlier control. For a
    // box at x 70, y 20, a static ending at x 57 scores 13 and one above ending at y 18 scores 2,
    // so the upper one wins.
    if (distance >= 0 && (label == nullptr || distance < best)) {
      label = &other;
      best = distance;
    }
  }
  if (label != nullptr) return label;
  for (const TemplateControl& other : texts.controls) {
    // The box must lie wholly inside, a combo box by its face only. A group box also encloses
    // itself, so it can end up named by its own caption.
    if (IsGroupBox(other) && other.x <= box.x && other.x + other.cx >= box.x + box.cx && other.y <= box.y &&
        other.y + other.cy >= Bottom(box)) {
      label = &other;  // the innermost: group boxes come before what they hold
    }
  }
  return label;
}

bool IsCheckBox(const TemplateControl& control) {
  if (control.class_ordinal != kClassButton) return false;
  // Radio buttons are not among these kinds, so ControlUserName names them by their label instead.
  const uint32_t kind = control.style & kButtonKindMask;
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}

// A label as a name: "&Paper size:" and "Unit..." become "Paper size" and
// "Unit"; "&&" stays one ampersand.
std::u16string PlainName(const std::u16string& text) {
  std::u16string name;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // The extra step passes the second ampersand, which would otherwise be taken as a new mark:
      // "R&&D" gives "R&D".
      if (i + 1 < text.size() && text[i + 1] == u'&') name.push_back(u'&'), ++i;
      continue;
    }
    name.push_back(text[i]);
  }
  auto drop_end = [&](std::u16string_view end) {
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
      name.resize(name.size() - end.size());
      return true;
    }
    return false;
  };
  while (!name.empty() && name.back() == u' ') name.pop_back();
  // Repeats until nothing matches, since cutting one ending can bare another: "Unit... :" loses
  // the colon, the space, then the dots. Each success shortens the name, so the loop ends.
  while (drop_end(u":") || drop_end(u"...") || drop_end(u" ")) {
  }
  return name;
}

}  // namespace

// The result is emptied first and again on a late failure, so false always comes with empty texts.
// Strings are copied out and do not point into the resource.
bool ReadTemplateTexts(DriverContext* context, uint16_t page_id, TemplateTexts* texts) {
  *texts = {};
  HMODULE module = GetResourceModule(context);
  if (module == nullptr) return false;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(page_id), RT_DIALOG);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return false;
  TemplateReader reader(static_cast<const uint8_t*>(bytes), SizeofResource(module, found));
  uint16_t version = 0, signature = 0, count = 0, ordinal = 0;
  uint32_t style = 0;
  if (!reader.Word(&version) || !reader.Word(&signature)) return false;
  // A classic template has no version or signature; these two words are then the halves of its
  // style.
  const bool extended = version == 1 && signature == 0xFFFF;
  std::u16string skipped;
  bool read = extended ? reader.Skip(8) && reader.Dword(&style) : reader.Skip(4);  // help id, extended style
  // For example, words 0x0040 and 0x80C8 give 0x80C80040, in which DS_SETFONT is set.
  if (!extended) style = version | (static_cast<uint32_t>(signature) << 16);
  read = read && reader.Word(&count) && reader.Skip(8) && reader.StringOrOrdinal(&skipped, &ordinal) &&
         reader.StringOrOrdinal(&skipped, &ordinal) && reader.String(&texts->caption);
  // The font block exists only with this style bit; skipping it wrongly would shift every control
  // after it.
  if (read && (style & DS_SETFONT) != 0) {
    read = reader.Skip(extended ? 6 : 2) && reader.String(&skipped);  // size, weight, italic, charset; face
  }
  if (!read || !ReadControls(reader, extended, count, texts)) {
    *texts = {};
    return false;
  }
  return true;
}

// The first control with the id decides, even when its name comes out empty.
std::u16string ControlUserName(const TemplateTexts& texts, uint16_t id) {
  for (const TemplateControl& control : texts.controls) {
    if (control.id != id) continue;
    if (IsCheckBox(control)) return PlainName(control.text);
    const TemplateControl* label = LabelOf(texts, control);
    return label != nullptr ? PlainName(label->text) : std::u16string();
  }
  return {};
}

std::u16string ControlCaptionName(const TemplateTexts& texts, uint16_t id) {
  for (const TemplateControl& control : texts.controls) {
    if (control.id == id) return PlainName(control.text);
  }
  return {};
}

std::u16string LabelUserName(const std::u16string& label) { return PlainName(label); }

std::u16string NamedValueText(DriverContext* context, const std::u16string& name, const std::u16string& value) {
  WCHAR format[kFormatChars] = {};
  LoadResourceString(context, kNamedValueFormat, format, kFormatChars, 0);
  const std::u16string_view pattern = standin::WideView(format);
  std::u16string row;
  // One pass over the format alone: inserted text is not scanned again, so a value containing "%1"
  // shows as written. Any other percent sign is copied, and an empty format gives an empty row.
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == u'%' && at + 1 < pattern.size() && (pattern[at + 1] == u'1' || pattern[at + 1] == u'2')) {
      row += pattern[at + 1] == u'1' ? name : value;
      ++at;
    } else {
      row.push_back(pattern[at]);
    }
  }
  return row;
}

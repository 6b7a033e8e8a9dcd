// Reading and writing dialog templates. Templates come from resource files
// and are outside input: every field is read through a cursor that refuses
// to step past the end, strings must end inside the template, and counts
// are bounded.

#include "platform/user/dialog_template.h"

#include <cstring>

#include "platform/user/user.h"

namespace standin::ui {
namespace {

// The largest number of controls a template may declare, 4095; ParseTemplate refuses a larger
// count before it reads any control.
constexpr WORD kMaxItems = 0x0FFF;
constexpr WORD kExtendedSignature = 0xFFFF;

// Reads little-endian fields in sequence and remembers the first failure. After that every Take is
// refused and the numeric readers return 0, so a caller can read a run of fields and check
// failed() once at the end.
class Cursor {
 public:
  explicit Cursor(std::span<const BYTE> bytes) : bytes_(bytes) {}

  bool failed() const { return !reason_.empty(); }
  const std::string& reason() const { return reason_; }
  size_t position() const { return position_; }

  // Only the first reason is kept, since later failures merely follow from it. The position is
  // where the refused read began, because Take does not advance when it fails.
  void Fail(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason) + " at byte " + std::to_string(position_);
  }

  bool Take(void* out, size_t size, const char* what) {
    if (failed()) return false;
    // Written as a subtraction so that a large size cannot overflow a sum. It cannot wrap either,
    // as position_ never passes the end: with 10 bytes and position 8, a read of 4 is refused
    // because 4 > 2.
    if (size > bytes_.size() - position_) {
      Fail(std::string("the template ends inside ") + what);
      return false;
    }
    std::memcpy(out, bytes_.data() + position_, size);
    position_ += size;
    return true;
  }

  WORD Word(const char* what) {
    // The zeros are what the caller gets when Take refuses. On success the low byte comes first,
    // so the bytes 34 12 give 0x1234.
    BYTE raw[2] = {0, 0};
    Take(raw, 2, what);
    return static_cast<WORD>(raw[0] | (raw[1] << 8));
  }
  DWORD Dword(const char* what) {
    BYTE raw[4] = {0, 0, 0, 0};
    Take(raw, 4, what);
    return static_cast<DWORD>(raw[0]) | (static_cast<DWORD>(raw[1]) << 8) | (static_cast<DWORD>(raw[2]) << 16) |
           (static_cast<DWORD>(raw[3]) << 24);
  }
  // The cast keeps the bit pattern, so 0xFFFF becomes -1 and negative coordinates survive.
  short Short(const char* what) { return static_cast<short>(Word(what)); }
  BYTE Byte(const char* what) {
    BYTE value = 0;
    Take(&value, 1, what);
    return value;
  }

  // A zero-terminated UTF-16 string; `first` is its first unit, read already.
  void StringFrom(WORD first, std::u16string* out, const char* what) {
    out->clear();
    WORD unit = first;
    // A failed Word returns 0, so a string cut off by the end of the template stops the loop as
    // well. The units read so far stay in `out`, and failed() tells the two endings apart.
    while (!failed() && unit != 0) {
      out->push_back(static_cast<char16_t>(unit));
      if (out->size() > bytes_.size()) {
        Fail(std::string("a runaway ") + what);
        return;
      }
      unit = Word(what);
    }
  }
  void String(std::u16string* out, const char* what) { StringFrom(Word(what), out, what); }

  // The first word decides the form: 0 means absent, 0xFFFF means that an ordinal follows, and
  // anything else is already the first character of a string, which is why it is handed to
  // StringFrom. The type is written with its full name because inside the class the short one
  // means this method.
  void NameOrOrdinal(standin::ui::NameOrOrdinal* out, const char* what) {
    *out = standin::ui::NameOrOrdinal{};
    const WORD first = Word(what);
    if (failed() || first == 0) return;
    out->present = true;
    if (first == 0xFFFF) {
      out->is_ordinal = true;
      out->ordinal = Word(what);
      return;
    }
    StringFrom(first, &out->name, what);
  }

  void Align(size_t alignment) {
    // Rounds up from the start of the template, not from a memory address: with an alignment of 4,
    // position 18 moves to 20 and 20 stays. Landing exactly on the end is allowed; the next read
    // then fails.
    const size_t aligned = (position_ + alignment - 1) / alignment * alignment;
    if (aligned > bytes_.size()) {
      Fail("the template ends before an aligned item");
      return;
    }
    position_ = aligned;
  }

  void Bytes(std::vector<BYTE>* out, size_t size, const char* what) {
    // The buffer gets its full size before the read, so a refused Take leaves it filled with
    // zeros. Callers pass sizes taken from a 16-bit word, which bounds the allocation to 65535
    // bytes.
    out->assign(size, 0);
    if (size != 0) Take(out->data(), size, what);
  }

 private:
  std::span<const BYTE> bytes_;
  // Never greater than bytes_.size(); Take relies on this, and Align checks the end before moving.
  size_t position_ = 0;
  // Empty as long as nothing has failed; failed() is derived from it, so a reason must never be an
  // empty text.
  std::string reason_;
};

// The style words of a header or a control: the extended form puts a help
// id and the extended style first, the classic form the style.
void ReadStyles(Cursor& in, bool extended, DWORD* help_id, DWORD* ex_style, DWORD* style, const char* what) {
  if (extended) {
    *help_id = in.Dword(what);
    *ex_style = in.Dword(what);
    *style = in.Dword(what);
  } else {
    *style = in.Dword(what);
    *ex_style = in.Dword(what);
  }
}

void ReadBox(Cursor& in, short* x, short* y, short* cx, short* cy, const char* what) {
  *x = in.Short(what);
  *y = in.Short(what);
  *cx = in.Short(what);
  *cy = in.Short(what);
}

// Both forms of template: the extended one (signature 0xFFFF, version 1)
// and the classic one differ in the order and width of some fields, in the
// font record and in how a control's creation data is counted.
bool ParseTemplate(Cursor& in, bool extended, DialogTemplate* dialog) {
  dialog->extended = extended;
  if (extended) {
    // The version comes before the signature, in bytes 0 and 1, with 0xFFFF in bytes 2 and 3.
    const WORD version = in.Word("the header");
    const WORD signature = in.Word("the header");
    if (signature != kExtendedSignature || version != 1) {
      in.Fail("an extended template of version " + std::to_string(version));
      return false;
    }
  }
  ReadStyles(in, extended, &dialog->help_id, &dialog->ex_style, &dialog->style, "the header");
  const WORD count = in.Word("the header");
  ReadBox(in, &dialog->x, &dialog->y, &dialog->cx, &dialog->cy, "the header");
  // The count is checked only here, after the box, but still ahead of the loop that uses it. If
  // the word itself could not be read, count is 0 and the earlier reason stands.
  if (!in.failed() && count > kMaxItems) in.Fail("a count of " + std::to_string(count) + " controls");
  in.NameOrOrdinal(&dialog->menu, "the menu name");
  in.NameOrOrdinal(&dialog->window_class, "the class name");
  in.String(&dialog->title, "the title");
  // This style bit alone says whether a font record is present. Taking the wrong branch would
  // shift every field after it.
  if (dialog->style & DS_SETFONT) {
    dialog->has_font = true;
    dialog->point_size = in.Word("the font");
    if (extended) {
      dialog->weight = in.Word("the font");
      dialog->italic = in.Byte("the font");
      dialog->charset = in.Byte("the font");
    } else {
      // The classic font record has no weight, so the regular weight is filled in.
      dialog->weight = 400;
    }
    in.String(&dialog->typeface, "the typeface");
  }
  for (WORD index = 0; index < count && !in.failed(); ++index) {
    // Controls start on a multiple of 4 bytes, and the strings and creation data before them can
    // end anywhere.
    in.Align(4);
    DialogItemTemplate item;
    ReadStyles(in, extended, &item.help_id, &item.ex_style, &item.style, "a control");
    ReadBox(in, &item.x, &item.y, &item.cx, &item.cy, "a control");
    item.id = extended ? in.Dword("a control") : in.Word("a control");
    in.NameOrOrdinal(&item.window_class, "a control's class");
    in.NameOrOrdinal(&item.title, "a control's title");
    const WORD size = in.Word("a control's creation data");
    if (extended) {
      in.Bytes(&item.creation_data, size, "a control's creation data");
    } else {
      // The classic size word counts itself.
      if (!in.failed() && size == 1) in.Fail("creation data of one byte");
      // A size word of 6 means 4 bytes of data; 0 and 2 both mean none, and the test keeps the
      // subtraction from going below zero.
      in.Bytes(&item.creation_data, size >= 2 ? size - 2u : 0u, "a control's creation data");
    }
    // A control's class is required, while its title may be absent.
    if (!in.failed() && !item.window_class.present) in.Fail("a control without a class");
    // A control that failed halfway is added as well, which does no harm because
    // ParseDialogTemplate drops the whole result on failure.
    dialog->items.push_back(std::move(item));
  }
  return !in.failed();
}

// Writing.
void PutWord(std::vector<BYTE>* out, WORD value) {
  out->push_back(static_cast<BYTE>(value & 0xFF));
  out->push_back(static_cast<BYTE>(value >> 8));
}
void PutDword(std::vector<BYTE>* out, DWORD value) {
  PutWord(out, static_cast<WORD>(value & 0xFFFF));
  PutWord(out, static_cast<WORD>(value >> 16));
}
void PutString(std::vector<BYTE>* out, std::u16string_view text) {
  for (char16_t c : text) PutWord(out, c);
  PutWord(out, 0);
}
// Writes the three forms that Cursor::NameOrOrdinal tells apart. A name that is present but empty
// comes out as a single 0 and so reads back as absent.
void PutName(std::vector<BYTE>* out, const NameOrOrdinal& name) {
  if (!name.present) {
    PutWord(out, 0);
  } else if (name.is_ordinal) {
    PutWord(out, 0xFFFF);
    PutWord(out, name.ordinal);
  } else {
    PutString(out, name.name);
  }
}
// Pads with zeros up to a multiple of `alignment` counted from the start of `out`, so the template
// must be written into a buffer of its own.
void AlignTo(std::vector<BYTE>* out, size_t alignment) {
  while (out->size() % alignment != 0) out->push_back(0);
}
void PutStyles(std::vector<BYTE>* out, bool extended, DWORD help_id, DWORD ex_style, DWORD style) {
  if (extended) {
    PutDword(out, help_id);
    PutDword(out, ex_style);
    PutDword(out, style);
  } else {
    PutDword(out, style);
    PutDword(out, ex_style);
  }
}
void PutBox(std::vector<BYTE>* out, short x, short y, short cx, short cy) {
  PutWord(out, static_cast<WORD>(x));
  PutWord(out, static_cast<WORD>(y));
  PutWord(out, static_cast<WORD>(cx));
  PutWord(out, static_cast<WORD>(cy));
}

// The bytes of `dialog` in either form; the reverse of ParseTemplate.
std::vector<BYTE> WriteTemplate(const DialogTemplate& dialog, bool extended) {
  std::vector<BYTE> out;
  if (extended) {
    PutWord(&out, 1);
    PutWord(&out, kExtendedSignature);
  }
  PutStyles(&out, extended, dialog.help_id, dialog.ex_style, dialog.style);
  PutWord(&out, static_cast<WORD>(dialog.items.size()));
  PutBox(&out, dialog.x, dialog.y, dialog.cx, dialog.cy);
  PutName(&out, dialog.menu);
  PutName(&out, dialog.window_class);
  PutString(&out, dialog.title);
  // Follows the style bit and not has_font, because the bit is what a reader goes by.
  if (dialog.style & DS_SETFONT) {
    PutWord(&out, dialog.point_size);
    if (extended) {
      PutWord(&out, dialog.weight);
      out.push_back(dialog.italic);
      out.push_back(dialog.charset);
    }
    PutString(&out, dialog.typeface);
  }
  for (const DialogItemTemplate& item : dialog.items) {
    AlignTo(&out, 4);
    PutStyles(&out, extended, item.help_id, item.ex_style, item.style);
    PutBox(&out, item.x, item.y, item.cx, item.cy);
    if (extended) {
      PutDword(&out, item.id);
    } else {
      // The classic form has room for 16 bits of id, so 0xFFFFFFFF is written as 0xFFFF.
      PutWord(&out, static_cast<WORD>(item.id));
    }
    PutName(&out, item.window_class);
    PutName(&out, item.title);
    if (extended) {
      PutWord(&out, static_cast<WORD>(item.creation_data.size()));
    } else {
      // The classic size word counts itself; no data is a size of 0.
      PutWord(&out, item.creation_data.empty() ? 0 : static_cast<WORD>(item.creation_data.size() + 2));
    }
    out.insert(out.end(), item.creation_data.begin(), item.creation_data.end());
  }
  return out;
}

}  // namespace

// Parses into a local and moves it out only on success, so on failure `*dialog` keeps its old
// contents. Both `dialog` and `reason` may be null, which allows a call that merely checks a
// template.
bool ParseDialogTemplate(std::span<const BYTE> bytes, DialogTemplate* dialog, std::string* reason) {
  DialogTemplate parsed;
  Cursor in(bytes);
  // Bytes 2 and 3 are the signature of the extended form, while in the classic form they are the
  // high word of the style. Fewer than 4 bytes are treated as classic and then fail in the header.
  const bool extended = bytes.size() >= 4 && bytes[2] == 0xFF && bytes[3] == 0xFF;
  if (!ParseTemplate(in, extended, &parsed)) {
    if (reason != nullptr) *reason = in.reason().empty() ? "a malformed template" : in.reason();
    return false;
  }
  if (dialog != nullptr) *dialog = std::move(parsed);
  return true;
}

// Maps the ordinals a control's class may use in place of a name. Any other ordinal gives an empty
// view, which the caller has to handle.
std::u16string_view PredefinedClassName(WORD ordinal) {
  switch (ordinal) {
    case 0x0080: return WC_BUTTON;
    case 0x0081: return WC_EDIT;
    case 0x0082: return WC_STATIC;
    case 0x0083: return WC_LISTBOX;
    case 0x0084: return WC_SCROLLBAR;
    case 0x0085: return WC_COMBOBOX;
    default: return {};
  }
}

DialogTemplateBuilder::DialogTemplateBuilder(DWORD style, short x, short y, short cx, short cy,
                                             std::u16string_view title) {
  dialog_.style = style;
  dialog_.x = x;
  dialog_.y = y;
  dialog_.cx = cx;
  dialog_.cy = cy;
  dialog_.title = std::u16string(title);
}

DialogTemplateBuilder& DialogTemplateBuilder::Font(WORD point_size, std::u16string_view typeface, WORD weight,
                                                   bool italic) {
  // WriteTemplate emits the font record only when this bit is set, so the other font fields would
  // be lost without it. Weight and italic reach the extended form only.
  dialog_.style |= DS_SETFONT;
  dialog_.has_font = true;
  dialog_.point_size = point_size;
  dialog_.typeface = std::u16string(typeface);
  dialog_.weight = weight;
  dialog_.italic = italic ? 1 : 0;
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::ClassName(std::u16string_view class_name) {
  dialog_.window_class = NameOrOrdinal{true, false, 0, std::u16string(class_name)};
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::ExStyle(DWORD ex_style) {
  dialog_.ex_style = ex_style;
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::HelpId(DWORD help_id) {
  dialog_.help_id = help_id;
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::Control(std::u16string_view class_name, std::u16string_view text,
                                                      DWORD id, DWORD style, short x, short y, short cx, short cy,
                                                      DWORD ex_style) {
  DialogItemTemplate item;
  item.window_class = NameOrOrdinal{true, false, 0, std::u16string(class_name)};
  // An empty text makes the title absent, which is written as a single 0 word.
  item.title = NameOrOrdinal{!text.empty(), false, 0, std::u16string(text)};
  item.id = id;
  item.style = style;
  item.ex_style = ex_style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  dialog_.items.push_back(std::move(item));
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::Control(WORD class_ordinal, std::u16string_view text, DWORD id,
                                                      DWORD style, short x, short y, short cx, short cy,
                                                      DWORD ex_style) {
  // Reuses the overload that takes a name to fill in the item, then replaces the placeholder class
  // on the item just added.
  Control(u"", text, id, style, x, y, cx, cy, ex_style);
  dialog_.items.back().window_class = NameOrOrdinal{true, true, class_ordinal, {}};
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::CreationData(std::span<const BYTE> data) {
  // Applies to the control added last and replaces data given earlier; before the first Control
  // the call has no effect.
  if (!dialog_.items.empty()) dialog_.items.back().creation_data.assign(data.begin(), data.end());
  return *this;
}

std::vector<BYTE> DialogTemplateBuilder::Extended() const { return WriteTemplate(dialog_, true); }

// Drops what the classic form cannot hold: help ids, the font's weight, italic and charset, and
// the upper half of each control id. The builder itself is unchanged, so both forms can be taken
// from it.
std::vector<BYTE> DialogTemplateBuilder::Classic() const { return WriteTemplate(dialog_, false); }

}  // namespace standin::ui

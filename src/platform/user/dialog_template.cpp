// Reading and writing dialog templates. Templates come from resource files
// and are outside input: every field is read through a cursor that refuses
// to step past the end, strings must end inside the template, and counts
// are bounded.

#include "platform/user/dialog_template.h"

#include <cstring>

#include "platform/user/user.h"

namespace standin::ui {
namespace {

constexpr WORD kMaxItems = 0x0FFF;
constexpr WORD kExtendedSignature = 0xFFFF;

class Cursor {
 public:
  explicit Cursor(std::span<const BYTE> bytes) : bytes_(bytes) {}

  bool failed() const { return !reason_.empty(); }
  const std::string& reason() const { return reason_; }
  size_t position() const { return position_; }

  void Fail(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason) + " at byte " + std::to_string(position_);
  }

  bool Take(void* out, size_t size, const char* what) {
    if (failed()) return false;
    if (size > bytes_.size() - position_) {
      Fail(std::string("the template ends inside ") + what);
      return false;
    }
    std::memcpy(out, bytes_.data() + position_, size);
    position_ += size;
    return true;
  }

  WORD Word(const char* what) {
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
    const size_t aligned = (position_ + alignment - 1) / alignment * alignment;
    if (aligned > bytes_.size()) {
      Fail("the template ends before an aligned item");
      return;
    }
    position_ = aligned;
  }

  void Bytes(std::vector<BYTE>* out, size_t size, const char* what) {
    out->assign(size, 0);
    if (size != 0) Take(out->data(), size, what);
  }

 private:
  std::span<const BYTE> bytes_;
  size_t position_ = 0;
  std::string reason_;
};

bool ParseExtended(Cursor& in, DialogTemplate* dialog) {
  dialog->extended = true;
  const WORD version = in.Word("the header");
  const WORD signature = in.Word("the header");
  if (signature != kExtendedSignature || version != 1) {
    in.Fail("an extended template of version " + std::to_string(version));
    return false;
  }
  dialog->help_id = in.Dword("the header");
  dialog->ex_style = in.Dword("the header");
  dialog->style = in.Dword("the header");
  const WORD count = in.Word("the header");
  dialog->x = in.Short("the header");
  dialog->y = in.Short("the header");
  dialog->cx = in.Short("the header");
  dialog->cy = in.Short("the header");
  if (!in.failed() && count > kMaxItems) in.Fail("a count of " + std::to_string(count) + " controls");
  in.NameOrOrdinal(&dialog->menu, "the menu name");
  in.NameOrOrdinal(&dialog->window_class, "the class name");
  in.String(&dialog->title, "the title");
  if (dialog->style & DS_SETFONT) {
    dialog->has_font = true;
    dialog->point_size = in.Word("the font");
    dialog->weight = in.Word("the font");
    dialog->italic = in.Byte("the font");
    dialog->charset = in.Byte("the font");
    in.String(&dialog->typeface, "the typeface");
  }
  for (WORD index = 0; index < count && !in.failed(); ++index) {
    in.Align(4);
    DialogItemTemplate item;
    item.help_id = in.Dword("a control");
    item.ex_style = in.Dword("a control");
    item.style = in.Dword("a control");
    item.x = in.Short("a control");
    item.y = in.Short("a control");
    item.cx = in.Short("a control");
    item.cy = in.Short("a control");
    item.id = in.Dword("a control");
    in.NameOrOrdinal(&item.window_class, "a control's class");
    in.NameOrOrdinal(&item.title, "a control's title");
    const WORD extra = in.Word("a control's creation data");
    in.Bytes(&item.creation_data, extra, "a control's creation data");
    if (!in.failed() && !item.window_class.present) in.Fail("a control without a class");
    dialog->items.push_back(std::move(item));
  }
  return !in.failed();
}

bool ParseClassic(Cursor& in, DialogTemplate* dialog) {
  dialog->extended = false;
  dialog->style = in.Dword("the header");
  dialog->ex_style = in.Dword("the header");
  const WORD count = in.Word("the header");
  dialog->x = in.Short("the header");
  dialog->y = in.Short("the header");
  dialog->cx = in.Short("the header");
  dialog->cy = in.Short("the header");
  if (!in.failed() && count > kMaxItems) in.Fail("a count of " + std::to_string(count) + " controls");
  in.NameOrOrdinal(&dialog->menu, "the menu name");
  in.NameOrOrdinal(&dialog->window_class, "the class name");
  in.String(&dialog->title, "the title");
  if (dialog->style & DS_SETFONT) {
    dialog->has_font = true;
    dialog->point_size = in.Word("the font");
    dialog->weight = 400;
    in.String(&dialog->typeface, "the typeface");
  }
  for (WORD index = 0; index < count && !in.failed(); ++index) {
    in.Align(4);
    DialogItemTemplate item;
    item.style = in.Dword("a control");
    item.ex_style = in.Dword("a control");
    item.x = in.Short("a control");
    item.y = in.Short("a control");
    item.cx = in.Short("a control");
    item.cy = in.Short("a control");
    item.id = in.Word("a control");
    in.NameOrOrdinal(&item.window_class, "a control's class");
    in.NameOrOrdinal(&item.title, "a control's title");
    // The classic size word counts itself.
    const WORD size = in.Word("a control's creation data");
    if (!in.failed() && size == 1) in.Fail("creation data of one byte");
    in.Bytes(&item.creation_data, size >= 2 ? size - 2u : 0u, "a control's creation data");
    if (!in.failed() && !item.window_class.present) in.Fail("a control without a class");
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
void AlignTo(std::vector<BYTE>* out, size_t alignment) {
  while (out->size() % alignment != 0) out->push_back(0);
}

}  // namespace

bool ParseDialogTemplate(std::span<const BYTE> bytes, DialogTemplate* dialog, std::string* reason) {
  DialogTemplate parsed;
  Cursor in(bytes);
  bool ok;
  if (bytes.size() >= 4 && bytes[2] == 0xFF && bytes[3] == 0xFF) {
    ok = ParseExtended(in, &parsed);
  } else {
    ok = ParseClassic(in, &parsed);
  }
  if (!ok) {
    if (reason != nullptr) *reason = in.reason().empty() ? "a malformed template" : in.reason();
    return false;
  }
  if (dialog != nullptr) *dialog = std::move(parsed);
  return true;
}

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
  Control(u"", text, id, style, x, y, cx, cy, ex_style);
  dialog_.items.back().window_class = NameOrOrdinal{true, true, class_ordinal, {}};
  return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::CreationData(std::span<const BYTE> data) {
  if (!dialog_.items.empty()) dialog_.items.back().creation_data.assign(data.begin(), data.end());
  return *this;
}

std::vector<BYTE> DialogTemplateBuilder::Extended() const {
  std::vector<BYTE> out;
  PutWord(&out, 1);
  PutWord(&out, kExtendedSignature);
  PutDword(&out, dialog_.help_id);
  PutDword(&out, dialog_.ex_style);
  PutDword(&out, dialog_.style);
  PutWord(&out, static_cast<WORD>(dialog_.items.size()));
  PutWord(&out, static_cast<WORD>(dialog_.x));
  PutWord(&out, static_cast<WORD>(dialog_.y));
  PutWord(&out, static_cast<WORD>(dialog_.cx));
  PutWord(&out, static_cast<WORD>(dialog_.cy));
  PutName(&out, dialog_.menu);
  PutName(&out, dialog_.window_class);
  PutString(&out, dialog_.title);
  if (dialog_.style & DS_SETFONT) {
    PutWord(&out, dialog_.point_size);
    PutWord(&out, dialog_.weight);
    out.push_back(dialog_.italic);
    out.push_back(dialog_.charset);
    PutString(&out, dialog_.typeface);
  }
  for (const DialogItemTemplate& item : dialog_.items) {
    AlignTo(&out, 4);
    PutDword(&out, item.help_id);
    PutDword(&out, item.ex_style);
    PutDword(&out, item.style);
    PutWord(&out, static_cast<WORD>(item.x));
    PutWord(&out, static_cast<WORD>(item.y));
    PutWord(&out, static_cast<WORD>(item.cx));
    PutWord(&out, static_cast<WORD>(item.cy));
    PutDword(&out, item.id);
    PutName(&out, item.window_class);
    PutName(&out, item.title);
    PutWord(&out, static_cast<WORD>(item.creation_data.size()));
    out.insert(out.end(), item.creation_data.begin(), item.creation_data.end());
  }
  return out;
}

std::vector<BYTE> DialogTemplateBuilder::Classic() const {
  std::vector<BYTE> out;
  PutDword(&out, dialog_.style);
  PutDword(&out, dialog_.ex_style);
  PutWord(&out, static_cast<WORD>(dialog_.items.size()));
  PutWord(&out, static_cast<WORD>(dialog_.x));
  PutWord(&out, static_cast<WORD>(dialog_.y));
  PutWord(&out, static_cast<WORD>(dialog_.cx));
  PutWord(&out, static_cast<WORD>(dialog_.cy));
  PutName(&out, dialog_.menu);
  PutName(&out, dialog_.window_class);
  PutString(&out, dialog_.title);
  if (dialog_.style & DS_SETFONT) {
    PutWord(&out, dialog_.point_size);
    PutString(&out, dialog_.typeface);
  }
  for (const DialogItemTemplate& item : dialog_.items) {
    AlignTo(&out, 4);
    PutDword(&out, item.style);
    PutDword(&out, item.ex_style);
    PutWord(&out, static_cast<WORD>(item.x));
    PutWord(&out, static_cast<WORD>(item.y));
    PutWord(&out, static_cast<WORD>(item.cx));
    PutWord(&out, static_cast<WORD>(item.cy));
    PutWord(&out, static_cast<WORD>(item.id));
    PutName(&out, item.window_class);
    PutName(&out, item.title);
    if (item.creation_data.empty()) {
      PutWord(&out, 0);
    } else {
      PutWord(&out, static_cast<WORD>(item.creation_data.size() + 2));
      out.insert(out.end(), item.creation_data.begin(), item.creation_data.end());
    }
  }
  return out;
}

}  // namespace standin::ui

// The sheet command's script: read whole and checked line by line, then
// queued as scripted input of the window system.
#include "sheet_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "host_document.h"
#include "sheet_snapshot.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/commctrl.h"
#include "platform/user/property_sheets.h"
#include "platform/user/user.h"

namespace tqdx::host {
namespace {

struct Word {
  std::string text;  // UTF-8, escapes resolved
  bool quoted = false;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A word as a refusal shows it, in quotes: valid UTF-8 as it is, other
// bytes as \xNN, and at most 40 characters.
std::string Shown(std::string_view word) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  size_t at = 0;
  for (int shown = 0; at < word.size() && shown < 40; ++shown) {
    const Utf8Step step = DecodeUtf8(word, at);
    const auto byte = static_cast<unsigned char>(word[at]);
    if (!step.valid || byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
      ++at;
      continue;
    }
    out.append(word.substr(at, step.length));
    at += step.length;
  }
  if (at < word.size()) out += "...";
  return out + "\"";
}

// Splits a line into words: blanks separate them, double quotes hold a
// text with escapes, "#" outside quotes ends the line. Control characters
// other than Tab are refused wherever they stand.
bool SplitLine(std::string_view line, std::vector<Word>* words, std::string* reason) {
  size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t') {
      ++at;
      continue;
    }
    if (c == '#') return true;
    Word word;
    if (c == '"') {
      word.quoted = true;
      ++at;
      bool closed = false;
      while (at < line.size()) {
        const char d = line[at++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          if (at >= line.size()) break;
          const char e = line[at++];
          switch (e) {
            case '"': word.text.push_back('"'); break;
            case '\\': word.text.push_back('\\'); break;
            case 'n': word.text.push_back('\n'); break;
            case 'r': word.text.push_back('\r'); break;
            case 't': word.text.push_back('\t'); break;
            case 'b': word.text.push_back('\b'); break;
            case 'x': {
              // Two hex digits: the form the "texts" step prints control
              // characters in, so a printed text reads back as it was.
              int value = 0;
              for (int digit = 0; digit < 2; ++digit) {
                const char h = at < line.size() ? Lower(line[at]) : '\0';
                const int nibble = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                if (nibble < 0) {
                  *reason = "\\x needs two hex digits";
                  return false;
                }
                value = value * 16 + nibble;
                ++at;
              }
              word.text.push_back(static_cast<char>(value));
              break;
            }
            default:
              *reason = std::string("unknown escape \\") +
                        (static_cast<unsigned char>(e) >= 0x20 && static_cast<unsigned char>(e) < 0x7F
                             ? std::string(1, e)
                             : std::string("(byte ") + std::to_string(static_cast<unsigned char>(e)) + ")");
              return false;
          }
          continue;
        }
        if (static_cast<unsigned char>(d) < 0x20 && d != '\t') {
          *reason = "a control character (byte " + std::to_string(static_cast<unsigned char>(d)) + ") in a text";
          return false;
        }
        word.text.push_back(d);
      }
      if (!closed) {
        *reason = "a quoted text has no closing quote";
        return false;
      }
      if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '#') {
        *reason = "a closing quote must be followed by a blank";
        return false;
      }
    } else {
      while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
        const char d = line[at];
        if (d == '"') {
          *reason = "a quote inside a word (quote the whole text)";
          return false;
        }
        if (static_cast<unsigned char>(d) < 0x20) {
          *reason = "a control character (byte " + std::to_string(static_cast<unsigned char>(d)) + ")";
          return false;
        }
        word.text.push_back(d);
        ++at;
      }
    }
    words->push_back(std::move(word));
  }
  return true;
}

// The UTF-16 form of a word; false for bytes that are not UTF-8.
bool ToUtf16(std::string_view text, std::u16string* out, std::string* reason) {
  out->clear();
  size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = DecodeUtf8(text, at);
    if (!step.valid) {
      *reason = "the text is not UTF-8 (byte " + std::to_string(at + 1) + " of the text)";
      return false;
    }
    AppendUtf16(step.code, out);
    at += step.length;
  }
  return true;
}

// A whole number within [low, high], decimal or 0x hexadecimal.
std::optional<long> Number(std::string_view word, long low, long high) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  if (word.empty()) return std::nullopt;
  long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) return std::nullopt;
  return value;
}

struct NamedKey {
  const char* name;
  unsigned key;
};

constexpr NamedKey kKeys[] = {
    {"enter", VK_RETURN},   {"return", VK_RETURN}, {"tab", VK_TAB},       {"escape", VK_ESCAPE},
    {"esc", VK_ESCAPE},     {"space", VK_SPACE},   {"backspace", VK_BACK}, {"delete", VK_DELETE},
    {"del", VK_DELETE},     {"insert", VK_INSERT}, {"home", VK_HOME},     {"end", VK_END},
    {"pageup", VK_PRIOR},   {"pagedown", VK_NEXT}, {"up", VK_UP},         {"down", VK_DOWN},
    {"left", VK_LEFT},      {"right", VK_RIGHT},   {"apps", VK_APPS},
};

struct NamedButton {
  const char* name;
  int id;
};

constexpr NamedButton kButtons[] = {
    {"OK", IDOK},         {"Cancel", IDCANCEL}, {"Yes", IDYES},           {"No", IDNO},
    {"Abort", IDABORT},   {"Retry", IDRETRY},   {"Ignore", IDIGNORE},     {"TryAgain", IDTRYAGAIN},
    {"Continue", IDCONTINUE},
};

// The modifier key a word names (Ctrl, Control, Shift, Alt), 0 for none.
unsigned ModifierBit(std::string_view word) {
  if (SameWord(word, "ctrl") || SameWord(word, "control")) return standin::ui::kCtrl;
  if (SameWord(word, "shift")) return standin::ui::kShift;
  if (SameWord(word, "alt")) return standin::ui::kAlt;
  return 0;
}

// Adds the modifier the word names to `modifiers`; false for a word that
// names none or one already given.
bool AddModifier(std::string_view word, unsigned* modifiers) {
  const unsigned bit = ModifierBit(word);
  if (bit == 0 || (*modifiers & bit) != 0) return false;
  *modifiers |= bit;
  return true;
}

// Modifier keys held with a click: "Ctrl+Shift" and the like.
bool ParseModifiers(std::string_view word, unsigned* modifiers) {
  *modifiers = 0;
  for (;;) {
    const size_t plus = word.find('+');
    if (!AddModifier(word.substr(0, plus), modifiers)) return false;
    if (plus == std::string_view::npos) return true;
    word.remove_prefix(plus + 1);
  }
}

// A key name with its modifiers ("Ctrl+Shift+Tab"); false when it names no
// key.
bool ParseKey(std::string_view word, SheetStep* step) {
  unsigned modifiers = 0;
  for (;;) {
    const size_t plus = word.find('+');
    if (plus == std::string_view::npos || plus + 1 >= word.size()) break;
    if (!AddModifier(word.substr(0, plus), &modifiers)) return false;
    word.remove_prefix(plus + 1);
  }
  unsigned key = 0;
  if (word.size() == 1 && ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z'))) {
    key = static_cast<unsigned>(Lower(word[0]) - 'a' + 'A');
  } else if (word.size() == 1 && word[0] >= '0' && word[0] <= '9') {
    key = static_cast<unsigned>(word[0]);
  } else if (word.size() >= 2 && (word[0] == 'F' || word[0] == 'f')) {
    const auto number = Number(word.substr(1), 1, 12);
    if (!number || word[1] == '0') return false;
    key = VK_F1 + static_cast<unsigned>(*number - 1);
  } else {
    for (const NamedKey& named : kKeys) {
      if (SameWord(word, named.name)) key = named.key;
    }
  }
  if (key == 0) return false;
  step->virtual_key = key;
  step->modifiers = modifiers;
  return true;
}

// Reads one line's words into a step; false with the reason when it is
// not one.
bool ParseStep(const std::vector<Word>& words, SheetStep* step, std::string* reason) {
  const Word& verb = words[0];
  const size_t arguments = words.size() - 1;
  auto expect = [&](size_t count, const char* usage) {
    if (arguments == count) return true;
    *reason = Shown(verb.text) + " takes " + usage;
    return false;
  };
  auto control_id = [&](const Word& word, int* id) {
    const auto number = Number(word.text, 1, 65535);
    if (!number || word.quoted) {
      *reason = Shown(word.text) + " is no control id (1 to 65535)";
      return false;
    }
    *id = static_cast<int>(*number);
    return true;
  };
  using Kind = SheetStep::Kind;
  if (verb.quoted) {
    *reason = "a line starts with a step's name, not a quoted text";
    return false;
  }
  const std::string& name = verb.text;
  if (SameWord(name, "click")) {
    step->kind = Kind::kClick;
    return expect(1, "a control id") && control_id(words[1], &step->id);
  }
  if (SameWord(name, "rdoubleclick")) {
    step->kind = Kind::kRightDoubleClick;
    if (arguments != 1 && arguments != 2) {
      *reason = Shown(verb.text) + " takes a control id and, if held, modifier keys (Ctrl+Shift)";
      return false;
    }
    if (!control_id(words[1], &step->id)) return false;
    if (arguments == 2 && (words[2].quoted || !ParseModifiers(words[2].text, &step->modifiers))) {
      *reason = Shown(words[2].text) + " names no modifier keys (Ctrl, Shift, Alt joined with +)";
      return false;
    }
    return true;
  }
  if (SameWord(name, "select")) {
    step->kind = Kind::kSelect;
    if (!expect(2, "a control id and an entry's index or quoted text") || !control_id(words[1], &step->id)) {
      return false;
    }
    if (words[2].quoted) {
      // The entry is found by what it reads when the step runs, so the
      // script holds whatever the list offers before it.
      step->index = -1;
      if (!ToUtf16(words[2].text, &step->text, reason)) return false;
      if (step->text.empty()) {
        *reason = "select needs an entry's text that is not empty";
        return false;
      }
      return true;
    }
    const auto index = Number(words[2].text, 0, kMaxScriptIndex);
    if (!index || words[2].quoted) {
      *reason = Shown(words[2].text) + " is no entry index (0 to " + std::to_string(kMaxScriptIndex) + ")";
      return false;
    }
    step->index = static_cast<int>(*index);
    return true;
  }
  if (SameWord(name, "type") || SameWord(name, "paste") || SameWord(name, "file")) {
    step->kind = SameWord(name, "type") ? Kind::kType : SameWord(name, "paste") ? Kind::kPaste : Kind::kFile;
    if (!expect(1, "one text (quote a text with blanks)")) return false;
    if (!ToUtf16(words[1].text, &step->text, reason)) return false;
    if (step->text.empty() && step->kind != Kind::kPaste) {
      *reason = Shown(name) + " needs a text that is not empty";
      return false;
    }
    return true;
  }
  if (SameWord(name, "key")) {
    step->kind = Kind::kKey;
    if (!expect(1, "a key's name")) return false;
    if (words[1].quoted || !ParseKey(words[1].text, step)) {
      *reason = Shown(words[1].text) + " is no key (Enter, Tab, Escape, Space, Backspace, Delete, Insert, Home, "
                "End, PageUp, PageDown, Up, Down, Left, Right, F1-F12, A-Z, 0-9 with Ctrl+, Shift+, Alt+)";
      return false;
    }
    return true;
  }
  if (SameWord(name, "answer")) {
    step->kind = Kind::kAnswer;
    if (!expect(1, "a button's name")) return false;
    for (const NamedButton& button : kButtons) {
      if (SameWord(words[1].text, button.name)) {
        step->id = button.id;
        step->text = standin::Utf8ToUtf16(button.name);
        return true;
      }
    }
    std::string known;
    for (const NamedButton& button : kButtons) known += std::string(known.empty() ? "" : ", ") + button.name;
    *reason = Shown(words[1].text) + " is no message box button (" + known + ")";
    return false;
  }
  if (SameWord(name, "scroll")) {
    step->kind = Kind::kScroll;
    if (!expect(2, "a control id and a count of lines") || !control_id(words[1], &step->id)) return false;
    const auto lines = Number(words[2].text, -kMaxScriptScrollLines, kMaxScriptScrollLines);
    if (!lines || *lines == 0 || words[2].quoted) {
      *reason = Shown(words[2].text) + " is no count of lines (-" + std::to_string(kMaxScriptScrollLines) + " to " +
                std::to_string(kMaxScriptScrollLines) + ", not 0)";
      return false;
    }
    step->lines = static_cast<int>(*lines);
    return true;
  }
  if (SameWord(name, "wait")) {
    step->kind = Kind::kWait;
    if (!expect(1, "milliseconds")) return false;
    const auto number = Number(words[1].text, 0, kMaxScriptWaitMs);
    if (!number || words[1].quoted) {
      *reason = Shown(words[1].text) + " is no time (0 to " + std::to_string(kMaxScriptWaitMs) + " ms)";
      return false;
    }
    step->milliseconds = static_cast<uint32_t>(*number);
    return true;
  }
  if (SameWord(name, "ok") || SameWord(name, "cancel")) {
    step->kind = SameWord(name, "ok") ? Kind::kOk : Kind::kCancel;
    step->id = step->kind == Kind::kOk ? IDOK : IDCANCEL;
    return expect(0, "nothing");
  }
  if (SameWord(name, "text") || SameWord(name, "where")) {
    step->kind = SameWord(name, "text") ? Kind::kText : Kind::kWhere;
    return expect(1, "a control id") && control_id(words[1], &step->id);
  }
  if (SameWord(name, "controls") || SameWord(name, "texts") || SameWord(name, "labels") ||
      SameWord(name, "dismiss")) {
    step->kind = SameWord(name, "controls") ? Kind::kControls
                 : SameWord(name, "texts")  ? Kind::kTexts
                 : SameWord(name, "labels") ? Kind::kLabels
                                            : Kind::kDismiss;
    return expect(0, "nothing");
  }
  if (SameWord(name, "help")) {
    step->kind = Kind::kHelp;
    if (arguments > 1) {
      *reason = Shown(verb.text) + " takes nothing (the Help button) or a control id";
      return false;
    }
    return arguments == 0 || control_id(words[1], &step->id);
  }
  if (SameWord(name, "snapshot")) {
    step->kind = Kind::kSnapshot;
    if (!expect(1, "a picture's name")) return false;
    std::u16string checked;
    if (!ToUtf16(words[1].text, &checked, reason)) return false;
    if (!CheckSnapshotName(words[1].text, reason)) return false;
    step->name = words[1].text;
    return true;
  }
  *reason = "unknown step " + Shown(name) +
            " (click, rdoubleclick, type, select, scroll, key, paste, answer, file, wait, ok, cancel, controls, "
            "text, texts, labels, dismiss, help, snapshot, where)";
  return false;
}

// What a user does with a control, named from its class and style.
const char* ControlKind(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  const std::u16string_view class_name = standin::WideView(name);
  auto is = [&](std::u16string_view wanted) {
    if (class_name.size() != wanted.size()) return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
      char16_t a = class_name[i], b = wanted[i];
      if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
      if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
      if (a != b) return false;
    }
    return true;
  };
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if (is(u"Button")) {
    switch (style & 0xF) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: return "check";
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: return "radio";
      case BS_GROUPBOX: return nullptr;
      default: return "push";
    }
  }
  if (is(u"Static")) return nullptr;
  if (is(u"Edit")) return "edit";
  if (is(u"ComboBox")) return "combo";
  if (is(u"ListBox")) return "list";
  if (is(u"SysListView32")) return "listview";
  if (is(u"SysTreeView32")) return "tree";
  if (is(u"SysTabControl32")) return "tab";
  if (is(u"msctls_trackbar32")) return "trackbar";
  if (is(u"ScrollBar")) return "scrollbar";
  return "other";
}

// The window a user works in now: a modal dialog disables the windows
// under it, so it is the visible, enabled top-level window that no other
// such window owns and that has an OK or Cancel button (the sheet while
// nothing is open over it).
HWND FrontWindow() {
  std::vector<HWND> candidates;
  EnumWindows(
      [](HWND window, LPARAM list) {
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&candidates));
  for (HWND candidate : candidates) {
    bool owns_another = false;
    for (HWND other : candidates) {
      if (other != candidate && GetWindow(other, GW_OWNER) == candidate) owns_another = true;
    }
    if (!owns_another && (GetDlgItem(candidate, IDCANCEL) != nullptr || GetDlgItem(candidate, IDOK) != nullptr)) {
      return candidate;
    }
  }
  return GetActiveWindow();
}

// Control ID of the window in front (on a sheet, of its current page), or
// null when it has none.
HWND FrontControl(int id) {
  HWND front = FrontWindow();
  if (front == nullptr) return nullptr;
  if (GetDlgItem(front, kPropertySheetTabId) != nullptr) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(front, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (page != nullptr) front = page;
  }
  return GetDlgItem(front, id);
}

// Where control ID of the window in front lies in that window's picture:
// its client area's top-left corner from the window's own top-left corner
// (the origin of a snapshot) and its size, so that a reader of a snapshot
// can find the control in it.
bool PrintControlPlace(int id) {
  HWND control = FrontControl(id);
  if (control == nullptr) return false;
  RECT frame{};
  GetWindowRect(FrontWindow(), &frame);
  RECT client{};
  GetClientRect(control, &client);
  POINT origin{0, 0};
  ClientToScreen(control, &origin);
  std::printf("control %d at %ld %ld size %ld x %ld\n", id, static_cast<long>(origin.x - frame.left),
              static_cast<long>(origin.y - frame.top), static_cast<long>(client.right),
              static_cast<long>(client.bottom));
  return true;
}

// The controls of a window a user works in, in the order of their windows:
// on a sheet, those of its current page.
std::vector<HWND> ControlsOf(HWND front) {
  if (GetDlgItem(front, kPropertySheetTabId) != nullptr) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(front, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (page != nullptr) front = page;
  }
  std::vector<HWND> children;
  EnumChildWindows(
      front,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// A control a user sees: shown, and with a size (a control without a size
// is not seen, whatever its style says).
bool SeenByUser(HWND control) {
  RECT area = {};
  return IsWindowVisible(control) && GetWindowRect(control, &area) && area.right > area.left &&
         area.bottom > area.top;
}

// The controls of the window in front that a user can see and use, in
// the order of their windows.
void PrintUsableControls() {
  HWND front = FrontWindow();
  if (front == nullptr) return;
  const std::vector<HWND> children = ControlsOf(front);
  std::printf("controls of the window in front:\n");
  for (HWND child : children) {
    const int id = GetDlgCtrlID(child);
    if (id <= 0 || id >= 0xFFFF || !SeenByUser(child) || !IsWindowEnabled(child)) continue;
    const char* kind = ControlKind(child);
    if (kind == nullptr) continue;
    const std::string_view named(kind);
    LRESULT count = -1;
    if (named == "combo") count = SendMessageW(child, CB_GETCOUNT, 0, 0);
    if (named == "list") count = SendMessageW(child, LB_GETCOUNT, 0, 0);
    if (named == "listview") count = SendMessageW(child, LVM_GETITEMCOUNT, 0, 0);
    if (named == "tree") count = SendMessageW(child, TVM_GETCOUNT, 0, 0);
    if (named == "tab") count = SendMessageW(child, TCM_GETITEMCOUNT, 0, 0);
    if (count >= 0) {
      std::printf("  control %d %s %ld\n", id, kind, static_cast<long>(count));
    } else {
      std::printf("  control %d %s\n", id, kind);
    }
  }
}

// A text as the "texts" step prints it and a script reads it back: in
// double quotes, a quote and a backslash escaped, control characters as
// \xNN, at most `limit` characters (then "...").
std::string QuotedText(const std::u16string& text, size_t limit) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t shown = std::min(text.size(), limit);
  // A cut never splits a surrogate pair.
  if (shown < text.size() && shown > 0 && text[shown - 1] >= 0xD800 && text[shown - 1] < 0xDC00) --shown;
  const std::string utf8 = standin::Utf16ToUtf8(std::u16string_view(text).substr(0, shown));
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out += c;
    }
  }
  if (shown < text.size()) out += "...";
  return out + "\"";
}

std::string QuotedText(const std::u16string& text) { return QuotedText(text, 2000); }

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::clamp(copied, 0, length)));
  return text;
}

// At most this many entries of one list are printed.
constexpr int kMaxTextEntries = 1000;

// The text an owner-drawn entry shows: its owner is asked to draw the
// entry into a memory DC, and the text drawn there is what a user reads
// (a preset list keeps its presets' keys as strings but draws their
// names). Empty when the entry draws no text (a picture).
std::u16string DrawnEntryText(HWND control, bool combo, LRESULT index, ULONG_PTR data) {
  HWND owner = GetParent(control);
  HDC dc = CreateCompatibleDC(nullptr);
  if (owner == nullptr || dc == nullptr) {
    if (dc != nullptr) DeleteDC(dc);
    return {};
  }
  RECT area = {};
  if (combo) {
    GetClientRect(control, &area);
    area.bottom = area.top + static_cast<LONG>(SendMessageW(control, CB_GETITEMHEIGHT, 0, 0));
  } else if (SendMessageW(control, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&area)) ==
             LB_ERR) {
    GetClientRect(control, &area);
  }
  DRAWITEMSTRUCT item = {};
  item.CtlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  item.itemID = static_cast<UINT>(index);
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = control;
  item.hDC = dc;
  item.rcItem = area;
  item.itemData = data;
  standin::gdi::ClearDrawCalls();
  SendMessageW(owner, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  std::u16string text;
  for (const standin::gdi::DrawCall& call : standin::gdi::DrawCalls()) {
    if (call.dc != dc || call.text.empty()) continue;
    if (call.call != "DrawTextW" && call.call != "ExtTextOutW") continue;
    if (!text.empty()) text += u' ';
    text += call.text;
  }
  standin::gdi::ClearDrawCalls();
  DeleteDC(dc);
  return text;
}

// The entries of a list, combo box, list view, tab control or tree, as a
// user reads them.
std::vector<std::string> EntryTexts(HWND control, std::string_view kind) {
  std::vector<std::string> entries;
  const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  // An owner-drawn entry shows its item data too: the driver draws the
  // entry from it, and a drawn entry's string is often empty.
  auto read = [&](UINT count_message, UINT length_message, UINT text_message, UINT data_message, bool owner_drawn,
                  bool has_strings) {
    const LRESULT count = std::min<LRESULT>(SendMessageW(control, count_message, 0, 0), kMaxTextEntries);
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT item_data = SendMessageW(control, data_message, static_cast<WPARAM>(i), 0);
      const std::string data = " (drawn, data " + std::to_string(static_cast<long long>(item_data)) + ")";
      if (owner_drawn) {
        const std::u16string drawn =
            DrawnEntryText(control, kind == "combo", i, static_cast<ULONG_PTR>(item_data));
        if (!drawn.empty() || !has_strings) {
          entries.push_back(QuotedText(drawn) + data);
          continue;
        }
      }
      const LRESULT length = SendMessageW(control, length_message, static_cast<WPARAM>(i), 0);
      std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
      const LRESULT copied =
          length < 0 ? 0
                     : SendMessageW(control, text_message, static_cast<WPARAM>(i),
                                    reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, std::max<LRESULT>(length, 0))));
      entries.push_back(QuotedText(text) + (owner_drawn ? data : std::string()));
    }
  };
  if (kind == "combo") {
    read(CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETITEMDATA,
         (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0, (style & CBS_HASSTRINGS) != 0);
  } else if (kind == "list") {
    read(LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETITEMDATA,
         (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0, (style & LBS_HASSTRINGS) != 0);
  } else if (kind == "listview" || kind == "tab") {
    const bool tab = kind == "tab";
    const LRESULT count = std::min<LRESULT>(
        SendMessageW(control, tab ? TCM_GETITEMCOUNT : LVM_GETITEMCOUNT, 0, 0), kMaxTextEntries);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR buffer[512] = {};
      if (tab) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(control, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      } else {
        LVITEMW item = {};
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(control, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      }
      buffer[511] = 0;
      entries.push_back(QuotedText(std::u16string(standin::WideView(buffer))));
    }
  } else if (kind == "tree") {
    // Depth first, each entry indented by its depth.
    std::vector<std::pair<HTREEITEM, int>> pending;
    auto next = [&](UINT relation, HTREEITEM from) {
      return reinterpret_cast<HTREEITEM>(
          SendMessageW(control, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
    };
    for (HTREEITEM item = next(TVGN_ROOT, nullptr); item != nullptr; item = next(TVGN_NEXT, item)) {
      pending.emplace_back(item, 0);
    }
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty() && entries.size() < static_cast<size_t>(kMaxTextEntries)) {
      const auto [item, depth] = pending.back();
      pending.pop_back();
      WCHAR buffer[512] = {};
      TVITEMW read_item = {};
      read_item.mask = TVIF_TEXT;
      read_item.hItem = item;
      read_item.pszText = buffer;
      read_item.cchTextMax = 512;
      SendMessageW(control, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read_item));
      buffer[511] = 0;
      entries.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                        QuotedText(std::u16string(standin::WideView(buffer))));
      std::vector<std::pair<HTREEITEM, int>> children;
      for (HTREEITEM child = next(TVGN_CHILD, item);
           child != nullptr && children.size() < static_cast<size_t>(kMaxTextEntries); child = next(TVGN_NEXT, child)) {
        children.emplace_back(child, depth + 1);
      }
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  return entries;
}

// The index of the entry of a list, combo box, list view or tab control
// that reads `text` as "texts" shows it (an owner-drawn entry by the text
// it draws); -1 when no entry does.
int EntryIndexByText(HWND control, const std::u16string& text) {
  const char* kind = ControlKind(control);
  if (kind == nullptr) return -1;
  const std::string wanted = QuotedText(text);
  const std::vector<std::string> entries = EntryTexts(control, kind);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == wanted || entries[i].starts_with(wanted + " (drawn, data ")) return static_cast<int>(i);
  }
  return -1;
}

// What a user reads in the window in front: its caption, then every
// visible control in the order of their windows with its text (greyed
// ones and ticked boxes marked), and each entry of its list. On a sheet,
// the sheet's tabs come first, then the controls of its current page.
void PrintVisibleTexts() {
  HWND front = FrontWindow();
  if (front == nullptr) return;
  std::printf("texts of the window in front %s:\n", QuotedText(WindowText(front)).c_str());
  std::vector<HWND> children;
  if (HWND tabs = GetDlgItem(front, kPropertySheetTabId); tabs != nullptr) children.push_back(tabs);
  for (HWND child : ControlsOf(front)) children.push_back(child);
  for (HWND child : children) {
    if (!SeenByUser(child)) continue;
    const char* kind = ControlKind(child);
    WCHAR class_name[64] = {};
    GetClassNameW(child, class_name, 64);
    if (kind == nullptr && standin::WideView(class_name) == std::u16string_view(u"Static")) {
      const auto type = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & SS_TYPEMASK;
      kind = type == SS_BITMAP || type == SS_ICON ? "picture" : "static";
    }
    if (kind == nullptr) kind = "group";
    const std::string_view named(kind);
    const bool ticked = (named == "check" || named == "radio") && SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
    std::printf("  control %d %s%s%s", GetDlgCtrlID(child), kind, IsWindowEnabled(child) ? "" : " greyed",
                ticked ? " ticked" : "");
    const bool has_entries =
        named == "combo" || named == "list" || named == "listview" || named == "tab" || named == "tree";
    const std::u16string text = WindowText(child);
    if (named != "picture" && (!has_entries || named == "combo")) std::printf(" %s", QuotedText(text).c_str());
    std::printf("\n");
    if (has_entries) {
      for (const std::string& entry : EntryTexts(child, named)) std::printf("    entry %s\n", entry.c_str());
    }
  }
}

// The room a caption has beside the mark of a check box or radio button,
// and inside the face of a push button, as the standard controls paint them.
constexpr int kMarkRoom = 13 + 4;
constexpr int kPushRoom = 6;

// The width and height a text takes in a control's font, laid out as the
// control lays it out: on one line, or broken between words at `width`.
SIZE TextRoom(HWND control, const std::u16string& text, bool wrapped, int width) {
  SIZE size{0, 0};
  HDC dc = GetDC(control);
  if (dc == nullptr) return size;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT box{0, 0, wrapped ? std::max(width, 1) : 0x7FFF, 0};
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &box,
            DT_CALCRECT | (wrapped ? DT_WORDBREAK : DT_SINGLELINE));
  size.cx = box.right - box.left;
  size.cy = box.bottom - box.top;
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

bool IsTextStatic(HWND window) {
  WCHAR class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  if (standin::WideView(class_name) != std::u16string_view(u"Static")) return false;
  const auto type = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & SS_TYPEMASK;
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP ||
         type == SS_SIMPLE;
}

bool IsGroupBox(HWND window) {
  WCHAR class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  return standin::WideView(class_name) == std::u16string_view(u"Button") &&
         (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & 0xF) == BS_GROUPBOX;
}

// The entries of a drop-down list whose face cannot show them whole once
// chosen (the face's text field beside the arrow, in the control's font):
// the chosen text first, then every other entry the list holds, each once,
// as "control ID combo cut TEXT (needs W x H, has W x H)". The owner of an
// owner-drawn list draws its face itself and is not measured.
void PrintCutComboText(HWND combo, int id) {
  const auto style = static_cast<DWORD>(GetWindowLongW(combo, GWL_STYLE));
  if ((style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0) return;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info))) return;
  const int room = info.rcItem.right - info.rcItem.left;
  const int height = info.rcItem.bottom - info.rcItem.top;
  std::vector<std::u16string> texts{WindowText(combo)};
  const LRESULT count = std::min<LRESULT>(SendMessageW(combo, CB_GETCOUNT, 0, 0), kMaxTextEntries);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length <= 0) continue;
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const LRESULT copied =
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
  }
  for (const std::u16string& text : texts) {
    if (text.empty()) continue;
    const SIZE needs = TextRoom(combo, text, false, room);
    if (needs.cx > room) {
      std::printf("  control %d combo cut %s (needs %ld x %ld, has %d x %d)\n", id, QuotedText(text).c_str(),
                  static_cast<long>(needs.cx), static_cast<long>(needs.cy), room, height);
    }
  }
}

// The sheet's tabs whose text does not fit the tab in the tab control's
// font: "control 12320 tab cut TEXT (needs W x H, has W x H)".
void PrintCutTabs(HWND tabs) {
  const LRESULT count = std::min<LRESULT>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), kMaxTextEntries);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR buffer[512] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    buffer[511] = 0;
    RECT area{};
    if (!SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&area))) continue;
    const std::u16string text(standin::WideView(buffer));
    // The selected tab's focus frame lies 3 pixels inside the tab.
    const int room = area.right - area.left - 2 * 3;
    const SIZE needs = TextRoom(tabs, text, false, room);
    if (needs.cx > room) {
      std::printf("  control %d tab cut %s (needs %ld x %ld, has %d x %ld)\n", GetDlgCtrlID(tabs),
                  QuotedText(text).c_str(), static_cast<long>(needs.cx), static_cast<long>(needs.cy), room,
                  static_cast<long>(area.bottom - area.top));
    }
  }
}

// How a user finds out what each box of the window in front is for, and
// whether each caption can be read whole. Every visible edit, combo box
// and list prints "control ID KIND label TEXT": the text of the static
// that names it, the nearest one on its left on the same line or right
// above it, else the caption of the group box around it ("" when nothing
// names it). Every caption that does not fit its control in the control's
// font prints "control ID KIND cut TEXT (needs W, has W)".
void PrintLabels() {
  HWND front = FrontWindow();
  if (front == nullptr) return;
  std::printf("labels of the window in front %s:\n", QuotedText(WindowText(front)).c_str());
  if (HWND tabs = GetDlgItem(front, kPropertySheetTabId); tabs != nullptr && IsWindowVisible(tabs)) {
    PrintCutTabs(tabs);
  }
  struct Shown {
    HWND window;
    RECT area;
  };
  std::vector<Shown> shown;
  for (HWND child : ControlsOf(front)) {
    RECT area = {};
    if (!IsWindowVisible(child) || !GetWindowRect(child, &area) || area.right - area.left < 2 ||
        area.bottom - area.top < 2) {
      continue;
    }
    shown.push_back({child, area});
  }
  for (const Shown& control : shown) {
    const char* kind = ControlKind(control.window);
    const std::string_view named(kind == nullptr ? "" : kind);
    const std::u16string text = WindowText(control.window);
    const int id = GetDlgCtrlID(control.window);
    if (named == "edit" || named == "combo" || named == "list") {
      const RECT& at = control.area;
      // Two or more statics side by side right above a list, within its
      // width, are its column headings, not its name.
      std::vector<const Shown*> headings;
      if (named == "list") {
        for (const Shown& other : shown) {
          const RECT& o = other.area;
          if (IsTextStatic(other.window) && o.bottom <= at.top + 2 && at.top - o.bottom <= 8 && o.left >= at.left &&
              o.right <= at.right) {
            headings.push_back(&other);
          }
        }
        if (headings.size() < 2) headings.clear();
        std::sort(headings.begin(), headings.end(),
                  [](const Shown* a, const Shown* b) { return a->area.left < b->area.left; });
      }
      const Shown* label = nullptr;
      long best = 0;
      for (const Shown& other : shown) {
        if (!IsTextStatic(other.window)) continue;
        if (std::find(headings.begin(), headings.end(), &other) != headings.end()) continue;
        const RECT& o = other.area;
        const int middle = (o.top + o.bottom) / 2;
        long distance = -1;
        if (o.right <= at.left + 2 && middle >= at.top && middle <= at.bottom) {
          distance = at.left - o.right;  // on its left, on the same line
        } else if (o.bottom <= at.top + 2 && at.top - o.bottom <= 8 && o.left < at.right && o.right > at.left) {
          distance = at.top - o.bottom;  // right above it
        }
        if (distance >= 0 && (label == nullptr || distance < best)) {
          label = &other;
          best = distance;
        }
      }
      if (label == nullptr) {
        for (const Shown& other : shown) {
          const RECT& o = other.area;
          if (IsGroupBox(other.window) && o.left <= at.left && o.right >= at.right && o.top <= at.top &&
              o.bottom >= at.bottom) {
            label = &other;
          }
        }
      }
      std::printf("  control %d %s label %s\n", id, kind,
                  QuotedText(label == nullptr ? std::u16string() : WindowText(label->window)).c_str());
      if (!headings.empty()) {
        std::printf("  control %d %s columns", id, kind);
        for (const Shown* heading : headings) std::printf(" %s", QuotedText(WindowText(heading->window)).c_str());
        std::printf("\n");
      }
      if (named == "combo") PrintCutComboText(control.window, id);
      continue;
    }
    if (text.empty()) continue;
    RECT client = {};
    GetClientRect(control.window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const bool wrapped = IsTextStatic(control.window) &&
                         (static_cast<DWORD>(GetWindowLongW(control.window, GWL_STYLE)) & SS_TYPEMASK) !=
                             SS_LEFTNOWORDWRAP &&
                         (static_cast<DWORD>(GetWindowLongW(control.window, GWL_STYLE)) & SS_TYPEMASK) != SS_SIMPLE;
    int room = width;
    const char* shown_kind = kind;
    if (named == "check" || named == "radio") {
      room = width - kMarkRoom;
    } else if (named == "push") {
      room = width - kPushRoom;
    } else if (IsGroupBox(control.window)) {
      room = width - 16;
      shown_kind = "group";
    } else if (IsTextStatic(control.window)) {
      shown_kind = "static";
    } else {
      continue;
    }
    const SIZE needs = TextRoom(control.window, text, wrapped, room);
    if (needs.cx > room || (wrapped && needs.cy > height)) {
      std::printf("  control %d %s cut %s (needs %ld x %ld, has %d x %d)\n", id, shown_kind, QuotedText(text).c_str(),
                  static_cast<long>(needs.cx), static_cast<long>(needs.cy), room, height);
    }
  }
}

// The text of a control of the window in front (on a sheet, of its current
// page), one line of output per line of the text; false when the window in
// front has no such control.
bool PrintControlText(int id) {
  HWND control = FrontControl(id);
  if (control == nullptr) return false;
  const std::u16string text = WindowText(control);
  std::printf("text of control %d:\n", id);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    std::printf("    %s\n", standin::Utf16ToUtf8(line).c_str());
    at = end + 1;
  }
  return true;
}

// A dialog, message box or further sheet in front of the sheet is closed as
// a user who wants nothing of it would: Cancel, else No, else OK. The
// host's own sheet is the one that has no owner.
void DismissFront() {
  HWND front = FrontWindow();
  if (front == nullptr) return;
  if (GetDlgItem(front, kPropertySheetTabId) != nullptr && GetWindow(front, GW_OWNER) == nullptr) return;
  for (const int id : {IDCANCEL, IDNO, IDOK}) {
    HWND button = GetDlgItem(front, id);
    if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button)) {
      standin::ui::Click(standin::ui::Window(button));
      return;
    }
  }
}

// Asks for the help of a control of the window in front (on a sheet, of
// its current page) as the caption's "?" button and a click on the control
// do: WM_HELP with the control's HELPINFO, which the control passes to its
// dialog. False when the window in front has no such control.
bool AskControlHelp(int id) {
  HWND control = FrontControl(id);
  if (control == nullptr) return false;
  HELPINFO help{};
  help.cbSize = sizeof help;
  help.iContextType = HELPINFO_WINDOW;
  help.iCtrlId = id;
  help.hItemHandle = control;
  RECT area{};
  GetWindowRect(control, &area);
  help.MousePos = POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  SendMessageW(control, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
  return true;
}

thread_local int t_current_line = 0;
thread_local std::string t_failure;
thread_local std::string t_snapshot_folder;
thread_local WindowPicture t_final_picture;

// The picture's file in the snapshot folder.
std::string SnapshotPath(std::string_view name) {
  std::string path = t_snapshot_folder;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + std::string(name) + ".png";
}

// Whether a step may end the sheet: its OK or Cancel (a button, Enter or
// Escape), or the answer of a message box that the sheet's OK raised.
bool MayCloseSheet(const SheetStep& step) {
  using Kind = SheetStep::Kind;
  switch (step.kind) {
    case Kind::kOk:
    case Kind::kCancel:
    case Kind::kAnswer: return true;
    case Kind::kClick: return step.id == IDOK || step.id == IDCANCEL;
    case Kind::kKey: return step.virtual_key == VK_RETURN || step.virtual_key == VK_ESCAPE;
    default: return false;
  }
}

// Keeps the window in front as the final picture, while one is open.
void KeepFinalPicture() {
  WindowPicture picture = CaptureWindow(FrontWindow());
  if (picture.width > 0) t_final_picture = std::move(picture);
}

}  // namespace

bool ParseSheetScript(std::string_view text, std::vector<SheetStep>* steps, SheetScriptError* error) {
  steps->clear();
  auto refuse = [&](int line, std::string reason) {
    steps->clear();
    error->line = line;
    error->reason = std::move(reason);
    return false;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Counted from the file's start: a limit passed refuses at this line.
    const size_t line_end = end;
    at = end + 1;
    ++number;
    if (line_end > kMaxScriptBytes) {
      return refuse(number, "the script is larger than " + std::to_string(kMaxScriptBytes) + " bytes");
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxScriptLineBytes) {
      return refuse(number, "the line is longer than " + std::to_string(kMaxScriptLineBytes) + " bytes");
    }
    std::vector<Word> words;
    std::string reason;
    if (!SplitLine(line, &words, &reason)) return refuse(number, reason);
    if (words.empty()) continue;
    if (steps->size() >= kMaxScriptSteps) {
      return refuse(number, "more than " + std::to_string(kMaxScriptSteps) + " steps");
    }
    SheetStep step;
    step.line = number;
    if (!ParseStep(words, &step, &reason)) return refuse(number, reason);
    steps->push_back(std::move(step));
  }
  return true;
}

std::string DescribeSheetStep(const SheetStep& step) {
  using Kind = SheetStep::Kind;
  switch (step.kind) {
    case Kind::kClick: return "click " + std::to_string(step.id);
    case Kind::kRightDoubleClick: return "rdoubleclick " + std::to_string(step.id);
    case Kind::kSelect:
      return "select " + std::to_string(step.id) + " " +
             (step.index < 0 ? QuotedText(step.text, step.text.size()) : std::to_string(step.index));
    case Kind::kScroll: return "scroll " + std::to_string(step.id) + " " + std::to_string(step.lines);
    case Kind::kType: return "type";
    case Kind::kPaste: return "paste";
    case Kind::kFile: return "file " + standin::Utf16ToUtf8(step.text);
    case Kind::kKey: return "key";
    case Kind::kAnswer: return "answer " + standin::Utf16ToUtf8(step.text);
    case Kind::kWait: return "wait " + std::to_string(step.milliseconds);
    case Kind::kOk: return "ok";
    case Kind::kCancel: return "cancel";
    case Kind::kControls: return "controls";
    case Kind::kText: return "text " + std::to_string(step.id);
    case Kind::kTexts: return "texts";
    case Kind::kLabels: return "labels";
    case Kind::kDismiss: return "dismiss";
    case Kind::kHelp: return step.id != 0 ? "help " + std::to_string(step.id) : std::string("help");
    case Kind::kSnapshot: return "snapshot " + step.name;
    case Kind::kWhere: return "where " + std::to_string(step.id);
  }
  return "step";
}

bool HasSnapshotSteps(const std::vector<SheetStep>& steps) {
  return std::any_of(steps.begin(), steps.end(),
                     [](const SheetStep& step) { return step.kind == SheetStep::Kind::kSnapshot; });
}

void QueueSheetSteps(const std::vector<SheetStep>& steps, const std::string& snapshot_folder) {
  namespace ui = standin::ui;
  using Kind = SheetStep::Kind;
  t_current_line = 0;
  t_failure.clear();
  t_snapshot_folder = snapshot_folder;
  t_final_picture = WindowPicture{};
  const bool pictures = !snapshot_folder.empty();
  bool first = true;
  for (const SheetStep& step : steps) {
    const int line = step.line;
    // The final picture is kept before the first step and before each step
    // that may close the sheet, so that it shows the sheet as the script
    // left it even when its last step closes it.
    const bool keep = pictures && (first || MayCloseSheet(step));
    first = false;
    ui::Run(
        [line, keep] {
          t_current_line = line;
          if (keep) KeepFinalPicture();
        },
        "line " + std::to_string(line));
    switch (step.kind) {
      case Kind::kClick:
      case Kind::kOk:
      case Kind::kCancel: ui::Click(ui::Control(step.id)); break;
      case Kind::kRightDoubleClick: ui::RightDoubleClick(ui::Control(step.id), step.modifiers); break;
      case Kind::kSelect: {
        if (step.index >= 0) {
          ui::Select(ui::Control(step.id), step.index);
          break;
        }
        const int id = step.id;
        const std::u16string text = step.text;
        const std::string what = DescribeSheetStep(step);
        ui::Run(
            [id, text, what] {
              // The same control the index form's step reaches (on a
              // sheet also its tab control), so both forms name one control.
              HWND control = ui::ControlWindow(id);
              const int index = control != nullptr ? EntryIndexByText(control, text) : -1;
              if (index >= 0) {
                ui::Select(ui::Control(id), index);
                return;
              }
              t_failure = what + (control == nullptr ? ": the window in front has no control " + std::to_string(id)
                                                     : ": no entry of control " + std::to_string(id) + " reads " +
                                                           QuotedText(text));
              ui::ClearSteps();
            },
            what);
        break;
      }
      case Kind::kScroll: ui::Scroll(ui::Control(step.id), step.lines); break;
      case Kind::kType: ui::Type(step.text); break;
      case Kind::kPaste: ui::Paste(step.text); break;
      case Kind::kKey: ui::Key(step.virtual_key, step.modifiers); break;
      case Kind::kFile: ui::ChooseFileName(step.text); break;
      case Kind::kWait: ui::Wait(step.milliseconds); break;
      case Kind::kControls: ui::Run(PrintUsableControls, DescribeSheetStep(step)); break;
      case Kind::kTexts: ui::Run(PrintVisibleTexts, DescribeSheetStep(step)); break;
      case Kind::kLabels: ui::Run(PrintLabels, DescribeSheetStep(step)); break;
      case Kind::kDismiss: ui::Run(DismissFront, DescribeSheetStep(step)); break;
      case Kind::kText:
      case Kind::kWhere: {
        const int id = step.id;
        const bool text = step.kind == Kind::kText;
        const std::string what = DescribeSheetStep(step);
        ui::Run(
            [id, text, what] {
              if (text ? PrintControlText(id) : PrintControlPlace(id)) return;
              t_failure = what + ": the window in front has no control " + std::to_string(id);
              ui::ClearSteps();
            },
            what);
        break;
      }
      case Kind::kHelp: {
        const int id = step.id;
        const std::string what = DescribeSheetStep(step);
        ui::Run(
            [id, what] {
              if (id == 0) {
                HWND front = FrontWindow();
                HWND button = front != nullptr ? GetDlgItem(front, IDHELP) : nullptr;
                if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button)) {
                  ui::Click(ui::Window(button));
                  return;
                }
                t_failure = what + ": the window in front has no Help button";
              } else {
                if (AskControlHelp(id)) return;
                t_failure = what + ": the window in front has no control " + std::to_string(id);
              }
              ui::ClearSteps();
            },
            what);
        break;
      }
      case Kind::kSnapshot: {
        const std::string name = step.name;
        const std::string what = DescribeSheetStep(step);
        ui::Run(
            [name, what] {
              if (t_snapshot_folder.empty()) {
                t_failure = what + ": the sheet has no snapshot folder (--snapshot DIR)";
                ui::ClearSteps();
                return;
              }
              std::string error;
              const WindowPicture picture = CaptureWindow(FrontWindow());
              if (!WritePng(SnapshotPath(name), picture, &error)) {
                t_failure = what + ": " + error;
                ui::ClearSteps();
                return;
              }
              std::printf("snapshot %s.png: %d x %d\n", name.c_str(), picture.width, picture.height);
            },
            what);
        break;
      }
      case Kind::kAnswer: {
        // A message box is a dialog of its own in front of the sheet; the
        // sheet's frame (with its tab control) is never one, so "answer OK"
        // cannot close the sheet instead of a box that did not come.
        const int id = step.id;
        const std::string what = DescribeSheetStep(step);
        ui::Run(
            [id, what] {
              HWND front = GetActiveWindow();
              if (front == nullptr || GetDlgItem(front, kPropertySheetTabId) != nullptr ||
                  GetDlgItem(front, id) == nullptr) {
                t_failure = what + ": no message box with that button is in front";
                ui::ClearSteps();
                return;
              }
              ui::Click(ui::Window(GetDlgItem(front, id)));
            },
            what);
        break;
      }
    }
  }
  if (pictures) ui::Run(KeepFinalPicture, "the script's end");
}

bool WriteFinalSnapshot(std::string* error) {
  if (t_snapshot_folder.empty()) {
    *error = "no snapshot folder";
    return false;
  }
  if (!WritePng(SnapshotPath(kFinalSnapshotName), t_final_picture, error)) return false;
  std::printf("snapshot %s.png: %d x %d\n", std::string(kFinalSnapshotName).c_str(), t_final_picture.width,
              t_final_picture.height);
  return true;
}

int CurrentSheetStepLine() { return t_current_line; }

std::string SheetScriptFailure() { return t_failure; }

}  // namespace tqdx::host

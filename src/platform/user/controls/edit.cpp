// The edit control: a single line, or several lines broken by CR LF
// (ES_MULTILINE), with a selection, an undo step, a limit on what the user
// may enter, a password character, digits-only and read-only styles, and
// the clipboard.
//
// Every change of the text tells the parent EN_UPDATE and then EN_CHANGE,
// WM_SETTEXT included. The limit (EM_LIMITTEXT) holds for what the user
// types or pastes and for EM_REPLACESEL: an insertion is cut to the room
// left, and EN_MAXTEXT reports the cut; text set with WM_SETTEXT is taken
// whole. Pasting takes the clipboard's CF_UNICODETEXT, else its ANSI
// CF_TEXT; a single-line edit takes the pasted text up to its first line
// break, a multi-line edit turns lone CR or LF into CR LF. ES_NUMBER limits
// typing to digits (pasting is not filtered). A password edit never gives
// its text to the clipboard.
//
// Positions are laid out from the fixed text metrics: characters
// kCharWidth wide, lines kLineHeight high, from the left margin; lines
// break only at CR LF.
//
// Painting: the edit fills itself with the brush its parent gives
// (WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC when read-only or disabled) and
// draws its text in its font from the first visible character or line,
// grey when disabled, a password edit its password characters. A
// multi-line edit without ES_AUTOHSCROLL breaks its lines between words at
// the width of its format rectangle as it shows them. The selection shows
// in the highlight colours while the edit has the focus (always with
// ES_NOHIDESEL), on each row it covers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_common.h"
#include "platform/user/controls/control_paint.h"

namespace standin::ui {
namespace {

using namespace controls;

// EM_SETMARGINS flags and the margin the font would give.
constexpr WPARAM kLeftMarginFlag = 0x0001;
constexpr WPARAM kRightMarginFlag = 0x0002;
constexpr WORD kUseFontInfo = 0xFFFF;
// What a margin of kUseFontInfo becomes in EM_SETMARGINS: half a character cell, in pixels like
// the other margins.
constexpr int kFontMargin = kCharWidth / 2;

// What a user may enter unless EM_LIMITTEXT says otherwise, and what a
// limit of 0 stands for.
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kSingleLineMaxLimit = 0x7FFFFFFE;
constexpr size_t kMultiLineMaxLimit = 0xFFFFFFFF;

// One edit window's state. `anchor` and `caret` are UTF-16 indices into `text` and stay within 0
// to text.size(): SelStart and SelEnd go straight into replace and substr, so code that shortens
// or replaces the text must set or clamp both. Either may be the larger one; a selection made
// leftwards has the caret below the anchor.
struct EditState {
  HFONT font = nullptr;
  std::u16string text;
  size_t anchor = 0;  // where the selection started
  size_t caret = 0;   // where it ends; the caret
  size_t limit = kDefaultLimit;
  char16_t password = u'*';
  bool modified = false;
  bool focus = false;
  // True from a button press in the edit until the button is released, the capture is lost or the
  // focus goes; only then does a mouse move stretch the selection.
  bool tracking = false;
  bool can_undo = false;
  // A copy of the whole text, not of the change. Undo swaps it with `text`, so there is one step
  // back and the same call steps forward again.
  std::u16string undo_text;
  size_t undo_anchor = 0;
  size_t undo_caret = 0;
  int margin_left = 0;
  int margin_right = 0;
  // While set, `format` (from EM_SETRECT) is used as it stands and the two margins have no effect
  // on the layout.
  bool has_format = false;
  RECT format{};
  size_t first = 0;  // first visible line (multi-line) or character
  std::vector<int> tab_stops;

  size_t SelStart() const { return std::min(anchor, caret); }
  size_t SelEnd() const { return std::max(anchor, caret); }
};

using StatePtr = std::shared_ptr<EditState>;

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
bool IsMultiLine(HWND window) { return (StyleOf(window) & ES_MULTILINE) != 0; }
bool IsReadOnly(HWND window) { return (StyleOf(window) & ES_READONLY) != 0; }
// ES_PASSWORD counts only for a single-line edit: with ES_MULTILINE set as well, the masked value
// holds both bits and the comparison fails, so the text is shown and can be copied.
bool IsPassword(HWND window) { return (StyleOf(window) & (ES_PASSWORD | ES_MULTILINE)) == ES_PASSWORD; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ---------------------------------------------------------------------------
// Lines: a line ends at CR LF (multi-line only).
std::vector<size_t> LineStarts(const std::u16string& text, bool multi) {
  std::vector<size_t> starts{0};
  if (!multi) return starts;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    // Only the full pair breaks a line. "ab\r\ncd" gives {0, 4}; "ab\r\n" also gives {0, 4}, its
    // last line being empty and starting at text.size(). A lone CR or LF stays an ordinary
    // character of its line.
    if (text[i] == u'\r' && text[i + 1] == u'\n') {
      starts.push_back(i + 2);
      ++i;
    }
  }
  return starts;
}

size_t LineOf(const std::vector<size_t>& starts, size_t position) {
  auto it = std::upper_bound(starts.begin(), starts.end(), position);
  return static_cast<size_t>(it - starts.begin()) - 1;
}

size_t LineEnd(const std::u16string& text, const std::vector<size_t>& starts, size_t line) {
  if (line + 1 < starts.size()) return starts[line + 1] - 2;
  return text.size();
}

// The position before / after `position`, keeping CR LF and surrogate
// pairs whole.
size_t PreviousPosition(const std::u16string& text, size_t position) {
  if (position == 0) return 0;
  if (position >= 2 && text[position - 2] == u'\r' && text[position - 1] == u'\n') return position - 2;
  if (position >= 2 && IsLowSurrogate(text[position - 1]) && IsHighSurrogate(text[position - 2])) {
    return position - 2;
  }
  return position - 1;
}

size_t NextPosition(const std::u16string& text, size_t position) {
  // At the end the position stays put. DeleteAtCaret then has an empty selection and
  // ReplaceSelection does nothing, so Delete at the end of the text sends no notification.
  if (position >= text.size()) return text.size();
  if (position + 1 < text.size() && text[position] == u'\r' && text[position + 1] == u'\n') return position + 2;
  if (position + 1 < text.size() && IsHighSurrogate(text[position]) && IsLowSurrogate(text[position + 1])) {
    return position + 2;
  }
  return position + 1;
}

// A word is any run without space, tab, CR or LF, so punctuation belongs to it: "foo,bar" is one
// word to Ctrl+arrow and to a double click.
bool IsWordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

// Skips blanks to the left, then the word before them, and stops at that word's first character.
// In "one two  " it goes from 9 back to 7 over the blanks and then to 4.
size_t PreviousWord(const std::u16string& text, size_t position) {
  while (position > 0 && !IsWordChar(text[position - 1])) --position;
  while (position > 0 && IsWordChar(text[position - 1])) --position;
  return position;
}

// Leaves the current word first and then the blanks after it, so it lands on the start of the next
// word and not on the end of this one: in "one two" position 1 goes to 3 and then to 4.
size_t NextWord(const std::u16string& text, size_t position) {
  while (position < text.size() && IsWordChar(text[position])) ++position;
  while (position < text.size() && !IsWordChar(text[position])) ++position;
  return position;
}

// ---------------------------------------------------------------------------
// Layout from the fixed metrics.
RECT FormatRect(HWND window, const EditState& state) {
  if (state.has_format) return state.format;
  RECT rect = ClientRect(window);
  rect.left += state.margin_left;
  rect.right -= state.margin_right;
  // Margins wider than the client area give an empty rectangle instead of an inverted one, so
  // widths computed from it are not negative.
  if (rect.right < rect.left) rect.right = rect.left;
  return rect;
}

size_t VisibleColumns(HWND window, const EditState& state) {
  const RECT rect = FormatRect(window, state);
  // At least one column even in an empty rectangle; ShowCaretPosition scrolls by this count and
  // could not bring the caret into view with a count of zero. VisibleLines keeps the same floor.
  return static_cast<size_t>(std::max<LONG>(1, (rect.right - rect.left) / kCharWidth));
}

size_t VisibleLines(HWND window, const EditState& state) {
  const RECT rect = FormatRect(window, state);
  return static_cast<size_t>(std::max<LONG>(1, (rect.bottom - rect.top) / kLineHeight));
}

// The client position of the upper left corner of the character at `index`, from the fixed cell
// size. The point may lie outside the format rectangle when the text is scrolled. CharFromPoint is
// the reverse mapping, and both must change together or a click would put the caret beside the
// pointer.
POINT PositionOf(HWND window, const EditState& state, size_t index) {
  const RECT rect = FormatRect(window, state);
  const bool multi = IsMultiLine(window);
  const auto starts = LineStarts(state.text, multi);
  const size_t line = LineOf(starts, index);
  // Signed arithmetic, because a character scrolled off has a column or line below `first`: column
  // 3 with `first` 5 lies two cells left of the rectangle. Unsigned subtraction would wrap to a
  // huge distance.
  const auto column = static_cast<int64_t>(index - starts[line]);
  const auto first = static_cast<int64_t>(state.first);
  const auto to_long = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -0x7FFFFFFF, 0x7FFFFFFF)); };
  // `first` counts characters here and so moves x; in a multi-line edit it counts lines and moves
  // y, with x left unscrolled.
  if (!multi) return POINT{to_long(rect.left + (column - first) * kCharWidth), rect.top};
  return POINT{to_long(rect.left + column * kCharWidth),
               to_long(rect.top + (static_cast<int64_t>(line) - first) * kLineHeight)};
}

size_t CharFromPoint(HWND window, const EditState& state, POINT point, size_t* line_out = nullptr) {
  const RECT rect = FormatRect(window, state);
  const bool multi = IsMultiLine(window);
  const auto starts = LineStarts(state.text, multi);
  size_t line = 0;
  if (multi) {
    // A point above the rectangle counts as the first visible row. One below the text is held to
    // the last line by the next step.
    const long row = point.y < rect.top ? 0 : (point.y - rect.top) / kLineHeight;
    line = std::min(starts.size() - 1, state.first + static_cast<size_t>(row));
  }
  const long x = point.x - rect.left;
  // Adding half a cell rounds to the nearest gap between characters. If a cell were 8 pixels wide,
  // x = 3 would give column 0 and x = 4 column 1, so a click on the right half of a character goes
  // behind it.
  const size_t column = x <= 0 ? 0 : static_cast<size_t>((x + kCharWidth / 2) / kCharWidth);
  const size_t base = starts[line] + (multi ? 0 : state.first);
  const size_t end = LineEnd(state.text, starts, line);
  // A point to the right of the line's text stops at the line's end, before its CR LF.
  size_t index = std::min(end, base + column);
  // Never between the halves of a surrogate pair.
  if (index > 0 && index < state.text.size() && IsLowSurrogate(state.text[index]) &&
      IsHighSurrogate(state.text[index - 1])) {
    --index;
  }
  if (line_out != nullptr) *line_out = line;
  return index;
}

void PlaceCaret(HWND window, const EditState& state) {
  // The system caret exists only between WM_SETFOCUS, which creates it, and WM_KILLFOCUS, which
  // destroys it. Without the focus, a SetCaretPos here could move a caret that belongs to another
  // window.
  if (!state.focus) return;
  const POINT point = PositionOf(window, state, state.caret);
  SetCaretPos(point.x, point.y);
}

// A multi-line edit with a vertical scroll bar keeps the bar on its lines:
// the range runs over the lines of the text (and over the lines shown when
// the last line was scrolled up past the bottom), a page is the lines the
// format rectangle shows, the position is the first line shown. Called
// whenever the text, the first line or the shown size changes.
void UpdateScrollBar(HWND window, const EditState& state) {
  const DWORD style = StyleOf(window);
  if ((style & ES_MULTILINE) == 0 || (style & WS_VSCROLL) == 0) return;
  constexpr size_t kMost = 0x7FFFFFFF;
  const size_t lines = LineStarts(state.text, true).size();
  const size_t visible = VisibleLines(window, state);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // EM_LINESCROLL may put the last line at the top, beyond the last full page. With 10 lines, 5
  // visible and `first` 8, the range is stretched to nMax 12, whose last position with a page of 5
  // is 12 - 5 + 1 = 8. With nMax 9 the bar would hold the position at 5 and disagree with the
  // lines shown.
  const size_t shown_end = state.first > 0 ? state.first + visible : 0;
  info.nMax = static_cast<int>(std::min(std::max(lines, shown_end) - 1, kMost));
  info.nPage = static_cast<UINT>(std::min(visible, kMost));
  info.nPos = static_cast<int>(std::min(state.first, kMost));
  SetScrollInfo(window, SB_VERT, &info, TRUE);
}

// Scrolls so that the caret is visible.
void ShowCaretPosition(HWND window, EditState& state) {
  if (IsMultiLine(window)) {
    const auto starts = LineStarts(state.text, true);
    const size_t line = LineOf(starts, state.caret);
    const size_t visible = VisibleLines(window, state);
    if (line < state.first) state.first = line;
    if (line >= state.first + visible) state.first = line - visible + 1;
  } else {
    const size_t visible = VisibleColumns(window, state);
    if (state.caret < state.first) state.first = state.caret;
    // The caret may stand at the right edge, behind the last visible character, so equality does
    // not scroll. With 10 columns and `first` 0, a caret at 10 stays and a caret at 12 makes
    // `first` 2.
    if (state.caret > state.first + visible) state.first = state.caret - visible;
  }
  UpdateScrollBar(window, state);
  PlaceCaret(window, state);
}

void Redraw(HWND window) { InvalidateRect(window, nullptr, TRUE); }

// ---------------------------------------------------------------------------
// Changes.

// Keeps the window's stored text (what other threads read) the same as the
// edit's own.
void StoreText(HWND window, const EditState& state) {
  // Calls the default procedure directly. Sending WM_SETTEXT to the window would come back through
  // SetText, which resets the selection and the undo step and notifies the parent again.
  DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state.text.c_str()));
}

void NotifyChange(HWND window) {
  SendCommand(window, EN_UPDATE);
  // The parent's EN_UPDATE handler runs inside the call above and may destroy the edit, so the
  // window is checked before the second notification.
  if (IsWindow(window)) SendCommand(window, EN_CHANGE);
}

// Must run before the text changes. Each call overwrites the previous step, and each typed
// character makes its own: after typing "abc", undo takes back only the "c".
void SaveUndo(EditState& state) {
  state.can_undo = true;
  state.undo_text = state.text;
  state.undo_anchor = state.anchor;
  state.undo_caret = state.caret;
}

// Replaces the selection with `insert`, cut to the room the limit leaves;
// true when the text changed. Tells the parent of the change and of a cut.
bool ReplaceSelection(HWND window, const StatePtr& state, std::u16string_view insert, bool can_undo) {
  const size_t start = state->SelStart();
  const size_t end = state->SelEnd();
  // The selected text is about to go, so its length counts as room: with a limit of 10, 10
  // characters of text and 3 of them selected, 7 are kept and 3 may be inserted.
  const size_t kept = state->text.size() - (end - start);
  // The text can already be longer than the limit, through WM_SETTEXT or a limit lowered later.
  // The room is then 0; a plain subtraction would wrap around.
  const size_t room = state->limit > kept ? state->limit - kept : 0;
  bool cut = false;
  if (insert.size() > room) {
    cut = true;
    // Room for 3 units of "ab\r\ncd" would end between CR and LF, so one less is taken and "ab"
    // goes in. Reading insert[take] is within bounds because `take` is at most `room`, which is
    // smaller than insert.size() here.
    size_t take = room;
    // Never keep half of a CR LF or of a surrogate pair.
    if (take > 0 && insert[take - 1] == u'\r' && insert[take] == u'\n') --take;
    if (take > 0 && IsHighSurrogate(insert[take - 1]) && IsLowSurrogate(insert[take])) --take;
    insert = insert.substr(0, take);
  }
  // Nothing to insert and nothing to delete: the undo step, the modified flag and the text stay as
  // they are, and only the cut is reported. When something is selected the call goes on, so a
  // selection is deleted even if no character of `insert` fits.
  if (insert.empty() && start == end) {
    if (cut) SendCommand(window, EN_MAXTEXT);
    return false;
  }
  if (can_undo) SaveUndo(*state);
  state->text.replace(start, end - start, insert);
  state->anchor = state->caret = start + insert.size();
  state->modified = true;
  StoreText(window, *state);
  ShowCaretPosition(window, *state);
  Redraw(window);
  // Sent only when the text, the stored copy, the caret and the scroll position agree: the
  // parent's handlers run inside this call and may read the text, change it or destroy the window.
  // Hence also the check before EN_MAXTEXT.
  NotifyChange(window);
  if (cut && IsWindow(window)) SendCommand(window, EN_MAXTEXT);
  return true;
}

// Deletes the selection, or the character before (backward) or after the
// caret when nothing is selected.
void DeleteAtCaret(HWND window, const StatePtr& state, bool backward) {
  // With no selection, the anchor is moved over one position and the shared replacement deletes
  // what lies between. At either end of the text the anchor does not move and nothing happens.
  // SaveUndo records this widened selection, so undo brings the character back selected.
  if (state->anchor == state->caret) {
    if (backward) {
      state->anchor = PreviousPosition(state->text, state->caret);
    } else {
      state->anchor = NextPosition(state->text, state->caret);
    }
  }
  ReplaceSelection(window, state, u"", true);
}

// A null `text` empties the edit. The parent is told even when the new text equals the old one.
void SetText(HWND window, const StatePtr& state, LPCWSTR text) {
  state->text = text != nullptr ? std::u16string(text) : std::u16string();
  state->anchor = state->caret = 0;
  state->first = 0;
  state->modified = false;
  // The saved text belongs to the contents just replaced, so undo cannot return to them.
  state->can_undo = false;
  state->undo_text.clear();
  StoreText(window, *state);
  UpdateScrollBar(window, *state);
  PlaceCaret(window, *state);
  Redraw(window);
  NotifyChange(window);
}

// Swaps the text and selection with the saved ones and leaves `can_undo` set. After typing "s"
// behind "cat", one undo gives "cat" with the caret at 3 and a second gives "cats" with the caret
// at 4.
void Undo(HWND window, const StatePtr& state) {
  if (!state->can_undo) return;
  std::swap(state->text, state->undo_text);
  std::swap(state->anchor, state->undo_anchor);
  std::swap(state->caret, state->undo_caret);
  state->anchor = std::min(state->anchor, state->text.size());
  state->caret = std::min(state->caret, state->text.size());
  state->modified = true;
  StoreText(window, *state);
  ShowCaretPosition(window, *state);
  Redraw(window);
  NotifyChange(window);
}

// ---------------------------------------------------------------------------
// Clipboard.
void CopySelection(HWND window, const EditState& state) {
  // Returns before the clipboard is opened, so copying with nothing selected, or from a password
  // edit, leaves its contents alone.
  if (IsPassword(window) || state.anchor == state.caret) return;
  const std::u16string text = state.text.substr(state.SelStart(), state.SelEnd() - state.SelStart());
  if (!OpenClipboard(window)) return;
  EmptyClipboard();
  // One unit more than the text for the terminator that CF_UNICODETEXT data ends with.
  const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
  void* block = GlobalAlloc(GMEM_FIXED, bytes);
  if (block != nullptr) {
    auto* out = static_cast<char16_t*>(block);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    // Once SetClipboardData succeeds the system owns the block and it must not be freed here; only
    // a refused block is still ours.
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) GlobalFree(block);
  }
  CloseClipboard();
}

// The clipboard's text: CF_UNICODETEXT, else CF_TEXT in the ANSI code page.
// Blocks are read within their size, up to their first terminator.
bool ClipboardText(HWND window, std::u16string* text) {
  // False when the clipboard cannot be opened or holds neither format; `text` is then untouched.
  // From here on each path must reach CloseClipboard, or other windows could not open the
  // clipboard.
  if (!OpenClipboard(window)) return false;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    const SIZE_T count = GlobalSize(data) / sizeof(char16_t);
    const auto* chars = static_cast<const char16_t*>(data);
    size_t length = 0;
    while (length < count && chars[length] != 0) ++length;
    text->assign(chars, length);
    found = true;
  } else if (HANDLE ansi = GetClipboardData(CF_TEXT); ansi != nullptr) {
    const SIZE_T count = GlobalSize(ansi);
    const auto* bytes = static_cast<const char*>(ansi);
    size_t length = 0;
    while (length < count && bytes[length] != 0) ++length;
    text->clear();
    // MultiByteToWideChar fails for a length of 0 and takes the length as an int, so an empty or
    // oversized block skips the conversion and leaves `text` empty.
    if (length > 0 && length <= 0x7FFFFFFF) {
      // The first call only asks for the number of UTF-16 units, the second fills the string
      // resized to it. If the second fails, the string is emptied so that no zero-filled units are
      // pasted.
      const int needed = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
      if (needed > 0) {
        text->resize(static_cast<size_t>(needed));
        const int done = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text->data(), needed);
        text->resize(done > 0 ? static_cast<size_t>(done) : 0);
      }
    }
    // Text was there even if it is empty. Paste then replaces the selection with nothing, which
    // deletes it.
    found = true;
  }
  CloseClipboard();
  return found;
}

// Pasted text as the edit takes it: one line, or lines broken by CR LF.
std::u16string PastedText(std::u16string text, bool multi) {
  if (!multi) {
    // "one\r\ntwo" becomes "one"; a text that begins with a line break becomes empty.
    const size_t brk = text.find_first_of(u"\r\n");
    if (brk != std::u16string::npos) text.resize(brk);
    return text;
  }
  std::u16string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A CR always writes the full pair and skips an LF that follows, so CR LF is not doubled.
    // "a\rb\nc\r\nd" becomes "a\r\nb\r\nc\r\nd", which LineStarts splits into four lines.
    if (c == u'\r') {
      lines += u"\r\n";
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      lines += u"\r\n";
    } else {
      lines += c;
    }
  }
  return lines;
}

void Paste(HWND window, const StatePtr& state) {
  if (IsReadOnly(window)) return;
  std::u16string text;
  if (!ClipboardText(window, &text)) return;
  // The line breaks are settled before the limit is applied, so a lone LF counts as the two units
  // it is stored as.
  ReplaceSelection(window, state, PastedText(std::move(text), IsMultiLine(window)), true);
}

// ---------------------------------------------------------------------------
// Keyboard.
char16_t CaseOf(HWND window, char16_t c) {
  const DWORD style = StyleOf(window);
  // Only the ASCII letters change. OnChar is the one caller, so pasted text and text set by the
  // program keep their case.
  if ((style & ES_UPPERCASE) != 0 && c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
  if ((style & ES_LOWERCASE) != 0 && c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  return c;
}

void SelectAll(HWND window, EditState& state) {
  state.anchor = 0;
  state.caret = state.text.size();
  ShowCaretPosition(window, state);
  Redraw(window);
}

void OnChar(HWND window, const StatePtr& state, char16_t c) {
  const bool multi = IsMultiLine(window);
  switch (c) {
    case 0x01:  // Ctrl+A
      SelectAll(window, *state);
      return;
    case 0x03:  // Ctrl+C
      // The clipboard and undo keys are sent as messages instead of calling the functions, so they
      // pass through the window's procedure, a subclass included, and meet the same read-only and
      // password checks as a message from the program.
      SendMessageW(window, WM_COPY, 0, 0);
      return;
    case 0x16:  // Ctrl+V
      SendMessageW(window, WM_PASTE, 0, 0);
      return;
    case 0x18:  // Ctrl+X
      SendMessageW(window, WM_CUT, 0, 0);
      return;
    case 0x1A:  // Ctrl+Z
      SendMessageW(window, WM_UNDO, 0, 0);
      return;
    case 0x08:  // Backspace
      if (!IsReadOnly(window)) DeleteAtCaret(window, state, true);
      return;
    case u'\r':
    case u'\n':
      // Enter arrives as CR and Ctrl+Enter as LF; both insert the pair that LineStarts recognises.
      // A single-line edit ignores them.
      if (multi && !IsReadOnly(window)) ReplaceSelection(window, state, u"\r\n", true);
      return;
    case u'\t':
      if (multi && !IsReadOnly(window)) ReplaceSelection(window, state, u"\t", true);
      return;
    default:
      break;
  }
  // The control characters not handled above, and DEL (0x7F), are no text. The read-only check
  // stands this late because copying and selecting all must still work in a read-only edit.
  if (c < 0x20 || c == 0x7F || IsReadOnly(window)) return;
  if ((StyleOf(window) & ES_NUMBER) != 0 && (c < u'0' || c > u'9')) return;
  const char16_t typed = CaseOf(window, c);
  ReplaceSelection(window, state, std::u16string_view(&typed, 1), true);
}

// Sets the caret, cut to the text's length. With `extend` the anchor stays, so the selection
// stretches between the two; without it the anchor follows and the selection is dropped.
void MoveCaret(HWND window, EditState& state, size_t position, bool extend) {
  state.caret = std::min(position, state.text.size());
  if (!extend) state.anchor = state.caret;
  ShowCaretPosition(window, state);
  Redraw(window);
}

bool OnKeyDown(HWND window, const StatePtr& state, UINT key) {
  // GetKeyState reports a key that is down in its top bit, which makes the SHORT negative.
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool multi = IsMultiLine(window);
  const std::u16string& text = state->text;
  // These line starts describe the text before the key acts. The deleting and clipboard keys below
  // may change the text, so each of them returns without using `starts` or `line` again.
  const auto starts = LineStarts(text, multi);
  const size_t line = LineOf(starts, state->caret);
  // Moves by `delta` lines, held to the first and last line, and keeps the column where the target
  // line is long enough. From column 8 to a line of 5 characters the caret stops at 5; the old
  // column is not remembered, so the next step starts from 5.
  auto to_line = [&](long delta) {
    const long target = std::clamp<long>(static_cast<long>(line) + delta, 0, static_cast<long>(starts.size()) - 1);
    const size_t column = state->caret - starts[line];
    const size_t t = static_cast<size_t>(target);
    return std::min(starts[t] + column, LineEnd(text, starts, t));
  };
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = key == VK_LEFT;
      // A plain arrow with a selection goes to the selection's edge on that side instead of one
      // character on: with 2 to 6 selected, Left gives 2 and Right gives 6.
      if (!shift && !ctrl && state->anchor != state->caret) {
        MoveCaret(window, *state, left ? state->SelStart() : state->SelEnd(), false);
      } else if (ctrl) {
        MoveCaret(window, *state, left ? PreviousWord(text, state->caret) : NextWord(text, state->caret), shift);
      } else {
        MoveCaret(window, *state, left ? PreviousPosition(text, state->caret) : NextPosition(text, state->caret),
                  shift);
      }
      return true;
    }
    case VK_UP:
    case VK_DOWN:
      // In a single line Up and Down act as Left and Right. The nested call reads Shift and Ctrl
      // again, so they extend and jump by words as well.
      if (!multi) return OnKeyDown(window, state, key == VK_UP ? VK_LEFT : VK_RIGHT);
      MoveCaret(window, *state, to_line(key == VK_UP ? -1 : 1), shift);
      return true;
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi) return true;
      const long page = static_cast<long>(VisibleLines(window, *state));
      MoveCaret(window, *state, to_line(key == VK_PRIOR ? -page : page), shift);
      return true;
    }
    case VK_HOME:
      MoveCaret(window, *state, ctrl || !multi ? 0 : starts[line], shift);
      return true;
    case VK_END:
      MoveCaret(window, *state, ctrl || !multi ? text.size() : LineEnd(text, starts, line), shift);
      return true;
    case VK_DELETE:
      // Shift+Delete is the older key for cutting. WM_CUT checks for read-only and password
      // itself, so no test is needed here.
      if (shift) {
        SendMessageW(window, WM_CUT, 0, 0);
      } else if (!IsReadOnly(window)) {
        DeleteAtCaret(window, state, false);
      }
      return true;
    case VK_INSERT:
      if (ctrl) {
        SendMessageW(window, WM_COPY, 0, 0);
      } else if (shift) {
        SendMessageW(window, WM_PASTE, 0, 0);
      }
      return true;
    default:
      // Tells WM_KEYDOWN to pass the key on to the default procedure.
      return false;
  }
}

// ---------------------------------------------------------------------------
// Messages of the edit's own.
LRESULT LineMessage(HWND window, const StatePtr& state, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool multi = IsMultiLine(window);
  const std::u16string& text = state->text;
  const auto starts = LineStarts(text, multi);
  const auto caret_line = [&] { return LineOf(starts, state->caret); };
  switch (message) {
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(starts.size());
    case EM_LINEINDEX: {
      const auto line = static_cast<LONG_PTR>(wParam);
      // -1 asks for the line the caret is on. Other negative values and lines past the end return
      // -1.
      const size_t index = line == -1 ? caret_line() : static_cast<size_t>(line);
      if (line < -1 || index >= starts.size()) return -1;
      return static_cast<LRESULT>(starts[index]);
    }
    case EM_LINELENGTH: {
      const auto index = static_cast<LONG_PTR>(wParam);
      if (index == -1) {
        // The unselected characters of the lines the selection touches.
        const size_t first = LineOf(starts, state->SelStart());
        const size_t last = LineOf(starts, state->SelEnd());
        // For "abcdef" with 2 to 4 selected this is 2 before plus 2 after, 4. With nothing
        // selected it is the full length of the caret's line.
        return static_cast<LRESULT>((state->SelStart() - starts[first]) +
                                    (LineEnd(text, starts, last) - state->SelEnd()));
      }
      // wParam is a character position, not a line number. The position just past the last
      // character is still valid and means the last line.
      if (index < 0 || static_cast<size_t>(index) > text.size()) return 0;
      const size_t line = LineOf(starts, static_cast<size_t>(index));
      return static_cast<LRESULT>(LineEnd(text, starts, line) - starts[line]);
    }
    case EM_LINEFROMCHAR: {
      const auto index = static_cast<LONG_PTR>(wParam);
      if (index == -1) return static_cast<LRESULT>(LineOf(starts, state->SelStart()));
      if (index < 0) return 0;
      return static_cast<LRESULT>(LineOf(starts, std::min(static_cast<size_t>(index), text.size())));
    }
    case EM_GETLINE: {
      // The buffer's first word gives its size in characters; no
      // terminator is written.
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (buffer == nullptr) return 0;
      const size_t line = multi ? static_cast<size_t>(wParam) : 0;
      if (line >= starts.size()) return 0;
      // Must be read before the copy, which overwrites this first word with text.
      const size_t capacity = static_cast<WORD>(buffer[0]);
      const size_t length = LineEnd(text, starts, line) - starts[line];
      const size_t count = std::min(capacity, length);
      std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(starts[line]), count, buffer);
      return static_cast<LRESULT>(count);
    }
    default:
      return 0;
  }
}

LRESULT ScrollMessage(HWND window, const StatePtr& state, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool multi = IsMultiLine(window);
  const size_t lines = LineStarts(state->text, multi).size();
  auto scroll_to = [&](long target) {
    const long last = static_cast<long>(lines) - 1;
    const size_t before = state->first;
    state->first = static_cast<size_t>(std::clamp<long>(target, 0, std::max<long>(0, last)));
    UpdateScrollBar(window, *state);
    PlaceCaret(window, *state);
    Redraw(window);
    return static_cast<long>(state->first) - static_cast<long>(before);
  };
  const long first = static_cast<long>(state->first);
  switch (message) {
    case EM_SCROLL: {
      if (!multi) return FALSE;
      const long page = static_cast<long>(VisibleLines(window, *state));
      long delta = 0;
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          delta = -1;
          break;
        case SB_LINEDOWN:
          delta = 1;
          break;
        case SB_PAGEUP:
          delta = -page;
          break;
        case SB_PAGEDOWN:
          delta = page;
          break;
        default:
          return FALSE;
      }
      const long moved = scroll_to(first + delta);
      // The low word carries the distance as a signed 16-bit number: three lines up is 0xFFFD.
      return MAKELRESULT(static_cast<WORD>(static_cast<SHORT>(moved)), TRUE);
    }
    case EM_LINESCROLL:
      if (!multi) return FALSE;
      // Only the vertical count in lParam is used, narrowed to int first so that a negative count
      // keeps its sign in a 64-bit LPARAM.
      scroll_to(first + static_cast<long>(static_cast<int>(lParam)));
      return TRUE;
    case EM_SCROLLCARET:
      ShowCaretPosition(window, *state);
      Redraw(window);
      return TRUE;
    case WM_VSCROLL: {
      // The scroll bar moves the lines as EM_SCROLL does, and to the top,
      // the bottom (the last page) or the thumb's line.
      if (!multi) return 0;
      const size_t page = VisibleLines(window, *state);
      // The first line of the last full page: 10 lines with a page of 4 give 6, and a text that
      // fits gives 0. The bar stops there, while EM_LINESCROLL can go on to the last line.
      const size_t end = lines > page ? lines - page : 0;
      // Kept where a step of a page either way stays an int.
      const auto bounded = [](size_t value) { return static_cast<int>(std::min<size_t>(value, 0x3FFFFFFF)); };
      int target = 0;
      // Scrolling happens inside the condition, only for a request that ScrollTarget turns into a
      // target. EN_VSCROLL is sent only when the first line really changed.
      if (ScrollTarget(LOWORD(wParam), bounded(state->first), 1, bounded(page), bounded(end), HIWORD(wParam),
                       &target) &&
          scroll_to(std::min(target, bounded(end))) != 0) {
        SendCommand(window, EN_VSCROLL);
      }
      return 0;
    }
    case EM_GETFIRSTVISIBLELINE:
    case EM_GETTHUMB:
      return static_cast<LRESULT>(state->first);
    default:
      return 0;
  }
}

UINT AlignmentOf(DWORD style) {
  if (style & ES_CENTER) return DT_CENTER;
  if (style & ES_RIGHT) return DT_RIGHT;
  return DT_LEFT;
}

int TextWidthIn(HDC dc, std::u16string_view text) {
  SIZE size{};
  if (text.empty() || !GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size)) return 0;
  return size.cx;
}

void PaintSingleLine(HDC dc, HWND window, const EditState& state, DWORD style, const RECT& box) {
  // One password character for each UTF-16 unit, so indices into the shown string equal indices
  // into the text and the selection needs no conversion.
  std::u16string shown = IsPassword(window) ? std::u16string(state.text.size(), state.password) : state.text;
  const size_t first = std::min(state.first, shown.size());
  shown.erase(0, first);
  // DT_NOPREFIX keeps an ampersand as it is; otherwise it would be swallowed and the next
  // character underlined.
  const UINT format = DT_SINGLELINE | DT_NOPREFIX | AlignmentOf(style);
  const bool enabled = Enabled(window);
  DrawLabel(dc, box, shown, format, enabled);
  const bool show_selection = enabled && (state.focus || (style & ES_NOHIDESEL) != 0);
  // Cuts the selection to the part from `first` on and counts it from there, as `shown` does. With
  // 10 characters, `first` 3 and 1 to 6 selected, it becomes 0 to 3. `shown` has already lost its
  // first characters, hence first + shown.size() for the text's end.
  const size_t start = std::clamp(state.SelStart(), first, first + shown.size()) - first;
  const size_t end = std::clamp(state.SelEnd(), first, first + shown.size()) - first;
  if (!show_selection || start >= end) return;
  // The selected part goes over the text at its place in the line.
  const RECT line = LabelBounds(dc, box, shown, format);
  const std::u16string_view view(shown);
  const int left = line.left + TextWidthIn(dc, view.substr(0, start));
  const int right = left + TextWidthIn(dc, view.substr(start, end - start));
  // `left` and `right` come from measured text and may run past the box; the rectangle is cut to
  // it so that the highlight stays off the margins.
  RECT selected{left, line.top, std::min<LONG>(right, box.right), line.bottom};
  IntersectRect(&selected, &selected, &box);
  DrawSelectedLabel(dc, selected, view.substr(start, end - start), DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
}

// The rows a multi-line edit shows from `from` on, as [start, end) ranges
// of its text: one per line, each broken between words at `width` when
// `wrap` (as DrawTextW's DT_WORDBREAK lays them out: as many words as fit,
// a longer word alone, the breaking space on no row).
std::vector<std::pair<size_t, size_t>> ShownRows(HDC dc, std::u16string_view text, size_t from, bool wrap,
                                                 int width) {
  std::vector<std::pair<size_t, size_t>> rows;
  size_t at = from;
  while (true) {
    // Breaks at a lone CR or LF too, unlike LineStarts, so the rows match the drawn text and not
    // the edit's line count.
    size_t end = text.find_first_of(u"\r\n", at);
    if (end == std::u16string_view::npos) end = text.size();
    if (!wrap || TextWidthIn(dc, text.substr(at, end - at)) <= width) {
      rows.emplace_back(at, end);
    } else {
      size_t row_start = at;
      size_t row_end = at;  // the end of the words that fit so far
      // True until the row has its first word. That word is accepted whatever its width, so a word
      // wider than the row stands alone and the loop still moves forward.
      bool empty = true;
      size_t word = at;
      while (word <= end) {
        size_t word_end = text.find(u' ', word);
        if (word_end == std::u16string_view::npos || word_end > end) word_end = end;
        // If 8 characters fit, "one two three" first collects "one" and "one two"; adding "three"
        // is too wide, so [0, 7) is closed and the next row starts at 8, giving [8, 13). The space
        // at 7 lies on neither row.
        if (!empty && TextWidthIn(dc, text.substr(row_start, word_end - row_start)) > width) {
          rows.emplace_back(row_start, row_end);
          row_start = word;
        }
        row_end = word_end;
        empty = false;
        word = word_end + 1;
      }
      rows.emplace_back(row_start, row_end);
    }
    // A text that ends in a line break gets one more pass with `at` equal to its size, which adds
    // the empty last row.
    if (end >= text.size()) break;
    at = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
  }
  return rows;
}

void PaintMultiLine(HDC dc, HWND window, const EditState& state, DWORD style, const RECT& box) {
  const auto starts = LineStarts(state.text, true);
  // `first` counts lines ended by CR LF, not wrapped rows, so a long wrapped line scrolls away as
  // a whole.
  const size_t first = std::min(state.first, starts.size() - 1);
  const std::u16string_view shown = std::u16string_view(state.text).substr(starts[first]);
  UINT format = DT_NOPREFIX | DT_EXPANDTABS | AlignmentOf(style);
  const bool wrap = (style & ES_AUTOHSCROLL) == 0;
  if (wrap) format |= DT_WORDBREAK;
  const bool enabled = Enabled(window);
  DrawLabel(dc, box, shown, format, enabled);
  // The selection goes over the text, row by row, at its place in each row.
  const bool show_selection = enabled && (state.focus || (style & ES_NOHIDESEL) != 0);
  if (!show_selection || state.SelStart() >= state.SelEnd()) return;
  const std::u16string_view text(state.text);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The rows step by the height of the font in the DC, as DrawTextW does, and not by kLineHeight,
  // so the highlight lies on the drawn text. One pixel is the least, so `top` keeps moving down.
  const int row_height = std::max<int>(1, metrics.tmHeight);
  int top = box.top;
  // The ranges index the whole text, not `shown`, and can be compared with the selection directly.
  for (const auto& [start, end] : ShownRows(dc, text, starts[first], wrap, box.right - box.left)) {
    if (top >= box.bottom) break;
    // Cuts the selection to this row. For 5 to 10 selected, row [0, 7) shows 5 to 7 and row [8,
    // 13) shows 8 to 10; a row outside the selection gets from == to and is skipped.
    const size_t from = std::clamp(state.SelStart(), start, end);
    const size_t to = std::clamp(state.SelEnd(), start, end);
    if (from < to) {
      const std::u16string_view row = text.substr(start, end - start);
      int left = box.left;
      // The row's width gives the left edge that its alignment led to: in a box 200 wide, a row of
      // 80 starts 60 in when centred and 120 in when right-aligned.
      const int row_width = TextWidthIn(dc, row);
      if (style & ES_CENTER) left += (box.right - box.left - row_width) / 2;
      if (style & ES_RIGHT) left = box.right - row_width;
      const int x = left + TextWidthIn(dc, row.substr(0, from - start));
      RECT selected{x, top, x + TextWidthIn(dc, text.substr(from, to - from)), top + row_height};
      IntersectRect(&selected, &selected, &box);
      DrawSelectedLabel(dc, selected, text.substr(from, to - from), DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
    }
    top += row_height;
  }
}

void Paint(HWND window, const EditState& state) {
  const DWORD style = StyleOf(window);
  // A read-only or disabled edit takes the colours of a static text.
  const UINT colour_message = IsReadOnly(window) || !Enabled(window) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  PaintControl(window, colour_message, state.font, [&](HDC dc, const RECT& client, HBRUSH brush) {
    FillWith(dc, client, brush);
    RECT box = FormatRect(window, state);
    // A rectangle given with EM_SETRECT may reach beyond the client area; only the common part is
    // drawn in.
    IntersectRect(&box, &box, &client);
    if (IsMultiLine(window)) {
      PaintMultiLine(dc, window, state, style, box);
    } else {
      PaintSingleLine(dc, window, state, style, box);
    }
  });
}

LRESULT HandleEdit(HWND window, const StatePtr& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create == nullptr) return FALSE;
      // The name may be an integer resource id or start with 0xFFFF and an ordinal, as dialog
      // templates allow; neither is text, and the edit starts empty. The IS_INTRESOURCE test must
      // come before the name is read, as an id is no valid pointer.
      if (create->lpszName != nullptr && !IS_INTRESOURCE(create->lpszName) && create->lpszName[0] != 0xFFFF) {
        state->text = create->lpszName;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // With both styles the dialog manager leaves Enter to the edit, which inserts a line break.
      // Without ES_WANTRETURN, Enter goes to the dialog's default button.
      if ((StyleOf(window) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN)) {
        code |= DLGC_WANTALLKEYS;
      }
      return code;
    }

    // Text.
    case WM_SETTEXT:
      SetText(window, state, reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      // wParam counts the terminator: a buffer of 4 receives "hel" from "hello" and 3 is returned.
      // A size of 0 has already returned, since subtracting 1 would wrap.
      const size_t count = std::min(state->text.size(), static_cast<size_t>(wParam) - 1);
      std::copy_n(state->text.begin(), count, buffer);
      buffer[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(state->text.size());

    // Selection.
    case EM_GETSEL: {
      const size_t start = state->SelStart();
      const size_t end = state->SelEnd();
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      // The return value has 16 bits for each end, so a longer text gives -1. The two DWORDs
      // written above hold the full values in either case.
      if (start > 0xFFFF || end > 0xFFFF) return -1;
      return MAKELRESULT(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case EM_SETSEL: {
      // Narrowed to int first, so that a -1 passed as 0xFFFFFFFF in a 64-bit parameter is still
      // seen as -1.
      const auto start = static_cast<LONG_PTR>(static_cast<int>(wParam));
      const auto end = static_cast<LONG_PTR>(static_cast<int>(lParam));
      const size_t length = state->text.size();
      // A start of -1 drops the selection at the caret and ignores the end. An end of -1 means the
      // end of the text, so 0 and -1 select all. A start above the end is kept in that order, with
      // the caret at the lower position.
      if (start == -1) {
        state->anchor = state->caret;
      } else {
        state->anchor = start < 0 ? length : std::min(static_cast<size_t>(start), length);
        state->caret = end < 0 ? length : std::min(static_cast<size_t>(end), length);
      }
      // Places the caret without scrolling to it; EM_SCROLLCARET is the message that brings it
      // into view.
      PlaceCaret(window, *state);
      Redraw(window);
      return 0;
    }
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // wParam decides whether the change can be undone. The limit applies here, while the
      // read-only style is not consulted, so a program can still write into a read-only edit.
      ReplaceSelection(window, state, text != nullptr ? std::u16string_view(text) : std::u16string_view(), wParam != 0);
      return 0;
    }

    // Limit, modify flag, undo, styles.
    case EM_LIMITTEXT:
      // A text already longer than the new limit is not shortened; it only leaves no room for
      // insertions.
      state->limit =
          wParam != 0 ? static_cast<size_t>(wParam) : (IsMultiLine(window) ? kMultiLineMaxLimit : kSingleLineMaxLimit);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(state->limit);
    case EM_GETMODIFY:
      return state->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      state->modified = wParam != 0;
      return 0;
    case EM_CANUNDO:
      return state->can_undo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: {
      // Read before the call, because Undo notifies the parent, whose handler may clear the undo
      // step before it returns.
      const bool could = state->can_undo;
      Undo(window, state);
      return could ? TRUE : FALSE;
    }
    case EM_EMPTYUNDOBUFFER:
      state->can_undo = false;
      state->undo_text.clear();
      return 0;
    case EM_SETPASSWORDCHAR: {
      if (IsMultiLine(window)) return 0;
      const DWORD style = StyleOf(window);
      const auto c = static_cast<char16_t>(wParam);
      if (c != 0) state->password = c;
      // The style bit decides whether the text is masked and kept from copying, as IsPassword
      // reads it. A character of 0 removes the bit and leaves the stored character as it was.
      const DWORD new_style = c != 0 ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD);
      if (new_style != style) SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(new_style));
      Redraw(window);
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return IsPassword(window) ? static_cast<LRESULT>(state->password) : 0;
    case EM_SETREADONLY: {
      const DWORD style = StyleOf(window);
      const DWORD new_style = wParam != 0 ? (style | ES_READONLY) : (style & ~ES_READONLY);
      if (new_style != style) SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(new_style));
      Redraw(window);
      return TRUE;
    }

    // Lines and layout.
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_LINEFROMCHAR:
    case EM_GETLINE:
      return LineMessage(window, state, message, wParam, lParam);
    case EM_SCROLL:
    case EM_LINESCROLL:
    case EM_SCROLLCARET:
    case EM_GETFIRSTVISIBLELINE:
    case EM_GETTHUMB:
    case WM_VSCROLL:
      return ScrollMessage(window, state, message, wParam, lParam);
    case EM_POSFROMCHAR: {
      // The position behind the last character is no character and gives -1 too.
      if (wParam >= state->text.size()) return -1;
      const POINT point = PositionOf(window, *state, static_cast<size_t>(wParam));
      return MAKELRESULT(static_cast<WORD>(static_cast<SHORT>(point.x)),
                         static_cast<WORD>(static_cast<SHORT>(point.y)));
    }
    case EM_CHARFROMPOS: {
      size_t line = 0;
      const size_t index = CharFromPoint(window, *state, PointOf(lParam), &line);
      // Each half of the result has 16 bits; larger values stop at 0xFFFF instead of wrapping to a
      // small wrong position.
      return MAKELRESULT(static_cast<WORD>(std::min<size_t>(index, 0xFFFF)),
                         static_cast<WORD>(std::min<size_t>(line, 0xFFFF)));
    }
    case EM_SETMARGINS: {
      const WORD left = LOWORD(static_cast<DWORD>(lParam));
      const WORD right = HIWORD(static_cast<DWORD>(lParam));
      // Each margin changes only if its flag is set, so a caller that passes just the right flag
      // leaves the left one alone.
      if ((wParam & kLeftMarginFlag) != 0) state->margin_left = left == kUseFontInfo ? kFontMargin : left;
      if ((wParam & kRightMarginFlag) != 0) state->margin_right = right == kUseFontInfo ? kFontMargin : right;
      UpdateScrollBar(window, *state);
      PlaceCaret(window, *state);
      Redraw(window);
      return 0;
    }
    case EM_GETMARGINS:
      return MAKELRESULT(static_cast<WORD>(state->margin_left), static_cast<WORD>(state->margin_right));
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = FormatRect(window, *state);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      // A null rectangle returns the edit to its client area less the margins. EM_SETRECTNP does
      // the same as EM_SETRECT but does not repaint.
      state->has_format = lParam != 0;
      if (lParam != 0) state->format = *reinterpret_cast<const RECT*>(lParam);
      UpdateScrollBar(window, *state);
      PlaceCaret(window, *state);
      if (message == EM_SETRECT) Redraw(window);
      return 0;
    case EM_SETTABSTOPS: {
      if (!IsMultiLine(window)) return FALSE;
      const auto* stops = reinterpret_cast<const int*>(lParam);
      state->tab_stops.clear();
      if (stops != nullptr) state->tab_stops.assign(stops, stops + std::min<WPARAM>(wParam, 0x1000));
      return TRUE;
    }
    case EM_FMTLINES:
      return wParam != 0 ? TRUE : FALSE;
    case EM_GETHANDLE:
    case EM_SETHANDLE:
      // The text is not kept in a local memory block.
      return 0;

    // Clipboard.
    case WM_COPY:
      CopySelection(window, *state);
      return 0;
    case WM_CUT:
      // Returns before copying, so Ctrl+X in a read-only edit leaves the clipboard unchanged as
      // well as the text.
      if (IsReadOnly(window) || IsPassword(window)) return 0;
      CopySelection(window, *state);
      if (state->anchor != state->caret) ReplaceSelection(window, state, u"", true);
      return 0;
    case WM_CLEAR:
      if (!IsReadOnly(window) && state->anchor != state->caret) ReplaceSelection(window, state, u"", true);
      return 0;
    case WM_PASTE:
      Paste(window, state);
      return 0;

    // Keyboard.
    case WM_CHAR:
      OnChar(window, state, static_cast<char16_t>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (OnKeyDown(window, state, static_cast<UINT>(wParam))) return 0;
      return DefWindowProcW(window, message, wParam, lParam);

    // Focus.
    case WM_SETFOCUS:
      // The order matters: PlaceCaret does nothing until `focus` is set, the caret must exist
      // before it can be moved, and a new caret stays hidden until ShowCaret.
      state->focus = true;
      CreateCaret(window, nullptr, 1, kLineHeight);
      PlaceCaret(window, *state);
      ShowCaret(window);
      Redraw(window);
      SendCommand(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      state->focus = false;
      // Ends a drag that was still running when the focus left; otherwise the edit would keep
      // receiving the mouse and go on selecting.
      if (state->tracking && GetCapture() == window) ReleaseCapture();
      state->tracking = false;
      DestroyCaret();
      Redraw(window);
      SendCommand(window, EN_KILLFOCUS);
      return 0;

    // Mouse.
    case WM_LBUTTONDOWN: {
      if (GetFocus() != window) SetFocus(window);
      // Taking the focus sends notifications to other windows' code, which may have destroyed the
      // edit in the meantime.
      if (!IsWindow(window)) return 0;
      const size_t index = CharFromPoint(window, *state, PointOf(lParam));
      MoveCaret(window, *state, index, (wParam & MK_SHIFT) != 0);
      // With the capture, mouse moves keep arriving when the pointer leaves the edit, so a drag
      // can go on outside it.
      SetCapture(window);
      state->tracking = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (state->tracking) MoveCaret(window, *state, CharFromPoint(window, *state, PointOf(lParam)), true);
      return 0;
    case WM_LBUTTONUP:
      if (state->tracking) {
        state->tracking = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      state->tracking = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      // Selects the word under the pointer.
      const size_t index = CharFromPoint(window, *state, PointOf(lParam));
      const std::u16string& text = state->text;
      // Grows from the clicked position to both sides. In "one two", position 3, just behind
      // "one", selects 0 to 3; a position with blanks on both sides selects nothing.
      size_t start = index;
      size_t end = index;
      while (start > 0 && IsWordChar(text[start - 1])) --start;
      while (end < text.size() && IsWordChar(text[end])) ++end;
      state->anchor = start;
      MoveCaret(window, *state, end, true);
      return 0;
    }

    case WM_CREATE:
      // The text was taken at WM_NCCREATE, without going through SetText, so the scroll bar gets
      // its first range here.
      UpdateScrollBar(window, *state);
      return DefControlProc(window, &state->font, message, wParam, lParam);
    case WM_SIZE:
      // A new size changes how many lines fit and so the bar's page. The first visible line stays
      // where it was.
      UpdateScrollBar(window, *state);
      PlaceCaret(window, *state);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
      Paint(window, *state);
      return 0;
    default:
      return DefControlProc(window, &state->font, message, wParam, lParam);
  }
}

}  // namespace

void RegisterEditClass() {
  // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive; without it a second click would be one more
  // WM_LBUTTONDOWN and no word would be selected.
  RegisterControlClass(WC_EDIT, ControlProc<EditState, HandleEdit>, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM);
}

}  // namespace standin::ui

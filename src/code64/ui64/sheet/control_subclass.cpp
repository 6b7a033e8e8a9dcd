// The window procedures of the managed controls and of the notice icons.
//
// Every message of a managed control passes the hook chain first (the
// built-in dialog hook and the extension modules); a hook that answers 1
// takes it. What the procedure does not handle goes to the control's saved
// procedure unchanged ("passes").
//
// Typed and pasted input is held to what the bound item can store: a text
// edit takes no more than its item's bytes in the ANSI code page (and only
// letters and digits when its string type asks for ASCII), a numeric edit
// only digits, its decimal separator and, for the items that take signed
// values, "-". A paste is taken as if its characters were typed one by one:
// what typing would drop is dropped, the rest is inserted.
#include "code64/ui64/sheet/control_subclass.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/edit_controls.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "code64/ui64/sheet/slider_controls.h"
#include "code64/ui64/sheet/static_controls.h"
#include "platform/gdi/gdi32.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

// Controls the procedure treats apart.
constexpr uint16_t kControlPreview = 2039;
constexpr uint16_t kControlOptionChoice = 2164;
constexpr uint16_t kControlIllustration = 2067;
constexpr uint16_t kControlIllustrationExtensions = 3203;

// Extension event: a numeric edit was stepped by an arrow key.
constexpr uint32_t kEventNumericStepped = 55;

// The press-and-hold loop: timer 2 of the button ticks every 100 ms; the
// first three ticks only count down, so the repeats start at 400 ms.
constexpr UINT_PTR kHoldTimer = 2;
constexpr UINT kHoldTickMs = 100;
constexpr int kHoldDelayTicks = 3;

// A string type with this bit takes letters and digits only.
constexpr int16_t kStringAsciiOnly = 0x2;

// Texts read for the notice icons.
constexpr int kTextChars = 1025;
constexpr uint16_t kNoticePicture = 7006;
constexpr int32_t kFeatureGroupNotices = 2;
constexpr uint32_t kRuntimeNoticeFlag = 0x1;

// The key-down that repeats while a key is held has bit 30 of lParam set.
constexpr LPARAM kKeyWasDown = 0x40000000;

// What every handler of one message works on.
struct Subject {
  DriverContext* context;
  PageDescriptor* page;
  DialogItem* control;
  HWND window;
};

bool IsHidden(const DialogItem* control) { return (control->state & kDialogItemHiddenMask) != 0; }
bool IsGreyed(const DialogItem* control) { return (control->state & kDialogItemGreyedMask) != 0; }
bool IsShown(const DialogItem* control) { return !IsHidden(control) && !IsGreyed(control); }
// Hidden or greyed "by the rules": the state's value 1 (not a held state).
bool IsRuleHiddenOrGreyed(const DialogItem* control) {
  return (control->state & kDialogItemHiddenMask) == 1 || ((control->state & kDialogItemGreyedMask) >> 2) == 1;
}

bool IsOwnProcedure(WNDPROC procedure) {
  return procedure == ControlSubclassProc || procedure == StaticControlProc || procedure == PictureLinkProc;
}

// The procedure a message passes to: the control's saved one, or, when
// none is kept (or the window was subclassed twice), its class's.
WNDPROC NextProcedure(HWND window, WNDPROC saved) {
  if (saved != nullptr && !IsOwnProcedure(saved)) return saved;
  const auto own = reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC));
  return own != nullptr && !IsOwnProcedure(own) ? own : DefWindowProcW;
}

LRESULT Pass(const DialogItem* control, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcW(NextProcedure(window, control != nullptr ? control->saved_window_procedure : nullptr), window,
                         message, wparam, lparam);
}

SheetEngineState& Engine(DriverContext* context) { return context->state->engine; }
HCURSOR LinkCursor(DriverContext* context) { return Engine(context).cursors[0]; }
HCURSOR PressedCursor(DriverContext* context) { return Engine(context).cursors[1]; }
bool CursorIs(HCURSOR cursor) { return cursor != nullptr && GetCursor() == cursor; }
bool IsLinkCursorShown(DriverContext* context) {
  return CursorIs(LinkCursor(context)) || CursorIs(PressedCursor(context));
}

// Sets the link cursor, keeping the cursor it replaces.
void ShowLinkCursor(DriverContext* context) {
  if (LinkCursor(context) == nullptr || IsLinkCursorShown(context)) return;
  Engine(context).saved_cursor = SetCursor(LinkCursor(context));
}

// Puts back the cursor the link cursor replaced.
void RestoreSavedCursor(DriverContext* context) {
  SheetEngineState& engine = Engine(context);
  if (engine.saved_cursor == nullptr) return;
  SetCursor(engine.saved_cursor);
  engine.saved_cursor = nullptr;
}

void PostPaint(HWND window) {
  if (window != nullptr) PostMessageW(window, WM_PAINT, 0, 0);
}

bool HoldsPoint(const RECT& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}
bool HoldsPointWithEdges(const RECT& rect, int x, int y) {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

POINT ScreenPoint(HWND window, LPARAM lparam) {
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &point);
  return point;
}

const NumericRecord* NumericRecordOf(const DialogItem* control) {
  const ItemNode* node = control->node;
  if (node == nullptr || BaseKindOf(node->type_word.get()) != BaseKindOf(kUiNumeric)) return nullptr;
  return static_cast<const NumericRecord*>(GetNodeValueRecords(node));
}

const StringRecord* StringRecordOf(const DialogItem* control) {
  const ItemNode* node = control->node;
  if (node == nullptr || BaseKindOf(node->type_word.get()) != BaseKindOf(kUiString)) return nullptr;
  return static_cast<const StringRecord*>(GetNodeValueRecords(node));
}

bool IsStepButton(const DialogItem* control) {
  return control->control_type == kControlTypeButton && GetControlExtraByKind(control, kExtraStepGroup) != nullptr;
}

bool IsIllustration(const DialogItem* control) {
  return control->control_type == kControlTypePicture &&
         (control->control_id == kControlIllustration || control->control_id == kControlIllustrationExtensions);
}

// ---------------------------------------------------------------- text input

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

// The edit's text without its current selection.
std::u16string TextOutsideSelection(HWND window) {
  std::u16string text = WindowText(window);
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const size_t from = std::min<size_t>(start, text.size());
  const size_t to = std::clamp<size_t>(end, from, text.size());
  text.erase(from, to - from);
  return text;
}

bool HasSelection(HWND window) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start < end;
}

bool IsMultiLine(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & ES_MULTILINE) != 0; }

// The room a text edit's item gives its text: bytes of the ANSI code page
// (the item's byte size less the terminator), or UTF-16 units for a wide
// text item. False when the edit has no bound item or no string record.
struct TextRoom {
  bool wide = false;
  bool ascii_only = false;
  int64_t limit = 0;
};

bool TextRoomOf(const DialogItem* control, TextRoom* room) {
  const StringRecord* record = StringRecordOf(control);
  if (control->descriptor == nullptr || record == nullptr) return false;
  const uint32_t type = TypeCodeOf(control->descriptor->size_type);
  const int64_t size = FieldSizeOf(control->descriptor->size_type);
  room->wide = type == kTypeWideText || type == kTypeWideText2;
  room->ascii_only = (record->string_type.get() & kStringAsciiOnly) != 0;
  room->limit = room->wide ? size / 2 - 1 : size - 1;
  return true;
}

// The size of a text in the room's unit.
int64_t MeasureInRoom(const TextRoom& room, std::u16string_view text) {
  if (text.empty()) return 0;
  if (room.wide) return static_cast<int64_t>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  // A text the code page cannot convert counts two bytes per character,
  // the most one character can take.
  return bytes > 0 ? bytes : 2 * static_cast<int64_t>(text.size());
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The control characters with which the keyboard edits rather than types:
// select all, copy, paste, cut, undo and backspace. They insert nothing
// (a paste is checked as the paste itself).
bool IsEditingKey(char16_t c) {
  return c == 0x01 || c == 0x03 || c == 0x08 || c == 0x16 || c == 0x18 || c == 0x1A;
}

// What a typed character inserts into the edit: Enter is a line break in a
// multi-line edit and nothing in a single-line one; other control
// characters insert nothing, except a tab in a multi-line edit.
std::u16string Inserted(char16_t c, bool multi_line) {
  if (c == u'\r' || c == u'\n') return multi_line ? u"\r\n" : u"";
  if (c == u'\t') return multi_line ? u"\t" : u"";
  if (c < 0x20 || c == 0x7F) return {};
  return std::u16string(1, c);
}

// Whether a text edit takes a typed character.
bool TextEditTakes(const TextRoom& room, HWND window, char16_t c) {
  if (IsEditingKey(c)) return true;
  if (room.ascii_only && !IsAsciiLetterOrDigit(c)) return false;
  const std::u16string insert = Inserted(c, IsMultiLine(window));
  if (insert.empty()) return true;
  return MeasureInRoom(room, TextOutsideSelection(window)) + MeasureInRoom(room, insert) <= room.limit;
}

// The clipboard's text, or false when there is none.
bool ClipboardText(HWND window, std::u16string* text) {
  if (!OpenClipboard(window)) return false;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    const SIZE_T units = GlobalSize(data) / sizeof(char16_t);
    const auto* chars = static_cast<const char16_t*>(data);
    size_t length = 0;
    while (length < units && chars[length] != 0) ++length;
    text->assign(chars, length);
    found = true;
  }
  CloseClipboard();
  return found;
}

// Pasted text as the edit would take it: the first line of a single-line
// edit; the lines of a multi-line edit broken by CR LF.
std::u16string AsPasted(const std::u16string& text, bool multi_line) {
  if (!multi_line) return text.substr(0, std::min(text.size(), text.find_first_of(u"\r\n")));
  std::u16string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      lines += u"\r\n";
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      lines += text[i];
    }
  }
  return lines;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The part of a paste a text edit takes: the characters typing would take,
// up to the item's room; a line break or surrogate pair is never split.
std::u16string TextEditPaste(const TextRoom& room, HWND window, const std::u16string& pasted) {
  int64_t used = MeasureInRoom(room, TextOutsideSelection(window));
  std::u16string taken;
  for (size_t i = 0; i < pasted.size();) {
    size_t length = 1;
    if (pasted[i] == u'\r' && i + 1 < pasted.size() && pasted[i + 1] == u'\n') length = 2;
    if (IsHighSurrogate(pasted[i]) && i + 1 < pasted.size() && IsLowSurrogate(pasted[i + 1])) length = 2;
    const std::u16string_view piece(pasted.data() + i, length);
    i += length;
    if (room.ascii_only && !(length == 1 && IsAsciiLetterOrDigit(piece[0]))) continue;
    const int64_t size = MeasureInRoom(room, piece);
    if (used + size > room.limit) break;
    used += size;
    taken += piece;
  }
  return taken;
}

// Replaces the selection with the part of a paste the edit takes; the
// edit's own paste runs when it takes all of it.
LRESULT PasteFiltered(const Subject& at, const std::u16string& pasted, const std::u16string& taken, UINT message,
                      WPARAM wparam, LPARAM lparam) {
  if (taken == pasted) return Pass(at.control, at.window, message, wparam, lparam);
  if (!taken.empty()) SendMessageW(at.window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(taken.c_str()));
  return 0;
}

LRESULT OnPaste(const Subject& at, UINT message, WPARAM wparam, LPARAM lparam) {
  const uint16_t type = at.control->control_type;
  TextRoom room;
  if (type == kControlTypeTextEdit && TextRoomOf(at.control, &room)) {
    // A full edit with nothing selected takes nothing.
    if (!HasSelection(at.window) && MeasureInRoom(room, WindowText(at.window)) >= room.limit) return 0;
    std::u16string pasted;
    if (!ClipboardText(at.window, &pasted)) return Pass(at.control, at.window, message, wparam, lparam);
    pasted = AsPasted(pasted, IsMultiLine(at.window));
    return PasteFiltered(at, pasted, TextEditPaste(room, at.window, pasted), message, wparam, lparam);
  }
  if (type == kControlTypeNumericEdit) {
    std::u16string pasted;
    if (!ClipboardText(at.window, &pasted)) return Pass(at.control, at.window, message, wparam, lparam);
    pasted = AsPasted(pasted, false);
    NoteSignedInputItem(at.context, at.control);
    std::u16string taken;
    for (char16_t c : pasted) {
      if (IsNumericCharAllowed(at.context, c) != 0 && c != 0x08) taken += c;
    }
    ClearSignedInputItem(at.context);
    return PasteFiltered(at, pasted, taken, message, wparam, lparam);
  }
  return Pass(at.control, at.window, message, wparam, lparam);
}

LRESULT OnChar(const Subject& at, UINT message, WPARAM wparam, LPARAM lparam) {
  const uint16_t type = at.control->control_type;
  if (type == kControlTypeCheckList) {
    DispatchControlMessage(at.context, at.page, at.control, message, wparam, lparam);
  } else if (type == kControlTypeNumericEdit) {
    // The whole character is judged: a wide character whose low byte
    // happens to be a digit is not a digit.
    const auto c = static_cast<char16_t>(wparam);
    NoteSignedInputItem(at.context, at.control);
    const bool allowed = IsEditingKey(c) || IsNumericCharAllowed(at.context, c) != 0;
    ClearSignedInputItem(at.context);
    if (!allowed) return 0;
  } else if (type == kControlTypeTextEdit) {
    TextRoom room;
    if (TextRoomOf(at.control, &room) && !TextEditTakes(room, at.window, static_cast<char16_t>(wparam))) return 0;
  }
  return Pass(at.control, at.window, message, wparam, lparam);
}

// ---------------------------------------------------------------- numeric steps

// VK_UP and VK_DOWN on a numeric edit: one step (one display unit for a
// length) within the record's range; at the limit nothing happens.
LRESULT StepNumericEdit(const Subject& at, UINT key, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogItem* control = at.control;
  const NumericRecord* record = NumericRecordOf(control);
  if (control->descriptor == nullptr || record == nullptr) return Pass(control, at.window, message, wparam, lparam);
  const int64_t value = static_cast<int32_t>(GetItemValueByDescriptor(at.context, control->descriptor));
  int64_t maximum = record->maximum.get();
  int64_t minimum = record->minimum.get();
  int64_t step = 1;
  if ((control->flags & kDialogItemLength) != 0) {
    step = std::max<int64_t>(1, SetDisplayLength(at.context, 0, 1));
    int32_t free_maximum = 0;
    int32_t free_minimum = 0;
    if (GetFreeSizeControlLimits(at.context, control, &free_maximum, &free_minimum) != 0) {
      maximum = free_maximum;
      minimum = free_minimum;
    }
  }
  int64_t next = 0;
  if (key == VK_UP) {
    if (value + step > maximum) {
      if (value == maximum) return 0;
      next = maximum;
    } else {
      next = value + step;
    }
  } else {
    if (value - step < minimum) {
      if (value == minimum) return 0;
      next = minimum;
    } else {
      next = value - step;
    }
  }
  ControlValueEventRecord stepped{control, static_cast<int32_t>(next)};
  BroadcastEvent(at.context, kEventNumericStepped, &stepped);
  SetItemValueByDescriptor(at.context, control->descriptor, static_cast<ItemValue>(static_cast<int32_t>(next)));
  PostPaint(at.window);
  PostPaint(at.page->window);
  return 0;
}

// ---------------------------------------------------------------- image sliders

// Whether a press at the screen x lands on an arrow box of the image slider
// that cannot move its value any further.
bool IsBlockedSliderArrow(const Subject& at, int x) {
  DialogItem* control = at.control;
  const NumericRecord* record = NumericRecordOf(control);
  if (control->descriptor == nullptr || record == nullptr) return false;
  int64_t value = static_cast<int32_t>(GetItemValueByDescriptor(at.context, control->descriptor));
  if (IsSliderReversed(at.context, control)) {
    int range_min = 0;
    int range_max = 0;
    SendMessageW(at.window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&range_min), reinterpret_cast<LPARAM>(&range_max));
    // A reversed slider mirrors the value in its range.
    value = std::clamp<int64_t>(static_cast<int64_t>(range_min) + range_max - value, std::min(range_min, range_max),
                                std::max(range_min, range_max));
  }
  RECT rect{};
  if (!GetWindowRect(at.window, &rect)) return false;
  const int arrow = GetScrollArrowWidth();
  return (x <= rect.left + arrow && value <= record->minimum.get()) ||
         (x >= rect.right - arrow && value >= record->maximum.get());
}

LRESULT PressImageSlider(const Subject& at, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsShown(at.control)) return 0;
  RECT rect{};
  const POINT point = ScreenPoint(at.window, lparam);
  if (at.control->descriptor == nullptr || NumericRecordOf(at.control) == nullptr || !GetWindowRect(at.window, &rect) ||
      !HoldsPointWithEdges(rect, point.x, point.y)) {
    return Pass(at.control, at.window, message, wparam, lparam);
  }
  if (IsBlockedSliderArrow(at, point.x)) return 0;
  UpdateHoverTooltip(at.context, nullptr);
  HWND popup = nullptr;
  OnScrollSliderMessage(at.context, at.page, at.control, WM_LBUTTONDOWN, reinterpret_cast<WPARAM>(&popup), lparam);
  // The scroll bar's own procedure tracks the press until the release.
  const LRESULT result = Pass(at.control, at.window, message, wparam, lparam);
  if (popup != nullptr && IsWindow(popup)) DestroyWindow(popup);
  return result;
}

// ---------------------------------------------------------------- hover

// A picture that shows the pictures of its values is clickable where one
// of its offered values' placement boxes holds the point (relative to the
// control's top-left corner).
bool IsOverValuePicture(DriverContext* context, const DialogItem* control, const RECT& rect, int x, int y) {
  const ItemNode* node = control->node;
  if (node == nullptr || IsPickNode(node) == 0) return false;
  const int dx = x - rect.left;
  const int dy = y - rect.top;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    const void* conditions = nullptr;
    const int32_t value = GetValueRecordValue(node, record, &conditions);
    if (value == 0) continue;
    if (conditions != nullptr && (IsValueRefused(node, static_cast<uint16_t>(value), context) != 0 ||
                                  IsValueDisabled(node, static_cast<uint16_t>(value), context) != 0)) {
      continue;
    }
    for (const BitmapPlacementRow* row = GetBitmapPlacementTable(); row != nullptr && row->bitmap_id != 0; ++row) {
      if (row->bitmap_id != value) continue;
      if (dx >= row->x && dx < row->x + row->width && dy >= row->y && dy < row->y + row->height) return true;
    }
  }
  return false;
}

// The control a picture's linked-control field names: a control id in any
// page, else the first shown control of that symbol in page order.
DialogItem* FindLinkedControl(DriverContext* context, uint16_t linked) {
  if (DialogItem* found = FindDialogItem(context, nullptr, linked)) return found;
  PageTable* table = context->pages;
  for (int p = 0; table != nullptr && table->pages != nullptr && p < table->count; ++p) {
    PageDescriptor* page = &table->pages[p];
    for (int i = 0; i < page->item_count; ++i) {
      DialogItem* item = GetDialogItemAt(page, i);
      if (item != nullptr && static_cast<uint16_t>(item->symbol_id) == linked && IsShown(item)) return item;
    }
  }
  return nullptr;
}

// Something else lies over the point: a child of the page that is no
// dialog item, or a later dialog item of the page (not a tab control).
bool IsCovered(const Subject& at, int x, int y) {
  for (HWND child = GetTopWindow(at.page->window); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child == at.window || !IsWindowVisible(child)) continue;
    RECT rect{};
    if (!GetWindowRect(child, &rect) || !HoldsPoint(rect, x, y)) continue;
    if (FindDialogItemByWindow(at.context, at.page, child) == nullptr) return true;
  }
  bool after = false;
  for (int i = 0; i < at.page->item_count; ++i) {
    DialogItem* item = GetDialogItemAt(at.page, i);
    if (item == at.control) {
      after = true;
      continue;
    }
    if (!after || item == nullptr || item->control_type == kControlTypeTabs || IsHidden(item) ||
        item->window == nullptr) {
      continue;
    }
    RECT rect{};
    if (GetWindowRect(item->window, &rect) && HoldsPointWithEdges(rect, x, y)) return true;
  }
  return false;
}

LRESULT OnHitTest(const Subject& at, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogItem* control = at.control;
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  if (at.page->window == nullptr || IsCovered(at, x, y)) return Pass(control, at.window, message, wparam, lparam);

  RECT rect{};
  GetWindowRect(at.window, &rect);
  const uint16_t type = control->control_type;
  bool hand = false;
  bool illustration_hit = false;
  POINT anchor{rect.left, rect.bottom + 4};
  if (IsShown(control)) {
    if ((type == kControlTypeIconList && control->control_id != kControlOptionChoice) ||
        type == kControlTypePresetList) {
      hand = true;
    } else if (IsIllustration(control)) {
      illustration_hit = HoverIllustration(at.context, at.page, control, x, y, &anchor);
      hand = illustration_hit;
    } else if ((type == kControlTypePicture || type == kControlTypeValuePicture) && control->linked_control != 0 &&
               control->control_id != kControlPreview && control->control_id != 0) {
      hand = IsOverValuePicture(at.context, control, rect, x, y);
    }
  }
  // A picture standing for another control is clickable only while that
  // control can be used; one whose control is missing is not clickable.
  if (hand && type == kControlTypePicture && control->linked_control != 0 && !illustration_hit) {
    const DialogItem* linked = FindLinkedControl(at.context, control->linked_control);
    if (linked == nullptr || IsRuleHiddenOrGreyed(linked)) hand = false;
  }
  if (hand) {
    ShowLinkCursor(at.context);
  } else {
    RestoreSavedCursor(at.context);
  }

  if (type == kControlTypePresetList) {
    const ListCellSizeRow* cell = FindListCellSize(control->control_id);
    if (cell != nullptr && cell->width > 0 && y < rect.top + cell->height) {
      anchor.x = rect.left + ((x - rect.left) / cell->width) * cell->width + cell->width / 2;
      anchor.y = y;
    } else {
      anchor = POINT{x, y};
    }
  }
  ScreenToClient(at.page->window, &anchor);
  ShowHoverTooltip(at.context, control, at.page->window, anchor.x, anchor.y, -1);

  if (type == kControlTypeStatic || type == kControlTypePicture || type == kControlTypeValuePicture ||
      type == kControlTypeGroupBox) {
    return HTCLIENT;
  }
  if (type == kControlTypeImageSlider && IsBlockedSliderArrow(at, x)) return HTERROR;
  return Pass(control, at.window, message, wparam, lparam);
}

// ---------------------------------------------------------------- painting

LRESULT OnPaint(const Subject& at) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(at.window, &paint);
  if (dc == nullptr) return 0;
  RECT own{};
  GetWindowRect(at.window, &own);
  // Windows above the control keep their place; those that enclose it
  // (group boxes) are painted under it anyway.
  for (HWND above = GetWindow(at.window, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
    RECT rect{};
    if (!IsWindowVisible(above) || !GetWindowRect(above, &rect)) continue;
    if (rect.left <= own.left && rect.top <= own.top && rect.right >= own.right && rect.bottom >= own.bottom) continue;
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ScreenToClient(at.window, &corners[0]);
    ScreenToClient(at.window, &corners[1]);
    ExcludeClipRect(dc, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  }
  SheetEngineState& engine = Engine(at.context);
  engine.paint_dc = dc;
  if (at.control->control_type == kControlTypePicture) {
    DrawIllustrationLayers(at.context, at.page, at.control, nullptr, nullptr);
  } else if (IsSliderReversed(at.context, at.control)) {
    PaintImageSliderPlusFirst(at.context, at.page, at.control);
  } else {
    PaintImageSliderMinusFirst(at.context, at.page, at.control);
  }
  engine.paint_dc = nullptr;
  EndPaint(at.window, &paint);
  return 0;
}

LRESULT OnEraseBackground(const Subject& at, WPARAM wparam) {
  auto* dc = reinterpret_cast<HDC>(wparam);
  SheetEngineState& engine = Engine(at.context);
  RECT client{};
  GetClientRect(at.window, &client);
  auto* white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HBRUSH brush = white;
  if (IsGreyed(at.control)) {
    brush = engine.button_face_brush != nullptr ? engine.button_face_brush : GetSysColorBrush(COLOR_BTNFACE);
  } else if (at.control->control_type != kControlTypeIconList && engine.white_brush != nullptr) {
    brush = engine.white_brush;
  }
  if (dc != nullptr) FillRect(dc, &client, brush);
  return 1;
}

bool ErasesOwnBackground(const DialogItem* control) {
  const uint16_t type = control->control_type;
  return type == kControlTypePresetList || type == kControlTypeIconList || control->control_id == kControlPreview ||
         (type == kControlTypePicture && control->control_id == 0);
}

// ---------------------------------------------------------------- clicks

bool IsAvailable(const DialogItem* item) { return item != nullptr && IsShown(item); }

// The button after the selected one of the radio group that carries the
// symbol, on the first page (in page order) that has a selected button and
// a candidate; after the last one, the first unselected one.
DialogItem* NextRadioOfGroup(DriverContext* context, uint16_t symbol) {
  PageTable* table = context->pages;
  for (int p = 0; table != nullptr && table->pages != nullptr && p < table->count; ++p) {
    PageDescriptor* page = &table->pages[p];
    int selected = -1;
    for (int i = 0; i < page->item_count && selected < 0; ++i) {
      DialogItem* item = GetDialogItemAt(page, i);
      if (item != nullptr && static_cast<uint16_t>(item->symbol_id) == symbol &&
          static_cast<uint16_t>(GetDialogItemValue(context, item)) == item->control_id) {
        selected = i;
      }
    }
    if (selected < 0) continue;
    for (int i = selected + 1; i < page->item_count; ++i) {
      DialogItem* item = GetDialogItemAt(page, i);
      if (IsAvailable(item) && static_cast<uint16_t>(item->symbol_id) == symbol) return item;
    }
    for (int i = 0; i < page->item_count; ++i) {
      DialogItem* item = GetDialogItemAt(page, i);
      if (i != selected && IsAvailable(item) && static_cast<uint16_t>(item->symbol_id) == symbol) return item;
    }
  }
  return nullptr;
}

LRESULT OnRelease(const Subject& at, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogItem* control = at.control;
  PostMessageW(at.window, kMessageStepHold, 0, 0);
  if (CursorIs(PressedCursor(at.context))) SetCursor(LinkCursor(at.context));
  const uint16_t type = control->control_type;
  if (type == kControlTypeCheckList) {
    DispatchControlMessage(at.context, at.page, control, message, wparam, lparam);
    return Pass(control, at.window, message, wparam, lparam);
  }
  if (type == kControlTypeImageSlider && !IsShown(control)) return 0;
  // A key release carries no point: only a button release is a click.
  if (message != WM_LBUTTONUP) return Pass(control, at.window, message, wparam, lparam);
  const bool picture = type == kControlTypePicture || type == kControlTypeValuePicture;
  if (!picture && Engine(at.context).saved_cursor == nullptr) return Pass(control, at.window, message, wparam, lparam);
  RECT rect{};
  const POINT point = ScreenPoint(at.window, lparam);
  if (!GetWindowRect(at.window, &rect) || !HoldsPointWithEdges(rect, point.x, point.y)) {
    return Pass(control, at.window, message, wparam, lparam);
  }
  if (IsIllustration(control)) {
    if (ClickIllustration(at.context, at.page, control, point.x, point.y) != 0) return 0;
    return Pass(control, at.window, message, wparam, lparam);
  }
  DialogItem* target = control;
  if (control->linked_control != 0) {
    target = FindDialogItem(at.context, nullptr, control->linked_control);
    if (target == nullptr) target = NextRadioOfGroup(at.context, control->linked_control);
  }
  if (target == nullptr || !IsShown(target)) return Pass(control, at.window, message, wparam, lparam);
  const ControlType* target_type = FindControlType(static_cast<int16_t>(target->control_type));
  if (target_type == nullptr || target_type->on_activate == nullptr ||
      target_type->on_activate(at.context, at.page, target, message, wparam, lparam) == 0) {
    return Pass(control, at.window, message, wparam, lparam);
  }
  if (target->window != nullptr && IsWindow(target->window)) SetFocus(target->window);
  PostPaint(at.page->window);
  return 0;
}

LRESULT OnPress(const Subject& at, UINT message, WPARAM wparam, LPARAM lparam) {
  if ((message == WM_LBUTTONDOWN || message == WM_KEYDOWN) && CursorIs(LinkCursor(at.context))) {
    SetCursor(PressedCursor(at.context));
  }
  if (IsStepButton(at.control)) PostMessageW(at.window, kMessageStepHold, message, 0);
  if (at.control->control_type == kControlTypeImageSlider && message != WM_KEYDOWN) {
    return PressImageSlider(at, message, wparam, lparam);
  }
  return Pass(at.control, at.window, message, wparam, lparam);
}

// ---------------------------------------------------------------- press and hold

// The press-and-hold loop of a step button: one step at once, then from the
// fourth tick of 100 ms one per tick while the pointer stays on the button.
// It waits for messages and dispatches them, so the dialog stays alive. It
// ends on the button's private end message (any WM_APP+2), on the release
// of the mouse capture a mouse press holds, on the release of the key a key
// press holds, on WM_QUIT (handed back to the outer loop) and when the
// button is destroyed.
LRESULT RunHoldLoop(const Subject& at, UINT trigger) {
  StepLinkedControls(at.context, at.page, at.control);
  PostPaint(at.page->window);
  HWND window = at.window;
  const bool by_key = trigger == WM_KEYDOWN;
  bool captured = false;
  if (!by_key && GetCapture() != window) {
    SetCapture(window);
    captured = GetCapture() == window;
  }
  if (SetTimer(window, kHoldTimer, kHoldTickMs, nullptr) == 0) {
    if (captured && GetCapture() == window) ReleaseCapture();
    return 0;
  }
  int delay = kHoldDelayTicks;
  bool inside = true;
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0 || msg.message == kMessageStepHold) break;
    // A press whose capture went (to another window, or by a release the
    // button's own procedure took) is over: what arrives then is only
    // dispatched.
    const bool held = by_key || GetCapture() == window;
    if (held && msg.message == WM_MOUSEMOVE && !by_key) {
      POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ClientToScreen(msg.hwnd != nullptr ? msg.hwnd : window, &point);
      inside = HitTestDialogItem(at.page, point.x, point.y) == at.control;
    } else if (held && msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == kHoldTimer) {
      if (delay > 0) {
        --delay;
      } else if (inside) {
        StepLinkedControls(at.context, at.page, at.control);
        PostPaint(at.page->window);
      }
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    // A destroyed button takes its timer with it; its records may be gone.
    if (!IsWindow(window)) return 0;
    if (!held || (by_key ? msg.message == WM_KEYUP && msg.wParam == VK_SPACE : GetCapture() != window)) break;
  }
  KillTimer(window, kHoldTimer);
  if (captured && GetCapture() == window) ReleaseCapture();
  return 0;
}

// ---------------------------------------------------------------- notice icons

// Process-wide: the notice icon that last took the focus, and the
// procedure every notice icon passes to.
HWND g_focused_notice = nullptr;
WNDPROC g_notice_procedure = nullptr;

LRESULT PassNotice(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcW(NextProcedure(window, g_notice_procedure), window, message, wparam, lparam);
}

DriverContext* ContextOfParent(HWND window) {
  HWND parent = GetParent(window);
  auto* context = parent != nullptr ? reinterpret_cast<DriverContext*>(GetWindowLongPtrW(parent, DWLP_USER)) : nullptr;
  return context != nullptr && context->state != nullptr ? context : nullptr;
}

void ShowNoticeText(DriverContext* context, HWND icon, DialogItem* control) {
  const bool notice = IsFeatureGroupEnabled(context, kFeatureGroupNotices, 0) != 0 &&
                      ((control->runtime_flags & kRuntimeNoticeFlag) != 0 || IsItemNoticeActive(context, control) != 0);
  const uint16_t string_id = notice ? control->notice_string_id : control->refusal_message_id;
  if (string_id == 0) return;
  std::u16string text(kTextChars, u'\0');
  LoadResourceString(context, string_id, text.data(), kTextChars, 1);
  if (text[0] == 0) return;
  // A box under a held capture could not be answered with the mouse.
  if (GetCapture() == icon) ReleaseCapture();
  MessageBoxW(control->window != nullptr ? control->window : icon, text.c_str(), GetPrinterName(context),
              MB_ICONINFORMATION);
}

}  // namespace

int IsNumericCharAllowed(DriverContext* context, int character) {
  if (character < 0 || character > 127) return 0;
  if ((character >= '0' && character <= '9') || character == 0x08) return 1;
  if (character == (UsesDecimalComma(context) != 0 ? ',' : '.')) return 1;
  return character == '-' && GetSignedInputItem(context) != 0 ? 1 : 0;
}

LRESULT CALLBACK ControlSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* control = reinterpret_cast<DialogItem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (control == nullptr) return 0;
  HWND parent = GetParent(window);
  auto* context = parent != nullptr ? reinterpret_cast<DriverContext*>(GetWindowLongPtrW(parent, DWLP_USER)) : nullptr;
  PageDescriptor* page = context != nullptr && context->state != nullptr ? FindDialogPageByWindow(context, parent)
                                                                         : nullptr;
  if (page == nullptr) return Pass(control, window, message, wparam, lparam);
  if (PreTranslateDialogMessage(context, page, control, message, wparam, lparam) == 1) return 0;

  const Subject at{context, page, control, window};
  const uint16_t type = control->control_type;
  switch (message) {
    case WM_KILLFOCUS:
      if (type == kControlTypeNumericEdit) {
        DispatchControlMessage(context, page, control, message, wparam, lparam);
      } else if (type == kControlTypeImageSlider) {
        InvalidateRect(window, nullptr, FALSE);
      }
      return Pass(control, window, message, wparam, lparam);
    case WM_PAINT:
      if (type == kControlTypePicture || type == kControlTypeImageSlider) return OnPaint(at);
      return Pass(control, window, message, wparam, lparam);
    case WM_ERASEBKGND:
      if (ErasesOwnBackground(control)) return OnEraseBackground(at, wparam);
      return Pass(control, window, message, wparam, lparam);
    case WM_SETCURSOR:
      if (IsLinkCursorShown(context)) return 1;
      return Pass(control, window, message, wparam, lparam);
    case WM_NCHITTEST:
      return OnHitTest(at, message, wparam, lparam);
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && IsStepButton(control)) {
        // A held key repeats its key-down; only the first starts a press.
        if ((lparam & kKeyWasDown) != 0) return Pass(control, window, message, wparam, lparam);
        return OnPress(at, message, wparam, lparam);
      }
      if ((wparam == VK_UP || wparam == VK_DOWN) && type == kControlTypeNumericEdit &&
          (control->flags & kDialogItemNoArrowSteps) == 0) {
        return StepNumericEdit(at, static_cast<UINT>(wparam), message, wparam, lparam);
      }
      return Pass(control, window, message, wparam, lparam);
    case WM_KEYUP:
      if (wparam == VK_SPACE && IsStepButton(control)) return OnRelease(at, message, wparam, lparam);
      return Pass(control, window, message, wparam, lparam);
    case WM_CHAR:
      return OnChar(at, message, wparam, lparam);
    case WM_PASTE:
      return OnPaste(at, message, wparam, lparam);
    case WM_MOUSEMOVE:
      if (CursorIs(LinkCursor(context)) && (wparam & MK_LBUTTON) != 0) SetCursor(PressedCursor(context));
      return Pass(control, window, message, wparam, lparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnPress(at, message, wparam, lparam);
    case WM_LBUTTONUP:
      return OnRelease(at, message, wparam, lparam);
    case WM_RBUTTONDOWN:
      // A right press releases a left press in progress.
      if ((wparam & MK_LBUTTON) != 0) PostMessageW(window, WM_LBUTTONUP, wparam, lparam);
      return Pass(control, window, message, wparam, lparam);
    case WM_RBUTTONDBLCLK:
      // A gesture control takes the mouse itself (a static answers
      // HTCLIENT here), so its right double-click goes on to the page, which
      // tells a gesture from it, at the same point in the page's client area.
      if ((control->flags & kDialogItemGesture) != 0 && at.page->window != nullptr) {
        POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        MapWindowPoints(window, at.page->window, &point, 1);
        SendMessageW(at.page->window, message, wparam, MAKELPARAM(point.x, point.y));
        return 0;
      }
      return Pass(control, window, message, wparam, lparam);
    case kMessageStepHold:
      if (wparam != 0 && IsStepButton(control)) return RunHoldLoop(at, static_cast<UINT>(wparam));
      return 0;
    default:
      return Pass(control, window, message, wparam, lparam);
  }
}

void SubclassNoticeIcon(HWND icon) {
  if (icon == nullptr) return;
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(icon, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PictureLinkProc)));
  if (previous != nullptr && !IsOwnProcedure(previous)) g_notice_procedure = previous;
}

LRESULT CALLBACK PictureLinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* control = reinterpret_cast<DialogItem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  DriverContext* context = ContextOfParent(window);
  switch (message) {
    case WM_NCPAINT:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      if (message == WM_SETFOCUS) g_focused_notice = window;
      HWND parent = GetParent(window);
      RECT rect{};
      if (parent != nullptr && GetWindowRect(window, &rect)) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        InvalidateRect(parent, &rect, TRUE);
      }
      return PassNotice(window, message, wparam, lparam);
    }
    case WM_PAINT: {
      PageDescriptor* page =
          context != nullptr ? FindDialogPage(context, context->state->engine.current_page_id) : nullptr;
      if (control == nullptr || page == nullptr) return PassNotice(window, message, wparam, lparam);
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      DrawPreviewPicture(context, page, control, window, nullptr, kNoticePicture, 1, 0);
      if (g_focused_notice == window && GetFocus() == window && dc != nullptr) {
        RECT client{};
        GetClientRect(window, &client);
        DrawFocusRect(dc, &client);
        g_focused_notice = nullptr;
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCHITTEST: {
      RECT rect{};
      if (context == nullptr || !GetWindowRect(window, &rect) ||
          !HoldsPoint(rect, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam))) {
        return PassNotice(window, message, wparam, lparam);
      }
      if (!CursorIs(LinkCursor(context)) && LinkCursor(context) != nullptr) {
        if (!CursorIs(PressedCursor(context))) Engine(context).saved_cursor = SetCursor(LinkCursor(context));
        SetCapture(window);
      }
      return HTCLIENT;
    }
    case WM_MOUSEMOVE: {
      RECT client{};
      GetClientRect(window, &client);
      if (HoldsPoint(client, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam))) return 1;
      if (GetCapture() == window) ReleaseCapture();
      // Leaving the icon gives the pointer its cursor back.
      if (context != nullptr && IsLinkCursorShown(context)) RestoreSavedCursor(context);
      return PassNotice(window, message, wparam, lparam);
    }
    case WM_LBUTTONDOWN:
      if (context != nullptr && CursorIs(LinkCursor(context))) SetCursor(PressedCursor(context));
      return PassNotice(window, message, wparam, lparam);
    case WM_LBUTTONUP:
    case WM_KEYUP:
      if (message == WM_KEYUP && wparam != VK_SPACE) return PassNotice(window, message, wparam, lparam);
      if (context != nullptr && control != nullptr) {
        if (CursorIs(PressedCursor(context))) SetCursor(LinkCursor(context));
        ShowNoticeText(context, window, control);
      }
      if (!IsWindow(window)) return 0;
      return PassNotice(window, message, wparam, lparam);
    default:
      return PassNotice(window, message, wparam, lparam);
  }
}

void RestoreCorelWindowProcs(DriverContext* /*context*/, HWND window) {
  if (window == nullptr) return;
  if (FindWindowW(u"CorelDRAW 8.0", nullptr) == nullptr && FindWindowW(u"CorelDRAW 9.0", nullptr) == nullptr) return;
  constexpr int kClassNameChars = 48;
  for (HWND child = GetTopWindow(window); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[kClassNameChars + 1] = {};
    if (GetClassNameW(child, name, kClassNameChars + 1) <= 0) continue;
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    if (!GetClassInfoExW(nullptr, name, &info) || info.lpfnWndProc == nullptr) continue;
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(info.lpfnWndProc));
  }
}

// Text, password and numeric edits. The edits keep no state of their own:
// the bound item holds the value, and every handler derives what it does
// from the item, the control's rule node and the window text.
//
// A text edit stores its text at every change, cut to what the item holds;
// leaving it trims the blanks. A numeric edit stores every typed number
// that its item can hold, without running rules; a character that makes
// the number unstorable is taken back with a posted backspace, so the item
// keeps its last good value. When the edit loses the focus the value is
// limited to the item's range, stored, and the rules, alerts and actions of
// the edit run.
#include "code64/ui64/sheet/edit_controls.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/static_controls.h"
#include "item_numbers.h"
#include "platform/user/user.h"

namespace {

// Extension events of the numeric edits.
constexpr uint32_t kEventShownValue = 38;       // a module may show another value
constexpr uint32_t kEventTypedValue = 39;       // a typed value is about to be stored
constexpr uint32_t kEventCommittedValue = 40;   // a module may give the value to compare with
constexpr uint32_t kEventStoredByModule = 41;   // the committed value a module's value gave way to
constexpr uint32_t kEventShowsInchValue = 51;   // an inch length already shows the value

// Text edits: the password flag of the string record's second type word,
// the path limit of the 0x400000 flag, the fixed control of feature 30.
constexpr int16_t kStringShowPassword = 0x100;
constexpr int kPathLimitChars = 260;
constexpr int32_t kFeatureChangedOnlyEdit = 30;
// Told when a text holds characters its item cannot keep, and when a typed
// length was set to its nearest limit (with the limits as "%s - %s").
constexpr UINT kStringCharactersNotKept = 10090;
constexpr UINT kStringValueLimited = 10091;
constexpr UINT kStringRangePair = 13274;
constexpr uint16_t kChangedOnlyEditControl = 2408;

// Numeric edits: the typing limit without a record, the unit text's
// capacity, the focus-loss text buffer, and the free-size pages whose
// lengths are limited to the display range when the edit is left.
constexpr int kDefaultNumericChars = 6;
constexpr int kUnitTextChars = 16;
constexpr int kCommittedTextChars = 32;

// The whole units of the largest length whose 1/1200-inch count fits a
// signed 32-bit integer: millimetres and inches.
constexpr int64_t kMaxWholeMillimetres = 45455070;
constexpr int64_t kMaxWholeInches = 1789569;

constexpr int64_t kInt32Max = 0x7FFFFFFF;
constexpr WCHAR kBackspace = 8;

using TextBuffer = std::array<WCHAR, kScratchTextChars>;

bool HasState(const DriverContext* context) { return context != nullptr && context->state != nullptr; }

bool IsHidden(const DialogItem* control) { return (control->state & kDialogItemHiddenMask) != 0; }

bool IsLength(const DialogItem* control) { return (control->flags & kDialogItemLength) != 0; }

uint32_t ValueTypeOf(const DialogItem* control) {
  return control->descriptor != nullptr ? TypeCodeOf(control->descriptor->size_type) : 0;
}

bool IsIntegerType(uint32_t type) { return type >= kTypeSigned8 && type <= kTypeUnsigned32; }

bool IsTextType(uint32_t type) {
  return type == kTypeAnsiText || type == kTypeWideText || type == kTypeAnsiText2 || type == kTypeWideText2;
}

// A text item kept in one of the DEVMODE's sections (0 = not stored). A
// text edit bound to anything else keeps its window text to itself: a
// text written to a number would clear it.
bool IsStoredText(const DialogItem* control) {
  return control->descriptor != nullptr && SectionOf(control->descriptor->size_type) != 0 &&
         IsTextType(TypeCodeOf(control->descriptor->size_type));
}

const NumericRecord* NumericRecordOf(const DialogItem* control) { return GetControlNumericRecord(control); }

const StringRecord* StringRecordOf(const DialogItem* control) {
  const ItemNode* node = control->node;
  if (node == nullptr || BaseKindOf(node->type_word.get()) != BaseKindOf(kUiString)) return nullptr;
  return static_cast<const StringRecord*>(GetNodeValueRecords(node));
}

int32_t AsInt32(ItemValue value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
ItemValue AsItemValue(int32_t value) { return static_cast<ItemValue>(static_cast<uint32_t>(value)); }

int32_t ItemValueOf(DriverContext* context, DialogItem* control) {
  return AsInt32(GetItemValueByDescriptor(context, control->descriptor));
}

void StoreValue(DriverContext* context, DialogItem* control, int32_t value) {
  SetItemValueByDescriptor(context, control->descriptor, AsItemValue(value));
}

std::u16string WindowText(HWND window, int capacity = kScratchTextChars) {
  std::vector<WCHAR> buffer(static_cast<size_t>(capacity) + 1, 0);
  GetWindowTextW(window, buffer.data(), capacity);
  return std::u16string(buffer.data());
}

bool IsMultiLine(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) != 0; }

// An edit notes the signed-input item for as long as one of its handlers
// runs, so that a negative length is taken for the items that have one.
class SignedInputScope {
 public:
  SignedInputScope(DriverContext* context, DialogItem* control) : context_(context) {
    NoteSignedInputItem(context, control);
  }
  ~SignedInputScope() { ClearSignedInputItem(context_); }
  SignedInputScope(const SignedInputScope&) = delete;
  SignedInputScope& operator=(const SignedInputScope&) = delete;

 private:
  DriverContext* context_;
};

// ---------------------------------------------------------------- text edits

// `text` with every pair of characters `from` (two characters) replaced by
// `to`, read from the left: the second character of a replaced pair starts
// no other pair.
std::u16string ReplacePairs(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == from[0] && i + 1 < text.size() && text[i + 1] == from[1]) {
      out += to;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Line breaks: the item keeps backslash and 'n', the window shows CR LF.
std::u16string ToItemForm(std::u16string_view text) { return ReplacePairs(text, u"\r\n", u"\\n"); }
std::u16string ToWindowForm(std::u16string_view text) { return ReplacePairs(text, u"\\n", u"\r\n"); }

bool IsWideTextItem(uint32_t type) { return type == kTypeWideText || type == kTypeWideText2; }

// The text as the item can hold it with its terminator: an 8-bit item
// through the ANSI code page, cut at a character boundary so that no
// double-byte character is split; a wide item cut so that no surrogate
// pair is split.
std::u16string CutToItem(const ItemDescriptor* descriptor, const std::u16string& text) {
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  if (IsWideTextItem(TypeCodeOf(descriptor->size_type))) {
    const size_t room = size / 2 > 0 ? size / 2 - 1 : 0;
    if (text.size() <= room) return text;
    size_t take = room;
    if (take > 0 && text[take - 1] >= 0xD800 && text[take - 1] <= 0xDBFF) --take;
    return text.substr(0, take);
  }
  if (size <= 1) return std::u16string();
  std::vector<char> bytes(size, 0);
  ConvertWideToAnsi(bytes.data(), text.c_str(), static_cast<int>(size - 1));
  bytes[size - 1] = 0;
  std::vector<WCHAR> back(size + 1, 0);
  ConvertAnsiToWide(back.data(), bytes.data(), static_cast<int>(size));
  return std::u16string(back.data());
}

// Whether the item keeps every character of the text: a wide item does;
// an 8-bit item only the characters the ANSI code page has. What does not
// fit the item's size is no loss of this kind: it is cut, in order.
bool KeepsEveryCharacter(const ItemDescriptor* descriptor, const std::u16string& text) {
  if (IsWideTextItem(TypeCodeOf(descriptor->size_type)) || text.empty()) return true;
  // Each UTF-16 unit takes at most two bytes in the code page.
  const size_t bytes = text.size() * 2 + 1;
  if (bytes > 0x7FFFFFFF) return false;
  std::vector<char> ansi(bytes, 0);
  ConvertWideToAnsi(ansi.data(), text.c_str(), static_cast<int>(bytes));
  std::vector<WCHAR> back(bytes + 1, 0);
  ConvertAnsiToWide(back.data(), ansi.data(), static_cast<int>(bytes + 1));
  return std::u16string(back.data()) == text;
}

std::u16string ItemText(DriverContext* context, const ItemDescriptor* descriptor) {
  std::vector<WCHAR> buffer(static_cast<size_t>(FieldSizeOf(descriptor->size_type)) + 2, 0);
  if (!GetItemText(context, descriptor, buffer.data())) return std::u16string();
  return std::u16string(buffer.data());
}

// Leading and trailing blanks (0x20) removed.
std::u16string TrimBlanks(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return std::u16string();
  const size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

// ---------------------------------------------------------------- numbers

int DecimalsOf(int32_t scale) {
  int decimals = 0;
  while (scale > 1) {
    scale /= 10;
    ++decimals;
  }
  return decimals;
}

// The length scale of the display unit: 0.1 mm or 0.01 inch.
int32_t LengthScale(DriverContext* context) { return IsMetricUnit(context) ? 10 : 100; }

int32_t ScaleOf(DriverContext* context, const DialogItem* control, const NumericRecord* record) {
  if (IsLength(control)) return LengthScale(context);
  return record != nullptr ? record->number6.get() : 0;
}

// The unit text of the record; empty without one.
std::u16string UnitText(DriverContext* context, const NumericRecord* record) {
  if (record == nullptr || record->number1.get() == 0) return std::u16string();
  std::array<WCHAR, kUnitTextChars + 1> unit{};
  LoadResourceString(context, static_cast<uint16_t>(record->number1.get()), unit.data(), kUnitTextChars + 1, 0);
  return std::u16string(unit.data());
}

// How many characters a number may be typed with.
int TypedChars(const NumericRecord* record) {
  if (record == nullptr || record->number2.get() <= 0) return kDefaultNumericChars;
  return record->number2.get();
}

// The value as the edit shows it: fixed-point in the given scale, then
// the unit text.
std::u16string FormatShown(DriverContext* context, int32_t scale, int32_t value, const std::u16string& unit) {
  std::array<WCHAR, kScratchTextChars> buffer{};
  FormatFixedPoint(buffer.data(), buffer.size(), scale, value, context);
  return std::u16string(buffer.data()) + unit;
}

// A module's answer to a {control, 0} event: non-zero when it answered.
int32_t AskModules(DriverContext* context, uint32_t event, DialogItem* control) {
  ControlValueEventRecord record{control, 0};
  BroadcastEvent(context, event, &record);
  return record.value;
}

void Tell(DriverContext* context, uint32_t event, DialogItem* control, int32_t value) {
  ControlValueEventRecord record{control, value};
  BroadcastEvent(context, event, &record);
}

// Whether a value can be stored in an item of the value type; the 16-bit
// lengths keep to their positive range as signed and unsigned fields.
bool FitsValueType(uint32_t type, int64_t value) {
  switch (type) {
    case kTypeSigned8: return value >= -0x80 && value <= 0x7F;
    case kTypeSigned16: return value >= -0x8000 && value <= 0x7FFF;
    case kTypeUnsigned8: return value >= 0 && value <= 0xFF;
    case kTypeUnsigned16: return value >= 0 && value <= 0xFFFF;
    case kTypeUnsigned32: return value >= 0;
    default: return true;
  }
}

// The record's range holds the value; a broken record (minimum above
// maximum) limits nothing.
int32_t LimitToRecord(const NumericRecord* record, int32_t value) {
  if (record == nullptr) return value;
  const int32_t low = record->minimum.get();
  const int32_t high = record->maximum.get();
  if (low > high) return value;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// ParseScaledNumber's reading; false when the number's magnitude does not
// fit a signed 32-bit integer (counted in 64 bits, so that it is found as
// soon as it is reached, however many digits follow).
bool ReadScaledNumber(const WCHAR* text, int32_t scale, DriverContext* context, int32_t* out) {
  *out = 0;
  if (text == nullptr) return true;
  const WCHAR separator = UsesDecimalComma(context) != 0 ? u',' : u'.';
  const int decimals = DecimalsOf(scale);
  const auto is_digit = [](WCHAR c) { return c >= u'0' && c <= u'9'; };

  size_t at = 0;
  bool negative = false;
  for (; text[at] != 0 && !is_digit(text[at]); ++at) {
    if (text[at] == u'-') negative = true;
  }
  if (text[at] == 0) return true;

  int64_t value = 0;
  const auto add_digit = [&value](int digit) {
    value = value * 10 + digit;
    return value <= kInt32Max;
  };
  for (; is_digit(text[at]); ++at) {
    if (!add_digit(text[at] - u'0')) return false;
  }
  int read = 0;
  if (text[at] == separator) {
    for (++at; read < decimals && is_digit(text[at]); ++at, ++read) {
      if (!add_digit(text[at] - u'0')) return false;
    }
  }
  // Missing decimals are zeros; decimals beyond the scale are cut.
  for (; read < decimals; ++read) {
    if (!add_digit(0)) return false;
  }
  *out = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// Takes back the character just typed: the edit removes it, and its
// change notification checks the text again.
void TakeBackCharacter(HWND window) { PostMessageW(window, WM_CHAR, kBackspace, 0); }

// The limits of a numeric edit as the edit writes numbers ("76.2 - 215.9"
// for a length in display units, "6 - 300" for a font size), or empty
// when it has none.
std::u16string RangeText(DriverContext* context, DialogItem* control) {
  int32_t low = 0;
  int32_t high = 0;
  int32_t scale = 0;
  if (IsLength(control)) {
    if (!GetDialogItemDisplayRange(context, control, &low, &high)) return std::u16string();
    scale = LengthScale(context);
  } else {
    const NumericRecord* record = NumericRecordOf(control);
    if (record == nullptr || record->minimum.get() > record->maximum.get()) return std::u16string();
    low = record->minimum.get();
    high = record->maximum.get();
    scale = ScaleOf(context, control, record);
  }
  const std::u16string low_text = FormatShown(context, scale, low, std::u16string());
  const std::u16string high_text = FormatShown(context, scale, high, std::u16string());
  std::array<WCHAR, kScratchTextChars> format{};
  LoadResourceString(context, kStringRangePair, format.data(), kScratchTextChars, 0);
  const FormatArgument arguments[] = {{low_text.c_str(), 0}, {high_text.c_str(), 0}};
  std::array<WCHAR, kScratchTextChars> range{};
  FormatTextArguments(format.data(), arguments, 2, range.data(), range.size());
  return std::u16string(range.data());
}

// The edit shows the limit its value was set to, then the user is told
// which limits the value has.
void TellValueLimited(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  ShowNumericEditValue(context, page, control);
  const std::u16string range = RangeText(context, control);
  HWND owner = page != nullptr && page->window != nullptr ? page->window : GetParent(control->window);
  ShowWarningWithString(context, owner, kStringValueLimited, range.c_str());
}

}  // namespace

const NumericRecord* GetControlNumericRecord(const DialogItem* control) {
  const ItemNode* node = control != nullptr ? control->node : nullptr;
  if (node == nullptr || BaseKindOf(node->type_word.get()) != BaseKindOf(kUiNumeric)) return nullptr;
  return static_cast<const NumericRecord*>(GetNodeValueRecords(node));
}

int32_t ParseScaledNumber(const WCHAR* text, int32_t scale, DriverContext* context) {
  int32_t value = 0;
  return ReadScaledNumber(text, scale, context, &value) ? value : 0;
}

// ---------------------------------------------------------------- text edits

LONG_PTR FillTextEdit(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!HasState(context) || control == nullptr || control->window == nullptr) return 0;
  HWND window = control->window;
  const StringRecord* record = StringRecordOf(control);
  int limit = 0;
  if (record != nullptr && record->max_length.get() > 0) {
    limit = record->max_length.get();
    if ((control->flags & kDialogItemPathLimit) != 0 && limit > kPathLimitChars) limit = kPathLimitChars;
  } else if (control->descriptor != nullptr) {
    const auto size = static_cast<int>(FieldSizeOf(control->descriptor->size_type));
    limit = IsWideTextItem(ValueTypeOf(control)) ? size / 2 - 1 : size - 1;
  }
  if (limit > 0) SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  // A password edit always hides its text; a text edit when its record
  // asks for it.
  const bool password = control->control_type == kControlTypePasswordEdit ||
                        (record != nullptr && (record->show_flags.get() & kStringShowPassword) != 0);
  if (password && SendMessageW(window, EM_GETPASSWORDCHAR, 0, 0) != u'*') {
    SendMessageW(window, EM_SETPASSWORDCHAR, u'*', 0);
  }
  return 0;
}

LONG_PTR ShowTextEditValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!HasState(context) || control == nullptr || control->window == nullptr) return 0;
  // The refused-value picture of an edit belongs to its feature page.
  if (GetControlExtraByKind(control, kExtraRefusedPicture) != nullptr) return 0;
  HWND window = control->window;
  const std::u16string shown = WindowText(window);
  std::u16string text = shown;
  if (IsStoredText(control)) {
    text = ItemText(context, control->descriptor);
    // A text being typed stays as the user typed it (and the caret where
    // it is) while the item holds what the text becomes when stored: an
    // 8-bit item cannot hold every character, and rewriting the window
    // with the item's form at every change would move the caret to the
    // start and scramble what is typed next.
    const std::u16string typed = IsMultiLine(window) ? ToItemForm(shown) : shown;
    if (CutToItem(control->descriptor, typed) == text) return 0;
  }
  if (IsMultiLine(window)) text = ToWindowForm(text);
  if (HasModelFeature(kFeatureChangedOnlyEdit) != 0 && control->control_id == kChangedOnlyEditControl) {
    const bool changed = control->descriptor != nullptr &&
                         (control->descriptor->state & kStateChangedMask) == kStateChanged;
    if (!changed) return 0;
  }
  if (text != shown) SetWindowTextW(window, text.c_str());
  return 0;
}

LONG_PTR OnTextEditCommand(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control, WPARAM wparam,
                           LPARAM /*lparam*/) {
  if (!HasState(context) || control == nullptr || control->window == nullptr || !IsStoredText(control)) return 0;
  HWND window = control->window;
  ItemDescriptor* descriptor = control->descriptor;
  const bool multi_line = IsMultiLine(window);
  switch (HIWORD(wparam)) {
    case EN_KILLFOCUS: {
      const auto size = static_cast<int>(FieldSizeOf(descriptor->size_type));
      std::u16string text = WindowText(window, size + 1);
      if (multi_line) text = ToItemForm(text);
      if (!KeepsEveryCharacter(descriptor, text)) {
        // The item keeps what it can, in the order typed; the user is told
        // and sees the stored text before the page is accepted.
        if ((control->flags & kDialogItemKeepBlanks) == 0) text = TrimBlanks(text);
        const std::u16string kept = CutToItem(descriptor, text);
        SetItemText(context, descriptor, kept.c_str());
        SetWindowTextW(window, (multi_line ? ToWindowForm(kept) : kept).c_str());
        ShowWarningMessage(context, GetParent(window), kStringCharactersNotKept);
        return 0;
      }
      if ((control->flags & kDialogItemKeepBlanks) != 0) return 0;
      const std::u16string trimmed = TrimBlanks(text);
      if (trimmed.size() == text.size()) return 0;
      SetItemText(context, descriptor, CutToItem(descriptor, trimmed).c_str());
      const std::u16string shown = multi_line ? ToWindowForm(trimmed) : trimmed;
      SetWindowTextW(window, shown.c_str());
      return 0;
    }
    case EN_CHANGE:
    case EN_UPDATE: {
      std::u16string text = WindowText(window);
      if (multi_line) text = ToItemForm(text);
      const std::u16string kept = CutToItem(descriptor, text);
      if (kept != ItemText(context, descriptor)) SetItemText(context, descriptor, kept.c_str());
      return 1;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- numeric edits

LONG_PTR FillNumericEdit(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!HasState(context) || control == nullptr || control->window == nullptr || control->descriptor == nullptr) {
    return 0;
  }
  const NumericRecord* record = NumericRecordOf(control);
  const size_t limit = static_cast<size_t>(TypedChars(record)) + UnitText(context, record).size();
  SendMessageW(control->window, EM_LIMITTEXT, limit, 0);
  return 0;
}

LONG_PTR ShowNumericEditValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!HasState(context) || control == nullptr || control->window == nullptr || control->descriptor == nullptr) {
    return 0;
  }
  SignedInputScope signed_input(context, control);
  HWND window = control->window;
  const NumericRecord* record = NumericRecordOf(control);
  const bool length = IsLength(control);
  const int32_t scale = ScaleOf(context, control, record);
  const std::u16string text = WindowText(window);

  // What the text shows now, in the item's units.
  const bool focused = GetFocus() == window;
  bool empty = text.empty();
  int32_t typed = 0;
  if (length) {
    // A change of the display unit makes the text's number meaningless,
    // unless the user is typing it: the unit cannot change while the edit
    // has the focus, and a page that refreshes in full at every keystroke
    // marks the unit changed each time, which would take every typed
    // number back to the stored one (and a number beyond the range to its
    // limit) before the user has finished it.
    const ItemDescriptor* unit = FindItem(context, items::tdmDspUnit);
    if (unit != nullptr && (unit->state & kStateChangedMask) != 0 && !focused) empty = true;
    typed = empty ? 0 : SetDisplayLength(context, 0, ParseScaledNumber(text.c_str(), scale, context));
  } else {
    typed = ParseScaledNumber(text.c_str(), scale, context);
  }

  const int32_t stored = ItemValueOf(context, control);
  int32_t current = stored;
  if (const int32_t answer = AskModules(context, kEventShownValue, control); answer != 0) {
    current = SetDisplayLength(context, 0, answer);
  }
  bool already_shown = false;
  if (length && !IsMetricUnit(context) && AskModules(context, kEventShowsInchValue, control) != 0) {
    already_shown = ParseScaledNumber(text.c_str(), 100, context) == GetDisplayLength(context, 0, stored);
  }

  const bool changed = (control->descriptor->state & kStateChangedMask) == kStateChanged;
  const bool rewrite = (empty && !focused) || (changed && !focused) || (current != typed && !already_shown);
  if (!rewrite) return 0;

  int32_t shown = current;
  if (length && record != nullptr) {
    const int32_t low = record->minimum.get();
    const int32_t high = record->maximum.get();
    int32_t raw = current;
    if (empty) {
      // An emptied length takes the stored value back, within its range.
      const int32_t limited = raw > high ? high : (raw < low ? low : raw);
      if (limited != raw && !IsHidden(control)) StoreValue(context, control, limited);
      raw = limited;
    }
    shown = GetDisplayLength(context, 0, raw);
    int32_t display_min = 0;
    int32_t display_max = 0;
    if (GetDialogItemDisplayRange(context, control, &display_min, &display_max)) {
      // Only the rounding into display units is undone: a value that lies
      // outside the range shows as it is.
      if (shown > display_max && raw <= high) shown = display_max;
      if (shown < display_min && raw >= low) shown = display_min;
    }
  } else if (length) {
    shown = GetDisplayLength(context, 0, current);
  }
  const std::u16string formatted = FormatShown(context, scale, shown, UnitText(context, record));
  if (formatted == text) return 0;
  // A text rewritten while the user types in it stays the user's: leaving
  // the edit then tells of a length set to its limit, as it does for the
  // text typed.
  const bool typed_here = focused && SendMessageW(window, EM_GETMODIFY, 0, 0) != 0;
  SetWindowTextW(window, formatted.c_str());
  if (typed_here) SendMessageW(window, EM_SETMODIFY, TRUE, 0);
  return 0;
}

LONG_PTR OnNumericEditCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                              LPARAM /*lparam*/) {
  if (!HasState(context) || control == nullptr || control->window == nullptr || IsHidden(control)) return 0;
  HWND window = control->window;
  switch (HIWORD(wparam)) {
    case EN_SETFOCUS:
      // Its value now is what a refused change restores.
      NoteNumericEditFocus(context, page, control);
      return 0;
    case EN_UPDATE: {
      const NumericRecord* record = NumericRecordOf(control);
      if (control->descriptor == nullptr || record == nullptr || record->number1.get() == 0) return 0;
      const std::u16string unit = UnitText(context, record);
      const std::u16string text = WindowText(window);
      size_t limit = static_cast<size_t>(TypedChars(record));
      if (!unit.empty() && text.size() >= unit.size() && text.compare(text.size() - unit.size(), unit.size(), unit) == 0) {
        limit += unit.size();
      }
      SendMessageW(window, EM_LIMITTEXT, limit, 0);
      return 0;
    }
    case EN_CHANGE:
      break;
    default:
      return 0;
  }

  // Only an integer item takes a number.
  const uint32_t type = ValueTypeOf(control);
  if (!IsIntegerType(type)) return 0;
  SignedInputScope signed_input(context, control);
  const NumericRecord* record = NumericRecordOf(control);
  const bool length = IsLength(control);
  const int32_t scale = ScaleOf(context, control, record);
  const std::u16string text = WindowText(window);
  int32_t typed_display = 0;
  if (!ReadScaledNumber(text.c_str(), scale, context, &typed_display)) {
    TakeBackCharacter(window);
    return 0;
  }
  const int32_t stored = ItemValueOf(context, control);
  if (length) {
    // Lengths are checked in whole display units before their conversion,
    // which would not fit 32 bits beyond them.
    const int64_t whole = ParseScaledNumber(text.c_str(), 0, context);
    const int64_t whole_limit = IsMetricUnit(context) ? kMaxWholeMillimetres : kMaxWholeInches;
    const bool signed_input_noted = GetSignedInputItem(context) != 0;
    if ((!signed_input_noted && typed_display < 0) || whole > whole_limit || -whole > whole_limit) {
      TakeBackCharacter(window);
      return 0;
    }
  }
  const int32_t value = length ? SetDisplayLength(context, 0, typed_display) : typed_display;
  // A number the item cannot hold is taken back, whatever the control.
  if (!FitsValueType(type, value)) {
    TakeBackCharacter(window);
    return 0;
  }
  // So is a number past the far end of the item's range, which more digits
  // only take further away (a paste can bring several at once): each
  // take-back changes the text again, until what is left is in range.
  if (!length && record != nullptr && record->minimum.get() <= record->maximum.get() &&
      ((record->maximum.get() >= 0 && value > record->maximum.get()) ||
       (record->minimum.get() <= 0 && value < record->minimum.get()))) {
    TakeBackCharacter(window);
    return 0;
  }
  // A length whose text shows the stored value (in display units) keeps
  // the stored value exactly.
  if (length && typed_display == GetDisplayLength(context, 0, stored)) return 0;
  if (value == stored) return 0;
  Tell(context, kEventTypedValue, control, typed_display);
  StoreValue(context, control, value);
  return 1;
}

LONG_PTR OnNumericEditMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              WPARAM wparam, LPARAM /*lparam*/) {
  if (message != WM_KILLFOCUS || !HasState(context) || control == nullptr || control->window == nullptr ||
      control->descriptor == nullptr) {
    return 0;
  }
  HWND window = control->window;
  // The edit is left when the focus moves to another window of its own
  // page or sheet. A top-level window that takes the focus for a while
  // (the box of this edit's alert, another program) comes back to the edit:
  // committing then would post the same alert again while its box is up.
  auto* next = reinterpret_cast<HWND>(wparam);
  if (next == nullptr || !IsWindow(next) || GetAncestor(next, GA_ROOT) != GetAncestor(window, GA_ROOT)) {
    return 0;
  }
  // The focus going to a Cancel button discards what was typed: the value
  // is still limited, but no warning stops the Cancel.
  const bool cancelling = GetDlgCtrlID(next) == IDCANCEL;
  SignedInputScope signed_input(context, control);
  const NumericRecord* record = NumericRecordOf(control);
  const bool length = IsLength(control);
  const bool integer_item = IsIntegerType(ValueTypeOf(control));
  // A typed number outside its limits is set to the nearest one; the user
  // is told, so that it never happens unseen (the page may be closing). A
  // number the user did not type in the edit (its modify flag is clear
  // since the edit last showed its item) is limited as before, untold.
  const bool typed = SendMessageW(window, EM_GETMODIFY, 0, 0) != 0;
  bool limited = false;

  if (record != nullptr && integer_item) {
    const int32_t scale = ScaleOf(context, control, record);
    const std::u16string text = WindowText(window);
    const int32_t stored = ItemValueOf(context, control);
    int32_t value = 0;
    if (length) {
      // An untouched text keeps the stored value exactly.
      std::u16string formatted =
          FormatShown(context, scale, GetDisplayLength(context, 0, stored), UnitText(context, record));
      if (formatted.size() >= kCommittedTextChars) formatted.resize(kCommittedTextChars - 1);
      value = text != formatted ? SetDisplayLength(context, 0, ParseScaledNumber(text.c_str(), scale, context))
                                : stored;
    } else {
      value = ParseScaledNumber(text.c_str(), scale, context);
    }
    // What was typed beyond the item's range is not kept.
    const int32_t in_range = LimitToRecord(record, value);
    if (in_range != value) limited = true;
    value = in_range;
    const int32_t answer = AskModules(context, kEventCommittedValue, control);
    const int32_t compared = answer != 0 ? SetDisplayLength(context, 0, answer) : stored;
    if (value != compared) {
      if (answer != 0) Tell(context, kEventStoredByModule, control, value);
      StoreValue(context, control, value);
    }
  }

  ApplyControlChange(context, page, control, 0, 0);

  if (length && record != nullptr && integer_item && page != nullptr &&
      (page->page_id == kPageFreeSize || page->page_id == kPageFreeSizeInput)) {
    int32_t display_min = 0;
    int32_t display_max = 0;
    if (GetDialogItemDisplayRange(context, control, &display_min, &display_max)) {
      const int32_t before = GetDisplayLength(context, 0, ItemValueOf(context, control));
      int32_t shown = before;
      if (shown < display_min) shown = display_min;
      if (shown > display_max) shown = display_max;
      if (shown != before) limited = true;
      const int32_t value = SetDisplayLength(context, 0, shown);
      Tell(context, kEventStoredByModule, control, value);
      StoreValue(context, control, value);
    }
  }

  // Marked changed, the edit is rewritten from its item by the refresh.
  control->descriptor->state = (control->descriptor->state & ~kStateChangedMask) | kStateChanged;
  InvalidateRect(window, nullptr, FALSE);
  if (page != nullptr && page->window != nullptr) PostMessageW(page->window, WM_PAINT, 0, 0);
  if (typed && limited && !cancelling) TellValueLimited(context, page, control);
  return 0;
}

// Radio buttons, check boxes, owner-drawn static buttons and link captions,
// value pictures, formatted texts and step groups. None of the handlers
// keeps state: what a control shows is derived from its item on every show.
#include "code64/ui64/sheet/static_controls.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/bidi_query.h"
#include "code64/ui64/entry/bidi_services.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_subclass.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/user.h"

namespace {

// Characters of a caption or link string.
constexpr int kCaptionChars = 256;
// Characters of the formatted text of a plain text control.
constexpr size_t kFormattedTextChars = 1025;

// The printer reports its address into a zeroed buffer of this size; at
// most one byte less is address text.
constexpr uint32_t kPortAddressBytes = 64;
constexpr char16_t kWebScheme[] = u"http://";
constexpr size_t kWebSchemeChars = 7;

// Placement of the value images on a static button: centred on a point
// over what is drawn (link captions), or from the top-left point.
constexpr uint32_t kPlaceCentredOverDrawn = 0x51;
constexpr uint32_t kPlaceOverDrawn = 0x01;

// The link caption's text box inside the button and the gaps around its
// two strings.
constexpr int kLinkTextInset = 8;
constexpr int kLinkLineGap = 7;
constexpr int kLinkUnderlineRise = 4;

constexpr COLORREF kEmbossShadow = 0xFFFFFF;

const ExtraRecordKind9* LinkRecordOf(const DialogItem* control) {
  return static_cast<const ExtraRecordKind9*>(GetControlExtraByKind(control, kExtraLinkCaption));
}

HWND PageWindowOf(const PageDescriptor* page) { return page != nullptr ? page->window : nullptr; }

int32_t CurrentValue(DriverContext* context, DialogItem* control) {
  return static_cast<int32_t>(static_cast<uint32_t>(GetDialogItemValue(context, control)));
}

// Whether the item holds a number: integer and bit items do; text and byte
// items answer the address of their field instead, which is no value to
// show.
bool HoldsNumber(const ItemDescriptor* descriptor) {
  if (descriptor == nullptr) return false;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  return (type >= kTypeSigned8 && type <= kTypeUnsigned32) || IsBitType(type);
}

// The node's range record when it is a Numeric node.
const NumericRecord* NumericRecordOf(const ItemNode* node) {
  if (node == nullptr || BaseKindOf(node->type_word.get()) != BaseKindOf(kUiNumeric)) return nullptr;
  return static_cast<const NumericRecord*>(GetNodeValueRecords(node));
}

// Calls `each` with every listed value of the node in list order: a value
// with conditions of its own only while the rules offer it; value 0 ends
// the list.
template <typename Each>
void ForEachListedValue(DriverContext* context, const ItemNode* node, Each each) {
  if (node == nullptr) return;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    int32_t value = 0;
    const bool offered = IsRecordValueOffered(context, node, record, &value);
    if (value == 0) return;
    if (offered && !each(static_cast<uint16_t>(value))) return;
  }
}

// ---------------------------------------------------------------- label formatting

// Appends to a bounded, always terminated output.
class TextSink {
 public:
  TextSink(WCHAR* out, size_t capacity) : out_(out), capacity_(capacity) {
    if (capacity_ > 0) out_[0] = 0;
  }
  void Put(WCHAR c) {
    if (length_ + 1 >= capacity_) return;
    out_[length_++] = c;
    out_[length_] = 0;
  }
  void Put(const WCHAR* from, const WCHAR* to) {
    for (const WCHAR* c = from; c < to; ++c) Put(*c);
  }
  void Repeat(WCHAR c, size_t count) {
    for (size_t i = 0; i < count && length_ + 1 < capacity_; ++i) Put(c);
  }
  size_t length() const { return length_; }
  size_t room() const { return capacity_ > length_ ? capacity_ - length_ - 1 : 0; }

 private:
  WCHAR* out_;
  size_t capacity_;
  size_t length_ = 0;
};

// One integer conversion: flags, width, precision, length and its letter.
struct Conversion {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  size_t width = 0;
  bool has_precision = false;
  size_t precision = 0;
  int short_length = 0;  // 1 "h", 2 "hh"
  WCHAR letter = 0;
};

// Reads a decimal count, saturating far above any output size.
size_t ReadCount(const WCHAR*& at) {
  constexpr size_t kSaturated = 1u << 20;
  size_t count = 0;
  while (*at >= u'0' && *at <= u'9') {
    count = std::min(kSaturated, count * 10 + static_cast<size_t>(*at - u'0'));
    ++at;
  }
  return count;
}

// Parses the conversion after a "%"; `at` ends after it. False for
// anything but an integer conversion.
bool ParseConversion(const WCHAR*& at, Conversion* conversion) {
  for (;; ++at) {
    if (*at == u'-') conversion->left = true;
    else if (*at == u'+') conversion->plus = true;
    else if (*at == u' ') conversion->space = true;
    else if (*at == u'#') conversion->alternate = true;
    else if (*at == u'0') conversion->zero = true;
    else break;
  }
  conversion->width = ReadCount(at);
  if (*at == u'.') {
    ++at;
    conversion->has_precision = true;
    conversion->precision = ReadCount(at);
  }
  // Length modifiers; the value is 32 bits whatever the modifier says,
  // except that "h" and "hh" narrow it as printf would.
  if (at[0] == u'h' && at[1] == u'h') {
    conversion->short_length = 2;
    at += 2;
  } else if (at[0] == u'h') {
    conversion->short_length = 1;
    ++at;
  } else if (at[0] == u'l' && at[1] == u'l') {
    at += 2;
  } else if (at[0] == u'I' && ((at[1] == u'6' && at[2] == u'4') || (at[1] == u'3' && at[2] == u'2'))) {
    at += 3;
  } else if (at[0] == u'l' || at[0] == u'j' || at[0] == u'z' || at[0] == u't') {
    ++at;
  }
  switch (*at) {
    case u'd':
    case u'i':
    case u'u':
    case u'o':
    case u'x':
    case u'X':
      conversion->letter = *at++;
      return true;
    default:
      return false;
  }
}

void WriteConversion(const Conversion& c, int32_t value, TextSink& sink) {
  const bool is_signed = c.letter == u'd' || c.letter == u'i';
  int64_t number = value;
  if (c.short_length == 1) number = is_signed ? static_cast<int16_t>(value) : static_cast<uint16_t>(value);
  if (c.short_length == 2) number = is_signed ? static_cast<int8_t>(value) : static_cast<uint8_t>(value);
  if (!is_signed && c.short_length == 0) number = static_cast<uint32_t>(value);
  const bool negative = is_signed && number < 0;
  uint64_t magnitude = negative ? static_cast<uint64_t>(-number) : static_cast<uint64_t>(number);
  const unsigned base = c.letter == u'o' ? 8 : (c.letter == u'x' || c.letter == u'X') ? 16 : 10;
  const char* digit_set = c.letter == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  WCHAR digits[24];
  size_t count = 0;
  for (uint64_t rest = magnitude; rest != 0; rest /= base) digits[count++] = static_cast<WCHAR>(digit_set[rest % base]);
  // Precision 0 writes nothing for the value 0.
  if (count == 0 && !(c.has_precision && c.precision == 0)) digits[count++] = u'0';
  size_t zeros = c.has_precision && c.precision > count ? c.precision - count : 0;
  if (c.alternate && base == 8 && zeros == 0 && (count == 0 || digits[count - 1] != u'0')) zeros = 1;

  WCHAR prefix[2];
  size_t prefix_length = 0;
  if (negative) prefix[prefix_length++] = u'-';
  else if (is_signed && c.plus) prefix[prefix_length++] = u'+';
  else if (is_signed && c.space) prefix[prefix_length++] = u' ';
  if (c.alternate && base == 16 && magnitude != 0) {
    prefix[0] = u'0';
    prefix[1] = c.letter;
    prefix_length = 2;
  }

  const size_t body = prefix_length + zeros + count;
  size_t pad = c.width > body ? std::min(c.width - body, sink.room()) : 0;
  if (c.zero && !c.left && !c.has_precision) {
    zeros += pad;
    pad = 0;
  }
  if (!c.left) sink.Repeat(u' ', pad);
  sink.Put(prefix, prefix + prefix_length);
  sink.Repeat(u'0', std::min(zeros, sink.room()));
  for (size_t i = count; i > 0; --i) sink.Put(digits[i - 1]);
  if (c.left) sink.Repeat(u' ', pad);
}

// ---------------------------------------------------------------- web address

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A port: 1 to 5 digits, 1-65535.
bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t port = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  return port >= 1 && port <= 65535;
}

// Four decimal parts of 0-255, without leading zeros.
bool IsIpv4(std::string_view text) {
  int parts = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    uint32_t value = 0;
    for (char c : part) {
      if (!IsDigit(c)) return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 255 || ++parts > 4) return false;
    start = end + 1;
  }
  return parts == 4;
}

// Labels of letters, digits and inner hyphens (1-63 characters each)
// joined by dots, at most 253 characters; a name whose last label is all
// digits must be an IPv4 address.
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  size_t start = 0;
  std::string_view last;
  while (start <= text.size()) {
    size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view label = text.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!IsLetterOrDigit(c) && c != '-') return false;
    }
    last = label;
    start = end + 1;
  }
  const bool numeric_end = std::all_of(last.begin(), last.end(), IsDigit);
  return !numeric_end || IsIpv4(text);
}

// Up to eight groups of 1-4 hex digits joined by ":", at most one "::"
// standing for the missing groups, optionally ending in an IPv4 address
// that counts as two groups.
bool IsIpv6(std::string_view text) {
  if (text.size() < 2 || text.size() > 45) return false;
  const size_t gap = text.find("::");
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
  int groups = 0;
  auto count_groups = [&groups](std::string_view side, bool may_end_in_ipv4) {
    if (side.empty()) return true;
    size_t start = 0;
    while (start <= side.size()) {
      size_t end = side.find(':', start);
      const bool last = end == std::string_view::npos;
      if (last) end = side.size();
      const std::string_view group = side.substr(start, end - start);
      if (last && may_end_in_ipv4 && group.find('.') != std::string_view::npos) {
        if (!IsIpv4(group)) return false;
        groups += 2;
        return true;
      }
      if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), IsHexDigit)) return false;
      ++groups;
      start = end + 1;
    }
    return true;
  };
  if (gap == std::string_view::npos) return count_groups(text, true) && groups == 8;
  return count_groups(text.substr(0, gap), false) && count_groups(text.substr(gap + 2), true) && groups <= 7;
}

// host, host:port, [IPv6] or [IPv6]:port.
bool IsWebHost(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || !IsIpv6(text.substr(1, close - 1))) return false;
    const std::string_view rest = text.substr(close + 1);
    return rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)));
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return IsHostName(text);
  return IsHostName(text.substr(0, colon)) && IsPort(text.substr(colon + 1));
}

// ---------------------------------------------------------------- drawing

struct DrawState {
  HDC dc;
  RECT item;
  bool pressed;
  bool focused;
};

// The two strings of a link caption, for the enabled or the embossed look.
void DrawLinkStrings(HDC dc, const RECT& box, const WCHAR* first, const WCHAR* second, int first_height, int shift) {
  RECT first_box{box.left + shift, box.top + shift, box.right + shift, box.bottom + shift};
  DrawTextW(dc, first, -1, &first_box, DT_WORDBREAK);
  RECT second_box = first_box;
  second_box.top += first_height + kLinkLineGap;
  DrawTextW(dc, second, -1, &second_box, DT_WORDBREAK);
}

// A link caption: face without label, then the first string and, below
// it, the second, with a line above the second when the record asks.
void DrawLinkCaption(DriverContext* context, PageDescriptor* page, DialogItem* control, const ExtraRecordKind9& link,
                     const DrawState& state) {
  RECT face = state.item;
  DrawControlFace(context, page, control, nullptr, state.dc, &face, kFaceBorder3d, state.pressed ? 1 : 0,
                  state.focused ? 1 : 0);
  HDC dc = state.dc;
  const auto font = reinterpret_cast<HGDIOBJ>(
      control->window != nullptr ? SendMessageW(control->window, WM_GETFONT, 0, 0) : 0);
  HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  const int old_mode = SetBkMode(dc, TRANSPARENT);

  const RECT& item = state.item;
  const RECT box{item.left + (item.bottom - item.top), item.top + kLinkTextInset, item.right - kLinkTextInset,
                 item.bottom - kLinkTextInset};
  WCHAR first[kCaptionChars] = {};
  WCHAR second[kCaptionChars] = {};
  LoadResourceString(context, link.first_string_id, first, kCaptionChars, 1);
  LoadResourceString(context, link.second_string_id, second, kCaptionChars, 1);
  SIZE size{};
  MeasureText(dc, first, &size);
  const int line_y = box.top + size.cy + kLinkLineGap - kLinkUnderlineRise;

  const bool enabled = control->window != nullptr ? IsWindowEnabled(control->window) != FALSE : true;
  if (enabled) {
    DrawLinkStrings(dc, box, first, second, size.cy, 0);
    if (link.underline != 0) {
      MoveToEx(dc, box.left, line_y, nullptr);
      LineTo(dc, box.right, line_y);
    }
  } else {
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    const COLORREF old_colour = SetTextColor(dc, kEmbossShadow);
    DrawLinkStrings(dc, box, first, second, size.cy, 1);
    SetTextColor(dc, grey);
    DrawLinkStrings(dc, box, first, second, size.cy, 0);
    SetTextColor(dc, old_colour);
    if (link.underline != 0) {
      HPEN pen = CreatePen(PS_SOLID, 1, grey);
      HGDIOBJ old_pen = pen != nullptr ? SelectObject(dc, pen) : nullptr;
      MoveToEx(dc, box.left, line_y, nullptr);
      LineTo(dc, box.right, line_y);
      if (pen != nullptr) {
        SelectObject(dc, old_pen);
        DeleteObject(pen);
      }
    }
  }
  SetBkMode(dc, old_mode);
  if (old_font != nullptr) SelectObject(dc, old_font);
}

// The state of the radio button or check box a command came from, read
// from the page; false for a control without an item or a page without a
// window.
bool ReadButtonState(PageDescriptor* page, const DialogItem* control, WPARAM wparam, UINT* checked) {
  HWND page_window = PageWindowOf(page);
  if (control == nullptr || control->descriptor == nullptr || page_window == nullptr) return false;
  *checked = IsDlgButtonChecked(page_window, LOWORD(wparam));
  return true;
}

// Only a button whose state disagrees with its item acts: unchecked while
// the item is on, or checked while it is off. An indeterminate state never
// does, nor an item that is neither on nor off.
bool ButtonDisagrees(UINT checked, bool item_on, bool item_off) {
  return (checked == BST_UNCHECKED && item_on) || (checked == BST_CHECKED && item_off);
}

// Whether the caption of a static button shows text: 0xFFFF none, 0 the
// "..." label, any other id its string.
bool HasCaptionText(DriverContext* context, const DialogItem* control) {
  WCHAR text[kControlLabelChars] = {};
  LoadControlLabel(context, LookUpControlTextId(context, control), text);
  ClearControlTextId(context);
  return text[0] != 0;
}

}  // namespace

// ---------------------------------------------------------------- radio buttons

LONG_PTR ActivateRadio(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT /*message*/,
                       WPARAM /*wparam*/, LPARAM /*lparam*/) {
  if (control == nullptr || control->descriptor == nullptr) return 0;
  ChangeControlValue(context, page, control, control->control_id);
  return 1;
}

LONG_PTR ShowRadioValue(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  HWND page_window = PageWindowOf(page);
  if (control == nullptr || control->descriptor == nullptr || page_window == nullptr) return 0;
  const bool selected = static_cast<uint16_t>(GetDialogItemValue(context, control)) == control->control_id;
  CheckDlgButton(page_window, control->control_id, selected ? BST_CHECKED : BST_UNCHECKED);
  return 1;
}

LONG_PTR OnRadioCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                        LPARAM /*lparam*/) {
  UINT checked = BST_UNCHECKED;
  if (!ReadButtonState(page, control, wparam, &checked)) return 0;
  const bool holds_this = static_cast<uint16_t>(GetDialogItemValue(context, control)) == control->control_id;
  if (!ButtonDisagrees(checked, holds_this, !holds_this)) return 0;
  ChangeControlValue(context, page, control, control->control_id);
  return 1;
}

// ---------------------------------------------------------------- check boxes

LONG_PTR ActivateCheck(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT /*message*/,
                       WPARAM /*wparam*/, LPARAM /*lparam*/) {
  if (control == nullptr || control->descriptor == nullptr) return 0;
  const int32_t value = CurrentValue(context, control);
  // A box holding anything but 0 or 1 shows that state and takes no click.
  if (value != 0 && value != 1) return 0;
  ChangeControlValue(context, page, control, value == 0 ? 1 : 0);
  return 1;
}

LONG_PTR ShowCheckValue(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  HWND page_window = PageWindowOf(page);
  if (control == nullptr || control->descriptor == nullptr || page_window == nullptr) return 0;
  CheckDlgButton(page_window, control->control_id, static_cast<UINT>(GetDialogItemValue(context, control)));
  return 1;
}

LONG_PTR OnCheckCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                        LPARAM /*lparam*/) {
  UINT checked = BST_UNCHECKED;
  if (!ReadButtonState(page, control, wparam, &checked)) return 0;
  const int32_t value = CurrentValue(context, control);
  if (!ButtonDisagrees(checked, value == 1, value == 0)) return 0;
  ChangeControlValue(context, page, control, value == 0 ? 1 : 0);
  return 1;
}

// ---------------------------------------------------------------- static buttons and link captions

LONG_PTR FillStaticCaption(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (control == nullptr) return 1;
  const uint16_t caption = LookUpControlTextId(context, control);
  if (caption != 0 && control->window != nullptr) {
    WCHAR text[kCaptionChars] = {};
    if (caption != kNoCaption) LoadResourceString(context, caption, text, kCaptionChars, 1);
    SetWindowTextW(control->window, text);
  }
  ClearControlTextId(context);
  return 1;
}

LONG_PTR FillLinkCaption(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  const ExtraRecordKind9* link = LinkRecordOf(control);
  if (link == nullptr || control->window == nullptr) return 1;
  WCHAR first[kCaptionChars] = {};
  WCHAR second[kCaptionChars] = {};
  LoadResourceString(context, link->first_string_id, first, kCaptionChars, 1);
  LoadResourceString(context, link->second_string_id, second, kCaptionChars, 1);
  WCHAR text[2 * kCaptionChars + 1] = {};
  TextSink sink(text, std::size(text));
  sink.Put(first, first + std::char_traits<WCHAR>::length(first));
  sink.Put(u' ');
  sink.Put(second, second + std::char_traits<WCHAR>::length(second));
  SetWindowTextW(control->window, text);
  return 1;
}

bool BuildPrinterWebAddress(const char* address, size_t size, WCHAR* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return false;
  out[0] = 0;
  if (address == nullptr) return false;
  const std::string_view host(address, strnlen(address, size));
  if (!IsWebHost(host) || kWebSchemeChars + host.size() + 1 > capacity) return false;
  size_t at = 0;
  for (size_t i = 0; i < kWebSchemeChars; ++i) out[at++] = kWebScheme[i];
  for (char c : host) out[at++] = static_cast<WCHAR>(c);
  out[at] = 0;
  return true;
}

bool IsPrinterWebHost(const char* address, size_t size) {
  return address != nullptr && IsWebHost(std::string_view(address, strnlen(address, size)));
}

bool OpenPrinterWebPage(const char* address, size_t size) {
  WCHAR url[kWebSchemeChars + kPortAddressBytes] = {};
  if (!BuildPrinterWebAddress(address, size, url, std::size(url))) return false;
  ShellExecuteW(nullptr, nullptr, url, nullptr, nullptr, SW_SHOWNORMAL);
  return true;
}

LONG_PTR OnStaticCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                         LPARAM /*lparam*/) {
  if (control == nullptr) return 0;
  // Only a click acts; focus and paint notifications of the button do not.
  const WORD code = HIWORD(wparam);
  if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return 0;
  if (control->control_id == kControlBasicWebPage || control->control_id == kControlPresetWebPage) {
    // Only an address the printer reported, and only a well-formed host,
    // is opened: never "http://" alone nor whatever text the query left.
    char address[kPortAddressBytes] = {};
    if (GetPrinterPortAddress(context, address, kPortAddressBytes) != 0) {
      OpenPrinterWebPage(address, kPortAddressBytes - 1);
    }
    return 1;
  }
  if (control->node != nullptr && RunControlAlert(context, page, control->node) == 0) {
    ApplyControlRules(context, page, control->node, control->action_number);
  }
  return 1;
}

LONG_PTR DrawStaticControl(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                           WPARAM /*wparam*/, LPARAM lparam) {
  if (control == nullptr || lparam == 0) return 0;
  if (message == WM_MEASUREITEM) {
    RECT client{};
    if (control->window == nullptr || !GetClientRect(control->window, &client)) return 0;
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
    measure->itemWidth = static_cast<UINT>(client.right - client.left);
    measure->itemHeight = static_cast<UINT>(client.bottom - client.top);
    return 1;
  }
  if (message != WM_DRAWITEM) return 0;
  const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  if ((draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)) == 0 || draw->hDC == nullptr) return 0;
  const DrawState state{draw->hDC, draw->rcItem, (draw->itemState & ODS_SELECTED) != 0,
                        (draw->itemAction & ODA_FOCUS) != 0 || (draw->itemState & ODS_FOCUS) != 0};

  const ExtraRecordKind9* link = LinkRecordOf(control);
  int caption_width = 0;
  if (link != nullptr) {
    DrawLinkCaption(context, page, control, *link, state);
  } else {
    RECT face = state.item;
    LookUpControlTextId(context, control);
    caption_width = DrawControlFace(context, page, control, control->window, state.dc, &face, kFaceBorder3d,
                                    state.pressed ? 1 : 0, state.focused ? 1 : 0);
    ClearControlTextId(context);
  }

  // The images of the listed values, all at one place: the last is on top.
  if (control->node != nullptr) {
    const RECT& item = state.item;
    const int width = item.right - item.left;
    const int height = item.bottom - item.top;
    int x = 0;
    int y = 0;
    uint32_t placement = 0;
    if (link != nullptr) {
      x = item.left + height / 2;
      y = (item.top + item.bottom) / 2;
      placement = kPlaceCentredOverDrawn;
    } else {
      // Left of a centred caption, else a centred square.
      x = HasCaptionText(context, control) ? width / 2 - caption_width / 2 - height : width / 2 - height / 2;
      y = 2;
      placement = kPlaceOverDrawn;
    }
    RECT area = item;
    ForEachListedValue(context, control->node, [&](uint16_t value) {
      DrawPictureBitmap(context, page, control, state.dc, &area, x, y, value, placement, 1);
      return true;
    });
  }
  return 1;
}

LRESULT CALLBACK StaticControlProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The engine sets the user data as it subclasses the window; until then
  // the message belongs to no control.
  if (GetWindowLongPtrW(window, GWLP_USERDATA) == 0) return 0;
  return ControlSubclassProc(window, message, wparam, lparam);
}

// ---------------------------------------------------------------- pictures

std::vector<uint16_t> GetPictureValueIcons(DriverContext* context, const DialogItem* control) {
  std::vector<uint16_t> icons;
  if (control == nullptr || control->node == nullptr) return icons;
  const ItemNode* node = control->node;
  // A single-choice picture of its own shows its value's icon; a picture
  // linked to another control, or of any other node, shows every value's.
  const bool pick_one = UiTypeOf(node->type_word.get()) == kUiPickOne;
  uint16_t shown = 0;
  if (pick_one && control->linked_control == 0) {
    shown = static_cast<uint16_t>(GetItemValueByDescriptor(context, control->descriptor));
  }
  ForEachListedValue(context, node, [&](uint16_t value) {
    if (shown != 0 && value != shown) return true;
    icons.push_back(value);
    return !pick_one;
  });
  return icons;
}

LONG_PTR ShowPictureValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (control == nullptr || control->window == nullptr) return 0;
  const std::vector<uint16_t> icons = GetPictureValueIcons(context, control);
  for (uint16_t icon : icons) DrawWindowIcon(context, control->window, icon);
  return icons.empty() ? 0 : 1;
}

LONG_PTR RedrawPictureControl(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* control) {
  if (control == nullptr || control->window == nullptr) return 0;
  InvalidateRect(control->window, nullptr, FALSE);
  return 1;
}

// ---------------------------------------------------------------- formatted text

size_t FormatLabelValue(const WCHAR* label, int32_t value, WCHAR* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  TextSink sink(out, capacity);
  if (label == nullptr) return 0;
  for (const WCHAR* at = label; *at != 0;) {
    if (*at != u'%') {
      sink.Put(*at++);
      continue;
    }
    if (at[1] == u'%') {
      sink.Put(u'%');
      at += 2;
      continue;
    }
    const WCHAR* start = at++;
    Conversion conversion;
    if (ParseConversion(at, &conversion)) {
      WriteConversion(conversion, value, sink);
    } else {
      // Not an integer conversion: the "%" stays as written and the text
      // after it is copied as plain text.
      sink.Put(*start);
      at = start + 1;
    }
  }
  return sink.length();
}

size_t FormatTextArguments(const WCHAR* format, const FormatArgument* arguments, size_t count, WCHAR* out,
                           size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  TextSink sink(out, capacity);
  if (format == nullptr) return 0;
  if (arguments == nullptr) count = 0;
  size_t next = 0;
  for (const WCHAR* at = format; *at != 0;) {
    if (*at != u'%') {
      sink.Put(*at++);
      continue;
    }
    if (at[1] == u'%') {
      sink.Put(u'%');
      at += 2;
      continue;
    }
    const WCHAR* start = at++;
    Conversion conversion;
    const bool integer = ParseConversion(at, &conversion);
    // A conversion that is not an integer one stops at its letter: "s" and
    // "S" (after "l", "h" or "w") take a text.
    bool text = false;
    if (!integer) {
      if (at[0] == u'w' && at[1] == u's') ++at;
      text = *at == u's' || *at == u'S';
      if (text) ++at;
    }
    const FormatArgument* argument = next < count ? &arguments[next] : nullptr;
    if (integer && argument != nullptr && argument->text == nullptr) {
      WriteConversion(conversion, argument->number, sink);
      ++next;
    } else if (text && argument != nullptr && argument->text != nullptr) {
      const WCHAR* end = argument->text;
      while (*end != 0 && (!conversion.has_precision || static_cast<size_t>(end - argument->text) < conversion.precision)) {
        ++end;
      }
      const auto length = static_cast<size_t>(end - argument->text);
      const size_t pad = conversion.width > length ? std::min(conversion.width - length, sink.room()) : 0;
      if (!conversion.left) sink.Repeat(u' ', pad);
      sink.Put(argument->text, end);
      if (conversion.left) sink.Repeat(u' ', pad);
      ++next;
    } else {
      // No argument of its kind left, or no conversion at all: the "%"
      // stays as written and the text after it is copied as plain text.
      sink.Put(*start);
      at = start + 1;
    }
  }
  return sink.length();
}

LONG_PTR ShowFormattedValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (control == nullptr || control->node == nullptr || control->window == nullptr || context == nullptr ||
      context->state == nullptr) {
    return 0;
  }
  std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[kFormattedTextChars]);
  if (text == nullptr) return 0;
  text[0] = 0;
  // A text item has no number to put into its label.
  const int32_t value = HoldsNumber(control->descriptor) ? CurrentValue(context, control) : 0;
  WCHAR* label = context->state->scratch;
  bool any = false;
  ForEachListedValue(context, control->node, [&](uint16_t string_id) {
    LoadResourceString(context, string_id, label, kScratchTextChars, 1);
    if (label[0] != 0) {
      FormatLabelValue(label, value, text.get(), kFormattedTextChars);
      any = true;
    }
    return true;
  });
  if (any) SetWindowTextW(control->window, text.get());
  return any ? 1 : 0;
}

// ---------------------------------------------------------------- step groups

int StepLinkedControls(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  const auto* group = static_cast<const ExtraRecordKind5*>(GetControlExtraByKind(control, kExtraStepGroup));
  if (group == nullptr || group->rows == nullptr || page == nullptr) return 1;
  for (int16_t i = 0; i < group->row_count; ++i) {
    const StepRow& row = group->rows[i];
    DialogItem* target = FindDialogItem(context, page, row.control_id);
    if (target == nullptr || target->descriptor == nullptr) continue;
    const NumericRecord* range = NumericRecordOf(target->node);
    if (range == nullptr) continue;
    int64_t value = static_cast<int64_t>(CurrentValue(context, target)) + row.step;
    value = std::min<int64_t>(value, range->maximum.get());
    value = std::max<int64_t>(value, range->minimum.get());
    SetDialogItemValue(context, target, static_cast<ItemValue>(static_cast<uint32_t>(static_cast<int32_t>(value))));
  }
  return 1;
}

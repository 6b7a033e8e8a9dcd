#include "code64/ui64/sheet/hover_tooltips.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/pages/preset_pages.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/user.h"

namespace {

// Control types with tooltips of their own kind.
constexpr uint16_t kTypeCombo = 43;
constexpr uint16_t kTypeDropList = 45;
constexpr uint16_t kTypeChoiceCombo = 48;
constexpr uint16_t kTypePresetList = 50;
// The printer illustration's pictures: their regions lie one above the
// other, so a spot is told apart by its y.
constexpr uint16_t kIllustrationMain = 2067;
constexpr uint16_t kIllustrationSecond = 3203;

// Distances kept from the usable area's edges, the frame around the text
// and the text's inset when painted.
constexpr int kEdgeGapX = 16;
constexpr int kEdgeGapY = 12;
constexpr int kFrameExtraWidth = 8;
constexpr int kFrameExtraHeight = 6;
constexpr int kTextInset = 2;

// The longest text a tooltip holds.
constexpr size_t kTooltipTextChars = kScratchTextChars - 1;

HoverTooltipState& Tooltip(DriverContext* context) { return context->state->engine.tooltip; }

bool IsComboType(uint16_t type) { return type == kTypeCombo || type == kTypeChoiceCombo; }

// A copy of a window's font (same face and height) selected into a DC for
// as long as it lives; the DC keeps its own font when the window has none.
class SelectedFontCopy {
 public:
  SelectedFontCopy(HDC dc, HWND window) : dc_(dc) {
    const auto source = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    if (dc == nullptr || source == nullptr || GetObjectW(source, sizeof face, &face) != sizeof face) return;
    font_ = CreateFontIndirectW(&face);
    if (font_ != nullptr) old_ = SelectObject(dc, font_);
  }
  ~SelectedFontCopy() {
    if (font_ == nullptr) return;
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  SelectedFontCopy(const SelectedFontCopy&) = delete;
  SelectedFontCopy& operator=(const SelectedFontCopy&) = delete;

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A memory DC for measuring, freed with it.
class MeasuringDC {
 public:
  MeasuringDC() : dc_(CreateCompatibleDC(nullptr)) {}
  ~MeasuringDC() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  MeasuringDC(const MeasuringDC&) = delete;
  MeasuringDC& operator=(const MeasuringDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// The text's extent when its lines are drawn one below the other: the
// widest line, and the lines' heights added up (an empty line is as high
// as the font). `separator` ends a line; a line feed right after a carriage
// return belongs to it.
SIZE MeasureLines(HDC dc, std::u16string_view text, char16_t separator) {
  SIZE font{};
  MeasureText(dc, nullptr, &font);
  SIZE total{};
  size_t start = 0;
  while (true) {
    const size_t end = std::min(text.find(separator, start), text.size());
    const std::u16string line(text.substr(start, end - start));
    SIZE extent{};
    if (!line.empty()) MeasureText(dc, line.c_str(), &extent);
    total.cx = std::max(total.cx, extent.cx);
    total.cy += extent.cy > 0 ? extent.cy : font.cy;
    if (end >= text.size()) break;
    start = end + 1;
    if (separator == u'\r' && start < text.size() && text[start] == u'\n') ++start;
  }
  return total;
}

// A list or combo entry's own text, cut to what a tooltip holds.
std::u16string EntryText(HWND window, bool combo, LRESULT index) {
  const LRESULT length = SendMessageW(window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
  const LRESULT copied = SendMessageW(window, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(text.data()));
  if (copied <= 0) return {};
  text.back() = 0;
  std::u16string result(text.data());
  if (result.size() > kTooltipTextChars) result.resize(kTooltipTextChars);
  return result;
}

// The decorated string of that id from the language module.
std::u16string ResourceText(DriverContext* context, UINT string_id) {
  std::vector<WCHAR> text(kScratchTextChars, 0);
  LoadResourceString(context, string_id, text.data(), kScratchTextChars, 1);
  text.back() = 0;
  return std::u16string(text.data());
}

// The text of a combo entry: the string its value names, else the entry's
// own text.
std::u16string ComboEntryText(DriverContext* context, const DialogItem* control, LRESULT index) {
  const LRESULT data = SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  const uint16_t string_id = data != CB_ERR ? GetValueTextId(control, static_cast<uint16_t>(data)) : 0;
  if (data != CB_ERR && string_id != 0) return ResourceText(context, string_id);
  return EntryText(control->window, true, index);
}

// The comment of the preset a preset-list entry stands for: the entry's
// text is the preset's key in the printer's section of the settings ini.
// Read straight from the ini, so that the working settings, their change
// marks and the history stay as they are. A backslash followed by "n"
// becomes a line break.
std::u16string PresetComment(DriverContext* context, const DialogItem* control, LRESULT entry) {
  std::vector<WCHAR> stored(kScratchTextChars, 0);
  ReadPresetEntryText(context, control->window, static_cast<int32_t>(entry), kPresetKindComment, stored.data());
  stored.back() = 0;
  std::u16string comment;
  for (const WCHAR* at = stored.data(); *at != 0; ++at) {
    if (at[0] == u'\\' && at[1] == u'n') {
      comment += u"\r\n";
      ++at;
    } else {
      comment += *at;
    }
  }
  if (comment.size() > kTooltipTextChars) comment.resize(kTooltipTextChars);
  return comment;
}

// What a tooltip shows and how large its text is; no text: no tooltip.
struct TooltipText {
  std::u16string text;
  SIZE extent{};
};

// The preset-list entry under the anchor (page coordinates): its comment,
// and the anchor moved to the middle of the entry's cell.
TooltipText PresetEntryTooltip(DriverContext* context, const DialogItem* control, HWND page_window, HDC dc,
                               POINT* anchor) {
  TooltipText result;
  RECT frame{};
  const ListCellSizeRow* cell = FindListCellSize(control->control_id);
  if (cell == nullptr || cell->width == 0 || !GetWindowRect(control->window, &frame)) return result;
  POINT corner{frame.left, frame.top};
  ScreenToClient(page_window, &corner);
  if (anchor->x < corner.x || anchor->y >= corner.y + cell->height) return result;
  const int column = (anchor->x - corner.x) / cell->width;
  const LRESULT entry = column + SendMessageW(control->window, LB_GETTOPINDEX, 0, 0);
  if (entry < 0 || entry >= SendMessageW(control->window, LB_GETCOUNT, 0, 0)) return result;
  anchor->x = corner.x + column * cell->width + cell->width / 2;
  anchor->y = corner.y + cell->height / 2;
  result.text = PresetComment(context, control, entry);
  result.extent = MeasureLines(dc, result.text, u'\r');
  return result;
}

// The text of the control's tooltip at that spot, measured in the page's
// font; empty when the control has none there.
TooltipText ComposeTooltip(DriverContext* context, const DialogItem* control, HWND page_window, int32_t list_index,
                           POINT* anchor) {
  MeasuringDC measuring;
  HDC dc = measuring.get();
  if (dc == nullptr) return {};
  SelectedFontCopy font(dc, page_window);
  TooltipText result;
  if (control->tooltip_id != 0) {
    result.text = ResourceText(context, control->tooltip_id);
    result.extent = MeasureLines(dc, result.text, u'\n');
  } else if (IsComboType(control->control_type) && list_index >= 0) {
    result.text = ComboEntryText(context, control, list_index);
    if (!result.text.empty()) MeasureText(dc, result.text.c_str(), &result.extent);
  } else if (control->control_type == kTypePresetList && control->window != nullptr) {
    result = PresetEntryTooltip(context, control, page_window, dc, anchor);
  }
  if (result.text.empty() || result.extent.cx <= 0) return {};
  return result;
}

// The screen area a tooltip may use: the screen less a task bar docked
// along any of its sides.
RECT UsableArea() {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const LONG half_width = area.right / 2;
  const LONG half_height = area.bottom / 2;
  RECT bar{};
  HWND task_bar = FindWindowW(u"Shell_TrayWnd", nullptr);
  if (task_bar == nullptr || !GetWindowRect(task_bar, &bar)) return area;
  if (bar.left > half_width) area.right = bar.left;
  if (bar.right < half_width) area.left = bar.right;
  if (bar.bottom < half_height) area.top = bar.bottom;
  if (bar.top > half_height) area.bottom = bar.top;
  return area;
}

// The tooltip's top-left corner on the screen: the anchor, moved in so that
// the text ends a gap before the right and bottom limits and never starts
// within a gap of the left and top ones.
POINT PlaceTooltip(HWND page_window, POINT anchor, SIZE extent) {
  const RECT area = UsableArea();
  POINT at = anchor;
  ClientToScreen(page_window, &at);
  if (at.x + extent.cx + kEdgeGapX > area.right) at.x = area.right - extent.cx - kEdgeGapX;
  if (at.x < area.left + kEdgeGapX) at.x = area.left + kEdgeGapX;
  if (at.y + extent.cy + kEdgeGapY > area.bottom) at.y = area.bottom - extent.cy - kEdgeGapY;
  if (at.y < area.top + kEdgeGapY) at.y = area.top + kEdgeGapY;
  return at;
}

// Forgets a tooltip whose window went with its page.
void ForgetLostTooltip(HoverTooltipState& tooltip) {
  if (tooltip.window == nullptr || IsWindow(tooltip.window)) return;
  tooltip = HoverTooltipState{};
}

}  // namespace

void ShowHoverTooltip(DriverContext* context, DialogItem* control, HWND page_window, int x, int y,
                      int32_t list_index) {
  if (context == nullptr || context->state == nullptr) return;
  HoverTooltipState& tooltip = Tooltip(context);
  ForgetLostTooltip(tooltip);

  // The spot: a list entry, else the illustration's y or any other
  // control's x.
  int32_t key = 0;
  if (control != nullptr) {
    key = control->control_id == kIllustrationMain || control->control_id == kIllustrationSecond ? y : x;
    if (IsComboType(control->control_type)) {
      if (list_index >= 0) {
        key = list_index;
      } else if (control->window != nullptr) {
        list_index = static_cast<int32_t>(SendMessageW(control->window, CB_GETCURSEL, 0, 0));
      }
    }
    if (tooltip.window != nullptr && tooltip.control_id == control->control_id && tooltip.key == key) return;
  } else if (tooltip.window != nullptr && tooltip.timer_id != 0) {
    // A tooltip that still waits to be shown outlives a hide request.
    return;
  }

  const bool was_shown = tooltip.window != nullptr && tooltip.timer_id == 0;
  HWND owner = tooltip.page_window != nullptr ? tooltip.page_window : page_window;
  if (tooltip.timer_id != 0) {
    KillTimer(owner, tooltip.timer_id);
    tooltip.timer_id = 0;
  }
  if (tooltip.window != nullptr) {
    DestroyWindow(tooltip.window);
    tooltip = HoverTooltipState{};
    if (was_shown && owner != nullptr) PostMessageW(owner, WM_PAINT, 0, 0);
  }
  if (control == nullptr || page_window == nullptr || !IsWindow(page_window)) return;

  POINT anchor{x, y};
  const TooltipText shown = ComposeTooltip(context, control, page_window, list_index, &anchor);
  if (shown.text.empty()) return;

  const POINT at = PlaceTooltip(page_window, anchor, shown.extent);
  HWND window = CreateWindowExW(0, u"STATIC", shown.text.c_str(), WS_POPUP | WS_BORDER, at.x, at.y,
                                shown.extent.cx + kFrameExtraWidth, shown.extent.cy + kFrameExtraHeight, page_window,
                                nullptr, GetResourceModule(context), nullptr);
  if (window == nullptr) return;
  SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(page_window, WM_GETFONT, 0, 0)), FALSE);
  tooltip.window = window;
  tooltip.control_id = control->control_id;
  tooltip.key = key;
  tooltip.control_window = control->window;
  tooltip.page_window = page_window;
  tooltip.timer_id = SetTimer(page_window, kTooltipTimerId, kTooltipDelayMs, nullptr);
}

void UpdateHoverTooltip(DriverContext* context, DialogItem* control, HWND page_window, int x, int y) {
  ShowHoverTooltip(context, control, page_window, x, y, -1);
}

void ShowPreparedTooltip(DriverContext* context, HWND page_window, UINT_PTR timer_id) {
  if (timer_id != kTooltipTimerId || context == nullptr || context->state == nullptr) return;
  HoverTooltipState& tooltip = Tooltip(context);
  KillTimer(page_window, timer_id);
  if (page_window != tooltip.page_window) return;
  tooltip.timer_id = 0;
  ForgetLostTooltip(tooltip);
  if (tooltip.window == nullptr || tooltip.control_window == nullptr) return;

  // Where the pointer must rest: the control, or for the list types the
  // list it dropped.
  RECT area{};
  const DialogItem* control = FindDialogItemByWindow(context, nullptr, tooltip.control_window);
  const uint16_t type = control != nullptr ? control->control_type : 0;
  if (IsComboType(type) || type == kTypeDropList) {
    SendMessageW(tooltip.control_window, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&area));
  } else if (!GetWindowRect(tooltip.control_window, &area)) {
    return;
  }
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return;
  if (cursor.x < area.left || cursor.x > area.right || cursor.y < area.top || cursor.y > area.bottom) return;

  // Only while the keyboard is on the control's page.
  HWND focus = GetFocus();
  HWND focus_parent = focus != nullptr ? GetParent(focus) : nullptr;
  HWND parent = GetParent(tooltip.control_window);
  HWND grandparent = parent != nullptr ? GetParent(parent) : nullptr;
  if (focus_parent == nullptr || (focus_parent != parent && focus_parent != grandparent)) return;

  ShowWindow(tooltip.window, SW_SHOWNOACTIVATE);
  PaintHoverTooltip(context);
}

void DrawHoverTooltipFace(HWND tooltip, HDC dc) {
  if (tooltip == nullptr || dc == nullptr) return;
  std::vector<WCHAR> text(kScratchTextChars, 0);
  GetWindowTextW(tooltip, text.data(), kScratchTextChars);
  text.back() = 0;
  SelectedFontCopy font(dc, tooltip);
  RECT client{};
  GetClientRect(tooltip, &client);
  if (HBRUSH brush = CreateSolidBrush(kTooltipBackground); brush != nullptr) {
    FillRect(dc, &client, brush);
    DeleteObject(brush);
  }
  const COLORREF previous_colour = SetTextColor(dc, RGB(0, 0, 0));
  const int previous_mode = SetBkMode(dc, TRANSPARENT);
  RECT inner = client;
  InflateRect(&inner, -kTextInset, -kTextInset);
  DrawTextW(dc, text.data(), -1, &inner, DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS);
  SetBkMode(dc, previous_mode);
  SetTextColor(dc, previous_colour);
}

void PaintHoverTooltip(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  HWND window = Tooltip(context).window;
  if (window == nullptr || !IsWindow(window)) return;
  if (HDC dc = GetDC(window); dc != nullptr) {
    DrawHoverTooltipFace(window, dc);
    ReleaseDC(window, dc);
  }
  ValidateRect(window, nullptr);
}

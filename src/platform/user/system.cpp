// The desktop's fixed facts: rectangle helpers, system metrics and colours,
// the work area beside the task bar, fonts the window system makes, and the
// records of beeps, message boxes and help calls.

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/user/user_internal.h"

namespace standin::ui::detail {

namespace {

// Gives each system colour an object whose address serves as its brush handle; see
// GetSysColorBrush.
struct SystemBrush {
  int index;
};

// Entry i holds i. The array has static storage, so the handles stay valid and equal for the whole
// run. Its length must agree with kColours and with the bound of 31 in the two lookup functions.
SystemBrush g_brushes[31] = {{0},  {1},  {2},  {3},  {4},  {5},  {6},  {7},  {8},  {9},  {10},
                             {11}, {12}, {13}, {14}, {15}, {16}, {17}, {18}, {19}, {20}, {21},
                             {22}, {23}, {24}, {25}, {26}, {27}, {28}, {29}, {30}};

// Indexed by the COLOR_ number, so position matters: COLOR_WINDOW is 5 and finds white. The unused
// entry at 25 has to stay, or the hot light at 26 and everything after it would shift.
constexpr COLORREF kColours[31] = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 0, 0),        // desktop
    RGB(153, 180, 209),  // active caption
    RGB(191, 205, 219),  // inactive caption
    RGB(240, 240, 240),  // menu
    RGB(255, 255, 255),  // window
    RGB(100, 100, 100),  // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(0, 0, 0),        // caption text
    RGB(180, 180, 180),  // active border
    RGB(244, 247, 252),  // inactive border
    RGB(171, 171, 171),  // application workspace
    RGB(0, 120, 215),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(240, 240, 240),  // button face
    RGB(160, 160, 160),  // button shadow
    RGB(109, 109, 109),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(105, 105, 105),  // 3D dark shadow
    RGB(227, 227, 227),  // 3D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(181, 181, 181),  // (unused)
    RGB(0, 102, 204),    // hot light
    RGB(185, 209, 234),  // gradient active caption
    RGB(215, 228, 242),  // gradient inactive caption
    RGB(0, 120, 215),    // menu highlight
    RGB(240, 240, 240),  // menu bar
};

// Owns the fonts, each filed under the address of its own FontFace, which is also the handle given
// out.
struct FontTable {
  std::unordered_map<const void*, std::unique_ptr<FontFace>> fonts;
};

FontTable& Fonts() {
  // Created on first use and never deleted, so a font freed while other static objects are being
  // destroyed still finds the table.
  static FontTable* table = new FontTable();
  return *table;
}

// Computes the screen less the task bar; callers hold the lock. On a 1920 by 1080 screen, a bar
// from (0, 1040) to (1920, 1080) leaves 1040 rows.
RECT WorkArea() {
  RECT work{0, 0, T().screen_width, T().screen_height};
  const RECT bar = T().task_bar_rect;
  if (IsRectEmpty(&bar)) return work;
  // Only a bar that spans exactly one dimension takes space away. A floating bar, or one covering
  // the whole screen, leaves the area at full size.
  const bool spans_width = bar.left <= 0 && bar.right >= T().screen_width;
  const bool spans_height = bar.top <= 0 && bar.bottom >= T().screen_height;
  if (spans_width && !spans_height) {
    // The half in which the bar begins decides which edge gives way. The limits keep a bar
    // reaching past the screen from pushing the edge outside it.
    if (bar.top > T().screen_height / 2) {
      work.bottom = std::max<LONG>(0, bar.top);
    } else {
      work.top = std::min(static_cast<LONG>(T().screen_height), bar.bottom);
    }
  } else if (spans_height && !spans_width) {
    if (bar.left > T().screen_width / 2) {
      work.right = std::max<LONG>(0, bar.left);
    } else {
      work.left = std::min(static_cast<LONG>(T().screen_width), bar.right);
    }
  }
  return work;
}

}  // namespace

// Each call makes a new record and handle, even for an identical face. The table stores pointers,
// so a handle stays valid while the table grows.
HFONT MakeFont(const FontFace& face) {
  Lock lock;
  auto record = std::make_unique<FontFace>(face);
  // Taken before the record is moved into the table, after which the local pointer is empty.
  const void* handle = record.get();
  Fonts().fonts.emplace(handle, std::move(record));
  return reinterpret_cast<HFONT>(const_cast<void*>(handle));
}

void FreeFont(HFONT font) {
  Lock lock;
  // Erasing a handle that is not in the table does nothing.
  Fonts().fonts.erase(font);
}

}  // namespace standin::ui::detail

using namespace standin::ui::detail;

namespace standin::ui {

// Copies the face out under the lock. A null face just asks whether the handle is known, and on
// false the caller's structure is untouched.
bool DescribeFont(HFONT font, FontFace* face) {
  Lock lock;
  auto found = Fonts().fonts.find(font);
  if (found == Fonts().fonts.end()) return false;
  if (face != nullptr) *face = *found->second;
  return true;
}

// Limits both sides to 1 to 32767 and resizes the desktop window to match, so that the metrics and
// the window table agree.
void SetScreenSize(int width, int height) {
  EnsureSystem();
  Lock lock;
  T().screen_width = std::clamp(width, 1, 0x7FFF);
  T().screen_height = std::clamp(height, 1, 0x7FFF);
  auto desktop = T().windows.find(reinterpret_cast<uintptr_t>(T().desktop));
  if (desktop != T().windows.end()) {
    desktop->second->rect = RECT{0, 0, T().screen_width, T().screen_height};
    desktop->second->client = desktop->second->rect;
  }
}

// Stores the rectangle that WorkArea reads on each call and moves the task bar's window along with
// it. An empty rectangle hides the window and gives the whole screen back.
void SetTaskBar(const RECT& rect) {
  EnsureSystem();
  Lock lock;
  T().task_bar_rect = rect;
  auto tray = T().windows.find(reinterpret_cast<uintptr_t>(T().task_bar));
  if (tray != T().windows.end()) {
    detail::Window& window = *tray->second;
    window.rect = rect;
    // Client coordinates start at the window's own corner, so only the size is carried over, never
    // below 0.
    window.client = RECT{0, 0, std::max<LONG>(0, rect.right - rect.left), std::max<LONG>(0, rect.bottom - rect.top)};
    if (IsRectEmpty(&rect)) {
      window.style &= ~WS_VISIBLE;
    } else {
      window.style |= WS_VISIBLE;
    }
  }
}

HWND TaskBarWindow() {
  EnsureSystem();
  Lock lock;
  return T().task_bar;
}

int BeepCount() {
  Lock lock;
  return T().beeps;
}

// Returns a copy made under the lock, so the caller can walk through it while further boxes are
// recorded.
std::vector<MessageBoxRecord> MessageBoxes() {
  Lock lock;
  return T().message_boxes;
}

std::vector<HelpCall> HelpCalls() {
  Lock lock;
  return T().help_calls;
}

void RecordHelpCall(HelpCall call) {
  Lock lock;
  T().help_calls.push_back(std::move(call));
}

}  // namespace standin::ui

extern "C" {

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT destination, const RECT* source) {
  if (destination == nullptr || source == nullptr) return FALSE;
  *destination = *source;
  return TRUE;
}

// Negative amounts shrink, and nothing stops the edges from crossing: 0 to 10 shrunk by 6 becomes
// 6 to 4, which IsRectEmpty treats as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Null counts as empty, and so do zero width, zero height and reversed edges.
BOOL IsRectEmpty(const RECT* rect) {
  return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL IntersectRect(LPRECT destination, const RECT* a, const RECT* b) {
  if (destination == nullptr || a == nullptr || b == nullptr) return FALSE;
  // Worked out in a local first, so destination may be one of the inputs. Rectangles that merely
  // touch give zero width or height and count as not meeting.
  const RECT result{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                    std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&result)) {
    *destination = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *destination = result;
  return TRUE;
}

BOOL UnionRect(LPRECT destination, const RECT* a, const RECT* b) {
  if (destination == nullptr || a == nullptr || b == nullptr) return FALSE;
  // An empty rectangle adds nothing, wherever it lies; otherwise an empty one at the origin would
  // stretch the result to reach it.
  if (IsRectEmpty(a)) {
    *destination = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
  } else if (IsRectEmpty(b)) {
    *destination = *a;
  } else {
    *destination = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                        std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(destination) ? FALSE : TRUE;
}

// The result must be one rectangle, so b is cut away only where it covers a full side of a. From 0
// to 100 both ways, a b starting at x = 60 and covering the full height leaves 0 to 60; if it
// covers only part of the height, a comes back whole.
BOOL SubtractRect(LPRECT destination, const RECT* a, const RECT* b) {
  if (destination == nullptr || a == nullptr || b == nullptr) return FALSE;
  RECT result = *a;
  RECT overlap;
  if (IntersectRect(&overlap, a, b)) {
    const bool full_width = overlap.left <= a->left && overlap.right >= a->right;
    const bool full_height = overlap.top <= a->top && overlap.bottom >= a->bottom;
    if (full_width && full_height) {
      result = RECT{0, 0, 0, 0};
    } else if (full_width && overlap.top <= a->top) {
      result.top = overlap.bottom;
    } else if (full_width && overlap.bottom >= a->bottom) {
      result.bottom = overlap.top;
    } else if (full_height && overlap.left <= a->left) {
      result.left = overlap.right;
    } else if (full_height && overlap.right >= a->right) {
      result.right = overlap.left;
    }
  }
  *destination = result;
  return IsRectEmpty(&result) ? FALSE : TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (a == nullptr || b == nullptr) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? TRUE : FALSE;
}

// The left and top edges belong to the rectangle, the right and bottom do not, so adjoining
// rectangles never share a point.
BOOL PtInRect(const RECT* rect, POINT point) {
  if (rect == nullptr) return FALSE;
  return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom ? TRUE
                                                                                                          : FALSE;
}

int GetSystemMetrics(int index) {
  Lock lock;
  // Worked out anew on each call, so the metrics follow SetScreenSize and SetTaskBar at once.
  const RECT work = WorkArea();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return T().screen_width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return T().screen_height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXFULLSCREEN: return work.right - work.left;
    // The 23 is the caption height given above: a work area 1040 high yields 1017.
    case SM_CYFULLSCREEN: return work.bottom - work.top - 23;
    case SM_CXMAXIMIZED: return work.right - work.left + 16;
    case SM_CYMAXIMIZED: return work.bottom - work.top + 16;
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXSIZE: return 36;
    case SM_CYSIZE: return 22;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 15;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CMONITORS: return 1;
    default: return 0;
  }
}

// An index out of range gives 0, which is also black; GetSysColorBrush tells the two apart by
// returning null.
DWORD GetSysColor(int index) { return index >= 0 && index < 31 ? kColours[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 31) return nullptr;
  return reinterpret_cast<HBRUSH>(&g_brushes[index]);
}

BOOL SystemParametersInfoW(UINT action, UINT /*uiParam*/, PVOID pvParam, UINT /*winIni*/) {
  // Checked before the action, since both supported actions write their answer through this
  // pointer.
  if (pvParam == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (action) {
    case SPI_GETWORKAREA: {
      // WorkArea reads shared state and takes no lock itself, so it is held here.
      Lock lock;
      *static_cast<RECT*>(pvParam) = WorkArea();
      return TRUE;
    }
    case SPI_GETMOUSEHOVERTIME: *static_cast<UINT*>(pvParam) = 400; return TRUE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

}  // extern "C"

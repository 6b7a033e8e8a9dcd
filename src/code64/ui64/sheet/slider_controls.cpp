// Scroll-bar sliders, image sliders, trackbars and spins. None keeps state:
// the range comes from the control's numeric record (or a default), the
// position from the bound item, and each step is stored in the item.
//
// A slider's step goes through the change path (rules, alerts, actions)
// and refreshes the page; a trackbar's and a spin's step is stored without
// rules (a spin's edit runs them when it is left).
//
// A reversed slider (extension event 58) mirrors its value in its range:
// the position of value v is minimum + maximum - v, and back.
#include "code64/ui64/sheet/slider_controls.h"

#include <algorithm>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/model/compiled_format.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/edit_controls.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "platform/gdi/gdi32.h"
#include "platform/kernel/modules.h"
#include "platform/user/commctrl.h"
#include "platform/user/property_sheets.h"
#include "platform/user/user.h"

namespace {

// Extension events of the steppers.
constexpr uint32_t kEventSpinStep = 43;      // {control, position in display units}
constexpr uint32_t kEventSpinRange = 46;     // {control, maximum, minimum, answered}
constexpr uint32_t kEventSliderReversed = 58;  // {control, answer}

// Ranges without a numeric record.
constexpr int32_t kSliderDefaultMin = 0;
constexpr int32_t kSliderDefaultMax = 200;
constexpr int32_t kSpinDefaultMin = -100;
constexpr int32_t kSpinDefaultMax = 100;

// A slider's steps unless its track-image record gives others.
constexpr int32_t kLineStep = 1;
constexpr int32_t kPageStep = 10;

// The image slider's boxes: the bar inset inside a painted box, and the
// one inside a pressed-arrow popup.
constexpr int kBarInsetLeft = 3;
constexpr int kBarInsetRight = 4;
constexpr int kPopupBarInset = 4;
constexpr int kPlusBarInset = 4;
constexpr COLORREF kBlack = 0x000000;

// Face style of the slider's boxes and thumb: a three-dimensional border.
constexpr uint32_t kSliderFaceStyle = 2;

// The record of event 46: a module that sets `answered` to 1 gives the
// spin's range.
struct SpinRangeEventRecord {
  DialogItem* control;
  int32_t maximum;
  int32_t minimum;
  int32_t answered;
};

// The function of the visual-style library that switches a window's theme.
using SetWindowThemeFn = HRESULT (*)(HWND, LPCWSTR, LPCWSTR);

bool HasState(const DriverContext* context) { return context != nullptr && context->state != nullptr; }

bool IsGreyed(const DialogItem* control) { return (control->state & kDialogItemGreyedMask) != 0; }

bool IsLength(const DialogItem* control) { return (control->flags & kDialogItemLength) != 0; }

bool CanUse(const DriverContext* context, const DialogItem* control) {
  return HasState(context) && control != nullptr && control->window != nullptr && control->descriptor != nullptr;
}

int32_t ValueOf(DriverContext* context, DialogItem* control) {
  return static_cast<int32_t>(static_cast<uint32_t>(GetItemValueByDescriptor(context, control->descriptor)));
}

void StoreValue(DriverContext* context, DialogItem* control, int32_t value) {
  SetItemValueByDescriptor(context, control->descriptor, static_cast<ItemValue>(static_cast<uint32_t>(value)));
}

// The slider's step record, when it has a track image (its steps count
// only then).
const ExtraRecordKind3* TrackRecordOf(const DialogItem* control) {
  const auto* record = static_cast<const ExtraRecordKind3*>(GetControlExtraByKind(control, kExtraSlider));
  return record != nullptr && record->track_image_id != 0 ? record : nullptr;
}

struct Range {
  int32_t min;
  int32_t max;
};

Range ScrollRangeOf(HWND window) {
  INT low = 0;
  INT high = 0;
  SendMessageW(window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  return Range{low, high};
}

int32_t Limit(int64_t value, Range range) {
  if (range.min > range.max) return static_cast<int32_t>(std::clamp<int64_t>(value, range.max, range.min));
  return static_cast<int32_t>(std::clamp<int64_t>(value, range.min, range.max));
}

// A reversed slider's position of a value, and its value of a position.
int32_t Mirror(int32_t value, Range range) {
  return Limit(static_cast<int64_t>(range.min) + range.max - value, range);
}

// A scroll message's thumb position: the signed high word of wParam.
int32_t ThumbPosition(WPARAM wparam) { return static_cast<int16_t>(HIWORD(wparam)); }

// Greyed controls show their value but cannot be moved: their window is
// disabled while it is enabled.
void DisableWhileGreyed(const DialogItem* control) {
  if (IsGreyed(control) && IsWindowEnabled(control->window)) EnableWindow(control->window, FALSE);
}

// The image slider draws its track itself.
void SwitchThemeOff(HWND window) {
  HMODULE library = LoadLibraryW(u"UxTheme.DLL");
  if (library == nullptr) return;
  if (auto set_theme =
          reinterpret_cast<SetWindowThemeFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "SetWindowTheme")));
      set_theme != nullptr) {
    set_theme(window, u" ", u" ");
  }
  FreeLibrary(library);
}

// A box's 2-pixel bars: the horizontal one of a minus and, for a plus,
// the vertical one across it.
void DrawBoxSign(HDC dc, const RECT& box, int inset_left, int inset_right, int plus_inset, bool plus,
                 COLORREF colour) {
  const int mid = (box.top + box.bottom) / 2;
  const RECT across{box.left + inset_left, mid - 1, box.right - inset_right, mid + 1};
  FillSolidRect(dc, &across, colour);
  if (!plus) return;
  const int centre = (box.left + box.right) / 2;
  const RECT down{centre - 1, box.top + plus_inset, centre + 1, box.bottom - plus_inset};
  FillSolidRect(dc, &down, colour);
}

// Draws the track image over the track rectangle, through the off-screen
// buffer at the image's natural size. Without an image, or on a palette
// display, the track stays as the scroll bar painted it.
void DrawTrackImage(DriverContext* context, PageDescriptor* page, DialogItem* control, const RECT& track) {
  const ExtraRecordKind3* record = TrackRecordOf(control);
  if (record == nullptr || UsePreviewPalette(nullptr, 0, 0) != nullptr) return;
  HBITMAP bitmap = LoadResourceBitmap(context, record->track_image_id);
  if (bitmap == nullptr) return;
  BITMAP size{};
  GetObjectW(bitmap, sizeof size, &size);
  DeleteObject(bitmap);
  BeginPreviewBuffer(context);
  const RECT natural{0, 0, size.bmWidth, size.bmHeight};
  constexpr uint32_t kPlaceNatural = 2;
  DrawPictureBitmap(context, page, control, nullptr, &natural, 0, 0, record->track_image_id, kPlaceNatural, 0);
  FlushPreviewBuffer(context, control->window, &track);
}

// The pressed-arrow popup over one box of the slider, owned by the page the
// context shows; null when it cannot be made.
HWND ShowPressedArrow(DriverContext* context, PageDescriptor* page, DialogItem* control, bool left_box) {
  HWND window = control->window;
  RECT frame{};
  if (!GetWindowRect(window, &frame)) return nullptr;
  const int box = GetScrollArrowWidth();
  const int height = frame.bottom - frame.top;
  const PageDescriptor* current = FindDialogPage(context, context->state->engine.current_page_id);
  HWND owner = current != nullptr ? current->window : nullptr;
  HWND popup = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, left_box ? frame.left : frame.right - box, frame.top, box,
                               height, owner, nullptr, nullptr, nullptr);
  if (popup == nullptr) return nullptr;
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  if (HDC dc = GetDC(popup); dc != nullptr) {
    const RECT face{0, 0, box, height};
    DrawControlFace(context, page, control, nullptr, dc, &face, kSliderFaceStyle, 1, 1);
    // The plus box is the right one, or the left one of a reversed slider.
    const bool plus = left_box == IsSliderReversed(context, control);
    DrawBoxSign(dc, face, kPopupBarInset, kPopupBarInset, kPlusBarInset, plus, kBlack);
    ReleaseDC(popup, dc);
  }
  ValidateRect(popup, nullptr);
  return popup;
}

LONG_PTR OnSliderScroll(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam) {
  HWND window = control->window;
  int32_t line = kLineStep;
  int32_t page_step = kPageStep;
  if (const ExtraRecordKind3* record = TrackRecordOf(control); record != nullptr) {
    line = record->line_step;
    page_step = record->page_step;
  }
  const auto cur = static_cast<int64_t>(SendMessageW(window, SBM_GETPOS, 0, 0));
  int64_t next = cur;
  switch (LOWORD(wparam)) {
    case SB_LINELEFT: next = cur - line; break;
    case SB_LINERIGHT: next = cur + line; break;
    case SB_PAGELEFT: next = cur - page_step; break;
    case SB_PAGERIGHT: next = cur + page_step; break;
    // Home and End move by one, not to the ends.
    case SB_LEFT: next = cur - 1; break;
    case SB_RIGHT: next = cur + 1; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = ThumbPosition(wparam); break;
    default: break;
  }
  const Range range = ScrollRangeOf(window);
  int32_t value = Limit(next, range);
  if (IsSliderReversed(context, control)) value = Mirror(value, range);
  ChangeControlValue(context, page, control, static_cast<ItemValue>(static_cast<uint32_t>(value)));
  RefreshPageControls(context, page, 0);
  return 1;
}

// The range a spin steps in: a length spin's display range, else its
// record's range, else -100 to 100.
Range SpinRangeOf(DriverContext* context, DialogItem* control) {
  Range range{kSpinDefaultMin, kSpinDefaultMax};
  if (IsLength(control) && GetDialogItemDisplayRange(context, control, &range.min, &range.max)) return range;
  if (const NumericRecord* record = GetControlNumericRecord(control); record != nullptr) {
    range = Range{record->minimum.get(), record->maximum.get()};
  }
  return range;
}

}  // namespace

int GetScrollArrowWidth() { return GetSystemMetrics(SM_CXHSCROLL); }

bool IsSliderReversed(DriverContext* context, DialogItem* control) {
  ControlValueEventRecord record{control, 0};
  BroadcastEvent(context, kEventSliderReversed, &record);
  return record.value != 0;
}

// ---------------------------------------------------------------- scroll sliders

LONG_PTR FillScrollSlider(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanUse(context, control)) return 0;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  info.nMin = kSliderDefaultMin;
  info.nMax = kSliderDefaultMax;
  if (const NumericRecord* record = GetControlNumericRecord(control); record != nullptr) {
    info.nMin = record->minimum.get();
    info.nMax = record->maximum.get();
  }
  SendMessageW(control->window, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
  SendMessageW(control->window, SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0);
  if (control->control_type == kControlTypeImageSlider) SwitchThemeOff(control->window);
  return 1;
}

LONG_PTR ShowScrollSliderValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanUse(context, control)) return 0;
  SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(ValueOf(context, control)), TRUE);
  DisableWhileGreyed(control);
  return 0;
}

LONG_PTR ShowImageSliderValue(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (!CanUse(context, control)) return 0;
  HWND window = control->window;
  const bool reversed = IsSliderReversed(context, control);
  int32_t position = ValueOf(context, control);
  if (reversed) position = Mirror(position, ScrollRangeOf(window));
  SendMessageW(window, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
  DisableWhileGreyed(control);
  PaintImageSlider(context, page, control, reversed ? SliderBoxOrder::kPlusFirst : SliderBoxOrder::kMinusFirst);
  return 0;
}

void PaintImageSlider(DriverContext* context, PageDescriptor* page, DialogItem* control, SliderBoxOrder order) {
  if (!HasState(context) || control == nullptr || control->window == nullptr) return;
  HWND window = control->window;
  HDC dc = GetControlDC(context, window);
  if (dc == nullptr) return;
  const Range range = ScrollRangeOf(window);
  const int64_t span = static_cast<int64_t>(range.max) - range.min;
  if (span > 0) {
    const bool focused = GetFocus() == window;
    const int64_t pos = Limit(SendMessageW(window, SBM_GETPOS, 0, 0), range);
    RECT client{};
    GetClientRect(window, &client);
    const int box = GetScrollArrowWidth();
    const RECT track{client.left + box, client.top, client.right - box, client.bottom};
    const int64_t travel = static_cast<int64_t>(track.right) - track.left - box;
    const auto thumb_left = static_cast<int>(track.left + travel * (pos - range.min) / span);

    DrawTrackImage(context, page, control, track);
    const bool plus_first = order == SliderBoxOrder::kPlusFirst;
    const COLORREF sign = GetSysColor(COLOR_MENUTEXT);
    const RECT left_box{client.left, client.top, client.left + box, client.bottom};
    DrawControlFace(context, page, control, nullptr, dc, &left_box, kSliderFaceStyle, 0, 0);
    DrawBoxSign(dc, left_box, kBarInsetLeft, kBarInsetRight, kPlusBarInset, plus_first, sign);
    const RECT right_box{client.right - box, client.top, client.right, client.bottom};
    DrawControlFace(context, page, control, nullptr, dc, &right_box, kSliderFaceStyle, 0, 0);
    DrawBoxSign(dc, right_box, kBarInsetLeft, kBarInsetRight, kPlusBarInset, !plus_first, sign);
    const RECT thumb{thumb_left, client.top, thumb_left + box, client.bottom};
    DrawControlFace(context, page, control, nullptr, dc, &thumb, kSliderFaceStyle, focused ? 1 : 0,
                    focused ? 1 : 0);
  }
  ReleaseControlDC(context, window, dc);
}

void PaintImageSliderMinusFirst(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  PaintImageSlider(context, page, control, SliderBoxOrder::kMinusFirst);
}

void PaintImageSliderPlusFirst(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  PaintImageSlider(context, page, control, SliderBoxOrder::kPlusFirst);
}

LONG_PTR OnScrollSliderMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                               WPARAM wparam, LPARAM lparam) {
  if (!HasState(context) || control == nullptr || control->window == nullptr) return 0;
  HWND window = control->window;
  switch (message) {
    case WM_HSCROLL:
      if (IsScrollFromControl(wparam, lparam, window) == 0 || control->descriptor == nullptr || IsGreyed(control)) {
        return 0;
      }
      return OnSliderScroll(context, page, control, wparam);
    case WM_CTLCOLORSCROLLBAR:
      if (control->control_type != kControlTypeImageSlider || reinterpret_cast<HWND>(lparam) != window ||
          TrackRecordOf(control) == nullptr || page == nullptr || page->window == nullptr) {
        return 0;
      }
      SetWindowLongPtrW(page->window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(GetStockObject(NULL_BRUSH)));
      return 1;
    case WM_LBUTTONDOWN: {
      if (control->control_type != kControlTypeImageSlider) return 0;
      auto* slot = reinterpret_cast<HWND*>(wparam);
      if (slot != nullptr) *slot = nullptr;
      RECT frame{};
      if (!GetWindowRect(window, &frame)) return 0;
      const int x = GET_X_LPARAM(lparam);
      const int box = GetScrollArrowWidth();
      if (x > box && x < (frame.right - frame.left) - box) return 0;
      HWND popup = ShowPressedArrow(context, page, control, x <= box);
      if (slot != nullptr) {
        *slot = popup;
      } else if (popup != nullptr) {
        // Nobody would destroy it.
        DestroyWindow(popup);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- trackbars

LONG_PTR FillTrackbar(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanUse(context, control)) return 0;
  Range range{kSliderDefaultMin, kSliderDefaultMax};
  if (const NumericRecord* record = GetControlNumericRecord(control); record != nullptr) {
    range = Range{record->minimum.get(), record->maximum.get()};
  }
  SendMessageW(control->window, TBM_SETRANGE, FALSE,
               MAKELPARAM(static_cast<WORD>(range.min), static_cast<WORD>(range.max)));
  SendMessageW(control->window, TBM_SETPOS, TRUE, ValueOf(context, control));
  return 1;
}

LONG_PTR ShowTrackbarValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanUse(context, control)) return 0;
  SendMessageW(control->window, TBM_SETPOS, TRUE, ValueOf(context, control));
  return 0;
}

LONG_PTR OnTrackbarMessage(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control, UINT message,
                           WPARAM /*wparam*/, LPARAM lparam) {
  if (!CanUse(context, control) || message != WM_HSCROLL || reinterpret_cast<HWND>(lparam) != control->window) {
    return 0;
  }
  StoreValue(context, control, static_cast<int32_t>(SendMessageW(control->window, TBM_GETPOS, 0, 0)));
  return 1;
}

// ---------------------------------------------------------------- spins

LONG_PTR FillSpinControl(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (!CanUse(context, control)) return 0;
  Range range = SpinRangeOf(context, control);
  SpinRangeEventRecord record{control, range.max, range.min, 0};
  BroadcastEvent(context, kEventSpinRange, &record);
  if (record.answered == 1) range = Range{record.minimum, record.maximum};
  SendMessageW(control->window, SBM_SETRANGE, static_cast<WPARAM>(range.min), range.max);
  ShowControlValue(context, page, control);
  return 0;
}

LONG_PTR ShowSpinValue(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (!CanUse(context, control)) return 0;
  HWND window = control->window;
  int32_t position = ValueOf(context, control);
  if (IsLength(control)) {
    position = GetDisplayLength(context, 0, position);
    Range display{};
    if (GetDialogItemDisplayRange(context, control, &display.min, &display.max)) {
      const Range now = ScrollRangeOf(window);
      if (now.min != display.min || now.max != display.max) {
        SendMessageW(window, SBM_SETRANGE, static_cast<WPARAM>(display.min), display.max);
      }
    }
  }
  SendMessageW(window, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
  DisableWhileGreyed(control);
  return 0;
}

LONG_PTR OnSpinMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       WPARAM wparam, LPARAM lparam) {
  if (!CanUse(context, control) || message != WM_VSCROLL || IsScrollFromControl(wparam, lparam, control->window) == 0 ||
      IsGreyed(control)) {
    return 0;
  }
  HWND window = control->window;
  const ExtraRecordKind3* steps = TrackRecordOf(control);
  const int32_t page_step = steps != nullptr ? steps->page_step : 0;
  const auto cur = static_cast<int64_t>(SendMessageW(window, SBM_GETPOS, 0, 0));
  int64_t next = cur;
  switch (LOWORD(wparam)) {
    case SB_LINEUP: next = cur + 1; break;
    case SB_LINEDOWN: next = cur - 1; break;
    case SB_PAGEUP: next = cur + page_step; break;
    case SB_PAGEDOWN: next = cur - page_step; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = ThumbPosition(wparam); break;
    default: break;
  }
  const int32_t position = Limit(next, ScrollRangeOf(window));
  int32_t value = position;
  if (IsLength(control)) {
    ControlValueEventRecord record{control, position};
    BroadcastEvent(context, kEventSpinStep, &record);
    value = SetDisplayLength(context, 0, position);
  }
  StoreValue(context, control, value);
  if (control->linked_control != 0 && page != nullptr) {
    if (const DialogItem* linked = FindDialogItem(context, page, control->linked_control);
        linked != nullptr && linked->window != nullptr) {
      PostMessageW(linked->window, WM_PAINT, 0, 0);
    }
  }
  // The sheet learns of the change; a page run as a dialog box has none.
  if (page != nullptr && page->window != nullptr && page->modal == 0) {
    if (HWND sheet = GetParent(page->window); sheet != nullptr) {
      SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
    }
  }
  return 1;
}

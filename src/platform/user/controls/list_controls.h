// Private pieces shared by the list controls (list box, combo box, tab,
// tree view, list view): text measures of the fixed metrics, and the link
// between a combo box and its list.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/user/controls/control_common.h"
#include "platform/user/user.h"

namespace standin::ui::controls {

// A handler of a control's state for ControlProc: the state learns its
// window at WM_NCCREATE (as `self`) and the handler takes it by reference.
template <class State, LRESULT (*Handler)(State&, UINT, WPARAM, LPARAM)>
LRESULT HandleWithSelf(HWND window, const std::shared_ptr<State>& state, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) state->self = window;
  return Handler(*state, message, wParam, lParam);
}

// Registers a list control class (no class cursor) whose window procedure
// hands `Handler` the state that knows its window.
template <class State, LRESULT (*Handler)(State&, UINT, WPARAM, LPARAM)>
ATOM RegisterListControlClass(LPCWSTR name, UINT style) {
  return RegisterControlClass(name, ControlProc<State, HandleWithSelf<State, Handler>>, style, nullptr);
}

// WM_NOTIFY with a bare header; the parent's answer.
inline LRESULT NotifyCode(HWND control, UINT code) {
  NMHDR header{};
  return SendNotify(control, code, &header);
}

inline int TextWidth(std::u16string_view text) { return static_cast<int>(text.size()) * kCharWidth; }

// Copies at most capacity - 1 characters and a terminator; the number copied.
inline int CopyText(std::u16string_view text, LPWSTR buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  const size_t count = std::min(text.size(), static_cast<size_t>(capacity - 1));
  text.copy(buffer, count);
  buffer[count] = 0;
  return static_cast<int>(count);
}

inline bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// ---------------------------------------------------------------------------
// A combo box and its list. The list ("ComboLBox", a list box in combo mode)
// is created by the combo box with the combo box as creation parameter. It
// measures, draws, compares and deletes its owner-drawn entries through the
// combo box (to the combo box's parent, as ODT_COMBOBOX items of the combo
// box), and tells the combo box of the user's actions through these calls
// (combobox.cpp).

// A release on entry `index` of the dropped list: the user chose it.
void ComboListChose(HWND combo, int index);
// A selection change by the user in a simple combo box's list.
void ComboListSelectionChanged(HWND combo);
// A double click in a simple combo box's list.
void ComboListDoubleClicked(HWND combo);
// A press outside the dropped list (on the combo box or anywhere else).
void ComboListPressedOutside(HWND combo);
// The dropped list lost the mouse capture to another window.
void ComboListLostCapture(HWND combo);
// Whether the combo box's list is dropped down now.
bool ComboIsDropped(HWND combo);

}  // namespace standin::ui::controls

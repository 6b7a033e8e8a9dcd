// The dialog manager: dialogs from templates, modal loops, the default
// dialog procedure, keyboard navigation, the dialog-item helpers and
// message boxes.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/kernel/kernel.h"
#include "platform/user/controls/control_paint.h"
#include "platform/user/dialog_template.h"
#include "platform/user/ui_texts.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;
using standin::ui::DialogItemTemplate;
using standin::ui::DialogTemplate;

namespace {

// Set while a spent script ends the innermost dialog as Cancel, so that a
// message box can tell that no step answered it.
thread_local bool t_idle_cancel = false;

// In-memory templates handed to the indirect calls carry no size; they are
// read up to this bound (a well-formed one ends before it).
constexpr size_t kIndirectTemplateBound = 0x10000;

// Dialog units become pixels on a fixed 6 by 13 base: four horizontal units are 6 pixels, eight
// vertical units are 13. MulDiv rounds to the nearest pixel, so a button of 50 by 14 units comes
// out as 75 by 23 (14 * 13 / 8 = 22.75). GetDialogBaseUnits reports the same 6 and 13, so the
// three must change together.
int DluX(int x) { return MulDiv(x, 6, 4); }
int DluY(int y) { return MulDiv(y, 13, 8); }

// Null for a missing window and for one that carries no dialog state, so callers test this one
// result. The pointer belongs to the window; keep the WindowPtr alive while using it.
DialogState* StateOf(const WindowPtr& window) { return window != nullptr ? window->dialog.get() : nullptr; }

// Reads the procedure from the window's extra bytes. DWLP_USER is the offset just past the
// procedure slot, so the size test proves the whole pointer is there; a window with fewer extra
// bytes has no dialog procedure. The window must not be null.
DLGPROC DialogProcOf(const WindowPtr& window) {
  Lock lock;
  if (window->extra.size() < static_cast<size_t>(DWLP_USER)) return nullptr;
  DLGPROC procedure;
  std::memcpy(&procedure, window->extra.data() + DWLP_DLGPROC, sizeof procedure);
  return procedure;
}

// The controls of a dialog in tab order: its children in z-order, with the
// children of nested control parents (WS_EX_CONTROLPARENT) in their place.
std::vector<HWND> ControlsInOrder(HWND dialog) {
  // The whole walk runs under one lock and yields a copy, so callers can send messages while going
  // through it. A control parent is not listed itself, its children stand in for it, and handles
  // no longer in the window table are skipped.
  std::vector<HWND> order;
  Lock lock;
  std::function<void(HWND)> walk = [&](HWND parent) {
    auto found = T().windows.find(reinterpret_cast<uintptr_t>(parent));
    if (found == T().windows.end()) return;
    for (HWND child : found->second->children) {
      auto each = T().windows.find(reinterpret_cast<uintptr_t>(child));
      if (each == T().windows.end()) continue;
      if (each->second->ex_style & WS_EX_CONTROLPARENT) {
        walk(child);
      } else {
        order.push_back(child);
      }
    }
  };
  walk(dialog);
  return order;
}

// Tests the whole chain of parents, so a control inside a hidden or disabled nested page does not
// count even if its own style bits are fine.
bool Usable(HWND control) {
  WindowPtr window = Lookup(control);
  if (window == nullptr) return false;
  Lock lock;
  return VisibleChain(*window) && EnabledChain(*window);
}

// True when at least one of the given bits is set, not necessarily all; a handle that no longer
// resolves gives false.
bool HasStyle(HWND control, DWORD bits) {
  WindowPtr window = Lookup(control);
  if (window == nullptr) return false;
  Lock lock;
  return (window->style & bits) != 0;
}

// Moves the focus the way keyboard navigation does: a control that reports DLGC_HASSETSEL gets its
// whole text selected (0 to -1), so typing replaces it. The control is also remembered in
// saved_focus, which RestoreFocus goes back to on the next activation.
void SetDialogFocus(HWND dialog, HWND control) {
  if (control == nullptr) return;
  const LRESULT code = Send(control, WM_GETDLGCODE, 0, 0);
  SetFocus(control);
  if (code & DLGC_HASSETSEL) Send(control, EM_SETSEL, 0, -1);
  WindowPtr window = Lookup(dialog);
  if (DialogState* state = StateOf(window)) {
    Lock lock;
    state->saved_focus = control;
  }
}

// Picks the focus in three steps: a child that already has it keeps it, then the saved control if
// it is still a usable child, then the first tab stop. The saved control gets a plain SetFocus, so
// its selection is not replaced; the first tab stop goes through SetDialogFocus.
void RestoreFocus(HWND dialog) {
  WindowPtr window = Lookup(dialog);
  DialogState* state = StateOf(window);
  HWND saved = nullptr;
  if (state != nullptr) {
    Lock lock;
    saved = state->saved_focus;
  }
  const HWND focus = GetFocus();
  if (focus != nullptr && focus != dialog && IsChild(dialog, focus)) return;
  if (saved != nullptr && IsChild(dialog, saved) && Usable(saved)) {
    SetFocus(saved);
    return;
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (first != nullptr) SetDialogFocus(dialog, first);
}

// Asks by message rather than reading the state, so a dialog procedure can supply its own default
// id. The high word must be DC_HASDEFID for the low word to count as an id.
HWND DefaultButton(HWND dialog) {
  const LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(static_cast<uintptr_t>(answer)) != DC_HASDEFID) return nullptr;
  return GetDlgItem(dialog, LOWORD(static_cast<uintptr_t>(answer)));
}

// Clicks a button of the dialog by id as Enter or Escape do: a disabled
// button beeps instead.
void PressDialogButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button != nullptr && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  // The command goes out even when the dialog has no such button, with a null handle in lParam.
  // That is how Escape and the close box reach a procedure that handles IDCANCEL without showing a
  // Cancel button.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The span points into the loaded resource and is not a copy. An empty span is the failure signal;
// the last error is set here just for a resource that was found but has no bytes.
std::span<const BYTE> LoadTemplate(HINSTANCE instance, LPCWSTR name) {
  HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
  if (resource == nullptr) return {};
  HGLOBAL data = LoadResource(instance, resource);
  const void* bytes = LockResource(data);
  const DWORD size = SizeofResource(instance, resource);
  if (bytes == nullptr || size == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return {};
  }
  return std::span<const BYTE>(static_cast<const BYTE*>(bytes), size);
}

std::span<const BYTE> IndirectBytes(const DLGTEMPLATE* dialog_template) {
  if (dialog_template == nullptr) return {};
  return std::span<const BYTE>(reinterpret_cast<const BYTE*>(dialog_template), kIndirectTemplateBound);
}

// The background of a dialog: the brush its procedure answers to
// WM_CTLCOLORDLG (the face colour when it answers none), inside the paint
// area and around the visible child windows, which paint themselves (a
// group box, which draws only its frame and title, shows the background
// through). It is drawn on a DC of its own, so the paint DC keeps its clip
// for what the dialog draws.
bool IsGroupBox(HWND window) {
  // A class name too long for the buffer is cut to 15 characters, which still cannot equal
  // "Button", so the small buffer does no harm.
  char16_t name[16] = {};
  const int length = GetClassNameW(window, name, 16);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  return std::u16string_view(name, static_cast<size_t>(std::max(length, 0))) == u"Button" &&
         (style & BS_TYPEMASK) == BS_GROUPBOX;
}

void EraseDialogBackground(HWND dialog, HDC paint_dc) {
  if (paint_dc == nullptr) return;
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(paint_dc), reinterpret_cast<LPARAM>(dialog)));
  // The dialog procedure ran during the message and may have destroyed the window.
  if (!IsWindow(dialog)) return;
  if (brush == nullptr) brush = GetSysColorBrush(COLOR_3DFACE);
  RECT area{};
  if (GetClipBox(paint_dc, &area) == REGION_ERROR || IsRectEmpty(&area)) return;
  HDC dc = GetDC(dialog);
  if (dc == nullptr) return;
  // Each visible child is cut out of the clip of the separate DC, so the fill does not paint over
  // it. GetWindowRect gives screen coordinates; the mapping treats the rectangle as two points and
  // brings both corners into client coordinates.
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT box{};
    if (!IsWindowVisible(child) || IsGroupBox(child) || !GetWindowRect(child, &box)) continue;
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
  }
  standin::ui::controls::FillWith(dc, area, brush);
  ReleaseDC(dialog, dc);
}

}  // namespace

namespace standin::ui::detail {

// Builds the dialog hidden, adds the controls, sends WM_INITDIALOG, sets the focus and shows it
// last, so the user does not see a half-built dialog. Each stage can run foreign window
// procedures, hence the repeated IsWindow tests. Null means failure or that the dialog was
// destroyed on the way; reason may be null and is filled for template and creation failures, not
// when the dialog destroys itself.
HWND CreateDialogFromTemplate(HINSTANCE instance, std::span<const BYTE> bytes, HWND parent, DLGPROC procedure,
                              LPARAM init_param, bool modal, std::string* reason,
                              const DialogStyleOverride* style_override) {
  DialogTemplate dialog;
  std::string why;
  if (bytes.empty()) {
    if (reason != nullptr) *reason = "no template";
    return nullptr;
  }
  if (!standin::ui::ParseDialogTemplate(bytes, &dialog, &why)) {
    if (reason != nullptr) *reason = why;
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Clear is applied before set, so a bit named in both ends up on. Everything below, including
  // placement and the final show, sees the overridden style.
  if (style_override != nullptr) dialog.style = (dialog.style & ~style_override->clear) | style_override->set;
  std::u16string class_name = WC_DIALOG;
  if (dialog.window_class.present) {
    if (dialog.window_class.is_ordinal) {
      class_name = std::u16string(standin::ui::PredefinedClassName(dialog.window_class.ordinal));
    } else {
      class_name = dialog.window_class.name;
    }
  }
  DWORD style = dialog.style;
  DWORD ex_style = dialog.ex_style;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTEXTHELP) ex_style |= WS_EX_CONTEXTHELP;
  // A dialog used as a page inside another loses its caption and becomes a control parent, which
  // makes ControlsInOrder list its controls among those of the outer dialog.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    ex_style |= WS_EX_CONTROLPARENT;
  }
  const bool child = (style & WS_CHILD) != 0;
  const int client_width = DluX(dialog.cx);
  const int client_height = DluY(dialog.cy);
  // The template gives the client size, so the frame is added around it. A template of 200 by 80
  // units has a client area of 300 by 130 pixels, whatever the border and caption take.
  const RECT insets = FrameInsets(style & ~WS_VISIBLE, ex_style);
  const int width = client_width + insets.left + insets.right;
  const int height = client_height + insets.top + insets.bottom;
  int x = DluX(dialog.x);
  int y = DluY(dialog.y);
  if (!child) {
    // A top-level dialog is owned by a top-level window, so a control or page passed as parent is
    // replaced by its root. This also makes the placement below relative to that root.
    if (parent != nullptr) {
      HWND root = GetAncestor(parent, GA_ROOT);
      if (root != nullptr) parent = root;
    }
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // DS_CENTER ignores the template position and centres on the parent, or on the work area
    // without one. Otherwise the position counts from the parent's client area unless DS_ABSALIGN
    // makes it a screen position. A 300 wide dialog over a parent from 100 to 900 starts at 100 +
    // (800 - 300) / 2 = 350.
    if (style & DS_CENTER) {
      RECT around = work;
      if (parent != nullptr) GetWindowRect(parent, &around);
      x = around.left + ((around.right - around.left) - width) / 2;
      y = around.top + ((around.bottom - around.top) - height) / 2;
    } else if (!(style & DS_ABSALIGN) && parent != nullptr) {
      POINT origin{0, 0};
      ClientToScreen(parent, &origin);
      x += origin.x;
      y += origin.y;
    }
    // Keep the dialog on the work area where it fits.
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    // The upper limit is applied first and the top edge last, so a dialog taller than the work
    // area is pinned to the top and keeps its caption reachable.
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
  }
  HFONT font = nullptr;
  if (dialog.has_font) {
    font = MakeFont(standin::ui::FontFace{dialog.typeface, dialog.point_size, dialog.weight, dialog.italic != 0});
  }
  // The procedure is not an argument of CreateWindowExW, so it is handed over separately, ahead of
  // the call. Keep the two together, with no other window created between them.
  PrepareDialogCreation(procedure);
  HWND window = CreateWindowExW(ex_style, class_name.c_str(), dialog.title.c_str(), style & ~WS_VISIBLE, x, y, width,
                                height, parent, nullptr, instance, reinterpret_cast<LPVOID>(init_param));
  if (window == nullptr) {
    // Until the window exists nobody else owns the font, so it is freed here. Afterwards it is
    // held as owned_font and WM_NCDESTROY frees it, so later failure paths just destroy the
    // window.
    if (font != nullptr) FreeFont(font);
    if (reason != nullptr) *reason = "the dialog window could not be created";
    return nullptr;
  }
  {
    WindowPtr created = Lookup(window);
    if (DialogState* state = StateOf(created)) {
      Lock lock;
      state->font = font;
      state->owned_font = font;
      state->modal = modal;
    }
  }
  if (font != nullptr) Send(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Creating a control can run code that destroys the dialog, so the window is tested before each
  // item.
  for (size_t index = 0; index < dialog.items.size() && IsWindow(window); ++index) {
    const DialogItemTemplate& item = dialog.items[index];
    std::u16string item_class;
    // An ordinal outside the predefined classes gives an empty name; the item then counts as a
    // control that could not be created.
    if (item.window_class.is_ordinal) {
      item_class = std::u16string(standin::ui::PredefinedClassName(item.window_class.ordinal));
    } else {
      item_class = item.window_class.name;
    }
    std::u16string text;
    if (item.title.present) {
      if (item.title.is_ordinal) {
        // An ordinal title names a resource, not text. It is passed on as the two-character form,
        // 0xFFFF followed by the number, for the control's class to interpret.
        text = std::u16string{char16_t{0xFFFF}, static_cast<char16_t>(item.title.ordinal)};
      } else {
        text = item.title.name;
      }
    }
    std::vector<BYTE> data;
    if (!item.creation_data.empty()) {
      // In the classic layout the data handed to the control starts with a little-endian size word
      // that counts itself: three bytes of data get the size 5, written as 05 00. With the
      // extended layout the bytes go over without a prefix.
      if (!dialog.extended) {
        const auto size = static_cast<WORD>(item.creation_data.size() + 2);
        data.push_back(static_cast<BYTE>(size & 0xFF));
        data.push_back(static_cast<BYTE>(size >> 8));
      }
      data.insert(data.end(), item.creation_data.begin(), item.creation_data.end());
    }
    HWND control = item_class.empty()
                       ? nullptr
                       : CreateWindowExW(item.ex_style | WS_EX_NOPARENTNOTIFY, item_class.c_str(), text.c_str(),
                                         (item.style | WS_CHILD) & ~WS_POPUP, DluX(item.x), DluY(item.y),
                                         DluX(item.cx), DluY(item.cy), window,
                                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
                                         data.empty() ? nullptr : data.data());
    // With DS_NOFAILCREATE a control that cannot be made is left out and the dialog goes on.
    // Without it the whole dialog is destroyed, and the reason counts controls from 1.
    if (control == nullptr) {
      if (dialog.style & DS_NOFAILCREATE) continue;
      if (reason != nullptr) {
        *reason = "control " + std::to_string(index + 1) + " (id " + std::to_string(item.id) +
                  ") could not be created";
      }
      DestroyWindow(window);
      return nullptr;
    }
    if (font != nullptr) Send(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (!IsWindow(window)) return nullptr;
  HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
  // A nonzero answer lets the dialog manager focus the first tab stop; zero means the procedure
  // has set the focus itself. The procedure may also have destroyed the window or that control, so
  // both are tested again.
  const LRESULT answer = Send(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
  if (!IsWindow(window)) return nullptr;
  if (answer && first != nullptr && IsWindow(first)) SetDialogFocus(window, first);
  if ((dialog.style & WS_VISIBLE) && IsWindow(window)) ShowWindow(window, SW_SHOWNORMAL);
  return IsWindow(window) ? window : nullptr;
}

// Runs a dialog to its end and returns the value given to EndDialog, or -1 when the dialog could
// not be created or the run has failed. The dialog is created before the owner is disabled, so a
// failed creation leaves the owner untouched.
INT_PTR RunDialogBox(HINSTANCE instance, std::span<const BYTE> bytes, HWND parent, DLGPROC procedure,
                     LPARAM init_param) {
  HWND owner = parent != nullptr ? GetAncestor(parent, GA_ROOT) : nullptr;
  std::string reason;
  HWND dialog = CreateDialogFromTemplate(instance, bytes, owner, procedure, init_param, true, &reason);
  if (dialog == nullptr) return -1;
  // An owner that was already disabled is left alone, and so is not enabled by mistake at the end.
  // With nested modal dialogs that keeps an outer owner disabled.
  const bool disable_owner = owner != nullptr && owner != dialog && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, FALSE);
  ModalFrame frame;
  frame.kind = ModalFrame::Kind::kDialog;
  frame.window = dialog;
  {
    // EndDialog may already have been called during WM_INITDIALOG, before this frame existed. It
    // left its mark in the dialog state, which is copied here so that the loop is skipped and the
    // result kept.
    WindowPtr window = Lookup(dialog);
    if (DialogState* state = StateOf(window)) {
      Lock lock;
      frame.ended = state->ended;
      frame.result = state->result;
    }
  }
  if (!frame.ended) {
    if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    RunModalLoop(frame, dialog);
  }
  // The owner is enabled before the dialog is destroyed. In the other order the activation would
  // find the owner still disabled and could pass to another window.
  if (disable_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (RunFailed()) return -1;
  return frame.result;
}

// Ends a modal frame from outside. A dialog first gets the chance to answer a Cancel click, with
// t_idle_cancel set for just the length of that message. If its procedure does not end it, the
// frame is ended by force, with IDCANCEL for a dialog and 0 for another kind.
void CancelModal(ModalFrame& frame) {
  if (frame.kind == ModalFrame::Kind::kDialog && IsWindow(frame.window)) {
    HWND cancel = GetDlgItem(frame.window, IDCANCEL);
    t_idle_cancel = true;
    SendMessageW(frame.window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    t_idle_cancel = false;
  }
  if (!frame.ended) {
    frame.ended = true;
    frame.result = frame.kind == ModalFrame::Kind::kDialog ? IDCANCEL : 0;
  }
}

}  // namespace standin::ui::detail

extern "C" {

// Returns -1 before any dialog is made when the template resource is missing or empty.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) {
  const std::span<const BYTE> bytes = LoadTemplate(instance, template_name);
  if (bytes.empty()) return -1;
  return RunDialogBox(instance, bytes, parent, procedure, init_param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialog_template, HWND parent,
                                DLGPROC procedure, LPARAM init_param) {
  if (dialog_template == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return RunDialogBox(instance, IndirectBytes(dialog_template), parent, procedure, init_param);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) {
  const std::span<const BYTE> bytes = LoadTemplate(instance, template_name);
  if (bytes.empty()) return nullptr;
  // Modeless: nothing disables the parent or runs a loop here, and EndDialog on such a dialog
  // hides it. Destroying it is left to the caller.
  return CreateDialogFromTemplate(instance, bytes, parent, procedure, init_param, false, nullptr);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialog_template, HWND parent,
                                DLGPROC procedure, LPARAM init_param) {
  if (dialog_template == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateDialogFromTemplate(instance, IndirectBytes(dialog_template), parent, procedure, init_param, false,
                                  nullptr);
}

// Marks the dialog as ended without destroying it; RunDialogBox does that once its loop has
// stopped. The result is stored twice: in the state for a call made before the loop has its frame,
// and in the frame for a loop already running. A modeless dialog is hidden instead.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  WindowPtr window = GetOwn(dialog);
  if (window == nullptr) return FALSE;
  bool modal = false;
  if (DialogState* state = StateOf(window)) {
    Lock lock;
    state->ended = true;
    state->result = result;
    modal = state->modal;
  }
  for (ModalFrame* frame : Current().modal) {
    if (frame->window == dialog) {
      frame->ended = true;
      frame->result = result;
      modal = true;
    }
  }
  if (!modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// The dialog's own procedure sees each message first, and the defaults below apply when it answers
// zero. The WindowPtr taken at the start keeps the state valid even if the procedure destroys the
// window.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Lookup(dialog);
  if (window == nullptr) return 0;
  const DLGPROC procedure = DialogProcOf(window);
  if (procedure != nullptr) {
    // The procedure may call back into any window function, so it must not run with the lock held.
    // Breaking that rule stops the program at once instead of leaving a deadlock to be found
    // later.
    if (LockDepth() != 0) std::abort();
    const INT_PTR answer = procedure(dialog, message, wParam, lParam);
    if (!IsWindow(dialog)) return answer;
    if (answer) {
      // For these messages the procedure's return value is itself the result, such as a brush or
      // an item index. For others a nonzero answer just means handled, and the real result is what
      // the procedure stored in DWLP_MSGRESULT.
      switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case 0x0037:  // WM_QUERYDRAGICON
        case WM_INITDIALOG: return answer;
        default: return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
      }
    }
  }
  DialogState* state = StateOf(window);
  switch (message) {
    // Without a procedure the answer is TRUE, so that CreateDialogFromTemplate sets the focus to
    // the first tab stop.
    case WM_INITDIALOG: return procedure == nullptr ? TRUE : FALSE;
    case WM_ERASEBKGND:
      EraseDialogBackground(dialog, reinterpret_cast<HDC>(wParam));
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        RestoreFocus(dialog);
      } else if (state != nullptr) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(dialog, focus)) {
          Lock lock;
          state->saved_focus = focus;
        }
      }
      return 0;
    case WM_SETFOCUS: RestoreFocus(dialog); return 0;
    // Closing is turned into a Cancel click and does not destroy the window. A disabled Cancel
    // button therefore makes the close box beep.
    case WM_CLOSE: PressDialogButton(dialog, IDCANCEL); return 0;
    case WM_NEXTDLGCTL: {
      // Two forms share this message: with a nonzero lParam, wParam is the control to focus; with
      // zero, wParam says whether to go to the previous tab stop instead of the next. A target
      // outside the dialog is ignored.
      HWND target = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      if (target != nullptr && (target == dialog || IsChild(dialog, target))) SetDialogFocus(dialog, target);
      return 0;
    }
    case DM_GETDEFID: {
      if (state == nullptr) return 0;
      WORD id;
      {
        Lock lock;
        id = state->default_id;
      }
      // An id without a matching control is reported as no default, which makes Enter fall back to
      // IDOK.
      if (GetDlgItem(dialog, id) == nullptr) return 0;
      return MAKELRESULT(id, DC_HASDEFID);
    }
    case DM_SETDEFID:
      if (state != nullptr) {
        Lock lock;
        state->default_id = static_cast<WORD>(wParam);
      }
      return TRUE;
    case WM_GETFONT: {
      if (state == nullptr) return 0;
      Lock lock;
      return reinterpret_cast<LRESULT>(state->font);
    }
    case WM_SETFONT:
      if (state != nullptr) {
        Lock lock;
        // The given font becomes current, but owned_font stays as it was: the dialog frees the
        // font it made itself and leaves a caller's font to the caller.
        state->font = reinterpret_cast<HFONT>(wParam);
      }
      return 0;
    case WM_NCDESTROY:
      if (state != nullptr) {
        HFONT font;
        {
          Lock lock;
          font = state->owned_font;
          // Cleared under the lock as it is taken, so the font cannot be freed twice; the freeing
          // itself happens outside the lock.
          state->owned_font = nullptr;
        }
        if (font != nullptr) FreeFont(font);
      }
      return DefWindowProcW(dialog, message, wParam, lParam);
    case WM_VKEYTOITEM:
    // -1 tells the list box to carry out its own default action for the key.
    case WM_CHARTOITEM: return -1;
    case WM_COMPAREITEM:
    case WM_COMMAND:
    case WM_NOTIFY: return 0;
    default: return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

// TRUE means the message has been dealt with, including plain dispatch at the end, so the caller
// must not translate or dispatch it again. Messages for windows outside the dialog give FALSE and
// stay with the caller.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (msg == nullptr || dialog == nullptr || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // The control that receives the key is asked first and is shown the message itself, so it can
    // decide key by key. If it claims the key, the switch is left and the key is dispatched to it
    // as usual.
    const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    const bool wants_all = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
    switch (msg->wParam) {
      case VK_TAB:
        if (wants_all || (code & DLGC_WANTTAB)) break;
        {
          HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0);
          if (next != nullptr) SetDialogFocus(dialog, next);
        }
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (wants_all || (code & DLGC_WANTARROWS)) break;
        {
          const bool previous = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, GetFocus(), previous);
          // With no other usable control in the group the search returns the current one; nothing
          // is done then, so a lone radio button is not clicked again. Moving onto a radio button
          // also clicks it, which makes the selection follow the arrows.
          if (next != nullptr && next != GetFocus()) {
            SetDialogFocus(dialog, next);
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
          }
        }
        return TRUE;
      case VK_RETURN:
        if (wants_all) break;
        // Enter presses the push button that has the key. From another control it presses the
        // default button, and without one it sends IDOK, even if no such button exists.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
          PressDialogButton(dialog, GetDlgCtrlID(msg->hwnd));
        } else {
          HWND button = DefaultButton(dialog);
          PressDialogButton(dialog, button != nullptr ? GetDlgCtrlID(button) : IDOK);
        }
        return TRUE;
      case VK_ESCAPE:
        if (wants_all) break;
        PressDialogButton(dialog, IDCANCEL);
        return TRUE;
      default: break;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  WindowPtr window = Get(dialog);
  if (window == nullptr) return nullptr;
  Lock lock;
  // Searches direct children in z-order, so the first of several controls with the same id wins
  // and nested pages are not entered. Ids are compared as int: one stored as 0xFFFFFFFF matches
  // -1.
  for (HWND child : window->children) {
    auto each = T().windows.find(reinterpret_cast<uintptr_t>(child));
    if (each != T().windows.end() && static_cast<int>(each->second->id) == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  WindowPtr found = Get(window);
  if (found == nullptr) return 0;
  Lock lock;
  // A window without a parent has no control id and gives 0.
  return found->parent != nullptr ? static_cast<int>(found->id) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
  // Emptied first, so a missing control leaves an empty string rather than old contents.
  if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return 0;
  return static_cast<UINT>(GetWindowTextW(control, buffer, capacity));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The same bits are read by sign: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
  // when not. The digits are plain ASCII, so they can be widened one by one.
  const std::string digits =
      is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(static_cast<unsigned>(value));
  std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts blanks, a minus sign if signed, digits and blanks, with nothing else after them. Signed
// " -12 " gives 0xFFFFFFF4, while "12a" gives 0. Since 0 is also a valid number, translated is
// what tells failure apart: it starts as FALSE and is set once the whole text has passed.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  if (translated != nullptr) *translated = FALSE;
  char16_t buffer[64];
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return 0;
  const int length = GetWindowTextLengthW(control);
  // Refuses text that would not fit the 64-character buffer, so a long number is not cut and read
  // as a smaller one.
  if (length <= 0 || length >= 63) return 0;
  GetWindowTextW(control, buffer, 64);
  const char16_t* at = buffer;
  while (*at == u' ' || *at == u'\t') ++at;
  bool negative = false;
  if (is_signed && *at == u'-') {
    negative = true;
    ++at;
  }
  if (*at < u'0' || *at > u'9') return 0;
  uint64_t value = 0;
  while (*at >= u'0' && *at <= u'9') {
    value = value * 10 + static_cast<uint64_t>(*at - u'0');
    // Tested after each digit, so the 64-bit value cannot overflow: it is at most 0xFFFFFFFF
    // before it is multiplied by 10. "4294967296" is refused here.
    if (value > 0xFFFFFFFFull) return 0;
    ++at;
  }
  while (*at == u' ' || *at == u'\t') ++at;
  if (*at != 0) return 0;
  if (is_signed) {
    // The negative range reaches one further: "-2147483648" has the magnitude 0x80000000 and
    // passes, while "2147483648" is refused. The negation is done in 64 bits because that
    // magnitude does not fit a positive int.
    if ((!negative && value > 0x7FFFFFFFull) || (negative && value > 0x80000000ull)) return 0;
    if (translated != nullptr) *translated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : static_cast<UINT>(value);
  }
  if (translated != nullptr) *translated = TRUE;
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return FALSE;
  SendMessageW(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  WindowPtr window = Get(dialog);
  if (window == nullptr) return FALSE;
  // The buttons are collected under the lock and messaged after it is released, because
  // BM_SETCHECK runs window procedures. The id range includes both ends; a check_id outside it
  // clears the whole range.
  std::vector<std::pair<HWND, int>> buttons;
  {
    Lock lock;
    for (HWND child : window->children) {
      auto each = T().windows.find(reinterpret_cast<uintptr_t>(child));
      if (each == T().windows.end()) continue;
      const int id = static_cast<int>(each->second->id);
      if (id >= first_id && id <= last_id) buttons.emplace_back(child, id);
    }
  }
  for (const auto& [button, id] : buttons) {
    SendMessageW(button, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

// Looks for the next visible, enabled control with WS_TABSTOP, wrapping at the ends. A null or
// unknown control starts the search from outside the list, which is how the rest of the dialog
// manager asks for the first tab stop.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const std::vector<HWND> order = ControlsInOrder(dialog);
  auto stop = [&](HWND each) { return HasStyle(each, WS_TABSTOP) && Usable(each); };
  if (order.empty()) return nullptr;
  auto at = std::find(order.begin(), order.end(), control);
  const size_t count = order.size();
  size_t index;
  if (at == order.end()) {
    index = previous ? 0 : count - 1;  // the first step lands on the first (or last) control
  } else {
    index = static_cast<size_t>(at - order.begin());
  }
  // Runs up to count inclusive, so the last step tests the starting control itself. With three
  // controls and an unknown start, index is 2 going forward and step 1 gives (2 + 1) % 3 = 0;
  // going back, index is 0 and (0 + 3 - 1) % 3 = 2. Adding count keeps the unsigned subtraction
  // from wrapping.
  for (size_t step = 1; step <= count; ++step) {
    const size_t next = previous ? (index + count - step) % count : (index + step) % count;
    if (stop(order[next])) return order[next];
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const std::vector<HWND> order = ControlsInOrder(dialog);
  auto at = std::find(order.begin(), order.end(), control);
  if (at == order.end()) return GetNextDlgTabItem(dialog, nullptr, previous);
  size_t index = static_cast<size_t>(at - order.begin());
  // A group runs from a control with WS_GROUP up to the one before the next WS_GROUP. With A, B,
  // C, D and the style on A and D, starting at C gives start 0 and end 3, so D stays outside.
  size_t start = index;
  while (start > 0 && !HasStyle(order[start], WS_GROUP)) --start;
  size_t end = index + 1;
  while (end < order.size() && !HasStyle(order[end], WS_GROUP)) ++end;
  const size_t count = end - start;
  // Moves by offset within the group and wraps there: from C (offset 2 of 3) forward is (2 + 1) %
  // 3 = 0, which is A. The starting control is not tested; it is returned when no other is usable.
  for (size_t step = 1; step < count; ++step) {
    const size_t offset = index - start;
    const size_t next = start + (previous ? (offset + count - step) % count : (offset + step) % count);
    if (Usable(order[next])) return order[next];
  }
  return control;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (rect == nullptr || !IsWindow(dialog)) return FALSE;
  // Each edge is converted as a position of its own: left 4, top 8, right 8, bottom 16 become 6,
  // 13, 12 and 26.
  rect->left = DluX(rect->left);
  rect->right = DluX(rect->right);
  rect->top = DluY(rect->top);
  rect->bottom = DluY(rect->bottom);
  return TRUE;
}

LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(6, 13)); }

}  // extern "C"

// ---------------------------------------------------------------------------
// Message boxes.

namespace {

// Shared by MessageBoxW and its dialog procedure. It lives on the stack of MessageBoxW, which is
// enough because RunDialogBox destroys the dialog before it returns.
struct MessageBoxContext {
  std::vector<int> buttons;
  int cancel_answer = IDCANCEL;
  int default_id = IDOK;
  bool by_default = false;
};

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, so messages sent during creation must not
  // rely on it.
  auto* context = reinterpret_cast<MessageBoxContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      context = reinterpret_cast<MessageBoxContext*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(context->default_id), 0);
      if (HWND button = GetDlgItem(dialog, context->default_id)) {
        SetFocus(button);
        // FALSE keeps CreateDialogFromTemplate from moving the focus to the first tab stop, which
        // would undo the choice of a second or third default button.
        return FALSE;
      }
      return TRUE;
    case WM_COMMAND: {
      if (context == nullptr) return FALSE;
      int id = LOWORD(wParam);
      if (id == IDHELP) return TRUE;
      // A box that no step answers takes its default button.
      if (t_idle_cancel) {
        context->by_default = true;
        EndDialog(dialog, context->default_id);
        return TRUE;
      }
      // Escape and the close box arrive as IDCANCEL even when the box has no Cancel button, and
      // then take the substitute answer. A Yes/No box answers IDNO, for example.
      if (id == IDCANCEL && std::find(context->buttons.begin(), context->buttons.end(), IDCANCEL) ==
                                context->buttons.end()) {
        id = context->cancel_answer;
      }
      // Commands with an id that is not one of the box's buttons are swallowed and leave it open.
      if (std::find(context->buttons.begin(), context->buttons.end(), id) != context->buttons.end()) {
        EndDialog(dialog, id);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

extern "C" int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (owner == nullptr) owner = GetActiveWindow();
  MessageBoxContext context;
  std::vector<std::pair<int, const char16_t*>> buttons;
  // The buttons speak the thread's user-interface language.
  const auto label = [](UiText which) { return PlatformText(which); };
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, label(UiText::kOk)}, {IDCANCEL, label(UiText::kCancel)}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{IDABORT, label(UiText::kAbort)}, {IDRETRY, label(UiText::kRetry)}, {IDIGNORE, label(UiText::kIgnore)}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{IDYES, label(UiText::kYes)}, {IDNO, label(UiText::kNo)}, {IDCANCEL, label(UiText::kCancel)}};
      break;
    case MB_YESNO: buttons = {{IDYES, label(UiText::kYes)}, {IDNO, label(UiText::kNo)}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, label(UiText::kRetry)}, {IDCANCEL, label(UiText::kCancel)}}; break;
    case MB_CANCELTRYCONTINUE:
      buttons = {{IDCANCEL, label(UiText::kCancel)},
                 {IDTRYAGAIN, label(UiText::kTryAgain)},
                 {IDCONTINUE, label(UiText::kContinue)}};
      break;
    default: buttons = {{IDOK, label(UiText::kOk)}}; break;
  }
  for (const auto& [id, label] : buttons) context.buttons.push_back(id);
  auto has = [&](int id) { return std::find(context.buttons.begin(), context.buttons.end(), id) != context.buttons.end(); };
  // The order of choice is Cancel, No, OK, then the first button. A plain OK box can thus be
  // closed with Escape and gives IDOK, and Abort/Retry/Ignore gives IDABORT.
  context.cancel_answer = has(IDCANCEL) ? IDCANCEL : has(IDNO) ? IDNO : has(IDOK) ? IDOK : context.buttons.front();
  // The default-button bits are a number times 0x100, so MB_DEFBUTTON2 gives index 1. A number
  // past the last button is held to it: MB_DEFBUTTON3 on a Yes/No box asks for index 2 and gets 1.
  const size_t default_index = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  context.default_id = buttons[default_index].first;

  const std::u16string body = text != nullptr ? std::u16string(text) : std::u16string();
  const std::u16string title = caption != nullptr ? std::u16string(caption) : std::u16string(u"Error");
  // In dialog units: each button takes 50 plus a gap of 10. Three buttons come to 60 * 3 + 20 =
  // 200, the same as the minimum, and sit at 10, 70 and 130.
  const short width = static_cast<short>(std::max<size_t>(60 * buttons.size() + 20, 200));
  standin::ui::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER |
                                                 DS_NOFAILCREATE,
                                             0, 0, width, 80, title);
  builder.Font(8, u"MS Shell Dlg");
  // SS_NOPREFIX shows an ampersand in the message as it is instead of turning it into an
  // underline.
  builder.Control(0x0082, body, static_cast<DWORD>(IDC_STATIC), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 10, 10,
                  static_cast<short>(width - 20), 40);
  short x = 10;
  for (size_t index = 0; index < buttons.size(); ++index) {
    const DWORD kind = index == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // WS_GROUP on the first button alone makes the row one group, so the arrow keys move among the
    // buttons and do not include the text before them.
    builder.Control(0x0080, buttons[index].second, static_cast<DWORD>(buttons[index].first),
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | (index == 0 ? WS_GROUP : 0) | kind, x, 58, 50, 14);
    x = static_cast<short>(x + 60);
  }
  const std::vector<BYTE> bytes = builder.Extended();
  const INT_PTR answer =
      RunDialogBox(nullptr, bytes, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&context));
  // A box that could not be run returns 0, which is not the id of any button. The call is recorded
  // in that case too, and the lock is taken after the dialog has finished, since the box runs
  // window procedures.
  const int result = answer == -1 ? 0 : static_cast<int>(answer);
  Lock lock;
  T().message_boxes.push_back(standin::ui::MessageBoxRecord{owner, body, title, type, result, context.by_default});
  return result;
}

// Opens no help: the call is stored in the shared list, with a null file name kept as an empty
// string, and success is reported.
extern "C" BOOL WinHelpW(HWND window, LPCWSTR help_file, UINT command, ULONG_PTR data) {
  Lock lock;
  T().help_calls.push_back(
      standin::ui::HelpCall{window, help_file != nullptr ? std::u16string(help_file) : std::u16string(), command, data,
                            false, {}});
  return TRUE;
}

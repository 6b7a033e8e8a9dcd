// Scripted input of the headless window system. A test (or the host) queues
// steps before it makes a blocking call (DialogBoxParamW, a property
// sheet, MessageBoxW, a control's tracking loop); the innermost message
// loop of the thread runs the next step, and the step turns into the
// messages a user's action would produce (hit tests, WM_SETCURSOR, button
// and key messages, focus changes), which the loop then dispatches.
//
// When a step runs: a step of the user's (pointer, keys, typing, pasting,
// focus, selecting, a menu choice, scrolling) is input, and runs as soon as
// a loop that takes input finds no posted or input message, ahead of
// WM_PAINT and WM_TIMER, as a user's input is taken ahead of them; so a
// repeating timer and a repaint that keep a loop busy (a scroll arrow held
// down) never hold back the release that ends it. A retrieval whose range
// holds no keyboard or mouse message (a peek for a message of the
// caller's own) runs it only at its idle point. Wait, RunUntilIdle and
// Run run when the queue is empty: test code looks at windows that have
// painted, and time passes only when nothing else is left.
//
// Running out: when a loop idles with no step left, held buttons and keys
// are released first; then the innermost modal loop ends as Cancel (a
// dialog gets IDCANCEL, a message box its default button, a popup menu
// closes with nothing chosen). A plain GetMessageW loop with nothing left
// to do gets 0, as for WM_QUIT; PeekMessageW answers FALSE.
//
// Failing: a step that cannot apply (no such control, a point outside the
// screen, an item that does not exist) fails the run with its number and
// reason; so does a thread that handles 100,000 messages without its queue
// ever becoming empty (a WM_PAINT that is never validated, a message that
// posts itself), naming the window and message. A failed run drops the
// remaining steps and ends every modal loop of the thread (DialogBoxParamW
// answers -1, GetMessageW -1); Failure() tells why.
//
// Steps and the run state belong to the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/ui_types.h"

struct HTREEITEM__;

namespace standin::ui {

// Modifier keys held during a pointer or key step.
constexpr unsigned kNoModifiers = 0;
constexpr unsigned kCtrl = 1;
constexpr unsigned kShift = 2;
constexpr unsigned kAlt = 4;

// Where a pointer step lands.
struct Target {
  enum class Kind { kControl, kWindow, kScreen };
  Kind kind = Kind::kScreen;
  int control_id = 0;      // kControl: a control of the active window
  HWND window = nullptr;   // kWindow
  bool has_point = false;  // a client point of the control or window;
  POINT point{};           // otherwise its centre (kScreen: screen point)
};
// A control of the active window (the innermost modal dialog, else the
// active top-level window), searched through its descendants by id.
TQDX_PLATFORM_API Target Control(int id);
TQDX_PLATFORM_API Target Control(int id, int client_x, int client_y);
// The window a Control(id) step reaches now: the active window's control
// with that id (a visible one before a hidden one), or null when it has none.
TQDX_PLATFORM_API HWND ControlWindow(int id);
TQDX_PLATFORM_API Target Window(HWND window);
TQDX_PLATFORM_API Target Window(HWND window, int client_x, int client_y);
TQDX_PLATFORM_API Target ScreenPoint(int x, int y);

// Pointer steps. The point is routed as a real one: the topmost visible
// window under it (capture aside) is asked WM_NCHITTEST, HTTRANSPARENT
// passes to the window beneath, HTERROR beeps and drops the press, a
// disabled window drops it; WM_SETCURSOR and WM_MOUSEMOVE precede the
// buttons. A press activates its top-level window (WM_MOUSEACTIVATE). Each
// button event is routed when the loop takes it, so a press that captures
// the mouse receives the release.
TQDX_PLATFORM_API void Click(const Target& target, unsigned modifiers = kNoModifiers);
TQDX_PLATFORM_API void DoubleClick(const Target& target, unsigned modifiers = kNoModifiers);
TQDX_PLATFORM_API void RightClick(const Target& target, unsigned modifiers = kNoModifiers);
TQDX_PLATFORM_API void RightDoubleClick(const Target& target, unsigned modifiers = kNoModifiers);
// Left button down and held / up where the pointer is (or at a target).
TQDX_PLATFORM_API void Press(const Target& target, unsigned modifiers = kNoModifiers);
TQDX_PLATFORM_API void Release();
TQDX_PLATFORM_API void Release(const Target& target);
// Moves the pointer there (hit test, WM_SETCURSOR, WM_MOUSEMOVE).
TQDX_PLATFORM_API void Hover(const Target& target);

// Keyboard steps, to the focus window (through IsDialogMessageW when the
// loop does so). Type sends each character as key down, WM_CHAR, key up;
// "\r" is Enter, "\t" Tab, "\b" Backspace.
TQDX_PLATFORM_API void Type(std::u16string_view text);
TQDX_PLATFORM_API void Key(UINT virtual_key, unsigned modifiers = kNoModifiers);
TQDX_PLATFORM_API void KeyDown(UINT virtual_key, unsigned modifiers = kNoModifiers);
TQDX_PLATFORM_API void KeyUp(UINT virtual_key);
// Puts the text on the clipboard (CF_UNICODETEXT) and sends WM_PASTE to
// the focus window.
TQDX_PLATFORM_API void Paste(std::u16string_view text);
// Gives the target the focus as the keyboard would (SetFocus).
TQDX_PLATFORM_API void Focus(const Target& target);

// Chooses an entry with real clicks: a list box row (LB_GETITEMRECT,
// scrolled into view with LB_SETTOPINDEX when needed); a combo box entry (a
// click on its button, CB_GETCOMBOBOXINFO's rcButton, drops it; then a
// click on the row of the dropped list, CB_GETCOMBOBOXINFO's hwndList, as
// for a list box, or without one at CB_GETDROPPEDCONTROLRECT with
// CB_GETITEMHEIGHT and CB_GETTOPINDEX); a tab (TCM_GETITEMRECT); a
// list-view row (LVM_ENSUREVISIBLE, LVM_GETITEMRECT with LVIR_BOUNDS).
// Fails when the index does not exist or the control has no entries.
TQDX_PLATFORM_API void Select(const Target& control, int index, unsigned modifiers = kNoModifiers);
// A tree-view item (TVM_ENSUREVISIBLE, TVM_GETITEMRECT, click).
TQDX_PLATFORM_API void SelectTreeItem(const Target& tree, HTREEITEM__* item);
// Chooses the command of the next popup menu tracked (TrackPopupMenu).
TQDX_PLATFORM_API void ChooseMenuItem(UINT command);
// Clicks an arrow of a scroll bar (or of a window's SB_VERT bar) `lines`
// times: negative lines up or left, positive down or right.
TQDX_PLATFORM_API void Scroll(const Target& scroll_bar, int lines);

// Lets time pass: the clock moves to each due timer in turn (its WM_TIMER
// dispatched before time goes on), then to the end. With the kernel's fake
// clock no real time passes.
TQDX_PLATFORM_API void Wait(DWORD milliseconds);
// Does nothing: the loop dispatches what is queued before the next step.
TQDX_PLATFORM_API void RunUntilIdle();
// Runs test code at this point of the script (to look at a dialog while it
// is open); it may queue further steps, which run next.
TQDX_PLATFORM_API void Run(std::function<void()> action, std::string description = "run");

// Run state of this thread.
TQDX_PLATFORM_API size_t PendingSteps();
TQDX_PLATFORM_API void ClearSteps();
// Empty while the run has not failed.
TQDX_PLATFORM_API std::string Failure();
TQDX_PLATFORM_API void ClearFailure();
// Dispatches what the queue holds until it is empty (timers that are due
// included), without running steps. For tests that work without a loop.
TQDX_PLATFORM_API void DispatchPending();
// The number of messages a thread may handle without idling (100,000).
TQDX_PLATFORM_API void SetMessageLimit(unsigned limit);

// The desktop. The screen is 1920 x 1080 unless set; the task bar, a
// top-level window of class "Shell_TrayWnd", lies along the bottom (40
// pixels high) unless moved or removed (an empty rectangle).
TQDX_PLATFORM_API void SetScreenSize(int width, int height);
TQDX_PLATFORM_API void SetTaskBar(const RECT& rect);
TQDX_PLATFORM_API HWND TaskBarWindow();

// Records of things that leave no window behind.
TQDX_PLATFORM_API int BeepCount();
struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
  int answer;
  // No step answered: the box took its default button.
  bool by_default = false;
};
TQDX_PLATFORM_API std::vector<MessageBoxRecord> MessageBoxes();
// A help call: WinHelpW's, or the HTML Help control's (html), which
// records the topic path it was asked to display.
struct HelpCall {
  HWND window;
  std::u16string file;
  UINT command;
  ULONG_PTR data;
  bool html = false;
  std::u16string topic;
};
TQDX_PLATFORM_API std::vector<HelpCall> HelpCalls();
// Adds a call to HelpCalls(): the HTML Help control's stand-in notes the
// calls it takes here.
TQDX_PLATFORM_API void RecordHelpCall(HelpCall call);

// The face of a font handle the window system made (a dialog's font):
// false for another handle.
struct FontFace {
  std::u16string typeface;
  int point_size = 0;
  int weight = 0;
  bool italic = false;
};
TQDX_PLATFORM_API bool DescribeFont(HFONT font, FontFace* face);

// What a DC holds: its window, the screen point of its logical origin and
// its clip box (in client coordinates) with the rectangles excluded since.
struct DcState {
  HWND window = nullptr;
  POINT origin{};
  RECT clip{};
  std::vector<RECT> excluded;
  bool paint = false;  // from BeginPaint
};
TQDX_PLATFORM_API bool DescribeDC(HDC dc, DcState* state);

}  // namespace standin::ui

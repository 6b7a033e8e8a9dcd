// Internal state of the window system: the window and class tables, the
// per-thread queues and input state, and the helpers the window-system
// sources share. One process-wide lock guards the tables; it is never held
// while a window procedure runs (CallProc checks that).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/user/user.h"

namespace standin::ui::detail {

// ---------------------------------------------------------------------------
// Locking. Lock counts its depth per thread so that CallProc can refuse to
// run a procedure under it.
std::recursive_mutex& TableMutex();
int& LockDepth();

class Lock {
 public:
  Lock() : guard_(TableMutex()) { ++LockDepth(); }
  ~Lock() { --LockDepth(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

// ---------------------------------------------------------------------------
// Classes and windows.
struct WindowClass {
  std::u16string name;
  std::u16string key;  // upper case, for lookups
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int window_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON small_icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LPCWSTR menu_name = nullptr;  // an ordinal or a pointer into menu_text
  std::u16string menu_text;
  bool global = false;  // found from any instance
  bool system = false;  // kept across platform resets
  std::vector<BYTE> class_extra;
  int windows = 0;
};

struct ScrollBarState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track_pos = 0;
  UINT disabled_arrows = 0;
  bool shown = true;
};

struct DialogState {
  HFONT font = nullptr;
  HFONT owned_font = nullptr;  // made from the template, freed with the dialog
  HWND saved_focus = nullptr;
  WORD default_id = IDOK;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
};

struct Window {
  uintptr_t handle = 0;
  DWORD thread = 0;  // 0: a window of the system (desktop, task bar)
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;  // null for a top-level window
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, topmost first
  RECT rect{};                 // in the parent's client coordinates (screen for top-level)
  RECT client{};               // relative to the window's own top-left corner
  std::u16string text;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  std::vector<BYTE> extra;
  std::vector<std::pair<std::u16string, HANDLE>> props;
  bool destroying = false;
  bool destroyed = false;
  // Update state, client coordinates.
  bool has_update = false;
  RECT update{};
  bool erase = false;
  bool frame = false;
  bool internal_paint = false;
  ScrollBarState hscroll;
  ScrollBarState vscroll;
  std::unique_ptr<DialogState> dialog;

  HWND hwnd() const { return reinterpret_cast<HWND>(handle); }
};

using WindowPtr = std::shared_ptr<Window>;

// ---------------------------------------------------------------------------
// Threads: queues, timers, focus and input state, the script.
struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
};

struct ModalFrame {
  enum class Kind { kDialog, kMenu };
  Kind kind = Kind::kDialog;
  HWND window = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

struct Step {
  int number = 0;
  std::string description;
  // Runs one action of the step; true when the step is complete. A failed
  // action sets `failure` and returns true.
  std::function<bool(std::string* failure)> action;
  // The user's own action (pointer, keys, a choice): it runs where input
  // arrives, as soon as the queue holds no posted or input message, ahead
  // of WM_PAINT and WM_TIMER. Any other step (test code, waiting) runs
  // when the queue idles.
  bool is_input = false;
  // A menu choice is taken by the innermost menu loop, never run otherwise.
  bool is_menu_choice = false;
  UINT menu_command = 0;
};

struct ThreadState {
  DWORD id = 0;

  // Posted messages; other threads post, so these have a lock of their own.
  std::mutex queue_lock;
  std::condition_variable queue_signal;
  std::deque<MSG> posted;
  bool quit = false;
  int quit_code = 0;

  // Owner thread only.
  std::deque<MSG> input;
  std::vector<Timer> timers;
  UINT_PTR next_thread_timer = 0x7FF0;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  BYTE keys[256]{};
  std::deque<Step> steps;
  int steps_queued = 0;
  std::string failure;
  unsigned since_idle = 0;
  unsigned limit = 100000;
  unsigned failure_budget = 10000;
  std::vector<ModalFrame*> modal;
  int send_depth = 0;
  MSG last_message{};
  // Double clicks and hover.
  HWND last_down_window = nullptr;
  UINT last_down_message = 0;
  DWORD last_down_time = 0;
  HWND mouse_window = nullptr;
  bool mouse_client = false;
  HWND leave_tracking = nullptr;
  HWND hover_tracking = nullptr;
  uint64_t hover_due = 0;
  // Caret.
  HWND caret_window = nullptr;
  POINT caret_pos{};
  int caret_hidden = 0;
  int idle_without_progress = 0;
};

std::shared_ptr<ThreadState> CurrentThreadState();
ThreadState& Current();
// An existing thread's state (null when the thread has no queue yet).
std::shared_ptr<ThreadState> ThreadStateOf(DWORD thread);

// ---------------------------------------------------------------------------
// Table access (take the Lock first).
struct Tables {
  std::unordered_map<uintptr_t, WindowPtr> windows;
  uintptr_t next_handle = 0x10010;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM next_atom = 0xC000;
  HWND desktop = nullptr;
  HWND task_bar = nullptr;
  int screen_width = 1920;
  int screen_height = 1080;
  RECT task_bar_rect{0, 1040, 1920, 1080};
  std::map<std::u16string, UINT> registered_messages;
  UINT next_message = 0xC000;
  POINT cursor_pos{960, 540};
  HCURSOR cursor = nullptr;
  int cursor_count = 0;
  int beeps = 0;
  std::vector<MessageBoxRecord> message_boxes;
  std::vector<HelpCall> help_calls;
  std::map<DWORD, std::shared_ptr<ThreadState>> threads;
};
Tables& T();

// The live window of a handle (null when it is not live).
WindowPtr Lookup(HWND window);
// As Lookup, setting ERROR_INVALID_WINDOW_HANDLE when it is not live.
WindowPtr Get(HWND window);
// As Get, also refusing a window of another thread
// (ERROR_WINDOW_OF_OTHER_THREAD); system windows are open to all.
WindowPtr GetOwn(HWND window);
bool OwnedByCaller(const Window& window);

// Runs a procedure of a window without any lock held; the window stays
// allocated until the call returns, even when it is destroyed inside it.
LRESULT CallProc(const WindowPtr& window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam);
// Sends a message to a live window of this thread (0 otherwise).
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Makes sure the system classes, the desktop and the task bar exist.
void EnsureSystem();

// Geometry (lock held): screen rectangles and the client origin.
RECT ScreenRect(const Window& window);
POINT ClientOrigin(const Window& window);
RECT ScreenClient(const Window& window);
// Non-client sizes a style gives (left, top, right, bottom insets).
RECT FrameInsets(DWORD style, DWORD ex_style);
// True when the window and its ancestors are visible / enabled.
bool VisibleChain(const Window& window);
bool EnabledChain(const Window& window);
HWND RootOf(HWND window);  // the top-level ancestor (lock held)
std::vector<HWND> TopLevels();  // front to back (lock held)

// Upper-cases a name for lookups without case.
std::u16string UpperKey(std::u16string_view text);
// A resource-style name: an ordinal, "#123", or a string.
std::u16string NameKey(LPCWSTR name);

// Class lookup (EnsureSystem first): an instance's own class before a
// global one; a null instance finds global classes only.
std::shared_ptr<WindowClass> FindClass(HINSTANCE instance, LPCWSTR name);

// Queue and idle.
void PostInput(DWORD thread, const MSG& msg);
// Runs the idle point of a loop of this thread; true when it produced
// something (a step ran, held input was released, time moved).
enum class IdleKind { kPeek, kGet, kModal };
bool RunIdle(IdleKind kind);
// Runs a modal loop until the frame ends (dialogs, message boxes, menus).
void RunModalLoop(ModalFrame& frame, HWND dialog);
void FailRun(std::string reason);
bool RunFailed();
// Releases buttons and keys held by the script; true when any was held.
bool ReleaseHeldInput();
// Removes the timers of a window (when it is destroyed).
void DropTimers(HWND window);
// True when the window has an update area that asks for WM_PAINT.
bool NeedsPaint(const Window& window);

// Painting and DCs.
void InvalidateWhole(Window& window, bool erase);
void DropDCsOf(HWND window);

// Focus and activation on destruction and hiding.
void ForgetWindow(HWND window);
HWND ActivateWindow(HWND window, bool focus);

// Mouse routing for the script: the window that takes a screen point and
// its hit-test code; false when the point is dropped (HTERROR, a disabled
// window), after beeping where Windows beeps.
struct MouseTarget {
  HWND window = nullptr;
  LRESULT hit = HTNOWHERE;
};
bool RouteMouse(POINT screen, UINT button_message, MouseTarget* target);
// Queues a mouse event at a screen point as the device would; false (with
// the reason) for a point off the screen.
bool MouseEvent(POINT screen, UINT client_message, WPARAM key_state, std::string* failure);
// A queued mouse event waits as a message of this window until the loop
// takes it; then ResolveMouse routes it (hit tests, WM_SETCURSOR,
// activation) and turns it into the client or non-client message; false
// when it is dropped or went to another thread.
inline HWND const kRawMouse = reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
bool ResolveMouse(MSG* raw);

// Dialogs. The next window created on this thread is a dialog with this
// procedure in its DWLP_DLGPROC slot before its first message.
void PrepareDialogCreation(DLGPROC procedure);
// Style bits a caller changes on the template's own (a property sheet makes
// its pages child controls of the sheet).
struct DialogStyleOverride {
  DWORD clear = 0;
  DWORD set = 0;
};
HWND CreateDialogFromTemplate(HINSTANCE instance, std::span<const BYTE> bytes, HWND parent, DLGPROC procedure,
                              LPARAM init_param, bool modal, std::string* reason,
                              const DialogStyleOverride* style_override = nullptr);
INT_PTR RunDialogBox(HINSTANCE instance, std::span<const BYTE> bytes, HWND parent, DLGPROC procedure,
                     LPARAM init_param);
// Ends the innermost modal loop of the thread as Cancel.
void CancelModal(ModalFrame& frame);

// Fonts made by the window system (dialog fonts).
HFONT MakeFont(const FontFace& face);
void FreeFont(HFONT font);

// Resets of the sources.
void ResetPainting();
void ResetClipboard();
void ResetMenus();
void ResetResources();
// The picture of an icon handle: the bytes of its RT_ICON resource (a DIB
// header, its colour table, the colour rows, then the mask rows; the
// header gives twice the icon's height), or for a system icon (IDI_*) its
// id and no bytes. False for a handle that is no icon.
bool IconPicture(HICON icon, std::vector<BYTE>* bits, WORD* system_id);
// The size an icon is drawn at without a size given: its picture's, else
// the system icon size; 0 by 0 for a handle that is no icon.
SIZE IconSize(HICON icon);

// A message's name for diagnostics ("WM_PAINT" or its number).
std::string MessageName(UINT message);
std::string DescribeWindow(HWND window);

}  // namespace standin::ui::detail

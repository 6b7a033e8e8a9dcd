// The window table: classes, creation and destruction, the window tree and
// z-order, slots and properties, text, geometry, showing and enabling, and
// the default window procedure.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "platform/base/reset.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls/controls.h"
#include "platform/user/user_internal.h"

namespace standin::ui::detail {

// Recursive because table code nests: SetParent holds the lock while IsChild takes it again, and
// EnsureSystem does the same around FindClass. A plain mutex would deadlock there.
std::recursive_mutex& TableMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Counted per thread, so CallProc sees only the locks its own thread holds; a lock held by another
// thread does not make it abort.
int& LockDepth() {
  thread_local int depth = 0;
  return depth;
}

// Allocated once and never deleted, so references into the tables stay valid even while static
// objects are being destroyed at process exit.
Tables& T() {
  static Tables* tables = new Tables();
  return *tables;
}

namespace {

// The thread registering the system classes; classes it registers are
// global and survive resets.
std::atomic<DWORD> g_system_registrar{0};
// Set under the table lock, and only after RegisterStandardControls has returned. ResetWindows
// keeps the system classes and leaves this true, so they are built once per process.
bool g_system_classes = false;
// Guarded by the init mutex in EnsureSystem. It catches the registering thread when it comes back
// into EnsureSystem from within the registration.
bool g_system_in_progress = false;

// The id is fetched once per thread and then served from thread-local storage, which keeps the
// ownership checks cheap.
DWORD ThisThread() {
  thread_local DWORD id = GetCurrentThreadId();
  return id;
}

// The windows looked up lately, in slots by handle, in front of the table:
// a page's messages ask for the same few windows again and again. No handle
// is given twice, so a slot holds until its window leaves the table, which
// empties it. Touched under the table lock only.
struct RecentWindows {
  // With handles 0x10 apart, 64 windows made in a row fill 64 different slots. Handles 0x400 apart
  // share one: 0x10000 and 0x10400 both shift and reduce to slot 0.
  static constexpr size_t kSlots = 64;
  // Handle 0 marks an empty slot. Lookup turns null away before it probes, so an empty slot can't
  // pass for a hit.
  struct Slot {
    uintptr_t handle = 0;
    WindowPtr window;
  };
  Slot slots[kSlots];

  // Handles step by 0x10.
  Slot& SlotOf(uintptr_t handle) { return slots[(handle >> 4) % kSlots]; }
  // The handle is compared first because the slot may by now belong to another window with the
  // same slot number. Clearing the slot also releases its reference to the window's record.
  void Forget(uintptr_t handle) {
    Slot& slot = SlotOf(handle);
    if (slot.handle == handle) slot = Slot{};
  }
};

// Kept on the heap for the life of the process, as the tables are.
RecentWindows& Recent() {
  static auto* recent = new RecentWindows();
  return *recent;
}

}  // namespace

// Answers from the recent slot if it holds this handle, else searches the table and lets the find
// take over the slot. Failures are not cached. The shared pointer it returns keeps the record
// alive after the lock is released, though the window may leave the table meanwhile. The last
// error is left alone; Get is the variant that sets it.
WindowPtr Lookup(HWND window) {
  if (window == nullptr) return nullptr;
  const auto handle = reinterpret_cast<uintptr_t>(window);
  Lock lock;
  RecentWindows::Slot& slot = Recent().SlotOf(handle);
  if (slot.handle == handle) return slot.window;
  auto found = T().windows.find(handle);
  if (found == T().windows.end()) return nullptr;
  slot.handle = handle;
  slot.window = found->second;
  return found->second;
}

WindowPtr Get(HWND window) {
  WindowPtr found = Lookup(window);
  if (found == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return found;
}

// Thread 0 marks the system windows made by MakeSystemWindow, which count as the caller's own on
// every thread. Code that must spare them, such as DestroyWindow, tests for 0 itself.
bool OwnedByCaller(const Window& window) { return window.thread == 0 || window.thread == ThisThread(); }

// For calls that change a window or run its procedure. The last error tells the two failures
// apart: an unknown handle, set by Get, or a window of another thread.
WindowPtr GetOwn(HWND window) {
  WindowPtr found = Get(window);
  if (found != nullptr && !OwnedByCaller(*found)) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return nullptr;
  }
  return found;
}

// The common path into window procedures. The caller must have released the table lock, because a
// procedure may call back into the window functions or block. The message goes to the procedure
// passed in, which need not be the window's current one.
LRESULT CallProc(const WindowPtr& window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LockDepth() != 0) {
    // A procedure must never run under the table lock; this is a fault of
    // the window system itself.
    std::abort();
  }
  WindowPtr keep = window;  // freed after the call at the earliest
  HWND handle = window != nullptr ? window->hwnd() : nullptr;
  // A window without a procedure behaves as if it had the default one.
  if (procedure == nullptr) return DefWindowProcW(handle, message, wParam, lParam);
  return procedure(handle, message, wParam, lParam);
}

// Sends from inside the window system. A window that is gone or belongs to another thread yields 0
// with no last error, so callers can send without checking first. Must not be called under a Lock,
// since CallProc would abort.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr target = Lookup(window);
  if (target == nullptr || !OwnedByCaller(*target)) return 0;
  WNDPROC procedure;
  {
    Lock lock;
    // The procedure is copied under the lock and called after it is released. If the procedure is
    // replaced during the call, the new one is used from the next message on.
    procedure = target->proc;
  }
  return CallProc(target, procedure, message, wParam, lParam);
}

// Folds only a to z, so keys don't depend on the locale. "Edit" and "EDIT" give the same key,
// while accented letters stay as they are and must match exactly.
std::u16string UpperKey(std::u16string_view text) {
  std::u16string key(text);
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return key;
}

// An integer name becomes '#' and its decimal digits, so atom 42 and the string "#42" name the
// same property. Real strings are folded to upper case.
std::u16string NameKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) {
    std::u16string key = u"#";
    const auto id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name));
    for (char c : std::to_string(id)) key.push_back(static_cast<char16_t>(c));
    return key;
  }
  return UpperKey(name);
}

// ---------------------------------------------------------------------------
// Geometry.

RECT FrameInsets(DWORD style, DWORD ex_style) {
  // The frame styles exclude each other, widest first, while the edge styles add to the result. A
  // thick frame with a caption, a client edge and a vertical scroll bar gives 4 + 2 = 6 on each
  // side, then 29 at the top and 23 at the right.
  int border = 0;
  if (style & WS_THICKFRAME) {
    border = 4;
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    border = 3;
  } else if (style & WS_BORDER) {
    border = 1;
  }
  if (ex_style & WS_EX_CLIENTEDGE) border += 2;
  if (ex_style & WS_EX_STATICEDGE) border += 1;
  RECT insets{border, border, border, border};
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so both must be present. A plain
  // non-zero test would give a caption to a window that has just a border.
  if ((style & WS_CAPTION) == WS_CAPTION) insets.top += 23;
  if (style & WS_VSCROLL) insets.right += 17;
  if (style & WS_HSCROLL) insets.bottom += 17;
  return insets;
}

// A window's rect is relative to its parent's client area, so this and ClientOrigin call each
// other up to the top-level window. A child at 10,20 in a parent at 100,100 with a client offset
// of 4,27 lands at 114,147. The caller holds the table lock. If the parent is not in the table,
// the rect is returned as stored.
RECT ScreenRect(const Window& window) {
  RECT rect = window.rect;
  if (window.parent != nullptr) {
    auto parent = T().windows.find(reinterpret_cast<uintptr_t>(window.parent));
    if (parent != T().windows.end()) {
      const POINT origin = ClientOrigin(*parent->second);
      OffsetRect(&rect, origin.x, origin.y);
    }
  }
  return rect;
}

// The client rectangle is stored relative to the window's own top left corner, so its left and top
// are simply added to the screen position.
POINT ClientOrigin(const Window& window) {
  const RECT screen = ScreenRect(window);
  return POINT{screen.left + window.client.left, screen.top + window.client.top};
}

RECT ScreenClient(const Window& window) {
  const POINT origin = ClientOrigin(window);
  return RECT{origin.x, origin.y, origin.x + (window.client.right - window.client.left),
              origin.y + (window.client.bottom - window.client.top)};
}

// True only if the walk reaches a window without a parent and all windows on the way have
// WS_VISIBLE. A parent missing from the table makes the answer false. The caller holds the table
// lock.
bool VisibleChain(const Window& window) {
  const Window* at = &window;
  while (at != nullptr) {
    if (!(at->style & WS_VISIBLE)) return false;
    if (at->parent == nullptr) return true;
    auto parent = T().windows.find(reinterpret_cast<uintptr_t>(at->parent));
    at = parent == T().windows.end() ? nullptr : parent->second.get();
  }
  return false;
}

// Same walk as VisibleChain, but one disabled ancestor is enough for false. IsWindowEnabled, by
// contrast, looks at the window's own bit alone.
bool EnabledChain(const Window& window) {
  const Window* at = &window;
  while (at != nullptr) {
    if (at->style & WS_DISABLED) return false;
    if (at->parent == nullptr) return true;
    auto parent = T().windows.find(reinterpret_cast<uintptr_t>(at->parent));
    at = parent == T().windows.end() ? nullptr : parent->second.get();
  }
  return false;
}

// Climbs parent links, not owner links. An unknown handle or a broken link gives null, and the
// bound of 10000 steps ends the walk even if the links should form a ring.
HWND RootOf(HWND window) {
  HWND at = window;
  for (int depth = 0; depth < 10000; ++depth) {
    auto found = T().windows.find(reinterpret_cast<uintptr_t>(at));
    if (found == T().windows.end()) return nullptr;
    if (found->second->parent == nullptr) return at;
    at = found->second->parent;
  }
  return nullptr;
}

// The top-level windows are the desktop's children, first one topmost. The result is a copy, so
// callers can go through it after releasing the lock while windows come and go. Before
// EnsureSystem has made a desktop it is empty.
std::vector<HWND> TopLevels() {
  auto desktop = T().windows.find(reinterpret_cast<uintptr_t>(T().desktop));
  if (desktop == T().windows.end()) return {};
  return desktop->second->children;
}

namespace {

// The list a window sits in: its parent's children, or the desktop's for a
// top-level window.
std::vector<HWND>* SiblingList(const Window& window) {
  HWND holder = window.parent != nullptr ? window.parent : T().desktop;
  auto found = T().windows.find(reinterpret_cast<uintptr_t>(holder));
  // The desktop has no parent either, so it would find itself as its holder. Null is returned to
  // keep it out of its own child list.
  if (found == T().windows.end() || found->second.get() == &window) return nullptr;
  return &found->second->children;
}

// Finds the list through the window's parent field, so it must run before that field is changed;
// otherwise the handle would stay behind in the old parent's list.
void Unlink(const Window& window) {
  std::vector<HWND>* list = SiblingList(window);
  if (list != nullptr) list->erase(std::remove(list->begin(), list->end(), window.hwnd()), list->end());
}

bool IsTopmost(HWND window) {
  auto found = T().windows.find(reinterpret_cast<uintptr_t>(window));
  return found != T().windows.end() && (found->second->ex_style & WS_EX_TOPMOST);
}

// Places a window in its sibling list: at the top (of its band for
// top-level windows), at the bottom, or below `after`.
void PlaceInZOrder(Window& window, HWND after) {
  // The caller holds the table lock and has already set the window's parent and WS_EX_TOPMOST,
  // since both decide where it goes.
  std::vector<HWND>* list = SiblingList(window);
  if (list == nullptr) return;
  const HWND self = window.hwnd();
  // Removed first, so a window being moved is never listed twice and the position below is worked
  // out without it.
  list->erase(std::remove(list->begin(), list->end(), self), list->end());
  if (after == HWND_BOTTOM) {
    list->push_back(self);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    auto at = list->begin();
    // A top-level window that isn't topmost goes below the topmost ones at the head of the list:
    // with A and B topmost, placing D in A, B, C gives A, B, D, C. Children and topmost windows go
    // to the very front.
    if (window.parent == nullptr && !(window.ex_style & WS_EX_TOPMOST)) {
      while (at != list->end() && IsTopmost(*at)) ++at;
    }
    list->insert(at, self);
    return;
  }
  auto at = std::find(list->begin(), list->end(), after);
  // A handle that is not in the sibling list puts the window first. That includes the window's own
  // handle, which was removed above.
  if (at == list->end()) {
    list->insert(list->begin(), self);
  } else {
    list->insert(at + 1, self);
  }
}

// The answer comes in the same coordinates as the window's rect and is stored relative to the
// window's corner. The caller holds the table lock, and the window's width and height must not be
// negative, as std::clamp needs ordered bounds.
void ComputeClient(Window& window, const RECT& answer) {
  const LONG width = window.rect.right - window.rect.left;
  const LONG height = window.rect.bottom - window.rect.top;
  RECT client{answer.left - window.rect.left, answer.top - window.rect.top, answer.right - window.rect.left,
              answer.bottom - window.rect.top};
  // Left and top are clamped first because they are the lower bounds for right and bottom. A
  // window 5 wide with a frame of 4 on both sides asks for 4 to 1, which becomes 4 to 4, an empty
  // client area instead of a negative one.
  client.left = std::clamp<LONG>(client.left, 0, width);
  client.top = std::clamp<LONG>(client.top, 0, height);
  client.right = std::clamp<LONG>(client.right, client.left, width);
  client.bottom = std::clamp<LONG>(client.bottom, client.top, height);
  window.client = client;
}

// Asks the window for its client area (WM_NCCALCSIZE) after a change of
// its rectangle or frame.
void RecalculateClient(const WindowPtr& window) {
  // Works on a local copy because the procedure rewrites the rectangle in place: it goes in as the
  // window's rect and comes back as the client area. The lock is released for the send and taken
  // again to store the result.
  RECT rect;
  {
    Lock lock;
    rect = window->rect;
  }
  Send(window->hwnd(), WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect));
  Lock lock;
  ComputeClient(*window, rect);
}

// Adds the class fields directly, without the checks and the duplicate search of RegisterClassExW,
// and leaves it to the caller to hold the lock and push the result. Marked as system, the class
// can't be unregistered and stays through ResetWindows.
std::shared_ptr<WindowClass> MakeSystemClass(std::u16string_view name, WNDPROC proc, UINT style, int window_extra) {
  auto cls = std::make_shared<WindowClass>();
  cls->name = std::u16string(name);
  cls->key = UpperKey(name);
  cls->atom = T().next_atom++;
  cls->style = style;
  cls->proc = proc;
  cls->window_extra = window_extra;
  cls->global = true;
  cls->system = true;
  cls->cursor = LoadCursorW(nullptr, IDC_ARROW);
  return cls;
}

// Makes a window without sending it any message. Its client area covers it fully, whatever its
// style. The window enters the table but no sibling list, so EnsureSystem links the task bar
// itself. The caller holds the lock.
WindowPtr MakeSystemWindow(const std::shared_ptr<WindowClass>& cls, DWORD style, DWORD ex_style, const RECT& rect) {
  auto window = std::make_shared<Window>();
  window->handle = T().next_handle;
  // The step of 0x10 is what RecentWindows relies on to spread windows over its slots. The counter
  // just goes up, and ResetWindows doesn't set it back, so old handles are not given out again.
  T().next_handle += 0x10;
  window->thread = 0;
  window->cls = cls;
  window->proc = cls->proc;
  window->style = style;
  window->ex_style = ex_style;
  window->rect = rect;
  window->client = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  window->extra.assign(static_cast<size_t>(cls->window_extra), 0);
  ++cls->windows;
  T().windows[window->handle] = window;
  return window;
}

LRESULT CALLBACK TextWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Makes the system classes once, and the desktop and task bar whenever they are missing, which is
// at first use and again after a reset. The init mutex is taken before the table lock, so a second
// thread waits until the first has finished instead of registering twice.
void EnsureSystem() {
  static std::recursive_mutex init;
  {
    Lock lock;
    // The usual way out once everything exists; it takes no more than the table lock.
    if (g_system_classes && T().desktop != nullptr) return;
  }
  std::lock_guard guard(init);
  // Registering the controls may call functions that come back here on the same thread. The
  // recursive mutex lets that thread in, and this test sends it straight out.
  if (g_system_in_progress) return;
  // Notes the decision under the lock so that the controls can be registered after it is released.
  bool register_controls = false;
  {
    Lock lock;
    if (!g_system_classes) {
      T().classes.push_back(MakeSystemClass(WC_DIALOG, DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA));
      T().classes.push_back(MakeSystemClass(u"#32769", DefWindowProcW, 0, 0));
      T().classes.push_back(MakeSystemClass(u"Shell_TrayWnd", DefWindowProcW, CS_DBLCLKS, 0));
      T().classes.push_back(MakeSystemClass(u"TextWindow", TextWindowProc, 0, 0));
      register_controls = true;
    }
  }
  if (register_controls) {
    g_system_in_progress = true;
    // While this holds the thread's id, RegisterClassExW treats what this thread registers as
    // system classes. Classes registered by other threads in the meantime stay ordinary ones.
    g_system_registrar = ThisThread();
    RegisterStandardControls();
    g_system_registrar = 0;
    g_system_in_progress = false;
    Lock lock;
    // Set last, so other threads don't take the early way out above before the controls are
    // registered.
    g_system_classes = true;
  }
  Lock lock;
  // The desktop must exist before the task bar, which is linked into its child list below. The
  // lock is held until the end, so no other thread sees a desktop without its task bar.
  if (T().desktop == nullptr) {
    auto desktop_class = FindClass(nullptr, u"#32769");
    WindowPtr desktop = MakeSystemWindow(desktop_class, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                         RECT{0, 0, T().screen_width, T().screen_height});
    T().desktop = desktop->hwnd();
  }
  if (T().task_bar == nullptr) {
    auto tray_class = FindClass(nullptr, u"Shell_TrayWnd");
    WindowPtr tray = MakeSystemWindow(tray_class, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                      WS_EX_TOPMOST | WS_EX_TOOLWINDOW, T().task_bar_rect);
    T().task_bar = tray->hwnd();
    auto desktop = T().windows.find(reinterpret_cast<uintptr_t>(T().desktop));
    // Inserted by hand at the front, as the task bar is topmost and MakeSystemWindow doesn't link
    // windows.
    desktop->second->children.insert(desktop->second->children.begin(), T().task_bar);
    // An empty rectangle stands for a screen without a task bar: the window still exists and can
    // be found, but it is hidden.
    if (IsRectEmpty(&T().task_bar_rect)) tray->style &= ~WS_VISIBLE;
  }
}

// Looks a class up by atom or by name and returns null if there is none, without setting the last
// error. With a null instance only global classes match. It doesn't call EnsureSystem, so callers
// that need the system classes do so first.
std::shared_ptr<WindowClass> FindClass(HINSTANCE instance, LPCWSTR name) {
  if (name == nullptr) return nullptr;
  Lock lock;
  if (IS_INTRESOURCE(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (const auto& cls : T().classes) {
      if (cls->atom == atom && (cls->global || (instance != nullptr && cls->instance == instance))) return cls;
    }
    return nullptr;
  }
  const std::u16string key = UpperKey(name);
  // The instance's own classes are searched before the global ones, so a program that registers
  // its own "Edit" gets that one while other instances still find the standard control.
  if (instance != nullptr) {
    for (const auto& cls : T().classes) {
      if (!cls->global && cls->instance == instance && cls->key == key) return cls;
    }
  }
  for (const auto& cls : T().classes) {
    if (cls->global && cls->key == key) return cls;
  }
  return nullptr;
}

// Gives a readable name for a message number: a known name, or else an offset from the nearest
// base below it. 0x0403 becomes "WM_USER+3" and 0x8005 becomes "WM_APP+5".
std::string MessageName(UINT message) {
  static const std::pair<UINT, const char*> kNames[] = {
      {WM_NULL, "WM_NULL"},           {WM_CREATE, "WM_CREATE"},         {WM_DESTROY, "WM_DESTROY"},
      {WM_SIZE, "WM_SIZE"},           {WM_SETFOCUS, "WM_SETFOCUS"},     {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_SETTEXT, "WM_SETTEXT"},     {WM_PAINT, "WM_PAINT"},           {WM_CLOSE, "WM_CLOSE"},
      {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SETCURSOR, "WM_SETCURSOR"}, {WM_DRAWITEM, "WM_DRAWITEM"},
      {WM_NOTIFY, "WM_NOTIFY"},       {WM_NCHITTEST, "WM_NCHITTEST"},   {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"},         {WM_CHAR, "WM_CHAR"},             {WM_INITDIALOG, "WM_INITDIALOG"},
      {WM_COMMAND, "WM_COMMAND"},     {WM_TIMER, "WM_TIMER"},           {WM_HSCROLL, "WM_HSCROLL"},
      {WM_VSCROLL, "WM_VSCROLL"},     {WM_MOUSEMOVE, "WM_MOUSEMOVE"},   {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_PASTE, "WM_PASTE"},         {WM_USER, "WM_USER"},             {WM_APP, "WM_APP"},
  };
  for (const auto& [value, name] : kNames) {
    if (value == message) return name;
  }
  char buffer[32];
  // WM_APP is tested first because it is the larger base; otherwise its messages would come out as
  // large offsets from WM_USER. The bases themselves are in the table, so an offset is at least 1.
  if (message > WM_APP) {
    snprintf(buffer, sizeof buffer, "WM_APP+%u", message - WM_APP);
  } else if (message > WM_USER) {
    snprintf(buffer, sizeof buffer, "WM_USER+%u", message - WM_USER);
  } else {
    snprintf(buffer, sizeof buffer, "message 0x%04X", message);
  }
  return buffer;
}

// Builds text such as: window 0x10010 (class "Button", id 7). If the handle is no longer known,
// the number alone is returned, so this also works for windows that are gone.
std::string DescribeWindow(HWND window) {
  char buffer[48];
  snprintf(buffer, sizeof buffer, "window 0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  std::string text = buffer;
  WindowPtr found = Lookup(window);
  if (found != nullptr) {
    Lock lock;
    text += " (class \"";
    // The result is narrow text, so each UTF-16 unit outside ASCII is shown as a question mark.
    for (char16_t c : found->cls->name) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    text += "\"";
    // The id has a meaning for child windows only, so it is left out for top-level ones.
    if (found->parent != nullptr) text += ", id " + std::to_string(found->id);
    text += ")";
  }
  return text;
}

namespace {

// Sends WM_PARENTNOTIFY up the chain of a child window.
void NotifyParents(HWND child, WORD event) {
  // Each ancestor in turn is told about the original child, not about the window just below it.
  // The lock is released before each send, and the next ancestor is looked up afresh because a
  // handler may have destroyed windows.
  HWND at = child;
  for (int depth = 0; depth < 10000; ++depth) {
    WindowPtr window = Lookup(at);
    if (window == nullptr) return;
    HWND parent;
    LONG_PTR id;
    {
      Lock lock;
      // The walk ends at a top-level window, or at the first window with WS_EX_NOPARENTNOTIFY. The
      // style is tested at every level, so an ancestor that has it stops the message from climbing
      // further.
      if (window->parent == nullptr || (window->ex_style & WS_EX_NOPARENTNOTIFY)) return;
      parent = window->parent;
      id = window->id;
    }
    // Read again at each level, since a handler may have changed the id or destroyed the child;
    // for a missing child 0 is sent. The message carries just the low 16 bits of the id.
    WindowPtr child_window = Lookup(child);
    LONG_PTR child_id = 0;
    if (child_window != nullptr) {
      Lock lock;
      child_id = child_window->id;
    }
    (void)id;
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(child_id)), reinterpret_cast<LPARAM>(child));
    at = parent;
  }
}

// The dialog procedure a dialog being created gets before its first message.
thread_local DLGPROC t_pending_dialog_proc = nullptr;
// Kept apart from the procedure because a dialog may be created with a null procedure and still
// needs its dialog state.
thread_local bool t_pending_dialog = false;

}  // namespace

// Called by the dialog manager right before CreateWindowExW of a dialog.
void PrepareDialogCreation(DLGPROC procedure) {
  // Holds for the next CreateWindowExW on this thread, which takes the note and clears it before
  // its own checks. A creation that fails there therefore leaves nothing behind for a later
  // window.
  t_pending_dialog = true;
  t_pending_dialog_proc = procedure;
}

}  // namespace standin::ui::detail

using namespace standin::ui::detail;

extern "C" {

// ---------------------------------------------------------------------------
// Classes.

ATOM RegisterClassExW(const WNDCLASSEXW* window_class) {
  // cbSize must match exactly and both extra sizes must lie between 0 and 40000. These sizes are
  // later cast to size_t for the zeroed byte stores, where a negative number would turn into a
  // huge one.
  if (window_class == nullptr || window_class->cbSize != sizeof(WNDCLASSEXW) || window_class->lpszClassName == nullptr ||
      window_class->cbWndExtra < 0 || window_class->cbWndExtra > 40000 || window_class->cbClsExtra < 0 ||
      window_class->cbClsExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zero means that nobody is registering system classes, so it is ruled out before the thread ids
  // are compared.
  const bool system = g_system_registrar.load() != 0 && g_system_registrar.load() == ThisThread();
  const bool global = system || (window_class->style & CS_GLOBALCLASS);
  // IS_INTRESOURCE marks a number rather than a pointer, so it has to be caught before UpperKey
  // reads the name as a string.
  if (IS_INTRESOURCE(window_class->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string key = UpperKey(window_class->lpszClassName);
  // A null instance becomes the process image, as in CreateWindowExW, so a class registered with
  // null is found again. System classes keep the null, being global anyway.
  const HINSTANCE instance =
      window_class->hInstance != nullptr || system ? window_class->hInstance : GetModuleHandleW(nullptr);
  Lock lock;
  for (const auto& cls : T().classes) {
    if (cls->key != key) continue;
    // A global class clashes with another global one, and a local class with one of the same
    // instance. A local class may share its name with a global class; FindClass then prefers the
    // local one.
    if ((global && cls->global) || (!global && !cls->global && cls->instance == instance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = window_class->lpszClassName;
  cls->key = key;
  cls->atom = T().next_atom++;
  cls->style = window_class->style;
  cls->proc = window_class->lpfnWndProc;
  cls->window_extra = window_class->cbWndExtra;
  cls->instance = instance;
  cls->icon = window_class->hIcon;
  cls->small_icon = window_class->hIconSm;
  cls->cursor = window_class->hCursor;
  cls->background = window_class->hbrBackground;
  // A string is copied, because the caller's buffer may be gone later, and menu_name points into
  // the class's own copy. An integer resource name is no pointer to text and is kept as it is.
  if (window_class->lpszMenuName != nullptr && !IS_INTRESOURCE(window_class->lpszMenuName)) {
    cls->menu_text = window_class->lpszMenuName;
    cls->menu_name = cls->menu_text.c_str();
  } else {
    cls->menu_name = window_class->lpszMenuName;
  }
  cls->global = global;
  cls->system = system;
  cls->class_extra.assign(static_cast<size_t>(window_class->cbClsExtra), 0);
  T().classes.push_back(cls);
  return cls->atom;
}

// Passes the older structure on with no small icon, so both forms go through the same checks.
ATOM RegisterClassW(const WNDCLASSW* window_class) {
  if (window_class == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW),
                 window_class->style,
                 window_class->lpfnWndProc,
                 window_class->cbClsExtra,
                 window_class->cbWndExtra,
                 window_class->hInstance,
                 window_class->hIcon,
                 window_class->hCursor,
                 window_class->hbrBackground,
                 window_class->lpszMenuName,
                 window_class->lpszClassName,
                 nullptr};
  return RegisterClassExW(&ex);
}

// FindClass may answer with a global class registered under another instance, and that one may be
// removed too. System classes are reported as if they didn't exist.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
  if (instance == nullptr) instance = GetModuleHandleW(nullptr);
  auto cls = FindClass(instance, class_name);
  Lock lock;
  if (cls == nullptr || cls->system || (!cls->global && cls->instance != instance)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count is raised by CreateWindowExW and lowered by DestroyWindow once the window has left
  // the table, so a class can't go while one of its windows is still being destroyed.
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& classes = T().classes;
  classes.erase(std::remove(classes.begin(), classes.end(), cls), classes.end());
  return TRUE;
}

// On success the return value is the class atom, which also serves as TRUE. The menu name handed
// out may point into the class's own storage, so it lasts no longer than the class.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* window_class) {
  EnsureSystem();
  auto cls = FindClass(instance, class_name);
  if (cls == nullptr || window_class == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  Lock lock;
  window_class->style = cls->style;
  window_class->lpfnWndProc = cls->proc;
  window_class->cbClsExtra = static_cast<int>(cls->class_extra.size());
  window_class->cbWndExtra = cls->window_extra;
  // A global class reports the instance that asked, not the one that registered it.
  window_class->hInstance = cls->global ? instance : cls->instance;
  window_class->hIcon = cls->icon;
  window_class->hCursor = cls->cursor;
  window_class->hbrBackground = cls->background;
  window_class->lpszMenuName = cls->menu_name;
  window_class->lpszClassName = class_name;
  window_class->hIconSm = cls->small_icon;
  return cls->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSW* window_class) {
  // Asks with a local structure, so a caller that passes null still learns whether the class
  // exists.
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  const BOOL found = GetClassInfoExW(instance, class_name, &ex);
  if (found && window_class != nullptr) {
    *window_class = WNDCLASSW{ex.style,   ex.lpfnWndProc,   ex.cbClsExtra,   ex.cbWndExtra,   ex.hInstance,
                              ex.hIcon,   ex.hCursor,       ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  }
  return found;
}

int GetClassNameW(HWND window, LPWSTR buffer, int capacity) {
  WindowPtr found = Get(window);
  // Emptied before the checks, so a failed call leaves an empty string and no stale text.
  if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  if (found == nullptr || buffer == nullptr || capacity <= 0) return 0;
  Lock lock;
  // One place is kept for the terminator: a capacity of 5 cuts "Button" to "Butt" and returns 4.
  // The name comes back in the case it was registered with.
  const size_t count = std::min(found->cls->name.size(), static_cast<size_t>(capacity - 1));
  found->cls->name.copy(buffer, count);
  buffer[count] = 0;
  return static_cast<int>(count);
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  WindowPtr found = Get(window);
  if (found == nullptr) return 0;
  Lock lock;
  const WindowClass& cls = *found->cls;
  switch (index) {
    case GCLP_MENUNAME: return reinterpret_cast<ULONG_PTR>(cls.menu_name);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(cls.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(cls.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(cls.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(cls.small_icon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(cls.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(cls.window_extra);
    case GCL_CBCLSEXTRA: return cls.class_extra.size();
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(cls.proc);
    case GCL_STYLE: return cls.style;
    case GCW_ATOM: return cls.atom;
    default: break;
  }
  // An index that isn't one of the named fields is a byte offset into the class's extra bytes. The
  // full value must fit: 16 bytes allow offsets 0 to 8 where a pointer takes 8. It is copied with
  // memcpy because the offset need not be aligned.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= cls.class_extra.size()) {
    ULONG_PTR value;
    std::memcpy(&value, cls.class_extra.data() + index, sizeof value);
    return value;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Changes the class itself and so affects all its windows, except for the procedure: windows copy
// it when they are created, and a new class procedure reaches just those made afterwards.
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return 0;
  Lock lock;
  WindowClass& cls = *found->cls;
  ULONG_PTR old = 0;
  // Stores the value in a field of the class and answers the field's old value.
  const auto exchange = [value](auto& field) {
    const auto previous = field;
    using Field = std::remove_reference_t<decltype(field)>;
    // The fields are of different kinds: handles and procedures need a reinterpret_cast, integers
    // a static_cast. The branch is picked at compile time, so each type compiles just the cast
    // that is valid for it.
    if constexpr (std::is_pointer_v<Field>) {
      field = reinterpret_cast<Field>(value);
      return reinterpret_cast<ULONG_PTR>(previous);
    } else {
      field = static_cast<Field>(value);
      return static_cast<ULONG_PTR>(previous);
    }
  };
  switch (index) {
    case GCLP_HBRBACKGROUND: return exchange(cls.background);
    case GCLP_HCURSOR: return exchange(cls.cursor);
    case GCLP_HICON: return exchange(cls.icon);
    case GCLP_HICONSM: return exchange(cls.small_icon);
    case GCLP_WNDPROC: return exchange(cls.proc);
    case GCL_STYLE: return exchange(cls.style);
    default: break;
  }
  // The old value is read before the new one overwrites it. The test on the index is the same as
  // in GetClassLongPtrW.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= cls.class_extra.size()) {
    std::memcpy(&old, cls.class_extra.data() + index, sizeof old);
    std::memcpy(cls.class_extra.data() + index, &value, sizeof value);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// ---------------------------------------------------------------------------
// Creation and destruction.

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  EnsureSystem();
  // Taken and cleared at once, before any message goes out. Otherwise a control created by the
  // dialog's own handlers would be taken for the pending dialog.
  const bool pending_dialog = t_pending_dialog;
  const DLGPROC dialog_proc = t_pending_dialog_proc;
  t_pending_dialog = false;
  t_pending_dialog_proc = nullptr;

  // A null instance stands for the process image, as for registration.
  auto cls = FindClass(instance != nullptr ? instance : GetModuleHandleW(nullptr), class_name);
  if (cls == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A message-only window is made as an ordinary top-level window without an owner.
  if (parent == HWND_MESSAGE) parent = nullptr;
  const bool child = (style & WS_CHILD) != 0;
  HWND owner = nullptr;
  // A child needs a parent to be placed in. This comes after the line above, so a child asked for
  // under HWND_MESSAGE is refused too.
  if (child && parent == nullptr) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  if (parent != nullptr) {
    WindowPtr parent_window = GetOwn(parent);
    if (parent_window == nullptr) return nullptr;
    // For a window that isn't a child, the parent argument names the owner. It is raised to its
    // top-level window, so passing a button makes the dialog around the button the owner.
    if (!child) {
      Lock lock;
      owner = RootOf(parent);
    }
  }
  // The marker in x settles both coordinates, and whatever was passed in y is dropped. Width does
  // the same for height.
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : 100;
    y = child ? 0 : 100;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  // Negative sizes become 0, which ComputeClient depends on.
  width = std::max(width, 0);
  height = std::max(height, 0);

  auto window = std::make_shared<Window>();
  {
    // The record is filled in completely and entered in the table under one lock, before the first
    // message. The procedure can therefore use the handle from the very first call.
    Lock lock;
    window->handle = T().next_handle;
    T().next_handle += 0x10;
    window->thread = GetCurrentThreadId();
    window->cls = cls;
    window->proc = cls->proc;
    // The window stays hidden while it is being created, even if WS_VISIBLE was asked for.
    // ShowWindow sets the bit near the end, so it finds the window hidden and sends the messages
    // for showing it.
    window->style = style & ~WS_VISIBLE;
    window->ex_style = ex_style;
    if (child) {
      window->parent = parent;
    } else {
      window->owner = owner;
      if (!(style & WS_POPUP)) window->style |= WS_CLIPSIBLINGS;
    }
    window->rect = RECT{x, y, x + width, y + height};
    // A first client area from the frame alone, valid until the procedure is asked after
    // WM_NCCREATE. At 100,100 with size 640 by 480, a thick frame and a caption, it runs from 4,27
    // to 636,476 within the window.
    const RECT insets = FrameInsets(window->style, ex_style);
    ComputeClient(*window, RECT{x + insets.left, y + insets.top, x + width - insets.right, y + height - insets.bottom});
    window->instance = instance;
    // For a child the menu argument carries its id; for other windows the id is 0.
    window->id = child ? static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu)) : 0;
    window->extra.assign(static_cast<size_t>(cls->window_extra), 0);
    if (pending_dialog) {
      window->dialog = std::make_unique<DialogState>();
      // The procedure slot lies below DWLP_USER, so extra bytes reaching that far have room for
      // it. It is written here, before anything is sent, so that the dialog's first message
      // already finds its procedure.
      if (window->extra.size() >= static_cast<size_t>(DWLP_USER)) {
        std::memcpy(window->extra.data() + DWLP_DLGPROC, &dialog_proc, sizeof dialog_proc);
      }
    }
    ++cls->windows;
    T().windows[window->handle] = window;
    // Children are added at the bottom, so their list keeps the order of creation. A top-level
    // window goes to the top of its band.
    PlaceInZOrder(*window, child ? HWND_BOTTOM : HWND_TOP);
  }
  const HWND handle = window->hwnd();

  // Carries the style as the caller asked for it, with WS_VISIBLE, and the positions and sizes
  // after the defaults were filled in.
  CREATESTRUCTW create{param,  instance, menu,       parent,     height, width,
                       y,      x,        static_cast<LONG>(style), window_name, class_name, ex_style};
  // A top-level window gets this message even before WM_NCCREATE, so a procedure must cope with it
  // before it has set up its own state.
  if (!child) {
    MINMAXINFO limits{};
    {
      Lock lock;
      limits.ptMaxSize = POINT{T().screen_width, T().screen_height};
      limits.ptMaxTrackSize = limits.ptMaxSize;
    }
    Send(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  }
  // A result of 0 refuses the creation. Send also answers 0 if the window went away in the
  // meantime; DestroyWindow then finds nothing to do.
  if (!Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The handlers may have destroyed the window. The local pointer still keeps the record, so only
  // a fresh look at the table shows it.
  if (!IsWindow(handle)) return nullptr;
  RecalculateClient(window);
  if (Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  RECT client;
  POINT origin;
  {
    // Read only now, because handlers may have moved or resized the window since it was entered in
    // the table.
    Lock lock;
    client = window->client;
    // Relative to the parent's client area for a child and to the screen for a top-level window,
    // just as the window's rect is.
    origin = POINT{window->rect.left + client.left, window->rect.top + client.top};
  }
  Send(handle, WM_SIZE, SIZE_RESTORED,
       MAKELPARAM(static_cast<WORD>(client.right - client.left), static_cast<WORD>(client.bottom - client.top)));
  Send(handle, WM_MOVE, 0, PointToLParam(origin.x, origin.y));
  if (child) NotifyParents(handle, WM_CREATE);
  // Tests the style that was passed in, as the bit was held back from the window's own style
  // above.
  if ((style & WS_VISIBLE) && IsWindow(handle)) ShowWindow(handle, SW_SHOW);
  return IsWindow(handle) ? handle : nullptr;
}

// Owned windows are destroyed first. Then the parents are notified, the subtree gets WM_DESTROY
// from the top down, and finally WM_NCDESTROY from the bottom up, each window leaving the table
// right after it. Handlers run in between, so the state is checked again along the way.
BOOL DestroyWindow(HWND window) {
  WindowPtr target = Get(window);
  if (target == nullptr) return FALSE;
  // Thread 0 has to be refused separately, since OwnedByCaller accepts the desktop and the task
  // bar on every thread.
  if (!OwnedByCaller(*target) || target->thread == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    Lock lock;
    // A handler that calls this again for a window already on its way out gets FALSE, so the
    // teardown is not started twice.
    if (target->destroying) return FALSE;
  }
  // Windows it owns go first.
  std::vector<HWND> owned;
  {
    Lock lock;
    // The owned windows are collected first and destroyed after the lock is released. Each of
    // those calls sends messages, and in turn destroys what that window owns.
    for (HWND top : TopLevels()) {
      auto found = T().windows.find(reinterpret_cast<uintptr_t>(top));
      if (found != T().windows.end() && found->second->owner == window) owned.push_back(top);
    }
  }
  for (HWND each : owned) DestroyWindow(each);
  // A handler of an owned window may already have destroyed this one. The caller's wish is met
  // then, so the answer is TRUE.
  if (!IsWindow(window)) return TRUE;

  bool child;
  {
    Lock lock;
    child = target->parent != nullptr;
  }
  // Sent while the window is still linked to its parent, because NotifyParents climbs those links.
  if (child) NotifyParents(window, WM_DESTROY);

  // The subtree in pre-order, marked as being destroyed.
  std::vector<WindowPtr> subtree;
  {
    Lock lock;
    subtree.push_back(target);
    // The list grows while it is walked, so it is indexed; an iterator would break when the vector
    // reallocates. Windows come level by level: A with children B and C, and D inside B, gives A,
    // B, C, D. Parents thus always precede their children.
    for (size_t at = 0; at < subtree.size(); ++at) {
      subtree[at]->destroying = true;
      for (HWND each : subtree[at]->children) {
        auto found = T().windows.find(reinterpret_cast<uintptr_t>(each));
        if (found != T().windows.end()) subtree.push_back(found->second);
      }
    }
    // Hiding the root is enough: VisibleChain then answers false for everything below it as well.
    target->style &= ~WS_VISIBLE;
  }
  for (const WindowPtr& each : subtree) ForgetWindow(each->hwnd());
  for (const WindowPtr& each : subtree) {
    if (Lookup(each->hwnd()) != nullptr) Send(each->hwnd(), WM_DESTROY);
  }
  // Backwards, so children leave before their parents: D, C, B, A in the example above. Unlink
  // needs this, as it finds the sibling list through a parent still in the table.
  for (auto each = subtree.rbegin(); each != subtree.rend(); ++each) {
    const HWND handle = (*each)->hwnd();
    if (Lookup(handle) == nullptr) continue;
    Send(handle, WM_NCDESTROY);
    DropTimers(handle);
    DropDCsOf(handle);
    Lock lock;
    Window& gone = **each;
    Unlink(gone);
    // For code that still holds a pointer to the record; the subtree list itself keeps it alive
    // until this function returns.
    gone.destroyed = true;
    gone.props.clear();
    --gone.cls->windows;
    // Must go together with the erase below. Lookup asks the recent slots first and would
    // otherwise keep finding a window that no longer exists.
    Recent().Forget(gone.handle);
    T().windows.erase(gone.handle);
  }
  // A modal loop running this dialog ends.
  std::shared_ptr<ThreadState> state = CurrentThreadState();
  // Concerns the frames of the calling thread for exactly this window, not for windows inside it.
  // The frame is just marked as ended here.
  for (ModalFrame* frame : state->modal) {
    if (frame->window == window && !frame->ended) frame->ended = true;
  }
  return TRUE;
}

// Still true during WM_DESTROY and WM_NCDESTROY; the window leaves the table after the latter
// returns.
BOOL IsWindow(HWND window) { return Lookup(window) != nullptr ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND window) {
  Lock lock;
  auto found = T().windows.find(reinterpret_cast<uintptr_t>(window));
  for (int depth = 0; depth < 10000 && found != T().windows.end(); ++depth) {
    HWND up = found->second->parent;
    // Tested before the comparison, so a null parent argument doesn't match a top-level window. A
    // window is not its own child, since the comparison starts with its parent.
    if (up == nullptr) return FALSE;
    if (up == parent) return TRUE;
    found = T().windows.find(reinterpret_cast<uintptr_t>(up));
  }
  return FALSE;
}

HWND GetParent(HWND window) {
  WindowPtr found = Get(window);
  if (found == nullptr) return nullptr;
  Lock lock;
  // For a window without WS_CHILD this is the owner, and null if it has none. GetAncestor with
  // GA_PARENT goes by the parent link and answers the desktop for a top-level window.
  if (found->style & WS_CHILD) return found->parent;
  return found->owner;
}

// Moves a window to another parent, or makes it top-level if that is null, and returns the former
// parent, with the desktop standing in for none. The window's rect is not converted, so the same
// numbers now count from the new parent's client area.
HWND SetParent(HWND window, HWND new_parent) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return nullptr;
  if (new_parent != nullptr && GetOwn(new_parent) == nullptr) return nullptr;
  Lock lock;
  // A window placed inside itself or one of its descendants would close a ring in the tree, and
  // the walks up the parent links would not end by themselves.
  if (new_parent != nullptr && (new_parent == window || IsChild(window, new_parent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND old = found->parent != nullptr ? found->parent : T().desktop;
  // The order matters: leave the old list while the parent field still points to it, change the
  // field, then enter the new list.
  Unlink(*found);
  found->parent = new_parent;
  if (new_parent == nullptr) {
    found->style &= ~WS_CHILD;
    found->style |= WS_POPUP;
  } else {
    found->style &= ~WS_POPUP;
    found->style |= WS_CHILD;
    // A child hangs on its parent, not on an owner. Left set, the link would still show up in
    // GetWindow with GW_OWNER.
    found->owner = nullptr;
  }
  PlaceInZOrder(*found, HWND_TOP);
  return old;
}

HWND GetAncestor(HWND window, UINT flags) {
  WindowPtr found = Get(window);
  if (found == nullptr) return nullptr;
  Lock lock;
  switch (flags) {
    case GA_PARENT: return found->parent != nullptr ? found->parent : T().desktop;
    case GA_ROOT: return RootOf(window);
    case GA_ROOTOWNER: {
      HWND root = RootOf(window);
      // Goes from the top-level window along its owners until one has none. The bound ends the
      // walk if owners form a ring, which is possible because SetWindowLongPtrW stores an owner
      // without checking it.
      for (int depth = 0; depth < 10000; ++depth) {
        auto at = T().windows.find(reinterpret_cast<uintptr_t>(root));
        if (at == T().windows.end() || at->second->owner == nullptr) return root;
        root = at->second->owner;
      }
      return root;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND GetWindow(HWND window, UINT relation) {
  WindowPtr found = Get(window);
  if (found == nullptr) return nullptr;
  Lock lock;
  switch (relation) {
    case GW_CHILD: return found->children.empty() ? nullptr : found->children.front();
    case GW_OWNER: return found->owner;
    case GW_ENABLEDPOPUP: return nullptr;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      const std::vector<HWND>* list = SiblingList(*found);
      if (list == nullptr || list->empty()) return nullptr;
      if (relation == GW_HWNDFIRST) return list->front();
      if (relation == GW_HWNDLAST) return list->back();
      auto at = std::find(list->begin(), list->end(), window);
      if (at == list->end()) return nullptr;
      // Next means further down in the z-order and previous further up. Both ends answer null.
      if (relation == GW_HWNDNEXT) return at + 1 == list->end() ? nullptr : *(at + 1);
      return at == list->begin() ? nullptr : *(at - 1);
    }
    default: SetLastError(ERROR_INVALID_GW_COMMAND); return nullptr;
  }
}

HWND GetTopWindow(HWND window) {
  EnsureSystem();
  if (window == nullptr) {
    Lock lock;
    const std::vector<HWND> tops = TopLevels();
    return tops.empty() ? nullptr : tops.front();
  }
  return GetWindow(window, GW_CHILD);
}

HWND GetDesktopWindow() {
  EnsureSystem();
  Lock lock;
  return T().desktop;
}

// The whole search runs under the lock and sends no message. It covers one level only: the
// children of the given parent, or the top-level windows if that is null or the desktop.
HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) {
  EnsureSystem();
  if (parent == HWND_MESSAGE) return nullptr;
  Lock lock;
  std::vector<HWND> list;
  if (parent == nullptr || parent == T().desktop) {
    list = TopLevels();
  } else {
    auto found = T().windows.find(reinterpret_cast<uintptr_t>(parent));
    if (found == T().windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    list = found->second->children;
  }
  auto start = list.begin();
  // The search resumes behind this window, so passing in the last result again and again lists all
  // matches. If the window isn't in the list, the answer is null rather than a fresh start.
  if (child_after != nullptr) {
    start = std::find(list.begin(), list.end(), child_after);
    if (start == list.end()) return nullptr;
    ++start;
  }
  const bool by_atom = class_name != nullptr && IS_INTRESOURCE(class_name);
  const std::u16string class_key = class_name != nullptr && !by_atom ? UpperKey(class_name) : u"";
  const std::u16string title_key = window_name != nullptr ? UpperKey(window_name) : u"";
  for (auto at = start; at != list.end(); ++at) {
    // Relies on child lists naming only windows that are in the table. DestroyWindow keeps to this
    // by unlinking and erasing under one lock.
    const Window& each = *T().windows.at(reinterpret_cast<uintptr_t>(*at));
    if (class_name != nullptr) {
      if (by_atom ? each.cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(class_name))
                  : each.cls->key != class_key) {
        continue;
      }
    }
    // Compares with the stored text instead of asking by WM_GETTEXT, since no procedure may run
    // under the lock. Upper and lower case are the same for ASCII letters.
    if (window_name != nullptr && UpperKey(each.text) != title_key) continue;
    return *at;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  // An empty string counts as no condition, like null. The test for an integer name has to come
  // first, because such a value can't be read as a string.
  const bool any_class = class_name == nullptr || (!IS_INTRESOURCE(class_name) && class_name[0] == 0);
  const bool any_title = window_name == nullptr || window_name[0] == 0;
  return FindWindowExW(nullptr, nullptr, any_class ? nullptr : class_name, any_title ? nullptr : window_name);
}

// Collects all descendants under the lock and runs the callback after it is released, so the
// callback may create and destroy windows. Windows created meanwhile are not visited.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam) {
  if (callback == nullptr) return FALSE;
  std::vector<HWND> all;
  {
    EnsureSystem();
    Lock lock;
    auto root = T().windows.find(reinterpret_cast<uintptr_t>(parent != nullptr ? parent : T().desktop));
    if (root == T().windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A stack filled in reverse, so the topmost child is popped first and its own children follow
    // right behind it. A with B and C inside, then D, comes out as A, B, C, D.
    std::vector<HWND> pending(root->second->children.rbegin(), root->second->children.rend());
    while (!pending.empty()) {
      HWND each = pending.back();
      pending.pop_back();
      all.push_back(each);
      auto found = T().windows.find(reinterpret_cast<uintptr_t>(each));
      if (found != T().windows.end()) {
        pending.insert(pending.end(), found->second->children.rbegin(), found->second->children.rend());
      }
    }
  }
  for (HWND each : all) {
    // An earlier callback may have destroyed this window, in which case it is skipped. A callback
    // that answers 0 stops the enumeration.
    if (IsWindow(each) && !callback(each, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  if (callback == nullptr) return FALSE;
  EnsureSystem();
  std::vector<HWND> tops;
  {
    Lock lock;
    tops = TopLevels();
  }
  for (HWND each : tops) {
    if (IsWindow(each) && !callback(each, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM lParam) {
  if (callback == nullptr) return FALSE;
  EnsureSystem();
  std::vector<HWND> tops;
  {
    Lock lock;
    for (HWND each : TopLevels()) {
      // The filter runs under the lock on the stored thread id; the callbacks run later, on the
      // list kept here.
      if (T().windows.at(reinterpret_cast<uintptr_t>(each))->thread == thread_id) tops.push_back(each);
    }
  }
  for (HWND each : tops) {
    if (IsWindow(each) && !callback(each, lParam)) return FALSE;
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id) {
  WindowPtr found = Get(window);
  if (found == nullptr) return 0;
  if (process_id != nullptr) *process_id = GetCurrentProcessId();
  Lock lock;
  // The desktop and the task bar answer 0, which is also the failure value. Only a failure sets
  // the last error.
  return found->thread;
}

BOOL IsWindowUnicode(HWND window) { return IsWindow(window); }

// ---------------------------------------------------------------------------
// Slots and properties.

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  WindowPtr found = Get(window);
  if (found == nullptr) return 0;
  Lock lock;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(found->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(found->instance);
    case GWLP_HWNDPARENT:
      // The parent for a child, otherwise the owner, so one slot serves both links.
      return reinterpret_cast<LONG_PTR>(found->parent != nullptr ? found->parent : found->owner);
    case GWLP_ID: return found->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(found->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(found->ex_style);
    case GWLP_USERDATA: return found->user_data;
    default: break;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= found->extra.size()) {
    LONG_PTR value;
    std::memcpy(&value, found->extra.data() + index, sizeof value);
    return value;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the former value. Since 0 may be a genuine one, a failure shows only in the last error.
// The two style slots send messages and are handled without a lock held across them; the others
// are exchanged under one lock.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return 0;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT styles{};
    {
      Lock lock;
      styles.styleOld = index == GWL_STYLE ? found->style : found->ex_style;
    }
    styles.styleNew = static_cast<DWORD>(value);
    // The procedure may change styleNew before it is stored, which is why the structure and not
    // the argument is used below.
    Send(window, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&styles));
    {
      Lock lock;
      if (index == GWL_STYLE) {
        // Stores the bits alone; the client area is not worked out again here. For that a caller
        // follows up with SetWindowPos and SWP_FRAMECHANGED.
        found->style = styles.styleNew;
      } else {
        found->ex_style = styles.styleNew;
      }
    }
    Send(window, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&styles));
    return static_cast<LONG_PTR>(styles.styleOld);
  }
  Lock lock;
  LONG_PTR old = 0;
  switch (index) {
    // The former procedure is returned so that the new one can pass messages on to it through
    // CallWindowProcW.
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(found->proc);
      found->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(found->instance);
      found->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // A child's parent can't be changed here, because the sibling lists would no longer fit;
      // SetParent does that. Owners have no such lists, so setting the field is enough.
      if (found->parent != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(found->owner);
      found->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = found->id;
      found->id = value;
      return old;
    case GWLP_USERDATA:
      old = found->user_data;
      found->user_data = value;
      return old;
    default: break;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= found->extra.size()) {
    std::memcpy(&old, found->extra.data() + index, sizeof old);
    std::memcpy(found->extra.data() + index, &value, sizeof value);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLongW(HWND window, int index) {
  // Offsets are handled here with 4 bytes and not passed on. With 12 extra bytes, offset 8 can be
  // read this way, while an 8-byte read through GetWindowLongPtrW would go past the end and fail.
  if (index >= 0) {
    WindowPtr found = Get(window);
    if (found == nullptr) return 0;
    Lock lock;
    if (static_cast<size_t>(index) + sizeof(LONG) > found->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG value;
    std::memcpy(&value, found->extra.data() + index, sizeof value);
    return value;
  }
  // These slots hold pointers and handles, which may not fit in 32 bits, so they are refused
  // rather than cut short.
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  if (index >= 0) {
    WindowPtr found = GetOwn(window);
    if (found == nullptr) return 0;
    Lock lock;
    if (static_cast<size_t>(index) + sizeof(LONG) > found->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, found->extra.data() + index, sizeof old);
    std::memcpy(found->extra.data() + index, &value, sizeof value);
    return old;
  }
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // The value is widened with its sign, so -1 stays -1 in the larger slot. The former value comes
  // back cut to 32 bits.
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

WORD GetWindowWord(HWND window, int index) {
  WindowPtr found = Get(window);
  if (found == nullptr) return 0;
  Lock lock;
  if (index < 0 || static_cast<size_t>(index) + sizeof(WORD) > found->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  WORD value;
  std::memcpy(&value, found->extra.data() + index, sizeof value);
  return value;
}

// Keeps one entry per key, and setting a name again replaces its value. The window doesn't own the
// data: destroying the window clears the list and frees nothing behind it.
BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr || name == nullptr) return FALSE;
  const std::u16string key = NameKey(name);
  Lock lock;
  for (auto& [each, value] : found->props) {
    if (each == key) {
      value = data;
      return TRUE;
    }
  }
  found->props.emplace_back(key, data);
  return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
  WindowPtr found = Get(window);
  if (found == nullptr || name == nullptr) return nullptr;
  const std::u16string key = NameKey(name);
  Lock lock;
  for (const auto& [each, value] : found->props) {
    if (each == key) return value;
  }
  return nullptr;
}

// Returns the data with the entry gone, so that the caller can release it. Null means that there
// was no such property or that its value was null.
HANDLE RemovePropW(HWND window, LPCWSTR name) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr || name == nullptr) return nullptr;
  const std::u16string key = NameKey(name);
  Lock lock;
  for (auto at = found->props.begin(); at != found->props.end(); ++at) {
    if (at->first == key) {
      HANDLE value = at->second;
      found->props.erase(at);
      return value;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Text.

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  // The text goes through the window's procedure, so a control can react to it, and the
  // procedure's answer decides the result. Null is sent as an empty string.
  return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u"")) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
  if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  WindowPtr found = Get(window);
  if (found == nullptr || buffer == nullptr || capacity <= 0) return 0;
  // The caller's own window is asked by message, so its procedure can supply the text. For a
  // window of another thread Send would answer 0, so the stored text is copied directly, cut to
  // leave room for the terminator.
  if (OwnedByCaller(*found)) {
    return static_cast<int>(Send(window, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
  }
  Lock lock;
  const size_t count = std::min(found->text.size(), static_cast<size_t>(capacity - 1));
  found->text.copy(buffer, count);
  buffer[count] = 0;
  return static_cast<int>(count);
}

int GetWindowTextLengthW(HWND window) {
  WindowPtr found = Get(window);
  if (found == nullptr) return 0;
  if (OwnedByCaller(*found)) return static_cast<int>(Send(window, WM_GETTEXTLENGTH));
  Lock lock;
  return static_cast<int>(found->text.size());
}

// ---------------------------------------------------------------------------
// Geometry.

BOOL GetWindowRect(HWND window, LPRECT rect) {
  WindowPtr found = Get(window);
  if (found == nullptr || rect == nullptr) return FALSE;
  Lock lock;
  *rect = ScreenRect(*found);
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  WindowPtr found = Get(window);
  if (found == nullptr || rect == nullptr) return FALSE;
  Lock lock;
  *rect = RECT{0, 0, found->client.right - found->client.left, found->client.bottom - found->client.top};
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Works in steps: fill in the request, let the procedure change it, apply it under one lock, then
// recalculate, repaint, activate and report. Once the procedure has been asked, pos.flags counts
// and no longer the flags argument. A null insert_after is HWND_TOP, so without SWP_NOZORDER it
// raises the window.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  WINDOWPOS pos{window, insert_after, x, y, cx, cy, flags};
  bool top_level;
  {
    Lock lock;
    top_level = found->parent == nullptr;
    // Parts that are not to change are filled in with the current values, so the procedure sees a
    // complete position and not the caller's placeholders.
    if (flags & SWP_NOMOVE) {
      pos.x = found->rect.left;
      pos.y = found->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = found->rect.right - found->rect.left;
      pos.cy = found->rect.bottom - found->rect.top;
    }
  }
  if (!(flags & SWP_NOSENDCHANGING)) Send(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!IsWindow(window)) return FALSE;
  bool moved;
  bool sized;
  bool shown = false;
  bool hidden = false;
  {
    Lock lock;
    const RECT old = found->rect;
    const RECT wanted{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    // True only for a real difference. Moving a window to where it already is counts as no move
    // and is reported that way at the end.
    moved = !(pos.flags & SWP_NOMOVE) && (wanted.left != old.left || wanted.top != old.top);
    sized = !(pos.flags & SWP_NOSIZE) &&
            (wanted.right - wanted.left != old.right - old.left || wanted.bottom - wanted.top != old.bottom - old.top);
    if (moved || sized) {
      found->rect = RECT{wanted.left, wanted.top, wanted.left + (sized ? wanted.right - wanted.left : old.right - old.left),
                         wanted.top + (sized ? wanted.bottom - wanted.top : old.bottom - old.top)};
    }
    if (!(pos.flags & SWP_NOZORDER)) {
      // The topmost bit is changed before the window is placed, because PlaceInZOrder reads it to
      // choose the band.
      if (top_level && pos.hwndInsertAfter == HWND_TOPMOST) found->ex_style |= WS_EX_TOPMOST;
      if (top_level && pos.hwndInsertAfter == HWND_NOTOPMOST) found->ex_style &= ~WS_EX_TOPMOST;
      PlaceInZOrder(*found, pos.hwndInsertAfter);
    }
    if ((pos.flags & SWP_SHOWWINDOW) && !(found->style & WS_VISIBLE)) {
      found->style |= WS_VISIBLE;
      shown = true;
    }
    if ((pos.flags & SWP_HIDEWINDOW) && (found->style & WS_VISIBLE)) {
      found->style &= ~WS_VISIBLE;
      hidden = true;
    }
    if (!sized && (pos.flags & SWP_FRAMECHANGED)) {
      const RECT insets = FrameInsets(found->style, found->ex_style);
      ComputeClient(*found, RECT{found->rect.left + insets.left, found->rect.top + insets.top,
                                 found->rect.right - insets.right, found->rect.bottom - insets.bottom});
    }
  }
  // Done outside the lock, since it sends WM_NCCALCSIZE. The procedure's answer replaces the
  // client area worked out above from the frame alone.
  if (sized || (pos.flags & SWP_FRAMECHANGED)) RecalculateClient(found);
  // A window that just moved is not repainted; its contents stay valid.
  if ((sized || shown) && !(pos.flags & SWP_NOREDRAW)) {
    Lock lock;
    InvalidateWhole(*found, true);
  }
  if (hidden) ForgetWindow(window);
  // Children and windows still hidden, also by an ancestor, are not activated. ShowWindow passes
  // SWP_NOACTIVATE because it activates by itself at its end.
  if (top_level && !(pos.flags & SWP_NOACTIVATE) && !hidden && IsWindowVisible(window)) ActivateWindow(window, true);
  WINDOWPOS changed = pos;
  // The report names what really happened: after a MoveWindow with the old size, the procedure
  // sees SWP_NOSIZE even though the caller didn't pass it.
  if (!moved) changed.flags |= SWP_NOMOVE;
  if (!sized) changed.flags |= SWP_NOSIZE;
  Send(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  return TRUE;
}

BOOL BringWindowToTop(HWND window) {
  // SWP_NOACTIVATE is not passed, so a visible top-level window is activated as well as raised.
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  WindowPtr found = Get(window);
  if (found == nullptr || point == nullptr) return FALSE;
  Lock lock;
  const POINT origin = ClientOrigin(*found);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  WindowPtr found = Get(window);
  if (found == nullptr || point == nullptr) return FALSE;
  Lock lock;
  const POINT origin = ClientOrigin(*found);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// Shifts points from one client area to another; null stands for the screen with its origin at
// 0,0. From an origin of 104,127 to one of 50,60 the shift is 54,67, so the point 1,2 becomes
// 55,69.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT from_origin{0, 0};
  POINT to_origin{0, 0};
  {
    WindowPtr a = from != nullptr ? Get(from) : nullptr;
    WindowPtr b = to != nullptr ? Get(to) : nullptr;
    if ((from != nullptr && a == nullptr) || (to != nullptr && b == nullptr)) return 0;
    Lock lock;
    if (a != nullptr) from_origin = ClientOrigin(*a);
    if (b != nullptr) to_origin = ClientOrigin(*b);
  }
  const LONG dx = from_origin.x - to_origin.x;
  const LONG dy = from_origin.y - to_origin.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // A shift of 0,0 returns 0, just like a failure. Clearing the last error lets the caller tell
  // them apart, as a failure sets it.
  SetLastError(0);
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL IsIconic(HWND window) {
  WindowPtr found = Get(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  return (found->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
  WindowPtr found = Get(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  return (found->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Showing and enabling.

BOOL ShowWindow(HWND window, int command) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  bool was_visible;
  bool top_level;
  {
    Lock lock;
    was_visible = (found->style & WS_VISIBLE) != 0;
    top_level = found->parent == nullptr;
    // Minimized and maximized exclude each other, so setting one clears the other. Just the style
    // bits change here; the window's rect stays as it is.
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
      found->style = (found->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    } else if (command == SW_MAXIMIZE) {
      found->style = (found->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
      found->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
  }
  if (command == SW_HIDE) {
    // Hiding a hidden window sends nothing. Showing a visible one likewise skips the messages,
    // though it may still activate the window.
    if (!was_visible) return FALSE;
    // Sent before the style bit changes, so the procedure still finds the window in its former
    // state.
    Send(window, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  if (!was_visible) {
    Send(window, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                        command != SW_MINIMIZE;
  if (top_level && activate && IsWindow(window)) ActivateWindow(window, true);
  // Answers whether the window was visible before the call, not whether the call succeeded.
  return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  // Uses Lookup, so asking about a window that is gone leaves the last error alone. The answer
  // takes in the ancestors: a visible child of a hidden parent is not visible.
  WindowPtr found = Lookup(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  return VisibleChain(*found) ? TRUE : FALSE;
}

// Returns whether the window was disabled before. If the state doesn't change, no message is sent.
BOOL EnableWindow(HWND window, BOOL enable) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  bool was_disabled;
  {
    Lock lock;
    was_disabled = (found->style & WS_DISABLED) != 0;
  }
  if (enable && was_disabled) {
    {
      Lock lock;
      found->style &= ~WS_DISABLED;
    }
    Send(window, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    // Sent while the window is still enabled, so it can leave a drag or another mode first. After
    // that the bit is set, focus and capture are taken away, and WM_ENABLE comes last.
    Send(window, WM_CANCELMODE);
    {
      Lock lock;
      found->style |= WS_DISABLED;
    }
    HWND focus = GetFocus();
    // A focused window further down is included, since it would otherwise go on receiving keys
    // inside a disabled parent.
    if (focus != nullptr && (focus == window || IsChild(window, focus))) SetFocus(nullptr);
    if (GetCapture() == window) ReleaseCapture();
    Send(window, WM_ENABLE, FALSE, 0);
  }
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  WindowPtr found = Get(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  return (found->style & WS_DISABLED) ? FALSE : TRUE;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The same name gives the same number, with ASCII case ignored, so separate parts of a program
  // can agree on a message by name.
  const std::u16string key = UpperKey(name);
  Lock lock;
  auto found = T().registered_messages.find(key);
  if (found != T().registered_messages.end()) return found->second;
  // Message numbers end at 0xFFFF. Once they are used up, names already registered still work and
  // new ones fail.
  if (T().next_message > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UINT message = T().next_message++;
  T().registered_messages[key] = message;
  return message;
}

// ---------------------------------------------------------------------------
// Procedures.

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Unlike CallProc, a null procedure gives 0 here and not the default handling.
  if (procedure == nullptr) return 0;
  WindowPtr keep = Lookup(window);
  if (keep != nullptr) return CallProc(keep, procedure, message, wParam, lParam);
  // An unknown handle doesn't stop the call; the procedure gets it as it is, without a record
  // being kept alive for it.
  return procedure(window, message, wParam, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      EnsureSystem();
      Lock lock;
      tops = TopLevels();
    }
    // Goes through a copy of the top-level list, as handlers may create or destroy windows.
    // Windows of other threads are passed over, and the answer is 0 whatever the handlers return.
    for (HWND each : tops) {
      WindowPtr target = Lookup(each);
      if (target != nullptr && OwnedByCaller(*target)) Send(each, message, wParam, lParam);
    }
    return 0;
  }
  // Unlike Send, this sets the last error for an unknown handle or a window of another thread.
  WindowPtr target = GetOwn(window);
  if (target == nullptr) return 0;
  WNDPROC procedure;
  {
    Lock lock;
    procedure = target->proc;
  }
  return CallProc(target, procedure, message, wParam, lParam);
}

}  // extern "C"

namespace standin {

HWND CreateTextWindow(const char16_t* text) {
  EnsureSystem();
  LPCWSTR class_name = u"TextWindow";
  // The edit control is preferred if it is registered; otherwise the plain class from EnsureSystem
  // takes its place. The window is a hidden popup without an owner.
  if (FindClass(nullptr, WC_EDIT) != nullptr) class_name = WC_EDIT;
  return CreateWindowExW(0, class_name, text != nullptr ? text : u"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                         nullptr, nullptr);
}

}  // namespace standin

namespace standin::ui::detail {
namespace {

// Puts the window system back to its starting state. Windows are dropped without WM_DESTROY, so
// their procedures don't run. System classes stay, and the desktop and the task bar come back with
// the next EnsureSystem.
void ResetWindows() {
  ResetPainting();
  ResetClipboard();
  ResetMenus();
  ResetResources();
  // Declared outside the locked block, so the swapped-out contents are released after the lock,
  // not under it.
  std::unordered_map<uintptr_t, WindowPtr> dropped;
  std::vector<std::shared_ptr<WindowClass>> dropped_classes;
  std::map<DWORD, std::shared_ptr<ThreadState>> dropped_threads;
  std::vector<WindowPtr> dropped_recent;
  {
    Lock lock;
    // The recent slots hold references of their own. Left filled, they would let Lookup find
    // windows that are no longer in the table.
    for (RecentWindows::Slot& slot : Recent().slots) {
      if (slot.window != nullptr) dropped_recent.push_back(std::move(slot.window));
      slot = RecentWindows::Slot{};
    }
    dropped.swap(T().windows);
    dropped_threads.swap(T().threads);
    auto& classes = T().classes;
    // The windows go without DestroyWindow, which would have counted them down, so the counts are
    // cleared here for the classes that stay.
    for (auto& cls : classes) cls->windows = 0;
    // Moves the system classes to the front and keeps their order; the rest is moved out and then
    // cut off.
    auto keep = std::stable_partition(classes.begin(), classes.end(), [](const auto& cls) { return cls->system; });
    dropped_classes.assign(keep, classes.end());
    classes.erase(keep, classes.end());
    // Null is what makes EnsureSystem build the desktop and the task bar anew, with the sizes set
    // below. The task bar takes the lowest 40 rows, and the cursor starts at the centre of the
    // screen.
    T().desktop = nullptr;
    T().task_bar = nullptr;
    T().screen_width = 1920;
    T().screen_height = 1080;
    T().task_bar_rect = RECT{0, 1040, 1920, 1080};
    T().cursor_pos = POINT{960, 540};
    T().cursor = nullptr;
    T().cursor_count = 0;
    T().beeps = 0;
    T().message_boxes.clear();
    T().help_calls.clear();
  }
  // Freed outside the lock: a window's record owns nothing that calls back.
  dropped_recent.clear();
  dropped.clear();
}

// The variable exists for its initializer, which registers the hook while static objects are being
// set up, before main runs.
[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetWindows);

}  // namespace
}  // namespace standin::ui::detail

// The stand-in's window table: windows as handles to a text, shared by the
// whole process under one lock (the spooler and the graphics engine may
// call from any thread of the host).

#include "platform/user/user.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel/kernel.h"

namespace {

// Keeps a text for each window made by CreateTextWindow, whose returned handle is simply the map
// key cast to a pointer. Each function looks that key up again under the lock, so a handle works
// until DestroyWindow erases its entry. After that the calls fail with
// ERROR_INVALID_WINDOW_HANDLE, except IsWindow, which just answers FALSE.
struct WindowTable {
  std::mutex lock;
  std::map<uintptr_t, std::u16string> texts;
  // Starts above zero, so the first handle is not null, and only grows: a destroyed window's key
  // is not handed out again.
  uintptr_t next = 0x10010;
};

WindowTable& Windows() {
  static WindowTable table;
  return table;
}

uintptr_t Key(HWND window) { return reinterpret_cast<uintptr_t>(window); }

}  // namespace

extern "C" {

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  WindowTable& table = Windows();
  std::lock_guard hold(table.lock);
  auto found = table.texts.find(Key(window));
  if (found == table.texts.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A null text empties the window's text; building a string from a null pointer would be
  // undefined.
  found->second = text != nullptr ? std::u16string(text) : std::u16string();
  return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
  WindowTable& table = Windows();
  std::lock_guard hold(table.lock);
  auto found = table.texts.find(Key(window));
  if (found == table.texts.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (buffer != nullptr && capacity > 0) buffer[0] = 0;
    return 0;
  }
  // Must come before the subtraction below: a capacity of 0 would turn into a huge size_t.
  if (buffer == nullptr || capacity <= 0) return 0;
  // Leaves room for the terminator: "Hello" with capacity 4 gives "Hel" and returns 3.
  const size_t count = std::min(found->second.size(), static_cast<size_t>(capacity - 1));
  found->second.copy(buffer, count);
  buffer[count] = 0;
  return static_cast<int>(count);
}

int GetWindowTextLengthW(HWND window) {
  WindowTable& table = Windows();
  std::lock_guard hold(table.lock);
  auto found = table.texts.find(Key(window));
  if (found == table.texts.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Counts UTF-16 units without the terminator, so a buffer needs one more.
  return static_cast<int>(found->second.size());
}

BOOL IsWindow(HWND window) {
  WindowTable& table = Windows();
  std::lock_guard hold(table.lock);
  return table.texts.count(Key(window)) != 0 ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND window) {
  WindowTable& table = Windows();
  std::lock_guard hold(table.lock);
  if (table.texts.erase(Key(window)) == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

namespace standin {

HWND CreateTextWindow(const char16_t* text) {
  WindowTable& table = Windows();
  std::lock_guard hold(table.lock);
  const uintptr_t key = table.next;
  table.next += 0x10;
  table.texts.emplace(key, text != nullptr ? std::u16string(text) : std::u16string());
  return reinterpret_cast<HWND>(key);
}

}  // namespace standin

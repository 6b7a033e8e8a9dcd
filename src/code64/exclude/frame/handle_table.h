// The handles the constraint DLL hands to outside programs, for both of its
// APIs: numbers that name one open object each. A number is handed out once
// in the life of the process: after its handle is closed it is refused
// forever, even when a new object comes to sit at the old one's address.
//
// A call that works on a handle holds it for its whole length. Closing a
// handle refuses every call that comes after; the object itself is released
// only when the last call that holds it has ended, so a thread that closes
// a handle while another thread is inside a call on it never frees memory
// under that call, and never waits for it either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace handle_table {

// Which API a handle belongs to: a number of one kind is refused by the
// other.
enum class Kind : uint8_t { kDriverApi = 1, kConstraint = 2 };

using Value = uint32_t;
// Releases an object once its handle is closed and no call holds it.
using Release = void (*)(void* object);

// Opens a handle for `object` (released with `release`, which may be null
// when the caller keeps the object). Numbers count up from 1 and are shared
// by both kinds; once the last 32-bit number is spent no handle opens
// again. 0 for a null object, one that already has an open handle, when
// the numbers are spent or when memory runs out.
Value Open(Kind kind, void* object, Release release);

// Closes the handle: from now on every lookup of the number fails. The
// object is released at once when no call holds it, else when the last
// hold ends. Answers the object the number named; null when it was not an
// open handle of the kind (never opened, closed already, the other kind).
void* Close(Kind kind, Value value);

// Forgets the handle and gives its object back to the caller, who then
// owns it (nothing is released). Null, changing nothing, when the number
// is not an open handle of the kind or while a call holds it.
void* Take(Kind kind, Value value);

// The object of an open handle; null for any other number. The caller must
// hold the handle (or keep the object alive otherwise) to use the object.
void* Find(Kind kind, Value value);
// The number of the open handle of `object`; 0 when it has none.
Value ValueOf(Kind kind, const void* object);
// The number of open handles of the kind (closed ones whose object a call
// still holds are not counted).
size_t Count(Kind kind);
// Closes every open handle of the kind (objects held by a call go when
// their call ends).
void CloseAll(Kind kind);

// A hold on an open handle for the length of one call: while it lives, the
// object stays alive even when another thread closes the handle. Holds
// nest (a call may ask through another export of the same handle).
class Hold {
 public:
  Hold() = default;
  // Holds the handle when `value` is an open handle of the kind; holds
  // nothing otherwise (a closed, never opened or foreign number).
  Hold(Kind kind, Value value);
  ~Hold();
  Hold(Hold&& other) noexcept;
  Hold& operator=(Hold&& other) noexcept;
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  // The held object; null when nothing is held.
  void* object() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void Drop();

  Value value_ = 0;
  void* object_ = nullptr;
};

}  // namespace handle_table

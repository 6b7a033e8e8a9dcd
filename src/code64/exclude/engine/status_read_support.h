// Pieces the status read operations share: item reads, the record view that
// keeps every write within the served version's size, the capability and
// version gates, and the copies of item texts into fixed 8-bit fields.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

namespace status_read {

// The item's value as a signed 32-bit number; the mapped value.
int32_t Get(DriverContext* context, ItemNumber item);
int32_t GetMapped(DriverContext* context, ItemNumber item);
// A stored 1/1200-inch length as tenths of a millimetre, and as a length
// in the current display unit.
int32_t TenthMm(int32_t value);
int32_t DisplayLength(DriverContext* context, int32_t value);
// A length in tenths of a millimetre (a public DEVMODE paper length) in the
// current display unit; unchanged while the printer shows millimetres.
int32_t TenthMillimetresAsDisplayLength(DriverContext* context, int32_t tenths);

void SetError(DriverContext* context, int32_t code);

// The capability's answer for the context, with the dispatcher's item gate
// of the extended capabilities 262-269; 0 for an id without a handler or
// beyond the active version's limits.
int32_t AskCapability(DriverContext* context, uint32_t id);
// The answer is neither -1 nor 0.
bool CapabilityOffers(DriverContext* context, uint32_t id);
// The value list a capability answers (4 bytes an entry) into `values`,
// never more than `capacity` entries; the number kept, 0 when it answers
// none or -1.
int32_t ReadCapabilityList(DriverContext* context, uint32_t id, int32_t* values, int32_t capacity);

// The record version a read serves and its size, or 0 after setting
// error 6 when the active API version does not carry it.
uint32_t ServedVersion(DriverContext* context, int32_t status_id, uint32_t asked, uint32_t* size);

// A copy of the caller's record of type R, limited to `size` bytes: the
// operation fills the copy and Commit writes back those bytes only, so
// nothing past the served version's size is touched and bytes the
// operation leaves alone stay as the caller had them.
template <typename R>
class RecordView {
 public:
  RecordView(void* destination, size_t size) : destination_(destination), size_(std::min(size, sizeof(R))) {
    std::memcpy(&value_, destination_, size_);
  }
  R* operator->() { return &value_; }
  R& operator*() { return value_; }
  void Commit() { std::memcpy(destination_, &value_, size_); }

 private:
  R value_{};
  void* destination_;
  size_t size_;
};

// The item's text in the ANSI code page ("" when the item has none).
std::string ItemAnsiText(DriverContext* context, ItemNumber item);
// A UTF-16 text in the ANSI code page.
std::string ToAnsi(std::u16string_view text);

// Writes the whole text with its NUL into a field of `width` bytes, zeroing
// the rest of the field; a text that does not fit leaves the field empty
// (a cut text could name another file or font). Answers whether it fit.
bool PutWholeText(char* field, size_t width, std::string_view text);
template <size_t N>
bool PutWholeText(char (&field)[N], std::string_view text) {
  return PutWholeText(field, N, text);
}
// Writes the text with its NUL only when it has 1 to `max_chars` bytes;
// otherwise the field stays as it was. Answers whether it was written.
bool PutTextIfFits(char* field, size_t width, std::string_view text, size_t max_chars);
template <size_t N>
bool PutTextIfFits(char (&field)[N], std::string_view text, size_t max_chars = N - 1) {
  return PutTextIfFits(field, N, text, max_chars);
}

// Overwrites a scratch copy of a password, name or key before it goes.
void Wipe(std::string& text);
void Wipe(std::u16string& text);

// A text with backslash-n turned into CR LF.
std::string WithLineBreaks(std::string_view text);

}  // namespace status_read

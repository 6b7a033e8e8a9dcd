// Copies of wide texts into fixed fields, always terminated within the field.
#pragma once

#include <cstddef>

#include "platform/win32.h"

// Copies at most capacity - 1 characters and terminates; answers whether the
// whole text fitted. A null text empties the field.
inline bool CopyTextTerminated(WCHAR* field, size_t capacity, const WCHAR* text) {
  if (field == nullptr || capacity == 0) return false;
  size_t i = 0;
  if (text != nullptr) {
    for (; i + 1 < capacity && text[i] != 0; ++i) field[i] = text[i];
  }
  field[i] = 0;
  return text == nullptr || text[i] == 0;
}

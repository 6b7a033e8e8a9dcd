// Text helpers of the stand-in layer: UTF-16 <-> UTF-8 for host file names
// and case-insensitive comparison as Windows names use it.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace standin {

TQDX_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);
TQDX_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);

// Upper-cases one UTF-16 unit the way Windows compares names: ASCII and the
// Latin-1 and Latin Extended-A letters; everything else stays as it is.
TQDX_PLATFORM_API char16_t FoldCase(char16_t c);
TQDX_PLATFORM_API bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
TQDX_PLATFORM_API bool EqualsNoCaseUtf8(std::string_view a, std::string_view b);
TQDX_PLATFORM_API std::u16string UpperCase(std::u16string_view text);

// Length of a NUL-terminated UTF-16 text; 0 for null.
inline size_t WideLength(const char16_t* text) {
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

inline std::u16string_view WideView(const char16_t* text) {
  return text == nullptr ? std::u16string_view{} : std::u16string_view(text, WideLength(text));
}

}  // namespace standin

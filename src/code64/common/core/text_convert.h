// Text conversions between the 8-bit texts of the model description, the
// setting files and the DEVMODE fields and the UTF-16 texts of the user
// interface, fixed-point numbers as the pages show them, whole numbers in
// decimal, the decimal-comma rewrite of a number or decorated label, and
// the comparison of names that folds only ASCII letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32.h"

struct DriverContext;

// Writes value / scale as a decimal number: as many decimals as the scale
// can be divided by 10 while it is above 1 (10 gives one, 10000 four),
// written with leading zeros; a scale of more than four decimals, or of
// none, writes the whole value. A negative value is always "-" followed by
// its magnitude, so -5 at scale 10 is "-0.5" whether or not the context
// remembers a signed-input item. The point becomes a comma when the
// context's language writes a decimal comma. At most capacity - 1
// characters are written, always terminated; nothing without room.
void FormatFixedPoint(WCHAR* buffer, size_t capacity, int32_t scale, int32_t value, DriverContext* context);

// A number in decimal digits, "-" first when it is negative.
std::u16string DecimalText(int64_t value);

// Names, extensions, keys and folder prefixes compared without regard to
// the case of their ASCII letters; every other character must match as it
// is.
inline char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }
inline bool EqualsAsciiNoCase(char16_t a, char16_t b) { return AsciiUpper(a) == AsciiUpper(b); }
inline bool StartsWithAsciiNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!EqualsAsciiNoCase(text[i], prefix[i])) return false;
  }
  return true;
}
inline bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && StartsWithAsciiNoCase(a, b);
}

// Walking from the last character back to the last "(" (or to the first
// character when there is none), every "." becomes ",". A null or empty
// text is left alone.
void UseCommaDecimals(WCHAR* text);

// Converts `input` with the ANSI code page into at most `length` characters
// and stores a NUL at position length - 1, so at most length - 1 characters
// are kept. A length below 1 means the input's length plus its terminator.
// Returns `output`; a failed conversion leaves what was converted.
WCHAR* ConvertAnsiToWide(WCHAR* output, const char* input, int length);

// Zero-fills `length` bytes of `output`, then converts `input` with the ANSI
// code page into at most `length` bytes. A text whose 8-bit form fills the
// whole output is not terminated; a longer one is cut at a character
// boundary. A length of 0 or less means the input's length plus its
// terminator. Returns `output`.
char* ConvertWideToAnsi(char* output, const WCHAR* input, int length);

// 8-bit text of a code page (CP_ACP, CP_UTF8, ...) -> UTF-16; ASCII is taken
// as it is. A text the converter refuses, or one too long to convert at
// once, is widened byte by byte, so that no content of a file makes it
// unreadable.
std::u16string CodePageToWide(UINT code_page, std::string_view bytes);

// UTF-16 -> 8-bit text of a code page; a character the ANSI code page lacks
// becomes '?'. Empty when the converter fails or the text is too long to
// convert at once.
std::string WideToCodePage(UINT code_page, std::u16string_view wide);

// Whether the ANSI code page holds `wide` exactly, so that its 8-bit form
// reads back as the same text.
bool FitsAnsiCodePage(std::u16string_view wide);

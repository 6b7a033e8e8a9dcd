// Text as the printer takes it: UTF-16 turned into the device's bytes for a
// character set, and the value text of a quoted "@PJL" setting made safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// The character set of the printer's own fonts and texts.
inline constexpr uint8_t kDeviceCharset = 128;

// Converts `text_bytes` bytes of UTF-16 for the character set: a character
// below 0x80, and U+0080, is one byte of its own value; every other
// character takes the one or two bytes of the system's ANSI code page. Only
// whole characters that fit in `capacity` bytes are written; nothing is
// terminated. Answers the bytes written.
uint32_t UnicodeToDeviceBytes(uint8_t* out, uint32_t capacity, const WCHAR* text, uint32_t text_bytes,
                              uint8_t charset);

// Copies the value of a double-quoted "@PJL" setting into at most `limit`
// bytes of `out` so that the line stays one line and its quotes stay
// closed: a double quote becomes an apostrophe, a control byte (below 0x20,
// and 0x7F) a space. A double-byte lead byte of the ANSI code page is copied
// with its trail byte only when both fit (a lead byte that would take the
// last place is dropped, and the copy ends there); a lead byte without a
// proper trail byte becomes "?". Answers the bytes copied.
size_t CopyQuotedPjlValue(const uint8_t* value, size_t length, uint8_t* out, size_t limit);

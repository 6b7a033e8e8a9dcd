#include "code64/gr64/device_bytes.h"

#include "platform/gdi/gdi.h"

namespace {

// The second byte of a double-byte character is never a control byte or a
// quote; a lead byte followed by one is a broken character.
bool IsTrailByte(uint8_t byte) { return byte >= 0x40 && byte != 0x7F; }

bool IsControlByte(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

uint32_t UnicodeToDeviceBytes(uint8_t* out, uint32_t capacity, const WCHAR* text, uint32_t text_bytes,
                              uint8_t /*charset*/) {
  if (out == nullptr || text == nullptr) return 0;
  const uint32_t units = text_bytes / 2;
  uint32_t written = 0;
  for (uint32_t i = 0; i < units; ++i) {
    const char16_t c = text[i];
    if (c <= 0x80) {
      if (written == capacity) break;
      out[written++] = static_cast<uint8_t>(c);
      continue;
    }
    // A surrogate pair goes to the engine as one character.
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    const ULONG unit_bytes = pair ? 4 : 2;
    ULONG taken = 0;
    EngUnicodeToMultiByteN(reinterpret_cast<LPSTR>(out + written), capacity - written, &taken, text + i, unit_bytes);
    if (taken == 0) break;
    written += taken;
    if (pair) ++i;
  }
  return written;
}

size_t CopyQuotedPjlValue(const uint8_t* value, size_t length, uint8_t* out, size_t limit) {
  if (value == nullptr || out == nullptr) return 0;
  size_t copied = 0;
  for (size_t i = 0; i < length && copied < limit; ++i) {
    const uint8_t byte = value[i];
    if (IsDBCSLeadByte(byte)) {
      if (i + 1 < length && IsTrailByte(value[i + 1])) {
        if (limit - copied < 2) break;
        out[copied++] = byte;
        out[copied++] = value[++i];
        continue;
      }
      if (i + 1 == length) break;  // the name ends inside a character
      out[copied++] = '?';
      continue;
    }
    if (byte == '"') {
      out[copied++] = '\'';
    } else if (IsControlByte(byte)) {
      out[copied++] = ' ';
    } else {
      out[copied++] = byte;
    }
  }
  return copied;
}

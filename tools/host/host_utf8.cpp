// Strict UTF-8 decoding for the host's text inputs (documents, sheet
// scripts).
#include "host_document.h"

namespace tqdx::host {

// Decodes the sequence starting at `at`, which must lie inside `text` because the lead byte is
// read unchecked. A failure returns U+FFFD with the count of bytes accepted so far, at least 1, so
// a caller adding the length moves on.
Utf8Step DecodeUtf8(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = 0;
  char32_t code = 0;
  // The range of the second byte excludes overlong forms, surrogates and
  // characters beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 could only start overlong forms, so they are refused below like stray continuation
  // bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  for (size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {0xFFFD, k, false};
    const unsigned char next = byte(at + k);
    // The offending byte is not counted: E2 82 41 returns length 2, leaving 41 to decode as "A".
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {0xFFFD, k, false};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length, true};
}

void AppendUtf16(char32_t code, std::u16string* out) {
  if (code >= 0x10000) {
    // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200: D83D DE00.
    code -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  } else {
    out->push_back(static_cast<char16_t>(code));
  }
}

}  // namespace tqdx::host

// The grammar of one "@PJL SET" line of a command text, and nothing of the
// driver around it: the command-text engine parses every line with it, and
// the constraint API's client uses the same scan to say which line of a
// refused text is malformed and why.
//
// A line is: blanks, "@PJL", blanks, "SET", blanks, the key token, blanks,
// "=", blanks, the value token, blanks, CR LF. Blanks are spaces and tabs;
// a token is one or more bytes that are none of NUL, blank, CR and LF, at
// most kPjlTokenMax of them. The introducer and the command are upper case
// exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Longest key or value token.
inline constexpr size_t kPjlTokenMax = 271;

// Why a line is malformed.
enum class PjlLineFault : uint8_t {
  kNone,
  kNoIntroducer,   // the line does not start with "@PJL"
  kNoCommand,      // "@PJL" is not followed by "SET"
  kNoKey,          // nothing where the key should be
  kKeyTooLong,     // the key is longer than kPjlTokenMax bytes
  kNoEquals,       // no "=" after the key
  kNoValue,        // nothing where the value should be
  kValueTooLong,   // the value is longer than kPjlTokenMax bytes
  kTextAfterValue, // more text between the value and the line end
  kBareLineEnd,    // the line ends in LF alone or CR alone
  kNoLineEnd,      // the text ends before the line's CR LF
  kLineTooLong,    // the line is longer than a parse result counts
};

// One line as scanned: `consumed` is the number of bytes from the start
// (leading blanks included) to just after the LF, 0 at the end of the text
// (only blanks left), -1 when the line is malformed (`fault` says why).
// Key and value point into the text.
struct PjlLineScan {
  int32_t consumed = 0;
  PjlLineFault fault = PjlLineFault::kNone;
  const char* key = nullptr;
  size_t key_length = 0;
  const char* value = nullptr;
  size_t value_length = 0;
};

namespace pjl_line_detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsTokenByte(char c) { return c != '\0' && c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

inline const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The token at `p`: its length, or 0 when it is empty; kPjlTokenMax + 1
// when it is longer than a token may be (the scan stops there).
inline size_t TokenLength(const char* p) {
  size_t length = 0;
  while (IsTokenByte(p[length])) {
    if (++length > kPjlTokenMax) break;
  }
  return length;
}

inline PjlLineScan Malformed(PjlLineFault fault) {
  PjlLineScan scan;
  scan.consumed = -1;
  scan.fault = fault;
  return scan;
}

}  // namespace pjl_line_detail

// Scans the line at `text` (NUL-terminated; null is the end of the text).
inline PjlLineScan ScanPjlSetLine(const char* text) {
  using namespace pjl_line_detail;
  PjlLineScan scan;
  if (text == nullptr) return scan;
  const char* p = SkipBlanks(text);
  if (*p == '\0') return scan;
  if (std::strncmp(p, "@PJL", 4) != 0) return Malformed(PjlLineFault::kNoIntroducer);
  p = SkipBlanks(p + 4);
  if (std::strncmp(p, "SET", 3) != 0) return Malformed(PjlLineFault::kNoCommand);
  p = SkipBlanks(p + 3);
  const size_t key_length = TokenLength(p);
  if (key_length == 0) return Malformed(PjlLineFault::kNoKey);
  if (key_length > kPjlTokenMax) return Malformed(PjlLineFault::kKeyTooLong);
  scan.key = p;
  scan.key_length = key_length;
  p = SkipBlanks(p + key_length);
  if (*p != '=') return Malformed(PjlLineFault::kNoEquals);
  p = SkipBlanks(p + 1);
  const size_t value_length = TokenLength(p);
  if (value_length == 0) return Malformed(PjlLineFault::kNoValue);
  if (value_length > kPjlTokenMax) return Malformed(PjlLineFault::kValueTooLong);
  scan.value = p;
  scan.value_length = value_length;
  p = SkipBlanks(p + value_length);
  if (p[0] != '\r' || p[1] != '\n') {
    if (*p == '\0') return Malformed(PjlLineFault::kNoLineEnd);
    if (*p == '\r' || *p == '\n') return Malformed(PjlLineFault::kBareLineEnd);
    return Malformed(PjlLineFault::kTextAfterValue);
  }
  p += 2;
  const auto consumed = static_cast<uint64_t>(p - text);
  // Blanks are unbounded; a line that does not fit the result is refused.
  if (consumed > 0x7FFFFFFF) return Malformed(PjlLineFault::kLineTooLong);
  scan.consumed = static_cast<int32_t>(consumed);
  return scan;
}

// What a fault means, as a reader of the text would be told.
inline const char* PjlLineFaultText(PjlLineFault fault) {
  switch (fault) {
    case PjlLineFault::kNone: return "well-formed";
    case PjlLineFault::kNoIntroducer: return "it does not start with \"@PJL\" (upper case)";
    case PjlLineFault::kNoCommand: return "\"@PJL\" is not followed by \"SET\" (upper case)";
    case PjlLineFault::kNoKey: return "it has no key";
    case PjlLineFault::kKeyTooLong: return "its key is longer than 271 characters";
    case PjlLineFault::kNoEquals: return "no \"=\" follows the key (a blank must separate them)";
    case PjlLineFault::kNoValue: return "it has no value after the \"=\"";
    case PjlLineFault::kValueTooLong: return "its value is longer than 271 characters";
    case PjlLineFault::kTextAfterValue: return "more text follows the value (a value holds no blank)";
    case PjlLineFault::kBareLineEnd: return "it ends in LF or CR alone, not CR LF";
    case PjlLineFault::kNoLineEnd: return "the text ends before its CR LF";
    case PjlLineFault::kLineTooLong: return "it is longer than 2 GiB";
  }
  return "malformed";
}

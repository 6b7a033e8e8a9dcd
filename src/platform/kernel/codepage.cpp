// Code pages of the stand-in layer: the ANSI code page (1252 or 932),
// conversions between them, UTF-8 and UTF-16 with the Windows conventions,
// and the kernel32 wide-string helpers.
//
// Code page 1252 is a table of our own. Code page 932 is read once from the
// host's iconv ("CP932") into a decoding table and an encoding table, so
// conversions never share an iconv descriptor between threads and the error
// handling below is ours:
//   - a lead byte followed by a byte outside the trail ranges, or at the end
//     of the input, becomes U+30FB (the code page's default character) and
//     the following byte is decoded on its own;
//   - a lead byte with a trail byte that together name no character becomes
//     one U+30FB for both bytes;
//   - MB_ERR_INVALID_CHARS turns both cases into ERROR_NO_UNICODE_TRANSLATION.
// Single bytes 0x80, 0xA0 and 0xFD-0xFF, which iconv refuses, map to U+0080
// and U+F8F0-U+F8F3 as on Windows.

#include <iconv.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr UINT kDefaultAnsiCodePage = 1252;
constexpr char16_t kCp932DefaultUnicode = 0x30FB;
constexpr char16_t kReplacementCharacter = 0xFFFD;

std::atomic<UINT> g_ansi_code_page{kDefaultAnsiCodePage};

enum class Page { kCp1252, kCp932, kUtf8 };

// ---------------------------------------------------------------- 1252

// 0x80-0x9F of code page 1252; the five bytes without a character map to
// the C1 control of the same value. Every other byte is its own code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char16_t DecodeCp1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

// The byte of a character, or -1 when code page 1252 has none.
int EncodeCp1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == c) return 0x80 + i;
  }
  return -1;
}

// ---------------------------------------------------------------- 932

bool IsCp932Lead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsCp932Trail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

struct Cp932Tables {
  bool available = false;
  // Single bytes: the character, or 0 for a lead byte (0x00 itself maps to 0).
  char16_t single[256] = {};
  // Pairs: index (lead << 8 | trail) - 0x8100; 0 = no character.
  std::vector<char16_t> pairs;
  // Encoding of each UTF-16 unit: a byte (< 0x100), a pair (lead << 8 |
  // trail), or 0 = none (U+0000 is handled before the lookup).
  std::vector<uint16_t> encode;
};

// Converts one short byte sequence through an iconv descriptor; returns the
// number of output bytes, or -1 when iconv refuses the input.
int IconvOne(iconv_t cd, const char* input, size_t input_size, char* output, size_t output_size) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char* in = const_cast<char*>(input);
  char* out = output;
  size_t in_left = input_size;
  size_t out_left = output_size;
  if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0) return -1;
  return static_cast<int>(output_size - out_left);
}

// Decodes one 932 sequence into one UTF-16 unit, or 0.
char16_t IconvDecode(iconv_t decoder, const char* bytes, size_t count) {
  char out[8];
  if (IconvOne(decoder, bytes, count, out, sizeof out) != 2) return 0;
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

void BuildCp932(Cp932Tables& tables) {
  iconv_t decoder = iconv_open("UTF-16LE", "CP932");
  if (decoder == reinterpret_cast<iconv_t>(-1)) return;
  iconv_t encoder = iconv_open("CP932", "UTF-16LE");
  if (encoder == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(decoder);
    return;
  }
  for (int b = 0; b < 0x100; ++b) {
    if (IsCp932Lead(static_cast<unsigned char>(b))) continue;
    const char byte = static_cast<char>(b);
    tables.single[b] = b < 0x80 ? static_cast<char16_t>(b) : IconvDecode(decoder, &byte, 1);
  }
  tables.single[0x80] = 0x0080;
  tables.single[0xA0] = 0xF8F0;
  tables.single[0xFD] = 0xF8F1;
  tables.single[0xFE] = 0xF8F2;
  tables.single[0xFF] = 0xF8F3;

  tables.pairs.assign(0x10000 - 0x8100, 0);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsCp932Lead(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsCp932Trail(static_cast<unsigned char>(trail))) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      tables.pairs[static_cast<size_t>((lead << 8 | trail) - 0x8100)] = IconvDecode(decoder, pair, 2);
    }
  }

  tables.encode.assign(0x10000, 0);
  for (int b = 1; b < 0x100; ++b) {
    if (tables.single[b] != 0) tables.encode[tables.single[b]] = static_cast<uint16_t>(b);
  }
  // A character with several pairs takes the one iconv prefers for encoding,
  // otherwise the first.
  for (size_t i = 0; i < tables.pairs.size(); ++i) {
    const char16_t c = tables.pairs[i];
    if (c == 0 || tables.encode[c] != 0) continue;
    auto code = static_cast<uint16_t>(i + 0x8100);
    const char unit[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    char out[4];
    const int written = IconvOne(encoder, unit, 2, out, sizeof out);
    if (written == 2) {
      const auto preferred = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                                   static_cast<unsigned char>(out[1]));
      if (preferred >= 0x8100 && tables.pairs[preferred - 0x8100u] == c) code = preferred;
    }
    tables.encode[c] = code;
  }
  iconv_close(encoder);
  iconv_close(decoder);
  tables.available = true;
}

const Cp932Tables& Cp932() {
  static Cp932Tables* tables = [] {
    auto* built = new Cp932Tables();
    BuildCp932(*built);
    return built;
  }();
  return *tables;
}

// ---------------------------------------------------------------- pages

UINT OemCodePageFor(UINT ansi) { return ansi == 932 ? 932 : 437; }

bool ResolvePage(UINT code_page, Page* page) {
  if (code_page == CP_ACP || code_page == CP_THREAD_ACP) code_page = g_ansi_code_page.load();
  if (code_page == CP_OEMCP) code_page = OemCodePageFor(g_ansi_code_page.load());
  switch (code_page) {
    case 1252:
      *page = Page::kCp1252;
      return true;
    case 932:
      if (!Cp932().available) return false;
      *page = Page::kCp932;
      return true;
    case CP_UTF8:
      *page = Page::kUtf8;
      return true;
    default:
      return false;
  }
}

// One decoded character: one or two UTF-16 units and the bytes it took.
struct Decoded {
  char16_t units[2];
  int unit_count;
  size_t consumed;
  bool invalid;
};

// Decodes one UTF-8 sequence with the well-formedness rules of Unicode: an
// ill-formed sequence gives one U+FFFD for its longest valid prefix.
Decoded DecodeUtf8(const unsigned char* s, size_t n) {
  const unsigned char b = s[0];
  if (b < 0x80) return {{b, 0}, 1, 1, false};
  size_t length = 0;
  uint32_t c = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    c = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    c = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {{kReplacementCharacter, 0}, 1, 1, true};
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= n || s[k] < low || s[k] > high) return {{kReplacementCharacter, 0}, 1, k, true};
    c = (c << 6) | (s[k] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  if (c >= 0x10000) {
    c -= 0x10000;
    return {{static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))}, 2, length,
            false};
  }
  return {{static_cast<char16_t>(c), 0}, 1, length, false};
}

Decoded DecodeCp932(const unsigned char* s, size_t n) {
  const Cp932Tables& tables = Cp932();
  const unsigned char b = s[0];
  if (!IsCp932Lead(b)) {
    const char16_t c = tables.single[b];
    if (c == 0 && b != 0) return {{kCp932DefaultUnicode, 0}, 1, 1, true};
    return {{c, 0}, 1, 1, false};
  }
  if (n < 2 || !IsCp932Trail(s[1])) return {{kCp932DefaultUnicode, 0}, 1, 1, true};
  const char16_t c = tables.pairs[static_cast<size_t>((b << 8 | s[1]) - 0x8100)];
  if (c == 0) return {{kCp932DefaultUnicode, 0}, 1, 2, true};
  return {{c, 0}, 1, 2, false};
}

Decoded DecodeOne(Page page, const unsigned char* s, size_t n) {
  switch (page) {
    case Page::kCp1252:
      return {{DecodeCp1252(s[0]), 0}, 1, 1, false};
    case Page::kCp932:
      return DecodeCp932(s, n);
    case Page::kUtf8:
      break;
  }
  return DecodeUtf8(s, n);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes one UTF-16 character into at most four bytes; returns the byte
// count. *units gets the UTF-16 units it took, *defaulted whether the
// default character stood in, *invalid whether it was a lone surrogate.
int EncodeOne(Page page, const char16_t* s, size_t n, const char* default_bytes, int default_length,
              unsigned char out[4], size_t* units, bool* defaulted, bool* invalid) {
  const char16_t c = s[0];
  const bool pair = IsHighSurrogate(c) && n > 1 && IsLowSurrogate(s[1]);
  *units = pair ? 2 : 1;
  *defaulted = false;
  *invalid = false;
  if (page == Page::kUtf8) {
    uint32_t code = c;
    if (pair) {
      code = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (s[1] - 0xDC00u);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      *invalid = true;
      code = kReplacementCharacter;
    }
    if (code < 0x80) {
      out[0] = static_cast<unsigned char>(code);
      return 1;
    }
    if (code < 0x800) {
      out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
      out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      return 2;
    }
    if (code < 0x10000) {
      out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
      out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 4;
  }
  int code = -1;
  if (!pair && !IsHighSurrogate(c) && !IsLowSurrogate(c)) {
    if (page == Page::kCp1252) {
      code = EncodeCp1252(c);
    } else if (c == 0) {
      code = 0;
    } else {
      const uint16_t mapped = Cp932().encode[c];
      code = mapped == 0 ? -1 : mapped;
    }
  }
  if (code < 0) {
    *defaulted = true;
    std::memcpy(out, default_bytes, static_cast<size_t>(default_length));
    return default_length;
  }
  if (code >= 0x100) {
    out[0] = static_cast<unsigned char>(code >> 8);
    out[1] = static_cast<unsigned char>(code & 0xFF);
    return 2;
  }
  out[0] = static_cast<unsigned char>(code);
  return 1;
}

void ResetCodePage() { g_ansi_code_page.store(kDefaultAnsiCodePage); }

[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetCodePage);

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Compares two texts: letters without case first; with `by_case`, a tie is
// then broken at the first difference in case, lower case first.
int CompareTexts(LPCWSTR a, LPCWSTR b, bool by_case) {
  const std::u16string_view x = standin::WideView(a);
  const std::u16string_view y = standin::WideView(b);
  const size_t common = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < common; ++i) {
    const char16_t fx = standin::FoldCase(x[i]);
    const char16_t fy = standin::FoldCase(y[i]);
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  if (by_case) {
    for (size_t i = 0; i < common; ++i) {
      if (x[i] == y[i]) continue;
      const bool x_upper = standin::FoldCase(x[i]) == x[i];
      const bool y_upper = standin::FoldCase(y[i]) == y[i];
      if (x_upper != y_upper) return x_upper ? 1 : -1;
      return x[i] < y[i] ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

UINT GetACP() { return g_ansi_code_page.load(); }

UINT GetOEMCP() { return OemCodePageFor(g_ansi_code_page.load()); }

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE test_char) {
  Page page{};
  if (!ResolvePage(code_page, &page)) {
    // The OEM code page 437 is known to Windows even though it is not served here.
    if (code_page == 437 || code_page == CP_OEMCP) return FALSE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return page == Page::kCp932 && IsCp932Lead(test_char) ? TRUE : FALSE;
}

BOOL IsDBCSLeadByte(BYTE test_char) { return IsDBCSLeadByteEx(CP_ACP, test_char); }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR output,
                        int output_size) {
  if (source == nullptr || source_length == 0 || source_length < -1 || output_size < 0 ||
      (output_size > 0 && output == nullptr) ||
      (output_size > 0 && static_cast<const void*>(source) == static_cast<const void*>(output))) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  Page page{};
  if (!ResolvePage(code_page, &page)) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD allowed =
      page == Page::kUtf8 ? MB_ERR_INVALID_CHARS : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if ((flags & ~allowed) != 0 || ((flags & MB_PRECOMPOSED) != 0 && (flags & MB_COMPOSITE) != 0)) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  const size_t length = source_length == -1 ? std::strlen(source) + 1 : static_cast<size_t>(source_length);
  if (length > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  size_t written = 0;  // never above length: each unit takes at least one byte
  size_t i = 0;
  while (i < length) {
    const Decoded d = DecodeOne(page, bytes + i, length - i);
    if (d.invalid && (flags & MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (output_size > 0) {
      if (written + static_cast<size_t>(d.unit_count) > static_cast<size_t>(output_size)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      }
      for (int k = 0; k < d.unit_count; ++k) output[written + static_cast<size_t>(k)] = d.units[k];
    }
    written += static_cast<size_t>(d.unit_count);
    i += d.consumed;
  }
  return static_cast<int>(written);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR output,
                        int output_size, LPCSTR default_char, LPBOOL used_default_char) {
  if (source == nullptr || source_length == 0 || source_length < -1 || output_size < 0 ||
      (output_size > 0 && output == nullptr) ||
      (output_size > 0 && static_cast<const void*>(source) == static_cast<const void*>(output))) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  Page page{};
  if (!ResolvePage(code_page, &page)) return Fail(ERROR_INVALID_PARAMETER);
  if (page == Page::kUtf8) {
    if (default_char != nullptr || used_default_char != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
  } else {
    const DWORD allowed = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    if ((flags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);
  }
  // The default character: the caller's first character (a lead byte and its
  // trail under 932), else '?'.
  char default_bytes[2] = {'?', 0};
  int default_length = 1;
  if (default_char != nullptr) {
    default_bytes[0] = default_char[0];
    if (page == Page::kCp932 && IsCp932Lead(static_cast<unsigned char>(default_char[0])) &&
        IsCp932Trail(static_cast<unsigned char>(default_char[1]))) {
      default_bytes[1] = default_char[1];
      default_length = 2;
    }
  }
  if (used_default_char != nullptr) *used_default_char = FALSE;
  const size_t length =
      source_length == -1 ? standin::WideLength(source) + 1 : static_cast<size_t>(source_length);
  size_t written = 0;
  bool any_default = false;
  size_t i = 0;
  while (i < length) {
    unsigned char bytes[4];
    size_t units = 0;
    bool defaulted = false;
    bool invalid = false;
    const int count = EncodeOne(page, source + i, length - i, default_bytes, default_length, bytes, &units,
                                &defaulted, &invalid);
    if (invalid && (flags & WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    any_default = any_default || defaulted;
    if (output_size > 0) {
      if (written + static_cast<size_t>(count) > static_cast<size_t>(output_size)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      }
      std::memcpy(output + written, bytes, static_cast<size_t>(count));
    }
    written += static_cast<size_t>(count);
    if (written > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    i += units;
  }
  if (used_default_char != nullptr) *used_default_char = any_default ? TRUE : FALSE;
  return static_cast<int>(written);
}

int lstrlenW(LPCWSTR text) {
  const size_t length = standin::WideLength(text);
  return length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) { return CompareTexts(a, b, true); }

int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return CompareTexts(a, b, false); }

LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, int max_count) {
  if (destination == nullptr || max_count <= 0) return destination;
  int i = 0;
  if (source != nullptr) {
    for (; i < max_count - 1 && source[i] != 0; ++i) destination[i] = source[i];
  }
  destination[i] = 0;
  return destination;
}

}  // extern "C"

namespace standin {

bool SetAnsiCodePage(UINT code_page) {
  if (code_page != 1252 && !(code_page == 932 && Cp932().available)) return false;
  g_ansi_code_page.store(code_page);
  return true;
}

}  // namespace standin

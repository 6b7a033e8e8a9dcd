#include "code64/common/core/text_convert.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "code64/common/core/model_tables.h"

std::u16string DecimalText(int64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  std::u16string text;
  for (const char* p = digits; *p != 0; ++p) text.push_back(static_cast<char16_t>(*p));
  return text;
}

void UseCommaDecimals(WCHAR* text) {
  if (text == nullptr) return;
  int length = lstrlenW(text);
  for (int i = length - 1; i >= 0; --i) {
    if (text[i] == u'(') break;
    if (text[i] == u'.') text[i] = u',';
  }
}

WCHAR* ConvertAnsiToWide(WCHAR* output, const char* input, int length) {
  if (output == nullptr) return output;
  if (length < 1) {
    size_t input_length = input != nullptr ? std::strlen(input) : 0;
    length = input_length < static_cast<size_t>(INT_MAX) ? static_cast<int>(input_length) + 1 : INT_MAX;
  }
  // A too-small output still receives the whole characters that fit.
  if (input != nullptr) MultiByteToWideChar(CP_ACP, 0, input, -1, output, length);
  output[length - 1] = 0;
  return output;
}

char* ConvertWideToAnsi(char* output, const WCHAR* input, int length) {
  if (output == nullptr) return output;
  if (length < 1) {
    int input_length = lstrlenW(input);
    length = input_length < INT_MAX ? input_length + 1 : INT_MAX;
  }
  std::memset(output, 0, static_cast<size_t>(length));
  if (input != nullptr) WideCharToMultiByte(CP_ACP, 0, input, -1, output, length, nullptr, nullptr);
  return output;
}

namespace {

bool IsAsciiText(std::u16string_view wide) {
  return std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c < 0x80; });
}

}  // namespace

std::u16string CodePageToWide(UINT code_page, std::string_view bytes) {
  std::u16string wide;
  if (bytes.empty()) return wide;
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::u16string(bytes.begin(), bytes.end());
  }
  if (bytes.size() <= static_cast<size_t>(INT_MAX / 2)) {
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
    if (needed > 0) {
      wide.assign(static_cast<size_t>(needed), u'\0');
      const int written = MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), needed);
      if (written > 0) {
        wide.resize(static_cast<size_t>(written));
        return wide;
      }
    }
  }
  wide.clear();
  for (char c : bytes) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::string WideToCodePage(UINT code_page, std::u16string_view wide) {
  std::string bytes;
  if (wide.empty()) return bytes;
  if (IsAsciiText(wide)) {
    for (char16_t c : wide) bytes.push_back(static_cast<char>(c));
    return bytes;
  }
  if (wide.size() > static_cast<size_t>(INT_MAX / 4)) return bytes;
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(code_page, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return bytes;
  bytes.assign(static_cast<size_t>(needed), '\0');
  const int written = WideCharToMultiByte(code_page, 0, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
  bytes.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return bytes;
}

bool FitsAnsiCodePage(std::u16string_view wide) {
  return IsAsciiText(wide) || CodePageToWide(CP_ACP, WideToCodePage(CP_ACP, wide)) == wide;
}

void FormatFixedPoint(WCHAR* buffer, size_t capacity, int32_t scale, int32_t value, DriverContext* context) {
  if (buffer == nullptr || capacity == 0) return;
  int decimals = 0;
  for (int32_t rest = scale; rest > 1; rest /= 10) ++decimals;
  // The magnitude in 64 bits, so that the most negative value has one.
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
  char text[48];
  const char* sign = negative ? "-" : "";
  if (decimals >= 1 && decimals <= 4) {
    uint64_t divisor = 1;
    for (int i = 0; i < decimals; ++i) divisor *= 10;
    std::snprintf(text, sizeof text, "%s%llu.%0*llu", sign, static_cast<unsigned long long>(magnitude / divisor),
                  decimals, static_cast<unsigned long long>(magnitude % divisor));
  } else {
    std::snprintf(text, sizeof text, "%s%llu", sign, static_cast<unsigned long long>(magnitude));
  }
  size_t length = 0;
  for (; length + 1 < capacity && text[length] != 0; ++length) buffer[length] = static_cast<WCHAR>(text[length]);
  buffer[length] = 0;
  if (context != nullptr && UsesDecimalComma(context) != 0) UseCommaDecimals(buffer);
}

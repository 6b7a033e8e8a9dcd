#include "code64/common/core/text_convert.h"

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

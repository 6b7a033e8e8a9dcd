#include "code64/common/core/text_convert.h"

#include <climits>
#include <cstring>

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

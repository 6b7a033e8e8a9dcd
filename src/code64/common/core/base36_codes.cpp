#include "code64/common/core/base36_codes.h"

int Base36Value(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return -1;
}

bool IsBase36Code(const WCHAR* code) {
  if (code == nullptr) return false;
  for (size_t i = 0; i < kBase36CodeChars; ++i) {
    if (Base36Value(code[i]) < 0) return false;
  }
  return true;
}

bool IncrementBase36Code(WCHAR* code) {
  if (!IsBase36Code(code)) return false;
  for (size_t i = kBase36CodeChars; i-- > 0;) {
    const int value = Base36Value(code[i]);
    if (value < 35) {
      code[i] = kBase36Digits[value + 1];
      return true;
    }
    code[i] = u'0';
  }
  return true;
}

bool DecrementBase36Code(WCHAR* code) {
  if (!IsBase36Code(code)) return false;
  for (size_t i = kBase36CodeChars; i-- > 0;) {
    const int value = Base36Value(code[i]);
    if (value > 0) {
      code[i] = kBase36Digits[value - 1];
      return true;
    }
    code[i] = u'Z';
  }
  return true;
}

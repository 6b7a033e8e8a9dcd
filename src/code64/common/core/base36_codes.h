// Six-character base-36 codes ("0"-"9", "A"-"Z"): the time codes that name
// the files of a settings package, whose quality files carry the code one
// above the package's own.
#pragma once

#include <cstddef>

#include "platform/win32.h"

inline constexpr size_t kBase36CodeChars = 6;
inline constexpr char16_t kBase36Digits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The value of a base-36 digit, or -1 for another character.
int Base36Value(WCHAR c);
// The first six characters are base-36 digits (false for null).
bool IsBase36Code(const WCHAR* code);

// Steps a six-character base-36 code by one: the last character first, a
// carry or borrow moving left; a carry out of the first character is
// dropped ("ZZZZZZ" + 1 = "000000" and back). False, and the code
// unchanged, when it is not six such characters.
bool IncrementBase36Code(WCHAR* code);
bool DecrementBase36Code(WCHAR* code);

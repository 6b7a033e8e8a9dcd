// Tests of the environment the driver runs in.
#pragma once

#include <cstdint>

// The small code of the character set of the system's ANSI code page:
// Shift-JIS 1, ANSI 2, Eastern Europe 3, Greek 4, Russian 5, Turkish 6,
// Baltic 7, GB2312 8, Big5 9, Hebrew 10, Arabic 11, Thai 12, Johab and
// Hangul 13; any other character set, or none, 0.
int32_t GetAnsiCharsetCode();

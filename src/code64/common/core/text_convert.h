// Text conversions between the 8-bit texts of the model description, the
// setting files and the DEVMODE fields and the UTF-16 texts of the user
// interface, and the decimal-comma rewrite of a number or decorated label.
#pragma once

#include "platform/win32.h"

// Walking from the last character back to the last "(" (or to the first
// character when there is none), every "." becomes ",". A null or empty
// text is left alone.
void UseCommaDecimals(WCHAR* text);

// Converts `input` with the ANSI code page into at most `length` characters
// and stores a NUL at position length - 1, so at most length - 1 characters
// are kept. A length below 1 means the input's length plus its terminator.
// Returns `output`; a failed conversion leaves what was converted.
WCHAR* ConvertAnsiToWide(WCHAR* output, const char* input, int length);

// Zero-fills `length` bytes of `output`, then converts `input` with the ANSI
// code page into at most `length` bytes. A text whose 8-bit form fills the
// whole output is not terminated; a longer one is cut at a character
// boundary. A length of 0 or less means the input's length plus its
// terminator. Returns `output`.
char* ConvertWideToAnsi(char* output, const WCHAR* input, int length);

// The engine's code-page services for drivers: which code pages the system
// uses, and UTF-16 to ANSI conversion that never splits a character.
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

// UTF-16 stores a character above U+FFFF as a high unit followed by a low one; U+1F600 is D83D
// then DE00.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage) {
  if (OemCodePage != nullptr) *OemCodePage = static_cast<USHORT>(GetOEMCP());
  if (AnsiCodePage != nullptr) *AnsiCodePage = static_cast<USHORT>(GetACP());
}

// Converts character by character so that a full buffer ends on a character boundary. No
// terminator is added, and a null buffer or source gives a count of 0.
void EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString, ULONG* BytesInMultiByteString,
                            LPCWSTR UnicodeString, ULONG BytesInUnicodeString) {
  ULONG written = 0;
  if (MultiByteString != nullptr && UnicodeString != nullptr) {
    const ULONG units = BytesInUnicodeString / 2;
    ULONG i = 0;
    while (i < units) {
      // A surrogate without its partner, including a high one in the last unit, is converted
      // alone.
      const int length = i + 1 < units && IsHighSurrogate(UnicodeString[i]) && IsLowSurrogate(UnicodeString[i + 1])
                             ? 2
                             : 1;
      char bytes[8];
      BOOL used_default = FALSE;
      int count = WideCharToMultiByte(CP_ACP, 0, UnicodeString + i, length, bytes, sizeof(bytes), nullptr,
                                      &used_default);
      if (count <= 0) {
        bytes[0] = '?';
        count = 1;
      }
      // written stays at or below the maximum, so this unsigned subtraction cannot wrap. With 3
      // bytes of room, a second two-byte character stops the loop at 2.
      if (static_cast<ULONG>(count) > MaxBytesInMultiByteString - written) break;
      for (int k = 0; k < count; ++k) MultiByteString[written++] = bytes[k];
      i += static_cast<ULONG>(length);
    }
  }
  if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = written;
}

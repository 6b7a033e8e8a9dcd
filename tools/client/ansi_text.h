// The texts the clients exchange with the constraint DLL: its exports take
// and give 8-bit texts in the ANSI code page of the system, while the
// command line and the output are UTF-8. Both ways go through the system's
// own conversion calls, as any program outside the driver converts.
#pragma once

#include <string>
#include <string_view>

namespace tqdxclient {

// The UTF-8 text in the ANSI code page. Throws LoaderError, naming `what`
// and the text, when the text is no valid UTF-8 or holds a character the
// code page cannot hold (no character is replaced by a look-alike).
std::string Utf8ToAnsi(const std::string& utf8, const std::string& what);

// An ANSI text of the DLL as UTF-8; a byte the code page does not define
// becomes U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace tqdxclient

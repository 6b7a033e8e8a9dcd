/*
 * Converts texts between UTF-8 and the system's ANSI code page by way of UTF-16, because the
 * Windows calls have UTF-16 on one side. Both directions share Widen for the first half and run
 * each conversion twice, once for the size and once to fill. Utf8ToAnsi throws on failure, while
 * AnsiToUtf8 answers an empty string.
 */
#include "client/ansi_text.h"

#include <climits>
#include <string>

#include "client/constraint_dll.h"
#include "platform/win32.h"

namespace tqdxclient {

namespace {

std::u16string Widen(UINT code_page, DWORD flags, std::string_view text) {
  // The Windows calls take an int length and fail on zero. An empty result therefore means empty
  // input, input that is too long or a failed conversion.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  if (MultiByteToWideChar(code_page, flags, text.data(), length, wide.data(), needed) != needed) return {};
  return wide;
}

}  // namespace

std::string Utf8ToAnsi(const std::string& utf8, const std::string& what) {
  if (utf8.empty()) return {};
  const std::u16string wide = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, utf8);
  // Empty input has already returned, so an empty result here is a failure.
  if (wide.empty()) throw LoaderError(what + " \"" + utf8 + "\" is no valid UTF-8 text");
  const int length = static_cast<int>(wide.size());
  BOOL replaced = FALSE;
  const int needed = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr,
                                         &replaced);
  std::string ansi(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
  // The flag is tested after both passes: a character without an exact match sets it even though
  // the call itself succeeds.
  if (needed <= 0 || replaced ||
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, ansi.data(), needed, nullptr,
                          &replaced) != needed ||
      replaced) {
    throw LoaderError(what + " \"" + utf8 + "\" holds characters the system's ANSI code page (" +
                      std::to_string(GetACP()) + ") cannot hold");
  }
  return ansi;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const std::u16string wide = Widen(CP_ACP, 0, ansi);
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr) != needed) return {};
  return utf8;
}

}  // namespace tqdxclient

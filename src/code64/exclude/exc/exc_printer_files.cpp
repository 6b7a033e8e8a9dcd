/*
 * Answers two questions about a printer known only by its name: where its settings ini lies, and
 * what its default DEVMODE looks like with 8-bit names. Both entry points convert the name, open
 * the printer for the length of the call and hand back the needed size for a buffer that is too
 * small. The DEVMODE is first built wide through a temporary driver context, then repacked around
 * its two shortened name fields.
 */
#include "code64/exclude/exc/exc_printer_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/exclude/exc/exc_handle.h"
#include "code64/exclude/support/api_devmode.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"

namespace {

// Wide DEVMODE offsets of the parts that keep their bytes in the 8-bit form.
constexpr size_t kWideSpecVersionOffset = offsetof(DEVMODEW, dmSpecVersion);
constexpr size_t kWideFormNameOffset = offsetof(DEVMODEW, dmFormName);
constexpr size_t kWideLogPixelsOffset = offsetof(DEVMODEW, dmLogPixels);
// dmSpecVersion through dmCollate.
constexpr size_t kFixedHeadBytes = kWideFormNameOffset - kWideSpecVersionOffset;
// In numbers: the head runs from wide offset 64 to 102, so it fills 8-bit offsets 32 to 70; the
// form name ends at 102, where the wide form has 166, and 220 public bytes become 156.
static_assert(kFixedHeadBytes == 38);
static_assert(kAnsiSpecVersionOffset + kFixedHeadBytes == kAnsiFormNameOffset);
static_assert(kAnsiFormNameOffset + kAnsiNameBytes == kAnsiLogPixelsOffset);
static_assert(kWideLogPixelsOffset - kAnsiLogPixelsOffset == kWideToAnsiShrink);
static_assert(sizeof(DEVMODEW) - kWideToAnsiShrink == kAnsiDevmodePublicSize);

constexpr int32_t kDefaultsFlag = 1;

// The size a caller's buffer is taken to have: a null buffer has none.
int32_t UsableSize(const void* buffer, int32_t buffer_size) {
  return buffer != nullptr && buffer_size > 0 ? buffer_size : 0;
}

// The longest start of the 8-bit text (ANSI code page) that has at most
// `limit` bytes and ends on a character boundary.
size_t WholeCharacterPrefix(const char* text, size_t limit) {
  size_t at = 0;
  while (text[at] != 0) {
    // A lead byte right before the terminator counts as one byte, so the loop cannot step over the
    // end of the text.
    const size_t width = IsDBCSLeadByte(static_cast<BYTE>(text[at])) && text[at + 1] != 0 ? 2 : 1;
    // With a limit of 31, a two-byte character starting at byte 30 would end at 32, so the result
    // is 30.
    if (at + width > limit) break;
    at += width;
  }
  return at;
}

// Closes the printer on every return path; a null handle means there is nothing to close.
struct PrinterCloser {
  HANDLE printer = nullptr;
  ~PrinterCloser() {
    if (printer != nullptr) ClosePrinter(printer);
  }
};

}  // namespace

int32_t GetExcIniFileName(const char* printer_name, int32_t buffer_size, char* buffer, int32_t* needed) {
  WCHAR name[kExcNameChars] = {};
  if (!ConvertExcPrinterName(printer_name, name)) return -1;
  PrinterCloser open;
  if (!OpenPrinterW(name, &open.printer, nullptr)) {
    open.printer = nullptr;
    return -1;
  }
  // The same 260 characters serve for the path.
  const int32_t mode = IsSharedEnvironmentCached(open.printer) != 0 ? 1 : 0;
  if (!BuildSettingsIniPath(name, kExcNameChars, mode, open.printer)) return -1;
  char path[kExcNameChars] = {};
  // The conversion also fails when the path with its terminator needs more bytes than the array
  // has, which double-byte characters can cause.
  if (name[0] != 0 && WideCharToMultiByte(CP_ACP, 0, name, -1, path, kExcNameChars, nullptr, nullptr) <= 0) {
    return -1;
  }
  const size_t length = std::strlen(path);
  // An empty path needs 0 bytes, so even a null buffer passes the size check and the call returns
  // 0 without writing.
  const int32_t size = length == 0 ? 0 : static_cast<int32_t>(length + 1);
  if (needed != nullptr) *needed = size;
  if (UsableSize(buffer, buffer_size) < size) return 1;
  if (size > 0) std::memcpy(buffer, path, static_cast<size_t>(size));
  return 0;
}

void ConvertDevmodeToAnsi(const uint8_t* wide, const char* device_name, uint8_t* ansi) {
  const size_t wide_size = GetDevmodeSize();
  const size_t ansi_size = wide_size - kWideToAnsiShrink;
  // The zeros also terminate the device name and leave it empty when none is given.
  std::memset(ansi, 0, ansi_size);
  std::memcpy(ansi + kAnsiSpecVersionOffset, wide + kWideSpecVersionOffset, kFixedHeadBytes);
  DEVMODEW header{};
  std::memcpy(&header, wide, sizeof header);
  // A dmSize of 220 gives 156. The floor of 102 keeps the tail length below from wrapping around
  // when dmSize is too small.
  const auto ansi_public =
      static_cast<uint16_t>(std::max<int32_t>(header.dmSize - kWideToAnsiShrink, kAnsiLogPixelsOffset));
  // Must follow the head copy, which brought the wide dmSize to this place.
  std::memcpy(ansi + kAnsiSizeOffset, &ansi_public, sizeof ansi_public);
  // From dmLogPixels to the end of the private part, held to the bytes the
  // driver's DEVMODE has.
  const size_t tail =
      std::min<size_t>(static_cast<size_t>(ansi_public) + header.dmDriverExtra, ansi_size) - kAnsiLogPixelsOffset;
  std::memcpy(ansi + kAnsiLogPixelsOffset, wide + kWideLogPixelsOffset,
              std::min(tail, wide_size - kWideLogPixelsOffset));
  // The extra zero character ends a form name that fills all 32 characters.
  WCHAR form[CCHFORMNAME + 1] = {};
  std::memcpy(form, wide + kWideFormNameOffset, CCHFORMNAME * sizeof(WCHAR));
  ConvertWideToAnsi(reinterpret_cast<char*>(ansi + kAnsiFormNameOffset), form, static_cast<int>(kAnsiNameBytes));
  if (device_name != nullptr) {
    const size_t kept = WholeCharacterPrefix(device_name, kAnsiNameBytes - 1);
    std::memcpy(ansi + kAnsiDeviceNameOffset, device_name, kept);
  }
}

int32_t GetExcDriverDevmode(const char* printer_name, int32_t flags, int32_t buffer_size, void* buffer,
                            int32_t* needed) {
  const auto wide_size = static_cast<int32_t>(GetDevmodeSize());
  const int32_t size = wide_size - kWideToAnsiShrink;
  if (needed != nullptr) *needed = size;
  if (UsableSize(buffer, buffer_size) < size) return 1;
  // Checked after the size, so a wrong flag with a short buffer gives 1, not -1.
  if (flags != kDefaultsFlag) return -1;
  WCHAR name[kExcNameChars] = {};
  if (!ConvertExcPrinterName(printer_name, name)) return -1;
  auto* wide = static_cast<uint8_t*>(LocalAlloc(LPTR, static_cast<size_t>(wide_size)));
  if (wide == nullptr) return -1;
  PrinterCloser open;
  int32_t result = -1;
  if (OpenPrinterW(name, &open.printer, nullptr)) {
    DriverContext* context = CreateFullContext(open.printer, open.printer, nullptr, kExcContextMode);
    if (context != nullptr) {
      // On failure the caller's buffer stays untouched, though the needed size is already stored.
      if (GetApiDevmode(context, static_cast<uint32_t>(flags), wide) != -1) {
        ConvertDevmodeToAnsi(wide, printer_name, static_cast<uint8_t*>(buffer));
        result = 0;
      }
      // The context goes on both outcomes, while the printer it was created with is still open;
      // that closes at return.
      ReleaseDriverContext(context);
      ReleaseAgedContexts(true);
    }
  } else {
    open.printer = nullptr;
  }
  // The DEVMODE may carry job passwords.
  WipeAndFreeDevmodeBlock(wide, static_cast<size_t>(wide_size));
  return result;
}

#include "code64/ui64/entry/bidi_services.h"

#include <cstring>

#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/store/bidi_api.h"
#include "code64/common/store/bidi_query.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/static_controls.h"
#include "platform/kernel/modules.h"
#include "platform/user/user.h"

namespace {

// The 8-bit printer name handed to the address entry.
constexpr int kAnsiNameBytes = 260;

HWND OpenWaitWindow(DriverContext* context) { return OpenMessageWindow(context, nullptr, kBidiWaitText); }
void CloseWaitWindow(HWND window) { DestroyWindow(window); }

}  // namespace

void RegisterBidiWaitWindow() { SetBidiWaitWindowHandlers(&OpenWaitWindow, &CloseWaitWindow); }
void UnregisterBidiWaitWindow() { SetBidiWaitWindowHandlers(nullptr, nullptr); }

void ShowDeviceQueryFailed(DriverContext* context, HWND owner) { ShowWarningMessage(context, owner, kBidiFailedText); }

int GetPrinterPortAddress(DriverContext* context, char* buffer, uint32_t size) {
  if (context == nullptr || context->state == nullptr || buffer == nullptr || size == 0) return 0;
  WCHAR path[MAX_PATH] = {};
  if (!GetBidiManagerPath(context, kBidiManagerName, path)) return 0;
  HMODULE module = LoadLibraryW(path);
  if (module == nullptr) return 0;
  auto get_address = standin::ProcAs<GetWinPrinterAddressFn>(GetProcAddress(module, kBidiAddressEntry));
  if (get_address == nullptr) {
    FreeLibrary(module);
    return 0;
  }
  char name[kAnsiNameBytes] = {};
  ConvertWideToAnsi(name, GetPrinterName(context), kAnsiNameBytes - 1);
  // The manager writes into a zeroed buffer; whatever it leaves is taken
  // only as a terminated host name or address, since the caller opens it
  // as a web page.
  std::memset(buffer, 0, size);
  const int32_t result = get_address(name, 0, size, buffer, 0);
  FreeLibrary(module);
  buffer[size - 1] = 0;
  if (result == 0 || !IsPrinterWebHost(buffer, size)) {
    std::memset(buffer, 0, size);
    return 0;
  }
  return 1;
}

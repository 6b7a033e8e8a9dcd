/*
 * Small helpers that check their arguments first and then pass the work to the printer-data store,
 * the path builder or the system, turning most results into 1 or 0.
 */
#include "code64/exclude/other/api_support.h"

#include "code64/common/core/paths.h"
#include "code64/common/store/printer_data_store.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"

int32_t SaveIniClassFields(DriverContext* context) {
  if (context == nullptr) return 0;
  return SavePrinterDataFields(context->printer, context, kStorageClassWork, kSaveModeChapter);
}

int32_t MakeQsrFilePath(WCHAR* destination, const WCHAR* name, size_t size, DriverContext* context) {
  if (destination == nullptr || size == 0) return 0;
  if (name == nullptr || context == nullptr) {
    destination[0] = 0;
    return 0;
  }
  return BuildQsrFilePath(destination, name, size, context) ? 1 : 0;
}

int32_t IsAbsolutePath(const WCHAR* path) {
  // Two non-null characters must be present before path[2] is read, which is then at worst the
  // terminator: "C:" reads 0 there and answers 0.
  if (path == nullptr || path[0] == 0 || path[1] == 0) return 0;
  if (path[0] == u'\\' && path[1] == u'\\') return 1;
  return path[1] == u':' && path[2] == u'\\' ? 1 : 0;
}

int32_t IsWin98Platform() {
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the structure's size is set before the call.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 0;
  // Windows 95 reports version 4.0 and answers 0; Windows 98 reports 4.10 and answers 1.
  return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && info.dwMinorVersion != 0 ? 1 : 0;
}

BOOL ClosePrinterHandle(HANDLE printer) { return ClosePrinter(printer); }

int32_t AcceptAnyStatus(DriverContext* /*context*/, int32_t /*status_id*/, void* /*record*/, uint8_t* /*changed*/,
                        int32_t /*mode*/) {
  return 1;
}

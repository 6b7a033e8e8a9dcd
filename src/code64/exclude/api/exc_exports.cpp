// The twelve exports of the constraint API. Each hands its arguments to the
// handle's operations and never lets an exception out: an unexpected
// failure answers -1 (null for a new handle).
#include <cstdint>

#include "code64/common/driver_export.h"
#include "code64/exclude/api/export_call.h"
#include "code64/exclude/exc/exc_commands.h"
#include "code64/exclude/exc/exc_handle.h"
#include "code64/exclude/exc/exc_printer_files.h"

using exc_api::Guarded;

TQDX_EXPORT ExcHandle* ExcGetExclusive(const char* printer_name) {
  return Guarded<ExcHandle*>(nullptr, [&] { return OpenExcHandle(printer_name); });
}

TQDX_EXPORT void ExcFreeExclusive(ExcHandle* handle) {
  Guarded<int>(0, [&] {
    FreeExcHandle(handle);
    return 0;
  });
}

TQDX_EXPORT int ExcGetIniFileName(const char* printer_name, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] { return GetExcIniFileName(printer_name, buffer_size, buffer, needed); });
}

TQDX_EXPORT int ExcGetDriverDevmode(const char* printer_name, int flags, int buffer_size, void* buffer,
                                    int* needed) {
  return Guarded<int>(-1, [&] { return GetExcDriverDevmode(printer_name, flags, buffer_size, buffer, needed); });
}

TQDX_EXPORT int ExcGetPrinterOption(ExcHandle* handle, const char* key, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] { return GetExcPrinterOption(handle, key, buffer_size, buffer, needed); });
}

TQDX_EXPORT int ExcGetPrinterValue(ExcHandle* handle, const char* key, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] { return GetExcPrinterValue(handle, key, buffer_size, buffer, needed); });
}

TQDX_EXPORT int ExcGetWaterMarkList(ExcHandle* handle, int kind, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] { return GetExcWaterMarkList(handle, kind, buffer_size, buffer, needed); });
}

TQDX_EXPORT int ExcSetCommandBase(ExcHandle* handle, const char* text, int* change_length) {
  return Guarded<int>(-1, [&] { return SetExcCommandBase(handle, text, change_length); });
}

TQDX_EXPORT int ExcGetCommandBase(ExcHandle* handle, int buffer_size, char* buffer, int* length) {
  return Guarded<int>(-1, [&] { return GetExcCommandBase(handle, buffer_size, buffer, length); });
}

TQDX_EXPORT int ExcUpdateCommand(ExcHandle* handle, const char* text, int* change_length) {
  return Guarded<int>(-1, [&] { return UpdateExcCommand(handle, text, change_length); });
}

TQDX_EXPORT int ExcGetCommandChange(ExcHandle* handle, int buffer_size, char* buffer, int* length) {
  return Guarded<int>(-1, [&] { return GetExcCommandChange(handle, buffer_size, buffer, length); });
}

TQDX_EXPORT int ExcGetCommandValue(ExcHandle* handle, const char* key, int test, int buffer_size, char* buffer,
                                   int* needed) {
  return Guarded<int>(-1, [&] { return GetExcCommandValue(handle, key, test, buffer_size, buffer, needed); });
}

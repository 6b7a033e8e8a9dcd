// The twelve exports of the constraint API. Each holds the handle its
// caller's value names for the whole call (a handle freed by another
// thread meanwhile stays alive until the call ends), hands its arguments
// to the handle's operations and never lets an exception out: an
// unexpected failure answers -1 (null for a new handle).
#include <cstdint>

#include "code64/common/driver_export.h"
#include "code64/exclude/api/export_call.h"
#include "code64/exclude/exc/exc_commands.h"
#include "code64/exclude/exc/exc_handle.h"
#include "code64/exclude/exc/exc_printer_files.h"

using exc_api::Guarded;

// The result type is spelled out because a bare nullptr would be deduced as std::nullptr_t and not
// as ExcApiHandle. The caller gives the handle back through ExcFreeExclusive; DllMain frees those
// still open when the DLL is unloaded, but not when the process ends.
TQDX_EXPORT ExcApiHandle ExcGetExclusive(const char* printer_name) {
  return Guarded<ExcApiHandle>(nullptr, [&] { return OpenExcApiHandle(printer_name);
  });
}

TQDX_EXPORT void ExcFreeExclusive(ExcApiHandle handle) {
  // Guarded must return a value and cannot do so for void, so the lambda answers a dummy 0 that is
  // dropped here. The caller gets no sign of a free that threw.
  Guarded<int>(0, [&] {
    FreeExcApiHandle(handle);
    return 0;
  });
}

// Works from the printer name alone, so no handle is held. Guarded replaces only the result:
// anything written to the buffer or the needed size before a throw stays there.
TQDX_EXPORT int ExcGetIniFileName(const char* printer_name, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] { return GetExcIniFileName(printer_name, buffer_size, buffer, needed);
  });
}

TQDX_EXPORT int ExcGetDriverDevmode(const char* printer_name, int flags, int buffer_size, void* buffer,
                                    int* needed) {
  return Guarded<int>(-1, [&] { return GetExcDriverDevmode(printer_name, flags, buffer_size, buffer, needed);
  });
}

TQDX_EXPORT int ExcGetPrinterOption(ExcApiHandle handle, const char* key, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] {
    // The hold lives inside the lambda, so its constructor runs under Guarded's try and its
    // destructor runs before the answer reaches the caller, also when the call throws. Declared
    // outside, a throw from it would leave the DLL.
    const ExcHandleHold held(handle);
    return GetExcPrinterOption(held.get(), key, buffer_size, buffer, needed);
  });
}

TQDX_EXPORT int ExcGetPrinterValue(ExcApiHandle handle, const char* key, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] {
    const ExcHandleHold held(handle);
    return GetExcPrinterValue(held.get(), key, buffer_size, buffer, needed);
  });
}

TQDX_EXPORT int ExcGetWaterMarkList(ExcApiHandle handle, int kind, int buffer_size, char* buffer, int* needed) {
  return Guarded<int>(-1, [&] {
    const ExcHandleHold held(handle);
    return GetExcWaterMarkList(held.get(), kind, buffer_size, buffer, needed);
  });
}

TQDX_EXPORT int ExcSetCommandBase(ExcApiHandle handle, const char* text, int* change_length) {
  return Guarded<int>(-1, [&] {
    const ExcHandleHold held(handle);
    return SetExcCommandBase(held.get(), text, change_length);
  });
}

TQDX_EXPORT int ExcGetCommandBase(ExcApiHandle handle, int buffer_size, char* buffer, int* length) {
  return Guarded<int>(-1, [&] {
    const ExcHandleHold held(handle);
    return GetExcCommandBase(held.get(), buffer_size, buffer, length);
  });
}

TQDX_EXPORT int ExcUpdateCommand(ExcApiHandle handle, const char* text, int* change_length) {
  return Guarded<int>(-1, [&] {
    const ExcHandleHold held(handle);
    return UpdateExcCommand(held.get(), text, change_length);
  });
}

// A hold spans one call only. Between ExcUpdateCommand and this read, another thread can use or
// free the same handle, so a caller that needs the two to match must serialise them itself.
TQDX_EXPORT int ExcGetCommandChange(ExcApiHandle handle, int buffer_size, char* buffer, int* length) {
  return Guarded<int>(-1, [&] {
    const ExcHandleHold held(handle);
    return GetExcCommandChange(held.get(), buffer_size, buffer, length);
  });
}

TQDX_EXPORT int ExcGetCommandValue(ExcApiHandle handle, const char* key, int test, int buffer_size, char* buffer,
                                   int* needed) {
  return Guarded<int>(-1, [&] {
    const ExcHandleHold held(handle);
    return GetExcCommandValue(held.get(), key, test, buffer_size, buffer, needed);
  });
}

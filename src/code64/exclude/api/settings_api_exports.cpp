// The twelve exports of the driver settings API. Each hands its arguments to
// the frame and never lets an exception out: an unexpected failure answers
// as the export's failure value.
#include <cstdint>

#include "code64/common/driver_export.h"
#include "code64/exclude/api/export_call.h"
#include "code64/exclude/frame/api_frame.h"

using exc_api::Guarded;

TQDX_EXPORT int TQDXDrvCheckAPIVer(const char* name) {
  return Guarded<int>(0, [&] { return ApiCheckVersion(name); });
}

// DWORD is named explicitly because a plain 0 would make Guarded's result an int. The handle is a
// number, and this layer passes it on without taking a hold.
TQDX_EXPORT DWORD TQDXDrvEnable(const char* name) {
  return Guarded<DWORD>(0, [&] { return ApiEnable(name); });
}

// The failure value here is 1, not the 0 or -1 of the other exports, so it must not be aligned
// with them.
TQDX_EXPORT int TQDXDrvDisable(DWORD handle) {
  return Guarded<int>(1, [&] { return ApiDisable(handle); });
}

TQDX_EXPORT int TQDXDrvInit(DWORD handle, void* record) {
  return Guarded<int>(0, [&] { return ApiInit(handle, record); });
}

// The result can carry the 32-bit address of an all-capabilities record, so a negative answer is
// not always a failure: a record at 0x80010000 comes back as -2147418112.
TQDX_EXPORT int TQDXDrvGetCaps(DWORD handle, DWORD id, void* buffer) {
  return Guarded<int>(-1, [&] { return ApiGetCaps(handle, id, buffer); });
}

TQDX_EXPORT int TQDXDrvSetStatus(DWORD handle, int id, void* record, BYTE* changed, int mode) {
  return Guarded<int>(-1, [&] { return ApiSetStatus(handle, id, record, changed, mode); });
}

TQDX_EXPORT int TQDXDrvGetStatus(DWORD handle, int id, void* record, DWORD version) {
  return Guarded<int>(-1, [&] { return ApiGetStatus(handle, id, record, version); });
}

// No buffer size is passed, so nothing here can check that the caller's buffer is large enough.
TQDX_EXPORT int TQDXDrvGetDevmode(DWORD handle, DWORD flags, void* buffer) {
  return Guarded<int>(-1, [&] { return ApiGetDevmode(handle, flags, static_cast<uint8_t*>(buffer)); });
}

TQDX_EXPORT int TQDXDrvGetDevmodeEx(DWORD handle, DWORD flags, void* buffer, void* source) {
  return Guarded<int>(-1, [&] {
    return ApiGetDevmodeEx(handle, flags, static_cast<uint8_t*>(buffer), static_cast<const uint8_t*>(source));
  });
}

TQDX_EXPORT int TQDXDrvSaveQualityData(DWORD handle) {
  return Guarded<int>(0, [&] { return ApiSaveQualityData(handle); });
}

TQDX_EXPORT int TQDXDrvRestoreQualityData(DWORD handle) {
  return Guarded<int>(0, [&] { return ApiRestoreQualityData(handle); });
}

// Guarded stores no error code, so after a caught exception this can still answer the code of an
// earlier call.
TQDX_EXPORT int TQDXDrvGetLastError(DWORD handle) {
  return Guarded<int>(-1, [&] { return ApiGetLastError(handle); });
}

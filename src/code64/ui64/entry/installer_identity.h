// The installer's identity keys of a printer's section in "TQDX.ini": the
// user code, user ID, owner name and the printer-authentication values,
// applied to the printer's settings, pushed to the job-control plug-in,
// saved as printer data and removed from the ini so that they apply once.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Bits of the imported-authentication mask.
inline constexpr uint8_t kAuthModeSet = 0x1;
inline constexpr uint8_t kAuthSecureModeSet = 0x2;
inline constexpr uint8_t kAuthNetworkKeyGiven = 0x4;
inline constexpr uint8_t kAuthNetworkKeyCleared = 0x8;
inline constexpr uint8_t kAuthUserNameGiven = 0x10;
inline constexpr uint8_t kAuthUserNameCleared = 0x20;

// "SetUserCode"; `given` (or null) tells whether the ini decided the user
// code (set, cleared or rejected). 1.
int32_t ImportInstallUserCode(const WCHAR* ini, const WCHAR* section, int32_t* given, DriverContext* context);
// "SetUserID", "SetOwnerID" and the four authentication keys; 1 when any
// was present, else 0 (also when memory runs out).
int32_t ImportUserIdentity(const WCHAR* ini, const WCHAR* section, DriverContext* context);

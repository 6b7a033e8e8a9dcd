// The install marks of the companion utilities in the machine's registry.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

inline constexpr int32_t kPluginJobMerge = 2;  // feeds tdmVXInstalled
inline constexpr int32_t kPluginPreview = 8;   // feeds tdmPLInstalled

// 1 when the kind's install value under HKEY_LOCAL_MACHINE reads as four
// non-zero bytes; 0 for a missing key or value, one longer than 4 bytes,
// and any other kind.
int32_t IsPluginInstalled(int32_t kind, DriverContext* context);

// The registry key under HKEY_LOCAL_MACHINE and the value name of the
// kind's install mark; false (and nothing set) for an unknown kind.
bool GetPluginInstallMark(int32_t kind, const char16_t** key, const char16_t** value);

// Writes the kind's install value (a DWORD 1) as the utility's own
// installer does, making the key when missing: 1 when written, 0 for an
// unknown kind or a registry that refuses it.
int32_t MarkPluginInstalled(int32_t kind);

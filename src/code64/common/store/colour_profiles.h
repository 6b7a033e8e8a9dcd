// The stored list of colour-matching profiles in the per-printer settings
// ini: "CmmCount", "CmmDefault" and "CmmMax" in the language section, and
// profile n in the section "ColorMatching" n + language code with at least
// "tdmColorMatchingMode" and "wdmColorProfilePath".
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

inline constexpr int32_t kDefaultBuiltInProfiles = 4;
inline constexpr int32_t kDefaultMaxProfiles = 16;

int32_t GetColorProfileCount(DriverContext* context);         // "CmmCount", 0 when absent
int32_t GetBuiltInColorProfileCount(DriverContext* context);  // "CmmDefault", 4 when absent
int32_t GetMaxColorProfileCount(DriverContext* context);      // "CmmMax", 16 when absent
// "ColorMatching%d%s" with the index and the code of the current UI
// language; the buffer holds at least 40 characters.
void FormatColorProfileKey(WCHAR* buffer, int32_t index, DriverContext* context);

// Profile `index` (below the count): its matching mode and path. False when
// the index is outside the list or the entry has no path.
bool ReadColorProfile(DriverContext* context, int32_t index, int32_t* mode, WCHAR* path, DWORD capacity);
// The colour-matching values that stand for a user colour profile.
inline constexpr int32_t kFirstUserColorProfile = 200;
inline constexpr int32_t kLastUserColorProfile = 215;
// The path of the profile whose matching mode is `matching` (200-215), the
// first such entry of the list; false (and an empty path) when the value is
// not a user profile or no entry has it with a path.
bool FindUserColorProfile(DriverContext* context, int32_t matching, WCHAR* path, DWORD capacity);
// Appends a profile under DriverMutex; its index, or -1 when the list is
// full, the path is not a canonical drive-qualified path or a write fails.
int32_t AddColorProfile(DriverContext* context, int32_t mode, const WCHAR* path);

// Module 2's action and event callbacks (the colour-profile list and the
// print-quality pages): 1 when handled, else 0. UI-free, so every DLL's
// table runs them.
int32_t ColorProfileActions(DriverContext* context, uint16_t action, void* private_data);
int32_t ColorProfileEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

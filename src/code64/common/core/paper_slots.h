// The paper codes of the custom-size slot table: slots 0-9 hold the ten
// custom paper sizes (papers 384-393), slot 10 the document's user size
// (256) and slot 11 the print paper's user size (448).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

inline constexpr int kCustomSizeSlotCount = 10;
inline constexpr int kPaperSlotCount = 12;

int GetCustomSizeSlotCount(DriverContext* context);  // 10
int GetPaperSlotCount(DriverContext* context);       // 12

bool IsCustomSizePaper(int32_t paper);
// 1 for the custom sizes 384-393 and the free sizes 256 and 448.
int32_t IsUserSizePaper(int32_t paper, DriverContext* context);
int32_t GetSlotPaperValue(int32_t slot, int32_t count, DriverContext* context);
int32_t GetPaperSlotIndex(int32_t paper, DriverContext* context);

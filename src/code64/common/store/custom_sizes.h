// The ten custom paper sizes: sections "FreeSize" n + language code of the
// per-printer settings ini, cached per context in the slot table of
// core/custom_size_slots.h (slots 0-9 for papers 384-393, slot 10 for the
// document's user size 256, slot 11 for the print paper's user size 448)
// and mirrored into four per-slot DEVMODE items each.
#pragma once

#include <cstdint>

#include "code64/common/core/custom_size_loads.h"
#include "code64/common/core/custom_size_slots.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/paper_slots.h"

struct ItemNode;
struct NumericRecord;

// Defaults of a custom size that the driver data file does not give: A4
// portrait (210 x 297 mm in 1/1200 inch), tray 4, portrait.
inline constexpr int32_t kDefaultCustomWidth = 9921;
inline constexpr int32_t kDefaultCustomLength = 14031;
inline constexpr int16_t kDefaultCustomTray = 4;
inline constexpr int16_t kDefaultCustomOrientation = 1;

// "FreeSize%d%s" with the index and the code of the current UI language;
// the buffer holds at least 32 characters.
void FormatCustomSizeKey(WCHAR* buffer, int32_t index, int32_t reserved, DriverContext* context);

// ApplyCustomSize and InitCustomSizeSlots are declared with the loads the
// layers below ask for (core/custom_size_loads.h).
void ApplySourceCustomSize(DriverContext* context, int slot);
int32_t SaveCustomSize(DriverContext* context, int slot);
void CopyItemsToCustomSizeSlot(DriverContext* context, int slot);
void CopySourceItemsToCustomSizeSlot(DriverContext* context, int slot);
void SetCustomSizeSlotItems(DriverContext* context, int slot);
// After a load or save of a custom-size section (named by the printer-name
// buffer): items 939-942 into the per-slot items of that section's slot.
void CopyCustomSizeToSlotItems(DriverContext* context);
void LoadCustomSizeDefaults(DriverContext* context);
void SaveAllCustomSizes(DriverContext* context);
void RefreshCustomSizes(DriverContext* context);
int32_t GetDefaultFreeSizeCount(DriverContext* context);
void SetFreeSizeCount(DriverContext* context, int32_t count);
int32_t LoadDefaultCustomSize(DriverContext* context, int slot);

bool IsUserSizeInInches(DriverContext* context);
bool IsUserSizeInMillimetres(DriverContext* context);
// 1/100 inch to 1/10 mm, rounded so that converting back gives at least the
// value; 1/10 mm to 1/100 inch, truncated.
uint32_t ConvertHundredthInchToTenthMm(uint32_t value);
uint32_t ConvertTenthMmToHundredthInch(uint32_t value);

// The free-size limits (GetFreeSizeLimits) of a size control of the
// context's current page (1017 or 1041), or of a given page; 0 for other
// pages and controls.
int GetFreeSizeControlLimits(DriverContext* context, const DialogItem* dialog_item, int32_t* maximum,
                             int32_t* minimum);
int GetFreeSizePageControlLimits(DriverContext* context, uint16_t page_id, uint16_t control_id, int32_t* maximum,
                                 int32_t* minimum);
// The display-unit range of a size control of a page: from its limits, else
// from its rule node's numeric record; 0 with the outputs unchanged when
// neither gives one.
int GetFreeSizePageDisplayRange(DriverContext* context, uint16_t page_id, uint16_t control_id, int32_t* minimum,
                                int32_t* maximum);

// The numeric record (unit text, scale, default, minimum, maximum) of a
// Numeric rule node; null for another node or none.
const NumericRecord* GetNodeNumericRecord(const ItemNode* node);

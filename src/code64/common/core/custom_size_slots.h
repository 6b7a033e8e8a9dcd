// The context's custom-size slot table: slots 0-9 for the custom papers
// 384-393, slot 10 for the document's user size 256 and slot 11 for the
// print paper's user size 448, each with its names, size, tray and
// orientation. The table is a cache of what the settings ini holds; it
// needs no settings of its own, so the size texts, the listed values and
// the paper geometry read it here, while its loads and saves are the
// settings store's (store/custom_sizes.h).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paper_slots.h"

inline constexpr int kCustomSizeNameBytes = 64;  // 63 bytes of text and a NUL

struct CustomSizeSlot {
  char display_name[kCustomSizeNameBytes];
  char decorated_name[kCustomSizeNameBytes];
  char size_name[kCustomSizeNameBytes];
  int32_t width;   // 1/1200 inch
  int32_t length;  // 1/1200 inch
  int16_t tray;
  int16_t orientation;
};

// The context's 12 slots (zero-filled until loaded); null without a context.
CustomSizeSlot* GetCustomSizeSlots(DriverContext* context);

// Drops the context's slot table (at context release), so that a later
// context never finds the slots of an earlier one.
void FreeCustomSizeSlots(DriverContext* context);

// The entry (slot 0-9) the custom-size registration dialog shows; -1 until
// the dialog sets one. Dropped with the slot table.
int32_t GetCurrentFreeSizeEntry(DriverContext* context);
void SetCurrentFreeSizeEntry(DriverContext* context, int32_t entry);

// The five items of a custom-size entry (field 0 the name, 1 width, 2
// length, 3 tray, 4 orientation): 938-942, or 943-947 for the document
// paper (`source`).
ItemNumber CustomSizeEntryItem(bool source, int field);

// An 8-bit copy of a slot name, cut to 63 bytes and terminated.
void StoreCustomSizeName(char* destination, const WCHAR* text);
// The slot's display and decorated names: resource text `string_id`
// without and with its decoration.
void SetCustomSizeSlotLabels(DriverContext* context, CustomSizeSlot& slot, UINT string_id);

// Slot `slot` (0-11) into the entry items 938-942 or 943-947.
void CopyCustomSizeSlotToItems(DriverContext* context, int slot);
void CopyCustomSizeSlotToSourceItems(DriverContext* context, int slot);

// For the user sizes 256 and 448: the paper's free-size items and labels
// into slot `slot`; nothing for any other paper.
void CaptureFreeSizeSlot(DriverContext* context, int32_t paper, int slot);

// The limits in 1/1200 inch of a custom size's length (is_length non-zero)
// or width for a tray and orientation, rounded inwards to what the display
// unit can show: 1 and the limits, or 0 with the outputs unchanged.
int GetFreeSizeLimits(DriverContext* context, int32_t tray, int32_t orientation, int32_t* maximum, int32_t* minimum,
                      int is_length);

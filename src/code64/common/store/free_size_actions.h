// The custom paper-size module's UI-free part (module 3): the actions and
// the numeric-edit, spin and paper-size events every DLL's table runs.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

int32_t FreeSizeAction(DriverContext* context, uint16_t action, void* private_data);
int32_t FreeSizeEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

struct ItemNode;

// The records the module reads from the events' senders. A numeric edit or
// spin event: {control, value}; the spin range event: {control, maximum,
// minimum, answered}; the paper-size event: {DEVMODE, answered}; the
// before-rules event: {page, rule node}.
struct FreeSizeControlValueRecord {
  DialogItem* control;
  int32_t value;
};
struct FreeSizeSpinRangeRecord {
  DialogItem* control;
  int32_t maximum;
  int32_t minimum;
  int32_t answered;
};
struct FreeSizePaperSizeRecord {
  DEVMODEW* devmode;
  int32_t answered;
};
struct FreeSizeBeforeRulesRecord {
  PageDescriptor* page;
  const ItemNode* node;
};

// Whether the sheet shows the custom input size in inches: the display unit
// is inches, the paper is the custom input size and the input dialog edits
// the input size.
bool IsInchFreeSizeInput(DriverContext* context);

// The visible one of page 1041's three length (or width) edits: the first
// that exists and is not hidden; null when none is.
DialogItem* FindVisibleFreeSizeEdit(DriverContext* context, bool length);

// Whether `value` (1/1200 inch) is the default of the visible length (or
// width) edit of page 1041.
bool IsFreeSizeDefault(DriverContext* context, int32_t value, bool length);

// Brings the inch items of the custom input size in line with what the
// visible edits of page 1041 show: each the display value of its length,
// held within the edit's display range; an item is written only when it
// changes.
void SyncInchFreeSize(DriverContext* context);

// After the unit dialog's OK: when the display unit changed, remembers it
// and converts the custom input size into the new unit's representation.
// A size at the input edit's default converts exactly; any other passes
// through tenths of a millimetre and is held within the visible edit's
// range.
void ConvertFreeSizeForUnitChange(DriverContext* context);

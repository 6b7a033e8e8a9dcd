// The edit controls of the property sheet: text edits (type 61), password
// edits (type 62, the same handlers) and numeric edits (type 63). A text
// edit keeps a text item in step with its window text; a numeric edit
// shows an integer item as a fixed-point number with an optional unit,
// stores what is typed as long as it can be stored, and commits the value
// (range, rules, alerts) when it loses the focus.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

struct NumericRecord;

// The record of the extension events that carry a control and one value
// (38, 39, 40, 41 and 51 here; 43, 55 and 58 of the spins, sliders and
// arrow keys): the caller fills both, a module that answers writes its
// answer into `value`.
struct ControlValueEventRecord {
  DialogItem* control;
  int32_t value;
};

// The numeric record of the control's rule node (unit text id, typed
// characters, scale, default, minimum, maximum), or null when the node is
// not a Numeric node. A spin reads the record of the edit it steps.
const NumericRecord* GetControlNumericRecord(const DialogItem* control);

// The number in `text` in units of 1/scale: a scale of 10 reads one
// decimal, 100 two, 0 and 1 none. The decimal separator is ',' when the
// context's language writes a decimal comma, else '.'. Blanks and other
// characters before the first digit are skipped, a '-' among them makes
// the number negative; decimals beyond the scale are cut, missing ones
// filled with zeros. No digit, a null text, or a number whose magnitude
// does not fit a signed 32-bit integer gives 0.
int32_t ParseScaledNumber(const WCHAR* text, int32_t scale, DriverContext* context);

// Types 61 and 62.
LONG_PTR FillTextEdit(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowTextEditValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
// EN_KILLFOCUS trims and stores the text; EN_CHANGE and EN_UPDATE store the
// text cut to the item (1 when stored or in step), everything else 0.
LONG_PTR OnTextEditCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                           LPARAM lparam);

// Type 63.
LONG_PTR FillNumericEdit(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowNumericEditValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
// EN_SETFOCUS notes the value a refused change restores; EN_CHANGE stores
// the typed value without rules (1 when it stored or accepted the text);
// EN_UPDATE keeps the typing limit around the unit text.
LONG_PTR OnNumericEditCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                              LPARAM lparam);
// WM_KILLFOCUS: the typed value is limited to the item's range and stored,
// and the rules, alerts and actions of the edit run. Always 0, so that the
// edit's own procedure also sees the message.
LONG_PTR OnNumericEditMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              WPARAM wparam, LPARAM lparam);

// The display text of a setting's value, as the settings summary and the
// tree view show it. The form follows the UI type and the numeric record of
// the item's node in the compiled description, so the texts sit above the
// model description's queries.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

bool FormatItemValue(DriverContext* context, uint16_t symbol_id, WCHAR* buffer, int capacity);
// The text of a switch's state ("On" or "Off"), as FormatItemValue shows an
// on/off setting.
void FormatSwitchText(DriverContext* context, bool on, WCHAR* buffer, int capacity);
// Whether FormatItemValue shows the symbol's setting as more than a bare
// number: by its value's name, as on/off, as a length or number with its
// unit, as its text (the setting has a description node of such a type), or
// by the stamp kind's and stamp name's own texts.
bool HasFormattedValue(DriverContext* context, uint16_t symbol_id);
// A length in display units as text: whole and fractional part in the
// context's unit ("25.4" in 0.1 mm, "1.00" in 0.01 inch); a signed length
// shows a negative value as "-" and its magnitude.
void FormatLengthText(DriverContext* context, int32_t display_value, bool is_signed, WCHAR* buffer, int capacity);

// Strings of the resource DLLs by id.
#pragma once

#include "code64/common/core/driver_context.h"

// Empties the buffer, then fills it with the string of that id from the
// context's language resource DLL (at most capacity - 1 characters); with
// `decorate` the text passes the label decoration of the property sheets.
// An id without text, or a missing DLL, leaves the buffer empty.
void LoadResourceString(DriverContext* context, UINT string_id, WCHAR* buffer, int capacity, int decorate);

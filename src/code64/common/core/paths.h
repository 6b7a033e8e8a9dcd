// Names and paths a driver context caches in its state block.
#pragma once

#include "code64/common/core/driver_context.h"

// The model name: pDriverName of the printer, else the model block's
// fallback name; cached in the state.
const WCHAR* GetModelName(DriverContext* context);

// The two-letter language code of the help file: for a context of kind 1
// from the installed driver's help file, for other kinds from the
// printer-data value "HelpFileName"; "us" when there is none. Cached.
const WCHAR* GetHelpLanguageCode(DriverContext* context);

// The two letters before the extension of a file name, or false.
bool LanguageCodeBeforeExtension(const WCHAR* file_name, WCHAR code[3]);

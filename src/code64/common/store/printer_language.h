// A printer speaks the user-interface language of its installed driver,
// which the driver's help file names (two letters in front of its
// extension). When the driver is installed again in another language, the
// printer moves with it: its stored DEVMODE, its first-use preferences and
// the printer-data record of the help file take the new language, and what
// the printer stored in the old one is carried over, so that nothing is
// refused or lost: the setting files of its presets and quality sets carry
// the language they were saved in (header key "QstLanguage", and the
// language items among their settings), and the settings ini keeps custom
// sizes, stamps and colour profiles in sections named by the language code.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// Moves the printer of the context, whose DEVMODE is the printer's stored
// one, to the language of the installed driver's help file when that is
// not the language of the help file recorded for the printer (printer data
// "HelpFileName", which then names the driver's). 1 when the printer stays
// (the driver names no help file, or its language did not change) or was
// moved; 0 when its DEVMODE could not be stored again.
int32_t FollowDriverLanguage(HANDLE printer, DriverContext* context);

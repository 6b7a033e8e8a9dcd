// The constraint DLL's device-configuration step, run when a constraint
// handle's context is opened or rebuilt and when the settings API asks for
// a refreshed DEVMODE: it takes what the bidirectional state already knows
// and asks the device only when told to, without a window, a question or an
// extension event.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Whether the device's configuration is known: from bit 0 of the printer
// data "BidiFlag" for a client connection (tdmServerClientMode 1) or when
// the printer's section of "QV00C171.ini" has no "BidiFlag", else from that
// key being non-zero. Known: tdmBiDirect follows the device-query switch
// "bIsBIDISupportForTQDX" of the settings ini's UI-language section (absent
// counts as on, on only when exactly 1, off when the settings-ini path is not
// absolute by IsAbsolutePath: a network path is read, a drive-relative one
// is not) and the answer is 1. Otherwise,
// with `query` set, the device is asked (QueryDeviceConfigurationNoWait)
// and that is the answer; without, tdmBiDirect is cleared and the answer
// is 0. 0 also without a context.
int32_t RefreshDeviceConfiguration(DriverContext* context, int32_t query);

// The device query without the wait window (flags kBidiManager9x: on the
// Windows 9x platform the 32-bit manager is loaded); QueryDeviceConfiguration's
// answer.
int32_t QueryDeviceConfigurationNoWait(DriverContext* context);

// The host services this DLL serves itself, registered for the process at
// attach and withdrawn at detach: the silent device query that the settings
// library asks for (the settings API's device refresh, a DEVMODE whose
// common area wants the device asked) is QueryDeviceConfigurationNoWait.
void RegisterConstraintHostServices();
void UnregisterConstraintHostServices();

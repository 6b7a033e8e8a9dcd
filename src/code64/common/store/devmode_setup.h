// Setting up a context's working DEVMODE (from the printer's stored DEVMODE
// when it is one of ours, else from the model's defaults) and merging a
// DEVMODE handed in by the spooler, an application, a setting file or the
// graphics engine into it.
//
// The merge is the one gate through which an outside DEVMODE enters: the
// input is checked structurally before a byte of it is read, only its
// public fields survive unless its private part is this model's (current,
// or an older minor version that is converted), and the values that
// describe the environment rather than the user's choice are carried over
// from the context.
//
// The graphics DLL runs the same code: with GetDriverDllKind() ==
// kGraphics the merge leaves out the common area, the plug-in install
// marks, the user-code provider and the job-items read, and the session
// set-up leaves the work section of an adopted printer DEVMODE alone.
//
// Both read the store (the printer's DEVMODE and data, the lock values, the
// plug-ins, the user codes, the custom sizes). The merge flags, the model's
// defaults and the structural check of an incoming DEVMODE need none of it:
// they are the DEVMODE layer's (devmode/devmode_defaults.h, included here
// for the callers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/devmode/devmode_defaults.h"
#include "platform/win32.h"

// ---------------------------------------------------------------- set-up

// A new zero-filled PrivateDevmode for a context of kind 0-3: the printer's
// stored DEVMODE (not for kind 3) with the work section's defaults, else
// the model's defaults over which a current printer DEVMODE is adopted. The
// caller installs the buffer (and frees it with HeapFree); null without a
// context or memory. The context's own buffer is as it was on return.
uint8_t* InitSessionDevmode(DriverContext* context, uint16_t kind);

// A reset of the context's settings that keeps what belongs to the printer:
// SetDevmodeDefaults, then the printer-wide fields (the installed options,
// the lock bits and the font lists) are read again from the printer's data
// and the locked settings take their lock values. A DEVMODE that asks for
// the defaults thus never escapes the administrator's locks.
void ResetDevmodeKeepingPrinterSettings(DriverContext* context);

// ---------------------------------------------------------------- merge

// Merges `input` (or none) into the context's DEVMODE under `flags`.
// Nothing happens (answer 1) without kMergeInBuffer or kMergeSheet. An
// input that fails IsIncomingDevmodeSound is treated as no input. 1 done,
// 0 when a scratch buffer could not be allocated, which leaves the context's
// DEVMODE as it was (the flags word and wdmCtrlWorkPrompt are already set).
// A private part that cannot be used is replaced by the context's own, both
// at their DEVMODE's dmSize (the conversion lays the input out as the
// context's DEVMODE). The constraint DLL's build applies no common settings
// block, loads the lock values only for a server's printer (flags of
// kMergeMaskC) and reads no job items from the job-control plug-in.
int32_t MergeDevmode(DriverContext* context, const DEVMODEW* input, uint32_t flags,
                     size_t input_size = kIncomingSizeUnknown);

// Taking the fields of an incoming DEVMODE into the context's: the public
// fields the caller marked in dmFields, each checked against the model, and
// the items that follow from them (paper, custom size, duplex, media type,
// colour, print quality), then the derived geometry and the field handlers.
//
// The graphics DLL runs the same code (GetDriverDllKind() == kGraphics):
// its custom-size handling also takes a user-size paper marked with
// DM_PAPERSIZE and keeps the sizes of a custom paper turned for landscape.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// Extension events and the action the merges send.
inline constexpr uint32_t kEventPrintQualityRefused = 32;
inline constexpr uint32_t kEventPrivateFieldsMerged = 36;
inline constexpr uint32_t kEventCustomSizeTaken = 44;
inline constexpr uint16_t kActionPrivateFieldsMerged = 124;

// The argument record of event 32: a module that knows a better value for
// the refused one writes it into `value`.
struct PrintQualityEventRecord {
  DEVMODEW* devmode;
  ItemDescriptor* descriptor;  // the resolution item asked about
  int32_t value;
};

// `destination` is the context's DEVMODE, `source` the merge's scratch copy
// of the incoming DEVMODE (GetDevmodeSize() bytes). Nothing happens when
// either is missing.
void MergePublicFields(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context);
// The print-quality step of MergePublicFields; answers the destination's
// new dmFields.
DWORD MergePrintQuality(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context);
// The items that follow from the merged public fields, the derived
// geometry, and the field handlers in merge mode.
void MergePrivateFields(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context);

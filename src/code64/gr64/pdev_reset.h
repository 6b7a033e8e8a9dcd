// A device reset in the middle of a document: the engine enables a new
// device for changed settings and hands the open document over to it.
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_types.h"

struct Pdev;

// The DEVMODE settings of the new device measured against the old: the
// two are compatible when dmColor, dmPrintQuality and the duplex switch
// agree, and both are whole DEVMODEs of this driver (at least the 1236
// outward bytes, with the signature). Then `result` (old_size bytes)
// becomes the old copy with the page-level fields of the new (orientation,
// paper, copies, scaling, colour and quality choices, ...) taken back, and
// the answer is true; otherwise false and `result` is not touched.
bool CompareSettingsForReset(const uint8_t* old_copy, uint32_t old_size, const uint8_t* new_copy,
                             uint32_t new_size, uint8_t* result);

// Copies the job-identity items of one context into another.
void CopyJobIdentityItems(Pdev* from, Pdev* to);

BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);

// Paper geometry: the derived document- and output-paper sizes, printable
// areas and offsets in printer dots.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Document-paper geometry (items 40-45, 85, public sizes) of `paper`, the
// stored value of `item`, in `devmode`.
void UpdateSourcePaper(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode);
// Output-paper geometry (items 598, 599, 47-52) of `paper`, the stored value
// of `item`.
void UpdateOutputPaper(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode);

// Public fields derived from the items: dmDuplex from the duplex items,
// dmMediaType from tdmMediaType, and dmPrintQuality, dmYResolution and
// tdmDstResolutionH from tdmDstResolutionW.
void SyncDevmodeDuplex(DEVMODEW* devmode, DriverContext* context);
void SyncDevmodeMediaType(DEVMODEW* devmode, DriverContext* context);
void SyncPrintQualityFromResolution(DEVMODEW* devmode, DriverContext* context);

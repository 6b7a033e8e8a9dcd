#include "code64/common/rules/paper_geometry.h"

// Seam: the geometry routines over the description's paper records and the
// custom-size slots fill these in; until then the derived items keep their
// values.
void UpdateSourcePaper(int16_t /*paper*/, ItemNumber /*item*/, DriverContext* /*context*/, uint8_t* /*devmode*/) {}

void UpdateOutputPaper(int16_t /*paper*/, ItemNumber /*item*/, DriverContext* /*context*/, uint8_t* /*devmode*/) {}

// Seam: the public-field sync of the paper geometry completes these; until
// then the public fields keep their values.
void SyncDevmodeDuplex(DEVMODEW* /*devmode*/, DriverContext* /*context*/) {}
void SyncDevmodeMediaType(DEVMODEW* /*devmode*/, DriverContext* /*context*/) {}
void SyncPrintQualityFromResolution(DEVMODEW* /*devmode*/, DriverContext* /*context*/) {}

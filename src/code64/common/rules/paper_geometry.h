// Paper geometry: the derived document- and output-paper sizes, printable
// areas and offsets in printer dots, the public DEVMODE fields that follow
// the items, and the finishing sizes in tenths of a millimetre.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

struct PaperRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
struct PaperSize {
  int32_t width;
  int32_t length;
};

// Length of a custom side (1/1200 inch) beyond which the public size
// fields cannot hold the document paper.
inline constexpr int32_t kFreeSizeShortOverLimit = 154771;

// Document-paper geometry (items 40-45, 85, public sizes) of `paper`, the
// stored value of `item`, in `devmode`. The oriented form exchanges a
// custom size for landscape.
void UpdateSourcePaper(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode);
void UpdateSourcePaperOriented(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode);
// Items 40-45 from dmPaperLength and dmPaperWidth.
void UpdateSourcePaperFromLengthWidth(DEVMODEW* devmode, DriverContext* context);
// Output-paper geometry (items 598, 599, 47-52) of `paper`, the stored
// value of `item`, then the finishing sizes.
void UpdateOutputPaper(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode);
void UpdateOutputPaperOriented(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode);
// Items 1252-1262.
void UpdateFinishingSizes(DriverContext* context);
// The document paper's items from dmPaperLength and dmPaperWidth when
// `by_length_width`, else from dmPaperSize; then the output paper's items
// from tdmOutPaperSize.
void UpdatePaperItemsFromDevmode(DEVMODEW* devmode, DriverContext* context, bool by_length_width);

// Public fields derived from the items.
void SyncDevmodeDuplex(DEVMODEW* devmode, DriverContext* context);
void SyncDevmodeMediaType(DEVMODEW* devmode, DriverContext* context);
void SyncResolutionFromPrintQuality(DEVMODEW* devmode, DriverContext* context);
void SyncPrintQualityFromResolution(DEVMODEW* devmode, DriverContext* context);

// Typed access to the resolution items.
uint32_t ReadPrintQuality(DriverContext* context);
uint32_t ReadDstResolutionW(DriverContext* context);
uint32_t ReadDstResolutionH(DriverContext* context);
void WritePrintQuality(uint32_t value, DriverContext* context);
void WriteYResolution(uint32_t value, DriverContext* context);
void WriteDstResolutionW(uint32_t value, DriverContext* context);
void WriteDstResolutionH(uint32_t value, DriverContext* context);
int32_t GetNoResolution(DriverContext* context);

// The printable area (dots) and paper size (dots) of a paper UI value at
// the current resolution and orientation; 1 found, 0 not listed.
int GetPrintableArea(DriverContext* context, PaperRect* rect, PaperSize* size, uint16_t paper);
// Width and length (0.1 mm) of the paper of `item` (0: the paper item);
// exchanged for landscape. 1 found, 0 not listed.
int GetPaperDimensions(DriverContext* context, PaperSize* out, ItemNumber item);
int GetDocumentPaperSizeTenthMm(DriverContext* context, PaperSize* out);
int GetOutputPaperSizeTenthMm(DriverContext* context, PaperSize* out);
int GetCustomPaperSizeTenthMm(DriverContext* context, PaperSize* out, int32_t paper, int document);
void GetCustomSlotSizeTenthMm(DriverContext* context, PaperSize* out, int32_t paper);
// Finishing position 1..7 (items 704-709, 711) in 0.1 mm, rounded away
// from zero; 0 for another position.
int32_t GetFinishingPositionTenthMm(DriverContext* context, int32_t position);
// The paper code of a listed paper of that size (0.1 mm) in either
// orientation, within 1.7 mm when tolerant; 0 none.
int32_t FindPaperBySize(DriverContext* context, int16_t width, int16_t length, int tolerant);
// Tray of a user-size paper: mode 0 returns it, mode 1 also selects it as
// dmDefaultSource and returns 1; 0 otherwise.
int32_t GetCustomPaperTray(DriverContext* context, uint16_t paper, uint8_t mode);

// Value labels: static controls that paint a tray's state on one line (its
// name, the paper size loaded in it, an orientation icon and the media
// type) when they receive WM_PAINT or WM_ERASEBKGND.
#pragma once

#include <cstdint>
#include <string>

#include "code64/common/core/driver_context.h"

// What a label shows after the tray's name.
inline constexpr int kTrayLabelFull = 0;     // separator, paper size, icon, media
inline constexpr int kTrayLabelNoMedia = 1;  // separator, paper size, icon
inline constexpr int kTrayLabelNameOnly = 2; // the name alone
// Trays 0 to 31; the last three have no orientation icon and no media.
inline constexpr int32_t kTrayCount = 32;

// Paints the label of tray `tray` (0-31) in the variant; 1 when it handled
// the message (WM_PAINT, WM_ERASEBKGND), else 0. A tray outside 0-31
// paints nothing and answers 0.
LONG_PTR DrawValueLabel(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        int32_t tray, int variant);
LONG_PTR PaintTrayLabelFull(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            int32_t tray);
LONG_PTR PaintTrayLabelNoMedia(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                               int32_t tray);
LONG_PTR PaintTrayLabelNameOnly(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                int32_t tray);

// What a full label shows of tray `tray` after its name, as text: the paper
// size ("Not known" while the printer has not reported it), then "/" and
// the media type for a tray that has one ("Letter/Plain paper"). Empty for
// a tray outside 0-31.
std::u16string TrayStateText(DriverContext* context, int32_t tray);
// The tray a label control of the static label table shows, or -1.
int32_t TrayOfLabel(uint16_t control_id);

// A row of the static label table: a label control and the tray it shows.
struct TrayLabelRow {
  int16_t control_id;
  int16_t tray;
};
// The table's rows before its end row (control id 0); `count` receives
// their number.
const TrayLabelRow* GetTrayLabelTable(int* count = nullptr);

// The item hook of the tray labels: the tray of a label control from the
// static label table, painted in full. Without a control, a WM_ERASEBKGND
// paints the page's first visible listed label. 0 for a control that is
// missing, hidden or not listed.
LONG_PTR PaintTrayLabelByControlId(DriverContext* context, PageDescriptor* page, DialogItem* control,
                                   UINT message);

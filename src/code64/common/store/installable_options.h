// The installable options and input trays of page 1011 without the page:
// the option rows (which setting items a row switches, which rows it needs)
// and the tray table that maps the model's tray values to tray indexes.
// The settings summary lists the installed options and trays through them.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/model_tables.h"

// A row of the tray table: the tray value of the input-tray list, the
// tray's index 0-31 into the per-tray items and the label string shown.
struct TrayRow {
  uint32_t tray_index;
  uint16_t tray_value;  // 0 ends the table
  uint16_t label;
};

// The static tray table (33 rows and the end row).
const TrayRow* GetTrayTable(int32_t* count = nullptr);
// The index of the first row with the value, 0 when none.
uint32_t GetTrayIndex(uint16_t tray_value);
// The first row with the value; the end row (label 0) when none.
const TrayRow* FindTrayRow(uint16_t tray_value);

// Whether the option row is on: item = value and, when item2 is set,
// item2 = value2.
bool IsOptionRowOn(DriverContext* context, const OptionRow* row);

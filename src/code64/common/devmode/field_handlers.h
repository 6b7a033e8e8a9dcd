// The per-field handlers that give every DEVMODE item the description does
// not describe its default and its range: one static table of 616 rows in
// item order (items 35-617, 649 and 681-712), each with its handler (or
// none) and its default.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/devmode/field_validators.h"

// Mode 1 builds the defaults of fresh settings; mode 2 checks a merged
// DEVMODE, keeping what passes each handler's test.
inline constexpr int32_t kHandlerModeDefaults = 1;
inline constexpr int32_t kHandlerModeMerge = 2;

// (item, current value, descriptor, default of the row, mode, context) ->
// 1 the value was kept, 0 the default was written.
using FieldHandler = int32_t (*)(ItemNumber item, int32_t value, ItemDescriptor* descriptor, int32_t default_value,
                                 int32_t mode, DriverContext* context);

struct FieldHandlerRow {
  uint32_t item;  // 0 in the end row
  FieldHandler handler;  // null: the row does nothing
  int32_t default_value;
};

inline constexpr int kFieldHandlerRowCount = 616;

// The table and its row count (616); an all-zero row follows the last row.
const FieldHandlerRow* GetFieldHandlerTable(int* count = nullptr);
// The row of an item, or null.
const FieldHandlerRow* FindFieldHandlerRow(ItemNumber item);

// Walks the table: each row's item is read from the context's DEVMODE and
// validated (ValidateFieldValue); only an item the description does not
// describe (answer 2) goes to the row's handler. `devmode` is the context's
// DEVMODE, whose print quality the resolution handlers take.
void RunFieldHandlers(DEVMODEW* devmode, DriverContext* context, int32_t mode);

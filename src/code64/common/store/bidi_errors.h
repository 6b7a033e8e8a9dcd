// The statuses a failed exchange with the bidirectional manager leaves for
// the driver settings API: the manager's failure code (the thread's last
// error) is looked up in a fixed table and the status becomes the last
// error of the settings-API handle that owns the context. Contexts without
// such a handle (every context of the printer-interface and graphics DLLs)
// keep nothing.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The statuses of a failed exchange.
inline constexpr int32_t kBidiStatusFailed = 200;
inline constexpr int32_t kBidiStatusAccess = 201;
inline constexpr int32_t kBidiStatusBusy = 202;
// A request the manager answers with this code counts as answered.
inline constexpr int32_t kBidiStatusAnswered = 0;

// One row of the table: a failure code and its status. A row with code 0
// ends the table.
struct BidiErrorRow {
  int32_t code;
  int32_t status;
};

// The table, ended by its code-0 row; `count` (when given) receives the
// number of rows before the end row.
const BidiErrorRow* GetBidiErrorMap(int32_t* count);

// The status of the first row with the code; 200 when the code is not
// listed (the end row's code 0 included) or there is no table.
int32_t MapBidiError(int32_t code, const BidiErrorRow* table);

// Takes the thread's last error and, when the context belongs to a
// settings-API handle, stores its status as the handle's last error.
// Without one nothing changes. The last error is left as it was.
void RecordBidiError(DriverContext* context);

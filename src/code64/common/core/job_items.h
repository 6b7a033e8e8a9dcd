// The job items that the job-control plug-in exchanges with the driver:
// which setting item each job-item code stands for and which mask bit
// selects it, and the connection to the plug-in as the settings library
// drives it.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

struct JobItemRow {
  int32_t code;
  uint32_t mask_bit;
  ItemNumber item;  // 0 for the codes that only send a fixed value
};

// The 15 rows in the plug-in's order.
const JobItemRow* GetJobItemTable(int32_t* count);

// Masks of the callers.
inline constexpr uint32_t kJobItemsAll = 0x789F;           // every item that leaves the driver
inline constexpr uint32_t kJobItemsAuthentication = 0x3800;  // codes 9-11, only with feature group 0
inline constexpr uint32_t kJobItemNetworkKey = 0x2000;
inline constexpr uint32_t kJobItemUserCode = 0x1;
// The mask bits of single items (codes 2-5, 8, 9 and 10).
inline constexpr uint32_t kJobItemOwnerName = 0x2;
inline constexpr uint32_t kJobItemPassword = 0x4;
inline constexpr uint32_t kJobItemUserId = 0x8;
inline constexpr uint32_t kJobItemDocumentName = 0x10;
inline constexpr uint32_t kJobItemStoredPassword = 0x80;
inline constexpr uint32_t kJobItemAuthUserName = 0x800;
inline constexpr uint32_t kJobItemAuthPassword = 0x1000;

// The result of an item operation for a code the table does not hold.
inline constexpr int32_t kJobItemUnsupported = 0x20000001;

// Empties the setting items of one job-item code (text items become empty,
// code 7 sets tdmTelLine to 0; codes 3 and 8 also clear the long password
// items on models with the long-password feature; codes 9-11 only while
// feature group 0 is on; codes 12-15 change nothing). 0, or
// kJobItemUnsupported for codes 256-258 and unknown codes.
int32_t ClearJobItem(DriverContext* context, int32_t code);
// Runs ClearJobItem for each row whose bit is in the mask; answers 0.
int32_t ClearJobItems(DriverContext* context, uint32_t mask);

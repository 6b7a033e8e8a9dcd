// The identity of a job (user code, owner, passwords, user id, document
// name, authentication data, billing code) as the job-control plug-in of the
// printer package gives it when a document starts.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The model feature that keeps the job passwords in the longer work items
// (wdmJOBPassword, wdmStoredPassword).
inline constexpr int32_t kFeatureLongJobPasswords = 14;

// The job items of the mask that the document reload asks for.
inline constexpr uint32_t kJobIdentityItemMask = 0x789F;

// Reads the masked job items over a connection for the printer into their
// setting items; 1 when the connection was opened and the items were read.
int32_t QueryJobIdentity(DriverContext* context, HANDLE printer, DWORD job_id, uint32_t item_mask);

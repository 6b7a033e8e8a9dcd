// The texts of the job stream's header blocks: the job-start text (243),
// the page-start text (244) and the page-end text (241), composed from the
// JobStart, PageStart and PageEnd command groups of the compiled model
// description. Each composer runs twice for one block: a measure pass
// (buffer length 0, no buffer) that only counts bytes, then a write pass
// into a buffer of exactly the measured length. A negative answer fails.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

using HeaderComposer = int32_t (*)(DriverContext* context, uint32_t buffer_length, uint8_t* buffer,
                                   uint32_t* out_length);

int32_t ComposeJobStartHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer, uint32_t* out_length);
int32_t ComposePageStartHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer,
                               uint32_t* out_length);
int32_t ComposePageEndHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer, uint32_t* out_length);

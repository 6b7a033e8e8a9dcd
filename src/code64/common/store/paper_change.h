// The update of the paper items after a paper change: the document and
// output papers' geometry and the fit zoom (kind 1), or the custom size a
// custom paper names loaded from the settings (kind 3 the document paper,
// 4 the output paper).
#pragma once

#include "code64/common/core/driver_context.h"

void UpdateAfterPaperChange(DriverContext* context, int kind);

// Services of the property-sheet engine that later work builds: sub-dialogs,
// hover tooltips, the fixed list refreshes of the built-in dialog hook,
// file checks and bitmap files. Until then each
// answers "nothing" (see the comments in sheet_seams.cpp).
#pragma once

#include "code64/common/core/driver_context.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/ui64/sheet/hover_tooltips.h"
#include "code64/ui64/sheet/illustration.h"
#include "code64/ui64/sheet/pictures.h"

int IsFileDialogPage(const PageDescriptor* page);

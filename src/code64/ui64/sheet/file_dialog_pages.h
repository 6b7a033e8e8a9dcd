// The file-dialog page test of the property-sheet engine, with the sheet
// services its users reach through this header: sub-dialogs, hover
// tooltips, the built-in dialog hook, file dialogs, illustrations and
// pictures.
#pragma once

#include "code64/common/core/driver_context.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/ui64/sheet/hover_tooltips.h"
#include "code64/ui64/sheet/illustration.h"
#include "code64/ui64/sheet/pictures.h"

int IsFileDialogPage(const PageDescriptor* page);

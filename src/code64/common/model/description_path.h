// The model-description path of a context's printer, kept per printer for
// the process. Asking the spooler for the printer's driver (where the path
// comes from) costs as much as the rest of opening a context, and every
// context that uses settings needs the path, so it is asked once per printer
// and kept until the spooler reports a change.
//
// Each kept path is watched by a printer change notification on a printer
// handle of its own, armed before the spooler is asked: a change of the
// printer (its driver, its name, the printer deleted or added again) or of
// a driver (installed again, in another version, removed) signals it, in
// this process or any other, and the next request asks the spooler again.
// A kept path is therefore never used after a re-install. Answering from a
// kept path asks the spooler nothing: one wait with no time-out on the
// notification.
//
// The functions run under the process cache of compiled descriptions
// (LoadCompiledDescription holds its locks), which serialises them.
#pragma once

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// Heap copy (GlobalAlloc, zero-filled; GlobalFree it) of the description
// path of the context's printer, as GetDescriptionFilePath answers it for
// the context's printer handle; null when the spooler has none or memory
// runs out. Kept for the printer the context names (its printer name);
// a context without a name, or a printer that cannot be watched, is asked
// for every time.
LPWSTR GetContextDescriptionPath(DriverContext* context);

// Forgets the path kept for the context's printer: a printer whose
// description does not load keeps nothing for the process.
void ForgetContextDescriptionPath(DriverContext* context);

// Forgets every kept path and closes its handles; with the process cache
// of compiled descriptions (FreeDescriptionCache).
void FreeDescriptionPathCache();

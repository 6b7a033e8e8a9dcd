// What other families of the stand-in platform may learn about a file handle
// (the security family keeps the descriptors of the files behind them).
// Internal to the platform library.
#pragma once

#include "platform/base/types.h"

namespace standin {

// The host file descriptor behind a handle from CreateFileW, and the access
// the handle was opened with; -1 for any other handle. The descriptor stays
// owned by the handle and is valid while the handle is open.
int FileHandleDescriptor(HANDLE handle, DWORD* access);

}  // namespace standin

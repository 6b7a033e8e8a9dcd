// Initialisation of the common controls: their classes are registered with
// the window system's own, so there is nothing left to do.

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

extern "C" {

void InitCommonControls() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

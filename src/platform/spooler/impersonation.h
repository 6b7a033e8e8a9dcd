// The spooler's impersonation calls as a printer driver uses them: the
// spooler runs a driver's entry points on a thread that impersonates the
// client who asked for the work; RevertToPrinterSelf lets the driver act as
// the spooler itself for a while and ImpersonatePrinterClient goes back to
// the client. Impersonation is a property of the calling thread (the
// tokens of the security family: OpenThreadToken, RevertToSelf); a test or
// a host playing the spooler starts a client's impersonation with
// standin::ImpersonateUser.
#pragma once

#include <string>

#include "platform/base/types.h"

extern "C" {

// Ends the calling thread's impersonation and answers a token of the client
// it impersonated, for ImpersonatePrinterClient. Null when the thread was
// not impersonating (nothing to go back to; the last error is then
// ERROR_NO_TOKEN) or when no token could be made.
TQDX_PLATFORM_API HANDLE RevertToPrinterSelf();
// Puts the calling thread back under the token's client and closes the
// token. FALSE with ERROR_INVALID_HANDLE for a null token or a handle that
// is not a token (which is left open).
TQDX_PLATFORM_API BOOL ImpersonatePrinterClient(HANDLE hToken);

}  // extern "C"

namespace standin {

// Whether the calling thread impersonates a user, and which one (empty when
// it does not).
TQDX_PLATFORM_API bool IsImpersonating();
TQDX_PLATFORM_API std::u16string ImpersonatedUser();

}  // namespace standin

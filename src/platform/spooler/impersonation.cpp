// RevertToPrinterSelf and ImpersonatePrinterClient on the thread
// impersonation of the security family: the client's identity travels in a
// token handle between the two calls.
#include "platform/spooler/impersonation.h"

#include "platform/kernel/kernel.h"
#include "platform/security/security.h"
#include "platform/security/security_internal.h"

extern "C" {

HANDLE RevertToPrinterSelf() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &token)) return nullptr;
  RevertToSelf();
  return token;
}

BOOL ImpersonatePrinterClient(HANDLE hToken) {
  standin::security::Identity client;
  if (hToken == nullptr || !standin::security::TokenIdentity(hToken, client)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  standin::ImpersonateUser(client.user, client.administrator);
  CloseHandle(hToken);
  return TRUE;
}

}  // extern "C"

namespace standin {

// Both leave the last error as they found it: tests ask them between a
// call and the check of its error.
std::u16string ImpersonatedUser() {
  const DWORD error = GetLastError();
  HANDLE token = nullptr;
  security::Identity identity;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    security::TokenIdentity(token, identity);
    CloseHandle(token);
  }
  SetLastError(error);
  return identity.user;
}

bool IsImpersonating() {
  const DWORD error = GetLastError();
  HANDLE token = nullptr;
  const bool impersonating = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
  if (impersonating) CloseHandle(token);
  SetLastError(error);
  return impersonating;
}

}  // namespace standin

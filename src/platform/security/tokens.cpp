// Access tokens of the stand-in: the process's user with the caller role,
// and the impersonation of a thread. A user's SID is derived from its name,
// so the same user always has the same SID on the stand-in machine.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/handles.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/security/security_internal.h"
#include "platform/spooler/spooler.h"

namespace standin::security {
namespace {

// The pseudo handles of the process and the thread.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// The domain part of the machine's user SIDs, S-1-5-21-a-b-c-rid.
constexpr DWORD kMachineDomain[3] = {2817346514u, 1042270961u, 3520187104u};

// The identity means something only while active is true; ending an impersonation replaces the
// whole struct, so no old user name stays behind.
struct Impersonation {
  bool active = false;
  Identity identity;
};

// Each thread has its own copy, so impersonating on one thread leaves the identity that
// CallerIdentity reports on the others unchanged.
thread_local Impersonation t_impersonation;

class TokenObject final : public KernelObject {
 public:
  explicit TokenObject(Identity who) : identity(std::move(who)) {}
  Identity identity;
};

// Asks for the user and role afresh on every call, so a role change shows in the next token. If
// GetUserNameW fails, the user stays empty, which EnsureProfile in shell.cpp refuses.
Identity ProcessIdentity() {
  Identity identity;
  WCHAR name[257] = {};
  DWORD size = 257;
  if (GetUserNameW(name, &size)) identity.user = name;
  identity.administrator = GetCallerRole() == CallerRole::Administrator;
  return identity;
}

// The token object gets its own copy of the identity. A later RevertToSelf or ImpersonateUser
// therefore does not alter tokens already handed out.
BOOL HandOutToken(const Identity& identity, LPHANDLE token) {
  HANDLE handle = RegisterHandle(std::make_unique<TokenObject>(identity));
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *token = handle;
  return TRUE;
}

void EndImpersonation() { t_impersonation = Impersonation{}; }

// The hook clears only the state of the thread that runs it, because t_impersonation is
// thread-local.
[[maybe_unused]] const bool g_reset_registered = RegisterResetHook(EndImpersonation);

}  // namespace

// On failure the caller's identity is left as it was, so it must not be read as a result.
bool TokenIdentity(HANDLE token, Identity& identity) {
  auto* object = LookupHandle<TokenObject>(token);
  if (object == nullptr) return false;
  identity = object->identity;
  return true;
}

Identity CallerIdentity() { return t_impersonation.active ? t_impersonation.identity : ProcessIdentity(); }

// Hashes the upper-cased name, so "Bob" and "BOB" get one SID. Changing the hash or the domain
// numbers gives users new SIDs, and entries in descriptors kept earlier would no longer match
// them.
Bytes UserSid(const std::u16string& user) {
  uint32_t hash = 2166136261u;
  for (char16_t c : UpperCase(user)) {
    hash ^= c;
    hash *= 16777619u;
  }
  // Keeps the last part between 1001 and 9999: a hash of 9000 leaves remainder 1 and gives 1002.
  const DWORD rid = 1001 + hash % 8999;
  return MakeSid(SECURITY_NT_AUTHORITY,
                 {SECURITY_NT_NON_UNIQUE, kMachineDomain[0], kMachineDomain[1], kMachineDomain[2], rid});
}

// SYSTEM is not among these SIDs, even for an administrator, so an entry for SYSTEM alone matches
// no token built here.
std::vector<Bytes> TokenSids(const Identity& identity) {
  std::vector<Bytes> sids = {UserSid(identity.user), EveryoneSid(), UsersSid(), AuthenticatedUsersSid()};
  if (identity.administrator) sids.push_back(AdministratorsSid());
  return sids;
}

DescriptorParts DefaultObjectDescriptor(const Identity& creator, ACCESS_MASK all_access) {
  DescriptorParts parts;
  parts.has_owner = true;
  parts.owner = UserSid(creator.user);
  parts.dacl_present = true;
  // No entry names the administrators group; an administrator other than the creator finds none of
  // its SIDs in this list.
  parts.dacl = MakeAcl({{UserSid(creator.user), all_access, 0}, {SystemSid(), all_access, 0}});
  return parts;
}

}  // namespace standin::security

namespace standin {

void ImpersonateUser(std::u16string_view user_name, bool administrator) {
  if (user_name.empty()) {
    security::t_impersonation = security::Impersonation{};
    return;
  }
  security::t_impersonation.active = true;
  security::t_impersonation.identity = security::Identity{std::u16string(user_name), administrator};
}

std::u16string SidToText(PSID sid) {
  security::Bytes bytes;
  if (!security::ReadSid(sid, bytes)) return {};
  uint64_t authority = 0;
  // The six authority bytes are stored most significant first: 0,0,0,0,0,5 becomes 5 and prints as
  // "S-1-5-" with revision 1.
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | bytes[i];
  std::string text = "S-" + std::to_string(bytes[0]) + "-";
  // An authority that does not fit in 32 bits is written as twelve hex digits, the usual text form
  // of a SID; smaller ones are decimal.
  if (authority >> 32 != 0) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(authority));
    text += hex;
  } else {
    text += std::to_string(authority);
  }
  for (size_t offset = 8; offset + 4 <= bytes.size(); offset += 4) {
    DWORD sub = 0;
    // Sub-authorities, unlike the authority, are read in the host's byte order.
    std::memcpy(&sub, bytes.data() + offset, 4);
    text += "-" + std::to_string(sub);
  }
  return Utf8ToUtf16(text);
}

}  // namespace standin

using namespace standin::security;

extern "C" {

HANDLE GetCurrentProcess() { return kCurrentProcess; }
HANDLE GetCurrentThread() { return kCurrentThread; }

BOOL OpenProcessToken(HANDLE process, DWORD /*access*/, LPHANDLE token) {
  if (token == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  if (process != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Uses the process's identity even while the calling thread impersonates somebody else.
  return HandOutToken(ProcessIdentity(), token);
}

BOOL OpenThreadToken(HANDLE thread, DWORD /*access*/, BOOL /*open_as_self*/, LPHANDLE token) {
  if (token == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  if (thread != kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // There is no fallback to the process token. Callers recognise ERROR_NO_TOKEN and then usually
  // turn to OpenProcessToken.
  if (!t_impersonation.active) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  return HandOutToken(t_impersonation.identity, token);
}

// Replaces any impersonation in force with a snapshot of the process's identity, so later role
// changes do not reach this thread until it reverts. The level is only range-checked, not kept.
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level) {
  if (level < SecurityAnonymous || level > SecurityDelegation) {
    SetLastError(ERROR_BAD_IMPERSONATION_LEVEL);
    return FALSE;
  }
  t_impersonation.active = true;
  t_impersonation.identity = ProcessIdentity();
  return TRUE;
}

BOOL RevertToSelf() {
  EndImpersonation();
  return TRUE;
}

BOOL CheckTokenMembership(HANDLE token, PSID sid, LPBOOL is_member) {
  if (is_member == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *is_member = FALSE;
  Identity identity;
  // A null token means the caller's effective identity: the impersonated user if there is one,
  // else the process's.
  if (token == nullptr) {
    identity = CallerIdentity();
  } else if (!TokenIdentity(token, identity)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Bytes wanted;
  if (!ReadSid(sid, wanted)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  for (const Bytes& held : TokenSids(identity)) {
    // SIDs are compared byte for byte, and the user's own SID counts as well as the groups. Not
    // being a member is still a successful call, so callers must look at both results.
    if (held == wanted) *is_member = TRUE;
  }
  return TRUE;
}

}  // extern "C"

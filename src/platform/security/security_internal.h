// Shared pieces of the security family: SIDs, ACLs and descriptors as byte
// strings (read from caller memory with bounds checks and without relying
// on its alignment) and the identity of the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/security/security.h"

namespace standin::security {

using Bytes = std::vector<uint8_t>;

// A SID from caller memory; false when it is not a valid SID.
bool ReadSid(const void* sid, Bytes& out);
Bytes MakeSid(const SID_IDENTIFIER_AUTHORITY& authority, std::initializer_list<DWORD> sub_authorities);
Bytes EveryoneSid();
Bytes AdministratorsSid();
Bytes UsersSid();
Bytes SystemSid();
Bytes AuthenticatedUsersSid();

// An ACL from caller memory, compacted to its entries (AclSize = header +
// entries); false when it is not a valid ACL.
bool ReadAcl(const void* acl, Bytes& out);
// Builds an ACL of access-allowed entries {sid, mask, flags}.
struct AllowedEntry {
  Bytes sid;
  ACCESS_MASK mask;
  BYTE flags;
};
Bytes MakeAcl(const std::vector<AllowedEntry>& entries);

// The parts of a descriptor that the stand-in keeps.
struct DescriptorParts {
  bool has_owner = false;
  Bytes owner;
  bool has_group = false;
  Bytes group;
  bool dacl_present = false;
  bool dacl_null = false;  // present but null: everyone gets every right
  Bytes dacl;
  SECURITY_DESCRIPTOR_CONTROL flags = 0;  // the defaulted and protected bits
};

// Reads an absolute or self-relative descriptor; false when it is not valid
// (the error to report in *error).
bool ReadDescriptor(const void* descriptor, DescriptorParts& parts, DWORD* error);
// The self-relative form of the parts named by `information` (owner, group,
// DACL bits).
Bytes WriteSelfRelative(const DescriptorParts& parts, SECURITY_INFORMATION information);
// A self-relative descriptor kept in the machine root (outside input): every
// part must lie inside the `size` bytes; false otherwise.
bool ReadStoredDescriptor(const uint8_t* data, size_t size, DescriptorParts& parts);
// The self-relative form of the parts a caller asked for, into the caller's
// buffer: *needed is set; a short or missing buffer fails with
// ERROR_INSUFFICIENT_BUFFER, SACL_SECURITY_INFORMATION with
// ERROR_PRIVILEGE_NOT_HELD.
BOOL AnswerDescriptor(const DescriptorParts& parts, SECURITY_INFORMATION information, void* descriptor,
                      DWORD length, LPDWORD needed);

// The identity a call runs as: the thread's impersonated user, else the
// process's user with the caller role.
struct Identity {
  std::u16string user;
  bool administrator = false;
};
Identity CallerIdentity();
// The identity of a token handle; false when the handle is not a token.
bool TokenIdentity(HANDLE token, Identity& identity);
Bytes UserSid(const std::u16string& user);
// The user's SID and the groups of a token of that identity.
std::vector<Bytes> TokenSids(const Identity& identity);

// The descriptor a kernel object gets when its creator gives none: owned by
// the creating user, who has every right, as has SYSTEM.
DescriptorParts DefaultObjectDescriptor(const Identity& creator, ACCESS_MASK all_access);

// A kernel object (other than a file) that keeps a descriptor of its own,
// which GetKernelObjectSecurity answers.
class SecuredObject {
 public:
  virtual ~SecuredObject() = default;
  virtual DescriptorParts Security() const = 0;
};

// The descriptor of the file behind a host file descriptor (of a handle
// from CreateFileW), as SetFileSecurityW and GetFileSecurityW keep it for
// its path. The file must lie in the machine root and still have a name
// (ERROR_ACCESS_DENIED otherwise). The change takes the rights that
// SetFileSecurityW takes of the caller.
bool ReadOpenFileSecurity(int fd, DescriptorParts& parts, DWORD* error);
bool ChangeOpenFileSecurity(int fd, SECURITY_INFORMATION information, const DescriptorParts& wanted, DWORD* error);

}  // namespace standin::security

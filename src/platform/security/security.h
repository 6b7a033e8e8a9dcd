// Security of the stand-in platform: SIDs, access-control lists and
// security descriptors with their Windows layouts, the descriptors of files
// and folders, and access tokens of the process and of impersonating
// threads.
//
// File descriptors are kept per file in the machine root's state folder
// (owner, group and DACL, tied to the file's inode and birth time), so what
// SetFileSecurityW stored is what GetFileSecurityW answers. A file without a
// stored descriptor answers the default one: owner BUILTIN\Administrators,
// DACL SYSTEM and Administrators full access, Users read and execute, all
// marked inherited. The descriptors are records only: the file family does
// not check them when a file is opened, changed or deleted.
//
// Tokens: the process token belongs to the stand-in's current user
// (GetUserNameW) and, while the caller role is Administrator
// (standin::SetCallerRole), holds the BUILTIN\Administrators group. A thread
// has a token only while it impersonates.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/kernel/sync.h"  // SYNCHRONIZE

extern "C" {

// Error codes of the security family.
constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr DWORD ERROR_NO_TOKEN = 1008;
constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
constexpr DWORD ERROR_REVISION_MISMATCH = 1306;
constexpr DWORD ERROR_INVALID_OWNER = 1307;
constexpr DWORD ERROR_INVALID_PRIMARY_GROUP = 1308;
constexpr DWORD ERROR_BAD_IMPERSONATION_LEVEL = 1346;
constexpr DWORD ERROR_INVALID_ACL = 1336;
constexpr DWORD ERROR_INVALID_SID = 1337;
constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
constexpr DWORD ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;

// Standard and file access rights.
constexpr ACCESS_MASK DELETE = 0x00010000;
constexpr ACCESS_MASK READ_CONTROL = 0x00020000;
constexpr ACCESS_MASK WRITE_DAC = 0x00040000;
constexpr ACCESS_MASK WRITE_OWNER = 0x00080000;
constexpr ACCESS_MASK STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr ACCESS_MASK FILE_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FF;
constexpr ACCESS_MASK FILE_GENERIC_READ_EXECUTE = 0x001200A9;
constexpr ACCESS_MASK MAXIMUM_ALLOWED = 0x02000000;

// SIDs: revision 1, at most 15 sub-authorities; 8 bytes + 4 per
// sub-authority.
constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;
struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};
using PSID = void*;
static_assert(sizeof(SID) == 12);

inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NULL_SID_AUTHORITY = {{0, 0, 0, 0, 0, 0}};
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY = {{0, 0, 0, 0, 0, 1}};
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
constexpr DWORD SECURITY_WORLD_RID = 0;
constexpr DWORD SECURITY_AUTHENTICATED_USER_RID = 11;
constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
constexpr DWORD SECURITY_NT_NON_UNIQUE = 21;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

// Access-control lists: an 8-byte header followed by AceCount entries.
constexpr BYTE ACL_REVISION = 2;
constexpr BYTE ACL_REVISION_DS = 4;
struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
};
using PACL = ACL*;
static_assert(sizeof(ACL) == 8);

constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;
constexpr BYTE OBJECT_INHERIT_ACE = 0x01;
constexpr BYTE CONTAINER_INHERIT_ACE = 0x02;
constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x04;
constexpr BYTE INHERIT_ONLY_ACE = 0x08;
constexpr BYTE INHERITED_ACE = 0x10;
constexpr BYTE VALID_INHERIT_FLAGS = 0x1F;
struct ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
};
// The SID of the entry starts at SidStart and runs for its own length.
struct ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
};
using ACCESS_DENIED_ACE = ACCESS_ALLOWED_ACE;
static_assert(sizeof(ACCESS_ALLOWED_ACE) == 12);

// Security descriptors: the absolute form holds pointers, the self-relative
// form (SE_SELF_RELATIVE) byte offsets from its own start; 0 = none.
constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
using SECURITY_DESCRIPTOR_CONTROL = WORD;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SACL_PRESENT = 0x0010;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SACL_DEFAULTED = 0x0020;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PROTECTED = 0x1000;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;
struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
};
struct SECURITY_DESCRIPTOR_RELATIVE {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  DWORD Owner;
  DWORD Group;
  DWORD Sacl;
  DWORD Dacl;
};
static_assert(sizeof(SECURITY_DESCRIPTOR) == 40);
static_assert(sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20);
constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = sizeof(SECURITY_DESCRIPTOR);

// Parts of a descriptor named by SetFileSecurityW and GetFileSecurityW.
constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x00000001;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x00000002;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x00000004;
constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x00000008;

// Token rights (accepted; every token handle may be queried).
constexpr ACCESS_MASK TOKEN_ASSIGN_PRIMARY = 0x0001;
constexpr ACCESS_MASK TOKEN_DUPLICATE = 0x0002;
constexpr ACCESS_MASK TOKEN_IMPERSONATE = 0x0004;
constexpr ACCESS_MASK TOKEN_QUERY = 0x0008;
constexpr ACCESS_MASK TOKEN_READ = 0x00020008;
constexpr ACCESS_MASK TOKEN_ALL_ACCESS = 0x000F01FF;

enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous = 0,
  SecurityIdentification = 1,
  SecurityImpersonation = 2,
  SecurityDelegation = 3,
};

// SIDs. AllocateAndInitializeSid takes 0 to 8 sub-authorities (the first
// `count` of the eight values) and allocates from the process heap; FreeSid
// gives the block back and answers null (the SID itself when it is not a
// live block). CopySid fails with ERROR_INSUFFICIENT_BUFFER when the length
// is short. EqualSid compares the whole SIDs; invalid ones are not equal.
TQDX_PLATFORM_API BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0,
                                                DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                                                DWORD sub6, DWORD sub7, PSID* sid);
TQDX_PLATFORM_API PVOID FreeSid(PSID sid);
TQDX_PLATFORM_API BOOL IsValidSid(PSID sid);
TQDX_PLATFORM_API DWORD GetLengthSid(PSID sid);  // 0 for an invalid SID
TQDX_PLATFORM_API BOOL CopySid(DWORD length, PSID destination, PSID source);
TQDX_PLATFORM_API BOOL EqualSid(PSID a, PSID b);

// ACLs. InitializeAcl takes a length from 8 to 65532, a multiple of 4, and
// revision 2 or 4. Entries are appended after the last one; one that does
// not fit fails with ERROR_ALLOTTED_SPACE_EXCEEDED. Inherit flags outside
// VALID_INHERIT_FLAGS fail with ERROR_INVALID_FLAGS.
TQDX_PLATFORM_API BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision);
TQDX_PLATFORM_API BOOL IsValidAcl(PACL acl);
TQDX_PLATFORM_API BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid);
TQDX_PLATFORM_API BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid);
TQDX_PLATFORM_API BOOL AddAccessDeniedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid);
TQDX_PLATFORM_API BOOL GetAce(PACL acl, DWORD index, LPVOID* ace);

// Security descriptors. The setters take only absolute descriptors
// (ERROR_INVALID_SECURITY_DESCR for a self-relative one); the getters read
// both forms. A DACL that is present but null grants everyone every right.
TQDX_PLATFORM_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
TQDX_PLATFORM_API BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
// The length of the descriptor with everything it refers to.
TQDX_PLATFORM_API DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor);
TQDX_PLATFORM_API BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                                    SECURITY_DESCRIPTOR_CONTROL* control, LPDWORD revision);
TQDX_PLATFORM_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl,
                                                 BOOL defaulted);
TQDX_PLATFORM_API BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl,
                                                 LPBOOL defaulted);
TQDX_PLATFORM_API BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted);
TQDX_PLATFORM_API BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner, LPBOOL defaulted);
TQDX_PLATFORM_API BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted);
TQDX_PLATFORM_API BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID* group, LPBOOL defaulted);

// Descriptors of files and folders. The path is followed through links, as
// Windows does, to the entry they name; an entry outside the machine root
// is refused with ERROR_ACCESS_DENIED. Setting the owner needs a SID that
// the caller's token may own: its user, or BUILTIN\Administrators while the
// caller is an administrator (ERROR_INVALID_OWNER otherwise). Setting the
// DACL or the group needs an administrator or the entry's current owner
// (ERROR_ACCESS_DENIED otherwise). SACLs need a privilege no caller holds
// (ERROR_PRIVILEGE_NOT_HELD). A missing entry gives ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND. GetFileSecurityW writes a self-relative descriptor
// of the parts asked for and sets *needed; a short buffer fails with
// ERROR_INSUFFICIENT_BUFFER.
TQDX_PLATFORM_API BOOL SetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION information,
                                        PSECURITY_DESCRIPTOR descriptor);
TQDX_PLATFORM_API BOOL GetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION information,
                                        PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD needed);

// Descriptors of open objects. SE_OBJECT_TYPE names the kind of object a
// handle is (only files are set through handles here).
enum SE_OBJECT_TYPE {
  SE_UNKNOWN_OBJECT_TYPE = 0,
  SE_FILE_OBJECT = 1,
  SE_SERVICE = 2,
  SE_PRINTER = 3,
  SE_REGISTRY_KEY = 4,
  SE_LMSHARE = 5,
  SE_KERNEL_OBJECT = 6,
};

// The descriptor of an object through its handle, in the form of
// GetFileSecurityW: a file from CreateFileW (the record of the entry the
// handle was opened on, a link opened as itself included; the handle needs
// READ_CONTROL, GENERIC_READ or GENERIC_ALL, else ERROR_ACCESS_DENIED) or a
// mutex (the descriptor it was created with: the caller's, or when none was
// given the default of an object, owned by its creator with a DACL of the
// creator and SYSTEM). Other handles: ERROR_INVALID_HANDLE.
TQDX_PLATFORM_API BOOL GetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION information,
                                               PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD needed);
// Sets parts of the descriptor of a file through its handle (type
// SE_FILE_OBJECT; any other type ERROR_INVALID_PARAMETER, a handle that is
// not a file's ERROR_INVALID_HANDLE). A null DACL with
// DACL_SECURITY_INFORMATION grants everyone every right. The handle needs
// WRITE_DAC for the DACL and WRITE_OWNER for the owner and group
// (GENERIC_ALL holds both), else ERROR_ACCESS_DENIED; then the caller's
// rights are those of SetFileSecurityW, and so are the errors. Answers the
// error code (ERROR_SUCCESS on success) and leaves the last error alone.
TQDX_PLATFORM_API DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                                        PSID owner, PSID group, PACL dacl, PACL sacl);

// Pseudo handles of the calling process (-1) and thread (-2); they need no
// closing.
TQDX_PLATFORM_API HANDLE GetCurrentProcess();
TQDX_PLATFORM_API HANDLE GetCurrentThread();

// Tokens (closed with CloseHandle). OpenProcessToken takes the process
// pseudo handle; OpenThreadToken the thread pseudo handle and fails with
// ERROR_NO_TOKEN while the thread does not impersonate. Other handles fail
// with ERROR_INVALID_HANDLE. A token keeps the user and groups it was
// opened with.
TQDX_PLATFORM_API BOOL OpenProcessToken(HANDLE process, DWORD access, LPHANDLE token);
TQDX_PLATFORM_API BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL open_as_self, LPHANDLE token);
// The calling thread impersonates the process's own user; RevertToSelf ends
// any impersonation of the thread.
TQDX_PLATFORM_API BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
TQDX_PLATFORM_API BOOL RevertToSelf();
// Whether the SID is the token's user or one of its groups; a null token is
// the thread's token when it impersonates, else the process's.
TQDX_PLATFORM_API BOOL CheckTokenMembership(HANDLE token, PSID sid, LPBOOL is_member);

}  // extern "C"

namespace standin {

// Makes the calling thread impersonate a user (with the Administrators
// group when `administrator`), as a service thread serving a client does;
// an empty name ends the impersonation. The platform reset ends the
// calling thread's impersonation.
TQDX_PLATFORM_API void ImpersonateUser(std::u16string_view user_name, bool administrator);

// The SID text ("S-1-5-32-544") of a valid SID; empty otherwise.
TQDX_PLATFORM_API std::u16string SidToText(PSID sid);

}  // namespace standin

// Descriptors of open objects: files through their handles (the records
// that file_security.cpp keeps per file) and mutexes (the descriptor each
// keeps from its creation).

#include "platform/base/handles.h"
#include "platform/kernel/file_handles.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/security/security_internal.h"

using namespace standin::security;

namespace {

// The handle checks below pass on an overlap with any one bit of these masks, so a handle holding
// just GENERIC_ALL satisfies all three.
constexpr ACCESS_MASK kReadControlRights = READ_CONTROL | GENERIC_READ | GENERIC_ALL;
constexpr ACCESS_MASK kWriteDacRights = WRITE_DAC | GENERIC_ALL;
constexpr ACCESS_MASK kWriteOwnerRights = WRITE_OWNER | GENERIC_ALL;
constexpr SECURITY_INFORMATION kKeptParts =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

extern "C" {

BOOL GetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                             DWORD length, LPDWORD needed) {
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DWORD access = 0;
  // A non-negative result marks a file handle and selects the stored record; a negative one sends
  // the handle on to the object lookup.
  const int fd = standin::FileHandleDescriptor(handle, &access);
  DescriptorParts parts;
  if (fd >= 0) {
    if ((access & kReadControlRights) == 0) return Fail(ERROR_ACCESS_DENIED);
    DWORD error = ERROR_SUCCESS;
    if (!ReadOpenFileSecurity(fd, parts, &error)) return Fail(error);
  } else {
    // The cast gives null both for a failed lookup and for an object that carries no descriptor,
    // so the two share one error.
    const auto* object = dynamic_cast<const SecuredObject*>(standin::LookupObject(handle));
    if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
    parts = object->Security();
  }
  return AnswerDescriptor(parts, information, descriptor, length, needed);
}

DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID owner, PSID group,
                      PACL dacl, PACL /*sacl*/) {
  if (type != SE_FILE_OBJECT) return ERROR_INVALID_PARAMETER;
  DWORD access = 0;
  const int fd = standin::FileHandleDescriptor(handle, &access);
  if (fd < 0) return ERROR_INVALID_HANDLE;
  if ((information & SACL_SECURITY_INFORMATION) != 0) return ERROR_PRIVILEGE_NOT_HELD;
  // Each requested part needs its own right: information 0x5 (owner and DACL) on a handle with
  // only WRITE_DAC passes here but fails the next test, before anything is stored.
  if ((information & DACL_SECURITY_INFORMATION) != 0 && (access & kWriteDacRights) == 0) return ERROR_ACCESS_DENIED;
  if ((information & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION)) != 0 &&
      (access & kWriteOwnerRights) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  DescriptorParts wanted;
  if ((information & OWNER_SECURITY_INFORMATION) != 0) {
    // A null SID and a malformed one both fail to read; the pointer only decides which error is
    // answered.
    if (!ReadSid(owner, wanted.owner)) return owner == nullptr ? ERROR_INVALID_OWNER : ERROR_INVALID_SID;
    wanted.has_owner = true;
  }
  if ((information & GROUP_SECURITY_INFORMATION) != 0) {
    if (!ReadSid(group, wanted.group)) return group == nullptr ? ERROR_INVALID_PRIMARY_GROUP : ERROR_INVALID_SID;
    wanted.has_group = true;
  }
  if ((information & DACL_SECURITY_INFORMATION) != 0) {
    // Present with a null list differs from present with an empty one, so dacl_null is recorded
    // separately and ReadAcl is skipped for null.
    wanted.dacl_present = true;
    wanted.dacl_null = dacl == nullptr;
    if (dacl != nullptr && !ReadAcl(dacl, wanted.dacl)) return ERROR_INVALID_ACL;
  }
  DWORD error = ERROR_SUCCESS;
  // The bool result can be dropped because each failure path sets error and success leaves
  // ERROR_SUCCESS. With no kept part requested, the call succeeds without writing the table,
  // provided the descriptor still resolves to an entry.
  ChangeOpenFileSecurity(fd, information & kKeptParts, wanted, &error);
  return error;
}

}  // extern "C"

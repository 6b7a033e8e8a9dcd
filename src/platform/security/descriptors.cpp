// SIDs, access-control lists and security descriptors in caller memory.
// Everything is read and written through byte copies, so a structure at any
// address is handled without misaligned accesses; every length read from
// caller memory is checked against the structure that holds it.

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/security/security_internal.h"

namespace standin::security {
namespace {

template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void Store(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

constexpr size_t kSidHeader = 8;
constexpr size_t kAclHeader = sizeof(ACL);
constexpr size_t kAceHeader = sizeof(ACE_HEADER);
// Header and mask of an access entry; the SID follows.
constexpr size_t kAceSidOffset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
constexpr DWORD kMaxAclSize = 0xFFFC;

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The length of a valid SID at p, or 0.
size_t SidLength(const uint8_t* p) {
  if (p == nullptr || p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES) return 0;
  return kSidHeader + 4u * p[1];
}

bool IsAccessEntryType(BYTE type) { return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE; }

// Walks a whole ACL at p; false when any entry breaks its bounds. *used is
// the offset after the last entry.
bool WalkAcl(const uint8_t* p, size_t* used) {
  if (p == nullptr) return false;
  const ACL header = Load<ACL>(p);
  if (header.AclRevision < ACL_REVISION || header.AclRevision > ACL_REVISION_DS) return false;
  if (header.AclSize < kAclHeader) return false;
  size_t offset = kAclHeader;
  for (WORD i = 0; i < header.AceCount; ++i) {
    if (offset + kAceHeader > header.AclSize) return false;
    const ACE_HEADER ace = Load<ACE_HEADER>(p + offset);
    if (ace.AceSize < kAceHeader || ace.AceSize % 4 != 0 || offset + ace.AceSize > header.AclSize) return false;
    if (IsAccessEntryType(ace.AceType)) {
      if (ace.AceSize < kAceSidOffset + kSidHeader) return false;
      const size_t sid_length = SidLength(p + offset + kAceSidOffset);
      if (sid_length == 0 || kAceSidOffset + sid_length > ace.AceSize) return false;
    }
    offset += ace.AceSize;
  }
  if (used != nullptr) *used = offset;
  return true;
}

BOOL AddAccessEntry(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid, BYTE type) {
  auto* p = reinterpret_cast<uint8_t*>(acl);
  size_t used = 0;
  if (p == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!WalkAcl(p, &used)) return Fail(ERROR_INVALID_ACL);
  if (revision < ACL_REVISION || revision > ACL_REVISION_DS) return Fail(ERROR_REVISION_MISMATCH);
  if ((flags & ~static_cast<DWORD>(VALID_INHERIT_FLAGS)) != 0) return Fail(ERROR_INVALID_FLAGS);
  const size_t sid_length = SidLength(static_cast<const uint8_t*>(sid));
  if (sid_length == 0) return Fail(ERROR_INVALID_SID);
  ACL header = Load<ACL>(p);
  const size_t size = kAceSidOffset + sid_length;
  if (used + size > header.AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  uint8_t* entry = p + used;
  Store(entry, ACE_HEADER{type, static_cast<BYTE>(flags), static_cast<WORD>(size)});
  Store(entry + kAceHeader, mask);
  std::memcpy(entry + kAceSidOffset, sid, sid_length);
  header.AceCount = static_cast<WORD>(header.AceCount + 1);
  if (revision > header.AclRevision) header.AclRevision = static_cast<BYTE>(revision);
  Store(p, header);
  return TRUE;
}

// The pointers of a descriptor in either form; false for a wrong revision.
struct DescriptorView {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  const uint8_t* owner = nullptr;
  const uint8_t* group = nullptr;
  const uint8_t* sacl = nullptr;
  const uint8_t* dacl = nullptr;
};

bool ViewDescriptor(const void* descriptor, DescriptorView& view) {
  const auto* p = static_cast<const uint8_t*>(descriptor);
  if (p == nullptr || p[0] != SECURITY_DESCRIPTOR_REVISION) return false;
  view.control = Load<SECURITY_DESCRIPTOR_CONTROL>(p + 2);
  if ((view.control & SE_SELF_RELATIVE) != 0) {
    const auto relative = Load<SECURITY_DESCRIPTOR_RELATIVE>(p);
    view.owner = relative.Owner != 0 ? p + relative.Owner : nullptr;
    view.group = relative.Group != 0 ? p + relative.Group : nullptr;
    view.sacl = relative.Sacl != 0 ? p + relative.Sacl : nullptr;
    view.dacl = relative.Dacl != 0 ? p + relative.Dacl : nullptr;
  } else {
    const auto absolute = Load<SECURITY_DESCRIPTOR>(p);
    view.owner = static_cast<const uint8_t*>(absolute.Owner);
    view.group = static_cast<const uint8_t*>(absolute.Group);
    view.sacl = reinterpret_cast<const uint8_t*>(absolute.Sacl);
    view.dacl = reinterpret_cast<const uint8_t*>(absolute.Dacl);
  }
  if ((view.control & SE_DACL_PRESENT) == 0) view.dacl = nullptr;
  if ((view.control & SE_SACL_PRESENT) == 0) view.sacl = nullptr;
  return true;
}

// An absolute descriptor the setters may change; null with the error set.
uint8_t* WritableDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  auto* p = static_cast<uint8_t*>(descriptor);
  if (p == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (p[0] != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return nullptr;
  }
  if ((Load<SECURITY_DESCRIPTOR_CONTROL>(p + 2) & SE_SELF_RELATIVE) != 0) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return nullptr;
  }
  return p;
}

void Append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

}  // namespace

bool ReadSid(const void* sid, Bytes& out) {
  const auto* p = static_cast<const uint8_t*>(sid);
  const size_t length = SidLength(p);
  if (length == 0) return false;
  out.assign(p, p + length);
  return true;
}

Bytes MakeSid(const SID_IDENTIFIER_AUTHORITY& authority, std::initializer_list<DWORD> sub_authorities) {
  Bytes sid(kSidHeader + 4 * sub_authorities.size());
  sid[0] = SID_REVISION;
  sid[1] = static_cast<uint8_t>(sub_authorities.size());
  std::memcpy(sid.data() + 2, authority.Value, 6);
  size_t offset = kSidHeader;
  for (DWORD sub : sub_authorities) {
    Store(sid.data() + offset, sub);
    offset += 4;
  }
  return sid;
}

Bytes EveryoneSid() { return MakeSid(SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}); }
Bytes AdministratorsSid() {
  return MakeSid(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
}
Bytes UsersSid() { return MakeSid(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}); }
Bytes SystemSid() { return MakeSid(SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}); }
Bytes AuthenticatedUsersSid() { return MakeSid(SECURITY_NT_AUTHORITY, {SECURITY_AUTHENTICATED_USER_RID}); }

bool ReadAcl(const void* acl, Bytes& out) {
  const auto* p = static_cast<const uint8_t*>(acl);
  size_t used = 0;
  if (!WalkAcl(p, &used)) return false;
  out.assign(p, p + used);
  ACL header = Load<ACL>(out.data());
  header.AclSize = static_cast<WORD>(used);
  Store(out.data(), header);
  return true;
}

Bytes MakeAcl(const std::vector<AllowedEntry>& entries) {
  Bytes acl(kAclHeader);
  for (const auto& entry : entries) {
    const size_t size = kAceSidOffset + entry.sid.size();
    const size_t at = acl.size();
    acl.resize(at + size);
    Store(acl.data() + at, ACE_HEADER{ACCESS_ALLOWED_ACE_TYPE, entry.flags, static_cast<WORD>(size)});
    Store(acl.data() + at + kAceHeader, entry.mask);
    std::memcpy(acl.data() + at + kAceSidOffset, entry.sid.data(), entry.sid.size());
  }
  Store(acl.data(), ACL{ACL_REVISION, 0, static_cast<WORD>(acl.size()), static_cast<WORD>(entries.size()), 0});
  return acl;
}

bool ReadDescriptor(const void* descriptor, DescriptorParts& parts, DWORD* error) {
  auto fail = [&](DWORD code) {
    if (error != nullptr) *error = code;
    return false;
  };
  parts = DescriptorParts{};
  if (descriptor == nullptr) return fail(ERROR_INVALID_SECURITY_DESCR);
  DescriptorView view;
  if (!ViewDescriptor(descriptor, view)) return fail(ERROR_UNKNOWN_REVISION);
  if (view.owner != nullptr) {
    if (!ReadSid(view.owner, parts.owner)) return fail(ERROR_INVALID_SID);
    parts.has_owner = true;
  }
  if (view.group != nullptr) {
    if (!ReadSid(view.group, parts.group)) return fail(ERROR_INVALID_SID);
    parts.has_group = true;
  }
  if ((view.control & SE_DACL_PRESENT) != 0) {
    parts.dacl_present = true;
    if (view.dacl == nullptr) {
      parts.dacl_null = true;
    } else if (!ReadAcl(view.dacl, parts.dacl)) {
      return fail(ERROR_INVALID_ACL);
    }
  }
  if (view.sacl != nullptr && !WalkAcl(view.sacl, nullptr)) return fail(ERROR_INVALID_ACL);
  parts.flags = view.control & (SE_OWNER_DEFAULTED | SE_GROUP_DEFAULTED | SE_DACL_DEFAULTED | SE_DACL_PROTECTED);
  if (error != nullptr) *error = ERROR_SUCCESS;
  return true;
}

Bytes WriteSelfRelative(const DescriptorParts& parts, SECURITY_INFORMATION information) {
  Bytes out(sizeof(SECURITY_DESCRIPTOR_RELATIVE));
  SECURITY_DESCRIPTOR_RELATIVE header{};
  header.Revision = SECURITY_DESCRIPTOR_REVISION;
  header.Control = SE_SELF_RELATIVE;
  if ((information & OWNER_SECURITY_INFORMATION) != 0 && parts.has_owner) {
    header.Owner = static_cast<DWORD>(out.size());
    header.Control |= parts.flags & SE_OWNER_DEFAULTED;
    Append(out, parts.owner);
  }
  if ((information & GROUP_SECURITY_INFORMATION) != 0 && parts.has_group) {
    header.Group = static_cast<DWORD>(out.size());
    header.Control |= parts.flags & SE_GROUP_DEFAULTED;
    Append(out, parts.group);
  }
  if ((information & DACL_SECURITY_INFORMATION) != 0 && parts.dacl_present) {
    header.Control |= SE_DACL_PRESENT | (parts.flags & (SE_DACL_DEFAULTED | SE_DACL_PROTECTED));
    if (!parts.dacl_null) {
      header.Dacl = static_cast<DWORD>(out.size());
      Append(out, parts.dacl);
    }
  }
  Store(out.data(), header);
  return out;
}

bool ReadStoredDescriptor(const uint8_t* data, size_t size, DescriptorParts& parts) {
  if (data == nullptr || size < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return false;
  const auto header = Load<SECURITY_DESCRIPTOR_RELATIVE>(data);
  if (header.Revision != SECURITY_DESCRIPTOR_REVISION || (header.Control & SE_SELF_RELATIVE) == 0) return false;
  auto sid_fits = [&](DWORD offset) {
    if (offset == 0) return true;
    if (offset >= size || size - offset < kSidHeader) return false;
    return kSidHeader + 4u * data[offset + 1] <= size - offset;
  };
  auto acl_fits = [&](DWORD offset) {
    if (offset == 0) return true;
    if (offset >= size || size - offset < kAclHeader) return false;
    return Load<ACL>(data + offset).AclSize <= size - offset;
  };
  if (!sid_fits(header.Owner) || !sid_fits(header.Group) || !acl_fits(header.Dacl) || !acl_fits(header.Sacl)) {
    return false;
  }
  return ReadDescriptor(data, parts, nullptr);
}

BOOL AnswerDescriptor(const DescriptorParts& parts, SECURITY_INFORMATION information, void* descriptor,
                      DWORD length, LPDWORD needed) {
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((information & SACL_SECURITY_INFORMATION) != 0) return Fail(ERROR_PRIVILEGE_NOT_HELD);
  const Bytes bytes = WriteSelfRelative(parts, information);
  *needed = static_cast<DWORD>(bytes.size());
  if (descriptor == nullptr || length < bytes.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(descriptor, bytes.data(), bytes.size());
  return TRUE;
}

}  // namespace standin::security

using namespace standin::security;

namespace {

// The owner and the group of an absolute descriptor: a SID pointer and its
// "defaulted" control bit each.
BOOL SetDescriptorSid(PSECURITY_DESCRIPTOR descriptor, PSID sid, BOOL defaulted, bool owner) {
  uint8_t* p = WritableDescriptor(descriptor);
  if (p == nullptr) return FALSE;
  auto sd = Load<SECURITY_DESCRIPTOR>(p);
  const auto bit = owner ? SE_OWNER_DEFAULTED : SE_GROUP_DEFAULTED;
  (owner ? sd.Owner : sd.Group) = sid;
  sd.Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~bit);
  if (defaulted) sd.Control |= bit;
  Store(p, sd);
  return TRUE;
}

BOOL GetDescriptorSid(PSECURITY_DESCRIPTOR descriptor, PSID* sid, LPBOOL defaulted, bool owner) {
  DescriptorView view;
  if (sid == nullptr || defaulted == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!ViewDescriptor(descriptor, view)) return Fail(ERROR_UNKNOWN_REVISION);
  *sid = const_cast<uint8_t*>(owner ? view.owner : view.group);
  const auto bit = owner ? SE_OWNER_DEFAULTED : SE_GROUP_DEFAULTED;
  *defaulted = (view.control & bit) != 0 ? TRUE : FALSE;
  return TRUE;
}

}  // namespace

extern "C" {

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1, DWORD sub2,
                              DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
  if (authority == nullptr || sid == nullptr || count > 8) return Fail(ERROR_INVALID_PARAMETER);
  *sid = nullptr;
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  const size_t length = kSidHeader + 4u * count;
  auto* p = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, length));
  if (p == nullptr) return FALSE;  // HeapAlloc set the error
  p[0] = SID_REVISION;
  p[1] = count;
  std::memcpy(p + 2, authority->Value, 6);
  std::memcpy(p + kSidHeader, subs, 4u * count);
  *sid = p;
  return TRUE;
}

PVOID FreeSid(PSID sid) {
  if (sid == nullptr) return nullptr;
  return HeapFree(GetProcessHeap(), 0, sid) ? nullptr : sid;
}

BOOL IsValidSid(PSID sid) {
  if (SidLength(static_cast<const uint8_t*>(sid)) == 0) return Fail(ERROR_INVALID_SID);
  return TRUE;
}

DWORD GetLengthSid(PSID sid) { return static_cast<DWORD>(SidLength(static_cast<const uint8_t*>(sid))); }

BOOL CopySid(DWORD length, PSID destination, PSID source) {
  const size_t needed = SidLength(static_cast<const uint8_t*>(source));
  if (needed == 0) return Fail(ERROR_INVALID_SID);
  if (destination == nullptr || length < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memmove(destination, source, needed);
  return TRUE;
}

BOOL EqualSid(PSID a, PSID b) {
  const size_t length_a = SidLength(static_cast<const uint8_t*>(a));
  const size_t length_b = SidLength(static_cast<const uint8_t*>(b));
  if (length_a == 0 || length_b == 0) return Fail(ERROR_INVALID_SID);
  SetLastError(ERROR_SUCCESS);
  return length_a == length_b && std::memcmp(a, b, length_a) == 0 ? TRUE : FALSE;
}

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (acl == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (length < kAclHeader) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (length > kMaxAclSize || length % 4 != 0) return Fail(ERROR_INVALID_PARAMETER);
  if (revision < ACL_REVISION || revision > ACL_REVISION_DS) return Fail(ERROR_INVALID_PARAMETER);
  std::memset(acl, 0, kAclHeader);
  Store(reinterpret_cast<uint8_t*>(acl), ACL{static_cast<BYTE>(revision), 0, static_cast<WORD>(length), 0, 0});
  return TRUE;
}

BOOL IsValidAcl(PACL acl) {
  if (!WalkAcl(reinterpret_cast<const uint8_t*>(acl), nullptr)) return Fail(ERROR_INVALID_ACL);
  return TRUE;
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) {
  return AddAccessEntry(acl, revision, 0, mask, sid, ACCESS_ALLOWED_ACE_TYPE);
}

BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid) {
  return AddAccessEntry(acl, revision, flags, mask, sid, ACCESS_ALLOWED_ACE_TYPE);
}

BOOL AddAccessDeniedAceEx(PACL acl, DWORD revision, DWORD flags, ACCESS_MASK mask, PSID sid) {
  return AddAccessEntry(acl, revision, flags, mask, sid, ACCESS_DENIED_ACE_TYPE);
}

BOOL GetAce(PACL acl, DWORD index, LPVOID* ace) {
  auto* p = reinterpret_cast<uint8_t*>(acl);
  if (ace == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *ace = nullptr;
  if (!WalkAcl(p, nullptr)) return Fail(ERROR_INVALID_ACL);
  const ACL header = Load<ACL>(p);
  if (index >= header.AceCount) return Fail(ERROR_INVALID_PARAMETER);
  size_t offset = kAclHeader;
  for (DWORD i = 0; i < index; ++i) offset += Load<ACE_HEADER>(p + offset).AceSize;
  *ace = p + offset;
  return TRUE;
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (descriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
  SECURITY_DESCRIPTOR fresh{};
  fresh.Revision = SECURITY_DESCRIPTOR_REVISION;
  std::memcpy(descriptor, &fresh, sizeof fresh);
  return TRUE;
}

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  DescriptorParts parts;
  DWORD error = ERROR_SUCCESS;
  if (!ReadDescriptor(descriptor, parts, &error)) return Fail(ERROR_INVALID_SECURITY_DESCR);
  return TRUE;
}

DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
  DescriptorView view;
  DescriptorParts parts;
  if (!ViewDescriptor(descriptor, view) || !ReadDescriptor(descriptor, parts, nullptr)) return 0;
  auto acl_size = [](const uint8_t* acl) -> size_t { return acl == nullptr ? 0 : Load<ACL>(acl).AclSize; };
  const auto* base = static_cast<const uint8_t*>(descriptor);
  if ((view.control & SE_SELF_RELATIVE) != 0) {
    size_t end = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
    auto extend = [&](const uint8_t* part, size_t size) {
      if (part != nullptr) end = std::max(end, static_cast<size_t>(part - base) + size);
    };
    extend(view.owner, SidLength(view.owner));
    extend(view.group, SidLength(view.group));
    extend(view.sacl, acl_size(view.sacl));
    extend(view.dacl, acl_size(view.dacl));
    return static_cast<DWORD>(end);
  }
  return static_cast<DWORD>(sizeof(SECURITY_DESCRIPTOR) + SidLength(view.owner) + SidLength(view.group) +
                            acl_size(view.sacl) + acl_size(view.dacl));
}

BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL* control,
                                  LPDWORD revision) {
  const auto* p = static_cast<const uint8_t*>(descriptor);
  if (p == nullptr || control == nullptr || revision == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *revision = p[0];
  if (p[0] != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
  *control = Load<SECURITY_DESCRIPTOR_CONTROL>(p + 2);
  return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted) {
  uint8_t* p = WritableDescriptor(descriptor);
  if (p == nullptr) return FALSE;
  auto sd = Load<SECURITY_DESCRIPTOR>(p);
  sd.Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  sd.Dacl = nullptr;
  if (present) {
    sd.Control |= SE_DACL_PRESENT;
    if (defaulted) sd.Control |= SE_DACL_DEFAULTED;
    sd.Dacl = dacl;
  }
  Store(p, sd);
  return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl, LPBOOL defaulted) {
  DescriptorView view;
  if (present == nullptr || dacl == nullptr || defaulted == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!ViewDescriptor(descriptor, view)) return Fail(ERROR_UNKNOWN_REVISION);
  *present = (view.control & SE_DACL_PRESENT) != 0 ? TRUE : FALSE;
  *dacl = *present ? reinterpret_cast<PACL>(const_cast<uint8_t*>(view.dacl)) : nullptr;
  *defaulted = (view.control & SE_DACL_DEFAULTED) != 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted) {
  return SetDescriptorSid(descriptor, owner, defaulted, true);
}

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner, LPBOOL defaulted) {
  return GetDescriptorSid(descriptor, owner, defaulted, true);
}

BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted) {
  return SetDescriptorSid(descriptor, group, defaulted, false);
}

BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID* group, LPBOOL defaulted) {
  return GetDescriptorSid(descriptor, group, defaulted, false);
}

}  // extern "C"

// Security family: SIDs, ACLs and descriptors in caller memory, the
// descriptors kept per file, and tokens.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine_copy.h"
#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/registry/registry.h"
#include "platform/kernel/sync.h"
#include "platform/security/security.h"
#include "platform/spooler/spooler.h"

namespace {

// A SID from the process heap, freed at the end of the scope.
class HeapSid {
 public:
  // Takes at most eight sub-authorities, the size of s. AllocateAndInitializeSid has a fixed list
  // of eight, so the unused slots are passed as zero and the count tells it how many belong to the
  // SID.
  HeapSid(SID_IDENTIFIER_AUTHORITY authority, std::initializer_list<DWORD> subs) {
    DWORD s[8] = {};
    size_t i = 0;
    for (DWORD sub : subs) s[i++] = sub;
    EXPECT_TRUE(AllocateAndInitializeSid(&authority, static_cast<BYTE>(subs.size()), s[0], s[1], s[2], s[3], s[4],
                                         s[5], s[6], s[7], &sid_));
  }
  ~HeapSid() { EXPECT_EQ(FreeSid(sid_), nullptr); }
  // The destructor frees sid_, so a copy would free the same block twice. With no move constructor
  // either, Everyone() and Administrators() can return a HeapSid only because the returned
  // temporary is built directly in the caller's variable.
  HeapSid(const HeapSid&) = delete;
  HeapSid& operator=(const HeapSid&) = delete;
  PSID get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

// One sub-authority, so the SID is 8 + 4 = 12 bytes long. The sizes worked out in the tests below
// rest on this and on the 16 bytes of the administrators' SID.
HeapSid Everyone() { return HeapSid(SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}); }
HeapSid Administrators() {
  return HeapSid(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
}

// An absolute descriptor with an owner and a one-entry DACL, as the driver
// builds it for its data folder.
struct OpenDescriptor {
  // The descriptor is absolute: it keeps pointers to acl and to the owner SID. The object must
  // therefore not be copied or moved, and the owner's HeapSid must outlive it. The grantee's SID
  // is copied into the entry. A null owner leaves the descriptor without one, which some tests
  // need.
  explicit OpenDescriptor(PSID owner, PSID grantee, ACCESS_MASK mask = FILE_ALL_ACCESS,
                          BYTE flags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) {
    EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    // The ACL must be initialized before an entry is added, because the add reads the size and the
    // entry count from its header.
    EXPECT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION));
    EXPECT_TRUE(AddAccessAllowedAceEx(reinterpret_cast<PACL>(acl), ACL_REVISION, flags, mask, grantee));
    EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl), FALSE));
    if (owner != nullptr) {
      EXPECT_TRUE(SetSecurityDescriptorOwner(&descriptor, owner, FALSE));
    }
  }
  SECURITY_DESCRIPTOR descriptor{};
  // ACLs need DWORD alignment. 64 bytes leave room to spare: the header takes 8 and an entry for a
  // one-sub-authority SID takes 20, so 28 are used.
  alignas(4) uint8_t acl[64] = {};
};

// What GetFileSecurityW answers, decoded.
struct FileSecurity {
  // Stays false when either query fails. The other fields then keep their defaults and say nothing
  // about the file.
  bool ok = false;
  std::u16string owner;
  // Tells a missing DACL from a present one that is null or has no entries; entries is empty in
  // all three cases.
  bool dacl_present = false;
  // Kept in the order of the ACL, so comparing two of these vectors also compares the order of the
  // entries.
  std::vector<std::tuple<BYTE, BYTE, ACCESS_MASK, std::u16string>> entries;  // type, flags, mask, SID
};

// Asks twice: first with no buffer to learn the size, then with one that fits. The owner and every
// DACL entry are turned into plain values, so the result holds no pointer into the buffer.
FileSecurity ReadFileSecurity(const char16_t* path) {
  FileSecurity result;
  DWORD needed = 0;
  // Without a buffer the call has to fail with ERROR_INSUFFICIENT_BUFFER. Success or another
  // error, such as a missing file, means there is no usable size, and the result goes back with ok
  // false.
  if (GetFileSecurityW(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return result;
  }
  // 32-bit elements give the descriptor the alignment it needs. The count rounds up: 36 bytes make
  // 9 elements, 37 make 10.
  std::vector<uint32_t> buffer((needed + 3) / 4);
  if (!GetFileSecurityW(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, buffer.data(), needed,
                        &needed)) {
    return result;
  }
  // The owner and the DACL found below point into buffer, so they are only usable until this
  // function returns.
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  EXPECT_TRUE(GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted));
  result.owner = standin::SidToText(owner);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted));
  result.dacl_present = present != FALSE;
  // A null DACL can be reported as present, so the pointer is tested and not the flag.
  if (dacl != nullptr) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      EXPECT_TRUE(GetAce(dacl, i, &ace));
      // The allowed-entry layout is used for whatever type is found; the type is stored as well,
      // so a comparison would show a different one. The SID lies inside the entry, starting at
      // SidStart.
      auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      result.entries.emplace_back(entry->Header.AceType, entry->Header.AceFlags, entry->Mask,
                                  standin::SidToText(&entry->SidStart));
    }
  }
  result.ok = true;
  return result;
}

// Leaves an empty file, also when one was there before, since CREATE_ALWAYS truncates it. The
// handle is opened without sharing and closed at once, so that later opens are not refused because
// of it.
bool MakeFile(const char16_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

constexpr char16_t kFile[] = u"C:\\data.ini";
constexpr char16_t kAdmins[] = u"S-1-5-32-544";
constexpr char16_t kEveryone[] = u"S-1-1-0";

class SecurityTest : public tqdx::test::MachineRootTest {};

TEST_F(SecurityTest, SidsAclsAndDescriptorsInCallerMemory) {
  HeapSid everyone = Everyone();
  HeapSid admins = Administrators();
  EXPECT_EQ(standin::SidToText(everyone.get()), kEveryone);
  EXPECT_EQ(standin::SidToText(admins.get()), kAdmins);
  // 8 bytes of fixed part plus two sub-authorities of 4 bytes each.
  EXPECT_EQ(GetLengthSid(admins.get()), 16u);
  EXPECT_FALSE(EqualSid(everyone.get(), admins.get()));
  uint8_t copy[16] = {};
  // 12 bytes would hold a SID with one sub-authority; this one needs 16.
  EXPECT_FALSE(CopySid(12, copy, admins.get()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(CopySid(sizeof copy, copy, admins.get()));
  EXPECT_TRUE(EqualSid(copy, admins.get()));

  // An ACL holds what fits and refuses the rest.
  alignas(4) uint8_t acl_bytes[8 + 20 + 24] = {};
  // The array is sized to be filled exactly: an 8-byte ACL header, 8 + 12 = 20 bytes for the first
  // entry and 8 + 16 = 24 for the second, 52 in all.
  auto* acl = reinterpret_cast<PACL>(acl_bytes);
  ASSERT_TRUE(InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION));
  EXPECT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, 0x1F01FF,
                                    everyone.get()));
  // The entry itself would fit, as 28 of the 52 bytes are used and it needs 24. The refusal is
  // thus about the flag byte, and it must not use up the room the next add relies on.
  EXPECT_FALSE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0x40, 1, admins.get()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ_EXECUTE, admins.get()));
  // All 52 bytes are taken, so even the smaller entry is refused. The count of 2 below shows that
  // neither refused add left a trace.
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 1, everyone.get()));
  EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);
  EXPECT_EQ(acl->AceCount, 2);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &ace));
  auto* first = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(first->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(first->Header.AceFlags, 3);
  EXPECT_EQ(first->Header.AceSize, 20);
  EXPECT_EQ(first->Mask, 0x1F01FFu);
  EXPECT_TRUE(EqualSid(&first->SidStart, everyone.get()));
  // Indexes start at zero, so 2 is one past the last entry.
  EXPECT_FALSE(GetAce(acl, 2, &ace));
  EXPECT_TRUE(IsValidAcl(acl));
  // The first entry ends at byte 28 and still fits in 30, but the second runs to byte 52.
  acl->AclSize = 30;  // the entries no longer fit
  EXPECT_FALSE(IsValidAcl(acl));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ACL);
  // The true size has to be back before the ACL goes into the descriptor, whose validity and
  // length are checked below.
  acl->AclSize = sizeof acl_bytes;

  SECURITY_DESCRIPTOR descriptor{};
  EXPECT_FALSE(InitializeSecurityDescriptor(&descriptor, 2));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, admins.get(), FALSE));
  EXPECT_TRUE(IsValidSecurityDescriptor(&descriptor));
  // An absolute descriptor takes 40 bytes with 64-bit pointers, the owner SID 16 and the ACL 52,
  // so 108 are expected.
  EXPECT_EQ(GetSecurityDescriptorLength(&descriptor), 40u + 16u + sizeof acl_bytes);
  BOOL present = FALSE;
  // Both flags start with the opposite of the expected answer, so the checks fail if the call does
  // not write them.
  BOOL defaulted = TRUE;
  PACL read_acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(&descriptor, &present, &read_acl, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  // The same pointer comes back: the descriptor refers to the caller's ACL and holds no copy, so
  // the ACL must live as long as the descriptor is used.
  EXPECT_EQ(read_acl, acl);

  // Setters refuse a self-relative descriptor.
  alignas(4) uint8_t relative[20] = {SECURITY_DESCRIPTOR_REVISION, 0, 0, 0x80};
  // The fourth byte of the array is the high byte of the little-endian control word, so 0x80 there
  // sets the self-relative bit, 0x8000. Such a descriptor holds offsets, so a caller's pointer
  // cannot be stored in it.
  EXPECT_FALSE(SetSecurityDescriptorOwner(relative, admins.get(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
}

TEST_F(SecurityTest, SidAllocationComesFromTheProcessHeap) {
  // The count is compared with this starting value and not with zero, so blocks that were already
  // live do not matter.
  const long before = standin::LiveHeapBlocks();
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  // A non-null start value, so the null check below proves that the failed call cleared the
  // output.
  PSID sid = reinterpret_cast<PSID>(1);
  // Must come right before the call it is meant for. The failure is spent there, as the same
  // request succeeds further down.
  standin::InjectAllocationFailure(0, 1);
  EXPECT_FALSE(AllocateAndInitializeSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
  EXPECT_EQ(sid, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // Nine is more than the eight sub-authorities the call has parameters for.
  EXPECT_FALSE(AllocateAndInitializeSid(&world, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
  // Exactly one block more: a SID is a single block, and the two failed calls left none behind.
  EXPECT_EQ(standin::LiveHeapBlocks(), before + 1);
  EXPECT_EQ(FreeSid(sid), nullptr);
  EXPECT_EQ(standin::LiveHeapBlocks(), before);
}

TEST_F(SecurityTest, FileDescriptorIsStoredAndReadBack) {
  ASSERT_TRUE(MakeFile(kFile));
  // An untouched file answers the default descriptor.
  FileSecurity initial = ReadFileSecurity(kFile);
  ASSERT_TRUE(initial.ok);
  EXPECT_EQ(initial.owner, kAdmins);
  ASSERT_EQ(initial.entries.size(), 3u);
  // The default entries are marked as inherited, which sets them apart from the explicit entry
  // stored below.
  EXPECT_EQ(std::get<1>(initial.entries[0]), INHERITED_ACE);

  HeapSid everyone = Everyone();
  HeapSid admins = Administrators();
  OpenDescriptor open(admins.get(), everyone.get());
  ASSERT_TRUE(SetFileSecurityW(kFile, DACL_SECURITY_INFORMATION, &open.descriptor));
  FileSecurity after = ReadFileSecurity(kFile);
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.owner, kAdmins);  // only the DACL was asked for
  ASSERT_EQ(after.entries.size(), 1u);
  // The flag value 3 is OBJECT_INHERIT_ACE, 1, plus CONTAINER_INHERIT_ACE, 2, the default flags of
  // OpenDescriptor.
  EXPECT_EQ(after.entries[0], std::make_tuple(ACCESS_ALLOWED_ACE_TYPE, BYTE{3}, ACCESS_MASK{0x1F01FF},
                                              std::u16string(kEveryone)));

  // Another spelling of the path reaches the same record; a folder has one
  // of its own.
  EXPECT_EQ(ReadFileSecurity(u"c:\\DATA.INI").entries, after.entries);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
  ASSERT_TRUE(SetFileSecurityW(u"C:\\folder", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               &open.descriptor));
  EXPECT_EQ(ReadFileSecurity(u"C:\\folder").entries, after.entries);

  // The record belongs to the file: a new file of the same name starts over.
  ASSERT_TRUE(DeleteFileW(kFile));
  ASSERT_TRUE(MakeFile(kFile));
  // Back to the three default entries. The one stored entry would still show if records were kept
  // by path.
  EXPECT_EQ(ReadFileSecurity(kFile).entries.size(), 3u);
}

TEST_F(SecurityTest, FileSecurityErrors) {
  ASSERT_TRUE(MakeFile(kFile));
  HeapSid everyone = Everyone();
  // Has a DACL but no owner, so the same descriptor also serves the case of an owner asked for and
  // not supplied.
  OpenDescriptor open(nullptr, everyone.get());
  EXPECT_FALSE(SetFileSecurityW(u"C:\\missing.ini", DACL_SECURITY_INFORMATION, &open.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Here the folder is missing as well, which gives a different error from a missing file in an
  // existing folder.
  EXPECT_FALSE(SetFileSecurityW(u"C:\\no\\missing.ini", DACL_SECURITY_INFORMATION, &open.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SetFileSecurityW(kFile, SACL_SECURITY_INFORMATION, &open.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  // Owner asked for but the descriptor names none.
  EXPECT_FALSE(SetFileSecurityW(kFile, OWNER_SECURITY_INFORMATION, &open.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_OWNER);

  DWORD needed = 0;
  uint32_t small[4] = {};
  EXPECT_FALSE(GetFileSecurityW(kFile, OWNER_SECURITY_INFORMATION, small, sizeof small, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // 20 bytes for the self-relative header and 16 for the administrators' SID. The DACL was not
  // asked for and does not count. The buffer offered has only 16 bytes, and the needed size is
  // reported although the call fails.
  EXPECT_EQ(needed, 20u + 16u);
}

TEST_F(SecurityTest, OnlyAdministratorsAndOwnersChangeDescriptors) {
  ASSERT_TRUE(MakeFile(kFile));
  HeapSid everyone = Everyone();
  HeapSid admins = Administrators();
  OpenDescriptor owned_by_admins(admins.get(), everyone.get());
  OpenDescriptor owned_by_everyone(everyone.get(), everyone.get());
  constexpr SECURITY_INFORMATION kBoth = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

  // The file was made before the switch and belongs to the administrators, so this caller is
  // neither its owner nor an administrator.
  standin::SetCallerRole(standin::CallerRole::User);
  EXPECT_FALSE(SetFileSecurityW(kFile, kBoth, &owned_by_admins.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetFileSecurityW(kFile, DACL_SECURITY_INFORMATION, &owned_by_admins.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFileSecurity(kFile).entries.size(), 3u);  // unchanged

  standin::SetCallerRole(standin::CallerRole::Administrator);
  // Being an administrator does not allow just any owner: a descriptor naming Everyone is refused
  // with an error about the owner, not about access.
  EXPECT_FALSE(SetFileSecurityW(kFile, kBoth, &owned_by_everyone.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_OWNER);
  EXPECT_TRUE(SetFileSecurityW(kFile, kBoth, &owned_by_admins.descriptor));
  EXPECT_EQ(ReadFileSecurity(kFile).entries.size(), 1u);
}

TEST_F(SecurityTest, LinksAreFollowedButNeverOutOfTheRoot) {
  ASSERT_TRUE(MakeFile(kFile));
  // The links are made on the host, so their targets are host paths that the platform layer has to
  // resolve and check itself.
  ASSERT_EQ(symlink(HostPath(kFile).c_str(), (HostPath(u"C:\\") + "/link.ini").c_str()), 0);
  // The name begins with the root's own path, so a check that only compared leading characters
  // would take this file to be inside the root.
  const std::string outside = root() + "-outside";
  std::ofstream(outside) << "x";
  ASSERT_EQ(symlink(outside.c_str(), (HostPath(u"C:\\") + "/away.ini").c_str()), 0);

  HeapSid everyone = Everyone();
  OpenDescriptor open(nullptr, everyone.get());
  ASSERT_TRUE(SetFileSecurityW(u"C:\\link.ini", DACL_SECURITY_INFORMATION, &open.descriptor));
  EXPECT_EQ(ReadFileSecurity(kFile).entries.size(), 1u);  // the target's descriptor
  EXPECT_FALSE(SetFileSecurityW(u"C:\\away.ini", DACL_SECURITY_INFORMATION, &open.descriptor));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The file lies beside the root, not in it, so the test removes it itself.
  unlink(outside.c_str());
}

// The DACL of what GetKernelObjectSecurity answers for a handle: -1 when
// it fails, 0 for a null DACL, else the number of entries.
int HandleDaclEntries(HANDLE handle) {
  // A fixed buffer is used with no size query first, so a descriptor of more than 256 bytes would
  // also give -1. An empty DACL gives 0 just as a null one does.
  alignas(8) uint8_t buffer[256] = {};
  DWORD needed = 0;
  if (!GetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, buffer, sizeof buffer, &needed)) return -1;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(buffer, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  return dacl == nullptr ? 0 : dacl->AceCount;
}

TEST_F(SecurityTest, HandlesReachTheDescriptorOfTheFileTheyOpened) {
  ASSERT_TRUE(MakeFile(kFile));
  const std::string drive = HostPath(u"C:\\");
  // The hard link is a second name for the same inode, while the symbolic link below is an inode
  // of its own. The test relies on this: second.ini shares the file's descriptor and link.ini can
  // have a separate one.
  ASSERT_EQ(link(HostPath(kFile).c_str(), (drive + "/second.ini").c_str()), 0);
  ASSERT_EQ(symlink(HostPath(kFile).c_str(), (drive + "/link.ini").c_str()), 0);
  HeapSid everyone = Everyone();
  OpenDescriptor open(nullptr, everyone.get());
  // SetSecurityInfo takes the bare ACL and owner SID, not a descriptor, so only this part of open
  // is used.
  PACL open_dacl = reinterpret_cast<PACL>(open.acl);
  // Several handles to the same file are open at once below, so each open has to share all access
  // with the others.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  // Through the file's handle: the file's one descriptor, under each name.
  HANDLE file = CreateFileW(kFile, READ_CONTROL | WRITE_DAC, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(HandleDaclEntries(file), 3);
  EXPECT_EQ(SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, open_dacl, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(HandleDaclEntries(file), 1);
  EXPECT_EQ(ReadFileSecurity(kFile).entries.size(), 1u);
  EXPECT_EQ(ReadFileSecurity(u"C:\\second.ini").entries.size(), 1u);

  // Through the link opened as itself: the link's own, never the file's.
  HANDLE link_itself = CreateFileW(u"C:\\link.ini", READ_CONTROL | WRITE_DAC, kShare, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(link_itself, INVALID_HANDLE_VALUE);
  EXPECT_EQ(HandleDaclEntries(link_itself), 3);
  // With the DACL asked for and a null pointer given, a null DACL is stored, which is not the same
  // as leaving the DACL unchanged.
  EXPECT_EQ(SetSecurityInfo(link_itself, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(HandleDaclEntries(link_itself), 0);  // a null DACL
  EXPECT_EQ(HandleDaclEntries(file), 1);
  CloseHandle(link_itself);

  // What a handle may do follows the rights it was opened with, then the
  // caller's.
  HANDLE reader = CreateFileW(kFile, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
  // Opened for changing the DACL only, without READ_CONTROL. It serves both to show that reading
  // is refused and, further down, that the right on the handle alone is not enough.
  HANDLE bare = CreateFileW(kFile, WRITE_DAC, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
  // A valid handle of another kind, so the error it gives is about the type of object and not
  // about a closed or null handle.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HeapSid admins = Administrators();
  struct Case {
    const char* what;
    HANDLE handle;
    SE_OBJECT_TYPE type;
    SECURITY_INFORMATION information;
    DWORD error;
  };
  // Each row has one reason to be refused. The handle file carries READ_CONTROL and WRITE_DAC, so
  // it lacks only WRITE_OWNER in the second row, and in the fourth only the object type is wrong.
  const Case cases[] = {
      {"DACL without WRITE_DAC", reader, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, ERROR_ACCESS_DENIED},
      {"owner without WRITE_OWNER", file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, ERROR_ACCESS_DENIED},
      {"SACL", file, SE_FILE_OBJECT, SACL_SECURITY_INFORMATION, ERROR_PRIVILEGE_NOT_HELD},
      {"not a file object", file, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, ERROR_INVALID_PARAMETER},
      {"not a file handle", mutex, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An owner and a DACL are passed in every case, so no refusal can be put down to a missing
    // argument.
    EXPECT_EQ(SetSecurityInfo(c.handle, c.type, c.information, admins.get(), nullptr, open_dacl, nullptr), c.error);
  }
  EXPECT_EQ(HandleDaclEntries(bare), -1);  // reading takes READ_CONTROL
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  standin::SetCallerRole(standin::CallerRole::User);
  // This handle does carry WRITE_DAC, so the refusal comes from the caller's role at the time of
  // the call.
  EXPECT_EQ(SetSecurityInfo(bare, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, open_dacl, nullptr),
            ERROR_ACCESS_DENIED);  // neither an administrator nor the owner
  standin::SetCallerRole(standin::CallerRole::Administrator);
  for (HANDLE handle : {file, reader, bare, mutex}) CloseHandle(handle);
}

TEST_F(SecurityTest, TokensFollowTheCallerAndTheThreadsImpersonation) {
  HANDLE token = nullptr;
  // The thread does not impersonate anyone yet, so it has no token of its own.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  // The pseudo handle is valid but names a thread, and a process is required.
  EXPECT_FALSE(OpenProcessToken(GetCurrentThread(), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));

  HeapSid admins = Administrators();
  HeapSid everyone = Everyone();
  BOOL member = FALSE;
  ASSERT_TRUE(CheckTokenMembership(token, admins.get(), &member));
  EXPECT_TRUE(member);
  // A token keeps the groups it was opened with; a null token follows the
  // caller as it is now.
  standin::SetCallerRole(standin::CallerRole::User);
  ASSERT_TRUE(CheckTokenMembership(token, admins.get(), &member));
  EXPECT_TRUE(member);
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins.get(), &member));
  EXPECT_FALSE(member);
  ASSERT_TRUE(CheckTokenMembership(nullptr, everyone.get(), &member));
  EXPECT_TRUE(member);
  EXPECT_TRUE(CloseHandle(token));
  // The token value is used after its handle was closed on purpose, to show that a closed token is
  // refused and not treated like a null one.
  EXPECT_FALSE(CheckTokenMembership(token, everyone.get(), &member));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_TRUE(CloseHandle(token));
  // The caller's role is still User, so the administrators' membership found next can only come
  // from the impersonation.
  standin::ImpersonateUser(u"Service", true);
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins.get(), &member));
  EXPECT_TRUE(member);
  EXPECT_TRUE(RevertToSelf());
  // Reverting takes the thread's token away, so opening it fails as it did at the start.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
}

}  // namespace

// A copied machine root answers as the original: attributes and descriptors
// stay with the copied files (the stand-in ties them to inodes), entries
// that no longer held in the original hold for nothing in the copy, the
// registry and the bytes come along, and the copy is a machine of its own.
TEST_F(SecurityTest, ACopiedRootAnswersAsTheOriginal) {
  HeapSid everyone = Everyone();
  HeapSid admins = Administrators();
  OpenDescriptor open(admins.get(), everyone.get());
  ASSERT_TRUE(MakeFile(kFile));
  ASSERT_TRUE(SetFileSecurityW(kFile, DACL_SECURITY_INFORMATION, &open.descriptor));
  ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\folder", FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileSecurityW(u"C:\\folder", DACL_SECURITY_INFORMATION, &open.descriptor));
  // A file the host replaced behind the stand-in's back: its old entry and
  // record hold for nothing.
  ASSERT_TRUE(MakeFile(u"C:\\replaced.ini"));
  // The attribute and the descriptor are set before the file is replaced, so there is an old entry
  // that could wrongly turn up later.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\replaced.ini", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileSecurityW(u"C:\\replaced.ini", DACL_SECURITY_INFORMATION, &open.descriptor));
  const std::string replaced = HostPath(u"C:\\replaced.ini");
  {
    // The new file is made before the old goes, so it cannot take its inode.
    std::ofstream(replaced + ".new") << "new";
    // The rename keeps the name and brings in the new inode. The temporary stream above is closed
    // at the end of its statement, so the content is written by then.
    ASSERT_EQ(std::rename((replaced + ".new").c_str(), replaced.c_str()), 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Copied", &key), ERROR_SUCCESS);
  const DWORD five = 5;
  ASSERT_EQ(RegSetValueExW(key, u"Five", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof five),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Read before the copy is made, as the values the copy has to match.
  const FileSecurity file_security = ReadFileSecurity(kFile);
  const FileSecurity folder_security = ReadFileSecurity(u"C:\\folder");
  const FileSecurity replaced_security = ReadFileSecurity(u"C:\\replaced.ini");
  ASSERT_TRUE(file_security.ok && folder_security.ok && replaced_security.ok);
  ASSERT_EQ(file_security.entries.size(), 1u);
  // Makes sure that the replacement already shows the defaults in the original; otherwise the
  // comparison with the copy would prove little.
  ASSERT_EQ(replaced_security.entries.size(), 3u);  // the default
  ASSERT_EQ(GetFileAttributesW(u"C:\\replaced.ini"), DWORD{FILE_ATTRIBUTE_ARCHIVE});

  const std::string original = root();
  const std::string copy = original + "-copy";
  ASSERT_TRUE(standin::CopyMachineRoot(original, copy));
  ASSERT_TRUE(standin::SetMachineRoot(copy));
  // The root is switched first and the state reset after it, here and again on the way back to the
  // original.
  standin::ResetPlatformState();
  EXPECT_EQ(GetFileAttributesW(kFile), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN});
  // The directory attribute is reported although only FILE_ATTRIBUTE_SYSTEM was set on the folder.
  EXPECT_EQ(GetFileAttributesW(u"C:\\folder"), DWORD{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY});
  EXPECT_EQ(GetFileAttributesW(u"C:\\replaced.ini"), DWORD{FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(ReadFileSecurity(kFile).entries, file_security.entries);
  EXPECT_EQ(ReadFileSecurity(u"C:\\folder").entries, folder_security.entries);
  EXPECT_EQ(ReadFileSecurity(u"C:\\replaced.ini").entries, replaced_security.entries);
  DWORD value = 0;
  // Goes in as the room available in bytes and comes back as the size of the stored value.
  DWORD size = sizeof value;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Copied", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"Five", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(value, 5u);

  // The copy's files are its own: a change there leaves the original alone.
  ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_NORMAL));
  {
    // HostPath has to follow the root now in force, the copy. If it still led to the original, the
    // check for empty content at the end would fail.
    std::ofstream(HostPath(kFile)) << "changed";
  }
  ASSERT_TRUE(standin::SetMachineRoot(original));
  standin::ResetPlatformState();
  // The copy's file was just set to FILE_ATTRIBUTE_NORMAL, so finding the old attributes here
  // shows that the two roots keep separate records.
  EXPECT_EQ(GetFileAttributesW(kFile), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN});
  std::ifstream in(HostPath(kFile));
  // MakeFile left the file empty. If the copy had been made with hard links, the word written
  // there would show up here.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
  std::error_code ignored;
  // The copy lies beside the original root, so it is removed here. The error code overload keeps a
  // failed cleanup from throwing.
  std::filesystem::remove_all(copy, ignored);
}

/*
 * Refreshes, deletes and copies files for the driver, and prepares its data root folder with an
 * owner and a DACL. The refresh functions work out a source and a target path and hand both to
 * CopyIfNeeded, which decides by presence or by write time whether CopyFileAsArchive runs. The
 * security functions build a descriptor in one heap block, pass it through SecureTreeOnce to
 * SecureTree, and from there to SecureEntry for the path and for the driver's own files inside it.
 * SecureTreeOnce frees the descriptor, so it is built anew for each call. Nothing is kept between
 * calls; failures come back as false.
 */
#include "code64/common/core/text_convert.h"
#include "code64/common/store/driver_files.h"

#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/environment.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_sections.h"
#include "platform/security/security.h"
#include "platform/win32.h"

namespace {

// Opening a file with this mode leaves others free to read, write, rename or delete it while the
// handle is held.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Symbolic links and junctions report it in their attributes and find data.
constexpr DWORD kReparsePointAttribute = FILE_ATTRIBUTE_REPARSE_POINT;
// The access that the single entry of BuildOpenDaclDescriptor grants.
constexpr ACCESS_MASK kOpenAccess = 0x001F01FF;
constexpr char16_t kDefaultDataRootName[] = u"_tqdx";

// The view borrows the caller's buffer, so the text must outlive it. Null reads as empty text,
// which lets callers test for both with empty().
std::u16string_view View(const WCHAR* text) {
  if (text == nullptr) return {};
  size_t length = 0;
  while (text[length] != 0) ++length;
  return {text, length};
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
// for a link. IsFolder needs the same guard.
bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReparsePointAttribute) != 0;
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The paths of the plain files directly inside a folder: no ".", "..",
// sub-folder or link. False when the folder cannot be listed.
bool ListOwnFiles(const std::u16string& folder, std::vector<std::u16string>& files) {
  files.clear();
  const std::u16string pattern = folder + u"\\*";
  // One place is kept for the terminating zero: with MAX_PATH at 260, the folder may have at most
  // 257 characters before the two of "\*" are added.
  if (pattern.size() >= MAX_PATH) return false;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to the
    // next entry.
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | kReparsePointAttribute)) != 0) continue;
    const std::u16string path = folder + u"\\" + data.cFileName;
    // A path that is too long is left out without changing the answer, so true does not prove that
    // the list is complete.
    if (path.size() < MAX_PATH) files.push_back(path);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return true;
}

// The entries of a folder that the maintenance may touch: plain files of
// the driver's own (no ".", "..", sub-folder or link by what the listing
// says; the handle checks again). False when the folder cannot be listed.
bool ListDriverFiles(const std::u16string& folder, std::vector<std::u16string>& files) {
  std::vector<std::u16string> all;
  if (!ListOwnFiles(folder, all)) return false;
  files.clear();
  for (std::u16string& path : all) {
    // The name is checked while the string still holds it; only then is the string moved into the
    // result.
    if (IsDriverDataRootFile(FindFileNamePart(path.c_str()))) files.push_back(std::move(path));
  }
  return true;
}

// kSkipped is kept apart from kFailed because SecureTree treats them differently: the path itself
// must be kSecured, while for a file inside it only kFailed counts against the result.
enum class SecureOutcome { kSecured, kSkipped, kFailed };

// Sets one part of a descriptor on an entry through a handle opened on the
// entry itself: a link at the end of the path is opened as the link, never
// followed, so what is secured is what was checked. Links are skipped, and
// so are files with another name (a hard link placed in the folder would
// carry the change to a file elsewhere). `folder` tells what the entry
// must be: a folder, or a plain file.
SecureOutcome SecureEntry(const WCHAR* path, bool folder, PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION part) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  // Only the pointer for the requested part is filled in; the other stays null and is ignored by
  // SetSecurityInfo. Both point into the descriptor, which must therefore stay allocated until
  // this function returns.
  if (part == OWNER_SECURITY_INFORMATION) {
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) return SecureOutcome::kFailed;
  } else if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) {
    return SecureOutcome::kFailed;
  }
  // Only the right needed for the requested part is asked for, so a caller who may change the DACL
  // but not the owner can still do the former.
  const DWORD access = part == OWNER_SECURITY_INFORMATION ? WRITE_OWNER : WRITE_DAC;
  // FILE_FLAG_BACKUP_SEMANTICS is what allows CreateFileW to open a folder; without it the folder
  // case would fail here.
  HANDLE handle = CreateFileW(path, access, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SecureOutcome::kFailed;
  SecureOutcome outcome = SecureOutcome::kFailed;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info)) {
    const bool is_folder = IsFolder(info.dwFileAttributes);
    // The link count is tested for files only. A file with count 2 has a second name somewhere on
    // the volume and is skipped.
    if (IsLink(info.dwFileAttributes) || is_folder != folder || (!is_folder && info.nNumberOfLinks != 1)) {
      outcome = SecureOutcome::kSkipped;
    } else if (SetSecurityInfo(handle, SE_FILE_OBJECT, part, owner, nullptr, dacl, nullptr) == ERROR_SUCCESS) {
      outcome = SecureOutcome::kSecured;
    }
  }
  CloseHandle(handle);
  return outcome;
}

// Sets one part of a descriptor on a path of the driver's tree (a folder or
// a file) and, unless only the path is asked for, on the driver's own files
// directly inside a folder. The path itself must take it; a file inside
// that is skipped (a link, a file with another name) is no failure.
bool SecureTree(const WCHAR* path, DWORD flags, PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION part) {
  if (path == nullptr || path[0] == 0 || descriptor == nullptr) return false;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes)) return false;
  const bool folder = IsFolder(attributes);
  // The path comes first, and if it is skipped or fails, no file inside it is touched.
  if (SecureEntry(path, folder, descriptor, part) != SecureOutcome::kSecured) return false;
  if ((flags & kSecureFolderOnly) != 0 || !folder) return true;
  std::vector<std::u16string> files;
  if (!ListDriverFiles(std::u16string(View(path)), files)) return false;
  bool ok = true;
  // One failure does not end the loop; the remaining files are still tried and the answer turns
  // false.
  for (const std::u16string& file : files) {
    if (SecureEntry(file.c_str(), false, descriptor, part) == SecureOutcome::kFailed) ok = false;
  }
  return ok;
}

// The decision common to the three copy operations once source and target
// are known. `time_mode` is the CompareFileWriteTimes mode that tells a
// target that is current.
bool CopyIfNeeded(const WCHAR* source, const WCHAR* target, int32_t mode, int32_t time_mode) {
  if (source == nullptr || target == nullptr || source[0] == 0 || target[0] == 0) return false;
  // The same path on both sides answers true before any look at the disk. It also keeps the delete
  // below from removing the source.
  if (lstrcmpiW(source, target) == 0) return true;
  // Mode 1 only fills a gap: a target that is present is kept whatever its age, and the answer is
  // true. It still needs the source to be there.
  if (mode == 1) {
    if (!IsFilePresent(source)) return false;
    if (IsFilePresent(target)) return true;
    return CopyFileAsArchive(source, target, FALSE);
  }
  // A target that is already current answers false, just as a missing source does, so false here
  // does not have to mean an error. A missing target makes the time comparison false, and the copy
  // goes ahead.
  if (!IsFilePresent(source) || CompareFileWriteTimes(source, target, time_mode)) return false;
  // CopyFileW cannot overwrite a read-only or hidden target, so the old file is removed first.
  // Attributes are queried instead of IsFilePresent, which would miss a file that cannot be opened
  // for reading.
  if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) DeleteFileForced(target);
  return CopyFileAsArchive(source, target, FALSE);
}

// Joins the two texts as they are, adding no separator, so the directory text has to bring its own
// trailing backslash. On false the path is left untouched.
bool DriverDirectoryFile(DriverContext* context, const WCHAR* name, WCHAR (&path)[MAX_PATH]) {
  const std::u16string_view directory = View(GetDriverDirectory(context));
  const std::u16string_view file = View(name);
  if (directory.empty() || file.empty() || directory.size() + file.size() >= MAX_PATH) return false;
  directory.copy(path, directory.size());
  file.copy(path + directory.size(), file.size());
  // string_view::copy writes no terminator, so it is added here; the size check above left room
  // for it.
  path[directory.size() + file.size()] = 0;
  return true;
}

// False covers both a file that cannot be opened and a time that cannot be read; the handle is
// closed either way.
bool OpenForTime(const WCHAR* path, FILETIME& written) {
  HANDLE file = CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileTime(file, nullptr, nullptr, &written) != FALSE;
  CloseHandle(file);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------- files

bool IsFilePresent(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return false;
  // Presence means "can be opened for reading". A folder fails this open because
  // FILE_FLAG_BACKUP_SEMANTICS is not given, and so does a file the caller may not read.
  HANDLE file = CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool DeleteFileForced(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return false;
  // DeleteFileW refuses a read-only file, so the attributes are cleared first. If the deletion
  // then fails, the file stays behind with normal attributes.
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(path) != FALSE;
}

bool DeleteFilesByPattern(const WCHAR* pattern) {
  const std::u16string_view text = View(pattern);
  if (text.empty() || text.size() >= MAX_PATH) return false;
  const size_t slash = text.rfind(u'\\');
  // The find data holds bare names, so the folder is taken from the pattern with its backslash:
  // "C:\a\*.tmp" gives "C:\a\". A pattern without a backslash gives an empty folder, and the names
  // stay relative to the current directory.
  const std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view() : text.substr(0, slash + 1));
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  // Names are collected first and deleted after the search is closed, so the deletions cannot
  // disturb the listing.
  std::vector<std::u16string> files;
  do {
    const std::u16string_view name = View(data.cFileName);
    if (name == u"." || name == u"..") continue;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | kReparsePointAttribute)) != 0) continue;
    if (folder.size() + name.size() < MAX_PATH) files.push_back(folder + std::u16string(name));
  } while (FindNextFileW(search, &data));
  FindClose(search);
  // True needs just one deleted file; others may have failed. No match at all answers false.
  bool deleted = false;
  for (const std::u16string& file : files) {
    if (DeleteFileForced(file.c_str())) deleted = true;
  }
  return deleted;
}

bool CopyFileAsArchive(const WCHAR* source, const WCHAR* target, BOOL fail_if_exists) {
  if (!CopyFileW(source, target, fail_if_exists)) return false;
  // CopyFileW carries the source's attributes over, so a read-only source would leave a read-only
  // target. The result of the attribute calls is not part of the answer.
  SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE);
  return true;
}

bool ClearReadOnlyAttribute(const WCHAR* path) {
  const DWORD attributes = path != nullptr ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
  // FILE_ATTRIBUTE_DIRECTORY cannot be set through this call, and FILE_ATTRIBUTE_NORMAL is valid
  // only alone. Read-only plus hidden (0x1 | 0x2) leaves hidden (0x2); read-only alone leaves 0,
  // for which FILE_ATTRIBUTE_NORMAL is used.
  DWORD kept = attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
  return SetFileAttributesW(path, kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept) != FALSE;
}

bool CreateFolder(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return false;
  if (CreateDirectoryW(path, nullptr)) return true;
  // An existing folder counts as success, an existing file of that name does not. The error code
  // is read first, before GetFileAttributesW can change it. Missing parent folders are not
  // created, so their absence is a failure.
  return GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(GetFileAttributesW(path));
}

bool CompareFileWriteTimes(const WCHAR* a, const WCHAR* b, int32_t mode) {
  FILETIME time_a{};
  FILETIME time_b{};
  if (mode != 0 && mode != 1) return false;
  if (!OpenForTime(a, time_a) || !OpenForTime(b, time_b)) return false;
  // The order is that of b against a. If a was written at 10:00 and b at 10:05, order is 1: mode 0
  // answers false, mode 1 true. With b at 09:55, both answer false.
  const LONG order = CompareFileTime(&time_b, &time_a);
  return mode == 0 ? order == 0 : order >= 0;
}

bool DeleteFolderContents(const WCHAR* folder) {
  const DWORD attributes = folder != nullptr ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
  // A link to a folder is refused, as listing through it would delete files in the folder it
  // points to.
  if (!IsFolder(attributes) || IsLink(attributes)) return false;
  std::vector<std::u16string> files;
  if (!ListOwnFiles(std::u16string(View(folder)), files)) return false;
  // Results are ignored, so true says only that the folder could be listed. Sub-folders and links
  // stay, which matters to a caller that wants to remove the folder afterwards.
  for (const std::u16string& file : files) DeleteFileForced(file.c_str());
  return true;
}

// ---------------------------------------------------------------- driver files

bool CopyDriverFileToSystemDir(const WCHAR* name, const WCHAR* driver_file_name, int32_t mode,
                               DriverContext* context) {
  if (name == nullptr || name[0] == 0) return false;
  WCHAR source[MAX_PATH] = {};
  WCHAR target[MAX_PATH] = {};
  // The file may have a different name in the driver directory; without one, the target's name is
  // used for both sides.
  const WCHAR* file = driver_file_name != nullptr && driver_file_name[0] != 0 ? driver_file_name : name;
  if (!DriverDirectoryFile(context, file, source)) return false;
  BuildSystemDirPath(target, MAX_PATH, name);
  // A driver file is replaced in the system directory when it is newer.
  return CopyIfNeeded(source, target, mode, 1);
}

bool RefreshFileFromDriverDirEx(const WCHAR* target, const WCHAR* driver_file_name, int32_t mode,
                                DriverContext* context, int32_t time_mode) {
  if (target == nullptr || target[0] == 0) return false;
  // A target without a drive is taken as a name in the system directory. time_mode is not passed
  // on: that route compares with mode 1.
  if (!IsDriveQualifiedPath(target)) return CopyDriverFileToSystemDir(target, driver_file_name, mode, context);
  WCHAR source[MAX_PATH] = {};
  const WCHAR* file =
      driver_file_name != nullptr && driver_file_name[0] != 0 ? driver_file_name : FindFileNamePart(target);
  if (!DriverDirectoryFile(context, file, source)) return false;
  return CopyIfNeeded(source, target, mode, time_mode);
}

bool RefreshFileFromDriverDir(const WCHAR* target, const WCHAR* driver_file_name, int32_t mode,
                              DriverContext* context) {
  // Time mode 0 asks for equal write times, so a drive-qualified target that is newer than the
  // driver's file is replaced as well.
  return RefreshFileFromDriverDirEx(target, driver_file_name, mode, context, 0);
}

bool RefreshFileCopy(const WCHAR* target, const WCHAR* source, int32_t mode) {
  // There is no fallback to the system or driver directory here, so both paths must name their
  // drive.
  if (!IsDriveQualifiedPath(target) || !IsDriveQualifiedPath(source)) return false;
  return CopyIfNeeded(source, target, mode, 0);
}

// ---------------------------------------------------------------- data root

bool IsDriverDataRootFile(const WCHAR* name) {
  const std::u16string_view file = View(name);
  if (file.empty()) return false;
  // The model block's name may carry a path; only its last part can match a bare file name.
  const std::u16string_view settings_ini = View(FindFileNamePart(GetStaticModelBlock()->settings_ini_name));
  for (std::u16string_view own : {settings_ini, std::u16string_view(kFirstUsePreferencesFileName),
                                  std::u16string_view(kBidiDataIniName), std::u16string_view(kSettingsTextFileName)}) {
    if (EqualsAsciiNoCase(file, own)) return true;
  }
  // Only the text after the last dot counts: "a.b.qst" is accepted, "a.qst.bak" is not. A name
  // that starts with its only dot, such as ".qst", is refused.
  const size_t dot = file.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0) return false;
  const std::u16string_view extension = file.substr(dot + 1);
  for (std::u16string_view own : {u"qst", u"qsd", u"qsq", u"qsr", u"lst"}) {
    if (EqualsAsciiNoCase(extension, own)) return true;
  }
  return false;
}

bool PrepareBidiIniFile(DriverContext* context) {
  WCHAR path[MAX_PATH] = {};
  if (BuildDataRootPath(path, MAX_PATH, kBidiDataIniName, context)[0] == 0) return false;
  const DWORD attributes = GetFileAttributesW(path);
  // A file there already is opened up unless it is a link or has other
  // names (ApplyOpenDacl leaves those alone).
  if (attributes != INVALID_FILE_ATTRIBUTES) return !IsFolder(attributes) && ApplyOpenDacl(path, 0);
  // The descriptor is given at creation, so the file has its DACL from the start. It must live
  // until CreateFileW returns and is freed right after, before the handle is tested, so that both
  // outcomes release it.
  PSECURITY_DESCRIPTOR descriptor = BuildOpenDaclDescriptor();
  if (descriptor == nullptr) return false;
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // Made new: a name that appeared meanwhile (a link planted in the
  // everyone-writable folder) is not opened.
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  FreeSecurityDescriptor(descriptor);
  if (file == INVALID_HANDLE_VALUE) return false;
  static constexpr char kLineEnd[] = "\r\n";
  DWORD written = 0;
  // Two bytes are written, leaving out the array's terminating zero. A short write counts as
  // failure, though the new file remains.
  const bool ok = WriteFile(file, kLineEnd, 2, &written, nullptr) != FALSE && written == 2;
  CloseHandle(file);
  return ok;
}

// Descriptor and ACL share one block, with the ACL right behind the descriptor that points to it.
// One FreeSecurityDescriptor call therefore releases both, and neither may be freed or moved
// separately.
PSECURITY_DESCRIPTOR BuildOpenDaclDescriptor() {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return nullptr;
  // SidStart is the first field of the SID inside the entry, so the entry is counted up to it and
  // the SID's full length added. For this SID with one sub-authority that is 8 + 8 + 12 = 28
  // bytes.
  const DWORD acl_size = sizeof(ACL) + offsetof(ACCESS_ALLOWED_ACE, SidStart) + GetLengthSid(everyone);
  auto* block = static_cast<uint8_t*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SECURITY_DESCRIPTOR) + acl_size));
  bool ok = block != nullptr;
  auto* acl = ok ? reinterpret_cast<PACL>(block + sizeof(SECURITY_DESCRIPTOR)) : nullptr;
  ok = ok && InitializeAcl(acl, acl_size, ACL_REVISION) &&
       AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, kOpenAccess, everyone) &&
       InitializeSecurityDescriptor(block, SECURITY_DESCRIPTOR_REVISION) &&
       SetSecurityDescriptorDacl(block, TRUE, acl, FALSE);
  // The entry holds its own copy of the SID, so this one can go whether or not the chain above
  // succeeded.
  FreeSid(everyone);
  if (!ok && block != nullptr) {
    HeapFree(GetProcessHeap(), 0, block);
    block = nullptr;
  }
  return block;
}

// Uses the same one-block layout as BuildOpenDaclDescriptor, with the owner SID behind the
// descriptor. SetSecurityDescriptorOwner stores only a pointer, hence the copy into the block
// before the allocated SID is freed.
PSECURITY_DESCRIPTOR BuildAdminOwnerDescriptor() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &admins)) {
    return nullptr;
  }
  const DWORD sid_size = GetLengthSid(admins);
  auto* block = static_cast<uint8_t*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SECURITY_DESCRIPTOR) + sid_size));
  bool ok = block != nullptr;
  PSID owner = ok ? block + sizeof(SECURITY_DESCRIPTOR) : nullptr;
  ok = ok && CopySid(sid_size, owner, admins) && InitializeSecurityDescriptor(block, SECURITY_DESCRIPTOR_REVISION) &&
       SetSecurityDescriptorOwner(block, owner, FALSE);
  FreeSid(admins);
  if (!ok && block != nullptr) {
    HeapFree(GetProcessHeap(), 0, block);
    block = nullptr;
  }
  return block;
}

void FreeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  // Fits only blocks from the process heap, as the two builders here return them. Null is
  // accepted.
  if (descriptor != nullptr) HeapFree(GetProcessHeap(), 0, descriptor);
}

namespace {

// Applies `part` of a built descriptor to the tree and frees it; false
// when the descriptor could not be built.
bool SecureTreeOnce(const WCHAR* path, DWORD flags, PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION part) {
  // Null from a builder ends here, so callers can pass its result straight in. Otherwise this
  // function owns the descriptor and frees it whatever SecureTree answers.
  if (descriptor == nullptr) return false;
  const bool ok = SecureTree(path, flags, descriptor, part);
  FreeSecurityDescriptor(descriptor);
  return ok;
}

}  // namespace

bool ApplyOpenDacl(const WCHAR* path, DWORD flags) {
  return SecureTreeOnce(path, flags, BuildOpenDaclDescriptor(), DACL_SECURITY_INFORMATION);
}

// Windows accepts a new owner only if the caller's token may assign it, so this can fail for an
// ordinary user even where ApplyOpenDacl succeeds.
bool SetAdminOwner(const WCHAR* path, DWORD flags) {
  return SecureTreeOnce(path, flags, BuildAdminOwnerDescriptor(), OWNER_SECURITY_INFORMATION);
}

bool CreateDataRootFolder(HANDLE printer) {
  WCHAR root[MAX_PATH] = {};
  if (GetDataRootFolderByHandle(root, MAX_PATH, printer) == 0 || !CreateFolder(root)) return false;
  const DWORD attributes = GetFileAttributesW(root);
  // CreateFolder also accepts an existing junction, so links are ruled out here before attributes,
  // owner and DACL are changed.
  if (!IsFolder(attributes) || IsLink(attributes)) return false;
  // The folder bit cannot be set and FILE_ATTRIBUTE_NORMAL cannot be combined with hidden, so both
  // are dropped; other attributes are kept.
  const DWORD kept = attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
  bool ok = SetFileAttributesW(root, kept | FILE_ATTRIBUTE_HIDDEN) != FALSE;
  // A failed step does not stop the next: owner and DACL are both tried, and false reports that at
  // least one step failed. Files inside are left alone because of kSecureFolderOnly.
  if (!SetAdminOwner(root, kSecureFolderOnly)) ok = false;
  if (!ApplyOpenDacl(root, kSecureFolderOnly)) ok = false;
  return ok;
}

bool CreateContextDataRoot(DriverContext* context) {
  WCHAR root[MAX_PATH] = {};
  // Only makes sure the folder exists; unlike CreateDataRootFolder, it sets no hidden attribute,
  // owner or DACL.
  return GetDataRootFolder(root, MAX_PATH, context) > 0 && CreateFolder(root);
}

bool RemoveDefaultDataRoot(HANDLE /*printer*/) {
  WCHAR system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length < 3 || length >= MAX_PATH) return false;
  // The first three characters are the drive root: "C:\Windows\system32" gives "C:\", and the
  // folder becomes "C:\_tqdx". The length check above guarantees that they exist.
  const std::u16string folder = std::u16string(system, 3) + kDefaultDataRootName;
  if (!DeleteFolderContents(folder.c_str())) return false;
  // RemoveDirectoryW takes only an empty folder, so a file that could not be deleted, a sub-folder
  // or a link left inside makes this answer false.
  return RemoveDirectoryW(folder.c_str()) != FALSE;
}

bool ApplyDataRootSecurity(DriverContext* context) {
  // Before version 5 only the bidi INI file is prepared, and the folder's owner and DACL are not
  // touched.
  if (!IsOsVersion5OrLater()) return PrepareBidiIniFile(context);
  WCHAR root[MAX_PATH] = {};
  if (GetDataRootFolder(root, MAX_PATH, context) == 0) return false;
  // Flags of 0 extend the change to the driver's own files directly in the root. The DACL is
  // applied even if the owner could not be set.
  bool ok = SetAdminOwner(root, 0);
  if (!ApplyOpenDacl(root, 0)) ok = false;
  return ok;
}

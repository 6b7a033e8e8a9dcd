// File operations of the driver, the copying of driver files when they are
// missing or out of date, and the upkeep and security of the data root.
//
// The driver's own tree in the data root is the data-root folder itself and
// the plain files directly inside it. Maintenance (re-securing, emptying,
// removing) touches nothing else: never a link (a reparse point) nor
// anything reached through one, never a sub-folder or what lies below it.
// The data root is open to everyone, so anyone may place files there:
// re-securing changes only the files the driver itself creates there (by
// name), each through a handle opened on the entry itself, and never a
// file that has another name elsewhere (a hard link).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// ---------------------------------------------------------------- files

// The file opens for reading.
bool IsFilePresent(const WCHAR* path);
// Attributes set to normal, then deleted; true only when it was deleted.
bool DeleteFileForced(const WCHAR* path);
// Each file matching the wildcard path (at most MAX_PATH - 1 characters)
// is set to normal and deleted; folders and links are left. True when at
// least one was deleted.
bool DeleteFilesByPattern(const WCHAR* pattern);
// CopyFileW, then the target's attributes set to normal and then to
// archive; the copy's result.
bool CopyFileAsArchive(const WCHAR* source, const WCHAR* target, BOOL fail_if_exists);
// Clears the read-only attribute and keeps the others; true when the file
// is not read-only afterwards.
bool ClearReadOnlyAttribute(const WCHAR* path);
// Creates a folder; an existing folder counts as success.
bool CreateFolder(const WCHAR* path);
// Mode 0: both last-write times are equal; mode 1: b is not older than a;
// other modes, and a file that cannot be opened: false.
bool CompareFileWriteTimes(const WCHAR* a, const WCHAR* b, int32_t mode);
// Deletes the plain files directly inside the folder (never a link, never a
// sub-folder or anything below one). True when the folder could be listed.
bool DeleteFolderContents(const WCHAR* folder);

// ---------------------------------------------------------------- driver files

// Copy modes: 1 copies only when the target is missing; any other mode
// replaces a target that is out of date by the time test of the operation.
// Each answers false for an empty or unbuildable path, true when source
// and target are the same file (without regard to case), and otherwise as
// described in the source.
bool CopyDriverFileToSystemDir(const WCHAR* name, const WCHAR* driver_file_name, int32_t mode,
                               DriverContext* context);
bool RefreshFileFromDriverDirEx(const WCHAR* target, const WCHAR* driver_file_name, int32_t mode,
                                DriverContext* context, int32_t time_mode);
bool RefreshFileFromDriverDir(const WCHAR* target, const WCHAR* driver_file_name, int32_t mode,
                              DriverContext* context);
// Both paths must be drive-qualified; "out of date" means the times differ.
bool RefreshFileCopy(const WCHAR* target, const WCHAR* source, int32_t mode);

// ---------------------------------------------------------------- data root

// Flag of ApplyOpenDacl and SetAdminOwner: the folder itself only.
inline constexpr DWORD kSecureFolderOnly = 0x1;

// The bidirectional data ini of the data root.
inline constexpr char16_t kBidiDataIniName[] = u"QV00C171.ini";

// Whether a file name (without folder) is one the driver creates directly
// in the data root, without regard to case: the settings ini, the
// first-use preferences, the bidirectional data ini, the shared settings
// text, and setting files (extensions qst, qsd, qsq, qsr) with their
// package lists (lst).
bool IsDriverDataRootFile(const WCHAR* name);

// Creates the printer's data root, marks it hidden and gives the folder
// itself the Administrators owner and the open DACL; true when all of it
// succeeded (false for a data root that is a link).
bool CreateDataRootFolder(HANDLE printer);
// True when the context's data root exists or was created.
bool CreateContextDataRoot(DriverContext* context);
// Empties the system drive's "_tqdx" (its own files only) and removes it;
// the removal's result, false when the folder could not be listed. The
// printer is not used.
bool RemoveDefaultDataRoot(HANDLE printer = nullptr);
// On Windows 2000 and later the Administrators owner, then the open DACL,
// on the data root and the driver's files directly inside it; before, the
// bidirectional data ini is opened up. True when every change succeeded.
bool ApplyDataRootSecurity(DriverContext* context);
// The bidirectional data ini of the data root opened up for everyone: an
// existing file gets the open DACL (never through a link), a missing one is
// created with it and holds one line end. True on success.
bool PrepareBidiIniFile(DriverContext* context);
// The descriptor on the path (a folder or a file) and, unless
// kSecureFolderOnly, on the driver's own files directly inside a folder
// (IsDriverDataRootFile). Links and files with more than one name are
// never changed. True only when every change made succeeded (false when
// the path itself is a link or a file with another name).
bool ApplyOpenDacl(const WCHAR* path, DWORD flags);
bool SetAdminOwner(const WCHAR* path, DWORD flags);

// Descriptors on the process heap, freed with FreeSecurityDescriptor: an
// open DACL of one entry (Everyone, 0x1F01FF, object and container
// inherit), and an owner of BUILTIN\Administrators. Null when memory runs
// out.
PSECURITY_DESCRIPTOR BuildOpenDaclDescriptor();
PSECURITY_DESCRIPTOR BuildAdminOwnerDescriptor();
void FreeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);

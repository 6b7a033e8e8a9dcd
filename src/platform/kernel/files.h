// Files of the stand-in platform: the Win32 file API over the machine root.
// Every Windows path goes through standin::MapWindowsPath, so nothing is
// touched outside the root. Share modes hold across processes (a share
// table per file in the root's object folder), the Windows attributes live
// in a side table of the root, and file mappings are read-only views that
// outlive the handles they were made from.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

extern "C" {

// Access rights. GENERIC_ALL counts as read, write and delete, DELETE
// (0x00010000) as delete; the specific data rights count like their generic
// forms for sharing.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_EXECUTE = 0x0020;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// File attributes.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
// A symbolic link on the host file system.
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x00001000;
constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x00002000;

// Flags of CreateFileW that are accepted; they change nothing here.
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
// Flags of CreateFileW that change what is opened (see CreateFileW).
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

// SetFilePointer methods.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// File mappings.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_COPY = 0x0001;

// Error codes of the file family.
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
constexpr DWORD ERROR_USER_MAPPED_FILE = 1224;

// Both spellings of the parts work: li.LowPart and li.u.LowPart.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
static_assert(sizeof(LARGE_INTEGER) == 8);

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;
static_assert(sizeof(OVERLAPPED) == 32);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, ftLastWriteTime) == 20);
static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAW, cAlternateFileName) == 564);

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nNumberOfLinks) == 40);

// Opens or creates a file. CREATE_ALWAYS and OPEN_ALWAYS on an existing file
// succeed with ERROR_ALREADY_EXISTS; every other success sets ERROR_SUCCESS.
// Failure gives INVALID_HANDLE_VALUE.
// Links in the path are followed. With FILE_FLAG_OPEN_REPARSE_POINT a link
// at the end of the path is not: the link itself is opened, and a file
// that a link replaces while it is being opened is never reached through
// it. A folder opens only with FILE_FLAG_BACKUP_SEMANTICS. A link or folder
// opens for OPEN_EXISTING or OPEN_ALWAYS without write access (otherwise
// ERROR_ACCESS_DENIED, or ERROR_FILE_EXISTS for CREATE_NEW); its handle
// reads and writes no data (ERROR_ACCESS_DENIED) and serves information,
// times and security.
TQDX_PLATFORM_API HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                                     LPSECURITY_ATTRIBUTES security, DWORD creation_disposition,
                                     DWORD flags_and_attributes, HANDLE template_file);

// Synchronous I/O at the handle's file pointer, or at the OVERLAPPED offset
// (after which the file pointer follows the transfer). A read at the end of
// the file succeeds with 0 bytes (with an OVERLAPPED offset it fails with
// ERROR_HANDLE_EOF).
TQDX_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
                                LPOVERLAPPED overlapped);
TQDX_PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
                                 LPOVERLAPPED overlapped);

TQDX_PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
TQDX_PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position,
                                        DWORD method);
TQDX_PLATFORM_API BOOL SetEndOfFile(HANDLE file);
TQDX_PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD size_high);
TQDX_PLATFORM_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
TQDX_PLATFORM_API BOOL FlushFileBuffers(HANDLE file);

// Times in 100 ns units since 1601. A null pointer or a zero time leaves
// that time as it is; the creation time cannot be changed on the host and
// is left as it is too.
TQDX_PLATFORM_API BOOL GetFileTime(HANDLE file, FILETIME* creation_time, FILETIME* last_access_time,
                                   FILETIME* last_write_time);
TQDX_PLATFORM_API BOOL SetFileTime(HANDLE file, const FILETIME* creation_time, const FILETIME* last_access_time,
                                   const FILETIME* last_write_time);

// Attributes (FILE_ATTRIBUTE_REPARSE_POINT for a link opened as itself),
// times, size, the number of names the file has (hard links) and its
// volume and index, which together identify the file.
TQDX_PLATFORM_API BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

TQDX_PLATFORM_API DWORD GetFileAttributesW(LPCWSTR file_name);
TQDX_PLATFORM_API BOOL SetFileAttributesW(LPCWSTR file_name, DWORD attributes);
TQDX_PLATFORM_API BOOL GetFileAttributesExW(LPCWSTR file_name, GET_FILEEX_INFO_LEVELS level, LPVOID information);

TQDX_PLATFORM_API BOOL CopyFileW(LPCWSTR existing_file, LPCWSTR new_file, BOOL fail_if_exists);
TQDX_PLATFORM_API BOOL MoveFileW(LPCWSTR existing_file, LPCWSTR new_file);
TQDX_PLATFORM_API BOOL MoveFileExW(LPCWSTR existing_file, LPCWSTR new_file, DWORD flags);
TQDX_PLATFORM_API BOOL DeleteFileW(LPCWSTR file_name);

TQDX_PLATFORM_API BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
TQDX_PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR path);

// "folder\pattern" with "*" and "?" matched case-insensitively by the DOS
// rules. The entries are taken when the search starts.
TQDX_PLATFORM_API HANDLE FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data);
TQDX_PLATFORM_API BOOL FindNextFileW(HANDLE find_file, LPWIN32_FIND_DATAW find_data);
TQDX_PLATFORM_API BOOL FindClose(HANDLE find_file);

// Read-only mappings of a file opened for reading (PAGE_READONLY,
// FILE_MAP_READ). The mapping and its views keep the file open: a view stays
// valid after the file and mapping handles are closed, until
// UnmapViewOfFile. Failure gives null.
TQDX_PLATFORM_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                                            DWORD maximum_size_high, DWORD maximum_size_low, LPCWSTR name);
TQDX_PLATFORM_API LPVOID MapViewOfFile(HANDLE file_mapping, DWORD desired_access, DWORD offset_high,
                                       DWORD offset_low, SIZE_T bytes_to_map);
TQDX_PLATFORM_API BOOL UnmapViewOfFile(LPCVOID base_address);

}  // extern "C"

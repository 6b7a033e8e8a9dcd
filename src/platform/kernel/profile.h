// Profile strings: sections and keys of Windows ini files.
//
// A file name without a path separator names a file of the Windows directory;
// a null file name is "win.ini" there. A file that begins with the UTF-16LE
// byte-order mark is UTF-16LE text and is read and written as such; any
// other file is 8-bit text in the ANSI code page, and an edit that carries
// characters the code page cannot hold turns it into a UTF-16LE file (mark
// first, every line kept) before it is written. A new file is 8-bit text
// unless its first edit needs UTF-16LE. Lines are written with CR LF line
// ends; CR LF, LF and CR are all read. Section
// and key names compare case-insensitively, and blanks around names and
// values are ignored. Each change reads, changes and rewrites the whole file
// under a lock shared with every other process, so concurrent writers never
// lose each other's keys; a read needs no lock, as every write replaces the
// file whole. A process keeps each file it used parsed and parses it again
// only when the file's content changed.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

extern "C" {

// The value of a key, or the default (null: "", trailing blanks dropped) when
// the file, section or key is missing. A value in matching double or single
// quotes comes back without them. The text is cut to size - 1 characters and
// terminated; returns the characters copied without the terminator. A null
// key lists the section's keys, a null section the file's section names, each
// as a double-NUL list; a list that does not fit is cut, still ends in two
// NULs, and the return is size - 2.
TQDX_PLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value,
                                                 LPWSTR buffer, DWORD size, LPCWSTR file_name);

// The value of a key read as an integer (blanks, an optional sign, decimal
// digits or "0x" and hexadecimal digits, up to the first other character;
// anything else gives 0). The default only when the key is missing.
TQDX_PLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file_name);

// Sets a key (creating the file and the section, appended at the end, when
// missing). A null value deletes the key, a null key the whole section;
// section, key and value all null only flushes. Every other line of the file
// stays as it was. FALSE with the error when the file cannot be written.
TQDX_PLATFORM_API BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file_name);

// The lines of a section ("key=value", other lines as they stand; comments
// and blank lines left out) as a double-NUL list, cut like the lists above.
TQDX_PLATFORM_API DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file_name);

// Replaces the lines of a section with the strings of a double-NUL list (the
// section is created when missing); a null list deletes the section.
TQDX_PLATFORM_API BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file_name);

// The section names of the file as a double-NUL list, cut like the lists above.
TQDX_PLATFORM_API DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file_name);

}  // extern "C"

namespace standin {

// How long after its last change a file counts as settled: a process then
// trusts its parsed copy while the file's stamp (inode, size, modification
// and change times) stays the same, instead of comparing the file's bytes.
// The one settle time of every kept copy of a file (SetFileSettleTime).
TQDX_PLATFORM_API void SetProfileSettleTime(int64_t nanoseconds);

}  // namespace standin

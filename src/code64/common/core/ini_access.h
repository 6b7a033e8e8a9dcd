// Wrappers of the profile-string calls that every ini access of the driver
// goes through. Each copies the section name into a heap buffer of
// MAX_PATH characters and its terminator (a longer name is cut) and turns
// "[" and "]" into ",", so a printer name can name a section. The wrappers
// do not take DriverMutex; their callers do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// Replaces every "[" and "]" of the name by ",".
void SanitizeSectionName(WCHAR* name);

// GetPrivateProfileIntW; the default when memory runs out.
UINT ReadIniInt(const WCHAR* section, const WCHAR* key, INT default_value, const WCHAR* file);
// GetPrivateProfileStringW's length; when memory runs out the default (at
// most size - 1 characters) is copied and its length answered.
DWORD ReadIniString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer, DWORD size,
                    const WCHAR* file);
// Whether the section of the file holds the key (a key with an empty value
// is present; an unreadable file holds none), with its text in the buffer
// as ReadIniString reads it (empty when the key is missing). The profile
// call cannot tell a missing key from one whose text is the default, so
// the key is read with two different defaults: only a missing key answers
// each read with that read's default.
bool ReadIniStringIfPresent(const WCHAR* section, const WCHAR* key, WCHAR* buffer, DWORD size, const WCHAR* file);
// Creates a missing ini file (a name ending in ".ini") as an empty UTF-16LE
// file, its byte-order mark alone, so that every later profile write keeps
// printer names and texts outside the ANSI code page; with `security` it is
// created with that descriptor. Nothing at the name is ever opened: an
// existing file, or a link or folder there, stays as it is. Other files
// (setting files, text files that other programs read as 8-bit text) are
// not created here; the profile writes turn them into UTF-16 files only
// when they must hold such a text. True when the file was created.
bool CreateUnicodeIniFile(const WCHAR* file);
// WritePrivateProfileStringW's result (a null value removes the key, a
// null key the section), then a flush of the file. A missing ini file is
// created as a UTF-16 file first (CreateUnicodeIniFile) when a key is set.
BOOL WriteIniString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);
// The same, keeping the file's last-write time (the file is created when
// missing).
BOOL WriteIniStringKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);

// Characters a section copy reads at most (8 MiB of text).
inline constexpr DWORD kIniSectionCopyLimit = 0x400000;

// The lines of the section `section` of `source` as GetPrivateProfileSectionW
// reports them (entries as "key=value"), read into a buffer of
// `initial_chars` characters that doubles while the read comes back cut, up
// to kIniSectionCopyLimit characters, so a long section is read whole or not
// at all. True with no lines for an empty or missing section; false when the
// section is larger than the limit or memory runs out.
bool ReadIniSectionLines(const WCHAR* source, const WCHAR* section, DWORD initial_chars,
                         std::vector<std::u16string>* lines);
// Copies the whole section `source_section` of `source` over the section
// `destination_section` of `destination` (whose keys it replaces), read as
// ReadIniSectionLines reads it. An empty or missing source section leaves the
// destination as it is (TRUE). FALSE when the section is larger than the
// limit, memory runs out or the write fails.
BOOL CopyIniSection(const WCHAR* source, const WCHAR* source_section, const WCHAR* destination,
                    const WCHAR* destination_section, DWORD initial_chars);

// A count that every ini write of the driver moves on (the profile writes
// above, a section copied, a file created or replaced whole), so that a pass
// that read an ini once knows when its copy may no longer be the file.
uint64_t IniWriteCount();
// The part of that count the calling thread made: when both move by the
// same amount over a stretch of work, every ini write in it was the
// thread's own.
uint64_t IniWriteCountOfThisThread();
void NoteIniWrite();

// "DrvInstSet" of the printer's section of the installer ini: 1 when it is
// present (default 0x7FFF counts as absent) and not 0.
int32_t IsDrvInstSet(const WCHAR* installer_ini, const WCHAR* section);
// Writes "DrvInstSet" = the value in decimal; 1.
int32_t WriteDrvInstSet(const WCHAR* installer_ini, const WCHAR* section, int32_t value);

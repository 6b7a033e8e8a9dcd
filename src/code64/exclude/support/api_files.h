// The file-name and file checks of the driver settings API: ANSI names as
// the API's callers pass them, scanned with double-byte characters kept
// whole (a lead byte and the byte after it are skipped, and a lead byte
// before the terminator ends the scan); the usability of a bitmap or
// settings-export file, whether a file can be created at a name, and
// whether a TrueType family is installed.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// None of / : ; , * ? " < > | and no backslash unless allowed; 0 for null.
int32_t IsFileNameClean(const char* text, int32_t allow_backslash);
// IsFileNameClean without backslashes.
int32_t IsFileNamePart(const char* text);
// A drive prefix ("C:") is skipped when the text is longer than one
// character; then IsFileNameClean with backslashes allowed.
int32_t IsPathClean(const char* text);
// The character after the last backslash (the text itself without one);
// null for null.
const char* FindFileNameStart(const char* text);
// The character after the last '.' of the file-name part, with the
// extension's length in `length`; the text itself and length 0 when the
// text has no backslash, an empty file-name part or no '.'.
const char* FindExtensionStart(const char* text, int32_t* length);
// A clean path with a folder, a clean non-empty file name and the
// extension "qpo" in any case.
int32_t IsSettingsExportFileName(const char* text);
// The ANSI text holds the character (never the terminator).
int32_t HasCharacter(const char* text, char character);
// 1 for 1, 2 and 3.
int32_t IsValueOneToThree(int32_t value);

// Kinds of IsApiFileUsable.
inline constexpr int32_t kApiFileBitmap = 2;
inline constexpr int32_t kApiFileSettingsExport = 3;
// Kind 2: an absolute path to a Windows bitmap with a 40-byte info header;
// kind 3: an absolute path to a present file of extension "qpo". Other
// kinds and null names fail.
int32_t IsApiFileUsable(DriverContext* context, int32_t kind, const char* name);

// 1 when a file can be written at the absolute ANSI name: a present file
// answers 1 untouched; otherwise a file is created with CREATE_NEW (so a
// file that appeared meanwhile is never opened, truncated or deleted) and
// what the test created is removed again, the file and, when the last
// folder had to be made for it, that folder. The full path goes to
// `buffer` (260 bytes, ANSI) on success when given. 0 for a relative name,
// a name without a folder, or when the create fails.
int32_t IsFileCreatable(const char* name, char* buffer);

// 1 when a TrueType family with exactly that face name (not a vertical
// "@" face) is installed.
int32_t IsFontInstalled(DriverContext* context, const char* face);

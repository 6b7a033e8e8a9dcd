// Printer escapes: what applications and the printer-interface DLL ask of
// the graphics DLL through ExtEscape. Four standard escapes (support query,
// copy count, pass-through, technology), the printable area, and private
// escapes that set the job-identity settings before a document starts, read
// a few settings back, set the settings-ini path, receive the table of
// localised strings and tell the version and the output library.
//
// Every buffer an escape is given comes from outside: its size is checked
// before it is read or written, a short buffer is refused without any
// change, and texts are copied with bounds and stored terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/localized_strings.h"
#include "platform/gdi/ddi_types.h"
#include "platform/win32.h"

// The escapes answered.
inline constexpr ULONG kEscapeQuerySupport = 8;
inline constexpr ULONG kEscapeSetCopyCount = 17;
inline constexpr ULONG kEscapePassThrough = 19;
inline constexpr ULONG kEscapeGetTechnology = 20;
inline constexpr ULONG kEscapePrintableArea = 42;
inline constexpr ULONG kEscapeUserCode = 111;
inline constexpr ULONG kEscapeOwnerName = 112;
inline constexpr ULONG kEscapeJobPassword = 113;
inline constexpr ULONG kEscapeUserId = 114;
inline constexpr ULONG kEscapeDocumentName = 115;
inline constexpr ULONG kEscapeTelNo = 116;
inline constexpr ULONG kEscapeTelLine = 117;
inline constexpr ULONG kEscapeStoredPassword = 118;
inline constexpr ULONG kEscapeDefaultSource = 119;
inline constexpr ULONG kEscapePrintMethod = 120;
inline constexpr ULONG kEscapeSettingsIniPath = 121;
inline constexpr ULONG kEscapeLocalizedStrings = kLocalizedStringEscape;
inline constexpr ULONG kEscapeAuthenticationUserName = 123;
inline constexpr ULONG kEscapeAuthenticationNetworkKey = 124;
inline constexpr ULONG kEscapeAuthenticationPassword = 125;
inline constexpr ULONG kEscapeApiUse = 126;
inline constexpr ULONG kEscapeVersion = 140;
inline constexpr ULONG kEscapeOutputLibrary = 141;

// The support query's answer for the copy-count escape: the most copies.
inline constexpr ULONG kMaxCopies = 999;
// The answer of a copy count without input and of a failed pass-through.
inline constexpr ULONG kEscapeFailed = 0xFFFFFFFF;
// The technology and version texts, each written with its zero.
inline constexpr char kTechnologyText[] = "TQDX";
inline constexpr char kVersionText[] = "TALBEN.LIB MASTER 1.28a";

// The table of localised strings (localized_strings.h): the
// printer-interface DLL sends it with escape 122; this DLL keeps its own,
// whose texts are filled by position from it.
// The string id of the entry with this (non-zero) key; false when the table
// has none.
bool FindLocalizedString(uint16_t key, UINT* string_id);
// Copies the text of the entry with this key into `buffer` (at most
// capacity - 1 characters, terminated); false when the table has no such
// entry or the buffer has no room.
bool CopyLocalizedText(uint16_t key, WCHAR* buffer, size_t capacity);
// Empties every text of the table, as it is when the DLL is loaded.
void ResetLocalizedStringTable();

// Stores an 8-bit text in a text item through WriteItemField, so that the
// item is marked changed: the text runs up to its first zero or `length`
// bytes, at most the field's size minus one bytes of it are kept (never
// half of a double-byte character), and the rest of the field is
// zero-filled. 0 when the item is missing or not an 8-bit text item.
int32_t StoreItemText(DriverContext* context, ItemNumber item, const char* text, size_t length);

// The value of a decimal text as the C library's atoi reads it (leading
// white space, an optional sign, digits), without reading past `length`
// bytes or the first zero and held to the 32-bit range.
int32_t ParseDecimalText(const char* text, size_t length);

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

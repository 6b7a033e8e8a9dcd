// The entries of the TrueType substitution list and the table built from
// them. Each entry pairs an installed TrueType face with the device font
// the printer uses in its place, as one text:
//
//   face, padded with blanks to 31 characters | " > " | device font
//
// so that the first 32 characters hold the face part and the device font
// starts at character 34 whatever the face's length. The table keeps only
// the pairs whose device font differs from the first device font, which
// is what a face without a pair is printed with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "code64/common/core/driver_context.h"

inline constexpr size_t kSubstitutionFacePadding = 31;   // the face is padded to this many characters
inline constexpr size_t kSubstitutionFacePartChars = 32;  // the face part: padded face and one blank
inline constexpr size_t kSubstitutionDeviceOffset = 34;   // where the device font starts
inline constexpr size_t kSubstitutionNameChars = 32;      // a name field of a table record

// The entry of a face and its device font. A face longer than the padding
// (a LOGFONT face never is) is cut to it and a device font to a record's
// name field, so that the layout above always holds.
std::u16string ComposeSubstitutionEntry(std::u16string_view face, std::u16string_view device);

// The first 32 characters of an entry, blanks included (what the list
// draws and the selected-face edit shows).
std::u16string_view SubstitutionEntryFacePart(std::u16string_view entry);
// The face part without its trailing blanks: the face a table record names.
std::u16string_view SubstitutionEntryFace(std::u16string_view entry);
// Everything from character 34 on; empty for a shorter text.
std::u16string_view SubstitutionEntryDevice(std::u16string_view entry);
// The entry with everything from character 34 on replaced by `device`
// (cut to a name field); a shorter entry is padded with blanks up to 34.
std::u16string ReplaceSubstitutionEntryDevice(std::u16string_view entry, std::u16string_view device);

// How many of the entries get a table record: those whose device part
// differs from `first_device`; at most INT16_MAX (what the table's count
// holds).
int32_t CountSubstitutionPairs(std::span<const std::u16string> entries, std::u16string_view first_device);

// Writes those records, in entry order, into `records` (room for
// CountSubstitutionPairs records of kSubstitutionPairBytes, zero-filled):
// each the entry's face and device part as two 32-character fields of
// little-endian UTF-16, NUL-padded.
void WriteSubstitutionPairs(std::span<const std::u16string> entries, std::u16string_view first_device,
                            uint8_t* records);

// Replaces the context's substitution table by the table of the entries
// (the first device font is the context's). The table is always given
// records, so that entries which all print with the first device font make
// an empty table rather than bringing back the model's default. When the
// records cannot be allocated the current table stays and the answer is
// false.
bool StoreSubstitutionEntries(DriverContext* context, std::span<const std::u16string> entries);

// The module's event callback, which every DLL's table runs. Event 3 for
// the device-font list (2384): greyed while the sheet edits a document's
// settings and always on page 4004 (the module then decides); otherwise
// claimed without a verdict, so that the rules decide. 1 for the
// device-font list, 0 for every other control and event.
int32_t FontSubstitutionEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// The capability answer families of the driver settings API: the allowed
// values of an item as a value list, their names in fixed-width fields,
// the value codes of a PickOne item and their names (through the label
// table of caps_lists.h in mode 0), and the answer forms (short pair, long
// pair, magnitude with sign). Every capability handler is built from these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "platform/win32.h"

// Where the ids and the names of a name list come from.
enum class CapsNameSource : int32_t {
  kInputTray = 0,  // the device-capability bin lists
  kPaper = 1,      // the device-capability paper lists of the item
  kItemValue = 2,  // every value of the item, enabled or not
};

// Whether a value of the family's command table is one this printer offers
// for `item` now: its description holds the value and its rules leave it
// open (a custom media not defined yet is closed). An N-up layout of
// another kind than the current one counts when the description holds it:
// a set of it moves the kind along. The capability lists and the command
// values and updates ask this one question.
bool IsItemValueOffered(DriverContext* context, ItemNumber item, int32_t value);
// Allowed value ids of `item` (into `out` when given); the count, 0 when
// none, -1 on failure. The output-tray item leads with 0 and a single
// tray answers {0}.
int32_t ListItemValuesForCaps(DriverContext* context, ItemNumber item, int32_t* out);
// Names of the allowed values in `width`-byte ANSI fields; the count, -1
// on failure (the other fields are still written).
int32_t ListItemValueNamesForCaps(DriverContext* context, ItemNumber item, int32_t width, CapsNameSource source,
                                  char* out);
// The value codes of a PickOne item that the rules leave enabled; the
// count, -1 when not PickOne, a code is missing or none is enabled.
int32_t ListValueCodesForCaps(DriverContext* context, ItemNumber item, int32_t* out);
// The same codes into a list of their own, the fill given the capacity its
// count asked for; empty when they cannot be read.
std::vector<int32_t> CollectValueCodesForCaps(DriverContext* context, ItemNumber item);
// Names of those codes through the item's value map: mode 1 the label is
// a string id, mode 0 it goes through the label table.
int32_t ListValueCodeNamesForCaps(DriverContext* context, ItemNumber item, int32_t width, int32_t mode, char* out);
// The same names as the first part of a longer name list that holds at
// most `limit` fields: written into the caller's fields (a code that no
// row names keeps its field as the caller gave it), never past `limit`;
// the codes `left_out` answers true for take no field. The result is the
// number of fields the part takes, 0 when the codes cannot be listed;
// `failed` tells whether a name did not fit or the names could not be
// built.
int32_t FillValueCodeNamesWithin(DriverContext* context, ItemNumber item, int32_t width, int32_t mode, int32_t limit,
                                 char* out, bool* failed, bool (*left_out)(int32_t code) = nullptr);

// The output-tray list from the item's allowed values: a leading 0, then
// the non-zero values in their order. Where 0 is the printer's choice, at
// most one real tray gives the one entry {0}; where 0 is a tray of its own
// (`zero_is_tray`), every other tray is listed beside it. The count,
// written to `out` when given (0 without values).
int32_t ArrangeOutputTrays(const int32_t* allowed, int32_t count, int32_t* out, bool zero_is_tray = false);
// True when the model describes the output-tray value 0 as a tray of its
// own (the upper tray of this family) rather than the printer's choice.
bool DescribesOutputTrayZero(DriverContext* context);
// The string id that names value code `code` through a value map (rows
// ended by a UI value of 0): mode 1 the first row's UI value, mode 0 the
// label-table string of the last row the table names; 0 when none.
UINT FindValueCodeString(const ValueMapRow* map, int32_t code, int32_t mode);

// Answer forms. The short pair writes {first, second} as two i16 and
// answers (second << 16) | (first & 0xFFFF); the long pair writes two i32
// and answers 1; the magnitude writes 1 for a positive value (else 0) and
// answers the absolute value. A null buffer writes nothing.
int32_t AnswerShortPair(void* buffer, int16_t first, int16_t second);
int32_t AnswerLongPair(void* buffer, int32_t width, int32_t length);
int32_t AnswerMagnitude(void* buffer, int32_t value);

// Name fields. A UTF-16 name converted with the ANSI code page into a
// `width`-byte field ended by a NUL inside it: ConvertNameToField fails
// (false, the field left empty) when the name needs more than width - 1
// bytes; CutNameToField keeps as many bytes as fit without splitting a
// double-byte character. Both clear the whole field first.
bool ConvertNameToField(const WCHAR* name, char* field, int32_t width);
void CutNameToField(const WCHAR* name, char* field, int32_t width);
// An 8-bit text of at most `length` bytes (not necessarily terminated)
// into a field, cut likewise.
void CutAnsiToField(const char* text, size_t length, char* field, int32_t width);

// A field that is still empty (its first byte NUL) takes resource string
// `string_id`, converted as ConvertNameToField does: the lists' leading
// entries, which stand for the handle's own stamp or quality-set slot, so
// that no entry of a name list is blank. False when the name does not fit.
bool NameEmptyField(DriverContext* context, UINT string_id, char* field, int32_t width);

// The resource string that names a value whose name cannot be found.
inline constexpr UINT kUnnamedValueStringId = 204;

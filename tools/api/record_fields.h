// The client's field tables of the status records: one table per record
// layout, every field with its name, offset, size, kind and use, taken from
// the record declarations of the driver's records header (offsetof and
// sizeof), so that they follow any change there. A read prints the fields
// by these tables, a set or a read's input is filled by field name from
// them, and the sweep names the fields a same-value set changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tqdxclient {

enum class FieldKind : uint8_t {
  I32,
  U32,
  I16,
  Text,           // a NUL-ended 8-bit text of `size` bytes
  TenthMm,        // an i32 length in tenths of a millimetre
  DisplayLength,  // an i32 length in the printer's display unit
  PaperLength,    // the i32 width and length of statuses 7 and 8, whose unit depends on the size
                  // (see record_print.h)
  Flags,          // a u32 flag word whose bits have names
};

// Who writes a field.
enum class FieldUse : uint8_t {
  Both,      // a read fills it, a set takes it
  Input,     // the caller gives it to a read (which answers for it) and to a set
  ReadOnly,  // a read fills it; a set does not look at it
  SetOnly,   // a set takes it; a read does not fill it
  Secret,    // a set takes it; a read never gives it back, nor does the client print it
};

struct BitName {
  uint32_t bit;
  const char* name;
};

struct RecordField {
  const char* name;
  size_t offset;
  size_t size;  // bytes: 2 for I16, the array for Text, else 4
  FieldKind kind;
  FieldUse use = FieldUse::Both;
  uint32_t since = 1;  // the first record version that carries the field
  std::span<const BitName> bits = {};
};

// The fields of status `id`'s record. The record of status 50 is laid out
// by its command: command 0 carries the driver version text where the
// other commands carry their two values; `record` (may be null, then the
// values) decides. Empty for an id without a record.
std::span<const RecordField> RecordFieldsOf(int32_t id, const uint8_t* record = nullptr);

// The field of status `id`'s record named `name` (for status 50 in either
// of its layouts); nullptr for none.
const RecordField* FindRecordField(int32_t id, std::string_view name);

// The first record version a set of status `id` can take (1; 2 for
// status 56, which has no version 1), and the newest one the records
// header declares.
uint32_t FirstRecordVersion(int32_t id);
uint32_t NewestRecordVersion(int32_t id);

// Whether status `id` is read only: the driver reads it but offers no set.
bool IsReadOnlyStatus(int32_t id);

// Writes `text` into `field` of `record` (a buffer of at least the field's
// end): a whole number in decimal or 0x hex that the field's width holds
// (a flag word also by its bits' names joined with '|'), or a text of at
// most size - 1 bytes. Returns "" when written, else why not, naming the
// field and the value; nothing is written then.
std::string WriteRecordField(uint8_t* record, const RecordField& field, const std::string& text);

}  // namespace tqdxclient

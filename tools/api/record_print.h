// The client's printout of a status record: every field of the status's
// layout by name, texts quoted, flag words by the names of their bits and
// lengths with their unit. Only fields inside the record's size and its
// version are shown, and never a field a read does not give back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqdxclient {

// The largest length the public DEVMODE's paper fields hold. A read of the
// paper size (status 7) answers those fields, in tenths of a millimetre; a
// custom or registered size beyond them comes in the display unit instead.
// The output paper size (status 8) gives its free and registered sizes in
// the display unit and the model's sizes in tenths of a millimetre.
inline constexpr int32_t kPublicPaperLengthLimit = 32760;

// "version N, field value, ..." for the record of status `id` whose read
// answered `size` bytes; the version alone for a status without a known
// layout.
std::string FormatStatusRecord(int32_t id, const uint8_t* record, size_t size);

// One field's value as FormatStatusRecord shows it ("254 (0.1 mm)"), from
// the record of status `id` whose read answered `size` bytes (the field
// lies within them); the sweep names changed fields with it.
struct RecordField;
std::string FormatRecordField(int32_t id, const uint8_t* record, size_t size, const RecordField& field);

}  // namespace tqdxclient

// The client's printout of a status record: every field of the status's
// layout by name, texts quoted, flag words by the names of their bits and
// lengths with their unit. Only fields inside the record's size are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqdxclient {

// "version N, field value, ..." for the record of status `id` whose read
// answered `size` bytes; the version alone for a status without a known
// layout.
std::string FormatStatusRecord(int32_t id, const uint8_t* record, size_t size);

}  // namespace tqdxclient

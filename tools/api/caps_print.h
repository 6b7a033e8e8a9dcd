// The client's printout of capability answers: scalars as they come, lists
// entry by entry (value lists beside the names of their companion name
// list), paper sizes and pairs as width x length, magnitudes with their
// sign, and the aggregate record field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "code64/exclude/records/caps_records.h"

namespace tqdxclient {

// The capability a step names: a decimal or 0x id, or a CAP_ name (the
// "CAP_" may be left off; case does not matter). nullptr for none.
const tqdxdrv::CapsDescriptor* FindCapsByText(const std::string& text);

// The name list that names the entries of a value list (2 -> 3, ...); 0
// when the value list has none.
uint32_t CompanionNameList(uint32_t value_list);

// One answer of `descriptor`'s capability: `answer` as the export gave it
// and, for the forms with a buffer, the buffer it filled (`entries` lists
// of `names`, the companion's fields, may be empty).
std::string FormatCapsAnswer(const tqdxdrv::CapsDescriptor& descriptor, int32_t answer,
                             const std::vector<uint8_t>& buffer, const std::vector<uint8_t>& names = {});

// Every field of an aggregate record, one line each, in collection order.
std::string FormatAllCapsRecord(const tqdxdrv::AllCapsRecord& record);

}  // namespace tqdxclient

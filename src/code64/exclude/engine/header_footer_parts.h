// The three parts of a header or footer record (date, page number, text)
// as the set and the verification of the record walk them: each part's
// flag, the items that switch it on and hold its position and form, and the
// position and form the record asks for.
#pragma once

#include <array>
#include <cstdint>

#include "code64/common/core/item_dictionary.h"
#include "code64/exclude/records/status_records.h"

struct HeaderFooterPart {
  uint32_t flag;
  ItemNumber on;
  ItemNumber position;
  ItemNumber form;
  int32_t asked_position;
  int32_t asked_form;
};

// The part flags a record's flags may hold; other bits are not read.
inline constexpr uint32_t kHeaderFooterPartFlags =
    tqdxdrv::kHeaderFooterDateFlag | tqdxdrv::kHeaderFooterPageFlag | tqdxdrv::kHeaderFooterStringFlag;

// The parts in record order with the record's asked positions and forms.
std::array<HeaderFooterPart, 3> GetHeaderFooterParts(const tqdxdrv::HeaderFooterRecord& asked);

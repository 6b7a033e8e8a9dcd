/*
 * Pairs each part's fixed flag and item numbers with the two values copied from the record.
 */
#include "code64/exclude/engine/header_footer_parts.h"

#include "item_numbers.h"

// Rows fill the struct by member order, so swapped items would still compile; values are copied
// whether or not the record's flags name the part.
std::array<HeaderFooterPart, 3> GetHeaderFooterParts(const tqdxdrv::HeaderFooterRecord& asked) {
  return {{
      {tqdxdrv::kHeaderFooterDateFlag, items::tdmHFFuncSelectDate, items::tdmHFDatePosi, items::tdmHFDateForm,
       asked.date_position, asked.date_form},
      {tqdxdrv::kHeaderFooterPageFlag, items::tdmHFFuncSelectPage, items::tdmHFPagePosi, items::tdmHFPageForm,
       asked.page_position, asked.page_form},
      {tqdxdrv::kHeaderFooterStringFlag, items::tdmHFFuncSelectString, items::tdmHFStrPosi, items::tdmHFStrForm,
       asked.string_position, asked.string_form},
  }};
}

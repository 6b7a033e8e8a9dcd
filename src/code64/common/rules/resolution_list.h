// The one enumeration of the resolutions the model offers now, shared by
// the DC_ENUMRESOLUTIONS list, the capability block of the common settings
// area and the constraint DLL's list of resolution codes.
#pragma once

#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"

// The extension event asked before the resolutions are listed: a module
// that answers non-zero (into the int32_t record) has the values the rules
// exclude listed too.
inline constexpr uint32_t kEventShowExcludedResolutions = 30;

// The forms the enumeration writes its entries in.
enum ResolutionForm : int32_t {
  // Two entries per resolution, x then y dots per inch.
  kResolutionPairs = 0,
  // One resolution-table code per resolution.
  kResolutionCodes = 1,
};

// The allowed resolutions of tdmDstResolutionW in its value list's order,
// or, when that item is a plain number without a list, of
// tdmDstResolutionBoth (whose values are resolution-table codes); when
// neither item lists its values, the one dpi typed into tdmDstResolutionW
// (none when that is 0). Values the rules exclude are left out unless a
// module answers event 30.
//
// kResolutionPairs: a dpi value gives (dpi, dpi); a code gives its row's
// (x, y) when x equals y, once for a run of the same pair (rows whose x and
// y differ are left out). kResolutionCodes: a dpi value gives the code of
// the first table row whose x and y resolution are that value, a code
// itself; repeats stay.
//
// Fills `entries` (cleared first) and answers the number of resolutions.
// A description that offers no usable list answers 0 with no entries: a
// value without a named row, a code the resolution table lacks, or, for
// codes, a dpi without a square row makes the whole list unusable.
int32_t EnumerateResolutions(DriverContext* context, ResolutionForm form, std::vector<int32_t>& entries);

// Conditions computed from several settings, which the rules and the value
// maps ask by name: the finishing, feed, paper and custom-media tests of
// items 746..937, the judge hooks of items 1347..1506, and the resolution
// limit for large sheets. Every question here only reads: where the answer
// needs the paper geometry recomputed, the computation runs on the
// context's settings and they are restored before it answers.
#pragma once

#include <cstdint>

#include "code64/common/core/colour_profile_judges.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/setting_reads.h"

// The finishing, feed, paper and custom-media tests of items 746..937, as a
// rule condition reads them: 0 or 1; 0 for an item that is not one of them.
int32_t GetComputedCondition(DriverContext* context, uint16_t item);
// The judge hooks of items 1347..1506, answered by the feature pages'
// computations; 0 for an item none computes.
int32_t GetModuleComputedItem(DriverContext* context, uint16_t item);

// Feed orientation that the installed finisher needs for the current paper,
// stapling and punching.
inline constexpr int kFeedNoConstraint = 0;
inline constexpr int kFeedPortrait = 1;
inline constexpr int kFeedLandscape = 2;
inline constexpr int kFeedEither = 3;
int GetFinishingFeedOrientation(DriverContext* context);

// Feed bits of the paper in the selected source (dmDefaultSource): bit 0
// when a tray holding it has orientation 0, bit 1 when one has another
// orientation; for automatic selection the union over its usable trays.
int32_t GetPaperFeedBits(DriverContext* context, int32_t paper);
// 1 when the tray of dmDefaultSource (any usable tray for automatic
// selection) holds the paper in that orientation.
int IsPaperLoadedInSelectedSource(DriverContext* context, int32_t paper, int32_t orientation);
// The same test; on models whose trays report no feed orientation,
// automatic selection counts as tray 1.
int IsPaperLoadedForSheet(DriverContext* context, int32_t paper, int32_t orientation);

// The resolution to force because the sheet is too large for the current
// one (600), or 0; `which` 0 starts from dmPrintQuality, any other value
// from tdmDstResolutionW. The settings are left as they were.
int32_t GetForcedResolution(DriverContext* context, int32_t which);
// The same computation for the over-size check (item 858 holds when it
// answers 0 with `which` 1).
int32_t CheckResolutionLimit(DriverContext* context, int32_t which);

// The document paper's dots as the layout prints them: zoomed while
// scaling is on (fit-to-paper keeps them; a uniform zoom uses the
// horizontal percentage both ways), otherwise, for a poster N-up layout,
// multiplied by its grid (its first layout doubles the shorter side only).
void ScaleSourcePaperDots(DriverContext* context, int64_t* width, int64_t* length);

// Per-item value ranges by display unit; ended by item 0. This model has
// none, so the table holds only its end row.
struct UnitRangeRow {
  uint16_t item;
  int32_t metric_min;
  int32_t metric_max;
  int32_t inch_min;
  int32_t inch_max;
};
const UnitRangeRow* GetUnitRangeTable();

// Computed items of the feature pages that the rules read. Items 1491..1506
// of the general page: 1491 holds when dmCopies is below
// tdmSeparationSheetCycle (both as signed 16-bit values); the others are 0.
int32_t GetGeneralComputedItem(DriverContext* context, uint16_t item);
// Items 1379..1394 of the colour-profile page (GetColorProfileComputedItem)
// judge the store's profile list: core/colour_profile_judges.h.

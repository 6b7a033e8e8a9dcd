// Clipping of drawing calls: the one-entry clip cache of a device and the
// selection of a call's clip (a reset, a clip rectangle or a clip path).
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_types.h"

struct Pdev;

// The clip the printer holds: a pool block whose first word is the valid
// flag (the id, token and rectangle stand for a record of the current page),
// cleared at every page start; the kind holds across pages.
struct ClipCache {
  uint32_t valid;
  ULONG id;        // iUniq of the clip
  int32_t token;   // what SelectClip answers for it
  uint32_t kind;   // 0 no clip, 1 rectangle, 3 path
  RECTL bounds;
};

// Makes the clip of a drawing call current: -1 on failure (the clip could
// not be sent, so the call must not draw), else 0 (no clip) or the clip's
// token. A rectangle is sent as a clip rectangle, a complex region as a clip
// path; neither is sent again while it stays the printer's clip on the page.
int32_t SelectClip(Pdev* pdev, CLIPOBJ* clip);

// The clip's area inside the target rectangle as clip-spans records, one
// item per scan line of each clip rectangle, at most 2000 a record (16-bit
// items, or 32-bit ones when the target reaches beyond 0x7FFF). The last
// record, or null when nothing was inside or a record could not be written.
uint8_t* SendClipSpans(Pdev* pdev, CLIPOBJ* clip, const RECTL& target);

// At page start: clips of the last page are sent again when used, but the
// kind the printer holds is kept, so a first unclipped call still resets it.
void ResetClipCache(Pdev* pdev);

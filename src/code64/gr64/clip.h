// Clipping of drawing calls: the one-entry clip cache of a device and the
// selection of a call's clip (a reset, a clip rectangle or a clip path).
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_types.h"

struct Pdev;

// The clip the printer holds on the current page: a pool block whose first
// word is the valid flag, cleared at every page start.
struct ClipCache {
  uint32_t valid;
  ULONG id;        // iUniq of the clip
  int32_t token;   // what SelectClip answers for it
  uint32_t kind;   // 0 no clip, 1 rectangle, 3 path
  RECTL bounds;
};

// Makes the clip of a drawing call current: -1 on failure, else 0 (no clip
// sent) or the clip's token.
int32_t SelectClip(Pdev* pdev, CLIPOBJ* clip);

// At page start: the printer holds no clip.
void ResetClipCache(Pdev* pdev);

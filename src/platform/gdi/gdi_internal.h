// Shared state of the graphics stand-in: the records behind the engine
// objects and the tables that let every service routine refuse a pointer
// or handle the engine did not hand out. All tables are guarded by one
// lock; callers hold it (EngineLock) while they use a record, and never
// while they call into a driver.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"

namespace standin::gdi {

struct SurfaceRecord {
  SURFOBJ so{};
  std::unique_ptr<uint8_t[]> owned_bits;
  FLONG hooks = 0;
  bool banding = false;
  int locks = 0;
  bool deleted = false;  // handle gone; memory kept until the last unlock
};

struct DeviceRecord {
  HookTable hooks{};
  DHPDEV dhpdev = nullptr;
};

struct ClipRegion::Impl {
  CLIPOBJ co{};
  std::vector<RECTL> rects;  // bands top to bottom, each left to right
  bool has_drawing_bounds = false;
  RECTL drawing_bounds{};
  // The running enumeration.
  std::vector<RECTL> order;
  size_t next = 0;
};

struct PathSegment {
  bool bezier = false;
  POINTFIX points[3]{};  // a line uses points[0]
};

struct PathFigure {
  POINTFIX start{};
  std::vector<PathSegment> segments;
  bool closed = false;
};

struct EnginePath::Impl {
  PATHOBJ po{};
  std::vector<PathFigure> figures;
  bool open = false;          // the last figure takes more segments
  POINTFIX current{};         // where the next segment starts
  bool engine_owned = false;  // released by EngDeletePath
  // The enumeration: every point in record order and the records over it.
  std::vector<POINTFIX> points;
  struct Record {
    FLONG flags;
    size_t first;
    size_t count;
  };
  std::vector<Record> records;
  size_t next = 0;
  bool enumerating = false;
};

struct Translation::Impl {
  XLATEOBJ xo{};
  std::vector<ULONG> table;
  ULONG source_format = 0;
  ULONG destination_format = 0;
};

struct EngineBrush::Impl {
  BRUSHOBJ bo{};
  SURFOBJ* target = nullptr;
  SURFOBJ* pattern = nullptr;
  SURFOBJ* mask = nullptr;
  XLATEOBJ* translation = nullptr;
  ULONG hatch = HS_DDI_MAX;
  std::vector<std::unique_ptr<uint8_t[]>> allocations;
  int realize_calls = 0;
};

struct EngineTransform::Impl {
  XFORMOBJ xo{};
  XFORML matrix{};
};

struct Engine {
  std::mutex lock;
  uintptr_t next_handle = 0x1000;
  std::unordered_map<uintptr_t, std::unique_ptr<SurfaceRecord>> surfaces;  // by handle
  std::unordered_map<const SURFOBJ*, SurfaceRecord*> surface_objects;      // handed-out SURFOBJs
  std::unordered_map<uintptr_t, DeviceRecord> devices;                     // by handle
  std::unordered_map<uintptr_t, PaletteState> palettes;                    // by handle
  std::unordered_map<const CLIPOBJ*, ClipRegion::Impl*> clips;
  std::unordered_map<const PATHOBJ*, EnginePath::Impl*> paths;
  std::vector<std::unique_ptr<EnginePath::Impl>> engine_paths;  // made for drivers
  std::unordered_map<const XLATEOBJ*, Translation::Impl*> translations;
  std::unordered_map<const BRUSHOBJ*, EngineBrush::Impl*> brushes;
  std::unordered_map<const XFORMOBJ*, EngineTransform::Impl*> transforms;
  // Region contents (left, top, right, bottom of each rectangle) to their
  // iUniq, so equal regions share one.
  std::map<std::vector<LONG>, ULONG> region_ids;
  ULONG next_region_id = 1;
  int64_t bitmap_byte_limit = 0;       // 0: none
  ULONG realization_byte_limit = 0;    // 0: none
};

Engine& TheEngine();
std::unique_lock<std::mutex> EngineLock();

uintptr_t NewHandle(Engine& engine);
// The record of a SURFOBJ the engine handed out; null otherwise. Caller
// holds the lock.
SurfaceRecord* FindSurfaceObject(Engine& engine, const SURFOBJ* pso);

// Builds the path of a region for CLIPOBJ_ppoGetPath.
void AddRectangleFigure(EnginePath::Impl& path, const RECTL& rect);
void RefreshPathHeader(EnginePath::Impl& path);

// Pixel helpers shared by the surface routines.
bool IsIndexedFormat(ULONG format);
ULONG CutToFormat(ULONG format, ULONG value);
ULONG ReadPixelRaw(const uint8_t* row, ULONG format, int64_t x);
void WritePixelRaw(uint8_t* row, ULONG format, int64_t x, ULONG value);

}  // namespace standin::gdi

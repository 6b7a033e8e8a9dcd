// What the capability handlers share beyond the answer families: the model
// record's constants, the label table that names value codes, the
// constraint DLL's builds of the tray and paper lists, the range bounds of
// numeric items in their three conversions, the stored lists (stamps,
// quality sets, presets, colour profiles) enumerated on the context and
// put back afterwards, the DEVMODE snapshot that the probes change and
// restore, and a scoped hold of the adjust mode at 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "platform/win32.h"

// ---------------------------------------------------------------- model record

// The model's landscape rotation in degrees (0: no landscape).
int32_t GetLandscapeAngle(DriverContext* context);
// The model record's variant value; capability 45 refuses under variant 1.
int32_t GetModelVariant(DriverContext* context);

// ---------------------------------------------------------------- label table

// A label value of an item's value map and the string id that names it.
struct UiLabelStringRow {
  uint16_t label;
  uint16_t string_id;
};
// 57 rows and the {0, 0} end row.
inline constexpr size_t kUiLabelStringRows = 57;
extern const std::array<UiLabelStringRow, kUiLabelStringRows + 1> UiLabelStringTable;
// The string id of the first row of `label`; 0 when none (and for label 0).
uint16_t FindUiLabelString(uint16_t label);

// ---------------------------------------------------------------- tray and paper lists

// Field width, in characters, of the tray names.
inline constexpr int32_t kBinNameChars = 24;

// The constraint DLL's tray and paper lists, shaped as the value-id and
// value-name enumerators of the name lists (the `item` of the tray lists is
// not read). Tray ids: the codes of the input-tray item's values that the
// rules do not exclude, in value order. Paper ids: for dmPaperSize the
// codes of the papers the rules do not exclude, for another list item the
// codes of all its values. Names follow the ids one for one in fields of
// `width` characters, each cleared first (a custom size named by its slot,
// any other value by its label). Each answers its count; -1 when the item
// has no such list, a value has no name row, or nothing is left.
int32_t ListBinIds(DriverContext* context, uint16_t* out, ItemNumber item);
int32_t ListBinNames(DriverContext* context, WCHAR* out, int32_t width, ItemNumber item);
int32_t ListPaperIds(DriverContext* context, uint16_t* out, ItemNumber item);
int32_t ListPaperNames(DriverContext* context, WCHAR* out, int32_t width, ItemNumber item);
// {width, length} in tenths of a millimetre of each paper of dmPaperSize
// that the rules do not exclude, as pairs of int32_t; the count, -1 when
// there is none.
int32_t ListPaperSizes(DriverContext* context, int32_t* out);
// The smallest (kind 4) or, for any other kind, the largest paper in
// tenths of a millimetre within the custom-size limits: {width, length}
// written as two int16_t when `out` is given; answers
// (length << 16) | (width & 0xFFFF).
inline constexpr int32_t kPaperExtentMinimum = 4;
inline constexpr int32_t kPaperExtentMaximum = 5;
int32_t GetPaperExtentPoints(DriverContext* context, int16_t* out, int32_t kind);

// ---------------------------------------------------------------- range bounds

enum class RangeBound : int32_t { kMinimum = 0, kMaximum = 1 };

// The description's bound of a Numeric item as stored (1/1200 inch for
// lengths); false when the item has no numeric range.
bool GetRangeBoundRaw(DriverContext* context, ItemNumber item, RangeBound bound, int32_t* value);
// The bound in tenths of a millimetre (ToDisplayUnits (1, bound, 1200));
// -1 when the item is not Numeric.
int32_t GetRangeBoundTenths(DriverContext* context, ItemNumber item, RangeBound bound);
// The bound as a display length (GetDisplayLength) answered as magnitude
// with sign; -1, nothing written, when the item is not Numeric.
int32_t AnswerRangeBoundDisplay(DriverContext* context, ItemNumber item, RangeBound bound, void* buffer);

// How a unit-range-table bound is converted.
enum class UnitRangeForm : int32_t { kDisplayLength = 0, kTenths = 1 };
// The item's row of the unit range table (its metric bound), converted and
// answered as magnitude with sign; a missing row answers 0 with sign 0.
int32_t AnswerUnitRangeBound(DriverContext* context, ItemNumber item, RangeBound bound, UnitRangeForm form,
                             void* buffer);

// ---------------------------------------------------------------- stored lists

// Applies each stored stamp (index 0 to count - 1) in turn to the context
// and calls `visit` with its index while it is applied; the context's
// settings are put back afterwards. A stamp whose section does not load is
// not visited. At most `limit` stamps are walked (no limit when negative).
// The number walked; -1 when the context's settings could not be saved
// first (nothing is applied then).
int32_t ForEachStoredStamp(DriverContext* context, int32_t limit, const std::function<void(int32_t)>& visit);
// The same for the stored quality sets by index.
int32_t ForEachStoredQualitySet(DriverContext* context, int32_t limit, const std::function<void(int32_t)>& visit);
// The same with the quality set of each given index (a slot index such as
// 128 included), in order: `visit` gets the position in `indices`.
int32_t ForEachQualitySetIndex(DriverContext* context, const int32_t* indices, int32_t count,
                               const std::function<void(int32_t)>& visit);
// The listed name of the quality set of each given index (a slot index such
// as 128 included) loaded in turn into wdmUserSetName, in order, without
// applying the set: a set whose file does not load keeps its own name
// rather than showing the one before it. `visit` gets the position in
// `indices`; the context's settings are put back afterwards. The number
// walked; -1 as above.
int32_t ForEachQualitySetName(DriverContext* context, const int32_t* indices, int32_t count,
                              const std::function<void(int32_t)>& visit);

// Characters of a preset name read from the settings ini.
inline constexpr int32_t kPresetNameChars = 260;
// The stored preset of the index's name ("PresetList<i>Name" in the
// printer's section of the settings ini), read without applying it; empty
// when missing. `name` holds kPresetNameChars characters.
void ReadPresetName(DriverContext* context, int32_t index, WCHAR* name);

// Characters of a colour profile's name.
inline constexpr int32_t kColourProfileNameChars = 64;
// The number of stored colour profiles (ChapterSettingsOp 0); 0 when the
// list cannot tell.
int32_t CountColourProfiles(DriverContext* context);
// Loads stored colour profile `index` into the profile items and its name
// into `name` (kColourProfileNameChars characters) (ChapterSettingsOp 1);
// false when the operation refuses (`name` is then empty).
bool LoadColourProfileName(DriverContext* context, int32_t index, WCHAR* name);

// Stored lists are re-read from a shared ini on every call, so a list can
// grow between the count a caller asks with a null buffer and its fill.
// The count answered last for the handle's capability id is remembered in
// its session; a fill writes at most that many entries. Without a
// remembered count (or a session) the fill's own count is the limit.
void RememberListCount(DriverContext* context, uint32_t id, int32_t count);
int32_t GetListFillLimit(DriverContext* context, uint32_t id, int32_t current);

// ---------------------------------------------------------------- probes

// Bytes of the DEVMODE section a probe changes and restores.
inline constexpr size_t kContextSnapshotBytes = 1236;
// A zero-filled copy of the first kContextSnapshotBytes of the context's
// DEVMODE buffer on the process heap; null without a buffer or memory.
uint8_t* SnapshotContextDevmode(DriverContext* context);
// With `restore` 1 the copy goes back into the context's buffer; the copy
// is freed either way (null is ignored).
void RestoreContextDevmode(DriverContext* context, uint8_t* copy, int32_t restore);

// A snapshot of the context's DEVMODE section restored when the scope
// ends, whatever path leaves it.
class ScopedContextProbe {
 public:
  explicit ScopedContextProbe(DriverContext* context);
  ~ScopedContextProbe();
  ScopedContextProbe(const ScopedContextProbe&) = delete;
  ScopedContextProbe& operator=(const ScopedContextProbe&) = delete;
  bool ok() const { return copy_ != nullptr; }

 private:
  DriverContext* context_;
  uint8_t* copy_;
};

// tdmAdjustMode held at 0 while the scope lasts: when it is 1 it is set to
// 0 and set back to 1 when the scope ends, on every path.
class ScopedAdjustModeHold {
 public:
  explicit ScopedAdjustModeHold(DriverContext* context);
  ~ScopedAdjustModeHold();
  ScopedAdjustModeHold(const ScopedAdjustModeHold&) = delete;
  ScopedAdjustModeHold& operator=(const ScopedAdjustModeHold&) = delete;

 private:
  DriverContext* context_;
  bool held_;
};

/*
 * Builds the answers of the driver settings API's list and range capabilities: trays, papers,
 * numeric bounds, stored stamps, quality sets, presets and colour profiles. The tray and paper
 * lists hand a visitor to a shared walk, which gives the count when there is no buffer and fills
 * the buffer when there is one. Stored sets are loaded one after another into the context's own
 * settings, visited there, and the settings are put back from the DEVMODE history. Lists that can
 * change between the count call and the fill call keep their count in the API session, and the
 * fill is capped by it. The scoped classes at the end let a handler change the context for a trial
 * and undo it on leaving.
 */
#include "code64/exclude/caps/caps_lists.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "code64/common/core/api_session.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paper_extent.h"
#include "code64/common/core/paths.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/rules/listed_values.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/exclude/caps/caps_families.h"
#include "code64/exclude/support/api_devmode.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

// ---------------------------------------------------------------- model record

int32_t GetLandscapeAngle(DriverContext* /*context*/) { return GetStaticModelBlock()->landscape_angle; }

// The context plays no part: the variant is read from the static model block.
int32_t GetModelVariant(DriverContext* /*context*/) { return GetStaticModelBlock()->variant; }

// ---------------------------------------------------------------- label table

const std::array<UiLabelStringRow, kUiLabelStringRows + 1> UiLabelStringTable = {{
    {2284, 261},   {2285, 262},   {2286, 263},   {2431, 1012},  {2435, 1013},  {2436, 1014},  {2447, 1018},
    {2448, 1019},  {2747, 1130},  {2746, 1131},  {2745, 1132},  {2856, 1143},  {2857, 1144},  {2122, 60401},
    {2126, 60402}, {2127, 60403}, {2128, 60404}, {2481, 491},   {2565, 60405}, {2883, 13014}, {2131, 60407},
    {2132, 60405}, {2026, 13479}, {2027, 13480}, {2701, 13463}, {2702, 13464}, {2514, 13467}, {2515, 13468},
    {3087, 13469}, {3088, 13470}, {2669, 92},    {2670, 13471}, {2671, 13472}, {2672, 92},    {2673, 13471},
    {2674, 13473}, {2184, 13474}, {2186, 13475}, {2185, 13476}, {2840, 13463}, {2841, 13464}, {3053, 13477},
    {3055, 13478}, {3197, 13537}, {3169, 13493}, {3170, 13494}, {3171, 13495}, {2001, 13376}, {3217, 13644},
    {3218, 13645}, {3219, 13646}, {3220, 13647}, {3221, 13648}, {3222, 13649}, {3224, 13650}, {3226, 13651},
    {3228, 13652}, {0, 0},
}};

// Gives the string id of a label by a linear search, or 0 when the table has none: label 2286
// gives 263. Two labels may share a string, as 2565 and 2132 both give 60405, so the mapping
// cannot be turned round.
uint16_t FindUiLabelString(uint16_t label) {
  // The row that ends the table has label 0, so a label of 0 is refused before the search.
  if (label == 0) return 0;
  for (const UiLabelStringRow& row : UiLabelStringTable) {
    if (row.label == 0) break;
    if (row.label == label) return row.string_id;
  }
  return 0;
}

// ---------------------------------------------------------------- tray and paper lists

namespace {

// Lengths are kept in 1/1200 inch.
constexpr int32_t kBaseUnits = 1200;

// The field of entry `index` of a list of `width`-character names.
WCHAR* NameField(WCHAR* out, int32_t index, int32_t width) {
  // With 64-character names entry 2 starts at character 128. Both factors are widened first so
  // that the product is not formed in 32 bits.
  return out + static_cast<size_t>(index) * static_cast<size_t>(width);
}

}  // namespace

// A null buffer makes this a pure count, since the walk runs either way and the visitor just
// stores nothing. The item is ignored because there is one tray list.
int32_t ListBinIds(DriverContext* context, uint16_t* out, ItemNumber /*item*/) {
  return WalkBinList(context, [&](int32_t index, const ListedValue& value) {
    if (out != nullptr) out[index] = static_cast<uint16_t>(value.row->stored_value);
  });
}

int32_t ListBinNames(DriverContext* context, WCHAR* out, int32_t width, ItemNumber /*item*/) {
  // The width matters just when names are written; a count query may pass any width.
  if (out != nullptr && width < 1) return -1;
  return WalkBinList(context, [&](int32_t index, const ListedValue& value) {
    if (out != nullptr) LoadListedLabel(context, value.ui_value, NameField(out, index, width), width);
  });
}

int32_t ListPaperIds(DriverContext* context, uint16_t* out, ItemNumber item) {
  return WalkPaperList(context, item, [&](int32_t index, const ListedValue& value) {
    if (out != nullptr) out[index] = static_cast<uint16_t>(value.row->stored_value);
  });
}

int32_t ListPaperNames(DriverContext* context, WCHAR* out, int32_t width, ItemNumber item) {
  if (out != nullptr && width < 1) return -1;
  // The custom size slots are set up before the walk starts, and just for a filling call; a count
  // query leaves them alone.
  if (out != nullptr && context != nullptr) InitCustomSizeSlots(context);
  return WalkPaperList(context, item, [&](int32_t index, const ListedValue& value) {
    if (out != nullptr) LoadListedPaperName(context, value, NameField(out, index, width), width);
  });
}

// The buffer takes two values per paper, so it needs twice the returned count: entry 3 goes to
// out[6] and out[7].
int32_t ListPaperSizes(DriverContext* context, int32_t* out) {
  if (context == nullptr) return -1;
  if (out != nullptr) InitCustomSizeSlots(context);
  return WalkPaperList(context, items::dmPaperSize, [&](int32_t index, const ListedValue& value) {
    if (out != nullptr) GetListedPaperSize(context, value, &out[2 * static_cast<size_t>(index)],
                                           &out[2 * static_cast<size_t>(index) + 1]);
  });
}

// Any kind other than the minimum asks for the maximum extent. Without a context the pair is 0 and
// 0, and both values are narrowed to 16 bits for the answer.
int32_t GetPaperExtentPoints(DriverContext* context, int16_t* out, int32_t kind) {
  int32_t width = 0;
  int32_t length = 0;
  if (context != nullptr) GetModelPaperExtent(context, kind != kPaperExtentMinimum, &width, &length);
  return AnswerShortPair(out, static_cast<int16_t>(width), static_cast<int16_t>(length));
}

// ---------------------------------------------------------------- range bounds

bool GetRangeBoundRaw(DriverContext* context, ItemNumber item, RangeBound bound, int32_t* value) {
  int32_t minimum = 0;
  int32_t maximum = 0;
  if (context == nullptr || value == nullptr || GetItemNumericRange(context, item, &minimum, &maximum) != 1) {
    // The caller's value stays untouched on failure, so callers must test the result before using
    // it.
    return false;
  }
  *value = bound == RangeBound::kMinimum ? minimum : maximum;
  return true;
}

int32_t GetRangeBoundTenths(DriverContext* context, ItemNumber item, RangeBound bound) {
  int32_t value = 0;
  if (!GetRangeBoundRaw(context, item, bound, &value)) return -1;
  // The raw bound is in 1/1200 inch: 1200, one inch, corresponds to 254 tenths of a millimetre.
  return ToDisplayUnits(kUnitTenthMillimetre, value, kBaseUnits);
}

// An item without a numeric range gives -1 and leaves the buffer alone, unlike
// AnswerUnitRangeBound, which answers a magnitude of 0 for an item it does not find.
int32_t AnswerRangeBoundDisplay(DriverContext* context, ItemNumber item, RangeBound bound, void* buffer) {
  int32_t value = 0;
  if (!GetRangeBoundRaw(context, item, bound, &value)) return -1;
  return AnswerMagnitude(buffer, GetDisplayLength(context, 0, value));
}

int32_t AnswerUnitRangeBound(DriverContext* context, ItemNumber item, RangeBound bound, UnitRangeForm form,
                             void* buffer) {
  // The table ends with a row whose item is 0. The loop stops on the match or on that row, so the
  // test below has to look at the item again to tell the two apart.
  const UnitRangeRow* row = GetUnitRangeTable();
  for (; row != nullptr && row->item != 0; ++row) {
    if (row->item == item) break;
  }
  if (context == nullptr || row == nullptr || row->item == 0) return AnswerMagnitude(buffer, 0);
  const int32_t value = bound == RangeBound::kMinimum ? row->metric_min : row->metric_max;
  const int32_t converted = form == UnitRangeForm::kTenths ? ToDisplayUnits(kUnitTenthMillimetre, value, kBaseUnits)
                                                           : GetDisplayLength(context, 0, value);
  return AnswerMagnitude(buffer, converted);
}

// ---------------------------------------------------------------- stored lists

namespace {

// Room for a stamp's section name ("Stamp", the index and the language).
constexpr int kStampSectionChars = 48;

// The context's settings saved in the DEVMODE history for the scope and
// put back when it ends.
class ScopedHistoryRestore {
 public:
  // Push and restore must stay paired, which is why the class cannot be copied: a copy would
  // restore a second time for one push.
  explicit ScopedHistoryRestore(DriverContext* context) : context_(context) { PushDevmodeHistory(context_); }
  ~ScopedHistoryRestore() { RestoreDevmodeHistory(context_, 1); }
  ScopedHistoryRestore(const ScopedHistoryRestore&) = delete;
  ScopedHistoryRestore& operator=(const ScopedHistoryRestore&) = delete;

 private:
  DriverContext* context_;
};

bool HasDevmode(DriverContext* context) { return context != nullptr && context->devmode != nullptr; }

// The settings ini holds the stamp's section: its kind is written there
// whatever the kind.
bool IsStampSectionStored(DriverContext* context, int32_t index) {
  WCHAR section[kStampSectionChars] = {};
  // The section name is formed for language 0.
  FormatStampKey(section, index, 0, context);
  WCHAR kind[8] = {};
  return ReadIniStringIfPresent(section, u"tdmWmKind", kind, 8, GetSettingsIniPath(context));
}

template <typename Apply>
int32_t ForEachApplied(DriverContext* context, int32_t count, Apply&& apply,
                       const std::function<void(int32_t)>& visit) {
  // The early answers come before the history is pushed, so an empty list or a context without a
  // DEVMODE leaves the history as it was.
  if (!HasDevmode(context)) return -1;
  if (count <= 0) return 0;
  ScopedHistoryRestore restore(context);
  for (int32_t i = 0; i < count; ++i) {
    // An entry that apply refuses is not visited but still counts. With three stamps and no
    // section for the second, positions 0 and 2 are visited and the answer is 3, so the positions
    // of the others do not shift.
    if (apply(i) && visit) visit(i);
  }
  return count;
}

}  // namespace

// A negative limit means no limit, while 0 visits nothing and answers 0. The visitor finds the
// stamp's settings in the context and must copy what it needs, because the next stamp overwrites
// them and the end of the walk restores the old ones.
int32_t ForEachStoredStamp(DriverContext* context, int32_t limit, const std::function<void(int32_t)>& visit) {
  if (!HasDevmode(context)) return -1;
  int32_t count = std::max(GetStampCount(context), 0);
  if (limit >= 0) count = std::min(count, limit);
  // A stamp whose section is missing loads nothing: visiting it would read
  // the previous stamp's settings under its index. The load's own answer
  // does not tell: a section the sheet stored without the keys of the
  // secure pattern loads all it holds and still answers 0.
  return ForEachApplied(
      context, count,
      [&](int32_t i) {
        ApplyStamp(context, i);
        return IsStampSectionStored(context, i);
      },
      visit);
}

int32_t ForEachStoredQualitySet(DriverContext* context, int32_t limit, const std::function<void(int32_t)>& visit) {
  if (!HasDevmode(context)) return -1;
  int32_t count = std::max(GetQualityCount(context), 0);
  if (limit >= 0) count = std::min(count, limit);
  return ForEachApplied(context, count, [&](int32_t i) {
        ApplyQualitySetByIndex(context, i);
        return true;
      },
      visit);
}

// The visitor receives the position in the array, not the set's index, so that it can address its
// output field directly.
int32_t ForEachQualitySetIndex(DriverContext* context, const int32_t* indices, int32_t count,
                               const std::function<void(int32_t)>& visit) {
  if (indices == nullptr || count < 0) return -1;
  return ForEachApplied(
      context, count,
      [&](int32_t i) {
        ApplyQualitySetByIndex(context, indices[i]);
        return true;
      },
      visit);
}

// Works like ForEachQualitySetIndex but loads just the name instead of applying the whole set.
// CapQualitySetNames passes indices such as {128, 0, 1}, the slot first, and is called back with
// positions 0, 1 and 2.
int32_t ForEachQualitySetName(DriverContext* context, const int32_t* indices, int32_t count,
                              const std::function<void(int32_t)>& visit) {
  if (indices == nullptr || count < 0) return -1;
  return ForEachApplied(
      context, count,
      [&](int32_t i) {
        WCHAR key[kQualityListKeyChars] = {};
        FormatQualityListKey(key, indices[i]);
        LoadQualitySetName(context, key);
        return true;
      },
      visit);
}

// The buffer must hold kPresetNameChars characters. It is emptied before the context is checked,
// so without a context, or without a stored entry, the caller reads an empty name.
void ReadPresetName(DriverContext* context, int32_t index, WCHAR* name) {
  if (name == nullptr) return;
  name[0] = 0;
  if (context == nullptr) return;
  WCHAR key[kPresetKeyChars] = {};
  FormatPresetKey(key, index, kPresetKindName);
  ReadIniString(GetPrinterSectionName(context), key, u"", name, kPresetNameChars, GetSettingsIniPath(context));
  name[kPresetNameChars - 1] = 0;
}

int32_t CountColourProfiles(DriverContext* context) { return std::max(GetColourProfileCount(context), 0); }

// The buffer must hold kColourProfileNameChars characters. A failed load leaves it empty, whatever
// the load wrote, so CapMatchingModeNames can still convert it and go on to the next profile
// before it answers -1.
bool LoadColourProfileName(DriverContext* context, int32_t index, WCHAR* name) {
  if (name == nullptr) return false;
  std::fill(name, name + kColourProfileNameChars, WCHAR{0});
  const bool loaded = LoadColourProfileEntry(context, index, name, kColourProfileNameChars) != 0;
  name[kColourProfileNameChars - 1] = 0;
  if (!loaded) name[0] = 0;
  return loaded;
}

namespace {

// The stored-list capabilities (stamps, presets, quality sets, colour
// profiles), in the order of the session's remembered counts.
constexpr uint32_t kRememberedListIds[kListFillLimitSlots] = {32, 33, 85, 86, 271, 272, 281, 282};

// The position of an id in the list is its slot in the session: 271 uses slot 4. Null means no
// session or an id that is not remembered.
int32_t* RememberedCount(DriverContext* context, uint32_t id) {
  ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr) return nullptr;
  for (int slot = 0; slot < kListFillLimitSlots; ++slot) {
    if (kRememberedListIds[slot] == id) return &session->list_fill_limits[slot];
  }
  return nullptr;
}

}  // namespace

void RememberListCount(DriverContext* context, uint32_t id, int32_t count) {
  int32_t* remembered = RememberedCount(context, id);
  // Stored counts are kept at 0 or above because GetListFillLimit reads a negative slot as no
  // count remembered.
  if (remembered != nullptr) *remembered = std::max(count, 0);
}

// With 5 remembered, a list grown to 7 is filled up to 5 and one shrunk to 3 up to 3. Codes and
// names have their own slots, so a count asked for 281 does not limit 282.
int32_t GetListFillLimit(DriverContext* context, uint32_t id, int32_t current) {
  const int32_t* remembered = RememberedCount(context, id);
  if (remembered == nullptr || *remembered < 0) return current;
  return std::min(current, *remembered);
}

// ---------------------------------------------------------------- probes

uint8_t* SnapshotContextDevmode(DriverContext* context) {
  if (!HasDevmode(context)) return nullptr;
  auto* copy = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kContextSnapshotBytes));
  if (copy == nullptr) return nullptr;
  // The DEVMODE block must be at least kContextSnapshotBytes long, as the copy takes that many
  // bytes whatever it holds.
  std::memcpy(copy, context->devmode, kContextSnapshotBytes);
  return copy;
}

// Takes over the copy and frees it whether or not it is written back; any restore value other than
// 1 discards the changes' backup and keeps the context as it is.
void RestoreContextDevmode(DriverContext* context, uint8_t* copy, int32_t restore) {
  if (copy == nullptr) return;
  if (restore == 1 && HasDevmode(context)) std::memcpy(context->devmode, copy, kContextSnapshotBytes);
  // The copy holds the job's passwords as the DEVMODE does.
  WipeAndFreeDevmodeBlock(copy, kContextSnapshotBytes);
}

ScopedContextProbe::ScopedContextProbe(DriverContext* context)
    : context_(context), copy_(SnapshotContextDevmode(context)) {}

// When the snapshot could not be made the copy is null and nothing is put back, so a user must
// check ok() before changing the context, as CapTonerSaveCodes does.
ScopedContextProbe::~ScopedContextProbe() { RestoreContextDevmode(context_, copy_, 1); }

// Sets the adjust mode to 0 for the scope if it was 1. Other values and a null context are left
// alone, and held_ records which case applies.
ScopedAdjustModeHold::ScopedAdjustModeHold(DriverContext* context)
    : context_(context),
      held_(context != nullptr && static_cast<int32_t>(GetItemValue(context, items::tdmAdjustMode)) == 1) {
  if (held_) SetItemValue(context_, items::tdmAdjustMode, 0);
}

ScopedAdjustModeHold::~ScopedAdjustModeHold() {
  // Writing the constant 1 restores the old value, since held_ is set just when the mode was 1.
  if (held_) SetItemValue(context_, items::tdmAdjustMode, 1);
}

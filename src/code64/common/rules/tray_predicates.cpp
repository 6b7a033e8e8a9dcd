/*
 * Turns codes for paper sources, sizes, media and finishers into answers, mostly by reading
 * setting items through ReadSettingItem. A source code is first resolved to a TrayItems record of
 * item numbers, by FindSourceTray for one tray or GetAutoSelectTrays for automatic selection, and
 * the loaded paper and orientation are then read through that record. The machine id picks a
 * paper-class table and a tray list for the searches by class or by paper.
 * GetChapterCoverTrayCheck sits on top and combines the manual-tray, class and availability tests.
 * The only data held here are constant tables; answers are worked out again on each call.
 */
#include "code64/common/rules/tray_predicates.h"

#include <algorithm>
#include <initializer_list>
#include <span>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/computed_conditions.h"
#include "item_numbers.h"

namespace fin = finisher_items;

namespace {

// Room for the ten entries GetAutoSelectTrays can produce, seven slots and three optional trays.
// It must grow with that list, because entries beyond the capacity are dropped without a sign.
constexpr int kMaxAutoTrays = 12;

bool IsOneOf(int32_t value, std::initializer_list<int32_t> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool AnySet(DriverContext* context, std::initializer_list<ItemNumber> list) {
  for (ItemNumber item : list)
    if (ReadSettingItem(context, item) != 0) return true;
  return false;
}

// The orientation and lock names count from zero while the paper names count from one, so tray 1
// pairs with Orient0 and Lock0, and tray 26 with Orient25 and Lock25.
constexpr TrayItems kTray1{items::tdmTray1Paper, items::tdmTrayOrient0, items::tdmTrayLock0};
constexpr TrayItems kTray2{items::tdmTray2Paper, items::tdmTrayOrient1, items::tdmTrayLock1};
constexpr TrayItems kTray3{items::tdmTray3Paper, items::tdmTrayOrient2, items::tdmTrayLock2};
constexpr TrayItems kTray4{items::tdmTray4Paper, items::tdmTrayOrient3, items::tdmTrayLock3};
// The fifth slot and the large-capacity tray share their items on this model.
constexpr TrayItems kTray5{items::tdmTray26PaperLCT1, items::tdmTrayOrient25, items::tdmTrayLock25};
constexpr TrayItems kTray6{items::tdmTray6Paper, items::tdmTrayOrient5, items::tdmTrayLock5};
constexpr TrayItems kTray7{items::tdmTray7Paper, items::tdmTrayOrient6, items::tdmTrayLock6};
constexpr TrayItems kLargeCapacity{items::tdmTray26PaperLCT1, items::tdmTrayOrient25, items::tdmTrayLock25};
constexpr TrayItems kManualTray{items::tdmTray28PaperManual, items::tdmTrayOrient27, items::tdmTrayLock27};
constexpr TrayItems kMultiTray{items::tdmTray29PaperMulti, items::tdmTrayOrient28, items::tdmTrayLock28};
// Has no lock item, hence the 0, which IsUnlocked takes as unlocked without reading anything.
constexpr TrayItems kExternalTray{items::tdmTray30PaperExt1, items::tdmTrayOrient29, 0};

bool IsUnlocked(DriverContext* context, const TrayItems& tray) {
  return tray.lock == 0 || ReadSettingItem(context, tray.lock) == 0;
}

// The trays a source code stands for: one tray, the trays of automatic
// selection, or none.
int TraysOfSource(DriverContext* context, int32_t source, TrayItems* out, int capacity) {
  // Only automatic selection leaves out locked trays. A source named directly goes through
  // FindSourceTray, which does not look at the lock.
  if (source == kSourceAuto) return GetAutoSelectTrays(context, out, capacity);
  // FindSourceTray writes one record and knows no capacity, so the room for it is checked here.
  if (source == kSourceExternal || capacity < 1) return 0;
  return FindSourceTray(context, source, out) ? 1 : 0;
}

bool HoldsPaper(DriverContext* context, const TrayItems& tray, int32_t paper) {
  return ReadSettingItem(context, tray.paper) == paper;
}

// Paper-class tables {paper, class} by machine id, and the trays each
// machine offers for cover and chapter sheets.
struct PaperClassRow {
  int16_t paper;
  // Listed classes start at 1, because ClassOfPaper answers 0 for a paper that is not found.
  int16_t paper_class;
};
// Row order is part of the result: GetPaperClass hands out the row index, so paper 9 gives class 2
// and row 4. A row inserted in the middle shifts the index of those after it.
constexpr PaperClassRow kClassesCommon[] = {
    {8, 1},   {12, 1},  {3, 1},   {5, 1},   {9, 2},   {1, 2},   {6, 3},   {11, 3},  {13, 3},
    {7, 3},   {384, 3}, {385, 3}, {386, 3}, {387, 3}, {388, 3}, {389, 3}, {390, 3}, {391, 3},
    {392, 3}, {393, 3}, {256, 3}, {448, 3},
};
// The common rows in the same order with paper 512 added last, as row 22, so the shared papers
// keep the same row index in both tables.
constexpr PaperClassRow kClassesWide[] = {
    {8, 1},   {12, 1},  {3, 1},   {5, 1},   {9, 2},   {1, 2},   {6, 3},   {11, 3},  {13, 3},
    {7, 3},   {384, 3}, {385, 3}, {386, 3}, {387, 3}, {388, 3}, {389, 3}, {390, 3}, {391, 3},
    {392, 3}, {393, 3}, {256, 3}, {448, 3}, {512, 3},
};
constexpr int32_t kTraysWithLargeCapacity[] = {kSourceTray1, kSourceTray2, kSourceTray3, kSourceTray4,
                                               kSourceLargeCapacity};
constexpr int32_t kTraysWithSlots[] = {kSourceTray1, kSourceTray2, kSourceTray3, kSourceTray4,
                                       kSourceTray5, kSourceTray6, kSourceTray7};

// An unlisted machine gets an empty span, so lookups in it find nothing and need no special case.
// The arrays have static storage, so the returned span stays valid.
std::span<const PaperClassRow> ClassTableOf(int32_t machine) {
  if (machine == 144 || machine == 158 || machine == 186) return kClassesCommon;
  if (machine == 162) return kClassesWide;
  return {};
}

// Machine 144 shares its class table with 158 and 186 but not its tray list. A new machine needs
// an entry in both functions: with a class table alone, papers get a class but no tray is
// searched.
std::span<const int32_t> TrayListOf(int32_t machine) {
  if (machine == 144) return kTraysWithSlots;
  if (machine == 158 || machine == 186 || machine == 162) return kTraysWithLargeCapacity;
  return {};
}

int32_t MachineId(DriverContext* context) { return ReadSettingItem(context, items::tdmMachineID); }

int32_t ClassOfPaper(std::span<const PaperClassRow> table, int32_t paper, int32_t* row) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].paper == paper) {
      // Written only on a match; on a miss the caller's variable keeps its old value, so test the
      // class before using the row.
      if (row != nullptr) *row = static_cast<int32_t>(i);
      return table[i].paper_class;
    }
  }
  return 0;
}

// The special tray of a function that is on, or 0.
bool UsesManualTray(DriverContext* context, ItemNumber function, ItemNumber tray) {
  // Both conditions are needed: a tray item still set to source 4 does not count while its
  // function is off.
  return ReadSettingItem(context, function) == 1 && ReadSettingItem(context, tray) == kSourceManual;
}

}  // namespace

// The record is built in a local and copied at the end, so `out` is untouched on failure and may
// be null when only the answer matters.
bool FindSourceTray(DriverContext* context, int32_t source, TrayItems* out) {
  TrayItems tray{};
  switch (source) {
    case kSourceTray1: tray = kTray1; break;
    // Source codes do not follow the slot numbers: code 3 is tray 2 and code 2 is tray 3.
    case kSourceTray2: tray = kTray2; break;
    case kSourceTray3: tray = kTray3; break;
    case kSourceTray4: tray = kTray4; break;
    case kSourceTray5: tray = kTray5; break;
    case kSourceLargeCapacity: tray = kLargeCapacity; break;
    case kSourceTray6: tray = kTray6; break;
    case kSourceTray7: tray = kTray7; break;
    case kSourceManual:
      if (ReadSettingItem(context, items::tdmSourceOptionTypeManual) != 0) {
        tray = kManualTray;
      } else if (ReadSettingItem(context, items::tdmSourceOptionTypeMulti) != 0) {
        tray = kMultiTray;
      } else {
        return false;
      }
      break;
    default: return false;
  }
  if (out != nullptr) *out = tray;
  return true;
}

int GetAutoSelectTrays(DriverContext* context, TrayItems* out, int capacity) {
  int count = 0;
  auto add = [&](const TrayItems& tray) {
    // The count doubles as the write position, so locked trays leave no gaps and the first `count`
    // entries are the valid ones.
    if (count < capacity && IsUnlocked(context, tray)) out[count++] = tray;
  };
  // The seven slots are added without an option check. Slot 5 and the large-capacity tray use the
  // same items, so with that option set and the tray unlocked it appears twice; searches for any
  // match are not affected, but the count is.
  for (const TrayItems& tray : {kTray1, kTray2, kTray3, kTray4, kTray5, kTray6, kTray7}) add(tray);
  if (ReadSettingItem(context, items::tdmSourceOptionTypeLCT1) != 0) add(kLargeCapacity);
  // Multi-purpose and manual trays are tested separately, so both can be listed here, whereas
  // source 4 resolves to just one of them.
  if (ReadSettingItem(context, items::tdmSourceOptionTypeMulti) != 0) add(kMultiTray);
  if (ReadSettingItem(context, items::tdmSourceOptionTypeManual) != 0) add(kManualTray);
  return count;
}

int IsPaperInSourceTray(DriverContext* context, int32_t source, int32_t paper) {
  TrayItems trays[kMaxAutoTrays];
  // Only the first `count` records are filled; the rest of the array is uninitialised and must not
  // be read.
  const int count = TraysOfSource(context, source, trays, kMaxAutoTrays);
  for (int i = 0; i < count; ++i)
    if (HoldsPaper(context, trays[i], paper)) return 1;
  return 0;
}

int GetSourceTrayPaper(DriverContext* context, int32_t source, int16_t* paper, int32_t* orientation) {
  TrayItems tray{};
  // Handled before the lookup because FindSourceTray rejects this code.
  if (source == kSourceExternal) {
    tray = kExternalTray;
  } else if (!FindSourceTray(context, source, &tray)) {
    return 0;
  }
  // Each output is optional on its own. The paper value is narrowed to 16 bits.
  if (paper != nullptr) *paper = static_cast<int16_t>(ReadSettingItem(context, tray.paper));
  if (orientation != nullptr) *orientation = ReadSettingItem(context, tray.orientation);
  return 1;
}

int IsPaperLoadedInSource(DriverContext* context, int32_t source, int32_t paper, int32_t orientation) {
  TrayItems trays[kMaxAutoTrays];
  const int count = TraysOfSource(context, source, trays, kMaxAutoTrays);
  for (int i = 0; i < count; ++i) {
    // Paper and orientation must match on the same tray. If one tray holds paper 9 with
    // orientation 1 and another holds paper 8 with orientation 0, asking for paper 9 with
    // orientation 0 fails.
    if (HoldsPaper(context, trays[i], paper) && ReadSettingItem(context, trays[i].orientation) == orientation)
      return 1;
  }
  return 0;
}

int IsModelInFeedList(DriverContext* /*context*/) {
  // The model block of this build carries no variant word, so the codes
  // listed only for one variant never qualify.
  const int32_t code = GetModelCode();
  if (IsOneOf(code, {111, 123, 142, 144, 146, 158, 160, 162, 170, 172, 174, 175, 179, 186, 189})) return 1;
  // Both ends of each range count, so 151 qualifies and 152 does not.
  if ((code >= 149 && code <= 151) || (code >= 164 && code <= 167)) return 1;
  return 0;
}

int32_t GetPaperClass(DriverContext* context, int32_t paper, int32_t* row) {
  return ClassOfPaper(ClassTableOf(MachineId(context)), paper, row);
}

int IsPaperClassAvailable(DriverContext* context, int32_t paper_class, int32_t orientation) {
  const int32_t machine = MachineId(context);
  const std::span<const PaperClassRow> classes = ClassTableOf(machine);
  for (int32_t source : TrayListOf(machine)) {
    TrayItems tray{};
    if (!FindSourceTray(context, source, &tray)) continue;
    if (ReadSettingItem(context, tray.orientation) != orientation) continue;
    const int32_t held = ReadSettingItem(context, tray.paper);
    // An empty reading is skipped because ClassOfPaper answers 0 for unlisted codes; without the
    // test, a tray reading 0 would match a request for class 0.
    if (held != 0 && ClassOfPaper(classes, held, nullptr) == paper_class) return 1;
  }
  return 0;
}

int IsPaperAvailable(DriverContext* context, int32_t paper, int32_t orientation) {
  // The tray lists hold no automatic code, so each step tests one tray and locks play no part.
  for (int32_t source : TrayListOf(MachineId(context)))
    if (IsPaperLoadedInSource(context, source, paper, orientation)) return 1;
  return 0;
}

int IsManualTrayUnused(DriverContext* context) {
  if (ReadSettingItem(context, items::dmDefaultSource) == kSourceManual) return 0;
  if (UsesManualTray(context, items::tdmFuncSelectCover, items::tdmCoverInputTray) ||
      UsesManualTray(context, items::tdmFuncSelectMark, items::tdmMPInputTray) ||
      UsesManualTray(context, items::tdmFuncSelectBack, items::tdmBackCoverInputTray) ||
      UsesManualTray(context, items::tdmFuncSelectReverseCover, items::tdmReverseCoverInputTray))
    return 0;
  // One chapter item set to source 4 is enough to make the tray used, but the items count only
  // while the chapter function is on.
  if (ReadSettingItem(context, items::tdmFuncSelectChapter) == 1) {
    for (ItemNumber tray : {items::wdmChapterTray, items::wdmChapterUseTray1, items::wdmChapterUseTray2,
                            items::wdmChapterUseTray3, items::wdmChapterUseTray4, items::wdmChapterUseTray5,
                            items::wdmChapterUseTray6, items::wdmChapterUseTray7})
      if (ReadSettingItem(context, tray) == kSourceManual) return 0;
  }
  return 1;
}

int IsUserSizeCode(DriverContext* /*context*/, int32_t paper) {
  // The conditional operator binds more loosely than ||, so the whole chain is its condition.
  return paper == 256 || (paper >= 384 && paper <= 393) || paper == 448 || paper == 449 ? 1 : 0;
}

int IsCustomSizeCode(DriverContext* /*context*/, int32_t paper) {
  return (paper >= 384 && paper <= 393) || paper == 449 ? 1 : 0;
}

int IsFunctionLockedOn(DriverContext* context, ItemNumber item) {
  // The lower bound is a named item and the upper one a plain number, so a renumbering of the
  // items would need the 86 adjusted by hand.
  if (context == nullptr || item < items::tdmFuncSelectScale || item > 86) return 0;
  if (!IsLockDefaultEnabled(context)) return 0;
  if (context->state == nullptr || context->state->default_section_devmode == nullptr) return 0;
  return GetDefaultSectionItemValue(context, item) != 0 ? 1 : 0;
}

int IsCustomMediaRestricted(DriverContext* context, int32_t kind) {
  const ItemNumber media_item = kind == 5   ? items::tdmCoverMediaType
                                : kind == 6 ? items::tdmMPInputMediaType
                                            : items::tdmMediaType;
  const int32_t media = ReadSettingItem(context, media_item);
  // Media outside the custom range are answered 0 at once, even a code such as 258 that
  // IsBaseMediaRestricted would restrict as a base.
  if (media < 1025 || media > 1040) return 0;
  // Relies on the sixteen base-media items having consecutive numbers: media 1027 gives offset 2,
  // the item two after wdmCustomMedia1Quot.
  return IsBaseMediaRestricted(context, static_cast<ItemNumber>(items::wdmCustomMedia1Quot + (media - 1025)), kind);
}

int IsBaseMediaRestricted(DriverContext* context, ItemNumber base_media_item, int32_t kind) {
  // The argument is the number of the item that stores the base media, not a media code itself.
  const int32_t base = ReadSettingItem(context, base_media_item);
  switch (kind) {
    case 0:
    case 5: return IsOneOf(base, {258, 264, 266, 2, 257, 276, 262}) ? 1 : 0;
    case 10: return base == 2 || base == 276 ? 1 : 0;
    case 11: return base == 2 ? 1 : 0;
    default: return 0;
  }
}

int IsFitToDefaultPaper(DriverContext* context) { return IsOutputFitToDefaultPaper(context) ? 1 : 0; }

int IsFinisherInstalled(DriverContext* context, Finisher finisher) {
  // The groups overlap, so several finishers can answer 1 for one setting: a non-zero
  // tdmOutputOption2TypeFIN4EU satisfies kFamilyA, kFamilyF and kDom. An answer of 1 therefore
  // does not rule out the others.
  switch (finisher) {
    case Finisher::kFin2000:
      return AnySet(context, {items::tdmOutputOptionTypeFin2000, items::tdmOutputOptionTypeFin2000NA,
                              items::tdmOutputOptionTypeFin2000EU, items::tdmOutputOptionTypeFin2000NE,
                              items::tdmOutputOptionTypeFin2000NoPunch});
    case Finisher::kFin3000:
      return AnySet(context, {items::tdmOutputOptionTypeFin3000, items::tdmOutputOption2TypeFin3000NA2,
                              items::tdmOutputOption2TypeFin3000EU2, items::tdmOutputOption2TypeFin3000NA3,
                              items::tdmOutputOption2TypeFin3000NoPunch});
    case Finisher::kFin1000: return AnySet(context, {items::tdmOutputOptionTypeFin1000});
    case Finisher::kFinBF: return AnySet(context, {items::tdmOutputOptionTypeFinBF});
    case Finisher::kType14: return AnySet(context, {items::tdmOutputOptionType14});
    case Finisher::kType15: return AnySet(context, {items::tdmOutputOptionType15});
    case Finisher::kFamilyA:
      return AnySet(context, {items::tdmOutputOption2TypeFin1Dom, fin::tdmOutputOption2TypeFIN4NA2,
                              fin::tdmOutputOption2TypeFIN4EU, fin::tdmOutputOption2TypeFIN4NE,
                              fin::tdmOutputOption2TypeFIN4NoPunch});
    case Finisher::kFamilyB:
      return AnySet(context, {items::tdmOutputOption2TypeFin100, fin::tdmOutputOption2TypeFIN3NA,
                              fin::tdmOutputOption2TypeFIN3EU, fin::tdmOutputOption2TypeFIN3NE,
                              fin::tdmOutputOption2TypeFIN3NoPunch});
    case Finisher::kFamilyC:
      return AnySet(context, {items::tdmOutputOption2TypeFinMF, fin::tdmOutputOption2TypeFIN1NA,
                              fin::tdmOutputOption2TypeFIN1EU, fin::tdmOutputOption2TypeFIN1NE,
                              fin::tdmOutputOption2TypeFIN1NoPunch});
    case Finisher::kFamilyD:
      return AnySet(context, {fin::tdmOutputOption2TypeFIN2NA, fin::tdmOutputOption2TypeFIN2EU,
                              fin::tdmOutputOption2TypeFIN2NE, fin::tdmOutputOption2TypeFIN2NoPunch});
    case Finisher::kFamilyE: return AnySet(context, {items::tdmOutputOption2TypeFin3Dom});
    case Finisher::kFamilyF:
      return AnySet(context, {items::tdmOutputOption2TypeFin4Dom, fin::tdmOutputOption2TypeFIN4NA2,
                              fin::tdmOutputOption2TypeFIN4EU, fin::tdmOutputOption2TypeFIN4NE,
                              fin::tdmOutputOption2TypeFIN4NoPunch});
    // Covers the items of kFamilyD and one more, so whenever kFamilyD is installed this is too.
    case Finisher::kFin50:
      return AnySet(context, {items::tdmOutputOption2TypeFin50, fin::tdmOutputOption2TypeFIN2NA,
                              fin::tdmOutputOption2TypeFIN2EU, fin::tdmOutputOption2TypeFIN2NE,
                              fin::tdmOutputOption2TypeFIN2NoPunch});
    case Finisher::kDom:
      return AnySet(context, {items::tdmOutputOption2TypeFin1Dom, fin::tdmOutputOption2TypeFIN4NA2,
                              fin::tdmOutputOption2TypeFIN4EU, fin::tdmOutputOption2TypeFIN4NE,
                              fin::tdmOutputOption2TypeFIN4NoPunch, items::tdmOutputOption2TypeFin2Dom});
  }
  return 0;
}

int GetChapterCoverTrayCheck(DriverContext* context, int32_t flag) {
  if (!IsManualTrayUnused(context)) return 0;
  const int32_t paper = GetEffectiveOutputPaper(context);
  const int32_t landscape = IsEffectiveLandscape(context);
  // True when exactly one of the two is set: flag 1 with a portrait page is crosswise, flag 1 with
  // a landscape page is not. Both are reduced to bool first, so different non-zero values still
  // compare as equal.
  const bool crosswise = (flag != 0) != (landscape != 0);
  switch (GetPaperClass(context, paper)) {
    case 1: return crosswise ? 0 : IsPaperAvailable(context, paper, 0);
    // On machine 144, paper 9 has class 2. With flag 1 and a portrait page, a tray must hold some
    // class 1 paper, such as 8, with orientation 0; with flag 0, paper 9 itself must be loaded
    // that way.
    case 2: return crosswise ? IsPaperClassAvailable(context, 1, 0) : IsPaperAvailable(context, paper, 0);
    // The direction does not matter for this class; a loaded sheet of either larger class with
    // orientation 0 is enough.
    case 3: return IsPaperClassAvailable(context, 1, 0) || IsPaperClassAvailable(context, 2, 0) ? 1 : 0;
    // Class 0 ends here, which covers unlisted papers and machines without a class table.
    default: return 0;
  }
}

/*
 * Answers capability queries about a printer by turning the item values, ranges, rules and plug-in
 * state of the handle's context into one number or a filled buffer. A list is read in two calls,
 * first without a buffer for the count and then with one sized from it; flags and margin bounds
 * come back in the result alone. The handlers choose the item, the field width and the name
 * source, and the families do the listing. Shared state lives in the context: the print-method
 * query renews its plug-in marks, and the stamp lists remember the count they gave so that a fill
 * stays within it.
 */
#include "code64/exclude/caps/caps_handlers_base_a.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_gates.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/plugin_install.h"
#include "code64/common/store/quality_sets.h"
#include "code64/exclude/caps/caps_families.h"
#include "code64/exclude/caps/caps_lists.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

namespace {

// Field widths of the name lists.
constexpr int32_t kTrayNameWidth = 24;
// Width in bytes with the closing NUL included, so a name has room for 63 ANSI bytes, and a
// double-byte character takes two of them.
constexpr int32_t kNameWidth = 64;

// Capability 8 under model feature 19 reads the colour lock differently.
constexpr int32_t kFeatureColorLockAlternate = 19;
// Capability 30: the overlay button of the edit page, and the kinds.
constexpr uint16_t kEditPage = 1003;
constexpr uint16_t kEditOverlayButton = 2407;
constexpr int32_t kWatermarkKindOverlay = 3;
constexpr int32_t kWatermarkKindExtended = 128;
// The order here is the order in which the kinds are answered.
constexpr int32_t kWatermarkKinds[] = {1, 2, kWatermarkKindOverlay, kWatermarkKindExtended};
// The extended kind is offered from this API version on.
constexpr int32_t kWatermarkExtendedVersion = 3;
// Capability 32: the entry before the stored stamps, the handle's own stamp
// slot, and the string that names it.
constexpr int32_t kStampListHead = 256;
// Goes into the first name field; a text of more than 63 ANSI bytes makes the whole name list
// answer -1.
constexpr UINT kStampListHeadString = 14400;
// The watermark kinds whose name is the text, and those named by an image.
constexpr int32_t kWmKindText = 1;
constexpr int32_t kWmKindImage = 2;
constexpr int32_t kWmKindOverlay = 3;
constexpr int32_t kWmKindExtended = 128;
// Capability 23: the tray value that does not count as a mark-paper tray.
constexpr int32_t kMarkPaperExcludedTray = 7;

int32_t Flag(bool value) { return value ? 1 : 0; }

int32_t Present(DriverContext* context, ItemNumber item) { return Flag(IsItemPresent(context, item) != 0); }

int32_t Usable(DriverContext* context, ItemNumber item, uint32_t tests) {
  return Flag(IsItemUsable(context, item, 0, tests) != 0);
}

// The buffer arrives without a size, so the caller must have made room for the count it was given.
// Null stays null, which makes the list functions answer the count only.
int32_t* AsList(void* buffer) { return static_cast<int32_t*>(buffer); }
char* AsFields(void* buffer) { return static_cast<char*>(buffer); }

int32_t Tenths(DriverContext* context, ItemNumber item, RangeBound bound) {
  return GetRangeBoundTenths(context, item, bound);
}

// Fetches one end of the scaling range by passing an array for that end and null for the other.
// Values of 25 and 400 answer (400 << 16) | 25 = 26214425. A read that does not answer 1 becomes
// -1 and leaves the buffer as it was.
int32_t ScaleBounds(DriverContext* context, RangeBound bound, void* buffer) {
  std::array<int16_t, 2> values{};
  const int32_t read = bound == RangeBound::kMinimum ? GetScaleRanges(context, values.data(), nullptr)
                                                     : GetScaleRanges(context, nullptr, values.data());
  if (read != 1) return -1;
  return AnswerShortPair(buffer, values[0], values[1]);
}

// The stored 8-bit text of a text item (at most its field's bytes) into a
// name field, cut at a character boundary.
void CopyItemTextToField(DriverContext* context, ItemNumber item, char* field, int32_t width) {
  // Clearing first means that a missing item or field address leaves an empty name rather than
  // whatever the field held before.
  std::memset(field, 0, static_cast<size_t>(width));
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return;
  const uint8_t* text = GetItemFieldAddress(context, descriptor);
  if (text == nullptr) return;
  CutAnsiToField(reinterpret_cast<const char*>(text), FieldSizeOf(descriptor->size_type), field, width);
}

}  // namespace

int32_t CapSettingFile(DriverContext* /*context*/, uint32_t /*id*/, void* /*buffer*/) { return 1; }

int32_t CapInputTrayIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValuesForCaps(context, items::dmDefaultSource, AsList(buffer));
}

int32_t CapInputTrayNames(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValueNamesForCaps(context, items::dmDefaultSource, kTrayNameWidth, CapsNameSource::kInputTray,
                                   AsFields(buffer));
}

int32_t CapMediaTypeIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValuesForCaps(context, items::tdmMediaType, AsList(buffer));
}

int32_t CapMediaTypeNames(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValueNamesForCaps(context, items::tdmMediaType, kNameWidth, CapsNameSource::kItemValue,
                                   AsFields(buffer));
}

// The list function gives this item a leading 0, so a caller must expect that entry before the
// real trays, and {0} alone for a single tray.
int32_t CapOutputTrayIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValuesForCaps(context, items::tdmOutputTrayID, AsList(buffer));
}

int32_t CapOutputTrayNames(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValueNamesForCaps(context, items::tdmOutputTrayID, kNameWidth, CapsNameSource::kItemValue,
                                   AsFields(buffer));
}

// A machine-type value other than 1 answers 0 at once, an unlocked colour setting answers 1, and
// only a locked one looks at the lock value. A lock value of 0 shows how the models differ: with
// feature 19 anything but 1 is selectable, so it answers 1; without the feature only 2 is, so it
// answers 0.
int32_t CapColorSelectable(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  if (static_cast<int32_t>(GetItemValue(context, items::tdmMachineTypeColor)) != 1) return 0;
  if (IsColorLocked(context) == 0) return 1;
  const auto lock_info = static_cast<int32_t>(GetItemValue(context, items::wdmLock008Info));
  if (HasModelFeature(kFeatureColorLockAlternate) != 0) return Flag(lock_info != 1);
  return Flag(lock_info == 2);
}

int32_t CapLandscape(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Flag(GetLandscapeAngle(context) != 0);
}

int32_t CapPaperIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return CollectItemValueIds(context, nullptr, AsList(buffer), items::dmPaperSize, ListPaperIds);
}

int32_t CapPaperNames(DriverContext* context, uint32_t /*id*/, void* buffer) {
  // Names are fetched one character wider than the field so that a name
  // that does not fit is seen rather than cut.
  constexpr int32_t kFetchChars = kNameWidth + 1;
  const int32_t count = ListPaperNames(context, nullptr, kFetchChars, items::dmPaperSize);
  if (count < 0 || buffer == nullptr) return count;
  std::vector<WCHAR> names;
  try {
    names.assign(static_cast<size_t>(count) * kFetchChars, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int32_t filled = ListPaperNames(context, names.data(), kFetchChars, items::dmPaperSize);
  // A second answer above the first count is refused before the loop, which would otherwise read
  // past the vector and write past the fields the caller was told to provide.
  if (filled < 0 || filled > count) return -1;
  // Slots are 65 characters apart in the vector and 64 bytes apart in the buffer: the third name
  // is read at character 130 and written at byte 128.
  for (int32_t i = 0; i < filled; ++i) {
    // A name that does not fit ends the filling.
    if (!ConvertNameToField(names.data() + static_cast<size_t>(i) * kFetchChars,
                            AsFields(buffer) + static_cast<size_t>(i) * kNameWidth, kNameWidth)) {
      return -1;
    }
  }
  return filled;
}

int32_t CapPaperSizes(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListPaperSizes(context, AsList(buffer));
}

int32_t CapMaxExtent(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return GetPaperExtentPoints(context, static_cast<int16_t*>(buffer), kPaperExtentMaximum);
}

int32_t CapMinExtent(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return GetPaperExtentPoints(context, static_cast<int16_t*>(buffer), kPaperExtentMinimum);
}

int32_t CapOutputPaperIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValuesForCaps(context, items::tdmOutPaperSize, AsList(buffer));
}

int32_t CapOutputPaperNames(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValueNamesForCaps(context, items::tdmOutPaperSize, kNameWidth, CapsNameSource::kPaper,
                                   AsFields(buffer));
}

int32_t CapMaxCopies(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) { return GetMaxCopies(context); }

// Both marks are set on or off from the current installation at each call, so a mark from an
// earlier call does not outlive a change in what is installed.
int32_t CapPrintMethods(DriverContext* context, uint32_t /*id*/, void* buffer) {
  // The plug-in marks are refreshed first: the print methods the rules
  // allow depend on them.
  if (IsPluginInstalled(kPluginJobMerge, context) != 0) {
    SetVXInstalledOn(context);
  } else {
    SetVXInstalledOff(context);
  }
  if (IsPluginInstalled(kPluginPreview, context) != 0) {
    SetPLInstalledOn(context);
  } else {
    SetPLInstalledOff(context);
  }
  return ListValueCodesForCaps(context, items::tdmPrnMethod, AsList(buffer));
}

// The codes are fetched only to see whether one lies in 1 to 3: {0, 2} answers 1 and {0, 4}
// answers 0. The count call gives -1 also when no code is enabled, so that case comes out as -1
// and not as 0.
int32_t CapScaleSelectable(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  const int32_t count = ListValueCodesForCaps(context, items::tdmScaleType, nullptr);
  if (count < 0) return -1;
  std::vector<int32_t> codes;
  try {
    codes.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int32_t filled = ListValueCodesForCaps(context, items::tdmScaleType, codes.data());
  if (filled < 0) return -1;
  const auto end = codes.begin() + std::min(filled, count);
  return Flag(std::any_of(codes.begin(), end, [](int32_t code) { return code >= 1 && code <= 3; }));
}

int32_t CapScaleMax(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ScaleBounds(context, RangeBound::kMaximum, buffer);
}

int32_t CapScaleMin(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ScaleBounds(context, RangeBound::kMinimum, buffer);
}

// Both conditions must hold: the cover item has to pass the exclusion test before the sort
// question is asked.
int32_t CapCoverSortable(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  if (Usable(context, items::tdmFuncSelectCover, kUsableNotExcluded) == 0) return 0;
  return Flag(IsSortSelectable(context) != 0);
}

// Needs at least two input trays besides tray 7: {1, 2, 7} leaves two and answers 1, {1, 7} leaves
// one and answers 0. A tray list that is empty or cannot be read answers 0; only a failed
// allocation gives -1.
int32_t CapMarkPaper(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  if (Usable(context, items::tdmFuncSelectMark, kUsableNotExcluded) == 0) return 0;
  const int32_t count = CapInputTrayIds(context, CAP_INPUT_TRAY_IDS, nullptr);
  if (count <= 0) return 0;
  std::vector<int32_t> trays;
  try {
    trays.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // A -1 from the fill passes through the minimum and is caught by the test below.
  const int32_t filled = std::min(CapInputTrayIds(context, CAP_INPUT_TRAY_IDS, trays.data()), count);
  if (filled <= 0) return 0;
  const auto others = std::count_if(trays.begin(), trays.begin() + filled,
                                    [](int32_t tray) { return tray != kMarkPaperExcludedTray; });
  return Flag(others > 1);
}

int32_t CapNup(DriverContext* /*context*/, uint32_t /*id*/, void* /*buffer*/) { return 1; }

// A duplex lock answers 1 before the option item is read, so it outweighs an option value of 0.
int32_t CapDuplex(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  if (IsDuplexLocked(context) != 0) return 1;
  return Flag(GetItemValue(context, items::tdmSourceOptionTypeDuplex) != 0);
}

int32_t CapOddMarginMax(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmMarginOdd, RangeBound::kMaximum);
}

int32_t CapOddMarginMin(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmMarginOdd, RangeBound::kMinimum);
}

int32_t CapEvenMarginMax(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmMarginEven, RangeBound::kMaximum);
}

int32_t CapEvenMarginMin(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmMarginEven, RangeBound::kMinimum);
}

// Once the watermark gate is passed, kinds 1 and 2 are always listed, kind 3 depends on the
// overlay button, and kind 128 needs both the API version and the ini flag. With the button
// disabled and both other conditions met, the answer is 3 and the buffer holds {1, 2, 128}.
int32_t CapWatermarkKinds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  if (CapWatermark(context, CAP_WATERMARK, nullptr) == 0) return 0;
  const bool overlay = IsDialogControlEnabled(context, kEditPage, kEditOverlayButton, kUsableNotExcluded) != 0;
  const bool extended = GetActiveApiVersion() >= kWatermarkExtendedVersion &&
                        (ReadApiIniFlags(context) & kApiFunc1WatermarkKind128) != 0;
  int32_t count = 0;
  for (const int32_t kind : kWatermarkKinds) {
    if (kind == kWatermarkKindOverlay && !overlay) continue;
    if (kind == kWatermarkKindExtended && !extended) continue;
    // The running count is also the write position, so a skipped kind leaves no gap, and a call
    // without a buffer gets the same count.
    if (buffer != nullptr) AsList(buffer)[count] = kind;
    ++count;
  }
  return count;
}

int32_t CapWatermark(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Usable(context, items::tdmFuncSelectWaterMark, kUsableNotExcluded);
}

// The gate stands before the list, so a printer without the watermark function answers 0 and no
// count is remembered for it.
int32_t CapStampIds(DriverContext* context, uint32_t id, void* buffer) {
  if (CapWatermark(context, CAP_WATERMARK, nullptr) == 0) return 0;
  return ListStoredStampIds(context, id, AsList(buffer));
}

int32_t CapStampNames(DriverContext* context, uint32_t id, void* buffer) {
  if (CapWatermark(context, CAP_WATERMARK, nullptr) == 0) return 0;
  return ListStoredStampNames(context, id, AsFields(buffer));
}

int32_t ListStoredStampIds(DriverContext* context, uint32_t id, int32_t* buffer) {
  // A negative stamp count is taken as none. The added 1 is the head entry, so a count query
  // answers at least 1.
  const int32_t count = std::max(GetStampCount(context), 0) + 1;
  if (buffer == nullptr) {
    RememberListCount(context, id, count);
    return count;
  }
  // The stamps are re-read from the shared ini: a fill writes no more than
  // the count the caller was given.
  const int32_t limit = GetListFillLimit(context, id, count);
  if (limit < 1) return 0;
  int32_t* out = buffer;
  out[0] = kStampListHead;
  // A stamp whose section is missing keeps its position's id.
  for (int32_t index = 0; index + 1 < limit; ++index) out[index + 1] = index + 1;
  // The walk is limited to limit - 1 stamps because the head takes one entry. With a limit of 4
  // the buffer starts as {256, 1, 2, 3}; if the stamp at index 1 has a tdmWmID of 6, its entry
  // becomes 7. The callback reads the item from the context, so it relies on that stamp's values
  // being there while it runs.
  const int32_t visited = ForEachStoredStamp(context, limit - 1, [&](int32_t index) {
    out[index + 1] = static_cast<int32_t>(GetItemValue(context, items::tdmWmID)) + 1;
  });
  // A failed walk answers -1 although the head and the position ids are already in the buffer;
  // otherwise the head is added to the stamps visited.
  return visited < 0 ? -1 : visited + 1;
}

// Keeps the order of ListStoredStampIds, with the head first and the stamp at index i in field i +
// 1, so that equal positions in both lists mean the same stamp. A change to the order or the limit
// has to be made in both.
int32_t ListStoredStampNames(DriverContext* context, uint32_t id, char* buffer) {
  const int32_t count = std::max(GetStampCount(context), 0) + 1;
  if (buffer == nullptr) {
    RememberListCount(context, id, count);
    return count;
  }
  const int32_t limit = GetListFillLimit(context, id, count);
  if (limit < 1) return 0;
  char* fields = buffer;
  // A stamp whose section is missing has no name: its field stays empty.
  std::memset(fields, 0, static_cast<size_t>(limit) * kNameWidth);
  const int32_t visited = ForEachStoredStamp(context, limit - 1, [&](int32_t index) {
    // Field 0 belongs to the head, so stamp 0 starts at byte 64 and stamp 1 at byte 128.
    char* field = fields + static_cast<size_t>(index + 1) * kNameWidth;
    std::memset(field, 0, kNameWidth);
    const auto kind = static_cast<int32_t>(GetItemValue(context, items::tdmWmKind));
    // The kind decides which item holds the name; a kind outside these four leaves the field
    // empty.
    if (kind == kWmKindText || kind == kWmKindExtended) {
      CopyItemTextToField(context, items::wdmWmCharName, field, kNameWidth);
    } else if (kind == kWmKindImage || kind == kWmKindOverlay) {
      CopyItemTextToField(context, items::wdmWmImageName, field, kNameWidth);
    }
  });
  if (visited < 0) return -1;
  // The slot's stamp is the one the settings define, which has no stored
  // name of its own.
  return NameEmptyField(context, kStampListHeadString, fields, kNameWidth) ? visited + 1 : -1;
}

// The bound is read into a local and dropped, because only the success of the read counts. The
// vertical item answers for the shift function as a whole; the horizontal one is not asked.
int32_t CapShiftRange(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  int32_t bound = 0;
  return Flag(GetRangeBoundRaw(context, items::tdmShiftMarginY, RangeBound::kMaximum, &bound));
}

int32_t CapShiftXMax(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmShiftMarginX, RangeBound::kMaximum);
}

int32_t CapShiftXMin(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmShiftMarginX, RangeBound::kMinimum);
}

int32_t CapShiftYMax(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmShiftMarginY, RangeBound::kMaximum);
}

int32_t CapShiftYMin(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Tenths(context, items::tdmShiftMarginY, RangeBound::kMinimum);
}

int32_t CapSortTypeIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValuesForCaps(context, items::tdmSortType, AsList(buffer));
}

int32_t CapStapleTypeIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValuesForCaps(context, items::tdmStapleType, AsList(buffer));
}

int32_t CapPunchTypeIds(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListItemValuesForCaps(context, items::tdmPunchType, AsList(buffer));
}

int32_t CapOutputDirection(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Present(context, items::tdmExtOutputDirection);
}

int32_t CapOutputOrderly(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Usable(context, items::tdmExtOutputOrderly, kUsableNotExcluded);
}

int32_t CapWhitePaper(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Present(context, items::tdmExtOutputWhitePaper);
}

// The variant test comes before the list, so a refused model answers -1 to the count query too,
// and the error code stored in the context tells this case from the list's own failures.
int32_t CapEmulations(DriverContext* context, uint32_t /*id*/, void* buffer) {
  if (GetModelVariant(context) == tqdxdrv::kEmulationsRefusedVariant) {
    SetContextApiLastError(context, tqdxdrv::kEmulationsRefusedError);
    return -1;
  }
  return ListValueCodesForCaps(context, items::tdmEmulation, AsList(buffer));
}

int32_t CapUserId(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Present(context, items::tdmUserID);
}

// Lists value codes rather than value ids, so having none enabled answers -1; the sort, staple and
// punch lists answer 0 when they have no values.
int32_t CapPrintAreaCodes(DriverContext* context, uint32_t /*id*/, void* buffer) {
  return ListValueCodesForCaps(context, items::tdmExtPrintArea, AsList(buffer));
}

int32_t CapPaperRotation(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Present(context, items::tdmExtOutputPaperRotation);
}

// Asks about the plug-in afresh and leaves the marks that CapPrintMethods keeps in the context
// alone.
int32_t CapJobMergePlugin(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Flag(IsPluginInstalled(kPluginJobMerge, context) != 0);
}

// Any nonzero option value counts, and the answer is 1 rather than the value itself.
int32_t CapProofStorage(DriverContext* context, uint32_t /*id*/, void* /*buffer*/) {
  return Flag(GetItemValue(context, items::tdmOutputOptionTypeHDD) != 0);
}

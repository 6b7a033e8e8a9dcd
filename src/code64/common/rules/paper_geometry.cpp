/*
 * Keeps the derived paper items (size, printable size and offsets in dots, sizes in tenths of a
 * millimetre) and the public DEVMODE fields in step with the chosen paper, resolution and
 * orientation. Fixed papers take their numbers from the page and margin records of the model
 * description, while free and custom sizes are computed from their slots in 1/1200 inch. The
 * document paper has to be updated before the output paper, because an output paper of "same as
 * document" copies the document's derived items. Updating the output paper ends by refreshing the
 * finishing sizes. The resolution items feed the dot computations, so they must be current first.
 */
#include "code64/common/rules/paper_geometry.h"

#include <algorithm>
#include <limits>

#include "code64/common/core/custom_size_loads.h"
#include "code64/common/core/custom_size_slots.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/field_checks.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paper_slots.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kBase = 1200;  // lengths of custom sizes: 1/1200 inch
constexpr int32_t kFreeSizePaper = 256;
constexpr int32_t kOutputFreeSizePaper = 448;
constexpr int32_t kFirstSlotPaper = 384;
constexpr int32_t kLastSlotPaper = 393;
constexpr int32_t kSameAsDocumentPaper = 1024;
constexpr int32_t kLandscape = 2;
constexpr int32_t kTolerance = 17;  // 0.1 mm
constexpr uint32_t kEventPaperSize = 45;
// Id list of the duplex types for which SyncDevmodeDuplex exchanges the vertical and horizontal
// binding.
constexpr int32_t kDuplexSwapList = 0;
constexpr SHORT kDuplexSimplex = 1;
constexpr SHORT kDuplexVertical = 2;
constexpr SHORT kDuplexHorizontal = 3;

// Reads the item as a signed number, so finishing positions below zero keep their sign. Unlike
// ReadTyped, it does not check the context, which callers must have done.
int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// Derived items are computed, not chosen: written without change marks.
void WriteRaw(DriverContext* context, ItemNumber item, int64_t value) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor != nullptr) WriteItemField(context, descriptor, static_cast<ItemValue>(static_cast<uint32_t>(value)));
}

// Saturates instead of wrapping, so a sum or product too large for 32 bits ends at the nearest
// limit and keeps its sign.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// value * to / from in 64 bits, truncated towards zero.
int32_t Scale(int32_t value, int32_t from, int32_t to) {
  // For example, 9921 units of 1/1200 inch at 600 dots per inch give 9921 * 600 / 1200 = 4960.5,
  // kept as 4960. The product is formed in 64 bits, so a long paper at a high resolution cannot
  // overflow before the division.
  if (from == 0) return 0;
  return Clamp32(static_cast<int64_t>(value) * to / from);
}

int32_t ToTenthMm(int32_t value) { return ToDisplayUnits(kUnitTenthMillimetre, value, kBase); }

bool IsLandscape(DriverContext* context) { return Value(context, items::dmOrientation) == kLandscape; }

// One custom size: width and length in 1/1200 inch, tray and orientation.
struct SlotSize {
  int32_t width = 0;
  int32_t length = 0;
  int32_t tray = 0;
  int32_t orientation = 0;
};

// The size a slot paper stands for: the free sizes from their own items,
// the ten custom sizes from the settings store. The store's slot cache
// brings the same values once it is built.
SlotSize ReadSlot(DriverContext* context, int32_t paper) {
  // A paper that is neither a free size nor one of the ten custom sizes leaves this at all zeros,
  // so callers get a 0 x 0 size and tray 0 rather than an error.
  SlotSize slot;
  if (paper == kFreeSizePaper || paper == kOutputFreeSizePaper) {
    bool doc = paper == kFreeSizePaper;
    slot.width = Value(context, doc ? items::tdmPaperFreeSizeWidth : items::tdmPrintFreeSizeWidth);
    slot.length = Value(context, doc ? items::tdmPaperFreeSizeLength : items::tdmPrintFreeSizeLength);
    slot.tray = Value(context, doc ? items::tdmPaperFreeSizeTray : items::tdmPrintFreeSizeTray);
    slot.orientation = Value(context, doc ? items::tdmPaperFreeSizeOrient : items::tdmPrintFreeSizeOrient);
  } else if (paper >= kFirstSlotPaper && paper <= kLastSlotPaper) {
    // The wdmFreeSize items serve all ten custom sizes, so the wanted one has to be applied before
    // they are read. Paper 384 is index 0, paper 386 index 2 and paper 393 index 9.
    ApplyCustomSize(context, paper - kFirstSlotPaper);
    slot.width = Value(context, items::wdmFreeSizeWidth);
    slot.length = Value(context, items::wdmFreeSizeLength);
    slot.tray = Value(context, items::wdmFreeSizeTray);
    slot.orientation = Value(context, items::wdmFreeSizeOrient);
  }
  return slot;
}

// The slot of a slot paper as the store keeps it: the ten custom sizes are
// loaded into the context's slot table once, a free size is captured from
// its own items. The slot is then copied into the document paper's
// (943-947) or the custom-size (938-942) items, its name included.
SlotSize LoadPaperSlot(DriverContext* context, int32_t paper, bool source) {
  // The order matters: the table must be loaded before a slot is captured, and the capture must
  // come before the copy, or the items would receive the slot's earlier content. The index goes
  // straight into the table, so `paper` must be one that IsUserSizePaper accepts; both callers
  // test that first.
  InitCustomSizeSlots(context);
  const int index = GetPaperSlotIndex(paper, context);
  CaptureFreeSizeSlot(context, paper, index);
  if (source) {
    CopyCustomSizeSlotToSourceItems(context, index);
  } else {
    CopyCustomSizeSlotToItems(context, index);
  }
  SlotSize size;
  if (const CustomSizeSlot* slots = GetCustomSizeSlots(context)) {
    const CustomSizeSlot& slot = slots[index];
    size = {slot.width, slot.length, slot.tray, slot.orientation};
  }
  return size;
}

const ItemNode* PaperNode(DriverContext* context) {
  const ItemNode* node = GetItemNode(items::dmPaperSize, context);
  // A node of another UI type counts as no node, because FindPageRecord reads its values as page
  // records, a layout only a paper pick has.
  return node != nullptr && UiTypeOf(node->type_word.get()) == kUiPickPage ? node : nullptr;
}

// The output paper's own list: it also offers sizes that no document paper
// has (A6, the envelopes used only for fitting), with records of their own.
const ItemNode* OutputPaperNode(DriverContext* context) {
  const ItemNode* node = GetItemNode(items::tdmOutPaperSize, context);
  return node != nullptr && UiTypeOf(node->type_word.get()) == kUiPickPage ? node : nullptr;
}

const PageValueRecord* FindPageRecord(const ItemNode* node, uint16_t paper) {
  if (node == nullptr) return nullptr;
  // The first record with the value wins. Both sides are compared as 16 bits, so `paper` must be
  // the mapped UI value and not the stored paper number.
  for (auto* record = LinkTarget<PageValueRecord>(node->values.get()); record != nullptr;
       record = LinkTarget<PageValueRecord>(record->next.get())) {
    if (static_cast<uint16_t>(record->value.get()) == paper) return record;
  }
  return nullptr;
}

// A paper's record by its UI value: the document paper list's record, else
// the output paper list's record of a size only that list has (a record
// there without a size is no answer).
const PageValueRecord* FindPaperRecord(DriverContext* context, uint16_t paper) {
  if (const PageValueRecord* record = FindPageRecord(PaperNode(context), paper)) return record;
  const PageValueRecord* output = FindPageRecord(OutputPaperNode(context), paper);
  return output != nullptr && output->margins.get() != 0 ? output : nullptr;
}

bool MarginApplies(DriverContext* context, const MarginRecord* margin) {
  // Symbol 0 marks a margin record that applies without condition. Otherwise the item named by the
  // symbol must currently hold the condition value, compared in 16 bits; a symbol no item answers
  // to rules the record out.
  auto symbol = static_cast<uint16_t>(margin->condition_symbol.get());
  if (symbol == 0) return true;
  ItemDescriptor* descriptor = FindItemBySymbol(context, symbol);
  if (descriptor == nullptr) return false;
  return static_cast<uint16_t>(GetItemValueByDescriptor(context, descriptor)) ==
         static_cast<uint16_t>(margin->condition_value.get());
}

// A custom paper's size in display units kept inside the model's range.
int32_t KeepInFreeSizeRange(DriverContext* context, ItemNumber item, int32_t value) {
  int32_t low = 0;
  int32_t high = 0;
  if (!GetFreeSizeRange(context, item, &low, &high)) return value;
  // The limits are in display units, so the comparison is made there. A value already in range is
  // returned as it came, which spares it the rounding of a trip to display units and back; only a
  // value outside is replaced by the converted limit. Without a range nothing is limited.
  int32_t shown = GetDisplayLength(context, 0, value);
  if (shown < low) return SetDisplayLength(context, 0, low);
  if (shown > high) return SetDisplayLength(context, 0, high);
  return value;
}

// The item's value map when it offers the paper, else that of dmPaperSize.
uint16_t MapPaper(DriverContext* context, ItemNumber item, int32_t paper, bool fall_back) {
  ItemDescriptor* descriptor = FindItem(context, item);
  // Without `fall_back` the item's own map is used even for a paper it does not list. With it, the
  // paper must be mapped there first; otherwise the lookup moves on to dmPaperSize, as it also
  // does when the item does not exist.
  if (descriptor != nullptr && (!fall_back || IsItemValueMapped(context, descriptor, static_cast<uint32_t>(paper)))) {
    return static_cast<uint16_t>(MapItemValue(context, descriptor, static_cast<uint32_t>(paper)));
  }
  return static_cast<uint16_t>(
      MapItemValue(context, FindItem(context, items::dmPaperSize), static_cast<uint32_t>(paper)));
}

// Record of the paper-size event. A module that sets `answer` to non-zero takes over the public
// length and width, which are then not written here.
struct PaperSizeAnswer {
  DEVMODEW* devmode;
  int32_t answer;
};

// Computes the document paper's geometry. `swap` matters only for free and custom sizes, whose
// slots are stored unturned; for fixed papers GetPrintableArea has already chosen or turned the
// margin record by the current orientation.
void UpdatePaperGeometry(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* bytes, bool swap) {
  if (context == nullptr || bytes == nullptr) return;
  auto* devmode = reinterpret_cast<DEVMODEW*>(bytes);
  PaperRect rect{};
  PaperSize size{};
  // For a free or custom size only the left and top margins of this result are used, since the
  // size itself comes from the slot. Without a record those margins count as 0.
  bool found = GetPrintableArea(context, &rect, &size, MapPaper(context, item, paper, false)) != 0;
  if (!found) rect = {};
  // Cleared before the cases part, so that a fixed paper chosen after an oversized one does not
  // inherit its flag.
  WriteRaw(context, items::tdmFuncSelectFreeShortOver, 0);

  if (IsUserSizePaper(paper, context) != 0) {
    const SlotSize slot = LoadPaperSlot(context, paper, true);
    // Only the local copies are limited to the model's range; the slot keeps the size the user
    // entered.
    int32_t width = KeepInFreeSizeRange(context, items::wdmFreeSizeWidth, slot.width);
    int32_t length = KeepInFreeSizeRange(context, items::wdmFreeSizeLength, slot.length);
    const bool turned = swap && IsLandscape(context);
    if (turned) std::swap(width, length);
    // One side beyond the limit is enough. The flag also tells GetCustomPaperSizeTenthMm to take
    // the free size from its items, as the public fields then hold no size.
    bool over = length > kFreeSizeShortOverLimit || width > kFreeSizeShortOverLimit;
    WriteRaw(context, items::tdmFuncSelectFreeShortOver, over ? 1 : 0);
    // Length and width are both scaled by the horizontal resolution here, whereas the output paper
    // uses the vertical one for its length.
    auto resolution = static_cast<int32_t>(ReadDstResolutionW(context));
    int32_t length_dots = Scale(length, kBase, resolution);
    int32_t width_dots = Scale(width, kBase, resolution);
    WriteRaw(context, items::tdmSrcPaperLengthDot, length_dots);
    WriteRaw(context, items::tdmSrcPaperWidthDot, width_dots);
    // The margin is taken off both ends, on the assumption that opposite margins are equal: 7016
    // dots with a top margin of 100 leave 6816 printable dots.
    WriteRaw(context, items::tdmSrcPaperPrnLengthDot, static_cast<int64_t>(length_dots) - 2LL * rect.top);
    WriteRaw(context, items::tdmSrcPaperPrnWidthDot, static_cast<int64_t>(width_dots) - 2LL * rect.left);
    WriteRaw(context, items::tdmSrcXOffset, rect.left);
    WriteRaw(context, items::tdmSrcYOffset, rect.top);
    // The constraint DLL's public fields keep the unturned paper; only the
    // dot items above follow the orientation.
    if (turned && IsConstraintBuild()) std::swap(width, length);
    // An oversized paper is withdrawn from the public fields altogether, values and field bits
    // alike, so that a reader of the DEVMODE does not find half a size.
    if (over) {
      devmode->dmPaperLength = 0;
      devmode->dmPaperWidth = 0;
      devmode->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else {
      PaperSizeAnswer answer{devmode, 0};
      // Modules are asked before the fields are written, and a non-zero answer keeps what they put
      // there. The field bits are set below in both cases.
      BroadcastEvent(context, kEventPaperSize, &answer);
      if (answer.answer == 0) {
        devmode->dmPaperLength = static_cast<SHORT>(ToTenthMm(length));
        devmode->dmPaperWidth = static_cast<SHORT>(ToTenthMm(width));
      }
      devmode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
  } else {
    // An invalid paper, or one without a margin record for the current settings, ends the update
    // here: the dot items and the public fields keep their former values and DM_PAPERSIZE is not
    // added. Only the over flag has been reset.
    if (IsPaperSizeValid(paper, context) == 0 || !found) return;
    WriteRaw(context, items::tdmSrcPaperLengthDot, size.length);
    WriteRaw(context, items::tdmSrcPaperWidthDot, size.width);
    // The rectangle's far edges are offset plus printable size, so the difference is the printable
    // size from the margin record, with no assumption about equal margins.
    WriteRaw(context, items::tdmSrcPaperPrnLengthDot, static_cast<int64_t>(rect.bottom) - rect.top);
    WriteRaw(context, items::tdmSrcPaperPrnWidthDot, static_cast<int64_t>(rect.right) - rect.left);
    WriteRaw(context, items::tdmSrcXOffset, rect.left);
    WriteRaw(context, items::tdmSrcYOffset, rect.top);
    PaperSize tenth{};
    // Item 0 makes this look up the paper currently set in dmPaperSize, not the `paper` argument,
    // so the setting must already hold the new paper when this runs.
    if (GetPaperDimensions(context, &tenth, 0)) {
      devmode->dmPaperLength = static_cast<SHORT>(tenth.length);
      devmode->dmPaperWidth = static_cast<SHORT>(tenth.width);
    }
    // The length and width are filled in for information only. With their bits cleared, the paper
    // number alone defines the size.
    devmode->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
  }
  devmode->dmFields |= DM_PAPERSIZE;
}

void UpdateOutputPaperGeometry(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* bytes, bool swap) {
  // `bytes` is only tested for null here; the output paper has no public DEVMODE field to write.
  if (context == nullptr || bytes == nullptr) return;
  PaperSize tenth{};
  // Done before the cases part, so the millimetre items are also filled for "same as document".
  // When no size is found they keep their former values.
  if (GetOutputPaperSizeTenthMm(context, &tenth)) {
    WriteRaw(context, items::tdmDstPaperLengthMM, tenth.length);
    WriteRaw(context, items::tdmDstPaperWidthMM, tenth.width);
  }
  // "Same as paper size" takes the document paper's geometry, a standard
  // size as much as a custom one: the previews and the fitting read it.
  if (paper == kSameAsDocumentPaper) {
    // The two tables are matched by position, so an entry added to or moved in one needs the same
    // change in the other. The document items must already be up to date.
    constexpr ItemNumber kSource[] = {items::tdmSrcPaperLengthDot, items::tdmSrcPaperWidthDot,
                                      items::tdmSrcPaperPrnLengthDot, items::tdmSrcPaperPrnWidthDot,
                                      items::tdmSrcXOffset, items::tdmSrcYOffset};
    constexpr ItemNumber kOutput[] = {items::tdmDstPaperLengthDot, items::tdmDstPaperWidthDot,
                                      items::tdmDstPaperPrnLengthDot, items::tdmDstPaperPrnWidthDot,
                                      items::tdmDstXOffset, items::tdmDstYOffset};
    for (size_t i = 0; i < std::size(kSource); ++i) WriteRaw(context, kOutput[i], Value(context, kSource[i]));
    UpdateFinishingSizes(context);
    return;
  }
  PaperRect rect{};
  PaperSize size{};
  // Falls back to the document paper's value map when the output item does not list the paper, so
  // a margin record can still be found for it.
  bool found = GetPrintableArea(context, &rect, &size, MapPaper(context, item, paper, true)) != 0;
  if (!found) rect = {};
  if (IsUserSizePaper(paper, context) != 0) {
    const SlotSize slot = LoadPaperSlot(context, paper, false);
    // Unlike the document paper, the output size is not limited to the free-size range, and the
    // public fields are left alone.
    int32_t width = slot.width;
    int32_t length = slot.length;
    if (swap && IsLandscape(context)) std::swap(width, length);
    int32_t length_dots = Scale(length, kBase, static_cast<int32_t>(ReadDstResolutionH(context)));
    int32_t width_dots = Scale(width, kBase, static_cast<int32_t>(ReadDstResolutionW(context)));
    WriteRaw(context, items::tdmDstPaperLengthDot, length_dots);
    WriteRaw(context, items::tdmDstPaperWidthDot, width_dots);
    WriteRaw(context, items::tdmDstPaperPrnLengthDot, static_cast<int64_t>(length_dots) - 2LL * rect.top);
    WriteRaw(context, items::tdmDstPaperPrnWidthDot, static_cast<int64_t>(width_dots) - 2LL * rect.left);
  } else if (found && (IsPaperSizeValid(paper, context) != 0 ||
                       FindPageRecord(PaperNode(context), MapPaper(context, item, paper, true)) == nullptr)) {
    // Reached by a valid paper and also by a size the document paper list lacks, which is accepted
    // on the strength of its record alone. Any other paper leaves these four items as they were.
    WriteRaw(context, items::tdmDstPaperLengthDot, size.length);
    WriteRaw(context, items::tdmDstPaperWidthDot, size.width);
    WriteRaw(context, items::tdmDstPaperPrnLengthDot, static_cast<int64_t>(rect.bottom) - rect.top);
    WriteRaw(context, items::tdmDstPaperPrnWidthDot, static_cast<int64_t>(rect.right) - rect.left);
  }
  // Written in every case that gets here; without a margin record the rectangle was cleared, so
  // both offsets become 0.
  WriteRaw(context, items::tdmDstXOffset, rect.left);
  WriteRaw(context, items::tdmDstYOffset, rect.top);
  UpdateFinishingSizes(context);
}

}  // namespace

// ---------------------------------------------------------------- typed access

namespace {
uint32_t ReadTyped(DriverContext* context, ItemNumber item) {
  // A missing context or item reads as 0, so callers that divide by a resolution have to expect 0.
  const ItemDescriptor* descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  return descriptor != nullptr ? static_cast<uint32_t>(ReadItemField(context, descriptor)) : 0;
}
void WriteTyped(DriverContext* context, ItemNumber item, uint32_t value) {
  // Like WriteRaw, this bypasses change marks; without context or item the write is dropped.
  ItemDescriptor* descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  if (descriptor != nullptr) WriteItemField(context, descriptor, value);
}
}  // namespace

uint32_t ReadPrintQuality(DriverContext* context) { return ReadTyped(context, items::dmPrintQuality); }
uint32_t ReadDstResolutionW(DriverContext* context) { return ReadTyped(context, items::tdmDstResolutionW); }
uint32_t ReadDstResolutionH(DriverContext* context) { return ReadTyped(context, items::tdmDstResolutionH); }
void WritePrintQuality(uint32_t value, DriverContext* context) { WriteTyped(context, items::dmPrintQuality, value); }
void WriteYResolution(uint32_t value, DriverContext* context) { WriteTyped(context, items::dmYResolution, value); }
void WriteDstResolutionW(uint32_t value, DriverContext* context) {
  WriteTyped(context, items::tdmDstResolutionW, value);
}
void WriteDstResolutionH(uint32_t value, DriverContext* context) {
  WriteTyped(context, items::tdmDstResolutionH, value);
}
int32_t GetNoResolution(DriverContext* /*context*/) { return 0; }

// ---------------------------------------------------------------- public-field sync

void SyncDevmodeDuplex(DEVMODEW* devmode, DriverContext* context) {
  if (devmode == nullptr || context == nullptr) return;
  // With duplex switched off the type item is not consulted, so whatever type is still stored
  // there cannot reach the public field.
  if (Value(context, items::tdmFuncSelectDuplex) == 0) {
    devmode->dmDuplex = kDuplexSimplex;
    return;
  }
  // While this custom function is on, only an existing vertical or horizontal choice is
  // recomputed. Any other public value, simplex included, stays as the caller left it.
  if (GetCustomFuncItem(context, items::wdmCustomFunc0) != 0 && devmode->dmDuplex != kDuplexVertical &&
      devmode->dmDuplex != kDuplexHorizontal) {
    return;
  }
  int32_t type = Value(context, items::tdmDuplexType);
  // The orientation comes from the public field, not the item, so dmOrientation must be final
  // before this runs. A type outside the swap list gives vertical (2) in portrait and horizontal
  // (3) in landscape; a type in the list gives 3 and 2.
  bool landscape = devmode->dmOrientation == kLandscape;
  if (type == 0) {
    devmode->dmDuplex = kDuplexSimplex;
  } else if (IsItemInIdList(kDuplexSwapList, type)) {
    devmode->dmDuplex = landscape ? kDuplexVertical : kDuplexHorizontal;
  } else {
    devmode->dmDuplex = landscape ? kDuplexHorizontal : kDuplexVertical;
  }
}

void SyncDevmodeMediaType(DEVMODEW* devmode, DriverContext* context) {
  if (devmode == nullptr || context == nullptr) return;
  devmode->dmMediaType = static_cast<DWORD>(Value(context, items::tdmMediaType));
}

void SyncResolutionFromPrintQuality(DEVMODEW* devmode, DriverContext* context) {
  if (devmode == nullptr || context == nullptr) return;
  // Taken as unsigned 16 bits so that the resolution items do not receive a sign-extended number.
  // The public quality is the source here; SyncPrintQualityFromResolution goes the other way.
  auto quality = static_cast<uint16_t>(devmode->dmPrintQuality);
  devmode->dmYResolution = static_cast<SHORT>(quality);
  WriteDstResolutionW(quality, context);
  WriteDstResolutionH(quality, context);
}

void SyncPrintQualityFromResolution(DEVMODEW* devmode, DriverContext* context) {
  if (devmode == nullptr || context == nullptr) return;
  // The horizontal resolution leads: the vertical item and both public fields are overwritten with
  // it, so afterwards all four agree, up to the 16 bits the public fields hold.
  uint32_t resolution = ReadDstResolutionW(context);
  WriteDstResolutionH(resolution, context);
  devmode->dmPrintQuality = static_cast<SHORT>(resolution);
  devmode->dmYResolution = static_cast<SHORT>(resolution);
}

// ---------------------------------------------------------------- paper records

int GetPrintableArea(DriverContext* context, PaperRect* rect, PaperSize* size, uint16_t paper) {
  // Looks through the paper's margin records for the current resolution and orientation. `paper`
  // is a UI value as MapPaper returns it. On 0 neither output is touched, so callers clear the
  // rectangle themselves.
  if (context == nullptr || rect == nullptr || size == nullptr) return 0;
  const PageValueRecord* record = FindPaperRecord(context, paper);
  if (record == nullptr) return 0;
  auto resolution = static_cast<uint16_t>(GetItemValueMapped(context, items::tdmDstResolutionW));
  auto orientation = static_cast<uint16_t>(GetItemValueMapped(context, items::dmOrientation));
  const MarginRecord* crosswise = nullptr;
  for (auto* margin = LinkTarget<MarginRecord>(record->margins.get()); margin != nullptr;
       margin = LinkTarget<MarginRecord>(margin->next.get())) {
    if (static_cast<uint16_t>(margin->resolution.get()) != resolution || !MarginApplies(context, margin)) continue;
    // An exact orientation match ends the search at once, whichever crosswise record was met
    // before it.
    if (static_cast<uint16_t>(margin->orientation.get()) == orientation) {
      int32_t left = margin->left.get();
      int32_t top = margin->top.get();
      *rect = {left, top, Clamp32(static_cast<int64_t>(left) + margin->printable_width.get()),
               Clamp32(static_cast<int64_t>(top) + margin->printable_length.get())};
      *size = {margin->paper_width.get(), margin->paper_length.get()};
      return 1;
    }
    // Only the first record of the other orientation is kept, as a substitute in case no exact
    // match follows; the walk must therefore go on to the end.
    if (crosswise == nullptr) crosswise = margin;
  }
  if (crosswise == nullptr) return 0;
  // The substitute is turned by exchanging the two axes. With left 50, top 100 and a printable
  // area of 4800 x 6800, the rectangle becomes left 100, top 50, right 6900, bottom 4850.
  int32_t left = crosswise->top.get();
  int32_t top = crosswise->left.get();
  *rect = {left, top, Clamp32(static_cast<int64_t>(left) + crosswise->printable_length.get()),
           Clamp32(static_cast<int64_t>(top) + crosswise->printable_width.get())};
  *size = {crosswise->paper_length.get(), crosswise->paper_width.get()};
  return 1;
}

int GetPaperDimensions(DriverContext* context, PaperSize* out, ItemNumber item) {
  if (context == nullptr || out == nullptr) return 0;
  const ItemNode* node = PaperNode(context);
  if (node == nullptr) return 0;
  // Item 0 stands for the paper pick itself; another item lets its own current value choose the
  // paper.
  ItemNumber paper_item = item != 0 ? item : static_cast<ItemNumber>(node->item.get());
  auto paper = static_cast<uint16_t>(GetItemValueMapped(context, paper_item));
  const PageValueRecord* record = FindPaperRecord(context, paper);
  if (record == nullptr) return 0;
  *out = {record->paper_width.get(), record->paper_length.get()};
  // The page record holds the size for portrait, so landscape exchanges the sides. This follows
  // the current setting, whether the caller asked for an oriented update or not.
  if (IsLandscape(context)) std::swap(out->width, out->length);
  return 1;
}

// Keeps a free or custom size unturned in the dot items; the Oriented variant exchanges its sides
// in landscape.
void UpdateSourcePaper(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode) {
  UpdatePaperGeometry(paper, item, context, devmode, false);
}
void UpdateSourcePaperOriented(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode) {
  UpdatePaperGeometry(paper, item, context, devmode, true);
}
void UpdateOutputPaper(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode) {
  UpdateOutputPaperGeometry(paper, item, context, devmode, false);
}
void UpdateOutputPaperOriented(int16_t paper, ItemNumber item, DriverContext* context, uint8_t* devmode) {
  UpdateOutputPaperGeometry(paper, item, context, devmode, true);
}

void UpdatePaperItemsFromDevmode(DEVMODEW* devmode, DriverContext* context, bool by_length_width) {
  if (devmode == nullptr || context == nullptr) return;
  auto* bytes = reinterpret_cast<uint8_t*>(devmode);
  // With `by_length_width` the document paper's dots come from the public length and width instead
  // of the paper number. Either way the document paper is done first, because UpdateOutputPaper
  // may copy its items.
  if (by_length_width) {
    UpdateSourcePaperFromLengthWidth(devmode, context);
  } else {
    UpdateSourcePaper(static_cast<int16_t>(GetItemValue(context, items::dmPaperSize)), items::dmPaperSize, context,
                      bytes);
  }
  UpdateOutputPaper(static_cast<int16_t>(GetItemValue(context, items::tdmOutPaperSize)), items::tdmOutPaperSize,
                    context, bytes);
}

void UpdateSourcePaperFromLengthWidth(DEVMODEW* devmode, DriverContext* context) {
  if (devmode == nullptr || context == nullptr) return;
  PaperRect rect{};
  PaperSize size{};
  // The paper is treated as a free size whatever dmPaperSize says, so its margins are those of the
  // free-size record, or 0 if there is none.
  if (!GetPrintableArea(context, &rect, &size, MapPaper(context, items::dmPaperSize, kFreeSizePaper, false))) {
    rect = {};
  }
  // dmPrintQuality must hold dots per inch at this point, not one of the negative DMRES quality
  // codes, since the conversions below use it as the resolution.
  int32_t resolution = devmode->dmPrintQuality;
  int32_t length = FromDisplayUnits(kUnitTenthMillimetre, devmode->dmPaperLength, resolution);
  int32_t width = FromDisplayUnits(kUnitTenthMillimetre, devmode->dmPaperWidth, resolution);
  WriteRaw(context, items::tdmSrcPaperLengthDot, length);
  WriteRaw(context, items::tdmSrcPaperWidthDot, width);
  WriteRaw(context, items::tdmSrcPaperPrnLengthDot, static_cast<int64_t>(length) - 2LL * rect.top);
  WriteRaw(context, items::tdmSrcPaperPrnWidthDot, static_cast<int64_t>(width) - 2LL * rect.left);
  WriteRaw(context, items::tdmSrcXOffset, rect.left);
  WriteRaw(context, items::tdmSrcYOffset, rect.top);
}

// ---------------------------------------------------------------- sizes in 0.1 mm

int GetDocumentPaperSizeTenthMm(DriverContext* context, PaperSize* out) {
  if (context == nullptr || out == nullptr) return 0;
  const ItemNode* node = PaperNode(context);
  ItemNumber item = node != nullptr ? static_cast<ItemNumber>(node->item.get()) : items::dmPaperSize;
  int32_t paper = Value(context, item);
  // Custom sizes are separated out first, as their dimensions live in the slots or the public
  // fields; the page record lookup serves fixed papers only.
  if (IsUserSizePaper(paper, context) != 0) return GetCustomPaperSizeTenthMm(context, out, paper, 1);
  return GetPaperDimensions(context, out, 0);
}

int GetOutputPaperSizeTenthMm(DriverContext* context, PaperSize* out) {
  if (context == nullptr || out == nullptr || context->devmode == nullptr) return 0;
  int32_t paper = Value(context, items::tdmOutPaperSize);
  if (paper == kSameAsDocumentPaper) return GetDocumentPaperSizeTenthMm(context, out);
  if (IsUserSizePaper(paper, context) != 0) return GetCustomPaperSizeTenthMm(context, out, paper, 0);
  // Asked as a document paper for the moment, written back raw.
  auto* devmode = reinterpret_cast<DEVMODEW*>(context->devmode);
  // The lookup reads the paper number from the DEVMODE, so the output paper is put there briefly.
  // There must be no early return between the exchange and the restore, and the settings must not
  // be read elsewhere meanwhile. Free and custom sizes have been handled above and do not take
  // this route.
  SHORT former = devmode->dmPaperSize;
  devmode->dmPaperSize = static_cast<SHORT>(paper);
  int found = GetDocumentPaperSizeTenthMm(context, out);
  devmode->dmPaperSize = former;
  return found;
}

int GetCustomPaperSizeTenthMm(DriverContext* context, PaperSize* out, int32_t paper, int document) {
  // The answer is 1 even here, with `out` left untouched, so a caller without a settings block
  // must have cleared `out` beforehand.
  if (context == nullptr || context->devmode == nullptr) return 1;
  PaperSize size{};
  auto* devmode = reinterpret_cast<DEVMODEW*>(context->devmode);
  if (document) {
    // A custom size selected by its paper number is read from its slot. The free size, or a
    // DEVMODE that does not flag its paper number, goes on to the next test.
    if ((devmode->dmFields & DM_PAPERSIZE) != 0 && devmode->dmPaperSize != kFreeSizePaper) {
      SlotSize slot = ReadSlot(context, paper);
      size = {ToTenthMm(slot.width), ToTenthMm(slot.length)};
    } else if (Value(context, items::tdmFuncSelectFreeShortOver) == 1) {
      // An oversized free size has had its public fields zeroed by UpdatePaperGeometry, so its
      // items are the only source left.
      SlotSize slot = ReadSlot(context, paper);
      size = {ToTenthMm(slot.width), ToTenthMm(slot.length)};
    } else {
      size = {devmode->dmPaperWidth, devmode->dmPaperLength};
    }
    // The document size follows the orientation; the output size in the other branch is returned
    // as stored.
    if (IsLandscape(context)) std::swap(size.width, size.length);
  } else {
    SlotSize slot = ReadSlot(context, paper);
    size = {ToTenthMm(slot.width), ToTenthMm(slot.length)};
  }
  if (out != nullptr) *out = size;
  return 1;
}

void GetCustomSlotSizeTenthMm(DriverContext* context, PaperSize* out, int32_t paper) {
  if (out == nullptr) return;
  *out = {};
  // The output free size is answered with 0 x 0, as is a missing context. Sizes from here are not
  // turned for landscape.
  if (context == nullptr || paper == kOutputFreeSizePaper) return;
  SlotSize slot = ReadSlot(context, paper);
  *out = {ToTenthMm(slot.width), ToTenthMm(slot.length)};
}

int32_t GetFinishingPositionTenthMm(DriverContext* context, int32_t position) {
  constexpr ItemNumber kPositions[] = {items::tdmAjstPosVer, items::tdmAjstPosHor,  items::tdmCutPosHead,
                                       items::tdmCutPosTail, items::tdmCutPosFore, items::tdmCutPosWidth,
                                       items::tdmCutPosAdjst};
  if (context == nullptr || position < 1 || position > 7) return 0;
  // Positions count from 1, so position 1 reads the first table entry and position 7 the last.
  int64_t v = Value(context, kPositions[position - 1]);
  // The tenth-millimetre value nearest to v on the far side from zero: the
  // smallest r with r * 1200 / 254 >= v for v >= 0, the largest r with
  // r * 1200 / 254 <= v below zero.
  int64_t scaled = v * 254;
  // For v = 100, 25400 / 1200 is 21 with a remainder, so r becomes 22; v = -100 gives -22. An
  // exact multiple such as 1200 gives 254 with no step. The division truncates towards zero, which
  // is why the step follows the sign.
  int64_t r = scaled / kBase;
  if (scaled % kBase != 0) r += v > 0 ? 1 : -1;
  return Clamp32(r);
}

void UpdateFinishingSizes(DriverContext* context) {
  if (context == nullptr) return;
  int32_t body = Value(context, items::tdmBodyPrint);
  // Only a free or custom size has its millimetre items written; for a fixed paper they keep their
  // last values. The finished size below follows the same rule.
  if (IsUserSizePaper(body, context) != 0) {
    PaperSize size{};
    GetCustomSlotSizeTenthMm(context, &size, body);
    WriteRaw(context, items::wdmDstBodyPrintLengthMM, size.length);
    WriteRaw(context, items::wdmDstBodyPrintWidthMM, size.width);
  }
  int32_t finished = Value(context, items::tdmPfectBindFinSize);
  if (IsUserSizePaper(finished, context) != 0) {
    PaperSize size{};
    GetCustomSlotSizeTenthMm(context, &size, finished);
    WriteRaw(context, items::wdmDstPfectBindFinLengthMM, size.length);
    WriteRaw(context, items::wdmDstPfectBindFinWidthMM, size.width);
  }
  // Relies on the seven millimetre items being numbered consecutively from wdmAjstPosVerMM in the
  // same order as the position table in GetFinishingPositionTenthMm. Renumbering either would put
  // values in the wrong items.
  for (int32_t position = 1; position <= 7; ++position) {
    WriteRaw(context, static_cast<ItemNumber>(items::wdmAjstPosVerMM + position - 1),
             GetFinishingPositionTenthMm(context, position));
  }
}

int32_t FindPaperBySize(DriverContext* context, int16_t width, int16_t length, int tolerant) {
  const ItemNode* node = context != nullptr ? PaperNode(context) : nullptr;
  if (node == nullptr) return 0;
  const int32_t tolerance = tolerant ? kTolerance : 0;
  // The tolerance is one-sided: a record of 2100 accepts 2100 to 2117 when tolerant and 2100 alone
  // otherwise, but never 2099.
  auto within = [tolerance](int32_t value, int32_t base) { return value >= base && value <= base + tolerance; };
  ItemDescriptor* descriptor = FindItem(context, static_cast<ItemNumber>(node->item.get()));
  for (auto* record = LinkTarget<PageValueRecord>(node->values.get()); record != nullptr;
       record = LinkTarget<PageValueRecord>(record->next.get())) {
    int32_t w = record->paper_width.get();
    int32_t l = record->paper_length.get();
    // The sides may match either way round, so a landscape request finds the same paper as a
    // portrait one.
    if (!((within(width, w) && within(length, l)) || (within(width, l) && within(length, w)))) continue;
    // Records carry UI values, while the field check, the exclusions below and the returned number
    // use the stored paper number.
    auto paper = static_cast<int32_t>(UnmapItemValue(context, descriptor, record->value.get()));
    int check = CheckFieldValue(items::tdmOutPaperSize, paper, context);
    // A paper turned down as output paper does not end the search; a later record of the same size
    // may still be accepted.
    if (check == 0 || check == 2 || check == 3) continue;
    // The free size and the ten custom sizes are never answered, even when their record happens to
    // match, because their real size is in the slot and not in the record.
    if (paper == kFreeSizePaper || (paper >= kFirstSlotPaper && paper <= kLastSlotPaper)) continue;
    return paper;
  }
  // 0 means no paper fits, the same answer as for a missing context or paper list.
  return 0;
}

int32_t GetCustomPaperTray(DriverContext* context, uint16_t paper, uint8_t mode) {
  // In mode 0 a return of 0 can mean either tray 0 or a paper that is not a free or custom size;
  // callers that need to tell them apart must test the paper themselves.
  if (context == nullptr || IsUserSizePaper(paper, context) == 0) return 0;
  SlotSize slot = ReadSlot(context, paper);
  if (mode == 0) return slot.tray;
  if (mode == 1) {
    // Goes through SetItemValue rather than WriteRaw, since the input tray is a chosen setting and
    // not a derived item. The 1 returned means the tray was passed on, not that it was accepted.
    SetItemValue(context, items::dmDefaultSource, static_cast<uint32_t>(slot.tray));
    return 1;
  }
  return 0;
}

#include "code64/common/store/field_merge.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paper_extent.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/spooler_forms.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/devmode/field_handlers.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/quality_sets.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kCustomSizeBase = 1200;  // custom sizes: 1/1200 inch
constexpr SHORT kFreeSizePaper = 256;
constexpr SHORT kLandscape = 2;
constexpr int32_t kModelScale = 100;
constexpr int32_t kScaleMin = 1;
constexpr int32_t kScaleMax = 1000;
constexpr int32_t kCopiesMin = 1;
constexpr int32_t kCopiesMax = 999;
constexpr int32_t kModelResolution = 600;
constexpr int32_t kSameAsDocumentPaper = 1024;
constexpr int32_t kFeatureCustomSizeOnStandardPaper = 4;
constexpr int32_t kFeatureColorMerge = 19;
constexpr int32_t kPrintAreaFitted = 2;
constexpr int32_t kFirstQualityMacro = 32;
constexpr int32_t kLastQualityMacro = 39;
constexpr int32_t kExtraQualityMacro = 160;
constexpr DWORD kCustomSizeBits = DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr SHORT kDuplexLongEdge = 2;
constexpr SHORT kDuplexShortEdge = 3;
constexpr SHORT kColourPrint = 2;

int32_t Item(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }
void SetItem(DriverContext* context, ItemNumber item, int32_t value) {
  SetItemValue(context, item, static_cast<ItemValue>(static_cast<uint32_t>(value)));
}
// The duplex unit is installed (or built in).
bool HasDuplexUnit(DriverContext* context) {
  return Item(context, items::tdmSourceOptionTypeDuplex) != 0 || Item(context, items::tdmInOptionSupportDuplex) != 0;
}
bool HasNode(DriverContext* context, ItemNumber item) { return GetItemNode(item, context) != nullptr; }
bool IsLandscape(const DEVMODEW* devmode) { return devmode->dmOrientation == kLandscape; }

// The value held within [low, high]; an extent pair that is not ordered
// (a model without extents) leaves it as it is.
int32_t HeldWithin(int32_t value, int32_t low, int32_t high) {
  if (low < 1 || high < low) return value;
  return std::clamp(value, low, high);
}

SHORT ToShort(int32_t value) {
  return static_cast<SHORT>(std::clamp<int32_t>(value, std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max()));
}

// The DEVMODE holds a custom size: both length and width marked and
// positive, no DM_PAPERSIZE.
bool HoldsCustomSize(const DEVMODEW* devmode) {
  return (devmode->dmFields & kCustomSizeBits) == kCustomSizeBits && devmode->dmPaperLength >= 1 &&
         devmode->dmPaperWidth >= 1 && (devmode->dmFields & DM_PAPERSIZE) == 0;
}

// A refused field whose item the description may describe: the
// description's default through the item when it has a node, else the
// model's. Either way the caller then sets or clears the field's bit.
void ResetDescribedField(DEVMODEW* destination, DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor != nullptr && HasNode(context, item)) {
    ResetItemToDefault(context, descriptor);
    return;
  }
  ResetPublicField(destination, item);
}

// The Numeric node's range of the item, else the fallback.
std::pair<int32_t, int32_t> NumericRange(DriverContext* context, ItemNumber item, int32_t low, int32_t high) {
  if (GetItemUiType(item, context) != kUiNumeric) return {low, high};
  const auto* range = static_cast<const NumericRecord*>(GetItemValueList(item, context));
  if (range == nullptr) return {low, high};
  return {range->minimum.get(), range->maximum.get()};
}

// One free-size item (1/1200 inch) from a DEVMODE length (0.1 mm). A length
// that is the item's own size in 0.1 mm keeps the item: 0.1 mm is coarser
// than 1/1200 inch, and converting back would move a size nobody changed.
void WriteFreeSizeItem(DriverContext* context, ItemNumber item, int32_t tenth_mm) {
  if (ToDisplayUnits(kUnitTenthMillimetre, Item(context, item), kCustomSizeBase) == tenth_mm) return;
  SetItem(context, item, FromDisplayUnits(kUnitTenthMillimetre, tenth_mm, kCustomSizeBase));
}

// Items 343 and 342 from the DEVMODE's length and width (0.1 mm).
void WriteFreeSizeItems(DriverContext* context, const DEVMODEW* devmode) {
  WriteFreeSizeItem(context, items::tdmPaperFreeSizeLength, devmode->dmPaperLength);
  WriteFreeSizeItem(context, items::tdmPaperFreeSizeWidth, devmode->dmPaperWidth);
}

// Length and width of a slot paper's size (0.1 mm), loaded from the
// custom-size store, turned for landscape in the graphics DLL.
void TakeSlotSize(DEVMODEW* destination, DriverContext* context, int32_t paper, bool graphics) {
  InitCustomSizeSlots(context);
  const int32_t slot = GetPaperSlotIndex(paper, context);
  CaptureFreeSizeSlot(context, paper, slot);
  const CustomSizeSlot* slots = GetCustomSizeSlots(context);
  int32_t length = 0;
  int32_t width = 0;
  if (slots != nullptr && slot >= 0 && slot < GetPaperSlotCount(context)) {
    length = ToDisplayUnits(kUnitTenthMillimetre, slots[slot].length, kCustomSizeBase);
    width = ToDisplayUnits(kUnitTenthMillimetre, slots[slot].width, kCustomSizeBase);
  }
  if (graphics && IsLandscape(destination)) std::swap(length, width);
  destination->dmPaperLength = ToShort(length);
  destination->dmPaperWidth = ToShort(width);
}

// The paper's size as the description lists it, for the current
// orientation; the fields stay when it is not listed.
void TakeListedSize(DEVMODEW* destination, DriverContext* context) {
  PaperSize size{};
  if (GetPaperDimensions(context, &size, 0) == 0) return;
  destination->dmPaperLength = ToShort(size.length);
  destination->dmPaperWidth = ToShort(size.width);
}

void MergePaper(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context, DWORD fields,
                SHORT entry_orientation) {
  const bool graphics = IsGraphicsBuild();
  const SHORT paper = source->dmPaperSize;
  const bool user_size_paper = graphics && IsUserSizePaper(paper, context) != 0;
  const bool fixed_short_over = Item(context, items::tdmFuncSelectFreeShortOver) == 1;

  if ((fields & kCustomSizeBits) == kCustomSizeBits && source->dmPaperLength >= 1 && source->dmPaperWidth >= 1 &&
      ((fields & DM_PAPERSIZE) == 0 || user_size_paper)) {
    // A custom size: the caller's sizes. The paper number beside them is
    // kept when the model knows it; any other number becomes the free size
    // (always so in the graphics DLL for a paper that is not a user size).
    const bool known_paper = graphics ? user_size_paper
                                      : IsPaperInSlotTable(paper, context) != 0 || IsPaperSizeValid(paper, context) != 0;
    destination->dmPaperSize = known_paper ? paper : kFreeSizePaper;
    // The caller's size is held within the extents the printer answers, so
    // that no size it cannot print is kept.
    int32_t smallest_width = 0;
    int32_t smallest_length = 0;
    int32_t largest_width = 0;
    int32_t largest_length = 0;
    GetModelPaperExtent(context, false, &smallest_width, &smallest_length);
    GetModelPaperExtent(context, true, &largest_width, &largest_length);
    destination->dmPaperLength = ToShort(HeldWithin(source->dmPaperLength, smallest_length, largest_length));
    destination->dmPaperWidth = ToShort(HeldWithin(source->dmPaperWidth, smallest_width, largest_width));
    if (graphics && IsLandscape(destination)) std::swap(destination->dmPaperLength, destination->dmPaperWidth);
    destination->dmFields |= kCustomSizeBits;
    if (Item(context, items::tdmHidden2Func24) != 0) {
      destination->dmFields |= DM_PAPERSIZE;
    } else {
      destination->dmFields &= ~DM_PAPERSIZE;
    }
    BroadcastEvent(context, kEventCustomSizeTaken, destination);
    WriteFreeSizeItems(context, destination);
    return;
  }

  if ((fields & DM_PAPERSIZE) != 0) {
    if (IsPaperInSlotTable(paper, context) != 0) {
      destination->dmPaperSize = paper;
      if (fixed_short_over) {
        destination->dmFields &= ~kCustomSizeBits;
      } else {
        TakeSlotSize(destination, context, paper, graphics);
        destination->dmFields |= kCustomSizeBits;
      }
    } else if (IsPaperSizeValid(paper, context) != 0) {
      destination->dmPaperSize = paper;
      destination->dmFields &= ~kCustomSizeBits;
      if (!fixed_short_over) TakeListedSize(destination, context);
    } else {
      ResetDescribedField(destination, context, items::dmPaperSize);
      destination->dmFields &= ~kCustomSizeBits;
    }
    destination->dmFields |= DM_PAPERSIZE;
    // The form name names the paper kept, not the one held before.
    NameFormOfPaper(destination, context);
    return;
  }

  if ((fields & DM_ORIENTATION) != 0) {
    // Only the orientation: the sizes follow it.
    const bool held_custom = HoldsCustomSize(destination);
    const bool marked_paper = (destination->dmFields & DM_PAPERSIZE) != 0;
    const bool slot_paper = IsPaperInSlotTable(destination->dmPaperSize, context) != 0;
    if (!graphics) {
      if (!held_custom && marked_paper && !slot_paper) TakeListedSize(destination, context);
      return;
    }
    if (held_custom) {
      // The held size was turned for the orientation it came with; it turns
      // again only when the orientation changes between portrait and
      // landscape, so that the same input merged twice gives one result.
      if ((entry_orientation == kLandscape) != IsLandscape(destination)) {
        std::swap(destination->dmPaperLength, destination->dmPaperWidth);
        WriteFreeSizeItems(context, destination);
      }
    } else if (marked_paper && slot_paper) {
      TakeSlotSize(destination, context, destination->dmPaperSize, true);
    } else if (marked_paper) {
      TakeListedSize(destination, context);
    }
    return;
  }

  if ((fields & DM_FORMNAME) != 0) {
    if (source->dmFormName[0] == 0 || destination->dmFormName[0] == 0) {
      if (source->dmFormName[0] == 0) std::fill(std::begin(destination->dmFormName), std::end(destination->dmFormName), 0);
      destination->dmFields &= ~DM_FORMNAME;
      return;
    }
    if (IsFormNameValid(source->dmFormName, context) == 0) return;
    std::fill(std::begin(destination->dmFormName), std::end(destination->dmFormName), 0);
    for (int i = 0; i + 1 < CCHFORMNAME && source->dmFormName[i] != 0; ++i) {
      destination->dmFormName[i] = source->dmFormName[i];
    }
    destination->dmFields |= DM_FORMNAME;
  }
}

// ---------------------------------------------------------------- print quality

// The horizontal dpi of a resolution code; 0 when the table lacks it.
int32_t DpiOfCode(int32_t code) {
  const ResolutionRow* row = FindResolutionByCode(code);
  return row != nullptr ? row->x_dpi : 0;
}

bool RulesAccept(DriverContext* context, ItemDescriptor* descriptor, ItemNumber item, int32_t value) {
  const int answer = IsItemValueValid(descriptor, item, static_cast<uint32_t>(value), context);
  return answer == kValueAllowed || answer == kValueGreyed;
}

void WritePrintQuality(DEVMODEW* destination, DriverContext* context, int32_t value) {
  if (reinterpret_cast<uint8_t*>(destination) == GetContextDevmode(context)) {
    SetItem(context, items::dmPrintQuality, value);
  } else {
    destination->dmPrintQuality = static_cast<SHORT>(value);
  }
}

// Asks the extension modules for a better value than `value` of the
// resolution item; their answer, or `value` when none answers.
int32_t AskModules(DEVMODEW* destination, DriverContext* context, ItemDescriptor* descriptor, int32_t value) {
  PrintQualityEventRecord record{destination, descriptor, value};
  BroadcastEvent(context, kEventPrintQualityRefused, &record);
  return record.value;
}

DWORD MergePrintQualityValue(DEVMODEW* destination, int32_t value, DriverContext* context) {
  ItemDescriptor* resolution = FindItem(context, items::tdmDstResolutionW);

  // 1. The caller's value, a DMRES code's replacement, or what the modules
  // make of a refused value; a value nobody could make acceptable is the
  // model's resolution.
  if (IsDmresCode(value) != 0) {
    ItemDescriptor* quality = FindItem(context, items::dmPrintQuality);
    if (quality != nullptr && HasNode(context, items::dmPrintQuality)) {
      ResetItemToDefault(context, quality);
    } else {
      WritePrintQuality(destination, context, kModelResolution);
    }
  } else if (IsPrintQualityValid(value, context) != 0) {
    WritePrintQuality(destination, context, value);
  } else {
    int32_t answer = kModelResolution;
    if (resolution != nullptr) {
      answer = AskModules(destination, context, resolution, value);
      if (IsPrintQualityValid(answer, context) == 0) answer = kModelResolution;
    }
    WritePrintQuality(destination, context, answer);
  }

  // 2. The item that carries the resolution, and the value it should take.
  if (resolution != nullptr) {
    ItemNumber item = items::tdmDstResolutionW;
    ItemDescriptor* descriptor = resolution;
    const int32_t dpi = destination->dmPrintQuality;
    int32_t target = dpi;
    if (GetItemUiType(items::tdmDstResolutionW, context) == kUiNumeric) {
      item = items::tdmDstResolutionBoth;
      descriptor = FindItem(context, item);
      const int32_t current = Item(context, item);
      if (Item(context, items::tdmUseUserMacro) == 1 && DpiOfCode(current) == dpi) {
        target = current;
      } else {
        int count = 0;
        GetResolutionTable(&count);
        int32_t code = FindResolutionCodeByDpi(dpi);
        for (int step = 0; code != 0 && step <= count && !RulesAccept(context, descriptor, item, code); ++step) {
          code = FindResolutionCodeByDpiAfter(dpi, code);
        }
        target = code != 0 ? code : dpi;
      }
    }
    // 3. A target the rules refuse goes to the modules; an answer they
    // refuse too leaves the item's own default.
    if (descriptor != nullptr && !RulesAccept(context, descriptor, item, target)) {
      int32_t answer = AskModules(destination, context, descriptor, target);
      if (!RulesAccept(context, descriptor, item, answer)) {
        answer = static_cast<int32_t>(UnmapItemValue(
            context, descriptor, static_cast<ItemValue>(static_cast<int64_t>(GetItemDefaultValue(item, context)))));
      }
      if (item == items::tdmDstResolutionBoth && DpiOfCode(answer) != 0) answer = DpiOfCode(answer);
      if (IsPrintQualityValid(answer, context) == 0) answer = kModelResolution;
      WritePrintQuality(destination, context, answer);
    }
  }

  // 4. A quality set chosen as the user macro brings its own resolution.
  const uint32_t flags = GetMergeFlags(context);
  const int32_t macro = Item(context, items::tdmUserPrintMacro);
  if (Item(context, items::tdmUseUserMacro) == 1 && (flags & kMergeSheet) != 0 && (flags & kMergeInPrompt) != 0 &&
      ((macro >= kFirstQualityMacro && macro <= kLastQualityMacro) || macro == kExtraQualityMacro)) {
    const int32_t previous = destination->dmPrintQuality;
    PushDevmodeHistory(context);
    ApplyQualitySetByIndex(context, macro - kFirstQualityMacro);
    const int32_t set_resolution = Item(context, items::tdmDstResolutionW);
    RestoreDevmodeHistory(context, 1);
    if (set_resolution != previous && IsPrintQualityValid(set_resolution, context) != 0) {
      WritePrintQuality(destination, context, set_resolution);
    }
  }

  // 5. A sheet too large for the resolution forces another one.
  if ((flags & kMergeSettingFile) == 0) {
    const int32_t forced = GetForcedResolution(context, 0);
    if (forced != 0) WritePrintQuality(destination, context, forced);
  }

  destination->dmFields |= DM_PRINTQUALITY;
  return destination->dmFields;
}

// ---------------------------------------------------------------- private fields

bool IsIn(int32_t value, std::initializer_list<int32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The duplex type must suit the binding edge that dmDuplex and the
// orientation ask for.
void MergeDuplex(const DEVMODEW* destination, DriverContext* context) {
  const SHORT duplex = destination->dmDuplex;
  if (duplex != 2 && duplex != 3) {
    if (GetCustomFuncItem(context, items::wdmCustomFunc0) == 0) SetItem(context, items::tdmFuncSelectDuplex, 0);
    return;
  }
  const bool landscape = IsLandscape(destination);
  const bool first_edge = (duplex == 2 && landscape) || (duplex == 3 && !landscape);
  if (Item(context, items::tdmFuncSelectDuplex) == 0) {
    SetItem(context, items::tdmFuncSelectDuplex, 1);
    SetItem(context, items::tdmDuplexType, first_edge ? 1 : 3);
    return;
  }
  const int32_t type = Item(context, items::tdmDuplexType);
  if (first_edge) {
    if (IsIn(type, {1, 17, 20})) return;
    SetItem(context, items::tdmDuplexType, IsIn(type, {18, 19}) ? 17 : IsIn(type, {21, 22}) ? 20 : 1);
  } else {
    if (IsIn(type, {2, 3, 18, 19, 21, 22})) return;
    SetItem(context, items::tdmDuplexType, type == 17 ? 19 : type == 20 ? 22 : 3);
  }
}

void MergeColor(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context, DWORD both) {
  if (HasModelFeature(kFeatureColorMerge) == 0 || (both & DM_COLOR) == 0) return;
  const bool monochrome_item = Item(context, items::tdmColor) == 1;
  if (IsColorLocked(context) != 0) {
    if (destination->dmColor == 1 && !monochrome_item) destination->dmColor = 2;
  } else if (source->dmColor == 1 && !monochrome_item) {
    SetItem(context, items::tdmColor, destination->dmColor);
  }
}

// A custom size that a standard paper of the same size can print: the
// output paper becomes that paper at 100 %.
void FitCustomSizeToStandardPaper(const DEVMODEW* source, DriverContext* context, DWORD both) {
  if (HasModelFeature(kFeatureCustomSizeOnStandardPaper) == 0 ||
      (GetMergeFlags(context) & kMergeRenderStartDoc) == 0 || Item(context, items::tdmHidden2Func15) != 1) {
    return;
  }
  const SHORT paper = source->dmPaperSize;
  const bool free_size = paper == kFreeSizePaper && source->dmPaperLength >= 1 && source->dmPaperWidth >= 1 &&
                         (both & kCustomSizeBits) == kCustomSizeBits;
  const bool custom_paper = (both & DM_PAPERSIZE) != 0 && IsCustomSizePaper(paper);
  if (!free_size && !custom_paper) return;
  if (Item(context, items::tdmOutPaperSize) != kSameAsDocumentPaper || Item(context, items::tdmFuncSelectNup) != 0) {
    return;
  }
  if (Item(context, items::tdmFuncSelectDuplex) != 0 && !IsIn(Item(context, items::tdmDuplexType), {1, 2, 3})) return;
  int32_t width = source->dmPaperWidth;
  int32_t length = source->dmPaperLength;
  if (custom_paper) {
    ApplyCustomSize(context, GetPaperSlotIndex(paper, context));
    width = ToDisplayUnits(kUnitTenthMillimetre, Item(context, items::wdmFreeSizeWidth), kCustomSizeBase);
    length = ToDisplayUnits(kUnitTenthMillimetre, Item(context, items::wdmFreeSizeLength), kCustomSizeBase);
  }
  const int32_t found = FindPaperBySize(context, ToShort(width), ToShort(length), 1);
  if (found == 0) return;
  SetItem(context, items::tdmOutPaperSize, found);
  SetItem(context, items::tdmExtPrintArea, kPrintAreaFitted);
  SetItem(context, items::tdmFuncSelectScale, 1);
  SetItem(context, items::tdmScaleType, 1);
  SetItem(context, items::tdmScaleH, kModelScale);
  SetItem(context, items::tdmScaleV, kModelScale);
}

void UpdateGeometry(DEVMODEW* destination, DriverContext* context, DWORD both) {
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  const bool by_size = (both & kCustomSizeBits) == kCustomSizeBits && destination->dmPaperLength > 0 &&
                       destination->dmPaperWidth > 0 && (both & DM_PAPERSIZE) == 0;
  if (by_size) {
    UpdateSourcePaperFromLengthWidth(destination, context);
  } else if ((both & DM_PAPERSIZE) != 0) {
    UpdateSourcePaper(destination->dmPaperSize, items::dmPaperSize, context, bytes);
  } else if ((both & DM_ORIENTATION) != 0) {
    if (HoldsCustomSize(destination)) {
      UpdateSourcePaperFromLengthWidth(destination, context);
    } else if ((destination->dmFields & DM_PAPERSIZE) != 0) {
      UpdateSourcePaper(destination->dmPaperSize, items::dmPaperSize, context, bytes);
    }
  }
  UpdateOutputPaper(static_cast<int16_t>(Item(context, items::tdmOutPaperSize)), items::tdmOutPaperSize, context,
                    bytes);
}

}  // namespace

void MergePublicFields(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context) {
  if (destination == nullptr || source == nullptr || context == nullptr) return;
  DWORD fields = source->dmFields;
  const SHORT entry_orientation = destination->dmOrientation;

  // 1. The marked fields as they come; the checks below replace what the
  // model does not accept.
  if (fields & DM_ORIENTATION) destination->dmOrientation = source->dmOrientation;
  if (fields & DM_PAPERSIZE) destination->dmPaperSize = source->dmPaperSize;
  if (fields & DM_PAPERLENGTH) destination->dmPaperLength = source->dmPaperLength;
  if (fields & DM_PAPERWIDTH) destination->dmPaperWidth = source->dmPaperWidth;
  if (fields & DM_SCALE) destination->dmScale = source->dmScale;
  if (fields & DM_COPIES) destination->dmCopies = source->dmCopies;
  if (fields & DM_DEFAULTSOURCE) destination->dmDefaultSource = source->dmDefaultSource;
  if (fields & DM_PRINTQUALITY) destination->dmPrintQuality = source->dmPrintQuality;
  if (fields & DM_COLOR) destination->dmColor = source->dmColor;
  if (fields & DM_DUPLEX) destination->dmDuplex = source->dmDuplex;
  if (fields & DM_YRESOLUTION) destination->dmYResolution = source->dmYResolution;
  if (fields & DM_TTOPTION) destination->dmTTOption = source->dmTTOption;
  if (fields & DM_COLLATE) destination->dmCollate = source->dmCollate;
  if (fields & DM_ICMMETHOD) destination->dmICMMethod = source->dmICMMethod;
  if (fields & DM_ICMINTENT) destination->dmICMIntent = source->dmICMIntent;
  if (fields & DM_MEDIATYPE) destination->dmMediaType = source->dmMediaType;
  if (fields & DM_DITHERTYPE) destination->dmDitherType = source->dmDitherType;

  // 2, 3. Source tray and orientation.
  if (fields & DM_DEFAULTSOURCE) {
    if (IsDefaultSourceValid(source->dmDefaultSource, context) == 0) {
      ResetDescribedField(destination, context, items::dmDefaultSource);
    }
    destination->dmFields |= DM_DEFAULTSOURCE;
  }
  if (fields & DM_ORIENTATION) {
    if (IsOrientationValid(source->dmOrientation, context) == 0) {
      ResetDescribedField(destination, context, items::dmOrientation);
    }
    destination->dmFields |= DM_ORIENTATION;
  }

  // 4, 5. The free size is a custom-size request; a custom size beyond the
  // public fields' reach is taken as a paper.
  if (source->dmPaperSize == kFreeSizePaper) fields = (fields & ~DM_PAPERSIZE) | kCustomSizeBits;
  if (Item(context, items::tdmFuncSelectFreeShortOver) == 1) fields = (fields & ~kCustomSizeBits) | DM_PAPERSIZE;

  // 6. Paper. Sizes copied without a branch that took them must at least
  // not be negative.
  MergePaper(destination, source, context, fields, entry_orientation);
  if (destination->dmPaperLength < 0) {
    destination->dmPaperLength = 0;
    destination->dmFields &= ~DM_PAPERLENGTH;
  }
  if (destination->dmPaperWidth < 0) {
    destination->dmPaperWidth = 0;
    destination->dmFields &= ~DM_PAPERWIDTH;
  }

  // 7. Scale: the driver never marks it.
  if (fields & DM_SCALE) {
    const auto [low, high] = NumericRange(context, items::dmScale, kScaleMin, kScaleMax);
    if (source->dmScale < low || source->dmScale > high) destination->dmScale = kModelScale;
  }
  destination->dmFields &= ~DM_SCALE;

  // 8. Copies.
  if (fields & DM_COPIES) {
    const auto [low, high] = NumericRange(context, items::dmCopies, kCopiesMin, kCopiesMax);
    if (source->dmCopies < low || source->dmCopies > high) ResetPublicField(destination, items::dmCopies);
    destination->dmFields |= DM_COPIES;
  }

  // 9. Media type, unmarked.
  if ((fields & DM_MEDIATYPE) && IsMediaTypeValid(static_cast<int32_t>(source->dmMediaType), context) == 0) {
    ResetPublicField(destination, items::dmMediaType);
  }

  // 10, 11. Print quality, which the y resolution follows in every merge.
  if (fields & DM_PRINTQUALITY) {
    int32_t quality = source->dmPrintQuality;
    const int32_t fixed = GetFixedPrintQuality(context);
    if (HasModelFeature(kFeatureFixedPrintQuality) != 0 && fixed != 0 && fixed != quality) {
      quality = fixed;
      destination->dmPrintQuality = static_cast<SHORT>(fixed);
    }
    MergePrintQualityValue(destination, quality, context);
  }
  destination->dmYResolution = destination->dmPrintQuality;
  destination->dmFields |= DM_YRESOLUTION;

  // 12-14. Duplex, colour, TrueType option.
  // Two-sided printing needs the duplex unit and colour a colour printer:
  // a caller's choice the printer cannot print is turned back as well. A
  // colour the administrator's colour lock holds stays as the lock holds it.
  if (fields & DM_DUPLEX) {
    const bool two_sided = source->dmDuplex == kDuplexLongEdge || source->dmDuplex == kDuplexShortEdge;
    if (IsDuplexValid(source->dmDuplex, context) == 0 || (two_sided && !HasDuplexUnit(context))) {
      ResetPublicField(destination, items::dmDuplex);
    }
    destination->dmFields |= DM_DUPLEX;
  }
  if (fields & DM_COLOR) {
    const bool unprintable_colour = source->dmColor == kColourPrint &&
                                    Item(context, items::tdmMachineTypeColor) == 0 &&
                                    Item(context, items::tdmLock001InfoBitColor) == 0;
    if (IsColorValid(source->dmColor, context) == 0 || unprintable_colour) {
      ResetPublicField(destination, items::dmColor);
    }
    destination->dmFields |= DM_COLOR;
  }
  if (fields & DM_TTOPTION) {
    if (IsTTOptionValid(source->dmTTOption, context) != 0) {
      destination->dmFields |= DM_TTOPTION;
    } else {
      ResetPublicField(destination, items::dmTTOption);
      destination->dmFields &= ~DM_TTOPTION;
    }
  }

  // 15. Collation, when the rules offer sorting.
  destination->dmFields &= ~DM_COLLATE;
  destination->dmCollate = 0;
  if (IsCollateSupported(context) != 0) {
    destination->dmFields |= DM_COLLATE;
    const bool on = (source->dmFields & DM_COLLATE) != 0 ? source->dmCollate == 1
                                                          : Item(context, items::tdmFuncSelectSort) != 0;
    destination->dmCollate = on ? 1 : 0;
  }

  // 16. Colour management and dithering.
  struct Checked {
    DWORD bit;
    ItemNumber item;
    DWORD value;
    int32_t (*valid)(int32_t, DriverContext*);
  };
  const Checked checked[] = {
      {DM_ICMMETHOD, items::dmICMMethod, source->dmICMMethod, IsIcmMethodValid},
      {DM_ICMINTENT, items::dmICMIntent, source->dmICMIntent, IsIcmIntentValid},
      {DM_DITHERTYPE, items::dmDitherType, source->dmDitherType, IsDitherTypeValid},
  };
  for (const Checked& c : checked) {
    if ((fields & c.bit) == 0) continue;
    if (c.valid(static_cast<int32_t>(c.value), context) != 0) {
      destination->dmFields |= c.bit;
    } else {
      ResetPublicField(destination, c.item);
      destination->dmFields &= ~c.bit;
    }
  }
}

DWORD MergePrintQuality(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context) {
  if (destination == nullptr || source == nullptr || context == nullptr) return 0;
  return MergePrintQualityValue(destination, source->dmPrintQuality, context);
}

void MergePrivateFields(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context) {
  if (destination == nullptr || source == nullptr || context == nullptr) return;
  const DWORD both = source->dmFields & destination->dmFields;

  // 1-3. Duplex, media type and colour into their items.
  if (both & DM_DUPLEX) MergeDuplex(destination, context);
  if (both & DM_MEDIATYPE) SetItem(context, items::tdmMediaType, static_cast<int32_t>(destination->dmMediaType & 0xFFFF));
  MergeColor(destination, source, context, both);

  // 4. Stored lists and the modules catch up with the merged settings.
  ReloadSelectedStamp(context);
  LoadQualityListSetting(context);
  BroadcastEvent(context, kEventPrivateFieldsMerged, nullptr);
  SendChapterLoadEvent(context);
  DispatchModuleAction(context, kActionPrivateFieldsMerged);

  // 5. A custom size printed on a standard paper of its size.
  FitCustomSizeToStandardPaper(source, context, both);

  // 6, 7. Resolution and paper geometry.
  if ((GetMergeFlags(context) & kMergeSettingFile) == 0) SyncResolutionFromPrintQuality(destination, context);
  UpdateGeometry(destination, context, both);

  // 8. Environment bytes derived from the printer and the UI mode.
  SetPresentUIMode(context, Item(context, items::tdmUIModeChange) != 0 ? 1 : 0);
  SetBidiSupport(context, IsPrinterBidiEnabled(context) != 0 ? 1 : 0);
  SetServerClientMode(context, IsRemotePrinter(context) != 0 ? 1 : 0);

  // 9, 10. Driver-type text and the working items.
  FillDriverTypeText(context);
  SetItem(context, items::wdmPosCutForeEdgeMM, GetItemValueTenthMm(items::tdmPosCutForeEdge, context));
  SetItem(context, items::wdmUIStart, 0);

  // 11. The items the description does not describe.
  RunFieldHandlers(destination, context, kHandlerModeMerge);
}

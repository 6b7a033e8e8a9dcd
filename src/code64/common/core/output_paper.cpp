// The output-paper questions that depend on the paper items, the updates
// after a paper change, and the authentication fields.
#include <vector>

#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/store/custom_sizes.h"
#include "item_numbers.h"

namespace {

// Paper codes.
constexpr int32_t kPaperLetter = 1;
constexpr int32_t kPaperTabloid = 3;
constexpr int32_t kPaperA3 = 8;
constexpr int32_t kPaperA4 = 9;
constexpr int32_t kPaperB4 = 12;
constexpr int32_t kCustomSizeFirst = 384;
constexpr int32_t kCustomSizeLast = 393;
constexpr int32_t kOutputSameAsDocument = 1024;
constexpr int32_t kOutputFitFirst = 1025;
constexpr int32_t kOutputFitLast = 1028;

constexpr int32_t kFrontFuncFitToDefaultPaper = 0x8;
constexpr int32_t kScaleTypeFitToPaper = 2;
constexpr int32_t kZoomFull = 100;

int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

bool IsFitChoice(int32_t paper) { return paper >= kOutputFitFirst && paper <= kOutputFitLast; }
bool IsCustomSize(int32_t paper) { return paper >= kCustomSizeFirst && paper <= kCustomSizeLast; }

// Scaling is chosen and its type is not "fit to paper".
bool IsFreeScaling(DriverContext* context) {
  return Value(context, items::tdmFuncSelectScale) != 0 && Value(context, items::tdmScaleType) != kScaleTypeFitToPaper;
}

// 100 * destination / source in unsigned 32-bit arithmetic.
uint32_t ZoomRatio(uint32_t destination, uint32_t source) { return 100u * destination / source; }

bool IsTextFilled(DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return false;
  std::vector<WCHAR> text(FieldSizeOf(descriptor->size_type) + 1, 0);
  return GetItemText(context, descriptor, text.data()) && text[0] != 0;
}

}  // namespace

bool UsesInchPaperDefaults(DriverContext* context) {
  bool inch = Value(context, items::tdmDriverType) != 0 && Value(context, items::tdmLocaleID) != 0;
  if (Value(context, items::tdmHiddenFunc16) == 1) inch = !inch;
  return inch;
}

int32_t GetDefaultOutputPaper(DriverContext* context) {
  // A module answers 1 into the first word of the record to ask for the
  // smaller paper.
  int32_t answer = 0;
  BroadcastEvent(context, kEventDefaultOutputPaper, &answer);
  bool inch = UsesInchPaperDefaults(context);
  if (answer == 1) return inch ? kPaperLetter : kPaperA4;
  return inch ? kPaperTabloid : kPaperA3;
}

bool IsOutputFitToDefaultPaper(DriverContext* context) {
  int32_t output = Value(context, items::tdmOutPaperSize);
  if ((Value(context, items::tdmFrontFunc) & kFrontFuncFitToDefaultPaper) == 0 ||
      Value(context, items::tdmExtOutput2A4Fit) == 0 || output < kOutputSameAsDocument || output > kOutputFitLast) {
    return false;
  }
  int32_t method = Value(context, items::tdmPrnMethod);
  if (method == 5 || method == 7 || IsFreeScaling(context)) return false;
  int32_t default_paper = GetDefaultOutputPaper(context);
  int32_t document = Value(context, items::dmPaperSize);
  return default_paper != document && (default_paper == kPaperA4 || default_paper == kPaperLetter) &&
         (document == kPaperA3 || document == kPaperB4 || document == kPaperTabloid);
}

int32_t GetEffectiveOutputPaper(DriverContext* context) {
  int32_t output = Value(context, items::tdmOutPaperSize);
  if (output == kOutputSameAsDocument) {
    return IsOutputFitToDefaultPaper(context) ? GetDefaultOutputPaper(context) : Value(context, items::dmPaperSize);
  }
  if (IsFitChoice(output)) return GetDefaultOutputPaper(context);
  return output;
}

void UpdateAfterPaperChange(DriverContext* context, int kind) {
  if (context == nullptr) return;
  if (kind == 1) {
    int32_t output = Value(context, items::tdmOutPaperSize);
    UpdateSourcePaper(static_cast<int16_t>(Value(context, items::dmPaperSize)), items::dmPaperSize, context,
                      context->devmode);
    int32_t output_paper = IsFitChoice(output) ? GetDefaultOutputPaper(context) : output;
    UpdateOutputPaper(static_cast<int16_t>(output_paper), items::tdmOutPaperSize, context, context->devmode);
    if (IsFitChoice(output) ||
        (Value(context, items::tdmFuncSelectScale) == 1 && Value(context, items::tdmScaleType) == kScaleTypeFitToPaper)) {
      // The zoom that fits the document paper on the output paper: the
      // smaller of the two ratios. Without a source size there is no ratio,
      // and the zoom items keep their values.
      uint32_t source_width = static_cast<uint32_t>(GetItemValueMapped(context, items::tdmSrcPaperWidthDot));
      uint32_t source_length = static_cast<uint32_t>(GetItemValueMapped(context, items::tdmSrcPaperLengthDot));
      if (source_width == 0 || source_length == 0) return;
      uint32_t across = ZoomRatio(static_cast<uint32_t>(GetItemValueMapped(context, items::tdmDstPaperWidthDot)),
                                  source_width);
      uint32_t along = ZoomRatio(static_cast<uint32_t>(GetItemValueMapped(context, items::tdmDstPaperLengthDot)),
                                 source_length);
      ItemValue zoom = across < along ? across : along;
      SetItemValueMapped(context, items::tdmScaleH, zoom);
      SetItemValueMapped(context, items::tdmScaleV, zoom);
    } else if (output == kOutputSameAsDocument && !IsFreeScaling(context)) {
      SetItemValueMapped(context, items::tdmScaleH, kZoomFull);
      SetItemValueMapped(context, items::tdmScaleV, kZoomFull);
    }
    return;
  }
  if (kind == 3 || kind == 4) {
    int32_t paper = Value(context, kind == 3 ? items::dmPaperSize : items::tdmOutPaperSize);
    if (IsCustomSize(paper)) ApplyCustomSize(context, paper - kCustomSizeFirst);
  }
}

uint32_t GetFilledAuthFields(DriverContext* context, uint32_t flags) {
  if (Value(context, items::tdmPrnFuncAuthenticationMode) == 0) return 0;
  uint32_t filled = 0;
  if ((flags & 1) != 0 && IsTextFilled(context, items::wdmAuthenticationUserName)) filled |= 1;
  if ((flags & 2) != 0 && IsTextFilled(context, items::wdmAuthenticationPassword)) filled |= 2;
  if ((flags & 4) != 0 && Value(context, items::tdmPrnFuncAuthenticationSecureMode) != 0 &&
      IsTextFilled(context, items::wdmAuthenticationNetworkKey)) {
    filled |= 4;
  }
  return filled;
}

void SetAuthCharsets(DriverContext* context, uint32_t flags) {
  if ((flags & 1) != 0) SetItemToAnsiCharset(context, items::tdmAuthUserNameCharSet);
  if ((flags & 2) != 0) SetItemToAnsiCharset(context, items::tdmAuthPasswordCharSet);
}

void SetItemToAnsiCharset(DriverContext* context, ItemNumber item) {
  SetItemValue(context, item, static_cast<uint32_t>(GetAnsiCharsetCode()));
}

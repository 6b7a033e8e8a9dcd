/*
 * Paper and zoom items are brought back in line with a changed paper choice. For kind 1 both
 * papers are updated first, and only then are their dot sizes read to work out one zoom for both
 * directions. Kinds 3 and 4 leave the zoom alone here and only load a custom size.
 */
#include "code64/common/store/paper_change.h"

#include "code64/common/core/item_access.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/store/custom_sizes.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kCustomSizeFirst = 384;
constexpr int32_t kCustomSizeLast = 393;
constexpr int32_t kOutputSameAsDocument = 1024;
constexpr int32_t kScaleTypeFitToPaper = 2;
constexpr int32_t kZoomFull = 100;

int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// Both ends count, so ten paper numbers are custom.
bool IsCustomSize(int32_t paper) { return paper >= kCustomSizeFirst && paper <= kCustomSizeLast; }

// 100 * destination / source in unsigned 32-bit arithmetic.
uint32_t ZoomRatio(uint32_t destination, uint32_t source) { return 100u * destination / source; }

}  // namespace

// A null context or a kind other than 1, 3 and 4 changes nothing.
void UpdateAfterPaperChange(DriverContext* context, int kind) {
  if (context == nullptr) return;
  if (kind == 1) {
    // Read before the updates, so the tests below use the output choice as it stood on entry.
    int32_t output = Value(context, items::tdmOutPaperSize);
    UpdateSourcePaper(static_cast<int16_t>(Value(context, items::dmPaperSize)), items::dmPaperSize, context,
                      context->devmode);
    // A fit choice names no paper of its own, so the default output paper supplies the geometry.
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
      // Source 5000 x 7000 and destination 4000 x 4900 give 80 and 70, so 70 is set; division
      // rounds down, which keeps the page inside the paper.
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
    // The index is zero-based: paper 386 loads custom size 2.
    if (IsCustomSize(paper)) ApplyCustomSize(context, paper - kCustomSizeFirst);
  }
}

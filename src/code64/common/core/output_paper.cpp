// The output-paper questions that depend on the paper items and the
// authentication fields. The update after a paper change runs the paper
// geometry and loads custom sizes: it is the store's (store/paper_change).
#include <vector>

#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "item_numbers.h"

namespace {

// Paper codes.
constexpr int32_t kPaperLetter = 1;
constexpr int32_t kPaperTabloid = 3;
constexpr int32_t kPaperA3 = 8;
constexpr int32_t kPaperA4 = 9;
constexpr int32_t kPaperB4 = 12;
constexpr int32_t kOutputSameAsDocument = 1024;
constexpr int32_t kOutputFitFirst = 1025;
constexpr int32_t kOutputFitLast = 1028;

// A bit within tdmFrontFunc, so it is tested with a mask; the other bits of the item have no
// bearing on the fit.
constexpr int32_t kFrontFuncFitToDefaultPaper = 0x8;
constexpr int32_t kScaleTypeFitToPaper = 2;

int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// The buffer has one zeroed element more than FieldSizeOf gives, which leaves room for a
// terminator. A missing item or a failed read counts as not filled.
bool IsTextFilled(DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return false;
  std::vector<WCHAR> text(FieldSizeOf(descriptor->size_type) + 1, 0);
  return GetItemText(context, descriptor, text.data()) && text[0] != 0;
}

}  // namespace

// Both ends count: 1025 to 1028 are fit choices, while 1024 (same as document) is not and is
// handled apart in GetEffectiveOutputPaper.
bool IsFitChoice(int32_t paper) { return paper >= kOutputFitFirst && paper <= kOutputFitLast; }

bool IsFreeScaling(DriverContext* context) {
  return Value(context, items::tdmFuncSelectScale) != 0 && Value(context, items::tdmScaleType) != kScaleTypeFitToPaper;
}

// Inch needs both a driver type and a locale other than zero. A tdmHiddenFunc16 of exactly 1
// inverts the result either way, so a zero locale with 1 gives inch.
bool UsesInchPaperDefaults(DriverContext* context) {
  bool inch = Value(context, items::tdmDriverType) != 0 && Value(context, items::tdmLocaleID) != 0;
  if (Value(context, items::tdmHiddenFunc16) == 1) inch = !inch;
  return inch;
}

int32_t GetDefaultOutputPaper(DriverContext* context) {
  // A module answers 1 into the first word of the record to ask for the
  // smaller paper.
  int32_t answer = 0;
  // The answer starts at 0, so when no module replies the larger paper of the pair is chosen:
  // Tabloid for inch, A3 otherwise.
  BroadcastEvent(context, kEventDefaultOutputPaper, &answer);
  bool inch = UsesInchPaperDefaults(context);
  if (answer == 1) return inch ? kPaperLetter : kPaperA4;
  return inch ? kPaperTabloid : kPaperA3;
}

bool IsOutputFitToDefaultPaper(DriverContext* context) {
  int32_t output = Value(context, items::tdmOutPaperSize);
  // The lower bound is 1024, not 1025, so "same as document" passes here as well as the fit
  // choices; an explicit output paper such as 9 does not.
  if ((Value(context, items::tdmFrontFunc) & kFrontFuncFitToDefaultPaper) == 0 ||
      Value(context, items::tdmExtOutput2A4Fit) == 0 || output < kOutputSameAsDocument || output > kOutputFitLast) {
    return false;
  }
  int32_t method = Value(context, items::tdmPrnMethod);
  if (method == 5 || method == 7 || IsFreeScaling(context)) return false;
  int32_t default_paper = GetDefaultOutputPaper(context);
  int32_t document = Value(context, items::dmPaperSize);
  // Only a reduction from A3, B4 or Tabloid to A4 or Letter counts. Document 8 with default 9
  // answers true; with a default of 8 or 3 the answer is false.
  return default_paper != document && (default_paper == kPaperA4 || default_paper == kPaperLetter) &&
         (document == kPaperA3 || document == kPaperB4 || document == kPaperTabloid);
}

// Resolves the pseudo codes to a real paper. Output 1024 with document 8 gives 9 when the fit to
// an A4 default applies and 8 otherwise; 1026 gives the default paper; a plain code such as 12
// comes back unchanged.
int32_t GetEffectiveOutputPaper(DriverContext* context) {
  int32_t output = Value(context, items::tdmOutPaperSize);
  if (output == kOutputSameAsDocument) {
    return IsOutputFitToDefaultPaper(context) ? GetDefaultOutputPaper(context) : Value(context, items::dmPaperSize);
  }
  if (IsFitChoice(output)) return GetDefaultOutputPaper(context);
  return output;
}

// Takes and returns the same bit mask, so the answer is a subset of the bits asked for. Bit 4 also
// needs the secure mode to be on, and mode 0 answers 0 whatever the texts hold.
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

// Uses bits 1 and 2 as GetFilledAuthFields does; bit 4 is ignored here.
void SetAuthCharsets(DriverContext* context, uint32_t flags) {
  if ((flags & 1) != 0) SetItemToAnsiCharset(context, items::tdmAuthUserNameCharSet);
  if ((flags & 2) != 0) SetItemToAnsiCharset(context, items::tdmAuthPasswordCharSet);
}

void SetItemToAnsiCharset(DriverContext* context, ItemNumber item) {
  SetItemValue(context, item, static_cast<uint32_t>(GetAnsiCharsetCode()));
}

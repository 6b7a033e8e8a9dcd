/*
 * Judges at print time whether a job's paper suits the printer and composes the text of a refusal.
 * DevQueryPrintExBody opens a context, merges the job's DEVMODE into it and asks
 * IsJobFormPrintable, which first turns the paper fields into one form through MatchFormToDevmode
 * and then tests that form against the model's papers or the driver's own forms. Matching also
 * rewrites paper fields of the context's DEVMODE, so later readers see the matched form. Lengths
 * are compared in thousandths of a millimetre throughout, and DEVMODE and model sizes are
 * multiplied by 100 first.
 */
#include "code64/ui64/entry/print_check.h"
#include "code64/common/rules/rule_evaluation.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "code64/common/store/devmode_setup.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "code64/ui64/entry/refresh_gate.h"
#include "item_numbers.h"
#include "platform/user/user.h"

namespace {

// DEVMODE paper sources that feed by hand, and the one that takes the
// paper from the form's own tray.
constexpr SHORT kSourceManual = 4;
constexpr SHORT kSourceEnvelopeManual = 6;
constexpr SHORT kSourceFormSource = 15;

// The message that refuses a job whose paper does not fit. The check is
// made on every job, but no message is given, so no job is refused.
constexpr UINT kUnfitFormMessageId = 0;

// Form sizes are thousandths of a millimetre, the DEVMODE's tenths.
constexpr LONG kFormUnitsPerTenthMm = 100;
// The largest form whose size the DEVMODE's 16-bit fields can hold.
constexpr LONG kLargestDevmodeForm = std::numeric_limits<SHORT>::max() * kFormUnitsPerTenthMm;

// Stops at the limit, so a fixed-size name array that is filled to its end without a terminator is
// not read past.
size_t BoundedLength(const WCHAR* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// The limit is 32767 * 100 = 3276700, about 3.28 m. MatchFormToDevmode tests this before each
// TakeForm, whose casts to SHORT would otherwise give a wrong size.
bool FitsDevmode(const QueryForm& form) {
  return form.size.cx <= kLargestDevmodeForm && form.size.cy <= kLargestDevmodeForm;
}

// Copies a matched form out and into the DEVMODE's paper fields.
int TakeForm(const QueryForm& form, size_t position, DEVMODEW* devmode, QueryForm* out) {
  *out = form;
  // The division drops the remainder: 215900 becomes 2159, while 209999 becomes 2099.
  devmode->dmPaperWidth = static_cast<SHORT>(form.size.cx / kFormUnitsPerTenthMm);
  devmode->dmPaperLength = static_cast<SHORT>(form.size.cy / kFormUnitsPerTenthMm);
  devmode->dmPaperSize = static_cast<SHORT>(position + 1);
  devmode->dmFields |= DM_FORMNAME;
  // One element is held back for the terminator, which the memset below supplies together with the
  // padding; a longer name is cut.
  const size_t length = BoundedLength(form.name, CCHFORMNAME - 1);
  std::memset(devmode->dmFormName, 0, sizeof devmode->dmFormName);
  std::memcpy(devmode->dmFormName, form.name, length * sizeof(WCHAR));
  return kFormMatched;
}

// The subtraction is done in 64 bits so that distant LONG values cannot overflow. The bounds are
// inclusive: against a form of 210000, a DEVMODE width of 2110 (211000) still matches and 2111
// does not.
bool WithinTolerance(LONG a, LONG b) {
  const int64_t difference = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return difference >= -kFormSizeTolerance && difference <= kFormSizeTolerance;
}

void AppendNumber(std::u16string& out, uint32_t number, char directive) {
  // Large enough for the longest result, the 11 characters of -2147483648, so the conversion
  // cannot run out of room.
  char digits[16];
  std::to_chars_result result{};
  switch (directive) {
    case 'd':
      // The same 32 bits are read as signed here: 0xFFFFFFFF prints as -1.
      result = std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(number));
      break;
    case 'u':
      result = std::to_chars(digits, digits + sizeof digits, number);
      break;
    default:
      result = std::to_chars(digits, digits + sizeof digits, number, 16);
      break;
  }
  // std::to_chars writes no terminator, so result.ptr marks the end; its hexadecimal letters are
  // lower case and are raised for 'X'.
  for (const char* p = digits; p != result.ptr; ++p) {
    char c = *p;
    if (directive == 'X' && c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    out.push_back(static_cast<char16_t>(c));
  }
}

}  // namespace

int MatchFormToDevmode(HANDLE printer, DEVMODEW* devmode, QueryForm* out) {
  if (devmode == nullptr || out == nullptr) return kFormUnusable;
  const std::vector<QueryForm> forms = EnumSpoolerForms(printer);
  if (forms.empty()) return kFormUnusable;
  const DWORD fields = devmode->dmFields;

  if ((fields & DM_PAPERWIDTH) && (fields & DM_PAPERLENGTH) && devmode->dmPaperWidth > 0 &&
      devmode->dmPaperLength > 0) {
    const LONG width = devmode->dmPaperWidth * kFormUnitsPerTenthMm;
    const LONG length = devmode->dmPaperLength * kFormUnitsPerTenthMm;
    // The first form within tolerance wins, not the nearest, so the spooler's order decides
    // between similar sizes.
    for (size_t i = 0; i < forms.size(); ++i) {
      if (FitsDevmode(forms[i]) && WithinTolerance(forms[i].size.cx, width) && WithinTolerance(forms[i].size.cy, length)) {
        return TakeForm(forms[i], i, devmode, out);
      }
    }
    *out = QueryForm{};
    // A usable size settles the matter here: dmPaperSize and dmFormName are not consulted even
    // when no form matches. The built form has no margins.
    out->flags = FORM_USER;
    out->size = {width, length};
    out->imageable_area = {0, 0, width, length};
    return kFormCustom;
  }

  // The number is a place in the enumerated list, so 9 picks forms[8]. A number out of range, or a
  // form too large for the DEVMODE, falls through to the name.
  if ((fields & DM_PAPERSIZE) && devmode->dmPaperSize >= 1 && static_cast<size_t>(devmode->dmPaperSize) <= forms.size()) {
    const size_t position = static_cast<size_t>(devmode->dmPaperSize) - 1;
    if (FitsDevmode(forms[position])) return TakeForm(forms[position], position, devmode, out);
  }

  if (fields & DM_FORMNAME) {
    const size_t length = BoundedLength(devmode->dmFormName, CCHFORMNAME);
    const std::u16string_view wanted(devmode->dmFormName, length);
    if (!wanted.empty()) {
      // The bound keeps position + 1 within a SHORT: the last index tried is 32766, stored as
      // 32767. Names must agree exactly, including case.
      for (size_t i = 0; i < forms.size() && i < static_cast<size_t>(std::numeric_limits<SHORT>::max()); ++i) {
        if (std::u16string_view(forms[i].name) == wanted && FitsDevmode(forms[i])) {
          return TakeForm(forms[i], i, devmode, out);
        }
      }
    }
  }
  return kFormUnusable;
}

const QueryForm* FindFormByName(const WCHAR* /*name*/) { return nullptr; }

int32_t FindFittingModelPaper(const QueryForm& form, DriverContext* context) {
  if (context == nullptr || context->description == nullptr) return -1;
  const ItemNode* node = GetItemNode(items::dmPaperSize, context);
  // The value list is read as page records below, which holds only for an item of this type.
  if (node == nullptr || UiTypeOf(node->type_word.get()) != kUiPickPage) return -1;
  int32_t smallest = -1;
  int64_t smallest_excess = 0;
  for (auto* record = LinkTarget<PageValueRecord>(node->values.get()); record != nullptr;
       record = LinkTarget<PageValueRecord>(record->next.get())) {
    const int64_t width = static_cast<int64_t>(record->paper_width.get()) * kFormUnitsPerTenthMm;
    const int64_t length = static_cast<int64_t>(record->paper_length.get()) * kFormUnitsPerTenthMm;
    const int64_t over_width = width - form.size.cx;
    const int64_t over_length = length - form.size.cy;
    // Widened through uint16_t so that a value above 32767 stays positive and cannot be taken for
    // the -1 that means no paper.
    const auto value = static_cast<int32_t>(static_cast<uint16_t>(record->value.get()));
    // Tested before the size check below, so a paper one unit smaller than the form still counts
    // as equal.
    if (over_width >= -1 && over_width <= 1 && over_length >= -1 && over_length <= 1) return value;
    if (over_width < 0 || over_length < 0) continue;
    // For a form of 210000 x 297000, a paper of 297000 x 420000 has an excess of 87000 + 123000 =
    // 210000 and one of 215900 x 355600 has 5900 + 58600 = 64500, so the second wins. Papers are
    // not tried rotated.
    const int64_t excess = over_width + over_length;
    if (smallest < 0 || excess < smallest_excess) {
      smallest = value;
      smallest_excess = excess;
    }
  }
  return smallest;
}

bool HasFittingModelPaper(const QueryForm& form, DriverContext* context) {
  // A user form is decided by name alone; its size is not compared with the model's papers.
  if (form.flags == FORM_USER) return FindFormByName(form.name) == nullptr;
  return FindFittingModelPaper(form, context) >= 0;
}

bool IsJobFormPrintable(HANDLE printer, DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return false;
  auto* devmode = reinterpret_cast<DEVMODEW*>(context->devmode);
  QueryForm form;
  switch (MatchFormToDevmode(printer, devmode, &form)) {
    case kFormCustom:
      return HasFittingModelPaper(form, context);
    case kFormMatched: {
      const SHORT source = devmode->dmDefaultSource;
      const bool manual = (devmode->dmFields & DM_DEFAULTSOURCE) && source != kSourceFormSource &&
                          (source == kSourceManual || source == kSourceEnvelopeManual);
      // Hand-fed paper needs only a large enough paper in the model's list, whereas other sources
      // are decided by the driver's own forms.
      if (manual) return HasFittingModelPaper(form, context);
      return FindFormByName(form.name) != nullptr;
    }
    default:
      return false;
  }
}

size_t FormatQueryMessage(HMODULE module, WCHAR* buffer, size_t capacity, size_t* needed, const WCHAR* format,
                          std::span<const QueryMessageArgument> arguments) {
  std::u16string message;
  size_t next = 0;
  auto take = [&]() { return next < arguments.size() ? arguments[next++] : QueryMessageArgument{}; };
  for (const WCHAR* p = format; p != nullptr && *p != 0; ++p) {
    if (*p != u'%') {
      message.push_back(*p);
      continue;
    }
    const WCHAR directive = *++p;
    // Leaving here matters: the loop's own step would move past the terminator and read beyond the
    // format.
    if (directive == 0) break;  // a lone percent sign ends the format
    switch (directive) {
      case u'!': {
        WCHAR text[kQueryMessageStringChars + 1] = {};
        const int loaded = LoadStringW(module, take().number, text, kQueryMessageStringChars + 1);
        if (loaded > 0) message.append(text, BoundedLength(text, kQueryMessageStringChars));
        break;
      }
      case u's': {
        const QueryMessageArgument argument = take();
        if (argument.text == nullptr || argument.text[0] == 0) {
          message.push_back(u' ');
        } else {
          message.append(argument.text);
        }
        break;
      }
      case u'c': {
        const auto c = static_cast<WCHAR>(take().number);
        // A zero character is dropped, as it would end the text early for a reader of the finished
        // buffer.
        if (c != 0) message.push_back(c);
        break;
      }
      case u'd':
      case u'u':
      case u'x':
      case u'X':
        AppendNumber(message, take().number, static_cast<char>(directive));
        break;
      default:
        // No argument is taken here, so "%%" does not shift the arguments of later directives.
        message.push_back(directive);
        break;
    }
  }

  // Stored before the buffer is looked at, so a caller can pass null to learn the size. A message
  // of 5 characters with capacity 4 writes 3 and reports 6.
  if (needed != nullptr) *needed = message.size() + 1;
  if (buffer == nullptr || capacity == 0) return 0;
  size_t written = std::min(message.size(), capacity - 1);
  // Never end on the first half of a surrogate pair.
  if (written > 0 && written < message.size() && message[written - 1] >= 0xD800 && message[written - 1] <= 0xDBFF) {
    --written;
  }
  std::memcpy(buffer, message.data(), written * sizeof(WCHAR));
  buffer[written] = 0;
  return written;
}

BOOL DevQueryPrintExBody(PDEVQUERYPRINT_INFO info) {
  if (info == nullptr || info->cbSize < sizeof(DEVQUERYPRINT_INFO)) return FALSE;
  if (info->pDevMode == nullptr) return TRUE;
  HANDLE printer = info->hPrinter;
  if (RefreshPrinterSetupByHandle(printer) != 1) return TRUE;
  DriverContext* context = OpenEntryContext(EntryKind::kQueryPrint, printer, 0, nullptr);
  if (context == nullptr) return FALSE;
  // From here on each way out must close the context with the same entry kind it was opened with.
  if (MergeDevmode(context, info->pDevMode, GetEntryMergeFlags(EntryKind::kQueryPrint, 0)) == 0) {
    CloseEntryContext(EntryKind::kQueryPrint, context);
    return FALSE;
  }
  BOOL answer = TRUE;
  if (!IsJobFormPrintable(printer, context) && kUnfitFormMessageId != 0) {
    size_t needed = 0;
    const QueryMessageArgument id = QueryMessageArgument::Number(kUnfitFormMessageId);
    // Without an error buffer the capacity passed is 0, so only the needed length is worked out
    // for cchNeeded.
    FormatQueryMessage(context->resource_dll, info->pszErrorStr, info->pszErrorStr != nullptr ? info->cchErrorStr : 0,
                       &needed, u"%!", std::span(&id, 1));
    info->cchNeeded = static_cast<DWORD>(needed);
    answer = FALSE;
  }
  CloseEntryContext(EntryKind::kQueryPrint, context);
  return answer;
}

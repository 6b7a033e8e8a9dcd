// The print-time check: the spooler asks, before it prints a job, whether
// the job's DEVMODE can print on the printer. The job's DEVMODE is merged
// into a context and its paper is matched against the spooler's forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/spooler_forms.h"
#include "platform/spooler/dev_query_print.h"
#include "platform/spooler/forms.h"
#include "platform/win32.h"

// The body of the DevQueryPrintEx export: TRUE when the job can print.
// FALSE without a record (or one too small to hold its fields), for a
// context that cannot be built and for a DEVMODE that does not merge; TRUE
// without a DEVMODE and when the printer's set-up refresh does not let the
// check run.
BOOL DevQueryPrintExBody(PDEVQUERYPRINT_INFO info);

// Answers of MatchFormToDevmode.
inline constexpr int kFormMatched = 0;    // a spooler form matched
inline constexpr int kFormCustom = 1;     // no form matched: a user form of the DEVMODE's size was built
inline constexpr int kFormUnusable = 2;   // no forms, or no usable paper fields

// Tolerance of a match by size, in thousandths of a millimetre.
inline constexpr LONG kFormSizeTolerance = 1000;

// Finds the spooler form the DEVMODE asks for: by dmPaperWidth and
// dmPaperLength when both fields are flagged and positive (the first form
// within kFormSizeTolerance in both directions; without one, `out` becomes
// a user form of that size with an empty name), else by the position
// dmPaperSize (1 = the first form), else by dmFormName. A matched form is
// copied to `out` and written back into the DEVMODE (its size in tenths of
// a millimetre, its position as dmPaperSize, its name as dmFormName with
// DM_FORMNAME flagged). The DEVMODE's public part must be readable.
int MatchFormToDevmode(HANDLE printer, DEVMODEW* devmode, QueryForm* out);

// The driver's own forms: it defines none, so this answers null for every
// name.
const QueryForm* FindFormByName(const WCHAR* name);

// The model's paper for the form: a paper of the paper item's list within
// 1 (thousandths of a millimetre) of the form in both directions, else the
// smallest paper not smaller than the form in both directions (the least
// sum of the two differences; a tie keeps the earlier paper). Answers the
// paper's UI value, or -1 when none fits.
int32_t FindFittingModelPaper(const QueryForm& form, DriverContext* context);

// Whether the form prints on the model: a user form when the driver has no
// form of its name, another form when FindFittingModelPaper finds a paper.
bool HasFittingModelPaper(const QueryForm& form, DriverContext* context);

// The check's verdict on the context's DEVMODE: true when the job fits.
bool IsJobFormPrintable(HANDLE printer, DriverContext* context);

// One argument of FormatQueryMessage: a string for %s, a number for %d,
// %u, %x, %X, a character for %c and a string id for %!.
struct QueryMessageArgument {
  const WCHAR* text = nullptr;
  uint32_t number = 0;

  static QueryMessageArgument Text(const WCHAR* value) { return {value, 0}; }
  static QueryMessageArgument Number(uint32_t value) { return {nullptr, value}; }
};

// Characters of a string loaded for %!, terminator excluded.
inline constexpr int kQueryMessageStringChars = 256;

// Composes a message from `format`: "%!" inserts the resource string whose
// id is the next argument's number (from `module`), "%s" the next
// argument's text (one blank when it has none), "%c" its number as a
// character, "%d", "%u", "%x" and "%X" its number as a signed, unsigned,
// lower-case or upper-case hexadecimal 32-bit number; a percent sign
// followed by any other character writes that character, so "%%" gives one
// percent sign. Directives beyond the arguments take an empty one. The
// format is read as text only: no argument is taken that is not there.
// Copies as much as fits into `buffer` (never half a surrogate pair),
// terminates it when capacity > 0, stores the characters of the whole
// message including the terminator in *needed (when not null) and answers
// the characters written, terminator excluded.
size_t FormatQueryMessage(HMODULE module, WCHAR* buffer, size_t capacity, size_t* needed, const WCHAR* format,
                          std::span<const QueryMessageArgument> arguments);

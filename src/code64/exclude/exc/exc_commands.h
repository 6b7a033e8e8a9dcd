// The constraint API's work on a handle: the base command text and the
// updates applied to it under the model's rules, the change text delivered
// once, the value lists of a key, installed-option values and the
// watermark commands of the stored stamps. Every function first checks
// that the handle is live (a null, foreign or freed pointer answers -1
// without touching an out-parameter). Results: 0 done; 1 the buffer is too
// small (the size needed in the out-parameter) or, for a base or update, a
// change text is pending (its length in the out-parameter); -1 an error;
// -2 a base without the four keys every base needs. Out-parameters are
// optional; a null buffer counts as one of 0 bytes.
#pragma once

#include <cstdint>

#include "code64/exclude/exc/exc_handle.h"

// Resets the handle onto a fresh context with the printer's current
// settings, applies every line of `text` directly and in order (a key given
// twice takes its last line's value), requires "APLPAGESIZE",
// "APLPAGELAYOUT", "PAPER" and "TRAY", then lets the rules run and keeps
// the base lines they changed as the change text. A malformed line answers
// -1: the lines before it stay applied, but no base is stored. Without the
// four keys the handle is reset again and the answer is -2.
int32_t SetExcCommandBase(ExcHandle* handle, const char* text, int32_t* change_length);
// The current base text (its length with the NUL in `*length`).
int32_t GetExcCommandBase(ExcHandle* handle, int32_t buffer_size, char* buffer, int32_t* length);
// Applies the first line of `text` under the rules and rebuilds the base;
// the whole text counts as what was asked for. A malformed first line
// changes nothing (a pending change text stays) and answers -1; a key the
// handle does not hold is ignored (0). A null text answers 0.
int32_t UpdateExcCommand(ExcHandle* handle, const char* text, int32_t* change_length);
// The pending change text, which is dropped once it is copied.
int32_t GetExcCommandChange(ExcHandle* handle, int32_t buffer_size, char* buffer, int32_t* length);
// The values `key` may take, as a multi-string; with `test` only those
// that would change nothing else in the base.
int32_t GetExcCommandValue(ExcHandle* handle, const char* key, int32_t test, int32_t buffer_size, char* buffer,
                           int32_t* needed);
// The PJL texts of the key's options that the printer's installed options
// allow, as a multi-string.
int32_t GetExcPrinterOption(ExcHandle* handle, const char* key, int32_t buffer_size, char* buffer,
                            int32_t* needed);
// The text of the printer's current value of an installed-option key.
int32_t GetExcPrinterValue(ExcHandle* handle, const char* key, int32_t buffer_size, char* buffer,
                           int32_t* needed);
// The watermark commands of every stored stamp of `kind` (0 text stamps,
// any other image stamps), one string per stamp, as a multi-string. The
// handle's context comes out as it went in.
int32_t GetExcWaterMarkList(ExcHandle* handle, int32_t kind, int32_t buffer_size, char* buffer, int32_t* needed);

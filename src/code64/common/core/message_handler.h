// The warnings that the settings store shows (a preset that fell back, a
// refused setting file) and the questions it asks (presets to drop). Message boxes belong to the interface DLL's
// property-sheet engine, which registers its composer here for the whole
// process; the graphics and constraint DLLs register none, and there the
// warnings show nothing.
#pragma once

#include "code64/common/core/driver_context.h"

// Shows warning `text_id` of the language module with the printer name as
// caption and an OK button, owned by `owner` (null: the active window);
// `text` (or null) is the argument of the warning's text. Returns what the
// message box answered, 0 when nothing was shown.
using WarningMessageHandler = int (*)(DriverContext* context, HWND owner, UINT text_id, const WCHAR* text);

// Null unregisters.
void SetWarningMessageHandler(WarningMessageHandler handler);

// The registered handler's answer; 0 (nothing shown) without one.
int ShowStoreWarning(DriverContext* context, HWND owner, UINT text_id, const WCHAR* text);

// Questions of the settings store (OK and Cancel, warning icon, printer
// name as caption): asked only by the interface DLL's message boxes, which
// register their composer with the warning handler. Returns IDOK or
// IDCANCEL as answered; 0 when nothing was asked (no handler), which the
// callers take as agreement.
using QuestionMessageHandler = int (*)(DriverContext* context, HWND owner, UINT text_id);

// Null unregisters.
void SetQuestionMessageHandler(QuestionMessageHandler handler);

// The registered handler's answer; 0 (nothing asked) without one.
int AskStoreQuestion(DriverContext* context, HWND owner, UINT text_id);

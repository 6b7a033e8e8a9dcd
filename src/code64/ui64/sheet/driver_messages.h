// Every message box the interface DLL shows outside a rule alert, composed
// from string ids of the language module, the box for the text of a
// system error code, and the modeless message window shown while a long
// device query runs.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// What a caller wants shown; it lives only for the call.
struct DriverMessage {
  uint16_t text_id;     // the format string
  uint16_t caption_id;  // 0: the printer name
  uint16_t icon_bits;   // MB_ICONWARNING ...
  uint16_t button_bits; // MB_OK, MB_OKCANCEL ...
  const WCHAR* text_before;  // or null: shown first, followed by an empty line
  uint16_t argument_mode;    // read only with an argument
  uint16_t argument_count;   // numbers of a kMessageArgumentNumbers argument
  const void* argument;      // null: the format string is shown as it stands
  const WCHAR* text_after;   // or null: shown last, between empty lines
};
inline constexpr uint16_t kMessageArgumentText = 1;     // one wide text
inline constexpr uint16_t kMessageArgumentNumbers = 2;  // an array of u16 numbers
// Numbers a format takes at most; with more, only the first is passed.
inline constexpr uint16_t kMessageMaxNumbers = 8;

// The message window and its text control.
inline constexpr uint16_t kMessageWindowPage = 4006;
inline constexpr uint16_t kMessageWindowText = 5005;

// Composes the message (text before, the format filled with the argument,
// text after) and shows it with MessageBoxW. Returns the box's answer, or
// 0 when nothing was shown: no record, an argument whose mode is 0, a
// number argument without numbers, or no memory.
int ShowDriverMessage(DriverContext* context, const DriverMessage* message, HWND owner);

// The usual forms: caption the printer name, owner the active window when
// the caller gives none.
int ShowWarningMessage(DriverContext* context, HWND owner, UINT text_id);
int ShowWarningOkCancel(DriverContext* context, HWND owner, UINT text_id);
int ShowWarningWithButtons(DriverContext* context, HWND owner, UINT text_id, UINT button_bits);
int ShowWarningWithString(DriverContext* context, HWND owner, UINT text_id, const WCHAR* text);
int ShowStyledMessage(DriverContext* context, HWND owner, UINT text_id, UINT icon_bits, UINT button_bits);

// The system's text of the error code in a warning box captioned with the
// printer name; a code without a text shows nothing. Always 1.
int ShowSystemErrorMessage(DriverContext* context, DWORD error_code, HWND owner);

// The modeless message window (dialog 4006 of the language module, owned by
// the active window) titled with the printer name and showing the string;
// null when it cannot be created. The caller destroys it.
HWND OpenMessageWindow(DriverContext* context, PageDescriptor* page, UINT string_id);

// Lets the settings store's warnings and questions show through these
// boxes.
void RegisterDriverMessageHandler();

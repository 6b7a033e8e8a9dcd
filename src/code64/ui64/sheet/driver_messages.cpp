/*
 * Composes message texts from string resources, optional arguments and surrounding texts, and
 * shows them in modal boxes or a modeless dialog. The short warning forms fill a zeroed record and
 * end in ShowDriverMessage, which picks the caption, joins the parts and returns the MessageBoxW
 * answer. System error texts and the modeless window bypass that record but take their caption
 * from the same printer name lookup. RegisterDriverMessageHandler hands two of the functions to
 * the common layer, which can then raise boxes without calling this code by name.
 */
#include "code64/ui64/sheet/driver_messages.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "code64/common/core/message_handler.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/static_controls.h"
#include "platform/user/user.h"

namespace {

constexpr int kCaptionChars = 261;
constexpr int kFormatChars = 1024;
// The formatted part never grows beyond this, whatever widths a format
// asks for.
constexpr size_t kMaxFormattedChars = 32768;
constexpr WCHAR kEmptyLine[] = u"\r\n\r\n";

// The caption of the driver's boxes: the printer's own name, asked of the
// spooler, as a setting file's load reads the file under another section
// name (the model's) while its header check may show a box.
std::u16string PrinterName(DriverContext* context) {
  // Also reached with a null context, as ShowSystemErrorMessage does not check its own. Without a
  // printer handle, or when the copy fails, the name comes from GetPrinterName below.
  if (context != nullptr && context->printer != nullptr) {
    WCHAR name[kCaptionChars] = {};
    if (CopyPrinterName(context->printer, name, kCaptionChars)) return std::u16string(name);
  }
  const WCHAR* name = GetPrinterName(context);
  // An empty string rather than null: MessageBoxW would title a null caption "Error".
  return name != nullptr ? std::u16string(name) : std::u16string();
}

// The format filled with the arguments, in a buffer sized by the result:
// it grows until the result fits (up to kMaxFormattedChars).
bool AppendFormatted(const WCHAR* format, const FormatArgument* arguments, size_t count, std::u16string* message) {
  // First guess: the format, the argument texts and 64 spare characters for numbers and the
  // terminator. A 20-character format with a 30-character text starts at 20 + 64 + 30 = 114.
  size_t capacity = std::char_traits<char16_t>::length(format) + 64;
  for (size_t i = 0; i < count; ++i) {
    if (arguments[i].text != nullptr) capacity += std::char_traits<char16_t>::length(arguments[i].text);
  }
  for (;;) {
    capacity = std::min(capacity, kMaxFormattedChars);
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[capacity]);
    // A failed allocation becomes false, and the caller then shows no box.
    if (buffer == nullptr) return false;
    const size_t length = FormatTextArguments(format, arguments, count, buffer.get(), capacity);
    // A result that fills the buffer to its last place may have been cut, so one place must stay
    // free beside the terminator. With capacity 114, length 112 is accepted, while 113 leads to
    // another try with 228. At the upper limit the text is taken as it is, cut or not, which ends
    // the loop.
    if (length + 1 < capacity || capacity == kMaxFormattedChars) {
      message->append(buffer.get(), length);
      return true;
    }
    capacity *= 2;
  }
}

// One handler serves warnings with and without a text; the null test picks the form.
int ShowStoreWarningBox(DriverContext* context, HWND owner, UINT text_id, const WCHAR* text) {
  return text != nullptr ? ShowWarningWithString(context, owner, text_id, text)
                         : ShowWarningMessage(context, owner, text_id);
}

}  // namespace

int ShowDriverMessage(DriverContext* context, const DriverMessage* message, HWND owner) {
  // These checks come before any resource is loaded, so a refused message has no side effects. 0
  // differs from every button's answer, such as IDOK.
  if (message == nullptr || context == nullptr || context->state == nullptr) return 0;
  const bool has_argument = message->argument != nullptr;
  if (has_argument && message->argument_mode == 0) return 0;
  if (has_argument && message->argument_mode == kMessageArgumentNumbers && message->argument_count == 0) return 0;

  std::u16string caption;
  if (message->caption_id != 0) {
    WCHAR text[kCaptionChars] = {};
    LoadResourceString(context, message->caption_id, text, kCaptionChars, 1);
    caption = text;
  } else {
    caption = PrinterName(context);
  }

  std::u16string composed;
  if (message->text_before != nullptr) {
    composed = message->text_before;
    composed += kEmptyLine;
  }
  WCHAR format[kFormatChars] = {};
  LoadResourceString(context, message->text_id, format, kFormatChars, 1);
  // Without an argument the string skips formatting, so percent signs in it show literally.
  if (!has_argument) {
    composed += format;
  } else if (message->argument_mode == kMessageArgumentText) {
    const FormatArgument argument{static_cast<const WCHAR*>(message->argument), 0};
    if (!AppendFormatted(format, &argument, 1, &composed)) return 0;
  } else if (message->argument_mode == kMessageArgumentNumbers) {
    // Each number goes in as an unsigned value; beyond eight only the
    // first is passed.
    const auto* numbers = static_cast<const uint16_t*>(message->argument);
    // The bound also protects the fixed array below: 8 numbers give 8, 9 give 1.
    const size_t count = message->argument_count <= kMessageMaxNumbers ? message->argument_count : 1;
    FormatArgument arguments[kMessageMaxNumbers] = {};
    // The null text marks the entry as a number; AppendFormatted then adds no text length for it.
    for (size_t i = 0; i < count; ++i) arguments[i] = FormatArgument{nullptr, numbers[i]};
    if (!AppendFormatted(format, arguments, count, &composed)) return 0;
  }
  if (message->text_after != nullptr) {
    composed += kEmptyLine;
    composed += message->text_after;
    composed += kEmptyLine;
  }
  // Buttons and icon occupy separate bits of the box type: MB_OKCANCEL (0x1) with MB_ICONWARNING
  // (0x30) gives 0x31.
  return MessageBoxW(owner, composed.c_str(), caption.c_str(),
                     static_cast<UINT>(message->button_bits) | static_cast<UINT>(message->icon_bits));
}

// The zeroed record leaves caption id 0, hence the printer name, and a null argument, so the mode
// set here is not read. Ids and style bits are cut to 16 bits.
int ShowStyledMessage(DriverContext* context, HWND owner, UINT text_id, UINT icon_bits, UINT button_bits) {
  DriverMessage message{};
  message.text_id = static_cast<uint16_t>(text_id);
  message.icon_bits = static_cast<uint16_t>(icon_bits);
  message.button_bits = static_cast<uint16_t>(button_bits);
  message.argument_mode = kMessageArgumentText;
  return ShowDriverMessage(context, &message, owner != nullptr ? owner : GetActiveWindow());
}

int ShowWarningWithButtons(DriverContext* context, HWND owner, UINT text_id, UINT button_bits) {
  return ShowStyledMessage(context, owner, text_id, MB_ICONWARNING, button_bits);
}

int ShowWarningMessage(DriverContext* context, HWND owner, UINT text_id) {
  return ShowWarningWithButtons(context, owner, text_id, MB_OK);
}

int ShowWarningOkCancel(DriverContext* context, HWND owner, UINT text_id) {
  return ShowWarningWithButtons(context, owner, text_id, MB_OKCANCEL);
}

// A null text leaves the record without an argument, and the format string then shows unfilled; an
// empty text is still inserted.
int ShowWarningWithString(DriverContext* context, HWND owner, UINT text_id, const WCHAR* text) {
  DriverMessage message{};
  message.text_id = static_cast<uint16_t>(text_id);
  message.icon_bits = MB_ICONWARNING;
  message.button_bits = MB_OK;
  message.argument_mode = kMessageArgumentText;
  message.argument = text;
  return ShowDriverMessage(context, &message, owner != nullptr ? owner : GetActiveWindow());
}

int ShowSystemErrorMessage(DriverContext* context, DWORD error_code, HWND owner) {
  WCHAR* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its address through the cast
  // pointer, so it must be released with LocalFree. IGNORE_INSERTS is needed because system texts
  // may contain %1 placeholders and no arguments are passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                     nullptr, error_code, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length != 0 && text != nullptr) {
    const std::u16string caption = PrinterName(context);
    MessageBoxW(owner, text, caption.c_str(), MB_ICONWARNING);
  }
  if (text != nullptr) LocalFree(text);
  return 1;
}

HWND OpenMessageWindow(DriverContext* context, PageDescriptor* /*page*/, UINT string_id) {
  if (context == nullptr || context->state == nullptr) return nullptr;
  HWND window = CreateDialogParamW(GetResourceModule(context), MAKEINTRESOURCEW(kMessageWindowPage),
                                   GetActiveWindow(), nullptr, 0);
  if (window == nullptr) return nullptr;
  // The string stays in the context's shared scratch buffer until SetDlgItemTextW reads it, so
  // nothing called in between may write there.
  WCHAR* text = context->state->scratch;
  LoadResourceString(context, string_id, text, kScratchTextChars, 1);
  const std::u16string title = PrinterName(context);
  SetWindowTextW(window, title.c_str());
  SetDlgItemTextW(window, kMessageWindowText, text);
  return window;
}

// Questions return the OK/Cancel answer to the asking code, or 0 when no box could be shown.
void RegisterDriverMessageHandler() {
  SetWarningMessageHandler(ShowStoreWarningBox);
  SetQuestionMessageHandler(ShowWarningOkCancel);
}

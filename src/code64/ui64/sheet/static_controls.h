// Behaviours of the controls that show or pick one value without a list:
// radio buttons (type 41), check boxes (22), owner-drawn static buttons
// (21) and link captions (24), the pictures of a value (2 and 3), the
// formatted text shared by the plain text controls, and the step action of
// a static button that moves a group of numeric controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"

// Radio buttons: the bound item's value is the control id of the selected
// button; every button of the group is bound to the same item.
LONG_PTR ActivateRadio(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, WPARAM wparam,
                       LPARAM lparam);
LONG_PTR ShowRadioValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR OnRadioCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                        LPARAM lparam);

// Check boxes: the bound item's value is 0 or 1; any other value is shown
// as the button's check state (2: indeterminate) and a click on it does
// nothing.
LONG_PTR ActivateCheck(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, WPARAM wparam,
                       LPARAM lparam);
LONG_PTR ShowCheckValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR OnCheckCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                        LPARAM lparam);

// Owner-drawn static buttons (21) and link captions (24).
LONG_PTR FillStaticCaption(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR FillLinkCaption(DriverContext* context, PageDescriptor* page, DialogItem* control);
// A click: the two web-page buttons open the printer's web page, any other
// control with a rule node runs its alert and then its rules. Returns 1.
LONG_PTR OnStaticCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                         LPARAM lparam);
// WM_MEASUREITEM and WM_DRAWITEM of a static button or link caption.
LONG_PTR DrawStaticControl(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                           WPARAM wparam, LPARAM lparam);
// Window procedure of types 21 and 24: hands the message to the subclass
// procedure once the engine has subclassed the window (its user data is
// set), else answers 0.
LRESULT CALLBACK StaticControlProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Pictures: type 3 draws the icon of its value; type 2 is repainted.
LONG_PTR ShowPictureValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR RedrawPictureControl(DriverContext* context, PageDescriptor* page, DialogItem* control);
// The icons ShowPictureValue draws, in drawing order (the last on top).
std::vector<uint16_t> GetPictureValueIcons(DriverContext* context, const DialogItem* control);

// Plain text controls: the text of the last listed value whose label is
// not empty, with the label's integer conversions filled with the
// control's value.
LONG_PTR ShowFormattedValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
// Fills a label that may hold printf-style conversions: the integer
// conversions (d, i, u, o, x, X, with flags, width, precision and length
// modifiers) take `value`, "%%" gives "%", and every other conversion is
// kept as written; the label is never used as a format itself. The result
// is cut to `capacity` - 1 characters and always terminated; returns its
// length.
size_t FormatLabelValue(const WCHAR* label, int32_t value, WCHAR* out, size_t capacity);

// An argument of FormatTextArguments: a text (text set) for the string
// conversions, else a number for the integer conversions.
struct FormatArgument {
  const WCHAR* text;
  int32_t number;
};
// Fills a message format with the arguments given, in order: each integer
// conversion (as FormatLabelValue reads them) takes the next argument when
// it is a number, each string conversion ("s" or "S", after "l", "h" or
// "w", with flags, width and precision) the next when it is a text. A
// conversion without an argument of its kind left, and every other
// conversion, is kept as written; "%%" gives "%". The format is never
// used as a format itself, so it reads no argument it was not given. The
// result is cut to `capacity` - 1 characters and always terminated;
// returns its length.
size_t FormatTextArguments(const WCHAR* format, const FormatArgument* arguments, size_t count, WCHAR* out,
                           size_t capacity);

// The step action of a static button with a step group: each listed
// numeric control of the page moves by its step within its range, without
// running rules. Returns 1.
int StepLinkedControls(DriverContext* context, PageDescriptor* page, DialogItem* control);

// The web-page buttons of the basic and preset pages.
inline constexpr uint16_t kControlBasicWebPage = 3304;
inline constexpr uint16_t kControlPresetWebPage = 3305;
// The address of the printer's web page for the 8-bit network address the
// printer reports (at most `size` bytes, up to the first NUL): "http://"
// and the address, when the address is a host name, an IPv4 address or a
// bracketed IPv6 address, each with an optional port. False (and an empty
// text) for an empty or malformed address or one that does not fit.
bool BuildPrinterWebAddress(const char* address, size_t size, WCHAR* out, size_t capacity);
// The 8-bit text (at most `size` bytes, up to the first NUL) is such an
// address: a host name, an IPv4 address or a bracketed IPv6 address, each
// with an optional port.
bool IsPrinterWebHost(const char* address, size_t size);
// The room an address of the printer's port takes, its end included.
inline constexpr uint32_t kWebPageAddressBytes = 64;
// Opens the page of the address with the shell; false, and nothing
// opened, when the address is refused.
bool OpenPrinterWebPage(const char* address, size_t size);

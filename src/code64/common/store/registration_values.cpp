// The driver's registration values in printer data and the machine
// registry: driver file names, the recorded printer and driver names, the
// help file, the print log and the device-setup switch.
#include "code64/common/store/registration_values.h"

#include <string>
#include <string_view>

#include "code64/common/core/heap_block.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "platform/win32.h"

namespace {

// Records details of the installed driver and printer as named values, in printer data and under
// HKEY_LOCAL_MACHINE, and reads some of them back. Several printer values follow one path: a
// spooler information block is fetched, a member pointer picks the field, a path is reduced to its
// file name and the text is stored as REG_SZ. HeapBlock owns the fetched blocks, so text has to be
// copied or written before the block goes out of scope. The public functions return 1 for success
// and 0 for failure, though some leave out the results of secondary writes.
constexpr DWORD kRegistryTextBytes = 520;
constexpr DWORD kEdFileNameChars = 25;
constexpr char16_t kPrintLogFolder[] = u"temp\\PrintLog";

// Writes a text value; with_nul counts the terminator in the byte count.
int32_t SetTextValue(HANDLE printer, const WCHAR* value_name, std::u16string_view text, bool with_nul) {
  // A string_view need not end in a NUL, so the copy supplies the one that with_nul may count:
  // "abc" is stored as 6 bytes without it and 8 with it.
  const std::u16string copy(text);
  const auto bytes = static_cast<DWORD>((copy.size() + (with_nul ? 1 : 0)) * sizeof(WCHAR));
  return SetPrinterDataW(printer, const_cast<LPWSTR>(value_name), REG_SZ,
                         reinterpret_cast<BYTE*>(const_cast<char16_t*>(copy.c_str())), bytes) == ERROR_SUCCESS
             ? 1
             : 0;
}

// The text after the last "\" of a path, or none when there is no "\".
bool FileNameAfterSeparator(const WCHAR* path, std::u16string* name) {
  // A path without a backslash fails instead of counting as a bare name, while one that ends in a
  // backslash succeeds with an empty name. The output is written only on success.
  if (path == nullptr) return false;
  const std::u16string_view text(path);
  const size_t separator = text.rfind(u'\\');
  if (separator == std::u16string_view::npos) return false;
  *name = std::u16string(text.substr(separator + 1));
  return true;
}

// The file-name part of a DRIVER_INFO_3 path field of the context's printer.
bool DriverInfoFileName(DriverContext* context, LPWSTR DRIVER_INFO_3W::*field, std::u16string* name) {
  if (context == nullptr) return false;
  // The block is released on return, which is why the name is handed back as a copy. A null field
  // is turned back by FileNameAfterSeparator.
  const HeapBlock info = HeapBlock::Adopt(GetDriverBuffer(context->printer, 3));
  if (!info.ok()) return false;
  return FileNameAfterSeparator(info.as<DRIVER_INFO_3W>()->*field, name);
}

int32_t CopyDriverInfoFileName(DriverContext* context, LPWSTR DRIVER_INFO_3W::*field, WCHAR* destination,
                               DWORD capacity) {
  if (destination == nullptr || capacity == 0) return 0;
  std::u16string name;
  // A name that does not fit is refused, not cut: capacity 10 takes at most 9 characters. The
  // destination is untouched on failure.
  if (!DriverInfoFileName(context, field, &name) || name.size() >= capacity) return 0;
  name.copy(destination, name.size());
  destination[name.size()] = 0;
  return 1;
}

// A text field of the printer's PRINTER_INFO_2 written as a value.
int32_t WritePrinterInfoValue(HANDLE printer, const WCHAR* value_name, LPWSTR PRINTER_INFO_2W::*field) {
  const HeapBlock info = HeapBlock::Adopt(GetPrinterBuffer(printer, 2));
  if (!info.ok() || info.as<PRINTER_INFO_2W>()->*field == nullptr) return 0;
  return SetTextValue(printer, value_name, info.as<PRINTER_INFO_2W>()->*field, true);
}

// Returns the raw status so that EnsurePrintLogSettings can tell a value too long for the buffer
// from a missing one. The value's type is not asked for, so callers get bytes of whatever type is
// stored.
LONG QueryMachineValue(const WCHAR* subkey, const WCHAR* value_name, void* buffer, DWORD size) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyW(HKEY_LOCAL_MACHINE, subkey, &key);
  if (status != ERROR_SUCCESS) return status;
  DWORD read = size;
  status = RegQueryValueExW(key, value_name, nullptr, nullptr, static_cast<BYTE*>(buffer), &read);
  RegCloseKey(key);
  return status;
}

}  // namespace

// ---------------------------------------------------------------- machine registry

int32_t ReadMachineRegistryValue(const WCHAR* subkey, const WCHAR* value_name, void* buffer, DWORD size) {
  if (buffer == nullptr) return 0;
  // A value larger than the buffer counts as a failure here, the same as a missing one.
  return QueryMachineValue(subkey, value_name, buffer, size) == ERROR_SUCCESS ? 1 : 0;
}

// Creates the key when it does not exist. The size is in bytes and, for text, has to include the
// terminator.
int32_t WriteMachineRegistryValue(const WCHAR* subkey, const WCHAR* value_name, const void* data, DWORD size,
                                  DWORD type) {
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, subkey, &key) != ERROR_SUCCESS) return 0;
  const LONG status = RegSetValueExW(key, value_name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 1 : 0;
}

// ---------------------------------------------------------------- printer data

int32_t WriteDriverFileValues(HANDLE printer, DriverContext* context) {
  if (context == nullptr || context->model == nullptr) return 0;
  int32_t result = SetTextValue(printer, u"SPLUserModePrinterDriver", kOutputLibraryFileName, false);
  const char16_t* ini_name = context->model->settings_ini_name;
  // A model without an ini name is not a failure; the value is just not written.
  if (ini_name != nullptr && SetTextValue(printer, u"DriverIniFileName", ini_name, false) == 0) result = 0;
  // The results of these two calls do not reach the caller. They write to the context's printer,
  // while the values above go to the handle passed in.
  WriteGraphicsDllNameValue(context);
  WriteDriverEDFileValue(context);
  return result;
}

int32_t WriteGraphicsDllNameValue(DriverContext* context) {
  std::u16string name;
  if (!DriverInfoFileName(context, &DRIVER_INFO_3W::pDriverPath, &name)) return 0;
  return SetTextValue(context->printer, u"DriverGRFileName", name, true);
}

int32_t WriteDriverEDFileValue(DriverContext* context) {
  if (context == nullptr) return 0;
  WCHAR name[kEdFileNameChars + 1] = {};
  // A missing entry reads as empty text and is still stored, so the value then exists but is
  // empty.
  ReadIniString(u"DriversFileName", u"DriverEDFileName", u"", name, kEdFileNameChars + 1,
                GetDriverDataFilePath(context));
  return SetTextValue(context->printer, u"DriverEDFileName", name, true);
}

// The value is always stored as REG_DWORD, so the data should be four bytes; the size is passed on
// as given.
int32_t WritePermissionValue(HANDLE printer, const void* data, DWORD size) {
  if (data == nullptr) return 0;
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"Permission"), REG_DWORD,
                         static_cast<BYTE*>(const_cast<void*>(data)), size) == ERROR_SUCCESS
             ? 1
             : 0;
}

int32_t WritePrinterNameValue(HANDLE printer) {
  return WritePrinterInfoValue(printer, u"TQDXPrinterName", &PRINTER_INFO_2W::pPrinterName);
}

// The buffer must hold kRecordedPrinterNameChars characters, because that whole size is offered to
// the spooler.
int32_t ReadPrinterNameValue(HANDLE printer, WCHAR* buffer) {
  if (buffer == nullptr) return 0;
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"TQDXPrinterName"), &type, reinterpret_cast<BYTE*>(buffer),
                      kRecordedPrinterNameChars * sizeof(WCHAR), &needed) != ERROR_SUCCESS)
    return 0;
  // A value stored without its NUL still ends inside the buffer.
  const DWORD chars = needed / sizeof(WCHAR);
  // Ten bytes read put the NUL at index 5. A value that fills the buffer loses its last character
  // to it.
  buffer[chars < kRecordedPrinterNameChars ? chars : kRecordedPrinterNameChars - 1] = 0;
  return 1;
}

int32_t LoadPrinterNameValue(HANDLE printer, WCHAR* buffer, DriverContext* context) {
  if (buffer != nullptr) return ReadPrinterNameValue(printer, buffer);
  if (context == nullptr || context->state == nullptr) return 0;
  // ReadPrinterNameValue takes no capacity, so this ties the size of the context's own buffer to
  // the size it assumes.
  static_assert(kStatePathChars == kRecordedPrinterNameChars);
  return ReadPrinterNameValue(printer, context->state->printer_name);
}

int32_t WriteDriverNameValue(HANDLE printer) {
  return WritePrinterInfoValue(printer, u"DriverName", &PRINTER_INFO_2W::pDriverName);
}

int32_t GetDriverHelpFileName(void* /*reserved*/, WCHAR* destination, DWORD capacity, DriverContext* context) {
  return CopyDriverInfoFileName(context, &DRIVER_INFO_3W::pHelpFile, destination, capacity);
}

int32_t GetDriverFileName(void* /*reserved*/, WCHAR* destination, DWORD capacity, DriverContext* context) {
  return CopyDriverInfoFileName(context, &DRIVER_INFO_3W::pDriverPath, destination, capacity);
}

// FollowDriverLanguage compares this record with the installed driver's help file. Writing it
// makes the two agree, after which a change of language no longer shows.
int32_t WriteHelpFileNameValue(DriverContext* context) {
  std::u16string name;
  if (!DriverInfoFileName(context, &DRIVER_INFO_3W::pHelpFile, &name)) return 0;
  return SetTextValue(context->printer, u"HelpFileName", name, true);
}

// ---------------------------------------------------------------- print log

int32_t EnsurePrintLogSettings(DriverContext* /*context*/) {
  HeapBlock block(kRegistryTextBytes);
  if (!block.ok()) return 0;
  WCHAR* buffer = block.as<WCHAR>();
  // Only a missing or empty folder is replaced: a value too long for the
  // buffer is present and stays.
  const LONG folder = QueryMachineValue(kPrintLogKey, u"LogFileDirectory", buffer, kRegistryTextBytes);
  if ((folder != ERROR_SUCCESS && folder != ERROR_MORE_DATA) || (folder == ERROR_SUCCESS && buffer[0] == 0)) {
    WCHAR windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    // GetWindowsDirectoryW returns 0 on failure and the needed size when the buffer is too small,
    // so only a length between the two is a usable path. C:\Windows gives
    // C:\Windows\temp\PrintLog.
    if (length > 0 && length < MAX_PATH) {
      std::u16string path(windows, length);
      path += u'\\';
      path += kPrintLogFolder;
      WriteMachineRegistryValue(kPrintLogKey, u"LogFileDirectory", path.c_str(),
                                static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)), REG_SZ);
    }
  }
  const LONG size = QueryMachineValue(kPrintLogKey, u"MaxLogFileSize", buffer, kRegistryTextBytes);
  // Unlike the folder, a size that is present is kept whatever it holds.
  if (size != ERROR_SUCCESS && size != ERROR_MORE_DATA) {
    const DWORD value = kDefaultMaxLogFileSize;
    WriteMachineRegistryValue(kPrintLogKey, u"MaxLogFileSize", &value, sizeof(value), REG_DWORD);
  }
  // Failed registry writes do not change the result; only a failed allocation gives 0.
  return 1;
}

int32_t SetupPrintLogName(int32_t flag, DriverContext* context) {
  if (EnsurePrintLogSettings(context) == 0) return 0;
  // With flag 0 only the machine-wide defaults are set up and the printer gets no log name.
  if (flag == 0) return 1;
  std::u16string name;
  if (!DriverInfoFileName(context, &DRIVER_INFO_3W::pDriverPath, &name)) return 0;
  // Cut right after the last "."; a name without one keeps nothing.
  const size_t dot = name.rfind(u'.');
  // "abc.dll" becomes "abc.log", "a.b.dll" becomes "a.b.log", and a name without a dot becomes
  // just "log".
  name.resize(dot == std::u16string::npos ? 0 : dot + 1);
  name += u"log";
  return SetTextValue(context->printer, u"LogFileName", name, true);
}

// ---------------------------------------------------------------- switches

int32_t IsSaveDeviceSetupEnabled(DriverContext* /*context*/) {
  HeapBlock block(kRegistryTextBytes);
  if (!block.ok()) return 0;
  uint8_t* buffer = block.get();
  if (ReadMachineRegistryValue(kCustomSetupKey, u"SaveDeviceSetup", buffer, kRegistryTextBytes) == 0) return 0;
  // Compares the low 16 bits, first byte lowest, so a stored DWORD of 1 turns the switch on. A
  // missing or unreadable value has already counted as off.
  return (buffer[0] | (buffer[1] << 8)) == 1 ? 1 : 0;
}

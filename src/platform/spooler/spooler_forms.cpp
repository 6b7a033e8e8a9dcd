// Forms of the stand-in spooler. The built-in forms are a fixed table of the
// standard paper sizes in paper-code order; added forms are kept in one
// value file of the spool folder (name -> flags, size and imageable area as
// seven little-endian 32-bit numbers), so every process of the machine sees
// them. A stored record that does not read back as a sound form is skipped.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler_internal.h"

using namespace standin;
using namespace standin::spool;

namespace {

// One row gives a name and the outer size of the sheet. No imageable area is stored: EnumFormsW
// reports the whole sheet, from 0,0 to width,length.
struct BuiltinForm {
  const char16_t* name;
  // For example 215900 is 215.9 mm, the 8.5 inches of a Letter sheet.
  LONG width;  // thousandths of a millimetre
  LONG length;
};

// Paper codes 1 to 43 in order: the form at position n is paper code n + 1.
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
    {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},
    {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
    {u"B4 (ISO)", 250000, 353000},
    {u"Japanese Postcard", 100000, 148000},
};

// Type tag of a form's stored value. AddFormW writes it and DecodeForm requires it, so changing it
// makes the forms already stored disappear from the listing.
constexpr DWORD kRegBinary = 3;
// One flags number, two for the size and four for the area, so a record is 28 bytes long.
constexpr size_t kRecordNumbers = 7;

// A form in memory. EnumFormsW also puts the built-in forms into this shape, with FORM_BUILTIN; a
// form from the value file carries FORM_USER or FORM_PRINTER.
struct Form {
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL size{};
  RECTL area{};
};

// Lets a failing call set its last error and return in one statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::string FormsPath() { return MachineRoot() + "/spool/forms"; }

// The length is counted in UTF-16 units, not in visible characters. AddFormW hands over at most
// one unit more than the limit, which is enough for a longer name to be refused here.
bool IsSoundName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxFormNameChars) return false;
  for (char16_t c : name) {
    if (c < 0x20) return false;
  }
  return true;
}

// The sheet must have a positive size and the area must lie within it. The area may touch the
// edges and may even be empty: on a sheet 210000 wide, right = 210000 passes and 210001 fails.
bool IsSoundGeometry(const SIZEL& size, const RECTL& area) {
  return size.cx > 0 && size.cy > 0 && area.left >= 0 && area.top >= 0 && area.left <= area.right &&
         area.top <= area.bottom && area.right <= size.cx && area.bottom <= size.cy;
}

// The order of the numbers is the file format and must stay the one DecodeForm reads. The name is
// not among them, because it is the name of the stored value.
std::array<uint8_t, kRecordNumbers * 4> EncodeForm(const Form& form) {
  const uint32_t numbers[kRecordNumbers] = {
      form.flags,
      static_cast<uint32_t>(form.size.cx),
      static_cast<uint32_t>(form.size.cy),
      static_cast<uint32_t>(form.area.left),
      static_cast<uint32_t>(form.area.top),
      static_cast<uint32_t>(form.area.right),
      static_cast<uint32_t>(form.area.bottom),
  };
  std::array<uint8_t, kRecordNumbers * 4> bytes{};
  for (size_t i = 0; i < kRecordNumbers; ++i) {
    // Lowest byte first, whatever the byte order of the host: 210000 is 0x00033450 and becomes 50
    // 34 03 00.
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(numbers[i] >> (8 * b));
  }
  return bytes;
}

// The form is filled in before its flags and geometry are judged, so a caller may use it only when
// the result is true.
bool DecodeForm(const StoredValue& value, Form& form) {
  // The exact length is checked before any byte is indexed; a shorter record would be read past
  // its end below.
  if (value.type != kRegBinary || value.data.size() != kRecordNumbers * 4 || !IsSoundName(value.name)) return false;
  uint32_t numbers[kRecordNumbers] = {};
  for (size_t i = 0; i < kRecordNumbers; ++i) {
    // The bytes are merged with OR, which is why the numbers have to start at zero.
    for (size_t b = 0; b < 4; ++b) numbers[i] |= static_cast<uint32_t>(value.data[i * 4 + b]) << (8 * b);
  }
  form.name = value.name;
  form.flags = numbers[0];
  form.size = {static_cast<LONG>(numbers[1]), static_cast<LONG>(numbers[2])};
  form.area = {static_cast<LONG>(numbers[3]), static_cast<LONG>(numbers[4]), static_cast<LONG>(numbers[5]),
               static_cast<LONG>(numbers[6])};
  // FORM_BUILTIN is refused, so a record in the file cannot present itself as a built-in form.
  return (form.flags == FORM_USER || form.flags == FORM_PRINTER) && IsSoundGeometry(form.size, form.area);
}

// Compares without regard to case, so "letter" counts as the built-in "Letter" when a form is
// added, deleted or listed.
bool IsBuiltinName(std::u16string_view name) {
  for (const BuiltinForm& builtin : kBuiltinForms) {
    if (EqualsNoCase(builtin.name, name)) return true;
  }
  return false;
}

// Checks the handle (lock held): ERROR_SUCCESS, or the error to fail with.
DWORD CheckHandle(HANDLE handle, bool administer) {
  PrinterHandle* printer_handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  if (DWORD error = ResolvePrinter(handle, &printer_handle, folder, printer); error != ERROR_SUCCESS) return error;
  // The rights can be looked at only now, since printer_handle is set by a successful
  // ResolvePrinter.
  if (administer && (printer_handle->access & PRINTER_ACCESS_ADMINISTER) == 0) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

// Lists the built-in forms and then the stored ones. A caller can ask with a small buffer first,
// read the size from *pcbNeeded and call again.
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  *pcReturned = 0;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::vector<Form> forms;
  for (const BuiltinForm& builtin : kBuiltinForms) {
    // The built-in forms go in first and in table order, so that entry n of the result is the form
    // of paper code n + 1.
    forms.push_back({builtin.name, FORM_BUILTIN, {builtin.width, builtin.length}, {0, 0, builtin.width, builtin.length}});
  }
  {
    // The lock covers only the handle check and the reading of the file. The block is built
    // afterwards from the copies in forms.
    SpoolLock lock;
    if (!lock.held()) return Fail(kErrorWriteFault);
    if (DWORD error = CheckHandle(hPrinter, false); error != ERROR_SUCCESS) return Fail(error);
    const ValueMap stored = LoadValueFile(FormsPath());
    for (const StoredValue& value : stored.values()) {
      Form form;
      // A stored form with the name of a built-in one is left out, so the built-in form is the one
      // listed.
      if (DecodeForm(value, form) && !IsBuiltinName(form.name)) forms.push_back(std::move(form));
    }
  }
  constexpr size_t kInfoSize = sizeof(FORM_INFO_1W);
  // All the fixed structures lie side by side at the front, entry i at i * kInfoSize. The names
  // are appended behind them by SetText.
  InfoBlock block(forms.size() * kInfoSize);
  for (size_t i = 0; i < forms.size(); ++i) {
    const size_t at = i * kInfoSize;
    const Form& form = forms[i];
    block.SetDword(at + offsetof(FORM_INFO_1W, Flags), form.flags);
    block.SetText(at + offsetof(FORM_INFO_1W, pName), form.name);
    block.SetDword(at + offsetof(FORM_INFO_1W, Size) + offsetof(SIZEL, cx), static_cast<DWORD>(form.size.cx));
    block.SetDword(at + offsetof(FORM_INFO_1W, Size) + offsetof(SIZEL, cy), static_cast<DWORD>(form.size.cy));
    const size_t area = at + offsetof(FORM_INFO_1W, ImageableArea);
    block.SetDword(area + offsetof(RECTL, left), static_cast<DWORD>(form.area.left));
    block.SetDword(area + offsetof(RECTL, top), static_cast<DWORD>(form.area.top));
    block.SetDword(area + offsetof(RECTL, right), static_cast<DWORD>(form.area.right));
    block.SetDword(area + offsetof(RECTL, bottom), static_cast<DWORD>(form.area.bottom));
  }
  // When the buffer is too small, *pcbNeeded holds the size to allocate and *pcReturned stays 0.
  if (!block.CopyTo(pForm, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(forms.size());
  return TRUE;
}

// Everything that depends on the argument alone is checked before the lock is taken. The handle
// and the duplicate names are checked under it.
BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (pForm == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  FORM_INFO_1W info;
  // Copying the structure out works for any alignment of the caller's byte pointer.
  std::memcpy(&info, pForm, sizeof info);
  if (info.Flags != FORM_USER && info.Flags != FORM_PRINTER) return Fail(ERROR_INVALID_PARAMETER);
  if (info.pName == nullptr) return Fail(ERROR_INVALID_FORM_NAME);
  // Read at most one character past the longest name the stand-in keeps.
  size_t length = 0;
  while (length <= kMaxFormNameChars && info.pName[length] != 0) ++length;
  const std::u16string_view name(info.pName, length);
  if (!IsSoundName(name)) return Fail(ERROR_INVALID_FORM_NAME);
  if (!IsSoundGeometry(info.Size, info.ImageableArea)) return Fail(ERROR_INVALID_FORM_SIZE);

  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  if (DWORD error = CheckHandle(hPrinter, true); error != ERROR_SUCCESS) return Fail(error);
  if (IsBuiltinName(name)) return Fail(ERROR_FILE_EXISTS);
  // Loading, checking for a duplicate and saving happen under one lock, so a form added by another
  // process in between can be neither overwritten nor missed.
  ValueMap stored = LoadValueFile(FormsPath());
  if (stored.Find(name) != nullptr) return Fail(ERROR_FILE_EXISTS);
  const Form form{std::u16string(name), info.Flags, info.Size, info.ImageableArea};
  const auto bytes = EncodeForm(form);
  stored.Set(name, kRegBinary, bytes.data(), bytes.size());
  return SaveValueFile(FormsPath(), stored) ? TRUE : Fail(kErrorWriteFault);
}

// Removes a stored form by rewriting the value file without it, under the same lock and with the
// same administer right as AddFormW.
BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
  if (pFormName == nullptr) return Fail(ERROR_INVALID_FORM_NAME);
  const std::u16string_view name = WideView(pFormName);
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  if (DWORD error = CheckHandle(hPrinter, true); error != ERROR_SUCCESS) return Fail(error);
  // Built-in forms have no entry in the file. They are refused with an error of their own,
  // distinct from that of an unknown name.
  if (IsBuiltinName(name)) return Fail(ERROR_INVALID_PARAMETER);
  ValueMap stored = LoadValueFile(FormsPath());
  if (!stored.Erase(name)) return Fail(ERROR_INVALID_FORM_NAME);
  return SaveValueFile(FormsPath(), stored) ? TRUE : Fail(kErrorWriteFault);
}

}  // extern "C"

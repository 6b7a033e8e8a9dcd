/*
 * Answers printer escapes: DrvEscape finds the device behind the surface, packs the arguments into
 * one EscapeCall and switches on the number to a handler, which checks its own buffers. Handlers
 * change the Pdev, write items of its driver context, send raw bytes to the output channel or fill
 * the caller's output. The localised strings are different: they sit in one table shared by the
 * whole DLL, and their texts are touched only under LocalizedLock. Zero is the usual refusal, but
 * copy count and pass-through can also answer kEscapeFailed.
 */
#include "code64/gr64/escapes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/gr64/device_bytes.h"
#include "code64/gr64/job_identity.h"
#include "code64/gr64/output_channel.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/record_writer.h"
#include "item_numbers.h"

namespace {

// ---------------------------------------------------------------- the table of localised strings

// The DLL's own table: texts empty until escape 122 fills them. The keys
// and string ids never change; the texts are guarded, since devices of
// several printing threads share the table.
LocalizedStringEntry g_localized[kLocalizedStringCount + 1] = {
    {kLocalizedStringKeys[0].key, kLocalizedStringKeys[0].string_id, {}},
    {kLocalizedStringKeys[1].key, kLocalizedStringKeys[1].string_id, {}},
    {kLocalizedStringKeys[2].key, kLocalizedStringKeys[2].string_id, {}},
    {0, 0, {}},
};
// The table above is written out by hand. With a fourth key and no new initialiser, a zero entry
// would sit in that key's place and lookups would stop there.
static_assert(kLocalizedStringCount == 3, "one initialiser per key");

// A local static is built on first use, so the lock does not depend on the order in which globals
// are initialised.
std::mutex& LocalizedLock() {
  static std::mutex lock;
  return lock;
}

// Walks the table up to the zero key that ends it. No lock is taken because only keys are read,
// but a caller that goes on to read the entry's text must hold LocalizedLock. The pointer stays
// valid because the table is static.
const LocalizedStringEntry* FindEntry(uint16_t key) {
  if (key == 0) return nullptr;
  for (const LocalizedStringEntry& entry : g_localized) {
    if (entry.key == 0) break;
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

// ---------------------------------------------------------------- small helpers

// Wipes a buffer that may have held a secret; the stores are not dropped.
void Wipe(void* bytes, size_t size) { SecureZeroMemory(bytes, size); }

// The range covers codes 9 to 13, tab to carriage return. Plain comparisons keep the answer
// independent of the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One call as the engine hands it over.
struct EscapeCall {
  Pdev* pdev;
  ULONG escape;
  // DrvEscape makes this 0 when `in` is null, whatever size the caller gave.
  ULONG in_size;
  const uint8_t* in;  // null when no input was given
  // Kept as given even when `out` is null, so handlers test the pointer before they rely on this
  // size.
  ULONG out_size;
  uint8_t* out;       // null when no output was given
};

ULONG RefuseInput() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

ULONG RefuseOutput() {
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return 0;
}

bool IsSupported(const Pdev* pdev, uint32_t escape) {
  switch (escape) {
    case kEscapeQuerySupport:
    case kEscapeSetCopyCount:
    case kEscapeGetTechnology:
    case kEscapePrintableArea:
    case kEscapeVersion:
    case kEscapeOutputLibrary:
      return true;
    case kEscapePassThrough:
      // Announced only in a merged job, because PassThrough sends nothing outside one.
      return pdev->job_merge != 0;
    default:
      return escape >= kEscapeUserCode && escape <= kEscapeApiUse;
  }
}

ULONG QuerySupport(const EscapeCall& call) {
  if (call.in == nullptr || call.in_size < 2) return RefuseInput();
  // Two bytes, low one first, so the input needs no alignment and a 32-bit number is judged by its
  // low half: bytes 11 00 (hex) ask about escape 17.
  const uint32_t asked = static_cast<uint32_t>(call.in[0]) | (static_cast<uint32_t>(call.in[1]) << 8);
  if (asked == kEscapeSetCopyCount) return kMaxCopies;
  return IsSupported(call.pdev, asked) ? 1 : 0;
}

ULONG SetCopyCount(const EscapeCall& call) {
  if (call.in == nullptr || call.in_size < 4) return kEscapeFailed;
  // Checked before anything is stored, so a refusal leaves the old count in place.
  if (call.out != nullptr && call.out_size < 4) return RefuseOutput();
  uint32_t count = LoadLe32(call.in);
  // A count out of range is moved to the nearest bound, not refused: 0 becomes 1 and 5000 becomes
  // 999. The output tells the caller which count was taken.
  if (count >= kMaxCopies) count = kMaxCopies;
  if (count < 1) count = 1;
  // The count lives both in the device and in its dmCopies item; both get the clamped value so
  // that they agree.
  call.pdev->copies = static_cast<uint16_t>(count);
  SetItemValue(call.pdev->context, items::dmCopies, count);
  if (call.out != nullptr) StoreLe32(call.out, count);
  return 1;
}

ULONG PassThrough(const EscapeCall& call) {
  if (call.in == nullptr || call.in_size < 2) return RefuseInput();
  const uint32_t count = static_cast<uint32_t>(call.in[0]) | (static_cast<uint32_t>(call.in[1]) << 8);
  // The subtraction cannot wrap, since two bytes are known to be there. With 10 bytes of input a
  // count of 8 passes and 9 is refused; bytes beyond the count are ignored.
  if (count > call.in_size - 2) return RefuseInput();
  Pdev* pdev = call.pdev;
  // Outside a merged job the bytes are not the driver's to send.
  if (pdev->job_merge == 0) return count;
  // The writer is flushed first, so the raw bytes follow the records made before them. If the
  // flush fails the raw bytes are not sent, and either failure marks the device.
  if (!FlushRecordBlocks(pdev->writer) || !WriteToChannel(pdev, call.in + 2, count)) {
    pdev->flags |= kPdevWriteFailed;
    return kEscapeFailed;
  }
  return count;
}

// A fixed text with its zero into the output.
ULONG WriteFixedText(const EscapeCall& call, const char* text, size_t bytes) {
  if (call.out == nullptr) return 0;
  // `bytes` includes the terminating zero, as the callers pass the sizeof of a char array: the
  // technology text needs 5.
  if (call.out_size < bytes) return RefuseOutput();
  std::memcpy(call.out, text, bytes);
  return 1;
}

ULONG PrintableArea(const EscapeCall& call) {
  if (call.out == nullptr) return 0;
  const Pdev* pdev = call.pdev;
  // Sixteen bytes in this order: width, length, x offset, y offset. The offsets stay 0 unless a
  // page is open.
  float values[4] = {static_cast<float>(pdev->printable_width), static_cast<float>(pdev->printable_length), 0.0f,
                     0.0f};
  if (call.out_size < sizeof(values)) return RefuseOutput();
  if ((pdev->flags & kPdevPageOpen) != 0) {
    values[2] = static_cast<float>(pdev->x_offset);
    values[3] = static_cast<float>(pdev->y_offset);
  }
  std::memcpy(call.out, values, sizeof(values));
  return 1;
}

// The item a job-identity escape writes.
ItemNumber IdentityItem(ULONG escape) {
  // Both password escapes have two possible target items, and this model feature decides which one
  // is written.
  const bool long_passwords = HasModelFeature(kFeatureLongJobPasswords) != 0;
  switch (escape) {
    case kEscapeUserCode:
      return items::tdmUserCode;
    case kEscapeOwnerName:
      return items::tdmOwnerName;
    case kEscapeJobPassword:
      return long_passwords ? items::wdmJOBPassword : items::tdmJOBPassword;
    case kEscapeUserId:
      return items::tdmUserID;
    case kEscapeDocumentName:
      return items::tdmDocumentName;
    case kEscapeTelNo:
      return items::tdmTelNo;
    case kEscapeStoredPassword:
      return long_passwords ? items::wdmStoredPassword : items::tdmStoredPassword;
    case kEscapeAuthenticationUserName:
      return items::wdmAuthenticationUserName;
    case kEscapeAuthenticationNetworkKey:
      return items::wdmAuthenticationNetworkKey;
    case kEscapeAuthenticationPassword:
      return items::wdmAuthenticationPassword;
    default:
      // Item 0 makes StoreItemText fail, which SetIdentityText reports as refused input.
      return 0;
  }
}

// The text runs to its first zero or to the end of the input.
ULONG SetIdentityText(const EscapeCall& call) {
  if (call.in == nullptr || call.in_size == 0) return RefuseInput();
  const auto* text = reinterpret_cast<const char*>(call.in);
  // This item takes a number, so the text is parsed and IdentityItem has no case for it. A text
  // without digits stores 0 and still succeeds.
  if (call.escape == kEscapeTelLine) {
    SetItemValue(call.pdev->context, items::tdmTelLine,
                 static_cast<uint32_t>(ParseDecimalText(text, call.in_size)));
    return 1;
  }
  return StoreItemText(call.pdev->context, IdentityItem(call.escape), text, call.in_size) != 0 ? 1
                                                                                               : RefuseInput();
}

ULONG ReadSetting(const EscapeCall& call, ItemNumber item) {
  // Without an output the call succeeds and reads nothing, unlike the fixed texts and the
  // printable area, which answer 0.
  if (call.out == nullptr) return 1;
  if (call.out_size < 2) return RefuseOutput();
  const auto value = static_cast<uint16_t>(GetItemValue(call.pdev->context, item));
  call.out[0] = static_cast<uint8_t>(value);
  call.out[1] = static_cast<uint8_t>(value >> 8);
  return 1;
}

// A path the field cannot hold whole is refused: a cut path would name
// another file.
ULONG SetSettingsIniPath(const EscapeCall& call) {
  DriverContext* context = call.pdev->context;
  if (call.in == nullptr || context == nullptr || context->state == nullptr) return RefuseInput();
  const size_t available = call.in_size / sizeof(char16_t);
  // The path is gathered in a zeroed local array and copied whole at the end: a refusal midway
  // keeps the old path, and a short path leaves no tail of a longer one.
  WCHAR path[MAX_PATH] = {};
  size_t length = 0;
  for (; length < available; ++length) {
    char16_t c;
    std::memcpy(&c, call.in + length * sizeof(char16_t), sizeof(c));
    if (c == 0) break;
    // With MAX_PATH at 260, 259 characters fit and the last place stays zero; one more non-zero
    // character is refused.
    if (length + 1 >= MAX_PATH) return RefuseInput();
    path[length] = c;
  }
  std::memcpy(context->state->settings_ini_path, path, sizeof(path));
  return 1;
}

ULONG TakeLocalizedStrings(const EscapeCall& call) {
  if (call.in == nullptr) return 1;
  // One check covers the whole block, so the loop can read each entry without testing the size
  // again.
  if (call.in_size < kLocalizedStringCount * kLocalizedStringEntryBytes) return RefuseInput();
  std::lock_guard<std::mutex> guard(LocalizedLock());
  for (size_t i = 0; g_localized[i].key != 0; ++i) {
    char16_t* text = g_localized[i].text;
    // Entries are matched by position alone; the keys in the input are not compared with the
    // table's.
    const uint8_t* source = call.in + i * kLocalizedStringEntryBytes + offsetof(LocalizedStringEntry, text);
    size_t length = 0;
    // Stops one short of the field, so the fill below always leaves at least one terminating zero.
    for (; length + 1 < kLocalizedStringTextChars; ++length) {
      char16_t c;
      std::memcpy(&c, source + length * sizeof(char16_t), sizeof(c));
      if (c == 0) break;
      text[length] = c;
    }
    std::fill(text + length, text + kLocalizedStringTextChars, u'\0');
  }
  return 1;
}

ULONG OutputLibraryName(const EscapeCall& call) {
  if (call.out == nullptr) return 0;
  const WCHAR* name = call.pdev->output_library_name;
  // A null name counts as empty, and the caller then gets just the zero byte.
  size_t chars = 0;
  while (name != nullptr && chars < MAX_PATH && name[chars] != 0) ++chars;
  // Room for two bytes per character, as a double-byte character set may need.
  uint8_t bytes[2 * MAX_PATH];
  const uint32_t length =
      chars == 0 ? 0
                 : UnicodeToDeviceBytes(bytes, sizeof(bytes), name, static_cast<uint32_t>(chars * sizeof(WCHAR)),
                                        kDeviceCharset);
  // The extra byte is for the zero: a name of 8 single-byte characters needs 9.
  if (call.out_size < length + 1) return RefuseOutput();
  std::memcpy(call.out, bytes, length);
  call.out[length] = 0;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- table access

bool FindLocalizedString(uint16_t key, UINT* string_id) {
  // Works without the lock, because string ids do not change after the table is built.
  const LocalizedStringEntry* entry = FindEntry(key);
  if (entry == nullptr) return false;
  if (string_id != nullptr) *string_id = entry->string_id;
  return true;
}

bool CopyLocalizedText(uint16_t key, WCHAR* buffer, size_t capacity) {
  const LocalizedStringEntry* entry = FindEntry(key);
  if (entry == nullptr || buffer == nullptr || capacity == 0) return false;
  std::lock_guard<std::mutex> guard(LocalizedLock());
  size_t i = 0;
  // With a capacity of 4 the text "Paper" arrives as "Pap". An entry whose text is still empty
  // gives an empty string and true.
  for (; i + 1 < capacity && i < kLocalizedStringTextChars && entry->text[i] != 0; ++i) buffer[i] = entry->text[i];
  buffer[i] = 0;
  return true;
}

void ResetLocalizedStringTable() {
  std::lock_guard<std::mutex> guard(LocalizedLock());
  // Keys and string ids stay, so lookups still succeed after a reset.
  for (LocalizedStringEntry& entry : g_localized) std::fill(std::begin(entry.text), std::end(entry.text), u'\0');
}

// ---------------------------------------------------------------- item texts

int32_t StoreItemText(DriverContext* context, ItemNumber item, const char* text, size_t length) {
  ItemDescriptor* descriptor = context != nullptr && item != 0 ? FindItem(context, item) : nullptr;
  if (descriptor == nullptr || GetItemFieldAddress(context, descriptor) == nullptr) return 0;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const size_t size = FieldSizeOf(descriptor->size_type);
  // A size of 0 must be refused here, or the limit of size - 1 below would wrap to a huge number.
  if ((type != kTypeAnsiText && type != kTypeAnsiText2) || size == 0) return 0;
  std::vector<char> field(size, 0);
  const size_t limit = size - 1;
  size_t at = 0;
  while (text != nullptr && at < length && at < limit && text[at] != 0) {
    // In a field of 9 bytes the limit is 8: after 7 single-byte characters a double-byte one would
    // need places 7 and 8, so the text ends at 7 bytes.
    if (IsDBCSLeadByte(static_cast<BYTE>(text[at]))) {
      // A double-byte character is kept whole or not at all.
      if (at + 1 >= length || at + 1 >= limit || text[at + 1] == 0) break;
      field[at] = text[at];
      field[at + 1] = text[at + 1];
      at += 2;
      continue;
    }
    field[at] = text[at];
    ++at;
  }
  // The item value is the address of the local buffer, so the wipe has to wait until the write is
  // done. It is there because the text may be a password.
  WriteItemField(context, descriptor, static_cast<ItemValue>(reinterpret_cast<uintptr_t>(field.data())));
  Wipe(field.data(), field.size());
  return 1;
}

int32_t ParseDecimalText(const char* text, size_t length) {
  if (text == nullptr) return 0;
  size_t at = 0;
  while (at < length && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Holding the value at 2147483648 stops long digit strings from overflowing, yet still lets
    // "-2147483648" through exactly. Without the minus sign that value drops to INT32_MAX below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------- the hook

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return 0;
  // A null input gets size 0 here, so a handler never sees a length without bytes behind it.
  const EscapeCall call{pdev,  iEsc, pvIn != nullptr ? cjIn : 0, static_cast<const uint8_t*>(pvIn),
                        cjOut, static_cast<uint8_t*>(pvOut)};
  switch (iEsc) {
    case kEscapeQuerySupport:
      return QuerySupport(call);
    case kEscapeSetCopyCount:
      return SetCopyCount(call);
    case kEscapePassThrough:
      return PassThrough(call);
    case kEscapeGetTechnology:
      return WriteFixedText(call, kTechnologyText, sizeof(kTechnologyText));
    case kEscapePrintableArea:
      return PrintableArea(call);
    case kEscapeUserCode:
    case kEscapeOwnerName:
    case kEscapeJobPassword:
    case kEscapeUserId:
    case kEscapeDocumentName:
    case kEscapeTelNo:
    case kEscapeTelLine:
    case kEscapeStoredPassword:
    case kEscapeAuthenticationUserName:
    case kEscapeAuthenticationNetworkKey:
    case kEscapeAuthenticationPassword:
      return SetIdentityText(call);
    case kEscapeDefaultSource:
      return ReadSetting(call, items::dmDefaultSource);
    case kEscapePrintMethod:
      return ReadSetting(call, items::tdmPrnMethod);
    case kEscapeApiUse:
      return ReadSetting(call, items::tdmAPIUseFlag);
    case kEscapeSettingsIniPath:
      return SetSettingsIniPath(call);
    case kEscapeLocalizedStrings:
      return TakeLocalizedStrings(call);
    case kEscapeVersion:
      return WriteFixedText(call, kVersionText, sizeof(kVersionText));
    case kEscapeOutputLibrary:
      return OutputLibraryName(call);
    default:
      return 0;
  }
}

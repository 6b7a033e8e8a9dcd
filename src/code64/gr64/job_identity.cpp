#include "code64/gr64/job_identity.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "code64/common/core/item_access.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/store/job_control_host.h"
#include "code64/gr64/escapes.h"
#include "item_numbers.h"
#include "platform/kernel/modules.h"

namespace {

// How a code is read: the request passed to the plug-in, the size of the
// UTF-16 buffer in bytes and the setting item (for codes 3 and 8 the short
// password items; the long ones replace them with the long-password
// feature).
struct JobItemRead {
  uint32_t code;
  DWORD request;
  DWORD bytes;
  ItemNumber item;
};
constexpr JobItemRead kJobItemReads[] = {
    {1, 111, 18, items::tdmUserCode},
    {2, 112, 34, items::tdmOwnerName},
    {3, 113, 18, items::tdmJOBPassword},
    {4, 114, 18, items::tdmUserID},
    {5, 115, 34, items::tdmDocumentName},
    {8, 118, 18, items::tdmStoredPassword},
    {9, 123, 258, items::wdmAuthenticationUserName},
    {10, 125, 386, items::wdmAuthenticationPassword},
    {11, 124, 66, items::wdmAuthenticationNetworkKey},
    {16, 127, 66, items::wdmBillingCode},
};

// The 8-bit texts of the query: the largest read (386 bytes of UTF-16) and
// the transform results both fit.
constexpr size_t kTextBytes = 257;
// The UTF-16 buffers of the password reads.
constexpr DWORD kPasswordWideBytes = 512;
constexpr DWORD kAuthenticationTextBytes = 258;
static_assert(386 / 2 < kTextBytes);

void Wipe(void* bytes, size_t size) { SecureZeroMemory(bytes, size); }

// A zero-filled process-heap block that is wiped before it is given back.
class SecretBlock {
 public:
  explicit SecretBlock(size_t size)
      : size_(size), bytes_(static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size))) {}
  ~SecretBlock() {
    if (bytes_ == nullptr) return;
    Wipe(bytes_, size_);
    HeapFree(GetProcessHeap(), 0, bytes_);
  }
  SecretBlock(const SecretBlock&) = delete;
  SecretBlock& operator=(const SecretBlock&) = delete;
  uint8_t* get() const { return bytes_; }

 private:
  size_t size_;
  uint8_t* bytes_;
};

// A local 8-bit or UTF-16 text wiped when it goes out of scope.
template <typename Char, size_t N>
struct SecretText {
  Char text[N] = {};
  ~SecretText() { Wipe(text, sizeof(text)); }
};

bool LongPasswords() { return HasModelFeature(kFeatureLongJobPasswords) != 0; }

ItemNumber ItemOfCode(const JobItemRead& read) {
  if (LongPasswords()) {
    if (read.code == 3) return items::wdmJOBPassword;
    if (read.code == 8) return items::wdmStoredPassword;
  }
  return read.item;
}

const JobItemRead* FindRead(uint32_t code) {
  for (const JobItemRead& read : kJobItemReads) {
    if (read.code == code) return &read;
  }
  return nullptr;
}

size_t AnsiLength(const char* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return length;
}

// Reads a value whose size the plug-in named (`needed` bytes, at most
// kMaxJobValueBytes) as UTF-16 into `wide` (`bytes` bytes, at least 2): a
// value larger than the buffer is read whole into a block of its size and
// cut. The last character is always 0. Answers the read's result.
DWORD ReadWideValue(const JobControlInterface* table, HANDLE connection, DWORD code, DWORD kind, DWORD needed,
                    DWORD bytes, WCHAR* wide) {
  std::memset(wide, 0, bytes);
  DWORD result;
  DWORD got = 0;
  if (needed <= bytes) {
    result = table->get_value(connection, code, kind, wide, bytes, &got);
  } else {
    SecretBlock whole(static_cast<size_t>(needed) + sizeof(WCHAR));
    if (whole.get() == nullptr) return kJobValueMissing;
    result = table->get_value(connection, code, kind, whole.get(), needed, &got);
    std::memcpy(wide, whole.get(), bytes);
  }
  wide[bytes / sizeof(WCHAR) - 1] = 0;
  return result;
}

// Reads one item with its request as UTF-16 of `read.bytes` bytes and
// converts it to ANSI into `text` (read.bytes / 2 bytes used, not always
// terminated).
bool GetJobItemText(const JobControlInterface* table, HANDLE connection, const JobItemRead& read, char* text) {
  if (table->get_value == nullptr) return false;
  DWORD needed = 0;
  const DWORD asked = table->get_value(connection, read.code, read.request, nullptr, 0, &needed);
  if (asked == kJobNoValue || needed == 0 || needed > kMaxJobValueBytes) return false;
  SecretText<WCHAR, 386 / 2> wide;
  static_assert(sizeof(wide.text) >= 386);
  if (ReadWideValue(table, connection, read.code, read.request, needed, read.bytes, wide.text) != 0) return false;
  ConvertWideToAnsi(text, wide.text, static_cast<int>(read.bytes / 2));
  return true;
}

// Reads an item as UTF-16 with the text kind: 0, the plug-in's error, or
// kJobValueMissing when it holds no value.
DWORD GetJobItemWide(const JobControlInterface* table, DWORD code, DWORD bytes, WCHAR* wide, HANDLE connection) {
  std::memset(wide, 0, bytes);
  if (table->query_item == nullptr || table->get_value == nullptr) return kJobValueMissing;
  DWORD flags = 0;
  const DWORD queried = table->query_item(connection, code, &flags);
  if (queried != 0) return queried;
  if ((flags & 1) == 0) return kJobValueMissing;
  DWORD needed = 0;
  const DWORD asked = table->get_value(connection, code, kJobValueText, nullptr, 0, &needed);
  if ((asked != 0 && asked != kJobValueTooSmall) || needed == 0 || needed > kMaxJobValueBytes) {
    return kJobValueMissing;
  }
  return ReadWideValue(table, connection, code, kJobValueText, needed, bytes, wide);
}

// Transforms `input` in an open handle into `output` (`capacity` bytes, at
// most capacity - 1 of them used, terminated). Answers the output length, or
// -1 when a call fails.
int32_t TransformText(const JobTransformInterface* transform, HANDLE handle, const char* input, size_t length,
                      char* output, size_t capacity) {
  std::memset(output, 0, capacity);
  const auto* bytes = reinterpret_cast<const uint8_t*>(input);
  DWORD needed = 0;
  if (transform->transform(handle, bytes, static_cast<DWORD>(length), nullptr, 0, &needed) != 0) return -1;
  if (needed == 0) return 0;
  if (needed > kMaxJobValueBytes) return -1;
  SecretBlock result(static_cast<size_t>(needed) + 1);
  if (result.get() == nullptr) return -1;
  DWORD produced = 0;
  if (transform->transform(handle, bytes, static_cast<DWORD>(length), result.get(), needed + 1, &produced) != 0) {
    return -1;
  }
  size_t kept = produced < needed ? produced : needed;
  if (kept > capacity - 1) kept = capacity - 1;
  std::memcpy(output, result.get(), kept);
  // A zero inside the output ends the text there.
  return static_cast<int32_t>(AnsiLength(output, kept));
}

bool HasTransform(const JobTransformInterface* transform) {
  return transform != nullptr && transform->open != nullptr && transform->close != nullptr &&
         transform->transform != nullptr;
}

// The two transforms of a password text: the one of the open handle, then,
// when that gave text, one in the plain mode. `output` holds kTextBytes.
DWORD TransformTwice(const JobTransformInterface* transform, HANDLE handle, const char* text, char* output) {
  SecretText<char, kTextBytes> first;
  const int32_t length = TransformText(transform, handle, text, AnsiLength(text, kTextBytes), first.text, kTextBytes);
  transform->close(handle);
  if (length < 0) return kJobValueMissing;
  if (length == 0) return 0;
  HANDLE plain = nullptr;
  const DWORD opened = transform->open(kTransformModePlain, &plain);
  if (opened != 0) return opened;
  const int32_t second = TransformText(transform, plain, first.text, static_cast<size_t>(length), output, kTextBytes);
  transform->close(plain);
  if (second < 0) {
    std::memset(output, 0, kTextBytes);
    return kJobValueMissing;
  }
  return 0;
}

// Codes 3 and 8 with the long-password feature. `output` holds kTextBytes
// and stays zero-filled on every failure.
DWORD TransformPassword(char* output, const JobTransformInterface* transform, const JobControlInterface* table,
                        HANDLE connection, DWORD code) {
  std::memset(output, 0, kTextBytes);
  if (!LongPasswords() || !HasTransform(transform)) return kJobValueMissing;
  HANDLE handle = nullptr;
  const DWORD opened = transform->open(kTransformModeProtect, &handle);
  if (opened != 0) return opened;
  SecretText<WCHAR, kPasswordWideBytes / 2> wide;
  SecretText<char, kTextBytes> text;
  if (GetJobItemWide(table, code, kPasswordWideBytes, wide.text, connection) == 0) {
    ConvertWideToAnsi(text.text, wide.text, kTextBytes - 1);
  }
  if (text.text[0] == 0) {
    transform->close(handle);
    return 0;
  }
  return TransformTwice(transform, handle, text.text, output);
}

// Code 10: in the secure mode the transform first takes the user name and
// network key.
DWORD TransformAuthenticationPassword(HANDLE printer, char* output, const JobTransformInterface* transform,
                                      const JobControlInterface* table, HANDLE connection) {
  std::memset(output, 0, kTextBytes);
  if (!HasTransform(transform)) return kJobValueMissing;
  const DWORD mode = IsAuthenticationSecureMode(printer) != 0 ? kTransformModeSecure : kTransformModeProtect;
  HANDLE handle = nullptr;
  const DWORD opened = transform->open(mode, &handle);
  if (opened != 0) return opened;
  if (mode == kTransformModeSecure) {
    SecretText<WCHAR, kAuthenticationTextBytes / 2> user;
    SecretText<WCHAR, kAuthenticationTextBytes / 2> key;
    GetJobItemWide(table, 9, kAuthenticationTextBytes, user.text, connection);
    GetJobItemWide(table, 11, kAuthenticationTextBytes, key.text, connection);
    const WCHAR* const texts[2] = {user.text, key.text};
    const DWORD set = transform->set_parameter != nullptr
                          ? transform->set_parameter(handle, kTransformAuthenticationTexts, texts, sizeof(texts))
                          : kJobValueMissing;
    if (set != 0) {
      transform->close(handle);
      return set;
    }
  }
  SecretText<WCHAR, kPasswordWideBytes / 2> wide;
  SecretText<char, kTextBytes> text;
  if (GetJobItemWide(table, 10, kPasswordWideBytes, wide.text, connection) == 0) {
    ConvertWideToAnsi(text.text, wide.text, kTextBytes - 1);
  }
  if (text.text[0] == 0) {
    transform->close(handle);
    return 0;
  }
  return TransformTwice(transform, handle, text.text, output);
}

void ReadJobItems(DriverContext* context, HANDLE printer, const JobControlInterface* table,
                  const JobTransformInterface* transform, HANDLE connection, uint32_t mask) {
  const bool group0 = IsFeatureGroupEnabled(context, 0, 0) != 0;
  int32_t rows = 0;
  const JobItemRow* table_rows = GetJobItemTable(&rows);
  for (int32_t i = 0; i < rows; ++i) {
    const JobItemRow& row = table_rows[i];
    if ((mask & row.mask_bit) == 0) continue;
    const JobItemRead* read = FindRead(static_cast<uint32_t>(row.code));
    if (read == nullptr) continue;
    if (read->code >= 9 && read->code <= 11 && !group0) continue;
    const bool password = (read->code == 3 || read->code == 8) && LongPasswords();
    if (password) ClearJobItem(context, static_cast<int32_t>(read->code));
    SecretText<char, kTextBytes> text;
    if (!GetJobItemText(table, connection, *read, text.text)) continue;
    const ItemNumber item = ItemOfCode(*read);
    if (password || read->code == 10) {
      SecretText<char, kTextBytes> protected_text;
      if (password) {
        TransformPassword(protected_text.text, transform, table, connection, read->code);
      } else {
        TransformAuthenticationPassword(printer, protected_text.text, transform, table, connection);
      }
      StoreItemText(context, item, protected_text.text, kTextBytes);
    } else {
      StoreItemText(context, item, text.text, read->bytes / 2);
    }
  }
}

// The query once the plug-in's exports are known. Every table the plug-in
// granted is given back, on every path.
int32_t QueryWithPlugin(DriverContext* context, HANDLE printer, const PRINTER_INFO_2W* info, DWORD job_id,
                        uint32_t mask, JobControlGetInterface get_interface,
                        JobControlDisposeInterface dispose_interface) {
  void* granted = nullptr;
  if (get_interface(kJobControlVersion, &granted) != 0 || granted == nullptr) return 0;
  auto* table = static_cast<JobControlInterface*>(granted);
  JobTransformInterface* transform = nullptr;
  bool ready = true;
  if (IsFeatureGroupEnabled(context, 0, 0) != 0) {
    void* service = nullptr;
    ready = get_interface(kJobTransformVersion, &service) == 0 && service != nullptr;
    transform = static_cast<JobTransformInterface*>(service);
  }

  int32_t result = 0;
  WCHAR spooler_owner[257] = {};
  WCHAR owner[257] = {};
  const bool has_owner =
      ready && ChooseJobOwner(ReadSpoolerJobOwner(printer, job_id, spooler_owner, std::size(spooler_owner))
                                  ? spooler_owner
                                  : nullptr,
                              owner, std::size(owner));
  HANDLE connection = nullptr;
  if (has_owner && table->open != nullptr && info->pPrinterName != nullptr &&
      table->open(info->pPrinterName, &connection) == 0) {
    ReadJobItems(context, printer, table, transform, connection, mask);
    if (table->close != nullptr) table->close(connection);
    result = 1;
  }
  dispose_interface(table);
  if (transform != nullptr) dispose_interface(transform);
  return result;
}

}  // namespace

int32_t QueryJobIdentity(DriverContext* context, HANDLE printer, DWORD job_id, uint32_t item_mask) {
  if (context == nullptr || printer == nullptr) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  if (info == nullptr) return 0;
  int32_t result = 0;
  if (HMODULE module = LoadJobControlLibrary(printer)) {
    const auto get_interface = standin::ProcAs<JobControlGetInterface>(GetProcAddress(module, "JCGetInterface"));
    const auto dispose_interface =
        standin::ProcAs<JobControlDisposeInterface>(GetProcAddress(module, "JCDisposeInterface"));
    if (get_interface != nullptr && dispose_interface != nullptr) {
      result = QueryWithPlugin(context, printer, info, job_id, item_mask, get_interface, dispose_interface);
    }
    FreeLibrary(module);
  }
  HeapFree(GetProcessHeap(), 0, info);
  return result;
}

bool ChooseJobOwner(const WCHAR* spooler_owner, WCHAR* owner, size_t capacity) {
  if (owner == nullptr || capacity == 0) return false;
  owner[0] = 0;
  static constexpr char16_t kUnknown[] = u"UNKNOWN";
  if (spooler_owner != nullptr && spooler_owner[0] != 0 &&
      std::u16string_view(spooler_owner) != std::u16string_view(kUnknown)) {
    CopyTextTerminated(owner, capacity, spooler_owner);
    return true;
  }
  WCHAR user[257] = {};
  DWORD size = static_cast<DWORD>(std::size(user));
  if (!GetUserNameW(user, &size) || user[0] == 0) return false;
  CopyTextTerminated(owner, capacity, user);
  return true;
}

namespace {

// One text of the spooler's job record at `level` into `text`; false (with
// an empty text) when the job, the record or the text is missing or empty.
template <typename Info>
bool ReadSpoolerJobText(HANDLE printer, DWORD job_id, DWORD level, LPWSTR Info::*field, WCHAR* text,
                        size_t capacity) {
  if (text == nullptr || capacity == 0) return false;
  text[0] = 0;
  if (printer == nullptr || job_id == 0) return false;
  // A record larger than this (its texts are names and paths) is refused.
  constexpr DWORD kMaxJobRecordBytes = 0x100000;
  // The record may grow between the size query and the read (another
  // process renames the document): one more try with the new size.
  DWORD needed = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (GetJobW(printer, job_id, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        needed < sizeof(Info) || needed > kMaxJobRecordBytes) {
      return false;
    }
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed);
    if (block == nullptr) return false;
    bool found = false;
    const bool read = GetJobW(printer, job_id, level, static_cast<LPBYTE>(block), needed, &needed) != FALSE;
    if (read) {
      const WCHAR* value = static_cast<const Info*>(block)->*field;
      found = value != nullptr && value[0] != 0;
      if (found) CopyTextTerminated(text, capacity, value);
    }
    const bool grew = !read && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    HeapFree(GetProcessHeap(), 0, block);
    if (!grew) return found;
  }
  return false;
}

}  // namespace

bool ReadSpoolerJobOwner(HANDLE printer, DWORD job_id, WCHAR* owner, size_t capacity) {
  return ReadSpoolerJobText(printer, job_id, 1, &JOB_INFO_1W::pUserName, owner, capacity);
}

bool ReadSpoolerJobDocument(HANDLE printer, DWORD job_id, WCHAR* document, size_t capacity) {
  return ReadSpoolerJobText(printer, job_id, 2, &JOB_INFO_2W::pDocument, document, capacity);
}

int32_t IsAuthenticationSecureMode(HANDLE printer) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD needed = 0;
  WCHAR name[] = u"AuthenticationSecureMode";
  if (printer == nullptr ||
      GetPrinterDataW(printer, name, &type, reinterpret_cast<LPBYTE>(&value), sizeof(value), &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof(value)) {
    return 0;
  }
  return static_cast<int32_t>(value & 1);
}

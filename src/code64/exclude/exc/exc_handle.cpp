#include "code64/exclude/exc/exc_handle.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/item_access.h"
#include "code64/exclude/other/device_configuration.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"

namespace {

// Job-control plug-in item and selector of the job user code.
constexpr int32_t kJobUserCodeItem = 1;
constexpr uint32_t kJobUserCodeSelector = 1;

constexpr handle_table::Kind kKind = handle_table::Kind::kConstraint;

bool InSlotRange(ItemNumber item) { return item >= 1 && item <= static_cast<ItemNumber>(kExcItemSlots); }

// A zero-filled block on the process heap (so the heap's failure injection
// reaches every block a handle owns); null when it cannot be had.
void* AllocZeroed(size_t bytes) { return LocalAlloc(LPTR, bytes); }

void ReleaseContext(ExcHandle* handle) {
  DriverContext* context = handle->context;
  if (context == nullptr) return;
  handle->context = nullptr;
  ReleaseDriverContext(context);
  ReleaseAgedContexts(true);
}

// A copy of the `length` bytes of `text` (the last one becomes its NUL)
// into `*copy`; null for no text (`text` null or `length` 0). False when
// the copy is longer than kExcLargestText or its block cannot be had.
bool CopyText(const char* text, int32_t length, char** copy) {
  *copy = nullptr;
  if (text == nullptr || length <= 0) return true;
  if (length > kExcLargestText) return false;
  auto* block = static_cast<char*>(AllocZeroed(static_cast<size_t>(length)));
  if (block == nullptr) return false;
  std::memcpy(block, text, static_cast<size_t>(length) - 1);
  block[length - 1] = 0;
  *copy = block;
  return true;
}

// Puts `copy` (made by CopyText, `length` bytes; null for none) in place of
// one of the handle's texts and frees the old block.
void InstallText(char** slot_text, int32_t* slot_length, char* copy, int32_t length) {
  if (*slot_text != nullptr) LocalFree(*slot_text);
  *slot_text = copy;
  *slot_length = copy != nullptr ? length : 0;
}

// Replaces one of the handle's texts. The copy is made first and the old
// block freed only once it is in place: a copy that cannot be made leaves
// the old text as it was.
bool StoreText(char** slot_text, int32_t* slot_length, const char* text, int32_t length) {
  char* copy = nullptr;
  if (!CopyText(text, length, &copy)) return false;
  InstallText(slot_text, slot_length, copy, length);
  return true;
}

// The job user code the job-control plug-in holds for the printer, into
// tdmUserCode. A plug-in that fails, or a code that is longer than the
// item's 8 bytes in the ANSI code page, leaves the item as it is.
void WriteJobUserCode(ExcHandle* handle) {
  std::vector<uint8_t> wide(GetJobControlValueLength(kJobUserCodeItem) + sizeof(WCHAR), 0);
  if (ReadJobControlValue(handle->printer, kJobUserCodeItem, kJobUserCodeSelector, wide.data()) == 0) return;
  WCHAR text[kExcUserCodeBytes + 1] = {};
  std::memcpy(text, wide.data(), std::min(wide.size() - sizeof(WCHAR), sizeof text - sizeof(WCHAR)));
  char ansi[kExcUserCodeBytes] = {};
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, static_cast<int>(sizeof ansi), nullptr, nullptr) <= 0) return;
  ansi[kExcUserCodeBytes - 1] = 0;
  ItemDescriptor* descriptor = FindItem(handle->context, items::tdmUserCode);
  if (descriptor == nullptr) return;
  WriteItemField(handle->context, descriptor, static_cast<ItemValue>(reinterpret_cast<uintptr_t>(ansi)));
}

// Frees everything the handle owns and the handle itself. The handle is no
// longer registered.
void DestroyHandle(ExcHandle* handle) {
  ResetExcHandle(handle, false);
  if (handle->present != nullptr) LocalFree(handle->present);
  if (handle->values != nullptr) LocalFree(handle->values);
  handle->present = nullptr;
  handle->values = nullptr;
  ReleaseContext(handle);
  if (handle->printer != nullptr) ClosePrinter(handle->printer);
  handle->printer = nullptr;
  LocalFree(handle);
}

// The handle table's release of a freed handle, run when the last call
// that holds it ends.
void DestroyClosedHandle(void* handle) { DestroyHandle(static_cast<ExcHandle*>(handle)); }

// Opens a handle and registers it; its value in `*value`. Null (with
// everything undone) when it does not open.
ExcHandle* OpenRegisteredHandle(const char* printer_name, handle_table::Value* value) {
  *value = 0;
  WCHAR name[kExcNameChars] = {};
  if (!ConvertExcPrinterName(printer_name, name)) return nullptr;
  auto* handle = static_cast<ExcHandle*>(AllocZeroed(sizeof(ExcHandle)));
  if (handle == nullptr) return nullptr;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name, &printer, nullptr)) {
    LocalFree(handle);
    return nullptr;
  }
  handle->printer = printer;
  if (RebuildExcContext(handle, 1) != 0) {
    DestroyHandle(handle);
    return nullptr;
  }
  handle->count = kExcItemSlots;
  handle->present = static_cast<uint8_t*>(AllocZeroed(static_cast<size_t>(kExcItemSlots)));
  handle->values = static_cast<int32_t*>(AllocZeroed(static_cast<size_t>(kExcItemSlots) * sizeof(int32_t)));
  if (handle->present == nullptr || handle->values == nullptr) {
    DestroyHandle(handle);
    return nullptr;
  }
  *value = handle_table::Open(kKind, handle, DestroyClosedHandle);
  if (*value == 0) {
    DestroyHandle(handle);
    return nullptr;
  }
  return handle;
}

// The table's number a caller's value carries; 0 (never a handle) for a
// value no handle ever had.
handle_table::Value TableValue(ExcApiHandle value) {
  const auto number = reinterpret_cast<uintptr_t>(value);
  return number <= std::numeric_limits<handle_table::Value>::max() ? static_cast<handle_table::Value>(number) : 0;
}

}  // namespace

// ---------------------------------------------------------------- item slots

bool IsExcItemHeld(const ExcHandle* handle, ItemNumber item) {
  if (handle == nullptr || !InSlotRange(item)) return false;
  const uint8_t* present = handle->present;
  return present != nullptr && present[item - 1] != 0;
}

int32_t GetExcItemValue(const ExcHandle* handle, ItemNumber item) {
  if (!IsExcItemHeld(handle, item)) return 0;
  const int32_t* values = handle->values;
  return values != nullptr ? values[item - 1] : 0;
}

void HoldExcItemValue(ExcHandle* handle, ItemNumber item, int32_t value) {
  if (handle == nullptr || !InSlotRange(item)) return;
  uint8_t* present = handle->present;
  int32_t* values = handle->values;
  if (present == nullptr || values == nullptr) return;
  present[item - 1] = 1;
  values[item - 1] = value;
}

// ---------------------------------------------------------------- texts

bool StoreExcBaseText(ExcHandle* handle, const char* text, int32_t length) {
  if (handle == nullptr) return false;
  char* slot_text = handle->base_text;
  int32_t slot_length = handle->base_length;
  const bool stored = StoreText(&slot_text, &slot_length, text, length);
  handle->base_text = slot_text;
  handle->base_length = slot_length;
  return stored;
}

bool StoreExcChangeText(ExcHandle* handle, const char* text, int32_t length) {
  if (handle == nullptr) return false;
  char* slot_text = handle->change_text;
  int32_t slot_length = handle->change_length;
  const bool stored = StoreText(&slot_text, &slot_length, text, length);
  handle->change_text = slot_text;
  handle->change_length = slot_length;
  return stored;
}

bool StoreExcCommandTexts(ExcHandle* handle, const char* base, int32_t base_length, const char* change,
                          int32_t change_length) {
  if (handle == nullptr) return false;
  char* base_copy = nullptr;
  char* change_copy = nullptr;
  if (!CopyText(base, base_length, &base_copy)) return false;
  if (change != nullptr && !CopyText(change, change_length, &change_copy)) {
    if (base_copy != nullptr) LocalFree(base_copy);
    return false;
  }
  // Both copies are made: nothing can fail from here on.
  char* slot_text = handle->base_text;
  int32_t slot_length = handle->base_length;
  InstallText(&slot_text, &slot_length, base_copy, base_length);
  handle->base_text = slot_text;
  handle->base_length = slot_length;
  if (change == nullptr) return true;
  slot_text = handle->change_text;
  slot_length = handle->change_length;
  InstallText(&slot_text, &slot_length, change_copy, change_length);
  handle->change_text = slot_text;
  handle->change_length = slot_length;
  return true;
}

void ClearExcChangeText(ExcHandle* handle) { StoreExcChangeText(handle, nullptr, 0); }

// ---------------------------------------------------------------- life cycle

int32_t RebuildExcContext(ExcHandle* handle, int32_t refresh_mode) {
  if (handle == nullptr) return -1;
  ReleaseContext(handle);
  DriverContext* context = CreateFullContext(handle->printer, handle->printer, nullptr, kExcContextMode);
  if (context == nullptr) return -1;
  handle->context = context;
  // What the device reports only adds to the context; a device that does
  // not answer leaves the installed options as the context has them.
  RefreshDeviceConfiguration(context, refresh_mode);
  WriteJobUserCode(handle);
  return 0;
}

int32_t ResetExcHandle(ExcHandle* handle, bool rebuild) {
  if (handle == nullptr) return -1;
  uint8_t* present = handle->present;
  int32_t* values = handle->values;
  if (present != nullptr) std::memset(present, 0, static_cast<size_t>(kExcItemSlots));
  if (values != nullptr) std::memset(values, 0, static_cast<size_t>(kExcItemSlots) * sizeof(int32_t));
  ClearExcChangeText(handle);
  StoreExcBaseText(handle, nullptr, 0);
  return rebuild ? RebuildExcContext(handle, 0) : 0;
}

ExcHandle* OpenExcHandle(const char* printer_name) {
  handle_table::Value value = 0;
  return OpenRegisteredHandle(printer_name, &value);
}

void FreeExcHandle(ExcHandle* handle) {
  // Only a handle still registered is freed, and it is forgotten before
  // anything is released: a second free of the same pointer finds nothing.
  const handle_table::Value value = handle_table::ValueOf(kKind, handle);
  if (value != 0) handle_table::Close(kKind, value);
}

bool IsLiveExcHandle(const ExcHandle* handle) { return handle_table::ValueOf(kKind, handle) != 0; }

size_t CountLiveExcHandles() { return handle_table::Count(kKind); }

void FreeAllExcHandles() { handle_table::CloseAll(kKind); }

// ---------------------------------------------------------------- the caller's values

ExcApiHandle OpenExcApiHandle(const char* printer_name) {
  handle_table::Value value = 0;
  if (OpenRegisteredHandle(printer_name, &value) == nullptr) return nullptr;
  return reinterpret_cast<ExcApiHandle>(static_cast<uintptr_t>(value));
}

void FreeExcApiHandle(ExcApiHandle value) {
  const handle_table::Value number = TableValue(value);
  if (number != 0) handle_table::Close(kKind, number);
}

ExcHandleHold::ExcHandleHold(ExcApiHandle value) : hold_(kKind, TableValue(value)) {}

// ---------------------------------------------------------------- names

bool ConvertExcPrinterName(const char* name, WCHAR* buffer) {
  if (name == nullptr || buffer == nullptr) return false;
  buffer[0] = 0;
  // A name that does not fit, terminator included, fails the conversion.
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, name, -1, buffer, kExcNameChars) <= 0) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

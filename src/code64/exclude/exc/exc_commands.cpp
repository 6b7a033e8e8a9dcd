#include "code64/exclude/exc/exc_commands.h"

#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/store/quality_sets.h"
#include "code64/exclude/pjl/pjl_engine.h"
#include "item_numbers.h"
#include "platform/kernel/kernel.h"

namespace {

// tdmWmKind of a text stamp and of an image stamp.
constexpr ItemValue kTextStamp = 1;
constexpr ItemValue kImageStamp = 2;

// The size a caller's buffer is taken to have: a null buffer has none.
int32_t UsableSize(const void* buffer, int32_t buffer_size) {
  return buffer != nullptr && buffer_size > 0 ? buffer_size : 0;
}

void SetOut(int32_t* out, int32_t value) {
  if (out != nullptr) *out = value;
}

// Hands out a text or multi-string of `size` bytes (all NULs counted):
// `*needed` receives the size; 1 when the buffer is smaller, else the
// bytes are copied and 0.
int32_t HandOut(const char* bytes, int32_t size, int32_t buffer_size, char* buffer, int32_t* needed) {
  SetOut(needed, size);
  if (size <= 0) return 0;
  if (UsableSize(buffer, buffer_size) < size) return 1;
  std::memcpy(buffer, bytes, static_cast<size_t>(size));
  return 0;
}

// Whether `text` is within the largest text a handle keeps (NUL included).
bool FitsTextLimit(const char* text) {
  return strnlen(text, static_cast<size_t>(kExcLargestText)) < static_cast<size_t>(kExcLargestText);
}

// Whether the handle holds every item a base must set.
bool HoldsRequiredItems(const ExcHandle* handle) {
  const RequiredItemTable required = GetRequiredItemTable();
  if (required.items == nullptr || required.count <= 0) return false;
  for (int32_t i = 0; i < required.count; ++i) {
    if (!IsExcItemHeld(handle, required.items[i])) return false;
  }
  return true;
}

}  // namespace

int32_t SetExcCommandBase(ExcHandle* handle, const char* text, int32_t* change_length) {
  if (!IsLiveExcHandle(handle)) return -1;
  SetOut(change_length, 0);
  // Every base starts from a reset handle on a freshly opened context, so
  // nothing of an earlier base survives, whatever this one's answer.
  if (ResetExcHandle(handle, true) != 0) return -1;
  if (text == nullptr) return -2;
  // A text larger than a handle keeps is refused whole.
  if (!FitsTextLimit(text)) return -1;
  // Every line of the base goes into the handle and the context as it is,
  // in order, so a key that appears again takes its last line's value; the
  // rules run once, in the rebuild. A malformed line ends the walk with
  // -1: the lines before it stay applied, but no base is stored.
  char key[kPjlTokenBuffer] = {};
  char value[kPjlTokenBuffer] = {};
  for (const char* at = text;;) {
    const int32_t consumed = ParsePjlSetLine(at, key, value);
    if (consumed == 0) break;
    if (consumed < 0) return -1;
    at += consumed;
    const CommandDefinition* definition = FindCommandByKey(handle, key, kUsageCommand | kUsagePrinterOption);
    if (definition != nullptr) ApplyCommandLine(handle, definition, key, value, kApplyDirect);
  }
  if (text[0] == 0 || !HoldsRequiredItems(handle)) {
    ResetExcHandle(handle, true);
    return -2;
  }
  const auto length = static_cast<int32_t>(std::strlen(text) + 1);
  if (!StoreExcBaseText(handle, text, length)) return -1;
  const int32_t result = RebuildCommandBase(handle, nullptr);
  SetOut(change_length, handle->change_length);
  return result;
}

int32_t GetExcCommandBase(ExcHandle* handle, int32_t buffer_size, char* buffer, int32_t* length) {
  if (!IsLiveExcHandle(handle)) return -1;
  return HandOut(handle->base_text, handle->base_text != nullptr ? handle->base_length : 0, buffer_size, buffer,
                 length);
}

int32_t UpdateExcCommand(ExcHandle* handle, const char* text, int32_t* change_length) {
  if (!IsLiveExcHandle(handle)) return -1;
  if (text == nullptr) return 0;
  char key[kPjlTokenBuffer] = {};
  char value[kPjlTokenBuffer] = {};
  // The first line decides before anything changes: a malformed one keeps
  // the pending change text and the out value.
  if (!FitsTextLimit(text)) return -1;
  const int32_t consumed = ParsePjlSetLine(text, key, value);
  if (consumed < 0) return -1;
  SetOut(change_length, 0);
  ClearExcChangeText(handle);
  if (consumed == 0) return 0;
  const CommandDefinition* definition = FindCommandByKey(handle, key, kUsageCommand);
  if (definition == nullptr || IsCommandApplicable(handle, definition) == 0) return 0;
  ApplyCommandLine(handle, definition, key, value, kApplyRules);
  const int32_t result = RebuildCommandBase(handle, text);
  SetOut(change_length, handle->change_length);
  return result;
}

int32_t GetExcCommandChange(ExcHandle* handle, int32_t buffer_size, char* buffer, int32_t* length) {
  if (!IsLiveExcHandle(handle)) return -1;
  const int32_t size = handle->change_text != nullptr ? handle->change_length : 0;
  SetOut(length, size);
  if (UsableSize(buffer, buffer_size) < size) return 1;
  if (size > 0) std::memcpy(buffer, handle->change_text, static_cast<size_t>(size));
  // Delivered once.
  ClearExcChangeText(handle);
  return 0;
}

int32_t GetExcCommandValue(ExcHandle* handle, const char* key, int32_t test, int32_t buffer_size, char* buffer,
                           int32_t* needed) {
  if (!IsLiveExcHandle(handle)) return -1;
  SetOut(needed, 0);
  if (key == nullptr) return 0;
  const CommandDefinition* definition = FindCommandByKey(handle, key, kUsageCommand);
  if (definition == nullptr) return 0;
  if (test != 0 && IsCommandApplicable(handle, definition) == 0) return 0;
  CommandTextBuffer list;
  int32_t listed = 0;
  if (definition->kind == kValueKindEnum) {
    listed = ListEnumValues(handle, definition, test != 0 ? 1 : 0, &list);
  } else if (definition->kind == kValueKindNumber) {
    listed = ListNumberRange(handle, definition, test != 0 ? 1 : 0, &list);
  }
  if (listed < 0 || list.failed()) return -1;
  return HandOut(list.data(), list.length(), buffer_size, buffer, needed);
}

int32_t GetExcPrinterOption(ExcHandle* handle, const char* key, int32_t buffer_size, char* buffer,
                            int32_t* needed) {
  if (!IsLiveExcHandle(handle)) return -1;
  SetOut(needed, 0);
  if (key == nullptr) return 0;
  const CommandDefinition* definition = FindCommandByKey(handle, key, kUsagePrinterOption);
  if (definition == nullptr) return 0;
  CommandTextBuffer list;
  if (ListPrinterOptions(handle->context, definition, &list) < 0 || list.failed()) return -1;
  return HandOut(list.data(), list.length(), buffer_size, buffer, needed);
}

int32_t GetExcPrinterValue(ExcHandle* handle, const char* key, int32_t buffer_size, char* buffer,
                           int32_t* needed) {
  if (!IsLiveExcHandle(handle)) return -1;
  SetOut(needed, 0);
  if (key == nullptr) return 0;
  const CommandDefinition* definition = FindCommandByKey(handle, key, kUsagePrinterValue);
  if (definition == nullptr) return 0;
  int32_t size = 0;
  const int32_t result =
      PrinterValueText(handle->context, definition, UsableSize(buffer, buffer_size), buffer, &size);
  SetOut(needed, size);
  return result;
}

int32_t GetExcWaterMarkList(ExcHandle* handle, int32_t kind, int32_t buffer_size, char* buffer, int32_t* needed) {
  if (!IsLiveExcHandle(handle) || handle->context == nullptr) return -1;
  DriverContext* context = handle->context;
  CommandTextBuffer list;
  // The stamps are loaded into the context one after the other; it comes
  // out as it went in.
  SettingsSnapshot snapshot;
  if (list.failed() || !snapshot.Take(context)) return -1;
  // Any kind but 0 asks for the image stamps.
  const int32_t asked = kind == 0 ? 0 : 1;
  bool failed = false;
  const int32_t stamps = GetStampCount(context);
  for (int32_t index = 0; index < stamps && !failed; ++index) {
    ApplyStamp(context, index);
    const ItemValue stamp_kind = GetItemValue(context, items::tdmWmKind);
    const bool wanted = asked == 0 ? stamp_kind == kTextStamp : stamp_kind == kImageStamp;
    if (!wanted) continue;
    failed = ComposeWatermarkCommands(&list, context, asked) < 0 || list.failed();
  }
  snapshot.Restore(context);
  if (failed) return -1;
  if (list.length() > 0 && !list.AppendTerminator()) return -1;
  return HandOut(list.data(), list.length(), buffer_size, buffer, needed);
}

// Texts of setting items.
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "item_numbers.h"

namespace {

bool IsAnsiTextType(uint32_t type) { return type == kTypeAnsiText || type == kTypeAnsiText2; }
bool IsWideTextType(uint32_t type) { return type == kTypeWideText || type == kTypeWideText2; }

// The text types whose value SetItemValueOrText takes as a string id.
bool IsStringIdTextType(uint32_t type) {
  return type == 7 || type == 8 || type == 10 || type == 11 || type == 13 || type == 14 || type == 15;
}

}  // namespace

// ---------------------------------------------------------------- texts

bool GetItemText(DriverContext* context, const ItemDescriptor* descriptor, WCHAR* buffer) {
  uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr || buffer == nullptr) return false;
  uint32_t type = TypeCodeOf(descriptor->size_type);
  uint32_t size = FieldSizeOf(descriptor->size_type);
  if (size == 0) return false;
  if (IsAnsiTextType(type)) {
    // The field need not be terminated: convert a terminated copy of it.
    std::vector<char> text(size + 1, 0);
    std::memcpy(text.data(), field, size);
    ConvertAnsiToWide(buffer, text.data(), static_cast<int>(size));
    return true;
  }
  if (IsWideTextType(type)) {
    uint32_t limit = size / 2;
    uint32_t i = 0;
    for (; i < limit; ++i) {
      WCHAR c;
      std::memcpy(&c, field + 2 * i, sizeof(c));
      if (c == 0) break;
      buffer[i] = c;
    }
    buffer[i] = 0;
    return true;
  }
  CopyTextTerminated(buffer, size, u"wrong");
  return false;
}

bool GetDialogItemText(DriverContext* context, uint16_t control_id, WCHAR* buffer) {
  DialogItem* dialog_item = context != nullptr ? FindDialogItem(context, nullptr, control_id) : nullptr;
  return dialog_item != nullptr && GetItemText(context, dialog_item->descriptor, buffer);
}

bool SetItemText(DriverContext* context, ItemDescriptor* descriptor, const WCHAR* text) {
  uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return false;
  // Clearing goes through the typed write so that the item is marked
  // changed and its events are raised.
  WriteItemField(context, descriptor, 0);
  uint32_t type = TypeCodeOf(descriptor->size_type);
  uint32_t size = FieldSizeOf(descriptor->size_type);
  if (IsAnsiTextType(type)) {
    if (size > 0) ConvertWideToAnsi(reinterpret_cast<char*>(field), text != nullptr ? text : u"", static_cast<int>(size));
    return true;
  }
  if (IsWideTextType(type)) {
    uint32_t limit = size / 2;
    if (limit == 0 || text == nullptr) return true;
    for (uint32_t i = 0; i + 1 < limit && text[i] != 0; ++i) std::memcpy(field + 2 * i, &text[i], sizeof(WCHAR));
    return true;
  }
  return false;
}

bool SetDialogItemText(DriverContext* context, uint16_t control_id, const WCHAR* text) {
  DialogItem* dialog_item = context != nullptr ? FindDialogItem(context, nullptr, control_id) : nullptr;
  return dialog_item != nullptr && SetItemText(context, dialog_item->descriptor, text);
}

std::u16string GetItemTextByNumber(DriverContext* context, ItemNumber item) {
  const ItemDescriptor* descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  if (descriptor == nullptr) return {};
  // GetItemText writes at most the field's size in characters, terminator
  // included.
  std::vector<WCHAR> text(FieldSizeOf(descriptor->size_type) + 1, 0);
  if (!GetItemText(context, descriptor, text.data())) return {};
  return text.data();
}

bool SetItemTextByNumber(DriverContext* context, ItemNumber item, const WCHAR* text) {
  ItemDescriptor* descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  return descriptor != nullptr && SetItemText(context, descriptor, text);
}

int32_t SetItemValueOrText(DriverContext* context, ItemNumber item, ItemValue value) {
  ItemDescriptor* descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  if (descriptor == nullptr) return 0;
  if (IsStringIdTextType(TypeCodeOf(descriptor->size_type))) {
    if (context->state == nullptr) return 0;
    WCHAR* scratch = context->state->scratch;
    LoadResourceString(context, static_cast<UINT>(value), scratch, kScratchTextChars, 0);
    return SetItemText(context, descriptor, scratch) ? 1 : 0;
  }
  return SetItemValueByDescriptor(context, descriptor, value);
}

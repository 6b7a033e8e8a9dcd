// Field addresses, typed reads and writes, value maps, change marks and
// pending events, and the small bookkeeping of the context state.
#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/setting_reads.h"
#include "item_numbers.h"

namespace {

// Bits 0-15 of the pending-event word are replaced by each merge that
// carries low bits; bits 28-31 are also kept in the words saved with the
// DEVMODE history.
constexpr uint32_t kLowEventBits = 0xFFFF;
constexpr uint32_t kHistoryEventBits = 0xF0000000u;

// The field of a descriptor in one of the context's buffers: the buffer +
// the layout's start of the item's section + the item's offset. The starts
// are the layout's constants, never the words stored in the buffer: those
// may have come in with a DEVMODE from outside and could point anywhere. A
// field that would not lie wholly inside the buffer counts as missing.
uint8_t* FieldIn(uint8_t* buffer, const ItemDescriptor* descriptor) {
  if (buffer == nullptr || descriptor == nullptr) return nullptr;
  int32_t start = LayoutSectionStart(SectionOf(descriptor->size_type));
  if (start < 0) return nullptr;
  uint64_t offset = descriptor->offset;
  uint64_t size = FieldSizeOf(descriptor->size_type);
  if (offset > kPrivateDevmodeSize || static_cast<uint64_t>(start) + offset + size > kPrivateDevmodeSize) {
    return nullptr;
  }
  return buffer + start + offset;
}

uint8_t* OriginalBuffer(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->original_devmode : nullptr;
}

uint8_t* DefaultSectionBuffer(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->default_section_devmode : nullptr;
}

// A bit item's byte and bit inside its field, or false when the bit lies
// beyond the field.
bool LocateBit(const ItemDescriptor* descriptor, uint32_t* byte, uint32_t* bit) {
  uint32_t index = TypeCodeOf(descriptor->size_type) - kTypeFirstBit;
  *byte = index / 8;
  *bit = index % 8;
  return *byte < FieldSizeOf(descriptor->size_type);
}

ItemValue ReadTyped(uint8_t* field, const ItemDescriptor* descriptor) {
  if (field == nullptr) return 0;
  uint32_t type = TypeCodeOf(descriptor->size_type);
  if (IsBitType(type)) {
    uint32_t byte;
    uint32_t bit;
    if (!LocateBit(descriptor, &byte, &bit)) return 0;
    return (field[byte] >> bit) & 1u;
  }
  switch (type) {
    case kTypeSigned8:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(field[0])));
    case kTypeSigned16:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(field[0] | (field[1] << 8))));
    case kTypeSigned32:
    case kTypeUnsigned32:
      return static_cast<uint32_t>(field[0]) | (static_cast<uint32_t>(field[1]) << 8) |
             (static_cast<uint32_t>(field[2]) << 16) | (static_cast<uint32_t>(field[3]) << 24);
    case kTypeUnsigned8:
      return field[0];
    case kTypeUnsigned16:
      return static_cast<uint32_t>(field[0] | (field[1] << 8));
    default:
      return reinterpret_cast<uintptr_t>(field);
  }
}

// Stores the value by type: integers keep their low bytes, a bit item sets
// or clears only its bit, any other type copies the field's size from the
// address in the value (or zero-fills the field for 0). Answers false, and
// stores nothing, when the field is missing.
bool WriteTyped(uint8_t* field, const ItemDescriptor* descriptor, ItemValue value) {
  if (field == nullptr) return false;
  uint32_t type = TypeCodeOf(descriptor->size_type);
  if (IsBitType(type)) {
    uint32_t byte;
    uint32_t bit;
    if (!LocateBit(descriptor, &byte, &bit)) return false;
    uint8_t mask = static_cast<uint8_t>(1u << bit);
    field[byte] = value != 0 ? static_cast<uint8_t>(field[byte] | mask) : static_cast<uint8_t>(field[byte] & ~mask);
    return true;
  }
  switch (type) {
    case kTypeSigned8:
    case kTypeUnsigned8:
      field[0] = static_cast<uint8_t>(value);
      return true;
    case kTypeSigned16:
    case kTypeUnsigned16:
      field[0] = static_cast<uint8_t>(value);
      field[1] = static_cast<uint8_t>(value >> 8);
      return true;
    case kTypeSigned32:
    case kTypeUnsigned32:
      for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(value >> (8 * i));
      return true;
    default: {
      size_t size = FieldSizeOf(descriptor->size_type);
      if (value == 0) {
        std::memset(field, 0, size);
      } else {
        std::memmove(field, reinterpret_cast<const void*>(static_cast<uintptr_t>(value)), size);
      }
      return true;
    }
  }
}

// Items whose value map has a second block: N-up and duplex types for
// landscape pages, punch and staple types for a landscape sheet.
bool HasSecondMapBlock(ItemNumber item) {
  switch (item) {
    case items::tdmNUPType:
    case items::tdmDuplexType:
    case items::tdmPunchType:
    case items::tdmStapleType:
      return true;
    default:
      return false;
  }
}

// The first or the second block of the descriptor's value map, or null
// when it has no map.
const ValueMapRow* MapBlock(const ItemDescriptor* descriptor, bool second) {
  if (descriptor == nullptr || descriptor->side == nullptr || descriptor->side->value_map == nullptr) return nullptr;
  const ValueMapRow* rows = descriptor->side->value_map;
  if (second && HasSecondMapBlock(descriptor->item)) {
    while (rows->ui != 0) ++rows;
    ++rows;
  }
  return rows;
}

// Whether the second block applies now.
bool SecondBlockActive(DriverContext* context, const ItemDescriptor* descriptor) {
  switch (descriptor->item) {
    case items::tdmNUPType:
    case items::tdmDuplexType:
      return static_cast<int32_t>(GetItemValue(context, items::dmOrientation)) == 2;
    case items::tdmPunchType:
    case items::tdmStapleType:
      return IsEffectiveLandscape(context) != 0;
    default:
      return false;
  }
}

// The block of the descriptor's value map that applies now.
const ValueMapRow* ActiveMapBlock(DriverContext* context, const ItemDescriptor* descriptor) {
  if (descriptor == nullptr) return nullptr;
  return MapBlock(descriptor, SecondBlockActive(context, descriptor));
}

// The stored value of the first row of a block that shows the UI value.
const ValueMapRow* FindUiRow(const ValueMapRow* row, ItemValue ui_value) {
  if (row == nullptr) return nullptr;
  for (; row->ui != 0; ++row) {
    if (row->ui == static_cast<uint16_t>(ui_value)) return row;
  }
  return nullptr;
}

// The first offered row of the active block for a stored value, or null.
const ValueMapRow* FindStoredRow(DriverContext* context, const ItemDescriptor* descriptor, ItemValue stored) {
  const ValueMapRow* row = ActiveMapBlock(context, descriptor);
  if (row == nullptr) return nullptr;
  for (; row->ui != 0; ++row) {
    if (row->stored == static_cast<int32_t>(stored) && row->ui != kValueNotOffered) return row;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- fields

uint8_t* GetItemFieldAddress(DriverContext* context, const ItemDescriptor* descriptor) {
  return FieldIn(context != nullptr ? context->devmode : nullptr, descriptor);
}

uint8_t* GetOriginalFieldAddress(DriverContext* context, const ItemDescriptor* descriptor) {
  return FieldIn(OriginalBuffer(context), descriptor);
}

uint8_t* GetDefaultSectionFieldAddress(DriverContext* context, const ItemDescriptor* descriptor) {
  return FieldIn(DefaultSectionBuffer(context), descriptor);
}

ItemValue ReadItemField(DriverContext* context, const ItemDescriptor* descriptor) {
  return ReadTyped(GetItemFieldAddress(context, descriptor), descriptor);
}

ItemValue ReadItemFieldFrom(const uint8_t* buffer, size_t size, const ItemDescriptor* descriptor, bool* present) {
  *present = false;
  if (buffer == nullptr || descriptor == nullptr) return 0;
  const int32_t start = LayoutSectionStart(SectionOf(descriptor->size_type));
  if (start < 0 || descriptor->offset > size) return 0;
  const uint64_t end = static_cast<uint64_t>(start) + descriptor->offset + FieldSizeOf(descriptor->size_type);
  if (end > size) return 0;
  *present = true;
  // Only read: the typed reader takes a writable field for the writes'
  // sake.
  return ReadTyped(const_cast<uint8_t*>(buffer) + start + descriptor->offset, descriptor);
}

bool ItemFieldEquals(DriverContext* context, const ItemDescriptor* descriptor, const uint8_t* snapshot) {
  const uint8_t* now = GetItemFieldAddress(context, descriptor);
  if (now == nullptr || snapshot == nullptr) return false;
  const uint8_t* then = snapshot + (now - context->devmode);
  if (IsBitType(TypeCodeOf(descriptor->size_type))) {
    // A bit shares its byte with its neighbours: only its own bit counts.
    return ReadTyped(const_cast<uint8_t*>(now), descriptor) == ReadTyped(const_cast<uint8_t*>(then), descriptor);
  }
  return std::memcmp(now, then, FieldSizeOf(descriptor->size_type)) == 0;
}

ItemValue ReadOriginalItemField(DriverContext* context, const ItemDescriptor* descriptor) {
  return ReadTyped(GetOriginalFieldAddress(context, descriptor), descriptor);
}

ItemValue ReadDefaultSectionItemField(DriverContext* context, const ItemDescriptor* descriptor) {
  return ReadTyped(GetDefaultSectionFieldAddress(context, descriptor), descriptor);
}

int32_t WriteItemField(DriverContext* context, ItemDescriptor* descriptor, ItemValue value) {
  if (!WriteTyped(GetItemFieldAddress(context, descriptor), descriptor, value)) return 0;
  descriptor->state = (descriptor->state & ~kStateChangedMask) | kStateChanged;
  if (context->state != nullptr) context->state->modified = 1;
  // A horizontal zoom with the proportional scale type drags the vertical
  // zoom along.
  if (descriptor->item == items::tdmScaleH && GetItemValue(context, items::tdmScaleType) == 1) {
    ItemDescriptor* vertical = FindItem(context, items::tdmScaleV);
    if (vertical != nullptr) WriteItemField(context, vertical, value);
  }
  uint64_t events = descriptor->events & kItemEventMergeMask;
  if (events == 0) return 0;
  return MergePendingEvents(context, static_cast<int32_t>(events));
}

int32_t MarkItemFieldWritten(DriverContext* context, ItemDescriptor* descriptor) {
  if (context == nullptr || descriptor == nullptr) return 0;
  descriptor->state = (descriptor->state & ~kStateChangedMask) | kStateChanged;
  if (context->state != nullptr) context->state->modified = 1;
  const uint64_t events = descriptor->events & kItemEventMergeMask;
  if (events == 0) return 0;
  return MergePendingEvents(context, static_cast<int32_t>(events));
}

void WriteOriginalItemField(DriverContext* context, ItemDescriptor* descriptor, ItemValue value) {
  WriteTyped(GetOriginalFieldAddress(context, descriptor), descriptor, value);
}

// ---------------------------------------------------------------- by item

namespace {

ItemDescriptor* Lookup(DriverContext* context, ItemNumber item, ItemDescriptor** out) {
  ItemDescriptor* descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  if (out != nullptr) *out = descriptor;
  return descriptor;
}

}  // namespace

ItemValue GetItemValue(DriverContext* context, ItemNumber item, ItemDescriptor** out) {
  return ReadItemField(context, Lookup(context, item, out));
}

ItemValue GetItemValueMapped(DriverContext* context, ItemNumber item, ItemDescriptor** out) {
  return GetItemValueByDescriptor(context, Lookup(context, item, out));
}

ItemValue GetItemValueBySymbol(DriverContext* context, uint16_t symbol_id, ItemDescriptor** out) {
  ItemDescriptor* descriptor = context != nullptr ? FindItemBySymbol(context, symbol_id) : nullptr;
  if (out != nullptr) *out = descriptor;
  return GetItemValueByDescriptor(context, descriptor);
}

ItemValue GetItemValueByDescriptor(DriverContext* context, ItemDescriptor* descriptor) {
  return MapItemValue(context, descriptor, ReadItemField(context, descriptor));
}

ItemValue GetDialogItemValue(DriverContext* context, DialogItem* dialog_item) {
  return dialog_item != nullptr ? GetItemValueByDescriptor(context, dialog_item->descriptor) : 0;
}

ItemValue GetOriginalItemValue(DriverContext* context, ItemNumber item, ItemDescriptor** out) {
  return ReadOriginalItemField(context, Lookup(context, item, out));
}

ItemValue GetDefaultSectionItemValue(DriverContext* context, ItemNumber item, ItemDescriptor** out) {
  return ReadDefaultSectionItemField(context, Lookup(context, item, out));
}

int32_t SetItemValue(DriverContext* context, ItemNumber item, ItemValue value) {
  return WriteItemField(context, Lookup(context, item, nullptr), value);
}

void SetOriginalItemValue(DriverContext* context, ItemNumber item, ItemValue value) {
  WriteOriginalItemField(context, Lookup(context, item, nullptr), value);
}

int32_t SetItemValueByDescriptor(DriverContext* context, ItemDescriptor* descriptor, ItemValue ui_value) {
  if (descriptor == nullptr) return 0;
  return WriteItemField(context, descriptor, UnmapItemValue(context, descriptor, ui_value));
}

int32_t SetItemValueMapped(DriverContext* context, ItemNumber item, ItemValue ui_value) {
  return SetItemValueByDescriptor(context, Lookup(context, item, nullptr), ui_value);
}

int32_t SetDialogItemValue(DriverContext* context, DialogItem* dialog_item, ItemValue ui_value) {
  return dialog_item != nullptr ? SetItemValueByDescriptor(context, dialog_item->descriptor, ui_value) : 0;
}

// ---------------------------------------------------------------- value maps

ItemValue MapItemValue(DriverContext* context, const ItemDescriptor* descriptor, ItemValue stored) {
  const ValueMapRow* row = FindStoredRow(context, descriptor, stored);
  return row != nullptr ? row->ui : stored;
}

ItemValue UnmapItemValue(DriverContext* context, const ItemDescriptor* descriptor, ItemValue ui_value) {
  if (descriptor == nullptr) return ui_value;
  const bool second = SecondBlockActive(context, descriptor);
  const ValueMapRow* row = FindUiRow(MapBlock(descriptor, second), ui_value);
  // Both blocks of a two-block map hold the same stored values under their
  // own labels, and a list may offer the labels of both orientations: a
  // label of the other block still names its stored value, rather than
  // being stored as a value itself (and cut to the field's size).
  if (row == nullptr && HasSecondMapBlock(descriptor->item)) row = FindUiRow(MapBlock(descriptor, !second), ui_value);
  return row != nullptr ? static_cast<uint32_t>(row->stored) : ui_value;
}

bool IsItemValueMapped(DriverContext* context, const ItemDescriptor* descriptor, ItemValue stored) {
  return FindStoredRow(context, descriptor, stored) != nullptr;
}

// ---------------------------------------------------------------- bookkeeping

int32_t MergePendingEvents(DriverContext* context, int32_t event_bits) {
  if (context == nullptr || context->state == nullptr) return 0;
  uint32_t word = static_cast<uint32_t>(context->state->pending_events);
  uint32_t bits = static_cast<uint32_t>(event_bits);
  if (bits == 0) {
    word = 0;
  } else {
    if ((bits & kLowEventBits) != 0) word &= ~kLowEventBits;
    word |= bits;
  }
  context->state->pending_events = static_cast<int32_t>(word);
  return context->state->pending_events;
}

int32_t GetPendingEvents(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->pending_events : 0;
}

void ClearPendingEvents(DriverContext* context, int32_t mask) {
  if (context == nullptr || context->state == nullptr) return;
  ContextState* state = context->state;
  uint32_t keep = ~static_cast<uint32_t>(mask);
  state->pending_events = static_cast<int32_t>(static_cast<uint32_t>(state->pending_events) & keep);
  if ((static_cast<uint32_t>(mask) & kHistoryEventBits) != 0) {
    for (int32_t& saved : state->history_events) saved = static_cast<int32_t>(static_cast<uint32_t>(saved) & keep);
  }
}

void SetSettingFileLoadStatus(DriverContext* context, int32_t status) {
  if (context != nullptr && context->state != nullptr) context->state->setting_file_load_status = status;
}

int32_t GetSettingFileLoadStatus(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->setting_file_load_status : 0;
}

void NoteSignedInputItem(DriverContext* context, DialogItem* dialog_item) {
  if (context == nullptr || context->state == nullptr || dialog_item == nullptr) return;
  if (dialog_item->descriptor == nullptr) return;
  ItemNumber item = static_cast<ItemNumber>(dialog_item->descriptor->item);
  if (item == items::tdmAjstPosVer || item == items::tdmAjstPosHor || item == items::tdmCutPosAdjst) {
    context->state->signed_input_item = item;
  }
}

void ClearSignedInputItem(DriverContext* context) {
  if (context != nullptr && context->state != nullptr) context->state->signed_input_item = 0;
}

uint16_t GetSignedInputItem(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->signed_input_item : 0;
}

void ClearSelectedFileCount(DriverContext* context) {
  if (context != nullptr && context->state != nullptr) context->state->selected_file_count = 0;
}

int32_t GetSelectedFileCount(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->selected_file_count : 0;
}

void SetSelectedFileCount(DriverContext* context, int32_t count) {
  if (context != nullptr && context->state != nullptr) context->state->selected_file_count = count;
}

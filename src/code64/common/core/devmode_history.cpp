#include "code64/common/core/devmode_history.h"

#include <cstring>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"

namespace {

constexpr ItemNumber kCountItems[kFontListKinds] = {items::tdmFontTableNum, items::tdmDeviceFontNum,
                                                    items::tdmOptionFontNum};
constexpr ItemNumber kListItems[kFontListKinds] = {items::tdmFontTable, items::tdmDeviceFont, items::tdmOptionFont};
constexpr uint32_t kRecordBytes[kFontListKinds] = {kSubstitutionPairBytes, kDeviceFontRecordBytes,
                                                   kDeviceFontRecordBytes};
constexpr uint32_t kListFieldBytes = 4;

using ListIds = FontListId[kFontListKinds];

bool HasHistory(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return false;
  for (uint8_t* entry : context->state->history) {
    if (entry == nullptr) return false;
  }
  return true;
}

// The field of an item in one of the context's DEVMODE buffers, found by
// that buffer's own section starts; null when it does not lie wholly inside
// the buffer or is smaller than `bytes`.
uint8_t* FieldOf(DriverContext* context, uint8_t* buffer, ItemNumber item, uint32_t bytes) {
  if (buffer == nullptr) return nullptr;
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr || FieldSizeOf(descriptor->size_type) < bytes) return nullptr;
  int32_t start = SectionStart(buffer, SectionOf(descriptor->size_type));
  if (start < 0 || descriptor->offset > kPrivateDevmodeSize ||
      static_cast<uint64_t>(start) + descriptor->offset + bytes > kPrivateDevmodeSize) {
    return nullptr;
  }
  return buffer + start + descriptor->offset;
}

FontListId ListIdIn(DriverContext* context, uint8_t* buffer, int kind) {
  const uint8_t* field = FieldOf(context, buffer, kListItems[kind], kListFieldBytes);
  if (field == nullptr) return kNoFontList;
  return static_cast<uint32_t>(field[0]) | (static_cast<uint32_t>(field[1]) << 8) |
         (static_cast<uint32_t>(field[2]) << 16) | (static_cast<uint32_t>(field[3]) << 24);
}

void SetListIdIn(DriverContext* context, uint8_t* buffer, int kind, FontListId id) {
  uint8_t* field = FieldOf(context, buffer, kListItems[kind], kListFieldBytes);
  if (field == nullptr) return;
  for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(id >> (8 * i));
}

// Takes a reference on each id; an id that does not resolve becomes 0.
void HoldIds(DriverContext* context, const ListIds source, ListIds held) {
  for (int kind = 0; kind < kFontListKinds; ++kind) {
    held[kind] = AddFontListRef(context, source[kind]) ? source[kind] : kNoFontList;
  }
}

void ReleaseIds(DriverContext* context, const ListIds ids) {
  for (int kind = 0; kind < kFontListKinds; ++kind) ReleaseFontList(context, ids[kind]);
}

void CopyIds(const ListIds source, ListIds target) {
  for (int kind = 0; kind < kFontListKinds; ++kind) target[kind] = source[kind];
}

// Writes the ids a buffer holds references for into its list fields, so
// that a field never carries an id it has no reference for.
void StoreIds(DriverContext* context, uint8_t* buffer, const ListIds ids) {
  for (int kind = 0; kind < kFontListKinds; ++kind) SetListIdIn(context, buffer, kind, ids[kind]);
}

void ClearChangedStates(DriverContext* context) {
  ItemTable* table = context->items;
  if (table == nullptr || table->rows == nullptr) return;
  for (int i = 0; i < table->count; ++i) table->rows[i].state &= ~kStateChangedMask;
}

// The name of a record field: at most 32 characters, ended early by a NUL.
std::u16string NameAt(const uint8_t* field) {
  WCHAR name[kFontNameChars];
  std::memcpy(name, field, sizeof(name));
  size_t length = 0;
  while (length < kFontNameChars && name[length] != 0) ++length;
  return std::u16string(name, length);
}

}  // namespace

// ---------------------------------------------------------------- history

bool PushDevmodeHistory(DriverContext* context) {
  if (!HasHistory(context)) return false;
  ContextState* state = context->state;
  uint8_t** history = state->history;
  constexpr int kLast = kDevmodeHistoryDepth - 1;

  ListIds working;
  for (int kind = 0; kind < kFontListKinds; ++kind) working[kind] = ListIdIn(context, context->devmode, kind);
  ListIds held;
  HoldIds(context, working, held);
  ListIds dropped;
  CopyIds(state->history_font_lists[kLast], dropped);

  // Every entry moves down one place; the last entry's buffer is reused
  // for the new entry 0.
  uint8_t* reused = history[kLast];
  for (int i = kLast; i > 0; --i) {
    history[i] = history[i - 1];
    CopyIds(state->history_font_lists[i - 1], state->history_font_lists[i]);
    state->history_events[i] = state->history_events[i - 1];
  }
  history[0] = reused;
  std::memcpy(history[0], context->devmode, kPrivateDevmodeSize);
  StoreIds(context, history[0], held);
  CopyIds(held, state->history_font_lists[0]);
  state->history_events[0] = state->pending_events;

  const bool kept_all = state->history_count < kDevmodeHistoryDepth;
  state->history_count = kept_all ? (state->history_count < 0 ? 1 : state->history_count + 1) : kDevmodeHistoryDepth;

  // The last entry's old content is gone: its lists lose its references.
  ReleaseIds(context, dropped);
  BroadcastEvent(context, kEventHistoryPushed, nullptr);
  return kept_all;
}

void RestoreDevmodeHistory(DriverContext* context, int32_t restore) {
  if (!HasHistory(context)) return;
  ContextState* state = context->state;
  uint8_t** history = state->history;
  constexpr int kLast = kDevmodeHistoryDepth - 1;

  if (restore != 0) {
    // The working DEVMODE takes references on entry 0's lists before it
    // lets go of its own, which may be the same.
    ListIds brought;
    HoldIds(context, state->history_font_lists[0], brought);
    ReleaseBufferFontLists(context, context->devmode);
    std::memcpy(context->devmode, history[0], kPrivateDevmodeSize);
    StoreIds(context, context->devmode, brought);
    state->pending_events = state->history_events[0];
    state->modified = 0;
    ClearChangedStates(context);
    BroadcastEvent(context, kEventHistoryRestored, nullptr);
  }

  // Every entry moves up one place and the last entry stays as it is, so
  // it and the entry before it hold the same content: the last becomes a
  // second holder of its lists.
  ListIds duplicated;
  HoldIds(context, state->history_font_lists[kLast], duplicated);
  ListIds dropped;
  CopyIds(state->history_font_lists[0], dropped);

  uint8_t* reused = history[0];
  for (int i = 0; i < kLast; ++i) {
    history[i] = history[i + 1];
    CopyIds(state->history_font_lists[i + 1], state->history_font_lists[i]);
    state->history_events[i] = state->history_events[i + 1];
  }
  history[kLast] = reused;
  std::memcpy(history[kLast], history[kLast - 1], kPrivateDevmodeSize);
  StoreIds(context, history[kLast], duplicated);
  CopyIds(duplicated, state->history_font_lists[kLast]);
  if (state->history_count > 0) --state->history_count;

  ReleaseIds(context, dropped);
}

bool HasFreeHistoryEntry(DriverContext* context) {
  return HasHistory(context) && context->state->history_count >= 0 &&
         context->state->history_count < kDevmodeHistoryDepth;
}

ItemTable* SnapshotItemDescriptors(DriverContext* context) {
  if (context == nullptr || context->items == nullptr || context->items->rows == nullptr ||
      context->items->count < 0) {
    return nullptr;
  }
  const ItemTable* table = context->items;
  // One block: the header, then the rows.
  constexpr size_t kHeaderBytes = (sizeof(ItemTable) + alignof(ItemDescriptor) - 1) / alignof(ItemDescriptor) *
                                  alignof(ItemDescriptor);
  size_t row_bytes = sizeof(ItemDescriptor) * static_cast<size_t>(table->count);
  auto* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kHeaderBytes + row_bytes));
  if (block == nullptr) return nullptr;
  auto* copy = reinterpret_cast<ItemTable*>(block);
  copy->count = table->count;
  copy->rows = reinterpret_cast<ItemDescriptor*>(block + kHeaderBytes);
  if (row_bytes != 0) std::memcpy(copy->rows, table->rows, row_bytes);
  return copy;
}

void RestoreItemDescriptors(DriverContext* context, ItemTable* copy) {
  if (copy == nullptr) return;
  if (context != nullptr && context->items != nullptr && context->items->rows != nullptr && copy->rows != nullptr) {
    int count = copy->count < context->items->count ? copy->count : context->items->count;
    if (count > 0) std::memcpy(context->items->rows, copy->rows, sizeof(ItemDescriptor) * static_cast<size_t>(count));
  }
  HeapFree(GetProcessHeap(), 0, copy);
}

// ---------------------------------------------------------------- font lists

bool SetContextFontList(DriverContext* context, FontListKind kind, int16_t count, void* buffer) {
  const int k = static_cast<int>(kind);
  if (context == nullptr || context->devmode == nullptr || k < 0 || k >= kFontListKinds) {
    if (buffer != nullptr) HeapFree(GetProcessHeap(), 0, buffer);
    return false;
  }
  FontListId id = buffer != nullptr ? AdoptFontList(context, buffer) : kNoFontList;
  FontListId old = ListIdIn(context, context->devmode, k);
  SetItemValue(context, kListItems[k], id);
  SetItemValue(context, kCountItems[k], static_cast<uint32_t>(id != kNoFontList && count > 0 ? count : 0));
  ReleaseFontList(context, old);
  if (id != kNoFontList && ListIdIn(context, context->devmode, k) != id) {
    // The field could not take the id: the list has no holder.
    ReleaseFontList(context, id);
    return false;
  }
  return buffer == nullptr || id != kNoFontList;
}

const uint8_t* GetContextFontList(DriverContext* context, FontListKind kind, int32_t* count) {
  const int k = static_cast<int>(kind);
  if (count != nullptr) *count = 0;
  if (context == nullptr || context->devmode == nullptr || k < 0 || k >= kFontListKinds) return nullptr;
  uint32_t bytes = 0;
  const uint8_t* data = GetFontListData(context, ListIdIn(context, context->devmode, k), &bytes);
  if (data == nullptr) return nullptr;
  int32_t stated = static_cast<int32_t>(GetItemValue(context, kCountItems[k]));
  int32_t held = static_cast<int32_t>(bytes / kRecordBytes[k]);
  if (count != nullptr) *count = stated < 0 ? 0 : (stated < held ? stated : held);
  return data;
}

void HoldBufferFontLists(DriverContext* context, uint8_t* buffer) {
  if (context == nullptr || buffer == nullptr) return;
  for (int kind = 0; kind < kFontListKinds; ++kind) {
    FontListId id = ListIdIn(context, buffer, kind);
    if (id != kNoFontList && !AddFontListRef(context, id)) SetListIdIn(context, buffer, kind, kNoFontList);
  }
}

void ReleaseBufferFontLists(DriverContext* context, uint8_t* buffer) {
  if (context == nullptr || buffer == nullptr) return;
  for (int kind = 0; kind < kFontListKinds; ++kind) {
    FontListId id = ListIdIn(context, buffer, kind);
    if (id == kNoFontList) continue;
    ReleaseFontList(context, id);
    SetListIdIn(context, buffer, kind, kNoFontList);
  }
}

void ReleaseContextFontLists(DriverContext* context) {
  if (context != nullptr) ReleaseBufferFontLists(context, context->devmode);
}

void ReleaseHistoryFontLists(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  for (FontListId (&ids)[kFontListKinds] : context->state->history_font_lists) {
    ReleaseIds(context, ids);
    for (FontListId& id : ids) id = kNoFontList;
  }
}

// The font lists of the working DEVMODE, and those the DEVMODE history
// holds, lose the context's references; the store frees each buffer with
// its last reference.
void FreeFontTables(DriverContext* context) { ReleaseContextFontLists(context); }
void FreeHistoryFontTable(DriverContext* context) { ReleaseHistoryFontLists(context); }

int32_t CountDeviceFonts(DriverContext* context) {
  int32_t device = 0;
  int32_t option = 0;
  GetContextFontList(context, FontListKind::kDeviceFonts, &device);
  GetContextFontList(context, FontListKind::kOptionFonts, &option);
  return device + option;
}

std::u16string GetDeviceFontName(DriverContext* context, int32_t index) {
  if (index < 0) return {};
  for (FontListKind kind : {FontListKind::kDeviceFonts, FontListKind::kOptionFonts}) {
    int32_t count = 0;
    const uint8_t* records = GetContextFontList(context, kind, &count);
    if (index < count) return NameAt(records + static_cast<size_t>(index) * kDeviceFontRecordBytes + 4);
    index -= count;
  }
  return {};
}

std::u16string FindFontSubstitute(DriverContext* context, const WCHAR* face) {
  int32_t count = 0;
  const uint8_t* pairs = GetContextFontList(context, FontListKind::kSubstitution, &count);
  if (face != nullptr) {
    size_t face_length = 0;
    while (face_length <= kFontNameChars && face[face_length] != 0) ++face_length;
    for (int32_t i = 0; i < count && face_length <= kFontNameChars; ++i) {
      const uint8_t* pair = pairs + static_cast<size_t>(i) * kSubstitutionPairBytes;
      if (NameAt(pair) == std::u16string_view(face, face_length)) {
        return NameAt(pair + kFontNameChars * sizeof(WCHAR));
      }
    }
  }
  return GetDeviceFontName(context, 0);
}

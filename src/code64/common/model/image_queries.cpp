/*
 * Answers questions about a setting item by reading the compiled description that the driver
 * context points to. Item queries first resolve the item number to its node through FindItemById,
 * then read the node's type word to decide how its value records are laid out. The font queries
 * instead copy the image's link arrays into flat records the caller owns. Links are followed
 * through LinkTarget, so the image must already be fixed up; nothing here writes to it.
 */
#include "code64/common/model/image_queries.h"

#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/node_index.h"
#include "item_numbers.h"

namespace {

const CompiledDescription* ImageOf(const DriverContext* context) {
  return context != nullptr ? context->description : nullptr;
}

// The value record at a 0-based position of a list; null past its end.
const ListValueRecord* ListRecordAt(const ListValueRecord* record, int32_t position) {
  if (position < 0) return nullptr;
  // Position 2 follows two links; a list of two records runs out on the second and gives null.
  for (; record != nullptr && position > 0; --position) record = LinkTarget<ListValueRecord>(record->next);
  return record;
}

FontListRecord* CopyFontList(uint64_t array_link, int32_t entries, int32_t* count) {
  // Cleared before the checks, so every early return leaves a count of 0.
  if (count != nullptr) *count = 0;
  if (entries <= 0 || array_link == 0) return nullptr;
  auto* list = static_cast<FontListRecord*>(GlobalAlloc(GPTR, sizeof(FontListRecord) * static_cast<size_t>(entries)));
  if (list == nullptr) return nullptr;
  const auto* links = LinkTarget<unsigned char>(array_link);
  for (int32_t i = 0; i < entries; ++i) {
    const auto* entry = LinkTarget<FontListEntry>(LoadU64(links + 8 * static_cast<size_t>(i)));
    // A null entry keeps its zero-filled record, so positions still match the image's array and
    // the count stays `entries`.
    if (entry == nullptr) continue;
    list[i].font_id = entry->font_id;
    if (const char* name = LinkTarget<char>(entry->name)) {
      ConvertAnsiToWide(list[i].name, name, static_cast<int>(sizeof(list[i].name) / sizeof(char16_t)));
    }
  }
  if (count != nullptr) *count = entries;
  return list;
}
}  // namespace

const ItemNode* FindItemById(ItemNumber item, DriverContext* context) {
  const CompiledDescription* image = ImageOf(context);
  if (image == nullptr || item == 0) return nullptr;
  // An empty slot is the final answer: for a slotted item the node list is not searched as a
  // fallback.
  if (const int slot = NodeSlotIndex(item); slot >= 0) return LinkTarget<ItemNode>(image->node_slots[slot]);
  return FindNodeOfItem(image, item, [](const ItemNode*) { return true; });
}

bool HasDescriptionImage(DriverContext* context) { return ImageOf(context) != nullptr; }

uint16_t GetItemUiType(ItemNumber item, DriverContext* context) {
  const ItemNode* node = FindItemById(item, context);
  return node != nullptr ? UiTypeOf(node->type_word) : 0;
}

uint16_t GetItemTypeWord(ItemNumber item, DriverContext* context) {
  const ItemNode* node = FindItemById(item, context);
  return node != nullptr ? node->type_word.get() : 0;
}

uint16_t GetItemBaseType(ItemNumber item, DriverContext* context) {
  const ItemNode* node = FindItemById(item, context);
  return node != nullptr ? BaseKindOf(node->type_word) : 0;
}

int32_t GetItemDefaultValue(ItemNumber item, DriverContext* context) {
  const ItemNode* node = FindItemById(item, context);
  // The Boolean, Numeric and String cases dereference their record without a test of their own, so
  // a node without values has to leave here.
  if (node == nullptr || node->values == 0) return 0;
  // Switching on the low byte sends the wider list types to the pick-one case too: a type word of
  // 0x101 gives 1.
  switch (BaseKindOf(node->type_word)) {
    case kUiPickOne: {
      const ListValueRecord* record =
          ListRecordAt(LinkTarget<ListValueRecord>(node->values), node->default_index.get());
      return record != nullptr ? static_cast<int32_t>(record->value.get()) : 0;
    }
    case kUiBoolean:
      return static_cast<int32_t>(LinkTarget<BooleanRecord>(node->values)->default_value.get());
    case kUiNumeric:
      return LinkTarget<NumericRecord>(node->values)->default_value;
    case kUiString:
      return LinkTarget<StringRecord>(node->values)->default_value;
    default:
      return 0;
  }
}

const void* GetItemValueList(ItemNumber item, DriverContext* context, int16_t* default_index) {
  const ItemNode* node = FindItemById(item, context);
  if (node == nullptr) return nullptr;
  // Written even when the node has no value records; without a node or without bit 0x1 the
  // caller's variable keeps its old value.
  if (default_index != nullptr && (node->type_word & kUiPickOne) != 0) *default_index = node->default_index;
  return LinkTarget<void>(node->values);
}

int32_t GetItemValueCount(ItemNumber item, DriverContext* context) {
  const ItemNode* node = FindItemById(item, context);
  if (node == nullptr) return -1;
  const uint16_t type = UiTypeOf(node->type_word);
  // These types own one record rather than a chain, so it must not be walked as a list.
  if (type == kUiBoolean || type == kUiNumeric || type == kUiString) return 0;
  return CountListRecords(LinkTarget<void>(node->values), context);
}

const char16_t* GetUiResDllName(DriverContext* context) {
  const CompiledDescription* image = ImageOf(context);
  return image != nullptr ? LinkTarget<char16_t>(image->ui_res_dll_name) : nullptr;
}

FontListRecord* CopyDeviceFontList(DriverContext* context, int32_t* count) {
  const CompiledDescription* image = ImageOf(context);
  // Zero arguments take the empty-list path, which also clears `count`.
  if (image == nullptr) return CopyFontList(0, 0, count);
  return CopyFontList(image->device_fonts, image->device_font_count, count);
}

FontListRecord* CopyOptionFontList(DriverContext* context, int32_t* count) {
  const CompiledDescription* image = ImageOf(context);
  if (image == nullptr) return CopyFontList(0, 0, count);
  return CopyFontList(image->cartridge_fonts, image->cartridge_font_count, count);
}

int32_t CountListRecords(const void* first, DriverContext* /*context*/) {
  int32_t count = 0;
  // Reads just the first eight bytes of each record, so one loop serves every list type; it stops
  // only at a zero link, so the list must not be circular.
  for (const void* record = first; record != nullptr; record = LinkTarget<void>(LoadU64(record))) ++count;
  return count;
}

#include "code64/common/model/image_queries.h"

#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/node_index.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

const CompiledDescription* ImageOf(const DriverContext* context) {
  return context != nullptr ? context->description : nullptr;
}

// True when one of the selected tests holds for the item itself on the
// node's rule.
bool IsNodeRefused(const ItemNode* node, uint32_t test_flags, DriverContext* context) {
  const auto* rule = LinkTarget<ExclusiveRule>(node->exclusive_rule);
  if ((test_flags & kSelectTestExcluded) != 0 && IsRuleValueExcluded(rule, 0, context) != 0) return true;
  return (test_flags & kSelectTestGreyed) != 0 && IsRuleValueGreyed(rule, 0, context) != 0;
}

// The value record at a 0-based position of a list; null past its end.
const ListValueRecord* ListRecordAt(const ListValueRecord* record, int32_t position) {
  if (position < 0) return nullptr;
  for (; record != nullptr && position > 0; --position) record = LinkTarget<ListValueRecord>(record->next);
  return record;
}

FontListRecord* CopyFontList(uint64_t array_link, int32_t entries, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (entries <= 0 || array_link == 0) return nullptr;
  auto* list = static_cast<FontListRecord*>(GlobalAlloc(GPTR, sizeof(FontListRecord) * static_cast<size_t>(entries)));
  if (list == nullptr) return nullptr;
  const auto* links = LinkTarget<unsigned char>(array_link);
  for (int32_t i = 0; i < entries; ++i) {
    const auto* entry = LinkTarget<FontListEntry>(LoadU64(links + 8 * static_cast<size_t>(i)));
    if (entry == nullptr) continue;
    list[i].font_id = entry->font_id;
    if (const char* name = LinkTarget<char>(entry->name)) {
      ConvertAnsiToWide(list[i].name, name, static_cast<int>(sizeof(list[i].name) / sizeof(char16_t)));
    }
  }
  if (count != nullptr) *count = entries;
  return list;
}

// Puts a small integer into the working DEVMODE field of an integer or bit
// item for the length of one question and puts the field's bytes back
// afterwards. The write goes to the field alone: no change mark, no pending
// event and no linked item is touched, so the DEVMODE and the context's
// bookkeeping come out exactly as they went in.
class ScopedFieldValue {
 public:
  ScopedFieldValue(DriverContext* context, ItemNumber item, uint32_t value) {
    const ItemDescriptor* descriptor = FindItem(context, item);
    uint8_t* field = descriptor != nullptr ? GetItemFieldAddress(context, descriptor) : nullptr;
    if (field == nullptr) return;
    const uint32_t type = TypeCodeOf(descriptor->size_type);
    const uint32_t size = FieldSizeOf(descriptor->size_type);
    if (IsBitType(type)) {
      const uint32_t index = type - kTypeFirstBit;
      if (index / 8 >= size) return;
      Save(field + index / 8, 1);
      const auto mask = static_cast<uint8_t>(1u << (index % 8));
      *at_ = value != 0 ? static_cast<uint8_t>(*at_ | mask) : static_cast<uint8_t>(*at_ & ~mask);
      return;
    }
    uint32_t width = 0;
    if (type == kTypeSigned8 || type == kTypeUnsigned8) width = 1;
    if (type == kTypeSigned16 || type == kTypeUnsigned16) width = 2;
    if (type == kTypeSigned32 || type == kTypeUnsigned32) width = 4;
    if (width == 0 || width > size) return;  // not an integer field: left alone
    Save(field, width);
    for (uint32_t i = 0; i < width; ++i) at_[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  ~ScopedFieldValue() {
    if (at_ != nullptr) std::memcpy(at_, saved_, width_);
  }
  ScopedFieldValue(const ScopedFieldValue&) = delete;
  ScopedFieldValue& operator=(const ScopedFieldValue&) = delete;

 private:
  void Save(uint8_t* at, uint32_t width) {
    at_ = at;
    width_ = width;
    std::memcpy(saved_, at, width);
  }

  uint8_t* at_ = nullptr;
  uint32_t width_ = 0;
  uint8_t saved_[4] = {};
};

}  // namespace

const ItemNode* FindItemById(ItemNumber item, DriverContext* context) {
  const CompiledDescription* image = ImageOf(context);
  if (image == nullptr || item == 0) return nullptr;
  if (const int slot = NodeSlotIndex(item); slot >= 0) return LinkTarget<ItemNode>(image->node_slots[slot]);
  return FindNodeOfItem(image, item, [](const ItemNode*) { return true; });
}

bool HasDescriptionImage(DriverContext* context) { return ImageOf(context) != nullptr; }

const ItemNode* SelectItemNode(ItemNumber item, DriverContext* context, uint32_t test_flags) {
  const ItemNode* node = FindItemById(item, context);
  if (node == nullptr || (test_flags & (kSelectTestExcluded | kSelectTestGreyed)) == 0) return node;
  if (!IsNodeRefused(node, test_flags, context)) return node;
  return FindNodeOfItem(ImageOf(context), item, [test_flags, context](const ItemNode* other) {
    return other->shared_key == 0 && !IsNodeRefused(other, test_flags, context);
  });
}

const ItemNode* GetItemNode(ItemNumber item, DriverContext* context) {
  if ((item != items::tdmPaperFreeSizeWidth && item != items::tdmPaperFreeSizeLength) ||
      ImageOf(context) == nullptr) {
    return FindItemById(item, context);
  }
  // The description may give the free sizes several blocks; the rules pick
  // the one that applies to a size typed in by the user. The question is
  // asked with the input free-size type at 1 and leaves the settings as
  // they were, so repeated calls agree.
  const ScopedFieldValue typed_size(context, items::wdmInputFreeSizeType, 1);
  return SelectItemNode(item, context, kSelectTestExcluded);
}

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
  if (node == nullptr || node->values == 0) return 0;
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
  if (default_index != nullptr && (node->type_word & kUiPickOne) != 0) *default_index = node->default_index;
  return LinkTarget<void>(node->values);
}

int32_t GetItemValueCount(ItemNumber item, DriverContext* context) {
  const ItemNode* node = FindItemById(item, context);
  if (node == nullptr) return -1;
  const uint16_t type = UiTypeOf(node->type_word);
  if (type == kUiBoolean || type == kUiNumeric || type == kUiString) return 0;
  return CountListRecords(LinkTarget<void>(node->values), context);
}

const char16_t* GetUiResDllName(DriverContext* context) {
  const CompiledDescription* image = ImageOf(context);
  return image != nullptr ? LinkTarget<char16_t>(image->ui_res_dll_name) : nullptr;
}

FontListRecord* CopyDeviceFontList(DriverContext* context, int32_t* count) {
  const CompiledDescription* image = ImageOf(context);
  if (image == nullptr) return CopyFontList(0, 0, count);
  return CopyFontList(image->device_fonts, image->device_font_count, count);
}

FontListRecord* CopyOptionFontList(DriverContext* context, int32_t* count) {
  const CompiledDescription* image = ImageOf(context);
  if (image == nullptr) return CopyFontList(0, 0, count);
  return CopyFontList(image->cartridge_fonts, image->cartridge_font_count, count);
}

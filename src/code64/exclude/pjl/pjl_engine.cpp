#include "code64/exclude/pjl/pjl_engine.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/exclude/caps/caps_families.h"
#include "code64/exclude/exc/exc_handle.h"
#include "item_numbers.h"

namespace {

// The booklet kinds of item 747 and the duplex type each one bases on.
struct BookletPair {
  int32_t kind;
  int32_t base;
};
constexpr BookletPair kBookletPairs[] = {{0, 1}, {1, 17}, {2, 20}};

// Items whose numbers scale with the output resolution.
constexpr uint64_t kSpecialResolutionScaled = 2;

DriverContext* ContextOf(const ExcHandle* handle) { return handle != nullptr ? handle->context : nullptr; }

bool Held(const ExcHandle* handle, uint64_t item) {
  return item != 0 && item <= kHandleItemCount && IsExcItemHeld(handle, static_cast<ItemNumber>(item));
}
int32_t HeldValue(const ExcHandle* handle, uint64_t item) {
  return Held(handle, item) ? GetExcItemValue(handle, static_cast<ItemNumber>(item)) : 0;
}
void Hold(ExcHandle* handle, uint64_t item, int32_t value) {
  if (item != 0 && item <= kHandleItemCount) HoldExcItemValue(handle, static_cast<ItemNumber>(item), value);
}

int32_t ContextValue(DriverContext* context, uint64_t item) {
  return static_cast<int32_t>(GetItemValue(context, static_cast<ItemNumber>(item)));
}
void WriteContextValue(DriverContext* context, uint64_t item, int32_t value) {
  SetItemValue(context, static_cast<ItemNumber>(item), static_cast<uint32_t>(value));
}

// The direction offset of a duplex type: 0 top, 1 right, 2 left.
int32_t DirectionOffset(int32_t duplex_type) {
  switch (duplex_type) {
    case 2:
    case 18:
    case 21:
      return 1;
    case 3:
    case 19:
    case 22:
      return 2;
    default:
      return 0;
  }
}

// The duplex type of a booklet kind with the direction of `duplex_type`;
// `duplex_type` as it is when the kind has no pair.
int32_t DuplexTypeForKind(int32_t kind, int32_t duplex_type) {
  for (const BookletPair& pair : kBookletPairs) {
    if (pair.kind == kind) return pair.base + DirectionOffset(duplex_type);
  }
  return duplex_type;
}

// The conditional assignments of one item (its description node, variant 0).
void RunActionsForItem(DriverContext* context, uint64_t item) {
  if (item != 0 && item <= kLastContextItem) RunItemActionsByNumber(context, static_cast<ItemNumber>(item));
}

// The handle's present flags and values, copied for a trial.
struct HandleArrays {
  std::vector<uint8_t> present;
  std::vector<int32_t> values;

  void Take(const ExcHandle* handle) {
    present.assign(kHandleItemCount, 0);
    values.assign(kHandleItemCount, 0);
    for (uint32_t id = 1; id <= kHandleItemCount; ++id) {
      if (!Held(handle, id)) continue;
      present[id - 1] = 1;
      values[id - 1] = HeldValue(handle, id);
    }
  }
  void Restore(ExcHandle* handle) const {
    uint8_t* flags = handle->present;
    int32_t* slots = handle->values;
    if (flags == nullptr || slots == nullptr) return;
    std::memcpy(flags, present.data(), present.size());
    std::memcpy(slots, values.data(), values.size() * sizeof(int32_t));
  }
};

// ---------------------------------------------------------------- description nodes

const char* NodeText(uint64_t link) { return LinkTarget<char>(link); }

const OptionCommand* NodeCommand(const ItemNode* node) {
  return node != nullptr ? LinkTarget<OptionCommand>(node->option_command) : nullptr;
}

bool HasCommand(const ItemNode* node) {
  const OptionCommand* command = NodeCommand(node);
  return command != nullptr && command->first_text != 0;
}

const NumericRecord* NumericOf(const ItemNode* node) {
  if (node == nullptr || BaseKindOf(node->type_word) != kUiNumeric) return nullptr;
  return LinkTarget<NumericRecord>(node->values);
}

const BooleanRecord* BooleanOf(const ItemNode* node) {
  if (node == nullptr || BaseKindOf(node->type_word) != kUiBoolean) return nullptr;
  return LinkTarget<BooleanRecord>(node->values);
}

const ListValueRecord* FirstListRecord(const ItemNode* node) {
  if (node == nullptr || !IsListType(node->type_word)) return nullptr;
  return LinkTarget<ListValueRecord>(node->values);
}

// A bound on value records walked in one list: a damaged image never loops.
constexpr int kMaxListRecords = 4096;

uint64_t SpecialOf(DriverContext* context, uint64_t item) {
  const ItemDescriptor* descriptor = FindItem(context, static_cast<ItemNumber>(item));
  return descriptor != nullptr ? descriptor->special : 0;
}

uint64_t DstResolution(DriverContext* context) {
  return static_cast<uint64_t>(GetItemValue(context, items::tdmDstResolutionW) & 0xFFFF);
}

bool AppendNumber(std::string& out, int64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), number);
  out.append(digits, static_cast<size_t>(result.ptr - digits));
  return true;
}

// The item text converted to 8-bit text (empty without one).
std::string ItemAnsiText(DriverContext* context, uint64_t item) {
  std::u16string wide = GetItemTextByNumber(context, static_cast<ItemNumber>(item));
  if (wide.empty()) return {};
  std::vector<char> ansi(wide.size() * 2 + 2, '\0');
  ConvertWideToAnsi(ansi.data(), reinterpret_cast<const WCHAR*>(wide.c_str()), static_cast<int>(ansi.size() - 1));
  return std::string(ansi.data());
}

// The value text of one item value by kind; empty when there is none.
std::string ValueText(DriverContext* context, uint64_t kind, uint64_t item, const ItemNode* node, uint64_t value) {
  std::string text;
  switch (kind) {
    case kValueKindEnum: {
      int walked = 0;
      for (const ListValueRecord* record = FirstListRecord(node); record != nullptr && walked < kMaxListRecords;
           record = LinkTarget<ListValueRecord>(record->next), ++walked) {
        if ((record->value & 0xFFFF) != (value & 0xFFFF)) continue;
        if (const char* name = NodeText(record->text)) text = name;
        break;
      }
      break;
    }
    case kValueKindBoolean: {
      const BooleanRecord* flag = BooleanOf(node);
      if (flag != nullptr) {
        if (const char* name = NodeText(value != 0 ? flag->true_text : flag->false_text)) text = name;
      }
      break;
    }
    case kValueKindNumber: {
      if (NumericOf(node) == nullptr) break;
      AppendNumber(text, ScaleValueToNumber(context, item, node, static_cast<uint32_t>(value)));
      break;
    }
    case kValueKindText: {
      const std::string inner = ItemAnsiText(context, item);
      if (inner.empty()) break;
      text = "\"" + inner + "\"";
      break;
    }
    default:
      break;
  }
  return text;
}

bool ParseDigits(const char* text, uint64_t* number) {
  if (text == nullptr || *text == '\0') return false;
  uint64_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;  // saturates; the range clamps it later
  }
  *number = n;
  return true;
}

// Whether an option of a key names a value of this model: the command
// table serves every model of the family, and its output trays are the
// family's (an off option keeps its place).
bool IsOptionOfModel(DriverContext* context, const CommandDefinition* definition, const CommandOption& option) {
  if ((option.flags & kOptionOff) != 0 || definition->item == 0 || definition->item > kLastContextItem) return true;
  return IsTableValueOfModel(context, static_cast<uint16_t>(definition->item), static_cast<int32_t>(option.value));
}

// Whether an option of a key names a value the printer offers now. The
// command table serves every model of the family: a key that sets a
// setting of the context asks the question the capability lists ask, so
// that the values a key offers and the updates it takes are the papers,
// media and trays this printer has. An off option, an installed-option row
// and an item that lives only in the handle keep their place, once the
// value is one of this model.
bool IsOptionOffered(DriverContext* context, const CommandDefinition* definition, const CommandOption& option) {
  if (!IsOptionOfModel(context, definition, option)) return false;
  if ((definition->usage & kUsagePrinterOption) != 0 || (option.flags & kOptionOff) != 0) return true;
  const uint64_t item = definition->item;
  if (item == 0 || item > kLastContextItem) return true;
  return IsItemValueOffered(context, static_cast<ItemNumber>(item), static_cast<int32_t>(option.value));
}

// ---------------------------------------------------------------- compose helpers

// Whether every dependency term of the option agrees with the handle.
bool TermsAgree(const ExcHandle* handle, const CommandOption& option) {
  for (const ConditionTerm* term = option.assignments; term != nullptr; term = term->next) {
    if (Held(handle, term->item) && static_cast<uint32_t>(HeldValue(handle, term->item)) != term->value) return false;
  }
  return true;
}

const CommandOption* FindOptionByValue(const ExcHandle* handle, const CommandDefinition* definition, int32_t value) {
  if (definition->values == nullptr) return nullptr;
  for (uint64_t i = 0; i < definition->values->count; ++i) {
    const CommandOption& option = definition->values->entries[i];
    const bool matches = static_cast<int32_t>(option.value) == value || (option.flags & kOptionOff) != 0;
    if (matches && TermsAgree(handle, option)) return &option;
  }
  return nullptr;
}

void ComposeOptionLine(CommandTextBuffer* buffer, const ExcHandle* handle, const CommandDefinition* definition) {
  const CommandOption* option = FindOptionByValue(handle, definition, HeldValue(handle, definition->item));
  if (option == nullptr || option->name == nullptr) return;
  AppendPjlSetLine(buffer, definition->key, option->name);
}

void ComposeValueLine(CommandTextBuffer* buffer, ExcHandle* handle, const CommandDefinition* definition) {
  DriverContext* context = ContextOf(handle);
  const ItemNode* node = FindRuleNodeByKey(context, definition->item, definition->variant);
  const OptionCommand* command = NodeCommand(node);
  if (command == nullptr) return;
  const char* prefix = NodeText(command->first_text);
  const char* suffix = NodeText(command->second_text);
  if (prefix == nullptr) return;
  // The value the handle holds is the stored one; the node names UI values.
  uint64_t value = static_cast<uint32_t>(HeldValue(handle, definition->item));
  if (const ItemDescriptor* descriptor = FindItem(context, static_cast<ItemNumber>(definition->item))) {
    value = MapItemValue(context, descriptor, value);
  }
  const std::string text = ValueText(context, definition->kind, definition->item, node, value);
  if (text.empty()) return;
  buffer->Append(prefix);
  buffer->Append(text.c_str(), text.size());
  if (suffix != nullptr) buffer->Append(suffix);
}

// The definition that composes a held item: its own, or its alias partner's.
const CommandDefinition* ComposingDefinition(uint32_t item) {
  const CommandDefinition* definition = FindCommandByItem(item, kUsageCommand);
  if (definition != nullptr) return definition;
  const ComposeAliasTable aliases = GetComposeAliasTable();
  for (int32_t i = 0; i < aliases.count; ++i) {
    if (aliases.rows[i].item == item) return FindCommandByItem(aliases.rows[i].partner, kUsageCommand);
  }
  return nullptr;
}

// Appends a name and its NUL to a multi-string.
void AppendName(CommandTextBuffer* buffer, const char* name) {
  buffer->Append(name);
  buffer->AppendTerminator();
}

// Appends a name and its NUL unless the multi-string already holds it: a
// key's aliases compose to the names of its plain options, and a list
// names each value once.
void AppendNameOnce(CommandTextBuffer* buffer, const char* name) {
  const std::string_view wanted(name);
  const char* at = buffer->data();
  const char* end = at + buffer->length();
  while (at < end) {
    const std::string_view held(at);
    if (held == wanted) return;
    at += held.size() + 1;
  }
  AppendName(buffer, name);
}

int32_t FinishList(CommandTextBuffer* buffer) {
  if (buffer->length() > 0) buffer->AppendTerminator();
  return buffer->failed() ? -1 : 0;
}

// The value names of a described enumerated row's node, in the node's
// order: the values the printer reports for an installed option (a value
// without a name, such as a size not known yet, is left out).
void AppendNodeValueNames(CommandTextBuffer* buffer, DriverContext* context, const CommandDefinition* definition) {
  if (definition->kind != kValueKindEnum || (definition->flags & kCommandDescribed) == 0) return;
  const ItemNode* node = FindRuleNodeByKey(context, definition->item, definition->variant);
  int walked = 0;
  for (const ListValueRecord* record = FirstListRecord(node); record != nullptr && walked < kMaxListRecords;
       record = LinkTarget<ListValueRecord>(record->next), ++walked) {
    const char* name = NodeText(record->text);
    if (name != nullptr && *name != '\0') AppendNameOnce(buffer, name);
  }
}

// The feed direction the finishing settings ask of the output paper: 0
// none (neither staple nor punch), 1 short edge first, 2 long edge first.
// The finisher works on the sheet's trailing edge, which is the paper's
// long edge when the sheet as printed is taller than wide.
int32_t FinishingFeedDirection(DriverContext* context) {
  if (context == nullptr) return 0;
  if (GetItemValue(context, items::tdmFuncSelectStaple) == 0 && GetItemValue(context, items::tdmFuncSelectPunch) == 0) {
    return 0;
  }
  PaperSize size{};
  if (GetPaperDimensions(context, &size, items::tdmOutPaperSize) == 0 || size.width <= 0 || size.length <= 0) {
    return 0;
  }
  if (size.width < size.length) return 1;
  if (size.width > size.length) return 2;
  return 0;
}

// ---------------------------------------------------------------- key indexes

// Keys of command texts in hash sets and maps, looked up by the bytes of a
// line's key without copying them first. A long base is walked a fixed
// number of times, never once per line.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using KeySet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
// Key to value; an empty value means the key has no line yet (a token is
// never empty).
using KeyValues = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Calls `visit(key, value)` for each line of a command text, in order, up
// to the end of the text or its first malformed line.
template <typename Visit>
void ForEachPjlLine(const char* text, Visit visit) {
  if (text == nullptr) return;
  for (const char* p = text;;) {
    const PjlLineScan scan = ScanPjlSetLine(p);
    if (scan.consumed <= 0) return;
    visit(std::string_view(scan.key, scan.key_length), std::string_view(scan.value, scan.value_length));
    p += scan.consumed;
  }
}

// Fills the values of the keys `values` already has from the lines of a
// text: a key's first line, or with `last` its last line.
void ReadKeyValues(const char* text, bool last, KeyValues* values) {
  if (values->empty()) return;
  ForEachPjlLine(text, [&](std::string_view key, std::string_view value) {
    const auto found = values->find(key);
    if (found != values->end() && (last || found->second.empty())) found->second.assign(value);
  });
}

void AppendLine(CommandTextBuffer* buffer, std::string_view key, std::string_view value) {
  AppendPjlSetLine(buffer, std::string(key).c_str(), std::string(value).c_str());
}

}  // namespace

// ---------------------------------------------------------------- nodes and values

const ItemNode* FindRuleNodeByKey(DriverContext* context, uint64_t item, uint64_t variant) {
  if (context == nullptr || context->description == nullptr || item == 0) return nullptr;
  const ItemNode* last_of_variant = nullptr;
  const ItemNode* first_other = nullptr;
  int walked = 0;
  for (const ItemNode* node = LinkTarget<ItemNode>(context->description->node_list);
       node != nullptr && walked < kNodeSlotCount * 4; node = LinkTarget<ItemNode>(node->next), ++walked) {
    if (static_cast<uint16_t>(node->item) != (item & 0xFFFF)) continue;
    if (static_cast<uint16_t>(node->shared_key) == (variant & 0xFFFF)) {
      if (HasCommand(node)) return node;
      last_of_variant = node;
    } else if (first_other == nullptr) {
      first_other = node;
    }
  }
  return last_of_variant != nullptr ? last_of_variant : first_other;
}

uint32_t ScaleNumberToValue(DriverContext* context, uint64_t item, const ItemNode* node, uint32_t number) {
  const NumericRecord* numeric = NumericOf(node);
  if (numeric == nullptr || number == 0) return number;
  const uint64_t n = numeric->multiplier;
  const uint64_t d = numeric->divisor;
  if (n == 0 || d == 0) return number;
  uint64_t value = 0;
  if (SpecialOf(context, item) == kSpecialResolutionScaled) {
    const uint64_t resolution = DstResolution(context);
    if (resolution == 0) return number;
    value = uint64_t{number} * d * 1200 / (n * resolution);
  } else {
    value = uint64_t{number} * d / n;
  }
  if (value == 0) return 1;
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

uint32_t ScaleValueToNumber(DriverContext* context, uint64_t item, const ItemNode* node, uint32_t value) {
  const NumericRecord* numeric = NumericOf(node);
  if (numeric == nullptr) return 0;
  const uint64_t n = numeric->multiplier;
  const uint64_t d = numeric->divisor;
  if (n == 0 || d == 0 || value == 0) return value;
  uint64_t number = 0;
  if (SpecialOf(context, item) == kSpecialResolutionScaled) {
    const uint64_t resolution = DstResolution(context);
    if (resolution == 0) return value;
    number = uint64_t{value} * n * resolution / (d * 1200);
  } else {
    number = uint64_t{value} * n / d;
  }
  if (number == 0) return 1;
  return number > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(number);
}

int64_t ParseNodeValue(DriverContext* context, const CommandDefinition* definition, const ItemNode* node,
                       const char* text, bool* ok) {
  if (ok != nullptr) *ok = false;
  if (definition == nullptr || text == nullptr) return 0;
  switch (definition->kind) {
    case kValueKindEnum: {
      if (ok != nullptr) *ok = true;
      int walked = 0;
      for (const ListValueRecord* record = FirstListRecord(node); record != nullptr && walked < kMaxListRecords;
           record = LinkTarget<ListValueRecord>(record->next), ++walked) {
        const char* name = NodeText(record->text);
        if (name != nullptr && std::strcmp(name, text) == 0) return static_cast<int64_t>(record->value & 0xFFFF);
      }
      return 0;
    }
    case kValueKindBoolean: {
      if (ok != nullptr) *ok = true;
      const BooleanRecord* flag = BooleanOf(node);
      const char* name = flag != nullptr ? NodeText(flag->true_text) : nullptr;
      return name != nullptr && std::strcmp(name, text) == 0 ? 1 : 0;
    }
    case kValueKindNumber: {
      uint64_t number = 0;
      if (!ParseDigits(text, &number)) return 0;
      if (ok != nullptr) *ok = true;
      int64_t value = ScaleNumberToValue(context, definition->item, node, static_cast<uint32_t>(number));
      if (const NumericRecord* numeric = NumericOf(node)) {
        const int64_t low = numeric->minimum;
        const int64_t high = numeric->maximum;
        if (low <= high) value = value < low ? low : (value > high ? high : value);
      }
      return value;
    }
    case kValueKindText:
      if (ok != nullptr) *ok = true;
      return static_cast<int64_t>(QuotedTextValue(context, node, text));
    default:
      return 0;
  }
}

bool FormatNodeValue(DriverContext* context, uint32_t kind, uint64_t item, const ItemNode* node, uint64_t value,
                     char* text, size_t text_size) {
  if (text == nullptr || text_size == 0) return false;
  text[0] = '\0';
  const std::string out = ValueText(context, kind, item, node, value);
  if (out.empty() || out.size() + 1 > text_size) return false;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return true;
}

// ---------------------------------------------------------------- options

int IsCommandApplicable(ExcHandle* handle, const CommandDefinition* definition) {
  if (definition == nullptr) return 0;
  if (definition->item == 0) return (definition->flags & kCommandSpecial) != 0 ? 1 : 0;
  return Held(handle, definition->item) ? 1 : 0;
}

int IsOptionAvailable(DriverContext* context, const CommandDefinition* /*definition*/, const CommandOption* option) {
  if (option == nullptr) return 0;
  if ((option->flags & kOptionAlias) != 0 && option->conditions == nullptr) return 0;
  return EvalFieldConditionList(context, option->conditions) != 0 ? 1 : 0;
}

const CommandOption* FindOption(DriverContext* context, const CommandDefinition* definition, const char* name) {
  if (definition == nullptr || definition->values == nullptr || name == nullptr) return nullptr;
  const CommandOption* first = nullptr;
  for (uint64_t i = 0; i < definition->values->count; ++i) {
    const CommandOption& option = definition->values->entries[i];
    if (option.name == nullptr || std::strcmp(option.name, name) != 0) continue;
    if (EvalFieldConditionList(context, option.conditions) != 0) return &option;
    if (first == nullptr) first = &option;
  }
  return first;
}

// ---------------------------------------------------------------- apply

int32_t DuplexTypeFromBooklet(ExcHandle* handle, int32_t duplex_type) {
  if (!Held(handle, kBookletItem)) return duplex_type;
  return DuplexTypeForKind(HeldValue(handle, kBookletItem), duplex_type);
}

void RefreshHandleValues(ExcHandle* handle) {
  DriverContext* context = ContextOf(handle);
  if (context == nullptr) return;
  for (uint32_t id = 1; id <= kLastContextItem; ++id) {
    if (Held(handle, id)) Hold(handle, id, ContextValue(context, id));
  }
  if (Held(handle, items::tdmDuplexType) && Held(handle, kBookletItem)) {
    const int32_t duplex_type = HeldValue(handle, items::tdmDuplexType);
    const int32_t base = duplex_type - DirectionOffset(duplex_type);
    for (const BookletPair& pair : kBookletPairs) {
      if (pair.base == base) {
        Hold(handle, kBookletItem, pair.kind);
        break;
      }
    }
  }
}

void SetHandleItemValue(ExcHandle* handle, uint32_t item, int32_t value, int mode) {
  DriverContext* context = ContextOf(handle);
  if (handle == nullptr || item == 0 || item > kHandleItemCount) return;
  if (mode == kApplyRules && Held(handle, item) && HeldValue(handle, item) == value) return;
  Hold(handle, item, value);
  if (item <= kLastContextItem && context != nullptr) WriteContextValue(context, item, value);
  if (mode != kApplyRules) return;
  if (item <= kLastContextItem && context != nullptr) RunActionsForItem(context, item);
  RefreshHandleValues(handle);
}

int32_t ApplyCommandLine(ExcHandle* handle, const CommandDefinition* definition, const char* /*key*/,
                         const char* value, int mode) {
  DriverContext* context = ContextOf(handle);
  if (context == nullptr || definition == nullptr || value == nullptr) return 0;
  const uint64_t item = definition->item;
  if ((definition->flags & kCommandDescribed) != 0) {
    if (item == 0 || item > kLastContextItem) return 0;  // only settings of the context take a value
    const ItemNode* node = FindRuleNodeByKey(context, item, definition->variant);
    if (node == nullptr) return 0;
    bool ok = false;
    const int64_t ui_value = ParseNodeValue(context, definition, node, value, &ok);
    if (!ok) return 0;
    if (definition->kind == kValueKindText) {
      // A quoted text: the item's text between the quotes.
      std::string inner(value);
      if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') inner = inner.substr(1, inner.size() - 2);
      std::vector<WCHAR> wide(inner.size() + 1, 0);
      ConvertAnsiToWide(wide.data(), inner.c_str(), static_cast<int>(wide.size()));
      SetItemTextByNumber(context, static_cast<ItemNumber>(item), wide.data());
    } else {
      SetItemValueMapped(context, static_cast<ItemNumber>(item), static_cast<uint64_t>(ui_value));
    }
    const int32_t read_back = ContextValue(context, item);
    if (mode == kApplyRules && !(Held(handle, item) && HeldValue(handle, item) == read_back)) {
      RunActionsForItem(context, item);
    }
    Hold(handle, item, read_back);
    return 0;
  }
  if (definition->values == nullptr || item == 0) return 0;  // the force-feed key changes nothing
  const CommandOption* option = FindOption(context, definition, value);
  if (option == nullptr) return 0;
  // An update to a value the printer does not offer is refused: the key
  // keeps its value and the change text turns the request back.
  if (mode == kApplyRules && !IsOptionOffered(context, definition, *option)) return 0;
  for (const ConditionTerm* term = option->assignments; term != nullptr; term = term->next) {
    SetHandleItemValue(handle, term->item, static_cast<int32_t>(term->value), mode);
  }
  if ((option->flags & kOptionOff) != 0) {
    Hold(handle, item, item <= kLastContextItem ? ContextValue(context, item) : HeldValue(handle, item));
    return 0;
  }
  auto stored = static_cast<int32_t>(option->value);
  if ((definition->flags & kCommandDuplexType) != 0) stored = DuplexTypeFromBooklet(handle, stored);
  if ((definition->flags & kCommandBooklet) != 0 && Held(handle, items::tdmDuplexType)) {
    // The duplex type first, re-based on the new kind: a refresh in rule
    // mode derives the kind from the duplex type it finds.
    const int32_t duplex_type = DuplexTypeForKind(stored, HeldValue(handle, items::tdmDuplexType));
    SetHandleItemValue(handle, items::tdmDuplexType, duplex_type, mode);
    SetHandleItemValue(handle, kBookletItem, stored, mode);
  }
  SetHandleItemValue(handle, static_cast<uint32_t>(item), stored, mode);
  return 0;
}

// ---------------------------------------------------------------- compose, diff, merge

int32_t ComposeAllCommands(CommandTextBuffer* buffer, ExcHandle* handle) {
  if (buffer == nullptr) return -1;
  const CommandDefinitionTable* table = GetItemValueListTable();
  std::vector<bool> done(table->count, false);
  for (uint32_t id = 1; id <= kHandleItemCount && handle != nullptr; ++id) {
    if (!Held(handle, id)) continue;
    const CommandDefinition* definition = ComposingDefinition(id);
    if (definition == nullptr) continue;
    const auto index = static_cast<size_t>(definition - table->rows);
    if (done[index]) continue;
    done[index] = true;
    if ((definition->flags & kCommandOptionList) != 0) {
      ComposeOptionLine(buffer, handle, definition);
    } else if ((definition->flags & kCommandDescribed) != 0) {
      ComposeValueLine(buffer, handle, definition);
    }
  }
  buffer->AppendTerminator();
  return buffer->failed() ? -1 : 0;
}

int32_t DiffCommandTexts(CommandTextBuffer* buffer, const char* base, const char* composed, const char* applied) {
  if (buffer == nullptr) return -1;
  if (base == nullptr || *base == '\0' || composed == nullptr) return buffer->failed() ? -1 : 0;
  // The composed keys' values in the base and in the applied text, each
  // text walked once. The base's value of a key is its last line, the one
  // the base applied last; the applied text's is its first line.
  KeyValues base_values;
  ForEachPjlLine(composed, [&](std::string_view key, std::string_view) { base_values.try_emplace(std::string(key)); });
  KeyValues applied_values = base_values;
  ReadKeyValues(base, true, &base_values);
  ReadKeyValues(applied, false, &applied_values);
  ForEachPjlLine(composed, [&](std::string_view key, std::string_view value) {
    const std::string& base_value = base_values.find(key)->second;
    if (base_value.empty()) return;
    const std::string& applied_value = applied_values.find(key)->second;
    const bool applied_sets_key = !applied_value.empty();
    if (base_value != value) {
      if (applied_sets_key && applied_value == value) return;
      AppendLine(buffer, key, value);
    } else if (applied_sets_key && applied_value != value) {
      AppendLine(buffer, key, value);
    }
  });
  return buffer->failed() ? -1 : 0;
}

int32_t MergeCommandTexts(CommandTextBuffer* buffer, ExcHandle* handle, const char* old_base, const char* composed,
                          const char* applied) {
  if (buffer == nullptr) return -1;
  if (old_base == nullptr) return buffer->failed() ? -1 : 0;
  KeyValues composed_values;
  ForEachPjlLine(composed, [&](std::string_view key, std::string_view value) {
    composed_values.try_emplace(std::string(key), value);
  });
  // With an applied text, a base key the composition lacks but a command
  // definition knows keeps a line: with the applied text's value for it,
  // else with the base's own (its last line).
  KeyValues kept;
  if (applied != nullptr) {
    ForEachPjlLine(old_base, [&](std::string_view key, std::string_view value) {
      if (composed_values.find(key) != composed_values.end()) return;
      auto found = kept.find(key);
      if (found == kept.end()) {
        std::string name(key);
        // A row of an installed-option item (a value the printer reports)
        // is never held, so its line goes as a printer-value key's does.
        const CommandDefinition* definition = FindCommandByKey(handle, name.c_str(), kUsageCommand);
        if (definition == nullptr || definition->item > kHandleItemCount) return;
        found = kept.try_emplace(std::move(name)).first;
      }
      found->second.assign(value);
    });
    KeyValues applied_values;
    for (const auto& entry : kept) applied_values.try_emplace(entry.first);
    ReadKeyValues(applied, false, &applied_values);
    for (auto& entry : kept) {
      const std::string& value = applied_values.find(entry.first)->second;
      if (!value.empty()) entry.second = value;
    }
  }
  // Each key once, at its first line in the base; other keys go.
  KeySet written;
  ForEachPjlLine(old_base, [&](std::string_view key, std::string_view) {
    if (written.find(key) != written.end()) return;
    auto found = composed_values.find(key);
    if (found == composed_values.end()) {
      found = kept.find(key);
      if (found == kept.end()) return;
    }
    AppendLine(buffer, key, found->second);
    written.insert(found->first);
  });
  return buffer->failed() ? -1 : 0;
}

int32_t RebuildCommandBase(ExcHandle* handle, const char* applied) {
  DriverContext* context = ContextOf(handle);
  if (context == nullptr) return -1;
  RecomputeDependentFields(context);
  RefreshHandleValues(handle);
  CommandTextBuffer composed;
  if (ComposeAllCommands(&composed, handle) != 0) return -1;
  const char* base = handle->base_length > 0 ? handle->base_text : nullptr;
  CommandTextBuffer change;
  if (DiffCommandTexts(&change, base, composed.data(), applied) != 0) return -1;
  CommandTextBuffer merged;
  if (MergeCommandTexts(&merged, handle, base, composed.data(), applied) != 0) return -1;
  // Everything is built: only now is the handle changed, both texts in one
  // step, so that a copy that cannot be made leaves the old base and a
  // pending change as they were. A merge that kept no line drops the base;
  // no change keeps the pending one.
  const bool changed = change.length() > 0;
  if (!StoreExcCommandTexts(handle, merged.length() > 0 ? merged.data() : nullptr, merged.length() + 1,
                            changed ? change.data() : nullptr, change.length() + 1)) {
    return -1;
  }
  return changed ? 1 : 0;
}

// ---------------------------------------------------------------- trials and value lists

int TryCommandOption(ExcHandle* handle, const CommandDefinition* definition, const CommandOption* option) {
  DriverContext* context = ContextOf(handle);
  if (context == nullptr || definition == nullptr || option == nullptr) return 0;
  if (handle->base_length <= 0 || handle->base_text == nullptr) return 0;
  if (!IsOptionAvailable(context, definition, option)) return 0;
  SettingsSnapshot snapshot;
  if (!snapshot.Take(context)) return 0;
  HandleArrays arrays;
  arrays.Take(handle);

  const uint64_t item = definition->item;
  if ((option->flags & kOptionOff) == 0 && item != 0 && item <= kHandleItemCount) {
    if (item <= kLastContextItem) WriteContextValue(context, item, static_cast<int32_t>(option->value));
    Hold(handle, item, static_cast<int32_t>(option->value));
  }
  for (const ConditionTerm* term = option->assignments; term != nullptr; term = term->next) {
    if (term->item <= kLastContextItem) WriteContextValue(context, term->item, static_cast<int32_t>(term->value));
    Hold(handle, term->item, static_cast<int32_t>(term->value));
  }
  CommandTextBuffer applied;
  AppendPjlSetLine(&applied, definition->key, option->name);
  if ((definition->flags & kCommandBooklet) != 0 && Held(handle, items::tdmDuplexType)) {
    WriteContextValue(context, items::tdmDuplexType,
                      DuplexTypeFromBooklet(handle, HeldValue(handle, items::tdmDuplexType)));
  }
  RecomputeDependentFields(context);
  RefreshHandleValues(handle);
  CommandTextBuffer composed;
  CommandTextBuffer change;
  const bool built = ComposeAllCommands(&composed, handle) == 0 && !applied.failed() &&
                     DiffCommandTexts(&change, handle->base_text, composed.data(), applied.data()) == 0;

  snapshot.Restore(context);
  arrays.Restore(handle);
  return built && change.length() == 0 ? 1 : 0;
}

int64_t ClampTrialNumber(ExcHandle* handle, uint64_t item, int64_t value) {
  DriverContext* context = ContextOf(handle);
  if (context == nullptr || item == 0 || item > kLastContextItem) return value;
  SettingsSnapshot snapshot;
  if (!snapshot.Take(context)) return value;
  SetItemValueMapped(context, static_cast<ItemNumber>(item), static_cast<uint64_t>(value));
  RecomputeDependentFields(context);
  const auto read_back = static_cast<int32_t>(GetItemValueMapped(context, static_cast<ItemNumber>(item)));
  const auto clamped = static_cast<int64_t>(read_back);
  snapshot.Restore(context);
  return clamped;
}

int IsShortEdgeFeed(DriverContext* context) { return FinishingFeedDirection(context) == 1 ? 1 : 0; }
int IsLongEdgeFeed(DriverContext* context) { return FinishingFeedDirection(context) == 2 ? 1 : 0; }

int32_t ListEnumValues(ExcHandle* handle, const CommandDefinition* definition, int tested, CommandTextBuffer* buffer) {
  if (buffer == nullptr) return -1;
  DriverContext* context = ContextOf(handle);
  if (definition == nullptr || context == nullptr) return FinishList(buffer);
  if ((definition->flags & kCommandForceFeed) != 0) {
    if (!tested) {
      for (const char* name : kForceFeedNames) AppendName(buffer, name);
    } else if (Held(handle, items::tdmFuncSelectStaple) || Held(handle, items::tdmFuncSelectPunch)) {
      const char* name = IsShortEdgeFeed(context) != 0  ? kForceFeedNames[0]
                         : IsLongEdgeFeed(context) != 0 ? kForceFeedNames[1]
                                                        : kForceFeedNames[2];
      AppendName(buffer, name);
    }
    return FinishList(buffer);
  }
  if (definition->values == nullptr) {
    // A described row holds no value on a handle: only its untested list
    // names the values.
    if (!tested) AppendNodeValueNames(buffer, context, definition);
    return FinishList(buffer);
  }
  for (uint64_t i = 0; i < definition->values->count; ++i) {
    const CommandOption& option = definition->values->entries[i];
    if (!tested) {
      if ((option.flags & kOptionAlias) != 0 || !IsOptionOfModel(context, definition, option)) continue;
      if ((definition->usage & kUsagePrinterOption) != 0 && !EvalOptionConditionList(context, option.conditions)) {
        continue;
      }
    } else {
      if ((option.flags & kOptionAlias) != 0 && option.conditions == nullptr) continue;
      // An update to a value the printer does not offer is turned back, so
      // the tested list leaves it out; the untested list holds every value
      // of this model.
      if (!IsOptionOffered(context, definition, option)) continue;
      if (!TryCommandOption(handle, definition, &option)) continue;
    }
    AppendNameOnce(buffer, option.name);
  }
  return FinishList(buffer);
}

int32_t ListNumberRange(ExcHandle* handle, const CommandDefinition* definition, int tested,
                        CommandTextBuffer* buffer) {
  if (buffer == nullptr) return -1;
  DriverContext* context = ContextOf(handle);
  if (definition == nullptr || context == nullptr) return FinishList(buffer);
  if (tested && !EvalFieldConditionList(context, definition->option_conditions)) return FinishList(buffer);
  const ItemNode* node = FindRuleNodeByKey(context, definition->item, definition->variant);
  const NumericRecord* numeric = NumericOf(node);
  if (numeric == nullptr) return FinishList(buffer);
  int64_t minimum = numeric->minimum;
  int64_t maximum = numeric->maximum;
  const int64_t third = numeric->number7;
  if (tested) {
    minimum = ClampTrialNumber(handle, definition->item, minimum);
    maximum = ClampTrialNumber(handle, definition->item, maximum);
  }
  for (int64_t v : {minimum, maximum, third}) {
    const std::string text = ValueText(context, kValueKindNumber, definition->item, node, static_cast<uint64_t>(v));
    AppendName(buffer, text.empty() ? "0" : text.c_str());
  }
  return FinishList(buffer);
}

int32_t ListPrinterOptions(DriverContext* context, const CommandDefinition* definition, CommandTextBuffer* buffer) {
  if (buffer == nullptr) return -1;
  if (context == nullptr || definition == nullptr) return FinishList(buffer);
  if (definition->values == nullptr) {
    AppendNodeValueNames(buffer, context, definition);
    return FinishList(buffer);
  }
  for (uint64_t i = 0; i < definition->values->count; ++i) {
    const CommandOption& option = definition->values->entries[i];
    if (IsOptionAvailable(context, definition, &option)) AppendName(buffer, option.name);
  }
  return FinishList(buffer);
}

int32_t PrinterValueText(DriverContext* context, const CommandDefinition* definition, int32_t buffer_size,
                         char* buffer, int32_t* out_size) {
  if (out_size != nullptr) *out_size = 0;
  if (context == nullptr || definition == nullptr) return 0;
  std::string text;
  if (definition->item == items::tdmUserCode) {
    const std::string code = ItemAnsiText(context, definition->item);
    if (!code.empty()) text = "\"" + code + "\"";
  } else if ((definition->flags & kCommandDescribed) != 0) {
    const ItemNode* node = FindRuleNodeByKey(context, definition->item, definition->variant);
    text = ValueText(context, definition->kind, definition->item, node,
                     GetItemValueMapped(context, static_cast<ItemNumber>(definition->item)));
  } else if (definition->values != nullptr) {
    const auto value = static_cast<uint32_t>(GetItemValue(context, static_cast<ItemNumber>(definition->item)));
    for (uint64_t i = 0; i < definition->values->count; ++i) {
      const CommandOption& option = definition->values->entries[i];
      if (static_cast<uint32_t>(option.value) == value && option.name != nullptr) {
        text = option.name;
        break;
      }
    }
  }
  if (text.empty()) return 0;
  const auto needed = static_cast<int32_t>(text.size() + 1);
  if (out_size != nullptr) *out_size = needed;
  if (buffer == nullptr || buffer_size < needed) return 1;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

int32_t ComposeWatermarkCommands(CommandTextBuffer* buffer, DriverContext* context, int32_t stamp_kind) {
  if (buffer == nullptr) return -1;
  if (context == nullptr) return buffer->failed() ? -1 : 0;
  const WatermarkCommandTable table = GetWatermarkCommandTable();
  const int32_t start = buffer->length();
  for (int32_t i = 0; i < table.count; ++i) {
    const WatermarkCommandRow& row = table.rows[i];
    if (static_cast<int32_t>(row.selector) != stamp_kind && (row.selector & 0xF0) == 0) continue;
    if (row.kind == kValueKindLiteral) {
      AppendPjlSetLine(buffer, "WMKORDER", "PAPER");
      continue;
    }
    const ItemNode* node = FindRuleNodeByKey(context, row.item, 0);
    const OptionCommand* command = NodeCommand(node);
    if (command == nullptr) continue;
    const char* prefix = NodeText(command->first_text);
    const char* suffix = NodeText(command->second_text);
    const int32_t mark = buffer->length();
    if (prefix != nullptr) {
      size_t length = std::strlen(prefix);
      if (length > 0 && prefix[length - 1] == '"') --length;
      buffer->Append(prefix, length);
    }
    const uint64_t value = GetItemValueMapped(context, row.item);
    const std::string text = ValueText(context, row.kind, row.item, node, value);
    if (text.empty()) {
      buffer->Truncate(mark);
      continue;
    }
    buffer->Append(text.c_str(), text.size());
    if (suffix != nullptr) buffer->Append(suffix[0] == '"' ? suffix + 1 : suffix);
    if (row.skip != 0 && !(row.item == items::wdmWmPage && value != 0)) i += static_cast<int32_t>(row.skip);
  }
  if (buffer->length() > start) buffer->AppendTerminator();
  return buffer->failed() ? -1 : 0;
}

int32_t ListAllowedOptionNames(DriverContext* context, ItemNumber item, uint32_t buffer_size, char* buffer,
                               uint32_t* out_size) {
  if (out_size != nullptr) *out_size = 0;
  if (context == nullptr || item == 0) return 0;
  const CommandDefinition* definition = nullptr;
  const CommandDefinitionTable* table = GetItemValueListTable(context);
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->rows[i].item == item) {
      definition = &table->rows[i];
      break;
    }
  }
  if (definition == nullptr || (definition->usage & (kUsageCommand | kUsagePrinterOption)) == 0) return 0;
  if ((definition->usage & kUsagePrinterOption) != 0 && definition->option_conditions != nullptr &&
      !EvalOptionConditionList(context, definition->option_conditions)) {
    return 0;
  }
  if (definition->values == nullptr || definition->values->count == 0) return 0;
  CommandTextBuffer names;
  for (uint64_t i = 0; i < definition->values->count; ++i) {
    const CommandOption& option = definition->values->entries[i];
    if (TrySetValue(context, definition, &option)) AppendName(&names, option.name);
  }
  if (names.failed()) return -1;
  if (names.length() == 0) return 0;
  const auto needed = static_cast<uint32_t>(names.length()) + 1;
  if (out_size != nullptr) *out_size = needed;
  if (buffer == nullptr || buffer_size < needed) return 1;
  std::memcpy(buffer, names.data(), static_cast<size_t>(names.length()));
  buffer[names.length()] = '\0';
  return 0;
}

// The UI keyword handlers of the model-description reader: OpenUI blocks and
// their value lines, defaults, numeric and string ranges, paper, slot and
// font values, option commands, command groups, font lists, command strings,
// the file version and the DLL names. Every handler works on the statement's
// tokens in place, bounded by their terminators, and records into the parse
// tree with process-heap blocks.
#include "code64/common/model/ui_keywords.h"

#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/parse_lookup.h"
#include "code64/common/model/rule_compiler.h"
#include "platform/win32.h"

namespace {

void* HeapZero(size_t size) { return ParseHeapAlloc(size); }
void HeapFreeBlock(const void* block) { ParseHeapFree(block); }

template <typename T>
T* Ptr(uint64_t link) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(link));
}
uint64_t Link(const void* p) { return reinterpret_cast<uintptr_t>(p); }

char* HeapCopyText(const char* text, size_t size) {
  auto* copy = static_cast<char*>(HeapZero(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

const NameValueRow kUiTypeNames[] = {
    {"PickOne", 0x1},    {"PickMany", 0x2},   {"Boolean", 0x4},      {"Numeric", 0x8},
    {"String", 0x10},    {"PickPage", 0x101}, {"PickSlot", 0x201},   {"FontTbl", 0x401},
    {"Identity", 0x1000}, {"TypeUnknown", 0x2000}, {nullptr, 0x1},
};
const NameValueRow kStringTypeNames[] = {
    {"MultiByte", 0x1}, {"ASCII", 0x2}, {"Numeric", 0x4}, {"Capital", 0x8}, {"Small", 0x10}, {nullptr, 0x1},
};
const NameValueRow kStringShowNames[] = {
    {"Password", 0x100}, {"ShowCapital", 0x200}, {"ShowSmall", 0x400}, {nullptr, 0},
};
const NameValueRow kGroupEntryWords[] = {{"Command", 1}, {"Type", 2}, {nullptr, 0}};
const NameValueRow kGroupEntryTypes[] = {{"GroupType", 1}, {"StringType", 2}, {"FontType", 4}, {nullptr, 0}};
const NameValueRow kCommandGroupNames[] = {
    {"JobStart", 1}, {"JobEnd", 2}, {"PageStart", 3}, {"PageEnd", 4}, {"DocReset", 5}, {nullptr, 0},
};

constexpr uint16_t kUiBoolean = 0x4;
constexpr uint16_t kUiNumeric = 0x8;
constexpr uint16_t kUiString = 0x10;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\r'; }

// Starts a handler's reading of a token at its first character.
TokenBuffer* Rewind(TokenBuffer* token) {
  token->length = 0;
  return token;
}
char At(const TokenBuffer* token) { return token->text[token->length]; }
void SkipSpace(TokenBuffer* token) {
  while (At(token) != '\0' && IsSpace(At(token))) ++token->length;
}
void SkipBlanks(TokenBuffer* token) {
  while (IsBlank(At(token))) ++token->length;
}

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Field ranges of the numbers the handlers store.
template <typename Field>
bool Fits(int32_t value) {
  return std::in_range<Field>(value);
}

// The next quoted string decoded into a new heap text; reports the character
// after the closing quote (0 at the end). *copy is null for an empty string.
int DecodeCopy(TokenBuffer* token, char** copy) {
  char* text = nullptr;
  uint32_t size = 0;
  const int after = DecodeQuotedString(token, &text, &size);
  *copy = text != nullptr ? HeapCopyText(text, size) : nullptr;
  return after;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

// Lookups of the lists the UI keyword handlers build, so that no statement
// walks what the statements before it built. Nodes and value records are
// only ever appended during the parse, so each lookup keeps the first node
// (or record) entered under its key, as a walk from the head would find it.
// A value list is known by its first record, which every node that shares
// the list links to.
struct UiParseIndex {
  struct ValueKey {
    uint64_t head;
    uint16_t value;
    bool operator==(const ValueKey&) const = default;
  };
  struct ValueKeyHash {
    size_t operator()(const ValueKey& key) const {
      return std::hash<uint64_t>()(key.head * 0x9E3779B97F4A7C15ull + key.value);
    }
  };
  struct ValueAt {
    ListValueRecord* record;
    int32_t position;  // from 0 in its list
  };

  ItemNode* tail = nullptr;
  // Each variant node and each OptionCommand record adds an entry to these,
  // so they are tables of one array each (parse_lookup.h).
  ParseLookup<uint16_t, ItemNode*> first_by_symbol;
  ParseLookup<uint32_t, ItemNode*> first_by_symbol_and_key;
  ParseLookup<uint16_t, ItemNode*> first_by_item;
  // Nodes linking each OptionCommand record.
  ParseLookup<uint64_t, uint32_t> option_users;
  // The first node under the symbol and key of the node appended last: the
  // own node of the open block, which its statements ask for.
  uint32_t last_own_key = 0;
  ItemNode* last_own_node = nullptr;
  // The records of each value list in list order, and each record by value.
  std::unordered_map<uint64_t, std::vector<ListValueRecord*>> lists;
  std::unordered_map<ValueKey, ValueAt, ValueKeyHash> values;
  // The last margin record of each PickPage value.
  std::unordered_map<const PageValueRecord*, MarginRecord*> margin_tails;
  CommandStringEntry* last_command_string = nullptr;
};

namespace {

uint32_t SymbolAndKey(int16_t symbol, int16_t key) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(symbol)) << 16) | static_cast<uint16_t>(key);
}

template <typename Map, typename Key>
auto Lookup(const Map& map, const Key& key) -> typename Map::mapped_type {
  const auto found = map.find(key);
  return found == map.end() ? typename Map::mapped_type{} : found->second;
}
template <typename Key, typename Value, typename K>
Value Lookup(const ParseLookup<Key, Value>& lookup, K key) {
  const Value* found = lookup.Find(static_cast<Key>(key));
  return found == nullptr ? Value{} : *found;
}

// The state's index, made on first use; null (the parse failing) when
// memory runs out.
UiParseIndex* IndexOf(ParseState* state) {
  if (state->node_index == nullptr) {
    state->node_index = new (std::nothrow) UiParseIndex();
    if (state->node_index == nullptr) NoteParseAllocationFailure();
  }
  return state->node_index;
}

ItemNode* FindNodeBySymbol(ParseState* state, int16_t symbol) {
  const UiParseIndex* index = state->node_index;
  return index == nullptr ? nullptr : Lookup(index->first_by_symbol, symbol);
}

// The open block's own node: its symbol id and shared-values key.
ItemNode* FindOwnNode(ParseState* state) {
  const UiParseIndex* index = state->node_index;
  if (state->current_ui_key == nullptr || index == nullptr) return nullptr;
  const uint32_t own_key = SymbolAndKey(state->current_symbol_id, state->current_variant);
  if (index->last_own_node != nullptr && index->last_own_key == own_key) return index->last_own_node;
  return Lookup(index->first_by_symbol_and_key, own_key);
}

// The open block's first node (the one that holds the values).
ItemNode* FindBlockNode(ParseState* state) {
  if (state->current_ui_key == nullptr) return nullptr;
  return FindNodeBySymbol(state, state->current_symbol_id);
}

// Appends the node at the tail of the node list and enters it in the
// lookups; false (nothing changed) when memory runs out.
bool AppendNode(ParseState* state, ItemNode* node) {
  UiParseIndex* index = IndexOf(state);
  if (index == nullptr) return false;
  const uint32_t own_key = SymbolAndKey(node->symbol_id, node->shared_key);
  const auto symbol = static_cast<uint16_t>(node->symbol_id.get());
  const auto item = static_cast<uint16_t>(node->item.get());
  ItemNode* own_node = nullptr;
  try {
    index->first_by_symbol.Emplace(symbol, node);
    own_node = *index->first_by_symbol_and_key.Emplace(own_key, node).first;
    index->first_by_item.Emplace(item, node);
    if (node->option_command.get() != 0) ++*index->option_users.Emplace(node->option_command, 0).first;
  } catch (const std::bad_alloc&) {
    // The node is not appended: no lookup may keep it.
    auto forget = [node](auto& lookup, auto key) {
      if (ItemNode* const* found = lookup.Find(key); found != nullptr && *found == node) lookup.Erase(key);
    };
    forget(index->first_by_symbol, symbol);
    forget(index->first_by_symbol_and_key, own_key);
    forget(index->first_by_item, item);
    NoteParseAllocationFailure();
    return false;
  }
  index->last_own_key = own_key;
  index->last_own_node = own_node;
  if (index->tail == nullptr) {
    state->header->node_list = Link(node);
  } else {
    index->tail->next = Link(node);
  }
  index->tail = node;
  return true;
}

// The value record of `value` in the node's list, or null.
ListValueRecord* FindValueRecord(ParseState* state, const ItemNode* node, uint16_t value) {
  const UiParseIndex* index = state->node_index;
  if (index == nullptr || node->values.get() == 0) return nullptr;
  return Lookup(index->values, UiParseIndex::ValueKey{node->values, value}).record;
}

// Appends a new record at the end of the node's list; false (nothing
// changed) when memory runs out.
bool AppendValueRecord(ParseState* state, ItemNode* node, ListValueRecord* record) {
  UiParseIndex* index = IndexOf(state);
  if (index == nullptr) return false;
  const uint64_t head = node->values.get() != 0 ? node->values.get() : Link(record);
  const UiParseIndex::ValueKey key{head, static_cast<uint16_t>(record->value.get())};
  std::vector<ListValueRecord*>* records = nullptr;
  try {
    records = &index->lists[head];
    records->push_back(record);
  } catch (const std::bad_alloc&) {
    NoteParseAllocationFailure();
    return false;
  }
  try {
    index->values.emplace(key, UiParseIndex::ValueAt{record, static_cast<int32_t>(records->size() - 1)});
  } catch (const std::bad_alloc&) {
    records->pop_back();  // no lookup may keep a record that is not linked
    NoteParseAllocationFailure();
    return false;
  }
  if (records->size() == 1) {
    node->values = Link(record);
  } else {
    (*records)[records->size() - 2]->next = Link(record);
  }
  return true;
}

// Appends a margin record at the end of the value's margin list; false
// (nothing changed) when memory runs out.
bool AppendMargin(ParseState* state, PageValueRecord* record, MarginRecord* margin) {
  UiParseIndex* index = IndexOf(state);
  if (index == nullptr) return false;
  try {
    MarginRecord*& tail = index->margin_tails[record];
    if (tail == nullptr) {
      record->margins = Link(margin);
    } else {
      tail->next = Link(margin);
    }
    tail = margin;
  } catch (const std::bad_alloc&) {
    NoteParseAllocationFailure();
    return false;
  }
  return true;
}

// The record of the value named `name` in the block node of type `type`.
template <typename T>
T* FindNamedValue(ParseState* state, uint16_t type, const char* name) {
  ItemNode* node = FindBlockNode(state);
  if (node == nullptr || UiTypeOf(node->type_word) != type) return nullptr;
  const EnumNameRow* row = FindEnumNameByName(name);
  if (row == nullptr) return nullptr;
  return reinterpret_cast<T*>(FindValueRecord(state, node, row->ui_value));
}

// Adds the value named `name` to a list node; the first definition of a
// value wins. False when the name is not found (the caller's list ends).
bool AddListValue(ParseState* state, ItemNode* node, const char* name, TokenBuffer* text_token) {
  const EnumNameRow* row = FindEnumNameByName(name);
  if (row == nullptr) return false;
  if (FindValueRecord(state, node, row->ui_value) != nullptr) return true;
  auto* record = static_cast<ListValueRecord*>(HeapZero(ValueRecordSize(node->type_word)));
  if (record == nullptr) return true;
  record->value = row->ui_value;
  if (text_token != nullptr) {
    char* text = nullptr;
    DecodeCopy(text_token, &text);
    record->text = Link(text);
  }
  if (!AppendValueRecord(state, node, record)) {
    HeapFreeBlock(Ptr<char>(record->text));
    HeapFreeBlock(record);
  }
  return true;
}

template <typename T>
T* SingleRecord(ItemNode* node) {
  if (node->values.get() == 0) node->values = Link(HeapZero(sizeof(T)));
  return Ptr<T>(node->values);
}

// ---------------------------------------------------------------------------
// Freeing

void FreeMargins(uint64_t link) {
  while (link != 0) {
    auto* margin = Ptr<MarginRecord>(link);
    link = margin->next;
    HeapFreeBlock(margin);
  }
}

void FreeFontPairs(FontValueRecord* record) {
  auto** names = Ptr<char*>(record->names);
  auto** substitutes = Ptr<char*>(record->substitutes);
  const int32_t count = record->pair_count;
  for (int32_t i = 0; i < count; ++i) {
    if (names != nullptr) HeapFreeBlock(names[i]);
    if (substitutes != nullptr) HeapFreeBlock(substitutes[i]);
  }
  HeapFreeBlock(names);
  HeapFreeBlock(substitutes);
  record->names = 0;
  record->substitutes = 0;
  record->pair_count = 0;
}

void FreeValues(uint16_t type_word, uint64_t link) {
  if (link == 0) return;
  const uint16_t type = UiTypeOf(type_word);
  if (IsListType(type_word)) {
    while (link != 0) {
      auto* record = Ptr<ListValueRecord>(link);
      link = record->next;
      HeapFreeBlock(Ptr<char>(record->text));
      if (type == kUiPickPage) FreeMargins(reinterpret_cast<PageValueRecord*>(record)->margins);
      if (type == kUiPickSlot) HeapFreeBlock(Ptr<uint16_t>(reinterpret_cast<SlotValueRecord*>(record)->papers));
      if (type == kUiFontTbl) FreeFontPairs(reinterpret_cast<FontValueRecord*>(record));
      HeapFreeBlock(record);
    }
    return;
  }
  if ((type & (kUiNumeric | kUiString)) == 0) {
    auto* record = Ptr<BooleanRecord>(link);
    HeapFreeBlock(Ptr<char>(record->true_text));
    HeapFreeBlock(Ptr<char>(record->false_text));
  }
  HeapFreeBlock(Ptr<void>(link));
}

void FreeOptionCommand(uint64_t link) {
  if (link == 0) return;
  auto* command = Ptr<OptionCommand>(link);
  HeapFreeBlock(Ptr<char>(command->first_text));
  HeapFreeBlock(Ptr<char>(command->second_text));
  HeapFreeBlock(command);
}

void FreeGroup(uint64_t link);

void FreeBranch(uint64_t link) {
  while (link != 0) {
    auto* entry = Ptr<GroupEntry>(link);
    link = entry->next;
    if (entry->kind.get() == kEntryNestedGroup) FreeGroup(reinterpret_cast<NestedGroupEntry*>(entry)->group);
    HeapFreeBlock(entry);
  }
}

void FreeGroup(uint64_t link) {
  if (link == 0) return;
  auto* group = Ptr<CommandGroup>(link);
  FreeBranch(group->main_branch);
  FreeBranch(group->else_branch);
  HeapFreeBlock(group);
}

void FreeFontList(LeU64* array_link, LeI32* count) {
  auto** entries = Ptr<FontListEntry*>(*array_link);
  if (entries != nullptr) {
    for (int32_t i = 0; i < count->get(); ++i) {
      if (entries[i] != nullptr) HeapFreeBlock(Ptr<char>(entries[i]->name));
      HeapFreeBlock(entries[i]);
    }
  }
  HeapFreeBlock(entries);
  *array_link = 0;
  *count = 0;
}

LeU64* GroupField(CompiledDescription* header, int32_t group) {
  switch (group) {
    case 1: return &header->job_start;
    case 2: return &header->job_end;
    case 3: return &header->page_start;
    case 4: return &header->page_end;
    case 5: return &header->doc_reset;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Braced entry lists ({ ... } { ... } }) of TTFS and the font lists

// Skips a quoted string from its opening quote, honouring "%" escapes as the
// decoder does; answers the position after the closing quote (or the end).
const char* SkipQuoted(const char* p) {
  ++p;
  while (*p != '\0' && *p != '"') {
    if (*p == '%' && p[1] != '\0') ++p;
    ++p;
  }
  return *p == '"' ? p + 1 : p;
}

// Counts the braced entries from the position, stopping at the list's
// closing brace: an upper bound for the entries the reading stores.
int32_t CountBracedEntries(const TokenBuffer* token) {
  const char* p = token->text + token->length;
  int32_t count = 0;
  for (;;) {
    while (*p != '\0' && IsSpace(*p)) ++p;
    if (*p != '{') break;
    ++p;
    while (*p != '\0' && *p != '}') p = *p == '"' ? SkipQuoted(p) : p + 1;
    if (*p != '}') break;
    ++count;
    ++p;
    while (*p != '\0' && IsSpace(*p)) ++p;
    if (*p == '}') break;
  }
  return count;
}

// Positions the token after the opening brace of an "IDList {" value; false
// when the value is not one.
bool EnterIdList(TokenBuffer* token) {
  char* word = nullptr;
  const int after = ReadTokenWord(token, &word);
  if (word == nullptr || std::strcmp(word, "IDList") != 0 || after == 0) return false;
  return after == '{' || SkipPastChar(token, '{');
}

// Moves into the next braced entry; false when none opens here.
bool EnterEntry(TokenBuffer* token) {
  SkipSpace(token);
  if (At(token) != '{') return false;
  ++token->length;
  return true;
}

// Moves past the entry's closing brace; false when none follows.
bool LeaveEntry(TokenBuffer* token) {
  SkipSpace(token);
  if (At(token) != '}') return false;
  ++token->length;
  return true;
}

// ---------------------------------------------------------------------------
// Command groups

struct GroupReader {
  TokenBuffer* token;
  bool stopped = false;  // everything ends where it stands
  // A number lay outside its field's range: the statement is refused.
  bool out_of_range = false;
};

// Stops the reading of a group at a number outside its field's range.
void StopOutOfRange(GroupReader* reader) {
  reader->out_of_range = true;
  reader->stopped = true;
}

// "Judge" and digits name a Judge by number, a bare name by the rule
// handlers' Judge name table.
int32_t JudgeReference(GroupReader* reader, const char* word) {
  int32_t number = 0;
  bool in_range = true;
  if (std::strncmp(word, "Judge", 5) == 0 && word[5] != '\0' && IsDecimalString(word + 5)) {
    in_range = ReadLeadingDecimal(word + 5, kInt32Max, &number);
  } else if (word[0] != '\0') {
    number = ResolveRuleReference(word, kRefJudge, &in_range);
  }
  if (!in_range) StopOutOfRange(reader);
  return number;
}

CommandGroup* ReadGroupBody(GroupReader* reader, int depth, int32_t condition);

void AppendEntry(LeU64** tail, GroupEntry* entry) {
  **tail = Link(entry);
  *tail = &entry->next;
}

// After a word whose terminator was `after`, passes an opening brace.
bool PassOpeningBrace(TokenBuffer* token, int after) {
  if (after == '{') return true;
  if (after == 0) return false;
  SkipSpace(token);
  if (At(token) != '{') return false;
  ++token->length;
  return true;
}

// A condition reference and its braced body as a kind-3 entry, or null.
GroupEntry* ReadNestedEntry(GroupReader* reader, int depth) {
  char* word = nullptr;
  const int after = ReadTokenWord(reader->token, &word);
  if (word == nullptr) return nullptr;
  const int32_t condition = JudgeReference(reader, word);
  if (reader->stopped || !PassOpeningBrace(reader->token, after)) return nullptr;
  CommandGroup* nested = ReadGroupBody(reader, depth + 1, condition);
  if (nested == nullptr) return nullptr;
  auto* entry = static_cast<NestedGroupEntry*>(HeapZero(sizeof(NestedGroupEntry)));
  if (entry == nullptr) {
    FreeGroup(Link(nested));
    return nullptr;
  }
  entry->head.kind = kEntryNestedGroup;
  entry->group = Link(nested);
  return &entry->head;
}

// One branch up to its closing brace; the first entry, or null.
GroupEntry* ReadBranch(GroupReader* reader, int depth) {
  TokenBuffer* token = reader->token;
  uint64_t first = 0;
  LeU64 head;
  head = 0;
  LeU64* tail = &head;
  while (!reader->stopped) {
    char* word = nullptr;
    int after = ReadTokenWord(token, &word);
    if (word == nullptr) break;
    const int32_t kind = FindNameValue(kGroupEntryWords, word);
    if (kind == 0 || after == 0 || !SkipPastChar(token, ':')) break;
    GroupEntry* entry = nullptr;
    if (kind == 1) {
      entry = ReadNestedEntry(reader, depth);
      after = ' ';
    } else {
      after = ReadTokenWord(token, &word);
      const int32_t type = word != nullptr ? FindNameValue(kGroupEntryTypes, word) : 0;
      if (type == 1 && after != 0) {
        after = ReadTokenWord(token, &word);
        const SymbolRow* row = FindSymbolByName(word);
        if (row == nullptr) {
          while (At(token) != '\0' && At(token) != '\n' && At(token) != '\r') ++token->length;
        } else {
          // The variant selector is a 16-bit field.
          int32_t variant = 0;
          bool in_range = true;
          if (after != 0 && after != '\n' && after != '\r' && after != '}') {
            SkipBlanks(token);
            const char c = At(token);
            if (c == '-' || (c >= '0' && c <= '9')) after = ReadTokenInteger(token, &variant, &in_range);
          }
          if (!in_range || !Fits<int16_t>(variant)) {
            StopOutOfRange(reader);
          } else if (auto* item = static_cast<ItemCommandEntry*>(HeapZero(sizeof(ItemCommandEntry)));
                     item != nullptr) {
            item->head.kind = kEntryItemCommand;
            item->symbol_id = row->id;
            item->variant = static_cast<int16_t>(variant);
            entry = &item->head;
          }
        }
      } else if (type == 2 && after != 0) {
        after = ReadTokenWord(token, &word);
        int32_t id = 0;
        if (!ReadLeadingDecimal(word, kInt32Max, &id)) StopOutOfRange(reader);
        if (id != 0) {
          auto* string = static_cast<StringCommandEntry*>(HeapZero(sizeof(StringCommandEntry)));
          if (string != nullptr) {
            string->head.kind = kEntryCommandString;
            string->length = static_cast<uint64_t>(static_cast<uint32_t>(id));
            entry = &string->head;
          }
        }
      } else if (type == 4) {
        entry = static_cast<GroupEntry*>(HeapZero(sizeof(GroupEntry)));
        if (entry != nullptr) entry->kind = kEntryFonts;
      }
    }
    if (entry != nullptr) AppendEntry(&tail, entry);
    // A closing brace that ended the last word closes the branch.
    if (after == '}') break;
    SkipSpace(token);
    if (At(token) == '}') {
      ++token->length;
      break;
    }
    if (At(token) == '\0') break;
  }
  first = head;
  return Ptr<GroupEntry>(first);
}

bool StartsWith(const TokenBuffer* token, const char* word) {
  return std::strncmp(token->text + token->length, word, std::strlen(word)) == 0;
}

// A group body after its opening brace; null when neither branch holds an
// entry.
CommandGroup* ReadGroupBody(GroupReader* reader, int depth, int32_t condition) {
  if (depth > kCommandGroupDepthLimit) {
    reader->stopped = true;
    return nullptr;
  }
  TokenBuffer* token = reader->token;
  GroupEntry* main_branch = ReadBranch(reader, depth);
  GroupEntry* else_branch = nullptr;
  if (condition != 0 && !reader->stopped) {
    SkipSpace(token);
    if (StartsWith(token, "ElseIf")) {
      if (SkipPastChar(token, ':')) else_branch = ReadNestedEntry(reader, depth);
    } else if (StartsWith(token, "Else")) {
      if (SkipPastChar(token, '{')) else_branch = ReadBranch(reader, depth);
    }
  }
  if (main_branch == nullptr && else_branch == nullptr) return nullptr;
  auto* group = static_cast<CommandGroup*>(HeapZero(sizeof(CommandGroup)));
  if (group == nullptr) {
    FreeBranch(Link(main_branch));
    FreeBranch(Link(else_branch));
    return nullptr;
  }
  group->condition = static_cast<uint64_t>(static_cast<uint32_t>(condition));
  group->main_branch = Link(main_branch);
  group->else_branch = Link(else_branch);
  return group;
}

// Reads the numbers of a NumericValue or PageValue list after its opening
// quote: the first always, each next one while the character after the
// previous one is neither the end nor a quote. False when one lies outside
// the 32-bit range.
bool ReadNumberList(TokenBuffer* token, int32_t* numbers, int count) {
  int read = 0;
  int after = 0;
  bool all_in_range = true;
  do {
    bool in_range = true;
    after = ReadTokenInteger(token, &numbers[read++], &in_range);
    all_in_range = all_in_range && in_range;
  } while (read < count && after != 0 && after != '"');
  return all_in_range;
}

}  // namespace

// ---------------------------------------------------------------------------
// Header keywords

int HandleFileVersion(ParseState* state, StatementTokens* tokens) {
  WCHAR version[kFileVersionMaxLength + 1] = {};
  ConvertAnsiToWide(version, tokens->value.text, static_cast<int>(kFileVersionMaxLength) + 1);
  SetFileVersion(*state->header, std::u16string_view(version));
  return 1;
}

static int SetDllName(LeU64* field, StatementTokens* tokens) {
  LPWSTR name = DecodedWideCopy(Rewind(&tokens->value));
  HeapFreeBlock(Ptr<void>(*field));
  *field = Link(name);
  return 1;
}

int HandleUIResDLLName(ParseState* state, StatementTokens* tokens) {
  return SetDllName(&state->header->ui_res_dll_name, tokens);
}

int HandleExcDepDLLName(ParseState* state, StatementTokens* tokens) {
  return SetDllName(&state->header->exc_dep_dll_name, tokens);
}

// ---------------------------------------------------------------------------
// OpenUI blocks

int HandleOpenUI(ParseState* state, StatementTokens* tokens) {
  if (state->current_ui_key != nullptr) return 0;
  const char* option = tokens->option.text;
  if (option[0] != '*') return 0;
  const char* key = option + 1;
  const SymbolRow* row = FindSymbolByName(key);
  if (row == nullptr) return 0;

  // The variant number becomes the node's 16-bit shared-values key.
  int32_t variant = 0;
  if (tokens->second_word.text[0] != '\0') {
    bool in_range = true;
    ReadTokenInteger(Rewind(&tokens->second_word), &variant, &in_range);
    if (!in_range || !Fits<int16_t>(variant)) return RefuseNumberOutOfRange(state);
  }
  ItemNode* base = variant != 0 ? FindNodeBySymbol(state, row->id) : nullptr;

  // A fresh node's type expression is read before anything is allocated.
  uint16_t type_word = 0;
  int16_t identity_symbol = 0;
  if (base == nullptr) {
    const char* p = tokens->value.text;
    while (IsSpace(*p)) ++p;
    const char* end = p;
    while (*end != '\0' && *end != '|' && !IsSpace(*end)) ++end;
    char type_name[kUiTypeWordCapacity];
    if (!CopyBoundedWord(std::string(p, end).c_str(), type_name, sizeof type_name)) return 0;
    type_word = static_cast<uint16_t>(FindNameValue(kUiTypeNames, type_name));
    if (std::strcmp(type_name, "Identity") == 0) {
      while (IsBlank(*end)) ++end;
      if (*end == '*') {
        const char* name = ++end;
        while (*end != '\0' && !IsSpace(*end)) ++end;
        const SymbolRow* shared = FindSymbolByName(std::string(name, end).c_str());
        if (shared != nullptr) identity_symbol = shared->id;
      }
    } else if (const char* bar = std::strchr(end, '|'); bar != nullptr) {
      const char* name = bar + 1;
      while (IsBlank(*name)) ++name;
      const char* name_end = name;
      while (*name_end != '\0' && !IsSpace(*name_end)) ++name_end;
      type_word = static_cast<uint16_t>(type_word | FindNameValue(kUiTypeNames, std::string(name, name_end).c_str()));
    }
  }

  if (!ChargeParseNodes(1)) return 0;
  auto* node = static_cast<ItemNode*>(HeapZero(sizeof(ItemNode)));
  const size_t key_size = std::strlen(key) + 1;
  char* key_copy = node != nullptr ? HeapCopyText(key, key_size) : nullptr;
  if (key_copy == nullptr) {
    HeapFreeBlock(node);
    return 0;
  }

  if (base != nullptr) {
    node->symbol_id = base->symbol_id;
    node->item = base->item;
    node->type_word = base->type_word;
    node->default_index = base->default_index;
    node->values = base->values;
    node->option_command = base->option_command;
    node->shared_key = static_cast<int16_t>(variant);
  } else {
    node->symbol_id = row->id;
    node->item = row->item;
    node->type_word = type_word;
    node->shared_key = identity_symbol;
    if ((type_word & kUiIdentity) != 0 && identity_symbol != 0) {
      if (const ItemNode* shared = FindNodeBySymbol(state, identity_symbol); shared != nullptr) {
        node->type_word = static_cast<uint16_t>(node->type_word | shared->type_word);
        node->default_index = shared->default_index;
        node->values = shared->values;
      }
    }
  }
  if (!AppendNode(state, node)) {
    HeapFreeBlock(key_copy);
    HeapFreeBlock(node);
    return 0;
  }
  if (base == nullptr) {
    const int slot = NodeSlotIndex(static_cast<uint32_t>(static_cast<uint16_t>(row->item)));
    if (slot >= 0) state->header->node_slots[slot] = Link(node);
  }
  state->current_ui_key = key_copy;
  state->current_symbol_id = node->symbol_id;
  state->current_variant = node->shared_key;
  return 1;
}

int HandleCloseUI(ParseState* state, StatementTokens* /*tokens*/) {
  if (ItemNode* node = FindOwnNode(state); node != nullptr && (node->type_word & 0x1) != 0) {
    const int16_t held = node->default_index;
    int32_t position = 0;
    int32_t count = 0;
    bool found = false;
    if (const UiParseIndex* index = state->node_index; index != nullptr && node->values.get() != 0) {
      if (const auto list = index->lists.find(node->values); list != index->lists.end()) {
        count = static_cast<int32_t>(list->second.size());
      }
      const auto at = Lookup(index->values, UiParseIndex::ValueKey{node->values, static_cast<uint16_t>(held)});
      found = at.record != nullptr;
      position = at.position;
    }
    if (!found && node->shared_key != 0 && held >= 0 && held < count) position = held;
    // A list longer than the field can count keeps its first positions.
    node->default_index = static_cast<int16_t>(Fits<int16_t>(position) ? position : 0);
  }
  HeapFreeBlock(state->current_ui_key);
  state->current_ui_key = nullptr;
  state->current_symbol_id = 0;
  state->current_variant = 0;
  state->keyword_hint = 0;
  return 1;
}

int HandleOptionLine(ParseState* state, StatementTokens* tokens) {
  ItemNode* node = FindBlockNode(state);
  if (node == nullptr) return 1;
  const uint16_t type = node->type_word;
  TokenBuffer* value = Rewind(&tokens->value);
  const bool has_value = value->text[0] != '\0';
  if (tokens->option.text[0] != '\0') {
    if (IsListType(type)) {
      AddListValue(state, node, tokens->option.text, has_value ? value : nullptr);
    } else if ((type & (kUiNumeric | kUiString)) == 0) {
      auto* record = SingleRecord<BooleanRecord>(node);
      if (record != nullptr && has_value) {
        char* text = nullptr;
        DecodeCopy(value, &text);
        LeU64& field = std::strcmp(tokens->option.text, "True") == 0 ? record->true_text : record->false_text;
        HeapFreeBlock(Ptr<char>(field));
        field = Link(text);
      }
    }
    return 1;
  }
  if (!IsListType(type) || !EnterIdList(value)) return 1;
  for (;;) {
    SkipSpace(value);
    const char c = At(value);
    if (c == '\0' || c == '}') break;
    char* name = nullptr;
    if (c == '{') {
      ++value->length;
      const int after = ReadTokenWord(value, &name);
      if (after == 0) break;
      // An entry closed right after its name has no command text.
      if (!AddListValue(state, node, name, after == '}' ? nullptr : value)) break;
      if (after != '}' && !LeaveEntry(value)) break;
    } else {
      const int after = ReadTokenWord(value, &name);
      if (after == 0 || !AddListValue(state, node, name, nullptr) || after == '}') break;
    }
  }
  return 1;
}

int HandleDefaultLine(ParseState* state, StatementTokens* tokens) {
  ItemNode* node = FindOwnNode(state);
  if (node == nullptr) return 1;
  const char* p = tokens->value.text;
  while (IsSpace(*p)) ++p;
  const char* end = p;
  while (*end != '\0' && !IsSpace(*end)) ++end;
  const std::string word(p, end);
  const uint16_t type = UiTypeOf(node->type_word);
  if ((node->type_word & 0x1) != 0) {
    if (const EnumNameRow* row = FindEnumNameByName(word.c_str()); row != nullptr) {
      node->default_index = static_cast<int16_t>(row->ui_value);
    }
  } else if (type == kUiBoolean) {
    if (auto* record = SingleRecord<BooleanRecord>(node); record != nullptr) {
      record->default_value = static_cast<uint64_t>(FindNameValue(kTruthNames, word.c_str()));
    }
  } else if (type == kUiString) {
    if (const EnumNameRow* row = FindEnumNameByName(word.c_str()); row != nullptr) {
      if (auto* record = SingleRecord<StringRecord>(node); record != nullptr) {
        record->default_value = static_cast<int16_t>(row->ui_value);
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Ranges and value details

int HandleNumericValue(ParseState* state, StatementTokens* tokens) {
  ItemNode* node = FindBlockNode(state);
  TokenBuffer* value = Rewind(&tokens->value);
  // Only a Numeric node holds a Numeric record: any other node's value link
  // has another layout.
  if (node == nullptr || UiTypeOf(node->type_word) != kUiNumeric || value->text[0] == '\0') return 1;
  // Every number is read and checked against its field before the record
  // changes: numbers 1, 2, 6 and 7 are signed 16-bit fields, 3 to 5 signed
  // 32-bit, the multiplier and divisor (8 and 9) unsigned 16-bit.
  int32_t numbers[9] = {};
  bool in_range = true;
  SkipSpace(value);
  if (At(value) != '"') ReadTokenInteger(value, &numbers[0], &in_range);
  if (SkipPastChar(value, '"') && !ReadNumberList(value, numbers + 1, 8)) in_range = false;
  if (!in_range || !Fits<int16_t>(numbers[0]) || !Fits<int16_t>(numbers[1]) || !Fits<int16_t>(numbers[5]) ||
      !Fits<int16_t>(numbers[6]) || !Fits<uint16_t>(numbers[7]) || !Fits<uint16_t>(numbers[8])) {
    return RefuseNumberOutOfRange(state);
  }
  auto* record = SingleRecord<NumericRecord>(node);
  if (record == nullptr) return 1;
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  record->number1 = static_cast<int16_t>(numbers[0]);
  record->number2 = static_cast<int16_t>(numbers[1]);
  record->default_value = numbers[2];
  record->minimum = numbers[3];
  record->maximum = numbers[4];
  record->number6 = static_cast<int16_t>(numbers[5]);
  record->number7 = static_cast<int16_t>(numbers[6]);
  record->multiplier = static_cast<uint16_t>(numbers[7]);
  // The job-header text divides by the divisor: none given means 1.
  const auto divisor = static_cast<uint16_t>(numbers[8]);
  record->divisor = divisor != 0 ? divisor : kDefaultNumericDivisor;
  return 1;
}

int HandleStringValue(ParseState* state, StatementTokens* tokens) {
  ItemNode* node = FindBlockNode(state);
  TokenBuffer* value = Rewind(&tokens->value);
  if (node == nullptr || UiTypeOf(node->type_word) != kUiString || value->text[0] == '\0') return 1;
  // The maximum length is a signed 16-bit field.
  int32_t max_length = 0;
  bool in_range = true;
  const int after_length = ReadTokenInteger(value, &max_length, &in_range);
  if (!in_range || !Fits<int16_t>(max_length)) return RefuseNumberOutOfRange(state);
  auto* record = SingleRecord<StringRecord>(node);
  if (record == nullptr) return 1;
  record->max_length = 0;
  record->string_type = 0;
  record->show_flags = 0;
  if (after_length != 0) {
    record->max_length = static_cast<int16_t>(max_length);
    char* word = nullptr;
    const int after = ReadTokenWord(value, &word);
    if (word != nullptr) record->string_type = static_cast<int16_t>(FindNameValue(kStringTypeNames, word));
    if (after != 0 && SkipPastChar(value, '|')) {
      SkipBlanks(value);
      const char* flag = value->text + value->length;
      const char* end = flag;
      while (*end != '\0' && !IsSpace(*end)) ++end;
      record->show_flags = static_cast<int16_t>(FindNameValue(kStringShowNames, std::string(flag, end).c_str()));
    }
  } else {
    record->max_length = static_cast<int16_t>(max_length);
  }
  return 1;
}

int HandlePageValue(ParseState* state, StatementTokens* tokens) {
  auto* record = FindNamedValue<PageValueRecord>(state, kUiPickPage, tokens->second_word.text);
  TokenBuffer* value = Rewind(&tokens->value);
  if (record == nullptr || value->text[0] == '\0') return 1;
  char* word = nullptr;
  ReadTokenWord(value, &word);
  if (word == nullptr) return 1;
  // The resolution is a signed 16-bit field.
  int32_t resolution = 0;
  if (const EnumNameRow* row = FindEnumNameByName(word); row != nullptr) {
    resolution = row->ui_value;
  } else if (IsDecimalString(word) && !ReadLeadingDecimal(word, std::numeric_limits<int16_t>::max(), &resolution)) {
    return RefuseNumberOutOfRange(state);
  }
  if (resolution == 0) return 1;
  int after = ReadTokenWord(value, &word);
  const EnumNameRow* orientation = word != nullptr ? FindEnumNameByName(word) : nullptr;
  if (orientation == nullptr) return 1;
  int16_t condition_symbol = 0;
  int16_t condition_value = 0;
  SkipSpace(value);
  if (after != 0 && after != '"' && At(value) != '"' && At(value) != '\0') {
    ReadTokenWord(value, &word);
    const SymbolRow* field = FindSymbolByName(word);
    if (field == nullptr) return 1;
    condition_symbol = field->id;
    after = ReadTokenWord(value, &word);
    if (const EnumNameRow* row = FindEnumNameByName(word); row != nullptr) {
      condition_value = static_cast<int16_t>(row->ui_value);
    } else {
      condition_value = static_cast<int16_t>(FindNameValue(kTruthNames, word));
    }
  }
  int32_t numbers[6] = {};
  if ((after == '"' || SkipPastChar(value, '"')) && !ReadNumberList(value, numbers, 6)) {
    return RefuseNumberOutOfRange(state);
  }
  auto* margin = static_cast<MarginRecord*>(HeapZero(sizeof(MarginRecord)));
  if (margin == nullptr) return 1;
  margin->resolution = static_cast<int16_t>(resolution);
  margin->orientation = static_cast<int16_t>(orientation->ui_value);
  margin->condition_symbol = condition_symbol;
  margin->condition_value = condition_value;
  margin->left = numbers[0];
  margin->top = numbers[1];
  margin->printable_width = numbers[2];
  margin->printable_length = numbers[3];
  margin->paper_width = numbers[4];
  margin->paper_length = numbers[5];
  if (!AppendMargin(state, record, margin)) HeapFreeBlock(margin);
  return 1;
}

int HandlePageMMValue(ParseState* state, StatementTokens* tokens) {
  auto* record = FindNamedValue<PageValueRecord>(state, kUiPickPage, tokens->second_word.text);
  TokenBuffer* value = Rewind(&tokens->value);
  if (record == nullptr || !SkipPastChar(value, '"')) return 1;
  int32_t width = 0;
  int32_t length = 0;
  bool width_in_range = true;
  bool length_in_range = true;
  const int after = ReadTokenInteger(value, &width, &width_in_range);
  const bool has_length = after != 0 && after != '"';
  if (has_length) ReadTokenInteger(value, &length, &length_in_range);
  if (!width_in_range || !length_in_range) return RefuseNumberOutOfRange(state);
  record->paper_width = width;
  if (has_length) record->paper_length = length;
  return 1;
}

int HandleSlotPaper(ParseState* state, StatementTokens* tokens) {
  auto* record = FindNamedValue<SlotValueRecord>(state, kUiPickSlot, tokens->second_word.text);
  TokenBuffer* value = Rewind(&tokens->value);
  if (record == nullptr || !SkipPastChar(value, '{')) return 1;
  // Names and their values are collected in one pass, so the array always
  // holds exactly the names counted.
  std::vector<uint16_t> papers;
  const char* p = value->text + value->length;
  for (;;) {
    while (*p != '\0' && IsSpace(*p)) ++p;
    if (*p == '\0' || *p == '}') break;
    const char* end = p;
    while (*end != '\0' && *end != '}' && !IsSpace(*end)) ++end;
    const EnumNameRow* row = FindEnumNameByName(std::string(p, end).c_str());
    if (row == nullptr) return 1;
    papers.push_back(row->ui_value);
    p = end;
  }
  uint16_t* array = nullptr;
  if (!papers.empty()) {
    array = static_cast<uint16_t*>(HeapZero(papers.size() * sizeof(uint16_t)));
    if (array == nullptr) return 1;
    std::memcpy(array, papers.data(), papers.size() * sizeof(uint16_t));
  }
  HeapFreeBlock(Ptr<uint16_t>(record->papers));
  record->papers = Link(array);
  record->paper_count = static_cast<int32_t>(papers.size());
  return 1;
}

int HandleTTFS(ParseState* state, StatementTokens* tokens) {
  auto* record = FindNamedValue<FontValueRecord>(state, kUiFontTbl, tokens->second_word.text);
  TokenBuffer* value = Rewind(&tokens->value);
  if (record == nullptr || !EnterIdList(value)) return 1;
  const int32_t count = CountBracedEntries(value);
  auto** names = static_cast<char**>(HeapZero(static_cast<size_t>(count > 0 ? count : 1) * sizeof(char*)));
  auto** substitutes = static_cast<char**>(HeapZero(static_cast<size_t>(count > 0 ? count : 1) * sizeof(char*)));
  if (names == nullptr || substitutes == nullptr) {
    HeapFreeBlock(names);
    HeapFreeBlock(substitutes);
    return 1;
  }
  int32_t stored = 0;
  // The fill never passes the count, whatever the texts hold.
  while (stored < count && EnterEntry(value)) {
    char* name = nullptr;
    char* substitute = nullptr;
    DecodeCopy(value, &name);
    if (name != nullptr) DecodeCopy(value, &substitute);
    if (name == nullptr || substitute == nullptr) {
      HeapFreeBlock(name);
      break;
    }
    names[stored] = name;
    substitutes[stored] = substitute;
    ++stored;
    if (!LeaveEntry(value)) break;
  }
  FreeFontPairs(record);
  record->names = Link(names);
  record->substitutes = Link(substitutes);
  record->pair_count = stored;
  return 1;
}

static int ReadFontList(ParseState* state, LeU64* array_link, LeI32* count_field, StatementTokens* tokens) {
  TokenBuffer* value = Rewind(&tokens->value);
  if (value->text[0] == '\0' || !EnterIdList(value)) return 1;
  const int32_t count = CountBracedEntries(value);
  auto** entries = static_cast<FontListEntry**>(HeapZero(static_cast<size_t>(count > 0 ? count : 1) * sizeof(void*)));
  if (entries == nullptr) return 1;
  int32_t stored = 0;
  while (stored < count && EnterEntry(value)) {
    char* name = nullptr;
    const int after = DecodeCopy(value, &name);
    if (name == nullptr) break;
    int32_t id = 0;
    bool in_range = true;
    if (after != 0) ReadTokenInteger(value, &id, &in_range);
    if (!in_range) {
      // The statement is refused: the entries it built go with it.
      HeapFreeBlock(name);
      LeU64 built_array;
      LeI32 built_count;
      built_array = Link(entries);
      built_count = stored;
      FreeFontList(&built_array, &built_count);
      return RefuseNumberOutOfRange(state);
    }
    auto* entry = static_cast<FontListEntry*>(HeapZero(sizeof(FontListEntry)));
    if (entry == nullptr) {
      HeapFreeBlock(name);
      break;
    }
    entry->font_id = id;
    entry->name = Link(name);
    entries[stored++] = entry;
    if (!LeaveEntry(value)) break;
  }
  FreeFontList(array_link, count_field);
  *array_link = Link(entries);
  *count_field = stored;
  return 1;
}

int HandleDeviceFonts(ParseState* state, StatementTokens* tokens) {
  return ReadFontList(state, &state->header->device_fonts, &state->header->device_font_count, tokens);
}

int HandleFontCartridge(ParseState* state, StatementTokens* tokens) {
  return ReadFontList(state, &state->header->cartridge_fonts, &state->header->cartridge_font_count, tokens);
}

// ---------------------------------------------------------------------------
// Commands

int HandleOptionCommand(ParseState* state, StatementTokens* tokens) {
  ItemNode* node = FindOwnNode(state);
  TokenBuffer* value = Rewind(&tokens->value);
  // An own node exists only with the index that found it.
  if (node == nullptr || !SkipPastChar(value, '{')) return 1;
  UiParseIndex* index = state->node_index;
  auto* command = static_cast<OptionCommand*>(HeapZero(sizeof(OptionCommand)));
  if (command == nullptr) return 1;
  char* first = nullptr;
  char* second = nullptr;
  if (DecodeCopy(value, &first) != 0) DecodeCopy(value, &second);
  command->first_text = Link(first);
  command->second_text = Link(second);
  try {
    ++*index->option_users.Emplace(Link(command), 0).first;
  } catch (const std::bad_alloc&) {
    FreeOptionCommand(Link(command));
    NoteParseAllocationFailure();
    return 1;
  }
  // The old record may be shared with a variant or its base: the parse tree
  // keeps it while another node links it.
  const uint64_t old = node->option_command;
  node->option_command = Link(command);
  if (old != 0) {
    uint32_t* users = index->option_users.Find(old);
    if (users != nullptr && --*users == 0) {
      index->option_users.Erase(old);
      FreeOptionCommand(old);
    }
  }
  return 1;
}

int HandleCommandGroup(ParseState* state, StatementTokens* tokens) {
  TokenBuffer* value = Rewind(&tokens->value);
  char* word = nullptr;
  const int after = ReadTokenWord(value, &word);
  if (word == nullptr) return 1;
  LeU64* field = GroupField(state->header, FindNameValue(kCommandGroupNames, word));
  if (field == nullptr || !PassOpeningBrace(value, after)) return 1;
  GroupReader reader{value};
  CommandGroup* group = ReadGroupBody(&reader, 1, 0);
  if (reader.out_of_range) {
    FreeGroup(Link(group));
    return RefuseNumberOutOfRange(state);
  }
  FreeGroup(*field);
  *field = Link(group);
  return 1;
}

int HandleCommandString(ParseState* state, StatementTokens* tokens) {
  int32_t id = 0;
  if (!ReadLeadingDecimal(tokens->option.text, kInt32Max, &id)) return RefuseNumberOutOfRange(state);
  char* text = nullptr;
  uint32_t size = 0;
  DecodeQuotedString(Rewind(&tokens->value), &text, &size);
  if (text == nullptr) return 0;
  auto* entry = static_cast<CommandStringEntry*>(HeapZero(sizeof(CommandStringEntry)));
  char* copy = entry != nullptr ? HeapCopyText(text, size) : nullptr;
  if (copy == nullptr) {
    HeapFreeBlock(entry);
    return 1;
  }
  entry->id = id;
  entry->length = static_cast<int32_t>(size);
  entry->text = copy;
  UiParseIndex* index = IndexOf(state);
  if (index == nullptr) {
    HeapFreeBlock(copy);
    HeapFreeBlock(entry);
    return 1;
  }
  if (index->last_command_string == nullptr) {
    state->command_strings = entry;
  } else {
    index->last_command_string->next = entry;
  }
  index->last_command_string = entry;
  return 1;
}

// ---------------------------------------------------------------------------

const ItemNode* FindParseNodeByItem(const ParseState* state, uint16_t item) {
  if (state == nullptr || state->node_index == nullptr) return nullptr;
  return Lookup(state->node_index->first_by_item, item);
}

const ListValueRecord* FindParseValueAt(const ParseState* state, uint64_t head, int32_t position) {
  if (state == nullptr || state->node_index == nullptr || head == 0 || position < 0) return nullptr;
  const auto list = state->node_index->lists.find(head);
  if (list == state->node_index->lists.end() || static_cast<size_t>(position) >= list->second.size()) return nullptr;
  return list->second[static_cast<size_t>(position)];
}

void FreeUiParseLists(ParseState* state) {
  if (state == nullptr) return;
  for (CommandStringEntry* entry = state->command_strings; entry != nullptr;) {
    CommandStringEntry* next = entry->next;
    HeapFreeBlock(entry->text);
    HeapFreeBlock(entry);
    entry = next;
  }
  state->command_strings = nullptr;
  delete state->node_index;
  state->node_index = nullptr;
  CompiledDescription* header = state->header;
  if (header == nullptr) return;
  std::set<uint64_t> freed_values;
  std::set<uint64_t> freed_commands;
  for (ItemNode* node = Ptr<ItemNode>(header->node_list); node != nullptr;) {
    ItemNode* next = Ptr<ItemNode>(node->next);
    if (node->values.get() != 0 && freed_values.insert(node->values).second) FreeValues(node->type_word, node->values);
    if (node->option_command.get() != 0 && freed_commands.insert(node->option_command).second) {
      FreeOptionCommand(node->option_command);
    }
    HeapFreeBlock(node);
    node = next;
  }
  header->node_list = 0;
  for (LeU64& slot : header->node_slots) slot = 0;
  HeapFreeBlock(Ptr<void>(header->ui_res_dll_name));
  HeapFreeBlock(Ptr<void>(header->exc_dep_dll_name));
  header->ui_res_dll_name = 0;
  header->exc_dep_dll_name = 0;
  for (LeU64* group : {&header->job_start, &header->job_end, &header->doc_reset, &header->page_start,
                       &header->page_end}) {
    FreeGroup(*group);
    *group = 0;
  }
  FreeFontList(&header->device_fonts, &header->device_font_count);
  FreeFontList(&header->cartridge_fonts, &header->cartridge_font_count);
}

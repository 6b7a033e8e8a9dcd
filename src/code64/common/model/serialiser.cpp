// Lays the parse tree of a model description out as one relocatable block
// and turns the block's offsets into addresses.
//
// The size passes and the writers walk the same records with the same
// rules, so the bytes written always equal the bytes counted less the
// OptionCommand records that variants share with their base. Everything the
// writers need beyond the block (lookup tables, a scratch array) is
// allocated before the first parse record is consumed; from then on nothing
// can fail half-way, and a block that turns out too small only stops the
// ImageWriter while the tree is still freed record by record.
#include "code64/common/model/serialiser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "code64/common/model/node_index.h"
#include "code64/common/model/parse_lookup.h"
#include "code64/common/model/rule_compiler.h"
#include "code64/common/model/ui_keywords.h"
#include "platform/win32.h"

namespace {

constexpr uint16_t kTypeBoolean = 0x004;
constexpr uint16_t kTypeNumeric = 0x008;
constexpr uint16_t kTypeString = 0x010;

template <typename T>
T* Ptr(uint64_t link) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(link));
}
uint64_t Link(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void Release(const void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, const_cast<void*>(block));
}
void ReleaseLink(uint64_t link) { Release(Ptr<void>(link)); }

// During the parse a reference field holds the referenced statement's
// number, an int32 widened to 64 bits.
int32_t ReferenceNumber(uint64_t field) { return static_cast<int32_t>(static_cast<uint32_t>(field)); }

// ---------------------------------------------------------------------------
// What the writers take from the parse records. The size passes use the same
// helpers, so a count or text the writer treats one way is counted that way.

constexpr size_t kRuleEntrySize[kRuleListCount] = {sizeof(PerValueEntry), sizeof(AssignmentEntry),
                                                   sizeof(TransactEntry), sizeof(AlertActionEntry),
                                                   sizeof(AlertEntry)};

uint32_t EntryCount(const RuleStatement* statement, int list) {
  return statement->entries != nullptr && statement->entry_size == kRuleEntrySize[list] ? statement->entry_count
                                                                                          : 0;
}

uint32_t CellCount(const JudgeEntry* judge) {
  return judge->cells != nullptr && judge->byte_length > 0
             ? static_cast<uint32_t>(judge->byte_length) / static_cast<uint32_t>(sizeof(ConditionCell))
             : 0;
}

// Bytes of an 8-bit text in the block; a missing text takes none.
uint64_t TextBytes(uint64_t link) { return link == 0 ? 0 : TextSize(Ptr<const char>(link)); }

// A command string keeps its decoded bytes, NULs inside included.
std::string_view CommandText(const CommandStringEntry* entry) {
  if (entry->text == nullptr) return {};
  return entry->length > 0 ? std::string_view(entry->text, static_cast<size_t>(entry->length) - 1)
                           : std::string_view(entry->text);
}

int32_t PaperCount(const SlotValueRecord* record) {
  return record->paper_count > 0 && record->papers.get() != 0 ? record->paper_count.get() : 0;
}
int32_t PairCount(const FontValueRecord* record) {
  return record->pair_count > 0 && record->names.get() != 0 && record->substitutes.get() != 0
             ? record->pair_count.get()
             : 0;
}
// A pair text of a font value; the block always holds one.
const char* PairText(uint64_t array, int32_t index) {
  const char* text = Ptr<char*>(array)[index];
  return text != nullptr ? text : "";
}
int32_t FontCount(uint64_t array, int32_t count) { return array != 0 && count > 0 ? count : 0; }
const char* FontName(const FontListEntry* entry) {
  return entry != nullptr && entry->name.get() != 0 ? Ptr<const char>(entry->name) : "";
}

bool IsWrittenListType(uint16_t type) {
  return type == 0x001 || type == 0x002 || type == kUiPickPage || type == kUiPickSlot || type == kUiFontTbl;
}

uint64_t OptionCommandBytes(uint64_t link) {
  if (link == 0) return 0;
  const auto* command = Ptr<OptionCommand>(link);
  return sizeof(OptionCommand) + TextBytes(command->first_text) + TextBytes(command->second_text);
}

// The value records a node with values of its own puts in the block. Types
// the writers have no table entry for put nothing there (their parse
// records, if any, are only freed).
uint64_t ValueBytes(uint16_t type_word, uint64_t link) {
  if (link == 0 || !HasValueRecords(type_word)) return 0;
  const uint16_t type = UiTypeOf(type_word);
  switch (type) {
    case kTypeBoolean: {
      const auto* record = Ptr<BooleanRecord>(link);
      return sizeof(BooleanRecord) + TextBytes(record->true_text) + TextBytes(record->false_text);
    }
    case kTypeNumeric:
      return sizeof(NumericRecord);
    case kTypeString:
      return sizeof(StringRecord);
    default:
      break;
  }
  uint64_t bytes = 0;
  for (auto* record = Ptr<ListValueRecord>(link); record != nullptr; record = Ptr<ListValueRecord>(record->next)) {
    bytes += ValueRecordSize(type_word) + TextBytes(record->text);
    if (type == kUiPickPage) {
      for (auto* m = Ptr<MarginRecord>(reinterpret_cast<PageValueRecord*>(record)->margins); m != nullptr;
           m = Ptr<MarginRecord>(m->next)) {
        bytes += sizeof(MarginRecord);
      }
    } else if (type == kUiPickSlot) {
      bytes += 2 * static_cast<uint64_t>(PaperCount(reinterpret_cast<SlotValueRecord*>(record)));
    } else if (type == kUiFontTbl) {
      const auto* font = reinterpret_cast<FontValueRecord*>(record);
      const int32_t pairs = PairCount(font);
      bytes += 16 * static_cast<uint64_t>(pairs);
      for (int32_t i = 0; i < pairs; ++i) {
        bytes += TextSize(PairText(font->names, i)) + TextSize(PairText(font->substitutes, i));
      }
    }
  }
  return bytes;
}

uint64_t GroupBytes(uint64_t link) {
  if (link == 0) return 0;
  const auto* group = Ptr<CommandGroup>(link);
  uint64_t bytes = sizeof(CommandGroup);
  for (uint64_t branch : {group->main_branch.get(), group->else_branch.get()}) {
    for (auto* entry = Ptr<GroupEntry>(branch); entry != nullptr; entry = Ptr<GroupEntry>(entry->next)) {
      if (entry->kind.get() == kEntryNestedGroup) {
        const uint64_t nested = reinterpret_cast<const NestedGroupEntry*>(entry)->group;
        if (nested != 0) bytes += sizeof(NestedGroupEntry) + GroupBytes(nested);
      } else {
        bytes += GroupEntrySize(entry->kind);
      }
    }
  }
  return bytes;
}

uint64_t FontListBytes(uint64_t array, int32_t count) {
  const int32_t n = FontCount(array, count);
  uint64_t bytes = 8 * static_cast<uint64_t>(n);
  for (int32_t i = 0; i < n; ++i) bytes += sizeof(FontListEntry) + TextSize(FontName(Ptr<FontListEntry*>(array)[i]));
  return bytes;
}

uint64_t WideTextBytes(uint64_t link) {
  return link == 0 ? 0 : WideTextSize(std::u16string_view(Ptr<const char16_t>(link)));
}

// ---------------------------------------------------------------------------
// Freeing parse records that the block does not take.

void FreeParseValues(uint16_t type_word, uint64_t link) {
  if (link == 0) return;
  const uint16_t type = UiTypeOf(type_word);
  if (IsListType(type_word)) {
    while (link != 0) {
      auto* record = Ptr<ListValueRecord>(link);
      link = record->next;
      ReleaseLink(record->text);
      if (type == kUiPickPage) {
        for (uint64_t m = reinterpret_cast<PageValueRecord*>(record)->margins; m != 0;) {
          auto* margin = Ptr<MarginRecord>(m);
          m = margin->next;
          Release(margin);
        }
      } else if (type == kUiPickSlot) {
        ReleaseLink(reinterpret_cast<SlotValueRecord*>(record)->papers);
      } else if (type == kUiFontTbl) {
        auto* font = reinterpret_cast<FontValueRecord*>(record);
        for (int32_t i = 0; i < font->pair_count; ++i) {
          if (font->names.get() != 0) Release(Ptr<char*>(font->names)[i]);
          if (font->substitutes.get() != 0) Release(Ptr<char*>(font->substitutes)[i]);
        }
        ReleaseLink(font->names);
        ReleaseLink(font->substitutes);
      }
      Release(record);
    }
    return;
  }
  if ((type & (kTypeNumeric | kTypeString)) == 0) {
    auto* record = Ptr<BooleanRecord>(link);
    ReleaseLink(record->true_text);
    ReleaseLink(record->false_text);
  }
  ReleaseLink(link);
}

// Reverses a parse list in place (the next link is every record's first
// field), so that writing it from its new head places each record after its
// successor.
template <typename T>
T* Reverse(uint64_t head) {
  uint64_t reversed = 0;
  while (head != 0) {
    T* record = Ptr<T>(head);
    head = record->next;
    record->next = reversed;
    reversed = Link(record);
  }
  return Ptr<T>(reversed);
}

// ---------------------------------------------------------------------------
// Lookup tables, built before anything is consumed.

struct Numbered {
  int32_t number;
  uint32_t index;
  bool operator<(const Numbered& other) const {
    return number != other.number ? number < other.number : index < other.index;
  }
};

// The index of the first entry (in statement order) with the number; -1.
int64_t FindFirst(const std::vector<Numbered>& sorted, int32_t number) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), Numbered{number, 0});
  return at != sorted.end() && at->number == number ? static_cast<int64_t>(at->index) : -1;
}

struct NodeInfo {
  ItemNode* node;
  uint64_t values;  // parse link
  uint64_t option;  // parse link
  int16_t symbol;
  int16_t shared_key;
  int16_t item;
  uint16_t type_word;
  bool writes_values;  // the one node that puts this value list in the block
  uint64_t offset;
};

struct OptionRecord {
  uint64_t link;
  uint64_t offset;
  bool written;
  bool operator<(const OptionRecord& other) const { return link < other.link; }
};

// A key of the shared-values table and the node that owns its values.
struct ValueKey {
  int16_t key;
  int64_t owner;  // index into nodes, -1 none
  uint64_t offset;
  bool operator<(const ValueKey& other) const { return key < other.key; }
};

int16_t SharedValuesKey(const NodeInfo& node) {
  return (node.type_word & kUiIdentity) != 0 ? node.shared_key : node.symbol;
}

class Serialiser {
 public:
  Serialiser(unsigned char* block, uint64_t size, ParseState* state)
      : writer_(std::span<unsigned char>(block, static_cast<size_t>(size))), state_(state) {}

  // All allocations of the serialisation; false when memory runs out (the
  // tree is untouched then).
  bool Plan();
  // Consumes the tree into the block; answers the bytes written, 0 when the
  // block was too small.
  uint64_t Write(unsigned char* block);

 private:
  uint64_t JudgeLink(int32_t number) const {
    const int64_t i = number == 0 ? -1 : FindFirst(judge_numbers_, number);
    return i < 0 ? 0 : MakeTaggedLink(judge_offsets_[static_cast<size_t>(i)]);
  }
  uint64_t StatementLink(int list, int32_t number) const {
    const int64_t i = number == 0 ? -1 : FindFirst(statement_numbers_[list], number);
    return i < 0 ? 0 : MakeTaggedLink(statement_offsets_[list][static_cast<size_t>(i)]);
  }
  uint64_t ExclusiveLink(int16_t symbol) const {
    const int64_t i = FindFirst(exclusive_symbols_, symbol);
    return i < 0 ? 0 : exclusive_start_ + sizeof(ExclusiveRule) * static_cast<uint64_t>(i);
  }
  uint64_t Text(uint64_t link) { return link == 0 ? 0 : writer_.PutText(Ptr<const char>(link)); }

  void WriteRuleRegion();
  template <typename T, typename Resolve>
  void WriteStatements(int list, Resolve resolve);
  void WriteItemRegion();
  uint64_t WriteValues(uint16_t type_word, uint64_t link);
  uint64_t WriteListValues(uint16_t type, uint64_t link);
  uint64_t WriteMargins(uint64_t link);
  uint64_t WriteOptionCommand(uint64_t link);
  void WriteStringRegion();
  uint64_t WriteGroup(uint64_t link);
  uint64_t WriteBranch(uint64_t link);
  uint64_t WriteFontList(uint64_t array, int32_t count, int32_t* written);

  ImageWriter writer_;
  ParseState* state_;
  CompiledDescription header_{};

  std::vector<JudgeEntry*> judges_;
  std::vector<Numbered> judge_numbers_;
  std::vector<uint64_t> judge_offsets_;
  std::vector<RuleStatement*> statements_[kRuleListCount];
  std::vector<Numbered> statement_numbers_[kRuleListCount];
  std::vector<uint64_t> statement_offsets_[kRuleListCount];
  std::vector<ExclusiveRuleEntry*> exclusives_;
  std::vector<Numbered> exclusive_symbols_;
  uint64_t exclusive_start_ = 0;

  std::vector<NodeInfo> nodes_;   // statement order
  std::vector<uint32_t> order_;   // the image's node list
  std::vector<OptionRecord> options_;
  std::vector<ValueKey> keys_;
  std::vector<NodeInfo> orphans_;  // shared-values records no own node holds

  std::vector<CommandStringEntry*> strings_;
  std::vector<Numbered> string_ids_;
  std::vector<uint64_t> string_offsets_;
  std::vector<uint64_t> string_lengths_;  // bytes with the NUL; 0 for a string without text
  std::vector<uint64_t> scratch_;  // link arrays of font lists and pairs

  // The header's parse-time records, detached from the state.
  uint64_t dll_names_[2] = {};
  uint64_t groups_[5] = {};
  uint64_t font_arrays_[2] = {};
  int32_t font_counts_[2] = {};
};

bool Serialiser::Plan() {
  try {
    for (JudgeEntry* j = state_->judges; j != nullptr; j = j->next) {
      judge_numbers_.push_back({j->number, static_cast<uint32_t>(judges_.size())});
      judges_.push_back(j);
    }
    std::sort(judge_numbers_.begin(), judge_numbers_.end());
    judge_offsets_.assign(judges_.size(), 0);
    for (int list = 0; list < kRuleListCount; ++list) {
      for (RuleStatement* s = state_->rule_lists[list]; s != nullptr; s = s->next) {
        statement_numbers_[list].push_back({s->number, static_cast<uint32_t>(statements_[list].size())});
        statements_[list].push_back(s);
      }
      std::sort(statement_numbers_[list].begin(), statement_numbers_[list].end());
      statement_offsets_[list].assign(statements_[list].size(), 0);
    }
    for (ExclusiveRuleEntry* e = state_->exclusive_rules; e != nullptr; e = e->next) {
      exclusive_symbols_.push_back({e->rule.symbol_id.get(), static_cast<uint32_t>(exclusives_.size())});
      exclusives_.push_back(e);
    }
    std::sort(exclusive_symbols_.begin(), exclusive_symbols_.end());

    CompiledDescription* header = state_->header;
    for (auto* n = Ptr<ItemNode>(header->node_list); n != nullptr; n = Ptr<ItemNode>(n->next)) {
      nodes_.push_back(NodeInfo{n, n->values, n->option_command, n->symbol_id, n->shared_key, n->item, n->type_word,
                                false, 0});
    }
    // The node list of the image: shared-values nodes that follow a node
    // with values of its own move to the head (the latest first), then the
    // shared-values nodes that led the list, then the nodes with values of
    // their own in statement order.
    std::vector<uint32_t> moved, leading, own;
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].shared_key == 0) {
        own.push_back(i);
      } else {
        (own.empty() ? leading : moved).push_back(i);
      }
    }
    order_.assign(moved.rbegin(), moved.rend());
    order_.insert(order_.end(), leading.begin(), leading.end());
    order_.insert(order_.end(), own.begin(), own.end());

    // One node writes each value list: the earliest node with values of its
    // own that holds it. The other holders take the list through the key
    // table or not at all; a list that only shared-values nodes hold is
    // freed after the item region.
    std::vector<std::pair<uint64_t, uint32_t>> own_lists, shared_lists;
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].values != 0) (nodes_[i].shared_key == 0 ? own_lists : shared_lists).push_back({nodes_[i].values, i});
    }
    std::sort(own_lists.begin(), own_lists.end());
    std::sort(shared_lists.begin(), shared_lists.end());
    for (size_t k = 0; k < own_lists.size(); ++k) {
      if (k == 0 || own_lists[k].first != own_lists[k - 1].first) nodes_[own_lists[k].second].writes_values = true;
    }
    for (size_t k = 0; k < shared_lists.size(); ++k) {
      const uint64_t list = shared_lists[k].first;
      if (k > 0 && list == shared_lists[k - 1].first) continue;
      const auto owned = std::lower_bound(own_lists.begin(), own_lists.end(), std::pair<uint64_t, uint32_t>{list, 0});
      if (owned == own_lists.end() || owned->first != list) orphans_.push_back(nodes_[shared_lists[k].second]);
    }
    for (const NodeInfo& n : nodes_) {
      if (n.option != 0) options_.push_back(OptionRecord{n.option, 0, false});
      if (n.shared_key != 0) keys_.push_back(ValueKey{SharedValuesKey(n), -1, 0});
    }
    std::sort(options_.begin(), options_.end());
    options_.erase(std::unique(options_.begin(), options_.end(),
                               [](const OptionRecord& a, const OptionRecord& b) { return a.link == b.link; }),
                   options_.end());
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end(),
                            [](const ValueKey& a, const ValueKey& b) { return a.key == b.key; }),
                keys_.end());
    for (size_t i = nodes_.size(); i-- > 0;) {
      if (nodes_[i].shared_key != 0) continue;
      const auto key = std::lower_bound(keys_.begin(), keys_.end(), ValueKey{nodes_[i].symbol, -1, 0});
      if (key != keys_.end() && key->key == nodes_[i].symbol) key->owner = static_cast<int64_t>(i);
    }

    for (CommandStringEntry* e = state_->command_strings; e != nullptr; e = e->next) {
      string_ids_.push_back({e->id, static_cast<uint32_t>(strings_.size())});
      strings_.push_back(e);
    }
    std::sort(string_ids_.begin(), string_ids_.end());
    string_offsets_.assign(strings_.size(), 0);
    string_lengths_.assign(strings_.size(), 0);

    // Link arrays: a font list's record links, or a font value's name and
    // substitute links side by side.
    size_t scratch = static_cast<size_t>(std::max(FontCount(header->device_fonts, header->device_font_count),
                                                  FontCount(header->cartridge_fonts, header->cartridge_font_count)));
    for (const NodeInfo& n : nodes_) {
      if (!n.writes_values || UiTypeOf(n.type_word) != kUiFontTbl) continue;
      for (auto* r = Ptr<FontValueRecord>(n.values); r != nullptr; r = Ptr<FontValueRecord>(r->next)) {
        scratch = std::max(scratch, 2 * static_cast<size_t>(PairCount(r)));
      }
    }
    scratch_.assign(scratch, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint64_t Serialiser::Write(unsigned char* block) {
  // Detach every list from the state: from here each record is freed by the
  // writer that copies it, and the state keeps nothing to free twice.
  CompiledDescription* parse_header = state_->header;
  std::memcpy(header_.file_version, parse_header->file_version, sizeof header_.file_version);
  header_.total_size = parse_header->total_size.get();
  state_->judges = nullptr;
  for (RuleStatement*& list : state_->rule_lists) list = nullptr;
  state_->exclusive_rules = nullptr;
  state_->command_strings = nullptr;
  dll_names_[0] = parse_header->ui_res_dll_name;
  dll_names_[1] = parse_header->exc_dep_dll_name;
  LeU64* group_fields[5] = {&parse_header->job_start, &parse_header->job_end, &parse_header->doc_reset,
                            &parse_header->page_start, &parse_header->page_end};
  for (int i = 0; i < 5; ++i) groups_[i] = *group_fields[i];
  font_arrays_[0] = parse_header->device_fonts;
  font_arrays_[1] = parse_header->cartridge_fonts;
  font_counts_[0] = parse_header->device_font_count;
  font_counts_[1] = parse_header->cartridge_font_count;
  std::memset(static_cast<void*>(parse_header), 0, kHeaderSize);

  WriteRuleRegion();
  WriteItemRegion();
  WriteStringRegion();

  // The header goes in last, whole.
  if (writer_.overflowed()) return 0;
  std::memcpy(block, &header_, kHeaderSize);
  return writer_.position();
}

// ---------------------------------------------------------------------------
// Rule region

template <typename T, typename Resolve>
void Serialiser::WriteStatements(int list, Resolve resolve) {
  for (size_t i = 0; i < statements_[list].size(); ++i) {
    RuleStatement* statement = statements_[list][i];
    const uint32_t count = EntryCount(statement, list);
    const uint64_t first = writer_.position();
    for (uint32_t k = 0; k < count; ++k) {
      T entry;
      std::memcpy(static_cast<void*>(&entry), statement->entries + static_cast<size_t>(k) * sizeof(T), sizeof(T));
      resolve(entry);
      entry.next = k + 1 < count ? MakeTaggedLink(first + (k + 1) * static_cast<uint64_t>(sizeof(T))) : 0;
      writer_.Put(entry);
    }
    statement_offsets_[list][i] = count > 0 ? first : 0;
    Release(statement->entries);
    Release(statement);
  }
}

void Serialiser::WriteRuleRegion() {
  for (size_t i = 0; i < judges_.size(); ++i) {
    JudgeEntry* judge = judges_[i];
    const uint32_t cells = CellCount(judge);
    if (cells > 0) judge_offsets_[i] = writer_.PutCells(std::span<const ConditionCell>(judge->cells, cells));
    Release(judge->cells);
    Release(judge);
  }
  WriteStatements<PerValueEntry>(kRuleListItems, [&](PerValueEntry& e) {
    e.excluded = JudgeLink(ReferenceNumber(e.excluded));
    e.greyed = JudgeLink(ReferenceNumber(e.greyed));
    e.lock = JudgeLink(ReferenceNumber(e.lock));
  });
  WriteStatements<AssignmentEntry>(kRuleListActions, [](AssignmentEntry&) {});
  WriteStatements<TransactEntry>(kRuleListTransacts, [&](TransactEntry& e) {
    e.condition = JudgeLink(ReferenceNumber(e.condition));
    e.assignments = StatementLink(kRuleListActions, ReferenceNumber(e.assignments));
  });
  WriteStatements<AlertActionEntry>(kRuleListAlertActions, [&](AlertActionEntry& e) {
    e.transacts = StatementLink(kRuleListTransacts, ReferenceNumber(e.transacts));
  });
  WriteStatements<AlertEntry>(kRuleListAlerts, [&](AlertEntry& e) {
    e.condition = JudgeLink(ReferenceNumber(e.condition));
    e.actions = StatementLink(kRuleListAlertActions, ReferenceNumber(e.actions));
  });

  // The ExclusiveRule records lie back to back.
  exclusive_start_ = exclusives_.empty() ? 0 : writer_.position();
  for (size_t i = 0; i < exclusives_.size(); ++i) {
    ExclusiveRule rule;
    std::memcpy(static_cast<void*>(&rule), &exclusives_[i]->rule, sizeof rule);
    rule.next = i + 1 < exclusives_.size() ? exclusive_start_ + sizeof(ExclusiveRule) * (i + 1) : 0;
    rule.excluded = JudgeLink(ReferenceNumber(rule.excluded));
    rule.greyed = JudgeLink(ReferenceNumber(rule.greyed));
    rule.per_value = StatementLink(kRuleListItems, ReferenceNumber(rule.per_value));
    rule.alerts = StatementLink(kRuleListAlerts, ReferenceNumber(rule.alerts));
    rule.transacts1 = StatementLink(kRuleListTransacts, ReferenceNumber(rule.transacts1));
    rule.transacts2 = StatementLink(kRuleListTransacts, ReferenceNumber(rule.transacts2));
    rule.lock = JudgeLink(ReferenceNumber(rule.lock));
    writer_.Put(rule);
    Release(exclusives_[i]);
  }
  header_.exclusive_rules = exclusive_start_;
}

// ---------------------------------------------------------------------------
// Item region

uint64_t Serialiser::WriteMargins(uint64_t link) {
  uint64_t next = 0;
  for (auto* margin = Reverse<MarginRecord>(link); margin != nullptr;) {
    auto* following = Ptr<MarginRecord>(margin->next);
    MarginRecord out;
    std::memcpy(static_cast<void*>(&out), margin, sizeof out);
    out.next = next;
    next = writer_.Put(out);
    Release(margin);
    margin = following;
  }
  return next;
}

uint64_t Serialiser::WriteListValues(uint16_t type, uint64_t link) {
  uint64_t next = 0;
  for (auto* record = Reverse<ListValueRecord>(link); record != nullptr;) {
    auto* following = Ptr<ListValueRecord>(record->next);
    if (type == kUiPickPage) {
      auto* page = reinterpret_cast<PageValueRecord*>(record);
      PageValueRecord out{};
      out.margins = WriteMargins(page->margins);
      out.text = Text(page->text);
      out.next = next;
      out.value = page->value.get();
      out.paper_width = page->paper_width.get();
      out.paper_length = page->paper_length.get();
      next = writer_.Put(out);
    } else if (type == kUiPickSlot) {
      auto* slot = reinterpret_cast<SlotValueRecord*>(record);
      const int32_t count = PaperCount(slot);
      SlotValueRecord out{};
      if (count > 0) {
        out.papers = writer_.PutU16Array(
            std::span<const uint16_t>(Ptr<const uint16_t>(slot->papers), static_cast<size_t>(count)));
      }
      out.text = Text(slot->text);
      out.next = next;
      out.value = slot->value.get();
      out.paper_count = count;
      next = writer_.Put(out);
      ReleaseLink(slot->papers);
    } else if (type == kUiFontTbl) {
      auto* font = reinterpret_cast<FontValueRecord*>(record);
      const int32_t pairs = PairCount(font);
      const auto n = static_cast<size_t>(pairs);
      for (size_t i = 0; i < n; ++i) {
        scratch_[i] = writer_.PutText(PairText(font->names, static_cast<int32_t>(i)));
        scratch_[n + i] = writer_.PutText(PairText(font->substitutes, static_cast<int32_t>(i)));
      }
      FontValueRecord out{};
      if (n > 0) {
        out.names = writer_.PutLinkArray(std::span<const uint64_t>(scratch_.data(), n));
        out.substitutes = writer_.PutLinkArray(std::span<const uint64_t>(scratch_.data() + n, n));
      }
      out.text = Text(font->text);
      out.next = next;
      out.value = font->value.get();
      out.pair_count = pairs;
      next = writer_.Put(out);
      for (int32_t i = 0; i < font->pair_count; ++i) {
        if (font->names.get() != 0) Release(Ptr<char*>(font->names)[i]);
        if (font->substitutes.get() != 0) Release(Ptr<char*>(font->substitutes)[i]);
      }
      ReleaseLink(font->names);
      ReleaseLink(font->substitutes);
    } else {
      ListValueRecord out{};
      out.text = Text(record->text);
      out.next = next;
      out.value = record->value.get();
      next = writer_.Put(out);
    }
    ReleaseLink(record->text);
    Release(record);
    record = following;
  }
  return next;
}

// Writes a node's value records (freeing them); the offset of the first, or
// of the single type record.
uint64_t Serialiser::WriteValues(uint16_t type_word, uint64_t link) {
  if (link == 0) return 0;
  if (!HasValueRecords(type_word)) {
    FreeParseValues(type_word, link);
    return 0;
  }
  const uint16_t type = UiTypeOf(type_word);
  uint64_t at = 0;
  switch (type) {
    case kTypeBoolean: {
      auto* record = Ptr<BooleanRecord>(link);
      BooleanRecord out{};
      out.true_text = Text(record->true_text);
      out.false_text = Text(record->false_text);
      out.default_value = record->default_value.get();
      at = writer_.Put(out);
      ReleaseLink(record->true_text);
      ReleaseLink(record->false_text);
      break;
    }
    case kTypeNumeric: {
      NumericRecord out;
      std::memcpy(static_cast<void*>(&out), Ptr<void>(link), sizeof out);
      at = writer_.Put(out);
      break;
    }
    case kTypeString: {
      StringRecord out;
      std::memcpy(static_cast<void*>(&out), Ptr<void>(link), sizeof out);
      at = writer_.Put(out);
      break;
    }
    default:
      return WriteListValues(type, link);
  }
  ReleaseLink(link);
  return at;
}

// An OptionCommand record shared by a variant and its base is written once.
uint64_t Serialiser::WriteOptionCommand(uint64_t link) {
  if (link == 0) return 0;
  auto record = std::lower_bound(options_.begin(), options_.end(), OptionRecord{link, 0, false});
  if (record == options_.end() || record->link != link) return 0;  // planned for every node
  if (record->written) return record->offset;
  auto* command = Ptr<OptionCommand>(link);
  OptionCommand out{};
  out.first_text = Text(command->first_text);
  out.second_text = Text(command->second_text);
  record->offset = writer_.Put(out);
  record->written = true;
  ReleaseLink(command->first_text);
  ReleaseLink(command->second_text);
  Release(command);
  return record->offset;
}

void Serialiser::WriteItemRegion() {
  // Back to front, so each node's successor is placed before it.
  uint64_t next = 0;
  for (size_t k = order_.size(); k-- > 0;) {
    NodeInfo& info = nodes_[order_[k]];
    const uint16_t type = UiTypeOf(info.type_word);
    uint64_t values = 0;
    if (info.shared_key == 0) {
      if (info.writes_values) values = WriteValues(info.type_word, info.values);
      const auto key = std::lower_bound(keys_.begin(), keys_.end(), ValueKey{info.symbol, -1, 0});
      if (key != keys_.end() && key->key == info.symbol && key->owner == order_[k]) key->offset = values;
    } else if (info.values != 0) {
      // The owner of the key was written already (every node with values of
      // its own follows every shared-values node); its list serves only a
      // node of the same type.
      const auto key = std::lower_bound(keys_.begin(), keys_.end(), ValueKey{SharedValuesKey(info), -1, 0});
      if (key != keys_.end() && key->key == SharedValuesKey(info) && key->owner >= 0 &&
          UiTypeOf(nodes_[static_cast<size_t>(key->owner)].type_word) == type && HasValueRecords(info.type_word)) {
        values = key->offset;
      }
    }
    ItemNode out{};
    out.option_command = WriteOptionCommand(info.option);
    out.exclusive_rule = ExclusiveLink(info.symbol);
    out.next = next;
    out.values = values;
    out.symbol_id = info.symbol;
    out.shared_key = info.shared_key;
    out.item = info.item;
    out.type_word = info.type_word;
    out.default_index = info.node->default_index.get();
    info.offset = writer_.Put(out);
    Release(info.node);
    info.node = nullptr;
    next = info.offset;
  }
  header_.node_list = next;
  for (const NodeInfo& orphan : orphans_) FreeParseValues(orphan.type_word, orphan.values);

  // Slots: the earliest node with values of its own, else the earliest
  // shared-values node of the item.
  for (bool own : {true, false}) {
    for (const NodeInfo& info : nodes_) {
      if ((info.shared_key == 0) != own) continue;
      const int slot = NodeSlotIndex(static_cast<uint16_t>(info.item));
      if (slot >= 0 && header_.node_slots[slot].get() == 0) header_.node_slots[slot] = info.offset;
    }
  }
}

// ---------------------------------------------------------------------------
// String region

uint64_t Serialiser::WriteBranch(uint64_t link) {
  uint64_t next = 0;
  for (auto* entry = Reverse<GroupEntry>(link); entry != nullptr;) {
    auto* following = Ptr<GroupEntry>(entry->next);
    switch (entry->kind.get()) {
      case kEntryItemCommand: {
        ItemCommandEntry out;
        std::memcpy(static_cast<void*>(&out), entry, sizeof out);
        out.head.next = next;
        next = writer_.Put(out);
        break;
      }
      case kEntryCommandString: {
        StringCommandEntry out{};
        out.head.kind = kEntryCommandString;
        out.head.next = next;
        // The parse entry holds the CommandString id in its length field.
        const int64_t i = FindFirst(string_ids_, ReferenceNumber(reinterpret_cast<StringCommandEntry*>(entry)->length));
        if (i >= 0) {
          out.length = string_lengths_[static_cast<size_t>(i)];
          out.text = string_offsets_[static_cast<size_t>(i)];
        }
        next = writer_.Put(out);
        break;
      }
      case kEntryNestedGroup: {
        const uint64_t nested = reinterpret_cast<NestedGroupEntry*>(entry)->group;
        if (nested == 0) break;
        NestedGroupEntry out{};
        out.group = WriteGroup(nested);
        out.head.kind = kEntryNestedGroup;
        out.head.next = next;
        next = writer_.Put(out);
        break;
      }
      case kEntryFonts: {
        GroupEntry out{};
        out.kind = kEntryFonts;
        out.next = next;
        next = writer_.Put(out);
        break;
      }
      default:
        break;
    }
    Release(entry);
    entry = following;
  }
  return next;
}

uint64_t Serialiser::WriteGroup(uint64_t link) {
  if (link == 0) return 0;
  auto* group = Ptr<CommandGroup>(link);
  CommandGroup out{};
  out.main_branch = WriteBranch(group->main_branch);
  out.else_branch = WriteBranch(group->else_branch);
  out.condition = JudgeLink(ReferenceNumber(group->condition));
  Release(group);
  return writer_.Put(out);
}

uint64_t Serialiser::WriteFontList(uint64_t array, int32_t count, int32_t* written) {
  const int32_t n = FontCount(array, count);
  auto** entries = Ptr<FontListEntry*>(array);
  for (int32_t i = 0; i < n; ++i) {
    FontListEntry* entry = entries[i];
    FontListEntry out{};
    out.name = writer_.PutText(FontName(entry));
    out.font_id = entry != nullptr ? entry->font_id.get() : 0;
    scratch_[static_cast<size_t>(i)] = writer_.Put(out);
    if (entry != nullptr) ReleaseLink(entry->name);
    Release(entry);
  }
  const uint64_t at =
      n > 0 ? writer_.PutLinkArray(std::span<const uint64_t>(scratch_.data(), static_cast<size_t>(n))) : 0;
  Release(entries);
  *written = n;
  return at;
}

void Serialiser::WriteStringRegion() {
  for (size_t i = 0; i < strings_.size(); ++i) {
    CommandStringEntry* entry = strings_[i];
    if (entry->text != nullptr) {
      string_offsets_[i] = writer_.PutText(CommandText(entry));
      string_lengths_[i] = CommandText(entry).size() + 1;
    }
    Release(entry->text);
    Release(entry);
  }
  LeU64* dll_fields[2] = {&header_.ui_res_dll_name, &header_.exc_dep_dll_name};
  for (int i = 0; i < 2; ++i) {
    if (dll_names_[i] != 0) *dll_fields[i] = writer_.PutWideText(Ptr<const char16_t>(dll_names_[i]));
    ReleaseLink(dll_names_[i]);
  }
  LeU64* group_fields[5] = {&header_.job_start, &header_.job_end, &header_.doc_reset, &header_.page_start,
                            &header_.page_end};
  for (int i = 0; i < 5; ++i) *group_fields[i] = WriteGroup(groups_[i]);
  int32_t count = 0;
  header_.device_fonts = WriteFontList(font_arrays_[0], font_counts_[0], &count);
  header_.device_font_count = count;
  header_.cartridge_fonts = WriteFontList(font_arrays_[1], font_counts_[1], &count);
  header_.cartridge_font_count = count;
}

// ---------------------------------------------------------------------------
// Fix-up

class FixUp {
 public:
  explicit FixUp(unsigned char* block) : block_(block), base_(reinterpret_cast<uintptr_t>(block)) {}

  void Run() {
    auto& header = At<CompiledDescription>(0);
    FixNodes(header);
    for (LeU64& slot : header.node_slots) Plain(slot);
    for (uint64_t rule = header.exclusive_rules; rule != 0;) {
      auto& record = At<ExclusiveRule>(rule);
      const uint64_t next = Plain(record.next);
      Tagged(record.excluded);
      Tagged(record.greyed);
      Tagged(record.lock);
      FixPerValues(record.per_value);
      FixAlerts(record.alerts);
      FixTransacts(record.transacts1);
      FixTransacts(record.transacts2);
      rule = next;
    }
    Plain(header.ui_res_dll_name);
    Plain(header.exc_dep_dll_name);
    FixGroups(header);
    FixFontList(header.device_fonts, header.device_font_count);
    FixFontList(header.cartridge_fonts, header.cartridge_font_count);
    Plain(header.exclusive_rules);
  }

 private:
  template <typename T>
  T& At(uint64_t offset) {
    return *RecordAt<T>(block_, offset);
  }
  // Converts a plain link; answers the offset it held (0 none).
  uint64_t Plain(LeU64& field) {
    const uint64_t offset = field;
    if (offset != 0) field = base_ + offset;
    return offset;
  }
  // Converts a tagged link that still holds an offset; answers that offset,
  // or 0 when there is none or another record converted it already (the
  // list behind it is then done).
  uint64_t Tagged(LeU64& field) {
    const uint64_t link = field;
    if (!IsTaggedOffset(link)) return 0;
    field = base_ + TaggedLinkOffset(link);
    return TaggedLinkOffset(link);
  }

  // An OptionCommand record may be linked from a variant and its base; its
  // texts are converted by the last of them in list order. A first walk
  // packs the two text offsets (below 2^31 in any block) into the first
  // field under a mark and puts the latest linking node into the second; the
  // converting walk unpacks at that node, after which no node links it.
  static constexpr uint64_t kPackedMark = uint64_t{1} << 63;
  static constexpr uint64_t kOffsetMask = (uint64_t{1} << 31) - 1;

  void FixNodes(CompiledDescription& header) {
    for (uint64_t node = header.node_list; node != 0; node = At<ItemNode>(node).next) {
      const uint64_t record = At<ItemNode>(node).option_command;
      if (record == 0) continue;
      auto& command = At<OptionCommand>(record);
      if ((command.first_text.get() & kPackedMark) == 0) {
        command.first_text = kPackedMark | command.first_text.get() | (command.second_text.get() << 31);
      }
      command.second_text = node;
    }
    for (uint64_t node = Plain(header.node_list); node != 0;) {
      auto& record = At<ItemNode>(node);
      const uint64_t next = Plain(record.next);
      if (const uint64_t option = Plain(record.option_command); option != 0) {
        auto& command = At<OptionCommand>(option);
        const uint64_t packed = command.first_text;
        if ((packed & kPackedMark) != 0 && command.second_text.get() == node) {
          const uint64_t first = packed & kOffsetMask;
          const uint64_t second = (packed >> 31) & kOffsetMask;
          command.first_text = first != 0 ? base_ + first : 0;
          command.second_text = second != 0 ? base_ + second : 0;
        }
      }
      Plain(record.exclusive_rule);
      const uint64_t values = Plain(record.values);
      if (record.shared_key == 0 && values != 0) FixValues(record.type_word, values);
      node = next;
    }
  }

  void FixValues(uint16_t type_word, uint64_t at) {
    const uint16_t type = UiTypeOf(type_word);
    if (type == kTypeBoolean) {
      Plain(At<BooleanRecord>(at).true_text);
      Plain(At<BooleanRecord>(at).false_text);
      return;
    }
    if (!IsWrittenListType(type)) return;
    while (at != 0) {
      auto& record = At<ListValueRecord>(at);
      const uint64_t next = Plain(record.next);
      Plain(record.text);
      if (type == kUiPickPage) {
        for (uint64_t m = Plain(At<PageValueRecord>(at).margins); m != 0;) m = Plain(At<MarginRecord>(m).next);
      } else if (type == kUiPickSlot) {
        Plain(At<SlotValueRecord>(at).papers);
      } else if (type == kUiFontTbl) {
        auto& font = At<FontValueRecord>(at);
        const int32_t pairs = font.pair_count;
        for (LeU64* array : {&font.names, &font.substitutes}) {
          const uint64_t links = Plain(*array);
          if (links == 0) continue;
          for (int32_t i = 0; i < pairs; ++i) Plain(At<LeU64>(links + 8 * static_cast<uint64_t>(i)));
        }
      }
      at = next;
    }
  }

  void FixPerValues(LeU64& field) {
    for (uint64_t at = Tagged(field); at != 0;) {
      auto& entry = At<PerValueEntry>(at);
      Tagged(entry.excluded);
      Tagged(entry.greyed);
      Tagged(entry.lock);
      at = Tagged(entry.next);
    }
  }
  void FixAssignments(LeU64& field) {
    for (uint64_t at = Tagged(field); at != 0;) at = Tagged(At<AssignmentEntry>(at).next);
  }
  void FixTransacts(LeU64& field) {
    for (uint64_t at = Tagged(field); at != 0;) {
      auto& entry = At<TransactEntry>(at);
      Tagged(entry.condition);
      FixAssignments(entry.assignments);
      at = Tagged(entry.next);
    }
  }
  void FixAlertActions(LeU64& field) {
    for (uint64_t at = Tagged(field); at != 0;) {
      auto& entry = At<AlertActionEntry>(at);
      FixTransacts(entry.transacts);
      at = Tagged(entry.next);
    }
  }
  void FixAlerts(LeU64& field) {
    for (uint64_t at = Tagged(field); at != 0;) {
      auto& entry = At<AlertEntry>(at);
      Tagged(entry.condition);
      FixAlertActions(entry.actions);
      at = Tagged(entry.next);
    }
  }

  // Nested groups wait on a stack threaded through the kind fields of the
  // entries that hold them (restored when taken), so no nesting depth of a
  // cache file reaches the call stack.
  void FixGroups(CompiledDescription& header) {
    uint64_t pending = 0;
    auto fix_group = [&](LeU64& field) {
      const uint64_t at = Plain(field);
      if (at == 0) return;
      auto& group = At<CommandGroup>(at);
      Tagged(group.condition);
      for (LeU64* branch : {&group.main_branch, &group.else_branch}) {
        for (uint64_t entry = Plain(*branch); entry != 0;) {
          auto& head = At<GroupEntry>(entry);
          const uint64_t kind = head.kind;
          const uint64_t next = Plain(head.next);
          if (kind == kEntryCommandString) {
            Plain(At<StringCommandEntry>(entry).text);
          } else if (kind == kEntryNestedGroup) {
            head.kind = kEntryNestedGroup | (pending << 8);
            pending = entry;
          }
          entry = next;
        }
      }
    };
    for (LeU64* field : {&header.job_start, &header.job_end, &header.doc_reset, &header.page_start,
                         &header.page_end}) {
      fix_group(*field);
    }
    while (pending != 0) {
      auto& entry = At<NestedGroupEntry>(pending);
      pending = entry.head.kind.get() >> 8;
      entry.head.kind = kEntryNestedGroup;
      fix_group(entry.group);
    }
  }

  void FixFontList(LeU64& field, int32_t count) {
    const uint64_t array = Plain(field);
    if (array == 0) return;
    for (int32_t i = 0; i < count; ++i) {
      if (const uint64_t entry = Plain(At<LeU64>(array + 8 * static_cast<uint64_t>(i))); entry != 0) {
        Plain(At<FontListEntry>(entry).name);
      }
    }
  }

  unsigned char* block_;
  uint64_t base_;
};

}  // namespace

// ---------------------------------------------------------------------------

uint64_t SizeRuleRegion(const ParseState* state) {
  if (state == nullptr) return 0;
  uint64_t bytes = 0;
  for (const JudgeEntry* j = state->judges; j != nullptr; j = j->next) {
    bytes += sizeof(ConditionCell) * static_cast<uint64_t>(CellCount(j));
  }
  for (int list = 0; list < kRuleListCount; ++list) {
    for (const RuleStatement* s = state->rule_lists[list]; s != nullptr; s = s->next) {
      bytes += kRuleEntrySize[list] * static_cast<uint64_t>(EntryCount(s, list));
    }
  }
  for (const ExclusiveRuleEntry* e = state->exclusive_rules; e != nullptr; e = e->next) bytes += sizeof(ExclusiveRule);
  return bytes;
}

uint64_t SizeItemRegion(const ParseState* state) {
  if (state == nullptr || state->header == nullptr) return 0;
  uint64_t bytes = 0;
  for (auto* n = Ptr<ItemNode>(state->header->node_list); n != nullptr; n = Ptr<ItemNode>(n->next)) {
    bytes += sizeof(ItemNode) + OptionCommandBytes(n->option_command);
    if (n->shared_key == 0) bytes += ValueBytes(n->type_word, n->values);
  }
  return bytes;
}

uint64_t SizeStringRegion(const ParseState* state) {
  if (state == nullptr || state->header == nullptr) return 0;
  const CompiledDescription* header = state->header;
  uint64_t bytes = 0;
  for (const CommandStringEntry* e = state->command_strings; e != nullptr; e = e->next) {
    if (e->text != nullptr) bytes += TextSize(CommandText(e));
  }
  bytes += WideTextBytes(header->ui_res_dll_name) + WideTextBytes(header->exc_dep_dll_name);
  for (uint64_t group : {header->job_start.get(), header->job_end.get(), header->doc_reset.get(),
                         header->page_start.get(), header->page_end.get()}) {
    bytes += GroupBytes(group);
  }
  bytes += FontListBytes(header->device_fonts, header->device_font_count);
  bytes += FontListBytes(header->cartridge_fonts, header->cartridge_font_count);
  return bytes;
}

uint64_t SizeSharedOptionCommandSurplus(const ParseState* state) {
  if (state == nullptr || state->header == nullptr) return 0;
  try {
    // Every link after a record's first counts its bytes once more.
    ParseLookup<uint64_t, bool> seen;
    uint64_t bytes = 0;
    for (auto* n = Ptr<ItemNode>(state->header->node_list); n != nullptr; n = Ptr<ItemNode>(n->next)) {
      if (n->option_command.get() != 0 && !seen.Emplace(n->option_command, true).second) {
        bytes += OptionCommandBytes(n->option_command);
      }
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    return 0;  // the bytes written then differ from the size and the build is refused
  }
}

uint64_t SerialiseDescription(unsigned char* block, uint64_t size, ParseState* state) {
  if (state == nullptr) return 0;
  uint64_t written = 0;
  if (block != nullptr && state->header != nullptr && size >= kHeaderSize) {
    Serialiser serialiser(block, size, state);
    if (serialiser.Plan()) written = serialiser.Write(block);
  }
  FreeParseState(state);
  return written;
}

unsigned char* BuildCompiledImage(ParseState* state) {
  if (state == nullptr) return nullptr;
  const uint64_t regions[3] = {SizeRuleRegion(state), SizeItemRegion(state), SizeStringRegion(state)};
  // Each region is checked before it is added, so the sum cannot wrap.
  uint64_t total = kHeaderSize;
  for (uint64_t bytes : regions) total = bytes > kCompiledImageLimit ? kCompiledImageLimit + 1 : total + bytes;
  const uint64_t surplus = SizeSharedOptionCommandSurplus(state);
  // A block of the header alone describes nothing and could not be told
  // from a truncated cache file.
  if (total <= kHeaderSize || total > kCompiledImageLimit || state->header == nullptr) {
    FreeParseState(state);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<size_t>(total)));
  if (block == nullptr) {
    FreeParseState(state);
    return nullptr;
  }
  state->header->total_size = static_cast<int32_t>(total);
  const uint64_t written = SerialiseDescription(block, total, state);
  if (written == 0 || written != total - surplus) {
    FreeCompiledImage(block);
    return nullptr;
  }
  return block;
}

void FreeCompiledImage(void* block) {
  ForgetNodeIndex(block);
  Release(block);
}

CompiledDescription* FixUpDescription(unsigned char* block) {
  if (block == nullptr) return nullptr;
  FixUp(block).Run();
  return reinterpret_cast<CompiledDescription*>(block);
}

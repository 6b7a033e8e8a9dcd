// The model description of the data folder: every statement is accepted,
// every keyword is used, and what the statements declare agrees with the
// item dictionary, the name tables and with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_validator.h"
#include "code64/common/model/rule_compiler.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/model/ui_keywords.h"
#include "machine_root_fixture.h"
#include "shipped_models.h"
#include "test_printer.h"

namespace {

template <typename T>
T* Ptr(uint64_t link) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(link));
}

std::string ReadDescriptionBytes(const std::string& description) {
  std::ifstream file(tqdx::test::ModelDataPath("model/" + description), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One statement as the reader split it and what the dispatch answered.
struct Statement {
  std::string keyword;
  std::string option;
  std::string value;
  bool in_block_form;  // a value line or Default line of the open block
  int code;
};

// Runs once for each shipped model's description.
class ModelDescriptionTest : public tqdx::test::MachineRootTest, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    bytes_ = ReadDescriptionBytes(GetParam());
    ASSERT_FALSE(bytes_.empty());
    ReadAll();
  }
  void TearDown() override {
    FreeParseState(state_);
    state_ = nullptr;
    MachineRootTest::TearDown();
  }

  // Reads and dispatches the statements one by one, as the parse loop does,
  // keeping what each one was and whether it was accepted.
  void ReadAll() {
    DescriptionReader reader;
    OpenDescriptionReaderOnBytes(&reader, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    StatementTokens* tokens = AllocateStatementTokens();
    state_ = AllocateParseState();
    ASSERT_NE(tokens, nullptr);
    ASSERT_NE(state_, nullptr);
    ResetRuleNameTables();
    int code = kReadOk;
    while (code == kReadOk || code == kReadBadStatement) {
      code = ReadStatement(tokens, &reader);
      if (code == kReadOk) {
        Statement s{tokens->keyword.text, tokens->option.text, tokens->value.text, false, 0};
        const char* key = state_->current_ui_key;
        s.in_block_form = key != nullptr && (s.keyword == key || s.keyword == std::string("Default") + key);
        code = DispatchKeyword(state_, tokens);
        s.code = code;
        statements_.push_back(s);
      } else if (code == kReadBadStatement) {
        statements_.push_back({tokens->keyword.text, tokens->option.text, tokens->value.text, false, code});
      }
    }
    last_code_ = code;
    FreeRuleNameTables();
    FreeStatementTokens(tokens);
  }

  int CountStatements(const std::string& keyword) const {
    return static_cast<int>(std::count_if(statements_.begin(), statements_.end(),
                                          [&](const Statement& s) { return s.keyword == keyword; }));
  }

  std::vector<const ItemNode*> Nodes() const {
    std::vector<const ItemNode*> nodes;
    for (auto* n = Ptr<const ItemNode>(state_->header->node_list); n != nullptr; n = Ptr<const ItemNode>(n->next)) {
      nodes.push_back(n);
    }
    return nodes;
  }
  // The node holding the values of an item (shared-values key 0).
  const ItemNode* OwnNode(int16_t item) const {
    for (const ItemNode* n : Nodes()) {
      if (n->item == item && n->shared_key == 0) return n;
    }
    return nullptr;
  }
  // The node of a symbol that names no item (a control's own node).
  const ItemNode* SymbolNode(int16_t symbol_id) const {
    for (const ItemNode* n : Nodes()) {
      if (n->symbol_id == symbol_id) return n;
    }
    return nullptr;
  }
  // The node whose values an Identity node of the item shares; null when
  // the item has no such node.
  const ItemNode* SharedListOwner(int16_t item) const {
    for (const ItemNode* n : Nodes()) {
      if (n->item != item || n->shared_key == 0 || (n->type_word & kUiIdentity) == 0) continue;
      const SymbolRow* source = FindSymbolById(static_cast<uint16_t>(n->shared_key.get()));
      if (source != nullptr) return OwnNode(source->item);
    }
    return nullptr;
  }
  static std::vector<const ListValueRecord*> Values(const ItemNode* node) {
    std::vector<const ListValueRecord*> out;
    if (node == nullptr || !IsListType(node->type_word)) return out;
    for (auto* r = Ptr<const ListValueRecord>(node->values); r != nullptr; r = Ptr<const ListValueRecord>(r->next)) {
      out.push_back(r);
    }
    return out;
  }
  static bool Offers(const ItemNode* node, uint16_t value) {
    const auto values = Values(node);
    return std::any_of(values.begin(), values.end(),
                       [&](const ListValueRecord* r) { return static_cast<uint16_t>(r->value.get()) == value; });
  }
  std::set<int32_t> Numbers(int list) const {
    std::set<int32_t> out;
    for (const RuleStatement* s = state_->rule_lists[list]; s != nullptr; s = s->next) out.insert(s->number);
    return out;
  }
  std::set<int32_t> JudgeNumbers() const {
    std::set<int32_t> out;
    for (const JudgeEntry* j = state_->judges; j != nullptr; j = j->next) out.insert(j->number);
    return out;
  }
  const RuleStatement* FindStatement(int list, uint64_t number) const {
    for (const RuleStatement* s = state_->rule_lists[list]; s != nullptr; s = s->next) {
      if (static_cast<uint64_t>(s->number) == number) return s;
    }
    return nullptr;
  }

  std::string bytes_;
  ParseState* state_ = nullptr;
  std::vector<Statement> statements_;
  int last_code_ = 0;
};

// A reference field holds a statement number: 0 (none) or one that exists.
bool NamesNoneOrOneOf(uint64_t number, const std::set<int32_t>& numbers) {
  return number == 0 || numbers.count(static_cast<int32_t>(number)) != 0;
}

// Printable ASCII, escape and CR LF pairs: what the job stream may carry.
bool IsJobText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\r') {
      if (p[1] != '\n') return false;
      ++p;
    } else if (c != 0x1B && (c < 0x20 || c > 0x7E)) {
      return false;
    }
  }
  return true;
}

// The checks below run on every shipped model: the family's monochrome
// model and its colour model with the finisher.
TEST(ShippedModelsTest, EveryShippedModelHasItsDescriptionChecked) {
  const std::vector<std::string> files = tqdx::test::ShippedModelDescriptions();
  EXPECT_NE(std::find(files.begin(), files.end(), "TQDX4500.TDD"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "TQDX7500C.TDD"), files.end());
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelDescriptionTest,
                         testing::ValuesIn(tqdx::test::ShippedModelDescriptions()),
                         tqdx::test::ShippedModelTestName);

TEST_P(ModelDescriptionTest, FileIsWindowsTextWithTheDriverVersion) {
  for (size_t i = 0; i < bytes_.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes_[i]);
    if (c == '\r') {
      ASSERT_TRUE(i + 1 < bytes_.size() && bytes_[i + 1] == '\n') << "CR without LF at " << i;
    } else if (c == '\n') {
      ASSERT_TRUE(i > 0 && bytes_[i - 1] == '\r') << "LF without CR at " << i;
    } else {
      ASSERT_TRUE(c == '\t' || (c >= 0x20 && c != 0x7F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 &&
                                c != 0x9D))
          << "byte " << static_cast<int>(c) << " at " << i << " is no text in code page 1252";
    }
  }
  ASSERT_EQ(bytes_.substr(bytes_.size() - 2), "\r\n");  // the last statement is read too
  // The version is compared with the driver's as written, quotes and all.
  EXPECT_EQ(FileVersionText(*state_->header), std::u16string(GetStaticModelBlock()->driver_version));
  EXPECT_EQ(FileVersionText(*state_->header), u"7.82");
}

TEST_P(ModelDescriptionTest, EveryStatementIsAcceptedAndEveryKeywordUsed) {
  EXPECT_EQ(last_code_, kReadEndOfFile);
  for (const Statement& s : statements_) {
    EXPECT_EQ(s.code, kReadOk) << "*" << s.keyword << " " << s.option;
  }
  std::set<std::string> used;
  for (const Statement& s : statements_) {
    if (s.code == kReadOk && !s.in_block_form) used.insert(s.keyword);
  }
  for (int row = 0; row < kKeywordTableRows; ++row) {
    EXPECT_EQ(used.count(KeywordTable[row].keyword), 1u) << KeywordTable[row].keyword;
  }
  const auto block_lines = std::count_if(statements_.begin(), statements_.end(), [](const Statement& s) {
    return s.in_block_form && s.keyword.rfind("Default", 0) != 0;
  });
  const auto default_lines = std::count_if(statements_.begin(), statements_.end(), [](const Statement& s) {
    return s.in_block_form && s.keyword.rfind("Default", 0) == 0;
  });
  EXPECT_GT(block_lines, 0);
  EXPECT_GT(default_lines, 0);
  EXPECT_EQ(state_->current_ui_key, nullptr);  // every block is closed

  // Accepted is not enough: most handlers accept what they cannot use.
  // Each statement must have left its record.
  EXPECT_EQ(static_cast<int>(Nodes().size()), CountStatements("OpenUI"));
  int judges = 0;
  for (const JudgeEntry* j = state_->judges; j != nullptr; j = j->next) ++judges;
  EXPECT_EQ(judges, CountStatements("Judge"));
  const char* const rule_keywords[kRuleListCount] = {"Item", "Action", "Transact", "AlertAction", "Alert"};
  for (int list = 0; list < kRuleListCount; ++list) {
    EXPECT_EQ(static_cast<int>(Numbers(list).size()), CountStatements(rule_keywords[list])) << rule_keywords[list];
  }
  int strings = 0;
  for (const CommandStringEntry* e = state_->command_strings; e != nullptr; e = e->next) ++strings;
  EXPECT_EQ(strings, CountStatements("CommandString"));
  int margins = 0;
  int sized_papers = 0;
  int slot_lists = 0;
  int font_pairs = 0;
  for (const ItemNode* node : Nodes()) {
    if (node->shared_key != 0) continue;
    for (const ListValueRecord* r : Values(node)) {
      if (UiTypeOf(node->type_word) == kUiPickPage) {
        auto* page = reinterpret_cast<const PageValueRecord*>(r);
        if (page->paper_width > 0 && page->paper_length > 0) ++sized_papers;
        for (auto* m = Ptr<const MarginRecord>(page->margins); m != nullptr; m = Ptr<const MarginRecord>(m->next)) {
          ++margins;
        }
      } else if (UiTypeOf(node->type_word) == kUiPickSlot) {
        if (reinterpret_cast<const SlotValueRecord*>(r)->paper_count > 0) ++slot_lists;
      } else if (UiTypeOf(node->type_word) == kUiFontTbl) {
        font_pairs += reinterpret_cast<const FontValueRecord*>(r)->pair_count;
      }
    }
  }
  EXPECT_EQ(margins, CountStatements("PageValue"));
  EXPECT_EQ(sized_papers, CountStatements("PageMMValue"));
  EXPECT_EQ(slot_lists, CountStatements("SlotPaper"));
  EXPECT_GT(font_pairs, 0);
  EXPECT_GT(state_->header->device_font_count, 0);
  EXPECT_GT(state_->header->cartridge_font_count, 0);
  int exclusive_records = 0;
  for (const ExclusiveRuleEntry* e = state_->exclusive_rules; e != nullptr; e = e->next) ++exclusive_records;
  EXPECT_GT(exclusive_records, CountStatements("Exclusive"));
}

TEST_P(ModelDescriptionTest, NodesAgreeWithTheDictionaryAndTheNameTables) {
  // Value lines name values of the name tables (a name that is not found
  // records nothing), and every default names a value the list holds (one
  // that it lacks falls back to the first).
  for (const Statement& s : statements_) {
    if (!s.in_block_form) continue;
    SCOPED_TRACE("*" + s.keyword + " " + s.option + ": " + s.value);
    if (s.keyword.rfind("Default", 0) != 0) {
      if (!s.option.empty()) {
        EXPECT_TRUE(FindEnumNameByName(s.option.c_str()) != nullptr || s.option == "True" || s.option == "False");
      }
      continue;
    }
    const SymbolRow* key = FindSymbolByName(s.keyword.c_str() + 7);
    ASSERT_NE(key, nullptr);
    const ItemNode* node = OwnNode(key->item);
    ASSERT_NE(node, nullptr);
    const std::string word = s.value.substr(0, s.value.find_first_of(" \t"));
    if (IsListType(node->type_word)) {
      const EnumNameRow* named = FindEnumNameByName(word.c_str());
      ASSERT_NE(named, nullptr);
      const auto values = Values(node);
      ASSERT_LT(static_cast<size_t>(node->default_index), values.size());
      EXPECT_EQ(values[static_cast<size_t>(node->default_index)]->value.get(), named->ui_value);
    } else {
      ASSERT_TRUE(word == "True" || word == "False");
      EXPECT_EQ(Ptr<const BooleanRecord>(node->values)->default_value.get(), word == "True" ? 1u : 0u);
    }
  }

  std::set<std::pair<int16_t, int16_t>> seen;  // symbol and shared-values key
  for (const ItemNode* node : Nodes()) {
    const SymbolRow* symbol = FindSymbolById(node->symbol_id);
    ASSERT_NE(symbol, nullptr) << node->symbol_id;
    SCOPED_TRACE(symbol->name);
    if (node->item == 0) {
      // A control's node carries the control's rules (a button's question
      // and the dialog it opens), a page's node the rules the page checks
      // when the sheet is accepted; it names no item, so it has no slot.
      EXPECT_EQ(symbol->item, 0);
      EXPECT_TRUE(std::strncmp(symbol->name, "ZKP_IDC_", 8) == 0 || std::strncmp(symbol->name, "ZKP_IDD_", 8) == 0)
          << symbol->name;
      EXPECT_TRUE(seen.insert({node->symbol_id, node->shared_key}).second) << "described twice";
      continue;
    }
    EXPECT_EQ(node->item, symbol->item);
    const ItemDescriptor* item = FindItem(nullptr, static_cast<ItemNumber>(node->item));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(seen.insert({node->symbol_id, node->shared_key}).second) << "described twice";
    // The header has a slot for the items 1 to 1630 and 10001 to 10442;
    // a described work item above 1630 (a list's selection) is found on the
    // node list instead.
    const int slot = NodeSlotIndex(static_cast<uint16_t>(node->item));
    if (node->item > 1630 && node->item < 10001) {
      EXPECT_LT(slot, 0);
    } else {
      ASSERT_GE(slot, 0);
      EXPECT_NE(state_->header->node_slots[slot].get(), 0u);
    }

    const uint16_t type = UiTypeOf(node->type_word);
    if (node->shared_key != 0) {
      // A variant names its own item's values; an Identity node shares the
      // values of the node whose symbol its key is.
      const bool identity = (node->type_word & kUiIdentity) != 0;
      const ItemNode* base = nullptr;
      for (const ItemNode* other : Nodes()) {
        if (other->shared_key == 0 && other->symbol_id == (identity ? node->shared_key : node->symbol_id)) base = other;
      }
      ASSERT_NE(base, nullptr);
      EXPECT_EQ(node->values.get(), base->values.get());
      EXPECT_EQ(type, UiTypeOf(base->type_word));
    }
    if (IsListType(node->type_word)) {
      const auto values = Values(node);
      ASSERT_FALSE(values.empty());
      EXPECT_GE(node->default_index, 0);
      EXPECT_LT(node->default_index, static_cast<int>(values.size()));
      for (const ListValueRecord* r : values) {
        const auto value = static_cast<int16_t>(r->value.get());
        EXPECT_NE(FindEnumNameByValue(node->item, value), nullptr) << "value " << value;
        if ((node->type_word & kUiTypeUnknown) == 0) {
          ASSERT_NE(r->text.get(), 0u) << "value " << value << " has no command text";
          EXPECT_TRUE(IsJobText(Ptr<char>(r->text)));
        }
      }
    } else if (type == 0x4) {
      auto* record = Ptr<const BooleanRecord>(node->values);
      ASSERT_NE(record, nullptr);
      EXPECT_LE(record->default_value.get(), 1u);
      EXPECT_NE(record->true_text.get(), 0u);
      EXPECT_NE(record->false_text.get(), 0u);
    } else if (type == 0x8) {
      auto* record = Ptr<const NumericRecord>(node->values);
      ASSERT_NE(record, nullptr);
      EXPECT_LT(record->minimum, record->maximum);
      EXPECT_LE(record->minimum, record->default_value);
      EXPECT_LE(record->default_value, record->maximum);
      EXPECT_NE(record->multiplier, 0);
      EXPECT_NE(record->divisor, 0);
    } else if (type == 0x10) {
      auto* record = Ptr<const StringRecord>(node->values);
      ASSERT_NE(record, nullptr);
      // The text and its terminator fit the item's field.
      EXPECT_GT(record->max_length, 0);
      EXPECT_LT(static_cast<uint32_t>(record->max_length), FieldSizeOf(item->size_type));
      EXPECT_NE(record->string_type, 0);
    } else {
      ADD_FAILURE() << "type " << node->type_word;
    }
    // Every node that writes job text has a command around its value.
    if ((node->type_word & kUiTypeUnknown) == 0) {
      auto* command = Ptr<const OptionCommand>(node->option_command);
      ASSERT_NE(command, nullptr);
      ASSERT_NE(command->first_text.get(), 0u);
      ASSERT_NE(command->second_text.get(), 0u);
      EXPECT_EQ(std::string(Ptr<char>(command->first_text)).rfind("@PJL SET ", 0), 0u);
      const std::string suffix = Ptr<char>(command->second_text);
      EXPECT_EQ(suffix.substr(suffix.size() - 2), "\r\n");
      EXPECT_TRUE(IsJobText(Ptr<char>(command->first_text)));
      EXPECT_TRUE(IsJobText(suffix.c_str()));
    }
  }
}

// Paper sizes, margins, trays and the font table describe one consistent
// printer.
TEST_P(ModelDescriptionTest, PaperTraysAndFontsAreConsistent) {
  const ItemNode* paper = OwnNode(8);  // dmPaperSize
  const ItemNode* resolution = OwnNode(38);  // tdmDstResolutionW
  const ItemNode* orientation = OwnNode(7);  // dmOrientation
  ASSERT_NE(paper, nullptr);
  ASSERT_NE(resolution, nullptr);
  ASSERT_NE(orientation, nullptr);
  ASSERT_EQ(UiTypeOf(paper->type_word), kUiPickPage);
  int resolution_rows = 0;
  const ResolutionRow* resolution_table = GetResolutionTable(&resolution_rows);
  // The resolution item stores dots per inch, one of the resolution table's.
  auto dpi_of = [&](int16_t ui_value) {
    const EnumNameRow* row = FindEnumNameByValue(38, ui_value);
    if (row == nullptr) return 0;
    for (int i = 0; i < resolution_rows; ++i) {
      if (resolution_table[i].x_dpi == row->stored_value) return static_cast<int>(row->stored_value);
    }
    return 0;
  };
  const uint16_t portrait = FindEnumNameByName("DMORIENTATION_PORTRAIT")->ui_value;
  for (const ListValueRecord* r : Values(paper)) {
    auto* page = reinterpret_cast<const PageValueRecord*>(r);
    SCOPED_TRACE(FindEnumNameByValue(8, static_cast<int16_t>(page->value.get()))->name);
    ASSERT_GT(page->paper_width, 0);
    ASSERT_GT(page->paper_length, page->paper_width);
    std::set<int16_t> resolutions_with_margins;
    for (auto* m = Ptr<const MarginRecord>(page->margins); m != nullptr; m = Ptr<const MarginRecord>(m->next)) {
      EXPECT_TRUE(Offers(resolution, static_cast<uint16_t>(m->resolution.get()))) << m->resolution;
      EXPECT_TRUE(Offers(orientation, static_cast<uint16_t>(m->orientation.get()))) << m->orientation;
      if (m->condition_symbol != 0) {
        const SymbolRow* field = FindSymbolById(m->condition_symbol);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(Offers(OwnNode(field->item), static_cast<uint16_t>(m->condition_value.get())));
      }
      resolutions_with_margins.insert(m->resolution);
      // The sheet in dots at the record's resolution is the sheet in 0.1 mm,
      // crosswise for a landscape record.
      const int dpi = dpi_of(m->resolution);
      ASSERT_GT(dpi, 0);
      const bool upright = static_cast<uint16_t>(m->orientation.get()) == portrait;
      const int width = upright ? page->paper_width : page->paper_length;
      const int length = upright ? page->paper_length : page->paper_width;
      EXPECT_NEAR(m->paper_width, width * dpi / 254.0, 1.0);
      EXPECT_NEAR(m->paper_length, length * dpi / 254.0, 1.0);
      EXPECT_GT(m->left, 0);
      EXPECT_GT(m->top, 0);
      EXPECT_LE(m->left + m->printable_width, m->paper_width - m->left);
      EXPECT_LE(m->top + m->printable_length, m->paper_length - m->top);
    }
    // Every offered resolution finds the printable area of every paper.
    EXPECT_EQ(resolutions_with_margins.size(), Values(resolution).size());
  }

  const ItemNode* source = OwnNode(13);  // dmDefaultSource
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(UiTypeOf(source->type_word), kUiPickSlot);
  std::set<uint16_t> fed;
  for (const ListValueRecord* r : Values(source)) {
    auto* slot = reinterpret_cast<const SlotValueRecord*>(r);
    for (int32_t i = 0; i < slot->paper_count; ++i) {
      const uint16_t held = Ptr<const uint16_t>(slot->papers)[i];
      EXPECT_TRUE(Offers(paper, held)) << "a tray holds paper " << held << " that is not offered";
      fed.insert(held);
    }
  }
  EXPECT_EQ(fed.size(), Values(paper).size()) << "a paper that no tray feeds";

  // Fonts: ids unique, names within the 31 characters a font list keeps; the
  // substitution table names the printer's own fonts.
  std::set<std::string> device_names;
  std::set<int32_t> ids;
  const CompiledDescription* header = state_->header;
  for (auto [array, count] : {std::pair{header->device_fonts.get(), header->device_font_count.get()},
                              std::pair{header->cartridge_fonts.get(), header->cartridge_font_count.get()}}) {
    for (int32_t i = 0; i < count; ++i) {
      const FontListEntry* font = Ptr<FontListEntry*>(array)[i];
      const std::string name = Ptr<char>(font->name);
      EXPECT_LE(name.size(), 31u) << name;
      EXPECT_TRUE(ids.insert(font->font_id).second) << font->font_id;
      if (array == header->device_fonts.get()) device_names.insert(name);
    }
  }
  const ItemNode* fonts = OwnNode(18);  // dmTTOption
  ASSERT_NE(fonts, nullptr);
  ASSERT_EQ(UiTypeOf(fonts->type_word), kUiFontTbl);
  for (const ListValueRecord* r : Values(fonts)) {
    auto* table = reinterpret_cast<const FontValueRecord*>(r);
    for (int32_t i = 0; i < table->pair_count; ++i) {
      EXPECT_NE(Ptr<char*>(table->names)[i], nullptr);
      EXPECT_EQ(device_names.count(Ptr<char*>(table->substitutes)[i]), 1u) << Ptr<char*>(table->substitutes)[i];
    }
  }
}

// Every reference between rule statements names a statement that exists,
// and every statement is reached from where it is meant to be used.
TEST_P(ModelDescriptionTest, RulesReferToStatementsThatExist) {
  const std::set<int32_t> judges = JudgeNumbers();
  const std::set<int32_t> items = Numbers(kRuleListItems);
  const std::set<int32_t> actions = Numbers(kRuleListActions);
  const std::set<int32_t> transacts = Numbers(kRuleListTransacts);
  const std::set<int32_t> alert_actions = Numbers(kRuleListAlertActions);
  const std::set<int32_t> alerts = Numbers(kRuleListAlerts);
  std::map<int, std::set<int32_t>> used;  // by list

  for (const JudgeEntry* j = state_->judges; j != nullptr; j = j->next) {
    EXPECT_EQ(IsConditionWellFormed(j->cells, static_cast<size_t>(j->byte_length) / sizeof(ConditionCell)), 1);
  }
  for (const RuleStatement* s = state_->rule_lists[kRuleListActions]; s != nullptr; s = s->next) {
    for (uint32_t i = 0; i < s->entry_count; ++i) {
      const AssignmentEntry* e = RuleEntryAt<AssignmentEntry>(s, i);
      SCOPED_TRACE("Action " + std::to_string(s->number));
      if (e->target_is_page != 0) {
        // The assignment opens a page of the page table as a dialog.
        const PageTable* pages = GetStaticPageTable();
        const auto page_id = static_cast<uint16_t>(e->target.get());
        EXPECT_TRUE(std::any_of(pages->pages, pages->pages + pages->count,
                                [page_id](const PageDescriptor& page) { return page.page_id == page_id; }))
            << page_id;
        continue;
      }
      const ItemNode* target = OwnNode(e->target);
      ASSERT_NE(target, nullptr) << "target " << e->target;
      if (IsListType(target->type_word)) {
        EXPECT_TRUE(Offers(target, static_cast<uint16_t>(e->value.get()))) << e->value;
      } else if (UiTypeOf(target->type_word) == 0x8) {
        auto* range = Ptr<const NumericRecord>(target->values);
        EXPECT_GE(e->value, range->minimum);
        EXPECT_LE(e->value, range->maximum);
      }
    }
  }
  for (const RuleStatement* s = state_->rule_lists[kRuleListTransacts]; s != nullptr; s = s->next) {
    for (uint32_t i = 0; i < s->entry_count; ++i) {
      const TransactEntry* e = RuleEntryAt<TransactEntry>(s, i);
      EXPECT_TRUE(NamesNoneOrOneOf(e->condition, judges));
      EXPECT_NE(actions.count(static_cast<int32_t>(e->assignments.get())), 0u) << "Transact " << s->number;
      used[kRuleListActions].insert(static_cast<int32_t>(e->assignments.get()));
    }
  }
  for (const RuleStatement* s = state_->rule_lists[kRuleListAlertActions]; s != nullptr; s = s->next) {
    for (uint32_t i = 0; i < s->entry_count; ++i) {
      const AlertActionEntry* e = RuleEntryAt<AlertActionEntry>(s, i);
      const SymbolRow* button = FindSymbolById(e->answer);
      ASSERT_NE(button, nullptr);
      EXPECT_NE(std::strstr(button->name, "BUTTON"), nullptr) << button->name;
      EXPECT_TRUE(NamesNoneOrOneOf(e->transacts, transacts));
      used[kRuleListTransacts].insert(static_cast<int32_t>(e->transacts.get()));
    }
  }
  for (const RuleStatement* s = state_->rule_lists[kRuleListAlerts]; s != nullptr; s = s->next) {
    for (uint32_t i = 0; i < s->entry_count; ++i) {
      const AlertEntry* e = RuleEntryAt<AlertEntry>(s, i);
      SCOPED_TRACE("Alert " + std::to_string(s->number));
      EXPECT_NE(judges.count(static_cast<int32_t>(e->condition.get())), 0u);
      EXPECT_NE(FindMessageName(nullptr, e->message_id), nullptr);
      EXPECT_NE(e->icon, -1);
      EXPECT_NE(e->buttons, -1);
      EXPECT_NE(e->alert_kind, -1);
      EXPECT_TRUE(NamesNoneOrOneOf(e->actions, alert_actions));
      used[kRuleListAlertActions].insert(static_cast<int32_t>(e->actions.get()));
    }
  }
  std::set<int16_t> ruled;
  for (const ExclusiveRuleEntry* x = state_->exclusive_rules; x != nullptr; x = x->next) {
    const ExclusiveRule& rule = x->rule;
    const SymbolRow* symbol = FindSymbolById(rule.symbol_id);
    ASSERT_NE(symbol, nullptr);
    SCOPED_TRACE(symbol->name);
    EXPECT_TRUE(ruled.insert(rule.symbol_id).second) << "two rules for one setting";
    // A control's own symbol names no item: its rule is over the control's
    // node.
    const ItemNode* node = symbol->item != 0 ? OwnNode(symbol->item) : SymbolNode(rule.symbol_id);
    // A setting that shares another's list (Identity) is ruled over the
    // values of that list.
    if (node == nullptr) node = SharedListOwner(symbol->item);
    // The one rule of no setting is the conversion of older settings, which
    // runs by its name.
    if (symbol->item != 0 || std::strcmp(symbol->name, kConvertRuleName) != 0) {
      ASSERT_NE(node, nullptr) << "a rule for a setting the description does not offer";
    } else {
      EXPECT_NE(rule.transacts1.get(), 0u);
      EXPECT_EQ(rule.per_value.get(), 0u);
    }
    for (uint64_t condition : {rule.excluded.get(), rule.greyed.get(), rule.lock.get()}) {
      EXPECT_TRUE(NamesNoneOrOneOf(condition, judges));
    }
    EXPECT_TRUE(NamesNoneOrOneOf(rule.per_value, items));
    EXPECT_TRUE(NamesNoneOrOneOf(rule.alerts, alerts));
    EXPECT_TRUE(NamesNoneOrOneOf(rule.transacts1, transacts));
    EXPECT_TRUE(NamesNoneOrOneOf(rule.transacts2, transacts));
    used[kRuleListItems].insert(static_cast<int32_t>(rule.per_value.get()));
    used[kRuleListAlerts].insert(static_cast<int32_t>(rule.alerts.get()));
    used[kRuleListTransacts].insert(static_cast<int32_t>(rule.transacts1.get()));
    used[kRuleListTransacts].insert(static_cast<int32_t>(rule.transacts2.get()));
    // The per-value entries name values of the rule's own setting.
    if (const RuleStatement* values = FindStatement(kRuleListItems, rule.per_value)) {
      for (uint32_t i = 0; i < values->entry_count; ++i) {
        const PerValueEntry* e = RuleEntryAt<PerValueEntry>(values, i);
        EXPECT_TRUE(Offers(node, static_cast<uint16_t>(e->value.get()))) << e->value;
        for (uint64_t condition : {e->excluded.get(), e->greyed.get(), e->lock.get()}) {
          EXPECT_TRUE(NamesNoneOrOneOf(condition, judges));
        }
        EXPECT_NE(e->excluded.get() | e->greyed.get() | e->lock.get(), 0u);
      }
    }
  }
  const char* const names[kRuleListCount] = {"Item", "Action", "Transact", "AlertAction", "Alert"};
  for (int list = 0; list < kRuleListCount; ++list) {
    for (int32_t number : Numbers(list)) {
      EXPECT_NE(used[list].count(number), 0u) << names[list] << " " << number << " is never used";
    }
  }
}

// The words of an entry-list value: everything but blanks and braces.
std::vector<std::string> EntryWords(const std::string& value) {
  std::vector<std::string> words;
  std::string word;
  for (char c : value + " ") {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// How a field of a rule entry is written in the description.
enum class Field {
  kReference,  // a statement name or number; NULL for none
  kValueName,  // a value of the name tables
  kSymbol,     // a field or button name: its symbol id
  kTarget,     // a field name: its item number
  kValue,      // decimal digits, a value name or Default
  kMessage,    // a message name: its id
  kOther,      // table words and dialog names, checked elsewhere
};

struct EntryKind {
  const char* keyword;
  int list;  // -1: the Exclusive records
  std::vector<Field> fields;
};

// The field `index` of a rule entry as the parse stored it.
int64_t StoredField(const std::string& keyword, const unsigned char* entry, size_t index) {
  if (keyword == "Item") {
    auto* e = reinterpret_cast<const PerValueEntry*>(entry);
    const int64_t fields[] = {e->value, static_cast<int64_t>(e->excluded.get()),
                              static_cast<int64_t>(e->greyed.get()), static_cast<int64_t>(e->lock.get())};
    return fields[index];
  }
  if (keyword == "Action") {
    auto* e = reinterpret_cast<const AssignmentEntry*>(entry);
    return index == 0 ? e->target.get() : e->value.get();
  }
  if (keyword == "Transact") {
    auto* e = reinterpret_cast<const TransactEntry*>(entry);
    return static_cast<int64_t>(index == 0 ? e->condition.get() : e->assignments.get());
  }
  if (keyword == "AlertAction") {
    auto* e = reinterpret_cast<const AlertActionEntry*>(entry);
    return index == 0 ? e->answer.get() : static_cast<int64_t>(e->transacts.get());
  }
  if (keyword == "Alert") {
    auto* e = reinterpret_cast<const AlertEntry*>(entry);
    return index == 0 ? static_cast<int64_t>(e->condition.get())
                      : index == 1 ? e->message_id.get() : static_cast<int64_t>(e->actions.get());
  }
  auto* e = reinterpret_cast<const ExclusiveRule*>(entry);
  const int64_t fields[] = {e->symbol_id,
                            static_cast<int64_t>(e->excluded.get()),
                            static_cast<int64_t>(e->greyed.get()),
                            static_cast<int64_t>(e->per_value.get()),
                            static_cast<int64_t>(e->alerts.get()),
                            static_cast<int64_t>(e->transacts1.get()),
                            static_cast<int64_t>(e->transacts2.get()),
                            static_cast<int64_t>(e->lock.get())};
  return fields[index];
}

// A name that resolves to nothing leaves its field 0 and the statement is
// still accepted: each word written must have found what it names.
TEST_P(ModelDescriptionTest, EveryNameInARuleResolves) {
  using F = Field;
  const EntryKind kinds[] = {
      {"Item", kRuleListItems, {F::kValueName, F::kReference, F::kReference, F::kReference}},
      {"Action", kRuleListActions, {F::kTarget, F::kValue}},
      {"Transact", kRuleListTransacts, {F::kReference, F::kReference}},
      {"AlertAction", kRuleListAlertActions, {F::kSymbol, F::kReference, F::kOther, F::kOther}},
      {"Alert", kRuleListAlerts, {F::kReference, F::kMessage, F::kOther, F::kOther, F::kOther, F::kReference}},
      {"Exclusive", -1, std::vector<Field>(8, F::kReference)},
  };
  for (const EntryKind& kind : kinds) {
    // The parsed entries of this keyword, in statement order.
    std::vector<const unsigned char*> entries;
    if (kind.list >= 0) {
      for (const RuleStatement* r = state_->rule_lists[kind.list]; r != nullptr; r = r->next) {
        for (uint32_t i = 0; i < r->entry_count; ++i) entries.push_back(r->entries + size_t{i} * r->entry_size);
      }
    } else {
      for (const ExclusiveRuleEntry* x = state_->exclusive_rules; x != nullptr; x = x->next) {
        entries.push_back(reinterpret_cast<const unsigned char*>(&x->rule));
      }
    }
    std::vector<std::string> words;
    for (const Statement& s : statements_) {
      if (s.keyword != kind.keyword) continue;
      const std::vector<std::string> w = EntryWords(s.value);
      ASSERT_EQ(w.size() % kind.fields.size(), 0u) << s.value;
      words.insert(words.end(), w.begin(), w.end());
    }
    ASSERT_EQ(words.size(), entries.size() * kind.fields.size()) << kind.keyword;
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      const size_t field = i % kind.fields.size();
      std::vector<Field> fields = kind.fields;
      if (kind.list < 0 && field == 0) fields[0] = F::kSymbol;  // the Exclusive record's setting
      const int64_t stored = StoredField(kind.keyword, entries[i / kind.fields.size()], field);
      SCOPED_TRACE(std::string(kind.keyword) + " field " + std::to_string(field) + " " + word);
      const SymbolRow* symbol = FindSymbolByName(word.c_str());
      const EnumNameRow* name = FindEnumNameByName(word.c_str());
      switch (fields[field]) {
        case F::kReference: EXPECT_EQ(word == "NULL", stored == 0); break;
        case F::kValueName:
          ASSERT_NE(name, nullptr);
          EXPECT_EQ(stored, name->ui_value);
          break;
        case F::kSymbol:
          ASSERT_NE(symbol, nullptr);
          EXPECT_EQ(stored, symbol->id);
          break;
        case F::kTarget:
          if (const PageDescriptor* page = FindDialogPageByName(nullptr, word.c_str()); page != nullptr) {
            EXPECT_EQ(stored, page->page_id);
            break;
          }
          ASSERT_NE(symbol, nullptr);
          EXPECT_EQ(stored, symbol->item);
          break;
        case F::kValue:
          if (word == "Default") {
            // The target's default value as the description gives it.
            const auto target = static_cast<int16_t>(StoredField(kind.keyword, entries[i / 2], 0));
            const ItemNode* node = OwnNode(target);
            ASSERT_NE(node, nullptr);
            if (UiTypeOf(node->type_word) == 0x8) {
              // A number's default is its record's.
              EXPECT_EQ(stored, Ptr<const NumericRecord>(node->values)->default_value.get());
              break;
            }
            ASSERT_TRUE(IsListType(node->type_word));
            EXPECT_EQ(stored, Values(node)[static_cast<size_t>(node->default_index)]->value.get());
          } else if (IsDecimalString(word.c_str()) != 0) {
            EXPECT_EQ(stored, std::stoll(word));
          } else {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(stored, name->ui_value);
          }
          break;
        case F::kMessage: {
          const MessageNameRow* message = FindMessageNameByName(nullptr, word.c_str());
          ASSERT_NE(message, nullptr);
          EXPECT_EQ(stored, message->id);
          break;
        }
        case F::kOther: break;
      }
    }
  }
}

// Counts the records of an image by kind, following its links from the
// header. Before the fix-up links are offsets (tagged ones shifted by four
// bits), after it addresses; the walk reads both.
class ImageCensus {
 public:
  ImageCensus(const unsigned char* image, bool fixed_up) : image_(image), fixed_up_(fixed_up) {}

  std::map<std::string, int> Count() {
    const auto* header = RecordAt<CompiledDescription>(image_, 0);
    Add("header");
    for (auto* node = Plain<ItemNode>(header->node_list); node != nullptr; node = Plain<ItemNode>(node->next)) {
      Node(*node);
    }
    for (auto* rule = Plain<ExclusiveRule>(header->exclusive_rules); rule != nullptr;
         rule = Plain<ExclusiveRule>(rule->next)) {
      Add("ExclusiveRule");
      for (uint64_t condition : {rule->excluded.get(), rule->greyed.get(), rule->lock.get()}) Condition(condition);
      for (auto* e = Tagged<PerValueEntry>(rule->per_value); e != nullptr; e = Tagged<PerValueEntry>(e->next)) {
        Add("PerValueEntry");
        for (uint64_t condition : {e->excluded.get(), e->greyed.get(), e->lock.get()}) Condition(condition);
      }
      for (auto* e = Tagged<AlertEntry>(rule->alerts); e != nullptr; e = Tagged<AlertEntry>(e->next)) {
        Add("AlertEntry");
        Condition(e->condition);
        for (auto* a = Tagged<AlertActionEntry>(e->actions); a != nullptr; a = Tagged<AlertActionEntry>(a->next)) {
          Add("AlertActionEntry");
          Transacts(a->transacts);
        }
      }
      Transacts(rule->transacts1);
      Transacts(rule->transacts2);
    }
    for (uint64_t name : {header->ui_res_dll_name.get(), header->exc_dep_dll_name.get()}) {
      if (name != 0) Add("wide text");
    }
    for (uint64_t group : {header->job_start.get(), header->job_end.get(), header->doc_reset.get(),
                           header->page_start.get(), header->page_end.get()}) {
      Group(Plain<CommandGroup>(group));
    }
    for (auto [array, count] : {std::pair{header->device_fonts.get(), header->device_font_count.get()},
                                std::pair{header->cartridge_fonts.get(), header->cartridge_font_count.get()}}) {
      const LeU64* links = Plain<LeU64>(array);
      for (int32_t i = 0; i < count; ++i) {
        const FontListEntry* font = Plain<FontListEntry>(links[i]);
        Add("FontListEntry");
        Text(font->name);
      }
    }
    return counts_;
  }

 private:
  template <typename T>
  const T* Plain(uint64_t link) const {
    if (link == 0) return nullptr;
    return fixed_up_ ? LinkTarget<T>(link) : RecordAt<T>(image_, link);
  }
  template <typename T>
  const T* Tagged(uint64_t link) const {
    if (link == 0) return nullptr;
    return fixed_up_ ? LinkTarget<T>(link) : RecordAt<T>(image_, TaggedLinkOffset(link));
  }
  void Add(const std::string& kind) { ++counts_[kind]; }
  void Text(uint64_t link) {
    if (const char* text = Plain<char>(link)) {
      Add("text");
      length_ += std::strlen(text);
    }
  }
  void Condition(uint64_t link) {
    const ConditionCell* cells = Tagged<ConditionCell>(link);
    if (cells == nullptr) return;
    Add("RuleCondition");
    while (!(cells->kind == kCellOperator && cells->value == kOpEnd)) ++cells;
  }
  void Transacts(uint64_t link) {
    for (auto* t = Tagged<TransactEntry>(link); t != nullptr; t = Tagged<TransactEntry>(t->next)) {
      Add("TransactEntry");
      Condition(t->condition);
      for (auto* a = Tagged<AssignmentEntry>(t->assignments); a != nullptr; a = Tagged<AssignmentEntry>(a->next)) {
        Add("AssignmentEntry");
      }
    }
  }
  void Group(const CommandGroup* group) {
    if (group == nullptr) return;
    Add("CommandGroup");
    Condition(group->condition);
    for (uint64_t branch : {group->main_branch.get(), group->else_branch.get()}) {
      for (auto* e = Plain<GroupEntry>(branch); e != nullptr; e = Plain<GroupEntry>(e->next)) {
        Add("group entry " + std::to_string(e->kind.get()));
        if (e->kind.get() == kEntryCommandString) Text(reinterpret_cast<const StringCommandEntry*>(e)->text);
        if (e->kind.get() == kEntryNestedGroup) {
          Group(Plain<CommandGroup>(reinterpret_cast<const NestedGroupEntry*>(e)->group));
        }
      }
    }
  }
  void Node(const ItemNode& node) {
    Add(node.shared_key == 0 ? "ItemNode" : (node.type_word & kUiIdentity) != 0 ? "Identity node" : "variant node");
    if (const OptionCommand* command = Plain<OptionCommand>(node.option_command)) {
      Add("OptionCommand");
      Text(command->first_text);
      Text(command->second_text);
    }
    if (node.exclusive_rule.get() != 0) Add("node rule link");
    if (node.shared_key != 0) return;  // the values are counted with their own node
    switch (UiTypeOf(node.type_word)) {
      case 0x4: {
        const BooleanRecord* record = Plain<BooleanRecord>(node.values);
        Add("BooleanRecord");
        Text(record->true_text);
        Text(record->false_text);
        return;
      }
      case 0x8: Add("NumericRecord"); return;
      case 0x10: Add("StringRecord"); return;
      default: break;
    }
    for (auto* r = Plain<ListValueRecord>(node.values); r != nullptr; r = Plain<ListValueRecord>(r->next)) {
      Text(r->text);
      switch (UiTypeOf(node.type_word)) {
        case kUiPickPage: {
          Add("PageValueRecord");
          auto* page = reinterpret_cast<const PageValueRecord*>(r);
          for (auto* m = Plain<MarginRecord>(page->margins); m != nullptr; m = Plain<MarginRecord>(m->next)) {
            Add("MarginRecord");
          }
          break;
        }
        case kUiPickSlot: {
          Add("SlotValueRecord");
          if (reinterpret_cast<const SlotValueRecord*>(r)->paper_count > 0) Add("paper array");
          break;
        }
        case kUiFontTbl: {
          Add("FontValueRecord");
          auto* fonts = reinterpret_cast<const FontValueRecord*>(r);
          const LeU64* names = Plain<LeU64>(fonts->names);
          const LeU64* substitutes = Plain<LeU64>(fonts->substitutes);
          for (int32_t i = 0; i < fonts->pair_count; ++i) {
            Text(names[i]);
            Text(substitutes[i]);
          }
          break;
        }
        default: Add("ListValueRecord");
      }
    }
  }

  const unsigned char* image_;
  bool fixed_up_;
  std::map<std::string, int> counts_;
  size_t length_ = 0;
};

// The description compiles into an image that passes the cache-file check,
// holds a record of every kind, and keeps its structure through the fix-up.
TEST_P(ModelDescriptionTest, CompilesToAValidImageWithEveryRecordKind) {
  ParseState* parsed = ParseDescriptionBytes(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  ASSERT_NE(parsed, nullptr);
  unsigned char* image = BuildCompiledImage(parsed);
  ASSERT_NE(image, nullptr);
  const auto size = static_cast<size_t>(RecordAt<CompiledDescription>(image, 0)->total_size.get());
  const ImageVerdict verdict = ValidateCompiledImage(std::span<const unsigned char>(image, size));
  EXPECT_TRUE(verdict.valid()) << ImageFaultName(verdict.fault) << " at " << verdict.offset;
  if (!verdict.valid()) {
    FreeCompiledImage(image);
    return;
  }

  const std::map<std::string, int> before = ImageCensus(image, false).Count();
  const char* const kinds[] = {
      "header",         "ItemNode",          "variant node",     "Identity node",  "OptionCommand",
      "node rule link", "ListValueRecord",   "PageValueRecord",  "MarginRecord",   "SlotValueRecord",
      "paper array",    "FontValueRecord",   "BooleanRecord",    "NumericRecord",  "StringRecord",
      "ExclusiveRule",  "RuleCondition",     "PerValueEntry",    "AlertEntry",     "AlertActionEntry",
      "TransactEntry",  "AssignmentEntry",   "CommandGroup",     "group entry 1",  "group entry 2",
      "group entry 3",  "group entry 4",     "FontListEntry",    "wide text",      "text",
  };
  for (const char* kind : kinds) EXPECT_GT(before.count(kind) != 0 ? before.at(kind) : 0, 0) << kind;
  EXPECT_EQ(before.size(), std::size(kinds));

  ASSERT_EQ(FixUpDescription(image), reinterpret_cast<CompiledDescription*>(image));
  EXPECT_EQ(ImageCensus(image, true).Count(), before);
  EXPECT_EQ(FileVersionText(*reinterpret_cast<const CompiledDescription*>(image)), u"7.82");
  FreeCompiledImage(image);
}

// The command groups name settings the description offers, command strings
// it defines and conditions it compiles.
TEST_P(ModelDescriptionTest, CommandGroupsUseWhatTheDescriptionDefines) {
  std::map<int32_t, std::string> strings;
  for (const CommandStringEntry* e = state_->command_strings; e != nullptr; e = e->next) {
    EXPECT_TRUE(strings.emplace(e->id, e->text).second) << "CommandString " << e->id << " twice";
    EXPECT_TRUE(IsJobText(e->text)) << e->id;
  }
  const std::set<int32_t> judges = JudgeNumbers();
  std::set<int32_t> strings_used;
  std::map<uint64_t, int> kinds;
  std::set<int16_t> written;  // settings the job start writes, nested groups included
  const CommandGroup* job_start = Ptr<const CommandGroup>(state_->header->job_start);
  bool has_else = false;
  const std::vector<const ItemNode*> nodes = Nodes();
  // Walks a group and everything nested in it; the depth is bounded by the
  // reader.
  auto walk = [&](auto&& self, const CommandGroup* group, bool in_job_start) -> void {
    for (uint64_t branch : {group->main_branch.get(), group->else_branch.get()}) {
      if (branch != 0 && branch == group->else_branch.get()) has_else = true;
      for (auto* e = Ptr<const GroupEntry>(branch); e != nullptr; e = Ptr<const GroupEntry>(e->next)) {
        ++kinds[e->kind];
        switch (e->kind.get()) {
          case kEntryItemCommand: {
            auto* item = reinterpret_cast<const ItemCommandEntry*>(e);
            // The job-header composer takes the first node of the symbol whose
            // key is the variant, or an Identity node.
            const bool found = std::any_of(nodes.begin(), nodes.end(), [&](const ItemNode* n) {
              return n->symbol_id == item->symbol_id &&
                     (n->shared_key == item->variant || (n->type_word & kUiIdentity) != 0);
            });
            EXPECT_TRUE(found) << "symbol " << item->symbol_id << " variant " << item->variant;
            if (in_job_start) written.insert(item->symbol_id);
            break;
          }
          case kEntryCommandString: {
            // During the parse the length field holds the string's id.
            const auto id = static_cast<int32_t>(reinterpret_cast<const StringCommandEntry*>(e)->length.get());
            EXPECT_EQ(strings.count(id), 1u) << id;
            strings_used.insert(id);
            break;
          }
          case kEntryNestedGroup: {
            auto* nested = Ptr<const CommandGroup>(reinterpret_cast<const NestedGroupEntry*>(e)->group);
            ASSERT_NE(nested, nullptr);
            EXPECT_EQ(judges.count(static_cast<int32_t>(nested->condition.get())), 1u);
            self(self, nested, in_job_start);
            break;
          }
          case kEntryFonts: break;
          default: ADD_FAILURE() << "kind " << e->kind.get();
        }
      }
    }
  };
  const CompiledDescription* header = state_->header;
  for (uint64_t link : {header->job_start.get(), header->job_end.get(), header->doc_reset.get(),
                        header->page_start.get(), header->page_end.get()}) {
    ASSERT_NE(link, 0u);
    EXPECT_EQ(Ptr<const CommandGroup>(link)->condition.get(), 0u);
    walk(walk, Ptr<const CommandGroup>(link), Ptr<const CommandGroup>(link) == job_start);
  }
  for (uint64_t kind : {kEntryItemCommand, kEntryCommandString, kEntryNestedGroup, kEntryFonts}) {
    EXPECT_GT(kinds[kind], 0) << "entry kind " << kind;
  }
  EXPECT_TRUE(has_else);
  for (const auto& [id, text] : strings) EXPECT_EQ(strings_used.count(id), 1u) << "CommandString " << id << " unused";

  // Every setting that writes job text is written by the job start; of a
  // password as typed the job start writes the job-control plug-in's
  // protected copy under the same command instead.
  const std::map<std::string, std::string> protected_copies = {{"ZKP_tdmJOBPassword", "ZKP_wdmJOBPassword"},
                                                               {"ZKP_tdmStoredPassword", "ZKP_wdmStoredPassword"}};
  for (const ItemNode* node : nodes) {
    if (node->shared_key != 0 || (node->type_word & kUiTypeUnknown) != 0) continue;
    const std::string name = FindSymbolById(node->symbol_id)->name;
    const auto copy = protected_copies.find(name);
    if (copy != protected_copies.end()) {
      EXPECT_EQ(written.count(node->symbol_id), 0u) << name;
      const SymbolRow* copy_symbol = FindSymbolByName(copy->second.c_str());
      ASSERT_NE(copy_symbol, nullptr) << copy->second;
      EXPECT_EQ(written.count(copy_symbol->id), 1u) << copy->second;
      continue;
    }
    EXPECT_EQ(written.count(node->symbol_id), 1u) << name;
  }
  ASSERT_NE(header->ui_res_dll_name.get(), 0u);
  ASSERT_NE(header->exc_dep_dll_name.get(), 0u);
}

}  // namespace

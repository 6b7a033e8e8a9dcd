// The read-only name tables (symbols, enumerated names, message names) and
// their lookups. The tables are shared by the template and every context.
#include <algorithm>
#include <cstring>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "item_dictionary_rows.h"

namespace {

constinit const SymbolTable kSymbolTable = {static_cast<int16_t>(item_rows::kSymbolCount), item_rows::kSymbols};
constinit const EnumNameTable kEnumNameTables[2] = {
    {static_cast<int16_t>(item_rows::kEnumNamesFirstCount), item_rows::kEnumNamesFirst},
    {static_cast<int16_t>(item_rows::kEnumNamesSecondCount), item_rows::kEnumNamesSecond},
};
constinit const MessageNameTable kMessageNameTable = {static_cast<int16_t>(item_rows::kMessageNameCount),
                                                      item_rows::kMessageNames};

bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// Rows ordered by name, rows of one name in table order, so that a lookup by
// name finds the row a scan of the table would find first. Built once, on
// first use, from the constant tables.
template <typename Row>
class NameIndex {
 public:
  void Add(const Row* row) {
    if (row->name != nullptr) rows_.push_back(row);
  }
  void Seal() {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row* a, const Row* b) { return std::strcmp(a->name, b->name) < 0; });
  }
  const Row* Find(const char* name) const {
    auto at = std::lower_bound(rows_.begin(), rows_.end(), name,
                               [](const Row* row, const char* key) { return std::strcmp(row->name, key) < 0; });
    return at != rows_.end() && std::strcmp((*at)->name, name) == 0 ? *at : nullptr;
  }

 private:
  std::vector<const Row*> rows_;
};

const NameIndex<SymbolRow>& SymbolNameIndex() {
  static const NameIndex<SymbolRow> index = [] {
    NameIndex<SymbolRow> built;
    for (int i = 0; i < kSymbolTable.count; ++i) built.Add(&kSymbolTable.rows[i]);
    built.Seal();
    return built;
  }();
  return index;
}

const NameIndex<EnumNameRow>& EnumNameIndex() {
  static const NameIndex<EnumNameRow> index = [] {
    NameIndex<EnumNameRow> built;
    for (const EnumNameTable& table : kEnumNameTables)
      for (int i = 0; i < table.count; ++i) built.Add(&table.rows[i]);
    built.Seal();
    return built;
  }();
  return index;
}

// The first row of the first part, then of the second part, that matches.
template <typename Match>
const EnumNameRow* FindEnumName(Match match) {
  for (const EnumNameTable& table : kEnumNameTables)
    for (int i = 0; i < table.count; ++i)
      if (match(table.rows[i])) return &table.rows[i];
  return nullptr;
}

// No context: the model template's table, which is the static one.
const MessageNameTable* MessagesOf(const DriverContext* context) {
  return context != nullptr ? context->messages : &kMessageNameTable;
}

}  // namespace

const SymbolTable* GetSymbolTable() { return &kSymbolTable; }

const EnumNameTable* GetEnumNameTable(int part) { return part == 0 || part == 1 ? &kEnumNameTables[part] : nullptr; }

const MessageNameTable* GetMessageNameTable() { return &kMessageNameTable; }

const SymbolRow* FindSymbolById(int16_t symbol_id) {
  // The first row of each id, worked out once: ids are 16-bit, so the
  // table of positions is indexed by the id's bits.
  static const std::vector<int16_t> first = [] {
    std::vector<int16_t> positions(0x10000, -1);
    for (int i = kSymbolTable.count - 1; i >= 0; --i) {
      positions[static_cast<uint16_t>(kSymbolTable.rows[i].id)] = static_cast<int16_t>(i);
    }
    return positions;
  }();
  const int16_t position = first[static_cast<uint16_t>(symbol_id)];
  return position >= 0 ? &kSymbolTable.rows[position] : nullptr;
}

const SymbolRow* FindSymbolByName(const char* name) {
  if (name == nullptr) return nullptr;
  return SymbolNameIndex().Find(name);
}

const EnumNameRow* FindEnumNameByValue(int16_t item, int16_t ui_value) {
  const auto ui = static_cast<uint16_t>(ui_value);
  return FindEnumName([&](const EnumNameRow& row) { return row.item == item && row.ui_value == ui; });
}

const EnumNameRow* FindEnumNameByName(const char* name) {
  if (name == nullptr) return nullptr;
  return EnumNameIndex().Find(name);
}

int GetMessageNameCount(DriverContext* context) {
  const MessageNameTable* table = MessagesOf(context);
  return table != nullptr ? table->count : 0;
}

const MessageNameRow* GetMessageNameAt(DriverContext* context, int index) {
  const MessageNameTable* table = MessagesOf(context);
  if (table == nullptr || index < 0 || index >= table->count) return nullptr;
  return &table->rows[index];
}

const MessageNameRow* FindMessageName(DriverContext* context, int16_t message_id) {
  const MessageNameTable* table = MessagesOf(context);
  if (table == nullptr) return nullptr;
  for (int i = 0; i < table->count; ++i)
    if (table->rows[i].id == message_id) return &table->rows[i];
  return nullptr;
}

const MessageNameRow* FindMessageNameByName(DriverContext* context, const char* name) {
  const MessageNameTable* table = MessagesOf(context);
  if (table == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < table->count; ++i)
    if (SameName(table->rows[i].name, name)) return &table->rows[i];
  return nullptr;
}

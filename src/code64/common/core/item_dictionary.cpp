// The item dictionary at run time: the static records, the descriptor table
// every context starts from, and the lookups of items by number, symbol and
// name.
#include "code64/common/core/item_dictionary.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "item_dictionary_rows.h"
#include "item_numbers.h"

namespace {

constinit const ItemTable kTemplateItemTable = {
    static_cast<int16_t>(item_rows::kEntryCount),
    const_cast<ItemDescriptor*>(item_rows::kTemplateDescriptors),
};

// Number of base items: the first position at which two neighbouring rows do
// not hold consecutive item numbers. Worked out from the first table that
// needs it and kept for the process; 0 means "not known yet". Two threads
// that both work it out store the same value.
std::atomic<int> g_base_item_count{0};

const ItemTable* ItemTableOf(const DriverContext* context) {
  return context != nullptr ? context->items : &kTemplateItemTable;
}

int BaseItemCount(const ItemTable& table) {
  int known = g_base_item_count.load(std::memory_order_relaxed);
  if (known != 0) return known;
  for (int i = 1; i < table.count; ++i) {
    if (table.rows[i].item != table.rows[i - 1].item + 1) {
      g_base_item_count.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  return 0;
}

// The fallback when a number is not where its position says: the first
// row, the last row, a binary search over the ordered rows and finally a
// scan from the last row down, for a table whose order is broken.
ItemDescriptor* SearchItem(const ItemTable& table, ItemNumber item) {
  const int count = table.count;
  ItemDescriptor* rows = table.rows;
  if (rows[0].item == item) return &rows[0];
  if (rows[count - 1].item == item) return &rows[count - 1];
  int lo = 0;
  int hi = count - 1;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    if (rows[mid].item == item) return &rows[mid];
    if (rows[mid].item < item)
      lo = mid;
    else
      hi = mid;
  }
  for (int i = count - 1; i >= 0; --i)
    if (rows[i].item == item) return &rows[i];
  return nullptr;
}

}  // namespace

const ItemDictionaryEntry* GetItemDictionary() { return item_rows::kEntries; }

int16_t GetItemDictionaryCount() { return static_cast<int16_t>(item_rows::kEntryCount); }

const ItemTable* GetTemplateItemTable() { return &kTemplateItemTable; }

// Base items (1-1644) are found by position without a comparison. An
// extended item (above 10000) is expected at position item - 10000 + B; its
// row is taken only when it holds the number, otherwise the search decides.
// Numbers between the base items and 10001 name no item.
ItemDescriptor* FindItem(DriverContext* context, ItemNumber item) {
  const ItemTable* table = ItemTableOf(context);
  if (item == 0 || table == nullptr || table->rows == nullptr || table->count <= 0) return nullptr;
  const int base = BaseItemCount(*table);
  if (item <= 10000) {
    const int limit = base != 0 ? std::min(base, static_cast<int>(table->count)) : table->count;
    return item <= limit ? &table->rows[item - 1] : nullptr;
  }
  const int position = item - 10000 + base;
  if (position <= table->count && table->rows[position - 1].item == item) return &table->rows[position - 1];
  return SearchItem(*table, item);
}

namespace {

// Position of the first template row of each symbol, and -1 for a symbol no
// row has; worked out once for the process. A context's table is a copy of
// the template's, row for row, so a position is taken only when the
// context's row there holds the symbol, and "no row" only for a table of
// the template's length: any other table is scanned.
class TemplateSymbolPositions {
 public:
  TemplateSymbolPositions() {
    const ItemTable& table = *GetTemplateItemTable();
    count_ = table.count;
    for (int i = 0; i < table.count; ++i) {
      const uint64_t symbol = table.rows[i].symbol;
      if (symbol == 0 || symbol > 0xFFFF) continue;
      if (symbol >= first_.size()) first_.resize(symbol + 1, -1);
      if (first_[symbol] < 0) first_[symbol] = static_cast<int16_t>(i);
    }
  }

  // The row of `symbol` in `table`: found (the row), absent (no row has it)
  // or unknown (the table must be scanned).
  enum class Answer { kFound, kAbsent, kUnknown };
  Answer Find(const ItemTable& table, uint16_t symbol, ItemDescriptor** row) const {
    const int position = symbol < first_.size() ? first_[symbol] : -1;
    if (position >= 0 && position < table.count && table.rows[position].symbol == symbol) {
      *row = &table.rows[position];
      return Answer::kFound;
    }
    return position < 0 && table.count == count_ ? Answer::kAbsent : Answer::kUnknown;
  }

 private:
  int count_ = 0;
  std::vector<int16_t> first_;
};

const TemplateSymbolPositions& SymbolPositions() {
  static const TemplateSymbolPositions positions;
  return positions;
}

}  // namespace

// Symbol 0 is "no symbol" in the descriptors and names no item.
ItemDescriptor* FindItemBySymbol(DriverContext* context, uint16_t symbol_id) {
  const ItemTable* table = ItemTableOf(context);
  if (symbol_id == 0 || table == nullptr || table->rows == nullptr) return nullptr;
  ItemDescriptor* row = nullptr;
  switch (SymbolPositions().Find(*table, symbol_id, &row)) {
    case TemplateSymbolPositions::Answer::kFound:
      return row;
    case TemplateSymbolPositions::Answer::kAbsent:
      break;
    case TemplateSymbolPositions::Answer::kUnknown:
      for (int i = 0; i < table->count; ++i)
        if (table->rows[i].symbol == symbol_id) return &table->rows[i];
      break;
  }
  const SymbolTable* symbols = context != nullptr && context->symbols != nullptr ? context->symbols : GetSymbolTable();
  if (symbols == GetSymbolTable()) {
    const SymbolRow* symbol = FindSymbolById(static_cast<int16_t>(symbol_id));
    return symbol != nullptr ? FindItem(context, static_cast<ItemNumber>(symbol->item)) : nullptr;
  }
  for (int i = 0; i < symbols->count; ++i) {
    const SymbolRow& row = symbols->rows[i];
    if (row.id == static_cast<int16_t>(symbol_id)) return FindItem(context, static_cast<ItemNumber>(row.item));
  }
  return nullptr;
}

ItemsBySymbol::ItemsBySymbol(DriverContext* context) : context_(context) {}

ItemDescriptor* ItemsBySymbol::Find(uint16_t symbol_id) const { return FindItemBySymbol(context_, symbol_id); }

const char16_t* GetItemName(DriverContext* context, ItemNumber item) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr || descriptor->side == nullptr) return nullptr;
  return descriptor->side->field_name;
}

int IsEmptyAllowedItem(ItemNumber item) {
  return item == items::tdmCopyProtectChar || item == items::wdmAuthenticationUserName ? 1 : 0;
}

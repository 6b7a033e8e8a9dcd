// The item dictionary, the name tables and their lookups at run time.
#include "code64/common/core/item_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/driver_context.h"
#include "item_dictionary_rows.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"

namespace {

using tqdx::test::MachineRootTest;

// Turns a null name into an empty string, so a missing name fails as a plain mismatch where
// constructing a string from null would be undefined. Null and empty therefore compare equal here.
std::u16string Text(const char16_t* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// A context as the template makes it, as far as the lookups reach: the
// template's item and page tables and the shared name tables.
DriverContext TemplateLikeContext() {
  DriverContext context{};
  // The casts drop const only to fit the context's pointer types. The rows stay the shared
  // template's, so a test that writes to them must use CopiedItemTable or its changes would reach
  // later lookups through a null context.
  context.items = const_cast<ItemTable*>(GetTemplateItemTable());
  context.pages = const_cast<PageTable*>(GetStaticPageTable());
  context.symbols = GetSymbolTable();
  context.enum_names_first = GetEnumNameTable(0);
  context.enum_names_second = GetEnumNameTable(1);
  context.messages = GetMessageNameTable();
  return context;
}

// A context that owns a private copy of the template's descriptors (each
// with its own side block), so that a test can alter rows.
struct CopiedItemTable {
  // Each descriptor points into sides, and context points at table, which points at rows. Resizing
  // a vector, or copying the struct, would leave pointers aimed at the old storage.
  std::vector<ItemDescriptor> rows;
  std::vector<ItemSideBlock> sides;
  ItemTable table{};
  DriverContext context{};

  CopiedItemTable() {
    const ItemTable* source = GetTemplateItemTable();
    rows.assign(source->rows, source->rows + source->count);
    // Sized in full before the loop, because the loop stores addresses of its elements and a later
    // growth would move them.
    sides.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      sides[i] = *rows[i].side;
      rows[i].side = &sides[i];
    }
    table = {source->count, rows.data()};
    // This assignment replaces the whole context, including its items pointer, so the private
    // table has to be attached after it.
    context = TemplateLikeContext();
    context.items = &table;
  }
};

class ItemDictionaryTest : public MachineRootTest {};

TEST_F(ItemDictionaryTest, FindItemTakesBaseAndExtendedItemsByPosition) {
  CopiedItemTable copy;
  struct Case {
    ItemNumber item;
    int position;  // 0 = none
  };
  // Base items 1 to 1644 sit at the position of their own number, and extended items follow
  // directly: item 10200 is at 10200 - 10000 + 1644 = 1844. The numbers 1645, 10000 and 10443 lie
  // just outside the two ranges and must find nothing.
  const Case cases[] = {{1, 1},       {1644, 1644}, {10001, 1645}, {10442, 2086}, {7, 7},
                        {10200, 1844}, {0, 0},      {10443, 0},    {5000, 0},     {1645, 0},
                        {10000, 0},    {0xFFFF, 0}};
  // A null context stands for the template's table, so each case runs once against the template
  // and once against the copy.
  for (DriverContext* context : {static_cast<DriverContext*>(nullptr), &copy.context}) {
    const ItemTable* table = context != nullptr ? context->items : GetTemplateItemTable();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "item " << c.item << (context ? " in a context" : " in the template"));
      ItemDescriptor* found = FindItem(context, c.item);
      if (c.position == 0) {
        EXPECT_EQ(found, nullptr);
      } else {
        // Comparing addresses proves that the row comes from the table asked for; the copy and the
        // template hold equal item numbers, so the number alone could not tell them apart.
        ASSERT_EQ(found, &table->rows[c.position - 1]);
        EXPECT_EQ(found->item, c.item);
      }
    }
  }
}

TEST_F(ItemDictionaryTest, FindItemDoesNotTrustAnExtendedRowThatHoldsAnotherNumber) {
  CopiedItemTable copy;
  ASSERT_NE(FindItem(nullptr, 10001), nullptr);  // the base-item count is known from an intact table
  constexpr ItemNumber kAt1700 = items::tdmOutputOptionTypeUpperBin;  // item 10056, position 1700
  constexpr ItemNumber kAt1701 = kAt1700 + 1;
  // The reference is bound to the slot at index 1699, not to the item in it. After the swap
  // further down it names the row that holds item 10057.
  ItemDescriptor& row1700 = copy.rows[1699];
  ASSERT_EQ(row1700.item, kAt1700);

  row1700.item = 10999;  // position 1700 no longer holds its item
  // The computed position 1700 exists, but its row now says 10999 and no other row says 10056, so
  // neither the direct step nor a search may answer.
  EXPECT_EQ(FindItem(&copy.context, kAt1700), nullptr);
  EXPECT_EQ(FindItem(&copy.context, 10999), &row1700);  // found by the search, never outside the table
  EXPECT_EQ(FindItem(&copy.context, kAt1701), &copy.rows[1700]);

  // Two extended rows swapped: each is still found by its number.
  row1700.item = kAt1700;
  // The swap exchanges whole descriptors, side pointers included, so the expected addresses cross
  // over: item 10056 is now at index 1700 and item 10057 at index 1699.
  std::swap(copy.rows[1699], copy.rows[1700]);
  EXPECT_EQ(FindItem(&copy.context, kAt1700), &copy.rows[1700]);
  EXPECT_EQ(FindItem(&copy.context, kAt1701), &copy.rows[1699]);

  // A table shorter than the base items: nothing beyond its rows is read.
  copy.table.count = 10;
  EXPECT_EQ(FindItem(&copy.context, 10), &copy.rows[9]);
  // The vector still holds the row for item 11, so only the table's count of 10 keeps the lookup
  // from returning it.
  EXPECT_EQ(FindItem(&copy.context, 11), nullptr);
  // Item 8 at index 7 lies within the ten rows, so a shortened table still answers for the items
  // it keeps.
  EXPECT_EQ(FindItem(&copy.context, items::dmPaperSize), &copy.rows[7]);
  EXPECT_EQ(FindItem(&copy.context, kAt1700), nullptr);
  copy.table.count = 0;
  EXPECT_EQ(FindItem(&copy.context, 1), nullptr);
}

TEST_F(ItemDictionaryTest, FindItemBySymbolScansDescriptorsThenTheSymbolTable) {
  CopiedItemTable copy;
  const SymbolRow* orientation = FindSymbolByName("ZKP_dmOrientation");
  ASSERT_NE(orientation, nullptr);
  ASSERT_EQ(orientation->item, items::dmOrientation);
  const auto symbol = static_cast<uint16_t>(orientation->id);

  // For a base item the row index is the item number minus one, which is why this subtraction
  // would be wrong for an extended item.
  EXPECT_EQ(FindItemBySymbol(&copy.context, symbol), &copy.rows[items::dmOrientation - 1]);
  // A descriptor that lost its symbol is still found through the symbol table.
  copy.rows[items::dmOrientation - 1].symbol = 0;
  // No row carries the symbol any more. The symbol table still maps it to an item number, and that
  // number leads back to the row in the context's own table, not to the template's row.
  EXPECT_EQ(FindItemBySymbol(&copy.context, symbol), &copy.rows[items::dmOrientation - 1]);

  // Symbols that name no item: a message-box button, a message, and symbol 0.
  const SymbolRow* button = FindSymbolByName("IDOKBUTTON");
  ASSERT_NE(button, nullptr);
  // Item 0 marks a symbol that names no item. The expectation below relies on it: the fallback
  // reaches a symbol row but finds no descriptor for item 0.
  ASSERT_EQ(button->item, 0);
  EXPECT_EQ(FindItemBySymbol(&copy.context, static_cast<uint16_t>(button->id)), nullptr);
  EXPECT_EQ(FindItemBySymbol(nullptr, 409), nullptr);
  // The orientation row has symbol 0 at this point, so a bare comparison would return it. Symbol 0
  // has to be rejected before the scan.
  EXPECT_EQ(FindItemBySymbol(&copy.context, 0), nullptr);
  // Symbol ids run from 1 to 1969, so 1970 is the first number past the end.
  EXPECT_EQ(FindItemBySymbol(nullptr, 1970), nullptr);
}

// The lookup by symbol answers, for every symbol and for 0, 1970 and 0xFFFF,
// what a scan of the table in order and then of the symbol table answers:
// on the template, on a context's copy, on a copy where a row lost its
// symbol, where a later row took an earlier row's symbol, and on a copy of
// another length (whose rows are not the template's positions).
TEST_F(ItemDictionaryTest, FindItemBySymbolAnswersAsAScanOfTheTableThenTheSymbolTable) {
  // The reference answer, written as a plain linear scan so that the tested lookups can be held
  // against it whatever way they find their row.
  auto scan = [](DriverContext* context, uint16_t symbol) -> ItemDescriptor* {
    const ItemTable* table = context != nullptr ? context->items : GetTemplateItemTable();
    // Rows without a symbol hold 0, so without this test the scan would return the first of them.
    if (symbol == 0) return nullptr;
    for (int i = 0; i < table->count; ++i)
      if (table->rows[i].symbol == symbol) return &table->rows[i];
    // The symbol table's ids are signed: 0xFFFF turns into -1 here, which matches no id, so the
    // scan answers null for it.
    const SymbolRow* row = FindSymbolById(static_cast<int16_t>(symbol));
    return row != nullptr ? FindItem(context, static_cast<ItemNumber>(row->item)) : nullptr;
  };
  std::vector<uint16_t> symbols = {0, 1970, 0xFFFF};
  const SymbolTable* table = GetSymbolTable();
  for (int i = 0; i < table->count; ++i) symbols.push_back(static_cast<uint16_t>(table->rows[i].id));
  // Compares both forms of the lookup with the scan for one state of the table. A fatal failure
  // leaves only this lambda, so the checks after it still run, and the trace text tells which
  // state failed.
  auto check = [&](DriverContext* context, const char* what) {
    SCOPED_TRACE(what);
    // Built anew in each check, after the rows were altered, so that it is measured against the
    // table as it is now.
    const ItemsBySymbol lookup(context);
    for (const uint16_t symbol : symbols) {
      ASSERT_EQ(FindItemBySymbol(context, symbol), scan(context, symbol)) << symbol;
      ASSERT_EQ(lookup.Find(symbol), scan(context, symbol)) << symbol;
    }
  };
  check(nullptr, "the template");
  CopiedItemTable copy;
  check(&copy.context, "a context's copy");
  // The alterations add up from check to check: the last one sees the missing symbol, the doubled
  // symbol and the shorter table together.
  copy.rows[items::dmOrientation - 1].symbol = 0;
  check(&copy.context, "a row without its symbol");
  // Two rows now carry the paper size symbol and the earlier one must win. The symbol that
  // dmCopies gave up is left to the symbol table.
  copy.rows[items::dmCopies - 1].symbol = copy.rows[items::dmPaperSize - 1].symbol;
  check(&copy.context, "a later row with an earlier row's symbol");
  // Drops the last of the 2086 rows, item 10442. Its symbol still leads to that item number, but
  // the row may no longer be returned.
  copy.table.count = static_cast<int16_t>(copy.table.count - 1);
  check(&copy.context, "a shorter table");
}

// Lookups by name answer the row a scan in table order finds first (the
// enumerated names: the first part, then the second), for every name.
TEST_F(ItemDictionaryTest, NameLookupsFindTheFirstRowOfEachName) {
  const SymbolTable* symbols = GetSymbolTable();
  for (int i = 0; i < symbols->count; ++i) {
    const SymbolRow& row = symbols->rows[i];
    // Rows may have no name, and strcmp must not be given null.
    if (row.name == nullptr) continue;
    const SymbolRow* first = &row;
    // Only rows before this one can beat it. If none has the same name, the row itself stays the
    // expected answer.
    for (int j = 0; j < i; ++j)
      if (symbols->rows[j].name != nullptr && std::strcmp(symbols->rows[j].name, row.name) == 0) {
        first = &symbols->rows[j];
        break;
      }
    ASSERT_EQ(FindSymbolByName(row.name), first) << row.name;
  }
  std::vector<const EnumNameRow*> enum_rows;
  for (int part = 0; part < 2; ++part)
    for (int i = 0; i < GetEnumNameTable(part)->count; ++i) enum_rows.push_back(&GetEnumNameTable(part)->rows[i]);
  // emplace leaves an existing key alone, so with the rows gathered from part 0 and then part 1
  // the map keeps the first row of each name.
  std::map<std::string, const EnumNameRow*> first_of;
  for (const EnumNameRow* row : enum_rows)
    if (row->name != nullptr) first_of.emplace(row->name, row);
  for (const auto& [name, row] : first_of) ASSERT_EQ(FindEnumNameByName(name.c_str()), row) << name;
  EXPECT_EQ(FindEnumNameByName(""), nullptr);
  EXPECT_EQ(FindEnumNameByName("NO_SUCH_NAME"), nullptr);
}

TEST_F(ItemDictionaryTest, SymbolAndItemNameLookups) {
  // Id 10 is in row 0, so an id is not a row index and cannot be used to subscript the table.
  const SymbolRow* first = FindSymbolById(10);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, &GetSymbolTable()->rows[0]);
  EXPECT_STREQ(first->name, "ZKP_tdmJobclasp");
  EXPECT_EQ(first->item, items::tdmJobclasp);
  EXPECT_EQ(FindSymbolByName("ZKP_tdmJobclasp"), first);
  EXPECT_EQ(FindSymbolByName("zkp_tdmjobclasp"), nullptr);  // exact bytes
  // A prefix of a real name must not match; the whole string has to be equal.
  EXPECT_EQ(FindSymbolByName("ZKP_tdmJob"), nullptr);
  EXPECT_EQ(FindSymbolByName(nullptr), nullptr);
  EXPECT_EQ(FindSymbolById(0), nullptr);
  EXPECT_EQ(FindSymbolById(1970), nullptr);
  EXPECT_STREQ(FindSymbolById(9)->name, "IDHELPBUTTON");

  EXPECT_EQ(Text(GetItemName(nullptr, items::dmPaperSize)), u"dmPaperSize");
  EXPECT_EQ(Text(GetItemName(nullptr, items::tdmScaleH)), u"tdmScaleH");
  EXPECT_EQ(Text(GetItemName(nullptr, items::wdmFreeSizeWidth)), u"wdmFreeSizeWidth");
  EXPECT_EQ(Text(GetItemName(nullptr, items::tdmLockDstResolutionBoth)), u"tdmLockDstResolutionBoth");
  // 5000 falls in the gap between the last base item and the first extended item.
  EXPECT_EQ(GetItemName(nullptr, 5000), nullptr);
  EXPECT_EQ(GetItemName(nullptr, 0), nullptr);
}

TEST_F(ItemDictionaryTest, EnumNamesAreSearchedFirstPartThenSecond) {
  const EnumNameTable* first = GetEnumNameTable(0);
  const EnumNameTable* second = GetEnumNameTable(1);
  ASSERT_EQ(first->count, 2992);
  ASSERT_EQ(second->count, 3716);
  EXPECT_EQ(GetEnumNameTable(2), nullptr);

  // A value only the second part names is found there.
  std::set<std::pair<int, int>> in_first;
  // The key is the pair of item and UI value, since the same UI value can be given to different
  // items.
  for (int i = 0; i < first->count; ++i) in_first.emplace(first->rows[i].item, first->rows[i].ui_value);
  const EnumNameRow* only_second = nullptr;
  // The second condition ends the loop at the first hit, so only_second is the earliest such row
  // of the second part, the one a search in order would return.
  for (int i = 0; i < second->count && only_second == nullptr; ++i)
    if (!in_first.count({second->rows[i].item, second->rows[i].ui_value})) only_second = &second->rows[i];
  ASSERT_NE(only_second, nullptr);
  EXPECT_EQ(FindEnumNameByValue(only_second->item, static_cast<int16_t>(only_second->ui_value)), only_second);
  EXPECT_EQ(FindEnumNameByName(only_second->name), only_second);

  // The lookup by value takes the UI value, not the stored one: 2026 is the number the pages use
  // for orientation, and the row translates it to the stored value 1.
  const EnumNameRow* portrait = FindEnumNameByValue(items::dmOrientation, 2026);
  ASSERT_NE(portrait, nullptr);
  EXPECT_EQ(portrait->stored_value, 1);
  EXPECT_EQ(FindEnumNameByValue(items::dmOrientation, 2025), nullptr);

  const EnumNameRow* off = FindEnumNameByName("TDMJOBCLASP_OFF");
  const EnumNameRow* pass = FindEnumNameByName("TDMJOBCLASP_PASSTHROUGH");
  ASSERT_NE(off, nullptr);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(off->item, items::tdmJobclasp);
  EXPECT_EQ(off->stored_value, 0);
  EXPECT_EQ(pass->stored_value, 1);
  // As with symbols, the common start of several names is not a match.
  EXPECT_EQ(FindEnumNameByName("TDMJOBCLASP_"), nullptr);
  EXPECT_EQ(FindEnumNameByName(nullptr), nullptr);
}

TEST_F(ItemDictionaryTest, MessageNamesOfTheTemplateAndOfAContext) {
  DriverContext context = TemplateLikeContext();
  // The same expectations run for the template and for a context, whose messages pointer was set
  // to the same table.
  for (DriverContext* c : {static_cast<DriverContext*>(nullptr), &context}) {
    // Fatal on a mismatch, because the next two lines dereference the results at 0 and 63 without
    // a null test. The ids are consecutive, so the last one is 409 + 63 = 472.
    ASSERT_EQ(GetMessageNameCount(c), 64);
    EXPECT_EQ(GetMessageNameAt(c, 0)->id, 409);
    EXPECT_EQ(GetMessageNameAt(c, 63)->id, 472);
    EXPECT_EQ(GetMessageNameAt(c, 64), nullptr);
    EXPECT_EQ(GetMessageNameAt(c, -1), nullptr);
    const MessageNameRow* scale = FindMessageName(c, 409);
    ASSERT_NE(scale, nullptr);
    EXPECT_STREQ(scale->name, "ZKP_ScaleIllegalMessage");
    EXPECT_EQ(scale->text_string_id, 235);
    EXPECT_EQ(FindMessageNameByName(c, "ZKP_ScaleIllegalMessage"), scale);
    EXPECT_EQ(FindMessageName(c, 408), nullptr);
    EXPECT_EQ(FindMessageNameByName(c, "ZKP_ScaleIllegal"), nullptr);
  }
}

// Two pages that share control 2002; page B's control 2003 is open.
class DialogLookupTest : public ItemDictionaryTest {
 protected:
  // A fatal failure in here keeps the test body from running, so the tests may rely on the pages
  // being complete.
  void SetUp() override {
    ItemDictionaryTest::SetUp();
    const SymbolRow* control = FindSymbolByName("ZKP_IDC_ACTION_CHOICE_HOLD");
    ASSERT_NE(control, nullptr);
    // A real symbol id is needed for the lookup by name: a dialog item stores only its symbol id,
    // so a name has to pass through the symbol table first. The other ids are searched by number
    // only.
    hold_symbol_ = control->id;
    // The item vectors must be filled before the pages are built, since Page keeps a pointer to
    // their data and a later assignment could move it.
    page_a_items_ = {Item(hold_symbol_, 2001), Item(50, 2002)};
    page_b_items_ = {Item(51, 2002), Item(52, 2003, window_)};
    pages_[0] = Page(1001, 60, "ZKP_IDD_A", page_a_items_, nullptr);
    pages_[1] = Page(1002, 61, "ZKP_IDD_B", page_b_items_, page_window_);
    table_ = {2, pages_};
    context_ = TemplateLikeContext();
    // Set last, because the assignment above points pages at the static page table.
    context_.pages = &table_;
  }

  static DialogItem Item(int16_t symbol, uint16_t control, HWND window = nullptr) {
    DialogItem item{};
    item.symbol_id = symbol;
    item.control_id = control;
    item.control_type = 1;
    item.window = window;
    return item;
  }
  // The vector is taken by reference and only its address and length are kept, so it has to
  // outlive the page.
  static PageDescriptor Page(uint16_t id, int16_t symbol, const char* name, std::vector<DialogItem>& items,
                             HWND window) {
    PageDescriptor page{};
    page.page_id = id;
    page.symbol_id = symbol;
    page.name = name;
    page.items = items.data();
    page.item_count = static_cast<int16_t>(items.size());
    page.window = window;
    return page;
  }

  // Made-up handle values that are only compared; no window stands behind them. The page and the
  // control get different ones, so that a lookup that mixed up the two would fail.
  HWND window_ = reinterpret_cast<HWND>(0x1234);
  HWND page_window_ = reinterpret_cast<HWND>(0x5678);
  int16_t hold_symbol_ = 0;
  std::vector<DialogItem> page_a_items_;
  std::vector<DialogItem> page_b_items_;
  PageDescriptor pages_[2]{};
  PageTable table_{};
  DriverContext context_{};
};

TEST_F(DialogLookupTest, PagesById_Window_AndName) {
  EXPECT_EQ(FindDialogPage(&context_, 1002), &pages_[1]);
  EXPECT_EQ(FindDialogPage(&context_, 1003), nullptr);
  EXPECT_EQ(FindDialogPage(nullptr, 1002), nullptr);
  EXPECT_EQ(FindDialogPageByWindow(&context_, page_window_), &pages_[1]);
  // Page A has a null window, so a plain comparison would return it. A null handle has to be
  // turned away before the search.
  EXPECT_EQ(FindDialogPageByWindow(&context_, nullptr), nullptr);  // closed pages have no window
  EXPECT_EQ(FindDialogPageByName(&context_, "ZKP_IDD_A"), &pages_[0]);
  EXPECT_EQ(FindDialogPageByName(&context_, "ZKP_IDD_"), nullptr);
  EXPECT_EQ(FindDialogPageByName(nullptr, "ZKP_IDD_A"), nullptr);  // not a page of the template
}

TEST_F(DialogLookupTest, DialogItemsOfOnePageOrOfAllPages) {
  EXPECT_EQ(GetDialogItemAt(&pages_[1], 1), &page_b_items_[1]);
  EXPECT_EQ(GetDialogItemAt(&pages_[1], 2), nullptr);
  EXPECT_EQ(GetDialogItemAt(&pages_[1], -1), nullptr);
  EXPECT_EQ(GetDialogItemAt(nullptr, 0), nullptr);

  // No page: every page in table order, the first page winning.
  EXPECT_EQ(FindDialogItem(&context_, nullptr, 2002), &page_a_items_[1]);
  // Control 2002 is on both pages; naming page B selects its item where the search over all pages
  // stops at page A.
  EXPECT_EQ(FindDialogItem(&context_, &pages_[1], 2002), &page_b_items_[0]);
  EXPECT_EQ(FindDialogItem(&context_, nullptr, 2003), &page_b_items_[1]);
  // A given page limits the search: control 2003 exists on page B, but there is no fallback to it.
  EXPECT_EQ(FindDialogItem(&context_, &pages_[0], 2003), nullptr);
  // The page brings its own items, so no context is needed when one is given.
  EXPECT_EQ(FindDialogItem(nullptr, &pages_[1], 2003), &page_b_items_[1]);
  EXPECT_EQ(FindDialogItem(nullptr, nullptr, 2002), nullptr);

  EXPECT_EQ(FindDialogItemByWindow(&context_, nullptr, window_), &page_b_items_[1]);
  // Three of the four items have no window, and none of them may answer for a null handle.
  EXPECT_EQ(FindDialogItemByWindow(&context_, nullptr, nullptr), nullptr);
  EXPECT_EQ(FindDialogItemBySymbol(&context_, nullptr, 51), &page_b_items_[0]);
  EXPECT_EQ(FindDialogItemByName(&context_, nullptr, "ZKP_IDC_ACTION_CHOICE_HOLD"), &page_a_items_[0]);
  // The name resolves to a symbol, but page B has no item with it. In the next line the name
  // itself is unknown, so the search fails one step earlier.
  EXPECT_EQ(FindDialogItemByName(&context_, &pages_[1], "ZKP_IDC_ACTION_CHOICE_HOLD"), nullptr);
  EXPECT_EQ(FindDialogItemByName(&context_, nullptr, "ZKP_NO_SUCH_SYMBOL"), nullptr);
}

// The invariants of the dictionary that the rest of the driver relies on.
TEST_F(ItemDictionaryTest, DictionaryInvariants) {
  const ItemDictionaryEntry* entries = GetItemDictionary();
  // Checked first and fatally, because the loop below subscripts the entries up to the constant.
  ASSERT_EQ(GetItemDictionaryCount(), kItemDictionarySize);
  std::map<uint32_t, int> sections, types, media, group_bits;
  int bits = 0, groups = 0, keys = 0, maps = 0, unnamed = 0;
  std::map<uint64_t, uint64_t> special;
  for (int i = 0; i < kItemDictionarySize; ++i) {
    const ItemDictionaryEntry& e = entries[i];
    // The number follows from the position: index 1643 gives item 1644, index 1644 gives 10001,
    // and the last index 2085 gives 10001 + 441 = 10442. FindItem's direct step depends on this.
    const uint64_t expected_number = i < kLastBaseItem ? i + 1 : kFirstExtendedItem + (i - kLastBaseItem);
    ASSERT_EQ(e.item, expected_number) << "position " << i + 1;
    // Section, type code and field size are packed into size_type, and bits 16 to 23 have to stay
    // clear.
    EXPECT_EQ(e.size_type & 0x00FF0000u, 0u);
    ++sections[SectionOf(e.size_type)];
    const uint32_t type = TypeCodeOf(e.size_type);
    if (IsBitType(type)) {
      ++bits;
      // The distance from kTypeFirstBit is the bit's place in its field, so a 4-byte field allows
      // 0 to 31. A larger value would point past the field.
      EXPECT_LT(type - kTypeFirstBit, FieldSizeOf(e.size_type) * 8) << "item " << e.item;
    } else {
      ++types[type];
    }
    ++media[static_cast<uint32_t>(e.medium)];
    groups += e.group != nullptr;
    keys += e.key != nullptr;
    maps += e.value_map != nullptr;
    unnamed += e.field_name == nullptr;
    // Counted by the whole value, not bit by bit, and entries without group bits are left out, so
    // these counts do not add up to the dictionary size.
    if (e.group_bits != 0) ++group_bits[static_cast<uint32_t>(e.group_bits)];
    if (e.special != 0) special[e.item] = e.special;
  }
  // 745 + 533 + 808 = 2086, so each entry belongs to one of these three sections.
  EXPECT_EQ(sections, (std::map<uint32_t, int>{{1, 745}, {2, 533}, {3, 808}}));
  EXPECT_EQ(types, (std::map<uint32_t, int>{{1, 35}, {2, 89}, {3, 1}, {4, 153}, {5, 164}, {6, 140}, {7, 2}, {10, 79},
                                            {11, 2}}));
  // The non-bit types above add up to 665, and 665 + 1421 gives the full 2086. Changing an item's
  // type moves a count from one place to another.
  EXPECT_EQ(bits, 1421);
  // The per-object colour values (981-1010 and the three colour-revision
  // items) are kept in the settings ini under their own names.
  EXPECT_EQ(media, (std::map<uint32_t, int>{{0, 143}, {1, 1890}, {2, 53}}));
  // The folding unit, its kind and the perfect binder keep printer-data keys of their own.
  EXPECT_EQ(groups, 68);
  EXPECT_EQ(keys, 135);
  // The 104 value maps of the dictionary and the model's lists that the
  // pages show: the output trays and scale types of the Basic page, the
  // anti-copy position and colour and the N-up kind of the Edit page, the
  // print area and the locked resolution of the device sheet, the N-up
  // layout of the rotation dialog, the predefined print qualities, the
  // installed memory sizes, the colour modes, the public colour choice and
  // the print quality and the vertical and horizontal resolutions, the
  // load-share kinds the settings API chooses, the dither types, the
  // rendering intents, how and for which object colours are adjusted, and
  // who matches the colours with which kind of intent, and the folding
  // page's fold choice; the per-object intents, colour modes and dither
  // types share the maps of their all-object items.
  EXPECT_EQ(maps, 136);
  EXPECT_EQ(unnamed, 225);
  EXPECT_EQ(group_bits, (std::map<uint32_t, int>{{0x4, 75}, {0x10, 30}, {0x40, 25}, {0x44, 1}}));
  // The single entry with 0x44 has both the 0x4 and the 0x40 bit set.
  EXPECT_EQ(entries[items::tdmWmID - 1].group_bits, 0x44u);
  EXPECT_EQ(special, (std::map<uint64_t, uint64_t>{{1, 3}, {96, 9}, {97, 10}, {98, 2}, {99, 2}, {111, 13}, {210, 1},
                                                   {720, 5}, {1014, 102}, {1015, 6}, {1016, 7}, {1338, 12},
                                                   {1539, 12}}));

  const ItemDictionaryEntry& device_name = entries[items::dmDeviceName - 1];
  EXPECT_EQ(TypeCodeOf(device_name.size_type), kTypeWideText2);
  // These are the places of the Windows DEVMODEW fields: 64 bytes of device name, four 16-bit
  // fields and one 32-bit field come to 76, and orientation itself takes two bytes.
  EXPECT_EQ(entries[items::dmOrientation - 1].offset, 76u);
  EXPECT_EQ(entries[items::dmPaperSize - 1].offset, 78u);
  EXPECT_EQ(entries[items::tdmPrnMethod - 1].medium, kMediumIniKey);
  EXPECT_EQ(Text(entries[items::tdmPrnMethod - 1].key), u"PrnMethod");
  EXPECT_EQ(Text(entries[items::wdmChapterTrayMax - 1].key), u"ChapterTrayMax");
}

TEST_F(ItemDictionaryTest, ValueMaps) {
  const ItemDictionaryEntry* entries = GetItemDictionary();
  const ValueMapRow* paper = entries[items::dmPaperSize - 1].value_map;
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper[0].stored, 1);
  EXPECT_EQ(paper[0].ui, 48);
  EXPECT_EQ(paper[1].stored, 2);
  // A stored value that is not offered keeps its row with this mark. The mark must differ from 0,
  // which would end the block and hide the rows behind it.
  EXPECT_EQ(paper[1].ui, kValueNotOffered);
  EXPECT_EQ(paper[2].stored, 3);
  EXPECT_EQ(paper[2].ui, 51);
  const ValueMapRow* orientation = entries[items::dmOrientation - 1].value_map;
  ASSERT_NE(orientation, nullptr);
  EXPECT_EQ(orientation[0].ui, 2026);
  EXPECT_EQ(orientation[1].stored, 2);
  EXPECT_EQ(orientation[1].ui, 2027);
  EXPECT_EQ(orientation[2].ui, 0);  // end of the block

  // The maps lie one after the other; behind the end row of a first block
  // comes the next map, the end of the rows, or, for exactly four items, a
  // second block.
  std::set<const ValueMapRow*> starts;
  // Items may share a map, so the set holds each starting row once.
  for (int i = 0; i < kItemDictionarySize; ++i)
    if (entries[i].value_map != nullptr) starts.insert(entries[i].value_map);
  // One past the last row; it is compared with but not read.
  const ValueMapRow* rows_end = item_rows::kValueMapRows + item_rows::kValueMapRowCount;
  std::set<uint64_t> two_blocks;
  for (int i = 0; i < kItemDictionarySize; ++i) {
    const ValueMapRow* map = entries[i].value_map;
    if (map == nullptr) continue;
    ASSERT_NE(map[0].ui, 0) << "item " << entries[i].item;
    const ValueMapRow* end = map;
    while (end->ui != 0) ++end;
    // If the row behind the end is neither the end of all rows nor the start of a known map, it
    // can only belong to this item, as its second block. The first comparison also keeps end[1]
    // below from reading past the array.
    if (end + 1 != rows_end && !starts.count(end + 1)) {
      two_blocks.insert(entries[i].item);
      EXPECT_NE(end[1].ui, 0);
    }
  }
  EXPECT_EQ(two_blocks, (std::set<uint64_t>{items::tdmNUPType, items::tdmDuplexType, items::tdmPunchType,
                                            items::tdmStapleType}));
}

TEST_F(ItemDictionaryTest, TemplateDescriptorsStartFromTheEntries) {
  const ItemTable* table = GetTemplateItemTable();
  ASSERT_EQ(table->count, kItemDictionarySize);
  const ItemDictionaryEntry* entries = GetItemDictionary();
  for (int i = 0; i < table->count; ++i) {
    const ItemDescriptor& d = table->rows[i];
    const ItemDictionaryEntry& e = entries[i];
    SCOPED_TRACE(testing::Message() << "item " << e.item);
    // The first seven 64-bit words, 56 bytes, have the same layout in both structures. A field
    // added or moved within them on one side only breaks this; the members behind them differ and
    // are compared one by one.
    ASSERT_EQ(std::memcmp(&d, &e, 7 * sizeof(uint64_t)), 0);
    EXPECT_EQ(d.special, e.special);
    // Only the masked group bits are carried into the starting state, so the other state bits
    // begin clear.
    EXPECT_EQ(d.state, e.group_bits & kStateFromEntryMask);
    ASSERT_NE(d.side, nullptr);
    EXPECT_EQ(d.side->value_map, e.value_map);
    EXPECT_EQ(Text(d.side->field_name), Text(e.field_name));
    EXPECT_EQ(d.events, 0u);
  }
}

TEST_F(ItemDictionaryTest, NameTableShapes) {
  const SymbolTable* symbols = GetSymbolTable();
  ASSERT_EQ(symbols->count, 1969);
  std::set<int> ids;
  int naming_items = 0;
  for (int i = 0; i < symbols->count; ++i) {
    ids.insert(symbols->rows[i].id);
    naming_items += symbols->rows[i].item != 0;
  }
  // 1969 distinct ids with a smallest of 1 and a largest of 1969 leave no gap: each number in
  // between is used once.
  EXPECT_EQ(ids.size(), 1969u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 1969);
  // Twelve placeholders became the per-object saturation and balance items.
  EXPECT_EQ(naming_items, 783);
  EXPECT_STREQ(symbols->rows[1960].name, "IDOKBUTTON");

  const MessageNameTable* messages = GetMessageNameTable();
  ASSERT_EQ(messages->count, 64);
  for (int i = 0; i < messages->count; ++i) {
    EXPECT_EQ(messages->rows[i].id, 409 + i);
    EXPECT_EQ(messages->rows[i].caption_string_id, 0);
  }

  int count = 0;
  const HelpTopicRow* help = GetHelpTopicTable(&count);
  ASSERT_EQ(count, 517);
  EXPECT_EQ(help[0].context_id, 101);
  EXPECT_EQ(Text(help[0].path), u"tqdxContext_rtf/IDH_KEY_COM_OK.htm");
  EXPECT_EQ(help[516].context_id, 28005);
  EXPECT_EQ(Text(help[516].path), u"tqdx_rtf/IDH_DLG_MARKING_REFRESH.htm");
  // One zero row stands behind the counted ones, so the table can also be walked without the count
  // and must hold count + 1 rows.
  EXPECT_EQ(help[517].context_id, 0);
}

TEST_F(ItemDictionaryTest, LockActionTableRunsInOrder) {
  int count = 0;
  const LockActionRow* rows = GetLockActionTable(&count);
  ASSERT_EQ(count, 1995);
  EXPECT_EQ(rows[count].lock_number, 0);
  // Inclusive runs of item numbers in table order, which is not ascending: after 10442 come 1305
  // and then 1. Items 31 and 32 are in two runs, so an item number does not identify a single row.
  const std::pair<int, int> runs[] = {{35, 230},    {233, 688},   {720, 962}, {964, 1031}, {1042, 1147}, {1150, 1250},
                                      {1337, 1580}, {10001, 10433}, {10442, 10442}, {1305, 1336}, {1, 32},
                                      {31, 34},     {689, 698},   {1581, 1630}, {1251, 1251}, {699, 714}, {231, 232}};
  int n = 0;
  for (const auto& [first, last] : runs)
    for (int item = first; item <= last; ++item, ++n) ASSERT_EQ(rows[n].item, item) << "row " << n;
  // The lengths of the runs add up to 1995, so they cover the table with no row left over.
  EXPECT_EQ(n, count);
  // Strictly rising lock numbers are also unique, so the map built below loses no row.
  for (int i = 1; i < count; ++i) ASSERT_GT(rows[i].lock_number, rows[i - 1].lock_number);
  std::map<int, int> by_number;
  for (int i = 0; i < count; ++i) by_number[rows[i].lock_number] = rows[i].item;
  EXPECT_EQ(by_number.begin()->first, 10000);
  EXPECT_EQ(by_number.rbegin()->first, 11995);
  // 10000 to 11995 is 1996 numbers for 1995 rows, so exactly one is missing, this one. Before it
  // the lock number is 10000 plus the row index; behind it, it is one more: row 1994 has 11995.
  EXPECT_FALSE(by_number.count(11922));
  const std::pair<int, int> telling[] = {{10000, items::tdmMachineID},
                                         {10117, items::tdmDstResolutionBoth},
                                         {11414, items::tdmServerLogCode},
                                         {11588, items::tdmTray1Paper},
                                         {11847, items::tdmLockDstResolutionBoth},
                                         {11880, items::dmDeviceName},
                                         {11995, items::tdmFoldStamp}};
  for (const auto& [number, item] : telling) EXPECT_EQ(by_number[number], item) << "lock number " << number;
}

TEST_F(ItemDictionaryTest, AccessorTables) {
  int count = 0;
  const CustomMediaRow* media = GetCustomMediaTable(&count);
  ASSERT_EQ(count, 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(media[i].number, i + 1);
    EXPECT_EQ(media[i].string_id, 13708 + i);
    // Items and string ids run in step with the row, so the sixteen numbers of each kind must stay
    // consecutive: row 15 has string 13708 + 15 = 13723.
    EXPECT_EQ(media[i].quota_item, items::wdmCustomMedia1Quot + i);
    EXPECT_EQ(media[i].name_item, items::wdmCustomMedia1Name + i);
    EXPECT_EQ(media[i].charset_item, items::wdmMedia1NameCharSet + i);
  }
  // The combined value is 0 only if each of the five fields is 0, which makes this the closing
  // row.
  EXPECT_EQ(media[16].number | media[16].string_id | media[16].quota_item | media[16].name_item |
                media[16].charset_item,
            0);

  const ResolutionRow* resolutions = GetResolutionTable(&count);
  ASSERT_EQ(count, 18);
  EXPECT_EQ(resolutions[0].code, 6);
  EXPECT_EQ(resolutions[0].x_dpi, 200);
  EXPECT_EQ(resolutions[5].x_dpi, 2400);
  EXPECT_EQ(resolutions[9].code, 33);
  EXPECT_EQ(resolutions[9].y_dpi, 150);
  EXPECT_EQ(resolutions[count].code, 0);

  const ListCellSizeRow* cells = GetListCellSizeTable(&count);
  ASSERT_GT(count, 0);
  EXPECT_EQ(cells[0].control_id, 2001);
  EXPECT_EQ(cells[0].width, 108);
  EXPECT_EQ(cells[0].height, 107);
  EXPECT_EQ(cells[count].control_id, 0);
  std::set<int> controls;
  // insert reports false for a value already present, so a control listed twice fails here.
  for (int i = 0; i < count; ++i) EXPECT_TRUE(controls.insert(cells[i].control_id).second) << cells[i].control_id;
  for (int control : {2007, 2009, 2011, 2013, 2017, 2023, 2032}) EXPECT_TRUE(controls.count(control)) << control;

  const BitmapPlacementRow* placements = GetBitmapPlacementTable(&count);
  EXPECT_EQ(count, 1585);
  EXPECT_EQ(placements[count].bitmap_id, 0);

  EXPECT_EQ(IsEmptyAllowedItem(items::tdmCopyProtectChar), 1);
  EXPECT_EQ(IsEmptyAllowedItem(items::wdmAuthenticationUserName), 1);
  EXPECT_EQ(IsEmptyAllowedItem(items::tdmCopyProtectPosi), 0);
  EXPECT_EQ(IsEmptyAllowedItem(0), 0);
}

TEST_F(ItemDictionaryTest, LanguageTable) {
  int count = 0;
  const LanguageRow* rows = GetLanguageTable(&count);
  ASSERT_EQ(count, 21);
  // Language 0 is a real row, the one with code jp, so a zero cannot close this table and a mark
  // of its own is needed.
  EXPECT_EQ(rows[count].language, kLanguageTableEnd);
  EXPECT_EQ(rows[count].primary_id, 0xFFFF);
  std::map<int, std::u16string> codes;
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(Text(rows[i].code).size(), 2u);
    // emplace fails on a repeated language number, which would leave a lookup by language with two
    // answers.
    EXPECT_TRUE(codes.emplace(rows[i].language, Text(rows[i].code)).second);
  }
  EXPECT_EQ(codes[kLanguageUs], u"us");
  EXPECT_EQ(codes[0], u"jp");
  EXPECT_EQ(codes[6], u"fr");
  EXPECT_EQ(codes[15], u"ru");
  EXPECT_FALSE(codes.count(19));
  // From here on the row index and the language number part, so a language has to be searched for,
  // not used as a subscript.
  EXPECT_EQ(rows[18].language, 15);  // 15 follows 18
  // Only the two Chinese rows name a sub-language.
  EXPECT_EQ(rows[15].primary_id, 0x04);
  // In the Windows numbering sub-language 2 is simplified Chinese and 1 is traditional; the
  // primary id alone cannot separate the two rows.
  EXPECT_EQ(rows[15].sub_language, 2);
  EXPECT_EQ(rows[16].sub_language, 1);
}

TEST_F(ItemDictionaryTest, ItemEnumTablesHoldTheStoredValuesOfEachItem) {
  int count = 0;
  const ItemEnumList* lists = GetItemEnumTables(&count);
  ASSERT_GT(count, 0);
  EXPECT_EQ(lists[count].item, 0);
  std::map<int, std::vector<int32_t>> expected;
  for (int part = 0; part < 2; ++part) {
    const EnumNameTable* table = GetEnumNameTable(part);
    for (int i = 0; i < table->count; ++i) {
      const EnumNameRow& row = table->rows[i];
      // Bit items and rows of another kind have no list. The item's descriptor is dereferenced
      // directly, so each row of kind 1 must name an item of the dictionary.
      if (row.kind != 1 || IsBitType(TypeCodeOf(FindItem(nullptr, static_cast<ItemNumber>(row.item))->size_type)))
        continue;
      std::vector<int32_t>& values = expected[row.item];
      // Several names may share a stored value, which is then listed once. The vector keeps the
      // order of first appearance, part 0 before part 1, and the lists must have that same order.
      if (std::find(values.begin(), values.end(), row.stored_value) == values.end()) values.push_back(row.stored_value);
    }
  }
  // Equal numbers, together with the strictly rising items checked in the loop, mean that no item
  // is missing and none is listed twice.
  ASSERT_EQ(static_cast<size_t>(count), expected.size());
  int previous = 0;
  for (int i = 0; i < count; ++i) {
    EXPECT_GT(lists[i].item, previous);
    previous = lists[i].item;
    EXPECT_EQ(std::vector<int32_t>(lists[i].values, lists[i].values + lists[i].count), expected[lists[i].item])
        << "item " << lists[i].item;
  }
  const ItemEnumList* orientation = std::find_if(lists, lists + count, [](const ItemEnumList& list) {
    return list.item == items::dmOrientation;
  });
  ASSERT_NE(orientation, lists + count);
  EXPECT_EQ(std::vector<int32_t>(orientation->values, orientation->values + orientation->count),
            (std::vector<int32_t>{1, 2}));
}

}  // namespace

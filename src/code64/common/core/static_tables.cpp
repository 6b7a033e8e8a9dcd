// Static tables beside the item dictionary that the feature pages, the
// property-sheet engine and the device capabilities reach through accessors.
#include <array>

#include "code64/common/core/item_dictionary.h"
#include "item_dictionary_rows.h"
#include "item_numbers.h"

// Placement of the pictures of the resource modules (offsets, flags and
// sizes of images 6001-9986), generated from its text source.
namespace bitmap_placement_rows {
extern const BitmapPlacementRow kRows[];
extern const int kCount;
}  // namespace bitmap_placement_rows

namespace {

// Custom media 1-16: media string ids 13708.., and their quota, name and
// character-set items; then a zero row.
constexpr int kCustomMediaCount = 16;
constexpr std::array<CustomMediaRow, kCustomMediaCount + 1> BuildCustomMediaTable() {
  std::array<CustomMediaRow, kCustomMediaCount + 1> rows{};
  for (int i = 0; i < kCustomMediaCount; ++i) {
    const auto n = static_cast<uint16_t>(i);
    rows[i] = {static_cast<uint16_t>(n + 1), static_cast<uint16_t>(13708 + n),
               static_cast<uint16_t>(items::wdmCustomMedia1Quot + n), static_cast<uint16_t>(items::wdmCustomMedia1Name + n),
               static_cast<uint16_t>(items::wdmMedia1NameCharSet + n)};
  }
  return rows;
}
constexpr auto kCustomMediaTable = BuildCustomMediaTable();
static_assert(kCustomMediaTable[15].string_id == 13723 && kCustomMediaTable[15].quota_item == 1598 &&
              kCustomMediaTable[15].name_item == 1614 && kCustomMediaTable[15].charset_item == 1630);

// Lock-page numbers 10000-11995 name, in order, the items of these runs;
// number 11922 has no row.
struct ItemRun {
  uint16_t first;
  uint16_t last;
};
constexpr ItemRun kLockRuns[] = {
    {35, 230},   {233, 688},  {720, 962},   {964, 1031}, {1042, 1147}, {1150, 1250}, {1337, 1580},
    {10001, 10433}, {10442, 10442}, {1305, 1336}, {1, 32}, {31, 34}, {689, 698}, {1581, 1630},
    {1251, 1251}, {699, 714},  {231, 232},
};
constexpr uint16_t kFirstLockNumber = 10000;
constexpr uint16_t kLockNumberWithoutRow = 11922;
constexpr int kLockActionCount = 1995;

constexpr std::array<LockActionRow, kLockActionCount + 1> BuildLockActionTable() {
  std::array<LockActionRow, kLockActionCount + 1> rows{};
  uint16_t number = kFirstLockNumber;
  int n = 0;
  for (const ItemRun& run : kLockRuns) {
    for (int item = run.first; item <= run.last; ++item) {
      if (number == kLockNumberWithoutRow) ++number;
      rows[n++] = {number++, static_cast<uint16_t>(item)};
    }
  }
  return rows;  // the last row stays {0, 0}
}
constexpr auto kLockActionTable = BuildLockActionTable();
static_assert(kLockActionTable[0].lock_number == 10000 && kLockActionTable[0].item == items::tdmMachineID);
static_assert(kLockActionTable[1414].lock_number == 11414 && kLockActionTable[1414].item == 10001);
static_assert(kLockActionTable[kLockActionCount - 1].lock_number == 11995 &&
              kLockActionTable[kLockActionCount - 1].item == 232);
static_assert(kLockActionTable[kLockActionCount].lock_number == 0);

constexpr ListCellSizeRow kListCellSizeTable[] = {
    // the preset icon list and the tray, paper and output lists
    {2001, 108, 107}, {2007, 16, 14}, {2009, 16, 14}, {2011, 16, 14}, {2013, 16, 14}, {2017, 16, 14},
    {2023, 16, 14}, {2032, 16, 14},
    // the other icon lists
    {2139, 108, 107}, {2085, 77, 78}, {2466, 77, 78}, {2087, 91, 51}, {2467, 91, 51}, {2100, 49, 42},
    {2476, 49, 42}, {2102, 49, 42}, {2477, 49, 42}, {2134, 42, 42}, {2457, 42, 42}, {2941, 77, 45},
    // lists of small square icons
    {2164, 16, 16}, {2303, 16, 16}, {2364, 16, 16}, {2384, 16, 16}, {2385, 16, 16}, {2713, 16, 16},
    {2752, 16, 16}, {2771, 16, 16}, {2781, 16, 16}, {2791, 16, 16}, {2800, 16, 16}, {2813, 16, 16},
    {2817, 16, 16},
    // lists that draw no icon cell
    {1121, 0, 0}, {1137, 0, 0},
    {0, 0, 0},
};
constexpr int kListCellSizeCount = static_cast<int>(std::size(kListCellSizeTable)) - 1;

// Resolution codes with their x and y dots per inch, in table order.
constexpr ResolutionRow kResolutionTable[] = {
    {6, 200, 200},   {1, 300, 300},   {2, 400, 400},   {3, 600, 600},   {4, 1200, 1200}, {5, 2400, 2400},
    {17, 600, 600},  {18, 600, 600},  {19, 600, 600},  {33, 150, 150},  {34, 300, 300},  {35, 300, 300},
    {36, 600, 600},  {37, 1200, 1200}, {20, 600, 600}, {21, 600, 600},  {22, 600, 600},  {23, 600, 600},
    {0, 0, 0},
};
constexpr int kResolutionCount = static_cast<int>(std::size(kResolutionTable)) - 1;

// UI languages of tdmLanguageID, searched from the top; not sorted by value
// (15 follows 18, and there is no 19).
constexpr LanguageRow kLanguageTable[] = {
    {0, 0x11, 0, u"jp"},  {1, 0x09, 0, u"us"},  {2, 0x05, 0, u"cz"},  {3, 0x06, 0, u"dn"},  {4, 0x07, 0, u"gm"},
    {5, 0x0A, 0, u"sp"},  {6, 0x0C, 0, u"fr"},  {7, 0x10, 0, u"it"},  {8, 0x0E, 0, u"hn"},  {9, 0x13, 0, u"dt"},
    {10, 0x14, 0, u"nw"}, {11, 0x15, 0, u"pl"}, {12, 0x16, 0, u"pr"}, {13, 0x0B, 0, u"fn"}, {14, 0x1D, 0, u"sw"},
    {16, 0x04, 2, u"cs"}, {17, 0x04, 1, u"ct"}, {18, 0x12, 0, u"kr"}, {15, 0x19, 0, u"ru"}, {20, 0x1F, 0, u"tr"},
    {21, 0x03, 0, u"ca"},
    {kLanguageTableEnd, 0xFFFF, 0, nullptr},
};
constexpr int kLanguageCount = static_cast<int>(std::size(kLanguageTable)) - 1;
static_assert(kLanguageCount == 21);

template <typename Row>
const Row* WithCount(const Row* rows, int rows_before_end, int* count) {
  if (count != nullptr) *count = rows_before_end;
  return rows;
}

}  // namespace

const CustomMediaRow* GetCustomMediaTable(int* count) {
  return WithCount(kCustomMediaTable.data(), kCustomMediaCount, count);
}

const LockActionRow* GetLockActionTable(int* count) {
  return WithCount(kLockActionTable.data(), kLockActionCount, count);
}

const HelpTopicRow* GetHelpTopicTable(int* count) {
  return WithCount(item_rows::kHelpTopics, item_rows::kHelpTopicCount, count);
}

const ListCellSizeRow* GetListCellSizeTable(int* count) {
  return WithCount(kListCellSizeTable, kListCellSizeCount, count);
}

const BitmapPlacementRow* GetBitmapPlacementTable(int* count) {
  return WithCount(bitmap_placement_rows::kRows, bitmap_placement_rows::kCount, count);
}

const ResolutionRow* GetResolutionTable(int* count) { return WithCount(kResolutionTable, kResolutionCount, count); }

const ResolutionRow* FindResolutionByCode(int32_t code) {
  if (code == 0) return nullptr;
  for (const ResolutionRow* row = kResolutionTable; row->code != 0; ++row) {
    if (row->code == code) return row;
  }
  return nullptr;
}

namespace {

// The code of the first row from `row` on with that horizontal dpi; 0 when
// none.
int32_t FirstCodeOfDpi(const ResolutionRow* row, int32_t x_dpi) {
  if (x_dpi == 0) return 0;
  for (; row->code != 0; ++row) {
    if (row->x_dpi == x_dpi) return row->code;
  }
  return 0;
}

}  // namespace

int32_t FindResolutionCodeByDpi(int32_t x_dpi) { return FirstCodeOfDpi(kResolutionTable, x_dpi); }

int32_t FindResolutionCodeByDpiAfter(int32_t x_dpi, int32_t after) {
  const ResolutionRow* row = FindResolutionByCode(after);
  return row != nullptr ? FirstCodeOfDpi(row + 1, x_dpi) : 0;
}

const LanguageRow* GetLanguageTable(int* count) { return WithCount(kLanguageTable, kLanguageCount, count); }

const ItemEnumList* GetItemEnumTables(int* count) {
  return WithCount(item_rows::kItemEnumLists, item_rows::kItemEnumListCount, count);
}

// The static page table: its 82 pages in table order with their symbols,
// flags and help ids, the 1475 dialog items with the rows and extra records
// that the property-sheet engine relies on, and each context's own copy.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "item_numbers.h"
#include "model_context.h"

namespace {

const PageTable& Table() { return *GetStaticPageTable(); }

const PageDescriptor* Page(uint16_t page_id) {
  for (int i = 0; i < Table().count; ++i)
    if (Table().pages[i].page_id == page_id) return &Table().pages[i];
  return nullptr;
}

const DialogItem* Control(const PageDescriptor* page, uint16_t control_id) {
  if (page == nullptr) return nullptr;
  for (int i = 0; i < page->item_count; ++i)
    if (page->items[i].control_id == control_id) return &page->items[i];
  return nullptr;
}

const DialogItem* Control(uint16_t page_id, uint16_t control_id) { return Control(Page(page_id), control_id); }

// The item a control is bound to through its symbol; 0 for none.
int BoundItem(const DialogItem* control) {
  const SymbolRow* symbol = control != nullptr ? FindSymbolById(control->symbol_id) : nullptr;
  return symbol != nullptr ? symbol->item : 0;
}

int ItemOfSymbol(const char* name) {
  const SymbolRow* symbol = FindSymbolByName(name);
  return symbol != nullptr ? symbol->item : -1;
}

bool IsOneBitItem(int item) {
  const ItemDictionaryEntry* entries = GetItemDictionary();
  for (int i = 0; i < GetItemDictionaryCount(); ++i) {
    if (static_cast<int>(entries[i].item) != item) continue;
    const auto type = static_cast<int>((entries[i].size_type >> 24) & 0x3F);
    return type >= 16 && type <= 47;
  }
  return false;
}

TEST(PageTableTest, PagesStandInTableOrderWithTheirSymbolsFlagsAndHelpIds) {
  const std::vector<std::pair<uint16_t, std::string>> order = {
      {1001, "ZKP_IDD_PRESET"}, {1002, "ZKP_IDD_BASIC"}, {1003, "ZKP_IDD_EDIT"}, {1004, "ZKP_IDD_FINISH"},
      {1005, "ZKP_IDD_OTHERS"}, {1006, "ZKP_IDD_PRINTQUALITY"}, {1010, "ZKP_IDD_DIALOG_INIT"},
      {1011, "ZKP_IDD_DIALOG_OPTION"}, {1009, "ZKP_IDD_TTF"}, {1008, "ZKP_IDD_USER_CODE"},
      {1015, "ZKP_IDD_DIALOG_PRINTPOST"}, {1007, "ZKP_IDD_MAINTENANCE"}, {1012, "ZKP_IDD_DIALOG_ROTATION"},
      {1013, "ZKP_IDD_DIALOG_UNIT"}, {1014, "ZKP_IDD_DIALOG_SORT"}, {1016, "ZKP_IDD_DIALOG_ACTION"},
      {1017, "ZKP_IDD_DIALOG_FREESIZE"}, {1018, "ZKP_IDD_DIALOG_SCALE"}, {1019, "ZKP_IDD_DIALOG_PRINTTYPE"},
      {1020, "ZKP_IDD_DIALOG_STATUS"}, {1021, "ZKP_IDD_DIALOG_USER_PQC"}, {1038, "ZKP_IDD_DIALOG_USER_BALANCE"},
      {4004, "ZKP_IDD_DIALOG_USER_TTF"}, {4010, "ZKP_IDD_DIALOG_USER_ICMMODE"}, {4011, "ZKP_IDD_CMMADDPROFILE"},
      {4012, "ZKP_IDD_CMMMODPROFILE"}, {1029, "ZKP_IDD_DIALOG_USER_OTHERS"}, {1022, "ZKP_IDD_DIALOG_STAMP_CHAR"},
      {1023, "ZKP_IDD_DIALOG_STAMP_IMAGE"}, {1024, "ZKP_IDD_DIALOG_MARGIN"}, {1030, "ZKP_IDD_DIALOG_COVER"},
      {1031, "ZKP_IDD_DIALOG_MARK"}, {1034, "ZKP_IDD_DIALOG_REMOTE"}, {1035, "ZKP_IDD_DIALOG_ADDRESS"},
      {1036, "ZKP_IDD_DIALOG_ICM"}, {1037, "ZKP_IDD_DIALOG_OVERLAY"}, {1039, "ZKP_IDD_DIALOG_INPUT_HFSTRING"},
      {1040, "ZKP_IDD_DIALOG_COMMAND"}, {1041, "ZKP_IDD_DIALOG_FREESIZE_INPUT"}, {1042, "ZKP_IDD_CVRMARK"},
      {1043, "ZKP_IDD_DIALOG_BACKCOVER"}, {1044, "ZKP_IDD_DIALOG_CHAPTER"}, {1065, "ZKP_IDD_DIALOG_HIDDEN_FUNC"},
      {1032, "ZKP_IDD_DIALOG_SAVE_PRESET"}, {1033, "ZKP_IDD_DIALOG_SAVE_USER"}, {1025, "ZKP_IDD_DIALOG_VERSION"},
      {1026, "ZKP_IDD_DIALOG_USERCODE_CHANGE"}, {1027, "ZKP_IDD_DIALOG_USERCODE_INPUT"},
      {1028, "ZKP_IDD_DIALOG_USERCODE_CONFIRMATION"}, {4005, "ZKP_IDD_DIALOG_PASSWORD_INPUT"},
      {4006, "ZKP_IDD_DLG_STATUS"}, {4001, "ZKP_FILEOPEN"}, {4002, "ZKP_QSTOPENSAVE"}, {4003, "ZKP_FILEREFER"},
      {4007, "ZKP_QPOSAVE"}, {4008, "ZKP_QPOREFER"}, {4009, "ZKP_FILESAVE"}, {4013, "ZKP_IDD_DIALOG_ORIENTATION"},
      {4014, "ZKP_IDD_DIALOG_REVERSECOVER"}, {4015, "ZKP_IDD_DIALOG_CREATE_MIDFILES"}, {4016, "ZKP_IDD_MASTERPRINT"},
      {4017, "ZKP_IDD_DIALOG_ILLEGALCOPY_PROTECT"}, {4018, "ZKP_IDD_DIALOG_PAPER_POS"}, {4019, "ZKP_IDD_ADVANCED"},
      {4020, "ZKP_IDD_DIALOG_ATPASSWORD_INPUT"}, {4021, "ZKP_IDD_DIALOG_NETWORK_KEY_INPUT"},
      {4022, "ZKP_IDD_DIALOG_AUTHENTICATION"}, {4023, "ZKP_IDD_UTILITY"}, {4024, "ZKP_IDD_DIALOG_DENSITY"},
      {4025, "ZKP_IDD_DIALOG_IMAGEOVERLAY"}, {4026, "ZKP_IDD_DIALOG_ROTATION2"}, {4027, "ZKP_IDD_DIALOG_VERSION2"},
      {4028, "ZKP_IDD_DIALOG_ROTATION3"}, {4029, "ZKP_IDD_DIALOG_DISKLIMIT"}, {4030, "ZKP_IDD_MASTERPRINT2"},
      {4032, "ZKP_IDD_DIALOG_LIMITATION_STATUS"}, {4031, "ZKP_IDD_DIALOG_LIMITATION"},
      {4033, "ZKP_IDD_DIALOG_EXTENSIONS"}, {4034, "ZKP_IDD_DIALOG_FOLDING"}, {4035, "ZKP_IDD_DIALOG_PERFECTBIND"},
      {4042, "ZKP_IDD_DIALOG_POP_BILLINGCODE"}, {4043, "ZKP_IDD_DIALOG_POP_AUTHENTICATION"}};
  // Pages whose flags are not those of a plain sub-dialog (0x0004).
  const std::map<uint16_t, std::pair<uint16_t, uint16_t>> flagged = {
      {1001, {0x0001, 20101}}, {1002, {0x0011, 22001}}, {1003, {0x0011, 22301}}, {1004, {0x0011, 22701}},
      {1005, {0x0011, 22801}}, {1006, {0x0001, 21401}}, {1010, {0x0005, 20301}}, {4023, {0x0005, 25101}},
      {1011, {0x0006, 21001}}, {1015, {0x0006, 20801}}, {1008, {0x0002, 23301}}, {4019, {0x000A, 26101}},
      {1021, {0x0020, 21601}}, {1038, {0x0020, 23601}}, {4010, {0x0020, 23402}}, {1029, {0x0020, 21801}},
      {4001, {0x0100, 0}},     {4002, {0x0200, 0}},     {4003, {0x0400, 0}},     {4007, {0x0800, 0}},
      {4008, {0x1000, 0}},     {4009, {0x2000, 0}},     {4015, {0x8000, 0}}};
  const std::set<uint16_t> without_help = {1020, 1036, 1039, 1042, 1043, 1044, 1065, 1025, 1026, 1027,
                                           1028, 4005, 4006, 4014, 4015, 4016, 4018, 4020, 4021, 4026,
                                           4027, 4029, 4030, 4032, 4033, 4034, 4035, 4042, 4043};
  ASSERT_EQ(Table().count, 82);
  ASSERT_NE(Table().pages, nullptr);
  for (int i = 0; i < Table().count; ++i) {
    const PageDescriptor& page = Table().pages[i];
    SCOPED_TRACE(page.page_id);
    EXPECT_EQ(page.page_id, order[i].first);
    ASSERT_NE(page.name, nullptr);
    EXPECT_EQ(page.name, order[i].second);
    // The page's symbol carries its name and runs from 473 in table order.
    EXPECT_EQ(page.symbol_id, 473 + i);
    const SymbolRow* symbol = FindSymbolById(page.symbol_id);
    ASSERT_NE(symbol, nullptr);
    EXPECT_STREQ(symbol->name, page.name);
    EXPECT_EQ(symbol->item, 0);
    const auto stated = flagged.find(page.page_id);
    if (stated != flagged.end()) {
      EXPECT_EQ(page.flags, stated->second.first);
      EXPECT_EQ(page.help_id, stated->second.second);
    } else {
      EXPECT_EQ(page.flags, kPageSubDialog);
      if (without_help.count(page.page_id) != 0) {
        EXPECT_EQ(page.help_id, 0);
      } else {
        EXPECT_GE(page.help_id, 20101);
        EXPECT_LE(page.help_id, 26201);
      }
    }
    // Runtime fields start empty.
    EXPECT_EQ(page.window, nullptr);
    EXPECT_EQ(page.modal, 0);
  }
  // The file-dialog pages are exactly those with a file-dialog bit.
  std::set<uint16_t> file_pages;
  for (int i = 0; i < Table().count; ++i)
    if (Table().pages[i].flags & kPageFileDialogMask) file_pages.insert(Table().pages[i].page_id);
  EXPECT_EQ(file_pages, (std::set<uint16_t>{4001, 4002, 4003, 4007, 4008, 4009, 4015}));
}

TEST(PageTableTest, DialogItemsAreOfKnownTypesAndUniqueOnTheirPage) {
  const std::set<uint16_t> types = {1,  2,  3,  4,  5,  6,  21, 24, 22, 41, 42, 43, 44, 45, 46, 47, 48,
                                    49, 50, 61, 62, 63, 23, 64, 65, 81, 82, 83, 84, 85, 101, 102, 104, 105};
  int total = 0;
  for (int i = 0; i < Table().count; ++i) {
    const PageDescriptor& page = Table().pages[i];
    SCOPED_TRACE(page.page_id);
    ASSERT_GE(page.item_count, 0);
    EXPECT_EQ(page.items == nullptr, page.item_count == 0);
    total += page.item_count;
    std::set<uint16_t> ids;
    for (int j = 0; j < page.item_count; ++j) {
      const DialogItem& item = page.items[j];
      SCOPED_TRACE(item.control_id);
      EXPECT_TRUE(ids.insert(item.control_id).second) << "control listed twice on its page";
      EXPECT_NE(item.control_id, 0);
      EXPECT_EQ(types.count(item.control_type), 1u);
      // A symbol names an item, a control or nothing; never a page.
      if (item.symbol_id != 0) {
        const SymbolRow* symbol = FindSymbolById(item.symbol_id);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(FindDialogPageByName(nullptr, symbol->name), nullptr);
      }
      // Only the static fields are filled.
      EXPECT_EQ(item.second_id, 0);
      EXPECT_EQ(item.node, nullptr);
      EXPECT_EQ(item.descriptor, nullptr);
      EXPECT_EQ(item.saved_window_procedure, nullptr);
      EXPECT_EQ(item.state, 0);
      EXPECT_EQ(item.window, nullptr);
      EXPECT_EQ(item.runtime_flags, 0u);
    }
    // A file-dialog template belongs to the common file dialog: no items.
    if (page.flags & kPageFileDialogMask) {
      EXPECT_EQ(page.item_count, 0);
    }
  }
  EXPECT_EQ(total, 1475);
}

TEST(PageTableTest, TellingRowsOfThePresetPage) {
  struct Row {
    uint16_t control;
    uint16_t type;
    int item;  // bound through the symbol; 0 none
    uint16_t help, tooltip, refusal, linked, action, notice;
    uint16_t extra_kind;  // 0 none
  };
  const Row rows[] = {
      {2001, 50, items::tdmPresetNo, 0, 0, 0, 2039, 1, 0, 0},
      {2558, 4, 0, 10112, 0, 0, 0, 0, 0, 0},
      {2003, 21, 0, 10108, 2503, 0, 0, 0, 0, 0},
      {2009, 48, items::tdmMediaType, 0, 0, 0, 0, 0, 10204, kExtraRefusedPicture},
      {2006, 1, 0, 0, 0, 2004, 0, 0, 10204, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control);
    const DialogItem* item = Control(1001, row.control);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->control_type, row.type);
    EXPECT_EQ(BoundItem(item), row.item);
    EXPECT_EQ(item->help_id, row.help);
    EXPECT_EQ(item->tooltip_id, row.tooltip);
    EXPECT_EQ(item->refusal_message_id, row.refusal);
    EXPECT_EQ(item->linked_control, row.linked);
    EXPECT_EQ(item->action_number, row.action);
    EXPECT_EQ(item->notice_string_id, row.notice);
    if (row.extra_kind == 0) {
      EXPECT_EQ(item->extra, nullptr);
    } else {
      ASSERT_NE(item->extra, nullptr);
      EXPECT_EQ(*static_cast<const uint16_t*>(item->extra), row.extra_kind);
    }
  }
  // The change button the page table does not list has no record.
  EXPECT_EQ(Control(1001, 2004), nullptr);
  // The preset list's picture is on the same page.
  EXPECT_NE(Control(1001, 2039), nullptr);
}

// Every extra record has the layout its kind promises, and the records sit
// where the engine looks for them.
TEST(PageTableTest, ExtraRecordsAreWellFormed) {
  std::multiset<uint16_t> kinds;
  for (int i = 0; i < Table().count; ++i) {
    const PageDescriptor& page = Table().pages[i];
    for (int j = 0; j < page.item_count; ++j) {
      const DialogItem& item = page.items[j];
      if (item.extra == nullptr) continue;
      SCOPED_TRACE(testing::Message() << page.page_id << "/" << item.control_id);
      if (item.control_type == 49) {
        // The check list's plain array: one one-bit item per entry, then 0.
        const auto* values = static_cast<const uint16_t*>(item.extra);
        std::vector<int> listed;
        for (int k = 0; values[k] != 0 && k < 64; ++k) listed.push_back(values[k]);
        ASSERT_EQ(listed.size(), 24u);
        for (size_t k = 0; k < listed.size(); ++k) {
          EXPECT_EQ(listed[k], 351 + static_cast<int>(k));
          EXPECT_TRUE(IsOneBitItem(listed[k])) << listed[k];
        }
        kinds.insert(49);
        continue;
      }
      const uint16_t kind = *static_cast<const uint16_t*>(item.extra);
      kinds.insert(kind);
      switch (kind) {
        case kExtraBalance: {
          const auto* record = static_cast<const ExtraRecordKind1*>(item.extra);
          EXPECT_EQ(record->reserved[0], 0);
          EXPECT_EQ(record->reserved[1], 0);
          // The six controls are on the page and bound to the six balance items.
          for (int k = 0; k < 6; ++k) EXPECT_EQ(BoundItem(Control(&page, record->control_ids[k])), 138 + k);
          break;
        }
        case kExtraSlider: {
          const auto* record = static_cast<const ExtraRecordKind3*>(item.extra);
          EXPECT_EQ(item.control_type, 84);
          EXPECT_GT(record->line_step, 0);
          EXPECT_GT(record->page_step, record->line_step);
          EXPECT_NE(record->track_image_id, 0);
          break;
        }
        case kExtraRefusedPicture: {
          const auto* record = static_cast<const ExtraRecordKind4*>(item.extra);
          EXPECT_TRUE(item.control_type == 48 || item.control_type == 61) << item.control_type;
          EXPECT_EQ(record->refuse_with_message, 1u);
          EXPECT_EQ(record->image_id, 7005);
          break;
        }
        case kExtraStepGroup: {
          const auto* record = static_cast<const ExtraRecordKind5*>(item.extra);
          EXPECT_EQ(item.control_type, 21);
          ASSERT_GT(record->row_count, 0);
          ASSERT_NE(record->rows, nullptr);
          for (int k = 0; k < record->row_count; ++k)
            EXPECT_NE(Control(&page, record->rows[k].control_id), nullptr) << record->rows[k].control_id;
          break;
        }
        case kExtraWatermark: {
          const auto* record = static_cast<const ExtraRecordKind8*>(item.extra);
          EXPECT_EQ(item.control_id, 2039);
          // Word 2 is filled in at binding; the others name setting items.
          EXPECT_EQ(record->words[1], 0);
          for (int k = 0; k < 14; ++k) {
            if (k == 1) continue;
            const SymbolRow* symbol = FindSymbolById(static_cast<int16_t>(record->words[k]));
            ASSERT_NE(symbol, nullptr) << record->words[k];
            EXPECT_NE(symbol->item, 0) << symbol->name;
          }
          break;
        }
        case kExtraSummaryList: {
          // The four summary controls and their lists' lengths; every line
          // has a label, and its symbols are in the symbol table.
          const auto* record = static_cast<const ExtraRecordKind7*>(item.extra);
          const std::map<uint16_t, uint16_t> lengths = {{2148, 93}, {2248, 26}, {3086, 10}, {3164, 165}};
          ASSERT_EQ(lengths.count(item.control_id), 1u);
          EXPECT_EQ(record->entry_count, lengths.at(item.control_id));
          ASSERT_NE(record->entries, nullptr);
          for (int k = 0; k < record->entry_count; ++k) {
            const SummaryEntry& entry = record->entries[k];
            EXPECT_NE(entry.label, 0) << k;
            for (uint16_t symbol : {entry.switch_symbol, entry.value_symbol}) {
              if (symbol != 0) {
                EXPECT_NE(FindSymbolById(static_cast<int16_t>(symbol)), nullptr) << k;
              }
            }
          }
          break;
        }
        default:
          ADD_FAILURE() << "extra record of kind " << kind;
      }
    }
  }
  // The colour-balance picture, the six sliders, the two step buttons, the
  // hidden-function list; no page of the table uses tab groups.
  EXPECT_EQ(kinds.count(kExtraBalance), 1u);
  EXPECT_EQ(kinds.count(kExtraSlider), 6u);
  EXPECT_EQ(kinds.count(kExtraStepGroup), 2u);
  EXPECT_EQ(kinds.count(49), 1u);
  EXPECT_EQ(kinds.count(kExtraTabs), 0u);
  EXPECT_EQ(kinds.count(kExtraSummaryList), 4u);

  const DialogItem* balance = Control(1038, 2249);
  ASSERT_NE(balance, nullptr);
  ASSERT_NE(balance->extra, nullptr);
  EXPECT_EQ(*static_cast<const uint16_t*>(balance->extra), kExtraBalance);
  const uint16_t sliders[] = {2264, 2267, 2270, 2273, 2275, 2277};
  for (int k = 0; k < 6; ++k) {
    const DialogItem* slider = Control(1038, sliders[k]);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->extra, nullptr);
    const auto* record = static_cast<const ExtraRecordKind3*>(slider->extra);
    EXPECT_EQ(record->kind, kExtraSlider);
    EXPECT_EQ(record->line_step, 1);
    EXPECT_EQ(record->page_step, 10);
    EXPECT_EQ(record->track_image_id, 6162 + k);
  }
  for (const auto& [button, step] : {std::pair<uint16_t, int16_t>{2502, -1}, {2503, 1}}) {
    const DialogItem* control = Control(1038, button);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->extra, nullptr);
    const auto* record = static_cast<const ExtraRecordKind5*>(control->extra);
    ASSERT_EQ(record->row_count, 3);
    EXPECT_EQ(record->rows[0].control_id, 2273);
    EXPECT_EQ(record->rows[1].control_id, 2275);
    EXPECT_EQ(record->rows[2].control_id, 2277);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(record->rows[k].step, step);
  }
  const DialogItem* watermark = Control(1002, 2039);
  ASSERT_NE(watermark, nullptr);
  ASSERT_NE(watermark->extra, nullptr);
  EXPECT_EQ(*static_cast<const uint16_t*>(watermark->extra), kExtraWatermark);
  const PageDescriptor* hidden = Page(1065);
  ASSERT_NE(hidden, nullptr);
  int check_lists = 0;
  for (int j = 0; j < hidden->item_count; ++j) check_lists += hidden->items[j].control_type == 49 ? 1 : 0;
  EXPECT_EQ(check_lists, 1);
}

// The controls that the settings core and the initial bindings name are in
// the table on their pages, with the items and types they expect.
TEST(PageTableTest, ControlsTheEngineNamesAreOnTheirPages) {
  // The item placements of the illustration and the paper pages.
  for (int item : {13, 54, 53, 8, 46, 209, 65, 64, 128, 129, 37}) {
    SCOPED_TRACE(item);
    const ItemPlacementRow* row = FindItemControl(item);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(BoundItem(Control(row->page_id, row->control_id)), item);
  }
  struct Named {
    uint16_t page;
    uint16_t control;
    int type;  // 0: any
  };
  const Named named[] = {
      // preset lists and their names, rebound and viewed at binding
      {1001, 2001, 50}, {1007, 2139, 50}, {1002, 2036, 43}, {1003, 2078, 43}, {1004, 2095, 43}, {4016, 2921, 43},
      {4030, 3112, 43}, {1005, 2109, 43}, {1042, 2713, 43}, {1007, 2145, 61}, {1007, 2146, 61}, {1002, 2388, 61},
      {1003, 2389, 61}, {1004, 2390, 61}, {4016, 2924, 61}, {4030, 3113, 61}, {1005, 2391, 61}, {1042, 2733, 61},
      {1001, 2408, 61}, {1032, 2452, 61}, {1032, 2453, 61}, {1033, 2455, 61}, {1021, 2281, 61},
      // pictures with records, fonts, free sizes
      {1038, 2249, 2}, {1002, 2039, 2}, {4004, 2385, 47}, {4004, 2289, 0}, {4004, 2384, 47}, {4004, 2290, 0},
      {1009, 2385, 47}, {1009, 2380, 0}, {1009, 2384, 47}, {1009, 2382, 0}, {1017, 2392, 63}, {1017, 2220, 63},
      {1017, 2393, 23}, {1017, 2221, 23}, {1017, 2394, 63}, {1017, 2224, 63}, {1017, 2395, 23}, {1017, 2225, 23},
      // gesture controls and the edit that keeps its blanks on one page only
      {1025, 2361, 0}, {4027, 3085, 0}, {1039, 2667, 61},
      // staple and punch lists drawn as pictures, the print type and the option list
      {1004, 2100, 47}, {1004, 2102, 47}, {1002, 2041, 48}, {1011, 2164, 47}, {1006, 2134, 47},
      // the printer illustration with its lists
      {1002, 2067, 2}, {1002, 3203, 2}, {1002, 2007, 48}, {1002, 2066, 48}};
  for (const Named& n : named) {
    SCOPED_TRACE(testing::Message() << n.page << "/" << n.control);
    const DialogItem* item = Control(n.page, n.control);
    ASSERT_NE(item, nullptr);
    if (n.type != 0) {
      EXPECT_EQ(item->control_type, n.type);
    }
  }
  // Controls the initial flags name by id alone are somewhere in the table;
  // the picture lists among them are owner-drawn lists.
  const uint16_t anywhere[] = {2032, 2041, 2100, 2102, 2895, 2038, 2080, 2097, 2115, 2715, 2923, 3115, 2263, 2266,
                               2269, 2272, 2274, 2276, 2322, 2325, 2328, 2344, 2419, 2421, 2470, 2602, 2649, 2935,
                               2953, 2956, 2965, 3031, 3034, 3037, 2341, 2586, 2243, 2423, 2532, 2988, 2996, 2999,
                               3003, 3006, 3058, 3059, 3107, 3235, 2085, 2087, 2941, 2457};
  for (uint16_t control : anywhere) {
    SCOPED_TRACE(control);
    const DialogItem* found = nullptr;
    for (int i = 0; i < Table().count && found == nullptr; ++i) found = Control(&Table().pages[i], control);
    ASSERT_NE(found, nullptr);
  }
  for (uint16_t control : {2085, 2087, 2100, 2102, 2895, 2941, 2457}) {
    for (int i = 0; i < Table().count; ++i) {
      if (const DialogItem* item = Control(&Table().pages[i], control)) {
        EXPECT_EQ(item->control_type, 47) << control;
      }
    }
  }
  // The paper and finishing choices of the document sheet.
  EXPECT_EQ(BoundItem(Control(1002, 2017)), items::dmPaperSize);
  EXPECT_EQ(BoundItem(Control(1004, 2100)), items::tdmStapleType);
  EXPECT_EQ(ItemOfSymbol("ZKP_tdmStapleType"), items::tdmStapleType);
}

// Each context holds its own copy of every page and dialog item, equal to
// the static rows, whose runtime fields it may change alone.
class PageTableCopyTest : public tqdx::test::MachineRootTest {};

TEST_F(PageTableCopyTest, AContextCopiesEveryPageAndItem) {
  DriverContext* first = tqdx::test::NewBlankDevmodeContext();
  ASSERT_NE(first, nullptr);
  DriverContext* second = tqdx::test::NewBlankDevmodeContext();
  ASSERT_NE(second, nullptr);
  for (DriverContext* context : {first, second}) {
    ASSERT_NE(context->pages, nullptr);
    ASSERT_NE(context->pages, GetStaticPageTable());
    ASSERT_EQ(context->pages->count, Table().count);
    for (int i = 0; i < Table().count; ++i) {
      const PageDescriptor& source = Table().pages[i];
      const PageDescriptor& copy = context->pages->pages[i];
      SCOPED_TRACE(source.page_id);
      EXPECT_EQ(copy.page_id, source.page_id);
      EXPECT_EQ(copy.symbol_id, source.symbol_id);
      EXPECT_EQ(copy.flags, source.flags);
      EXPECT_EQ(copy.name, source.name);
      EXPECT_EQ(copy.help_id, source.help_id);
      ASSERT_EQ(copy.item_count, source.item_count);
      if (source.item_count == 0) continue;
      ASSERT_NE(copy.items, source.items);
      EXPECT_EQ(std::memcmp(copy.items, source.items, sizeof(DialogItem) * source.item_count), 0);
    }
  }
  // A binding in one context is that context's alone.
  PageDescriptor* page = FindDialogPage(first, 1002);
  ASSERT_NE(page, nullptr);
  DialogItem* paper = FindDialogItem(first, page, 2017);
  ASSERT_NE(paper, nullptr);
  paper->descriptor = FindItemBySymbol(first, static_cast<uint16_t>(paper->symbol_id));
  ASSERT_NE(paper->descriptor, nullptr);
  EXPECT_EQ(paper->descriptor->item, items::dmPaperSize);
  paper->state = 0x4;  // greyed
  EXPECT_EQ(FindDialogItem(second, FindDialogPage(second, 1002), 2017)->descriptor, nullptr);
  EXPECT_EQ(Control(1002, 2017)->state, 0);
  DestroyDriverContext(second, kReleaseFree);
  DestroyDriverContext(first, kReleaseFree);
}

// Every control bound to a setting item finds it through the context, so
// the symbols of the pages, the items and the dialog items agree.
TEST_F(PageTableCopyTest, EveryBoundSymbolFindsItsItem) {
  DriverContext* context = tqdx::test::NewBlankDevmodeContext();
  ASSERT_NE(context, nullptr);
  int bound = 0;
  for (int i = 0; i < context->pages->count; ++i) {
    const PageDescriptor& page = context->pages->pages[i];
    EXPECT_EQ(FindItemBySymbol(context, static_cast<uint16_t>(page.symbol_id)), nullptr) << page.name;
    for (int j = 0; j < page.item_count; ++j) {
      const DialogItem& item = page.items[j];
      const int number = BoundItem(&item);
      if (number == 0) continue;
      const ItemDescriptor* descriptor = FindItemBySymbol(context, static_cast<uint16_t>(item.symbol_id));
      ASSERT_NE(descriptor, nullptr) << page.page_id << "/" << item.control_id;
      EXPECT_EQ(static_cast<int>(descriptor->item), number);
      ++bound;
    }
  }
  EXPECT_GT(bound, 100);  // most of the real controls hold a setting
  DestroyDriverContext(context, kReleaseFree);
}

// A control that binds a setting may keep its own control symbol: each such
// name names no setting and belongs to a bound control of its page, and a
// control's own symbol is that name whatever it binds, else the symbol of
// its dialog item.
TEST_F(PageTableCopyTest, ControlsKeepTheirOwnSymbols) {
  ASSERT_FALSE(GetControlNames().empty());
  for (const ControlName& name : GetControlNames()) {
    SCOPED_TRACE(testing::Message() << name.page_id << "/" << name.control_id);
    const SymbolRow* symbol = FindSymbolById(name.symbol_id);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->item, 0);
    EXPECT_NE(BoundItem(Control(name.page_id, name.control_id)), 0);
  }
  struct Case {
    uint16_t page, control;
    const char* symbol;  // nullptr: no such control
  };
  const Case cases[] = {
      {1030, 2861, "ZKP_IDC_COVER_CHOICE_MEDIATYPE"},      // binds the cover media
      {1031, 2863, "ZKP_IDC_MARK_CHOICE_MEDIATYPE"},       // binds the slip sheets' media
      {1043, 2865, "ZKP_tdmBackCoverMediaType"},           // binds, without a name of its own
      {1030, 2458, "ZKP_IDC_COVER_STATIC_TRAY1_COVER"},    // binds nothing
      {1030, 2863, nullptr},                               // on another page
  };
  DriverContext* context = tqdx::test::NewBlankDevmodeContext();
  for (DriverContext* with : {static_cast<DriverContext*>(nullptr), context}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.page << "/" << c.control << (with != nullptr ? " in a context" : ""));
      const SymbolRow* expected = c.symbol != nullptr ? FindSymbolByName(c.symbol) : nullptr;
      EXPECT_EQ(GetControlOwnSymbol(with, c.page, c.control), expected != nullptr ? expected->id : 0);
    }
  }
  if (context != nullptr) DestroyDriverContext(context, kReleaseFree);
}

// A symbol that a control keeps as its own name reads through the setting
// that control binds (one control per name, so the reading is one); any
// other symbol stands for itself.
TEST_F(PageTableCopyTest, ControlSymbolsResolveToTheSettingsTheirControlsBind) {
  std::set<int16_t> seen;
  for (const ControlName& name : GetControlNames()) {
    EXPECT_TRUE(seen.insert(name.symbol_id).second) << "name " << name.symbol_id << " on two controls";
  }
  struct Case {
    const char* symbol;
    const char* reads;
  };
  const Case cases[] = {
      {"ZKP_IDC_PRESET_CHOICE_SOURCETRAY", "ZKP_dmDefaultSource"},        // the presets page's tray list
      {"ZKP_IDC_USER_QUALITY_CHOICE_RESOLUTION", "ZKP_tdmDstResolutionW"},  // the quality set's resolution
      {"ZKP_IDC_EDIT_CHOICE_NUP", "ZKP_tdmFuncSelectNup"},                // a check box
      {"ZKP_IDC_COVER_CHOICE_MEDIATYPE", "ZKP_tdmCoverMediaType"},
      {"ZKP_dmPaperSize", "ZKP_dmPaperSize"},                              // a setting's own symbol
      {"ZKP_IDC_COVER_STATIC_TRAY1_COVER", "ZKP_IDC_COVER_STATIC_TRAY1_COVER"},  // a control binding nothing
  };
  DriverContext* context = tqdx::test::NewBlankDevmodeContext();
  for (DriverContext* with : {static_cast<DriverContext*>(nullptr), context}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.symbol << (with != nullptr ? " in a context" : ""));
      const SymbolRow* symbol = FindSymbolByName(c.symbol);
      const SymbolRow* reads = FindSymbolByName(c.reads);
      ASSERT_NE(symbol, nullptr);
      ASSERT_NE(reads, nullptr);
      EXPECT_EQ(ResolveControlSymbol(with, static_cast<uint16_t>(symbol->id)), static_cast<uint16_t>(reads->id));
    }
    EXPECT_EQ(ResolveControlSymbol(with, 0), 0);
  }
  if (context != nullptr) DestroyDriverContext(context, kReleaseFree);
}

}  // namespace

// Invariants of the model printer's description against its item
// dictionary, checked over every item the description lists: a value that
// an item can hold stays listed when the sheet turns (the N-up, duplex,
// punch and staple maps name their values differently for a landscape
// sheet), every listed value can be stored, and the conversion rule of
// older settings is there.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "shipped_models.h"
#include "test_printer.h"

namespace {

bool IsListType(uint16_t type) {
  return type == kUiPickOne || type == kUiPickMany || type == kUiPickPage || type == kUiPickSlot;
}

// Runs once for a printer of each shipped model.
class ModelInvariantsTest : public tqdx::test::ModelPrinterTest, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(u"Model", GetParam());
  }

  // Portrait or landscape pages, nothing that turns the sheet: the sheet
  // is landscape exactly with the pages.
  void Orient(uint32_t orientation) {
    SetItemValue(context_, items::tdmFuncSelectNup, 0);
    SetItemValue(context_, items::tdmFuncSelectDuplex, 0);
    SetItemValue(context_, items::dmOrientation, orientation);
    ASSERT_EQ(IsEffectiveLandscape(context_), orientation == 2 ? 1 : 0);
  }

  // The rows of the item's map: one block, or two for the items whose
  // values show under other names on a landscape sheet.
  static std::vector<ValueMapRow> MapRows(const ItemDescriptor* descriptor) {
    const bool two_blocks = descriptor->item == items::tdmNUPType || descriptor->item == items::tdmDuplexType ||
                            descriptor->item == items::tdmPunchType || descriptor->item == items::tdmStapleType;
    std::vector<ValueMapRow> rows;
    const ValueMapRow* row = descriptor->side->value_map;
    for (int block = 0; block < (two_blocks ? 2 : 1); ++block, ++row) {
      for (; row->ui != 0; ++row) rows.push_back(*row);
    }
    return rows;
  }

  bool Listed(ItemNumber item, ItemValue ui_value) {
    return IsInValueList(GetItemValueList(item, context_), static_cast<uint16_t>(ui_value)) != 0;
  }

  // The items with a node of a list type and a value map.
  template <typename F>
  void ForEachMappedListItem(F check) {
    int seen = 0;
    for (int i = 0; i < context_->items->count; ++i) {
      ItemDescriptor* descriptor = &context_->items->rows[i];
      const auto item = static_cast<ItemNumber>(descriptor->item);
      if (item == 0 || !IsListType(GetItemUiType(item, context_))) continue;
      if (descriptor->side == nullptr || descriptor->side->value_map == nullptr) continue;
      if (GetItemValueList(item, context_) == nullptr) continue;
      ++seen;
      check(item, descriptor);
    }
    // The model lists paper, orientation, N-up, duplex, staple and more.
    EXPECT_GE(seen, 6);
  }
};

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelInvariantsTest, testing::ValuesIn(tqdx::test::ShippedModelDescriptions()),
                         tqdx::test::ShippedModelTestName);

// In each orientation every stored value of a listed item (one that some
// orientation lists) maps to a listed value, so the rules never refuse a
// setting only because the page was turned.
TEST_P(ModelInvariantsTest, EveryValueOfAListedItemStaysListedInBothOrientations) {
  ForEachMappedListItem([&](ItemNumber item, ItemDescriptor* descriptor) {
    std::set<int32_t> stored;
    for (const ValueMapRow& row : MapRows(descriptor)) stored.insert(row.stored);
    std::set<int32_t> held;  // what some orientation lists
    for (uint32_t orientation : {1u, 2u}) {
      Orient(orientation);
      for (int32_t value : stored) {
        if (Listed(item, MapItemValue(context_, descriptor, static_cast<uint32_t>(value)))) held.insert(value);
      }
    }
    for (uint32_t orientation : {1u, 2u}) {
      Orient(orientation);
      for (int32_t value : held) {
        const ItemValue ui = MapItemValue(context_, descriptor, static_cast<uint32_t>(value));
        EXPECT_TRUE(Listed(item, ui)) << "item " << item << " stored " << value << " orientation " << orientation
                                      << " shows as " << ui;
      }
    }
  });
  // The items whose values change their names with the sheet are among
  // those checked.
  for (ItemNumber item : {items::tdmNUPType, items::tdmDuplexType, items::tdmStapleType}) {
    ItemDescriptor* descriptor = FindItem(context_, item);
    Orient(1);
    const ItemValue upright = MapItemValue(context_, descriptor, 1);
    Orient(2);
    EXPECT_NE(MapItemValue(context_, descriptor, 1), upright) << item;
    EXPECT_TRUE(Listed(item, upright)) << item;
  }
}

// A listed value that no row of the item's map carries could never be
// stored, nor read back as itself. The value 0 ends a list: it is never
// offered, so it needs no row (the memory size that is not known yet).
TEST_P(ModelInvariantsTest, EveryListedValueOfAMappedItemCanBeStored) {
  ForEachMappedListItem([&](ItemNumber item, ItemDescriptor* descriptor) {
    std::set<uint16_t> carried;
    for (const ValueMapRow& row : MapRows(descriptor)) carried.insert(row.ui);
    for (const auto* record = static_cast<const ListValueRecord*>(GetItemValueList(item, context_)); record != nullptr;
         record = LinkTarget<ListValueRecord>(record->next)) {
      const auto ui = static_cast<uint16_t>(record->value.get());
      if (ui == 0) break;
      EXPECT_TRUE(carried.count(ui)) << "item " << item << " lists " << ui;
    }
  });
}

// A value's label is the string whose id is its UI value; the strings the
// pages load for a role of their own (the stamp box's text 563, the preset
// name's prefix 564, the preset keys 119-134 of the preset numbers) are no
// other item's labels.
TEST_P(ModelInvariantsTest, NoValueIsLabelledWithAStringOfAnotherRole) {
  constexpr uint16_t kStampBoxText = 563;
  constexpr uint16_t kPresetNamePrefix = 564;
  constexpr uint16_t kFirstPresetKey = 119;
  constexpr uint16_t kLastPresetKey = 134;
  const ItemDescriptor* presets = FindItem(context_, items::tdmPresetNo);
  ASSERT_NE(presets, nullptr);
  int mapped = 0;
  for (int i = 0; i < context_->items->count; ++i) {
    const ItemDescriptor* descriptor = &context_->items->rows[i];
    if (descriptor->item == 0 || descriptor->side == nullptr || descriptor->side->value_map == nullptr) continue;
    ++mapped;
    const bool preset_map = descriptor->side->value_map == presets->side->value_map;
    for (const ValueMapRow& row : MapRows(descriptor)) {
      EXPECT_NE(row.ui, kStampBoxText) << "item " << descriptor->item << " stored " << row.stored;
      EXPECT_NE(row.ui, kPresetNamePrefix) << "item " << descriptor->item << " stored " << row.stored;
      if (!preset_map) {
        EXPECT_FALSE(row.ui >= kFirstPresetKey && row.ui <= kLastPresetKey)
            << "item " << descriptor->item << " stored " << row.stored << " shows as preset key " << row.ui;
      }
    }
  }
  EXPECT_GE(mapped, 10);
}

// The texts of a language module by string id.
std::map<uint32_t, std::string> ModuleStrings(const char* module) {
  std::map<uint32_t, std::string> texts;
  std::ifstream in(tqdx::test::ModelDataPath(std::string("resources/") + module + "/strings.tsv"));
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] < '0' || line[0] > '9' || tab == std::string::npos) continue;
    texts[static_cast<uint32_t>(std::stoul(line.substr(0, tab)))] = line.substr(tab + 1);
  }
  return texts;
}

// A value shows the label of its UI value in both language modules; the
// values below once showed a name of the model turned into words or a text
// of another role whose id happened to equal the value.
TEST_P(ModelInvariantsTest, ListedValuesShowTheLabelsUsersKnowThemBy) {
  const std::map<uint32_t, std::string> english = ModuleStrings("TQDXUS");
  const std::map<uint32_t, std::string> german = ModuleStrings("TQDXGM");
  const struct {
    ItemNumber item;
    uint32_t stored;
    uint32_t orientation;  // 2: the landscape sheet's block of the map
    const char* english;
    const char* german;
  } cases[] = {
      {items::tdmPrinterMemory, 32, 1, "32 MB", "32 MB"},
      {items::tdmPrinterMemory, 128, 1, "128 MB", "128 MB"},
      {items::tdmPrinterMemory, 256, 1, "256 MB", "256 MB"},
      {items::tdmPrinterMemory, 1024, 1, "1024 MB", "1024 MB"},
      {items::tdmStapleType, 0, 1, "No staple", "Keine Heftung"},
      {items::tdmStapleType, 1, 1, "1 staple, top left", "1 Heftklammer oben links"},
      {items::tdmStapleType, 4, 2, "2 staples, top edge (landscape)", "2 Heftklammern oben (quer)"},
      {items::tdmDstResolutionW, 600, 1, "600 dpi", "600 dpi"},
      {items::tdmDstResolutionW, 1200, 1, "1200 dpi", "1200 dpi"},
      {items::tdmNUPType, 33, 1, "4 pages per sheet, left to right, then down",
       "4 Seiten pro Blatt, von links nach rechts, dann nach unten"},
      {items::tdmNUPType, 2, 2, "2 pages per sheet, right to left (landscape)",
       "2 Seiten pro Blatt, von rechts nach links (Querformat)"},
      {items::tdmNUPType, 70, 1, "9 pages per sheet, top to bottom, then left",
       "9 Seiten pro Blatt, von oben nach unten, dann nach links"},
      {items::tdmNUPType, 101, 2, "16 pages per sheet, top to bottom, then right (landscape)",
       "16 Seiten pro Blatt, von oben nach unten, dann nach rechts (Querformat)"},
      {items::tdmNUPPOSTKind, 4, 1, "16 pages per sheet", "16 Seiten pro Blatt"},
      {items::tdmDuplexType, 3, 1, "Two-sided, bound on the left", "Beidseitig, links gebunden"},
      {items::dmDefaultSource, 258, 1, "Tray 4", "Fach 4"},
      {items::tdmOutPaperSize, 1024, 1, "Same as paper size", "Wie Papierformat"},
      {items::tdmUserPrintMacro, 32, 1, "User quality 1", "Benutzerqualität 1"},
      {items::wdmUserSetType, 7, 1, "Quality set 8", "Qualitätssatz 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " stored " + std::to_string(c.stored));
    Orient(c.orientation);
    const auto ui = static_cast<uint32_t>(MapItemValue(context_, FindItem(context_, c.item), c.stored));
    EXPECT_EQ(english.count(ui) != 0 ? english.at(ui) : "", c.english);
    EXPECT_EQ(german.count(ui) != 0 ? german.at(ui) : "", c.german);
  }
}

// An item without a value map shows each value as the string of that
// number; no such value may be labelled with a string that a value map
// gives another item's value (the memory sizes 64, 128 and 1024 once
// showed a paper, a preset key and an output fit).
TEST_P(ModelInvariantsTest, NoUnmappedValueBorrowsTheLabelOfAMappedOne) {
  std::set<uint16_t> map_labels;
  for (int i = 0; i < context_->items->count; ++i) {
    const ItemDescriptor* descriptor = &context_->items->rows[i];
    if (descriptor->item == 0 || descriptor->side == nullptr || descriptor->side->value_map == nullptr) continue;
    for (const ValueMapRow& row : MapRows(descriptor)) map_labels.insert(row.ui);
  }
  int unmapped = 0;
  for (int i = 0; i < context_->items->count; ++i) {
    const ItemDescriptor* descriptor = &context_->items->rows[i];
    const auto item = static_cast<ItemNumber>(descriptor->item);
    if (item == 0 || !IsListType(GetItemUiType(item, context_))) continue;
    if (descriptor->side != nullptr && descriptor->side->value_map != nullptr) continue;
    // The cover kind shows no label of its own: the sheet offers it as
    // radio buttons, and the summaries name it through their radio list.
    if (item == items::tdmCoverType) continue;
    // The rotation mode, the scale's centering and the slip sheets' print
    // type are set by programs through the settings API only; no page
    // shows their values.
    if (item == items::tdmRotationMode || item == items::tdmScaleCentering || item == items::tdmMarkPaperType) {
      continue;
    }
    ++unmapped;
    for (const auto* record = static_cast<const ListValueRecord*>(GetItemValueList(item, context_)); record != nullptr;
         record = LinkTarget<ListValueRecord>(record->next)) {
      const auto ui = static_cast<uint16_t>(record->value.get());
      if (ui == 0) break;
      EXPECT_EQ(map_labels.count(ui), 0u) << "item " << item << " lists " << ui;
    }
  }
  EXPECT_GT(unmapped, 0);
}

TEST_P(ModelInvariantsTest, TheDescriptionConvertsOlderSettings) {
  const SymbolRow* rule = FindSymbolByName(kConvertRuleName);
  ASSERT_NE(rule, nullptr);
  EXPECT_NE(FindExclusiveRule(static_cast<uint16_t>(rule->id), context_), nullptr);
  EXPECT_NE(GetItemNode(items::tdmFuncSelectNup, context_), nullptr) << "the N-up kind rule needs the switch";
}

}  // namespace

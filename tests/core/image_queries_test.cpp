// Queries of the compiled model description: node lookup by slot and by the
// node list, types, defaults, value counts, the font lists and the resource
// DLL name, and the rule-driven choice of the free-size nodes.
#include "code64/common/model/image_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/node_index.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

uint16_t Ui(const char* name) {
  const EnumNameRow* row = FindEnumNameByName(name);
  EXPECT_NE(row, nullptr) << name;
  return row == nullptr ? 0 : row->ui_value;
}

ItemNode* Mutable(const ItemNode* node) { return const_cast<ItemNode*>(node); }

// The three node-slot ranges, the node-list items, every value type and
// both font lists.
constexpr char kDescription[] =
    "*FileVersion: 7.82\n"
    "*UIResDLLName: \"TQDXRES.DLL\"\n"
    "*OpenUI *ZKP_dmPaperSize: PickPage\n"
    "*ZKP_dmPaperSize: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 DMPAPERSIZE_5 }\n"
    "*DefaultZKP_dmPaperSize: DMPAPERSIZE_3\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmDefaultSource: Identity *ZKP_dmPaperSize\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmColor: PickOne\n"
    "*ZKP_dmColor: IDList { DMPAPERSIZE_7 DMPAPERSIZE_8 }\n"
    "*DefaultZKP_dmColor: DMPAPERSIZE_9\n"  // not listed: the first value
    "*CloseUI\n"
    "*OpenUI *ZKP_dmDuplex: PickOne\n"  // no values
    "*CloseUI\n"
    "*OpenUI *ZKP_dmOrientation: Boolean\n"
    "*ZKP_dmOrientation True: \"on\"\n"
    "*ZKP_dmOrientation False: \"off\"\n"
    "*DefaultZKP_dmOrientation: True\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmCopies: Numeric\n"
    "*NumericValue: 1 \"1 -7 -9 999\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_tdmDspUnit: String\n"
    "*StringValue: 16 ASCII\n"
    "*DefaultZKP_tdmDspUnit: DMPAPERSIZE_3\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_wdmInputFreeSizeType: PickOne\n"
    "*ZKP_wdmInputFreeSizeType: IDList { DMPAPERSIZE_1 }\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_tdmLogCode: Boolean\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_RADIOLIST_1: PickMany\n"
    "*ZKP_RADIOLIST_1: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
    "*DefaultZKP_RADIOLIST_1: DMPAPERSIZE_3\n"
    "*CloseUI\n"
    "*DeviceFonts: IDList { {\"Courier\" 5} {\"Gothic\" 9} "
    "{\"A Device Font Name Longer Than Thirty-One Characters\" 12} }\n"
    "*FontCartridge: IDList { {\"Cartridge One\" 21} }\n";

class ImageQueriesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    context_ = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(context_->devmode, nullptr);
    WritePrivateHeader(reinterpret_cast<DEVMODEW*>(context_->devmode), context_);
    ASSERT_EQ(AllocConditionStack(context_), 0);
  }
  void TearDown() override {
    if (context_ != nullptr) {
      context_->description = nullptr;
      DestroyDriverContext(context_, kReleaseFree);
    }
    FreeCompiledImage(image_);
    MachineRootTest::TearDown();
  }

  // Compiles the text and gives the fixed-up image to the context.
  CompiledDescription* Load(const std::string& text) {
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_NE(state, nullptr);
    unsigned char* block = BuildCompiledImage(state);
    EXPECT_NE(block, nullptr);
    if (block == nullptr) return nullptr;
    FreeCompiledImage(image_);
    image_ = FixUpDescription(block);
    context_->description = image_;
    return image_;
  }

  // The item's nodes in node-list order.
  std::vector<const ItemNode*> NodesOf(ItemNumber item) const {
    std::vector<const ItemNode*> nodes;
    for (auto* node = LinkTarget<ItemNode>(image_->node_list); node != nullptr;
         node = LinkTarget<ItemNode>(node->next)) {
      if (static_cast<ItemNumber>(node->item.get()) == item) nodes.push_back(node);
    }
    return nodes;
  }

  // The rule of the free-size descriptions that never refuses.
  const ExclusiveRule* FreeRule() {
    const ItemNode* node = FindItemById(items::dmCopies, context_);
    return node == nullptr ? nullptr : LinkTarget<ExclusiveRule>(node->exclusive_rule);
  }

  DriverContext* context_ = nullptr;
  CompiledDescription* image_ = nullptr;
};

TEST_F(ImageQueriesTest, TypesDefaultsAndCountsFollowTheNode) {
  ASSERT_NE(Load(kDescription), nullptr);
  struct Case {
    ItemNumber item;
    uint16_t type_word;
    uint16_t ui_type;
    uint16_t base_type;
    int32_t default_value;
    int32_t count;
  };
  const Case cases[] = {
      {items::dmPaperSize, 0x101, 0x101, 1, Ui("DMPAPERSIZE_3"), 3},
      {items::dmDefaultSource, 0x1101, 0x101, 1, Ui("DMPAPERSIZE_3"), 3},  // Identity shares the list
      {items::dmColor, 0x1, 0x1, 1, Ui("DMPAPERSIZE_7"), 2},               // unlisted default: the first
      {items::dmDuplex, 0x1, 0x1, 1, 0, 0},                                 // no values
      {items::dmOrientation, 0x4, 0x4, 4, 1, 0},
      {items::dmCopies, 0x8, 0x8, 8, -7, 0},  // a negative default stays signed
      {items::tdmDspUnit, 0x10, 0x10, 0x10, Ui("DMPAPERSIZE_3"), 0},
      {items::tdmLogCode, 0x4, 0x4, 4, 0, 0},  // Boolean without a record
      {items::wdmInputFreeSizeType, 0x1, 0x1, 1, Ui("DMPAPERSIZE_1"), 1},
      {1631, 0x2, 0x2, 2, 0, 2},  // PickMany has no single default
      {items::dmScale, 0, 0, 0, 0, -1},  // no node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(GetItemTypeWord(c.item, context_), c.type_word);
    EXPECT_EQ(GetItemUiType(c.item, context_), c.ui_type);
    EXPECT_EQ(GetItemBaseType(c.item, context_), c.base_type);
    EXPECT_EQ(GetItemDefaultValue(c.item, context_), c.default_value);
    EXPECT_EQ(GetItemValueCount(c.item, context_), c.count);
  }
}

TEST_F(ImageQueriesTest, ValueListHandsOutRecordsAndTheDefaultIndexOfSingleChoiceLists) {
  ASSERT_NE(Load(kDescription), nullptr);
  int16_t index = -5;
  const auto* pages = static_cast<const PageValueRecord*>(GetItemValueList(items::dmPaperSize, context_, &index));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->value.get(), Ui("DMPAPERSIZE_1"));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(GetItemValueList(items::dmDefaultSource, context_), pages);

  index = -5;
  ASSERT_NE(GetItemValueList(1631, context_, &index), nullptr);
  EXPECT_EQ(index, -5);  // PickMany: not written

  const auto* numeric = static_cast<const NumericRecord*>(GetItemValueList(items::dmCopies, context_, &index));
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(numeric->maximum, 999);
  EXPECT_EQ(GetItemValueList(items::dmDuplex, context_), nullptr);
  EXPECT_EQ(GetItemValueList(items::dmScale, context_), nullptr);
}

TEST_F(ImageQueriesTest, SlotItemsAreReadFromTheirSlotAndOthersFromTheNodeList) {
  ASSERT_NE(Load(kDescription), nullptr);
  // One item of each slot range and one beyond them.
  for (ItemNumber item : {ItemNumber{items::dmPaperSize}, ItemNumber{items::wdmInputFreeSizeType},
                          ItemNumber{items::tdmLogCode}, ItemNumber{1631}}) {
    ASSERT_EQ(NodesOf(item).size(), 1u) << item;
    EXPECT_EQ(FindItemById(item, context_), NodesOf(item)[0]) << item;
  }
  EXPECT_EQ(FindItemById(9999, context_), nullptr);

  // A slot item is one slot read: an empty slot hides a node of the list.
  image_->node_slots[NodeSlotIndex(items::dmPaperSize)] = 0;
  EXPECT_EQ(FindItemById(items::dmPaperSize, context_), nullptr);
  EXPECT_EQ(GetItemValueCount(items::dmPaperSize, context_), -1);
  // Any other number walks the list by item number, first match first.
  ItemNode* radio = Mutable(NodesOf(1631)[0]);
  radio->item = 9999;
  ForgetNodeIndex(image_);  // the image was changed by hand: its index goes with it
  EXPECT_EQ(FindItemById(9999, context_), radio);
  EXPECT_EQ(FindItemById(1631, context_), nullptr);
  // Item 0 never has a node.
  radio->item = 0;
  EXPECT_EQ(FindItemById(0, context_), nullptr);
}

// An item without a slot may have several nodes: the first in list order is
// its node, the visitor sees all of them in that order; a symbol id finds
// its first node; and a later image answers from its own nodes, not from
// what an earlier one held.
TEST_F(ImageQueriesTest, NodesWithoutSlotAreFoundInListOrderPerImage) {
  ASSERT_NE(Load(kDescription), nullptr);
  constexpr ItemNumber kUnslotted = 1640;
  const ItemNode* first = NodesOf(items::dmColor)[0];
  const ItemNode* second = NodesOf(items::dmOrientation)[0];
  // Relabelled before any question about this image, so its index sees them.
  Mutable(first)->item = kUnslotted;
  Mutable(second)->item = kUnslotted;
  const std::vector<const ItemNode*> listed = NodesOf(kUnslotted);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(FindItemById(kUnslotted, context_), listed[0]);
  std::vector<const ItemNode*> visited;
  EXPECT_EQ(FindNodeOfItem(image_, kUnslotted, [&visited](const ItemNode* node) {
              visited.push_back(node);
              return false;
            }),
            nullptr);
  EXPECT_EQ(visited, listed);
  EXPECT_EQ(FindNodeOfItem(image_, kUnslotted, [&listed](const ItemNode* node) { return node == listed[1]; }),
            listed[1]);
  EXPECT_EQ(FindItemById(1641, context_), nullptr);
  ASSERT_NE(FindItemById(1631, context_), nullptr);
  // By symbol id: the first node of the list that has it, Identity nodes
  // included; none for an id no node has.
  for (auto* node = LinkTarget<ItemNode>(image_->node_list); node != nullptr;
       node = LinkTarget<ItemNode>(node->next)) {
    const auto symbol = static_cast<uint16_t>(node->symbol_id.get());
    const ItemNode* first = LinkTarget<ItemNode>(image_->node_list);
    while (static_cast<uint16_t>(first->symbol_id.get()) != symbol) first = LinkTarget<ItemNode>(first->next);
    EXPECT_EQ(FindNodeOfSymbol(image_, symbol), first) << symbol;
  }
  EXPECT_EQ(FindNodeOfSymbol(image_, 0xFFFE), nullptr);

  // A description without the PickMany: its image has no node for 1631,
  // whatever the freed image's index said (the heap may hand out the same
  // address again).
  std::string without = kDescription;
  const size_t from = without.find("*OpenUI *ZKP_RADIOLIST_1");
  without.erase(from, without.find("*DeviceFonts") - from);
  ASSERT_NE(Load(without), nullptr);
  EXPECT_EQ(FindItemById(1631, context_), nullptr);
  EXPECT_EQ(FindItemById(kUnslotted, context_), nullptr);
}

TEST_F(ImageQueriesTest, ContextWithoutImageAnswersNone) {
  int16_t index = 3;
  int32_t count = 7;
  EXPECT_EQ(FindItemById(items::dmPaperSize, context_), nullptr);
  EXPECT_EQ(GetItemNode(items::tdmPaperFreeSizeWidth, context_), nullptr);
  EXPECT_EQ(GetItemUiType(items::dmPaperSize, context_), 0);
  EXPECT_EQ(GetItemDefaultValue(items::dmPaperSize, context_), 0);
  EXPECT_EQ(GetItemValueList(items::dmPaperSize, context_, &index), nullptr);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(GetItemValueCount(items::dmPaperSize, context_), -1);
  EXPECT_EQ(GetUiResDllName(context_), nullptr);
  EXPECT_EQ(CopyDeviceFontList(context_, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(GetItemTypeWord(items::dmPaperSize, nullptr), 0);
}

TEST_F(ImageQueriesTest, FontListsAreCopiedWithTheirOwnCounts) {
  ASSERT_NE(Load(kDescription), nullptr);
  EXPECT_EQ(std::u16string(GetUiResDllName(context_)), u"TQDXRES.DLL");

  int32_t count = -1;
  FontListRecord* device = CopyDeviceFontList(context_, &count);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(device[0].font_id, 5);
  EXPECT_EQ(std::u16string(device[0].name), u"Courier");
  EXPECT_EQ(device[1].font_id, 9);
  EXPECT_EQ(std::u16string(device[2].name), u"A Device Font Name Longer Than ");  // 31 characters
  EXPECT_EQ(device[2].name[31], 0);
  GlobalFree(device);

  FontListRecord* option = CopyOptionFontList(context_, &count);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(count, 1);  // the cartridge list, not the longer device list
  EXPECT_EQ(option[0].font_id, 21);
  EXPECT_EQ(std::u16string(option[0].name), u"Cartridge One");
  GlobalFree(option);

  // An empty list, and a copy that finds no memory, give none and count 0.
  ASSERT_NE(Load("*OpenUI *ZKP_dmCopies: Numeric\n*CloseUI\n*DeviceFonts: IDList { {\"Courier\" 5} }\n"), nullptr);
  count = -1;
  EXPECT_EQ(CopyOptionFontList(context_, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(GetUiResDllName(context_), nullptr);
  const long live = standin::LiveHeapBlocks();
  standin::InjectAllocationFailure(0, 1);
  count = -1;
  EXPECT_EQ(CopyDeviceFontList(context_, &count), nullptr);
  standin::InjectAllocationFailure(-1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
}

// Two blocks for each free size whose rule excludes the item while a typed
// size is entered (input free-size type 1, or 2 for the greyed test).
std::string FreeSizeDescription(const char* excluded) {
  std::string text =
      "*Judge 1=Excluded: " + std::string(excluded) +
      "\n*Judge 2=Greyed: ZKP_wdmInputFreeSizeType == 2\n";
  for (const char* symbol : {"ZKP_tdmPaperFreeSizeWidth", "ZKP_tdmPaperFreeSizeLength"}) {
    for (const char* range : {"\"1 100 10 500\"", "\"1 200 10 900\""}) {
      text += std::string("*OpenUI *") + symbol + ": Numeric\n*NumericValue: 1 " + range + "\n*CloseUI\n";
    }
    text += std::string("*Exclusive: { { ") + symbol + " Excluded Greyed NULL NULL NULL NULL NULL } }\n";
  }
  // A rule that never refuses, for the second blocks.
  return text + "*OpenUI *ZKP_dmCopies: Numeric\n*CloseUI\n"
                "*Exclusive: { { ZKP_dmCopies NULL NULL NULL NULL NULL NULL NULL } }\n";
}

TEST_F(ImageQueriesTest, FreeSizeNodeIsChosenByTheRulesWithATypedSize) {
  struct Case {
    const char* excluded;
    bool second_allowed;  // the second block gets a rule that never refuses
    int expected;         // 0 first block, 1 second block, -1 none
  };
  const Case cases[] = {
      {"ZKP_wdmInputFreeSizeType == 1", true, 1},
      {"ZKP_wdmInputFreeSizeType != 1", true, 0},
      {"ZKP_wdmInputFreeSizeType == 1", false, -1},  // both blocks share the refusing rule
  };
  for (const Case& c : cases) {
    ASSERT_NE(Load(FreeSizeDescription(c.excluded)), nullptr);
    const ExclusiveRule* free_rule = FreeRule();
    ASSERT_NE(free_rule, nullptr);
    for (ItemNumber item : {items::tdmPaperFreeSizeWidth, items::tdmPaperFreeSizeLength}) {
      const std::vector<const ItemNode*> blocks = NodesOf(item);
      ASSERT_EQ(blocks.size(), 2u);
      if (c.second_allowed) Mutable(blocks[1])->exclusive_rule = AddressLink(free_rule);
      for (ItemValue before : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << c.excluded << " item " << item << " type " << before);
        SetItemValue(context_, items::wdmInputFreeSizeType, before);
        const ItemNode* node = GetItemNode(item, context_);
        EXPECT_EQ(node, c.expected < 0 ? nullptr : blocks[static_cast<size_t>(c.expected)]);
        EXPECT_EQ(GetItemValue(context_, items::wdmInputFreeSizeType), before);  // restored
        EXPECT_EQ(FindItemById(item, context_), blocks[0]);
      }
    }
  }
}

TEST_F(ImageQueriesTest, FreeSizeQueryLeavesTheSettingsUntouched) {
  ASSERT_NE(Load(FreeSizeDescription("ZKP_wdmInputFreeSizeType == 1")), nullptr);
  const ExclusiveRule* free_rule = FreeRule();
  ASSERT_NE(free_rule, nullptr);
  const std::vector<const ItemNode*> blocks = NodesOf(items::tdmPaperFreeSizeWidth);
  ASSERT_EQ(blocks.size(), 2u);
  Mutable(blocks[1])->exclusive_rule = AddressLink(free_rule);
  ItemDescriptor* descriptor = FindItem(context_, items::wdmInputFreeSizeType);
  ASSERT_NE(descriptor, nullptr);
  // Event bits that a typed write of the item would merge.
  descriptor->events |= 0x10000;
  for (ItemValue before : {0u, 1u, 2u, 0xFFu}) {
    SCOPED_TRACE(before);
    SetItemValue(context_, items::wdmInputFreeSizeType, before);
    descriptor->state &= ~kStateChangedMask;
    context_->state->modified = 0;
    context_->state->pending_events = 0x4;
    const std::vector<uint8_t> devmode(context_->devmode, context_->devmode + kPrivateDevmodeSize);
    const uint64_t state = descriptor->state;
    for (int call = 0; call < 3; ++call) {
      EXPECT_EQ(GetItemNode(items::tdmPaperFreeSizeWidth, context_), blocks[1]);
      EXPECT_EQ(GetItemNode(items::tdmPaperFreeSizeLength, context_), nullptr);  // both blocks refused
      EXPECT_EQ(std::vector<uint8_t>(context_->devmode, context_->devmode + kPrivateDevmodeSize), devmode);
      EXPECT_EQ(descriptor->state, state);
      EXPECT_EQ(context_->state->modified, 0);
      EXPECT_EQ(context_->state->pending_events, 0x4);
    }
  }
}

TEST_F(ImageQueriesTest, SelectItemNodeAppliesTheChosenTests) {
  ASSERT_NE(Load(FreeSizeDescription("ZKP_wdmInputFreeSizeType == 1")), nullptr);
  const ExclusiveRule* free_rule = FreeRule();
  ASSERT_NE(free_rule, nullptr);
  const std::vector<const ItemNode*> blocks = NodesOf(items::tdmPaperFreeSizeWidth);
  ASSERT_EQ(blocks.size(), 2u);
  Mutable(blocks[1])->exclusive_rule = AddressLink(free_rule);
  struct Case {
    ItemValue type;  // 1 makes the first block excluded, 2 greyed
    uint32_t flags;
    int expected;
  };
  const Case cases[] = {
      {1, 0, 0}, {1, kSelectTestExcluded, 1}, {1, kSelectTestGreyed, 0}, {1, 3, 1},
      {2, 0, 0}, {2, kSelectTestExcluded, 0}, {2, kSelectTestGreyed, 1}, {2, 3, 1},
      {0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << c.flags);
    SetItemValue(context_, items::wdmInputFreeSizeType, c.type);
    EXPECT_EQ(SelectItemNode(items::tdmPaperFreeSizeWidth, context_, c.flags), blocks[static_cast<size_t>(c.expected)]);
  }
  EXPECT_EQ(SelectItemNode(items::dmScale, context_, 3), nullptr);
}

}  // namespace

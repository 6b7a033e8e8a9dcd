// The check of a compiled description read from the cache file: a block laid
// out as the compiler lays it passes; each kind of damage is refused with
// its reason, without reading outside the block.
#include "code64/common/model/image_validator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "code64/common/model/compiled_format.h"
#include "machine_root_fixture.h"

namespace {

using tqdx::test::MachineRootTest;

std::vector<ConditionCell> Cells(std::initializer_list<std::pair<int16_t, int16_t>> cells) {
  std::vector<ConditionCell> out;
  for (auto [kind, value] : cells) {
    ConditionCell cell{};
    cell.kind = kind;
    cell.value = value;
    out.push_back(cell);
  }
  return out;
}

// A small description laid out region by region with a few records of every
// kind, including the sharing the compiler produces (a variant sharing its
// base's values and OptionCommand, two transact entries sharing an
// assignment list, a rule naming one transact list twice, two command
// entries sharing a text) and the misalignment an odd number of paper
// values leaves behind. The offsets name the records the damage cases hit.
struct SampleImage {
  std::vector<unsigned char> bytes;
  uint64_t judge1, judge2, judge3, pv1, assign1, assign2, transact1, alert_action, alert, rule1, rule2;
  uint64_t node_pick, node_variant, node_bool, node_other, node_page, node_slot, node_font;
  uint64_t option, value1, value2, page1, page2, margin1, slot_value, font_value, papers;
  uint64_t group, nested_group, entry_item, entry_text, entry_nested, entry_text2, text_command;
  uint64_t font_array, font_entry1, dll_name, tail;

  CompiledDescription* header() { return RecordAt<CompiledDescription>(bytes.data(), 0); }
  template <typename T>
  T* at(uint64_t offset) {
    return RecordAt<T>(bytes.data(), offset);
  }
  uint64_t size() const { return bytes.size(); }
};

constexpr int16_t kSymbolPick = 101;
constexpr int16_t kSymbolOther = 102;

SampleImage BuildSample() {
  SampleImage s;
  s.bytes.assign(64 * 1024, 0);
  ImageWriter w(s.bytes);

  // Rule region: conditions, then entries, then the ExclusiveRule records.
  s.judge1 = w.PutCells(Cells({{1, 12}, {2, 1}, {3, kOpEqual}, {3, kOpEnd}}));
  s.judge2 = w.PutCells(Cells({{1, 5}, {1, 6}, {3, kOpAnd}, {2, 0}, {3, kOpNotEqual}, {3, kOpEnd}}));
  s.judge3 = w.PutCells(Cells({{2, 1}, {3, kOpEnd}}));

  s.pv1 = w.Put(PerValueEntry{});
  const uint64_t pv2 = w.Put(PerValueEntry{});
  s.at<PerValueEntry>(s.pv1)->next = MakeTaggedLink(pv2);
  s.at<PerValueEntry>(s.pv1)->excluded = MakeTaggedLink(s.judge1);
  s.at<PerValueEntry>(s.pv1)->lock = MakeTaggedLink(s.judge2);
  s.at<PerValueEntry>(pv2)->greyed = MakeTaggedLink(s.judge1);  // shared condition

  s.assign1 = w.Put(AssignmentEntry{});
  s.assign2 = w.Put(AssignmentEntry{});
  s.at<AssignmentEntry>(s.assign1)->next = MakeTaggedLink(s.assign2);
  s.at<AssignmentEntry>(s.assign1)->target = 12;
  s.at<AssignmentEntry>(s.assign1)->value = -3;

  s.transact1 = w.Put(TransactEntry{});
  const uint64_t transact2 = w.Put(TransactEntry{});
  s.at<TransactEntry>(s.transact1)->next = MakeTaggedLink(transact2);
  s.at<TransactEntry>(s.transact1)->condition = MakeTaggedLink(s.judge3);
  s.at<TransactEntry>(s.transact1)->assignments = MakeTaggedLink(s.assign1);
  s.at<TransactEntry>(transact2)->assignments = MakeTaggedLink(s.assign1);

  s.alert_action = w.Put(AlertActionEntry{});
  s.at<AlertActionEntry>(s.alert_action)->transacts = MakeTaggedLink(s.transact1);
  s.alert = w.Put(AlertEntry{});
  s.at<AlertEntry>(s.alert)->condition = MakeTaggedLink(s.judge2);
  s.at<AlertEntry>(s.alert)->icon = -1;
  s.at<AlertEntry>(s.alert)->actions = MakeTaggedLink(s.alert_action);

  s.rule1 = w.Put(ExclusiveRule{});
  s.rule2 = w.Put(ExclusiveRule{});
  ExclusiveRule* rule = s.at<ExclusiveRule>(s.rule1);
  rule->next = s.rule2;
  rule->excluded = MakeTaggedLink(s.judge1);
  rule->greyed = MakeTaggedLink(s.judge2);
  rule->per_value = MakeTaggedLink(s.pv1);
  rule->alerts = MakeTaggedLink(s.alert);
  rule->transacts1 = MakeTaggedLink(s.transact1);
  rule->transacts2 = MakeTaggedLink(s.transact1);
  rule->symbol_id = kSymbolPick;
  s.at<ExclusiveRule>(s.rule2)->excluded = MakeTaggedLink(s.judge2);
  s.at<ExclusiveRule>(s.rule2)->symbol_id = kSymbolOther;

  // Item region. The PickSlot record's three paper values come first, so
  // every record after them starts at an offset of 2 modulo 4.
  s.papers = w.PutU16Array(std::vector<uint16_t>{9, 11, 13});
  const uint64_t slot_text = w.PutText("SLOT");
  s.slot_value = w.Put(SlotValueRecord{});
  s.at<SlotValueRecord>(s.slot_value)->text = slot_text;
  s.at<SlotValueRecord>(s.slot_value)->paper_count = 3;
  s.at<SlotValueRecord>(s.slot_value)->papers = s.papers;

  const uint64_t name1 = w.PutText("Courier");
  const uint64_t name2 = w.PutText("Gothic");
  const uint64_t sub1 = w.PutText("Mono");
  const uint64_t sub2 = w.PutText("Sans");
  const uint64_t names = w.PutLinkArray(std::vector<uint64_t>{name1, name2});
  const uint64_t substitutes = w.PutLinkArray(std::vector<uint64_t>{sub1, sub2});
  s.font_value = w.Put(FontValueRecord{});
  s.at<FontValueRecord>(s.font_value)->pair_count = 2;
  s.at<FontValueRecord>(s.font_value)->names = names;
  s.at<FontValueRecord>(s.font_value)->substitutes = substitutes;

  s.margin1 = w.Put(MarginRecord{});
  const uint64_t margin2 = w.Put(MarginRecord{});
  s.at<MarginRecord>(s.margin1)->next = margin2;
  s.at<MarginRecord>(s.margin1)->left = 118;
  s.page1 = w.Put(PageValueRecord{});
  s.page2 = w.Put(PageValueRecord{});
  s.at<PageValueRecord>(s.page1)->next = s.page2;
  s.at<PageValueRecord>(s.page1)->margins = s.margin1;

  const uint64_t text_a = w.PutText("@PJL SET A");
  const uint64_t text_b = w.PutText("@PJL SET B");
  s.value1 = w.Put(ListValueRecord{});
  s.value2 = w.Put(ListValueRecord{});
  s.at<ListValueRecord>(s.value1)->next = s.value2;
  s.at<ListValueRecord>(s.value1)->value = 7;
  s.at<ListValueRecord>(s.value1)->text = text_a;
  s.at<ListValueRecord>(s.value2)->value = 8;
  s.at<ListValueRecord>(s.value2)->text = text_b;
  const uint64_t option_text = w.PutText("@PJL OPTION");
  s.option = w.Put(OptionCommand{});
  s.at<OptionCommand>(s.option)->first_text = option_text;

  const uint64_t true_text = w.PutText("ON");
  const uint64_t boolean = w.Put(BooleanRecord{});
  s.at<BooleanRecord>(boolean)->true_text = true_text;
  s.at<BooleanRecord>(boolean)->false_text = text_a;  // texts may be shared
  const uint64_t numeric = w.Put(NumericRecord{});
  s.at<NumericRecord>(numeric)->maximum = 999;

  // Nodes, last of the list first.
  auto node = [&](int16_t symbol, int16_t key, int16_t item, uint16_t type, uint64_t values) {
    const uint64_t at = w.Put(ItemNode{});
    ItemNode* n = s.at<ItemNode>(at);
    n->symbol_id = symbol;
    n->shared_key = key;
    n->item = item;
    n->type_word = type;
    n->values = values;
    return at;
  };
  s.node_other = node(105, 0, 1700, 0x2020, 0);   // no slot, an unlisted type
  const uint64_t node_num = node(106, 0, 800, 0x008, numeric);
  s.node_bool = node(107, 0, 10001, 0x004, boolean);
  s.node_font = node(108, 0, 32, kUiFontTbl, s.font_value);
  s.node_slot = node(109, 0, 31, kUiPickSlot, s.slot_value);
  s.node_page = node(110, 0, 30, kUiPickPage, s.page1);
  s.node_pick = node(kSymbolPick, 0, 12, 0x001, s.value1);
  s.node_variant = node(kSymbolPick, 2, 12, 0x001, s.value1);
  const uint64_t chain[] = {s.node_variant, s.node_pick, s.node_page, s.node_slot,
                            s.node_font,    s.node_bool, node_num,    s.node_other};
  for (size_t i = 0; i + 1 < std::size(chain); ++i) s.at<ItemNode>(chain[i])->next = chain[i + 1];
  s.at<ItemNode>(s.node_pick)->option_command = s.option;
  s.at<ItemNode>(s.node_variant)->option_command = s.option;
  s.at<ItemNode>(s.node_pick)->exclusive_rule = s.rule1;
  s.at<ItemNode>(s.node_variant)->exclusive_rule = s.rule1;

  // String region.
  s.text_command = w.PutText("\x1b%-12345X");
  s.dll_name = w.PutWideText(u"QV00RES.DLL");
  s.entry_item = w.Put(ItemCommandEntry{});
  s.entry_text = w.Put(StringCommandEntry{});
  s.entry_text2 = w.Put(StringCommandEntry{});
  const uint64_t entry_fonts = w.Put(GroupEntry{});
  s.nested_group = w.Put(CommandGroup{});
  s.entry_nested = w.Put(NestedGroupEntry{});
  s.group = w.Put(CommandGroup{});
  s.at<ItemCommandEntry>(s.entry_item)->head.kind = kEntryItemCommand;
  s.at<ItemCommandEntry>(s.entry_item)->head.next = s.entry_text;
  s.at<ItemCommandEntry>(s.entry_item)->symbol_id = kSymbolPick;
  s.at<ItemCommandEntry>(s.entry_item)->variant = 2;
  for (uint64_t e : {s.entry_text, s.entry_text2}) {
    s.at<StringCommandEntry>(e)->head.kind = kEntryCommandString;
    s.at<StringCommandEntry>(e)->length = 10;  // nine characters and the NUL
    s.at<StringCommandEntry>(e)->text = s.text_command;
  }
  s.at<StringCommandEntry>(s.entry_text)->head.next = s.entry_nested;
  s.at<GroupEntry>(entry_fonts)->kind = kEntryFonts;
  s.at<CommandGroup>(s.nested_group)->condition = MakeTaggedLink(s.judge1);
  s.at<CommandGroup>(s.nested_group)->main_branch = entry_fonts;
  s.at<CommandGroup>(s.nested_group)->else_branch = s.entry_text2;
  s.at<NestedGroupEntry>(s.entry_nested)->head.kind = kEntryNestedGroup;
  s.at<NestedGroupEntry>(s.entry_nested)->group = s.nested_group;
  s.at<CommandGroup>(s.group)->main_branch = s.entry_item;

  const uint64_t font_name1 = w.PutText("Roman");
  s.font_entry1 = w.Put(FontListEntry{});
  const uint64_t font_name2 = w.PutText("Script");
  const uint64_t font_entry2 = w.Put(FontListEntry{});
  s.at<FontListEntry>(s.font_entry1)->font_id = 1;
  s.at<FontListEntry>(s.font_entry1)->name = font_name1;
  s.at<FontListEntry>(font_entry2)->font_id = 2;
  s.at<FontListEntry>(font_entry2)->name = font_name2;
  s.font_array = w.PutLinkArray(std::vector<uint64_t>{s.font_entry1, font_entry2});

  // Zero bytes that nothing references may end the block.
  s.tail = w.PutBytes("\0\0\0\0\0\0\0\0", 8);
  EXPECT_FALSE(w.overflowed());
  s.bytes.resize(w.position());

  CompiledDescription* h = s.header();
  SetFileVersion(*h, u"\"7.82\"");
  h->total_size = static_cast<int32_t>(s.bytes.size());
  h->node_list = s.node_variant;
  for (uint64_t n : chain) {
    const int index = NodeSlotIndex(static_cast<uint16_t>(s.at<ItemNode>(n)->item.get()));
    if (index >= 0 && h->node_slots[index] == 0) h->node_slots[index] = n;
  }
  h->node_slots[NodeSlotIndex(12)] = s.node_pick;
  h->ui_res_dll_name = s.dll_name;
  h->exc_dep_dll_name = s.dll_name;
  h->job_start = s.group;
  h->device_fonts = s.font_array;
  h->device_font_count = 2;
  h->exclusive_rules = s.rule1;
  return s;
}

class ImageValidatorTest : public MachineRootTest {};

TEST_F(ImageValidatorTest, SampleImagePasses) {
  SampleImage s = BuildSample();
  ASSERT_EQ(s.papers % 8, 0u);
  ASSERT_EQ(s.node_pick % 4, 2u) << "records after the odd paper array are unaligned";
  ImageVerdict verdict = ValidateCompiledImage(s.bytes);
  EXPECT_TRUE(verdict.valid()) << ImageFaultName(verdict.fault) << " at " << verdict.offset;
}

TEST_F(ImageValidatorTest, HeaderWithoutRecordsPasses) {
  std::vector<unsigned char> bytes(kHeaderSize + 8, 0);
  RecordAt<CompiledDescription>(bytes.data(), 0)->total_size = static_cast<int32_t>(bytes.size());
  EXPECT_TRUE(ValidateCompiledImage(bytes).valid());
  bytes.resize(kHeaderSize);
  RecordAt<CompiledDescription>(bytes.data(), 0)->total_size = static_cast<int32_t>(kHeaderSize);
  EXPECT_EQ(ValidateCompiledImage(bytes).fault, ImageFault::kTooSmall);
  EXPECT_EQ(ValidateCompiledImage({}).fault, ImageFault::kTooSmall);
}

struct DamageCase {
  const char* name;
  std::function<void(SampleImage&)> damage;
  ImageFault fault;
};

const DamageCase kDamageCases[] = {
    {"size field differs from length", [](SampleImage& s) { s.header()->total_size = s.header()->total_size + 8; },
     ImageFault::kSizeMismatch},
    {"file version without terminator",
     [](SampleImage& s) {
       for (auto& c : s.header()->file_version) c = u'9';
     },
     ImageFault::kTextUnterminated},
    {"link past the end", [](SampleImage& s) { s.at<ItemNode>(s.node_pick)->option_command = s.size(); },
     ImageFault::kLinkOutOfRange},
    {"huge link", [](SampleImage& s) { s.at<ListValueRecord>(s.value2)->next = ~0ull; },
     ImageFault::kLinkOutOfRange},
    {"link into the header", [](SampleImage& s) { s.at<ItemNode>(s.node_page)->next = 40; },
     ImageFault::kLinkIntoHeader},
    {"record straddling the end", [](SampleImage& s) { s.at<ListValueRecord>(s.value2)->next = s.tail; },
     ImageFault::kRecordPastEnd},
    {"ExclusiveRule chain straddling the end",
     [](SampleImage& s) { s.header()->exclusive_rules = (s.size() - 64) & ~uint64_t{3}; },
     ImageFault::kRecordPastEnd},
    {"cycle in the node list", [](SampleImage& s) { s.at<ItemNode>(s.node_other)->next = s.node_pick; },
     ImageFault::kListCycle},
    {"cycle in a value list", [](SampleImage& s) { s.at<ListValueRecord>(s.value2)->next = s.value1; },
     ImageFault::kListCycle},
    {"cycle in a command branch",
     [](SampleImage& s) { s.at<GroupEntry>(s.entry_nested)->next = s.entry_item; },
     ImageFault::kListCycle},
    {"cycle in an assignment list",
     [](SampleImage& s) { s.at<AssignmentEntry>(s.assign2)->next = MakeTaggedLink(s.assign1); },
     ImageFault::kListCycle},
    {"nested group holding its parent",
     [](SampleImage& s) { s.at<NestedGroupEntry>(s.entry_nested)->group = s.group; },
     ImageFault::kSharedRecord},
    {"margin list owned twice", [](SampleImage& s) { s.at<PageValueRecord>(s.page2)->margins = s.margin1; },
     ImageFault::kSharedRecord},
    {"OptionCommand shared across symbols",
     [](SampleImage& s) { s.at<ItemNode>(s.node_bool)->option_command = s.option; },
     ImageFault::kSharedRecord},
    {"text inside a node", [](SampleImage& s) { s.at<OptionCommand>(s.option)->second_text = s.node_bool + 2; },
     ImageFault::kOverlap},
    {"value list of another type",
     [](SampleImage& s) { s.at<ItemNode>(s.node_page)->values = s.value1; },
     ImageFault::kOverlap},
    {"condition running past its region",
     [](SampleImage& s) { s.at<CommandGroup>(s.group)->condition = MakeTaggedLink(s.rule2 + 68); },
     ImageFault::kConditionPastRegion},
    {"condition with an unknown cell",
     [](SampleImage& s) { s.at<ConditionCell>(s.judge2 + 12)->kind = 4; },
     ImageFault::kConditionMalformed},
    {"condition leaving two values",
     [](SampleImage& s) { s.at<ConditionCell>(s.judge1 + 8)->kind = kCellConstant; },
     ImageFault::kConditionMalformed},
    {"unterminated text",
     [](SampleImage& s) {
       std::memset(s.bytes.data() + s.tail, 'x', 8);
       s.at<ListValueRecord>(s.value2)->text = s.tail;
     },
     ImageFault::kTextUnterminated},
    {"unterminated wide text",
     [](SampleImage& s) {
       std::memset(s.bytes.data() + s.tail, 'x', 8);
       s.header()->exc_dep_dll_name = s.tail;
     },
     ImageFault::kTextUnterminated},
    {"command string without its NUL",
     [](SampleImage& s) { s.at<StringCommandEntry>(s.entry_text)->length = 5; },
     ImageFault::kTextUnterminated},
    {"command string longer than the block",
     [](SampleImage& s) { s.at<StringCommandEntry>(s.entry_text)->length = s.size(); },
     ImageFault::kBadTextLength},
    {"font count whose product overflows 32 bits",
     [](SampleImage& s) { s.header()->device_font_count = 0x20000001; },
     ImageFault::kBadCount},
    {"negative paper count", [](SampleImage& s) { s.at<SlotValueRecord>(s.slot_value)->paper_count = -1; },
     ImageFault::kBadCount},
    {"font pair count past the end",
     [](SampleImage& s) { s.at<FontValueRecord>(s.font_value)->pair_count = 0x7FFFFFFF; },
     ImageFault::kBadCount},
    {"cartridge fonts counted without an array",
     [](SampleImage& s) { s.header()->cartridge_font_count = 1; },
     ImageFault::kMissingLink},
    {"font entry without a name", [](SampleImage& s) { s.at<FontListEntry>(s.font_entry1)->name = 0; },
     ImageFault::kMissingLink},
    {"misaligned tagged target",
     [](SampleImage& s) { s.at<PerValueEntry>(s.pv1)->excluded = MakeTaggedLink(s.judge1 + 2); },
     ImageFault::kMisalignedTarget},
    {"wide text at an odd offset", [](SampleImage& s) { s.header()->ui_res_dll_name = s.dll_name + 1; },
     ImageFault::kMisalignedTarget},
    {"tagged link without its tag",
     [](SampleImage& s) { s.at<AlertEntry>(s.alert)->condition = s.judge2; },
     ImageFault::kBadTaggedLink},
    {"tagged target in the item region",
     [](SampleImage& s) { s.at<TransactEntry>(s.transact1)->condition = MakeTaggedLink(s.papers); },
     ImageFault::kOutsideRuleRegion},
    {"command entry of unknown kind", [](SampleImage& s) { s.at<GroupEntry>(s.entry_text2)->kind = 9; },
     ImageFault::kBadEntryKind},
    {"nested group entry without a group",
     [](SampleImage& s) { s.at<NestedGroupEntry>(s.entry_nested)->group = 0; },
     ImageFault::kMissingLink},
    {"slot naming a node of another item",
     [](SampleImage& s) { s.header()->node_slots[NodeSlotIndex(12)] = s.node_bool; },
     ImageFault::kBadSlot},
    {"slot pointing between nodes",
     [](SampleImage& s) { s.header()->node_slots[NodeSlotIndex(30)] = s.page1; },
     ImageFault::kBadSlot},
    {"ExclusiveRule records not back to back",
     [](SampleImage& s) { s.at<ExclusiveRule>(s.rule1)->next = s.rule1 + 80; },
     ImageFault::kBadExclusiveChain},
    {"node linking the rule of another symbol",
     [](SampleImage& s) { s.at<ItemNode>(s.node_pick)->exclusive_rule = s.rule2; },
     ImageFault::kBadExclusiveLink},
    {"variant sharing a list of another type",
     [](SampleImage& s) {
       s.at<ItemNode>(s.node_variant)->values = s.page1;
     },
     ImageFault::kBadSharedValues},
    {"values under a type without records",
     [](SampleImage& s) { s.at<ItemNode>(s.node_other)->values = s.value1; },
     ImageFault::kUnexpectedValues},
};

TEST_F(ImageValidatorTest, DamagedImagesAreRefusedWithTheirReason) {
  for (const DamageCase& c : kDamageCases) {
    SampleImage s = BuildSample();
    c.damage(s);
    ImageVerdict verdict = ValidateCompiledImage(s.bytes);
    EXPECT_EQ(verdict.fault, c.fault) << c.name << ": got \"" << ImageFaultName(verdict.fault) << "\" at "
                                      << verdict.offset;
  }
}

// Each single damaged byte of the regions and of the header's fields and
// used slots must leave the check inside the block (the sanitizers watch the
// exact-size copy) and let it finish.
TEST_F(ImageValidatorTest, EverySingleByteDamageIsCheckedSafely) {
  const SampleImage sample = BuildSample();
  size_t refused = 0;
  for (size_t at = 0; at < sample.bytes.size(); ++at) {
    const bool in_slots = at >= 48 && at < offsetof(CompiledDescription, ui_res_dll_name);
    if (in_slots && (at % 8 != 0 || LoadU64(sample.bytes.data() + at) == 0)) continue;
    for (unsigned char value : {0x00, 0x01, 0xFF}) {
      if (sample.bytes[at] == value) continue;
      std::vector<unsigned char> damaged = sample.bytes;
      damaged[at] = value;
      if (!ValidateCompiledImage(damaged).valid()) ++refused;
    }
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace

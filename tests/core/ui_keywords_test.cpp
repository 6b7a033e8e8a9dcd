/*
 * Feeds small printer descriptions as text to the parser and checks the records it builds: UI
 * blocks with their values and defaults, numeric and string ranges, option commands, command
 * groups, page margins and font lists. Each test parses through the fixture, then follows the
 * 64-bit links from the header to the nodes and their records, often turned into short strings for
 * comparison. Everything reached this way belongs to the parse state and dies with it. Malformed
 * statements are mixed in to show what is dropped and what survives, and a heap count around every
 * test catches records that were not freed.
 */
#include "code64/common/model/ui_keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "description_blocks.h"
#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/win32.h"

namespace {

// Records link to each other through 64-bit integers that hold plain addresses while the parse
// state lives. A link of 0 becomes a null pointer, which ends the list walks below. The caller
// must name the right record type, as nothing here checks it.
template <typename T>
T* Ptr(uint64_t link) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(link));
}

std::string Text(uint64_t link) { return link == 0 ? std::string("<none>") : std::string(Ptr<char>(link)); }

// Looks the expected number up in the dictionary, so the tests state names rather than numbers. An
// unknown name fails the test but returns 0, so the remaining checks still run.
uint16_t Ui(const char* name) {
  const EnumNameRow* row = FindEnumNameByName(name);
  EXPECT_NE(row, nullptr) << name;
  return row == nullptr ? 0 : row->ui_value;
}

int16_t Sym(const char* name) {
  const SymbolRow* row = FindSymbolByName(name);
  EXPECT_NE(row, nullptr) << name;
  return row == nullptr ? 0 : row->id;
}

// Holds one parse state at a time and frees it before the heap count is compared. Pointers taken
// from header, nodes or records are valid only until the next Parse or TearDown.
class UiKeywordsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // Counted after the base fixture is set up, so its blocks are part of the baseline and only
    // blocks left over by the parser show as a difference.
    live_ = standin::LiveHeapBlocks();
  }
  void TearDown() override {
    // The state has to go before the count is compared, or its own blocks would be reported as a
    // leak.
    FreeParseState(state_);
    state_ = nullptr;
    EXPECT_EQ(standin::LiveHeapBlocks(), live_);
    MachineRootTest::TearDown();
  }
  CompiledDescription* Parse(const std::string& text) {
    // Frees the state of an earlier call, which lets the table tests parse once per case. On the
    // first call the state is still null.
    FreeParseState(state_);
    state_ = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_NE(state_, nullptr);
    return state_ == nullptr ? nullptr : state_->header;
  }
  // Nodes come in the order of the accepted OpenUI statements, which is why the tests address them
  // by index. Reads through state_ without a check, so a successful Parse must come first.
  std::vector<ItemNode*> Nodes() const {
    std::vector<ItemNode*> nodes;
    for (auto* n = Ptr<ItemNode>(state_->header->node_list); n != nullptr; n = Ptr<ItemNode>(n->next)) {
      nodes.push_back(n);
    }
    return nodes;
  }
  // "value=text" per value record of a list node.
  static std::string Values(const ItemNode* node) {
    // Fits only nodes whose values link leads to ListValueRecord entries. Boolean, numeric,
    // string, page, slot and font nodes keep other record types behind the same link.
    std::string out;
    for (auto* r = Ptr<ListValueRecord>(node->values); r != nullptr; r = Ptr<ListValueRecord>(r->next)) {
      out += std::to_string(r->value.get()) + "=" + Text(r->text) + ";";
    }
    return out;
  }
  // The entries of a branch: "I<symbol>/<variant>", "S<id>", "F", "G(<group>)".
  static std::string Branch(uint64_t link) {
    std::string out;
    for (auto* e = Ptr<GroupEntry>(link); e != nullptr; e = Ptr<GroupEntry>(e->next)) {
      // The kind tells which larger record the entry really is, so it must be read before any
      // cast.
      switch (e->kind.get()) {
        case kEntryItemCommand: {
          auto* item = reinterpret_cast<ItemCommandEntry*>(e);
          out += "I" + std::to_string(item->symbol_id.get()) + "/" + std::to_string(item->variant.get()) + " ";
          break;
        }
        case kEntryCommandString:
          // The number after StringType is kept in the field called length: "StringType 7" prints
          // as "S7".
          out += "S" + std::to_string(reinterpret_cast<StringCommandEntry*>(e)->length.get()) + " ";
          break;
        case kEntryFonts: out += "F "; break;
        case kEntryNestedGroup:
          // Group and Branch call each other, so the printed text nests as deep as the groups do.
          out += "G(" + Group(reinterpret_cast<NestedGroupEntry*>(e)->group) + ") ";
          break;
        default: out += "? ";
      }
    }
    return out;
  }
  // A group prints as its condition number and its branches, for example "c3 [S1 ]", with an else
  // part only if one is linked. Condition 0 is that of a top-level group, and "none" means that
  // nothing was recorded.
  static std::string Group(uint64_t link) {
    if (link == 0) return "none";
    auto* g = Ptr<CommandGroup>(link);
    std::string out = "c" + std::to_string(g->condition.get()) + " [" + Branch(g->main_branch) + "]";
    if (g->else_branch.get() != 0) out += " else [" + Branch(g->else_branch) + "]";
    return out;
  }

  ParseState* state_ = nullptr;
  long live_ = 0;
};

TEST_F(UiKeywordsTest, OpenUiBlocksRecordNodesValuesAndDefaults) {
  const uint16_t a4 = Ui("DMPAPERSIZE_1"), b = Ui("DMPAPERSIZE_3"), c = Ui("DMPAPERSIZE_5");
  // Accepted and refused statements are interleaved on purpose: a refused one must neither add a
  // node nor close or replace the block that is open.
  CompiledDescription* header = Parse(
      "*FileVersion: \"1.23\"\n"
      "*UIResDLLName: \"res.dll\"\n"
      "*ExcDepDLLName: \"\"\n"
      "*OpenUI *ZKP_dmPaperSize: PickOne\n"
      "*ZKP_dmPaperSize DMPAPERSIZE_1: \"<1B>A\"\n"
      "*ZKP_dmPaperSize DMPAPERSIZE_3: \"B\"\n"
      "*ZKP_dmPaperSize DMPAPERSIZE_1: \"dup\"\n"
      "*ZKP_dmPaperSize: IDList { {DMPAPERSIZE_5 \"C\"} DMPAPERSIZE_3 NOT_A_NAME DMPAPERSIZE_7 }\n"
      "*DefaultZKP_dmPaperSize: DMPAPERSIZE_3 trailing\n"
      "*OpenUI *ZKP_dmOrientation: Boolean\n"  // refused: a block is open
      "*ZKP_dmPaperSize DMPAPERSIZE_8: \"still first block\"\n"
      "*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 2: Numeric\n"  // a variant of the first node
      "*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 3: PickOne\n"
      "*DefaultZKP_dmPaperSize: DMPAPERSIZE_9\n"  // not in the list
      "*CloseUI\n"
      "*OpenUI *ZKP_dmOrientation: Boolean\n"
      "*ZKP_dmOrientation True: \"on\"\n"
      "*ZKP_dmOrientation False: \"off\"\n"
      "*DefaultZKP_dmOrientation: True\n"
      "*CloseUI\n"
      "*OpenUI *ZKP_dmCopies: PickPage | TypeUnknown\n"
      "*DefaultZKP_dmCopies: NOT_A_NAME\n"
      "*ZKP_dmCopies DMPAPERSIZE_1: \"x\"\n"
      "*CloseUI\n"
      "*OpenUI *ZKP_dmDefaultSource: Identity *ZKP_dmPaperSize\n"
      "*CloseUI\n"
      "*OpenUI *NoSuchKey: PickOne\n"
      "*OpenUI ZKP_dmPaperLength: PickOne\n");
  ASSERT_NE(header, nullptr);
  // The version text keeps its quotation marks, while the DLL name below loses them.
  EXPECT_EQ(FileVersionText(*header), u"\"1.23\"");
  EXPECT_EQ(std::u16string(Ptr<char16_t>(header->ui_res_dll_name)), u"res.dll");
  // An empty name is stored as no link at all, not as an empty text.
  EXPECT_EQ(header->exc_dep_dll_name.get(), 0u);
  // The last two OpenUI statements name an unknown key and a key without its asterisk. Neither may
  // leave a block open.
  EXPECT_EQ(state_->current_ui_key, nullptr);

  const std::vector<ItemNode*> nodes = Nodes();
  // The paper size with its variants 2 and 3, then orientation, copies and default source.
  ASSERT_EQ(nodes.size(), 6u);
  ItemNode* paper = nodes[0];
  EXPECT_EQ(paper->symbol_id, Sym("ZKP_dmPaperSize"));
  EXPECT_EQ(paper->item, 8);
  EXPECT_EQ(paper->type_word, 0x1);
  // "<1B>" becomes the single byte 0x1B. The first text for a value wins, so "dup" and the bare
  // DMPAPERSIZE_3 change nothing. The unknown name ends the IDList, which is why DMPAPERSIZE_7 is
  // absent. The literal is split after \x1b because the A would otherwise be read as another hex
  // digit.
  EXPECT_EQ(Values(paper), std::to_string(a4) + "=\x1b" "A;" + std::to_string(b) + "=B;" + std::to_string(c) +
                               "=C;" + std::to_string(Ui("DMPAPERSIZE_8")) + "=still first block;");
  EXPECT_EQ(paper->default_index, 1);  // DMPAPERSIZE_3 is the second record
  // The slot of the item leads to the base node, even though two variants of the same item follow
  // it.
  EXPECT_EQ(header->node_slots[NodeSlotIndex(8)].get(), reinterpret_cast<uintptr_t>(paper));

  ItemNode* variant = nodes[1];
  EXPECT_EQ(variant->shared_key, 2);
  EXPECT_EQ(variant->type_word, 0x1);  // the base's type, not the statement's
  // Variants link the base's value list instead of copying it, so the list is shared between nodes
  // and must be freed only once.
  EXPECT_EQ(variant->values.get(), paper->values.get());
  EXPECT_EQ(variant->default_index, 1);  // the base's position stays
  EXPECT_EQ(nodes[2]->shared_key, 3);
  EXPECT_EQ(nodes[2]->default_index, 0);  // a default that the list lacks
  EXPECT_EQ(nodes[0]->default_index, 1);  // the base keeps its own

  auto* flag = Ptr<BooleanRecord>(nodes[3]->values);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->default_value.get(), 1u);
  EXPECT_EQ(Text(flag->true_text), "on");
  EXPECT_EQ(Text(flag->false_text), "off");

  // Type words joined by a bar are merged into one word. The unknown default name leaves the index
  // at 0.
  EXPECT_EQ(nodes[4]->type_word, 0x101 | 0x2000);
  EXPECT_EQ(nodes[4]->default_index, 0);

  ItemNode* identity = nodes[5];
  // An identity node keeps the symbol of the item it refers to in shared_key, where a variant
  // keeps its number. It takes over that item's type and value list.
  EXPECT_EQ(identity->shared_key, paper->symbol_id);
  EXPECT_EQ(identity->type_word, 0x1000 | 0x1);
  EXPECT_EQ(identity->values.get(), paper->values.get());
}

TEST_F(UiKeywordsTest, LongTypeWordIsRefusedWithoutOverflow) {
  const std::string long_word(4000, 'P');
  // The first word has 24 characters and the second 4000. No CloseUI stands between the
  // statements, so the third block can open only if the refused ones opened nothing.
  Parse("*OpenUI *ZKP_dmPaperSize: PickOneWithAVeryLongName\n*OpenUI *ZKP_dmCopies: " + long_word +
        "\n*OpenUI *ZKP_dmOrientation: FifteenCharsXYZ\n");
  const std::vector<ItemNode*> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 1u);  // only the 15-character word fits
  EXPECT_EQ(nodes[0]->symbol_id, Sym("ZKP_dmOrientation"));
  EXPECT_EQ(nodes[0]->type_word, 0x1);  // not listed: PickOne
}

TEST_F(UiKeywordsTest, NumericAndStringRanges) {
  struct Case {
    const char* value;
    std::vector<int32_t> expected;  // n1 n2 default min max n6 n7 multiplier divisor
  };
  // A number before the quotation mark goes to n1, and the quoted numbers fill the fields from n2
  // on: "2 5 -1 8" gives n2 = 2, n3 = 5, minimum -1 and maximum 8 in record order. Fields without
  // a number are 0, numbers after the closing mark are ignored, and a divisor of 0 or none becomes
  // 1.
  const Case cases[] = {
      {"7 \"1 50 10 99 6 7 3 4\"", {7, 1, 50, 10, 99, 6, 7, 3, 4}},
      {"\"2 5 -1 8\"", {0, 2, 5, -1, 8, 0, 0, 0, 1}},  // no divisor: 1
      {"\"2 5 1 9 0 0 10 0\"", {0, 2, 5, 1, 9, 0, 0, 10, 1}},
      {"3", {3, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"\"1 2\" 3 4", {0, 1, 2, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Parse(std::string("*OpenUI *ZKP_dmCopies: Numeric\n*NumericValue: ") + c.value + "\n*CloseUI\n");
    ASSERT_EQ(Nodes().size(), 1u);
    auto* r = Ptr<NumericRecord>(Nodes()[0]->values);
    ASSERT_NE(r, nullptr) << c.value;
    // The order must be that of the expected lists in the table above, since the two vectors are
    // compared position by position.
    const std::vector<int32_t> got = {r->number1, r->number2, r->default_value, r->minimum, r->maximum,
                                      r->number6, r->number7, r->multiplier,    r->divisor};
    EXPECT_EQ(got, c.expected) << c.value;
  }

  struct StringCase {
    const char* value;
    int max_length, type, show;
  };
  // Only a bar set off by a space brings in the show flag 0x100. A type word other than ASCII
  // gives type 0x1 here, and no word at all gives 0.
  const StringCase strings[] = {
      {"32 ASCII |Password", 32, 0x2, 0x100},
      {"32 ASCII|Password", 32, 0x2, 0},  // the bar ends the type word
      {"8 Other", 8, 0x1, 0},
      {"16", 16, 0, 0},
  };
  for (const StringCase& c : strings) {
    Parse(std::string("*OpenUI *ZKP_tdmDspUnit: String\n*StringValue: ") + c.value +
          "\n*DefaultZKP_tdmDspUnit: DMPAPERSIZE_3\n*CloseUI\n");
    auto* r = Ptr<StringRecord>(Nodes()[0]->values);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->max_length, c.max_length) << c.value;
    EXPECT_EQ(r->string_type, c.type) << c.value;
    EXPECT_EQ(r->show_flags, c.show) << c.value;
    EXPECT_EQ(r->default_value, static_cast<int16_t>(Ui("DMPAPERSIZE_3")));
  }
}

TEST_F(UiKeywordsTest, RangeStatementsLeaveOtherTypesAlone) {
  // A range statement in a block of another type must not write its record
  // over the node's value list.
  Parse(
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*ZKP_dmPaperSize DMPAPERSIZE_1: \"A\"\n"
      "*NumericValue: 1 \"2 3 4\"\n*StringValue: 9 ASCII\n*CloseUI\n"
      "*OpenUI *ZKP_dmOrientation: Boolean\n*NumericValue: 1 \"2 3\"\n*StringValue: 4\n"
      "*ZKP_dmOrientation True: \"t\"\n*CloseUI\n");
  const std::vector<ItemNode*> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(Values(nodes[0]), std::to_string(Ui("DMPAPERSIZE_1")) + "=A;");
  // This text is stored after both range statements, so it also shows that the node still takes
  // Boolean values afterwards.
  EXPECT_EQ(Text(Ptr<BooleanRecord>(nodes[1]->values)->true_text), "t");
}

TEST_F(UiKeywordsTest, OptionCommandsAndCommandStrings) {
  Parse(
      "*OpenUI *ZKP_dmPaperSize: PickOne\n"
      "*OptionCommand: {\"first\" \"second\"}\n"
      "*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 3: PickOne\n"
      "*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 4: PickOne\n"
      "*OptionCommand: {\"own\"}\n"
      "*CloseUI\n"
      "*CommandString 12: \"ab%\"c\"\n"
      "*CommandString 13: \"\"\n"
      "*CommandString 14: \"<41 42>\"\n");
  const std::vector<ItemNode*> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  auto* shared = Ptr<OptionCommand>(nodes[0]->option_command);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Text(shared->first_text), "first");
  EXPECT_EQ(Text(shared->second_text), "second");
  // Variant 3 has no OptionCommand of its own and links the very record of the base, not a copy.
  EXPECT_EQ(nodes[1]->option_command.get(), nodes[0]->option_command.get());
  // Variant 4 starts with the base's record too, and its own statement replaces the link for this
  // node only.
  auto* own = Ptr<OptionCommand>(nodes[2]->option_command);
  EXPECT_EQ(Text(own->first_text), "own");
  EXPECT_EQ(own->second_text.get(), 0u);

  std::string strings;
  for (CommandStringEntry* e = state_->command_strings; e != nullptr; e = e->next) {
    strings += std::to_string(e->id) + ":" + std::to_string(e->length) + ":" + e->text + ";";
  }
  // The length counts the terminating zero: %" stands for a quotation mark, so ab"c has 4
  // characters and length 5. "<41 42>" becomes the two bytes AB with length 3.
  EXPECT_EQ(strings, "12:5:ab\"c;14:3:AB;");  // the empty text is refused
}

TEST_F(UiKeywordsTest, CommandGroupsWithElseIfAndElse) {
  // Group entries name a field by its symbol id, so the expected texts are built from the ids
  // looked up here.
  const int16_t copies = Sym("ZKP_dmCopies");
  const int16_t paper = Sym("ZKP_dmPaperSize");
  CompiledDescription* header = Parse(
      "*CommandGroup: JobStart {\n"
      "  Type : GroupType ZKP_dmCopies 2\n"
      "  Type : StringType 7\n"
      "  Type : FontType\n"
      "  Type : GroupType NoSuchField 5\n"
      "  Type : GroupType ZKP_dmPaperSize\n"
      "}\n"
      "*CommandGroup: PageStart {\n"
      "  Command : Judge3 {\n"
      "    Type : StringType 1\n"
      "  } ElseIf : Judge4 {\n"
      "    Type : FontType\n"
      "  } Else {\n"
      "    Type : StringType 2\n"
      "  }\n"
      "  Type : FontType\n"
      "}\n"
      "*CommandGroup: PageEnd { Type: FontType }\n"
      "*CommandGroup: DocReset { Type : StringType 0 }\n"
      "*CommandGroup: NoSuchGroup { Type : FontType }\n"
      "*CommandGroup: JobEnd Type : FontType\n");
  ASSERT_NE(header, nullptr);
  // The number after the field becomes the variant, or 0 if there is none. The unknown field is
  // left out without ending the group, so the entry after it is still recorded.
  EXPECT_EQ(Group(header->job_start), "c0 [I" + std::to_string(copies) + "/2 S7 F I" + std::to_string(paper) + "/0 ]");
  // An ElseIf has no record kind of its own: it becomes a nested group with its own condition
  // inside the else branch, and the final Else belongs to that inner group.
  EXPECT_EQ(Group(header->page_start), "c0 [G(c3 [S1 ] else [G(c4 [F ] else [S2 ]) ]) F ]");
  EXPECT_EQ(Group(header->page_end), "none");  // the colon after "Type" ends the branch
  // StringType 0 adds no entry, and a group that ends up without entries is not linked at all.
  EXPECT_EQ(Group(header->doc_reset), "none");
  // Without an opening brace the statement records nothing.
  EXPECT_EQ(Group(header->job_end), "none");
}

TEST_F(UiKeywordsTest, DeeplyNestedGroupsStopAtTheDepthLimit) {
  std::string body;
  // Opens 5000 groups and closes none, so a parser that recursed without a limit would use one
  // more level of stack for each.
  for (int i = 0; i < 5000; ++i) body += "Command : Judge1 {\n";
  CompiledDescription* header = Parse("*CommandGroup: JobStart {\n Type : FontType\n " + body + "\n");
  ASSERT_NE(header, nullptr);  // no stack exhaustion; the unclosed brace runs to the end of the file
  std::string nested;
  // The same kind of nesting, this time with every brace closed, so that the outer group is
  // complete and its content can be compared.
  for (int i = 0; i < 4000; ++i) nested += "Command : Judge1 { ";
  for (int i = 0; i < 4000; ++i) nested += "} ";
  header = Parse("*CommandGroup: JobStart { Type : FontType " + nested + "}\n");
  ASSERT_NE(header, nullptr);
  // The nested groups hold nothing but further groups, and none of them is recorded. The FontType
  // before them stays.
  EXPECT_EQ(Group(header->job_start), "c0 [F ]");
}

TEST_F(UiKeywordsTest, PaperSlotAndFontValues) {
  const uint16_t a = Ui("DMPAPERSIZE_1"), b = Ui("DMPAPERSIZE_3");
  CompiledDescription* header = Parse(
      "*OpenUI *ZKP_dmPaperSize: PickPage\n"
      "*ZKP_dmPaperSize: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
      "*PageValue x DMPAPERSIZE_1: 600 DMORIENTATION_PORTRAIT ZKP_dmCopies True \"1 2 3 4 5 6\"\n"
      "*PageValue x DMPAPERSIZE_1: 0 DMORIENTATION_PORTRAIT \"9 9\"\n"
      "*PageValue x DMPAPERSIZE_1: 300 NOT_AN_ORIENTATION \"9 9\"\n"
      "*PageValue x DMPAPERSIZE_1: 300 DMORIENTATION_LANDSCAPE \"7\"\n"
      "*PageMMValue x DMPAPERSIZE_3: \"2100 2970\"\n"
      "*CloseUI\n"
      "*OpenUI *ZKP_dmDefaultSource: PickSlot\n"
      "*ZKP_dmDefaultSource: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
      "*SlotPaper x DMPAPERSIZE_1: { DMPAPERSIZE_5 DMPAPERSIZE_7  }\n"
      "*SlotPaper x DMPAPERSIZE_3: { DMPAPERSIZE_5 NOT_A_NAME }\n"
      "*CloseUI\n"
      "*OpenUI *ZKP_dmPaperLength: FontTbl\n"
      "*ZKP_dmPaperLength: IDList { DMPAPERSIZE_1 }\n"
      "*TTFS x DMPAPERSIZE_1: IDList { {\"Arial\" \"Sans\"} {\"Times\" \"Serif\"} {\"Bad\"} }\n"
      "*CloseUI\n"
      "*DeviceFonts: IDList { {\"Courier\" 5} {\"Gothic\" 9} }\n"
      "*FontCartridge: IDList {\n {\"One\" 1}\n {\"\" 2} {\"Three\" 3} }\n");
  ASSERT_NE(header, nullptr);
  const std::vector<ItemNode*> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 3u);

  // A PickPage block keeps page records where other lists keep plain value records; the margins
  // hang from each page as a list of their own.
  auto* page_a = Ptr<PageValueRecord>(nodes[0]->values);
  ASSERT_NE(page_a, nullptr);
  EXPECT_EQ(page_a->value.get(), a);
  auto* m1 = Ptr<MarginRecord>(page_a->margins);
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(m1->resolution, 600);
  EXPECT_EQ(m1->orientation, static_cast<int16_t>(Ui("DMORIENTATION_PORTRAIT")));
  // "ZKP_dmCopies True" becomes a condition on the margins, with the symbol of the field and the
  // value 1. A statement without this pair leaves the symbol at 0, as m2 shows.
  EXPECT_EQ(m1->condition_symbol, Sym("ZKP_dmCopies"));
  EXPECT_EQ(m1->condition_value, 1);
  EXPECT_EQ(std::vector<int32_t>({m1->left, m1->top, m1->printable_width, m1->printable_length, m1->paper_width,
                                  m1->paper_length}),
            std::vector<int32_t>({1, 2, 3, 4, 5, 6}));
  // The statements with resolution 0 and with the unknown orientation add nothing, so the
  // landscape record follows directly.
  auto* m2 = Ptr<MarginRecord>(m1->next);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(m2->resolution, 300);
  EXPECT_EQ(m2->condition_symbol, 0);
  // Only one number is given, so left is 7 and the numbers that are missing read as 0.
  EXPECT_EQ(m2->left, 7);
  EXPECT_EQ(m2->top, 0);
  EXPECT_EQ(m2->next.get(), 0u);
  auto* page_b = Ptr<PageValueRecord>(page_a->next);
  EXPECT_EQ(page_b->value.get(), b);
  // The millimetre statement fills the page record itself and not a margin record.
  EXPECT_EQ(page_b->paper_width, 2100);
  EXPECT_EQ(page_b->paper_length, 2970);

  auto* slot_a = Ptr<SlotValueRecord>(nodes[1]->values);
  ASSERT_EQ(slot_a->paper_count, 2);
  EXPECT_EQ(Ptr<uint16_t>(slot_a->papers)[0], Ui("DMPAPERSIZE_5"));
  EXPECT_EQ(Ptr<uint16_t>(slot_a->papers)[1], Ui("DMPAPERSIZE_7"));
  auto* slot_b = Ptr<SlotValueRecord>(slot_a->next);
  // One unknown name discards the whole paper list: the count is 0 rather than 1, although the
  // first name is valid.
  EXPECT_EQ(slot_b->paper_count, 0);
  EXPECT_EQ(slot_b->papers.get(), 0u);

  auto* font = Ptr<FontValueRecord>(nodes[2]->values);
  // An entry needs both a name and a substitute, so {"Bad"} is not counted.
  ASSERT_EQ(font->pair_count, 2);
  // Names and substitutes are two parallel arrays; the same index in both gives one pair.
  EXPECT_STREQ(Ptr<char*>(font->names)[1], "Times");
  EXPECT_STREQ(Ptr<char*>(font->substitutes)[0], "Sans");

  ASSERT_EQ(header->device_font_count, 2);
  // The header links an array of pointers to entries, not a list, so device_font_count is the only
  // bound for the index.
  auto** device = Ptr<FontListEntry*>(header->device_fonts);
  EXPECT_EQ(device[0]->font_id, 5);
  EXPECT_EQ(Text(device[1]->name), "Gothic");
  ASSERT_EQ(header->cartridge_font_count, 1);  // the entry without a name ends the list
  EXPECT_EQ(Text(Ptr<FontListEntry*>(header->cartridge_fonts)[0]->name), "One");
}

TEST_F(UiKeywordsTest, FontFillNeverPassesTheCount) {
  // The count stops at the first closing brace after a pair; the texts hold
  // braces that a looser fill would take for more pairs.
  CompiledDescription* header = Parse(
      "*OpenUI *ZKP_dmPaperLength: FontTbl\n"
      "*ZKP_dmPaperLength: IDList { DMPAPERSIZE_1 }\n"
      "*TTFS x DMPAPERSIZE_1: IDList { {\"A\" \"B\"} } {\"C\" \"D\"} {\"E\" \"F\"}\n"
      "*CloseUI\n"
      "*DeviceFonts: IDList { {\"x}\" 1 {\"y\" 2} {\"z\" 3} }\n");
  ASSERT_NE(header, nullptr);
  // Only the pair inside the braces of the IDList counts. The two pairs behind its closing brace
  // must not be written, as the arrays have no room for them.
  EXPECT_EQ(Ptr<FontValueRecord>(Nodes()[0]->values)->pair_count, 1);
  // The first text has a brace inside its quotation marks, so only the upper bound is checked:
  // filling more entries than were counted would write past the array.
  EXPECT_LE(header->device_font_count, 1);
}

TEST_F(UiKeywordsTest, AllocationFailuresRecordNothingAndLeakNothing) {
  const std::string text =
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*ZKP_dmPaperSize DMPAPERSIZE_1: \"A\"\n"
      "*OptionCommand: {\"a\" \"b\"}\n*CloseUI\n*CommandString 1: \"x\"\n"
      "*CommandGroup: JobStart { Command : Judge1 { Type : FontType } Else { Type : FontType } }\n"
      "*DeviceFonts: IDList { {\"C\" 1} }\n*UIResDLLName: \"r.dll\"\n";
  // Each turn lets one more allocation succeed before the failure, so the failure moves step by
  // step through the parse of a text that uses many record types.
  for (int successes = 0; successes < 60; ++successes) {
    standin::InjectAllocationFailure(successes);
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    standin::InjectAllocationFailure(0, 0);
    // The state may be null or only partly built, and both must be accepted. It never reaches
    // state_, so it is freed here, and the heap count in TearDown reports anything left over.
    FreeParseState(state);
  }
}

// A variant's or base's OptionCommand record stays while any node links it
// and goes with the last (ASan sees a record freed too early, the leak check
// one kept too long).
TEST_F(UiKeywordsTest, OptionCommandRecordsLiveWhileANodeLinksThem) {
  Parse(
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*OptionCommand: {\"a\"}\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 2: PickOne\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 3: PickOne\n*CloseUI\n"
      // A second block of the base item reaches the first block's node.
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*OptionCommand: {\"b\"}\n*CloseUI\n"
      // A second block of variant 2 is a node of its own whose statements
      // reach the first node of variant 2.
      "*OpenUI *ZKP_dmPaperSize 2: PickOne\n*OptionCommand: {\"c\"}\n*OptionCommand: {\"d\"}\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 4: PickOne\n*CloseUI\n");
  const std::vector<ItemNode*> nodes = Nodes();
  // The blocks in order: base, variant 2, variant 3, second base block, second block of variant 2,
  // variant 4.
  ASSERT_EQ(nodes.size(), 6u);
  auto first_text = [](const ItemNode* node) {
    return node->option_command.get() == 0 ? std::string("<none>")
                                           : Text(Ptr<OptionCommand>(node->option_command)->first_text);
  };
  EXPECT_EQ(first_text(nodes[0]), "b");
  // The statement with "c" reached this node first and "d" then replaced it. No other node linked
  // the "c" record, so it has to be freed at that moment.
  EXPECT_EQ(first_text(nodes[1]), "d");
  EXPECT_EQ(first_text(nodes[2]), "a");  // still linked after the base moved on
  EXPECT_EQ(first_text(nodes[3]), "<none>");  // a fresh node of its own
  // Later variants copy the base's record of the time.
  EXPECT_EQ(nodes[4]->option_command.get(), nodes[0]->option_command.get());
  EXPECT_EQ(nodes[5]->option_command.get(), nodes[0]->option_command.get());
}

// The node lists are built through lookups and tails rather than walks;
// the image of a description of many blocks is the one the walks built,
// byte for byte (size and FNV-1a digest taken from that build).
TEST_F(UiKeywordsTest, ManyBlocksCompileToTheImageTheyAlwaysGave) {
  const std::string text = tqdx::testkit::VariantBlocks(600);
  ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
  ASSERT_NE(state, nullptr);
  // The parse state is not freed by this test afterwards, and the heap count still has to match,
  // so the state passes to BuildCompiledImage with this call.
  unsigned char* image = BuildCompiledImage(state);
  ASSERT_NE(image, nullptr);
  // The image begins with the description record, whose total_size gives the number of bytes to
  // digest.
  const auto size = static_cast<size_t>(RecordAt<CompiledDescription>(image, 0)->total_size.get());
  uint64_t digest = 0xcbf29ce484222325ull;
  // The byte is mixed in before the multiplication. The other order would be FNV-1 and give
  // another digest.
  for (size_t i = 0; i < size; ++i) digest = (digest ^ image[i]) * 0x100000001b3ull;
  FreeCompiledImage(image);
  // Checked apart from the digest, so a failure shows whether the image changed its length or only
  // its content.
  EXPECT_EQ(size, 78976u);
  EXPECT_EQ(digest, 0x4dcc42af8ee8fb8aull);
}

}  // namespace

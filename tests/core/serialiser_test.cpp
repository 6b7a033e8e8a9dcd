/*
 * Compiles printer description text into one contiguous image block and checks its sizes, bytes
 * and structure. The usual path is text to parse tree, tree to a block whose links are offsets,
 * then a fix-up that turns those offsets into addresses inside the same block. Offset checks and
 * validation therefore come before the fix-up, and walks through links come after it. A text
 * reader flattens a fixed-up image into a string with list positions instead of addresses, so
 * images at different addresses can be compared. The fixture owns the blocks and compares the
 * count of live heap blocks at the end, so a leaked parse tree or image fails the test that caused
 * it. Further cases cover shared records, oversized counts, very deep nesting, blocks that are too
 * small and failed allocations.
 */
#include "code64/common/model/serialiser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_validator.h"
#include "code64/common/model/rule_compiler.h"
#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/win32.h"

namespace {

// Value names used below: DMPAPERSIZE_1 48, _3 51, _5 52, _7 53;
// DMORIENTATION_PORTRAIT 2026, _LANDSCAPE 2027; TDMJOBCLASP_OFF 0,
// _PASSTHROUGH 1. Items: dmOrientation 7, dmPaperSize 8, dmCopies 12,
// tdmJobclasp 727.

// One description using every UI type and every rule keyword.
const char kEveryKeyword[] =
    "*FileVersion: \"2.05\"\n"
    "*UIResDLLName: \"res.dll\"\n"
    "*ExcDepDLLName: \"dep.dll\"\n"
    "*Judge 1=Portrait: ZKP_dmOrientation == DMORIENTATION_PORTRAIT\n"
    "*Judge 2=Clasp: ZKP_tdmJobclasp != TDMJOBCLASP_OFF\n"
    "*Judge 3: Portrait && ZKP_tdmJobclasp\n"
    "*Item 4=Values: { { TDMJOBCLASP_OFF Portrait NULL Clasp } { TDMJOBCLASP_PASSTHROUGH NULL Judge3 NULL } }\n"
    "*Action 5: { ZKP_tdmJobclasp 1 ZKP_dmCopies 3 }\n"
    "*Transact 7: { Clasp Action5 NULL Action99 }\n"
    "*AlertAction 8: { IDOKBUTTON Transact7 }\n"
    "*Alert 9: { Portrait ZKP_ScaleIllegalMessage MB_ICONQUESTION MB_YESNO AlertDialog AlertAction8 }\n"
    "*Exclusive: { { ZKP_tdmJobclasp Clasp Judge3 Values Alert9 Transact7 NULL Portrait } }\n"
    "*Exclusive: { { ZKP_dmOrientation NULL Portrait Item99 NULL Transact7 Transact7 NULL } }\n"
    "*OpenUI *ZKP_dmPaperSize: PickOne\n"
    "*ZKP_dmPaperSize: IDList { {DMPAPERSIZE_1 \"A4\"} {DMPAPERSIZE_3 \"B5\"} DMPAPERSIZE_5 }\n"
    "*DefaultZKP_dmPaperSize: DMPAPERSIZE_3\n"
    "*OptionCommand: {\"@PJL A\" \"@PJL B\"}\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmPaperSize 2: PickOne\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_tdmJobclasp: PickMany\n"
    "*ZKP_tdmJobclasp TDMJOBCLASP_OFF: \"off\"\n"
    "*ZKP_tdmJobclasp TDMJOBCLASP_PASSTHROUGH: \"pass\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmOrientation: Boolean\n"
    "*ZKP_dmOrientation True: \"on\"\n"
    "*ZKP_dmOrientation False: \"off\"\n"
    "*DefaultZKP_dmOrientation: True\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmCopies: Numeric\n"
    "*NumericValue: 7 \"1 50 10 99 6 7 3 4\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_tdmDspUnit: String\n"
    "*StringValue: 32 ASCII |Password\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmPaperLength: PickPage | TypeUnknown\n"
    "*ZKP_dmPaperLength: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
    "*PageValue x DMPAPERSIZE_1: 600 DMORIENTATION_PORTRAIT ZKP_dmCopies True \"1 2 3 4 5 6\"\n"
    "*PageValue x DMPAPERSIZE_1: 300 DMORIENTATION_LANDSCAPE \"7 8\"\n"
    "*PageMMValue x DMPAPERSIZE_3: \"2100 2970\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmPaperWidth: PickSlot\n"
    "*ZKP_dmPaperWidth: IDList { {DMPAPERSIZE_1 \"tray\"} DMPAPERSIZE_3 }\n"
    "*SlotPaper x DMPAPERSIZE_1: { DMPAPERSIZE_5 DMPAPERSIZE_7 }\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmScale: FontTbl\n"
    "*ZKP_dmScale: IDList { DMPAPERSIZE_1 }\n"
    "*TTFS x DMPAPERSIZE_1: IDList { {\"Arial\" \"Sans\"} {\"Times\" \"Serif\"} }\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmDefaultSource: Identity *ZKP_dmPaperSize\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmColor: TypeUnknown\n"
    "*ZKP_dmColor True: \"kept out\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_tdmServerLogCode: PickOne\n"
    "*ZKP_tdmServerLogCode TDMJOBCLASP_OFF: \"log\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_RADIOLIST_1: Boolean\n"
    "*CloseUI\n"
    "*CommandString 1: \"@PJL SET A=1\"\n"
    "*CommandString 2: \"x<00>y\"\n"
    "*CommandGroup: JobStart {\n"
    "  Type : GroupType ZKP_dmCopies 2\n"
    "  Type : StringType 1\n"
    "  Type : StringType 5\n"
    "  Command : Clasp { Type : FontType } Else { Type : StringType 2 }\n"
    "}\n"
    "*CommandGroup: PageEnd { Command : Judge3 { Type : StringType 1 } ElseIf : Judge1 { Type : FontType } }\n"
    "*DeviceFonts: IDList { {\"Courier\" 5} {\"Gothic\" 9} }\n"
    "*FontCartridge: IDList { {\"One\" 1} }\n";

// The header lies at offset 0 of the block, so this works both before and after the fix-up.
const CompiledDescription* HeaderOf(const unsigned char* block) { return RecordAt<CompiledDescription>(block, 0); }
// The stored size is a signed 32-bit field; it is widened here so that offset arithmetic in the
// tests is done in 64 bits.
uint64_t SizeOf(const unsigned char* block) { return static_cast<uint64_t>(HeaderOf(block)->total_size.get()); }
// Reads a raw link field by its offset, for checks on an image whose links are still offsets and
// can't be followed as addresses.
uint64_t U64At(const unsigned char* block, uint64_t offset) { return LoadU64(block + offset); }

::testing::AssertionResult Validates(const unsigned char* block, uint64_t size) {
  // The tests run the validator while the links are still offsets, so call this before
  // FixUpDescription. On failure the message carries the fault name and the offset where it was
  // found.
  const ImageVerdict verdict = ValidateCompiledImage(std::span<const unsigned char>(block, size));
  if (verdict.valid()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ImageFaultName(verdict.fault) << " at " << verdict.offset;
}

// Falls back to the decimal id when the table has no row or the row has no name, so an unexpected
// id still shows up in a text comparison instead of crashing the test.
std::string SymbolName(int16_t id) {
  const SymbolRow* row = FindSymbolById(id);
  return row != nullptr && row->name != nullptr ? std::string(row->name) : std::to_string(id);
}

// Reads a fixed-up image into text: records by their place in their lists,
// never by address, so two images of one description read the same. Every
// link must land inside the image.
class ImageText {
 public:
  // The size comes from the image's own header, so total_size must be set before a reader is made;
  // the bounds checks below rest on it.
  explicit ImageText(const unsigned char* block) : base_(block), size_(SizeOf(block)) {}

  // Collects the nodes and rules first and prints afterwards, because a line can refer to a later
  // record: node 0 of the large description prints "values=as node2". An ImageText is meant for
  // one call, as a second would append the same records to the two vectors again.
  std::string Read() {
    const CompiledDescription* h = HeaderOf(base_);
    std::string out = "version " + Narrow(h->file_version, 16) + "\n";
    out += "dlls " + Wide(h->ui_res_dll_name) + " " + Wide(h->exc_dep_dll_name) + "\n";
    for (const ItemNode* n = Follow<ItemNode>(h->node_list); n != nullptr; n = Follow<ItemNode>(n->next)) {
      nodes_.push_back(n);
    }
    // Nodes print the place of their exclusive rule, so this list must be complete before the
    // first call of Node.
    for (const ExclusiveRule* r = Follow<ExclusiveRule>(h->exclusive_rules); r != nullptr;
         r = Follow<ExclusiveRule>(r->next)) {
      rules_.push_back(r);
    }
    for (size_t i = 0; i < nodes_.size(); ++i) out += "node " + std::to_string(i) + " " + Node(i) + "\n";
    for (int slot = 0; slot < kNodeSlotCount; ++slot) {
      // A zero slot means that no node holds that item; such slots are left out to keep the
      // expected text short.
      if (h->node_slots[slot].get() != 0) {
        out += "slot " + std::to_string(NodeSlotItem(slot)) + "=" + NodeRef(h->node_slots[slot]) + "\n";
      }
    }
    for (const ExclusiveRule* r : rules_) out += "rule " + Rule(r) + "\n";
    // Pairs the link fields with the keywords of the description. The order here fixes the order
    // of the lines in the output, whatever the order of the CommandGroup statements.
    const std::pair<const char*, const LeU64*> groups[] = {{"JobStart", &h->job_start},   {"JobEnd", &h->job_end},
                                                           {"DocReset", &h->doc_reset},   {"PageStart", &h->page_start},
                                                           {"PageEnd", &h->page_end}};
    for (const auto& [name, field] : groups) {
      if (field->get() != 0) out += std::string(name) + " " + Group(*field) + "\n";
    }
    // Printed even when both lists are empty, as "fonts [] []".
    out += "fonts " + Fonts(h->device_fonts, h->device_font_count) + " " +
           Fonts(h->cartridge_fonts, h->cartridge_font_count) + "\n";
    return out;
  }

 private:
  // Turns a link of a fixed-up image into a pointer after checking that the whole record fits in
  // the block. A zero link is a plain end of list and gives null quietly; a link outside adds a
  // test failure and also gives null, so the loops that use it stop. Pass the byte count when the
  // target is an array or a record larger than T.
  template <typename T>
  const T* Follow(uint64_t link, uint64_t bytes = sizeof(T)) {
    if (link == 0) return nullptr;
    const auto at = reinterpret_cast<uintptr_t>(base_);
    // The lower bound excludes the header, since no link may lead back into it. The order of the
    // tests matters: the distance is compared with the size first, so the last subtraction can't
    // wrap. With a size of 1000 and a link 990 bytes in, 10 bytes remain and a 16-byte record is
    // refused.
    if (link < at + kHeaderSize || link - at > size_ || bytes > size_ - (link - at)) {
      ADD_FAILURE() << "link outside the image";
      return nullptr;
    }
    return LinkTarget<T>(link);
  }
  // A zero link prints as a bare dash and an empty string as two quotes, so a text that was not
  // given differs from one that is empty.
  std::string Text(uint64_t link) {
    const char* text = Follow<char>(link, 1);
    if (text == nullptr) return "-";
    // The scan is limited to the bytes left in the block, so a string without a terminator can't
    // lead the reader past the end.
    const auto length = strnlen(text, static_cast<size_t>(base_ + size_ - reinterpret_cast<const unsigned char*>(text)));
    return "\"" + std::string(text, length) + "\"";
  }
  // Stops at the first zero unit or after count units, so a field filled to its last unit needs no
  // terminator. Keeps the low byte of a unit, which is enough for the ASCII names used here.
  static std::string Narrow(const LeU16* chars, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && chars[i].get() != 0; ++i) out.push_back(static_cast<char>(chars[i].get()));
    return out;
  }
  std::string Wide(uint64_t link) {
    const auto* chars = Follow<LeU16>(link, 2);
    return chars == nullptr ? "-" : Narrow(chars, 64);
  }
  // Prints a condition as it is stored, with operands before their operator. "Portrait &&
  // ZKP_tdmJobclasp" comes out as "(i7 2026 == i727 &&)": the cells of the named Judge are copied
  // in, then the item, then the operator. The table is indexed by operator code 1 to 9.
  std::string Cells(uint64_t link) {
    static const char* const kOps[] = {"?", "==", "!=", "&&", "||", "!", ">", "<", ">=", "<="};
    if (link == 0) return "-";
    std::string out = "(";
    // Cells lie side by side without links, so the address of the next one is passed through
    // Follow as if it were a link; this gives each step the bounds check.
    for (const ConditionCell* c = Follow<ConditionCell>(link); c != nullptr; c = Follow<ConditionCell>(AddressLink(c + 1))) {
      if (c->kind == kCellOperator && c->value == kOpEnd) return out + ")";
      // The opening bracket already counts as one character, so a length above 1 means that a cell
      // has been printed.
      if (out.size() > 1) out += " ";
      if (c->kind == kCellItem) out += "i" + std::to_string(c->value.get());
      if (c->kind == kCellConstant) out += std::to_string(c->value.get());
      if (c->kind == kCellOperator) out += c->value >= 1 && c->value <= 9 ? kOps[c->value.get()] : "op?";
    }
    // Reached when the run of cells leaves the image before an end operator; Follow has then
    // already recorded the failure.
    return out + "...";
  }
  // Callers pass a nonzero link. It must equal the address of a node on the list, so a link into
  // the middle of a record fails even though it lies inside the image.
  std::string NodeRef(uint64_t link) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (AddressLink(nodes_[i]) == link) return "node" + std::to_string(i);
    }
    ADD_FAILURE() << "a link to no node";
    return "?";
  }
  // Unlike a node reference, a zero link is allowed here, because a node without an exclusive rule
  // is normal.
  std::string RuleRef(uint64_t link) {
    if (link == 0) return "-";
    for (size_t i = 0; i < rules_.size(); ++i) {
      if (AddressLink(rules_[i]) == link) return "rule" + std::to_string(i);
    }
    ADD_FAILURE() << "a link to no rule";
    return "?";
  }

  // Describes one node on one line. Records shared with another node are printed as a reference to
  // that node, so the text shows the sharing itself and not just equal contents.
  std::string Node(size_t index) {
    const ItemNode* n = nodes_[index];
    std::string out = SymbolName(n->symbol_id) + " key=" + std::to_string(n->shared_key.get()) +
                      " item=" + std::to_string(n->item.get()) + " type=" + std::to_string(n->type_word.get()) +
                      " default=" + std::to_string(n->default_index.get()) + " rule=" + RuleRef(n->exclusive_rule);
    out += " command=";
    if (n->option_command.get() == 0) {
      out += "-";
    } else {
      // Looks for an earlier node with the same link. The first node in list order prints the
      // texts and later ones print "as nodeN", which would change if the writer stored a second
      // copy.
      size_t earlier = 0;
      while (earlier < index && nodes_[earlier]->option_command.get() != n->option_command.get()) ++earlier;
      if (earlier < index) {
        out += "as node" + std::to_string(earlier);
      } else if (const auto* c = Follow<OptionCommand>(n->option_command)) {
        out += "[" + Text(c->first_text) + " " + Text(c->second_text) + "]";
      }
    }
    out += " values=";
    if (n->values.get() == 0) return out + "-";
    // A node with a nonzero shared key has no values of its own. Its link must equal that of a
    // node with key 0; merely equal contents in another record would not match.
    if (n->shared_key != 0) {
      for (size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i]->shared_key == 0 && nodes_[i]->values.get() == n->values.get()) {
          return out + "as node" + std::to_string(i);
        }
      }
      ADD_FAILURE() << "shared values of no node";
      return out + "?";
    }
    // The type word can carry more than the layout of the records: 8449 for "PickPage |
    // TypeUnknown" is 257 plus the 8192 that TypeUnknown has alone. The list below is chosen by
    // the reduced type.
    return out + Values(UiTypeOf(n->type_word), n->values);
  }

  // Boolean, Numeric and String nodes have a single record with a layout of their own, while the
  // remaining types have a linked list. The type must match the one the image was written with,
  // since the record itself does not say what it is.
  std::string Values(uint16_t type, uint64_t link) {
    if (type == 0x004) {
      const auto* r = Follow<BooleanRecord>(link);
      return r == nullptr ? "?" : "bool " + std::to_string(r->default_value.get()) + " " + Text(r->true_text) + " " +
                                      Text(r->false_text);
    }
    if (type == 0x008) {
      const auto* r = Follow<NumericRecord>(link);
      if (r == nullptr) return "?";
      std::string out = "numeric";
      for (int32_t v : {int32_t{r->number1}, int32_t{r->number2}, r->default_value.get(), r->minimum.get(),
                        r->maximum.get(), int32_t{r->number6}, int32_t{r->number7}, int32_t{r->multiplier},
                        int32_t{r->divisor}}) {
        out += " " + std::to_string(v);
      }
      return out;
    }
    if (type == 0x010) {
      const auto* r = Follow<StringRecord>(link);
      return r == nullptr ? "?" : "string " + std::to_string(r->default_value.get()) + " " +
                                      std::to_string(r->max_length.get()) + " " + std::to_string(r->string_type.get()) +
                                      " " + std::to_string(r->show_flags.get());
    }
    std::string out = "[";
    // Page, slot and font records begin with the common list record and are longer. Checking with
    // the size for this type is what makes the casts inside the loop valid for the whole record.
    for (const auto* r = Follow<ListValueRecord>(link, ValueRecordSize(type)); r != nullptr;
         r = Follow<ListValueRecord>(r->next, ValueRecordSize(type))) {
      if (out.size() > 1) out += ", ";
      out += std::to_string(r->value.get()) + " " + Text(r->text);
      if (type == kUiPickPage) {
        const auto* page = reinterpret_cast<const PageValueRecord*>(r);
        out += " " + std::to_string(page->paper_width.get()) + "x" + std::to_string(page->paper_length.get());
        // A page value can have several margin records, one for each matching PageValue statement.
        // A value given by PageMMValue has a paper size and no margins, so it prints as
        // "2100x2970" alone.
        for (const auto* m = Follow<MarginRecord>(page->margins); m != nullptr; m = Follow<MarginRecord>(m->next)) {
          std::string margin;
          for (int32_t v : {int32_t{m->resolution}, int32_t{m->orientation}, int32_t{m->condition_symbol},
                            int32_t{m->condition_value}, m->left.get(), m->top.get(), m->printable_width.get(),
                            m->printable_length.get(), m->paper_width.get(), m->paper_length.get()}) {
            margin += (margin.empty() ? "" : " ") + std::to_string(v);
          }
          out += " <" + margin + ">";
        }
      } else if (type == kUiPickSlot) {
        const auto* slot = reinterpret_cast<const SlotValueRecord*>(r);
        out += " {";
        // Papers are 2-byte values in one array, hence twice the count. A slot without a SlotPaper
        // statement gives null here and prints empty braces.
        const auto* papers = Follow<LeU16>(slot->papers, 2 * static_cast<uint64_t>(slot->paper_count.get()));
        for (int32_t i = 0; papers != nullptr && i < slot->paper_count; ++i) {
          out += (i > 0 ? " " : "") + std::to_string(papers[i].get());
        }
        out += "}";
      } else if (type == kUiFontTbl) {
        const auto* font = reinterpret_cast<const FontValueRecord*>(r);
        // Names and substitutes are two parallel arrays of 8-byte links; entry i of one belongs to
        // entry i of the other, so both must be present before the loop runs.
        const uint64_t bytes = 8 * static_cast<uint64_t>(font->pair_count.get());
        const auto* names = Follow<LeU64>(font->names, bytes);
        const auto* substitutes = Follow<LeU64>(font->substitutes, bytes);
        for (int32_t i = 0; names != nullptr && substitutes != nullptr && i < font->pair_count; ++i) {
          out += " " + Text(names[i]) + ">" + Text(substitutes[i]);
        }
      }
    }
    return out + "]";
  }

  // Prints "i727=1" for item 727 set to 1, with "p" in place of "i" when the entry's target is
  // marked as a page. An empty list gives an empty string, which is how an action that does not
  // exist appears.
  std::string Assignments(uint64_t link) {
    std::string out;
    for (const auto* a = Follow<AssignmentEntry>(link); a != nullptr; a = Follow<AssignmentEntry>(a->next)) {
      out += std::string(out.empty() ? "" : " ") + (a->target_is_page != 0 ? "p" : "i") +
             std::to_string(a->target.get()) + "=" + std::to_string(a->value.get());
    }
    return out;
  }
  std::string Transacts(uint64_t link) {
    std::string out = "[";
    for (const auto* t = Follow<TransactEntry>(link); t != nullptr; t = Follow<TransactEntry>(t->next)) {
      // A zero condition is printed as "always". "{ Clasp Action5 NULL Action99 }" therefore gives
      // a conditional entry followed by "always -> " with nothing after it, as Action99 is not
      // defined.
      out += (out.size() > 1 ? "; " : "") + (t->condition.get() == 0 ? std::string("always") : Cells(t->condition)) +
             " -> " + Assignments(t->assignments);
    }
    return out + "]";
  }
  // The eight names of an Exclusive entry are, in order, the item, excluded, greyed, per-value
  // list, alerts, first transacts, second transacts and lock. Lock is thus last in the statement
  // but printed before the value list.
  std::string Rule(const ExclusiveRule* r) {
    std::string out = SymbolName(r->symbol_id) + " excluded" + Cells(r->excluded) + " greyed" + Cells(r->greyed) +
                      " lock" + Cells(r->lock) + " values[";
    for (const auto* v = Follow<PerValueEntry>(r->per_value); v != nullptr; v = Follow<PerValueEntry>(v->next)) {
      // The three conditions are written without a separator, so a dash marks an empty place:
      // "0:(i7 2026 ==)-(i727 0 !=)" has excluded and lock set and no greyed condition.
      out += std::to_string(v->value.get()) + ":" + Cells(v->excluded) + Cells(v->greyed) + Cells(v->lock) + " ";
    }
    out += "] alerts[";
    for (const auto* a = Follow<AlertEntry>(r->alerts); a != nullptr; a = Follow<AlertEntry>(a->next)) {
      out += Cells(a->condition) + " message " + std::to_string(a->message_id.get()) + " icon " +
             std::to_string(a->icon.get()) + " buttons " + std::to_string(a->buttons.get()) + " kind " +
             std::to_string(a->alert_kind.get());
      // An alert has its own list of answers, and each answer leads to a list of transacts of the
      // same form as those of the rule itself.
      for (const auto* x = Follow<AlertActionEntry>(a->actions); x != nullptr; x = Follow<AlertActionEntry>(x->next)) {
        out += " answer " + SymbolName(x->answer) + " runs " + Transacts(x->transacts);
      }
    }
    return out + "] first" + Transacts(r->transacts1) + " second" + Transacts(r->transacts2);
  }

  // Group and Branch call each other, so the call depth follows the nesting of the groups. That
  // suits the short descriptions read here; the test with 100000 levels walks its image in a loop
  // instead.
  std::string Group(uint64_t link) {
    const auto* g = Follow<CommandGroup>(link);
    if (g == nullptr) return "?";
    std::string out = (g->condition.get() == 0 ? std::string() : "if" + Cells(g->condition) + " ") + "{" +
                      Branch(g->main_branch) + "}";
    // An ElseIf has no form of its own: it is a nested group with a condition inside the else
    // branch, and prints as "else {if(...) {...}}".
    if (g->else_branch.get() != 0) out += " else {" + Branch(g->else_branch) + "}";
    return out;
  }
  std::string Branch(uint64_t link) {
    std::string out;
    for (const auto* e = Follow<GroupEntry>(link); e != nullptr; e = Follow<GroupEntry>(e->next)) {
      out += out.empty() ? "" : " ";
      switch (e->kind.get()) {
        case kEntryItemCommand: {
          // The common head only tells the kind. Following the same address again as the longer
          // entry type checks that the rest of that entry also lies in the image.
          const auto* item = Follow<ItemCommandEntry>(AddressLink(e));
          out += SymbolName(item->symbol_id) + "/" + std::to_string(item->variant.get());
          break;
        }
        case kEntryCommandString: {
          const auto* s = Follow<StringCommandEntry>(AddressLink(e));
          // The length, not a terminator, decides how much is printed, because a command string
          // may contain zero bytes. "@PJL SET A=1" has 12 characters and is stored with 13, and
          // "x<00>y" is stored with 4. A StringType number without a CommandString has length 0
          // and no text, printed as "0:-".
          const char* text = Follow<char>(s->text, s->length);
          out += "string " + std::to_string(s->length.get()) + ":" +
                 (text == nullptr ? "-" : std::string(text, static_cast<size_t>(s->length.get())));
          break;
        }
        case kEntryNestedGroup:
          out += Group(Follow<NestedGroupEntry>(AddressLink(e))->group);
          break;
        case kEntryFonts:
          out += "fonts";
          break;
        default:
          out += "?";
      }
    }
    return out;
  }
  // The link leads to an array of 8-byte links, one for each font, and not to the entries
  // themselves. The count comes from the header, so the array is checked for its full length
  // first.
  std::string Fonts(uint64_t link, int32_t count) {
    std::string out = "[";
    const auto* array = Follow<LeU64>(link, 8 * static_cast<uint64_t>(count));
    for (int32_t i = 0; array != nullptr && i < count; ++i) {
      const auto* entry = Follow<FontListEntry>(array[i]);
      if (entry != nullptr) out += (i > 0 ? " " : "") + std::to_string(entry->font_id.get()) + ":" + Text(entry->name);
    }
    return out + "]";
  }

  const unsigned char* base_;
  uint64_t size_;
  std::vector<const ItemNode*> nodes_;
  std::vector<const ExclusiveRule*> rules_;
};

class SerialiserTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // Taken after the base class has set up, so blocks that it holds belong to the starting count
    // and are not taken for leaks.
    live_ = standin::LiveHeapBlocks();
  }
  void TearDown() override {
    // The blocks must go before the count is compared, and the comparison must come before the
    // base class tears down and changes the count. Since this runs for each test, a tree or image
    // left behind shows up here without a check in the test.
    for (unsigned char* block : blocks_) FreeCompiledImage(block);
    EXPECT_EQ(standin::LiveHeapBlocks(), live_);
    MachineRootTest::TearDown();
  }

  // The caller owns the returned tree. BuildCompiledImage and SerialiseDescription take it over
  // and free it, also when they fail; a test that merely inspects the tree must call
  // FreeParseState.
  static ParseState* Parse(const std::string& text) {
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    // EXPECT and not ASSERT, because the fatal form needs a function that returns void. Callers
    // that use the state must check it themselves.
    EXPECT_NE(state, nullptr);
    return state;
  }
  // The image of a description, checked by the validator; freed with the test.
  unsigned char* Build(const std::string& text) {
    unsigned char* block = BuildCompiledImage(Parse(text));
    EXPECT_NE(block, nullptr);
    if (block == nullptr) return nullptr;
    blocks_.push_back(block);
    // Has to happen here, while the links are still offsets, as the caller may fix up the block
    // straight away.
    EXPECT_TRUE(Validates(block, SizeOf(block)));
    return block;
  }
  // A second block holding the same bytes, as read back from a file.
  unsigned char* Copy(const unsigned char* block) {
    // Take the copy before the fix-up. Afterwards the links are addresses, and a byte copy would
    // still lead into the first block.
    auto* copy = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, SizeOf(block)));
    std::memcpy(copy, block, SizeOf(block));
    blocks_.push_back(copy);
    return copy;
  }
  // The block must have been fixed up: the reader takes nonzero links as addresses and reports
  // plain offsets as links outside the image.
  static std::string Read(unsigned char* fixed_up) { return ImageText(fixed_up).Read(); }

  long live_ = 0;
  std::vector<unsigned char*> blocks_;
};

TEST_F(SerialiserTest, BytesWrittenEqualTheSizesAndTheImageValidates) {
  const char* cases[] = {
      kEveryKeyword,
      // Rules only reached through a command group.
      "*Judge 1: ZKP_dmOrientation == 1\n*CommandGroup: JobEnd { Command : Judge1 { Type : FontType } }\n",
      // Three nodes share one OptionCommand record; a type without value
      // records got a record during the parse.
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*OptionCommand: {\"a\" \"bcdefghij\"}\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 2: PickOne\n*CloseUI\n*OpenUI *ZKP_dmPaperSize 3: PickOne\n*CloseUI\n"
      "*OpenUI *ZKP_dmColor: TypeUnknown\n*ZKP_dmColor True: \"t\"\n*CloseUI\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    ParseState* state = Parse(text);
    ASSERT_NE(state, nullptr);
    // The header and the three regions make up the block size. The option command records shared
    // by several nodes are counted for each node at this stage, which the surplus on the next line
    // accounts for.
    const uint64_t size = kHeaderSize + SizeRuleRegion(state) + SizeItemRegion(state) + SizeStringRegion(state);
    const uint64_t surplus = SizeSharedOptionCommandSurplus(state);
    // The writer leaves the surplus at the end of the block untouched, so the memory must start as
    // zeros for the byte comparison with the built image to hold up to the last byte.
    auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    blocks_.push_back(block);
    // Calling the serialiser directly means that the total size must be put in the tree's header
    // first; it is copied to the image from there.
    state->header->total_size = static_cast<int32_t>(size);
    // Returns the bytes really written, which is less than the block size when an option command
    // is shared. This call also frees the tree, so state must not be used after it.
    EXPECT_EQ(SerialiseDescription(block, size, state), size - surplus);
    EXPECT_TRUE(Validates(block, size));

    // The build gives the same bytes.
    const unsigned char* built = Build(text);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(SizeOf(built), size);
    // Compares the whole size, including the unused tail, so two builds of one description are
    // equal byte for byte.
    EXPECT_EQ(std::memcmp(built, block, size), 0);
  }
}

TEST_F(SerialiserTest, FixedUpImageHoldsTheDescription) {
  unsigned char* block = Build(kEveryKeyword);
  ASSERT_NE(block, nullptr);
  FixUpDescription(block);
  // Some values to check by hand: default=1 is the position of DMPAPERSIZE_3 in the list 1, 3, 5,
  // not its value 51. Item 8 has two nodes, and slot 8 holds the one with key 0. The alert's icon
  // 32 and buttons 4 are the Win32 values of MB_ICONQUESTION and MB_YESNO. Changing the order of
  // statements in the description changes the node numbers throughout.
  const char expected[] =
      "version \"2.05\"\n"
      "dlls res.dll dep.dll\n"
      // Shared-values nodes that follow a node with values of their own move
      // to the head, the latest first; then the nodes with values of their
      // own in statement order. The variant shows the OptionCommand record
      // it shares with its base.
      "node 0 ZKP_dmDefaultSource key=18 item=13 type=4097 default=1 rule=- command=- values=as node2\n"
      "node 1 ZKP_dmPaperSize key=2 item=8 type=1 default=1 rule=- command=[\"@PJL A\" \"@PJL B\"] "
      "values=as node2\n"
      "node 2 ZKP_dmPaperSize key=0 item=8 type=1 default=1 rule=- command=as node1 "
      "values=[48 \"A4\", 51 \"B5\", 52 -]\n"
      "node 3 ZKP_tdmJobclasp key=0 item=727 type=2 default=0 rule=rule0 command=- "
      "values=[0 \"off\", 1 \"pass\"]\n"
      "node 4 ZKP_dmOrientation key=0 item=7 type=4 default=0 rule=rule1 command=- "
      "values=bool 1 \"on\" \"off\"\n"
      "node 5 ZKP_dmCopies key=0 item=12 type=8 default=0 rule=- command=- values=numeric 7 1 50 10 99 6 7 3 4\n"
      "node 6 ZKP_tdmDspUnit key=0 item=171 type=16 default=0 rule=- command=- values=string 0 32 2 256\n"
      "node 7 ZKP_dmPaperLength key=0 item=9 type=8449 default=0 rule=- command=- "
      "values=[48 - 0x0 <600 2026 22 1 1 2 3 4 5 6> <300 2027 0 0 7 8 0 0 0 0>, 51 - 2100x2970]\n"
      "node 8 ZKP_dmPaperWidth key=0 item=10 type=513 default=0 rule=- command=- "
      "values=[48 \"tray\" {52 53}, 51 - {}]\n"
      "node 9 ZKP_dmScale key=0 item=11 type=1025 default=0 rule=- command=- "
      "values=[48 - \"Arial\">\"Sans\" \"Times\">\"Serif\"]\n"
      "node 10 ZKP_dmColor key=0 item=15 type=8192 default=0 rule=- command=- values=-\n"
      "node 11 ZKP_tdmServerLogCode key=0 item=10001 type=1 default=0 rule=- command=- values=[0 \"log\"]\n"
      "node 12 ZKP_RADIOLIST_1 key=0 item=1631 type=4 default=0 rule=- command=- values=-\n"
      // Node 10 (TypeUnknown) keeps no records; item 1631 has no slot.
      "slot 7=node4\nslot 8=node2\nslot 9=node7\nslot 10=node8\nslot 11=node9\nslot 12=node5\nslot 13=node0\n"
      "slot 15=node10\nslot 171=node6\nslot 10001=node11\nslot 727=node3\n"
      // References to missing statements (Item99, Action99) are empty.
      "rule ZKP_tdmJobclasp excluded(i727 0 !=) greyed(i7 2026 == i727 &&) lock(i7 2026 ==) "
      "values[0:(i7 2026 ==)-(i727 0 !=) 1:-(i7 2026 == i727 &&)- ] "
      "alerts[(i7 2026 ==) message 409 icon 32 buttons 4 kind 3 answer IDOKBUTTON runs "
      "[(i727 0 !=) -> i727=1 i12=3; always -> ]] "
      "first[(i727 0 !=) -> i727=1 i12=3; always -> ] second[]\n"
      "rule ZKP_dmOrientation excluded- greyed(i7 2026 ==) lock- values[] alerts[] "
      "first[(i727 0 !=) -> i727=1 i12=3; always -> ] second[(i727 0 !=) -> i727=1 i12=3; always -> ]\n"
      "JobStart {ZKP_dmCopies/2 string 13:@PJL SET A=1\0 string 0:- "
      "if(i727 0 !=) {fonts} else {string 4:x\0y\0}}\n"
      "PageEnd {if(i7 2026 == i727 &&) {string 13:@PJL SET A=1\0} else {if(i7 2026 ==) {fonts}}}\n"
      "fonts [5:\"Courier\" 9:\"Gothic\"] [1:\"One\"]\n";
  // The expected text contains zero bytes from the command strings, so it can't be built as a C
  // string, which would end at the first of them. Subtracting 1 drops just the final terminator.
  EXPECT_EQ(Read(block), std::string(expected, sizeof(expected) - 1));
}

TEST_F(SerialiserTest, CopiedBlockFixesUpToTheSameStructure) {
  unsigned char* block = Build(kEveryKeyword);
  ASSERT_NE(block, nullptr);
  // Copied while the links are offsets; both blocks are then fixed up on their own, each against
  // its own address.
  unsigned char* copy = Copy(block);
  // The fix-up works in place and returns the block itself as the header type.
  EXPECT_EQ(FixUpDescription(block), reinterpret_cast<CompiledDescription*>(block));
  FixUpDescription(copy);
  // Each reading fails when a link leaves its own block.
  const std::string original = Read(block);
  EXPECT_EQ(Read(copy), original);
  // Guards against two readings that agree because both broke off early: the second rule must
  // really have been reached.
  EXPECT_NE(original.find("rule ZKP_dmOrientation"), std::string::npos);
}

TEST_F(SerialiserTest, ExclusiveRulesNamingOneTransactShareOneConvertedList) {
  unsigned char* block = Build(
      "*Judge 1: ZKP_dmOrientation == 1\n"
      "*Action 2: { ZKP_dmCopies 4 }\n"
      "*Transact 3: { Judge1 Action2 NULL Action2 }\n"
      "*Exclusive: { { ZKP_dmOrientation NULL NULL NULL NULL Transact3 Transact3 NULL }"
      " { ZKP_dmCopies NULL NULL NULL NULL NULL Transact3 NULL } }\n"
      "*OpenUI *ZKP_dmCopies: Numeric\n*CloseUI\n");
  ASSERT_NE(block, nullptr);
  const uint64_t first = HeaderOf(block)->exclusive_rules;
  // The rules lie next to each other, so the second one is found by its size without following a
  // link.
  const uint64_t second = first + sizeof(ExclusiveRule);
  const uint64_t list = U64At(block, first + offsetof(ExclusiveRule, transacts1));
  // Before the fix-up the header's link to the rules is a plain offset, while the links to
  // transact lists carry a tag. Three fields with the same tagged value show that the list was
  // written once.
  EXPECT_TRUE(IsTaggedOffset(list));
  EXPECT_EQ(U64At(block, first + offsetof(ExclusiveRule, transacts2)), list);
  EXPECT_EQ(U64At(block, second + offsetof(ExclusiveRule, transacts2)), list);

  const CompiledDescription* image = FixUpDescription(block);
  const auto* rule = LinkTarget<ExclusiveRule>(image->exclusive_rules);
  const auto* next = LinkTarget<ExclusiveRule>(rule->next);
  // After the fix-up the next link must agree with the adjacent layout that the offsets above
  // relied on.
  ASSERT_EQ(next, rule + 1);
  EXPECT_EQ(next->next.get(), 0u);
  EXPECT_EQ(rule->transacts2.get(), rule->transacts1.get());
  EXPECT_EQ(next->transacts2.get(), rule->transacts1.get());
  // Converted once: both entries and both assignment lists lead to the same
  // records inside the block.
  const auto* entry = LinkTarget<TransactEntry>(rule->transacts1);
  // Removing the tag from the original link gives the offset that the fixed-up address must stand
  // for.
  ASSERT_EQ(reinterpret_cast<const unsigned char*>(entry), block + TaggedLinkOffset(list));
  const auto* second_entry = LinkTarget<TransactEntry>(entry->next);
  ASSERT_EQ(second_entry, entry + 1);
  EXPECT_EQ(second_entry->next.get(), 0u);
  // Both entries of Transact3 name Action2, the first under Judge1 and the second without a
  // condition, so their assignment links must be equal as well.
  EXPECT_EQ(second_entry->assignments.get(), entry->assignments.get());
  const auto* assignment = LinkTarget<AssignmentEntry>(entry->assignments);
  EXPECT_EQ(assignment->target.get(), 12);
  EXPECT_EQ(assignment->value.get(), 4);
  EXPECT_EQ(LinkTarget<ConditionCell>(entry->condition)[0].value.get(), 7);
}

TEST_F(SerialiserTest, WithoutRuleStatementsTheItemRegionStartsAfterTheHeader) {
  const unsigned char* block = Build("*OpenUI *ZKP_dmCopies: Numeric\n*NumericValue: \"1 2 3\"\n*CloseUI\n");
  ASSERT_NE(block, nullptr);
  // One value record and one node and nothing else: no texts are given, so the string region adds
  // no bytes.
  EXPECT_EQ(SizeOf(block), kHeaderSize + sizeof(NumericRecord) + sizeof(ItemNode));
  EXPECT_EQ(HeaderOf(block)->exclusive_rules.get(), 0u);
  // The value record is written before the node that uses it, so the node starts one NumericRecord
  // after the header and its values link leads back to the start of the region.
  EXPECT_EQ(HeaderOf(block)->node_list.get(), kHeaderSize + sizeof(NumericRecord));
  EXPECT_EQ(U64At(block, kHeaderSize + sizeof(NumericRecord) + offsetof(ItemNode, values)), kHeaderSize);
  // The quoted numbers start at the record's second number, followed by the default, the minimum
  // and the maximum. For "1 2 3" the default is therefore 2.
  EXPECT_EQ(LoadI32(block + kHeaderSize + offsetof(NumericRecord, default_value)), 2);
}

TEST_F(SerialiserTest, JudgesWithoutExclusiveKeepTheirCellsForCommandGroups) {
  unsigned char* block = Build(
      "*Judge 1: ZKP_dmOrientation == 1\n"
      "*Judge 2=Clasp: ZKP_tdmJobclasp == 1\n"
      "*CommandGroup: JobStart { Command : Clasp { Type : FontType } }\n");
  ASSERT_NE(block, nullptr);
  // "item == constant" takes four cells: the item, the constant, the operator and the end mark.
  const uint64_t judge_bytes = 4 * sizeof(ConditionCell);
  EXPECT_EQ(HeaderOf(block)->exclusive_rules.get(), 0u);
  // The cells of both Judges open the rule region; the nested group's
  // condition names the second.
  EXPECT_EQ(LoadI16(block + kHeaderSize + 2), 7);
  // The statement itself gives an outer group without a condition. Its branch holds a nested
  // entry, and the condition sits on the group that this entry links to, so three links are
  // followed to reach it. These are plain offsets and can be added to block directly.
  const uint64_t outer = HeaderOf(block)->job_start;
  const uint64_t nested_entry = U64At(block, outer + offsetof(CommandGroup, main_branch));
  const uint64_t nested = U64At(block, nested_entry + offsetof(NestedGroupEntry, group));
  EXPECT_EQ(U64At(block, outer + offsetof(CommandGroup, condition)), 0u);
  // The first Judge fills judge_bytes from the end of the header, so the second starts right
  // behind it. Links to conditions carry the tag, hence the comparison with a tagged link.
  EXPECT_EQ(U64At(block, nested + offsetof(CommandGroup, condition)), MakeTaggedLink(kHeaderSize + judge_bytes));
  FixUpDescription(block);
  EXPECT_NE(Read(block).find("JobStart {if(i727 1 ==) {fonts}}"), std::string::npos);
}

TEST_F(SerialiserTest, NodeListOrderAndSlots) {
  struct Case {
    const char* text;
    const char* nodes;  // symbol/key per node in image order
    const char* slots;
  };
  // Trace of the second case: the statements give DefaultSource/18, PaperSize/0, PaperSize/2,
  // Copies/0, Copies/3, DefaultSource/0. The keys 2 and 3 follow a node with key 0, so they move
  // to the front as 3, 2. Key 18 came before any such node and stays next, then the three nodes
  // with key 0 keep their order as nodes 3, 4 and 5, which is what the slots name.
  const Case cases[] = {
      // An Identity node alone occupies its item's slot and shares the
      // values of the node it names.
      {"*OpenUI *ZKP_dmPaperSize: PickOne\n*ZKP_dmPaperSize DMPAPERSIZE_1: \"A\"\n*CloseUI\n"
       "*OpenUI *ZKP_dmDefaultSource: Identity *ZKP_dmPaperSize\n*CloseUI\n",
       "ZKP_dmDefaultSource/18=node1 ZKP_dmPaperSize/0 ", "8=node1 13=node0 "},
      // Moved nodes first (latest first), then the shared nodes that led
      // the list, then the own nodes; an own node takes the slot from an
      // earlier shared node. The Identity node named a key without a node,
      // so the record the parse gave it stays out of the image.
      {"*OpenUI *ZKP_dmDefaultSource: Identity *ZKP_dmPaperSize\n*CloseUI\n"
       "*OpenUI *ZKP_dmPaperSize: PickOne\n*ZKP_dmPaperSize DMPAPERSIZE_1: \"A\"\n*CloseUI\n"
       "*OpenUI *ZKP_dmPaperSize 2: PickOne\n*CloseUI\n"
       "*OpenUI *ZKP_dmCopies: Boolean\n*CloseUI\n"
       "*OpenUI *ZKP_dmCopies 3: Boolean\n*CloseUI\n"
       "*OpenUI *ZKP_dmDefaultSource: PickOne\n*ZKP_dmDefaultSource True: \"t\"\n*CloseUI\n",
       "ZKP_dmCopies/3 ZKP_dmPaperSize/2=node3 ZKP_dmDefaultSource/18 ZKP_dmPaperSize/0 ZKP_dmCopies/0 "
       "ZKP_dmDefaultSource/0 ",
       "8=node3 12=node4 13=node5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char* block = Build(c.text);
    ASSERT_NE(block, nullptr);
    const CompiledDescription* image = FixUpDescription(block);
    std::vector<const ItemNode*> nodes;
    for (auto* n = LinkTarget<ItemNode>(image->node_list); n != nullptr; n = LinkTarget<ItemNode>(n->next)) {
      nodes.push_back(n);
    }
    // Gives "?" for a slot that leads to no node on the list, which makes the text comparison fail
    // with a readable result.
    auto index_of = [&](uint64_t link) {
      for (size_t i = 0; i < nodes.size(); ++i) {
        if (AddressLink(nodes[i]) == link) return std::to_string(i);
      }
      return std::string("?");
    };
    std::string order;
    for (const ItemNode* n : nodes) {
      order += SymbolName(n->symbol_id) + "/" + std::to_string(n->shared_key.get());
      // The suffix is added when a node with key 0 has the same values link. A shared node with a
      // zero link gets none, as with Copies/3, whose base has no values.
      if (n->shared_key != 0 && n->values.get() != 0) {
        for (size_t i = 0; i < nodes.size(); ++i) {
          if (nodes[i]->shared_key == 0 && nodes[i]->values.get() == n->values.get()) order += "=node" + std::to_string(i);
        }
      }
      order += " ";
    }
    EXPECT_EQ(order, c.nodes);
    std::string slots;
    for (int slot = 0; slot < kNodeSlotCount; ++slot) {
      if (image->node_slots[slot].get() != 0) {
        slots += std::to_string(NodeSlotItem(slot)) + "=node" + index_of(image->node_slots[slot]) + " ";
      }
    }
    EXPECT_EQ(slots, c.slots);
  }
}

TEST_F(SerialiserTest, VariantLinksItsBaseOptionCommandRecord) {
  const std::string text =
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*OptionCommand: {\"base one\" \"base two\"}\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 2: PickOne\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 3: PickOne\n*OptionCommand: {\"own\"}\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperSize 4: PickOne\n*CloseUI\n";
  ParseState* state = Parse(text);
  ASSERT_NE(state, nullptr);
  // Variants 2 and 4 share the base's record; it is written once.
  EXPECT_EQ(SizeSharedOptionCommandSurplus(state), 2 * (sizeof(OptionCommand) + 16 + 16));
  // Sizing does not take over the tree, so it is freed here; the image below comes from a second
  // parse of the same text.
  FreeParseState(state);

  unsigned char* block = Build(text);
  ASSERT_NE(block, nullptr);
  const CompiledDescription* image = FixUpDescription(block);
  std::vector<const ItemNode*> nodes;  // image order: variants 4, 3, 2, then the base
  for (auto* n = LinkTarget<ItemNode>(image->node_list); n != nullptr; n = LinkTarget<ItemNode>(n->next)) {
    nodes.push_back(n);
  }
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]->shared_key, 4);
  EXPECT_EQ(nodes[3]->shared_key, 0);
  EXPECT_EQ(nodes[0]->option_command.get(), nodes[3]->option_command.get());
  EXPECT_EQ(nodes[2]->option_command.get(), nodes[3]->option_command.get());
  // Variant 3 gave its own OptionCommand and must not be linked to the base's record, though it
  // lies between two variants that are.
  EXPECT_NE(nodes[1]->option_command.get(), nodes[3]->option_command.get());
  const auto* shared = LinkTarget<OptionCommand>(nodes[3]->option_command);
  EXPECT_STREQ(LinkTarget<char>(shared->first_text), "base one");
  EXPECT_STREQ(LinkTarget<char>(shared->second_text), "base two");
  const auto* own = LinkTarget<OptionCommand>(nodes[1]->option_command);
  EXPECT_STREQ(LinkTarget<char>(own->first_text), "own");
  // A command with one text leaves the second link zero instead of pointing to an empty string.
  EXPECT_EQ(own->second_text.get(), 0u);
}

TEST_F(SerialiserTest, OddPaperCountLeavesLaterRecordsUnalignedAndAllReadsRight) {
  unsigned char* block = Build(
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*ZKP_dmPaperSize DMPAPERSIZE_1: \"A\"\n"
      "*OptionCommand: {\"x\"}\n*CloseUI\n"
      "*OpenUI *ZKP_dmPaperWidth: PickSlot\n*ZKP_dmPaperWidth: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
      "*SlotPaper x DMPAPERSIZE_1: { DMPAPERSIZE_5 }\n"
      "*SlotPaper x DMPAPERSIZE_3: { DMPAPERSIZE_5 DMPAPERSIZE_7 }\n*CloseUI\n"
      "*Judge 1: ZKP_dmOrientation == 1\n*CommandGroup: JobStart { Command : Judge1 { Type : FontType } }\n");
  ASSERT_NE(block, nullptr);
  const uint64_t first_node = HeaderOf(block)->node_list;
  // One paper and two papers make three 2-byte values, or 6 bytes, which pushes the following
  // records off a 4-byte boundary. The two checks make sure that the case really arises, since the
  // reading below would prove little on an aligned image.
  EXPECT_NE(first_node % 4, 0u);
  EXPECT_NE(HeaderOf(block)->job_start.get() % 4, 0u);
  FixUpDescription(block);
  EXPECT_EQ(Read(block),
            "version \n"
            "dlls - -\n"
            "node 0 ZKP_dmPaperSize key=0 item=8 type=1 default=0 rule=- command=[\"x\" -] values=[48 \"A\"]\n"
            "node 1 ZKP_dmPaperWidth key=0 item=10 type=513 default=0 rule=- command=- "
            "values=[48 - {52}, 51 - {52 53}]\n"
            "slot 8=node0\nslot 10=node1\n"
            "JobStart {if(i7 1 ==) {fonts}}\n"
            "fonts [] []\n");
}

TEST_F(SerialiserTest, ActionDefaultReadsTheDescriptionSoFar) {
  // The word Default is resolved while the Action statement is parsed. Action 1 stands before the
  // nodes and Action 2 after them, so the same request for dmPaperSize gives 0 in the first and 52
  // in the second.
  ParseState* state = Parse(
      "*Action 1: { ZKP_dmPaperSize Default }\n"
      "*OpenUI *ZKP_dmPaperSize: PickOne\n*ZKP_dmPaperSize: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 DMPAPERSIZE_5 }\n"
      "*DefaultZKP_dmPaperSize: DMPAPERSIZE_5\n*CloseUI\n"
      "*OpenUI *ZKP_dmOrientation: Boolean\n*DefaultZKP_dmOrientation: True\n*CloseUI\n"
      "*OpenUI *ZKP_dmCopies: Numeric\n*NumericValue: \"1 37 2 40\"\n*CloseUI\n"
      "*OpenUI *ZKP_tdmDspUnit: String\n*DefaultZKP_tdmDspUnit: DMPAPERSIZE_3\n*CloseUI\n"
      "*OpenUI *ZKP_RADIOLIST_1: PickOne\n*ZKP_RADIOLIST_1: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
      "*DefaultZKP_RADIOLIST_1: DMPAPERSIZE_3\n*CloseUI\n"
      "*OpenUI *ZKP_tdmServerLogCode: PickOne\n*ZKP_tdmServerLogCode: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
      "*DefaultZKP_tdmServerLogCode: DMPAPERSIZE_9\n*CloseUI\n"
      "*OpenUI *ZKP_dmColor: PickMany\n*ZKP_dmColor: IDList { DMPAPERSIZE_3 }\n*CloseUI\n"
      "*Action 2: { ZKP_dmPaperSize Default ZKP_dmOrientation Default ZKP_dmCopies Default "
      "ZKP_tdmDspUnit Default ZKP_RADIOLIST_1 Default ZKP_tdmServerLogCode Default ZKP_dmColor Default "
      "ZKP_dmScale Default }\n");
  ASSERT_NE(state, nullptr);
  // The list keeps statement order, so the head is Action 1 and its next is Action 2.
  const RuleStatement* before = state->rule_lists[kRuleListActions];
  ASSERT_NE(before, nullptr);
  const RuleStatement* after = before->next;
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(before, 0)->value.get(), 0);  // no node yet
  // The list default by position (RADIOLIST_1 lies outside the slot
  // ranges; a default that names no listed value is the first); Boolean,
  // Numeric and String records by their default; a PickMany item and an
  // item without a node give 0.
  const int32_t expected[] = {52, 1, 37, 51, 51, 48, 0, 0};
  // Fatal on purpose: the loop below indexes expected by the entry count and would run past the
  // array if there were more entries.
  ASSERT_EQ(after->entry_count, std::size(expected));
  for (uint32_t i = 0; i < after->entry_count; ++i) {
    EXPECT_EQ(RuleEntryAt<AssignmentEntry>(after, i)->value.get(), expected[i]) << i;
  }
  FreeParseState(state);
}

TEST_F(SerialiserTest, ImagesOutsideTheSupportedSizesAreRefused) {
  // Paper counts whose doubled sum wraps in 32 bits to a small size, and
  // one past the limit on its own.
  const int32_t cases[][2] = {{0x7FFFFFFF, 40}, {static_cast<int32_t>(kCompiledImageLimit / 2), 0}};
  for (const auto& counts : cases) {
    ParseState* state = Parse(
        "*OpenUI *ZKP_dmPaperWidth: PickSlot\n*ZKP_dmPaperWidth: IDList { DMPAPERSIZE_1 DMPAPERSIZE_3 }\n"
        "*SlotPaper x DMPAPERSIZE_1: { DMPAPERSIZE_5 }\n*SlotPaper x DMPAPERSIZE_3: { DMPAPERSIZE_5 }\n*CloseUI\n");
    ASSERT_NE(state, nullptr);
    // The links of a parse tree are already addresses, so they can be followed without a fix-up.
    auto* node = LinkTarget<ItemNode>(state->header->node_list);
    auto* first = const_cast<SlotValueRecord*>(LinkTarget<SlotValueRecord>(node->values));
    auto* second = const_cast<SlotValueRecord*>(LinkTarget<SlotValueRecord>(first->next));
    // Only the counts are changed; the paper arrays still hold one value each. The refusal has to
    // come from the size calculation, before the writer would copy papers by these counts.
    first->paper_count = counts[0];
    second->paper_count = counts[1];
    EXPECT_GT(SizeItemRegion(state), kCompiledImageLimit - kHeaderSize);
    // Refusal still takes over the tree: nothing here frees it, and the heap count at the end of
    // the test would show it.
    EXPECT_EQ(BuildCompiledImage(state), nullptr);
  }
  // Nothing beyond the header: not a block a cache file could hold.
  EXPECT_EQ(BuildCompiledImage(Parse("*FileVersion: \"1\"\n*OpenUI *NoSuchKey: PickOne\n")), nullptr);
}

// A cache file may nest command groups far deeper than a description can;
// the fix-up must not take that depth on its call stack.
TEST_F(SerialiserTest, DeeplyNestedGroupsOfACacheFileFixUpWithoutRecursion) {
  constexpr int kDepth = 100000;
  // The innermost group holds one plain font entry, and each of the other kDepth - 1 groups holds
  // one nested entry. The sum is exact, which the writer's position confirms later.
  const uint64_t size = kHeaderSize + sizeof(GroupEntry) + sizeof(CommandGroup) +
                        uint64_t{kDepth - 1} * (sizeof(NestedGroupEntry) + sizeof(CommandGroup));
  auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  ASSERT_NE(block, nullptr);
  blocks_.push_back(block);
  // Put appends a record and returns its offset. Writing starts behind the header, so the header
  // is filled in separately at the end.
  ImageWriter writer(std::span<unsigned char>(block, size));
  GroupEntry fonts{};
  fonts.kind = kEntryFonts;
  CommandGroup group{};
  group.main_branch = writer.Put(fonts);
  uint64_t inner = writer.Put(group);
  // Built from the inside out, because a group needs the offset of its content before it can be
  // written. The same group variable is reused; just its main branch changes, and the condition
  // and else links stay zero.
  for (int level = 1; level < kDepth; ++level) {
    NestedGroupEntry entry{};
    entry.head.kind = kEntryNestedGroup;
    entry.group = inner;
    group.main_branch = writer.Put(entry);
    inner = writer.Put(group);
  }
  ASSERT_EQ(writer.position(), size);
  auto* header = RecordAt<CompiledDescription>(block, 0);
  header->total_size = static_cast<int32_t>(size);
  // After the loop inner is the offset of the outermost group, the last record in the block.
  header->page_start = inner;
  // Besides checking the hand-made image, this makes the validator go through the same depth
  // before the fix-up does.
  ASSERT_TRUE(Validates(block, size));

  const CompiledDescription* image = FixUpDescription(block);
  int depth = 0;
  const auto* g = LinkTarget<CommandGroup>(image->page_start);
  // A loop and not a recursive walk, so that the test itself does not need a stack frame for each
  // level.
  for (;;) {
    ++depth;
    const auto* entry = LinkTarget<GroupEntry>(g->main_branch);
    ASSERT_NE(entry, nullptr);
    if (entry->kind.get() != kEntryNestedGroup) {
      EXPECT_EQ(entry->kind.get(), kEntryFonts);
      break;
    }
    g = LinkTarget<CommandGroup>(reinterpret_cast<const NestedGroupEntry*>(entry)->group);
    // Checked at each level, so a link that was not converted, or was converted wrongly, stops the
    // test before it is read.
    ASSERT_GE(reinterpret_cast<const unsigned char*>(g), block + kHeaderSize);
    ASSERT_LT(reinterpret_cast<const unsigned char*>(g), block + size);
  }
  EXPECT_EQ(depth, kDepth);
}

TEST_F(SerialiserTest, TooSmallBlockStopsAtItsEndAndFreesTheTree) {
  ParseState* state = Parse(kEveryKeyword);
  ASSERT_NE(state, nullptr);
  // The surplus is taken off first because those bytes would not be written anyway. What remains
  // is the exact need, and 8 less makes the last part of the image fail to fit.
  const uint64_t size = kHeaderSize + SizeRuleRegion(state) + SizeItemRegion(state) + SizeStringRegion(state) -
                        SizeSharedOptionCommandSurplus(state) - 8;
  auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  blocks_.push_back(block);
  state->header->total_size = static_cast<int32_t>(size);
  // Zero stands for failure, not for a count of bytes. The tree is not freed here, so the heap
  // count in TearDown shows that the call did it.
  EXPECT_EQ(SerialiseDescription(block, size, state), 0u);
  // The block was allocated as zeros, so a zero size means that the header was not written. A
  // reader can thus tell an incomplete block from a finished one.
  EXPECT_EQ(HeaderOf(block)->total_size.get(), 0);  // no header without the whole image
}

TEST_F(SerialiserTest, AllocationFailureGivesNoImageAndLeaksNothing) {
  int failures = 0;
  // Lets one more allocation succeed in each round, so the failure moves through the build step by
  // step until a build completes and ends the loop.
  for (int successes = 0; successes < 16; ++successes) {
    ParseState* state = Parse(kEveryKeyword);
    ASSERT_NE(state, nullptr);
    const long before = standin::LiveHeapBlocks();
    // Set after the parse, so the failure can strike only the build. It is switched off again with
    // -1 before the results are examined.
    standin::InjectAllocationFailure(successes);
    unsigned char* block = BuildCompiledImage(state);
    standin::InjectAllocationFailure(-1);
    if (block != nullptr) {
      blocks_.push_back(block);
      EXPECT_TRUE(Validates(block, SizeOf(block)));
      break;
    }
    ++failures;
    EXPECT_LT(standin::LiveHeapBlocks(), before);  // the parse tree went too
    // Back to the starting count: neither the tree nor a partly written block is left.
    EXPECT_EQ(standin::LiveHeapBlocks(), live_);
  }
  // Without this the test would pass even if the injected failure had never reached the build.
  EXPECT_GT(failures, 0);
}

// A parse that runs out of memory anywhere fails as a whole: it never gives
// a tree with a statement missing, which would be compiled and cached.
TEST_F(SerialiserTest, ParseThatRunsOutOfMemoryAnywhereGivesNoTree) {
  const unsigned char* reference = Build(kEveryKeyword);
  ASSERT_NE(reference, nullptr);
  const std::string text = kEveryKeyword;
  int failures = 0;
  for (int successes = 0; successes < 5000; ++successes) {
    standin::InjectAllocationFailure(successes);
    // Calls the parser directly, because the Parse helper reports a null result as a test failure
    // and null is the expected result here.
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    standin::InjectAllocationFailure(-1);
    if (state == nullptr) {
      ++failures;
      // The reference image is the one block added since the start, so a higher count means that a
      // failed parse left part of its tree behind.
      EXPECT_EQ(standin::LiveHeapBlocks(), live_ + 1) << successes;  // the reference image only
      continue;
    }
    // The first parse the injection did not reach is the whole description.
    unsigned char* block = BuildCompiledImage(state);
    ASSERT_NE(block, nullptr);
    blocks_.push_back(block);
    ASSERT_EQ(SizeOf(block), SizeOf(reference)) << successes;
    // A parse that swallowed a failed allocation would return a tree with something missing;
    // comparing the compiled bytes with the reference catches that, not just a missing tree.
    EXPECT_EQ(std::memcmp(block, reference, SizeOf(block)), 0) << successes;
    break;
  }
  // The description needs many allocations, so a low count would mean that the injection did not
  // reach far into the parse.
  EXPECT_GT(failures, 20);
}

}  // namespace

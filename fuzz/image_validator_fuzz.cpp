// Cache files of compiled descriptions are read back from disk, where
// anything may lie. The check never crashes or loops, and a block it accepts
// can be walked by a reader that trusts every link: every record, text,
// array and condition it reaches lies inside the block (the block is an
// exact-size heap copy, so the sanitizer sees any read past it) and every
// list ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_validator.h"

namespace {

class TrustingReader {
 public:
  explicit TrustingReader(const std::vector<unsigned char>& image) : b_(image.data()), size_(image.size()) {}

  void ReadAll() {
    const auto* h = RecordAt<CompiledDescription>(b_, 0);
    for (uint64_t node = h->node_list; node != 0; node = RecordAt<ItemNode>(b_, node)->next) {
      Count();
      ReadNode(node);
    }
    for (const LeU64& slot : h->node_slots) {
      if (slot != 0) ReadNode(slot);
    }
    Wide(h->ui_res_dll_name);
    Wide(h->exc_dep_dll_name);
    for (uint64_t group : {h->job_start.get(), h->job_end.get(), h->doc_reset.get(), h->page_start.get(),
                           h->page_end.get()}) {
      if (group != 0) groups_.push_back(group);
    }
    while (!groups_.empty()) {
      Count();
      const uint64_t group = groups_.back();
      groups_.pop_back();
      ReadGroup(group);
    }
    ReadFonts(h->device_fonts, h->device_font_count);
    ReadFonts(h->cartridge_fonts, h->cartridge_font_count);
    for (uint64_t rule = h->exclusive_rules; rule != 0; rule = RecordAt<ExclusiveRule>(b_, rule)->next) {
      Count();
      ReadRule(rule);
    }
  }

 private:
  // One step of a list walk; more steps than the block has bytes is a loop.
  void Count() {
    if (++steps_ > size_) std::abort();
  }

  void Text(uint64_t link) {
    if (link != 0) (void)std::strlen(reinterpret_cast<const char*>(b_ + link));
  }
  void Wide(uint64_t link) {
    if (link == 0) return;
    for (const unsigned char* p = b_ + link; LoadU16(p) != 0; p += 2) {
    }
  }

  void ReadNode(uint64_t node) {
    const ItemNode* n = RecordAt<ItemNode>(b_, node);
    if (n->option_command != 0) {
      const OptionCommand* oc = RecordAt<OptionCommand>(b_, n->option_command);
      Text(oc->first_text);
      Text(oc->second_text);
    }
    if (n->exclusive_rule != 0) ReadRule(n->exclusive_rule);
    const uint16_t type = UiTypeOf(n->type_word);
    if (n->values == 0 || !HasValueRecords(type)) return;
    if (type == 0x004) {
      const BooleanRecord* r = RecordAt<BooleanRecord>(b_, n->values);
      Text(r->true_text);
      Text(r->false_text);
      return;
    }
    if (type == 0x008) {
      (void)RecordAt<NumericRecord>(b_, n->values)->maximum.get();
      return;
    }
    if (type == 0x010) {
      (void)RecordAt<StringRecord>(b_, n->values)->show_flags.get();
      return;
    }
    uint64_t steps = 0;
    for (uint64_t v = n->values; v != 0; v = RecordAt<ListValueRecord>(b_, v)->next) {
      Walk(&steps);
      Text(RecordAt<ListValueRecord>(b_, v)->text);
      if (type == kUiPickPage) {
        uint64_t margin_steps = 0;
        for (uint64_t m = RecordAt<PageValueRecord>(b_, v)->margins; m != 0; m = RecordAt<MarginRecord>(b_, m)->next) {
          Walk(&margin_steps);
          (void)RecordAt<MarginRecord>(b_, m)->paper_length.get();
        }
      } else if (type == kUiPickSlot) {
        const SlotValueRecord* r = RecordAt<SlotValueRecord>(b_, v);
        for (int32_t i = 0; i < r->paper_count; ++i) (void)LoadU16(b_ + r->papers + 2 * static_cast<uint64_t>(i));
      } else if (type == kUiFontTbl) {
        const FontValueRecord* r = RecordAt<FontValueRecord>(b_, v);
        for (int32_t i = 0; i < r->pair_count; ++i) {
          Text(LoadU64(b_ + r->names + 8 * static_cast<uint64_t>(i)));
          Text(LoadU64(b_ + r->substitutes + 8 * static_cast<uint64_t>(i)));
        }
      }
    }
  }

  void Walk(uint64_t* steps) {
    if (++*steps > size_) std::abort();
  }

  void ReadGroup(uint64_t group) {
    const CommandGroup* g = RecordAt<CommandGroup>(b_, group);
    Condition(g->condition);
    for (uint64_t branch : {g->main_branch.get(), g->else_branch.get()}) {
      uint64_t steps = 0;
      for (uint64_t e = branch; e != 0; e = RecordAt<GroupEntry>(b_, e)->next) {
        Walk(&steps);
        const uint64_t kind = RecordAt<GroupEntry>(b_, e)->kind;
        if (kind == kEntryCommandString) {
          const StringCommandEntry* s = RecordAt<StringCommandEntry>(b_, e);
          if (s->text != 0 && b_[s->text + s->length - 1] != 0) std::abort();
        } else if (kind == kEntryNestedGroup) {
          groups_.push_back(RecordAt<NestedGroupEntry>(b_, e)->group);
        } else if (kind == kEntryItemCommand) {
          (void)RecordAt<ItemCommandEntry>(b_, e)->variant.get();
        }
      }
    }
  }

  void ReadFonts(uint64_t array, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      const uint64_t entry = LoadU64(b_ + array + 8 * static_cast<uint64_t>(i));
      Text(RecordAt<FontListEntry>(b_, entry)->name);
    }
  }

  void Condition(uint64_t tagged) {
    if (tagged == 0) return;
    int depth = 0;
    for (uint64_t at = TaggedLinkOffset(tagged);; at += sizeof(ConditionCell)) {
      const ConditionCell* c = RecordAt<ConditionCell>(b_, at);
      if (c->kind == kCellOperator && c->value == kOpEnd) break;
      depth += c->kind == kCellOperator ? -1 : 1;
      if (depth < 1 || depth >= kConditionDepthLimit) std::abort();
    }
    if (depth != 1) std::abort();
  }

  template <typename T, typename F>
  void List(uint64_t tagged, F&& each) {
    uint64_t steps = 0;
    for (uint64_t link = tagged; link != 0; link = RecordAt<T>(b_, TaggedLinkOffset(link))->next) {
      Walk(&steps);
      each(RecordAt<T>(b_, TaggedLinkOffset(link)));
    }
  }

  void Transacts(uint64_t tagged) {
    List<TransactEntry>(tagged, [&](const TransactEntry* t) {
      Condition(t->condition);
      List<AssignmentEntry>(t->assignments, [](const AssignmentEntry* a) { (void)a->value.get(); });
    });
  }

  void ReadRule(uint64_t rule) {
    const ExclusiveRule* r = RecordAt<ExclusiveRule>(b_, rule);
    Condition(r->excluded);
    Condition(r->greyed);
    Condition(r->lock);
    List<PerValueEntry>(r->per_value, [&](const PerValueEntry* p) {
      Condition(p->excluded);
      Condition(p->greyed);
      Condition(p->lock);
    });
    List<AlertEntry>(r->alerts, [&](const AlertEntry* a) {
      Condition(a->condition);
      List<AlertActionEntry>(a->actions, [&](const AlertActionEntry* x) { Transacts(x->transacts); });
    });
    Transacts(r->transacts1);
    Transacts(r->transacts2);
  }

  const unsigned char* b_;
  uint64_t size_;
  uint64_t steps_ = 0;
  std::vector<uint64_t> groups_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> image(data, data + size);
  // Most mutations change the length; keeping the size field equal to it
  // (for even lengths; odd ones keep their field) lets them reach the checks
  // behind the size test.
  if (image.size() >= offsetof(CompiledDescription, total_size) + 4 && (size & 1) == 0) {
    StoreI32(image.data() + offsetof(CompiledDescription, total_size), static_cast<int32_t>(image.size()));
  }
  const ImageVerdict verdict = ValidateCompiledImage(image);
  if (verdict.valid()) TrustingReader(image).ReadAll();
  return 0;
}

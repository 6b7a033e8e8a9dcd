#include "code64/common/model/image_validator.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "code64/common/model/compiled_format.h"

namespace {

enum class RecordKind : uint8_t {
  kHeader,
  kNode,
  kOptionCommand,
  kListValue,
  kPageValue,
  kSlotValue,
  kFontValue,
  kMargin,
  kBoolean,
  kNumeric,
  kString,
  kPaperArray,
  kLinkArray,
  kText,
  kCountedText,
  kWideText,
  kGroup,
  kGroupEntry,
  kFontArray,
  kFontEntry,
  kExclusiveRule,
  kCondition,
  kPerValue,
  kAssignment,
  kTransact,
  kAlertAction,
  kAlert,
};

enum class Claim { kNew, kSeen, kSeenInWalk, kConflict };

// Pending work of the rule region: a tagged link field and what it names.
struct RuleWork {
  RecordKind kind;
  uint64_t field;
};

uint64_t RuleRecordSize(RecordKind kind) {
  switch (kind) {
    case RecordKind::kPerValue:
      return sizeof(PerValueEntry);
    case RecordKind::kAssignment:
      return sizeof(AssignmentEntry);
    case RecordKind::kTransact:
      return sizeof(TransactEntry);
    case RecordKind::kAlertAction:
      return sizeof(AlertActionEntry);
    case RecordKind::kAlert:
      return sizeof(AlertEntry);
    default:
      return sizeof(ConditionCell);
  }
}

// What the validator knows of the records it has claimed: for every byte
// of the block whether a record holds it (one bit a byte), and for every
// record its kind, end and walk by its start (an open-addressing table,
// never more than half full). Work and memory grow with the block's size;
// there is no allocation per record. Offsets fit in 32 bits: blocks are
// smaller than 2 GiB.
class ExtentTable {
 public:
  struct Extent {
    uint32_t key;  // start + 1; 0 marks a free slot
    uint32_t end;
    uint32_t walk;
    RecordKind kind;
  };

  explicit ExtentTable(uint64_t block_size) : block_size_(block_size), held_((block_size + 63) / 64, 0) {
    size_t slots = 64;
    while (slots < block_size / 32 && slots < (size_t{1} << 20)) slots *= 2;
    slots_.resize(slots);
  }

  // The record that starts at `start`; none for a start outside the block
  // (any 64-bit link may be asked about).
  const Extent* Find(uint64_t start) const {
    if (start >= block_size_) return nullptr;
    const uint32_t key = static_cast<uint32_t>(start + 1);
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Extent& slot = slots_[i];
      if (slot.key == 0) return nullptr;
      if (slot.key == key) return &slot;
    }
  }

  // True when a byte of [start, end) is held by a record already (for an
  // empty range: the byte at start), or lies outside the block.
  bool AnyHeld(uint64_t start, uint64_t end) const {
    if (end > block_size_ || start >= block_size_) return true;
    if (start >= end) return start / 64 < held_.size() && (held_[start / 64] >> (start % 64) & 1) != 0;
    for (uint64_t at = start; at < end;) {
      const uint64_t span = std::min<uint64_t>(64 - at % 64, end - at);
      if ((held_[at / 64] & Mask(at, span)) != 0) return true;
      at += span;
    }
    return false;
  }

  // A record of [start, end) whose bytes no record holds yet.
  void Add(uint64_t start, uint64_t end, RecordKind kind, uint32_t walk) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Insert(Extent{static_cast<uint32_t>(start + 1), static_cast<uint32_t>(end), walk, kind});
    for (uint64_t at = start; at < end;) {
      const uint64_t span = std::min<uint64_t>(64 - at % 64, end - at);
      held_[at / 64] |= Mask(at, span);
      at += span;
    }
    if (start > 0 && start < first_after_zero_) first_after_zero_ = start;
  }

  // The lowest start above 0 of the records claimed so far; `none` when
  // there is none.
  uint64_t FirstStartAfterZero(uint64_t none) const {
    return first_after_zero_ == UINT64_MAX ? none : first_after_zero_;
  }

 private:
  static uint64_t Mask(uint64_t at, uint64_t span) {
    return (span == 64 ? ~uint64_t{0} : ((uint64_t{1} << span) - 1)) << (at % 64);
  }
  size_t Home(uint32_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 24) & (slots_.size() - 1);
  }
  void Insert(const Extent& extent) {
    size_t i = Home(extent.key);
    while (slots_[i].key != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = extent;
    ++count_;
  }
  void Grow() {
    std::vector<Extent> old(slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Extent& slot : old) {
      if (slot.key != 0) Insert(slot);
    }
  }

  uint64_t block_size_;
  std::vector<uint64_t> held_;
  std::vector<Extent> slots_;
  size_t count_ = 0;
  uint64_t first_after_zero_ = UINT64_MAX;
};

class Validator {
 public:
  explicit Validator(std::span<const unsigned char> image)
      : b_(image.data()), size_(image.size()), extents_(image.size()) {}

  ImageVerdict Run() {
    if (CheckHeader() && CheckNodes() && CheckGroups() && CheckFonts() && CheckDllNames() && CheckSlots() &&
        CheckSharedValues()) {
      // The rule region ends where the first item- or string-region record
      // starts (after the header, which is the first extent).
      rule_end_ = extents_.FirstStartAfterZero(size_);
      if (CheckExclusiveRules() && CheckNodeRuleLinks()) CheckRuleWork();
    }
    return verdict_;
  }

 private:
  using Extent = ExtentTable::Extent;

  bool Fail(ImageFault fault, uint64_t at) {
    if (verdict_.valid()) verdict_ = ImageVerdict{fault, at};
    return false;
  }

  uint64_t U64(uint64_t at) const { return LoadU64(b_ + at); }
  int32_t I32(uint64_t at) const { return LoadI32(b_ + at); }
  int16_t I16(uint64_t at) const { return LoadI16(b_ + at); }
  uint32_t NewWalk() { return ++walks_; }

  // Records the bytes [start, start + size) as a record of the kind. A
  // record of the same kind and size at the same start was claimed before.
  Claim ClaimExtent(uint64_t start, uint64_t size, RecordKind kind, uint32_t walk) {
    if (const Extent* seen = extents_.Find(start)) {
      if (seen->kind == kind && seen->end == start + size) {
        return seen->walk == walk ? Claim::kSeenInWalk : Claim::kSeen;
      }
      return Claim::kConflict;
    }
    if (extents_.AnyHeld(start, start + size)) return Claim::kConflict;
    extents_.Add(start, start + size, kind, walk);
    return Claim::kNew;
  }

  const Extent* ExtentAt(uint64_t start, RecordKind kind) const {
    const Extent* extent = extents_.Find(start);
    return extent != nullptr && extent->kind == kind ? extent : nullptr;
  }

  // The target of a non-zero link must lie after the header and inside the
  // block.
  bool InRange(uint64_t link, uint64_t field) {
    if (link >= size_) return Fail(ImageFault::kLinkOutOfRange, field);
    if (link < kHeaderSize) return Fail(ImageFault::kLinkIntoHeader, field);
    return true;
  }

  // A plain link to a record of `size` bytes; 0 passes with *target 0.
  bool PlainTarget(uint64_t field, uint64_t size, uint64_t* target) {
    *target = U64(field);
    if (*target == 0) return true;
    if (!InRange(*target, field)) return false;
    if (size > size_ - *target) return Fail(ImageFault::kRecordPastEnd, field);
    return true;
  }

  // A tagged link to a rule-region record of `size` bytes.
  bool TaggedTarget(uint64_t field, uint64_t size, uint64_t* target) {
    const uint64_t link = U64(field);
    *target = 0;
    if (link == 0) return true;
    if (!IsTaggedOffset(link)) return Fail(ImageFault::kBadTaggedLink, field);
    const uint64_t offset = TaggedLinkOffset(link);
    if (!InRange(offset, field)) return false;
    if (offset % 4 != 0) return Fail(ImageFault::kMisalignedTarget, field);
    if (size > size_ - offset) return Fail(ImageFault::kRecordPastEnd, field);
    if (offset + size > rule_end_) return Fail(ImageFault::kOutsideRuleRegion, field);
    *target = offset;
    return true;
  }

  // Claims a record that only one link may reach.
  bool ClaimOwned(uint64_t start, uint64_t size, RecordKind kind, uint32_t walk) {
    switch (ClaimExtent(start, size, kind, walk)) {
      case Claim::kNew:
        return true;
      case Claim::kSeenInWalk:
        return Fail(ImageFault::kListCycle, start);
      case Claim::kSeen:
        return Fail(ImageFault::kSharedRecord, start);
      case Claim::kConflict:
        break;
    }
    return Fail(ImageFault::kOverlap, start);
  }

  // An 8-bit text with its NUL; `required` refuses a link of 0.
  bool Text(uint64_t field, bool required) {
    const uint64_t link = U64(field);
    if (link == 0) return required ? Fail(ImageFault::kMissingLink, field) : true;
    if (!InRange(link, field)) return false;
    if (ExtentAt(link, RecordKind::kText) != nullptr) return true;
    const void* nul = std::memchr(b_ + link, 0, size_ - link);
    if (nul == nullptr) return Fail(ImageFault::kTextUnterminated, link);
    const uint64_t end = static_cast<uint64_t>(static_cast<const unsigned char*>(nul) - b_) + 1;
    if (ClaimExtent(link, end - link, RecordKind::kText, 0) == Claim::kConflict) {
      return Fail(ImageFault::kOverlap, link);
    }
    return true;
  }

  // A wide text with its terminator, at an even offset (it is handed out as
  // char16_t text once fixed up).
  bool WideText(uint64_t field) {
    const uint64_t link = U64(field);
    if (link == 0) return true;
    if (!InRange(link, field)) return false;
    if (link % 2 != 0) return Fail(ImageFault::kMisalignedTarget, field);
    uint64_t end = 0;
    for (uint64_t at = link; at + 2 <= size_; at += 2) {
      if (LoadU16(b_ + at) == 0) {
        end = at + 2;
        break;
      }
    }
    if (end == 0) return Fail(ImageFault::kTextUnterminated, link);
    if (ClaimExtent(link, end - link, RecordKind::kWideText, 0) == Claim::kConflict) {
      return Fail(ImageFault::kOverlap, link);
    }
    return true;
  }

  // The text of a command-string entry: `length` bytes ending with the NUL.
  bool CountedText(uint64_t length_field, uint64_t text_field) {
    const uint64_t length = U64(length_field);
    const uint64_t link = U64(text_field);
    if (link == 0) return length == 0 ? true : Fail(ImageFault::kBadTextLength, length_field);
    if (!InRange(link, text_field)) return false;
    if (length == 0 || length > size_ - link) return Fail(ImageFault::kBadTextLength, length_field);
    if (b_[link + length - 1] != 0) return Fail(ImageFault::kTextUnterminated, link);
    if (ClaimExtent(link, length, RecordKind::kCountedText, 0) == Claim::kConflict) {
      return Fail(ImageFault::kOverlap, link);
    }
    return true;
  }

  // An array of `count` elements of `element` bytes (count from a 32-bit
  // field). A count of 0 needs no array; its link, when set, still lies in
  // the block. *target is the array, 0 when there are no elements.
  bool CountedArray(uint64_t count_field, uint64_t link_field, uint64_t element, uint64_t* target,
                    uint64_t* count) {
    *target = 0;
    const int32_t n = I32(count_field);
    if (n < 0) return Fail(ImageFault::kBadCount, count_field);
    *count = static_cast<uint64_t>(n);
    const uint64_t link = U64(link_field);
    if (n == 0) {
      if (link == 0) return true;
      if (link > size_) return Fail(ImageFault::kLinkOutOfRange, link_field);
      if (link < kHeaderSize) return Fail(ImageFault::kLinkIntoHeader, link_field);
      return true;
    }
    if (link == 0) return Fail(ImageFault::kMissingLink, link_field);
    if (!InRange(link, link_field)) return false;
    if (*count > (size_ - link) / element) return Fail(ImageFault::kBadCount, count_field);
    *target = link;
    return true;
  }

  // ---- header

  bool CheckHeader() {
    if (size_ <= kHeaderSize) return Fail(ImageFault::kTooSmall, 0);
    const int32_t total = I32(offsetof(CompiledDescription, total_size));
    if (total < 0 || static_cast<uint64_t>(total) != size_) {
      return Fail(ImageFault::kSizeMismatch, offsetof(CompiledDescription, total_size));
    }
    bool terminated = false;
    for (size_t i = 0; i <= kFileVersionMaxLength && !terminated; ++i) terminated = LoadU16(b_ + 2 * i) == 0;
    if (!terminated) return Fail(ImageFault::kTextUnterminated, 0);
    ClaimExtent(0, kHeaderSize, RecordKind::kHeader, 0);
    return true;
  }

  // ---- item region

  bool CheckNodes() {
    const uint32_t walk = NewWalk();
    uint64_t field = offsetof(CompiledDescription, node_list);
    for (;;) {
      uint64_t node = 0;
      if (!PlainTarget(field, sizeof(ItemNode), &node)) return false;
      if (node == 0) break;
      if (!ClaimOwned(node, sizeof(ItemNode), RecordKind::kNode, walk)) return false;
      nodes_.push_back(node);
      field = node + offsetof(ItemNode, next);
    }
    for (uint64_t node : nodes_) {
      if (!CheckOptionCommand(node)) return false;
    }
    // Nodes with values of their own first, so that the shared-values nodes
    // can be matched against the lists they own.
    for (uint64_t node : nodes_) {
      if (I16(node + offsetof(ItemNode, shared_key)) == 0 && !CheckOwnValues(node)) return false;
    }
    return true;
  }

  // A variant and its base may link one OptionCommand record.
  bool CheckOptionCommand(uint64_t node) {
    const uint64_t field = node + offsetof(ItemNode, option_command);
    uint64_t record = 0;
    if (!PlainTarget(field, sizeof(OptionCommand), &record)) return false;
    if (record == 0) return true;
    const int16_t symbol = I16(node + offsetof(ItemNode, symbol_id));
    switch (ClaimExtent(record, sizeof(OptionCommand), RecordKind::kOptionCommand, NewWalk())) {
      case Claim::kNew:
        option_symbols_[record] = symbol;
        return Text(record + offsetof(OptionCommand, first_text), false) &&
               Text(record + offsetof(OptionCommand, second_text), false);
      case Claim::kSeen:
      case Claim::kSeenInWalk:
        return option_symbols_[record] == symbol ? true : Fail(ImageFault::kSharedRecord, field);
      case Claim::kConflict:
        break;
    }
    return Fail(ImageFault::kOverlap, record);
  }

  bool CheckOwnValues(uint64_t node) {
    const uint16_t type_word = LoadU16(b_ + node + offsetof(ItemNode, type_word));
    const uint64_t field = node + offsetof(ItemNode, values);
    if (!HasValueRecords(type_word)) {
      return U64(field) == 0 ? true : Fail(ImageFault::kUnexpectedValues, field);
    }
    const uint16_t type = UiTypeOf(type_word);
    if (U64(field) != 0) owned_lists_[U64(field)] = type;
    uint64_t record = 0;
    switch (type) {
      case 0x004:  // Boolean
        if (!PlainTarget(field, sizeof(BooleanRecord), &record)) return false;
        if (record == 0) return true;
        return ClaimOwned(record, sizeof(BooleanRecord), RecordKind::kBoolean, NewWalk()) &&
               Text(record + offsetof(BooleanRecord, true_text), false) &&
               Text(record + offsetof(BooleanRecord, false_text), false);
      case 0x008:  // Numeric
        if (!PlainTarget(field, sizeof(NumericRecord), &record)) return false;
        return record == 0 || ClaimOwned(record, sizeof(NumericRecord), RecordKind::kNumeric, NewWalk());
      case 0x010:  // String
        if (!PlainTarget(field, sizeof(StringRecord), &record)) return false;
        return record == 0 || ClaimOwned(record, sizeof(StringRecord), RecordKind::kString, NewWalk());
      default:
        break;
    }
    // The list types.
    const uint64_t size = ValueRecordSize(type_word);
    const RecordKind kind = type == kUiPickPage   ? RecordKind::kPageValue
                            : type == kUiPickSlot ? RecordKind::kSlotValue
                            : type == kUiFontTbl  ? RecordKind::kFontValue
                                                  : RecordKind::kListValue;
    const uint32_t walk = NewWalk();
    uint64_t link_field = field;
    for (;;) {
      if (!PlainTarget(link_field, size, &record)) return false;
      if (record == 0) return true;
      if (!ClaimOwned(record, size, kind, walk)) return false;
      if (!Text(record + offsetof(ListValueRecord, text), false)) return false;
      if (type == kUiPickPage && !CheckMargins(record)) return false;
      if (type == kUiPickSlot && !CheckPapers(record)) return false;
      if (type == kUiFontTbl && !CheckFontPairs(record)) return false;
      link_field = record + offsetof(ListValueRecord, next);
    }
  }

  bool CheckMargins(uint64_t value_record) {
    const uint32_t walk = NewWalk();
    uint64_t field = value_record + offsetof(PageValueRecord, margins);
    for (;;) {
      uint64_t margin = 0;
      if (!PlainTarget(field, sizeof(MarginRecord), &margin)) return false;
      if (margin == 0) return true;
      if (!ClaimOwned(margin, sizeof(MarginRecord), RecordKind::kMargin, walk)) return false;
      field = margin + offsetof(MarginRecord, next);
    }
  }

  // The 16-bit paper values hold no links, so records may share them.
  bool CheckPapers(uint64_t value_record) {
    uint64_t array = 0;
    uint64_t count = 0;
    if (!CountedArray(value_record + offsetof(SlotValueRecord, paper_count),
                      value_record + offsetof(SlotValueRecord, papers), 2, &array, &count)) {
      return false;
    }
    if (array == 0) return true;
    return ClaimExtent(array, 2 * count, RecordKind::kPaperArray, 0) == Claim::kConflict
               ? Fail(ImageFault::kOverlap, array)
               : true;
  }

  bool CheckFontPairs(uint64_t value_record) {
    uint64_t count = 0;
    for (uint64_t link_field : {value_record + offsetof(FontValueRecord, names),
                                value_record + offsetof(FontValueRecord, substitutes)}) {
      uint64_t array = 0;
      if (!CountedArray(value_record + offsetof(FontValueRecord, pair_count), link_field, 8, &array, &count)) {
        return false;
      }
      if (array == 0) continue;
      if (!ClaimOwned(array, 8 * count, RecordKind::kLinkArray, NewWalk())) return false;
      for (uint64_t i = 0; i < count; ++i) {
        if (!Text(array + 8 * i, true)) return false;
      }
    }
    return true;
  }

  // ---- string region

  bool CheckGroups() {
    std::vector<uint64_t> pending;  // link fields of groups still to check
    for (uint64_t field = offsetof(CompiledDescription, job_start);
         field <= offsetof(CompiledDescription, page_end); field += 8) {
      pending.push_back(field);
    }
    // Nested groups are taken from the work list rather than by recursion,
    // so no nesting depth can exhaust the stack.
    for (size_t next = 0; next < pending.size(); ++next) {
      uint64_t group = 0;
      if (!PlainTarget(pending[next], sizeof(CommandGroup), &group)) return false;
      if (group == 0) continue;
      if (!ClaimOwned(group, sizeof(CommandGroup), RecordKind::kGroup, NewWalk())) return false;
      rule_work_.push_back({RecordKind::kCondition, group + offsetof(CommandGroup, condition)});
      if (!CheckBranch(group + offsetof(CommandGroup, main_branch), &pending) ||
          !CheckBranch(group + offsetof(CommandGroup, else_branch), &pending)) {
        return false;
      }
    }
    return true;
  }

  bool CheckBranch(uint64_t field, std::vector<uint64_t>* pending) {
    const uint32_t walk = NewWalk();
    for (;;) {
      uint64_t entry = 0;
      if (!PlainTarget(field, sizeof(GroupEntry), &entry)) return false;
      if (entry == 0) return true;
      const uint64_t size = GroupEntrySize(U64(entry + offsetof(GroupEntry, kind)));
      if (size == 0) return Fail(ImageFault::kBadEntryKind, entry);
      if (size > size_ - entry) return Fail(ImageFault::kRecordPastEnd, field);
      if (!ClaimOwned(entry, size, RecordKind::kGroupEntry, walk)) return false;
      if (size == sizeof(StringCommandEntry) &&
          !CountedText(entry + offsetof(StringCommandEntry, length), entry + offsetof(StringCommandEntry, text))) {
        return false;
      }
      if (U64(entry + offsetof(GroupEntry, kind)) == kEntryNestedGroup) {
        const uint64_t group_field = entry + offsetof(NestedGroupEntry, group);
        if (U64(group_field) == 0) return Fail(ImageFault::kMissingLink, group_field);
        pending->push_back(group_field);
      }
      field = entry + offsetof(GroupEntry, next);
    }
  }

  bool CheckFonts() {
    const uint64_t lists[2][2] = {
        {offsetof(CompiledDescription, device_font_count), offsetof(CompiledDescription, device_fonts)},
        {offsetof(CompiledDescription, cartridge_font_count), offsetof(CompiledDescription, cartridge_fonts)}};
    for (const auto& list : lists) {
      uint64_t array = 0;
      uint64_t count = 0;
      if (!CountedArray(list[0], list[1], 8, &array, &count)) return false;
      if (array == 0) continue;
      if (!ClaimOwned(array, 8 * count, RecordKind::kFontArray, NewWalk())) return false;
      for (uint64_t i = 0; i < count; ++i) {
        const uint64_t field = array + 8 * i;
        uint64_t entry = 0;
        if (!PlainTarget(field, sizeof(FontListEntry), &entry)) return false;
        if (entry == 0) return Fail(ImageFault::kMissingLink, field);
        if (!ClaimOwned(entry, sizeof(FontListEntry), RecordKind::kFontEntry, NewWalk()) ||
            !Text(entry + offsetof(FontListEntry, name), true)) {
          return false;
        }
      }
    }
    return true;
  }

  bool CheckDllNames() {
    return WideText(offsetof(CompiledDescription, ui_res_dll_name)) &&
           WideText(offsetof(CompiledDescription, exc_dep_dll_name));
  }

  // Every slot holds 0 or a node of the list with the slot's item number.
  bool CheckSlots() {
    for (int i = 0; i < kNodeSlotCount; ++i) {
      const uint64_t field = offsetof(CompiledDescription, node_slots) + 8 * static_cast<uint64_t>(i);
      const uint64_t node = U64(field);
      if (node == 0) continue;
      if (ExtentAt(node, RecordKind::kNode) == nullptr ||
          static_cast<uint16_t>(I16(node + offsetof(ItemNode, item))) != NodeSlotItem(i)) {
        return Fail(ImageFault::kBadSlot, field);
      }
    }
    return true;
  }

  // A node with shared values links the list of a node with values of its
  // own and the same type, or nothing.
  bool CheckSharedValues() {
    for (uint64_t node : nodes_) {
      if (I16(node + offsetof(ItemNode, shared_key)) == 0) continue;
      const uint64_t field = node + offsetof(ItemNode, values);
      const uint64_t list = U64(field);
      if (list == 0) continue;
      auto owner = owned_lists_.find(list);
      if (owner == owned_lists_.end() ||
          owner->second != UiTypeOf(LoadU16(b_ + node + offsetof(ItemNode, type_word)))) {
        return Fail(ImageFault::kBadSharedValues, field);
      }
    }
    return true;
  }

  // ---- rule region

  // The ExclusiveRule records lie back to back from the header's link.
  bool CheckExclusiveRules() {
    const uint64_t first_field = offsetof(CompiledDescription, exclusive_rules);
    uint64_t rule = U64(first_field);
    if (rule == 0) return true;
    if (!InRange(rule, first_field)) return false;
    if (rule % 4 != 0) return Fail(ImageFault::kMisalignedTarget, first_field);
    uint64_t field = first_field;
    const uint32_t walk = NewWalk();
    for (;;) {
      if (sizeof(ExclusiveRule) > size_ - rule) return Fail(ImageFault::kRecordPastEnd, field);
      if (rule + sizeof(ExclusiveRule) > rule_end_) return Fail(ImageFault::kOutsideRuleRegion, field);
      if (!ClaimOwned(rule, sizeof(ExclusiveRule), RecordKind::kExclusiveRule, walk)) return false;
      rule_work_.push_back({RecordKind::kCondition, rule + offsetof(ExclusiveRule, excluded)});
      rule_work_.push_back({RecordKind::kCondition, rule + offsetof(ExclusiveRule, greyed)});
      rule_work_.push_back({RecordKind::kPerValue, rule + offsetof(ExclusiveRule, per_value)});
      rule_work_.push_back({RecordKind::kAlert, rule + offsetof(ExclusiveRule, alerts)});
      rule_work_.push_back({RecordKind::kTransact, rule + offsetof(ExclusiveRule, transacts1)});
      rule_work_.push_back({RecordKind::kTransact, rule + offsetof(ExclusiveRule, transacts2)});
      rule_work_.push_back({RecordKind::kCondition, rule + offsetof(ExclusiveRule, lock)});
      field = rule + offsetof(ExclusiveRule, next);
      const uint64_t next = U64(field);
      if (next == 0) return true;
      if (next != rule + sizeof(ExclusiveRule)) return Fail(ImageFault::kBadExclusiveChain, field);
      rule = next;
    }
  }

  bool CheckNodeRuleLinks() {
    for (uint64_t node : nodes_) {
      const uint64_t field = node + offsetof(ItemNode, exclusive_rule);
      const uint64_t rule = U64(field);
      if (rule == 0) continue;
      if (ExtentAt(rule, RecordKind::kExclusiveRule) == nullptr ||
          I16(rule + offsetof(ExclusiveRule, symbol_id)) != I16(node + offsetof(ItemNode, symbol_id))) {
        return Fail(ImageFault::kBadExclusiveLink, field);
      }
    }
    return true;
  }

  bool CheckRuleWork() {
    // Conditions are leaves and entry lists add a bounded number of fields
    // per new record, so the work list drains.
    while (!rule_work_.empty()) {
      const RuleWork work = rule_work_.back();
      rule_work_.pop_back();
      if (!(work.kind == RecordKind::kCondition ? CheckCondition(work.field) : CheckRuleList(work))) return false;
    }
    return true;
  }

  // A list of rule entries; lists may be shared and may merge, since the
  // fix-up recognises converted tagged links.
  bool CheckRuleList(const RuleWork& work) {
    const uint64_t size = RuleRecordSize(work.kind);
    const uint32_t walk = NewWalk();
    uint64_t field = work.field;
    for (;;) {
      uint64_t entry = 0;
      if (!TaggedTarget(field, size, &entry)) return false;
      if (entry == 0) return true;
      switch (ClaimExtent(entry, size, work.kind, walk)) {
        case Claim::kNew:
          break;
        case Claim::kSeen:
          return true;  // the rest of this list was checked already
        case Claim::kSeenInWalk:
          return Fail(ImageFault::kListCycle, entry);
        case Claim::kConflict:
          return Fail(ImageFault::kOverlap, entry);
      }
      switch (work.kind) {
        case RecordKind::kPerValue:
          rule_work_.push_back({RecordKind::kCondition, entry + offsetof(PerValueEntry, excluded)});
          rule_work_.push_back({RecordKind::kCondition, entry + offsetof(PerValueEntry, greyed)});
          rule_work_.push_back({RecordKind::kCondition, entry + offsetof(PerValueEntry, lock)});
          break;
        case RecordKind::kTransact:
          rule_work_.push_back({RecordKind::kCondition, entry + offsetof(TransactEntry, condition)});
          rule_work_.push_back({RecordKind::kAssignment, entry + offsetof(TransactEntry, assignments)});
          break;
        case RecordKind::kAlertAction:
          rule_work_.push_back({RecordKind::kTransact, entry + offsetof(AlertActionEntry, transacts)});
          break;
        case RecordKind::kAlert:
          rule_work_.push_back({RecordKind::kCondition, entry + offsetof(AlertEntry, condition)});
          rule_work_.push_back({RecordKind::kAlertAction, entry + offsetof(AlertEntry, actions)});
          break;
        default:
          break;
      }
      field = entry;  // the next link is every entry's first field
    }
  }

  // A postfix condition: its end cell lies inside the rule region, and the
  // cells form one expression whose evaluation never holds more than
  // kConditionDepthLimit values.
  bool CheckCondition(uint64_t field) {
    uint64_t start = 0;
    if (!TaggedTarget(field, sizeof(ConditionCell), &start)) return false;
    if (start == 0 || ExtentAt(start, RecordKind::kCondition) != nullptr) return true;
    uint64_t end = 0;
    for (uint64_t at = start; at + sizeof(ConditionCell) <= rule_end_; at += sizeof(ConditionCell)) {
      if (I16(at) == kCellOperator && I16(at + 2) == kOpEnd) {
        end = at + sizeof(ConditionCell);
        break;
      }
    }
    if (end == 0) return Fail(ImageFault::kConditionPastRegion, start);
    int depth = 0;
    for (uint64_t at = start; at < end; at += sizeof(ConditionCell)) {
      const int16_t kind = I16(at);
      const int16_t value = I16(at + 2);
      if (kind == kCellItem || kind == kCellConstant) {
        if (++depth >= kConditionDepthLimit) return Fail(ImageFault::kConditionMalformed, at);
      } else if (kind == kCellOperator && value >= kOpEqual && value <= kOpLessEqual) {
        if (depth < 2) return Fail(ImageFault::kConditionMalformed, at);
        --depth;
      } else if (kind == kCellOperator && value == kOpEnd) {
        if (depth != 1) return Fail(ImageFault::kConditionMalformed, at);
      } else {
        return Fail(ImageFault::kConditionMalformed, at);
      }
    }
    if (ClaimExtent(start, end - start, RecordKind::kCondition, 0) != Claim::kNew) {
      return Fail(ImageFault::kOverlap, start);
    }
    return true;
  }

  const unsigned char* b_;
  uint64_t size_;
  uint64_t rule_end_ = 0;
  uint32_t walks_ = 0;
  ImageVerdict verdict_;
  ExtentTable extents_;
  std::vector<uint64_t> nodes_;
  std::map<uint64_t, int16_t> option_symbols_;  // OptionCommand record -> first node's symbol
  std::map<uint64_t, uint16_t> owned_lists_;    // values of an own-values node -> its type
  std::vector<RuleWork> rule_work_;
};

}  // namespace

ImageVerdict ValidateCompiledImage(std::span<const unsigned char> image) {
  if (image.size() > static_cast<size_t>(INT32_MAX)) return ImageVerdict{ImageFault::kSizeMismatch, 32};
  return Validator(image).Run();
}

const char* ImageFaultName(ImageFault fault) {
  switch (fault) {
    case ImageFault::kNone:
      return "valid";
    case ImageFault::kTooSmall:
      return "block not larger than its header";
    case ImageFault::kSizeMismatch:
      return "size field differs from the block's length";
    case ImageFault::kLinkOutOfRange:
      return "link past the end of the block";
    case ImageFault::kLinkIntoHeader:
      return "link into the header";
    case ImageFault::kRecordPastEnd:
      return "record runs past the end of the block";
    case ImageFault::kBadTaggedLink:
      return "tagged link without its tag";
    case ImageFault::kMisalignedTarget:
      return "misaligned link target";
    case ImageFault::kOutsideRuleRegion:
      return "rule record outside the rule region";
    case ImageFault::kListCycle:
      return "list comes back to one of its records";
    case ImageFault::kSharedRecord:
      return "record reached from two owners";
    case ImageFault::kOverlap:
      return "records overlap";
    case ImageFault::kConditionPastRegion:
      return "condition runs past the rule region";
    case ImageFault::kConditionMalformed:
      return "condition is not one expression";
    case ImageFault::kTextUnterminated:
      return "text without terminator";
    case ImageFault::kBadCount:
      return "count out of range";
    case ImageFault::kMissingLink:
      return "required link is 0";
    case ImageFault::kBadEntryKind:
      return "command-group entry of unknown kind";
    case ImageFault::kBadTextLength:
      return "command-string length does not match its text";
    case ImageFault::kBadSlot:
      return "node slot holds no node of its item";
    case ImageFault::kBadExclusiveChain:
      return "rule records not back to back";
    case ImageFault::kBadExclusiveLink:
      return "node links no rule record of its symbol";
    case ImageFault::kBadSharedValues:
      return "shared values link no list of the node's type";
    case ImageFault::kUnexpectedValues:
      return "value records under a type without values";
  }
  return "unknown";
}

// The compiled model description: one relocatable block made of a 16712-byte
// header, the rule region, the item region and the string region. Inside the
// block every link is an offset from the block's first byte; the fix-up pass
// turns the links into addresses in place. The cache file is the block
// before its fix-up, byte for byte, so these layouts are also its format.
//
// Every record is declared here with its exact byte layout. Fields are
// little-endian byte arrays (alignment 1), so a record may sit at any offset
// (an odd number of paper values in a PickSlot record leaves everything after
// it unaligned) and is read and written byte-wise, never through a wider
// aligned access.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// The fixed-up block hands out char16_t texts and 16-bit arrays as they lie
// in the block; that matches the little-endian file only on such a host.
static_assert(std::endian::native == std::endian::little, "the compiled description needs a little-endian host");

// ---------------------------------------------------------------------------
// Little-endian byte helpers

inline uint16_t LoadU16(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t LoadU32(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
inline uint64_t LoadU64(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return static_cast<uint64_t>(LoadU32(b)) | (static_cast<uint64_t>(LoadU32(b + 4)) << 32);
}
inline int16_t LoadI16(const void* at) { return static_cast<int16_t>(LoadU16(at)); }
inline int32_t LoadI32(const void* at) { return static_cast<int32_t>(LoadU32(at)); }

inline void StoreU16(void* at, uint16_t v) {
  auto* b = static_cast<unsigned char*>(at);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}
inline void StoreU32(void* at, uint32_t v) {
  auto* b = static_cast<unsigned char*>(at);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void StoreU64(void* at, uint64_t v) {
  auto* b = static_cast<unsigned char*>(at);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void StoreI16(void* at, int16_t v) { StoreU16(at, static_cast<uint16_t>(v)); }
inline void StoreI32(void* at, int32_t v) { StoreU32(at, static_cast<uint32_t>(v)); }

// A little-endian integer field of a record: sizeof(T) bytes, alignment 1.
// Reads as T and assigns from T.
template <typename T>
class LittleEndian {
  static_assert(std::is_integral_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));

 public:
  T get() const {
    if constexpr (sizeof(T) == 2) {
      return static_cast<T>(LoadU16(bytes_));
    } else if constexpr (sizeof(T) == 4) {
      return static_cast<T>(LoadU32(bytes_));
    } else {
      return static_cast<T>(LoadU64(bytes_));
    }
  }
  void set(T v) {
    if constexpr (sizeof(T) == 2) {
      StoreU16(bytes_, static_cast<uint16_t>(v));
    } else if constexpr (sizeof(T) == 4) {
      StoreU32(bytes_, static_cast<uint32_t>(v));
    } else {
      StoreU64(bytes_, static_cast<uint64_t>(v));
    }
  }
  operator T() const { return get(); }
  LittleEndian& operator=(T v) {
    set(v);
    return *this;
  }

 private:
  unsigned char bytes_[sizeof(T)];
};

using LeU16 = LittleEndian<uint16_t>;
using LeI16 = LittleEndian<int16_t>;
using LeU32 = LittleEndian<uint32_t>;
using LeI32 = LittleEndian<int32_t>;
using LeU64 = LittleEndian<uint64_t>;

// ---------------------------------------------------------------------------
// Links
//
// Plain link: the target's offset, 0 for none. Tagged link (rule region and
// command-group conditions only): (offset << 4) | 1, 0 for none; targets of
// tagged links start at multiples of 4, so a converted address has bit 0
// clear and the fix-up can tell a link it already converted.

inline constexpr uint64_t MakeTaggedLink(uint64_t offset) { return offset == 0 ? 0 : (offset << 4) | 1; }
// A tagged link still holding an offset (low four bits 0001).
inline constexpr bool IsTaggedOffset(uint64_t link) { return (link & 0xF) == 1; }
inline constexpr uint64_t TaggedLinkOffset(uint64_t link) { return link >> 4; }

// Record views. All record types have alignment 1, so a view may be formed
// at any byte of a block.
template <typename T>
const T* RecordAt(const void* block, uint64_t offset) {
  static_assert(alignof(T) == 1);
  return reinterpret_cast<const T*>(static_cast<const unsigned char*>(block) + offset);
}
template <typename T>
T* RecordAt(void* block, uint64_t offset) {
  static_assert(alignof(T) == 1);
  return reinterpret_cast<T*>(static_cast<unsigned char*>(block) + offset);
}
// After the fix-up a link (plain or tagged) holds an address; null for 0.
template <typename T>
const T* LinkTarget(uint64_t link) {
  return reinterpret_cast<const T*>(static_cast<uintptr_t>(link));
}
inline uint64_t AddressLink(const void* target) { return reinterpret_cast<uintptr_t>(target); }

// ---------------------------------------------------------------------------
// Texts
//
// An 8-bit text is stored with its NUL and zero padding to a multiple of 8
// bytes; a wide text likewise with 2-byte characters.

inline constexpr size_t PaddedSize(size_t bytes) { return (bytes + 7) & ~static_cast<size_t>(7); }
inline constexpr size_t TextSize(std::string_view text) { return PaddedSize(text.size() + 1); }
inline constexpr size_t WideTextSize(std::u16string_view text) { return PaddedSize(2 * (text.size() + 1)); }

// ---------------------------------------------------------------------------
// UI types of a node's type word (low 12 bits) and its two flags. The five
// base types (PickOne 0x1, PickMany 0x2, Boolean 0x4, Numeric 0x8,
// String 0x10) are kUiPickOne .. kUiString of image_queries.h.

inline constexpr uint16_t kUiPickPage = 0x101;
inline constexpr uint16_t kUiPickSlot = 0x201;
inline constexpr uint16_t kUiFontTbl = 0x401;
inline constexpr uint16_t kUiIdentity = 0x1000;
inline constexpr uint16_t kUiTypeUnknown = 0x2000;

// The type word without the Identity and TypeUnknown flags.
inline constexpr uint16_t UiTypeOf(uint16_t type_word) {
  return static_cast<uint16_t>(type_word & ~(kUiIdentity | kUiTypeUnknown));
}
// The base kind: the low byte (1 for PickOne, PickPage, PickSlot, FontTbl).
inline constexpr uint8_t BaseKindOf(uint16_t type_word) { return static_cast<uint8_t>(type_word & 0xFF); }
// List types keep a chain of value records (bit 0x1 or 0x2).
inline constexpr bool IsListType(uint16_t type_word) { return (type_word & 0x3) != 0; }
// Bytes of one value record of the type: String 8, PickPage and PickSlot 40,
// FontTbl 48, every other type 24.
size_t ValueRecordSize(uint16_t type_word);
// True for the types whose nodes carry value records in the image (PickOne,
// PickMany, Boolean, Numeric, String, PickPage, PickSlot, FontTbl; flags
// cleared); a node of any other type has value link 0.
bool HasValueRecords(uint16_t type_word);

// ---------------------------------------------------------------------------
// Header

inline constexpr size_t kHeaderSize = 16712;
inline constexpr int kNodeSlotCount = 2072;
inline constexpr size_t kFileVersionChars = 16;       // field width, terminator included
inline constexpr size_t kFileVersionMaxLength = 14;  // characters kept

struct CompiledDescription {
  LeU16 file_version[kFileVersionChars];  // 0: wide text, NUL-terminated, zero-filled
  LeI32 total_size;                        // 32: bytes of the whole block
  unsigned char reserved[4];               // 36
  LeU64 node_list;                         // 40: first ItemNode
  // 48: plain links to the nodes of items 1..719, then 10001..10442, then
  // 720..1630 (NodeSlotIndex).
  LeU64 node_slots[kNodeSlotCount];
  LeU64 ui_res_dll_name;       // 16624: wide text
  LeU64 exc_dep_dll_name;      // 16632: wide text
  LeU64 job_start;             // 16640: CommandGroup
  LeU64 job_end;               // 16648
  LeU64 doc_reset;             // 16656
  LeU64 page_start;            // 16664
  LeU64 page_end;              // 16672
  LeU64 device_fonts;          // 16680: array of links to FontListEntry
  LeU64 cartridge_fonts;       // 16688
  LeU64 exclusive_rules;       // 16696: first ExclusiveRule (plain link)
  LeI32 device_font_count;     // 16704
  LeI32 cartridge_font_count;  // 16708
};

// Index into node_slots of an item's slot; -1 for items without one.
inline constexpr int NodeSlotIndex(uint32_t item) {
  if (item >= 1 && item <= 719) return static_cast<int>(item) - 1;
  if (item >= 10001 && item <= 10442) return static_cast<int>(item) - 10001 + 719;
  if (item >= 720 && item <= 1630) return static_cast<int>(item) + 441;
  return -1;
}
// The item number of a slot index (0..kNodeSlotCount-1).
inline constexpr uint16_t NodeSlotItem(int index) {
  if (index < 719) return static_cast<uint16_t>(index + 1);
  if (index < 719 + 442) return static_cast<uint16_t>(index - 719 + 10001);
  return static_cast<uint16_t>(index - 441);
}

// The FileVersion field as text (up to its first NUL).
std::u16string FileVersionText(const CompiledDescription& header);
// Stores at most kFileVersionMaxLength characters, NUL-terminated and
// zero-filled.
void SetFileVersion(CompiledDescription& header, std::u16string_view version);

// ---------------------------------------------------------------------------
// Item region

// One per OpenUI statement.
struct ItemNode {
  LeU64 next;            // 0: next node of the node list
  LeU64 option_command;  // 8: OptionCommand
  LeU64 exclusive_rule;  // 16: the ExclusiveRule of the node's symbol id
  LeU64 values;          // 24: first value record, or the single type record
  LeI16 symbol_id;       // 32
  LeI16 shared_key;      // 34: 0 own values; variant number; Identity's symbol id
  LeI16 item;            // 36: item number, 0 none
  LeU16 type_word;       // 38
  LeI16 default_index;   // 40: position of the default value (list types)
  unsigned char reserved[6];
};

struct OptionCommand {
  LeU64 first_text;   // 0: 8-bit text, 0 none
  LeU64 second_text;  // 8
};

// PickOne and PickMany.
struct ListValueRecord {
  LeU64 next;   // 0
  LeU64 value;  // 8: the 16-bit UI value
  LeU64 text;   // 16: command text, 0 none
};

struct PageValueRecord {
  LeU64 next;
  LeU64 value;
  LeU64 text;
  LeI32 paper_width;   // 24: tenths of a millimetre
  LeI32 paper_length;  // 28
  LeU64 margins;       // 32: first MarginRecord
};

struct MarginRecord {
  LeU64 next;              // 0
  LeI16 resolution;        // 8
  LeI16 orientation;       // 10
  LeI16 condition_symbol;  // 12: 0 none
  LeI16 condition_value;   // 14
  LeI32 left;              // 16
  LeI32 top;               // 20
  LeI32 printable_width;   // 24
  LeI32 printable_length;  // 28
  LeI32 paper_width;       // 32
  LeI32 paper_length;      // 36
};

struct SlotValueRecord {
  LeU64 next;
  LeU64 value;
  LeU64 text;
  LeI32 paper_count;  // 24
  unsigned char reserved[4];
  LeU64 papers;  // 32: paper_count 16-bit values, not padded
};

struct FontValueRecord {
  LeU64 next;
  LeU64 value;
  LeU64 text;
  LeI32 pair_count;  // 24
  unsigned char reserved[4];
  LeU64 names;        // 32: pair_count links to 8-bit font names
  LeU64 substitutes;  // 40: pair_count links to 8-bit substitute names
};

struct BooleanRecord {
  LeU64 default_value;  // 0: 0 or 1
  LeU64 true_text;      // 8
  LeU64 false_text;     // 16
};

// The numbers 1..9 of a NumericValue statement.
struct NumericRecord {
  LeI16 number1;       // 0
  LeI16 number2;       // 2
  LeI16 number6;       // 4
  LeI16 number7;       // 6
  LeU16 multiplier;    // 8: number 8
  LeU16 divisor;       // 10: number 9
  LeI32 default_value; // 12: number 3
  LeI32 minimum;       // 16: number 4
  LeI32 maximum;       // 20: number 5
};

struct StringRecord {
  LeI16 default_value;  // 0
  LeI16 max_length;     // 2
  LeI16 string_type;    // 4
  LeI16 show_flags;     // 6
};

// ---------------------------------------------------------------------------
// String region

// One per DeviceFonts or FontCartridge entry.
struct FontListEntry {
  LeI32 font_id;  // 0
  unsigned char reserved[4];
  LeU64 name;  // 8: 8-bit text
};

struct CommandGroup {
  LeU64 condition;    // 0: tagged link to a RuleCondition, 0 none
  LeU64 main_branch;  // 8: first GroupEntry
  LeU64 else_branch;  // 16
};

inline constexpr uint64_t kEntryItemCommand = 1;
inline constexpr uint64_t kEntryCommandString = 2;
inline constexpr uint64_t kEntryNestedGroup = 3;
inline constexpr uint64_t kEntryFonts = 4;
// Bytes of a group entry of the kind; 0 for an unknown kind.
size_t GroupEntrySize(uint64_t kind);

// The common part of every group entry (and the whole of a kind-4 entry).
struct GroupEntry {
  LeU64 next;  // 0
  LeU64 kind;  // 8
};

struct ItemCommandEntry {
  GroupEntry head;
  LeI16 symbol_id;  // 16
  LeI16 variant;    // 18: selects the node by its shared-values key
  unsigned char reserved[4];
};

struct StringCommandEntry {
  GroupEntry head;
  LeU64 length;  // 16: bytes of the text, NUL included
  LeU64 text;    // 24
};

struct NestedGroupEntry {
  GroupEntry head;
  LeU64 group;  // 16: CommandGroup
};

// ---------------------------------------------------------------------------
// Rule region. Every record starts at a multiple of 4; links between rule
// records are tagged, except the next links of ExclusiveRule records.

struct ExclusiveRule {
  LeU64 next;         // 0: plain; the record 72 bytes on, 0 in the last
  LeU64 excluded;     // 8: RuleCondition
  LeU64 greyed;       // 16: RuleCondition
  LeU64 per_value;    // 24: first PerValueEntry
  LeU64 alerts;       // 32: first AlertEntry
  LeU64 transacts1;   // 40: first TransactEntry
  LeU64 transacts2;   // 48: first TransactEntry
  LeU64 lock;         // 56: RuleCondition
  LeI16 symbol_id;    // 64
  unsigned char reserved[6];
};

// One cell of a postfix RuleCondition.
struct ConditionCell {
  LeI16 kind;
  LeI16 value;
};
inline constexpr int16_t kCellItem = 1;      // push the item's value
inline constexpr int16_t kCellConstant = 2;  // push the constant
inline constexpr int16_t kCellOperator = 3;
inline constexpr int16_t kOpEqual = 1;
inline constexpr int16_t kOpNotEqual = 2;
inline constexpr int16_t kOpAnd = 3;
inline constexpr int16_t kOpOr = 4;
inline constexpr int16_t kOpNot = 5;
inline constexpr int16_t kOpGreater = 6;
inline constexpr int16_t kOpLess = 7;
inline constexpr int16_t kOpGreaterEqual = 8;
inline constexpr int16_t kOpLessEqual = 9;
inline constexpr int16_t kOpEnd = 10;
// Values a condition may push before the evaluation stack is at risk.
inline constexpr int kConditionDepthLimit = 128;

struct PerValueEntry {
  LeU64 next;      // 0
  LeU64 excluded;  // 8
  LeU64 greyed;    // 16
  LeU64 lock;      // 24
  LeI16 value;     // 32
  unsigned char reserved[6];
};

struct AssignmentEntry {
  LeU64 next;            // 0
  LeI16 target;          // 8: item number or dialog-page id
  LeI16 target_is_page;  // 10
  unsigned char reserved1[4];
  LeI32 value;  // 16
  unsigned char reserved2[4];
};

struct TransactEntry {
  LeU64 next;         // 0
  LeU64 condition;    // 8: 0 = always
  LeU64 assignments;  // 16: first AssignmentEntry
};

struct AlertActionEntry {
  LeU64 next;    // 0
  LeI16 answer;  // 8: symbol id of a button name
  unsigned char reserved1[6];
  LeU64 transacts;     // 16: first TransactEntry
  LeI16 dialog_page;   // 24
  LeI16 dialog_item;   // 26
  unsigned char reserved2[4];
};

struct AlertEntry {
  LeU64 next;          // 0
  LeU64 condition;     // 8
  LeI16 message_id;    // 16
  LeI16 icon;          // 18: MB_ICON value or -1
  LeI16 buttons;       // 20: MB_ button value or -1
  LeI16 alert_kind;    // 22: 0..3 or -1
  LeU64 actions;       // 24: first AlertActionEntry
};

// ---------------------------------------------------------------------------
// Laying records out

// Writes records and texts one after another into a zero-filled block, as
// the serialiser lays a description out; each Put returns the offset of
// what it placed. Nothing is written past the block: a Put that does not fit
// returns 0 and leaves the writer overflowed.
class ImageWriter {
 public:
  explicit ImageWriter(std::span<unsigned char> block, size_t start = kHeaderSize)
      : block_(block), position_(start) {}

  size_t position() const { return position_; }
  bool overflowed() const { return overflowed_; }

  uint64_t PutBytes(const void* bytes, size_t size);
  template <typename T>
  uint64_t Put(const T& record) {
    static_assert(alignof(T) == 1 && std::is_trivially_copyable_v<T>);
    return PutBytes(&record, sizeof(T));
  }
  // Text with its NUL, zero-padded to a multiple of 8 bytes.
  uint64_t PutText(std::string_view text);
  uint64_t PutWideText(std::u16string_view text);
  // 16-bit values, not padded.
  uint64_t PutU16Array(std::span<const uint16_t> values);
  // Links, 8 bytes each.
  uint64_t PutLinkArray(std::span<const uint64_t> links);
  // Condition cells as given (the caller ends them with {3, 10}).
  uint64_t PutCells(std::span<const ConditionCell> cells);

  // A view of a record already placed, for filling in links later.
  template <typename T>
  T* At(uint64_t offset) {
    return RecordAt<T>(block_.data(), offset);
  }

 private:
  std::span<unsigned char> block_;
  size_t position_;
  bool overflowed_ = false;
};

// ---------------------------------------------------------------------------
// Layout checks

#define TQDX_ASSERT_RECORD(T, size)                                                   \
  static_assert(sizeof(T) == (size) && alignof(T) == 1 &&                            \
                    std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>, \
                #T " layout")

TQDX_ASSERT_RECORD(CompiledDescription, kHeaderSize);
TQDX_ASSERT_RECORD(ItemNode, 48);
TQDX_ASSERT_RECORD(OptionCommand, 16);
TQDX_ASSERT_RECORD(ListValueRecord, 24);
TQDX_ASSERT_RECORD(PageValueRecord, 40);
TQDX_ASSERT_RECORD(MarginRecord, 40);
TQDX_ASSERT_RECORD(SlotValueRecord, 40);
TQDX_ASSERT_RECORD(FontValueRecord, 48);
TQDX_ASSERT_RECORD(BooleanRecord, 24);
TQDX_ASSERT_RECORD(NumericRecord, 24);
TQDX_ASSERT_RECORD(StringRecord, 8);
TQDX_ASSERT_RECORD(FontListEntry, 16);
TQDX_ASSERT_RECORD(CommandGroup, 24);
TQDX_ASSERT_RECORD(GroupEntry, 16);
TQDX_ASSERT_RECORD(ItemCommandEntry, 24);
TQDX_ASSERT_RECORD(StringCommandEntry, 32);
TQDX_ASSERT_RECORD(NestedGroupEntry, 24);
TQDX_ASSERT_RECORD(ExclusiveRule, 72);
TQDX_ASSERT_RECORD(ConditionCell, 4);
TQDX_ASSERT_RECORD(PerValueEntry, 40);
TQDX_ASSERT_RECORD(AssignmentEntry, 24);
TQDX_ASSERT_RECORD(TransactEntry, 24);
TQDX_ASSERT_RECORD(AlertActionEntry, 32);
TQDX_ASSERT_RECORD(AlertEntry, 32);
#undef TQDX_ASSERT_RECORD

static_assert(offsetof(CompiledDescription, total_size) == 32);
static_assert(offsetof(CompiledDescription, node_list) == 40);
static_assert(offsetof(CompiledDescription, node_slots) == 48);
static_assert(offsetof(CompiledDescription, node_slots) + 8 * 719 == 5800);
static_assert(offsetof(CompiledDescription, node_slots) + 8 * (719 + 442) == 9336);
static_assert(offsetof(CompiledDescription, ui_res_dll_name) == 16624);
static_assert(offsetof(CompiledDescription, exc_dep_dll_name) == 16632);
static_assert(offsetof(CompiledDescription, job_start) == 16640);
static_assert(offsetof(CompiledDescription, job_end) == 16648);
static_assert(offsetof(CompiledDescription, doc_reset) == 16656);
static_assert(offsetof(CompiledDescription, page_start) == 16664);
static_assert(offsetof(CompiledDescription, page_end) == 16672);
static_assert(offsetof(CompiledDescription, device_fonts) == 16680);
static_assert(offsetof(CompiledDescription, cartridge_fonts) == 16688);
static_assert(offsetof(CompiledDescription, exclusive_rules) == 16696);
static_assert(offsetof(CompiledDescription, device_font_count) == 16704);
static_assert(offsetof(CompiledDescription, cartridge_font_count) == 16708);
// Slot offsets: item n at 40 + 8n (1..719), 8(n - 9276) (10001..10442),
// 40 + 8(n + 442) (720..1630).
static_assert(48 + 8 * NodeSlotIndex(1) == 40 + 8 * 1 && 48 + 8 * NodeSlotIndex(719) == 40 + 8 * 719);
static_assert(48 + 8 * NodeSlotIndex(10001) == 8 * (10001 - 9276) &&
              48 + 8 * NodeSlotIndex(10442) == 8 * (10442 - 9276));
static_assert(48 + 8 * NodeSlotIndex(720) == 40 + 8 * (720 + 442) &&
              48 + 8 * NodeSlotIndex(1630) == 40 + 8 * (1630 + 442));
static_assert(NodeSlotIndex(1630) == kNodeSlotCount - 1 && NodeSlotIndex(0) == -1 && NodeSlotIndex(1631) == -1 &&
              NodeSlotIndex(10000) == -1 && NodeSlotIndex(10443) == -1);
static_assert(offsetof(ItemNode, symbol_id) == 32 && offsetof(ItemNode, shared_key) == 34 &&
              offsetof(ItemNode, item) == 36 && offsetof(ItemNode, type_word) == 38 &&
              offsetof(ItemNode, default_index) == 40);
static_assert(offsetof(PageValueRecord, paper_width) == 24 && offsetof(PageValueRecord, margins) == 32);
static_assert(offsetof(MarginRecord, left) == 16 && offsetof(MarginRecord, paper_length) == 36);
static_assert(offsetof(SlotValueRecord, paper_count) == 24 && offsetof(SlotValueRecord, papers) == 32);
static_assert(offsetof(FontValueRecord, names) == 32 && offsetof(FontValueRecord, substitutes) == 40);
static_assert(offsetof(NumericRecord, multiplier) == 8 && offsetof(NumericRecord, default_value) == 12 &&
              offsetof(NumericRecord, maximum) == 20);
static_assert(offsetof(FontListEntry, name) == 8);
static_assert(offsetof(ItemCommandEntry, symbol_id) == 16 && offsetof(ItemCommandEntry, variant) == 18);
static_assert(offsetof(StringCommandEntry, length) == 16 && offsetof(StringCommandEntry, text) == 24);
static_assert(offsetof(NestedGroupEntry, group) == 16);
static_assert(offsetof(ExclusiveRule, lock) == 56 && offsetof(ExclusiveRule, symbol_id) == 64);
static_assert(offsetof(PerValueEntry, value) == 32);
static_assert(offsetof(AssignmentEntry, target_is_page) == 10 && offsetof(AssignmentEntry, value) == 16);
static_assert(offsetof(AlertActionEntry, transacts) == 16 && offsetof(AlertActionEntry, dialog_item) == 26);
static_assert(offsetof(AlertEntry, message_id) == 16 && offsetof(AlertEntry, alert_kind) == 22 &&
              offsetof(AlertEntry, actions) == 24);

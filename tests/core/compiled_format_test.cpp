// The byte layout of the compiled description: little-endian fields at any
// alignment, links, node slots, texts and the writer that lays records out.
#include "code64/common/model/compiled_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_root_fixture.h"

namespace {

using tqdx::test::MachineRootTest;

class CompiledFormatTest : public MachineRootTest {};

std::vector<unsigned char> Bytes(std::initializer_list<int> values) {
  return std::vector<unsigned char>(values.begin(), values.end());
}

std::vector<unsigned char> Slice(const unsigned char* at, size_t size) { return {at, at + size}; }

// Records are written at odd offsets and their fields land little-endian at
// the documented positions; signed fields read back with their sign.
TEST_F(CompiledFormatTest, FieldsAreLittleEndianAtAnyAlignment) {
  std::vector<unsigned char> buffer(3 + sizeof(ItemNode) + sizeof(AlertEntry), 0xCC);
  ItemNode* node = RecordAt<ItemNode>(buffer.data(), 3);
  *node = ItemNode{};
  node->next = 0x0102030405060708ull;
  node->symbol_id = -2;
  node->item = 10442;
  node->type_word = kUiPickPage | kUiTypeUnknown;
  node->default_index = 3;
  const unsigned char* raw = buffer.data() + 3;
  EXPECT_EQ(Slice(raw, 8), Bytes({8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Slice(raw + 32, 2), Bytes({0xFE, 0xFF}));
  EXPECT_EQ(Slice(raw + 36, 2), Bytes({0xCA, 0x28}));
  EXPECT_EQ(Slice(raw + 38, 2), Bytes({0x01, 0x21}));
  EXPECT_EQ(Slice(raw + 40, 8), Bytes({3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(node->symbol_id, -2);
  EXPECT_EQ(node->next, 0x0102030405060708ull);

  AlertEntry* alert = RecordAt<AlertEntry>(buffer.data(), 3 + sizeof(ItemNode));
  *alert = AlertEntry{};
  alert->icon = -1;
  alert->actions = MakeTaggedLink(16712);
  const unsigned char* a = raw + sizeof(ItemNode);
  EXPECT_EQ(Slice(a + 18, 2), Bytes({0xFF, 0xFF}));
  EXPECT_EQ(LoadU64(a + 24), (16712ull << 4) | 1);
  EXPECT_EQ(alert->icon, -1);
  EXPECT_EQ(buffer[0], 0xCC) << "nothing written before the record";
}

TEST_F(CompiledFormatTest, NumericRecordKeepsTheNumbersInTheirPlaces) {
  NumericRecord r{};
  r.number1 = 1;
  r.number2 = 2;
  r.default_value = -3;
  r.minimum = 4;
  r.maximum = 70000;
  r.number6 = 6;
  r.number7 = 7;
  r.multiplier = 8;
  r.divisor = 9;
  const auto* raw = reinterpret_cast<const unsigned char*>(&r);
  EXPECT_EQ(LoadI16(raw + 0), 1);
  EXPECT_EQ(LoadI16(raw + 2), 2);
  EXPECT_EQ(LoadI16(raw + 4), 6);
  EXPECT_EQ(LoadI16(raw + 6), 7);
  EXPECT_EQ(LoadU16(raw + 8), 8);
  EXPECT_EQ(LoadU16(raw + 10), 9);
  EXPECT_EQ(LoadI32(raw + 12), -3);
  EXPECT_EQ(LoadI32(raw + 16), 4);
  EXPECT_EQ(LoadI32(raw + 20), 70000);
}

TEST_F(CompiledFormatTest, TaggedLinks) {
  EXPECT_EQ(MakeTaggedLink(0), 0u);
  EXPECT_EQ(MakeTaggedLink(16716), (16716ull << 4) | 1);
  EXPECT_TRUE(IsTaggedOffset(MakeTaggedLink(16716)));
  EXPECT_EQ(TaggedLinkOffset(MakeTaggedLink(16716)), 16716u);
  // A converted address of a 4-aligned record has bit 0 clear.
  alignas(8) unsigned char block[24] = {};
  EXPECT_FALSE(IsTaggedOffset(AddressLink(block + 4)));
  EXPECT_EQ(LinkTarget<unsigned char>(AddressLink(block + 4)), block + 4);
  EXPECT_EQ(LinkTarget<ItemNode>(0), nullptr);
}

// The three slot ranges sit back to back in the header, at the offsets the
// format gives per item number; other items have no slot.
TEST_F(CompiledFormatTest, NodeSlots) {
  struct Case {
    uint32_t item;
    int64_t header_offset;  // -1 none
  };
  const Case cases[] = {{0, -1},          {1, 48},           {719, 5792},      {720, 9336},
                        {1630, 16616},    {1631, -1},        {9999, -1},       {10000, -1},
                        {10001, 5800},    {10442, 9328},     {10443, -1},      {65535, -1}};
  for (const Case& c : cases) {
    const int index = NodeSlotIndex(c.item);
    if (c.header_offset < 0) {
      EXPECT_EQ(index, -1) << c.item;
      continue;
    }
    ASSERT_GE(index, 0) << c.item;
    EXPECT_EQ(48 + 8 * index, c.header_offset) << c.item;
    EXPECT_EQ(NodeSlotItem(index), c.item);
  }
  for (int index = 0; index < kNodeSlotCount; ++index) ASSERT_EQ(NodeSlotIndex(NodeSlotItem(index)), index);
}

TEST_F(CompiledFormatTest, FileVersionKeepsFourteenCharacters) {
  std::vector<unsigned char> block(kHeaderSize, 0xAB);
  CompiledDescription* header = RecordAt<CompiledDescription>(block.data(), 0);
  SetFileVersion(*header, u"\"7.82\"");
  EXPECT_EQ(FileVersionText(*header), u"\"7.82\"");
  EXPECT_EQ(LoadU16(block.data() + 2), u'7');
  for (size_t at = 12; at < 32; ++at) ASSERT_EQ(block[at], 0) << at;
  SetFileVersion(*header, u"0123456789abcdefgh");
  EXPECT_EQ(FileVersionText(*header), u"0123456789abcd");
  EXPECT_EQ(LoadU16(block.data() + 28), 0);
  EXPECT_EQ(block[32], 0xAB) << "the size field is untouched";
}

TEST_F(CompiledFormatTest, TypeWordHelpers) {
  struct Case {
    uint16_t type_word;
    uint16_t ui_type;
    uint8_t base;
    bool list;
    size_t record_size;
    bool has_records;
  };
  const Case cases[] = {
      {0x0001, 0x001, 1, true, 24, true},          {0x0002, 0x002, 2, true, 24, true},
      {0x0004, 0x004, 4, false, 24, true},         {0x0008, 0x008, 8, false, 24, true},
      {0x0010, 0x010, 0x10, false, 8, true},       {0x3101, 0x101, 1, true, 40, true},
      {0x1201, 0x201, 1, true, 40, true},          {0x2401, 0x401, 1, true, 48, true},
      {0x1000, 0x000, 0, false, 24, false},        {0x0005, 0x005, 5, true, 24, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UiTypeOf(c.type_word), c.ui_type) << std::hex << c.type_word;
    EXPECT_EQ(BaseKindOf(c.type_word), c.base) << std::hex << c.type_word;
    EXPECT_EQ(IsListType(c.type_word), c.list) << std::hex << c.type_word;
    EXPECT_EQ(ValueRecordSize(c.type_word), c.record_size) << std::hex << c.type_word;
    EXPECT_EQ(HasValueRecords(c.type_word), c.has_records) << std::hex << c.type_word;
  }
  EXPECT_EQ(GroupEntrySize(kEntryItemCommand), 24u);
  EXPECT_EQ(GroupEntrySize(kEntryCommandString), 32u);
  EXPECT_EQ(GroupEntrySize(kEntryNestedGroup), 24u);
  EXPECT_EQ(GroupEntrySize(kEntryFonts), 16u);
  EXPECT_EQ(GroupEntrySize(0), 0u);
  EXPECT_EQ(GroupEntrySize(5), 0u);
}

// Texts are padded with zeros to 8 bytes; a paper array is not, so what
// follows it may be unaligned; a Put that does not fit writes nothing.
TEST_F(CompiledFormatTest, WriterPadsTextsAndStopsAtTheEnd) {
  std::vector<unsigned char> block(kHeaderSize + 46, 0xEE);
  ImageWriter w(block);
  EXPECT_EQ(w.PutText("ABCDEFG"), kHeaderSize);  // 7 + NUL = 8
  EXPECT_EQ(w.PutText("ABCDEFGH"), kHeaderSize + 8);  // 9 -> 16
  EXPECT_EQ(Slice(block.data() + kHeaderSize + 8, 16),
            Bytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(w.PutWideText(u"Ab\u00e9"), kHeaderSize + 24);  // 8 bytes
  EXPECT_EQ(Slice(block.data() + kHeaderSize + 24, 8), Bytes({'A', 0, 'b', 0, 0xE9, 0, 0, 0}));
  const uint16_t papers[] = {0x0102, 0x0304, 0x0506};
  EXPECT_EQ(w.PutU16Array(papers), kHeaderSize + 32);
  EXPECT_EQ(w.position(), kHeaderSize + 38);
  EXPECT_EQ(Slice(block.data() + kHeaderSize + 32, 6), Bytes({2, 1, 4, 3, 6, 5}));
  EXPECT_EQ(w.Put(StringRecord{}), kHeaderSize + 38) << "exactly fills the block";
  EXPECT_FALSE(w.overflowed());
  EXPECT_EQ(w.PutText(""), 0u);
  EXPECT_TRUE(w.overflowed());
  EXPECT_EQ(w.Put(StringRecord{}), 0u) << "stays overflowed";
  EXPECT_EQ(w.position(), block.size());

  std::vector<unsigned char> small(kHeaderSize + 4, 0xEE);
  ImageWriter tight(small);
  EXPECT_EQ(tight.PutText("abc"), 0u);
  EXPECT_EQ(small[kHeaderSize], 0xEE) << "nothing written on overflow";
}

// Fixed-up links hold addresses; records reached through them are read with
// the same views, whatever the alignment of the address.
TEST_F(CompiledFormatTest, FixedUpLinksReachUnalignedRecords) {
  std::vector<unsigned char> block(kHeaderSize + 128, 0);
  ImageWriter w(block);
  const uint16_t papers[] = {1};
  w.PutU16Array(papers);  // leaves the writer at 2 modulo 8
  const uint64_t value = w.Put(ListValueRecord{});
  const uint64_t node = w.Put(ItemNode{});
  ASSERT_EQ(node % 4, 2u);
  ItemNode* n = w.At<ItemNode>(node);
  n->values = AddressLink(block.data() + value);
  w.At<ListValueRecord>(value)->value = 0x1234;
  const ListValueRecord* record = LinkTarget<ListValueRecord>(RecordAt<ItemNode>(block.data(), node)->values);
  EXPECT_EQ(record->value, 0x1234u);
}

}  // namespace

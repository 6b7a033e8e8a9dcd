// The page records as the printer reads them: every emitter's bytes for a
// representative call, the image rows and their conversions, taking a record
// back when its rows cannot be had, and the graphics-state cache.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code64/gr64/page_records.h"
#include "code64/gr64/record_writer.h"
#include "jobcheck/job_checker.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

// Exercises the record emitters by turning what they write back into bytes that can be compared
// one by one. The fixture gives a RecordWriter a sink in memory. A test calls emitters, then
// Page() flushes the pending blocks, strips the block headers and empties the sink, so the next
// call answers later records alone. SplitRecords cuts such a page by the length rule of its
// opcodes, and ExpectedRecord builds the bytes to compare from a table row. SetUp notes the number
// of live heap blocks, and TearDown must find the same number once the writer's blocks are
// released.
struct MemorySink {
  std::vector<uint8_t> bytes;
  // Takes the whole piece and reports it as written, so the sink itself never fails. Tests that
  // need a failure refuse an allocation or set write_failed in the writer instead.
  static BOOL Write(void* context, const uint8_t* data, uint32_t length, uint32_t* written) {
    auto* sink = static_cast<MemorySink*>(context);
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    *written = length;
    return TRUE;
  }
};

// The page's record bytes: the payloads of the 245 blocks, concatenated.
std::vector<uint8_t> PageBytes(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> page;
  size_t at = 0;
  // A header must fit completely before its length at offset 4 is read. A stream that ends inside
  // a header leaves the loop early and is reported by the comparison after it.
  while (at + kBlockHeaderBytes <= stream.size()) {
    EXPECT_EQ(stream[at], kPageRecordsTag);
    const uint32_t length = LoadLe32(&stream[at + 4]);
    // A length that runs past the stream would make the copy below read beyond the vector. Leaving
    // here keeps `at` on the broken block, so the final check fails instead of the process.
    if (at + kBlockHeaderBytes + length > stream.size()) break;
    page.insert(page.end(), stream.begin() + static_cast<ptrdiff_t>(at + kBlockHeaderBytes),
                stream.begin() + static_cast<ptrdiff_t>(at + kBlockHeaderBytes + length));
    at += kBlockHeaderBytes + length;
  }
  EXPECT_EQ(at, stream.size()) << "the stream is whole blocks";
  return page;
}

// The length of the record at `at` by its opcode's length rule; 0 when unknown.
uint32_t RecordLength(const uint8_t* at) {
  switch (at[0]) {
    // The colour set is the one record here that keeps its length in its second byte: 8, 12 or 16
    // for one, two or three colours.
    case kOpColorSet: return at[1];
    case kOpRop3: case kOpBackgroundMode: case kOpStylePhase: case kOpLineCap: case kOpClipReset: case kOpPageEnd:
      return 4;
    case kOpLineStyle: case kOpLineJoin: return 8;
    // The record holds the count of pattern bytes, not its own length, so the length is worked
    // out. With the six header bytes, a pattern of 128 gives 6 + 128 = 134, rounded up to 136, and
    // a solid brush with no pattern gives 8.
    case kOpBrush: return (kBrushHeaderBytes + LoadLe16(at + 4) + 3) & ~3u;
    // The two font records keep a 16-bit length at offset 14, whereas the drawing records below
    // keep 32 bits at offset 4.
    case kOpFontSelect: case kOpDownloadFontSelect: return LoadLe16(at + 14);
    case kOpPageStart: return kPageStartRecordBytes;
    case kOpRectangle: case kOpPathBeziers: case kOpPathLines: case kOpClipSpans: case kOpImage: case kOpGlyph:
    case kOpGlyphString: case kOpGlyphBitmapCached: case kOpGlyphDownload: case kOpCachedGlyphString:
    case kOpGlyphBitmapOnce:
      return LoadLe32(at + 4);
    default: return 0;
  }
}

// Cuts a page into its records by walking from length to length. It uses EXPECT checks because a
// function that returns a value cannot use ASSERT, so it must leave the loop by itself when a
// record cannot be measured.
std::vector<std::vector<uint8_t>> SplitRecords(const std::vector<uint8_t>& page) {
  std::vector<std::vector<uint8_t>> records;
  size_t at = 0;
  while (at < page.size()) {
    const uint32_t length = RecordLength(&page[at]);
    EXPECT_NE(length, 0u) << "opcode " << int{page[at]} << " at " << at;
    EXPECT_EQ(length % 4, 0u);
    // A length of 0 would keep the loop on the same byte for ever, and a length past the end would
    // copy beyond the page. In both cases `at` stays short of the size and the check below fails.
    if (length == 0 || at + length > page.size()) break;
    records.emplace_back(page.begin() + static_cast<ptrdiff_t>(at), page.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  EXPECT_EQ(at, page.size());
  return records;
}

// The text padded with zeros, or cut, to exactly `size` bytes. Text("MS Mincho", 10) is nine
// letters and one zero. A text that fills the size gets no terminator.
std::vector<uint8_t> Text(const char* text, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(bytes.data(), text, std::min(size, std::strlen(text)));
  return bytes;
}

// Bytes that count upwards and wrap after 255, so the content repeats every 256 bytes. A row of
// 2400 bytes is no multiple of that (2400 = 9 * 256 + 96), so neighbouring rows differ and a
// swapped or skipped row shows.
std::vector<uint8_t> Sequence(size_t size, uint8_t first = 1) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// A brush head with its pattern behind it.
struct BrushWithPattern {
  // The emitters receive just the head and find the pattern directly behind it, so both must lie
  // in one aligned buffer. The 3072 bytes hold 32 x 32 pixels of 24 bits. A brush that claims
  // more, such as 256 x 256, must be refused before its pattern is read.
  alignas(DeviceBrush) uint8_t storage[sizeof(DeviceBrush) + 3072] = {};
  DeviceBrush& brush() { return *reinterpret_cast<DeviceBrush*>(storage); }
  BrushWithPattern(uint16_t kind, uint16_t bits_per_pixel, uint16_t size, uint32_t host_icm = 0) {
    brush() = DeviceBrush{kind, 0, 0, 0, 0xFFFFFF, bits_per_pixel, size, host_icm};
    // Seven is odd, so 256 neighbouring bytes are all different, and a pattern copied from a wrong
    // offset does not match.
    for (size_t i = sizeof(DeviceBrush); i < sizeof(storage); ++i) storage[i] = static_cast<uint8_t>(i * 7);
  }
  // The first `count` bytes behind the head, as the record should carry them. The count must stay
  // within the 3072 bytes of the storage.
  std::vector<uint8_t> pattern(size_t count) const {
    return std::vector<uint8_t>(storage + sizeof(DeviceBrush), storage + sizeof(DeviceBrush) + count);
  }
};

// Owns the writer and its sink for one test. The tests rely on the writer starting with an empty
// chain, an empty state cache and no latched failure.
class PageRecordsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    writer_ = std::make_unique<RecordWriter>();
    writer_->sink = {&MemorySink::Write, &sink_};
    ResetRecordWriter(*writer_);
    // The baseline for the leak check, read once the writer is set up and before a test can make
    // it ask for blocks.
    live_blocks_ = standin::LiveHeapBlocks();
  }
  void TearDown() override {
    // The blocks must go back before the count is compared, since a test may end with records
    // still pending or with a latched write failure that keeps them from being flushed.
    ReleaseRecordBlocks(*writer_);
    EXPECT_EQ(standin::LiveHeapBlocks(), live_blocks_) << "every block is freed";
    MachineRootTest::TearDown();
  }
  // Flushes and answers the page's record bytes written so far.
  std::vector<uint8_t> Page() {
    // Records wait in the writer's blocks until they are flushed, so the sink alone may hold
    // nothing or just the beginning of a page. After a latched failure the flush answers false, so
    // tests that provoke one do not call Page().
    EXPECT_TRUE(FlushRecordBlocks(*writer_));
    std::vector<uint8_t> page = PageBytes(sink_.bytes);
    sink_.bytes.clear();
    return page;
  }

  MemorySink sink_;
  std::unique_ptr<RecordWriter> writer_;
  long live_blocks_ = 0;
};

// ---- every record's bytes ----------------------------------------------------

struct Field {
  // A number at a byte offset counted from the start of the record, not from the end of its
  // header. Colours are given with a width of 3, so 0x222222 at offset 7 covers bytes 7 to 9.
  uint32_t offset;
  uint32_t width;  // 1, 2 or 4 bytes, little-endian
  uint32_t value;
};
struct Blob {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};
// One call and the record it must produce. Because bytes that are not named must be zero, a case
// also checks the reserved bytes and the padding at the end.
struct RecordCase {
  const char* name;
  // Gets the fixture's writer when the case runs, not when the table is built, and answers the
  // emitter's own result, which is null for a refused request.
  std::function<uint8_t*(RecordWriter&)> emit;
  uint32_t length;
  std::vector<Field> fields;  // every byte not named here or in a blob is 0
  std::vector<Blob> blobs = {};
};

// Starts from zeros, then lays the fields and after them the blobs, so a blob wins where they
// overlap. The at() calls throw when a table row names a byte beyond its own length, instead of
// writing past the buffer.
std::vector<uint8_t> ExpectedRecord(const RecordCase& test) {
  std::vector<uint8_t> bytes(test.length, 0);
  for (const Field& field : test.fields) {
    // Low byte first: the value 0xFFFD with width 2 at offset 26 becomes FD at 26 and FF at 27.
    // Bits above the width are dropped.
    for (uint32_t i = 0; i < field.width; ++i) bytes.at(field.offset + i) = static_cast<uint8_t>(field.value >> (8 * i));
  }
  for (const Blob& blob : test.blobs) {
    for (size_t i = 0; i < blob.bytes.size(); ++i) bytes.at(blob.offset + i) = blob.bytes[i];
  }
  return bytes;
}

// The left edge is negative and the bottom, 0x12345, needs more than 16 bits, so a coordinate that
// loses its sign or its upper half is noticed.
constexpr RecordRect kRect{-5, 20, 300, 0x12345};
// The four edges as 32-bit numbers in sixteen bytes from `at`. The casts keep the two's complement
// bits, so -5 is expected as FB FF FF FF.
std::vector<Field> RectFields(uint32_t at, const RecordRect& rect) {
  return {{at, 4, static_cast<uint32_t>(rect.left)},
          {at + 4, 4, static_cast<uint32_t>(rect.top)},
          {at + 8, 4, static_cast<uint32_t>(rect.right)},
          {at + 12, 4, static_cast<uint32_t>(rect.bottom)}};
}
// Joins field lists so that a case can put a rectangle between its own fields. The left operand
// must be spelled std::vector<Field>, as a bare brace list cannot be an operand.
std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A descriptor with a different value in nearly every field, so that two swapped fields show in
// the record. The name is copied without its terminator into a zeroed field of 260 bytes. It must
// not be longer than that, as nothing here cuts it.
FontDescriptor MakeFont(const char* face, uint8_t glyph_mode) {
  FontDescriptor font{};
  font.italic_simulation = 1;
  font.glyph_mode = glyph_mode;
  font.char_set = 128;
  font.pitch_and_family = 0x11;
  font.weight = 700;
  font.escapement = 90;
  font.height = 100;
  font.width = 50;
  font.internal_leading = 7;
  font.default_char = 0x30FB;
  font.glyph_index_mode = 2;
  std::memcpy(font.face_name, face, std::strlen(face));
  return font;
}

TEST_F(PageRecordsTest, EveryEmitterWritesItsLayout) {
  // Three spans of three 16-bit numbers take 18 bytes: 24 + 18 = 42, padded to 44. The value
  // 0x7FFF is the largest that a signed 16-bit number can hold.
  const std::vector<ClipSpan> spans16 = {{7, -3, 40}, {8, 0, 0x7FFF}, {9, 1, 2}};
  // 0x10000 and -70000 do not fit 16 bits, and the case expects 32-bit numbers: 24 + 2 * 12 = 48,
  // with no padding.
  const std::vector<ClipSpan> spans32 = {{0x10000, -70000, 5}, {-1, 2, 3}};
  const std::vector<uint8_t> outline = Sequence(10);
  const std::vector<int16_t> one_advance = {-120};
  const std::vector<int16_t> advances = {30, -2, 0};
  const std::vector<uint16_t> glyphs = {0x41, 0x8140, 0xFFFF};
  const std::vector<uint8_t> glyph_data = Sequence(5, 0x90);
  // The record holds the first code alone and then two distances and a code for each further step.
  // From offset 40 that is 2 + 6 + 6 bytes, which ends at 54 and is padded to 56. The leading
  // zeros of the first step do not appear in it.
  const std::vector<CachedGlyphStep> steps = {{0, 0, 0x41}, {25, -1, 0x42}, {-300, 4, 0x3042}};
  const uint8_t palette1[6] = {1, 2, 3, 4, 5, 6};
  const uint8_t one_bit_rows[8] = {0xF0, 0x0F, 0xAA, 0x55, 0x11, 0x22, 0x33, 0x44};
  const uint8_t four_bit_row[4] = {0x12, 0x34, 0x56, 0x78};
  const uint8_t eight_bit_row[4] = {9, 8, 7, 6};
  // Two entries for an eight-bit image, whose record has room for 256 entries of three bytes. The
  // other 762 bytes must be zero, and the rows start at 56 + 768 = 824 whatever the number of
  // entries given.
  const uint8_t short_palette[6] = {0xA1, 0xA2, 0xA3, 0xB1, 0xB2, 0xB3};
  BrushWithPattern solid(0, 0, 0, 1);
  BrushWithPattern hatch(2, 1, 32);
  BrushWithPattern colour16(3, 24, 16);
  // One bit at 8 x 8 is 8 pattern bytes, so the record is 6 + 8 = 14, padded to 16. The size byte
  // is expected as 0 here, while sizes 16 and 32 are written as themselves.
  BrushWithPattern mono8(3, 1, 8);
  const FontDescriptor device_font = MakeFont("MS Mincho", 2);
  // Italic is switched off and bold and vertical are switched on, so bit 0 is clear in the
  // expected flag word 0x20A2. The name starts at offset 32 in this record, not at 24: 32 + ((4 +
  // 4) & ~3) = 40.
  FontDescriptor download_font = MakeFont("ABCD", 5);
  download_font.italic_simulation = 0;
  download_font.bold_simulation = 1;
  download_font.vertical = 1;

  // The lambdas hold references to the locals above, so the table must not outlive this function.
  // Rectangles take 16 bytes each: one makes 8 + 16 = 24, two make 40, and kind 6 leaves out the
  // second one it is given. A colour takes three bytes, low byte first, and loses its top byte, so
  // 0xFF123456 is sent as 56 34 12.
  const RecordCase cases[] = {
      {"16 filled rectangle", [&](RecordWriter& w) { return EmitRectangle(w, kRectangleFilled, kRect, {1, 2, 3, 4}); },
       40, std::vector<Field>{{0, 1, 16}, {2, 1, 1}, {4, 4, 40}} + RectFields(8, kRect) + RectFields(24, {1, 2, 3, 4})},
      {"16 kind 6 has one rectangle", [&](RecordWriter& w) { return EmitRectangle(w, 6, kRect, kRect); }, 24,
       std::vector<Field>{{0, 1, 16}, {2, 1, 6}, {4, 4, 24}} + RectFields(8, kRect)},
      {"16 clip rectangle", [&](RecordWriter& w) { return EmitClipRectangle(w, kRect); }, 24,
       std::vector<Field>{{0, 1, 16}, {2, 1, 5}, {4, 4, 24}} + RectFields(8, kRect)},
      {"19 clip spans, 16-bit", [&](RecordWriter& w) { return EmitClipSpans(w, 0x0A, kRect, spans16); },
       44,  // 24 + 18, rounded up
       std::vector<Field>{{0, 1, 19}, {2, 1, 0x0A}, {4, 4, 44}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 2, 7}, {26, 2, 0xFFFD}, {28, 2, 40}, {30, 2, 8}, {32, 2, 0}, {34, 2, 0x7FFF},
                              {36, 2, 9}, {38, 2, 1}, {40, 2, 2}}},
      {"19 clip spans, 32-bit", [&](RecordWriter& w) { return EmitClipSpans(w, 0x14, kRect, spans32); }, 48,
       std::vector<Field>{{0, 1, 19}, {2, 1, 0x14}, {4, 4, 48}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, 0x10000}, {28, 4, static_cast<uint32_t>(-70000)}, {32, 4, 5},
                              {36, 4, 0xFFFFFFFF}, {40, 4, 2}, {44, 4, 3}}},
      {"48 one colour", [&](RecordWriter& w) { return EmitColorSet(w, {13, 1, 0xFFFFFF, 0xFF123456, 7, 9, 0, 0, 0}); },
       8, {{0, 1, 48}, {1, 1, 8}, {2, 1, 0x01}, {4, 1, 0x56}, {5, 1, 0x34}, {6, 1, 0x12}}},
      {"48 opaque text with host matching",
       [&](RecordWriter& w) { return EmitColorSet(w, {13, 2, 0xABCDEF, 0x010203, 0, 9, 0, 2, 1}); }, 12,
       {{0, 1, 48}, {1, 1, 12}, {2, 1, 0xC9}, {4, 1, 3}, {5, 1, 2}, {6, 1, 1}, {7, 1, 0xEF}, {8, 1, 0xCD},
        {9, 1, 0xAB}}},
      {"48 three colours", [&](RecordWriter& w) { return EmitColorSet(w, {13, 2, 0x222222, 0x111111, 0, 0x333333, 1, 3, 0}); },
       16, {{0, 1, 48}, {1, 1, 16}, {2, 1, 0x19}, {4, 3, 0x111111}, {7, 3, 0x222222}, {10, 3, 0x333333}}},
      {"48 third colour without the second",
       [&](RecordWriter& w) { return EmitColorSet(w, {13, 1, 0x222222, 0x111111, 0, 0x333333, 1, 1, 0}); }, 12,
       {{0, 1, 48}, {1, 1, 12}, {2, 1, 0x11}, {4, 3, 0x111111}, {7, 3, 0x333333}}},
      {"49 rop", [&](RecordWriter& w) { return EmitRop3(w, 0x88); }, 4, {{0, 1, 49}, {1, 1, 0x88}}},
      {"49 rop 0xF0 goes as 0xCC", [&](RecordWriter& w) { return EmitRop3(w, 0xF0); }, 4, {{0, 1, 49}, {1, 1, 0xCC}}},
      {"50 background", [&](RecordWriter& w) { return EmitBackgroundMode(w, 2); }, 4, {{0, 1, 50}, {1, 1, 2}}},
      {"51 line style", [&](RecordWriter& w) { return EmitLineStyle(w, 12, -6, 0xFFFFFF00); }, 8,
       {{0, 1, 51}, {1, 1, 12}, {2, 2, 0xFFFA}, {4, 4, 0xFFFFFF00}}},
      {"52 style phase", [&](RecordWriter& w) { return EmitStylePhase(w, 5); }, 4, {{0, 1, 52}, {1, 1, 5}}},
      {"53 line cap", [&](RecordWriter& w) { return EmitLineCap(w, 2); }, 4, {{0, 1, 53}, {1, 1, 2}}},
      {"54 line join", [&](RecordWriter& w) { return EmitLineJoin(w, 2, 32767 * 256); }, 8,
       {{0, 1, 54}, {1, 1, 2}, {4, 4, 32767 * 256}}},
      {"55 clip reset", [&](RecordWriter& w) { return EmitClipReset(w); }, 4, {{0, 1, 55}}},
      {"64 solid brush with host matching", [&](RecordWriter& w) { return EmitBrushPattern(w, solid.brush()); }, 8,
       {{0, 1, 64}, {1, 1, 0x40}, {3, 1, 1}}},
      {"64 one-bit 32 x 32", [&](RecordWriter& w) { return EmitBrushPattern(w, hatch.brush()); }, 136,
       {{0, 1, 64}, {1, 1, 0x80}, {2, 1, 32}, {3, 1, 1}, {4, 2, 128}}, {{6, hatch.pattern(128)}}},
      {"64 24-bit 16 x 16", [&](RecordWriter& w) { return EmitBrushPattern(w, colour16.brush()); }, 776,
       {{0, 1, 64}, {1, 1, 0x81}, {2, 1, 16}, {3, 1, 1}, {4, 2, 768}}, {{6, colour16.pattern(768)}}},
      {"64 kind 3 of one bit, 8 x 8", [&](RecordWriter& w) { return EmitBrushPattern(w, mono8.brush()); }, 16,
       {{0, 1, 64}, {1, 1, 0x80}, {2, 1, 0}, {3, 1, 1}, {4, 2, 8}}, {{6, mono8.pattern(8)}}},
      {"80 font select", [&](RecordWriter& w) { return EmitFontSelect(w, device_font); }, 36,  // L = 10
       {{0, 1, 80}, {2, 1, 128}, {3, 1, 0x11}, {4, 2, 0x09}, {6, 2, 700}, {8, 2, 90}, {10, 2, 50}, {12, 2, 100},
        {14, 2, 36}, {20, 2, 7}, {22, 2, 0x30FB}},
       {{24, Text("MS Mincho", 10)}}},
      {"86 download-font select", [&](RecordWriter& w) { return EmitDownloadFontSelect(w, download_font); }, 40,
       {{0, 1, 86}, {1, 1, 128}, {2, 1, 0x11}, {4, 2, 0x20A2}, {6, 2, 700}, {8, 2, 90}, {10, 2, 50}, {12, 2, 100},
        {14, 2, 40}, {20, 2, 7}, {22, 2, 0x30FB}},
       {{32, Text("ABCD", 4)}}},
      {"81 glyph", [&](RecordWriter& w) { return EmitGlyph(w, kRect, -7, 8, 0x3042); }, 36,
       std::vector<Field>{{0, 1, 81}, {4, 4, 36}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, static_cast<uint32_t>(-7)}, {28, 4, 8}, {32, 2, 0x3042}}},
      {"81 glyph with outline", [&](RecordWriter& w) { return EmitGlyphImage(w, kRect, 1, 2, 0x41, outline); }, 48,
       std::vector<Field>{{0, 1, 81}, {2, 1, 1}, {4, 4, 48}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, 1}, {28, 4, 2}, {32, 2, 0x41}},
       {{36, outline}}},
      {"82 glyph string, one advance",
       [&](RecordWriter& w) { return EmitGlyphString(w, kRect, 10, 11, false, one_advance, glyphs); }, 44,
       std::vector<Field>{{0, 1, 82}, {4, 4, 44}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, 10}, {28, 4, 11}, {32, 2, 3}, {36, 2, 0xFF88}, {38, 2, 0x41}, {40, 2, 0x8140},
                              {42, 2, 0xFFFF}}},
      {"82 glyph string, advance per glyph",
       [&](RecordWriter& w) { return EmitGlyphString(w, kRect, 10, 11, true, advances, glyphs); }, 48,
       std::vector<Field>{{0, 1, 82}, {2, 1, 0x80}, {4, 4, 48}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, 10}, {28, 4, 11}, {32, 2, 3}, {36, 2, 30}, {38, 2, 0xFFFE}, {40, 2, 0},
                              {42, 2, 0x41}, {44, 2, 0x8140}, {46, 2, 0xFFFF}}},
      {"83 glyph bitmap with data",
       [&](RecordWriter& w) {
         // The data starts at 64, which the record states at offset 32, with its length 5 at
         // offset 52: 64 + 5 = 69, padded to 72. In the case without data that follows, both
         // numbers stay zero and the record ends at 64.
         return EmitGlyphBitmap(w, {83, 0x08, kRect, 3, 4, 5, 6, 12, 13, 0x41, 2}, glyph_data);
       },
       72,
       std::vector<Field>{{0, 1, 83}, {2, 1, 0x08}, {4, 4, 72}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, 3}, {28, 4, 4}, {32, 4, 64}, {36, 4, 5}, {40, 4, 6}, {44, 4, 12}, {48, 4, 13},
                              {52, 4, 5}, {60, 2, 0x41}, {62, 1, 2}},
       {{64, glyph_data}}},
      {"87 glyph bitmap without data",
       [&](RecordWriter& w) { return EmitGlyphBitmap(w, {87, 0x44, kRect, 3, 4, 5, 6, 12, 13, 0x41, 0}, {}); }, 64,
       std::vector<Field>{{0, 1, 87}, {2, 1, 0x44}, {4, 4, 64}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, 3}, {28, 4, 4}, {36, 4, 5}, {40, 4, 6}, {44, 4, 12}, {48, 4, 13}, {60, 2, 0x41}}},
      {"84 glyph download",
       [&](RecordWriter& w) { return EmitGlyphDownload(w, 0x04, 12, 13, 0x8140, 2, glyph_data); }, 36,
       {{0, 1, 84}, {2, 1, 0x04}, {4, 4, 36}, {8, 4, 5}, {12, 4, 12}, {16, 4, 13}, {24, 2, 0x8140}, {26, 1, 2}},
       {{28, glyph_data}}},
      {"85 cached glyph string", [&](RecordWriter& w) { return EmitCachedGlyphString(w, 0x08, kRect, 9, 10, steps); },
       56,
       std::vector<Field>{{0, 1, 85}, {2, 1, 0x08}, {4, 4, 56}} + RectFields(8, kRect) +
           std::vector<Field>{{24, 4, 9}, {28, 4, 10}, {32, 2, 3}, {40, 2, 0x41}, {42, 2, 25}, {44, 2, 0xFFFF},
                              {46, 2, 0x42}, {48, 2, static_cast<uint16_t>(-300)}, {50, 2, 4}, {52, 2, 0x3042}}},
      {"96 page start", [&](RecordWriter& w) { return EmitPageStart(w, 4760, 6812, 600, 1200); }, 16,
       {{0, 1, 96}, {4, 4, 4760}, {8, 4, 6812}, {12, 2, 600}, {14, 2, 1200}}},
      {"97 page end", [&](RecordWriter& w) { return EmitPageEnd(w); }, 4, {{0, 1, 97}}},
      {"32 one-bit image with palette",
       [&](RecordWriter& w) {
         // The destination appears twice, as edges at offset 8 (100 + 40 = 140, -200 + 20 = -180)
         // and as position and size at offset 40, with the source between them at 24. The format
         // word 0x20880 is spread over three bytes: 0x80 in byte 2, 0x08 in byte 3 and 0x02 in
         // byte 1. Ten one-bit pixels need two bytes, so a row takes four.
         return EmitImage(w, {100, -200, 40, 20, 3, 4, 10, 2, 0x20880, one_bit_rows, palette1, 6, false});
       },
       72,  // 56 + 6 + 2 rows of 4 bytes, two zero bytes to the end
       {{0, 1, 32}, {1, 1, 0x02}, {2, 1, 0x80}, {3, 1, 0x08}, {4, 4, 72}, {8, 4, 100},
        {12, 4, static_cast<uint32_t>(-200)}, {16, 4, 140}, {20, 4, static_cast<uint32_t>(-180)}, {24, 4, 3},
        {28, 4, 4}, {32, 4, 10}, {36, 4, 2}, {40, 4, 100}, {44, 4, static_cast<uint32_t>(-200)}, {48, 4, 40},
        {52, 4, 20}},
       {{56, std::vector<uint8_t>(palette1, palette1 + 6)}, {62, std::vector<uint8_t>(one_bit_rows, one_bit_rows + 8)}}},
      {"32 four-bit image without palette",
       [&](RecordWriter& w) { return EmitImage(w, {0, 0, 8, 1, 0, 0, 8, 1, 0x1, four_bit_row, nullptr, 0, false}); },
       60,
       {{0, 1, 32}, {2, 1, 0x21}, {4, 4, 60}, {16, 4, 8}, {20, 4, 1}, {32, 4, 8}, {36, 4, 1}, {48, 4, 8}, {52, 4, 1}},
       {{56, std::vector<uint8_t>(four_bit_row, four_bit_row + 4)}}},
      {"32 eight-bit image, short palette zero-filled",
       [&](RecordWriter& w) {
         return EmitImage(w, {0, 0, 4, 1, 0, 0, 4, 1, 0x2, eight_bit_row, short_palette, 6, false});
       },
       56 + 768 + 4,
       {{0, 1, 32}, {2, 1, 0x02}, {4, 4, 828}, {16, 4, 4}, {20, 4, 1}, {32, 4, 4}, {36, 4, 1}, {48, 4, 4}, {52, 4, 1}},
       {{56, std::vector<uint8_t>(short_palette, short_palette + 6)},
        {56 + 768, std::vector<uint8_t>(eight_bit_row, eight_bit_row + 4)}}},
  };
  // The writer is shared by the cases without a reset. That works because Page() empties the chain
  // and the sink after each case, and because these emitters are called directly and not through
  // the state cache, which would leave out repeated values.
  for (const RecordCase& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_NE(test.emit(*writer_), nullptr);
    const std::vector<uint8_t> page = Page();
    const std::vector<std::vector<uint8_t>> records = SplitRecords(page);
    // Exactly one record must come out, so the length in the record and the bytes really written
    // agree, padding included.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], ExpectedRecord(test));
  }
}

TEST_F(PageRecordsTest, FontSelectFlagsAndFaceNameLength) {
  struct Case {
    uint8_t glyph_mode;
    uint8_t glyph_index_mode;
    uint8_t reserved;
    uint16_t flags;  // italic simulation is always on here
  };
  // Read the rows against {2, 2, 0}, which gives 0x0009. Glyph index mode 3 adds 0x0010, and a
  // reserved flag of 1 adds 0x0040, while 2 adds nothing. The other glyph modes carry 0x2000,
  // which mode 2 does not.
  const Case cases[] = {{1, 2, 0, 0x2005}, {2, 2, 0, 0x0009}, {3, 2, 0, 0x2011}, {4, 2, 0, 0x2201},
                        {5, 2, 0, 0x2001}, {2, 3, 0, 0x0019}, {2, 2, 1, 0x0049}, {2, 2, 2, 0x0009}};
  for (const Case& test : cases) {
    FontDescriptor font = MakeFont("x", test.glyph_mode);
    font.glyph_index_mode = test.glyph_index_mode;
    font.reserved_flag = test.reserved;
    EXPECT_EQ(FontSelectFlags(font), test.flags) << int{test.glyph_mode} << "/" << int{test.glyph_index_mode};
  }

  // L counts whole 16-bit units before the first all-zero one; len = 24 + ((L + 4) & ~3).
  struct Name {
    const char* face;
    uint32_t length;
  };
  // "A" fills one unit together with its zero, so L is 2 and the length is 24 + (6 & ~3) = 28, the
  // same as for "AB". "ABC" needs two units: L is 4 and the length is 24 + 8 = 32. The empty name
  // still gets four zero bytes.
  for (const Name& name : {Name{"", 28}, Name{"A", 28}, Name{"AB", 28}, Name{"ABC", 32}, Name{"ABCDEF", 32}}) {
    ASSERT_NE(EmitFontSelect(*writer_, MakeFont(name.face, 2)), nullptr);
    const std::vector<uint8_t> page = Page();
    EXPECT_EQ(page.size(), name.length) << '"' << name.face << '"';
  }
  // A name without terminator takes the whole field and still ends in zeros.
  FontDescriptor full = MakeFont("", 2);
  // With no zero unit to find, the search for the end must stop at the field's 260 bytes. The
  // length is then 24 + 264 = 288, whose last four bytes are the zeros that end the name.
  std::memset(full.face_name, 'Q', sizeof(full.face_name));
  ASSERT_NE(EmitFontSelect(*writer_, full), nullptr);
  const std::vector<uint8_t> page = Page();
  ASSERT_EQ(page.size(), 24u + 264u);
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 24, page.begin() + 284), std::vector<uint8_t>(260, 'Q'));
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 284, page.end()), std::vector<uint8_t>(4, 0));
}

TEST_F(PageRecordsTest, InvalidRequestsWriteNothing) {
  // One span more than a record may hold. The request must be refused as a whole, not cut to the
  // maximum.
  const std::vector<ClipSpan> too_many(kMaxClipSpansPerRecord + 1);
  // Two advances for three glyphs fit neither form of the glyph string, which takes one advance
  // for the whole string or one for each glyph. Both forms are tried below.
  const std::vector<int16_t> two = {1, 2};
  const std::vector<uint16_t> three = {1, 2, 3};
  BrushWithPattern kind1(1, 1, 32);
  BrushWithPattern eight_bit(3, 8, 32);
  BrushWithPattern huge(3, 24, 256);  // 196608 pattern bytes do not fit the 16-bit count
  BrushWithPattern hatch(2, 24, 32);
  const uint8_t some_bits[4] = {};

  EXPECT_EQ(EmitClipSpans(*writer_, 0x0A, kRect, too_many), nullptr);
  EXPECT_EQ(EmitGlyphString(*writer_, kRect, 0, 0, true, two, three), nullptr);
  EXPECT_EQ(EmitGlyphString(*writer_, kRect, 0, 0, false, two, three), nullptr);
  EXPECT_EQ(EmitGlyphDownload(*writer_, 0x08, 1, 1, 0x41, 0, {}), nullptr);
  // Opcode 85 is the cached glyph string. The bitmap emitter takes its opcode from the request, so
  // it must refuse one whose layout it does not write.
  EXPECT_EQ(EmitGlyphBitmap(*writer_, {85, 0, kRect, 0, 0, 0, 0, 0, 0, 0, 0}, {}), nullptr);
  EXPECT_EQ(EmitBrushPattern(*writer_, kind1.brush()), nullptr);
  EXPECT_EQ(EmitBrushPattern(*writer_, eight_bit.brush()), nullptr);
  EXPECT_EQ(EmitBrushPattern(*writer_, huge.brush()), nullptr);
  EXPECT_EQ(EmitImage(*writer_, {0, 0, 1, 1, 0, 0, 1, 1, 4, nullptr, nullptr, 0, false}), nullptr);
  // A row would be 3 * 0x40000000 bytes, and eight of them make 3 * 2^33. In 32-bit arithmetic
  // that product wraps to exactly 0 and would look like an image without rows. Just four bytes
  // stand behind the pointer, so the refusal must come before a row is read.
  EXPECT_EQ(EmitImage(*writer_, {0, 0, 1, 1, 0, 0, 0x40000000, 8, 4, some_bits, nullptr, 0, false}), nullptr)
      << "a record longer than 32 bits can say";
  // A null result is not enough: a refused request must not leave a header or part of a record in
  // the chain either.
  EXPECT_TRUE(Page().empty());
  ASSERT_NE(EmitBrushPattern(*writer_, hatch.brush()), nullptr);  // kind 2 is one bit whatever its depth says
  EXPECT_EQ(LoadLe16(&Page()[4]), 128u);
}

// ---- images ------------------------------------------------------------------

struct ImageCase {
  // `row_bytes` is the length of a row after padding, in memory as well as in the record.
  uint32_t format;
  uint32_t width;
  uint32_t row_bytes;
};

TEST_F(PageRecordsTest, ImageRowsArePaddedTo32Bits) {
  // Widths on both sides of a 32-bit boundary. 33 one-bit pixels need 5 bytes and take 8, 9
  // four-bit pixels need 5 and take 8, and 3 pixels of 24 bits need 9 and take 12. Formats 0x80
  // and 0x804 have further bits set and keep the depth of 0 and 4.
  const ImageCase cases[] = {{0, 1, 4},  {0, 32, 4},  {0, 33, 8},  {0x80, 64, 8}, {1, 8, 4},
                             {1, 9, 8},  {2, 4, 4},   {2, 5, 8},   {4, 3, 12},    {0x804, 4, 12}};
  for (const ImageCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << test.format << " width " << test.width);
    constexpr uint32_t kRows = 3;
    // The source rows have the padded length already, so the record must repeat this buffer byte
    // for byte, padding included. The 9 x 9 destination has no influence on the rows.
    const std::vector<uint8_t> bits = Sequence(test.row_bytes * kRows);
    ASSERT_NE(EmitImage(*writer_, {0, 0, 9, 9, 0, 0, test.width, kRows, test.format, bits.data(), nullptr, 0, false}),
              nullptr);
    const std::vector<uint8_t> page = Page();
    ASSERT_EQ(page.size(), kImageHeaderBytes + test.row_bytes * kRows);
    EXPECT_EQ(LoadLe32(&page[4]), page.size());
    EXPECT_EQ(page[2], (test.format & 0xFF) | 0x20) << "no palette";
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + kImageHeaderBytes, page.end()), bits);
  }
}

TEST_F(PageRecordsTest, BottomUpImagesAreSentTopRowFirst) {
  constexpr uint32_t kRowBytes = 12;  // 4 pixels of 24 bits
  const std::vector<uint8_t> memory = Sequence(kRowBytes * 3);
  // The first scan line is the last in memory.
  const uint8_t* top = memory.data() + 2 * kRowBytes;
  // The pointer names the row that is sent first, and the last argument makes the emitter step
  // back by one padded row after each. A caller that passed the start of the buffer here would
  // make it read in front of the memory.
  ASSERT_NE(EmitImage(*writer_, {0, 0, 4, 3, 0, 0, 4, 3, 0x804, top, nullptr, 0, true}), nullptr);
  const std::vector<uint8_t> page = Page();
  ASSERT_EQ(page.size(), kImageHeaderBytes + 3 * kRowBytes);
  for (uint32_t row = 0; row < 3; ++row) {
    EXPECT_EQ(std::memcmp(&page[kImageHeaderBytes + row * kRowBytes], top - row * kRowBytes, kRowBytes), 0) << row;
  }
}

TEST_F(PageRecordsTest, TwentyFourBitImagesBecomeGreyOnMonochromeOutput) {
  // Pixels stored blue, green, red; expected (R * 306 + G * 601 + B * 117) >> 10.
  const uint8_t rows[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0},
                               {255, 255, 255, 10, 20, 30, 0, 0, 0, 0, 0, 0}};
  // The weights add up to 1024, so white stays 255. Pure red gives 255 * 306 = 78030, shifted to
  // 76. The pixel 10, 20, 30 gives 9180 + 12020 + 1170 = 22370, shifted to 21, as the fraction is
  // dropped.
  const uint8_t grey[2][3] = {{76, 149, 29}, {255, 21, 0}};
  // The arguments are blue, green, red, in the order of memory. This call gives 18, and red and
  // blue swapped would give 21, so the order is checked too.
  EXPECT_EQ(GreyOfPixel(30, 20, 10), (10 * 306 + 20 * 601 + 30 * 117) >> 10);

  writer_->image.grey = true;
  ASSERT_NE(EmitImage(*writer_, {5, 6, 3, 2, 0, 0, 3, 2, 4, &rows[0][0], nullptr, 0, false}), nullptr);
  std::vector<uint8_t> page = Page();
  ASSERT_EQ(page.size(), kImageHeaderBytes + 2 * 4u) << "grey rows of 3 pixels padded to 4 bytes";
  // The depth code changes with the conversion: 0x12 with the no-palette bit 0x20, where the
  // unconverted image would say 0x24. A record that kept 0x24 would promise 12 bytes a row and
  // hold 4.
  EXPECT_EQ(page[2], 0x32);
  EXPECT_EQ(LoadLe32(&page[4]), page.size());
  EXPECT_EQ(LoadLe32(&page[32]), 3u);
  for (int row = 0; row < 2; ++row) {
    const uint8_t* sent = &page[kImageHeaderBytes + 4 * row];
    EXPECT_EQ(std::vector<uint8_t>(sent, sent + 4), (std::vector<uint8_t>{grey[row][0], grey[row][1], grey[row][2], 0}));
  }

  // Only the plain 24-bit format word is converted, and only by EmitImage.
  struct Case {
    uint32_t format;
    bool whole;
  };
  // The grey switch is still on. Formats 0x804 and 0x84 have bits besides the plain 4, and
  // EmitImageWhole leaves even the plain format alone, so all three keep rows of 12 bytes.
  for (const Case& test : {Case{0x804, false}, Case{0x84, false}, Case{4, true}}) {
    const ImageTransferRequest request{5, 6, 3, 2, 0, 0, 3, 2, test.format, &rows[0][0], nullptr, 0, false};
    ASSERT_NE(test.whole ? EmitImageWhole(*writer_, request) : EmitImage(*writer_, request), nullptr);
    page = Page();
    EXPECT_EQ(page.size(), kImageHeaderBytes + 2 * 12u) << test.format;
    EXPECT_EQ(page[2], (test.format & 0xFF) | 0x20);
  }
}

// Pixels whose channels take every level: 300 pixels of 3 rows give each of
// blue, green and red all 256 levels in different combinations.
std::vector<uint8_t> GreyTestPixels(size_t pixels) {
  std::vector<uint8_t> bits(pixels * 3);
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    // The steps of 1, 7 and -3 are odd, so each channel passes through all 256 levels within 256
    // pixels, and the three run against each other.
    bits[3 * pixel] = static_cast<uint8_t>(pixel);                // blue
    bits[3 * pixel + 1] = static_cast<uint8_t>(pixel * 7 + 100);  // green
    bits[3 * pixel + 2] = static_cast<uint8_t>(255 - pixel * 3);  // red
  }
  return bits;
}

// The grey bytes of `count` pixels, each the weighted sum written out.
std::vector<uint8_t> ExpectedGrey(const uint8_t* pixel, size_t count) {
  std::vector<uint8_t> grey(count);
  for (size_t x = 0; x < count; ++x, pixel += 3) {
    // The largest sum is 255 * 1024, which the shift brings back to 255, so the cast to a byte
    // loses nothing.
    grey[x] = static_cast<uint8_t>((pixel[2] * 306u + pixel[1] * 601u + pixel[0] * 117u) >> 10);
  }
  return grey;
}

TEST_F(PageRecordsTest, GreyRowsHoldTheWeightedSumOfEveryPixelAtEveryWidth) {
  // Every width from 1 to 300 crosses the converters' blocks of sixteen and
  // thirty-two pixels at each remainder, bottom-up and top-down.
  constexpr uint32_t kRows = 3;
  // 900 pixels are 2700 bytes, which is exactly what the widest case reads: 3 rows of 300 * 3 =
  // 900 bytes. A larger width or row count needs a larger buffer.
  const std::vector<uint8_t> bits = GreyTestPixels(300 * kRows);
  writer_->image.grey = true;
  for (uint32_t width = 1; width <= 300; ++width) {
    // The request is filled from a brace list, which does not accept an unsigned variable for a
    // signed field without a conversion.
    const auto dest_width = static_cast<int32_t>(width);
    for (const bool bottom_up : {false, true}) {
      // The source rows are as wide as the image: 24-bit rows padded to 4 bytes.
      const uint32_t source_row_bytes = (width * 3 + 3) & ~3u;
      const uint8_t* first = bottom_up ? bits.data() + size_t{source_row_bytes} * (kRows - 1) : bits.data();
      ASSERT_NE(EmitImage(*writer_, {0, 0, dest_width, kRows, 0, 0, width, kRows, 4, first, nullptr, 0, bottom_up}),
                nullptr);
      const std::vector<uint8_t> page = Page();
      const uint32_t row_bytes = (width + 3) & ~3u;
      ASSERT_EQ(page.size(), kImageHeaderBytes + size_t{row_bytes} * kRows) << width;
      for (uint32_t row = 0; row < kRows; ++row) {
        const uint32_t source_row = bottom_up ? kRows - 1 - row : row;
        std::vector<uint8_t> expected = ExpectedGrey(bits.data() + size_t{source_row_bytes} * source_row, width);
        // The padding of a grey row must be zero. At width 5, three zero bytes follow the five
        // grey ones, and leftovers of the 24-bit source would fail here.
        expected.resize(row_bytes, 0);
        const uint8_t* sent = &page[kImageHeaderBytes + size_t{row_bytes} * row];
        ASSERT_EQ(std::vector<uint8_t>(sent, sent + row_bytes), expected)
            << "width " << width << (bottom_up ? " bottom-up" : "") << " row " << row;
      }
    }
  }
}

TEST(GreyRowConverters, EveryConverterTheProcessorRunsGivesTheSameBytesAtEveryWidth) {
  // The encoder takes only the fastest converter, so each is run here on its
  // own: a row that ends where its allocation ends (a read beyond the last
  // pixel is caught), into a target with a guard byte after the row.
  const std::vector<uint8_t> pixels = GreyTestPixels(300 * 3);
  EXPECT_TRUE(GreyRowConverterRuns(GreyRowConverter::kPixelByPixel));
  EXPECT_TRUE(GreyRowConverterRuns(FastestGreyRowConverter()));
  for (const GreyRowConverter converter :
       {GreyRowConverter::kPixelByPixel, GreyRowConverter::kSse2, GreyRowConverter::kAvx2}) {
    // Running a converter whose instructions the processor lacks would end the test program, so it
    // is left out. The pixel-by-pixel one must run everywhere, as checked above.
    if (!GreyRowConverterRuns(converter)) continue;
    for (uint32_t count = 0; count <= 300; ++count) {
      // Different starting pixels put other values at the same place of a block. The last start
      // stays within the 900 pixels: 599 + 300 = 899.
      for (const size_t first : {size_t{0}, size_t{301}, size_t{599}}) {
        const std::vector<uint8_t> row(pixels.begin() + 3 * first, pixels.begin() + 3 * (first + count));
        // The byte after the row must still be 0xA5 after the call, so a converter that writes
        // whole blocks past its target is caught. At width 0 the guard is all there is, and
        // nothing may be written.
        std::vector<uint8_t> grey(count + 1, 0xA5);
        PutGreyRow(converter, row.data(), grey.data(), count);
        std::vector<uint8_t> expected = ExpectedGrey(row.data(), count);
        expected.push_back(0xA5);
        ASSERT_EQ(grey, expected) << "converter " << static_cast<int>(converter) << " width " << count
                                  << " from pixel " << first;
      }
    }
  }
}

TEST_F(PageRecordsTest, LargeImageIsSentInPiecesAcrossEarlyFlushes) {
  constexpr uint32_t kWidth = 800;
  constexpr uint32_t kRows = 1000;
  constexpr uint32_t kRowBytes = kWidth * 3;  // 2400, already a multiple of 4
  const std::vector<uint8_t> bits = Sequence(kRowBytes * kRows, 3);
  ASSERT_NE(EmitPageStart(*writer_, 4760, 6812, 600, 600), nullptr);
  ASSERT_NE(EmitImage(*writer_, {0, 0, kWidth, kRows, 0, 0, kWidth, kRows, 4, bits.data(), nullptr, 0, false}),
            nullptr);
  // Page() has not been called yet, so bytes in the sink prove that the writer flushed while the
  // image was still being added. The image header left with them and could not be corrected later,
  // so its length must have been final from the start.
  EXPECT_FALSE(sink_.bytes.empty()) << "more than 1 MB was pending when a block was needed";
  ASSERT_NE(EmitPageEnd(*writer_), nullptr);
  // The sink was not emptied after the early flush, so Page() joins those blocks with the
  // remaining ones and the image can be read as one record.
  const std::vector<std::vector<uint8_t>> records = SplitRecords(Page());
  ASSERT_EQ(records.size(), 3u);
  const std::vector<uint8_t>& image = records[1];
  ASSERT_EQ(image.size(), kImageHeaderBytes + kRowBytes * kRows);
  EXPECT_EQ(image[0], kOpImage);
  EXPECT_EQ(image[2], 0x24);
  EXPECT_TRUE(std::equal(bits.begin(), bits.end(), image.begin() + kImageHeaderBytes));
  EXPECT_EQ(records[2][0], kOpPageEnd);
}

// Remembers the size of every block the writer asks for.
struct CountingAllocator {
  std::vector<size_t> sizes;
  // Notes the size before it allocates, so a test sees the requests in their order. The memory
  // comes from GlobalAlloc, and Free must therefore be its counterpart.
  static void* Allocate(void* context, size_t bytes) {
    static_cast<CountingAllocator*>(context)->sizes.push_back(bytes);
    return GlobalAlloc(GMEM_FIXED, bytes);
  }
  static void Free(void*, void* block) { GlobalFree(block); }
};

TEST_F(PageRecordsTest, WholeAndRowByRowImagesDifferOnlyInTheirReservations) {
  constexpr uint32_t kWidth = 1000;
  constexpr uint32_t kRows = 20;
  const std::vector<uint8_t> bits = Sequence(kWidth * kRows, 0);
  const ImageTransferRequest request{0, 0, kWidth, kRows, 7, 8, kWidth, kRows, 0x20002, bits.data(), nullptr, 0,
                                     false};
  CountingAllocator allocator;
  writer_->allocator = {&CountingAllocator::Allocate, &CountingAllocator::Free, &allocator};
  // The switch is on for both calls below, but just the whole transfer may show it in byte 3.
  writer_->image.raster_mode = true;

  // Header and rows are 56 + 20000 = 20056 bytes, and the whole transfer asks for one block that
  // holds them together. Row by row, a single smaller block is enough, because the rows are spread
  // over the space at hand.
  writer_->image.send_whole = true;  // EmitImage hands the image over whole
  ASSERT_NE(EmitImage(*writer_, request), nullptr);
  EXPECT_EQ(allocator.sizes, (std::vector<size_t>{20480 + 24})) << "one reservation of header and rows";
  const std::vector<uint8_t> whole = Page();
  EXPECT_EQ(whole[3], 0x04) << "the raster-mode bit";

  allocator.sizes.clear();
  ASSERT_NE(EmitImageByRows(*writer_, request), nullptr);
  EXPECT_EQ(allocator.sizes, (std::vector<size_t>{10240 + 24})) << "rows fill the inner block one by one";
  std::vector<uint8_t> by_rows = Page();
  EXPECT_EQ(by_rows[3], 0x00) << "no raster-mode bit";
  // Levels the one byte that may differ, so the comparison of the two records covers all the
  // others.
  by_rows[3] = 0x04;
  EXPECT_EQ(by_rows, whole);

  // Bits 4-6 of the format word count in the depth code of EmitImageByRows only.
  const ImageTransferRequest odd{0, 0, 4, 1, 0, 0, 4, 1, 0x12, bits.data(), nullptr, 0, false};
  writer_->image.send_whole = false;
  ASSERT_NE(EmitImage(*writer_, odd), nullptr);
  EXPECT_EQ(Page().size(), kImageHeaderBytes + 4u) << "depth 2: one byte a pixel";
  ASSERT_NE(EmitImageByRows(*writer_, odd), nullptr);
  EXPECT_EQ(Page().size(), kImageHeaderBytes + 12u) << "depth 0x12: three bytes a pixel";
  // The allocator is a local of this test, and the writer, which outlives it, would keep a pointer
  // to it into TearDown.
  writer_->allocator = {};
}

// The row reservation that fails after the header: the image is taken back
// out of the chain, so the page keeps no record whose length promises rows
// that never follow.
TEST_F(PageRecordsTest, ImageWhoseRowsCannotBeHadLeavesNothingInTheChain) {
  // 24 bits, 100 x 200: 60000 bytes of rows, beyond the inner block.
  const std::vector<uint8_t> bits = Sequence(300 * 200);
  const ImageTransferRequest request{0, 0, 100, 200, 0, 0, 100, 200, 4, bits.data(), nullptr, 0, false};
  struct Case {
    const char* name;
    bool by_rows;
    int successes;  // block allocations that still succeed
  };
  // EmitImage fails at its first block. EmitImageByRows is allowed one more block, so it has to
  // take back a block it has already filled with rows.
  for (const Case& test : {Case{"EmitImage", false, 0}, Case{"EmitImageByRows", true, 1}}) {
    SCOPED_TRACE(test.name);
    // A record in front of the image shows that just the image is taken back: the pending count
    // must return to the length of this rectangle and not to zero.
    ASSERT_NE(EmitRectangle(*writer_, kRectangleFilled, kRect, kRect), nullptr);
    standin::InjectAllocationFailure(test.successes);
    EXPECT_EQ(test.by_rows ? EmitImageByRows(*writer_, request) : EmitImage(*writer_, request), nullptr);
    standin::InjectAllocationFailure(-1);
    EXPECT_EQ(writer_->tail, writer_->head) << "blocks opened for the rows left the chain";
    EXPECT_EQ(writer_->head->next, nullptr);
    EXPECT_EQ(writer_->pending, kRectangleRecordBytes);
    // None of the image had reached the sink, so the stream is still whole and the writer may go
    // on. The page end below has to be accepted.
    EXPECT_FALSE(writer_->write_failed);
    ASSERT_NE(EmitPageEnd(*writer_), nullptr);
    const std::vector<std::vector<uint8_t>> records = SplitRecords(Page());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][0], kOpRectangle);
    EXPECT_EQ(records[1][0], kOpPageEnd);
  }
}

TEST_F(PageRecordsTest, ImageWhoseBeginningWasSentLatchesTheWriteFailure) {
  // 800 x 1000 at 24 bits: the third piece of rows flushes the first two
  // (with the header) before its block is asked for.
  const std::vector<uint8_t> bits = Sequence(2400 * 1000);
  // Two blocks are granted and the third is refused. By then the flush that comes before the
  // request has already sent the header.
  standin::InjectAllocationFailure(2);
  EXPECT_EQ(EmitImage(*writer_, {0, 0, 800, 1000, 0, 0, 800, 1000, 4, bits.data(), nullptr, 0, false}), nullptr);
  standin::InjectAllocationFailure(-1);
  EXPECT_FALSE(sink_.bytes.empty());
  // Bytes in the sink cannot be taken back, and the header sent there promises rows that do not
  // follow. The writer therefore refuses everything after it, so that no later record is read as
  // part of the image.
  EXPECT_TRUE(writer_->write_failed);
  EXPECT_EQ(EmitPageEnd(*writer_), nullptr);
  EXPECT_FALSE(FlushRecordBlocks(*writer_));
}

TEST_F(PageRecordsTest, BandImageCopiesTheRowsOfTheDestinationSizeFromTheSourcePoint) {
  constexpr int32_t kStride = 32;  // 10 pixels of 24 bits and 2 bytes of padding
  const std::vector<uint8_t> surface_bits = Sequence(kStride * 8, 0);
  const BandSurface surface{kBandFormat24Bits, 10, 8, surface_bits.data(), kStride};
  // The corners come as right, bottom, left, top and are put in order as 2, 1, 7, 6. That makes 5
  // x 5 pixels, and the same size is taken from the band starting at column 2, row 3, without
  // scaling.
  ASSERT_NE(EmitBandImage(*writer_, surface, {2, 3}, {7, 6, 2, 1}), nullptr);  // reversed: normalised
  const std::vector<uint8_t> page = Page();
  ASSERT_EQ(page.size(), kImageHeaderBytes + 5 * 16u);  // 5 rows of 15 bytes padded to 16
  const std::vector<Field> header = std::vector<Field>{{0, 1, 32}, {2, 1, 0x24}, {4, 4, 136}} +
                                    RectFields(8, {2, 1, 7, 6}) +
                                    std::vector<Field>{{32, 4, 5}, {36, 4, 5}, {40, 4, 2}, {44, 4, 1}, {48, 4, 5},
                                                       {52, 4, 5}};
  // ExpectedRecord uses the length, the fields and the blobs of a case and never calls its
  // emitter, so the emitter may be null here.
  const std::vector<uint8_t> expected_header =
      ExpectedRecord({"", nullptr, kImageHeaderBytes, header});
  EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + kImageHeaderBytes), expected_header);
  for (uint32_t row = 0; row < 5; ++row) {
    const uint8_t* sent = &page[kImageHeaderBytes + row * 16];
    EXPECT_EQ(std::memcmp(sent, &surface_bits[(3 + row) * kStride + 2 * 3], 15), 0) << row;
    // In the band, the byte after these 15 belongs to the next pixel. The padding must be a zero
    // put there by the emitter, not a 16th byte copied along.
    EXPECT_EQ(sent[15], 0);
  }

  struct Refusal {
    const char* name;
    uint32_t format;
    POINTL source;
  };
  // The size asked for is 5 x 5 in a band of 10 x 8. Column 6 + 5 = 11 and row 4 + 5 = 9 lie
  // outside, and such requests are refused, not clipped.
  for (const Refusal& test : {Refusal{"one-bit band", 1, {0, 0}}, Refusal{"beyond the right edge", 5, {6, 0}},
                              Refusal{"beyond the bottom", 5, {0, 4}}, Refusal{"negative point", 5, {-1, 0}}}) {
    BandSurface band = surface;
    band.format = test.format;
    EXPECT_EQ(EmitBandImage(*writer_, band, test.source, {0, 0, 5, 5}), nullptr) << test.name;
  }
  EXPECT_TRUE(Page().empty());
}

// ---- graphics-state cache ----------------------------------------------------------

std::vector<std::pair<uint8_t, uint8_t>> OpcodesAndFirstBytes(const std::vector<uint8_t>& page) {
  // The byte after the opcode is the rop, the background mode or the brush's flag byte, which is
  // enough to tell the records of these tests apart.
  std::vector<std::pair<uint8_t, uint8_t>> sent;
  for (const std::vector<uint8_t>& record : SplitRecords(page)) sent.emplace_back(record[0], record[1]);
  return sent;
}

TEST_F(PageRecordsTest, RopAndBackgroundAreSentOnlyWhenTheyChange) {
  // The cache compares the rop that was asked for, not the byte that was sent. 0xF0 goes out as
  // 0xCC, so it is sent once more after 0xCC although the two records are alike, and the repeated
  // 0xF0 is left out.
  for (uint8_t rop : {0xCC, 0xCC, 0xF0, 0xF0, 0x88}) ASSERT_TRUE(SetRop3(*writer_, rop));
  for (uint8_t mode : {1, 1, 2}) ASSERT_TRUE(SetBackgroundMode(*writer_, mode));
  ResetGraphicsStateCache(*writer_);  // a new page sends both again
  ASSERT_TRUE(SetRop3(*writer_, 0x88));
  ASSERT_TRUE(SetBackgroundMode(*writer_, 2));
  using Sent = std::vector<std::pair<uint8_t, uint8_t>>;
  EXPECT_EQ(OpcodesAndFirstBytes(Page()),
            (Sent{{49, 0xCC}, {49, 0xCC}, {49, 0x88}, {50, 1}, {50, 2}, {49, 0x88}, {50, 2}}));
  EXPECT_EQ(writer_->state.rop3, 0x88);
}

TEST_F(PageRecordsTest, BrushIsSentForEveryPatternAndForAChangedKind) {
  BrushWithPattern solid(0, 0, 0);
  BrushWithPattern hatch(2, 1, 32);
  ASSERT_TRUE(SetBrush(*writer_, solid.brush()));
  solid.brush().color1 = 0x123456;  // the colour goes with the colour set, not the brush
  solid.brush().origin_x = 9;
  // The kind is unchanged and a solid brush has no pattern, so nothing is sent. A hatch set twice
  // is sent twice, as patterns are not compared, which makes four records out of six calls.
  ASSERT_TRUE(SetBrush(*writer_, solid.brush()));
  ASSERT_TRUE(SetBrush(*writer_, hatch.brush()));
  ASSERT_TRUE(SetBrush(*writer_, hatch.brush()));
  ASSERT_TRUE(SetBrush(*writer_, solid.brush()));
  ASSERT_TRUE(SetBrush(*writer_, solid.brush()));
  using Sent = std::vector<std::pair<uint8_t, uint8_t>>;
  EXPECT_EQ(OpcodesAndFirstBytes(Page()), (Sent{{64, 0x00}, {64, 0x80}, {64, 0x80}, {64, 0x00}}));
  // The cache holds the origin of the brush that was set last, even though the brush record has no
  // field for it.
  EXPECT_EQ(writer_->state.brush_origin_x, 9);
}

TEST_F(PageRecordsTest, ColorSetIsSentWhenACompareFieldChanges) {
  // The third-colour flag is off here, so the value 0x111111 of colour 3 is not part of the
  // record, and a change of it alone must not be sent.
  const ColorSet base{13, 2, 0xFFFFFF, 0x000000, 0, 0x111111, 0, 0, 0};
  struct Case {
    const char* name;
    std::function<void(ColorSet&)> change;
    bool sent;
  };
  const Case cases[] = {
      {"nothing", [](ColorSet&) {}, false},
      {"mix", [](ColorSet& c) { c.mix = 6; }, false},
      {"host matching", [](ColorSet& c) { c.host_icm = 1; }, false},
      {"spare colour", [](ColorSet& c) { c.spare_color = 0xFFFFFF; }, false},
      {"colour 3 without its flag", [](ColorSet& c) { c.color3 = 0x222222; }, false},
      {"colour 3 with its flag", [](ColorSet& c) { c.third_color = 1; c.color3 = 0x222222; }, true},
      {"operation", [](ColorSet& c) { c.operation = 1; }, true},
      {"colour kind", [](ColorSet& c) { c.color_kind = 1; }, true},
      {"colour 1", [](ColorSet& c) { c.color1 = 1; }, true},
      {"colour 2", [](ColorSet& c) { c.color2 = 0xFFFFFE; }, true},
      {"third-colour flag", [](ColorSet& c) { c.third_color = 1; }, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Forgetting the state makes the base colours go out in each case. One record then means that
    // the change was ignored, two that it was sent.
    ResetGraphicsStateCache(*writer_);
    ASSERT_TRUE(SetColorSet(*writer_, base));
    ColorSet changed = base;
    test.change(changed);
    ASSERT_TRUE(SetColorSet(*writer_, changed));
    EXPECT_EQ(SplitRecords(Page()).size(), test.sent ? 2u : 1u);
  }
  // With the third colour in use, a change of colour 3 alone is sent.
  ResetGraphicsStateCache(*writer_);
  ColorSet three = base;
  three.third_color = 1;
  ASSERT_TRUE(SetColorSet(*writer_, three));
  three.color3 = 0x444444;
  ASSERT_TRUE(SetColorSet(*writer_, three));
  EXPECT_EQ(SplitRecords(Page()).size(), 2u);

  // Host colour matching is cached even when nothing is sent.
  ColorSet matched = three;
  matched.host_icm = 1;
  ASSERT_TRUE(SetColorSet(*writer_, matched));
  EXPECT_TRUE(Page().empty());
  EXPECT_EQ(writer_->state.color_host_icm, 1u);
}

TEST_F(PageRecordsTest, StateThatCouldNotBeSentIsNotCached) {
  // Latches the failure by hand, so each emitter refuses before it writes. If the cache took the
  // value all the same, a later call with that value would skip the record and the printer would
  // never get it.
  writer_->write_failed = true;
  EXPECT_FALSE(SetRop3(*writer_, 0x88));
  EXPECT_FALSE(SetBackgroundMode(*writer_, 1));
  EXPECT_FALSE(SetColorSet(*writer_, {}));
  BrushWithPattern solid(0, 0, 0);
  EXPECT_FALSE(SetBrush(*writer_, solid.brush()));
  EXPECT_FALSE(writer_->state.rop_valid || writer_->state.background_valid || writer_->state.brush_valid ||
               writer_->state.color_valid);
}

// ---- the independent job-stream checker ------------------------------------------

void FrameText(RecordWriter& writer, uint8_t tag, const std::string& text) {
  // Writes a block of text straight to the sink, past the writer's chain. Pending records must be
  // flushed first, or they would land behind this block. An empty text gives a header with length
  // 0 alone. The ASSERT checks leave this function, not the test that called it.
  uint8_t header[kBlockHeaderBytes];
  EncodeBlockHeader(header, tag, static_cast<uint32_t>(text.size()));
  ASSERT_TRUE(SendToSink(writer, header, kBlockHeaderBytes));
  if (!text.empty()) {
    ASSERT_TRUE(SendToSink(writer, text.data(), static_cast<uint32_t>(text.size())));
  }
}

// A page that uses every emitter, framed as a job, read back by the
// job-stream checker, which decodes every record by its own reading of the
// layouts and the rules between records.
TEST_F(PageRecordsTest, JobStreamCheckerAcceptsAPageOfEveryRecord) {
  FrameText(*writer_, 243, "@PJL JOB\r\n");
  FrameText(*writer_, 244, "@PJL SET PAGE\r\n");
  FrameText(*writer_, 240, "");

  const RecordRect box{10, 10, 110, 60};
  ASSERT_NE(EmitPageStart(*writer_, 4760, 6812, 600, 600), nullptr);
  BrushWithPattern solid(0, 0, 0);
  BrushWithPattern hatch(2, 1, 32);
  BrushWithPattern colour(3, 24, 16);
  ASSERT_TRUE(SetRop3(*writer_, 0xF0));
  ASSERT_TRUE(SetBackgroundMode(*writer_, 1));
  ASSERT_TRUE(SetBrush(*writer_, solid.brush()));
  ASSERT_TRUE(SetColorSet(*writer_, {13, 1, 0xFFFFFF, 0x000000, 0, 0, 0, 0, 0}));
  ASSERT_NE(EmitClipRectangle(*writer_, box), nullptr);
  ASSERT_NE(EmitRectangle(*writer_, kRectangleFilled, box, box), nullptr);
  ASSERT_TRUE(SetBrush(*writer_, hatch.brush()));
  ASSERT_TRUE(SetBrush(*writer_, colour.brush()));
  ASSERT_TRUE(SetColorSet(*writer_, {13, 2, 0xFFFFFF, 0x0000FF, 0, 0x00FF00, 1, 3, 1}));
  ASSERT_NE(EmitLineStyle(*writer_, 1, 3, 0xFFFFFF00), nullptr);
  ASSERT_NE(EmitStylePhase(*writer_, 4), nullptr);
  ASSERT_NE(EmitLineCap(*writer_, 1), nullptr);
  ASSERT_NE(EmitLineJoin(*writer_, 2, 2560), nullptr);
  const std::vector<ClipSpan> spans = {{20, 10, 60}, {21, 12, 58}, {22, 14, 56}};
  // Both flags stand in one record, since these three spans are the whole clip.
  ASSERT_NE(EmitClipSpans(*writer_, kClipSpansFirst | kClipSpansLast, box, spans), nullptr);
  ASSERT_NE(EmitClipReset(*writer_), nullptr);

  // Images: one bit with palette, eight bits, a large 24-bit image that
  // crosses an early flush, grey, row by row, and a band.
  const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
  const std::vector<uint8_t> small_bits = Sequence(64);
  ASSERT_NE(EmitImage(*writer_, {100, 200, 30, 4, 0, 0, 30, 4, 0x80, small_bits.data(), palette, 6, false}), nullptr);
  ASSERT_NE(EmitImage(*writer_, {100, 200, 8, 4, 0, 0, 8, 4, 0x802, small_bits.data(), palette, 6, false}), nullptr);
  const std::vector<uint8_t> photo = Sequence(2400 * 1000);
  // The last of the 1000 rows in memory, 999 * 2400 bytes in, is the first one sent.
  const uint8_t* bottom_up_first = photo.data() + 2400 * 999;
  ASSERT_NE(EmitImage(*writer_, {0, 0, 1600, 2000, 0, 0, 800, 1000, 4, bottom_up_first, nullptr, 0, true}), nullptr);
  ASSERT_FALSE(sink_.bytes.empty());
  // The switch is put back right after this image, so the row-by-row image that follows is added
  // under the same setting as the images before.
  writer_->image.grey = true;
  ASSERT_NE(EmitImage(*writer_, {0, 0, 21, 3, 0, 0, 21, 3, 4, photo.data(), nullptr, 0, false}), nullptr);
  writer_->image.grey = false;
  ASSERT_NE(EmitImageByRows(*writer_, {5, 5, 21, 3, 0, 0, 21, 3, 4, photo.data(), nullptr, 0, false}), nullptr);
  // 40 pixels of 24 bits are exactly the 120 bytes of the stride. The destination below has top
  // and bottom reversed and is 10 x 10, which fits into the 40 x 30 band from column 4, row 6.
  const BandSurface band{kBandFormat24Bits, 40, 30, photo.data(), 120};
  ASSERT_NE(EmitBandImage(*writer_, band, {4, 6}, {300, 400, 310, 390}), nullptr);

  // Text by code, as outlines and as downloaded glyphs.
  const FontDescriptor device_font = MakeFont("Mincho", 2);
  ASSERT_NE(EmitFontSelect(*writer_, device_font), nullptr);
  const std::vector<uint16_t> codes = {0x41, 0x42, 0x43};
  const std::vector<int16_t> advances = {50, 50, 0};
  const std::vector<int16_t> one_advance = {50};
  ASSERT_NE(EmitGlyphString(*writer_, box, 10, 10, true, advances, codes), nullptr);
  ASSERT_NE(EmitGlyphString(*writer_, box, 10, 10, false, one_advance, codes), nullptr);
  ASSERT_NE(EmitGlyph(*writer_, {10, 10, 60, 110}, 10, 10, 0x44), nullptr);
  // One subpath of two lines: word count 3 x 2 + 3, then count, start, segments.
  std::vector<uint8_t> outline(40, 0);
  const uint32_t words[10] = {9, 2, 0, 0, 0, 160, 0, 0, 160, 160};
  // Ten words of four bytes fill the 40 bytes. The first word, 9, counts the words after it: one
  // for the number of segments, two for the start and three for each of the two lines.
  for (int i = 0; i < 10; ++i) StoreLe32(&outline[4 * i], words[i]);
  ASSERT_NE(EmitGlyphImage(*writer_, {10, 10, 20, 20}, 10, 10, 0x45, outline), nullptr);

  FontDescriptor download_font = MakeFont("Gothic", 5);
  download_font.italic_simulation = 0;
  ASSERT_NE(EmitDownloadFontSelect(*writer_, download_font), nullptr);
  const std::vector<uint8_t> glyph_rows = {0x18, 0x24, 0x7E, 0x42, 0x81};  // 8 x 5, raw
  // Glyph 0x41 is downloaded before the cached string, which carries codes and distances but no
  // glyph data, uses it twice.
  ASSERT_NE(EmitGlyphDownload(*writer_, 0x08, 8, 5, 0x41, 0, glyph_rows), nullptr);
  const std::vector<CachedGlyphStep> steps = {{0, 0, 0x41}, {12, 0, 0x41}};
  ASSERT_NE(EmitCachedGlyphString(*writer_, 0x08, box, 20, 20, steps), nullptr);
  ASSERT_NE(EmitGlyphBitmap(*writer_, {83, 0x08, {30, 30, 38, 35}, 30, 25, 30, 30, 8, 5, 0x42, 0}, glyph_rows),
            nullptr);
  ASSERT_NE(EmitGlyphBitmap(*writer_, {83, 0x48, {40, 30, 48, 35}, 40, 25, 40, 30, 8, 5, 0x42, 0}, {}), nullptr);
  // 32 x 7 pixels compressed: three zeros, four 0xFF, 81 42, seventeen zeros, 18 18.
  const std::vector<uint8_t> compressed = {0x9A, 0xFF, 0x01, 0x81, 0x42, 0x79, 0x02, 0x18, 0x18};
  // 32 pixels are 4 bytes a row, so 7 rows need 28 bytes, and the runs give 3 + 4 + 2 + 17 + 2 =
  // 28. A change of the size needs other data.
  ASSERT_NE(EmitGlyphBitmap(*writer_, {87, 0x08, {50, 30, 82, 37}, 50, 25, 50, 30, 32, 7, 0x43, 2}, compressed),
            nullptr);
  ASSERT_NE(EmitPageEnd(*writer_), nullptr);
  // The closing block below bypasses the chain, so the rest of the page has to be in the sink
  // before it.
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  FrameText(*writer_, 241, "\x0c");

  // The checker gets the raw sink and not Page(), which would strip the block headers it needs and
  // accepts page-record blocks alone.
  const tqdx::jobcheck::JobCheckResult result = tqdx::jobcheck::CheckJobStream(sink_.bytes, {});
  for (const auto& error : result.errors) ADD_FAILURE() << tqdx::jobcheck::FormatJobCheckError(error);
  EXPECT_EQ(result.summary.pages, 1u);
  EXPECT_GE(result.summary.blocks_by_tag[245], 3u) << "an early flush and the page's end";
  for (uint8_t opcode : {16, 19, 32, 48, 49, 50, 51, 52, 53, 54, 55, 64, 80, 81, 82, 83, 84, 85, 86, 87, 96, 97}) {
    EXPECT_GT(result.summary.records_by_opcode[opcode], 0u) << "opcode " << int{opcode};
  }

  // The checker does read the records: a reserved byte of the page start set.
  std::vector<uint8_t> spoiled = sink_.bytes;
  size_t at = 0;
  // Steps over the framing blocks, and over empty record blocks, to the first block that holds
  // records. The first test keeps the search from reading a header past the end.
  while (at + kBlockHeaderBytes <= spoiled.size() && (spoiled[at] != kPageRecordsTag || LoadLe32(&spoiled[at + 4]) == 0)) {
    at += kBlockHeaderBytes + LoadLe32(&spoiled[at + 4]);
  }
  ASSERT_LT(at + kBlockHeaderBytes + 1, spoiled.size());
  // Makes sure that the byte changed next really belongs to the page start. No other byte differs
  // from the stream accepted above, so the refusal can come from this one alone.
  ASSERT_EQ(spoiled[at + kBlockHeaderBytes], kOpPageStart);
  spoiled[at + kBlockHeaderBytes + 1] = 1;
  EXPECT_FALSE(tqdx::jobcheck::CheckJobStream(spoiled, {}).valid());
}

}  // namespace

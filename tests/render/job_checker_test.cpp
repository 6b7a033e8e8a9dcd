// The job-stream checker: the glyph run-length codec against its published
// vectors, a hand-built job with every block and record kind, and a table of
// broken streams, each refused with its offset and reason.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobcheck/glyph_codec.h"
#include "jobcheck/job_checker.h"
#include "jobcheck/record_decoder.h"
#include "machine_root_fixture.h"

namespace {

using namespace tqdx::jobcheck;
using Bytes = std::vector<uint8_t>;

// Little-endian writer of wire fields.
class Wire {
 public:
  Wire& u8(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Wire& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Wire& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Wire& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Wire& rect(int32_t l, int32_t t, int32_t r, int32_t b) { return i32(l).i32(t).i32(r).i32(b); }
  Wire& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Wire& text(const std::string& s) { return raw(Bytes(s.begin(), s.end())); }
  Wire& zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  Wire& pad4() { return zeros((4 - bytes_.size() % 4) % 4); }
  size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  // Patches the 32-bit length at byte 4 with the record's size.
  Wire& with_length32() {
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<uint8_t>(bytes_.size() >> (8 * i));
    return *this;
  }

 private:
  Bytes bytes_;
};

// Records of one page, each remembered by its offset in the page's bytes.
class Page {
 public:
  size_t Add(const Wire& record) {
    const size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), record.bytes().begin(), record.bytes().end());
    return at;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

Wire Fixed(uint8_t op, uint8_t b1 = 0) { return Wire().u8(op).u8(b1).u8(0).u8(0); }
Wire PageStart() { return Wire().u8(96).zeros(3).u32(4960).u32(7016).u16(600).u16(600); }
Wire PageEnd() { return Fixed(97); }
Wire Rop(uint8_t rop) { return Fixed(49, rop); }
Wire Rectangle(uint8_t kind, int32_t l, int32_t t, int32_t r, int32_t b) {
  Wire w;
  w.u8(16).u8(0).u8(kind).u8(0).u32(0).rect(l, t, r, b);
  if (kind != 5 && kind != 6) w.rect(l, t, r, b);
  return w.with_length32();
}
Wire DownloadFont(const std::string& face, uint16_t flags = 0x2000) {
  Wire w;
  w.u8(86).u8(128).u8(0x31).u8(0).u16(flags).u16(400).u16(0).u16(20).u16(40);
  const size_t name_units = (face.size() + 1) / 2;
  const uint16_t len = static_cast<uint16_t>(32 + ((name_units * 2 + 4) & ~size_t{3}));
  w.u16(len).u32(0).u16(4).u16(0x20).zeros(8).text(face);
  return w.zeros(len - w.size());
}
Wire GlyphDownload(uint16_t code, int32_t width, int32_t height, uint8_t form, const Bytes& data, uint8_t flags = 0x08) {
  Wire w;
  w.u8(84).u8(0).u8(flags).u8(0).u32(0).u32(static_cast<uint32_t>(data.size())).i32(width).i32(height).u32(0);
  w.u16(code).u8(form).u8(0).raw(data).pad4();
  return w.with_length32();
}
Wire GlyphBitmap(uint8_t op, uint16_t code, uint8_t flags, int32_t width, int32_t height, const Bytes& data) {
  const int32_t left = 100, top = 200;
  Wire w;
  w.u8(op).u8(0).u8(flags).u8(0).u32(0).rect(left, top, left + width, top + height).i32(90).i32(180);
  w.u32(data.empty() ? 0 : 64).i32(left).i32(top).i32(width).i32(height).u32(static_cast<uint32_t>(data.size()));
  w.u32(0).u16(code).u8(0).u8(0).raw(data).pad4();
  return w.with_length32();
}
struct Step {
  int16_t dx, dy;
  uint16_t code;
};
Wire CachedString(const std::vector<Step>& steps, int32_t x = 50, int32_t y = 60) {
  Wire w;
  w.u8(85).u8(0).u8(0x08).u8(0).u32(0).rect(40, 40, 400, 80).i32(x).i32(y);
  w.u16(static_cast<uint32_t>(steps.size())).u16(0);
  for (const Step& s : steps) w.u16(static_cast<uint16_t>(s.dx)).u16(static_cast<uint16_t>(s.dy)).u16(s.code);
  return w.pad4().with_length32();
}
Wire ClipSpans(uint8_t flags, size_t items) {
  Wire w;
  w.u8(19).u8(0).u8(flags).u8(0).u32(0).rect(0, 0, 100, 3000);
  for (size_t i = 0; i < items; ++i) w.u16(static_cast<uint32_t>(i)).u16(0).u16(99);
  return w.pad4().with_length32();
}

// The 28-byte glyph of the compression example and its 9-byte form.
Bytes ExampleGlyph() {
  Bytes g = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x42};
  g.insert(g.end(), 17, 0);
  g.push_back(0x18);
  g.push_back(0x18);
  return g;
}
const Bytes kExampleCompressed = {0x9A, 0xFF, 0x01, 0x81, 0x42, 0x79, 0x02, 0x18, 0x18};

// A page with one record of every opcode, in the order a driver would send
// them: state, clip, shapes, an image, device text and download text.
Page EveryOpcodePage() {
  Page p;
  p.Add(PageStart());
  p.Add(Rop(0xCC));
  p.Add(Fixed(50, 2));
  p.Add(Wire().u8(48).u8(8).u8(0x41).u8(0).u8(0x11).u8(0x22).u8(0x33).u8(0));
  p.Add(Wire().u8(48).u8(16).u8(0x19).u8(0).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).zeros(3));
  p.Add(Wire().u8(64).u8(0).u8(0).u8(1).u16(0).zeros(2));
  p.Add(Wire().u8(64).u8(0x80).u8(16).u8(1).u16(32).raw(Bytes(32, 0x55)).pad4());
  p.Add(Fixed(55));
  p.Add(Rectangle(5, 0, 0, 4000, 6000));
  p.Add(ClipSpans(0x0A, 3));
  p.Add(Rectangle(1, 10, 10, 200, 300));
  p.Add(Wire().u8(51).u8(1).u16(3).u32(0xFFFFFF00));
  p.Add(Fixed(52, 4));
  p.Add(Fixed(53, 1));
  p.Add(Wire().u8(54).u8(2).u16(0).u32(2560));
  // Lines only: one subpath of two lines, 3 + 2 x 3 words.
  p.Add(Wire().u8(18).u8(0).u8(0x08).u8(0).u32(0).rect(0, 0, 10, 10).u32(9)
            .i32(2).i32(0).i32(0).u32(0).i32(160).i32(0).u32(0).i32(160).i32(160).with_length32());
  // Two subpaths (a Bezier, then a line), filled: 3 + 7 + 3 + 3 words + 1.
  p.Add(Wire().u8(17).u8(0).u8(0x11).u8(0).u32(0).rect(0, 0, 20, 20).u32(17)
            .i32(1).i32(0).i32(0).u32(1).i32(16).i32(0).i32(32).i32(16).i32(32).i32(32)
            .i32(1).i32(64).i32(64).u32(0).i32(320).i32(320).with_length32());
  // A one-bit image with its palette: rows at byte 62, two zero bytes at the end.
  p.Add(Wire().u8(32).u8(0).u8(0x00).u8(0).u32(0).rect(10, 20, 30, 22).u32(0).u32(0).u32(10).u32(2)
            .i32(10).i32(20).i32(20).i32(2).raw({0, 0, 0, 255, 255, 255}).u32(0x00C0FFFF).u32(0x0080AAAA).pad4()
            .with_length32());
  // Device text: "Arial" takes three units, the third holding its zero byte.
  p.Add(Wire().u8(80).u8(0).u8(0).u8(0x22).u16(0x08).u16(400).u16(0).u16(20).u16(40).u16(32).u32(0).u16(4)
            .u16(0x20).text("Arial").zeros(3));
  p.Add(Wire().u8(81).u8(0).u8(0).u8(0).u32(0).rect(0, 0, 20, 40).i32(0).i32(0).u16('A').u16(0).with_length32());
  p.Add(Wire().u8(81).u8(0).u8(1).u8(0).u32(0).rect(0, 0, 20, 40).i32(0).i32(0).u16('B').u16(0)
            .u32(6).i32(1).i32(0).i32(0).u32(0).i32(16).i32(16).with_length32());
  p.Add(Wire().u8(82).u8(0).u8(0x80).u8(0).u32(0).rect(0, 0, 60, 40).i32(0).i32(30).u16(3).u16(0)
            .u16(20).u16(20).u16(0).u16('a').u16('b').u16('c').with_length32());
  // Download text: font, downloads (raw and compressed), cached and drawn-once bitmaps, a reference string.
  p.Add(DownloadFont("Gothic"));
  p.Add(GlyphDownload(0x41, 8, 2, 0, {0x3C, 0x42}));
  p.Add(GlyphDownload(0x42, 8, 28, 2, kExampleCompressed));
  p.Add(GlyphBitmap(83, 0x43, 0x08, 16, 2, {0xFF, 0x00, 0x0F, 0xF0}));
  p.Add(GlyphBitmap(83, 0x41, 0x48, 8, 2, {}));
  p.Add(CachedString({{0, 0, 0x41}, {10, 0, 0x42}, {10, 0, 0x43}}));
  p.Add(GlyphBitmap(87, 0x44, 0x08, 3, 1, {0xE0}));
  p.Add(PageEnd());
  return p;
}

// A job stream built block by block, each block's offset remembered.
class Stream {
 public:
  size_t Block(uint8_t tag, const Bytes& payload) {
    const size_t at = bytes_.size();
    Wire header;
    header.u8(tag).zeros(3).u32(static_cast<uint32_t>(payload.size()));
    bytes_.insert(bytes_.end(), header.bytes().begin(), header.bytes().end());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return at;
  }
  size_t Text(uint8_t tag, const std::string& text) { return Block(tag, Bytes(text.begin(), text.end())); }
  size_t JobStart() { return Text(243, "\x1B%-12345X@PJL JOB\r\n@PJL SET RESOLUTION = 600 \r\n"); }
  size_t JobName(const std::string& name) { return Text(243, "@PJL SET JOBNAME = \"" + name + "\"\r\n"); }
  size_t Settings() {
    Bytes devmode(1236, 0);
    devmode[0] = 'P';
    devmode[68] = 220;
    devmode[70] = 1016 & 0xFF;
    devmode[71] = 1016 >> 8;
    devmode[220] = 'T', devmode[221] = 'Q', devmode[222] = 'D', devmode[223] = 'X';
    return Block(247, devmode);
  }
  // 244 and 240; returns the 244's offset.
  size_t PageOpen() {
    const size_t at = Text(244, "@PJL SET PAGE \r\n");
    Block(240, {});
    return at;
  }
  // One 245 block; returns the stream offset of its first payload byte.
  size_t Records(const Bytes& records) { return Block(245, records) + 8; }
  size_t PageClose() { return Text(241, "@PJL SET PAGEEND \r\n"); }
  // A whole page of just 96 and 97.
  void SimplePage() {
    PageOpen();
    Page p;
    p.Add(PageStart());
    p.Add(PageEnd());
    Records(p.bytes());
    PageClose();
  }
  void Append(const Bytes& raw) { bytes_.insert(bytes_.end(), raw.begin(), raw.end()); }
  Bytes& bytes() { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

std::string Errors(const JobCheckResult& result) {
  std::string text;
  for (const auto& e : result.errors) text += FormatJobCheckError(e) + "\n";
  return text;
}

class JobCheckerTest : public tqdx::test::MachineRootTest {};

TEST_F(JobCheckerTest, GlyphCompressionVectorsBothWays) {
  struct Vector {
    const char* what;
    Bytes raw;
    Bytes compressed;
  };
  Bytes zeros_then_one(300, 0);
  zeros_then_one.push_back(0x01);
  const std::vector<Vector> vectors = {
      {"repeat after zeros, literal, long zero skip", ExampleGlyph(), kExampleCompressed},
      {"300 zeros before a byte", zeros_then_one, {0x78, 0xFF, 0x1E, 0x01}},
      {"three equal bytes inside a literal", {0x09, 0x05, 0x05, 0x05, 0x07, 0x01},
       {0x05, 0x09, 0x05, 0x05, 0x05, 0x07, 0x01}},
      {"three equal bytes before a zero end the literal", {0x09, 0x05, 0x05, 0x05, 0x00, 0x01},
       {0x00, 0x09, 0x81, 0x05, 0x08, 0x01}},
      {"three equal bytes at a run's start repeat", {0x05, 0x05, 0x05, 0x07}, {0x81, 0x05, 0x00, 0x07}},
      {"only zeros", Bytes(12, 0), {}},
      {"trailing zeros are left out", {0x07, 0x00, 0x00, 0x00}, {0x00, 0x07}},
      {"long literal and long repeat use count extensions",
       [] {
         Bytes b;
         for (int i = 1; i <= 20; ++i) b.push_back(static_cast<uint8_t>(i));
         b.insert(b.end(), 300, 0xAA);
         return b;
       }(),
       [] {
         Bytes c = {0x07, 12};  // 20 literal bytes: count 19 = 7 + 12
         for (int i = 1; i <= 20; ++i) c.push_back(static_cast<uint8_t>(i));
         c.insert(c.end(), {0x87, 0xFF, 36, 0xAA});  // 300 repeats: count 298 = 7 + 255 + 36
         return c;
       }()},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.what);
    Bytes out(v.raw.size() + 16);
    const int64_t n = CompressGlyphRuns(v.raw, out);
    ASSERT_GE(n, 0);
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(out, v.compressed);

    Bytes back(v.raw.size(), 0xEE);
    const GlyphExpandResult r = ExpandGlyphRuns(v.compressed, back.size(), back.data());
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.consumed, v.compressed.size());
    EXPECT_EQ(back, v.raw);
  }
}

TEST_F(JobCheckerTest, GlyphCodecLimitsAndBrokenRuns) {
  // The compressor gives up as soon as a byte would pass the capacity.
  Bytes out(8);
  EXPECT_EQ(CompressGlyphRuns(ExampleGlyph(), out), -1);
  Bytes exact(kExampleCompressed.size());
  EXPECT_EQ(CompressGlyphRuns(ExampleGlyph(), exact), 9);

  struct Broken {
    Bytes compressed;
    size_t glyph;
    const char* reason;
  };
  const std::vector<Broken> broken = {
      {{0x79, 0x02, 0x18}, 28, "inside its data"},
      {{0x78, 0xFF}, 400, "zero-skip extension"},
      {{0x07, 0xFF}, 400, "count extension"},
      {{0x80, 0x05}, 8, "at least 3"},
      {{0x9A, 0xFF}, 6, "past the end of the glyph"},
      {{0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}, 64, "past the end of the glyph"},
  };
  for (const Broken& b : broken) {
    const GlyphExpandResult r = ExpandGlyphRuns(b.compressed, b.glyph, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find(b.reason), std::string::npos) << r.reason;
  }
}

TEST_F(JobCheckerTest, JobWithEveryBlockAndOpcodePasses) {
  Stream s;
  s.JobStart();
  s.JobName("report.txt");
  s.Settings();
  s.PageOpen();
  // The page's records split over two 245 blocks in the middle of the image,
  // and an empty 245 block as an early flush leaves it.
  const Bytes records = EveryOpcodePage().bytes();
  const size_t cut = 400;  // inside the image
  s.Records(Bytes(records.begin(), records.begin() + cut));
  s.Records({});
  s.Records(Bytes(records.begin() + cut, records.end()));
  s.PageClose();
  s.SimplePage();
  // A reset repeats the job-start text and the settings record.
  s.JobStart();
  s.Settings();
  s.SimplePage();

  const JobCheckResult result = CheckJobStream(s.bytes(), {});
  EXPECT_TRUE(result.valid()) << Errors(result);
  EXPECT_EQ(result.summary.documents, 2u);
  EXPECT_EQ(result.summary.pages, 3u);
  EXPECT_EQ(result.summary.blocks_by_tag[245], 5u);
  for (uint8_t op : {16, 17, 18, 19, 32, 48, 49, 50, 51, 52, 53, 54, 55, 64, 80, 81, 82, 83, 84, 85, 86, 87}) {
    EXPECT_GE(result.summary.records_by_opcode[op], 1u) << int{op};
  }
  EXPECT_EQ(result.summary.records_by_opcode[96], 3u);
  EXPECT_EQ(result.summary.records_by_opcode[97], 3u);

  const std::string dump = DumpJobStream(s.bytes(), {});
  for (const char* expected : {"block 243 job-name line, 33 bytes: \"report.txt\"", "dmSize 220, dmDriverExtra 1016",
                               "record 49 raster operation, 4 bytes: ROP3 0xCC", "\"Gothic\"", "\nvalid\n"}) {
    EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
  }

  // The summary names the blocks, in the order a job holds them, and every
  // kind of record with its count.
  const std::string summary = FormatJobCheckSummary(result.summary);
  EXPECT_NE(summary.find("2 document(s), 3 page(s), 19 block(s) [job start 3, settings 2, page start 3, marker 3, "
                         "page records 5, page end 3], "),
            std::string::npos)
      << summary;
  for (int op = 0; op < 256; ++op) {
    const uint64_t count = result.summary.records_by_opcode[op];
    if (count == 0) continue;
    const char* name = RecordName(static_cast<uint8_t>(op));
    ASSERT_NE(name, nullptr) << op;
    const std::string item = std::string(name) + " " + std::to_string(count);
    EXPECT_TRUE(summary.find("[" + item + ",") != std::string::npos ||
                summary.find(", " + item + ",") != std::string::npos ||
                summary.find(", " + item + "]") != std::string::npos)
        << item << "\n"
        << summary;
  }
  EXPECT_NE(dump.find("\n" + summary + "\nvalid\n"), std::string::npos) << dump;
}

// Blocks and records the checker has no name for are shown by number.
TEST_F(JobCheckerTest, SummaryShowsUnnamedKindsByNumber) {
  JobCheckSummary summary;
  summary.documents = 1;
  summary.blocks = 3;
  summary.blocks_by_tag[kTagJobStart] = 1;
  summary.blocks_by_tag[7] = 2;
  summary.records = 3;
  summary.records_by_opcode[kOpImage] = 1;
  summary.records_by_opcode[200] = 2;
  summary.unframed_bytes = 5;
  summary.unframed_runs = 1;
  EXPECT_EQ(FormatJobCheckSummary(summary),
            "1 document(s), 0 page(s), 3 block(s) [job start 1, tag 7 2], 3 record(s) [image 1, opcode 200 2], "
            "5 unframed byte(s) in 1 run(s)");
}

struct BrokenCase {
  const char* what;
  // Builds the stream and returns the offset the error must name.
  std::function<size_t(Stream&)> build;
  const char* reason;
  bool merge = false;
};

// A job around one page whose records are `page`; returns the stream offset
// of the page's record bytes.
size_t JobWithPage(Stream& s, const Page& page) {
  s.JobStart();
  s.PageOpen();
  const size_t at = s.Records(page.bytes());
  s.PageClose();
  return at;
}

// A page whose middle records are built by `middle`; returns the offset of
// the record that `middle` reports.
size_t JobWithRecords(Stream& s, const std::function<size_t(Page&)>& middle) {
  Page p;
  p.Add(PageStart());
  const size_t at = middle(p);
  p.Add(PageEnd());
  return JobWithPage(s, p) + at;
}

TEST_F(JobCheckerTest, BrokenStreamsAreRefusedWithOffsetAndReason) {
  const std::vector<BrokenCase> cases = {
      {"no 240 after 244",
       [](Stream& s) {
         s.JobStart();
         s.Text(244, "@PJL SET PAGE \r\n");
         Page p;
         p.Add(PageStart());
         p.Add(PageEnd());
         const size_t at = s.Records(p.bytes()) - 8;
         s.PageClose();
         return at;
       },
       "is not followed by an empty marker block (240)"},
      {"245 outside a page",
       [](Stream& s) {
         s.JobStart();
         s.SimplePage();
         Page p;
         p.Add(Rop(0xCC));
         return s.Records(p.bytes()) - 8;
       },
       "page-record block (245) outside a page"},
      {"241 outside a page",
       [](Stream& s) {
         s.JobStart();
         s.SimplePage();
         return s.PageClose();
       },
       "page-end block (241) outside a page"},
      {"bad record length",
       [](Stream& s) {
         return JobWithRecords(s, [](Page& p) { return p.Add(Rectangle(1, 0, 0, 1, 1).u32(0).with_length32()); });
       },
       "its fields call for 40"},
      {"record length not a multiple of 4",
       [](Stream& s) {
         return JobWithRecords(s, [](Page& p) {
           Wire w = Rectangle(1, 0, 0, 1, 1);
           Bytes b = w.bytes();
           b[4] = 38;
           Wire bad;
           bad.raw(b);
           return p.Add(bad);
         });
       },
       "length 38 is not a multiple of 4"},
      {"ROP 0xF0", [](Stream& s) { return JobWithRecords(s, [](Page& p) { return p.Add(Rop(0xF0)); }); },
       "ROP3 0xF0 is sent as 0xCC"},
      {"reference to a glyph never downloaded",
       [](Stream& s) {
         return JobWithRecords(s, [](Page& p) {
           p.Add(DownloadFont("Gothic"));
           p.Add(GlyphDownload(0x41, 8, 2, 0, {1, 2}));
           return p.Add(GlyphBitmap(83, 0x42, 0x48, 8, 2, {}));
         });
       },
       "reference to glyph 0x0042, which was never downloaded"},
      {"glyph downloaded under another font",
       [](Stream& s) {
         return JobWithRecords(s, [](Page& p) {
           p.Add(DownloadFont("Gothic"));
           p.Add(GlyphDownload(0x41, 8, 2, 0, {1, 2}));
           p.Add(DownloadFont("Serif"));
           return p.Add(CachedString({{0, 0, 0x41}}));
         });
       },
       "glyph 0: reference to glyph 0x0041"},
      {"corrupt compressed glyph",
       [](Stream& s) {
         return JobWithRecords(s, [](Page& p) {
           p.Add(DownloadFont("Gothic"));
           return p.Add(GlyphDownload(0x41, 8, 4, 2, {0x9A, 0xFF}));
         });
       },
       "writes past the end of the glyph"},
      {"page end not last",
       [](Stream& s) {
         Page p;
         p.Add(PageStart());
         p.Add(PageEnd());
         const size_t at = p.Add(Rop(0xCC));
         return JobWithPage(s, p) + at;
       },
       "a record after the page end (97)"},
      {"page without page start",
       [](Stream& s) {
         Page p;
         p.Add(Rop(0xCC));
         p.Add(PageEnd());
         return JobWithPage(s, p);
       },
       "first record is not a page start (96)"},
      {"clip spans without a last batch",
       [](Stream& s) {
         return JobWithRecords(s, [](Page& p) {
           p.Add(ClipSpans(0x02, 2000));
           return p.Add(Rop(0xCC));
         });
       },
       "has no last batch"},
      {"truncated block",
       [](Stream& s) {
         s.JobStart();
         const size_t at = s.size();
         s.Append({244, 0, 0});
         return at;
       },
       "truncated block header"},
      {"length beyond the end",
       [](Stream& s) {
         s.JobStart();
         const size_t at = s.PageOpen();
         s.bytes()[at + 4] = 0x40;
         return at;
       },
       "runs past the end of the stream"},
      {"unknown tag",
       [](Stream& s) {
         s.JobStart();
         return s.Block(242, {});
       },
       "unknown block tag 242"},
      {"stream ends inside a page",
       [](Stream& s) {
         s.JobStart();
         s.PageOpen();
         Page p;
         p.Add(PageStart());
         s.Records(p.bytes());
         return s.size();
       },
       "the stream ends inside the page"},
      {"stream does not begin with a job header",
       [](Stream& s) { return s.PageOpen(); }, "before any job-start block (243)"},
      {"job header without a page",
       [](Stream& s) {
         s.JobStart();
         s.Settings();
         const size_t at = s.JobStart();
         s.SimplePage();
         return at;
       },
       "is not followed by a page"},
      {"settings record of the wrong size",
       [](Stream& s) {
         s.JobStart();
         const size_t at = s.Settings();
         s.bytes()[at + 8 + 70] = 0x00;  // dmDriverExtra 1024
         s.bytes()[at + 8 + 71] = 0x04;
         s.SimplePage();
         return at;
       },
       "dmSize 220 + dmDriverExtra 1024 call for 1244"},
      {"double quote inside the job name",
       [](Stream& s) {
         s.JobStart();
         const size_t at = s.JobName("a\"b");
         s.SimplePage();
         return at + 8 + 21;
       },
       "double quote inside the job name"},
      {"unframed bytes between 244 and 240 in job-merge mode",
       [](Stream& s) {
         s.JobStart();
         s.Text(244, "@PJL SET PAGE \r\n");
         const size_t at = s.size();
         s.Append({'x', 'y', 'z'});
         s.Block(240, {});
         return at;
       },
       "is not followed by an empty marker block (240)", true},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    const size_t offset = c.build(s);
    JobCheckOptions options;
    options.job_merge = c.merge;
    const JobCheckResult result = CheckJobStream(s.bytes(), options);
    ASSERT_FALSE(result.valid());
    bool found = false;
    for (const JobCheckError& e : result.errors) {
      if (e.offset == offset && e.reason.find(c.reason) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << "expected at offset " << offset << ": " << c.reason << "\ngot:\n" << Errors(result);
  }
}

TEST_F(JobCheckerTest, JobMergeAllowsPassThroughBytesAndABlocklessFirstPage) {
  // Page 1 of a merged job leaves only the header and its pass-through
  // bytes; page 2 is framed; more pass-through bytes come inside page 2.
  Stream s;
  s.JobStart();
  s.JobName("merge");
  s.Append({'%', '!', 'P', 'S', '\n', 0xF5, 0x00, 0x00});
  s.PageOpen();
  Page p;
  p.Add(PageStart());
  p.Add(Rop(0xCC));
  s.Records(p.bytes());
  s.Append({'@', 'P', 'J', 'L', '\r', '\n'});
  Page rest;
  rest.Add(PageEnd());
  s.Records(rest.bytes());
  s.PageClose();

  JobCheckOptions merge;
  merge.job_merge = true;
  const JobCheckResult merged = CheckJobStream(s.bytes(), merge);
  EXPECT_TRUE(merged.valid()) << Errors(merged);
  EXPECT_EQ(merged.summary.unframed_runs, 2u);
  EXPECT_EQ(merged.summary.unframed_bytes, 14u);
  EXPECT_EQ(merged.summary.pages, 1u);

  // Without the mode the same bytes break the framing.
  const JobCheckResult plain = CheckJobStream(s.bytes(), {});
  EXPECT_FALSE(plain.valid());

  // A merged first page with nothing after its header is a whole job too.
  Stream header_only;
  header_only.JobStart();
  EXPECT_TRUE(CheckJobStream(header_only.bytes(), merge).valid());
  EXPECT_FALSE(CheckJobStream(header_only.bytes(), {}).valid());
}

TEST_F(JobCheckerTest, ErrorsAreCappedAndEmptyStreamIsValid) {
  EXPECT_TRUE(CheckJobStream({}, {}).valid());

  Stream s;
  for (int i = 0; i < 50; ++i) s.Block(242, {});
  JobCheckOptions options;
  options.max_errors = 10;
  const JobCheckResult result = CheckJobStream(s.bytes(), options);
  EXPECT_EQ(result.errors.size(), 10u);
  EXPECT_TRUE(result.errors_truncated);
}

}  // namespace

// Images and bit-block transfers in vector mode: the image format of every
// source format with its palette, masks as a plane and a masked copy,
// mirrored stretches, fills without a source, reading back from the device,
// shrinking, memory shortage, and sources and rectangles that do not fit.
// Every job stream is checked by the job-stream checker.
#include <algorithm>
#include <cstring>
#include <optional>

#include "code64/gr64/bitblt.h"
#include "code64/gr64/images.h"
#include "model_defaults.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using standin::gdi::ClipRegion;
using standin::gdi::Translation;

// An engine bitmap filled by the test, locked for its lifetime.
class Bitmap {
 public:
  // Passing no bits and a width of 0 leaves the memory and the row length to the engine. handle_
  // is declared before so_, so it is initialised first and can be locked here; swapping the two
  // members would lock an unset handle.
  Bitmap(LONG cx, LONG cy, ULONG format, FLONG flags = BMF_TOPDOWN)
      : handle_(reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, 0, format, flags, nullptr))),
        so_(EngLockSurface(handle_)) {}
  ~Bitmap() {
    // The surface is unlocked before it is deleted, because the engine does not delete a surface
    // that is still locked.
    EngUnlockSurface(so_);
    EngDeleteSurface(handle_);
  }
  // A copy would unlock and delete the same surface a second time.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  SURFOBJ* so() const { return so_; }
  void Set(LONG x, LONG y, ULONG value) { EXPECT_TRUE(standin::gdi::WritePixel(so_, x, y, value)); }
  // Goes through the engine's erase, so value is a pixel in the bitmap's own format and not an RGB
  // colour.
  void Fill(ULONG value) {
    RECTL all{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy};
    EXPECT_TRUE(EngEraseSurface(so_, &all, value));
  }

 private:
  HSURF handle_;
  SURFOBJ* so_;
};

// bytes holds the record from its first byte on, so offsets count from the start of the record and
// not from its payload. At returns an unsigned byte, which keeps values above 0x7F from turning
// negative in comparisons.
struct Record {
  uint8_t opcode;
  std::string bytes;
  uint8_t At(size_t i) const { return static_cast<uint8_t>(bytes[i]); }
  uint32_t U32(size_t i) const { return jobcheck::LoadU32(reinterpret_cast<const uint8_t*>(bytes.data() + i)); }
  int32_t I32(size_t i) const { return static_cast<int32_t>(U32(i)); }
};

// An image record's fields.
struct Image {
  // Decoded just far enough for the tests to compare. The low four bits of byte2 give the pixel
  // depth, and bit 0x20 says that no palette follows.
  uint8_t byte1, byte2, byte3;
  RECTL dest;
  uint32_t src_x, src_y, width, rows;
  std::string palette;
  std::string data;  // the rows, each padded to 32 bits
  uint32_t row_bytes;

  // Pixel (x, y) of the rows as the record carries them.
  uint32_t Pixel(uint32_t x, uint32_t y) const {
    // Rows are counted in the order they are stored, and each one takes row_bytes bytes including
    // its padding.
    const auto* row = reinterpret_cast<const uint8_t*>(data.data()) + y * row_bytes;
    switch (byte2 & 0x0F) {
      // The leftmost pixel is the highest bit: x = 0 reads bit 7 and x = 9 reads bit 6 of the
      // second byte.
      case 0: return (row[x / 8] >> (7 - x % 8)) & 1;
      // Even columns are in the high half of the byte and odd ones in the low half.
      case 1: return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
      case 2: return row[x];
      // The first of the three bytes becomes the low byte, so a pixel stored as EF CD AB reads as
      // 0xABCDEF.
      default: return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
    }
  }
};

Image ImageOf(const Record& r) {
  // The destination rectangle is at offset 8 and the source position and size at offset 24, all as
  // 32-bit values. Palette and rows stay empty here because their lengths depend on the depth
  // worked out next.
  Image image{r.At(1), r.At(2), r.At(3), {r.I32(8), r.I32(12), r.I32(16), r.I32(20)}, r.U32(24), r.U32(28),
              r.U32(32), r.U32(36), {}, {}, 0};
  const uint32_t depth = image.byte2 & 0x0F;
  const uint32_t bits = depth == 0 ? 1 : depth == 1 ? 4 : depth == 2 ? 8 : 24;
  // Three bytes for every possible pixel value: 2 * 3 = 6, 16 * 3 = 48 and 256 * 3 = 768. The
  // palette has this size even when the source table was shorter.
  const size_t palette = (image.byte2 & 0x20) != 0 ? 0 : bits == 1 ? 6 : bits == 4 ? 48 : bits == 8 ? 768 : 0;
  // Rounds up to whole 32-bit words: five pixels of 24 bits are 120 bits, which take four words or
  // 16 bytes.
  image.row_bytes = (image.width * bits + 31) / 32 * 4;
  // The palette starts right after the 56 fixed bytes and the rows follow it, so a wrong palette
  // size would shift every pixel.
  image.palette = r.bytes.substr(56, palette);
  image.data = r.bytes.substr(56 + palette, size_t{image.row_bytes} * image.rows);
  return image;
}

// A colour device: the colour model's own machine type and colour setting
// (a colour machine printing in colour), on which 24-bit images stay 24 bits.
std::vector<ItemSetting> ColourSettings() {
  const std::vector<ItemValue> model =
      ShippedModelDefaults(kColourModelDescription, {items::dmColor, items::tdmMachineTypeColor});
  EXPECT_EQ(model, (std::vector<ItemValue>{2, 1})) << "the colour model prints in colour on a colour machine";
  auto settings = A4Monochrome();
  // The EXPECT above does not stop the function, so the size is checked again before the two
  // values are read. The monochrome settings are then returned and the colour tests fail on their
  // formats.
  if (model.size() != 2) return settings;
  for (ItemSetting& s : settings) {
    // The colour setting is changed where it already stands in the list, so the item does not
    // appear twice with different values.
    if (s.item == items::dmColor) s.value = static_cast<uint32_t>(model[0]);
  }
  settings.push_back({items::tdmMachineTypeColor, static_cast<uint32_t>(model[1])});
  return settings;
}

// Draws through the driver's own entry points, reads the finished job back and splits it into
// records. StartPage and FinishPage belong together: records become readable after the page and
// the document have been ended.
class ImagesTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
  }
  void TearDown() override {
    // Lifts the bitmap limit even when a test stopped at a failed ASSERT before its own reset, so
    // later tests can create bitmaps again.
    standin::gdi::SetBitmapByteLimit(0);
    RenderTest::TearDown();
  }

  // A vector-mode device with a document and page open.
  SURFOBJ* StartPage(const std::vector<ItemSetting>& settings = A4Monochrome()) {
    TestDevice& device = Enable(settings);
    if (device.so == nullptr) return nullptr;
    std::u16string name = u"Pictures";
    // Each page gets its own job number, starting with 301, so a test that prints in a loop reads
    // back the job it has just finished.
    ++job_;
    // A page can be opened only inside a document, so the order is fixed and a failed first call
    // skips the second.
    if (!DrvStartDoc(device.so, name.data(), job_) || !DrvStartPage(device.so)) return nullptr;
    pdev_ = device.pdev;
    return device.so;
  }

  // Ends the page and the document; the page's records after the page
  // start, with the stream checked.
  std::vector<Record> FinishPage(SURFOBJ* so) {
    // The page is sent and the document ended before the job is read, since the stream is complete
    // only then.
    EXPECT_TRUE(DrvSendPage(so));
    EXPECT_TRUE(DrvEndDoc(so, 0));
    const std::string stream = ReadJob(job_);
    const auto result = CheckJob(stream);
    EXPECT_TRUE(result.valid()) << Errors(result);
    std::string bytes;
    // The payloads of all blocks with tag 245 are joined before decoding, so a record that
    // continues in the next block is still read in one piece.
    for (const JobBlock& block : SplitBlocks(stream)) {
      if (block.tag == 245) bytes += block.payload;
    }
    const auto decoded =
        jobcheck::DecodePageRecords(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), false);
    std::vector<Record> records;
    for (const auto& d : decoded.records) {
      // The frame of the page is dropped, which lets the tests compare just the records their own
      // drawing caused.
      if (d.opcode == jobcheck::kOpPageStart || d.opcode == jobcheck::kOpPageEnd) continue;
      // The bytes are copied, so the returned records do not depend on the joined buffer, which
      // ends with this function.
      records.push_back({d.opcode, bytes.substr(d.offset, d.length)});
    }
    return records;
  }

  static std::vector<Image> Images(const std::vector<Record>& records) {
    std::vector<Image> images;
    for (const Record& r : records) {
      if (r.opcode == jobcheck::kOpImage) images.push_back(ImageOf(r));
    }
    return images;
  }
  static std::vector<int> Opcodes(const std::vector<Record>& records) {
    std::vector<int> out;
    for (const Record& r : records) out.push_back(r.opcode);
    return out;
  }

  Pdev* pdev_ = nullptr;
  DWORD job_ = 300;
};

TEST_F(ImagesTest, EachSourceFormatIsSentInItsImageFormat) {
  struct Case {
    const char* name;
    ULONG format;
    std::vector<ULONG> table;  // empty: no translation
    uint8_t byte2;
    std::string palette_start;  // first palette bytes, when one is sent
    uint32_t first_pixel;       // as the record carries it
  };
  // Colours are written with red in the low byte, so 0x123456 starts the palette as 56 34 12. A
  // one-bit table of black and white needs no palette and sets bit 0x20. The 16-bit pixel 0x7FFF
  // has all three five-bit parts full and becomes 0xFFFFFF. Strings with zero bytes are given
  // their length, as they would otherwise end at the first one.
  const Case cases[] = {
      {"one bit with colours", BMF_1BPP, {0x0000FF, 0x00FF00}, 0x00, std::string("\xFF\0\0\0\xFF\0", 6), 1},
      {"one bit grey ramp", BMF_1BPP, {0x000000, 0xFFFFFF}, 0x20, "", 1},
      {"four bits", BMF_4BPP, {0x123456, 0x654321}, 0x01, std::string("\x56\x34\x12\x21\x43\x65", 6), 1},
      {"eight bits short table", BMF_8BPP, {0x010203, 0x040506, 0x070809}, 0x02,
       std::string("\x03\x02\x01\x06\x05\x04\x09\x08\x07\0\0\0", 12), 1},
      {"eight bits untranslated", BMF_8BPP, {}, 0x22, "", 1},
      {"sixteen bits", BMF_16BPP, {}, 0x24, "", 0xFFFFFF},
      {"twenty-four bits", BMF_24BPP, {}, 0x24, "", 0xABCDEF},
      {"thirty-two bits", BMF_32BPP, {}, 0x24, "", 0xABCDEF},
  };
  const auto colour_settings = ColourSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SURFOBJ* so = StartPage(colour_settings);
    ASSERT_NE(so, nullptr);
    Bitmap source(5, 3, c.format);
    source.Fill(0);
    // One pixel differs from the zero background, so the checks at the end can tell the first
    // column from the second.
    source.Set(0, 0, c.format == BMF_16BPP ? 0x7FFF : c.format >= BMF_24BPP ? 0xABCDEF : 1);
    // Kept outside the if so that the translation lives until the copy has been made; without a
    // table the driver gets a null pointer.
    std::optional<Translation> table;
    if (!c.table.empty()) table.emplace(Translation::Table(c.table));
    RECTL dest{100, 200, 105, 203};
    POINTL from{0, 0};
    ASSERT_TRUE(DrvCopyBits(so, source.so(), nullptr, table ? table->get() : nullptr, &dest, &from));
    const auto images = Images(FinishPage(so));
    ASSERT_EQ(images.size(), 1u);
    const Image& image = images[0];
    EXPECT_EQ(image.byte2, c.byte2);
    EXPECT_EQ(image.dest.left, 100);
    EXPECT_EQ(image.dest.bottom, 203);
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.rows, 3u);
    EXPECT_EQ(image.palette.substr(0, c.palette_start.size()), c.palette_start);
    if (!image.palette.empty()) {
      // The palette has its full size; entries beyond the table are 0.
      EXPECT_EQ(image.palette.find_first_not_of('\0', c.palette_start.size()), std::string::npos);
    }
    EXPECT_EQ(image.Pixel(0, 0), c.first_pixel);
    EXPECT_EQ(image.Pixel(1, 0), 0u);
  }
}

TEST_F(ImagesTest, BottomUpAndPartialSourcesReadOnlyTheirBitmap) {
  SURFOBJ* so = StartPage();
  ASSERT_NE(so, nullptr);
  Bitmap bottom_up(4, 3, BMF_1BPP, 0);
  // Flags of 0 make the bitmap bottom-up, so its top row is stored last. Reading it in storage
  // order would put the set pixel into row 2 of the image.
  bottom_up.Fill(0);
  bottom_up.Set(0, 0, 1);  // the top row
  RECTL dest{0, 0, 4, 3};
  POINTL from{0, 0};
  ASSERT_TRUE(DrvCopyBits(so, bottom_up.so(), nullptr, nullptr, &dest, &from));
  // A source point off the bitmap and a rectangle larger than the rest:
  // only the part of the source that exists is sent.
  Bitmap small(4, 4, BMF_8BPP);
  small.Fill(9);
  // From (2, 1) a 4 by 4 source has two columns and three rows left. The image is therefore 2 by
  // 3, and its destination ends at 10 + 2 = 12 instead of 5000.
  RECTL big{10, 10, 5000, 5000};
  POINTL inside{2, 1};
  ASSERT_TRUE(DrvCopyBits(so, small.so(), nullptr, nullptr, &big, &inside));
  POINTL outside{-3, 7};
  // Row 7 lies below the bitmap, so nothing is left to send. The call still succeeds, and the
  // count of two images below shows that it added none.
  ASSERT_TRUE(DrvCopyBits(so, small.so(), nullptr, nullptr, &big, &outside));
  // A surface whose bits are shorter than its rows say is refused.
  Bitmap liar(64, 64, BMF_24BPP);
  // A copy of the surface description is changed, so the real bitmap can still be unlocked and
  // deleted. One row of 64 pixels at 24 bits needs 192 bytes, so 100 bytes do not cover even the
  // first.
  SURFOBJ lie = *liar.so();
  lie.cjBits = 100;
  EXPECT_FALSE(DrvCopyBits(so, &lie, nullptr, nullptr, &dest, &from));

  const auto images = Images(FinishPage(so));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].Pixel(0, 0), 1u);
  EXPECT_EQ(images[0].Pixel(0, 2), 0u);
  EXPECT_EQ(images[1].width, 2u);
  EXPECT_EQ(images[1].rows, 3u);
  EXPECT_EQ(images[1].dest.left, 10);
  EXPECT_EQ(images[1].dest.right, 12);
}

TEST_F(ImagesTest, MaskIsSentAsAPlaneThenAMaskedCopy) {
  SURFOBJ* so = StartPage(ColourSettings());
  ASSERT_NE(so, nullptr);
  Bitmap source(4, 1, BMF_24BPP);
  source.Fill(0x000000);
  Bitmap mask(4, 1, BMF_1BPP);
  // The mask reads 0 1 1 0, so the outer two pixels are to be painted and the inner two must keep
  // what is on the page.
  mask.Fill(0);
  mask.Set(1, 0, 1);
  mask.Set(2, 0, 1);
  RECTL dest{40, 50, 44, 51};
  RECTL src{0, 0, 4, 1};
  POINTL mask_from{0, 0};
  // DrvStretchBlt with a mask paints the source where the mask is 0 (0xCCAA).
  ASSERT_TRUE(DrvStretchBlt(so, source.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &dest, &src, &mask_from,
                            COLORONCOLOR));
  const auto records = FinishPage(so);
  std::vector<uint8_t> rops;
  for (const Record& r : records) {
    if (r.opcode == jobcheck::kOpRop3) rops.push_back(r.At(1));
  }
  // 0xEE combines with OR and 0x88 with AND. The plane is white where the source is to be painted,
  // so OR turns those pixels white and leaves the rest alone. The copy is white outside the
  // painted pixels, so AND then puts the source colours in and again leaves the rest alone.
  EXPECT_EQ(rops, (std::vector<uint8_t>{0xCC, 0xEE, 0x88}));
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 2u);
  const Image& plane = images[0];
  EXPECT_EQ(plane.byte2, 0x20);  // one bit, no palette
  EXPECT_EQ((std::vector<uint32_t>{plane.Pixel(0, 0), plane.Pixel(1, 0), plane.Pixel(2, 0), plane.Pixel(3, 0)}),
            (std::vector<uint32_t>{1, 0, 0, 1}));
  const Image& copy = images[1];
  // The black source stays at the two ends, and the masked-out middle has become white, the value
  // that changes nothing under AND.
  EXPECT_EQ((std::vector<uint32_t>{copy.Pixel(0, 0), copy.Pixel(1, 0), copy.Pixel(2, 0), copy.Pixel(3, 0)}),
            (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0}));
  EXPECT_EQ(copy.dest.left, 40);
  EXPECT_EQ(copy.dest.right, 44);
}

TEST_F(ImagesTest, StretchesMirrorShrinkAndSurviveMemoryShortage) {
  struct Case {
    const char* name;
    ULONG format;
    RECTL dest;
    bool image_direct;
    int64_t bitmap_limit;
    uint32_t width;        // of the image sent
    uint8_t byte1;         // 0x02: shrunk
    uint32_t first_pixel;  // of the first row sent
  };
  // Both source rows are 1, 2, ... 16 (0 for the last 4-bit pixel).
  const Case cases[] = {
      {"mirrored", BMF_8BPP, {80, 10, 0, 12}, false, 0, 16, 0, 16},
      {"one to one", BMF_8BPP, {0, 10, 16, 12}, false, 0, 16, 0, 1},
      {"photo drawn smaller", BMF_24BPP, {0, 10, 8, 12}, true, 0, 8, 0, 2},
      {"photo drawn larger", BMF_24BPP, {0, 10, 40, 12}, true, 0, 16, 0, 1},
      {"no memory for a copy: sent directly", BMF_24BPP, {80, 10, 0, 12}, false, 8, 16, 0, 1},
      {"no memory for a copy: shrunk", BMF_4BPP, {80, 10, 0, 12}, false, 4, 8, 0x02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SURFOBJ* so = StartPage(ColourSettings());
    ASSERT_NE(so, nullptr);
    // Set on the open device, because each StartPage enables it anew for the case.
    pdev_->image_direct = c.image_direct ? 1 : 0;
    Bitmap source(16, 2, c.format);
    for (LONG y = 0; y < 2; ++y) {
      for (LONG x = 0; x < 16; ++x) source.Set(x, y, static_cast<ULONG>(x + 1) & (c.format == BMF_4BPP ? 0x0F : 0xFF));
    }
    RECTL dest = c.dest;
    RECTL src{0, 0, 16, 2};
    // The limit is set after the source exists and removed before the page is finished, so the
    // shortage affects only what the stretch itself tries to allocate.
    standin::gdi::SetBitmapByteLimit(c.bitmap_limit);
    ASSERT_TRUE(DrvStretchBlt(so, source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr,
                              COLORONCOLOR));
    standin::gdi::SetBitmapByteLimit(0);
    const auto images = Images(FinishPage(so));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, c.width);
    EXPECT_EQ(images[0].byte1, c.byte1);
    EXPECT_EQ(images[0].Pixel(0, 0), c.first_pixel);
    // The record carries an ordered rectangle even for a mirrored call: 80 to 0 is sent as 0 to
    // 80.
    EXPECT_EQ(images[0].dest.left, std::min(c.dest.left, c.dest.right));
    EXPECT_EQ(images[0].dest.right, std::max(c.dest.left, c.dest.right));
  }
}

TEST_F(ImagesTest, FillsWithoutASourceSendBrushColoursRopAndRectangle) {
  struct Case {
    ROP4 rop4;
    uint8_t rop3;
    std::string colour1;  // record 48, bytes 4-6
  };
  // Both halves of the ROP4 are equal, so no mask is involved. The fill to white is expected as
  // raster code 0x00 with a white colour, and the fill to black as 0xFF with black.
  const Case cases[] = {
      {0xFFFF, 0x00, std::string("\xFF\xFF\xFF", 3)},
      {0x0000, 0xFF, std::string("\0\0\0", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop4);
    SURFOBJ* so = StartPage();
    ASSERT_NE(so, nullptr);
    RECTL rect{10, 20, 30, 40};
    ASSERT_TRUE(DrvBitBlt(so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr, c.rop4));
    const auto records = FinishPage(so);
    // The state records come ahead of the rectangle that uses them, since the printer applies them
    // to what follows.
    EXPECT_EQ(Opcodes(records), (std::vector<int>{64, 48, 50, 49, 16}));
    for (const Record& r : records) {
      if (r.opcode == jobcheck::kOpColorSet) {
        EXPECT_EQ(r.bytes.substr(4, 3), c.colour1);
        EXPECT_NE(r.At(2) & 0x08, 0);  // opaque: colour 2 follows
      }
      if (r.opcode == jobcheck::kOpBackgroundMode) {
        EXPECT_EQ(r.At(1), 2);
      }
      if (r.opcode == jobcheck::kOpRop3) {
        EXPECT_EQ(r.At(1), c.rop3);
      }
      if (r.opcode == jobcheck::kOpRectangle) {
        EXPECT_EQ(r.At(2), 1);
        // The rectangle's edges start at offset 8 as in an image record: left at 8 and bottom at
        // 20.
        EXPECT_EQ(r.I32(8), 10);
        EXPECT_EQ(r.I32(20), 40);
      }
    }
  }
}

TEST_F(ImagesTest, BitBltWithSourceCutsToBothSurfacesAndClips) {
  SURFOBJ* so = StartPage();
  ASSERT_NE(so, nullptr);
  Bitmap source(8, 8, BMF_24BPP);
  source.Fill(0x336699);
  const RECTL clip_rect{0, 0, 100, 100};
  ClipRegion clip = ClipRegion::Rectangle(clip_rect);
  // Partly off the page on the left and partly beyond the source's right.
  RECTL rect{-4, 0, 12, 8};
  POINTL from{0, 0};
  ASSERT_TRUE(DrvBitBlt(so, source.so(), nullptr, clip.get(), nullptr, &rect, &from, nullptr, nullptr, nullptr,
                        0xCCCC));
  // Entirely off the page: nothing is sent.
  RECTL off{-100, -100, -50, -50};
  ASSERT_TRUE(DrvBitBlt(so, source.so(), nullptr, clip.get(), nullptr, &off, &from, nullptr, nullptr, nullptr,
                        0xCCCC));
  const auto records = FinishPage(so);
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].dest.left, 0);
  EXPECT_EQ(images[0].dest.right, 4);  // source columns 4-7
  EXPECT_EQ(images[0].byte2 & 0x0F, 4);
  int clips = 0;
  // A rectangle record with 5 in its third byte sets the clip. One is expected from two calls,
  // because the transfer that lies off the page must not send its clip either.
  for (const Record& r : records) clips += r.opcode == jobcheck::kOpRectangle && r.At(2) == 5;
  EXPECT_EQ(clips, 1);
}

// The state records of a transfer come in the order the printer takes
// them: a bit-block transfer selects its brush first and sends its colour
// set last; a stretch with a raster operation starts with the colour kind
// and ends with the raster operation.
TEST_F(ImagesTest, TransferStateRecordsComeInTheirOrder) {
  struct Case {
    const char* name;
    bool stretch;
    bool brush;
    std::vector<int> opcodes;
  };
  const Case cases[] = {
      {"bit-block transfer with a brush", false, true, {64, 50, 49, 48, 32}},
      {"bit-block transfer without a brush", false, false, {50, 49, 48, 32}},
      {"stretch with a raster operation", true, true, {50, 64, 48, 49, 32}},
  };
  // Created once outside the loop, so the brush handed to the driver outlives every job that uses
  // it.
  const standin::gdi::EngineBrush red = standin::gdi::EngineBrush::Solid(0x0000FF);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SURFOBJ* so = StartPage(ColourSettings());
    ASSERT_NE(so, nullptr);
    Bitmap source(4, 4, BMF_24BPP);
    source.Fill(0x336699);
    RECTL dest{10, 10, 14, 14};
    RECTL src{0, 0, 4, 4};
    POINTL from{0, 0};
    BRUSHOBJ* brush = c.brush ? red.get() : nullptr;
    if (c.stretch) {
      ASSERT_TRUE(DrvStretchBltROP(so, source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr,
                                   COLORONCOLOR, brush, 0xCCCC));
    } else {
      ASSERT_TRUE(DrvBitBlt(so, source.so(), nullptr, nullptr, nullptr, &dest, &from, nullptr, brush, nullptr, 0xCCCC));
    }
    EXPECT_EQ(Opcodes(FinishPage(so)), c.opcodes);
  }
}

TEST_F(ImagesTest, ReadingBackFromTheDeviceOnlyErasesToWhite) {
  SURFOBJ* so = StartPage();
  ASSERT_NE(so, nullptr);
  // Here the bitmap is the target and the device the source. The stream sent to the printer cannot
  // be read back, so the expected result is a white rectangle and a job without images.
  Bitmap copy(4, 2, BMF_8BPP);
  // Starts with a value other than white, so the 0xFF read back must come from the call.
  copy.Fill(3);
  RECTL rect{0, 0, 4, 2};
  POINTL from{10, 10};
  ASSERT_TRUE(DrvCopyBits(copy.so(), so, nullptr, nullptr, &rect, &from));
  ULONG value = 0;
  ASSERT_TRUE(standin::gdi::ReadPixel(copy.so(), 3, 1, &value));
  EXPECT_EQ(value, 0xFFu);
  EXPECT_TRUE(Images(FinishPage(so)).empty());
}

TEST_F(ImagesTest, OneBitVectorSurfaceLetsTheEngineHalftoneOntoTheDevice) {
  auto settings = A4Monochrome();
  settings.push_back({items::tdmHiddenFunc30, 1});
  SURFOBJ* so = StartPage(settings);
  ASSERT_NE(so, nullptr);
  // The rest of the test depends on the one-bit surface that the added setting selects, so it
  // stops here if the device chose another format.
  ASSERT_EQ(so->iBitmapFormat, BMF_1BPP);
  // The engine draws on the device through the device's DrvCopyBits.
  standin::gdi::HookTable hooks{};
  // The conversion goes through a plain function pointer type, because the hook table stores entry
  // points without their parameter lists.
  hooks[INDEX_DrvCopyBits] = reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&DrvCopyBits));
  HDEV hdev = standin::gdi::CreateDevice(hooks, reinterpret_cast<DHPDEV>(pdev_));
  DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev_), hdev);
  // The surface is tied to a device with a copy hook, so that what the engine draws on it comes
  // back through DrvCopyBits instead of going into the surface's own bits.
  ASSERT_TRUE(EngAssociateSurface(so->hsurf, hdev, HOOK_COPYBITS | HOOK_STRETCHBLT));
  Bitmap source(2, 2, BMF_24BPP);
  source.Fill(0xFFFFFF);
  source.Set(0, 0, 0x000000);
  RECTL dest{20, 30, 24, 34};
  RECTL src{0, 0, 2, 2};
  ASSERT_TRUE(DrvStretchBlt(so, source.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr,
                            COLORONCOLOR));
  const auto images = Images(FinishPage(so));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].byte2, 0x20);  // one bit, no palette
  EXPECT_EQ(images[0].dest.left, 20);
  EXPECT_EQ(images[0].dest.bottom, 34);
  // Each source pixel covers two by two device pixels, so (0, 0) falls in the black one and (3, 3)
  // in a white one. Both keep their value in any halftone pattern.
  EXPECT_EQ(images[0].Pixel(0, 0), 0u);
  EXPECT_EQ(images[0].Pixel(3, 3), 1u);
  // Deleted after the page is finished, because the surface is still tied to the device while the
  // job is being written.
  standin::gdi::DeleteDevice(hdev);
}

TEST_F(ImagesTest, FillUnderAClipPathBeyondTheLimitGoesAsClipSpans) {
  SURFOBJ* so = StartPage();
  ASSERT_NE(so, nullptr);
  pdev_->path_limit = 1;
  std::vector<RECTL> bands;
  // Every band is one row high with an empty row below it, so neighbours cannot merge into larger
  // rectangles and the clip stays at 1800 separate parts.
  for (LONG i = 0; i < 1800; ++i) bands.push_back(RECTL{0, 2 * i, 10, 2 * i + 1});  // over 5000 lines as a path
  ClipRegion clip = ClipRegion::Region(bands);
  // Covers all bands, 1800 * 2 = 3600 rows, and is wider than they are, so the clip decides what
  // is painted.
  RECTL rect{0, 0, 20, 3600};
  ASSERT_TRUE(DrvBitBlt(so, nullptr, nullptr, clip.get(), nullptr, &rect, nullptr, nullptr, nullptr, nullptr, 0x0000));
  const auto opcodes = Opcodes(FinishPage(so));
  // Record 19 must appear and record 16, the one that ends a plain fill, must not. Sending the
  // plain rectangle would paint the gaps between the bands too.
  EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 19), opcodes.end());
  EXPECT_EQ(std::find(opcodes.begin(), opcodes.end(), 16), opcodes.end());
}

TEST_F(ImagesTest, RopHelpers) {
  // The raster code is bits 16 to 23 of the Windows operation; the low 16 bits do not affect the
  // result.
  EXPECT_EQ(Rop3FromRop(0xCC0020), 0xCC);
  EXPECT_EQ(Rop3FromRop(0x8800C6), 0x88);
  struct Case {
    ROP4 rop4;
    uint16_t pair;
  };
  // Each byte of the ROP4 is turned into the matching Windows mix number and keeps its place. 0xAA
  // leaves the target and gives 0x0B, 0xF0 copies the pen and gives 0x0D. 0x5A is pen XOR target,
  // 0x07, and 0x05 is NOT (pen OR target), 0x02. 0xCC needs a source, which no pen mix can
  // express, so the pair is 0.
  const Case cases[] = {{0xFFFF, 0x1010}, {0x0000, 0x0101}, {0xAAF0, 0x0B0D}, {0x5A05, 0x0702}, {0xCCCC, 0x0000}};
  for (const Case& c : cases) EXPECT_EQ(Rop4ToMixPair(c.rop4), c.pair) << std::hex << c.rop4;
}

}  // namespace
}  // namespace tqdx::test

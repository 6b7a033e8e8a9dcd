// Stamp and anti-copy-pattern values come from setting files and the
// settings ini: drawing the miniatures of any values never crashes,
// overflows or loops, and releases every drawing object it makes. A
// machine root with an installed printer, a stamp image file and two
// composition surfaces (true colour and sixteen colours) are made once at
// start-up; each input sets the values, then both previews are drawn.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/ui64/pages/stamp_previews.h"
#include "item_numbers.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

// A memory DC over a bitmap of 80 x 90 pixels, true colour or 16 colours.
HDC Surface(int bits) {
  // BITMAPINFO itself declares a single colour entry, so the header and sixteen RGBQUADs share one
  // byte buffer. The 4-bit surface needs all sixteen; a 32-bit one takes its colours from the
  // pixels.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD), 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = 80;
  // A negative height makes the bitmap top-down, so row 0 of the pixels is the top row.
  header->biHeight = -90;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bits);
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
  for (int i = 0; i < 16; ++i) {
    // 15 * 17 = 255, so the ramp just fits a byte. RGBQUAD runs blue, green, red: entry 0 is pure
    // green (0, 255, 0) and entry 15 is magenta (255, 0, 255).
    const BYTE level = static_cast<BYTE>(i * 17);
    table[i] = RGBQUAD{level, static_cast<BYTE>(255 - level), level, 0};
  }
  void* pixels = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  if (bitmap == nullptr || dc == nullptr) return nullptr;
  // The bitmap stays selected for the life of the process. Both surfaces exist before the first
  // count is taken, so they never show up as a difference between the counts.
  SelectObject(dc, bitmap);
  return dc;
}

// A 3 x 2 bitmap file of 24 bits.
std::vector<char> SmallBitmapFile() {
  // The file is a 14-byte file header, a 40-byte info header and the pixels. A row of three 24-bit
  // pixels takes 9 bytes, padded to 12, so two rows make 24 bytes and the file 78.
  std::vector<char> out{'B', 'M'};
  auto put = [&out](uint32_t value, int bytes) {
    // Low byte first, as the bitmap format stores its fields: put(54, 4) writes 54, 0, 0, 0.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(54 + 24, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(3, 4);
  put(2, 4);
  put(1, 2);
  put(24, 2);
  // Compression, image size, both resolutions and both colour counts are zero; these 24 bytes
  // complete the 40 of the info header.
  for (int i = 0; i < 6; ++i) put(0, 4);
  for (int i = 0; i < 24; ++i) out.push_back(static_cast<char>(i * 10));
  return out;
}

// Built once and kept in place: `stamp` points at the `record` member beside it, so a copied Setup
// would still refer to the original's record.
struct Setup {
  DriverContext* context = nullptr;
  HDC true_colour = nullptr;
  HDC sixteen = nullptr;
  std::u16string image;
  ExtraRecordKind8 record{};
  DialogItem stamp{};
  DialogItem printed{};
  DialogItem copied{};

  Setup() {
    const tqdx::fuzz::FuzzPrinter made =
        tqdx::fuzz::OpenFuzzPrinter("tqdx-stamp-preview-fuzz-", tqdx::fuzz::FuzzContextKind::kFull);
    context = made.context;
    // Leaves both surfaces null as well; the entry point tests all three before it draws.
    if (context == nullptr) return;
    if (!made.data_root.empty()) {
      image = made.data_root + u"\\stamp.bmp";
      std::string host;
      // The stream needs the host's own path, while `image` keeps the Windows form that is later
      // stored as the item's text.
      standin::MapWindowsPath(image, host);
      const std::vector<char> bytes = SmallBitmapFile();
      std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    true_colour = Surface(32);
    sixteen = Surface(4);
    record.kind = kExtraWatermark;
    // The position in this list is the index in record.words, so the order matters: words[8], for
    // example, holds the image item. The inputs set each of these items except wdmWmPage.
    const ItemNumber slots[14] = {items::wdmWmChar,      items::wdmWmFontName,  items::wdmWmFontStyle,
                                  items::wdmWmEffect,    items::wdmWmColor,     items::wdmWmDensity,
                                  items::wdmWmAngle,     items::wdmWmFontPoint, items::wdmWmImage,
                                  items::wdmWmFontScale, items::wdmWmPosi,      items::wdmWmPosiTile,
                                  items::wdmWmOpaque,    items::wdmWmPage};
    for (int i = 0; i < 14; ++i) record.words[i] = static_cast<uint16_t>(slots[i]);
    stamp.control_id = 2039;
    stamp.extra = &record;
    printed.control_id = 2931;
    copied.control_id = 2943;
  }
};

// The input's bytes in order; zeros once they run out.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Joins bytes high byte first: 0x01 0x2C read with a count of 2 gives 300. If only the 0x01 is
  // left, the missing byte counts as zero and the result is 256.
  uint32_t Next(int count = 1) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | (at_ < size_ ? data_[at_++] : 0u);
    return value;
  }
  // Takes one byte for the length and one for each letter. With `most` 8, a length byte of 20
  // gives 20 % 9 = 2 letters.
  std::u16string Text(size_t most) {
    static constexpr char16_t kLetters[] = u" .iIWMO\u00C5@x";
    const size_t length = Next() % (most + 1);
    std::u16string text;
    // Subtracting one keeps the array's terminator out of the choice, so no NUL can cut the text
    // short when it is passed on as c_str().
    for (size_t i = 0; i < length; ++i) text += kLetters[Next() % (std::size(kLetters) - 1)];
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

const char16_t* FaceOf(uint32_t choice) {
  static constexpr const char16_t* kFaces[] = {u"DejaVu Sans", u"DejaVu Serif", u"", u"No Such Face"};
  return kFaces[choice % std::size(kFaces)];
}

}  // namespace

// The order of the reads is the input format: adding or moving one changes what the later bytes of
// a saved input mean. The context outlives each call, so the items are set anew every time to keep
// one input's values out of the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  DriverContext* context = setup.context;
  if (context == nullptr || setup.true_colour == nullptr || setup.sixteen == nullptr) return 0;
  Bytes in(data, size);
  auto set = [context](ItemNumber item, uint32_t value) { SetItemValue(context, item, value); };

  // The paper and the printer: any sizes, a resolution that may be 0.
  set(items::tdmDstResolutionW, in.Next(2));
  set(items::tdmDstPaperWidthDot, in.Next(3));
  set(items::tdmDstPaperLengthDot, in.Next(3));
  // The stamp. Font sizes stay below 1024 points: larger ones only make
  // the stand-in's glyphs slower to draw.
  set(items::tdmFuncSelectWaterMark, in.Next() & 1);
  set(items::tdmWmKind, in.Next() % 5);
  SetItemTextByNumber(context, items::wdmWmChar, in.Text(8).c_str());
  SetItemTextByNumber(context, items::wdmWmFontName, FaceOf(in.Next()));
  set(items::wdmWmFontStyle, in.Next());
  set(items::wdmWmEffect, in.Next());
  set(items::wdmWmColor, in.Next());
  set(items::wdmWmDensity, in.Next());
  set(items::wdmWmAngle, in.Next(2));
  set(items::wdmWmFontPoint, in.Next(2) % 1024);
  SetItemTextByNumber(context, items::wdmWmImage, (in.Next() & 1) != 0 ? setup.image.c_str() : u"C:\\none.bmp");
  set(items::wdmWmFontScale, in.Next(2));
  set(items::wdmWmPosi, in.Next());
  set(items::wdmWmPosiTile, in.Next());
  set(items::wdmWmOpaque, in.Next());
  // The anti-copy pattern.
  set(items::tdmFuncSelectCopyProtect, in.Next() & 1);
  SetItemTextByNumber(context, items::tdmCopyProtectChar, in.Text(8).c_str());
  SetItemTextByNumber(context, items::tdmCopyProtectFontName, FaceOf(in.Next()));
  set(items::tdmCopyProtectFontStyle, in.Next());
  set(items::tdmCopyProtectFontPoint, in.Next(2) % 1024);
  set(items::tdmCopyProtectAngle, in.Next(2));
  set(items::tdmCopyProtectDensity, in.Next());
  set(items::tdmCopyProtectColor, in.Next());
  set(items::tdmCopyProtectFuncSelectCopyGuard, in.Next() & 1);
  set(items::tdmCopyProtectFuncSelectOutline, in.Next() & 1);
  set(items::tdmCopyProtectFuncSelectRepeat, in.Next() & 1);
  set(items::tdmCopyProtectFuncSelectReverse, in.Next() & 1);
  set(items::tdmCopyProtectLinePitch, in.Next());
  set(items::tdmCopyProtectPosi, in.Next());

  // A portrait or landscape page picture somewhere on a surface.
  const bool landscape = (in.Next() & 1) != 0;
  const int width = landscape ? 68 : 50;
  const int height = landscape ? 50 : 69;
  // The cast comes before the subtraction, since unsigned arithmetic would wrap below zero.
  // Offsets run from -10 to 29, so on the 80 x 90 surface a page can hang over any edge: a
  // landscape one at 29 ends at 97.
  const int left = static_cast<int>(in.Next() % 40) - 10;
  const int top = static_cast<int>(in.Next() % 40) - 10;
  const RECT page{left, top, left + width, top + height};
  HDC surface = (in.Next() & 1) != 0 ? setup.sixteen : setup.true_colour;
  // The previews get the surface through the context, not as an argument, so this must come before
  // the draws.
  context->state->engine.preview.buffer_dc = surface;

  // Counted after the items are set, so that only the three draws lie between the two counts.
  const standin::gdi::GdiCounts before = standin::gdi::LiveGdiCounts();
  DrawWatermarkPreview(context, &setup.stamp, nullptr, &page, width, height);
  DrawCopyPatternPreview(context, &setup.printed, nullptr, &page, width, height);
  DrawCopyPatternPreview(context, &setup.copied, nullptr, &page, width, height);
  const standin::gdi::GdiCounts after = standin::gdi::LiveGdiCounts();
  context->state->engine.preview.buffer_dc = nullptr;
  // Any difference traps, in either direction: an object left behind raises a count, and releasing
  // one the draws did not make lowers it.
  if (after.objects != before.objects || after.memory_dcs != before.memory_dcs) __builtin_trap();
  return 0;
}

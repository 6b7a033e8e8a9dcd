// Drawing icons. A module's icon is its RT_ICON picture: a DIB whose colour
// rows are followed by a one-bit mask (set: the background shows through).
// The system icons have no picture of their own and are drawn as plain
// shapes: a window, a red disc with a cross, a blue disc with a question
// mark or an "i", a yellow triangle with an exclamation mark.
//
// An icon is the window system's drawing: its calls stay out of the
// record of drawing calls, as the standard controls' painting does.

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "platform/gdi/system_drawing.h"
#include "platform/user/user_internal.h"

namespace {

constexpr int kSystemIconSize = 32;
constexpr size_t kHeaderSize = 40;
constexpr int32_t kMaxIconSide = 256;

uint32_t U32(const std::vector<BYTE>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}
uint16_t U16(const std::vector<BYTE>& bytes, size_t at) {
  uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

// The parts of an icon picture, checked against its length.
struct IconLayout {
  int width = 0;
  int height = 0;  // of the icon (half the DIB's)
  int bits = 0;
  size_t colours_at = 0;
  size_t colour_count = 0;
  size_t rows_at = 0;
  size_t stride = 0;
  size_t mask_at = 0;
  size_t mask_stride = 0;
};

bool ReadLayout(const std::vector<BYTE>& bytes, IconLayout* layout) {
  if (bytes.size() < kHeaderSize || U32(bytes, 0) != kHeaderSize) return false;
  const auto width = static_cast<int32_t>(U32(bytes, 4));
  const auto full_height = static_cast<int32_t>(U32(bytes, 8));
  const int bits = U16(bytes, 14);
  if (U32(bytes, 16) != 0 || width <= 0 || width > kMaxIconSide || full_height <= 0 ||
      full_height > 2 * kMaxIconSide || full_height % 2 != 0) {
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  layout->width = width;
  layout->height = full_height / 2;
  layout->bits = bits;
  layout->colours_at = kHeaderSize;
  const uint32_t used = U32(bytes, 32);
  layout->colour_count = bits <= 8 ? (used != 0 ? std::min<uint32_t>(used, 1u << bits) : 1u << bits) : 0;
  layout->rows_at = layout->colours_at + 4 * layout->colour_count;
  layout->stride = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
  layout->mask_at = layout->rows_at + layout->stride * static_cast<size_t>(layout->height);
  layout->mask_stride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  return layout->mask_at + layout->mask_stride * static_cast<size_t>(layout->height) <= bytes.size();
}

// The colour of the picture's pixel (x, y), top row 0; false where the
// mask lets the background show.
bool PixelOf(const std::vector<BYTE>& bytes, const IconLayout& layout, int x, int y, COLORREF* colour) {
  const size_t row = static_cast<size_t>(layout.height - 1 - y);
  const BYTE mask = bytes[layout.mask_at + row * layout.mask_stride + static_cast<size_t>(x) / 8];
  if (mask & (0x80 >> (x % 8))) return false;
  const BYTE* line = bytes.data() + layout.rows_at + row * layout.stride;
  if (layout.bits >= 24) {
    const BYTE* at = line + static_cast<size_t>(x) * static_cast<size_t>(layout.bits / 8);
    *colour = RGB(at[2], at[1], at[0]);
    return true;
  }
  const int per = 8 / layout.bits;
  const int shift = (per - 1 - x % per) * layout.bits;
  const size_t index = (line[x / per] >> shift) & ((1u << layout.bits) - 1);
  if (index >= layout.colour_count) {
    *colour = RGB(0, 0, 0);
    return true;
  }
  const BYTE* entry = bytes.data() + layout.colours_at + 4 * index;
  *colour = RGB(entry[2], entry[1], entry[0]);
  return true;
}

// The picture scaled to cx by cy (nearest pixel).
void DrawPicture(HDC dc, int x, int y, const std::vector<BYTE>& bytes, const IconLayout& layout, int cx, int cy) {
  for (int row = 0; row < cy; ++row) {
    const int source_y = row * layout.height / cy;
    for (int column = 0; column < cx; ++column) {
      COLORREF colour = 0;
      if (PixelOf(bytes, layout, column * layout.width / cx, source_y, &colour)) {
        SetPixel(dc, x + column, y + row, colour);
      }
    }
  }
}

void Block(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  if (right <= left || bottom <= top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect{left, top, right, bottom};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// A filled disc in `box`: per row the span whose pixel centres lie inside.
void Disc(HDC dc, const RECT& box, COLORREF colour) {
  const double rx = (box.right - box.left) / 2.0;
  const double ry = (box.bottom - box.top) / 2.0;
  if (rx <= 0 || ry <= 0) return;
  for (int row = box.top; row < box.bottom; ++row) {
    const double dy = (row + 0.5 - box.top - ry) / ry;
    if (dy * dy > 1) continue;
    const double half = rx * std::sqrt(1 - dy * dy);
    const int left = static_cast<int>(std::lround(box.left + rx - half));
    const int right = static_cast<int>(std::lround(box.left + rx + half));
    Block(dc, left, row, right, row + 1, colour);
  }
}

// A filled triangle pointing up, its apex at the top middle of `box`.
void Triangle(HDC dc, const RECT& box, COLORREF colour) {
  const int height = box.bottom - box.top;
  if (height <= 0) return;
  const double middle = (box.left + box.right) / 2.0;
  const double width = box.right - box.left;
  for (int row = 0; row < height; ++row) {
    const double half = width * (row + 1) / (2.0 * height);
    Block(dc, static_cast<int>(std::lround(middle - half)), box.top + row,
          static_cast<int>(std::lround(middle + half)), box.top + row + 1, colour);
  }
}

// A system icon in a cx by cy box; the shapes are laid out on a 32-pixel
// grid and scaled.
void DrawSystemIcon(HDC dc, int x, int y, WORD id, int cx, int cy) {
  auto px = [&](int grid) { return x + grid * cx / kSystemIconSize; };
  auto py = [&](int grid) { return y + grid * cy / kSystemIconSize; };
  const RECT box{px(1), py(1), px(31), py(31)};
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF black = RGB(0, 0, 0);
  switch (id) {
    case 32513: {  // error: a red disc with a white cross
      Disc(dc, box, RGB(200, 0, 0));
      for (int step = 0; step < 12; ++step) {
        Block(dc, px(10 + step), py(10 + step), px(12 + step), py(12 + step), white);
        Block(dc, px(20 - step), py(10 + step), px(22 - step), py(12 + step), white);
      }
      return;
    }
    case 32514:    // question
    case 32516: {  // information
      Disc(dc, box, RGB(0, 64, 200));
      if (id == 32516) {
        Block(dc, px(14), py(7), px(18), py(11), white);
        Block(dc, px(14), py(13), px(18), py(25), white);
      } else {
        Block(dc, px(11), py(7), px(21), py(10), white);
        Block(dc, px(18), py(10), px(21), py(15), white);
        Block(dc, px(14), py(14), px(18), py(19), white);
        Block(dc, px(14), py(21), px(18), py(25), white);
      }
      return;
    }
    case 32515: {  // warning: a yellow triangle with an exclamation mark
      Triangle(dc, RECT{px(1), py(1), px(31), py(30)}, RGB(255, 208, 0));
      Block(dc, px(14), py(10), px(18), py(21), black);
      Block(dc, px(14), py(23), px(18), py(27), black);
      return;
    }
    default: {  // the application's window
      Block(dc, px(2), py(4), px(30), py(28), black);
      Block(dc, px(3), py(5), px(29), py(10), RGB(0, 0, 128));
      Block(dc, px(3), py(10), px(29), py(27), white);
      return;
    }
  }
}

}  // namespace

extern "C" {

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT /*step*/, HBRUSH /*background*/,
                UINT /*flags*/) {
  std::vector<BYTE> bytes;
  WORD system_id = 0;
  if (dc == nullptr || !standin::ui::detail::IconPicture(icon, &bytes, &system_id)) return FALSE;
  standin::gdi::UnrecordedDrawing quiet;
  if (system_id != 0) {
    DrawSystemIcon(dc, x, y, system_id, cx > 0 ? cx : GetSystemMetrics(SM_CXICON),
                   cy > 0 ? cy : GetSystemMetrics(SM_CYICON));
    return TRUE;
  }
  IconLayout layout;
  if (!ReadLayout(bytes, &layout)) return FALSE;
  DrawPicture(dc, x, y, bytes, layout, cx > 0 ? std::min(cx, 4 * kMaxIconSide) : layout.width,
              cy > 0 ? std::min(cy, 4 * kMaxIconSide) : layout.height);
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

}  // extern "C"

namespace standin::ui::detail {

// The size an icon is drawn at without a size of its own: its picture's,
// else the system icon size.
SIZE IconSize(HICON icon) {
  std::vector<BYTE> bytes;
  WORD system_id = 0;
  if (!IconPicture(icon, &bytes, &system_id)) return SIZE{0, 0};
  IconLayout layout;
  if (system_id == 0 && ReadLayout(bytes, &layout)) return SIZE{layout.width, layout.height};
  return SIZE{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

}  // namespace standin::ui::detail

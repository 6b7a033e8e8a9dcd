// Image lists: each picture is kept as its own pixels (colour and whether
// the mask keeps it), or as the icon it was added from.

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "platform/gdi/system_drawing.h"
#include "platform/user/commctrl.h"
#include "platform/user/user.h"

namespace {

// Turns bitmaps and icons into numbered pictures of one fixed size and paints them pixel by pixel.
// A handle is the address of a list and counts only while that address stands in a shared set:
// creation inserts it, destruction erases it, and the other calls look it up before touching the
// list. Both ways of adding a bitmap meet in AddPictures, which reads all its pixels once and cuts
// them into cells. Drawing copies the stored pixels or hands a stored icon to DrawIconEx.
constexpr int kMaxSide = 256;
constexpr size_t kMaxPictures = 4096;

struct Picture {
  std::vector<COLORREF> pixels;  // cx * cy, top row first
  std::vector<bool> kept;        // the mask: false where the background shows
  // When this is set, pixels and kept stay empty, so it must be tested before either is indexed.
  HICON icon = nullptr;
};

struct ImageList {
  int cx = 0;
  int cy = 0;
  bool masked = false;
  std::vector<Picture> pictures;
};

struct Lists {
  std::mutex lock;
  std::set<ImageList*> live;
};

Lists& All() {
  // Allocated once and not deleted, so the lock and the set stay usable while other statics are
  // torn down at exit.
  static Lists* lists = new Lists();
  return *lists;
}

ImageList* Live(HIMAGELIST handle) {
  auto* list = reinterpret_cast<ImageList*>(handle);
  std::lock_guard<std::mutex> guard(All().lock);
  // The address is compared with the set and not followed, so a destroyed or foreign handle gives
  // nullptr.
  return All().live.count(list) != 0 ? list : nullptr;
}

// The width and height of a bitmap; false for a handle that is none.
bool BitmapSize(HBITMAP bitmap, int* width, int* height) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) return false;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return info.bmWidth > 0 && info.bmHeight > 0;
}

// The pixels of a bitmap, read through a memory DC, top row first.
std::vector<COLORREF> PixelsOf(HBITMAP bitmap, int width, int height) {
  std::vector<COLORREF> pixels;
  HDC dc = CreateCompatibleDC(nullptr);
  // An empty result signals failure: AddPictures finds that its size differs from width times
  // height.
  if (dc == nullptr) return pixels;
  HGDIOBJ previous = SelectObject(dc, bitmap);
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  // The bitmap leaves the DC before the DC is deleted, so it can be selected elsewhere afterwards.
  if (previous != nullptr) SelectObject(dc, previous);
  DeleteDC(dc);
  return pixels;
}

// Cuts a bitmap into pictures; a mask is a bitmap (set: transparent) or a
// key colour. Answers the index of the first new picture, -1 on failure.
int AddPictures(HIMAGELIST handle, HBITMAP image, HBITMAP mask, const COLORREF* key) {
  ImageList* list = Live(handle);
  int width = 0;
  int height = 0;
  if (list == nullptr || !BitmapSize(image, &width, &height) || width < list->cx) return -1;
  const std::vector<COLORREF> pixels = PixelsOf(image, width, height);
  std::vector<COLORREF> mask_pixels;
  int mask_width = 0;
  int mask_height = 0;
  if (mask != nullptr && BitmapSize(mask, &mask_width, &mask_height)) mask_pixels = PixelsOf(mask, mask_width, mask_height);
  // Only whole cells count: a bitmap 70 wide with cx 16 gives 4 pictures, and its last 6 columns
  // are ignored.
  const int count = width / list->cx;
  // Checked before the first picture is stored, so a failed read or a full list adds nothing.
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
      list->pictures.size() + static_cast<size_t>(count) > kMaxPictures) {
    return -1;
  }
  const int first = static_cast<int>(list->pictures.size());
  for (int n = 0; n < count; ++n) {
    Picture picture;
    for (int y = 0; y < list->cy; ++y) {
      for (int x = 0; x < list->cx; ++x) {
        const int sx = n * list->cx + x;
        // A bitmap shorter than the cell leaves the lower rows black and not kept.
        const bool inside = y < height;
        const COLORREF colour = inside ? pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(sx)] : 0;
        bool kept = inside;
        if (list->masked && key != nullptr) kept = kept && colour != *key;
        if (list->masked && !mask_pixels.empty() && sx < mask_width && y < mask_height) {
          // Black in the mask keeps the pixel and any other colour drops it. Pixels beyond the
          // edge of a smaller mask stay kept.
          kept = kept && (mask_pixels[static_cast<size_t>(y) * static_cast<size_t>(mask_width) + static_cast<size_t>(sx)] & 0xFFFFFF) == 0;
        }
        picture.pixels.push_back(colour);
        picture.kept.push_back(kept);
      }
    }
    list->pictures.push_back(std::move(picture));
  }
  return first;
}

}  // namespace

extern "C" {

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int /*initial*/, int /*grow*/) {
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return nullptr;
  auto list = std::make_unique<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->masked = (flags & ILC_MASK) != 0;
  std::lock_guard<std::mutex> guard(All().lock);
  // The list is released from its unique_ptr only after the insertion, so a throwing insert does
  // not leak it.
  All().live.insert(list.get());
  return reinterpret_cast<HIMAGELIST>(list.release());
}

BOOL ImageList_Destroy(HIMAGELIST handle) {
  auto* list = reinterpret_cast<ImageList*>(handle);
  {
    std::lock_guard<std::mutex> guard(All().lock);
    // The erase decides who may delete: a second call with the same handle finds nothing and
    // returns FALSE.
    if (All().live.erase(list) == 0) return FALSE;
  }
  delete list;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) { return AddPictures(list, image, mask, nullptr); }

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  return AddPictures(list, image, nullptr, &mask);
}

int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
  ImageList* list = Live(handle);
  if (list == nullptr || icon == nullptr) return -1;
  Picture picture;
  // Only the handle is stored. The list does not destroy the icon, which is looked up again at
  // each draw.
  picture.icon = icon;
  if (index == -1) {
    if (list->pictures.size() >= kMaxPictures) return -1;
    list->pictures.push_back(std::move(picture));
    return static_cast<int>(list->pictures.size()) - 1;
  }
  if (index < 0 || static_cast<size_t>(index) >= list->pictures.size()) return -1;
  list->pictures[static_cast<size_t>(index)] = std::move(picture);
  return index;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  const ImageList* list = Live(handle);
  return list != nullptr ? static_cast<int>(list->pictures.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
  const ImageList* list = Live(handle);
  if (list == nullptr || cx == nullptr || cy == nullptr) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT style) {
  const ImageList* list = Live(handle);
  if (list == nullptr || dc == nullptr || index < 0 || static_cast<size_t>(index) >= list->pictures.size()) {
    return FALSE;
  }
  const Picture& picture = list->pictures[static_cast<size_t>(index)];
  // An icon is scaled to the list's cell size, and the style flags play no part.
  if (picture.icon != nullptr) return DrawIconEx(dc, x, y, picture.icon, list->cx, list->cy, 0, nullptr, DI_NORMAL);
  standin::gdi::UnrecordedDrawing quiet;
  // In a list without a mask, only rows below a short bitmap are not kept. They are skipped with
  // ILD_TRANSPARENT and painted black without it.
  const bool transparent = (style & ILD_TRANSPARENT) != 0 || list->masked;
  for (int row = 0; row < list->cy; ++row) {
    for (int column = 0; column < list->cx; ++column) {
      const size_t at = static_cast<size_t>(row) * static_cast<size_t>(list->cx) + static_cast<size_t>(column);
      if (transparent && !picture.kept[at]) continue;
      SetPixel(dc, x + column, y + row, picture.pixels[at]);
    }
  }
  return TRUE;
}

}  // extern "C"

namespace standin::ui::controls {

// Draws picture `index` of a list centred in `box`; nothing for no list or
// a negative index.
void DrawListImage(HDC dc, HIMAGELIST list, int index, const RECT& box) {
  int cx = 0;
  int cy = 0;
  if (index < 0 || !ImageList_GetIconSize(list, &cx, &cy)) return;
  // A picture larger than the box hangs over both sides: a box 10 wide with cx 16 gives an offset
  // of -3. An index past the end is turned down by ImageList_Draw.
  ImageList_Draw(list, index, dc, box.left + (box.right - box.left - cx) / 2, box.top + (box.bottom - box.top - cy) / 2,
                 ILD_TRANSPARENT);
}

}  // namespace standin::ui::controls

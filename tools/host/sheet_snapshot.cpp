// Pictures of the sheet command's windows, read pixel by pixel from the
// window raster of the stand-in drawing and written through libpng.
#include "sheet_snapshot.h"

#include <png.h>

#include <algorithm>

#include "platform/gdi/gdi32.h"
#include "platform/user/user.h"

namespace tqdx::host {

namespace {
// A window larger than the screen is cut to this side.
constexpr int kMaxPictureSide = 8192;
}  // namespace

bool CheckSnapshotName(std::string_view name, std::string* reason) {
  if (name.empty()) {
    *reason = "a snapshot needs a name";
    return false;
  }
  if (name.size() > kMaxSnapshotNameBytes) {
    *reason = "a snapshot name is at most " + std::to_string(kMaxSnapshotNameBytes) + " bytes";
    return false;
  }
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == ':') {
      *reason = "a snapshot name must not hold \"/\", \"\\\" or \":\": the picture is written into the snapshot folder";
      return false;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      *reason = "a snapshot name must not hold a control character";
      return false;
    }
  }
  if (name.find("..") != std::string_view::npos) {
    *reason = "a snapshot name must not hold \"..\": the picture is written into the snapshot folder";
    return false;
  }
  if (name == kFinalSnapshotName) {
    *reason = "\"" + std::string(kFinalSnapshotName) + "\" is the picture written when the script ends";
    return false;
  }
  return true;
}

WindowPicture CaptureWindow(HWND top_level) {
  WindowPicture picture;
  RECT box{};
  if (top_level == nullptr || !GetWindowRect(top_level, &box)) return picture;
  const int width = std::min(static_cast<int>(box.right - box.left), kMaxPictureSide);
  const int height = std::min(static_cast<int>(box.bottom - box.top), kMaxPictureSide);
  if (width <= 0 || height <= 0) return picture;
  // The window is painted anew, as when it is uncovered: its raster is
  // cleared first, so that what a page hidden since drew no longer shows,
  // then every window paints itself, and the picture shows the window as a
  // user would see it at this step.
  if (HDC dc = GetWindowDC(top_level); dc != nullptr) {
    const RECT whole{0, 0, box.right - box.left, box.bottom - box.top};
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(top_level, dc);
  }
  RedrawWindow(top_level, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0xFF);
  uint8_t* out = picture.rgb.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, out += 3) {
      DWORD rgb = 0;
      if (!standin::gdi::WindowPixel(top_level, x, y, &rgb)) continue;
      out[0] = static_cast<uint8_t>(rgb >> 16);
      out[1] = static_cast<uint8_t>(rgb >> 8);
      out[2] = static_cast<uint8_t>(rgb);
    }
  }
  return picture;
}

bool WritePng(const std::string& path, const WindowPicture& picture, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3) {
    *error = "no window to take a picture of";
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(picture.width);
  png.height = static_cast<png_uint_32>(picture.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, picture.rgb.data(), picture.width * 3, nullptr)) {
    *error = "cannot write " + path + " (" + png.message + ")";
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace tqdx::host

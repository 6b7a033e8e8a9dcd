// Pictures of the sheet command's windows: the raster of the window in
// front, as the window system's drawing left it, written as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace tqdx::host {

// The name of the picture the sheet command writes when its script ends.
inline constexpr std::string_view kFinalSnapshotName = "final";
// The longest name a snapshot step may give (without ".png").
inline constexpr size_t kMaxSnapshotNameBytes = 100;

// A name a snapshot step may give: the file DIR/NAME.png must stay in the
// snapshot folder, so a name is refused when it is empty, too long, holds
// a path separator, a drive colon, "..", a control character, or is the
// final picture's own name. False with the reason otherwise.
bool CheckSnapshotName(std::string_view name, std::string* reason);

// A window's picture: rows top down, three bytes (red, green, blue) a pixel.
struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Paints the top-level window and its children where they wait for it,
// then reads its raster: its window rectangle's size, white where nothing
// was ever drawn. An empty picture for no window or one without a size.
WindowPicture CaptureWindow(HWND top_level);

// Writes the picture as a PNG file (8-bit RGB); false with the reason.
bool WritePng(const std::string& path, const WindowPicture& picture, std::string* error);

}  // namespace tqdx::host

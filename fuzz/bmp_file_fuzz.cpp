// Bitmap files come from users (stamp images and the like): loading any
// bytes as a bitmap file, and drawing what loads, never crashes, overflows
// or loops. A machine root with an installed printer is made once at
// start-up; each input is written to a file in its data root.

#include <cstdint>
#include <fstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/ui64/sheet/pictures.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Setup {
  DriverContext* context = nullptr;
  std::u16string file;
  std::string host_file;
  Setup() {
    const tqdx::fuzz::FuzzPrinter made =
        tqdx::fuzz::OpenFuzzPrinter("tqdx-bmp-file-fuzz-", tqdx::fuzz::FuzzContextKind::kFull);
    context = made.context;
    if (context == nullptr || made.data_root.empty()) return;
    file = made.data_root + u"\\fuzz.bmp";
    standin::MapWindowsPath(file, host_file);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (setup.context == nullptr || setup.host_file.empty()) return 0;
  {
    std::ofstream out(setup.host_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const int can_open = CanOpenBmpFile(setup.file.c_str());
  int width = 0;
  int height = 0;
  HBITMAP bitmap = LoadBitmapFile(setup.file.c_str(), &width, &height);
  if ((bitmap != nullptr) != (can_open != 0)) __builtin_trap();
  if (bitmap == nullptr) return 0;
  DeleteObject(bitmap);
  // Draw what loaded into a small target, combined with what it shows.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  const RECT area{0, 0, 16, 16};
  DrawPictureBitmap(setup.context, nullptr, nullptr, dc, &area, 0, 0, reinterpret_cast<uintptr_t>(setup.file.c_str()),
                    0, 1);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}

// An application hands CreateDC any bytes as its DEVMODE, and a ResetDC
// in the middle of a document hands another: the graphics DLL's hooks, as
// its DrvEnableDriver table gives them to the engine, enable a device of
// either model printer from any such DEVMODE or refuse it, never read past
// the DEVMODE's own sizes nor write past the engine's GDIINFO and DEVINFO
// sizes, measure a reset's old settings against its new ones without
// reading or writing past either, and leave nothing behind when the
// devices are disabled.
//
// Input: byte 0 picks the model printer (bit 0), the sizes of the engine's
// GDIINFO and DEVINFO (bits 1-4) and whether a second device is enabled
// for a reset (bit 5); bytes 1-2 give the length of the first DEVMODE's
// bytes (little-endian, cut to what follows); the rest holds the first
// DEVMODE's bytes, then the second's.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "code64/gr64/pdev.h"
#include "code64/gr64/pdev_reset.h"
#include "fuzz_input.h"
#include "fuzz_printer.h"
#include "platform/gdi/ddi_types.h"
#include "platform/gdi/engine.h"
#include "platform/win32.h"

namespace {

struct Driver {
  std::array<HANDLE, 2> printers = {};
  PFN_DrvEnablePDEV enable = nullptr;
  PFN_DrvCompletePDEV complete = nullptr;
  PFN_DrvDisablePDEV disable = nullptr;
  PFN_DrvResetPDEV reset = nullptr;
};

const Driver& SetUpDriver() {
  static Driver driver = [] {
    Driver made;
    made.printers = tqdx::fuzz::InstallFuzzPrinters("tqdx-graphics-devmode-fuzz-");
    const tqdx::fuzz::GraphicsHooks hooks;
    made.enable = hooks.Of<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    made.complete = hooks.Of<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
    made.disable = hooks.Of<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV);
    made.reset = hooks.Of<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    // A first device of each model compiles its description into the
    // process's cache, which every later input finds there.
    for (HANDLE printer : made.printers) {
      DHPDEV first = tqdx::fuzz::EnableDefaultDevice(made.enable, printer, u"Fuzz Printer");
      if (first == nullptr) std::abort();
      made.disable(first);
    }
    return made;
  }();
  return driver;
}

// What the engine gives and gets back: its GDIINFO and DEVINFO buffers,
// exactly as large as it says, and the pattern surfaces.
constexpr ULONG kInfoSizes[] = {sizeof(GDIINFO), sizeof(GDIINFO), 0, sizeof(GDIINFO) / 2};
constexpr ULONG kDevInfoSizes[] = {sizeof(DEVINFO), sizeof(DEVINFO), 0, offsetof(DEVINFO, cFonts)};

struct Device {
  DHPDEV handle = nullptr;
  HDEV engine = nullptr;
};

Device Enable(const Driver& driver, HANDLE printer, std::vector<uint8_t>& devmode, uint8_t sizes) {
  const ULONG gdiinfo_size = kInfoSizes[sizes & 3];
  const ULONG devinfo_size = kDevInfoSizes[(sizes >> 2) & 3];
  std::vector<uint8_t> gdiinfo(gdiinfo_size + 16, 0xA5);
  std::vector<uint8_t> devinfo(devinfo_size + 16, 0xA5);
  HSURF patterns[HS_DDI_MAX] = {};
  WCHAR device_name[] = u"Fuzz Printer";
  Device device;
  device.handle = driver.enable(devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()), nullptr,
                                HS_DDI_MAX, patterns, gdiinfo_size, reinterpret_cast<ULONG*>(gdiinfo.data()),
                                devinfo_size, reinterpret_cast<DEVINFO*>(devinfo.data()), nullptr, device_name,
                                printer);
  // Nothing is written past the sizes the engine gave.
  auto guard_intact = [](const std::vector<uint8_t>& bytes, size_t from) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                       [](uint8_t b) { return b == 0xA5; });
  };
  if (!guard_intact(gdiinfo, gdiinfo_size) || !guard_intact(devinfo, devinfo_size)) std::abort();
  if (device.handle == nullptr) return device;
  device.engine = standin::gdi::CreateDevice(standin::gdi::HookTable{}, device.handle);
  driver.complete(device.handle, device.engine);
  return device;
}

void Disable(const Driver& driver, Device& device) {
  if (device.handle == nullptr) return;
  driver.disable(device.handle);
  standin::gdi::DeleteDevice(device.engine);
  device = Device{};
}

}  // namespace

// The machine is set up before the first input, outside its time.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpDriver();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Driver& driver = SetUpDriver();
  if (size < 3) return 0;
  const uint8_t switches = data[0];
  HANDLE printer = driver.printers[switches & 1];
  const uint8_t sizes = static_cast<uint8_t>(switches >> 1);
  const bool reset = (switches & 0x20) != 0;
  const size_t rest = size - 3;
  const size_t first_length = std::min<size_t>(rest, static_cast<size_t>(data[1] | (data[2] << 8)));
  std::vector<uint8_t> first = tqdx::fuzz::ApplicationDevmode(data + 3, first_length);
  std::vector<uint8_t> second = tqdx::fuzz::ApplicationDevmode(data + 3 + first_length, rest - first_length);

  Device old_device = Enable(driver, printer, first, sizes);
  if (reset && old_device.handle != nullptr) {
    Device new_device = Enable(driver, printer, second, sizes);
    if (new_device.handle != nullptr) {
      if (!driver.reset(old_device.handle, new_device.handle)) std::abort();
      // The reset's measure of the two devices' settings, as a reset in
      // the middle of a document takes it, into a result exactly as large
      // as the old copy.
      const auto* old_pdev = reinterpret_cast<const Pdev*>(old_device.handle);
      const auto* new_pdev = reinterpret_cast<const Pdev*>(new_device.handle);
      std::vector<uint8_t> result(old_pdev->settings_copy_size);
      CompareSettingsForReset(old_pdev->settings_copy, old_pdev->settings_copy_size, new_pdev->settings_copy,
                              new_pdev->settings_copy_size, result.data());
    }
    Disable(driver, new_device);
  }
  Disable(driver, old_device);
  return 0;
}

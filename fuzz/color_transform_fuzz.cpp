// The colour profiles the engine hands the graphics DLL come from outside:
// any bytes as the destination profile of DrvIcmCreateColorTransform on a
// live device of the colour model, and as a profile file in the machine's
// colour folder opened by name, never crash, overflow, leak or loop; the
// profile check before the colour-management module turns away what it
// cannot read, and the device gives back every transform it made.
//
// Input: byte 0 picks the logical colour space (bits 0-1), whether the
// bytes are also opened as a profile file (bit 2) under one of the
// model's profile names (bits 3-4), whether the transform is asked for
// twice (bit 5) and the access asked for (bit 6); the rest is the
// profile.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/gdi/ddi_types.h"
#include "platform/gdi/engine.h"
#include "platform/icm/icm.h"
#include "platform/win32.h"

namespace {

using PFN_DrvIcmCreateColorTransform = HANDLE (*)(DHPDEV, LPLOGCOLORSPACEW, PVOID, ULONG, PVOID, ULONG, PVOID, ULONG,
                                                  DWORD);
using PFN_DrvIcmDeleteColorTransform = BOOL (*)(DHPDEV, HANDLE);

// The model's own profile names, which its colour-matching settings select.
constexpr const char16_t* kProfileNames[] = {u"QV99C151.qcm", u"QV99C152.qcm", u"QV99C153.qcm", u"TQDX4500.qcm"};

struct Device {
  DHPDEV pdev = nullptr;
  PFN_DrvIcmCreateColorTransform create = nullptr;
  PFN_DrvIcmDeleteColorTransform remove = nullptr;
  std::string colour_folder;  // host path, with the separator
};

const Device& SetUpDevice() {
  static Device device = [] {
    Device made;
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-color-transform-fuzz-")) std::abort();
    HANDLE printer = tqdx::testkit::InstallColourModelPrinter(u"Fuzz Colour Printer");
    if (printer == nullptr) std::abort();
    tqdx::fuzz::AttachDriverDll();
    const tqdx::fuzz::GraphicsHooks hooks;
    made.create = hooks.Of<PFN_DrvIcmCreateColorTransform>(INDEX_DrvIcmCreateColorTransform);
    made.remove = hooks.Of<PFN_DrvIcmDeleteColorTransform>(INDEX_DrvIcmDeleteColorTransform);
    const auto enable = hooks.Of<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    const auto complete = hooks.Of<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
    made.pdev = tqdx::fuzz::EnableDefaultDevice(enable, printer, u"Fuzz Colour Printer");
    if (made.pdev == nullptr) std::abort();
    complete(made.pdev, standin::gdi::CreateDevice(standin::gdi::HookTable{}, made.pdev));
    // The colour folder, where profiles named without a folder are found.
    WCHAR system[MAX_PATH] = {};
    if (GetSystemDirectoryW(system, MAX_PATH) == 0) std::abort();
    const std::u16string folder = std::u16string(system) + u"\\spool\\drivers\\color";
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!standin::MapWindowsPath(folder, made.colour_folder)) std::abort();
    made.colour_folder += '/';
    return made;
  }();
  return device;
}

// The logical colour spaces an application may select.
LOGCOLORSPACEW ColourSpace(int kind) {
  LOGCOLORSPACEW space{};
  space.lcsSignature = LCS_SIGNATURE;
  space.lcsVersion = 0x400;
  space.lcsSize = sizeof space;
  space.lcsIntent = LCS_GM_IMAGES;
  switch (kind) {
    case 0:
      space.lcsCSType = LCS_sRGB;
      break;
    case 1:
      space.lcsCSType = LCS_WINDOWS_COLOR_SPACE;
      space.lcsIntent = LCS_GM_GRAPHICS;
      break;
    case 2:
      // A calibrated space: sRGB's primaries in 2.30 fixed point, gamma 2.2
      // in 16.16.
      space.lcsCSType = LCS_CALIBRATED_RGB;
      space.lcsIntent = LCS_GM_ABS_COLORIMETRIC;
      space.lcsEndpoints = {{0x1A6A0000, 0x0D9B0000, 0x00E00000},
                            {0x16E00000, 0x2DC00000, 0x05D00000},
                            {0x0B860000, 0x04A00000, 0x3CE00000}};
      space.lcsGammaRed = space.lcsGammaGreen = space.lcsGammaBlue = 0x00023333;
      break;
    default:
      space.lcsSignature = 0;
      break;
  }
  return space;
}

}  // namespace

// The machine is set up before the first input, outside its time.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Device& device = SetUpDevice();
  if (size < 1) return 0;
  const uint8_t switches = data[0];
  std::vector<uint8_t> profile(data + 1, data + size);
  LOGCOLORSPACEW space = ColourSpace(switches & 3);

  // The engine's destination profile, in memory exactly as large as given.
  void* bytes = profile.empty() ? nullptr : profile.data();
  const auto length = static_cast<ULONG>(profile.size());
  device.create(device.pdev, &space, nullptr, 0, bytes, length, nullptr, 0, 0);
  if ((switches & 0x20) != 0) device.create(device.pdev, &space, nullptr, 0, bytes, length, nullptr, 0, 0);
  device.remove(device.pdev, nullptr);

  if ((switches & 4) != 0) {
    // The same bytes as the model's profile file in the colour folder.
    const char16_t* name = kProfileNames[(switches >> 3) & 3];
    std::string host_name = device.colour_folder;
    for (const char16_t* c = name; *c != 0; ++c) host_name += static_cast<char>(*c);
    {
      std::ofstream out(host_name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(profile.data()), static_cast<std::streamsize>(profile.size()));
    }
    std::u16string file = name;
    PROFILE by_name{PROFILE_FILENAME, file.data(), static_cast<DWORD>((file.size() + 1) * sizeof(char16_t))};
    const DWORD access = (switches & 0x40) != 0 ? PROFILE_READWRITE : PROFILE_READ;
    HPROFILE opened = OpenColorProfileW(&by_name, access, FILE_SHARE_READ, OPEN_EXISTING);
    if (opened != nullptr) {
      HTRANSFORM transform = CreateColorTransformW(&space, opened, nullptr, NORMAL_MODE);
      if (transform != nullptr && !DeleteColorTransform(transform)) std::abort();
      if (!CloseColorProfile(opened)) std::abort();
    }
  }
  return 0;
}

// Printer DCs: the printer's graphics DLL loaded and a device enabled with
// its surface, as the engine does for a print job, so that escapes reach
// the driver. Nothing is drawn on them here.
#include <cstring>

#include "platform/gdi/gdi32_internal.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"

namespace standin::gdi::win {

// Opens a named printer, loads the graphics DLL its driver information points to, and enables a
// device and a surface in it, ready to be wrapped as a DC. CreateDCW fills a PrinterDevice step by
// step, and ClosePrinterDevice undoes whatever steps were reached, in reverse, both on failure and
// from the destructor. ExtEscape takes a shared reference to the device and passes requests on to
// the driver, while PrinterCaps answers from the GDIINFO filled in when the device was enabled.
struct PrinterDevice {
  DriverLoader loader;
  HANDLE printer = nullptr;
  std::u16string name;
  std::vector<uint64_t> devmode;  // the DEVMODE the device was enabled with
  GDIINFO gdiinfo{};
  DEVINFO devinfo{};
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;

  PrinterDevice() = default;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;
  ~PrinterDevice();
};

namespace {

// A spooler information block, fetched with the size query first; empty
// when the spooler refuses.
std::vector<uint64_t> Block(HANDLE printer, bool driver) {
  DWORD needed = 0;
  if (driver) {
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  } else {
    GetPrinterW(printer, 2, nullptr, 0, &needed);
  }
  if (needed == 0) return {};
  // Whole 64-bit words keep the structure at the front aligned. The size is rounded up with one
  // word to spare: 100 bytes needed gives 14 words, 112 bytes.
  std::vector<uint64_t> block((needed + 7) / 8 + 1);
  const auto bytes = reinterpret_cast<LPBYTE>(block.data());
  const auto size = static_cast<DWORD>(block.size() * 8);
  const BOOL ok = driver ? GetPrinterDriverW(printer, nullptr, 2, bytes, size, &needed)
                         : GetPrinterW(printer, 2, bytes, size, &needed);
  if (!ok) return {};
  return block;  // moved: the block's own pointers stay valid
}

std::vector<uint64_t> CopyDevmode(const DEVMODEW* devmode) {
  // A null DEVMODE, or one whose stated size is under half the structure, yields an empty copy,
  // which CreateDCW turns into a null devmode for the driver.
  if (devmode == nullptr || devmode->dmSize < sizeof(DEVMODEW) / 2) return {};
  // The driver's private data follows the public part directly, so both are copied as one run: 220
  // + 100 bytes fill 40 words.
  const size_t bytes = size_t(devmode->dmSize) + devmode->dmDriverExtra;
  std::vector<uint64_t> copy((bytes + 7) / 8);
  std::memcpy(copy.data(), devmode, bytes);
  return copy;
}

}  // namespace

// The order matters: the surface goes before the device it belongs to, and the DLL is unloaded
// after the last call into it. Each handle is nulled once released, so a second run, as when the
// destructor follows a failed CreateDCW, skips it.
void ClosePrinterDevice(PrinterDevice& device) {
  if (device.so != nullptr) EngUnlockSurface(device.so);
  device.so = nullptr;
  if (device.surface != nullptr) device.loader.Call<INDEX_DrvDisableSurface>(device.dhpdev);
  device.surface = nullptr;
  if (device.hdev != nullptr) device.loader.DisablePdev(device.hdev);
  device.hdev = nullptr;
  device.loader.Unload();
  if (device.printer != nullptr) ClosePrinter(device.printer);
  device.printer = nullptr;
}

PrinterDevice::~PrinterDevice() { ClosePrinterDevice(*this); }

int PrinterCaps(const PrinterDevice& device, int index) {
  const GDIINFO& info = device.gdiinfo;
  switch (index) {
    case TECHNOLOGY: return int(info.ulTechnology);
    case HORZRES: return int(info.ulHorzRes);
    case VERTRES: return int(info.ulVertRes);
    case BITSPIXEL: return int(info.cBitsPixel);
    case PLANES: return int(info.cPlanes);
    case LOGPIXELSX: return int(info.ulLogPixelsX);
    case LOGPIXELSY: return int(info.ulLogPixelsY);
    case NUMCOLORS: return int(info.ulNumColors);
    // An index without a case here reads as 0.
    default: return 0;
  }
}

}  // namespace standin::gdi::win

using namespace standin::gdi::win;

extern "C" {

HDC CreateDCW(LPCWSTR /*driver*/, LPCWSTR device, LPCWSTR /*port*/, const DEVMODEW* devmode) {
  if (device == nullptr || device[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto printer = std::make_shared<PrinterDevice>();
  // The device owns its copy of the name, cut to 260 characters, because the calls below take a
  // pointer into it.
  printer->name = std::u16string(standin::WideView(device).substr(0, 260));
  std::u16string& name = printer->name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &printer->printer, &defaults)) return nullptr;
  // The error is set after the cleanup, whose own calls could overwrite it.
  auto fail = [&](DWORD error) -> HDC {
    ClosePrinterDevice(*printer);
    SetLastError(error);
    return nullptr;
  };
  // Both blocks must live until the driver is loaded and the DEVMODE copied, since pDriverPath and
  // pDevMode are pointers read out of them.
  const std::vector<uint64_t> driver_info = Block(printer->printer, true);
  const std::vector<uint64_t> printer_info = Block(printer->printer, false);
  if (driver_info.empty() || printer_info.empty()) return fail(ERROR_INVALID_PRINTER_NAME);
  const char16_t* driver_path = reinterpret_cast<const DRIVER_INFO_2W*>(driver_info.data())->pDriverPath;
  if (driver_path == nullptr || driver_path[0] == 0) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  // The caller's DEVMODE replaces the printer's default and is not merged with it.
  printer->devmode = CopyDevmode(devmode != nullptr ? devmode
                                                    : reinterpret_cast<const PRINTER_INFO_2W*>(printer_info.data())->pDevMode);
  if (!printer->loader.Load(standin::WideView(driver_path))) return fail(GetLastError());
  standin::gdi::PdevArguments arguments;
  arguments.devmode = printer->devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(printer->devmode.data());
  arguments.gdiinfo = &printer->gdiinfo;
  arguments.devinfo = &printer->devinfo;
  arguments.printer = printer->printer;
  arguments.device_name = name.data();
  printer->hdev = printer->loader.EnablePdev(arguments);
  if (printer->hdev == nullptr) return fail(ERROR_INVALID_FUNCTION);
  printer->dhpdev = standin::gdi::DevicePdev(printer->hdev);
  // If this fails, surface is still null, so the cleanup skips DrvDisableSurface but still
  // disables the device.
  std::optional<HSURF> surface = printer->loader.Call<INDEX_DrvEnableSurface>(printer->dhpdev);
  if (!surface.has_value() || *surface == nullptr) return fail(ERROR_INVALID_FUNCTION);
  printer->surface = *surface;
  printer->so = EngLockSurface(printer->surface);
  if (printer->so == nullptr) return fail(ERROR_INVALID_FUNCTION);

  return AddPrinterDc(std::move(printer));
}

int ExtEscape(HDC dc, int escape, int in_size, LPCSTR in, int out_size, LPSTR out) {
  if (in_size < 0 || out_size < 0 || (in == nullptr && in_size > 0) || (out == nullptr && out_size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::shared_ptr<PrinterDevice> printer;
  {
    auto guard = Guard();
    const DcRecord* record = FindDc(dc);
    if (record == nullptr || record->printer == nullptr) return 0;
    // This reference keeps the device and its DLL loaded after the lock is released, even if the
    // DC is deleted during the call.
    printer = record->printer;
  }
  // The driver is called without the lock: it may call back into drawing.
  std::optional<ULONG> answer = printer->loader.Call<INDEX_DrvEscape>(
      printer->so, static_cast<ULONG>(escape), static_cast<ULONG>(in_size), const_cast<char*>(in),
      static_cast<ULONG>(out_size), static_cast<PVOID>(out));
  if (!answer.has_value()) return -1;
  return static_cast<int>(*answer);
}

}  // extern "C"

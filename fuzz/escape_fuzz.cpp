// Any application can send any escape with any buffers: DrvEscape on a live
// device of the model printer never reads or writes past the input and
// output it is given, never crashes, and leaves the copy count, the
// settings-ini path and the localised texts within their bounds.
//
// Input: byte 0 picks the escape (below 224 one of the answered escapes,
// else the next four bytes give any number), byte 1 holds switches (bit 0
// no input, bit 1 no output, bit 2 the job-merge flag), bytes 2-3 the
// output size; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "code64/common/core/module_state.h"
#include "code64/common/services/process_attach.h"
#include "code64/gr64/escapes.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/surfaces.h"
#include "model_printer.h"
#include "platform/gdi/engine.h"
#include "platform/win32.h"

namespace {

struct LiveDevice {
  Pdev* pdev = nullptr;
  SURFOBJ* so = nullptr;
};

LiveDevice& Device() {
  static LiveDevice device = [] {
    LiveDevice made;
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-escape-fuzz-")) std::abort();
    HandleDllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_ATTACH,
                  DriverDllKind::kGraphics);
    HANDLE printer = tqdx::testkit::InstallModelPrinter(u"Fuzz Printer");
    if (printer == nullptr) std::abort();
    static GDIINFO gdiinfo{};
    static DEVINFO devinfo{};
    PdevEnableRequest request;
    request.gdiinfo_size = sizeof(gdiinfo);
    request.gdiinfo = &gdiinfo;
    request.devinfo_size = sizeof(devinfo);
    request.devinfo = &devinfo;
    request.printer = printer;
    made.pdev = EnablePdev(request, OpenPrinterContext);
    if (made.pdev == nullptr) std::abort();
    HDEV hdev = standin::gdi::CreateDevice(standin::gdi::HookTable{}, reinterpret_cast<DHPDEV>(made.pdev));
    DrvCompletePDEV(reinterpret_cast<DHPDEV>(made.pdev), hdev);
    HSURF surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(made.pdev));
    if (surface == nullptr) std::abort();
    made.so = EngLockSurface(surface);
    if (made.so == nullptr) std::abort();
    return made;
  }();
  return device;
}

constexpr ULONG kAnswered[] = {8,   17,  19,  20,  42,  111, 112, 113, 114, 115, 116, 117, 118,
                               119, 120, 121, 122, 123, 124, 125, 126, 140, 141, 0,   127};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LiveDevice& device = Device();
  if (size < 4) return 0;
  ULONG escape = kAnswered[data[0] % std::size(kAnswered)];
  size_t at = 4;
  if (data[0] >= 224) {
    if (size < 8) return 0;
    std::memcpy(&escape, data + 4, sizeof(escape));
    at = 8;
  }
  const uint8_t switches = data[1];
  const size_t out_size = static_cast<size_t>(data[2] | (data[3] << 8)) % 4096;
  device.pdev->job_merge = (switches & 4) != 0 ? 1 : 0;

  // Both buffers exactly as large as stated, so that any access past them
  // is caught.
  std::vector<uint8_t> input(data + at, data + size);
  std::vector<uint8_t> output(out_size);
  const bool no_input = (switches & 1) != 0;
  const bool no_output = (switches & 2) != 0;
  DrvEscape(device.so, escape, no_input ? 0 : static_cast<ULONG>(input.size()), no_input ? nullptr : input.data(),
            no_output ? 0 : static_cast<ULONG>(output.size()), no_output ? nullptr : output.data());

  const Pdev* pdev = device.pdev;
  if (pdev->copies < 1 || pdev->copies > kMaxCopies) std::abort();
  const WCHAR* path = pdev->context->state->settings_ini_path;
  size_t length = 0;
  while (length < MAX_PATH && path[length] != 0) ++length;
  if (length >= MAX_PATH) std::abort();
  for (uint16_t key : {731, 733, 735}) {
    WCHAR text[kLocalizedStringTextChars + 1];
    if (!CopyLocalizedText(key, text, std::size(text))) std::abort();
    length = 0;
    while (length < std::size(text) && text[length] != 0) ++length;
    if (length >= kLocalizedStringTextChars) std::abort();
  }
  return 0;
}

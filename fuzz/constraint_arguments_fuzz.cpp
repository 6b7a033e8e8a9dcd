// The constraint DLL's exports take keys, printer names and DEVMODEs from
// any outside program: any bytes of any length as a key or name, any
// buffer size (too small, zero, negative, none) and, for the settings
// API's DEVMODE export, any bytes as the source DEVMODE. Each export
// answers within its return convention, writes no byte past the size it
// was given (nothing at all when it answers that the buffer is too small),
// and leaves no handle or context behind.
//
// Input: byte 0 picks the export (bits 0-2), the model printer (bit 3) and
// the output buffer's size (bits 4-7); byte 1 the export's switch (the
// command-value test, the DEVMODE flags) and, in bit 7, whether the text
// is used as the printer's name instead of the model printer's; the rest
// is the key, the printer name or the source DEVMODE.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/devmode/devmode_layout.h"
#include "fuzz_input.h"
#include "fuzz_printer.h"
#include "platform/win32.h"

// The exports, linked from the DLL's own export files.
extern "C" {
void* ExcGetExclusive(const char* printer_name);
void ExcFreeExclusive(void* handle);
int ExcGetIniFileName(const char* printer_name, int buffer_size, char* buffer, int* needed);
int ExcGetDriverDevmode(const char* printer_name, int flags, int buffer_size, void* buffer, int* needed);
int ExcGetPrinterOption(void* handle, const char* key, int buffer_size, char* buffer, int* needed);
int ExcGetPrinterValue(void* handle, const char* key, int buffer_size, char* buffer, int* needed);
int ExcGetCommandValue(void* handle, const char* key, int test, int buffer_size, char* buffer, int* needed);
DWORD TQDXDrvEnable(const char* name);
int TQDXDrvDisable(DWORD handle);
int TQDXDrvGetDevmodeEx(DWORD handle, DWORD flags, void* buffer, void* source);
}

namespace {

// The 8-bit names of the printers InstallFuzzPrinters installs.
constexpr const char* kPrinterNames[] = {"Fuzz Printer", "Fuzz Colour Printer"};

struct Machine {
  void* handles[2] = {};
};

const Machine& SetUpMachine() {
  static Machine machine = [] {
    Machine made;
    tqdx::fuzz::InstallFuzzPrinters("tqdx-constraint-arguments-fuzz-");
    for (size_t i = 0; i < std::size(kPrinterNames); ++i) {
      made.handles[i] = ExcGetExclusive(kPrinterNames[i]);
      if (made.handles[i] == nullptr) std::abort();
      // A first settings-API handle of each printer leaves its compiled
      // description in the process's cache.
      const DWORD first = TQDXDrvEnable(kPrinterNames[i]);
      if (first == 0) std::abort();
      TQDXDrvDisable(first);
    }
    return made;
  }();
  return machine;
}

// Output sizes: none at all, empty, one short of common answers, exact and
// roomy, and negative ones.
constexpr int kBufferSizes[] = {0, 0, 1, 2, 4, 5, 8, 16, 31, 64, 255, 1171, 1172, 4096, -1, -4096};
// The DEVMODE export's flags: the merge of a source (alone or with other
// bits), each stored DEVMODE, none, and bits it does not know.
constexpr DWORD kDevmodeFlags[] = {8, 8, 8, 1, 2, 4, 0, 9, 0x18, 0x48, 0x100, 0x11, 0x22, 0x44, 0xFFFFFFFF, 8};
// An output buffer is never smaller than this, so that a write past the
// stated size lands in bytes the check sees.
constexpr size_t kGuardBytes = 16;
constexpr uint8_t kGuard = 0xA5;

struct Output {
  std::vector<char> bytes;  // the stated size (at least 0) and the guard
  int stated = 0;
  bool none = false;  // a null buffer

  Output(int size, bool null_buffer) : stated(size), none(null_buffer) {
    bytes.assign(static_cast<size_t>(std::max(size, 0)) + kGuardBytes, static_cast<char>(kGuard));
  }
  char* data() { return none ? nullptr : bytes.data(); }
  // Bytes from `from` to the end are as they were.
  bool UntouchedFrom(size_t from) const {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                       [](char b) { return static_cast<uint8_t>(b) == kGuard; });
  }
};

// The answer fits the constraint API's convention and the buffer: 1 only
// with a needed size above the stated one and nothing written; 0 with a
// needed size within the buffer; no write past the stated size.
void CheckAnswer(int answer, int needed, const Output& output) {
  if (answer < -2 || answer > 1) std::abort();
  const int usable = output.none ? 0 : std::max(output.stated, 0);
  if (!output.UntouchedFrom(static_cast<size_t>(usable))) std::abort();
  if (answer == 1 && (needed <= usable || !output.UntouchedFrom(0))) std::abort();
  if (answer == 0 && needed > usable) std::abort();
}

// The settings API's DEVMODE export on a handle opened for this input only,
// so that a merged source does not carry over to the next.
void RunDevmodeExport(const char* printer, DWORD flags, bool no_source, const uint8_t* data, size_t size) {
  const DWORD handle = TQDXDrvEnable(printer);
  if (handle == 0) return;
  // An application's DEVMODE; no bytes give a zeroed header.
  std::vector<uint8_t> source = tqdx::fuzz::ApplicationDevmode(data, size);
  if (source.empty()) source.assign(tqdx::fuzz::kDevmodeHeaderBytes, 0);
  // The export hands out the driver's DEVMODE: its size is the buffer's.
  std::vector<uint8_t> buffer(GetDevmodeSize() + kGuardBytes, kGuard);
  const int answer = TQDXDrvGetDevmodeEx(handle, flags, buffer.data(), no_source ? nullptr : source.data());
  if (answer != -1 && answer != static_cast<int>(GetDevmodeSize())) std::abort();
  if (!std::all_of(buffer.begin() + GetDevmodeSize(), buffer.end(), [](uint8_t b) { return b == kGuard; }))
    std::abort();
  // What goes out is a whole DEVMODE of the model that the driver takes back:
  // its sizes and private header are the model's (a newer version of the
  // model's settings is kept as it came).
  const auto* handed = reinterpret_cast<const DEVMODEW*>(buffer.data());
  if (answer > 0 && (static_cast<size_t>(handed->dmSize) + handed->dmDriverExtra != GetDevmodeSize() ||
                     IsDevmodeOfModelSize(handed) != 1 || IsDevmodeValid(handed) != 1))
    std::abort();
  TQDXDrvDisable(handle);
}

}  // namespace

// The machine is set up before the first input, outside its time.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Machine& machine = SetUpMachine();
  if (size < 2) return 0;
  const int call = (data[0] & 7) % 6;
  const int model = (data[0] >> 3) & 1;
  const int buffer_choice = data[0] >> 4;
  const uint8_t switches = data[1];
  data += 2;
  size -= 2;

  // The text as a C string: the bytes up to the first NUL, terminated.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* key = text.c_str();
  const bool text_is_name = (switches & 0x80) != 0;
  const char* printer = text_is_name ? key : kPrinterNames[model];
  void* handle = machine.handles[model];

  Output output(kBufferSizes[buffer_choice], buffer_choice == 0);
  int needed = -7;
  int answer = 0;
  switch (call) {
    case 0:
      answer = ExcGetCommandValue(handle, key, switches & 1, output.stated, output.data(), &needed);
      break;
    case 1:
      answer = ExcGetPrinterOption(handle, key, output.stated, output.data(), &needed);
      break;
    case 2:
      answer = ExcGetPrinterValue(handle, key, output.stated, output.data(), &needed);
      break;
    case 3:
      answer = ExcGetIniFileName(printer, output.stated, output.data(), &needed);
      if (answer == 0 && needed > 0 && output.data() != nullptr &&
          std::memchr(output.data(), 0, static_cast<size_t>(needed)) == nullptr)
        std::abort();
      break;
    case 4: {
      const int flags = (switches & 0x7F) == 0 ? 1 : static_cast<int>(switches & 0x7F);
      answer = ExcGetDriverDevmode(printer, flags, output.stated, output.data(), &needed);
      break;
    }
    default:
      RunDevmodeExport(kPrinterNames[model], kDevmodeFlags[switches & 15], (switches & 0x40) != 0, data, size);
      return 0;
  }
  CheckAnswer(answer, needed, output);
  return 0;
}

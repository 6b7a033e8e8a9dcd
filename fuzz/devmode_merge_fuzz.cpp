// A DEVMODE handed in by an application or the spooler may hold any bytes
// and be of any size: merging it into a full context never reads past it,
// never crashes, and leaves a context DEVMODE that passes IsDevmodeValid,
// in the printer-interface DLL's build of the merge and in the constraint
// DLL's.
// The same bytes then go through the spooler's conversion, which writes no
// more of the output than the size it was given and answers with a size
// and last error that fit the mode.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/module_state.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "model_printer.h"
#include "platform/win32.h"
#include "spooler_devmode.h"

namespace {

DriverContext* FullContext() {
  static DriverContext* context = [] {
    InitDriverLocks();
    HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-devmode-merge-fuzz-", u"Fuzz Printer");
    if (printer == nullptr) std::abort();
    DriverContext* created =
        CreateDriverContext(printer, printer, nullptr, kContextFull | kContextNoMutex, kModeEntryPoint, 0, nullptr);
    if (created == nullptr) std::abort();
    return created;
  }();
  return context;
}

// The flags the callers of the system pass; the first input byte picks one.
constexpr uint32_t kFlags[] = {kMergeInBuffer,           kMergeFlagsDeviceSheet,  kMergeFlagsDriverDefault,
                               kMergeFlagsQueryPrint,    kMergeFlagsDeviceCaps,   kMergeFlagsAdminLockPage,
                               kMergeFlagsSettingFile,   kMergeFlagsPdevEnable,   kMergeFlagsStartDoc,
                               kMergeSheet | kMergeInPrompt | kMergeKeepNotify | kMergeKeepHeaderFooter};

constexpr DWORD kModes[] = {kConvertModeCurrent, kConvertModeOldForm, kConvertModeDriverDefault, 3};
constexpr size_t kHeaderBytes = tqdx::testkit::kSpoolerHeaderBytes;

// The spooler's conversion of `bytes`. The spooler hands over a DEVMODE
// that holds what its header says, so the input is the bytes zero-extended
// to at least that; the output buffer is exactly as large as the size
// passed, and its header (which names the layout to convert to) comes
// from the same bytes.
void ConvertForSpooler(uint8_t choice, const uint8_t* bytes, size_t length) {
  tqdx::testkit::SpoolerDevmode input = tqdx::testkit::MakeSpoolerDevmode(bytes, length);
  const size_t input_bytes = input.bytes.size();

  const DWORD mode = kModes[choice % std::size(kModes)];
  const size_t capacities[] = {std::max(kHeaderBytes, input_bytes), 1204, 1236, 1203, 1235, 0};
  const size_t capacity = capacities[(choice / std::size(kModes)) % std::size(capacities)];
  auto* output = capacity != 0 ? static_cast<uint8_t*>(std::malloc(capacity)) : nullptr;
  if (output != nullptr) {
    std::memset(output, 0xA5, capacity);
    std::memcpy(output, input.header, std::min(capacity, kHeaderBytes));
  }
  const LONG given = capacity != 0 ? static_cast<LONG>(capacity) : 4096;
  LONG size = given;
  SetLastError(ERROR_SUCCESS);
  const int32_t result = ConvertDevModeForSpooler(u"Fuzz Printer", input.devmode(),
                                                  reinterpret_cast<DEVMODEW*>(output), &size, mode);
  const DWORD error = GetLastError();
  bool sound = false;
  if (result == 1) {
    const auto* out = reinterpret_cast<const DEVMODEW*>(output);
    sound =
        (mode == kConvertModeCurrent && size == static_cast<LONG>(out->dmSize) + out->dmDriverExtra && size <= given) ||
        (mode == kConvertModeOldForm && size == kOldFormDevmodeSize && size <= given);
  } else if (result == 2) {
    sound = (mode == kConvertModeDriverDefault && size == kDefaultDevmodeSize && size <= given) ||
            (mode == 3 && size == given);
  } else if (result == 0) {
    sound = error == ERROR_INVALID_PARAMETER ||
            (error == ERROR_INSUFFICIENT_BUFFER && (size == kOldFormDevmodeSize || size == kDefaultDevmodeSize));
  }
  if (!sound) std::abort();
  std::free(output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DriverContext* context = FullContext();
  static uint8_t* baseline = [context] {
    auto* copy = new uint8_t[kPrivateDevmodeSize];
    std::memcpy(copy, context->devmode, kPrivateDevmodeSize);
    return copy;
  }();
  std::memcpy(context->devmode, baseline, kPrivateDevmodeSize);
  if (size == 0) return 0;
  const uint32_t flags = kFlags[data[0] % std::size(kFlags)];
  // The DEVMODE exactly as large as the caller's bytes, so that a read past
  // it is caught; the size is given to the merge as the caller's buffer.
  const size_t length = size - 1;
  auto* input = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
  if (input == nullptr) return 0;
  if (length != 0) std::memcpy(input, data + 1, length);
  const DEVMODEW* devmode = length != 0 ? reinterpret_cast<const DEVMODEW*>(input) : nullptr;
  const DriverDllKind started_as = GetDriverDllKind();
  for (DriverDllKind kind : {DriverDllKind::kInterface, DriverDllKind::kConstraint}) {
    SetDriverDllKind(kind);
    std::memcpy(context->devmode, baseline, kPrivateDevmodeSize);
    if (MergeDevmode(context, devmode, flags, length) != 1) std::abort();
    if (IsDevmodeValid(AsDevmode(context->devmode)) != 1) std::abort();
  }
  SetDriverDllKind(started_as);
  std::free(input);
  ConvertForSpooler(data[0], data + 1, length);
  return 0;
}

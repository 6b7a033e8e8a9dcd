// A DEVMODE handed in by an application or the spooler may hold any bytes
// and be of any size: merging it into a full context never reads past it,
// never crashes, and leaves a context DEVMODE that passes IsDevmodeValid.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/devmode_setup.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

DriverContext* FullContext() {
  static DriverContext* context = [] {
    InitDriverLocks();
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-devmode-merge-fuzz-")) std::abort();
    HANDLE printer = tqdx::testkit::InstallModelPrinter(u"Fuzz Printer");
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
  if (MergeDevmode(context, devmode, flags, length) != 1) std::abort();
  if (IsDevmodeValid(AsDevmode(context->devmode)) != 1) std::abort();
  std::free(input);
  return 0;
}

// A printer may answer the device query with anything: lists longer or
// shorter than the sizes it names, sizes far beyond its data, names without
// their terminators, class items that refuse with any error. The input
// scripts such a device and the extension modules' answers; the full query
// (or, with the first byte's top bit, the version query) never reads past
// what was delivered, always gets through (nothing fails its allocations
// here), and leaves every text it stores terminated.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/device_answers.h"
#include "fake_bidi_device.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

using tqdx::testkit::FakeBidiAnswer;
using tqdx::testkit::FakeBidiDevice;

constexpr uint32_t kItemCodes[] = {kDeviceItemTrays,
                                   kDeviceItemOptions,
                                   kDeviceItemSystemVersion,
                                   kDeviceItemMemory,
                                   kDeviceItemTrayPaper,
                                   kDeviceItemTrayMedia,
                                   kDeviceItemTrayAttributes,
                                   kDeviceItemCustomMedia,
                                   kDeviceItemCustomMediaTypes,
                                   kDeviceItemCustomMediaNames,
                                   kDeviceItemCustomMediaCharsets,
                                   kDeviceItemTwoColor};
constexpr uint32_t kClassItemCodes[] = {kDeviceClassItemEmulationVersion, kDeviceClassItemMemoryType,
                                        kDeviceClassItemOther};

// The modules' answers of the current input.
struct Modules {
  bool details = false;
  uint8_t kinds = 0;  // bit k: event 8 of kind k answers
  uint8_t function_bits = 0;
};
Modules g_modules;

int32_t ModuleEvent(DriverContext* /*context*/, uint32_t code, void* argument, void* /*private_data*/) {
  switch (code) {
    case kEventTrayDetailsWanted:
      static_cast<TrayDetailsEventRecord*>(argument)->enable = g_modules.details ? 1 : 0;
      return 1;
    case kEventTrayFunction: {
      auto* record = static_cast<TrayFunctionEventRecord*>(argument);
      record->answer = record->kind < 4 && (g_modules.kinds & (1u << record->kind)) != 0 ? 1 : 0;
      return 1;
    }
    case kEventTrayFunctionBits:
      *static_cast<TrayFunctionBitsEventRecord*>(argument)->function_bits |= g_modules.function_bits;
      return 1;
    default:
      return 0;
  }
}

struct Fixture {
  DriverContext* context = nullptr;
  std::vector<uint8_t> devmode;  // the DEVMODE every input starts from
};

Fixture& Fuzzed() {
  static Fixture fixture = [] {
    InitDriverLocks();
    HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-device-answers-fuzz-", u"Fuzz Printer");
    if (printer == nullptr) std::abort();
    Fixture made;
    made.context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (made.context == nullptr || made.context->devmode == nullptr ||
        made.context->state->extension_modules == nullptr) {
      std::abort();
    }
    made.context->state->extension_modules[0].event = ModuleEvent;
    made.devmode.assign(made.context->devmode, made.context->devmode + GetDevmodeBufferSize());
    return made;
  }();
  return fixture;
}

using Input = tqdx::fuzz::InputReader;

// One answer per record: which item, how its size is named, what the get
// answers, the errors it leaves, and its bytes.
void ScriptDevice(Input& input, FakeBidiDevice& device) {
  while (!input.empty()) {
    const uint8_t selector = input.Byte();
    const uint8_t mode = input.Byte();
    FakeBidiAnswer answer;
    const bool class_item = (selector & 0x80) != 0;
    const uint32_t code = class_item ? kClassItemCodes[(selector & 0x7F) % std::size(kClassItemCodes)]
                                     : kItemCodes[(selector & 0x7F) % std::size(kItemCodes)];
    uint32_t named = 0;
    switch (mode & 0x3) {
      case 1:
        named = input.U16();
        break;
      case 2:
        named = input.U32();
        break;
      default:
        break;
    }
    if ((mode & 0x4) != 0) answer.result = static_cast<int32_t>(input.U32());
    if ((mode & 0x8) != 0) answer.size_result = 1;
    if ((mode & 0x10) != 0) answer.size_error = 0;
    if ((mode & 0x20) != 0) answer.get_error = ERROR_ACCESS_DENIED;
    answer.data = input.Bytes(input.U16());
    answer.needed = (mode & 0x3) == 0 ? static_cast<uint32_t>(answer.data.size()) : (mode & 0x3) == 3 ? 0 : named;
    if (class_item) {
      device.ClassItem(code, std::move(answer));
    } else {
      device.Item(code, std::move(answer));
    }
  }
}

bool TextEnds(DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = FindItem(context, item);
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  return std::memchr(field, 0, size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fixture = Fuzzed();
  DriverContext* context = fixture.context;
  std::memcpy(context->devmode, fixture.devmode.data(), fixture.devmode.size());

  Input input(data, size);
  const uint8_t flags = input.Byte();
  g_modules.details = (flags & 0x01) != 0;
  g_modules.kinds = static_cast<uint8_t>((flags >> 1) & 0x0F);
  g_modules.function_bits = input.Byte();
  FakeBidiDevice device;
  if ((flags & 0x20) != 0) device.FailClassQuery((flags & 0x40) != 0 ? ERROR_SEM_IS_SET : ERROR_INVALID_HANDLE);
  ScriptDevice(input, device);

  const bool versions_only = (flags & 0x80) != 0;
  const int32_t answer = versions_only ? RunVersionQuery(context, device.table(), device.connection(), device.query())
                                       : RunFullQuery(context, device.table(), device.connection(), device.query());
  if (answer != 1) std::abort();
  if (device.wrong_handles() != 0) std::abort();
  if (!TextEnds(context, items::tdmOther)) std::abort();
  int rows = 0;
  const CustomMediaRow* media = GetCustomMediaTable(&rows);
  for (int i = 0; i < rows; ++i) {
    if (!TextEnds(context, media[i].name_item)) std::abort();
  }
  return 0;
}

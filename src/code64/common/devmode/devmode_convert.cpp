#include "code64/common/devmode/devmode_convert.h"

#include <algorithm>
#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

constexpr uint16_t kVersion320 = 0x320;
constexpr uint16_t kVersion400 = 0x400;
constexpr uint16_t kVersion401 = 0x401;
constexpr WORD kOldFormDriverVersion = 0x350;
// The public header up to and including dmDriverExtra.
constexpr size_t kHeaderBytes = 72;

uint8_t* BytesOf(DEVMODEW* devmode) { return reinterpret_cast<uint8_t*>(devmode); }
const uint8_t* BytesOf(const DEVMODEW* devmode) { return reinterpret_cast<const uint8_t*>(devmode); }

bool HasPublicSizeOfLayout(const DEVMODEW* devmode) {
  return devmode->dmSize >= kSmallestPublicDevmodeSize && devmode->dmSize <= kPublicDevmodeSize;
}

// A source may be read: its public size is one of the layouts' and its
// declared bytes lie within the caller's buffer when that is known.
bool IsReadableSource(const DEVMODEW* source, size_t source_bytes) {
  if (source_bytes != kIncomingSizeUnknown && source_bytes < kHeaderBytes) return false;
  if (!HasPublicSizeOfLayout(source)) return false;
  return source_bytes == kIncomingSizeUnknown ||
         static_cast<size_t>(source->dmSize) + source->dmDriverExtra <= source_bytes;
}

// The public part: the bytes both layouts have, then the destination's own
// size words and driver version back, and the dmSpecVersion of its size.
int32_t CopyPublicPart(const DEVMODEW* source, DEVMODEW* destination, uint16_t version) {
  const WORD size = destination->dmSize;
  const WORD extra = destination->dmDriverExtra;
  const WORD driver_version = destination->dmDriverVersion;
  const WORD bytes = std::min(source->dmSize, size);
  std::memmove(destination, source, bytes);
  destination->dmSize = size;
  destination->dmDriverExtra = extra;
  destination->dmDriverVersion = driver_version;
  destination->dmSpecVersion = version;
  return bytes;
}

// The private part, read at source + source dmSize. `source_size` and
// `source_extra` are the source's own, taken before the public copy (the
// two DEVMODEs may be one). Section starts always come from the layout.
int32_t CopyPrivatePart(const DEVMODEW* source, WORD source_size, WORD source_extra, DEVMODEW* destination) {
  const WORD bytes = std::min(source_extra, destination->dmDriverExtra);
  uint8_t* target = BytesOf(destination) + destination->dmSize;
  std::memmove(target, BytesOf(source) + source_size, bytes);
  // Every copied byte of a section-start word is replaced by the layout's.
  for (uint32_t section = 1; section <= 3; ++section) {
    const uint32_t at = kSectionStartPositions[section - 1] - kPublicDevmodeSize;
    if (bytes <= at) continue;
    uint8_t word[2];
    le::Write16(word, static_cast<uint16_t>(LayoutSectionStart(section)));
    std::memcpy(target + at, word, std::min<uint32_t>(2, bytes - at));
  }
  return bytes;
}

}  // namespace

uint16_t PublicDevmodeVersion(const DEVMODEW* devmode) {
  if (devmode == nullptr) return 0;
  switch (devmode->dmSize) {
    case 188:
      return kVersion320;
    case 212:
      return kVersion400;
    case 220:
      return kVersion401;
    default:
      return devmode->dmSpecVersion;
  }
}

int32_t ConvertDevMode(const DEVMODEW* source, DEVMODEW* destination, size_t source_bytes) {
  if (source == nullptr || destination == nullptr) return -1;
  if (!IsReadableSource(source, source_bytes) || !HasPublicSizeOfLayout(destination)) return -1;
  const uint16_t version = PublicDevmodeVersion(destination);
  const uint16_t source_version = PublicDevmodeVersion(source);
  if (version == 0 || source_version == 0) return -1;
  if (source->dmSize != kPublicDevmodeSize && source_version != kVersion320) return -1;
  const WORD source_size = source->dmSize;
  const WORD source_extra = source->dmDriverExtra;
  const int32_t public_bytes = CopyPublicPart(source, destination, version);
  return public_bytes + CopyPrivatePart(source, source_size, source_extra, destination);
}

int32_t ConvertDevModeForMerge(const DEVMODEW* source, DEVMODEW* destination, size_t source_bytes) {
  if (source == nullptr || destination == nullptr) return -1;
  if (IsIncomingDevmodeSound(source, source_bytes) == 0 || !HasPublicSizeOfLayout(destination)) return -1;
  if (PublicDevmodeVersion(source) == kVersion320) return ConvertDevMode(source, destination, source_bytes);
  const uint16_t version = PublicDevmodeVersion(destination);
  if (version == 0 || PublicDevmodeVersion(source) == 0) return -1;
  const WORD source_size = source->dmSize;
  const WORD source_extra = source->dmDriverExtra;
  const WORD source_driver_version = source->dmDriverVersion;
  const int32_t public_bytes = CopyPublicPart(source, destination, version);
  if (source_extra != kPrivateDevmodeExtra || source_driver_version != destination->dmDriverVersion) return -1;
  return public_bytes + CopyPrivatePart(source, source_size, source_extra, destination);
}

int32_t CopyDevModeToOutput(const DEVMODEW* source, const DEVMODEW* reference, DEVMODEW* destination) {
  if (destination == nullptr) return -1;
  if (source == nullptr) return 0;
  if (reference == nullptr) {
    std::memmove(destination, source, static_cast<size_t>(source->dmSize) + source->dmDriverExtra);
    return 1;
  }
  const DEVMODEW* public_layout = reference->dmSize < source->dmSize ? reference : source;
  const DEVMODEW* private_layout = reference->dmDriverExtra < source->dmDriverExtra ? reference : source;
  const WORD size = public_layout->dmSize;
  const WORD version = public_layout->dmSpecVersion;
  const WORD extra = private_layout->dmDriverExtra;
  const WORD driver_version = private_layout->dmDriverVersion;
  destination->dmSize = size;
  destination->dmSpecVersion = version;
  destination->dmDriverExtra = extra;
  destination->dmDriverVersion = driver_version;
  return ConvertDevMode(source, destination) > 0 ? 1 : 0;
}

int32_t ConvertDevModeForSpooler(const WCHAR* /*printer_name*/, const DEVMODEW* input, DEVMODEW* output, LONG* size,
                                 DWORD mode) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  switch (mode) {
    case kConvertModeCurrent: {
      // The output's header is read only once the size says it is there.
      if (output != nullptr && *size >= static_cast<LONG>(kHeaderBytes)) {
        const LONG needed = static_cast<LONG>(output->dmSize) + output->dmDriverExtra;
        if (*size >= needed && ConvertDevMode(input, output) > 0) {
          *size = static_cast<LONG>(output->dmSize) + output->dmDriverExtra;
          return 1;
        }
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    case kConvertModeOldForm:
      if (output == nullptr || *size < kOldFormDevmodeSize) {
        *size = kOldFormDevmodeSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      output->dmSpecVersion = kVersion320;
      output->dmSize = static_cast<WORD>(kSmallestPublicDevmodeSize);
      output->dmDriverVersion = kOldFormDriverVersion;
      output->dmDriverExtra = static_cast<WORD>(kPrivateDevmodeExtra);
      if (ConvertDevMode(input, output) > 0) {
        *size = kOldFormDevmodeSize;
        return 1;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    case kConvertModeDriverDefault:
      if (output == nullptr || *size < kDefaultDevmodeSize) {
        *size = kDefaultDevmodeSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      *size = kDefaultDevmodeSize;
      return 2;
    default:
      return 2;
  }
}

// Majors are value / 100, minors value % 100: an older minor of the same
// major is converted, a later release is used as it is, and anything before
// major 3 cannot be converted.
int32_t CompareDriverVersions(uint32_t stored, uint32_t model) {
  const uint32_t stored_major = stored / 100;
  const uint32_t model_major = model / 100;
  if (stored_major < 3 && model_major < 3) return 2;
  if (stored_major == model_major) return stored % 100 < model % 100 ? 1 : 0;
  return stored_major > model_major ? 0 : 2;
}

int32_t CheckDevmodeVersion(const DEVMODEW* devmode) {
  if (devmode == nullptr) return -1;
  return CompareDriverVersions(GetDevmodePrivateVersion(devmode), GetModelPrivateVersion());
}

int32_t UpgradeDevmodeVersion(const DEVMODEW* devmode, DriverContext* context) {
  if (CheckDevmodeVersion(devmode) != 1 || GetContextDevmode(context) == nullptr) return 0;
  const int32_t result = ConvertDevmodeVersion(GetDevmodePrivateVersion(devmode), GetModelPrivateVersion(), context);
  le::Write32(GetContextDevmode(context) + devmode_at::kPrivateVersion, GetModelPrivateVersion());
  return result;
}

// The steps are the description's data: conditional assignments of the
// rule that test wdmConvertVersion and rewrite what each step changed.
int32_t ConvertDevmodeVersion(uint32_t stored, uint32_t model, DriverContext* context) {
  const SymbolRow* symbol = FindSymbolByName(kConvertRuleName);
  if (symbol == nullptr || symbol->id == 0) return 0;
  const auto symbol_id = static_cast<uint16_t>(symbol->id);
  if (FindExclusiveRule(symbol_id, context) == nullptr) return 0;
  // 64-bit steps, so that a model version at the top of the range ends the
  // walk instead of wrapping round.
  for (uint64_t step = static_cast<uint64_t>(stored) + 1; step <= model; ++step) {
    SetItemValue(context, items::wdmConvertVersion, static_cast<ItemValue>(step));
    RunExclusiveRuleActions(symbol_id, 0, context);
    if (static_cast<uint32_t>(GetItemValue(context, items::wdmConvertVersion)) >= model) break;
  }
  return 1;
}

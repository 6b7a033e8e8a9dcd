#include "code64/common/devmode/devmode_convert.h"

#include <algorithm>
#include <cstring>

#include "code64/common/devmode/devmode_layout.h"

namespace {

constexpr uint16_t kSpec320 = 0x320;
constexpr uint16_t kSpec400 = 0x400;
constexpr uint16_t kSpec401 = 0x401;

}  // namespace

uint16_t PublicDevmodeVersion(const DEVMODEW* devmode) {
  if (devmode == nullptr) return 0;
  switch (devmode->dmSize) {
    case 188:
      return kSpec320;
    case 212:
      return kSpec400;
    case 220:
      return kSpec401;
    default:
      return devmode->dmSpecVersion;
  }
}

// The public part is copied whatever the source's size; the private part
// only in the exact form this driver writes it. Section starts are the
// layout's, never the source's.
int32_t ConvertDevModeForMerge(const DEVMODEW* source, DEVMODEW* destination) {
  if (source == nullptr || destination == nullptr) return -1;
  const uint16_t version = PublicDevmodeVersion(destination);
  if (version == 0 || PublicDevmodeVersion(source) == 0) return -1;
  const WORD size = destination->dmSize;
  const WORD extra = destination->dmDriverExtra;
  const WORD driver_version = destination->dmDriverVersion;
  const WORD public_bytes = std::min(source->dmSize, size);
  const WORD source_extra = source->dmDriverExtra;
  const WORD source_size = source->dmSize;
  const WORD source_driver_version = source->dmDriverVersion;
  std::memmove(destination, source, public_bytes);
  destination->dmSize = size;
  destination->dmDriverExtra = extra;
  destination->dmDriverVersion = driver_version;
  destination->dmSpecVersion = version;
  if (source_extra != kPrivateDevmodeExtra || source_driver_version != driver_version) return -1;
  const WORD private_bytes = std::min(source_extra, extra);
  std::memmove(reinterpret_cast<uint8_t*>(destination) + size, reinterpret_cast<const uint8_t*>(source) + source_size,
               private_bytes);
  if (private_bytes == kPrivateDevmodeExtra) WriteSectionOffsets(destination);
  return public_bytes + private_bytes;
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

// Completed by the version conversion with the model's conversion rule;
// until then no rule runs and the items keep the values they arrived with.
int32_t ConvertDevmodeVersion(uint32_t /*stored*/, uint32_t /*model*/, DriverContext* /*context*/) { return 0; }

#include "code64/gr64/header_composer.h"

namespace {

// Completed by the composer of the description's command groups; until then
// every group composes nothing, as a group without a chosen list does.
int32_t ComposeNothing(uint32_t* out_length) {
  if (out_length != nullptr) *out_length = 0;
  return 0;
}

}  // namespace

int32_t ComposeJobStartHeader(DriverContext* /*context*/, uint32_t /*buffer_length*/, uint8_t* /*buffer*/,
                              uint32_t* out_length) {
  return ComposeNothing(out_length);
}

int32_t ComposePageStartHeader(DriverContext* /*context*/, uint32_t /*buffer_length*/, uint8_t* /*buffer*/,
                               uint32_t* out_length) {
  return ComposeNothing(out_length);
}

int32_t ComposePageEndHeader(DriverContext* /*context*/, uint32_t /*buffer_length*/, uint8_t* /*buffer*/,
                             uint32_t* out_length) {
  return ComposeNothing(out_length);
}

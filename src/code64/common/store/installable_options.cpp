#include "code64/common/store/installable_options.h"

namespace {
const TrayRow kEndRow{0, 0, 0};
}  // namespace

// Placeholders until the installable-option module is built.
const TrayRow* GetTrayTable(int32_t* count) {
  if (count != nullptr) *count = 0;
  return &kEndRow;
}
uint32_t GetTrayIndex(uint16_t /*tray_value*/) { return 0; }
const TrayRow* FindTrayRow(uint16_t /*tray_value*/) { return &kEndRow; }
bool IsOptionRowOn(DriverContext* /*context*/, const OptionRow* /*row*/) { return false; }

#include "code64/exclude/other/device_configuration.h"

#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/bidi_query.h"
#include "code64/common/store/bidi_state.h"

int32_t RefreshDeviceConfiguration(DriverContext* context, int32_t query) {
  if (context == nullptr || context->state == nullptr) return 0;
  const bool known = IsBidiLocalPrinter(context) && HasBidiIniFlag(context) != 0
                         ? IsBidiIniFlagSet(context) != 0
                         : IsBidiPrinterDataFlagSet(context->printer) != 0;
  if (known) return SetBiDirectBySupport(context);
  if (query != 0) return QueryDeviceConfigurationNoWait(context);
  SetBiDirectOff(context);
  return 0;
}

int32_t QueryDeviceConfigurationNoWait(DriverContext* context) {
  return QueryDeviceConfiguration(context, nullptr, kBidiManager9x);
}

#include "code64/exclude/other/device_configuration.h"

#include "code64/common/core/host_services.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/bidi_query.h"
#include "code64/common/store/bidi_state.h"
#include "code64/exclude/other/api_support.h"

namespace {

constexpr char16_t kSupportKey[] = u"bIsBIDISupportForTQDX";

// The device-query switch as this DLL reads it: from any absolute
// settings-ini path, a network path too; a drive-relative or relative
// path counts as off. Absent counts as on; on only when exactly 1.
bool IsDeviceQuerySwitchedOn(DriverContext* context) {
  const WCHAR* ini = GetSettingsIniPath(context);
  if (IsAbsolutePath(ini) == 0) return false;
  return ReadIniInt(GetContextLanguageCode(context), kSupportKey, 1, ini) == 1;
}

}  // namespace

int32_t RefreshDeviceConfiguration(DriverContext* context, int32_t query) {
  if (context == nullptr || context->state == nullptr) return 0;
  const bool known = IsBidiLocalPrinter(context) && HasBidiIniFlag(context) != 0
                         ? IsBidiIniFlagSet(context) != 0
                         : IsBidiPrinterDataFlagSet(context->printer) != 0;
  if (known) {
    if (IsDeviceQuerySwitchedOn(context)) {
      SetBiDirectOn(context);
    } else {
      SetBiDirectOff(context);
    }
    return 1;
  }
  if (query != 0) return QueryDeviceConfigurationNoWait(context);
  SetBiDirectOff(context);
  return 0;
}

int32_t QueryDeviceConfigurationNoWait(DriverContext* context) {
  return QueryDeviceConfiguration(context, nullptr, kBidiManager9x);
}

void RegisterConstraintHostServices() { SetDeviceQueryHandler(&QueryDeviceConfigurationNoWait); }

void UnregisterConstraintHostServices() { SetDeviceQueryHandler(nullptr); }

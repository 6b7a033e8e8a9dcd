#include "code64/common/core/general_dialogs.h"

// Placeholder until the general dialogs are built.
int32_t GeneralDialogAction(DriverContext* /*context*/, uint16_t /*action*/, void* /*private_data*/) { return 0; }

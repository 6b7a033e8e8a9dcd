#include "code64/common/devmode/field_merge.h"

// Completed by the field-by-field merge of incoming DEVMODEs; until then no
// public field is taken from the input and the private items keep the
// values the merge copied.
void MergePublicFields(DEVMODEW* /*destination*/, const DEVMODEW* /*source*/, DriverContext* /*context*/) {}

void MergePrivateFields(DEVMODEW* /*destination*/, const DEVMODEW* /*source*/, DriverContext* /*context*/) {}

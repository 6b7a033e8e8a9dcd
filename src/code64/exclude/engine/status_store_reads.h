// Which printer-wide stored fields a set of a status reads again from the
// store. A set reloads the fields its status touches: the status's own
// items, the items whose actions it runs, and every item the rules of those
// items read or assign. Any other stored field is read again only when the
// handle cannot vouch for it (what the handle last read of it has changed,
// or an ini has been written since), which leaves the settings exactly as a
// reload of every field would. The statuses whose set writes the store
// itself or applies stored settings (setting files, job types and actions,
// presets, stamps, chapters, authentication, macros) reload every field.
#pragma once

#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/exclude/frame/api_tables.h"

// The items a set of the row's status always reads afresh, ascending.
std::vector<ItemNumber> StoredFieldsTouchedBySet(DriverContext* context, const StatusItemRow* row);

// Whether a set of the status reloads every stored field.
bool SetReloadsEveryStoredField(int32_t id);

// Process-wide: false makes every set reload every stored field, as the
// narrowed reads never happened (the comparison of both ways uses it).
void SetNarrowedStoreReads(bool on);
bool NarrowedStoreReads();

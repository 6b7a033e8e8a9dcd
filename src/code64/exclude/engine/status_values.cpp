/*
 * Sets, reads and checks statuses whose record carries the value of a single item. All three
 * operations find that item through PlainValueItem, so they agree on it. The set asks the rules
 * first, then stores the value, marks the public DEVMODE field where there is one, and for status
 * 5 on a two-colour model copies the value to tdmColor. PlainValueRecordHeld tests each of those
 * effects in turn and says true only if such a set would leave everything as it is.
 */
#include "code64/exclude/engine/status_values.h"

#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_gates.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/exclude/engine/status_set_common.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/records/status_records.h"
#include "item_numbers.h"

namespace {


// The item a plain-value status reports: its row's primary item, except
// status 66, whose read reports the media of the mark paper (its set keeps
// the cover media equal).
ItemNumber PlainValueItem(int32_t status_id) {
  if (status_id == 66) return items::tdmMPInputMediaType;
  const StatusItemRow* row = GetStatusRow(status_id);
  return row != nullptr ? row->primary_item : ItemNumber{0};
}

// The public DEVMODE field a status's item stands for; 0 for none.
DWORD PublicFieldBit(int32_t status_id) {
  switch (status_id) {
    case 2:
      return DM_DEFAULTSOURCE;
    case 5:
      return DM_COLOR;
    case 6:
      return DM_ORIENTATION;
    case 9:
      return DM_COPIES;
    default:
      return 0;
  }
}

}  // namespace

int32_t SetPlainValueStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* /*changed*/,
                            int32_t /*mode*/) {
  const ItemNumber item = PlainValueItem(status_id);
  if (context == nullptr || record == nullptr || item == 0) return -1;
  tqdxdrv::ValueRecord value_record{};
  std::memcpy(&value_record, record, sizeof value_record);
  const int32_t value = value_record.value;
  // Nothing has been written at this point, so a refusal leaves the item and dmFields as they
  // were.
  if (!set_ops::Allows(context, item, value)) return -1;
  SetItemValue(context, item, static_cast<ItemValue>(static_cast<uint32_t>(value)));
  if (const DWORD bit = PublicFieldBit(status_id); bit != 0) {
    // A context with no DEVMODE buffer only skips the marking; the set still counts as accepted.
    if (uint8_t* buffer = GetContextDevmode(context); buffer != nullptr) AsDevmode(buffer)->dmFields |= bit;
  }
  if (status_id == 5 && HasModelFeature(tqdxdrv::kTwoColourFeature) != 0 &&
      static_cast<int32_t>(GetItemValue(context, items::tdmColor)) != value) {
    SetItemValue(context, items::tdmColor, static_cast<ItemValue>(static_cast<uint32_t>(value)));
  }
  return 1;
}

int32_t ReadPlainValueStatus(DriverContext* context, int32_t status_id, void* record, uint32_t /*version*/) {
  const ItemNumber item = PlainValueItem(status_id);
  if (context == nullptr || item == 0) return -1;
  constexpr auto kSize = static_cast<int32_t>(sizeof(tqdxdrv::ValueRecord));
  // A null record is a size query. With a record, only the value member is written and the other
  // bytes keep what the caller put there.
  if (record == nullptr) return kSize;
  const auto value = static_cast<int32_t>(GetItemValue(context, item));
  std::memcpy(static_cast<uint8_t*>(record) + offsetof(tqdxdrv::ValueRecord, value), &value, sizeof value);
  return kSize;
}

bool PlainValueRecordHeld(DriverContext* context, int32_t status_id, const void* record) {
  const ItemNumber item = PlainValueItem(status_id);
  // Status 66 covers the media of several sheets, while PlainValueItem names one item, so it is
  // not answered here; CoverMediaRecordHeld is the question for it.
  if (context == nullptr || record == nullptr || item == 0 || status_id == 66) return false;
  tqdxdrv::ValueRecord value_record{};
  std::memcpy(&value_record, record, sizeof value_record);
  const int32_t value = value_record.value;
  if (!set_ops::Describes(context, item, value) || set_ops::Get(context, item) != value) return false;
  // The set marks a public member's field as given: a field not yet marked
  // would change.
  if (const DWORD bit = PublicFieldBit(status_id); bit != 0) {
    const uint8_t* buffer = GetContextDevmode(context);
    if (buffer == nullptr || (AsDevmode(buffer)->dmFields & bit) == 0) return false;
  }
  return status_id != 5 || HasModelFeature(tqdxdrv::kTwoColourFeature) == 0 ||
         set_ops::Get(context, items::tdmColor) == value;
}

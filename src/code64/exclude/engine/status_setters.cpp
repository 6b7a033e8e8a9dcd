/*
 * Applies status records to the print settings held in a driver context, and answers whether a
 * record's values are already in place. A setter reads its record, asks capabilities, rules and
 * the model's item lists whether the values can be taken, then writes them as items of the
 * context's devmode; it returns 1 when stored and -1 when refused, in some cases with an error
 * code left through Refuse. The RecordHeld functions compare the same items without writing and
 * use Describes where the setters use Allows. Tests come before writes, so a refusal leaves no
 * half-applied record. Where an answer depends on the settings reacting to a change, the change is
 * made on the live devmode and then taken back.
 */
#include "code64/exclude/engine/status_setters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <new>

#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/core/plugin_install.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/exclude/engine/status_set_common.h"
#include "code64/exclude/engine/status_values.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/support/api_devmode.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

using set_ops::Allows;
using set_ops::Get;
using set_ops::Refuse;
using set_ops::Set;

// ---------------------------------------------------------------- helpers

namespace set_ops {

// The asked version is taken from the first four bytes of the record, so a non-null record must
// have at least that many readable. Copying with memcpy puts no alignment demand on the caller's
// buffer. A null record gives the {0, 0} choice without consulting the version table.
tqdxdrv::RecordVersionChoice ChooseSetVersion(int32_t status_id, const void* record) {
  if (record == nullptr) return {0, 0};
  uint32_t given = 0;
  std::memcpy(&given, record, sizeof given);
  return tqdxdrv::ChooseRecordVersion(status_id, given, GetActiveApiVersion(), tqdxdrv::RecordUse::Set);
}

// The offset counts bytes, not fields, and is not checked here: the caller must make sure that
// offset + 4 stays inside the record. A null record is quietly ignored.
void StoreRecordField(void* record, size_t offset, int32_t value) {
  if (record != nullptr) std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

namespace {

// Whether the item's field stores the value as it is: a narrower field
// would keep only its low bits (or turn a negative value positive), a bit
// item only 0 or 1.
bool FieldStoresAsGiven(const ItemDescriptor* descriptor, int32_t value) {
  // For example, 300 in an unsigned 8-bit field would be kept as 44 (300 - 256), and -1 in an
  // unsigned 16-bit field would read back as 65535; both are turned down here.
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  switch (type) {
    case kTypeSigned8:
      return value >= INT8_MIN && value <= INT8_MAX;
    case kTypeUnsigned8:
      return value >= 0 && value <= static_cast<int32_t>(UINT8_MAX);
    case kTypeSigned16:
      return value >= INT16_MIN && value <= INT16_MAX;
    case kTypeUnsigned16:
      return value >= 0 && value <= static_cast<int32_t>(UINT16_MAX);
    default:
      // Types that are neither narrow nor bits take the full 32-bit value, so nothing is lost and
      // all values pass.
      return !IsBitType(type) || value == 0 || value == 1;
  }
}

constexpr int32_t kCustomPaperValue = 256;
constexpr int32_t kFreeOutputPaperValue = 448;

// The paper values the statuses name on their own, which no paper list of
// a model holds: the custom size of the document paper, the free size and
// "same as the document" of the output paper.
bool IsPaperValueOfItsOwn(DriverContext* context, ItemNumber item, int32_t value) {
  // The item decides which special values count: 256 passes for the document paper but gets no
  // exemption as an output paper, where it must be in the item's list or be a document paper code.
  if (item == items::dmPaperSize) return value == kCustomPaperValue;
  if (item == items::tdmOutPaperSize) return value == kFreeOutputPaperValue || IsDocumentPaperCode(value, context) != 0;
  return false;
}

}  // namespace

// Two questions must both be answered yes: the rule check under the present settings, and whether
// the item can hold the value at all. Because the first depends on other settings, an answer may
// change after any Set, so ask it right before writing.
bool Allows(DriverContext* context, ItemNumber item, int32_t value) {
  return CheckFieldValue(item, value, context) == 1 && Describes(context, item, value);
}

bool Describes(DriverContext* context, ItemNumber item, int32_t value) {
  // These values must be let through before the descriptor is consulted, since the list test below
  // would turn them down.
  if (IsPaperValueOfItsOwn(context, item, value)) return true;
  // The constraint DLL's rule check tests numeric ranges only: a value the
  // item's list does not hold, or its field cannot store, would be stored
  // as another value while the set answers success.
  ItemDescriptor* descriptor = FindItem(context, item);
  // The order matters: the null test guards the dereference in FieldStoresAsGiven, and the storage
  // test comes before the cast to unsigned, which would make a negative value look like a large
  // positive one.
  return descriptor != nullptr && FieldStoresAsGiven(descriptor, value) &&
         IsValueInItemDescription(descriptor, item, static_cast<uint32_t>(value), context) == 1;
}

// The cast back to signed undoes the unsigned cast in Set, so a stored -1 compares equal to a
// record's -1.
int32_t Get(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// Going through uint32_t first stops sign extension if ItemValue is wider than 32 bits: -1 is
// handed on as 0xFFFFFFFF. No test is made here, so callers must have checked the value with
// Allows or by their own range test.
void Set(DriverContext* context, ItemNumber item, int32_t value) {
  SetItemValue(context, item, static_cast<ItemValue>(static_cast<uint32_t>(value)));
}

// The constant -1 lets a setter record its reason and leave in one statement. A bare return of -1
// elsewhere leaves the context's last error as it was.
int32_t Refuse(DriverContext* context, int32_t code) {
  SetContextApiLastError(context, code);
  return -1;
}

// True means the request is complete and the caller should answer success at once. Only the switch
// item is cleared; the value that belongs to it keeps its old content, and the record's value is
// never examined.
bool SwitchedOff(DriverContext* context, ItemNumber switch_item, int32_t switch_field) {
  if (switch_field != 0) return false;
  Set(context, switch_item, 0);
  return true;
}

// When the model has no rule node for the margin switch, the caller decides the outcome through
// missing_passes. SetMarginGroupStatus passes false, so such a model refuses the whole margin
// group.
bool MarginSwitchAllowed(DriverContext* context, bool missing_passes) {
  const ItemNode* node = FindItemRuleNode(context, items::tdmFuncSelectMargin);
  if (node == nullptr) return missing_passes;
  return IsValueRefused(node, 0, context) != 1;
}

bool StoreRecordText(DriverContext* context, ItemNumber item, std::string_view text) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return false;
  // The field's size bounds the copy: the conversion keeps at most
  // capacity - 1 characters, and the item write never goes past its field.
  const size_t capacity = std::max<size_t>(FieldSizeOf(descriptor->size_type), 1);
  // A string_view need not end in a zero, while the conversion receives only a pointer, so the
  // text is copied and terminated first.
  std::vector<char> ansi(text.begin(), text.end());
  ansi.push_back('\0');
  // One element more than the capacity, all zero, keeps the text terminated even if the conversion
  // were to fill every position it was given.
  std::vector<WCHAR> wide(capacity + 1, 0);
  ConvertAnsiToWide(wide.data(), ansi.data(), static_cast<int>(capacity));
  return SetItemText(context, descriptor, wide.data());
}

// Both ends belong to the range: with limits 1 and 99, the values 1 and 99 pass and 100 does not.
// An item that has no numeric range gives false, not an unlimited range.
bool ValueInItemRange(DriverContext* context, ItemNumber item, int32_t value) {
  int32_t minimum = 0;
  int32_t maximum = 0;
  if (GetItemNumericRange(context, item, &minimum, &maximum) == 0) return false;
  return value >= minimum && value <= maximum;
}

// Takes a byte-for-byte snapshot of the context's devmode. A missing devmode, a zero size or a
// failed allocation leaves no snapshot, so a user must test ok() before changing anything it means
// to take back.
DevmodeCopy::DevmodeCopy(DriverContext* context) : context_(context) {
  const uint8_t* source = GetContextDevmode(context);
  size_ = GetDevmodeSize();
  if (source == nullptr || size_ == 0) return;
  data_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size_));
  if (data_ != nullptr) std::memcpy(data_, source, size_);
}

// Destruction releases the block but does not put the settings back; a trial that forgets Restore
// leaves its changes in the context.
DevmodeCopy::~DevmodeCopy() { WipeAndFreeDevmodeBlock(data_, size_); }

// The devmode address is fetched again instead of remembered from construction, and size_ bytes
// are written to it. Only the devmode block is rolled back: the context's last error, for
// instance, stays as the trial left it.
void DevmodeCopy::Restore() const {
  uint8_t* target = GetContextDevmode(context_);
  if (target != nullptr && data_ != nullptr) std::memcpy(target, data_, size_);
}

}  // namespace set_ops

namespace {

// The user print macro value that shows the user macro.
constexpr ItemValue kUserPrintMacroSelected = 160;
// The API version from which the paper extents come as 32-bit pairs.
constexpr int32_t kLongExtentApiVersion = 16;
// An id and its buffer type belong together: 13 and 14 are read into pairs of int16_t, 124 and 125
// into pairs of int32_t. IsFreeSizeInRange picks the pair by API version.
constexpr uint32_t kMaxExtentCapability = 13;
constexpr uint32_t kMinExtentCapability = 14;
constexpr uint32_t kMaxPaperExtentCapability = 124;
constexpr uint32_t kMinPaperExtentCapability = 125;
// A value list longer than this is not a list any capability answers.
constexpr int32_t kMaxCapabilityListEntries = 0x10000;
// The lock feature group.
constexpr int32_t kLockFeatureGroup = 2;
// The duplex status, whose DEVMODE duplex field follows the switch.
constexpr int32_t kDuplexStatus = 15;

DEVMODEW* ContextDevmode(DriverContext* context) { return AsDevmode(GetContextDevmode(context)); }

int32_t ValueAt4(const void* record) {
  return set_ops::LoadRecord<tqdxdrv::ValueRecord>(record, tqdxdrv::kSmallRecordSize).value;
}

}  // namespace

// ---------------------------------------------------------------- shared questions

int32_t IsUserMacroSelected(DriverContext* context) {
  // Both conditions are needed: a macro value that maps to 160 does not count while the user-macro
  // switch is 0.
  if (context == nullptr) return 0;
  return GetItemValue(context, items::tdmUseUserMacro) != 0 &&
                 GetItemValueMapped(context, items::tdmUserPrintMacro) == kUserPrintMacroSelected
             ? 1
             : 0;
}

int32_t AskSetCapability(DriverContext* context, uint32_t id, void* buffer) {
  // The set runs inside a status call on the handle's context, with its
  // printer open: the capability's row is asked directly for that context.
  const CapabilityRow* row = GetCapsRow(id);
  // An unknown, disabled or handlerless row answers 0, the same as a capability that is not
  // offered. A failure reported by the handler itself arrives as -1, so callers that care must
  // tell the two apart.
  if (context == nullptr || row == nullptr || row->enabled == 0 || row->handler == nullptr) return 0;
  // The probe must not show through to the caller of the status function: any error the handler
  // records is replaced by the one that stood before. A setter that wants to report a code does so
  // afterwards through Refuse.
  const int32_t before = GetContextApiLastError(context);
  const int32_t answer = row->handler(context, id, buffer);
  SetContextApiLastError(context, before);
  return answer;
}

// Asks with a null buffer, so no list is fetched. Both 0 and -1 mean not offered.
bool SetCapabilityOffers(DriverContext* context, uint32_t id) {
  const int32_t answer = AskSetCapability(context, id, nullptr);
  return answer != -1 && answer != 0;
}

// Asks twice: a null buffer gives the count, then the sized buffer is filled. The return value
// tells whether the reading worked, not whether there are entries: a count of 0 or -1 gives 1 with
// an empty list, while 0 means the list was too long, could not be allocated or changed between
// the calls.
int32_t ReadSetCapabilityList(DriverContext* context, uint32_t id, std::vector<int32_t>* values) {
  values->clear();
  const int32_t count = AskSetCapability(context, id, nullptr);
  if (count <= 0) return 1;
  if (count > kMaxCapabilityListEntries) return 0;
  try {
    values->assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A second count that differs from the first means the entries cannot be relied on to match the
  // buffer, so the list is emptied before failure is reported.
  if (AskSetCapability(context, id, values->data()) != count) {
    values->clear();
    return 0;
  }
  return 1;
}

// All four limits are inclusive, and width and length must each fit: with limits 100 to 200 both
// ways, 200 by 100 passes and 201 by 100 does not. The sides are not swapped to find a fit.
int32_t IsSizeWithinExtents(int32_t width, int32_t length, int32_t min_width, int32_t min_length, int32_t max_width,
                            int32_t max_length) {
  return min_width <= width && width <= max_width && min_length <= length && length <= max_length ? 1 : 0;
}

int32_t IsFreeSizeInRange(DriverContext* context, int32_t width, int32_t length) {
  // A zero side is refused up front. Otherwise it could pass the comparison whenever the smallest
  // extent is 0.
  if (context == nullptr || width == 0 || length == 0) return 0;
  if (GetActiveApiVersion() < kLongExtentApiVersion) {
    // The arrays start at zero because an unavailable capability answers 0, not -1, and writes
    // nothing. If both are unavailable the range is 0 to 0, which no nonzero size meets. Element 0
    // is the width and element 1 the length.
    int16_t largest[2] = {};
    int16_t smallest[2] = {};
    if (AskSetCapability(context, kMaxExtentCapability, largest) == -1 ||
        AskSetCapability(context, kMinExtentCapability, smallest) == -1) {
      return 0;
    }
    return IsSizeWithinExtents(width, length, smallest[0], smallest[1], largest[0], largest[1]);
  }
  int32_t largest[2] = {};
  int32_t smallest[2] = {};
  if (AskSetCapability(context, kMaxPaperExtentCapability, largest) == -1 ||
      AskSetCapability(context, kMinPaperExtentCapability, smallest) == -1) {
    return 0;
  }
  return IsSizeWithinExtents(width, length, smallest[0], smallest[1], largest[0], largest[1]);
}

// Answers whether the value would survive once its switch is on. The trial writes switch and value
// into the live devmode, lets the rule actions and the merge react, looks at the result and
// restores the snapshot. If an action turns the switch back to 0, say, the answer is 0. A yes
// stores nothing, so the caller must write both items itself.
int32_t TryValueWithSwitchOn(DriverContext* context, int32_t status_id, ItemNumber switch_item,
                             ItemNumber value_item, int32_t value) {
  if (context == nullptr) return 0;
  // With the switch already on there is nothing to simulate: the caller's own Allows has judged
  // the value under these very settings.
  if (Get(context, switch_item) != 0) return 1;
  const set_ops::DevmodeCopy copy(context);
  // Without a snapshot the trial could not be undone, so it stops before the first write. The
  // error code is left in the context, while the return stays 0 because the answers here are 0 and
  // 1, not -1.
  if (!copy.ok()) {
    Refuse(context, kSetErrorAllocation);
    return 0;
  }
  Set(context, switch_item, 1);
  Set(context, value_item, value);
  // For the duplex status the DEVMODE field has to agree with the switch before the actions run,
  // and it is synchronised again after them because they may have changed the switch.
  if (status_id == kDuplexStatus) SyncDevmodeDuplex(ContextDevmode(context), context);
  RunActionsOfEveryNode(context, switch_item);
  if (status_id == kDuplexStatus) SyncDevmodeDuplex(ContextDevmode(context), context);
  MergeDevmodeKeepingPaper(context, nullptr);
  // The switch is read back because the actions or the merge may have cleared it, and the value is
  // judged anew under the settings they left. This must happen before Restore, which removes the
  // state being judged.
  const int32_t answer = Get(context, switch_item) != 0 && Allows(context, value_item, value) ? 1 : 0;
  copy.Restore();
  return answer;
}

// Tells SetResolutionStatus how to read its value: 0 for a resolution picked from a list, 1 for a
// freely numeric one, -1 when it cannot be set. A numeric item that also has listed values counts
// as a list, and one whose low 16 bits are 0 gives -1.
int32_t GetResolutionItemKind(DriverContext* context) {
  if (context == nullptr || FindItemRuleNode(context, items::tdmDstResolutionW) == nullptr) return -1;
  const uint16_t type = GetItemUiType(items::tdmDstResolutionW, context);
  const bool has_values = GetItemValueCount(items::tdmDstResolutionW, context) > 0;
  if (type == kUiPickOne) return has_values ? 0 : -1;
  if (type == kUiNumeric && (GetItemValue(context, items::tdmDstResolutionW) & 0xFFFF) != 0) {
    return has_values ? 0 : 1;
  }
  return -1;
}

// Locked settings alone are not enough: the lock feature group must be enabled too.
bool AreAdministratorLocksInForce(DriverContext* context) {
  return IsFeatureGroupEnabled(context, kLockFeatureGroup, 0) != 0 && IsAnySettingLocked(context) != 0;
}

// Converts the magnitude and puts the sign back, so -50 gives exactly the negative of what 50
// gives, whatever the rounding.
int32_t TenthMillimetresToUnits(int32_t tenths) {
  constexpr int32_t kStoredBase = 1200;
  if (tenths < 0) {
    // Negating INT32_MIN would overflow, so its magnitude is capped at INT32_MAX, one less.
    const int32_t magnitude = tenths == INT32_MIN ? INT32_MAX : -tenths;
    return -FromDisplayUnits(kUnitTenthMillimetre, magnitude, kStoredBase);
  }
  return FromDisplayUnits(kUnitTenthMillimetre, tenths, kStoredBase);
}

int32_t DisplayLengthToTenthMillimetres(DriverContext* context, int32_t display_length) {
  constexpr int32_t kStoredBase = 1200;
  // The length goes through the stored unit on its way: display unit to stored unit here, stored
  // unit to tenths of a millimetre below. The sign is handled as in TenthMillimetresToUnits.
  const int32_t stored = SetDisplayLength(context, 0, display_length);
  if (stored < 0) {
    const int32_t magnitude = stored == INT32_MIN ? INT32_MAX : -stored;
    return -ToDisplayUnits(kUnitTenthMillimetre, magnitude, kStoredBase);
  }
  return ToDisplayUnits(kUnitTenthMillimetre, stored, kStoredBase);
}

// ---------------------------------------------------------------- family: capability-gated values

namespace {

// The capability that offers a capability-gated value; 0 for another status.
uint32_t GatedValueCapability(int32_t status_id) {
  // A status added here is picked up by both SetGatedValueStatus and GatedValueRecordHeld. The 0
  // for other statuses must be tested before a capability is asked.
  switch (status_id) {
    case 52: return 80;
    case 53: return 81;
    case 57: return 87;
    case 265: return 276;
    case 266: return 277;
    case 268: return 280;
    default: return 0;
  }
}

}  // namespace

int32_t SetGatedValueStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode) {
  if (context == nullptr || record == nullptr) return -1;
  const uint32_t capability = GatedValueCapability(status_id);
  if (capability == 0 || !SetCapabilityOffers(context, capability)) return -1;
  // The ICM type belongs to the system's colour management: while the
  // driver matches the colours it cannot change.
  if (status_id == 266 && Get(context, items::tdmColorMatching) == 0) return -1;
  // The generic setter does the actual checking and storing; any result other than 1 becomes -1,
  // and the ini file below is then left untouched.
  if (SetPlainValueStatus(context, status_id, record, changed, mode) != 1) return -1;
  if (status_id == 57) {
    // The preview choice lives in the settings ini as well.
    WriteFieldToStore(context->printer, context, FindItem(context, items::tdmPreviewPrint),
                      GetSettingsIniPath(context));
  }
  return 1;
}

// The capability is asked again, so a record that matches the stored value is still not reported
// as held when the printer does not offer the setting.
bool GatedValueRecordHeld(DriverContext* context, int32_t status_id, const void* record) {
  const uint32_t capability = GatedValueCapability(status_id);
  return capability != 0 && SetCapabilityOffers(context, capability) &&
         PlainValueRecordHeld(context, status_id, record);
}

// ---------------------------------------------------------------- family: action word

int32_t SetActionStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode) {
  if (context == nullptr || record == nullptr) return -1;
  const StatusItemRow* row = GetStatusRow(status_id);
  if (row == nullptr || row->primary_item == 0) return -1;
  constexpr int32_t kMergePlugin = 2;
  // Status 29 depends on plugin 2, and this is tested before anything is stored, so a missing
  // plugin changes neither the devmode nor the ini file.
  if (status_id == 29 && IsPluginInstalled(kMergePlugin, context) == 0) return -1;
  if (SetPlainValueStatus(context, status_id, record, changed, mode) != 1) return -1;
  // The action items are bits of one stored word: the whole word is written.
  WriteItemAsAction(context->printer, context, FindItem(context, row->primary_item), GetSettingsIniPath(context));
  return 1;
}

// ---------------------------------------------------------------- family: switched values

namespace {

// The value item of a switched-value status; 0 for another status.
ItemNumber SwitchedValueItem(int32_t status_id) {
  // The item here holds the kind; the on/off switch of the same status comes from MapStatusToItem.
  // Both are needed, so a new status must be known in both places.
  switch (status_id) {
    case 20: return items::tdmStapleType;
    case 21: return items::tdmPunchType;
    case 51: return items::tdmFoldType;
    default: return 0;
  }
}

}  // namespace

int32_t SetSwitchedValueStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const ItemNumber value_item = SwitchedValueItem(status_id);
  const ItemNumber switch_item = MapStatusToItem(status_id, nullptr);
  if (value_item == 0 || switch_item == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::SwitchValueRecord>(record, tqdxdrv::kSmallRecordSize);
  // Switching off comes before the value is tested, so a record with switch 0 succeeds whatever
  // its value field holds.
  if (set_ops::SwitchedOff(context, switch_item, asked.function_switch)) return 1;
  if (!Allows(context, value_item, asked.value)) return -1;
  // Allows judged the value with the switch as it stands now; a rule may object only once the
  // switch is on, which the trial finds out.
  if (TryValueWithSwitchOn(context, status_id, switch_item, value_item, asked.value) != 1) return -1;
  // The trial has restored the devmode, so the value and the switch are written for real here.
  Set(context, value_item, asked.value);
  Set(context, switch_item, asked.function_switch);
  return 1;
}

bool SwitchedValueRecordHeld(DriverContext* context, int32_t status_id, const void* record) {
  const ItemNumber value_item = SwitchedValueItem(status_id);
  const ItemNumber switch_item = MapStatusToItem(status_id, nullptr);
  if (context == nullptr || record == nullptr || value_item == 0 || switch_item == 0) return false;
  const auto asked = set_ops::LoadRecord<tqdxdrv::SwitchValueRecord>(record, tqdxdrv::kSmallRecordSize);
  // Switched off, the record's value is not looked at.
  if (asked.function_switch == 0) return Get(context, switch_item) == 0;
  // Describes comes before each comparison, so a switch or value the item could not represent is
  // not reported as held.
  return set_ops::Describes(context, switch_item, asked.function_switch) &&
         Get(context, switch_item) == asked.function_switch && set_ops::Describes(context, value_item, asked.value) &&
         Get(context, value_item) == asked.value;
}

// ---------------------------------------------------------------- family: per-object colour values

namespace {

constexpr int32_t kAllColourModes = 255;

// What the printer offers of a per-object colour status whatever the other
// settings: the intent and the matching mode their capabilities, the
// matching mode no more than the printer's profiles.
bool AdjustedColourValueOffered(DriverContext* context, int32_t status_id, int32_t value) {
  constexpr int32_t kFirstProfileValue = 200;
  switch (status_id) {
    case 267:
      return SetCapabilityOffers(context, 278);
    case 269:
      // The limit moves with the number of profiles: with 3 profiles it is 203, so 202 passes and
      // 203 is refused. With none, values from 200 up are refused.
      return SetCapabilityOffers(context, 281) && value < GetColourProfileCount(context) + kFirstProfileValue;
    default:
      return true;
  }
}

}  // namespace

int32_t SetAdjustedColourStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const StatusItemRow* row = GetStatusRow(status_id);
  if (row == nullptr || row->primary_item == 0) return -1;
  const ItemNumber item = row->primary_item;
  const int32_t value = set_ops::LoadRecord<tqdxdrv::AdjustRecord>(record, tqdxdrv::kSmallRecordSize).value;
  if (!AdjustedColourValueOffered(context, status_id, value)) return -1;
  // The intent needs colour matching on, the driver's matching mode needs
  // it off.
  switch (status_id) {
    case 267:
      if (Get(context, items::tdmColorMatching) == 0) return -1;
      break;
    case 269:
      if (Get(context, items::tdmColorMatching) != 0) return -1;
      break;
    case 39: {
      // Only the value 255 needs the extra tests; other colour modes go straight to Allows.
      if (value != kAllColourModes) break;
      std::vector<int32_t> codes;
      // A return of 0 means the list could not be read and is reported as an allocation error. A
      // list read without entries is a plain refusal on the next line.
      if (ReadSetCapabilityList(context, 61, &codes) == 0) return Refuse(context, kSetErrorAllocation);
      if (std::find(codes.begin(), codes.end(), kAllColourModes) == codes.end()) return -1;
      constexpr int32_t kImageObject = 2;
      // While tdmAdjustMode is 1, all colour modes at once is accepted only if the object being
      // adjusted is 2.
      if (Get(context, items::tdmAdjustMode) == 1 && Get(context, items::tdmAdjustObject) != kImageObject) return -1;
      break;
    }
    default:
      break;
  }
  // The question is put to the status's primary item, while the write goes to the item
  // GetAdjustedItem gives for the object being adjusted. A reader must use the same mapping, as
  // AdjustedColourRecordHeld does.
  if (!Allows(context, item, value)) return -1;
  Set(context, GetAdjustedItem(context, item), value);
  return 1;
}

bool AdjustedColourRecordHeld(DriverContext* context, int32_t status_id, const void* record) {
  if (context == nullptr || record == nullptr) return false;
  const StatusItemRow* row = GetStatusRow(status_id);
  if (row == nullptr || row->primary_item == 0) return false;
  const int32_t value = set_ops::LoadRecord<tqdxdrv::AdjustRecord>(record, tqdxdrv::kSmallRecordSize).value;
  // All colour modes at once answers to the colour-mode list, not to the
  // item: it takes the set's own path.
  if (status_id == 39 && value == kAllColourModes) return false;
  // The offer can depend on the profile count, so it is asked again even when the stored value
  // matches.
  if (!AdjustedColourValueOffered(context, status_id, value)) return false;
  // The set writes the item of the object being adjusted.
  return set_ops::Describes(context, row->primary_item, value) &&
         Get(context, GetAdjustedItem(context, row->primary_item)) == value;
}

namespace {

// An item a record asks for, with its value.
struct AskedItem {
  ItemNumber item;
  int32_t value;
};
// The three balance items a colour-balance record asks for.
std::array<AskedItem, 3> ColourAskedItems(const void* record) {
  // Only the general group of the record is used.
  const auto asked = set_ops::LoadRecord<tqdxdrv::ColorBalanceRecord>(record, tqdxdrv::kSmallRecordSize);
  return {{{items::tdmColorBalanceR, asked.general.red},
           {items::tdmColorBalanceG, asked.general.green},
           {items::tdmColorBalanceB, asked.general.blue}}};
}

}  // namespace

int32_t SetColourBalanceStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const std::array<AskedItem, 3> parts = ColourAskedItems(record);
  // All three parts are tested before the first is written, so a bad blue value cannot leave a new
  // red and green behind.
  for (const auto& part : parts) {
    if (!Allows(context, part.item, part.value)) return -1;
  }
  for (const auto& part : parts) Set(context, GetAdjustedItem(context, part.item), part.value);
  return 1;
}

bool ColourBalanceRecordHeld(DriverContext* context, const void* record) {
  if (context == nullptr || record == nullptr) return false;
  const std::array<AskedItem, 3> parts = ColourAskedItems(record);
  // One differing part is enough for false: asking for 10, 0, 0 while 10, 0, 5 is stored means the
  // record is not held.
  return std::all_of(parts.begin(), parts.end(), [context](const AskedItem& part) {
    return set_ops::Describes(context, part.item, part.value) &&
           Get(context, GetAdjustedItem(context, part.item)) == part.value;
  });
}

// ---------------------------------------------------------------- family: margin group

int32_t SetMarginGroupStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  // This gate stands before every status of the group, even a record that only switches the edge
  // or corner choice off.
  if (!set_ops::MarginSwitchAllowed(context, false)) return -1;
  switch (status_id) {
    case 68: {
      const auto asked = set_ops::LoadRecord<tqdxdrv::SwitchValueRecord>(record, tqdxdrv::kSmallRecordSize);
      // Switching off clears the edge/corner choice alone and leaves at once: the general margin
      // switch, shared with statuses 69 to 71, keeps its state.
      if (asked.function_switch == 0) {
        Set(context, items::tdmFunc2SelectEdgeCorner, 0);
        return 1;
      }
      if (!Allows(context, items::tdmCornerPosi, asked.value)) return -1;
      Set(context, items::tdmFuncSelectMargin, 1);
      Set(context, items::tdmFunc2SelectEdgeCorner, asked.function_switch);
      Set(context, items::tdmCornerPosi, asked.value);
      return 1;
    }
    case 69: {
      const int32_t value = ValueAt4(record);
      if (!Allows(context, items::tdmFuncSelectMarginOverlap, value)) return -1;
      Set(context, items::tdmFuncSelectMarginOverlap, value);
      break;
    }
    case 70: {
      const auto asked = set_ops::LoadRecord<tqdxdrv::CropMarksRecord>(record, tqdxdrv::kSmallRecordSize);
      if (!Allows(context, items::tdmFuncSelectCrops, asked.crop_marks)) return -1;
      // The first-page field counts only when crop_marks is exactly 1. With any other value it is
      // neither tested nor written, so its old setting stays.
      const bool first_too = asked.crop_marks == 1;
      if (first_too && !Allows(context, items::tdmFuncSelectCropsFirst, asked.crop_marks_first)) return -1;
      Set(context, items::tdmFuncSelectCrops, asked.crop_marks);
      if (first_too) Set(context, items::tdmFuncSelectCropsFirst, asked.crop_marks_first);
      break;
    }
    case 71: {
      const auto asked = set_ops::LoadRecord<tqdxdrv::CreepMarginRecord>(record, tqdxdrv::kSmallRecordSize);
      // The record gives tenths of a millimetre, while the items hold stored units, so both are
      // converted before Allows compares them with the items' limits. Neither is written until
      // both have passed.
      const int32_t inside = TenthMillimetresToUnits(asked.inside_creep);
      const int32_t outside = TenthMillimetresToUnits(asked.outside_creep);
      if (!Allows(context, items::tdmCreepMarginInside, inside) ||
          !Allows(context, items::tdmCreepMarginOutside, outside)) {
        return -1;
      }
      Set(context, items::tdmCreepMarginInside, inside);
      Set(context, items::tdmCreepMarginOutside, outside);
      break;
    }
    default:
      return -1;
  }
  // Statuses 69, 70 and 71 end here after a successful write, which selects the margin function
  // even when the value just stored is 0.
  Set(context, items::tdmFuncSelectMargin, 1);
  return 1;
}

// ---------------------------------------------------------------- small per-status operations

int32_t SetResolutionStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const int32_t value = ValueAt4(record);
  switch (GetResolutionItemKind(context)) {
    case 1:
      // A numeric resolution is one value written to tdmDstResolutionBoth. The resolution actions
      // run next, and the DEVMODE print quality is synchronised last so that it follows their
      // outcome.
      if (!Allows(context, items::tdmDstResolutionBoth, value)) return -1;
      Set(context, items::tdmDstResolutionBoth, value);
      RunDstResolutionActions(context);
      SyncPrintQualityFromResolution(ContextDevmode(context), context);
      return 1;
    case 0: {
      // For a listed resolution the value is a code, not a dpi figure, and only its low 16 bits
      // are looked up: 0x00010003 finds the row for code 3. The item then receives that row's
      // x_dpi.
      const ResolutionRow* row = FindResolutionByCode(value & 0xFFFF);
      if (row == nullptr) return Refuse(context, kSetErrorAllocation);
      if (!Allows(context, items::tdmDstResolutionW, row->x_dpi)) return -1;
      Set(context, items::tdmDstResolutionW, row->x_dpi);
      SyncPrintQualityFromResolution(ContextDevmode(context), context);
      return 1;
    }
    default:
      return Refuse(context, kSetErrorAllocation);
  }
}

namespace {

// The four plane switches a CMYK-planes record asks for.
std::array<AskedItem, 4> CmykPlaneParts(const tqdxdrv::CmykPlanesRecord& asked) {
  return {{{items::tdmPlaneUseCMYKCyan, asked.cyan},
           {items::tdmPlaneUseCMYKMagenta, asked.magenta},
           {items::tdmPlaneUseCMYKYellow, asked.yellow},
           {items::tdmPlaneUseCMYKBlack, asked.black}}};
}

}  // namespace

int32_t SetCmykPlanesStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::CmykPlanesRecord>(record, tqdxdrv::kSmallRecordSize);
  // At least one plane must remain in use: 0, 0, 0, 1 goes on to the rule check, while four zeros
  // are refused here.
  if (asked.cyan == 0 && asked.magenta == 0 && asked.yellow == 0 && asked.black == 0) return -1;
  const std::array<AskedItem, 4> planes = CmykPlaneParts(asked);
  // Every plane is checked first, so a refused one leaves all four switches unchanged.
  for (const auto& plane : planes) {
    if (!Allows(context, plane.item, plane.value)) return -1;
  }
  for (const auto& plane : planes) Set(context, plane.item, plane.value);
  return 1;
}

bool CmykPlanesRecordHeld(DriverContext* context, const void* record) {
  if (context == nullptr || record == nullptr) return false;
  const auto asked = set_ops::LoadRecord<tqdxdrv::CmykPlanesRecord>(record, tqdxdrv::kSmallRecordSize);
  // No plane at all is refused whatever the planes hold.
  if (asked.cyan == 0 && asked.magenta == 0 && asked.yellow == 0 && asked.black == 0) return false;
  const std::array<AskedItem, 4> planes = CmykPlaneParts(asked);
  return std::all_of(planes.begin(), planes.end(), [context](const AskedItem& plane) {
    return set_ops::Describes(context, plane.item, plane.value) && Get(context, plane.item) == plane.value;
  });
}

int32_t SetManualTrayOrientationStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::ManualTrayOrientationRecord>(record, tqdxdrv::kSmallRecordSize);
  // With the function off, the orientation field is ignored and the stored orientation is kept for
  // the next time it is switched on.
  if (asked.function_value == 0) {
    Set(context, items::tdmExtOutput2OrientationManualTray, 0);
    return 1;
  }
  if (!Allows(context, items::tdmExtOutput2OrientationManualTray, asked.function_value) ||
      !Allows(context, items::tdmOrientationManualTray, asked.orientation)) {
    return -1;
  }
  Set(context, items::tdmExtOutput2OrientationManualTray, asked.function_value);
  Set(context, items::tdmOrientationManualTray, asked.orientation);
  return 1;
}

bool ManualTrayOrientationRecordHeld(DriverContext* context, const void* record) {
  if (context == nullptr || record == nullptr) return false;
  const auto asked = set_ops::LoadRecord<tqdxdrv::ManualTrayOrientationRecord>(record, tqdxdrv::kSmallRecordSize);
  // Matches the setter: when off is asked for, the orientation is not compared, since the setter
  // would not write it.
  if (asked.function_value == 0) return Get(context, items::tdmExtOutput2OrientationManualTray) == 0;
  return set_ops::Describes(context, items::tdmExtOutput2OrientationManualTray, asked.function_value) &&
         Get(context, items::tdmExtOutput2OrientationManualTray) == asked.function_value &&
         set_ops::Describes(context, items::tdmOrientationManualTray, asked.orientation) &&
         Get(context, items::tdmOrientationManualTray) == asked.orientation;
}

int32_t SetLoadShareStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr) return -1;
  const int32_t index = ValueAt4(record);
  const LoadShareValueRow* chosen = nullptr;
  for (size_t i = 0; i < LoadShareValueTable.size(); ++i) {
    // The same position i serves the session's availability flags and the table, so the two must
    // stay in the same order and the flags must cover the table's length. The caller's number is
    // matched against the row's index field, not against i.
    if (session->load_share_available[i] != 0 && LoadShareValueTable[i].index == index) {
      chosen = &LoadShareValueTable[i];
      break;
    }
  }
  if (chosen == nullptr) return -1;
  // The item holds the row's kind.
  const int32_t before = Get(context, items::tdmLoadShare);
  // The limit test works on the context's settings, so the new kind has to be in place before it
  // runs. A nonzero result puts the previous kind back and reports a conflict.
  Set(context, items::tdmLoadShare, chosen->kind);
  if (SyncPaperItemsAndTestLimit(context) != 0) {
    Set(context, items::tdmLoadShare, before);
    return Refuse(context, kSetErrorConflict);
  }
  return 1;
}

int32_t SetIndexRotationStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const int32_t value = ValueAt4(record);
  // The range is tested by hand because the value is not an item value: it is split over two items
  // below.
  if (value < 0 || value > 2) return -1;
  constexpr int32_t kIndexMedia = 272;
  if (Get(context, items::tdmMediaType) != kIndexMedia) return Refuse(context, kSetErrorConflict);
  // The three choices become two switches: 0 gives rotation 0 and shift 0, 1 gives rotation 1 and
  // shift 0, 2 gives both 1. Both items are written each time, so going from 2 to 1 clears the
  // shift.
  Set(context, items::tdmExtOutputIndexRotation, value == 0 ? 0 : 1);
  Set(context, items::tdmExtOutputShiftPrint, value == 2 ? 1 : 0);
  return 1;
}

namespace {

// The media of the inserted sheets, which status 66 keeps equal.
constexpr ItemNumber kCoverMediaItems[] = {items::tdmCoverMediaType, items::tdmBackCoverMediaType,
                                           items::tdmMPInputMediaType, items::tdmChapterMediaType,
                                           items::tdmReverseCoverMediaType};

}  // namespace

int32_t SetCoverMediaTypeStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const int32_t value = ValueAt4(record);
  // The cover item is the one asked; an accepted value then goes to all five media items of the
  // list.
  if (!Allows(context, items::tdmCoverMediaType, value)) return -1;
  for (const ItemNumber item : kCoverMediaItems) Set(context, item, value);
  return 1;
}

bool CoverMediaRecordHeld(DriverContext* context, const void* record) {
  if (context == nullptr || record == nullptr) return false;
  const int32_t value = ValueAt4(record);
  // Every sheet's media: the read reports one of them only.
  return set_ops::Describes(context, items::tdmCoverMediaType, value) &&
         std::all_of(std::begin(kCoverMediaItems), std::end(kCoverMediaItems),
                     [context, value](ItemNumber item) { return Get(context, item) == value; });
}

int32_t SetPageSeparationStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  // The status exists only when the API's ini flags enable it; otherwise it is refused whatever
  // the record holds.
  if ((ReadApiIniFlags(context) & kApiFunc1Status73) == 0) return -1;
  const int32_t value = ValueAt4(record);
  // Only 0 and 1 are accepted, tested directly without a call to Allows.
  if (value != 0 && value != 1) return -1;
  Set(context, items::tdmFunc2SelectPageSeparation, value);
  return 1;
}

int32_t SetTonerSaveStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  constexpr uint32_t kTonerSavePage = 274;
  constexpr uint32_t kTonerSaveCodes = 275;
  constexpr int32_t kUserPage = 2;
  const int32_t page = AskSetCapability(context, kTonerSavePage, nullptr);
  // 0 (no toner-save switch) refuses; so does a failed answer.
  if (page == 0 || page == -1) return -1;
  // An answer of 2 ties toner saving to the user macro. This and the capability test come before
  // the switch-off path, so even switching off is refused while they fail.
  if (page == kUserPage && IsUserMacroSelected(context) == 0) return Refuse(context, kSetErrorMacroNotSelected);
  const ItemNumber switch_item = MapStatusToItem(status_id, nullptr);
  if (switch_item == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::SwitchValueRecord>(record, tqdxdrv::kSmallRecordSize);
  if (set_ops::SwitchedOff(context, switch_item, asked.function_switch)) return 1;
  int32_t fixed_kind = 0;
  // An answer of exactly 1 means the capability has written the single kind into fixed_kind. The
  // record must then name that kind, and tdmTonerSave is not written; with any other answer the
  // kind is tested and stored as an ordinary item.
  if (AskSetCapability(context, kTonerSaveCodes, &fixed_kind) == 1) {
    // The kind is fixed: only the one the capability lists, the kind the
    // switch gives, is accepted.
    if (asked.value != fixed_kind) return -1;
  } else {
    if (!Allows(context, items::tdmTonerSave, asked.value)) return -1;
    Set(context, items::tdmTonerSave, asked.value);
  }
  // The switch is written last, after the kind has been accepted, so a refused kind does not turn
  // toner saving on.
  Set(context, switch_item, asked.function_switch);
  return 1;
}

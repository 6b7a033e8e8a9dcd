// The queries the driver settings API's status and capability handlers
// share: the API option flags of the driver ini, the job-control bridge,
// an item's rule node and whether the item and its dialog control are
// present and usable, the per-object remap of the colour items, the
// enumeration of an item's allowed values and their names, and the readers
// of numeric ranges. All of them read the handle's context and change no
// setting unless they say so.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

struct ItemNode;

// ---------------------------------------------------------------- API option flags

// Bits of "TQDXAPIFunc1". The watermark kind 128 bit both lists the kind
// among the watermark kinds (capability 30) and lets a watermark definition
// of that kind be set (status 16).
inline constexpr int32_t kApiFunc1WatermarkKind128 = 0x1;
inline constexpr int32_t kApiFunc1Capability61 = 0x2;
inline constexpr int32_t kApiFunc1Capability57 = 0x4;
inline constexpr int32_t kApiFunc1Status73 = 0x200;
inline constexpr int32_t kApiFunc1Listed40000 = 0x400;

// "TQDXAPIFunc1" of section "TQDXAPI" of the printer's driver ini, read
// afresh on every call; 0 when absent or without a driver ini path.
int32_t ReadApiIniFlags(DriverContext* context);
// Active API version above 16 and bit 0x400 of the option flags.
int32_t IsApiFunc1Bit1024On(DriverContext* context);

// ---------------------------------------------------------------- job control

// The job items of the mask read from (pull) or written to (push) the
// job-control plug-in, loading and unloading it for the call; the job
// host's result (0 success), 0 when the job-control build switch is off.
int32_t PullJobControlStrings(DriverContext* context, uint32_t mask);
int32_t PushJobControlString(DriverContext* context, uint32_t mask);

// The bytes ReadJobControlValue writes for a plug-in item code: codes 2 and
// 5, 34; code 6, 130; codes 1, 3, 4, 7 and 8, 18; any other code 2.
uint32_t GetJobControlValueLength(int32_t code);
// One value of the plug-in for the printer into `buffer`, which holds
// GetJobControlValueLength (code) bytes; a value longer than that is cut,
// and a text value always ends with a zero character within it. 1 on
// success; 0 when the plug-in cannot be loaded, refuses, holds no value or
// names a size above 0x10000 bytes, the buffer then left untouched.
int32_t ReadJobControlValue(HANDLE printer, int32_t code, uint32_t selector, uint8_t* buffer);

// ---------------------------------------------------------------- items and rules

// Flags of IsItemUsable and IsDialogControlEnabled.
inline constexpr uint32_t kUsableNotExcluded = 0x1;
inline constexpr uint32_t kUsableNotGreyed = 0x2;

// The rule node of an item: the node of its dialog control's symbol when
// the item is placed on a document or grouped sheet page whose own symbol
// the rules do not exclude; else the item's own node; null when neither.
const ItemNode* FindItemRuleNode(DriverContext* context, ItemNumber item);
// The item has a node whose full type word is not the "type unknown" word.
int32_t IsItemPresent(DriverContext* context, ItemNumber item);
// IsItemPresent, a rule node, and with flag 1 the value not excluded, with
// flag 2 not greyed.
int32_t IsItemUsable(DriverContext* context, ItemNumber item, uint16_t value, uint32_t flags);
// The item's node is bound to a dialog control on any page (or on the
// given page) and is not excluded.
int32_t IsItemUsableForApi(DriverContext* context, ItemNumber item);
int32_t IsItemUsableOnPage(DriverContext* context, ItemNumber item, uint16_t page_id);
// The page's control exists with a symbol, and with flag 1 its rule does
// not exclude it, with flag 2 does not grey it (a control whose symbol has
// no rule fails either test).
int32_t IsDialogControlEnabled(DriverContext* context, uint16_t page_id, uint16_t control_id, uint32_t flags);
// The value id of a value-list item whose enumerated name has the stored
// value `key`; 0 when none or for another UI type, 0xFFFF0000 for an item
// whose type word has bit 0x8000.
uint32_t FindItemValueByKey(DriverContext* context, ItemNumber item, int32_t key);
// With `probe` 1 the item takes `value` for the test and its previous
// value again before the answer. 1 when the alert the item's rule raises
// now has a message-name record whose text string is `message_code`.
int32_t CheckItemAlertMessage(DriverContext* context, ItemNumber item, int32_t message_code, uint32_t value,
                              int32_t probe);
// Looks up again the cached rule node of the dialog control bound to the
// item; 1 when a control was found and rebound, 0 otherwise.
int32_t RebindItemRuleNode(ItemNumber item, DriverContext* context);

// One row of the per-object remap of the colour items.
struct AdjustObjectRemapRow {
  ItemNumber item;
  ItemNumber alternates[3];  // for adjust objects 0, 1 and 2
};
// The 17 rows, searched from the top.
const AdjustObjectRemapRow* GetAdjustObjectRemapTable(int32_t* count);
// The item's alternate for adjust object 0-2 from its first row; the item
// itself without a row or for another object.
ItemNumber RemapAdjustItem(ItemNumber item, int32_t object);
// RemapAdjustItem (item, tdmAdjustObject) while tdmAdjustMode is 1.
ItemNumber GetAdjustedItem(DriverContext* context, ItemNumber item);

// ---------------------------------------------------------------- allowed values

// Flag of the value lists: only values neither excluded nor greyed.
inline constexpr uint32_t kListUsableOnly = 0x1;

// The stored values (16 bits) of a value-list item's values in list order
// into `buffer` when given; the count, -1 for an item without a usable
// list, a value without a name record, or when no value passes.
int32_t ListItemValueIds(DriverContext* context, uint16_t* buffer, ItemNumber item, uint32_t flags);
// The display names of the same values in slots of `width` characters.
int32_t ListItemValueNames(DriverContext* context, WCHAR* buffer, int32_t width, ItemNumber item, uint32_t flags);
// The enumerators of the capability handlers (flags 0).
int32_t EnumItemValueIds(DriverContext* context, uint16_t* buffer, ItemNumber item);
int32_t EnumItemValueNames(DriverContext* context, WCHAR* buffer, int32_t width, ItemNumber item);
// The enabled stored values of a single-choice item as 32-bit codes.
int32_t ListAllowedValueCodes(DriverContext* context, int32_t* buffer, int32_t capacity, ItemNumber item);

using ValueIdEnumerator = int32_t (*)(DriverContext* context, uint16_t* buffer, ItemNumber item);
using ValueNameEnumerator = int32_t (*)(DriverContext* context, WCHAR* buffer, int32_t width, ItemNumber item);
// Two-pass drivers of an enumerator: without a buffer the count (or -1);
// with one, the ids widened to 32 bits, or the names converted to ANSI in
// slots of `width` bytes (each ended within its slot). -1 when a pass
// fails, the counts of the passes differ, or a name cannot be converted.
int32_t CollectItemValueIds(DriverContext* context, void* reserved, int32_t* buffer, ItemNumber item,
                            ValueIdEnumerator enumerator);
int32_t CollectItemValueNames(DriverContext* context, void* reserved, char* buffer, int32_t width, ItemNumber item,
                              ValueNameEnumerator enumerator);

// ---------------------------------------------------------------- numeric ranges

// The maximum of dmCopies as a number item with a range, else 999.
int32_t GetMaxCopies(DriverContext* context);
// Minimum and maximum of a number item with a range record; 1 when every
// item asked for has one (outputs left null are not filled), 0 otherwise
// and when every output is null.
int32_t GetItemNumericRange(DriverContext* context, ItemNumber item, int32_t* minimum, int32_t* maximum);
// tdmScaleH and tdmScaleV as 16-bit pairs {H, V}.
int32_t GetScaleRanges(DriverContext* context, int16_t* minima, int16_t* maxima);
// tdmMarginOdd/tdmMarginEven, tdmShiftMarginX/Y, tdmCreepMarginInside/Outside.
int32_t GetMarginRanges(DriverContext* context, int32_t* min_odd, int32_t* max_odd, int32_t* min_even,
                        int32_t* max_even);
int32_t GetShiftRanges(DriverContext* context, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y);
int32_t GetCreepRanges(DriverContext* context, int32_t* min_inside, int32_t* max_inside, int32_t* min_outside,
                       int32_t* max_outside);

// ---------------------------------------------------------------- other shared services

// Stores the whole action word the item's bit lives in, as an unsigned
// 16-bit value under the name "tdmAction" (its section kept), in the
// item's store; the store's result. The descriptor is left as it was.
int32_t WriteItemAsAction(HANDLE printer, DriverContext* context, const ItemDescriptor* descriptor,
                          const WCHAR* ini_path);
// Kind 1 updates the paper items; any other kind broadcasts that event.
void RefreshAfterPaperChange(DriverContext* context, int32_t kind);
// The number of stored colour profiles (0 when the list cannot tell), and
// the stored profile of an index applied with its name into `name`
// (`capacity` characters); 1 when applied.
int32_t GetColourProfileCount(DriverContext* context);
int32_t LoadColourProfileEntry(DriverContext* context, int32_t index, WCHAR* name, int32_t capacity);
// Active API version above 17, feature group 2 and the header/footer lock.
int32_t IsHeaderFooterLockedForApi(DriverContext* context);

/*
 * Translates between the small member codes of the common settings area and the driver's own item
 * values, in both directions. BuildCommonArea turns the values the rules allow now into capability
 * bits. ApplyCommonArea takes the member block out of a DEVMODE and either replaces the DEVMODE
 * with the context's settings or passes the codes through CodeWriter. Those writes build a mask of
 * changed items, and RunCommonItemActions then runs the actions of the items in it. While codes
 * are applied, the context's own DEVMODE holds the incoming values, so it is saved first and
 * restored last.
 */
#include "code64/common/store/common_area.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "code64/common/core/heap_block.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/resolution_list.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

namespace member = common_member;

// A code outside a table writes this; the field checks of the merge then
// correct the item.
constexpr ItemValue kRefused = 0xFFFFFFFFu;

// An entry's position is its bit in the changed-items mask, in SetCommonItem as well as in
// RunCommonItemActions, and also its turn when the actions run. Moving an entry changes both. The
// mask has 32 bits, which is the upper limit for the list.
constexpr std::array<ItemNumber, kCommonItemCount> kCommonItems = {
    items::tdmJobclasp,        items::tdmDstResolutionW,   items::tdmOutPaperSize,     items::tdmOutputTrayID,
    items::tdmFuncSelectScale, items::tdmFuncSelectNup,    items::tdmFuncSelectDuplex, items::tdmFuncSelectSort,
    items::tdmFuncSelectPunch, items::tdmFuncSelectStaple, items::tdmScaleType,        items::tdmScaleH,
    items::tdmNUPPOSTKind,     items::tdmNUPType,          items::tdmDuplexType,       items::tdmSortType,
    items::tdmPunchType,       items::tdmStapleType,       items::tdmExtPrintArea,
};

// ---------------------------------------------------------------- code tables
// Member code n of a setting (n from the table's first code) and the stored
// value it asks for.

constexpr std::array<int32_t, 3> kDuplexTypes = {1, 2, 3};                                      // codes 2-4
// The table serves two ways: code n picks entry n-2, and a capability bit k stands for entry k.
// Code 3 asks for value 4, which is reported as bit 1.
constexpr std::array<int32_t, 3> kSortTypes = {1, 4, 6};                                        // codes 2-4
constexpr std::array<int32_t, 3> kPunchTypes = {1, 2, 3};                                       // codes 2-4
// Values repeat here: codes 4, 6 and 11 all ask for 50. IndexOf finds just the first match, so
// this table cannot give each code a capability bit of its own; kStapleCaps does that.
constexpr std::array<int32_t, 11> kStapleTypes = {34, 33, 50, 49, 50, 49, 65, 67, 66, 50, 49};  // codes 2-12
constexpr std::array<int32_t, 4> kFirstOutputTrays = {0, 2, 13, 4};                             // codes 1-4
// Tray value = code + 10, so codes 5-13 mean values 15-23.
constexpr int32_t kOutputTrayCodeOffset = 10;                                                   // codes 5-13
constexpr int32_t kOutputTrayCode16 = 14;
constexpr int32_t kOutputTrayCode17 = 1;
constexpr std::array<int32_t, 3> kResolutions = {400, 600, 1200};  // codes 1-3
// Zoom codes from here up to 0x4007 are indexes into kZoomPercents; other non-zero codes are used
// as the scale value itself.
constexpr uint16_t kZoomFirstCode = 0x4001;
constexpr std::array<int32_t, 7> kZoomPercents = {67, 70, 75, 80, 88, 100, 115};  // 0x4001-0x4007
constexpr std::array<int32_t, 4> kNupFourUpTypes = {33, 34, 37, 38};              // codes 4-7
// Code n picks entry n-1, so the table covers codes 1-15. Codes 16 and 17 have no paper and are
// refused, while code 18 has its own constant.
constexpr std::array<int32_t, 15> kOutputPapers = {8, 9, 11, 70, 12, 13, 88, 1, 5, 43, 6, 3, 267, 268, 66};
constexpr int32_t kOutputPaperCode18 = 269;

// ---------------------------------------------------------------- capability tables
// Bit k of a setting's capability field stands for the k-th value.

constexpr uint32_t kCapsDuplex = 1;
// The kCaps constants are byte offsets in the capability block. A field of several bytes also
// takes the offsets after it: the staple bits fill bytes 5 and 6, the tray bits 7 and 8, the paper
// bits 13 to 15.
constexpr uint32_t kCapsSort = 2;
constexpr uint32_t kCapsFixed3 = 3;
constexpr uint32_t kCapsPunch = 4;
constexpr uint32_t kCapsStaple = 5;      // two bytes
constexpr uint32_t kCapsOutputTray = 7;  // two bytes
constexpr uint32_t kCapsResolution = 10;
constexpr uint32_t kCapsFixed11 = 11;
constexpr uint32_t kCapsFixed12 = 12;
constexpr uint32_t kCapsOutputPaper = 13;  // three bytes
constexpr uint32_t kCapsFixed16 = 16;
constexpr uint32_t kCapsFixed17 = 17;

// Bits 0-2 set, one for each of the three entries of kDuplexTypes.
constexpr uint8_t kDuplexUnitCaps = 7;
// The eleven values are all different, so each has its own bit, 0 to 10, and the field needs two
// bytes. Value 50 is bit 9.
constexpr std::array<int32_t, 11> kStapleCaps = {34, 33, 18, 17, 2, 1, 65, 67, 66, 50, 49};
// Output-tray codes 1-13 and 16 by value; codes 14 and 15 are the finisher
// trays.
constexpr uint32_t kOutputTrayAlwaysBit = 1;  // code 2, tray value 2
// A tray bit is the tray's code minus 1: code 14 is bit 13, code 15 is bit 14 and code 16 is bit
// 15. The paper bits count the same way, which puts code 18 at bit 17.
constexpr uint32_t kFinisherSecondTrayBit = 13;
constexpr uint32_t kFinisherFirstTrayBit = 14;
constexpr uint32_t kOutputTrayCode16Bit = 15;
constexpr uint32_t kOutputPaperCode18Bit = 17;

// IsOptionRowCode looks in the second tray column for this kind, in the
// first for any other.
constexpr int32_t kSecondTrayColumn = ' ';
constexpr int32_t kFirstTrayColumn = 0;
constexpr ItemValue kPortrait = 1;  // dmOrientation

// ---------------------------------------------------------------- helpers

ItemValue Value(DriverContext* context, ItemNumber item) { return GetItemValue(context, item); }

// The duplex unit is installed.
bool HasDuplexOption(DriverContext* context) { return Value(context, items::tdmSourceOptionTypeDuplex) != 0; }

// The values the rules allow now for the item, fetched once for the count
// and once into a buffer of that size. False when the buffer cannot be had.
bool AllowedValuesOf(DriverContext* context, ItemNumber item, std::vector<int32_t>& out) {
  out.clear();
  int32_t count = 0;
  // A negative result counts as failure, while an empty list is a success with `out` empty.
  // BuildCommonArea gives up on the first and reports no bits for the second.
  if (GetAllowedValues(context, item, 0, nullptr, &count) < 0) return false;
  if (count <= 0) return true;
  HeapBlock buffer(static_cast<size_t>(count) * sizeof(int32_t));
  if (!buffer.ok()) return false;
  int32_t written = 0;
  const int32_t result = GetAllowedValues(context, item, count, buffer.as<int32_t>(), &written);
  if (result < 0) return false;
  // The smaller of the two counts is used, so a second call that reports more than the first
  // cannot make the copy run past the buffer. A positive result leaves `out` empty and still
  // returns true.
  if (result == 0) out.assign(buffer.as<int32_t>(), buffer.as<int32_t>() + std::min(written, count));
  return true;
}

template <size_t N>
int IndexOf(const std::array<int32_t, N>& table, int32_t value) {
  // The first match wins, which matters for a table with repeated values.
  for (size_t i = 0; i < N; ++i) {
    if (table[i] == value) return static_cast<int>(i);
  }
  return -1;
}

// The capability bits of a table: bit k when table[k] is among the values.
template <size_t N>
uint32_t CapabilityBits(const std::array<int32_t, N>& table, std::span<const int32_t> values) {
  uint32_t bits = 0;
  for (int32_t value : values) {
    // A value that is not in the table has no code and adds no bit. For kSortTypes, the values 6
    // and 1 give bits 2 and 0, so the result is 5.
    const int index = IndexOf(table, value);
    if (index >= 0) bits |= 1u << index;
  }
  return bits;
}

// Writes the low byte first, whatever the byte order of the machine: bits 0x8002 in two bytes
// become 02 80. Bits above the given number of bytes are dropped.
void PutBits(uint8_t* block, uint32_t at, uint32_t bits, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) block[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The bit of an output-tray value: codes 1-13 and 16 by value, then the
// finisher trays (second value code 14, first value code 15); -1 none.
int OutputTrayBit(int32_t tray) {
  // The reverse of OutputTrayOfCode, where the order of the tests decides. Value 13 is found in
  // the first table and gives bit 2, value 15 becomes code 5 and gives bit 4, and value 14 gives
  // bit 15. The option rows are asked last, so a finisher tray whose value equals a fixed one is
  // reported under the fixed bit.
  const int first = IndexOf(kFirstOutputTrays, tray);
  if (first >= 0) return first;
  const int32_t code = tray - kOutputTrayCodeOffset;
  if (code >= 5 && code <= 13) return code - 1;
  if (tray == kOutputTrayCode16) return static_cast<int>(kOutputTrayCode16Bit);
  if (IsOptionRowCode(tray, kSecondTrayColumn) != 0) return static_cast<int>(kFinisherSecondTrayBit);
  if (IsOptionRowCode(tray, kFirstTrayColumn) != 0) return static_cast<int>(kFinisherFirstTrayBit);
  return -1;
}

// ---------------------------------------------------------------- applying the codes

class CodeWriter {
 public:
  explicit CodeWriter(DriverContext* context) : context_(context) {}
  // The mask grows with each write and is never cleared, so one writer has to serve the whole
  // block. An item outside kCommonItems is not set and adds no bit.
  void Set(ItemNumber item, ItemValue value) { mask_ |= SetCommonItem(context_, item, value); }
  // Going through uint32_t turns -1 into 0xFFFFFFFF, the same value as kRefused, so the lookups
  // can return -1 for a code they do not know.
  void SetSigned(ItemNumber item, int32_t value) { Set(item, static_cast<ItemValue>(static_cast<uint32_t>(value))); }
  uint32_t mask() const { return mask_; }

  // Codes of the on/off settings: 1 off; 2.. the table's values; any other
  // non-zero code switches the function on with a refused type.
  template <size_t N>
  void OnOff(uint8_t code, ItemNumber function, ItemNumber type, const std::array<int32_t, N>& table) {
    if (code == 0) return;
    if (code == 1) {
      // The type item keeps its old value when the function is switched off.
      Set(function, 0);
      return;
    }
    Set(function, 1);
    // The code is at least 2 here, so the subtraction cannot wrap. With kSortTypes, code 4 gives
    // index 2 and value 6, while code 5 gives index 3 and is refused.
    const size_t index = code - 2u;
    if (index < N) {
      SetSigned(type, table[index]);
    } else {
      Set(type, kRefused);
    }
  }

 private:
  DriverContext* context_;
  uint32_t mask_ = 0;
};

// Tray code to stored value: code 3 gives 13 from the table, code 9 gives 19 by the offset, and
// codes 14 and 15 depend on the installed option. Code 0 or a code above 17 gives -1, which the
// writer stores as a refused value.
int32_t OutputTrayOfCode(DriverContext* context, uint8_t code) {
  if (code >= 1 && code <= 4) return kFirstOutputTrays[code - 1];
  if (code >= 5 && code <= 13) return code + kOutputTrayCodeOffset;
  if (code == 14 || code == 15) {
    const InstalledOptionRow* row = FindInstalledOptionRow(context);
    return code == 14 ? row->code_b : row->code_a;  // the end row holds 0 and 0
  }
  if (code == 16) return kOutputTrayCode16;
  if (code == 17) return kOutputTrayCode17;
  return -1;
}

int32_t ZoomOfCode(uint16_t code) {
  // The unsigned subtraction wraps for codes below 0x4001, so one comparison covers both ends.
  // Code 0x4003 gives 75; code 100 wraps to a huge index and comes back as 100; code 0x4008 is
  // just past the table and comes back unchanged.
  const uint32_t index = static_cast<uint32_t>(code) - kZoomFirstCode;
  return index < kZoomPercents.size() ? kZoomPercents[index] : code;
}

// The codes of the member block written into the context's items, in the
// order the block lists them; the changed-items mask.
uint32_t ApplyCodes(DriverContext* context, const uint8_t* block) {
  CodeWriter writer(context);
  // Written without looking at a code, so this item's bit is in the mask even when the codes are
  // all 0.
  writer.Set(items::tdmJobclasp, 0);
  writer.OnOff(block[member::kDuplex], items::tdmFuncSelectDuplex, items::tdmDuplexType, kDuplexTypes);
  writer.OnOff(block[member::kSort], items::tdmFuncSelectSort, items::tdmSortType, kSortTypes);
  // dmCollate is not in kCommonItems, so it is written directly and adds no bit. It follows the
  // sort function as it stands after the sort code, and also when that code is 0.
  SetItemValue(context, items::dmCollate, Value(context, items::tdmFuncSelectSort) != 0 ? 1 : 0);
  writer.OnOff(block[member::kPunch], items::tdmFuncSelectPunch, items::tdmPunchType, kPunchTypes);
  writer.OnOff(block[member::kStaple], items::tdmFuncSelectStaple, items::tdmStapleType, kStapleTypes);

  if (const uint8_t code = block[member::kOutputTray]; code != 0) {
    writer.SetSigned(items::tdmOutputTrayID, OutputTrayOfCode(context, code));
  }
  if (const uint8_t code = block[member::kResolution]; code != 0) {
    // Code 2 gives 600; code 4 and above give -1 and are refused.
    writer.SetSigned(items::tdmDstResolutionW, code <= kResolutions.size() ? kResolutions[code - 1] : -1);
  }
  if (const uint8_t code = block[member::kPrintArea]; code != 0) {
    // Codes 1 and 2 store 0 and 1; a higher code is refused.
    writer.SetSigned(items::tdmExtPrintArea, code <= 2 ? code - 1 : -1);
  }
  // A zoom code also switches scaling on and sets its type. No code here switches scaling off.
  if (const uint16_t code = le::Read16(block + member::kZoom); code != 0) {
    writer.Set(items::tdmFuncSelectScale, 1);
    writer.Set(items::tdmScaleType, 1);
    writer.SetSigned(items::tdmScaleH, ZoomOfCode(code));
  }
  if (const uint8_t code = block[member::kNup]; code != 0) {
    if (code == 1) {
      writer.Set(items::tdmFuncSelectNup, 0);
    } else {
      writer.Set(items::tdmFuncSelectNup, 1);
      if (code == 2) {
        writer.Set(items::tdmNUPPOSTKind, 1);
        // The orientation is read from the context, which holds the incoming DEVMODE during the
        // apply, so it is the caller's page that picks 1 or 3.
        writer.Set(items::tdmNUPType, Value(context, items::dmOrientation) == kPortrait ? 1 : 3);
      } else if (code == 3) {
        writer.Set(items::tdmNUPPOSTKind, 1);
        writer.Set(items::tdmNUPType, 2);
      } else if (code <= 7) {
        writer.Set(items::tdmNUPPOSTKind, 2);
        // The branches above have taken codes 0 to 3, so the index runs from 0 to 3: code 6 gives
        // 37.
        writer.SetSigned(items::tdmNUPType, kNupFourUpTypes[code - 4]);
      } else {
        writer.Set(items::tdmNUPPOSTKind, kRefused);
        writer.Set(items::tdmNUPType, kRefused);
      }
    }
  }
  if (const uint8_t code = block[member::kOutputPaper]; code != 0) {
    int32_t paper = -1;
    // Code 1 gives 8. Codes 16 and 17 pass both tests without a match and keep -1.
    if (code <= kOutputPapers.size()) paper = kOutputPapers[code - 1];
    if (code == 18) paper = kOutputPaperCode18;
    writer.SetSigned(items::tdmOutPaperSize, paper);
  }
  return writer.mask();
}

// Kinds 2-4: the context's own settings (reset, reloaded, or answered by
// the device) become the DEVMODE.
int32_t ApplyKind(DriverContext* context, uint8_t* devmode, uint8_t kind) {
  // Unlike ApplyMemberCodes, this path does not restore the context: the reset or queried settings
  // stay in it as well as in the DEVMODE.
  uint8_t* own = GetContextDevmode(context);
  if (kind == kCommonKindDefaults || kind == kCommonKindDefaultsAndDevice) {
    // The defaults, with the printer's installed options and locks kept.
    ResetDevmodeKeepingPrinterSettings(context);
    // For kind 4 this copy comes before the query, so the DEVMODE already has the defaults if the
    // device does not answer and 0 is returned. For kind 3 a failed query leaves the settings in
    // the DEVMODE as they came.
    std::memcpy(devmode, own, kOutwardDevmodeSize);
    if (kind == kCommonKindDefaults) return 1;
  }
  if (QueryDeviceConfigurationSilent(context) == 0) return 0;
  std::memcpy(devmode, own, kOutwardDevmodeSize);
  return 1;
}

// Any other kind: the codes go through the normal item writes on the
// incoming values, which the context holds for the time of the apply.
int32_t ApplyMemberCodes(DriverContext* context, uint8_t* devmode, const uint8_t* block) {
  // The copy is allocated before anything is changed, so a failure leaves the context and the
  // incoming settings as they were.
  HeapBlock saved(kOutwardDevmodeSize);
  if (!saved.ok()) return 0;
  uint8_t* own = GetContextDevmode(context);
  std::memcpy(saved.as<uint8_t>(), own, kOutwardDevmodeSize);
  // GetItemValue and SetItemValue work on the context, so the incoming DEVMODE has to be in place
  // there before the first code is applied.
  std::memcpy(own, devmode, kOutwardDevmodeSize);

  // ApplyCodes is an argument and so finishes before the actions start. The actions therefore see
  // the complete set of requested values, not a half-written one.
  RunCommonItemActions(context, ApplyCodes(context, block));
  // Both sync calls work on the context's copy, so they belong after the actions and before the
  // result is copied out.
  SyncPrintQualityFromResolution(AsDevmode(own), context);
  SyncDevmodeDuplex(AsDevmode(own), context);

  std::memcpy(devmode, own, kOutwardDevmodeSize);
  // Puts the context's own settings back; the result lives on in the caller's DEVMODE alone.
  std::memcpy(own, saved.as<uint8_t>(), kOutwardDevmodeSize);
  return 1;
}

}  // namespace

int32_t BuildCommonArea(DriverContext* context) {
  if (GetContextDevmode(context) == nullptr) return 0;
  // Starts as zeros, so a byte that is not filled below reads as nothing offered. The early
  // returns all come before the items are set at the end.
  uint8_t caps[kCommonBlockBytes] = {};
  std::vector<int32_t> values;

  // Duplex depends on the installed unit, not on a list of allowed values: either all three types
  // are offered or none.
  caps[kCapsDuplex] = HasDuplexOption(context) ? kDuplexUnitCaps : 0;
  if (!AllowedValuesOf(context, items::tdmSortType, values)) return 0;
  PutBits(caps, kCapsSort, CapabilityBits(kSortTypes, values), 1);
  caps[kCapsFixed3] = 3;
  if (!AllowedValuesOf(context, items::tdmPunchType, values)) return 0;
  PutBits(caps, kCapsPunch, CapabilityBits(kPunchTypes, values), 1);
  if (!AllowedValuesOf(context, items::tdmStapleType, values)) return 0;
  PutBits(caps, kCapsStaple, CapabilityBits(kStapleCaps, values), 2);

  // The bit is set before the list is read, so it is reported even when ListOutputTrayValues
  // returns -1.
  uint32_t trays = 1u << kOutputTrayAlwaysBit;
  const int32_t tray_count = ListOutputTrayValues(context, nullptr, 0);
  if (tray_count > 0) {
    HeapBlock buffer(static_cast<size_t>(tray_count) * sizeof(uint16_t));
    if (!buffer.ok()) return 0;
    // The function returns the number of values it found, not the number it stored, so the result
    // is limited to the capacity before the buffer is read.
    const int32_t listed = std::min(ListOutputTrayValues(context, buffer.as<uint16_t>(), tray_count), tray_count);
    for (int32_t i = 0; i < listed; ++i) {
      // The values arrive as 16 bits without a sign; the cast brings negative ones back, so 0xFFFF
      // is looked up as -1.
      const int bit = OutputTrayBit(static_cast<int16_t>(buffer.as<uint16_t>()[i]));
      if (bit >= 0) trays |= 1u << bit;
    }
  }
  PutBits(caps, kCapsOutputTray, trays, 2);

  std::vector<int32_t> resolutions;
  EnumerateResolutions(context, kResolutionPairs, resolutions);
  uint32_t resolution_bits = 0;
  // The list holds x and y in turn. The test on i + 1 ends the loop at once for an empty list and
  // ignores a last entry without a partner.
  for (size_t i = 0; i + 1 < resolutions.size(); i += 2) {
    const int32_t x_dpi = resolutions[i];
    // A code names one number for both directions, so pairs that differ are skipped: 600 x 600
    // sets bit 1, 600 x 1200 sets nothing.
    const int index = x_dpi == resolutions[i + 1] ? IndexOf(kResolutions, x_dpi) : -1;
    if (index >= 0) resolution_bits |= 1u << index;
  }
  PutBits(caps, kCapsResolution, resolution_bits, 1);
  caps[kCapsFixed11] = 1;
  caps[kCapsFixed12] = 63;

  if (!AllowedValuesOf(context, items::tdmOutPaperSize, values)) return 0;
  // The table gives bits 0-14. Code 18 is added separately as bit 17, which falls in the third
  // byte and is why this field has three.
  uint32_t papers = CapabilityBits(kOutputPapers, values);
  for (int32_t value : values) {
    if (value == kOutputPaperCode18) papers |= 1u << kOutputPaperCode18Bit;
  }
  PutBits(caps, kCapsOutputPaper, papers, 3);
  caps[kCapsFixed16] = 0;
  caps[kCapsFixed17] = 1;

  SetItemValue(context, items::tdmQcomCaps, static_cast<ItemValue>(reinterpret_cast<uintptr_t>(caps)));
  SetItemValue(context, items::tdmQcomMember, 0);
  return 1;
}

int32_t ApplyCommonArea(DriverContext* context, DEVMODEW* devmode) {
  if (context == nullptr) return 0;
  if (devmode == nullptr || GetContextDevmode(context) == nullptr) return 1;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(devmode);
  uint8_t block[kCommonBlockBytes];
  // The block is copied out first because applying it overwrites the DEVMODE, member block
  // included, and the codes must not change while they are being read.
  std::memcpy(block, bytes + devmode_at::kQcomMember, kCommonBlockBytes);
  if (block[member::kValid] != 1) return 1;

  // Set before the apply, so the flag stays set even when the result is 0.
  SetMergeFlags(context, GetMergeFlags(context) | kMergeCommonApplied);
  // Kinds other than 2, 3 and 4, such as 0, mean that the codes are used.
  const uint8_t kind = block[member::kKind];
  const int32_t result =
      kind == kCommonKindDefaults || kind == kCommonKindDeviceQuery || kind == kCommonKindDefaultsAndDevice
          ? ApplyKind(context, bytes, kind)
          : ApplyMemberCodes(context, bytes, block);
  // The block is spent whatever came of it, so that the settings it leaves
  // behind do not ask again (a device query on every later merge).
  std::memset(bytes + devmode_at::kQcomMember, 0, kCommonBlockBytes);
  return result;
}

uint32_t SetCommonItem(DriverContext* context, ItemNumber item, ItemValue value) {
  for (size_t bit = 0; bit < kCommonItems.size(); ++bit) {
    if (kCommonItems[bit] != item) continue;
    SetItemValue(context, item, value);
    // The bit is the position in the list, at most 18, so the shift fits the mask.
    return 1u << bit;
  }
  return 0;
}

void RunCommonItemActions(DriverContext* context, uint32_t mask) {
  for (size_t bit = 0; bit < kCommonItems.size(); ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    // An item that has no node in this model is skipped, and the rest still run.
    if (const ItemNode* node = FindItemById(kCommonItems[bit], context)) RunItemActions(node, context);
  }
}

// Meant to be called twice: without a buffer to learn the number, then with one of that size.
// Counting goes on past `capacity`, so the result can be larger than the number of values stored.
int32_t ListOutputTrayValues(DriverContext* context, uint16_t* buffer, int32_t capacity) {
  constexpr ItemNumber kItem = items::tdmOutputTrayID;
  const ItemNode* node = FindItemById(kItem, context);
  if (node == nullptr || GetItemUiType(kItem, context) != kUiPickOne) return -1;
  const void* record = GetItemValueList(kItem, context);
  if (record == nullptr) return -1;
  int32_t count = 0;
  for (; record != nullptr; record = GetNextValueRecord(node, record)) {
    const auto ui_value = static_cast<uint16_t>(GetValueRecordValue(node, record, nullptr));
    // The exclusion rules are asked with the UI value, and the stored value is looked up only for
    // those that pass. An excluded value therefore needs no name row.
    if (IsValueExcluded(node, ui_value, context) != 0) continue;
    const EnumNameRow* row = FindEnumNameByValue(static_cast<int16_t>(kItem), static_cast<int16_t>(ui_value));
    // One value without a row makes the whole list fail, even if earlier values are already in the
    // buffer.
    if (row == nullptr) return -1;
    if (buffer != nullptr && count < capacity) buffer[count] = static_cast<uint16_t>(row->stored_value);
    ++count;
  }
  return count > 0 ? count : -1;
}

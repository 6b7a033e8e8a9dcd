/*
 * Fills a caller's status records from the driver's items, one function for each status id or
 * family of ids. A read returns the record's size in bytes, or -1 when it is refused, and a null
 * record asks for the size alone. Records that grow with the version pass through ServedVersion
 * first, while most fixed ones go through ReadSmall. Both work on a RecordView copy that must be
 * committed, so a field that is not assigned returns to the caller unchanged. Capability gates run
 * before the null record test, so a refused read gives no size either. The preview and scale reads
 * also refresh driver state before they take their values.
 */
#include "code64/exclude/engine/status_readers.h"
#include "code64/common/store/paper_change.h"

#include <array>

#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/engine/status_read_support.h"
#include "code64/exclude/engine/status_setters.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

using namespace status_read;

namespace {

// The size reported for the fixed small records, whichever of their fields are in use.
constexpr int32_t kSmallSize = static_cast<int32_t>(tqdxdrv::kSmallRecordSize);

// Capabilities the reads ask.
constexpr uint32_t kCapSeparationCycle = 76;
constexpr uint32_t kCapHeaderFooterOrder = 79;
constexpr uint32_t kCapJobComplete = 80;
constexpr uint32_t kCapJobError = 81;
constexpr uint32_t kCapAuthentication = 82;
constexpr uint32_t kCapCopyProtect = 84;
constexpr uint32_t kCapPreview = 87;
constexpr uint32_t kCapPrintMacroCodes = 266;
constexpr uint32_t kCapBalanceMacroCodes = 268;
constexpr uint32_t kCapColorMatching = 276;
constexpr uint32_t kCapIcmTypeCodes = 277;
constexpr uint32_t kCapIcmIntent = 278;
constexpr uint32_t kCapPrinterSide = 280;
constexpr uint32_t kCapColorMatchingMode = 281;

// The custom paper of dmPaperSize, the registered custom sizes, and the
// output sizes of their own.
constexpr int32_t kCustomPaper = 256;
// The range is inclusive at both ends, so ten paper numbers count as registered sizes.
constexpr int32_t kFirstRegisteredSize = 384;
constexpr int32_t kLastRegisteredSize = 393;
constexpr int32_t kOutputSameAsDocument = 1024;
constexpr int32_t kOutputFreeSize = 448;
constexpr int32_t kUserMacroWatermark = 256;
constexpr int32_t kUserPrintMacroSelected = 160;

bool IsRegisteredSize(int32_t size) { return size >= kFirstRegisteredSize && size <= kLastRegisteredSize; }
bool IsOn(DriverContext* context, ItemNumber item) { return Get(context, item) != 0; }
// One switch governs the duplex, shift and creep margins: while it is off those reads answer 0,
// whatever lengths the items still hold.
bool MarginOn(DriverContext* context) { return IsOn(context, items::tdmFuncSelectMargin); }

// The reads of one 32-byte record: a null record answers the size only.
template <typename R, typename Fill>
int32_t ReadSmall(void* record, Fill fill) {
  if (record == nullptr) return kSmallSize;
  // The view loads the caller's bytes before fill runs. A fill that skips a field therefore hands
  // back what the caller had there, which the load-share and cover reads below rely on.
  RecordView<R> view(record, sizeof(R));
  fill(*view);
  view.Commit();
  return kSmallSize;
}

// The gate of a gated value; true when the value may be read.
bool PassesValueGate(DriverContext* context, int32_t status_id) {
  // An id needs its own case here to be readable through ReadGatedValueStatus; the default refuses
  // it. Status 73 is the exception among the gates, since it depends on an ini flag and not on a
  // capability.
  switch (status_id) {
    case 52: return CapabilityOffers(context, kCapJobComplete);
    case 53: return CapabilityOffers(context, kCapJobError);
    case 57: return CapabilityOffers(context, kCapPreview);
    case 73: return (ReadApiIniFlags(context) & kApiFunc1Status73) != 0;
    case 265: return CapabilityOffers(context, kCapColorMatching);
    case 266: return CapabilityOffers(context, kCapIcmTypeCodes);
    case 268: return CapabilityOffers(context, kCapPrinterSide);
    default: return false;
  }
}

// One row ties a status id to the items behind it, so that a single reader can serve several
// records of the same shape.
struct SwitchedItems {
  int32_t status_id;
  ItemNumber value;
  ItemNumber second;  // offset 8; 0 for none
  // The on/off item is reported beside the value and does not gate it: a switched-off function
  // still returns its stored value.
  ItemNumber function_switch;
};
// A new row also needs the array size raised. Ids must stay distinct, because the lookup runs
// through the whole table and a later duplicate would win.
constexpr std::array<SwitchedItems, 7> kSwitchedItems = {{
    {12, items::tdmCoverType, items::tdmCoverInputTray, items::tdmFuncSelectCover},
    {13, items::tdmMarkPaperType, items::tdmMPInputTray, items::tdmFuncSelectMark},
    {20, items::tdmStapleType, 0, items::tdmFuncSelectStaple},
    {21, items::tdmPunchType, 0, items::tdmFuncSelectPunch},
    {51, items::tdmFoldType, 0, items::tdmFuncSelectFold},
    {68, items::tdmCornerPosi, 0, items::tdmFunc2SelectEdgeCorner},
    {264, items::tdmTonerSave, 0, items::tdmFuncSelectTonerSave},
}};

// Keeps the low 16 bits as a signed number, so 65535 becomes -1 and 70000 becomes 4464.
int16_t Low16(int32_t value) { return static_cast<int16_t>(value); }

// The item and its text, line and image variants.
std::array<int16_t, 4> AdjustValues(DriverContext* context, ItemNumber item) {
  // The order is fixed: the item itself, then the variants that RemapAdjustItem gives for 0, 1 and
  // 2. Callers index the result by position.
  return {Low16(Get(context, item)), Low16(Get(context, RemapAdjustItem(item, 0))),
          Low16(Get(context, RemapAdjustItem(item, 1))), Low16(Get(context, RemapAdjustItem(item, 2)))};
}

// The code of the resolution row with exactly these resolutions; 0 when
// none or when either is 0.
int32_t FindResolutionCode(int32_t x_dpi, int32_t y_dpi) {
  // A resolution of 0 means there is nothing to look for, and refusing it here keeps it from
  // matching a row that has zeros.
  if (x_dpi == 0 || y_dpi == 0) return 0;
  // A row with code 0 ends the table, which is why 0 can also serve as the answer for no match.
  // The first matching row wins.
  for (const ResolutionRow* row = GetResolutionTable(); row != nullptr && row->code != 0; ++row) {
    if (row->x_dpi == x_dpi && row->y_dpi == y_dpi) return row->code;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- families

int32_t ReadGatedValueStatus(DriverContext* context, int32_t status_id, void* record, uint32_t /*version*/) {
  const StatusItemRow* row = GetStatusRow(status_id);
  if (context == nullptr || row == nullptr || row->primary_item == 0) return -1;
  // The gate comes before the null record test inside ReadSmall, so a caller asking only for the
  // size also gets -1 when the value is not offered.
  if (!PassesValueGate(context, status_id)) return -1;
  if (status_id == 57) {
    ItemDescriptor* descriptor = nullptr;
    // This call is made for the descriptor; the value it returns is ignored. The field is then
    // read from the settings ini before the fill below calls Get, and this happens on a size-only
    // call as well.
    GetItemValue(context, items::tdmPreviewPrint, &descriptor);
    if (descriptor != nullptr) ReadFieldFromIni(context, descriptor, GetSettingsIniPath(context), nullptr, nullptr);
  }
  return ReadSmall<tqdxdrv::ValueRecord>(record, [&](tqdxdrv::ValueRecord& r) { r.value = Get(context, row->primary_item); });
}

int32_t ReadSwitchedValueStatus(DriverContext* context, int32_t status_id, void* record, uint32_t /*version*/) {
  const SwitchedItems* found = nullptr;
  for (const SwitchedItems& entry : kSwitchedItems) {
    if (entry.status_id == status_id) found = &entry;
  }
  // An id that is not in the table is refused, as is a null context.
  if (context == nullptr || found == nullptr) return -1;
  return ReadSmall<tqdxdrv::SwitchValueRecord>(record, [&](tqdxdrv::SwitchValueRecord& r) {
    r.value = Get(context, found->value);
    // Item number 0 marks a row without a second value; the bytes at offset 8 then stay as the
    // caller had them.
    if (found->second != 0) {
      const int32_t second = Get(context, found->second);
      // The record declares these bytes as reserved, so the 32-bit number is copied in bytewise
      // and not assigned to a field.
      std::memcpy(r.reserved_8, &second, sizeof second);
    }
    r.function_switch = Get(context, found->function_switch);
  });
}

int32_t ReadAdjustStatus(DriverContext* context, int32_t status_id, void* record, uint32_t /*version*/) {
  const StatusItemRow* row = GetStatusRow(status_id);
  if (context == nullptr || row == nullptr || row->primary_item == 0) return -1;
  // Of the ids that reach this reader, just 267 and 269 depend on a capability; the others need
  // only a row with a primary item.
  if (status_id == 267 && !CapabilityOffers(context, kCapIcmIntent)) return -1;
  if (status_id == 269 && !CapabilityOffers(context, kCapColorMatchingMode)) return -1;
  return ReadSmall<tqdxdrv::AdjustRecord>(record, [&](tqdxdrv::AdjustRecord& r) {
    // The four values are taken in the order that AdjustValues returns them: general, text, line,
    // image.
    const std::array<int16_t, 4> values = AdjustValues(context, row->primary_item);
    r.value = values[0];
    r.text_value = values[1];
    r.line_value = values[2];
    r.image_value = values[3];
  });
}

int32_t ReadColorBalanceStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::ColorBalanceRecord>(record, [&](tqdxdrv::ColorBalanceRecord& r) {
    const std::array<int16_t, 4> red = AdjustValues(context, items::tdmColorBalanceR);
    const std::array<int16_t, 4> green = AdjustValues(context, items::tdmColorBalanceG);
    const std::array<int16_t, 4> blue = AdjustValues(context, items::tdmColorBalanceB);
    // Items are grouped by colour but the record is grouped by kind, so the loop swaps the two.
    // For i = 1 the text triple gets red[1], green[1] and blue[1].
    tqdxdrv::ColorBalanceTriple* triples[] = {&r.general, &r.text, &r.line, &r.image};
    for (size_t i = 0; i < 4; ++i) *triples[i] = {red[i], green[i], blue[i]};
  });
}

// ---------------------------------------------------------------- paper

int32_t ReadPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  uint32_t size = 0;
  // The version is settled before the null test, so a size query for a version that is not served
  // also sets the error and returns -1. When it succeeds, the size is that of the version served,
  // which bounds the view below.
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  if (record == nullptr) return static_cast<int32_t>(size);
  RecordView<tqdxdrv::PaperSizeRecord> r(record, size);
  const int32_t paper = Get(context, items::dmPaperSize);
  // The public paper members are the starting values; the branches below replace width and length
  // only for custom and registered sizes.
  r->paper_size = paper;
  r->width = Get(context, items::dmPaperWidth);
  r->length = Get(context, items::dmPaperLength);
  // Cleared for every version, so a paper without an orientation of its own reports 0. Commit
  // copies back no more than the served size.
  r->custom_orientation = 0;
  // While this switch is on, the driver's own items hold the dimensions, and they are stored
  // lengths that DisplayLength converts. While it is off, the public members are used.
  if (IsOn(context, items::tdmFuncSelectFreeShortOver)) {
    if (paper == kCustomPaper) {
      r->width = DisplayLength(context, Get(context, items::tdmPaperFreeSizeWidth));
      r->length = DisplayLength(context, Get(context, items::tdmPaperFreeSizeLength));
    } else if (IsRegisteredSize(paper)) {
      r->width = DisplayLength(context, GetMapped(context, items::wdmFreeSizeWidth));
      r->length = DisplayLength(context, GetMapped(context, items::wdmFreeSizeLength));
    }
  } else if (paper == kCustomPaper) {
    // A custom size is given and read back in display lengths, the unit the
    // printer shows; the public members hold tenths of a millimetre.
    r->width = TenthMillimetresAsDisplayLength(context, r->width);
    r->length = TenthMillimetresAsDisplayLength(context, r->length);
  }
  // The two tests cannot both hold, because 256 lies outside 384 to 393. Other papers keep the 0
  // set above.
  if (served >= 2) {
    if (paper == kCustomPaper) r->custom_orientation = Get(context, items::tdmPaperFreeSizeOrient);
    if (IsRegisteredSize(paper)) r->custom_orientation = Get(context, items::wdmSrcFreeSizeOrient);
  }
  r.Commit();
  return static_cast<int32_t>(size);
}

int32_t ReadOutputPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  // The size is answered before the output size is looked at, so a version 1 size query succeeds
  // even while a free size is selected and the read itself would fail.
  if (record == nullptr) return static_cast<int32_t>(size);
  const int32_t output = Get(context, items::tdmOutPaperSize);
  // A version 1 record cannot carry the free size's dimensions.
  if (output == kOutputFreeSize && served == 1) {
    SetError(context, kStatusErrorNewerRecord);
    return -1;
  }
  RecordView<tqdxdrv::OutputPaperSizeRecord> r(record, size);
  // The output size and a cleared orientation are set for every version; the dimensions need
  // version 2 and a real orientation needs version 3.
  r->output_size = output;
  r->free_size_orientation = 0;
  if (served >= 2) {
    // The output follows the document, so its dimensions come from the document's paper items,
    // with the same split between public members and stored free sizes as in ReadPaperSizeStatus.
    if (output == kOutputSameAsDocument) {
      const int32_t paper = Get(context, items::dmPaperSize);
      r->width = Get(context, items::dmPaperWidth);
      r->length = Get(context, items::dmPaperLength);
      if (IsOn(context, items::tdmFuncSelectFreeShortOver)) {
        if (paper == kCustomPaper) {
          r->width = DisplayLength(context, GetMapped(context, items::tdmPaperFreeSizeWidth));
          r->length = DisplayLength(context, GetMapped(context, items::tdmPaperFreeSizeLength));
        } else if (IsRegisteredSize(paper)) {
          r->width = DisplayLength(context, GetMapped(context, items::wdmFreeSizeWidth));
          r->length = DisplayLength(context, GetMapped(context, items::wdmFreeSizeLength));
        }
      }
    } else if (output == kOutputFreeSize || IsPaperInSlotTable(output, context) != 0) {
      // Both cases read stored lengths and differ only in the items: the free size has its own
      // set, and a paper found in the slot table uses the registered one.
      const bool free_size = output == kOutputFreeSize;
      r->width = DisplayLength(context, GetMapped(context, free_size ? items::tdmPrintFreeSizeWidth : items::wdmFreeSizeWidth));
      r->length =
          DisplayLength(context, GetMapped(context, free_size ? items::tdmPrintFreeSizeLength : items::wdmFreeSizeLength));
      // A version 2 caller still gets the width and length, but its orientation stays 0.
      if (served >= 3) {
        r->free_size_orientation = Get(context, free_size ? items::tdmPrintFreeSizeOrient : items::wdmFreeSizeOrient);
      }
    } else {
      // For the remaining sizes the dimensions are looked up from the output paper item. The
      // structure starts at zero, so no uninitialised values can reach the record.
      PaperSize dimensions{};
      GetPaperDimensions(context, &dimensions, items::tdmOutPaperSize);
      r->width = dimensions.width;
      r->length = dimensions.length;
    }
  }
  r.Commit();
  return static_cast<int32_t>(size);
}

int32_t ReadScaleStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  if (context == nullptr) return -1;
  // No version test comes first: the size is the same for each version, and a size query does not
  // trigger the update below.
  if (record == nullptr) return kSmallSize;
  // The scale read serves the versions it knows at any API version.
  const uint32_t served = tqdxdrv::ResolveRecordVersion(status_id, version, tqdxdrv::RecordUse::Read);
  RecordView<tqdxdrv::ScaleRecord> r(record, sizeof(tqdxdrv::ScaleRecord));
  r->scale_type = Get(context, items::tdmScaleType);
  // The type is read first because it decides whether the update runs. The update must come before
  // the two scales are read, so that the record shows their values after it.
  if (r->scale_type == 2) UpdateAfterPaperChange(context, 1);
  r->horizontal_scale = Get(context, items::tdmScaleH);
  r->vertical_scale = Get(context, items::tdmScaleV);
  // A version 1 caller keeps whatever it had in this field.
  if (served >= 2) r->centering = Get(context, items::tdmScaleCentering);
  r->function_switch = Get(context, items::tdmFuncSelectScale);
  r.Commit();
  return kSmallSize;
}

int32_t ReadNupStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  if (record == nullptr) return static_cast<int32_t>(size);
  RecordView<tqdxdrv::NupRecord> r(record, size);
  r->layout = static_cast<uint32_t>(Get(context, items::tdmNUPType));
  r->function_switch = Get(context, items::tdmFuncSelectNup);
  // The separating line belongs to version 2 and later; for version 1 the field in the copy is
  // left as it was loaded.
  if (served >= 2) r->separating_line = Get(context, items::tdmNUPLine);
  r.Commit();
  return static_cast<int32_t>(size);
}

int32_t ReadDuplexStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::DuplexRecord>(record, [&](tqdxdrv::DuplexRecord& r) {
    r.duplex_type = Get(context, items::tdmDuplexType);
    const bool margin = MarginOn(context);
    // Stored margins are in 1/1200 inch and the record holds tenths of a millimetre, so a stored
    // 1200, one inch, is reported as 254.
    r.odd_binding_margin = margin ? TenthMm(Get(context, items::tdmMarginOdd)) : 0;
    r.even_binding_margin = margin ? TenthMm(Get(context, items::tdmMarginEven)) : 0;
    r.function_switch = Get(context, items::tdmFuncSelectDuplex);
  });
}

int32_t ReadWatermarkChoiceStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::WatermarkChoiceRecord>(record, [&](tqdxdrv::WatermarkChoiceRecord& r) {
    const int32_t id = Get(context, items::tdmWmID);
    // Stored ids count from 0 and the record counts from 1, so id 0 is reported as 1 and id 4 as
    // 5. The user macro's 256 is a fixed code and must not be shifted.
    r.watermark_number = id == kUserMacroWatermark ? kUserMacroWatermark : id + 1;
    r.function_switch = Get(context, items::tdmFuncSelectWaterMark);
  });
}

int32_t ReadMarginShiftStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::MarginShiftRecord>(record, [&](tqdxdrv::MarginShiftRecord& r) {
    // The direction is reported even while margins are off; just the two shifts drop to 0.
    r.direction = Get(context, items::tdmShiftDir);
    const bool margin = MarginOn(context);
    r.horizontal_shift = margin ? TenthMm(Get(context, items::tdmShiftMarginX)) : 0;
    r.vertical_shift = margin ? TenthMm(Get(context, items::tdmShiftMarginY)) : 0;
  });
}

int32_t ReadSortStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  if (record == nullptr) return static_cast<int32_t>(size);
  RecordView<tqdxdrv::SortRecord> r(record, size);
  r->sort_type = Get(context, items::tdmSortType);
  if (served >= 2) {
    // One capability covers both separation fields. When it is not offered they are written as 0,
    // so values left in the items are not reported.
    const bool offers = CapabilityOffers(context, kCapSeparationCycle);
    r->separation_sheet = offers ? Get(context, items::tdmExtOutput2SeparationSheet) : 0;
    r->separation_sheet_cycle = offers ? Get(context, items::tdmSeparationSheetCycle) : 0;
  }
  r->function_switch = Get(context, items::tdmFuncSelectSort);
  r.Commit();
  return static_cast<int32_t>(size);
}

int32_t ReadPaperRotationStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  // The versions differ in which fields are filled and not in size, so the fixed small size is
  // returned for all of them.
  if (record == nullptr) return kSmallSize;
  RecordView<tqdxdrv::PaperRotationRecord> r(record, kSmallSize);
  // This echoes the version the caller asked for, not the one served, which decides the fields
  // below.
  r->StatusRecordVersion = version;
  r->rotation = Get(context, items::tdmExtOutputPaperRotation);
  if (served >= 2) r->rotation_mode = Get(context, items::tdmRotationMode);
  if (served >= 3) {
    // The layout fields are written only if their item is not excluded. Otherwise the caller's own
    // value stays, so a caller that needs to notice this should preset the field.
    if (IsItemUsable(context, items::tdmNupLayout, 0, kUsableNotExcluded) != 0) {
      r->nup_layout_rotation = Get(context, items::tdmNupLayout);
    }
    if (IsItemUsable(context, items::tdmBookLayout, 0, kUsableNotExcluded) != 0) {
      r->book_layout_rotation = Get(context, items::tdmBookLayout);
    }
  }
  r.Commit();
  return kSmallSize;
}

// ---------------------------------------------------------------- print quality and colour

int32_t ReadResolutionStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  if (record == nullptr) return kSmallSize;
  const int32_t kind = GetResolutionItemKind(context);
  if (kind == -1) return -1;  // the engine's 100 stays
  int32_t value = 0;
  // Kind 1 means that the item already holds a resolution code. For the other kinds the code is
  // searched from a dpi number.
  if (kind == 1) {
    value = Get(context, items::tdmDstResolutionBoth);
  } else {
    // The width resolution stands for both directions, so only a row with equal values can match:
    // 600 finds the 600 by 600 row if the table has one. Without a match the read is refused,
    // since 0 is not a code.
    const int32_t dpi = Get(context, items::tdmDstResolutionW);
    value = FindResolutionCode(dpi, dpi);
    if (value == 0) return -1;
  }
  return ReadSmall<tqdxdrv::ValueRecord>(record, [&](tqdxdrv::ValueRecord& r) { r.value = value; });
}

int32_t ReadCmykPlanesStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::CmykPlanesRecord>(record, [&](tqdxdrv::CmykPlanesRecord& r) {
    r.cyan = Get(context, items::tdmPlaneUseCMYKCyan);
    r.magenta = Get(context, items::tdmPlaneUseCMYKMagenta);
    r.yellow = Get(context, items::tdmPlaneUseCMYKYellow);
    r.black = Get(context, items::tdmPlaneUseCMYKBlack);
  });
}

int32_t ReadHeaderFooterStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  if (record == nullptr) return static_cast<int32_t>(size);
  RecordView<tqdxdrv::HeaderFooterRecord> r(record, size);
  // The three parts switch independently and are gathered into one bit mask. Their positions and
  // forms are reported below whether or not the part is on.
  uint32_t flags = 0;
  if (IsOn(context, items::tdmHFFuncSelectDate)) flags |= tqdxdrv::kHeaderFooterDateFlag;
  if (IsOn(context, items::tdmHFFuncSelectPage)) flags |= tqdxdrv::kHeaderFooterPageFlag;
  if (IsOn(context, items::tdmHFFuncSelectString)) flags |= tqdxdrv::kHeaderFooterStringFlag;
  r->flags = flags;
  r->date_position = Get(context, items::tdmHFDatePosi);
  r->date_form = Get(context, items::tdmHFDateForm);
  r->page_position = Get(context, items::tdmHFPagePosi);
  r->page_form = Get(context, items::tdmHFPageForm);
  r->string_position = Get(context, items::tdmHFStrPosi);
  r->string_form = Get(context, items::tdmHFStrForm);
  // A text or font name too long for its field is reported as empty and not cut, and the read
  // still succeeds.
  PutWholeText(r->text, ItemAnsiText(context, items::tdmHFString));
  PutWholeText(r->font_name, ItemAnsiText(context, items::tdmHFFontName));
  r->font_point = Get(context, items::tdmHFFontPoint);
  if (served >= 2) {
    // Without the capability the order is written as 0, which differs from version 1, where the
    // field is not assigned.
    r->print_order = CapabilityOffers(context, kCapHeaderFooterOrder) ? Get(context, items::tdmHFFuncSelectOrder) : 0;
  }
  r.Commit();
  return static_cast<int32_t>(size);
}

// ---------------------------------------------------------------- authentication and copy protection

int32_t ReadAuthenticationStatus(DriverContext* context, int32_t status_id, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  // The capability gate applies to id 54 alone; the other ids served here are answered without it.
  if (status_id == 54 && !CapabilityOffers(context, kCapAuthentication)) return -1;
  // The id chooses the size returned, and the longer records of 59 and 60 share the same first
  // value with the small one.
  int32_t size = kSmallSize;
  if (status_id == 59) size = static_cast<int32_t>(tqdxdrv::kAuthenticationUserRecordSize);
  if (status_id == 60) size = static_cast<int32_t>(tqdxdrv::kAuthenticationModeRecordSize);
  if (record == nullptr) return size;
  int32_t mode = 0;
  // Mode 0 is off, 1 is on and 2 is on with secure mode. The secure item counts only while
  // authentication itself is on.
  if (IsOn(context, items::tdmPrnFuncAuthenticationMode)) {
    mode = IsOn(context, items::tdmPrnFuncAuthenticationSecureMode) ? 2 : 1;
  }
  // Only the mode: the user name, password and network key are never
  // handed out.
  RecordView<tqdxdrv::ValueRecord> r(record, sizeof(tqdxdrv::ValueRecord));
  // For 59 and 60 the view covers just the leading value, so the rest of the longer record is
  // neither read nor written, though the full size is returned.
  r->value = mode;
  r.Commit();
  return size;
}

int32_t ReadCopyProtectStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr || !CapabilityOffers(context, kCapCopyProtect)) return -1;
  constexpr auto kSize = static_cast<int32_t>(tqdxdrv::kCopyProtectRecordSize);
  if (record == nullptr) return kSize;
  RecordView<tqdxdrv::CopyProtectRecord> r(record, kSize);
  int32_t kind = 0;
  if (IsOn(context, items::tdmFuncSelectCopyProtect)) {
    const bool guard = IsOn(context, items::tdmCopyProtectFuncSelectCopyGuard);
    const bool text = !GetItemTextByNumber(context, items::tdmCopyProtectChar).empty();
    // Guard and text together give 3, text alone 2, guard alone 1. With the function switched off
    // the kind stays 0, even if the items still hold a guard or a text.
    kind = guard && text ? 3 : text ? 2 : guard ? 1 : 0;
  }
  r->kind = kind;
  r->color = Get(context, items::tdmCopyProtectColor);
  r->density = Get(context, items::tdmCopyProtectDensity);
  // The mask is reported as 0 while its pattern switch is off, so a stale mask does not look
  // active.
  r->tile_mask = IsOn(context, items::tdmCopyProtectFuncSelectMaskPattern) ? Get(context, items::tdmCopyProtectTileMask) : 0;
  r->switch_pattern = Get(context, items::tdmItem0516);
  // Repeat overrides the stored position and is reported as 64.
  r->position = IsOn(context, items::tdmCopyProtectFuncSelectRepeat) ? 64 : Get(context, items::tdmCopyProtectPosi);
  r->line_pitch = Get(context, items::tdmCopyProtectLinePitch);
  r->reversed = Get(context, items::tdmCopyProtectFuncSelectReverse);
  // Outline takes precedence: with both switches on the edge is 3, and 255 appears only when
  // outline is off.
  r->edge = IsOn(context, items::tdmCopyProtectFuncSelectOutline) ? 3 : IsOn(context, items::tdmItem0520) ? 255 : 0;
  // The kind above was taken from the item and not from this field, so a text too long to fit
  // leaves the field empty while kind still says 2 or 3.
  PutWholeText(r->text, ItemAnsiText(context, items::tdmCopyProtectChar));
  PutWholeText(r->font_name, ItemAnsiText(context, items::tdmCopyProtectFontName));
  r->font_point = Get(context, items::tdmCopyProtectFontPoint);
  r->font_style = Get(context, items::tdmCopyProtectFontStyle);
  r->angle = Get(context, items::tdmCopyProtectAngle);
  r.Commit();
  return kSize;
}

// ---------------------------------------------------------------- trays, covers and finishing

int32_t ReadManualTrayStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::ManualTrayOrientationRecord>(record, [&](tqdxdrv::ManualTrayOrientationRecord& r) {
    // The switch item and the orientation are independent fields; the orientation is returned even
    // when the function value is 0.
    r.function_value = Get(context, items::tdmExtOutput2OrientationManualTray);
    r.orientation = Get(context, items::tdmOrientationManualTray);
  });
}

int32_t ReadLoadShareStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::ValueRecord>(record, [&](tqdxdrv::ValueRecord& r) {
    // The session supplies the availability flags. Without one no entry counts as available, and
    // the record goes back unchanged with the normal size.
    const ApiSessionBlock* session = GetApiSession(context);
    // The mapped value, as the load-share values are listed.
    const int32_t current = GetMapped(context, items::tdmLoadShare);
    for (size_t i = 0; i < LoadShareValueTable.size(); ++i) {
      // The flags are indexed in step with LoadShareValueTable, so the order of the two must
      // agree.
      const bool available = session != nullptr && session->load_share_available[i] != 0;
      if (available && LoadShareValueOfKind(LoadShareValueTable[i].kind) == current) {
        // The record carries the table's index number and not the item value. If no available
        // entry matches, the caller's value stays, and if several match, the last one wins.
        r.value = LoadShareValueTable[i].index;
      }
    }
  });
}

int32_t ReadIndexRotationStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::ValueRecord>(record, [&](tqdxdrv::ValueRecord& r) {
    int32_t mode = 0;
    // Shift print matters only while index rotation is on: 0 is off, 1 is rotation alone and 2 is
    // rotation with shift print.
    if (IsOn(context, items::tdmExtOutputIndexRotation)) mode = IsOn(context, items::tdmExtOutputShiftPrint) ? 2 : 1;
    r.value = mode;
  });
}

int32_t ReadBackCoverStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::BackCoverRecord>(record, [&](tqdxdrv::BackCoverRecord& r) {
    if (!IsOn(context, items::tdmFuncSelectBack)) {
      r.kind = 0;
    } else {
      switch (Get(context, items::tdmBackCoverType)) {
        // The item's types and the record's kinds are numbered differently, because kind 0 is
        // taken by a switched-off cover. Type 0 therefore becomes 1, while 2 and 3 keep their
        // numbers.
        case 0: r.kind = 1; break;
        case 2: r.kind = 2; break;
        case 3: r.kind = 3; break;
        default: break;  // another type leaves the field
      }
    }
    // The tray and the outside setting are reported even when the cover is off and kind is 0.
    r.tray = Get(context, items::tdmBackCoverInputTray);
    r.reverse_cover_outside = Get(context, items::tdmExtOutput2ReverseCoverOutside);
  });
}

int32_t ReadReverseCoverStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::ReverseCoverRecord>(record, [&](tqdxdrv::ReverseCoverRecord& r) {
    if (!IsOn(context, items::tdmFuncSelectReverseCover)) {
      r.kind = 0;
    } else if (const int32_t type = Get(context, items::tdmReverseCoverType); type == 1 || type == 2) {
      r.kind = type;
    }
    r.tray = Get(context, items::tdmReverseCoverInputTray);
    r.reverse_cover_outside = Get(context, items::tdmExtOutput2ReverseCoverOutside);
  });
}

int32_t ReadCropMarksStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::CropMarksRecord>(record, [&](tqdxdrv::CropMarksRecord& r) {
    // Two separate switches, neither of which depends on the other here.
    r.crop_marks = Get(context, items::tdmFuncSelectCrops);
    r.crop_marks_first = Get(context, items::tdmFuncSelectCropsFirst);
  });
}

int32_t ReadCreepMarginStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::CreepMarginRecord>(record, [&](tqdxdrv::CreepMarginRecord& r) {
    const bool margin = MarginOn(context);
    // Creep is a margin too, so it follows the common margin switch and is converted to tenths of
    // a millimetre.
    r.inside_creep = margin ? TenthMm(Get(context, items::tdmCreepMarginInside)) : 0;
    r.outside_creep = margin ? TenthMm(Get(context, items::tdmCreepMarginOutside)) : 0;
  });
}

int32_t ReadFoldingStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::FoldingRecord>(record, [&](tqdxdrv::FoldingRecord& r) {
    const int32_t type = Get(context, items::tdmFoldingType);
    // Off is reported as 255 and not as 0.
    r.folding_type = IsOn(context, items::tdmFunc2SelectFolding) ? type : 255;
    // The subtype follows the stored type and not the reported one: with type 6 and folding off,
    // the record has 255 as its type and still carries the custom subtype. Types without variants
    // give 0.
    switch (type) {
      case 5: r.sub_type = Get(context, items::tdmFoldingLongFanType); break;
      case 6: r.sub_type = Get(context, items::tdmFoldingCustomType); break;
      case 7: r.sub_type = Get(context, items::tdmFoldingProgramType); break;
      default: r.sub_type = 0; break;
    }
    uint32_t flags = 0;
    // Only a value of exactly 1 sets a flag; another nonzero value does not, unlike with IsOn.
    if (Get(context, items::tdmFunc2SelectFoldingPunch) == 1) flags |= tqdxdrv::kFoldingPunchFlag;
    if (Get(context, items::tdmFunc2SelectFoldingCorner) == 1) flags |= tqdxdrv::kFoldingCornerFlag;
    r.flags = flags;
  });
}

int32_t ReadPerfectBindStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  constexpr auto kSize = static_cast<int32_t>(tqdxdrv::kPerfectBindRecordSize);
  if (record == nullptr) return kSize;
  // This record has its own size, so it is viewed and committed here and does not go through
  // ReadSmall.
  RecordView<tqdxdrv::PerfectBindRecord> r(record, kSize);
  r->function_switch = Get(context, items::tdmFunc2SelectPerfectBind);
  r->body_print = Get(context, items::tdmBodyPrint);
  r->binding_position = Get(context, items::tdmPerfectBindPos);
  r->cut_option = Get(context, items::tdmItem0702);
  r->finishing_size = Get(context, items::tdmPfectBindFinSize);
  r->tray = Get(context, items::tdmItem0703);
  // The adjustments and cuts are given in the unit the printer currently shows, so the same stored
  // length can yield different numbers. ReadCutForeEdgeStatus below uses tenths of a millimetre
  // instead.
  r->vertical_adjustment = DisplayLength(context, Get(context, items::tdmAjstPosVer));
  r->horizontal_adjustment = DisplayLength(context, Get(context, items::tdmAjstPosHor));
  r->head_cut = DisplayLength(context, Get(context, items::tdmCutPosHead));
  r->tail_cut = DisplayLength(context, Get(context, items::tdmCutPosTail));
  r->fore_edge_cut = DisplayLength(context, Get(context, items::tdmCutPosFore));
  r->cut_width = DisplayLength(context, Get(context, items::tdmCutPosWidth));
  r->cut_adjustment = DisplayLength(context, Get(context, items::tdmCutPosAdjst));
  r.Commit();
  return kSize;
}

int32_t ReadCutForeEdgeStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::CutForeEdgeRecord>(record, [&](tqdxdrv::CutForeEdgeRecord& r) {
    r.function_switch = Get(context, items::tdmFunc2SelectCutForeEdge);
    // Converted whatever the switch says, so a switched-off cut still reports its stored position.
    r.cut_position = TenthMm(Get(context, items::tdmPosCutForeEdge));
  });
}

int32_t ReadFoldOptionsStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::FoldOptionsRecord>(record, [&](tqdxdrv::FoldOptionsRecord& r) {
    // The switch and the fold type here are the same two items that the row for status 51 reads,
    // so both records must agree on them.
    r.function_switch = Get(context, items::tdmFuncSelectFold);
    r.fold_stamp = Get(context, items::tdmFoldStamp);
    r.fold_type = Get(context, items::tdmFoldType);
    r.ping_fold = Get(context, items::tdmFunc2SelectPingFold);
  });
}

int32_t ReadUserMacroStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  if (context == nullptr) return -1;
  return ReadSmall<tqdxdrv::UserMacroRecord>(record, [&](tqdxdrv::UserMacroRecord& r) {
    // The four items are read as stored first, because the test below needs the user print macro
    // and may then overrule the last field.
    r.print_macro = Get(context, items::tdmPrintMacro);
    r.balance_macro = Get(context, items::tdmBalanceMacro);
    r.user_print_macro = Get(context, items::tdmUserPrintMacro);
    r.use_user_macro = Get(context, items::tdmUseUserMacro);
    // Only the balance macros to choose from, and no user macro chosen:
    // the user macro is not in use.
    if (!CapabilityOffers(context, kCapPrintMacroCodes) && CapabilityOffers(context, kCapBalanceMacroCodes) &&
        r.user_print_macro != kUserPrintMacroSelected) {
      // For example, with balance codes offered, print codes not offered and a user print macro of
      // 5, a stored 1 is reported as 0; with 160 it stays 1. Only the record changes, not the
      // item.
      r.use_user_macro = 0;
    }
  });
}

#include "code64/exclude/engine/status_engine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_gates.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/spooler_forms.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/exclude/caps/caps_lists.h"
#include "code64/exclude/engine/status_setters.h"
#include "code64/exclude/engine/status_store_reads.h"
#include "code64/exclude/engine/status_values.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/modules/chapter_settings_op.h"
#include "code64/exclude/other/api_support.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/support/api_devmode.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"
#include "platform/spooler/spooler.h"

namespace {

// A set through the API leaves no preset selected.
constexpr ItemValue kNoPreset = 255;
// The custom paper size of dmPaperSize.
constexpr ItemValue kCustomPaperSize = 256;
// The capability that says whether a user macro may be chosen, and the one
// whose answer keeps the margin-shift status reported.
constexpr uint32_t kMacroCapability = 270;
constexpr uint32_t kShiftReportCapability = 34;
constexpr uint32_t kSeparationCycleCapability = 76;
// The first API versions with the crop and creep statuses, with the
// rotation-mode report, and with the separation-sheet items.
constexpr int32_t kCropCreepApiVersion = 15;
constexpr int32_t kRotationReportApiVersion = 14;
constexpr int32_t kSeparationItemsApiVersion = 10;
// The flags of IsItemUsable: not excluded and not greyed.
constexpr uint32_t kUsableFlags = 3;

uint32_t RecordU32(const void* record, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
  return value;
}
int32_t RecordI32(const void* record, size_t offset) { return static_cast<int32_t>(RecordU32(record, offset)); }

ItemValue Value(DriverContext* context, ItemNumber item) { return GetItemValue(context, item); }
bool ChangedSinceSnapshot(DriverContext* context, ItemNumber item) {
  return GetItemValue(context, item) != GetOriginalItemValue(context, item);
}

void SetError(DriverContext* context, int32_t code) { SetContextApiLastError(context, code); }

void ClearIdBit(uint8_t* bitmap, int32_t length, int32_t id) {
  if (bitmap == nullptr || id < 1) return;
  const auto index = static_cast<size_t>(id - 1);
  if (index / 8 >= static_cast<size_t>(length)) return;
  bitmap[index / 8] = static_cast<uint8_t>(bitmap[index / 8] & ~(0x80u >> (index % 8)));
}


// Whether the node's value 0 is excluded or greyed.
struct NodeFlags {
  bool excluded = false;
  bool greyed = false;
};
NodeFlags FlagsOf(DriverContext* context, const ItemNode* node) {
  if (node == nullptr) return {};
  return {IsValueDisabled(node, 0, context) == 1, IsValueRefused(node, 0, context) == 1};
}

bool IsAnyOf(int32_t id, std::initializer_list<int32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool IsItemGatedStatus(int32_t id) {
  if (id == 5) return HasModelFeature(tqdxdrv::kTwoColourFeature) == 0;
  return IsAnyOf(id, {35, 39, 42, 43, 46, 48, 51}) || (id >= 79 && id <= 82);
}
bool IsSharedGatedStatus(int32_t id) { return (id >= 29 && id <= 33) || (id >= 76 && id <= 78); }
bool IsMacroGatedStatus(int32_t id) {
  return IsAnyOf(id, {34, 35, 46, 49, kFirstExtendedId}) || (id >= 38 && id <= 43) || (id >= 265 && id <= 269);
}

// The quality settings are governed by what the sheet chose: one of the
// user's quality sets (not the API's own), applied again whenever the
// settings are opened, or a predefined print quality, whose rules hold the
// resolution again at every merge. A quality setting set beside either
// would not last. The API's own set, or the custom print quality with no
// set in use, leaves the quality settings to the caller.
bool IsQualityGovernedBySheet(DriverContext* context) {
  if (GetItemValue(context, items::tdmUseUserMacro) != 0) return IsUserMacroSelected(context) == 0;
  return GetItemValue(context, items::tdmPrintMacro) != 0;
}

// What the rule gate finds: the status is open, its primary item (or the
// item it needs) is excluded, that is this printer does not have it, or
// the item is only greyed by the other settings.
enum class RuleGate { kOpen, kExcluded, kGreyed };

// The rule gate: a primary item whose value 0 the rules exclude or grey
// stops the set, with the exceptions of the statuses whose record can
// still be honoured.
RuleGate CheckRuleGate(DriverContext* context, const StatusItemRow* row, const void* record) {
  if (row->primary_item == 0) return RuleGate::kOpen;
  const NodeFlags flags = FlagsOf(context, FindItemRuleNode(context, row->primary_item));
  if (!flags.excluded && !flags.greyed) return RuleGate::kOpen;
  const int32_t id = row->id;
  const RuleGate closed = flags.excluded ? RuleGate::kExcluded : RuleGate::kGreyed;
  if (id == 19 && flags.greyed) {
    if (RecordI32(record, offsetof(tqdxdrv::SortRecord, function_switch)) == 0) return closed;
    const NodeFlags sort = FlagsOf(context, FindItemRuleNode(context, items::tdmSortType));
    if (sort.excluded) return RuleGate::kExcluded;
    return sort.greyed ? RuleGate::kGreyed : RuleGate::kOpen;
  }
  if (id == 28 && flags.greyed) return RuleGate::kOpen;
  if (id >= 265 && id <= 269) return RuleGate::kOpen;
  if (id == 15 && IsDuplexLocked(context) != 0) return RuleGate::kOpen;
  if (id == 14 && IsNupKindLocked(context) != 0) return RuleGate::kOpen;
  if (id == 5 && HasModelFeature(tqdxdrv::kTwoColourFeature) != 0) return RuleGate::kOpen;
  return closed;
}

// Whether a constant of the model that can close the status (the
// two-colour feature bit, the model record's variant, the colour-machine
// bit) is in force on this printer.
bool IsClosedByModelConstant(DriverContext* context, int32_t id) {
  const tqdxdrv::StatusClosing* closing = tqdxdrv::FindStatusClosing(id);
  if (closing == nullptr) return false;
  switch (closing->constant) {
    case tqdxdrv::ClosingConstant::kColourFeatureBitClear:
      return HasModelFeature(tqdxdrv::kTwoColourFeature) == 0;
    case tqdxdrv::ClosingConstant::kModelVariant:
      return GetModelVariant(context) == tqdxdrv::kEmulationsRefusedVariant;
    case tqdxdrv::ClosingConstant::kMonochromeMachine:
      return GetItemValue(context, items::tdmMachineTypeColor) == 0;
  }
  return false;
}

// Whether the record asks for exactly what the items hold now, so that the
// set would change nothing. Only statuses whose set writes setting items
// and nothing else answer here; a status whose set also writes printer
// data or the settings ini (job types, the action word, the preview, the
// chapters), runs user code (the setting file, presets, macros) or derives
// items the record does not name (paper sizes, scale, N-up, duplex,
// rotation, resolution, covers, margins, folding) always takes its set.
bool RecordAsksHeldValues(DriverContext* context, const StatusItemRow* row, const void* record) {
  const int32_t id = row->id;
  // A status a constant of the model closes stays closed to every record:
  // its set takes its own path, which refuses it.
  if (IsClosedByModelConstant(context, id)) return false;
  // The record's own version must be one the active API version takes.
  uint32_t given = 0;
  std::memcpy(&given, record, sizeof given);
  if (tqdxdrv::ChooseRecordVersion(id, given, GetActiveApiVersion(), tqdxdrv::RecordUse::Set).version == 0) {
    return false;
  }
  switch (id) {
    case 2: case 3: case 4: case 5: case 6: case 9: case 22: case 23: case 24: case 25: case 27: case 38:
    case 45: case 48: case 49: case 72: case 74: case kFirstExtendedId:
      return PlainValueRecordHeld(context, id, record);
    case 52: case 53: case 265: case 266: case 268:
      return GatedValueRecordHeld(context, id, record);
    case 20: case 21: case 51:
      return SwitchedValueRecordHeld(context, id, record);
    case 39: case 40: case 41: case 42: case 46: case 267: case 269:
      return AdjustedColourRecordHeld(context, id, record);
    case 43:
      return ColourBalanceRecordHeld(context, record);
    case 35:
      return CmykPlanesRecordHeld(context, record);
    case 58:
      return ManualTrayOrientationRecordHeld(context, record);
    case 66:
      return CoverMediaRecordHeld(context, record);
    case 80:
      return PerfectBindRecordHeld(context, record);
    default:
      return false;
  }
}

// A heap block copied from the context, wiped before it is freed: the
// DEVMODE and work sections hold job passwords.
class SectionCopy {
 public:
  SectionCopy() = default;
  SectionCopy(const SectionCopy&) = delete;
  SectionCopy& operator=(const SectionCopy&) = delete;
  ~SectionCopy() { WipeAndFreeDevmodeBlock(data_, size_); }

  bool Take(const uint8_t* source, size_t size) {
    if (source == nullptr || size == 0) return false;
    data_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (data_ == nullptr) return false;
    size_ = size;
    std::memcpy(data_, source, size);
    return true;
  }
  void CopyBack(uint8_t* target) const {
    if (target != nullptr && data_ != nullptr) std::memcpy(target, data_, size_);
  }
  const uint8_t* data() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

size_t ChapterTableBytes(DriverContext* context) {
  const ApiSessionBlock* session = GetApiSession(context);
  const int32_t records =
      session != nullptr && session->chapter_table_records > 0 ? session->chapter_table_records : kChapterTableRecords;
  return static_cast<size_t>(records) * sizeof(ChapterRecord);
}

int32_t BitmapLengthOf(DriverContext* context) {
  const ApiSessionBlock* session = GetApiSession(context);
  return session != nullptr && session->bitmap_length > 0 ? session->bitmap_length
                                                          : StatusBitmapLengthFor(GetActiveApiVersion());
}

void ClearBitmap(uint8_t* changed, int32_t length) {
  if (changed != nullptr && length > 0) std::memset(changed, 0, static_cast<size_t>(length));
}

// ---------------------------------------------------------------- changed-status report

// Whether two chapter tables differ, as the chapter settings see it.
bool ChapterTablesDiffer(DriverContext* context, const uint8_t* before) {
  ChapterRecord* now = GetChapterTable(context);
  if (before == nullptr || now == nullptr) return false;
  ChapterOpRecord op{};
  op.Val0 = reinterpret_cast<intptr_t>(before);
  op.Val1 = reinterpret_cast<intptr_t>(now);
  return ChapterSettingsOp(context, kChapterOpCompareLists, &op) != 0 && op.Val2 == 1;
}

bool IsPairIn(ItemValue now, int32_t asked, std::initializer_list<std::pair<ItemValue, int32_t>> pairs) {
  return std::any_of(pairs.begin(), pairs.end(),
                     [now, asked](const auto& pair) { return pair.first == now && pair.second == asked; });
}

// The status that was set reports itself only when the driver adjusted
// what the record asked; it may report its neighbours.
void ReportSetStatus(DriverContext* context, int32_t id, const void* record, uint8_t* changed, int32_t length,
                     const uint8_t* chapters_before) {
  const auto bytes = static_cast<size_t>(length);
  bool adjusted = false;
  switch (id) {
    case 14:
      adjusted = IsPairIn(Value(context, items::tdmNUPType), RecordI32(record, offsetof(tqdxdrv::NupRecord, layout)),
                          {{1, 3}, {3, 1}, {3, 2}, {129, 130}, {130, 129}, {161, 163}, {163, 161}, {163, 162}});
      break;
    case 15:
      adjusted = IsPairIn(Value(context, items::tdmDuplexType),
                          RecordI32(record, offsetof(tqdxdrv::DuplexRecord, duplex_type)),
                          {{18, 17}, {17, 18}, {17, 19}, {21, 20}, {20, 21}, {20, 22}});
      break;
    case 19:
      adjusted = CapabilityRowOffers(context, kSeparationCycleCapability) &&
                 Value(context, items::tdmExtOutput2SeparationSheet) != 0 &&
                 static_cast<uint32_t>(RecordI32(record, offsetof(tqdxdrv::SortRecord, separation_sheet_cycle))) !=
                     static_cast<uint32_t>(Value(context, items::tdmSeparationSheetCycle));
      break;
    case 67:
      adjusted = static_cast<uint32_t>(RecordI32(record, offsetof(tqdxdrv::ChapterStatusRecord, chapter_switch))) !=
                 static_cast<uint32_t>(Value(context, items::tdmFuncSelectChapter));
      break;
    case 28:
      adjusted =
          GetActiveApiVersion() >= kRotationReportApiVersion && ChangedSinceSnapshot(context, items::tdmRotationMode) &&
          (ChangedSinceSnapshot(context, items::tdmNupLayout) || ChangedSinceSnapshot(context, items::tdmBookLayout));
      break;
    case 66:
      if (ChangedSinceSnapshot(context, items::tdmExtOutput2ReverseCoverOutside)) {
        if (IsItemUsable(context, items::tdmFuncSelectBack, 0, kUsableFlags) != 0) {
          SetIdBit(changed, bytes, 64);
        } else if (IsItemUsable(context, items::tdmFuncSelectReverseCover, 0, kUsableFlags) != 0) {
          SetIdBit(changed, bytes, 65);
        }
      }
      break;
    default:
      break;
  }
  if (adjusted) SetIdBit(changed, bytes, id);
  if (ChapterTablesDiffer(context, chapters_before)) SetIdBit(changed, bytes, 67);
}

// The chapter list lives in the settings ini: a set that changed it (or
// set the chapter status) stores it whether or not the caller asked for
// the changed-status report, so that the next reload does not lose it.
void SaveChangedChapters(DriverContext* context, int32_t id, const uint8_t* chapters_before) {
  if (id == 67 || ChapterTablesDiffer(context, chapters_before)) SaveIniClassFields(context);
}

bool IsTextType(uint32_t type) { return IsAnyOf(static_cast<int32_t>(type), {7, 10, 11, 13, 14, 15}); }
bool IsJobText(ItemNumber item) {
  return IsAnyOf(item, {items::tdmUserID, items::tdmOwnerName, items::tdmMergeFileName, items::tdmDocumentName,
                        items::tdmJOBPassword, items::tdmStoredPassword, items::wdmOvlPath});
}

enum class ItemChange { kSame, kChanged, kJobTextChanged };

ItemChange CompareWithSnapshot(DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = nullptr;
  const ItemValue now = GetItemValue(context, item, &descriptor);
  const ItemValue before = GetOriginalItemValue(context, item);
  if (descriptor != nullptr && IsTextType(TypeCodeOf(descriptor->size_type))) {
    const auto* now_text = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(now));
    const auto* before_text = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(before));
    if (now_text == nullptr || before_text == nullptr) return ItemChange::kSame;
    if (std::memcmp(now_text, before_text, FieldSizeOf(descriptor->size_type)) == 0) return ItemChange::kSame;
    return IsJobText(item) ? ItemChange::kJobTextChanged : ItemChange::kChanged;
  }
  return now == before ? ItemChange::kSame : ItemChange::kChanged;
}

// Whether a changed dependent item of status `status` at matrix index
// `index` is reported.
bool ReportsChangedItem(DriverContext* context, int32_t status, int32_t index, ItemNumber item) {
  const StatusItemMapRow* map = nullptr;
  const ItemNumber switch_item = MapStatusToItem(status, &map);
  if (map != nullptr && switch_item != 0 && switch_item != item) {
    if ((map->flags & 1) != 0) {
      const NodeFlags flags = FlagsOf(context, FindItemRuleNode(context, switch_item));
      if (flags.excluded || flags.greyed) return false;
    }
    if ((map->flags & 2) != 0 && Value(context, switch_item) == 0 &&
        (item == items::tdmCoverType || item == items::tdmMarkPaperType)) {
      return false;
    }
  }
  const ItemNode* node = FindItemRuleNode(context, item);
  const ApiSessionBlock* session = GetApiSession(context);
  if (node == nullptr || session == nullptr || session->dependency_matrix == nullptr) return true;
  const NodeFlags now = FlagsOf(context, node);
  if (now.excluded) return false;
  bool greyed_before = false;
  if (status >= 1 && status <= session->dependency_status_count) {
    const auto position = static_cast<size_t>(status - 1) * kDependencyFlagsPerStatus + static_cast<size_t>(index);
    greyed_before = session->dependency_matrix[position].greyed != 0;
  }
  return !(now.greyed && greyed_before);
}

// Which of the two resolution items status 34 reports; 0 for neither.
enum class ResolutionReport { kNone, kCodeItem, kBothItem };
ResolutionReport ResolutionItemReported(DriverContext* context) {
  if (FindItemRuleNode(context, items::tdmDstResolutionW) == nullptr) return ResolutionReport::kNone;
  const uint16_t type = GetItemUiType(items::tdmDstResolutionW, context);
  const int32_t values = GetItemValueCount(items::tdmDstResolutionW, context);
  if (type == kUiPickOne) return values > 0 ? ResolutionReport::kCodeItem : ResolutionReport::kNone;
  if (type == 8) {
    if ((Value(context, items::tdmDstResolutionW) & 0xFFFF) == 0) return ResolutionReport::kNone;
    return values > 0 ? ResolutionReport::kCodeItem : ResolutionReport::kBothItem;
  }
  return ResolutionReport::kNone;
}

// Walks the dependent items of status `status`; true when one of them marks it.
bool DependentItemsChanged(DriverContext* context, const StatusItemRow& row) {
  const int32_t status = row.id;
  if (status == 18 && !ChangedSinceSnapshot(context, items::tdmFuncSelectMargin)) return false;
  const bool per_object = IsAnyOf(status, {39, 40, 41, 42, 43, 46, 267, 269});
  const ItemValue scale_type = Value(context, items::tdmScaleType);
  for (int32_t index = 0; index < kStatusDependentItems; ++index) {
    const ItemNumber first = row.dependent_items[index];
    if (first == 0) break;
    ItemNumber walk[4] = {first, 0, 0, 0};
    if (per_object) {
      for (int32_t object = 0; object < 3; ++object) walk[object + 1] = RemapAdjustItem(first, object);
    }
    for (const ItemNumber item : walk) {
      if (item == 0) continue;
      if ((item == items::tdmExtOutput2SeparationSheet || item == items::tdmSeparationSheetCycle) &&
          GetActiveApiVersion() < kSeparationItemsApiVersion) {
        continue;
      }
      if (status == 7 && (item == items::dmPaperWidth || item == items::dmPaperLength)) {
        const DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
        const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
        if (devmode != nullptr && devmode->dmPaperLength != 0 && devmode->dmPaperWidth != 0 &&
            (devmode->dmFields & both) == both && ChangedSinceSnapshot(context, item)) {
          return true;
        }
        continue;
      }
      if (status == 11 && scale_type <= 2) {
        if (item == items::tdmScaleV) continue;
        if (item == items::tdmScaleH && scale_type == 2) {
          if (ChangedSinceSnapshot(context, item)) return true;
          continue;
        }
      }
      if (status == 34) {
        const ResolutionReport report = ResolutionItemReported(context);
        if (report == ResolutionReport::kNone) continue;
        if (report == ResolutionReport::kCodeItem && item == items::tdmDstResolutionBoth) continue;
        if (report == ResolutionReport::kBothItem && item == items::tdmDstResolutionW) continue;
      }
      if (status == 18 && item == items::tdmFuncSelectMargin) continue;
      if (status == 265 || status == 268) {
        if (ChangedSinceSnapshot(context, item)) return true;
        continue;
      }
      const ItemChange change = CompareWithSnapshot(context, item);
      if (change == ItemChange::kJobTextChanged) return true;
      if (change == ItemChange::kChanged && ReportsChangedItem(context, status, index, item)) return true;
    }
  }
  return false;
}

void FillChangedStatusBitmap(DriverContext* context, int32_t set_id, const void* record, uint8_t* changed,
                             int32_t length, const uint8_t* chapters_before) {
  ClearBitmap(changed, length);
  const auto report = [&](int32_t status) {
    const StatusItemRow* row = GetStatusRow(status);
    if (row == nullptr || row->enabled == 0) return;
    if (status == set_id) {
      ReportSetStatus(context, status, record, changed, length, chapters_before);
    } else if (DependentItemsChanged(context, *row)) {
      SetIdBit(changed, static_cast<size_t>(length), status);
    }
  };
  for (int32_t status = 1; status <= GetStatusIdLimit(kBaseIdLimit); ++status) report(status);
  for (int32_t status = kFirstExtendedId; status <= GetStatusIdLimit(kExtendedIdLimit); ++status) report(status);
}

// ---------------------------------------------------------------- follow-up actions

void RunJobTypeActions(DriverContext* context, const void* record) {
  const int32_t job_type = RecordI32(record, offsetof(tqdxdrv::JobTypeRecord, job_type));
  const uint32_t flags = RecordU32(record, offsetof(tqdxdrv::JobTypeRecord, field_flags));
  const auto bit = [flags](int n) { return (flags & (1u << n)) != 0; };
  const auto user = [&] {
    if (bit(0)) RunActionsOfEveryNode(context, items::tdmUserID);
  };
  switch (job_type) {
    case 0:
    case 2:
      user();
      break;
    case 1:
      user();
      if (bit(1) || bit(7)) RunActionsOfEveryNode(context, items::tdmJOBPassword);
      break;
    case 3:
      user();
      if (bit(2) || bit(8)) RunActionsOfEveryNode(context, items::tdmStoredPassword);
      if (bit(3)) RunActionsOfEveryNode(context, items::tdmOwnerName);
      if (bit(4)) RunActionsOfEveryNode(context, items::tdmDocumentName);
      break;
    case 5:
      if (bit(5)) RunActionsOfEveryNode(context, items::tdmMergeFileName);
      break;
    case 7:
      if (bit(6)) RunActionsOfEveryNode(context, items::wdmOvlPath);
      break;
    case 8:
      user();
      if (bit(9)) RunActionsOfEveryNode(context, items::tdmDocumentName);
      break;
    case 9:
    case 10: {
      const bool save = job_type == 9;
      user();
      if (bit(save ? 10 : 12)) RunActionsOfEveryNode(context, items::tdmDocumentName);
      if (bit(save ? 11 : 13)) RunActionsOfEveryNode(context, items::tdmStoredPassword);
      if (bit(14)) RunActionsOfEveryNode(context, items::tdmSharedPrnData);
      break;
    }
    default:
      break;
  }
}

void RunFollowUpActions(DriverContext* context, int32_t id, const void* record) {
  const auto run = [context](std::initializer_list<ItemNumber> list) {
    for (const ItemNumber item : list) RunActionsOfEveryNode(context, item);
  };
  switch (id) {
    case 3:
      SetItemValue(context, items::wdmUIStart, 1);
      run({items::tdmMediaType});
      SetItemValue(context, items::wdmUIStart, 0);
      break;
    case 10:
      RunJobTypeActions(context, record);
      break;
    case 11: {
      run({items::tdmScaleType});
      const ItemValue type = Value(context, items::tdmScaleType);
      if (type == 1 || type == 3) {
        if (type == 3) run({items::tdmScaleV});
        run({items::tdmScaleH});
      }
      break;
    }
    case 14:
      run({items::tdmNUPPOSTKind, items::tdmNUPType});
      break;
    case 15:
      run({items::tdmDuplexType});
      break;
    case 19:
      run({items::tdmSortType});
      break;
    case 20:
      run({items::tdmStapleType});
      break;
    case 21:
      run({items::tdmPunchType});
      break;
    case 35:
      run({items::tdmPlaneUseCMYKMagenta, items::tdmPlaneUseCMYKYellow, items::tdmPlaneUseCMYKBlack});
      break;
    case 51:
      run({items::tdmFoldType});
      break;
    case 80:
      run({items::tdmPerfectBindPos});
      break;
    case 81:
      run({items::tdmFunc2SelectCutForeEdge});
      break;
    case 82:
      run({items::tdmFuncSelectFold});
      break;
    case 79:
      if (context->description != nullptr) {
        for (const ItemNode* node = LinkTarget<ItemNode>(context->description->node_list); node != nullptr;
             node = LinkTarget<ItemNode>(node->next)) {
          const auto item = static_cast<ItemNumber>(static_cast<int16_t>(node->item));
          if (IsAnyOf(item,
                      {items::tdmFunc2SelectFoldingPunch, items::tdmFunc2SelectFoldingCorner, items::tdmFoldingType,
                       items::tdmFoldingLongFanType, items::tdmFoldingCustomType, items::tdmFoldingProgramType})) {
            RunItemActions(node, context);
          }
        }
      }
      break;
    case 262:
      SetItemValue(context, items::wdmCtrlWorkPrompt, 1);
      run({items::tdmUseUserMacro, items::tdmPrintMacro, items::tdmBalanceMacro, items::tdmUserPrintMacro});
      SetItemValue(context, items::wdmCtrlWorkPrompt, 0);
      break;
    default:
      break;
  }
}

// A custom size beyond the public fields' range lives in the private
// items only: the public lengths stay empty and the size field stays,
// since lengths cut to 16 bits would name another size.
void ClearPublicCustomSize(DEVMODEW* devmode) {
  devmode->dmPaperSize = static_cast<short>(kCustomPaperSize);
  devmode->dmPaperWidth = 0;
  devmode->dmPaperLength = 0;
  devmode->dmFields = (devmode->dmFields & ~(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
}

// The custom size of the public DEVMODE: width and length set, the size
// field given up.
void WritePublicCustomSize(DEVMODEW* devmode, int32_t width, int32_t length) {
  if (width > kPublicLengthLimit || length > kPublicLengthLimit) {
    ClearPublicCustomSize(devmode);
    return;
  }
  devmode->dmPaperSize = static_cast<short>(kCustomPaperSize);
  devmode->dmPaperWidth = static_cast<short>(width & 0xFFFF);
  devmode->dmPaperLength = static_cast<short>(length & 0xFFFF);
  devmode->dmFields = (devmode->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DM_PAPERSIZE;
}

// ---------------------------------------------------------------- the set

struct SetCall {
  DriverApiHandle handle;
  DriverContext* context;
  HANDLE printer;
  const StatusItemRow* row;
  void* record;
  uint8_t* changed;
  int32_t mode;
  int32_t version_check;
  int32_t bitmap_length;
};

int32_t Refuse(DriverContext* context, int32_t code) {
  SetError(context, code);
  return -1;
}

// Steps after the snapshots: gates, the set operation, propagation, the
// report, the verify operation and the preset reset. -1 on refusal.
int32_t RunGatedSet(const SetCall& call) {
  DriverContext* context = call.context;
  const int32_t id = call.row->id;
  const bool shift_kept = (id == 14 || id == 15) && Value(context, items::tdmFuncSelectMargin) != 0;

  LoadPrinterDataScope(call.printer, 1, context);
  PrepareStatusChange(context, call.row, call.record, call.changed);

  if (IsItemGatedStatus(id) && IsItemUsableForApi(context, call.row->primary_item) == 0) {
    return Refuse(context, kApiErrorIdNotSupported);
  }
  if (IsSharedGatedStatus(id) && IsSharedEnvironmentContext(context) != 0) {
    return Refuse(context, kStatusErrorSharedEnvironment);
  }
  ApiSessionBlock* session = GetApiSession(context);
  if (IsMacroGatedStatus(id) && IsQualityGovernedBySheet(context)) {
    // The nested capability call reuses this call's printer; whatever it
    // leaves in the last error is not this set's answer.
    const int32_t before = session != nullptr ? session->last_error : 0;
    const int32_t offered = ApiGetCaps(call.handle, kMacroCapability, nullptr);
    if (session != nullptr) session->last_error = before;
    if (offered != -1 && offered != 0) return Refuse(context, kStatusErrorMacroSelected);
  }
  if ((id == 70 || id == 71) && GetActiveApiVersion() < kCropCreepApiVersion) {
    return Refuse(context, kApiErrorIdNotSupported);
  }
  // A printer without the status's item refuses it whatever the record
  // asks. A set that asks for exactly what the items hold changes nothing
  // the rules or the other settings could keep the caller from (a value
  // just read, set back): it is taken as it stands, before the greyed
  // checks of the rule gate and of the set operation, and nothing runs
  // after it, so the settings stay exactly as they were.
  const RuleGate gate = CheckRuleGate(context, call.row, call.record);
  if (gate == RuleGate::kExcluded) return Refuse(context, kStatusErrorRefused);
  if (RecordAsksHeldValues(context, call.row, call.record)) {
    ClearBitmap(call.changed, call.bitmap_length);
    return call.version_check == 1 ? call.row->record_version : 0;
  }
  if (gate == RuleGate::kGreyed) return Refuse(context, kStatusErrorRefused);

  const int32_t remembered = session != nullptr ? session->last_error : 0;
  SetError(context, kStatusErrorRefused);
  if (call.row->set(context, id, call.record, call.changed, call.mode) != 1) return -1;
  if (session != nullptr) session->last_error = remembered;

  PropagateStatusChange(context, call.row, call.record, call.changed, call.bitmap_length);
  if (call.changed != nullptr && AskCapabilityRow(context, kShiftReportCapability) == 0) {
    ClearIdBit(call.changed, call.bitmap_length, 18);
  }
  if (call.row->verify != nullptr && call.row->verify(context, id, call.record, call.changed, call.mode) != 1) {
    return Refuse(context, kStatusErrorRefused);
  }
  if (shift_kept && Value(context, items::tdmFuncSelectMargin) == 0) ResetShiftItems(context);
  if (id != 50 && id != 56) SetItemValueMapped(context, items::tdmPresetNo, kNoPreset);
  return call.version_check == 1 ? call.row->record_version : 0;
}

}  // namespace

// ---------------------------------------------------------------- record versions

int32_t CheckSetRecordVersion(int32_t /*id*/, const void* record, int32_t row_version, int32_t mode) {
  if (record == nullptr) return 2;
  const uint32_t asked = RecordU32(record, 0);
  if (static_cast<uint32_t>(row_version) < asked) return mode == kSetModeVersionQuery ? 2 : 1;
  return 0;
}

int32_t CompareRecordVersion(int32_t row_version, uint32_t asked) {
  const auto row = static_cast<uint32_t>(row_version);
  if (asked == 0 || asked == row) return 0;
  return asked < row ? 1 : 2;
}

// ---------------------------------------------------------------- set

void RecomputeStatusDependencyFlags(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr || session->dependency_matrix == nullptr || session->dependency_status_count <= 0) return;
  const int32_t count = session->dependency_status_count;
  std::fill_n(session->dependency_matrix, static_cast<size_t>(count) * kDependencyFlagsPerStatus,
              DependencyFlagEntry{0, 0});
  const auto fill = [&](int32_t status) {
    const StatusItemRow* row = GetStatusRow(status);
    if (row == nullptr || row->enabled == 0 || status > count) return;
    for (int32_t index = 0; index < kStatusDependentItems; ++index) {
      const ItemNumber item = row->dependent_items[index];
      if (item == 0) break;
      const ItemNode* node = FindItemRuleNode(context, item);
      if (node == nullptr) continue;
      const NodeFlags flags = FlagsOf(context, node);
      DependencyFlagEntry& entry =
          session->dependency_matrix[static_cast<size_t>(status - 1) * kDependencyFlagsPerStatus +
                                     static_cast<size_t>(index)];
      entry = {flags.excluded ? 1 : 0, flags.greyed ? 1 : 0};
    }
  };
  for (int32_t status = 1; status <= GetStatusIdLimit(kBaseIdLimit); ++status) fill(status);
  for (int32_t status = kFirstExtendedId; status <= GetStatusIdLimit(kExtendedIdLimit); ++status) fill(status);
}

void PrepareStatusChange(DriverContext* context, const StatusItemRow* /*row*/, const void* /*record*/,
                         uint8_t* /*changed*/) {
  if (context == nullptr || context->state == nullptr || context->state->original_devmode == nullptr) return;
  FreeOriginalDevmodeLists(context);
  SnapshotOriginalDevmode(context);
  RecomputeStatusDependencyFlags(context);
}

void PropagateStatusChange(DriverContext* context, const StatusItemRow* row, const void* record, uint8_t* changed,
                           int32_t changed_length) {
  if (context == nullptr || row == nullptr || context->state == nullptr ||
      context->state->original_devmode == nullptr) {
    return;
  }
  const bool ui_mode_change = Value(context, items::tdmUIModeChange) == 1;
  if (ui_mode_change) SetItemValue(context, items::tdmUIModeChange, 0);
  SectionCopy chapters_before;
  const auto* table = reinterpret_cast<const uint8_t*>(GetChapterTable(context));
  if (table != nullptr && !chapters_before.Take(table, ChapterTableBytes(context))) {
    if (ui_mode_change) SetItemValue(context, items::tdmUIModeChange, 1);
    return;
  }
  const int32_t id = row->id;
  RunActionsOfEveryNode(context, row->primary_item);
  RunFollowUpActions(context, id, record);

  ApiSessionBlock* session = GetApiSession(context);
  WriteViewedFieldToStore(context->printer, context, items::tdmPrnMethod,
                          session != nullptr ? &session->stored_fields : nullptr);

  DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
  const bool custom_before = Value(context, items::dmPaperSize) == kCustomPaperSize;
  const auto width = static_cast<int32_t>(Value(context, items::dmPaperWidth));
  const auto length = static_cast<int32_t>(Value(context, items::dmPaperLength));
  if (devmode != nullptr) {
    SyncPublicFieldsFromItems(devmode, context, 3);
    if (id == 7 && record != nullptr &&
        RecordI32(record, offsetof(tqdxdrv::PaperSizeRecord, paper_size)) == static_cast<int32_t>(kCustomPaperSize)) {
      // The record's display lengths in the public members' tenths of a
      // millimetre.
      WritePublicCustomSize(
          devmode,
          DisplayLengthToTenthMillimetres(context, RecordI32(record, offsetof(tqdxdrv::PaperSizeRecord, width))),
          DisplayLengthToTenthMillimetres(context, RecordI32(record, offsetof(tqdxdrv::PaperSizeRecord, length))));
    } else if (custom_before && Value(context, items::dmPaperSize) == kCustomPaperSize) {
      if (Value(context, items::tdmFuncSelectFreeShortOver) != 0) {
        ClearPublicCustomSize(devmode);
      } else {
        WritePublicCustomSize(devmode, width, length);
      }
    }
  }
  if (id == 35 && GetActiveApiVersion() < kWideBitmapApiVersion) SetItemValue(context, items::tdmUseUserMacro, 1);
  ReapplyDuplexStapleState(context, nullptr);
  SendChapterRecheckEvent(context);
  if (changed != nullptr) FillChangedStatusBitmap(context, id, record, changed, changed_length, chapters_before.data());
  SaveChangedChapters(context, id, chapters_before.data());
  if (ui_mode_change) SetItemValue(context, items::tdmUIModeChange, 1);
}

int32_t DispatchSetStatus(DriverApiHandle handle, int32_t id, void* record, uint8_t* changed, int32_t mode) {
  DriverContext* context = FindApiHandleContext(handle);
  if (context == nullptr) return -1;
  const StatusItemRow* row = GetStatusRow(id);
  if (row == nullptr) return Refuse(context, kApiErrorGeneralFailure);
  if (row->enabled == 0) return Refuse(context, kApiErrorIdNotSupported);
  if (record == nullptr) return Refuse(context, kStatusErrorNoRecord);
  if (row->set == nullptr) return Refuse(context, kApiErrorGeneralFailure);

  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW full_access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenContextPrinter(context, &printer, &full_access) == 0 && OpenContextPrinter(context, &printer, nullptr) == 0) {
    return Refuse(context, kApiErrorGeneralFailure);
  }
  const int32_t version_check = CheckSetRecordVersion(id, record, row->record_version, mode);
  if (version_check == 2) {
    CloseContextPrinter(context, printer);
    return row->record_version;
  }

  const int32_t bitmap_length = BitmapLengthOf(context);
  int32_t result = -1;
  {
    ApiSessionBlock* session = GetApiSession(context);
    // The merges of the call name the DEVMODE's form after each step; the
    // spooler's forms are listed once for all of them, and not at all when
    // the paper is one of the built-in forms the handle kept.
    SpoolerFormsScope forms_scope(session != nullptr ? &session->built_in_forms : nullptr);
    // The loads of the set read the stored fields its status touches, and
    // any other only when the handle cannot vouch for it.
    std::vector<ItemNumber> found;
    const std::vector<ItemNumber>* touched = &found;
    if (session != nullptr) {
      if (session->touched_fields_of != context->description) {
        session->touched_fields.clear();
        session->touched_fields_of = context->description;
      }
      const auto [entry, added] = session->touched_fields.try_emplace(id);
      if (added) entry->second = StoredFieldsTouchedBySet(context, row);
      touched = &entry->second;
    } else {
      found = StoredFieldsTouchedBySet(context, row);
    }
    // A file of the store that another program changed since the handle
    // last read it makes the handle vouch for no field.
    if (session != nullptr) RenewStoreWitness(context, &session->stored_fields);
    StoredFieldSelection selection{*touched, SetReloadsEveryStoredField(id),
                                   session != nullptr ? &session->stored_fields : nullptr};
    ScopedStoredFieldSelection narrowed(context, session != nullptr ? &selection : nullptr);
    // The snapshots live until the end of the call and are wiped when they go.
    SectionCopy devmode_before;
    SectionCopy work_before;
    SectionCopy chapters_before;
    const auto* chapters = reinterpret_cast<const uint8_t*>(GetChapterTable(context));
    if (devmode_before.Take(GetContextDevmode(context), GetDevmodeSize()) &&
        work_before.Take(GetWorkSection(context), GetWorkSectionSize()) &&
        (chapters == nullptr || chapters_before.Take(chapters, ChapterTableBytes(context)))) {
      result = RunGatedSet({handle, context, printer, row, record, changed, mode, version_check, bitmap_length});
      if (result == -1) {
        devmode_before.CopyBack(GetContextDevmode(context));
        ClearBitmap(changed, bitmap_length);
        work_before.CopyBack(GetWorkSection(context));
        ClearBitmap(changed, bitmap_length);
        SaveIniClassFields(context);
        if (chapters != nullptr) {
          chapters_before.CopyBack(reinterpret_cast<uint8_t*>(GetChapterTable(context)));
          SaveIniClassFields(context);
        }
      }
    }
  }
  CloseContextPrinter(context, printer);
  return result;
}

// ---------------------------------------------------------------- read

int32_t DispatchGetStatus(DriverApiHandle handle, int32_t id, void* record, uint32_t version) {
  DriverContext* context = FindApiHandleContext(handle);
  if (context == nullptr) return -1;
  const StatusItemRow* row = GetStatusRow(id);
  if (row == nullptr) return Refuse(context, kApiErrorGeneralFailure);
  if (row->enabled == 0) return Refuse(context, kApiErrorIdNotSupported);
  if (row->read == nullptr) return -1;

  HANDLE printer = nullptr;
  if (OpenContextPrinter(context, &printer, nullptr) == 0) return Refuse(context, kApiErrorGeneralFailure);
  ApiSessionBlock* session = GetApiSession(context);
  const int32_t remembered = session != nullptr ? session->last_error : 0;
  SetError(context, kApiErrorGeneralFailure);
  // Version 0 asks for the newest record the active API version carries;
  // the read fills that version and the record names it.
  if (version == 0) version = tqdxdrv::NewestRecordVersionAt(id, GetActiveApiVersion());
  const int32_t compared = CompareRecordVersion(row->record_version, version);
  int32_t result = -1;
  if (compared == 2) {
    SetError(context, kStatusErrorNewerRecord);
  } else {
    result = row->read(context, id, record, version);
    if (result != -1) {
      // The version field is written only after a successful read.
      if (record != nullptr) {
        const uint32_t written = compared == 1 ? version : static_cast<uint32_t>(row->record_version);
        std::memcpy(record, &written, sizeof written);
      }
      if (session != nullptr) session->last_error = remembered;
    }
  }
  CloseContextPrinter(context, printer);
  return result;
}

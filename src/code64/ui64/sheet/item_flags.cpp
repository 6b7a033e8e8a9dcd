// The one-time preparation of a context's item and page tables before its
// controls are bound: attribute and event bits of the items, behaviour bits
// of the controls, controls that share another control's item, items that
// are views of another item's storage, and the process-wide copies of the
// colour-balance and watermark records with their numbers turned into item
// numbers. Every step works on the context's own copies of the tables; a
// page, control, item or record that a step names and the context lacks
// leaves that step undone.
#include "code64/ui64/sheet/item_flags.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/ui64/sheet/control_types.h"
#include "item_numbers.h"

namespace {

// Item attribute bits.
constexpr uint64_t kAttributeRefillEvents = 0x1030000;  // events 0x10000, 0x20000 and 0x1000000
constexpr uint64_t kAttributeOptionEvent = 0x100000;
constexpr uint64_t kAttributeLength = 0x80000000;
constexpr uint64_t kAttributeSignedLength = 0xC0000000;

// Control flags that replace the whole word.
constexpr uint32_t kFlagsOptionRefill = 0x100000;
constexpr uint32_t kFlagsEventA = 0x10000;
constexpr uint32_t kFlagsEventB = 0x20000;
constexpr uint32_t kFlagsEventC = 0x1000000;

// The preset-membership field of an item's state: value 1.
constexpr uint64_t kStatePresetMember = 0x04;

// Controls.
constexpr uint16_t kControlPresetIconList = 2001;
constexpr uint16_t kControlPresetCombo = 2036;
constexpr uint16_t kControlWatermarkPicture = 2039;
constexpr uint16_t kControlPresetList = 2139;
constexpr uint16_t kControlPresetName = 2145;
constexpr uint16_t kControlPresetComment = 2146;
constexpr uint16_t kControlBalancePicture = 2249;
constexpr uint16_t kControlHeaderFooterText = 2667;

constexpr int32_t kFeatureGroupNotices = 2;

struct PageControl {
  uint16_t page_id;
  uint16_t control_id;
};

bool Contains(std::initializer_list<uint16_t> list, uint16_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

DialogItem* ControlOn(DriverContext* context, uint16_t page_id, uint16_t control_id) {
  PageDescriptor* page = FindDialogPage(context, page_id);
  return page != nullptr ? FindDialogItem(context, page, control_id) : nullptr;
}

// The item a control names through its symbol (the binding has not run).
ItemDescriptor* ItemOf(DriverContext* context, const DialogItem* control) {
  return control != nullptr ? FindItemBySymbol(context, static_cast<uint16_t>(control->symbol_id)) : nullptr;
}

ItemDescriptor* ItemOf(DriverContext* context, PageControl where) {
  return ItemOf(context, ControlOn(context, where.page_id, where.control_id));
}

template <typename Visit>
void ForEachControl(DriverContext* context, Visit visit) {
  PageTable* table = context->pages;
  if (table == nullptr || table->pages == nullptr) return;
  for (int p = 0; p < table->count; ++p) {
    PageDescriptor& page = table->pages[p];
    for (int i = 0; i < page.item_count; ++i) {
      if (DialogItem* control = GetDialogItemAt(&page, i)) visit(page, *control);
    }
  }
}

// Step 1: attribute and event bits of every item.
void SetItemAttributes(DriverContext* context) {
  ItemTable* table = context->items;
  if (table == nullptr || table->rows == nullptr) return;
  for (int i = 0; i < table->count; ++i) {
    ItemDescriptor& row = table->rows[i];
    row.events = 0;
    const auto item = static_cast<ItemNumber>(row.item);
    const bool refills =
        Contains({items::dmOrientation, items::dmPaperSize, items::dmDefaultSource, items::tdmOutPaperSize,
                  items::tdmMediaType, items::tdmFuncSelectScale, items::tdmFuncSelectNup,
                  items::tdmFuncSelectDuplex, items::tdmFuncSelectFold, items::tdmNUPPOSTKind, items::tdmDuplexType,
                  items::tdmPrnMethod, items::tdmFoldType, items::tdmMemoryType, items::tdmSourceOptionTypeDuplex,
                  items::tdmSourceOptionTypeLCT1, items::tdmSourceOptionTypeBank, items::tdmSourceOptionTypeManual,
                  items::tdmSourceOptionType1Step, items::tdmOutputOptionTypeRemote,
                  items::tdmOutputOption3TypeFoldingUnit, items::tdmOutputOption4Type0},
                 item) ||
        (item >= 10047 && item <= 10049) || (item >= 10056 && item <= 10059) || (item >= 10066 && item <= 10070) ||
        (item >= items::tdmTrayOrient0 && item <= 10206);
    if (refills) row.events |= kAttributeRefillEvents;
    if (Contains({items::tdmShiftMarginX, items::tdmShiftMarginY, items::tdmMarginOdd, items::tdmMarginEven,
                  items::tdmPosCutForeEdge, items::tdmCreepMarginInside, items::tdmCreepMarginOutside,
                  items::tdmCutPosHead, items::tdmCutPosTail, items::tdmCutPosFore, items::tdmCutPosWidth},
                 item)) {
      row.events |= kAttributeLength;
    }
    if (Contains({items::tdmAjstPosVer, items::tdmAjstPosHor, items::tdmCutPosAdjst}, item)) {
      row.events |= kAttributeSignedLength;
    }
    if (item == items::tdmOutputOptionTypeRemote || item == items::tdmOutputOptionTypeHDD) {
      row.events |= kAttributeOptionEvent;
    }
  }
}

// Step 2: behaviour bits of the controls.
void SetControlFlags(DriverContext* context) {
  const bool document_sheet = GetItemValue(context, items::tdmPropertyType) == 0;
  const bool notices = IsFeatureGroupEnabled(context, kFeatureGroupNotices, 0) != 0;
  ForEachControl(context, [&](const PageDescriptor& page, DialogItem& control) {
    const uint16_t id = control.control_id;
    switch (id) {
      case 2032:
      case 2041: control.flags = kFlagsOptionRefill; break;
      case 2100: control.flags = kFlagsEventA; break;
      case 2102: control.flags = kFlagsEventB; break;
      case 2895: control.flags = kFlagsEventC; break;
      default: break;
    }
    if (Contains({2038, 2080, 2097, 2115, 2715, 2923, 3115}, id)) control.flags |= kDialogItemSavePresetButton;
    if (Contains({2263, 2266, 2269, 2272, 2274, 2276, 2322, 2325, 2328, 2344, 2419,
                  2421, 2470, 2602, 2649, 2935, 2953, 2956, 2965, 3031, 3034, 3037},
                 id)) {
      control.flags |= kDialogItemNoArrowSteps;
    }
    if (Contains({2341, 2586}, id)) control.flags |= kDialogItemPathLimit;
    if (Contains({2243, 2423, 2532, 2988, 2996, 2999, 3003, 3006, 3058, 3059, 3107, 3235}, id) ||
        (id == kControlHeaderFooterText && page.page_id == kPageHeaderFooterText)) {
      control.flags |= kDialogItemKeepBlanks;
    }
    if (document_sheet && ((page.page_id == kPageVersion && id == 2361) || (page.page_id == kPageVersion2 && id == 3085))) {
      control.flags |= kDialogItemGesture;
    }
    const uint16_t type = control.control_type;
    if (type == kControlTypeIconList && Contains({2085, 2087, 2100, 2102, 2895, 2941, 2457}, id)) {
      control.flags |= kDialogItemPictureEntries;
    }
    if (IsListControlType(type) &&
        Contains({2164, 2036, 2078, 2095, 2921, 3112, 2109, 2713, 2134, 2384}, id)) {
      control.flags |= kDialogItemNoStateRefill;
    }
    if (notices && page.page_id == kPageLimitation && control.notice_string_id != 0) {
      control.runtime_flags |= kRuntimeNoticeWhileGreyed;
    }
  });
}

// Step 3: the preset lists show tdmPresetNo through the preset map.
void SetPresetValueMaps(DriverContext* context) {
  for (ItemDescriptor* item :
       {FindItem(context, items::tdmPresetNo), ItemOf(context, PageControl{kPageMaintenance, kControlPresetList})}) {
    if (item != nullptr && item->side != nullptr) item->side->value_map = GetPresetValueMap();
  }
}

// The target control takes the source control's symbol, so that the
// binding gives it the source's item.
void ShareSymbol(DriverContext* context, PageControl source, PageControl target) {
  const DialogItem* from = ControlOn(context, source.page_id, source.control_id);
  DialogItem* to = ControlOn(context, target.page_id, target.control_id);
  if (from != nullptr && to != nullptr) to->symbol_id = from->symbol_id;
}

// Step 5: the preset name and comment belong to every preset.
void MarkPresetMembers(DriverContext* context) {
  for (uint16_t control_id : {kControlPresetName, kControlPresetComment}) {
    if (ItemDescriptor* item = ItemOf(context, PageControl{kPageMaintenance, control_id})) {
      item->state = (item->state & ~kStatePresetMask) | kStatePresetMember;
    }
  }
}

// The target item reads and writes the source item's bytes: the offset
// alone, or with `whole` the size/type word (type, size and DEVMODE
// section) too.
void ShareStorage(const ItemDescriptor* source, ItemDescriptor* target, bool whole) {
  if (source == nullptr || target == nullptr) return;
  target->offset = source->offset;
  if (whole) target->size_type = source->size_type;
}

// The two process-wide record copies. Every context of the process
// computes the same bytes from the static tables and writes them here, so
// a context never sees another's content: the copy is written under the
// lock and only when its bytes differ, which makes every later write a no-op.
std::mutex g_record_copy_lock;
ExtraRecordKind1 g_balance_record{};
ExtraRecordKind8 g_watermark_record{};
static_assert(sizeof(ExtraRecordKind1) == 18);
static_assert(sizeof(ExtraRecordKind8) == 30);

template <typename Record>
void PublishRecord(Record* shared, const Record& computed) {
  std::lock_guard hold(g_record_copy_lock);
  if (std::memcmp(shared, &computed, sizeof(Record)) != 0) std::memcpy(shared, &computed, sizeof(Record));
}

// Step 8: the colour-balance picture names the items of six controls; an
// empty word stands for the default item of its position.
void PrepareBalanceRecord(DriverContext* context) {
  DialogItem* picture = ControlOn(context, kPageUserBalance, kControlBalancePicture);
  if (picture == nullptr || picture->extra == &g_balance_record) return;
  const auto* source = static_cast<const ExtraRecordKind1*>(GetControlExtraByKind(picture, kExtraBalance));
  if (source == nullptr) return;
  constexpr ItemNumber kDefaults[6] = {items::tdmBrightness,    items::tdmContrast,       items::tdmSaturation,
                                       items::tdmColorBalanceR, items::tdmColorBalanceG, items::tdmColorBalanceB};
  ExtraRecordKind1 computed = *source;
  for (int i = 0; i < 6; ++i) {
    const uint16_t control_id = source->control_ids[i];
    if (control_id == 0) {
      computed.control_ids[i] = kDefaults[i];
      continue;
    }
    // A control that names no item leaves the word 0: it then stands for
    // no item.
    const ItemDescriptor* item = ItemOf(context, FindDialogItem(context, nullptr, control_id));
    computed.control_ids[i] = item != nullptr ? static_cast<uint16_t>(item->item) : 0;
  }
  PublishRecord(&g_balance_record, computed);
  picture->extra = &g_balance_record;
}

// Step 9: the watermark pictures name items by symbol; word 2 is always
// the watermark font name.
void PrepareWatermarkRecord(DriverContext* context) {
  DialogItem* picture = ControlOn(context, kPageBasic, kControlWatermarkPicture);
  if (picture == nullptr) return;
  if (picture->extra != &g_watermark_record) {
    const auto* source = static_cast<const ExtraRecordKind8*>(GetControlExtraByKind(picture, kExtraWatermark));
    if (source == nullptr) return;
    ExtraRecordKind8 computed = *source;
    for (int word = 0; word < 14; ++word) {
      if (word == 1) {
        computed.words[word] = items::wdmWmFontName;
        continue;
      }
      if (source->words[word] == 0) continue;
      // A symbol that names no item leaves the word 0.
      const ItemDescriptor* item = FindItemBySymbol(context, source->words[word]);
      computed.words[word] = item != nullptr ? static_cast<uint16_t>(item->item) : 0;
    }
    PublishRecord(&g_watermark_record, computed);
  }
  for (DialogItem* control : {ControlOn(context, kPagePreset, kControlPresetIconList),
                              ControlOn(context, kPageMaintenance, kControlPresetList)}) {
    if (control != nullptr) control->extra = &g_watermark_record;
  }
  ForEachControl(context, [](const PageDescriptor&, DialogItem& control) {
    if (control.control_id == kControlWatermarkPicture) control.extra = &g_watermark_record;
  });
}

}  // namespace

const ValueMapRow* GetPresetValueMap() {
  static constexpr ValueMapRow kPresetValueMap[] = {
      {-1, 118}, {0, 119},  {1, 120},  {2, 121},  {3, 122},  {4, 123},  {5, 124},  {6, 125}, {7, 126},
      {8, 127},  {9, 128},  {10, 129}, {11, 130}, {12, 131}, {13, 132}, {14, 133}, {15, 134}, {0, 0},
  };
  return kPresetValueMap;
}

void InitItemFlags(DriverContext* context) {
  if (context == nullptr) return;
  SetItemAttributes(context);
  SetControlFlags(context);
  SetPresetValueMaps(context);

  // Step 4: the preset combo of every page shows the basic page's item.
  const PageControl preset_combo{kPageBasic, kControlPresetCombo};
  for (PageControl target : {PageControl{kPageEdit, 2078}, PageControl{kPageFinish, 2095},
                             PageControl{kPageMasterPrint, 2921}, PageControl{kPageMasterPrint2, 3112},
                             PageControl{kPageOthers, 2109}, PageControl{kPageCoverMark, 2713}}) {
    ShareSymbol(context, preset_combo, target);
  }

  MarkPresetMembers(context);

  // Step 6: the preset-name edits of the pages are views of the name.
  const ItemDescriptor* preset_name = ItemOf(context, PageControl{kPageMaintenance, kControlPresetName});
  for (PageControl target : {PageControl{kPageBasic, 2388}, PageControl{kPageEdit, 2389},
                             PageControl{kPageFinish, 2390}, PageControl{kPageMasterPrint, 2924},
                             PageControl{kPageMasterPrint2, 3113}, PageControl{kPageOthers, 2391},
                             PageControl{kPageCoverMark, 2733}}) {
    ShareStorage(preset_name, ItemOf(context, target), false);
  }

  // Step 7: the save dialogs edit the preset name and comment.
  ShareSymbol(context, {kPageMaintenance, kControlPresetName}, {kPagePreset, 2408});
  ShareSymbol(context, {kPageMaintenance, kControlPresetName}, {kPageSavePreset, 2452});
  ShareSymbol(context, {kPageMaintenance, kControlPresetComment}, {kPageSavePreset, 2453});
  ShareSymbol(context, {kPageUserQuality, 2281}, {kPageSaveUser, 2455});

  PrepareBalanceRecord(context);
  PrepareWatermarkRecord(context);

  // Step 10: the font lists of the TrueType pages.
  ShareSymbol(context, {kPageUserSubstitution, 2289}, {kPageUserSubstitution, 2385});
  ShareSymbol(context, {kPageSubstitution, 2380}, {kPageSubstitution, 2385});
  ShareSymbol(context, {kPageUserSubstitution, 2290}, {kPageUserSubstitution, 2384});
  ShareSymbol(context, {kPageSubstitution, 2382}, {kPageSubstitution, 2384});

  // Step 11: the custom-size page's second set of fields.
  for (auto [target, source] : {std::pair<uint16_t, uint16_t>{2392, 2220}, {2393, 2221}, {2394, 2224}, {2395, 2225}}) {
    ShareStorage(ItemOf(context, PageControl{kPageFreeSize, source}), ItemOf(context, PageControl{kPageFreeSize, target}),
                 true);
  }

  // Step 12: items that are another item under a second name.
  for (auto [target, source] : {std::pair<ItemNumber, ItemNumber>{items::wdmNUPType, items::tdmNUPType},
                                {items::wdmDuplexType, items::tdmDuplexType},
                                {items::wdmPunchType, items::tdmPunchType},
                                {items::wdmStapleType, items::tdmStapleType},
                                {items::wdmFoldType, items::tdmFoldType},
                                {items::wdmCopyProtectTileMask, items::tdmCopyProtectTileMask},
                                {items::wdmPaperFreeSizeOrient2, items::tdmPaperFreeSizeOrient},
                                {items::wdmPaperFreeSizeOrient3, items::tdmPaperFreeSizeOrient},
                                {items::wdmPrintFreeSizeOrient2, items::tdmPrintFreeSizeOrient},
                                {items::wdmPrintFreeSizeOrient3, items::tdmPrintFreeSizeOrient},
                                {items::wdmFreeSizeOrient2, items::wdmFreeSizeOrient},
                                {items::wdmFreeSizeOrient3, items::wdmFreeSizeOrient}}) {
    ShareStorage(FindItem(context, source), FindItem(context, target), true);
  }
}

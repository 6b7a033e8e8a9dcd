/*
 * Serves a handle's DEVMODE by bringing the context's working buffer into the requested state and
 * then copying its leading section out. GetApiDevmode picks one of three sources, GetApiDevmodeEx
 * adds the merge of a caller's block, and these paths share the quick flag step, the optional
 * refreshes and the duplex and staple merge. They all change the context's own settings, so a call
 * that only asks for the size still has those effects. The quality snapshot lives in the session
 * block beside the working buffer and has the same layout. The paper limit functions also write:
 * they derive the paper items before they test them.
 */
#include "code64/exclude/support/api_devmode.h"
#include "code64/common/store/paper_change.h"

#include <array>
#include <cstring>

#include "code64/common/core/api_session.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/store/preset_pruning.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_sections.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/other/api_support.h"
#include "item_numbers.h"
#include "platform/win32.h"

namespace {

// The flags that choose a source. Flag 8 is left out, so GetApiDevmode rejects it when none of
// these three is set.
constexpr uint32_t kServedFlags = kApiDevmodeDefaults | kApiDevmodeStored | kApiDevmodeCurrent;
constexpr int32_t kNotificationMinimumVersion = 10;
constexpr int32_t kPruneMinimumVersion = 11;
constexpr int32_t kQualityPlanesBelowVersion = 6;
constexpr int32_t kPendingQuickEvent = 0x4000000;
constexpr int32_t kLockFeatureGroup = 2;
// The job items every DEVMODE served by the API carries.
constexpr uint32_t kApiJobItemMask = 0x789F;
// The merges of the API: the context's own DEVMODE section again, or a
// caller's DEVMODE.
constexpr uint32_t kMergeOwnSection = 0x2260000A;
constexpr uint32_t kMergeCallerSource = 0x2220000A;
// User quality sets 0-7 as tdmUserPrintMacro stores them.
constexpr int32_t kFirstUserQualitySet = 32;
constexpr int32_t kLastUserQualitySet = 39;
// The print macro that asks for the current settings to be kept as quality
// set 128.
constexpr int32_t kCurrentSettingsMacro = 160;
constexpr int32_t kCurrentSettingsQualitySet = 128;
constexpr std::array<ItemNumber, 4> kPlaneItems = {items::tdmPlaneUseCMYKCyan, items::tdmPlaneUseCMYKMagenta,
                                                   items::tdmPlaneUseCMYKYellow, items::tdmPlaneUseCMYKBlack};

// The model whose paper and duplex limits ask for 600 dpi, and that
// resolution as dots and as its resolution code.
constexpr int32_t kFixedResolutionModel = 130;
constexpr int32_t kFixedResolution = 600;
constexpr int32_t kFixedResolutionCode = 3;
constexpr int32_t kDuplexLimitedResolutionCode = 4;
constexpr int32_t kMemoryWithCfUnit = 160;
constexpr int32_t kMemoryWithoutCfUnit = 32;
constexpr int64_t kMaxPaperDots = 30708;
constexpr uint16_t kPaperLimitCondition = 886;

int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

void SetError(DriverContext* context, int32_t code) { SetContextApiLastError(context, code); }

DEVMODEW* PublicDevmode(DriverContext* context) { return reinterpret_cast<DEVMODEW*>(context->devmode); }

// Zeroed memory from the process heap, the same heap WipeAndFreeDevmodeBlock returns it to. The
// result is null when the allocation fails, which the caller has to test.
uint8_t* AllocDevmodeBlock(size_t size) {
  return static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
}

// The administrator's locked defaults brought in line: the printer's default
// section of the settings ini, or the printer-data copy when the section
// cannot be loaded, written to both; the working DEVMODE stays as it was.
void SyncLockDefaultSection(DriverContext* context) { RefreshDefaultSection(context); }

// Step "refresh": bidirectional data, the print-notification provider and
// the preset list, each as its flag and the active version allow.
void RefreshForFlags(DriverContext* context, uint32_t flags, bool with_bidi) {
  // ServeCurrent passes false for with_bidi, so the bidi flag has no effect when the current
  // settings are served.
  if (with_bidi && (flags & kApiDevmodeRefreshBidi) != 0) {
    if (IsBidiIniFlagSet(context) != 0) LoadBidiIniData(context);
    QueryDeviceConfigurationSilent(context);
  }
  const int32_t version = GetActiveApiVersion();
  if ((flags & kApiDevmodeAskNotification) != 0 && version >= kNotificationMinimumVersion) {
    QueryPrintNotification(context, 1);
  }
  if ((flags & kApiDevmodePrunePresets) != 0 && version >= kPruneMinimumVersion) PrunePresetList(context, 0);
}

// tdmDstResolutionW is a plain number with a nonzero value: the resolution
// is typed in rather than chosen from a list.
bool IsTypedResolution(DriverContext* context) {
  const ItemNode* node = GetItemNode(items::tdmDstResolutionW, context);
  // The node is tested first so that a description without this item counts as not typed. The
  // value count in the next line separates a free number from a numeric item that also lists its
  // values.
  if (node == nullptr || GetItemUiType(items::tdmDstResolutionW, context) != kUiNumeric) return false;
  return Value(context, items::tdmDstResolutionW) != 0 && GetItemValueCount(items::tdmDstResolutionW, context) <= 0;
}

// Serves flag 1 (driver defaults).
void ServeDefaults(DriverContext* context, uint32_t flags) {
  SetError(context, kApiErrorNone);
  // Both the feature group and the lock itself must be on. Locked defaults skip the rebuild here
  // and the printer data, locale paper and merge steps further down, while the refresh step runs
  // in either case.
  const bool locked_defaults =
      IsFeatureGroupEnabled(context, kLockFeatureGroup, 0) != 0 && IsLockDefaultEnabled(context) != 0;
  if (locked_defaults) {
    SyncLockDefaultSection(context);
  } else {
    SetDevmodeDefaults(context);
    SelectOsKind(context);
    ApplyQuickDevmodeFlags(context, flags);
    FreeFontTables(context);
    ReloadPrinterSettings(context);
  }
  RefreshForFlags(context, flags, true);
  if (!locked_defaults) {
    LoadPrinterDataScope(context->printer, 1, context);
    PullJobControlStrings(context, kApiJobItemMask);
    ApplyLocaleDefaultPaper(context);
    SelectDefaultDocumentPaper(context);
    ReapplyDuplexStapleState(context, nullptr);
  }
}

// Serves flag 2 (the printer's stored settings): the working DEVMODE is
// built anew. False when no new buffer could be had.
bool ServeStored(DriverContext* context, uint32_t flags) {
  SetError(context, kApiErrorNone);
  FreeFontTables(context);
  // The new buffer is obtained before the old one is released. When this fails, context->devmode
  // still points at the old block and the handle keeps a valid buffer.
  uint8_t* fresh = InitSessionDevmode(context, kContextFull);
  if (fresh == nullptr) return false;
  // The wipe covers the whole private buffer, which is more than the section HandOut copies, so
  // GetDevmodeBufferSize is used here and not GetDevmodeSize.
  WipeAndFreeDevmodeBlock(context->devmode, GetDevmodeBufferSize());
  context->devmode = fresh;
  ReloadPrinterSettings(context);
  // Runs after the reload because the quick step may read the user macro items to take over plane
  // choices, and those have to come from the new buffer.
  ApplyQuickDevmodeFlags(context, flags);
  RefreshForFlags(context, flags, true);
  ResetShiftDefaults(context);
  if (Value(context, items::tdmFuncSelectMargin) == 0) ResetShiftItems(context);
  PullJobControlStrings(context, kApiJobItemMask);
  // Both items describe the running environment, so they are set after the reload and replace
  // whatever the stored settings held.
  SetItemValue(context, items::tdmTSE, IsSharedEnvironment(context->printer) != 0 ? 1 : 0);
  SetItemValue(context, items::tdmAdmin, IsUserAdmin() != 0 ? 1 : 0);
  ReapplyDuplexStapleState(context, nullptr);
  return true;
}

// Serves flag 4 (the handle's current settings).
void ServeCurrent(DriverContext* context, uint32_t flags) {
  // The whole flag word is passed on. Flag 4 makes the quick step leave the user macro items
  // alone, so the quality set in use survives this path.
  ApplyQuickDevmodeFlags(context, flags);
  RefreshForFlags(context, flags, false);
  if (IsTypedResolution(context)) RunDstResolutionActions(context);
  // On model 130 this test also derives the paper items again from the public fields, so it is
  // more than a query and its place in the order matters.
  if (NeedsFixedResolution600(context) != 0) {
    SetItemValue(context, items::tdmDstResolutionW, kFixedResolution);
    SetItemValue(context, items::tdmDstResolutionH, kFixedResolution);
    SetItemValue(context, items::tdmDstResolutionBoth, kFixedResolutionCode);
    // The three items were changed behind the public DEVMODE fields. This carries the change over
    // to them before the merge below reads the section as its source.
    SyncPublicFieldsFromItems(PublicDevmode(context), context, 3);
  }
  ReapplyDuplexStapleState(context, nullptr);
  // Done last so that quality set 128 receives the settings after the resolution change and the
  // merge, as the caller gets them.
  if (Value(context, items::tdmUseUserMacro) == 1 && Value(context, items::tdmUserPrintMacro) == kCurrentSettingsMacro) {
    SaveQualitySetByIndex(context, kCurrentSettingsQualitySet);
  }
}

// A null buffer turns the call into a size query. Otherwise the buffer must have room for
// GetDevmodeSize bytes, since no length is passed in to check against.
int32_t HandOut(DriverContext* context, uint8_t* buffer) {
  const uint32_t size = GetDevmodeSize();
  if (buffer != nullptr) std::memcpy(buffer, context->devmode, size);
  return static_cast<int32_t>(size);
}

// Flags exactly 8: the caller's DEVMODE merged into the handle's settings.
int32_t ServeMergedSource(DriverContext* context, uint8_t* buffer, const uint8_t* source) {
  const auto* incoming = reinterpret_cast<const DEVMODEW*>(source);
  // The source is outside input of unknown size: only a DEVMODE whose
  // header passes the merge's structural check is read at all.
  if (incoming == nullptr || IsIncomingDevmodeSound(incoming) == 0) {
    SetError(context, kApiErrorBadSource);
    return -1;
  }
  // Two merges take place. This one brings in the caller's settings; the one below has no source
  // and merges the context's own section again, after the shift and job items have changed.
  ReapplyDuplexStapleState(context, incoming);
  // Read after the first merge, so the value kept is the one that merge left. The quick step sets
  // the item to 0 and it is put back before the copy is handed out.
  const ItemValue ui_mode_change = GetItemValue(context, items::tdmUIModeChange);
  // With flag 8 alone neither the defaults nor the stored branch applies, so this clears the UI
  // mode items and the pending event and updates the paper items.
  ApplyQuickDevmodeFlags(context, kApiDevmodeMergeSource);
  ResetShiftDefaults(context);
  if (Value(context, items::tdmFuncSelectMargin) == 0) ResetShiftItems(context);
  PullJobControlStrings(context, kApiJobItemMask);
  ReapplyDuplexStapleState(context, nullptr);
  SetItemValue(context, items::tdmUIModeChange, ui_mode_change);
  return HandOut(context, buffer);
}

}  // namespace

// The size must be that of the allocation, because that many bytes are overwritten.
// SecureZeroMemory is used since a plain memset just before a free may be optimised away. A null
// block is accepted, which lets callers pass a scratch pointer they did not fill.
void WipeAndFreeDevmodeBlock(uint8_t* block, size_t size) {
  if (block == nullptr) return;
  SecureZeroMemory(block, size);
  HeapFree(GetProcessHeap(), 0, block);
}

int32_t GetApiDevmode(DriverContext* context, uint32_t flags, uint8_t* buffer) {
  // These failures leave the last error untouched. The codes below are set only once a context
  // with its state and buffer is known to exist.
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return -1;
  if (context->printer == nullptr) {
    SetError(context, kApiErrorPrinter);
    return -1;
  }
  // The merge of a caller's DEVMODE belongs to the extended export alone:
  // here flag 8 is no source asked for.
  if ((flags & kServedFlags) == 0) {
    SetError(context, kApiErrorBadFlags);
    return -1;
  }
  // The serving steps set this item to 0, so the caller's value is held across them. A failed
  // ServeStored returns before its quick step, which is why that exit has nothing to put back.
  const ItemValue ui_mode_change = GetItemValue(context, items::tdmUIModeChange);
  // The order of the tests decides when several sources are asked for: 0x7 serves the defaults and
  // 0x6 the stored settings.
  if ((flags & kApiDevmodeDefaults) != 0) {
    ServeDefaults(context, flags);
  } else if ((flags & kApiDevmodeStored) != 0) {
    if (!ServeStored(context, flags)) {
      SetError(context, kApiErrorPrinter);
      return -1;
    }
  } else {
    ServeCurrent(context, flags);
  }
  SetItemValue(context, items::tdmUIModeChange, ui_mode_change);
  return HandOut(context, buffer);
}

int32_t GetApiDevmodeEx(DriverContext* context, uint32_t flags, uint8_t* buffer, const uint8_t* source) {
  // An exact comparison, so a modifier disqualifies the merge: 0x18 goes to GetApiDevmode, which
  // finds no source flag in it and answers -1 with error 1.
  if (flags != kApiDevmodeMergeSource) return GetApiDevmode(context, flags, buffer);
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return -1;
  if (context->printer == nullptr) {
    SetError(context, kApiErrorPrinter);
    return -1;
  }
  return ServeMergedSource(context, buffer, source);
}

void ApplyQuickDevmodeFlags(DriverContext* context, uint32_t flags) {
  if (context == nullptr || context->devmode == nullptr) return;
  SetItemValue(context, items::tdmUIModeChange, 0);
  SetItemValue(context, items::tdmPresentUIMode, 0);
  ClearPendingEvents(context, kPendingQuickEvent);
  // Flag 4 switches this block off even beside another source. With 0x5 the defaults are served,
  // yet the two macro items are not cleared here.
  if ((flags & kApiDevmodeCurrent) == 0) {
    if ((flags & kApiDevmodeDefaults) != 0) {
      SetItemValue(context, items::tdmUseUserMacro, 0);
      SetItemValue(context, items::tdmUserPrintMacro, 0);
    } else if ((flags & kApiDevmodeStored) != 0 && GetActiveApiVersion() < kQualityPlanesBelowVersion) {
      ApplyQualitySetPlanes(context);
    }
  }
  // Outside the flag tests, so the paper items are updated for whichever source is served.
  UpdateAfterPaperChange(context, 1);
}

// Borrows the quality set for a moment: the current settings are pushed, the whole set is applied,
// its four plane values are read, and the push is undone. Only the planes are then written to the
// restored settings.
void ApplyQualitySetPlanes(DriverContext* context) {
  if (context == nullptr || Value(context, items::tdmUseUserMacro) != 1) return;
  const int32_t macro = Value(context, items::tdmUserPrintMacro);
  if (macro < kFirstUserQualitySet || macro > kLastUserQualitySet) return;
  // Without a saved state there would be no way back from applying the whole set, so a failed push
  // ends the call with nothing changed.
  if (!PushDevmodeHistory(context)) return;
  // Macro 32 is set 0 and macro 39 is set 7, so macro 35 applies set 3.
  ApplyQualitySetByIndex(context, macro - kFirstUserQualitySet);
  std::array<ItemValue, kPlaneItems.size()> planes{};
  for (size_t i = 0; i < kPlaneItems.size(); ++i) planes[i] = GetItemValue(context, kPlaneItems[i]);
  // The planes must be read before this and written after it, because the restore brings back the
  // old plane values along with everything else.
  RestoreDevmodeHistory(context, 1);
  for (size_t i = 0; i < kPlaneItems.size(); ++i) SetItemValue(context, kPlaneItems[i], planes[i]);
}

// Guards the finishing types against the merge. Their values are noted beforehand for the switches
// that are greyed, the merge runs, and a noted value is written back if its switch is still
// greyed.
void ReapplyDuplexStapleState(DriverContext* context, const DEVMODEW* source) {
  if (context == nullptr || context->devmode == nullptr) return;
  struct KeptType {
    ItemNumber switch_item;
    ItemNumber type_item;
    bool greyed;
    ItemValue type;
  };
  std::array<KeptType, 4> kept = {{{items::tdmFuncSelectDuplex, items::tdmDuplexType, false, 0},
                                   {items::tdmFuncSelectStaple, items::tdmStapleType, false, 0},
                                   {items::tdmFuncSelectPunch, items::tdmPunchType, false, 0},
                                   {items::tdmFuncSelectFold, items::tdmFoldType, false, 0}}};
  // The switch's value 0 is the one tested. An item without a rule node counts as not greyed, so
  // its type follows the merge.
  auto is_greyed = [context](ItemNumber item) {
    const ItemNode* node = FindItemRuleNode(context, item);
    return node != nullptr && IsValueRefused(node, 0, context) == 1;
  };
  for (KeptType& entry : kept) {
    entry.greyed = is_greyed(entry.switch_item);
    // The type is read only for a greyed switch. Otherwise the 0 from the table stays, and the
    // loop after the merge does not use it.
    if (entry.greyed) entry.type = GetItemValue(context, entry.type_item);
  }
  const bool adjust_mode = Value(context, items::tdmAdjustMode) == 1;
  // Adjust mode is held at 0 for the duration of the merge and set again afterwards. It is touched
  // only when it was exactly 1, so other values pass through unchanged.
  if (adjust_mode) SetItemValue(context, items::tdmAdjustMode, 0);
  MergeDevmodeKeepingPaper(context, source);
  if (adjust_mode) SetItemValue(context, items::tdmAdjustMode, 1);
  for (const KeptType& entry : kept) {
    // The rules are asked again because the merge may have changed what they depend on. A switch
    // that is no longer greyed keeps the type the merge gave it.
    if (entry.greyed && is_greyed(entry.switch_item)) SetItemValue(context, entry.type_item, entry.type);
  }
  // Set after the merge, so the public collate field follows the sort switch as merged and not a
  // collate value from the source.
  SetItemValue(context, items::dmCollate, Value(context, items::tdmFuncSelectSort) != 0 ? 1 : 0);
}

int32_t MergeDevmodeKeepingPaper(DriverContext* context, const DEVMODEW* source) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  const uint32_t section_size = GetDevmodeSize();
  uint8_t* own_copy = nullptr;
  uint32_t merge_flags = kMergeCallerSource;
  if (source == nullptr) {
    own_copy = AllocDevmodeBlock(section_size);
    if (own_copy == nullptr) return 0;
    // The merge writes to the context's DEVMODE, so its own section is copied out first and serves
    // as a source that does not change underneath it.
    std::memcpy(own_copy, context->devmode, section_size);
    source = reinterpret_cast<const DEVMODEW*>(own_copy);
    merge_flags = kMergeOwnSection;
  }
  // A custom paper size the source gives by its two dimensions is kept as
  // given, whatever the merge derives from the paper items.
  constexpr DWORD kBothDimensions = DM_PAPERLENGTH | DM_PAPERWIDTH;
  // The structural check stands first so that dmFields and the sizes are read only from a block
  // that passed it. A dimension of 0 counts as not given, even with its field bit set.
  const bool keep_dimensions = IsIncomingDevmodeSound(source) != 0 &&
                               (source->dmFields & kBothDimensions) == kBothDimensions && source->dmPaperWidth != 0 &&
                               source->dmPaperLength != 0;
  const short width = keep_dimensions ? source->dmPaperWidth : 0;
  const short length = keep_dimensions ? source->dmPaperLength : 0;
  const int32_t merged = MergeDevmode(context, source, merge_flags);
  if (keep_dimensions) {
    DEVMODEW* devmode = PublicDevmode(context);
    // Marks the size as given by its dimensions. DM_PAPERSIZE is cleared because a size code left
    // valid beside them could name a different paper. This and the media type actions below run
    // whatever the merge returned; its result only decides the answer.
    devmode->dmFields = (devmode->dmFields | kBothDimensions) & ~static_cast<DWORD>(DM_PAPERSIZE);
    devmode->dmPaperWidth = width;
    devmode->dmPaperLength = length;
  }
  RunItemActions(GetItemNode(items::tdmMediaType, context), context);
  // The copy of the context's own section holds its job passwords.
  WipeAndFreeDevmodeBlock(own_copy, section_size);
  return merged != 0 ? 1 : 0;
}

void ResetShiftDefaults(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return;
  // The shift-range capability keeps the shift the caller chose while it
  // answers nonzero; a row without handler answers 0.
  constexpr int32_t kShiftRangeCapability = 34;
  for (const CapabilityRow& row : CapabilityTable) {
    if (row.id != kShiftRangeCapability) continue;
    // A null output makes this a plain query. Only the first row with this id is consulted: a
    // nonzero answer leaves both shift items as they are, and a missing handler or a 0 lets them
    // fall back to their defaults. The same happens when the table has no such row.
    if (row.handler != nullptr && row.handler(context, kShiftRangeCapability, nullptr) != 0) return;
    break;
  }
  SetItemValue(context, items::tdmShiftDir, static_cast<ItemValue>(GetItemDefaultValue(items::tdmShiftDir, context)));
  SetItemValue(context, items::tdmShiftMarginX,
               static_cast<ItemValue>(GetItemDefaultValue(items::tdmShiftMarginX, context)));
}

// Goes further than ResetShiftDefaults and does not ask the capability. The callers here run it
// after that function when tdmFuncSelectMargin is 0, so a shift kept there is still cleared when
// the margin function is off.
void ResetShiftItems(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return;
  SetItemValue(context, items::tdmShiftDir, static_cast<ItemValue>(GetItemDefaultValue(items::tdmShiftDir, context)));
  // Walks the item numbers from tdmShiftMarginX up to and including 102. It relies on that range
  // holding nothing but items that may be zeroed, so renumbering items near it changes what is
  // reset.
  for (ItemNumber item = items::tdmShiftMarginX; item <= 102; ++item) SetItemValue(context, item, 0);
  for (ItemNumber item : {items::tdmFunc2SelectEdgeCorner, items::tdmFuncSelectCrops, items::tdmFuncSelectCropsFirst,
                          items::tdmCreepMarginInside, items::tdmCreepMarginOutside}) {
    SetItemValue(context, item, 0);
  }
}

int32_t SaveApiQualityData(DriverContext* context) {
  ApiSessionBlock* session = GetApiSession(context);
  const uint32_t size = GetDevmodeBufferSize();
  // The snapshot is allocated with the session (a whole DEVMODE buffer);
  // without one there is nothing to save into.
  if (session == nullptr || session->quality_snapshot == nullptr || context->devmode == nullptr) return 0;
  // Copies the whole private buffer and not just the section handed to callers, so
  // ReadQualityField can later find its fields in the snapshot by the buffer's own layout.
  std::memcpy(session->quality_snapshot, context->devmode, size);
  return 1;
}

int32_t RestoreApiQualityData(DriverContext* context) {
  ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr || session->quality_snapshot == nullptr || context->devmode == nullptr ||
      context->items == nullptr) {
    return 0;
  }
  const uint8_t* snapshot = session->quality_snapshot;
  for (int16_t i = 0; i < context->items->count; ++i) {
    ItemDescriptor* descriptor = &context->items->rows[i];
    // Items outside the quality sets keep their current values, so changes made to them since the
    // snapshot survive the restore.
    if ((descriptor->state & kStateQualityMask) == 0) continue;
    WriteItemField(context, descriptor, ReadQualityField(snapshot, descriptor));
  }
  // Written after the loop and without looking at the quality mask, so the three macro items come
  // back whether or not their descriptors carry it. An item the description lacks is skipped.
  for (ItemNumber item : {items::tdmPrintMacro, items::tdmBalanceMacro, items::tdmUseUserMacro}) {
    ItemDescriptor* descriptor = FindItem(context, item);
    if (descriptor != nullptr) WriteItemField(context, descriptor, ReadQualityField(snapshot, descriptor));
  }
  return 1;
}

uint64_t ReadQualityField(const uint8_t* snapshot, const ItemDescriptor* descriptor) {
  // The field is located by the layout's section starts: the snapshot is
  // the context's own buffer, whose stored starts are those same values.
  bool present = false;
  // The presence answer is dropped, so a caller cannot tell a field the snapshot lacks from one
  // that holds 0.
  return ReadItemFieldFrom(snapshot, GetDevmodeBufferSize(), descriptor, &present);
}

void FreeApiQualityData(DriverContext* context) {
  ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr) return;
  WipeAndFreeDevmodeBlock(session->quality_snapshot, GetDevmodeBufferSize());
  // The session block outlives its snapshot. With the pointer cleared, a later save or restore
  // answers 0 and a second free does nothing.
  session->quality_snapshot = nullptr;
}

namespace {

void DerivePaperItems(DriverContext* context) {
  DEVMODEW* devmode = PublicDevmode(context);
  SyncPrintQualityFromResolution(devmode, context);
  constexpr DWORD kBothDimensions = DM_PAPERLENGTH | DM_PAPERWIDTH;
  // The last argument tells whether the public fields give the paper by both dimensions. One
  // dimension alone does not count.
  UpdatePaperItemsFromDevmode(devmode, context, (devmode->dmFields & kBothDimensions) == kBothDimensions);
}

}  // namespace

int32_t IsPaperWithinLimits(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  DerivePaperItems(context);
  // The cast reads the item as the signed 16-bit field it is in a DEVMODE. At 600 the sizes are
  // not looked at, since that is the resolution a failed test would lead to.
  if (static_cast<int16_t>(Value(context, items::dmPrintQuality)) == kFixedResolution) return 1;
  int64_t source_width = Value(context, items::tdmSrcPaperWidthDot);
  int64_t source_length = Value(context, items::tdmSrcPaperLengthDot);
  // A zoomed or poster page is rendered at the size the layout gives it.
  ScaleSourcePaperDots(context, &source_width, &source_length);
  const int64_t sizes[] = {Value(context, items::tdmDstPaperWidthDot), Value(context, items::tdmDstPaperLengthDot),
                           source_width, source_length};
  for (const int64_t size : sizes) {
    if (size > kMaxPaperDots) return 0;
  }
  return 1;
}

// Shares the derivation with IsPaperWithinLimits but leaves the verdict to the computed condition,
// so the two can be called independently and each works on freshly derived items.
int32_t SyncPaperItemsAndTestLimit(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  DerivePaperItems(context);
  return GetComputedCondition(context, kPaperLimitCondition);
}

int32_t NeedsFixedResolution600(DriverContext* context) {
  // The model is compared before anything else, so on other models the paper items are not derived
  // again by this call.
  if (context == nullptr || context->devmode == nullptr || Value(context, items::tdmMachineID) != kFixedResolutionModel) {
    return 0;
  }
  if (IsPaperWithinLimits(context) == 0) return 1;
  const bool duplex = Value(context, items::tdmSourceOptionTypeDuplex) != 0 &&
                      Value(context, items::tdmFuncSelectDuplex) != 0;
  const bool cf_unit =
      Value(context, items::tdmOutOptionSupportCFUnit) != 0 && Value(context, items::tdmOutputOptionTypeCFUnit) != 0;
  const int32_t memory = cf_unit ? kMemoryWithCfUnit : kMemoryWithoutCfUnit;
  // The memory has to match exactly; it is not a minimum. With duplex on, resolution code 4 and no
  // CF unit, a memory value of 32 answers 1 and 64 answers 0. With the CF unit the matching value
  // is 160.
  return duplex && Value(context, items::tdmPrinterMemory) == memory &&
                 Value(context, items::tdmDstResolutionBoth) == kDuplexLimitedResolutionCode
             ? 1
             : 0;
}

void RunDstResolutionActions(DriverContext* context) {
  if (context == nullptr) return;
  SetItemValue(context, items::wdmCtrlWorkPrompt, 1);
  RunItemActions(GetItemNode(items::tdmDstResolutionBoth, context), context);
  // Set to 0 and not to its earlier value, so a caller that had the prompt item on finds it off
  // afterwards.
  SetItemValue(context, items::wdmCtrlWorkPrompt, 0);
}

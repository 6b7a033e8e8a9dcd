/*
 * Runs the chapter module's numbered actions and answers its driver events. Requests that need the
 * dialog go through a table of function pointers registered at run time, while list work goes to
 * the chapter store functions. ChapterEventHook reads its untyped argument as a different record
 * for each event code, so code and record type must match. The private data is one pointer slot
 * for a snapshot of the chapter table: the list-built event clears it, a history push fills it, a
 * history restore copies it back, and the context-freed event releases it.
 */
#include "code64/common/store/chapter_actions.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"

namespace {

// Null until SetChapterPageServices runs, so each reader loads the pointer once into a local and
// tests that copy before using it.
std::atomic<const ChapterPageServices*> g_services{nullptr};

// The order is tied to the action numbers: ChapterAction subtracts 303 from the action to get the
// index, so 303 picks tdmCoverMediaType and 307 picks tdmReverseCoverMediaType. Reordering the
// entries changes what the actions copy.
constexpr ItemNumber kInsertMediaItems[] = {items::tdmCoverMediaType, items::tdmBackCoverMediaType,
                                            items::tdmMPInputMediaType, items::tdmChapterMediaType,
                                            items::tdmReverseCoverMediaType};

// Events of module 4.
constexpr uint16_t kDeleteButton = 2802;
constexpr uint32_t kEventFieldVeto = 6;
constexpr uint32_t kEventRecheckTrays = 11;
constexpr uint32_t kEventChaptersSwitchedOn = 13;
constexpr uint32_t kEventSubDialogButton = 25;

// The record of event 6: `answer` 1 keeps the item out of the transfer.
struct FieldVetoRecord {
  ItemDescriptor* descriptor;
  int32_t answer;
};
// The record of event 25.
struct SubDialogButtonRecord {
  PageDescriptor* page;
  DialogItem* control;
  uint16_t id;
};

// The records of the device tray query's events 8 and 9.
struct TrayFunctionRecord {
  uint64_t attributes;
  uint64_t kind;  // 1-3: separator set 1-3; 0: whether event 9 should follow
  uint64_t answer;
};
struct TrayFunctionBitsRecord {
  uint64_t attributes;
  uint64_t tray_value;
  uint8_t* function_bits;
};
// The record of event 24: a setting file was loaded or saved.
struct SettingFileRecord {
  uint32_t flags;
  const WCHAR* path;
};
constexpr uint32_t kEventTrayFunction = 8;
constexpr uint32_t kEventTrayFunctionBits = 9;
constexpr uint32_t kEventTrayQueryStarted = 10;
// The device code of the tray the chapter separator sets start from before
// the device names theirs.
constexpr int32_t kDefaultSeparatorDeviceTray = 3;
constexpr uint32_t kEventSettingFileTransferred = 24;
// Tray attribute bits of the chapter separator sets 1-3 and their bits in
// tdmBidiFunc.
constexpr uint64_t kSeparatorAttributes[] = {0x20, 0x40, 0x80};
constexpr uint8_t kSeparatorFunctionBits[] = {4, 8, 16};
// Parallel to the two arrays above: index 0 joins attribute 0x20, function bit 4 and
// tdmChapterDefTray1. All three must be kept in the same order and at the same length.
constexpr ItemNumber kSeparatorDefaultTrays[] = {items::tdmChapterDefTray1, items::tdmChapterDefTray2,
                                                 items::tdmChapterDefTray3};

// A setting file's transfer takes the chapter list along: loads with flags
// exactly 1, or load with the preset items while wdmChapterNum is one of
// them, or load with the printer-wide items; saves likewise.
void TransferWithSettingFile(DriverContext* context, const SettingFileRecord& record) {
  // Only the descriptor is wanted here, for its state bits; the returned value is ignored. The
  // pointer starts as null, so a lookup that sets none counts as not preset.
  ItemDescriptor* count = nullptr;
  GetItemValue(context, items::wdmChapterNum, &count);
  const bool preset = count != nullptr && (count->state & kStatePresetMask) != 0;
  const uint32_t flags = record.flags;
  // Flags 5 (1 and 4) load only while the count item is preset, flags 9 (1 and 8) load either way,
  // and flags 3 neither load nor save.
  const bool load = flags == 1 || ((flags & 1) != 0 && (flags & 4) != 0 && preset) ||
                    ((flags & 1) != 0 && (flags & 8) != 0);
  if (load) {
    // The flags are passed on because LoadChapterRecords picks the ini section by them.
    LoadChapterRecords(context, record.path, flags);
    return;
  }
  // Reached only when nothing was loaded, so flags 7 with a preset count load and do not save as
  // well.
  if (flags == 2 || ((flags & 2) != 0 && (flags & 4) != 0 && preset)) SaveChapterRecords(context, record.path);
}

// The private data: the snapshot of the list kept with the DEVMODE history.
ChapterRecord*& SnapshotOf(void* private_data) { return *static_cast<ChapterRecord**>(private_data); }

// Clearing the slot after the release makes a later history event see "no snapshot" instead of a
// freed pointer.
void FreeSnapshot(void* private_data) {
  if (private_data == nullptr) return;
  HeapFree(GetProcessHeap(), 0, SnapshotOf(private_data));
  SnapshotOf(private_data) = nullptr;
}

}  // namespace

// Keeps the pointer and not a copy, so the struct must stay alive for as long as actions or events
// can run.
void SetChapterPageServices(const ChapterPageServices* services) { g_services.store(services); }

// The value is read once, before the first write. An item that is not in the list is accepted too:
// its value then goes into all five.
void SyncInsertMediaTypes(DriverContext* context, uint16_t item) {
  const ItemValue value = GetItemValue(context, item);
  for (ItemNumber other : kInsertMediaItems)
    if (other != item) SetItemValue(context, other, value);
}

// Answers 0 only for numbers outside 300-307. Inside that range the answer is 1 even when no
// dialog step could be run.
int32_t ChapterAction(DriverContext* context, uint16_t action, void* /*private_data*/) {
  if (action < kActionAddChapters || action > kActionSyncReverseCoverMedia) return 0;
  if (action >= kActionSyncCoverMedia) {
    SyncInsertMediaTypes(context, kInsertMediaItems[action - kActionSyncCoverMedia]);
    return 1;
  }
  const ChapterPageServices* services = g_services.load();
  if (services == nullptr) return 1;
  // Only 300-302 get this far, so whatever is neither add nor delete-one must be delete-all.
  void (*step)(DriverContext*) = action == kActionAddChapters      ? services->add
                                 : action == kActionDeleteChapter ? services->delete_selected
                                                                  : services->delete_all;
  // A registered table may still leave single steps null.
  if (step != nullptr) step(context);
  return 1;
}

// Each case casts the argument to its own record type and tests it for null before use. The return
// value depends on the event, and unknown codes answer 0.
int32_t ChapterEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data) {
  switch (event_code) {
    case kEventListBuilt:
      if (private_data != nullptr) SnapshotOf(private_data) = nullptr;
      // Clears the loaded flag, so the next chapter settings event reads limits and records again.
      ResetChapterState(context);
      return 0;
    case kEventContextFreed:
      FreeSnapshot(private_data);
      FreeChapterState(context);
      return 0;
    case kEventGreyedState: {
      // The Delete button is greyed unless a chapter row is selected.
      auto* record = static_cast<GreyedStateEventRecord*>(argument);
      if (record == nullptr || record->dialog_item == nullptr || record->dialog_item->control_id != kDeleteButton)
        return 0;
      const ChapterPageServices* services = g_services.load();
      // With no services or no row callback the row is -1, for which GetChapterRecord gives null,
      // so the button ends up greyed.
      const int32_t row = services != nullptr && services->selected_row != nullptr
                              ? services->selected_row(context, record->page)
                              : -1;
      if (GetChapterRecord(context, row) == nullptr) {
        // Bits 0x04 and 0x08 are cleared before 0x04 is set, leaving the other bits alone: 0x0B
        // becomes 0x07.
        record->dialog_item->state = static_cast<uint16_t>((record->dialog_item->state & ~0x0Cu) | 0x04u);
        record->handled = 1;
      }
      return 1;
    }
    case kEventSaveFieldChoice:
    case kEventLoadFieldChoice: {
      auto* record = static_cast<PrinterDataFieldEventRecord*>(argument);
      if (record == nullptr || record->descriptor == nullptr) return 0;
      const auto item = static_cast<ItemNumber>(record->descriptor->item);
      // A test on the number range: everything numbered from wdmChapterNum to wdmChapterUseTray8
      // is rebound, and other items are left. Item numbers added between the two fall under this
      // rule as well.
      if (item >= items::wdmChapterNum && item <= items::wdmChapterUseTray8) {
        record->answer = kFieldAnswerRebind;
        return 0;
      }
      record->answer = kFieldAnswerLeave;
      return 1;
    }
    case kEventFieldVeto: {
      auto* record = static_cast<FieldVetoRecord*>(argument);
      if (record == nullptr || record->descriptor == nullptr) return 0;
      const auto item = static_cast<ItemNumber>(record->descriptor->item);
      // Also a number range, so the two end items must keep enclosing the design tray items.
      if (item < items::wdmDesignUseTray1 || item > items::wdmDesignTrayNum) return 0;
      record->answer = 1;
      return 1;
    }
    case kEventTrayFunction: {
      auto* record = static_cast<TrayFunctionRecord*>(argument);
      if (record == nullptr) return 1;
      const uint64_t a = record->attributes;
      // Kinds 1-3 each test one bit. Kind 0 answers 1 if at least one of the three is set:
      // attributes 0x80 fail the 0x60 test but pass the second one. Other kinds leave the answer
      // as it came.
      switch (record->kind) {
        case 1: record->answer = (a & 0x20) != 0; break;
        case 2: record->answer = (a & 0x40) != 0; break;
        case 3: record->answer = (a & 0x80) != 0; break;
        case 0: record->answer = (a & 0x60) != 0 ? 1 : (a & 0x80) != 0; break;
        default: break;
      }
      return 1;
    }
    case kEventTrayFunctionBits: {
      auto* record = static_cast<TrayFunctionBitsRecord*>(argument);
      if (record == nullptr) return 1;
      for (size_t set = 0; set < 3; ++set) {
        // The first matching set wins and the loop stops there. Attributes 0x60 contain both 0x20
        // and 0x40, so only set 1 gets the tray value and only function bit 4 is added.
        if ((record->attributes & kSeparatorAttributes[set]) == 0) continue;
        SetItemValue(context, kSeparatorDefaultTrays[set], record->tray_value);
        if (record->function_bits != nullptr) *record->function_bits |= kSeparatorFunctionBits[set];
        break;
      }
      return 1;
    }
    case kEventTrayQueryStarted: {
      // Only the DLL that queries the device knows its tray codes; without
      // that map the defaults stay as they are.
      const ChapterPageServices* services = g_services.load();
      if (services == nullptr || services->map_device_tray == nullptr) return 1;
      const uint16_t tray = services->map_device_tray(kDefaultSeparatorDeviceTray);
      // All three sets start from the same mapped tray; event 9 can then replace the default of a
      // single set.
      for (ItemNumber item : kSeparatorDefaultTrays) SetItemValue(context, item, tray);
      return 1;
    }
    case kEventSettingFileTransferred: {
      const auto* record = static_cast<const SettingFileRecord*>(argument);
      // A null path must not get through, because the load and save functions take a null file to
      // mean the settings ini.
      if (record != nullptr && record->path != nullptr) TransferWithSettingFile(context, *record);
      return 0;
    }
    case kEventRecheckTrays:
      RecheckChapterTrays(context);
      return 1;
    case kEventChapterSettings: {
      auto* record = static_cast<ChapterSettingsRecord*>(argument);
      const int32_t result = LoadChapterSettingsOnce(context);
      // The detour through uint32_t stops sign extension: a result of -1 is stored as 0xFFFFFFFF
      // in the low half with the high half zero.
      if (record != nullptr) record->words[0] = static_cast<uint64_t>(static_cast<uint32_t>(result));
      return 1;
    }
    case kEventChaptersSwitchedOn:
      if (GetItemValue(context, items::tdmFuncSelectChapter) != 0) RequestChapterSettings(context);
      return 1;
    case kEventPrinterDataLoaded: {
      const auto* record = static_cast<const PrinterDataPassEventRecord*>(argument);
      // Loads of other classes or passes also raise this event and must not touch the list. The
      // null file selects the settings ini, and flags 0 select the printer's own section.
      if (record != nullptr && record->storage_class == 3 && record->pass == kLoadPassChapter)
        LoadChapterRecords(context, nullptr, 0);
      return 0;
    }
    case kEventPrinterDataSaved: {
      const auto* record = static_cast<const PrinterDataPassEventRecord*>(argument);
      // The mirror of the load case: only the chapter pass of class 3 writes the records, into the
      // settings ini.
      if (record != nullptr && record->storage_class == 3 && record->pass == static_cast<int32_t>(kSaveModeChapter))
        SaveChapterRecords(context, nullptr);
      return 0;
    }
    case kEventSubDialogButton: {
      const auto* record = static_cast<const SubDialogButtonRecord*>(argument);
      if (record == nullptr || record->page == nullptr || record->page->page_id != kPageChapterEditor) return 0;
      // The editor changes records directly, so the tray usage items are rebuilt from the table
      // here.
      if (record->id == 1) RecomputeChapterTrays(context);
      if (record->id == 2) RestoreChapterCountBeforeDelete(context);
      return 0;
    }
    case kEventHistoryPushed: {
      // Requiring an existing table means a push never creates one just to copy empty records.
      if (private_data == nullptr || context == nullptr || context->state == nullptr ||
          context->state->engine.chapter_table == nullptr)
        return 0;
      ChapterRecord*& snapshot = SnapshotOf(private_data);
      // The snapshot holds the largest list, so it follows any wdmChapterMax.
      if (snapshot == nullptr)
        snapshot = static_cast<ChapterRecord*>(
            HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ChapterRecord) * kChapterTableRecords));
      // If the allocation failed, the slot stays null and the restore event does nothing. The copy
      // covers the full permitted length, not just the rows in use, so a restore also brings back
      // the empty rows behind the list.
      if (snapshot != nullptr)
        std::memcpy(snapshot, GetChapterTable(context),
                    sizeof(ChapterRecord) * static_cast<size_t>(GetChapterMax(context)));
      return 0;
    }
    case kEventHistoryRestored: {
      if (private_data == nullptr || context == nullptr || context->state == nullptr ||
          context->state->engine.chapter_table == nullptr || SnapshotOf(private_data) == nullptr)
        return 0;
      // Restores the records only; wdmChapterNum is not written here. Snapshot and table are
      // separate blocks, so memcpy is allowed.
      std::memcpy(GetChapterTable(context), SnapshotOf(private_data),
                  sizeof(ChapterRecord) * static_cast<size_t>(GetChapterMax(context)));
      return 0;
    }
    default:
      return 0;
  }
}

// The dialog procedure of every page and sub-dialog. It keeps no state of
// its own: the driver context travels in the window's DWLP_USER slot, the
// page is found by its window, and every decision works on the context's
// items, rule nodes and pending-event word.
#include "code64/ui64/sheet/page_dialog.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/store/admin_locks.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_sections.h"
#include "code64/common/store/sheet_commit.h"
#include "code64/ui64/pages/preset_pages.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/ui64/sheet/control_subclass.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "item_numbers.h"

namespace {

// Controls those pages work with.
constexpr uint16_t kPresetIconList = 2001;
constexpr uint16_t kMaintenancePresetList = 2139;
constexpr uint16_t kPresetNameEdit = 2145;
constexpr uint16_t kPresetNameEditOnPreset = 2408;
constexpr uint16_t kStampTextName = 2310;
constexpr uint16_t kStampImageName = 2339;
constexpr uint16_t kStampImageFile = 2341;
constexpr uint16_t kOverlayName = 2584;
constexpr uint16_t kOverlayFile = 2586;
constexpr uint16_t kBillingCodeOnPreset = 3240;
constexpr uint16_t kBillingCodeOnBasic = 3238;

// Resource strings.
constexpr UINT kStringSaveNewPreset = 372;
constexpr UINT kStringOverwritePreset = 373;
constexpr UINT kStringStampNameEmpty = 10030;
constexpr UINT kStringPresetNameEmpty = 10031;
constexpr UINT kStringPresetProtected = 10024;
constexpr UINT kStringPresetNameExists = 10032;
constexpr UINT kStringFileNotUsable = 10043;
constexpr UINT kStringPresetListFull = 10049;
constexpr UINT kStringContextHelp = 13775;
constexpr WORD kCursorLink = 8000;
constexpr WORD kCursorLinkPressed = 8001;

// Bits of the pending-event word.
constexpr int32_t kPendingPresetSave = 0x00800000;
constexpr int32_t kPendingCustomSizesLoaded = 0x04000000;
constexpr int32_t kPendingClearDialog = 0x10000000;
constexpr int32_t kPendingOverwriteButton = 0x40000000;
constexpr int32_t kPendingNewPresetButton = static_cast<int32_t>(0x80000000u);

// Extension events of the page procedure.
constexpr uint32_t kEventGesture = 14;
constexpr uint32_t kEventClosingButton = 25;
constexpr uint32_t kEventDocumentApplied = 28;
constexpr uint32_t kEventLockDataSaved = 59;
constexpr uint32_t kEventLockDataSaving = 60;
constexpr uint32_t kEventLockDefaultWritten = 61;
constexpr uint32_t kEventLockDefaultNotWritten = 62;
constexpr uint16_t kActionLockUpdatePrnMethod = 326;

constexpr int32_t kFeatureGroupLocks = 2;
constexpr int32_t kFeatureFileDialogCommand = 17;
constexpr int32_t kFeatureReapplyOnEveryControl = 30;
constexpr UINT kHtmlHelpDisplayTopic = 0x0000;  // HH_DISPLAY_TOPIC
constexpr int kCaptionChars = 260;
constexpr int kDefaultButtonGap = 6;  // pixels between two push buttons

struct GestureRecord {
  PageDescriptor* page;
  DialogItem* control;
};
struct ClosingButtonRecord {
  PageDescriptor* page;
  DialogItem* control;
  uint16_t id;
};

DriverContext* ContextOf(HWND window) {
  auto* context = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(window, DWLP_USER));
  return context != nullptr && context->state != nullptr ? context : nullptr;
}

SheetEngineState& Engine(DriverContext* context) { return context->state->engine; }

bool IsHidden(const DialogItem* control) { return (control->state & kDialogItemHiddenMask) != 0; }

uint32_t PendingBits(DriverContext* context) { return static_cast<uint32_t>(GetPendingEvents(context)); }

// The text of an item, however long its field.
std::u16string ItemTextOf(DriverContext* context, ItemDescriptor* descriptor) {
  if (descriptor == nullptr) return {};
  std::vector<WCHAR> buffer(FieldSizeOf(descriptor->size_type) + 2, 0);
  if (!GetItemText(context, descriptor, buffer.data())) return {};
  buffer.back() = 0;
  return buffer.data();
}

// A page's help: its topic with HTML Help, else the help file's context.
void ShowPageHelp(DriverContext* context, HWND window, uint16_t help_id) {
  if (!UsesHtmlHelp(context)) {
    WinHelpW(window, GetHelpFilePath(context), HELP_CONTEXT, help_id);
    return;
  }
  if (const char16_t* topic = GetHelpTopicPath(help_id); topic != nullptr) {
    CallHtmlHelp(window, GetHelpFilePath(context), kHtmlHelpDisplayTopic, reinterpret_cast<DWORD_PTR>(topic));
  }
}

// A message box with a resource string, captioned with the printer name.
int ShowMessage(DriverContext* context, HWND window, UINT string_id, UINT type) {
  WCHAR* text = context->state->scratch;
  LoadResourceString(context, string_id, text, kScratchTextChars, 0);
  WCHAR caption[kCaptionChars] = {};
  if (const WCHAR* printer = GetPrinterName(context); printer != nullptr) {
    size_t i = 0;
    for (; i + 1 < kCaptionChars && printer[i] != 0; ++i) caption[i] = printer[i];
  }
  return MessageBoxW(window, text, caption, type);
}

// The page's own rule node run as a control without value: the rules a
// page checks before it is saved or applied. True when they refused.
bool PageRulesRefuse(DriverContext* context, PageDescriptor* page) {
  DialogItem page_item{};
  page_item.node = FindItemNode(context, page->symbol_id);
  SheetEngineState& engine = Engine(context);
  engine.dialog_result = 1;
  const int refused = ApplyControlChange(context, page, &page_item, 0, 0);
  return refused == 1 || engine.dialog_result == 0;
}

// ---------------------------------------------------------------- preset save

// A preset save that cannot go on: the sheet stays open and the modules
// put the focus back.
BOOL RefusePresetSave(DriverContext* context, PageDescriptor* page, bool clear_dialog_request) {
  if (clear_dialog_request) ClearPendingEvents(context, kPendingClearDialog);
  PreTranslateDialogMessage(context, page, nullptr, kMessageChangeRefused, 0, 0);
  RefreshPageControls(context, page, 0);
  return FALSE;
}

// 22222: the preset name must be usable before the current preset is
// overwritten. False when the user or the checks refused.
bool CheckOverwriteName(DriverContext* context, HWND window) {
  DialogItem* name_edit = FindDialogItem(context, nullptr, kPresetNameEdit);
  ItemDescriptor* name_item = name_edit != nullptr && name_edit->descriptor != nullptr
                                  ? name_edit->descriptor
                                  : FindItem(context, items::wdmPresetName);
  const std::u16string name = ItemTextOf(context, name_item);
  if (name.empty()) {
    ShowMessage(context, window, kStringPresetNameEmpty, MB_OK | MB_ICONWARNING);
    return false;
  }
  const auto number = static_cast<int32_t>(static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo)));
  const int32_t current = number - kPresetNumberBase;
  const int32_t index = FindPresetByName(context, name.c_str(), current);
  // Preset 0, the fallback of every other, and a write-protected preset
  // are never overwritten: neither the one the name names nor, under a new
  // name, the current one.
  const int32_t target = index >= 0 ? index : current;
  const bool preset_target = target >= 0 && target < kPresetMaxCount;
  if (preset_target && (target == 0 || IsPresetWritable(context, target) == 0)) {
    ShowMessage(context, window, kStringPresetProtected, MB_OK | MB_ICONWARNING);
    return false;
  }
  if (index > 0 && number != index + kPresetNumberBase) {
    if (ShowMessage(context, window, kStringPresetNameExists, MB_YESNO | MB_ICONWARNING) != IDYES) return false;
    SetItemValueMapped(context, items::tdmPresetNo, static_cast<ItemValue>(index + kPresetNumberBase));
  }
  return true;
}

// Appends the working settings' name and comment as a new preset with a
// user setting file of its own. False, with nothing left behind, when the
// list is full (the user is told) or the entry cannot be written.
bool AppendNewPreset(DriverContext* context, HWND window) {
  if (GetPresetCount(context) >= kPresetMaxCount) {
    ShowMessage(context, window, kStringPresetListFull, MB_OK | MB_ICONWARNING);
    return false;
  }
  WCHAR path[kStatePathChars] = {};
  if (MakeFreeUserSettingFileName(context, path, kStatePathChars) == 0) return false;
  const std::u16string name = ItemTextOf(context, FindItem(context, items::wdmPresetName));
  const std::u16string comment = ItemTextOf(context, FindItem(context, items::wdmPresetComment));
  const int32_t index = AppendPreset(context, path, name.c_str(), comment.c_str());
  if (index < 0) {
    // The list filled up meanwhile or cannot be written: the file made for
    // the entry goes again.
    DeleteFileW(path);
    if (GetPresetCount(context) >= kPresetMaxCount) {
      ShowMessage(context, window, kStringPresetListFull, MB_OK | MB_ICONWARNING);
    }
    return false;
  }
  SetItemValueMapped(context, items::tdmPresetNo, static_cast<ItemValue>(index + kPresetNumberBase));
  return true;
}

// 11111 (save as a new preset) and 22222 (overwrite the current preset).
// `from_button` is true for the sheet's own preset buttons, false for a
// page control that acts as the save button.
BOOL SavePresetFromPage(DriverContext* context, PageDescriptor* page, HWND window, uint16_t command, bool from_button) {
  const bool new_preset = command == kCommandSaveNewPreset;
  if (new_preset) MergePendingEvents(context, kPendingClearDialog);

  SheetEngineState& engine = Engine(context);
  const int32_t saved_result = engine.dialog_result;
  const bool refused = PageRulesRefuse(context, page);
  engine.dialog_result = saved_result;
  if (refused) {
    ClearPendingEvents(context, kPendingClearDialog);
    RefreshPageControls(context, page, 0);
    return FALSE;
  }

  if (!new_preset && !CheckOverwriteName(context, window)) {
    PreTranslateDialogMessage(context, page, nullptr, kMessageChangeRefused, 0, 0);
    return FALSE;
  }
  if (new_preset && RunSubDialog(context, kSubDialogModal, kPageSavePreset, window) == IDCANCEL) return FALSE;

  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const auto number = static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo));
  bool saved = true;
  bool appended = false;
  if (number > kPresetNumberBase - 1) {
    // Preset 0 is the fallback of every other: it keeps its file and is
    // never overwritten.
    if (number - kPresetNumberBase > 0) EnsurePresetFileName(context, number - kPresetNumberBase);
  } else {
    saved = appended = AppendNewPreset(context, window);
  }
  const int32_t index = static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo)) - kPresetNumberBase;
  // A preset just appended is written even as the first of an empty list:
  // its file was made empty as the entry's reservation and must hold the
  // settings before any sheet reads it.
  const bool writable = appended ? index >= 0 : index > 0;
  if (saved && writable && index < kPresetMaxCount) saved = SavePresetByIndex(context, index) != 0;
  SetCursor(previous);
  if (!saved) return RefusePresetSave(context, page, new_preset);

  RefreshPresetControls(context);
  SetItemValueMapped(context, items::tdmPresetNo, static_cast<ItemValue>(index + kPresetNumberBase));
  if (from_button) {
    // The save the sheet's OK waited for is done: press OK again.
    ClearPendingEvents(context, kPendingPresetSave);
    PostMessageW(window, WM_COMMAND, kCommandPressOk, 0);
  }
  RefreshPageControls(context, page, 0);
  return FALSE;
}

// ---------------------------------------------------------------- closing

// IDCLOSE of the maintenance page: a preset whose name repeats another's
// keeps the page open with that preset selected. True when it may close.
bool MaintenanceMayClose(DriverContext* context, PageDescriptor* page, HWND window, BOOL* answer) {
  HWND close_button = GetDlgItem(window, IDCLOSE);
  if (close_button != nullptr) SetFocus(close_button);
  if (GetFocus() != close_button) {
    *answer = TRUE;
    return false;
  }
  const int duplicate = NotifyDuplicatePresetName(context, window, -1);
  if (duplicate < 0) return true;
  DialogItem* list = FindDialogItem(context, page, kMaintenancePresetList);
  if (list != nullptr && list->window != nullptr) SendMessageW(list->window, LB_SETCURSEL, duplicate, 0);
  if (HWND name_edit = GetDlgItem(window, kPresetNameEdit); name_edit != nullptr) {
    SetFocus(name_edit);
    SendMessageW(name_edit, EM_SETSEL, 0, -1);
  }
  ApplyPresetByIndex(context, duplicate);
  if (list != nullptr) {
    SetDialogItemValue(context, list, static_cast<ItemValue>(duplicate + kPresetNumberBase));
    ApplyControlChange(context, page, list, 0, 0);
  }
  RefreshPageControls(context, page, 1);
  Engine(context).dialog_result = 0;
  *answer = FALSE;
  return false;
}

// The path an item names, or empty.
std::u16string FileOfControl(DriverContext* context, uint16_t control_id) {
  DialogItem* control = FindDialogItem(context, nullptr, control_id);
  return control != nullptr ? ItemTextOf(context, control->descriptor) : std::u16string();
}

// OK of a page that names a file: the file must be usable, else the user is
// told and the page stays open.
bool FileIsUsable(DriverContext* context, HWND window, PageDescriptor* page) {
  bool usable = false;
  if (page->page_id == kPageImageStamp) {
    usable = CanOpenBmpFile(FileOfControl(context, kStampImageFile).c_str()) != 0;
  } else {
    const std::u16string file = FileOfControl(context, kOverlayFile);
    usable = CheckFileExists(file.c_str()) != 0 && HasFilterExtension(context, page, file.c_str()) != 0;
  }
  if (!usable) {
    ShowMessage(context, window, kStringFileNotUsable, MB_OK | MB_ICONWARNING);
    Engine(context).dialog_result = 0;
  }
  return usable;
}

// Takes the change mark off every item that holds what it held in
// `snapshot` (a copy of the context's DEVMODE): a field written again with
// its own value changed nothing a preset or a page needs to follow.
void ForgetUnmovedItems(DriverContext* context, const uint8_t* snapshot) {
  ItemTable* table = context->items;
  if (table == nullptr || table->rows == nullptr) return;
  for (int i = 0; i < table->count; ++i) {
    ItemDescriptor& row = table->rows[i];
    if ((row.state & kStateChangedMask) != 0 && ItemFieldEquals(context, &row, snapshot)) {
      row.state &= ~kStateChangedMask;
    }
  }
}

// OK of a stamp dialog: the stamp goes into the list under its name, and a
// stamp without one could not be told apart there, so the user is told and
// the dialog stays open with the focus on the name.
bool StampHasName(DriverContext* context, HWND window, PageDescriptor* page) {
  struct NameField {
    uint16_t page_id;
    uint16_t control_id;
    ItemNumber item;
  };
  static constexpr NameField kNameFields[] = {{kPageTextStamp, kStampTextName, items::wdmWmCharName},
                                              {kPageImageStamp, kStampImageName, items::wdmWmImageName},
                                              {kPageOverlay, kOverlayName, items::wdmWmImageName}};
  for (const NameField& field : kNameFields) {
    if (field.page_id != page->page_id) continue;
    const DialogItem* edit = FindDialogItem(context, page, field.control_id);
    ItemDescriptor* name_item =
        edit != nullptr && edit->descriptor != nullptr ? edit->descriptor : FindItem(context, field.item);
    if (!ItemTextOf(context, name_item).empty()) return true;
    ShowMessage(context, window, kStringStampNameEmpty, MB_OK | MB_ICONWARNING);
    if (HWND name_edit = GetDlgItem(window, field.control_id); name_edit != nullptr) SetFocus(name_edit);
    Engine(context).dialog_result = 0;
    return false;
  }
  return true;
}

// OK, Cancel, Yes, No and Close of a page or dialog.
BOOL ClosePage(DriverContext* context, PageDescriptor* page, HWND window, uint16_t id) {
  SheetEngineState& engine = Engine(context);
  // Each closing button runs its own control's rules. On the option page
  // a Cancel after a successful bidirectional query still counts as
  // accepted (below), but it does not run OK's rules.
  DialogItem* control = FindDialogItem(context, page, id);
  if (id == IDOK) {
    if (HWND ok = GetDlgItem(window, IDOK); ok != nullptr) SetFocus(ok);
    // An edit that just lost the focus may have posted its alert: it is
    // shown and answered before the page may close.
    MSG waiting{};
    if (PeekMessageW(&waiting, window, kMessageNumericAlert, kMessageNumericAlert, PM_NOREMOVE)) return FALSE;
  }
  if (control != nullptr && ApplyControlChange(context, page, control, 0, 0) != 0) {
    RefreshPageControls(context, page, 0);
    return FALSE;
  }
  engine.dialog_result = id == IDCANCEL || id == IDNO ? 0 : 1;
  const bool accept = id == IDOK;
  if (accept && !StampHasName(context, window, page)) return FALSE;

  switch (page->page_id) {
    case kPageFreeSizeInput:
      if (accept && control != nullptr) ApplyControlRules(context, page, control->node, control->action_number);
      break;
    case kPageFreeSize:
      if (accept) {
        // The sizes are a list of their own: what their OK derives again
        // from the settings (the paper geometry, the slots' items) is a
        // change of the settings only where a value moved, as when the
        // chosen paper is a size whose dimensions were edited.
        std::vector<uint8_t> before;
        if (context->devmode != nullptr) before.assign(context->devmode, context->devmode + kPrivateDevmodeSize);
        if (control != nullptr) ApplyControlRules(context, page, control->node, control->action_number);
        SaveAllCustomSizes(context);
        RunRuleAction(context, 1);
        if (!before.empty()) ForgetUnmovedItems(context, before.data());
        RefreshPaperSizeLists(context);
      } else {
        // The edited custom sizes are discarded.
        ClearPendingEvents(context, kPendingCustomSizesLoaded);
        InitCustomSizeSlots(context);
      }
      break;
    case kPageOption:
      if (accept || GetItemValue(context, items::tdmBiDirect) == 1) {
        engine.dialog_result = 1;
        RefreshSourceTrayLists(context);
        RefreshOutputTrayLists(context);
      }
      break;
    case kPageImageStamp:
    case kPageOverlay:
      if (accept && !FileIsUsable(context, window, page)) return FALSE;
      break;
    case kPagePrintType:
      if (accept) {
        for (const auto& [page_id, control_id] : {std::pair{kPagePreset, kBillingCodeOnPreset},
                                                 std::pair{kPageBasic, kBillingCodeOnBasic}}) {
          if (PageDescriptor* shown = FindDialogPage(context, page_id); shown != nullptr) {
            ShowBillingCode(context, shown->window, control_id);
          }
        }
      }
      break;
    default:
      if (page->page_id == kPageMaintenance && id == IDCLOSE) {
        BOOL answer = FALSE;
        if (!MaintenanceMayClose(context, page, window, &answer)) return answer;
        break;
      }
      {
        ClosingButtonRecord record{page, control, id};
        BroadcastEvent(context, kEventClosingButton, &record);
      }
      break;
  }

  page->window = nullptr;
  for (int i = 0; i < page->item_count; ++i) page->items[i].window = nullptr;
  if (IsFileDialogPage(page)) return FALSE;
  EndDialog(window, id);
  return TRUE;
}

// ---------------------------------------------------------------- commands

// A control reported a change of its value: on the preset page the active
// preset is applied again around the user's tray, media, output and colour
// choices; the sheet learns of the change and the page is refreshed.
void AfterControlChanged(DriverContext* context, PageDescriptor* page, HWND window, DialogItem* changed) {
  DialogItem* list = FindDialogItem(context, page, kPresetIconList);
  const auto index = static_cast<uint16_t>(static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo)) -
                                           kPresetNumberBase);
  const bool every_control = HasModelFeature(kFeatureReapplyOnEveryControl) != 0;
  if (page->page_id == kPagePreset && list != nullptr && list->window != nullptr && index < kPresetMaxCount &&
      (every_control || changed->control_id != kPresetNameEditOnPreset)) {
    constexpr ItemNumber kKept[] = {items::dmDefaultSource, items::tdmMediaType, items::tdmOutputTrayID,
                                    items::dmColor, items::tdmColor};
    ItemValue kept[std::size(kKept)];
    for (size_t i = 0; i < std::size(kKept); ++i) kept[i] = GetItemValue(context, kKept[i]);
    const ItemValue preset = GetItemValueMapped(context, items::tdmPresetNo);
    ApplyPresetByIndex(context, index);
    for (size_t i = 0; i < std::size(kKept); ++i) SetItemValue(context, kKept[i], kept[i]);
    // The settings are the preset's again (the five kept choices aside):
    // what the re-apply wrote is no change by hand, so the refresh below
    // keeps the preset selected rather than dropping it.
    SetItemValueMapped(context, items::tdmPresetNo, preset);
    ApplyControlRules(context, page, list->node, list->action_number);
    if (every_control) RefreshOutputTrayLists(context);
  }
  if (AnyItemChanged(context) && page->modal == 0) {
    SendMessageW(GetParent(window), PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
  }
  RefreshPageControls(context, page, 0);
}

BOOL OnCommand(DriverContext* context, PageDescriptor* page, HWND window, WPARAM wparam, LPARAM lparam) {
  UpdateHoverTooltip(context, nullptr);
  uint16_t id = LOWORD(wparam);
  DialogItem* source = FindDialogItem(context, page, id);
  // A numeric edit's value when it gets the focus is what a refused change
  // of it restores.
  if (HIWORD(wparam) == EN_SETFOCUS && source != nullptr) NoteNumericEditFocus(context, page, source);
  bool from_button = true;
  if (source != nullptr && (source->flags & kDialogItemSavePresetButton) != 0) {
    id = kCommandSaveNewPreset;
    from_button = false;
  }
  if (HasModelFeature(kFeatureFileDialogCommand)) Engine(context).file_dialog_command_id = LOWORD(wparam);

  switch (id) {
    case kCommandContextHelp:
      ShowContextHelp(window, Engine(context).context_menu_window, WM_CONTEXTMENU);
      return FALSE;
    case kCommandPressOk:
      SendMessageW(GetParent(window), PSM_PRESSBUTTON, PSBTN_OK, 0);
      return FALSE;
    case kCommandSaveNewPreset:
    case kCommandOverwritePreset:
      return SavePresetFromPage(context, page, window, id, from_button);
    case IDOK:
    case IDCANCEL:
    case IDYES:
    case IDNO:
    case IDCLOSE:
      return ClosePage(context, page, window, id);
    case IDHELP:
      ShowPageHelp(context, window, page->help_id);
      return FALSE;
    default:
      break;
  }
  for (int i = 0; i < page->item_count; ++i) {
    DialogItem* control = &page->items[i];
    if (control->window == nullptr) continue;
    if (DispatchPageCommand(context, page, control, wparam, lparam) != 1) continue;
    AfterControlChanged(context, page, window, control);
    return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------- apply

// The locked default becomes the working settings: they go into the
// default-section copy that the locked default is written from.
void TakeLockDefault(DriverContext* context) {
  uint8_t* copy = context->state->default_section_devmode;
  if (copy == nullptr || context->devmode == nullptr) return;
  std::memcpy(copy, context->devmode, kPrivateDevmodeSize);
  // The copy holds no reference on the font lists: their ids are left out.
  for (ItemNumber item : {items::tdmFontTable, items::tdmDeviceFont, items::tdmOptionFont}) {
    ItemDescriptor* descriptor = FindItem(context, item);
    uint8_t* field = descriptor != nullptr ? GetDefaultSectionFieldAddress(context, descriptor) : nullptr;
    if (field == nullptr) continue;
    const uint32_t size = FieldSizeOf(descriptor->size_type);
    if (field >= copy && field + size <= copy + kPrivateDevmodeSize) std::memset(field, 0, size);
  }
}

// The small-paper tray lock follows the tray lock of the device sheet.
void UpdateSmallPaperTrayLock(DriverContext* context) {
  if (!IsTrayLocked(context)) {
    SetItemValue(context, items::tdmLockInfoLockSmallPaperTray, 0);
    return;
  }
  uint8_t bits = 0;
  ReadLockInfoBitValue(context->printer, &bits, items::tdmLock000InfoBitDefault);
  if ((bits & 0x2) != 0) return;
  ItemDescriptor* source = FindItem(context, items::dmDefaultSource);
  const ItemValue locked_tray = GetItemValue(context, items::wdmLock001Info);
  for (const AlternateValueRow* row = GetAlternateValueTable(); row != nullptr && row->mapped != 0; ++row) {
    if (row->flag_item != 0 && locked_tray == UnmapItemValue(context, source, row->mapped)) {
      SetItemValue(context, items::tdmLockInfoLockSmallPaperTray, 1);
      return;
    }
  }
}

// The commit of the page that opened the sheet first.
void CommitFirstPage(DriverContext* context, PageDescriptor* page, HWND window) {
  SheetEngineState& engine = Engine(context);
  const bool locks = IsFeatureGroupEnabled(context, kFeatureGroupLocks, 0) != 0;
  const bool document = (page->flags & kPageDocumentSheet) != 0;
  const bool device = (page->flags & kPageDeviceSheet) != 0;
  if (document && locks) BroadcastEventIndexed(context, kActionLockUpdatePrnMethod);
  if (locks && device && GetLockInfo(context) == 0 && engine.lock_changed != 0) UpdateSmallPaperTrayLock(context);

  if (IsOsVersion5OrLater()) {
    SendMessageW(GetParent(window), PSM_UNCHANGED, reinterpret_cast<WPARAM>(window), 0);
    SetItemValue(context, items::wdmUIStart, 0);
    ApplyDeviceSettings(context);
    SetItemValue(context, items::wdmUIStart, 1);
  } else {
    SetItemValue(context, items::wdmUIStart, 0);
  }
  ClearItemChangedBits(context);
  RefreshPageControls(context, page, 1);
  if (document) BroadcastEvent(context, kEventDocumentApplied, nullptr);

  if (locks && device) {
    if (GetLockInfo(context) == 0 && engine.lock_changed != 0) {
      BroadcastEvent(context, kEventLockDataSaving, nullptr);
      BroadcastEvent(context, kEventLockDataSaved, nullptr);
      if (IsLockDefaultEnabled(context)) {
        TakeLockDefault(context);
        WriteLockDefaultData(context->printer, context);
        SaveDefaultSection(context);
        BroadcastEvent(context, kEventLockDefaultWritten, nullptr);
      } else {
        BroadcastEvent(context, kEventLockDefaultNotWritten, nullptr);
      }
      if (IsRemotePrinter(context) == 0) SaveLockData(context->printer, context);
    }
    engine.lock_changed = 0;
  }
}

bool IsCommittingPage(DriverContext* context, const PageDescriptor* page) {
  if ((page->flags & (kPageDocumentSheet | kPageDeviceSheet)) != 0) return true;
  return (page->flags & kPagePresetEdit) != 0 && GetItemValue(context, items::tdmPresentUIMode) != 1;
}

// PSN_APPLY. Answers true when the notification was answered here; false
// lets it go on to the controls.
bool OnApply(DriverContext* context, PageDescriptor* page, HWND window) {
  SheetEngineState& engine = Engine(context);
  HWND sheet = GetParent(window);
  engine.applying = 1;
  if ((PendingBits(context) & kPendingPresetSave) != 0) {
    // OK waits for the preset save, which presses OK again once it is done.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
    const uint16_t command = GetDlgItem(sheet, kCommandOverwritePreset) != nullptr ? kCommandOverwritePreset
                                                                                    : kCommandSaveNewPreset;
    PostMessageW(window, WM_COMMAND, command, 0);
    engine.applying = 0;
    return true;
  }
  if (PageRulesRefuse(context, page)) {
    auto* current = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    RefreshPageControls(context, FindDialogPageByWindow(context, current), 1);
    SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
    engine.applying = 0;
    return true;
  }
  SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
  engine.dialog_result = 1;
  if (page->page_id == static_cast<uint16_t>(engine.first_page_id) && IsCommittingPage(context, page)) {
    CommitFirstPage(context, page, window);
  }
  engine.applying = 0;
  return false;
}

// WM_NOTIFY; true when answered here.
bool OnNotify(DriverContext* context, PageDescriptor* page, HWND window, LPARAM lparam) {
  UpdateHoverTooltip(context, nullptr);
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  if (header == nullptr) return false;
  switch (header->code) {
    case PSN_SETACTIVE:
      Engine(context).current_page_id = page->page_id;
      RefreshPageControls(context, page, 1);
      return false;
    case PSN_RESET:
      Engine(context).dialog_result = 0;
      return false;
    case PSN_HELP:
      if (!UsesHtmlHelp(context) || page->help_id != 0) ShowPageHelp(context, window, page->help_id);
      return false;
    case PSN_APPLY:
      return OnApply(context, page, window);
    default:
      return false;
  }
}

// ---------------------------------------------------------------- context help and mouse

void TrackContextMenu(DriverContext* context, HWND window, DialogItem* control, LPARAM point) {
  SheetEngineState& engine = Engine(context);
  if (control == nullptr || IsHidden(control) || control->help_id == 0 || engine.context_menu == nullptr) return;
  engine.context_menu_window = control->window;
  TrackPopupMenu(engine.context_menu, TPM_RIGHTBUTTON, GET_X_LPARAM(point), GET_Y_LPARAM(point), 0, window,
                 nullptr);
}

void OnContextMenu(DriverContext* context, PageDescriptor* page, HWND window, WPARAM wparam, LPARAM lparam) {
  UpdateHoverTooltip(context, nullptr);
  const bool html = UsesHtmlHelp(context) != 0;
  auto* clicked = reinterpret_cast<HWND>(wparam);
  if (clicked != window) {
    if (!html) {
      ShowContextHelp(window, clicked, WM_CONTEXTMENU);
    } else {
      TrackContextMenu(context, window, FindDialogItemByWindow(context, page, clicked), lparam);
    }
    return;
  }
  DialogItem* control = HitTestDialogItem(page, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
  if (control == nullptr || (control->flags & kDialogItemGesture) != 0) return;
  if (!html) {
    ShowContextHelp(window, control->window, WM_CONTEXTMENU);
  } else {
    TrackContextMenu(context, window, control, lparam);
  }
}

POINT ScreenPointOf(HWND window, LPARAM lparam) {
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &point);
  return point;
}

void OnMouse(DriverContext* context, PageDescriptor* page, HWND window, UINT message, WPARAM wparam,
             LPARAM lparam) {
  DialogItem* control = FindDialogItemByWindow(context, page, GetCapture());
  if (control == nullptr) {
    const POINT point = ScreenPointOf(window, lparam);
    control = HitTestDialogItem(page, point.x, point.y);
  }
  // The control under the pointer may take the message; without hover
  // tooltips no control's tooltip is ever showing.
  if (control != nullptr && DispatchPageMessage(context, page, control, message, wparam, lparam) == 1) return;
  if (message == WM_MOUSEMOVE) UpdateHoverTooltip(context, nullptr);
}

void OnGesture(DriverContext* context, PageDescriptor* page, HWND window, WPARAM wparam, LPARAM lparam) {
  if ((wparam & (MK_CONTROL | MK_SHIFT)) != (MK_CONTROL | MK_SHIFT)) return;
  const POINT point = ScreenPointOf(window, lparam);
  DialogItem* control = HitTestDialogItem(page, point.x, point.y);
  if (control == nullptr || (control->flags & kDialogItemGesture) == 0) return;
  GestureRecord record{page, control};
  BroadcastEvent(context, kEventGesture, &record);
}

// ---------------------------------------------------------------- initialisation

void OnInitDialog(DriverContext* context, PageDescriptor* page, HWND window) {
  SheetEngineState& engine = Engine(context);
  if (UsesHtmlHelp(context) && engine.context_menu == nullptr) {
    // One context-help menu serves every page of the context.
    HMENU menu = CreatePopupMenu();
    if (menu != nullptr) {
      WCHAR text[kCaptionChars] = {};
      LoadResourceString(context, kStringContextHelp, text, kCaptionChars, 0);
      AppendMenuW(menu, MF_STRING, kCommandContextHelp, text);
      engine.context_menu = menu;
    }
  }
  if (page == nullptr) return;
  engine.layout_pending = 1;
  EnableWindow(window, FALSE);
  if (IsOsVersion6OrLater()) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((style & WS_EX_CONTEXTHELP) != 0) {
      SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
    }
  }
  if (GetWindowTextLengthW(window) == 0) {
    if (const WCHAR* printer = GetPrinterName(context); printer != nullptr) SetWindowTextW(window, printer);
  }
  if (page->modal == 0) {
    // A page that also runs on its own carries its own OK and Cancel;
    // inside a sheet the sheet's buttons close it.
    for (const int id : {IDOK, IDCANCEL}) {
      if (HWND button = GetDlgItem(window, id); button != nullptr) ShowWindow(button, SW_HIDE);
    }
  }
  InitPageControls(context, nullptr);
  RestoreCorelWindowProcs(context, window);
  for (int i = 0; i < page->item_count; ++i) {
    DialogItem* control = &page->items[i];
    control->window = GetDlgItem(window, control->control_id);
    control->saved_window_procedure = nullptr;
    InitControlByType(context, page, control);
  }
  PostMessageW(window, kMessageLayout, 0, 0);
}

// Offers a message to the page's controls in order; the first that takes
// it answers for the page.
INT_PTR OfferToControls(DriverContext* context, PageDescriptor* page, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) {
  if (page == nullptr) return FALSE;
  const bool by_id = message == WM_MEASUREITEM || message == WM_DRAWITEM;
  for (int i = 0; i < page->item_count; ++i) {
    DialogItem* control = &page->items[i];
    if (control->window == nullptr && message != WM_MEASUREITEM) continue;
    if (by_id && control->control_id != LOWORD(wparam)) continue;
    if (DispatchPageMessage(context, page, control, message, wparam, lparam) != 1) continue;
    if (message == WM_CTLCOLORSCROLLBAR || message == WM_CTLCOLORLISTBOX) {
      return GetWindowLongPtrW(window, DWLP_MSGRESULT);
    }
    return TRUE;
  }
  return FALSE;
}

// WM_MEASUREITEM of an owner-drawn list: the cell size the model gives the
// list, unless a hook sized it. True when answered.
bool MeasureListCell(WPARAM wparam, LPARAM lparam) {
  if (PreTranslateDialogMessage(nullptr, nullptr, nullptr, WM_MEASUREITEM, wparam, lparam) == 1) return true;
  const ListCellSizeRow* row = FindListCellSize(LOWORD(wparam));
  auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
  if (row == nullptr || measure == nullptr) return false;
  if (row->width > 0) measure->itemWidth = row->width;
  if (row->height > 0) measure->itemHeight = row->height;
  return true;
}

// The direct children of a window.
std::vector<HWND> ChildrenOf(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

RECT ClientRectOfChild(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The sheet's OK offers the preset save: widened by a third (right edge
// kept), relabelled, and with both offers a second button left of it.
void AddPresetButtons(DriverContext* context, HWND sheet) {
  HWND ok = GetDlgItem(sheet, IDOK);
  if (ok == nullptr) return;
  RECT ok_rect = ClientRectOfChild(sheet, ok);
  const int width = ok_rect.right - ok_rect.left;
  const int height = ok_rect.bottom - ok_rect.top;
  const int wide = width * 4 / 3;
  const int left = ok_rect.right - wide;
  MoveWindow(ok, left, ok_rect.top, wide, height, TRUE);
  // The new button keeps the distance that separates OK from Cancel.
  int gap = kDefaultButtonGap;
  if (HWND cancel = GetDlgItem(sheet, IDCANCEL); cancel != nullptr) {
    const RECT cancel_rect = ClientRectOfChild(sheet, cancel);
    if (cancel_rect.left >= ok_rect.right) gap = cancel_rect.left - ok_rect.right;
  }
  const int new_left = left - gap - wide;

  WCHAR text[kCaptionChars] = {};
  if ((PendingBits(context) & kPendingNewPresetButton) != 0 && (PendingBits(context) & kPendingOverwriteButton) != 0) {
    LoadResourceString(context, kStringSaveNewPreset, text, kCaptionChars, 0);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_STYLE)) & ~BS_DEFPUSHBUTTON;
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_EXSTYLE));
    HWND button = CreateWindowExW(ex_style, WC_BUTTON, text, style, new_left, ok_rect.top, wide, height, sheet,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(kCommandSaveNewPreset)),
                                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(ok, GWLP_HINSTANCE)), nullptr);
    if (button != nullptr) {
      const LONG_PTR procedure = GetWindowLongPtrW(ok, GWLP_WNDPROC);
      if (procedure != GetWindowLongPtrW(button, GWLP_WNDPROC)) SetWindowLongPtrW(button, GWLP_WNDPROC, procedure);
      SetWindowLongPtrW(button, GWLP_USERDATA, GetWindowLongPtrW(ok, GWLP_USERDATA));
      SendMessageW(button, WM_SETFONT, static_cast<WPARAM>(SendMessageW(ok, WM_GETFONT, 0, 0)), TRUE);
    }
    ClearPendingEvents(context, kPendingNewPresetButton);
  }
  if ((PendingBits(context) & kPendingNewPresetButton) != 0) {
    LoadResourceString(context, kStringSaveNewPreset, text, kCaptionChars, 0);
    SetWindowTextW(ok, text);
    SetWindowLongPtrW(ok, GWLP_ID, kCommandSaveNewPreset);
    ClearPendingEvents(context, kPendingNewPresetButton);
  } else if ((PendingBits(context) & kPendingOverwriteButton) != 0) {
    LoadResourceString(context, kStringOverwritePreset, text, kCaptionChars, 0);
    SetWindowTextW(ok, text);
    SetWindowLongPtrW(ok, GWLP_ID, kCommandOverwritePreset);
    ClearPendingEvents(context, kPendingOverwriteButton);
  }
  MergePendingEvents(context, kPendingPresetSave);
  RestoreCorelWindowProcs(context, sheet);
}

}  // namespace

INT_PTR CALLBACK DescriptionDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_MEASUREITEM && MeasureListCell(wparam, lparam)) return TRUE;

  DriverContext* context = nullptr;
  PageDescriptor* page = nullptr;
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    context = ContextOf(window);
    if (context != nullptr) {
      SheetEngineState& engine = Engine(context);
      page = FindDialogPage(context, engine.current_page_id);
      if (page != nullptr) {
        page->window = window;
        if (engine.first_page_id == 0) engine.first_page_id = static_cast<int16_t>(page->page_id);
      }
      InitPageControls(context, nullptr);
    }
  } else {
    context = ContextOf(window);
    page = FindDialogPageByWindow(context, window);
  }
  if (context == nullptr) {
    // Without a context only the hooks see the message.
    const LONG_PTR answer = PreTranslateDialogMessage(nullptr, nullptr, nullptr, message, wparam, lparam);
    if (message == WM_INITDIALOG) return TRUE;
    return answer == 1 && message != WM_PAINT ? TRUE : FALSE;
  }

  if (message == WM_COMMAND) Engine(context).last_command_id = LOWORD(wparam);
  ResetPendingAlert(context, message, wparam, lparam, 0);
  if (PreTranslateDialogMessage(context, page, nullptr, message, wparam, lparam) == 1) {
    RefreshPageControls(context, page, 0);
    return message == WM_PAINT ? FALSE : TRUE;
  }

  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(context, page, window);
      return TRUE;
    case kMessageLayout:
      LayoutPageControls(context, window);
      break;
    case WM_COMMAND:
      if (page == nullptr) return FALSE;
      return OnCommand(context, page, window, wparam, lparam);
    case WM_NOTIFY:
      if (page != nullptr && OnNotify(context, page, window, lparam)) return TRUE;
      break;
    case WM_CONTEXTMENU:
      if (page != nullptr) OnContextMenu(context, page, window, wparam, lparam);
      return TRUE;
    case WM_HELP:
      UpdateHoverTooltip(context, nullptr);
      if (const auto* info = reinterpret_cast<const HELPINFO*>(lparam); info != nullptr) {
        ShowContextHelp(window, static_cast<HWND>(info->hItemHandle), WM_HELP);
      }
      return TRUE;
    case WM_PAINT:
      if (page != nullptr && page->window != nullptr) {
        if (AnyItemChanged(context)) {
          RefreshPageControls(context, page, 0);
        } else {
          PAINTSTRUCT paint{};
          BeginPaint(window, &paint);
          if (!IsRectEmpty(&paint.rcPaint)) RefreshPageControls(context, page, 0);
          EndPaint(window, &paint);
        }
      }
      return FALSE;
    case WM_ERASEBKGND:
      UpdateHoverTooltip(context, nullptr);
      RefreshPageControls(context, page, 0);
      return FALSE;
    case WM_TIMER:
      ShowPreparedTooltip(context, window, static_cast<UINT_PTR>(wparam));
      return FALSE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (page != nullptr) OnMouse(context, page, window, message, wparam, lparam);
      return FALSE;
    case WM_LBUTTONDBLCLK:
      return FALSE;
    case WM_RBUTTONDBLCLK:
      if (page != nullptr) OnGesture(context, page, window, wparam, lparam);
      return FALSE;
    case kMessageNumericAlert:
      if (page != nullptr && lparam != 0 && FindDialogItem(context, page, static_cast<uint16_t>(wparam)) != nullptr) {
        AnswerNumericEditAlert(context, page, static_cast<uint16_t>(wparam), lparam);
      }
      return FALSE;
    default:
      break;
  }
  return OfferToControls(context, page, window, message, wparam, lparam);
}

INT_PTR CALLBACK PropertyPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_INITDIALOG) return DescriptionDialogProc(window, message, wparam, lparam);
  const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
  auto* context = description != nullptr ? reinterpret_cast<DriverContext*>(description->lParam) : nullptr;
  if (context != nullptr && context->state != nullptr) {
    if (IS_INTRESOURCE(description->pszTemplate)) {
      Engine(context).current_page_id = LOWORD(reinterpret_cast<uintptr_t>(description->pszTemplate));
    }
    HWND sheet = GetParent(window);
    const uint32_t offers =
        PendingBits(context) & static_cast<uint32_t>(kPendingNewPresetButton | kPendingOverwriteButton);
    if (offers != 0 && sheet != nullptr && GetDlgItem(sheet, IDOK) != nullptr) AddPresetButtons(context, sheet);
    // The controls stay hidden until the page's layout is done.
    for (HWND child : ChildrenOf(window)) ShowWindow(child, SW_HIDE);
  }
  return DescriptionDialogProc(window, WM_INITDIALOG, wparam, reinterpret_cast<LPARAM>(context));
}

void InitPageControls(DriverContext* context, PageDescriptor* /*page*/) {
  if (context == nullptr || context->state == nullptr) return;
  SheetEngineState& engine = Engine(context);
  ItemDescriptor* ui_start = nullptr;
  if (GetItemValue(context, items::wdmUIStart, &ui_start) == 0 && ui_start != nullptr) {
    SetItemValue(context, items::wdmUIStart, 1);
    ui_start->state &= ~kStateChangedMask;
  }
  if (engine.chapter_table == nullptr) {
    // The table has room for the longest list the chapter limit allows.
    if (GetChapterTable(context) != nullptr) RequestChapterSettings(context);
  }
  if (!BindDialogItems(context)) return;

  MergePendingEvents(context, 0);
  InitCustomSizeSlots(context);

  HMODULE resources = GetResourceModule(context);
  engine.cursors[0] = LoadCursorW(resources, MAKEINTRESOURCEW(kCursorLink));
  engine.cursors[1] = LoadCursorW(resources, MAKEINTRESOURCEW(kCursorLinkPressed));
  engine.button_face_colour = GetSysColor(COLOR_BTNFACE);
  engine.background_colour = engine.button_face_colour;
  if (engine.button_face_brush == nullptr) engine.button_face_brush = CreateSolidBrush(engine.button_face_colour);
  if (engine.white_brush == nullptr) engine.white_brush = CreateSolidBrush(0xFFFFFF);

  const auto preset = static_cast<uint16_t>(static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo)) -
                                            kPresetNumberBase);
  if (preset < kPresetMaxCount) LoadPresetNameAndComment(context, preset);

  const ItemValue watermark = GetItemValue(context, items::tdmFuncSelectWaterMark);
  const auto stamp = static_cast<int32_t>(GetItemValue(context, items::tdmWmID));
  const bool stamp_listed = stamp >= 0 && stamp < GetStampCount(context);
  if (watermark != 0 && stamp_listed) {
    const ItemValue kind = GetItemValue(context, items::tdmWmKind);
    if (kind >= 1 && kind <= 3) {
      ApplyStamp(context, stamp);
      SetItemValue(context, items::tdmWmID, static_cast<ItemValue>(stamp));
    }
  } else {
    SetItemValue(context, items::tdmFuncSelectWaterMark, 0);
    SetItemValue(context, items::tdmWmID, 0);
  }
  if (GetItemValue(context, items::tdmUseUserMacro) == 1) {
    ApplyQualitySetByIndex(context, static_cast<int32_t>(GetItemValue(context, items::tdmUserPrintMacro)) - 32);
  }
  context->state->modified = 0;
  ClearItemChangedBits(context);
  PushDevmodeHistory(context);
}

void LayoutPageControls(DriverContext* context, HWND page_window) {
  if (context == nullptr || context->state == nullptr || page_window == nullptr) return;
  RECT client{};
  GetClientRect(page_window, &client);
  const int width = client.right - 3;
  const int height = client.bottom - 3;
  const std::vector<HWND> children = ChildrenOf(page_window);
  int right = width;
  int bottom = height;
  for (HWND child : children) {
    const RECT rect = ClientRectOfChild(page_window, child);
    if (rect.right > right) right = rect.right;
    if (rect.bottom > bottom) bottom = rect.bottom;
  }
  // Only a page whose controls reach beyond it is shrunk, in proportion;
  // a page that fits is left as its template made it.
  if ((right != width || bottom != height) && width > 0 && height > 0) {
    for (HWND child : children) {
      const RECT rect = ClientRectOfChild(page_window, child);
      const int left = MulDiv(rect.left, width, right);
      const int top = MulDiv(rect.top, height, bottom);
      MoveWindow(child, left, top, MulDiv(rect.right, width, right) - left, MulDiv(rect.bottom, height, bottom) - top,
                 TRUE);
    }
  }
  PageDescriptor* page = FindDialogPageByWindow(context, page_window);
  for (HWND child : children) {
    // A sheet page's own OK and Cancel stay hidden: the sheet's close it.
    const int id = GetDlgCtrlID(child);
    if (page != nullptr && page->modal == 0 && (id == IDOK || id == IDCANCEL)) continue;
    if (page == nullptr || FindDialogItemByWindow(context, page, child) == nullptr) ShowWindow(child, SW_SHOW);
  }
  EnableWindow(page_window, TRUE);
  Engine(context).layout_pending = 0;
  ClearItemChangedBits(context);
  RefreshPageControls(context, page, 1);
}

void ShowContextHelp(HWND page_window, HWND control_window, UINT message) {
  if (page_window == nullptr || control_window == nullptr) return;
  DriverContext* context = ContextOf(page_window);
  if (context == nullptr) return;
  PageDescriptor* page = FindDialogPageByWindow(context, page_window);
  DialogItem* control = page != nullptr ? FindDialogItemByWindow(context, page, control_window) : nullptr;
  if (control == nullptr || IsHidden(control)) return;

  DWORD pairs[4] = {control->control_id, control->help_id, 0, 0};
  // A group box's help belongs to the page around it.
  HWND window = message != WM_HELP && control->control_type == kControlTypeGroupBox ? page_window : control_window;
  if (UsesHtmlHelp(context)) {
    if (const char16_t* topic = GetHelpTopicPath(control->help_id); topic != nullptr) {
      CallHtmlHelp(window, GetHelpFilePath(context), kHtmlHelpDisplayTopic, reinterpret_cast<DWORD_PTR>(topic));
    }
    return;
  }
  WinHelpW(window, GetHelpFilePath(context), message == WM_HELP ? HELP_WM_HELP : HELP_CONTEXTMENU,
           reinterpret_cast<ULONG_PTR>(pairs));
}

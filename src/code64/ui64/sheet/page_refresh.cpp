// The page refresh: every control of one page brought in line with the
// items and the rules. Item descriptors carry changed bits that every write
// sets; the refresh reads them to choose the controls that need work and
// clears them at its end, so an item counts as changed when it was written
// since the last refresh. A refresh that starts while another runs (from a
// handler the first one called) returns at once.
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/common/rules/rule_evaluation.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/sheet/control_subclass.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "item_numbers.h"
#include "platform/user/commctrl.h"
#include "platform/user/user.h"

namespace {

// Controls the refresh treats apart.
constexpr uint16_t kControlPresetComment = 2146;
constexpr uint16_t kControlNeverDisabled = 2164;
constexpr uint16_t kControlAlwaysRefreshed = 2406;

// tdmPresetNo in UI values: the current settings and the sixteen presets.
constexpr uint16_t kPresetCurrentSettings = 118;
constexpr uint16_t kPresetFirst = 119;
constexpr uint16_t kPresetLast = 134;
// Pending-event bit: the settings sheet of the preset pages is open to save
// the settings into a preset.
constexpr uint32_t kPendingPresetSave = 0x00800000;

// Items the refresh reads by number where no name is generated.
constexpr ItemNumber kLimitationStatusItem = 10422;

constexpr int32_t kFeatureModuleStates = 10;
constexpr int32_t kFeatureGroupNotices = 2;
constexpr int32_t kFeatureGroupModules = 4;
constexpr uint32_t kEventRefreshedControl = 66;

// The notice icon beside a control: a 20 x 20 bitmap static under an id of
// its own, whose user data is the control's record.
constexpr int kNoticeIconSize = 20;
constexpr int kNoticeIconId = 0xFFFF;
// The id of the layout's texts that no code addresses (labels, captions).
constexpr uint16_t kUnnumberedControlId = 0xFFFF;
constexpr DWORD kNoticeIconStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | SS_BITMAP;

// The record of extension event 66.
struct RefreshedControlRecord {
  PageDescriptor* page;
  DialogItem* control;
};

bool IsChanged(const ItemDescriptor* item) { return item != nullptr && (item->state & kStateChangedMask) != 0; }

bool IsItemChanged(DriverContext* context, ItemNumber item) { return IsChanged(FindItem(context, item)); }

bool AnyChanged(DriverContext* context, std::initializer_list<ItemNumber> list) {
  return std::any_of(list.begin(), list.end(), [&](ItemNumber item) { return IsItemChanged(context, item); });
}

bool AnyChangedInRange(DriverContext* context, ItemNumber first, ItemNumber last) {
  for (ItemNumber item = first; item <= last; ++item) {
    if (IsItemChanged(context, item)) return true;
  }
  return false;
}

template <typename Visit>
void ForEachItem(DriverContext* context, Visit visit) {
  ItemTable* table = context->items;
  if (table == nullptr || table->rows == nullptr) return;
  for (int i = 0; i < table->count; ++i) visit(table->rows[i]);
}

// The item bound to the preset comment control, wherever its page is.
const ItemDescriptor* PresetCommentItem(DriverContext* context) {
  const DialogItem* control = FindDialogItem(context, nullptr, kControlPresetComment);
  if (control == nullptr) return nullptr;
  return control->descriptor != nullptr ? control->descriptor
                                        : FindItemBySymbol(context, static_cast<uint16_t>(control->symbol_id));
}

bool IsPresetSelection(uint32_t preset) { return preset >= kPresetFirst && preset <= kPresetLast; }

// Whether a written item holds the chosen preset's setting (the kept copy
// below): the rules may have put a change straight back.
// An item without a field in the DEVMODE, or without a kept copy, counts
// as changed.
bool HoldsPresetSetting(DriverContext* context, const ItemDescriptor& row) {
  const uint8_t* kept = context->state->engine.preset_settings;
  return kept != nullptr && context->devmode != nullptr && ItemFieldEquals(context, &row, kept);
}

// The settings the chosen preset stands for, as a DEVMODE copy: taken when
// a refresh takes the settings as they stand for the preset's (the preset
// was just chosen or applied again, or the page edits presets), or when
// none is kept yet. A refresh that compared the written items with it
// keeps it as it is, so a change a sub-dialog made under its own refreshes
// is still compared with the preset's settings once it reaches the page.
// Without a chosen preset nothing is kept.
void NotePresetSettings(DriverContext* context, bool settings_are_the_presets) {
  SheetEngineState& engine = context->state->engine;
  const auto selected = static_cast<uint32_t>(GetItemValueMapped(context, items::tdmPresetNo));
  if (!IsPresetSelection(selected) || context->devmode == nullptr) {
    ForgetPresetSettings(context);
    return;
  }
  if (!settings_are_the_presets && engine.preset_settings != nullptr) return;
  if (engine.preset_settings == nullptr) {
    engine.preset_settings = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kPrivateDevmodeSize));
    if (engine.preset_settings == nullptr) return;
  }
  std::memcpy(engine.preset_settings, context->devmode, kPrivateDevmodeSize);
}

// Step 2: a setting changed by hand while a preset is active turns the
// selection into "current settings" and forgets the preset's name and
// comment. The preset's own name, comment and bookkeeping items do not
// count, nor does the custom-size registration's entry, nor do the
// maintenance and save-preset pages, nor the option page when it is not
// opened from another page of the context. A written item counts by what
// it holds once the rules ran: one the rules put straight back (a switch
// the printer cannot take, turned back off) still holds the preset's
// setting, and the preset stays chosen. True when the settings as they
// stand are taken for the chosen preset's without a comparison.
bool DropPresetOnChange(DriverContext* context, PageDescriptor* page) {
  if (page->page_id == kPageMaintenance || page->page_id == kPageSavePreset) return true;
  // The settings sheet of the preset pages edits the chosen preset: its
  // changes are what "Overwrite this preset" saves into it under its name,
  // and "Save as new preset" proposes a name made from that name.
  if ((static_cast<uint32_t>(GetPendingEvents(context)) & kPendingPresetSave) != 0) return true;
  ItemDescriptor* preset = FindItem(context, items::tdmPresetNo);
  if (preset == nullptr || IsChanged(preset)) return true;
  const auto selected = static_cast<uint32_t>(GetItemValueByDescriptor(context, preset));
  if (!IsPresetSelection(selected)) return true;
  if (GetItemValue(context, items::tdmPresentUIMode) != 0) return true;
  if (page->page_id == kPageOption) {
    HWND parent = page->window != nullptr ? GetParent(page->window) : nullptr;
    if (FindDialogPageByWindow(context, parent) == nullptr) return true;
  }
  const ItemDescriptor* comment = PresetCommentItem(context);
  bool hand_change = false;
  ForEachItem(context, [&](const ItemDescriptor& row) {
    if (hand_change || !IsChanged(&row) || &row == comment) return;
    switch (row.item) {
      case items::wdmPresetName:
      case items::tdmUIModeChange:
      case items::tdmLogCode:
      case items::wdmChapterNum:
      // The custom-size registration's entry: a working copy of one stored
      // size while the registration edits it, no setting of the document.
      case items::wdmFreeSizeName:
      case items::wdmFreeSizeWidth:
      case items::wdmFreeSizeLength:
      case items::wdmFreeSizeTray:
      case items::wdmFreeSizeOrient: return;
      default: hand_change = !HoldsPresetSetting(context, row);
    }
  });
  if (!hand_change) return false;
  SetItemValueByDescriptor(context, preset, kPresetCurrentSettings);
  // The name and comment are forgotten before the preset controls are
  // refreshed, so the name boxes beside the lists read empty as the lists do.
  ApplyPresetByIndex(context, -1);
  RefreshPresetControls(context);
  return false;
}

// Step 3: the context's modified flag, taken and cleared; a change of the
// copies alone does not count.
bool TakeModified(DriverContext* context) {
  const bool modified = context->state->modified != 0;
  context->state->modified = 0;
  if (!modified) return false;
  bool other = false;
  ForEachItem(context, [&](const ItemDescriptor& row) {
    if (row.item != items::dmCopies && (row.state & kStateChangedMask) == kStateChanged) other = true;
  });
  return other;
}

HWND ControlWindow(PageDescriptor* page, DialogItem* control) {
  if (control->window == nullptr && page->window != nullptr) {
    control->window = GetDlgItem(page->window, control->control_id);
  }
  return control->window;
}

// The preset choice and the preset name beside it have nothing to show
// on a printer that holds no preset (one added without an installer ini
// before the user saves one): they stay greyed rather than empty boxes
// that seem to offer a choice. The save dialog's name is where the first
// preset is named, and stays open.
bool IsPresetControl(const PageDescriptor* page, const DialogItem* control) {
  if (control->descriptor == nullptr || page->page_id == kPageSavePreset) return false;
  const auto item = control->descriptor->item;
  return (control->control_type == kControlTypeValueCombo && item == items::tdmPresetNo) ||
         (control->control_type == kControlTypeTextEdit && item == items::wdmPresetName);
}
bool IsPresetControlWithoutPresets(DriverContext* context, const PageDescriptor* page, const DialogItem* control) {
  return IsPresetControl(page, control) && GetPresetCount(context) == 0;
}

// A control whose own item is unchanged may still show something that
// changed: the items of its picture records, the copy-protect, custom-size,
// density and limitation items of its page, a preset box greyed for want of presets,
// or a pending repaint.
bool NeedsWorkAnyway(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window) {
  if (IsPresetControl(page, control) && (GetPresetCount(context) == 0) == (IsWindowEnabled(window) != FALSE)) return true;
  if (const auto* balance = static_cast<const ExtraRecordKind1*>(GetControlExtraByKind(control, kExtraBalance))) {
    for (uint16_t item : balance->control_ids) {
      if (IsItemChanged(context, item)) return true;
    }
  }
  if (const auto* watermark = static_cast<const ExtraRecordKind8*>(GetControlExtraByKind(control, kExtraWatermark))) {
    if (IsItemChanged(context, items::tdmFuncSelectWaterMark)) return true;
    if (GetItemValue(context, items::tdmFuncSelectWaterMark) != 0) {
      for (uint16_t item : watermark->words) {
        if (IsItemChanged(context, item)) return true;
      }
    }
  }
  if (GetItemValue(context, items::tdmFuncSelectCopyProtect) != 0 &&
      (AnyChangedInRange(context, 514, 522) || AnyChangedInRange(context, 524, 531))) {
    return true;
  }
  const uint16_t page_id = page->page_id;
  if ((page_id == kPageFreeSize || page_id == kPageFreeSizeInput) &&
      AnyChanged(context, {941, 942, 344, 345, 348, 349, 1201, 1202, 1197, 1198, 1199, 1200})) {
    return true;
  }
  if (page_id == kPageDensity && AnyChanged(context, {606, 607, 608})) return true;
  if (page_id == kPageLimitation && IsFeatureGroupEnabled(context, kFeatureGroupNotices, 0) &&
      IsItemChanged(context, kLimitationStatusItem)) {
    return true;
  }
  if (control->control_id == kControlAlwaysRefreshed) return true;
  return GetUpdateRect(window, nullptr, FALSE) != FALSE;
}

// A control listed under a tab of the page's tab control other than the
// selected one.
bool IsOnHiddenTab(PageDescriptor* page, const DialogItem* control) {
  DialogItem* tab = nullptr;
  for (int i = 0; i < page->item_count && tab == nullptr; ++i) {
    DialogItem* each = GetDialogItemAt(page, i);
    if (each != nullptr && each->control_type == kControlTypeTabs) tab = each;
  }
  if (tab == nullptr) return false;
  const auto* tabs = static_cast<const ExtraRecordKind6*>(GetControlExtraByKind(tab, kExtraTabs));
  if (tabs == nullptr || tabs->tabs == nullptr) return false;
  HWND tab_window = ControlWindow(page, tab);
  if (tab_window == nullptr) return false;
  const LRESULT selected = SendMessageW(tab_window, TCM_GETCURSEL, 0, 0);
  for (int t = 0; t < tabs->tab_count; ++t) {
    const TabRecord& record = tabs->tabs[t];
    if (record.tab_index == selected || record.control_ids == nullptr) continue;
    for (int c = 0; c < record.control_count; ++c) {
      if (record.control_ids[c] == control->control_id) return true;
    }
  }
  return false;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = parent != nullptr ? GetWindow(parent, GW_CHILD) : nullptr; child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

const DialogItem* RecordOf(HWND window) {
  return reinterpret_cast<const DialogItem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The user data of a window names one of the page's records.
bool IsRecordOfPage(const PageDescriptor* page, const DialogItem* record) {
  if (record == nullptr || page->items == nullptr || page->item_count <= 0) return false;
  const auto at = reinterpret_cast<uintptr_t>(record);
  const auto first = reinterpret_cast<uintptr_t>(page->items);
  const auto end = reinterpret_cast<uintptr_t>(page->items + page->item_count);
  return at >= first && at < end && (at - first) % sizeof(DialogItem) == 0;
}

HWND FindNoticeIcon(PageDescriptor* page, const DialogItem* control) {
  for (HWND child : ChildrenOf(page->window)) {
    if (RecordOf(child) == control && GetDlgCtrlID(child) != control->control_id) return child;
  }
  return nullptr;
}

void DestroyNoticeIcon(PageDescriptor* page, const DialogItem* control) {
  if (HWND icon = FindNoticeIcon(page, control)) DestroyWindow(icon);
}

// Left of the control, at its top (or level with its bottom when the
// control is not higher than the icon), inside the page.
void CreateNoticeIcon(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window) {
  if (page->window == nullptr || FindNoticeIcon(page, control) != nullptr) return;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return;
  POINT at{rect.left - kNoticeIconSize,
           rect.bottom - rect.top > kNoticeIconSize ? rect.top : rect.bottom - kNoticeIconSize};
  ScreenToClient(page->window, &at);
  at.x = std::max<LONG>(at.x, 0);
  at.y = std::max<LONG>(at.y, 0);
  HWND icon = CreateWindowExW(0, u"STATIC", u"", kNoticeIconStyle, at.x, at.y, kNoticeIconSize, kNoticeIconSize,
                              page->window, reinterpret_cast<HMENU>(static_cast<intptr_t>(kNoticeIconId)),
                              GetResourceModule(context), nullptr);
  if (icon == nullptr) return;
  SetWindowPos(icon, window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The icon draws the notice picture and shows the notice text itself.
  SubclassNoticeIcon(icon);
  SetWindowLongPtrW(icon, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
}

// Without permission, a document opened by an application on these
// systems shows no notices at all.
bool NoticesBarred(DriverContext* context) {
  const auto os_kind = GetItemValue(context, items::tdmOSKind);
  return (os_kind == 1 || os_kind == 2) && GetItemValue(context, items::tdmNoPermission) == 1 &&
         GetItemValue(context, items::tdmCallSrc) == 1;
}

// Step 6.11: the notice icon of one control. `was_toggled` says whether
// the control's enabled state was just changed.
void UpdateNoticeIcon(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window, bool hidden,
                      bool greyed, bool was_toggled) {
  if (control->refusal_message_id == 0 && control->notice_string_id == 0) return;
  // A hidden control takes its icon with it.
  if (hidden) {
    DestroyNoticeIcon(page, control);
    return;
  }
  if (NoticesBarred(context)) {
    control->refusal_message_id = 0;
    control->notice_string_id = 0;
    control->notice_item = 0;
    DestroyNoticeIcon(page, control);
    return;
  }
  const bool refusal_notice = control->refusal_message_id != 0 || (control->runtime_flags & kRuntimeNoticeWhileGreyed);
  const bool active = IsItemNoticeActive(context, control) != 0;
  if (was_toggled) {
    if ((greyed && refusal_notice) || active) {
      CreateNoticeIcon(context, page, control, window);
    } else {
      DestroyNoticeIcon(page, control);
    }
  } else if (active) {
    CreateNoticeIcon(context, page, control, window);
  } else if (!greyed || !refusal_notice) {
    DestroyNoticeIcon(page, control);
  }
}

// The label of a box: the text static without an id of its own that the
// layout places right before it. A box the rules hide takes its label with
// it, so a page never shows the name of a list it does not offer.
HWND LabelOf(HWND window) {
  HWND before = GetWindow(window, GW_HWNDPREV);
  if (before == nullptr || static_cast<uint16_t>(GetDlgCtrlID(before)) != kUnnumberedControlId) return nullptr;
  WCHAR class_name[16] = {};
  GetClassNameW(before, class_name, 16);
  if (std::u16string_view(class_name) != u"Static") return nullptr;
  const auto kind = static_cast<DWORD>(GetWindowLongW(before, GWL_STYLE)) & SS_TYPEMASK;
  const bool text = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == SS_SIMPLE ||
                    kind == SS_LEFTNOWORDWRAP;
  return text ? before : nullptr;
}

// Step 6 for one control; the event bits it consumed are added to
// `consumed`.
void RefreshControl(DriverContext* context, PageDescriptor* page, DialogItem* control, bool full, bool modified,
                    uint32_t* consumed) {
  HWND window = ControlWindow(page, control);
  if (window == nullptr) return;
  const uint16_t type = control->control_type;
  if ((full || modified) && type == kControlTypePresetList && (control->state & kDialogItemHiddenMask) == 0) {
    InvalidateRect(window, nullptr, FALSE);
  }

  // Refill, or decide that the control needs no work.
  const uint32_t events = control->flags & kDialogItemEventMask & static_cast<uint32_t>(GetPendingEvents(context));
  if (events != 0) {
    InitControlByType(context, page, control);
    *consumed |= events;
  } else if (HasDialogItemGreyChanged(context, page, control) || HasDialogItemExclusionChanged(context, page, control)) {
    if (IsListControlType(type) && (control->flags & kDialogItemNoStateRefill) == 0 &&
        (control->runtime_flags & kRuntimeSkipRefill) == 0) {
      InitControlByType(context, page, control);
    }
  } else if (!full && !IsChanged(control->descriptor) && !NeedsWorkAnyway(context, page, control, window)) {
    return;
  }
  control->runtime_flags &= ~kRuntimeSkipRefill;

  // Hidden and greyed states, kept in the control's state word.
  uint16_t hidden = control->state & kDialogItemHiddenMask;
  if (control->node != nullptr) {
    hidden = EvaluateDialogItemExcluded(context, control->node, control->control_id) != 0 ? 1 : 0;
    if (hidden == 0 && IsOnHiddenTab(page, control)) hidden = 1;
  }
  control->state = static_cast<uint16_t>((control->state & ~kDialogItemHiddenMask) | hidden);
  if (HasModelFeature(kFeatureModuleStates) && IsFeatureGroupEnabled(context, kFeatureGroupModules, 0)) {
    RefreshedControlRecord record{page, control};
    BroadcastEvent(context, kEventRefreshedControl, &record);
    hidden = control->state & kDialogItemHiddenMask;
  }
  // Page 1011 shown on its own (the one-time preset refresh runs it) has no
  // Cancel.
  const bool cancel_hidden =
      context->state->engine.hide_cancel != 0 || context->state->install.preset_refresh_page != 0;
  if (cancel_hidden && page->page_id == kPageOption && control->control_id == IDCANCEL) {
    hidden = 1;
  }
  uint16_t greyed = hidden != 0 ? 1 : (EvaluateDialogItemGreyed(context, page, control) != 0 ? 1 : 0);
  if (greyed == 0 && IsPresetControlWithoutPresets(context, page, control)) greyed = 1;
  // The print-time pop-ups cannot be cancelled.
  if ((page->page_id == kPagePopupBillingCode || page->page_id == kPagePopupAuthentication) &&
      control->control_id == IDCANCEL) {
    hidden = 1;
    greyed = 1;
  }
  control->state = static_cast<uint16_t>((control->state & ~(kDialogItemHiddenMask | kDialogItemGreyedMask)) | hidden |
                                         (greyed << 2));

  // Enabled state.
  const bool was_toggled = (IsWindowEnabled(window) != FALSE) == (greyed != 0);
  if (was_toggled) {
    if (!(greyed != 0 && control->control_id == kControlNeverDisabled)) EnableWindow(window, greyed == 0);
    if (type == kControlTypeSpin) EnableScrollBar(window, SB_CTL, greyed != 0 ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
    if (type == kControlTypePresetList || type == kControlTypeIconList) InvalidateRect(window, nullptr, TRUE);
  }

  UpdateNoticeIcon(context, page, control, window, hidden != 0, greyed != 0, was_toggled);

  // Visibility follows the control's own style, so that a page that is not
  // shown yet still gets its hidden controls right.
  const bool visible = (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible == (hidden != 0)) ShowWindow(window, hidden != 0 ? SW_HIDE : SW_SHOW);
  if (type != kControlTypeStatic) {
    HWND label = LabelOf(window);
    if (label != nullptr && ((GetWindowLongW(label, GWL_STYLE) & WS_VISIBLE) != 0) == (hidden != 0)) {
      ShowWindow(label, hidden != 0 ? SW_HIDE : SW_SHOW);
    }
  }

  // A length shows its value even while hidden; a greyed spin shows none.
  if (hidden == 0 || (control->flags & kDialogItemLength) != 0) {
    if (!(type == kControlTypeSpin && greyed != 0)) ShowControlValue(context, page, control);
  }
}

// Step 9: the focus leaves a window that the refresh disabled for the next
// enabled window after it, from the first one when none follows.
void MoveFocusOffDisabled(HWND focus) {
  if (focus == nullptr || !IsWindow(focus) || IsWindowEnabled(focus)) return;
  HWND at = focus;
  int wraps = 0;
  for (;;) {
    at = GetWindow(at, GW_HWNDNEXT);
    if (at == nullptr) {
      if (++wraps > 2) return;
      at = GetWindow(focus, GW_HWNDFIRST);
      if (at == nullptr) return;
    }
    if (at == focus) return;
    if (IsWindowEnabled(at)) {
      SetFocus(at);
      return;
    }
  }
}

}  // namespace

void RefreshPageControls(DriverContext* context, PageDescriptor* page, int full) {
  if (context == nullptr || context->state == nullptr || page == nullptr) return;
  SheetEngineState& engine = context->state->engine;
  if (engine.layout_pending != 0 || engine.refresh_guard != 0) return;
  HWND focus = GetFocus();
  engine.refresh_guard = 1;

  const bool settings_are_the_presets = DropPresetOnChange(context, page);
  const bool modified = TakeModified(context);
  if (IsItemChanged(context, items::dmOrientation)) RefreshLayoutTypeLists(context);
  if (full != 0) {
    ForEachItem(context, [](ItemDescriptor& row) { row.state = (row.state & ~kStateChangedMask) | kStateChanged; });
  }

  // The event bits a refill consumed are cleared after the page, so that
  // every control of the page that waits for one of them is refilled.
  uint32_t consumed = 0;
  for (int i = 0; i < page->item_count; ++i) {
    if (DialogItem* control = GetDialogItemAt(page, i)) RefreshControl(context, page, control, full != 0, modified, &consumed);
  }
  if (consumed != 0) ClearPendingEvents(context, static_cast<int32_t>(consumed));
  ClearItemChangedBits(context);
  NotePresetSettings(context, settings_are_the_presets);

  // The notice icons draw over what changed beneath them.
  for (HWND child : ChildrenOf(page->window)) {
    const DialogItem* record = RecordOf(child);
    if (IsRecordOfPage(page, record) && record->window != child) InvalidateRect(child, nullptr, FALSE);
  }

  MoveFocusOffDisabled(focus);
  engine.refresh_guard = 0;
}

int AnyItemChanged(DriverContext* context) {
  if (context == nullptr) return 0;
  bool changed = false;
  ForEachItem(context, [&](const ItemDescriptor& row) { changed = changed || IsChanged(&row); });
  return changed ? 1 : 0;
}

int ClearItemChangedBits(DriverContext* context) {
  if (context == nullptr || context->items == nullptr) return 0;
  ForEachItem(context, [](ItemDescriptor& row) { row.state &= ~kStateChangedMask; });
  return context->items->count;
}

void ForgetPresetSettings(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  SheetEngineState& engine = context->state->engine;
  if (engine.preset_settings != nullptr) HeapFree(GetProcessHeap(), 0, engine.preset_settings);
  engine.preset_settings = nullptr;
}

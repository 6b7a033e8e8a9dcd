// The overview tree of pages and their settings' values, and tab controls whose
// tabs each show one group of the page's controls.
#include "code64/ui64/sheet/tree_tab_controls.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/item_value_texts.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/dialog_template_texts.h"
#include "platform/base/text.h"
#include "platform/user/user.h"
#include "item_numbers.h"

namespace {

// The control types of radio groups and lists (41 radio button to 50 preset
// list).
constexpr uint16_t kFirstChoiceType = 41;
constexpr uint16_t kLastChoiceType = 50;
// Characters of a tab label, and of a setting's value.
constexpr int kTabLabelChars = 256;
constexpr int kValueTextChars = 256;
// The page-table flags of the pages each sheet shows as its tabs.
constexpr uint16_t kDocumentTabFlag = 0x0001;
constexpr uint16_t kDeviceTabFlag = 0x0002;
// The names of the display units, "mm" and "inch" in English.
constexpr UINT kMillimetreName = 153;
constexpr UINT kInchName = 154;

const ExtraRecordKind6* TabRecordOf(const DialogItem* control) {
  return static_cast<const ExtraRecordKind6*>(GetControlExtraByKind(control, kExtraTabs));
}

// The row of a setting, cut to the scratch buffer.
void OverviewRowText(DriverContext* context, const std::u16string& name, const std::u16string& value, WCHAR* text) {
  std::u16string row = NamedValueText(context, name, value);
  row.resize(std::min<size_t>(row.size(), kScratchTextChars - 1));
  std::char_traits<WCHAR>::copy(text, row.c_str(), row.size() + 1);
}

// A choice of a stored list (the presets, the user quality sets) names an
// entry of that list only while the entry exists: "no preset" (the current
// settings) or a number past the list's end selects no entry of the page's
// list, so the row reads nothing rather than the text of a value identifier
// that belongs to another list.
bool NamesNoStoredEntry(DriverContext* context, ItemNumber item) {
  if (item == items::tdmPresetNo) {
    const auto index = static_cast<int32_t>(GetItemValueMapped(context, item)) - kPresetNumberBase;
    return index < 0 || index >= GetPresetCount(context);
  }
  if (item == items::tdmUserPrintMacro) {
    const auto index = static_cast<int32_t>(GetItemValue(context, item)) - kFirstUserQualityMacro;
    return index < 0 || index >= std::min(GetQualityCount(context), kUserQualitySetCount);
  }
  return false;
}

// The name a user quality set was stored under, for the choice of the
// quality list; empty for another setting or a set without a name.
std::u16string QualitySetNameOf(DriverContext* context, ItemNumber item) {
  if (item != items::tdmUserPrintMacro) return {};
  return ReadQualitySetName(context, static_cast<int32_t>(GetItemValue(context, item)) - kFirstUserQualityMacro);
}

// A check box reads as its tick ("On" or "Off"), as a switch does, also
// where its setting has no names of its own for 0 and 1 (the sort type);
// empty for another control or a value the box does not tick.
std::u16string CheckBoxText(DriverContext* context, const DialogItem* control, ItemNumber item) {
  if (control->control_type != kControlTypeCheckBox) return {};
  const ItemValue value = GetItemValue(context, item);
  if (value != 0 && value != 1) return {};
  WCHAR text[kValueTextChars] = {};
  FormatSwitchText(context, value != 0, text, kValueTextChars);
  return std::u16string(standin::WideView(text));
}

// The value a control's setting shows as text, or empty when it holds none
// a user reads: no bound setting (buttons, labels, pictures), a setting
// whose value is a bare number, or an empty text.
std::u16string ControlValueText(DriverContext* context, const DialogItem* control) {
  if (control->descriptor == nullptr) return {};
  WCHAR value[kValueTextChars] = {};
  // A length shows in the display unit, as its edit shows it, with the
  // unit's name, which the edit has beside it on its page.
  if ((control->flags & kDialogItemLength) != 0) {
    const auto item = static_cast<ItemNumber>(control->descriptor->item);
    FormatLengthText(context, GetDisplayLength(context, item, 0), false, value, kValueTextChars);
    if (UsesDecimalComma(context) != 0) UseCommaDecimals(value);
    WCHAR unit[kValueTextChars] = {};
    LoadResourceString(context, IsMetricUnit(context) ? kMillimetreName : kInchName, unit, kValueTextChars, 0);
    std::u16string text(standin::WideView(value));
    if (unit[0] != 0) text += u" " + std::u16string(standin::WideView(unit));
    return text;
  }
  const auto symbol = static_cast<uint16_t>(control->descriptor->symbol);
  if (!HasFormattedValue(context, symbol)) return {};
  const auto item = static_cast<ItemNumber>(control->descriptor->item);
  if (NamesNoStoredEntry(context, item)) return {};
  // A quality set reads as its name: the list shows that name, not the
  // slot's identifier.
  if (std::u16string name = QualitySetNameOf(context, item); !name.empty()) return name;
  if (std::u16string tick = CheckBoxText(context, control, item); !tick.empty()) return tick;
  if (!FormatItemValue(context, symbol, value, kValueTextChars)) return {};
  // A preset reads as its key in the settings ini: the user knows it by
  // its name.
  WCHAR name[kValueTextChars] = {};
  if (FindPresetKeyIndex(value) >= 0 && ReadPresetKeyText(context, value, kPresetKindName, name, kValueTextChars) != 0) {
    return std::u16string(standin::WideView(name));
  }
  // A radio group or list whose value reads as a number (a font's place
  // in a list the page fills itself) names nothing a user reads there.
  const std::u16string text(standin::WideView(value));
  const bool chosen_from_list = control->control_type >= kFirstChoiceType && control->control_type <= kLastChoiceType;
  if (chosen_from_list && !text.empty() &&
      text.find_first_not_of(u"-0123456789") == std::u16string::npos) {
    return {};
  }
  return text;
}

// The name the settings summaries give a control's setting: the label of
// the first summary entry whose value or switch is the control's symbol;
// empty when no summary lists it.
std::u16string SummaryUserName(DriverContext* context, const PageTable& table, const DialogItem* control) {
  for (int p = 0; table.pages != nullptr && p < table.count; ++p) {
    for (int i = 0; i < table.pages[p].item_count; ++i) {
      const auto* list = static_cast<const ExtraRecordKind7*>(
          GetControlExtraByKind(GetDialogItemAt(&table.pages[p], i), kExtraSummaryList));
      if (list == nullptr || list->entries == nullptr) continue;
      for (uint16_t e = 0; e < list->entry_count; ++e) {
        const SummaryEntry& entry = list->entries[e];
        const auto symbol = static_cast<uint16_t>(control->symbol_id);
        if (entry.label == 0 || (entry.value_symbol != symbol && entry.switch_symbol != symbol)) continue;
        WCHAR label[kValueTextChars] = {};
        LoadResourceString(context, entry.label, label, kValueTextChars, 0);
        return LabelUserName(std::u16string(standin::WideView(label)));
      }
    }
  }
  return {};
}

// A radio group's value as the page shows it: the caption of the button
// its setting holds (the setting's value is that button's control id);
// empty when no button of the group on the page holds it.
std::u16string ChosenRadioCaption(DriverContext* context, PageDescriptor* page, const TemplateTexts& texts,
                                  DialogItem* radio) {
  const auto chosen = static_cast<uint16_t>(GetDialogItemValue(context, radio));
  for (int i = 0; i < page->item_count; ++i) {
    const DialogItem* each = GetDialogItemAt(page, i);
    if (each == nullptr || each->descriptor != radio->descriptor || each->control_id != chosen) continue;
    if (each->control_type != kControlTypeRadio) continue;
    return ControlCaptionName(texts, each->control_id);
  }
  return {};
}

// One row of a page in the overview, before it is inserted. A check box
// keeps whether it is ticked (kNoSwitch for another control), and a list
// that it chooses from a list, so that a switch and the list it switches
// can share one row.
constexpr int kNoSwitch = -1;
struct OverviewRow {
  std::u16string name;
  std::u16string value;
  int switch_state = kNoSwitch;  // 0 off, 1 on
  bool choice_list = false;
  bool merged = false;
};

bool IsChoiceList(const DialogItem* control) {
  return control->control_type >= kFirstChoiceType && control->control_type <= kLastChoiceType &&
         control->control_type != kControlTypeRadio;
}

int SwitchStateOf(DriverContext* context, const DialogItem* control) {
  if (control->control_type != kControlTypeCheckBox || control->descriptor == nullptr) return kNoSwitch;
  return GetItemValue(context, static_cast<ItemNumber>(control->descriptor->item)) != 0 ? 1 : 0;
}

// The earlier row of the page that `control` pairs with: a switch and a
// list the layout names alike are one setting to the user.
OverviewRow* SwitchPartnerRow(std::vector<OverviewRow>& rows, const std::u16string& name, const DialogItem* control) {
  const bool is_switch = control->control_type == kControlTypeCheckBox;
  const bool is_list = IsChoiceList(control);
  if (!is_switch && !is_list) return nullptr;
  for (OverviewRow& row : rows) {
    if (row.merged || row.name != name) continue;
    if ((is_switch && row.choice_list) || (is_list && row.switch_state != kNoSwitch)) return &row;
  }
  return nullptr;
}

// The one row of a switch and its list: the list's choice while the
// switch is on, the switch's own value ("Off") while it is off.
void MergeSwitchRow(OverviewRow& first, const OverviewRow& second) {
  const OverviewRow& switch_row = first.switch_state != kNoSwitch ? first : second;
  const OverviewRow& list_row = first.switch_state != kNoSwitch ? second : first;
  first.value = switch_row.switch_state == 1 ? list_row.value : switch_row.value;
  first.merged = true;
}

HTREEITEM InsertTreeItem(HWND tree, DriverContext* context, HTREEITEM parent, WCHAR* text) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = text;
  insert.item.lParam = reinterpret_cast<LPARAM>(context);
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void ShowGroup(HWND page_window, const TabRecord& group, int command) {
  if (group.control_ids == nullptr) return;
  for (int16_t i = 0; i < group.control_count; ++i) {
    if (HWND child = GetDlgItem(page_window, group.control_ids[i]); child != nullptr) ShowWindow(child, command);
  }
}

// A page the overview leaves out: one that is no tab of the sheet it was
// opened from (the dialogs the pages' buttons open, the administrator's
// pages, the other sheet's tabs), one its model's rules leave out (the
// colour pages of a monochrome printer), and the hidden functions, which
// only the hidden gesture opens.
bool IsPageLeftOut(DriverContext* context, const PageDescriptor* page) {
  const uint16_t tab_flag = context->state->sheet.kind == kSheetDevice ? kDeviceTabFlag : kDocumentTabFlag;
  if ((page->flags & tab_flag) == 0) return true;
  if (page->page_id == kPageHiddenFunctions) return true;
  return page->symbol_id != 0 && IsItemExcludedById(context, page->symbol_id) != 0;
}

}  // namespace

// Each tab of the sheet under its caption, with a row for each setting its
// visible controls show: the name a user reads for the control and the value as
// the page shows it ("Paper size: A4"). A setting a page shows twice is
// listed once, and so is a switch with the list beside it that reads the
// same name (the stamp switch and the stamp list): the list's choice while
// the switch is on, the switch's "Off" while it is off. A control the rules
// hide is not listed (as its page hides it), and a page without a setting
// row is left out, as is a page this printer never shows.
LONG_PTR FillItemTree(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (context == nullptr || context->state == nullptr || context->pages == nullptr || control == nullptr ||
      control->window == nullptr) {
    return 0;
  }
  HWND tree = control->window;
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  WCHAR* text = context->state->scratch;
  const PageTable& table = *context->pages;
  for (int p = 0; table.pages != nullptr && p < table.count; ++p) {
    PageDescriptor* each = &table.pages[p];
    if (IsPageLeftOut(context, each)) continue;
    TemplateTexts texts;
    if (!ReadTemplateTexts(context, each->page_id, &texts) || texts.caption.empty()) continue;
    std::vector<const ItemDescriptor*> listed;
    std::vector<OverviewRow> rows;
    for (int i = 0; i < each->item_count; ++i) {
      DialogItem* item = GetDialogItemAt(each, i);
      if (item == nullptr || std::find(listed.begin(), listed.end(), item->descriptor) != listed.end()) continue;
      if (EvaluateDialogItemExcluded(context, item->node, item->control_id) != 0) continue;
      const bool radio = item->control_type == kControlTypeRadio;
      std::u16string name = ControlUserName(texts, item->control_id);
      OverviewRow* pair = name.empty() ? nullptr : SwitchPartnerRow(rows, name, item);
      // Two settings the layout names alike (a box that reads the label of
      // its neighbour) take the name the settings summaries give them, and
      // so does a radio group that no label names.
      const bool named_twice = std::any_of(rows.begin(), rows.end(), [&](const OverviewRow& row) { return row.name == name; });
      if (pair == nullptr && ((!name.empty() && named_twice) || (radio && name.empty()))) {
        if (std::u16string summary = SummaryUserName(context, table, item); !summary.empty()) name = summary;
      }
      // A radio group reads as the caption of its chosen button; where
      // nothing names the group, that caption alone is its row, as the
      // page shows it.
      const std::u16string value = radio           ? ChosenRadioCaption(context, each, texts, item)
                                   : name.empty() ? std::u16string()
                                                  : ControlValueText(context, item);
      if (value.empty()) continue;
      listed.push_back(item->descriptor);
      OverviewRow row{name, value, SwitchStateOf(context, item), IsChoiceList(item)};
      if (pair != nullptr) {
        MergeSwitchRow(*pair, row);
        continue;
      }
      rows.push_back(std::move(row));
    }
    if (rows.empty()) continue;
    const std::u16string caption = texts.caption.substr(0, kScratchTextChars - 1);
    std::char_traits<WCHAR>::copy(text, caption.c_str(), caption.size() + 1);
    HTREEITEM root = InsertTreeItem(tree, context, TVI_ROOT, text);
    if (root == nullptr) continue;
    for (const OverviewRow& row : rows) {
      if (row.name.empty()) {
        const std::u16string shown = row.value.substr(0, kScratchTextChars - 1);
        std::char_traits<WCHAR>::copy(text, shown.c_str(), shown.size() + 1);
      } else {
        OverviewRowText(context, row.name, row.value, text);
      }
      InsertTreeItem(tree, context, root, text);
    }
  }
  return 0;
}

LONG_PTR OnItemTreeMessage(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                           UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) {
  return 0;
}

LONG_PTR FillTabControl(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  const ExtraRecordKind6* record = TabRecordOf(control);
  if (record != nullptr && record->tabs != nullptr && control->window != nullptr) {
    // A refill starts over, so the tabs are never listed twice.
    SendMessageW(control->window, TCM_DELETEALLITEMS, 0, 0);
    for (int16_t i = 0; i < record->tab_count; ++i) {
      WCHAR label[kTabLabelChars] = {};
      LoadResourceString(context, record->tabs[i].tab_index, label, kTabLabelChars, 1);
      TCITEMW tab{};
      tab.mask = TCIF_TEXT | TCIF_PARAM;
      tab.pszText = label;
      tab.lParam = reinterpret_cast<LPARAM>(context);
      SendMessageW(control->window, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    }
  }
  ShowTabGroup(page, control, 0);
  return 0;
}

LONG_PTR OnTabNotify(DriverContext* /*context*/, PageDescriptor* page, DialogItem* control, UINT message,
                     WPARAM /*wparam*/, LPARAM lparam) {
  if (message != WM_NOTIFY || control == nullptr || control->window == nullptr || lparam == 0) return 0;
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  // Every control of the page is offered the page's notifications: only
  // this tab control's own selection change switches its groups.
  if (header->code != TCN_SELCHANGE || header->hwndFrom != control->window) return 0;
  ShowTabGroup(page, control, static_cast<int>(SendMessageW(control->window, TCM_GETCURSEL, 0, 0)));
  return 0;
}

void ShowTabGroup(PageDescriptor* page, DialogItem* control, int tab) {
  const ExtraRecordKind6* record = TabRecordOf(control);
  if (record == nullptr || record->tabs == nullptr || page == nullptr || page->window == nullptr) return;
  // Hiding comes first, so a control listed in two groups ends visible.
  for (int16_t i = 0; i < record->tab_count; ++i) {
    if (i != tab) ShowGroup(page->window, record->tabs[i], SW_HIDE);
  }
  if (tab >= 0 && tab < record->tab_count) ShowGroup(page->window, record->tabs[tab], SW_SHOW);
}

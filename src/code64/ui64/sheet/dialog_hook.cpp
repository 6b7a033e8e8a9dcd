#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/common/rules/rule_evaluation.h"

#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/dialog_template_texts.h"
#include "item_numbers.h"
#include "platform/user/user.h"

namespace {

// Controls whose texts depend on the model.
constexpr uint16_t kControlOverlayButton = 2407;   // ZKP_IDC_EDIT_BUTTON_OVERLAY
constexpr uint16_t kControlStampCheck = 2088;      // ZKP_IDC_EDIT_CHOICE_STAMP
constexpr uint16_t kControlNupCheck = 2082;        // ZKP_IDC_EDIT_CHOICE_NUP
constexpr uint16_t kControlFeedRadioA = 2173;      // the two radios of ZKP_RADIOLIST_5
constexpr uint16_t kControlFeedRadioB = 2175;
constexpr uint16_t kControlPresetBillingCode = 3240;  // ZKP_IDC_PRESET_STATUS_BILLINGCODE
constexpr uint16_t kControlBasicBillingCode = 3238;   // ZKP_IDC_BASIC_STATUS_BILLINGCODE
// The name of the billing code, the status controls' caption in the layouts.
constexpr UINT kBillingCodeLabel = 60004;
constexpr UINT kNoBillingCode = 16522;
constexpr uint16_t kControlPunchCheck = 2101;         // ZKP_IDC_FINISH_CHOICE_PUNCH
constexpr uint16_t kControlStampType = 2089;          // ZKP_IDC_EDIT_CHOICE_STAMP_TYPE

constexpr UINT kStringStampWithOverlay = 563;
constexpr UINT kStringNupAlternative = 13500;
constexpr UINT kStringFeedFirst = 13724;
constexpr UINT kStringFeedSecond = 13725;
constexpr UINT kStringPunchAlternative = 13814;

constexpr int32_t kFeatureNupText = 6;
constexpr int32_t kFeaturePunchText = 18;

constexpr PageControlPair kSourceTrayLists[] = {
    {kPagePreset, 2007},  // ZKP_IDC_PRESET_CHOICE_SOURCETRAY
    {kPageBasic, 2007},   // ZKP_IDC_PRESET_CHOICE_SOURCETRAY2
    {0, 0},
};
constexpr PageControlPair kPaperSizeLists[] = {
    {kPagePreset, 2017},  // ZKP_IDC_PRESET_CHOICE_PAPERSIZE
    {kPagePreset, 2023},  // ZKP_IDC_PRESET_CHOICE_PRINTSIZE
    {kPageBasic, 2017},   // ZKP_IDC_PRESET_CHOICE_PAPERSIZE2
    {kPageBasic, 2053},   // ZKP_IDC_BASIC_CHOICE_PRINTSIZE
    {0, 0},
};
constexpr PageControlPair kOutputTrayLists[] = {
    {kPagePreset, 2011},  // ZKP_IDC_PRESET_CHOICE_OUTPUT
    {kPageBasic, 2066},   // ZKP_IDC_BASIC_CHOICE_OUTPUT
    {0, 0},
};
constexpr PageControlPair kLayoutTypeLists[] = {
    {kPageEdit, 2085},  // ZKP_IDC_EDIT_CHOICE_NUP_TYPE
    {kPageEdit, 2087},  // ZKP_IDC_EDIT_CHOICE_DUPLEX_TYPE
    {0, 0},
};
// The two preset icon lists, then the preset-name list and the preset-name
// edit of each page that offers presets.
constexpr PageControlPair kPresetControls[] = {
    {kPageMaintenance, 2139},  // ZKP_IDC_MAINTENANCE_ICONLIST
    {kPagePreset, 2001},       // ZKP_IDC_PRESET_ICONLIST
    {kPageBasic, 2036},        {kPageBasic, 2388},
    {kPageEdit, 2078},         {kPageEdit, 2389},
    {kPageFinish, 2095},       {kPageFinish, 2390},
    {kPageMasterPrint, 2921},  {kPageMasterPrint, 2924},
    {kPageMasterPrint2, 3112}, {kPageMasterPrint2, 3113},
    {kPageOthers, 2109},       {kPageOthers, 2391},
    {kPageCoverMark, 2713},    {kPageCoverMark, 2733},
};
constexpr size_t kPresetIconLists = 2;

// A control of an open page of the context, or null.
DialogItem* OpenPageControl(DriverContext* context, const PageControlPair& pair, PageDescriptor** page_out) {
  PageDescriptor* page = FindDialogPage(context, pair.page_id);
  if (page == nullptr || page->window == nullptr) return nullptr;
  DialogItem* control = FindDialogItem(context, page, pair.control_id);
  if (control != nullptr && page_out != nullptr) *page_out = page;
  return control;
}

// The string of that id, decorated, as the text of the page's control.
void SetControlString(DriverContext* context, HWND page_window, uint16_t control_id, UINT string_id) {
  HWND window = GetDlgItem(page_window, control_id);
  if (window == nullptr) return;
  std::vector<WCHAR> text(kScratchTextChars, 0);
  LoadResourceString(context, string_id, text.data(), kScratchTextChars, 1);
  SetWindowTextW(window, text.data());
}

}  // namespace

void ShowBillingCode(DriverContext* context, HWND page_window, uint16_t control_id) {
  HWND window = page_window != nullptr ? GetDlgItem(page_window, control_id) : nullptr;
  if (context == nullptr || window == nullptr) return;
  std::u16string code = GetItemTextByNumber(context, items::wdmBillingCode);
  std::vector<WCHAR> text(kScratchTextChars, 0);
  if (code.empty()) {
    LoadResourceString(context, kNoBillingCode, text.data(), kScratchTextChars, 0);
    code = text.data();
  }
  LoadResourceString(context, kBillingCodeLabel, text.data(), kScratchTextChars, 0);
  SetWindowTextW(window, NamedValueText(context, text.data(), code).c_str());
}

namespace {

void SetEditPageTexts(DriverContext* context, PageDescriptor* page) {
  // The stamp check box names the overlay too when the overlay button is
  // on the page and the rules do not exclude it.
  const DialogItem* overlay = FindDialogItem(context, page, kControlOverlayButton);
  if (overlay != nullptr && EvaluateDialogItemExcluded(context, overlay->node, kControlOverlayButton) == 0) {
    SetControlString(context, page->window, kControlStampCheck, kStringStampWithOverlay);
  }
  if (HasModelFeature(kFeatureNupText)) SetControlString(context, page->window, kControlNupCheck, kStringNupAlternative);
}

// The two feed radios name the feed sides in the order the machine type
// feeds them.
void SetOptionPageTexts(DriverContext* context, PageDescriptor* page) {
  const bool swapped = GetItemValue(context, items::tdmMachineTypeFeed) != 0;
  const UINT first = swapped ? kStringFeedFirst : kStringFeedSecond;
  const UINT second = swapped ? kStringFeedSecond : kStringFeedFirst;
  if (FindDialogItem(context, page, kControlFeedRadioA) != nullptr) {
    SetControlString(context, page->window, kControlFeedRadioA, first);
  }
  if (FindDialogItem(context, page, kControlFeedRadioB) != nullptr) {
    SetControlString(context, page->window, kControlFeedRadioB, second);
  }
}

}  // namespace

LONG_PTR SetModelControlTexts(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR /*wparam*/, LONG_PTR /*lparam*/) {
  if (control != nullptr || page == nullptr || message != WM_INITDIALOG) return 0;
  if (context == nullptr || context->state == nullptr || page->window == nullptr) return 0;
  switch (page->page_id) {
    case kPageEdit:
      SetEditPageTexts(context, page);
      break;
    case kPageOption:
      SetOptionPageTexts(context, page);
      break;
    case kPagePreset:
      if (FindDialogItem(context, page, kControlPresetBillingCode) != nullptr) {
        ShowBillingCode(context, page->window, kControlPresetBillingCode);
      }
      break;
    case kPageBasic:
      if (FindDialogItem(context, page, kControlBasicBillingCode) != nullptr) {
        ShowBillingCode(context, page->window, kControlBasicBillingCode);
      }
      break;
    case kPageFinish:
      if (HasModelFeature(kFeaturePunchText)) {
        SetControlString(context, page->window, kControlPunchCheck, kStringPunchAlternative);
      }
      break;
    default:
      break;
  }
  // Never claims the message: the modules see it next.
  return 0;
}

void RegisterModelControlTexts() { SetBuiltInDialogHook(SetModelControlTexts); }
void UnregisterModelControlTexts() { SetBuiltInDialogHook(nullptr); }

void RefreshControlList(DriverContext* context, const PageControlPair* list) {
  if (context == nullptr || list == nullptr) return;
  for (const PageControlPair* pair = list; pair->page_id != 0; ++pair) {
    PageDescriptor* page = nullptr;
    if (DialogItem* control = OpenPageControl(context, *pair, &page); control != nullptr) {
      InitControlByType(context, page, control);
    }
  }
}

void RefreshSourceTrayLists(DriverContext* context) { RefreshControlList(context, kSourceTrayLists); }
void RefreshOutputTrayLists(DriverContext* context) { RefreshControlList(context, kOutputTrayLists); }
void RefreshPaperSizeLists(DriverContext* context) { RefreshControlList(context, kPaperSizeLists); }
void RefreshLayoutTypeLists(DriverContext* context) { RefreshControlList(context, kLayoutTypeLists); }

void RefreshPresetControls(DriverContext* context) {
  if (context == nullptr) return;
  for (size_t i = 0; i < std::size(kPresetControls); ++i) {
    PageDescriptor* page = nullptr;
    DialogItem* control = OpenPageControl(context, kPresetControls[i], &page);
    if (control == nullptr) continue;
    if (i < kPresetIconLists) {
      // An icon list showing a preset beyond the stored ones goes back to
      // the first; a value below the first preset is left alone.
      const int64_t index = int64_t{static_cast<int32_t>(GetDialogItemValue(context, control))} - kPresetNumberBase;
      if (index >= GetPresetCount(context)) SetDialogItemValue(context, control, kPresetNumberBase);
    }
    InitControlByType(context, page, control);
    // The lists and name boxes show what the settings now hold: a name box
    // whose preset was dropped reads empty at once, as the list beside it
    // does, also on the page in front.
    if (i >= kPresetIconLists) ShowControlValue(context, page, control);
  }
}

void RefreshStampTypeList(DriverContext* context) {
  if (context == nullptr || GetWatermarkId(context) == -1) return;
  PageDescriptor* page = FindDialogPage(context, kPageEdit);
  DialogItem* control = page != nullptr ? FindDialogItem(context, page, kControlStampType) : nullptr;
  if (control == nullptr) return;
  if (control->window != nullptr) SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
  InitControlByType(context, page, control);
}

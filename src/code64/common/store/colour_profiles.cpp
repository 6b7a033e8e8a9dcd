// The colour-profile list and the colour parts of the print-quality pages.
#include "code64/common/store/colour_profiles.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/colour_profile_judges.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/language_services.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"

namespace {

// Keys of the list.
constexpr char16_t kCountKey[] = u"CmmCount";
constexpr char16_t kDefaultCountKey[] = u"CmmDefault";
constexpr char16_t kMaxKey[] = u"CmmMax";
constexpr char16_t kNameKey[] = u"tdmColorMatchingMode";
constexpr char16_t kPathKey[] = u"wdmColorProfilePath";

// The maker's own four-byte codes of a profile written for this printer
// family: the preferred colour-management module and the device maker.
constexpr char kProfileModuleCode[] = "TQDX";
constexpr char kProfileMakerCode[] = "ORVX";
// The header fields a profile must hold, by byte offset: the module, an
// output device's class, RGB data (16-19) over the XYZ or Lab connection
// space (20-23), the file signature and the maker. A field may hold one of
// two codes.
struct HeaderField {
  size_t offset;
  const char* bytes;
  const char* other = nullptr;
};
constexpr HeaderField kProfileHeader[] = {
    {4, kProfileModuleCode}, {12, "prtr"}, {16, "RGB "}, {20, "XYZ ", "Lab "}, {36, "acsp"}, {48, kProfileMakerCode},
};
// The whole profile header; the tag count follows it.
constexpr size_t kProfileHeaderBytes = 128;
constexpr uint32_t kSmallestProfileBytes = kProfileHeaderBytes + 4;

// User quality sets: stored 32 to 39 in tdmUserPrintMacro.
constexpr int32_t kFirstUserQualityValue = 32;
constexpr int32_t kUserQualitySets = 8;

// Page 4024's sample picture, its layer pictures and scroll bars.
constexpr uint16_t kDensitySample = 3039;
constexpr int32_t kDensityPictureImage = 6990;
constexpr int32_t kDensityPictureText = 6982;
constexpr int32_t kDensityPictureLine = 7668;
constexpr uint16_t kDensityScrollBars[] = {3032, 3035, 3038};
// The colour adjustment a picture layer gets for the density values 0, 1
// and 2.
constexpr int32_t kDensityAdjustment[] = {25, 13, 0};

// The intent choice that action 110 binds.
constexpr uint16_t kControlIntent = 2574;
// The sample picture of page 1038 and the six layer items of each object.
constexpr uint16_t kControlSample = 2249;

// The colour-matching items by object: all, text, line, image, and the bit
// that marks each one's saved value.
constexpr ItemNumber kMatchingItems[] = {items::tdmColorMatchingMode, items::wdmColorMatchingText,
                                         items::wdmColorMatchingLine, items::wdmColorMatchingImage};

// The records of event 56 {control, picture id, answer} and event 58
// {control, answer} as the property-sheet engine sends them.
struct LayerColourRecord {
  DialogItem* control;
  int32_t picture_id;
  int32_t answer;
};
static_assert(sizeof(LayerColourRecord) == 16 && offsetof(LayerColourRecord, answer) == 12);
struct ReversedBarRecord {
  DialogItem* control;
  int32_t answer;
};
static_assert(sizeof(ReversedBarRecord) == 16 && offsetof(ReversedBarRecord, answer) == 8);

std::atomic<const ColorProfilePageServices*> g_page_services{nullptr};

const ColorProfilePageServices* Services() { return g_page_services.load(); }

bool HasState(DriverContext* context) { return context != nullptr && context->state != nullptr; }

const WCHAR* Ini(DriverContext* context) { return GetSettingsIniPath(context); }

int32_t ReadListValue(DriverContext* context, const WCHAR* key, int32_t default_value) {
  const std::u16string section = ColorProfileListSection(context);
  const WCHAR* ini = Ini(context);
  if (section.empty() || ini == nullptr) return default_value;
  return static_cast<int32_t>(ReadIniInt(section.c_str(), key, default_value, ini));
}

// A text of entry `index`'s section (at most kProfileTextChars - 1
// characters); empty when absent.
std::u16string ReadEntryText(DriverContext* context, int32_t index, const WCHAR* key) {
  WCHAR section[kProfileSectionChars] = {};
  FormatColorProfileSection(section, index, context);
  if (section[0] == 0) return {};
  WCHAR text[kProfileTextChars] = {};
  ReadIniString(section, key, u"", text, kProfileTextChars, Ini(context));
  return text;
}

// Writes entry `index` in one go; false when a write fails. Texts that
// would read back cut are refused.
bool WriteEntry(DriverContext* context, int32_t index, const std::u16string& name, const std::u16string& path) {
  if (name.size() >= static_cast<size_t>(kProfileTextChars) || path.size() >= static_cast<size_t>(kProfileTextChars)) {
    return false;
  }
  WCHAR section[kProfileSectionChars] = {};
  FormatColorProfileSection(section, index, context);
  if (section[0] == 0) return false;
  return WriteIniString(section, kNameKey, name.c_str(), Ini(context)) != 0 &&
         WriteIniString(section, kPathKey, path.c_str(), Ini(context)) != 0;
}

// The item a control holds its value in: its bound item, else the item its
// symbol names (a context that never bound its pages).
ItemDescriptor* ItemOfControl(DriverContext* context, const DialogItem* control) {
  if (control == nullptr) return nullptr;
  if (control->descriptor != nullptr) return control->descriptor;
  return FindItemBySymbol(context, static_cast<uint16_t>(control->symbol_id));
}

// A control of a page of the context.
DialogItem* ControlOn(DriverContext* context, uint16_t page_id, uint16_t control_id) {
  if (!HasState(context)) return nullptr;
  PageDescriptor* page = FindDialogPage(context, page_id);
  return page != nullptr ? FindDialogItem(context, page, control_id) : nullptr;
}

// The two profile fields, or nulls.
ItemDescriptor* NameField(DriverContext* context) { return ItemOfControl(context, GetProfileNameControl(context)); }
ItemDescriptor* PathField(DriverContext* context) { return ItemOfControl(context, GetProfilePathControl(context)); }

std::u16string FieldText(DriverContext* context, ItemDescriptor* field) {
  if (field == nullptr) return {};
  std::u16string text(static_cast<size_t>(FieldSizeOf(field->size_type)) + 1, u'\0');
  if (!GetItemText(context, field, text.data())) return {};
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

void MarkChanged(ItemDescriptor* descriptor) {
  if (descriptor != nullptr) descriptor->state = (descriptor->state & ~kStateChangedMask) | kStateChanged;
}

int32_t Stored(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// ---------------------------------------------------------------- per-object binding

// Objects a control edits: the all-object item, or the text, line or image
// item.
enum Object : int { kObjectAll = 0, kObjectText = 1, kObjectLine = 2, kObjectImage = 3 };

// The bindings: page 1021's choices, page 1038's scroll bars and then their
// edits, the sample picture, and page 4010's choices.
constexpr ColorObjectBinding ColorObjectBindingTable[] = {
    {1021, 2258, items::tdmDitherType, items::wdmDitherTypeText, items::wdmDitherTypeLine, items::wdmDitherTypeImage},
    {1021, 2256, items::tdmColorMatchingMode, items::wdmColorMatchingText, items::wdmColorMatchingLine,
     items::wdmColorMatchingImage},
    {1021, 2260, items::tdmColorMode, items::wdmColorModeText, items::wdmColorModeLine, items::wdmColorModeImage},
    {1021, 2574, items::tdmICMIntent, items::wdmICMIntentText, items::wdmICMIntentLine, items::wdmICMIntentImage},
    {1021, 2820, items::tdmQualityFuncColorRevision, items::wdmQualityFuncColorRevisionText,
     items::wdmQualityFuncColorRevisionLine, items::wdmQualityFuncColorRevisionImage},
    {1038, 2264, items::tdmBrightness, items::wdmBrightnessText, items::wdmBrightnessLine, items::wdmBrightnessImage},
    {1038, 2267, items::tdmContrast, items::wdmContrastText, items::wdmContrastLine, items::wdmContrastImage},
    {1038, 2270, items::tdmSaturation, items::wdmSaturationText, items::wdmSaturationLine, items::wdmSaturationImage},
    {1038, 2273, items::tdmColorBalanceR, items::wdmColorBalanceRText, items::wdmColorBalanceRLine,
     items::wdmColorBalanceRImage},
    {1038, 2275, items::tdmColorBalanceG, items::wdmColorBalanceGText, items::wdmColorBalanceGLine,
     items::wdmColorBalanceGImage},
    {1038, 2277, items::tdmColorBalanceB, items::wdmColorBalanceBText, items::wdmColorBalanceBLine,
     items::wdmColorBalanceBImage},
    {1038, 2263, items::tdmBrightness, items::wdmBrightnessText, items::wdmBrightnessLine, items::wdmBrightnessImage},
    {1038, 2266, items::tdmContrast, items::wdmContrastText, items::wdmContrastLine, items::wdmContrastImage},
    {1038, 2269, items::tdmSaturation, items::wdmSaturationText, items::wdmSaturationLine, items::wdmSaturationImage},
    {1038, 2272, items::tdmColorBalanceR, items::wdmColorBalanceRText, items::wdmColorBalanceRLine,
     items::wdmColorBalanceRImage},
    {1038, 2274, items::tdmColorBalanceG, items::wdmColorBalanceGText, items::wdmColorBalanceGLine,
     items::wdmColorBalanceGImage},
    {1038, 2276, items::tdmColorBalanceB, items::wdmColorBalanceBText, items::wdmColorBalanceBLine,
     items::wdmColorBalanceBImage},
    {1038, kControlSample, 0, 0, 0, 0},
    {4010, 2256, items::tdmColorMatchingMode, items::wdmColorMatchingText, items::wdmColorMatchingLine,
     items::wdmColorMatchingImage},
    {4010, 2574, items::tdmICMIntent, items::wdmICMIntentText, items::wdmICMIntentLine, items::wdmICMIntentImage},
    {0, 0, 0, 0, 0, 0},
};

uint16_t ItemFor(const ColorObjectBinding& row, int object) {
  switch (object) {
    case kObjectText: return row.text;
    case kObjectLine: return row.line;
    case kObjectImage: return row.image;
    default: return row.all;
  }
}

// The sample picture's layer records, one per object: each names the six
// colour-adjustment items of its object.
constexpr ExtraRecordKind1 kSampleLayers[] = {
    {kExtraBalance,
     {0, 0},
     {items::tdmBrightness, items::tdmContrast, items::tdmSaturation, items::tdmColorBalanceR, items::tdmColorBalanceG,
      items::tdmColorBalanceB}},
    {kExtraBalance,
     {0, 0},
     {items::wdmBrightnessText, items::wdmContrastText, items::wdmSaturationText, items::wdmColorBalanceRText,
      items::wdmColorBalanceGText, items::wdmColorBalanceBText}},
    {kExtraBalance,
     {0, 0},
     {items::wdmBrightnessLine, items::wdmContrastLine, items::wdmSaturationLine, items::wdmColorBalanceRLine,
      items::wdmColorBalanceGLine, items::wdmColorBalanceBLine}},
    {kExtraBalance,
     {0, 0},
     {items::wdmBrightnessImage, items::wdmContrastImage, items::wdmSaturationImage, items::wdmColorBalanceRImage,
      items::wdmColorBalanceGImage, items::wdmColorBalanceBImage}},
};

// Points every control of the binding table at the object's items; the
// sample picture gets the object's layer record. The records are constant
// and shared by every context, so no context sees another's rebinding.
void BindObject(DriverContext* context, int object) {
  for (const ColorObjectBinding* row = ColorObjectBindingTable; row->control != 0; ++row) {
    DialogItem* control = ControlOn(context, row->page, row->control);
    if (control == nullptr) continue;
    if (row->control == kControlSample) {
      if (control->extra == nullptr || *static_cast<const uint16_t*>(control->extra) != kExtraBalance) continue;
      control->extra = &kSampleLayers[object];
      for (uint16_t item : kSampleLayers[object].control_ids) MarkChanged(FindItem(context, item));
      continue;
    }
    ItemDescriptor* descriptor = FindItem(context, ItemFor(*row, object));
    if (descriptor == nullptr) continue;
    control->descriptor = descriptor;
    MarkChanged(descriptor);
  }
}

int ObjectOfAdjustObject(DriverContext* context) {
  switch (Stored(context, items::tdmAdjustObject)) {
    case 0: return kObjectText;
    case 1: return kObjectLine;
    case 2: return kObjectImage;
    default: return -1;
  }
}

void ClearChoice(DriverContext* context, uint16_t control_id) {
  if (const ColorProfilePageServices* services = Services()) services->clear_choice(context, control_id);
}

void RefreshPage(DriverContext* context, uint16_t page_id) {
  if (const ColorProfilePageServices* services = Services()) services->refresh_page(context, page_id);
}

// The open colour-matching lists show the profile list as it now is: a new
// profile is offered, a renamed one shows its new name, a deleted one goes.
void RefillProfileLists(DriverContext* context) {
  if (const ColorProfilePageServices* services = Services()) services->refill_profile_lists(context);
}

// Action 110: the adjustment choice loses its selection; while the objects
// are adjusted one by one, the intent choice edits the intent the
// colour-matching type asks for.
void BindIntent(DriverContext* context) {
  ClearChoice(context, kControlQualityMode);
  if (Stored(context, items::tdmAdjustMode) == 0) return;
  DialogItem* intent = FindDialogItem(context, nullptr, kControlIntent);
  if (intent == nullptr) return;
  ItemNumber item = 0;
  const int32_t type = Stored(context, items::tdmICMType);
  if (type == 0) {
    item = items::tdmICMIntent;
  } else if (type == 1 || type == 2) {
    constexpr ItemNumber kIntents[] = {items::wdmICMIntentText, items::wdmICMIntentLine, items::wdmICMIntentImage};
    const int object = ObjectOfAdjustObject(context);
    if (object > 0) item = kIntents[object - 1];
  }
  ItemDescriptor* descriptor = item != 0 ? FindItem(context, item) : nullptr;
  if (descriptor == nullptr) return;
  intent->descriptor = descriptor;
  MarkChanged(descriptor);
}

void EditObject(DriverContext* context, int object) {
  BindObject(context, object);
  ClearChoice(context, kControlQualityMode);
  BindIntent(context);
}

// ---------------------------------------------------------------- list changes

// Action 111: a new last entry from the fields, or the warning of a full
// list; true when the entry was added.
bool AddProfileFromFields(DriverContext* context) {
  DriverMutexLock lock(context);
  const int32_t count = GetColorProfileCount(context);
  if (count >= GetColorProfileMax(context)) {
    ShowStoreWarning(context, nullptr, kStringProfileListFull, nullptr);
    return false;
  }
  ItemDescriptor* name = NameField(context);
  ItemDescriptor* path = PathField(context);
  if (name == nullptr || path == nullptr) return false;
  // The entry first, then the count: a failed write leaves the list whole.
  if (!WriteEntry(context, count, FieldText(context, name), FieldText(context, path))) return false;
  SetColorProfileCount(context, count + 1);
  return true;
}

// Action 112.
void DeleteSelectedProfile(DriverContext* context) {
  const int32_t index = GetSelectedProfileIndex(context);
  if (!DeleteColorProfileEntry(context, index)) return;
  RefillProfileLists(context);
  if (index >= GetColorProfileCount(context)) SelectProfileValue(context, -1);
  RememberColorMatchingSelection(context);
  BroadcastEvent(context, kEventRepairProfileSelections, nullptr);
  RefreshPage(context, 0);
}

// Action 124: the fields follow the profile the settings name.
void LoadProfileOfSettings(DriverContext* context) {
  const int32_t mode = Stored(context, items::tdmAdjustMode);
  if (IsValueAllowedForKey(items::tdmAdjustMode, mode) == 0) return;
  int object = kObjectAll;
  if (mode != 0) {
    object = ObjectOfAdjustObject(context);
    if (object < 0) return;
  }
  const int32_t index = ProfileIndexOfItem(context, kMatchingItems[object]);
  if (index >= 0) LoadColorProfileEntry(context, index);
}

// The user quality set tdmUserPrintMacro stores (0-7), or -1.
int32_t StoredUserQualitySet(DriverContext* context) {
  const int32_t value = Stored(context, items::tdmUserPrintMacro);
  const int32_t set = value - kFirstUserQualityValue;
  return set >= 0 && set < kUserQualitySets ? set : -1;
}

// Action 310: the print-quality page shows the stored user quality set.
void ShowStoredQualitySet(DriverContext* context) {
  const int32_t set = StoredUserQualitySet(context);
  if (set < 0) return;
  if (const ColorProfilePageServices* services = Services()) services->select_quality_set(context, set);
  if (Stored(context, items::tdmUseUserMacro) == 1) ApplyQualitySetByIndex(context, set);
  RefreshPage(context, kPagePrintQuality);
}

int32_t RunAction(DriverContext* context, uint16_t action) {
  switch (action) {
    case kActionClearQualityMode: ClearChoice(context, kControlQualityMode); return 1;
    case kActionBindText:
    case kActionBindText + 1:
    case kActionBindText + 2: BindObject(context, kObjectText + (action - kActionBindText)); return 1;
    case kActionEditText:
    case kActionEditText + 1:
    case kActionEditText + 2: EditObject(context, kObjectText + (action - kActionEditText)); return 1;
    case kActionBindAll: BindObject(context, kObjectAll); return 1;
    case kActionEditAll: EditObject(context, kObjectAll); return 1;
    case kActionEditObject: {
      const int object = ObjectOfAdjustObject(context);
      if (object > 0) EditObject(context, object);
      BindIntent(context);
      return 1;
    }
    case kActionBindIntent: BindIntent(context); return 1;
    case kActionAddProfile: AddProfileFromFields(context); return 1;
    case kActionDeleteProfile: DeleteSelectedProfile(context); return 1;
    case kActionModifyProfile: StoreColorProfileEntry(context, GetSelectedProfileIndex(context)); return 1;
    case kActionLoadProfileOf:
    case kActionLoadProfileOf + 1:
    case kActionLoadProfileOf + 2:
    case kActionLoadProfileOf + 3:
      LoadColorProfileEntry(context, ProfileIndexOfItem(context, kMatchingItems[action - kActionLoadProfileOf]));
      return 1;
    case kActionStoreProfileOf:
    case kActionStoreProfileOf + 1:
    case kActionStoreProfileOf + 2:
    case kActionStoreProfileOf + 3:
      StoreColorProfileEntry(context, ProfileIndexOfItem(context, kMatchingItems[action - kActionStoreProfileOf]));
      return 1;
    // The dialogs' OK: the lists on the sheet show the changed profile list.
    case kActionModifyAndRefresh:
      StoreColorProfileEntry(context, GetSelectedProfileIndex(context));
      RefillProfileLists(context);
      RefreshPage(context, 0);
      return 1;
    case kActionAddAndSelect:
      if (AddProfileFromFields(context)) RefillProfileLists(context);
      SelectProfileValue(context, GetColorProfileCount(context) - 1);
      RefreshPage(context, 0);
      return 1;
    case kActionLoadSelectedProfile: LoadProfileOfSettings(context); return 1;
    case kActionClearDensityType: ClearChoice(context, kControlDensityType); return 1;
    case kActionShowQualitySet: ShowStoredQualitySet(context); return 1;
    case kActionReadQualitySetName: {
      const int32_t set = GetUserMacroNumber(context);
      if (set >= 0 && set < kUserQualitySets) ReadQualityDataFileNameByIndex(context, set);
      return 1;
    }
    case kActionSaveQualitySet: {
      const int32_t set = StoredUserQualitySet(context);
      if (Stored(context, items::tdmUseUserMacro) == 1 && set >= 0) SaveQualitySetByIndex(context, set);
      return 1;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------- events

// The two-letter sections of an ini file other than `except`: the language
// sections of the driver data ini.
std::vector<std::u16string> OtherLanguageSections(const WCHAR* ini, const WCHAR* except) {
  std::vector<WCHAR> names(8192, 0);
  const DWORD length = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), ini);
  std::vector<std::u16string> languages;
  auto letter = [](WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  for (DWORD at = 0; at < length && names[at] != 0;) {
    const std::u16string name(names.data() + at);
    at += static_cast<DWORD>(name.size()) + 1;
    if (name.size() == 2 && letter(name[0]) && letter(name[1]) && name != except) languages.push_back(name);
  }
  return languages;
}

// Starts or refreshes the printer's list in one language in the
// destination from the driver data ini (the source): the limit from the
// source's language section; a list that is not kept, or not there yet,
// starts with the model's profiles from the model's section ("CmmDefault",
// else the language section's, then "CmmFile" i and "CmmName" i + code).
// A model profile without a file or a name ends the model's profiles
// there. A kept list keeps its entries and the model count it has.
void StartProfileList(DriverContext* context, const CopyListsRecord& record, const WCHAR* language,
                      const WCHAR* model) {
  const std::u16string list = ColorProfileListSectionOf(GetPrinterSectionName(context), language);
  if (list.empty()) return;
  const auto max = std::clamp(static_cast<int32_t>(ReadIniInt(language, kMaxKey, 0, record.source)), 0,
                              kProfileIdentifierCount);
  WriteIniString(list.c_str(), kMaxKey, DecimalText(max).c_str(), record.destination);
  WCHAR present[16] = {};
  if (record.current != 0 && ReadIniStringIfPresent(list.c_str(), kCountKey, present, 16, record.destination)) {
    if (!ReadIniStringIfPresent(list.c_str(), kDefaultCountKey, present, 16, record.destination)) {
      WriteIniString(list.c_str(), kDefaultCountKey, u"0", record.destination);
    }
    return;
  }
  auto wanted = static_cast<int32_t>(ReadIniInt(language, kDefaultCountKey, 0, record.source));
  if (model != nullptr && model[0] != 0) {
    wanted = static_cast<int32_t>(ReadIniInt(model, kDefaultCountKey, wanted, record.source));
  }
  wanted = std::clamp(wanted, 0, max);
  const std::u16string directory = GetDriverDirectory(context);
  int32_t built_in = 0;
  for (; built_in < wanted; ++built_in) {
    const std::u16string number = DecimalText(built_in);
    WCHAR file[kProfileTextChars] = {};
    WCHAR name[kProfileTextChars] = {};
    ReadIniString(model, (u"CmmFile" + number).c_str(), u"", file, kProfileTextChars, record.source);
    ReadIniString(model, (u"CmmName" + number + language).c_str(), u"", name, kProfileTextChars, record.source);
    const std::u16string path = directory + file;
    if (file[0] == 0 || name[0] == 0 || directory.empty() || path.size() >= static_cast<size_t>(kProfileTextChars)) {
      break;
    }
    const std::u16string entry = ColorProfileEntrySectionOf(GetPrinterSectionName(context), built_in, language);
    if (WriteIniString(entry.c_str(), kNameKey, name, record.destination) == 0 ||
        WriteIniString(entry.c_str(), kPathKey, path.c_str(), record.destination) == 0) {
      break;
    }
  }
  WriteIniString(list.c_str(), kDefaultCountKey, DecimalText(built_in).c_str(), record.destination);
  WriteIniString(list.c_str(), kCountKey, DecimalText(built_in).c_str(), record.destination);
}

// Event 15: the printer's lists go with the stored lists into another
// settings ini, in the UI language and in every other language the source
// has a section for; a destination that is not kept, or has no list yet,
// starts with the model's profiles.
int32_t CopyProfileLimits(DriverContext* context, const CopyListsRecord* record) {
  const WCHAR* section = GetLanguageSection(context);
  if (section == nullptr || section[0] == 0) return 0;
  if (record == nullptr || record->source == nullptr || record->destination == nullptr) return 1;
  WCHAR model[MAX_PATH] = {};
  if (context->printer == nullptr || !CopyModelName(context->printer, model, MAX_PATH)) model[0] = 0;
  const std::u16string own = section;
  StartProfileList(context, *record, own.c_str(), model);
  for (const std::u16string& language : OtherLanguageSections(record->source, own.c_str())) {
    StartProfileList(context, *record, language.c_str(), model);
  }
  return 1;
}

// Event 16: the label of a profile's value identifier is the profile's
// name, read from the list (the fields keep what they hold), within the
// caller's buffer. An identifier that names no profile keeps its text and
// is left to the other modules.
int32_t ProfileLabel(DriverContext* context, LabelDecorationEventRecord* record) {
  if (record == nullptr || record->text == nullptr || record->capacity == 0 ||
      record->string_id < kFirstProfileIdentifier || record->string_id > kLastProfileIdentifier) {
    return 0;
  }
  const auto index = static_cast<int32_t>(record->string_id - kFirstProfileIdentifier);
  if (index >= GetColorProfileCount(context)) return 0;
  WCHAR name[kProfileTextChars] = {};
  ReadColorProfile(context, index, name, kProfileTextChars, nullptr, 0);
  const size_t length = std::min(std::char_traits<char16_t>::length(name), static_cast<size_t>(record->capacity - 1));
  std::copy_n(name, length, record->text);
  record->text[length] = 0;
  return 1;
}

// Event 36: a colour-matching value that names a profile no longer in the
// list takes the value of the user quality set in use.
void RepairProfileSelections(DriverContext* context) {
  const int32_t set = GetUserMacroNumber(context);
  if (set < 0 || set >= kUserQualitySets) return;
  int32_t remembered[4] = {};
  for (int i = 0; i < 4; ++i) remembered[i] = Stored(context, kMatchingItems[i]);
  // The set is loaded onto the working DEVMODE and taken back: a history
  // entry must be free for it.
  if (!HasFreeHistoryEntry(context)) return;
  PushDevmodeHistory(context);
  ItemTable* descriptors = SnapshotItemDescriptors(context);
  ApplyQualityDataFileByIndex(context, set);
  int32_t from_set[4] = {};
  for (int i = 0; i < 4; ++i) from_set[i] = Stored(context, kMatchingItems[i]);
  RestoreDevmodeHistory(context, 1);
  RestoreItemDescriptors(context, descriptors);
  const int32_t count = GetColorProfileCount(context);
  for (int i = 0; i < 4; ++i) {
    if (remembered[i] >= kFirstUserColorProfile && remembered[i] - kFirstUserColorProfile >= count) {
      SetItemValue(context, kMatchingItems[i], static_cast<ItemValue>(from_set[i]));
    }
  }
}

// Event 56: the toner-save sample's layers lighten by the density of their
// object.
void AnswerDensityLayer(DriverContext* context, LayerColourRecord* record) {
  if (record == nullptr || record->control == nullptr || record->control->control_id != kDensitySample) return;
  ItemNumber item = 0;
  switch (record->picture_id) {
    case kDensityPictureImage: item = items::tdmTonerSaveDensityImage; break;
    case kDensityPictureText: item = items::tdmTonerSaveDensityText; break;
    case kDensityPictureLine: item = items::tdmTonerSaveDensityLine; break;
    default: return;
  }
  const int32_t density = Stored(context, item);
  if (density >= 0 && density < static_cast<int32_t>(std::size(kDensityAdjustment))) {
    record->answer = kDensityAdjustment[density];
  }
}

// Event 58: the density scroll bars run reversed.
void AnswerReversedBar(ReversedBarRecord* record) {
  if (record == nullptr || record->control == nullptr) return;
  for (uint16_t id : kDensityScrollBars) {
    if (record->control->control_id == id) record->answer = 1;
  }
}

}  // namespace

// ---------------------------------------------------------------- the list

int32_t GetColorProfileMax(DriverContext* context) {
  return std::clamp(ReadListValue(context, kMaxKey, kDefaultMaxProfiles), 0, kProfileIdentifierCount);
}

int32_t GetColorProfileCount(DriverContext* context) {
  return std::clamp(ReadListValue(context, kCountKey, 0), 0, GetColorProfileMax(context));
}

int32_t GetColorProfileDefaultCount(DriverContext* context) {
  return std::clamp(ReadListValue(context, kDefaultCountKey, kDefaultBuiltInProfiles), 0, GetColorProfileMax(context));
}

bool SetColorProfileCount(DriverContext* context, int32_t count) {
  const std::u16string section = ColorProfileListSection(context);
  const WCHAR* ini = Ini(context);
  if (section.empty() || ini == nullptr) return false;
  // A list that never started from the model (a printer set up before the
  // lists were the printers' own) holds no model profiles: it is not to
  // take the user's first profiles for the model's.
  WCHAR built_in[16] = {};
  if (!ReadIniStringIfPresent(section.c_str(), kDefaultCountKey, built_in, 16, ini) &&
      WriteIniString(section.c_str(), kDefaultCountKey, u"0", ini) == 0) {
    return false;
  }
  return WriteIniString(section.c_str(), kCountKey, DecimalText(count).c_str(), ini) != 0;
}

std::u16string ColorProfileListSectionOf(const WCHAR* printer, const WCHAR* language) {
  if (printer == nullptr || printer[0] == 0 || language == nullptr || language[0] == 0) return {};
  std::u16string section = printer;
  section += u".ColorMatching";
  section += language;
  // A name the buffers cannot hold would be cut into another printer's.
  if (section.size() >= static_cast<size_t>(kProfileSectionChars)) return {};
  return section;
}

std::u16string ColorProfileEntrySectionOf(const WCHAR* printer, int32_t index, const WCHAR* language) {
  if (printer == nullptr || printer[0] == 0 || language == nullptr || language[0] == 0) return {};
  std::u16string section = printer;
  section += u".ColorMatching";
  section += DecimalText(index);
  section += language;
  if (section.size() >= static_cast<size_t>(kProfileSectionChars)) return {};
  return section;
}

std::u16string ColorProfileListSection(DriverContext* context) {
  if (!HasState(context)) return {};
  return ColorProfileListSectionOf(GetPrinterSectionName(context), GetLanguageSection(context));
}

void FormatColorProfileSection(WCHAR* buffer, int32_t index, DriverContext* context) {
  if (buffer == nullptr) return;
  buffer[0] = 0;
  if (!HasState(context)) return;
  const std::u16string section =
      ColorProfileEntrySectionOf(GetPrinterSectionName(context), index, GetLanguageCode(context));
  std::copy_n(section.data(), section.size(), buffer);
  buffer[section.size()] = 0;
}

bool IsModelColorProfile(DriverContext* context, int32_t index) {
  return index >= 0 && index < GetColorProfileDefaultCount(context);
}

DialogItem* GetProfileNameControl(DriverContext* context) {
  return ControlOn(context, kPageAddProfile, kControlProfileName);
}
DialogItem* GetProfilePathControl(DriverContext* context) {
  return ControlOn(context, kPageAddProfile, kControlProfileFile);
}
DialogItem* GetProfileListControl(DriverContext* context) {
  return ControlOn(context, kPageUserIcmMode, kControlProfileList);
}

void LoadColorProfileEntry(DriverContext* context, int32_t index) {
  ItemDescriptor* name = NameField(context);
  ItemDescriptor* path = PathField(context);
  if (name == nullptr || path == nullptr) return;
  const int32_t count = GetColorProfileCount(context);
  if (index >= count) index = 0;
  // Without an entry (a negative index, or nothing below the count: the
  // sections beyond it are left over) the fields are emptied.
  if (index < 0 || index >= count) {
    SetItemText(context, name, u"");
    SetItemText(context, path, u"");
    return;
  }
  SetItemText(context, name, ReadEntryText(context, index, kNameKey).c_str());
  SetItemText(context, path, ReadEntryText(context, index, kPathKey).c_str());
}

bool StoreColorProfileEntry(DriverContext* context, int32_t index) {
  if (index < 0 || index >= GetColorProfileCount(context) || IsModelColorProfile(context, index)) return false;
  ItemDescriptor* name = NameField(context);
  ItemDescriptor* path = PathField(context);
  if (name == nullptr || path == nullptr) return false;
  return WriteEntry(context, index, FieldText(context, name), FieldText(context, path));
}

bool DeleteColorProfileEntry(DriverContext* context, int32_t index) {
  DriverMutexLock lock(context);
  const int32_t count = GetColorProfileCount(context);
  if (index < 0 || index >= count || IsModelColorProfile(context, index)) return false;
  // The entries move as the ini holds them: through the fields a name or
  // file would lose what the fields cannot hold.
  for (int32_t m = index + 1; m < count; ++m) {
    if (!WriteEntry(context, m - 1, ReadEntryText(context, m, kNameKey), ReadEntryText(context, m, kPathKey))) {
      return false;
    }
  }
  if (!SetColorProfileCount(context, count - 1)) return false;
  // The fields hold the last entry moved.
  if (index + 1 < count) {
    ItemDescriptor* name = NameField(context);
    ItemDescriptor* path = PathField(context);
    if (name != nullptr && path != nullptr) {
      SetItemText(context, name, ReadEntryText(context, count - 2, kNameKey).c_str());
      SetItemText(context, path, ReadEntryText(context, count - 2, kPathKey).c_str());
    }
  }
  return true;
}

int32_t ProfileIndexFromValue(DriverContext* context, int64_t value) {
  const int64_t index = value - kFirstUserColorProfile;
  return index >= 0 && index < GetColorProfileCount(context) ? static_cast<int32_t>(index) : -1;
}

int32_t ProfileIndexOfItem(DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = nullptr;
  const ItemValue value = GetItemValue(context, item, &descriptor);
  return descriptor != nullptr ? ProfileIndexFromValue(context, static_cast<int32_t>(value)) : -1;
}

int32_t GetSelectedProfileIndex(DriverContext* context) {
  ItemDescriptor* item = ItemOfControl(context, GetProfileListControl(context));
  if (item == nullptr) return -1;
  return ProfileIndexFromValue(context, static_cast<int32_t>(ReadItemField(context, item)));
}

void SelectProfileValue(DriverContext* context, int32_t index) {
  if (const ColorProfilePageServices* services = Services()) services->select_profile_value(context, index);
}

bool ReadColorProfile(DriverContext* context, int32_t index, WCHAR* name, DWORD name_capacity, WCHAR* path,
                      DWORD path_capacity) {
  if (name != nullptr && name_capacity > 0) name[0] = 0;
  if (path != nullptr && path_capacity > 0) path[0] = 0;
  if (!HasState(context) || index < 0 || index >= GetColorProfileCount(context)) return false;
  auto copy = [](const std::u16string& text, WCHAR* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0) return;
    const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::copy_n(text.data(), length, buffer);
    buffer[length] = 0;
  };
  copy(ReadEntryText(context, index, kNameKey), name, name_capacity);
  const std::u16string file = ReadEntryText(context, index, kPathKey);
  copy(file, path, path_capacity);
  return !file.empty();
}

bool FindUserColorProfile(DriverContext* context, int32_t matching, WCHAR* path, DWORD capacity) {
  if (path == nullptr || capacity == 0) return false;
  path[0] = 0;
  const int32_t index = ProfileIndexFromValue(context, matching);
  if (index < 0) return false;
  WCHAR file[kProfileTextChars] = {};
  if (!ReadColorProfile(context, index, nullptr, 0, file, kProfileTextChars)) return false;
  // A file that does not fit the caller's buffer is not handed out cut.
  const size_t length = std::char_traits<char16_t>::length(file);
  if (length >= capacity) return false;
  std::copy_n(file, length + 1, path);
  return true;
}

int32_t AddColorProfile(DriverContext* context, const WCHAR* name, const WCHAR* path) {
  if (!HasState(context) || name == nullptr || path == nullptr || path[0] == 0 || path[1] != u':') return -1;
  for (const WCHAR* p = path; *p != 0; ++p) {
    if (*p == u'/' || (p[0] == u'\\' && p[1] == u'.' && p[2] == u'.')) return -1;
  }
  DriverMutexLock lock(context);
  const int32_t index = GetColorProfileCount(context);
  if (index >= GetColorProfileMax(context)) return -1;
  if (!WriteEntry(context, index, name, path) || !SetColorProfileCount(context, index + 1)) return -1;
  return index;
}

int IsValidColorProfileFile(const WCHAR* path) {
  // The constraint DLL reads no profile file: there every path counts as
  // a valid profile.
  if (IsConstraintBuild()) return 1;
  if (path == nullptr || path[0] == 0) return 0;
  size_t length = 0;
  while (length < MAX_PATH && path[length] != 0) ++length;
  if (length >= MAX_PATH) return 0;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Bytes the file does not have read as 0, which no field expects.
  unsigned char header[kProfileHeaderBytes] = {};
  DWORD read = 0;
  LARGE_INTEGER file_size{};
  const BOOL ok = ReadFile(file, header, static_cast<DWORD>(sizeof header), &read, nullptr) &&
                  GetFileSizeEx(file, &file_size);
  CloseHandle(file);
  if (!ok || read < kProfileHeaderBytes) return 0;
  auto matches = [&](size_t offset, const char* code) {
    return code != nullptr && std::memcmp(header + offset, code, 4) == 0;
  };
  for (const HeaderField& field : kProfileHeader) {
    if (!matches(field.offset, field.bytes) && !matches(field.offset, field.other)) return 0;
  }
  // The size the header declares (big-endian) holds the tag count at least
  // and lies inside the file: a cut-off copy of a profile is no profile.
  const uint32_t declared = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) |
                            uint32_t{header[3]};
  if (declared < kSmallestProfileBytes || static_cast<uint64_t>(declared) > static_cast<uint64_t>(file_size.QuadPart)) {
    return 0;
  }
  return 1;
}

UINT CheckColorProfileField(DriverContext* context) {
  if (!HasState(context)) return 0;
  const std::u16string path = FieldText(context, PathField(context));
  if (path.size() >= static_cast<size_t>(kProfileTextChars)) return kStringProfilePathTooLong;
  return IsValidColorProfileFile(path.c_str()) != 0 ? 0 : kStringNotColorProfile;
}

void RememberColorMatchingSelection(DriverContext* context) {
  if (!HasState(context)) return;
  int object = kObjectAll;
  if (Stored(context, items::tdmAdjustMode) != 0) {
    object = ObjectOfAdjustObject(context);
    if (object < 0) return;
  }
  SavedColorMatching& saved = context->state->saved_color_matching;
  saved.values[object] = static_cast<uint8_t>(Stored(context, kMatchingItems[object]));
  saved.flags = static_cast<uint8_t>(saved.flags | (1u << object));
}

void SetColorProfilePageServices(const ColorProfilePageServices* services) { g_page_services.store(services); }

const ColorObjectBinding* GetColorObjectBindingTable() { return ColorObjectBindingTable; }

// ---------------------------------------------------------------- module callbacks

int32_t ColorProfileActions(DriverContext* context, uint16_t action, void* /*private_data*/) {
  if (!HasState(context)) return 0;
  return RunAction(context, action);
}

int32_t ColorProfileEvents(DriverContext* context, uint32_t event_code, void* argument, void* /*private_data*/) {
  if (!HasState(context)) return 0;
  switch (event_code) {
    case kEventCopyLists: return CopyProfileLimits(context, static_cast<const CopyListsRecord*>(argument));
    case kLabelDecorationEvent: return ProfileLabel(context, static_cast<LabelDecorationEventRecord*>(argument));
    case kEventRepairProfileSelections: RepairProfileSelections(context); return 1;
    case kEventPictureLayerColour: AnswerDensityLayer(context, static_cast<LayerColourRecord*>(argument)); return 1;
    case kEventReversedScrollBar: AnswerReversedBar(static_cast<ReversedBarRecord*>(argument)); return 1;
    default: return 0;
  }
}

int32_t GetColorProfileComputedItem(DriverContext* context, uint16_t item) {
  if (context == nullptr || context->state == nullptr) return 0;
  switch (item) {
    case items::wdmJudgeHookUcf20:
      // A model profile, or none, is selected (no profile reads as -1).
      return GetSelectedProfileIndex(context) < GetColorProfileDefaultCount(context) ? 1 : 0;
    case items::wdmJudgeHookUcf21: return GetColorProfileCount(context) >= GetColorProfileMax(context) ? 1 : 0;
    case items::wdmJudgeHookUcf22: {
      // The file the profile-file edit names is a profile of this family.
      const DialogItem* control = GetProfilePathControl(context);
      const ItemDescriptor* field =
          control != nullptr ? FindItemBySymbol(context, static_cast<uint16_t>(control->symbol_id)) : nullptr;
      if (field == nullptr) return 0;
      const std::u16string path = GetItemTextByNumber(context, static_cast<ItemNumber>(field->item));
      return IsValidColorProfileFile(path.c_str()) != 0 ? 1 : 0;
    }
    default: return 0;
  }
}

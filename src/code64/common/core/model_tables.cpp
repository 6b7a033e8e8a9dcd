#include "code64/common/core/model_tables.h"

#include <array>
#include <iterator>
#include <cstring>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_gates.h"
#include "device_code_rows.h"
#include "item_numbers.h"

namespace {

// ---------------------------------------------------------------- build switches and feature bits

constexpr int32_t kLastFeatureGroup = 5;
constexpr int kBuiltInOptions[8] = {1, 0, 0, 0, 0, 0, 0, 0};  // indices 1-8

using tqdxdrv::kModelFeatureWords;

// ---------------------------------------------------------------- option rows

const OptionAssignment kClearOneStepNumber[] = {
    {items::tdm1StepOptionNum, 0, nullptr},
    {0, 0, nullptr},
};

// The folding unit brings its kind, a folder: turning the unit on or off on
// the Options page turns its kind with it, as the device query installs
// both from the unit's one code.
const OptionAssignment kFoldingFolderOn[] = {
    {items::tdmOutputOption3TypeFoldingFolder, 1, nullptr},
    {0, 0, nullptr},
};
const OptionAssignment kFoldingFolderOff[] = {
    {items::tdmOutputOption3TypeFoldingFolder, 0, nullptr},
    {0, 0, nullptr},
};

const OptionRow kOptionRows[] = {
    {143, items::tdmSourceOptionType1Step, 1, items::tdm1StepOptionNum, 1, 0, nullptr, nullptr, nullptr,
     kClearOneStepNumber, 1, 1},
    {144, items::tdmSourceOptionType1Step, 1, items::tdm1StepOptionNum, 2, 0, nullptr, nullptr, nullptr,
     kClearOneStepNumber, 1, 1},
    {146, items::tdmSourceOptionTypeDuplex, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
    {145, items::tdmOutputOptionTypeHDD, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
    // The finisher with its stapler and punch.
    {147, items::tdmOutputOptionTypeFin2000, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
    // The large-capacity tray, listed on a model that describes it; the
    // tray table is built again, since it adds a tray.
    {800, items::tdmSourceOptionTypeLCT1, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 1, 1},
    // The folding unit and the perfect binder, listed on a model that
    // describes them.
    {17350, items::tdmOutputOption3TypeFoldingUnit, 1, 0, 0, 0, nullptr, nullptr, kFoldingFolderOn, kFoldingFolderOff, 0,
     1},
    {17351, items::tdmOutputOption4Type0, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
    {},
};
const OptionRow kSecondOptionRows[] = {{}};

// ---------------------------------------------------------------- illustration regions

const IllustrationRegion kSourceTrayRegions[] = {
    {kModelCode, 69, 57, 135, 70, 0, 2, 0, 0, nullptr},
    {kModelCode, 69, 71, 135, 84, items::tdmSourceOptionType1Step, 3, 0, 0, nullptr},
    {kModelCode, 69, 85, 135, 98, items::tdmSourceOptionType1Step, 5, items::tdm1StepOptionNum, 2, nullptr},
    {kModelCode, 80, 102, 125, 111, items::tdmSourceOptionType1Step, 6, items::tdm1StepOptionNum, 3, nullptr},
    {kModelCode, 79, 31, 130, 55, items::tdmSourceOptionTypeManual, 8, 0, 0, nullptr},
    {kModelCode, 69, 85, 135, 98, items::tdmSourceOptionType1Step, 5, items::tdm1StepOptionNum, 3, nullptr},
    {},
};
const IllustrationRegion kOutputTrayRegions[] = {
    {kModelCode, 78, 32, 130, 50, 0, 25, 0, 0, nullptr},
    {},
};
const IllustrationRegionEx kOutputTrayRegionsAlt[] = {{}};

// ---------------------------------------------------------------- device-code maps

// The option, tray, paper-size and media-type maps of the bidirectional
// query and its tray priority come from data/model/device_codes.tsv
// (device_code_rows.h).

constexpr int32_t kHookedOptionCodes[8] = {132, 133, 134, 142, 137, 138, 12, 145};

// ---------------------------------------------------------------- custom sizes, N-up, value lists

const FreeSizeLimitRow kFreeSizeLimits[] = {
    {3, 4, 1, 20408, 6600, 10204, 3022, 20400, 6600, 10200, 3024},
    {3, 4, 2, 10204, 6600, 10204, 6600, 10200, 6600, 10200, 6600},
    {3, 1, 1, 16818, 6600, 10204, 6600, 16812, 6600, 10200, 6600},
    {3, 1, 2, 10204, 6600, 10204, 6600, 10200, 6600, 10200, 6600},
    {3, 3, 1, 16818, 7558, 10204, 6600, 16812, 7560, 10200, 6600},
    {3, 3, 2, 10204, 7558, 10204, 7558, 10200, 7560, 10200, 7560},
    {3, 2, 1, 16818, 7558, 10204, 6600, 16812, 7560, 10200, 6600},
    {3, 2, 2, 10204, 7558, 10204, 7558, 10200, 7560, 10200, 7560},
    {3, 256, 1, 16800, 9920, 10204, 4724, 16800, 9920, 10200, 4724},
    {3, 256, 2, 10204, 9920, 10204, 9920, 10200, 9920, 10200, 9920},
    {},
};
const ModelFreeSizeTableRow kModelFreeSizeTables[] = {{0, nullptr}};
const AlternateValueRow kAlternateValues[] = {{0, 0, 0}};

const NupRow kNupRows[5] = {{0, 1}, {1, 2}, {2, 4}, {3, 9}, {4, 16}};

// The rows of the command table the rules search on this family: every row
// of a setting (the finisher's staple and punch and the folding unit's fold
// included); the force-feed and booklet rows after them name none.
constexpr int32_t kReducedValueListCount = 43;

// ---------------------------------------------------------------- item-id lists

template <int32_t First, int32_t Last, int32_t... More>
constexpr auto Items() {
  constexpr int32_t kExtra[] = {0, More...};
  std::array<int32_t, (Last - First + 1) + sizeof...(More)> ids{};
  size_t n = 0;
  for (int32_t item = First; item <= Last; ++item) ids[n++] = item;
  for (size_t i = 1; i < sizeof(kExtra) / sizeof(kExtra[0]); ++i) ids[n++] = kExtra[i];
  return ids;
}

template <size_t A, size_t B>
constexpr std::array<int32_t, A + B> Join(const std::array<int32_t, A>& a, const std::array<int32_t, B>& b) {
  std::array<int32_t, A + B> ids{};
  for (size_t i = 0; i < A; ++i) ids[i] = a[i];
  for (size_t i = 0; i < B; ++i) ids[A + i] = b[i];
  return ids;
}

constexpr int32_t kDuplexTurnTypes[] = {1, 17, 20};
constexpr int32_t kDuplexOtherTypes[] = {2, 3, 18, 19, 21, 22};
constexpr auto kFontListItems = Items<10004, 10009>();
constexpr auto kFirstFiveItems = Items<1, 5>();
constexpr auto kDeviceItems = Items<10001, 10011, 10354, 10355>();
constexpr auto kSourceOptionItems = Items<10014, 10045>();
constexpr auto kOutputOptionItems = Join(Items<10046, 10109>(), Items<10290, 10353>());
constexpr auto kTrayBitItems = Items<10111, 10174>();
constexpr int32_t kList9[] = {18, 19};
constexpr int32_t kList10[] = {21, 22};
constexpr int32_t kList11[] = {17};
constexpr int32_t kList12[] = {20};

template <typename Container>
constexpr ItemIdList IdList(const Container& ids) {
  return ItemIdList{0xFFFF, static_cast<int32_t>(std::size(ids)), std::data(ids)};
}

const ItemIdList kItemIdLists[kItemIdListCount + 1] = {
    IdList(kDuplexTurnTypes),   IdList(kDuplexOtherTypes),  IdList(kFontListItems), IdList(kFirstFiveItems),
    IdList(kFirstFiveItems),    IdList(kDeviceItems),       IdList(kSourceOptionItems), IdList(kOutputOptionItems),
    IdList(kTrayBitItems),      IdList(kList9),             IdList(kList10),        IdList(kList11),
    IdList(kList12),            {0, 0, nullptr},
};

// ---------------------------------------------------------------- installed-option codes

// The output options of the family and the two output trays each brings
// are model data (data/model/device_codes.tsv, device_code_rows.h).
using device_code_rows::kInstalledOptionRows;

// ---------------------------------------------------------------- placements, images, captions

const ItemPlacementRow kItemPlacements[11] = {
    {13, 1002, 2007}, {54, 1002, 2064},  {53, 1002, 2066},  {8, 1002, 2017},   {46, 1002, 2053}, {209, 1002, 2041},
    {65, 1042, 2071}, {64, 1042, 2073},  {128, 1038, 2633}, {129, 1038, 2635}, {37, 1001, 2001},
};

// Control 2937, the anti-copy mask, and its four values (no mask, dots,
// lines, grid) with the pictures the neutral module ships for them.
const ControlValueImageRow kControlValueImages[] = {
    {2937, 13137, 7101, 0, 0}, {2937, 13138, 7102, 0, 0}, {2937, 13139, 7103, 0, 0}, {2937, 13140, 7104, 0, 0},
    // The picture lists of the Edit and Finishing pages: the N-up layouts
    // (2085), the duplex layouts (2087), the staple positions (2100) and the
    // punch holes (2102). Their values are the labels' string ids, so each
    // names its sheet picture here; the neutral module ships them 5100 above
    // the value.
    {2085, 2101, 7201, 0, 0}, {2085, 2102, 7202, 0, 0}, {2085, 2103, 7203, 0, 0}, {2085, 2104, 7204, 0, 0},
    {2085, 2105, 7205, 0, 0}, {2085, 2106, 7206, 0, 0}, {2085, 2107, 7207, 0, 0}, {2085, 2108, 7208, 0, 0},
    {2085, 2109, 7209, 0, 0},
    // The other orders of four pages and the nine- and sixteen-up layouts.
    {2085, 15410, 7270, 0, 0}, {2085, 15411, 7271, 0, 0}, {2085, 15412, 7272, 0, 0}, {2085, 15413, 7273, 0, 0},
    {2085, 15414, 7274, 0, 0}, {2085, 15415, 7275, 0, 0}, {2085, 15416, 7276, 0, 0}, {2085, 15417, 7277, 0, 0},
    {2085, 15418, 7278, 0, 0}, {2085, 15419, 7279, 0, 0}, {2085, 15420, 7280, 0, 0}, {2085, 15430, 7281, 0, 0},
    {2085, 15431, 7282, 0, 0}, {2085, 15432, 7283, 0, 0}, {2085, 15433, 7284, 0, 0}, {2085, 15434, 7285, 0, 0},
    {2085, 15435, 7286, 0, 0}, {2085, 15436, 7287, 0, 0}, {2085, 15437, 7288, 0, 0}, {2085, 15438, 7289, 0, 0},
    {2085, 15439, 7290, 0, 0}, {2085, 15440, 7291, 0, 0},
    // The posters of the colour model, alike on either sheet.
    {2085, 17360, 7450, 0, 0}, {2085, 17361, 7451, 0, 0}, {2085, 17362, 7452, 0, 0}, {2085, 17363, 7454, 0, 0},
    {2087, 2111, 7211, 0, 0}, {2087, 2112, 7212, 0, 0}, {2087, 2113, 7213, 0, 0}, {2087, 2114, 7214, 0, 0},
    {2087, 2115, 7215, 0, 0}, {2087, 2116, 7216, 0, 0}, {2087, 2117, 7217, 0, 0},
    {2100, 2141, 7241, 0, 0}, {2100, 2142, 7242, 0, 0}, {2100, 2143, 7243, 0, 0}, {2100, 2144, 7244, 0, 0},
    {2100, 2145, 7245, 0, 0}, {2100, 2146, 7246, 0, 0}, {2100, 2147, 7247, 0, 0}, {2100, 2148, 7248, 0, 0},
    {2100, 2149, 7249, 0, 0}, {2100, 2150, 7250, 0, 0}, {2100, 2151, 7251, 0, 0},
    {2102, 2161, 7221, 0, 0}, {2102, 2162, 7222, 0, 0}, {2102, 2163, 7223, 0, 0}, {2102, 2164, 7224, 0, 0},
    {2102, 2165, 7225, 0, 0}, {2102, 2166, 7226, 0, 0}, {2102, 2167, 7227, 0, 0}, {2102, 2168, 7228, 0, 0},
    {2102, 2169, 7229, 0, 0}, {2102, 2170, 7230, 0, 0}, {2102, 2171, 7231, 0, 0},
    {0, 0, 0, 0, 0},
};

// The captions of the pages' push buttons, by control id, wherever the
// control is a button item: the first three rows are stated; the others
// name the buttons whose layouts carry no caption of their own (the
// maintenance, print-type, save-as-preset, settings save and load and
// Default buttons) and the buttons of the quality pages.
constexpr std::array<ControlCaptionRow, 25> kControlCaptions{{
    {2003, 13187},  // the Presets page's change
    {2140, 13191},  // the maintenance dialog's delete
    {2502, 13192},  // colour balance's Less colour
    {2033, 13193},  // the Presets page's print type
    {2037, 13194},  // the Basic page's maintenance
    {2038, 372},  // the Basic page's save as preset
    {2042, 13195},  // the Basic page's print type
    {2079, 13196},  // the Edit page's maintenance
    {2080, 372},  // the Edit page's save as preset
    {2096, 13197},  // the Finishing page's maintenance
    {2097, 372},  // the Finishing page's save as preset
    {2114, 13198},  // the Others page's maintenance
    {2115, 372},  // the Others page's save as preset
    {3241, 13199},  // the Others page's settings save
    {3242, 13200},  // the Others page's settings load
    {2176, 13201},  // the options page's Default
    {2347, 13202},  // the image stamp's Default
    {2715, 372},  // the cover page's save as preset
    {2112, 13203},  // the Others page's version
    {3561, 13204},  // the print-quality page's toner-save density
    {3899, 13205},  // the colour-matching page's delete profile
    {3900, 13206},  // the colour-matching page's modify profile
    {3919, 13207},  // the user font substitution
    {2386, 13208},  // the font substitution's Default
    {0, 0},
}};

// ---------------------------------------------------------------- helpers

int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }
int IsSet(DriverContext* context, ItemNumber item) { return Value(context, item) != 0 ? 1 : 0; }

constexpr int32_t kPaperLetter = 1;
constexpr int32_t kPaperTabloid = 3;
constexpr int32_t kPaperA3 = 8;
constexpr int32_t kPaperA4 = 9;
constexpr int32_t kPaperB4 = 12;

constexpr uint32_t kBackspace = 8;

constexpr uint16_t kCannotChangePageA = 1020;
constexpr uint16_t kCannotChangePageB = 1025;

// The greyed state the last page refresh stored in the control's state
// word (bits 2-3).
int IsDialogItemGreyed(const DialogItem* dialog_item) {
  return (dialog_item->state & kDialogItemGreyedMask) != 0 ? 1 : 0;
}

// Rule-condition cells.
constexpr int16_t kCellItem = 1;
constexpr int16_t kCellOperator = 3;
constexpr int16_t kOperatorEnd = 10;

}  // namespace

// ---------------------------------------------------------------- build switches

int IsFeatureGroupEnabled(DriverContext* /*context*/, int32_t group, int32_t /*reserved*/) {
  return static_cast<uint16_t>(group) <= kLastFeatureGroup ? 1 : 0;
}
int IsBuildFeatureOn() { return 1; }
// The user-code provider switch: off as shipped; only tests turn it on.
namespace {
int g_user_code_provider_on = 0;
}  // namespace
int IsUserCodeProviderOn() { return g_user_code_provider_on; }
void SetUserCodeProviderSwitchForTesting(int on) { g_user_code_provider_on = on != 0 ? 1 : 0; }
int IsTrayNoteMerged() { return 0; }
int IsBuiltInOptionOn(int32_t index) { return index >= 1 && index <= 8 ? kBuiltInOptions[index - 1] : 0; }
int IsReportedOptionSwitchOn() { return 1; }
uint32_t GetGlobalOptionWord() { return 0; }
int32_t GetFixedPrintQuality(DriverContext* /*context*/) { return 0; }
int32_t GetModelCode() { return kModelCode; }

namespace {
// Bits tests switched on and off over the table.
uint32_t g_features_on[4] = {};
uint32_t g_features_off[4] = {};
}  // namespace

int HasModelFeature(int32_t bit) {
  if (bit < 0 || bit >= 32 * 4) return 0;
  const uint32_t word = (kModelFeatureWords[bit / 32] | g_features_on[bit / 32]) & ~g_features_off[bit / 32];
  return (word >> (bit % 32)) & 1u;
}

void SetModelFeatureForTesting(int32_t bit, int on) {
  if (bit < 0 || bit >= 32 * 4) return;
  const uint32_t mask = 1u << (bit % 32);
  g_features_on[bit / 32] &= ~mask;
  g_features_off[bit / 32] &= ~mask;
  if (on == 1) g_features_on[bit / 32] |= mask;
  if (on == 0) g_features_off[bit / 32] |= mask;
}

void ResetModelFeaturesForTesting() {
  for (int i = 0; i < 4; ++i) g_features_on[i] = g_features_off[i] = 0;
}

// ---------------------------------------------------------------- static tables

const OptionRow* GetOptionRowTable(int32_t /*model*/) { return kOptionRows; }
const OptionRow* GetSecondOptionRowTable(int32_t /*model*/) { return kSecondOptionRows; }

const IllustrationRegion* GetSourceTrayRegionTable(int32_t /*model*/) { return kSourceTrayRegions; }
const IllustrationRegion* GetOutputTrayRegionTable(int32_t /*model*/) { return kOutputTrayRegions; }
const IllustrationRegionEx* GetOutputTrayRegionTableAlt(int32_t /*model*/) { return kOutputTrayRegionsAlt; }

const DeviceCodeRow* GetOptionCodeTable(int32_t /*model*/) { return device_code_rows::kOptionItems; }
const DeviceCodeRow* GetTrayFieldItemTable() { return device_code_rows::kGenericTrayPresent; }
const DeviceCodeRow* GetTrayOrientItemTable() { return device_code_rows::kGenericTrayOrient; }
const DeviceCodeRow* GetTrayPaperItemTable() { return device_code_rows::kGenericTrayPaper; }
const DeviceCodeRow* GetTrayMediaItemTable() { return device_code_rows::kGenericTrayMedia; }
const DeviceCodeRow* GetTrayLockItemTable() { return device_code_rows::kGenericTrayLock; }
const DeviceCodeRow* GetTraySourceCodeTable() { return device_code_rows::kGenericTrayValue; }
const DeviceCodeRow* GetBidiTrayFieldMap() { return device_code_rows::kModelTrayPresent; }
const DeviceCodeRow* GetBidiTrayOrientFieldMap() { return device_code_rows::kModelTrayOrient; }
const DeviceCodeRow* GetBidiTrayPaperFieldMap() { return device_code_rows::kModelTrayPaper; }
const DeviceCodeRow* GetBidiTrayMediaFieldMap() { return device_code_rows::kModelTrayMedia; }
const DeviceCodeRow* GetBidiTrayLockFieldMap() { return device_code_rows::kModelTrayLock; }
const DeviceCodeRow* GetBidiTrayValueMap() { return device_code_rows::kModelTrayValue; }
const DeviceCodeRow* GetBidiPaperSizeMap() { return device_code_rows::kPaperSizes; }
const DeviceCodeRow* GetBidiRotatedPaperSizeMap() { return device_code_rows::kRotatedPaperSizes; }
const DeviceCodeRow* GetBidiMediaTypeMap() { return device_code_rows::kMediaTypes; }
const int32_t* GetTrayPriorityList(int32_t* count) {
  if (count != nullptr) *count = device_code_rows::kTrayPriorityCount;
  return device_code_rows::kTrayPriority;
}

uint16_t LookUpDeviceCode(const DeviceCodeRow* table, int32_t code) {
  if (table == nullptr) return 0;
  for (const DeviceCodeRow* row = table; row->value != 0; ++row) {
    if (row->code == code) return row->value;
  }
  return 0;
}

int IsHookedOptionCode(int32_t code) {
  for (int32_t hooked : kHookedOptionCodes) {
    if (hooked == code) return 1;
  }
  return 0;
}

const FreeSizeLimitRow* GetFreeSizeLimitTable() { return kFreeSizeLimits; }
const ModelFreeSizeTableRow* GetModelFreeSizeTable() { return kModelFreeSizeTables; }
const AlternateValueRow* GetAlternateValueTable() { return kAlternateValues; }

const NupRow* GetNupTable(int32_t* count) {
  if (count != nullptr) *count = 5;
  return kNupRows;
}

int32_t GetReducedValueListCount() { return kReducedValueListCount; }

const ItemIdList* GetItemIdList(int32_t index) {
  return index >= 0 && index < kItemIdListCount ? &kItemIdLists[index] : nullptr;
}

int IsItemInIdList(int32_t index, int32_t item) {
  const ItemIdList* list = GetItemIdList(index);
  if (list == nullptr) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->items[i] == item) return 1;
  }
  return 0;
}

int IsValueAllowedForKey(int32_t key, int32_t value) {
  for (const ItemEnumList* list = GetItemEnumTables(); list != nullptr && list->item != 0; ++list) {
    if (list->item != key) continue;
    for (int32_t i = 0; i < list->count; ++i) {
      if (list->values[i] == value) return 1;
    }
    return 0;
  }
  return 0;
}

const InstalledOptionRow* GetInstalledOptionCodeTable(int32_t* count) {
  if (count != nullptr) *count = device_code_rows::kInstalledOptionRowCount;
  return kInstalledOptionRows;
}

const InstalledOptionRow* FindInstalledOptionRow(DriverContext* context) {
  const InstalledOptionRow* row = kInstalledOptionRows;
  for (; row->option_item != -1; ++row) {
    if (IsSet(context, static_cast<ItemNumber>(row->option_item))) return row;
  }
  return row;
}

int IsOptionRowCode(int32_t code, int32_t kind) {
  for (const InstalledOptionRow* row = kInstalledOptionRows; row->option_item != -1; ++row) {
    if ((kind == ' ' ? row->code_b : row->code_a) == code) return 1;
  }
  return 0;
}

const ItemPlacementRow* FindItemControl(int32_t item) {
  for (const ItemPlacementRow& row : kItemPlacements) {
    if (row.item == item) return &row;
  }
  return nullptr;
}

const ControlValueImageRow* FindControlValueImage(uint16_t control_id, uint16_t value) {
  for (const ControlValueImageRow* row = kControlValueImages; row->value != 0; ++row) {
    if (row->control_id == control_id && row->value == value) return row;
  }
  return nullptr;
}

uint16_t GetValueImageId(const DialogItem* dialog_item, uint16_t value) {
  if (dialog_item == nullptr) return 0;
  const ControlValueImageRow* row = FindControlValueImage(dialog_item->control_id, value);
  if (row == nullptr) return 0;
  return row->alternate_id != 0 && IsDialogItemGreyed(dialog_item) ? row->alternate_id : row->image_id;
}

uint16_t GetValueTextId(const DialogItem* dialog_item, uint16_t value) {
  if (dialog_item == nullptr) return 0;
  const ControlValueImageRow* row = FindControlValueImage(dialog_item->control_id, value);
  return row != nullptr ? row->text_id : 0;
}

const ControlCaptionRow* GetControlCaptionTable(int32_t* count) {
  if (count != nullptr) *count = static_cast<int32_t>(kControlCaptions.size() - 1);
  return kControlCaptions.data();
}

uint16_t LookUpControlTextId(DriverContext* context, const DialogItem* dialog_item) {
  ClearControlTextId(context);
  if (dialog_item == nullptr) return 0;
  for (const ControlCaptionRow* row = kControlCaptions.data(); row->control_id != 0; ++row) {
    if (row->control_id != dialog_item->control_id) continue;
    if (context != nullptr && context->state != nullptr) context->state->control_text_id = row->string_id;
    return row->string_id;
  }
  return 0;
}

void ClearControlTextId(DriverContext* context) {
  if (context != nullptr && context->state != nullptr) context->state->control_text_id = 0;
}

// ---------------------------------------------------------------- predicates on a context

int HasModelEntryFlag(DriverContext* context, int32_t mask) {
  if (context == nullptr || context->state == nullptr) return 0;
  return (context->state->model_entry_flags & mask) != 0 ? 1 : 0;
}

int HasDeviceCustomMedia(DriverContext* context) {
  return IsFeatureGroupEnabled(context, 5, 0) != 0 && HasModelFeature(11) != 0 && HasModelFeature(12) != 0 &&
                 HasModelEntryFlag(context, 1) != 0
             ? 1
             : 0;
}

int IsPrnInfoFuncSupported(DriverContext* context, int32_t n) {
  if (n < 0 || n > items::wdmPrnInfoFuncSupport7 - items::wdmPrnInfoFuncSupport0) return 0;
  return IsSet(context, static_cast<ItemNumber>(items::wdmPrnInfoFuncSupport0 + n));
}

int32_t GetCustomFuncItem(DriverContext* context, int32_t item) {
  if (item < items::wdmCustomFunc0 || item > items::wdmCustomFunc31) return 0;
  return Value(context, static_cast<ItemNumber>(item));
}

int IsAnySettingLocked(DriverContext* context) {
  for (ItemNumber item = items::tdmLock000InfoBitDefault; item <= items::tdmLock001InfoBit7; ++item) {
    if (IsSet(context, item)) return 1;
  }
  return 0;
}

int32_t GetLockInfo(DriverContext* context) { return Value(context, items::tdmLockInfoLockInfo); }
int IsLockDefaultEnabled(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitDefault); }
int IsTrayLocked(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitTray); }
int IsMediaLocked(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitMedia); }
int IsNupKindLocked(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitNupKind); }
int IsNupKindAllLocked(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitNupKindAll); }
int IsDuplexLocked(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitDuplex); }
int IsPrintTypeLocked(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitPrintType); }
int IsResolutionLocked(DriverContext* context) { return IsSet(context, items::tdmLock000InfoBitResolution); }
int IsColorLocked(DriverContext* context) { return IsSet(context, items::tdmLock001InfoBitColor); }
int IsHeaderFooterLocked(DriverContext* context) { return IsSet(context, items::tdmLock001InfoBitHeaderFooter); }

int HasTrayLimitAlternates(DriverContext* /*context*/) { return HasModelFeature(kFeatureTrayLimitAlternates); }

int UsesDecimalComma(DriverContext* context) {
  int32_t language = Value(context, items::tdmLanguageID);
  return (language >= 2 && language <= 15) || language == 21 ? 1 : 0;
}

int UsesHtmlHelp(DriverContext* context) {
  if (context == nullptr || context->model == nullptr) return 0;
  return (context->model->model_flags & kModelFlagHtmlHelp) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- other operations

int32_t SetReportedOptionValue(int32_t code, ItemNumber item, uint32_t value, DriverContext* context) {
  if (IsReportedOptionSwitchOn() && code == 1) value = 0;
  return SetItemValue(context, item, value);
}

int SetOneStepOptionNum(ItemNumber item, int32_t code, int32_t* noted, DriverContext* context) {
  if (item != items::tdmSourceOptionType1Step || noted == nullptr) return 0;
  int32_t value = 0;
  bool may_replace = false;
  switch (code) {
    case 105:
    case 30:
      value = 1;
      may_replace = *noted == 0;
      break;
    case 106:
      value = 2;
      may_replace = *noted == 0 || *noted == 1;
      break;
    case 140:
      value = 3;
      may_replace = *noted >= 0 && *noted <= 2;
      break;
    default:
      return 0;
  }
  if (!may_replace) return 0;
  SetItemValue(context, items::tdm1StepOptionNum, static_cast<uint32_t>(value));
  *noted = value;
  return 1;
}

void SetDriverTypeText(DriverContext* context) {
  // The field is copied whole, so the text sits in a buffer of its size.
  char text[33] = {};
  const char* type = (Value(context, items::tdmDriverType) & 0xFF) != 0 ? "a203030007d01a60" : "a202030007d01a60";
  std::strncpy(text, type, sizeof(text) - 1);
  SetItemValue(context, items::tdmOther, reinterpret_cast<uintptr_t>(text));
}

void FillDriverTypeText(DriverContext* context) {
  const ItemDescriptor* descriptor = FindItem(context, items::tdmOther);
  if (descriptor == nullptr) return;
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field != nullptr && FieldSizeOf(descriptor->size_type) > 0 && field[0] == 0) SetDriverTypeText(context);
}

int IsPaperOfDefaultOutput(DriverContext* context, int32_t paper) {
  int32_t output = GetDefaultOutputPaper(context);
  if (output != kPaperA4 && output != kPaperLetter) return 0;
  return paper == kPaperA3 || paper == kPaperB4 || paper == kPaperTabloid ? 1 : 0;
}

int CanSubDialogChangeSettings(uint16_t page_id) {
  return page_id == kCannotChangePageA || page_id == kCannotChangePageB ? 0 : 1;
}

int IsValidInputChar(uint32_t character, int32_t kind) {
  const bool wide = HasModelFeature(kFeatureWideInputChars) != 0;
  const bool printable = character >= 32 && character <= (wide ? 255u : 126u);
  switch (kind) {
    case 1:
      if (character == '"' || (character == ':' && !wide)) return 0;
      return printable || character == kBackspace ? 1 : 0;
    case 2:
      return printable || character == kBackspace ? 1 : 0;
    default:
      return 0;
  }
}

int32_t SyncRemoteConfiguration(int32_t feature, int32_t /*reserved*/, DriverContext* context) {
  if (!HasModelFeature(feature)) return 0;
  // The downloads are the printer-interface DLL's (host_services.h).
  if (feature == kFeatureRemoteSync || feature == kFeatureRemoteSyncSecond) {
    return RunRemoteConfigSync(context, feature);
  }
  return 0;
}

int ConditionUsesChangedItem(DriverContext* context, const void* condition) {
  if (context == nullptr || condition == nullptr) return 0;
  const auto* cells = static_cast<const uint8_t*>(condition);
  for (size_t i = 0;; i += 4) {
    int16_t kind;
    int16_t value;
    std::memcpy(&kind, cells + i, sizeof(kind));
    std::memcpy(&value, cells + i + 2, sizeof(value));
    if (kind == kCellOperator && value == kOperatorEnd) return 0;
    if (kind != kCellItem) continue;
    const ItemDescriptor* descriptor = FindItem(context, static_cast<ItemNumber>(value));
    if (descriptor != nullptr && (descriptor->state & kStateChangedMask) == kStateChanged) return 1;
  }
}

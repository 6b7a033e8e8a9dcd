// The model-specific constants compiled into the driver: build switches,
// the model feature bits, static model tables (option rows, illustration
// regions, custom-size limits, item-id lists, the device-code maps of the
// bidirectional query, control images and captions) and the small
// predicates that other parts ask instead of reading items directly. One
// model table set is built in, so the accessors that take a model code
// ignore it.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

struct ItemNode;

inline constexpr int32_t kModelCode = 123;

// ---------------------------------------------------------------- build switches

// 1 for feature groups 0 to 5 (compared as 16-bit numbers), else 0.
int IsFeatureGroupEnabled(DriverContext* context, int32_t group, int32_t reserved);
// Job-control plug-in calls and the common settings area: on.
int IsBuildFeatureOn();
// The user-code provider steps: off as shipped (tests switch them with
// SetUserCodeProviderSwitchForTesting).
int IsUserCodeProviderOn();
// Tests only: turns the user-code provider switch on or off for this
// process (the shipped value is off).
void SetUserCodeProviderSwitchForTesting(int on);
// Tray lists show one merged note instead of three: off.
int IsTrayNoteMerged();
// Built-in options 1-8 (only 1, the settings-package installation at first
// use, is on); 0 outside.
int IsBuiltInOptionOn(int32_t index);
// SetReportedOptionValue forces option code 1 to value 0: on.
int IsReportedOptionSwitchOn();
// The global option word: 0, so no branch that its bits guard runs.
uint32_t GetGlobalOptionWord();
// The print quality the model forces; 0 = none.
int32_t GetFixedPrintQuality(DriverContext* context);
// The model code of this build.
int32_t GetModelCode();

// Model feature bits: bit b of word b / 32 of the static feature table; 0
// for a bit outside the table.
int HasModelFeature(int32_t bit);
// Tests of the paths a feature bit guards switch single bits over the
// table for the process (on 1 sets, 0 clears, -1 gives the table's bit
// back); ResetModelFeaturesForTesting drops every switch.
void SetModelFeatureForTesting(int32_t bit, int on);
void ResetModelFeaturesForTesting();

// Feature bits the settings library and the graphics DLL test.
inline constexpr int32_t kFeatureRemoteSync = 0;
inline constexpr int32_t kFeatureWideInputChars = 2;
inline constexpr int32_t kFeatureRemoteSyncSecond = 7;
inline constexpr int32_t kFeatureTrayLimitAlternates = 15;
inline constexpr int32_t kFeatureReducedValueLists = 23;
inline constexpr int32_t kFeatureAltOutputTrayRegions = 27;
inline constexpr int32_t kFeatureFixedPrintQuality = 29;

// ---------------------------------------------------------------- static tables

// Installable-option rows (the option page). A row is on when item = value
// and, when item2 is set, item2 = value2. The pointed lists carry a
// condition pointer that only the second (conditional) table uses.
struct OptionCondition {
  uint32_t item;
  uint32_t value;
  const void* field_conditions;
};
struct OptionRequirement {
  uint32_t marker;  // 0 ends the list
  uint32_t key;
  const void* condition;
};
struct OptionAssignment {
  uint32_t item;  // 0 ends the list
  uint32_t value;
  const void* condition;
};
struct OptionRow {
  uint32_t key;  // resource string id shown; 0 ends the table
  uint32_t item;
  uint32_t value;
  uint32_t item2;  // 0 = none
  uint32_t value2;
  uint32_t reserved;
  const OptionCondition* greyed_if;
  const OptionRequirement* required;  // rows of which one must be on
  const OptionAssignment* on_list;
  const OptionAssignment* off_list;
  uint32_t recheck;  // non-zero: the tray table is built again after a toggle
  uint32_t redraw;   // non-zero: the option list is repainted after a toggle
};
static_assert(sizeof(OptionRow) == 64);
const OptionRow* GetOptionRowTable(int32_t model);
const OptionRow* GetSecondOptionRowTable(int32_t model);

// Hit regions of the printer illustration; a table ends at value 0.
struct RegionShift {
  uint16_t item;  // 0 ends the list
  int32_t dx;
  int32_t dy;
};
struct IllustrationRegion {
  int32_t model;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  uint16_t condition_item;  // mapped value must be 1; 0 = none
  uint16_t value;           // UI value selected (and its name's string id)
  uint16_t item;            // mapped value must equal required_value; 0 = none
  int32_t required_value;
  const RegionShift* shifts;
};
struct IllustrationRegionEx {
  int32_t model;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  uint16_t condition_item;
  uint16_t value;
  uint16_t item;
  int32_t required_value;
  const void* field_conditions;  // must hold too; null = none
  const RegionShift* shifts;
};
const IllustrationRegion* GetSourceTrayRegionTable(int32_t model);
const IllustrationRegion* GetOutputTrayRegionTable(int32_t model);
const IllustrationRegionEx* GetOutputTrayRegionTableAlt(int32_t model);

// {driver value or item, device code}, ended by value 0; the first row with
// a code wins.
struct DeviceCodeRow {
  uint16_t value;
  int32_t code;
};
const DeviceCodeRow* GetOptionCodeTable(int32_t model);
// The 16-row tray maps: device tray code -> tray present, orientation,
// paper, media and lock items, and the DEVMODE default-source value.
const DeviceCodeRow* GetTrayFieldItemTable();
const DeviceCodeRow* GetTrayOrientItemTable();
const DeviceCodeRow* GetTrayPaperItemTable();
const DeviceCodeRow* GetTrayMediaItemTable();
const DeviceCodeRow* GetTrayLockItemTable();
const DeviceCodeRow* GetTraySourceCodeTable();
// The model's own 5-row tray maps, asked before the 16-row maps.
const DeviceCodeRow* GetBidiTrayFieldMap();
const DeviceCodeRow* GetBidiTrayOrientFieldMap();
const DeviceCodeRow* GetBidiTrayPaperFieldMap();
const DeviceCodeRow* GetBidiTrayMediaFieldMap();
const DeviceCodeRow* GetBidiTrayLockFieldMap();
const DeviceCodeRow* GetBidiTrayValueMap();
// Device paper-size code -> DMPAPER value (2048 = no paper), the same for
// rotated sizes, and device paper-type code -> media type (2048 = none).
const DeviceCodeRow* GetBidiPaperSizeMap();
const DeviceCodeRow* GetBidiRotatedPaperSizeMap();
const DeviceCodeRow* GetBidiMediaTypeMap();
// The value of the first row with the code, or 0.
uint16_t LookUpDeviceCode(const DeviceCodeRow* table, int32_t code);
// Device tray codes, the most preferred first (24 codes); `count`
// receives their number.
const int32_t* GetTrayPriorityList(int32_t* count);

// 1 for the eight device option codes that the option query hooks.
int IsHookedOptionCode(int32_t code);

// Custom-paper-size limits in 1/1200 inch; a row with tray 0 ends a table.
struct FreeSizeLimitRow {
  int16_t platform;  // 3 any, 1 Windows 9x only, 2 NT only
  int16_t tray;
  int16_t orientation;
  int32_t metric_length_max;
  int32_t metric_length_min;
  int32_t metric_width_max;
  int32_t metric_width_min;
  int32_t inch_length_max;
  int32_t inch_length_min;
  int32_t inch_width_max;
  int32_t inch_width_min;
};
const FreeSizeLimitRow* GetFreeSizeLimitTable();
// Per-model limit tables keyed by item wdmPrnInfoFunc0; ends at a null
// table, rows with code 0 are skipped. Empty in this model.
struct ModelFreeSizeTableRow {
  int16_t code;
  const FreeSizeLimitRow* table;
};
const ModelFreeSizeTableRow* GetModelFreeSizeTable();

// Alternate mapped values; ends at mapped value 0. Empty in this model.
struct AlternateValueRow {
  uint16_t mapped;
  uint16_t alternate;
  uint16_t flag_item;
};
const AlternateValueRow* GetAlternateValueTable();

struct NupRow {
  int32_t index;
  int32_t pages_per_sheet;
};
// The five N-up rows; `count` receives 5.
const NupRow* GetNupTable(int32_t* count);

// Rows of the static value-list table searched when the model has feature
// bit 23.
int32_t GetReducedValueListCount();

// Item-id lists: index 0-12; none for any other index.
struct ItemIdList {
  uint16_t marker;  // 0xFFFF in every row, 0 in the end row
  int32_t count;
  const int32_t* items;
};
inline constexpr int32_t kItemIdListCount = 13;
const ItemIdList* GetItemIdList(int32_t index);
int IsItemInIdList(int32_t index, int32_t item);

// 1 when the value is in the known-value list of the key (an item number);
// 0 for another value or an unknown key.
int IsValueAllowedForKey(int32_t key, int32_t value);

// Installed-option codes: the finisher options and the two output-tray
// values they bring; ends at option item -1.
struct InstalledOptionRow {
  int16_t option_item;
  int16_t code_a;
  int16_t code_b;
};
const InstalledOptionRow* GetInstalledOptionCodeTable(int32_t* count = nullptr);
// The first row whose option item is set, else the end row.
const InstalledOptionRow* FindInstalledOptionRow(DriverContext* context);
// The code is listed in column B (kind ' ') or column A (any other kind).
int IsOptionRowCode(int32_t code, int32_t kind);

// Where the illustration's and the paper pages' key items sit.
struct ItemPlacementRow {
  uint16_t item;
  uint16_t page_id;
  uint16_t control_id;
};
const ItemPlacementRow* FindItemControl(int32_t item);

// Pictures of a control's values; ends at value 0.
struct ControlValueImageRow {
  uint16_t control_id;
  uint16_t value;
  uint16_t image_id;
  uint16_t alternate_id;  // shown while the control is greyed; 0 = none
  uint16_t text_id;       // 0 = the list's own text
};
const ControlValueImageRow* FindControlValueImage(uint16_t control_id, uint16_t value);
uint16_t GetValueImageId(const DialogItem* dialog_item, uint16_t value);
uint16_t GetValueTextId(const DialogItem* dialog_item, uint16_t value);

// Captions of the static buttons; ends at control 0.
struct ControlCaptionRow {
  uint16_t control_id;
  uint16_t string_id;  // 0xFFFF = no caption
};
inline constexpr uint16_t kNoCaption = 0xFFFF;
const ControlCaptionRow* GetControlCaptionTable(int32_t* count = nullptr);
// Clears, then keeps in the context state the caption string id of the
// control (0 when it is not listed) and returns it.
uint16_t LookUpControlTextId(DriverContext* context, const DialogItem* dialog_item);
void ClearControlTextId(DriverContext* context);

// ---------------------------------------------------------------- predicates on a context

int HasModelEntryFlag(DriverContext* context, int32_t mask);
// The device is asked for custom paper types: feature group 5, model
// feature bits 11 and 12 and model-entry flag 1.
int HasDeviceCustomMedia(DriverContext* context);
// Item wdmPrnInfoFuncSupport0 + n (n 0-7) is non-zero.
int IsPrnInfoFuncSupported(DriverContext* context, int32_t n);
// The value of items wdmCustomFunc0-31; 0 for any other item.
int32_t GetCustomFuncItem(DriverContext* context, int32_t item);
int IsAnySettingLocked(DriverContext* context);
int32_t GetLockInfo(DriverContext* context);
int IsLockDefaultEnabled(DriverContext* context);
int IsTrayLocked(DriverContext* context);
int IsMediaLocked(DriverContext* context);
int IsNupKindLocked(DriverContext* context);
int IsNupKindAllLocked(DriverContext* context);
int IsDuplexLocked(DriverContext* context);
int IsPrintTypeLocked(DriverContext* context);
int IsResolutionLocked(DriverContext* context);
int IsColorLocked(DriverContext* context);
int IsHeaderFooterLocked(DriverContext* context);
int HasTrayLimitAlternates(DriverContext* context);
// tdmLanguageID is one of 2-15 and 21 (numbers use a decimal comma).
int UsesDecimalComma(DriverContext* context);
// Bit 0 of the model block's flags: the help is an HTML help file.
int UsesHtmlHelp(DriverContext* context);

// ---------------------------------------------------------------- other operations

// SetItemValue of the item with the value, or with 0 for option code 1.
int32_t SetReportedOptionValue(int32_t code, ItemNumber item, uint32_t value, DriverContext* context);
// For the one-step option (item tdmSourceOptionType1Step) only: codes 105
// and 30 give 1, 106 gives 2, 140 gives 3; the value goes to
// tdm1StepOptionNum and is noted unless the noted value may not be
// replaced. 1 when it was written.
int SetOneStepOptionNum(ItemNumber item, int32_t code, int32_t* noted, DriverContext* context);
// tdmOther := the driver-type text of tdmDriverType.
void SetDriverTypeText(DriverContext* context);
// The same while tdmOther holds no text: the device's other text, once it
// reported one, stays whatever the settings are synchronised with.
void FillDriverTypeText(DriverContext* context);
// With A4 or Letter as default output paper: the paper is A3, B4 or
// Tabloid; false for any other default output paper.
int IsPaperOfDefaultOutput(DriverContext* context, int32_t paper);
// False for sub-dialog pages 1020 and 1025.
int CanSubDialogChangeSettings(uint16_t page_id);
// Character filter of text controls: kind 1 names, kind 2 plain text.
int IsValidInputChar(uint32_t character, int32_t kind);
// Feature 0 or 7 (when its bit is set) runs the remote-configuration sync
// and passes its answer on; 0 otherwise.
int32_t SyncRemoteConfiguration(int32_t feature, int32_t reserved, DriverContext* context);

// A condition (cells {i16 kind, i16 value} ended by {3, 10}) names, in a
// cell of kind 1, an item whose change state is 1.
int ConditionUsesChangedItem(DriverContext* context, const void* condition);

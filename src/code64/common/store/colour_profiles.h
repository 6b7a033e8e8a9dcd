// The colour-profile list and the colour parts of the print-quality pages
// (module 2), UI-free so that every DLL's module table runs them.
//
// Each printer has its own list of colour profiles per UI language, kept in
// the settings ini under the printer's section name: "CmmCount" (profiles
// registered), "CmmDefault" (leading profiles that came with the model) and
// "CmmMax" (most profiles) in the section "<printer>.ColorMatching" +
// language code, and profile n in the section "<printer>.ColorMatching" n +
// language code with its name ("tdmColorMatchingMode") and its file
// ("wdmColorProfilePath"). The settings ini is shared by every printer of
// the machine, and printers of different models come with different
// profiles, hence the printer's name in front. Entries are dense: deleting
// moves the later ones down and leaves the section beyond the new count
// unread in the file. The model's own profiles lead the list and are
// neither deleted nor changed.
//
// A new printer's list starts from the model's section of the driver data
// ini (event 15): "CmmDefault" profiles, profile i with its file "CmmFile" i
// in the driver directory and its name "CmmName" i + language code; the
// limit "CmmMax" comes from the driver data ini's language section.
//
// The colour-matching items (tdmColorMatchingMode and the text, line and
// image items) store profile n as 200 + n, shown as the value identifier
// 565 + n. Only sixteen identifiers exist, so the ini's counts are taken no
// further: "CmmMax" at most 16, "CmmCount" and "CmmDefault" at most the
// maximum.
//
// The profile fields (the name and file items bound to the edits of the
// add-profile page) are the transfer buffer between the list and the rest
// of the module: loading entry n puts its name and file there, storing
// entry n writes them out.
//
// The steps that touch windows (the list's and the choices' selections,
// page refreshes) are the printer-interface DLL's page services, which it
// registers for the process; without them (the graphics and constraint
// DLLs) those steps do nothing, and the warning of a full list shows
// nothing either.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/page_ids.h"

inline constexpr int32_t kDefaultBuiltInProfiles = 4;   // "CmmDefault" when absent
inline constexpr int32_t kDefaultMaxProfiles = 16;      // "CmmMax" when absent
inline constexpr int32_t kProfileIdentifierCount = 16;  // value identifiers 565-580
// The colour-matching values that stand for a user colour profile, and the
// value identifiers that show them.
inline constexpr int32_t kFirstUserColorProfile = 200;
inline constexpr int32_t kLastUserColorProfile = kFirstUserColorProfile + kProfileIdentifierCount - 1;
inline constexpr uint16_t kFirstProfileIdentifier = 565;
inline constexpr uint16_t kLastProfileIdentifier = kFirstProfileIdentifier + kProfileIdentifierCount - 1;
// Characters of a profile's name or file as the list holds them, with the
// terminator.
inline constexpr int kProfileTextChars = 260;
// Characters of a list's or an entry's section name (the printer's name,
// ".ColorMatching", the index and the language code), with the terminator.
inline constexpr int kProfileSectionChars = kStatePathChars + 32;

// Pages and controls the module works through.
inline constexpr uint16_t kControlProfileList = 2256;     // the colour-matching list
inline constexpr uint16_t kControlProfileName = 2823;
inline constexpr uint16_t kControlProfileFile = 2825;
inline constexpr uint16_t kControlQualityMode = 2632;     // page 1021's adjustment-mode choice
inline constexpr uint16_t kControlDensityType = 3029;     // page 4024's density choice
inline constexpr uint16_t kControlQualityList = 2134;     // the user quality sets of page 1006

// The controls that edit either the all-object items or the text, line or
// image items, with the item each one edits for every object; ended by a
// row of control 0. The sample picture (2249) names no items: its layer
// record changes instead.
struct ColorObjectBinding {
  uint16_t page;
  uint16_t control;
  uint16_t all;
  uint16_t text;
  uint16_t line;
  uint16_t image;
};
static_assert(sizeof(ColorObjectBinding) == 12);
// The static table, in table order.
const ColorObjectBinding* GetColorObjectBindingTable();

// Actions of module 2.
inline constexpr uint16_t kActionClearQualityMode = 100;
inline constexpr uint16_t kActionBindText = 101;           // 101-103: text, line, image
inline constexpr uint16_t kActionEditText = 104;           // 104-106: bind, clear, intent
inline constexpr uint16_t kActionBindAll = 107;
inline constexpr uint16_t kActionEditAll = 108;
inline constexpr uint16_t kActionEditObject = 109;
inline constexpr uint16_t kActionBindIntent = 110;
inline constexpr uint16_t kActionAddProfile = 111;
inline constexpr uint16_t kActionDeleteProfile = 112;
inline constexpr uint16_t kActionModifyProfile = 113;
inline constexpr uint16_t kActionLoadProfileOf = 114;      // 114-117: by 133, 984, 985, 986
inline constexpr uint16_t kActionStoreProfileOf = 118;     // 118-121: by 133, 984, 985, 986
inline constexpr uint16_t kActionModifyAndRefresh = 122;
inline constexpr uint16_t kActionAddAndSelect = 123;
inline constexpr uint16_t kActionLoadSelectedProfile = 124;
inline constexpr uint16_t kActionClearDensityType = 308;
inline constexpr uint16_t kActionShowQualitySet = 310;
inline constexpr uint16_t kActionReadQualitySetName = 311;
inline constexpr uint16_t kActionSaveQualitySet = 325;

// Events module 2 answers.
inline constexpr uint32_t kEventRepairProfileSelections = 36;
inline constexpr uint32_t kEventPictureLayerColour = 56;
inline constexpr uint32_t kEventReversedScrollBar = 58;

// Messages.
inline constexpr UINT kStringProfileListFull = 10079;
inline constexpr UINT kStringNotColorProfile = 10077;
inline constexpr UINT kStringProfilePathTooLong = 10092;

// ---------------------------------------------------------------- the list

// "CmmMax" within 0 to 16 (16 when absent).
int32_t GetColorProfileMax(DriverContext* context);
// "CmmCount" within 0 to the maximum (0 when absent).
int32_t GetColorProfileCount(DriverContext* context);
// "CmmDefault" within 0 to the maximum (4 when absent).
int32_t GetColorProfileDefaultCount(DriverContext* context);
// Writes "CmmCount"; false when the write fails.
bool SetColorProfileCount(DriverContext* context, int32_t count);
// "<printer>.ColorMatching%d%s" with the index and the UI language's code,
// into a buffer of kProfileSectionChars; empty without a printer name.
void FormatColorProfileSection(WCHAR* buffer, int32_t index, DriverContext* context);
// The section of the counts of a printer's list in a language,
// "<printer>.ColorMatching" + code, and of its entry `index`; empty without
// a printer name or language code. The context's printer and UI language
// for the first.
std::u16string ColorProfileListSection(DriverContext* context);
std::u16string ColorProfileListSectionOf(const WCHAR* printer, const WCHAR* language);
std::u16string ColorProfileEntrySectionOf(const WCHAR* printer, int32_t index, const WCHAR* language);
// True when entry `index` is one of the model's own profiles (below
// "CmmDefault"), which are neither deleted nor changed.
bool IsModelColorProfile(DriverContext* context, int32_t index);

// The dialog items of the add-profile page (its name and file edits) and of
// the colour-matching dialog (the profile list), or null when the model has
// no such control.
DialogItem* GetProfileNameControl(DriverContext* context);
DialogItem* GetProfilePathControl(DriverContext* context);
DialogItem* GetProfileListControl(DriverContext* context);

// Puts entry `index` into the profile fields: an index not below the count
// is taken as 0; a negative index, or an empty list, empties both fields.
// Nothing without the fields.
void LoadColorProfileEntry(DriverContext* context, int32_t index);
// Writes the profile fields as entry `index` (0 <= index < count); false
// for another index, for a model profile, without the fields or when a
// write fails.
bool StoreColorProfileEntry(DriverContext* context, int32_t index);
// Removes entry `index` (0 <= index < count): the later entries move down
// whole, the count falls by one and the fields hold the last entry moved.
// False for another index, for a model profile or when a write fails.
bool DeleteColorProfileEntry(DriverContext* context, int32_t index);

// The profile a colour-matching value names: value - 200 when that is an
// entry of the list, else -1.
int32_t ProfileIndexFromValue(DriverContext* context, int64_t value);
// The profile the item's stored value names, or -1.
int32_t ProfileIndexOfItem(DriverContext* context, ItemNumber item);
// The profile the profile list's item names, or -1 (also without the list).
int32_t GetSelectedProfileIndex(DriverContext* context);
// On the profile list's item: value 200 + index, or the value of the list's
// first entry when the index is outside the list. A step of the page
// services: nothing without them.
void SelectProfileValue(DriverContext* context, int32_t index);

// Entry `index` straight from the ini (name and file within their
// capacities, either may be null), without touching the fields. False when
// the index is outside the list or the entry has no file.
bool ReadColorProfile(DriverContext* context, int32_t index, WCHAR* name, DWORD name_capacity, WCHAR* path,
                      DWORD path_capacity);
// The file of the profile a colour-matching value names (200 + n for entry
// n); false, and an empty path, when the value names no entry with a file.
bool FindUserColorProfile(DriverContext* context, int32_t matching, WCHAR* path, DWORD capacity);
// Appends a profile under DriverMutex; its index, or -1 when the list is
// full, the path is not a drive-qualified path without "/" and "..", the
// name or path does not fit the list or a write fails.
int32_t AddColorProfile(DriverContext* context, const WCHAR* name, const WCHAR* path);

// Non-zero when the file's header is one of a colour profile written for
// this printer family: device class "prtr", data colour space "RGB " (bytes
// 16-19) over the connection space "XYZ " or "Lab " (bytes 20-23),
// signature "acsp", and the family's own codes as preferred
// colour-management module and as device maker; the size the header
// declares must lie inside the file. The wide path is opened as it stands;
// a path that does not fit MAX_PATH, a file that does not open, a file too
// short to hold the 128-byte header and a file cut short of its declared
// size are refused. The constraint DLL checks no header: there every path
// answers 1.
int IsValidColorProfileFile(const WCHAR* path);

// Why the profile fields' file cannot be registered, as the message that
// says so: a path the list cannot hold (kProfileTextChars or more
// characters) or a file that is no colour profile of this printer family
// (IsValidColorProfileFile); 0 when it can. A typed path is checked as a
// path chosen in the file dialog is.
UINT CheckColorProfileField(DriverContext* context);

// Sets the colour-matching value being edited aside (after a deletion):
// tdmColorMatchingMode when one adjustment serves all objects, else the
// text, line or image item of the object being edited.
void RememberColorMatchingSelection(DriverContext* context);

// ---------------------------------------------------------------- page services

// The steps of the actions that touch windows; every member is set.
struct ColorProfilePageServices {
  // SelectProfileValue.
  void (*select_profile_value)(DriverContext* context, int32_t index);
  // Empties a choice list (its item -1, its combo box without selection).
  void (*clear_choice)(DriverContext* context, uint16_t control_id);
  // Refreshes page `page_id` when it is open; 0: the page the context
  // takes choices on.
  void (*refresh_page)(DriverContext* context, uint16_t page_id);
  // Selects user quality set `set` (0-7) in the print-quality page's list
  // when it is not already selected.
  void (*select_quality_set)(DriverContext* context, int32_t set);
  // Fills the colour-matching lists of the open pages anew from the
  // printer's profile list, after a profile was added, changed or deleted.
  void (*refill_profile_lists)(DriverContext* context);
};
// Null unregisters; the services must outlive their registration.
void SetColorProfilePageServices(const ColorProfilePageServices* services);

// ---------------------------------------------------------------- module callbacks

// Module 2's action and event callbacks: 1 when handled, else 0.
int32_t ColorProfileActions(DriverContext* context, uint16_t action, void* private_data);
int32_t ColorProfileEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// Rows of the page table of the property-sheet engine: one PageDescriptor
// per property-sheet page or sub-dialog, one DialogItem per managed control.
// The static rows are generated from the page layouts; each context owns a
// copy of the pages and of their dialog-item arrays, so every runtime field
// belongs to one context.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win32.h"

struct ItemNode;
struct ItemDescriptor;

// Extra records of a control. Every record starts with its u16 kind; the
// handler that knows the kind reads the rest.
struct ExtraRecordKind1 {  // colour-balance picture: six control ids
  uint16_t kind;           // 1
  uint16_t reserved[2];
  uint16_t control_ids[6];  // item numbers in the process-wide copy
};
struct ExtraRecordKind3 {  // scroll-bar slider steps and track image
  uint16_t kind;           // 3
  int16_t line_step;
  int16_t page_step;
  uint16_t track_image_id;
};
struct ExtraRecordKind4 {  // refused-value picture of a list, combo or edit
  uint16_t kind;           // 4
  uint16_t reserved;
  uint32_t refuse_with_message;
  uint16_t image_id;
};
struct StepRow {
  uint16_t control_id;
  int16_t step;
};
struct ExtraRecordKind5 {  // step group of a static button
  uint16_t kind;           // 5
  int16_t row_count;
  const StepRow* rows;
};
struct TabRecord {
  uint16_t tab_index;
  int16_t control_count;
  const uint16_t* control_ids;
};
struct ExtraRecordKind6 {  // controls per tab of a tab control
  uint16_t kind;           // 6
  int16_t tab_count;
  const TabRecord* tabs;
};
// One line of a settings summary: the label string that begins the line,
// the symbol of an on/off setting that decides between the value and the
// switch's own text (0 = none), and the symbol of the setting whose value
// follows the label (0 = none; a line with neither is a heading).
struct SummaryEntry {
  uint16_t label;
  uint16_t switch_symbol;
  uint16_t value_symbol;
};
struct ExtraRecordKind7 {  // summary list of a read-only settings text
  uint16_t kind;           // 7
  uint16_t entry_count;
  const SummaryEntry* entries;
};
struct ExtraRecordKind8 {  // watermark pictures: fourteen symbol ids
  uint16_t kind;           // 8
  uint16_t words[14];      // item numbers in the process-wide copy
};
struct ExtraRecordKind9 {  // link caption: two strings and an underline
  uint16_t kind;           // 9
  uint16_t first_string_id;
  uint16_t second_string_id;
  uint32_t underline;      // non-zero: a line between the two strings
};
inline constexpr uint16_t kExtraBalance = 1;
inline constexpr uint16_t kExtraSlider = 3;
inline constexpr uint16_t kExtraRefusedPicture = 4;
inline constexpr uint16_t kExtraStepGroup = 5;
inline constexpr uint16_t kExtraTabs = 6;
inline constexpr uint16_t kExtraSummaryList = 7;
inline constexpr uint16_t kExtraWatermark = 8;
inline constexpr uint16_t kExtraLinkCaption = 9;

struct DialogItem {
  int16_t symbol_id;  // of the control or of its bound item
  uint16_t control_id;
  uint16_t control_type;
  uint16_t second_id;         // the control id once bound
  uint16_t help_id;           // context help; 0 none
  uint16_t tooltip_id;        // hover tooltip string; 0 none
  uint16_t refusal_message_id;  // shown when a greyed value is picked
  uint16_t linked_control;    // meaning depends on the type
  uint16_t action_number;     // built-in function run after the rules
  const ItemNode* node;       // runtime: the bound rule node
  ItemDescriptor* descriptor; // runtime: the bound item
  WNDPROC saved_window_procedure;  // runtime: before subclassing
  const void* extra;          // kind-tagged record (or the check list's item array)
  uint32_t flags;
  uint16_t state;             // bits 0-1 hidden, bits 2-3 greyed
  HWND window;
  uint32_t runtime_flags;     // bit 0 notice while greyed, bit 1 skip refill once
  uint16_t notice_string_id;
  uint16_t notice_item;
};

// DialogItem flag bits.
inline constexpr uint32_t kDialogItemEventMask = 0x011F0000;
inline constexpr uint32_t kDialogItemNoArrowSteps = 0x00200000;
inline constexpr uint32_t kDialogItemPathLimit = 0x00400000;
inline constexpr uint32_t kDialogItemKeepBlanks = 0x00800000;
inline constexpr uint32_t kDialogItemSavePresetButton = 0x02000000;
inline constexpr uint32_t kDialogItemNoStateRefill = 0x04000000;
inline constexpr uint32_t kDialogItemPictureEntries = 0x08000000;
inline constexpr uint32_t kDialogItemGesture = 0x20000000;
inline constexpr uint32_t kDialogItemLength = 0x80000000;
// DialogItem state and runtime bits.
inline constexpr uint16_t kDialogItemHiddenMask = 0x0003;
inline constexpr uint16_t kDialogItemGreyedMask = 0x000C;
inline constexpr uint32_t kRuntimeNoticeWhileGreyed = 0x1;
inline constexpr uint32_t kRuntimeSkipRefill = 0x2;

struct PageDescriptor {
  uint16_t page_id;
  int16_t symbol_id;
  uint16_t flags;
  const char* name;
  uint16_t help_id;
  DialogItem* items;
  int16_t item_count;
  HWND window;
  int32_t modal;  // 1 while the page runs as a modal dialog box
};

// Page flag bits.
inline constexpr uint16_t kPageDocumentSheet = 0x0001;
inline constexpr uint16_t kPageDeviceSheet = 0x0002;
inline constexpr uint16_t kPageSubDialog = 0x0004;
inline constexpr uint16_t kPagePresetEdit = 0x0010;
inline constexpr uint16_t kPageGrouped = 0x0020;
inline constexpr uint16_t kPageFileDialogMask = 0xBF00;
inline constexpr uint16_t kPageColorProfileFilter = 0x4000;

struct PageTable {
  int16_t count;
  PageDescriptor* pages;
};

// The static page table of the model template: the 82 pages and their
// dialog items, generated from the page layouts.
const PageTable* GetStaticPageTable();

// The own symbols of the controls that bind a setting item: a control that
// binds nothing is named by the symbol of its dialog item, one that binds a
// setting keeps its control symbol here, as its page's layout gives it.
struct ControlName {
  uint16_t page_id;
  uint16_t control_id;
  int16_t symbol_id;
};
std::span<const ControlName> GetControlNames();

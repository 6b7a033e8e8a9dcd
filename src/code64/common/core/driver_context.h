// The driver context: the per-printer working record of every operation,
// cloned from the static model template. It owns its copies of the item and
// page tables, the model block, the working DEVMODE and a state block of
// names, paths, history and flags; it shares the name tables and the
// compiled description.
#pragma once

#include <cstdint>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/plugin_hosts.h"
#include "platform/win32.h"

struct AlertEntry;
struct CompiledDescription;
struct ExtensionModuleRow;

// Creation flags (u16): the low byte is the kind.
inline constexpr uint16_t kContextKindMask = 0x00FF;
inline constexpr uint16_t kContextNoMutex = 0x0100;
inline constexpr uint16_t kContextAssumeAdministrator = 0x0200;
inline constexpr uint16_t kContextReloadPrinterSettings = 0x0400;
inline constexpr uint16_t kContextReuseDespiteFlags = 0x0800;
inline constexpr uint16_t kContextReuseAnyHandle = 0x1000;

// Kinds: 0 full; 1 and 3 description and DEVMODE (3 from defaults); 2 as 1
// without the model-name step; 4-255 names, tables and paths only.
inline constexpr uint16_t kContextFull = 0;
inline constexpr uint16_t kContextDescriptionAndDevmode = 1;
inline constexpr uint16_t kContextNoModelName = 2;
inline constexpr uint16_t kContextDefaultsOnly = 3;
inline constexpr uint16_t kContextNamesOnly = 4;

// Mode words.
inline constexpr int32_t kModeEntryPoint = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kModeDeviceCapabilities = 0x1000000;
inline constexpr int32_t kModeDocumentProperties = 0x2000000;
inline constexpr int32_t kModeConversionRunning = 0x40000;
inline constexpr int32_t kModeRequestedRefresh = 0x10000;
inline constexpr int32_t kModeRefresh = 0x20000000;

// Release kinds.
inline constexpr uint16_t kReleasePark = 0;
inline constexpr uint16_t kReleaseInstall = 1;
inline constexpr uint16_t kReleaseParkDeviceCapabilities = 4;
inline constexpr uint16_t kReleaseFree = 5;

inline constexpr int kModelNameChars = 64;
inline constexpr int kLanguageCodeChars = 2;
inline constexpr int kScratchTextChars = 1025;
inline constexpr int kStatePathChars = 261;

struct ModelListRow {
  const char16_t* name;
  void* reserved;
  int32_t flags;
};

// The static model block, copied into every context.
struct ModelBlock {
  const char16_t* settings_ini_name;    // "tqdxcfg.ini"
  const char16_t* fallback_model_name;  // "US"
  const char16_t* driver_data_ini_name; // "tqdxcfg2.ini"
  const char16_t* installer_ini_name;   // "QVINST.INI"
  int32_t custom_width_min;             // 1/1200 inch
  int32_t custom_width_max;
  int32_t custom_length_min;
  int32_t custom_length_max;
  int16_t model_count;
  const ModelListRow* models;
  int32_t model_flags;  // bit 0: help is an HTML help file
  // The driver version text; a model description must carry it as its
  // FileVersion for its compiled image to be cached in a file.
  const char16_t* driver_version;  // "7.82"
  // The output library the graphics DLL writes the job through, a file of
  // the driver directory.
  const char16_t* output_library_name;  // "tqdxres.DLL"
  // The resource DLL the model database names for the model ("ResDll");
  // empty: the model is not registered.
  const char16_t* resource_dll_name;  // "QX710d64.dll"
  // The model record's constants.
  int32_t variant;             // 1; 140 shows the multi-purpose tray where others show the manual tray
  int32_t landscape_angle;     // degrees the page turns in landscape (0: no landscape)
  int32_t default_resolution;  // dpi, offered when the description lists no resolution
  int32_t max_copies;          // the copies limit when dmCopies has no range
};
inline constexpr int32_t kModelFlagHtmlHelp = 0x1;

const ModelBlock* GetStaticModelBlock();

// The context's state block; zero-filled at creation.
// What a property-sheet entry records before its sheet opens, for the
// commit when the sheet is applied.
struct SheetCall {
  int32_t kind;  // 1 document sheet, 2 device sheet
  DEVMODEW* devmode_in;
  DEVMODEW* devmode_out;
  DWORD fmode;
  PFNCOMPROPSHEET com_prop_sheet;
  HANDLE com_prop_sheet_handle;
  int32_t applied;  // set by an apply, cleared when a document sheet opens
  DWORD result;     // the sheet's result (CPSUI_OK 1 or 0)
  uint8_t* devmode_snapshot;  // document sheet: the whole DEVMODE buffer at init
  int32_t com_initialized;    // 1 while the context holds CoInitialize
  // The thread's user-interface language the sheet found; the sheet speaks
  // its own while it is open (0: not changed).
  LANGID ui_language_before;
};

// A numeric edit's change whose alert waits for its answer: the change
// path posts the alert to the page (WM_APP+1) and decides the change when
// the page shows it. Plain values only, so nothing is owned.
struct NumericEditAlert {
  // The numeric edit that last got the focus and its value then.
  HWND focus_page;
  uint16_t focus_control;
  uint64_t focus_value;
  // The posted alert; null when none waits.
  const AlertEntry* alert;
  const ItemNode* node;
  HWND page;
  uint16_t control_id;
  uint16_t preset_before;  // tdmPresetNo before the change
  int32_t can_restore;     // old_value is the value to restore on a refusal
  uint64_t old_value;
};

// What a file dialog leaves behind in its context: the result code (0, or
// 5001 save, 5002 load, 5003 delete), the name typed into the dialog, and
// the path and name offset of the last accepted choice.
struct FileDialogState {
  int32_t result_code;
  uint16_t name_offset;
  WCHAR name[kScratchTextChars];
  WCHAR result_path[kScratchTextChars];
};

// The hover tooltip of one context: the prepared or shown window, the
// control and spot it belongs to, the page window whose timer 1 waits to
// show it (and that is repainted when a shown one goes), and the control's
// window, read when the timer fires.
struct HoverTooltipState {
  HWND window;         // null = none
  uint16_t control_id; // 0 = none
  UINT_PTR timer_id;   // 0 = no timer
  int32_t key;         // list index or anchor coordinate
  HWND control_window;
  HWND page_window;
};

// The picture drawing state of one context: the off-screen buffer that a
// layered preview is composed in, the background picture the later layers
// are placed within, a bitmap a preview routine hands over to be drawn, the
// colour adjustment of pictures and whether the next placed picture is
// drawn as the colour-adjusted background.
struct PreviewState {
  int32_t buffering;          // 1 between BeginPreviewBuffer and FlushPreviewBuffer
  HDC buffer_dc;              // null until the first draw into the buffer
  HBITMAP buffer_bitmap;
  HGDIOBJ buffer_previous;    // the bitmap selected out of buffer_dc
  int32_t has_background;     // a background picture was drawn
  int32_t background_width;
  int32_t background_height;
  HBITMAP handed_bitmap;      // drawn (and deleted) for picture 0
  // Brightness, contrast, saturation and the red, green and blue offsets as
  // their items hold them: 0 is neutral (each is applied as value + 50).
  int32_t colour_adjust[6];
  int32_t adjusted_background;  // 1: the next placed picture is the adjusted background
};

// The property-sheet engine's working state of one context: which page is
// being built and which one commits, the guards against re-entry through
// nested message loops, and the drawing resources of its pages.
struct SheetEngineState {
  uint16_t current_page_id;
  int16_t first_page_id;      // 0 none; only this page commits on apply
  int32_t dialog_result;      // 1 the last page or dialog was accepted
  int32_t applying;           // 1 while PSN_APPLY runs
  int32_t layout_pending;     // 1 until the page's layout has run
  int32_t lock_changed;       // the administrator-lock values changed
  uint16_t last_command_id;
  int32_t file_dialog_command_id;
  int32_t refresh_guard;      // 1 while a page refresh runs
  uint8_t hide_cancel;        // page 1011 shown on its own: no Cancel
  int32_t pending_alert;      // a dialog opened by a node's rules is up
  const ItemNode* pending_alert_node;
  HMENU context_menu;
  HWND context_menu_window;
  HCURSOR cursors[2];         // resource ids 8000 and 8001
  HCURSOR saved_cursor;       // the cursor the link cursor replaced; null none
  COLORREF button_face_colour;
  COLORREF background_colour; // the drawing background word
  HBRUSH button_face_brush;
  HBRUSH white_brush;
  HDC drawing_dc;             // picture drawing without a window
  HDC paint_dc;               // set while a control paints: the drawing utilities draw into it
  uint8_t* chapter_table;     // wdmChapterMax + 1 chapter records
  uint8_t* saved_devmode;     // the device sheet's apply with a locked default
  uint8_t* preset_settings;   // the settings the chosen preset stands for (page refresh)
  int32_t bound;              // 1 once the dialog items are bound
  NumericEditAlert numeric_alert;
  int32_t preset_name_warning;  // 1 while the empty preset-name warning is up
  HoverTooltipState tooltip;
  FileDialogState file_dialog;
  PreviewState preview;
};
inline constexpr int32_t kSheetDocument = 1;
inline constexpr int32_t kSheetDevice = 2;

// Entries of the DEVMODE history: enough for sub-dialogs nested as deep as
// the property sheets ever open them, each with its own entry.
inline constexpr int kDevmodeHistoryDepth = 16;

// What the installer imports note in a context for the steps after them.
struct InstallImportState {
  int32_t user_code_from_installer;  // "SetUserCode" set or cleared the user code
  uint8_t imported_auth_mask;        // which authentication values the installer ini gave
  int32_t installer_user_code;       // the installer preset the user code (read by the user-code steps)
  uint8_t preset_refresh_page;       // 1 while page 1011 runs for the one-time preset refresh
};

// The user-code provider DLL while it is loaded, with the user's own code
// kept while the provider's code is in use.
using QucOpenUcDataFn = DWORD (*)(DWORD reserved, DWORD mode, DWORD flags, HANDLE* data);
using QucCloseUcDataFn = DWORD (*)(HANDLE data, DWORD flags);
using QucGetClientUserCodeFn = DWORD (*)(HANDLE data, DWORD reserved1, DWORD reserved2, DWORD reserved3, char* code,
                                         DWORD* length);
struct UserCodeProvider {
  HMODULE module;
  QucOpenUcDataFn open_data;
  QucCloseUcDataFn close_data;
  QucGetClientUserCodeFn get_code;
  HANDLE data;
  char own_code[32];
  char provider_code[32];
};

// Four stored colour-matching values and the bits of the ones held.
struct SavedColorMatching {
  uint8_t values[4];
  uint8_t flags;
};

struct ApiSessionBlock;

struct ContextState {
  WCHAR settings_ini_path[MAX_PATH];
  uint8_t* history[kDevmodeHistoryDepth];
  int32_t recorded_fmode;
  int16_t condition_depth;
  uint8_t* condition_stack;
  int32_t modified;
  uint16_t kind;
  WCHAR language_code[kLanguageCodeChars + 1];
  WCHAR model_name[kModelNameChars + 1];
  WCHAR scratch[kScratchTextChars];
  WCHAR printer_name[kStatePathChars];
  int32_t history_events[kDevmodeHistoryDepth];
  int32_t pending_events;
  int32_t setting_file_load_status;
  WCHAR driver_data_ini_path[kStatePathChars];
  WCHAR driver_directory[kStatePathChars];
  WCHAR installer_ini_path[kStatePathChars];
  WCHAR install_ini_path[kStatePathChars];
  HANDLE gdi_objects[2];
  uint8_t* original_devmode;
  void* feature_page_data;
  int32_t feature_page_count;
  int32_t use_mutex;
  int32_t test_administrator;
  int32_t mode;
  ExtensionModuleRow* extension_modules;
  int32_t extension_module_count;
  uint8_t* default_section_devmode;
  int32_t model_entry_flags;
  int32_t remote_flag;  // 0 not looked up, 1 remote, 2 local
  int32_t attributes_cached;
  DWORD attributes;
  uint16_t signed_input_item;
  int32_t selected_file_count;
  WCHAR saved_printer_name[kStatePathChars];
  // Kept beside the fields above: the full creation flags (compared when a
  // parked context is reused) and the help file's language code.
  uint16_t creation_flags;
  WCHAR help_language_code[kLanguageCodeChars + 1];
  // The language code the language resource module was loaded for.
  WCHAR resource_language_code[kLanguageCodeChars + 1];
  // The font-list ids (items 10005, 10007, 10009) each history entry holds
  // a reference for, kept beside the entries so that the references can be
  // dropped whatever became of the buffers.
  uint32_t history_font_lists[kDevmodeHistoryDepth][3];
  // The number of history entries pushed and not yet taken back (at most
  // kDevmodeHistoryDepth).
  int32_t history_count;
  // The caption string id of the control whose face is being drawn.
  uint16_t control_text_id;
  SheetCall sheet;
  SheetEngineState engine;
  // The job-control plug-in, loaded from OpenJobControl to CloseJobControl.
  JobControlHost job_control;
  InstallImportState install;
  UserCodeProvider user_code_provider;
  // The security-watermark plug-in, loaded for the life of the
  // printer-properties sheet.
  WatermarkPluginHost watermark_plugin;
  // The values of the extended items the maintenance page's refresh set
  // aside: pairs {descriptor index, UI value} ended by {0, 0}, on the
  // process heap; put back when the maintenance dialog has closed.
  int32_t* saved_device_values;
  // The colour-matching selections set aside after a colour profile was
  // deleted: the stored values of tdmColorMatchingMode and of the text,
  // line and image matching items, each with its flag bit (1, 2, 4, 8);
  // written back when a grouped sub-dialog is cancelled, forgotten when it
  // is accepted.
  SavedColorMatching saved_color_matching;
  // The real wdmDriverVersion while the version dialog shows a substitute
  // (8 characters and the terminator); empty otherwise.
  WCHAR saved_driver_version[9];
  // The settings API's per-handle state, owned by the handle that opened
  // the context (none for contexts of the sheets, the engine or printing).
  ApiSessionBlock* api_session;
};

struct DriverContext {
  HANDLE printer;
  HANDLE caller;
  ItemTable* items;
  PageTable* pages;
  const SymbolTable* symbols;
  const EnumNameTable* enum_names_first;
  const EnumNameTable* enum_names_second;
  const MessageNameTable* messages;
  ModelBlock* model;
  uint8_t* devmode;  // the PrivateDevmode buffer, kPrivateDevmodeSize bytes
  const CompiledDescription* description;
  ContextState* state;
  HMODULE resource_dll;
  HMODULE neutral_resource_dll;
};

// The static template every context is cloned from.
const DriverContext* GetModelTemplate();

// A context of the printer, parked or new. In the constraint DLL a new
// context takes its UI language code from tdmLanguageID once its DEVMODE
// exists (GetContextLanguageCode), never from a help file's name, and runs
// no first-use installer step.
DriverContext* CreateDriverContext(HANDLE printer, HANDLE caller, void* reserved, uint16_t flags, int32_t mode,
                                   int32_t fmode, const PRINTER_INFO_2W* printer_info);
DriverContext* CreateFullContext(HANDLE printer, HANDLE caller, void* reserved, int32_t mode);
DriverContext* CreateContextOfKind(HANDLE printer, HANDLE caller, void* reserved, uint16_t flags, int32_t mode);
DriverContext* CreateFullContextFromInfo(HANDLE printer, HANDLE caller, void* reserved, int32_t mode,
                                         const PRINTER_INFO_2W* printer_info);
DriverContext* CreateFullContextFromInfoEx(HANDLE printer, HANDLE caller, void* reserved, int32_t mode,
                                           int32_t fmode, const PRINTER_INFO_2W* printer_info);

void DestroyDriverContext(DriverContext* context, uint16_t release_kind);
void ReleaseDriverContext(DriverContext* context);
void ReleaseDriverContextAs(DriverContext* context, uint16_t release_kind);

// Copy of pPrinterName of the printer (GetPrinterW level 2) on the process
// heap, or null; the caller frees it with HeapFree.
WCHAR* AllocPrinterName(HANDLE printer);

const ModelListRow* FindModelEntry(DriverContext* context, const WCHAR* model_name);

void SnapshotOriginalDevmode(DriverContext* context);
void FreeOriginalDevmodeLists(DriverContext* context);

// Printer initialisation running on this thread: while a guard lives,
// every context the thread creates gets kModeConversionRunning. The depth
// is per thread, so contexts other threads create at the same time keep
// their ordinary mode; guards nest.
class PrinterInitInProgress {
 public:
  PrinterInitInProgress();
  ~PrinterInitInProgress();
  PrinterInitInProgress(const PrinterInitInProgress&) = delete;
  PrinterInitInProgress& operator=(const PrinterInitInProgress&) = delete;
};
bool IsPrinterInitInProgress();

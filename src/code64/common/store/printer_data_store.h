// Printer-wide settings kept outside the document's DEVMODE: in the
// printer's data (named values shared by the three DLLs) and in the
// per-printer settings ini. This file holds where each item is stored (its
// storage class and medium), the table of stored values, the value codec
// that turns one item field into a printer-data value or an ini text and
// back, the grouped values that carry several items in one value, and the
// load and save passes over a context's item table.
//
// Storage class: the section of the item's field (1 the DEVMODE that leaves
// the driver, 2 the extended section, 3 the work section). Medium: 1 printer
// data (class 2 items with a key), 2 a key of the settings ini (any class),
// 0 not stored.
//
// Outside input: stored values may have any size and type. A printer-data
// value longer than its field, empty, or of a registry type the field is not
// stored with is refused and leaves the field as it was; a shorter one fills
// the field's first bytes and zeroes the rest. Ini numbers are read as 64-bit
// decimals and cut to the field, so unsigned 32-bit values above 2^31 survive
// a round trip.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/stored_field_view.h"
#include "code64/common/store/bidi_state.h"

class IniDocument;
class IniReadPass;
class IniSectionBuffer;

// ---------------------------------------------------------------- storage classes

inline constexpr int32_t kStorageClassAll = -1;  // load passes only
inline constexpr int32_t kStorageClassDocument = 1;
inline constexpr int32_t kStorageClassDevice = 2;
inline constexpr int32_t kStorageClassWork = 3;

// The storage class (section bits) of a descriptor; 0 without one.
int32_t GetStorageClass(const ItemDescriptor* descriptor);

enum class StoreLocation { kNone, kPrinterData, kSettingsIni };
// Where the descriptor's value lives as it is bound now: printer data for a
// class-2 item of medium 1 with a key, the settings ini for an item of
// medium 2 with a key, nowhere otherwise.
StoreLocation GetItemStoreLocation(const ItemDescriptor* descriptor);

// ---------------------------------------------------------------- stored values

enum class StoredValueKind : uint8_t {
  kItem,    // one item's field
  kGroup,   // the whole field that items first..last share
  kLegacy,  // an older per-item name of a group member; read only while the
            // group value is missing, never written
};

// One named stored value. Printer-data values (medium 1) are written with
// the registry type and size given here; settings-ini keys (medium 2) are
// texts of the ini codec. The section is the ini section used when the
// value is read or written as ini text (none: the printer's name).
struct PrinterDataValue {
  const char16_t* name;
  ItemNumber first_item;
  ItemNumber last_item;
  uint64_t medium;  // kMediumPrinterData or kMediumIniKey
  StoredValueKind kind;
  uint32_t group_type;    // type code a group value is coded with; 0 otherwise
  DWORD registry_type;    // REG_BINARY or REG_DWORD; 0 for ini keys
  uint16_t stored_size;   // bytes of the printer-data value; 0 for ini keys
  const char16_t* section;
};

// The table of every stored value, in item order; `count` receives its
// number of rows.
const PrinterDataValue* GetPrinterDataValueTable(int32_t* count = nullptr);
// The row of a name (compared without regard to ASCII case, as printer-data
// names are), or null.
const PrinterDataValue* FindPrinterDataValue(const WCHAR* name);
// The item or group row (not a legacy row) that holds the item, or null.
const PrinterDataValue* FindStoredValueOfItem(ItemNumber item);
// The group row whose first member is the item, or null.
const PrinterDataValue* FindGroupStartingAt(ItemNumber item);

// ---------------------------------------------------------------- passes

// Load passes.
inline constexpr int32_t kLoadPassNormal = 0;
inline constexpr int32_t kLoadPassChapter = 2;  // the chapter module's pass
inline constexpr int32_t kLoadPassRemote = 16;  // printer data through the remote-configuration link

// Save flags: bit 31 writes even unchanged values; bit 30 writes only the
// items whose changed mark is set (what a device answer set); the rest is
// the mode.
inline constexpr uint32_t kSaveForce = 0x80000000u;
inline constexpr uint32_t kSaveMarkedOnly = 0x40000000u;
inline constexpr uint32_t kSaveModeNormal = 0;
inline constexpr uint32_t kSaveModeDeviceQuery = 1;     // device-query results and the custom-media list
inline constexpr uint32_t kSaveModeChapter = 2;         // the chapter module's pass
inline constexpr uint32_t kSaveModeCustomFunctions = 4; // only wdmCustomFunc0-31

// Events broadcast to the extension modules by the passes.
inline constexpr uint32_t kEventSaveFieldChoice = 4;    // record PrinterDataFieldEventRecord
inline constexpr uint32_t kEventLoadFieldChoice = 5;    // record PrinterDataFieldEventRecord
inline constexpr uint32_t kEventPrinterDataLoaded = 18; // record PrinterDataPassEventRecord
inline constexpr uint32_t kEventPrinterDataSaved = 23;  // record PrinterDataPassEventRecord

// The record of events 4 and 5, sent per item in the chapter module's
// passes. The answer starts at kFieldAnswerNone. A module writes
// kFieldAnswerLeave to leave the item out of the pass, or kFieldAnswerRebind
// to have it kept in the settings ini: the descriptor is then bound, for the
// rest of the context's life, to its field name as ini key (medium 2) and
// the pass goes on with it. Without an answer the item is left out.
inline constexpr int32_t kFieldAnswerNone = -1;
inline constexpr int32_t kFieldAnswerRebind = 0;
inline constexpr int32_t kFieldAnswerLeave = 1;
struct PrinterDataFieldEventRecord {
  int32_t pass;  // the load pass or the save mode
  ItemDescriptor* descriptor;
  int32_t answer;
};
// The record of events 18 and 23, sent once at the end of a pass.
struct PrinterDataPassEventRecord {
  int32_t storage_class;
  int32_t pass;  // the load pass or the save mode
};

// Loads the printer-wide fields of a class (-1 all) under DriverMutex: from
// printer data, or for a pass with kLoadPassRemote and a link through the
// remote-configuration link, and from the settings ini; then the lock
// default DEVMODE and the user-function switches. Returns 1 (0 only without
// a context); a context without a working DEVMODE is left alone.
int32_t LoadPrinterDataFields(HANDLE printer, DriverContext* context, int32_t storage_class, int32_t pass,
                              void* remote_link);
int32_t LoadPrinterDataClass(HANDLE printer, DriverContext* context, int32_t storage_class, int32_t pass);
// Scope -1: all classes, then the font lists; 1: class 3 then class 1; 2:
// class 2, then the font lists; any other scope does nothing. Returns 1.
int32_t LoadPrinterDataScope(HANDLE printer, int32_t scope, DriverContext* context);
// ---------------------------------------------------------------- narrowed loads

// While a selection is in force for a context on the calling thread
// (ScopedStoredFieldSelection), the context's load passes read a stored
// field (a settings-ini key, the grouped action value, the printer
// information of the driver's data file) only when the selection names it
// in `always`, or when `view` cannot vouch for it: the field's bytes differ
// from what the view recorded, or an ini has been written since. A field
// the view vouches for would read back exactly what it holds, so leaving it
// alone changes nothing. Everything else of a pass runs as in a full load:
// the model's constant switches, the user-function switches, the lock
// values and lock defaults, the loaded-event. The DriverMutex is taken at
// the first step that reads the store, not for a pass that reads none.
// Each pass records what it found in the view; with `read_all` every field
// is read (and recorded).
struct StoredFieldSelection {
  std::span<const ItemNumber> always;  // ascending
  bool read_all = false;
  StoredFieldView* view = nullptr;
};

class ScopedStoredFieldSelection {
 public:
  ScopedStoredFieldSelection(DriverContext* context, StoredFieldSelection* selection);
  ~ScopedStoredFieldSelection();
  ScopedStoredFieldSelection(const ScopedStoredFieldSelection&) = delete;
  ScopedStoredFieldSelection& operator=(const ScopedStoredFieldSelection&) = delete;

 private:
  DriverContext* previous_context_;
  StoredFieldSelection* previous_selection_;
};

// Before the loads of a set under a selection with `view`: whether every
// file the view's fields come from (the settings ini, the driver data ini,
// the user-information file) is as the view's
// witnesses found it. The witnesses are taken afresh either way; when a
// file changed (another program wrote it) or the view has none, the view
// vouches for no field any more, and the loads read every field again.
bool RenewStoreWitness(DriverContext* context, StoredFieldView* view);

// The bytes of the item's field in the context's DEVMODE (a one-bit item as
// its value); empty when the context has no such field.
std::vector<uint8_t> StoredFieldBytes(DriverContext* context, ItemNumber item);

// WriteFieldToStore of an item of the settings ini that the view follows:
// skipped when the view shows that the key already holds exactly the field's
// bytes from the context's own last write, with no ini written since (the
// write would leave the file as it is); otherwise written, and when it was
// the only ini write since the view was last up to date and the settings
// ini still held what the view's witness found in it, the view records the
// written bytes and the file as written, and stays current. Returns WriteFieldToStore's answer
// (1 when skipped).
int32_t WriteViewedFieldToStore(HANDLE printer, DriverContext* context, ItemNumber item, StoredFieldView* view);

// All classes and the font lists of the context's printer; then, for a
// local printer whose bidi ini is flagged, the bidirectional device data is
// loaded from that ini and, once loaded, moved into printer data (the
// graphics DLL only loads it). Returns 1 (0 without a context).
int32_t ReloadPrinterSettings(DriverContext* context);

// Saves the printer-wide fields of one class under DriverMutex; after a
// class-3 save of mode 0 the chapter module's pass follows. Returns 1 when
// every value was stored, 0 without a context or when a store failed (the
// other values are still written); a context without a working DEVMODE
// writes nothing.
int32_t SavePrinterDataFields(HANDLE printer, DriverContext* context, int32_t storage_class, uint32_t save_flags);
// Class 3, then class 1; 0 when a store failed.
int32_t SaveDocumentPrinterData(HANDLE printer, DriverContext* context);
// Class 2, then the font lists that changed; 0 when a store failed.
int32_t SaveDeviceSettingsData(HANDLE printer, DriverContext* context);
// Class 2, then the font lists of the compiled description.
int32_t SaveDevicePrinterData(HANDLE printer, DriverContext* context);

// ---------------------------------------------------------------- value codec

// One field from / to the printer-data value named by the descriptor's key.
// No key: nothing to do, 1. Otherwise 1 on success, 0 when the value is
// missing or refused, the write fails or memory runs out.
int32_t ReadFieldFromPrinterData(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor, int32_t pass,
                                 void* remote_link);
int32_t WriteFieldToPrinterData(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor);

// One field from / to an ini text under the descriptor's key, in the
// section of its group name (the printer's name when it has none). Nothing
// to do (1) when the path is empty or not drive-qualified or the item has no
// key. A read uses the in-memory section when one is given (a section
// pointer of FindIniSection, resuming at *resume), else the file; a write
// appends to the section buffer when one is given (at *write_offset), else
// writes the file. A missing or empty key leaves the field and answers 0,
// except that the items whose text may be empty take an empty text.
int32_t ReadFieldFromIni(DriverContext* context, ItemDescriptor* descriptor, const WCHAR* ini_path,
                         const char* ini_section, uint32_t* resume);
// The same read from the file through a pass that reads it once.
int32_t ReadFieldFromIni(DriverContext* context, ItemDescriptor* descriptor, IniReadPass& pass);
// The most characters of an ini text the item's field holds whole (8-bit
// texts one a byte, UTF-16 texts one a character pair of bytes); 0 for an
// item read as a number or without a text form.
uint32_t IniTextCapacity(const ItemDescriptor* descriptor);
int32_t WriteFieldToIni(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor, const WCHAR* ini_path,
                        IniSectionBuffer* section_buffer, uint32_t* write_offset);
// The same write into an ini held in memory (written by the caller once it
// took every value): the key is set in the section as the file write sets
// it. 1, or 0 when the field has no text form.
int32_t WriteFieldToIni(DriverContext* context, ItemDescriptor* descriptor, IniDocument& ini);

// Class 2 with medium 1 to printer data, medium 2 (any class) to the ini
// (none: the settings ini); anything else is not written (1).
int32_t WriteFieldToStore(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor, const WCHAR* ini_path);

// A grouped value: the descriptor of the first member is bound for the call
// to the group's name with the given type code (size and section kept, so
// the value is the whole field). A load reads it from the store the bound
// descriptor names (GetItemStoreLocation: printer data for a class-2 item of
// medium 1, the settings ini for medium 2), the one WriteFieldToStore writes
// it to; when it is missing, every member first..last with a key is read
// under its own (legacy) name from its own store and the group value is
// then written, so it exists from now on and the next load reads it back
// without writing. A group bound to no store is never written: its members
// are read on every load. The storage class is the members' and does not
// choose the store. Returns 1 (0 without a descriptor).
int32_t LoadGroupedFieldValue(HANDLE printer, DriverContext* context, ItemDescriptor* first, int32_t storage_class,
                              uint32_t type_code, const WCHAR* value_name, ItemNumber first_item,
                              ItemNumber last_item);
int32_t SaveGroupedFieldValue(HANDLE printer, DriverContext* context, ItemDescriptor* first, int32_t storage_class,
                              uint32_t type_code, const WCHAR* value_name);

// The printer-data codec under the item's field name as value name; 0 when
// the item has no field name.
int32_t ReadFieldByAltName(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor);
int32_t WriteFieldByAltName(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor);

// The number reading of the ini codec: blanks, an optional sign and digits
// up to the first other character, as a 64-bit value (0 when there are no
// digits); at most the first 15 characters count.
int64_t ParseIniDecimal(const WCHAR* text);

// The bidirectional state ("QV00C171.ini" and its printer-data values:
// IsBidiIniFlagSet, LoadBidiIniData, ProbeBidiPrinterData,
// ClearBidiIniSection ...) is the bidi state's (store/bidi_state.h).

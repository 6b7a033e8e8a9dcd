// The bidirectional state of a printer: what the device query found out and
// whether the device's default trays were taken over. It is kept in four
// printer-data values and, for users who may not write printer data, in the
// printer's section of "QV00C171.ini" in the data root; a local printer
// whose file section holds a flag takes it from there, a client connection
// always from printer data. All three driver DLLs read the state through
// these functions.
//
// Also here: the two device-query switches of the settings ini, which the
// state decisions need as much as the query does, and the decision taken
// when the printing preferences open whether the device must be asked again
// (the query itself is the printer-interface DLL's, reached through
// extension event 17).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "platform/win32.h"

inline constexpr char16_t kBidiIniFileName[] = u"QV00C171.ini";

// Printer-data values (binary) and the keys of the file section.
inline constexpr char16_t kBidiFlagValue[] = u"BidiFlag";          // 4 bytes, bit 0: configuration known
inline constexpr char16_t kBidiFuncValue[] = u"BidiFunc";          // 1 byte: tdmBidiFunc of the last query
inline constexpr char16_t kBidiExFlagValue[] = u"BidiExFlag";      // 4 bytes, bit 0: default trays taken over
inline constexpr char16_t kBidiFuncDataValue[] = u"BidiFuncData";  // 4 bytes, bit 0: two-colour printing
inline constexpr char16_t kBidiTwoColorKey[] = u"tdmBidiFuncDataTwoColorPrint";

// The extension events of the state: 17 asks a module to run the device
// query with a wait window, 65 asks whether a new query is wanted anyway.
inline constexpr uint32_t kEventDeviceQuery = 17;
inline constexpr uint32_t kEventDeviceQueryForced = 65;

// The record of event 17: the module that runs the query puts its result
// into `answer`.
struct DeviceQueryEventRecord {
  HWND window;
  int32_t answer;
};

// ---------------------------------------------------------------- switches

// "bIsBIDISupportForTQDX" and "bIsBIDISupportForTQDXModel" of the settings
// ini, in the section of the UI language's two-letter code (default 1): on
// only when the value is exactly 1, and off when the settings-ini path does
// not begin with a drive letter and a colon.
int32_t IsBidiSupported(DriverContext* context);
int32_t IsBidiModelCheckOn(DriverContext* context);

// A printer of this machine (tdmServerClientMode not 1), whose state may be
// kept in the file.
bool IsBidiLocalPrinter(DriverContext* context);

// ---------------------------------------------------------------- printer data

// Each answers 1 when the printer-data call succeeded; a reader leaves its
// output untouched when it fails.
int32_t ReadBidiFlag(HANDLE printer, DWORD* value);
int32_t WriteBidiFlag(HANDLE printer, DWORD value);
int32_t ReadBidiFunc(HANDLE printer, uint8_t* value);
int32_t WriteBidiFunc(HANDLE printer, uint8_t value);
int32_t ReadBidiExFlag(HANDLE printer, DWORD* value);
int32_t WriteBidiExFlag(HANDLE printer, DWORD value);
// The value read with bit 0 set; a value that cannot be read is clear.
int32_t IsBidiPrinterDataFlagSet(HANDLE printer);
int32_t IsBidiPrinterDataExFlagSet(HANDLE printer);
// Reads "BidiFlag" and writes it back unchanged: 1 when both succeed, that
// is when the state may be kept in printer data.
int32_t ProbeBidiPrinterData(DriverContext* context);

// ---------------------------------------------------------------- the file

// "Has": the key reads other than 7 (default 7); "Is ... Set": it reads other
// than 0 (default 0). 0 when the file's path cannot be built.
int32_t HasBidiIniFlag(DriverContext* context);
int32_t IsBidiIniFlagSet(DriverContext* context);
int32_t HasBidiIniExFlag(DriverContext* context);
int32_t IsBidiIniExFlagSet(DriverContext* context);
// "1" or "0"; the write's result.
int32_t WriteBidiIniFlag(DriverContext* context, int32_t flag);
int32_t WriteBidiIniExFlag(DriverContext* context, int32_t flag);
// tdmBidiFunc = "BidiFunc" (default 0); its low byte in decimal.
int32_t LoadBidiIniFunc(DriverContext* context);
int32_t WriteBidiIniFunc(DriverContext* context, uint32_t value);
// Loads the printer's section (the device-configuration settings of the
// setting-file selector 256), then tdmBidiFunc; the loader's result.
int32_t LoadBidiIniData(DriverContext* context);
// The same from another file (a server's copy), in the section named by the
// context's current printer name.
int32_t LoadBidiIniDataFromFile(DriverContext* context, const WCHAR* path);
// Saves the device-configuration settings into the printer's section, then
// "BidiFlag" "1", "BidiFunc" tdmBidiFunc and "BidiExFlag" "1"; the saver's
// result.
int32_t SaveBidiIniData(DriverContext* context);
// Deletes the printer's section.
void ClearBidiIniSection(DriverContext* context);

// ---------------------------------------------------------------- decisions

// The two-colour state (only item tdmBidiFuncDataTwoColorPrint; any other
// item answers 0): into the file when the printer is local and the file's
// key is set, else into bit 0 of "BidiFuncData"; the write's result.
int32_t SetBidiFuncData(DriverContext* context, ItemNumber item, int32_t on);
// tdmBiDirect = 1 when the device query is switched on, else 0; 1.
int32_t SetBiDirectBySupport(DriverContext* context);
// Broadcasts event 17 with the window; the answer a module put in the
// record (0 when none answered).
int32_t RequestDeviceQuery(DriverContext* context, HWND window);
// Broadcasts event 65; non-zero asks for a new query.
int32_t IsDeviceQueryForced(DriverContext* context);
// Run when the printing preferences open: asks the device (event 17) when
// the state says the configuration is not known, or a module forces it;
// otherwise sets tdmBiDirect by the switch and, from printer data,
// tdmBidiFunc. 1 when nothing had to be asked or the query succeeded.
int32_t EnsureDeviceConfiguration(DriverContext* context, HWND window);
// Whether the device's default trays were taken over (file or printer data
// by the store choice); also true when that could not be recorded, so that
// a takeover is never made without its mark.
int32_t IsBidiExFlagSet(DriverContext* context);
// Records the takeover where the state is kept; the write's result.
int32_t MarkBidiExFlag(DriverContext* context);
// Takes the device's default trays into the cover, back-cover, MP,
// reverse-cover and chapter tray settings, once.
void ApplyDeviceDefaultTrays(DriverContext* context);

// The graphics DLL's own setting of the environment byte tdmBiDirect when
// it reloads the job settings: when tdmServerClientMode is 1 or the bidi
// ini has no "BidiFlag" for the printer, bit 0 of the printer data
// "BidiExFlag"; otherwise the bidi ini's "BidiFlag" is not 0.
void SetBiDirectFromBidiState(DriverContext* context);

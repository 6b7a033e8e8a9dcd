// Whoever may change a printer's data or the machine's registry decides the
// values the driver reads back: stored settings, font lists and tables,
// custom media, lock rows and the lock default DEVMODE, the bidirectional
// state, registration and remote-configuration state, the driver's folders
// and switches. A value of any size and registry type under any of those
// names never crashes, overflows or loops the reads behind the document
// properties, the device capabilities, a full context of the printer, a
// client's connection to it as a print server's printer (which takes the
// server's lock values) or the printing preferences, which take what the
// device last reported (the bidirectional flag and tray functions) as they
// open: it is refused or repaired.
//
// The input's first byte chooses the readers (see RunReaders); then come
// up to four records, each: two bytes choosing the value
// (from the table of names the driver reads), one byte its registry type,
// two bytes its length and then its bytes. The records are written, the
// paths that read them run, and every value is put back as it was (a
// registry value from the copy read before the write, then every file of
// the machine root, the printer's data and the settings ini the sheet
// writes among them, from the copies taken at start-up), so no input sees
// another's.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "machine_root_files.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/plugin_install.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/common/store/registration_values.h"
#include "code64/ui64/entry/device_capabilities.h"
#include "code64/ui64/entry/document_properties.h"
#include "code64/ui64/entry/printer_init.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/spooler/printer_interface.h"
#include "platform/user/ui_script.h"
#include "platform/win32.h"

namespace {

constexpr char kRootPrefix[] = "tqdx-printer-values-fuzz-";
constexpr char16_t kPrinterName[] = u"Fuzz Printer";
// The same printer as the print server SERVER shares it.
constexpr char16_t kConnectionName[] = u"\\\\SERVER\\Fuzz Printer";

// Printer-data names the driver reads outside the table of stored values.
constexpr const char16_t* kPrinterDataNames[] = {
    u"LockDefaultData", u"tdmLockInfo", u"tdmLock000InfoBit", u"tdmLock001InfoBit", u"CustomMediaData",
    u"CustomMediaDataNum", u"CustomMediaMax", u"DeviceFont", u"DeviceFontNum", u"OptionFont", u"OptionFontNum",
    u"FontTableNum", u"LastFontTableNum", u"DefFontTableNum", u"TTFontDefTable1", u"DevFontDefTable1",
    u"TTFontDefTable2", u"DevFontDefTable2", u"TTFontDefTable3", u"DevFontDefTable3", u"TTFontDefTable4",
    u"DevFontDefTable4", u"TTFontTable1", u"DevFontTable1", u"TTFontTable2", u"DevFontTable2", u"TTFontTable3",
    u"DevFontTable3", u"TTFontTable4", u"DevFontTable4", u"ReduceFont", u"BidiFlag", u"BidiFunc", u"BidiExFlag",
    u"BidiFuncData", u"NubrexConnection", u"NubrexIni", u"PresetRefresh", u"TQDXPrinterName", u"ClientName",
    u"AdminChange", u"HelpFileName", u"DriverName", u"DriverIniFileName", u"DriverGRFileName",
    u"DriverEDFileName", u"LogFileName", u"Logging", u"AuthenticationMode", u"AuthenticationSecureMode",
    u"UserCustomizePopup", u"BatchInstallDone", u"TakeOver", u"DllUserCode", u"DllUserCodeUse", u"PluginIDCount",
    u"PluginID0", u"PluginID1", u"QCapability", u"_TQDXDirectory", u"_TQDXDirectoryClient", u"LockTrayData",
    u"LockMediaData", u"LockPrnMethodData", u"LockColorData", u"LockNUPPOSTKindData", u"LockNUPTypeData",
    u"LockDuplexTypeData", u"LockHFChoiceDateData", u"LockHFChoiceDatePosData", u"LockHFChoiceDateFormData",
    u"LockHFChoicePageData", u"LockHFChoicePageFormData", u"LockHFChoiceStrData", u"LockHFChoiceStrPosData",
    u"LockHFChoiceStrFormData", u"LockHFChoiceStrStringData", u"LockHFChoiceFontData",
    u"LockHFChoiceFontDataName", u"LockHFChoiceSizeData", u"LockResolutionBoth", u"Tray1Lock", u"Tray2Lock",
    u"Tray3Lock", u"Tray4Lock", u"LCT1Lock", u"MultiLock", u"SPLUserModePrinterDriver"};

// Registry values the driver reads: key and value name; the companion
// utilities' install marks, which the printing preferences read, follow
// them (see Setup).
struct RegistryName {
  HKEY root;
  const char16_t* key;
  const char16_t* name;
};
const RegistryName kRegistryNames[] = {
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\TqdxDrv", u"_TQDXDirectory"},
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\TqdxDrv", u"_TQDXDirectoryClient"},
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\TqdxDrv", u"SpoolDirectory"},
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\Pivot Printer Driver", u"ZXBIDI_FLG"},
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\Pivot Printer Driver", u"NUBREX_FLG"},
    {HKEY_CURRENT_USER, u"SOFTWARE\\ORVEX\\DRIVER\\SETTINGS", u"Enabled"},
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\PrintLog", u"LogFileDirectory"},
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVEX\\PrintLog", u"MaxLogFileSize"},
    {HKEY_LOCAL_MACHINE, u"Software\\ORVEX\\TqdxDrvCustomSetup", u"SaveDeviceSetup"},
};

void RunReaders(HANDLE printer, HANDLE connection, uint8_t readers);
constexpr uint8_t kAllReaders = 31;

// The longest value an input writes.
constexpr size_t kMaxValueBytes = 4096;
constexpr size_t kMaxRecords = 4;

struct Setup {
  HANDLE printer = nullptr;
  HANDLE connection = nullptr;  // the printer reached through the server
  std::vector<std::u16string> names;  // printer-data names: the stored-value table, then the list above
  std::vector<RegistryName> registry_names;  // the list above, then the install marks
  tqdx::fuzz::MachineRootFiles root_files;  // the machine root as set-up left it
  Setup() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot(kRootPrefix, kPrinterName);
    // The shipped driver data ini beside the description, as an installed
    // driver has it: its language sections switch the device query on, so
    // the printing preferences read what the device reported.
    if (printer == nullptr || !tqdx::fuzz::HoldModelResourceModules(printer) ||
        !tqdx::testkit::InstallModelDescription(u"tqdxcfg2.ini", tqdx::testkit::ModelDataPath("ini/tqdxcfg2.ini"))) {
      std::abort();
    }
    int32_t rows = 0;
    const PrinterDataValue* table = GetPrinterDataValueTable(&rows);
    for (int32_t i = 0; i < rows; ++i) {
      if (table[i].name != nullptr && table[i].medium == kMediumPrinterData) names.emplace_back(table[i].name);
    }
    names.insert(names.end(), std::begin(kPrinterDataNames), std::end(kPrinterDataNames));
    registry_names.assign(std::begin(kRegistryNames), std::end(kRegistryNames));
    for (const int32_t kind : {kPluginJobMerge, kPluginPreview}) {
      RegistryName mark{HKEY_LOCAL_MACHINE, nullptr, nullptr};
      if (!GetPluginInstallMark(kind, &mark.key, &mark.name)) std::abort();
      registry_names.push_back(mark);
    }
    std::u16string connection_name = kConnectionName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!AddPrinterConnectionW(connection_name.data()) ||
        !OpenPrinterW(connection_name.data(), &connection, &defaults)) {
      std::abort();
    }
    // One pass of the paths first (the driver stores what it finds
    // missing), then the data as it stands is what every input is put back
    // to.
    RunReaders(printer, connection, kAllReaders);
    // The machine root holds this one printer.
    if (!root_files.Keep(tqdx::fuzz::OnlyPrinterDataFile(standin::MachineRoot()), kRootPrefix)) std::abort();
  }
  void RestoreFiles() const { root_files.Restore(); }
};

Setup& Fuzzed() {
  static Setup setup;
  return setup;
}

using Input = tqdx::fuzz::InputReader;

// A registry value as it was before an input wrote it.
struct SavedRegistryValue {
  const RegistryName* name;
  bool existed;
  DWORD type;
  std::vector<uint8_t> bytes;
};

SavedRegistryValue WriteRegistryValue(const RegistryName& name, DWORD type, const std::vector<uint8_t>& bytes) {
  SavedRegistryValue saved{&name, false, 0, {}};
  HKEY key = nullptr;
  if (RegCreateKeyExW(name.root, name.key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return saved;
  }
  DWORD size = 0;
  if (RegQueryValueExW(key, name.name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
    saved.bytes.resize(size);
    if (RegQueryValueExW(key, name.name, nullptr, &saved.type, saved.bytes.data(), &size) == ERROR_SUCCESS) {
      saved.bytes.resize(size);
      saved.existed = true;
    }
  }
  RegSetValueExW(key, name.name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  return saved;
}

void RestoreRegistryValue(const SavedRegistryValue& saved) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(saved.name->root, saved.name->key, 0, KEY_WRITE, &key) != ERROR_SUCCESS) std::abort();
  if (saved.existed) {
    RegSetValueExW(key, saved.name->name, 0, saved.type, saved.bytes.data(), static_cast<DWORD>(saved.bytes.size()));
  } else {
    RegDeleteValueW(key, saved.name->name);
  }
  RegCloseKey(key);
}

// The list answers of DeviceCapabilities with the size of one entry; each
// is asked for its count, then filled into exactly that many entries.
struct ListCapability {
  WORD index;
  size_t entry_bytes;
};
constexpr ListCapability kListCapabilities[] = {
    {DC_PAPERS, sizeof(WORD)},          {DC_PAPERSIZE, 2 * sizeof(LONG)}, {DC_PAPERNAMES, 64 * sizeof(WCHAR)},
    {DC_BINS, sizeof(WORD)},            {DC_BINNAMES, 24 * sizeof(WCHAR)}, {DC_ENUMRESOLUTIONS, 2 * sizeof(LONG)},
    {DC_MEDIAREADY, 64 * sizeof(WCHAR)}, {DC_PERSONALITY, 32 * sizeof(WCHAR)}, {DC_NUP, sizeof(DWORD)},
    {DC_FILEDEPENDENCIES, 64 * sizeof(WCHAR)}};
constexpr WORD kValueCapabilities[] = {DC_MINEXTENT, DC_MAXEXTENT, DC_DUPLEX, DC_COPIES,   DC_COLLATE,
                                       DC_PRINTERMEM, DC_STAPLE,   DC_COLORDEVICE, DC_TRUETYPE};

void AskCapabilities(HANDLE printer, WCHAR* name) {
  for (const ListCapability& list : kListCapabilities) {
    const DWORD count = DrvDeviceCapabilitiesBody(printer, name, list.index, nullptr, nullptr);
    if (count == static_cast<DWORD>(-1) || count == 0) continue;
    if (count > 100000) std::abort();
    std::vector<uint8_t> entries(static_cast<size_t>(count) * list.entry_bytes);
    const DWORD filled = DrvDeviceCapabilitiesBody(printer, name, list.index, entries.data(), nullptr);
    if (filled != count) std::abort();
  }
  for (WORD index : kValueCapabilities) {
    POINT extent[2] = {};
    DrvDeviceCapabilitiesBody(printer, name, index, extent, nullptr);
  }
}

// An application's round trip: the printer's DEVMODE out, then back in.
void RoundTripDocumentProperties(HANDLE printer, WCHAR* name) {
  std::vector<uint8_t> first(GetDevmodeSize(), 0);
  std::vector<uint8_t> second(GetDevmodeSize(), 0);
  auto* out = reinterpret_cast<DEVMODEW*>(first.data());
  if (DrvDocumentPropertiesBody(nullptr, printer, name, out, nullptr, DM_OUT_BUFFER) != 1) return;
  if (IsIncomingDevmodeSound(out, first.size()) == 0) std::abort();
  if (DrvDocumentPropertiesBody(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(second.data()), out,
                                DM_IN_BUFFER | DM_OUT_BUFFER) == 1 &&
      IsIncomingDevmodeSound(reinterpret_cast<DEVMODEW*>(second.data()), second.size()) == 0) {
    std::abort();
  }
}

// A full context of the printer and the loads that read printer data on
// their own.
void OpenFullContext(HANDLE printer) {
  DriverContext* context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
  if (context == nullptr) return;
  ReloadPrinterSettings(context);
  LoadLockData(printer, context);
  ReadLockDefaultData(printer, context);
  LoadCustomMedia(printer, context);
  LoadFontGroups(printer, context);
  LoadDefaultFontTable(printer, context);
  // What a committed property sheet asks before it saves the device setup.
  IsSaveDeviceSetupEnabled(context);
  ReleaseDriverContext(context);
}

// The printing preferences opened without a window and cancelled by the
// script. As it opens, the sheet takes the device configuration the printer
// data records: with the bidirectional flag set, the tray functions the
// device reported; with the extended flag clear too, the device's default
// trays, which are stored once even when the user cancels (the sheet then
// answers OK with the settings as they were at the open). Any other cancel
// leaves the caller's output as it was.
void OpenPreferencesSheet(HANDLE printer, WCHAR* name) {
  std::vector<uint8_t> output(GetDevmodeSize(), 0xA5);
  standin::ui::ClearSteps();
  standin::ui::ClearFailure();
  standin::ui::Click(standin::ui::Control(IDCANCEL));
  const LONG shown = DrvDocumentPropertiesBody(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(output.data()),
                                               nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  standin::ui::ClearSteps();
  if (shown == IDOK) {
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(output.data());
    if (IsIncomingDevmodeSound(devmode, output.size()) == 0 || IsDevmodeCurrent(devmode) == 0) std::abort();
  } else if (!std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == 0xA5; })) {
    std::abort();
  }
}

// The paths that read the values, each from a fresh context: bit 0 the
// document properties' round trip, bit 1 the device capabilities, bit 2 a
// full context's loads, bit 3 the initialisation of a client's connection
// (the server's lock values among what it reads), bit 4 the printing
// preferences.
void RunReaders(HANDLE printer, HANDLE connection, uint8_t readers) {
  ClearContextCaches();
  WCHAR name[] = u"Fuzz Printer";
  if ((readers & 1) != 0) RoundTripDocumentProperties(printer, name);
  if ((readers & 2) != 0) AskCapabilities(printer, name);
  if ((readers & 4) != 0) OpenFullContext(printer);
  if ((readers & 8) != 0) InitializePrinter(connection, nullptr, kInitConnection);
  if ((readers & 16) != 0) OpenPreferencesSheet(printer, name);
  ClearContextCaches();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = Fuzzed();
  Input input(data, size);
  // The readers the input runs; none named runs the round trip.
  const uint8_t readers = static_cast<uint8_t>((input.Byte() & kAllReaders) != 0 ? data[0] & kAllReaders : 1);
  const size_t choices = setup.names.size() + setup.registry_names.size();
  std::vector<SavedRegistryValue> registry;
  for (size_t record = 0; record < kMaxRecords && !input.empty(); ++record) {
    const size_t choice = input.U16() % choices;
    const DWORD type = input.Byte() % 12;  // REG_NONE to REG_QWORD
    const std::vector<uint8_t> bytes = input.Bytes(std::min<size_t>(input.U16(), kMaxValueBytes));
    if (choice < setup.names.size()) {
      std::u16string name = setup.names[choice];
      SetPrinterDataW(setup.printer, name.data(), type, const_cast<uint8_t*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()));
    } else {
      registry.push_back(WriteRegistryValue(setup.registry_names[choice - setup.names.size()], type, bytes));
    }
  }

  RunReaders(setup.printer, setup.connection, readers);
  for (auto saved = registry.rbegin(); saved != registry.rend(); ++saved) RestoreRegistryValue(*saved);
  setup.RestoreFiles();
  return 0;
}

#include "code64/ui64/entry/printer_init.h"

#include <cstring>
#include <vector>

#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/store/installable_options.h"
#include "code64/common/store/plugin_registry.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/common/store/registration_values.h"
#include "code64/common/store/setting_sections.h"
#include "code64/common/store/user_codes.h"
#include "code64/ui64/entry/batch_imports.h"
#include "code64/ui64/entry/installer_ini.h"
#include "code64/ui64/entry/model_database.h"
#include "code64/ui64/entry/print_check.h"
#include "code64/ui64/entry/remote_config.h"
#include "item_numbers.h"

namespace {

// Creation flags of the initialisation context: it takes no DriverMutex of
// its own (the callers hold it where needed) and counts as administrator.
constexpr uint16_t kInitContextFlags = kContextNoMutex | kContextAssumeAdministrator;

// Storage class and save flags of printer data used here.
constexpr int32_t kDeviceClass = 2;
constexpr uint32_t kSaveCustomFunctions = 0x4;  // only items wdmCustomFunc0-31

// Job-item masks: the fixed items (language name, driver version,
// language); a connection's items with and without the authentication
// values.
constexpr uint32_t kJobItemsFixed = 0x700;
constexpr uint32_t kJobItemsConnection = 0x789E;
constexpr uint32_t kJobItemsConnectionPlain = 0x409E;

// Extension events of initialisation.
constexpr uint32_t kEventListsRepaired = 48;
constexpr uint32_t kEventRegisterModel = 49;
constexpr uint32_t kEventLockDataSaved = 59;
constexpr uint32_t kEventLockDataSaving = 60;

// The record of event 49: a module that wants the model registered in a
// mode other than a full installation sets the answer to 1.
struct RegisterModelRecord {
  uint64_t mode;
  uint64_t answer;
};

// Model feature bits tested here.
constexpr int32_t kFeatureQueryCapability = 8;

// Lock-bit groups loaded for a server's printer.
constexpr char16_t kLock000Value[] = u"tdmLock000InfoBit";
constexpr char16_t kLock001Value[] = u"tdmLock001InfoBit";
constexpr uint32_t kLockGroupType = 4;

constexpr char16_t kDataRootValue[] = u"_TQDXDirectory";
constexpr char16_t kClientDataRootValue[] = u"_TQDXDirectoryClient";
constexpr char16_t kDefaultDataRootName[] = u"\\_tqdx";
constexpr DWORD kDataRootValueBytes = 2050;

// What a mode passed in stands for once normalised.
struct InitMode {
  int32_t mode;     // 0, 1, 2, 3 or 4
  bool user_copy;   // passed 6: a terminal-server user's copy
  bool first_time;  // passed 7: a connection never initialised
};

bool IsFullInstallation(int32_t mode) {
  return mode == kInitDriverDefault || mode == kInitRebuild || mode == kInitRebuildDefaults ||
         mode == kInitDefaultsOut;
}

// The data root configured in the driver key names another folder than the
// system drive's "_tqdx": only then is that default folder out of use.
bool IsDefaultDataRootReplaced() {
  WCHAR configured[kDataRootValueBytes / sizeof(WCHAR)] = {};
  if (ReadDriverRegistryValue(kDataRootValue, configured, sizeof(configured) - sizeof(WCHAR)) == 0 ||
      configured[0] == 0) {
    return false;
  }
  WCHAR system[MAX_PATH] = {};
  if (!GetSystemFolder(system, MAX_PATH) || !IsDriveQualifiedPath(system)) return false;
  WCHAR default_root[MAX_PATH] = {system[0], system[1]};
  std::memcpy(default_root + 2, kDefaultDataRootName, sizeof(kDefaultDataRootName));
  return lstrcmpiW(configured, default_root) != 0;
}

// The working settings become the locked default that printer data keeps.
// The copy holds no reference on the font lists: their ids are left out.
void WriteWorkingSettingsAsLockDefault(HANDLE printer, DriverContext* context) {
  uint8_t* copy = context->state->default_section_devmode;
  if (copy == nullptr || context->devmode == nullptr) return;
  std::memcpy(copy, context->devmode, GetDevmodeBufferSize());
  for (ItemNumber item : {items::tdmFontTable, items::tdmDeviceFont, items::tdmOptionFont}) {
    ItemDescriptor* descriptor = FindItem(context, item);
    uint8_t* field = descriptor != nullptr ? GetDefaultSectionFieldAddress(context, descriptor) : nullptr;
    if (field == nullptr) continue;
    const uint32_t size = FieldSizeOf(descriptor->size_type);
    if (field >= copy && field + size <= copy + GetDevmodeBufferSize()) std::memset(field, 0, size);
  }
  WriteLockDefaultData(printer, context);
}

// The device values in printer data. A remotely configured model keeps the
// server's values and writes only its font tables.
void SaveDeviceValues(HANDLE printer, DriverContext* context) {
  const bool remote_model = HasModelFeature(kFeatureRemoteSyncSecond) || HasModelFeature(kFeatureRemoteSync);
  if (remote_model && GetRemoteConfigState(context) == 1) {
    SaveFontTables(printer, context);
  } else {
    SaveDevicePrinterData(printer, context);
  }
}

void ResetBidiState(HANDLE printer) {
  const DWORD zero = 0;
  const uint8_t zero_byte = 0;
  SetPrinterDataValue(printer, &zero, sizeof zero, u"BidiFlag");
  SetPrinterDataValue(printer, &zero, sizeof zero, u"BidiExFlag");
  SetPrinterDataValue(printer, &zero_byte, sizeof zero_byte, u"BidiFunc");
}

void RunRemoteConfiguration(DriverContext* context, const InitMode& mode) {
  if (HasModelFeature(kFeatureRemoteSync) && !HasModelFeature(kFeatureRemoteSyncSecond)) {
    if (mode.mode == kInitConnection && !mode.first_time) SyncRemoteConfiguration(kFeatureRemoteSync, 0, context);
    return;
  }
  if (!HasModelFeature(kFeatureRemoteSyncSecond)) return;
  if (mode.mode == kInitRebuild) {
    SyncRemoteConfiguration(kFeatureRemoteSyncSecond, 0, context);
  } else if (mode.mode == kInitConnection && !mode.first_time && GetRemoteConfigState(context) == 1) {
    ClearRemoteServerInformation(context);
  }
}

// A connection takes the administrator's lock values the server keeps.
void LoadServerLockValues(HANDLE printer, DriverContext* context) {
  LoadGroupedFieldValue(printer, context, FindItem(context, items::tdmLock000InfoBitDefault), kDeviceClass,
                        kLockGroupType, kLock000Value, items::tdmLock000InfoBitDefault,
                        items::tdmLock000InfoBitResolution);
  LoadGroupedFieldValue(printer, context, FindItem(context, items::tdmLock001InfoBitColor), kDeviceClass,
                        kLockGroupType, kLock001Value, items::tdmLock001InfoBitColor, items::tdmLock001InfoBit7);
  if (ItemDescriptor* descriptor = FindItem(context, items::tdmLockDstResolutionBoth)) {
    ReadFieldFromPrinterData(printer, context, descriptor, 0, nullptr);
  }
  LoadLockData(printer, context);
  BroadcastEvent(context, kEventLockDataSaving, nullptr);
  BroadcastEvent(context, kEventLockDataSaved, nullptr);
}

// The installer-ini block, run once ApplyInstallIni answered: the job items,
// the installer's and the batch-install imports, the printer section's
// marks and the model's registration. `pack_install` is cleared when the
// model's defaults stand in for an installer's settings.
void RunInstallerBlock(DriverContext* context, const InitMode& mode, int32_t& pack_install) {
  const bool new_connection = mode.mode == kInitConnection && !mode.user_copy;
  ResetUserCodeSources(context);
  WriteJobItemsOnce(context, kJobItemsFixed);
  if (new_connection) {
    // A new connection starts without the job values of another user.
    OpenJobControl(context);
    ClearAndWriteJobItems(context,
                          IsFeatureGroupEnabled(context, 0, 0) ? kJobItemsConnection : kJobItemsConnectionPlain);
    CloseJobControl(context);
  }
  const bool job_control_open = InstallIniHasSettings(context) != 0;
  if (job_control_open) OpenJobControl(context);

  if (ImportInstallIni(context) == 0 || ApplyBatchInstallDefaults(0, context, mode.user_copy ? 1 : 0) == 0) {
    ApplyModelDefaultSettings(0, mode.mode, context);
    pack_install = 0;
  }
  InitUserCodeSettings(context);
  InitPrinterSectionKeys(context, kSectionKeysFromDataFile, nullptr);

  const WCHAR* settings_ini = GetSettingsIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  if (pack_install != 0) WriteIniString(section, u"PackInstallDone", u"1", settings_ini);
  if (new_connection && context->model != nullptr) {
    WriteIniString(section, u"DrvInstVersion", context->model->driver_version, settings_ini);
  }
  if (IsFullInstallation(mode.mode)) {
    RegisterModelInDatabase(context);
  } else {
    RegisterModelRecord record{static_cast<uint64_t>(mode.mode), 0};
    BroadcastEvent(context, kEventRegisterModel, &record);
    if (record.answer == 1) RegisterModelInDatabase(context);
  }
  if (job_control_open) CloseJobControl(context);
}

// The default DEVMODE handed out agrees with itself: the first-use
// preferences and the installer ini change items (the locale's paper among
// them) after the public fields were made, so the fields that follow from
// the items are derived again (the paper's length and width, the media
// type, duplex), as the sheet derives them, and dmFormName names the
// spooler's form at dmPaperSize's position (empty for a paper the spooler's
// list does not hold).
void AgreeDefaultPublicFields(HANDLE printer, DriverContext* context) {
  DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
  if (devmode == nullptr) return;
  SyncPublicFieldsFromItems(devmode, context, 1);
  const std::vector<QueryForm> forms = EnumSpoolerForms(printer);
  const int32_t paper = devmode->dmPaperSize;
  std::memset(devmode->dmFormName, 0, sizeof devmode->dmFormName);
  if (paper < 1 || static_cast<size_t>(paper) > forms.size()) return;
  const WCHAR* name = forms[static_cast<size_t>(paper) - 1].name;
  for (int i = 0; i + 1 < CCHFORMNAME && name[i] != 0; ++i) devmode->dmFormName[i] = name[i];
}

}  // namespace

int32_t InitializePrinter(HANDLE printer, DEVMODEW* devmode_out, int32_t mode) {
  if (mode < kInitDriverDefault || mode > kInitFirstConnection) return 0;
  InitMode init{mode, mode == kInitUserRefresh, mode == kInitFirstConnection};
  if (init.user_copy || init.first_time) init.mode = kInitConnection;

  // 1. The context: from the model's defaults for a rebuild, else from the
  // stored DEVMODE; the installer-ini mode also loads the printer data.
  const bool from_defaults = init.mode == kInitRebuild || init.mode == kInitRebuildDefaults;
  uint16_t flags = kInitContextFlags | (from_defaults ? kContextDefaultsOnly : kContextDescriptionAndDevmode);
  if (mode == kInitInstallerIni) flags |= kContextReloadPrinterSettings;
  DriverContext* context = CreateContextOfKind(printer, printer, nullptr, flags, kModeEntryPoint);
  if (context == nullptr) return 0;
  // Nothing can be set up without the model's description and settings.
  if (context->description == nullptr || context->devmode == nullptr) {
    ReleaseDriverContextAs(context, kReleaseInstall);
    return 0;
  }
  if (init.mode == kInitInstallerIni) init.mode = kInitDriverDefault;
  const bool connection = init.mode == kInitConnection;
  WCHAR printer_name[kStatePathChars] = {};
  CopyTextTerminated(printer_name, kStatePathChars, GetPrinterName(context));

  // 2-3. Work folders first: they decide where the data root is.
  ApplyDriverIniWorkFolderKeys(printer, printer_name, context);
  ApplySystemIniWorkFolderKeys(printer, printer_name);
  CreateDataRootFolder(printer);

  // 4-5. The custom functions; with a data root configured elsewhere the
  // system drive's default folder goes.
  ResetItemToDefault(context, FindItem(context, items::wdmCustomFunc1));
  SavePrinterDataFields(printer, context, kDeviceClass, kSaveCustomFunctions);
  if (GetItemValue(context, items::wdmCustomFunc1) != 0 || GetItemValue(context, items::tdmHidden2Func7) != 0) {
    const bool client_root = connection && !init.user_copy &&
                             ResolveWorkFolder(printer, kClientDataRootValue, nullptr, 0) == 1;
    const bool own_root = init.mode == kInitDriverDefault;
    if ((client_root || own_root) && IsDefaultDataRootReplaced()) RemoveDefaultDataRoot(printer);
  }

  // 6-13.
  if (init.mode == kInitRebuildDefaults || init.mode == kInitDefaultsOut) SetDevmodeDefaults(context);
  int32_t pack_install = InstallIniHasSettings(printer_name);
  RunExpandPrograms(context);
  SetOSKind2000OrLater(context);
  if (!connection) WriteHelpFileNameValue(context);
  ApplyFirstUsePreferences(printer_name, context);
  CopyDriverDefaults(printer, 0, context, 0);
  if (!connection) {
    WritePrinterNameValue(printer);
    WriteDriverNameValue(printer);
    EnsureDefaultFontTable(printer, context);
  }
  ClearBidiIniSection(context);

  // 14-15. The installer inis and the batch-install imports.
  if (ApplyInstallIni(context, 0) != 0) RunInstallerBlock(context, init, pack_install);

  // 16-17.
  RepairStoredLists(context);
  BroadcastEvent(context, kEventListsRepaired, nullptr);
  if (IsFullInstallation(init.mode)) {
    if (IsFeatureGroupEnabled(context, 1, 0)) QueryPrintNotification(context, 0);
    RefreshUserCodeProvider(context);
    ClearJobItems(context, kJobItemsAll);
    // The installed-tray fields follow the installed options before they
    // are stored, as the Options page sets them: a first OK of the device
    // sheet then finds them as they are and stores nothing new.
    UpdateInstalledTrays(context, GetTrayListNode(context));
    SaveDeviceValues(printer, context);
    if (IsFeatureGroupEnabled(context, 2, 0) && GetLockInfo(context) != 0 && IsLockDefaultEnabled(context)) {
      WriteWorkingSettingsAsLockDefault(printer, context);
    }
    WriteDriverFileValues(printer, context);
    ResetBidiState(printer);
    if (HasModelFeature(kFeatureQueryCapability) && IsFeatureGroupEnabled(context, 3, 0)) {
      const DWORD capability = 1;
      WriteQCapability(printer, &capability);
    }
  }

  // 18-20.
  if (!init.user_copy) SetupPrintLogName(connection ? 0 : 1, context);
  const bool devmode_mode = init.mode == kInitDriverDefault || init.mode == kInitRebuildDefaults ||
                            init.mode == kInitDefaultsOut;
  if (devmode_mode && devmode_out != nullptr && context->devmode != nullptr) {
    SetEnvironmentFlags(context);
    AgreeDefaultPublicFields(printer, context);
    std::memcpy(devmode_out, GetContextDevmode(context), GetDevmodeSize());
  }
  ApplyDataRootSecurity(context);

  // 21-22. Remote configuration and the server's lock values.
  if (!init.user_copy) RunRemoteConfiguration(context, init);
  if (IsFeatureGroupEnabled(context, 2, 0) && connection && !init.user_copy && IsRemotePrinter(context) != 0) {
    LoadServerLockValues(printer, context);
  }

  // 23.
  ReleaseDriverContextAs(context, kReleaseInstall);
  return 1;
}

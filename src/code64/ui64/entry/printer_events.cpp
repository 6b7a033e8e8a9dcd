#include "code64/ui64/entry/printer_events.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/printer_language.h"
#include "code64/common/store/registration_values.h"
#include "code64/common/store/setting_sections.h"
#include "code64/common/store/sheet_commit.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "code64/ui64/entry/installer_ini.h"
#include "code64/ui64/entry/model_database.h"
#include "code64/ui64/entry/printer_init.h"
#include "code64/ui64/entry/refresh_gate.h"
#include "code64/ui64/entry/remote_config.h"
#include "item_numbers.h"
#include "platform/spooler/impersonation.h"

namespace {

// The server mask tried when a connection cannot be opened for
// administration.
constexpr ACCESS_MASK kServerAccess = 0xF0003;

// Model feature bits of the installation entry points.
constexpr int32_t kFeatureCustomizePopup = 24;

// The remote-configuration server type of a print server's client.
constexpr uint8_t kServerTypeClient = 17;

// Printer data saved at conversion: the device class, every field of it
// (also those equal to their loaded values), only the custom functions.
constexpr int32_t kDeviceClass = 2;
constexpr uint32_t kSaveConversionFields = 0x80000004;
constexpr DWORD kNotificationCapabilityOnly = 1;

// Job-item codes whose stored values the job-control plug-in drops: a
// connection's user values, and the printer's fixed values.
constexpr int32_t kConnectionJobCodes[] = {2, 3, 4, 5, 8, 9, 10};
constexpr int32_t kPrinterJobCodes[] = {256, 257, 258};

constexpr char16_t kUserCustomizePopupKey[] = u"UserCustomizePopup";
constexpr char16_t kDrvInstVersionKey[] = u"DrvInstVersion";
constexpr DWORD kPopupValueChars = MAX_PATH;

// A printer opened with the first access of a list that the spooler
// grants, closed with the object.
class OpenedPrinter {
 public:
  OpenedPrinter(const WCHAR* name, std::initializer_list<ACCESS_MASK> accesses) {
    if (name == nullptr) return;
    for (ACCESS_MASK access : accesses) {
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
      if (OpenPrinterW(const_cast<LPWSTR>(name), &handle_, &defaults)) return;
      handle_ = nullptr;
    }
  }
  ~OpenedPrinter() {
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

// An entry point's context, released with the entry's release kind.
class EntryContext {
 public:
  EntryContext(EntryKind kind, HANDLE printer) : kind_(kind), context_(OpenEntryContext(kind, printer, 0, nullptr)) {}
  ~EntryContext() { CloseEntryContext(kind_, context_); }
  EntryContext(const EntryContext&) = delete;
  EntryContext& operator=(const EntryContext&) = delete;

  DriverContext* get() const { return context_; }
  explicit operator bool() const { return context_ != nullptr; }

 private:
  EntryKind kind_;
  DriverContext* context_;
};

bool Contains(const WCHAR* text, const char16_t* part) {
  if (text == nullptr) return false;
  for (const WCHAR* start = text; *start != 0; ++start) {
    size_t i = 0;
    while (part[i] != 0 && start[i] == part[i]) ++i;
    if (part[i] == 0) return true;
  }
  return false;
}

// The context's settings into a caller's DEVMODE in the caller's layout.
void CopyContextDevmodeTo(DriverContext* context, DEVMODEW* output) {
  if (output == nullptr || context->devmode == nullptr) return;
  ConvertDevMode(AsDevmode(context->devmode), output);
}

// "UserCustomizePopup" of both installer inis into printer data: the driver
// data ini's first, then the system's "TQDX.ini", which wins.
void CopyCustomizePopupSettings(HANDLE printer, const WCHAR* printer_name) {
  if (!HasModelFeature(kFeatureCustomizePopup)) return;
  EntryContext context(EntryKind::kPrinterService, printer);
  if (!context) return;
  WCHAR data_ini[MAX_PATH] = {};
  CopyTextTerminated(data_ini, MAX_PATH, GetDriverDataFilePath(context.get()));
  CopyUserCustomizePopup(printer, printer_name, data_ini);
  WCHAR system_ini[MAX_PATH] = {};
  if (BuildSystemInstallIniPath(system_ini, MAX_PATH) != nullptr) {
    CopyUserCustomizePopup(printer, printer_name, system_ini);
  }
}

// A decimal text of digits only that fits 32 bits, else 0: the pop-up bits
// are a 32-bit value, and anything else is no choice of them.
DWORD ParsePopupValue(const WCHAR* text) {
  uint64_t value = 0;
  for (const WCHAR* p = text; *p != 0; ++p) {
    if (*p < u'0' || *p > u'9') return 0;
    value = value * 10 + static_cast<uint64_t>(*p - u'0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<DWORD>(value);
}

// The driver's default DEVMODE (CDM_DRIVER_DEFAULT once the output is large
// enough).
BOOL BuildDriverDefault(const WCHAR* printer_name, DEVMODEW* output) {
  std::optional<OpenedPrinter> printer;
  printer.emplace(printer_name, std::initializer_list<ACCESS_MASK>{PRINTER_READ});
  if (!*printer) return FALSE;
  const bool server_printer = IsRemotePrinterHandle(printer->get()) == 1;
  if (!server_printer) {
    printer.emplace(printer_name, std::initializer_list<ACCESS_MASK>{PRINTER_ALL_ACCESS});
    if (!*printer) return FALSE;
  }
  const HANDLE handle = printer->get();
  std::optional<PrinterInitInProgress> initialising(std::in_place);

  // A server's printer, and a printer set up before, answer the model's
  // defaults without initialising anything.
  if (server_printer || (IsBatchInstallDone(handle) != 0 && HasPrinterDevmode(handle) != 0)) {
    EntryContext context(EntryKind::kConvertDriverDefault, handle);
    if (!context || context.get()->devmode == nullptr) return FALSE;
    SetDevmodeDefaults(context.get());
    std::memcpy(output, context.get()->devmode, GetDevmodeSize());
    return TRUE;
  }

  // The first initialisation of the printer.
  int32_t initialised = 0;
  {
    DriverMutexLock lock(nullptr);
    initialised = InitializePrinter(handle, output, kInitDriverDefault);
  }
  if (initialised == 0) return FALSE;
  initialising.reset();

  // A remotely configured printer starts from the server's DEVMODE.
  uint8_t server_type = 0;
  if (HasModelFeature(kFeatureRemoteSyncSecond)) {
    auto* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, GetDevmodeSize()));
    if (buffer != nullptr) {
      EntryContext context(EntryKind::kConvertDevmode, handle);
      if (!context) {
        HeapFree(GetProcessHeap(), 0, buffer);
        return FALSE;
      }
      if (FetchRemoteDevmode(context.get(), buffer, GetDevmodeSize(), &server_type) != 0) {
        TakeServerDevmode(printer_name, buffer, context.get(), output);
      }
      HeapFree(GetProcessHeap(), 0, buffer);
    }
  }
  const bool client = Contains(printer_name, u"\\Client") || server_type == kServerTypeClient;
  return StampInstall(handle, kInstallTypeInitialise, client ? kStampShared : kStampFirst) != 0 ? TRUE : FALSE;
}

// The work after the worker converted `input` into `output` (CDM_CONVERT).
BOOL FollowConversion(const WCHAR* printer_name, const DEVMODEW* input, DEVMODEW* output, LONG size) {
  // Only an input of the model's public size whose private part reaches the
  // version word carries a version; any other layout has none to compare.
  const bool has_version = input != nullptr && input->dmSize == GetPublicDevmodeSize() &&
                           input->dmDriverExtra >= devmode_at::kPrivateVersion + 4 - GetPublicDevmodeSize();
  const int32_t version = has_version ? CheckDevmodeVersion(input) : -1;
  const bool remote = IsRemotePrinterByName(printer_name) != 0;
  OpenedPrinter printer(printer_name, {remote ? PRINTER_READ : PRINTER_ALL_ACCESS});
  if (!printer) return FALSE;
  const HANDLE handle = printer.get();

  // A printer that was never set up needs no follow-up.
  WCHAR settings_ini[MAX_PATH] = {};
  if (BuildSettingsIniPath(settings_ini, MAX_PATH, 0, handle) && settings_ini[0] != 0 &&
      !IsFilePresent(settings_ini)) {
    return TRUE;
  }

  std::optional<PrinterInitInProgress> initialising(std::in_place);
  EntryContext entry(EntryKind::kConvertDevmode, handle);
  if (!entry) return FALSE;
  DriverContext* context = entry.get();
  SyncJobControlAtConversion(context);
  WritePrinterNameValue(handle);

  int32_t install_type = kInstallTypeVersion;
  if (InstallIniHasSettings(printer_name) != 0 || InstallIniHasSettings(printer_name, handle) != 0) {
    // Initialisation hands out a whole DEVMODE of the model's layout; the
    // caller's output may be of a smaller one, so it receives a conversion.
    std::vector<uint8_t> initialised(GetDevmodeSize(), 0);
    if (InitializePrinter(handle, reinterpret_cast<DEVMODEW*>(initialised.data()), kInitInstallerIni) == 0) {
      return FALSE;
    }
    if (output != nullptr) ConvertDevMode(AsDevmode(initialised.data()), output);
    install_type = kInstallTypeInstallerIni;
  } else if (version == 1) {
    // The same major version, an older minor one: the stored settings are
    // brought up to this version.
    CheckModelDatabase(context);
    if (context->devmode != nullptr) {
      ConvertDevMode(output, reinterpret_cast<DEVMODEW*>(context->devmode), static_cast<size_t>(size));
    }
    ApplyInstallIni(context, kInstallIniKeepCopies);
    RequestChapterSettings(context);
    ResetItemToDefault(context, FindItem(context, items::wdmCustomFunc1));
    SavePrinterDataFields(handle, context, kDeviceClass, kSaveConversionFields);
    UpgradeDevmodeVersion(input, context);
    if (IsFeatureGroupEnabled(context, 1, 0)) QueryPrintNotification(context, kNotificationCapabilityOnly);
    MergeDevmode(context, nullptr, kMergeFlagsDriverDefault);
    RefreshStoredLists(handle, context);
    CopyContextDevmodeTo(context, output);
    CopyDriverDefaults(handle, 1, context, 0);
    ApplyDataRootSecurity(context);
    if (IsFeatureGroupEnabled(context, 2, 0) && GetLockInfo(context) != 0 && IsLockDefaultEnabled(context)) {
      RefreshDefaultSection(context);
    }
  } else if (version == 2) {
    // An older major version: the printer is set up again.
    if (InitializePrinter(handle, output, kInitRebuild) == 0) return FALSE;
    if (output != nullptr) {
      SetDevmodeDefaults(context);
      if (IsFeatureGroupEnabled(context, 1, 0)) QueryPrintNotification(context, 0);
      CopyContextDevmodeTo(context, output);
    }
    install_type = kInstallTypeInitialise;
  } else {
    CheckModelDatabase(context);
    ApplyInstallIni(context, kInstallIniKeepCopies);
    CopyDriverDefaults(handle, 1, context, 0);
    ResetItemToDefault(context, FindItem(context, items::wdmCustomFunc1));
    SavePrinterDataFields(handle, context, kDeviceClass, kSaveConversionFields);
    ApplyDataRootSecurity(context);
  }
  initialising.reset();
  return StampInstall(handle, install_type, kStampShared) != 0 ? TRUE : FALSE;
}

// Goes back to the spooler's identity for the handler and then to the
// client's again.
template <typename Handler>
BOOL AsPrinterSelf(Handler handler) {
  HANDLE token = RevertToPrinterSelf();
  const BOOL answer = handler();
  if (token != nullptr) ImpersonatePrinterClient(token);
  return answer;
}

}  // namespace

int32_t TakeServerDevmode(const WCHAR* printer_name, const uint8_t* server_devmode, DriverContext* context,
                          DEVMODEW* output) {
  if (server_devmode == nullptr || context == nullptr || context->devmode == nullptr || output == nullptr) return 0;
  const DEVMODEW* server = AsDevmode(server_devmode);
  // Only a DEVMODE of this model's layout is looked at beyond its header.
  if (IsIncomingDevmodeSound(server, GetDevmodeSize()) == 0 || server->dmSize != GetPublicDevmodeSize() ||
      server->dmDriverExtra != GetPrivateDevmodeSize() || IsDevmodeOfModel(server) == 0) {
    return 0;
  }
  const auto* own = reinterpret_cast<const DEVMODEW*>(context->devmode);
  switch (CheckDevmodeVersion(server)) {
    case 1: {
      // An older minor version of the model's settings: converted.
      LONG size = static_cast<LONG>(GetDevmodeSize());
      if (ConvertDevModeForSpooler(printer_name, server, reinterpret_cast<DEVMODEW*>(context->devmode), &size,
                                   kConvertModeCurrent) != 1) {
        return 0;
      }
      UpgradeDevmodeVersion(server, context);
      MergeDevmode(context, nullptr, kMergeFlagsDriverDefault);
      std::memcpy(output, context->devmode, GetDevmodeSize());
      return 1;
    }
    case 0:
      // Taken as it is only when it is this driver's current DEVMODE.
      if (server->dmDriverVersion != own->dmDriverVersion || IsDevmodeCurrent(server) == 0 ||
          IsDevmodeValid(server) == 0) {
        return 0;
      }
      std::memcpy(output, server_devmode, GetDevmodeSize());
      return 1;
    default:
      return 0;
  }
}

BOOL DrvConvertDevModeBody(LPWSTR printer_name, DEVMODEW* devmode_in, DEVMODEW* devmode_out, LONG* size,
                           DWORD mode) {
  const int32_t state = ConvertDevModeForSpooler(printer_name, devmode_in, devmode_out, size, mode);
  if (state == 2 && mode == kConvertModeDriverDefault) return BuildDriverDefault(printer_name, devmode_out);
  if (state == 1 && mode == kConvertModeCurrent) return FollowConversion(printer_name, devmode_in, devmode_out, *size);
  return state == 1 ? TRUE : FALSE;
}

BOOL DrvPrinterEventBody(LPWSTR printer_name, int event, DWORD /*flags*/, LPARAM /*lparam*/) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
      return AsPrinterSelf([&] { return OnAddConnection(printer_name); });
    case PRINTER_EVENT_DELETE_CONNECTION:
      AsPrinterSelf([&] { return OnDeleteConnection(printer_name); });
      return TRUE;
    case PRINTER_EVENT_INITIALIZE:
      return OnInitializePrinter(printer_name);
    case PRINTER_EVENT_DELETE:
      OnDeletePrinter(printer_name);
      return TRUE;
    default:
      return TRUE;
  }
}

BOOL OnAddConnection(LPWSTR printer_name) {
  OpenedPrinter printer(printer_name, {PRINTER_ALL_ACCESS, PRINTER_READ});
  if (!printer) return FALSE;
  const HANDLE handle = printer.get();
  BOOL answer = TRUE;
  {
    PrinterInitInProgress initialising;
    std::optional<DriverMutexLock> lock;
    if (HasModelFeature(kFeatureRemoteSyncSecond)) lock.emplace(nullptr);
    CopyCustomizePopupSettings(handle, printer_name);
    if (InitializePrinter(handle, nullptr, kInitConnection) == 0) answer = FALSE;
  }
  if (StampInstall(handle, kInstallTypeInitialise, kStampShared) == 0) answer = FALSE;

  // The user's own copies, each step only after the one before it.
  if (answer && CopyListFilesToUserFolder(handle) != 0 && RefreshUserSettings(handle, 1) != 0) {
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(handle, 2));
    if (CopyBatchInstQstToUser(handle, info) == 1) answer = FALSE;
    if (info != nullptr) HeapFree(GetProcessHeap(), 0, info);
  }
  return answer;
}

BOOL OnDeleteConnection(LPWSTR printer_name) {
  OpenedPrinter printer(printer_name, {PRINTER_ALL_ACCESS, kServerAccess, PRINTER_ACCESS_USE});
  if (!printer) return FALSE;
  EntryContext entry(EntryKind::kPrinterService, printer.get());
  if (!entry) return TRUE;
  DriverContext* context = entry.get();
  // The plug-in forgets the user's values of this connection.
  OpenJobControl(context);
  if (ItemDescriptor* user_code = FindItem(context, items::tdmUserCode)) SetItemText(context, user_code, u"");
  WriteJobItemsToPlugin(context, kJobItemUserCode);
  for (int32_t code : kConnectionJobCodes) DeleteJobControlValue(context, code);
  CloseJobControl(context);
  const WCHAR* settings_ini = GetSettingsIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  WriteBatchInstallDoneKey(settings_ini, section, 0);
  WriteIniString(section, kDrvInstVersionKey, u"", settings_ini);
  return TRUE;
}

BOOL OnInitializePrinter(LPWSTR printer_name) {
  OpenedPrinter printer(printer_name, {PRINTER_ALL_ACCESS});
  if (!printer) return FALSE;
  const HANDLE handle = printer.get();
  // The spooler's own identity for the work; every path below goes back to
  // the client's before the answer.
  HANDLE token = RevertToPrinterSelf();
  BOOL answer = TRUE;
  {
    std::optional<PrinterInitInProgress> initialising(std::in_place);
    if (IsBatchInstallDone(handle) != 0) {
      // Set up before: nothing more to do.
    } else if (IsOsVersion5OrLater() == 0) {
      if (InitializePrinter(handle, nullptr, kInitRebuild) == 0) {
        answer = FALSE;
      } else {
        initialising.reset();
        if (StampInstall(handle, kInstallTypeInitialise, kStampShared) == 0) answer = FALSE;
      }
    } else {
      CopyCustomizePopupSettings(handle, printer_name);
      // Settings an installer left in "TQDX.ini" are applied later, by the
      // refresh gate of the first entry point.
      if (HasInstallSection(handle) == 0) {
        int32_t initialised = 0;
        {
          DriverMutexLock lock(nullptr);
          initialised = InitializePrinter(handle, nullptr, kInitRebuild);
        }
        if (initialised == 0) {
          answer = FALSE;
        } else {
          initialising.reset();
          if (StampInstall(handle, kInstallTypeInitialise, kStampShared) == 0) answer = FALSE;
        }
      }
    }
  }
  if (token != nullptr) ImpersonatePrinterClient(token);
  return answer;
}

BOOL OnDeletePrinter(LPWSTR printer_name) {
  OpenedPrinter printer(printer_name, {PRINTER_ALL_ACCESS, kServerAccess, PRINTER_ACCESS_USE});
  if (!printer) return FALSE;
  EntryContext entry(EntryKind::kPrinterService, printer.get());
  if (!entry) return TRUE;
  OpenJobControl(entry.get());
  for (int32_t code : kPrinterJobCodes) DeleteJobControlValue(entry.get(), code);
  CloseJobControl(entry.get());
  return TRUE;
}

int32_t CopyUserCustomizePopup(HANDLE printer, const WCHAR* section, const WCHAR* ini) {
  if (printer == nullptr || section == nullptr || ini == nullptr) return 0;
  WCHAR text[kPopupValueChars] = {};
  ReadIniString(section, kUserCustomizePopupKey, u"*", text, kPopupValueChars, ini);
  if (text[0] == u'*' && text[1] == 0) return 0;
  const DWORD value = ParsePopupValue(text);
  if (SetPrinterDataTyped(printer, &value, sizeof value, REG_DWORD, kUserCustomizePopupKey) == 0) return 0;
  WriteIniStringKeepTime(section, kUserCustomizePopupKey, nullptr, ini);
  return 1;
}

int32_t IsRemotePrinterByName(const WCHAR* printer_name) {
  if (printer_name == nullptr) return 0;
  OpenedPrinter printer(printer_name, {PRINTER_READ});
  if (!printer) return 0;
  return IsRemotePrinterHandle(printer.get()) == 1 ? 1 : 0;
}

BOOL DrvUpgradePrinterBody(DWORD level, LPBYTE info) {
  if (level != 1 || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* upgrade = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(info);
  OpenedPrinter printer(upgrade->pPrinterName, {PRINTER_ALL_ACCESS});
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (RefreshPrinterSetupByHandle(printer.get()) != 1) return FALSE;
  EntryContext context(EntryKind::kPrinterService, printer.get());
  if (!context) return FALSE;
  // A driver installed again in another language takes its printers along.
  if (FollowDriverLanguage(printer.get(), context.get()) == 0) return FALSE;
  return WriteDriverFileValues(printer.get(), context.get()) != 0 ? TRUE : FALSE;
}

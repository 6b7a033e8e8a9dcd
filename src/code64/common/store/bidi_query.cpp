#include "code64/common/store/bidi_query.h"

#include "code64/common/core/environment.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_database_keys.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/bidi_errors.h"
#include "code64/common/store/device_answers.h"
#include "code64/common/store/remote_state.h"
#include "item_numbers.h"
#include "platform/kernel/modules.h"

namespace {

// Model features: remote configuration (0, 7) and two-colour printing (19).
constexpr int32_t kFeatureRemoteFirst = 0;
constexpr int32_t kFeatureRemoteSecond = 7;
constexpr int32_t kFeatureTwoColor = 19;

// The device's model name buffer, its terminator included.
constexpr uint32_t kDeviceNameChars = 33;
// "Models%d" sections are read until one is empty; a list this long has no
// end and matches nothing.
constexpr int kMaxModelLists = kMaxModelKeyLists;

// The wait window's service, registered by the printer-interface DLL.
BidiWaitWindowOpener g_open_wait_window = nullptr;
BidiWaitWindowCloser g_close_wait_window = nullptr;

bool SameText(const WCHAR* a, const WCHAR* b) {
  size_t i = 0;
  for (; a[i] != 0 && b[i] != 0; ++i) {
    if (a[i] != b[i]) return false;
  }
  return a[i] == b[i];
}

// The manager DLL for one probe or one connection, with a function table of
// its own: nothing of it outlives the operation. The destructor closes the
// connection it opened and frees the DLL.
class BidiManager {
 public:
  BidiManager(DriverContext* context, uint16_t flags) {
    const bool old_platform = (flags & kBidiManager9x) != 0 && IsWin9xPlatform() != 0;
    // Taken from the driver directory only, also under its older name: a
    // name alone would be searched for along the system's path.
    WCHAR path[MAX_PATH] = {};
    if (!GetBidiManagerPath(context, old_platform ? kBidiManagerName9x : kBidiManagerName, path)) return;
    module_ = LoadLibraryW(path);
    if (module_ == nullptr) return;
    auto initialize = standin::ProcAs<InitializeBidiApiFn>(GetProcAddress(module_, kBidiInitializeEntry));
    if (initialize == nullptr) return;
    initialize(&table_);
  }
  ~BidiManager() {
    if (connection_ != nullptr && table_.close_printer != nullptr) table_.close_printer(connection_);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  BidiManager(const BidiManager&) = delete;
  BidiManager& operator=(const BidiManager&) = delete;

  // The table can open and close connections.
  bool CanConnect() const { return table_.open_printer != nullptr && table_.close_printer != nullptr; }
  // Every slot a query calls is filled.
  bool CanQuery() const {
    return CanConnect() && table_.open_query != nullptr && table_.open_class_query != nullptr &&
           table_.get_model_name != nullptr && table_.get_item != nullptr && table_.get_class_item != nullptr;
  }

  // Opened when the manager answers non-zero with ok non-zero; a connection
  // it gave without ok is closed all the same. A failure leaves its status
  // for a settings-API handle (the error is cleared first, so that a
  // connection given without ok is not blamed on an earlier call).
  bool Open(DriverContext* context, const WCHAR* printer_name) {
    HANDLE connection = nullptr;
    int32_t ok = 0;
    SetLastError(0);
    const int32_t result = table_.open_printer(printer_name, &connection, &ok);
    if (result != 0) connection_ = connection;
    const bool opened = result != 0 && ok != 0 && connection != nullptr;
    if (!opened) RecordBidiError(context);
    return opened;
  }

  const BidiApiTable& table() const { return table_; }
  HANDLE connection() const { return connection_; }

 private:
  HMODULE module_ = nullptr;
  BidiApiTable table_{};
  HANDLE connection_ = nullptr;
};

// The query failed: the versions are unknown, and on two-colour models so
// is two-colour printing.
int32_t RecordQueryFailure(DriverContext* context) {
  SetItemValue(context, items::tdmSystemVersion, 0);
  SetItemValue(context, items::tdmEmulationVersion, 0);
  if (HasModelFeature(kFeatureTwoColor) != 0) {
    SetItemValue(context, items::tdmBidiFuncDataTwoColorPrint, 0);
    SetBidiFuncData(context, items::tdmBidiFuncDataTwoColorPrint, 0);
  }
  return 0;
}

// The device's model name matches the model: one of the "Models%d" values
// of the model, or, without such a list, the database key.
bool MatchesModel(DriverContext* context, const WCHAR* device_name, const WCHAR* database_key) {
  const bool check = IsBidiModelCheckOn(context) != 0;
  const WCHAR* ini = GetDriverDataFilePath(context);
  const WCHAR* model = GetModelName(context);
  for (int i = 1; IsDriveQualifiedPath(ini) && i <= kMaxModelLists; ++i) {
    WCHAR value[kBidiModelNameChars + 1] = {};
    if (ReadModelDatabaseKey(ini, model, i, value, kBidiModelNameChars + 1) == 0) {
      if (i == 1) break;  // no model list
      return false;       // the list ended without a match
    }
    if (check && SameText(device_name, value)) return true;
    if (i == kMaxModelLists) return false;  // a list without an end matches nothing
  }
  return !check || SameText(device_name, database_key);
}

int32_t SilentQuery(DriverContext* context) { return QueryDeviceConfiguration(context, nullptr, kBidiSilent); }

// Runs the query between opening and closing the wait window, when the
// printer-interface DLL registered it; the constraint DLL shows none.
int32_t RunWithWaitWindow(DriverContext* context, uint16_t flags, bool show) {
  const BidiWaitWindowOpener open = g_open_wait_window;
  const BidiWaitWindowCloser close = g_close_wait_window;
  const bool window = show && !IsConstraintBuild() && open != nullptr && close != nullptr;
  HWND wait = window ? open(context) : nullptr;
  const int32_t result = RunBidiQuery(context, flags);
  if (wait != nullptr) close(wait);
  return result;
}

}  // namespace

bool GetBidiManagerPath(DriverContext* context, const WCHAR* name, WCHAR* path) {
  if (path == nullptr) return false;
  path[0] = 0;
  const WCHAR* built = GetDriverFilePath(context, name);
  if (!IsDriveQualifiedPath(built)) return false;
  size_t i = 0;
  for (; i + 1 < MAX_PATH && built[i] != 0; ++i) path[i] = built[i];
  path[i] = 0;
  if (built[i] == 0) return true;
  path[0] = 0;
  return false;
}

void SetBidiWaitWindowHandlers(BidiWaitWindowOpener open, BidiWaitWindowCloser close) {
  g_open_wait_window = open;
  g_close_wait_window = close;
}

uint32_t GetFullQueryFlags(DriverContext* context) {
  uint32_t flags = kBidiFullQueryFlags;
  if (HasModelFeature(kFeatureTwoColor) != 0) flags |= kBidiTwoColorQueryFlag;
  if (HasDeviceCustomMedia(context) != 0) flags |= kBidiCustomMediaQueryFlag;
  return flags;
}

size_t GetModelDatabaseKey(DriverContext* context, WCHAR* buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = 0;
  if (context == nullptr || context->state == nullptr) return 0;
  return ReadModelDatabaseKey(GetDriverDataFilePath(context), GetModelName(context), 0, buffer,
                              kBidiModelNameChars + 1);
}

int32_t ProbeBidiManager(DriverContext* context, uint16_t flags) {
  if (context == nullptr || context->state == nullptr) return 0;
  BidiManager manager(context, flags);
  if (!manager.CanConnect()) return 0;
  return manager.Open(context, GetPrinterName(context)) ? 1 : 0;
}

int32_t RunBidiQuery(DriverContext* context, uint16_t flags) {
  if (context == nullptr || context->state == nullptr) return 0;
  WCHAR database_key[kBidiModelNameChars + 1] = {};
  if (GetModelDatabaseKey(context, database_key) == 0) return 0;

  BidiManager manager(context, flags);
  if (!manager.CanQuery() || !manager.Open(context, GetPrinterName(context))) return 0;
  const BidiApiTable& table = manager.table();
  WCHAR device_name[kDeviceNameChars] = {};
  SetLastError(0);
  if (table.get_model_name(manager.connection(), 0, device_name, kDeviceNameChars) == 0) {
    RecordBidiError(context);
    return 0;
  }
  device_name[kDeviceNameChars - 1] = 0;
  if (!MatchesModel(context, device_name, database_key)) return 0;

  const bool versions = (flags & kBidiVersionQuery) != 0;
  HANDLE query = nullptr;
  uintptr_t unused = 0;
  // A failure counts as an open query only when the manager says so now,
  // not through an error an earlier call left behind. Either way the
  // failure's status is left for a settings-API handle (0 for the one that
  // counts as open).
  SetLastError(0);
  const int32_t opened = table.open_query(manager.connection(), &query,
                                          versions ? kBidiVersionQueryFlags : GetFullQueryFlags(context), &unused);
  if (opened == 0) {
    RecordBidiError(context);
    if (GetLastError() != ERROR_SEM_IS_SET) return 0;
  }
  return versions ? RunVersionQuery(context, &table, manager.connection(), query)
                  : RunFullQuery(context, &table, manager.connection(), query);
}

int32_t QueryDeviceConfiguration(DriverContext* context, HWND /*window*/, uint16_t flags) {
  if (context == nullptr || context->state == nullptr) return 0;
  if ((HasModelFeature(kFeatureRemoteFirst) != 0 || HasModelFeature(kFeatureRemoteSecond) != 0) &&
      GetRemoteConfigState(context) == kRemoteConfigConnected) {
    return 1;  // the remote service gives the printer's settings
  }
  if (IsBidiSupported(context) == 0) {
    SetBiDirectOff(context);
    return 1;
  }
  if (IsPrinterBidiEnabled(context) == 0 || ProbeBidiManager(context, flags) == 0) {
    SetBiDirectOff(context);
    return RecordQueryFailure(context);
  }
  if (RunWithWaitWindow(context, flags, (flags & kBidiShowWaitWindow) != 0) == 0) {
    SetBiDirectOff(context);
    return RecordQueryFailure(context);
  }
  WriteBidiFlag(context->printer, 1);
  WriteBidiFunc(context->printer, GetBidiFunc(context));
  SetBiDirectOn(context);
  if (ProbeBidiPrinterData(context) != 0) {
    ClearBidiIniSection(context);
  } else if (IsBidiLocalPrinter(context)) {
    SaveBidiIniData(context);
  }
  return 1;
}

int32_t QueryDeviceConfigurationWithWait(DriverContext* context, HWND window) {
  return QueryDeviceConfiguration(context, window, kBidiShowWaitWindow);
}

int32_t QueryDeviceVersions(DriverContext* context, HWND /*window*/) {
  if (context == nullptr || context->state == nullptr) return 0;
  if (IsBidiSupported(context) == 0) return 1;
  if (IsPrinterBidiEnabled(context) != 0 && ProbeBidiManager(context, kBidiVersionQuery) != 0 &&
      RunWithWaitWindow(context, kBidiVersionQuery, true) != 0) {
    return 1;
  }
  // Versions the device did not give are unknown, not those of before.
  SetItemValue(context, items::tdmSystemVersion, 0);
  SetItemValue(context, items::tdmEmulationVersion, 0);
  return 0;
}


void RegisterDeviceQueryHandler() { SetDeviceQueryHandler(&SilentQuery); }
void UnregisterDeviceQueryHandler() { SetDeviceQueryHandler(nullptr); }

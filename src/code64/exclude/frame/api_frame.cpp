#include "code64/exclude/frame/api_frame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "code64/common/core/api_session.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_sections.h"
#include "code64/exclude/caps/all_caps_record.h"
#include "code64/exclude/caps/caps_families.h"
#include "code64/exclude/caps/caps_handlers_extended.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/other/api_support.h"
#include "code64/exclude/rules/rule_queries.h"
#include "code64/exclude/support/api_devmode.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"
#include "platform/spooler/printer_interface.h"

namespace {

// "TQDXAPIVer" absent: the driver predates the version key and speaks 3.
constexpr int32_t kUnconfiguredApiVersion = 3;
constexpr int32_t kNoVersionKey = -1;

// The quality-set slot the API prepares from quality list 0 (the string
// that names it is the capability lists' kQualitySetSlotNameString).
constexpr int32_t kApiQualitySlot = kQualitySetSlot;
constexpr int kListTextChars = 261;
// The stamp slot the API prepares from stamp 0.
constexpr int32_t kApiStampSlot = 256;

// Capability ids whose row's item must be usable for the API.
constexpr uint32_t kItemGatedCaps[] = {55, 61, 64, 65, 70, 72, 75, 126, 128, 145, 148};
constexpr uint32_t kFirstItemGatedExtendedCap = 262;
constexpr uint32_t kLastItemGatedExtendedCap = 269;
constexpr uint32_t kColorSelectableCap = 8;
// With this model feature the colour capability has no item gate.
constexpr int32_t kColorGateFreeFeature = 19;

bool IsItemGatedCap(uint32_t id) {
  if (id >= kFirstItemGatedExtendedCap && id <= kLastItemGatedExtendedCap) return true;
  if (id == kColorSelectableCap) return HasModelFeature(kColorGateFreeFeature) == 0;
  return std::find(std::begin(kItemGatedCaps), std::end(kItemGatedCaps), id) != std::end(kItemGatedCaps);
}

bool IsSharedGatedCap(uint32_t id) { return (id >= 49 && id <= 53) || (id >= 121 && id <= 123); }

// The ANSI name in UTF-16 within `capacity` characters, terminator included;
// false for a null or empty name and for one that does not fit whole.
bool ConvertPrinterName(const char* name, WCHAR* buffer, int capacity) {
  if (name == nullptr || name[0] == 0 || buffer == nullptr || capacity < 2) return false;
  const int needed = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (needed <= 1 || needed > capacity) return false;
  return MultiByteToWideChar(CP_ACP, 0, name, -1, buffer, capacity) == needed;
}

// A negative configured version counts as 0 (no ids); -1 means none is
// configured.
int32_t NormaliseInstalledVersion(int32_t read) {
  if (read == kNoVersionKey) return kUnconfiguredApiVersion;
  return std::clamp(read, 0, kNewestApiVersion);
}

// Frees the session block of the context and what it holds.
void FreeApiSession(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  ApiSessionBlock* session = context->state->api_session;
  if (session == nullptr) return;
  if (session->dependency_matrix != nullptr) {
    HeapFree(GetProcessHeap(), 0, session->dependency_matrix);
    session->dependency_matrix = nullptr;
  }
  WipeAndFreeDevmodeBlock(session->quality_snapshot, GetDevmodeBufferSize());
  session->quality_snapshot = nullptr;
  context->state->api_session = nullptr;
  delete session;
}

// Step 5 of opening a handle: the session block with its dependency-flag
// matrix (every status id there is) and quality-data snapshot, the printer
// name in the state, and the chapter table.
bool PrepareApiSession(DriverContext* context, const WCHAR* name) {
  ContextState& state = *context->state;
  std::u16string_view text(name);
  const size_t length = std::min(text.size(), static_cast<size_t>(kStatePathChars - 1));
  std::copy_n(text.begin(), length, state.printer_name);
  state.printer_name[length] = 0;

  auto* session = new (std::nothrow) ApiSessionBlock{};
  if (session == nullptr) return false;
  state.api_session = session;
  const size_t matrix_bytes =
      static_cast<size_t>(kLastStatusId) * kDependencyFlagsPerStatus * sizeof(DependencyFlagEntry);
  session->dependency_matrix =
      static_cast<DependencyFlagEntry*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, matrix_bytes));
  if (session->dependency_matrix == nullptr) return false;
  session->dependency_status_count = kLastStatusId;
  const uint32_t snapshot_size = GetDevmodeBufferSize();
  session->quality_snapshot = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, snapshot_size));
  if (session->quality_snapshot == nullptr) return false;
  if (context->devmode != nullptr) std::memcpy(session->quality_snapshot, context->devmode, snapshot_size);
  session->last_error = 0;
  session->bitmap_length = StatusBitmapLengthFor(GetActiveApiVersion());

  if (GetChapterTable(context) == nullptr) return false;
  session->chapter_table_records = kChapterTableRecords;
  ResetChapterState(context);
  RequestChapterSettings(context);
  return true;
}

// Step 7: quality-set slot 128 of the settings ini, a copy of list entry 0
// whose character before the last '.' is 'y', named by string 922.
void PrepareApiQualitySlot(DriverContext* context) {
  const WCHAR* section = GetPrinterSectionName(context);
  const WCHAR* ini = GetSettingsIniPath(context);
  WCHAR key[32] = {};
  WCHAR value[kListTextChars] = {};
  FormatQualityListKey(key, 0);
  ReadIniString(section, key, u"", value, kListTextChars, ini);
  const std::u16string_view text(value);
  const size_t dot = text.rfind(u'.');
  // A '.' at the very start leaves no character before it to mark.
  if (dot == std::u16string_view::npos || dot == 0) return;
  value[dot - 1] = u'y';
  FormatQualityListKey(key, kApiQualitySlot);
  WriteIniString(section, key, value, ini);
  WCHAR name[kListTextChars] = {};
  LoadResourceString(context, kQualitySetSlotNameString, name, kListTextChars, 0);
  FormatQualityListNameKey(key, kApiQualitySlot, 1);
  WriteIniString(section, key, name, ini);
}

// Step 8: stamp slot 256 of the settings ini, when it has no kind yet,
// becomes stamp 0 without its character name; the working DEVMODE is
// left as it was.
void PrepareApiStampSlot(DriverContext* context) {
  WCHAR section[64] = {};
  FormatStampKey(section, kApiStampSlot, 0, context);
  const char16_t* kind_key = GetItemName(context, items::tdmWmKind);
  WCHAR kind[16] = {};
  if (kind_key == nullptr ||
      ReadIniStringIfPresent(section, kind_key, kind, static_cast<DWORD>(std::size(kind)), GetSettingsIniPath(context))) {
    return;
  }
  PushDevmodeHistory(context);
  ApplyStamp(context, 0);
  SetItemTextByNumber(context, items::wdmWmCharName, u"");
  SaveStamp(context, kApiStampSlot);
  RestoreDevmodeHistory(context, 1);
}

// Step 6: the working state starts clean and every item's conditional
// assignments run once.
void ResetWorkingState(DriverContext* context) {
  context->state->modified = 0;
  context->state->pending_events = 0;
  RunAllItemActions(context);
}

}  // namespace

// ---------------------------------------------------------------- versions

bool GetPrinterIniPath(HANDLE printer, WCHAR* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  if (printer == nullptr) return false;
  if (!CopyDriverDataFilePath(printer, buffer, capacity)) {
    buffer[0] = 0;
    return false;
  }
  return buffer[0] != 0;
}

int32_t ReadDriverApiVersion(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return kNoVersionKey;
  HANDLE printer = nullptr;
  WCHAR path[MAX_PATH] = {};
  if (OpenPrinterW(const_cast<WCHAR*>(name), &printer, nullptr)) {
    GetPrinterIniPath(printer, path, MAX_PATH);
    ClosePrinter(printer);
  }
  if (path[0] == 0) return kNoVersionKey;
  return static_cast<int32_t>(ReadIniInt(u"TQDXAPI", u"TQDXAPIVer", kNoVersionKey, path));
}

namespace {

// The version check of the named printer; false, changing nothing, for a
// name that is null, empty or too long.
bool CheckPrinterApiVersion(const char* name, int32_t* version) {
  WCHAR wide[kVersionCheckNameChars] = {};
  if (!ConvertPrinterName(name, wide, kVersionCheckNameChars)) return false;
  *version = NormaliseInstalledVersion(ReadDriverApiVersion(wide));
  AdoptInstalledApiVersion(*version);
  return true;
}

}  // namespace

int32_t ApiCheckVersion(const char* name) {
  int32_t version = 0;
  return CheckPrinterApiVersion(name, &version) ? version : 0;
}

void BuildApiSupportBitmaps(int32_t version) {
  IdBitmap caps{};
  IdBitmap status{};
  for (int32_t id = 1; id <= kLastCapsId; ++id) {
    const CapabilityRow* row = GetCapsRowAt(version, static_cast<uint32_t>(id));
    if (row != nullptr && row->enabled != 0 && TestIdBit(ImplementedCapsIdMask.data(), ImplementedCapsIdMask.size(), id)) {
      SetIdBit(caps.data(), caps.size(), id);
    }
  }
  for (int32_t id = 1; id <= kLastStatusId; ++id) {
    const StatusItemRow* row = GetStatusRowAt(version, id);
    if (row != nullptr && row->enabled != 0 &&
        TestIdBit(ImplementedStatusIdMask.data(), ImplementedStatusIdMask.size(), id)) {
      SetIdBit(status.data(), status.size(), id);
    }
  }
  SetApiSupportBitmaps(caps, status);
}

int32_t IsApiIdSupported(int32_t kind, uint32_t id) {
  if (kind == 0 && FindListedCapsRow(id) != nullptr) return 1;
  if (id < 1 || id > static_cast<uint32_t>(kLastBitmapId)) return 0;
  const ApiIdKind which = kind == 0 ? ApiIdKind::kCapability : ApiIdKind::kStatus;
  return IsIdInSupportedBitmap(which, static_cast<int32_t>(id)) ? 1 : 0;
}

// ---------------------------------------------------------------- handles

DriverApiHandle EnableDriverApi(const char* name) {
  WCHAR wide[kEnableNameChars] = {};
  if (!ConvertPrinterName(name, wide, kEnableNameChars)) return 0;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide, &printer, nullptr)) return 0;

  // The spooler builds the printer's current DEVMODE once; it is not used
  // further. It may hold passwords, so it is wiped before it is freed.
  const LONG size = DocumentPropertiesW(nullptr, printer, wide, nullptr, nullptr, 0);
  if (size > 0) {
    void* devmode = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size));
    if (devmode == nullptr) {
      ClosePrinter(printer);
      return 0;
    }
    DocumentPropertiesW(nullptr, printer, wide, static_cast<DEVMODEW*>(devmode), nullptr, DM_OUT_BUFFER);
    WipeAndFreeDevmodeBlock(static_cast<uint8_t*>(devmode), static_cast<size_t>(size));
  }

  DriverContext* context = CreateFullContext(printer, printer, wide, kApiContextMode);
  if (context == nullptr) {
    ClosePrinter(printer);
    return 0;
  }
  ResetShiftDefaults(context);
  bool ready = true;
  if (context->state != nullptr) {
    ready = PrepareApiSession(context, wide);
    if (ready) {
      ResetWorkingState(context);
      SelectOsKind(context);
      PrepareApiQualitySlot(context);
      PrepareApiStampSlot(context);
      RebindItemRuleNode(items::tdmPresetNo, context);
      RefreshLoadShareRows(context);
    }
  }
  const DriverApiHandle handle = ready ? RegisterApiHandle(context) : 0;
  if (handle == 0) ReleaseApiContext(context);
  ClosePrinter(printer);
  return handle;
}

DriverApiHandle ApiEnable(const char* name) {
  // A name the version check refuses is refused here too; otherwise the
  // bitmaps would describe the previous printer.
  int32_t installed = 0;
  if (!CheckPrinterApiVersion(name, &installed)) return 0;
  BuildApiSupportBitmaps(installed);
  return EnableDriverApi(name);
}

int32_t DisableDriverApi(DriverApiHandle handle) {
  // Every later call on the handle is refused from here on; the context
  // goes now, or when a call another thread is making on it ends.
  CloseApiHandle(handle);
  return 1;
}

int32_t ApiDisable(DriverApiHandle handle) { return DisableDriverApi(handle); }

void ReleaseApiContext(DriverContext* context) {
  FreeApiSession(context);
  ReleaseDriverContext(context);
  ReleaseAgedContexts(true);
}

int32_t ApiInit(DriverApiHandle handle, const void* record) {
  const ApiHandleHold held(handle);
  DriverContext* context = held.context();
  if (context == nullptr || record == nullptr) return 0;
  int32_t requested = 0;
  std::memcpy(&requested, static_cast<const uint8_t*>(record) + sizeof(uint32_t), sizeof requested);
  const int32_t active = NegotiateActiveApiVersion(requested);
  if (ApiSessionBlock* session = GetApiSession(context); session != nullptr) {
    session->bitmap_length = StatusBitmapLengthFor(active);
  }
  return 1;
}

int32_t SetApiLastError(DriverApiHandle handle, int32_t code) {
  DriverContext* context = FindApiHandleContext(handle);
  return context != nullptr ? SetContextApiLastError(context, code) : 0;
}

int32_t ApiGetLastError(DriverApiHandle handle) {
  const ApiHandleHold held(handle);
  DriverContext* context = held.context();
  return context != nullptr ? GetContextApiLastError(context) : -1;
}

// ---------------------------------------------------------------- printer of a call

int32_t OpenContextPrinter(DriverContext* context, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  if (printer != nullptr) *printer = nullptr;
  if (context == nullptr || context->state == nullptr || context->state->printer_name[0] == 0) return 0;
  ApiSessionBlock* session = GetApiSession(context);
  if (session != nullptr && session->printer_depth > 0) {
    ++session->printer_depth;
    if (printer != nullptr) *printer = session->open_printer;
    return 1;
  }
  HANDLE opened = nullptr;
  if (!OpenPrinterW(context->state->printer_name, &opened, defaults)) return 0;
  context->printer = opened;
  context->caller = opened;
  if (session != nullptr) {
    session->open_printer = opened;
    session->printer_depth = 1;
  }
  if (printer != nullptr) *printer = opened;
  return 1;
}

void CloseContextPrinter(DriverContext* context, HANDLE printer) {
  ApiSessionBlock* session = GetApiSession(context);
  if (session != nullptr && session->printer_depth > 0 && printer == session->open_printer) {
    if (--session->printer_depth > 0) return;
    session->open_printer = nullptr;
  }
  if (printer != nullptr) ClosePrinter(printer);
}

// ---------------------------------------------------------------- capabilities

int32_t GetCapsBitmap(DriverContext* context, uint8_t* buffer) {
  const ApiSessionBlock* session = GetApiSession(context);
  const int32_t active = GetActiveApiVersion();
  const int32_t length = session != nullptr && session->bitmap_length > 0 ? session->bitmap_length
                                                                          : StatusBitmapLengthFor(active);
  if (buffer == nullptr) return length;
  const auto bytes = static_cast<size_t>(length);
  std::memset(buffer, 0, bytes);
  const int32_t last = GetStatusIdLimitAt(active, kBaseIdLimit);
  for (int32_t id = 1; id <= last; ++id) {
    if (IsApiIdSupported(1, static_cast<uint32_t>(id)) != 0) SetIdBit(buffer, bytes, id);
  }
  const int32_t last_extended = GetStatusIdLimitAt(active, kExtendedIdLimit);
  for (int32_t id = kFirstExtendedId; id <= last_extended; ++id) {
    if (IsApiIdSupported(1, static_cast<uint32_t>(id)) != 0) SetIdBit(buffer, bytes, id);
  }
  return length;
}

int32_t IsSharedEnvironmentContext(DriverContext* context) {
  return IsWin9xPlatform() == 0 && GetItemValue(context, items::tdmTSE) != 0 ? 1 : 0;
}

int32_t DispatchGetCaps(DriverApiHandle handle, uint32_t id, void* buffer) {
  DriverContext* context = FindApiHandleContext(handle);
  if (context == nullptr) return -1;
  const CapabilityRow* row = GetCapsRow(id);
  if (row == nullptr || row->enabled == 0 || row->handler == nullptr) return 0;
  HANDLE printer = nullptr;
  if (OpenContextPrinter(context, &printer, nullptr) == 0) {
    SetApiLastError(handle, kApiErrorGeneralFailure);
    return -1;
  }
  int32_t result = 0;
  if (IsItemGatedCap(id) && IsItemUsableForApi(context, row->primary_item) == 0) {
    result = 0;
  } else if (IsSharedGatedCap(id) && IsSharedEnvironmentContext(context) != 0) {
    result = 0;
  } else if (const uint32_t controlling = tqdxdrv::ControllingCapability(id);
             controlling != 0 && DispatchGetCaps(handle, controlling, nullptr) == 0) {
    // The function the capability describes is not offered: the same 0
    // the aggregate record keeps, a magnitude with its sign 0 as its form
    // writes it.
    const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptor(id);
    result = descriptor != nullptr && descriptor->form == tqdxdrv::CapsForm::kMagnitude ? AnswerMagnitude(buffer, 0) : 0;
  } else {
    // A handler that fails without a code of its own leaves 100.
    const ApiSessionBlock* session = GetApiSession(context);
    const int32_t previous = session != nullptr ? session->last_error : 0;
    SetApiLastError(handle, kApiErrorGeneralFailure);
    result = row->handler(context, id, buffer);
    if (result != -1) SetApiLastError(handle, previous);
  }
  CloseContextPrinter(context, printer);
  return result;
}

int32_t ApiGetCaps(DriverApiHandle handle, uint32_t id, void* buffer) {
  if (handle == 0) return -1;
  // Records outlive the handle that collected them: any handle may give
  // one back, and only a record handed out and not yet freed is freed.
  if (id == kCapsFreeAll) return FreeAllCaps(buffer);
  const ApiHandleHold held(handle);
  DriverContext* context = held.context();
  if (context == nullptr) return -1;
  if (id == 0) return GetCapsBitmap(context, static_cast<uint8_t*>(buffer));
  if (id == kCapsCollectAll) {
    // One printer open for every question of the collection: the nested
    // exports reuse it.
    HANDLE printer = nullptr;
    if (OpenContextPrinter(context, &printer, nullptr) == 0) {
      SetApiLastError(handle, kApiErrorGeneralFailure);
      return 0;
    }
    tqdxdrv::AllCapsRecord* record = CollectAllCaps(handle, ApiGetCaps);
    CloseContextPrinter(context, printer);
    const int32_t answer = AllCapsRecordAnswer(record);
    if (answer == 0) FreeAllCaps(record);
    return answer;
  }
  return IsApiIdSupported(0, id) != 0 ? DispatchGetCaps(handle, id, buffer) : 0;
}

// ---------------------------------------------------------------- statuses

int32_t ApiSetStatus(DriverApiHandle handle, int32_t id, void* record, uint8_t* changed, int32_t mode) {
  const ApiHandleHold held(handle);
  if (held.context() == nullptr) return -1;
  if (id < 1 || IsApiIdSupported(1, static_cast<uint32_t>(id)) == 0) {
    SetApiLastError(handle, kApiErrorIdNotSupported);
    return -1;
  }
  return DispatchSetStatus(handle, id, record, changed, mode);
}

int32_t ApiGetStatus(DriverApiHandle handle, int32_t id, void* record, uint32_t version) {
  const ApiHandleHold held(handle);
  if (held.context() == nullptr) return -1;
  if (id < 1 || IsApiIdSupported(1, static_cast<uint32_t>(id)) == 0) {
    SetApiLastError(handle, kApiErrorIdNotSupported);
    return -1;
  }
  return DispatchGetStatus(handle, id, record, version);
}

// ---------------------------------------------------------------- DEVMODE and quality data

namespace {

// Both DEVMODE exports: the context's printer is open for the call.
int32_t ServeDevmodeExport(DriverApiHandle handle, uint32_t flags, uint8_t* buffer, const uint8_t* source,
                           bool extended) {
  const ApiHandleHold held(handle);
  DriverContext* context = held.context();
  if (context == nullptr) return -1;
  HANDLE printer = nullptr;
  if (OpenContextPrinter(context, &printer, nullptr) == 0) {
    SetApiLastError(handle, kApiErrorGeneralFailure);
    return -1;
  }
  const int32_t result =
      extended ? GetApiDevmodeEx(context, flags, buffer, source) : GetApiDevmode(context, flags, buffer);
  CloseContextPrinter(context, printer);
  return result;
}

}  // namespace

int32_t ApiGetDevmodeEx(DriverApiHandle handle, uint32_t flags, uint8_t* buffer, const uint8_t* source) {
  return ServeDevmodeExport(handle, flags, buffer, source, true);
}

int32_t ApiGetDevmode(DriverApiHandle handle, uint32_t flags, uint8_t* buffer) {
  return ServeDevmodeExport(handle, flags, buffer, nullptr, false);
}

int32_t ApiSaveQualityData(DriverApiHandle handle) {
  const ApiHandleHold held(handle);
  DriverContext* context = held.context();
  return context != nullptr ? SaveApiQualityData(context) : 0;
}

int32_t ApiRestoreQualityData(DriverApiHandle handle) {
  const ApiHandleHold held(handle);
  DriverContext* context = held.context();
  return context != nullptr ? RestoreApiQualityData(context) : 0;
}

// ---------------------------------------------------------------- context set-up

void RefreshLoadShareRows(DriverContext* context) {
  ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr) return;
  for (size_t i = 0; i < LoadShareValueTable.size(); ++i) {
    const int32_t value = LoadShareValueOfKind(LoadShareValueTable[i].kind);
    if (IsItemValueDisabled(items::tdmLoadShare, value, context) == 0) session->load_share_available[i] = 1;
  }
}

void SelectOsKind(DriverContext* context) {
  if (IsWin9xPlatform() != 0) {
    SetOSKind(context, IsWin98Platform() != 0 ? 3 : 0);
  } else {
    SetOSKind(context, IsOsVersion5OrLater() != 0 ? 2 : 1);
  }
}

#include "code64/ui64/entry/remote_config.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/store/ini_document.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_sections.h"
#include "code64/ui64/entry/refresh_gate.h"

namespace {

// The default data root in the form the DLL is handed it (unexpanded).
constexpr char16_t kDllDataRoot[] = u"%SystemDrive%\\_tqdx\\";
// The default data root's folder below the system drive.
constexpr char16_t kDefaultDataRootName[] = u"\\_tqdx";
// The feature-0 exchange's download folder inside the data root.
constexpr char16_t kNubrexFolder[] = u"tqdx";
constexpr char16_t kSystemDrivePrefix[] = u"%SYSTEMDRIVE%";
// A server source path that names the server printer's driver files; the
// size query then gets the server name.
constexpr char16_t kDriverPrefix[] = u"%%Driver%%";
constexpr char16_t kPresetRefreshValue[] = u"PresetRefresh";
constexpr UINT kBidiFlagAbsent = 7;
constexpr DWORD kOne = 1;
// A name or comment of a stored list copied as it stands.
constexpr DWORD kListTextChars = 1024;
// What the apply reads of a downloaded settings ini: the lists it copies
// fit many times over; sections and lines past these are ignored.
constexpr IniDocument::Bounds kDownloadedIniBounds{4096, 1u << 18};

const RemoteFileEntry kRemoteFiles[] = {
    {kBidiIniFileName, u"%SystemDrive%\\_tqdx\\", u"%SystemRoot%\\", u"%SystemRoot%\\", ApplyRemoteBidiIni},
};

std::u16string_view View(const WCHAR* text) {
  if (text == nullptr) return {};
  size_t length = 0;
  while (text[length] != 0) ++length;
  return {text, length};
}

// The text begins with the (ASCII) prefix, compared without regard to case.
bool StartsWithNoCase(const WCHAR* text, std::u16string_view prefix) {
  return StartsWithAsciiNoCase(View(text), prefix);
}

// The text in the ANSI code page, whole: false, and the output emptied, when
// it does not fit `capacity` bytes with its terminator or holds a character
// the code page does not have (the DLL would be given another name).
bool ToAnsiWhole(const WCHAR* text, char* output, size_t capacity) {
  std::memset(output, 0, capacity);
  if (text == nullptr) return false;
  BOOL defaulted = FALSE;
  const int written = WideCharToMultiByte(CP_ACP, 0, text, -1, output, static_cast<int>(capacity), nullptr, &defaulted);
  if (written <= 0 || defaulted) {
    std::memset(output, 0, capacity);
    return false;
  }
  return true;
}

bool Assign(WCHAR* buffer, size_t capacity, std::u16string_view text) {
  if (text.size() >= capacity) {
    if (capacity > 0) buffer[0] = 0;
    return false;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return true;
}

bool IsPlainFolder(const WCHAR* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// A link at the path or at any folder of it below the drive.
bool HasLinkBelowDrive(std::u16string_view path) {
  for (size_t at = path.find(u'\\', 3);; at = path.find(u'\\', at + 1)) {
    const std::u16string prefix(path.substr(0, at == std::u16string_view::npos ? path.size() : at));
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    if (at == std::u16string_view::npos) return false;
  }
}

// Writes a 4-byte state value; false, with the spooler's error as the
// thread's last error, when it was not written.
bool WriteStateValue(HANDLE printer, const WCHAR* name, DWORD value) {
  const DWORD error =
      SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_BINARY, reinterpret_cast<LPBYTE>(&value), sizeof value);
  if (error != ERROR_SUCCESS) SetLastError(error);
  return error == ERROR_SUCCESS;
}

// Moves both marks of a download to "applied": printer data "NubrexIni"
// first, then "NubrexFlg" of the downloaded copy. The marks move together
// or not at all: when either write fails (a caller that may not change
// the printer data), both stay at "downloaded", so that the next open
// with the rights applies the download again, and the answer is false
// with the failed write's error.
bool MarkDownloadApplied(HANDLE printer, const WCHAR* copy) {
  if (!WriteStateValue(printer, kNubrexIniValue, kRemoteFilesApplied)) return false;
  if (WriteIniString(kNubrexSection, kNubrexFlagKey, u"2", copy)) return true;
  const DWORD error = GetLastError();
  WriteStateValue(printer, kNubrexIniValue, kRemoteFilesDownloaded);
  SetLastError(error);
  return false;
}

// The data root is the system drive's "_tqdx", the folder the DLL's
// %SystemDrive%\_tqdx destinations name.
bool UsesDefaultDataRoot(DriverContext* context, WCHAR (&root)[MAX_PATH]) {
  WCHAR system[MAX_PATH] = {};
  if (GetDataRootFolder(root, MAX_PATH, context) == 0 || !GetSystemFolder(system, MAX_PATH) ||
      !IsDriveQualifiedPath(system)) {
    return false;
  }
  const std::u16string expected = std::u16string(View(system).substr(0, 2)) + kDefaultDataRootName;
  return lstrcmpiW(root, expected.c_str()) == 0;
}

// The name of the context's printer's download folder.
bool CleanedPrinterName(DriverContext* context, WCHAR (&name)[MAX_PATH]) {
  return CleanPrinterFolderName(GetPrinterName(context), name, MAX_PATH);
}

// Creates a folder below the data root (the root first); false unless both
// are folders and neither is a link.
bool CreateDataRootSubfolder(const WCHAR* root, const WCHAR* name, WCHAR (&folder)[MAX_PATH]) {
  if (!CreateFolder(root) || !IsPlainFolder(root)) return false;
  if (!Assign(folder, MAX_PATH, std::u16string(View(root)) + u"\\" + std::u16string(View(name)))) return false;
  return CreateFolder(folder) && IsPlainFolder(folder);
}

// <data root>\<cleaned printer name>: the feature-7 download folder.
bool CreatePrinterWorkFolder(const WCHAR* root, const WCHAR* cleaned, WCHAR (&folder)[MAX_PATH]) {
  return CreateDataRootSubfolder(root, cleaned, folder);
}

// <data root>\tqdx: the feature-0 download folder.
bool CreateRemoteDownloadFolder(const WCHAR* root, WCHAR (&folder)[MAX_PATH]) {
  return CreateDataRootSubfolder(root, kNubrexFolder, folder);
}

// The local copy of a downloaded file in a download folder.
bool LocalCopyPath(const WCHAR* folder, const WCHAR* file, WCHAR (&path)[MAX_PATH]) {
  return Assign(path, MAX_PATH, std::u16string(View(folder)) + u"\\" + std::u16string(View(file)));
}

// The file name of the printer's settings ini (a plain name), or null.
const WCHAR* SettingsIniFileName(DriverContext* context) {
  const WCHAR* ini = GetSettingsIniPath(context);
  const std::u16string_view view = View(ini);
  const size_t cut = view.rfind(u'\\');
  if (cut == std::u16string_view::npos) return nullptr;
  const WCHAR* name = ini + cut + 1;
  return IsPlainRemoteFileName(name) ? name : nullptr;
}

// The downloaded copy of the server's settings ini:
// <data root>\<cleaned printer name>\<the settings ini's file name>.
bool DownloadedSettingsIniPath(DriverContext* context, const WCHAR* root, WCHAR (&path)[MAX_PATH]) {
  WCHAR cleaned[MAX_PATH] = {};
  const WCHAR* ini_name = SettingsIniFileName(context);
  if (ini_name == nullptr || !CleanedPrinterName(context, cleaned)) return false;
  return Assign(path, MAX_PATH,
                std::u16string(View(root)) + u"\\" + std::u16string(View(cleaned)) + u"\\" +
                    std::u16string(View(ini_name)));
}

// The server folder of a table row by the server's system.
const char16_t* SourceFolder(const RemoteFileEntry& row, const OSVERSIONINFOW& server_os) {
  if (server_os.dwMajorVersion > 4) return row.folder_os5;
  if (server_os.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return row.folder_win9x;
  return row.folder_nt;
}

// The printer-interface DLL's file in the driver directory.
bool InterfaceDllPath(DriverContext* context, WCHAR (&path)[MAX_PATH]) {
  auto* driver = static_cast<DRIVER_INFO_2W*>(GetDriverBuffer(context->printer, 2));
  if (driver == nullptr) return false;
  const WCHAR* name = FindFileNamePart(driver->pConfigFile);
  const bool ok = name != nullptr && name[0] != 0 &&
                  Assign(path, MAX_PATH, std::u16string(View(GetDriverDirectory(context))) + std::u16string(View(name)));
  HeapFree(GetProcessHeap(), 0, driver);
  return ok;
}

// One exchange's link record: disconnected, unloaded and freed on every
// path out of the exchange, in that order.
class LinkHolder {
 public:
  LinkHolder()
      : link_(static_cast<RemoteConfigLink*>(
            HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(RemoteConfigLink)))) {}
  ~LinkHolder() {
    if (link_ == nullptr) return;
    Disconnect();
    UnloadRemoteConfigLink(link_);
    HeapFree(GetProcessHeap(), 0, link_);
  }
  LinkHolder(const LinkHolder&) = delete;
  LinkHolder& operator=(const LinkHolder&) = delete;

  RemoteConfigLink* get() const { return link_; }
  // ZXPrintConfigDisConnect when a connection is open; its answer (0 when
  // there was none).
  DWORD Disconnect() {
    if (link_ == nullptr || link_->connection == nullptr || link_->disconnect == nullptr) return 0;
    const DWORD answer = link_->disconnect(link_->connection, link_->connection_information, link_->server_type);
    link_->connection = nullptr;
    return answer;
  }

 private:
  RemoteConfigLink* link_;
};

// Loads the model's DLL and looks its functions up; the feature-0 link
// leaves the three functions it never calls unresolved.
bool LoadLink(RemoteConfigLink* link, bool all_functions) {
  if (link == nullptr) return false;
  std::memset(link, 0, sizeof *link);
  WCHAR path[MAX_PATH] = {};
  if (!GetRemoteConfigDllPath(path, MAX_PATH)) return false;
  HMODULE module = LoadLibraryW(path);
  if (module == nullptr) return false;
  FARPROC procs[kRemoteConfigFunctionCount] = {};
  bool resolved = true;
  for (int i = 0; i < kRemoteConfigFunctionCount; ++i) {
    const bool nubrex_unused = i == 6 || i == 7 || i == 11;  // ZXSetDevmode, ZXSaveDevmodeClear, ...ConnectEx
    if (!all_functions && nubrex_unused) continue;
    procs[i] = GetProcAddress(module, kRemoteConfigFunctionNames[i]);
    if (procs[i] == nullptr) resolved = false;
  }
  if (!resolved) {
    FreeLibrary(module);
    return false;
  }
  using standin::ProcAs;
  link->reg_file_get_size = ProcAs<ZXRegFileGetSizeFn>(procs[0]);
  link->reg_file_get_data = ProcAs<ZXRegFileGetDataFn>(procs[1]);
  link->get_printer_data = ProcAs<ZXGetPrinterDataFn>(procs[2]);
  link->get_printer_data_size = ProcAs<ZXGetPrinterDataSizeFn>(procs[3]);
  link->devmode = ProcAs<ZXDevmodeFn>(procs[4]);
  link->devmode_size = ProcAs<ZXDevmodeSizeFn>(procs[5]);
  link->set_devmode = ProcAs<ZXSetDevmodeFn>(procs[6]);
  link->save_devmode_clear = ProcAs<ZXSaveDevmodeClearFn>(procs[7]);
  link->get_data_file = ProcAs<ZXGetDataFileFn>(procs[8]);
  link->disconnect = ProcAs<ZXPrintConfigDisConnectFn>(procs[9]);
  link->connect = ProcAs<ZXPrintConfigConnectFn>(procs[10]);
  link->connect_ex = ProcAs<ZXPrintConfigConnectExFn>(procs[11]);
  link->save_information_clear = ProcAs<ZXSaveInformationClearFn>(procs[12]);
  link->client_os_type = ProcAs<ZXClientOSTypeFn>(procs[13]);
  link->get_server_type = ProcAs<ZXGetServerTypeFn>(procs[14]);
  link->module = module;
  return true;
}

// ZXGetServerType: the server's type (low byte) and name, the name kept
// terminated whatever the DLL wrote.
uint8_t AskServerType(RemoteConfigLink* link, DriverContext* context) {
  const DWORD answer = link->get_server_type(GetPrinterName(context), kRemoteServerNameBytes, kRemoteServerInfoBytes,
                                             link->server_name, link->server_information);
  link->server_name[MAX_PATH - 1] = 0;
  link->server_type = static_cast<uint8_t>(answer & 0xFF);
  return link->server_type;
}

// The first steps of the download exchanges and of the clearing: the type
// (19 is cleared as 17 and then refused, only 17 and 18 go on), the server
// name in 8-bit text and the clearing of the server's information. True to
// go on.
bool IdentifyServer(RemoteConfigLink* link, DriverContext* context) {
  uint8_t type = AskServerType(link, context);
  const bool stop_after_clearing = type == kRemoteServerCleared;
  if (stop_after_clearing) type = kRemoteServerClient;
  link->server_type = type;
  if (type != kRemoteServerClient && type != kRemoteServerHost) return false;
  if (!ToAnsiWhole(link->server_name, link->server_name_ansi, MAX_PATH)) return false;
  if (link->save_information_clear(GetPrinterName(context), type) != 0) return false;
  return !stop_after_clearing;
}

bool AskServerOs(RemoteConfigLink* link) {
  link->server_os = OSVERSIONINFOW{};
  link->server_os.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  return link->client_os_type(link->connection, link->server_type, &link->server_os) == 0;
}

// Every storage-class-2 printer-data field through the link (the load's
// own result is not looked at), then the one-time preset refresh is marked.
void LoadRemotePrinterData(RemoteConfigLink* link, DriverContext* context) {
  LoadPrinterDataFields(context->printer, context, kStorageClassDevice, kLoadPassRemote, link);
  SetPrinterDataValue(context->printer, &kOne, sizeof kOne, kPresetRefreshValue);
  WriteIniString(GetPrinterSectionName(context), kPresetRefreshValue, u"1", GetSettingsIniPath(context));
}

// The count key of a list in a section, bounded by the list's limit.
int32_t BoundedCount(const WCHAR* section, const WCHAR* key, const WCHAR* file, int32_t bound) {
  const auto count = static_cast<int32_t>(ReadIniInt(section, key, 0, file));
  if (count < 0) return 0;
  return count > bound ? bound : count;
}

// A key's value that fits the buffer whole; false for one that may have
// been cut.
bool ReadWholeValue(const WCHAR* section, const WCHAR* key, const WCHAR* file, WCHAR* buffer, DWORD chars) {
  const DWORD length = ReadIniString(section, key, u"", buffer, chars, file);
  return length + 1 < chars;
}

std::u16string IndexedKey(const char16_t* prefix, int32_t index, const char16_t* suffix = u"") {
  return std::u16string(prefix) + DecimalText(index) + suffix;
}

// A stored list of the server printer's section (the presets or the
// quality sets).
struct ServerList {
  const char16_t* count_key;
  const char16_t* prefix;
  int32_t bound;
};
constexpr ServerList kServerPresets{u"Count", u"PresetList", kPresetMaxCount};
constexpr ServerList kServerQualities{u"QualityCount", u"QualityList", kStoredListLimit};

// The file-name tail of a listed server path: the text after its last "\"
// when there is one and it is a plain file name.
bool ListedFileName(const WCHAR* value, std::u16string* name) {
  const std::u16string_view view = View(value);
  const size_t cut = view.rfind(u'\\');
  if (cut == std::u16string_view::npos) return false;
  *name = std::u16string(view.substr(cut + 1));
  return IsPlainRemoteFileName(name->c_str());
}

// Downloads every file a list of the settings-ini copy names into the DLL's
// download folder; the first failure (a value without "\", a name that is
// not plain, a refused download) fails the list.
bool DownloadListedFiles(RemoteConfigLink* link, const WCHAR* copy, const ServerList& list,
                         const std::u16string& dll_folder) {
  const int32_t count = BoundedCount(link->server_name, list.count_key, copy, list.bound);
  for (int32_t index = 0; index < count; ++index) {
    WCHAR value[MAX_PATH] = {};
    std::u16string name;
    if (!ReadWholeValue(link->server_name, IndexedKey(list.prefix, index).c_str(), copy, value, MAX_PATH) ||
        !ListedFileName(value, &name)) {
      return false;
    }
    const std::u16string destination = dll_folder + name;
    if (DownloadRemoteFile(link, value, destination.c_str(), name.c_str()) == 0) return false;
  }
  return true;
}

// Hands each table row's downloaded copy in the folder to its handler,
// stopping at the first that answers 0.
void ApplyDownloadedFiles(RemoteConfigLink* link, DriverContext* context, const WCHAR* folder) {
  for (const RemoteFileEntry& row : kRemoteFiles) {
    WCHAR path[MAX_PATH] = {};
    if (!LocalCopyPath(folder, row.file_name, path) || row.apply(path, link, context) == 0) return;
  }
}

// The feature-7 download exchange.
int32_t FetchRemoteConfiguration(DriverContext* context) {
  WCHAR root[MAX_PATH] = {};
  if (!UsesDefaultDataRoot(context, root)) return 0;
  LinkHolder holder;
  RemoteConfigLink* link = holder.get();
  if (link == nullptr || !LoadRemoteConfigLink(link, context) || !IdentifyServer(link, context)) return 0;
  DWORD spare = 0;
  if (link->connect_ex(link->server_type, &link->connection, link->connection_information, link->server_information,
                       &spare) != 0 ||
      link->connection == nullptr || !AskServerOs(link)) {
    return 0;
  }
  if (DownloadRemoteSettingFiles(link, context) == 0) return 0;
  LoadRemotePrinterData(link, context);
  // Only this exchange counts a refused disconnect as a failure.
  if (holder.Disconnect() != 0) return 0;
  WCHAR interface_dll[MAX_PATH] = {};
  if (!InterfaceDllPath(context, interface_dll) ||
      link->set_devmode(link->server_type, GetPrinterName(context), interface_dll, kRemoteSetDevmodeFunction, 0, 0) !=
          0) {
    return 0;
  }
  WCHAR copy[MAX_PATH] = {};
  if (!DownloadedSettingsIniPath(context, root, copy)) return 0;
  return WriteIniString(kNubrexSection, kNubrexFlagKey, u"1", copy) != FALSE ? 1 : 0;
}

// The feature-0 download exchange: only the file table's rows, into
// <data root>\tqdx, applied at once.
int32_t DownloadNubrexSettings(DriverContext* context) {
  WCHAR root[MAX_PATH] = {};
  if (!UsesDefaultDataRoot(context, root)) return 0;
  LinkHolder holder;
  RemoteConfigLink* link = holder.get();
  if (link == nullptr || !LoadNubrexLink(link, context) || !IdentifyServer(link, context)) return 0;
  if (link->connect(link->server_type, &link->connection, link->connection_information) != 0 ||
      link->connection == nullptr || !AskServerOs(link)) {
    return 0;
  }
  WCHAR folder[MAX_PATH] = {};
  if (!CreateRemoteDownloadFolder(root, folder)) return 0;
  const std::u16string dll_folder = std::u16string(kDllDataRoot) + kNubrexFolder + u"\\";
  for (const RemoteFileEntry& row : kRemoteFiles) {
    const std::u16string source = std::u16string(SourceFolder(row, link->server_os)) + row.file_name;
    const std::u16string destination = dll_folder + row.file_name;
    if (DownloadRemoteFile(link, source.c_str(), destination.c_str(), row.file_name) == 0) return 0;
  }
  LoadRemotePrinterData(link, context);
  holder.Disconnect();
  ApplyDownloadedFiles(link, context, folder);
  return 1;
}

// The list entries of the settings-ini copy as the printer's settings ini
// will hold them: each path re-rooted into the data root. False when an
// entry has no plain file name or its new path does not fit.
struct ListEntryCopy {
  std::u16string path;
  std::u16string name;     // "...Name"
  std::u16string comment;  // "...Comment" (presets only)
};
bool ReadServerListForApply(RemoteConfigLink* link, const WCHAR* copy, const WCHAR* root, const ServerList& list,
                            std::vector<ListEntryCopy>* entries) {
  const int32_t count = BoundedCount(link->server_name, list.count_key, copy, list.bound);
  for (int32_t index = 0; index < count; ++index) {
    WCHAR value[MAX_PATH] = {};
    std::u16string name;
    if (!ReadWholeValue(link->server_name, IndexedKey(list.prefix, index).c_str(), copy, value, MAX_PATH) ||
        !ListedFileName(value, &name)) {
      return false;
    }
    ListEntryCopy entry;
    entry.path = std::u16string(View(root)) + u"\\" + name;
    if (entry.path.size() >= MAX_PATH) return false;
    std::vector<WCHAR> text(kListTextChars, 0);
    ReadIniString(link->server_name, IndexedKey(list.prefix, index, u"Name").c_str(), u"", text.data(),
                  kListTextChars, copy);
    entry.name = text.data();
    if (&list == &kServerPresets) {
      ReadIniString(link->server_name, IndexedKey(list.prefix, index, u"Comment").c_str(), u"", text.data(),
                    kListTextChars, copy);
      entry.comment = text.data();
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// The list's entries into the printer's section of the settings ini held
// in memory.
void WriteListEntries(DriverContext* context, IniDocument& ini, const ServerList& list,
                      const std::vector<ListEntryCopy>& entries) {
  const std::u16string_view section = View(GetPrinterSectionName(context));
  if (section.empty()) return;
  ini.Write(section, list.count_key, DecimalText(static_cast<int64_t>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    ini.Write(section, IndexedKey(list.prefix, index), entries[i].path);
    ini.Write(section, IndexedKey(list.prefix, index, u"Name"), entries[i].name);
    if (&list == &kServerPresets) ini.Write(section, IndexedKey(list.prefix, index, u"Comment"), entries[i].comment);
  }
}

// Loads each listed file's downloaded copy (its server-named section) and
// saves it as the printer's own file of that entry. An entry whose copy is
// missing or does not load is not saved: the working settings of the
// moment are not the server's.
void TakeListedFiles(DriverContext* context, RemoteConfigLink* link, const WCHAR* download_folder,
                     const ServerList& list, int32_t count, uint32_t load_flags,
                     int32_t (*save)(DriverContext*, int32_t)) {
  if (!PushDevmodeHistory(context)) return;
  for (int32_t index = 0; index < count; ++index) {
    WCHAR value[MAX_PATH] = {};
    std::u16string name;
    if (!ReadWholeValue(GetPrinterSectionName(context), IndexedKey(list.prefix, index).c_str(),
                        GetSettingsIniPath(context), value, MAX_PATH)) {
      continue;
    }
    const std::u16string_view view = View(value);
    const size_t cut = view.rfind(u'\\');
    name = std::u16string(cut == std::u16string_view::npos ? view : view.substr(cut + 1));
    WCHAR path[MAX_PATH] = {};
    // A file the server did not have never came.
    if (!IsPlainRemoteFileName(name.c_str()) || !LocalCopyPath(download_folder, name.c_str(), path) ||
        !IsFilePresent(path)) {
      continue;
    }
    int32_t loaded = 0;
    {
      ScopedSectionName section(context, link->server_name);
      loaded = LoadSettingFile(context->printer, path, load_flags, context);
    }
    if (loaded != 0) save(context, index);
  }
  RestoreDevmodeHistory(context, 1);
}

int32_t SyncByFeature(DriverContext* context, int32_t feature) {
  if (feature == kFeatureRemoteSyncSecond) return SyncZxbidiSettings(context);
  if (feature == kFeatureRemoteSync) return SyncNubrexSettings(context);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- the link

bool LoadRemoteConfigLink(RemoteConfigLink* link, DriverContext* /*context*/) { return LoadLink(link, true); }

bool LoadNubrexLink(RemoteConfigLink* link, DriverContext* /*context*/) { return LoadLink(link, false); }

void UnloadRemoteConfigLink(RemoteConfigLink* link) {
  if (link == nullptr || link->module == nullptr) return;
  FreeLibrary(link->module);
  link->module = nullptr;
}

const RemoteFileEntry* GetRemoteFileTable(size_t* count) {
  if (count != nullptr) *count = sizeof kRemoteFiles / sizeof kRemoteFiles[0];
  return kRemoteFiles;
}

// ---------------------------------------------------------------- state

// ---------------------------------------------------------------- operations

namespace {

// One sync of either link: nothing while remote configuration is off, done
// once connected; otherwise the download, then the connection noted (and,
// for the link that downloads the files, that they wait to be applied).
int32_t SyncRemoteSettings(DriverContext* context, int32_t (*download)(DriverContext*), bool notes_files) {
  switch (GetRemoteConfigState(context)) {
    case kRemoteConfigOff:
      return 0;
    case kRemoteConfigConnected:
      return 1;
    default:
      break;
  }
  if (download(context) == 0) return 0;
  WriteStateValue(context->printer, kNubrexConnectionValue, 1);
  if (notes_files) WriteStateValue(context->printer, kNubrexIniValue, kRemoteFilesDownloaded);
  return 1;
}

}  // namespace

int32_t SyncZxbidiSettings(DriverContext* context) {
  return SyncRemoteSettings(context, &FetchRemoteConfiguration, true);
}

int32_t SyncNubrexSettings(DriverContext* context) { return SyncRemoteSettings(context, &DownloadNubrexSettings, false); }

int32_t ClearRemoteServerInformation(DriverContext* context) {
  if (context == nullptr) return 0;
  LinkHolder holder;
  RemoteConfigLink* link = holder.get();
  return link != nullptr && LoadRemoteConfigLink(link, context) && IdentifyServer(link, context) ? 1 : 0;
}

int32_t FetchRemoteDevmode(DriverContext* context, uint8_t* buffer, uint32_t size, uint8_t* server_type) {
  if (context == nullptr || buffer == nullptr || IsRemoteConfigAvailable(context) == 0) return 0;
  LinkHolder holder;
  RemoteConfigLink* link = holder.get();
  if (link == nullptr || !LoadRemoteConfigLink(link, context)) return 0;
  const uint8_t type = AskServerType(link, context);
  if (server_type != nullptr) *server_type = type;
  if (type != kRemoteServerHost || !ToAnsiWhole(link->server_name, link->server_name_ansi, MAX_PATH)) return 0;
  DWORD spare = 0;
  if (link->connect_ex(type, &link->connection, link->connection_information, link->server_information, &spare) != 0 ||
      link->connection == nullptr) {
    return 0;
  }
  DWORD devmode_size = 0;
  if (link->devmode_size(link->connection, type, link->server_name_ansi, &devmode_size) != 0 ||
      devmode_size != GetDevmodeSize() || devmode_size > size) {
    return 0;
  }
  return link->devmode(link->connection, type, link->server_name_ansi, devmode_size, buffer) == 0 ? 1 : 0;
}

int32_t ApplyRemoteConfiguration(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 0;
  // Nothing is taken unless a download waits to be applied; only then is
  // the user's copy of the settings brought up to date first.
  DWORD downloaded = 0;
  if (GetRemoteConfigState(context) != kRemoteConfigConnected ||
      !ReadRemoteStateValue(context->printer, kNubrexIniValue, &downloaded) || downloaded != kRemoteFilesDownloaded) {
    return 0;
  }
  int32_t code = 0;
  if (CompareUserSettingsStamp(context->printer, &code) == 0) return 0;
  if (code == kStampNewCopy || code == kStampNoShared) {
    if (RefreshPrinterSetup(context->printer, 0, nullptr) != 1) return 0;
  } else if (code != kStampCurrent) {
    return 0;
  }
  WCHAR root[MAX_PATH] = {};
  WCHAR copy[MAX_PATH] = {};
  WCHAR cleaned[MAX_PATH] = {};
  WCHAR folder[MAX_PATH] = {};
  if (!UsesDefaultDataRoot(context, root) || !DownloadedSettingsIniPath(context, root, copy) ||
      !CleanedPrinterName(context, cleaned) || !LocalCopyPath(root, cleaned, folder)) {
    return 0;
  }

  LinkHolder holder;
  RemoteConfigLink* link = holder.get();
  if (link == nullptr || !LoadRemoteConfigLink(link, context)) return 0;
  AskServerType(link, context);
  if (!ToAnsiWhole(link->server_name, link->server_name_ansi, MAX_PATH)) return 0;
  if (ReadIniInt(kNubrexSection, kNubrexFlagKey, 0, copy) != kRemoteFilesDownloaded) return 0;
  // A caller that could not record the apply (a printer handle without
  // the right to change printer data) does not apply: rewriting the mark
  // it holds tells before anything changes.
  if (!WriteStateValue(context->printer, kNubrexIniValue, kRemoteFilesDownloaded)) return 0;
  if (ApplyRemoteSettingsIni(link, context) == 0) return 0;
  ApplyDownloadedFiles(link, context, folder);
  return MarkDownloadApplied(context->printer, copy) ? 1 : 0;
}

int32_t FetchRemotePrinterDataValue(HANDLE printer, const WCHAR* value_name, DWORD* type, uint8_t* data,
                                    DWORD expected_size, DWORD* size, DWORD registry_type, void* remote_link) {
  auto* link = static_cast<RemoteConfigLink*>(remote_link);
  if (link == nullptr || link->connection == nullptr || value_name == nullptr || data == nullptr ||
      expected_size == 0) {
    return 0;
  }
  if (!Assign(link->source, MAX_PATH, u"PrinterDriverData") ||
      !ToAnsiWhole(link->source, link->source_ansi, MAX_PATH) ||
      !ToAnsiWhole(value_name, link->destination_ansi, MAX_PATH)) {
    return 0;
  }
  DWORD server_size = 0;
  if (link->get_printer_data_size(link->connection, link->server_type, link->server_name_ansi, link->source_ansi,
                                  link->destination_ansi, &server_size) != 0) {
    return 0;
  }
  // The size is compared before anything is allocated: a server naming
  // any other size gets nothing taken.
  if (server_size != expected_size) return 0;
  auto* bytes = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, server_size));
  if (bytes == nullptr) return 0;
  int32_t taken = 0;
  if (link->get_printer_data(link->connection, link->server_type, link->server_name_ansi, link->source_ansi,
                             link->destination_ansi, server_size, bytes) == 0) {
    SetPrinterDataW(printer, const_cast<LPWSTR>(value_name), registry_type, bytes, server_size);
    if (type != nullptr) *type = registry_type;
    std::memcpy(data, bytes, server_size);
    if (size != nullptr) *size = server_size;
    taken = 1;
  }
  HeapFree(GetProcessHeap(), 0, bytes);
  return taken;
}

// ---------------------------------------------------------------- steps

int32_t DownloadRemoteFile(RemoteConfigLink* link, const WCHAR* source, const WCHAR* destination,
                           const WCHAR* file_name) {
  if (link == nullptr || link->connection == nullptr) return 0;
  if (!CopyTextTerminated(link->source, MAX_PATH, source) ||
      !CopyTextTerminated(link->destination, MAX_PATH, destination) ||
      !ToAnsiWhole(link->source, link->source_ansi, MAX_PATH) ||
      !ToAnsiWhole(link->destination, link->destination_ansi, MAX_PATH)) {
    return 0;
  }
  const char* server_name = StartsWithNoCase(link->source, kDriverPrefix) ? link->server_name_ansi : nullptr;
  DWORD size = 0;
  if (link->reg_file_get_size(link->connection, link->server_type, link->source_ansi, 1, server_name, &size) != 0) {
    return 0;
  }
  if (size > 0) {
    return link->get_data_file(link->connection, link->server_type, link->source_ansi, link->destination_ansi, 0, 0,
                               size) == 0
               ? 1
               : 0;
  }
  // The server has no state file: an empty one takes its place, and its
  // handler then clears the printer's state. Whatever came of it, the
  // download went through.
  if (StartsWithNoCase(file_name, kBidiIniFileName)) CreateEmptyLocalFile(link->destination);
  return 1;
}

int32_t CreateEmptyLocalFile(const WCHAR* path) {
  if (!StartsWithNoCase(path, kSystemDrivePrefix)) return 0;
  WCHAR expanded[MAX_PATH] = {};
  if (!CopyTextTerminated(expanded, MAX_PATH, path) || ExpandSystemPathPrefix(expanded, MAX_PATH, nullptr) == 0 ||
      !IsDriveQualifiedPath(expanded) || HasLinkBelowDrive(View(expanded))) {
    return 0;
  }
  SetFileAttributesW(expanded, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(expanded);
  // Made new: a name that appeared since (a link planted in the
  // everyone-writable folder) is not opened.
  HANDLE file = CreateFileW(expanded, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

int32_t DownloadRemoteSettingFiles(RemoteConfigLink* link, DriverContext* context) {
  if (link == nullptr || context == nullptr) return 0;
  WCHAR root[MAX_PATH] = {};
  WCHAR cleaned[MAX_PATH] = {};
  WCHAR folder[MAX_PATH] = {};
  if (GetDataRootFolder(root, MAX_PATH, context) == 0 || !CleanedPrinterName(context, cleaned) ||
      !CreatePrinterWorkFolder(root, cleaned, folder)) {
    return 0;
  }
  const std::u16string dll_folder = std::u16string(kDllDataRoot) + std::u16string(View(cleaned)) + u"\\";
  for (const RemoteFileEntry& row : kRemoteFiles) {
    const std::u16string source = std::u16string(SourceFolder(row, link->server_os)) + row.file_name;
    const std::u16string destination = dll_folder + row.file_name;
    if (DownloadRemoteFile(link, source.c_str(), destination.c_str(), row.file_name) == 0) return 0;
  }

  // The server's settings ini, named as the printer's own, from the folder
  // of the state file's row.
  const WCHAR* ini_name = SettingsIniFileName(context);
  WCHAR copy[MAX_PATH] = {};
  if (ini_name == nullptr || !LocalCopyPath(folder, ini_name, copy)) return 0;
  const std::u16string source = std::u16string(SourceFolder(kRemoteFiles[0], link->server_os)) + ini_name;
  const std::u16string destination = dll_folder + ini_name;
  if (DownloadRemoteFile(link, source.c_str(), destination.c_str(), ini_name) == 0) return 0;

  return DownloadListedFiles(link, copy, kServerPresets, dll_folder) &&
                 DownloadListedFiles(link, copy, kServerQualities, dll_folder)
             ? 1
             : 0;
}

int32_t ApplyRemoteSettingsIni(RemoteConfigLink* link, DriverContext* context) {
  if (link == nullptr || context == nullptr) return 0;
  const WCHAR* ini = GetSettingsIniPath(context);
  WCHAR root[MAX_PATH] = {};
  WCHAR own[MAX_PATH] = {};
  WCHAR copy[MAX_PATH] = {};
  WCHAR cleaned[MAX_PATH] = {};
  WCHAR folder[MAX_PATH] = {};
  if (!IsDriveQualifiedPath(ini) || GetDataRootFolder(root, MAX_PATH, context) == 0 ||
      !DownloadedSettingsIniPath(context, root, copy) || !CleanedPrinterName(context, cleaned) ||
      !LocalCopyPath(root, cleaned, folder)) {
    return 0;
  }
  // The data root's own settings ini is the administrator's: a server's
  // settings are taken only into a user's copy.
  if (BuildDataRootPath(own, MAX_PATH, FindFileNamePart(ini), context)[0] != 0 && lstrcmpiW(own, ini) == 0) return 0;

  // Every listed name is looked at before anything is written.
  std::vector<ListEntryCopy> presets;
  std::vector<ListEntryCopy> qualities;
  if (!ReadServerListForApply(link, copy, root, kServerPresets, &presets) ||
      !ReadServerListForApply(link, copy, root, kServerQualities, &qualities)) {
    return 0;
  }
  {
    // The settings ini takes the stored lists and both lists' entries in
    // memory and is written once.
    DriverMutexLock lock(context);
    IniDocument target;
    IniDocument downloaded;
    if (!target.Load(ini) || !downloaded.Load(copy, kDownloadedIniBounds)) return 0;
    CopyCustomSizesAndStamps(target, downloaded, copy, context);
    WriteListEntries(context, target, kServerPresets, presets);
    WriteListEntries(context, target, kServerQualities, qualities);
    if (!target.Save(ini)) return 0;
  }
  TakeListedFiles(context, link, folder, kServerPresets, GetPresetCount(context), kSettingNoMessage | kSettingPresetItems,
                  SavePresetFileByIndex);
  TakeListedFiles(context, link, folder, kServerQualities, GetQualityCount(context), kSettingQualityItems,
                  SaveQualityFileByIndex);
  return 1;
}

int32_t ApplyRemoteBidiIni(const WCHAR* path, RemoteConfigLink* link, DriverContext* context) {
  if (path == nullptr || link == nullptr || context == nullptr || context->state == nullptr) return 0;
  if (ReadIniInt(link->server_name, kBidiFlagValue, kBidiFlagAbsent, path) == kBidiFlagAbsent) {
    ClearBidiIniSection(context);
    return 1;
  }
  {
    ScopedSectionName section(context, link->server_name);
    LoadBidiIniDataFromFile(context, path);
  }
  SaveBidiIniData(context);
  SetPrinterDataValue(context->printer, &kOne, sizeof kOne, kPresetRefreshValue);
  WriteIniString(GetPrinterSectionName(context), kPresetRefreshValue, u"1", GetSettingsIniPath(context));
  return 1;
}

bool IsPlainRemoteFileName(const WCHAR* name) {
  const std::u16string_view view = View(name);
  if (view.empty() || view.size() >= MAX_PATH || view.find(u"..") != std::u16string_view::npos) return false;
  for (const WCHAR c : view) {
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  }
  return view.back() != u'.' && view.back() != u' ';
}

// ---------------------------------------------------------------- registration

void RegisterRemoteConfigHandlers() { SetRemoteConfigHandlers(&SyncByFeature, &FetchRemotePrinterDataValue); }

void UnregisterRemoteConfigHandlers() { SetRemoteConfigHandlers(nullptr, nullptr); }

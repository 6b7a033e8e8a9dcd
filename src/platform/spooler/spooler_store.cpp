// Persistence of the stand-in spooler. Below StateFolder("spool"):
//   .lock                                   the spooler's cross-process lock
//   printers/<name>/printer                 the printer's record (value file)
//   printers/<name>/data                    its printer data (value file)
//   printers/<name>/jobs/                   its print jobs (spooler_jobs.cpp)
//   drivers/<environment folder>/<name>     a driver's record (value file)
//   changes                                 the change counts of the
//                                           change notifications
//                                           (spooler_changes.cpp)
// A printer exists when its record exists; a folder without a record is
// the leftover of an interrupted call and is ignored. Folders are created by
// the calls that write into them; reads take a missing folder as empty.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/base/file_stamp.h"
#include "platform/base/file_watch.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler_internal.h"

namespace standin::spool {
namespace {

constexpr size_t kMaxFolderName = 200;  // bytes; host names end at 255
constexpr size_t kMaxRecordBytes = size_t{1} << 30;

constexpr Environment kEnvironments[] = {
    {u"Windows x64", u"x64"},   {u"Windows NT x86", u"W32X86"}, {u"Windows ARM64", u"ARM64"},
    {u"Windows IA64", u"IA64"}, {u"Windows 4.0", u"WIN40"},
};

std::string SpoolFolder() { return MachineRoot() + "/spool"; }

std::string DriversFolder(const Environment& environment) {
  return SpoolFolder() + "/drivers/" + Utf16ToUtf8(environment.folder);
}

// The last record files read, with the records they gave: every call reads
// its printer's record, many the driver's too. A kept record answers
// without a read while its file keeps the stamp it had when it was read,
// once the file had settled by then (FileStamp) or while the watch set on
// the file before it was read has heard of no change (FileWatch); a file
// changed more recently is read again, and parsed again only when its text
// changed.
// Keyed by the file's host path.
template <typename Record>
class ParsedRecords {
 public:
  // The record of the file as it is now: false when the file cannot be
  // read or `parse(text, record)` refuses its text.
  template <typename Parse>
  bool Load(const std::string& path, Record& record, Parse parse) {
    const int64_t now = NowNanoseconds();
    bool stamped = false;
    FileStamp stamp;
    {
      std::lock_guard lock(mutex_);
      const Entry* kept = Find(path);
      // A record read while its file was still changing is read again, with
      // no look at the stamp, until that change has settled, unless the
      // watch set on the file before it was read has heard of no change:
      // otherwise only the read tells whether the file changed once more.
      const bool quiet = kept != nullptr && IsQuiet(kept->watch);
      if (kept == nullptr || kept->settled || quiet || StampSettled(kept->stamp, now)) {
        struct stat st {};
        stamped = stat(path.c_str(), &st) == 0;
        if (stamped) stamp = StampOf(st);
        if (stamped && kept != nullptr && (kept->settled || quiet) && kept->stamp == stamp) {
          record = kept->record;
          return true;
        }
      }
    }
    std::string text;
    struct stat opened {};
    FileWatch watch;
    if (!ReadWatchedFile(path, kMaxRecordBytes, text, opened, watch)) return false;
    std::lock_guard lock(mutex_);
    Entry* kept = Find(path);
    if (kept != nullptr && kept->text == text) {
      record = kept->record;
    } else {
      if (!parse(text, record)) {
        DropFileWatch(watch);
        return false;
      }
      if (kept == nullptr) {
        if (entries_.size() == kKept) {
          DropFileWatch(entries_.front().watch);
          entries_.erase(entries_.begin());
        }
        kept = &entries_.emplace_back();
        kept->path = path;
      }
      kept->text = std::move(text);
      kept->record = record;
    }
    // The stamp was taken once the watch was set and before the read: a
    // change after it gives the file another stamp or is heard by the watch,
    // so the text is never trusted beyond what was read.
    DropFileWatch(kept->watch);
    kept->watch = watch;
    kept->stamp = StampOf(opened);
    kept->settled = StampSettled(kept->stamp, now);
    return true;
  }

 private:
  static constexpr size_t kKept = 16;
  struct Entry {
    std::string path;
    std::string text;
    Record record;
    FileStamp stamp;
    bool settled = false;
    FileWatch watch;
  };

  Entry* Find(const std::string& path) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
    return found == entries_.end() ? nullptr : &*found;
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

std::u16string DecodeMultiText(const std::vector<uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  return text;
}

std::vector<std::u16string> SplitMultiText(const StoredValue* value) {
  std::vector<std::u16string> items;
  if (value == nullptr) return items;
  std::u16string text = DecodeMultiText(value->data);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u'\0', pos);
    if (end == std::u16string::npos) end = text.size();
    if (end == pos) break;  // the empty item ends the list
    items.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return items;
}

void SetMultiTextValue(ValueMap& map, std::u16string_view name, const std::vector<std::u16string>& items) {
  std::u16string text;
  for (const auto& item : items) {
    text += item;
    text.push_back(u'\0');
  }
  text.push_back(u'\0');
  map.Set(name, REG_MULTI_SZ, text.data(), text.size() * sizeof(char16_t));
}

uint64_t Qword(const ValueMap& map, std::u16string_view name) {
  const StoredValue* value = map.Find(name);
  if (value == nullptr || value->data.size() != 8) return 0;
  uint64_t result = 0;
  for (int i = 7; i >= 0; --i) result = (result << 8) | value->data[static_cast<size_t>(i)];
  return result;
}

void SetQword(ValueMap& map, std::u16string_view name, uint64_t v) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  map.Set(name, REG_QWORD, bytes, sizeof bytes);
}

}  // namespace

uint64_t NewPrinterId() {
  static std::mt19937_64 generator{std::random_device{}() ^
                                   static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  uint64_t id = 0;
  while (id == 0) id = generator();
  return id;
}

namespace {
std::atomic<uint64_t> g_spooler_calls{0};
}  // namespace

namespace {

// The spooler's lock file as this process holds it open: its path (a switch
// of the machine root changes it) and the process that opened it (a child
// of fork shares the parent's description, and with it the parent's lock,
// so it opens one of its own).
struct SpoolLockFile {
  std::mutex process;  // one call of the process at a time
  std::string path;
  int fd = -1;
  pid_t owner = 0;
};

SpoolLockFile& TheSpoolLockFile() {
  static auto* file = new SpoolLockFile();  // never freed: calls while the process ends find it
  return *file;
}

int OpenSpoolLockFile(SpoolLockFile& file) {
  const std::string path = SpoolFolder() + "/.lock";
  const auto pid = static_cast<pid_t>(GetCurrentProcessId());
  if (file.fd >= 0 && (file.path != path || file.owner != pid)) {
    close(file.fd);  // a child's copy: closing it leaves the parent's lock alone
    file.fd = -1;
  }
  if (file.fd < 0) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
      StateFolder("spool");  // the root lost its spooler folder, or never had it
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) return -1;
    file.path = path;
    file.fd = fd;
    file.owner = pid;
  }
  return file.fd;
}

}  // namespace

SpoolLock::SpoolLock() : process_(TheSpoolLockFile().process) {
  g_spooler_calls.fetch_add(1, std::memory_order_relaxed);
  SpoolLockFile& file = TheSpoolLockFile();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = OpenSpoolLockFile(file);
    if (fd < 0) return;
    int rc = 0;
    while ((rc = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (rc == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
      fd_ = fd;
      return;
    }
    // A lock file removed with its folder locks nothing any more: the next
    // attempt makes a new one.
    if (rc == 0) flock(fd, LOCK_UN);
    close(fd);
    file.fd = -1;
  }
}

SpoolLock::~SpoolLock() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

const Environment* FindEnvironment(const char16_t* name) {
  if (name == nullptr || *name == 0) return &kEnvironments[0];
  for (const auto& environment : kEnvironments) {
    if (EqualsNoCase(environment.name, WideView(name))) return &environment;
  }
  return nullptr;
}

std::u16string DriverDirectory(const Environment& environment) {
  return SystemDirectoryPath() + u"\\spool\\drivers\\" + environment.folder;
}

std::string NameToFolder(std::u16string_view name) {
  std::string encoded = EncodeName(name);
  // "." and ".." are not folders of their own, and a leading dot would
  // hide the folder: encode it. EncodeName never writes "%2e" itself.
  if (!encoded.empty() && encoded[0] == '.') encoded.replace(0, 1, "%2e");
  if (encoded.size() <= kMaxFolderName) return encoded;
  // "%~" cannot come out of EncodeName (it escapes "%"), so hashed names
  // never meet encoded ones. Upper-casing keeps the lookup case-insensitive.
  uint64_t hash = 14695981039346656037ull;
  for (char16_t c : UpperCase(name)) {
    hash ^= static_cast<uint64_t>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  for (int i = 0; i < 16; ++i) text[i] = "0123456789abcdef"[(hash >> (60 - 4 * i)) & 15];
  text[16] = 0;
  return std::string("%~") + text;
}

size_t DevmodeLength(const DEVMODEW* devmode) {
  if (devmode == nullptr) return 0;
  WORD size = 0;
  WORD extra = 0;
  std::memcpy(&size, reinterpret_cast<const uint8_t*>(devmode) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const uint8_t*>(devmode) + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  if (size < kMinDevmodeSize) return 0;
  return static_cast<size_t>(size) + extra;
}

bool IsValidPrinterName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxPrinterName) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u',' || c == u'!') return false;
  }
  return true;
}

std::string PrintersFolder() { return SpoolFolder() + "/printers"; }

std::string PrinterDataPath(const std::string& folder) { return folder + "/data"; }

namespace {

bool ParsePrinter(const std::string& text, PrinterRecord& record) {
  ValueMap map = ValueMap::Parse(text);
  record = PrinterRecord{};
  record.name = map.Text(u"Name");
  if (!IsValidPrinterName(record.name)) return false;
  record.id = Qword(map, u"Id");
  record.share = map.Text(u"Share");
  record.port = map.Text(u"Port");
  record.driver = map.Text(u"Driver");
  record.comment = map.Text(u"Comment");
  record.location = map.Text(u"Location");
  record.sep_file = map.Text(u"SepFile");
  record.print_processor = map.Text(u"PrintProcessor");
  record.datatype = map.Text(u"Datatype");
  record.parameters = map.Text(u"Parameters");
  record.attributes = map.Dword(u"Attributes");
  record.priority = map.Dword(u"Priority", 1);
  record.default_priority = map.Dword(u"DefaultPriority", 1);
  record.start_time = map.Dword(u"StartTime");
  record.until_time = map.Dword(u"UntilTime");
  record.status = map.Dword(u"Status");
  if (const StoredValue* devmode = map.Find(u"DevMode")) {
    // A damaged DEVMODE is dropped rather than handed out with a size that
    // does not match its bytes.
    const auto& bytes = devmode->data;
    if (bytes.size() >= kMinDevmodeSize &&
        DevmodeLength(reinterpret_cast<const DEVMODEW*>(bytes.data())) == bytes.size()) {
      record.devmode = bytes;
    }
  }
  return true;
}

}  // namespace

bool LoadPrinter(const std::string& folder, PrinterRecord& record) {
  static auto* parsed = new ParsedRecords<PrinterRecord>();
  return parsed->Load(folder + "/printer", record, ParsePrinter);
}

bool SavePrinter(const std::string& folder, const PrinterRecord& record) {
  ValueMap map;
  map.SetText(u"Name", record.name);
  SetQword(map, u"Id", record.id);
  map.SetText(u"Share", record.share);
  map.SetText(u"Port", record.port);
  map.SetText(u"Driver", record.driver);
  map.SetText(u"Comment", record.comment);
  map.SetText(u"Location", record.location);
  map.SetText(u"SepFile", record.sep_file);
  map.SetText(u"PrintProcessor", record.print_processor);
  map.SetText(u"Datatype", record.datatype);
  map.SetText(u"Parameters", record.parameters);
  map.SetDword(u"Attributes", record.attributes);
  map.SetDword(u"Priority", record.priority);
  map.SetDword(u"DefaultPriority", record.default_priority);
  map.SetDword(u"StartTime", record.start_time);
  map.SetDword(u"UntilTime", record.until_time);
  map.SetDword(u"Status", record.status);
  if (!record.devmode.empty()) map.Set(u"DevMode", REG_BINARY, record.devmode.data(), record.devmode.size());
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return SaveValueFile(folder + "/printer", map);
}

std::string FindPrinter(std::u16string_view name, PrinterRecord* record) {
  if (!IsValidPrinterName(name)) return {};
  const std::string printers = PrintersFolder();
  // The folder spelled as the name encodes is read first; the folder is
  // matched in another spelling only when that one holds no record.
  const std::string encoded = NameToFolder(name);
  std::string folder = printers + "/" + encoded;
  PrinterRecord loaded;
  if (!LoadPrinter(folder, loaded)) {
    const std::string found = ResolveEntryNoCase(printers, encoded);
    if (found == encoded) return {};
    folder = printers + "/" + found;
    if (!LoadPrinter(folder, loaded)) return {};
  }
  if (!EqualsNoCase(loaded.name, name)) return {};
  if (record != nullptr) *record = std::move(loaded);
  return folder;
}

std::vector<PrinterRecord> LoadAllPrinters() {
  std::vector<PrinterRecord> printers;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(PrintersFolder(), error)) {
    PrinterRecord record;
    if (entry.is_directory(error) && LoadPrinter(entry.path().string(), record)) {
      record.jobs = CountJobs(entry.path().string());
      printers.push_back(std::move(record));
    }
  }
  std::sort(printers.begin(), printers.end(),
            [](const PrinterRecord& a, const PrinterRecord& b) { return UpperCase(a.name) < UpperCase(b.name); });
  return printers;
}

bool LoadDriver(const Environment& environment, std::u16string_view name, DriverRecord& record) {
  if (name.empty()) return false;
  static auto* parsed = new ParsedRecords<DriverRecord>();
  const auto parse = [&environment](const std::string& text, DriverRecord& loaded) {
    ValueMap map = ValueMap::Parse(text);
    loaded = DriverRecord{};
    loaded.name = map.Text(u"Name");
    loaded.environment = environment.name;
    loaded.version = map.Dword(u"Version", 3);
    loaded.driver_path = map.Text(u"DriverPath");
    loaded.data_file = map.Text(u"DataFile");
    loaded.config_file = map.Text(u"ConfigFile");
    loaded.help_file = map.Text(u"HelpFile");
    loaded.dependent_files = SplitMultiText(map.Find(u"DependentFiles"));
    loaded.monitor = map.Text(u"MonitorName");
    loaded.default_datatype = map.Text(u"DefaultDataType");
    return true;
  };
  const std::string folder = DriversFolder(environment);
  // As for printers: the file spelled as the name encodes is read first.
  const std::string encoded = NameToFolder(name);
  if (!parsed->Load(folder + "/" + encoded, record, parse)) {
    const std::string found = ResolveEntryNoCase(folder, encoded);
    if (found == encoded || !parsed->Load(folder + "/" + found, record, parse)) return false;
  }
  return EqualsNoCase(record.name, name);
}

bool SaveDriver(const Environment& environment, const DriverRecord& record) {
  ValueMap map;
  map.SetText(u"Name", record.name);
  map.SetDword(u"Version", record.version);
  map.SetText(u"DriverPath", record.driver_path);
  map.SetText(u"DataFile", record.data_file);
  map.SetText(u"ConfigFile", record.config_file);
  map.SetText(u"HelpFile", record.help_file);
  SetMultiTextValue(map, u"DependentFiles", record.dependent_files);
  map.SetText(u"MonitorName", record.monitor);
  map.SetText(u"DefaultDataType", record.default_datatype);
  const std::string folder = DriversFolder(environment);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // A record that differs only in case replaces the old one.
  std::string existing = ResolveEntryNoCase(folder, NameToFolder(record.name));
  std::string target = NameToFolder(record.name);
  if (existing != target) std::remove((folder + "/" + existing).c_str());
  return SaveValueFile(folder + "/" + target, map);
}

bool DeleteDriver(const Environment& environment, std::u16string_view name) {
  const std::string folder = DriversFolder(environment);
  return std::remove((folder + "/" + ResolveEntryNoCase(folder, NameToFolder(name))).c_str()) == 0;
}

DWORD ResolvePrinter(HANDLE handle, PrinterHandle** printer_handle, std::string& folder, PrinterRecord& record) {
  auto* object = LookupHandle<PrinterHandle>(handle);
  if (object == nullptr) return ERROR_INVALID_HANDLE;
  folder = FindPrinter(object->printer_name, &record);
  if (folder.empty() || record.id != object->printer_id) return ERROR_INVALID_PRINTER_NAME;
  if (printer_handle != nullptr) *printer_handle = object;
  return ERROR_SUCCESS;
}

PrinterHandle::~PrinterHandle() { DropFileWatch(kept.record); }

DWORD KeptPrinterFolder(HANDLE handle, PrinterHandle** printer_handle, std::string& folder) {
  auto* object = LookupHandle<PrinterHandle>(handle);
  if (object == nullptr) return ERROR_INVALID_HANDLE;
  // A switch of the machine root leaves the folder found under the old one.
  const std::string printers = PrintersFolder();
  std::lock_guard lock(object->kept.mutex);
  if (object->kept.folder.empty() || object->kept.printers != printers || !object->kept.entries.IsQuiet() ||
      !IsQuiet(object->kept.record)) {
    return ERROR_FILE_NOT_FOUND;
  }
  folder = object->kept.folder;
  if (printer_handle != nullptr) *printer_handle = object;
  return ERROR_SUCCESS;
}

DWORD ResolvePrinterFolder(HANDLE handle, PrinterHandle** printer_handle, std::string& folder) {
  auto* object = LookupHandle<PrinterHandle>(handle);
  if (object == nullptr) return ERROR_INVALID_HANDLE;
  const std::string printers = PrintersFolder();
  // Set before the lookup: a printer added, removed or renamed after it is
  // heard.
  FolderWatches entries({printers});
  PrinterRecord record;
  if (DWORD error = ResolvePrinter(handle, printer_handle, folder, record); error != ERROR_SUCCESS) return error;
  std::lock_guard lock(object->kept.mutex);
  object->kept.folder.clear();
  DropFileWatch(object->kept.record);
  if (!entries.IsQuiet()) return ERROR_SUCCESS;
  // The record is read once more under a watch of its own: while that
  // watch hears nothing, the file still names this printer by its id.
  std::string text;
  struct stat opened {};
  FileWatch watch;
  PrinterRecord watched;
  if (!ReadWatchedFile(folder + "/printer", kMaxRecordBytes, text, opened, watch)) return ERROR_SUCCESS;
  if (watch.watch < 0 || !ParsePrinter(text, watched) || watched.id != object->printer_id ||
      !EqualsNoCase(watched.name, object->printer_name)) {
    DropFileWatch(watch);
    return ERROR_SUCCESS;
  }
  object->kept.printers = printers;
  object->kept.folder = folder;
  object->kept.entries = std::move(entries);
  object->kept.record = watch;
  return ERROR_SUCCESS;
}

InfoBlock::InfoBlock(size_t fixed_size) : bytes_(fixed_size, 0) {}

size_t InfoBlock::Append(const void* data, size_t size, size_t alignment) {
  while (bytes_.size() % alignment != 0) bytes_.push_back(0);
  size_t offset = bytes_.size();
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
  return offset;
}

void InfoBlock::SetText(size_t field_offset, std::u16string_view text) {
  std::u16string terminated(text);
  terminated.push_back(u'\0');
  fixups_.emplace_back(field_offset, Append(terminated.data(), terminated.size() * sizeof(char16_t), 2));
}

void InfoBlock::SetMultiText(size_t field_offset, const std::vector<std::u16string>& texts) {
  std::u16string list;
  for (const auto& text : texts) {
    list += text;
    list.push_back(u'\0');
  }
  list.push_back(u'\0');
  if (texts.empty()) list.push_back(u'\0');
  fixups_.emplace_back(field_offset, Append(list.data(), list.size() * sizeof(char16_t), 2));
}

void InfoBlock::SetBytes(size_t field_offset, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;  // the pointer stays null
  fixups_.emplace_back(field_offset, Append(bytes.data(), bytes.size(), 8));
}

void InfoBlock::SetDword(size_t field_offset, DWORD value) {
  std::memcpy(bytes_.data() + field_offset, &value, sizeof value);
}

BOOL InfoBlock::CopyTo(LPBYTE buffer, DWORD size, LPDWORD needed) const {
  if (bytes_.size() > 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *needed = static_cast<DWORD>(bytes_.size());
  if (bytes_.empty()) return TRUE;  // nothing to copy: an enumeration without entries
  if (buffer == nullptr || size < bytes_.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, bytes_.data(), bytes_.size());
  for (const auto& [field, target] : fixups_) {
    void* pointer = buffer + target;
    std::memcpy(buffer + field, &pointer, sizeof pointer);
  }
  return TRUE;
}

}  // namespace standin::spool

namespace standin {

uint64_t SpoolerCallCount() { return spool::g_spooler_calls.load(std::memory_order_relaxed); }

}  // namespace standin

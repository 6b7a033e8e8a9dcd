// A status set reads again only the stored fields its status touches and
// those its handle cannot vouch for; a set that way must leave exactly what
// a set that reloads every stored field leaves. Two printers of the same
// shipped model, installed alike, are swept alike: every status the printer
// lets a client set, set to what it reads and to each other value the
// printer lists for it (the values of the settings API client's sweep),
// then set back. One printer's handle narrows its reads, the other's
// reloads every field. After each set both must give the same answer,
// error, changed-status bitmap and record read back, hold the same DEVMODE,
// work section and chapter table, and after each status have stored the
// same bytes: the printer's settings ini and its printer data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/chapters.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/exclude/engine/status_store_reads.h"
#include "code64/exclude/records/caps_records.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "item_numbers.h"
#include "platform/base/file_stamp.h"
#include "platform/base/machine_root.h"
#include "record_fields.h"
#include "sweep_values.h"

namespace tqdx::test {
namespace {

// Names of the same length, so that the bytes that hold a printer's name
// can be compared by swapping one name for the other.
constexpr char kNarrowPrinter[] = "Store Reads N";
constexpr char kFullPrinter[] = "Store Reads F";
constexpr size_t kLargestRecord = 1024;

std::u16string Wide(const char* text) {
  const std::string narrow(text);
  return std::u16string(narrow.begin(), narrow.end());
}

// `bytes` with every UTF-16 and 8-bit copy of `from` replaced by `to` (of
// the same length).
std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes, const char* from, const char* to) {
  const std::string narrow_from(from);
  const std::string narrow_to(to);
  const std::u16string wide_from = Wide(from);
  const std::u16string wide_to = Wide(to);
  const auto replace = [&bytes](const uint8_t* old_bytes, const uint8_t* new_bytes, size_t size) {
    for (size_t at = 0; at + size <= bytes.size(); ++at) {
      if (std::memcmp(bytes.data() + at, old_bytes, size) == 0) std::memcpy(bytes.data() + at, new_bytes, size);
    }
  };
  replace(reinterpret_cast<const uint8_t*>(wide_from.data()), reinterpret_cast<const uint8_t*>(wide_to.data()),
          wide_from.size() * sizeof(char16_t));
  replace(reinterpret_cast<const uint8_t*>(narrow_from.data()), reinterpret_cast<const uint8_t*>(narrow_to.data()),
          narrow_from.size());
  return bytes;
}

std::vector<uint8_t> FileBytes(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<uint8_t> bytes(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

// Every printer-data value of the printer: name, type and bytes, one after
// the other.
std::vector<uint8_t> PrinterDataBytes(HANDLE printer) {
  std::vector<uint8_t> all;
  for (DWORD index = 0;; ++index) {
    std::array<WCHAR, 512> name{};
    std::vector<uint8_t> data(1 << 16);
    DWORD name_bytes = 0;
    DWORD type = 0;
    DWORD data_bytes = 0;
    if (EnumPrinterDataW(printer, index, name.data(), sizeof(name), &name_bytes, &type, data.data(),
                         static_cast<DWORD>(data.size()), &data_bytes) != ERROR_SUCCESS) {
      break;
    }
    const auto* name_start = reinterpret_cast<const uint8_t*>(name.data());
    all.insert(all.end(), name_start, name_start + name_bytes);
    all.insert(all.end(), reinterpret_cast<const uint8_t*>(&type), reinterpret_cast<const uint8_t*>(&type) + 4);
    all.insert(all.end(), data.begin(), data.begin() + data_bytes);
  }
  return all;
}

// What one set leaves: its answer and error, the changed-status bitmap,
// the record read back and the context's settings (DEVMODE, work section,
// chapter table).
struct SetOutcome {
  int32_t answer = 0;
  int32_t error = 0;
  std::array<uint8_t, kWideBitmapBytes> changed{};
  std::vector<uint8_t> read_back;
  std::vector<uint8_t> devmode;
  std::vector<uint8_t> work;
  std::vector<uint8_t> chapters;
  // The items' changed marks and the pending events.
  std::vector<uint64_t> marks;
};

// One printer's sweep, driven step by step so that both printers' sweeps
// can be compared after each step.
class Sweeper {
 public:
  Sweeper(DriverApiHandle handle, HANDLE printer, const char* name) : handle_(handle), printer_(printer), name_(name) {}

  DriverContext* context() const { return FindApiHandleContext(handle_); }

  // The record a read of the status answers (its newest version); empty
  // when the read is refused.
  std::vector<uint8_t> Read(int32_t id) const {
    std::vector<uint8_t> record(kLargestRecord, 0);
    const uint32_t version = tqdxclient::NewestRecordVersion(id);
    std::memcpy(record.data(), &version, sizeof version);
    if (ApiGetStatus(handle_, id, record.data(), 0) < 0) return {};
    return record;
  }

  SetOutcome Set(int32_t id, std::vector<uint8_t> record, const char* other_name) const {
    SetOutcome outcome;
    // The marks the set leaves, not those of the handle's history.
    DriverContext* before = context();
    for (int32_t i = 0; i < before->items->count; ++i) before->items->rows[i].state &= ~kStateChangedMask;
    SetApiLastError(handle_, 0);
    outcome.answer = ApiSetStatus(handle_, id, record.data(), outcome.changed.data(), 0);
    outcome.error = ApiGetLastError(handle_);
    outcome.read_back = Read(id);
    DriverContext* settings = context();
    const uint8_t* devmode = GetContextDevmode(settings);
    outcome.devmode = Renamed(std::vector<uint8_t>(devmode, devmode + GetDevmodeSize()), name_, other_name);
    const uint8_t* work = GetWorkSection(settings);
    outcome.work = Renamed(std::vector<uint8_t>(work, work + GetWorkSectionSize()), name_, other_name);
    const auto* chapters = reinterpret_cast<const uint8_t*>(GetChapterTable(settings));
    if (chapters != nullptr) outcome.chapters.assign(chapters, chapters + kChapterTableRecords * sizeof(ChapterRecord));
    for (int32_t i = 0; i < settings->items->count; ++i) {
      outcome.marks.push_back(settings->items->rows[i].state & kStateChangedMask);
    }
    outcome.marks.push_back(static_cast<uint32_t>(GetPendingEvents(settings)));
    return outcome;
  }

  // The printer's sections of the settings ini (which the printers of a
  // driver share) and its printer data, with this printer's name as the
  // other's.
  std::vector<uint8_t> Stored(const char* other_name) const {
    std::vector<uint8_t> stored = OwnSections(FileBytes(GetSettingsIniPath(context())));
    const std::vector<uint8_t> data = PrinterDataBytes(printer_);
    stored.insert(stored.end(), data.begin(), data.end());
    return Renamed(stored, name_, other_name);
  }

  // The values the printer lists for a field of the sweep, as the client's
  // sweep takes them.
  std::vector<int32_t> ValuesOf(const tqdxclient::SweepField& sweep, const tqdxclient::RecordField& field) const {
    std::vector<int32_t> values;
    switch (sweep.source) {
      case tqdxclient::SweepSource::kList: {
        const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptorByName(sweep.list);
        if (descriptor == nullptr) break;
        const int count = ApiGetCaps(handle_, descriptor->id, nullptr);
        if (count <= 0 || count > 512) break;
        std::vector<uint8_t> entries(static_cast<size_t>(count) * descriptor->entry_width, 0);
        const int filled = std::min(ApiGetCaps(handle_, descriptor->id, entries.data()), count);
        for (int i = 0; i < filled; ++i) {
          int32_t value = 0;
          std::memcpy(&value, entries.data() + static_cast<size_t>(i) * descriptor->entry_width, sizeof value);
          values.push_back(value);
        }
        break;
      }
      case tqdxclient::SweepSource::kRange: {
        const std::optional<int32_t> low = sweep.low != nullptr ? CapsNumber(sweep.low, sweep.pair_half) : 1;
        const std::optional<int32_t> high = CapsNumber(sweep.high, sweep.pair_half);
        if (low) values.push_back(*low);
        if (high && high != low) values.push_back(*high);
        break;
      }
      case tqdxclient::SweepSource::kSwitch:
        values = {0, 1};
        break;
      case tqdxclient::SweepSource::kFixed:
        values.assign(sweep.fixed.begin(), sweep.fixed.end());
        break;
    }
    if (field.kind == tqdxclient::FieldKind::I16) {
      for (int32_t& value : values) value = static_cast<int16_t>(value);
    }
    std::vector<int32_t> unique;
    for (int32_t value : values) {
      if (std::find(unique.begin(), unique.end(), value) == unique.end()) unique.push_back(value);
    }
    return unique;
  }

 private:
  std::optional<int32_t> CapsNumber(const char* name, int pair_half) const {
    const tqdxdrv::CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptorByName(name);
    if (descriptor == nullptr) return std::nullopt;
    uint8_t buffer[8] = {};
    switch (descriptor->form) {
      case tqdxdrv::CapsForm::kShortPair: {
        if (ApiGetCaps(handle_, descriptor->id, buffer) <= 0) return std::nullopt;
        int16_t half = 0;
        std::memcpy(&half, buffer + 2 * pair_half, sizeof half);
        return half;
      }
      case tqdxdrv::CapsForm::kMagnitude: {
        const int answer = ApiGetCaps(handle_, descriptor->id, buffer);
        if (answer < 0) return std::nullopt;
        int32_t sign = 0;
        std::memcpy(&sign, buffer, sizeof sign);
        return sign == 1 || answer == 0 ? answer : -answer;
      }
      default: {
        const int answer = ApiGetCaps(handle_, descriptor->id, nullptr);
        if (answer == -1) return std::nullopt;
        if (descriptor->form == tqdxdrv::CapsForm::kBound16) return static_cast<int16_t>(answer);
        return answer;
      }
    }
  }

  // The lines of the sections whose name holds this printer's name, from a
  // UTF-16 ini file (with its byte-order mark).
  std::vector<uint8_t> OwnSections(const std::vector<uint8_t>& file) const {
    std::u16string text(file.size() / 2, u'\0');
    std::memcpy(text.data(), file.data(), text.size() * sizeof(char16_t));
    const std::u16string name = Wide(name_);
    std::u16string own;
    bool in_own = false;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find(u'\n', at), text.size());
      const std::u16string line = text.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line[0] == u'[') in_own = line.find(name) != std::u16string::npos;
      if (in_own) own += line + u'\n';
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(own.data());
    return std::vector<uint8_t>(bytes, bytes + own.size() * sizeof(char16_t));
  }

  DriverApiHandle handle_;
  HANDLE printer_;
  const char* name_;
};

// The FIELD=VALUE words of a sweep's `with` text written into the record;
// false when a field does not take its word.
bool ApplyWords(int32_t id, const char* words, std::vector<uint8_t>* record) {
  const std::string all = words != nullptr ? words : "";
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find(' ', at), all.size());
    const std::string word = all.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const size_t equals = word.find('=');
    const tqdxclient::RecordField* field = tqdxclient::FindRecordField(id, word.substr(0, equals));
    if (field == nullptr || !tqdxclient::WriteRecordField(record->data(), *field, word.substr(equals + 1)).empty()) {
      return false;
    }
  }
  return true;
}

// The records a sweep sets for a status read as `first`: the record as
// read, each other value the printer lists (with the words set beside it),
// then the record as read again.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SweepRecords(const Sweeper& sweeper, int32_t id,
                                                                        const std::vector<uint8_t>& first) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> records{{"as read", first}};
  const tqdxclient::RecordField* power = tqdxclient::FindRecordField(id, "function_switch");
  for (const tqdxclient::SweepField& sweep : tqdxclient::SweepFieldsOf(id)) {
    const tqdxclient::RecordField* field = tqdxclient::FindRecordField(id, sweep.field);
    if (field == nullptr) continue;
    for (const int32_t value : sweeper.ValuesOf(sweep, *field)) {
      if (value == sweep.skip) continue;
      const bool off = sweep.zero_is_off && value == 0 && power != nullptr;
      std::vector<uint8_t> record = first;
      if (!ApplyWords(id, sweep.with, &record)) continue;
      if (value == sweep.special && !ApplyWords(id, sweep.special_with, &record)) continue;
      const tqdxclient::RecordField& target = off ? *power : *field;
      if (!tqdxclient::WriteRecordField(record.data(), target, std::to_string(off ? 0 : value)).empty()) continue;
      records.emplace_back(std::string(sweep.field) + " " + std::to_string(value), record);
    }
  }
  if (records.size() > 1) records.emplace_back("set back", first);
  return records;
}

class StatusStoreReadsTest : public ApiPrinterTest, public testing::WithParamInterface<std::string> {
 protected:
  StatusStoreReadsTest() { description_ = GetParam(); }
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kFullPrinter);
    if (HasFatalFailure()) return;
    narrow_printer_ = InstallShippedModelPrinter(Wide(kNarrowPrinter), description_);
    ASSERT_NE(narrow_printer_, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolderByHandle(root, MAX_PATH, narrow_printer_), 0);
    CreateDirectoryW(root, nullptr);
  }
  void TearDown() override {
    SetNarrowedStoreReads(true);
    if (narrow_printer_ != nullptr) ClosePrinter(narrow_printer_);
    ApiPrinterTest::TearDown();
  }
  DriverApiHandle OpenNamed(const char* name) {
    const DriverApiHandle handle = ApiEnable(name);
    if (handle != 0) handles_.push_back(handle);
    return handle != 0 && Init(handle, 21) == 1 ? handle : 0;
  }

  // Sets the copy count through the handle: the status that touches no
  // other stored field.
  static int SetCopies(DriverApiHandle handle, int32_t copies) {
    tqdxdrv::ValueRecord record{};
    record.StatusRecordVersion = 1;
    record.value = copies;
    return ApiSetStatus(handle, static_cast<int32_t>(tqdxdrv::StatusId::Copies), &record, nullptr, 0);
  }

  HANDLE narrow_printer_ = nullptr;
};

// One step of a sweep and what it left; a status's last step also holds
// the stored bytes after it.
struct Step {
  std::string what;
  SetOutcome outcome;
  std::vector<uint8_t> stored;
};

// The sweep of one printer: for each status it lets a client set, the
// record as read, then the sets of the sweep's records.
std::vector<Step> Sweep(const Sweeper& sweeper, bool narrowed, const char* other_name) {
  SetNarrowedStoreReads(narrowed);
  std::vector<Step> steps;
  for (const tqdxdrv::StatusIdRow& row : tqdxdrv::StatusIdTable) {
    if (!row.has_set || !row.has_read || row.size == 0 || IsApiIdSupported(1, static_cast<uint32_t>(row.id)) == 0) {
      continue;
    }
    const std::string status = std::string(row.name != nullptr ? row.name : "?") + " (" + std::to_string(row.id) + ")";
    const std::vector<uint8_t> first = sweeper.Read(row.id);
    SetOutcome read;
    read.read_back = first;
    steps.push_back({status + " read", read, {}});
    if (first.empty()) continue;
    for (const auto& [what, record] : SweepRecords(sweeper, row.id, first)) {
      steps.push_back({status + " " + what, sweeper.Set(row.id, record, other_name), {}});
    }
    steps.back().stored = sweeper.Stored(other_name);
  }
  SetNarrowedStoreReads(true);
  return steps;
}

TEST_P(StatusStoreReadsTest, ASetThatNarrowsItsReadsLeavesWhatAFullReloadLeaves) {
  const DriverApiHandle narrow_handle = OpenNamed(kNarrowPrinter);
  const DriverApiHandle full_handle = OpenNamed(kFullPrinter);
  ASSERT_NE(narrow_handle, 0u);
  ASSERT_NE(full_handle, 0u);
  const Sweeper narrow(narrow_handle, narrow_printer_, kNarrowPrinter);
  const Sweeper full(full_handle, printer_, kFullPrinter);
  ASSERT_TRUE(narrow.Stored(kFullPrinter) == full.Stored(kFullPrinter));

  // One sweep after the other: the other printer's writes would keep the
  // narrowing handle from vouching for any field.
  const std::vector<Step> narrowed = Sweep(narrow, true, kFullPrinter);
  const std::vector<Step> reloaded = Sweep(full, false, kFullPrinter);
  ASSERT_EQ(narrowed.size(), reloaded.size());
  int sets = 0;
  int taken = 0;
  for (size_t i = 0; i < narrowed.size(); ++i) {
    const Step& a = narrowed[i];
    const Step& b = reloaded[i];
    SCOPED_TRACE(a.what);
    ASSERT_EQ(a.what, b.what);
    ASSERT_EQ(a.outcome.answer, b.outcome.answer);
    ASSERT_EQ(a.outcome.error, b.outcome.error);
    ASSERT_EQ(a.outcome.changed, b.outcome.changed);
    ASSERT_EQ(a.outcome.read_back, b.outcome.read_back);
    ASSERT_TRUE(a.outcome.devmode == b.outcome.devmode);
    ASSERT_TRUE(a.outcome.work == b.outcome.work);
    ASSERT_TRUE(a.outcome.chapters == b.outcome.chapters);
    ASSERT_TRUE(a.outcome.marks == b.outcome.marks);
    ASSERT_TRUE(a.stored == b.stored);
    if (a.what.ends_with(" read")) continue;
    ++sets;
    if (a.outcome.answer >= 0) ++taken;
  }
  // The sweep reached the statuses and took most of their values.
  EXPECT_GT(sets, 150);
  EXPECT_GT(taken, 100);
}

// The narrowed handle's loads leave the settings ini alone once the
// handle vouches for its fields: a run of sets of the copy count reads no
// stored field again and writes the job type once.
TEST_P(StatusStoreReadsTest, RepeatedSetsOfTheCopyCountNeitherReadNorRewriteTheStore) {
  const DriverApiHandle handle = OpenNamed(kNarrowPrinter);
  ASSERT_NE(handle, 0u);
  const auto set_copies = [handle](int32_t copies) { return SetCopies(handle, copies); };
  ASSERT_EQ(set_copies(2), 0);
  const uint64_t writes = IniWriteCount();
  for (int32_t copies : {3, 4, 5}) ASSERT_EQ(set_copies(copies), 0);
  EXPECT_EQ(IniWriteCount(), writes);
  EXPECT_EQ(GetItemValue(FindApiHandleContext(handle), items::dmCopies), 5u);

  // Another write of the settings ini in between: the next set reads the
  // stored fields again and takes what the store holds now.
  DriverContext* context = FindApiHandleContext(handle);
  ASSERT_EQ(GetItemValue(context, items::tdmAPIUseFlag), 0u);
  ASSERT_TRUE(WriteIniString(GetPrinterSectionName(context), u"APIUseFlag", u"1", GetSettingsIniPath(context)));
  ASSERT_EQ(set_copies(6), 0);
  EXPECT_EQ(GetItemValue(context, items::tdmAPIUseFlag), 1u);
}

// A stored field that the rules of a status read is read afresh by its
// set even while the handle could vouch for it; any other is read afresh
// once another program has changed the file it comes from. Another
// program's change of the job type (the overlay job, which the rules keep)
// reaches a set of the copy count, whose rules read no stored field, as it
// reaches a set of the paper size, whose rules read it.
TEST_P(StatusStoreReadsTest, ASetReadsTheStoredFieldsItsStatusRulesReadAfresh) {
  const DriverApiHandle handle = OpenNamed(kNarrowPrinter);
  ASSERT_NE(handle, 0u);
  DriverContext* context = FindApiHandleContext(handle);
  const auto set_back = [handle](tqdxdrv::StatusId status) {
    std::array<uint8_t, kLargestRecord> record{};
    const auto id = static_cast<int32_t>(status);
    if (ApiGetStatus(handle, id, record.data(), 0) < 0) return -1;
    return ApiSetStatus(handle, id, record.data(), nullptr, 0);
  };
  const auto other_program_writes = [context](const char16_t* value) {
    // This process's ini-write count does not move.
    const uint64_t writes = IniWriteCount();
    const bool written =
        WritePrivateProfileStringW(GetPrinterSectionName(context), u"PrnMethod", value, GetSettingsIniPath(context));
    return written && IniWriteCount() == writes;
  };
  ASSERT_EQ(set_back(tqdxdrv::StatusId::Copies), 0);
  ASSERT_EQ(set_back(tqdxdrv::StatusId::Copies), 0);
  ASSERT_EQ(GetItemValue(context, items::tdmPrnMethod), 0u);
  ASSERT_TRUE(other_program_writes(u"7"));
  ASSERT_EQ(set_back(tqdxdrv::StatusId::Copies), 0);
  EXPECT_EQ(GetItemValue(context, items::tdmPrnMethod), 7u);
  ASSERT_TRUE(other_program_writes(u"0"));
  ASSERT_EQ(set_back(tqdxdrv::StatusId::PaperSize), 0);
  EXPECT_EQ(GetItemValue(context, items::tdmPrnMethod), 0u);
}

// Another program's change of a file the stored fields come from (the
// settings ini, the printer data, the driver data ini) reaches the next set
// of the copy count, whose status touches none of the changed fields, as a
// set that reloads every stored field takes it: once while the files have
// just changed (their bytes are compared) and once with the files counting
// as settled at once (their stamps are compared).
struct OutsideChange {
  const char* what;
  ItemNumber item;
  // Writes the change as another program would, a different value in each
  // round; false when it cannot.
  bool (*write)(DriverContext* context, HANDLE printer, int round);
};

// Another program's write of the job type's one-character value straight
// into the settings ini, byte for byte where it stands (the file keeps its
// size), with the file's modification time put back: a write within one
// tick of a coarse clock leaves the file so.
bool FlipJobTypeInPlace(DriverContext* context) {
  std::string host;
  if (!standin::MapWindowsPath(GetSettingsIniPath(context), host)) return false;
  struct stat before {};
  if (stat(host.c_str(), &before) != 0) return false;
  std::vector<uint8_t> file = FileBytes(GetSettingsIniPath(context));
  std::u16string text(file.size() / 2, u'\0');
  std::memcpy(text.data(), file.data(), text.size() * sizeof(char16_t));
  const size_t section = text.find(u"[" + std::u16string(GetPrinterSectionName(context)) + u"]");
  if (section == std::u16string::npos) return false;
  const std::u16string key = u"PrnMethod=";
  const size_t at = text.find(key, section);
  const size_t value = at + key.size();
  if (at == std::u16string::npos || value + 1 >= text.size() || text[value + 1] != u'\r') return false;
  const char16_t flipped = text[value] == u'7' ? u'0' : u'7';
  const int fd = open(host.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = pwrite(fd, &flipped, sizeof flipped, static_cast<off_t>(value * sizeof(char16_t))) ==
                       static_cast<ssize_t>(sizeof flipped);
  close(fd);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  return written && utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

const OutsideChange kOutsideChanges[] = {
    {"job type in the settings ini", items::tdmPrnMethod,
     [](DriverContext* context, HANDLE, int round) {
       return WritePrivateProfileStringW(GetPrinterSectionName(context), u"PrnMethod", round == 0 ? u"7" : u"0",
                                         GetSettingsIniPath(context)) != FALSE;
     }},
    {"duplex unit in the printer data", items::tdmSourceOptionTypeDuplex,
     [](DriverContext*, HANDLE printer, int round) {
       DWORD on = round == 0 ? 1 : 0;
       return SetPrinterDataW(printer, const_cast<WCHAR*>(u"Duplex"), REG_BINARY, reinterpret_cast<BYTE*>(&on),
                              sizeof on) == ERROR_SUCCESS;
     }},
    {"printer information in the driver data ini", items::wdmPrnInfoFunc0,
     [](DriverContext* context, HANDLE, int round) {
       const WCHAR* data_ini = GetDriverDataFilePath(context);
       return data_ini != nullptr &&
              WritePrivateProfileStringW(GetContextLanguageCode(context), u"PrnInfoFuncSupport", u"1", data_ini) &&
              WritePrivateProfileStringW(GetModelName(context), u"PrnInfoFunc0", round == 0 ? u"5" : u"6", data_ini);
     }},
};

TEST_P(StatusStoreReadsTest, AnotherProgramsChangeOfAStoredFieldTheStatusDoesNotTouchIsSeenByTheNextSet) {
  const DriverApiHandle handle = OpenNamed(kNarrowPrinter);
  ASSERT_NE(handle, 0u);
  const auto set_copies = [handle](int32_t copies) { return SetCopies(handle, copies); };
  for (const int round : {0, 1}) {
    for (const OutsideChange& change : kOutsideChanges) {
      SCOPED_TRACE(std::string(change.what) + (round == 1 ? ", settled at once" : ", just changed"));
      standin::SetFileSettleTime(round == 1 ? 0 : -1);
      DriverContext* context = FindApiHandleContext(handle);
      if (FindItem(context, change.item) == nullptr) continue;
      // The handle vouches for its fields.
      ASSERT_EQ(set_copies(2), 0);
      ASSERT_EQ(set_copies(3), 0);
      const uint32_t before = GetItemValue(context, change.item);
      const uint64_t writes = IniWriteCount();
      ASSERT_TRUE(change.write(context, narrow_printer_, round));
      ASSERT_EQ(IniWriteCount(), writes);
      ASSERT_EQ(set_copies(4), 0);
      const uint32_t narrowed = GetItemValue(FindApiHandleContext(handle), change.item);
      SetNarrowedStoreReads(false);
      ASSERT_EQ(set_copies(4), 0);
      SetNarrowedStoreReads(true);
      const uint32_t reloaded = GetItemValue(FindApiHandleContext(handle), change.item);
      EXPECT_EQ(narrowed, reloaded);
      // Every model keeps the job type: the change reached it.
      if (change.item == items::tdmPrnMethod) EXPECT_NE(reloaded, before);
    }
  }
  standin::SetFileSettleTime(-1);
}

// A change another program writes into the settings ini while it has
// not settled, in place and so quickly that the file may keep its stamp,
// reaches the next set of the copy count as a set that reloads every
// stored field takes it, after sets that found the file unchanged without
// reading it again.
TEST_P(StatusStoreReadsTest, AChangeInPlaceThatMayKeepTheStampIsSeenByTheNextSet) {
  const DriverApiHandle handle = OpenNamed(kNarrowPrinter);
  ASSERT_NE(handle, 0u);
  DriverContext* context = FindApiHandleContext(handle);
  const auto set_copies = [handle](int32_t copies) { return SetCopies(handle, copies); };
  // The overlay job, which the rules keep, written as another program
  // writes it; then the handle vouches for its fields.
  ASSERT_TRUE(
      WritePrivateProfileStringW(GetPrinterSectionName(context), u"PrnMethod", u"7", GetSettingsIniPath(context)));
  for (int32_t copies : {2, 3, 4}) ASSERT_EQ(set_copies(copies), 0);
  ASSERT_EQ(GetItemValue(context, items::tdmPrnMethod), 7u);
  ASSERT_TRUE(FlipJobTypeInPlace(context));
  ASSERT_EQ(set_copies(5), 0);
  const uint32_t narrowed = GetItemValue(FindApiHandleContext(handle), items::tdmPrnMethod);
  SetNarrowedStoreReads(false);
  ASSERT_EQ(set_copies(5), 0);
  SetNarrowedStoreReads(true);
  EXPECT_EQ(narrowed, GetItemValue(FindApiHandleContext(handle), items::tdmPrnMethod));
  EXPECT_EQ(narrowed, 0u);
}

// A field whose value changed in the handle without a write of the store
// (as a rule's assignment may change it) is read again by the next set,
// which takes the stored value back as a reload of every field does.
TEST_P(StatusStoreReadsTest, AFieldThatNoLongerHoldsWhatTheStoreHoldsIsReadAgain) {
  const DriverApiHandle handle = OpenNamed(kNarrowPrinter);
  ASSERT_NE(handle, 0u);
  DriverContext* context = FindApiHandleContext(handle);
  const auto set_copies = [handle](int32_t copies) { return SetCopies(handle, copies); };
  ASSERT_EQ(set_copies(2), 0);
  ASSERT_EQ(GetItemValue(context, items::tdmPrnMethod), 0u);
  // The overlay job, which the rules keep.
  SetItemValue(context, items::tdmPrnMethod, 7);
  ASSERT_EQ(set_copies(3), 0);
  EXPECT_EQ(GetItemValue(context, items::tdmPrnMethod), 0u);
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, StatusStoreReadsTest, testing::ValuesIn(ShippedModelDescriptions()),
                         ShippedModelTestName);

}  // namespace
}  // namespace tqdx::test

// Print jobs of the stand-in spooler. Below a printer's folder:
//   jobs/<id>.job   the job's record (value file)
//   jobs/<id>.spl   the bytes written to the job
// and below the spooler's folder "jobs.next", the next job id of the
// machine. A new job never gets an id whose job file the output library's
// folder already holds, so no job's file replaces another's. Every call
// takes the spooler lock and reads the records fresh, so jobs started by
// other processes are seen at once; a job's place in the queue is its rank
// among the printer's job ids.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/output_library/output_library.h"
#include "platform/security/security_internal.h"
#include "platform/spooler/spooler_internal.h"

namespace standin::spool {
namespace {

// The data types the printers' print processor takes.
constexpr const char16_t* kDatatypes[] = {u"RAW",          u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003",
                                          u"NT EMF 1.006", u"NT EMF 1.007",      u"NT EMF 1.008",  u"TEXT"};

// The contents of a job's record file. Calls load it, change it and save it whole; the bytes to
// print are kept apart in the .spl file.
struct JobRecord {
  DWORD id = 0;
  // No value and an empty text are different: without a value SaveJob writes no entry and
  // FillJobInfo leaves the pointer null.
  std::optional<std::u16string> document;
  std::u16string output_file;  // empty: none
  std::u16string datatype;
  // The owner by whom SetJobW decides who may control the job. Without a value the job belongs to
  // nobody.
  std::optional<std::u16string> user;
  std::u16string machine;
  DWORD status = JOB_STATUS_SPOOLING;
  DWORD priority = DEF_PRIORITY;
  DWORD pages = 0;
  FILETIME submitted{};
  // Copy of the printer's DEVMODE taken when the document started, so later changes to the printer
  // do not reach the job. Empty means none.
  std::vector<uint8_t> devmode;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// StartDocPrinterW's failure: job id 0.
DWORD FailStart(DWORD error) {
  SetLastError(error);
  return 0;
}

std::string JobsFolder(const std::string& printer_folder) { return printer_folder + "/jobs"; }
std::string RecordPath(const std::string& printer_folder, DWORD id) {
  return JobsFolder(printer_folder) + "/" + std::to_string(id) + ".job";
}
std::string DataPath(const std::string& printer_folder, DWORD id) {
  return JobsFolder(printer_folder) + "/" + std::to_string(id) + ".spl";
}

// The id of a record's file name "<id>.job"; 0 for any other name.
DWORD IdOfRecordName(const std::string& name) {
  constexpr std::string_view kSuffix = ".job";
  // At least one and at most ten digits may stand before the suffix. Ten are enough for
  // 4294967295, the largest id, and keep the 64-bit sum below from overflowing.
  if (name.size() <= kSuffix.size() || name.size() > kSuffix.size() + 10 ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return 0;
  }
  uint64_t id = 0;
  for (size_t i = 0; i + kSuffix.size() < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    id = id * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  // Ten digits can still exceed a DWORD: "4294967296.job" gives 0 instead of wrapping to a small
  // id.
  return id > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(id);
}

// The printer's job ids in queue order.
std::vector<DWORD> ListJobIds(const std::string& printer_folder) {
  std::vector<DWORD> ids;
  std::error_code error;
  // With the error code a missing jobs folder does not throw but ends the loop at once, so a
  // printer that never had a job has an empty queue.
  for (const auto& entry : std::filesystem::directory_iterator(JobsFolder(printer_folder), error)) {
    if (DWORD id = IdOfRecordName(entry.path().filename().string()); id != 0) ids.push_back(id);
  }
  // The directory comes in no particular order. Sorting by number puts 9 before 10, and the binary
  // search of PositionOf depends on it.
  std::sort(ids.begin(), ids.end());
  return ids;
}

void SetOptionalText(ValueMap& map, std::u16string_view name, const std::optional<std::u16string>& text) {
  if (text.has_value()) map.SetText(name, *text);
}
// Counterpart of SetOptionalText: an entry that is absent comes back as no value, an empty one as
// an empty text.
std::optional<std::u16string> OptionalText(const ValueMap& map, std::u16string_view name) {
  if (map.Find(name) == nullptr) return std::nullopt;
  return map.Text(name);
}

// Reads one record. The result is false for id 0, for a file that cannot be read and for a file
// whose own id differs; job is then left untouched.
bool LoadJob(const std::string& printer_folder, DWORD id, JobRecord& job) {
  if (id == 0) return false;
  std::string text;
  if (!ReadWholeFile(RecordPath(printer_folder, id), text)) return false;
  const ValueMap map = ValueMap::Parse(text);
  // The id is stored inside the file too, so a record copied or renamed to another id is not taken
  // for that job.
  if (map.Dword(u"Id") != id) return false;
  job = JobRecord{};
  job.id = id;
  job.document = OptionalText(map, u"Document");
  job.output_file = map.Text(u"OutputFile");
  job.datatype = map.Text(u"Datatype");
  job.user = OptionalText(map, u"User");
  job.machine = map.Text(u"Machine");
  job.status = map.Dword(u"Status");
  // A missing priority becomes the default and one out of range is pulled to the nearest limit, so
  // callers are never shown an invalid priority.
  job.priority = std::clamp<DWORD>(map.Dword(u"Priority", DEF_PRIORITY), MIN_PRIORITY, MAX_PRIORITY);
  job.pages = map.Dword(u"Pages");
  job.submitted = FILETIME{map.Dword(u"SubmittedLow"), map.Dword(u"SubmittedHigh")};
  if (const StoredValue* devmode = map.Find(u"DevMode")) {
    const auto& bytes = devmode->data;
    // The length test has to come first, because DevmodeLength reads fields of the header. The
    // bytes must also be exactly as long as that header says; otherwise the job loads without a
    // DEVMODE.
    if (bytes.size() >= kMinDevmodeSize &&
        DevmodeLength(reinterpret_cast<const DEVMODEW*>(bytes.data())) == bytes.size()) {
      job.devmode = bytes;
    }
  }
  return true;
}

// Writes the record from nothing but the structure, without merging with the old file. To change
// one field, load the job first and keep the lock until it is saved.
bool SaveJob(const std::string& printer_folder, const JobRecord& job) {
  ValueMap map;
  map.SetDword(u"Id", job.id);
  SetOptionalText(map, u"Document", job.document);
  map.SetText(u"OutputFile", job.output_file);
  map.SetText(u"Datatype", job.datatype);
  SetOptionalText(map, u"User", job.user);
  map.SetText(u"Machine", job.machine);
  map.SetDword(u"Status", job.status);
  map.SetDword(u"Priority", job.priority);
  map.SetDword(u"Pages", job.pages);
  map.SetDword(u"SubmittedLow", job.submitted.dwLowDateTime);
  map.SetDword(u"SubmittedHigh", job.submitted.dwHighDateTime);
  if (!job.devmode.empty()) map.Set(u"DevMode", REG_BINARY, job.devmode.data(), job.devmode.size());
  // An error in making the folder is not looked at here; the result rests on SaveValueFile alone.
  std::error_code ignored;
  std::filesystem::create_directories(JobsFolder(printer_folder), ignored);
  return SaveValueFile(RecordPath(printer_folder, job.id), map);
}

// A file that is already gone is no error, so deleting twice does no harm. The record goes first:
// without it the job is out of the queue, since ListJobIds looks only at .job files.
void DeleteJob(const std::string& printer_folder, DWORD id) {
  std::remove(RecordPath(printer_folder, id).c_str());
  std::remove(DataPath(printer_folder, id).c_str());
}

// Bytes written to a job, as JOB_INFO_2 Size reports them.
DWORD JobSize(const std::string& printer_folder, DWORD id) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(DataPath(printer_folder, id), error);
  // The data file appears with the first bytes written, so a job without any has none and counts
  // as 0 bytes.
  if (error) return 0;
  // A size beyond 32 bits is reported as the largest DWORD rather than as its low half.
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

// Ids whose job file "job<id>.prn" lies in the output library's job folder:
// a job given such an id would have the library replace that file.
std::set<DWORD> IdsOfJobFiles() {
  std::set<DWORD> ids;
  std::string folder;
  // When the output folder has no host path there are no files to collide with, and the set stays
  // empty.
  if (!MapWindowsPath(tqdx_output::ConfiguredOutputFolder(), folder)) return ids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (DWORD id = tqdx_output::JobIdOfFileName(entry.path().filename().string()); id != 0) ids.insert(id);
  }
  return ids;
}

// A fresh job id of the machine (lock held): the counter's next id that
// neither a job of the printer's queue (a counter that wrapped round) nor
// a job file of the output folder holds. 0 when the counter cannot be kept.
DWORD NewJobId(const std::string& printer_folder) {
  const std::string path = StateFolder("spool") + "/jobs.next";
  ValueMap map = LoadValueFile(path);
  std::set<DWORD> taken = IdsOfJobFiles();
  for (DWORD queued : ListJobIds(printer_folder)) taken.insert(queued);
  // Skips 0 when the counter wraps, because id 0 stands for no job. With the counter at 7 and the
  // ids 7, 8 and 20 taken, the walk goes from 7 to 8 to 9; the job gets 9 and the counter is
  // stored as 10.
  auto next = [](DWORD id) { return id == 0xFFFFFFFFu ? DWORD{1} : id + 1; };
  DWORD id = map.Dword(u"NextJobId", 1);
  if (id == 0) id = 1;
  // Of any taken.size() + 1 ids one is free, so the walk ends.
  for (size_t tried = 0; tried < taken.size() && taken.count(id) != 0; ++tried) id = next(id);
  map.SetDword(u"NextJobId", next(id));
  // The counter is saved before the job exists. If the job then cannot be written its id is merely
  // skipped, not handed out twice.
  return SaveValueFile(path, map) ? id : 0;
}

// Case does not matter here, but StartDocPrinterW keeps the caller's own spelling in the job.
bool IsKnownDatatype(std::u16string_view datatype) {
  return std::any_of(std::begin(kDatatypes), std::end(kDatatypes),
                     [&](const char16_t* known) { return EqualsNoCase(known, datatype); });
}

// Gives the computer name with two leading backslashes, or an empty text when the name cannot be
// obtained.
std::u16string MachineName() {
  WCHAR name[64] = {};
  DWORD size = 64;
  return GetComputerNameW(name, &size) ? u"\\\\" + std::u16string(WideView(name)) : std::u16string();
}

// 0 marks a level that is not offered. GetJobW and EnumJobsW report it only after the handle has
// been resolved, so a bad handle is the error a caller sees first.
size_t JobInfoSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(JOB_INFO_1W);
    case 2: return sizeof(JOB_INFO_2W);
    default: return 0;
  }
}

// SYSTEMTIME is eight WORDs; the block takes them as four DWORDs of two.
void SetSystemTime(InfoBlock& block, size_t offset, const FILETIME& time) {
  SYSTEMTIME st{};
  FileTimeToSystemTime(&time, &st);
  const WORD words[8] = {st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond,
                         st.wMilliseconds};
  for (size_t i = 0; i < 4; ++i) {
    // The first word of a pair goes into the low half, which comes first in little-endian memory.
    // Year 2024 (0x07E8) and month 5 give 0x000507E8.
    block.SetDword(offset + 4 * i, static_cast<DWORD>(words[2 * i]) | (static_cast<DWORD>(words[2 * i + 1]) << 16));
  }
}

// One JOB_INFO_1W or JOB_INFO_2W at `base`; pStatus stays null (no port
// monitor reports a status text), and so do a missing owner or document.
void FillJobInfo(InfoBlock& block, size_t base, DWORD level, const JobRecord& job, const PrinterRecord& printer,
                 DWORD position, DWORD size) {
  // There is no count of pages already printed: it is 0 until the job is marked printed and the
  // full page count from then on.
  const DWORD pages_printed = (job.status & JOB_STATUS_PRINTED) != 0 ? job.pages : 0;
  if (level == 1) {
    block.SetDword(base + offsetof(JOB_INFO_1W, JobId), job.id);
    block.SetText(base + offsetof(JOB_INFO_1W, pPrinterName), printer.name);
    block.SetText(base + offsetof(JOB_INFO_1W, pMachineName), job.machine);
    if (job.user) block.SetText(base + offsetof(JOB_INFO_1W, pUserName), *job.user);
    if (job.document) block.SetText(base + offsetof(JOB_INFO_1W, pDocument), *job.document);
    block.SetText(base + offsetof(JOB_INFO_1W, pDatatype), job.datatype);
    block.SetDword(base + offsetof(JOB_INFO_1W, Status), job.status);
    block.SetDword(base + offsetof(JOB_INFO_1W, Priority), job.priority);
    block.SetDword(base + offsetof(JOB_INFO_1W, Position), position);
    block.SetDword(base + offsetof(JOB_INFO_1W, TotalPages), job.pages);
    block.SetDword(base + offsetof(JOB_INFO_1W, PagesPrinted), pages_printed);
    SetSystemTime(block, base + offsetof(JOB_INFO_1W, Submitted), job.submitted);
    return;
  }
  // The DEVMODE first, so that it keeps the block's 8-byte alignment.
  block.SetBytes(base + offsetof(JOB_INFO_2W, pDevMode), job.devmode);
  block.SetDword(base + offsetof(JOB_INFO_2W, JobId), job.id);
  block.SetText(base + offsetof(JOB_INFO_2W, pPrinterName), printer.name);
  block.SetText(base + offsetof(JOB_INFO_2W, pMachineName), job.machine);
  if (job.user) {
    block.SetText(base + offsetof(JOB_INFO_2W, pUserName), *job.user);
    // The job has no separate person to notify, so its user is given for both fields.
    block.SetText(base + offsetof(JOB_INFO_2W, pNotifyName), *job.user);
  }
  if (job.document) block.SetText(base + offsetof(JOB_INFO_2W, pDocument), *job.document);
  block.SetText(base + offsetof(JOB_INFO_2W, pDatatype), job.datatype);
  // The print processor, parameters, driver and hours come from the printer's present record, not
  // from the job. Changing the printer therefore changes what is reported for jobs already queued.
  block.SetText(base + offsetof(JOB_INFO_2W, pPrintProcessor), printer.print_processor);
  block.SetText(base + offsetof(JOB_INFO_2W, pParameters), printer.parameters);
  block.SetText(base + offsetof(JOB_INFO_2W, pDriverName), printer.driver);
  block.SetDword(base + offsetof(JOB_INFO_2W, Status), job.status);
  block.SetDword(base + offsetof(JOB_INFO_2W, Priority), job.priority);
  block.SetDword(base + offsetof(JOB_INFO_2W, Position), position);
  block.SetDword(base + offsetof(JOB_INFO_2W, StartTime), printer.start_time);
  block.SetDword(base + offsetof(JOB_INFO_2W, UntilTime), printer.until_time);
  block.SetDword(base + offsetof(JOB_INFO_2W, TotalPages), job.pages);
  block.SetDword(base + offsetof(JOB_INFO_2W, Size), size);
  SetSystemTime(block, base + offsetof(JOB_INFO_2W, Submitted), job.submitted);
  block.SetDword(base + offsetof(JOB_INFO_2W, PagesPrinted), pages_printed);
}

// The ids must be sorted. Positions count from 1: in 3, 7, 9 the id 7 has position 2. An id that
// is not in the list would get the place where it would be inserted.
DWORD PositionOf(const std::vector<DWORD>& ids, DWORD id) {
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  return static_cast<DWORD>(at - ids.begin()) + 1;
}

// Copies the job's bytes to its output file; ERROR_SUCCESS or the error of
// the file calls.
DWORD WriteOutputFile(const std::string& printer_folder, const JobRecord& job) {
  // CREATE_ALWAYS replaces a file of that name, and the share mode of 0 keeps others from opening
  // it while it is being written.
  HANDLE file = CreateFileW(job.output_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = ERROR_SUCCESS;
  // If the job has no data file the stream starts in a failed state, the loop is skipped and the
  // output file is left empty.
  std::ifstream bytes(DataPath(printer_folder, job.id), std::ios::binary);
  std::vector<char> chunk(64 * 1024);
  while (error == ERROR_SUCCESS && bytes) {
    bytes.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually falls short and marks the stream as failed, yet its bytes still count.
    // A job of 150000 bytes is written as 65536, 65536 and 18928.
    const auto got = static_cast<DWORD>(bytes.gcount());
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(file, chunk.data(), got, &written, nullptr)) {
      error = GetLastError();
    } else if (written != got) {
      // A write that succeeds but takes fewer bytes than given sets no last error, so one is
      // chosen here.
      error = kErrorWriteFault;
    }
  }
  CloseHandle(file);
  return error;
}

// The handle's printer and its started job (lock held): ERROR_SUCCESS, or
// the error of the handle, ERROR_SPL_NO_STARTDOC, or ERROR_PRINT_CANCELLED
// when the job was deleted meanwhile.
DWORD ResolveDocument(HANDLE handle, PrinterHandle** printer_handle, std::string& folder, PrinterRecord& printer,
                      JobRecord& job) {
  if (DWORD error = ResolvePrinter(handle, printer_handle, folder, printer); error != ERROR_SUCCESS) return error;
  if ((*printer_handle)->job_id == 0) return ERROR_SPL_NO_STARTDOC;
  // *printer_handle is already set when this error is returned. EndDocPrinter relies on that to
  // clear the job id of a cancelled document.
  if (!LoadJob(folder, (*printer_handle)->job_id, job)) return ERROR_PRINT_CANCELLED;
  return ERROR_SUCCESS;
}

}  // namespace

// Counts record files by name without opening them, so a record that LoadJob would reject is
// included.
DWORD CountJobs(const std::string& folder) { return static_cast<DWORD>(ListJobIds(folder).size()); }

// Removes the whole folder with records and data; SaveJob makes it again when needed. A handle
// whose document was in it gets ERROR_PRINT_CANCELLED from its next page or write call.
void PurgeJobs(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(JobsFolder(folder), ignored);
}

// Takes the lock itself, so it must not be called by code that already holds a SpoolLock: the
// process mutex inside is not recursive.
void AbortHandleJob(PrinterHandle& handle) {
  if (handle.job_id == 0) return;
  SpoolLock lock;
  PrinterRecord printer;
  const std::string folder = FindPrinter(handle.printer_name, &printer);
  // The printer id is compared as well as the name. A printer deleted and created again under the
  // same name is another printer, and its jobs are left alone.
  if (lock.held() && !folder.empty() && printer.id == handle.printer_id) DeleteJob(folder, handle.job_id);
  // The handle forgets its document even if the printer is gone or the lock was not obtained.
  handle.job_id = 0;
}

}  // namespace standin::spool

using namespace standin;
using namespace standin::spool;

extern "C" {

// Starts a document: checks the request, writes a job record and binds its id to the handle. The
// page, write and end calls find the job through that id.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  SpoolLock lock;
  if (!lock.held()) return FailStart(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  if (DWORD error = ResolvePrinter(hPrinter, &handle, folder, printer); error != ERROR_SUCCESS) return FailStart(error);
  if (Level != 1) return FailStart(ERROR_INVALID_LEVEL);
  if (pDocInfo == nullptr) return FailStart(ERROR_INVALID_PARAMETER);
  if ((handle->access & PRINTER_ACCESS_USE) == 0) return FailStart(ERROR_ACCESS_DENIED);
  // A handle carries one document at a time; the id is cleared by EndDocPrinter, AbortPrinter or
  // AbortHandleJob.
  if (handle->job_id != 0) return FailStart(ERROR_INVALID_PRINTER_STATE);
  DOC_INFO_1W info;
  std::memcpy(&info, pDocInfo, sizeof info);

  JobRecord job;
  // A null or empty data type means the printer's own, and RAW if the printer has none.
  if (info.pDatatype != nullptr && *info.pDatatype != 0) {
    if (!IsKnownDatatype(WideView(info.pDatatype))) return FailStart(ERROR_INVALID_DATATYPE);
    job.datatype = WideView(info.pDatatype);
  } else {
    job.datatype = printer.datatype.empty() ? u"RAW" : printer.datatype;
  }
  if (info.pOutputFile != nullptr && *info.pOutputFile != 0) {
    job.output_file = WideView(info.pOutputFile);
    std::string host_path;
    DWORD error = ERROR_INVALID_NAME;
    // The mapping serves only to refuse a bad path at once. The host path is dropped, and the file
    // is not created before EndDocPrinter.
    if (!MapWindowsPath(job.output_file, host_path, &error)) return FailStart(error);
  }
  if (info.pDocName != nullptr) job.document = std::u16string(WideView(info.pDocName));
  job.user = security::CallerIdentity().user;
  job.machine = MachineName();
  job.devmode = printer.devmode;
  SYSTEMTIME now{};
  // The submission time is kept in UTC, and SetSystemTime hands it out without converting it to
  // local time.
  GetSystemTime(&now);
  SystemTimeToFileTime(&now, &job.submitted);
  job.id = NewJobId(folder);
  if (job.id == 0 || !SaveJob(folder, job)) return FailStart(kErrorWriteFault);
  std::remove(DataPath(folder, job.id).c_str());  // bytes of a job of an older counter
  // The id is bound only after the record has been saved, so a failed start leaves the handle free
  // for another try.
  handle->job_id = job.id;
  return job.id;
}

// Counts a page in the job's record. This is the only place where the page count grows; the bytes
// written are not examined for pages.
BOOL StartPagePrinter(HANDLE hPrinter) {
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  JobRecord job;
  if (DWORD error = ResolveDocument(hPrinter, &handle, folder, printer, job); error != ERROR_SUCCESS) {
    return Fail(error);
  }
  // Stops at the largest DWORD instead of wrapping to 0.
  if (job.pages != 0xFFFFFFFFu) ++job.pages;
  return SaveJob(folder, job) ? TRUE : Fail(kErrorWriteFault);
}

// Changes nothing in the record. It only reports whether the handle still has a document whose job
// exists.
BOOL EndPagePrinter(HANDLE hPrinter) {
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  JobRecord job;
  if (DWORD error = ResolveDocument(hPrinter, &handle, folder, printer, job); error != ERROR_SUCCESS) {
    return Fail(error);
  }
  return TRUE;
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  // A null buffer is accepted together with a count of 0; such a call still checks the document
  // but writes nothing.
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) return Fail(ERROR_INVALID_PARAMETER);
  *pcWritten = 0;
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  JobRecord job;
  if (DWORD error = ResolveDocument(hPrinter, &handle, folder, printer, job); error != ERROR_SUCCESS) {
    return Fail(error);
  }
  if (cbBuf != 0) {
    // The file is opened anew for each call, in append mode, so the pieces line up in the order of
    // the calls. The first write creates it.
    std::ofstream data(DataPath(folder, job.id), std::ios::binary | std::ios::app);
    data.write(static_cast<const char*>(pBuf), static_cast<std::streamsize>(cbBuf));
    data.close();
    // The stream is tested after close, because buffered bytes may reach the disk only then and a
    // full disk would otherwise go unnoticed.
    if (!data) return Fail(kErrorWriteFault);
  }
  *pcWritten = cbBuf;
  return TRUE;
}

// Finishes the document: copies its bytes to the output file if one was named, then deletes the
// job or keeps it as printed, as the printer's attributes say.
BOOL EndDocPrinter(HANDLE hPrinter) {
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  JobRecord job;
  const DWORD error = ResolveDocument(hPrinter, &handle, folder, printer, job);
  if (error == ERROR_PRINT_CANCELLED) {
    handle->job_id = 0;  // deleted meanwhile: nothing to print
    return TRUE;
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  // Cleared before the output is written, so the document is over for the handle even if that
  // fails and a new one can be started.
  handle->job_id = 0;
  if (!job.output_file.empty()) {
    if (DWORD failed = WriteOutputFile(folder, job); failed != ERROR_SUCCESS) {
      // The job stays in the queue with the error, as an unprintable job does.
      job.status = (job.status & ~JOB_STATUS_SPOOLING) | JOB_STATUS_ERROR;
      // The caller gets the error of the output file whether or not this save succeeds.
      SaveJob(folder, job);
      return Fail(failed);
    }
  }
  // Unless the printer keeps printed jobs, the record and the data are removed as soon as the
  // document ends.
  if ((printer.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) == 0) {
    DeleteJob(folder, job.id);
    return TRUE;
  }
  // Replaces the whole status, so the spooling and paused bits go as well. From here on
  // FillJobInfo reports all pages as printed.
  job.status = JOB_STATUS_PRINTED;
  return SaveJob(folder, job) ? TRUE : Fail(kErrorWriteFault);
}

BOOL AbortPrinter(HANDLE hPrinter) {
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  // Uses ResolvePrinter and not ResolveDocument: a job that was deleted meanwhile then still
  // clears the handle and counts as aborted.
  if (DWORD error = ResolvePrinter(hPrinter, &handle, folder, printer); error != ERROR_SUCCESS) return Fail(error);
  if (handle->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  DeleteJob(folder, handle->job_id);
  handle->job_id = 0;
  return TRUE;
}

// Reports one job of the handle's printer. The needed size is set whether or not the buffer is
// large enough.
BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (pcbNeeded == nullptr || (pJob == nullptr && cbBuf != 0)) return Fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  const size_t info_size = JobInfoSize(Level);
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  std::string folder;
  PrinterRecord printer;
  if (DWORD error = ResolvePrinter(hPrinter, nullptr, folder, printer); error != ERROR_SUCCESS) return Fail(error);
  if (info_size == 0) return Fail(ERROR_INVALID_LEVEL);
  JobRecord job;
  if (!LoadJob(folder, JobId, job)) return Fail(ERROR_INVALID_PARAMETER);
  InfoBlock block(info_size);
  // The position is the rank at this moment and moves up as earlier jobs leave. The job was loaded
  // under the same lock, so its id is in the list.
  FillJobInfo(block, 0, Level, job, printer, PositionOf(ListJobIds(folder), JobId), JobSize(folder, JobId));
  return block.CopyTo(pJob, cbBuf, pcbNeeded);
}

// Controls a job by command only: pJob is not read, and any level other than 0 is refused.
BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE /*pJob*/, DWORD Command) {
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  if (DWORD error = ResolvePrinter(hPrinter, &handle, folder, printer); error != ERROR_SUCCESS) return Fail(error);
  if (Level != 0) return Fail(ERROR_INVALID_LEVEL);
  JobRecord job;
  if (!LoadJob(folder, JobId, job)) return Fail(ERROR_INVALID_PARAMETER);
  // Without a command the call only confirms that the job exists, and it needs no right to do so.
  if (Command == 0) return TRUE;
  if (Command > JOB_CONTROL_DELETE) return Fail(ERROR_INVALID_PRINTER_COMMAND);
  // The owner may control the job without the administer right. A job without a user has no owner,
  // so it takes that right.
  const bool own = job.user.has_value() && EqualsNoCase(*job.user, security::CallerIdentity().user);
  if (!own && (handle->access & PRINTER_ACCESS_ADMINISTER) == 0) return Fail(ERROR_ACCESS_DENIED);
  switch (Command) {
    case JOB_CONTROL_PAUSE: job.status |= JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESUME: job.status &= ~JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESTART: return TRUE;  // nothing prints before the document ends
    // After the range check above only JOB_CONTROL_CANCEL and JOB_CONTROL_DELETE are left, and
    // both remove the job.
    default: DeleteJob(folder, JobId); return TRUE;
  }
  return SaveJob(folder, job) ? TRUE : Fail(kErrorWriteFault);
}

// Lists a stretch of the queue. FirstJob counts from 0, while the positions reported count from 1.
BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pcbNeeded == nullptr || pcReturned == nullptr || (pJob == nullptr && cbBuf != 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *pcbNeeded = 0;
  *pcReturned = 0;
  const size_t info_size = JobInfoSize(Level);
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  std::string folder;
  PrinterRecord printer;
  if (DWORD error = ResolvePrinter(hPrinter, nullptr, folder, printer); error != ERROR_SUCCESS) return Fail(error);
  if (info_size == 0) return Fail(ERROR_INVALID_LEVEL);
  const std::vector<DWORD> ids = ListJobIds(folder);
  std::vector<JobRecord> jobs;
  std::vector<DWORD> positions;
  // With the ids 4, 6 and 9, FirstJob 1 and NoJobs 2 give the jobs 6 and 9 at positions 2 and 3. A
  // FirstJob beyond the end gives an empty list and success.
  for (size_t i = FirstJob; i < ids.size() && jobs.size() < NoJobs; ++i) {
    JobRecord job;
    // An unreadable record does not use up NoJobs but keeps its rank, so the positions agree with
    // those of GetJobW.
    if (!LoadJob(folder, ids[i], job)) continue;
    jobs.push_back(std::move(job));
    positions.push_back(static_cast<DWORD>(i + 1));
  }
  InfoBlock block(jobs.size() * info_size);
  for (size_t i = 0; i < jobs.size(); ++i) {
    FillJobInfo(block, i * info_size, Level, jobs[i], printer, positions[i], JobSize(folder, jobs[i].id));
  }
  // On a buffer that is too small *pcReturned stays 0, and *pcbNeeded tells the size for these
  // jobs.
  if (!block.CopyTo(pJob, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(jobs.size());
  return TRUE;
}

}  // extern "C"

namespace standin {

// Rewrites the user of a job that already exists. A null owner removes it, which differs from an
// empty name: the job is then reported with a null user.
bool SetJobOwner(HANDLE printer_handle, DWORD job_id, const char16_t* owner) {
  spool::SpoolLock lock;
  if (!lock.held()) return false;
  std::string folder;
  spool::PrinterRecord printer;
  if (spool::ResolvePrinter(printer_handle, nullptr, folder, printer) != ERROR_SUCCESS) return false;
  spool::JobRecord job;
  if (!spool::LoadJob(folder, job_id, job)) return false;
  job.user = owner != nullptr ? std::optional<std::u16string>(WideView(owner)) : std::nullopt;
  return spool::SaveJob(folder, job);
}

}  // namespace standin

// Print jobs of the stand-in spooler: a document becomes a job with its
// owner, names and counts; the job records' two-call size pattern; the
// queue and its ids; how a document ends; commands and rights; refused
// calls; and one queue shared by the processes of a machine root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/spooler/spooler.h"

namespace {

using standin::CallerRole;
using standin::WideView;

// Shared by SetUp, which installs the driver, by Add, which names it for each printer, and by the
// check of pDriverName in a level 2 job record.
constexpr char16_t kDriver[] = u"Jobs Driver";

// Turns a null pointer into a visible text, so a comparison with a missing name fails with a
// readable message instead of reading through null.
std::u16string Str(const char16_t* text) { return text != nullptr ? std::u16string(WideView(text)) : u"<null>"; }

// Gives each test a machine root with one driver and one printer, "Queue". Add and Open hand out
// further handles, Start and Write feed documents through them, and Job, Queue and JobsOfPrinter
// read the outcome back from the spooler. A handle carries one document at a time, so tests that
// need several jobs at once open several handles. Handles gather in handles_, which TearDown
// closes before the root is taken down.
class SpoolerJobsTest : public tqdx::test::MachineRootTest {
 protected:
  // The driver is installed before the printer that names it. The strings are local variables
  // because the record's fields want writable text.
  void SetUp() override {
    MachineRootTest::SetUp();
    std::u16string name = kDriver;
    std::u16string file = u"jobs.dll";
    DRIVER_INFO_2W driver{3, name.data(), nullptr, file.data(), file.data(), file.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();
    printer_ = Add(u"Queue");
    ASSERT_NE(printer_, nullptr);
  }
  // Closes what Add and Open recorded. A test that closes a handle itself must also take it out of
  // handles_, or it would be closed a second time here.
  void TearDown() override {
    for (HANDLE handle : handles_) ClosePrinter(handle);
    MachineRootTest::TearDown();
  }

  // Adds a printer (closed with the test) with a DEVMODE of its own.
  HANDLE Add(std::u16string name, DWORD attributes = 0) {
    std::u16string port = u"LPT1:";
    std::u16string driver = kDriver;
    DEVMODEW devmode{};
    devmode.dmSize = sizeof(DEVMODEW);
    // An unusual copy count serves as a mark: a job's DEVMODE that shows 3 copies came from this
    // printer.
    devmode.dmCopies = 3;
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pDevMode = &devmode;
    info.Attributes = attributes;
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (handle != nullptr) handles_.push_back(handle);
    return handle;
  }
  // Returns null when the printer cannot be opened with the access asked for, and then records
  // nothing. The name is taken by value because OpenPrinterW wants a writable string.
  HANDLE Open(std::u16string name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, &defaults)) return nullptr;
    handles_.push_back(handle);
    return handle;
  }

  // Returns the job id, or 0 when the document was refused, with the reason in the last error. On
  // success the handle holds an open document until it is ended, aborted or closed.
  static DWORD Start(HANDLE printer, const char16_t* document, const char16_t* datatype = nullptr,
                     const char16_t* output = nullptr) {
    std::u16string doc = document != nullptr ? document : u"";
    std::u16string type = datatype != nullptr ? datatype : u"";
    std::u16string file = output != nullptr ? output : u"";
    // A null argument stays null in the record instead of becoming an empty string, so a test can
    // leave a field out. The local copies live until StartDocPrinterW returns.
    DOC_INFO_1W info{document != nullptr ? doc.data() : nullptr, output != nullptr ? file.data() : nullptr,
                     datatype != nullptr ? type.data() : nullptr};
    return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
  }
  // True when the call succeeds and also reports the full byte count, so a short write counts as a
  // failure. An empty string is a valid write of 0 bytes.
  static bool Write(HANDLE printer, const std::string& bytes) {
    DWORD written = 0;
    return WritePrinter(printer, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
           written == bytes.size();
  }

  // A job record through the two-call pattern; empty when the job is not
  // there (the last error tells why).
  static std::vector<uint64_t> Job(HANDLE printer, DWORD id, DWORD level) {
    DWORD needed = 0;
    // The size query has to fail with the buffer error. Any other outcome returns an empty block
    // and leaves the last error untouched for the test to read.
    if (GetJobW(printer, id, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    // Words of 8 bytes align the structures laid over the block. The size is rounded up, so 9
    // bytes take (9 + 7) / 8 = 2 words, while the call below still gets the exact byte count.
    std::vector<uint64_t> block((needed + 7) / 8);
    if (!GetJobW(printer, id, level, reinterpret_cast<LPBYTE>(block.data()), needed, &needed)) return {};
    return block;
  }
  // The pointer leads into the block and is valid as long as the block lives. Used on a temporary,
  // as in Info1(Job(...))->Position, it must not be kept beyond that statement.
  static const JOB_INFO_1W* Info1(const std::vector<uint64_t>& block) {
    return block.empty() ? nullptr : reinterpret_cast<const JOB_INFO_1W*>(block.data());
  }
  static const JOB_INFO_2W* Info2(const std::vector<uint64_t>& block) {
    return block.empty() ? nullptr : reinterpret_cast<const JOB_INFO_2W*>(block.data());
  }

  // The queue of a printer: the ids from queue position `first`.
  static std::vector<DWORD> Queue(HANDLE printer, DWORD first = 0, DWORD count = 1000) {
    DWORD needed = 0;
    DWORD returned = 0;
    // The result is ignored, because an empty queue needs no bytes and the query may then succeed.
    EnumJobsW(printer, first, count, 1, nullptr, 0, &needed, &returned);
    // The extra word keeps the buffer from being empty: with needed at 0 the block still has (0 +
    // 7) / 8 + 1 = 1 word.
    std::vector<uint64_t> block((needed + 7) / 8 + 1);
    if (!EnumJobsW(printer, first, count, 1, reinterpret_cast<LPBYTE>(block.data()),
                   static_cast<DWORD>(block.size() * 8), &needed, &returned)) {
      // A marker that matches no expected list, so a failed call is not mistaken for an empty
      // queue.
      return {0xDEAD};
    }
    std::vector<DWORD> ids;
    const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(block.data());
    for (DWORD i = 0; i < returned; ++i) {
      // Positions count from 1 over the whole queue, not within the window: the first record of a
      // window that begins at 1 has position 2.
      EXPECT_EQ(jobs[i].Position, first + i + 1);
      ids.push_back(jobs[i].JobId);
    }
    return ids;
  }

  // Reads the count from the printer's own record rather than from the job list, so tests can
  // compare the two. A failed call gives 0xDEAD, not a plausible count such as 0.
  static DWORD JobsOfPrinter(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint64_t> block((needed + 7) / 8 + 1);
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8),
                     &needed)) {
      return 0xDEAD;
    }
    return reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->cJobs;
  }

  // Also held in handles_ through Add, so it needs no closing of its own.
  HANDLE printer_ = nullptr;
  std::vector<HANDLE> handles_;
};

TEST_F(SpoolerJobsTest, DocumentBecomesAJobOfTheCallingUser) {
  standin::SetUserName(u"alice");
  const DWORD id = Start(printer_, u"Minutes.txt");
  ASSERT_NE(id, 0u) << GetLastError();
  ASSERT_TRUE(StartPagePrinter(printer_));
  ASSERT_TRUE(Write(printer_, "page one"));
  ASSERT_TRUE(EndPagePrinter(printer_));
  ASSERT_TRUE(StartPagePrinter(printer_));
  // The second page and the document stay open. The records read below therefore show a job still
  // spooling, with two pages started and none printed.
  ASSERT_TRUE(Write(printer_, "2"));

  // The size query and a buffer one byte short both answer the size.
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(printer_, id, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The names follow the fixed structure in the same buffer, so the size must exceed the structure
  // alone.
  ASSERT_GT(needed, sizeof(JOB_INFO_1W));
  std::vector<uint8_t> short_buffer(needed - 1);
  DWORD again = 0;
  EXPECT_FALSE(GetJobW(printer_, id, 1, short_buffer.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);

  const auto block1 = Job(printer_, id, 1);
  const JOB_INFO_1W* one = Info1(block1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->JobId, id);
  EXPECT_EQ(Str(one->pPrinterName), u"Queue");
  EXPECT_EQ(Str(one->pMachineName), u"\\\\TQDXHOST");
  EXPECT_EQ(Str(one->pUserName), u"alice");
  EXPECT_EQ(Str(one->pDocument), u"Minutes.txt");
  EXPECT_EQ(Str(one->pDatatype), u"RAW");  // the printer's data type
  EXPECT_EQ(one->pStatus, nullptr);
  EXPECT_EQ(one->Status, JOB_STATUS_SPOOLING);
  EXPECT_EQ(one->Priority, DEF_PRIORITY);
  EXPECT_EQ(one->Position, 1u);
  EXPECT_EQ(one->TotalPages, 2u);
  EXPECT_EQ(one->PagesPrinted, 0u);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(one->Submitted.wYear, now.wYear);
  // Months run from 1 to 12 in SYSTEMTIME, so a 0 would mean that the time was never filled in.
  EXPECT_GE(one->Submitted.wMonth, 1);

  const auto block2 = Job(printer_, id, 2);
  const JOB_INFO_2W* two = Info2(block2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(Str(two->pUserName), u"alice");
  EXPECT_EQ(Str(two->pNotifyName), u"alice");
  EXPECT_EQ(Str(two->pDocument), u"Minutes.txt");
  EXPECT_EQ(Str(two->pDriverName), kDriver);
  EXPECT_EQ(Str(two->pPrintProcessor), u"winprint");
  // The bytes of both writes: 8 of "page one" and 1 of "2".
  EXPECT_EQ(two->Size, 9u);
  EXPECT_EQ(two->TotalPages, 2u);
  ASSERT_NE(two->pDevMode, nullptr);
  // The block starts on an 8-byte boundary, so this tests the offset the spooler chose for the
  // DEVMODE behind the other data.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(two->pDevMode) % 8, 0u);
  EXPECT_EQ(two->pDevMode->dmCopies, 3);
  EXPECT_EQ(JobsOfPrinter(printer_), 1u);

  // A thread that impersonates starts jobs as that user; a given data type
  // is kept; the test helper can make the owner unknown or absent.
  standin::ImpersonateUser(u"carol", false);
  // printer_ still has its document open and would refuse a second one, so this job needs a handle
  // of its own.
  HANDLE other = Open(u"Queue", PRINTER_ACCESS_USE);
  const DWORD carol = Start(other, nullptr, u"NT EMF 1.008");
  standin::ImpersonateUser(u"", false);
  ASSERT_NE(carol, 0u);
  EXPECT_EQ(Str(Info1(Job(printer_, carol, 1))->pUserName), u"carol");
  // The document was started without a name, and the record keeps that as null rather than as an
  // empty text.
  EXPECT_EQ(Info1(Job(printer_, carol, 1))->pDocument, nullptr);
  EXPECT_EQ(Str(Info1(Job(printer_, carol, 1))->pDatatype), u"NT EMF 1.008");
  ASSERT_TRUE(standin::SetJobOwner(printer_, carol, u"UNKNOWN"));
  EXPECT_EQ(Str(Info1(Job(printer_, carol, 1))->pUserName), u"UNKNOWN");
  // A null owner leaves the record without a user name, which differs from the owner named UNKNOWN
  // above.
  ASSERT_TRUE(standin::SetJobOwner(printer_, carol, nullptr));
  EXPECT_EQ(Info2(Job(printer_, carol, 2))->pUserName, nullptr);
  // The helper reports a job id that is not in the queue.
  EXPECT_FALSE(standin::SetJobOwner(printer_, 999, u"x"));
}

TEST_F(SpoolerJobsTest, IdsIncreaseAcrossPrintersAndEachQueueKeepsItsOwn) {
  HANDLE second = Add(u"Second");
  ASSERT_NE(second, nullptr);
  // Each handle carries one open document, so three jobs in one queue take three handles.
  HANDLE a1 = Open(u"Queue", PRINTER_ACCESS_USE);
  HANDLE a2 = Open(u"Queue", PRINTER_ACCESS_USE);
  const DWORD first = Start(printer_, u"a");
  const DWORD other = Start(second, u"b");
  const DWORD third = Start(a1, u"c");
  const DWORD fourth = Start(a2, u"d");
  // One counter serves all printers of the machine: the job on the second printer takes 2, which
  // leaves 1, 3 and 4 in the first queue.
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(other, 2u);
  EXPECT_EQ(third, 3u);
  EXPECT_EQ(fourth, 4u);

  struct Window {
    DWORD first;
    DWORD count;
    std::vector<DWORD> ids;
  };
  // The window is counted in queue positions from 0, not in ids: {1, 1} skips job 1 and gives job
  // 3. {2, 5} asks for more than is left and gets job 4 alone. A start at or past the end, or a
  // count of 0, succeeds with an empty list; a failure would show as 0xDEAD.
  const Window windows[] = {{0, 1000, {1, 3, 4}}, {1, 1, {3}}, {2, 5, {4}}, {3, 1, {}}, {0, 0, {}}, {7, 1, {}}};
  for (const Window& w : windows) {
    SCOPED_TRACE(testing::Message() << "from " << w.first << ", " << w.count);
    EXPECT_EQ(Queue(printer_, w.first, w.count), w.ids);
  }
  EXPECT_EQ(Queue(second), std::vector<DWORD>{2});
  EXPECT_EQ(JobsOfPrinter(printer_), 3u);
  EXPECT_EQ(JobsOfPrinter(second), 1u);
  // Read through a1, although a2 started the job: records belong to the printer, not to the
  // handle.
  EXPECT_EQ(Info1(Job(a1, fourth, 1))->Position, 3u);

  // Another printer's job is not this printer's.
  DWORD needed = 0;
  // Job 2 exists on the second printer, yet this handle gets the same error as for an unknown id.
  EXPECT_FALSE(GetJobW(printer_, other, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A job that ends leaves its place; later ones move up; ids never come back.
  ASSERT_TRUE(EndDocPrinter(a1));
  // Job 3 has left, so job 4 moves from position 3 to 2 while its id stays.
  EXPECT_EQ(Info1(Job(printer_, fourth, 1))->Position, 2u);
  // The handle that ended job 3 takes a new document, which gets 5 and not the id just freed.
  EXPECT_EQ(Start(a1, u"e"), 5u);

  // Purging the printer empties its queue only.
  ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PURGE));
  EXPECT_TRUE(Queue(printer_).empty());
  EXPECT_EQ(Queue(second), std::vector<DWORD>{2});
  // The purge removed job 4 while a2 still had its document open. The handle learns of it at its
  // next write, and ending the document then frees the handle.
  EXPECT_FALSE(Write(a2, "x"));
  EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
  EXPECT_TRUE(EndDocPrinter(a2));  // nothing left to print
}

// A new job never takes an id whose job file the output library's folder
// (its configured one, else C:\TQDXJobs) holds, nor one of a job still in
// the queue when the counter has wrapped round: the library would replace
// that file, the spooler that record.
TEST_F(SpoolerJobsTest, IdsOfExistingJobFilesAreSkipped) {
  struct Case {
    const char* name;
    std::u16string configured_folder;   // empty: none configured
    DWORD counter;                      // the machine's next id; 0: untouched
    std::vector<std::u16string> files;  // Windows paths made before the job
    DWORD queued_first;                 // a job started before the counter is set; 0: none
    DWORD expected;
  };
  // Names match in any case, so JOB2.PRN blocks id 2. A leading zero, another extension, a further
  // suffix or missing digits block nothing. At the wrap, 0xFFFFFFFF is 4294967295, whose file
  // exists; 0 is passed over because it means failure to a caller; 1 has a file, so 2 is used. In
  // the last case job 1 is still queued when the counter is set back to 1, and 2 has a file, which
  // leaves 3.
  const Case cases[] = {
      {"files in the default folder", u"", 0, {u"C:\\TQDXJobs\\job1.prn", u"C:\\TQDXJobs\\JOB2.PRN"}, 0, 3},
      {"names of other files",
       u"",
       0,
       {u"C:\\TQDXJobs\\job01.prn", u"C:\\TQDXJobs\\job1.log", u"C:\\TQDXJobs\\job1.prn.old", u"C:\\TQDXJobs\\jobx.prn",
        u"C:\\TQDXJobs\\job.prn"},
       0,
       1},
      {"the configured folder", u"C:\\Out\\Jobs\\", 0, {u"C:\\Out\\Jobs\\job1.prn", u"C:\\TQDXJobs\\job2.prn"}, 0, 2},
      {"a file at the counter's wrap",
       u"",
       0xFFFFFFFF,
       {u"C:\\TQDXJobs\\job4294967295.prn", u"C:\\TQDXJobs\\job1.prn"},
       0,
       2},
      {"a queued job of a wrapped counter", u"", 1, {u"C:\\TQDXJobs\\job2.prn"}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh printer, output settings and counter for each case.
    ASSERT_TRUE(SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PURGE));
    // The folders and the counter file may not exist yet, so errors of the removals do not matter;
    // the error_code overloads also keep them from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(u"C:\\TQDXJobs"), ignored);
    std::filesystem::remove_all(HostPath(u"C:\\Out"), ignored);
    // Without this file the numbering begins at 1 again, on which the expected ids of the table
    // rest.
    std::filesystem::remove(std::filesystem::path(root()) / "spool" / "jobs.next", ignored);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TQDX StandIn\\tqdxres", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (c.configured_folder.empty()) {
      // The result is not checked, because the value is absent unless an earlier case set it.
      RegDeleteValueW(key, u"OutputFolder");
    } else {
      ASSERT_EQ(
          RegSetValueExW(key, u"OutputFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.configured_folder.c_str()),
                         static_cast<DWORD>((c.configured_folder.size() + 1) * sizeof(char16_t))),
          ERROR_SUCCESS);
    }
    RegCloseKey(key);

    HANDLE queued = nullptr;
    // This job must start before the counter is written, both to get its id from the fresh counter
    // and because starting it moves the counter on.
    if (c.queued_first != 0) {
      queued = Open(u"Queue", PRINTER_ACCESS_USE);
      ASSERT_EQ(Start(queued, u"queued"), c.queued_first);
    }
    if (c.counter != 0) {
      standin::ValueMap counter;
      // Written straight into the spooler's state file, which puts the counter at its wrap without
      // starting billions of jobs.
      counter.SetDword(u"NextJobId", c.counter);
      ASSERT_TRUE(standin::SaveValueFile(standin::StateFolder("spool") + "/jobs.next", counter));
    }
    for (const std::u16string& file : c.files) {
      const std::filesystem::path path = HostPath(file);
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "another job";
    }
    HANDLE handle = Open(u"Queue", PRINTER_ACCESS_USE);
    const DWORD id = Start(handle, u"new");
    EXPECT_EQ(id, c.expected);
    // A refused start leaves the handle without a document, and aborting that would fail as well
    // and hide the real cause.
    if (id != 0) {
      EXPECT_TRUE(AbortPrinter(handle));
    }
    if (queued != nullptr) {
      EXPECT_TRUE(AbortPrinter(queued));
    }
    // Files that were there stay as they were.
    for (const std::u16string& file : c.files) {
      std::ifstream in(HostPath(file));
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another job");
    }
  }
}

TEST_F(SpoolerJobsTest, HowADocumentEnds) {
  // A printer with this attribute keeps a finished job in its queue as printed; "Queue" drops it.
  HANDLE keeping = Add(u"Keeping", PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);
  ASSERT_NE(keeping, nullptr);
  const std::u16string out = u"C:\\out.prn";
  enum class End { kEndDoc, kAbort, kClose, kCancelled };
  struct Case {
    const char* name;
    bool keep;
    bool output;
    End end;
    bool stays;          // the job is still in the queue, printed
    bool output_written;
  };
  // The abort, close and cancel rows use the keeping printer and an output file together. A normal
  // end would leave both a job and a file there, so finding neither shows that these ways of
  // ending discard the document.
  const Case cases[] = {
      {"ended", false, false, End::kEndDoc, false, false},
      {"ended on a printer that keeps jobs", true, false, End::kEndDoc, true, false},
      {"ended into an output file", false, true, End::kEndDoc, false, true},
      {"aborted", true, true, End::kAbort, false, false},
      {"handle closed before the end", true, true, End::kClose, false, false},
      {"cancelled by another handle", true, true, End::kCancelled, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the output of an earlier case, which would otherwise pass for output of this one.
    std::filesystem::remove(HostPath(out));
    HANDLE handle = Open(c.keep ? u"Keeping" : u"Queue", PRINTER_ACCESS_USE);
    const DWORD id = Start(handle, u"doc", nullptr, c.output ? out.c_str() : nullptr);
    ASSERT_NE(id, 0u) << GetLastError();
    ASSERT_TRUE(StartPagePrinter(handle));
    ASSERT_TRUE(Write(handle, "first "));
    // A write of no bytes succeeds and must add nothing to the output.
    ASSERT_TRUE(Write(handle, ""));
    // The explicit length carries the null byte into the data, so output that stopped at a null
    // would come out one byte short.
    ASSERT_TRUE(Write(handle, std::string("second\0", 7)));
    switch (c.end) {
      case End::kEndDoc: EXPECT_TRUE(EndDocPrinter(handle)) << GetLastError(); break;
      case End::kAbort: EXPECT_TRUE(AbortPrinter(handle)); break;
      case End::kClose:
        ASSERT_TRUE(ClosePrinter(handle));
        // Takes the closed handle out of the list that TearDown closes. Setting it to null also
        // skips the reuse check at the end of the loop.
        handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
        handle = nullptr;
        break;
      case End::kCancelled:
        // The cancel comes from another handle of the same printer. The writing handle finds out
        // at its next write or page, but can still end the document, which makes it free for the
        // next one.
        ASSERT_TRUE(SetJobW(c.keep ? keeping : printer_, id, 0, nullptr, JOB_CONTROL_CANCEL));
        EXPECT_FALSE(Write(handle, "more"));
        EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
        EXPECT_FALSE(StartPagePrinter(handle));
        EXPECT_TRUE(EndDocPrinter(handle));
        break;
    }
    // Read through a long-lived handle, because the one that wrote may be closed by now.
    const auto block = Job(c.keep ? keeping : printer_, id, 1);
    EXPECT_EQ(!block.empty(), c.stays);
    if (c.stays) {
      EXPECT_EQ(Info1(block)->Status, JOB_STATUS_PRINTED);
      // The page was started but never ended explicitly; ending the document counts it as printed.
      EXPECT_EQ(Info1(block)->PagesPrinted, 1u);
    } else {
      // The error left by Job's size query: the job is gone from the queue.
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // A missing file reads as an empty string, so the same comparison covers the cases without
    // output. Binary mode keeps the bytes as written.
    std::ifstream file(HostPath(out), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // 6 bytes of "first " and 7 of "second" with its null make 13.
    EXPECT_EQ(written, c.output_written ? std::string("first second\0", 13) : "");
    // The handle takes a new document after the end.
    if (handle != nullptr) {
      EXPECT_NE(Start(handle, u"next"), 0u);
      EXPECT_TRUE(AbortPrinter(handle));
    }
  }

  // An output file that cannot be written leaves the job in error.
  const DWORD id = Start(printer_, u"doc", nullptr, u"C:\\no such folder\\out.prn");
  ASSERT_NE(id, 0u);
  // The missing folder does not stop the start; it shows when the document ends. The job then
  // stays in the queue with the error status instead of being dropped.
  EXPECT_FALSE(EndDocPrinter(printer_));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Info1(Job(printer_, id, 1))->Status, JOB_STATUS_ERROR);
}

TEST_F(SpoolerJobsTest, CommandsAndWhoMayGiveThem) {
  standin::SetUserName(u"alice");
  const DWORD own = Start(printer_, u"mine");
  HANDLE other = Open(u"Queue", PRINTER_ACCESS_USE);
  const DWORD foreign = Start(other, u"theirs");
  // The job is started by alice like the first one and then handed to bob, so one process can hold
  // jobs of two owners.
  ASSERT_TRUE(standin::SetJobOwner(printer_, foreign, u"bob"));

  // The role changes before the handle is opened, so the commands below are given by a plain user
  // through a handle with use access.
  standin::SetCallerRole(CallerRole::User);
  HANDLE user = Open(u"Queue", PRINTER_ACCESS_USE);
  ASSERT_NE(user, nullptr);
  // Reads the status anew at each call. The job must still be in the queue, since an empty block
  // gives a null record.
  const auto status = [&](DWORD id) { return Info1(Job(user, id, 1))->Status; };
  EXPECT_TRUE(SetJobW(user, own, 0, nullptr, JOB_CONTROL_PAUSE));
  // Pausing adds a bit beside the spooling state, and resuming takes away just that bit.
  EXPECT_EQ(status(own), JOB_STATUS_SPOOLING | JOB_STATUS_PAUSED);
  EXPECT_TRUE(SetJobW(user, own, 0, nullptr, JOB_CONTROL_RESUME));
  EXPECT_EQ(status(own), JOB_STATUS_SPOOLING);
  // Command 0 and a restart are accepted from the owner as well.
  EXPECT_TRUE(SetJobW(user, own, 0, nullptr, 0));
  EXPECT_TRUE(SetJobW(user, own, 0, nullptr, JOB_CONTROL_RESTART));
  // Use access lets alice command her own job but not bob's, and the refusal leaves his job's
  // status as it was.
  EXPECT_FALSE(SetJobW(user, foreign, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(status(foreign), JOB_STATUS_SPOOLING);
  // Any handle of the printer reads every job.
  EXPECT_EQ(Str(Info1(Job(user, foreign, 1))->pUserName), u"bob");

  // The role goes back before the handle with administer access is opened; through that handle a
  // job of another owner can be paused and deleted.
  standin::SetCallerRole(CallerRole::Administrator);
  HANDLE admin = Open(u"Queue", PRINTER_ACCESS_ADMINISTER);
  EXPECT_TRUE(SetJobW(admin, foreign, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(status(foreign), JOB_STATUS_SPOOLING | JOB_STATUS_PAUSED);
  EXPECT_TRUE(SetJobW(admin, foreign, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(Queue(printer_), std::vector<DWORD>{own});
}

TEST_F(SpoolerJobsTest, RefusedCalls) {
  // This document stays open on printer_, so the second start and the bad writes in the table fail
  // for their own reason and not for lack of a document.
  const DWORD id = Start(printer_, u"doc");
  ASSERT_NE(id, 0u);
  HANDLE idle = Open(u"Queue", PRINTER_ACCESS_USE);
  // Administer access alone does not include the right to print, which the table checks with a
  // start on this handle.
  HANDLE admin_only = Open(u"Queue", PRINTER_ACCESS_ADMINISTER);
  HANDLE closed = Open(u"Queue", PRINTER_ACCESS_USE);
  ASSERT_TRUE(ClosePrinter(closed));
  // The closed handle was the last one opened, so it is the last entry. Another Open between the
  // two would make this drop the wrong handle.
  handles_.pop_back();
  std::u16string doc = u"doc";
  std::u16string bad_type = u"BOGUS";
  // The bar is not allowed in a Windows file name.
  std::u16string bad_file = u"C:\\a|b.prn";
  DOC_INFO_1W plain{doc.data(), nullptr, nullptr};
  DOC_INFO_1W typed{doc.data(), nullptr, bad_type.data()};
  DOC_INFO_1W filed{doc.data(), bad_file.data(), nullptr};
  uint8_t buffer[512];
  DWORD needed = 0;
  DWORD returned = 0;
  DWORD written = 0;
  char byte = 'x';

  struct Case {
    const char* name;
    // Wrapped in a function so that the call runs inside the loop, after the last error is
    // cleared, and not while the table is built.
    std::function<BOOL()> call;
    DWORD error;
  };
  // Turns the job id into a BOOL, so that a start fits the same table as the calls that return
  // one.
  const auto start = [](HANDLE h, DWORD level, DOC_INFO_1W* info) {
    return static_cast<BOOL>(StartDocPrinterW(h, level, reinterpret_cast<LPBYTE>(info)) != 0);
  };
  // A null buffer asks for the size when its length is 0 but is a bad parameter with any other
  // length, as the rows with 96 and 8 show. Since id is the one job on this machine root, id + 1
  // names no job.
  const Case cases[] = {
      {"start at level 2", [&] { return start(idle, 2, &plain); }, ERROR_INVALID_LEVEL},
      {"start without a record", [&] { return start(idle, 1, nullptr); }, ERROR_INVALID_PARAMETER},
      {"start with an unknown data type", [&] { return start(idle, 1, &typed); }, ERROR_INVALID_DATATYPE},
      {"start with a bad output file", [&] { return start(idle, 1, &filed); }, ERROR_INVALID_NAME},
      {"start twice on a handle", [&] { return start(printer_, 1, &plain); }, ERROR_INVALID_PRINTER_STATE},
      {"start without use access", [&] { return start(admin_only, 1, &plain); }, ERROR_ACCESS_DENIED},
      {"start on a closed handle", [&] { return start(closed, 1, &plain); }, ERROR_INVALID_HANDLE},
      {"write without a document", [&] { return WritePrinter(idle, &byte, 1, &written); }, ERROR_SPL_NO_STARTDOC},
      {"write without a count", [&] { return WritePrinter(printer_, &byte, 1, nullptr); }, ERROR_INVALID_PARAMETER},
      {"write from no buffer", [&] { return WritePrinter(printer_, nullptr, 1, &written); }, ERROR_INVALID_PARAMETER},
      {"page without a document", [&] { return StartPagePrinter(idle); }, ERROR_SPL_NO_STARTDOC},
      {"page end without a document", [&] { return EndPagePrinter(idle); }, ERROR_SPL_NO_STARTDOC},
      {"end without a document", [&] { return EndDocPrinter(idle); }, ERROR_SPL_NO_STARTDOC},
      {"abort without a document", [&] { return AbortPrinter(idle); }, ERROR_SPL_NO_STARTDOC},
      {"job at level 3", [&] { return GetJobW(idle, id, 3, buffer, sizeof buffer, &needed); }, ERROR_INVALID_LEVEL},
      {"job into no buffer of a size", [&] { return GetJobW(idle, id, 1, nullptr, 96, &needed); },
       ERROR_INVALID_PARAMETER},
      {"job without a size out", [&] { return GetJobW(idle, id, 1, buffer, sizeof buffer, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"unknown job", [&] { return GetJobW(idle, id + 1, 1, buffer, sizeof buffer, &needed); },
       ERROR_INVALID_PARAMETER},
      {"job 0", [&] { return GetJobW(idle, 0, 1, buffer, sizeof buffer, &needed); }, ERROR_INVALID_PARAMETER},
      {"job of a closed handle", [&] { return GetJobW(closed, id, 1, buffer, sizeof buffer, &needed); },
       ERROR_INVALID_HANDLE},
      {"list at level 3", [&] { return EnumJobsW(idle, 0, 9, 3, buffer, sizeof buffer, &needed, &returned); },
       ERROR_INVALID_LEVEL},
      {"list into no buffer of a size", [&] { return EnumJobsW(idle, 0, 9, 1, nullptr, 8, &needed, &returned); },
       ERROR_INVALID_PARAMETER},
      {"list without a count out", [&] { return EnumJobsW(idle, 0, 9, 1, buffer, sizeof buffer, &needed, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"list into a short buffer", [&] { return EnumJobsW(idle, 0, 9, 1, buffer, 8, &needed, &returned); },
       ERROR_INSUFFICIENT_BUFFER},
      {"set at level 1", [&] { return SetJobW(idle, id, 1, buffer, 0); }, ERROR_INVALID_LEVEL},
      {"unknown command", [&] { return SetJobW(idle, id, 0, nullptr, 99); }, ERROR_INVALID_PRINTER_COMMAND},
      {"command to an unknown job", [&] { return SetJobW(idle, id + 1, 0, nullptr, JOB_CONTROL_PAUSE); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A short buffer still tells the size; the job is unchanged by refusals.
  EXPECT_FALSE(EnumJobsW(idle, 0, 9, 1, buffer, 8, &needed, &returned));
  EXPECT_GE(needed, sizeof(JOB_INFO_1W));
  // The count is 0 as well, so a caller does not read records that were not written.
  EXPECT_EQ(returned, 0u);
  // The refused starts added no job, and the refused commands removed none.
  EXPECT_EQ(Queue(printer_), std::vector<DWORD>{id});
}

// Processes of one machine root share the queue: jobs started at the same
// time by several processes get distinct ids and all show in every queue.
TEST_F(SpoolerJobsTest, ProcessesShareOneQueue) {
  constexpr int kProcesses = 3;
  constexpr int kJobsEach = 8;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child inherits the machine root set up above, which is how it finds the printer by
    // name.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A different user per process lets the parent tell from the owners that jobs of all three
      // arrived.
      standin::SetUserName(p == 0 ? u"one" : p == 1 ? u"two" : u"three");
      std::u16string name = u"Queue";
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
      // Test assertions made in a child would not reach the parent, so failures are counted and
      // handed over as the exit status.
      int failures = 0;
      for (int j = 0; j < kJobsEach; ++j) {
        HANDLE handle = nullptr;
        // Handles stay open: the documents are left spooling when the
        // process ends.
        if (!OpenPrinterW(name.data(), &handle, &defaults) || Start(handle, u"child") == 0) ++failures;
      }
      // Leaves at once, so the child runs neither the rest of the test nor TearDown on the root it
      // shares with the parent. The count is at most 8 and fits an exit status.
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // The queue is read after all children have ended, so the count below does not depend on
    // timing.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const std::vector<DWORD> ids = Queue(printer_);
  ASSERT_EQ(ids.size(), static_cast<size_t>(kProcesses * kJobsEach));
  // A set drops duplicates, so equal sizes prove that no two processes got the same id.
  EXPECT_EQ(std::set<DWORD>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(ids.front(), 1u);
  // 3 processes with 8 jobs each give 24 ids; with 1 in front and 24 at the back, none was lost or
  // left out.
  EXPECT_EQ(ids.back(), static_cast<DWORD>(kProcesses * kJobsEach));
  std::set<std::u16string> owners;
  for (DWORD id : ids) owners.insert(Str(Info1(Job(printer_, id, 1))->pUserName));
  EXPECT_EQ(owners, (std::set<std::u16string>{u"one", u"two", u"three"}));
  // The parent started no job before this one, yet it gets 25: the counter is kept in the machine
  // root and not in the memory of a process.
  EXPECT_EQ(Start(printer_, u"parent"), static_cast<DWORD>(kProcesses * kJobsEach + 1));
}

}  // namespace

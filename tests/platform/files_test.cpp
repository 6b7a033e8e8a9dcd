/*
 * Exercises the Win32 file calls against a private machine root: opening, sharing, reading,
 * writing, attributes, copying, moving, searching and mapping. Much of it is table driven: a case
 * states the arguments and the expected result together with the last error, and a loop runs it on
 * a file made for the purpose. The fixture's helpers write, read and search through the same API,
 * so they obey the share rules too, and a test must release an unshared handle before it reads a
 * file back. Peer processes stand in for other programs where share state has to hold beyond this
 * process. The last test checks that no path leads out of the root.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// The DELETE access right. It reads and writes nothing, yet it takes part in the share check, as
// the kDelete rows of the share table show.
constexpr DWORD kDelete = 0x00010000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a handle at the end of a scope.
class Handle {
 public:
  // Takes ownership: the handle passed in must not be closed by anyone else. The default owns
  // nothing.
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // Both failure values count as invalid, because CreateFileW fails with INVALID_HANDLE_VALUE and
  // CreateFileMappingW with null, and this class holds either kind.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Can be called more than once: the handle is forgotten after closing, so the destructor does
  // not close it again. An invalid handle makes no call, which leaves the last error for the test
  // to read.
  void Reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

std::string Narrow(const std::u16string& text) { return standin::Utf16ToUtf8(text); }

using tqdx::test::WaitForFile;

class FilesTest : public tqdx::test::MachineRootTest {
 protected:
  static HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes = 0) {
    return CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
  }

  // Makes or replaces the whole file. It opens with share mode 0, so it fails while another handle
  // with data access is open. An assertion here ends only this helper, not the test that called
  // it.
  static void Write(const char16_t* path, const std::string& content) {
    Handle file(Open(path, kWrite, 0, CREATE_ALWAYS));
    ASSERT_TRUE(file.valid()) << Narrow(path) << " error " << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    ASSERT_EQ(written, content.size());
  }

  // Returns the content, or the text "<error N>" when the open fails, so that a failure shows up
  // in the caller's comparison. It shares reading only, so a handle still open for writing makes
  // it return "<error 32>".
  static std::string Read(const char16_t* path) {
    Handle file(Open(path, kRead, FILE_SHARE_READ, OPEN_EXISTING));
    if (!file.valid()) return "<error " + std::to_string(GetLastError()) + ">";
    std::string content;
    char buffer[256];
    // A successful read of zero bytes is the end of the file, so the loop needs both the result
    // and the count.
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
  }

  // The names a search finds, in order.
  static std::vector<std::string> Find(const char16_t* pattern) {
    // A failed search also comes back as a single "<error N>" entry, which lets the tables list
    // errors and names in the same column. A finished search must end with ERROR_NO_MORE_FILES, so
    // a search broken off for another reason is noticed.
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return {"<error " + std::to_string(GetLastError()) + ">"};
    do {
      names.push_back(Narrow(data.cFileName));
    } while (FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return names;
  }
};

// ---------------------------------------------------------------------------
// Dispositions

struct DispositionCase {
  const char* name;
  // Whether the file is there, holding "old", before the call.
  bool exists;
  DWORD disposition;
  DWORD access;
  bool opens;
  DWORD error;        // last error after the call
  const char* after;  // content afterwards; null when the file must not exist
};

// Two results are easy to get wrong. CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and
// still leave ERROR_ALREADY_EXISTS. CREATE_ALWAYS empties the file even with read access, while
// TRUNCATE_EXISTING without write access is refused and keeps "old".
const DispositionCase kDispositions[] = {
    {"existing CREATE_NEW", true, CREATE_NEW, kWrite, false, ERROR_FILE_EXISTS, "old"},
    {"existing CREATE_ALWAYS", true, CREATE_ALWAYS, kWrite, true, ERROR_ALREADY_EXISTS, ""},
    {"existing CREATE_ALWAYS read-only access", true, CREATE_ALWAYS, kRead, true, ERROR_ALREADY_EXISTS, ""},
    {"existing OPEN_EXISTING", true, OPEN_EXISTING, kRead, true, ERROR_SUCCESS, "old"},
    {"existing OPEN_ALWAYS", true, OPEN_ALWAYS, kReadWrite, true, ERROR_ALREADY_EXISTS, "old"},
    {"existing TRUNCATE_EXISTING", true, TRUNCATE_EXISTING, kWrite, true, ERROR_SUCCESS, ""},
    {"existing TRUNCATE_EXISTING without write", true, TRUNCATE_EXISTING, kRead, false, ERROR_INVALID_PARAMETER,
     "old"},
    {"missing CREATE_NEW", false, CREATE_NEW, kWrite, true, ERROR_SUCCESS, ""},
    {"missing CREATE_ALWAYS", false, CREATE_ALWAYS, kWrite, true, ERROR_SUCCESS, ""},
    {"missing OPEN_EXISTING", false, OPEN_EXISTING, kRead, false, ERROR_FILE_NOT_FOUND, nullptr},
    {"missing OPEN_ALWAYS", false, OPEN_ALWAYS, kRead, true, ERROR_SUCCESS, ""},
    {"missing TRUNCATE_EXISTING", false, TRUNCATE_EXISTING, kWrite, false, ERROR_FILE_NOT_FOUND, nullptr},
    {"bad disposition", false, 0, kWrite, false, ERROR_INVALID_PARAMETER, nullptr},
};

TEST_F(FilesTest, DispositionsGiveTheWindowsResults) {
  for (const auto& c : kDispositions) {
    SCOPED_TRACE(c.name);
    const char16_t* path = u"C:\\Users\\Public\\Disposition.dat";
    // Removes what the previous row left. The result is ignored, as there may be no such file.
    DeleteFileW(path);
    if (c.exists) Write(path, "old");
    // A value no row expects. Rows expecting ERROR_SUCCESS therefore prove that a successful open
    // resets the last error instead of leaving it alone.
    SetLastError(12345);
    Handle file(Open(path, c.access, 0, c.disposition));
    EXPECT_EQ(file.valid(), c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    // The handle shares nothing, so it must be closed before the content is read back.
    file.Reset();
    if (c.after == nullptr) {
      EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
    } else {
      EXPECT_EQ(Read(path), c.after);
    }
  }
}

// Tells the path errors apart: a missing folder gives ERROR_PATH_NOT_FOUND even when creating, a
// folder opened as a file ERROR_ACCESS_DENIED, and a forbidden character ERROR_INVALID_NAME.
TEST_F(FilesTest, MissingFoldersDirectoriesAndCaseInsensitivePaths) {
  Handle missing_folder(Open(u"C:\\NoSuchFolder\\file.txt", kWrite, 0, CREATE_ALWAYS));
  EXPECT_FALSE(missing_folder.valid());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  Handle missing_open(Open(u"C:\\NoSuchFolder\\file.txt", kRead, 0, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  Handle folder(Open(u"C:\\Windows", kRead, kShareAll, OPEN_EXISTING));
  EXPECT_FALSE(folder.valid());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  Handle bad_name(Open(u"C:\\bad|name.txt", kWrite, 0, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

  Write(u"C:\\Windows\\Temp\\Mixed.Case", "abc");
  // Another case and forward slashes reach the same file, while the search on the next line
  // returns the spelling it was created with.
  EXPECT_EQ(Read(u"c:/WINDOWS/temp/MIXED.case"), "abc");
  EXPECT_EQ(Find(u"C:\\windows\\TEMP\\mixed.CASE"), std::vector<std::string>{"Mixed.Case"});
}

// ---------------------------------------------------------------------------
// Share modes

struct ShareCase {
  // Two opens agree only if each one's share mode allows the access of the other, so access and
  // share are given for both sides.
  DWORD first_access;
  DWORD first_share;
  DWORD second_access;
  DWORD second_share;
  bool second_opens;
};

// The check runs both ways. In the last row the first open shares everything, but it also holds
// write and delete access, and the second shares only reading, so the second is refused.
const ShareCase kShareCases[] = {
    {kRead, FILE_SHARE_READ, kRead, FILE_SHARE_READ, true},
    {kRead, FILE_SHARE_READ, kWrite, kShareAll, false},      // write not shared by the first
    {kRead, FILE_SHARE_READ | FILE_SHARE_WRITE, kWrite, FILE_SHARE_READ, true},
    {kWrite, FILE_SHARE_READ, kRead, FILE_SHARE_READ, false},  // second does not share the first's write
    {kWrite, kShareAll, kRead, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    {kRead, 0, kRead, kShareAll, false},
    {kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE, kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    {kReadWrite, 0, 0, 0, true},  // an open without data access takes no part
    {0, 0, kReadWrite, 0, true},
    {kDelete, kShareAll, kRead, FILE_SHARE_READ | FILE_SHARE_WRITE, false},  // delete not shared by the second
    {kRead, kShareAll, kDelete, kShareAll, true},
    {kRead, FILE_SHARE_READ, kDelete, kShareAll, false},
    {GENERIC_ALL, kShareAll, kRead, FILE_SHARE_READ, false},
};

TEST_F(FilesTest, ShareModesConflictAsOnWindows) {
  const char16_t* path = u"C:\\shared.dat";
  Write(path, "data");
  for (const auto& c : kShareCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "first " << c.first_access << "/" << c.first_share << " second "
                                    << c.second_access << "/" << c.second_share);
    Handle first(Open(path, c.first_access, c.first_share, OPEN_EXISTING));
    ASSERT_TRUE(first.valid());
    // The first handle is still open here; its access and share mode are what this open is checked
    // against.
    Handle second(Open(path, c.second_access, c.second_share, OPEN_EXISTING));
    EXPECT_EQ(second.valid(), c.second_opens);
    if (!c.second_opens) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      // Closing the first open releases the file.
      first.Reset();
      // The same open now succeeds, which shows that the first handle alone caused the refusal.
      Handle again(Open(path, c.second_access, c.second_share, OPEN_EXISTING));
      EXPECT_TRUE(again.valid());
    }
  }
}

// The share check has to come before the file is emptied; otherwise a refused open would already
// have destroyed the content.
TEST_F(FilesTest, ShareModeViolationDoesNotTruncate) {
  const char16_t* path = u"C:\\keep.dat";
  Write(path, "precious");
  Handle holder(Open(path, kRead, FILE_SHARE_READ, OPEN_EXISTING));
  ASSERT_TRUE(holder.valid());
  // Both dispositions would empty the file. The holder shares reading only, so write access is
  // refused whatever the newcomer shares.
  for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    Handle other(Open(path, kWrite, kShareAll, disposition));
    EXPECT_FALSE(other.valid());
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  holder.Reset();
  EXPECT_EQ(Read(path), "precious");
}

// Deleting and renaming both need every open handle to share deletion.
TEST_F(FilesTest, DeleteNeedsShareDeleteFromEveryOpen) {
  const char16_t* path = u"C:\\doomed.dat";
  Write(path, "content");
  {
    // Shares reading and writing but not deletion, which is enough to refuse both calls below.
    Handle reader(Open(path, kRead, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    EXPECT_FALSE(DeleteFileW(path));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileW(path, u"C:\\moved.dat"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  Handle sharing(Open(path, kRead, kShareAll, OPEN_EXISTING));
  ASSERT_TRUE(sharing.valid());
  // The name is gone as soon as the call returns, even though a handle is open, so a second delete
  // below finds no file.
  EXPECT_TRUE(DeleteFileW(path));
  EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
  // The open handle still reads the deleted file's data.
  char buffer[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(sharing.get(), buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "content");
  EXPECT_FALSE(DeleteFileW(path));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(u"C:\\NoFolder\\x.dat"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Repeats the share checks with a second process on the other side, first as the one refused and
// then as the one holding the file.
TEST_F(FilesTest, ShareModesHoldAcrossProcesses) {
  const std::u16string path = u"C:\\Users\\Public\\held.dat";
  Write(path.c_str(), "x");
  // Single quotes keep the shell from treating the backslashes of the path as escapes.
  const std::string quoted = "'" + Narrow(path) + "'";
  // GENERIC_READ with FILE_SHARE_READ, in the form the peer takes on its command line.
  const std::string read_share_read = " 0x80000000 1";

  // The peer opening while this process holds the file.
  {
    Handle mine(Open(path.c_str(), kRead, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(mine.valid());
    EXPECT_EQ(tqdx::test::RunPeer("files-open " + quoted + read_share_read), 0);
    // GENERIC_WRITE with all three share flags is still refused, as this process shares only
    // reading. 32 is ERROR_SHARING_VIOLATION.
    EXPECT_EQ(tqdx::test::RunPeer("files-open " + quoted + " 0x40000000 7"), 32);
  }
  // The handle above closed with its scope, so even an unshared open for writing succeeds now.
  EXPECT_EQ(tqdx::test::RunPeer("files-open " + quoted + " 0x40000000 0"), 0);

  // The peer holding the file with share mode 0 until told to go.
  const std::string signals = root() + "/signals";
  ASSERT_EQ(mkdir(signals.c_str(), 0777), 0);
  const int peer = tqdx::test::StartPeer("files-hold " + quoted + " '" + signals + "'");
  // The peer signals that it has the file open. Trying before that would race with its start.
  ASSERT_TRUE(WaitForFile(signals + "/held"));
  Handle blocked(Open(path.c_str(), kRead, kShareAll, OPEN_EXISTING));
  EXPECT_FALSE(blocked.valid());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  std::ofstream(signals + "/go") << "1";
  // Waiting for the peer to end makes sure its handle is closed before the file is opened
  // unshared.
  EXPECT_EQ(tqdx::test::WaitPeer(peer), 0);
  Handle after(Open(path.c_str(), kRead, 0, OPEN_EXISTING));
  EXPECT_TRUE(after.valid());
}

// A process that is killed cannot tidy up after itself, so its share state must stop counting
// without its help.
TEST_F(FilesTest, KilledHolderNeverLeavesTheFileLocked) {
  const std::u16string path = u"C:\\crash.dat";
  Write(path.c_str(), "x");
  // The peer dies by SIGKILL (the shell may report that as 128 + 9).
  const int status = tqdx::test::RunPeer("files-hold-and-die '" + Narrow(path) + "'");
  EXPECT_TRUE(status == -1 || status == 137) << status;
  // Reading and writing with share mode 0 conflicts with any data access, so this open fails if
  // anything of the dead peer's hold still counts.
  Handle file(Open(path.c_str(), kReadWrite, 0, OPEN_EXISTING));
  EXPECT_TRUE(file.valid()) << GetLastError();
  file.Reset();
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// Whoever holds a file, a handle of this process or of a live peer refuses
// what it does not share, to opens, overwrites, renames and deletes alike;
// a peer that died holding the file refuses nothing.
TEST_F(FilesTest, LiveHoldersRefuseAndDeadOnesDoNot) {
  enum class Holder : uint8_t { kThisProcess, kPeer, kDeadPeer };
  struct HolderCase {
    const char* name;
    Holder holder;
    // Whether the four calls below must fail with a sharing violation. If not, they succeed in
    // turn and consume the file.
    bool refuses;
  };
  const HolderCase cases[] = {
      {"a handle of this process", Holder::kThisProcess, true},
      {"a handle of a live peer", Holder::kPeer, true},
      {"a peer that died holding it", Holder::kDeadPeer, false},
  };
  const std::u16string path = u"C:\\Users\\Public\\holder.dat";
  const std::u16string moved = u"C:\\Users\\Public\\moved.dat";
  const std::string quoted = "'" + Narrow(path) + "'";
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(path.c_str(), "held");
    // Held for reading and writing, shared with nobody.
    Handle mine(c.holder == Holder::kThisProcess ? Open(path.c_str(), kReadWrite, 0, OPEN_EXISTING)
                                                 : INVALID_HANDLE_VALUE);
    // A folder for each round: mkdir would fail on an existing one, and an old "held" file would
    // end the wait too early.
    const std::string signals = root() + "/signals" + std::to_string(round++);
    // Stays -1 unless a live peer is started, and so tells the end of the round whether there is
    // one to release.
    int peer = -1;
    if (c.holder == Holder::kPeer) {
      ASSERT_EQ(mkdir(signals.c_str(), 0777), 0);
      peer = tqdx::test::StartPeer("files-hold " + quoted + " '" + signals + "'");
      ASSERT_TRUE(WaitForFile(signals + "/held"));
    } else if (c.holder == Holder::kDeadPeer) {
      const int status = tqdx::test::RunPeer("files-hold-and-die " + quoted);
      EXPECT_TRUE(status == -1 || status == 137) << status;
    }

    // Takes whether the call failed and checks that against the case. It must run right after the
    // call, before another one changes the last error. The temporary handles passed below last
    // until the full expression ends, so they are closed only after this check.
    auto refused = [&](bool failed) {
      EXPECT_EQ(failed, c.refuses);
      if (failed) {
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      }
    };
    refused(!Handle(Open(path.c_str(), kRead, kShareAll, OPEN_EXISTING)).valid());
    // Order matters when nothing refuses: this empties the file, the next call renames it, and the
    // last one deletes it under its new name.
    refused(!Handle(Open(path.c_str(), kWrite, kShareAll, CREATE_ALWAYS)).valid());
    refused(!MoveFileW(path.c_str(), moved.c_str()));
    // Names whichever file should exist by now: the original if the move was refused, otherwise
    // the moved one.
    refused(!DeleteFileW(c.refuses ? path.c_str() : moved.c_str()));

    // The holder lets go before the content is checked, since it shares nothing and would refuse
    // the read.
    mine.Reset();
    if (peer >= 0) {
      std::ofstream(signals + "/go") << "1";
      EXPECT_EQ(tqdx::test::WaitPeer(peer), 0);
    }
    if (c.refuses) {
      // The refused CREATE_ALWAYS has left the content whole.
      EXPECT_EQ(Read(path.c_str()), "held");
      EXPECT_TRUE(DeleteFileW(path.c_str()));
    }
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(moved.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// Threads open through their own handles as processes do: threads that
// keep opening one file unshared never hold it at the same time, and the
// only refusal they see is the sharing violation.
TEST_F(FilesTest, UnsharedOpensFromFourThreadsNeverOverlap) {
  const char16_t* path = u"C:\\exclusive.dat";
  Write(path, "x");
  // Threads that believe they hold the file at this moment; more than one means that the share
  // check let two in.
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> opens{0};
  std::atomic<int> other_failures{0};
  auto worker = [&] {
    for (int i = 0; i < 3000; ++i) {
      HANDLE file = Open(path, kReadWrite, 0, OPEN_EXISTING);
      // Losing the race is expected and simply ends this attempt. A different error would mean
      // that the contention itself broke the open.
      if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION) ++other_failures;
        continue;
      }
      // fetch_add returns the count before the addition, so anything but 0 means that another
      // thread was already inside.
      if (holders.fetch_add(1) != 0) ++overlaps;
      ++opens;
      // Gives the other threads a chance to try while the file is held.
      std::this_thread::yield();
      // Must come before the close. Once the handle is closed another thread may open the file,
      // and a count not yet lowered would look like an overlap.
      holders.fetch_sub(1);
      CloseHandle(file);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(other_failures.load(), 0);
  // Without a single successful open, the zero overlaps above would prove nothing.
  EXPECT_GT(opens.load(), 0);
}

// Counts the entries of a host folder without "." and "..". A folder that cannot be opened counts
// as 0.
size_t EntriesIn(const std::string& folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
    }
    closedir(dir);
  }
  return count;
}

// The root keeps the share state of files in its object folder. Once a file
// has lost its name and nobody holds it any more, nothing of it stays there,
// whichever way it went.
TEST_F(FilesTest, NothingOfAGoneFileStaysInTheShareState) {
  const std::string share = root() + "/objects/share";
  const char16_t* a = u"C:\\gone-a.dat";
  const char16_t* b = u"C:\\gone-b.dat";
  struct GoneCase {
    const char* name;
    std::function<void()> run;  // leaves neither file
  };
  // The cases differ in what lets go last: the name, an open handle, or a mapped view.
  const GoneCase cases[] = {
      {"deleted once closed",
       [&] {
         Write(a, "a");
         EXPECT_TRUE(DeleteFileW(a));
       }},
      {"deleted while open with delete shared",
       [&] {
         Write(a, "a");
         // Closed when the lambda returns, after the delete, so the last close has to do the
         // cleaning up.
         Handle open(Open(a, kRead, kShareAll, OPEN_EXISTING));
         EXPECT_TRUE(DeleteFileW(a));
       }},
      {"replaced by a rename",
       [&] {
         Write(a, "a");
         Write(b, "b");
         EXPECT_TRUE(MoveFileExW(b, a, MOVEFILE_REPLACE_EXISTING));
         EXPECT_TRUE(DeleteFileW(a));
       }},
      {"replaced by a rename while open",
       [&] {
         Write(a, "a");
         Write(b, "b");
         Handle open(Open(a, kRead, kShareAll, OPEN_EXISTING));
         EXPECT_TRUE(MoveFileExW(b, a, MOVEFILE_REPLACE_EXISTING));
         // The first file lost its name to the rename and this was its last handle. The delete
         // that follows removes the one that took its place.
         open.Reset();
         EXPECT_TRUE(DeleteFileW(a));
       }},
      {"copied over, both deleted",
       [&] {
         Write(a, "a");
         Write(b, "b");
         EXPECT_TRUE(CopyFileW(a, b, FALSE));
         EXPECT_TRUE(DeleteFileW(a));
         EXPECT_TRUE(DeleteFileW(b));
       }},
      {"deleted while a view of it is mapped",
       [&] {
         Write(a, std::string(100, 'v'));
         Handle file(Open(a, kRead, kShareAll, OPEN_EXISTING));
         Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
         const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
         ASSERT_NE(view, nullptr);
         // With both handles closed the view alone still holds the file while it is deleted;
         // unmapping it must then clear the rest.
         file.Reset();
         mapping.Reset();
         EXPECT_TRUE(DeleteFileW(a));
         EXPECT_TRUE(UnmapViewOfFile(view));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared with the count before the case rather than with 0, so entries that belong to other
    // files do not matter.
    const size_t before = EntriesIn(share);
    c.run();
    EXPECT_EQ(GetFileAttributesW(a), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(b), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(EntriesIn(share), before);
  }
}

// A name found in another spelling is found again after its own spelling
// changed, whether the file or its folder was renamed.
TEST_F(FilesTest, NamesAreFoundAgainAfterTheirCaseChanged) {
  struct RenameCase {
    const char16_t* folder;
    const char16_t* file;
    const char16_t* asked;  // spelled unlike the file and its folder
    const char16_t* from;
    const char16_t* to;
  };
  // The first case renames the file itself, the second only its folder. In both, the new name
  // differs from the old one in case alone.
  const RenameCase cases[] = {
      {u"C:\\CaseOne", u"C:\\CaseOne\\Report.txt", u"c:\\caseone\\report.txt", u"C:\\CaseOne\\Report.txt",
       u"C:\\CaseOne\\REPORT.TXT"},
      {u"C:\\CaseTwo", u"C:\\CaseTwo\\Report.txt", u"c:\\casetwo\\report.txt", u"C:\\CaseTwo", u"C:\\CASETWO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.to));
    ASSERT_TRUE(CreateDirectoryW(c.folder, nullptr));
    Write(c.file, "report");
    // Looks the name up before the rename as well, so that a spelling remembered from this lookup
    // would be out of date for the next one.
    EXPECT_EQ(Read(c.asked), "report");
    ASSERT_TRUE(MoveFileW(c.from, c.to));
    EXPECT_EQ(Read(c.asked), "report");
    EXPECT_NE(GetFileAttributesW(c.asked), INVALID_FILE_ATTRIBUTES);
  }
}

// ---------------------------------------------------------------------------
// Reading, writing and the file pointer

TEST_F(FilesTest, ReadWriteAndFilePointer) {
  const char16_t* path = u"C:\\io.dat";
  Handle file(Open(path, kReadWrite, 0, CREATE_NEW));
  ASSERT_TRUE(file.valid());
  // Starts at a value the write must replace.
  DWORD done = 99;
  ASSERT_TRUE(WriteFile(file.get(), "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);

  char buffer[32] = {};
  EXPECT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &done, nullptr));  // at the end
  EXPECT_EQ(done, 0u);

  // Four before the end of ten bytes is 6. Reading three bytes gives "678" and leaves the pointer
  // at 9, and two back from there is 7.
  EXPECT_EQ(SetFilePointer(file.get(), -4, nullptr, FILE_END), 6u);
  EXPECT_TRUE(ReadFile(file.get(), buffer, 3, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "678");
  EXPECT_EQ(SetFilePointer(file.get(), -2, nullptr, FILE_CURRENT), 7u);

  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error has
  // to be clear before the call to tell the two apart.
  SetLastError(0);
  EXPECT_EQ(SetFilePointer(file.get(), -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // 7 is none of the three move methods.
  EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A 64-bit move through the high part, then back.
  LONG high = 1;
  // The position is 2^32 + 5: the low half is returned and the high half comes back through the
  // pointer. Moving past the end is allowed and does not change the size.
  EXPECT_EQ(SetFilePointer(file.get(), 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER distance{};
  LARGE_INTEGER position{};
  distance.QuadPart = 3;
  EXPECT_TRUE(SetFilePointerEx(file.get(), distance, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 3);

  // Truncate at the pointer, then extend with zeros.
  EXPECT_TRUE(SetEndOfFile(file.get()));
  // Must be overwritten with 0, as the file is far below 4 GiB.
  DWORD size_high = 77;
  EXPECT_EQ(GetFileSize(file.get(), &size_high), 3u);
  EXPECT_EQ(size_high, 0u);
  // Moving to 8 and setting the end there grows the file from "012" to those three bytes and five
  // zeros.
  distance.QuadPart = 8;
  EXPECT_TRUE(SetFilePointerEx(file.get(), distance, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file.get()));
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(size.QuadPart, 8);
  EXPECT_TRUE(FlushFileBuffers(file.get()));

  // Reads at an OVERLAPPED offset move the pointer after the data.
  OVERLAPPED at{};
  at.Offset = 1;
  EXPECT_TRUE(ReadFile(file.get(), buffer, 4, &done, &at));
  // Offset 1 gives "12" and two of the zeros. The length is passed explicitly because a C string
  // would stop at the first zero. The pointer ends at 1 + 4 = 5.
  EXPECT_EQ(std::string(buffer, done), std::string("12\0\0", 4));
  EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_CURRENT), 5u);
  at.Offset = 8;
  // At the end of the file, a read with an OVERLAPPED offset fails with ERROR_HANDLE_EOF, while
  // the plain read near the top of this test succeeded with zero bytes.
  EXPECT_FALSE(ReadFile(file.get(), buffer, 4, &done, &at));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  // Opened with share mode 0, so the opens below would be refused while it lives.
  file.Reset();

  Handle reader(Open(path, kRead, kShareAll, OPEN_EXISTING));
  EXPECT_FALSE(WriteFile(reader.get(), "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(reader.get()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  Handle writer(Open(path, kWrite, kShareAll, OPEN_EXISTING));
  EXPECT_FALSE(ReadFile(writer.get(), buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Times must survive to the last 100 ns tick, both through the handle and through the path.
TEST_F(FilesTest, LastWriteTimeIsSetAndReadBackExactly) {
  const char16_t* path = u"C:\\timed.dat";
  Handle file(Open(path, kReadWrite, kShareAll, CREATE_ALWAYS));
  ASSERT_TRUE(file.valid());
  // 2021-03-04 05:06:07.1234567 (in 100 ns units since 1601) and one before 1970.
  for (ULONGLONG ticks : {132592611671234567ull, 115000000000000001ull}) {
    SCOPED_TRACE(ticks);
    // FILETIME keeps the 64-bit tick count in two halves, low half first; the cast drops the upper
    // 32 bits.
    const FILETIME wanted{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &wanted));
    FILETIME write{};
    ASSERT_TRUE(GetFileTime(file.get(), nullptr, nullptr, &write));
    EXPECT_EQ(write.dwLowDateTime, wanted.dwLowDateTime);
    EXPECT_EQ(write.dwHighDateTime, wanted.dwHighDateTime);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &wanted), 0);
  }
  // A time set through the handle stays when the handle writes later.
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file.get(), "abc", 3, &done, nullptr));
  FILETIME write{};
  ASSERT_TRUE(GetFileTime(file.get(), nullptr, nullptr, &write));
  // Still the second of the two times set above, although the write came after it.
  EXPECT_EQ(write.dwLowDateTime, static_cast<DWORD>(115000000000000001ull));

  // With the top bit set the value is negative as a signed 64-bit count, which is not a valid file
  // time.
  const FILETIME invalid{0, 0x80000000};
  EXPECT_FALSE(SetFileTime(file.get(), nullptr, nullptr, &invalid));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Handle reader(Open(path, kRead, kShareAll, OPEN_EXISTING));
  // The time itself is valid here; the handle is refused because it has no write access.
  EXPECT_FALSE(SetFileTime(reader.get(), nullptr, nullptr, &write));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// ---------------------------------------------------------------------------
// Attributes

TEST_F(FilesTest, AttributesPersistAndReadOnlyProtects) {
  const char16_t* path = u"C:\\attr.dat";
  Write(path, "x");
  // A file that was just written reports ARCHIVE, and a folder reports only DIRECTORY.
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);

  // Setting attributes replaces the whole set, so ARCHIVE is gone afterwards.
  ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"c:\\ATTR.DAT"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  Handle reader(Open(path, kRead, kShareAll, OPEN_EXISTING));
  EXPECT_TRUE(reader.valid());
  reader.Reset();
  for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    // HIDDEN is passed so that the overwriting dispositions do not fail for leaving it out, a rule
    // tested further down. What refuses them here is READONLY.
    Handle writer(Open(path, kWrite, kShareAll, disposition, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(DeleteFileW(path));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(path), "x");

  // A move keeps the attributes with the file; the old name starts afresh.
  ASSERT_TRUE(MoveFileW(path, u"C:\\Users\\renamed.dat"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Users\\renamed.dat"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // Making a new file under the old name shows that attributes belong to the file and not to its
  // path.
  Write(path, "new");
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_ARCHIVE);

  // NORMAL clears everything; the file can then go.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\renamed.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Users\\renamed.dat"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(u"C:\\Users\\renamed.dat"));

  // Overwriting a hidden file must name HIDDEN; a new file takes the
  // requested attributes with ARCHIVE.
  ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_HIDDEN));
  Handle plain(Open(path, kWrite, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  Handle hidden(Open(path, kWrite, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(hidden.valid());
  Handle created(Open(u"C:\\sys.dat", kWrite, 0, CREATE_NEW, FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesW(u"C:\\sys.dat"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);

  SetLastError(0);
  // A missing file in an existing folder and a missing folder give different errors.
  EXPECT_EQ(GetFileAttributesW(u"C:\\missing.dat"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\missing\\x.dat"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SetFileAttributesW(u"C:\\missing.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The rename names only the folder, yet the attributes of the file inside must still be found
// under the new path.
TEST_F(FilesTest, FolderRenameCarriesAttributesOfItsFiles) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Old", nullptr));
  Write(u"C:\\Old\\inner.dat", "x");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Old\\inner.dat", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Old", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(MoveFileW(u"C:\\old", u"C:\\New"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\New"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\New\\inner.dat"), FILE_ATTRIBUTE_READONLY);
}

// ---------------------------------------------------------------------------
// Copy, move, delete, folders

TEST_F(FilesTest, CopyKeepsContentTimeAndAttributes) {
  const char16_t* source = u"C:\\source.dat";
  const char16_t* target = u"C:\\target.dat";
  Write(source, "source content");
  Write(target, "old target");
  {
    // Closed at the end of this block, because the copies below could not read the source while an
    // unshared writer has it open.
    Handle file(Open(source, kWrite, 0, OPEN_EXISTING));
    const FILETIME stamp{0x12345671, 0x01D70000};
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &stamp));
  }
  // Set after the time stamp, since a read-only file can no longer be opened for writing.
  ASSERT_TRUE(SetFileAttributesW(source, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));

  // TRUE means fail if the target exists, and the old content must remain.
  EXPECT_FALSE(CopyFileW(source, target, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Read(target), "old target");

  // The target's share table holds.
  {
    // Does not share writing, so a copy that would overwrite the file is refused.
    Handle holder(Open(target, kRead, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_FALSE(CopyFileW(source, target, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(Read(target), "old target");

  ASSERT_TRUE(CopyFileW(source, target, FALSE));
  EXPECT_EQ(Read(target), "source content");
  // The copy took over READONLY too, which is why a second copy onto the same target is refused
  // below.
  EXPECT_EQ(GetFileAttributesW(target), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  WIN32_FILE_ATTRIBUTE_DATA a{};
  WIN32_FILE_ATTRIBUTE_DATA b{};
  ASSERT_TRUE(GetFileAttributesExW(source, GetFileExInfoStandard, &a));
  ASSERT_TRUE(GetFileAttributesExW(target, GetFileExInfoStandard, &b));
  EXPECT_EQ(CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime), 0);
  // The length of "source content".
  EXPECT_EQ(b.nFileSizeLow, 14u);

  // Now read-only, the target refuses another copy; a fresh name takes one.
  EXPECT_FALSE(CopyFileW(source, target, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A read-only source can still be copied, as it is only read.
  EXPECT_TRUE(CopyFileW(source, u"C:\\Users\\third.dat", TRUE));
  EXPECT_FALSE(CopyFileW(u"C:\\missing.dat", u"C:\\x.dat", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Copying a file onto itself must fail without emptying it first.
  EXPECT_FALSE(CopyFileW(source, source, FALSE));
  EXPECT_EQ(Read(source), "source content");
}

TEST_F(FilesTest, MoveAndReplace) {
  Write(u"C:\\a.dat", "a");
  Write(u"C:\\b.dat", "b");
  // Without the replace flag an existing target stops the move, and both files stay as they were.
  EXPECT_FALSE(MoveFileW(u"C:\\a.dat", u"C:\\b.dat"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileW(u"C:\\none.dat", u"C:\\c.dat"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileW(u"C:\\a.dat", u"C:\\NoFolder\\a.dat"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  {
    Handle holder(Open(u"C:\\b.dat", kRead, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_FALSE(MoveFileExW(u"C:\\a.dat", u"C:\\b.dat", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  // The target is named in another case and must still count as the existing file, so its content
  // is replaced and no second entry appears.
  ASSERT_TRUE(MoveFileExW(u"C:\\a.dat", u"C:\\B.DAT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read(u"C:\\b.dat"), "a");
  EXPECT_EQ(GetFileAttributesW(u"C:\\a.dat"), INVALID_FILE_ATTRIBUTES);

  // A rename that changes only the case keeps the file under the new spelling.
  ASSERT_TRUE(MoveFileW(u"C:\\b.dat", u"C:\\Bee.Dat"));
  ASSERT_TRUE(MoveFileW(u"C:\\bee.dat", u"C:\\BEE.DAT"));
  // Exactly one entry: the old spelling must not remain beside the new one.
  EXPECT_EQ(Find(u"C:\\bee.*"), std::vector<std::string>{"BEE.DAT"});
  EXPECT_EQ(Read(u"C:\\Bee.dat"), "a");
}

TEST_F(FilesTest, CreateAndRemoveDirectories) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"c:\\DATA", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Missing\\Data", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // There is no such drive, which reads as a missing path.
  EXPECT_FALSE(CreateDirectoryW(u"Q:\\", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  Write(u"C:\\Data\\file.txt", "x");
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  // Folder and file calls do not mix: removing a file as a folder gives ERROR_DIRECTORY, and
  // deleting a folder as a file gives ERROR_ACCESS_DENIED.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data\\file.txt"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(DeleteFileW(u"C:\\Data"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\file.txt"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\data"));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Data"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\"));
}

// ---------------------------------------------------------------------------
// Find

TEST_F(FilesTest, FindMatchesWildcardsCaseInsensitively) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Find", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Find\\Sub", nullptr));
  for (const char16_t* name : {u"C:\\Find\\Alpha.TXT", u"C:\\Find\\beta.txt", u"C:\\Find\\gamma.ini",
                               u"C:\\Find\\noext", u"C:\\Find\\a.b.txt", u"C:\\Find\\beta.txt.bak"}) {
    Write(name, "12345");
  }
  using Names = std::vector<std::string>;
  // The expected order: the two dot entries first, then the names sorted without regard to case,
  // so "a.b.txt" comes before "Alpha.TXT" and "Sub" last.
  const Names all = {".", "..", "a.b.txt", "Alpha.TXT", "beta.txt", "beta.txt.bak", "gamma.ini", "noext", "Sub"};
  struct FindCase {
    const char16_t* pattern;
    Names expected;
  };
  // Some patterns follow old DOS rules: "*.*" and "noext.*" also match a name without a dot, and
  // "beta?.txt" matches "beta.txt" because the question mark may stand for nothing before a dot.
  // "*.TXT" does not match "beta.txt.bak". Error 2 means that nothing matched, error 3 that the
  // folder is missing.
  const FindCase cases[] = {
      {u"C:\\Find\\*", all},
      {u"C:\\find\\*.*", all},
      {u"C:\\FIND\\*.TXT", {"a.b.txt", "Alpha.TXT", "beta.txt"}},
      {u"C:\\Find\\?ETA.txt", {"beta.txt"}},
      {u"C:\\Find\\beta?.txt", {"beta.txt"}},
      {u"C:\\Find\\*a*.i??", {"gamma.ini"}},
      {u"C:\\Find\\noext.*", {"noext"}},
      {u"C:\\Find\\alpha.txt", {"Alpha.TXT"}},
      {u"C:/Find/sub", {"Sub"}},
      {u"C:\\Find\\*.zip", {"<error 2>"}},
      {u"C:\\Missing\\*", {"<error 3>"}},
      {u"C:\\Find\\", {"<error 2>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.pattern));
    EXPECT_EQ(Find(c.pattern), c.expected);
  }
  // A drive root lists neither "." nor "..".
  const Names root_names = Find(u"C:\\*");
  EXPECT_EQ(std::count(root_names.begin(), root_names.end(), "."), 0);
  EXPECT_EQ(std::count(root_names.begin(), root_names.end(), "Find"), 1);
}

TEST_F(FilesTest, FindFillsTheEntry) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Entry", nullptr));
  Write(u"C:\\Entry\\File.Dat", "123456789");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Entry\\File.Dat", FILE_ATTRIBUTE_HIDDEN));
  WIN32_FIND_DATAW data;
  // Filled with a pattern so that a field the search leaves untouched cannot pass for a zero or an
  // empty name.
  std::memset(&data, 0xCC, sizeof data);
  HANDLE search = FindFirstFileW(u"C:\\entry\\file.*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Narrow(data.cFileName), "File.Dat");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(data.nFileSizeLow, 9u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // No short 8.3 name is reported.
  EXPECT_EQ(data.cAlternateFileName[0], 0);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\Entry\\File.Dat", GetFileExInfoStandard, &info));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &info.ftLastWriteTime), 0);
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  // A closed search handle must be recognised as invalid, both here and when it is closed again.
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(search));
}

// ---------------------------------------------------------------------------
// Mappings

TEST_F(FilesTest, ViewOutlivesTheFileAndMappingHandles) {
  const char16_t* path = u"C:\\Windows\\model.desc";
  // Large enough to span many pages, with known bytes at both ends to check the view by.
  std::string content(100000, 'm');
  content.replace(0, 6, "header");
  Write(path, content);

  // Plain handles instead of the Handle class, as the results of closing them are checked while
  // the view is still in use.
  HANDLE file = Open(path, kRead, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_EQ(std::string(view, 6), "header");
  EXPECT_EQ(view[content.size() - 1], 'm');

  // The view keeps the file from shrinking, in any process's open.
  {
    // The first open did not share writing, but its handle is closed, and the view does not count
    // in the share check. Only shrinking is refused.
    Handle writer(Open(path, kWrite, kShareAll, OPEN_EXISTING));
    ASSERT_TRUE(writer.valid());
    // The pointer of a fresh handle is at 0, so this would cut the file to nothing.
    EXPECT_FALSE(SetEndOfFile(writer.get()));
    EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
    Handle truncating(Open(path, kWrite, kShareAll, TRUNCATE_EXISTING));
    EXPECT_FALSE(truncating.valid());
    EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
  }
  // Reads the last byte again: had the file been shortened, its page would no longer be backed by
  // the file.
  EXPECT_EQ(view[content.size() - 1], 'm');
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address stops being a view with the first unmap, so a second one fails.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  // The same open that was refused above succeeds once the view is gone.
  Handle truncating(Open(path, kWrite, kShareAll, TRUNCATE_EXISTING));
  EXPECT_TRUE(truncating.valid());
}

TEST_F(FilesTest, MappingRefusals) {
  const char16_t* empty = u"C:\\empty.dat";
  Write(empty, "");
  Handle empty_file(Open(empty, kRead, FILE_SHARE_READ, OPEN_EXISTING));
  // Size 0 means the size of the file, and an empty file leaves nothing to map.
  EXPECT_EQ(CreateFileMappingW(empty_file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);

  const char16_t* path = u"C:\\small.dat";
  Write(path, std::string(100, 's'));
  Handle writer(Open(path, kWrite, kShareAll, OPEN_EXISTING));
  // Even a read-only mapping needs a handle with read access.
  EXPECT_EQ(CreateFileMappingW(writer.get(), nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  Handle reader(Open(path, kRead, kShareAll, OPEN_EXISTING));
  // A read-only mapping cannot grow the file from 100 to 1000 bytes.
  EXPECT_EQ(CreateFileMappingW(reader.get(), nullptr, PAGE_READONLY, 0, 1000, nullptr), nullptr);
  Handle mapping(CreateFileMappingW(reader.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  ASSERT_TRUE(mapping.valid());
  // Offsets must be multiples of the 64 KiB allocation granularity, so a multiple of the 4096-byte
  // page is not enough.
  EXPECT_EQ(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  // One byte more than the mapping holds.
  EXPECT_EQ(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 101), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A file handle is valid in itself but is not a mapping.
  EXPECT_EQ(MapViewOfFile(reader.get(), FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  void* part = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 10);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(part), 10), std::string(10, 's'));
  EXPECT_TRUE(UnmapViewOfFile(part));
}

// ---------------------------------------------------------------------------
// Confinement

bool ContainsName(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (std::string(entry->d_name).find(name) != std::string::npos) found = true;
  }
  closedir(dir);
  return found;
}

// Tries to climb out with "..", with a path that has no drive letter, and with other drives and a
// network path.
TEST_F(FilesTest, NothingLandsOutsideTheRoot) {
  const std::string probe = "tqdx-escape-probe";
  const std::u16string wide_probe = standin::Utf8ToUtf16(probe);
  // More steps up than the drive root has parents. The surplus ones must stop at C:\, so the name
  // ends up directly on the drive.
  const std::u16string climb = u"C:\\..\\..\\..\\..\\" + wide_probe;
  Write((climb + u".dat").c_str(), "x");
  EXPECT_TRUE(CreateDirectoryW((climb + u"-folder").c_str(), nullptr));
  EXPECT_TRUE(CopyFileW((climb + u".dat").c_str(), (u"C:\\Windows\\..\\..\\" + wide_probe + u".copy").c_str(), TRUE));
  EXPECT_TRUE(MoveFileW((climb + u".copy").c_str(), (u"\\..\\" + wide_probe + u".moved").c_str()));
  // Unlike the climbing paths, which are clamped to the drive, a drive the root does not have is
  // refused.
  EXPECT_EQ(Open((u"D:\\" + wide_probe).c_str(), kWrite, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open((u"\\\\server\\share\\" + wide_probe).c_str(), kWrite, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CreateDirectoryW((u"E:\\" + wide_probe).c_str(), nullptr));

  // Everything stayed on drive C: of the root, and nowhere above it.
  EXPECT_EQ(Find((u"C:\\" + wide_probe + u"*").c_str()),
            (std::vector<std::string>{probe + "-folder", probe + ".dat", probe + ".moved"}));
  std::string folder = root();
  // Looks at up to four folders above the root, ending at "/". A root at /tmp/x, for example,
  // checks /tmp and then /.
  for (int level = 0; level < 4 && folder.size() > 1; ++level) {
    folder = folder.substr(0, folder.rfind('/'));
    if (folder.empty()) folder = "/";
    EXPECT_FALSE(ContainsName(folder, probe)) << folder;
  }
  // The root folder itself must not hold the probe either; it belongs one level down, in the
  // folder of the drive.
  EXPECT_FALSE(ContainsName(root(), probe));
}

}  // namespace

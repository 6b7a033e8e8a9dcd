// Scripted programs started with CreateProcessW: what runs and where, the
// waits and exit codes, the launches that fail, the fake clock's waits and
// the caller's descriptors a program never holds.
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/processes.h"
#include "platform/kernel/sync.h"

namespace tqdx::test {
namespace {

// Checks starting, waiting for and identifying processes with small text programs that the tests
// write into one folder. Program writes the steps to a file, Start launches it and keeps both
// handles, and TearDown closes them. Waits and exit codes then tell how the child fared, and Text
// reads the files it left behind. Launches, failed ones too, are also recorded in a list that
// standin::ProcessLaunches returns and a platform reset empties. The last two tests start no
// program: they fork and compare ids with the kernel's.
constexpr char16_t kFolder[] = u"C:\\Programs";

// Handles from Start belong to the fixture. A test must not close them itself, or TearDown would
// close them a second time.
class ProcessesTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // folder.
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
  }
  void TearDown() override {
    // The handles are closed while the base fixture is still set up, before its own TearDown.
    for (HANDLE handle : handles_) CloseHandle(handle);
    MachineRootTest::TearDown();
  }

  // A program file of the folder with the given lines after the header.
  std::u16string Program(const std::u16string& name, const std::string& lines,
                         const std::string& header = standin::kScriptedProgramHeader) {
    const std::u16string path = std::u16string(kFolder) + u"\\" + name;
    // The header takes the first line and the steps start on the second. Opening the stream
    // truncates, so a test can reuse a name for a different program.
    std::ofstream(HostPath(path), std::ios::binary) << header << "\r\n" << lines;
    return path;
  }
  // The "<absent>" answer tells a missing file from an empty one, which gives an empty string.
  // Binary mode keeps CR LF visible to the comparisons.
  std::string Text(const std::u16string& windows_path) {
    std::ifstream in(HostPath(windows_path), std::ios::binary);
    if (!in) return "<absent>";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts a program hidden in `directory`; the handles go with the test.
  BOOL Start(const std::u16string& program, const char16_t* directory = kFolder, DWORD flags = 0,
             PROCESS_INFORMATION* out = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // wShowWindow counts only when this flag is set; its value 0 then means hidden.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = 0;
    // CreateProcessW takes a writable command line, so this is an array and not a literal. It is
    // empty, and the program is named by the first argument alone.
    WCHAR command_line[1] = {};
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), command_line, nullptr, nullptr, FALSE, flags, nullptr,
                                        directory, &startup, &info);
    if (started) {
      // Only a successful start yields handles to keep; after a failure there is nothing to close.
      handles_.push_back(info.hProcess);
      handles_.push_back(info.hThread);
    }
    // Copied after a failure too, so that a test can check that the handles stayed null.
    if (out != nullptr) *out = info;
    return started;
  }

  // The process and thread handle of each successful start, held until TearDown.
  std::vector<HANDLE> handles_;
};

TEST_F(ProcessesTest, ProgramRunsInAChildWithItsFolderAndEndsWithItsCode) {
  // The steps mix CR LF and LF line ends, relative and absolute names, and a quoted path with a
  // blank. The exit step must end the program, so the write after it leaves no file.
  const std::u16string program =
      Program(u"setup.exe",
              "# the set-up writes two lines and its log elsewhere\r\n"
              "write out.txt first\n"
              "append out.txt second line\n"
              "write \"C:\\Programs\\with blank.txt\" quoted\n"
              "sleep 5\n"
              "exit 7\n"
              "write never.txt not reached\n");
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(program, kFolder, 0, &info)) << GetLastError();
  EXPECT_NE(info.dwProcessId, GetCurrentProcessId());
  // The program's first thread has the same id as its process, as on Linux.
  EXPECT_EQ(info.dwThreadId, info.dwProcessId);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  // A time-out of 0 only polls: once the process wait has returned, the thread handle must already
  // be signalled.
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0) << "the thread ended with it";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // Each written line ends in CR LF, although these steps end in LF.
  EXPECT_EQ(Text(u"C:\\Programs\\out.txt"), "first\r\nsecond line\r\n");
  EXPECT_EQ(Text(u"C:\\Programs\\with blank.txt"), "quoted\r\n");
  EXPECT_EQ(Text(u"C:\\Programs\\never.txt"), "<absent>");

  // The record is compared field by field with what Start passed: the empty command line, the
  // folder, the show flag and no environment block.
  const std::vector<standin::ProcessLaunch> launches = standin::ProcessLaunches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].application, program);
  EXPECT_EQ(launches[0].command_line, u"");
  EXPECT_EQ(launches[0].current_directory, kFolder);
  EXPECT_EQ(launches[0].startup_flags, STARTF_USESHOWWINDOW);
  EXPECT_EQ(launches[0].show_window, 0);
  EXPECT_FALSE(launches[0].own_environment);
  EXPECT_EQ(launches[0].error, 0u);
  EXPECT_EQ(launches[0].process_id, info.dwProcessId);
}

TEST_F(ProcessesTest, ExitCodesArriveWhole) {
  struct Case {
    const char* step;
    DWORD code;
  };
  // A program without an exit step ends with 0. The value 300 does not fit the eight bits of a
  // normal wait status, which would leave 300 - 256 = 44, and -1 arrives as 0xFFFFFFFF. In the
  // last case the write fails because its folder is missing, so the program ends with 2 and never
  // reaches exit 5.
  for (const Case& c : {Case{"", 0}, Case{"exit 0\n", 0}, Case{"exit 300\n", 300}, Case{"exit 0x80070005\n", 0x80070005},
                        Case{"exit -1\n", 0xFFFFFFFF}, Case{"write C:\\Missing\\x.txt y\nexit 5\n", 2}}) {
    SCOPED_TRACE(c.step);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Program(u"code.exe", c.step), kFolder, 0, &info));
    // A start value that none of the cases expects, so a call that left it alone would show.
    DWORD code = 12345;
    // Asked before the wait, when the program may or may not have ended, so the value is not
    // checked. This early question must not spoil the final answer below.
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(ProcessesTest, WhatIsNoScriptedProgramFailsAndIsRecorded) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Programs\\folder.exe", nullptr));
  Program(u"plain.exe", "exit 0\n", "MZ\x90");
  Program(u"unknown.exe", "format c:\n");
  Program(u"bad-number.exe", "exit seven\n");
  Program(u"hang-with-text.exe", "hang now\n");
  Program(u"good.exe", "exit 0\n");
  // The filler is a comment line, so the size and not an unknown step is what gets this file
  // refused.
  std::ofstream(HostPath(u"C:\\Programs\\large.exe"), std::ios::binary)
      << standin::kScriptedProgramHeader << "\n" << std::string(70000, '#');
  // The link leads to a program that is itself valid, so the refusal is due to the link.
  ASSERT_EQ(symlink(HostPath(u"C:\\Programs\\good.exe").c_str(), (HostPath(kFolder) + "/link.exe").c_str()), 0);
  struct Case {
    const char16_t* program;
    const char16_t* directory;
    DWORD flags;
    DWORD error;
  };
  // A missing file and a missing folder give different errors, as do a folder and a file that is
  // no program. The good program appears twice, failing once for its directory and once for its
  // flag.
  for (const Case& c : {
           Case{u"C:\\Programs\\missing.exe", kFolder, 0, ERROR_FILE_NOT_FOUND},
           Case{u"C:\\Nowhere\\missing.exe", kFolder, 0, ERROR_PATH_NOT_FOUND},
           Case{u"C:\\Programs\\folder.exe", kFolder, 0, ERROR_ACCESS_DENIED},
           Case{u"C:\\Programs\\plain.exe", kFolder, 0, ERROR_BAD_EXE_FORMAT},
           Case{u"C:\\Programs\\unknown.exe", kFolder, 0, ERROR_BAD_EXE_FORMAT},
           Case{u"C:\\Programs\\bad-number.exe", kFolder, 0, ERROR_BAD_EXE_FORMAT},
           Case{u"C:\\Programs\\hang-with-text.exe", kFolder, 0, ERROR_BAD_EXE_FORMAT},
           Case{u"C:\\Programs\\large.exe", kFolder, 0, ERROR_BAD_EXE_FORMAT},
           Case{u"C:\\Programs\\link.exe", kFolder, 0, ERROR_BAD_EXE_FORMAT},
           Case{u"C:\\Programs\\good.exe", u"C:\\Nowhere", 0, ERROR_DIRECTORY},
           Case{u"C:\\Programs\\good.exe", kFolder, CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
       }) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.program));
    PROCESS_INFORMATION info{};
    // Cleared so that an error left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(Start(c.program, c.directory, c.flags, &info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(info.hProcess, nullptr);
    ASSERT_FALSE(standin::ProcessLaunches().empty());
    EXPECT_EQ(standin::ProcessLaunches().back().application, c.program);
    EXPECT_EQ(standin::ProcessLaunches().back().error, c.error);
  }

  // Both records are needed.
  PROCESS_INFORMATION info{};
  WCHAR empty[1] = {};
  // Here the process record is given and the start-up record is null.
  EXPECT_FALSE(CreateProcessW(u"C:\\Programs\\good.exe", empty, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Eleven cases in the loop and the call just above make twelve.
  EXPECT_EQ(standin::ProcessLaunches().size(), 12u) << "every call is recorded";
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessesTest, CommandLineNamesTheProgramWhenNoNameIsGiven) {
  Program(u"run.exe", "write ran.txt yes\n");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The name has no extension, and the launch record below shows that .exe was added. The quotes
  // end the name before the argument.
  std::u16string line = u"\"C:\\Programs\\run\" --quiet";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // This test calls CreateProcessW directly, so it has to hand over the handles that Start would
  // have kept.
  handles_.push_back(info.hProcess);
  handles_.push_back(info.hThread);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  // Without a current directory the program works in C:\.
  EXPECT_EQ(Text(u"C:\\ran.txt"), "yes\r\n");
  EXPECT_EQ(standin::ProcessLaunches().back().application, u"C:\\Programs\\run.exe");
  // The recorded command line is the whole text, with the quotes and the argument.
  EXPECT_EQ(standin::ProcessLaunches().back().command_line, line);
}

TEST_F(ProcessesTest, HangingProgramOutlastsTimedWaitsUntilTheResetEndsIt) {
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(Program(u"hang.exe", "write started.txt 1\nhang\n"), kFolder, 0, &info));
  // The program writes its file first; on a busy machine that can take
  // longer than one timed wait.
  ASSERT_TRUE(WaitForFile(HostPath(u"C:\\Programs\\started.txt")));
  // A timed wait that runs out must leave the program running, which the poll of the thread and
  // the STILL_ACTIVE code confirm.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 50), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(Text(u"C:\\Programs\\started.txt"), "1\r\n");

  // The reset ends the program before it returns, so a wait of 0 is enough afterwards. The handle
  // still answers for the exit code, while the launch records are gone.
  standin::ResetPlatformState();
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 1u) << "killed";
  EXPECT_TRUE(standin::ProcessLaunches().empty());
}

TEST_F(ProcessesTest, OnAFakeClockSleepsPassAtOnceAndAHangingProgramsWaitPassesItsTimeOut) {
  // From here the tick count stands at 1000 and moves only as the fake clock does.
  standin::UseFakeClock(1000);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(Program(u"slow.exe", "sleep 600000\nexit 3\n"), kFolder, 0, &info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 10), WAIT_OBJECT_0) << "its sleep took no time";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  // Neither the program's sleep of 600000 ms nor the wait for it moved this process's clock.
  EXPECT_EQ(GetTickCount(), 1000u);

  // The second start overwrites info, but the first pair of handles is still in handles_ for
  // TearDown.
  ASSERT_TRUE(Start(Program(u"hang.exe", "hang\n"), kFolder, 0, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_TIMEOUT);
  // The wait ran into its time-out, so the clock moved by all of it: 1000 + 60000 = 61000.
  EXPECT_EQ(GetTickCount(), 61000u);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
}

// A program holds none of the caller's descriptors (the lock file of a
// named mutex the caller owns among them): only the standard ones and its
// status pipe.
TEST_F(ProcessesTest, ProgramHoldsNoneOfTheCallersDescriptors) {
  // TRUE makes the caller own the mutex at once, so its lock file is already open when the program
  // is started.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Global\\TqdxProcessProbe");
  ASSERT_NE(mutex, nullptr);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(Program(u"hang.exe", "write started.txt 1\nhang\n"), kFolder, 0, &info));
  ASSERT_TRUE(WaitForFile(HostPath(u"C:\\Programs\\started.txt")));
  // The marker file exists as soon as the program opens it, so the program
  // may still hold it for a moment: a descriptor of the caller's would stay.
  const std::string folder = "/proc/" + std::to_string(info.dwProcessId) + "/fd";
  const std::vector<int> expected = {0, 1, 2, 3};
  std::vector<int> open;
  // Looks up to 100 times, 50 ms apart, so about five seconds at most, and stops at the first
  // match.
  for (int attempt = 0; attempt < 100; ++attempt) {
    open.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      open.push_back(std::stoi(entry.path().filename().string()));
    }
    // A directory lists its entries in no fixed order, so they are sorted before the comparison.
    std::sort(open.begin(), open.end());
    if (open == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Compares the last list seen, so a descriptor that never went away is printed in the failure.
  EXPECT_EQ(open, expected);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// A thread's id is the kernel's id of that very thread, asked for once or
// many times: another thread has its own, and a child forked after the id
// was asked for has the id of its own thread, not its parent's.
TEST_F(ProcessesTest, ThreadIdsAreEachThreadsOwnInForkedChildrenToo) {
  // Asks the kernel directly, so an id kept inside GetCurrentThreadId cannot influence the value
  // it is compared with.
  const auto kernel_id = [] { return static_cast<DWORD>(syscall(SYS_gettid)); };
  const DWORD main_id = GetCurrentThreadId();
  EXPECT_EQ(main_id, kernel_id());
  EXPECT_EQ(GetCurrentThreadId(), main_id);
  DWORD other_id = 0;
  DWORD other_kernel_id = 0;
  // The join makes sure both ids are written before this thread reads them.
  std::thread([&] {
    other_id = GetCurrentThreadId();
    other_kernel_id = kernel_id();
  }).join();
  EXPECT_EQ(other_id, other_kernel_id);
  EXPECT_NE(other_id, main_id);
  // The first round checks a child. In the second, the child asks for its id and forks again, and
  // its child does the checking.
  for (int generation = 0; generation < 2; ++generation) {
    SCOPED_TRACE(generation == 0 ? "a child" : "a child's child");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // In the child's child, the id its parent kept is the stale one.
      if (generation == 1) {
        (void)GetCurrentThreadId();
        const pid_t grandchild = fork();
        // The exit codes tell the failures apart: 1 for a wrong id, 3 for a failed fork, 4 for a
        // grandchild that could not be awaited or did not exit normally.
        if (grandchild < 0) _exit(3);
        if (grandchild > 0) {
          int status = -1;
          // The middle process passes its child's exit code on, so the test process sees the
          // grandchild's result.
          _exit(waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) ? WEXITSTATUS(status) : 4);
        }
      }
      const DWORD id = GetCurrentThreadId();
      // _exit ends the forked copy here, without going on in the test or running the exit handlers
      // it inherited. The id is asked for twice, so a repeated answer is checked too.
      _exit(id == kernel_id() && id != main_id && GetCurrentThreadId() == id ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The forks must not have changed the answer in the parent.
  EXPECT_EQ(GetCurrentThreadId(), main_id);
}

// The process's id is the kernel's, asked for once or many times, and a
// child forked after it was asked for (and that child's child) has its own.
TEST_F(ProcessesTest, ProcessIdsAreEachProcesssOwnInForkedChildrenToo) {
  // Asked before the fork, so that a value kept in memory would be inherited by the child and show
  // up there as the parent's id.
  const DWORD parent_id = GetCurrentProcessId();
  EXPECT_EQ(parent_id, static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetCurrentProcessId(), parent_id);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const DWORD id = GetCurrentProcessId();
    // The child has now asked as well, so the process it forks next could inherit either of two
    // outdated ids.
    if (id != static_cast<DWORD>(getpid()) || id == parent_id) _exit(1);
    const pid_t grandchild = fork();
    if (grandchild < 0) _exit(3);
    if (grandchild == 0) {
      const DWORD own = GetCurrentProcessId();
      // The grandchild's id must match the kernel's and differ from both its parent's and the test
      // process's.
      _exit(own == static_cast<DWORD>(getpid()) && own != id && own != parent_id ? 0 : 1);
    }
    int status = -1;
    // Hands the grandchild's result up as the child's own exit code, or 4 when there is none to
    // hand up.
    _exit(waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) ? WEXITSTATUS(status) : 4);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(GetCurrentProcessId(), parent_id);
}

}  // namespace
}  // namespace tqdx::test

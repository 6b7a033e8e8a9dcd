// What the stand-in keeps from files and folders it read (value files,
// profiles, folder listings of the path mapping, keys and modules found
// missing) under
// the process's one change-notification queue: a kept answer is never stale,
// whoever changed the file or folder and however soon; it holds through the
// queue overflowing; and without a queue every answer is read again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/file_watch.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"

namespace {

namespace fs = std::filesystem;

class KeptAnswersTest : public tqdx::test::MachineRootTest {};

// Runs `body` in a forked child and gives what it wrote to its pipe (its
// verdict), or a note that the child failed.
std::string InForkedChild(const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(ends[0]);
    const std::string verdict = body();
    const ssize_t written = write(ends[1], verdict.data(), verdict.size());
    _exit(written == static_cast<ssize_t>(verdict.size()) ? 0 : 1);
  }
  close(ends[1]);
  std::string verdict;
  char buffer[256];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    verdict.append(buffer, static_cast<size_t>(got));
  }
  close(ends[0]);
  int status = -1;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child failed: " + verdict;
  }
  return verdict;
}

// A printer of the run's own, on a driver installed for it; null when
// either cannot be made.
HANDLE AddKeptPrinter(std::u16string name) {
  std::u16string driver = u"Kept Driver";
  std::u16string env = u"Windows x64";
  std::u16string file = u"kept.dll";
  DRIVER_INFO_3W driver_info{};
  driver_info.cVersion = 3;
  driver_info.pName = driver.data();
  driver_info.pEnvironment = env.data();
  driver_info.pDriverPath = file.data();
  driver_info.pDataFile = file.data();
  driver_info.pConfigFile = file.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver_info))) return nullptr;
  std::u16string port = u"LPT1:";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

// The answers a process keeps, each read, read again (kept), changed behind
// the stand-in's back by another process or by plain host calls, and read
// once more: the last read must give what the file system holds then. Gives
// the first answer that differs ("" when none does). Each run uses names of
// its own below the machine root (`tag`).
std::string StaleAnswers(const std::string& root, const std::string& tag) {
  const std::string values = root + "/values-" + tag;
  const std::u16string profile = u"C:\\kept-" + standin::Utf8ToUtf16(tag) + u".ini";
  const std::string registry_key = "Tests\\Kept" + tag + "\\Mark";
  const std::string folder = root + "/c/Kept" + tag;
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; };
  auto forked = [](const std::function<void()>& change) {
    const pid_t child = fork();
    if (child == 0) {
      change();
      _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
  };
  auto mapped = [&](const char16_t* windows) {
    std::string host;
    if (!standin::MapWindowsPath(std::u16string(u"C:\\Kept") + standin::Utf8ToUtf16(tag) + windows, host)) {
      return std::string("(unmapped)");
    }
    struct stat st {};
    return host.substr(folder.size()) + (stat(host.c_str(), &st) == 0 ? " there" : " missing");
  };

  // A module loads as data from its path, or is missing.
  auto module = [&](const char16_t* windows) {
    const std::u16string path = std::u16string(u"C:\\Kept") + standin::Utf8ToUtf16(tag) + windows;
    HMODULE loaded = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (loaded == nullptr) return std::string("missing");
    FreeLibrary(loaded);
    return std::string("loaded");
  };
  auto copy_module = [](const std::string& to) {
    std::error_code error;
    fs::copy_file(TQDX_RESOURCE_FIXTURE_PATH, to, fs::copy_options::overwrite_existing, error);
  };

  // Printer data, read and written through a handle that stays open.
  const std::u16string printer_name = u"Kept" + standin::Utf8ToUtf16(tag);
  HANDLE printer = AddKeptPrinter(printer_name);
  if (printer == nullptr) return "no printer: " + std::to_string(GetLastError());
  const std::string printer_data = root + "/spool/printers/" + standin::Utf16ToUtf8(printer_name) + "/data";
  auto get_data = [&](const char16_t* name) {
    DWORD value = 0;
    DWORD needed = 0;
    const DWORD status = GetPrinterDataW(printer, std::u16string(name).data(), nullptr,
                                         reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
    return status == ERROR_SUCCESS ? std::to_string(value) : "error " + std::to_string(status);
  };
  auto set_data = [&](const char16_t* name, DWORD value) {
    return SetPrinterDataW(printer, std::u16string(name).data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                           sizeof value);
  };
  if (set_data(u"V", 1) != ERROR_SUCCESS) return "printer data cannot be written";

  fs::create_directories(folder);
  fs::create_directories(folder + "-values");
  write(values, "A\t4\t01000000\n");
  WritePrivateProfileStringW(u"Kept", u"K1", u"7", profile.c_str());

  struct Case {
    const char* what;
    std::function<std::string()> read;
    std::function<void()> change;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"printer data this process wrote, rewritten, same size, by a forked writer", [&] { return get_data(u"V"); },
       [&] { forked([&] { write(printer_data, "V\t4\t02000000\n"); }); }, "1", "2"},
      // A write changes the file as it is now, not the copy kept from the
      // last write.
      {"printer data written to after a forked writer changed it",
       [&] {
         const DWORD status = set_data(u"W", 7);
         return status == ERROR_SUCCESS ? get_data(u"V") + "," + get_data(u"W") : "error " + std::to_string(status);
       },
       [&] { forked([&] { write(printer_data, "V\t4\t03000000\nW\t4\t07000000\n"); }); }, "2,7", "3,7"},
      {"printer data set through another program's handle", [&] { return get_data(u"V4"); },
       [&] { tqdx::test::RunPeer("spooler-set-dwords " + standin::Utf16ToUtf8(printer_name) + " V 5"); },
       "error " + std::to_string(ERROR_FILE_NOT_FOUND), "4"},
      // A value set as the kept copy holds it is compared with the file as
      // it is now: the file changed behind the copy's back is written.
      {"printer data set as kept after a forked writer changed it",
       [&] {
         const DWORD status = set_data(u"V", 3);
         if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
         std::ifstream file(printer_data);
         const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
         return get_data(u"V") + "," + std::to_string(standin::ValueMap::Parse(text).Dword(u"V"));
       },
       [&] { forked([&] { write(printer_data, "V\t4\t09000000\nW\t4\t07000000\nV4\t4\t04000000\n"); }); },
       "3,3", "3,3"},
      // A read through the handle trusts the watch of the data file alone:
      // a file put in its place is heard through the old file's links.
      {"the printer data file replaced by a rename by a forked writer", [&] { return get_data(u"V"); },
       [&] {
         forked([&] {
           write(printer_data + ".new", "V\t4\t08000000\n");
           rename((printer_data + ".new").c_str(), printer_data.c_str());
         });
       },
       "3", "8"},
      {"the printer data file removed by a forked writer", [&] { return get_data(u"V"); },
       [&] { forked([&] { unlink(printer_data.c_str()); }); }, "8", "error " + std::to_string(ERROR_FILE_NOT_FOUND)},
      // The handle names the printer it was opened on, not a new one of the
      // same name.
      {"the printer deleted and added again under its name by a forked writer", [&] { return get_data(u"V"); },
       [&] {
         forked([&] {
           HANDLE old_printer = nullptr;
           PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
           if (OpenPrinterW(std::u16string(printer_name).data(), &old_printer, &all) && DeletePrinter(old_printer)) {
             ClosePrinter(old_printer);
             HANDLE again = AddKeptPrinter(printer_name);
             DWORD value = 6;
             if (again != nullptr) {
               SetPrinterDataW(again, std::u16string(u"V").data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                               sizeof value);
               ClosePrinter(again);
             }
           }
         });
       },
       "error " + std::to_string(ERROR_FILE_NOT_FOUND), "error " + std::to_string(ERROR_INVALID_PRINTER_NAME)},
      {"a value file rewritten, same size, by a forked writer",
       [&] { return std::to_string(standin::LoadValueFile(values).Dword(u"A")); },
       [&] { forked([&] { write(values, "A\t4\t02000000\n"); }); }, "1", "2"},
      {"a value file removed by a forked writer",
       [&] { return std::to_string(standin::ReadValueFile(values)->Dword(u"A", 9)); },
       [&] { forked([&] { unlink(values.c_str()); }); }, "2", "9"},
      {"a value file made by a forked writer where none was",
       [&] { return std::to_string(standin::ReadValueFile(values + "-none")->Dword(u"A", 9)); },
       [&] { forked([&] { write(values + "-none", "A\t4\t03000000\n"); }); }, "9", "3"},
      // The folder that held no value file swapped for one that holds it.
      {"a folder with a value file renamed into the place of one without",
       [&] { return std::to_string(standin::ReadValueFile(folder + "-values/values")->Dword(u"A", 9)); },
       [&] {
         fs::create_directories(folder + "-other");
         write(folder + "-other/values", "A\t4\t04000000\n");
         fs::rename(folder + "-values", folder + "-gone");
         fs::rename(folder + "-other", folder + "-values");
       },
       "9", "4"},
      {"a profile key written by another program",
       [&] { return std::to_string(GetPrivateProfileIntW(u"Kept", u"K1", 99, profile.c_str())); },
       [&] {
         tqdx::test::RunPeer("profile-write-keys '" + standin::Utf16ToUtf8(profile) + "' Kept K 2");
       },
       "7", "1"},
      {"a profile file made by another program where none was",
       [&] { return std::to_string(GetPrivateProfileIntW(u"Kept", u"K1", 99, (profile + u".new").c_str())); },
       [&] {
         tqdx::test::RunPeer("profile-write-keys '" + standin::Utf16ToUtf8(profile) + ".new' Kept K 2");
       },
       "99", "1"},
      // The folders that would hold the file are missing too.
      {"a profile file made in folders a forked writer made",
       [&] {
         const std::u16string deep = u"C:\\Kept" + standin::Utf8ToUtf16(tag) + u"\\Ini\\Deep\\k.ini";
         return std::to_string(GetPrivateProfileIntW(u"Kept", u"K1", 99, deep.c_str()));
       },
       [&] {
         forked([&] {
           fs::create_directories(folder + "/ini/deep");
           write(folder + "/ini/deep/k.ini", "[Kept]\r\nK1=5\r\n");
         });
       },
       "99", "5"},
      {"a registry key made by another program",
       [&] {
         HKEY key = nullptr;
         const std::u16string path = standin::Utf8ToUtf16(registry_key);
         const LONG status = RegOpenKeyW(HKEY_LOCAL_MACHINE, path.c_str(), &key);
         if (status == ERROR_SUCCESS) RegCloseKey(key);
         return std::to_string(status);
       },
       [&] { tqdx::test::RunPeer("registry-set-dwords '" + registry_key + "' v 1"); },
       std::to_string(ERROR_FILE_NOT_FOUND), std::to_string(ERROR_SUCCESS)},
      {"a registry value set as stored after another program changed it",
       [&] {
         HKEY key = nullptr;
         const std::u16string path = standin::Utf8ToUtf16(registry_key);
         if (RegCreateKeyW(HKEY_LOCAL_MACHINE, path.c_str(), &key) != ERROR_SUCCESS) return std::string("no key");
         DWORD value = 7;
         LONG status = RegSetValueExW(key, u"v0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
         DWORD size = sizeof value;
         value = 0;
         if (status == ERROR_SUCCESS) {
           status = RegQueryValueExW(key, u"v0", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
         }
         RegCloseKey(key);
         return status == ERROR_SUCCESS ? std::to_string(value) : "error " + std::to_string(status);
       },
       // The other program sets v0 to 0.
       [&] { tqdx::test::RunPeer("registry-set-dwords '" + registry_key + "' v 1"); }, "7", "7"},
      {"the folders of a missing path made by a forked writer", [&] { return mapped(u"\\Deep\\er\\f.txt"); },
       [&] {
         forked([&] {
           fs::create_directories(folder + "/deep/ER");
           write(folder + "/deep/ER/F.txt", "x");
         });
       },
       "/Deep/er/f.txt missing", "/deep/ER/F.txt there"},
      {"a folder made with mkdir", [&] { return mapped(u"\\SUB\\x.txt"); },
       [&] { mkdir((folder + "/sub").c_str(), 0777); }, "/SUB/x.txt missing", "/sub/x.txt missing"},
      {"a file made in it with open", [&] { return mapped(u"\\SUB\\x.txt"); },
       [&] { close(open((folder + "/sub/X.TXT").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666)); },
       "/sub/x.txt missing", "/sub/X.TXT there"},
      {"the file removed with unlink", [&] { return mapped(u"\\SUB\\x.txt"); },
       [&] { unlink((folder + "/sub/X.TXT").c_str()); }, "/sub/X.TXT there", "/sub/x.txt missing"},
      {"the folder removed with rmdir", [&] { return mapped(u"\\SUB\\x.txt"); },
       [&] { rmdir((folder + "/sub").c_str()); }, "/sub/x.txt missing", "/SUB/x.txt missing"},
      {"a folder renamed into its place", [&] { return mapped(u"\\SUB\\x.txt"); },
       [&] {
         mkdir((folder + "/elsewhere").c_str(), 0777);
         close(open((folder + "/elsewhere/x.TXT").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
         rename((folder + "/elsewhere").c_str(), (folder + "/Sub").c_str());
       },
       "/SUB/x.txt missing", "/Sub/x.TXT there"},
      {"a module placed by a forked writer", [&] { return module(u"\\Lang\\M.DLL"); },
       [&] {
         forked([&] {
           mkdir((folder + "/lang").c_str(), 0777);
           copy_module(folder + "/lang/m.dll");
         });
       },
       "missing", "loaded"},
      {"the module removed with unlink", [&] { return module(u"\\Lang\\M.DLL"); },
       [&] { unlink((folder + "/lang/m.dll").c_str()); }, "loaded", "missing"},
      {"a module made in another spelling", [&] { return module(u"\\Lang\\M.DLL"); },
       [&] { copy_module(folder + "/lang/M.dll"); }, "missing", "loaded"},
      {"the module's folder renamed away", [&] { return module(u"\\Lang\\M.DLL"); },
       [&] { rename((folder + "/lang").c_str(), (folder + "/gone").c_str()); }, "loaded", "missing"},
      {"the folder renamed back", [&] { return module(u"\\Lang\\M.DLL"); },
       [&] { rename((folder + "/gone").c_str(), (folder + "/LANG").c_str()); }, "missing", "loaded"},
  };
  for (const Case& c : cases) {
    for (const char* when : {"first read", "kept"}) {
      if (const std::string got = c.read(); got != c.before) {
        return std::string(c.what) + ", " + when + ": " + got + " instead of " + c.before;
      }
    }
    c.change();
    if (const std::string got = c.read(); got != c.after) {
      return std::string(c.what) + ", after the change: " + got + " instead of " + c.after;
    }
  }
  ClosePrinter(printer);
  return "";
}

TEST_F(KeptAnswersTest, KeptAnswersFollowEveryChangeMadeBehindTheStandInsBack) {
  EXPECT_EQ(StaleAnswers(root(), "Watched"), "");
}

// A forked child has no queue: it sets no watch, keeps nothing on the
// strength of one, and answers as the file system holds, as a process does
// whose queue the kernel's limits refused.
TEST_F(KeptAnswersTest, WithoutAQueueEveryAnswerIsReadAgain) {
  const std::string root_folder = root();
  EXPECT_EQ(InForkedChild([&] {
              const int fd = open(root_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
              standin::FileWatch watch = standin::WatchOpenFile(fd);
              close(fd);
              if (watch.watch >= 0) return std::string("a forked child set a watch");
              if (standin::FolderWatches({root_folder}).IsQuiet()) return std::string("a forked child watches folders");
              return StaleAnswers(root_folder, "Unwatched");
            }),
            "");
  // The parent's own queue still serves it.
  EXPECT_EQ(StaleAnswers(root(), "Parent"), "");
}

// When more changes are queued than the kernel holds, the changes dropped
// may be those of any watch: the overflow ends every kept answer, so that a
// listing whose own change was dropped is read again.
TEST_F(KeptAnswersTest, AnOverflowingQueueEndsEveryKeptAnswer) {
  size_t queued = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  const std::string listed = root() + "/listed";
  const std::string busy = root() + "/busy";
  fs::create_directories(listed);
  fs::create_directories(busy);
  EXPECT_EQ(standin::ResolveEntryNoCase(listed, "a.txt"), "a.txt");  // the listing is kept
  const int fd = open(busy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  standin::FileWatch busy_watch = standin::WatchOpenFile(fd);
  close(fd);
  ASSERT_TRUE(standin::IsQuiet(busy_watch)) << "no watch set";
  // Two changes a round (an entry made, then removed) fill the queue.
  const std::string entry = busy + "/e";
  for (size_t round = 0; round <= queued / 2; ++round) {
    close(open(entry.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
    unlink(entry.c_str());
  }
  // This change finds the queue full and is dropped.
  std::ofstream(listed + "/A.TXT") << "x";
  EXPECT_EQ(standin::ResolveEntryNoCase(listed, "a.txt"), "A.TXT");
  EXPECT_FALSE(standin::IsQuiet(busy_watch));
  standin::DropFileWatch(busy_watch);
  // A new watch serves again once the queue is made anew.
  EXPECT_EQ(standin::ResolveEntryNoCase(listed, "b.txt"), "b.txt");
  std::ofstream(listed + "/B.txt") << "x";
  EXPECT_EQ(standin::ResolveEntryNoCase(listed, "b.txt"), "B.txt");
}

// Watches over a chain of folders (those leading to a key found missing)
// hear an entry made, removed or renamed in any of them and any of them
// moved or removed, but not what happens to the files in them; a folder
// that cannot be watched leaves the whole set unwatched.
TEST_F(KeptAnswersTest, FolderWatchesHearEveryFolderOfTheirSet) {
  const std::string top = root() + "/chain";
  const std::string middle = top + "/middle";
  const std::string bottom = middle + "/bottom";
  struct Case {
    const char* what;
    std::function<void()> change;
    bool quiet;
  };
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"a file in the bottom rewritten", [&] { std::ofstream(bottom + "/f") << "y"; }, true},
      {"an entry made at the top", [&] { fs::create_directories(top + "/other"); }, false},
      {"an entry made at the bottom", [&] { std::ofstream(bottom + "/g") << "x"; }, false},
      {"an entry removed in the middle", [&] { fs::remove(middle + "/f"); }, false},
      {"the middle renamed", [&] { fs::rename(middle, top + "/moved"); }, false},
      {"the bottom removed", [&] { fs::remove_all(bottom); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(top);
    fs::create_directories(bottom);
    std::ofstream(bottom + "/f") << "x";
    std::ofstream(middle + "/f") << "x";
    standin::FolderWatches watches({top, middle, bottom});
    ASSERT_TRUE(watches.IsQuiet()) << "no watch set";
    c.change();
    EXPECT_EQ(watches.IsQuiet(), c.quiet);
    // Moved, the set still answers as it heard.
    standin::FolderWatches moved = std::move(watches);
    EXPECT_EQ(moved.IsQuiet(), c.quiet);
  }
  EXPECT_FALSE(standin::FolderWatches({top, top + "/missing"}).IsQuiet());
  EXPECT_FALSE(standin::FolderWatches(std::vector<std::string>{}).IsQuiet());
  EXPECT_EQ(standin::FoldersFromRoot(bottom),
            (std::vector<std::string>{root(), root() + "/chain", middle, bottom}));
  EXPECT_TRUE(standin::FoldersFromRoot("/elsewhere").empty());
}

}  // namespace

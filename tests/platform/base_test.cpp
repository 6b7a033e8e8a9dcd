// The machine root's path mapping, the value files the registry and the
// spooler persist, and the UTF-16 helpers under both.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "machine_root_fixture.h"
#include "platform/base/file_watch.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"

namespace {

class MachineRootMapping : public tqdx::test::MachineRootTest {};

TEST_F(MachineRootMapping, MapsWindowsPathsBelowTheRoot) {
  struct Case {
    std::u16string windows;
    std::string host_suffix;  // empty: refused
  };
  const Case cases[] = {
      {u"C:\\Windows\\system32\\x.ini", "/c/Windows/System32/x.ini"},  // existing folder keeps its spelling
      {u"c:/windows/SYSTEM32/X.INI", "/c/Windows/System32/X.INI"},
      {u"C:\\a\\..\\..\\..\\b", "/c/b"},  // ".." never leaves the drive
      {u"C:\\a\\.\\b.", "/c/a/b"},        // trailing dot dropped
      {u"D:\\data", "/d/data"},
      {u"\\\\server\\share\\f", "/unc/server/share/f"},
      {u"\\top.txt", "/c/top.txt"},
      {u"rel\\x", "/c/rel/x"},
      {u"C:\\bad|name", ""},
      {u"C:\\a\\b?", ""},
      {u"C:\\x\\" + std::u16string(256, u'n'), ""},
      {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.windows));
    std::string host;
    DWORD error = 0;
    bool ok = standin::MapWindowsPath(c.windows, host, &error);
    if (c.host_suffix.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error, 0u);
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(host, root() + c.host_suffix);
    }
  }
}

TEST_F(MachineRootMapping, HostPathsMapBackToWindowsPaths) {
  EXPECT_EQ(standin::HostPathToWindows(root() + "/c/Windows/System32/a.dll"), u"C:\\Windows\\System32\\a.dll");
  EXPECT_EQ(standin::HostPathToWindows(root() + "/unc/srv/share"), u"\\\\srv\\share");
  EXPECT_EQ(standin::HostPathToWindows("/etc/passwd"), u"");
  EXPECT_EQ(standin::HostPathToWindows(root() + "/registry/x"), u"");
}

// A lookup keeps the folders whose spelling it had to match, and the kept
// folders follow what other programs do behind the stand-in's back: a folder
// made with the entry is found, a kept folder that is gone or holds no such
// entry is never answered, and a folder made again in another spelling is
// found in its place.
TEST_F(MachineRootMapping, KeptFoldersFollowFoldersChangedBehindTheStandIn) {
  namespace fs = std::filesystem;
  const std::u16string path = u"C:\\data\\Reports\\x.ini";
  auto map = [](std::u16string_view windows) {
    std::string host;
    EXPECT_TRUE(standin::MapWindowsPath(windows, host));
    return host;
  };
  auto make = [&](const std::string& folder) {
    fs::create_directories(root() + folder);
    std::ofstream(root() + folder + "/x.ini") << "x";
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string expected;  // below the root
  };
  const Step steps[] = {
      {"nothing there", [] {}, "/c/data/Reports/x.ini"},
      {"made in another spelling", [&] { make("/c/Data/reports"); }, "/c/Data/reports/x.ini"},
      {"kept", [] {}, "/c/Data/reports/x.ini"},
      {"entry removed, another added",
       [&] {
         fs::remove(root() + "/c/Data/reports/x.ini");
         std::ofstream(root() + "/c/Data/reports/X.INI") << "x";
       },
       "/c/Data/reports/X.INI"},
      {"folder made again in a third spelling",
       [&] {
         fs::remove_all(root() + "/c/Data");
         make("/c/DATA/REPORTS");
       },
       "/c/DATA/REPORTS/x.ini"},
      {"folder removed", [&] { fs::remove_all(root() + "/c/DATA"); }, "/c/data/Reports/x.ini"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(map(path), root() + step.expected);
  }
}

// A folder's listing is kept for names not spelled as they exist, and never
// answers what the folder no longer holds: each step changes the folder
// behind the stand-in's back (plain host calls), right after a lookup that
// kept its listing, and the next lookup sees the change, through the path
// mapping (a kept folder, a name missing from it) and a direct match alike.
TEST_F(MachineRootMapping, KeptListingsNeverAnswerWhatTheFolderNoLongerHolds) {
  namespace fs = std::filesystem;
  const std::string folder = root() + "/c/Listed";
  fs::create_directories(folder);
  std::ofstream(folder + "/Other.txt") << "x";
  auto touch = [](const std::string& path) { std::ofstream(path) << "x"; };
  auto map = [](std::u16string_view windows) {
    std::string host;
    EXPECT_TRUE(standin::MapWindowsPath(windows, host));
    return host;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string expected;  // the entry the name "a.txt" resolves to
  };
  const Step steps[] = {
      {"missing", [] {}, "a.txt"},
      {"made in another spelling", [&] { touch(folder + "/A.TXT"); }, "A.TXT"},
      {"removed", [&] { fs::remove(folder + "/A.TXT"); }, "a.txt"},
      {"renamed in", [&] { touch(folder + "/tmp"); fs::rename(folder + "/tmp", folder + "/A.txt"); }, "A.txt"},
      {"renamed out", [&] { fs::rename(folder + "/A.txt", folder + "/b.txt"); }, "a.txt"},
      {"folder replaced by another",
       [&] {
         fs::rename(folder, folder + ".old");
         fs::create_directories(folder);
         touch(folder + "/A.Txt");
       },
       "A.Txt"},
      {"folder replaced again, its old self moved back",
       [&] {
         fs::rename(folder, folder + ".new");
         fs::rename(folder + ".old", folder);
       },
       "a.txt"},
      {"a folder made in another spelling", [&] { fs::create_directories(folder + "/a.TXT"); }, "a.TXT"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Both lookups keep the listing as it is before the change.
    EXPECT_EQ(map(u"C:\\listed\\zz.txt"), folder + "/zz.txt");
    EXPECT_EQ(standin::ResolveEntryNoCase(folder, "zz.txt"), "zz.txt");
    step.change();
    EXPECT_EQ(map(u"C:\\listed\\a.txt"), folder + "/" + step.expected);
    EXPECT_EQ(standin::ResolveEntryNoCase(folder, "a.txt"), step.expected);
  }

  // A forked child keeps no listing of its parent's and reads no change its
  // parent has yet to hear of: a name its parent misses, made and looked up
  // by the child, is found by the parent afterwards.
  EXPECT_EQ(standin::ResolveEntryNoCase(folder, "c.txt"), "c.txt");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ofstream(folder + "/C.TXT") << "x";
    _exit(standin::ResolveEntryNoCase(folder, "c.txt") == "C.TXT" ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(standin::ResolveEntryNoCase(folder, "c.txt"), "C.TXT");
}

// A watch hears every change of what a file or folder holds or where it is,
// made after it was set through any path; reading the file is no change, nor
// is a change of a file in a folder a change of the folder.
TEST_F(MachineRootMapping, FileWatchesHearEveryChangeOfTheFileOpened) {
  namespace fs = std::filesystem;
  const std::string folder = root() + "/watched";
  const std::string file = folder + "/f.txt";
  struct Case {
    const char* what;
    bool on_folder;
    std::function<void()> change;
    bool quiet;
  };
  const Case cases[] = {
      {"nothing", false, [] {}, true},
      {"read", false, [&] { std::string bytes; std::ifstream(file) >> bytes; }, true},
      {"rewritten", false, [&] { std::ofstream(file) << "y"; }, false},
      {"appended", false, [&] { std::ofstream(file, std::ios::app) << "y"; }, false},
      {"cut", false, [&] { fs::resize_file(file, 0); }, false},
      {"permissions", false, [&] { fs::permissions(file, fs::perms::owner_read); }, false},
      {"another link", false, [&] { fs::create_hard_link(file, folder + "/g.txt"); }, false},
      {"renamed", false, [&] { fs::rename(file, folder + "/h.txt"); }, false},
      {"removed", false, [&] { fs::remove(file); }, false},
      {"folder: a file read", true, [&] { std::string bytes; std::ifstream(file) >> bytes; }, true},
      {"folder: a file rewritten", true, [&] { std::ofstream(file) << "y"; }, true},
      {"folder: an entry made", true, [&] { std::ofstream(folder + "/new.txt") << "x"; }, false},
      {"folder: an entry removed", true, [&] { fs::remove(file); }, false},
      {"folder: an entry renamed", true, [&] { fs::rename(file, folder + "/h.txt"); }, false},
      {"folder: moved", true, [&] { fs::rename(folder, folder + ".moved"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::remove_all(folder + ".moved");
    fs::create_directories(folder);
    std::ofstream(file) << "x";
    const int fd = open((c.on_folder ? folder : file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    standin::FileWatch watch = standin::WatchOpenFile(fd);
    close(fd);
    ASSERT_TRUE(standin::IsQuiet(watch)) << "no watch set";
    c.change();
    EXPECT_EQ(standin::IsQuiet(watch), c.quiet);
    standin::DropFileWatch(watch);
    EXPECT_FALSE(standin::IsQuiet(watch));
  }
}

class ValueFileTest : public tqdx::test::MachineRootTest {};

TEST_F(ValueFileTest, ValuesSurviveASaveAndLoadWithTheirTypesAndBytes) {
  standin::ValueMap map;
  const uint8_t binary[] = {0, 1, 0xFF, 0x7F};
  map.Set(u"Bin\\ary/Name%", 3, binary, sizeof binary);
  map.SetText(u"Text", u"h\u00e9llo\tworld\n");
  map.SetDword(u"Count", 0x12345678);
  map.Set(u"Empty", 1, nullptr, 0);
  std::string path = root() + "/values";
  ASSERT_TRUE(standin::SaveValueFile(path, map));

  standin::ValueMap loaded = standin::LoadValueFile(path);
  ASSERT_EQ(loaded.values().size(), 4u);
  const auto* bin = loaded.Find(u"BIN\\ARY/name%");  // names compare case-insensitively
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->name, u"Bin\\ary/Name%");
  EXPECT_EQ(bin->type, 3u);
  EXPECT_EQ(bin->data, std::vector<uint8_t>(binary, binary + 4));
  EXPECT_EQ(loaded.Text(u"text"), u"h\u00e9llo\tworld\n");
  EXPECT_EQ(loaded.Dword(u"count"), 0x12345678u);
  EXPECT_TRUE(loaded.Find(u"Empty")->data.empty());
  EXPECT_EQ(loaded.Dword(u"missing", 7), 7u);
}

// The values kept from a file read before never outlive a change of the
// file, whoever makes it and however soon: each step changes the file right
// after a load that kept its values, without waiting for the file-system
// clock (a change within its tick keeps the file's times), and the next load
// gives what the file holds then, copied or shared alike.
TEST_F(ValueFileTest, KeptValuesNeverOutliveAChangeOfTheFile) {
  namespace fs = std::filesystem;
  const std::string path = root() + "/kept-values";
  auto line = [](const char* name, const char* hex) { return std::string(name) + "\t4\t" + hex + "\n"; };
  auto write = [&](const std::string& to, const std::string& text) { std::ofstream(to, std::ios::trunc) << text; };
  write(path, line("A", "01000000"));
  struct Step {
    const char* what;
    std::function<void()> change;
    DWORD a;  // 0: no value A
  };
  const Step steps[] = {
      {"unchanged", [] {}, 1},
      {"rewritten in place, same size", [&] { write(path, line("A", "02000000")); }, 2},
      {"one byte changed through a shared opening",
       [&] {
         std::fstream file(path, std::ios::in | std::ios::out);
         file.seekp(static_cast<std::streamoff>(std::string("A\t4\t0").size()));
         file.put('3');
       },
       3},
      {"replaced through a rename",
       [&] {
         write(path + ".new", line("A", "04000000"));
         fs::rename(path + ".new", path);
       },
       4},
      {"saved by the stand-in",
       [&] {
         standin::ValueMap map;
         map.SetDword(u"A", 5);
         ASSERT_TRUE(standin::SaveValueFile(path, map));
       },
       5},
      {"removed", [&] { fs::remove(path); }, 0},
      {"made again", [&] { write(path, line("A", "06000000")); }, 6},
      {"cut", [&] { fs::resize_file(path, 0); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    standin::LoadValueFile(path);
    standin::ReadValueFile(path);
    step.change();
    const standin::ValueMap copied = standin::LoadValueFile(path);
    const auto shared = standin::ReadValueFile(path);
    for (const standin::ValueMap* values : {&copied, shared.get()}) {
      if (step.a == 0) {
        EXPECT_EQ(values->Find(u"A"), nullptr);
      } else {
        EXPECT_EQ(values->Dword(u"A"), step.a);
      }
    }
  }
}

// One value set or erased in a file: a value set as stored leaves the file
// untouched, a change rewrites it with every other value kept, and values a
// reader still holds are never changed under it.
TEST_F(ValueFileTest, OneValueChangesTheFileOnlyWhenItDiffers) {
  const std::string path = root() + "/values-one";
  standin::ValueMap start;
  start.SetDword(u"Keep", 1);
  start.SetDword(u"A", 2);
  ASSERT_TRUE(standin::SaveValueFile(path, start));
  auto stamp = [&] {
    struct stat st {};
    stat(path.c_str(), &st);
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  };
  auto on_disk = [&] {
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return standin::ValueMap::Parse(text);
  };
  const uint8_t two[4] = {2, 0, 0, 0};
  const uint8_t three[4] = {3, 0, 0, 0};
  struct Step {
    const char* what;
    std::function<standin::ValueChange()> change;
    standin::ValueChange expected;
    bool rewritten;
    DWORD a;  // 0: no value A
    DWORD a_type;
  };
  const std::vector<Step> steps = {
      {"set as stored", [&] { return standin::SetValueInFile(path, u"A", 4, two, 4); },
       standin::ValueChange::kUnchanged, false, 2, 4},
      {"set as stored, another spelling", [&] { return standin::SetValueInFile(path, u"a", 4, two, 4); },
       standin::ValueChange::kUnchanged, false, 2, 4},
      {"same bytes, another type", [&] { return standin::SetValueInFile(path, u"A", 3, two, 4); },
       standin::ValueChange::kWritten, true, 2, 3},
      {"other bytes", [&] { return standin::SetValueInFile(path, u"A", 3, three, 4); },
       standin::ValueChange::kWritten, true, 3, 3},
      {"fewer bytes", [&] { return standin::SetValueInFile(path, u"A", 3, three, 1); },
       standin::ValueChange::kWritten, true, 3, 3},
      {"erased", [&] { return standin::EraseValueInFile(path, u"A"); }, standin::ValueChange::kWritten, true, 0, 0},
      {"erased again", [&] { return standin::EraseValueInFile(path, u"A"); }, standin::ValueChange::kMissing, false,
       0, 0},
      {"set anew", [&] { return standin::SetValueInFile(path, u"A", 4, two, 4); }, standin::ValueChange::kWritten,
       true, 2, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto held = standin::ReadValueFile(path);  // a reader holding the values kept
    const std::string held_text = held->Serialize();
    const std::string before = stamp();
    EXPECT_EQ(step.change(), step.expected);
    EXPECT_EQ(stamp() != before, step.rewritten);
    EXPECT_EQ(held->Serialize(), held_text);
    for (const standin::ValueMap& values : {on_disk(), *standin::ReadValueFile(path)}) {
      EXPECT_EQ(values.Dword(u"Keep"), 1u);
      const standin::StoredValue* a = values.Find(u"A");
      if (step.a == 0) {
        EXPECT_EQ(a, nullptr);
      } else {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->data[0], step.a);
        EXPECT_EQ(a->type, step.a_type);
      }
    }
  }
}

TEST_F(ValueFileTest, DamagedLinesAreDroppedAndTheRestKept) {
  const std::string text =
      "Good\t4\t01000000\n"
      "no tabs at all\n"
      "OddHex\t3\t012\n"
      "BadHex\t3\tzz\n"
      "BadType\t-1\t00\n"
      "HugeType\t99999999999\t00\n"
      "Last\t1\t4100";  // no final newline
  standin::ValueMap map = standin::ValueMap::Parse(text);
  ASSERT_EQ(map.values().size(), 2u);
  EXPECT_EQ(map.Dword(u"Good"), 1u);
  EXPECT_EQ(map.Text(u"Last"), u"A");
}

// Valid names keep the spelling that files already hold; names with lone
// surrogates get escapes that no valid name produces.
TEST(ValueFileNames, EncodeKeepsValidNamesAndEscapesLoneSurrogates) {
  struct Case {
    std::u16string name;
    std::string encoded;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Plain Name", "Plain Name"},
      {u"a/b\\c%d", "a%2fb%5cc%25d"},
      {std::u16string(u"t\tn\n\0x\x7f", 7), "t%09n%0a%00x%7f"},
      {u"\u00e9\u3042", "\xc3\xa9\xe3\x81\x82"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::u16string(1, u'\xD800'), "%ed%a0%80"},
      {std::u16string(1, u'\xDFFF'), "%ed%bf%bf"},
      {u"a" + std::u16string(1, u'\xDC00') + u"\U0001F600", "a%ed%b0%80\xf0\x9f\x98\x80"},
      {std::u16string(u"\xDBFF\xDBFF\xDC00", 3), "%ed%af%bf\xf4\x8f\xb0\x80"},  // lone high, then a pair
      {std::u16string(u"\xDC00\xD800", 2), "%ed%b0%80%ed%a0%80"},              // low before high: two lone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(standin::EncodeName(c.name), c.encoded);
    EXPECT_EQ(standin::DecodeName(c.encoded), c.name);
  }
}

// Every UTF-16 name comes back unit for unit, so names that differ only in a
// lone surrogate stay two values through a save.
TEST_F(ValueFileTest, NamesThatDifferOnlyInALoneSurrogateStayApart) {
  uint32_t state = 7;
  for (int i = 0; i < 2000; ++i) {
    std::u16string name;
    const int length = i % 9;
    for (int k = 0; k < length; ++k) {
      state = state * 1103515245u + 12345u;
      const char16_t pool[] = {u'a', u'%', u'/', u'\0', u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF', u'\xFFFD',
                               u'\u00e9', u'\xED', u'\xA0'};
      name.push_back(pool[(state >> 16) % std::size(pool)]);
    }
    ASSERT_EQ(standin::DecodeName(standin::EncodeName(name)), name) << i;
  }

  // A file that holds both spellings: the raw three-byte surrogate and the
  // replacement character. Both survive a save and a load.
  const std::string text = "a\xed\xa0\x80\t4\t01000000\na\xef\xbf\xbd\t4\t02000000\n";
  standin::ValueMap map = standin::ValueMap::Parse(text);
  ASSERT_EQ(map.values().size(), 2u);
  const std::string path = root() + "/values";
  ASSERT_TRUE(standin::SaveValueFile(path, map));
  standin::ValueMap loaded = standin::LoadValueFile(path);
  ASSERT_EQ(loaded.values().size(), 2u);
  EXPECT_EQ(loaded.Dword(u"a\xD800"), 1u);
  EXPECT_EQ(loaded.Dword(u"a\uFFFD"), 2u);
  EXPECT_EQ(loaded.Serialize(), map.Serialize());
}

TEST(TextHelpers, Utf16AndUtf8RoundTripIncludingSurrogates) {
  const std::u16string samples[] = {u"", u"plain", u"\u00e9\u00df", u"\u3042\u30a2", u"\U0001F600 x"};
  for (const auto& s : samples) EXPECT_EQ(standin::Utf8ToUtf16(standin::Utf16ToUtf8(s)), s);
  EXPECT_EQ(standin::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(standin::Utf8ToUtf16("\xC3"), u"\uFFFD");                               // cut sequence
}

TEST(TextHelpers, CaseFoldingMatchesWindowsNameComparison) {
  EXPECT_TRUE(standin::EqualsNoCase(u"TqdxMutex", u"TQDXMUTEX"));
  EXPECT_TRUE(standin::EqualsNoCase(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_TRUE(standin::EqualsNoCase(u"\u0142\u00f3d\u017a", u"\u0141\u00d3D\u0179"));
  EXPECT_FALSE(standin::EqualsNoCase(u"a", u"b"));
  EXPECT_FALSE(standin::EqualsNoCase(u"ab", u"a"));
  EXPECT_TRUE(standin::EqualsNoCaseUtf8("System32", "SYSTEM32"));
}

}  // namespace

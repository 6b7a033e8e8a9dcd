// The ini held in memory: a run of writes, section removals and section
// copies taken in memory and written once leaves the file with exactly the
// bytes the same run of profile calls leaves, one rewrite per call, on
// files of every shape the driver meets (missing, its own, another
// program's 8-bit text with odd line ends and blanks, UTF-16, one that must
// turn UTF-16, and section names that must be cut or sanitised).
#include "code64/common/store/ini_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kFolder[] = u"C:\\_tqdx";
constexpr char16_t kSource[] = u"C:\\_tqdx\\source.qst";
// The source of the copies: a section of entries, a comment, blanks and a
// line of other text, and an empty section.
constexpr char kSourceText[] =
    "[src]\r\nA=1\r\n; not copied\r\n  B =  two words  \r\nother text\r\nC=\"quoted\"\r\n\r\n[nothing]\r\n";

// One step of a run: a key set (a null value removes the section), or the
// source's section copied over the section.
struct Step {
  enum Kind { kWrite, kRemove, kCopy } kind;
  std::u16string section;
  std::u16string key;    // kWrite: the key; kCopy: the source's section
  std::u16string value;  // kWrite
};

Step Write(std::u16string section, std::u16string key, std::u16string value) {
  return {Step::kWrite, std::move(section), std::move(key), std::move(value)};
}
Step Remove(std::u16string section) { return {Step::kRemove, std::move(section), {}, {}}; }
Step Copy(std::u16string from, std::u16string section) { return {Step::kCopy, std::move(section), std::move(from), {}}; }

using tqdx::test::Utf16File;

class IniDocumentTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    for (const char16_t* folder : {kFolder, u"C:\\_tqdx\\calls", u"C:\\_tqdx\\memory"}) {
      ASSERT_TRUE(CreateDirectoryW(folder, nullptr)) << GetLastError();
    }
    WriteHostFile(kSource, kSourceText);
  }

  void WriteHostFile(const std::u16string& path, const std::string& bytes) {
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::optional<std::string> ReadHostFile(const std::u16string& path) {
    std::ifstream in(HostPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The run through the profile calls, one rewrite each, as the driver's
  // ini accesses make them.
  static void RunCalls(const std::u16string& file, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::kWrite:
          EXPECT_TRUE(WriteIniString(step.section.c_str(), step.key.c_str(), step.value.c_str(), file.c_str()));
          break;
        case Step::kRemove:
          WriteIniString(step.section.c_str(), nullptr, nullptr, file.c_str());
          break;
        case Step::kCopy:
          // A small first buffer: the read grows it until the section fits.
          EXPECT_TRUE(CopyIniSection(kSource, step.key.c_str(), file.c_str(), step.section.c_str(), 8));
          break;
      }
    }
  }
  // The same run in memory, written once.
  static void RunInMemory(const std::u16string& file, const std::vector<Step>& steps) {
    IniDocument ini;
    ASSERT_TRUE(ini.Load(file.c_str()));
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::kWrite:
          ini.Write(step.section, step.key, step.value);
          break;
        case Step::kRemove:
          ini.RemoveSection(step.section);
          break;
        case Step::kCopy:
          EXPECT_TRUE(CopyIniSection(kSource, step.key.c_str(), ini, step.section, 8));
          break;
      }
    }
    EXPECT_TRUE(ini.Save(file.c_str()));
  }
};

TEST_F(IniDocumentTest, ARunInMemoryLeavesTheBytesOfTheSameRunOfProfileCalls) {
  const std::u16string long_name = u"Printer [" + std::u16string(300, u'n') + u"]";
  struct Case {
    const char* what;
    const char16_t* name;             // of the file in each folder
    std::optional<std::string> text;  // none: the file is missing
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a missing package file",
       u"Q000001.qsb",
       std::nullopt,
       {Write(u"us", u"QstVersion", u"334"), Write(u"us", u"dmCopies", u"3"),
        Write(u"ScenarioInstallData", u"DriverType", u"TQDX"), Write(u"US", u"qstversion", u"335"),
        Copy(u"src", u"FreeSize0us"), Write(u"us", u"Added", u"  blanks kept  "), Write(u"us", u"Empty", u""),
        Copy(u"nothing", u"Stamp0us"), Write(u"us", u"dmCopies", u"3")}},
      {"an 8-bit file of another program",
       u"other.qst",
       "; written by hand\r\n[us]\n  Key = old  \n\n[Other]\r\nA=1\r\n\r\n\r\n[us]\r\nKey=second\r\n[Last]\r\nZ=\"quoted\"",
       {Write(u"us", u"Key", u"new"), Write(u"us", u"Added", u"v"), Write(u"Other", u"B", u"2"),
        Write(u"Last", u"Y", u"1"), Copy(u"src", u"Other"), Remove(u"us"), Write(u"us", u"Key", u"third"),
        Remove(u"Missing"), Write(u"Last", u"Z", u"quoted"), Write(u" Last ", u" Z ", u"quoted")}},
      {"a UTF-16 file",
       u"unicode.qst",
       Utf16File(u"[us]\r\nKey=1\r\n\r\n[Tail]\r\nT=\u00e9t\u00e9\r\n"),
       {Write(u"us", u"Key", u"2"), Write(u"Tail", u"Name", u"\u4e2d\u6587"), Copy(u"src", u"us"),
        Write(u"New", u"K", u"v")}},
      {"an 8-bit file that must take a character its code page lacks",
       u"widened.qst",
       "[us]\r\nKey=caf\xe9\r\n[Other]\r\nA=1",
       {Write(u"us", u"Key", u"2"), Write(u"Other", u"Name", u"\u4e2d\u6587"), Write(u"us", u"After", u"3")}},
      {"a missing ini file",
       u"settings.ini",
       std::nullopt,
       {Write(u"TQDX Office 1", u"QstSavePath", u"C:\\Users"), Copy(u"src", u"FreeSize1us")}},
      {"section names cut to MAX_PATH characters and sanitised",
       u"names.qst",
       "[us]\r\nA=1\r\n",
       {Write(long_name, u"Key", u"1"), Write(long_name + u"tail", u"Other", u"2"), Copy(u"src", long_name),
        Write(u"[us]", u"B", u"2"), Remove(long_name), Write(long_name, u"Key", u"3")}},
      {"bytes above ASCII on a last line without a line end",
       u"bytes.qst",
       "[us]\r\nKey=\x81\xff\x90",
       {Write(u"New", u"K", u"v")}},
      {"a section copied over an empty one that ends the file",
       u"empty.qst",
       "[us]\r\nA=1\r\n[Empty]",
       {Copy(u"src", u"Empty"), Copy(u"src", u"us"), Copy(u"missing", u"us")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string calls = std::u16string(u"C:\\_tqdx\\calls\\") + c.name;
    const std::u16string memory = std::u16string(u"C:\\_tqdx\\memory\\") + c.name;
    if (c.text) {
      WriteHostFile(calls, *c.text);
      WriteHostFile(memory, *c.text);
    }
    RunCalls(calls, c.steps);
    RunInMemory(memory, c.steps);
    const std::optional<std::string> expected = ReadHostFile(calls);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(ReadHostFile(memory), expected);
    // The run in memory reads back as the profile calls read the file.
    IniDocument reread;
    ASSERT_TRUE(reread.Load(memory.c_str()));
    for (const Step& step : c.steps) {
      if (step.kind != Step::kWrite) continue;
      WCHAR value[64] = {};
      std::u16string held;
      const bool found = reread.Read(step.section, step.key, &held);
      const bool present = ReadIniStringIfPresent(step.section.c_str(), step.key.c_str(), value, 64, calls.c_str());
      EXPECT_EQ(found, present);
      EXPECT_EQ(held, std::u16string(value));
    }
  }
}

// A run that changes nothing (a value set again as it stands, in another
// spelling of its names; a missing section removed) writes nothing.
TEST_F(IniDocumentTest, ARunThatChangesNothingLeavesTheFileUntouched) {
  const std::u16string file = u"C:\\_tqdx\\memory\\same.qst";
  WriteHostFile(file, "[us]\nKey = 1 \n");
  IniDocument ini;
  ASSERT_TRUE(ini.Load(file.c_str()));
  ini.Write(u"US", u"key", u"1");
  ini.RemoveSection(u"missing");
  EXPECT_FALSE(ini.changed());
  ASSERT_TRUE(ini.Save(file.c_str()));
  EXPECT_EQ(ReadHostFile(file), std::optional<std::string>("[us]\nKey = 1 \n"));
}

// A key read from the document answers exactly as the profile read of the
// file answers it: value and length, for every shape of file, key and
// default, and for buffers that cut the text.
TEST_F(IniDocumentTest, AReadFromTheDocumentAnswersAsTheProfileReadOfTheFile) {
  const std::u16string long_name = u"Printer [" + std::u16string(300, u'n') + u"]";
  struct File {
    const char* what;
    const char16_t* name;
    std::optional<std::string> text;  // none: the file is missing
  };
  const File files[] = {
      {"a missing file", u"missing.ini", std::nullopt},
      {"another program's 8-bit text",
       u"other.ini",
       "; comment\r\n[us]\n  Key = old  \nQ=\"quoted\"\nS='single'\nHalf=\"open\nEmpty=\n=nameless\n"
       "key=second\nlong=0123456789abcdef\n[US]\nOnly=later\n[Other]\r\nA=1\r\n[,P1,]\nK=sanitised\n"
       "[Last]\nCaf\xe9=accent"},
      {"a UTF-16 file", u"unicode.ini", Utf16File(u"[us]\r\nKey=\u4e2d\u6587\r\nNul=a\u0000b\r\n")},
      {"a long section name", u"long.ini", "[" + std::string(260, 'n') + "]\nK=cut name\n"},
  };
  struct Lookup {
    const char16_t* section;
    const char16_t* key;
    const char16_t* fallback;
    DWORD size;
  };
  const std::u16string long_section = u"  " + std::u16string(300, u'n');
  const Lookup lookups[] = {
      {u"us", u"Key", u"", 64},          {u"US", u" key ", u"", 64},       {u"us", u"Q", u"", 64},
      {u"us", u"S", u"", 64},            {u"us", u"Half", u"", 64},        {u"us", u"Empty", u"dflt", 64},
      {u"us", u"", u"dflt", 64},         {u"us", u"  ", u"dflt", 64},      {u"us", u"Missing", u"dflt  ", 64},
      {u"us", u"Missing", nullptr, 64},  {u"us", u"long", u"", 5},         {u"us", u"Missing", u"default", 4},
      {u"us", u"Only", u"x", 64},        {u" Other ", u"a", u"", 64},      {u"[P1]", u"K", u"", 64},
      {u"Last", u"CAF\u00c9", u"no", 64}, {u"Last", u"caf\u00e9", u"no", 64}, {u"us", u"Nul", u"", 64},
      {u"nowhere", u"Key", u"dflt", 64}, {long_section.c_str(), u"K", u"", 64}, {u"us", u"Key", u"", 1},
  };
  for (const File& file : files) {
    SCOPED_TRACE(file.what);
    const std::u16string path = std::u16string(u"C:\\_tqdx\\") + file.name;
    if (file.text) WriteHostFile(path, *file.text);
    IniDocument ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    for (const Lookup& lookup : lookups) {
      SCOPED_TRACE(std::string(lookup.key, lookup.key + std::char_traits<char16_t>::length(lookup.key)));
      WCHAR expected[64];
      WCHAR held[64];
      std::fill(std::begin(expected), std::end(expected), u'#');
      std::fill(std::begin(held), std::end(held), u'#');
      const DWORD want = ReadIniString(lookup.section, lookup.key, lookup.fallback, expected, lookup.size, path.c_str());
      EXPECT_EQ(ini.ReadString(lookup.section, lookup.key, lookup.fallback, held, lookup.size), want);
      EXPECT_EQ(std::u16string(held, 64), std::u16string(expected, 64));
    }
  }
}

// A pass reads the file once, and again after the driver wrote an ini: a
// key read after a write reads the written value, as its own profile read
// would.
TEST_F(IniDocumentTest, APassReadsTheFileAgainAfterAnIniWrite) {
  WCHAR path[] = u"C:\\_tqdx\\pass.ini";
  WriteHostFile(path, "[us]\nKey=1\n");
  WriteHostFile(u"C:\\_tqdx\\next.ini", "[us]\nKey=next\n");
  IniReadPass pass(path);
  WCHAR value[16] = {};
  EXPECT_EQ(pass.ReadString(u"us", u"Key", u"", value, 16), 1u);
  EXPECT_EQ(std::u16string(value), u"1");
  ASSERT_TRUE(WriteIniString(u"us", u"Key", u"22", path));
  EXPECT_EQ(pass.ReadString(u"us", u"Key", u"", value, 16), 2u);
  EXPECT_EQ(std::u16string(value), u"22");
  // A rewrite of the whole file counts as well.
  IniDocument ini;
  ASSERT_TRUE(ini.Load(path));
  ini.Write(u"us", u"Added", u"3");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(pass.ReadString(u"us", u"Added", u"", value, 16), 1u);
  EXPECT_EQ(std::u16string(value), u"3");
  // The path's text changed: the file it names now is read.
  std::copy_n(u"next", 4, path + 9);
  EXPECT_EQ(pass.ReadString(u"us", u"Key", u"", value, 16), 4u);
  EXPECT_EQ(std::u16string(value), u"next");
  std::copy_n(u"pass", 4, path + 9);
  // A null key lists the section's keys, as the profile read does.
  WCHAR keys[32] = {};
  WCHAR listed[32] = {};
  EXPECT_EQ(pass.ReadString(u"us", nullptr, u"", keys, 32), ReadIniString(u"us", nullptr, u"", listed, 32, path));
  EXPECT_EQ(std::u16string(keys, 32), std::u16string(listed, 32));
}

}  // namespace

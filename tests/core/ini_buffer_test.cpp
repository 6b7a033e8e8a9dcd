// The in-memory ini: section and key lookups with the resume position, the
// section buffer and the rewrite that puts a section at the top of the file
// without ever losing the file's other sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/store/ini_buffer.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kFolder[] = u"C:\\_tqdx";
constexpr char16_t kIni[] = u"C:\\_tqdx\\settings.ini";

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class IniBufferTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr)) << GetLastError();
    context_.state = &state_;
  }

  void WriteHostFile(const std::string& text) {
    std::ofstream out(HostPath(kIni), std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::optional<std::string> ReadHostFile() {
    std::ifstream in(HostPath(kIni), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The folder holds nothing but the ini (no temporary file left behind).
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(HostPath(kFolder))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Builds section `name` with the entries and rewrites the ini with it.
  int32_t Rewrite(const char16_t* name, std::initializer_list<std::pair<const char16_t*, const char16_t*>> entries,
                  std::string* section_text = nullptr) {
    IniSectionBuffer buffer;
    uint32_t offset = 0;
    EXPECT_EQ(BeginIniSection(&offset, name, &buffer), 1);
    for (const auto& [key, value] : entries) EXPECT_EQ(AppendIniKeyValue(&offset, key, value, &buffer), 1);
    if (section_text != nullptr) *section_text = std::string(buffer.data(), offset);
    return WriteIniSectionBuffer(&context_, kIni, name, &buffer, offset);
  }

  ContextState state_{};
  DriverContext context_{};
};

// ---------------------------------------------------------------- rewrite

TEST_F(IniBufferTest, RewritePutsTheSectionFirstAndKeepsEveryOtherSection) {
  struct Case {
    const char* label;
    std::optional<std::string> old_text;
    std::string expected_rest;  // what follows the new section
  };
  const std::vector<Case> cases = {
      {"T, S, U", "[T]\r\na=1\r\n[S]\r\nold=1\r\nmore=2\r\n[U]\r\nu=3\r\n", "[T]\r\na=1\r\n[U]\r\nu=3\r\n"},
      {"only T", "[T]\r\na=1\r\n", "[T]\r\na=1\r\n"},
      {"no file", std::nullopt, ""},
      {"empty file", "", ""},
      {"other case", "[T]\r\na=1\r\n[s]\r\nold=1\r\n[U]\r\n", "[T]\r\na=1\r\n[U]\r\n"},
      {"last, no final line break", "[T]\na=1\n[S]\nold=1", "[T]\na=1\n"},
      {"rest of the header line", "[S] note\r\nold=1\r\n[T]\r\n", "[T]\r\n"},
      {"only the first copy", "[S]\r\nold=1\r\n[T]\r\n[S]\r\nsecond=1\r\n", "[T]\r\n[S]\r\nsecond=1\r\n"},
      {"similar names stay", "[SS]\r\nx=1\r\n [S]\r\ny=1\r\n[S ]\r\nz=1\r\n",
       "[SS]\r\nx=1\r\n [S]\r\ny=1\r\n[S ]\r\nz=1\r\n"},
      {"bytes kept as they are", std::string("\xEF\xBB\xBFtop\r\n[T]\r\nbin=\x01\x00\xFF\r\n[S]\r\n", 27),
       std::string("\xEF\xBB\xBFtop\r\n[T]\r\nbin=\x01\x00\xFF\r\n", 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(HostPath(kIni));
    if (c.old_text) WriteHostFile(*c.old_text);
    std::string section;
    ASSERT_EQ(Rewrite(u"S", {{u"Key", u"new"}, {u"Other", u"2"}}, &section), 1);
    EXPECT_EQ(section, "[S]\r\nKey=new\r\nOther=2\r\n");
    EXPECT_EQ(ReadHostFile(), section + c.expected_rest);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(GetSettingFileLoadStatus(&context_), 0);
  }
}

using tqdx::test::Utf16File;

// A UTF-16 file stays UTF-16; an 8-bit file turns UTF-16 only when the
// section must hold a name or value its code page lacks, and then keeps
// the text of every other section.
TEST_F(IniBufferTest, RewriteKeepsUtf16FilesAndTurnsAnsiFilesUtf16OnlyWhenItMust) {
  const std::u16string printer = u"Dr\u00fccker \u2713 \u6253\u5370";
  struct Case {
    const char* label;
    std::optional<std::string> old_text;
    std::u16string section;
    std::u16string value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"UTF-16 file, ASCII section", Utf16File(u"[T]\r\nt=\u2713\r\n[S]\r\nold=1\r\n[U]\r\n"), u"S", u"new",
       Utf16File(u"[S]\r\nKey=new\r\n[T]\r\nt=\u2713\r\n[U]\r\n")},
      {"UTF-16 file, the printer's section", Utf16File(u"[" + printer + u"]\r\nold=1\r\n[T]\r\n"), printer,
       u"\u6253", Utf16File(u"[" + printer + u"]\r\nKey=\u6253\r\n[T]\r\n")},
      {"8-bit file, a name it cannot hold", std::string("[Caf\xE9]\r\nk=\xE9\r\n"), printer, u"1",
       Utf16File(u"[" + printer + u"]\r\nKey=1\r\n[Caf\u00e9]\r\nk=\u00e9\r\n")},
      {"8-bit file, a value it cannot hold", std::string("[S]\r\nold=1\r\n[Caf\xE9]\r\n"), u"S", u"\u2713",
       Utf16File(u"[S]\r\nKey=\u2713\r\n[Caf\u00e9]\r\n")},
      {"8-bit file, 8-bit text", std::string("[S]\r\nold=1\r\n[Caf\xE9]\r\n"), u"S", u"\u00e9",
       std::string("[S]\r\nKey=\xE9\r\n[Caf\xE9]\r\n")},
      {"no file, a name outside the code page", std::nullopt, printer, u"1",
       Utf16File(u"[" + printer + u"]\r\nKey=1\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(HostPath(kIni));
    if (c.old_text) WriteHostFile(*c.old_text);
    ASSERT_EQ(Rewrite(c.section.c_str(), {{u"Key", c.value.c_str()}}), 1);
    EXPECT_EQ(ReadHostFile(), c.expected);

    // A load finds the section and the value again, whatever the encoding.
    char* text = LoadIniBuffer(kIni);
    ASSERT_NE(text, nullptr);
    const char* section = FindIniSection(c.section.c_str(), text);
    ASSERT_NE(section, nullptr);
    uint32_t resume = 0;
    WCHAR read[16];
    EXPECT_EQ(GetIniBufferString(u"Key", u"", read, 16, section, &resume), static_cast<int32_t>(c.value.size()));
    EXPECT_EQ(std::u16string(read), c.value);
    FreeIniBuffer(text);
  }

  // Names that differ only outside the code page are two sections.
  WriteHostFile(Utf16File(u"[Drucker \u2713]\r\nKey=check\r\n[Drucker \u2717]\r\nKey=cross\r\n"));
  char* text = LoadIniBuffer(kIni);
  ASSERT_NE(text, nullptr);
  uint32_t resume = 0;
  WCHAR read[16];
  EXPECT_EQ(GetIniBufferString(u"Key", u"", read, 16, FindIniSection(u"Drucker \u2717", text), &resume), 5);
  EXPECT_EQ(std::u16string(read), u"cross");
  EXPECT_EQ(FindIniSection(u"Drucker ?", text), nullptr);
  FreeIniBuffer(text);
  // A value cut to the destination never keeps half of a surrogate pair.
  WriteHostFile(Utf16File(u"[S]\r\nKey=ab\U0001F5A8\r\n"));
  text = LoadIniBuffer(kIni);
  ASSERT_NE(text, nullptr);
  resume = 0;
  EXPECT_EQ(GetIniBufferString(u"Key", u"", read, 4, FindIniSection(u"S", text), &resume), 2);
  EXPECT_EQ(std::u16string(read), u"ab");
  FreeIniBuffer(text);
}

// The section buffer holds 8-bit text until an entry needs a character the
// code page lacks; then it turns UTF-8, the write offset moving with it.
TEST_F(IniBufferTest, TheSectionBufferTurnsUtf8ForTextOutsideTheCodePage) {
  IniSectionBuffer buffer;
  uint32_t offset = 0;
  ASSERT_EQ(BeginIniSection(&offset, u"Caf\u00e9", &buffer), 1);
  ASSERT_EQ(AppendIniKeyValue(&offset, u"A", u"\u00e9", &buffer), 1);
  EXPECT_FALSE(buffer.unicode());
  EXPECT_EQ(std::string(buffer.data(), offset), "[Caf\xE9]\r\nA=\xE9\r\n");
  ASSERT_EQ(AppendIniKeyValue(&offset, u"B", u"\u2713", &buffer), 1);
  EXPECT_TRUE(buffer.unicode());
  EXPECT_EQ(std::string(buffer.data(), offset), "[Caf\xC3\xA9]\r\nA=\xC3\xA9\r\nB=\xE2\x9C\x93\r\n");
  EXPECT_EQ(buffer.data()[offset], 0);
  ASSERT_EQ(WriteIniSectionBuffer(&context_, kIni, u"Caf\u00e9", &buffer, offset), 1);
  EXPECT_EQ(ReadHostFile(), Utf16File(u"[Caf\u00e9]\r\nA=\u00e9\r\nB=\u2713\r\n"));
}

TEST_F(IniBufferTest, ASectionLargerThanTheFirstBufferIsWrittenWhole) {
  WriteHostFile("[T]\r\na=1\r\n[Big]\r\nstale=1\r\n");
  IniSectionBuffer buffer;
  uint32_t offset = 0;
  ASSERT_EQ(BeginIniSection(&offset, u"Big", &buffer), 1);
  const std::u16string value(40, u'v');
  int count = 0;
  while (offset <= 3 * kIniSectionBufferSize) {
    const std::u16string key = u"Key" + Widen(std::to_string(count));
    ASSERT_EQ(AppendIniKeyValue(&offset, key.c_str(), value.c_str(), &buffer), 1);
    ++count;
  }
  EXPECT_TRUE(buffer.ok());
  EXPECT_GT(buffer.capacity(), offset);
  ASSERT_EQ(WriteIniSectionBuffer(&context_, kIni, u"Big", &buffer, offset), 1);

  char* text = LoadIniBuffer(kIni);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text).substr(offset), "[T]\r\na=1\r\n");
  const char* section = FindIniSection(u"Big", text);
  ASSERT_EQ(section, text + 7);
  uint32_t resume = 0;
  WCHAR read[64];
  for (int i = 0; i < count; ++i) {
    const std::u16string key = u"Key" + Widen(std::to_string(i));
    ASSERT_EQ(GetIniBufferString(key.c_str(), u"", read, 64, section, &resume), 40) << i;
    ASSERT_EQ(std::u16string(read), value);
  }
  EXPECT_EQ(GetIniBufferString(u"stale", u"gone", read, 64, section, &resume), 4);
  EXPECT_EQ(std::u16string(read), u"gone");
  FreeIniBuffer(text);
}

TEST_F(IniBufferTest, ASectionThatCannotGrowIsNeverWritten) {
  const std::string old_text = "[T]\r\na=1\r\n[S]\r\nold=1\r\n";
  WriteHostFile(old_text);
  IniSectionBuffer buffer;
  uint32_t offset = 0;
  ASSERT_EQ(BeginIniSection(&offset, u"S", &buffer), 1);
  const std::u16string value(1000, u'x');
  // Each entry takes 1004 bytes and a NUL must follow the text.
  while (offset + 1005 <= kIniSectionBufferSize) ASSERT_EQ(AppendIniKeyValue(&offset, u"k", value.c_str(), &buffer), 1);
  const uint32_t kept = offset;
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(AppendIniKeyValue(&offset, u"k", value.c_str(), &buffer), 0);
  EXPECT_FALSE(buffer.ok());
  EXPECT_EQ(offset, kept);
  EXPECT_EQ(AppendIniKeyValue(&offset, u"small", u"1", &buffer), 0);
  EXPECT_EQ(offset, kept);

  EXPECT_EQ(WriteIniSectionBuffer(&context_, kIni, u"S", &buffer, offset), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(&context_), static_cast<int32_t>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(ReadHostFile(), old_text);
}

TEST_F(IniBufferTest, AFileThatCannotBeReadOrReplacedIsLeftAsItWas) {
  const std::string old_text = "[Printer A]\r\nlist=1\r\n[S]\r\nold=1\r\n[Printer B]\r\nlist=2\r\n";
  struct Case {
    const char* label;
    DWORD expected_status;
    std::function<HANDLE()> arrange;  // answers a handle to close afterwards, or null
  };
  const std::vector<Case> cases = {
      {"opened elsewhere without sharing", ERROR_SHARING_VIOLATION,
       [&] {
         return CreateFileW(kIni, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
       }},
      {"file marked read-only", ERROR_ACCESS_DENIED,
       [&] {
         EXPECT_TRUE(SetFileAttributesW(kIni, FILE_ATTRIBUTE_READONLY));
         return HANDLE{nullptr};
       }},
      {"file larger than a setting file may be", ERROR_FILE_TOO_LARGE,
       [&] {
         WriteHostFile(old_text + std::string(kMaxIniFileSize, ';'));
         return HANDLE{nullptr};
       }},
      {"rewrite that would pass that size", ERROR_FILE_TOO_LARGE,
       [&] {
         WriteHostFile(old_text + std::string(kMaxIniFileSize - 1 - old_text.size(), ';'));
         return HANDLE{nullptr};
       }},
      {"old text cannot be held", ERROR_NOT_ENOUGH_MEMORY,
       [&] {
         standin::InjectAllocationFailure(0, 1);
         return HANDLE{nullptr};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteHostFile(old_text);
    state_.setting_file_load_status = 0;
    IniSectionBuffer buffer;
    uint32_t offset = 0;
    ASSERT_EQ(BeginIniSection(&offset, u"S", &buffer), 1);
    ASSERT_EQ(AppendIniKeyValue(&offset, u"Key", u"new", &buffer), 1);
    HANDLE held = c.arrange();
    const std::optional<std::string> before = ReadHostFile();
    EXPECT_EQ(WriteIniSectionBuffer(&context_, kIni, u"S", &buffer, offset), 0);
    EXPECT_EQ(GetSettingFileLoadStatus(&context_), static_cast<int32_t>(c.expected_status));
    if (held != nullptr && held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(kIni, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(ReadHostFile() == before) << "the file is left as it was";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"}) << "no temporary file is left";
  }
}

// The folder of the settings ini is writable by everyone: whatever was
// planted at the name a rewrite once used for its temporary file is neither
// followed nor touched, and the ini is written.
TEST_F(IniBufferTest, ALinkPlantedAtTheTemporaryNameRedirectsNothing) {
  const std::string planted = HostPath(std::u16string(kIni) + u".tmp");
  const std::string outside = root() + "/outside";
  std::filesystem::create_directories(outside);
  const std::string victim = outside + "/victim.txt";
  struct Case {
    const char* label;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"link to a file elsewhere", [&] { std::filesystem::create_symlink(victim, planted); }},
      {"link to a missing file", [&] { std::filesystem::create_symlink(outside + "/missing.txt", planted); }},
      {"folder", [&] { std::filesystem::create_directory(planted); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(planted);
    std::ofstream(victim, std::ios::binary | std::ios::trunc) << "victim";
    WriteHostFile("[T]\r\nt=1\r\n");
    c.plant();
    std::string section;
    ASSERT_EQ(Rewrite(u"S", {{u"Key", u"new"}}, &section), 1);
    EXPECT_EQ(ReadHostFile(), section + "[T]\r\nt=1\r\n");
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
    EXPECT_FALSE(std::filesystem::exists(outside + "/missing.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(planted) || std::filesystem::is_directory(planted))
        << "what was planted stays as it was";
    std::vector<std::string> entries = FolderEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"settings.ini", "settings.ini.tmp"}));
  }
}

TEST_F(IniBufferTest, AFolderInPlaceOfTheFileIsReportedAndKept) {
  ASSERT_TRUE(CreateDirectoryW(kIni, nullptr));
  EXPECT_EQ(Rewrite(u"S", {{u"Key", u"1"}}), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(&context_), static_cast<int32_t>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(std::filesystem::is_directory(HostPath(kIni)));
  EXPECT_EQ(LoadIniBuffer(kIni), nullptr);

  // A missing folder counts as a missing file, whose rewrite then fails.
  IniSectionBuffer buffer;
  uint32_t offset = 0;
  ASSERT_EQ(BeginIniSection(&offset, u"S", &buffer), 1);
  EXPECT_EQ(WriteIniSectionBuffer(&context_, u"C:\\missing\\settings.ini", u"S", &buffer, offset), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(&context_), static_cast<int32_t>(ERROR_PATH_NOT_FOUND));
}

// ---------------------------------------------------------------- load

TEST_F(IniBufferTest, LoadReadsExistingFilesOnly) {
  EXPECT_EQ(LoadIniBuffer(kIni), nullptr);
  EXPECT_FALSE(ReadHostFile().has_value());  // not created
  WriteHostFile("[S]\r\nk=v");
  for (const char16_t* refused : {u"", u"_tqdx\\settings.ini", u"\\\\server\\share\\settings.ini"}) {
    EXPECT_EQ(LoadIniBuffer(refused), nullptr);
  }
  char* text = LoadIniBuffer(kIni);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "[S]\r\nk=v");
  EXPECT_EQ(FreeIniBuffer(text), 1);
  EXPECT_EQ(FreeIniBuffer(nullptr), 1);
}

TEST_F(IniBufferTest, LoadRefusesFilesAboveTheLimit) {
  const std::string head = "[S]\r\nk=v\r\n";
  const struct {
    uint32_t size;
    bool loads;
  } cases[] = {{kMaxIniFileSize, true}, {kMaxIniFileSize + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WriteHostFile(head + std::string(c.size - head.size(), ';'));
    SetLastError(ERROR_SUCCESS);
    char* text = LoadIniBuffer(kIni);
    EXPECT_EQ(text != nullptr, c.loads);
    if (!c.loads) {
      EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    }
    if (text != nullptr) {
      EXPECT_EQ(std::strlen(text), c.size);
    }
    FreeIniBuffer(text);
  }
}

// ---------------------------------------------------------------- lookups

TEST(IniBufferLookup, SectionsAreFoundByTheirWholeNameInAnyCase) {
  const char text[] = "x=1\r\n [S]\r\n[S ]\r\n[SS]\r\n[s]tail\r\nfirst=1\r\n[S]\r\nsecond=1\r\n[a,b,]\n[Last]";
  EXPECT_STREQ(FindIniSection(u"S", text), "first=1\r\n[S]\r\nsecond=1\r\n[a,b,]\n[Last]");
  EXPECT_STREQ(FindIniSection(u"a[b]", text), "[Last]");
  EXPECT_EQ(FindIniSection(u"LAST", text), text + sizeof(text) - 1);
  EXPECT_EQ(FindIniSection(u"Missing", text), nullptr);
  EXPECT_EQ(FindIniSection(nullptr, text), nullptr);
  EXPECT_EQ(FindIniSection(u"S", nullptr), nullptr);
}

TEST(IniBufferLookup, KeysMatchWholeAndTheResumePositionFollowsTheScan) {
  const char text[] = "[P]\r\nA=pa\r\n[S]\r\nA=1\r\nB=22\r\nC=333\r\n[U]\r\nD=4\r\n";
  const char* section = FindIniSection(u"S", text);
  ASSERT_NE(section, nullptr);
  const uint32_t after_a = 5, after_b = 11, after_c = 18;
  struct Step {
    const char16_t* key;
    int32_t answer;
    std::u16string value;
    uint32_t resume_after;
  };
  // C, then A (going back to the section start once), then B; D is missing
  // and keeps the resume position; after C has been found (the resume
  // position at the end of the section) a miss sets it to 0.
  const Step steps[] = {
      {u"C", 3, u"333", after_c}, {u"A", 1, u"1", after_a},  {u"B", 2, u"22", after_b},
      {u"D", 3, u"def", after_b}, {u"c", 3, u"333", after_c}, {u"D", 3, u"def", 0},
      {u"D", 3, u"def", 0},
  };
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "through the key index" : "scanned");
    std::optional<IniSectionIndex> index;
    if (indexed) index.emplace(section);
    uint32_t resume = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.key, step.key + 1));
      WCHAR value[16];
      EXPECT_EQ(GetIniBufferString(step.key, u"def", value, 16, section, &resume), step.answer);
      EXPECT_EQ(std::u16string(value), step.value);
      EXPECT_EQ(resume, step.resume_after);
    }
  }
  uint32_t resume = 7;
  WCHAR value[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetIniBufferString(u"A", u"default", value, 4, nullptr, &resume), 3);
  EXPECT_EQ(resume, 0u);
  EXPECT_EQ(std::u16string(value, 4), std::u16string(u"def\0", 4));
}

TEST(IniBufferLookup, ValuesAreReadUpToTheLineEndAndCut) {
  const char text[] = "[S]\r\nAbc=long\r\nXY=two\r\nKey = 3\r\nEmpty=\r\nLF=lf\nLast=end";
  const char* section = FindIniSection(u"s", text);
  struct Case {
    const char16_t* key;
    uint32_t length;
    int32_t answer;
    std::u16string value;
  };
  const Case cases[] = {
      {u"Ab", 16, 4, u"dflt"},    // a prefix of Abc is another key
      {u"xy", 16, 3, u"two"},     // case does not matter
      {u"Key", 16, 4, u"dflt"},   // blanks before "=" are part of the key
      {u"Key ", 16, 2, u" 3"},    // and blanks after it part of the value
      {u"Empty", 16, 0, u""},     // an empty value answers 0
      {u"LF", 16, 2, u"lf"},
      {u"Last", 16, 3, u"end"},   // the end of the text ends the value
      {u"Abc", 3, 2, u"lo"},      // cut to length - 1 bytes
      {u"Missing", 3, 2, u"df"},  // the default, cut as well
  };
  for (const bool indexed : {false, true}) {
    std::optional<IniSectionIndex> index;
    if (indexed) index.emplace(section);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (&c - cases) << (indexed ? " indexed" : " scanned"));
      uint32_t resume = 0;
      WCHAR value[16];
      std::fill(std::begin(value), std::end(value), u'#');
      EXPECT_EQ(GetIniBufferString(c.key, u"dflt", value, c.length, section, &resume), c.answer);
      EXPECT_EQ(std::u16string(value), c.value);
    }
  }
}

// A key written more than once is found where a scan from the resume
// position finds it: the next copy after it, else the first one. The key
// index answers exactly as the scan, also for keys that hold "=" and for
// an index of another section.
TEST(IniBufferLookup, RepeatedKeysAreFoundInScanOrderWithOrWithoutTheIndex) {
  const char text[] = "[S]\nA=1\nB=2\na=3\nX=Y=4\nB=5\n[T]\nA=t\n";
  const char* section = FindIniSection(u"S", text);
  const char* other = FindIniSection(u"T", text);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(other, nullptr);
  const uint32_t after_a1 = 4, after_b2 = 8, after_a3 = 12, after_x = 18, after_b5 = 22;
  struct Step {
    const char16_t* key;
    std::u16string value;
    uint32_t resume_after;
  };
  const Step steps[] = {
      {u"A", u"1", after_a1}, {u"A", u"3", after_a3}, {u"B", u"5", after_b5}, {u"a", u"1", after_a1},
      {u"B", u"2", after_b2}, {u"X=Y", u"4", after_x},  {u"X", u"Y=4", after_x}, {u"B", u"5", after_b5},
      {u"Q", u"-", 0},        {u"B", u"2", after_b2},  {u"Q", u"-", after_b2},
  };
  for (const int mode : {0, 1, 2}) {  // scanned, indexed, another section's index
    SCOPED_TRACE(mode);
    std::optional<IniSectionIndex> index;
    if (mode == 1) index.emplace(section);
    if (mode == 2) index.emplace(other);
    uint32_t resume = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.key, step.key + std::char_traits<char16_t>::length(step.key)));
      WCHAR value[16];
      GetIniBufferString(step.key, u"-", value, 16, section, &resume);
      EXPECT_EQ(std::u16string(value), step.value);
      EXPECT_EQ(resume, step.resume_after);
    }
  }
}

TEST(IniBufferLookup, IntegersReadTheFirstTenCharacters) {
  const char text[] =
      "[S]\nneg=-42\nblank=  7x\nempty=\nword=abc\nhuge=99999999999\nlow=-9999999999\nplus=+15\n"
      "unsigned=4294967295\n";
  const char* section = FindIniSection(u"S", text);
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"neg", -42},          {u"blank", 7},  {u"empty", 555},        {u"word", 0}, {u"huge", 1410065407},
      {u"low", -999999999},   {u"plus", 15},  {u"missing", 555},
      {u"unsigned", -1},  // u32 4294967295 keeps its bits
  };
  for (const auto& [key, expected] : cases) {
    uint32_t resume = 0;
    EXPECT_EQ(ReadIniBufferInt(key, 555, section, &resume), expected);
  }
  uint32_t resume = 3;
  EXPECT_EQ(ReadIniBufferInt(u"neg", 555, nullptr, &resume), 555);
  EXPECT_EQ(resume, 0u);
}

// ---------------------------------------------------------------- section buffer

TEST_F(IniBufferTest, EntriesAreLinesOfTheSectionBuffer) {
  IniSectionBuffer buffer;
  uint32_t offset = 0;
  EXPECT_EQ(BeginIniSection(&offset, u"", &buffer), 1);  // no header: entries only
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(AppendIniKeyValue(&offset, u"Key", u"", &buffer), 1);
  EXPECT_EQ(AppendIniKeyValue(&offset, u"", u"ignored", &buffer), 1);
  EXPECT_EQ(AppendIniKeyValue(&offset, u"Split", u"one\r\n[Injected]", &buffer), 1);
  EXPECT_EQ(AppendIniKeyValue(&offset, u"Text", u"caf\u00e9", &buffer), 1);
  EXPECT_EQ(AppendIniKeyValue(&offset, nullptr, u"1", &buffer), 0);
  EXPECT_EQ(AppendIniKeyValue(&offset, u"Key", nullptr, &buffer), 0);
  EXPECT_EQ(std::string(buffer.data(), offset), "Key=\r\nSplit=one\r\nText=caf\xE9\r\n");
  EXPECT_EQ(buffer.data()[offset], 0);

  uint32_t header = 0;
  IniSectionBuffer named;
  EXPECT_EQ(BeginIniSection(&header, u"Printer [2]", &named), 1);
  EXPECT_EQ(std::string(named.data(), header), "[Printer ,2,]\r\n");
  // The rewrite looks the sanitised name up as well.
  WriteHostFile("[Printer ,2,]\r\nold=1\r\n[T]\r\n");
  ASSERT_EQ(WriteIniSectionBuffer(&context_, kIni, u"Printer [2]", &named, header), 1);
  EXPECT_EQ(ReadHostFile(), "[Printer ,2,]\r\n[T]\r\n");
}

TEST(IniBufferExtent, TheScanStaysWithinTheGivenLength) {
  const std::string text = std::string("[T]\0\n[S]\nx=1\n[U]\n", 17);
  uint32_t length = 99;
  const char* found = FindSectionExtent("s", text.data(), static_cast<uint32_t>(text.size()), &length);
  ASSERT_EQ(found, text.data() + 5);
  EXPECT_EQ(length, 8u);
  // A header cut by the length is not read past it.
  EXPECT_EQ(FindSectionExtent("S", text.data(), 7, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(FindSectionExtent("U", text.data(), 15, &length), nullptr);
  EXPECT_EQ(FindSectionExtent("U", text.data(), 16, &length), text.data() + 13);
  EXPECT_EQ(length, 3u);
}

}  // namespace

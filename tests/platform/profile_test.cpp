// Profile strings: reading ini files as Windows does (trimming, quotes,
// defaults, cut buffers, double-NUL lists), writing them without disturbing
// the lines an edit does not touch, the ANSI and UTF-16 encodings on disk
// (an 8-bit file turning UTF-16 when it must hold a name its code page
// lacks), writers of three processes at once, and the parsed copy a
// process keeps following every change of the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"

namespace {

constexpr const char16_t* kIni = u"C:\\Windows\\test.ini";

class ProfileTest : public tqdx::test::MachineRootTest {
 protected:
  void WriteRaw(const std::u16string& windows_path, const std::string& bytes) {
    std::ofstream out(HostPath(windows_path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string ReadRaw(const std::u16string& windows_path) {
    std::ifstream in(HostPath(windows_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The first `length` characters of a buffer, NULs included.
  static std::u16string Span(const std::vector<WCHAR>& buffer, size_t length) {
    return std::u16string(buffer.data(), std::min(buffer.size(), length));
  }
};

using namespace std::string_literals;

const std::string kSample =
    "; leading comment\r\n"
    "[General]\r\n"
    "  Name = Value With Blanks  \r\n"
    "Quoted=\"  kept  \"\r\n"
    "Single='x'\r\n"
    "Unmatched=\"abc\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "\r\n"
    "[  Spaced Section  ]\n"
    "key=lf line\r"
    "other=cr line\n"
    "[Tail]\r\n"
    "Text=abcdefghij";  // no line end at the end of the file

TEST_F(ProfileTest, GetStringAnswersAsWindowsDoes) {
  WriteRaw(kIni, kSample);
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* fallback;
    DWORD size;
    std::u16string expected;
    const char16_t* file = kIni;
  };
  const Case cases[] = {
      {u"General", u"Name", u"d", 64, u"Value With Blanks"},
      {u"gENERAL", u"NAME", u"d", 64, u"Value With Blanks"},
      {u"General", u"Quoted", u"d", 64, u"  kept  "},
      {u"General", u"Single", u"d", 64, u"x"},
      {u"General", u"Unmatched", u"d", 64, u"\"abc"},
      {u"General", u"Empty", u"d", 64, u""},          // present and empty: not the default
      {u"General", u"NoEquals", u"d", 64, u"d"},      // a line without '=' is no key
      {u"General", u"Commented", u"d", 64, u"d"},     // comments are no keys
      {u"General", u"Missing", u"fallback \t ", 64, u"fallback"},
      {u"General", u"Missing", nullptr, 64, u""},
      {u"Nowhere", u"Name", u"d", 64, u"d"},
      {u"Spaced Section", u"key", u"d", 64, u"lf line"},
      {u"Spaced Section", u"other", u"d", 64, u"cr line"},
      {u"Tail", u"Text", u"d", 64, u"abcdefghij"},
      {u"Tail", u"Text", u"d", 5, u"abcd"},  // cut to size - 1
      {u"Tail", u"Text", u"d", 1, u""},
      {u"Tail", u"Missing", u"defaultvalue", 4, u"def"},
      {u"General", u"Name", u"from default", 64, u"from default", u"C:\\Windows\\absent.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.section) + "/" + standin::Utf16ToUtf8(c.key) + " size " +
                 std::to_string(c.size));
    std::vector<WCHAR> buffer(70, u'#');
    DWORD n = GetPrivateProfileStringW(c.section, c.key, c.fallback, buffer.data(), c.size, c.file);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
  }
  std::vector<WCHAR> untouched(4, u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"General", u"Name", u"d", untouched.data(), 0, kIni), 0u);
  EXPECT_EQ(untouched[0], u'#');
}

TEST_F(ProfileTest, ListsEndInTwoNulsAndAreCutToSizeMinusTwo) {
  WriteRaw(kIni, kSample);
  const std::u16string keys = u"Name\0Quoted\0Single\0Unmatched\0Empty\0\0"s;
  const std::u16string sections = u"General\0Spaced Section\0Tail\0\0"s;
  const std::u16string lines =
      u"Name=Value With Blanks\0Quoted=\"  kept  \"\0Single='x'\0Unmatched=\"abc\0Empty=\0NoEquals\0\0"s;
  struct Case {
    const char* what;
    DWORD size;
    std::u16string full;
  };
  const Case cases[] = {{"keys", 100, keys},         {"keys", 10, keys},         {"sections", 100, sections},
                        {"sections", 12, sections},  {"names", 100, sections},   {"names", 9, sections},
                        {"section", 100, lines},      {"section", 16, lines},     {"section", 2, lines}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " size " + std::to_string(c.size));
    std::vector<WCHAR> buffer(c.size, u'#');
    DWORD n = 0;
    const std::string what = c.what;
    if (what == "keys") n = GetPrivateProfileStringW(u"general", nullptr, u"d", buffer.data(), c.size, kIni);
    if (what == "sections") n = GetPrivateProfileStringW(nullptr, u"x", u"d", buffer.data(), c.size, kIni);
    if (what == "names") n = GetPrivateProfileSectionNamesW(buffer.data(), c.size, kIni);
    if (what == "section") n = GetPrivateProfileSectionW(u"GENERAL", buffer.data(), c.size, kIni);
    std::u16string expected = c.full;
    if (expected.size() > c.size) {
      expected = c.full.substr(0, c.size - 2) + u"\0\0"s;
      EXPECT_EQ(n, c.size - 2);
    } else {
      EXPECT_EQ(n, c.full.size() - 1);
    }
    EXPECT_EQ(Span(buffer, expected.size()), expected);
  }

  // A section without keys, or no section at all, gives the default.
  WriteRaw(kIni, "[Empty]\r\n; nothing\r\n[Other]\r\nk=v\r\n");
  std::vector<WCHAR> buffer(20, u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"Empty", nullptr, u"dflt", buffer.data(), 20, kIni), 4u);
  EXPECT_EQ(Span(buffer, 6), u"dflt\0\0"s);
  EXPECT_EQ(GetPrivateProfileSectionW(u"Missing", buffer.data(), 20, kIni), 0u);
  EXPECT_EQ(Span(buffer, 2), u"\0\0"s);
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer.data(), 20, u"C:\\Windows\\absent.ini"), 0u);
  EXPECT_EQ(Span(buffer, 2), u"\0\0"s);
}

TEST_F(ProfileTest, GetIntParsesAsWindowsDoes) {
  WriteRaw(kIni,
           "[N]\r\nplain=12\r\ntrailing= 12abc\r\nnegative=-5\r\nplus=+7\r\nhex=0x1F\r\nhexcaps=0XfF\r\ntext=abc\r\n"
           "empty=\r\nwrap=4294967297\r\nquoted=\"42\"\r\nnoequals\r\n");
  struct Case {
    const char16_t* key;
    INT fallback;
    UINT expected;
  };
  const Case cases[] = {
      {u"plain", 99, 12},        {u"trailing", 99, 12}, {u"negative", 99, static_cast<UINT>(-5)},
      {u"plus", 99, 7},          {u"hex", 99, 31},      {u"hexcaps", 99, 255},
      {u"text", 99, 0},          {u"empty", 99, 0},     {u"wrap", 99, 1},
      {u"quoted", 99, 42},       {u"absent", 99, 99},   {u"absent", -1, static_cast<UINT>(-1)},
      {u"noequals", 99, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.key));
    EXPECT_EQ(GetPrivateProfileIntW(u"n", c.key, c.fallback, kIni), c.expected);
  }
  EXPECT_EQ(GetPrivateProfileIntW(u"N", u"plain", 5, u"C:\\Windows\\absent.ini"), 5u);
}

// Edits change only their own lines: comments, blank lines, other sections,
// unusual line ends and a last line without a line end stay byte for byte.
TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
  const std::string original =
      "; top comment\r\n"
      "[A]\r\n"
      "x = 1\r\n"
      "; inside A\n"
      "y=2\r\n"
      "\r\n"
      "[B]\r"
      "z=3";
  struct Case {
    const char* what;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    std::string expected;
  };
  const Case cases[] = {
      {"replace", u"a", u"X", u"10", "; top comment\r\n[A]\r\nx=10\r\n; inside A\ny=2\r\n\r\n[B]\rz=3"},
      {"same value", u"A", u"x", u"1", original},
      {"add key", u"A", u"new", u"v", "; top comment\r\n[A]\r\nx = 1\r\n; inside A\ny=2\r\nnew=v\r\n\r\n[B]\rz=3"},
      {"add key at end", u"B", u"w", u"4", "; top comment\r\n[A]\r\nx = 1\r\n; inside A\ny=2\r\n\r\n[B]\rz=3\r\nw=4\r\n"},
      {"new section", u"C", u"k", u"v",
       "; top comment\r\n[A]\r\nx = 1\r\n; inside A\ny=2\r\n\r\n[B]\rz=3\r\n[C]\r\nk=v\r\n"},
      {"delete key", u"A", u"y", nullptr, "; top comment\r\n[A]\r\nx = 1\r\n; inside A\n\r\n[B]\rz=3"},
      {"delete missing key", u"A", u"nokey", nullptr, original},
      {"delete section", u"a", nullptr, nullptr, "; top comment\r\n[B]\rz=3"},
      {"delete missing section", u"Q", nullptr, nullptr, original},
      {"flush", nullptr, nullptr, nullptr, original},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRaw(kIni, original);
    EXPECT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, kIni));
    EXPECT_EQ(ReadRaw(kIni), c.expected);
  }
}

TEST_F(ProfileTest, CreatesFilesWithCrLfAndReportsUnwritablePaths) {
  // A bare name lives in the Windows directory; names match case-insensitively.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sect", u"Key", u"Value", u"new.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"SECT", u"Second", u"2", u"C:\\WINDOWS\\NEW.INI"));
  EXPECT_EQ(ReadRaw(u"C:\\Windows\\new.ini"), "[Sect]\r\nKey=Value\r\nSecond=2\r\n");

  // A section written as a list replaces the old lines; null deletes it.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"k", u"v", u"new.ini"));
  ASSERT_TRUE(WritePrivateProfileSectionW(u"sect", u"a=1\0b = 2\0plain\0"s.c_str(), u"new.ini"));
  EXPECT_EQ(ReadRaw(u"C:\\Windows\\new.ini"), "[Sect]\r\na=1\r\nb = 2\r\nplain\r\n[Other]\r\nk=v\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(u"Third", u"t=3\0"s.c_str(), u"new.ini"));
  ASSERT_TRUE(WritePrivateProfileSectionW(u"Sect", nullptr, u"new.ini"));
  EXPECT_EQ(ReadRaw(u"C:\\Windows\\new.ini"), "[Other]\r\nk=v\r\n[Third]\r\nt=3\r\n");

  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoSuchFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\Windows\\bad|name.ini"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\Windows"));  // a folder
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", kIni));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProfileTest, TextOnDiskIsInTheAnsiCodePage) {
  standin::SetAnsiCodePage(1252);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Caf\u00e9", u"cl\u00e9", u"\u00e9t\u00e9 \u20ac", kIni));
  EXPECT_EQ(ReadRaw(kIni), "[Caf\xe9]\r\ncl\xe9=\xe9t\xe9 \x80\r\n");
  WCHAR buffer[32];
  // Names compare without case beyond ASCII too.
  EXPECT_EQ(GetPrivateProfileStringW(u"CAF\u00c9", u"CL\u00c9", u"", buffer, 32, kIni), 5u);
  EXPECT_EQ(std::u16string(buffer), u"\u00e9t\u00e9 \u20ac");

  // Under code page 932, a trail byte equal to ']' does not end a section name.
  standin::SetAnsiCodePage(932);
  const std::u16string section = u"\u2010\u65e5\u672c";  // 0x81 0x5D, 0x93 0xFA, 0x96 0x7B
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"k", u"\u30bd", u"sjis.ini"));  // 0x83 0x5C
  EXPECT_EQ(ReadRaw(u"C:\\Windows\\sjis.ini"), "[\x81\x5d\x93\xfa\x96\x7b]\r\nk=\x83\x5c\r\n");
  EXPECT_EQ(GetPrivateProfileStringW(section.c_str(), u"k", u"", buffer, 32, u"sjis.ini"), 1u);
  EXPECT_EQ(std::u16string(buffer), u"\u30bd");
}

// The bytes of a text in UTF-16LE, with the byte-order mark first when asked.
std::string Utf16Le(const std::u16string& text, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE"s : ""s;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// A file that begins with the UTF-16LE byte-order mark is read and written
// as UTF-16LE; an 8-bit file that is asked to hold a name its code page
// lacks becomes one, keeping every line, instead of storing "?" that the
// next lookup would miss.
TEST_F(ProfileTest, Utf16FilesHoldAnyCharacterAndAnsiFilesTurnUtf16WhenTheyMust) {
  standin::SetAnsiCodePage(1252);
  const std::u16string printer = u"Dr\u00fccker \u2713 \u6253\u5370";
  struct Case {
    const char* what;
    std::string before;        // the file's bytes; empty: no file
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    std::string expected;      // the file's bytes after the write
  };
  const std::u16string utf16_file = u"; top\r\n[" + printer + u"]\r\nCount=1\n[Other]\r\nk=v";
  const Case cases[] = {
      {"UTF-16 file, key of a name outside the code page", Utf16Le(utf16_file), printer.c_str(), u"Count", u"2",
       Utf16Le(u"; top\r\n[" + printer + u"]\r\nCount=2\n[Other]\r\nk=v")},
      {"UTF-16 file, ASCII text stays UTF-16", Utf16Le(utf16_file), u"Other", u"n", u"1",
       Utf16Le(u"; top\r\n[" + printer + u"]\r\nCount=1\n[Other]\r\nk=v\r\nn=1\r\n")},
      {"UTF-16 file, value outside the code page", Utf16Le(utf16_file), u"Other", u"k", u"\u2717",
       Utf16Le(u"; top\r\n[" + printer + u"]\r\nCount=1\n[Other]\r\nk=\u2717")},
      {"ANSI file, name the code page holds stays ANSI", "[Caf\xe9]\r\nk=1\n", u"Caf\u00e9", u"n", u"\u00e9",
       "[Caf\xe9]\r\nk=1\nn=\xe9\r\n"},
      {"ANSI file turns UTF-16 for a section it cannot hold", "; c\xe9\r\n[Caf\xe9]\r\nk=1\n[T]\rz=3",
       printer.c_str(), u"Count", u"1",
       Utf16Le(u"; c\u00e9\r\n[Caf\u00e9]\r\nk=1\n[T]\rz=3\r\n[" + printer + u"]\r\nCount=1\r\n")},
      {"ANSI file turns UTF-16 for a value it cannot hold", "[S]\r\nk=1\r\n", u"S", u"k", u"\u6253",
       Utf16Le(u"[S]\r\nk=\u6253\r\n")},
      {"new file for a name outside the code page", "", printer.c_str(), u"k", u"v",
       Utf16Le(u"[" + printer + u"]\r\nk=v\r\n")},
      {"new file for ANSI text", "", u"S", u"k", u"v", "[S]\r\nk=v\r\n"},
      {"UTF-16 file with an odd last byte", Utf16Le(u"[S]\r\nk=1") + "\x41", u"S", u"n", u"2",
       Utf16Le(u"[S]\r\nk=1\r\nn=2\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(HostPath(kIni).c_str());
    if (!c.before.empty()) WriteRaw(kIni, c.before);
    ASSERT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, kIni));
    EXPECT_EQ(ReadRaw(kIni), c.expected);
    WCHAR buffer[64];
    EXPECT_EQ(GetPrivateProfileStringW(c.section, c.key, u"", buffer, 64, kIni), std::u16string(c.value).size());
    EXPECT_EQ(std::u16string(buffer), c.value);
  }

  // Reads of a UTF-16 file: names, keys, values and lists beyond the code page.
  WriteRaw(kIni, Utf16Le(u"[Drucker \u2713]\r\nName=\u2713 one\r\n[Drucker \u2717]\r\nName=\u2717 two\r\n"));
  WCHAR buffer[64];
  EXPECT_EQ(GetPrivateProfileStringW(u"drucker \u2717", u"NAME", u"", buffer, 64, kIni), 5u);
  EXPECT_EQ(std::u16string(buffer), u"\u2717 two");
  EXPECT_EQ(GetPrivateProfileIntW(u"Drucker \u2713", u"Missing", 7, kIni), 7u);
  std::vector<WCHAR> list(64);
  const DWORD length = GetPrivateProfileSectionNamesW(list.data(), 64, kIni);
  EXPECT_EQ(Span(list, length + 1), u"Drucker \u2713\0Drucker \u2717\0\0"s);
}

// Two printers whose names differ only in characters outside the code page
// keep sections of their own, however many times each is written, and a
// whole section written as a list turns an 8-bit file UTF-16 as a key does.
TEST_F(ProfileTest, NamesThatDifferOutsideTheCodePageNeverShareASection) {
  standin::SetAnsiCodePage(1252);
  WriteRaw(kIni, "[Shared]\r\nk=1\r\n");
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"Drucker \u2713", u"Round", std::u16string(1, u'0' + round).c_str(), kIni));
    ASSERT_TRUE(WritePrivateProfileSectionW(u"Drucker \u2717", u"Round=x\0Mark=\u2717\0"s.c_str(), kIni));
  }
  EXPECT_EQ(ReadRaw(kIni), Utf16Le(u"[Shared]\r\nk=1\r\n[Drucker \u2713]\r\nRound=2\r\n"
                                   u"[Drucker \u2717]\r\nRound=x\r\nMark=\u2717\r\n"));
  WCHAR buffer[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"Drucker \u2713", u"Round", u"", buffer, 16, kIni), 1u);
  EXPECT_EQ(std::u16string(buffer), u"2");
  EXPECT_EQ(GetPrivateProfileStringW(u"Drucker ?", u"Round", u"none", buffer, 16, kIni), 4u);
}

// A line ends only at a line end: in a UTF-16LE file at the characters CR
// and LF, not at the bytes 0x0D and 0x0A inside other characters; and a
// line of megabytes, in a file too large to be kept parsed between calls,
// reads as it stands and keeps its bytes through an edit of another line.
TEST_F(ProfileTest, LinesEndOnlyAtLineEndsHoweverLongOrEncoded) {
  standin::SetAnsiCodePage(1252);
  // U+0A0D and U+0D0A hold both bytes; after U+0A00 comes a 0x0A byte at an
  // odd offset followed by a zero byte.
  const std::u16string odd_bytes = u"\u0a0d\u0d0a\u0a00\u0100\u0d00x";
  // Each long line alone is larger than the files kept parsed (4 MiB).
  const std::string long_ansi((4 << 20) + 1, 'y');
  const std::u16string long_wide((2 << 20) + 1, u'\u2713');
  struct Case {
    const char* what;
    std::string before;
    const char16_t* key;         // read from section S
    std::u16string value;        // what a read of 64 characters answers
    std::string after;           // the file after First is set to 3
  };
  const Case cases[] = {
      {"UTF-16 characters holding CR and LF bytes", Utf16Le(u"[S]\r\nFirst=1\r\nOdd=" + odd_bytes + u"\r\nLast=2"),
       u"Odd", odd_bytes, Utf16Le(u"[S]\r\nFirst=3\r\nOdd=" + odd_bytes + u"\r\nLast=2")},
      {"UTF-16 line ends of each kind", Utf16Le(u"[S]\rFirst=1\n\nOdd=" + odd_bytes + u"\r\r\nLast=2\n"), u"Last",
       u"2", Utf16Le(u"[S]\rFirst=3\n\nOdd=" + odd_bytes + u"\r\r\nLast=2\n")},
      {"long ANSI line", "[S]\r\nFirst=1\nLong= " + long_ansi + " \rLast=2\r\n", u"Long",
       std::u16string(63, u'y'), "[S]\r\nFirst=3\nLong= " + long_ansi + " \rLast=2\r\n"},
      {"long ANSI line outside ASCII", "[S]\r\nFirst=1\r\nLong=\xe9" + long_ansi + "\r\nLast=2", u"Long",
       u"\u00e9" + std::u16string(62, u'y'), "[S]\r\nFirst=3\r\nLong=\xe9" + long_ansi + "\r\nLast=2"},
      {"long UTF-16 line", Utf16Le(u"[S]\r\nFirst=1\r\nLong=" + long_wide + u"\r\nLast=2\r\n") + "\x41", u"Long",
       std::u16string(63, u'\u2713'), Utf16Le(u"[S]\r\nFirst=3\r\nLong=" + long_wide + u"\r\nLast=2\r\n") + "\x41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRaw(kIni, c.before);
    WCHAR buffer[64];
    EXPECT_EQ(GetPrivateProfileStringW(u"S", c.key, u"", buffer, 64, kIni), c.value.size());
    EXPECT_EQ(std::u16string(buffer), c.value);
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"Last", 0, kIni), 2u);
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"First", u"3", kIni));
    EXPECT_TRUE(ReadRaw(kIni) == c.after) << "the file's bytes changed beyond the edited line";
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"First", 0, kIni), 3u);
    EXPECT_EQ(GetPrivateProfileStringW(u"S", c.key, u"", buffer, 64, kIni), c.value.size());
  }
}

// Whatever a file holds, reads answer and writes keep the junk as it was.
TEST_F(ProfileTest, SurvivesAnyFileContent) {
  std::string junk;
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(state >> 16));
  }
  const std::string contents[] = {
      junk,
      "[" + std::string(10 * 1024 * 1024, 'x'),  // a 10 MB line without a line end
      "[S]\0\r\nk\0=v\0\r\n[\0]\r\n=\r\n[]\r\n["s,
      "\xff\xfe[\x00S\x00]\x00"s,
  };
  for (const auto& content : contents) {
    SCOPED_TRACE(content.size());
    WriteRaw(kIni, content);
    std::vector<WCHAR> buffer(64);
    GetPrivateProfileStringW(u"S", u"k", u"d", buffer.data(), 64, kIni);
    GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer.data(), 64, kIni);
    GetPrivateProfileStringW(u"S", nullptr, nullptr, buffer.data(), 64, kIni);
    GetPrivateProfileSectionW(u"S", buffer.data(), 64, kIni);
    GetPrivateProfileIntW(u"S", u"k", 1, kIni);
    ASSERT_TRUE(WritePrivateProfileStringW(u"Added", u"key", u"value", kIni));
    const std::string after = ReadRaw(kIni);
    EXPECT_EQ(after.substr(0, content.size()), content);
    EXPECT_EQ(GetPrivateProfileStringW(u"Added", u"key", u"", buffer.data(), 64, kIni), 5u);
  }
}

// This process writes its own keys while two others write theirs; each
// process keeps the file parsed between its calls, and yet every write
// builds on the others' (with the default settle time, and with none, where
// a kept copy is trusted on the file's stamp alone).
TEST_F(ProfileTest, WritersInThreeProcessesLoseNoKey) {
  constexpr int kKeys = 50;
  for (const int64_t settle : {int64_t{-1}, int64_t{0}}) {
    SCOPED_TRACE(settle);
    if (settle >= 0) standin::SetProfileSettleTime(settle);
    const std::u16string file = u"shared" + standin::Utf8ToUtf16(std::to_string(settle + 1)) + u".ini";
    const std::string name = standin::Utf16ToUtf8(file);
    const int first = tqdx::test::StartPeer("profile-write-keys " + name + " Keys a " + std::to_string(kKeys));
    const int second = tqdx::test::StartPeer("profile-write-keys " + name + " Keys b " + std::to_string(kKeys));
    for (int i = 0; i < kKeys; ++i) {
      const std::u16string key = u"c" + standin::Utf8ToUtf16(std::to_string(i));
      const std::u16string value = standin::Utf8ToUtf16(std::to_string(i));
      ASSERT_TRUE(WritePrivateProfileStringW(u"Keys", key.c_str(), value.c_str(), file.c_str()));
      ASSERT_EQ(GetPrivateProfileIntW(u"Keys", key.c_str(), -1, file.c_str()), static_cast<UINT>(i));
    }
    ASSERT_EQ(tqdx::test::WaitPeer(first), 0);
    ASSERT_EQ(tqdx::test::WaitPeer(second), 0);
    for (const char* prefix : {"a", "b", "c"}) {
      for (int i = 0; i < kKeys; ++i) {
        std::u16string key = standin::Utf8ToUtf16(prefix + std::to_string(i));
        EXPECT_EQ(GetPrivateProfileIntW(u"Keys", key.c_str(), -1, file.c_str()), static_cast<UINT>(i))
            << prefix << i;
      }
    }
  }
}

// A process keeps the files it read parsed; whatever changes a file from
// outside between two calls, the next call answers from the file as it is
// now and a write keeps the outside change.
TEST_F(ProfileTest, OutsideChangesAreSeenByTheNextCall) {
  const std::string host = HostPath(kIni);
  const std::string before = "[S]\r\nk=1\r\n";
  auto replace = [&](const std::string& bytes) {
    const std::string temp = host + ".outside";
    std::ofstream(temp, std::ios::binary) << bytes;
    ASSERT_EQ(rename(temp.c_str(), host.c_str()), 0);
  };
  struct Case {
    const char* what;
    bool trusted_on_stamp;  // settle time 0: a kept copy counts as settled at once
    std::function<void()> change;
    const char16_t* expected;  // k afterwards
  };
  const Case cases[] = {
      {"same size, in place", false, [&] { WriteRaw(kIni, "[S]\r\nk=2\r\n"); }, u"2"},
      {"same size, replaced", false, [&] { replace("[S]\r\nk=2\r\n"); }, u"2"},
      {"longer, in place", false, [&] { WriteRaw(kIni, "[S]\r\nk=22\r\n"); }, u"22"},
      {"removed", false, [&] { std::remove(host.c_str()); }, u"gone"},
      {"same size, replaced", true, [&] { replace("[S]\r\nk=2\r\n"); }, u"2"},
      {"longer, in place", true, [&] { WriteRaw(kIni, "[S]\r\nk=22\r\n"); }, u"22"},
      {"shorter, in place", true, [&] { WriteRaw(kIni, "[S]\r\nk=\r\n"); }, u""},
      {"removed", true, [&] { std::remove(host.c_str()); }, u"gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.trusted_on_stamp ? ", trusted on its stamp" : ""));
    standin::ResetPlatformState();
    if (c.trusted_on_stamp) standin::SetProfileSettleTime(0);
    WriteRaw(kIni, before);
    WCHAR buffer[16] = {};
    ASSERT_EQ(GetPrivateProfileStringW(u"S", u"k", u"gone", buffer, 16, kIni), 1u);
    ASSERT_EQ(GetPrivateProfileStringW(u"S", u"k", u"gone", buffer, 16, kIni), 1u);  // from the kept copy
    c.change();
    GetPrivateProfileStringW(u"S", u"k", u"gone", buffer, 16, kIni);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    // A write builds on the file as it is now.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"added", u"7", kIni));
    standin::ResetPlatformState();  // read back from the file alone
    GetPrivateProfileStringW(u"S", u"k", u"gone", buffer, 16, kIni);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"added", -1, kIni), 7u);
  }

  // A file written by this process, changed from outside at once with the
  // same size: the change is too recent to trust the stamp.
  standin::ResetPlatformState();
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"1", kIni));
  WriteRaw(kIni, "[S]\r\nk=3\r\n");
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), 3u);

  // The kept text follows the ANSI code page it is read in.
  standin::SetProfileSettleTime(0);
  WriteRaw(kIni, "[S]\r\nk=\x83\x5c\r\n");
  WCHAR buffer[16] = {};
  ASSERT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buffer, 16, kIni), 2u);
  EXPECT_EQ(std::u16string(buffer), u"\u0192\\");
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  ASSERT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buffer, 16, kIni), 1u);
  EXPECT_EQ(std::u16string(buffer), u"\u30bd");
}

// A write that fails leaves the file as it was, and the next calls answer
// from the file, not from the edit that was never written.
TEST_F(ProfileTest, AFailedWriteLeavesNoTraceInLaterReads) {
  const std::string host = HostPath(kIni);
  const std::string original = "[S]\r\nk=1\r\n";
  for (const bool trusted_on_stamp : {false, true}) {
    SCOPED_TRACE(trusted_on_stamp);
    standin::ResetPlatformState();
    if (trusted_on_stamp) standin::SetProfileSettleTime(0);
    WriteRaw(kIni, original);
    ASSERT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), 1u);
    // The write's temporary cannot be made.
    const std::string blocker = host + ".tmp" + std::to_string(getpid());
    ASSERT_EQ(mkdir(blocker.c_str(), 0777), 0);
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"added", u"v", kIni));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", nullptr, kIni));
    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    EXPECT_EQ(ReadRaw(kIni), original);
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"added", -1, kIni), static_cast<UINT>(-1));
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), 1u);
    WCHAR keys[32] = {};
    EXPECT_EQ(GetPrivateProfileStringW(u"S", nullptr, u"", keys, 32, kIni), 2u);
  }
}

// With a settled copy trusted on its stamp alone, reads take no lock and
// still follow the file: a change of the same size written in place with a
// modification time of its own, and a key another process writes, are each
// seen by the next read, and a write keeps both.
TEST_F(ProfileTest, ReadsOfAKeptCopyFollowOtherWriters) {
  standin::SetProfileSettleTime(0);
  WriteRaw(kIni, "[S]\r\nk=1\r\n");
  ASSERT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), 1u);
  ASSERT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), 1u);  // from the kept copy
  WriteRaw(kIni, "[S]\r\nk=2\r\n");
  const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, HostPath(kIni).c_str(), times, 0), 0);
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), 2u);
  ASSERT_EQ(tqdx::test::RunPeer("profile-write-keys test.ini S p 1"), 0);
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"p0", -1, kIni), 0u);
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"q", u"3", kIni));
  standin::ResetPlatformState();  // read back from the file alone
  EXPECT_EQ(ReadRaw(kIni), "[S]\r\nk=2\r\np0=0\r\nq=3\r\n");
}

// The lock folder of ini files is made when it is missing, not by every
// call: a write after the folder was removed behind the process's back makes
// it again, takes its lock there and writes.
TEST_F(ProfileTest, AWriteMakesTheLockFolderAgainWhenItIsGone) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"1", kIni));
  const std::string locks = root() + "/objects/ini-locks";
  ASSERT_TRUE(std::filesystem::is_directory(locks));
  std::filesystem::remove_all(root() + "/objects");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", kIni));
  EXPECT_FALSE(std::filesystem::is_empty(locks));
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", -1, kIni), 2u);
}

}  // namespace

// The settings API's file-name and file checks: the name scans with
// double-byte characters (never past the terminator), the settings-export
// name rule, the usable bitmap and export files, the creatable-file test
// that never removes what it did not create, and the installed-font test.
#include "code64/exclude/support/api_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace tqdx::test {
namespace {

class CodePage {
 public:
  explicit CodePage(UINT code_page) { standin::SetAnsiCodePage(code_page); }
  ~CodePage() { standin::SetAnsiCodePage(1252); }
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
};

TEST(SettingsExportFileNameTest, NeedsAFolderACleanNameAndTheQpoExtension) {
  const struct {
    const char* name;
    int32_t answer;
  } cases[] = {
      {"C:\\exports\\office.QPO", 1},
      {"C:\\exports\\office.qpo", 1},
      {"\\\\server\\share\\office.Qpo", 1},
      {"C:\\exports\\office.qpo.txt", 0},  // the last extension decides
      {"C:\\exports/office.qpo", 0},
      {"C:\\exports\\office", 0},
      {"C:\\exports\\", 0},
      {"office.qpo", 0},  // no folder
      {"C:\\exports\\of:fice.qpo", 0},
      {"C:\\exports\\of|fice.qpo", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "null");
    EXPECT_EQ(IsSettingsExportFileName(c.name), c.answer);
  }
}

TEST(FileNameScanTest, FileNamePartsAndExtensions) {
  EXPECT_EQ(IsFileNameClean("a\\b", 1), 1);
  EXPECT_EQ(IsFileNameClean("a\\b", 0), 0);
  EXPECT_EQ(IsPathClean("C:\\a\\b"), 1);
  EXPECT_EQ(IsPathClean("C:\\a:b"), 0);
  EXPECT_EQ(IsPathClean(":"), 0);  // one character is no drive prefix
  const char* text = "C:\\dir.x\\name.tar.gz";
  EXPECT_STREQ(FindFileNameStart(text), "name.tar.gz");
  int32_t length = -1;
  EXPECT_STREQ(FindExtensionStart(text, &length), "gz");
  EXPECT_EQ(length, 2);
  for (const char* none : {"name.qpo", "C:\\dir.x\\", "C:\\dir.x\\name"}) {
    EXPECT_EQ(FindExtensionStart(none, &length), none) << none;
    EXPECT_EQ(length, 0) << none;
  }
  EXPECT_EQ(HasCharacter("a;b", ';'), 1);
  EXPECT_EQ(HasCharacter("ab", ';'), 0);
  EXPECT_EQ(HasCharacter(nullptr, ';'), 0);
  for (int32_t value : {-1, 0, 1, 2, 3, 4}) EXPECT_EQ(IsValueOneToThree(value), value >= 1 && value <= 3 ? 1 : 0);
}

// In a double-byte code page the byte after a lead byte is part of the
// character (a trail byte 0x5C is no backslash), and a lead byte right
// before the terminator ends the scan: the texts sit in buffers of their
// exact size, so a step over the terminator would read past them.
TEST(FileNameScanTest, DoubleByteCharactersAreSkippedWholeAndNeverPastTheTerminator) {
  CodePage japanese(932);
  const std::vector<char> trail_backslash = {'C', ':', '\\', 'x', '\x95', '\x5C', '.', 'q', 'p', 'o', '\0'};
  EXPECT_EQ(IsFileNamePart(trail_backslash.data() + 3), 1);
  EXPECT_STREQ(FindFileNameStart(trail_backslash.data()), "x\x95\x5C.qpo");
  EXPECT_EQ(IsSettingsExportFileName(trail_backslash.data()), 1);

  std::vector<char> dangling = {'a', '\x81', '\0'};
  EXPECT_EQ(IsFileNameClean(dangling.data(), 0), 1);
  EXPECT_EQ(HasCharacter(dangling.data(), '/'), 0);
  EXPECT_EQ(FindFileNameStart(dangling.data()), dangling.data());
  int32_t length = -1;
  EXPECT_EQ(FindExtensionStart(dangling.data(), &length), dangling.data());
  EXPECT_EQ(IsSettingsExportFileName(dangling.data()), 0);
  // What follows a terminator is never looked at.
  const std::vector<char> hidden = {'a', '\x81', '\0', '/', '\0'};
  EXPECT_EQ(IsFileNameClean(hidden.data(), 0), 1);
  EXPECT_EQ(HasCharacter(hidden.data(), '/'), 0);
}

class ApiFileTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\apifiles", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void WriteFile(const std::u16string& path, const std::string& bytes) {
    std::ofstream out(HostPath(path), std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::u16string& path) {
    std::ifstream in(HostPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::u16string& path) { return std::filesystem::exists(HostPath(path)); }
};

std::string BitmapHeader(uint32_t info_size) {
  std::string bytes = "BM";
  bytes.append(12, '\0');
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(info_size >> (8 * i)));
  bytes.append(40, '\0');
  return bytes;
}

TEST_F(ApiFileTest, BitmapAndExportFilesMustBeAbsoluteAndOfTheirKind) {
  WriteFile(u"C:\\apifiles\\logo.bmp", BitmapHeader(40));
  WriteFile(u"C:\\apifiles\\core.bmp", BitmapHeader(12));
  WriteFile(u"C:\\apifiles\\short.bmp", "BM");
  WriteFile(u"C:\\apifiles\\office.QPO", "x");
  const struct {
    int32_t kind;
    const char* name;
    int32_t answer;
  } cases[] = {
      {kApiFileBitmap, "C:\\apifiles\\logo.bmp", 1},
      {kApiFileBitmap, "C:\\apifiles\\core.bmp", 0},  // an OS/2 header
      {kApiFileBitmap, "C:\\apifiles\\short.bmp", 0},
      {kApiFileBitmap, "C:\\apifiles\\missing.bmp", 0},
      {kApiFileBitmap, "apifiles\\logo.bmp", 0},
      {kApiFileSettingsExport, "C:\\apifiles\\office.QPO", 1},
      {kApiFileSettingsExport, "C:\\apifiles\\other.qpo", 0},
      {kApiFileSettingsExport, "C:\\apifiles\\logo.bmp", 0},
      {1, "C:\\apifiles\\logo.bmp", 0},
      {kApiFileBitmap, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "null");
    EXPECT_EQ(IsApiFileUsable(nullptr, c.kind, c.name), c.answer);
  }
}

// A present file answers 1 and keeps its bytes; a new name is tried and
// leaves nothing behind, a missing last folder is made and removed again,
// two missing levels fail; relative names fail.
TEST_F(ApiFileTest, CreatableFilesLeaveNothingBehindAndPresentFilesUntouched) {
  WriteFile(u"C:\\apifiles\\kept.txt", "precious");
  const struct {
    const char* name;
    int32_t answer;
  } cases[] = {
      {"C:\\apifiles\\kept.txt", 1},
      {"C:\\apifiles\\new.txt", 1},
      {"C:\\apifiles\\sub\\new.txt", 1},
      {"C:\\apifiles\\sub\\deeper\\new.txt", 0},
      {"apifiles\\new.txt", 0},
      {"new.txt", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "null");
    char full[MAX_PATH];
    std::memset(full, '#', sizeof(full));
    EXPECT_EQ(IsFileCreatable(c.name, full), c.answer);
    if (c.answer == 1) {
      EXPECT_STREQ(full, c.name);
    }
    EXPECT_EQ(IsFileCreatable(c.name, nullptr), c.answer);
  }
  EXPECT_EQ(ReadFile(u"C:\\apifiles\\kept.txt"), "precious");
  EXPECT_FALSE(Exists(u"C:\\apifiles\\new.txt"));
  EXPECT_FALSE(Exists(u"C:\\apifiles\\sub"));
  EXPECT_FALSE(Exists(u"C:\\apifiles\\sub\\deeper"));
}

// A folder that already existed stays even when the test inside it made a
// file there.
TEST_F(ApiFileTest, CreatableFileNeverRemovesAFolderItDidNotMake) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\apifiles\\own", nullptr));
  WriteFile(u"C:\\apifiles\\own\\other.txt", "other");
  EXPECT_EQ(IsFileCreatable("C:\\apifiles\\own\\new.txt", nullptr), 1);
  EXPECT_TRUE(Exists(u"C:\\apifiles\\own"));
  EXPECT_EQ(ReadFile(u"C:\\apifiles\\own\\other.txt"), "other");
  EXPECT_FALSE(Exists(u"C:\\apifiles\\own\\new.txt"));
}

TEST_F(ApiFileTest, OnlyInstalledTrueTypeFacesCountAndOnlyExactly) {
  standin::gdi::AddFontFamily(u"Api Sans", TRUETYPE_FONTTYPE);
  standin::gdi::AddFontFamily(u"@Api Vertical", TRUETYPE_FONTTYPE);
  standin::gdi::AddFontFamily(u"Api Raster", 1);
  const struct {
    const char* face;
    int32_t answer;
  } cases[] = {
      {"Api Sans", 1}, {"api sans", 0}, {"Api Sans ", 0}, {"@Api Vertical", 0},
      {"Api Raster", 0}, {"Missing", 0}, {"", 0}, {nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face != nullptr ? c.face : "null");
    EXPECT_EQ(IsFontInstalled(nullptr, c.face), c.answer);
  }
}

}  // namespace
}  // namespace tqdx::test

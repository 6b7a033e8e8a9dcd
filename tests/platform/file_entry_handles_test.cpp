// Handles on file-system entries themselves: a link opened as the link
// (never followed), a folder opened with backup semantics, and what
// GetFileInformationByHandle tells of each, the number of names included.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "machine_root_fixture.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"

namespace {

// Builds the entries the tests look at: one three-byte file under two names, a folder, a link to
// each, and a link whose target does not exist. The links are made with host calls on host paths,
// so what is under test is how the file layer reports entries it did not create itself.
class FileEntryHandlesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    HANDLE file = CreateFileW(u"C:\\data.ini", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // These three bytes are the size expected in the case table and again at the end of the last
    // test.
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    CloseHandle(file);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
    const std::string drive = HostPath(u"C:\\");
    ASSERT_EQ(symlink((drive + "/data.ini").c_str(), (drive + "/link.ini").c_str()), 0);
    ASSERT_EQ(symlink((drive + "/folder").c_str(), (drive + "/folderlink").c_str()), 0);
    // Nothing is ever created under the target name, so this link can be opened only as itself;
    // following it must give ERROR_FILE_NOT_FOUND.
    ASSERT_EQ(symlink((drive + "/missing.ini").c_str(), (drive + "/dangling.ini").c_str()), 0);
    // A hard link, unlike the three symbolic ones, is a second name of the same file, which is why
    // both names report two links.
    ASSERT_EQ(link((drive + "/data.ini").c_str(), (drive + "/second.ini").c_str()), 0);
  }
};

// Opens the entries with and without the two flags. With the reparse flag a link answers for
// itself; without it the target answers. A folder needs backup semantics, even when reached
// through a link.
TEST_F(FileEntryHandlesTest, EntriesOpenAsThemselvesOnlyWhenAsked) {
  constexpr DWORD kItself = FILE_FLAG_OPEN_REPARSE_POINT;
  constexpr DWORD kFolders = FILE_FLAG_BACKUP_SEMANTICS;
  struct Case {
    const char16_t* path;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: it opens
    bool link;    // reported as a link
    bool folder;  // reported as a folder
    DWORD names;  // number of links of a file (0: not checked)
    DWORD size;
  };
  const Case cases[] = {
      {u"C:\\data.ini", 0, ERROR_SUCCESS, false, false, 2, 3},
      {u"C:\\data.ini", kItself | kFolders, ERROR_SUCCESS, false, false, 2, 3},
      {u"C:\\second.ini", kItself, ERROR_SUCCESS, false, false, 2, 3},
      {u"C:\\link.ini", 0, ERROR_SUCCESS, false, false, 2, 3},  // followed to the file
      {u"C:\\link.ini", kItself, ERROR_SUCCESS, true, false, 0, 0},
      {u"C:\\dangling.ini", kItself, ERROR_SUCCESS, true, false, 0, 0},
      {u"C:\\dangling.ini", 0, ERROR_FILE_NOT_FOUND, false, false, 0, 0},
      {u"C:\\folder", 0, ERROR_ACCESS_DENIED, false, false, 0, 0},
      {u"C:\\folder", kFolders, ERROR_SUCCESS, false, true, 0, 0},
      {u"C:\\folderlink", kFolders, ERROR_SUCCESS, false, true, 0, 0},  // followed to the folder
      {u"C:\\folderlink", kItself | kFolders, ERROR_SUCCESS, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path))
                                    << " flags " << std::hex << c.flags);
    // Cleared so that an error left by an earlier case cannot pass for this one's.
    SetLastError(0);
    HANDLE handle = CreateFileW(c.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, c.flags, nullptr);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.error);
      // A refused open gives no handle, so there is nothing to query or close.
      continue;
    }
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(handle, &info));
    EXPECT_EQ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, c.link);
    EXPECT_EQ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder);
    if (c.names != 0) {
      EXPECT_EQ(info.nNumberOfLinks, c.names);
    }
    EXPECT_EQ(info.nFileSizeLow, c.size);
    // A link or folder handle reads no data.
    char buffer[8] = {};
    DWORD read = 0;
    // The read must succeed for plain files, including one reached by following a link, and fail
    // for the other two kinds.
    EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, &read, nullptr) != FALSE, !c.link && !c.folder);
    CloseHandle(handle);
  }
}

TEST_F(FileEntryHandlesTest, TwoNamesOfOneFileAreOneFileAndALinkIsNot) {
  // Returns the volume serial number with the 64-bit file index, the pair that identifies a file
  // on Windows. Access 0 is enough to query it. The high half is widened before the shift, since
  // shifting a 32-bit value by 32 is undefined.
  auto identity = [](const char16_t* path, DWORD flags) {
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(handle, &info));
    CloseHandle(handle);
    return std::make_pair(info.dwVolumeSerialNumber,
                          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  };
  EXPECT_EQ(identity(u"C:\\data.ini", 0), identity(u"C:\\second.ini", 0));
  EXPECT_EQ(identity(u"C:\\data.ini", 0), identity(u"C:\\link.ini", 0));
  // Opened as itself, the link has an identity of its own; the line above shows that following it
  // gives the file's.
  EXPECT_NE(identity(u"C:\\data.ini", 0), identity(u"C:\\link.ini", FILE_FLAG_OPEN_REPARSE_POINT));
}

// An entry opened as itself refuses writing, overwriting and truncating. CREATE_NEW on a link
// reports that the name exists, not that access is denied.
TEST_F(FileEntryHandlesTest, LinksAndFoldersOpenOnlyToLookAt) {
  struct Case {
    const char16_t* path;
    DWORD flags;
    DWORD access;
    DWORD disposition;
    DWORD error;
  };
  const Case cases[] = {
      {u"C:\\link.ini", FILE_FLAG_OPEN_REPARSE_POINT, GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {u"C:\\link.ini", FILE_FLAG_OPEN_REPARSE_POINT, GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {u"C:\\link.ini", FILE_FLAG_OPEN_REPARSE_POINT, GENERIC_READ, CREATE_NEW, ERROR_FILE_EXISTS},
      {u"C:\\folder", FILE_FLAG_BACKUP_SEMANTICS, GENERIC_ALL, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {u"C:\\folder", FILE_FLAG_BACKUP_SEMANTICS, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access << " " << c.disposition);
    SetLastError(0);
    EXPECT_EQ(CreateFileW(c.path, c.access, 0, nullptr, c.disposition, c.flags, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The file behind the link is as it was.
  HANDLE file = CreateFileW(u"C:\\data.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Still three bytes: the refused CREATE_ALWAYS did not reach through the link and empty its
  // target.
  EXPECT_EQ(GetFileSize(file, nullptr), 3u);
  CloseHandle(file);
}

}  // namespace

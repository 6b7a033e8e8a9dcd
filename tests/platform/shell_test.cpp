// Shell family: known folders, COM task memory and profile folders, reached
// the way driver code reaches them: by loading the system modules by name.
#include <filesystem>
#include <string>

#include "machine_root_fixture.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/security/security.h"
#include "platform/shell/shell.h"

namespace {

using KnownFolderPathFn = HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, LPWSTR*);
using TaskMemFreeFn = void (*)(LPVOID);
using ProfileDirectoryFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);

// A missing path gives INVALID_FILE_ATTRIBUTES, which has all bits set, directory bit included.
// Testing that bit alone would take a missing path for a folder, so the invalid value is ruled out
// first.
bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Holds the three modules loaded for the length of a test, because the function pointers taken
// from them are good only while their module stays loaded.
class ShellTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // The three names differ in case and in whether they carry the extension, so setup also
    // depends on the loader accepting each of these spellings.
    shell32_ = LoadLibraryW(u"shell32.dll");
    ole32_ = LoadLibraryW(u"OLE32");
    userenv_ = LoadLibraryW(u"UserEnv.dll");
    // A failed ASSERT leaves SetUp at once and googletest skips the test body, so no test calls
    // through a null pointer. TearDown still runs.
    ASSERT_NE(shell32_, nullptr);
    ASSERT_NE(ole32_, nullptr);
    ASSERT_NE(userenv_, nullptr);
    known_folder_path_ = standin::ProcAs<KnownFolderPathFn>(GetProcAddress(shell32_, "SHGetKnownFolderPath"));
    task_mem_free_ = standin::ProcAs<TaskMemFreeFn>(GetProcAddress(ole32_, "CoTaskMemFree"));
    profile_directory_ = standin::ProcAs<ProfileDirectoryFn>(GetProcAddress(userenv_, "GetUserProfileDirectoryW"));
    ASSERT_NE(known_folder_path_, nullptr);
    ASSERT_NE(task_mem_free_, nullptr);
    ASSERT_NE(profile_directory_, nullptr);
  }
  void TearDown() override {
    for (HMODULE module : {shell32_, ole32_, userenv_}) {
      // A handle is null here when its load failed in SetUp.
      if (module != nullptr) FreeLibrary(module);
    }
    MachineRootTest::TearDown();
  }

  // The folder's path, freed through ole32; empty on failure.
  std::u16string KnownFolder(const KNOWNFOLDERID& id, HANDLE token = nullptr, HRESULT* result = nullptr) {
    // Starts as a non-null dummy so that the failure branch can tell a call that cleared the
    // pointer from one that never wrote it.
    LPWSTR path = reinterpret_cast<LPWSTR>(1);
    const HRESULT hr = known_folder_path_(id, KF_FLAG_DEFAULT, token, &path);
    // Stored before the failure check, so a caller that expects an error gets its code along with
    // the empty string.
    if (result != nullptr) *result = hr;
    if (FAILED(hr)) {
      EXPECT_EQ(path, nullptr);
      return {};
    }
    // The text is copied before the block is freed, as the returned pointer is dead afterwards.
    std::u16string text(path);
    task_mem_free_(path);
    return text;
  }

  HMODULE shell32_ = nullptr;
  HMODULE ole32_ = nullptr;
  HMODULE userenv_ = nullptr;
  KnownFolderPathFn known_folder_path_ = nullptr;
  TaskMemFreeFn task_mem_free_ = nullptr;
  ProfileDirectoryFn profile_directory_ = nullptr;
};

TEST_F(ShellTest, KnownFoldersLieInTheUsersProfileAndExist) {
  // Taken before the first lookup, so a block left behind by any of the four calls shows up as a
  // difference after the loop.
  const long before = standin::LiveHeapBlocks();
  struct Case {
    const KNOWNFOLDERID* id;
    const char16_t* path;
  };
  for (const Case& c : {Case{&FOLDERID_LocalAppDataLow, u"C:\\Users\\User\\AppData\\LocalLow"},
                        Case{&FOLDERID_LocalAppData, u"C:\\Users\\User\\AppData\\Local"},
                        Case{&FOLDERID_RoamingAppData, u"C:\\Users\\User\\AppData\\Roaming"},
                        Case{&FOLDERID_Profile, u"C:\\Users\\User"}}) {
    EXPECT_EQ(KnownFolder(*c.id), c.path);
    EXPECT_TRUE(IsFolder(c.path));
  }
  EXPECT_EQ(standin::LiveHeapBlocks(), before);  // every path was freed through ole32

  standin::SetUserName(u"Alice");
  EXPECT_EQ(KnownFolder(FOLDERID_LocalAppDataLow), u"C:\\Users\\Alice\\AppData\\LocalLow");
  // The impersonated user goes before the process's user name: with Alice still set, a lookup
  // without a token now gives Bob's folder.
  standin::ImpersonateUser(u"Bob", false);
  EXPECT_EQ(KnownFolder(FOLDERID_LocalAppDataLow), u"C:\\Users\\Bob\\AppData\\LocalLow");
  standin::ImpersonateUser(u"", false);
  // A token of -1 asks for the default user's profile, so neither Alice nor Bob appears in the
  // path.
  EXPECT_EQ(KnownFolder(FOLDERID_LocalAppDataLow, reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))),
            u"C:\\Users\\Default\\AppData\\LocalLow");
}

// A profile folder removed behind the stand-in's back is made again by the
// next known-folder call, whichever folder of the profile went.
TEST_F(ShellTest, KnownFoldersMakeAgainAProfileFolderRemovedBehindTheirBack) {
  ASSERT_EQ(KnownFolder(FOLDERID_LocalAppDataLow), u"C:\\Users\\User\\AppData\\LocalLow");
  // Goes from single folders up to the whole profile. Each round relies on the one before having
  // restored the tree, or there would be nothing to remove.
  for (const char16_t* gone : {u"C:\\Users\\User\\AppData\\Roaming", u"C:\\Users\\User\\AppData\\LocalLow",
                               u"C:\\Users\\User\\AppData", u"C:\\Users\\User"}) {
    SCOPED_TRACE(standin::Utf16ToUtf8(gone));
    std::string host;
    ASSERT_TRUE(standin::MapWindowsPath(gone, host));
    std::filesystem::remove_all(host);
    // Without this check, a removal that did nothing would let the checks below pass.
    ASSERT_FALSE(IsFolder(gone));
    // Asks for Local even when Roaming or LocalLow is the one gone, so a lookup that restored just
    // the folder it was asked for would fail.
    EXPECT_EQ(KnownFolder(FOLDERID_LocalAppData), u"C:\\Users\\User\\AppData\\Local");
    for (const char16_t* folder : {u"C:\\Users\\User\\AppData\\Local", u"C:\\Users\\User\\AppData\\LocalLow",
                                   u"C:\\Users\\User\\AppData\\Roaming"}) {
      EXPECT_TRUE(IsFolder(folder)) << standin::Utf16ToUtf8(folder);
    }
  }
}

TEST_F(ShellTest, KnownFolderFailuresLeaveNoPath) {
  HRESULT result = S_OK;
  const KNOWNFOLDERID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(KnownFolder(unknown, nullptr, &result), u"");
  EXPECT_EQ(result, E_INVALIDARG);
  HANDLE not_a_token = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234));
  EXPECT_EQ(KnownFolder(FOLDERID_LocalAppDataLow, not_a_token, &result), u"");
  EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  KnownFolder(FOLDERID_LocalAppDataLow);  // the profile exists from here on
  // Armed after the lookup above, so the call that runs out of memory has no profile folders left
  // to make.
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(KnownFolder(FOLDERID_LocalAppDataLow, nullptr, &result), u"");
  EXPECT_EQ(result, E_OUTOFMEMORY);
}

TEST_F(ShellTest, ProfileDirectoryOfATokenWithTheSizeProtocol) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // The size goes in as the buffer's capacity and comes out as the length needed, both in
  // characters with the terminator counted.
  DWORD size = 0;
  EXPECT_FALSE(profile_directory_(token, nullptr, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 14u);  // "C:\Users\User" and its terminator
  WCHAR buffer[MAX_PATH] = {};
  // One short of the 14 needed: the 13 characters of the path would fit but not the terminator.
  // The call must refuse and leave the buffer without partial text.
  size = 13;
  EXPECT_FALSE(profile_directory_(token, buffer, &size));
  EXPECT_EQ(buffer[0], 0);
  // Set again before each call that needs the full capacity, since the calls write to it.
  size = MAX_PATH;
  ASSERT_TRUE(profile_directory_(token, buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"C:\\Users\\User");
  EXPECT_EQ(size, 14u);
  EXPECT_TRUE(IsFolder(buffer));
  CloseHandle(token);

  standin::ImpersonateUser(u"Carol", false);
  // TRUE has the access check made as the process and not as Carol. The token itself is still
  // Carol's, and the directory follows the token.
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  size = MAX_PATH;
  ASSERT_TRUE(profile_directory_(token, buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"C:\\Users\\Carol");
  CloseHandle(token);

  size = MAX_PATH;
  // The variable keeps its old value after CloseHandle, so this passes a stale handle.
  EXPECT_FALSE(profile_directory_(token, buffer, &size));  // closed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Here a null token is an error, unlike in the known-folder call, where it means the current
  // user.
  EXPECT_FALSE(profile_directory_(nullptr, buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace

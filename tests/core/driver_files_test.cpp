// File operations of the driver, the copy decisions for driver files, and
// the upkeep and security of the data root, including links placed in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/paths.h"
#include "machine_root_fixture.h"
#include "platform/security/security.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Office Printer";
constexpr char16_t kDataRoot[] = u"C:\\_tqdx";
constexpr char16_t kDriverDirectory[] = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
// Sharing read, write and delete lets Content open a file that another handle still holds, as long
// as that handle shares reading.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReparsePoint = 0x400;

std::u16string Join(const std::u16string& a, const std::u16string& b) { return a + b; }

// Gives midnight on 1 January of the year. The third field, the day of the week, is ignored by
// SystemTimeToFileTime, so 0 will do. The same year yields the same time to the tick, which the
// equal-time cases depend on.
FILETIME TimeOfYear(WORD year) {
  SYSTEMTIME system{year, 1, 0, 1, 0, 0, 0, 0};
  FILETIME file{};
  EXPECT_TRUE(SystemTimeToFileTime(&system, &file));
  return file;
}

// Creates the file or replaces its content. With year 0 the write time is left as the system sets
// it. CREATE_ALWAYS cannot open an existing read-only file, so callers that reuse a path must
// delete the old file first.
bool MakeFile(const std::u16string& path, const std::string& content, WORD year = 0) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != FALSE;
  if (year != 0) {
    // The time is set after the write, because writing would move it to the present again.
    const FILETIME time = TimeOfYear(year);
    ok = ok && SetFileTime(file, nullptr, nullptr, &time);
  }
  CloseHandle(file);
  return ok;
}

// Reads at most 64 bytes, so test contents must be shorter than that to compare in full. A failed
// open of whatever cause gives "<missing>", which no test uses as content.
std::string Content(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[64] = {};
  DWORD read = 0;
  ReadFile(file, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(file);
  return std::string(buffer, read);
}

// True for folders as well as files, since just the attribute query has to succeed.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Owner and DACL entries of a file as SID texts.
struct Security {
  std::u16string owner;
  std::vector<std::tuple<BYTE, ACCESS_MASK, std::u16string>> entries;  // flags, mask, SID
  // Entries are compared in order, so a missing, additional or reordered entry makes two
  // descriptors differ.
  bool operator==(const Security&) const = default;
};

// Turns the descriptor into plain texts and numbers that outlive the buffer. If it cannot be read,
// the owner becomes a text that is no SID, so a comparison with kOpenSecurity fails instead of
// passing by accident.
Security ReadSecurity(const std::u16string& path) {
  Security security;
  // Elements of 32 bits keep the descriptor aligned to four bytes. The buffer holds 128 * 4 = 512
  // bytes; a larger descriptor makes the call fail and counts as unreadable.
  std::vector<uint32_t> buffer(128);
  DWORD needed = 0;
  if (!GetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, buffer.data(),
                        static_cast<DWORD>(buffer.size() * 4), &needed)) {
    security.owner = u"<unreadable>";
    return security;
  }
  // The owner, and the DACL below, point into the buffer. They must not be freed and are valid
  // only while it lives.
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted);
  security.owner = standin::SidToText(owner);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted);
  // The pointer starts out null, so a descriptor without a DACL yields no entries.
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The SID is stored inline at the end of the entry, so the address of SidStart is the address
    // of the SID.
    security.entries.emplace_back(entry->Header.AceFlags, entry->Mask, standin::SidToText(&entry->SidStart));
  }
  return security;
}

// The descriptor expected after securing: owned by the Administrators group, with a single entry
// giving Everyone full access. Flags 3 are object inherit (1) plus container inherit (2). Secured
// files are compared with this same value, so they must carry the flags too.
const Security kOpenSecurity{u"S-1-5-32-544", {{BYTE{3}, ACCESS_MASK{0x1F01FF}, u"S-1-1-0"}}};

// Gives each test a printer, a driver context opened on it and a baseline descriptor. The tests
// call the file functions on Windows paths and then check content, attributes and descriptors,
// while Link and LinkExists work on the host file system behind those paths.
class DriverFilesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    ResetEnvironmentCaches();
    InitDriverLocks();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    // A failed assertion here skips the test body, yet TearDown still runs. That is why TearDown
    // checks both handles for null.
    ASSERT_NE(printer_, nullptr) << GetLastError();
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    // The baseline for "not touched". Comparing with it works because files and folders made by
    // the tests start with the same descriptor as this folder.
    default_security_ = ReadSecurity(u"C:\\Windows");
  }
  // Undoes SetUp in reverse: the context goes before the locks and the printer handle it was
  // created with, and the base class comes last.
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    ResetEnvironmentCaches();
    MachineRootTest::TearDown();
  }

  // A host symbolic link at a Windows path, pointing at another one.
  void Link(const std::u16string& link, const std::u16string& target) {
    const size_t slash = link.rfind(u'\\');
    const std::string folder = HostPath(link.substr(0, slash));
    const std::string name(link.begin() + static_cast<long>(slash) + 1, link.end());
    ASSERT_EQ(symlink(HostPath(target).c_str(), (folder + "/" + name).c_str()), 0);
  }
  // Uses lstat, which examines the entry itself. A link whose target is gone still counts, and a
  // regular file that replaced the link does not.
  bool LinkExists(const std::u16string& link) {
    const size_t slash = link.rfind(u'\\');
    const std::string name(link.begin() + static_cast<long>(slash) + 1, link.end());
    struct stat st {};
    return lstat((HostPath(link.substr(0, slash)) + "/" + name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  Security default_security_;
};

// ---------------------------------------------------------------- files

TEST_F(DriverFilesTest, DeleteFileForcedReportsWhetherTheFileWentAway) {
  EXPECT_FALSE(DeleteFileForced(u"C:\\missing.ini"));
  EXPECT_FALSE(DeleteFileForced(nullptr));

  ASSERT_TRUE(MakeFile(u"C:\\locked.ini", "x"));
  // This handle shares reading but not deletion, so the file cannot be deleted until it is closed.
  HANDLE open = CreateFileW(u"C:\\locked.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileForced(u"C:\\locked.ini"));  // the attributes change, the deletion does not
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(Exists(u"C:\\locked.ini"));
  CloseHandle(open);

  ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
  EXPECT_FALSE(DeleteFileForced(u"C:\\folder"));
  EXPECT_TRUE(Exists(u"C:\\folder"));

  ASSERT_TRUE(MakeFile(u"C:\\readonly.ini", "x"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\readonly.ini", FILE_ATTRIBUTE_READONLY));
  // The plain deletion is refused first, which shows that the forced one succeeds by dealing with
  // the read-only attribute.
  EXPECT_FALSE(DeleteFileW(u"C:\\readonly.ini"));
  EXPECT_TRUE(DeleteFileForced(u"C:\\readonly.ini"));
  EXPECT_FALSE(Exists(u"C:\\readonly.ini"));
}

TEST_F(DriverFilesTest, DeleteFilesByPatternDeletesMatchingFilesOnly) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\set", nullptr));
  ASSERT_TRUE(MakeFile(u"C:\\set\\a.qsr", "a"));
  ASSERT_TRUE(MakeFile(u"C:\\set\\b.qsr", "b"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\set\\b.qsr", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(MakeFile(u"C:\\set\\c.ini", "c"));
  // A folder whose name fits the pattern, to show that a match alone is not enough.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\set\\d.qsr", nullptr));
  EXPECT_TRUE(DeleteFilesByPattern(u"C:\\set\\*.qsr"));
  EXPECT_FALSE(Exists(u"C:\\set\\a.qsr"));
  EXPECT_FALSE(Exists(u"C:\\set\\b.qsr"));
  EXPECT_TRUE(Exists(u"C:\\set\\c.ini"));
  EXPECT_TRUE(Exists(u"C:\\set\\d.qsr"));
  // The folder d.qsr still matches here, so the result depends on a file being deleted and not on
  // a match being found.
  EXPECT_FALSE(DeleteFilesByPattern(u"C:\\set\\*.qsr"));  // nothing left to delete
  // MAX_PATH includes the terminating null, so a pattern of MAX_PATH characters is one too long.
  EXPECT_FALSE(DeleteFilesByPattern(std::u16string(MAX_PATH, u'a').c_str()));
}

TEST_F(DriverFilesTest, FileHelpers) {
  ASSERT_TRUE(MakeFile(u"C:\\a.ini", "a", 2001));
  ASSERT_TRUE(MakeFile(u"C:\\b.ini", "b", 2001));
  ASSERT_TRUE(MakeFile(u"C:\\c.ini", "c", 2010));
  // Mode 0 asks whether the times are equal, and mode 1 whether a is not newer than b: 2001
  // against 2010 holds, 2010 against 2001 does not, and equal times do. Mode 2 rejects equal
  // times. A missing file gives false even in mode 1.
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t mode;
    bool result;
  };
  for (const Case& c : {Case{u"C:\\a.ini", u"b.ini", 0, true}, Case{u"C:\\a.ini", u"C:\\c.ini", 0, false},
                        Case{u"C:\\a.ini", u"C:\\c.ini", 1, true}, Case{u"C:\\c.ini", u"C:\\a.ini", 1, false},
                        Case{u"C:\\a.ini", u"C:\\b.ini", 1, true}, Case{u"C:\\a.ini", u"C:\\b.ini", 2, false},
                        Case{u"C:\\a.ini", u"C:\\missing.ini", 1, false}}) {
    EXPECT_EQ(CompareFileWriteTimes(c.a, c.b, c.mode), c.result) << c.mode;
  }
  EXPECT_TRUE(IsFilePresent(u"C:\\a.ini"));
  EXPECT_FALSE(IsFilePresent(u"C:\\missing.ini"));
  EXPECT_TRUE(CreateFolder(u"C:\\new"));
  EXPECT_TRUE(CreateFolder(u"C:\\new"));  // an existing folder counts
  // A file already has this name, so no folder can exist there.
  EXPECT_FALSE(CreateFolder(u"C:\\a.ini"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a.ini", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Only the read-only bit goes; the hidden bit set together with it must survive.
  EXPECT_TRUE(ClearReadOnlyAttribute(u"C:\\a.ini"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a.ini"), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\c.ini", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  // The read-only and system attributes of the source are not carried over; the copy has the
  // archive attribute alone. The last argument forbids overwriting, so the second call below fails
  // on the copy made here.
  ASSERT_TRUE(CopyFileAsArchive(u"C:\\c.ini", u"C:\\copy.ini", TRUE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\copy.ini"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(CopyFileAsArchive(u"C:\\c.ini", u"C:\\copy.ini", TRUE));
}

// ---------------------------------------------------------------- copy decisions

TEST_F(DriverFilesTest, RefreshFileCopyWithEqualTimesDoesNotCopy) {
  ASSERT_TRUE(MakeFile(u"C:\\source.ini", "source", 2005));
  ASSERT_TRUE(MakeFile(u"C:\\target.ini", "target", 2005));
  // The two contents differ, so an unwanted copy would show in the target even if the result were
  // right.
  EXPECT_FALSE(RefreshFileCopy(u"C:\\target.ini", u"C:\\source.ini", 0));
  EXPECT_EQ(Content(u"C:\\target.ini"), "target");
}

TEST_F(DriverFilesTest, CopyDecisions) {
  // The values double as the years passed to MakeFile. kMissing is 0, and for it no file is made
  // at all.
  enum Age : WORD { kMissing = 0, kOld = 2001, kNew = 2010 };
  struct Case {
    const char* operation;
    int32_t mode;
    int32_t time_mode;  // for the driver-directory refresh
    Age source;
    Age target;
    bool result;
    bool copied;
  };
  // The result and the copied flag differ only where mode 1 meets an existing target: that is
  // success without a copy, whatever the times. Modes 0 and 2 compare times. With source 2001 and
  // target 2010, the "driver" rows in mode 2 copy under time mode 0, because the times differ, but
  // not under time mode 1, because the target is not older than its source.
  const Case cases[] = {
      // RefreshFileCopy: out of date means the times differ.
      {"copy", 1, 0, kMissing, kMissing, false, false},
      {"copy", 1, 0, kNew, kOld, true, false},
      {"copy", 1, 0, kNew, kMissing, true, true},
      {"copy", 0, 0, kNew, kOld, true, true},
      {"copy", 2, 0, kOld, kNew, true, true},
      {"copy", 0, 0, kNew, kNew, false, false},
      {"copy", 0, 0, kMissing, kOld, false, false},
      {"copy", 2, 0, kNew, kMissing, true, true},
      // CopyDriverFileToSystemDir: out of date means older than the source.
      {"system", 0, 0, kNew, kOld, true, true},
      {"system", 0, 0, kOld, kNew, false, false},
      {"system", 0, 0, kNew, kNew, false, false},
      {"system", 1, 0, kNew, kMissing, true, true},
      // RefreshFileFromDriverDirEx with either time mode.
      {"driver", 2, 0, kOld, kNew, true, true},
      {"driver", 2, 1, kOld, kNew, false, false},
      {"driver", 2, 1, kNew, kOld, true, true},
      {"driver", 1, 1, kOld, kNew, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " mode " + std::to_string(c.mode) + " time mode " +
                 std::to_string(c.time_mode) + " source " + std::to_string(c.source) + " target " +
                 std::to_string(c.target));
    const std::string operation = c.operation;
    std::u16string source;
    std::u16string target;
    if (operation == "copy") {
      source = u"C:\\source.ini";
      target = u"C:\\data\\target.ini";
    } else if (operation == "system") {
      source = Join(kDriverDirectory, u"TQDXSYS.INI");
      target = u"C:\\Windows\\system32\\TQDXSYS.INI";
    } else {
      source = Join(kDriverDirectory, u"target.ini");
      target = u"C:\\data\\target.ini";
    }
    // Runs again for every row, which works because CreateFolder accepts an existing folder.
    ASSERT_TRUE(CreateFolder(u"C:\\data"));
    // Rows share their paths, and an earlier row may have left a read-only target that MakeFile
    // could not replace, so the deletion is forced. The results are ignored because a missing file
    // is normal here.
    DeleteFileForced(source.c_str());
    DeleteFileForced(target.c_str());
    if (c.source != kMissing) {
      ASSERT_TRUE(MakeFile(source, "source", c.source));
    }
    if (c.target != kMissing) {
      ASSERT_TRUE(MakeFile(target, "target", c.target));
      ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));  // replaced all the same
    }
    bool result = false;
    if (operation == "copy") {
      result = RefreshFileCopy(target.c_str(), source.c_str(), c.mode);
    } else if (operation == "system") {
      // Only the file name is passed. With no separate driver file, the source is the file of the
      // same name in the driver directory.
      result = CopyDriverFileToSystemDir(u"TQDXSYS.INI", nullptr, c.mode, context_);
    } else {
      // Without a driver file name, the source is looked up by the file name of the target, here
      // target.ini.
      result = RefreshFileFromDriverDirEx(target.c_str(), nullptr, c.mode, context_, c.time_mode);
    }
    EXPECT_EQ(result, c.result);
    // Source and target hold different texts, so the content tells whether the target was copied
    // over, left as it was or never created.
    const std::string expected = c.copied ? "source" : c.target != kMissing ? "target" : "<missing>";
    EXPECT_EQ(Content(target), expected);
    // The target was made read-only above, so this also shows that a copy does not keep the old
    // attributes.
    if (c.copied) {
      EXPECT_EQ(GetFileAttributesW(target.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    }
  }
}

TEST_F(DriverFilesTest, CopyEdgeCases) {
  ASSERT_TRUE(MakeFile(u"C:\\same.ini", "same", 2001));
  // Paths are compared without regard to case, and a file counts as up to date with itself. Going
  // by times alone, mode 0 would return false here, as it does for two files with equal times.
  EXPECT_TRUE(RefreshFileCopy(u"C:\\same.ini", u"c:\\SAME.INI", 0));  // the same file
  EXPECT_FALSE(RefreshFileCopy(u"same.ini", u"C:\\same.ini", 0));    // not drive-qualified
  EXPECT_FALSE(RefreshFileCopy(u"", u"C:\\same.ini", 0));
  // A target without a drive goes to the system directory, named by the
  // driver file when one is given.
  ASSERT_TRUE(MakeFile(Join(kDriverDirectory, u"OTHER.INI"), "other", 2001));
  // Mode 1 copies only when the target is missing, so this needs a system directory without
  // TQDXSYS.INI.
  EXPECT_TRUE(RefreshFileFromDriverDir(u"TQDXSYS.INI", u"OTHER.INI", 1, context_));
  EXPECT_EQ(Content(u"C:\\Windows\\system32\\TQDXSYS.INI"), "other");
}

// ---------------------------------------------------------------- data root

TEST_F(DriverFilesTest, DataRootIsCreatedHiddenOwnedByAdministratorsAndOpen) {
  ASSERT_TRUE(CreateDataRootFolder(printer_));
  const DWORD attributes = GetFileAttributesW(kDataRoot);
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  // An exact comparison, so no attribute besides these two may be set.
  EXPECT_EQ(attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ReadSecurity(kDataRoot), kOpenSecurity);

  // The files inside get the descriptors from ApplyDataRootSecurity.
  ASSERT_TRUE(MakeFile(u"C:\\_tqdx\\tqdxcfg.ini", "ini"));
  ASSERT_TRUE(CreateDataRootFolder(printer_));  // the folder only
  // The inheritable entry of the folder does not reach this file by itself; it keeps the baseline
  // until ApplyDataRootSecurity runs.
  EXPECT_EQ(ReadSecurity(u"C:\\_tqdx\\tqdxcfg.ini"), default_security_);
  ASSERT_TRUE(ApplyDataRootSecurity(context_));
  EXPECT_EQ(ReadSecurity(u"C:\\_tqdx\\tqdxcfg.ini"), kOpenSecurity);
  // Succeeds on a data root that already exists and is secured.
  EXPECT_TRUE(CreateContextDataRoot(context_));

  // Sub-folders are not the driver's own files: they stay, and so does the
  // folder that holds them.
  ASSERT_TRUE(CreateFolder(u"C:\\_tqdx\\tqdx"));
  // False does not mean that nothing happened: the driver's file is deleted first, and then the
  // folder cannot be removed because the sub-folder is still in it.
  EXPECT_FALSE(RemoveDefaultDataRoot());
  EXPECT_FALSE(Exists(u"C:\\_tqdx\\tqdxcfg.ini"));
  ASSERT_TRUE(RemoveDirectoryW(u"C:\\_tqdx\\tqdx"));
  ASSERT_TRUE(RemoveDefaultDataRoot());
  EXPECT_FALSE(Exists(kDataRoot));
  EXPECT_FALSE(RemoveDefaultDataRoot());  // nothing to list any more
}

TEST_F(DriverFilesTest, SecuritySettersReportFailures) {
  EXPECT_FALSE(ApplyOpenDacl(u"C:\\missing", 0));
  EXPECT_FALSE(SetAdminOwner(u"C:\\missing", kSecureFolderOnly));
  EXPECT_FALSE(ApplyDataRootSecurity(context_));  // no data root yet

  // Made with CreateFolder and not CreateDataRootFolder, so the folder still has the baseline
  // descriptor that the checks below compare with.
  ASSERT_TRUE(CreateFolder(kDataRoot));
  ASSERT_TRUE(MakeFile(u"C:\\_tqdx\\tqdxcfg.ini", "ini"));
  // A user who is not an administrator may not change these descriptors.
  standin::SetCallerRole(standin::CallerRole::User);
  EXPECT_FALSE(ApplyDataRootSecurity(context_));
  EXPECT_FALSE(CreateDataRootFolder(printer_));
  // A refused call must leave no partial change on the folder or on the file in it.
  EXPECT_EQ(ReadSecurity(kDataRoot), default_security_);
  EXPECT_EQ(ReadSecurity(u"C:\\_tqdx\\tqdxcfg.ini"), default_security_);

  // Running out of memory for the descriptor is a failure, and leaks nothing.
  standin::SetCallerRole(standin::CallerRole::Administrator);
  const long before = standin::LiveHeapBlocks();
  // The count is the number of allocations let through before one fails. With 0 the first fails;
  // with 1 the second fails, and the block already obtained has to be released.
  for (int successes = 0; successes < 2; ++successes) {
    standin::InjectAllocationFailure(successes, 1);
    EXPECT_EQ(BuildOpenDaclDescriptor(), nullptr);
    // Armed again because the call above has used up the single failure.
    standin::InjectAllocationFailure(successes, 1);
    EXPECT_FALSE(ApplyOpenDacl(kDataRoot, 0));
    // Switches the injection off, so that it cannot hit an allocation outside the two calls under
    // test.
    standin::InjectAllocationFailure(-1);
  }
  EXPECT_EQ(standin::LiveHeapBlocks(), before);
  EXPECT_EQ(ReadSecurity(kDataRoot), default_security_);
}

// Anyone may place entries in the data root, which is open to everyone.
// Re-securing changes the driver's own files there and nothing that was
// planted: not a link named like one of them, not a second name (hard
// link) of a file elsewhere, not a file of a name the driver never uses.
TEST_F(DriverFilesTest, ResecuringChangesOnlyTheDriversOwnFilesInTheDataRoot) {
  ASSERT_TRUE(CreateFolder(u"C:\\Victim"));
  ASSERT_TRUE(MakeFile(u"C:\\Victim\\linked.ini", "linked"));
  ASSERT_TRUE(MakeFile(u"C:\\Victim\\second.ini", "second"));
  ASSERT_TRUE(CreateFolder(kDataRoot));
  // Gives second.ini another name inside the data root, one that fits the driver's naming. Both
  // names stand for the same file with one descriptor, so securing user0001.qst would change the
  // file in C:\Victim.
  ASSERT_EQ(link(HostPath(u"C:\\Victim\\second.ini").c_str(), (HostPath(kDataRoot) + "/user0001.qst").c_str()), 0);
  Link(u"C:\\_tqdx\\QV00C170.ini", u"C:\\Victim\\linked.ini");
  struct Case {
    const char16_t* path;  // where the check reads
    const char* content;   // a file made in the data root, or null for a planted entry
    bool secured;
  };
  // The rows also cover the limits of the name check: user0000.QST counts despite its upper-case
  // extension, notes.ini is foreign although .ini is an extension the driver uses, and qsd is
  // foreign because it is a bare name without a dot.
  const Case cases[] = {
      {u"C:\\_tqdx\\tqdxcfg.ini", "settings", true},
      {u"C:\\_tqdx\\QV00C171.ini", "bidi", true},
      {u"C:\\_tqdx\\QV00C172.txt", "text", true},
      {u"C:\\_tqdx\\user0000.QST", "user", true},
      {u"C:\\_tqdx\\Preset1.qsd", "preset", true},
      {u"C:\\_tqdx\\quality.qsq", "quality", true},
      {u"C:\\_tqdx\\quality.qsr", "stamp", true},
      {u"C:\\_tqdx\\user0000.lst", "list", true},
      {u"C:\\_tqdx\\foreign.dll", "foreign", false},
      {u"C:\\_tqdx\\notes.ini", "foreign", false},
      {u"C:\\_tqdx\\qsd", "foreign", false},
      {u"C:\\Victim\\linked.ini", nullptr, false},  // reached through the link QV00C170.ini
      {u"C:\\Victim\\second.ini", nullptr, false},  // the other name of user0001.qst
  };
  for (const Case& c : cases) {
    // Planted entries already exist, and their paths name the victim files, so making them here
    // would replace the content checked at the end.
    if (c.content != nullptr) {
      ASSERT_TRUE(MakeFile(c.path, c.content));
    }
  }
  // Passing over planted and foreign entries is not an error, so the call still reports success.
  EXPECT_TRUE(ApplyDataRootSecurity(context_));
  EXPECT_EQ(ReadSecurity(kDataRoot), kOpenSecurity);
  for (const Case& c : cases) {
    const std::u16string path = c.path;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    // For the planted entries the path is that of the victim, where a change made through either
    // link would show.
    EXPECT_EQ(ReadSecurity(path), c.secured ? kOpenSecurity : default_security_);
  }
  EXPECT_TRUE(LinkExists(u"C:\\_tqdx\\QV00C170.ini"));
  EXPECT_EQ(Content(u"C:\\Victim\\linked.ini"), "linked");
  EXPECT_EQ(Content(u"C:\\Victim\\second.ini"), "second");

  // A file of a driver's name that has a second name is secured once it is
  // the only one.
  ASSERT_TRUE(DeleteFileW(u"C:\\Victim\\second.ini"));
  EXPECT_TRUE(ApplyDataRootSecurity(context_));
  EXPECT_EQ(ReadSecurity(u"C:\\_tqdx\\user0001.qst"), kOpenSecurity);
}

TEST_F(DriverFilesTest, FolderLinkInsideTheDataRootIsNeitherFollowedNorDeletedNorResecured) {
  ASSERT_TRUE(CreateFolder(u"C:\\Victim"));
  ASSERT_TRUE(MakeFile(u"C:\\Victim\\keep.ini", "keep"));
  ASSERT_TRUE(CreateFolder(kDataRoot));
  ASSERT_TRUE(MakeFile(u"C:\\_tqdx\\tqdxcfg.ini", "own"));
  ASSERT_TRUE(CreateFolder(u"C:\\_tqdx\\sub"));
  ASSERT_TRUE(MakeFile(u"C:\\_tqdx\\sub\\inner.ini", "inner"));
  // A link to a whole folder, next to the real sub-folder sub, so that both ways of descending out
  // of the data root are covered.
  Link(u"C:\\_tqdx\\victim", u"C:\\Victim");

  EXPECT_TRUE(ApplyDataRootSecurity(context_));
  EXPECT_EQ(ReadSecurity(u"C:\\_tqdx\\tqdxcfg.ini"), kOpenSecurity);
  EXPECT_EQ(ReadSecurity(u"C:\\Victim"), default_security_);
  EXPECT_EQ(ReadSecurity(u"C:\\Victim\\keep.ini"), default_security_);
  // A real sub-folder is left alone as well: securing covers the data root and the driver's files
  // directly in it.
  EXPECT_EQ(ReadSecurity(u"C:\\_tqdx\\sub"), default_security_);

  // Only the driver's own files go; the removal then fails on what is left.
  EXPECT_FALSE(RemoveDefaultDataRoot());
  EXPECT_FALSE(Exists(u"C:\\_tqdx\\tqdxcfg.ini"));
  EXPECT_TRUE(LinkExists(u"C:\\_tqdx\\victim"));
  EXPECT_EQ(Content(u"C:\\Victim\\keep.ini"), "keep");
  // The removal does not descend into sub-folders, so the file inside survives with its content.
  EXPECT_EQ(Content(u"C:\\_tqdx\\sub\\inner.ini"), "inner");
}

TEST_F(DriverFilesTest, FileLinksAndALinkedDataRootAreLeftAlone) {
  ASSERT_TRUE(CreateFolder(u"C:\\Victim"));
  ASSERT_TRUE(MakeFile(u"C:\\Victim\\keep.ini", "keep"));
  ASSERT_TRUE(CreateFolder(kDataRoot));
  ASSERT_TRUE(MakeFile(u"C:\\_tqdx\\tqdxcfg.ini", "own"));
  Link(u"C:\\_tqdx\\linked.ini", u"C:\\Victim\\keep.ini");
  // The checks below need links to be reported as reparse points. Skipping leaves the test body at
  // once, so the part about a linked data root does not run either.
  if ((GetFileAttributesW(u"C:\\_tqdx\\linked.ini") & kReparsePoint) == 0) {
    GTEST_SKIP() << "the file family does not report links as reparse points";
  }
  EXPECT_TRUE(ApplyDataRootSecurity(context_));
  EXPECT_EQ(ReadSecurity(u"C:\\_tqdx\\tqdxcfg.ini"), kOpenSecurity);
  EXPECT_EQ(ReadSecurity(u"C:\\Victim\\keep.ini"), default_security_);
  // The link stays in the folder, which is therefore not empty and cannot be removed.
  EXPECT_FALSE(RemoveDefaultDataRoot());
  EXPECT_TRUE(LinkExists(u"C:\\_tqdx\\linked.ini"));
  EXPECT_EQ(Content(u"C:\\Victim\\keep.ini"), "keep");

  // A data root that is itself a link is neither secured nor emptied.
  ASSERT_EQ(unlink(HostPath(u"C:\\_tqdx\\linked.ini").c_str()), 0);
  ASSERT_TRUE(RemoveDirectoryW(kDataRoot));
  Link(kDataRoot, u"C:\\Victim");
  EXPECT_FALSE(ApplyDataRootSecurity(context_));
  // An existing entry of the right name is not enough: a link in place of the folder counts as
  // failure, and its target keeps its descriptor.
  EXPECT_FALSE(CreateDataRootFolder(printer_));
  EXPECT_FALSE(RemoveDefaultDataRoot());
  EXPECT_EQ(ReadSecurity(u"C:\\Victim"), default_security_);
  EXPECT_EQ(ReadSecurity(u"C:\\Victim\\keep.ini"), default_security_);
  // Shows that the refused removal did not empty the folder behind the link.
  EXPECT_EQ(Content(u"C:\\Victim\\keep.ini"), "keep");
}

}  // namespace

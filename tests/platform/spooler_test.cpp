// The stand-in spooler: information blocks and their two-call size
// pattern, handle rights by caller role, printer data codes and bytes,
// printer data shared between processes, and printer and driver errors.
#include "platform/spooler/spooler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/file_stamp.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

using standin::CallerRole;

// SetUp installs this driver before each test, and Add uses it when the caller names no other.
// Tests that need an unknown driver therefore have to pass a different name.
constexpr char16_t kDriver[] = u"Test Driver 100";
// The folder of the x64 environment without a trailing backslash. Driver files are expected one
// level deeper, in the folder "3" named after the driver's cVersion.
constexpr char16_t kDriverDir[] = u"C:\\Windows\\system32\\spool\\drivers\\x64";

// Copies the text, so comparisons look at characters rather than addresses, and the result stays
// valid after the information block it came from is gone.
std::u16string Str(const char16_t* text) { return std::u16string(standin::WideView(text)); }

// Each test begins with one installed driver and no printers. The helpers take names by value
// because the spooler calls want pointers to writable text, and the local copy gives them one
// without a cast at each call.
class SpoolerTest : public tqdx::test::MachineRootTest {
 protected:
  // The base class has to prepare the machine root first, since the driver record is written under
  // it. If InstallDriver fails an assertion here, gtest skips the test body.
  void SetUp() override {
    MachineRootTest::SetUp();
    InstallDriver(kDriver);
  }

  // Gives the driver, data, config and help files as bare names, so that the driver test can check
  // how the spooler turns them into full paths. The version set here, 3, is also the name of the
  // folder those paths end in.
  static void InstallDriver(std::u16string name) {
    std::u16string env = u"Windows x64";
    std::u16string driver = u"tgr.dll";
    std::u16string data = u"T100.TDD";
    std::u16string config = u"tui.dll";
    std::u16string help = u"T.CHM";
    // The explicit length is needed because the list contains zeros, at which the plain
    // constructor would stop. The three names take 9 + 6 + 15 = 30 units with their terminators,
    // the empty string that ends the list makes 31, and the literal's own terminator makes 32.
    std::u16string dependents(u"texc.dll\0t.ini\0C:\\Other\\x.dat\0\0", 32);
    std::u16string datatype = u"RAW";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name.data();
    info.pEnvironment = env.data();
    info.pDriverPath = driver.data();
    info.pDataFile = data.data();
    info.pConfigFile = config.data();
    info.pHelpFile = help.data();
    info.pDependentFiles = dependents.data();
    info.pDefaultDataType = datatype.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  }

  // Adds a printer; null with the last error on failure.
  static HANDLE Add(std::u16string name, std::u16string driver = kDriver, const DEVMODEW* devmode = nullptr) {
    std::u16string port = u"LPT1:";
    std::u16string comment = u"second floor";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pComment = comment.data();
    // The structure has no const pointer for the DEVMODE, so the cast is needed to pass the
    // caller's read-only one. A null devmode adds the printer without one.
    info.pDevMode = const_cast<DEVMODEW*>(devmode);
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  }

  // Leaves the printer in place without an open handle, so a test can then open it with exactly
  // the access it wants to examine. A failed assertion ends this helper but not the calling test.
  static void AddAndClose(const std::u16string& name) {
    HANDLE printer = Add(name);
    ASSERT_NE(printer, nullptr) << GetLastError();
    ASSERT_TRUE(ClosePrinter(printer));
  }

  // Opens a printer; null with the last error on failure.
  static HANDLE Open(std::u16string name, ACCESS_MASK access) {
    // The requested access travels in the defaults; data type and DEVMODE are left null. What the
    // returned handle may do later depends on this mask.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE printer = nullptr;
    return OpenPrinterW(name.data(), &printer, &defaults) ? printer : nullptr;
  }

  // Returns the error code itself, as SetPrinterDataW does, and not a flag with a last error. An
  // empty vector is passed as size 0, possibly with a null pointer, which stores a value without
  // bytes.
  static DWORD SetData(HANDLE printer, std::u16string name, DWORD type, const std::vector<uint8_t>& data) {
    return SetPrinterDataW(printer, name.data(), type, const_cast<LPBYTE>(data.data()),
                           static_cast<DWORD>(data.size()));
  }

  // Stores the four bytes of the value in memory order, so 3 is read back as the bytes 3, 0, 0, 0.
  static DWORD SetDword(HANDLE printer, std::u16string name, DWORD value) {
    return SetPrinterDataW(printer, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
  }
};

// Every pointer of an information block must point inside the block.
bool Inside(const void* pointer, const std::vector<uint8_t>& block, size_t size) {
  auto p = reinterpret_cast<uintptr_t>(pointer);
  auto base = reinterpret_cast<uintptr_t>(block.data());
  // Compares addresses as integers, because ordering pointers of unrelated objects is unspecified.
  // The end may touch the end of the block: in a block of 100 bytes, 10 bytes at offset 90 are
  // inside, while at offset 91 they are not.
  return p >= base && p + size <= base + block.size();
}
// Counts the terminator as part of the text and converts units to bytes, so "RAW" needs (3 + 1) *
// 2 = 8 bytes within the block. A null pointer counts as outside, which lets callers check for
// null and range at once.
bool Inside(const char16_t* text, const std::vector<uint8_t>& block) {
  return text != nullptr && Inside(text, block, (standin::WideLength(text) + 1) * 2);
}

// Runs the same steps for each level: ask for the size, try one byte less, then use exactly the
// size given. One printer with an extended DEVMODE serves all levels, though its bytes are checked
// at level 2 alone.
TEST_F(SpoolerTest, GetPrinterFollowsTheTwoCallPatternAndKeepsItsDataInsideTheBlock) {
  // A DEVMODE with a private part: the whole dmSize + dmDriverExtra travels.
  std::vector<uint8_t> devmode_bytes(sizeof(DEVMODEW) + 36);
  // The pattern gives neighbouring bytes different values and repeats only after 256 bytes, so a
  // shifted or cut copy shows up in the later memcmp. The cast wraps the product: index 37 gives
  // 259, stored as 3.
  for (size_t i = 0; i < devmode_bytes.size(); ++i) devmode_bytes[i] = static_cast<uint8_t>(i * 7);
  // The header is copied out, given true sizes and copied back. The other public fields keep the
  // byte pattern, so the test also notices if the spooler normalises one of them. Without this
  // step the pattern would stand in dmSize and dmDriverExtra as well.
  DEVMODEW header{};
  std::memcpy(&header, devmode_bytes.data(), sizeof header);
  header.dmSize = sizeof(DEVMODEW);
  header.dmDriverExtra = 36;
  std::memcpy(devmode_bytes.data(), &header, sizeof header);
  HANDLE printer = Add(u"Block Printer", kDriver, reinterpret_cast<const DEVMODEW*>(devmode_bytes.data()));
  ASSERT_NE(printer, nullptr) << GetLastError();

  struct Case {
    DWORD level;
    size_t struct_size;
  };
  for (Case c :
       {Case{1, sizeof(PRINTER_INFO_1W)}, Case{2, sizeof(PRINTER_INFO_2W)}, Case{4, sizeof(PRINTER_INFO_4W)}}) {
    SCOPED_TRACE(c.level);
    DWORD needed = 0;
    // Clears the last error, so that the code checked after the failing call can't be left over
    // from an earlier one.
    SetLastError(0);
    ASSERT_FALSE(GetPrinterW(printer, c.level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The strings follow the structure in the same block, so the size must exceed the structure
    // alone.
    ASSERT_GT(needed, c.struct_size);
    // One byte less than needed is the tightest failing case. The fill value makes a partial write
    // visible, and the repeated size in `again` shows that a failed call still reports what it
    // needs.
    std::vector<uint8_t> short_block(needed - 1, 0xAB);
    DWORD again = 0;
    EXPECT_FALSE(GetPrinterW(printer, c.level, short_block.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);
    EXPECT_EQ(short_block, std::vector<uint8_t>(needed - 1, 0xAB)) << "a short buffer must stay untouched";

    // The block has exactly the size reported, with no slack, so a size that was computed too
    // small would make this call fail.
    std::vector<uint8_t> block(needed);
    ASSERT_TRUE(GetPrinterW(printer, c.level, block.data(), needed, &again)) << GetLastError();
    if (c.level == 1) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(block.data());
      EXPECT_TRUE(Inside(info->pName, block));
      EXPECT_EQ(Str(info->pName), u"Block Printer");
      // The description joins the printer name and the driver name with commas. The last comma
      // stays although nothing follows it.
      EXPECT_EQ(Str(info->pDescription), u"Block Printer,Test Driver 100,");
      EXPECT_EQ(Str(info->pComment), u"second floor");
    } else if (c.level == 2) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
      EXPECT_EQ(info->pServerName, nullptr);
      // Add leaves several of these fields null, such as the share name and the location, yet each
      // must come back as a pointer to text inside the block. The server name, checked above, is
      // the one text that stays null.
      for (const char16_t* text :
           {info->pPrinterName, info->pShareName, info->pPortName, info->pDriverName, info->pComment, info->pLocation,
            info->pSepFile, info->pPrintProcessor, info->pDatatype, info->pParameters}) {
        EXPECT_TRUE(Inside(text, block));
      }
      EXPECT_EQ(Str(info->pPrinterName), u"Block Printer");
      EXPECT_EQ(Str(info->pPortName), u"LPT1:");
      EXPECT_EQ(Str(info->pDriverName), kDriver);
      // Add sets neither a print processor nor a data type, so these two values are defaults
      // supplied by the spooler.
      EXPECT_EQ(Str(info->pPrintProcessor), u"winprint");
      EXPECT_EQ(Str(info->pDatatype), u"RAW");
      // Masking with the expected bit leaves the spooler free to report further attributes besides
      // it.
      EXPECT_EQ(info->Attributes & PRINTER_ATTRIBUTE_LOCAL, PRINTER_ATTRIBUTE_LOCAL);
      // The range covers the private bytes as well as the public structure. It has to be asserted
      // before the memcmp below, which reads that many bytes through the pointer.
      ASSERT_TRUE(Inside(info->pDevMode, block, devmode_bytes.size()));
      // Texts in the same block need only two-byte alignment, so a DEVMODE placed directly after
      // one could start at an address its DWORD fields can't use. The check is on the address
      // itself, not on the offset in the block.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(info->pDevMode) % 4, 0u);
      EXPECT_EQ(std::memcmp(info->pDevMode, devmode_bytes.data(), devmode_bytes.size()), 0);
    } else {
      const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
      EXPECT_EQ(Str(info->pPrinterName), u"Block Printer");
      EXPECT_TRUE(Inside(info->pPrinterName, block));
      EXPECT_EQ(info->Attributes & PRINTER_ATTRIBUTE_LOCAL, PRINTER_ATTRIBUTE_LOCAL);
    }
  }
  DWORD needed = 0;
  // The level is judged before the buffer: with no buffer at all the answer is still the invalid
  // level and not a request for more space.
  EXPECT_FALSE(GetPrinterW(printer, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_TRUE(ClosePrinter(printer));
}

// The printer is opened by a lower-case name and with use access, which is enough to read its
// driver.
TEST_F(SpoolerTest, GetPrinterDriverAnswersTheEmptyCallAndGivesFullPathsInTheDriverDirectory) {
  AddAndClose(u"Driver Printer");
  HANDLE printer = Open(u"driver printer", PRINTER_ACCESS_USE);
  ASSERT_NE(printer, nullptr) << GetLastError();
  const std::u16string version_dir = std::u16string(kDriverDir) + u"\\3\\";
  // Level 2 has no help file, default data type or dependent files, so those are looked at for
  // level 3 alone.
  for (DWORD level : {2u, 3u}) {
    SCOPED_TRACE(level);
    DWORD needed = 0;
    SetLastError(0);
    ASSERT_FALSE(GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed));
    ASSERT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(needed, sizeof(DRIVER_INFO_2W));
    std::vector<uint8_t> block(needed);
    DWORD again = 0;
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, level, block.data(), needed, &again)) << GetLastError();
    EXPECT_EQ(again, needed);
    // One cast serves both levels because the fields of DRIVER_INFO_2W are the first fields of
    // DRIVER_INFO_3W in the same order. For level 2 the fields after pConfigFile lie beyond the
    // structure and must not be read.
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
    EXPECT_EQ(info->cVersion, 3u);
    EXPECT_EQ(Str(info->pName), kDriver);
    EXPECT_EQ(Str(info->pEnvironment), u"Windows x64");
    EXPECT_EQ(Str(info->pDriverPath), version_dir + u"tgr.dll");
    EXPECT_EQ(Str(info->pDataFile), version_dir + u"T100.TDD");
    EXPECT_EQ(Str(info->pConfigFile), version_dir + u"tui.dll");
    for (const char16_t* text :
         {info->pName, info->pEnvironment, info->pDriverPath, info->pDataFile, info->pConfigFile}) {
      EXPECT_TRUE(Inside(text, block));
    }
    if (level == 3) {
      EXPECT_EQ(Str(info->pHelpFile), version_dir + u"T.CHM");
      EXPECT_EQ(Str(info->pDefaultDataType), u"RAW");
      std::vector<std::u16string> dependents;
      // Each step skips a name and its terminator; landing on a zero means the empty string that
      // closes the list. Every item is checked to lie inside the block before it is copied.
      for (const char16_t* item = info->pDependentFiles; *item != 0; item += standin::WideLength(item) + 1) {
        ASSERT_TRUE(Inside(item, block));
        dependents.push_back(Str(item));
      }
      // Bare names land in the version folder; a full path stays as given.
      EXPECT_EQ(dependents,
                (std::vector<std::u16string>{version_dir + u"texc.dll", version_dir + u"t.ini", u"C:\\Other\\x.dat"}));
    }
  }
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, 4, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  // Two different failures are told apart here: an environment name the spooler doesn't know, and
  // a known one for which this driver has no installation. The null environment used above found
  // the x64 driver.
  std::u16string unknown_env = u"Windows 95";
  EXPECT_FALSE(GetPrinterDriverW(printer, unknown_env.data(), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
  std::u16string x86 = u"Windows NT x86";
  EXPECT_FALSE(GetPrinterDriverW(printer, x86.data(), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER) << "no x86 driver was installed";
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerTest, DriverDirectoryIsTheEnvironmentFolderWithTheTwoCallPattern) {
  DWORD needed = 0;
  ASSERT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  ASSERT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The size is in bytes and includes the terminator. The path has 37 characters, so (37 + 1) * 2
  // = 76 bytes are needed.
  EXPECT_EQ(needed, (std::u16string_view(kDriverDir).size() + 1) * 2);
  // The buffer holds UTF-16 units, half as many as the reported bytes, so 76 bytes become 38
  // units. The call below can use `needed` for both input and output because the input is passed
  // by value.
  std::vector<char16_t> buffer(needed / 2);
  ASSERT_TRUE(
      GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed));
  EXPECT_EQ(std::u16string(buffer.data()), kDriverDir);

  // The spelling differs from the usual one in case alone, which shows that environment names are
  // compared without regard to case. The folder name W32X86 is not derived from the text given.
  std::u16string x86 = u"windows nt X86";
  // This call skips the size query and offers a buffer larger than the path, which is also
  // accepted. The size passed is in bytes, so the units are doubled.
  buffer.resize(MAX_PATH);
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, x86.data(), 1, reinterpret_cast<LPBYTE>(buffer.data()),
                                         static_cast<DWORD>(buffer.size() * 2), &needed));
  EXPECT_EQ(std::u16string(buffer.data()), u"C:\\Windows\\system32\\spool\\drivers\\W32X86");
  std::u16string unknown = u"Plan 9";
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, unknown.data(), 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerTest, OpenPrinterGrantsRightsByCallerRole) {
  // The printer is added before the loop switches roles, because a user isn't allowed to add one.
  AddAndClose(u"Shared Printer");
  // One row describes an attempt to open the printer and what the resulting handle may change. If
  // the open is expected to fail, set_data_error has no meaning and is left 0.
  struct Case {
    CallerRole role;
    ACCESS_MASK requested;  // 0: no access in the defaults
    bool null_defaults;
    DWORD open_error;      // ERROR_SUCCESS: the open succeeds
    DWORD set_data_error;  // what SetPrinterDataW answers on the handle
  };
  // Asking for no access, with or without defaults, gives a handle that can't write, even to an
  // administrator. Administer access has to be requested explicitly, and a user who requests it
  // gets no handle at all instead of one with fewer rights.
  const Case cases[] = {
      {CallerRole::Administrator, 0, true, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {CallerRole::Administrator, 0, false, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {CallerRole::Administrator, PRINTER_ACCESS_USE, false, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {CallerRole::Administrator, PRINTER_ACCESS_ADMINISTER, false, ERROR_SUCCESS, ERROR_SUCCESS},
      {CallerRole::Administrator, PRINTER_ALL_ACCESS, false, ERROR_SUCCESS, ERROR_SUCCESS},
      {CallerRole::User, 0, true, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {CallerRole::User, 0, false, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {CallerRole::User, PRINTER_ACCESS_USE, false, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {CallerRole::User, PRINTER_ACCESS_ADMINISTER, false, ERROR_ACCESS_DENIED, 0},
      {CallerRole::User, PRINTER_ALL_ACCESS, false, ERROR_ACCESS_DENIED, 0},
      {CallerRole::User, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER, false, ERROR_ACCESS_DENIED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "role " << static_cast<int>(c.role) << " access 0x" << std::hex << c.requested
                                    << (c.null_defaults ? " (no defaults)" : ""));
    standin::SetCallerRole(c.role);
    std::u16string name = u"shared printer";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, c.requested};
    // Starts from a value that isn't null, so the later check proves that a failed open clears the
    // caller's handle.
    HANDLE printer = reinterpret_cast<HANDLE>(1);
    SetLastError(0);
    BOOL opened = OpenPrinterW(name.data(), &printer, c.null_defaults ? nullptr : &defaults);
    if (c.open_error != ERROR_SUCCESS) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(GetLastError(), c.open_error);
      EXPECT_EQ(printer, nullptr);
      continue;
    }
    ASSERT_TRUE(opened) << GetLastError();
    EXPECT_EQ(SetDword(printer, u"Probe", 1), c.set_data_error);
    // The value doesn't exist, which reveals the order of checks: a handle without rights is told
    // so and doesn't learn whether the name exists, while a handle with rights gets the
    // missing-value error.
    EXPECT_EQ(DeletePrinterDataW(printer, std::u16string(u"Absent").data()),
              c.set_data_error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    // Reading is open to every handle.
    DWORD needed = 0;
    // The exact answer depends on earlier rows: "Probe" is missing until the first row with
    // administer access writes it, and from then on the empty buffer is too small. So the check is
    // just that access isn't denied.
    EXPECT_NE(GetPrinterDataW(printer, std::u16string(u"Probe").data(), nullptr, nullptr, 0, &needed),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ClosePrinter(printer));
  }
}

TEST_F(SpoolerTest, ChangesNeedAdministerAccessAndAdministrators) {
  AddAndClose(u"Guarded");
  HANDLE use = Open(u"Guarded", PRINTER_ACCESS_USE);
  ASSERT_NE(use, nullptr);
  std::vector<uint8_t> block(4096);
  DWORD needed = 0;
  // Reading the full record works with use access. Handing the same block back unchanged to
  // SetPrinterW leaves the missing right as the reason for the refusal, because the content is
  // valid.
  ASSERT_TRUE(GetPrinterW(use, 2, block.data(), static_cast<DWORD>(block.size()), &needed));
  EXPECT_FALSE(SetPrinterW(use, 2, block.data(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(SetPrinterW(use, 0, nullptr, 0)) << "level 0 command 0 does nothing and always succeeds";
  EXPECT_FALSE(DeletePrinter(use));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ClosePrinter(use));

  standin::SetCallerRole(CallerRole::User);
  EXPECT_EQ(Add(u"Not Mine"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The driver is still used by the printer above, yet the answer is the access error, so rights
  // are checked before use. An administrator gets ERROR_PRINTER_DRIVER_IN_USE in the same
  // situation, as AddAndDeletePrinterReportTheirErrors shows.
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, std::u16string(kDriver).data()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The handle has full access here, so the failures at the end come from the content of the request
// and not from rights.
TEST_F(SpoolerTest, SetPrinterLevelTwoUpdatesTheRecordAndStoresTheDevmodeAsGiven) {
  AddAndClose(u"Editable");
  HANDLE printer = Open(u"Editable", PRINTER_ALL_ACCESS);
  ASSERT_NE(printer, nullptr);
  // The eight private bytes keep the fill value 0x5A, while the header copied over the front is
  // zero apart from its version and sizes. The private part can thus be told apart from bytes that
  // were merely cleared.
  std::vector<uint8_t> devmode(sizeof(DEVMODEW) + 8, 0x5A);
  DEVMODEW header{};
  header.dmSpecVersion = DM_SPECVERSION;
  header.dmSize = sizeof(DEVMODEW);
  header.dmDriverExtra = 8;
  std::memcpy(devmode.data(), &header, sizeof header);
  std::u16string port = u"IP_10.1.1.1";
  std::u16string comment = u"new comment";
  // Zeroing the structure leaves the driver name and the other texts null. For a level 2 change
  // this means "keep the stored value", so a caller can set a few fields without reading the
  // record first.
  PRINTER_INFO_2W info{};
  info.pPortName = port.data();
  info.pComment = comment.data();
  info.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
  info.Priority = 5;
  ASSERT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();

  std::vector<uint8_t> block(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 2, block.data(), static_cast<DWORD>(block.size()), &needed));
  const auto* stored = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  EXPECT_EQ(Str(stored->pPortName), port);
  EXPECT_EQ(Str(stored->pComment), comment);
  EXPECT_EQ(Str(stored->pDriverName), kDriver) << "a null field is left as it was";
  // The whole value is compared, not just single bits, because the attributes given replace the
  // stored ones.
  EXPECT_EQ(stored->Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  EXPECT_EQ(stored->Priority, 5u);
  ASSERT_NE(stored->pDevMode, nullptr);
  EXPECT_EQ(std::memcmp(stored->pDevMode, devmode.data(), devmode.size()), 0);

  std::u16string unknown = u"No Such Driver";
  // Reuses the request that has just succeeded and changes nothing but the driver name, so the
  // unknown driver is the sole new reason to fail.
  info.pDriverName = unknown.data();
  EXPECT_FALSE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
  // At level 0 the last argument is a command. Command 0 is accepted elsewhere in these tests,
  // while a number the spooler doesn't know has its own error.
  EXPECT_FALSE(SetPrinterW(printer, 0, nullptr, 99));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_COMMAND);
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerTest, GetPrinterDataAnswersCodesAndReturnsExactBytesAndType) {
  AddAndClose(u"Data Printer");
  HANDLE printer = Open(u"Data Printer", PRINTER_ACCESS_ADMINISTER);
  ASSERT_NE(printer, nullptr);
  // The bytes and the type of a value are independent: the spooler is expected to return both as
  // stored and not to interpret or pad the data.
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<uint8_t> data;
  };
  // The rows cover the edges of storage: an odd byte count, zeros within the data, no data at all,
  // a type outside the registry constants used in the other rows, and a value of 5000 bytes.
  const std::vector<Case> cases = {
      {u"Text", REG_SZ, {'a', 0, 'b', 0, 0, 0}},
      {u"Number", REG_DWORD, {1, 2, 3, 4}},
      {u"Odd Binary", REG_BINARY, {0, 0xFF, 0x10, 0, 7}},
      {u"Empty", REG_BINARY, {}},
      {u"Own Type", 0x12345678, {9, 8, 7}},
      {u"Long", REG_BINARY, std::vector<uint8_t>(5000, 0x42)},
  };
  // All values are written before the first is read, so a write that disturbs a value stored
  // earlier is noticed as well.
  for (const Case& c : cases) ASSERT_EQ(SetData(printer, c.name, c.type, c.data), ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.name));
    // The name in another case finds the same value.
    std::u16string name = standin::UpperCase(c.name);
    DWORD type = 0;
    DWORD needed = 0;
    // An empty value has no short buffer: its size minus one would wrap around to a huge number,
    // and a buffer of size 0 already holds it.
    if (!c.data.empty()) {
      EXPECT_EQ(GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed), ERROR_MORE_DATA);
      EXPECT_EQ(needed, c.data.size());
      std::vector<uint8_t> short_buffer(c.data.size() - 1, 0xEE);
      needed = 0;
      EXPECT_EQ(GetPrinterDataW(printer, name.data(), &type, short_buffer.data(),
                                static_cast<DWORD>(short_buffer.size()), &needed),
                ERROR_MORE_DATA);
      EXPECT_EQ(needed, c.data.size());
      EXPECT_EQ(short_buffer, std::vector<uint8_t>(c.data.size() - 1, 0xEE)) << "nothing may be copied";
    }
    // Four spare bytes hold a guard value. They check that nothing is written behind the data, and
    // they keep the index `needed` valid even for the empty value.
    std::vector<uint8_t> buffer(c.data.size() + 4, 0xEE);
    type = 0;
    ASSERT_EQ(GetPrinterDataW(printer, name.data(), &type, buffer.data(), static_cast<DWORD>(buffer.size()), &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(needed, c.data.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + needed), c.data);
    EXPECT_EQ(buffer[needed], 0xEE);
  }
  DWORD needed = 7;
  EXPECT_EQ(GetPrinterDataW(printer, std::u16string(u"Missing").data(), nullptr, nullptr, 0, &needed),
            ERROR_FILE_NOT_FOUND);
  // A second write replaces type and bytes; deleting makes it missing.
  ASSERT_EQ(SetDword(printer, u"TEXT", 77), ERROR_SUCCESS);
  // The value was first stored as six bytes of text under "Text". After the overwrite through
  // "TEXT", a four-byte buffer suffices, so nothing of the longer value remains.
  DWORD type = 0;
  DWORD value = 0;
  ASSERT_EQ(GetPrinterDataW(printer, std::u16string(u"text").data(), &type, reinterpret_cast<LPBYTE>(&value),
                            sizeof value, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(DeletePrinterDataW(printer, std::u16string(u"Text").data()), ERROR_SUCCESS);
  // A second delete reports the missing value instead of succeeding quietly, so callers can tell
  // whether something was removed.
  EXPECT_EQ(DeletePrinterDataW(printer, std::u16string(u"Text").data()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataW(printer, std::u16string(u"Text").data(), &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  // No open returned this handle, and the call must answer with an error rather than follow it as
  // a pointer.
  EXPECT_EQ(
      GetPrinterDataW(reinterpret_cast<HANDLE>(0x1234), std::u16string(u"Text").data(), &type, nullptr, 0, &needed),
      ERROR_INVALID_HANDLE);
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerTest, EnumPrinterDataSizesListsAndEnds) {
  AddAndClose(u"Enum Printer");
  HANDLE printer = Open(u"Enum Printer", PRINTER_ACCESS_ADMINISTER);
  ASSERT_NE(printer, nullptr);
  DWORD name_size = 0;
  DWORD data_size = 0;
  // Without any values even the size query at index 0 reports the end, so a caller must expect
  // that answer on the first call.
  EXPECT_EQ(EnumPrinterDataW(printer, 0, nullptr, 0, &name_size, nullptr, nullptr, 0, &data_size), ERROR_NO_MORE_ITEMS);
  ASSERT_EQ(SetDword(printer, u"A", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetData(printer, u"Longer Name", REG_BINARY, std::vector<uint8_t>(40, 3)), ERROR_SUCCESS);
  // With both buffer sizes 0 the call gives the largest name and the largest data over all values,
  // not those of index 0. Value "A" needs 4 and 4 bytes, but the results are 24 and 40, from
  // "Longer Name".
  ASSERT_EQ(EnumPrinterDataW(printer, 0, nullptr, 0, &name_size, nullptr, nullptr, 0, &data_size), ERROR_SUCCESS);
  EXPECT_EQ(name_size, sizeof(u"Longer Name"));
  EXPECT_EQ(data_size, 40u);

  std::vector<std::u16string> names;
  // The loop has no bound of its own and ends when the index passes the last value, here at index
  // 2. Buffers of the maximum sizes fit every entry, so ERROR_MORE_DATA isn't expected.
  for (DWORD index = 0;; ++index) {
    std::vector<char16_t> name(name_size / 2);
    std::vector<uint8_t> data(data_size);
    DWORD name_needed = 0;
    DWORD data_needed = 0;
    DWORD type = 0;
    DWORD result = EnumPrinterDataW(printer, index, name.data(), name_size, &name_needed, &type, data.data(), data_size,
                                    &data_needed);
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(result, ERROR_SUCCESS);
    names.emplace_back(name.data());
    // The size reported now belongs to this entry and includes the terminator: 4 bytes for "A" and
    // 24 for "Longer Name".
    EXPECT_EQ(name_needed, (names.back().size() + 1) * 2);
    EXPECT_EQ(type, index == 0 ? REG_DWORD : REG_BINARY);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"Longer Name"}));
  // Two units are too few for the name at index 1, while 64 bytes are enough for its 40 bytes of
  // data. One buffer that is too small fails the call, and both needed sizes are still reported.
  char16_t tiny[2];
  uint8_t data[64];
  DWORD name_needed = 0;
  DWORD data_needed = 0;
  EXPECT_EQ(EnumPrinterDataW(printer, 1, tiny, sizeof tiny, &name_needed, nullptr, data, sizeof data, &data_needed),
            ERROR_MORE_DATA);
  EXPECT_EQ(name_needed, sizeof(u"Longer Name"));
  EXPECT_EQ(data_needed, 40u);
  EXPECT_TRUE(ClosePrinter(printer));
}

// EnumPrinterDataExW gives every value GetPrinterDataW reads in one block,
// in stored order; a short block is sized, a key other than the printer's
// data is missing, and the block follows another process's change of the
// values at once.
TEST_F(SpoolerTest, EnumPrinterDataExGivesEveryValueInOneBlock) {
  AddAndClose(u"Block Printer");
  HANDLE printer = Open(u"Block Printer", PRINTER_ACCESS_ADMINISTER);
  ASSERT_NE(printer, nullptr);
  // The values of the block as (name, type, bytes), or the call's error.
  struct Value {
    std::u16string name;
    DWORD type;
    std::vector<uint8_t> data;
    // The member-wise comparison lets whole vectors of values be compared, including their order.
    bool operator==(const Value&) const = default;
  };
  // Does a full enumeration: size query, an attempt one byte short, then the real call. An error
  // from the size query other than ERROR_MORE_DATA is handed back as it is, and `out` is filled
  // only on success.
  const auto enumerate = [&](const char16_t* key, std::vector<Value>* out) -> DWORD {
    DWORD needed = 0;
    // Starts at 7, so the later check for 0 shows that the size query writes the count and doesn't
    // leave it alone.
    DWORD count = 7;
    DWORD result = EnumPrinterDataExW(printer, key, nullptr, 0, &needed, &count);
    // A printer without values succeeds at once with size 0, whereas one with values answers
    // ERROR_MORE_DATA. Both mean that the enumeration can go on.
    if (result != ERROR_MORE_DATA && result != ERROR_SUCCESS) return result;
    EXPECT_EQ(count, 0u);
    // The three extra bytes give the final call a buffer larger than needed, and they keep the
    // buffer from being empty when there are no values.
    std::vector<uint8_t> block(needed + 3, 0xCC);
    if (needed > 0) {
      // One byte short: sized again, nothing written.
      EXPECT_EQ(EnumPrinterDataExW(printer, key, block.data(), needed - 1, &needed, &count), ERROR_MORE_DATA);
      EXPECT_EQ(block[0], 0xCC);
    }
    result = EnumPrinterDataExW(printer, key, block.data(), static_cast<DWORD>(block.size()), &needed, &count);
    if (result != ERROR_SUCCESS) return result;
    out->clear();
    for (DWORD i = 0; i < count; ++i) {
      // The rows form an array at the start of the block, followed by the names and data they
      // point to. Copying each row out avoids relying on the alignment of a byte vector.
      PRINTER_ENUM_VALUESW row{};
      std::memcpy(&row, block.data() + i * sizeof row, sizeof row);
      // These bounds hold the names and data within the part of the block that was reported as
      // needed, not just within the larger buffer.
      EXPECT_GE(reinterpret_cast<uint8_t*>(row.pValueName), block.data());
      EXPECT_LE(row.pData + row.cbData, block.data() + needed);
      const std::u16string name(row.pValueName);
      EXPECT_EQ(row.cbValueName, (name.size() + 1) * sizeof(char16_t));
      out->push_back({name, row.dwType, std::vector<uint8_t>(row.pData, row.pData + row.cbData)});
    }
    return ERROR_SUCCESS;
  };

  std::vector<Value> values;
  ASSERT_EQ(enumerate(u"PrinterDriverData", &values), ERROR_SUCCESS);
  EXPECT_TRUE(values.empty());
  ASSERT_EQ(SetDword(printer, u"Copies", 3), ERROR_SUCCESS);
  ASSERT_EQ(SetData(printer, u"Odd Sized", REG_BINARY, {1, 2, 3, 4, 5}), ERROR_SUCCESS);
  ASSERT_EQ(SetData(printer, u"Empty", REG_BINARY, {}), ERROR_SUCCESS);
  ASSERT_EQ(SetData(printer, u"Text", REG_SZ, {'a', 0, 0, 0}), ERROR_SUCCESS);
  // The order is that of the writes, which is not alphabetical: "Odd Sized" comes before "Empty".
  // The empty value is listed like the others, with no bytes.
  const std::vector<Value> expected = {{u"Copies", REG_DWORD, {3, 0, 0, 0}},
                                       {u"Odd Sized", REG_BINARY, {1, 2, 3, 4, 5}},
                                       {u"Empty", REG_BINARY, {}},
                                       {u"Text", REG_SZ, {'a', 0, 0, 0}}};
  for (const char16_t* key : {u"PrinterDriverData", u"printerdriverdata"}) {
    ASSERT_EQ(enumerate(key, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, expected);
  }
  // Reads each enumerated value again by name, so the two ways of reading are held to the same
  // type and bytes. The extra byte gives the empty value a real buffer.
  for (const Value& value : values) {
    std::vector<uint8_t> data(value.data.size() + 1);
    DWORD type = 0;
    DWORD needed = 0;
    ASSERT_EQ(GetPrinterDataW(printer, std::u16string(value.name).data(), &type, data.data(),
                              static_cast<DWORD>(data.size()), &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(type, value.type);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + needed), value.data);
  }

  // Another process changes and adds values: the next block has them.
  ASSERT_EQ(tqdx::test::RunPeer("spooler-set-dwords \"Block Printer\" Copies 1"), 0);
  ASSERT_EQ(enumerate(u"PrinterDriverData", &values), ERROR_SUCCESS);
  // The other process was told to write one value with the prefix "Copies", and it appends the
  // index to the prefix. The result is a fifth value, "Copies0", placed last, while "Copies" stays
  // a separate value.
  ASSERT_EQ(values.size(), expected.size() + 1);
  EXPECT_EQ(values.back(), (Value{u"Copies0", REG_DWORD, {0, 0, 0, 0}}));

  struct Refused {
    const char16_t* key;
    HANDLE handle;
    DWORD error;
  };
  // A key that is well formed but isn't the printer's data is missing, and a subkey of it is
  // missing too. An empty or null key is an invalid argument instead, and an unknown handle has
  // its own error.
  const Refused refused[] = {
      {u"PrinterDriverData\\Sub", printer, ERROR_FILE_NOT_FOUND},
      {u"Other", printer, ERROR_FILE_NOT_FOUND},
      {u"", printer, ERROR_INVALID_PARAMETER},
      {nullptr, printer, ERROR_INVALID_PARAMETER},
      {u"PrinterDriverData", reinterpret_cast<HANDLE>(0x1234), ERROR_INVALID_HANDLE},
  };
  for (const Refused& r : refused) {
    DWORD needed = 5;
    DWORD count = 5;
    EXPECT_EQ(EnumPrinterDataExW(r.handle, r.key, nullptr, 0, &needed, &count), r.error);
  }
  DWORD needed = 0;
  DWORD count = 0;
  uint8_t byte = 0;
  // A size of 1 without a block contradicts itself and is refused, unlike the size query, which
  // passes null with 0. The place for the needed size is required even when a block is given.
  EXPECT_EQ(EnumPrinterDataExW(printer, u"PrinterDriverData", nullptr, 1, &needed, &count), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(EnumPrinterDataExW(printer, u"PrinterDriverData", &byte, 1, nullptr, &count), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerTest, PrinterDataIsSharedWithAnotherProcess) {
  AddAndClose(u"PeerPrinter");
  HANDLE printer = Open(u"PeerPrinter", PRINTER_ACCESS_ADMINISTER);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(SetDword(printer, u"FromTest", 4242), ERROR_SUCCESS);
  // The name is given in lower case on purpose, since the lookup must ignore case in the other
  // process too. Exit code 0 means the value was found as expected, and the next line shows that a
  // missing one gives 2.
  EXPECT_EQ(tqdx::test::RunPeer("spooler-expect-dword PeerPrinter fromtest 4242"), 0);
  EXPECT_EQ(tqdx::test::RunPeer("spooler-expect-dword PeerPrinter Missing 0"), 2);
  // The other process writes FromPeer0, FromPeer1 and FromPeer2, each holding its own index. That
  // is why the read below expects 2 under the last name.
  ASSERT_EQ(tqdx::test::RunPeer("spooler-set-dwords PeerPrinter FromPeer 3"), 0);
  // The open handle sees the other process's values at once.
  DWORD value = 0;
  DWORD needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer, std::u16string(u"FromPeer2").data(), nullptr, reinterpret_cast<LPBYTE>(&value),
                            sizeof value, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  EXPECT_TRUE(ClosePrinter(printer));
}

// Each of the three writers uses its own prefix, so none may overwrite another's values. If an
// update were written back from an outdated copy of the data, it would drop values stored in
// between, and a name would be missing at the end.
TEST_F(SpoolerTest, ConcurrentWritersInTwoProcessesLoseNothing) {
  AddAndClose(u"Busy");
  constexpr int kCount = 60;
  // Both processes are started without waiting, so their writes can overlap with each other and
  // with the loop of this process below.
  int first = tqdx::test::StartPeer(std::string("spooler-set-dwords Busy Left ") + std::to_string(kCount));
  int second = tqdx::test::StartPeer(std::string("spooler-set-dwords Busy Right ") + std::to_string(kCount));
  HANDLE printer = Open(u"Busy", PRINTER_ACCESS_ADMINISTER);
  ASSERT_NE(printer, nullptr);
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(SetDword(printer, std::u16string(u"Mine") + standin::Utf8ToUtf16(std::to_string(i)), i), ERROR_SUCCESS);
  // The values are read only after both processes have ended successfully; otherwise a value not
  // written yet would look like a lost one.
  ASSERT_EQ(tqdx::test::WaitPeer(first), 0);
  ASSERT_EQ(tqdx::test::WaitPeer(second), 0);

  // Checks 3 * 60 = 180 values, each against the index in its name, so a value stored under the
  // wrong name is caught as well as a missing one.
  for (const char* prefix : {"Left", "Right", "Mine"}) {
    for (int i = 0; i < kCount; ++i) {
      std::u16string name = standin::Utf8ToUtf16(prefix + std::to_string(i));
      DWORD value = 0;
      DWORD needed = 0;
      ASSERT_EQ(GetPrinterDataW(printer, name.data(), nullptr, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed),
                ERROR_SUCCESS)
          << prefix << i;
      EXPECT_EQ(value, static_cast<DWORD>(i));
    }
  }
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerTest, AddAndDeletePrinterReportTheirErrors) {
  AddAndClose(u"Office");
  struct Case {
    const char16_t* name;
    const char16_t* driver;
    DWORD error;
  };
  // The first row differs from the existing printer in case alone and still counts as a duplicate.
  // The last three rows show that a name may not be empty or contain a backslash or a comma.
  const Case cases[] = {
      {u"OFFICE", kDriver, ERROR_PRINTER_ALREADY_EXISTS}, {u"Other", u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"", kDriver, ERROR_INVALID_PRINTER_NAME},         {u"a\\b", kDriver, ERROR_INVALID_PRINTER_NAME},
      {u"a,b", kDriver, ERROR_INVALID_PRINTER_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.name));
    SetLastError(0);
    EXPECT_EQ(Add(c.name, c.driver), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // One character more than the longest name accepted:
  // NamesThatAreAwkwardOnDiskStillWorkCaseInsensitively adds printers with 220 characters.
  EXPECT_EQ(Add(std::u16string(221, u'x')), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

  EXPECT_EQ(Open(u"Nowhere", PRINTER_ACCESS_USE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  // "Office" still uses the driver, which blocks its removal. It succeeds at the end of this test,
  // once the last printer is gone.
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, std::u16string(kDriver).data()));
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);

  // Deleting takes the printer data with it: a new printer of the same name
  // starts empty, and the old handle does not reach the new printer.
  HANDLE old_handle = Open(u"Office", PRINTER_ALL_ACCESS);
  ASSERT_NE(old_handle, nullptr);
  ASSERT_EQ(SetDword(old_handle, u"Left Over", 1), ERROR_SUCCESS);
  ASSERT_TRUE(DeletePrinter(old_handle));
  EXPECT_EQ(Open(u"Office", PRINTER_ACCESS_USE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  AddAndClose(u"Office");
  DWORD needed = 0;
  // The name exists again at this point, but the old handle stays tied to the deleted printer and
  // reports an invalid name. Reading through the fresh handle reaches the new printer and finds
  // just the value missing.
  EXPECT_EQ(GetPrinterDataW(old_handle, std::u16string(u"Left Over").data(), nullptr, nullptr, 0, &needed),
            ERROR_INVALID_PRINTER_NAME);
  HANDLE fresh = Open(u"Office", PRINTER_ACCESS_USE);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetPrinterDataW(fresh, std::u16string(u"Left Over").data(), nullptr, nullptr, 0, &needed),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(ClosePrinter(fresh));
  // Deleting a printer doesn't release the handle used for it, so it still has to be closed,
  // exactly once. A second close finds no such handle and fails, as does closing null.
  EXPECT_TRUE(ClosePrinter(old_handle));
  EXPECT_FALSE(ClosePrinter(old_handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ClosePrinter(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HANDLE last = Open(u"Office", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(last));
  EXPECT_TRUE(ClosePrinter(last));
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, std::u16string(kDriver).data())) << GetLastError();
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, std::u16string(kDriver).data()));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
}

TEST_F(SpoolerTest, NamesThatAreAwkwardOnDiskStillWorkCaseInsensitively) {
  // Taken literally as file names, these would lead to the parent folder, make a hidden entry or
  // split into two path parts. The 220 accented letters need 440 bytes in UTF-8, more than the 255
  // that common file systems allow for a name, and they test case folding outside ASCII.
  const std::u16string names[] = {
      u"..", u".hidden", u"slash/and%percent", std::u16string(220, u'\u00e9'), std::u16string(200, u'z'),
  };
  for (const auto& name : names) {
    SCOPED_TRACE(standin::Utf16ToUtf8(name));
    AddAndClose(name);
    HANDLE printer = Open(standin::UpperCase(name), PRINTER_ACCESS_ADMINISTER);
    ASSERT_NE(printer, nullptr) << GetLastError();
    EXPECT_EQ(SetDword(printer, u"Mark", 1), ERROR_SUCCESS);
    EXPECT_TRUE(ClosePrinter(printer));
    // Adding the upper-case form must find the printer stored under the original spelling, so the
    // disk name can't depend on the case given.
    EXPECT_EQ(Add(standin::UpperCase(name)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  }
  // Nothing was written outside the printers folder, and every printer lists.
  DWORD needed = 0;
  DWORD count = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
  std::vector<uint8_t> block(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, block.data(), needed, &needed, &count));
  EXPECT_EQ(count, std::size(names));
  std::error_code ignored;
  // If ".." were used unchanged below the printers folder, its files would appear here, directly
  // in the spool folder. Hence only the entries the spooler itself keeps there are accepted.
  for (const auto& entry : std::filesystem::directory_iterator(root() + "/spool", ignored)) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file == "printers" || file == "drivers" || file == ".lock" || file == "changes") << file;
  }
}

TEST_F(SpoolerTest, EnumPrintersListsLocalPrintersByNameWithTheTwoCallPattern) {
  DWORD needed = 5;
  DWORD count = 5;
  // With no printers the sizing call succeeds at once and clears both outputs, so a caller mustn't
  // take success to mean that a block was filled.
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
  // Added out of order and in mixed case. A plain comparison of character codes would put "Bravo"
  // before "alpha", so the order expected below shows that sorting ignores case.
  for (const char16_t* name : {u"Charlie", u"alpha", u"Bravo"}) AddAndClose(name);

  for (DWORD level : {1u, 2u, 4u}) {
    SCOPED_TRACE(level);
    ASSERT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, &count));
    ASSERT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(count, 0u);
    // Storage in 64-bit words gives the structures the alignment for their pointers. The size is
    // rounded up: 100 needed bytes would give 100 / 8 + 1 = 13 words, or 104 bytes, while the call
    // is still told the exact size.
    std::vector<uint64_t> storage(needed / 8 + 1);
    auto* block = reinterpret_cast<LPBYTE>(storage.data());
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, block, needed, &needed, &count));
    ASSERT_EQ(count, 3u);
    std::vector<std::u16string> names;
    for (DWORD i = 0; i < count; ++i) {
      // The structures stand side by side at the start of the block, so the index has to step by
      // the structure of the requested level.
      if (level == 1) names.push_back(Str(reinterpret_cast<PRINTER_INFO_1W*>(block)[i].pName));
      if (level == 2) names.push_back(Str(reinterpret_cast<PRINTER_INFO_2W*>(block)[i].pPrinterName));
      if (level == 4) names.push_back(Str(reinterpret_cast<PRINTER_INFO_4W*>(block)[i].pPrinterName));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Bravo", u"Charlie"}));
  }
  // Asking for connections succeeds with none, although three local printers exist.
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerTest, DamagedRecordsOnDiskAreRefusedOrRepaired) {
  AddAndClose(u"Damaged");
  const std::string record = root() + "/spool/printers/Damaged/printer";
  std::string text;
  {
    std::ifstream in(record);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A DEVMODE whose dmSize claims more than the bytes stored is dropped.
  std::vector<uint8_t> devmode(sizeof(DEVMODEW), 0);
  // In little-endian order the two bytes make dmSize 0x7FFF, or 32767, far more than the structure
  // stored.
  devmode[offsetof(DEVMODEW, dmSize)] = 0xFF;
  devmode[offsetof(DEVMODEW, dmSize) + 1] = 0x7F;
  std::string hex;
  // The record keeps the bytes of a value as text, two lower-case hex digits per byte. The buffer
  // has room for both digits and the terminator.
  for (uint8_t b : devmode) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  // The record keeps its valid lines and gets three damaged ones: an oversized DEVMODE, a line
  // without separators, and a second Port entry that isn't hex. The checks below expect the
  // printer to stay usable and to keep its first port. The temporary stream closes the file at the
  // end of the statement, before the printer is opened.
  std::ofstream(record) << text << "DevMode\t3\t" << hex << "\nbroken line without tabs\nPort\t1\tzz\n";
  HANDLE printer = Open(u"Damaged", PRINTER_ACCESS_USE);
  ASSERT_NE(printer, nullptr);
  std::vector<uint8_t> block(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 2, block.data(), static_cast<DWORD>(block.size()), &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  EXPECT_EQ(info->pDevMode, nullptr);
  EXPECT_EQ(Str(info->pPortName), u"LPT1:");
  EXPECT_TRUE(ClosePrinter(printer));

  // A record without a name is no printer at all.
  std::ofstream(record) << "Garbage\n";
  EXPECT_EQ(Open(u"Damaged", PRINTER_ACCESS_USE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

// The spooler keeps the printer and driver records it read; whatever
// another process does to a record file between two calls, the next call
// answers from the file as it is now (with the default settle time, and
// with none, where a kept record is trusted on the file's stamp alone, for
// the changes that give the file another stamp).
TEST_F(SpoolerTest, KeptRecordsAnswerTheRecordFilesAsTheyAreNow) {
  AddAndClose(u"Kept");
  const std::string printer_record = root() + "/spool/printers/Kept/printer";
  const std::string driver_record = root() + "/spool/drivers/x64/" + standin::Utf16ToUtf8(kDriver);
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The record with one text value changed, as another process writes it.
  auto with_text = [](const std::string& record, const char16_t* name, const char16_t* text) {
    // Going through the same parser and serialiser keeps the other values of the record intact, so
    // the one text is the whole difference.
    standin::ValueMap map = standin::ValueMap::Parse(record);
    map.SetText(name, text);
    return map.Serialize();
  };
  // Truncates and rewrites the existing file, so its identity stays the same and a change shows in
  // its content, size or time.
  auto in_place = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  // Writes a second file and renames it over the first. The path then leads to a different file,
  // even if the new content has the same size as the old.
  auto replaced = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path + ".other", std::ios::binary) << bytes;
    std::filesystem::rename(path + ".other", path);
  };
  // Reads through an already open handle, so the answer depends on how the spooler treats the
  // record it kept. A failed call is turned into the text "gone", which none of the written
  // comments equals.
  auto comment = [](HANDLE printer) {
    std::vector<uint8_t> block(4096);
    DWORD needed = 0;
    if (!GetPrinterW(printer, 2, block.data(), static_cast<DWORD>(block.size()), &needed)) return std::u16string(u"gone");
    return Str(reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pComment);
  };
  // Returns the part after the last backslash, so the folder and version the spooler adds don't
  // matter: a path ending in "\3\T100.TDD" gives "T100.TDD".
  auto data_file = [](HANDLE printer) {
    std::vector<uint8_t> block(4096);
    DWORD needed = 0;
    if (!GetPrinterDriverW(printer, nullptr, 3, block.data(), static_cast<DWORD>(block.size()), &needed)) {
      return std::u16string(u"gone");
    }
    const std::u16string path = Str(reinterpret_cast<const DRIVER_INFO_3W*>(block.data())->pDataFile);
    return path.substr(path.rfind(u'\\') + 1);
  };
  // Kept as the starting point of each case, because the loop changes both record files and
  // finally removes them.
  const std::string printer_before = read(printer_record);
  const std::string driver_before = read(driver_record);
  struct Case {
    const char* what;
    bool trusted_on_stamp;
    std::function<void(const std::string&, const std::string&)> change;
    const char16_t* comment;    // the printer's comment written
    const char16_t* data_file;  // the driver's data file written
  };
  // The sizes are chosen to match the labels: "third floor!" has 12 characters like "second
  // floor", and "T200.TDD" has 8 like "T100.TDD". A same-size change in place is tried with the
  // default settle time alone, since it may leave the file's stamp equal.
  const Case cases[] = {
      {"same size, in place", false, in_place, u"third floor!", u"T200.TDD"},
      {"same size, replaced", false, replaced, u"third floor!", u"T200.TDD"},
      {"longer, in place", false, in_place, u"the third floor", u"T2000.TDD"},
      {"same size, replaced", true, replaced, u"third floor!", u"T200.TDD"},
      {"longer, in place", true, in_place, u"the third floor", u"T2000.TDD"},
      {"shorter, in place", true, in_place, u"third", u"T2.TDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.trusted_on_stamp ? ", trusted on its stamp" : ""));
    // A settle time of 0 makes the spooler trust a kept record on the file's stamp at once, and -1
    // brings back the default.
    standin::SetFileSettleTime(c.trusted_on_stamp ? 0 : -1);
    replaced(printer_record, printer_before);
    replaced(driver_record, driver_before);
    HANDLE printer = Open(u"Kept", PRINTER_ACCESS_USE);
    ASSERT_NE(printer, nullptr) << GetLastError();
    for (int round = 0; round < 2; ++round) {  // the second from the kept records
      EXPECT_EQ(comment(printer), u"second floor");
      EXPECT_EQ(data_file(printer), u"T100.TDD");
    }
    c.change(printer_record, with_text(printer_before, u"Comment", c.comment));
    // Printer and driver records are changed in the same way, and the handle stays open
    // throughout, so a fresh answer can't come from reopening the printer.
    c.change(driver_record, with_text(driver_before, u"DataFile", c.data_file));
    EXPECT_EQ(comment(printer), c.comment);
    EXPECT_EQ(data_file(printer), c.data_file);
    // A record removed is a printer or driver gone.
    std::filesystem::remove(driver_record);
    EXPECT_EQ(data_file(printer), u"gone");
    std::filesystem::remove(printer_record);
    EXPECT_EQ(comment(printer), u"gone");
    ClosePrinter(printer);
  }
  // The last cases leave the settle time at 0, so the default is put back once the loop is done.
  standin::SetFileSettleTime(-1);
}

}  // namespace

// The stand-in machine is in no directory: level 7 checks its arguments and
// rights, then fails as publishing does on a machine without a directory.
TEST_F(SpoolerTest, PublishingLevelChecksItsArgumentsAndFailsWithoutADirectory) {
  AddAndClose(u"Published");
  // Both handles are opened in the same caller role. What separates them is the access they asked
  // for, so the refusal of `user` comes from its handle's rights.
  HANDLE admin = Open(u"Published", PRINTER_ALL_ACCESS);
  HANDLE user = Open(u"Published", PRINTER_ACCESS_USE);
  ASSERT_NE(admin, nullptr);
  ASSERT_NE(user, nullptr);
  struct Case {
    HANDLE printer;
    bool with_info;
    DWORD action;
    DWORD error;
  };
  // Each of the first four rows has a single defect: no structure, no action, an action that isn't
  // accepted, or a handle without rights. The last two are complete requests, and they alone get
  // as far as ERROR_NOT_SUPPORTED.
  const Case cases[] = {
      {admin, false, DSPRINT_UPDATE, ERROR_INVALID_PARAMETER},
      {admin, true, 0, ERROR_INVALID_PARAMETER},
      {admin, true, 0x10, ERROR_INVALID_PARAMETER},
      {user, true, DSPRINT_UPDATE, ERROR_ACCESS_DENIED},
      {admin, true, DSPRINT_UPDATE, ERROR_NOT_SUPPORTED},
      {admin, true, DSPRINT_PUBLISH, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action);
    // The object identifier stays null in every row, and the last two rows show that this isn't
    // treated as an argument error.
    PRINTER_INFO_7W info{nullptr, c.action};
    SetLastError(0);
    EXPECT_FALSE(SetPrinterW(c.printer, 7, c.with_info ? reinterpret_cast<LPBYTE>(&info) : nullptr, 0));
    EXPECT_EQ(GetLastError(), c.error);
  }
  ClosePrinter(user);
  ClosePrinter(admin);
}

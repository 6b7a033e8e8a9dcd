// The driver settings API frame: version negotiation against the printer's
// driver ini, the supported-id bitmaps per version, handles and what each
// owns, the last-error code, the refusals of handles that are not open, and
// the printer a call keeps open for the calls nested in it.
#include "code64/exclude/frame/api_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/quality_sets.h"
#include "code64/exclude/caps/all_caps_record.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/rules/rule_queries.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/spooler/spooler.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

// The narrow and the wide constant must spell the same name: the API calls take the narrow one,
// and the wide one is compared with the printer name kept in a handle's context. The long-name
// test also relies on sizeof(kPrinter), which is 17: 16 characters and the terminator.
constexpr char kPrinter[] = "Api Frame Office";
constexpr char16_t kPrinterWide[] = u"Api Frame Office";

class ApiFrameTest : public ApiPrinterTest {
 protected:
  // A fatal assertion inside SetUpApiPrinter only leaves that function, so HasFatalFailure has to
  // be asked here before printer_ is used. The ini path is looked up through the open printer, so
  // the printer must be set up first.
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpApiPrinter(kPrinter);
    if (HasFatalFailure()) return;
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(GetPrinterIniPath(printer_, path, MAX_PATH));
    ini_ = path;
  }

  // The driver ini's TQDXAPIVer, or no key (nullptr).
  void ConfigureVersion(const char16_t* value) {
    // A null value makes WritePrivateProfileStringW delete the key, which is how the tests get an
    // ini without a configured version.
    ASSERT_TRUE(WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIVer", value, ini_.c_str()));
  }

  // Full path of the driver ini that GetPrinterIniPath found for printer_; ConfigureVersion writes
  // to this same file, so the version check reads what a test configured.
  std::u16string ini_;
};

// ---------------------------------------------------------------- versions

TEST_F(ApiFrameTest, ThePrinterFindsThePackageIniInItsDriverDirectory) {
  WCHAR directory[MAX_PATH] = {};
  ASSERT_TRUE(GetDriverDirectoryForPrinter(printer_, directory, MAX_PATH));
  // The file name is appended without a separator, so the driver directory has to come back with
  // its trailing backslash.
  EXPECT_EQ(ini_, std::u16string(directory) + u"tqdxcfg2.ini");
  InstallPackageIni();
  // Seven is a marker: the check answers 21 and records it as installed, while the active version
  // stays at 7. Installed and active are two separate values, and the newest version does not
  // replace the active one.
  SetActiveApiVersion(7);
  EXPECT_EQ(ApiCheckVersion(kPrinter), 21);
  EXPECT_EQ(GetInstalledApiVersion(), 21);
  EXPECT_EQ(GetActiveApiVersion(), 7);

  // The buffer starts with 'x' so that the zero found afterwards proves the refused call wrote an
  // empty string, and that the caller does not keep old text.
  WCHAR none[MAX_PATH] = {u'x'};
  EXPECT_FALSE(GetPrinterIniPath(nullptr, none, MAX_PATH));
  EXPECT_EQ(none[0], 0);
}

TEST_F(ApiFrameTest, CheckAPIVerAdoptsTheConfiguredVersion) {
  // The active version before the check is 7 each time.
  const struct {
    // A configured 30 is cut to 21 and is then treated just like 21, so the active version stays
    // 7. The lower rows 3, 2 and 0 also become the active version, with -7 raised to 0 first.
    const char16_t* configured;  // nullptr: no key
    int32_t answer;
    int32_t active_after;
  } cases[] = {
      {nullptr, 3, 3},  // no key: version 3, which also fixes the active one
      {u"30", 21, 7},   // above the newest: 21, the active version stays
      {u"21", 21, 7},
      {u"2", 2, 2},
      {u"-7", 0, 0},  // negative: no ids at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured != nullptr ? testing::PrintToString(std::u16string(c.configured)) : "none");
    ConfigureVersion(c.configured);
    // The active version is one process-wide value that the previous case may have lowered, so
    // each case puts it back to 7 before the check.
    SetActiveApiVersion(7);
    EXPECT_EQ(ApiCheckVersion(kPrinter), c.answer);
    EXPECT_EQ(GetInstalledApiVersion(), c.answer);
    EXPECT_EQ(GetActiveApiVersion(), c.active_after);
  }
}

TEST_F(ApiFrameTest, CheckAPIVerRefusesNamesItCannotTakeWholeAndChangesNothing) {
  ConfigureVersion(u"2");
  // A longer name cut to 255 characters would be this printer's name.
  const std::string long_name = std::string(kPrinter) + std::string(300, 'x');
  // The name has 16 characters and 256 - 17 + 1 = 240 more are added, giving exactly 256. That is
  // the shortest length tested as too long; the terminator would make it 257 bytes.
  const std::string just_too_long = std::string(kPrinter) + std::string(256 - sizeof(kPrinter) + 1, 'x');
  ASSERT_EQ(just_too_long.size(), 256u);
  for (const char* name : {static_cast<const char*>(nullptr), "", long_name.c_str(), just_too_long.c_str()}) {
    // The markers 17 and 9 differ from each other, from the configured 2 and from the fallback 3,
    // so a refused name that still wrote either version would show. ApiEnable must refuse the same
    // names with handle 0.
    SetInstalledApiVersion(17);
    SetActiveApiVersion(9);
    EXPECT_EQ(ApiCheckVersion(name), 0);
    EXPECT_EQ(GetInstalledApiVersion(), 17);
    EXPECT_EQ(GetActiveApiVersion(), 9);
    EXPECT_EQ(ApiEnable(name), 0u);
  }
  // An unknown printer has no driver ini: version 3.
  EXPECT_EQ(ApiCheckVersion("No Such Printer"), 3);
}

TEST_F(ApiFrameTest, InitTakesTheLowerOfInstalledAndRequested) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  const struct {
    int32_t requested;
    int32_t active;
  } cases[] = {{25, 21}, {21, 21}, {5, 5}, {0, 0}, {-3, 0}};
  // The active version becomes the smaller of 21 and the request, and never less than 0: a request
  // of 25 gives 21, 5 gives 5 and -3 gives 0. Init still answers 1 for the negative request; it is
  // clamped, not refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(Init(handle, c.requested), 1);
    EXPECT_EQ(GetActiveApiVersion(), c.active);
  }
  // A null record, and handle 0, are refused and change nothing.
  EXPECT_EQ(Init(handle, 9), 1);
  EXPECT_EQ(ApiInit(handle, nullptr), 0);
  EXPECT_EQ(Init(0, 5), 0);
  EXPECT_EQ(GetActiveApiVersion(), 9);
  // A printer configured for 3 forces 3 again.
  ConfigureVersion(u"3");
  // The active version is 9 at this point, so reading 3 afterwards shows that a later version
  // check can lower what Init negotiated.
  EXPECT_EQ(ApiCheckVersion(kPrinter), 3);
  EXPECT_EQ(GetActiveApiVersion(), 3);
}

// ---------------------------------------------------------------- bitmaps

TEST_F(ApiFrameTest, TheStatusBitmapFollowsTheNegotiatedVersion) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  // The bitmap has 32 bytes up to version 5 and 64 from version 6, because 32 bytes hold ids 1 to
  // 256 and the extended ids start at 257. Some absent ids lie just past a version's limit, such
  // as 46 and 265 at version 6. Others, 37, 44 and 263, lie within the limits but are left out all
  // the same.
  const struct {
    int32_t version;
    int32_t length;
    std::vector<int32_t> present;
    std::vector<int32_t> absent;
  } cases[] = {
      {3, 32, {1, 35}, {36, 45, 257}},
      {5, 32, {1, 36}, {37, 38, 257}},
      {6, 64, {38, 43, 45, 257, 262, 264}, {37, 44, 46, 263, 265}},
      {9, 64, {47, 264}, {48, 263, 265}},
      {21, 64, {1, 36, 38, 82, 257, 262, 264, 269}, {37, 44, 83, 263, 270}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_EQ(Init(handle, c.version), 1);
    // A null buffer only asks for the length; the caller allocates that many bytes and calls
    // again.
    EXPECT_EQ(ApiGetCaps(handle, 0, nullptr), c.length);
    // The 0xEE fill makes leftover bytes visible. Id 37 is the bit 0x08 of byte 4, which is set in
    // 0xEE, so it would count as present if the call only added bits and did not clear the buffer
    // first.
    std::vector<uint8_t> bitmap(static_cast<size_t>(c.length), 0xEE);
    EXPECT_EQ(ApiGetCaps(handle, 0, bitmap.data()), c.length);
    for (int32_t id : c.present) EXPECT_TRUE(TestIdBit(bitmap.data(), bitmap.size(), id)) << id;
    for (int32_t id : c.absent) EXPECT_FALSE(TestIdBit(bitmap.data(), bitmap.size(), id)) << id;
  }
}

TEST_F(ApiFrameTest, AHandlesBitmapLengthIsItsOwnWhateverAnotherHandleNegotiates) {
  InstallPackageIni();
  const DriverApiHandle narrow = Enable();
  const DriverApiHandle wide = Enable();
  ASSERT_NE(narrow, 0u);
  ASSERT_NE(wide, 0u);
  // The order matters: the wide handle negotiates last, so the process-wide active version is 21
  // when the narrow handle is asked. Its answer must come from what it negotiated itself, 32
  // bytes; a length taken from the active version would be 64 and overrun the caller's buffer.
  ASSERT_EQ(Init(narrow, 5), 1);
  ASSERT_EQ(Init(wide, 21), 1);
  // The 32-byte bitmap ends its allocation: no bit of the wide version's
  // extended ids may land past it.
  auto bitmap = std::make_unique<uint8_t[]>(32);
  EXPECT_EQ(ApiGetCaps(narrow, 0, bitmap.get()), 32);
  EXPECT_TRUE(TestIdBit(bitmap.get(), 32, 1));
  EXPECT_EQ(ApiGetCaps(wide, 0, nullptr), 64);
}

TEST_F(ApiFrameTest, SupportBitmapsHoldOnlyEnabledImplementedIdsWithinTheVersion) {
  const struct {
    int32_t version;
    std::vector<int32_t> caps_present;
    std::vector<int32_t> caps_absent;
    std::vector<int32_t> status_present;
    std::vector<int32_t> status_absent;
  } cases[] = {
      {5, {1, 57}, {58, 257}, {36}, {37, 257}},
      {21, {57, 60, 67, 69, 148, 257, 272, 274, 282}, {58, 59, 68, 149, 273, 283}, {36, 82, 269}, {37, 44, 263}},
      {0, {}, {1, 55}, {}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Builds the support bits that IsApiIdSupported reads. They belong to no handle, so each
    // version has to rebuild them before its checks. The first argument of IsApiIdSupported picks
    // the set: 0 for capabilities, 1 for statuses.
    BuildApiSupportBitmaps(c.version);
    for (int32_t id : c.caps_present) EXPECT_EQ(IsApiIdSupported(0, static_cast<uint32_t>(id)), 1) << id;
    for (int32_t id : c.caps_absent) EXPECT_EQ(IsApiIdSupported(0, static_cast<uint32_t>(id)), 0) << id;
    for (int32_t id : c.status_present) EXPECT_EQ(IsApiIdSupported(1, static_cast<uint32_t>(id)), 1) << id;
    for (int32_t id : c.status_absent) EXPECT_EQ(IsApiIdSupported(1, static_cast<uint32_t>(id)), 0) << id;
    // The listed capabilities are supported at every version; ids past the
    // bitmaps never.
    for (uint32_t id : {0x30000u, 0x40000u, 0x50000u}) EXPECT_EQ(IsApiIdSupported(0, id), 1);
    EXPECT_EQ(IsApiIdSupported(1, 0x40000), 0);
    // These are the edges of the bitmaps: ids count from 1, so 0 has no bit; 64 bytes end at id
    // 512, so 513 is the first one past them; and 0x80000001 turns negative when taken as a signed
    // number.
    for (uint32_t id : {0u, 513u, 0x80000001u}) {
      EXPECT_EQ(IsApiIdSupported(0, id), 0);
      EXPECT_EQ(IsApiIdSupported(1, id), 0);
    }
  }
}

TEST_F(ApiFrameTest, ListedCapabilityAnswersWithoutAnErrorAtEveryVersion) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  for (int32_t version : {0, 3, 9, 21}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(Init(handle, version), 1);
    // The 42 is a marker that GetCaps must leave alone. It can be read back only above version 8;
    // at 0 and 3 the last error is reported as -1 whatever was set.
    SetApiLastError(handle, 42);
    // Its handler comes with the capability families: until then 0.
    EXPECT_EQ(ApiGetCaps(handle, kCapsApiFuncBit10, nullptr), 0);
    EXPECT_EQ(ApiGetLastError(handle), version > 8 ? 42 : -1);
  }
  // An unsupported capability is a plain 0 without an error code.
  ASSERT_EQ(Init(handle, 21), 1);
  SetApiLastError(handle, 42);
  // Both ids lie below the version 21 limits but are refused for different reasons: 273 is missing
  // from the implemented mask although its table row is enabled, while 58 has a disabled row.
  // Unlike the status calls, which set an error code, GetCaps answers 0 and the 42 stays.
  EXPECT_EQ(ApiGetCaps(handle, 273, nullptr), 0);
  EXPECT_EQ(ApiGetCaps(handle, 58, nullptr), 0);
  EXPECT_EQ(ApiGetLastError(handle), 42);
}

// ---------------------------------------------------------------- last error

TEST_F(ApiFrameTest, LastErrorIsKeptOnlyAboveVersion8) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(Init(handle, 9), 1);
  EXPECT_EQ(ApiGetLastError(handle), 0);  // opening the handle set 0

  const struct {
    int32_t version;
    int32_t stored;
    int32_t reported;
  } cases[] = {{8, 0, -1}, {9, 1, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // The stored code is cleared at version 9 because a set at version 8 is refused with 0. Only
    // then does the case's own version apply, so 8 gives 0 and -1, and 9 gives 1 and 7.
    ASSERT_EQ(Init(handle, 9), 1);
    ASSERT_EQ(SetApiLastError(handle, 0), 1);
    ASSERT_EQ(Init(handle, c.version), 1);
    EXPECT_EQ(SetApiLastError(handle, 7), c.stored);
    EXPECT_EQ(ApiGetLastError(handle), c.reported);
  }
}

TEST_F(ApiFrameTest, StatusCallsRefuseUnsupportedIdsWithError2AndFailHonestlyOtherwise) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(Init(handle, 21), 1);
  uint8_t record[64] = {};
  // The ids cover several ways to be unsupported: 37 and 44 have disabled rows, 263 is not
  // implemented, 0 and -1 are no ids, and 270 is one past the extended limit of version 21.
  for (int32_t id : {37, 44, 263, 0, -1, 270}) {
    SCOPED_TRACE(id);
    SetApiLastError(handle, 0);
    EXPECT_EQ(ApiSetStatus(handle, id, record, nullptr, 0), -1);
    EXPECT_EQ(ApiGetLastError(handle), kApiErrorIdNotSupported);
    // The code is cleared again between the two calls so that the error left by ApiSetStatus
    // cannot pass for the one ApiGetStatus must set.
    SetApiLastError(handle, 0);
    EXPECT_EQ(ApiGetStatus(handle, id, record, 1), -1);
    EXPECT_EQ(ApiGetLastError(handle), kApiErrorIdNotSupported);
  }
  // A supported status reaches the status engine: one without a set
  // operation (the tray information is read only) is refused with the
  // general failure code.
  EXPECT_EQ(ApiSetStatus(handle, 63, record, nullptr, 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), kApiErrorGeneralFailure);
  // The release of aggregate records reaches the record code: a buffer
  // that is no record is refused without being freed.
  SetApiLastError(handle, 0);
  EXPECT_EQ(ApiGetCaps(handle, kCapsFreeAll, record), 0);
  EXPECT_EQ(ApiGetCaps(handle, kCapsFreeAll, nullptr), 1);
}

// ---------------------------------------------------------------- handles

TEST_F(ApiFrameTest, EveryExportRefusesHandlesThatAreNotOpenWithoutTouchingState) {
  InstallPackageIni();
  const DriverApiHandle freed = Enable();
  ASSERT_NE(freed, 0u);
  Disable(freed);
  const DriverApiHandle open = Enable();
  ASSERT_NE(open, 0u);
  // Version 12 is above 8, so the 55 set next is really kept and can be read back after each
  // refusal. The open handle is the witness: its version, its error and its context must survive
  // all the calls below.
  ASSERT_EQ(Init(open, 12), 1);
  ASSERT_EQ(SetApiLastError(open, 55), 1);

  uint8_t buffer[2048] = {};
  // The record asks for version 4. If Init took it for a handle that is not open, the active
  // version would drop from 12 to 4 and the check in the loop would fail.
  ApiVersionRecord record{sizeof(ApiVersionRecord), 4};
  // The refusal value depends on the export, so callers cannot test for a single one: Disable
  // answers 1, Init, the two quality data calls and SetApiLastError answer 0, and the rest answer
  // -1.
  const struct {
    const char* name;
    std::function<int32_t(DriverApiHandle)> call;
    int32_t answer;
  } exports[] = {
      {"Disable", [](DriverApiHandle h) { return ApiDisable(h); }, 1},
      {"Init", [&](DriverApiHandle h) { return ApiInit(h, &record); }, 0},
      {"GetCaps 0", [&](DriverApiHandle h) { return ApiGetCaps(h, 0, buffer); }, -1},
      {"GetCaps 1", [&](DriverApiHandle h) { return ApiGetCaps(h, 1, buffer); }, -1},
      {"SetStatus", [&](DriverApiHandle h) { return ApiSetStatus(h, 9, buffer, buffer, 0); }, -1},
      {"GetStatus", [&](DriverApiHandle h) { return ApiGetStatus(h, 9, buffer, 1); }, -1},
      {"GetDevmode", [&](DriverApiHandle h) { return ApiGetDevmode(h, 4, buffer); }, -1},
      {"GetDevmodeEx", [&](DriverApiHandle h) { return ApiGetDevmodeEx(h, 8, buffer, buffer); }, -1},
      {"SaveQualityData", [](DriverApiHandle h) { return ApiSaveQualityData(h); }, 0},
      {"RestoreQualityData", [](DriverApiHandle h) { return ApiRestoreQualityData(h); }, 0},
      {"GetLastError", [](DriverApiHandle h) { return ApiGetLastError(h); }, -1},
      {"SetApiLastError", [](DriverApiHandle h) { return SetApiLastError(h, 77); }, 0},
  };
  // Four kinds of handle that are not open: zero, one that was closed, a number well past the
  // newest one, and the largest 32-bit value.
  for (const DriverApiHandle handle : {DriverApiHandle{0}, freed, open + 1000, DriverApiHandle{0xFFFFFFFFu}}) {
    for (const auto& e : exports) {
      SCOPED_TRACE(testing::Message() << e.name << " handle " << handle);
      EXPECT_EQ(e.call(handle), e.answer);
      EXPECT_EQ(GetActiveApiVersion(), 12);
      EXPECT_EQ(ApiGetLastError(open), 55);
      EXPECT_NE(FindApiHandleContext(open), nullptr);
    }
  }
}

// Aggregate records outlive the handle that collected them, so their
// release is the one call that any nonzero handle may make, also one that
// is no longer (or never was) open: only a record handed out and not yet
// freed is freed, a null record answers 1, anything else 0.
TEST_F(ApiFrameTest, AnyNonzeroHandleGivesBackARecordThatOutlivedItsHandle) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(Init(handle, 21), 1);
  // Records are counted against this starting value rather than against zero, so records that were
  // already live do not disturb the test.
  const size_t live_before = CountLiveCapsRecords();
  const int32_t answer = ApiGetCaps(handle, kCapsCollectAll, nullptr);
  ASSERT_NE(answer, 0);
  // The record's address travels in the 32-bit answer. It goes through uint32_t first because
  // widening a negative int32_t copies the sign: an address of 0x90000000 would become
  // 0xFFFFFFFF90000000 in a 64-bit pointer. A change that places records above 4 GB would break
  // this way of returning them.
  void* record = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  Disable(handle);
  ASSERT_EQ(FindApiHandleContext(handle), nullptr);
  EXPECT_EQ(CountLiveCapsRecords(), live_before + 1);

  uint8_t foreign[64] = {};
  const DriverApiHandle never_opened = handle + 1000;
  // The rows run in order and depend on each other. The record stays live through the first three,
  // is freed by the fourth, and is offered again in the fifth, where it must answer 0 and leave
  // the count alone. The last row shows that handle 0 is refused even with a null record, which
  // any other handle may pass.
  const struct {
    const char* what;
    DriverApiHandle handle;
    void* record;
    int32_t answer;
    size_t live_after;
  } calls[] = {
      {"foreign block, closed handle", handle, foreign, 0, live_before + 1},
      {"null record, closed handle", handle, nullptr, 1, live_before + 1},
      {"null record, handle never opened", never_opened, nullptr, 1, live_before + 1},
      {"the record, handle never opened", never_opened, record, 1, live_before},
      {"the record again", handle, record, 0, live_before},
      {"null record, handle 0", 0, nullptr, -1, live_before},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ApiGetCaps(c.handle, kCapsFreeAll, c.record), c.answer);
    EXPECT_EQ(CountLiveCapsRecords(), c.live_after);
  }
  // Nothing else answers for a handle that is not open.
  EXPECT_EQ(ApiGetCaps(handle, kCapsCollectAll, nullptr), -1);
}

TEST_F(ApiFrameTest, TwoEnablesGiveIndependentHandles) {
  InstallPackageIni();
  const DriverApiHandle first = Enable();
  const DriverApiHandle second = Enable();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_NE(FindApiHandleContext(first), FindApiHandleContext(second));
  ASSERT_EQ(Init(first, 21), 1);

  ApiSessionBlock* one = Session(first);
  ApiSessionBlock* two = Session(second);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Each handle needs its own matrix, quality snapshot and chapter table; a shared one would let
  // one session's changes show up in the other, and closing the first would take it away from the
  // second.
  EXPECT_NE(one->dependency_matrix, two->dependency_matrix);
  EXPECT_NE(one->quality_snapshot, two->quality_snapshot);
  EXPECT_EQ(one->dependency_status_count, kLastStatusId);
  EXPECT_EQ(one->chapter_table_records, kChapterTableRecords);
  EXPECT_NE(GetChapterTable(FindApiHandleContext(first)), GetChapterTable(FindApiHandleContext(second)));

  // Two different codes, 7 and 6, show that the last error is kept per handle. The 6 must still be
  // there after the first handle is closed.
  EXPECT_EQ(SetApiLastError(first, 7), 1);
  EXPECT_EQ(SetApiLastError(second, 6), 1);
  EXPECT_EQ(ApiGetLastError(first), 7);
  EXPECT_EQ(ApiGetLastError(second), 6);

  // Closing one leaves the other working; a new handle takes a new number.
  Disable(first);
  EXPECT_EQ(ApiGetLastError(first), -1);
  EXPECT_EQ(ApiGetLastError(second), 6);
  const DriverApiHandle third = Enable();
  EXPECT_NE(third, 0u);
  // The number of a closed handle is not given out again here, so a caller still holding the old
  // number is refused and does not reach the new session.
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
}

TEST_F(ApiFrameTest, EnableAndDisableLeaveNoHandleOrBlockBehind) {
  InstallPackageIni();
  const size_t before = CountApiHandles();
  // Several rounds run against the count taken beforehand, so a handle left behind by any round
  // shows at once as a count one too high.
  for (int round = 0; round < 3; ++round) {
    const DriverApiHandle handle = Enable();
    ASSERT_NE(handle, 0u);
    DriverContext* context = FindApiHandleContext(handle);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(std::u16string(context->state->printer_name), kPrinterWide);
    EXPECT_EQ(CountApiHandles(), before + 1);
    Disable(handle);
    EXPECT_EQ(CountApiHandles(), before);
    EXPECT_EQ(FindApiHandleContext(handle), nullptr);
  }
  // An unknown printer opens nothing.
  EXPECT_EQ(ApiEnable("No Such Printer"), 0u);
  EXPECT_EQ(CountApiHandles(), before);
}

TEST_F(ApiFrameTest, LoadShareRowsAreEachHandlesOwn) {
  InstallPackageIni();
  const DriverApiHandle first = Enable();
  ASSERT_NE(first, 0u);
  ApiSessionBlock* one = Session(first);
  ASSERT_NE(one, nullptr);
  DriverContext* context = FindApiHandleContext(first);
  for (size_t i = 0; i < LoadShareValueTable.size(); ++i) {
    // Each row holds the opposite of the item rule: when IsItemValueDisabled answers 0 for the
    // row's load-share value, the row must be 1, otherwise 0. The rule is asked with the handle's
    // own context, since the answer depends on the printer.
    const int32_t value = LoadShareValueOfKind(LoadShareValueTable[i].kind);
    EXPECT_EQ(one->load_share_available[i], IsItemValueDisabled(items::tdmLoadShare, value, context) == 0 ? 1 : 0)
        << i;
  }
  // The copy has to be taken before the rows are overwritten with 1. The second handle must then
  // show the computed values and not the ones written into the first handle's block.
  std::vector<int32_t> expected(one->load_share_available, one->load_share_available + kLoadShareRowCount);
  // Another printer's answer stays with its handle.
  std::fill(std::begin(one->load_share_available), std::end(one->load_share_available), 1);
  const DriverApiHandle second = Enable();
  ASSERT_NE(second, 0u);
  ApiSessionBlock* two = Session(second);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(std::vector<int32_t>(two->load_share_available, two->load_share_available + kLoadShareRowCount), expected);
}

// ---------------------------------------------------------------- the settings ini slots

TEST_F(ApiFrameTest, EnablePreparesQualitySlot128FromListEntry0) {
  InstallPackageIni();
  // Slot 128 gets the text of entry 0 with the character before the last '.' replaced by 'y':
  // "office.qsq" becomes "officy.qsq". The '.' is searched in the whole path, so in
  // "C:\\sets.v2\\draft" it is the folder that changes, from "sets" to "sety". Without a '.', or
  // with nothing before it, neither the slot nor its name is written.
  const struct {
    const char16_t* entry0;  // nullptr: none
    const char16_t* slot;    // nullptr: slot 128 left unwritten
  } cases[] = {
      {u"C:\\sets\\office.qsq", u"C:\\sets\\officy.qsq"},
      {u"C:\\sets.v2\\draft", u"C:\\sety.v2\\draft"},  // the last '.' of the whole text
      {u".qsq", nullptr},  // nothing before the '.' to mark
      {u"C:\\sets\\plain", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry0 != nullptr ? testing::PrintToString(std::u16string(c.entry0)) : "none");
    // The settings ini path of the printer, as its context builds it.
    const DriverApiHandle probe = Enable();
    ASSERT_NE(probe, 0u);
    DriverContext* context = FindApiHandleContext(probe);
    const std::u16string ini = GetSettingsIniPath(context);
    const std::u16string section = GetPrinterSectionName(context);
    WCHAR key0[32] = {};
    WCHAR key128[32] = {};
    WCHAR name128[32] = {};
    FormatQualityListKey(key0, 0);
    FormatQualityListKey(key128, 128);
    FormatQualityListNameKey(name128, 128, 1);
    WCHAR expected_name[261] = {};
    LoadResourceString(context, 922, expected_name, 261, 0);
    Disable(probe);
    WriteIniString(section.c_str(), key0, c.entry0, ini.c_str());
    // Opening the probe handle may already have filled slot 128 from the previous case's entry 0,
    // so the slot and its name are deleted after the probe is closed. A null value removes a key,
    // and it removes entry 0 too in the case that has none.
    WriteIniString(section.c_str(), key128, nullptr, ini.c_str());
    WriteIniString(section.c_str(), name128, nullptr, ini.c_str());

    ASSERT_NE(Enable(), 0u);
    WCHAR slot[261] = {};
    WCHAR name[261] = {};
    const bool has_slot = ReadIniStringIfPresent(section.c_str(), key128, slot, 261, ini.c_str());
    const bool has_name = ReadIniStringIfPresent(section.c_str(), name128, name, 261, ini.c_str());
    EXPECT_EQ(has_slot, c.slot != nullptr);
    EXPECT_EQ(has_name, c.slot != nullptr);
    if (c.slot != nullptr) {
      EXPECT_EQ(std::u16string(slot), c.slot);
      EXPECT_EQ(std::u16string(name), std::u16string(expected_name));
    }
  }
}

TEST_F(ApiFrameTest, EnablePreparesStampSlot256OnceWithoutTheCharacterName) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  DriverContext* context = FindApiHandleContext(handle);
  WCHAR section[64] = {};
  FormatStampKey(section, 256, 0, context);
  const std::u16string ini = GetSettingsIniPath(context);
  WCHAR text[64] = {};
  // The presence of tdmWmKind is what marks the slot as prepared. The character name is read with
  // an empty default, so a missing key and an empty one both pass.
  EXPECT_TRUE(ReadIniStringIfPresent(section, u"tdmWmKind", text, 64, ini.c_str()));
  ReadIniString(section, u"wdmWmCharName", u"", text, 64, ini.c_str());
  EXPECT_EQ(std::u16string(text), u"");

  // A slot that has its kind is left as it is.
  ASSERT_TRUE(WriteIniString(section, u"tdmWmKind", u"2", ini.c_str()));
  ASSERT_TRUE(WriteIniString(section, u"wdmWmCharName", u"Mine", ini.c_str()));
  ASSERT_NE(Enable(), 0u);
  ReadIniString(section, u"tdmWmKind", u"", text, 64, ini.c_str());
  EXPECT_EQ(std::u16string(text), u"2");
  ReadIniString(section, u"wdmWmCharName", u"", text, 64, ini.c_str());
  EXPECT_EQ(std::u16string(text), u"Mine");
}

// ---------------------------------------------------------------- the printer of a call

TEST_F(ApiFrameTest, NestedCallsReuseTheOuterCallsPrinter) {
  InstallPackageIni();
  const DriverApiHandle handle = Enable();
  ASSERT_NE(handle, 0u);
  DriverContext* context = FindApiHandleContext(handle);

  HANDLE outer = nullptr;
  ASSERT_EQ(OpenContextPrinter(context, &outer, nullptr), 1);
  ASSERT_NE(outer, nullptr);
  // The outer call records its printer in the context, and this is where the nested call finds it.
  // The nested close must leave it open, because the outer call goes on using the same handle.
  EXPECT_EQ(context->printer, outer);
  EXPECT_EQ(context->caller, outer);
  HANDLE inner = nullptr;
  ASSERT_EQ(OpenContextPrinter(context, &inner, nullptr), 1);
  EXPECT_EQ(inner, outer);
  CloseContextPrinter(context, inner);

  // The outer call's printer is still open after the nested call ended.
  DWORD needed = 0;
  // With no buffer the call cannot succeed, but for a handle that is still open it reports the
  // size it needs. A size above zero is therefore the sign that the printer was not closed.
  GetPrinterW(outer, 2, nullptr, 0, &needed);
  EXPECT_GT(needed, 0u);
  CloseContextPrinter(context, outer);
  EXPECT_FALSE(ClosePrinter(outer));  // closed by the outer call's end

  // Without a name or a context nothing opens.
  EXPECT_EQ(OpenContextPrinter(nullptr, &inner, nullptr), 0);
  EXPECT_EQ(inner, nullptr);
}

// ---------------------------------------------------------------- tables

TEST(ApiTablesTest, VersionLimitsGrowAndClampAtBothEnds) {
  // The loop starts at 1 because each row is compared with the one before it; row 0 is the version
  // without ids. Limits may stay level but never fall, so an id once offered stays within the
  // limit of every later version.
  for (int32_t version = 1; version <= kNewestApiVersion; ++version) {
    const ApiVersionIdLimitRow& row = ApiVersionIdLimits[static_cast<size_t>(version)];
    const ApiVersionIdLimitRow& previous = ApiVersionIdLimits[static_cast<size_t>(version - 1)];
    EXPECT_GE(row.last_status_id, previous.last_status_id) << version;
    EXPECT_GE(row.last_caps_id, previous.last_caps_id) << version;
    // Extended ids exist from version 6 on only.
    EXPECT_EQ(row.last_extended_status_id > 256, version >= 6) << version;
    EXPECT_EQ(row.last_extended_caps_id > 256, version >= 6) << version;
  }
  // Versions outside the table use its end rows: 30 reads the row of version 21 and -7 the row of
  // version 0. The second argument picks the limit, and 2 gives the number of listed capabilities,
  // which does not depend on the version.
  EXPECT_EQ(GetStatusIdLimitAt(30, kBaseIdLimit), 82);
  EXPECT_EQ(GetCapsIdLimitAt(30, kExtendedIdLimit), 282);
  EXPECT_EQ(GetStatusIdLimitAt(-7, kBaseIdLimit), 0);
  EXPECT_EQ(GetCapsIdLimitAt(-7, kExtendedIdLimit), 0);
  EXPECT_EQ(GetCapsIdLimitAt(21, 2), kListedCapsRowCount);
  EXPECT_EQ(GetStatusRowAt(5, 257), nullptr);
  EXPECT_EQ(GetStatusRowAt(6, 264)->id, 264);
  EXPECT_EQ(GetStatusRowAt(6, 265), nullptr);
  EXPECT_EQ(GetCapsRowAt(21, 0), nullptr);
  // A listed capability is found even at version -1, while a numbered one such as 56 is held back
  // by the limit of version 1.
  EXPECT_EQ(GetCapsRowAt(-1, 0x50000)->id, 0x50000);
  EXPECT_EQ(GetCapsRowAt(1, 56), nullptr);
}

TEST(ApiTablesTest, CapabilityRowsCoverEveryIdWithTheDispatchersGates) {
  ASSERT_EQ(CapabilityTable.size(), 177u);
  // The position gives the id: row i holds id i + 1, and the extended rows follow directly with
  // 257 + i. A row inserted or left out in the middle would shift all the ids after it.
  for (size_t i = 0; i < kBaseCapsRowCount; ++i) EXPECT_EQ(CapabilityTable[i].id, static_cast<int32_t>(i + 1));
  for (size_t i = 0; i < kExtendedCapsRowCount; ++i) {
    EXPECT_EQ(CapabilityTable[kBaseCapsRowCount + i].id, static_cast<int32_t>(257 + i));
  }
  std::vector<int32_t> disabled;
  std::vector<std::pair<int32_t, ItemNumber>> gated;
  for (const CapabilityRow& row : CapabilityTable) {
    EXPECT_EQ(row.version, 1);
    if (row.enabled == 0) disabled.push_back(row.id);
    // A row has no name exactly when it is disabled, so code that prints or looks up names can
    // rely on enabled rows having one. A primary item of 0 means that the row is not gated by an
    // item.
    EXPECT_EQ(row.enabled == 0, row.name == nullptr) << row.id;
    if (row.primary_item != 0) gated.emplace_back(row.id, row.primary_item);
  }
  EXPECT_EQ(disabled, (std::vector<int32_t>{58, 59, 68}));
  const std::vector<std::pair<int32_t, ItemNumber>> expected = {
      {8, items::dmColor},          {55, 144},  {61, items::tdmColorMode}, {64, items::tdmSaturation},
      {65, items::tdmColorBalanceR}, {70, 163},  {72, 193},                {75, items::tdmFuncSelectFold},
      {126, 545},                   {128, 549}, {145, 550},               {148, items::tdmFuncSelectFold},
      {262, 140},                   {263, 140}, {264, 141},               {265, 141},
      {266, 177},                   {267, 177}, {268, 178},               {269, 178},
  };
  EXPECT_EQ(gated, expected);
  EXPECT_EQ(FindListedCapsRow(0x40000)->id, 0x40000);
  EXPECT_EQ(FindListedCapsRow(0x40001), nullptr);
  EXPECT_EQ(FindListedCapsRow(1), nullptr);
}

TEST(ApiTablesTest, StatusRowsAndSmallTables) {
  for (size_t i = 0; i < BaseStatusItemTable.size(); ++i) {
    EXPECT_EQ(BaseStatusItemTable[i].id, static_cast<int32_t>(i + 1));
  }
  for (size_t i = 0; i < ExtendedStatusItemTable.size(); ++i) {
    EXPECT_EQ(ExtendedStatusItemTable[i].id, static_cast<int32_t>(257 + i));
  }
  std::vector<int32_t> disabled;
  // The two tables differ in length, so the row count is chosen by comparing the data pointer.
  // Only 37 and 44 are disabled; 263 is not, and is kept out by the implemented mask alone.
  for (const auto* table : {BaseStatusItemTable.data(), ExtendedStatusItemTable.data()}) {
    const size_t count = table == BaseStatusItemTable.data() ? kBaseStatusRowCount : kExtendedStatusRowCount;
    for (size_t i = 0; i < count; ++i) {
      if (table[i].enabled == 0) disabled.push_back(table[i].id);
    }
  }
  EXPECT_EQ(disabled, (std::vector<int32_t>{37, 44}));
  EXPECT_EQ(GetStatusRowAt(21, 7)->record_version, 2);
  EXPECT_EQ(GetStatusRowAt(21, 10)->dependent_items[7], items::wdmOvlPath);

  const StatusItemMapRow* row = nullptr;
  EXPECT_EQ(MapStatusToItem(12, &row), items::tdmFuncSelectCover);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->flags, 3);
  EXPECT_EQ(MapStatusToItem(262, nullptr), items::tdmUseUserMacro);
  // The row pointer still holds the result for status 12, so null shows that a status without an
  // item clears the output as well as answering 0. The call before it shows that the row may be
  // left out altogether.
  EXPECT_EQ(MapStatusToItem(9, &row), 0);
  EXPECT_EQ(row, nullptr);

  ASSERT_NE(FindColourEntry(5), nullptr);
  EXPECT_EQ(FindColourEntry(5)->red, 255);
  EXPECT_EQ(FindColourEntry(5)->green, 0);
  EXPECT_EQ(FindColourEntry(0)->blue, 0);
  EXPECT_EQ(FindColourEntry(7), nullptr);

  // The kinds are not consecutive, but their values are: 0 to 2 give 2669 to 2671 and 16 to 18
  // give 2672 to 2674. A kind in the gap, such as 3, gives 0.
  const std::vector<int32_t> values = {LoadShareValueOfKind(0),  LoadShareValueOfKind(1),  LoadShareValueOfKind(2),
                                       LoadShareValueOfKind(16), LoadShareValueOfKind(17), LoadShareValueOfKind(18)};
  EXPECT_EQ(values, (std::vector<int32_t>{2669, 2670, 2671, 2672, 2673, 2674}));
  EXPECT_EQ(LoadShareValueOfKind(3), 0);
}

TEST(ApiTablesTest, IdBitmapLayoutAndImplementedMasks) {
  uint8_t bitmap[32] = {};
  SetIdBit(bitmap, sizeof bitmap, 1);
  // Id n sits in byte (n - 1) / 8 with the highest bit first. Id 10 gives byte 1 and the second
  // bit from the top, 0x40; id 256 gives byte 31 and the lowest bit, 0x01.
  SetIdBit(bitmap, sizeof bitmap, 10);
  SetIdBit(bitmap, sizeof bitmap, 256);
  SetIdBit(bitmap, sizeof bitmap, 257);  // beyond 32 bytes: ignored
  // Id 0 has no bit and must be ignored: byte 0 stays exactly 0x80, the bit of id 1.
  SetIdBit(bitmap, sizeof bitmap, 0);
  EXPECT_EQ(bitmap[0], 0x80);
  EXPECT_EQ(bitmap[1], 0x40);
  EXPECT_EQ(bitmap[31], 0x01);
  EXPECT_FALSE(TestIdBit(bitmap, sizeof bitmap, 257));
  EXPECT_FALSE(TestIdBit(bitmap, sizeof bitmap, -1));
  // The masks are a second condition beside the enabled flag of the table rows: 273 and 263 have
  // enabled rows but no mask bit, so an id has to be present in both places before it is offered.
  for (int32_t id : {58, 59, 68, 273}) EXPECT_FALSE(TestIdBit(ImplementedCapsIdMask.data(), 64, id)) << id;
  for (int32_t id : {37, 44, 263}) EXPECT_FALSE(TestIdBit(ImplementedStatusIdMask.data(), 64, id)) << id;
  for (int32_t id : {1, 57, 60, 148, 257, 282}) EXPECT_TRUE(TestIdBit(ImplementedCapsIdMask.data(), 64, id)) << id;
  for (int32_t id : {1, 36, 38, 82, 262, 269}) EXPECT_TRUE(TestIdBit(ImplementedStatusIdMask.data(), 64, id)) << id;
  EXPECT_FALSE(TestIdBit(ImplementedCapsIdMask.data(), 64, 283));
}

}  // namespace
}  // namespace tqdx::test

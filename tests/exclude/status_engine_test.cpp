// The status set and read engine: the record-version rules, the read with
// and without a record, a get, a set and a get of a plain value through the
// exports, the gates, and the rollback of a refused set and of a set whose
// verify fails.
#include "code64/exclude/engine/status_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/chapters.h"
#include "code64/exclude/engine/status_setters.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/support/api_queries.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/spooler/spooler.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

using tqdxdrv::ValueRecord;

constexpr char kPrinter[] = "Status Engine Office";

class StatusEngineTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kPrinter);
  }

  static ValueRecord ValueOf(uint32_t version, int32_t value) {
    ValueRecord record{};
    record.StatusRecordVersion = version;
    record.value = value;
    return record;
  }
};

// ---------------------------------------------------------------- version rules

TEST(StatusRecordVersionRules, SetVersionByModeAndReadComparison) {
  const struct {
    uint32_t record_version;
    int32_t row_version;
    int32_t mode;
    int32_t expected;
  } set_cases[] = {
      {5, 1, 2, 2},
      {5, 1, 0, 1},
      {5, 1, 1, 1},
      {1, 1, 2, 0},
      {1, 1, 0, 0},
      {0, 1, 2, 0},
      {2, 3, 2, 0},
      {4, 3, 7, 1},
      // The comparison is unsigned: a "negative" version is the newest.
      {0xFFFFFFFFu, 3, 0, 1},
  };
  for (const auto& c : set_cases) {
    SCOPED_TRACE(testing::Message() << c.record_version << " row " << c.row_version << " mode " << c.mode);
    const ValueRecord record{c.record_version, 0, {}};
    EXPECT_EQ(CheckSetRecordVersion(9, &record, c.row_version, c.mode), c.expected);
  }
  EXPECT_EQ(CheckSetRecordVersion(9, nullptr, 1, 0), 2);

  const struct {
    int32_t row_version;
    uint32_t asked;
    int32_t expected;
  } read_cases[] = {{1, 0, 0}, {1, 1, 0}, {3, 1, 1}, {3, 2, 1}, {1, 2, 2}, {3, 0xFFFFFFFFu, 2}};
  for (const auto& c : read_cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row_version << " asked " << c.asked);
    EXPECT_EQ(CompareRecordVersion(c.row_version, c.asked), c.expected);
  }
}

// ---------------------------------------------------------------- read

TEST_F(StatusEngineTest, ReadGivesTheSizeWithoutARecordAndTheVersionOnlyAfterSuccess) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  SetItemValue(Context(handle), items::dmCopies, 3);

  EXPECT_EQ(ApiGetStatus(handle, 9, nullptr, 1), static_cast<int32_t>(sizeof(ValueRecord)));

  // Version 0 gets the row's version in the record's first field.
  ValueRecord record = ValueOf(0, -7);
  EXPECT_EQ(ApiGetStatus(handle, 9, &record, 0), 32);
  EXPECT_EQ(record.StatusRecordVersion, 1u);
  EXPECT_EQ(record.value, 3);

  // A newer version than the driver's: error 6, and the record stays.
  SetApiLastError(handle, 0);
  ValueRecord untouched = ValueOf(2, -7);
  EXPECT_EQ(ApiGetStatus(handle, 9, &untouched, 2), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorNewerRecord);
  EXPECT_EQ(untouched.StatusRecordVersion, 2u);
  EXPECT_EQ(untouched.value, -7);

  // A successful read keeps the previous last error.
  SetApiLastError(handle, 42);
  EXPECT_EQ(ApiGetStatus(handle, 9, &record, 1), 32);
  EXPECT_EQ(ApiGetLastError(handle), 42);
}

// ---------------------------------------------------------------- set

TEST_F(StatusEngineTest, CopiesGetSetGetThroughTheExports) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  SetItemValueMapped(context, items::tdmPresetNo, 3);

  ValueRecord record = ValueOf(1, 0);
  ASSERT_EQ(ApiGetStatus(handle, 9, &record, 1), 32);
  const int32_t before = record.value;
  const int32_t wanted = before == 5 ? 6 : 5;

  std::array<uint8_t, kWideBitmapBytes> changed{};
  changed.fill(0xFF);
  ValueRecord set = ValueOf(1, wanted);
  SetApiLastError(handle, 0);
  ASSERT_EQ(ApiSetStatus(handle, 9, &set, changed.data(), 0), 0);
  EXPECT_EQ(ApiGetLastError(handle), 0);
  // The set status never reports itself; the bitmap was rewritten.
  EXPECT_FALSE(TestIdBit(changed.data(), changed.size(), 9));
  EXPECT_FALSE(TestIdBit(changed.data(), changed.size(), 512));
  // The public DEVMODE carries the copies, and no preset stays selected.
  const DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
  EXPECT_EQ(devmode->dmCopies, wanted);
  EXPECT_NE(devmode->dmFields & DM_COPIES, 0u);
  // (The preset number is a byte field: 255 is all its bits.)
  EXPECT_EQ(static_cast<uint8_t>(GetItemValue(context, items::tdmPresetNo)), 255);

  ValueRecord after = ValueOf(0, 0);
  ASSERT_EQ(ApiGetStatus(handle, 9, &after, 0), 32);
  EXPECT_EQ(after.value, wanted);
}

TEST_F(StatusEngineTest, NewerRecordsAnswerTheRowVersionAndMode2SetsNothing) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  SetItemValue(context, items::dmCopies, 2);
  const struct {
    uint32_t record_version;
    int32_t mode;
    int32_t value;
    int32_t answer;
    ItemValue copies_after;
  } cases[] = {
      {5, 2, 7, 1, 2},  // only asks: nothing is set
      {5, 0, 7, 1, 7},  // set, and told the driver knows version 1
      {1, 0, 4, 0, 4},
      {0, 0, 3, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.record_version << " mode " << c.mode);
    ValueRecord record = ValueOf(c.record_version, c.value);
    EXPECT_EQ(ApiSetStatus(handle, 9, &record, nullptr, c.mode), c.answer);
    EXPECT_EQ(GetItemValue(context, items::dmCopies), c.copies_after);
  }
}

TEST_F(StatusEngineTest, RefusalsBeforeTheSetCarryTheirCodes) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  SetApiLastError(handle, 0);
  EXPECT_EQ(ApiSetStatus(handle, 9, nullptr, nullptr, 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorNoRecord);

  // The extended status 257 does not exist at version 5.
  const DriverApiHandle old = Open(5);
  ASSERT_NE(old, 0u);
  ValueRecord record = ValueOf(1, 0);
  EXPECT_EQ(ApiSetStatus(old, 257, &record, nullptr, 0), -1);
  EXPECT_EQ(ApiGetStatus(old, 257, &record, 1), -1);
  EXPECT_EQ(record.StatusRecordVersion, 1u);
}

TEST_F(StatusEngineTest, ARefusedSetLeavesEverythingAsItWasAndTheBitmapZero) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // A copies value the rules refuse: the set operation fails with error 7.
  const SetState before = Capture(context);
  std::array<uint8_t, kWideBitmapBytes> changed{};
  changed.fill(0xA5);
  ValueRecord record = ValueOf(1, -100);
  SetApiLastError(handle, 0);
  EXPECT_EQ(ApiSetStatus(handle, 9, &record, changed.data(), 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorRefused);
  EXPECT_TRUE(Capture(context) == before);
  for (uint8_t byte : changed) EXPECT_EQ(byte, 0);
}

// In a shared (terminal-server) session the job-action statuses are
// refused with 1002 before their set runs, and nothing changes.
TEST_F(StatusEngineTest, TheSharedSessionGateRefusesTheActionStatuses) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  SetItemValue(context, items::tdmTSE, 1);
  for (const int32_t id : {29, 33, 76, 78}) {
    SCOPED_TRACE(id);
    const SetState before = Capture(context);
    ValueRecord record = ValueOf(1, 1);
    SetApiLastError(handle, 0);
    EXPECT_EQ(ApiSetStatus(handle, id, &record, nullptr, 0), -1);
    EXPECT_EQ(ApiGetLastError(handle), kStatusErrorSharedEnvironment);
    EXPECT_TRUE(Capture(context) == before);
  }
}

// Crop marks and creep margins are known from API version 14 but may be set
// only from 15: below it the set is refused as unsupported.
TEST_F(StatusEngineTest, CropAndCreepSetsNeedApiVersion15) {
  for (const int32_t version : {14, 15}) {
    const DriverApiHandle handle = Open(version);
    ASSERT_NE(handle, 0u);
    for (const int32_t id : {70, 71}) {
      SCOPED_TRACE(testing::Message() << "status " << id << " at version " << version);
      tqdxdrv::CropMarksRecord record{};
      record.StatusRecordVersion = 1;
      SetApiLastError(handle, 0);
      const int32_t answer = ApiSetStatus(handle, id, &record, nullptr, 0);
      if (version == 14) {
        EXPECT_EQ(answer, -1);
        EXPECT_EQ(ApiGetLastError(handle), kApiErrorIdNotSupported);
      } else {
        EXPECT_NE(ApiGetLastError(handle), kApiErrorIdNotSupported) << "answer " << answer;
      }
    }
  }
}

TEST_F(StatusEngineTest, TheItemGateRefusesWithError2AfterTheSnapshotsAndRollsBack) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The monochrome model excludes the colour revision, and no page of it
  // places a control for it.
  ASSERT_EQ(IsItemUsableForApi(context, items::tdmQualityFuncColorRevision), 0);
  const ItemValue revision = GetItemValue(context, items::tdmQualityFuncColorRevision);
  const SetState before = Capture(context);
  std::array<uint8_t, kWideBitmapBytes> changed{};
  changed.fill(0xFF);
  tqdxdrv::AdjustRecord record{};
  record.StatusRecordVersion = 1;
  record.value = static_cast<int16_t>(revision == 0 ? 1 : 0);
  SetApiLastError(handle, 0);
  EXPECT_EQ(ApiSetStatus(handle, 46, &record, changed.data(), 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), kApiErrorIdNotSupported);
  EXPECT_EQ(GetItemValue(context, items::tdmQualityFuncColorRevision), revision);
  EXPECT_TRUE(Capture(context) == before);
  for (uint8_t byte : changed) EXPECT_EQ(byte, 0);

  // A handle negotiated below version 6 hands out 32-byte bitmaps: the
  // engine fills exactly those, at the end of an allocation, even after
  // another handle negotiated version 21.
  const DriverApiHandle narrow = Open(5);
  ASSERT_NE(narrow, 0u);
  ASSERT_NE(Open(21), 0u);
  auto tight = std::make_unique<uint8_t[]>(kNarrowBitmapBytes);
  std::memset(tight.get(), 0xFF, kNarrowBitmapBytes);
  ValueRecord refused = ValueOf(1, -100);
  EXPECT_EQ(ApiSetStatus(narrow, 9, &refused, tight.get(), 0), -1);
  for (int32_t i = 0; i < kNarrowBitmapBytes; ++i) EXPECT_EQ(tight[static_cast<size_t>(i)], 0);
  ValueRecord accepted = ValueOf(1, 2);
  std::memset(tight.get(), 0xFF, kNarrowBitmapBytes);
  EXPECT_EQ(ApiSetStatus(narrow, 9, &accepted, tight.get(), 0), 0);
  EXPECT_FALSE(TestIdBit(tight.get(), kNarrowBitmapBytes, 9));
}

TEST_F(StatusEngineTest, ASetRecordsWhichDependentItemsTheRulesExcludeOrGreyBeforeIt) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  ApiSessionBlock* session = GetApiSession(context);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->dependency_status_count, kLastStatusId);
  const auto entry = [session](int32_t status, int32_t index) {
    return session
        ->dependency_matrix[static_cast<size_t>(status - 1) * kDependencyFlagsPerStatus + static_cast<size_t>(index)];
  };
  // Stale flags of every kind, which the set must replace.
  std::fill_n(session->dependency_matrix, static_cast<size_t>(kLastStatusId) * kDependencyFlagsPerStatus,
              DependencyFlagEntry{1, 1});
  const ItemNode* colour_mode = FindItemRuleNode(context, items::tdmColorMode);
  ASSERT_NE(colour_mode, nullptr);
  const int greyed = IsValueRefused(colour_mode, 0, context);

  ValueRecord record = ValueOf(1, 2);
  ASSERT_EQ(ApiSetStatus(handle, 9, &record, nullptr, 0), 0);
  EXPECT_EQ(entry(39, 0).greyed, greyed == 1 ? 1 : 0);
  EXPECT_EQ(entry(39, 0).excluded, IsValueDisabled(colour_mode, 0, context) == 1 ? 1 : 0);
  // Copies' own item is neither; entries past a status's items are clear.
  EXPECT_EQ(entry(9, 0).excluded, 0);
  EXPECT_EQ(entry(9, 0).greyed, 0);
  EXPECT_EQ(entry(9, 1).greyed, 0);
  // Disabled rows and ids without rows keep nothing.
  EXPECT_EQ(entry(37, 0).greyed, 0);
  EXPECT_EQ(entry(200, 0).greyed, 0);
}

// A set the set operation accepts but whose result the rules then change:
// the verify finds the items not holding what was asked, the set is refused
// with error 7 and everything is put back, the report included.
TEST_F(StatusEngineTest, AFailedVerifyRollsBackTheWholeSet) {
  // A model whose rules bring the copies back to one after any change to
  // more than one.
  InstallEditedDescription({{"*Transact 7=ScaleReset: { NULL FullScale }",
                             "*Judge 17=SeveralCopies: ZKP_dmCopies > 1\n"
                             "*Action 11=SingleCopy: { ZKP_dmCopies 1 }\n"
                             "*Transact 6=CopiesChanged: { SeveralCopies SingleCopy }\n"
                             "*Transact 7=ScaleReset: { NULL FullScale }"},
                            {"{ ZKP_dmCopies NULL NULL NULL NULL NULL NULL NULL }",
                             "{ ZKP_dmCopies NULL NULL NULL NULL CopiesChanged NULL NULL }"}});
  if (HasFatalFailure()) return;
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The set operation alone stores what was asked.
  const StatusItemRow* row = GetStatusRow(9);
  ASSERT_NE(row, nullptr);
  ValueRecord direct = ValueOf(1, 2);
  ASSERT_EQ(row->set(context, 9, &direct, nullptr, 0), 1);
  ASSERT_EQ(GetItemValue(context, items::dmCopies), 2u);
  SetItemValue(context, items::dmCopies, 1);
  SetItemValueMapped(context, items::tdmPresetNo, 3);

  const SetState before = Capture(context);
  std::array<uint8_t, kWideBitmapBytes> changed{};
  changed.fill(0x5A);
  ValueRecord record = ValueOf(1, 4);
  SetApiLastError(handle, 0);
  EXPECT_EQ(ApiSetStatus(handle, 9, &record, changed.data(), 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorRefused);
  EXPECT_EQ(GetItemValue(context, items::dmCopies), 1u);
  EXPECT_EQ(static_cast<uint8_t>(GetItemValue(context, items::tdmPresetNo)), 3);
  EXPECT_TRUE(Capture(context) == before);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), 0), kWideBitmapBytes);

  // One copy is what the rules leave alone: that set holds.
  ValueRecord single = ValueOf(1, 1);
  EXPECT_EQ(ApiSetStatus(handle, 9, &single, changed.data(), 0), 0);
}

// A printer of the colour model: a colour machine whose colour statuses
// (the adjust mode among them) its description offers.
class ColourStatusEngineTest : public StatusEngineTest {
 protected:
  ColourStatusEngineTest() { description_ = kColourModelDescription; }
};

// The shipped models offer a user macro. While the sheet's choice governs
// the quality settings (one of the user's quality sets, or a predefined
// print quality) the colour statuses are refused with error 1000 and leave
// everything as it was; the API's own set, or the custom print quality
// with no set in use, leaves them to the caller. The gate asks the
// capability through the export on the same handle: the call that holds
// the printer open (here the test's own, outer one) keeps it.
TEST_F(ColourStatusEngineTest, TheMacroGateRefusesColourSetsWhileTheSheetsQualityChoiceGoverns) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  ASSERT_EQ(ApiGetCaps(handle, 270, nullptr), 1);

  HANDLE outer = nullptr;
  ASSERT_EQ(OpenContextPrinter(context, &outer, nullptr), 1);
  struct Case {
    const char* what;
    ItemValue use_user_macro;
    int32_t user_print_macro;
    ItemValue print_macro;
    bool refused;
  };
  const Case cases[] = {
      {"the user's first quality set", 1, 32, 0, true},
      {"a predefined print quality", 0, 32, 2, true},
      {"the custom print quality, no set", 0, 32, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetItemValue(context, items::tdmUseUserMacro, c.use_user_macro);
    SetItemValueMapped(context, items::tdmUserPrintMacro, c.user_print_macro);
    SetItemValue(context, items::tdmPrintMacro, c.print_macro);
    for (const int32_t id : {38, 40, 41, 49, 266}) {
      SCOPED_TRACE(id);
      const SetState before = Capture(context);
      std::array<uint8_t, kWideBitmapBytes> changed{};
      changed.fill(0xFF);
      ValueRecord record = ValueOf(1, 1);
      SetApiLastError(handle, 0);
      const int32_t answer = ApiSetStatus(handle, id, &record, changed.data(), 0);
      if (!c.refused) {
        // The rules may still refuse it, the gate does not.
        EXPECT_NE(ApiGetLastError(handle), kStatusErrorMacroSelected);
        continue;
      }
      EXPECT_EQ(answer, -1);
      EXPECT_EQ(ApiGetLastError(handle), kStatusErrorMacroSelected);
      EXPECT_TRUE(Capture(context) == before);
      EXPECT_EQ(std::count(changed.begin(), changed.end(), 0), kWideBitmapBytes);
    }
  }
  SetItemValue(context, items::tdmUseUserMacro, 1);
  SetItemValueMapped(context, items::tdmUserPrintMacro, 32);
  // Statuses outside the gate are set as before.
  ValueRecord copies = ValueOf(1, 2);
  EXPECT_EQ(ApiSetStatus(handle, 9, &copies, nullptr, 0), 0);

  // With the user macro selected the gate opens; the nested capability call
  // leaves the caller's last error as it was.
  SetItemValue(context, items::tdmUseUserMacro, 1);
  SetItemValueMapped(context, items::tdmUserPrintMacro, 160);
  ASSERT_EQ(IsUserMacroSelected(context), 1);
  SetItemValue(context, items::tdmAdjustMode, 0);
  ASSERT_EQ(GetItemValue(context, items::tdmMachineTypeColor), 1u);
  ValueRecord per_object = ValueOf(1, 1);
  SetApiLastError(handle, 42);
  EXPECT_EQ(ApiSetStatus(handle, 38, &per_object, nullptr, 0), 0);
  EXPECT_EQ(ApiGetLastError(handle), 42);
  EXPECT_EQ(GetItemValue(context, items::tdmAdjustMode), 1u);

  // The outer printer is still open after every nested call.
  EXPECT_EQ(context->printer, outer);
  DWORD needed = 0;
  GetPrinterW(outer, 2, nullptr, 0, &needed);
  EXPECT_GT(needed, 0u);
  CloseContextPrinter(context, outer);
  EXPECT_FALSE(ClosePrinter(outer));
}

// ---------------------------------------------------------------- verify operations

TEST_F(StatusEngineTest, VerifyOperationsCompareTheRecordWithTheItems) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  struct Field {
    size_t offset;
    int32_t value;
  };
  struct Setting {
    ItemNumber item;
    ItemValue value;
  };
  const struct {
    const char* what;
    int32_t status;
    std::vector<Setting> settings;
    std::vector<Field> record;
    int32_t expected;
  } cases[] = {
      {"copies hold", 9, {{items::dmCopies, 4}}, {{4, 4}}, 1},
      {"copies differ", 9, {{items::dmCopies, 4}}, {{4, 5}}, -1},
      {"duplex asked off holds whatever the switch", 15, {{items::tdmFuncSelectDuplex, 0}}, {{28, 0}}, 1},
      {"duplex asked on with the switch off", 15, {{items::tdmFuncSelectDuplex, 0}}, {{28, 1}}, -1},
      {"duplex asked on with the switch on", 15, {{items::tdmFuncSelectDuplex, 1}}, {{28, 1}}, 1},
      {"planes hold",
       35,
       {{items::tdmPlaneUseCMYKCyan, 1},
        {items::tdmPlaneUseCMYKMagenta, 0},
        {items::tdmPlaneUseCMYKYellow, 1},
        {items::tdmPlaneUseCMYKBlack, 1}},
       {{4, 1}, {8, 0}, {12, 1}, {16, 1}},
       1},
      {"one plane differs",
       35,
       {{items::tdmPlaneUseCMYKCyan, 1},
        {items::tdmPlaneUseCMYKMagenta, 0},
        {items::tdmPlaneUseCMYKYellow, 1},
        {items::tdmPlaneUseCMYKBlack, 1}},
       {{4, 1}, {8, 1}, {12, 1}, {16, 1}},
       -1},
      {"crop marks without first page",
       70,
       {{items::tdmFuncSelectCrops, 0}, {items::tdmFuncSelectCropsFirst, 1}},
       {{4, 0}, {8, 0}},
       1},
      {"crop marks with first page differing",
       70,
       {{items::tdmFuncSelectCrops, 1}, {items::tdmFuncSelectCropsFirst, 1}},
       {{4, 1}, {8, 0}},
       -1},
      {"index rotation mode 1",
       62,
       {{items::tdmExtOutputIndexRotation, 1}, {items::tdmExtOutputShiftPrint, 0}},
       {{4, 1}},
       1},
      {"index rotation mode 2 with the second off",
       62,
       {{items::tdmExtOutputIndexRotation, 1}, {items::tdmExtOutputShiftPrint, 0}},
       {{4, 2}},
       -1},
      {"index rotation other mode passes", 62, {}, {{4, 9}}, 1},
      {"folding off passes", 79, {{items::tdmFunc2SelectFolding, 0}}, {{4, 255}}, 1},
      {"folding on needs the switch", 79, {{items::tdmFunc2SelectFolding, 0}}, {{4, 1}}, -1},
      {"other extended commands hold", 50, {{items::tdmJobclasp, 3}}, {{4, 253}, {24, 4}}, 1},
      {"job clasp holds", 50, {{items::tdmJobclasp, 3}}, {{4, 254}, {24, 3}}, 1},
      {"job clasp differs", 50, {{items::tdmJobclasp, 3}}, {{4, 254}, {24, 4}}, -1},
      {"paper size holds", 7, {{items::dmPaperSize, 9}}, {{0, 2}, {4, 9}}, 1},
      {"paper size differs", 7, {{items::dmPaperSize, 9}}, {{0, 2}, {4, 11}}, -1},
      {"rotation version 1",
       28,
       {{items::tdmExtOutputPaperRotation, 1}, {items::tdmRotationMode, 2}},
       {{0, 1}, {4, 1}, {8, 1}},
       1},
      {"rotation version 2 compares the mode",
       28,
       {{items::tdmExtOutputPaperRotation, 1}, {items::tdmRotationMode, 2}},
       {{0, 2}, {4, 1}, {8, 1}},
       -1},
      {"brightness as a signed 16-bit value",
       40,
       {{items::tdmAdjustMode, 0}, {items::tdmBrightness, 0xFFFFFFF6u}},
       {{8, -10}},
       1},
      {"back cover off", 64, {{items::tdmFuncSelectBack, 0}}, {{4, 0}}, 1},
      {"back cover kind 2 wants type 2",
       64,
       {{items::tdmFuncSelectBack, 1}, {items::tdmBackCoverType, 3}, {items::tdmBackCoverInputTray, 1}},
       {{4, 2}, {8, 1}},
       -1},
      {"back cover kind 3 with its tray",
       64,
       {{items::tdmFuncSelectBack, 1}, {items::tdmBackCoverType, 3}, {items::tdmBackCoverInputTray, 1}},
       {{4, 3}, {8, 1}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Setting& setting : c.settings) {
      SetItemValue(context, setting.item, setting.value);
      ASSERT_EQ(GetItemValue(context, setting.item), setting.value);
    }
    std::array<uint8_t, 64> record{};
    for (const Field& field : c.record) std::memcpy(record.data() + field.offset, &field.value, sizeof field.value);
    const StatusItemRow* row = GetStatusRow(c.status);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->verify, nullptr);
    EXPECT_EQ(row->verify(context, c.status, record.data(), nullptr, 0), c.expected);
  }

  // The load share compares only rows the handle found available (an index
  // has one row per kind); the setting matches none of the asked index's.
  ApiSessionBlock* session = GetApiSession(context);
  ASSERT_NE(session, nullptr);
  const StatusItemRow* load_share = GetStatusRow(61);
  ValueRecord asked = ValueOf(1, LoadShareValueTable[2].index);
  ASSERT_EQ(LoadShareValueTable[3].index, LoadShareValueTable[2].index);
  std::fill(std::begin(session->load_share_available), std::end(session->load_share_available), 0);
  SetItemValueMapped(context, items::tdmLoadShare,
                     static_cast<ItemValue>(LoadShareValueOfKind(LoadShareValueTable[0].kind)));
  EXPECT_EQ(load_share->verify(context, 61, &asked, nullptr, 0), 1);
  session->load_share_available[3] = 1;
  EXPECT_EQ(load_share->verify(context, 61, &asked, nullptr, 0), -1);
}

TEST_F(StatusEngineTest, TheReportMarksStatusesWhoseItemsTheRulesChanged) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  ValueRecord plain = ValueOf(1, 2);
  ASSERT_EQ(ApiSetStatus(handle, 3, &plain, nullptr, 0), 0);
  const ItemValue source_before = GetItemValue(context, items::dmDefaultSource);

  // Envelope media (276) are fed from the bypass tray: the source's status
  // is reported, the media type's own is not.
  std::array<uint8_t, kWideBitmapBytes> changed{};
  ValueRecord envelope = ValueOf(1, 276);
  ASSERT_EQ(ApiSetStatus(handle, 3, &envelope, changed.data(), 0), 0);
  ASSERT_NE(GetItemValue(context, items::dmDefaultSource), source_before);
  for (int32_t id = 1; id <= kLastBitmapId; ++id) {
    EXPECT_EQ(TestIdBit(changed.data(), changed.size(), id), id == 2) << id;
  }

  // Setting the same value again changes nothing else: an empty report.
  changed.fill(0xFF);
  ASSERT_EQ(ApiSetStatus(handle, 3, &envelope, changed.data(), 0), 0);
  for (uint8_t byte : changed) EXPECT_EQ(byte, 0);
}

// A custom size beyond the public fields' range is kept in the private
// items: the propagation after the set never cuts the record's lengths to
// 16 bits (40000 would read as -25536); what the public fields hold is
// empty or a size the rules brought into range.
TEST_F(StatusEngineTest, PropagationNeverCutsAnOversizedCustomSizeIntoThePublicFields) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  const StatusItemRow* row = GetStatusRow(7);
  ASSERT_NE(row, nullptr);
  tqdxdrv::PaperSizeRecord record{};
  record.StatusRecordVersion = 2;
  record.paper_size = 256;
  record.width = 40000;
  record.length = 50000;
  PrepareStatusChange(context, row, &record, nullptr);
  SetItemValue(context, items::dmPaperSize, 256);
  SetItemValue(context, items::tdmFuncSelectFreeShortOver, 1);
  PropagateStatusChange(context, row, &record, nullptr, 0);
  const DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
  EXPECT_GE(devmode->dmPaperWidth, 0);
  EXPECT_GE(devmode->dmPaperLength, 0);

  // Within the range the record's lengths reach the public fields.
  record.width = 2100;
  record.length = 2970;
  SetItemValue(context, items::tdmFuncSelectFreeShortOver, 0);
  PrepareStatusChange(context, row, &record, nullptr);
  PropagateStatusChange(context, row, &record, nullptr, 0);
  EXPECT_EQ(devmode->dmPaperWidth, 2100);
  EXPECT_EQ(devmode->dmPaperLength, 2970);
}

}  // namespace

}  // namespace tqdx::test

namespace tqdx::test {
namespace {

// ---------------------------------------------------------------- a set of what is held

// A printer of each shipped model.
class ModelStatusEngineTest : public ApiPrinterTest, public testing::WithParamInterface<std::string> {
 protected:
  ModelStatusEngineTest() { description_ = GetParam(); }
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter(kPrinter);
  }
  bool ColourModel() const { return GetItemValue(context_, items::tdmMachineTypeColor) != 0; }
};

// A record written as a read answered it, then set back, asks for what the
// items hold: the set is taken before the rules' greyed checks (of the
// engine's rule gate and of the set operation, such as colour matching
// off for the ICM type and intent) and changes nothing, not even the
// preset number, and reports no status changed. Any other value stays
// refused and changes nothing. A status the printer lacks (no item for the
// API's gate, a capability that offers nothing) or that a constant of the
// model closes (the monochrome machine's colour mode) refuses the set back
// as well. A record that names one of several items the set keeps equal
// is a change while the others differ.
TEST_P(ModelStatusEngineTest, ASetOfTheValuesHeldIsTakenBeforeTheGreyedChecksAndChangesNothing) {
  struct Setting {
    ItemNumber item;
    ItemValue value;
  };
  // A field of the record that a different value changes; `bytes` 2 for the
  // 16-bit value of the colour records.
  struct Field {
    size_t offset;
    int32_t value;
    size_t bytes = 4;
  };
  // What a model answers: whether the read gives the record (otherwise the
  // set is tried with an empty record of version 1), then the answer and
  // error of the set back and of the set of the other value. `run` false:
  // the case does not apply to the model.
  struct Answer {
    int32_t answer;
    int32_t error;
  };
  struct Expect {
    bool run;
    bool read;
    Answer held;
    Answer other;
  };
  struct Case {
    const char* what;
    int32_t status;
    std::vector<Setting> settings;
    Field other;
    Expect mono;
    Expect colour;
  };
  constexpr Answer kTaken{0, 0};
  constexpr Answer kRefused{-1, kStatusErrorRefused};
  constexpr Answer kItemGate{-1, kApiErrorIdNotSupported};
  constexpr Expect kGreyedHeld{true, true, kTaken, kRefused};
  constexpr Expect kNotOffered{true, false, kRefused, kRefused};
  constexpr Expect kNoItem{true, true, kItemGate, kItemGate};
  const Case cases[] = {
      // Greyed to greyscale by the monochrome machine's colour bit.
      {"colour mode, monochrome machine",
       39,
       {{items::tdmAdjustMode, 0}},
       {8, 1, 2},
       {true, true, kRefused, kRefused},
       {false, false, {}, {}}},
      // The fold and the perfect binding switched off as read, greyed
      // without the colour model's folding unit and binder; the monochrome
      // model has neither item.
      {"greyed fold off", 51, {}, {28, 1}, kNoItem, kGreyedHeld},
      {"greyed perfect binding off", 80, {}, {4, 1}, kNoItem, kGreyedHeld},
      // The system's colour management, while the driver matches the
      // colours; the driver's matching mode while the system matches.
      {"ICM type, matching off", 266, {{items::tdmColorMatching, 0}}, {4, 1}, kNotOffered, kGreyedHeld},
      {"ICM intent, matching off", 267, {{items::tdmColorMatching, 0}}, {8, 1, 2}, kNotOffered, kGreyedHeld},
      {"matching mode, matching on", 269, {{items::tdmColorMatching, 1}}, {8, 201, 2}, kGreyedHeld, kGreyedHeld},
      // Five media items, all equal; another medium the rules refuse.
      {"sheet media",
       66,
       {{items::tdmCoverMediaType, 257},
        {items::tdmBackCoverMediaType, 257},
        {items::tdmMPInputMediaType, 257},
        {items::tdmChapterMediaType, 257},
        {items::tdmReverseCoverMediaType, 257}},
       {4, 300},
       kGreyedHeld,
       kGreyedHeld},
  };
  // The custom print quality without a quality set leaves the colour
  // statuses to the caller.
  SetItemValue(context_, items::tdmUseUserMacro, 0);
  SetItemValue(context_, items::tdmPrintMacro, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Expect& expected = ColourModel() ? c.colour : c.mono;
    if (!expected.run) continue;
    for (const Setting& setting : c.settings) SetItemValue(context_, setting.item, setting.value);
    SetItemValueMapped(context_, items::tdmPresetNo, 3);
    std::array<uint8_t, 64> record{};
    if (expected.read) {
      ASSERT_GT(ApiGetStatus(handle_, c.status, record.data(), 0), 0);
    } else {
      ASSERT_EQ(ApiGetStatus(handle_, c.status, record.data(), 0), -1);
      record[0] = 1;
    }
    std::array<uint8_t, 64> other = record;
    std::memcpy(other.data() + c.other.offset, &c.other.value, c.other.bytes);
    ASSERT_NE(other, record);

    const SetState before = Capture();
    const struct {
      const char* what;
      std::array<uint8_t, 64>* record;
      Answer expected;
    } sets[] = {{"as read", &record, expected.held}, {"another value", &other, expected.other}};
    for (const auto& set : sets) {
      SCOPED_TRACE(set.what);
      std::array<uint8_t, kWideBitmapBytes> changed{};
      changed.fill(0xFF);
      SetApiLastError(handle_, 0);
      EXPECT_EQ(ApiSetStatus(handle_, c.status, set.record->data(), changed.data(), 0), set.expected.answer);
      EXPECT_EQ(ApiGetLastError(handle_), set.expected.error);
      EXPECT_TRUE(Capture() == before);
      EXPECT_EQ(std::count(changed.begin(), changed.end(), 0), kWideBitmapBytes);
    }
  }

  // The read names the mark paper's medium only; with the back cover's
  // differing, setting that medium is a change, and the set makes all five
  // equal and leaves no preset selected.
  SetItemValue(context_, items::tdmBackCoverMediaType, 258);
  std::array<uint8_t, 64> record{};
  ASSERT_GT(ApiGetStatus(handle_, 66, record.data(), 0), 0);
  ASSERT_EQ(ApiSetStatus(handle_, 66, record.data(), nullptr, 0), 0);
  EXPECT_EQ(GetItemValue(context_, items::tdmBackCoverMediaType), 257u);
  EXPECT_EQ(static_cast<uint8_t>(GetItemValue(context_, items::tdmPresetNo)), 255);
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelStatusEngineTest, testing::ValuesIn(ShippedModelDescriptions()),
                         ShippedModelTestName);

}  // namespace
}  // namespace tqdx::test

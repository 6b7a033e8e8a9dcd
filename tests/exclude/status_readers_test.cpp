// The read operations of the status items, run through the read engine on
// an open handle: the families against known settings, the record sizes per
// record and API version, the per-status reads with their refusals, the
// extended commands, the tray information and the walk of the custom-size
// limit rows. Records sit in buffers of exactly their version's size, so a
// write past it is caught.
#include "code64/exclude/engine/status_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/pjl/pjl_engine.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/rules/rule_queries.h"
#include "code64/exclude/support/api_queries.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"
#include "platform/gdi/gdi32.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Status Reader Office";
// What a caller leaves in the bytes a read must not touch.
constexpr uint8_t kFiller = 0xA5;

struct Setting {
  ItemNumber item;
  ItemValue value;
};
// A field of the record: its offset, width (2 or 4 bytes) and value.
struct Field {
  size_t offset;
  // A width of 2 is read with I16; anything else is read as four bytes.
  size_t width;
  int32_t value;
};

// Unlike the setter fixture, this one opens no handle. Each test opens its own at the API version
// it needs, because record sizes and refusals depend on that version.
class StatusReaderTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kPrinter);
  }

  // A record buffer of exactly `size` bytes filled with kFiller.
  static std::vector<uint8_t> Buffer(size_t size) { return std::vector<uint8_t>(size, kFiller); }

  // Copies the bytes out instead of casting the pointer, so neither alignment nor aliasing matters
  // in the byte buffer.
  static int32_t I32(const std::vector<uint8_t>& record, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
  }
  // Reads a signed 16-bit field and widens it with its sign, so a stored -5 compares equal to -5
  // and not to 65531.
  static int32_t I16(const std::vector<uint8_t>& record, size_t offset) {
    int16_t value = 0;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
  }
  static void PutI32(std::vector<uint8_t>& record, size_t offset, int32_t value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
  }
  // Stops at the first NUL or at the field's width, so an unterminated field never leads the read
  // into the next one. A field that starts with NUL gives an empty string.
  static std::string Text(const std::vector<uint8_t>& record, size_t offset, size_t width) {
    const char* field = reinterpret_cast<const char*>(record.data() + offset);
    return std::string(field, strnlen(field, width));
  }
  // The range excludes its end: 8 to 32 covers bytes 8 through 31, the tail of a 32-byte record.
  static bool Untouched(const std::vector<uint8_t>& record, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (record[i] != kFiller) return false;
    }
    return true;
  }

  // Whether a capability offers for the handle, as a client sees it.
  static bool Offers(DriverApiHandle handle, uint32_t id) {
    const int32_t answer = ApiGetCaps(handle, id, nullptr);
    // Both -1 and 0 count as not offered; any other answer counts as offered.
    return answer != -1 && answer != 0;
  }

  // Returns a copy of the full devmode. The tests compare two copies byte for byte to show that a
  // read changed no setting, and some write a copy back to undo their own preparation.
  static std::vector<uint8_t> DevmodeOf(DriverContext* context) {
    const uint8_t* devmode = GetContextDevmode(context);
    return std::vector<uint8_t>(devmode, devmode + GetDevmodeSize());
  }

};

// ---------------------------------------------------------------- families

TEST_F(StatusReaderTest, FamiliesReportTheirItemsAndLeaveUnlistedBytes) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // Margin items come back in other units: 1200 is reported as 254, so the factor is 254/1200, and
  // 600 gives 127 and 2400 gives 508. In the row per adjust object, the common value is at offset
  // 8 and the three objects follow at 10, 12 and 14, two bytes each.
  const struct {
    const char* what;
    int32_t status;
    std::vector<Setting> settings;
    std::vector<Field> fields;
    std::vector<std::pair<size_t, size_t>> kept;  // byte ranges left as the caller had them
  } cases[] = {
      {"plain value", 2, {{items::dmDefaultSource, 7}}, {{4, 4, 7}}, {{8, 32}}},
      {"action word item", 29, {{items::tdmActionMarge, 1}}, {{4, 4, 1}}, {{8, 32}}},
      {"switched, switch off", 20, {{items::tdmStapleType, 3}, {items::tdmFuncSelectStaple, 0}},
       {{4, 4, 3}, {28, 4, 0}}, {{8, 28}}},
      {"switched with a tray", 12,
       {{items::tdmCoverType, 2}, {items::tdmCoverInputTray, 5}, {items::tdmFuncSelectCover, 1}},
       {{4, 4, 2}, {8, 4, 5}, {28, 4, 1}}, {{12, 28}}},
      {"per adjust object", 40,
       {{items::tdmBrightness, static_cast<ItemValue>(-5)},
        {RemapAdjustItem(items::tdmBrightness, 0), 11},
        {RemapAdjustItem(items::tdmBrightness, 1), 12},
        {RemapAdjustItem(items::tdmBrightness, 2), 13}},
       {{8, 2, -5}, {10, 2, 11}, {12, 2, 12}, {14, 2, 13}}, {{4, 8}, {16, 32}}},
      {"duplex, margin on", 15,
       {{items::tdmDuplexType, 2}, {items::tdmFuncSelectMargin, 1}, {items::tdmMarginOdd, 1200},
        {items::tdmMarginEven, 2400}, {items::tdmFuncSelectDuplex, 1}},
       {{4, 4, 2}, {8, 4, 254}, {12, 4, 508}, {28, 4, 1}}, {{16, 28}}},
      {"duplex, margin off", 15,
       {{items::tdmDuplexType, 2}, {items::tdmFuncSelectMargin, 0}, {items::tdmMarginOdd, 1200},
        {items::tdmFuncSelectDuplex, 1}},
       {{8, 4, 0}, {12, 4, 0}}, {}},
      {"margin shift leaves the switch field", 18,
       {{items::tdmShiftDir, 1}, {items::tdmFuncSelectMargin, 1}, {items::tdmShiftMarginX, 600},
        {items::tdmShiftMarginY, 1200}},
       {{4, 4, 1}, {8, 4, 127}, {12, 4, 254}}, {{16, 32}}},
      {"creep margins", 71,
       {{items::tdmFuncSelectMargin, 1}, {items::tdmCreepMarginInside, 1200}, {items::tdmCreepMarginOutside, 600}},
       {{4, 4, 254}, {8, 4, 127}}, {{12, 32}}},
      {"watermark number is 1-based", 17, {{items::tdmWmID, 0}, {items::tdmFuncSelectWaterMark, 1}},
       {{4, 4, 1}, {28, 4, 1}}, {}},
      {"index rotation off", 62, {{items::tdmExtOutputIndexRotation, 0}, {items::tdmExtOutputShiftPrint, 1}},
       {{4, 4, 0}}, {}},
      {"index rotation on", 62, {{items::tdmExtOutputIndexRotation, 1}, {items::tdmExtOutputShiftPrint, 0}},
       {{4, 4, 1}}, {}},
      {"index rotation with shift", 62, {{items::tdmExtOutputIndexRotation, 1}, {items::tdmExtOutputShiftPrint, 1}},
       {{4, 4, 2}}, {}},
      {"back cover type 2", 64,
       {{items::tdmFuncSelectBack, 1}, {items::tdmBackCoverType, 2}, {items::tdmBackCoverInputTray, 3}},
       {{4, 4, 2}, {8, 4, 3}}, {}},
      {"back cover of another type keeps the kind", 64, {{items::tdmFuncSelectBack, 1}, {items::tdmBackCoverType, 1}},
       {{4, 4, static_cast<int32_t>(0xA5A5A5A5u)}}, {}},
      {"back cover off", 64, {{items::tdmFuncSelectBack, 0}, {items::tdmBackCoverType, 2}}, {{4, 4, 0}}, {}},
      {"reverse cover", 65, {{items::tdmFuncSelectReverseCover, 1}, {items::tdmReverseCoverType, 2}}, {{4, 4, 2}}, {}},
      {"folding on", 79,
       {{items::tdmFunc2SelectFolding, 1}, {items::tdmFoldingType, 6}, {items::tdmFoldingCustomType, 3},
        {items::tdmFunc2SelectFoldingPunch, 1}, {items::tdmFunc2SelectFoldingCorner, 0}},
       {{4, 4, 6}, {8, 4, 3}, {12, 4, 1}}, {}},
      {"folding off", 79, {{items::tdmFunc2SelectFolding, 0}, {items::tdmFoldingType, 2}},
       {{4, 4, 255}, {8, 4, 0}}, {}},
      {"fore-edge cut", 81, {{items::tdmFunc2SelectCutForeEdge, 1}, {items::tdmPosCutForeEdge, 2400}},
       {{4, 4, 1}, {8, 4, 508}}, {}},
      {"user macro", 262,
       {{items::tdmPrintMacro, 2}, {items::tdmBalanceMacro, 3}, {items::tdmUserPrintMacro, 4}},
       {{4, 4, 2}, {8, 4, 3}, {12, 4, 4}}, {{16, 28}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings stay in the context from row to row, so a row has to set the items its expected
    // fields depend on. Leftovers also help: "duplex, margin off" does not set the even margin,
    // which is still 2400 from the row before, so the 0 at offset 12 shows that the switch hides
    // it.
    for (const Setting& setting : c.settings) SetItemValue(context, setting.item, setting.value);
    std::vector<uint8_t> record = Buffer(32);
    // A successful read returns the size of the record, 32 bytes for the statuses in this table.
    ASSERT_EQ(DispatchGetStatus(handle, c.status, record.data(), 1), 32);
    EXPECT_EQ(I32(record, 0), 1);
    for (const Field& field : c.fields) {
      EXPECT_EQ(field.width == 2 ? I16(record, field.offset) : I32(record, field.offset), field.value)
          << "offset " << field.offset;
    }
    // An empty list means that the row makes no claim about the other bytes.
    for (const auto& [from, to] : c.kept) EXPECT_TRUE(Untouched(record, from, to)) << from << "-" << to;
  }
}

TEST_F(StatusReaderTest, ColourBalanceReportsTwelveValues) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  const ItemNumber colours[] = {items::tdmColorBalanceR, items::tdmColorBalanceG, items::tdmColorBalanceB};
  for (int c = 0; c < 3; ++c) {
    // The common values are -3, -2 and -1, and object n holds 10 * (n + 1) plus the colour's
    // index. The twelve numbers all differ, so two fields swapped by mistake would show.
    SetItemValue(context, colours[c], static_cast<ItemValue>(c - 3));
    for (int object = 0; object < 3; ++object) {
      SetItemValue(context, RemapAdjustItem(colours[c], object), static_cast<ItemValue>(10 * (object + 1) + c));
    }
  }
  std::vector<uint8_t> record = Buffer(32);
  ASSERT_EQ(DispatchGetStatus(handle, 43, record.data(), 1), 32);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(I16(record, 8 + 2 * static_cast<size_t>(c)), c - 3);
    for (int object = 0; object < 3; ++object) {
      // Three 2-byte colours per object make a step of 6. Object 1 with colour 2 is at 14 + 6 + 4
      // = 24 and holds 22; object 2 with colour 2 is at 30 and ends exactly at the record's 32
      // bytes.
      EXPECT_EQ(I16(record, 14 + 6 * static_cast<size_t>(object) + 2 * static_cast<size_t>(c)), 10 * (object + 1) + c);
    }
  }
}

TEST_F(StatusReaderTest, GatedValuesFollowTheirCapabilities) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  const struct {
    int32_t status;
    uint32_t capability;
  } cases[] = {{52, 80}, {53, 81}, {265, 276}, {266, 277}, {268, 280}, {55, 84}, {54, 82}};
  // The expectation follows what the handle really offers, so the test holds for a model with or
  // without the function.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const bool offers = Offers(handle, c.capability);
    SetApiLastError(handle, 0);
    // A null record asks for the size alone, so nothing is written here.
    const int32_t size = DispatchGetStatus(handle, c.status, nullptr, 1);
    if (offers) {
      EXPECT_GT(size, 0);
    } else {
      // The gate fails before anything, also for a size query.
      EXPECT_EQ(size, -1);
      EXPECT_EQ(ApiGetLastError(handle), kApiErrorGeneralFailure);
    }
  }
}

// ---------------------------------------------------------------- sizes and versions

TEST_F(StatusReaderTest, NullRecordSizesPerRecordAndApiVersion) {
  // Most refused rows have a partner at the next API version that succeeds. Status 7 with record
  // version 2, for example, is refused at API 11 and answers 32 at API 12, which pins the border
  // between them.
  const struct {
    int32_t status;
    uint32_t record_version;
    int32_t api_version;
    int32_t expected;  // -1: refused with error 6
  } cases[] = {
      {7, 1, 11, 32},   {7, 2, 11, -1},  {7, 2, 12, 32},   {8, 2, 9, -1},     {8, 3, 12, 32},
      {10, 1, 13, 392}, {10, 2, 13, 408}, {10, 3, 13, -1},  {10, 3, 14, 484},  {11, 2, 1, 32},
      {14, 2, 9, -1},   {14, 2, 10, 32}, {16, 1, 2, 372},  {16, 2, 2, -1},    {16, 2, 3, 412},
      {16, 3, 9, -1},   {16, 3, 10, 420}, {19, 2, 10, 32}, {28, 3, 13, -1},   {28, 3, 14, 32},
      {47, 1, 9, 104},  {47, 2, 9, -1},  {47, 2, 10, 108}, {67, 1, 14, 36},   {67, 2, 14, -1},
      {67, 2, 15, 40},  {1, 1, 21, 824}, {26, 1, 21, 392}, {50, 1, 21, 300},  {63, 1, 21, 56},
      {80, 1, 21, 56},  {59, 1, 21, 524}, {60, 1, 21, 44}, {2, 1, 21, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << " v" << c.record_version << " api "
                                    << c.api_version);
    // The API version belongs to the handle, so each row needs one of its own.
    const DriverApiHandle handle = Open(c.api_version);
    ASSERT_NE(handle, 0u);
    SetApiLastError(handle, 0);
    EXPECT_EQ(DispatchGetStatus(handle, c.status, nullptr, c.record_version), c.expected);
    // Below API version 9 just the -1 is checked. That concerns the row for status 16, record
    // version 2, at API 2.
    if (c.expected == -1 && c.api_version > 8) {
      EXPECT_EQ(ApiGetLastError(handle), kStatusErrorNewerRecord);
    }
    Disable(handle);
  }
}

TEST_F(StatusReaderTest, PresetSizeAnswersItsGateFirst) {
  for (const int32_t api : {11, 21}) {
    const DriverApiHandle handle = Open(api);
    ASSERT_NE(handle, 0u);
    // The handle's own answer for capability 85 decides, whichever API version it has: without it
    // the size query fails, with it both record versions give 824.
    const int32_t expected = Offers(handle, 85) ? 824 : -1;
    // Version 1 has no record of its own: it is served as version 2.
    EXPECT_EQ(DispatchGetStatus(handle, 56, nullptr, 1), expected);
    EXPECT_EQ(DispatchGetStatus(handle, 56, nullptr, 2), expected);
    Disable(handle);
  }
}

TEST_F(StatusReaderTest, OlderRecordVersionsStayWithinTheirSize) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The items get values that an older record must not show: an orientation of 2 and a separating
  // line of 1.
  SetItemValue(context, items::dmPaperSize, 256);
  SetItemValue(context, items::tdmPaperFreeSizeOrient, 2);
  SetItemValue(context, items::tdmNUPType, 3);
  SetItemValue(context, items::tdmNUPLine, 1);

  // Status 7 version 1: the orientation field is not the record's.
  std::vector<uint8_t> paper = Buffer(32);
  ASSERT_EQ(DispatchGetStatus(handle, 7, paper.data(), 1), 32);
  EXPECT_EQ(I32(paper, 0), 1);
  EXPECT_EQ(I32(paper, 4), 256);
  // The field is written as 0 although the item holds 2, so version 1 clears these bytes instead
  // of leaving them. Status 14 below behaves otherwise and does not touch its bytes 8 to 11.
  EXPECT_EQ(I32(paper, 16), 0);
  std::vector<uint8_t> paper2 = Buffer(32);
  ASSERT_EQ(DispatchGetStatus(handle, 7, paper2.data(), 2), 32);
  EXPECT_EQ(I32(paper2, 16), 2);

  // Status 14 version 1 has no separating line.
  std::vector<uint8_t> nup = Buffer(32);
  ASSERT_EQ(DispatchGetStatus(handle, 14, nup.data(), 1), 32);
  EXPECT_EQ(I32(nup, 4), 3);
  EXPECT_TRUE(Untouched(nup, 8, 12));

  // The long records in buffers of their version's size only.
  for (const uint32_t version : {1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    // The same three sizes as in the size table. Each buffer ends where its version ends, so a
    // field of a later version would be written outside it.
    const size_t size = version == 1 ? 392 : version == 2 ? 408 : 484;
    std::vector<uint8_t> job = Buffer(size);
    const int32_t result = DispatchGetStatus(handle, 10, job.data(), version);
    if (result == -1) {
      // Only a password form of 8 digits refuses version 1.
      EXPECT_EQ(version, 1u);
      continue;
    }
    EXPECT_EQ(result, static_cast<int32_t>(size));
    EXPECT_EQ(I32(job, 0), static_cast<int32_t>(version));
  }
  std::vector<uint8_t> header = Buffer(104);
  EXPECT_EQ(DispatchGetStatus(handle, 47, header.data(), 1), 104);
  std::vector<uint8_t> chapter = Buffer(36);
  // Offset 16 is an input, the number of the chapter to report. Left as filler, it would be read
  // as a meaningless chapter number.
  PutI32(chapter, 16, 0);
  EXPECT_EQ(DispatchGetStatus(handle, 67, chapter.data(), 1), 36);
}

// ---------------------------------------------------------------- paper

TEST_F(StatusReaderTest, PaperSizeReportsCustomSizesAndTheirDisplayLengths) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  SetItemValue(context, items::dmPaperSize, 256);
  SetItemValue(context, items::dmPaperWidth, 2100);
  SetItemValue(context, items::dmPaperLength, 2970);
  // With this switch at 0 the reported lengths are those of the public devmode fields,
  // unconverted: 2100 and 2970.
  SetItemValue(context, items::tdmFuncSelectFreeShortOver, 0);
  std::vector<uint8_t> record = Buffer(32);
  ASSERT_EQ(DispatchGetStatus(handle, 7, record.data(), 2), 32);
  EXPECT_EQ(I32(record, 4), 256);
  EXPECT_EQ(I32(record, 8), 2100);
  EXPECT_EQ(I32(record, 12), 2970);

  // Beyond the public fields' reach the free size's own items count.
  SetItemValue(context, items::tdmDspUnit, 0);
  SetItemValue(context, items::tdmFuncSelectFreeShortOver, 1);
  // The product is 168000, and 168000 * 254 / 1200 = 35560. That is more than the 32767 a signed
  // 16-bit width can hold, which is why the value has to come from the separate item. The length
  // 12000 becomes 2540 in the same way.
  SetItemValue(context, items::tdmPaperFreeSizeWidth, 12000 * 14);
  SetItemValue(context, items::tdmPaperFreeSizeLength, 12000);
  ASSERT_EQ(DispatchGetStatus(handle, 7, record.data(), 2), 32);
  EXPECT_EQ(I32(record, 8), 35560);
  EXPECT_EQ(I32(record, 12), 2540);
}

TEST_F(StatusReaderTest, OutputFreeSizeNeedsVersionTwo) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  SetItemValue(context, items::tdmOutPaperSize, 448);
  // Fixes the display unit, so the expected 508 and 254 do not depend on the printer's default.
  SetItemValue(context, items::tdmDspUnit, 0);
  SetItemValue(context, items::tdmPrintFreeSizeWidth, 2400);
  SetItemValue(context, items::tdmPrintFreeSizeLength, 1200);
  std::vector<uint8_t> record = Buffer(32);
  SetApiLastError(handle, 0);
  EXPECT_EQ(DispatchGetStatus(handle, 8, record.data(), 1), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorNewerRecord);
  EXPECT_TRUE(Untouched(record, 0, 32));
  // The buffer can be used again because the refusal wrote nothing into it. The same settings are
  // now reported in full.
  ASSERT_EQ(DispatchGetStatus(handle, 8, record.data(), 2), 32);
  EXPECT_EQ(I32(record, 4), 448);
  EXPECT_EQ(I32(record, 8), 508);
  EXPECT_EQ(I32(record, 12), 254);
}

// ---------------------------------------------------------------- job type

TEST_F(StatusReaderTest, JobTypeFlagsAndPasswordFieldsPerVersion) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The answer 8 marks the form that version 1 cannot carry; the loop leaves out the version 1
  // rows then.
  const int32_t form = ApiGetCaps(handle, 83, nullptr);
  const struct {
    uint32_t version;
    std::u16string password;
    // 0x7F has bits 0 to 6. 0x1F9 lacks 0x2 and 0x4 and adds 0x80 and 0x100, so from version 2 on
    // the job password is announced as the long field and not the short one. 0x7FF9 adds bits 9 to
    // 14 for version 3.
    uint32_t flags;
    std::string short_field;  // offset 21
    std::string long_field;   // offset 390
  } cases[] = {
      {1, u"1234", 0x7F, "1234", ""},
      {1, u"12345", 0x7F, "", ""},
      {2, u"1234", 0x1F9, "", "1234"},
      {2, u"12345678", 0x1F9, "", "12345678"},
      {3, u"12345", 0x7FF9, "", "12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "v" << c.version << " password length " << c.password.size());
    if (c.version == 1 && form == 8) continue;
    ASSERT_TRUE(SetItemTextByNumber(context, items::tdmJOBPassword, c.password.c_str()));
    ASSERT_TRUE(SetItemTextByNumber(context, items::tdmUserID, u"user7"));
    const size_t size = c.version == 1 ? 392 : c.version == 2 ? 408 : 484;
    std::vector<uint8_t> record = Buffer(size);
    ASSERT_EQ(DispatchGetStatus(handle, 10, record.data(), c.version), static_cast<int32_t>(size));
    EXPECT_EQ(static_cast<uint32_t>(I32(record, 8)), c.flags);
    EXPECT_EQ(I32(record, 4), static_cast<int32_t>(GetItemValue(context, items::tdmPrnMethod)));
    EXPECT_EQ(Text(record, 12, 9), "user7");
    // The short field has five bytes, so it holds four characters and a NUL. "12345" does not fit
    // and is left out entirely; a cut "1234" would look like a valid but different password.
    EXPECT_EQ(Text(record, 21, 5), c.short_field);
    if (c.version >= 2) {
      EXPECT_EQ(Text(record, 390, 9), c.long_field);
    }
    if (c.version == 1) {
      // In later versions the long password starts at offset 390 and runs to 399, past the 392
      // bytes of version 1. A version 1 read must not begin to write it.
      EXPECT_TRUE(Untouched(record, 390, 392));
    }
  }
}

TEST_F(StatusReaderTest, JobTypeVersion1WithTheFourDigitPasswordForm) {
  // A model whose job password has four digits serves version 1 records:
  // the password goes to the short field only, and the two bytes after the
  // overlay name (padding of version 1) stay as the caller had them.
  InstallEditedDescription({{"*StringValue: 8 Numeric |Password", "*StringValue: 4 Numeric |Password"}});
  // The description is edited before Open, so the handle's capabilities come from the edited text.
  // A failed edit ends the test here, before a handle is opened.
  if (HasFatalFailure()) return;
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // Confirms that the edit took effect. With another password form the expectations below would
  // not apply.
  ASSERT_EQ(ApiGetCaps(handle, 83, nullptr), 4);
  const struct {
    std::u16string password;
    std::string short_field;
  } cases[] = {{u"1234", "1234"}, {u"12345", ""}, {u"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "password length " << c.password.size());
    ASSERT_TRUE(SetItemTextByNumber(context, items::tdmJOBPassword, c.password.c_str()));
    ASSERT_TRUE(SetItemTextByNumber(context, items::tdmUserID, u"user7"));
    std::vector<uint8_t> record = Buffer(392);
    ASSERT_EQ(DispatchGetStatus(handle, 10, record.data(), 1), 392);
    // The flags announce the password field even where it comes back empty, so a reader of the
    // record has to look at the field itself.
    EXPECT_EQ(static_cast<uint32_t>(I32(record, 8)), 0x7Fu);
    EXPECT_EQ(Text(record, 12, 9), "user7");
    EXPECT_EQ(Text(record, 21, 5), c.short_field);
    EXPECT_TRUE(Untouched(record, 390, 392));
  }
}

TEST_F(StatusReaderTest, UserIdOnlyWhenItFits) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  const struct {
    std::u16string id;
    uint32_t flags;
    std::string field;
  } cases[] = {{u"abc", 1, "abc"}, {u"12345678", 1, "12345678"}, {u"", 0, ""}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetItemTextByNumber(context, items::tdmUserID, c.id.c_str()));
    std::vector<uint8_t> record = Buffer(392);
    ASSERT_EQ(DispatchGetStatus(handle, 26, record.data(), 1), 392);
    EXPECT_EQ(static_cast<uint32_t>(I32(record, 8)), c.flags);
    EXPECT_EQ(Text(record, 12, 9), c.field);
    // Although the record has the job type layout and its 392 bytes, this status writes nothing
    // from offset 21 on.
    EXPECT_TRUE(Untouched(record, 21, 392));
  }
}

// ---------------------------------------------------------------- extended commands

TEST_F(StatusReaderTest, ExtendedCommands) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // Builds a request: the command at offset 4 and two numbers at 24 and 28, which some commands
  // take as input. The rest stays filler, so the tests can see where an answer was written.
  auto command = [&](int32_t code, int32_t mode, int32_t second) {
    std::vector<uint8_t> record = Buffer(300);
    PutI32(record, 4, code);
    PutI32(record, 24, mode);
    PutI32(record, 28, second);
    return record;
  };

  std::vector<uint8_t> version = command(0, 0, 0);
  ASSERT_EQ(DispatchGetStatus(handle, 50, version.data(), 1), 300);
  EXPECT_EQ(Text(version, 40, 260), "7.219");
  EXPECT_FALSE(Text(version, 8, 32).empty());

  SetApiLastError(handle, 0);
  std::vector<uint8_t> unavailable = command(247, 0, 0);
  EXPECT_EQ(DispatchGetStatus(handle, 50, unavailable.data(), 1), -1);
  EXPECT_EQ(ApiGetLastError(handle), kReadErrorNotAvailable);

  // Uses more than 16 bits, so an answer cut to a short would not match.
  SetItemValue(context, items::tdmJobclasp, 0x1234567);
  std::vector<uint8_t> clasp = command(254, 0, 0);
  ASSERT_EQ(DispatchGetStatus(handle, 50, clasp.data(), 1), 300);
  EXPECT_EQ(I32(clasp, 24), 0x1234567);

  // A 20-character tracking id gets its NUL; a longer one is cut to 20.
  ASSERT_TRUE(SetItemTextByNumber(context, items::tdmTrackID, u"ABCDEFGHIJKLMNOPQRST"));
  std::vector<uint8_t> track = command(256, 0, 0);
  ASSERT_EQ(DispatchGetStatus(handle, 50, track.data(), 1), 300);
  EXPECT_EQ(Text(track, 40, 260), "ABCDEFGHIJKLMNOPQRST");
  // The text starts at offset 40, so its 20 characters end at byte 59 and byte 60 has to be the
  // terminator.
  EXPECT_EQ(track[60], 0);

  // Unknown commands are refused as a bad argument and write nothing.
  for (const int32_t code : {255, -1, 1, 257}) {
    SCOPED_TRACE(code);
    std::vector<uint8_t> unknown = command(code, 0, 0);
    EXPECT_EQ(DispatchGetStatus(handle, 50, unknown.data(), 1), -1);
    EXPECT_EQ(ApiGetLastError(handle), kStatusErrorRefused);
    // Bytes 24 to 31 are left out of both checks because the request itself filled them.
    EXPECT_TRUE(Untouched(unknown, 8, 24));
    EXPECT_TRUE(Untouched(unknown, 32, 300));
  }
}

TEST_F(StatusReaderTest, CommandsOfANewerApiDoNothing) {
  const DriverApiHandle handle = Open(11);
  ASSERT_NE(handle, 0u);
  for (const int32_t code : {245, 246, 247, 248, 249, 254}) {
    SCOPED_TRACE(code);
    std::vector<uint8_t> record = Buffer(300);
    PutI32(record, 4, code);
    // Returns the full size as if the command had run, but writes nothing from offset 8 on. At API
    // version 21 the same command 247 is refused with an error instead.
    ASSERT_EQ(DispatchGetStatus(handle, 50, record.data(), 1), 300);
    EXPECT_TRUE(Untouched(record, 8, 300));
  }
}

TEST_F(StatusReaderTest, PunchChoicesAreNeverWrittenThroughACallerAddress) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  std::array<char, 64> target{};
  target.fill('x');
  const struct {
    int32_t mode;
    // The record's field has 32 bits, so just the low half of the buffer's address fits. Mode 1 is
    // refused with it and with 0, and mode 2 is refused as well.
    int32_t address;
  } refused[] = {{1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(target.data()) & 0xFFFFFFFF)}, {1, 0}, {2, 1}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.mode);
    std::vector<uint8_t> record = Buffer(300);
    PutI32(record, 4, 248);
    PutI32(record, 24, c.mode);
    PutI32(record, 28, c.address);
    SetApiLastError(handle, 0);
    EXPECT_EQ(DispatchGetStatus(handle, 50, record.data(), 1), -1);
    EXPECT_EQ(ApiGetLastError(handle), kStatusErrorRefused);
    EXPECT_EQ(I32(record, 28), c.address);
  }
  // The 64 characters are compared after the refused calls, so a write into the buffer would show
  // as well as a wrong result code.
  EXPECT_EQ(std::string(target.data(), target.size()), std::string(64, 'x'));

  // Mode 0 answers the list's size, or fails as the option list does.
  uint32_t needed = 0;
  // Called with a size of 0 and no buffer, so it only reports how much room is needed. Its result
  // tells which outcome command 248 should have on this model, and the test need not know whether
  // punching is offered.
  const int32_t listed = ListAllowedOptionNames(context, items::tdmFuncSelectPunch, 0, nullptr, &needed);
  std::vector<uint8_t> size = Buffer(300);
  PutI32(size, 4, 248);
  PutI32(size, 24, 0);
  const int32_t result = DispatchGetStatus(handle, 50, size.data(), 1);
  if (listed == -1) {
    EXPECT_EQ(result, -1);
  } else {
    EXPECT_EQ(result, 300);
  }
}

// ---------------------------------------------------------------- stored lists

TEST_F(StatusReaderTest, WatermarkDefinitionComesFromTheStampSlotAndLeavesTheSettings) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // Store an image watermark whose file name does not fit the record.
  const std::vector<uint8_t> before_store = DevmodeOf(context);
  SetItemValue(context, items::tdmWmKind, 2);
  SetItemValue(context, items::wdmWmFontScale, 150);
  // 3 + 300 + 4 = 307 characters, more than the 260 bytes the record has for the file name.
  const std::u16string long_name = u"C:\\" + std::u16string(300, u'w') + u".bmp";
  ASSERT_TRUE(SetItemTextByNumber(context, items::wdmWmImage, long_name.c_str()));
  ASSERT_NE(SaveStamp(context, 256), 0);
  // Takes the watermark out of the context again after it was saved. What the read reports can
  // then only come from slot 256.
  std::memcpy(GetContextDevmode(context), before_store.data(), before_store.size());

  const std::vector<uint8_t> before = DevmodeOf(context);
  std::vector<uint8_t> record = Buffer(420);
  ASSERT_EQ(DispatchGetStatus(handle, 16, record.data(), 3), 420);
  EXPECT_EQ(I32(record, 4), 2);
  EXPECT_EQ(I32(record, 36), 150);
  // A name that does not fit gives an empty field, not the first part of a path, which would name
  // another file.
  EXPECT_EQ(Text(record, 109, 260), "");
  EXPECT_EQ(Text(record, 44, 33), "");
  EXPECT_EQ(DevmodeOf(context), before);

  // A name that fits is reported whole.
  SetItemValue(context, items::tdmWmKind, 2);
  ASSERT_TRUE(SetItemTextByNumber(context, items::wdmWmImage, u"C:\\marks\\logo.bmp"));
  ASSERT_NE(SaveStamp(context, 256), 0);
  // Version 1 is large enough here: the name field runs from 109 to 369 and the record has 372
  // bytes.
  std::vector<uint8_t> fitting = Buffer(372);
  ASSERT_EQ(DispatchGetStatus(handle, 16, fitting.data(), 1), 372);
  EXPECT_EQ(Text(fitting, 109, 260), "C:\\marks\\logo.bmp");
}

TEST_F(StatusReaderTest, WatermarkDefinitionReportsTheSecurePatternItems) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The pattern items hold 32-bit values: each is set to one that needs
  // more than a bit.
  const struct {
    ItemNumber item;
    ItemValue value;
  } kPatternItems[] = {{items::wdmWmLinePitch, 600},  {items::wdmWmTextPattern, 3}, {items::wdmWmTilePattern, 5},
                       {items::wdmWmTileColor, 4},    {items::wdmWmTileDensity, 70}, {items::wdmWmTileMask, 2},
                       {items::wdmWmTileRotate, 2},   {items::wdmWmSecretPattern, 6}};
  const struct {
    const char* what;
    int32_t kind;
    std::u16string text;
    // Offsets 372 to 396 are the tile fields and 400 is the pattern. Without a text, the secure
    // kind reports zeros for the tile and still 6 for the pattern; kind 1 reports zeros for both,
    // although the items were set in the same way.
    std::vector<Field> fields;
  } cases[] = {
      {"secure pattern with a text", 128, u"SECRET",
       {{372, 4, 600}, {376, 4, 3}, {380, 4, 5}, {384, 4, 4}, {388, 4, 70}, {392, 4, 2}, {396, 4, 1}, {400, 4, 6}}},
      {"secure pattern without a text: no tile, the pattern only", 128, u"",
       {{372, 4, 0}, {388, 4, 0}, {396, 4, 0}, {400, 4, 6}}},
      {"a text watermark has no pattern", 1, u"DRAFT", {{372, 4, 0}, {392, 4, 0}, {396, 4, 0}, {400, 4, 0}}},
  };
  const std::vector<uint8_t> start = DevmodeOf(context);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetItemValue(context, items::tdmWmKind, static_cast<ItemValue>(c.kind));
    ASSERT_TRUE(SetItemTextByNumber(context, items::wdmWmChar, c.text.c_str()));
    ASSERT_TRUE(SetItemTextByNumber(context, items::wdmWmImage, u"tile.bmp"));
    for (const auto& pattern : kPatternItems) SetItemValue(context, pattern.item, pattern.value);
    ASSERT_NE(SaveStamp(context, 256), 0);
    // Each row starts from and returns to the same settings, so the read has to fetch the
    // definition from the slot, and the comparison at the end of the row has a fixed reference.
    std::memcpy(GetContextDevmode(context), start.data(), start.size());
    for (const uint32_t version : {2u, 3u}) {
      const size_t size = version == 2 ? 412 : 420;
      std::vector<uint8_t> record = Buffer(size);
      ASSERT_EQ(DispatchGetStatus(handle, 16, record.data(), version), static_cast<int32_t>(size));
      EXPECT_EQ(I32(record, 4), c.kind);
      for (const Field& f : c.fields) EXPECT_EQ(I32(record, f.offset), f.value) << "offset " << f.offset;
      EXPECT_EQ(I32(record, 404), 0);
      EXPECT_EQ(I32(record, 408), 0);
      // The image name is set for every row, so the empty field for kind 1 shows that the read
      // leaves it out and not that there was none.
      EXPECT_EQ(Text(record, 109, 260), c.kind == 128 ? "tile.bmp" : "");
    }
    EXPECT_EQ(DevmodeOf(context), start);
  }
}

TEST_F(StatusReaderTest, TwoPlaneFieldFollowsTheKindsTheCapabilityLists) {
  // The model with the text stamp page's two-plane choice enabled: the
  // two-plane capability lists the text kind only.
  InstallEditedDescription(
      {{"*OpenUI *ZKP_IDC_PRESET_BUTTON_MAINTENANCE: TypeUnknown",
        "*OpenUI *ZKP_IDC_STAMP_CHAR_CHOICE_2PLANEPRINT: TypeUnknown\r\n*CloseUI\r\n"
        "*Exclusive: { { ZKP_IDC_STAMP_CHAR_CHOICE_2PLANEPRINT NULL NULL NULL NULL NULL NULL NULL } }\r\n"
        "*OpenUI *ZKP_IDC_PRESET_BUTTON_MAINTENANCE: TypeUnknown"}});
  if (HasFatalFailure()) return;
  // The definition set below names this face, and the setter refuses a font that is not installed.
  standin::gdi::AddFontFamily(u"Api Sans", TRUETYPE_FONTTYPE);
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The capability lists a single kind, which makes the row with kind 2 below a kind it does not
  // list.
  ASSERT_EQ(ApiGetCaps(handle, 77, nullptr), 1);

  // A two-plane text definition is accepted and prints in the printer's
  // own colour, which the caller's record shows.
  tqdxdrv::WatermarkRecord set{};
  set.StatusRecordVersion = 3;
  set.kind = 1;
  set.size = 36;
  set.density = 50;
  set.color_id = 3;
  std::strcpy(set.text, "DRAFT");
  std::strcpy(set.font_name, "Api Sans");
  set.two_plane_print = 1;
  // The record itself is passed, not a copy, because the engine writes into it: color_id goes in
  // as 3 and comes back as 0.
  ASSERT_EQ(ApiSetStatus(handle, 16, &set, nullptr, 0), 0) << ApiGetLastError(handle);
  EXPECT_EQ(set.color_id, 0);
  // The field takes 0 or 1. The rest of the record was accepted a moment ago, so error 7 comes
  // from this value.
  set.two_plane_print = 2;
  SetApiLastError(handle, 0);
  EXPECT_EQ(ApiSetStatus(handle, 16, &set, nullptr, 0), -1);
  EXPECT_EQ(ApiGetLastError(handle), 7);

  // The two-plane item is reported for a kind the capability lists, and
  // only in a version 3 record.
  const struct {
    int32_t kind;
    ItemValue two_plane;
    int32_t reported;
  } cases[] = {{1, 1, 1}, {1, 0, 0}, {2, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", two-plane " << c.two_plane);
    SetItemValue(context, items::tdmWmKind, static_cast<ItemValue>(c.kind));
    SetItemValue(context, items::wdmItem1113, c.two_plane);
    ASSERT_NE(SaveStamp(context, 256), 0);
    std::vector<uint8_t> record = Buffer(420);
    ASSERT_EQ(DispatchGetStatus(handle, 16, record.data(), 3), 420);
    EXPECT_EQ(I32(record, 4), c.kind);
    // The two-plane field lies at offset 412, exactly where a version 2 record ends. The older
    // read below uses a buffer of 412 bytes, so writing the field there would go outside it.
    EXPECT_EQ(I32(record, 412), c.reported);
    std::vector<uint8_t> older = Buffer(412);
    ASSERT_EQ(DispatchGetStatus(handle, 16, older.data(), 2), 412);
    EXPECT_EQ(I32(older, 372), 0);
  }
}

TEST_F(StatusReaderTest, WatermarkReadsRestoreTheSettingsOnEveryExit) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // A secure pattern: record version 1 cannot carry it.
  const std::vector<uint8_t> start = DevmodeOf(context);
  SetItemValue(context, items::tdmWmKind, 128);
  ASSERT_NE(SaveStamp(context, 256), 0);
  // The context goes back to its earlier settings while the slot keeps kind 128, so both reads
  // below have to go to the slot.
  std::memcpy(GetContextDevmode(context), start.data(), start.size());
  const std::vector<uint8_t> before = DevmodeOf(context);
  std::vector<uint8_t> record = Buffer(372);
  SetApiLastError(handle, 0);
  EXPECT_EQ(DispatchGetStatus(handle, 16, record.data(), 1), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorNewerRecord);
  // The refusal depends on the kind found in the slot, so the read has got that far when it fails.
  // Even then it may leave neither a partly filled record nor the slot's settings in the context.
  EXPECT_TRUE(Untouched(record, 0, 372));
  EXPECT_EQ(DevmodeOf(context), before);
  std::vector<uint8_t> newer = Buffer(412);
  ASSERT_EQ(DispatchGetStatus(handle, 16, newer.data(), 2), 412);
  EXPECT_EQ(I32(newer, 4), 128);
  EXPECT_EQ(DevmodeOf(context), before);

  // Without a stored definition of the current watermark: error 9.
  WCHAR section[64] = {};
  FormatStampKey(section, 256, 0, context);
  // A null value removes the kind from the slot's section, and the read then treats the slot as
  // having no definition.
  ASSERT_TRUE(WriteIniString(section, GetItemName(context, items::tdmWmKind), nullptr, GetSettingsIniPath(context)));
  SetApiLastError(handle, 0);
  EXPECT_EQ(DispatchGetStatus(handle, 16, newer.data(), 2), -1);
  EXPECT_EQ(ApiGetLastError(handle), kReadErrorNoStamp);
  // A size query does not look for the definition.
  EXPECT_EQ(DispatchGetStatus(handle, 16, nullptr, 2), 412);
}

TEST_F(StatusReaderTest, JobTypeReadsThePrintMethodBackFromTheSettingsIni) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  SetItemValue(context, items::tdmPrnMethod, 3);
  ASSERT_NE(WriteFieldToStore(printer_, context, FindItem(context, items::tdmPrnMethod), GetSettingsIniPath(context)),
            0);
  // The store now says 3 and the context says 0, so the two sources can be told apart in the
  // answer.
  SetItemValue(context, items::tdmPrnMethod, 0);
  std::vector<uint8_t> record = Buffer(484);
  ASSERT_EQ(DispatchGetStatus(handle, 10, record.data(), 3), 484);
  EXPECT_EQ(I32(record, 4), 3);
  // The read also brings the context up to date, so later calls see the stored method. This read
  // may change a setting, unlike the watermark reads.
  EXPECT_EQ(GetItemValue(context, items::tdmPrnMethod), 3u);
}

TEST_F(StatusReaderTest, ChapterNumberAboveTheCountIsRefused) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  std::vector<uint8_t> record = Buffer(40);
  // Chapter number 0 asks for no particular chapter and still reports the count at offset 12,
  // which gives the limit for the second read. With no chapters, 1 is already too high.
  PutI32(record, 16, 0);
  ASSERT_EQ(DispatchGetStatus(handle, 67, record.data(), 2), 40);
  const int32_t count = I32(record, 12);
  EXPECT_GE(count, 0);
  PutI32(record, 16, count + 1);
  SetApiLastError(handle, 0);
  EXPECT_EQ(DispatchGetStatus(handle, 67, record.data(), 2), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorRefused);
}

TEST_F(StatusReaderTest, SettingFilePathMustBeAnAbsoluteFileThatIsThere) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  const std::string relative = "settings\\office.qsr";
  const std::string missing = "C:\\nowhere\\office.qsr";
  // The last path fills its 260-byte field without a terminator. It gets the same error as the
  // relative, the missing and the empty path.
  for (const std::string& path : {relative, missing, std::string(), std::string(260, 'C')}) {
    SCOPED_TRACE(path.substr(0, 40));
    std::vector<uint8_t> record = Buffer(824);
    std::memcpy(record.data() + 4, path.data(), std::min<size_t>(path.size(), 260));
    // Adds the terminator by hand when there is room. The filler behind the path would otherwise
    // be read as part of it.
    if (path.size() < 260) record[4 + path.size()] = 0;
    SetApiLastError(handle, 0);
    EXPECT_EQ(DispatchGetStatus(handle, 1, record.data(), 1), -1);
    EXPECT_EQ(ApiGetLastError(handle), kReadErrorBadFile);
    EXPECT_TRUE(Untouched(record, 264, 824));
  }
}

TEST_F(StatusReaderTest, SettingFileTextsComeFromTheFileAndTheSettingsStay) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  WCHAR root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolderByHandle(root, MAX_PATH, printer_), 0);
  const std::u16string good = std::u16string(root) + u"\\office.qst";
  ASSERT_NE(SaveSettingFile(printer_, good.c_str(), 0, context), 0);
  // The texts are stored in the file's section named after the printer, so they are written there
  // and not into the printer's own settings.
  const std::u16string section(GetPrinterName(context));
  ASSERT_TRUE(WriteIniString(section.c_str(), u"wdmPresetName", u"Office A4", good.c_str()));
  // The file holds a backslash followed by the letter n, because an ini value cannot span lines.
  // The read turns the pair into a carriage return and a line feed.
  ASSERT_TRUE(WriteIniString(section.c_str(), u"wdmPresetComment", u"two\\nlines", good.c_str()));
  // The same file with another machine in its header.
  std::ifstream in(HostPath(good), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t machine = text.find("QstMachine=");
  ASSERT_NE(machine, std::string::npos);
  // Puts a 9 in front of the machine value, so the header no longer matches while the two preset
  // texts are still there. The refusal must not report them.
  text.replace(machine, std::string("QstMachine=").size(), "QstMachine=9");
  const std::u16string foreign = std::u16string(root) + u"\\foreign.qst";
  std::ofstream(HostPath(foreign), std::ios::binary) << text;

  const auto ansi = [](const std::u16string& path) { return std::string(path.begin(), path.end()); };
  const std::vector<uint8_t> before = DevmodeOf(context);
  const struct {
    const char* what;
    std::string path;
    int32_t result;
    int32_t error;
  } cases[] = {{"foreign header", ansi(foreign), -1, kReadErrorForeignFile}, {"good file", ansi(good), 824, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> record = Buffer(824);
    // The extra byte copies the NUL, which separates the path from the filler after it.
    std::memcpy(record.data() + 4, c.path.c_str(), c.path.size() + 1);
    SetApiLastError(handle, 0);
    EXPECT_EQ(DispatchGetStatus(handle, 1, record.data(), 1), c.result);
    EXPECT_EQ(ApiGetLastError(handle), c.error);
    EXPECT_EQ(DevmodeOf(context), before);
    if (c.result == -1) {
      EXPECT_TRUE(Untouched(record, 264, 824));
    } else {
      // The name has 37 bytes from 264, and the comment follows at 301.
      EXPECT_EQ(Text(record, 264, 37), "Office A4");
      EXPECT_EQ(Text(record, 301, 513), "two\r\nlines");
      EXPECT_TRUE(Untouched(record, 816, 824));
    }
  }
}

TEST_F(StatusReaderTest, PresetNumberZeroNeedsApiVersion14) {
  for (const int32_t api : {13, 14}) {
    SCOPED_TRACE(api);
    const DriverApiHandle handle = Open(api);
    ASSERT_NE(handle, 0u);
    // Without capability 85 the status fails at either API version, so the number makes no
    // difference and the pass ends early.
    if (!Offers(handle, 85)) {
      EXPECT_EQ(DispatchGetStatus(handle, 56, nullptr, 2), -1);
      Disable(handle);
      continue;
    }
    std::vector<uint8_t> record = Buffer(824);
    // Offset 816 is the input of this status, the number of the preset to read. It must be set in
    // each record, since filler would be taken for a number.
    PutI32(record, 816, 0);
    SetApiLastError(handle, 0);
    const int32_t result = DispatchGetStatus(handle, 56, record.data(), 2);
    if (api == 13) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(ApiGetLastError(handle), kStatusErrorRefused);
    } else {
      EXPECT_EQ(result, 824);
    }
    // A number beyond the stored presets.
    PutI32(record, 816, 99);
    EXPECT_EQ(DispatchGetStatus(handle, 56, record.data(), 2), -1);
    Disable(handle);
  }
}

// ---------------------------------------------------------------- trays

TEST_F(StatusReaderTest, TrayInfoNeedsATrayTheCapabilityLists) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  std::vector<uint8_t> record = Buffer(56);
  PutI32(record, 4, 0x7FFF);
  SetApiLastError(handle, 0);
  EXPECT_EQ(DispatchGetStatus(handle, 63, record.data(), 1), -1);
  EXPECT_EQ(ApiGetLastError(handle), kStatusErrorRefused);
  // The check starts at 8 because the request put the tray number at offset 4.
  EXPECT_TRUE(Untouched(record, 8, 56));
}

TEST_F(StatusReaderTest, TraySlotItemsOfTray4) {
  const DriverApiHandle handle = Open(21);
  ASSERT_NE(handle, 0u);
  DriverContext* context = Context(handle);
  // The first call only asks for the count. A failure of -1 is raised to 0, and the extra element
  // keeps the list from being empty, so the search below has a valid range in each case.
  std::vector<int32_t> trays(static_cast<size_t>(std::max(ApiGetCaps(handle, 2, nullptr), 0)) + 1, 0);
  const int32_t count = trays.size() > 1 ? ApiGetCaps(handle, 2, trays.data()) : 0;
  if (std::find(trays.begin(), trays.begin() + std::max(count, 0), 4) == trays.begin() + std::max(count, 0)) {
    GTEST_SKIP() << "the input-tray capability does not list tray 4";
  }
  // The slots have no names of their own and are reached by their distance from the first tray's
  // item. The two papers differ, so the answer shows which slot was read.
  SetItemValue(context, static_cast<ItemNumber>(items::tdmTray1Paper + 27), 11);
  SetItemValue(context, static_cast<ItemNumber>(items::tdmTray1Paper + 28), 22);
  // The bypass tray is the multi-purpose tray (slot 28) unless the manual
  // tray (slot 27) is installed.
  for (const auto& [manual, paper] : {std::pair{0, 22}, std::pair{1, 11}}) {
    SCOPED_TRACE(manual);
    SetItemValue(context, items::tdmSourceOptionTypeManual, static_cast<ItemValue>(manual));
    std::vector<uint8_t> record = Buffer(56);
    PutI32(record, 4, 4);
    ASSERT_EQ(DispatchGetStatus(handle, 63, record.data(), 1), 56);
    EXPECT_EQ(I32(record, 8), paper);
  }
}

// A conversion that is easy to recognise: a limit of 300 has to arrive as 600, so a value stored
// without conversion would not match. It ignores the context, which lets the walk run with a null
// one.
int32_t Doubled(DriverContext* /*context*/, int32_t value) { return 2 * value; }

FreeSizeLimitRow Row(int16_t platform, int16_t tray, int16_t orientation, int32_t base) {
  // The four limits are consecutive numbers, so each place in the result can be told from its
  // neighbours.
  return {platform, tray, orientation, base, base + 1, base + 2, base + 3, 0, 0, 0, 0};
}

TEST(TrayLimitWalk, FillsEachOrientationOnceAndJumpsToTheAlternatePairWithinTheTable) {
  // For tray 2 the usable rows are base 300 for orientation 1 and base 400 for orientation 2,
  // hence 600 and 800. The rows with 500 and 600 come later and must not replace them. With the
  // jump, the expected values are those of a walk that starts two rows after the tray's first row:
  // base 400 gives 800, then base 500 gives 1000.
  const FreeSizeLimitRow table[] = {
      Row(3, 1, 1, 100), Row(1, 2, 1, 200), Row(2, 2, 1, 300), Row(3, 2, 2, 400),
      Row(3, 2, 1, 500), Row(3, 2, 2, 600), Row(0, 0, 0, 0),
  };
  const struct {
    const char* what;
    int32_t tray;
    bool jump;
    // 3 stands for both orientations filled, 0 for none.
    int32_t filled;
    int32_t first_length_max;
    int32_t other_length_max;
  } cases[] = {
      {"other tray's rows are passed over; platform 1 is not ours", 2, false, 3, 600, 800},
      {"the alternate pair two rows on", 2, true, 3, 1000, 800},
      {"a tray without rows", 5, false, 0, 0, 0},
      {"a jump that would leave the tray's rows", 1, true, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, so an orientation that is not filled shows as 0 and not as the value
    // of the row before.
    int32_t first[4] = {};
    int32_t other[4] = {};
    EXPECT_EQ(WalkTrayLimitRows(nullptr, table, c.tray, c.jump, Doubled, first, other), c.filled);
    EXPECT_EQ(first[0], c.first_length_max);
    EXPECT_EQ(other[0], c.other_length_max);
    if (c.filled == 3) {
      // The fourth limit is the base plus 3, doubled: 2 * (300 + 3) = 606, which is 600 + 6.
      EXPECT_EQ(first[3], c.first_length_max + 6);
    }
  }
  // The jump stops at the end row instead of running past it.
  const FreeSizeLimitRow short_table[] = {Row(3, 7, 1, 100), Row(0, 0, 0, 0)};
  int32_t first[4] = {};
  int32_t other[4] = {};
  EXPECT_EQ(WalkTrayLimitRows(nullptr, short_table, 7, true, Doubled, first, other), 0);
}

}  // namespace
}  // namespace tqdx::test

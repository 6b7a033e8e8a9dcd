// The values a set of a status takes: a value the item's value list or
// range does not hold, or its field cannot store as it is, is refused with
// error 7 and changes nothing, instead of being stored as another value
// while the set answers success. Listed values are still taken, and the
// values the statuses name on their own (the custom paper size) pass.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/item_access.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/records/status_records.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Value Checks Office";
constexpr int32_t kRefusedError = 7;

// A 32-byte record of status `id` (version `version`) with its fields put
// by `fill`.
struct Case {
  const char* what;
  int32_t id;
  uint32_t version;
  std::function<void(uint8_t*)> fill;
};

template <typename Record>
std::function<void(uint8_t*)> Fill(std::function<void(Record&)> put) {
  return [put](uint8_t* bytes) {
    Record record{};
    std::memcpy(&record, bytes, sizeof record);
    put(record);
    std::memcpy(bytes, &record, sizeof record);
  };
}

class StatusValueChecksTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter(kPrinter);
    // The duplex unit is installed, so that duplex types are the rules' to
    // judge and not the missing unit's.
    SetItemValue(context_, items::tdmInOptionSupportDuplex, 1);
  }

  std::vector<uint8_t> Read(int32_t id) {
    std::vector<uint8_t> record(tqdxdrv::kSmallRecordSize, 0);
    EXPECT_EQ(ApiGetStatus(handle_, id, record.data(), 0), static_cast<int32_t>(record.size())) << id;
    return record;
  }
  int32_t Set(const Case& c) {
    std::vector<uint8_t> record(tqdxdrv::kSmallRecordSize, 0);
    std::memcpy(record.data(), &c.version, sizeof c.version);
    c.fill(record.data());
    SetApiLastError(handle_, 0);
    return ApiSetStatus(handle_, c.id, record.data(), nullptr, 0);
  }
};

TEST_F(StatusValueChecksTest, ValuesTheItemDoesNotHoldAreRefusedAndChangeNothing) {
  using tqdxdrv::DuplexRecord;
  using tqdxdrv::NupRecord;
  using tqdxdrv::PaperRotationRecord;
  using tqdxdrv::ScaleRecord;
  using tqdxdrv::SortRecord;
  using tqdxdrv::SwitchValueRecord;
  using tqdxdrv::ValueRecord;
  const Case cases[] = {
      {"duplex type not listed", 15, 1, Fill<DuplexRecord>([](DuplexRecord& r) {
         r.duplex_type = 99;
         r.function_switch = 1;
       })},
      {"duplex type whose low 16 bits are listed", 15, 1, Fill<DuplexRecord>([](DuplexRecord& r) {
         r.duplex_type = 0x10001;
         r.function_switch = 1;
       })},
      {"N-up layout whose low 16 bits are listed", 14, 1, Fill<NupRecord>([](NupRecord& r) {
         r.layout = 65537;
         r.function_switch = 1;
       })},
      {"N-up layout not listed", 14, 1, Fill<NupRecord>([](NupRecord& r) {
         r.layout = 99;
         r.function_switch = 1;
       })},
      {"staple type not listed", 20, 1, Fill<SwitchValueRecord>([](SwitchValueRecord& r) {
         r.value = 99;
         r.function_switch = 1;
       })},
      {"sort type not listed", 19, 1, Fill<SortRecord>([](SortRecord& r) {
         r.sort_type = 99;
         r.function_switch = 1;
       })},
      {"scale type not listed", 11, 1, Fill<ScaleRecord>([](ScaleRecord& r) {
         r.scale_type = 99;
         r.function_switch = 1;
       })},
      {"paper rotation not listed", 28, 1, Fill<PaperRotationRecord>([](PaperRotationRecord& r) { r.rotation = 99; })},
      {"orientation not listed", 6, 1, Fill<ValueRecord>([](ValueRecord& r) { r.value = 3; })},
      {"media type not listed", 3, 1, Fill<ValueRecord>([](ValueRecord& r) { r.value = 99999; })},
      {"paper source whose low 16 bits are listed", 2, 1, Fill<ValueRecord>([](ValueRecord& r) { r.value = 0x10007; })},
      {"paper size whose low 16 bits are listed", 7, 1, Fill<ValueRecord>([](ValueRecord& r) { r.value = 0x10009; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> before = Read(c.id);
    const SetState state = Capture();
    EXPECT_EQ(Set(c), -1);
    EXPECT_EQ(ApiGetLastError(handle_), kRefusedError);
    EXPECT_TRUE(Capture() == state);
    EXPECT_EQ(Read(c.id), before);
  }
}

// The same statuses still take the values their items hold, and the paper
// size takes the custom size, which no paper list names.
TEST_F(StatusValueChecksTest, HeldValuesAreStillTaken) {
  using tqdxdrv::DuplexRecord;
  const struct {
    Case set;
    ItemNumber item;
    int32_t stored;
  } cases[] = {
      {{"duplex type 2", 15, 1, Fill<DuplexRecord>([](DuplexRecord& r) {
          r.duplex_type = 2;
          r.function_switch = 1;
        })},
       items::tdmDuplexType,
       2},
      {{"landscape", 6, 1, Fill<tqdxdrv::ValueRecord>([](tqdxdrv::ValueRecord& r) { r.value = 2; })},
       items::dmOrientation,
       2},
      {{"A5", 7, 1, Fill<tqdxdrv::ValueRecord>([](tqdxdrv::ValueRecord& r) { r.value = 11; })}, items::dmPaperSize, 11},
      {{"custom size", 7, 1, Fill<tqdxdrv::PaperSizeRecord>([](tqdxdrv::PaperSizeRecord& r) {
          r.paper_size = 256;
          r.width = 1480;
          r.length = 2100;
        })},
       items::dmPaperSize,
       256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set.what);
    EXPECT_EQ(Set(c.set), 0) << ApiGetLastError(handle_);
    EXPECT_EQ(static_cast<int32_t>(GetItemValue(context_, c.item)), c.stored);
  }
}

}  // namespace
}  // namespace tqdx::test

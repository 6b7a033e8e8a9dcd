// The status records as an outside caller lays them out: each record in a
// heap block of exactly the size of the record version it names, so that
// AddressSanitizer reports any byte a set, its verify or a read touches past
// the version the driver resolved; and reads of record version 0, which get
// the newest version the active API version carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"

namespace tqdx::test {
namespace {

using tqdxdrv::RecordUse;

constexpr char kPrinter[] = "Record Bounds Office";
constexpr int32_t kNewestApi = 21;
constexpr int32_t kNewerRecordError = 6;

// A record in a heap block of exactly `size` bytes: its last byte is the
// block's last byte.
class ExactRecord {
 public:
  explicit ExactRecord(uint32_t size) : size_(size), bytes_(std::make_unique<uint8_t[]>(std::max<uint32_t>(size, 1))) {
    std::memset(bytes_.get(), 0, size_);
  }
  uint8_t* data() { return bytes_.get(); }
  uint32_t size() const { return size_; }
  void PutVersion(uint32_t version) {
    if (size_ >= sizeof version) std::memcpy(bytes_.get(), &version, sizeof version);
  }
  uint32_t Version() const {
    uint32_t version = 0;
    if (size_ >= sizeof version) std::memcpy(&version, bytes_.get(), sizeof version);
    return version;
  }
  // The first bytes of another record (a read) as this record's content.
  void CopyFrom(const ExactRecord& other) { std::memcpy(bytes_.get(), other.bytes_.get(), std::min(size_, other.size_)); }

 private:
  uint32_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

class StatusRecordBoundsTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kPrinter);
  }

  // The ids a caller reaches: a row with a record and its operations.
  static std::vector<const tqdxdrv::StatusIdRow*> ReachedRows() {
    std::vector<const tqdxdrv::StatusIdRow*> rows;
    for (const tqdxdrv::StatusIdRow& row : tqdxdrv::StatusIdTable) {
      if (row.kind != tqdxdrv::StatusRecordKind::None && row.reach == tqdxdrv::StatusReach::Reached) {
        rows.push_back(&row);
      }
    }
    return rows;
  }
};

// Every status and every record version it knows, and version 0: the read
// fills a record of the served version's size, and the set (of the current
// values, so that it runs through to its verify) reads a record of the size
// of the version it resolves. Version 0 of a set is version 1, of a read the
// newest; a set of a version newer than the driver knows is its newest; each
// call stays within its block.
TEST_F(StatusRecordBoundsTest, EverySetVerifyAndReadStaysWithinTheResolvedVersion) {
  const DriverApiHandle handle = Open(kNewestApi);
  ASSERT_NE(handle, 0u);
  for (const tqdxdrv::StatusIdRow* row : ReachedRows()) {
    const uint32_t newest = tqdxdrv::NewestRecordVersion(row->id);
    // One past the newest: a set takes it as the newest, a read refuses it.
    for (uint32_t version = 0; version <= newest + 1; ++version) {
      SCOPED_TRACE(std::string(row->name) + " version " + std::to_string(version));
      // The read of this version, in a block of the size it answers.
      std::unique_ptr<ExactRecord> read;
      if (row->has_read && version <= newest) {
        const tqdxdrv::RecordVersionChoice served =
            tqdxdrv::ChooseRecordVersion(row->id, version, kNewestApi, RecordUse::Read);
        const int32_t size = ApiGetStatus(handle, row->id, nullptr, version);
        if (size == -1) continue;  // a gate of the model (capability, item) closes the status
        if (served.version == 0) {
          ADD_FAILURE() << "a refused version was served";
          continue;
        }
        EXPECT_EQ(static_cast<uint32_t>(size), served.size);
        read = std::make_unique<ExactRecord>(static_cast<uint32_t>(size));
        if (ApiGetStatus(handle, row->id, read->data(), version) != -1) {
          EXPECT_EQ(read->Version(), served.version);
        }
      }
      if (!row->has_set) continue;
      const tqdxdrv::RecordVersionChoice resolved =
          tqdxdrv::ChooseRecordVersion(row->id, version, kNewestApi, RecordUse::Set);
      if (resolved.version == 0) continue;  // refused before any field is read (status 56's version 1)
      ExactRecord record(resolved.size);
      if (read != nullptr) record.CopyFrom(*read);
      record.PutVersion(version);
      uint8_t changed[64] = {};
      ApiSetStatus(handle, row->id, record.data(), changed, 0);
    }
  }
}

// Version 0 reads the newest record version the active API version carries
// at every API version: the same answer, size and error as asking that
// version by its number, never error 6 for a version the API lacks, and the
// record names the version it holds.
TEST_F(StatusRecordBoundsTest, VersionZeroReadsTheNewestVersionTheApiVersionCarries) {
  for (int32_t api = 1; api <= kNewestApi; ++api) {
    const DriverApiHandle handle = Open(api);
    ASSERT_NE(handle, 0u) << api;
    for (const tqdxdrv::StatusIdRow* row : ReachedRows()) {
      if (!row->has_read || row->versions.empty() || row->api_version > api) continue;
      SCOPED_TRACE(std::string(row->name) + " at API version " + std::to_string(api));
      const uint32_t carried = tqdxdrv::NewestRecordVersionAt(row->id, api);
      ASSERT_GT(carried, 0u);
      const int32_t size = ApiGetStatus(handle, row->id, nullptr, carried);
      SetApiLastError(handle, 0);
      ASSERT_EQ(ApiGetStatus(handle, row->id, nullptr, 0), size);
      if (size == -1) {
        EXPECT_NE(ApiGetLastError(handle), kNewerRecordError);
        continue;
      }
      EXPECT_EQ(static_cast<uint32_t>(size), tqdxdrv::StatusRecordSize(row->id, carried));
      ExactRecord by_number(static_cast<uint32_t>(size));
      ExactRecord by_zero(static_cast<uint32_t>(size));
      const int32_t answer = ApiGetStatus(handle, row->id, by_number.data(), carried);
      EXPECT_EQ(ApiGetStatus(handle, row->id, by_zero.data(), 0), answer);
      if (answer != -1) {
        EXPECT_EQ(by_zero.Version(), carried);
      }
    }
    Disable(handle);
  }
}

}  // namespace
}  // namespace tqdx::test

namespace tqdx::test {
namespace {

// The chapter status with record version 0 in a block of exactly the
// version-1 size (36 bytes): version 0 of a set is version 1, so neither the
// set, nor its verify, nor the changed-status report may touch the end page
// of version 2; a read of version 0 at an API version without version 2
// fills no more than version 1 either. Each operation and kind, at API
// versions with and without version 2.
TEST_F(StatusRecordBoundsTest, ChapterRecordOfVersionZeroStaysWithinVersionOne) {
  struct Case {
    int32_t operation;
    int32_t kind;
    int32_t mode;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 3, 0}, {2, 0, 0}, {3, 0, 0}, {1, 3, 1}, {1, 3, 2}, {1, 0, 2},
  };
  for (const int32_t api : {13, 14, 15, kNewestApi}) {
    const DriverApiHandle handle = Open(api);
    ASSERT_NE(handle, 0u) << api;
    for (const Case& c : cases) {
      SCOPED_TRACE("API " + std::to_string(api) + " operation " + std::to_string(c.operation) + " kind " +
                   std::to_string(c.kind) + " mode " + std::to_string(c.mode));
      ExactRecord record(tqdxdrv::kChapterRecordSizeV1);
      record.PutVersion(0);
      int32_t fields[] = {1, c.operation, 0, 1, 2, c.kind, 1, 0};  // switch, op, count, number, start, kind, tray, print
      std::memcpy(record.data() + 4, fields, sizeof fields);
      uint8_t changed[64] = {};
      ApiSetStatus(handle, static_cast<int32_t>(tqdxdrv::StatusId::Chapter), record.data(), changed, c.mode);
    }
    if (api < 15) {
      ExactRecord read(tqdxdrv::kChapterRecordSizeV1);
      EXPECT_EQ(ApiGetStatus(handle, static_cast<int32_t>(tqdxdrv::StatusId::Chapter), read.data(), 0),
                static_cast<int32_t>(tqdxdrv::kChapterRecordSizeV1));
    }
    Disable(handle);
  }
}

}  // namespace
}  // namespace tqdx::test

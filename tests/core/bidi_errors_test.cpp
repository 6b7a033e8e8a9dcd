// The statuses a failed exchange with the bidirectional manager leaves for
// the driver settings API: the table's lookup, and the record that only a
// context owned by a settings-API handle keeps.
#include "code64/common/store/bidi_errors.h"

#include <gtest/gtest.h>

#include <set>

#include "code64/common/core/api_session.h"
#include "model_context.h"
#include "platform/win32.h"

namespace tqdx::test {
namespace {

TEST(BidiErrorMapTest, CodesMapToTheirStatusAndEverythingElseTo200) {
  const BidiErrorRow* table = GetBidiErrorMap(nullptr);
  const struct {
    int32_t code;
    int32_t status;
  } cases[] = {
      {14, 201}, {56, 201}, {10, 202}, {102, 0}, {2, 200}, {18, 200},
      // Not listed, the end row's code and a negative code.
      {3, 200}, {1801, 200}, {0, 200}, {-14, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MapBidiError(c.code, table), c.status);
  }
  EXPECT_EQ(MapBidiError(14, nullptr), 200);
}

// Twenty rows of distinct non-zero codes, each with one of the four
// statuses, then the end row.
TEST(BidiErrorMapTest, TheTableHasTwentyDistinctCodesAndItsEndRow) {
  int32_t count = 0;
  const BidiErrorRow* table = GetBidiErrorMap(&count);
  ASSERT_EQ(count, 20);
  std::set<int32_t> codes;
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(table[i].code, 0);
    EXPECT_TRUE(codes.insert(table[i].code).second);
    EXPECT_TRUE(table[i].status == 0 || (table[i].status >= 200 && table[i].status <= 202));
  }
  EXPECT_EQ(table[count].code, 0);
}

// A walk stops at the first row with the code, and at the end row.
TEST(BidiErrorMapTest, TheFirstRowWinsAndTheEndRowEndsTheWalk) {
  const BidiErrorRow table[] = {{5, 202}, {5, 201}, {0, 0}, {7, 201}};
  EXPECT_EQ(MapBidiError(5, table), 202);
  EXPECT_EQ(MapBidiError(7, table), 200);
}

class RecordBidiErrorTest : public BlankDevmodeContextTest {
 protected:
  void TearDown() override {
    if (context_ != nullptr && context_->state != nullptr) context_->state->api_session = nullptr;
    BlankDevmodeContextTest::TearDown();
  }
};

TEST_F(RecordBidiErrorTest, OnlyASessionBlockKeepsTheStatusAndTheLastErrorStays) {
  ApiSessionBlock session{-7, 3};
  SetLastError(14);
  RecordBidiError(context_);  // no block: nothing to keep
  EXPECT_EQ(GetLastError(), 14u);
  RecordBidiError(nullptr);

  context_->state->api_session = &session;
  const struct {
    DWORD error;
    int32_t status;
  } cases[] = {{14, 201}, {102, 0}, {10, 202}, {1801, 200}, {0, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SetLastError(c.error);
    RecordBidiError(context_);
    EXPECT_EQ(session.last_error, c.status);
    EXPECT_EQ(session.chapter_index, 3);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
}  // namespace tqdx::test

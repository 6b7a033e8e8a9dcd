// The process-heap block of the settings store's scratch buffers: its
// empty-size rule (0 bytes take nothing and still count as had), a refused
// request, the zero fill, the block taken over from another call, and that
// every block goes back to the heap with its scope.
#include "code64/common/core/heap_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/win32.h"

namespace {

class HeapBlockTest : public testing::Test {
 protected:
  void TearDown() override { standin::InjectAllocationFailure(-1); }
};

TEST_F(HeapBlockTest, EmptySizeTakesNothingAndCountsAsHad) {
  const long live = standin::LiveHeapBlocks();
  // Even with the heap refusing the next request: none is made.
  standin::InjectAllocationFailure(0);
  {
    const HeapBlock empty(0);
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty.as<WCHAR>(), nullptr);
    EXPECT_EQ(standin::LiveHeapBlocks(), live);
  }
  // The refusal is still pending for the next real request.
  const HeapBlock refused(1);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.get(), nullptr);
}

TEST_F(HeapBlockTest, RequestsAreZeroFilledOrRefusedAndFreedWithTheirScope) {
  const long live = standin::LiveHeapBlocks();
  for (const size_t bytes : {size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(bytes);
    const HeapBlock block(bytes);
    ASSERT_TRUE(block.ok());
    ASSERT_NE(block.get(), nullptr);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block.get()), bytes);
    EXPECT_TRUE(std::all_of(block.get(), block.get() + bytes, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(standin::LiveHeapBlocks(), live + 1);
  }
  {
    // More than the heap hands out.
    const HeapBlock huge(~size_t{0});
    EXPECT_FALSE(huge.ok());
    EXPECT_EQ(huge.get(), nullptr);
  }
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
}

TEST_F(HeapBlockTest, AdoptedBlockIsFreedAndNoBlockIsNotHad) {
  const long live = standin::LiveHeapBlocks();
  {
    void* allocated = HeapAlloc(GetProcessHeap(), 0, 16);
    ASSERT_NE(allocated, nullptr);
    const HeapBlock adopted = HeapBlock::Adopt(allocated);
    EXPECT_TRUE(adopted.ok());
    EXPECT_EQ(adopted.get(), allocated);
  }
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
  const HeapBlock none = HeapBlock::Adopt(nullptr);
  EXPECT_FALSE(none.ok()) << "a call that handed over no block failed";
}

}  // namespace

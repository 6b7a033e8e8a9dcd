// The record chain: reservations and the blocks they open, trims, early
// flushes, the tag-245 framing, the write-failure latch and taking a record
// back out of the chain.
#include <cstring>
#include <memory>
#include <vector>

#include "code64/gr64/record_writer.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

// The output channel of a test: keeps every byte; can fail or write short.
struct MemorySink {
  std::vector<uint8_t> bytes;
  int calls = 0;
  int fail_at_call = -1;   // this call (0-based) answers failure
  int short_at_call = -1;  // this call reports one byte less than given

  static BOOL Write(void* context, const uint8_t* data, uint32_t length, uint32_t* written) {
    auto* sink = static_cast<MemorySink*>(context);
    const int call = sink->calls++;
    if (call == sink->fail_at_call) return FALSE;
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    *written = call == sink->short_at_call && length > 0 ? length - 1 : length;
    return TRUE;
  }
};

struct Block {
  uint8_t tag;
  std::vector<uint8_t> payload;
};

// Splits a job stream into its blocks; a malformed frame fails the test.
std::vector<Block> ParseBlocks(const std::vector<uint8_t>& stream) {
  std::vector<Block> blocks;
  size_t at = 0;
  while (at < stream.size()) {
    EXPECT_LE(at + kBlockHeaderBytes, stream.size());
    if (at + kBlockHeaderBytes > stream.size()) break;
    EXPECT_EQ(stream[at + 1] | stream[at + 2] | stream[at + 3], 0);
    const uint32_t length = LoadLe32(&stream[at + 4]);
    EXPECT_LE(at + kBlockHeaderBytes + length, stream.size());
    if (at + kBlockHeaderBytes + length > stream.size()) break;
    blocks.push_back({stream[at], std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(at) + 8,
                                                       stream.begin() + static_cast<ptrdiff_t>(at + 8 + length))});
    at += kBlockHeaderBytes + length;
  }
  return blocks;
}

std::vector<uint32_t> BlockLengths(const std::vector<Block>& blocks) {
  std::vector<uint32_t> lengths;
  for (const Block& block : blocks) {
    EXPECT_EQ(block.tag, kPageRecordsTag);
    lengths.push_back(static_cast<uint32_t>(block.payload.size()));
  }
  return lengths;
}

// Remembers the size of every block the writer asks for.
struct CountingAllocator {
  std::vector<size_t> sizes;
  static void* Allocate(void* context, size_t bytes) {
    static_cast<CountingAllocator*>(context)->sizes.push_back(bytes);
    return GlobalAlloc(GMEM_FIXED, bytes);
  }
  static void Free(void*, void* block) { GlobalFree(block); }
};

class RecordWriterTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    writer_ = std::make_unique<RecordWriter>();
    writer_->sink = {&MemorySink::Write, &sink_};
    ResetRecordWriter(*writer_);
    live_blocks_ = standin::LiveHeapBlocks();
  }
  void TearDown() override {
    ReleaseRecordBlocks(*writer_);
    EXPECT_EQ(standin::LiveHeapBlocks(), live_blocks_) << "every block is freed";
    MachineRootTest::TearDown();
  }

  // Reserves and fills with a running byte pattern, so the stream shows order.
  uint8_t* Fill(uint32_t size) {
    uint8_t* at = ReserveRecord(*writer_, size);
    if (at != nullptr) {
      for (uint32_t i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(next_byte_++);
    }
    return at;
  }
  std::vector<uint8_t> Expected(uint32_t count) const {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
  }
  std::vector<uint8_t> Concatenated(const std::vector<Block>& blocks) const {
    std::vector<uint8_t> bytes;
    for (const Block& block : blocks) bytes.insert(bytes.end(), block.payload.begin(), block.payload.end());
    return bytes;
  }

  MemorySink sink_;
  std::unique_ptr<RecordWriter> writer_;
  long live_blocks_ = 0;
  uint32_t next_byte_ = 0;
};

TEST_F(RecordWriterTest, ReservationsFillTheInnerBlockThenOpenNewOnes) {
  struct Case {
    std::vector<uint32_t> reservations;
    std::vector<uint32_t> block_lengths;  // of the 245 blocks at the flush
    int allocations;
  };
  const Case cases[] = {
      {{4, 8, 40}, {52}, 0},                   // a small page needs no allocation
      {{10236}, {10236}, 0},                   // one byte short of the end still fits
      {{10236, 4}, {10236, 4}, 1},             // fitting exactly up to the end opens a new block
      {{10240}, {0, 10240}, 1},                // the inner block stays empty
      {{100, 20000, 400}, {100, 20400}, 1},    // the rest of a large block is used
      {{100, 20000, 476, 4}, {100, 20476, 4}, 2},  // exact fit in a pool block too
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.reservations));
    ReleaseRecordBlocks(*writer_);
    sink_.bytes.clear();
    next_byte_ = 0;
    CountingAllocator allocator;
    writer_->allocator = {&CountingAllocator::Allocate, &CountingAllocator::Free, &allocator};
    uint32_t total = 0;
    for (uint32_t size : test.reservations) {
      ASSERT_NE(Fill(size), nullptr);
      total += size;
    }
    EXPECT_EQ(writer_->pending, total);
    ASSERT_TRUE(FlushRecordBlocks(*writer_));
    const std::vector<Block> blocks = ParseBlocks(sink_.bytes);
    EXPECT_EQ(BlockLengths(blocks), test.block_lengths);
    EXPECT_EQ(Concatenated(blocks), Expected(total));
    EXPECT_EQ(static_cast<int>(allocator.sizes.size()), test.allocations);
    EXPECT_EQ(writer_->pending, 0u);
    EXPECT_EQ(writer_->tail, writer_->head);
    writer_->allocator = {};
  }
}

TEST_F(RecordWriterTest, FlushedBlocksAreKeptForTheNextBlockOfTheSameSize) {
  CountingAllocator allocator;
  writer_->allocator = {&CountingAllocator::Allocate, &CountingAllocator::Free, &allocator};
  ASSERT_NE(Fill(20000), nullptr);
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  ASSERT_NE(Fill(20000), nullptr);  // the same block again
  ASSERT_NE(Fill(30000), nullptr);  // another size: a new block
  EXPECT_EQ(allocator.sizes, (std::vector<size_t>{20480 + 24, 30720 + 24}));
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_EQ(writer_->kept_bytes, size_t{20480 + 24 + 30720 + 24});

  // Blocks beyond the limit are freed at once.
  ASSERT_NE(Fill(static_cast<uint32_t>(kKeptBlockBytes)), nullptr);
  const long live = standin::LiveHeapBlocks();
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_EQ(standin::LiveHeapBlocks(), live - 1);
  EXPECT_EQ(writer_->kept_bytes, size_t{20480 + 24 + 30720 + 24});
  ReleaseRecordBlocks(*writer_);
  EXPECT_EQ(writer_->kept_bytes, 0u);
  EXPECT_EQ(standin::LiveHeapBlocks(), live_blocks_);
}

TEST_F(RecordWriterTest, NewBlocksAreWholeMultiplesOf10240BytesBehindTheirHeader) {
  CountingAllocator allocator;
  writer_->allocator = {&CountingAllocator::Allocate, &CountingAllocator::Free, &allocator};
  ASSERT_NE(ReserveRecord(*writer_, 20000), nullptr);
  ASSERT_NE(ReserveRecord(*writer_, 10240), nullptr);  // 480 left: a new block
  ASSERT_NE(ReserveRecord(*writer_, 10241), nullptr);
  EXPECT_EQ(allocator.sizes, (std::vector<size_t>{20480 + 24, 10240 + 24, 20480 + 24}));
}

TEST_F(RecordWriterTest, EarlyFlushSendsWhatIsPendingAndLeavesAnEmptyFirstBlock) {
  // Five 256 KB records put more than 1 MB in the chain; the sixth needs a
  // block and sends the first five.
  constexpr uint32_t kRecord = 0x40000;
  for (int i = 0; i < 5; ++i) ASSERT_NE(Fill(kRecord), nullptr);
  EXPECT_TRUE(sink_.bytes.empty());
  ASSERT_NE(Fill(kRecord), nullptr);
  const std::vector<Block> early = ParseBlocks(sink_.bytes);
  EXPECT_EQ(BlockLengths(early), (std::vector<uint32_t>{0, kRecord, kRecord, kRecord, kRecord, kRecord}));
  EXPECT_EQ(writer_->pending, kRecord);

  // The page's next 245 block is the emptied inner block, then the continuation.
  sink_.bytes.clear();
  ASSERT_NE(Fill(8), nullptr);
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  const std::vector<Block> rest = ParseBlocks(sink_.bytes);
  EXPECT_EQ(BlockLengths(rest), (std::vector<uint32_t>{0, kRecord + 8}));

  std::vector<Block> all = early;
  all.insert(all.end(), rest.begin(), rest.end());
  EXPECT_EQ(Concatenated(all), Expected(6 * kRecord + 8));
}

TEST_F(RecordWriterTest, EarlyFlushOnlyAboveOneMegabyteAndOnlyForANewBlock) {
  ASSERT_NE(Fill(0x100000), nullptr);  // exactly 1 MB pending, 6144 bytes left in its block
  ASSERT_NE(Fill(6144), nullptr);      // a new block, but not more than 1 MB pending: no flush
  EXPECT_TRUE(sink_.bytes.empty());
  ASSERT_NE(Fill(100), nullptr);  // above 1 MB, but the tail has room
  EXPECT_TRUE(sink_.bytes.empty());
  ASSERT_NE(Fill(10240), nullptr);  // a new block above 1 MB: flush first
  EXPECT_EQ(BlockLengths(ParseBlocks(sink_.bytes)), (std::vector<uint32_t>{0, 0x100000, 6244}));
  EXPECT_EQ(writer_->pending, 10240u);
}

TEST_F(RecordWriterTest, TrimGivesBackTheUnwrittenEndUpToThePagesNextFourByteBoundary) {
  uint8_t* path = ReserveRecord(*writer_, 200);
  ASSERT_NE(path, nullptr);
  std::memset(path, 0xAB, 200);
  TrimLastRecord(*writer_, path + 37);
  uint8_t* next = ReserveRecord(*writer_, 4);
  EXPECT_EQ(next, path + 40);
  std::memset(next, 0xCD, 4);
  TrimLastRecord(*writer_, path - 1);  // outside the tail's bytes: ignored
  TrimLastRecord(*writer_, next + 8);  // beyond the write position: ignored
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_EQ(BlockLengths(ParseBlocks(sink_.bytes)), (std::vector<uint32_t>{44}));

  // A block that continues an image piece left at an odd length: the
  // boundary is the page's, not the block's.
  sink_.bytes.clear();
  ASSERT_NE(ReserveRecord(*writer_, 10238), nullptr);
  ASSERT_NE(ReserveRecord(*writer_, 6), nullptr);  // new block, 2 bytes into the page's 4-byte unit
  uint8_t* record = ReserveRecord(*writer_, 40);
  ASSERT_NE(record, nullptr);
  TrimLastRecord(*writer_, record + 10);
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  const std::vector<uint32_t> lengths = BlockLengths(ParseBlocks(sink_.bytes));
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_EQ((lengths[0] + lengths[1]) % 4, 0u);
  EXPECT_EQ(lengths[1], 6u + 12u);
}

TEST_F(RecordWriterTest, FailedOrShortWriteLatchesAndEveryLaterEmissionFails) {
  struct Case {
    const char* name;
    int fail_at_call;
    int short_at_call;
  };
  const Case cases[] = {{"failed header", 0, -1}, {"failed payload", 1, -1}, {"short payload", -1, 1},
                        {"short second block", -1, 3}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    sink_ = MemorySink{};
    sink_.fail_at_call = test.fail_at_call;
    sink_.short_at_call = test.short_at_call;
    writer_->write_failed = false;
    ASSERT_NE(Fill(10236), nullptr);
    ASSERT_NE(Fill(100), nullptr);
    EXPECT_FALSE(FlushRecordBlocks(*writer_));
    EXPECT_TRUE(writer_->write_failed);
    EXPECT_EQ(writer_->pending, 0u) << "the chain is emptied all the same";

    const int calls = sink_.calls;
    EXPECT_EQ(ReserveRecord(*writer_, 4), nullptr);
    EXPECT_FALSE(FlushRecordBlocks(*writer_));
    EXPECT_FALSE(SendToSink(*writer_, "x", 1));
    EXPECT_EQ(sink_.calls, calls) << "nothing reaches the channel after the failure";
  }
}

TEST_F(RecordWriterTest, FailedEarlyFlushFailsTheReservation) {
  sink_.fail_at_call = 0;
  for (int i = 0; i < 5; ++i) ASSERT_NE(Fill(0x40000), nullptr);
  EXPECT_EQ(Fill(0x40000), nullptr);
  EXPECT_TRUE(writer_->write_failed);
}

TEST_F(RecordWriterTest, WithoutChannelOrWithSuppressedOutputTheRecordsAreDropped) {
  writer_->sink = {};
  ASSERT_NE(Fill(20000), nullptr);
  EXPECT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_FALSE(writer_->write_failed);

  writer_->sink = {&MemorySink::Write, &sink_};
  writer_->output_suppressed = true;  // the first page of a merged job
  ASSERT_NE(Fill(20000), nullptr);
  EXPECT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_EQ(sink_.calls, 0);
  EXPECT_EQ(writer_->pending, 0u);
  EXPECT_EQ(writer_->tail, writer_->head);

  // Nothing pending: the flush writes nothing and succeeds.
  writer_->output_suppressed = false;
  EXPECT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_EQ(sink_.calls, 0);
}

TEST_F(RecordWriterTest, BlockThatCannotBeHadFailsOnlyThatReservation) {
  ASSERT_NE(Fill(10000), nullptr);
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(ReserveRecord(*writer_, 1000), nullptr);
  EXPECT_FALSE(writer_->write_failed);
  ASSERT_NE(Fill(1000), nullptr);
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_EQ(BlockLengths(ParseBlocks(sink_.bytes)), (std::vector<uint32_t>{10000, 1000}));
}

TEST_F(RecordWriterTest, RollBackTakesTheRecordOutOfTheChain) {
  ASSERT_NE(Fill(100), nullptr);
  const uint32_t before = next_byte_;
  uint8_t* record = ReserveRecord(*writer_, 60);
  ASSERT_NE(record, nullptr);
  const RecordMark mark = MarkRecord(*writer_, record, 60);
  ASSERT_NE(ReserveRecord(*writer_, 30000), nullptr);  // a block of its own
  ASSERT_NE(ReserveRecord(*writer_, 30000), nullptr);
  EXPECT_TRUE(RollBackRecord(*writer_, mark));
  EXPECT_EQ(writer_->pending, 100u);
  EXPECT_EQ(writer_->tail, writer_->head);
  EXPECT_EQ(ReserveRecord(*writer_, 4), record) << "the next record starts where the taken one did";
  TrimLastRecord(*writer_, record);
  next_byte_ = before;
  ASSERT_NE(Fill(8), nullptr);
  ASSERT_TRUE(FlushRecordBlocks(*writer_));
  const std::vector<Block> blocks = ParseBlocks(sink_.bytes);
  EXPECT_EQ(BlockLengths(blocks), (std::vector<uint32_t>{108}));
  EXPECT_EQ(Concatenated(blocks), Expected(108));
}

TEST_F(RecordWriterTest, RollBackAfterPartOfTheRecordWasSentLatchesTheFailure) {
  uint8_t* record = ReserveRecord(*writer_, 56);
  ASSERT_NE(record, nullptr);
  const RecordMark mark = MarkRecord(*writer_, record, 56);
  for (int i = 0; i < 6; ++i) ASSERT_NE(ReserveRecord(*writer_, 0x40000), nullptr);  // flushes once
  ASSERT_FALSE(sink_.bytes.empty());
  EXPECT_FALSE(RollBackRecord(*writer_, mark));
  EXPECT_TRUE(writer_->write_failed);
  EXPECT_EQ(ReserveRecord(*writer_, 4), nullptr);
}

TEST_F(RecordWriterTest, ResetClearsTheChainAndStateCacheResetClearsEveryValidFlag) {
  ASSERT_NE(Fill(50000), nullptr);
  ResetRecordWriter(*writer_);
  EXPECT_EQ(writer_->pending, 0u);
  EXPECT_EQ(writer_->tail, writer_->head);
  EXPECT_EQ(writer_->head->next, nullptr);
  EXPECT_TRUE(FlushRecordBlocks(*writer_));
  EXPECT_EQ(sink_.calls, 0);
  ReleaseRecordBlocks(*writer_);
  EXPECT_EQ(standin::LiveHeapBlocks(), live_blocks_);

  writer_->state.rop_valid = writer_->state.background_valid = true;
  writer_->state.brush_valid = writer_->state.color_valid = true;
  ResetGraphicsStateCache(*writer_);
  EXPECT_FALSE(writer_->state.rop_valid || writer_->state.background_valid || writer_->state.brush_valid ||
               writer_->state.color_valid);
}

TEST_F(RecordWriterTest, ZeroFilledWriterWorksWithoutAnExplicitReset) {
  auto storage = std::make_unique<RecordWriter>();
  storage->sink = {&MemorySink::Write, &sink_};
  ASSERT_NE(ReserveRecord(*storage, 4), nullptr);
  EXPECT_EQ(storage->head, &storage->first.header);
  EXPECT_EQ(ReserveRecord(*storage, 0), nullptr);
  EXPECT_TRUE(FlushRecordBlocks(*storage));
  EXPECT_EQ(BlockLengths(ParseBlocks(sink_.bytes)), (std::vector<uint32_t>{4}));
}

}  // namespace

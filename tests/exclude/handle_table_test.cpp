// The handle table both APIs of the constraint DLL share: numbers refused
// once closed and by the other API, and objects released exactly once,
// only after the last call that holds their handle has ended.
#include "code64/exclude/frame/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using handle_table::Hold;
using handle_table::Kind;
using handle_table::Value;

// Distinct fake objects: the table only stores the pointers.
void* Fake(size_t n) { return reinterpret_cast<void*>(0x5000 + 16 * n); }

// What the release was given, in order.
std::mutex g_released_lock;
std::vector<void*> g_released;
void RecordRelease(void* object) {
  std::lock_guard guard(g_released_lock);
  g_released.push_back(object);
}
std::vector<void*> Released() {
  std::lock_guard guard(g_released_lock);
  return g_released;
}

class HandleTableTest : public testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard guard(g_released_lock);
    g_released.clear();
  }
};

TEST_F(HandleTableTest, ANumberNamesItsObjectForItsKindOnlyAndOnlyUntilClosed) {
  const Value settings = handle_table::Open(Kind::kDriverApi, Fake(1), RecordRelease);
  const Value constraint = handle_table::Open(Kind::kConstraint, Fake(2), RecordRelease);
  ASSERT_NE(settings, 0u);
  ASSERT_NE(constraint, 0u);
  EXPECT_NE(settings, constraint);
  // The same object cannot have two open handles.
  EXPECT_EQ(handle_table::Open(Kind::kConstraint, Fake(2), RecordRelease), 0u);
  EXPECT_EQ(handle_table::Open(Kind::kConstraint, nullptr, RecordRelease), 0u);
  ASSERT_EQ(handle_table::Close(Kind::kConstraint, constraint), Fake(2));
  ASSERT_EQ(Released(), std::vector<void*>{Fake(2)});

  struct Case {
    const char* what;
    Kind kind;
    Value value;
    void* object;  // null: refused
  };
  const Case cases[] = {
      {"open, its kind", Kind::kDriverApi, settings, Fake(1)},
      {"open, the other kind", Kind::kConstraint, settings, nullptr},
      {"closed", Kind::kConstraint, constraint, nullptr},
      {"0", Kind::kDriverApi, 0, nullptr},
      {"never handed out", Kind::kDriverApi, 0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(handle_table::Find(c.kind, c.value), c.object);
    EXPECT_EQ(Hold(c.kind, c.value).object(), c.object);
  }
  EXPECT_EQ(handle_table::ValueOf(Kind::kDriverApi, Fake(1)), settings);
  EXPECT_EQ(handle_table::ValueOf(Kind::kConstraint, Fake(1)), 0u);
  EXPECT_EQ(handle_table::ValueOf(Kind::kConstraint, Fake(2)), 0u);
  // Closing with the other kind, or again, does nothing.
  EXPECT_EQ(handle_table::Close(Kind::kConstraint, settings), nullptr);
  EXPECT_EQ(handle_table::Close(Kind::kConstraint, constraint), nullptr);
  EXPECT_EQ(Released(), std::vector<void*>{Fake(2)});

  // A new handle, even of the object a closed one had, gets a new number.
  const Value again = handle_table::Open(Kind::kConstraint, Fake(2), RecordRelease);
  EXPECT_GT(again, constraint);
  EXPECT_EQ(handle_table::Find(Kind::kConstraint, constraint), nullptr);
  EXPECT_EQ(handle_table::Close(Kind::kConstraint, again), Fake(2));
  EXPECT_EQ(handle_table::Close(Kind::kDriverApi, settings), Fake(1));
  EXPECT_EQ(Released(), (std::vector<void*>{Fake(2), Fake(2), Fake(1)}));

  // Taken back, an object is the caller's again: nothing is released, the
  // number is refused, and no hold can take a taken handle.
  const Value taken = handle_table::Open(Kind::kDriverApi, Fake(4), RecordRelease);
  {
    const Hold hold(Kind::kDriverApi, taken);
    EXPECT_EQ(handle_table::Take(Kind::kDriverApi, taken), nullptr);
  }
  EXPECT_EQ(handle_table::Take(Kind::kConstraint, taken), nullptr);
  EXPECT_EQ(handle_table::Take(Kind::kDriverApi, taken), Fake(4));
  EXPECT_EQ(handle_table::Find(Kind::kDriverApi, taken), nullptr);
  EXPECT_EQ(handle_table::Close(Kind::kDriverApi, taken), nullptr);
  EXPECT_EQ(Released().size(), 3u);
}

TEST_F(HandleTableTest, AHeldHandleClosedMeanwhileIsReleasedWhenItsLastHoldEnds) {
  const Value value = handle_table::Open(Kind::kDriverApi, Fake(3), RecordRelease);
  ASSERT_NE(value, 0u);
  const size_t open_before = handle_table::Count(Kind::kDriverApi);
  {
    Hold outer(Kind::kDriverApi, value);
    ASSERT_EQ(outer.object(), Fake(3));
    {
      // A call inside the call (an export asking another of its handle).
      Hold inner(Kind::kDriverApi, value);
      ASSERT_TRUE(inner);
      EXPECT_EQ(handle_table::Close(Kind::kDriverApi, value), Fake(3));
      // Refused from the close on, but not released under the holds.
      EXPECT_EQ(handle_table::Find(Kind::kDriverApi, value), nullptr);
      EXPECT_FALSE(Hold(Kind::kDriverApi, value));
      EXPECT_EQ(handle_table::Close(Kind::kDriverApi, value), nullptr);
      EXPECT_EQ(handle_table::Take(Kind::kDriverApi, value), nullptr);
      EXPECT_EQ(handle_table::Count(Kind::kDriverApi), open_before - 1);
      EXPECT_EQ(inner.object(), Fake(3));
    }
    EXPECT_TRUE(Released().empty());
    // A hold handed on stays one hold.
    Hold moved = std::move(outer);
    EXPECT_FALSE(outer);
    EXPECT_TRUE(Released().empty());
  }
  EXPECT_EQ(Released(), std::vector<void*>{Fake(3)});
}

// Threads holding a handle over and over while another closes it: the
// object is released once, after every hold has ended.
TEST_F(HandleTableTest, ThreadsHoldingAHandleThatIsClosedSeeItReleasedOnceAfterTheirHolds) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    const Value value = handle_table::Open(Kind::kConstraint, Fake(100 + round), RecordRelease);
    ASSERT_NE(value, 0u);
    std::atomic<int> released_under_hold = 0;
    std::atomic<int> started = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        ++started;
        for (int i = 0; i < 20; ++i) {
          const Hold hold(Kind::kConstraint, value);
          if (hold && !Released().empty() && Released().back() == hold.object()) ++released_under_hold;
        }
      });
    }
    while (started < kThreads) std::this_thread::yield();
    handle_table::Close(Kind::kConstraint, value);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(released_under_hold, 0);
    EXPECT_EQ(Released().size(), static_cast<size_t>(round + 1));
    EXPECT_EQ(Released().back(), Fake(100 + round));
  }
}

TEST_F(HandleTableTest, ClosingEveryHandleOfAKindLeavesTheOtherKindOpen) {
  const Value first = handle_table::Open(Kind::kConstraint, Fake(1001), RecordRelease);
  const Value second = handle_table::Open(Kind::kConstraint, Fake(1002), RecordRelease);
  const Value other = handle_table::Open(Kind::kDriverApi, Fake(1003), RecordRelease);
  Hold held(Kind::kConstraint, second);
  handle_table::CloseAll(Kind::kConstraint);
  EXPECT_EQ(handle_table::Count(Kind::kConstraint), 0u);
  EXPECT_EQ(handle_table::Find(Kind::kConstraint, first), nullptr);
  EXPECT_EQ(Released(), std::vector<void*>{Fake(1001)});
  held = Hold();
  EXPECT_EQ(Released(), (std::vector<void*>{Fake(1001), Fake(1002)}));
  EXPECT_EQ(handle_table::Find(Kind::kDriverApi, other), Fake(1003));
  handle_table::Close(Kind::kDriverApi, other);
}

}  // namespace

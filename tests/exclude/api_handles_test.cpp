// The handle map of the driver settings API: nonzero numbers that count up,
// never two alike while open, unknown numbers answering nothing, and opens
// and closes from several threads at once.
#include "code64/exclude/frame/api_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

// Distinct fake contexts: the map only stores the pointers.
DriverContext* Fake(size_t n) { return reinterpret_cast<DriverContext*>(0x1000 + 16 * n); }

TEST(ApiHandlesTest, HandlesCountUpAndNameTheirContextUntilClosed) {
  const size_t before = CountApiHandles();
  const DriverApiHandle first = RegisterApiHandle(Fake(1));
  const DriverApiHandle second = RegisterApiHandle(Fake(2));
  ASSERT_NE(first, 0u);
  EXPECT_GT(second, first);
  EXPECT_EQ(FindApiHandleContext(first), Fake(1));
  EXPECT_EQ(FindApiHandleContext(second), Fake(2));
  EXPECT_EQ(CountApiHandles(), before + 2);

  EXPECT_EQ(UnregisterApiHandle(first), Fake(1));
  EXPECT_EQ(FindApiHandleContext(first), nullptr);
  EXPECT_EQ(UnregisterApiHandle(first), nullptr);  // already closed
  // A closed number is not handed out again right away.
  const DriverApiHandle third = RegisterApiHandle(Fake(3));
  EXPECT_GT(third, second);

  for (DriverApiHandle unknown : {DriverApiHandle{0}, third + 1, DriverApiHandle{0xFFFFFFFFu}}) {
    EXPECT_EQ(FindApiHandleContext(unknown), nullptr) << unknown;
    EXPECT_EQ(UnregisterApiHandle(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(RegisterApiHandle(nullptr), 0u);
  EXPECT_EQ(UnregisterApiHandle(second), Fake(2));
  EXPECT_EQ(UnregisterApiHandle(third), Fake(3));
  EXPECT_EQ(CountApiHandles(), before);
}

TEST(ApiHandlesTest, ThreadsOpeningAndClosingAtOnceNeverShareAHandle) {
  constexpr size_t kThreads = 8;
  constexpr size_t kRounds = 200;
  const size_t before = CountApiHandles();
  std::vector<std::vector<DriverApiHandle>> kept(kThreads);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &kept, &wrong] {
      for (size_t round = 0; round < kRounds; ++round) {
        DriverContext* context = Fake(t * kRounds + round + 100);
        const DriverApiHandle handle = RegisterApiHandle(context);
        if (handle == 0 || FindApiHandleContext(handle) != context) ++wrong[t];
        // Every other handle stays open, the rest close again at once.
        if (round % 2 == 0) {
          kept[t].push_back(handle);
        } else if (UnregisterApiHandle(handle) != context) {
          ++wrong[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<DriverApiHandle> open;
  for (size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << t;
    for (DriverApiHandle handle : kept[t]) EXPECT_TRUE(open.insert(handle).second) << handle;
  }
  EXPECT_EQ(CountApiHandles(), before + open.size());
  for (DriverApiHandle handle : open) UnregisterApiHandle(handle);
  EXPECT_EQ(CountApiHandles(), before);
}

}  // namespace

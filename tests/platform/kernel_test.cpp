// Kernel family: process heap, handles, clock and time, machine information,
// locale and code-page conversions, held to the Windows conventions the
// driver relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/handles.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

class KernelTest : public tqdx::test::MachineRootTest {};

// Stops at the first non-zero byte. A length of zero gives true without reading the block.
bool AllZero(const void* block, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// ------------------------------------------------------------------ heap

struct ZeroingAllocator {
  const char* name;
  // Plain function pointers are enough because the table's lambdas capture nothing. They give
  // three call families with different parameters one common shape.
  void* (*allocate)(SIZE_T bytes);
  void (*release)(void* block);
};

// Each release carries its own check because the families report success in opposite ways:
// HeapFree returns TRUE, while LocalFree and GlobalFree return null.
const ZeroingAllocator kZeroingAllocators[] = {
    {"HeapAlloc", [](SIZE_T n) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n); },
     [](void* p) { EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, p)); }},
    {"LocalAlloc", [](SIZE_T n) { return LocalAlloc(LPTR, n); }, [](void* p) { EXPECT_EQ(LocalFree(p), nullptr); }},
    {"GlobalAlloc", [](SIZE_T n) { return GlobalAlloc(GPTR, n); },
     [](void* p) { EXPECT_EQ(GlobalFree(p), nullptr); }},
};

TEST_F(KernelTest, ZeroingAllocatorsGiveAlignedZeroedBlocksOfOneHeap) {
  // Counts are compared with this starting value, not with zero, so blocks that are already live
  // do not matter.
  const long before = standin::LiveHeapBlocks();
  for (const auto& allocator : kZeroingAllocators) {
    SCOPED_TRACE(allocator.name);
    // Dirty the allocator's free lists first so zeroing is not an accident.
    void* dirty = HeapAlloc(GetProcessHeap(), 0, 4096);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xAB, 4096);
    ASSERT_TRUE(HeapFree(GetProcessHeap(), 0, dirty));

    // 4000 bytes fit into the 4096 just filled with 0xAB and freed, so a block reusing that memory
    // without clearing it would fail AllZero.
    void* block = allocator.allocate(4000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_TRUE(AllZero(block, 4000));
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), 4000u);
    EXPECT_EQ(GlobalSize(block), 4000u);
    // One more than at the start: the dirty block no longer counts and the new one does.
    EXPECT_EQ(standin::LiveHeapBlocks(), before + 1);
    allocator.release(block);
    EXPECT_EQ(standin::LiveHeapBlocks(), before);
  }
  // Blocks of one call family may be freed by another: there is one heap.
  void* local = LocalAlloc(LMEM_FIXED, 8);
  ASSERT_NE(local, nullptr);
  // Null means that GlobalFree accepted a block that came from LocalAlloc.
  EXPECT_EQ(GlobalFree(local), nullptr);
  EXPECT_EQ(standin::LiveHeapBlocks(), before);
}

TEST_F(KernelTest, HeapReAllocKeepsContentAndZeroFillsTheGrownTail) {
  HANDLE heap = GetProcessHeap();
  auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, 16));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 16);
  // The old pointer must not be used after this succeeds, since growing from 16 to 100000 bytes
  // may move the block. HEAP_ZERO_MEMORY applies to the added 99984 bytes; the first 16 keep 0x5A.
  auto* grown = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 100000));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, grown), 100000u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], 0x5A) << i;
  EXPECT_TRUE(AllZero(grown + 16, 100000 - 16));

  // In place: shrinking works, growing is refused and the block stays.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, grown, 8), grown);
  EXPECT_EQ(HeapSize(heap, 0, grown), 8u);
  // A null answer leaves ownership with the caller: grown is still a live block of 8 bytes, which
  // the next check and the final free rely on.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, grown, 1 << 20), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, grown), 8u);
  EXPECT_TRUE(HeapFree(heap, 0, grown));
}

// The secret wipe clears exactly the bytes asked for and answers the block.
TEST_F(KernelTest, SecureZeroMemoryClearsExactlyItsRange) {
  unsigned char bytes[8];
  std::memset(bytes, 0x5A, sizeof bytes);
  // Clears indexes 2 to 5 and leaves two marker bytes on either side, so writing one byte too many
  // in either direction is caught.
  EXPECT_EQ(SecureZeroMemory(bytes + 2, 4), bytes + 2);
  const unsigned char expected[8] = {0x5A, 0x5A, 0, 0, 0, 0, 0x5A, 0x5A};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
  EXPECT_EQ(SecureZeroMemory(nullptr, 0), nullptr);
}

TEST_F(KernelTest, HeapRefusesPointersThatAreNotLiveBlocks) {
  HANDLE heap = GetProcessHeap();
  // Freeing null counts as success for both families: TRUE from HeapFree, null from LocalFree.
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_EQ(LocalFree(nullptr), nullptr);

  void* block = HeapAlloc(heap, 0, 32);
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(HeapFree(heap, 0, block));
  // Clearing the last error first proves that the failing call set the code, rather than an
  // earlier one.
  SetLastError(0);
  EXPECT_FALSE(HeapFree(heap, 0, block));  // double free
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  int on_stack = 0;
  EXPECT_FALSE(HeapFree(heap, 0, &on_stack));
  // LocalFree reports failure by handing its argument back, the reverse of HeapFree's FALSE.
  EXPECT_EQ(LocalFree(&on_stack), &on_stack);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The size queries fail with different values: HeapSize gives the largest SIZE_T, because 0 is a
  // valid block size, while GlobalSize gives 0.
  EXPECT_EQ(HeapSize(heap, 0, &on_stack), static_cast<SIZE_T>(-1));
  EXPECT_EQ(HeapReAlloc(heap, 0, &on_stack, 64), nullptr);
  EXPECT_EQ(GlobalSize(&on_stack), 0u);

  // Only the process heap exists.
  int other_heap = 0;
  // The address of a local variable serves as a heap handle that cannot equal the process heap.
  EXPECT_EQ(HeapAlloc(&other_heap, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Many live blocks over many megabytes, freed and moved in an order unlike
// their allocation: each keeps its own size, a pointer into a block or just
// before it is never taken for a block, and a freed or moved-away block is
// refused, whichever blocks lie around it.
TEST_F(KernelTest, HeapKnowsEachOfManyBlocksByItsStartOnly) {
  HANDLE heap = GetProcessHeap();
  const long live = standin::LiveHeapBlocks();
  struct Held {
    unsigned char* block;
    SIZE_T size;
  };
  std::vector<Held> held;
  for (int i = 0; i < 20000; ++i) {
    // Multiples of 97 get 70000 bytes, 207 blocks or about 14.5 million bytes together; the rest
    // get 0 to 299. Some sizes are zero, for instance at i = 300, and such a block must still have
    // a non-null address and report size 0.
    const SIZE_T size = i % 97 == 0 ? 70000 : static_cast<SIZE_T>(i % 300);  // some beyond 64 KiB
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, size));
    ASSERT_NE(block, nullptr) << i;
    // Marks the last byte with the low eight bits of i, so that a later move can be checked for
    // lost content. A zero-sized block has no byte to mark.
    if (size > 0) block[size - 1] = static_cast<unsigned char>(i);
    held.push_back({block, size});
  }
  EXPECT_EQ(standin::LiveHeapBlocks(), live + 20000);
  // Captures held by reference, so the second run sees the list as it stands after the frees and
  // moves. An ASSERT in here leaves just the lambda; the test itself goes on.
  auto check_held = [&](const char* step) {
    SCOPED_TRACE(step);
    for (const Held& h : held) {
      ASSERT_EQ(HeapSize(heap, 0, h.block), h.size);
      // Inside the block and just before it (where the allocator keeps its
      // own bookkeeping) lie no blocks.
      for (SIZE_T offset : {SIZE_T{1}, SIZE_T{8}, SIZE_T{16}, h.size / 2}) {
        // Skips offsets that are not strictly inside the block. A size of 10 tries 1, 8 and 5 but
        // not 16; sizes 0 and 1 try none, since an address at or past the end could belong to
        // something else.
        if (offset == 0 || offset >= h.size) continue;
        ASSERT_EQ(HeapSize(heap, 0, h.block + offset), static_cast<SIZE_T>(-1)) << offset;
      }
      ASSERT_EQ(HeapSize(heap, 0, h.block - 16), static_cast<SIZE_T>(-1));
    }
  };
  check_held("allocated");

  // Every third block goes; every fifth of the others moves to a new size.
  std::vector<unsigned char*> freed;
  std::vector<Held> kept;
  for (size_t i = 0; i < held.size(); ++i) {
    Held h = held[i];
    // This check comes first, so i = 15 is freed although it is also a multiple of five. In total
    // 6667 blocks are freed, 2666 are resized and 13333 remain.
    if (i % 3 == 0) {
      ASSERT_TRUE(HeapFree(heap, 0, h.block)) << i;
      freed.push_back(h.block);
      continue;
    }
    if (i % 5 == 0) {
      // Has to be read before HeapReAlloc, because the old address may no longer be valid
      // afterwards.
      const unsigned char last = h.size > 0 ? h.block[h.size - 1] : 0;
      const SIZE_T size = h.size + 200000;
      auto* moved = static_cast<unsigned char*>(HeapReAlloc(heap, 0, h.block, size));
      ASSERT_NE(moved, nullptr) << i;
      if (h.size > 0) ASSERT_EQ(moved[h.size - 1], last) << i;
      // A block that grew in place keeps its address and is still live, so it must not be listed
      // as freed.
      if (moved != h.block) freed.push_back(h.block);
      // Later checks and the final frees need the new address and size; the old pair is stale from
      // here on.
      h = {moved, size};
    }
    kept.push_back(h);
  }
  // check_held looks at held, so the surviving list has to be stored there before the next call.
  held = kept;
  check_held("after frees and moves");
  // A resized block counts once whether or not it moved, so the count equals the number of
  // survivors.
  EXPECT_EQ(standin::LiveHeapBlocks(), live + static_cast<long>(held.size()));
  // A freed block is refused unless the allocator handed its address out
  // again (to a block that moved there).
  for (unsigned char* gone : freed) {
    // A linear search for each freed address: up to 9333 addresses against 13333 blocks, or about
    // 124 million comparisons. Raising the block count makes this grow with its square.
    const bool reused = std::any_of(held.begin(), held.end(), [&](const Held& h) { return h.block == gone; });
    if (!reused) ASSERT_EQ(HeapSize(heap, 0, gone), static_cast<SIZE_T>(-1));
  }
  for (const Held& h : held) ASSERT_TRUE(HeapFree(heap, 0, h.block));
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
  // With no allocation in between, none of these addresses can have become live again, so each
  // second free must be refused.
  for (const Held& h : held) EXPECT_FALSE(HeapFree(heap, 0, h.block));
}

TEST_F(KernelTest, InjectedAllocationFailuresFollowTheirSchedule) {
  HANDLE heap = GetProcessHeap();
  // Lets two allocations through and then fails two. The loop alternates HeapAlloc and GlobalAlloc
  // to show that both draw on one schedule: i = 2 fails in HeapAlloc and i = 3 in GlobalAlloc.
  standin::InjectAllocationFailure(2, 2);
  std::vector<void*> got;
  for (int i = 0; i < 5; ++i) {
    SetLastError(0);
    got.push_back(i % 2 == 0 ? HeapAlloc(heap, 0, 8) : GlobalAlloc(GPTR, 8));
    if (got.back() == nullptr) {
      EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << i;
    }
  }
  EXPECT_NE(got[0], nullptr);
  EXPECT_NE(got[1], nullptr);
  EXPECT_EQ(got[2], nullptr);
  EXPECT_EQ(got[3], nullptr);
  EXPECT_NE(got[4], nullptr);  // the schedule is spent: allocation works again

  // A failed reallocation leaves the old block valid and unchanged.
  std::memset(got[0], 0x11, 8);
  // With no calls to let through, the very next allocation fails, and a reallocation counts as
  // one.
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(HeapReAlloc(heap, 0, got[0], 4096), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, got[0]), 8u);
  EXPECT_EQ(static_cast<unsigned char*>(got[0])[7], 0x11);

  // This would make the next hundred allocations fail; the -1 that follows cancels it before any
  // is used, so LocalAlloc succeeds.
  standin::InjectAllocationFailure(0, 100);
  standin::InjectAllocationFailure(-1);
  void* after_off = LocalAlloc(LPTR, 8);
  EXPECT_NE(after_off, nullptr);
  got.push_back(after_off);
  // got still holds the two null results, which HeapFree accepts. got[0] is freed here as well,
  // because its failed reallocation left it with the caller.
  for (void* block : got) HeapFree(heap, 0, block);
}

// --------------------------------------------------------------- handles

class FlagObject : public standin::KernelObject {
 public:
  // The flag belongs to the test and has to outlive the object, as the destructor writes through
  // this pointer.
  explicit FlagObject(bool* destroyed) : destroyed_(destroyed) {}
  ~FlagObject() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST_F(KernelTest, CloseHandleClosesLiveObjectsOnceAndRefusesTheRest) {
  bool destroyed = false;
  // The unique_ptr passes ownership to the handle table, so from here the object is destroyed
  // through CloseHandle and not by the test.
  HANDLE handle = standin::RegisterHandle(std::make_unique<FlagObject>(&destroyed));
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(CloseHandle(handle));
  // The object must be gone as soon as CloseHandle returns, not at some later cleanup.
  EXPECT_TRUE(destroyed);

  int not_an_object = 0;
  // Four kinds of bad handle: already closed, null, the invalid-handle constant and an address
  // that was never registered. The casts give the list a single element type, which the range-for
  // needs to deduce it.
  for (HANDLE bad : {handle, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, static_cast<HANDLE>(&not_an_object)}) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

// ----------------------------------------------------------------- clock

TEST_F(KernelTest, FakeClockWrapsLikeTheThirtyTwoBitTickCount) {
  // Starts 256 ms below the 32-bit limit, so a small step is enough to cross it.
  standin::UseFakeClock(0xFFFFFF00u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);  // frozen until moved
  // 0xFFFFFF00 + 0x200 is 0x100000100. The 64-bit count keeps the carry, while the 32-bit count
  // shows just the low half, 0x100.
  standin::AdvanceFakeClock(0x200);
  EXPECT_EQ(GetTickCount(), 0x100u);
  EXPECT_EQ(GetTickCount64(), 0x100000100ull);
  EXPECT_EQ(static_cast<DWORD>(GetTickCount64()), GetTickCount());
  // Elapsed time across the wrap comes out right in unsigned arithmetic.
  EXPECT_EQ(GetTickCount() - 0xFFFFFF00u, 0x200u);

  Sleep(5000);  // advances the fake clock instead of waiting
  EXPECT_EQ(GetTickCount(), 0x100u + 5000u);

  // The real clock's value cannot be predicted, so the test can merely ask that two readings do
  // not run backwards.
  standin::UseRealClock();
  const ULONGLONG a = GetTickCount64();
  const ULONGLONG b = GetTickCount64();
  EXPECT_LE(a, b);
}

// Rows follow the field order of SYSTEMTIME, where the day of the week, with Sunday as 0, comes
// before the day. So {1970, 1, 4, 1, ...} is Thursday, 1 January 1970, not the fourth.
struct TimeCase {
  SYSTEMTIME time;  // wDayOfWeek as FileTimeToSystemTime reports it
  uint64_t ticks;
};

// Reference values: 100 ns units since 1601-01-01, computed independently.
const TimeCase kTimeCases[] = {
    {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
    {{1900, 3, 4, 1, 0, 0, 0, 0}, 94405824000000000ull},
    {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
    {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
    {{2024, 12, 2, 31, 23, 59, 59, 999}, 133801631999990000ull},
    {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
};

// The first cast keeps the low 32 bits and the shift brings down the high 32. Ticks does the
// reverse.
FILETIME ToFileTime(uint64_t ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }
// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// For example, {0, 2} gives 0x200000000.
uint64_t Ticks(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

TEST_F(KernelTest, FileTimeAndSystemTimeConvertBothWays) {
  for (const auto& c : kTimeCases) {
    SCOPED_TRACE(c.ticks);
    FILETIME file_time{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file_time));
    EXPECT_EQ(Ticks(file_time), c.ticks);

    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file_time, &back));
    // A byte comparison works because SYSTEMTIME is eight 16-bit fields without padding. It covers
    // the day of the week too, which FileTimeToSystemTime has to work out from the ticks.
    EXPECT_EQ(std::memcmp(&back, &c.time, sizeof back), 0)
        << back.wYear << "-" << back.wMonth << "-" << back.wDay << " dow " << back.wDayOfWeek;
  }
  // Sub-millisecond units are dropped on the way to SYSTEMTIME.
  FILETIME fine = ToFileTime(125963012967890000ull + 9999);
  SYSTEMTIME split{};
  ASSERT_TRUE(FileTimeToSystemTime(&fine, &split));
  // A millisecond is 10000 units, so 9999 extra units stay just below the next one: truncating
  // gives 789, where rounding would give 790.
  EXPECT_EQ(split.wMilliseconds, 789);
}

TEST_F(KernelTest, TimeConversionsRefuseInvalidFields) {
  // Each row breaks a single rule, so accepting it points to one missing check. The third value is
  // the day of the week, left at 0 throughout.
  const SYSTEMTIME invalid[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0},   // before 1601
      {2001, 0, 0, 1, 0, 0, 0, 0},     // month 0
      {2001, 13, 0, 1, 0, 0, 0, 0},    // month 13
      {1900, 2, 0, 29, 0, 0, 0, 0},    // 1900 is not a leap year
      {2000, 2, 0, 30, 0, 0, 0, 0},    //
      {2001, 4, 0, 31, 0, 0, 0, 0},    //
      {2001, 1, 0, 0, 0, 0, 0, 0},     // day 0
      {2001, 1, 0, 1, 24, 0, 0, 0},    // hour 24
      {2001, 1, 0, 1, 0, 60, 0, 0},    //
      {2001, 1, 0, 1, 0, 0, 60, 0},    //
      {2001, 1, 0, 1, 0, 0, 0, 1000},  //
  };
  for (const auto& t : invalid) {
    SCOPED_TRACE(testing::Message() << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":"
                                    << t.wMinute << ":" << t.wSecond << "." << t.wMilliseconds);
    FILETIME out{123, 456};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The top bit of the high half makes the 64-bit value negative when read as signed, and such
  // times are refused.
  FILETIME negative{0, 0x80000000u};
  SYSTEMTIME out{};
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(KernelTest, CompareFileTimeOrdersBothHalves) {
  // As 64-bit values the two are neighbours, 0x1FFFFFFFF and 0x200000000. Comparing the low halves
  // first would order them the wrong way round.
  const FILETIME low_bigger{0xFFFFFFFFu, 1};
  const FILETIME high_bigger{0, 2};
  EXPECT_EQ(CompareFileTime(&low_bigger, &high_bigger), -1);
  EXPECT_EQ(CompareFileTime(&high_bigger, &low_bigger), 1);
  EXPECT_EQ(CompareFileTime(&high_bigger, &high_bigger), 0);
}

TEST_F(KernelTest, SystemTimeAgreesWithTheFileTimeClock) {
  FILETIME now{};
  // Read before GetSystemTime, so the difference is normally zero or positive. It can still dip
  // just below zero, because SYSTEMTIME drops everything under a millisecond.
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME system{};
  GetSystemTime(&system);
  FILETIME from_system{};
  ASSERT_TRUE(SystemTimeToFileTime(&system, &from_system));
  // The subtraction wraps in unsigned arithmetic and the cast turns the result into a small signed
  // number, so a slightly earlier system time comes out as negative rather than huge.
  const int64_t difference = static_cast<int64_t>(Ticks(from_system) - Ticks(now));
  // One second is 10,000,000 units, so the accepted range runs from one second behind to five
  // seconds ahead.
  EXPECT_GE(difference, -10'000'000);  // within a second (rounding to ms)
  EXPECT_LE(difference, 50'000'000);
  EXPECT_GE(system.wYear, 2024);
}

// ------------------------------------------------- machine information

struct SizedQuery {
  const char* name;
  // One shape for all rows, buffer first and then size. GetTempPathW takes them the other way
  // round, so its lambda swaps them.
  DWORD (*call)(LPWSTR buffer, DWORD size);
  std::u16string expected;
};

// The mixed case of the environment name shows that lookup ignores case. The temp path is the one
// directory here that ends in a backslash.
const SizedQuery kSizedQueries[] = {
    {"GetWindowsDirectoryW", [](LPWSTR b, DWORD n) { return GetWindowsDirectoryW(b, n); }, u"C:\\Windows"},
    {"GetSystemWindowsDirectoryW", [](LPWSTR b, DWORD n) { return GetSystemWindowsDirectoryW(b, n); },
     u"C:\\Windows"},
    {"GetSystemDirectoryW", [](LPWSTR b, DWORD n) { return GetSystemDirectoryW(b, n); }, u"C:\\Windows\\system32"},
    {"GetTempPathW", [](LPWSTR b, DWORD n) { return GetTempPathW(n, b); }, u"C:\\Windows\\Temp\\"},
    {"GetEnvironmentVariableW", [](LPWSTR b, DWORD n) { return GetEnvironmentVariableW(u"sYsTeMrOoT", b, n); },
     u"C:\\Windows"},
};

TEST_F(KernelTest, DirectoryQueriesFollowTheSizeConvention) {
  for (const auto& q : kSizedQueries) {
    SCOPED_TRACE(q.name);
    const auto length = static_cast<DWORD>(q.expected.size());
    // With C:\Windows, 10 characters long, asking with no buffer gives 11. A buffer of 11 is
    // filled and gives 10, and a buffer of 10 gives 11 and stays as it was. A caller can thus tell
    // success by a result smaller than the size it passed.
    EXPECT_EQ(q.call(nullptr, 0), length + 1);

    std::u16string buffer(length + 8, u'#');
    EXPECT_EQ(q.call(buffer.data(), length + 1), length);  // exact fit: length without terminator
    // Compares two characters beyond the text: the terminator, and one '#' proving that writing
    // stopped there.
    EXPECT_EQ(buffer.substr(0, length + 2), q.expected + u'\0' + u'#');

    std::u16string short_buffer(length + 8, u'#');
    EXPECT_EQ(q.call(short_buffer.data(), length), length + 1);  // needed, with terminator
    EXPECT_EQ(short_buffer, std::u16string(length + 8, u'#'));   // untouched
  }
}

TEST_F(KernelTest, EnvironmentIsTheStandInMachinesAndFollowsTheUser) {
  // Must come before the lookups, since USERNAME and the three profile paths are expected to
  // contain this name.
  standin::SetUserName(u"Alice");
  const std::pair<const char16_t*, std::u16string> expected[] = {
      {u"windir", u"C:\\Windows"},
      {u"SYSTEMDRIVE", u"C:"},
      {u"UserProfile", u"C:\\Users\\Alice"},
      {u"APPDATA", u"C:\\Users\\Alice\\AppData\\Roaming"},
      {u"LOCALAPPDATA", u"C:\\Users\\Alice\\AppData\\Local"},
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"tmp", u"C:\\Windows\\Temp"},
      {u"USERNAME", u"Alice"},
      {u"COMPUTERNAME", u"TQDXHOST"},
  };
  for (const auto& [name, value] : expected) {
    char16_t buffer[MAX_PATH] = {};
    // On success the result is the length without the terminator.
    EXPECT_EQ(GetEnvironmentVariableW(name, buffer, MAX_PATH), value.size());
    EXPECT_EQ(std::u16string(buffer), value);
  }
  SetLastError(0);
  char16_t buffer[8] = {};
  EXPECT_EQ(GetEnvironmentVariableW(u"HOME", buffer, 8), 0u);  // the host's variables do not leak in
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(KernelTest, ExpandEnvironmentStringsReplacesKnownNamesOnly) {
  // A name is replaced only if it is known and enclosed by two percent signs. In a%TEMP%b% the
  // pair around TEMP is used up, and the last sign has no partner, so it stays as text.
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"%SystemRoot%\\system32", u"C:\\Windows\\system32"},
      {u"%systemroot%%WINDIR%", u"C:\\WindowsC:\\Windows"},
      {u"%NoSuchThing%\\x", u"%NoSuchThing%\\x"},
      {u"100% sure", u"100% sure"},
      {u"%%", u"%%"},
      {u"a%TEMP%b%", u"aC:\\Windows\\Tempb%"},
      {u"", u""},
  };
  for (const auto& [source, result] : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(source));
    char16_t buffer[MAX_PATH];
    // Unlike GetEnvironmentVariableW, the result counts the terminator on success as well, so an
    // empty source gives 1.
    EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer, MAX_PATH), result.size() + 1);
    EXPECT_EQ(std::u16string(buffer), result);
    EXPECT_EQ(ExpandEnvironmentStringsW(source, nullptr, 0), result.size() + 1);
  }
  // A short buffer: the size needed, and nothing written past the buffer.
  char16_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The expanded text, C:\Windows\system32, has 19 characters and needs 20 with its terminator.
  // The first five elements are not checked, as the call may have written to them.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%SystemRoot%\\system32", buffer, 5), 20u);
  for (int i = 5; i < 16; ++i) EXPECT_EQ(buffer[i], u'#') << i;
}

TEST_F(KernelTest, UserAndComputerNamesKeepTheirOwnSizeConventions) {
  standin::SetUserName(u"Bob");
  char16_t buffer[16];
  // One short of the 4 characters that "Bob" needs with its terminator. The failed call stores 4
  // in size, and the retry uses that value directly.
  DWORD size = 3;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 4u);  // with the terminator
  EXPECT_TRUE(GetUserNameW(buffer, &size));
  EXPECT_EQ(size, 4u);  // with the terminator on success too
  EXPECT_EQ(std::u16string(buffer), u"Bob");

  // The failed call raises size to 9, which makes the retry succeed and then drop it to 8. The
  // error code also differs from the one GetUserNameW gives.
  size = 8;  // "TQDXHOST" needs 9
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 9u);
  EXPECT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(size, 8u);  // without the terminator on success
  EXPECT_EQ(std::u16string(buffer), u"TQDXHOST");
}

TEST_F(KernelTest, GetVersionExFillsTheDeclaredStructureOnly) {
  // The values are major version, minor version, build, product type and suite mask, in that
  // order, as the checks below show.
  standin::SetVersionSettings({6, 1, 7601, VER_NT_SERVER, VER_SUITE_TERMINAL});
  OSVERSIONINFOEXW ex{};
  // The size has to be set before the call, because it tells GetVersionExW which of the two
  // structures it was given.
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 7601u);
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.wProductType, VER_NT_SERVER);
  EXPECT_EQ(ex.wSuiteMask, VER_SUITE_TERMINAL);

  // The short structure inside a larger sentinel buffer: nothing past 276 bytes.
  unsigned char raw[sizeof(OSVERSIONINFOEXW)];
  std::memset(raw, 0xEE, sizeof raw);
  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  // Overwrites the first 276 bytes with a structure that declares its own short size. The marker
  // bytes after it remain and stand for the extended fields, which must not be filled in.
  std::memcpy(raw, &plain, sizeof plain);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(raw)));
  for (size_t i = sizeof(OSVERSIONINFOW); i < sizeof raw; ++i) EXPECT_EQ(raw[i], 0xEE) << i;

  // Only the two real structure sizes, 276 and 284 bytes, are accepted. 275 and 280 lie around the
  // shorter one, so a check for "at least" or "at most" would let some of these through.
  for (DWORD size : {0u, 148u, 275u, 280u, 300u}) {
    OSVERSIONINFOEXW bad{};
    bad.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&bad))) << size;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  }
}

TEST_F(KernelTest, ResetPutsTheMachineBackToItsDefaults) {
  // Each setting is moved away from its default first; otherwise the checks after the reset would
  // pass even if it did nothing.
  standin::SetUserName(u"Zed");
  standin::SetVersionSettings({5, 1, 2600});
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  standin::SetUserLanguage(0x0411);
  standin::UseFakeClock(7);
  // If the reset left this schedule in place, the HeapAlloc further down would return null.
  standin::InjectAllocationFailure(0, 1000);

  standin::ResetPlatformState();

  char16_t name[16];
  DWORD size = 16;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"User");
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExW(&version));
  EXPECT_EQ(version.dwMajorVersion, 10u);
  EXPECT_EQ(version.dwBuildNumber, 19045u);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  void* block = HeapAlloc(GetProcessHeap(), 0, 8);
  EXPECT_NE(block, nullptr);
  HeapFree(GetProcessHeap(), 0, block);
  // The fake clock was frozen at 7, so reading 7 again would mean that it is still in use.
  EXPECT_NE(GetTickCount64(), 7u);  // the real clock again
}

// ------------------------------------------------------------ locale

// Sets, or with null removes, the user's own country code in the machine's
// International settings.
void SetCountrySetting(const char16_t* country, DWORD type = REG_SZ) {
  // The ASSERTs need a function returning void, and they leave this helper alone: the calling test
  // carries on after a failure.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Control Panel\\International", &key), ERROR_SUCCESS);
  if (country == nullptr) {
    // The result is ignored because the value may not exist, as in the first row of the locale
    // cases.
    RegDeleteValueW(key, u"iCountry");
  } else {
    const std::u16string text = country;
    // The size is in bytes and includes the terminator: "52" is stored as 3 characters, 6 bytes.
    ASSERT_EQ(RegSetValueExW(key, u"iCountry", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

TEST_F(KernelTest, LocaleInfoAnswersLanguageAndCountry) {
  struct Case {
    const char* what;
    LANGID user_language;
    const char16_t* setting;  // the user's "iCountry", or none
    LCID locale;
    LCTYPE type;
    std::u16string expected;  // empty: the call fails
    DWORD error = ERROR_SUCCESS;
  };
  // A locale id holds the language in its low 16 bits and a sort order in the next four, with the
  // bits above reserved. So 0x00040804 is answered as 0804, while 0x00100409 is refused. The
  // user's own setting counts for the country alone, and only if it is text made of digits, not
  // empty and not too long; otherwise the language's country is used.
  const Case cases[] = {
      {"default machine", 0x0409, nullptr, LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {"default language id", 0x0409, nullptr, LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE, u"0409"},
      {"user locale by its id", 0x0407, nullptr, 0x0407, LOCALE_ICOUNTRY, u"49"},
      {"neutral is the user's", 0x0411, nullptr, LOCALE_NEUTRAL, LOCALE_ICOUNTRY, u"81"},
      {"sort bits ignored", 0x0409, nullptr, 0x00040804, LOCALE_ILANGUAGE, u"0804"},
      {"another locale", 0x0409, nullptr, 0x0C0C, LOCALE_ICOUNTRY, u"2"},
      {"setting wins for the user", 0x0409, u"52", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"52"},
      {"setting wins by the user's id", 0x0409, u"52", 0x0409, LOCALE_ICOUNTRY, u"52"},
      {"setting bypassed", 0x0409, u"52", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE, u"1"},
      {"setting is not the system's", 0x0409, u"52", LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {"setting is not another locale's", 0x0409, u"52", 0x0407, LOCALE_ICOUNTRY, u"49"},
      {"default country keeps the locale's", 0x0409, u"52", LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCOUNTRY, u"1"},
      {"setting with letters", 0x0409, u"5x", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {"setting too long", 0x0409, u"1234567", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {"empty setting", 0x0409, u"", LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"1"},
      {"unknown language", 0x0409, nullptr, 0x0455, LOCALE_ICOUNTRY, u"", ERROR_INVALID_PARAMETER},
      {"reserved bits", 0x0409, nullptr, 0x00100409, LOCALE_ICOUNTRY, u"", ERROR_INVALID_PARAMETER},
      {"unserved type", 0x0409, nullptr, LOCALE_USER_DEFAULT, 0x0002, u"", ERROR_INVALID_FLAGS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    standin::SetUserLanguage(c.user_language);
    // Done for each row, also with null, so that a setting from one row cannot carry over into the
    // next.
    SetCountrySetting(c.setting);
    WCHAR buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    SetLastError(ERROR_SUCCESS);
    const int written = GetLocaleInfoW(c.locale, c.type, buffer, 16);
    if (c.expected.empty()) {
      EXPECT_EQ(written, 0);
      EXPECT_EQ(GetLastError(), c.error);
      // A failed call must leave the buffer alone.
      EXPECT_EQ(buffer[0], u'#');
      continue;
    }
    // The count includes the terminator, so "0409" gives 5.
    EXPECT_EQ(written, static_cast<int>(c.expected.size() + 1));
    EXPECT_EQ(std::u16string(buffer), c.expected);
    EXPECT_EQ(GetLocaleInfoW(c.locale, c.type, nullptr, 0), written);  // the size needed
  }
  // A setting of another type than text is not the user's country.
  standin::SetUserLanguage(0x0409);
  SetCountrySetting(u"52", REG_EXPAND_SZ);
  WCHAR buffer[8] = {};
  // The same "52" stored as REG_EXPAND_SZ is passed over, and the answer is "1" plus its
  // terminator, 2 characters.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 8), 2);
  EXPECT_EQ(std::u16string(buffer), u"1");
}

TEST_F(KernelTest, LocaleInfoKeepsTheBufferConventions) {
  SetCountrySetting(u"852");
  WCHAR buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 3), 0);  // "852" needs 4
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 4), 4);
  EXPECT_EQ(std::u16string(buffer), u"852");
  // A null buffer is a size query only with size 0; together with any other size tried here it is
  // an error.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // As a number: a DWORD in the buffer, and 2 (its size in characters).
  struct NumberCase {
    LCTYPE type;
    DWORD expected;
  };
  // The number follows the same source rules as the text: the country is the user's 852, while the
  // default country stays at the language's 1. The language id is read as hexadecimal, so "0409"
  // becomes 0x0409 and not 409.
  for (const NumberCase& n : {NumberCase{LOCALE_ICOUNTRY, 852}, NumberCase{LOCALE_IDEFAULTCOUNTRY, 1},
                              NumberCase{LOCALE_ILANGUAGE, 0x0409}}) {
    SCOPED_TRACE(n.type);
    DWORD value = 0;
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, n.type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value),
                             sizeof value / sizeof(WCHAR)),
              2);
    EXPECT_EQ(value, n.expected);
  }
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, nullptr, 0), 2);
  // One character is half the room a DWORD needs, so the call fails as it does for text that does
  // not fit.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, buffer, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// ------------------------------------------------------------ code pages

std::u16string ToWide(UINT code_page, const std::string& bytes, DWORD flags = 0) {
  // The first call asks for the size and the second fills the string, which also checks that both
  // agree on the count. The explicit length keeps a terminator out of the result. A failure, or
  // empty input, gives an empty string.
  const int needed = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(needed), u'\0');
  if (needed > 0) {
    EXPECT_EQ(MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), needed),
              needed);
  }
  return out;
}

std::string ToBytes(UINT code_page, const std::u16string& text, BOOL* used_default = nullptr,
                    const char* default_char = nullptr) {
  // Works like ToWide in two calls. Both receive used_default, so the caller sees what the filling
  // call reported, or the sizing call if nothing was to be written.
  const int needed = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         default_char, used_default);
  std::string out(static_cast<size_t>(needed), '\0');
  if (needed > 0) {
    EXPECT_EQ(WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), needed,
                                  default_char, used_default),
              needed);
  }
  return out;
}

struct DecodeCase {
  UINT code_page;
  std::string bytes;
  std::u16string text;
};

// Some literals are split in two because a hex escape takes in each hex digit that follows: "\xaf"
// "a" written as one would swallow the a. Undecodable input becomes U+30FB in 932 and U+FFFD in
// UTF-8. The number of U+FFFD varies: two for the over-long form, three for the encoded surrogate,
// one for the cut sequence.
const DecodeCase kDecodeCases[] = {
    {1252, "A\x80z", u"A\u20ACz"},
    {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // the five bytes without characters
    {1252, "\x82\x8A\x9C\x9F", u"\u201A\u0160\u0153\u0178"},
    {1252, "\xA0\xE9\xFF", u"\u00A0\u00E9\u00FF"},
    {932, "\x82\xa0", u"\u3042"},
    {932, "\xb1", u"\uFF71"},  // half-width katakana
    {932, "a\x88\x9f\\~", u"a\u4E9C\\~"},
    {932, "\x81\xe0\x87\x90", u"\u2252\u2252"},  // two codes for one character
    {932, "\xf0\x40", u"\uE000"},               // user-defined area
    {932, "\x82", u"\u30FB"},                   // lead byte at the end
    {932, "\x82 x", u"\u30FB x"},               // lead byte before a non-trail byte
    {932, "\x85\x40z", u"\u30FBz"},              // well-formed pair without a character
    {CP_UTF8, "\xe3\x81\x82", u"\u3042"},
    {CP_UTF8, "\xf0\x9f\x98\x80", u"\U0001F600"},
    {CP_UTF8, "\xc0\xaf" "a", u"\uFFFD\uFFFDa"},      // over-long form
    {CP_UTF8, "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
    {CP_UTF8, "\xe3\x81", u"\uFFFD"},                 // cut sequence
};

TEST_F(KernelTest, MultiByteToWideCharDecodesEachCodePage) {
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(testing::Message() << c.code_page << " " << testing::PrintToString(c.bytes));
    EXPECT_EQ(ToWide(c.code_page, c.bytes), c.text);
  }
}

TEST_F(KernelTest, InvalidInputFailsUnderMbErrInvalidChars) {
  // These byte sequences also occur in the decoding table, alone or with a letter after them;
  // there, without the flag, they give replacement characters instead of an error.
  const std::pair<UINT, std::string> invalid[] = {
      {932, "\x82"}, {932, "\x82 "}, {932, "\x85\x40"}, {CP_UTF8, "\xc0\xaf"}, {CP_UTF8, "\xe3\x81"}};
  for (const auto& [code_page, bytes] : invalid) {
    SCOPED_TRACE(testing::Message() << code_page << " " << testing::PrintToString(bytes));
    char16_t out[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out, 8),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }
  // Every byte of 1252 is a character, so the flag changes nothing there.
  EXPECT_EQ(MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, "\x81\x9D", 2, nullptr, 0), 2);
}

TEST_F(KernelTest, Cp1252RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = ToWide(1252, all);
  // Each byte of 1252 decodes to one 16-bit unit, so the lengths must match before the way back is
  // worth checking.
  ASSERT_EQ(wide.size(), all.size());
  // Starts as TRUE so that the FALSE expected below proves the call wrote to it.
  BOOL used_default = TRUE;
  EXPECT_EQ(ToBytes(1252, wide, &used_default), all);
  EXPECT_FALSE(used_default);
}

struct EncodeCase {
  UINT code_page;
  std::u16string text;
  std::string bytes;
  bool used_default;
};

// U+2252 has two codes in 932 that both decode to it, but encoding has to pick 81 E0, so 87 90
// does not survive a round trip. U+0080 has no byte in 1252, since byte 80 stands for U+20AC, and
// it becomes the default character.
const EncodeCase kEncodeCases[] = {
    {1252, u"\u20AC\u0178", "\x80\x9F", false},
    {1252, u"a\u3042b", "a?b", true},
    {1252, u"\U0001F600", "?", true},  // a surrogate pair is one character
    {1252, u"\u0080", "?", true},      // a C1 control 1252 replaced with a character
    {932, u"\u3042\uFF71A", "\x82\xa0\xb1" "A", false},
    {932, u"\u2252", "\x81\xe0", false},  // the preferred of two codes
    {932, u"\u7E8A", "\xfa\x5c", false},
    {932, u"\u00E9", "?", true},
    {932, u"\u30FB", "\x81\x45", false},
};

TEST_F(KernelTest, WideCharToMultiByteEncodesAndReportsDefaults) {
  for (const auto& c : kEncodeCases) {
    SCOPED_TRACE(testing::Message() << c.code_page << " " << testing::PrintToString(c.bytes));
    // Starts as the opposite of the expected value, so a call that never writes to it fails the
    // check.
    BOOL used_default = c.used_default ? FALSE : TRUE;
    EXPECT_EQ(ToBytes(c.code_page, c.text, &used_default), c.bytes);
    EXPECT_EQ(used_default != FALSE, c.used_default);
  }
  EXPECT_EQ(ToBytes(1252, u"x\u3042", nullptr, "*"), "x*");
  EXPECT_EQ(ToBytes(932, u"\u00E9", nullptr, "\x81\x48"), "\x81\x48");  // a double-byte default
}

TEST_F(KernelTest, Utf8EncodingHandlesSurrogates) {
  EXPECT_EQ(ToBytes(CP_UTF8, u"\u3042\U0001F600"), "\xe3\x81\x82\xf0\x9f\x98\x80");
  // Has no terminator, so the calls below must pass the length 3 and not -1.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  char out[16];
  // One byte each for a and b, plus three for U+FFFD, which replaces the lone surrogate.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(out, 5), "a\xef\xbf\xbd" "b");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 16, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 16, nullptr, &used), 0);  // no default char in UTF-8
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The calling conventions, the same for every code page.
TEST_F(KernelTest, ConversionsFollowTheWindowsLengthAndBufferRules) {
  // CP_ACP stands for 1252 here, the default code page. The text is plain ASCII, so the counts are
  // the same for all four.
  for (UINT code_page : {1252u, 932u, CP_UTF8, CP_ACP}) {
    SCOPED_TRACE(code_page);
    // -1 counts the terminator; an explicit length does not add one.
    EXPECT_EQ(MultiByteToWideChar(code_page, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(code_page, 0, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(WideCharToMultiByte(code_page, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(code_page, 0, u"abc", 3, nullptr, 0, nullptr, nullptr), 3);

    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ(MultiByteToWideChar(code_page, 0, "abc", -1, wide, 8), 4);
    // The explicit count of 5 is needed because the expected text contains a terminator in the
    // middle. The '#' after it shows that the call stopped at its four characters.
    EXPECT_EQ(std::u16string(wide, 5), std::u16string(u"abc\0#", 5));

    // Too small: 0 and ERROR_INSUFFICIENT_BUFFER, nothing written past the size.
    std::fill(std::begin(wide), std::end(wide), u'#');
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(code_page, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Only the element just past the stated size is checked; the ones before it may have been
    // written.
    EXPECT_EQ(wide[3], u'#');
    char narrow[8];
    std::fill(std::begin(narrow), std::end(narrow), '#');
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(code_page, 0, u"abc", -1, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(narrow[2], '#');

    // Zero length, null source, lengths below -1 and negative sizes are refused.
    for (int length : {0, -2}) {
      SetLastError(0);
      EXPECT_EQ(MultiByteToWideChar(code_page, 0, "abc", length, wide, 8), 0) << length;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
      SetLastError(0);
      EXPECT_EQ(WideCharToMultiByte(code_page, 0, u"abc", length, narrow, 8, nullptr, nullptr), 0) << length;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(code_page, 0, nullptr, -1, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(code_page, 0, u"abc", -1, narrow, -1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // A double-byte character is never split by a short buffer.
  char narrow[4] = {'#', '#', '#', '#'};
  // The text needs three bytes, one for a and two for U+3042. Two bytes leave room for half of the
  // second character, and that half must not be written.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u3042", 2, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(narrow[1], '#');

  // Code pages without support are refused even when the call merely asks for a size.
  for (UINT unknown : {1250u, 437u, CP_MACCP, 12345u}) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(unknown, 0, "a", 1, nullptr, 0), 0) << unknown;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST_F(KernelTest, AnsiCodePageSwitchesConversionsAndLeadBytes) {
  EXPECT_EQ(GetACP(), 1252u);
  // Under 1252 these two bytes are two separate characters. After the switch to 932 the same bytes
  // form a single one.
  EXPECT_EQ(ToWide(CP_ACP, "\x82\xa0"), u"\u201A\u00A0");
  EXPECT_FALSE(IsDBCSLeadByte(0x82));
  // A refused code page must leave the previous one in force, which the next check confirms.
  EXPECT_FALSE(standin::SetAnsiCodePage(1250));
  EXPECT_EQ(GetACP(), 1252u);

  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  EXPECT_EQ(GetACP(), 932u);
  // The OEM code page changes along with the ANSI one.
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_EQ(ToWide(CP_ACP, "\x82\xa0"), u"\u3042");
  EXPECT_EQ(ToWide(CP_OEMCP, "\x82\xa0"), u"\u3042");

  struct LeadCase {
    UINT code_page;
    BYTE byte;
    bool lead;
  };
  // The rows test the edges of the two lead-byte ranges of 932, 0x81 to 0x9F and 0xE0 to 0xFC; the
  // bytes from 0xA0 to 0xDF between them are not lead bytes. The CP_ACP row holds only because 932
  // was made active above.
  const LeadCase cases[] = {
      {932, 0x80, false}, {932, 0x81, true}, {932, 0x9F, true},  {932, 0xA0, false}, {932, 0xDF, false},
      {932, 0xE0, true},  {932, 0xFC, true}, {932, 0xFD, false}, {932, 0x41, false}, {1252, 0x82, false},
      {CP_ACP, 0x82, true}, {CP_UTF8, 0xE3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDBCSLeadByteEx(c.code_page, c.byte) != FALSE, c.lead) << c.code_page << " " << int{c.byte};
  }
  EXPECT_TRUE(IsDBCSLeadByte(0xE0));
}

// ---------------------------------------------------------- text helpers

TEST_F(KernelTest, LstrcpynCopiesAtMostOneLessThanTheCount) {
  // The count includes the terminator: 3 copies two characters, and 6 is an exact fit for "abcde".
  // With 7 the text ends early, and index 7, the last in the buffer, must still be '#'.
  const std::pair<int, std::u16string> cases[] = {{1, u""}, {3, u"ab"}, {6, u"abcde"}, {7, u"abcde"}};
  for (const auto& [count, expected] : cases) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(lstrcpynW(buffer, u"abcde", count), buffer);
    EXPECT_EQ(std::u16string(buffer), expected) << count;
    EXPECT_EQ(buffer[count], u'#') << count;  // nothing past the count
  }
  char16_t untouched[2] = {u'#', u'#'};
  // With a count of 0 there is no room even for a terminator, so nothing is written.
  lstrcpynW(untouched, u"abc", 0);
  EXPECT_EQ(untouched[0], u'#');
}

TEST_F(KernelTest, StringComparisonsIgnoreCaseFirst) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int cmp;
    int cmpi;
  };
  // Letters are compared without case first, and case merely breaks a tie. So "a" sorts before
  // "B", which plain code order would reverse, and "a" before "A" only because they are otherwise
  // equal. Null compares like an empty string.
  const Case cases[] = {
      {u"abc", u"abc", 0, 0},    {u"a", u"B", -1, -1},      {u"a", u"A", -1, 0},
      {u"ABC", u"abd", -1, -1},  {u"\u00E9t\u00E9", u"\u00C9T\u00C9", -1, 0},
      {u"ab", u"abc", -1, -1},   {nullptr, u"", 0, 0},      {u"x", nullptr, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.a ? standin::Utf16ToUtf8(c.a) : "null") << " vs "
                                    << (c.b ? standin::Utf16ToUtf8(c.b) : "null"));
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
    // Swapping the arguments must flip the sign, so each row also covers the opposite order.
    EXPECT_EQ(lstrcmpW(c.b, c.a), -c.cmp);
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
  }
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"abc"), 3);
}

TEST_F(KernelTest, MulDivRoundsHalfAwayFromZeroAndFlagsOverflow) {
  struct Case {
    int a, b, c, result;
  };
  // 10*3/4 is 7.5 and gives 8, and -2.5 gives -3, while 242.25 rounds down to 242. Division by
  // zero and results beyond 32 bits give -1: 0x40000000*4/2 is 2^31, one too many. In the last row
  // the product exceeds 32 bits but the result fits, so the intermediate value needs 64 bits.
  const Case cases[] = {
      {10, 3, 4, 8},           {10, 1, 4, 3},         {-10, 1, 4, -3},      {10, -1, 4, -3},
      {255, 95, 100, 242},     {6, 50, 72, 4},        {1, 1, 0, -1},        {0x7FFFFFFF, 2, 1, -1},
      {0x40000000, 4, 2, -1},  {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace

// Virtual memory: regions inside an address window (low memory for an
// address that must fit in 32 bits), zero-filled and writable, released
// only as whole regions that were handed out.

#include "platform/kernel/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/security/security.h"

namespace {

class VirtualMemoryTest : public tqdx::test::MachineRootTest {
 protected:
  void TearDown() override {
    // Comes first so that an injection left over from a test that stopped early cannot reach the
    // base teardown.
    standin::InjectAllocationFailure(-1);
    // EXPECT, not ASSERT: a fatal failure would return here and skip the base teardown below.
    EXPECT_EQ(standin::LiveVirtualRegions(), regions_before_);
    tqdx::test::MachineRootTest::TearDown();
  }
  // Read during construction, before SetUp runs, so a region that SetUp left live would count as a
  // leak too.
  long regions_before_ = standin::LiveVirtualRegions();
};

constexpr ULONG kCommitReserve = MEM_COMMIT | MEM_RESERVE;

// highest is the last address the region may touch, inclusive. The null lowest address and the
// alignment of 0 put no further limit on the request. The caller owns the result and gives it back
// with size 0 and MEM_RELEASE.
PVOID AllocateBelow(uintptr_t highest, SIZE_T size) {
  MEM_ADDRESS_REQUIREMENTS requirements{nullptr, reinterpret_cast<PVOID>(highest), 0};
  // The parameter holds only a pointer to requirements, so both must stay alive until the call
  // returns.
  MEM_EXTENDED_PARAMETER parameter{MemExtendedParameterAddressRequirements, &requirements};
  return VirtualAlloc2(GetCurrentProcess(), nullptr, size, kCommitReserve, PAGE_READWRITE, &parameter, 1);
}

TEST_F(VirtualMemoryTest, RegionsBelowFourGigabytesFitInThirtyTwoBitsAndAreZeroFilledAndWritable) {
  // Several at once: each address survives a round trip through 32 bits.
  PVOID regions[4] = {};
  for (PVOID& region : regions) {
    // 1248 bytes is less than a page, yet the checks below read and write all 4096.
    region = AllocateBelow(0xFFFFFFFFu, 1248);
    ASSERT_NE(region, nullptr) << GetLastError();
    const auto address = reinterpret_cast<uintptr_t>(region);
    // The cast drops the upper half: 0x100001000 would come back as 0x1000 and fail.
    EXPECT_EQ(static_cast<uintptr_t>(static_cast<uint32_t>(address)), address);
    const auto* bytes = static_cast<const unsigned char*>(region);
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;  // the whole page is served
    // The fill also exposes overlap: a later region sharing this page would fail its zero check.
    std::memset(region, 0xA5, 4096);
  }
  EXPECT_EQ(standin::LiveVirtualRegions(), regions_before_ + 4);
  for (PVOID region : regions) EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

TEST_F(VirtualMemoryTest, WithoutAWindowARegionMayLieAnywhere) {
  PVOID region = VirtualAlloc2(nullptr, nullptr, 100, kCommitReserve, PAGE_READWRITE, nullptr, 0);
  ASSERT_NE(region, nullptr);
  // Byte 99 is the last one of the 100 requested.
  static_cast<char*>(region)[99] = 1;
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

TEST_F(VirtualMemoryTest, AWindowThePlatformCannotServeIsRefusedNotIgnored) {
  // The first page is never handed out, so a window ending inside it fails.
  SetLastError(0);
  // Addresses 0 to 0xFFF would hold 16 bytes by size alone, so the refusal is about placement. A
  // well-formed window gives ERROR_NOT_ENOUGH_MEMORY, a malformed one ERROR_INVALID_PARAMETER.
  EXPECT_EQ(AllocateBelow(0xFFF, 16), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(VirtualMemoryTest, MalformedRequestsAreRefused) {
  // The lowest address lies above the highest, so no region could satisfy the pair.
  MEM_ADDRESS_REQUIREMENTS reversed{reinterpret_cast<PVOID>(0x20000000), reinterpret_cast<PVOID>(0x10000000), 0};
  MEM_ADDRESS_REQUIREMENTS odd_alignment{nullptr, nullptr, 3};
  MEM_EXTENDED_PARAMETER reversed_parameter{MemExtendedParameterAddressRequirements, &reversed};
  MEM_EXTENDED_PARAMETER odd_parameter{MemExtendedParameterAddressRequirements, &odd_alignment};
  MEM_EXTENDED_PARAMETER unknown_parameter{7, &reversed};
  int on_stack = 0;
  struct Case {
    const char* what;
    HANDLE process;
    PVOID base;
    SIZE_T size;
    ULONG type;
    ULONG protect;
    MEM_EXTENDED_PARAMETER* parameters;
    ULONG count;
  };
  const Case cases[] = {
      {"size 0", nullptr, nullptr, 0, kCommitReserve, PAGE_READWRITE, nullptr, 0},
      {"a base address", nullptr, &on_stack, 16, kCommitReserve, PAGE_READWRITE, nullptr, 0},
      {"another process", reinterpret_cast<HANDLE>(0x1234), nullptr, 16, kCommitReserve, PAGE_READWRITE, nullptr, 0},
      {"reserve only", nullptr, nullptr, 16, MEM_RESERVE, PAGE_READWRITE, nullptr, 0},
      {"unknown protection", nullptr, nullptr, 16, kCommitReserve, 0x40, nullptr, 0},
      {"window upside down", nullptr, nullptr, 16, kCommitReserve, PAGE_READWRITE, &reversed_parameter, 1},
      {"alignment not a power of two", nullptr, nullptr, 16, kCommitReserve, PAGE_READWRITE, &odd_parameter, 1},
      {"unknown parameter", nullptr, nullptr, 16, kCommitReserve, PAGE_READWRITE, &unknown_parameter, 1},
      {"parameters missing", nullptr, nullptr, 16, kCommitReserve, PAGE_READWRITE, nullptr, 1},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc2(c.process, c.base, c.size, c.type, c.protect, c.parameters, c.count), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
  }
}

// One live region serves all rows; the successful release after the loop shows that no refused
// call freed it.
TEST_F(VirtualMemoryTest, ReleaseRefusesWhatItDidNotHandOutAndPartialReleases) {
  PVOID region = AllocateBelow(0xFFFFFFFFu, 64);
  ASSERT_NE(region, nullptr);
  int on_stack = 0;
  struct Case {
    const char* what;
    PVOID address;
    SIZE_T size;
    ULONG type;
    DWORD error;
  };
  // An address that is not the start of a live region gives ERROR_INVALID_ADDRESS; a wrong size or
  // type for a good address gives ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {"null", nullptr, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS},
      {"a stack address", &on_stack, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS},
      {"inside the region", static_cast<char*>(region) + 16, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS},
      {"a size with release", region, 64, MEM_RELEASE, ERROR_INVALID_PARAMETER},
      {"another free type", region, 0, 0x4000, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(c.address, c.size, c.type)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
  // Released once: a second release is refused, not a double unmap.
  SetLastError(0);
  EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(VirtualMemoryTest, InjectedAllocationFailureReachesRegionsToo) {
  // With 0 the very next region fails and the one after it succeeds.
  standin::InjectAllocationFailure(0);
  SetLastError(0);
  EXPECT_EQ(AllocateBelow(0xFFFFFFFFu, 64), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  PVOID region = AllocateBelow(0xFFFFFFFFu, 64);  // the injection is used up
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

}  // namespace

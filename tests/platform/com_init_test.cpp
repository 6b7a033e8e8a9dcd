// COM initialisation of the shell family: counted per thread, each success
// given back by one CoUninitialize, reached through "ole32.dll" by name as
// driver code reaches it.
#include <thread>

#include "machine_root_fixture.h"
#include "platform/kernel/modules.h"
#include "platform/shell/shell.h"

namespace {

using CoInitializeFn = HRESULT (*)(LPVOID);
using CoUninitializeFn = void (*)();

class ComInitTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    ole32_ = LoadLibraryW(u"ole32.dll");
    ASSERT_NE(ole32_, nullptr);
    initialize_ = standin::ProcAs<CoInitializeFn>(GetProcAddress(ole32_, "CoInitialize"));
    uninitialize_ = standin::ProcAs<CoUninitializeFn>(GetProcAddress(ole32_, "CoUninitialize"));
    ASSERT_NE(initialize_, nullptr);
    ASSERT_NE(uninitialize_, nullptr);
  }
  void TearDown() override {
    if (ole32_ != nullptr) FreeLibrary(ole32_);
    MachineRootTest::TearDown();
  }

  HMODULE ole32_ = nullptr;
  CoInitializeFn initialize_ = nullptr;
  CoUninitializeFn uninitialize_ = nullptr;
};

TEST_F(ComInitTest, NestedCallsAreCountedAndGivenBackOneByOne) {
  ASSERT_EQ(standin::ComInitializationDepth(), 0);
  EXPECT_EQ(initialize_(nullptr), S_OK);
  EXPECT_EQ(initialize_(nullptr), S_FALSE);
  EXPECT_EQ(standin::ComInitializationDepth(), 2);
  uninitialize_();
  EXPECT_EQ(standin::ComInitializationDepth(), 1);
  uninitialize_();
  EXPECT_EQ(standin::ComInitializationDepth(), 0);
  // An extra give-back changes nothing, and the next start is a first one.
  uninitialize_();
  EXPECT_EQ(standin::ComInitializationDepth(), 0);
  EXPECT_EQ(initialize_(nullptr), S_OK);
  uninitialize_();
}

TEST_F(ComInitTest, AReservedArgumentIsRefusedAndCountsNothing) {
  int reserved = 0;
  EXPECT_EQ(initialize_(&reserved), E_INVALIDARG);
  EXPECT_EQ(standin::ComInitializationDepth(), 0);
}

TEST_F(ComInitTest, EachThreadHasItsOwnCount) {
  ASSERT_EQ(initialize_(nullptr), S_OK);
  HRESULT other_first = E_FAIL;
  int other_depth_after = -1;
  std::thread other([&] {
    other_first = initialize_(nullptr);
    uninitialize_();
    other_depth_after = standin::ComInitializationDepth();
  });
  other.join();
  EXPECT_EQ(other_first, S_OK);  // not S_FALSE: this thread's start does not count there
  EXPECT_EQ(other_depth_after, 0);
  EXPECT_EQ(standin::ComInitializationDepth(), 1);
  uninitialize_();
}

}  // namespace

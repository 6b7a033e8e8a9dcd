// Process-wide state of the settings library that outlives one test: the
// compiled descriptions cached per process are keyed by the description's
// file name, which every test's machine root shares, so each test starts
// without them.
#include <gtest/gtest.h>

#include "code64/common/model/description_cache.h"

namespace {

class DescriptionCacheReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { FreeDescriptionCache(); }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override { FreeDescriptionCache(); }
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DescriptionCacheReset);
  return true;
}();

}  // namespace

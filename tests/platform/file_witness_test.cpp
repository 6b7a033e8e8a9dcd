// A file witness tells whether a file changed since it was taken: by the
// stamp once the file had settled, by the bytes while it had not, and a
// file that appears or goes away always counts as changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/file_stamp.h"
#include "platform/kernel/file_witness.h"

namespace {

class FileWitnessTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tqdx-witness-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/settings.ini";
  }
  void TearDown() override {
    standin::SetFileSettleTime(-1);
    std::filesystem::remove_all(folder_);
  }
  // Replaces the file whole, as the ini writers do (a new file renamed over
  // the old one).
  void Write(const std::string& text) const {
    const std::string temporary = path_ + ".new";
    std::ofstream(temporary, std::ios::binary) << text;
    std::filesystem::rename(temporary, path_);
  }

  std::string folder_;
  std::string path_;
};

TEST_F(FileWitnessTest, AChangeShowsWhetherTheFileHadSettledOrNot) {
  struct Case {
    const char* what;
    bool present;
    std::function<void()> change;
    bool unchanged;
    // A settled file is judged by its stamp alone: a rewrite gives it
    // another one.
    bool unchanged_when_settled;
  };
  const Case cases[] = {
      {"left alone", true, [] {}, true, true},
      {"rewritten with the same bytes", true, [this] { Write("[A]\nKey=1\n"); }, true, false},
      {"a value of the same length changed", true, [this] { Write("[A]\nKey=2\n"); }, false, false},
      {"removed", true, [this] { std::filesystem::remove(path_); }, false, false},
      {"still missing", false, [] {}, true, true},
      {"made", false, [this] { Write("[A]\nKey=1\n"); }, false, false},
  };
  for (const int64_t settle : {int64_t{-1}, int64_t{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (settle == 0 ? ", settled at once" : ", just changed"));
      standin::SetFileSettleTime(settle);
      std::filesystem::remove(path_);
      if (c.present) Write("[A]\nKey=1\n");
      const standin::FileWitness before = standin::WitnessHostFile(path_);
      ASSERT_EQ(before.present, c.present);
      ASSERT_EQ(before.settled, c.present && settle == 0);
      c.change();
      const standin::FileWitness now = standin::WitnessHostFile(path_, &before);
      EXPECT_EQ(standin::FileUnchanged(before, now), settle == 0 ? c.unchanged_when_settled : c.unchanged);
    }
  }
  // A path that could not be mapped vouches for nothing.
  EXPECT_FALSE(standin::FileUnchanged(standin::FileWitness{}, standin::FileWitness{}));
}

}  // namespace

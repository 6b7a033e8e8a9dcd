// A file witness tells whether a file changed since it was taken: by the
// stamp once the file had settled, by the bytes while it had not, and a
// file that appears or goes away always counts as changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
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

  // Overwrites the file's bytes where they are (same length, same inode)
  // and puts its modification time back, as a program writing within one
  // tick of a coarse clock would leave it.
  void OverwriteInPlace(const std::string& text) const {
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    {
      std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
      file << text;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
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

// A file that has not settled is known unchanged from its watch and stamp
// without its bytes being read again; a witness taken that way still shows
// every later change, whether the change gave the file another stamp or not.
TEST_F(FileWitnessTest, AWitnessVouchedForByItsWatchStillShowsALaterChange) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool unchanged;
  };
  const Case cases[] = {
      {"left alone", [] {}, true},
      {"changed in place, its time put back", [this] { OverwriteInPlace("[A]\nKey=2\n"); }, false},
      {"rewritten with the same bytes", [this] { Write("[A]\nKey=1\n"); }, true},
      {"replaced by a value of the same length", [this] { Write("[A]\nKey=3\n"); }, false},
      {"removed", [this] { std::filesystem::remove(path_); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::SetFileSettleTime(-1);
    std::filesystem::remove(path_);
    Write("[A]\nKey=1\n");
    const standin::FileWitness first = standin::WitnessHostFile(path_);
    ASSERT_FALSE(first.settled);
    // The second look finds the file as the first did; the change comes
    // behind the back of the witness that look gave.
    const standin::FileWitness second = standin::WitnessHostFile(path_, &first);
    ASSERT_TRUE(standin::FileUnchanged(first, second));
    c.change();
    const standin::FileWitness third = standin::WitnessHostFile(path_, &second);
    EXPECT_EQ(standin::FileUnchanged(second, third), c.unchanged);
    // And once more from there: the answer holds for the next look too.
    const standin::FileWitness fourth = standin::WitnessHostFile(path_, &third);
    EXPECT_TRUE(standin::FileUnchanged(third, fourth));
  }
}

}  // namespace

// Contract of the stand-in's windows: a window's text is set, read within
// the caller's buffer and gone with the window.
#include "platform/user/user.h"

#include <gtest/gtest.h>

#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"

namespace {

class WindowTextTest : public tqdx::test::MachineRootTest {};

TEST_F(WindowTextTest, TextIsSetAndReadWithinTheBuffer) {
  HWND window = standin::CreateTextWindow(u"network key");
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetWindowTextLengthW(window), 11);

  char16_t small[5] = {u'x', u'x', u'x', u'x', u'x'};
  // The capacity includes the terminator, so five places hold four characters and a zero. The
  // result counts the characters only.
  EXPECT_EQ(GetWindowTextW(window, small, 5), 4);
  EXPECT_EQ(std::u16string(small), u"netw");

  ASSERT_TRUE(SetWindowTextW(window, u""));
  // The nonzero first character lets the check below prove that an empty text is written as a
  // terminator.
  char16_t buffer[16] = {u'x'};
  EXPECT_EQ(GetWindowTextW(window, buffer, 16), 0);
  EXPECT_EQ(buffer[0], 0);
  // Null is accepted as an empty text.
  ASSERT_TRUE(SetWindowTextW(window, nullptr));
  EXPECT_EQ(GetWindowTextLengthW(window), 0);
  // A null buffer gives 0 even with a capacity of 16.
  EXPECT_EQ(GetWindowTextW(window, nullptr, 16), 0);

  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTextTest, AWindowThatDoesNotExistIsRefused) {
  HWND window = standin::CreateTextWindow(u"gone");
  ASSERT_TRUE(DestroyWindow(window));
  SetLastError(0);
  EXPECT_FALSE(SetWindowTextW(window, u"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // Filled so that the zero found afterwards shows that a refused read still leaves an empty
  // string in the buffer.
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetWindowTextW(window, buffer, 4), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(nullptr));
}

}  // namespace

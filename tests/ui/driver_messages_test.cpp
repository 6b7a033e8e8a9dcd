// The message composer and its wrappers, the system-error box, the message
// window, the formatter the messages fill their formats with, and the
// settings store's warnings shown through the registered handler.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/message_handler.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/static_controls.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

using standin::ui::MessageBoxes;

// Strings of the language module the tests show.
constexpr uint16_t kNotice = 10023;  // the setting file that cannot be used
constexpr char16_t kNoticeText[] =
    u"The setting file cannot be used: it does not exist, or it was saved for another printer model, language or "
    u"driver version.";
constexpr uint16_t kSaveAsPreset = 372;   // "Save as Preset"
constexpr uint16_t kMissing = 65000;      // no such string

class DriverMessagesTest : public SheetTest {
 protected:
  std::u16string Printer() { return u"Sheet Printer"; }
};

TEST_F(DriverMessagesTest, ShowDriverMessageComposesTextCaptionAndType) {
  const uint16_t numbers[3] = {1, 2, 3};
  const struct Case {
    const char* name;
    DriverMessage message;
    std::u16string text;
    std::u16string caption;  // empty: the printer name
    UINT type;
  } cases[] = {
      {"plain", {kNotice, 0, MB_ICONWARNING, MB_OK, nullptr, 0, 0, nullptr, nullptr}, kNoticeText, u"", 0x30},
      {"before and after",
       {kNotice, 0, MB_ICONINFORMATION, MB_OKCANCEL, u"Before", 0, 0, nullptr, u"After"},
       std::u16string(u"Before\r\n\r\n") + kNoticeText + u"\r\n\r\nAfter\r\n\r\n",
       u"",
       0x41},
      {"caption id", {kNotice, kSaveAsPreset, 0, MB_YESNO, nullptr, 0, 0, nullptr, nullptr}, kNoticeText,
       u"Save as Preset", MB_YESNO},
      // Only the conversions with an argument of their kind are filled.
      // A format without conversions takes no argument.
      {"one text", {kNotice, 0, 0x30, 0, nullptr, kMessageArgumentText, 0, u"abc", nullptr}, kNoticeText, u"",
       0x30},
      {"numbers", {kNotice, 0, 0x30, 0, nullptr, kMessageArgumentNumbers, 3, numbers, nullptr}, kNoticeText, u"",
       0x30},
      {"more than eight numbers", {kNotice, 0, 0x30, 0, nullptr, kMessageArgumentNumbers, 40, numbers, nullptr},
       kNoticeText, u"", 0x30},
      // An unknown mode formats nothing: only the texts around are shown.
      {"other mode", {kNotice, 0, 0x30, 0, u"B", 3, 0, u"x", u"A"}, u"B\r\n\r\n\r\n\r\nA\r\n\r\n", u"", 0x30},
      {"missing string", {kMissing, kMissing, 0x30, 0, nullptr, 0, 0, nullptr, nullptr}, u"", u"-", 0x30},
      // Without an argument the mode is not read.
      {"mode 0 without argument", {kNotice, 0, 0x30, 0, nullptr, 0, 0, nullptr, nullptr}, kNoticeText, u"", 0x30},
  };
  for (const Case& c : cases) {
    const size_t before = Boxes();
    EXPECT_EQ(ShowDriverMessage(context_, &c.message, nullptr), c.type == MB_YESNO ? IDYES : IDOK) << c.name;
    ASSERT_EQ(Boxes(), before + 1) << c.name;
    const standin::ui::MessageBoxRecord box = MessageBoxes().back();
    EXPECT_EQ(box.text, c.text) << c.name;
    const std::u16string caption = c.caption == u"-" ? u"" : (c.caption.empty() ? Printer() : c.caption);
    EXPECT_EQ(box.caption, caption) << c.name;
    EXPECT_EQ(box.type, c.type) << c.name;
  }
}

TEST_F(DriverMessagesTest, RefusedRecordsShowNothing) {
  const uint16_t numbers[1] = {7};
  const DriverMessage refused[] = {
      {kNotice, 0, 0x30, 0, nullptr, 0, 0, u"text", nullptr},                     // argument, mode 0
      {kNotice, 0, 0x30, 0, nullptr, kMessageArgumentNumbers, 0, numbers, nullptr},  // numbers, count 0
  };
  for (const DriverMessage& message : refused) EXPECT_EQ(ShowDriverMessage(context_, &message, nullptr), 0);
  EXPECT_EQ(ShowDriverMessage(context_, nullptr, nullptr), 0);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(DriverMessagesTest, WrappersFillTheRecordForTheUsualCases) {
  const struct {
    const char* name;
    std::function<int()> show;
    std::u16string text;
    UINT type;
  } cases[] = {
      {"warning", [&] { return ShowWarningMessage(context_, nullptr, kNotice); }, kNoticeText, 0x30},
      {"ok cancel", [&] { return ShowWarningOkCancel(context_, nullptr, kNotice); }, kNoticeText, 0x31},
      {"buttons", [&] { return ShowWarningWithButtons(context_, nullptr, kNotice, MB_YESNOCANCEL); }, kNoticeText,
       0x33},
      {"string", [&] { return ShowWarningWithString(context_, nullptr, kNotice, u"C:\\a.qst"); }, kNoticeText,
       0x30},
      {"styled", [&] { return ShowStyledMessage(context_, nullptr, kNotice, MB_ICONINFORMATION, MB_OK); },
       kNoticeText, 0x40},
  };
  for (const auto& c : cases) {
    EXPECT_NE(c.show(), 0) << c.name;
    ASSERT_FALSE(MessageBoxes().empty());
    EXPECT_EQ(MessageBoxes().back().text, c.text) << c.name;
    EXPECT_EQ(MessageBoxes().back().caption, Printer()) << c.name;
    EXPECT_EQ(MessageBoxes().back().type, c.type) << c.name;
  }
}

TEST_F(DriverMessagesTest, SystemErrorTextsAreShownWhenTheSystemHasOne) {
  EXPECT_EQ(ShowSystemErrorMessage(context_, ERROR_ACCESS_DENIED, nullptr), 1);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_FALSE(MessageBoxes().back().text.empty());
  EXPECT_EQ(MessageBoxes().back().caption, Printer());
  EXPECT_EQ(MessageBoxes().back().type, MB_ICONWARNING);
  // A code without a text shows nothing and still answers 1.
  EXPECT_EQ(ShowSystemErrorMessage(context_, 0x2BADF00D, nullptr), 1);
  EXPECT_EQ(Boxes(), 1u);
}

TEST_F(DriverMessagesTest, TheMessageWindowShowsTheStringUnderThePrinterName) {
  HWND window = OpenMessageWindow(context_, nullptr, kNotice);
  ASSERT_NE(window, nullptr);
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  EXPECT_EQ(std::u16string(text), Printer());
  GetDlgItemTextW(window, kMessageWindowText, text, 256);
  EXPECT_EQ(std::u16string(text), kNoticeText);
  DestroyWindow(window);
}

// The settings store shows its warnings only once the engine registered
// its boxes; the text argument fills the warning.
TEST_F(DriverMessagesTest, StoreWarningsGoThroughTheRegisteredHandler) {
  SetWarningMessageHandler(nullptr);
  EXPECT_EQ(ShowStoreWarning(context_, nullptr, kNotice, u"file"), 0);
  EXPECT_EQ(Boxes(), 0u);
  RegisterDriverMessageHandler();
  EXPECT_EQ(ShowStoreWarning(context_, nullptr, kNotice, u"file"), IDOK);
  EXPECT_EQ(ShowStoreWarning(context_, nullptr, kNotice, nullptr), IDOK);
  SetWarningMessageHandler(nullptr);
  ASSERT_EQ(Boxes(), 2u);
  EXPECT_EQ(MessageBoxes()[0].text, kNoticeText);
  EXPECT_EQ(MessageBoxes()[1].text, kNoticeText);
  EXPECT_EQ(MessageBoxes()[1].type, 0x30u);
}

// The formatter reads only the arguments it was given, whatever the
// format asks for.
TEST(FormatTextArgumentsTest, HostileFormatsReadOnlyTheSuppliedArguments) {
  const FormatArgument text{u"abc", 0};
  const FormatArgument n1{nullptr, 1};
  const FormatArgument n2{nullptr, 65535};
  const FormatArgument n3{nullptr, 3};
  const struct {
    const char16_t* format;
    std::vector<FormatArgument> arguments;
    std::u16string expected;
  } cases[] = {
      {u"%s %s", {text}, u"abc %s"},
      {u"%d-%u-%x", {n1, n2, n3}, u"1-65535-3"},
      {u"%d %d %d %d", {n1}, u"1 %d %d %d"},
      {u"%s", {n1}, u"%s"},                 // a number is no text
      {u"%d", {text}, u"%d"},               // a text is no number
      {u"%n %p %f %*d %c", {n1, n1}, u"%n %p %f %*d %c"},
      {u"%ls|%S|%ws|%hs", {text, text, text, text}, u"abc|abc|abc|abc"},
      {u"[%5s][%-5s][%.2s]", {text, text, text}, u"[  abc][abc  ][ab]"},
      {u"100%% %", {}, u"100% %"},
      {u"%04X", {n2}, u"FFFF"},
  };
  for (const auto& c : cases) {
    WCHAR out[64] = {};
    const size_t length = FormatTextArguments(c.format, c.arguments.data(), c.arguments.size(), out, 64);
    EXPECT_EQ(std::u16string(out), c.expected) << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
    EXPECT_EQ(length, c.expected.size());
  }
  // A huge width is cut to the buffer, which stays terminated.
  WCHAR out[16];
  EXPECT_EQ(FormatTextArguments(u"%1000000d", &n1, 1, out, 16), 15u);
  EXPECT_EQ(out[15], 0);
  EXPECT_EQ(FormatTextArguments(nullptr, nullptr, 0, out, 16), 0u);
}

}  // namespace
}  // namespace tqdx::test

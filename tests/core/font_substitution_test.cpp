// The entries of the TrueType substitution list and the table built from
// them, against the model printer's device fonts and default table.
#include "code64/common/store/font_substitution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/store/printer_font_lists.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"

namespace tqdx::test {
namespace {

// The model's first device font, a later one and an option font.
constexpr char16_t kFirstDevice[] = u"TQ Roman";
constexpr char16_t kSans[] = u"TQ Sans";
constexpr char16_t kScript[] = u"TQ Script";

// A face of 31 characters: as long as a LOGFONT face can be.
const std::u16string kLongestFace = u"Condensed Office Sans Display X";

std::u16string Blanks(size_t count) { return std::u16string(count, u' '); }

class FontSubstitutionTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Substitution Printer");
    if (HasFatalFailure()) return;
    ASSERT_EQ(LoadFontGroups(printer_, context_), 1);
    ASSERT_EQ(GetDeviceFontName(context_, 0), kFirstDevice);
  }
  void TearDown() override {
    standin::InjectAllocationFailure(-1);
    ModelPrinterTest::TearDown();
  }

  // The table as {face, device} pairs, read from its records.
  std::vector<std::pair<std::u16string, std::u16string>> Table() {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    int32_t count = 0;
    const uint8_t* records = GetContextFontList(context_, FontListKind::kSubstitution, &count);
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* record = records + static_cast<size_t>(i) * kSubstitutionPairBytes;
      pairs.emplace_back(Field(record), Field(record + kSubstitutionPairBytes / 2));
    }
    return pairs;
  }
  static std::u16string Field(const uint8_t* field) {
    std::u16string name;
    for (size_t i = 0; i < kSubstitutionNameChars; ++i) {
      const auto c = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
      if (c == 0) break;
      name += c;
    }
    return name;
  }
};

// The entry layout: the device font starts at character 34 whatever the
// face's length, and the parts read back as they went in.
TEST_F(FontSubstitutionTest, EntriesPutTheDeviceFontAtCharacter34) {
  struct Case {
    const char* what;
    std::u16string face;
    std::u16string device;
    std::u16string entry;
    std::u16string face_read;    // the face a record names
    std::u16string device_read;  // the device part
  };
  const std::u16string device32(32, u'D');
  const Case cases[] = {
      {"short face", u"Office Sans", kSans, u"Office Sans" + Blanks(20) + u" > TQ Sans", u"Office Sans", kSans},
      {"31 characters: no padding", kLongestFace, kScript, kLongestFace + u" > TQ Script", kLongestFace, kScript},
      {"longer face is cut", kLongestFace + u"YZ", kSans, kLongestFace + u" > TQ Sans", kLongestFace, kSans},
      {"32-character device font", u"A", device32, u"A" + Blanks(30) + u" > " + device32, u"A", device32},
      {"longer device font is cut", u"A", device32 + u"EE", u"A" + Blanks(30) + u" > " + device32, u"A", device32},
      {"no device font", u"Office Mono", u"", u"Office Mono" + Blanks(20) + u" > ", u"Office Mono", u""},
      {"face with its own inner blanks", u"Two  Words", kSans, u"Two  Words" + Blanks(21) + u" > TQ Sans",
       u"Two  Words", kSans},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string entry = ComposeSubstitutionEntry(c.face, c.device);
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(entry.substr(kSubstitutionDeviceOffset), c.device_read);
    EXPECT_EQ(SubstitutionEntryFacePart(entry).size(), kSubstitutionFacePartChars);
    EXPECT_EQ(SubstitutionEntryFace(entry), c.face_read);
    EXPECT_EQ(SubstitutionEntryDevice(entry), c.device_read);
  }
  // Texts shorter than an entry have no device part.
  EXPECT_EQ(SubstitutionEntryDevice(u"Office"), u"");
  EXPECT_EQ(SubstitutionEntryDevice(Blanks(34)), u"");
  EXPECT_EQ(SubstitutionEntryFace(u"Office  "), u"Office");
  EXPECT_EQ(SubstitutionEntryFacePart(u""), u"");
}

TEST_F(FontSubstitutionTest, ReplacingTheDeviceFontKeepsTheFacePart) {
  const std::u16string entry = ComposeSubstitutionEntry(kLongestFace, kSans);
  EXPECT_EQ(ReplaceSubstitutionEntryDevice(entry, kScript), kLongestFace + u" > TQ Script");
  EXPECT_EQ(ReplaceSubstitutionEntryDevice(ReplaceSubstitutionEntryDevice(entry, kScript), kSans), entry);
  // A text shorter than an entry still gets its device font at 34.
  EXPECT_EQ(ReplaceSubstitutionEntryDevice(u"Short", kSans), u"Short" + Blanks(29) + u"TQ Sans");
}

// Only faces that print with another font than the first device font get
// a pair; their records hold the face without its padding.
TEST_F(FontSubstitutionTest, TheTableHoldsOnlyFacesNotOnTheFirstDeviceFont) {
  const std::vector<std::u16string> entries = {
      ComposeSubstitutionEntry(u"Office Sans", kSans),
      ComposeSubstitutionEntry(u"Office Serif", kFirstDevice),
      ComposeSubstitutionEntry(kLongestFace, kScript),
      ComposeSubstitutionEntry(u"Arial", kFirstDevice),
  };
  EXPECT_EQ(CountSubstitutionPairs(entries, kFirstDevice), 2);
  ASSERT_TRUE(StoreSubstitutionEntries(context_, entries));
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(Table(), (Pairs{{u"Office Sans", kSans}, {kLongestFace, kScript}}));
  EXPECT_EQ(FindFontSubstitute(context_, kLongestFace.c_str()), kScript);
  EXPECT_EQ(FindFontSubstitute(context_, u"Office Serif"), kFirstDevice);
  EXPECT_EQ(FindFontSubstitute(context_, u"Office Mono"), kFirstDevice) << "no entry, no pair";

  // The records are two NUL-padded 32-character fields.
  int32_t count = 0;
  const uint8_t* records = GetContextFontList(context_, FontListKind::kSubstitution, &count);
  ASSERT_EQ(count, 2);
  std::vector<uint8_t> expected(kSubstitutionPairBytes, 0);
  for (size_t i = 0; i < 11; ++i) expected[2 * i] = static_cast<uint8_t>(u"Office Sans"[i]);
  for (size_t i = 0; i < 7; ++i) expected[64 + 2 * i] = static_cast<uint8_t>(kSans[i]);
  EXPECT_EQ(std::vector<uint8_t>(records, records + kSubstitutionPairBytes), expected);
}

// Every face on the first device font: the table is empty, not the
// model's default table (which pairs "Office Sans" with "TQ Sans").
TEST_F(FontSubstitutionTest, EveryFaceOnTheFirstDeviceFontGivesAnEmptyTable) {
  ASSERT_EQ(FindFontSubstitute(context_, u"Office Sans"), kSans) << "the default table is in place";
  const std::vector<std::u16string> entries = {
      ComposeSubstitutionEntry(u"Office Sans", kFirstDevice),
      ComposeSubstitutionEntry(u"Office Mono", kFirstDevice),
  };
  ASSERT_TRUE(StoreSubstitutionEntries(context_, entries));
  EXPECT_TRUE(Table().empty());
  EXPECT_EQ(FindFontSubstitute(context_, u"Office Sans"), kFirstDevice);
  // It is written as an empty table too.
  ASSERT_EQ(WriteFontTableGroup(printer_, context_, 0), 1);
  ASSERT_EQ(LoadFontTableGroup(printer_, context_), 1);
  EXPECT_TRUE(Table().empty());

  // No entries at all: the same.
  ASSERT_TRUE(StoreSubstitutionEntries(context_, std::vector<std::u16string>{}));
  EXPECT_TRUE(Table().empty());
}

TEST_F(FontSubstitutionTest, WithoutMemoryTheCurrentTableStays) {
  const std::vector<std::u16string> first = {ComposeSubstitutionEntry(u"Office Sans", kScript)};
  ASSERT_TRUE(StoreSubstitutionEntries(context_, first));
  const std::vector<std::u16string> all_first = {ComposeSubstitutionEntry(u"Office Sans", kFirstDevice)};
  for (const auto* entries : {&first, &all_first}) {
    standin::InjectAllocationFailure(0);
    EXPECT_FALSE(StoreSubstitutionEntries(context_, *entries));
    standin::InjectAllocationFailure(-1);
    using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(Table(), (Pairs{{u"Office Sans", kScript}})) << "neither replaced nor reloaded from the default";
  }
}

}  // namespace
}  // namespace tqdx::test

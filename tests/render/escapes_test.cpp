// Printer escapes on a live device: what each escape answers and writes,
// its refusal of short input and output buffers, bounded and terminated
// texts, the table of localised strings filled by position, and the
// pass-through bytes of a merged job. Every job stream is checked by the
// job-stream checker.
#include <cstring>

#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/gr64/escapes.h"
#include "code64/gr64/job_identity.h"
#include "platform/kernel/kernel.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Le16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }
Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

constexpr uint8_t kUntouched = 0xCC;

std::vector<ItemSetting> Plus(std::vector<ItemSetting> settings, std::initializer_list<ItemSetting> more) {
  settings.insert(settings.end(), more);
  return settings;
}

class EscapesTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
    ResetLocalizedStringTable();
    device_ = &Enable(A4Monochrome());
    ASSERT_NE(device_->so, nullptr);
  }
  void TearDown() override {
    ResetLocalizedStringTable();
    RenderTest::TearDown();
  }

  DriverContext* context() const { return device_->pdev->context; }

  // The escape with input and output exactly as large as given (heap
  // blocks, so a read or write past them is caught); a null input or output
  // is passed as none.
  static ULONG Escape(SURFOBJ* so, ULONG escape, const Bytes* in, Bytes* out) {
    return DrvEscape(so, escape, in != nullptr ? static_cast<ULONG>(in->size()) : 0,
                     in != nullptr ? const_cast<uint8_t*>(in->data()) : nullptr,
                     out != nullptr ? static_cast<ULONG>(out->size()) : 0, out != nullptr ? out->data() : nullptr);
  }
  ULONG Escape(ULONG escape, const Bytes* in, Bytes* out = nullptr) const {
    return Escape(device_->so, escape, in, out);
  }

  // The whole field of a text item.
  std::string Field(ItemNumber item) const {
    ItemDescriptor* descriptor = FindItem(context(), item);
    const uint8_t* field = GetItemFieldAddress(context(), descriptor);
    if (field == nullptr) return "<missing>";
    return std::string(reinterpret_cast<const char*>(field), FieldSizeOf(descriptor->size_type));
  }
  // The field as it must be after storing `text`: the text, then zeros.
  std::string Stored(ItemNumber item, const std::string& text) const {
    std::string expected = text;
    expected.resize(Field(item).size(), '\0');
    return expected;
  }

  TestDevice* device_ = nullptr;
};

TEST_F(EscapesTest, SupportQueryTellsWhatIsAnswered) {
  TestDevice& merged = Enable(Plus(A4Monochrome(), {{items::tdmJobclasp, 1}}));
  ASSERT_NE(merged.so, nullptr);
  struct Case {
    uint32_t asked;
    ULONG plain;
    ULONG in_merged_job;
  };
  const Case cases[] = {
      {8, 1, 1},     {17, 999, 999}, {19, 0, 1},    {20, 1, 1},    {42, 1, 1},  {111, 1, 1}, {118, 1, 1},
      {121, 1, 1},   {122, 1, 1},    {126, 1, 1},   {140, 1, 1},   {141, 1, 1}, {9, 0, 0},   {110, 0, 0},
      {127, 0, 0},   {139, 0, 0},    {142, 0, 0},   {0x10000 + 111, 1, 1},  // the number is 16-bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const Bytes asked = Le32(c.asked);
    EXPECT_EQ(Escape(kEscapeQuerySupport, &asked), c.plain);
    EXPECT_EQ(Escape(merged.so, kEscapeQuerySupport, &asked, nullptr), c.in_merged_job);
  }
  const Bytes one_byte = {17};
  SetLastError(0);
  EXPECT_EQ(Escape(kEscapeQuerySupport, &one_byte), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Escapes the query does not report answer nothing.
  for (ULONG unknown : {9u, 110u, 127u, 139u, 142u, 0xFFFFFFFFu}) EXPECT_EQ(Escape(unknown, &one_byte), 0u);
  SetLastError(0);
  EXPECT_EQ(Escape(nullptr, kEscapeQuerySupport, &one_byte, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(EscapesTest, CopyCountIsHeldBetweenOneAnd999) {
  struct Case {
    uint32_t count;
    uint32_t stored;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{998, 998}, Case{999, 999}, Case{1000, 999},
                        Case{0xFFFFFFFF, 999}, Case{0x80000000, 999}}) {
    SCOPED_TRACE(c.count);
    const Bytes in = Le32(c.count);
    Bytes out(4, kUntouched);
    EXPECT_EQ(Escape(kEscapeSetCopyCount, &in, &out), 1u);
    EXPECT_EQ(out, Le32(c.stored));
    EXPECT_EQ(device_->pdev->copies, c.stored);
    EXPECT_EQ(GetItemValue(context(), items::dmCopies), c.stored);
  }
  // Without a whole count there is nothing to set; a short output refuses
  // the escape before anything changes.
  const Bytes three = {5, 0, 0};
  EXPECT_EQ(Escape(kEscapeSetCopyCount, nullptr), kEscapeFailed);
  EXPECT_EQ(Escape(kEscapeSetCopyCount, &three), kEscapeFailed);
  const Bytes seven = Le32(7);
  Bytes short_out(3, kUntouched);
  SetLastError(0);
  EXPECT_EQ(Escape(kEscapeSetCopyCount, &seven, &short_out), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(short_out, Bytes(3, kUntouched));
  EXPECT_EQ(GetItemValue(context(), items::dmCopies), 999u);
  EXPECT_EQ(Escape(kEscapeSetCopyCount, &seven), 1u);  // no output is fine
  EXPECT_EQ(GetItemValue(context(), items::dmCopies), 7u);
}

// Every escape that answers into the output: the exact size takes the
// answer, one byte less is refused untouched, no output answers as stated.
TEST_F(EscapesTest, AnswersGoOnlyIntoOutputBuffersLargeEnough) {
  SetItemValue(context(), items::dmDefaultSource, 7);
  SetItemValue(context(), items::tdmPrnMethod, 2);
  SetItemValue(context(), items::tdmAPIUseFlag, 1);
  auto floats = [](std::initializer_list<float> values) {
    Bytes bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
  };
  struct Case {
    ULONG escape;
    Bytes answer;
    ULONG without_output;
  };
  const Case cases[] = {
      {kEscapeGetTechnology, Text(std::string_view("TQDX", 5)), 0},
      {kEscapeVersion, Text(std::string_view("TALBEN.LIB MASTER 1.28a", 24)), 0},
      {kEscapeOutputLibrary, Text(std::string_view("tqdxres.DLL", 12)), 0},
      {kEscapePrintableArea, floats({4760.0f, 6816.0f, 0.0f, 0.0f}), 0},
      {kEscapeDefaultSource, Le16(7), 1},
      {kEscapePrintMethod, Le16(2), 1},
      {kEscapeApiUse, Le16(1), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escape);
    Bytes exact(c.answer.size(), kUntouched);
    EXPECT_EQ(Escape(c.escape, nullptr, &exact), 1u);
    EXPECT_EQ(exact, c.answer);
    Bytes short_out(c.answer.size() - 1, kUntouched);
    SetLastError(0);
    EXPECT_EQ(Escape(c.escape, nullptr, &short_out), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(short_out, Bytes(short_out.size(), kUntouched));
    EXPECT_EQ(Escape(c.escape, nullptr, nullptr), c.without_output);
  }
}

TEST_F(EscapesTest, PrintableAreaOffsetsOnlyWhileAPageIsOpen) {
  auto offsets = [this] {
    Bytes out(16);
    EXPECT_EQ(Escape(kEscapePrintableArea, nullptr, &out), 1u);
    float values[4];
    std::memcpy(values, out.data(), sizeof(values));
    return std::make_pair(values[2], values[3]);
  };
  EXPECT_EQ(offsets(), std::make_pair(0.0f, 0.0f));
  ASSERT_TRUE(DrvStartDoc(device_->so, nullptr, 42));
  EXPECT_EQ(offsets(), std::make_pair(0.0f, 0.0f));
  ASSERT_TRUE(DrvStartPage(device_->so));
  EXPECT_EQ(offsets(), std::make_pair(100.0f, 100.0f));
  ASSERT_TRUE(DrvSendPage(device_->so));
  EXPECT_EQ(offsets(), std::make_pair(0.0f, 0.0f));
  ASSERT_TRUE(DrvEndDoc(device_->so, 0));
  const std::string stream = ReadJob(42);
  EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
}

// The job-identity texts: never more than the field holds less one byte,
// never read past the input, always zero-filled behind the text.
TEST_F(EscapesTest, IdentityTextsAreStoredBoundedAndTerminated) {
  ASSERT_TRUE(HasModelFeature(kFeatureLongJobPasswords)) << "the model keeps the long password items";
  struct Case {
    ULONG escape;
    ItemNumber item;
  };
  const Case cases[] = {
      {kEscapeUserCode, items::tdmUserCode},
      {kEscapeOwnerName, items::tdmOwnerName},
      {kEscapeJobPassword, items::wdmJOBPassword},
      {kEscapeUserId, items::tdmUserID},
      {kEscapeDocumentName, items::tdmDocumentName},
      {kEscapeTelNo, items::tdmTelNo},
      {kEscapeStoredPassword, items::wdmStoredPassword},
      {kEscapeAuthenticationUserName, items::wdmAuthenticationUserName},
      {kEscapeAuthenticationNetworkKey, items::wdmAuthenticationNetworkKey},
      {kEscapeAuthenticationPassword, items::wdmAuthenticationPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escape);
    const size_t size = Field(c.item).size();
    ASSERT_GT(size, 2u);
    // Longer than the field, terminated in the input: cut to size - 1.
    const std::string overlong(size + 10, 'x');
    Bytes in = Text(overlong);
    in.push_back(0);
    EXPECT_EQ(Escape(c.escape, &in), 1u);
    EXPECT_EQ(Field(c.item), Stored(c.item, std::string(size - 1, 'x')));
    // Two bytes without a zero: exactly those two, the rest cleared.
    const Bytes two = Text("AB");
    EXPECT_EQ(Escape(c.escape, &two), 1u);
    EXPECT_EQ(Field(c.item), Stored(c.item, "AB"));
    // The text ends at its zero even when more input follows.
    const Bytes inner = Text(std::string_view("cd\0ef", 5));
    EXPECT_EQ(Escape(c.escape, &inner), 1u);
    EXPECT_EQ(Field(c.item), Stored(c.item, "cd"));
    // No input: refused, the field keeps its text.
    const Bytes empty;
    SetLastError(0);
    EXPECT_EQ(Escape(c.escape, &empty), 0u);
    EXPECT_EQ(Escape(c.escape, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Field(c.item), Stored(c.item, "cd"));
  }
  // The short password items stay as they were with the long ones in use.
  EXPECT_EQ(Field(items::tdmJOBPassword), std::string(Field(items::tdmJOBPassword).size(), '\0'));
}

TEST_F(EscapesTest, DoubleByteCharactersAreKeptWholeOrDropped) {
  if (!standin::SetAnsiCodePage(932)) GTEST_SKIP() << "code page 932 is not served";
  struct Case {
    std::string text;
    std::string stored;  // the user code holds 8 bytes
  };
  const Case cases[] = {
      {"123456\x82\xA0", "123456\x82\xA0"},
      {"1234567\x82\xA0", "1234567"},  // the pair would take the last place
      {"12\x82", "12"},                // a lead byte at the end of the input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const Bytes in = Text(c.text);
    EXPECT_EQ(Escape(kEscapeUserCode, &in), 1u);
    EXPECT_EQ(Field(items::tdmUserCode), Stored(items::tdmUserCode, c.stored));
  }
  standin::SetAnsiCodePage(1252);
}

TEST_F(EscapesTest, TelephoneLineTakesTheDecimalValue) {
  struct Case {
    std::string text;
    size_t given;  // bytes of input handed over
    uint32_t line;
  };
  const Case cases[] = {{"7", 2, 7}, {" \t12x", 5, 12}, {"+3", 2, 3}, {"abc", 3, 0}, {"34", 1, 3}, {"-1", 2, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Bytes in(c.text.begin(), c.text.begin() + static_cast<ptrdiff_t>(c.given));
    EXPECT_EQ(Escape(kEscapeTelLine, &in), 1u);
    EXPECT_EQ(GetItemValue(context(), items::tdmTelLine), c.line);
  }
  // The value is held to 32 bits as the C library reads it.
  struct Value {
    const char* text;
    int32_t value;
  };
  for (const Value& v : {Value{"2147483647", INT32_MAX}, Value{"2147483648", INT32_MAX},
                         Value{"99999999999999999999", INT32_MAX}, Value{"-2147483648", INT32_MIN},
                         Value{"-99999999999999999999", INT32_MIN}, Value{"\n -12", -12}, Value{"- 5", 0}}) {
    SCOPED_TRACE(v.text);
    EXPECT_EQ(ParseDecimalText(v.text, std::strlen(v.text)), v.value);
  }
}

TEST_F(EscapesTest, SettingsIniPathIsTakenWholeOrNotAtAll) {
  auto wide = [](const std::u16string& text, size_t extra_bytes = 2) {
    Bytes bytes(text.size() * 2 + extra_bytes, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
  };
  const std::u16string path = u"C:\\Settings\\mine.ini";
  const Bytes in = wide(path);
  EXPECT_EQ(Escape(kEscapeSettingsIniPath, &in), 1u);
  EXPECT_EQ(std::u16string(GetSettingsIniPath(context())), path);

  // 259 characters fit; 260 do not, and the path stays as it was.
  const std::u16string longest = u"C:\\" + std::u16string(252, u'a') + u".ini";
  ASSERT_EQ(longest.size(), 259u);
  const Bytes fits = wide(longest);
  EXPECT_EQ(Escape(kEscapeSettingsIniPath, &fits), 1u);
  EXPECT_EQ(std::u16string(GetSettingsIniPath(context())), longest);
  const Bytes too_long = wide(longest + u"x");
  SetLastError(0);
  EXPECT_EQ(Escape(kEscapeSettingsIniPath, &too_long), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(std::u16string(GetSettingsIniPath(context())), longest);

  // Without its zero the path ends with the input; an odd last byte is no
  // character.
  const Bytes unterminated = wide(u"D:\\x.ini", 1);
  EXPECT_EQ(Escape(kEscapeSettingsIniPath, &unterminated), 1u);
  EXPECT_EQ(std::u16string(GetSettingsIniPath(context())), u"D:\\x.ini");
}

TEST_F(EscapesTest, LocalizedStringsAreCopiedByPosition) {
  // The sender's table: its own keys, which are not compared, and one text
  // that fills its whole field without a zero. It starts at an odd address.
  auto table = [](size_t entries, const std::vector<std::u16string>& texts) {
    Bytes bytes(1 + entries * kLocalizedStringEntryBytes, 0);
    for (size_t i = 0; i < entries; ++i) {
      uint8_t* entry = bytes.data() + 1 + i * kLocalizedStringEntryBytes;
      const uint16_t key = i < texts.size() ? static_cast<uint16_t>(500 + i) : 0;
      std::memcpy(entry, &key, 2);
      if (i < texts.size()) std::memcpy(entry + 4, texts[i].data(), std::min<size_t>(texts[i].size(), 261) * 2);
    }
    return bytes;
  };
  auto text = [](uint16_t key) {
    WCHAR buffer[kLocalizedStringTextChars + 8];
    EXPECT_TRUE(CopyLocalizedText(key, buffer, std::size(buffer)));
    return std::u16string(buffer);
  };
  const std::u16string full(261, u'f');
  Bytes sent = table(4, {u"Confidential", full, u"Draft"});
  const ULONG size = static_cast<ULONG>(sent.size() - 1);
  EXPECT_EQ(DrvEscape(device_->so, kEscapeLocalizedStrings, size, sent.data() + 1, 0, nullptr), 1u);
  EXPECT_EQ(text(731), u"Confidential");
  EXPECT_EQ(text(733), full.substr(0, 260));
  EXPECT_EQ(text(735), u"Draft");
  UINT id = 0;
  EXPECT_TRUE(FindLocalizedString(733, &id));
  EXPECT_EQ(id, 15001u);
  EXPECT_FALSE(FindLocalizedString(500, &id));
  EXPECT_FALSE(FindLocalizedString(0, &id));

  // Fewer entries than the table holds: refused, nothing changes; without
  // input nothing changes either.
  Bytes two = table(2, {u"one", u"two"});
  SetLastError(0);
  EXPECT_EQ(DrvEscape(device_->so, kEscapeLocalizedStrings, static_cast<ULONG>(two.size() - 1), two.data() + 1, 0,
                      nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Escape(kEscapeLocalizedStrings, nullptr), 1u);
  EXPECT_EQ(text(731), u"Confidential");
  // Exactly three entries, no end entry, suffice; a shorter text clears
  // the rest of a longer one.
  Bytes three = table(3, {u"A", u"B", u"C"});
  EXPECT_EQ(DrvEscape(device_->so, kEscapeLocalizedStrings, static_cast<ULONG>(three.size() - 1), three.data() + 1,
                      0, nullptr),
            1u);
  EXPECT_EQ(text(731) + text(733) + text(735), u"ABC");
}

TEST_F(EscapesTest, PassThroughGoesIntoAMergedJobOnly) {
  const std::string command = "@PJL COMMENT PASS THROUGH\r\n";
  Bytes in = Le16(static_cast<uint16_t>(command.size()));
  in.insert(in.end(), command.begin(), command.end());
  struct Case {
    const char* name;
    std::vector<ItemSetting> settings;
    bool merge;
  };
  const Case cases[] = {{"merged job", Plus(A4Monochrome(), {{items::tdmJobclasp, 1}}), true},
                        {"ordinary job", A4Monochrome(), false}};
  DWORD job = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice& d = Enable(c.settings);
    ASSERT_NE(d.so, nullptr);
    ASSERT_TRUE(DrvStartDoc(d.so, nullptr, ++job));
    ASSERT_TRUE(PrintPages(d.so, 1));
    ASSERT_TRUE(DrvStartPage(d.so));
    EXPECT_EQ(Escape(d.so, kEscapePassThrough, &in, nullptr), command.size());
    ASSERT_TRUE(DrvSendPage(d.so));
    ASSERT_TRUE(DrvEndDoc(d.so, 0));
    const std::string stream = ReadJob(job);
    EXPECT_EQ(stream.find(command) != std::string::npos, c.merge);
    const auto result = CheckJob(stream, c.merge);
    EXPECT_TRUE(result.valid()) << Errors(result);
    EXPECT_EQ(result.summary.unframed_bytes, c.merge ? command.size() : 0u);
  }
  // A count beyond the bytes given is refused and nothing is written.
  TestDevice& d = Enable(Plus(A4Monochrome(), {{items::tdmJobclasp, 1}}));
  ASSERT_TRUE(DrvStartDoc(d.so, nullptr, 80));
  Bytes overstated = Le16(static_cast<uint16_t>(command.size() + 1));
  overstated.insert(overstated.end(), command.begin(), command.end());
  const Bytes one = {1};
  SetLastError(0);
  EXPECT_EQ(Escape(d.so, kEscapePassThrough, &overstated, nullptr), 0u);
  EXPECT_EQ(Escape(d.so, kEscapePassThrough, &one, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(DrvEndDoc(d.so, 0));
  EXPECT_EQ(ReadJob(80).find("PASS THROUGH"), std::string::npos);
}

TEST_F(EscapesTest, FailedPassThroughLatchesTheWriteFailure) {
  SetWriteLimit(40);
  TestDevice& d = Enable(Plus(A4Monochrome(), {{items::tdmJobclasp, 1}}));
  ASSERT_TRUE(DrvStartDoc(d.so, nullptr, 90));
  const std::string command(64, 'p');
  Bytes in = Le16(static_cast<uint16_t>(command.size()));
  in.insert(in.end(), command.begin(), command.end());
  EXPECT_EQ(Escape(d.so, kEscapePassThrough, &in, nullptr), kEscapeFailed);
  EXPECT_TRUE(HasWriteFailed(d.pdev));
  EXPECT_NE(d.pdev->flags & kPdevWriteFailed, 0u);
  EXPECT_FALSE(DrvStartPage(d.so));
  EXPECT_EQ(Escape(d.so, kEscapePassThrough, &in, nullptr), kEscapeFailed);
  EXPECT_TRUE(DrvEndDoc(d.so, 0));
}

}  // namespace
}  // namespace tqdx::test

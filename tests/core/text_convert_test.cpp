// Fixed-point numbers as the pages show them: decimals from the scale, the
// decimal comma of the language, the sign of negative values and the
// caller's capacity; whole numbers in decimal; the code-page conversions of
// the ini readers and writers.
#include "code64/common/core/text_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "item_numbers.h"
#include "model_context.h"

namespace {

class FormatFixedPointTest : public tqdx::test::BlankDevmodeContextTest {
 protected:
  std::u16string Format(int32_t scale, int32_t value, size_t capacity = 64) {
    std::vector<WCHAR> buffer(capacity + 1, u'#');
    FormatFixedPoint(buffer.data(), capacity, scale, value, context_);
    EXPECT_EQ(buffer[capacity], u'#') << "written beyond the capacity";
    return std::u16string(buffer.data());
  }
};

TEST_F(FormatFixedPointTest, DecimalsFollowTheScaleInBothLanguages) {
  struct Case {
    int32_t scale;
    int32_t value;
    const char16_t* point;
    const char16_t* comma;
  };
  const Case cases[] = {
      {10, 2970, u"297.0", u"297,0"},
      {100, 827, u"8.27", u"8,27"},
      {100, 5, u"0.05", u"0,05"},
      {10000, 123456, u"12.3456", u"12,3456"},
      {1000, 1, u"0.001", u"0,001"},
      {1, 42, u"42", u"42"},
      {0, 42, u"42", u"42"},
      {100000, 123456, u"123456", u"123456"},  // more than four decimals: the whole value
      {10, 0, u"0.0", u"0,0"},
      {10, 2147483647, u"214748364.7", u"214748364,7"},
  };
  for (uint8_t language : {uint8_t{1}, uint8_t{2}}) {
    SetItemValue(context_, items::tdmLanguageID, language);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "language " << int(language) << ", scale " << c.scale << ", value "
                                      << c.value);
      EXPECT_EQ(Format(c.scale, c.value), language == 2 ? c.comma : c.point);
    }
  }
}

TEST_F(FormatFixedPointTest, NegativeValuesAreSignAndMagnitudeWithOrWithoutASignedItem) {
  struct Case {
    int32_t scale;
    int32_t value;
    const char16_t* text;
  };
  const Case cases[] = {
      {10, -25, u"-2.5"},
      {10, -5, u"-0.5"},  // the magnitude, never a wrapped unsigned remainder
      {100, -5, u"-0.05"},
      {1, -42, u"-42"},
      {10, -2147483647 - 1, u"-214748364.8"},
  };
  DialogItem signed_edit{};
  signed_edit.descriptor = FindItem(context_, items::tdmCutPosAdjst);
  ASSERT_NE(signed_edit.descriptor, nullptr);
  for (bool remembered : {false, true}) {
    if (remembered) NoteSignedInputItem(context_, &signed_edit);
    else ClearSignedInputItem(context_);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (remembered ? "signed item, " : "no signed item, ") << c.value);
      EXPECT_EQ(Format(c.scale, c.value), c.text);
    }
  }
  SetItemValue(context_, items::tdmLanguageID, 2);
  EXPECT_EQ(Format(10, -25), u"-2,5");
}

TEST_F(FormatFixedPointTest, TheTextIsCutToTheCapacityAndAlwaysTerminated) {
  EXPECT_EQ(Format(100, 123456, 5), u"1234");
  EXPECT_EQ(Format(10, -25, 3), u"-2");
  EXPECT_EQ(Format(10, 2970, 1), u"");
  WCHAR untouched = u'#';
  FormatFixedPoint(&untouched, 0, 10, 2970, context_);
  EXPECT_EQ(untouched, u'#');
  FormatFixedPoint(nullptr, 16, 10, 2970, context_);
  // Without a context the point stays.
  WCHAR buffer[16];
  FormatFixedPoint(buffer, 16, 100, 827, nullptr);
  EXPECT_EQ(std::u16string(buffer), u"8.27");
}

// Whole numbers as the inis and keys store them: no sign but "-", no
// padding, the whole 64-bit range.
TEST(DecimalTextTest, WholeNumbersInTheirDigits) {
  EXPECT_EQ(DecimalText(0), u"0");
  EXPECT_EQ(DecimalText(334), u"334");
  EXPECT_EQ(DecimalText(-5), u"-5");
  EXPECT_EQ(DecimalText(4294967295LL), u"4294967295");
  EXPECT_EQ(DecimalText(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(DecimalText(INT64_MAX), u"9223372036854775807");
}

// The conversions the ini readers and writers share, in both ANSI code pages
// and UTF-8: each text converts both ways, and whether the ANSI code page
// holds a text decides whether a file may stay 8-bit.
TEST(CodePageConversionTest, TextsConvertBothWaysAndFitTheirCodePage) {
  struct Case {
    UINT ansi;        // the ANSI code page in force
    UINT code_page;   // the code page converted with
    std::string bytes;
    std::u16string wide;
    bool fits_ansi;   // whether the ANSI code page holds `wide`
  };
  const Case cases[] = {
      {1252, CP_ACP, "", u"", true},
      {1252, CP_ACP, "Key=1\r\n", u"Key=1\r\n", true},
      {1252, CP_ACP, "Caf\xE9", u"Caf\u00e9", true},
      {1252, CP_ACP, "\x80 5", u"\u20ac 5", true},
      {1252, CP_UTF8, "Caf\xC3\xA9", u"Caf\u00e9", true},
      {1252, CP_UTF8, "\xE2\x9C\x93", u"\u2713", false},
      {1252, CP_UTF8, "\xE3\x81\x82", u"\u3042", false},
      {932, CP_ACP, "\x82\xA0=1", u"\u3042=1", true},
      {932, CP_UTF8, "\xC3\xA9", u"\u00e9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ANSI " << c.ansi << ", code page " << c.code_page << ", bytes \"" << c.bytes
                                    << "\"");
    if (!standin::SetAnsiCodePage(c.ansi)) continue;  // 932 needs the host's converter
    EXPECT_EQ(CodePageToWide(c.code_page, c.bytes), c.wide);
    EXPECT_EQ(WideToCodePage(c.code_page, c.wide), c.bytes);
    EXPECT_EQ(FitsAnsiCodePage(c.wide), c.fits_ansi);
  }
  standin::SetAnsiCodePage(1252);
}

// What the ANSI code page lacks is written as "?", which reads back as
// another text; bytes no converter takes still read, one character each.
TEST(CodePageConversionTest, LostCharactersAndRefusedBytes) {
  ASSERT_TRUE(standin::SetAnsiCodePage(1252));
  EXPECT_EQ(WideToCodePage(CP_ACP, u"A\u2713\u00e9"), "A?\xE9");
  EXPECT_FALSE(FitsAnsiCodePage(u"A\u2713"));
  constexpr UINT kUnknownCodePage = 12345;
  EXPECT_EQ(CodePageToWide(kUnknownCodePage, "A\xE9\x80"), u"A\u00e9\u0080");
  EXPECT_EQ(CodePageToWide(kUnknownCodePage, "Key"), u"Key");
  EXPECT_EQ(WideToCodePage(kUnknownCodePage, u"\u00e9"), "");
}

// Names compare without the case of their ASCII letters only: other
// letters, digits and signs must match as they are.
TEST(AsciiNoCaseTest, OnlyAsciiLettersFold) {
  struct Case {
    std::u16string_view text;
    std::u16string_view other;
    bool equal;
    bool starts;  // `text` begins with `other`
  };
  const Case cases[] = {
      {u"Settings.INI", u"settings.ini", true, true},
      {u"%SystemRoot%\\x", u"%SYSTEMROOT%", false, true},
      {u"Caf\u00e9", u"CAF\u00c9", false, false},
      {u"[", u"{", false, false},  // 0x5B and 0x7B differ by the case bit but are no letters
      {u"ab", u"abc", false, false},
      {u"", u"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(EqualsAsciiNoCase(c.text, c.other), c.equal);
    EXPECT_EQ(StartsWithAsciiNoCase(c.text, c.other), c.starts);
  }
  EXPECT_EQ(AsciiUpper(u'z'), u'Z');
  EXPECT_EQ(AsciiUpper(u'\u00e9'), u'\u00e9');
}

}  // namespace

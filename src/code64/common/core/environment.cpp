#include "code64/common/core/environment.h"

#include "platform/win32.h"

namespace {

// Character-set numbers of GDI.
constexpr int kAnsiCharset = 0;
constexpr int kShiftJisCharset = 128;
constexpr int kHangulCharset = 129;
constexpr int kJohabCharset = 130;
constexpr int kGb2312Charset = 134;
constexpr int kChineseBig5Charset = 136;
constexpr int kGreekCharset = 161;
constexpr int kTurkishCharset = 162;
constexpr int kVietnameseCharset = 163;
constexpr int kHebrewCharset = 177;
constexpr int kArabicCharset = 178;
constexpr int kBalticCharset = 186;
constexpr int kRussianCharset = 204;
constexpr int kThaiCharset = 222;
constexpr int kEastEuropeCharset = 238;

struct CodePageCharset {
  UINT code_page;
  int charset;
};

// The character set that GDI's TranslateCharsetInfo (TCI_SRCCODEPAGE)
// reports for each Windows ANSI code page.
constexpr CodePageCharset kCodePageCharsets[] = {
    {1252, kAnsiCharset},       {932, kShiftJisCharset},   {949, kHangulCharset},
    {1361, kJohabCharset},      {936, kGb2312Charset},     {950, kChineseBig5Charset},
    {1253, kGreekCharset},      {1254, kTurkishCharset},   {1258, kVietnameseCharset},
    {1255, kHebrewCharset},     {1256, kArabicCharset},    {1257, kBalticCharset},
    {1251, kRussianCharset},    {874, kThaiCharset},       {1250, kEastEuropeCharset},
};

struct CharsetCode {
  int charset;
  int32_t code;
};

constexpr CharsetCode kCharsetCodes[] = {
    {kShiftJisCharset, 1},  {kAnsiCharset, 2},         {kEastEuropeCharset, 3}, {kGreekCharset, 4},
    {kRussianCharset, 5},   {kTurkishCharset, 6},      {kBalticCharset, 7},     {kGb2312Charset, 8},
    {kChineseBig5Charset, 9}, {kHebrewCharset, 10},    {kArabicCharset, 11},    {kThaiCharset, 12},
    {kJohabCharset, 13},    {kHangulCharset, 13},
};

// The character set of a code page, or -1 when none is known.
int CharsetOfCodePage(UINT code_page) {
  for (const CodePageCharset& row : kCodePageCharsets) {
    if (row.code_page == code_page) return row.charset;
  }
  return -1;
}

}  // namespace

int32_t GetAnsiCharsetCode() {
  int charset = CharsetOfCodePage(GetACP());
  if (charset < 0) return 0;
  for (const CharsetCode& row : kCharsetCodes) {
    if (row.charset == charset) return row.code;
  }
  return 0;
}

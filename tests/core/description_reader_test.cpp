#include "code64/common/model/description_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "machine_root_fixture.h"
#include "test_printer.h"

namespace {

class DescriptionReaderTest : public tqdx::test::MachineRootTest {
 protected:
  // Every statement of `text` as "code|keyword|option|second|value;" up to
  // the end of the file ("1;").
  static std::string ReadAll(const std::string& text) {
    DescriptionReader reader;
    OpenDescriptionReaderOnBytes(&reader, text.data(), static_cast<uint32_t>(text.size()));
    StatementTokens* tokens = AllocateStatementTokens();
    EXPECT_NE(tokens, nullptr);
    std::string out;
    for (int guard = 0; guard < 100; ++guard) {
      const int code = ReadStatement(tokens, &reader);
      out += std::to_string(code);
      if (code == kReadOk) {
        out += std::string("|") + tokens->keyword.text + "|" + tokens->option.text + "|" + tokens->second_word.text +
               "|" + tokens->value.text;
      }
      out += ";";
      if (code != kReadOk && code != kReadBadStatement) break;
    }
    FreeStatementTokens(tokens);
    return out;
  }

  static void WriteFile(const std::u16string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty()) {
      ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    CloseHandle(file);
  }
};

struct LexCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST_F(DescriptionReaderTest, StatementsSplitIntoTokens) {
  const LexCase cases[] = {
      {"keyword option value", "*OpenUI *PaperSize: PickOne\n", "0|OpenUI|*PaperSize||PickOne;1;"},
      {"bare keyword", "*CloseUI\n", "0|CloseUI|||;1;"},
      {"second word and blanks", "*PageValue  A4\tLetter  :   x y\n", "0|PageValue|A4|Letter|x y;1;"},
      {"empty value", "*A:\n", "0|A|||;1;"},
      {"comment and skipped lines", "*% note\n# hash\n *Blank: 1\n%pct\ntext\n*C: 3\n", "0|C|||3;1;"},
      {"LF endings", "*A: 1\n*B: 2\n", "0|A|||1;0|B|||2;1;"},
      {"CR endings", "*A: 1\r*B: 2\r", "0|A|||1;0|B|||2;1;"},
      {"CRLF endings", "*A: 1\r\n*B: 2\r\n", "0|A|||1;0|B|||2;1;"},
      {"last line without end", "*A: 1\n*B: 2", "0|A|||1;1;"},
      {"brace continues value", "*CommandGroup: JobStart {\n Type : GroupType\n}\n*N: 1\n",
       "0|CommandGroup|||JobStart {\n Type : GroupType\n};0|N|||1;1;"},
      {"quotes continue value", "*S: \"a\r\nb\"\n", "0|S|||\"a\r\nb\";1;"},
      {"parenthesis continues value", "*J: (a ==\n 1)\n", "0|J|||(a ==\n 1);1;"},
      {"escape keeps its character", "*S: \"a%(b%\"c\"\n", "0|S|||\"a%(b%\"c\";1;"},
      {"hexadecimal text kept raw", "*S: \"<1B45>x\"\n", "0|S|||\"<1B45>x\";1;"},
      {"parenthesis inside quotes", "*S: \"a(b\"\n*N: 1\n", "3;0|N|||1;1;"},
      {"escape before line end", "*S: \"a%\n\"\n", "3;1;"},
      {"closing parenthesis unopened", "*X: a)\n*N: 1\n", "3;0|N|||1;1;"},
      {"closing brace unopened", "*X: }\n", "3;1;"},
      {"brace inside parentheses", "*X: ({)\n", "3;1;"},
      {"brace inside quotes", "*X: \"{\"\n*N: 1\n", "3;0|N|||1;1;"},
      {"slash in option", "*OpenUI *Key/Trans: PickOne\n", "3;1;"},
      {"no colon after two words", "*Foo bar baz qux\n", "3;1;"},
      {"word then line end", "*Foo bar\n", "3;1;"},
      {"no keyword", "*#x: 1\n", "3;1;"},
      {"asterisk at end", "*", "1;"},
      {"open brace to end of file", "*X: {\n*N: 1\n", "1;"},
  };
  for (const LexCase& c : cases) {
    EXPECT_EQ(ReadAll(c.text), c.expected) << c.name;
  }
}

TEST_F(DescriptionReaderTest, DoubleByteTrailIsNotExamined) {
  // 0x82 leads a double-byte character under code page 932: its trail bytes
  // "{" and "%" neither open a brace nor escape; under 1252 they do.
  const std::string brace = "*S: \x82{\n*N: 1\n";
  const std::string escape = "*S: \"\x82%\"\n*N: 1\n";
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  EXPECT_EQ(ReadAll(brace), "0|S|||\x82{;0|N|||1;1;");
  EXPECT_EQ(ReadAll(escape), "0|S|||\"\x82%\";0|N|||1;1;");
  ASSERT_TRUE(standin::SetAnsiCodePage(1252));
  EXPECT_EQ(ReadAll(brace), "1;");
  EXPECT_EQ(ReadAll(escape), "1;");  // the escaped quote leaves the string open
}

TEST_F(DescriptionReaderTest, LongTokensGrowUpToTheCap) {
  const std::string big(300000, 'v');
  EXPECT_EQ(ReadAll("*A: " + big + "\n*N: 1\n"), "0|A|||" + big + ";0|N|||1;1;");
  // One character past the cap refuses the statement; the reader resumes
  // after the offending character, skips the rest of that line and goes on.
  const std::string too_long(kTokenMaxLength + 1, 'k');
  EXPECT_EQ(ReadAll("*" + too_long + ": 1\n*N: 1\n"), "3;0|N|||1;1;");
  EXPECT_EQ(ReadAll("*A: " + too_long + "\n*N: 1\n"), "3;0|N|||1;1;");
}

TEST_F(DescriptionReaderTest, KeywordTableHasItsRowsInOrder) {
  const char* names[] = {"FileVersion", "OpenUI",        "CloseUI",      "NumericValue", "StringValue",
                         "PageValue",   "PageMMValue",   "SlotPaper",    "OptionCommand", "CommandGroup",
                         "DeviceFonts", "FontCartridge", "TTFS",         "CommandString", "Judge",
                         "Item",        "Action",        "Transact",     "AlertAction",  "Alert",
                         "Exclusive",   "UIResDLLName",  "ExcDepDLLName"};
  ASSERT_EQ(std::size(names), static_cast<size_t>(kKeywordTableRows));
  for (int i = 0; i < kKeywordTableRows; ++i) {
    EXPECT_STREQ(KeywordTable[i].keyword, names[i]);
    EXPECT_NE(KeywordTable[i].handler, nullptr);
  }
  EXPECT_EQ(KeywordTable[kKeywordTableRows].keyword, nullptr);
  EXPECT_EQ(KeywordTable[kKeywordTableRows].handler, nullptr);
}

TEST_F(DescriptionReaderTest, DispatchFindsEachRowAndKeepsTheHint) {
  ParseState* state = AllocateParseState();
  StatementTokens* tokens = AllocateStatementTokens();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(tokens, nullptr);
  auto dispatch = [&](const char* keyword) {
    std::strcpy(tokens->keyword.text, keyword);
    return DispatchKeyword(state, tokens);
  };
  // Walk the rows backwards so that the hint never points at the row sought,
  // then repeat each keyword so the hinted row answers.
  for (int i = kKeywordTableRows - 1; i >= 0; --i) {
    // The statements are empty: each handler accepts or refuses it, and the
    // row found is remembered (CloseUI ends the UI block and clears it).
    const std::string keyword = KeywordTable[i].keyword;
    const int hint = keyword == "CloseUI" ? 0 : i + 1;
    for (int repeat = 0; repeat < 2; ++repeat) {
      const int result = dispatch(KeywordTable[i].keyword);
      EXPECT_TRUE(result == kReadOk || result == kReadBadStatement) << keyword;
      EXPECT_EQ(state->keyword_hint, hint) << keyword;
    }
  }
  // Prefixes and case do not match; an unknown keyword clears the hint.
  for (const char* unknown : {"Alerts", "alert", "Aler", "Default", ""}) {
    state->keyword_hint = 20;
    EXPECT_EQ(dispatch(unknown), kReadBadStatement);
    EXPECT_EQ(state->keyword_hint, 0) << unknown;
  }
  // A hint out of range is ignored.
  state->keyword_hint = 1000;
  dispatch("TTFS");
  EXPECT_EQ(state->keyword_hint, 13);
  FreeStatementTokens(tokens);
  FreeParseState(state);
}

TEST_F(DescriptionReaderTest, ParseGivesATreeAtTheEndOfTheFile) {
  const long live = standin::LiveHeapBlocks();
  const std::string text = "*% only comments\n*FileVersion: \"1.0\"\n*Unknown: x\n*Bad\n*Last: 1";
  ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->header, nullptr);
  EXPECT_EQ(state->current_ui_key, nullptr);
  EXPECT_EQ(state->keyword_hint, 0);  // the unknown keyword cleared it
  FreeParseState(state);
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
}

TEST_F(DescriptionReaderTest, ParseFailsWhenMemoryRunsOut) {
  const long live = standin::LiveHeapBlocks();
  const std::string text = "*A: " + std::string(5000, 'x') + "\n";
  // Five blocks of the tokens and two of the parse state come first, then
  // the value's growth.
  for (int successes = 0; successes <= 7; ++successes) {
    standin::InjectAllocationFailure(successes);
    EXPECT_EQ(ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size())), nullptr) << successes;
    standin::InjectAllocationFailure(-1);
    EXPECT_EQ(standin::LiveHeapBlocks(), live);
  }
  ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_NE(state, nullptr);
  FreeParseState(state);
}

TEST_F(DescriptionReaderTest, ParseFileNeedsAReadableNonEmptyFile) {
  EXPECT_EQ(ParseDescriptionFile(u"C:\\missing.tdd"), nullptr);
  EXPECT_EQ(ParseDescriptionFile(nullptr), nullptr);
  WriteFile(u"C:\\empty.tdd", "");
  EXPECT_EQ(ParseDescriptionFile(u"C:\\empty.tdd"), nullptr);
  WriteFile(u"C:\\comments.tdd", "*% a\r\n*% b\r\n");
  ParseState* state = ParseDescriptionFile(u"C:\\comments.tdd");
  EXPECT_NE(state, nullptr);
  FreeParseState(state);
}

TEST_F(DescriptionReaderTest, FileVersionIsTheFirstRawValue) {
  WCHAR version[16];
  auto read = [&](const std::string& text) {
    std::memset(version, 0, sizeof(version));
    version[0] = u'?';
    WriteFile(u"C:\\model.tdd", text);
    EXPECT_EQ(ReadDescriptionFileVersion(u"C:\\model.tdd", version), 1);
    return std::u16string(version);
  };
  EXPECT_EQ(read("*% x\n*Other: 1\n*FileVersion: \"2.10\"\n*FileVersion: \"9\"\n"), u"\"2.10\"");
  EXPECT_EQ(read("*FileVersion: 12345678901234567890\n"), u"12345678901234");
  EXPECT_EQ(read("*Other: 1\n"), u"?");
  EXPECT_EQ(read("*FileVersion: \"2.10\""), u"?");  // no line end: not a statement
  version[0] = u'?';
  EXPECT_EQ(ReadDescriptionFileVersion(u"C:\\missing.tdd", version), 1);
  EXPECT_EQ(version[0], u'?');
}

TEST_F(DescriptionReaderTest, DescriptionIsTheInstalledDriversDataFile) {
  HANDLE printer = tqdx::test::InstallTestPrinter(u"Office");
  ASSERT_NE(printer, nullptr);
  LPWSTR path = GetDescriptionFilePath(printer);
  ASSERT_NE(path, nullptr);
  const std::u16string text(path);
  EXPECT_GE(GlobalSize(path), (text.size() + 1) * sizeof(WCHAR));
  EXPECT_EQ(text.substr(text.size() - std::u16string(u"\\TQDX4500.TDD").size()), u"\\TQDX4500.TDD");
  WriteFile(text, "*FileVersion: 4.5\r\n");
  WCHAR version[16] = {};
  ReadDescriptionFileVersion(path, version);
  EXPECT_EQ(std::u16string(version), u"4.5");
  GlobalFree(path);

  standin::InjectAllocationFailure(0);
  EXPECT_EQ(GetDescriptionFilePath(printer), nullptr);
  standin::InjectAllocationFailure(-1);
  ClosePrinter(printer);
  EXPECT_EQ(GetDescriptionFilePath(nullptr), nullptr);
}

TEST_F(DescriptionReaderTest, ValueSyntaxReadsWordsNumbersAndQuotedText) {
  StatementTokens* tokens = AllocateStatementTokens();
  ASSERT_NE(tokens, nullptr);
  TokenBuffer* value = &tokens->value;
  auto set = [&](const char* text) {
    std::strcpy(value->text, text);
    value->length = 0;
  };
  char* word = nullptr;
  set("  *PickPage|TypeUnknown");
  EXPECT_EQ(ReadTokenWord(value, &word), '|');
  EXPECT_STREQ(word, "PickPage");
  EXPECT_EQ(ReadTokenWord(value, &word), 0);
  EXPECT_STREQ(word, "TypeUnknown");
  EXPECT_EQ(ReadTokenWord(value, &word), 0);
  EXPECT_STREQ(word, "");

  int32_t number = 7;
  set(" \n-42 17x");
  EXPECT_EQ(ReadTokenInteger(value, &number), ' ');
  EXPECT_EQ(number, -42);
  EXPECT_EQ(ReadTokenInteger(value, &number), 'x');
  EXPECT_EQ(number, 17);
  EXPECT_EQ(ReadTokenInteger(value, &number), 'x');  // no digits
  EXPECT_EQ(number, 0);
  EXPECT_FALSE(SkipPastChar(value, '"'));
  EXPECT_EQ(ReadTokenInteger(value, &number), 0);
  set("99999999999");  // wraps, never overflows
  ReadTokenInteger(value, &number);

  char* text = nullptr;
  uint32_t size = 0;
  set("x \"A%\"<1b 4 5Z>\r\nB%<\" tail");
  EXPECT_EQ(DecodeQuotedString(value, &text, &size), ' ');
  EXPECT_EQ(std::string(text, size), std::string("A\"\x1b\x45" "B<", 6) + '\0');
  set("\"\" x");
  EXPECT_EQ(DecodeQuotedString(value, &text, &size), ' ');
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(size, 0u);
  set("\"open%");
  EXPECT_EQ(DecodeQuotedString(value, &text, &size), 0);
  EXPECT_STREQ(text, "open");
  EXPECT_EQ(value->text[value->length], '\0');

  set("{\"Font\" \"Sub\"}");
  char* ansi = DecodedAnsiCopy(value);
  LPWSTR wide = DecodedWideCopy(value);
  EXPECT_STREQ(ansi, "Font");
  EXPECT_EQ(std::u16string(wide), u"Sub");
  HeapFree(GetProcessHeap(), 0, ansi);
  HeapFree(GetProcessHeap(), 0, wide);
  FreeStatementTokens(tokens);
}

TEST_F(DescriptionReaderTest, SmallHelpersRefuseWhatDoesNotFit) {
  char type_word[16];
  EXPECT_TRUE(CopyBoundedWord("FifteenCharsLon", type_word, sizeof(type_word)));
  EXPECT_STREQ(type_word, "FifteenCharsLon");
  EXPECT_FALSE(CopyBoundedWord("SixteenCharsLong", type_word, sizeof(type_word)));
  EXPECT_STREQ(type_word, "");

  EXPECT_EQ(FindNameValue(kTruthNames, "True"), 1);
  EXPECT_EQ(FindNameValue(kTruthNames, "False"), 0);
  EXPECT_EQ(FindNameValue(kTruthNames, "true"), 0);
  EXPECT_EQ(IsDecimalString(""), 1);
  EXPECT_EQ(IsDecimalString("0123"), 1);
  EXPECT_EQ(IsDecimalString("12a"), 0);
  EXPECT_EQ(IsAlphanumericString("aZ09"), 1);
  EXPECT_EQ(IsAlphanumericString("a_b"), 0);
  EXPECT_EQ(IsAlphanumericString(""), 1);

  EXPECT_EQ(CharClassTable[':'], kClassDelimiter);
  EXPECT_EQ(CharClassTable['/'], kClassDelimiter | kClassKeyword | kClassPrintable);
  EXPECT_EQ(CharClassTable['a'], kClassKeyword | kClassOption | kClassPrintable | kClassHexLetter);
  EXPECT_EQ(CharClassTable['\t'], kClassDelimiter | kClassPrintable | kClassBlank);
  EXPECT_EQ(CharClassTable['\n'], kClassDelimiter | kClassLineEnd);
  EXPECT_EQ(CharClassTable['~'], kClassOption | kClassPrintable);
  for (int c : {0x00, 0x01, 0x1F, 0x7F, 0x80, 0xFF}) EXPECT_EQ(CharClassTable[c], 0) << c;
}

}  // namespace

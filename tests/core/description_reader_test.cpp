#include "code64/common/model/description_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "code64/common/model/rule_compiler.h"
#include "code64/common/model/ui_keywords.h"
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
  // The 32-bit range is read whole; a number beyond it gives 0 instead of
  // wrapping onto a number of the range.
  struct Bound {
    const char* text;
    bool in_range;
    int32_t value;
  };
  for (const Bound& b : {Bound{"2147483647 ", true, std::numeric_limits<int32_t>::max()},
                         Bound{"-2147483648 ", true, std::numeric_limits<int32_t>::min()},
                         Bound{"2147483648 ", false, 0}, Bound{"-2147483649 ", false, 0},
                         Bound{"4294967297 ", false, 0}, Bound{"-000000000000000000000012 ", true, -12},
                         Bound{"99999999999999999999999999999 ", false, 0}}) {
    set(b.text);
    bool in_range = !b.in_range;
    number = 7;
    EXPECT_EQ(ReadTokenInteger(value, &number, &in_range), ' ') << b.text;
    EXPECT_EQ(in_range, b.in_range) << b.text;
    EXPECT_EQ(number, b.value) << b.text;
  }
  int32_t leading = 7;
  EXPECT_TRUE(ReadLeadingDecimal("65535x", 65535, &leading));
  EXPECT_EQ(leading, 65535);
  EXPECT_FALSE(ReadLeadingDecimal("65536", 65535, &leading));
  EXPECT_EQ(leading, 0);
  EXPECT_TRUE(ReadLeadingDecimal("x1", 65535, &leading));  // no digits
  EXPECT_EQ(leading, 0);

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

// ---------------------------------------------------------------------------
// Numbers outside their field's range

template <typename T>
T* At(uint64_t link) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(link));
}

std::vector<const ItemNode*> NodesOf(const ParseState* state) {
  std::vector<const ItemNode*> nodes;
  for (auto* n = At<ItemNode>(state->header->node_list); n != nullptr; n = At<ItemNode>(n->next)) nodes.push_back(n);
  return nodes;
}

// The first entry of the JobStart group's main branch, or null.
const GroupEntry* FirstJobStartEntry(const ParseState* state) {
  const auto* group = At<CommandGroup>(state->header->job_start);
  return group == nullptr ? nullptr : At<GroupEntry>(group->main_branch);
}

using Stored = std::optional<int64_t>;
constexpr int64_t kI16Min = std::numeric_limits<int16_t>::min();
constexpr int64_t kI16Max = std::numeric_limits<int16_t>::max();
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// One numeric field: a statement with "#" where the number goes, after
// statements that prepare it; the largest (and for a signed field the
// smallest) number it takes; what the parse stored there (none when the
// statement recorded nothing).
struct RangeCase {
  const char* field;
  std::string prefix;
  std::string statement;
  int64_t largest;
  std::optional<int64_t> smallest;
  std::function<Stored(const ParseState*)> stored;
  std::vector<std::string> also_refused = {};
};

TEST_F(DescriptionReaderTest, NumbersOutsideTheirFieldAreRefusedWithTheirLine) {
  const std::string numeric = "*OpenUI *ZKP_dmCopies: Numeric\n";
  const std::string page = "*OpenUI *ZKP_dmPaperSize: PickPage\n*ZKP_dmPaperSize DMPAPERSIZE_9: \"A4\"\n";
  auto numeric_record = [](const ParseState* s) {
    const auto nodes = NodesOf(s);
    return nodes.empty() ? nullptr : At<NumericRecord>(nodes[0]->values);
  };
  auto margin = [](const ParseState* s) -> const MarginRecord* {
    const auto nodes = NodesOf(s);
    const auto* value = nodes.empty() ? nullptr : At<PageValueRecord>(nodes[0]->values);
    return value == nullptr ? nullptr : At<MarginRecord>(value->margins);
  };
  const RangeCase cases[] = {
      {"rule constant", "", "*Judge 1: ZKP_dmOrientation == #\n", 65535, std::nullopt,
       [](const ParseState* s) -> Stored {
         if (s->judges == nullptr) return std::nullopt;
         return static_cast<uint16_t>(s->judges->cells[1].value.get());
       },
       {"65537", "4294967297"}},
      {"Judge number", "", "*Judge #: ZKP_dmOrientation\n", kI32Max, kI32Min,
       [](const ParseState* s) -> Stored {
         if (s->judges == nullptr) return std::nullopt;
         return s->judges->number;
       },
       {"4294967297", "99999999999999999999999"}},
      {"rule reference", "", "*Transact 1: { Judge# Action1 }\n", kI32Max, std::nullopt,
       [](const ParseState* s) -> Stored {
         const RuleStatement* t = s->rule_lists[kRuleListTransacts];
         if (t == nullptr) return std::nullopt;
         return static_cast<int32_t>(RuleEntryAt<TransactEntry>(t, 0)->condition.get());
       },
       {"4294967297"}},
      {"assigned value", "", "*Action 1: { ZKP_tdmJobclasp # }\n", kI32Max, std::nullopt,
       [](const ParseState* s) -> Stored {
         const RuleStatement* a = s->rule_lists[kRuleListActions];
         if (a == nullptr) return std::nullopt;
         return RuleEntryAt<AssignmentEntry>(a, 0)->value.get();
       }},
      {"variant number", "*OpenUI *ZKP_tdmMediaType: PickOne\n*CloseUI\n", "*OpenUI *ZKP_tdmMediaType #: PickOne\n",
       kI16Max, kI16Min,
       [](const ParseState* s) -> Stored {
         const auto nodes = NodesOf(s);
         if (nodes.size() < 2) return std::nullopt;
         return nodes[1]->shared_key.get();
       },
       {"65537"}},
      {"numeric 16-bit number", numeric, "*NumericValue: # \"0 0 0 0 0 0 0 1\"\n", kI16Max, kI16Min,
       [=](const ParseState* s) -> Stored {
         const NumericRecord* r = numeric_record(s);
         if (r == nullptr) return std::nullopt;
         return r->number1.get();
       }},
      {"numeric default", numeric, "*NumericValue: \"0 # 0 0\"\n", kI32Max, kI32Min,
       [=](const ParseState* s) -> Stored {
         const NumericRecord* r = numeric_record(s);
         if (r == nullptr) return std::nullopt;
         return r->default_value.get();
       }},
      {"numeric multiplier", numeric, "*NumericValue: \"0 0 0 0 0 0 # 1\"\n", 65535, 0,
       [=](const ParseState* s) -> Stored {
         const NumericRecord* r = numeric_record(s);
         if (r == nullptr) return std::nullopt;
         return r->multiplier.get();
       }},
      {"string length", "*OpenUI *ZKP_tdmOwnerName: String\n", "*StringValue: # MultiByte\n", kI16Max, kI16Min,
       [](const ParseState* s) -> Stored {
         const auto nodes = NodesOf(s);
         if (nodes.empty() || nodes[0]->values.get() == 0) return std::nullopt;
         return At<StringRecord>(nodes[0]->values)->max_length.get();
       }},
      {"margin resolution", page, "*PageValue A4 DMPAPERSIZE_9: # DMORIENTATION_PORTRAIT \"1 2 3 4 5 6\"\n", kI16Max,
       std::nullopt,
       [=](const ParseState* s) -> Stored {
         const MarginRecord* m = margin(s);
         if (m == nullptr) return std::nullopt;
         return m->resolution.get();
       }},
      {"margin edge", page, "*PageValue A4 DMPAPERSIZE_9: 600 DMORIENTATION_PORTRAIT \"# 2 3 4 5 6\"\n", kI32Max,
       kI32Min,
       [=](const ParseState* s) -> Stored {
         const MarginRecord* m = margin(s);
         if (m == nullptr) return std::nullopt;
         return m->left.get();
       }},
      {"paper width", page, "*PageMMValue A4 DMPAPERSIZE_9: \"# 2970\"\n", kI32Max, kI32Min,
       [](const ParseState* s) -> Stored {
         const auto nodes = NodesOf(s);
         const auto* value = nodes.empty() ? nullptr : At<PageValueRecord>(nodes[0]->values);
         // Width and length are stored together or not at all.
         if (value == nullptr || value->paper_length.get() != 2970) return std::nullopt;
         return value->paper_width.get();
       }},
      {"font id", "", "*DeviceFonts: IDList { {\"Roman\" #} }\n", kI32Max, kI32Min,
       [](const ParseState* s) -> Stored {
         if (s->header->device_font_count.get() == 0) return std::nullopt;
         return At<FontListEntry*>(s->header->device_fonts)[0]->font_id.get();
       }},
      {"group variant", "", "*CommandGroup: JobStart {\n  Type : GroupType ZKP_tdmMediaType #\n}\n", kI16Max, kI16Min,
       [](const ParseState* s) -> Stored {
         const GroupEntry* e = FirstJobStartEntry(s);
         if (e == nullptr) return std::nullopt;
         return reinterpret_cast<const ItemCommandEntry*>(e)->variant.get();
       }},
      {"group string id", "", "*CommandGroup: JobStart { Type : StringType # }\n", kI32Max, std::nullopt,
       [](const ParseState* s) -> Stored {
         const GroupEntry* e = FirstJobStartEntry(s);
         if (e == nullptr) return std::nullopt;
         return static_cast<int64_t>(reinterpret_cast<const StringCommandEntry*>(e)->length.get());
       }},
      {"group condition", "", "*CommandGroup: JobStart { Command : Judge# { Type : FontType } }\n", kI32Max,
       std::nullopt,
       [](const ParseState* s) -> Stored {
         const GroupEntry* e = FirstJobStartEntry(s);
         if (e == nullptr) return std::nullopt;
         return static_cast<int64_t>(
             At<CommandGroup>(reinterpret_cast<const NestedGroupEntry*>(e)->group)->condition.get());
       }},
      {"command string id", "", "*CommandString #: \"x\"\n", kI32Max, std::nullopt,
       [](const ParseState* s) -> Stored {
         if (s->command_strings == nullptr) return std::nullopt;
         return s->command_strings->id;
       }},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.field);
    // The statement stands after two lines of comments and the prefix.
    const std::string head = "*% numbers and their fields\n*%\n" + c.prefix;
    const uint32_t line = 1 + static_cast<uint32_t>(std::count(head.begin(), head.end(), '\n'));
    auto parse = [&](const std::string& number, ParseReport* report) {
      std::string statement = c.statement;
      statement.replace(statement.find('#'), 1, number);
      const std::string text = head + statement + "*CloseUI\n";
      return ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()), report);
    };
    std::vector<std::pair<int64_t, int64_t>> bounds = {{c.largest, c.largest + 1}};
    if (c.smallest) bounds.emplace_back(*c.smallest, *c.smallest - 1);
    std::vector<std::string> refused;
    for (const auto& [bound, beyond] : bounds) {
      SCOPED_TRACE(bound);
      ParseReport report;
      ParseState* state = parse(std::to_string(bound), &report);
      ASSERT_NE(state, nullptr);
      EXPECT_EQ(report.code, kReadEndOfFile);
      EXPECT_EQ(report.refused_numbers, 0u);
      EXPECT_EQ(c.stored(state), Stored(bound));
      FreeParseState(state);
      refused.push_back(std::to_string(beyond));
    }
    refused.insert(refused.end(), c.also_refused.begin(), c.also_refused.end());
    for (const std::string& number : refused) {
      SCOPED_TRACE(number);
      ParseReport report;
      ParseState* state = parse(number, &report);
      ASSERT_NE(state, nullptr);  // the statement is refused, the parse goes on
      EXPECT_EQ(report.refused_numbers, 1u);
      EXPECT_EQ(report.first_refused_line, line);
      EXPECT_EQ(state->first_refused_line, line);
      EXPECT_EQ(c.stored(state), std::nullopt);
      FreeParseState(state);
    }
  }
}

TEST_F(DescriptionReaderTest, RefusedStatementsAreReportedOnTheLineTheyBegin) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t refused;
    uint32_t first_line;
  };
  const Case cases[] = {
      {"LF", "*% a\n*Judge 1: ZKP_dmOrientation\n*Judge 70000: ZKP_dmOrientation == 70000\n", 1, 3},
      {"CR LF counts once", "*% a\r\n\r\n*Judge 4294967296: ZKP_dmOrientation\r\n", 1, 3},
      {"CR", "*A: 1\r*B: 2\r*CommandString 2147483648: \"x\"\r", 1, 3},
      {"after a value over three lines",
       "*CommandGroup: JobStart {\n  Type : FontType\n}\n*Judge 1: ZKP_dmOrientation == 65536\n", 1, 4},
      {"skipped lines count, the first refusal is kept",
       "\n# x\n *y\n*Judge 1: ZKP_dmOrientation == 65536\n*Judge 2: ZKP_dmOrientation == 65537\n", 2, 4},
      {"a statement over lines keeps the line of its start",
       "*% a\n*CommandGroup: JobStart {\n  Type : GroupType ZKP_tdmMediaType 32768\n}\n", 1, 2},
      {"nothing refused", "*Judge 1: ZKP_dmOrientation == 65535\n", 0, 0},
  };
  for (const Case& c : cases) {
    ParseReport report;
    ParseState* state = ParseDescriptionBytes(c.text.data(), static_cast<uint32_t>(c.text.size()), &report);
    ASSERT_NE(state, nullptr) << c.name;
    EXPECT_EQ(report.code, kReadEndOfFile) << c.name;
    EXPECT_EQ(report.line, 0u) << c.name;
    EXPECT_EQ(report.refused_numbers, c.refused) << c.name;
    EXPECT_EQ(report.first_refused_line, c.first_line) << c.name;
    FreeParseState(state);
  }
}

// ---------------------------------------------------------------------------
// Budgets

// Fifteen Judges that each inline the previous one twice reach a condition
// of 65,536 cells; every further line inlines it once more.
std::string RepeatedHugeCondition(int repeats) {
  std::string text = "*Judge 1=J1: ZKP_dmOrientation == 1\n";
  for (int k = 2; k <= 15; ++k) {
    text += "*Judge " + std::to_string(k) + "=J" + std::to_string(k) + ": J" + std::to_string(k - 1) + " && J" +
            std::to_string(k - 1) + "\n";
  }
  for (int n = 0; n < repeats; ++n) text += "*Judge " + std::to_string(16 + n) + ": J15\n";
  return text;
}

TEST_F(DescriptionReaderTest, RepeatedHugeConditionIsRefusedWhereItPassesTheCellBudget) {
  // Some 33 KB that would inline 2,000 conditions of 65,536 cells (500 MB).
  const std::string text = RepeatedHugeCondition(2000);
  ParseReport report;
  ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()), &report);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(report.code, kReadOverBudget);
  // Judge k of the chain holds 2^(k+1) cells, every repeat 2^16. The parse
  // stops at the first repeat that the cells held so far leave no room for:
  // nothing past the budget was taken.
  const uint64_t chain = (uint64_t{1} << 17) - 4;
  const uint64_t repeats_held = (kParseBudget.cells - chain) / 65536;
  EXPECT_EQ(report.line, 15 + repeats_held + 1);
  EXPECT_LT(report.line, 100u);

  // Within the budget the same lines compile.
  const std::string fitting = RepeatedHugeCondition(static_cast<int>(repeats_held));
  state = ParseDescriptionBytes(fitting.data(), static_cast<uint32_t>(fitting.size()), &report);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(report.code, kReadEndOfFile);
  FreeParseState(state);
}

TEST_F(DescriptionReaderTest, EachBudgetStopsTheParseAtTheStatementThatPassesIt) {
  const long live = standin::LiveHeapBlocks();
  constexpr uint64_t kAmple = uint64_t{1} << 30;
  const std::string block = "*OpenUI *ZKP_tdmMediaType: PickOne\n*CloseUI\n";
  const std::string judge = "*Judge 1: ZKP_dmOrientation == 1\n";  // four cells
  const std::string big(4000, 'x');
  std::string command_strings;
  for (int i = 1; i <= 40; ++i) command_strings += "*CommandString " + std::to_string(i) + ": \"" + big + "\"\n";
  std::string replaced;  // one name of 8 KB at a time
  for (int i = 0; i < 40; ++i) replaced += "*UIResDLLName: \"" + big + "\"\n";
  struct Case {
    const char* name;
    ParseBudget budget;
    std::string text;
    uint32_t first_stop;  // the lines where the parse may stop; 0: it succeeds
    uint32_t last_stop;
  };
  const Case cases[] = {
      {"three nodes fit", {kAmple, 3, kAmple}, block + block + block, 0, 0},
      {"the fourth node passes", {kAmple, 3, kAmple}, block + block + block + block, 7, 7},
      {"two Judges fit", {8, kAmple, kAmple}, judge + judge, 0, 0},
      {"the third Judge passes", {8, kAmple, kAmple}, judge + judge + judge, 3, 3},
      // Statements that replace what an earlier one recorded give its
      // memory back: only what the tree holds at a time counts. The header
      // and the tokens take some 20 KB of the 64 KB, each text 4 KB.
      {"replaced texts fit", {kAmple, kAmple, 64 * 1024}, replaced, 0, 0},
      {"held texts pass", {kAmple, kAmple, 64 * 1024}, command_strings, 2, 16},
  };
  for (const Case& c : cases) {
    ParseReport report;
    ParseState* state = ParseDescriptionBytes(c.text.data(), static_cast<uint32_t>(c.text.size()), &report, c.budget);
    EXPECT_EQ(state == nullptr, c.first_stop != 0) << c.name;
    EXPECT_EQ(report.code, c.first_stop != 0 ? kReadOverBudget : kReadEndOfFile) << c.name;
    EXPECT_GE(report.line, c.first_stop) << c.name;
    EXPECT_LE(report.line, c.last_stop) << c.name;
    FreeParseState(state);
    EXPECT_EQ(standin::LiveHeapBlocks(), live) << c.name;
  }
}

}  // namespace

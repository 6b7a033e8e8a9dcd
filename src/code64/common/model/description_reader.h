// Reads the model description: an 8-bit text file of statements in the ANSI
// code page, each beginning in the first column with "*". The reader locates
// and maps the file, splits it into statements (keyword, option, second
// word, value), and dispatches each to its keyword handler, which records it
// in the ParseState. The file is outside input: every token is bounded and
// every loop advances through the mapped bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "code64/common/model/parse_state.h"
#include "platform/win32.h"

// Result codes shared by the reading steps and the parse loop.
inline constexpr int kReadOk = 0;           // statement read (after dispatch: accepted)
inline constexpr int kReadEndOfFile = 1;    // end of the file
inline constexpr int kReadBadStatement = 3; // skipped; the parse goes on
inline constexpr int kReadOutOfMemory = 4;  // memory ran out; the parse fails
inline constexpr int kReadOverBudget = 5;   // the parse grew past a budget; it fails

// Class masks of CharClassTable.
inline constexpr uint8_t kClassDelimiter = 0x01;
inline constexpr uint8_t kClassKeyword = 0x02;
inline constexpr uint8_t kClassOption = 0x04;
inline constexpr uint8_t kClassPrintable = 0x08;
inline constexpr uint8_t kClassBlank = 0x10;
inline constexpr uint8_t kClassLineEnd = 0x20;
inline constexpr uint8_t kClassHexLetter = 0x40;
inline constexpr uint8_t kClassDigit = 0x80;

constexpr uint8_t CharClassOf(int c) {
  if (c < 0 || c >= 0x80) return 0;
  if ((c < 0x20 || c == 0x7F) && c != '\t' && c != '\n' && c != '\r') return 0;
  uint8_t m = 0;
  if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || (c >= 0x22 && c <= 0x2A) || c == ',' || c == '.' ||
      c == '/' || c == ':' || (c >= 0x3B && c <= 0x3F) || (c >= 0x7B && c <= 0x7D)) {
    m |= kClassDelimiter;
  }
  if (c == '/' || (c >= '0' && c <= '9') || (c >= 0x40 && c <= 0x7A)) m |= kClassKeyword;
  if (c >= 0x21 && c <= 0x7E && c != '/' && c != ':') m |= kClassOption;
  if (c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x7E && c != ':')) m |= kClassPrintable;
  if (c == '\t' || c == ' ') m |= kClassBlank;
  if (c == '\n' || c == '\r') m |= kClassLineEnd;
  if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) m |= kClassHexLetter;
  if (c >= '0' && c <= '9') m |= kClassDigit;
  return m;
}

constexpr std::array<uint8_t, 256> BuildCharClassTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = CharClassOf(c);
  return table;
}

// One class mask per byte value; bytes 0x80-0xFF, 0x7F and the control
// characters other than tab, LF and CR have none.
inline constexpr std::array<uint8_t, 256> CharClassTable = BuildCharClassTable();

inline bool HasClass(unsigned char c, uint8_t mask) { return (CharClassTable[c] & mask) != 0; }
inline bool IsHexDigitChar(unsigned char c) { return HasClass(c, kClassHexLetter | kClassDigit); }

// One open description: the mapped bytes, the next byte and the bytes not
// yet read.
struct DescriptionReader {
  const unsigned char* view = nullptr;
  const unsigned char* cursor = nullptr;
  uint32_t remaining = 0;
  bool mapped = false;  // the view is a file view to unmap on close
  // Lines counted from 1: CR, LF and CR LF each end one.
  uint32_t line = 1;           // the line of the next byte
  bool after_cr = false;       // the last byte read was a CR
  uint32_t statement_line = 0; // the line of the last statement's "*"
};

// Maps the whole file read-only; false when the file is missing, empty or
// cannot be mapped (the reader is then left closed).
bool OpenDescriptionReader(DescriptionReader* reader, LPCWSTR path);
// A reader over bytes the caller keeps alive (no file).
void OpenDescriptionReaderOnBytes(DescriptionReader* reader, const void* bytes, uint32_t size);
void CloseDescriptionReader(DescriptionReader* reader);

// A growable 8-bit text, NUL-terminated after every token. The keyword
// handlers reuse `length` as their read position in the text.
struct TokenBuffer {
  uint32_t capacity = 0;  // characters, the terminator not counted
  uint32_t length = 0;
  char* text = nullptr;   // capacity + 1 zero-filled bytes from the process heap
};

inline constexpr uint32_t kTokenInitialCapacity = 1024;
// No single token may exceed this: a longer keyword, word or value makes the
// statement bad instead of growing the buffer without bound.
inline constexpr uint32_t kTokenMaxLength = 1u << 20;

// The four tokens of one statement, allocated together once per parse.
struct StatementTokens {
  TokenBuffer keyword;
  TokenBuffer option;
  TokenBuffer second_word;
  TokenBuffer value;
};

// All four or none; null when memory runs out.
StatementTokens* AllocateStatementTokens();
void FreeStatementTokens(StatementTokens* tokens);

// Reads the next statement into the four tokens: kReadOk, kReadEndOfFile,
// kReadBadStatement or kReadOutOfMemory.
int ReadStatement(StatementTokens* tokens, DescriptionReader* reader);

// One row of the keyword table.
struct KeywordTableRow {
  const char* keyword;
  KeywordHandler handler;
};
inline constexpr int kKeywordTableRows = 23;
// kKeywordTableRows rows and the ending row of nulls.
extern const KeywordTableRow KeywordTable[kKeywordTableRows + 1];

// kReadOk when a handler took the statement, else kReadBadStatement.
int DispatchKeyword(ParseState* state, StatementTokens* tokens);

// Heap copy (GlobalAlloc, zero-filled; GlobalFree it) of the printer's model
// description path, the data file of its driver; null when it is not known.
LPWSTR GetDescriptionFilePath(HANDLE printer);

// How a parse went, for a caller that reports problems of a description.
struct ParseReport {
  // kReadEndOfFile when the parse ran to the end; kReadOutOfMemory or
  // kReadOverBudget when it failed there; kReadBadStatement when the file
  // could not be opened.
  int code = kReadBadStatement;
  // The line of the statement at which a failed parse stopped (0 none).
  uint32_t line = 0;
  // Statements refused for a number outside its field's range, and the line
  // of the first (0 none).
  uint32_t refused_numbers = 0;
  uint32_t first_refused_line = 0;
};

// The parse tree of the description at `path`, or null when the file cannot
// be read, memory runs out or the parse grows past a budget (parse_state.h).
// Free it with FreeParseState. `report`, when given, says how it went.
ParseState* ParseDescriptionFile(LPCWSTR path, ParseReport* report = nullptr,
                                 const ParseBudget& budget = kParseBudget);
// The same over bytes in memory.
ParseState* ParseDescriptionBytes(const void* bytes, uint32_t size, ParseReport* report = nullptr,
                                  const ParseBudget& budget = kParseBudget);

// Copies the raw value of the first FileVersion statement (at most 14
// characters, terminated) into `version`; leaves it untouched when the file
// cannot be read or has none. Always answers 1.
int ReadDescriptionFileVersion(LPCWSTR path, WCHAR version[16]);
// The same over the first `size` bytes of a description: true when a
// FileVersion statement was read whole in them. Statements are read in
// order, so a version found in the first bytes of a file is the file's.
bool ReadDescriptionVersionInBytes(const void* bytes, uint32_t size, WCHAR version[16]);

// 1 when every character is a decimal digit (the empty text too), else 0.
int IsDecimalString(const char* text);
// 1 when every character is an ASCII letter or digit (the empty text too).
int IsAlphanumericString(const char* text);

// ---------------------------------------------------------------------------
// Value syntax: operations of the keyword handlers on a token's text from its
// read position (`length`). None reads past the text's terminator.

// Skips blanks and line ends and a leading "*", then ends the word at the
// next blank, line end or delimiter, which is replaced by a NUL and reported;
// the position moves past it. At the end of the text *word is the empty text
// at the terminator and 0 is reported (the position stays there).
int ReadTokenWord(TokenBuffer* token, char** word);
// Skips blanks and line ends, then reads an optional "-" and decimal digits
// (none give 0); reports the character after the number and leaves the
// position on it. 0 and the value 0 at the end. A number outside the 32-bit
// range gives the value 0 and false in `in_range` (true otherwise); it never
// wraps.
int ReadTokenInteger(TokenBuffer* token, int32_t* value, bool* in_range = nullptr);
// The leading decimal digits of `text` as a number no larger than `maximum`
// (none give 0); false, and 0, when the digits name a larger number.
bool ReadLeadingDecimal(const char* text, int64_t maximum, int32_t* value);
// Moves the position past the next `c`; false (position at the end) when the
// text ends first.
bool SkipPastChar(TokenBuffer* token, char c);
// Decodes the next quoted string in place (see the .cpp); *text is its start
// and *size its length with the NUL, or null and 0 when it is empty. Reports
// the character after the closing quote (0 at the end).
int DecodeQuotedString(TokenBuffer* token, char** text, uint32_t* size);
// The next quoted string decoded into a new process-heap text, 8-bit or
// converted with the ANSI code page; null when it is empty or memory runs out.
char* DecodedAnsiCopy(TokenBuffer* token);
LPWSTR DecodedWideCopy(TokenBuffer* token);
// Copies `word` into a fixed buffer of `capacity` bytes; a word that does
// not fit with its terminator is refused (false, the buffer emptied).
bool CopyBoundedWord(const char* word, char* buffer, size_t capacity);

// A name table: rows of {name, value} ended by a row with a null name whose
// value is the answer for a name that is not listed.
struct NameValueRow {
  const char* name;
  int32_t value;
};
int32_t FindNameValue(const NameValueRow* table, const char* name);
// True 1, False 0, anything else 0.
extern const NameValueRow kTruthNames[];

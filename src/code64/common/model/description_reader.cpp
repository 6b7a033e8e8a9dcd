/*
 * Turns the text of a model description into a parse tree, one statement at a time. A reader hands
 * out single bytes from a mapped file or a caller's buffer, ReadStatement cuts them into four
 * reusable token buffers, and DispatchKeyword passes these to the keyword's handler, which works
 * on the ParseState. The token functions near the end take values apart in place, using the
 * token's length as a reading position. A thread-local record counts what the running parse takes,
 * and its flags end the parse when memory or a budget runs out. The search for FileVersion uses
 * the same reader and statement code but builds no tree.
 */
#include "code64/common/model/description_reader.h"

#include <cstring>
#include <limits>
#include <new>

#include "code64/common/core/text_convert.h"
#include "code64/common/model/serialiser.h"

static_assert(kParseBudget.bytes == kCompiledImageLimit, "the parse tree may hold what an image may hold");

namespace {

// Lies outside 0..255, so no byte of the input can be mistaken for it. The helpers test for a
// negative value before casting, since the cast would turn it into byte 255.
constexpr int kEndOfInput = -1;

bool IsBlank(int c) { return c >= 0 && HasClass(static_cast<unsigned char>(c), kClassBlank); }
bool IsLineEnd(int c) { return c >= 0 && HasClass(static_cast<unsigned char>(c), kClassLineEnd); }

// Keeps the line count while reading: CR counts, and LF counts unless it directly follows a CR, so
// CR LF is one line and a lone CR or LF is one each.
int NextChar(DescriptionReader* reader) {
  if (reader->remaining == 0) return kEndOfInput;
  --reader->remaining;
  const int c = *reader->cursor++;
  if (c == '\r' || (c == '\n' && !reader->after_cr)) ++reader->line;
  reader->after_cr = c == '\r';
  return c;
}

void* HeapZeroAlloc(size_t bytes) { return ParseHeapAlloc(bytes); }
void HeapRelease(void* block) { ParseHeapFree(block); }

// The growth of the parse running on this thread. Outside a parse nothing
// is charged, so handlers run on a state of their own are not limited.
struct ParseGrowth {
  bool active = false;
  ParseBudget budget = kParseBudget;
  bool allocation_failed = false;  // an allocation of the parse failed
  bool over_budget = false;        // the parse grew past a budget
  uint64_t bytes = 0;              // heap bytes the parse holds
  uint64_t cells = 0;
  uint64_t nodes = 0;
};
// One record per thread, so parses on different threads do not share counts. ParseWithReader
// resets it at the start, so a second parse must not begin on the same thread while one is
// running.
thread_local ParseGrowth g_growth;

bool Charge(uint64_t* used, uint64_t count, uint64_t budget) {
  if (!g_growth.active) return true;
  // The used amount never exceeds the budget here, so the subtraction cannot wrap, while adding
  // count first could. With a budget of 100 and 90 used, 10 is accepted and 11 refused; a refusal
  // leaves the count as it was.
  if (count > budget - *used) {
    g_growth.over_budget = true;
    return false;
  }
  *used += count;
  return true;
}

bool InitToken(TokenBuffer* token) {
  // The extra byte holds the terminator, so a token filled to its capacity is still terminated.
  token->text = static_cast<char*>(HeapZeroAlloc(kTokenInitialCapacity + 1));
  if (token->text == nullptr) return false;
  token->capacity = kTokenInitialCapacity;
  token->length = 0;
  return true;
}

void ReleaseToken(TokenBuffer* token) {
  HeapRelease(token->text);
  *token = TokenBuffer{};
}

// Empties the token. Text of earlier statements may lie behind the
// terminator; nothing reads past it.
void ClearToken(TokenBuffer* token) {
  token->length = 0;
  token->text[0] = '\0';
}

// Appends one character; the capacity doubles when full, up to
// kTokenMaxLength characters.
int AppendChar(TokenBuffer* token, int c) {
  if (token->length >= token->capacity) {
    // A token that would outgrow the maximum costs only its statement: the parse loop goes on
    // after kReadBadStatement, whereas it stops at kReadOutOfMemory.
    if (token->capacity >= kTokenMaxLength) return kReadBadStatement;
    uint32_t grown = token->capacity * 2;
    if (grown > kTokenMaxLength) grown = kTokenMaxLength;
    auto* text = static_cast<char*>(HeapZeroAlloc(static_cast<size_t>(grown) + 1));
    if (text == nullptr) return kReadOutOfMemory;
    std::memcpy(text, token->text, token->length);
    // The old text is freed after the copy, so for a moment both blocks count against the parse's
    // byte budget.
    HeapRelease(token->text);
    token->text = text;
    token->capacity = grown;
  }
  token->text[token->length++] = static_cast<char>(c);
  token->text[token->length] = '\0';
  return kReadOk;
}

// Reads up to and including the next CR or LF.
bool SkipLine(DescriptionReader* reader) {
  for (;;) {
    const int c = NextChar(reader);
    if (c == kEndOfInput) return false;
    // Of a CR LF pair only the CR is consumed here; the LF is left over and ReadStatement passes
    // over it as an empty line.
    if (IsLineEnd(c)) return true;
  }
}

// Reads one or more characters of `mask` into `token`, starting with *c;
// *c ends on the character after them.
int ReadRun(DescriptionReader* reader, TokenBuffer* token, uint8_t mask, int* c) {
  // At least one character of the class is required, so a missing word is a bad statement and not
  // an empty token.
  if (*c < 0 || !HasClass(static_cast<unsigned char>(*c), mask)) return kReadBadStatement;
  while (*c >= 0 && HasClass(static_cast<unsigned char>(*c), mask)) {
    const int code = AppendChar(token, *c);
    if (code != kReadOk) return code;
    *c = NextChar(reader);
  }
  // Input that ends inside or right after a word gives end of file, not success, so the unfinished
  // statement is not dispatched.
  return *c == kEndOfInput ? kReadEndOfFile : kReadOk;
}

int SkipBlanks(DescriptionReader* reader, int* c) {
  while (IsBlank(*c)) *c = NextChar(reader);
  return *c == kEndOfInput ? kReadEndOfFile : kReadOk;
}

// The value after the colon: up to a line end outside quotes, braces and
// parentheses; the line end is consumed but not kept.
int ReadValue(DescriptionReader* reader, TokenBuffer* value) {
  int c = NextChar(reader);
  if (SkipBlanks(reader, &c) != kReadOk) return kReadEndOfFile;
  // Fetched once per value; it decides which bytes are lead bytes of two-byte characters in the
  // loop below.
  const UINT code_page = GetACP();
  bool in_quotes = false;
  uint32_t braces = 0;
  uint32_t parens = 0;
  for (;;) {
    if (c == kEndOfInput) return kReadEndOfFile;
    // A line end inside quotes, braces or parentheses belongs to the value, which is how a value
    // spans several lines. A value that the input ends before a line end gives kReadEndOfFile
    // above and is not dispatched.
    if (IsLineEnd(c) && !in_quotes && braces == 0 && parens == 0) return kReadOk;
    int code = AppendChar(value, c);
    if (code != kReadOk) return code;
    switch (c) {
      case '"':
        in_quotes = !in_quotes;
        break;
      case '(':
        // Parentheses and braces must be escaped with "%" inside quotes. Outside them, parentheses
        // may stand within braces, but a brace within parentheses is refused.
        if (in_quotes) return kReadBadStatement;
        ++parens;
        break;
      case ')':
        if (in_quotes || parens == 0) return kReadBadStatement;
        --parens;
        break;
      case '{':
        if (in_quotes || parens != 0) return kReadBadStatement;
        ++braces;
        break;
      case '}':
        if (in_quotes || parens != 0 || braces == 0) return kReadBadStatement;
        --braces;
        break;
      case '%':
        // The escaped character is taken together with its "%", so an escaped quote does not end
        // the string and an escaped brace is not counted. Both characters are stored;
        // DecodeQuotedString removes the "%" later. Outside quotes "%" is an ordinary character.
        if (in_quotes) {
          const int next = NextChar(reader);
          if (next == kEndOfInput) return kReadEndOfFile;
          if (IsLineEnd(next)) return kReadBadStatement;
          code = AppendChar(value, next);
          if (code != kReadOk) return code;
        }
        break;
      default:
        // The trail byte is stored without passing through the switch, because in some code pages
        // it can have the value of a brace and would upset the nesting counts.
        if (IsDBCSLeadByteEx(code_page, static_cast<BYTE>(c))) {
          const int trail = NextChar(reader);
          if (trail == kEndOfInput) return kReadEndOfFile;
          code = AppendChar(value, trail);
          if (code != kReadOk) return code;
        }
        break;
    }
    c = NextChar(reader);
  }
}

bool IsTokenBlankOrLineEnd(char c) {
  return HasClass(static_cast<unsigned char>(c), kClassBlank | kClassLineEnd);
}

void SkipTokenSpace(TokenBuffer* token) {
  while (token->text[token->length] != '\0' && IsTokenBlankOrLineEnd(token->text[token->length])) ++token->length;
}

// True when the position lies inside the text (on or before its terminator).
bool PositionValid(const TokenBuffer* token) {
  // Length equal to capacity is still valid, as the buffer has one byte more than its capacity.
  return token->text != nullptr && token->length <= token->capacity;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader

bool OpenDescriptionReader(DescriptionReader* reader, LPCWSTR path) {
  *reader = DescriptionReader{};
  if (path == nullptr) return false;
  // Sharing is for reading only, so the open fails while another handle has the file open for
  // writing.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // A file of 4 GiB or more is not a description; an empty one cannot be mapped.
  if (high != 0 || size == 0 || size == INVALID_FILE_SIZE) {
    CloseHandle(file);
    return false;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  // The mapping keeps the file open, and the view in turn keeps the mapping, so both handles can
  // be closed early and CloseDescriptionReader has only the view to release.
  CloseHandle(file);
  if (mapping == nullptr) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);
  if (view == nullptr) return false;
  reader->view = static_cast<const unsigned char*>(view);
  reader->cursor = reader->view;
  reader->remaining = size;
  reader->mapped = true;
  return true;
}

// The bytes are read where they are and not copied, so they must outlive the reader. Null bytes
// act as empty input whatever the size says.
void OpenDescriptionReaderOnBytes(DescriptionReader* reader, const void* bytes, uint32_t size) {
  *reader = DescriptionReader{};
  reader->view = static_cast<const unsigned char*>(bytes);
  reader->cursor = reader->view;
  reader->remaining = bytes == nullptr ? 0 : size;
}

void CloseDescriptionReader(DescriptionReader* reader) {
  // Only a view made by OpenDescriptionReader is unmapped; a caller's buffer stays the caller's.
  // The reset that follows makes a second close harmless.
  if (reader->mapped && reader->view != nullptr) UnmapViewOfFile(reader->view);
  *reader = DescriptionReader{};
}

StatementTokens* AllocateStatementTokens() {
  // The block comes zeroed, so when one of the four buffers cannot be allocated,
  // FreeStatementTokens finds null in those not yet set up and can release the rest.
  auto* tokens = static_cast<StatementTokens*>(HeapZeroAlloc(sizeof(StatementTokens)));
  if (tokens == nullptr) return nullptr;
  if (!InitToken(&tokens->keyword) || !InitToken(&tokens->option) || !InitToken(&tokens->second_word) ||
      !InitToken(&tokens->value)) {
    FreeStatementTokens(tokens);
    return nullptr;
  }
  return tokens;
}

void FreeStatementTokens(StatementTokens* tokens) {
  if (tokens == nullptr) return;
  ReleaseToken(&tokens->keyword);
  ReleaseToken(&tokens->option);
  ReleaseToken(&tokens->second_word);
  ReleaseToken(&tokens->value);
  HeapRelease(tokens);
}

// Fills the tokens with the next statement, of the form "*keyword option second_word: value",
// where the option and the second word may be absent. The buffers are reused, so pointers into
// them from the statement before are no longer good.
int ReadStatement(StatementTokens* tokens, DescriptionReader* reader) {
  ClearToken(&tokens->keyword);
  ClearToken(&tokens->option);
  ClearToken(&tokens->second_word);
  ClearToken(&tokens->value);

  // Find the "*" that starts a statement in the first column.
  int c = NextChar(reader);
  for (;;) {
    if (c == kEndOfInput) return kReadEndOfFile;
    if (c == '*') {
      // Taken at the "*", so a statement whose value runs over several lines is reported at the
      // line where it begins.
      reader->statement_line = reader->line;
      c = NextChar(reader);
      if (c == kEndOfInput) return kReadEndOfFile;
      // A line starting with "*%" is skipped whole, like a line that does not start with "*".
      if (c != '%') break;
      if (!SkipLine(reader)) return kReadEndOfFile;
    } else if (!IsLineEnd(c)) {
      if (!SkipLine(reader)) return kReadEndOfFile;
    }
    c = NextChar(reader);
  }

  int code = ReadRun(reader, &tokens->keyword, kClassKeyword, &c);
  if (code != kReadOk) return code;
  // A keyword directly followed by a line end is a complete statement with the other three tokens
  // empty.
  if (IsLineEnd(c)) return kReadOk;
  if (SkipBlanks(reader, &c) != kReadOk) return kReadEndOfFile;
  if (c != ':') {
    code = ReadRun(reader, &tokens->option, kClassOption, &c);
    if (code != kReadOk) return code;
    if (SkipBlanks(reader, &c) != kReadOk) return kReadEndOfFile;
    if (c != ':') {
      code = ReadRun(reader, &tokens->second_word, kClassOption, &c);
      if (code != kReadOk) return code;
      if (SkipBlanks(reader, &c) != kReadOk) return kReadEndOfFile;
      // At most two words may stand between the keyword and the colon.
      if (c != ':') return kReadBadStatement;
    }
  }
  return ReadValue(reader, &tokens->value);
}

// ---------------------------------------------------------------------------
// Dispatch

const KeywordTableRow KeywordTable[kKeywordTableRows + 1] = {
    {"FileVersion", HandleFileVersion},
    {"OpenUI", HandleOpenUI},
    {"CloseUI", HandleCloseUI},
    {"NumericValue", HandleNumericValue},
    {"StringValue", HandleStringValue},
    {"PageValue", HandlePageValue},
    {"PageMMValue", HandlePageMMValue},
    {"SlotPaper", HandleSlotPaper},
    {"OptionCommand", HandleOptionCommand},
    {"CommandGroup", HandleCommandGroup},
    {"DeviceFonts", HandleDeviceFonts},
    {"FontCartridge", HandleFontCartridge},
    {"TTFS", HandleTTFS},
    {"CommandString", HandleCommandString},
    {"Judge", HandleJudge},
    {"Item", HandleItem},
    {"Action", HandleAction},
    {"Transact", HandleTransact},
    {"AlertAction", HandleAlertAction},
    {"Alert", HandleAlert},
    {"Exclusive", HandleExclusive},
    {"UIResDLLName", HandleUIResDLLName},
    {"ExcDepDLLName", HandleExcDepDLLName},
    {nullptr, nullptr},
};

int DispatchKeyword(ParseState* state, StatementTokens* tokens) {
  const char* keyword = tokens->keyword.text;
  const char* key = state->current_ui_key;
  // While a UI key is open, lines named after it or after "Default" plus it are offered to the
  // option handlers first, ahead of a table row of the same name. With key "Duplex", both "Duplex"
  // and "DefaultDuplex" qualify. A result of 1 means taken, 0 passes the line on to the table, and
  // anything else makes it a bad statement.
  if (key != nullptr) {
    int taken = 0;
    if (std::strcmp(keyword, key) == 0) {
      taken = HandleOptionLine(state, tokens);
    } else if (std::strncmp(keyword, "Default", 7) == 0 && std::strcmp(keyword + 7, key) == 0) {
      taken = HandleDefaultLine(state, tokens);
    }
    if (taken == 1) return kReadOk;
    if (taken != 0) return kReadBadStatement;
  }

  int row = -1;
  // The hint is the row of the last keyword found plus one, so 0 means no hint. A run of
  // statements with the same keyword then costs one comparison each instead of a scan.
  const int hinted = state->keyword_hint - 1;
  if (hinted >= 0 && hinted < kKeywordTableRows && std::strcmp(KeywordTable[hinted].keyword, keyword) == 0) {
    row = hinted;
  } else {
    for (int i = 0; KeywordTable[i].keyword != nullptr; ++i) {
      if (std::strcmp(KeywordTable[i].keyword, keyword) == 0) {
        row = i;
        break;
      }
    }
  }
  if (row < 0 || KeywordTable[row].handler == nullptr) {
    state->keyword_hint = 0;
    return kReadBadStatement;
  }
  state->keyword_hint = row + 1;
  // A handler's result other than 1 drops its statement, and the parse goes on with the next one.
  return KeywordTable[row].handler(state, tokens) == 1 ? kReadOk : kReadBadStatement;
}

// ---------------------------------------------------------------------------
// Parse state and the parse loop

void* ParseHeapAlloc(size_t bytes) {
  // Refused before it is taken, so the budget is never passed in memory.
  if (!Charge(&g_growth.bytes, bytes, g_growth.budget.bytes)) return nullptr;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
  if (block == nullptr) {
    // The flag is set outside a parse too, which has no effect on a later one because
    // ParseWithReader resets the record. A charge refused above sets over_budget instead, so the
    // two causes stay apart in the report.
    g_growth.allocation_failed = true;
    if (g_growth.active) g_growth.bytes -= bytes;
  }
  return block;
}

void ParseHeapFree(const void* block) {
  if (block == nullptr) return;
  if (g_growth.active) {
    // The size is asked of the heap, so callers need not remember it; it must be read before the
    // block is freed.
    const SIZE_T bytes = HeapSize(GetProcessHeap(), 0, block);
    // A block of a tree built before this parse gives back no more than
    // the parse holds.
    if (bytes != static_cast<SIZE_T>(-1)) g_growth.bytes -= bytes < g_growth.bytes ? bytes : g_growth.bytes;
  }
  HeapFree(GetProcessHeap(), 0, const_cast<void*>(block));
}

// For allocations that do not go through ParseHeapAlloc: the parse loop sees the flag after the
// current statement and fails the parse.
void NoteParseAllocationFailure() { g_growth.allocation_failed = true; }

bool ChargeParseCells(uint64_t count) { return Charge(&g_growth.cells, count, g_growth.budget.cells); }
bool ChargeParseNodes(uint64_t count) { return Charge(&g_growth.nodes, count, g_growth.budget.nodes); }

// Counts a refused number and keeps the line of the first one. The result 0 is what a handler
// returns to have its statement dropped, so a handler can return this call directly.
int RefuseNumberOutOfRange(ParseState* state) {
  if (state != nullptr) {
    if (state->refused_numbers++ == 0) state->first_refused_line = state->statement_line;
  }
  return 0;
}

ParseState* AllocateParseState() {
  void* block = HeapZeroAlloc(sizeof(ParseState));
  if (block == nullptr) return nullptr;
  auto* state = new (block) ParseState();
  state->header = static_cast<CompiledDescription*>(HeapZeroAlloc(kHeaderSize));
  // FreeParseState copes with the half-built state, since freeing a null header does nothing.
  if (state->header == nullptr) {
    FreeParseState(state);
    return nullptr;
  }
  return state;
}

void FreeParseState(ParseState* state) {
  if (state == nullptr) return;
  // The lists are reached through the state, so they go before it; the destructor then runs before
  // the raw block is released, as the object was built by placement new.
  FreeParseLists(state);
  HeapRelease(state->current_ui_key);
  HeapRelease(state->header);
  state->~ParseState();
  HeapRelease(state);
}

namespace {

ParseState* ParseWithReader(DescriptionReader* reader, ParseReport* report, const ParseBudget& budget) {
  // The statement tokens and the parse state are charged like the tree.
  g_growth = ParseGrowth{};
  g_growth.active = true;
  g_growth.budget = budget;
  StatementTokens* tokens = AllocateStatementTokens();
  ParseState* state = tokens == nullptr ? nullptr : AllocateParseState();
  int code = state == nullptr ? kReadOutOfMemory : kReadOk;
  if (state != nullptr) {
    ResetRuleNameTables();
    // Bad statements are skipped and reading goes on; any other code ends the loop. Reaching the
    // end of the input is the one successful way out.
    while (code == kReadOk || code == kReadBadStatement) {
      code = ReadStatement(tokens, reader);
      // Copied before the dispatch, so that a handler refusing a number records the right line.
      state->statement_line = reader->statement_line;
      if (code == kReadOk) code = DispatchKeyword(state, tokens);
      // A handler that ran out of memory or past a budget drops its
      // statement: the whole parse fails rather than giving a description
      // with statements missing.
      if (g_growth.allocation_failed) code = kReadOutOfMemory;
      // The flags override whatever code the statement gave, end of file included, so a failure in
      // the last statement is not lost. This test comes second, so a parse that hit both reports
      // the budget.
      if (g_growth.over_budget) code = kReadOverBudget;
    }
    FreeRuleNameTables();
  }
  FreeStatementTokens(tokens);
  // Switched off after the tokens are freed; from here on, blocks of the tree are freed without
  // touching the counts.
  g_growth.active = false;
  if (report != nullptr) {
    report->code = code;
    report->line = code == kReadEndOfFile ? 0 : reader->statement_line;
    report->refused_numbers = state != nullptr ? state->refused_numbers : 0;
    report->first_refused_line = state != nullptr ? state->first_refused_line : 0;
  }
  // A parse that did not reach the end gives no tree at all; the report, filled in before this,
  // tells why and where.
  if (code != kReadEndOfFile) {
    FreeParseState(state);
    return nullptr;
  }
  return state;
}

}  // namespace

ParseState* ParseDescriptionFile(LPCWSTR path, ParseReport* report, const ParseBudget& budget) {
  // Reset first, so a file that cannot be opened leaves a report with its default values.
  if (report != nullptr) *report = ParseReport{};
  DescriptionReader reader;
  if (!OpenDescriptionReader(&reader, path)) return nullptr;
  ParseState* state = ParseWithReader(&reader, report, budget);
  // The handlers receive the tokens and the state but not the reader, so the view can go before
  // the tree is used.
  CloseDescriptionReader(&reader);
  return state;
}

ParseState* ParseDescriptionBytes(const void* bytes, uint32_t size, ParseReport* report,
                                  const ParseBudget& budget) {
  if (report != nullptr) *report = ParseReport{};
  DescriptionReader reader;
  OpenDescriptionReaderOnBytes(&reader, bytes, size);
  return ParseWithReader(&reader, report, budget);
}

namespace {

// Reads statements until the first FileVersion; true when one was read.
bool ReadVersionStatement(DescriptionReader* reader, WCHAR version[16]) {
  StatementTokens* tokens = AllocateStatementTokens();
  if (tokens == nullptr) return false;
  bool found = false;
  int code = kReadOk;
  while (!found && (code == kReadOk || code == kReadBadStatement)) {
    code = ReadStatement(tokens, reader);
    if (code == kReadOk && std::strcmp(tokens->keyword.text, "FileVersion") == 0) {
      ConvertAnsiToWide(version, tokens->value.text, static_cast<int>(kFileVersionMaxLength) + 1);
      found = true;
    }
  }
  FreeStatementTokens(tokens);
  return found;
}

}  // namespace

// The result is 1 in every case, also when the file cannot be opened. A caller tells success by
// the text, so it must give version a known content beforehand.
int ReadDescriptionFileVersion(LPCWSTR path, WCHAR version[16]) {
  DescriptionReader reader;
  if (!OpenDescriptionReader(&reader, path)) return 1;
  ReadVersionStatement(&reader, version);
  CloseDescriptionReader(&reader);
  return 1;
}

bool ReadDescriptionVersionInBytes(const void* bytes, uint32_t size, WCHAR version[16]) {
  DescriptionReader reader;
  OpenDescriptionReaderOnBytes(&reader, bytes, size);
  return ReadVersionStatement(&reader, version);
}

LPWSTR GetDescriptionFilePath(HANDLE printer) {
  DWORD needed = 0;
  // The first call passes no buffer and is expected to fail with the size needed; any other
  // outcome means there is nothing to read. The size must cover at least the fixed structure,
  // whose pDataFile is read below.
  if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed < sizeof(DRIVER_INFO_2W)) {
    return nullptr;
  }
  auto* info = static_cast<BYTE*>(HeapZeroAlloc(needed));
  if (info == nullptr) return nullptr;
  LPWSTR copy = nullptr;
  DWORD needed_again = 0;
  // The driver may change between the two calls; if the second then fails, the result is null.
  if (GetPrinterDriverW(printer, nullptr, 2, info, needed, &needed_again)) {
    const LPCWSTR data_file = reinterpret_cast<const DRIVER_INFO_2W*>(info)->pDataFile;
    if (data_file != nullptr) {
      const size_t chars = static_cast<size_t>(lstrlenW(data_file)) + 1;
      // pDataFile points at text inside the info block, which is freed below, so the path is
      // copied. GlobalAlloc is used because the caller frees it with GlobalFree.
      copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, chars * sizeof(WCHAR)));
      if (copy != nullptr) std::memcpy(copy, data_file, chars * sizeof(WCHAR));
    }
  }
  HeapRelease(info);
  return copy;
}

// An empty text counts as decimal; a sign or a blank does not.
int IsDecimalString(const char* text) {
  for (; *text != '\0'; ++text) {
    if (!HasClass(static_cast<unsigned char>(*text), kClassDigit)) return 0;
  }
  return 1;
}

// Only ASCII letters and digits pass, independent of the locale; an empty text passes too.
int IsAlphanumericString(const char* text) {
  for (; *text != '\0'; ++text) {
    const char c = *text;
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Value syntax

int ReadTokenWord(TokenBuffer* token, char** word) {
  if (!PositionValid(token)) {
    *word = nullptr;
    return 0;
  }
  SkipTokenSpace(token);
  char* text = token->text;
  // One leading "*" is dropped, so "*Name" and "Name" read alike.
  if (text[token->length] == '*') ++token->length;
  *word = text + token->length;
  for (;;) {
    const char c = text[token->length];
    if (c == '\0') return 0;
    if (HasClass(static_cast<unsigned char>(c), kClassDelimiter | kClassBlank | kClassLineEnd)) {
      // The delimiter is overwritten to terminate the word, so its value survives only in the
      // result.
      text[token->length++] = '\0';
      return static_cast<unsigned char>(c);
    }
    ++token->length;
  }
}

// Returns the character after the number without consuming it, unlike ReadTokenWord. Text without
// digits gives 0 and counts as in range; a number outside 32 bits also gives 0 but clears
// in_range.
int ReadTokenInteger(TokenBuffer* token, int32_t* value, bool* in_range) {
  *value = 0;
  if (in_range != nullptr) *in_range = true;
  if (!PositionValid(token)) return 0;
  SkipTokenSpace(token);
  const char* text = token->text;
  if (text[token->length] == '\0') return 0;
  bool negative = false;
  if (text[token->length] == '-') {
    negative = true;
    ++token->length;
  }
  // The magnitude stops growing once it passes the 32-bit range; the digits
  // are still read to the end of the number.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t number = 0;
  while (HasClass(static_cast<unsigned char>(text[token->length]), kClassDigit)) {
    if (number <= kLimit) number = number * 10 + (text[token->length] - '0');
    ++token->length;
  }
  if (negative) number = -number;
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
    if (in_range != nullptr) *in_range = false;
  } else {
    *value = static_cast<int32_t>(number);
  }
  return static_cast<unsigned char>(text[token->length]);
}

// Reads the digits at the start and ignores what follows: "12ab" gives 12, and no digits give 0
// with true. With a maximum of 255, "256" grows 2, 25, 256 and is refused at the last digit,
// leaving the value at 0.
bool ReadLeadingDecimal(const char* text, int64_t maximum, int32_t* value) {
  *value = 0;
  if (maximum > std::numeric_limits<int32_t>::max()) maximum = std::numeric_limits<int32_t>::max();
  int64_t number = 0;
  for (; HasClass(static_cast<unsigned char>(*text), kClassDigit); ++text) {
    number = number * 10 + (*text - '0');
    // Tested after each digit, so the number is at most the maximum before it is multiplied and
    // cannot overflow however many digits follow.
    if (number > maximum) return false;
  }
  *value = static_cast<int32_t>(number);
  return true;
}

bool SkipPastChar(TokenBuffer* token, char c) {
  if (!PositionValid(token)) return false;
  const char* text = token->text;
  while (text[token->length] != '\0') {
    // The position ends one past the character found, or on the terminator when it does not occur.
    if (text[token->length++] == c) return true;
  }
  return false;
}

// From the first double quote to the closing one (or the end): line ends are
// dropped; "<" starts and ">" ends hexadecimal mode, where two hexadecimal
// digits make one byte (first digit high) and everything else is dropped;
// outside it "%" takes the next character literally. The text is rewritten
// in place, which never overtakes the reading.
int DecodeQuotedString(TokenBuffer* token, char** text_out, uint32_t* size) {
  *text_out = nullptr;
  *size = 0;
  if (!SkipPastChar(token, '"')) return 0;
  char* text = token->text;
  const uint32_t start = token->length;
  uint32_t read = start;
  uint32_t write = start;
  bool hex = false;
  int high_nibble = -1;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(text[read]);
    if (c == '\0' || c == '"') break;
    ++read;
    if (HasClass(c, kClassLineEnd)) continue;
    if (hex) {
      if (c == '>') {
        hex = false;
        // A single digit left before ">" is dropped and does not pair with one from a later
        // hexadecimal run.
        high_nibble = -1;
      } else if (IsHexDigitChar(c)) {
        // Setting bit 0x20 maps capitals to small letters, so "B" and "b" both give 11.
        const int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high_nibble < 0) {
          high_nibble = nibble;
        } else {
          text[write++] = static_cast<char>((high_nibble << 4) | nibble);
          high_nibble = -1;
        }
      }
      continue;
    }
    if (c == '<') {
      hex = true;
      continue;
    }
    if (c == '%') {
      // A "%" as the last character has nothing to escape; stopping here keeps the reading from
      // passing the terminator.
      if (text[read] == '\0') break;
      text[write++] = text[read++];
      continue;
    }
    text[write++] = static_cast<char>(c);
  }
  // Must be tested before the terminator is written: when nothing was dropped, write equals read
  // and the terminator replaces the closing quote.
  const bool closed = text[read] == '"';
  text[write] = '\0';
  if (write > start) {
    *text_out = text + start;
    *size = write - start + 1;
  }
  if (!closed) {
    token->length = read;
    return 0;
  }
  token->length = read + 1;
  return static_cast<unsigned char>(text[token->length]);
}

// Null means an empty string or a failed allocation. During a parse the latter also sets a flag in
// the growth record, so the parse fails and does not take the text as empty.
char* DecodedAnsiCopy(TokenBuffer* token) {
  char* text = nullptr;
  uint32_t size = 0;
  DecodeQuotedString(token, &text, &size);
  if (text == nullptr) return nullptr;
  auto* copy = static_cast<char*>(HeapZeroAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

LPWSTR DecodedWideCopy(TokenBuffer* token) {
  char* text = nullptr;
  uint32_t size = 0;
  DecodeQuotedString(token, &text, &size);
  if (text == nullptr) return nullptr;
  // Converted text has no more wide characters than the source has bytes, so size characters are
  // enough, terminator included.
  auto* copy = static_cast<LPWSTR>(HeapZeroAlloc(static_cast<size_t>(size) * sizeof(WCHAR)));
  if (copy != nullptr) ConvertAnsiToWide(copy, text, static_cast<int>(size));
  return copy;
}

bool CopyBoundedWord(const char* word, char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  // The search stops at capacity, so a long word is not scanned to its end. With capacity 4, "ABC"
  // fits with its terminator, while "ABCD" leaves an empty buffer and gives false.
  const size_t length = strnlen(word, capacity);
  if (length >= capacity) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, word, length + 1);
  return true;
}

int32_t FindNameValue(const NameValueRow* table, const char* name) {
  for (; table->name != nullptr; ++table) {
    if (std::strcmp(table->name, name) == 0) return table->value;
  }
  // The closing row with the null name carries the value for names not found, so each table sets
  // its own default. Names are compared with case.
  return table->value;
}

// A name other than "True" gives 0, the same as "False".
const NameValueRow kTruthNames[] = {{"True", 1}, {"False", 0}, {nullptr, 0}};

// The parse lists belong to the keyword handlers that build them.
void FreeParseLists(ParseState* state) {
  FreeUiParseLists(state);
  FreeRuleParseLists(state);
}

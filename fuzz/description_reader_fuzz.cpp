// Model descriptions are files outside the driver's control. Reading one
// statement by statement never crashes, never reads past the bytes, and ends:
// every statement read consumes at least one byte. The value-syntax
// operations the keyword handlers use are run over every token as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "code64/common/model/description_reader.h"
#include "platform/win32.h"

namespace {

void WalkToken(TokenBuffer* token) {
  const uint32_t end = token->length;
  char* word = nullptr;
  int32_t number = 0;
  // Each operation moves the position forward or reports the end.
  for (int i = 0; i < 4 && token->text[token->length] != '\0'; ++i) {
    ReadTokenWord(token, &word);
    bool in_range = true;
    ReadTokenInteger(token, &number, &in_range);
    if (!in_range && number != 0) std::abort();  // a number out of range never wraps
  }
  token->length = 0;
  char* text = nullptr;
  uint32_t size = 0;
  while (token->text[token->length] != '\0') {
    const uint32_t before = token->length;
    DecodeQuotedString(token, &text, &size);
    if (token->length <= before) break;
  }
  token->length = end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  // The first byte picks the ANSI code page so double-byte values are read too.
  standin::SetAnsiCodePage(size > 0 && (data[0] & 1) ? 932 : 1252);

  DescriptionReader reader;
  OpenDescriptionReaderOnBytes(&reader, data, static_cast<uint32_t>(size));
  StatementTokens* tokens = AllocateStatementTokens();
  if (tokens == nullptr) return 0;
  int code = kReadOk;
  while (code == kReadOk || code == kReadBadStatement) {
    const uint32_t before = reader.remaining;
    code = ReadStatement(tokens, &reader);
    if (code != kReadEndOfFile && reader.remaining >= before) std::abort();  // no progress
    if (code == kReadOk) {
      WalkToken(&tokens->option);
      WalkToken(&tokens->value);
    }
  }
  FreeStatementTokens(tokens);

  ParseReport report;
  ParseState* state = ParseDescriptionBytes(data, static_cast<uint32_t>(size), &report);
  // Bytes in memory always parse to the end, unless the description grows
  // past a budget of the parse.
  if (state == nullptr && report.code != kReadOverBudget) std::abort();
  FreeParseState(state);
  return 0;
}

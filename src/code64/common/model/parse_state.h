// The parse tree of a model description while it is read: the header block
// that becomes the compiled description's header, the open OpenUI block and
// the lists the keyword handlers record into. One per parse; the serialiser
// consumes it, FreeParseState frees it with everything hanging off it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/model/compiled_format.h"

struct TokenBuffer;
struct StatementTokens;

// Lists of the keyword handlers. The reader only carries them; the UI
// keyword handlers and the rule handlers define the records.
struct CommandStringEntry;  // {id, length with NUL, decoded text}
struct JudgeEntry;          // {number, byte length of the cells, cells}
struct RuleStatement;       // {number, entries} of Item/Action/Transact/AlertAction/Alert
struct ExclusiveRuleEntry;  // one ExclusiveRule record of the parse
struct UiParseIndex;        // lookups of the UI keyword handlers' lists

// The lists of the five entry-list rule keywords, in this order.
enum RuleList : int {
  kRuleListItems = 0,
  kRuleListActions,
  kRuleListTransacts,
  kRuleListAlertActions,
  kRuleListAlerts,
  kRuleListCount,
};

struct ParseState {
  // kHeaderSize zero-filled bytes from the process heap. During the parse
  // its links are ordinary pointers (node list, node slots, DLL names,
  // command groups, font lists), set by the UI keyword handlers.
  CompiledDescription* header = nullptr;
  // Heap copy (process heap) of the open OpenUI block's key, without the
  // leading "*"; null outside a block.
  char* current_ui_key = nullptr;
  int16_t current_symbol_id = 0;
  int16_t current_variant = 0;
  // One more than the index of the last KeywordTable row matched; 0 none.
  int32_t keyword_hint = 0;
  // The line (from 1) on which the statement being handled begins.
  uint32_t statement_line = 0;
  // Statements refused because a number lay outside its field's range, and
  // the line of the first of them (0 none).
  uint32_t refused_numbers = 0;
  uint32_t first_refused_line = 0;

  // Filled by the UI keyword handlers.
  CommandStringEntry* command_strings = nullptr;
  // Filled by the rule handlers.
  JudgeEntry* judges = nullptr;
  RuleStatement* rule_lists[kRuleListCount] = {};
  ExclusiveRuleEntry* exclusive_rules = nullptr;
  // The tails of the node and command-string lists and the lookups of
  // nodes and value records, kept by the UI keyword handlers so that no
  // statement walks a list.
  UiParseIndex* node_index = nullptr;
};

// What a parse may grow to. A description that passes any of these fails as
// a whole at the statement that passes it, as when memory runs out, before
// the memory is taken.
struct ParseBudget {
  uint64_t cells;  // condition cells of all Judges together
  uint64_t nodes;  // ItemNodes (OpenUI blocks, variants included)
  uint64_t bytes;  // bytes the parse tree holds on the process heap at a time
};
// Far above what a printer model needs (the model's own description has a
// few hundred nodes and cells and compiles to some 30 KB) and below what
// would strain a process. The tree becomes the image, so it may hold what
// an image may hold (kCompiledImageLimit).
inline constexpr ParseBudget kParseBudget{uint64_t{1} << 22, uint64_t{1} << 17, uint64_t{1} << 28};

// A zero-filled process-heap block for the parse tree. A failure is noted
// for the parse running on this thread, which then fails as a whole; so is
// a block that would take the parse past its byte budget (it is refused).
void* ParseHeapAlloc(size_t bytes);
// Frees a block of ParseHeapAlloc (null is ignored) and gives its bytes back
// to the running parse's budget.
void ParseHeapFree(const void* block);
// Notes for the parse running on this thread that an allocation outside the
// process heap (a lookup table) failed: the parse fails as a whole.
void NoteParseAllocationFailure();
// Charges `count` more condition cells or nodes to the running parse; false
// (and the parse fails as a whole) when that passes the budget.
bool ChargeParseCells(uint64_t count);
bool ChargeParseNodes(uint64_t count);

// Refuses the statement being handled because a number in it lies outside
// its field's range: counts it and keeps the line of the first. Answers 0,
// the refusal of a keyword handler.
int RefuseNumberOutOfRange(ParseState* state);

// A fresh parse state with its zero-filled header; null when memory runs out.
ParseState* AllocateParseState();
// Frees the state, its header, the UI key and every list; null is ignored.
void FreeParseState(ParseState* state);

// ---------------------------------------------------------------------------
// Keyword handlers called by DispatchKeyword. Each answers 1 when it took the
// statement; anything else rejects it. The block handlers (option line and
// Default) answer 0 to let the keyword table try the statement.

using KeywordHandler = int (*)(ParseState* state, StatementTokens* tokens);

int HandleFileVersion(ParseState* state, StatementTokens* tokens);
int HandleOpenUI(ParseState* state, StatementTokens* tokens);
int HandleCloseUI(ParseState* state, StatementTokens* tokens);
int HandleNumericValue(ParseState* state, StatementTokens* tokens);
int HandleStringValue(ParseState* state, StatementTokens* tokens);
int HandlePageValue(ParseState* state, StatementTokens* tokens);
int HandlePageMMValue(ParseState* state, StatementTokens* tokens);
int HandleSlotPaper(ParseState* state, StatementTokens* tokens);
int HandleOptionCommand(ParseState* state, StatementTokens* tokens);
int HandleCommandGroup(ParseState* state, StatementTokens* tokens);
int HandleDeviceFonts(ParseState* state, StatementTokens* tokens);
int HandleFontCartridge(ParseState* state, StatementTokens* tokens);
int HandleTTFS(ParseState* state, StatementTokens* tokens);
int HandleCommandString(ParseState* state, StatementTokens* tokens);
int HandleJudge(ParseState* state, StatementTokens* tokens);
int HandleItem(ParseState* state, StatementTokens* tokens);
int HandleAction(ParseState* state, StatementTokens* tokens);
int HandleTransact(ParseState* state, StatementTokens* tokens);
int HandleAlertAction(ParseState* state, StatementTokens* tokens);
int HandleAlert(ParseState* state, StatementTokens* tokens);
int HandleExclusive(ParseState* state, StatementTokens* tokens);
int HandleUIResDLLName(ParseState* state, StatementTokens* tokens);
int HandleExcDepDLLName(ParseState* state, StatementTokens* tokens);
// Inside an OpenUI block: a statement whose keyword is the block's key.
int HandleOptionLine(ParseState* state, StatementTokens* tokens);
// Inside an OpenUI block: "Default" followed by the block's key.
int HandleDefaultLine(ParseState* state, StatementTokens* tokens);

// The six process-wide rule-name tables: emptied at the start of a parse and
// freed at its end.
void ResetRuleNameTables();
void FreeRuleNameTables();
// Frees the handlers' lists and the header's parse-time records: the UI
// handlers' and the rule handlers' parts.
void FreeParseLists(ParseState* state);
void FreeUiParseLists(ParseState* state);
void FreeRuleParseLists(ParseState* state);

// The rule keywords of the model description (Judge, Item, Action,
// Transact, AlertAction, Alert, Exclusive) and the condition compiler that
// turns a Judge's text into postfix condition cells. The handlers record
// into the ParseState's rule lists; the serialiser lays them out in the
// rule region, replacing the statement numbers held in reference fields by
// links.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/parse_state.h"

// One compiled Judge: its cells end with {3, 10}; byte_length counts them
// all. Entry and cells are process-heap blocks.
struct JudgeEntry {
  JudgeEntry* next;
  int32_t number;
  int32_t byte_length;
  ConditionCell* cells;
};

// One Item, Action, Transact, AlertAction or Alert statement: its entries
// lie one after another in `entries` in the record layout of the list
// (PerValueEntry, AssignmentEntry, TransactEntry, AlertActionEntry,
// AlertEntry). Their next links are 0 and every reference field holds the
// referenced statement's number.
struct RuleStatement {
  RuleStatement* next;
  int32_t number;
  uint32_t entry_count;
  uint32_t entry_size;
  unsigned char* entries;
};

// One record of the Exclusive list; its next link and reference fields are
// set as in RuleStatement entries.
struct ExclusiveRuleEntry {
  ExclusiveRuleEntry* next;
  ExclusiveRule rule;
};

// The entry of a statement as its record type.
template <typename T>
const T* RuleEntryAt(const RuleStatement* statement, uint32_t index) {
  if (statement == nullptr || index >= statement->entry_count || statement->entry_size != sizeof(T)) return nullptr;
  return RecordAt<T>(statement->entries, static_cast<uint64_t>(index) * sizeof(T));
}

// Token classes of ScanToken.
inline constexpr int kTokenOther = 0;
inline constexpr int kTokenWord = 1;
inline constexpr int kTokenNumber = 2;
inline constexpr int kTokenOperator = 3;
inline constexpr int kTokenBracket = 4;
// A word, number or operator run longer than kRuleTokenMaxLength.
inline constexpr int kTokenTooLong = -1;

inline constexpr size_t kRuleTokenSize = 144;
inline constexpr size_t kRuleTokenMaxLength = kRuleTokenSize - 1;
// Cells one condition may hold, end cell included; inlined Judges could
// otherwise double the size with every line.
inline constexpr uint64_t kConditionCellLimit = 1u << 16;

// Reads the next token of `value` from its read position (`length`) into
// `out` and blanks the characters read. At the end of the text the token is
// empty, of class kTokenOther, and the position stays.
int ScanToken(TokenBuffer* value, char out[kRuleTokenSize]);

// Compiles the condition text from the read position. A new process-heap
// block of cells ended by {3, 10} (its byte length in *byte_length), or
// null when a word resolves to nothing, a number lies outside 0..65535 (noted
// on the state as a number out of range), the text does not end where the
// condition does, the nesting or size limits are passed, or memory runs out.
ConditionCell* CompileCondition(ParseState* state, TokenBuffer* value, int32_t* byte_length = nullptr);
// 1 when the cells (read up to the end cell, at most `count`) form one
// complete expression.
int IsConditionWellFormed(const ConditionCell* cells, size_t count);

// Reference kinds of a rule token's prefix.
inline constexpr int kRefNull = 0;
inline constexpr int kRefJudge = 1;
inline constexpr int kRefItem = 2;
inline constexpr int kRefAction = 3;
inline constexpr int kRefTransact = 4;
inline constexpr int kRefAlert = 5;
inline constexpr int kRefAlertAction = 6;
inline constexpr int kRefName = 7;

// The statement number a reference token names for the expected kind; 0
// for none. A number outside the 32-bit range gives 0 and false in
// `in_range` (true otherwise).
int32_t ResolveRuleReference(const char* token, int expected_kind, bool* in_range = nullptr);
// The statement number of an option text ("12", "12=Name"); 0 for none. A
// number outside the 32-bit range gives 0 and false in `in_range`.
int32_t ReadStatementNumber(const char* option, bool* in_range = nullptr);

// The default value the description read so far gives an item (the
// value of `Default` in an Action), computed on the parse-time header as the
// image queries compute it on the image; 0 for an item without a node.
int32_t GetParseTreeItemDefault(const ParseState* state, int16_t item);

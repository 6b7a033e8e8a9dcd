/*
 * Turns the rule statements of a model description (Judge, Item, Action, Transact, AlertAction,
 * Alert, Exclusive) into records hanging off the ParseState. Each handler rewinds the statement's
 * value and reads it token by token through ScanToken: a Judge becomes postfix condition cells,
 * the others become arrays of fixed-size entries. References between statements are kept as
 * statement numbers, and names resolve through process-wide tables filled as statements are read,
 * so a name must be registered before its use. New records are appended through cached list tails
 * tied to one ParseState; FreeRuleParseLists must run for a state before its memory goes away.
 */
#include "code64/common/model/rule_compiler.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/ui_keywords.h"
#include "platform/win32.h"

namespace {

// The zero fill matters to the callers: entry fields whose name is not found are left as they are
// and must read 0, and a new statement's next link must start out null.
void* HeapZeroAlloc(size_t bytes) { return ParseHeapAlloc(bytes); }
void HeapRelease(void* block) { ParseHeapFree(block); }

// Kept in 64 bits so that kInt32Max + 1 can be formed without overflow in ReadStatementNumber.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// ---------------------------------------------------------------------------
// Rule-name tables: one per kind (Judge, Item, Action, Transact,
// AlertAction, Alert). A lookup answers the first entry of a name, so the
// index keeps the first number registered.

constexpr int kNameTableCount = 6;
// The six indexes follow the order in TableOfKind; the handlers further down pass 1 to 5 as plain
// numbers, so all three places must change together.
constexpr int kTableJudge = 0;

struct NameTable {
  // Holds each registration in order, repeated names included, while the map beside it holds one
  // number per name and is what FindRuleName asks.
  std::vector<std::pair<std::string, int32_t>> entries;
  std::unordered_map<std::string, int32_t> first;
};
NameTable g_name_tables[kNameTableCount];

// Registers a name for a statement number. The map's emplace leaves an existing key alone, so if
// "X" is registered as 3 and then as 7, later references to "X" still resolve to 3. False means
// memory ran out.
bool AddRuleName(int table, const char* name, int32_t number) {
  try {
    NameTable& t = g_name_tables[table];
    t.entries.emplace_back(name, number);
    t.first.emplace(name, number);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Answers 0 for an unknown name. That cannot be mistaken for an entry, because ReadOption refuses
// statement number 0 before it registers a name. The lookup builds a std::string from the name,
// which may itself run out of memory; this too answers 0.
int32_t FindRuleName(int table, const char* name) {
  const NameTable& t = g_name_tables[table];
  try {
    const auto found = t.first.find(name);
    return found == t.first.end() ? 0 : found->second;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The name table of a reference kind.
int TableOfKind(int kind) {
  switch (kind) {
    case kRefJudge: return 0;
    case kRefItem: return 1;
    case kRefAction: return 2;
    case kRefTransact: return 3;
    case kRefAlertAction: return 4;
    case kRefAlert: return 5;
    default: return -1;
  }
}

// The last entry of each list of the parse being built, so that appending
// does not walk the lists, and the first Judge of each number. Valid only
// for `state`; a list freed with its state clears it.
struct ListTails {
  // Null means that the tails belong to no parse and must be rebuilt by TailsFor before use.
  const ParseState* state = nullptr;
  JudgeEntry* judge = nullptr;
  RuleStatement* rules[kRuleListCount] = {};
  ExclusiveRuleEntry* exclusive = nullptr;
  // Points at the same JudgeEntry blocks as the state's list and owns none of them, so an entry
  // here must not outlive its Judge.
  std::unordered_map<int32_t, const JudgeEntry*> judge_by_number;
};
ListTails g_tails;

// The tails for `state`; false (the parse failing) when memory runs out.
bool TailsFor(ParseState* state, ListTails** tails) {
  *tails = &g_tails;
  if (g_tails.state == state) return true;
  // Another state's pointers are dropped before the walk, so that nothing of an earlier parse
  // survives in the new tails.
  g_tails = ListTails{};
  try {
    for (JudgeEntry* j = state->judges; j != nullptr; j = j->next) {
      g_tails.judge = j;
      // emplace ignores a number that is already there, so the first Judge in list order wins, as
      // it does when HandleJudge adds one.
      g_tails.judge_by_number.emplace(j->number, j);
    }
  } catch (const std::bad_alloc&) {
    g_tails = ListTails{};
    NoteParseAllocationFailure();
    return false;
  }
  // Set only after the part that can throw. Were it set earlier, a half-filled map would pass the
  // test at the top on the next call and Judges would seem to be missing.
  g_tails.state = state;
  for (int i = 0; i < kRuleListCount; ++i)
    for (RuleStatement* s = state->rule_lists[i]; s != nullptr; s = s->next) g_tails.rules[i] = s;
  for (ExclusiveRuleEntry* e = state->exclusive_rules; e != nullptr; e = e->next) g_tails.exclusive = e;
  return true;
}

// Null stands both for an unknown number and for tails that could not be built; in the second case
// the parse has already been marked as failed.
const JudgeEntry* FindJudge(ParseState* state, int32_t number) {
  ListTails* tails = nullptr;
  if (!TailsFor(state, &tails)) return nullptr;
  const auto found = tails->judge_by_number.find(number);
  return found == tails->judge_by_number.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Token scanner

bool IsOperatorChar(char c) { return c == '=' || c == '!' || c == '&' || c == '|' || c == '>' || c == '<'; }
bool IsKeywordChar(char c) { return HasClass(static_cast<unsigned char>(c), kClassKeyword); }
bool IsDigitChar(char c) { return HasClass(static_cast<unsigned char>(c), kClassDigit); }

// The whole run of operator characters is compared at once, because ScanToken returns such a run
// as a single token. "&& !" with a blank gives two operators, while "&&!" is one token that equals
// no row.
int16_t OperatorValue(const char* text) {
  static const NameValueRow kOperators[] = {{"==", kOpEqual},        {"!=", kOpNotEqual},    {"&&", kOpAnd},
                                            {"||", kOpOr},           {"!", kOpNot},          {">=", kOpGreaterEqual},
                                            {"<=", kOpLessEqual},    {">", kOpGreater},      {"<", kOpLess},
                                            {nullptr, 0}};
  return static_cast<int16_t>(FindNameValue(kOperators, text));
}

// ---------------------------------------------------------------------------
// Condition compiler

struct ConditionBuilder {
  ParseState* state;
  TokenBuffer* value;
  std::vector<ConditionCell> cells;
  // Tells CompileCondition why compiling stopped: only a number out of range is counted as a
  // refused number, other errors just reject the statement.
  bool number_out_of_range = false;
};

// All cells pushed singly pass through here, so the limit also covers the end cell. PushWord makes
// the same test itself when it copies a whole Judge.
bool PushCell(ConditionBuilder& b, int16_t kind, int16_t value) {
  if (b.cells.size() + 1 > kConditionCellLimit) return false;
  ConditionCell cell{};
  cell.kind = kind;
  cell.value = value;
  b.cells.push_back(cell);
  return true;
}

// A word: a field name, a value name or the name of a Judge compiled earlier
// (its cells without the end cell).
bool PushWord(ConditionBuilder& b, const char* word) {
  // The order decides when a name exists in several places: a field name hides a value name, and
  // both hide a Judge of that name.
  if (const SymbolRow* symbol = FindSymbolByName(word)) return PushCell(b, kCellItem, symbol->item);
  if (const EnumNameRow* name = FindEnumNameByName(word)) {
    return PushCell(b, kCellConstant, static_cast<int16_t>(name->ui_value));
  }
  const int32_t number = FindRuleName(kTableJudge, word);
  if (number == 0) return false;
  const JudgeEntry* judge = FindJudge(b.state, number);
  // A name is registered before its Judge's condition is compiled, so it may be known although the
  // Judge was then rejected and no entry with that number exists. Such a word fails the condition.
  if (judge == nullptr || judge->byte_length < static_cast<int32_t>(sizeof(ConditionCell))) return false;
  // The count leaves out the end cell, which would otherwise end the outer condition early. A
  // Judge compiled from "A == 1" has four cells (A, 1, ==, end), of which three are copied in.
  const uint64_t inlined = static_cast<uint64_t>(judge->byte_length) / sizeof(ConditionCell) - 1;
  if (static_cast<uint64_t>(b.cells.size()) + inlined > kConditionCellLimit) return false;
  b.cells.insert(b.cells.end(), judge->cells, judge->cells + inlined);
  return true;
}

// A constant cell holds 0..65535.
bool PushNumber(ConditionBuilder& b, const char* digits) {
  int32_t value = 0;
  if (!ReadLeadingDecimal(digits, std::numeric_limits<uint16_t>::max(), &value)) {
    b.number_out_of_range = true;
    return false;
  }
  // The value goes through uint16_t so that its 16 bits are kept in the signed field: 40000 is
  // stored as -25536 and must be read back as unsigned to give 40000 again.
  return PushCell(b, kCellConstant, static_cast<int16_t>(static_cast<uint16_t>(value)));
}

// One level: the whole text (depth 0) or the text inside one "(". There is
// no precedence; an operator waits for the operand after it.
bool CompileLevel(ConditionBuilder& b, int depth) {
  char token[kRuleTokenSize];
  // The operator read but not yet written; 0 means none. Each nesting level has its own, so an
  // inner group cannot use up the operator of the level around it.
  int16_t pending = 0;
  for (;;) {
    const int cls = ScanToken(b.value, token);
    switch (cls) {
      case kTokenWord:
      case kTokenNumber:
        // The operand goes out before the operator that waited for it, which yields postfix order.
        // "A == 1" becomes A, 1, ==. With no precedence, "A == 1 && B" becomes A, 1, ==, B, &&.
        if (cls == kTokenWord ? !PushWord(b, token) : !PushNumber(b, token)) return false;
        if (pending != 0 && !PushCell(b, kCellOperator, pending)) return false;
        pending = 0;
        break;
      case kTokenOperator:
        // A group in brackets does not clear the operator before it, so that operator is written
        // when the next one arrives: "(A) && (B) || C" becomes A, B, &&, C, ||.
        if (pending != 0 && !PushCell(b, kCellOperator, pending)) return false;
        pending = OperatorValue(token);
        break;
      case kTokenBracket:
        if (token[0] == '(') {
          // The outer pending operator waits for the next operator or ")".
          if (depth + 1 > kConditionDepthLimit || !CompileLevel(b, depth + 1)) return false;
          break;
        }
        if (token[0] == ')') {
          if (depth == 0) return false;  // no "(" to close: the condition ends early
          // The closing bracket writes the operator still waiting at this level. In "((A == 1) &&
          // (B == 2))" the outer ")" writes the &&, giving A, 1, ==, B, 2, ==, && and then the end
          // cell.
          return pending == 0 || PushCell(b, kCellOperator, pending);
        }
        [[fallthrough]];
      default:
        // Braces, other characters, the end of the text, an over-long
        // token. Only the end of the text ends a condition; a "(" still open
        // or a stop before the end would leave a prefix that reads as valid.
        if (depth != 0 || cls != kTokenOther || token[0] != '\0') return false;
        return PushCell(b, kCellOperator, kOpEnd);  // a pending operator is dropped
    }
  }
}

// ---------------------------------------------------------------------------
// Entry-list statements

enum class EntryKind { kItem, kAction, kTransact, kAlertAction, kAlert, kExclusive };

// The record size and the number of tokens that make up one entry. The token count must match the
// field numbers FillField handles for the kind: a count too high would swallow the first token of
// the next entry.
struct EntryLayout {
  size_t size;
  int fields;
};

EntryLayout LayoutOf(EntryKind kind) {
  switch (kind) {
    case EntryKind::kItem: return {sizeof(PerValueEntry), 4};
    case EntryKind::kAction: return {sizeof(AssignmentEntry), 2};
    case EntryKind::kTransact: return {sizeof(TransactEntry), 2};
    case EntryKind::kAlertAction: return {sizeof(AlertActionEntry), 4};
    case EntryKind::kAlert: return {sizeof(AlertEntry), 6};
    case EntryKind::kExclusive: return {sizeof(ExclusiveRule), 8};
  }
  return {0, 0};
}

// The values are those of the Win32 message box icon flags.
const NameValueRow kIconNames[] = {{"MB_ICONEXCLAMATION", 0x30}, {"MB_ICONINFORMATION", 0x40},
                                   {"MB_ICONQUESTION", 0x20},    {"MB_ICONSTOP", 0x10},
                                   {nullptr, -1}};
// The end row carries -1 rather than 0, because 0 is the value of MB_OK.
const NameValueRow kButtonNames[] = {{"MB_ABORTRETRYIGNORE", 2}, {"MB_OK", 0},      {"MB_OKCANCEL", 1},
                                     {"MB_RETRYCANCEL", 5},      {"MB_YESNO", 4},   {"MB_YESNOCANCEL", 3},
                                     {nullptr, -1}};
const NameValueRow kAlertKindNames[] = {
    {"AlertAtOnce", 0}, {"AlertProperty", 1}, {"AlertOkApply", 2}, {"AlertDialog", 3}, {nullptr, -1}};

// Gives the symbol's id, where conditions and Action targets take the item number from the same
// row. An unknown name gives 0 and does not refuse the statement.
int16_t SymbolIdOf(const char* name) {
  const SymbolRow* row = FindSymbolByName(name);
  return row != nullptr ? row->id : 0;
}

int16_t ValueNameOf(const char* name) {
  const EnumNameRow* row = FindEnumNameByName(name);
  return row != nullptr ? static_cast<int16_t>(row->ui_value) : 0;
}

// A control of the model template's pages by its name; its control id.
int16_t TemplateDialogItemOf(const char* name) {
  const PageTable* table = GetStaticPageTable();
  if (table == nullptr || table->pages == nullptr) return 0;
  // Pages are searched in table order, so a control name used on several pages yields the control
  // of the first one.
  for (int i = 0; i < table->count; ++i) {
    if (const DialogItem* item = FindDialogItemByName(nullptr, &table->pages[i], name)) {
      return static_cast<int16_t>(item->control_id);
    }
  }
  return 0;
}

// Fills one field of an entry from its token; false when a number in the
// token lies outside the field's range (the statement is then refused).
bool FillField(ParseState* state, EntryKind kind, unsigned char* entry, int field, const char* token) {
  // Only numbers can clear this. A name that is not found leaves 0 in its field and the statement
  // still counts as in range.
  bool in_range = true;
  // A statement number in a reference field: a 32-bit number.
  auto reference = [&](int expected_kind) {
    // Collects the range result of this one reference; it is combined with in_range so that a
    // later success cannot hide an earlier failure.
    bool fits = true;
    const int32_t number = ResolveRuleReference(token, expected_kind, &fits);
    in_range = in_range && fits;
    // A reference is stored as the statement's number, not as an address. A negative number is
    // sign-extended on the way to 64 bits.
    return static_cast<uint64_t>(number);
  };
  switch (kind) {
    case EntryKind::kItem: {
      auto* e = RecordAt<PerValueEntry>(entry, 0);
      if (field == 0) e->value = ValueNameOf(token);
      if (field == 1) e->excluded = reference(kRefJudge);
      if (field == 2) e->greyed = reference(kRefJudge);
      if (field == 3) e->lock = reference(kRefJudge);
      break;
    }
    case EntryKind::kAction: {
      auto* e = RecordAt<AssignmentEntry>(entry, 0);
      if (field == 0) {
        if (const PageDescriptor* page = FindDialogPageByName(nullptr, token)) {
          // Page ids and item numbers share the target field, so the flag set next to it is what
          // tells them apart. A page name is tried first and hides a symbol of the same name.
          e->target = static_cast<int16_t>(page->page_id);
          e->target_is_page = 1;
        } else if (const SymbolRow* symbol = FindSymbolByName(token)) {
          e->target = symbol->item;
        }
      } else if (token[0] != '\0' && IsDecimalString(token)) {
        int32_t number = 0;
        in_range = ReadLeadingDecimal(token, kInt32Max, &number);
        e->value = number;
      } else if (std::strcmp(token, "Default") == 0) {
        // Relies on field 0 having been filled from the token before. The default comes from the
        // tree as parsed so far, so an item whose node has not been read yet gives 0.
        e->value = e->target_is_page != 0 ? 0 : GetParseTreeItemDefault(state, e->target);
      } else {
        const EnumNameRow* row = FindEnumNameByName(token);
        e->value = row != nullptr ? static_cast<int32_t>(row->ui_value) : 0;
      }
      break;
    }
    case EntryKind::kTransact: {
      auto* e = RecordAt<TransactEntry>(entry, 0);
      if (field == 0) e->condition = reference(kRefJudge);
      if (field == 1) e->assignments = reference(kRefAction);
      break;
    }
    case EntryKind::kAlertAction: {
      auto* e = RecordAt<AlertActionEntry>(entry, 0);
      if (field == 0) e->answer = SymbolIdOf(token);
      if (field == 1) e->transacts = reference(kRefTransact);
      if (field == 2) {
        const PageDescriptor* page = FindDialogPageByName(nullptr, token);
        e->dialog_page = page != nullptr ? static_cast<int16_t>(page->page_id) : 0;
      }
      if (field == 3) e->dialog_item = TemplateDialogItemOf(token);
      break;
    }
    case EntryKind::kAlert: {
      auto* e = RecordAt<AlertEntry>(entry, 0);
      if (field == 0) e->condition = reference(kRefJudge);
      if (field == 1) {
        const MessageNameRow* message = FindMessageNameByName(nullptr, token);
        e->message_id = message != nullptr ? message->id : 0;
      }
      if (field == 2) e->icon = static_cast<int16_t>(FindNameValue(kIconNames, token));
      if (field == 3) e->buttons = static_cast<int16_t>(FindNameValue(kButtonNames, token));
      if (field == 4) e->alert_kind = static_cast<int16_t>(FindNameValue(kAlertKindNames, token));
      if (field == 5) e->actions = reference(kRefAlertAction);
      break;
    }
    case EntryKind::kExclusive: {
      auto* e = RecordAt<ExclusiveRule>(entry, 0);
      if (field == 0) e->symbol_id = SymbolIdOf(token);
      if (field == 1) e->excluded = reference(kRefJudge);
      if (field == 2) e->greyed = reference(kRefJudge);
      if (field == 3) e->per_value = reference(kRefItem);
      if (field == 4) e->alerts = reference(kRefAlert);
      if (field == 5) e->transacts1 = reference(kRefTransact);
      if (field == 6) e->transacts2 = reference(kRefTransact);
      if (field == 7) e->lock = reference(kRefJudge);
      break;
    }
  }
  return in_range;
}

// Reads the braced entries of a value into a new process-heap array of
// records; false when the value ends before its closing "}", a token is
// too long or memory runs out.
bool ReadEntries(ParseState* state, TokenBuffer* value, EntryKind kind, unsigned char** entries, uint32_t* count) {
  const EntryLayout layout = LayoutOf(kind);
  *entries = nullptr;
  *count = 0;
  uint32_t capacity = 0;
  int field = layout.fields;  // the next token starts a new entry
  // Braces are only counted; entries are divided by the number of tokens. For Transact, with two
  // fields, "{ {Judge1 Action1} {Judge2 Action2} }" and "{ Judge1 Action1 Judge2 Action2 }" both
  // give two entries.
  uint32_t depth = 0;
  char token[kRuleTokenSize];
  for (;;) {
    const int cls = ScanToken(value, token);
    // An empty token of class other means that the text has ended. Reaching it here means that the
    // closing "}" was missing, so it fails like an over-long token.
    bool ok = cls != kTokenTooLong && !(cls == kTokenOther && token[0] == '\0');
    if (ok && cls == kTokenBracket && token[0] == '{') {
      ++depth;
      continue;
    }
    if (ok && cls == kTokenBracket && token[0] == '}') {
      if (depth == 0) continue;  // a stray "}" before any "{" closes nothing
      // The brace that closes the outermost level ends the reading, and text after it is not
      // looked at. "{}" succeeds with a count of 0 and a null array.
      if (--depth == 0) return true;
      continue;
    }
    if (ok && field == layout.fields) {
      if (*count == capacity) {
        // The array holds 4 entries at first, then 8, 16 and so on. Sizing in 64 bits keeps the
        // product from wrapping before it is compared with the 2 GB bound.
        const uint64_t grown = capacity == 0 ? 4 : static_cast<uint64_t>(capacity) * 2;
        const uint64_t bytes = grown * layout.size;
        auto* block = bytes > 0x7FFFFFFF ? nullptr : static_cast<unsigned char*>(HeapZeroAlloc(bytes));
        if (block == nullptr) {
          ok = false;
        } else {
          // The old array is released only after its entries are copied, so for a moment both
          // blocks count against the parse's byte budget.
          if (*entries != nullptr) std::memcpy(block, *entries, static_cast<size_t>(*count) * layout.size);
          HeapRelease(*entries);
          *entries = block;
          capacity = static_cast<uint32_t>(grown);
        }
      }
      if (ok) {
        // Counted before it is filled, because FillField below addresses the current entry as
        // count - 1.
        ++*count;
        field = 0;
      }
    }
    if (ok && !FillField(state, kind, *entries + static_cast<size_t>(*count - 1) * layout.size, field, token)) {
      RefuseNumberOutOfRange(state);
      ok = false;
    }
    if (!ok) {
      // On failure the array is released and both outputs are reset, so a caller that gets false
      // has nothing to free.
      HeapRelease(*entries);
      *entries = nullptr;
      *count = 0;
      return false;
    }
    ++field;
  }
}

// The statement number of the option; a name after "=" joins the kind's
// name table. 0 refuses the statement, as does a number outside the 32-bit
// range (noted on the state).
int32_t ReadOption(ParseState* state, StatementTokens* tokens, int table) {
  const char* option = tokens->option.text;
  bool in_range = true;
  const int32_t number = ReadStatementNumber(option, &in_range);
  // Going through RefuseNumberOutOfRange records the line for the report; a plain 0 rejects the
  // statement without counting it as a number error.
  if (!in_range) return RefuseNumberOutOfRange(state);
  if (number == 0) return 0;
  if (const char* equals = std::strchr(option, '=')) {
    // "12=Foo" registers Foo for 12, while "12" and "12=" are accepted without a name. This
    // happens before the value is read, so the name stays registered even if the value is then
    // rejected.
    if (equals[1] != '\0' && !AddRuleName(table, equals + 1, number)) return 0;
  }
  return number;
}

// Shared body of the five numbered entry-list keywords. Whatever can fail is done before the
// statement is linked, so a rejected statement leaves the state's list as it was.
int HandleEntryList(ParseState* state, StatementTokens* tokens, EntryKind kind, int list, int table) {
  if (state == nullptr || tokens == nullptr) return 0;
  const int32_t number = ReadOption(state, tokens, table);
  if (number == 0) return 0;
  // ScanToken uses length as its read position, so setting it to 0 starts the scan at the
  // beginning of the value.
  tokens->value.length = 0;
  unsigned char* entries = nullptr;
  uint32_t count = 0;
  if (!ReadEntries(state, &tokens->value, kind, &entries, &count)) return 0;
  auto* statement = static_cast<RuleStatement*>(HeapZeroAlloc(sizeof(RuleStatement)));
  if (statement == nullptr) {
    HeapRelease(entries);
    return 0;
  }
  statement->number = number;
  statement->entry_count = count;
  statement->entry_size = static_cast<uint32_t>(LayoutOf(kind).size);
  statement->entries = entries;
  ListTails* tails = nullptr;
  // Must come before the linking: a rebuild walks the state's lists, and if the new statement were
  // already in one it would be taken as the tail and then linked to itself.
  if (!TailsFor(state, &tails)) {
    HeapRelease(entries);
    HeapRelease(statement);
    return 0;
  }
  if (tails->rules[list] == nullptr) {
    state->rule_lists[list] = statement;
  } else {
    tails->rules[list]->next = statement;
  }
  tails->rules[list] = statement;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scanner, compiler, references

int ScanToken(TokenBuffer* value, char out[kRuleTokenSize]) {
  out[0] = '\0';
  // An unusable buffer looks the same to callers as the end of the text: class other with an empty
  // token.
  if (value == nullptr || value->text == nullptr || value->length > value->capacity) return kTokenOther;
  char* text = value->text;
  // An alias of the buffer's length field, so moving pos is what carries the read position over to
  // the next call.
  uint32_t& pos = value->length;
  while (text[pos] != '\0' && HasClass(static_cast<unsigned char>(text[pos]), kClassBlank | kClassLineEnd)) ++pos;
  const char first = text[pos];
  if (first == '\0') return kTokenOther;

  uint32_t end = pos;
  int cls = kTokenOther;
  if (IsKeywordChar(first)) {
    while (IsDigitChar(text[end])) ++end;
    // Digits make a number only if no further keyword character follows: "12)" starts with the
    // number 12, whereas "12ab" is read as one word.
    if (end > pos && !IsKeywordChar(text[end])) {
      cls = kTokenNumber;
    } else {
      while (IsKeywordChar(text[end])) ++end;
      cls = kTokenWord;
    }
  } else if (first == '(' || first == ')' || first == '{' || first == '}') {
    // Brackets are taken one at a time, so "((" opens two levels, unlike operators, which are
    // taken as a run.
    end = pos + 1;
    cls = kTokenBracket;
  } else if (IsOperatorChar(first)) {
    while (IsOperatorChar(text[end])) ++end;
    cls = kTokenOperator;
  } else {
    end = pos + 1;
  }
  const uint32_t length = end - pos;
  // On this path out stays empty, so callers have to test the class before they look at the token.
  if (length > kRuleTokenMaxLength) {
    pos = end;  // the token is passed over, so a caller that goes on cannot loop
    return kTokenTooLong;
  }
  std::memcpy(out, text + pos, length);
  out[length] = '\0';
  // The token is blanked out in the value itself. A value can therefore be scanned only once:
  // after setting length back to 0, a second scan would skip over the blanks where the tokens
  // stood.
  std::memset(text + pos, ' ', length);
  pos = end;
  return cls;
}

// Compiles a value into a process-heap array of cells closed by an end cell; the caller owns it
// and releases it with ParseHeapFree. Success means only that the text could be read to its end.
// Whether operands and operators balance is left to IsConditionWellFormed, which HandleJudge calls
// next.
ConditionCell* CompileCondition(ParseState* state, TokenBuffer* value, int32_t* byte_length) {
  if (byte_length != nullptr) *byte_length = 0;
  if (state == nullptr || value == nullptr) return nullptr;
  try {
    ConditionBuilder builder{state, value, {}};
    if (!CompileLevel(builder, 0)) {
      if (builder.number_out_of_range) RefuseNumberOutOfRange(state);
      return nullptr;
    }
    const size_t bytes = builder.cells.size() * sizeof(ConditionCell);
    auto* cells = static_cast<ConditionCell*>(HeapZeroAlloc(bytes));
    if (cells == nullptr) return nullptr;
    std::memcpy(static_cast<void*>(cells), builder.cells.data(), bytes);
    if (byte_length != nullptr) *byte_length = static_cast<int32_t>(bytes);
    return cells;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Replays the postfix cells by stack depth alone, without values. A, 1, ==, end runs through
// depths 1, 2, 1 and is accepted. A lone end cell is met at depth 0 and is rejected, as is A, 1,
// end at depth 2.
int IsConditionWellFormed(const ConditionCell* cells, size_t count) {
  if (cells == nullptr) return 0;
  int depth = 0;
  for (size_t i = 0; i < count; ++i) {
    const int16_t kind = cells[i].kind;
    const int16_t value = cells[i].value;
    if (kind == kCellItem || kind == kCellConstant) {
      // Keeps the number of operands waiting at once below the limit, however long the condition
      // is.
      if (++depth >= kConditionDepthLimit) return 0;
    } else if (kind == kCellOperator && value >= kOpEqual && value <= kOpLessEqual) {
      // An operator in this range takes two operands and leaves one result, so the depth falls by
      // one.
      if (depth < 2) return 0;
      --depth;
    } else if (kind == kCellOperator && value == kOpEnd) {
      return depth == 1 ? 1 : 0;
    } else {
      return 0;
    }
  }
  return 0;  // no end cell
}

// Collects the digits found before the first "=" or blank and skips other characters, so
// "Judge12=Foo" gives 12. A "-" anywhere in that part makes the number negative. Without digits
// the result is 0 with in_range true, which lets callers tell it from a number that is too large.
int32_t ReadStatementNumber(const char* option, bool* in_range) {
  if (in_range != nullptr) *in_range = true;
  if (option == nullptr) return 0;
  // The magnitude stops growing once it passes the 32-bit range.
  constexpr int64_t kLimit = kInt32Max + 1;
  int64_t number = 0;
  bool negative = false;
  for (; *option != '\0' && *option != '=' && !HasClass(static_cast<unsigned char>(*option), kClassBlank);
       ++option) {
    if (*option == '-') negative = true;
    // Growth stops only after the limit has been passed, so the value stays far below the 64-bit
    // maximum yet is still recognised as too large. 2147483648 is refused, while -2147483648 is
    // still accepted.
    if (IsDigitChar(*option) && number <= kLimit) number = number * 10 + (*option - '0');
  }
  if (negative) number = -number;
  if (number < std::numeric_limits<int32_t>::min() || number > kInt32Max) {
    if (in_range != nullptr) *in_range = false;
    return 0;
  }
  return static_cast<int32_t>(number);
}

int32_t ResolveRuleReference(const char* token, int expected_kind, bool* in_range) {
  if (in_range != nullptr) *in_range = true;
  if (token == nullptr) return 0;
  // Compared as prefixes and in this order, so "AlertAction" has to stand before "Alert" or it
  // would be taken for an Alert. In a reference field, a name that begins with one of these words
  // is read as a numbered reference and does not reach the name table.
  static const struct {
    const char* prefix;
    int kind;
  } kPrefixes[] = {{"Judge", kRefJudge},   {"Item", kRefItem},   {"Action", kRefAction}, {"Transact", kRefTransact},
                   {"AlertAction", kRefAlertAction}, {"Alert", kRefAlert}, {"NULL", kRefNull}};
  int kind = kRefName;
  for (const auto& p : kPrefixes) {
    if (std::strncmp(token, p.prefix, std::strlen(p.prefix)) == 0) {
      kind = p.kind;
      break;
    }
  }
  if (kind == kRefName) {
    const int table = TableOfKind(expected_kind);
    // A name resolves only if its statement came earlier in the description; otherwise the
    // reference is 0.
    return table < 0 ? 0 : FindRuleName(table, token);
  }
  // A reference of the wrong kind, such as Item3 where a Judge is expected, becomes 0 just like
  // NULL and does not refuse the statement.
  if (kind == kRefNull || kind != expected_kind) return 0;
  // The number is not checked against the statements read so far, so a numbered reference may
  // point to a statement further down.
  return ReadStatementNumber(token, in_range);
}

// The item's node as the image lookup finds it (its slot, or the first node
// of the list with the item number), then its default by the base kind of
// its type word. During the parse links are pointers.
int32_t GetParseTreeItemDefault(const ParseState* state, int16_t item) {
  if (state == nullptr || state->header == nullptr || item == 0) return 0;
  const CompiledDescription* header = state->header;
  const auto number = static_cast<uint16_t>(item);
  const ItemNode* node = nullptr;
  if (const int slot = NodeSlotIndex(number); slot >= 0) {
    node = reinterpret_cast<const ItemNode*>(static_cast<uintptr_t>(header->node_slots[slot].get()));
  } else {
    node = FindParseNodeByItem(state, number);
  }
  if (node == nullptr || node->values.get() == 0) return 0;
  const void* values = reinterpret_cast<const void*>(static_cast<uintptr_t>(node->values.get()));
  switch (BaseKindOf(node->type_word)) {
    case 0x01: {
      // A list's default is kept as an index, so the record at that index has to be found to get
      // the value.
      const ListValueRecord* record = FindParseValueAt(state, node->values, node->default_index);
      return record != nullptr ? static_cast<uint16_t>(record->value.get()) : 0;
    }
    case 0x04:
      return static_cast<int32_t>(static_cast<const BooleanRecord*>(values)->default_value.get());
    case 0x08:
      return static_cast<const NumericRecord*>(values)->default_value;
    case 0x10:
      return static_cast<const StringRecord*>(values)->default_value;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Keyword handlers

int HandleJudge(ParseState* state, StatementTokens* tokens) {
  if (state == nullptr || tokens == nullptr) return 0;
  const int32_t number = ReadOption(state, tokens, kTableJudge);
  if (number == 0) return 0;
  tokens->value.length = 0;
  int32_t bytes = 0;
  ConditionCell* cells = CompileCondition(state, &tokens->value, &bytes);
  if (cells == nullptr) return 0;
  const size_t count = static_cast<size_t>(bytes) / sizeof(ConditionCell);
  // Cells inlined from earlier Judges count again: a few lines could
  // otherwise make the description grow without bound.
  auto* judge = IsConditionWellFormed(cells, count) && ChargeParseCells(count)
                    ? static_cast<JudgeEntry*>(HeapZeroAlloc(sizeof(JudgeEntry)))
                    : nullptr;
  ListTails* tails = nullptr;
  if (judge == nullptr || !TailsFor(state, &tails)) {
    HeapRelease(judge);
    HeapRelease(cells);
    return 0;
  }
  try {
    // The last step that can fail. It comes before the entry is filled and linked, so from here on
    // the map and the list agree. If it throws, the map holds no pointer to the judge released
    // below. A repeated number keeps the earlier Judge in the map, although both are in the list.
    tails->judge_by_number.emplace(number, judge);
  } catch (const std::bad_alloc&) {
    NoteParseAllocationFailure();
    HeapRelease(judge);
    HeapRelease(cells);
    return 0;
  }
  judge->number = number;
  judge->byte_length = bytes;
  judge->cells = cells;
  if (tails->judge == nullptr) {
    state->judges = judge;
  } else {
    tails->judge->next = judge;
  }
  tails->judge = judge;
  return 1;
}

// The five handlers differ only in entry kind, list and name table. The table number is one above
// the list number because Judge has a name table but no place among the rule lists.
int HandleItem(ParseState* state, StatementTokens* tokens) {
  return HandleEntryList(state, tokens, EntryKind::kItem, kRuleListItems, 1);
}
int HandleAction(ParseState* state, StatementTokens* tokens) {
  return HandleEntryList(state, tokens, EntryKind::kAction, kRuleListActions, 2);
}
int HandleTransact(ParseState* state, StatementTokens* tokens) {
  return HandleEntryList(state, tokens, EntryKind::kTransact, kRuleListTransacts, 3);
}
int HandleAlertAction(ParseState* state, StatementTokens* tokens) {
  return HandleEntryList(state, tokens, EntryKind::kAlertAction, kRuleListAlertActions, 4);
}
int HandleAlert(ParseState* state, StatementTokens* tokens) {
  return HandleEntryList(state, tokens, EntryKind::kAlert, kRuleListAlerts, 5);
}

// Exclusive has no number; its records join the one list of all Exclusive
// statements, all of them or none.
int HandleExclusive(ParseState* state, StatementTokens* tokens) {
  if (state == nullptr || tokens == nullptr) return 0;
  tokens->value.length = 0;
  unsigned char* records = nullptr;
  uint32_t count = 0;
  if (!ReadEntries(state, &tokens->value, EntryKind::kExclusive, &records, &count)) return 0;
  ExclusiveRuleEntry* first = nullptr;
  ExclusiveRuleEntry* last = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    void* block = HeapZeroAlloc(sizeof(ExclusiveRuleEntry));
    if (block == nullptr) {
      // Undoes the nodes made so far. Nothing has been linked to the state yet, so the list of
      // earlier statements is untouched.
      while (first != nullptr) {
        ExclusiveRuleEntry* next = first->next;
        HeapRelease(first);
        first = next;
      }
      HeapRelease(records);
      return 0;
    }
    // The node is constructed in the block first, so its link has its initial value before the
    // rule is copied in.
    auto* entry = new (block) ExclusiveRuleEntry{};
    std::memcpy(static_cast<void*>(&entry->rule), records + static_cast<size_t>(i) * sizeof(ExclusiveRule),
                sizeof(ExclusiveRule));
    if (last == nullptr) {
      first = entry;
    } else {
      last->next = entry;
    }
    last = entry;
  }
  HeapRelease(records);
  // An empty pair of braces yields no records; the statement is still accepted and the list stays
  // as it is.
  if (first != nullptr) {
    ListTails* tails = nullptr;
    if (!TailsFor(state, &tails)) {
      while (first != nullptr) {
        ExclusiveRuleEntry* next = first->next;
        HeapRelease(first);
        first = next;
      }
      return 0;
    }
    if (tails->exclusive == nullptr) {
      state->exclusive_rules = first;
    } else {
      tails->exclusive->next = first;
    }
    // The new chain is appended as a whole, so the tail moves straight to its last node.
    tails->exclusive = last;
  }
  return 1;
}

// Names must not carry over from one parse to the next, or a reference could resolve to a number
// of another description.
void ResetRuleNameTables() {
  for (NameTable& table : g_name_tables) {
    table.entries.clear();
    table.first.clear();
  }
}

void FreeRuleNameTables() {
  for (NameTable& table : g_name_tables) {
    // Swapping with an empty container gives the memory back, where clear() may keep the vector's
    // capacity.
    std::vector<std::pair<std::string, int32_t>>().swap(table.entries);
    std::unordered_map<std::string, int32_t>().swap(table.first);
  }
}

void FreeRuleParseLists(ParseState* state) {
  if (state == nullptr) return;
  // Without this, a later state allocated at the same address would match g_tails.state, and its
  // first append would write through a pointer to a freed record.
  if (g_tails.state == state) g_tails = ListTails{};
  for (JudgeEntry* j = state->judges; j != nullptr;) {
    JudgeEntry* next = j->next;
    HeapRelease(j->cells);
    HeapRelease(j);
    j = next;
  }
  state->judges = nullptr;
  for (RuleStatement*& list : state->rule_lists) {
    for (RuleStatement* s = list; s != nullptr;) {
      RuleStatement* next = s->next;
      // Entries are null for a statement with empty braces; ParseHeapFree ignores null.
      HeapRelease(s->entries);
      HeapRelease(s);
      s = next;
    }
    // The loop variable is a reference, so this clears the head in the state itself, and a second
    // call finds empty lists.
    list = nullptr;
  }
  for (ExclusiveRuleEntry* e = state->exclusive_rules; e != nullptr;) {
    ExclusiveRuleEntry* next = e->next;
    HeapRelease(e);
    e = next;
  }
  state->exclusive_rules = nullptr;
}

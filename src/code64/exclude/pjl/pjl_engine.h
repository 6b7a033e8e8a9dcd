// The "@PJL SET" command-text engine of the constraint API: the command
// definitions, the parse of a command line, apply, compose, change and
// merge of command texts, and the value lists the exports hand out.
//
// A command text is 8-bit text of lines "@PJL SET key = value\r\n". The
// engine maps each key to a setting item through the command-definition
// table (GetItemValueListTable), applies values to an ExcHandle and its
// driver context, composes the held settings back into lines and works out
// which lines of the caller's base text the rules changed. Command texts
// come from outside programs: every walk is bounded by the text's NUL, a
// token longer than kPjlTokenMax bytes makes its line malformed, and a text
// buffer never grows past kCommandTextLimit bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/exclude/pjl/pjl_line.h"

struct ExcHandle;
struct ItemNode;

// ---------------------------------------------------------------- limits

// Buffers for a key or value token (kPjlTokenMax bytes) hold one byte more.
inline constexpr size_t kPjlTokenBuffer = kPjlTokenMax + 1;
// Largest text a command-text buffer holds (terminator included).
inline constexpr size_t kCommandTextLimit = size_t{16} * 1024 * 1024;
// Item slots of a handle: items 1..747 (746 and 747 live only in the handle).
inline constexpr uint32_t kHandleItemCount = 747;
inline constexpr uint32_t kLastContextItem = 745;
inline constexpr uint32_t kBookletItem = 747;

// Apply modes.
inline constexpr int kApplyDirect = 0;
inline constexpr int kApplyRules = 1;

// ---------------------------------------------------------------- text buffer

// A growable 8-bit text: starts as a zero-filled block of 4096 bytes and
// grows in steps of 4096 bytes. Appended text is followed by a NUL that is
// not counted in the length. An append that cannot grow the buffer (no
// memory, or past kCommandTextLimit) leaves the contents as they were and
// marks the buffer failed; the owner then answers -1 rather than a cut
// text.
class CommandTextBuffer {
 public:
  static constexpr int32_t kStep = 4096;

  CommandTextBuffer();
  ~CommandTextBuffer();
  CommandTextBuffer(const CommandTextBuffer&) = delete;
  CommandTextBuffer& operator=(const CommandTextBuffer&) = delete;

  bool Append(const char* text, size_t length);
  bool Append(const char* text);
  bool AppendByte(char byte);
  // Appends a NUL that counts in the length (the end of a text or of a
  // multi-string).
  bool AppendTerminator();
  // Cuts the text back to `length` bytes (never grows it).
  void Truncate(int32_t length);
  // Length 0, contents zeroed; the failed mark is kept.
  void Clear();

  int32_t capacity() const { return capacity_; }
  int32_t length() const { return length_; }
  const char* data() const { return bytes_ != nullptr ? bytes_ : ""; }
  bool failed() const { return failed_; }
  void MarkFailed() { failed_ = true; }

 private:
  bool Reserve(size_t needed);

  int32_t capacity_ = 0;
  int32_t length_ = 0;
  char* bytes_ = nullptr;
  bool failed_ = false;
};

// Appends "@PJL SET " key " = " value " \r\n".
bool AppendPjlSetLine(CommandTextBuffer* buffer, const char* key, const char* value);

// ---------------------------------------------------------------- static tables

struct RequiredItemTable {
  const uint16_t* items;
  int32_t count;
};
// The items a base must set for command texts to work on a handle:
// dmPaperSize, dmOrientation, tdmOutPaperSize, dmDefaultSource.
RequiredItemTable GetRequiredItemTable();

// An item without a definition of its own that is composed through the
// definition of its partner.
struct ComposeAliasRow {
  uint16_t item;
  uint16_t partner;
};
struct ComposeAliasTable {
  const ComposeAliasRow* rows;
  int32_t count;
};
ComposeAliasTable GetComposeAliasTable();

// One row of the watermark commands: which stamp kinds it serves (0 text
// stamps, 1 image stamps, 16 both), how many following rows to skip, the
// value kind (the definition kinds; 256 a literal line) and the item.
inline constexpr uint32_t kWatermarkBothKinds = 16;
inline constexpr uint32_t kValueKindLiteral = 256;
struct WatermarkCommandRow {
  uint32_t selector;
  uint32_t skip;
  uint32_t kind;
  uint16_t item;
};
struct WatermarkCommandTable {
  const WatermarkCommandRow* rows;
  int32_t count;
};
WatermarkCommandTable GetWatermarkCommandTable();

// The fixed names of the force-feed key.
inline constexpr const char* kForceFeedNames[3] = {"SEF", "LEF", "ALL"};

// The value of a quoted-text definition: the value text itself, carried at
// full pointer width to the item write.
uint64_t QuotedTextValue(DriverContext* context, const ItemNode* node, const char* text);

// ---------------------------------------------------------------- lookups

// Parses one line at `text` into `key` and `value` (kPjlTokenBuffer bytes
// each). Bytes consumed by the line (> 0), 0 at the end of the text, -1
// when the line is malformed.
int32_t ParsePjlSetLine(const char* text, char* key, char* value);
// The value of the first well-formed line with that key; empty when none
// (the walk stops at the first malformed line).
void FindPjlKeyValue(const char* text, const char* key, char* value);
// 1 when the text sets the key to exactly the value.
int HasPjlKeyValue(const char* text, const char* key, const char* value);
// Walks the whole text; 1 when every line is well-formed.
int IsWellFormedCommandText(const char* text);

const CommandDefinition* FindCommandByKey(ExcHandle* handle, const char* key, uint64_t usage_mask);
const CommandDefinition* FindCommandByItem(uint64_t item, uint64_t usage_mask);
// The description node of the item that carries its command line.
const ItemNode* FindRuleNodeByKey(DriverContext* context, uint64_t item, uint64_t variant);
int IsCommandApplicable(ExcHandle* handle, const CommandDefinition* definition);
int IsOptionAvailable(DriverContext* context, const CommandDefinition* definition, const CommandOption* option);
// Among the options named `name`: the first whose condition holds, else the
// first of them; null when no option has the name.
const CommandOption* FindOption(DriverContext* context, const CommandDefinition* definition, const char* name);

// ---------------------------------------------------------------- values

// Value text to item value, by the definition's value kind. Numbers are
// decimal digits only (anything else is refused: `ok` false), computed in
// 64 bits and clamped to the item's range.
int64_t ParseNodeValue(DriverContext* context, const CommandDefinition* definition, const ItemNode* node,
                       const char* text, bool* ok);
// Item value to value text by kind (1 the value's name, 4 the true or false
// name, 8 the scaled number, 16 the item text in double quotes). False and
// an empty text when there is none.
bool FormatNodeValue(DriverContext* context, uint32_t kind, uint64_t item, const ItemNode* node, uint64_t value,
                     char* text, size_t text_size);
// Number scaling by the node's multiplier N and divisor D (special code 2
// also by 1200 / tdmDstResolutionW). Zero N, D or resolution: unscaled.
uint32_t ScaleNumberToValue(DriverContext* context, uint64_t item, const ItemNode* node, uint32_t number);
uint32_t ScaleValueToNumber(DriverContext* context, uint64_t item, const ItemNode* node, uint32_t value);

// ---------------------------------------------------------------- apply

// Booklet pairs and the duplex-type direction offset.
int32_t DuplexTypeFromBooklet(ExcHandle* handle, int32_t duplex_type);
void SetHandleItemValue(ExcHandle* handle, uint32_t item, int32_t value, int mode);
void RefreshHandleValues(ExcHandle* handle);
// Applies one line to the handle (mode kApplyDirect or kApplyRules). 0.
int32_t ApplyCommandLine(ExcHandle* handle, const CommandDefinition* definition, const char* key,
                         const char* value, int mode);

// ---------------------------------------------------------------- compose

// Lines for every held item, then a counted NUL. -1 when the buffer failed.
int32_t ComposeAllCommands(CommandTextBuffer* buffer, ExcHandle* handle);
// Recompute, compose, diff against the base and merge into a new base.
// 0 no change, 1 change text stored, -1 failure (the base and the change
// text then stay as they were).
int32_t RebuildCommandBase(ExcHandle* handle, const char* applied);
// The change: each composed line whose key the base has, when the base's
// value (its last line for the key) differs and the applied text did not
// ask for the composed value, or when it agrees but the applied text asked
// for another one (the request was refused).
int32_t DiffCommandTexts(CommandTextBuffer* buffer, const char* base, const char* composed, const char* applied);
// The new base: the old base's keys in its order, each once at its first
// line, with the composed value; with an applied text a key only a command
// definition knows keeps the applied text's value or its own last one;
// other keys go. Keys are looked up in hash indexes, so a long base costs
// a few walks of its text.
int32_t MergeCommandTexts(CommandTextBuffer* buffer, ExcHandle* handle, const char* old_base, const char* composed,
                          const char* applied);

// ---------------------------------------------------------------- value lists

// 1 when applying the option changes nothing else in the base. The handle
// and its context come out exactly as they went in.
int TryCommandOption(ExcHandle* handle, const CommandDefinition* definition, const CommandOption* option);
// Writes the value to the item, recomputes, reads it back and restores the
// context.
int64_t ClampTrialNumber(ExcHandle* handle, uint64_t item, int64_t value);
int IsShortEdgeFeed(DriverContext* context);
int IsLongEdgeFeed(DriverContext* context);
// Multi-strings (each name NUL-ended, one more NUL when not empty). -1
// when the buffer failed.
int32_t ListEnumValues(ExcHandle* handle, const CommandDefinition* definition, int tested, CommandTextBuffer* buffer);
int32_t ListNumberRange(ExcHandle* handle, const CommandDefinition* definition, int tested,
                        CommandTextBuffer* buffer);
// The names of the definition's options that are available on the context;
// for a described enumerated row, the value names of its description node.
int32_t ListPrinterOptions(DriverContext* context, const CommandDefinition* definition, CommandTextBuffer* buffer);

// The value text of an installed-option row. 1 when the buffer is too
// small, else 0; `out_size` receives the text length + 1 (0 without text).
int32_t PrinterValueText(DriverContext* context, const CommandDefinition* definition, int32_t buffer_size,
                         char* buffer, int32_t* out_size);

// The watermark lines of the stored stamp of that kind (0 text, 1 image).
// -1 when the buffer failed.
int32_t ComposeWatermarkCommands(CommandTextBuffer* buffer, DriverContext* context, int32_t stamp_kind);

// The option names of `item` that the rules allow now, as a multi-string
// (each name NUL-ended, one more NUL at the end) into `buffer` when it
// holds `buffer_size` bytes; `out_size` receives the size needed. 0, 1
// when the buffer is too small, -1 when its work array cannot be made.
int32_t ListAllowedOptionNames(DriverContext* context, ItemNumber item, uint32_t buffer_size, char* buffer,
                               uint32_t* out_size);

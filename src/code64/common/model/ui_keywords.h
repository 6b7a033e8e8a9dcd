// Records of the UI keyword handlers that live only in the parse tree, and
// the parse-time meaning of the compiled records they fill.
//
// While the description is parsed every link of a compiled record holds an
// ordinary pointer to a process-heap block. Two fields hold references that
// the serialiser resolves:
// - CommandGroup::condition holds the Judge number of the group's condition
//   (0 none), not a link;
// - a kind-2 StringCommandEntry holds the CommandString id in `length` and 0
//   in `text`.
// A variant node shares its base's value records and OptionCommand record,
// and an Identity node the value records of the node it names; each shared
// record belongs to the parse tree once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/model/parse_state.h"

// One CommandString statement, in statement order.
struct CommandStringEntry {
  CommandStringEntry* next;
  int32_t id;
  int32_t length;  // bytes of the text, NUL included
  char* text;      // decoded 8-bit text
};

// The first word of a UI type expression is held in this many bytes with its
// terminator; a longer word refuses the OpenUI statement.
inline constexpr size_t kUiTypeWordCapacity = 16;

// Command-group bodies nest; a body nested deeper than this ends the group
// where it stands (what was read before it is kept).
inline constexpr int kCommandGroupDepthLimit = 16;

// The divisor of a NumericValue record when the statement gives none (or 0).
inline constexpr uint16_t kDefaultNumericDivisor = 1;

// The first node of the parse's node list with the item number, or null.
const ItemNode* FindParseNodeByItem(const ParseState* state, uint16_t item);
// The value record at `position` (from 0) of the parse's value list that
// begins with the record at `head`, or null.
const ListValueRecord* FindParseValueAt(const ParseState* state, uint64_t head, int32_t position);

// Checks a compiled description read from outside (the cache file) before
// anything follows its links. A block that passes can be fixed up and read
// without further tests: every link points inside the block at a whole
// record of the kind the field names, records do not overlap, lists end,
// texts and conditions end inside the block (conditions inside the rule
// region), counts fit, and every record that the fix-up converts is reached
// once (only texts, paper arrays, OptionCommand records of one symbol and
// rule-region records may be shared). The check reads nothing outside the
// block and its work grows with the block's size.
#pragma once

#include <cstdint>
#include <span>

enum class ImageFault : uint8_t {
  kNone = 0,
  kTooSmall,             // 16712 bytes or fewer
  kSizeMismatch,         // the header's size differs from the block's length
  kLinkOutOfRange,       // a link at or past the end of the block
  kLinkIntoHeader,       // a link to a record inside the header
  kRecordPastEnd,        // a record that does not fit before the end
  kBadTaggedLink,        // a non-zero tagged link whose low four bits are not 0001
  kMisalignedTarget,     // a rule-region record off a multiple of 4, a wide text at an odd offset
  kOutsideRuleRegion,    // a rule-region record at or past the first item- or string-region record
  kListCycle,            // a list that comes back to one of its records
  kSharedRecord,         // a record that must have one owner reached twice
  kOverlap,              // two records that share bytes
  kConditionPastRegion,  // a condition without its end cell inside the rule region
  kConditionMalformed,   // cells that do not form one complete expression
  kTextUnterminated,     // a text without its terminator inside the block
  kBadCount,             // a negative count, or count x record size past the end
  kMissingLink,          // 0 where the format requires a record
  kBadEntryKind,         // a command-group entry of an unknown kind
  kBadTextLength,        // a command-string length that does not match its text
  kBadSlot,              // a node slot that holds no node of its item
  kBadExclusiveChain,    // ExclusiveRule records that do not lie back to back
  kBadExclusiveLink,     // a node linking no ExclusiveRule of its symbol
  kBadSharedValues,      // a shared-values node linking no value list of its type
  kUnexpectedValues,     // value records under a type that has none
};

struct ImageVerdict {
  ImageFault fault = ImageFault::kNone;
  // Offset of the link field, record or text where the fault was found.
  uint64_t offset = 0;
  bool valid() const { return fault == ImageFault::kNone; }
};

// Checks a block as it lies in the cache file (links hold offsets). Answers
// valid or the first fault found.
ImageVerdict ValidateCompiledImage(std::span<const unsigned char> image);

// A short English name of the fault, for test output.
const char* ImageFaultName(ImageFault fault);

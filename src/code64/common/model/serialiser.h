// Turns the parse tree of a model description into the relocatable compiled
// description block and turns a block's offsets into addresses. Three size
// passes give the block's size, the serialisers copy the parse records into
// the block region by region (rule, item, string region, then the header)
// while freeing them, and the fix-up converts every link in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/model/compiled_format.h"
#include "code64/common/model/parse_state.h"

// Sizes of the three regions in bytes, summed in 64 bits. An OptionCommand
// record shared by a variant and its base is counted for each node, so a
// block may end with bytes that nothing references.
uint64_t SizeRuleRegion(const ParseState* state);
uint64_t SizeItemRegion(const ParseState* state);
uint64_t SizeStringRegion(const ParseState* state);
// The bytes the size passes count for the second and later nodes that share
// one OptionCommand record (its texts included): what the serialiser writes
// is the sum of the three sizes plus kHeaderSize minus this surplus.
uint64_t SizeSharedOptionCommandSurplus(const ParseState* state);

// A block larger than this is not built: the header's size field is 32
// bits and a description that would need more is refused.
inline constexpr uint64_t kCompiledImageLimit = uint64_t{1} << 28;

// Writes the three regions and the header into `block` (zero-filled, `size`
// bytes; the caller has stored `size` in the state's header) and frees the
// parse state with every record. Answers the number of bytes written from
// the block's start (header included), or 0 when the records did not fit.
uint64_t SerialiseDescription(unsigned char* block, uint64_t size, ParseState* state);

// Sizes, allocates (process heap, zero-filled) and serialises the parse
// tree; always frees the state. Null when memory runs out, the size passes
// exceed kCompiledImageLimit, the description gives nothing beyond the
// header (such a block could not be told from a truncated cache file), or
// the bytes written differ from the size computed (less the shared-record
// surplus). The block is not fixed up; its size is the header's total_size.
// Free it with FreeCompiledImage.
unsigned char* BuildCompiledImage(ParseState* state);
void FreeCompiledImage(void* block);

// Converts every link of a freshly serialised or freshly read (and
// validated) block into an address, in place. Runs exactly once per block;
// the block starts on an 8-byte boundary (a process-heap block does), so a
// converted tagged link has bit 0 clear. Uses no memory beyond the block
// and no recursion, whatever the nesting of the block's command groups.
CompiledDescription* FixUpDescription(unsigned char* block);

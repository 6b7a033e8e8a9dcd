// Model descriptions come from outside the driver. Whatever bytes one holds,
// compiling it either refuses a description that grows past the parse's
// budget, is empty or is too large for an image, or builds an image that the cache-file check accepts; the fix-up
// then turns its links into addresses inside the block, and the block is
// freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_validator.h"
#include "code64/common/model/serialiser.h"
#include "platform/win32.h"

namespace {

// True when `link` is 0 or an address inside the block.
bool Inside(uint64_t link, const unsigned char* block, size_t size) {
  const auto address = static_cast<uintptr_t>(link);
  const auto start = reinterpret_cast<uintptr_t>(block);
  return link == 0 || (address >= start && address < start + size);
}

// Follows the fixed-up node list and the value lists, reading every text,
// so that a link the fix-up left as an offset or turned twice shows.
void WalkFixedImage(const unsigned char* block, size_t size) {
  const auto* header = reinterpret_cast<const CompiledDescription*>(block);
  if (!Inside(header->node_list, block, size) || !Inside(header->exclusive_rules, block, size)) std::abort();
  for (auto* node = LinkTarget<ItemNode>(header->node_list); node != nullptr; node = LinkTarget<ItemNode>(node->next)) {
    if (!Inside(node->next, block, size) || !Inside(node->values, block, size) ||
        !Inside(node->option_command, block, size) || !Inside(node->exclusive_rule, block, size)) {
      std::abort();
    }
    if (const auto* command = LinkTarget<OptionCommand>(node->option_command)) {
      for (uint64_t text : {command->first_text.get(), command->second_text.get()}) {
        if (!Inside(text, block, size)) std::abort();
        if (text != 0) (void)std::strlen(LinkTarget<char>(text));
      }
    }
    if (!IsListType(node->type_word)) continue;
    for (auto* record = LinkTarget<ListValueRecord>(node->values); record != nullptr;
         record = LinkTarget<ListValueRecord>(record->next)) {
      if (!Inside(record->next, block, size) || !Inside(record->text, block, size)) std::abort();
      if (record->text.get() != 0) (void)std::strlen(LinkTarget<char>(record->text));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ParseReport report;
  ParseState* state = ParseDescriptionBytes(data, static_cast<uint32_t>(size), &report);
  // Bytes in memory always parse to the end, unless the description grows
  // past a budget of the parse (a few lines can inline huge conditions).
  if (state == nullptr) {
    if (report.code != kReadOverBudget || report.line == 0) std::abort();
    return 0;
  }
  // What the image needs. A description past the image limit is refused,
  // and so is one that describes nothing (an image of the header alone
  // could not be told from a truncated cache file); any other must build.
  const uint64_t needed = kHeaderSize + SizeRuleRegion(state) + SizeItemRegion(state) + SizeStringRegion(state);
  unsigned char* image = BuildCompiledImage(state);  // frees the parse state
  if (image == nullptr) {
    if (needed > kHeaderSize && needed <= kCompiledImageLimit) std::abort();
    return 0;
  }
  const auto total = static_cast<size_t>(reinterpret_cast<const CompiledDescription*>(image)->total_size.get());
  if (total != needed) std::abort();
  if (!ValidateCompiledImage(std::span<const unsigned char>(image, total)).valid()) std::abort();
  if (FixUpDescription(image) == nullptr) std::abort();
  WalkFixedImage(image, total);
  FreeCompiledImage(image);
  return 0;
}

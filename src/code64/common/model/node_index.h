// The nodes of a fixed-up compiled description by item number and by
// symbol id. The header gives one slot per item for the numbered ranges
// only, some questions want every node of an item (the variants a rule
// chooses between), and the rules and controls name nodes by symbol, so
// without an index each of those walks the whole node list. The index is
// built on the first question about an image, in one walk, and dropped when
// the image is freed (FreeCompiledImage): the image never changes after its
// fix-up, so the index cannot disagree with it.
#pragma once

#include <cstdint>
#include <span>

#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/compiled_format.h"

// The image's nodes of the item, in node-list order. False (and nothing
// stored) when the index cannot be built for lack of memory; the caller
// then walks the node list itself.
bool IndexedNodesOfItem(const CompiledDescription* image, ItemNumber item, std::span<const ItemNode* const>* nodes);

// The first node of the item, in node-list order, for which `accept`
// answers true; null when none does. Every node of the item is offered
// until one is accepted, so a visitor that answers false sees them all.
template <typename Accept>
const ItemNode* FindNodeOfItem(const CompiledDescription* image, ItemNumber item, Accept accept) {
  if (image == nullptr) return nullptr;
  std::span<const ItemNode* const> nodes;
  if (IndexedNodesOfItem(image, item, &nodes)) {
    for (const ItemNode* node : nodes) {
      if (accept(node)) return node;
    }
    return nullptr;
  }
  for (const ItemNode* node = LinkTarget<ItemNode>(image->node_list); node != nullptr;
       node = LinkTarget<ItemNode>(node->next)) {
    if (static_cast<ItemNumber>(node->item.get()) == item && accept(node)) return node;
  }
  return nullptr;
}

// The first node of the symbol id in node-list order; null when none has
// it.
const ItemNode* FindNodeOfSymbol(const CompiledDescription* image, uint16_t symbol_id);

// Drops the index of the block, if it has one; FreeCompiledImage calls it
// before the block goes back to the heap.
void ForgetNodeIndex(const void* block);

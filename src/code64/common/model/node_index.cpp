#include "code64/common/model/node_index.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// One list of an image's nodes sorted by one 16-bit key (item number or
// symbol id), node-list order kept among nodes of the same key.
struct KeyedNodes {
  std::vector<uint16_t> keys;
  std::vector<const ItemNode*> nodes;

  template <typename KeyOf>
  void Build(const CompiledDescription* image, KeyOf key_of) {
    std::vector<std::pair<uint16_t, const ItemNode*>> pairs;
    for (const ItemNode* node = LinkTarget<ItemNode>(image->node_list); node != nullptr;
         node = LinkTarget<ItemNode>(node->next)) {
      pairs.emplace_back(key_of(node), node);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    keys.reserve(pairs.size());
    nodes.reserve(pairs.size());
    for (const auto& [key, node] : pairs) {
      keys.push_back(key);
      nodes.push_back(node);
    }
  }

  std::span<const ItemNode* const> Of(uint16_t key) const {
    const auto [first, last] = std::equal_range(keys.begin(), keys.end(), key);
    return {nodes.data() + (first - keys.begin()), static_cast<size_t>(last - first)};
  }
};

struct NodeIndex {
  KeyedNodes by_item;
  KeyedNodes by_symbol;
};

std::unique_ptr<NodeIndex> BuildIndex(const CompiledDescription* image) {
  auto index = std::make_unique<NodeIndex>();
  index->by_item.Build(image, [](const ItemNode* node) { return static_cast<ItemNumber>(node->item.get()); });
  index->by_symbol.Build(image, [](const ItemNode* node) { return static_cast<uint16_t>(node->symbol_id.get()); });
  return index;
}

// The indexes of the library's images. Contexts of several threads may ask
// about the same image, so the table has a lock; an index itself is never
// changed once built. A static object of its own file, built when the
// library is loaded and destroyed when it is unloaded, after its detach has
// freed the images (and with them their indexes).
struct IndexTable {
  std::mutex lock;
  std::unordered_map<const void*, std::unique_ptr<NodeIndex>> indexes;
};

IndexTable g_table;

// The image's index, built now if it has none yet; null when memory runs
// out.
const NodeIndex* IndexOf(const CompiledDescription* image) {
  try {
    const std::lock_guard<std::mutex> guard(g_table.lock);
    std::unique_ptr<NodeIndex>& entry = g_table.indexes[image];
    if (entry == nullptr) entry = BuildIndex(image);
    return entry.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool IndexedNodesOfItem(const CompiledDescription* image, ItemNumber item, std::span<const ItemNode* const>* nodes) {
  const NodeIndex* index = IndexOf(image);
  if (index == nullptr) return false;
  *nodes = index->by_item.Of(item);
  return true;
}

const ItemNode* FindNodeOfSymbol(const CompiledDescription* image, uint16_t symbol_id) {
  if (image == nullptr) return nullptr;
  if (const NodeIndex* index = IndexOf(image)) {
    const std::span<const ItemNode* const> nodes = index->by_symbol.Of(symbol_id);
    return nodes.empty() ? nullptr : nodes.front();
  }
  for (const ItemNode* node = LinkTarget<ItemNode>(image->node_list); node != nullptr;
       node = LinkTarget<ItemNode>(node->next)) {
    if (static_cast<uint16_t>(node->symbol_id.get()) == symbol_id) return node;
  }
  return nullptr;
}

void ForgetNodeIndex(const void* block) {
  if (block == nullptr) return;
  const std::lock_guard<std::mutex> guard(g_table.lock);
  g_table.indexes.erase(block);
}

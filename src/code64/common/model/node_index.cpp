#include "code64/common/model/node_index.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// One image's nodes sorted by item number, node-list order kept within an
// item.
struct NodeIndex {
  std::vector<ItemNumber> items;
  std::vector<const ItemNode*> nodes;
};

std::unique_ptr<NodeIndex> BuildIndex(const CompiledDescription* image) {
  std::vector<std::pair<ItemNumber, const ItemNode*>> pairs;
  for (const ItemNode* node = LinkTarget<ItemNode>(image->node_list); node != nullptr;
       node = LinkTarget<ItemNode>(node->next)) {
    pairs.emplace_back(static_cast<ItemNumber>(node->item.get()), node);
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto index = std::make_unique<NodeIndex>();
  index->items.reserve(pairs.size());
  index->nodes.reserve(pairs.size());
  for (const auto& [item, node] : pairs) {
    index->items.push_back(item);
    index->nodes.push_back(node);
  }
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

}  // namespace

bool IndexedNodesOfItem(const CompiledDescription* image, ItemNumber item, std::span<const ItemNode* const>* nodes) {
  IndexTable& table = g_table;
  const NodeIndex* index = nullptr;
  try {
    const std::lock_guard<std::mutex> guard(table.lock);
    std::unique_ptr<NodeIndex>& entry = table.indexes[image];
    if (entry == nullptr) entry = BuildIndex(image);
    index = entry.get();
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto [first, last] = std::equal_range(index->items.begin(), index->items.end(), item);
  *nodes = std::span<const ItemNode* const>(index->nodes.data() + (first - index->items.begin()),
                                            static_cast<size_t>(last - first));
  return true;
}

void ForgetNodeIndex(const void* block) {
  if (block == nullptr) return;
  IndexTable& table = g_table;
  const std::lock_guard<std::mutex> guard(table.lock);
  table.indexes.erase(block);
}

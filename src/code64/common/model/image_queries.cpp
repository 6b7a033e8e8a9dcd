#include "code64/common/model/image_queries.h"

// Seam: the compiled-description loader and its image queries answer these
// from the context's image; until they exist no item has a node.

const ItemNode* GetItemNode(ItemNumber /*item*/, DriverContext* /*context*/) { return nullptr; }

uint16_t GetItemUiType(ItemNumber /*item*/, DriverContext* /*context*/) { return 0; }

const void* GetItemValueList(ItemNumber /*item*/, DriverContext* /*context*/, int16_t* /*default_index*/) {
  return nullptr;
}

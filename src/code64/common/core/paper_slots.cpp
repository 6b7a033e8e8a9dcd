/*
 * Translates between slots and paper codes by scanning one constant table, and tests whether a
 * code belongs to a custom or free size. The context parameters are unused, so the answers are the
 * same for every model.
 */
#include "code64/common/core/paper_slots.h"

namespace {

constexpr int32_t kFirstCustomSizePaper = 384;
constexpr int32_t kLastCustomSizePaper = 393;
constexpr int32_t kDocumentFreeSizePaper = 256;
constexpr int32_t kOutputFreeSizePaper = 448;

struct PaperSlotRow {
  int32_t slot;
  int32_t paper;
};
constexpr PaperSlotRow kPaperSlots[kPaperSlotCount] = {
    {0, 384}, {1, 385}, {2, 386}, {3, 387}, {4, 388}, {5, 389},
    {6, 390}, {7, 391}, {8, 392}, {9, 393}, {10, 256}, {11, 448},
};

}  // namespace

int GetCustomSizeSlotCount(DriverContext* /*context*/) { return kCustomSizeSlotCount; }
int GetPaperSlotCount(DriverContext* /*context*/) { return kPaperSlotCount; }

bool IsCustomSizePaper(int32_t paper) { return paper >= 384 && paper <= 393; }

int32_t IsUserSizePaper(int32_t paper, DriverContext* /*context*/) {
  return (paper >= kFirstCustomSizePaper && paper <= kLastCustomSizePaper) || paper == kDocumentFreeSizePaper ||
                 paper == kOutputFreeSizePaper
             ? 1
             : 0;
}

// The count limits both the slot and the scan: slot 10 gives 0 with a count of 10 but 256 with a
// count of 12.
int32_t GetSlotPaperValue(int32_t slot, int32_t count, DriverContext* /*context*/) {
  if (slot < 0 || slot >= count) return 0;
  for (int i = 0; i < count && i < kPaperSlotCount; ++i) {
    if (kPaperSlots[i].slot == slot) return kPaperSlots[i].paper;
  }
  return 0;
}

int32_t GetPaperSlotIndex(int32_t paper, DriverContext* /*context*/) {
  for (const PaperSlotRow& row : kPaperSlots) {
    if (row.paper == paper) return row.slot;
  }
  // An unknown paper gives 0, which is also the slot of 384; IsUserSizePaper tells the two apart.
  return 0;
}

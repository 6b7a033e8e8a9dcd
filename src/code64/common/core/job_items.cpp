#include "code64/common/core/job_items.h"

#include <iterator>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "item_numbers.h"

namespace {

constexpr JobItemRow kJobItems[] = {
    {1, 0x1, items::tdmUserCode},
    {2, 0x2, items::tdmOwnerName},
    {3, 0x4, items::tdmJOBPassword},
    {4, 0x8, items::tdmUserID},
    {5, 0x10, items::tdmDocumentName},
    {6, 0x20, items::tdmTelNo},
    {7, 0x40, items::tdmTelLine},
    {8, 0x80, items::tdmStoredPassword},
    {256, 0x100, 0},
    {257, 0x200, items::wdmDriverVersion},
    {258, 0x400, items::tdmLanguageID},
    {16, 0x4000, items::wdmBillingCode},
    {9, 0x800, items::wdmAuthenticationUserName},
    {10, 0x1000, items::wdmAuthenticationPassword},
    {11, 0x2000, items::wdmAuthenticationNetworkKey},
};

// The model feature that keeps the job passwords in the longer work items.
constexpr int32_t kFeatureLongJobPasswords = 14;

void ClearText(DriverContext* context, ItemNumber item) {
  if (ItemDescriptor* descriptor = FindItem(context, item)) SetItemText(context, descriptor, u"");
}

}  // namespace

const JobItemRow* GetJobItemTable(int32_t* count) {
  if (count != nullptr) *count = static_cast<int32_t>(std::size(kJobItems));
  return kJobItems;
}

int32_t ClearJobItem(DriverContext* context, int32_t code) {
  if (code >= 12 && code <= 15) return 0;
  const JobItemRow* row = nullptr;
  for (const JobItemRow& candidate : kJobItems) {
    if (candidate.code == code) row = &candidate;
  }
  if (row == nullptr || code >= 256) return kJobItemUnsupported;
  if (code >= 9 && code <= 11 && IsFeatureGroupEnabled(context, 0, 0) == 0) return 0;
  if (code == 7) {
    SetItemValue(context, items::tdmTelLine, 0);
    return 0;
  }
  ClearText(context, row->item);
  if (HasModelFeature(kFeatureLongJobPasswords) != 0) {
    if (code == 3) ClearText(context, items::wdmJOBPassword);
    if (code == 8) ClearText(context, items::wdmStoredPassword);
  }
  return 0;
}

int32_t ClearJobItems(DriverContext* context, uint32_t mask) {
  if (context == nullptr || IsBuildFeatureOn() == 0) return 0;
  for (const JobItemRow& row : kJobItems) {
    if ((mask & row.mask_bit) != 0) ClearJobItem(context, row.code);
  }
  return 0;
}

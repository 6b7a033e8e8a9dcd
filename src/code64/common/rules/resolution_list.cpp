#include "code64/common/rules/resolution_list.h"

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/listed_values.h"
#include "item_numbers.h"

namespace {

// The code of the first resolution-table row whose x and y resolution are
// both `dpi`; 0 when none is.
int32_t SquareResolutionCode(int32_t dpi) {
  for (const ResolutionRow* row = GetResolutionTable(); row->code != 0; ++row) {
    if (row->x_dpi == dpi && row->y_dpi == dpi) return row->code;
  }
  return 0;
}

// Appends the resolutions in the requested form. Each Add answers false
// when the value makes the list unusable.
class ResolutionEntries {
 public:
  ResolutionEntries(ResolutionForm form, std::vector<int32_t>& entries) : form_(form), entries_(entries) {}

  // A value in dots per inch, the same both ways.
  bool AddDpi(int32_t dpi) {
    if (form_ == kResolutionPairs) {
      entries_.insert(entries_.end(), {dpi, dpi});
      return true;
    }
    const int32_t code = SquareResolutionCode(dpi);
    if (code == 0) return false;
    entries_.push_back(code);
    return true;
  }

  // A code of the resolution table.
  bool AddCode(int32_t code) {
    const ResolutionRow* row = FindResolutionByCode(code);
    if (row == nullptr) return false;
    if (form_ == kResolutionCodes) {
      entries_.push_back(code);
      return true;
    }
    // Pairs: only square resolutions, each once in a run.
    if (row->x_dpi != row->y_dpi) return true;
    if (row->x_dpi != previous_x_ && row->y_dpi != previous_y_) {
      entries_.insert(entries_.end(), {row->x_dpi, row->y_dpi});
    }
    previous_x_ = row->x_dpi;
    previous_y_ = row->y_dpi;
    return true;
  }

  int32_t count() const {
    const size_t per_resolution = form_ == kResolutionPairs ? 2 : 1;
    return static_cast<int32_t>(entries_.size() / per_resolution);
  }

 private:
  ResolutionForm form_;
  std::vector<int32_t>& entries_;
  int32_t previous_x_ = 0;
  int32_t previous_y_ = 0;
};

}  // namespace

int32_t EnumerateResolutions(DriverContext* context, ResolutionForm form, std::vector<int32_t>& entries) {
  entries.clear();
  if (context == nullptr) return 0;
  int32_t show_excluded = 0;
  BroadcastEvent(context, kEventShowExcludedResolutions, &show_excluded);

  // The dots per inch item, or, when that is a plain number without a
  // list, the item of the resolution codes.
  ItemNumber item = items::tdmDstResolutionW;
  uint16_t type = GetItemUiType(item, context);
  int32_t values = GetItemValueCount(item, context);
  if (type == kUiNumeric && values == 0) {
    item = items::tdmDstResolutionBoth;
    type = GetItemUiType(item, context);
    values = GetItemValueCount(item, context);
  }

  ResolutionEntries out(form, entries);
  bool usable = true;
  if (type == kUiNumeric) {
    // Neither item lists its values: the dpi typed in is the one resolution.
    const auto typed = static_cast<int32_t>(GetItemValue(context, items::tdmDstResolutionW));
    if (typed != 0) usable = out.AddDpi(typed);
  } else if (type == kUiPickOne && values > 0) {
    const ItemNode* node = GetItemNode(item, context);
    const bool dpi_values = item == items::tdmDstResolutionW;
    usable = node != nullptr && WalkListValues(context, item, node, show_excluded != 0, [&](const ListedValue& value) {
               const int32_t stored = value.row->stored_value;
               return dpi_values ? out.AddDpi(stored) : out.AddCode(stored);
             });
  }
  if (!usable) entries.clear();
  return out.count();
}

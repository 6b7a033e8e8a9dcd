// The settings a fresh printer of a shipped model starts with, for tests
// whose contexts carry settings of their own choosing (names-only contexts,
// descriptions of the test's own text) but whose machine must be the one a
// shipped model describes, e.g. the colour model's colour machine.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "item_numbers.h"
#include "platform/base/text.h"
#include "platform/win32.h"
#include "shipped_models.h"

namespace tqdx::test {

// The values of `items` in the DEVMODE a printer of the model (description
// file `description`) starts with, in the order given: the description's
// defaults. The first asking installs a printer of the model in the current
// machine root for the reading; the shipped data does not change while the
// tests run, so the values are kept for later askings. Empty when the
// printer or its context cannot be made.
inline std::vector<ItemValue> ShippedModelDefaults(const std::string& description,
                                                   const std::vector<ItemNumber>& items) {
  static std::map<std::pair<std::string, ItemNumber>, ItemValue> known;
  std::vector<ItemValue> values;
  for (const ItemNumber item : items) {
    const auto found = known.find({description, item});
    if (found == known.end()) break;
    values.push_back(found->second);
  }
  if (values.size() == items.size()) return values;
  values.clear();
  // A name of its own for each reading: a machine root holds each printer
  // name once.
  static int readings = 0;
  const std::u16string name =
      u"Defaults " + standin::Utf8ToUtf16(std::to_string(++readings)) + u" of " + standin::Utf8ToUtf16(description);
  HANDLE printer = InstallShippedModelPrinter(name, description);
  if (printer == nullptr) return {};
  DriverContext* context =
      CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (context != nullptr && context->devmode != nullptr) {
    for (const ItemNumber item : items) {
      values.push_back(GetItemValue(context, item));
      known[{description, item}] = values.back();
    }
  }
  if (context != nullptr) DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(printer);
  return values;
}

}  // namespace tqdx::test

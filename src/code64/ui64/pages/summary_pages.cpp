#include "code64/ui64/pages/summary_pages.h"

#include <new>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/services/settings_summary.h"
#include "code64/ui64/sheet/control_types.h"
#include "platform/user/user.h"

namespace {

// The text buffer of a control without a summary list.
constexpr size_t kPlainTextChars = 1025;
constexpr uint16_t kStatusPage = 1020;
constexpr uint16_t kStatusList = 2248;

// The text of the control's bound item when its field lies in the DEVMODE,
// else what the control shows; cut to the capacity.
std::u16string PlainText(DriverContext* context, const DialogItem* control, size_t capacity) {
  std::u16string text;
  const ItemDescriptor* descriptor = control->descriptor;
  if (descriptor != nullptr && GetItemFieldAddress(context, descriptor) != nullptr) {
    std::vector<WCHAR> field(FieldSizeOf(descriptor->size_type) + 1, 0);
    GetItemText(context, descriptor, field.data());
    text = field.data();
  } else {
    std::vector<WCHAR> shown(capacity, 0);
    GetWindowTextW(control->window, shown.data(), static_cast<int>(capacity));
    text = shown.data();
  }
  if (text.size() >= capacity) text.resize(capacity - 1);
  return text;
}

// A backslash followed by "n" becomes a line break (same length).
void ExpandLineBreaks(std::u16string& text) {
  for (size_t at = text.find(u"\\n"); at != std::u16string::npos; at = text.find(u"\\n", at + 2)) {
    text[at] = u'\r';
    text[at + 1] = u'\n';
  }
}

void ComposeInto(DriverContext* context, DialogItem* control) {
  const auto* list = static_cast<const ExtraRecordKind7*>(GetControlExtraByKind(control, kExtraSummaryList));
  const size_t capacity = list != nullptr ? kSummaryTextChars : kPlainTextChars;
  std::u16string text = list != nullptr ? ComposeSettingsSummary(context, SummaryEntriesOf(list), capacity)
                                        : PlainText(context, control, capacity);
  std::vector<WCHAR> shown(capacity, 0);
  GetWindowTextW(control->window, shown.data(), static_cast<int>(capacity));
  if ((static_cast<DWORD>(GetWindowLongW(control->window, GWL_STYLE)) & ES_MULTILINE) != 0) ExpandLineBreaks(text);
  // Setting the text repaints the control: only a changed text is set.
  if (text != shown.data()) SetWindowTextW(control->window, text.c_str());
}

}  // namespace

void ComposeSettingsSummary(DriverContext* context, PageDescriptor* /*page*/, DialogItem* control) {
  if (context == nullptr || control == nullptr || control->window == nullptr) return;
  try {
    ComposeInto(context, control);
  } catch (const std::bad_alloc&) {
    // Without its buffers the control keeps the text it shows.
  }
}

LONG_PTR SettingsSummaryHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  if (page != nullptr && page->page_id == kStatusPage && message == WM_PAINT && control != nullptr &&
      control->control_id == kStatusList) {
    ComposeSettingsSummary(context, page, control);
  }
  // The engine goes on painting the control.
  return 0;
}

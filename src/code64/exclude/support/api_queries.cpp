/*
 * Answers the settings API's questions about driver items: whether an item is present or usable,
 * which values it can take, what numeric range it has and which message its alert carries. Most
 * functions find the item's node or its dialog control, put it to the exclusion and refusal rules,
 * and return a count, a value or 1 or 0. The list functions share one walk over value records, and
 * the range functions share ReadRanges. A separate path reads a single job-control value from the
 * printer's plug-in through JobControlCall. The context is supplied by the caller, and some calls
 * change it, such as the rebinding of a control's node.
 */
#include "code64/exclude/support/api_queries.h"
#include "code64/common/store/paper_change.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/exclude/modules/chapter_settings_op.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/other/capability_queries.h"
#include "code64/exclude/rules/rule_queries.h"
#include "item_numbers.h"
#include "platform/win32.h"

namespace {

// ---------------------------------------------------------------- API option flags

constexpr WCHAR kApiSection[] = u"TQDXAPI";
constexpr WCHAR kApiFunc1Key[] = u"TQDXAPIFunc1";
constexpr int32_t kFunc1ListedMinimumVersion = 17;

// ---------------------------------------------------------------- job control

// The plug-in names sizes of its own; a larger one is refused.
constexpr DWORD kMaxPluginValueBytes = 0x10000;
// The versions are tried from first to last and the 0 ends the list, so a further version must go
// before it.
constexpr DWORD kJobInterfaceVersions[] = {kJobControlVersion, 0};

// The plug-in loaded for one value: unloaded, its interface disposed and
// its connection closed whatever way the read leaves.
class JobControlCall {
 public:
  // The library may fail to load; Open tests the handle before anything is asked of it.
  explicit JobControlCall(HANDLE printer) : module_(LoadJobControlLibrary(printer)) {}
  ~JobControlCall() {
    // The order matters: closing needs the interface table, and both closing and disposing run
    // code inside the library, so the library is freed last.
    if (connection_ != nullptr && table_ != nullptr && table_->close != nullptr) table_->close(connection_);
    if (table_ != nullptr && dispose_ != nullptr) dispose_(const_cast<JobControlInterface*>(table_));
    if (module_ != nullptr) FreeLibrary(module_);
  }
  JobControlCall(const JobControlCall&) = delete;
  JobControlCall& operator=(const JobControlCall&) = delete;

  // A failure at any step just returns false. The destructor then releases whatever was obtained
  // so far, so the caller has nothing to undo.
  bool Open(const WCHAR* printer_name) {
    if (module_ == nullptr) return false;
    const auto get_interface = standin::ProcAs<JobControlGetInterface>(GetProcAddress(module_, "JCGetInterface"));
    dispose_ = standin::ProcAs<JobControlDisposeInterface>(GetProcAddress(module_, "JCDisposeInterface"));
    // The dispose function is demanded before an interface is requested, so that a granted
    // interface can always be given back.
    if (get_interface == nullptr || dispose_ == nullptr) return false;
    for (const DWORD* version = kJobInterfaceVersions; *version != 0; ++version) {
      // Cleared for each version, so a pointer left by a refused request is not mistaken for a
      // grant.
      void* granted = nullptr;
      if (get_interface(*version, &granted) == 0 && granted != nullptr) {
        table_ = static_cast<const JobControlInterface*>(granted);
        break;
      }
    }
    if (table_ == nullptr || table_->open == nullptr || table_->get_value == nullptr) return false;
    HANDLE connection = nullptr;
    if (table_->open(printer_name, &connection) != 0) return false;
    // Stored only after a successful open, which keeps the destructor from closing a connection
    // that was never made.
    connection_ = connection;
    return true;
  }
  const JobControlInterface* table() const { return table_; }
  HANDLE connection() const { return connection_; }

 private:
  HMODULE module_;
  JobControlDisposeInterface dispose_ = nullptr;
  const JobControlInterface* table_ = nullptr;
  HANDLE connection_ = nullptr;
};

// ---------------------------------------------------------------- items and rules

const AdjustObjectRemapRow kAdjustObjectRemap[] = {
    {137, {990, 991, 992}},
    {133, {984, 985, 986}},
    {items::tdmColorMode, {987, 988, 989}},
    {items::tdmICMIntent, {981, 982, 983}},
    {items::tdmQualityFuncColorRevision, {1075, 1091, 1107}},
    {items::tdmBrightness, {993, 994, 995}},
    {items::tdmContrast, {996, 997, 998}},
    {items::tdmSaturation, {999, 1000, 1001}},
    {items::tdmColorBalanceR, {1002, 1003, 1004}},
    {items::tdmColorBalanceG, {1005, 1006, 1007}},
    {items::tdmColorBalanceB, {1008, 1009, 1010}},
    // The colour-adjust items again, as the table has always carried them;
    // the rows above decide.
    {items::tdmBrightness, {993, 994, 995}},
    {items::tdmContrast, {996, 997, 998}},
    {items::tdmSaturation, {999, 1000, 1001}},
    {items::tdmColorBalanceR, {1002, 1003, 1004}},
    {items::tdmColorBalanceG, {1005, 1006, 1007}},
    {items::tdmColorBalanceB, {1008, 1009, 1010}},
};
// Eleven distinct items and six repeated ones make 17. This number is also what
// GetAdjustObjectRemapTable reports, so a changed row count has to be changed here as well.
static_assert(std::size(kAdjustObjectRemap) == 17);

constexpr uint16_t kTypeWordNoKeyLookup = 0x8000;
// Ordinary answers of FindItemValueByKey fit in 16 bits, so this one, with its upper half set,
// cannot be confused with a value.
constexpr uint32_t kNoKeyLookupAnswer = 0xFFFF0000u;

// The control placed for the item and its page, when both exist.
DialogItem* FindPlacedControl(DriverContext* context, ItemNumber item, PageDescriptor** page_out) {
  const ItemPlacementRow* placement = FindItemControl(item);
  // The row's own item is compared again, so that a row belonging to another item is not used.
  if (placement == nullptr || placement->item != item) return nullptr;
  PageDescriptor* page = FindDialogPage(context, placement->page_id);
  if (page == nullptr) return nullptr;
  // The page is handed out before the control is searched for, so it may be set although the
  // result is null. Callers must go by the returned control.
  if (page_out != nullptr) *page_out = page;
  return FindDialogItem(context, page, placement->control_id);
}

bool IsBoundOnPage(DriverContext* context, PageDescriptor* page, int16_t symbol_id) {
  return page != nullptr && FindDialogItemBySymbol(context, page, symbol_id) != nullptr;
}

// An item is usable here when its symbol is bound to a control and its value 0 is not disabled. A
// null page means that every page of the context is searched.
int32_t UsableThroughControl(DriverContext* context, ItemNumber item, PageDescriptor* only_page) {
  if (context == nullptr) return 0;
  const ItemNode* node = GetItemNode(item, context);
  if (node == nullptr) return 0;
  const int16_t symbol = node->symbol_id.get();
  bool bound = false;
  if (only_page != nullptr) {
    bound = IsBoundOnPage(context, only_page, symbol);
  } else if (context->pages != nullptr) {
    // The loop ends at the first page that holds the symbol, since one binding is enough.
    for (int16_t i = 0; i < context->pages->count && !bound; ++i) {
      bound = IsBoundOnPage(context, &context->pages->pages[i], symbol);
    }
  }
  // Any nonzero answer of the rule counts as disabled.
  return bound && IsValueDisabled(node, 0, context) == 0 ? 1 : 0;
}

// The value records of a value-list item with their count, or none.
struct ValueListWalk {
  const ItemNode* node = nullptr;
  const void* first = nullptr;
  int32_t count = 0;
};
// Fills the walk for a pick-one item that has at least one value record; other item types are
// refused. The callers test the context for null beforehand. After a false answer the fields may
// be partly filled and must not be used.
bool StartValueWalk(DriverContext* context, ItemNumber item, ValueListWalk* walk) {
  walk->node = GetItemNode(item, context);
  if (walk->node == nullptr || GetItemUiType(item, context) != kUiPickOne) return false;
  walk->count = GetItemValueCount(item, context);
  walk->first = GetItemValueList(item, context);
  return walk->count > 0 && walk->first != nullptr;
}
bool PassesValueFilter(DriverContext* context, const ItemNode* node, uint16_t value, uint32_t flags) {
  // Without this flag every value passes and no rule is evaluated, which is how the Enum functions
  // list all values.
  if ((flags & kListUsableOnly) == 0) return true;
  return IsValueDisabled(node, value, context) == 0 && IsValueRefused(node, value, context) == 0;
}

// ---------------------------------------------------------------- numeric ranges

const NumericRecord* FindNumericRange(DriverContext* context, ItemNumber item) {
  // The type is checked first, so a numeric record is read only from an item that is numeric.
  if (GetItemUiType(item, context) != kUiNumeric) return nullptr;
  return GetNodeNumericRecord(GetItemNode(item, context));
}

// Each pair {item, min output, max output}; 1 when at least one output is
// asked for and every item asked for has a range.
struct RangeRequest {
  ItemNumber item;
  int32_t* minimum;
  int32_t* maximum;
};
// Each item is handled on its own, so an answer of 0 can still leave outputs written for the items
// that did have a range. Callers must look at the answer before using them.
int32_t ReadRanges(DriverContext* context, std::initializer_list<RangeRequest> requests) {
  bool asked = false;
  bool complete = true;
  for (const RangeRequest& request : requests) {
    // An item with neither output given is not asked for and cannot spoil the answer: asking only
    // for the odd margin succeeds even when the even margin has no range.
    if (request.minimum == nullptr && request.maximum == nullptr) continue;
    asked = true;
    const NumericRecord* range = context != nullptr ? FindNumericRange(context, request.item) : nullptr;
    if (range == nullptr) {
      complete = false;
      continue;
    }
    if (request.minimum != nullptr) *request.minimum = range->minimum.get();
    if (request.maximum != nullptr) *request.maximum = range->maximum.get();
  }
  return asked && complete ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- API option flags

int32_t ReadApiIniFlags(DriverContext* context) {
  if (context == nullptr) return 0;
  const WCHAR* path = GetDriverDataFilePath(context);
  if (path == nullptr || path[0] == 0) return 0;
  // The default of 0 makes a missing file, section or key read as no flags set.
  return static_cast<int32_t>(GetPrivateProfileIntW(kApiSection, kApiFunc1Key, 0, path));
}

int32_t IsApiFunc1Bit1024On(DriverContext* context) {
  // The version is tested first, so below version 17 the ini file is not read at all.
  return GetActiveApiVersion() >= kFunc1ListedMinimumVersion && (ReadApiIniFlags(context) & kApiFunc1Listed40000) != 0
             ? 1
             : 0;
}

// ---------------------------------------------------------------- job control

int32_t PullJobControlStrings(DriverContext* context, uint32_t mask) {
  // With the build feature off, nothing is exchanged with the printer and the answer is 0.
  if (context == nullptr || IsBuildFeatureOn() == 0) return 0;
  return ReadJobItemsOnce(context, mask);
}

int32_t PushJobControlString(DriverContext* context, uint32_t mask) {
  if (context == nullptr || IsBuildFeatureOn() == 0) return 0;
  return WriteJobItemsOnce(context, mask);
}

// Gives the number of bytes ReadJobControlValue writes for a code, which is therefore the least
// size of the caller's buffer. Lengths above 2 are treated as text whose last two bytes are the
// terminator: 34 leaves 32 bytes of text.
uint32_t GetJobControlValueLength(int32_t code) {
  switch (code) {
    case 2:
    case 5:
      return 34;
    case 6:
      return 130;
    case 1:
    case 3:
    case 4:
    case 7:
    case 8:
      return 18;
    default:
      return 2;
  }
}

// Asks the plug-in for the size, receives the value into a block of its own and copies a fixed
// length out of it. The caller's buffer is written only on success, and then always for the full
// length of the code.
int32_t ReadJobControlValue(HANDLE printer, int32_t code, uint32_t selector, uint8_t* buffer) {
  if (printer == nullptr || buffer == nullptr) return 0;
  WCHAR* printer_name = AllocPrinterName(printer);
  if (printer_name == nullptr) return 0;
  // The name is freed on every return. Being declared before the call object, it is also destroyed
  // after it and so outlives the connection opened with it.
  const std::unique_ptr<WCHAR, void (*)(WCHAR*)> name_owner(printer_name,
                                                            [](WCHAR* p) { HeapFree(GetProcessHeap(), 0, p); });
  JobControlCall call(printer);
  if (!call.Open(printer_name)) return 0;
  const auto plugin_code = static_cast<DWORD>(code);
  DWORD needed = 0;
  // The first call passes no buffer and only learns the size. Its result is compared with the
  // no-value code alone, so another nonzero result is accepted as long as a size was named.
  const DWORD asked = call.table()->get_value(call.connection(), plugin_code, selector, nullptr, 0, &needed);
  if (asked == kJobNoValue || needed == 0) return 0;
  // The plug-in's size is outside input: a size beyond any job value is
  // refused rather than allocated.
  if (needed > kMaxPluginValueBytes) return 0;
  const uint32_t length = GetJobControlValueLength(code);
  // The value is received into a zero-filled block of its own, so that a
  // plug-in that writes less than it named leaves no stale bytes and one
  // that writes more cannot reach the caller's buffer.
  std::vector<uint8_t> block(std::max<size_t>(needed, length), 0);
  DWORD written = 0;
  if (call.table()->get_value(call.connection(), plugin_code, selector, block.data(), needed, &written) != 0) {
    return 0;
  }
  // Text values end within the caller's bytes even when the plug-in's
  // value fills or overflows them.
  if (length > 2) {
    block[length - 2] = 0;
    block[length - 1] = 0;
  }
  std::memcpy(buffer, block.data(), length);
  return 1;
}

// ---------------------------------------------------------------- items and rules

const ItemNode* FindItemRuleNode(DriverContext* context, ItemNumber item) {
  if (context == nullptr) return nullptr;
  PageDescriptor* page = nullptr;
  DialogItem* control = FindPlacedControl(context, item, &page);
  if (control != nullptr) {
    const bool sheet_page = (page->flags & (kPageDocumentSheet | kPageGrouped)) != 0;
    if (sheet_page && IsItemExcludedById(context, page->symbol_id) == 0) {
      const ItemNode* node = LookupItemNodeBySymbol(static_cast<uint16_t>(control->symbol_id), context);
      if (node != nullptr) return node;
    }
  }
  return GetItemNode(item, context);
}

int32_t IsItemPresent(DriverContext* context, ItemNumber item) {
  if (context == nullptr || GetItemNode(item, context) == nullptr) return 0;
  // The full type word, flags included: a node compiled for a type the
  // description did not know stands for an item the model does not have.
  return GetItemTypeWord(item, context) != kUiTypeUnknown ? 1 : 0;
}

// Presence is judged by the item's own node, but the rules by the node FindItemRuleNode chooses.
// With neither flag set, a present item that has a rule node is usable whatever the value.
int32_t IsItemUsable(DriverContext* context, ItemNumber item, uint16_t value, uint32_t flags) {
  if (IsItemPresent(context, item) == 0) return 0;
  const ItemNode* node = FindItemRuleNode(context, item);
  if (node == nullptr) return 0;
  if ((flags & kUsableNotExcluded) != 0 && IsValueDisabled(node, value, context) != 0) return 0;
  if ((flags & kUsableNotGreyed) != 0 && IsValueRefused(node, value, context) != 0) return 0;
  return 1;
}

int32_t IsItemUsableForApi(DriverContext* context, ItemNumber item) {
  return UsableThroughControl(context, item, nullptr);
}

int32_t IsItemUsableOnPage(DriverContext* context, ItemNumber item, uint16_t page_id) {
  if (context == nullptr) return 0;
  PageDescriptor* page = FindDialogPage(context, page_id);
  // A null page would make UsableThroughControl search all pages, so an unknown page id has to be
  // stopped here.
  if (page == nullptr) return 0;
  return UsableThroughControl(context, item, page);
}

int32_t IsDialogControlEnabled(DriverContext* context, uint16_t page_id, uint16_t control_id, uint32_t flags) {
  if (context == nullptr) return 0;
  PageDescriptor* page = FindDialogPage(context, page_id);
  if (page == nullptr) return 0;
  const DialogItem* control = FindDialogItem(context, page, control_id);
  // A control with symbol 0 names no item to test, so it does not count as enabled, even when no
  // flags are given.
  if (control == nullptr || control->symbol_id == 0) return 0;
  const auto symbol = static_cast<uint16_t>(control->symbol_id);
  // A control without a rule answers -1 to both tests and is not enabled.
  if ((flags & kUsableNotExcluded) != 0 && IsExclusiveRuleValueDisabled(symbol, 0, context) != 0) return 0;
  if ((flags & kUsableNotGreyed) != 0 && IsExclusiveRuleValueRefused(symbol, 0, context) != 0) return 0;
  return 1;
}

// Translates a stored key back into the item's value, the reverse of what ListItemValueIds hands
// out. The first match wins, and 0 means that no value has this key.
uint32_t FindItemValueByKey(DriverContext* context, ItemNumber item, int32_t key) {
  if (context == nullptr) return 0;
  const uint16_t type_word = GetItemTypeWord(item, context);
  if ((type_word & kTypeWordNoKeyLookup) != 0) return kNoKeyLookupAnswer;
  ValueListWalk walk;
  if (!StartValueWalk(context, item, &walk)) return 0;
  const void* record = walk.first;
  for (int32_t i = 0; i < walk.count && record != nullptr; ++i) {
    const auto value = static_cast<uint16_t>(ReadValueRecordValue(walk.node, record));
    const EnumNameRow* row = FindEnumNameByValue(static_cast<int16_t>(item), static_cast<int16_t>(value));
    // A row without a name is passed over here, whereas ListItemValueIds fails as a whole on one.
    if (row != nullptr && row->name != nullptr && row->name[0] != 0 && row->stored_value == key) return value;
    record = ReadNextValueRecord(walk.node, record);
  }
  return 0;
}

// Tells whether the item's current alert carries the given message. With probe equal to 1 the
// given value is set for the duration of the test, so the alert is the one that value would raise.
int32_t CheckItemAlertMessage(DriverContext* context, ItemNumber item, int32_t message_code, uint32_t value,
                              int32_t probe) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  const ItemNode* node = GetItemNode(item, context);
  if (node == nullptr) return 0;
  // Probing also needs the item to be found in the context; otherwise the test runs on the current
  // state and the given value is ignored.
  const bool probing = probe == 1 && FindItem(context, item) != nullptr;
  const ItemValue previous = probing ? GetItemValue(context, item) : 0;
  if (probing) SetItemValue(context, item, value);
  const uint16_t alert = GetItemAlertCode(node, context);
  const MessageNameRow* row = alert != 0 ? FindMessageName(context, static_cast<int16_t>(alert)) : nullptr;
  const bool matches = row != nullptr && row->text_string_id == message_code;
  // The old value must be put back on every path, so there must be no return between the two
  // SetItemValue calls.
  if (probing) SetItemValue(context, item, previous);
  return matches ? 1 : 0;
}

int32_t RebindItemRuleNode(ItemNumber item, DriverContext* context) {
  if (context == nullptr) return 0;
  DialogItem* control = FindPlacedControl(context, item, nullptr);
  if (control == nullptr) return 0;
  // The result of the lookup is stored as it is. The answer 1 says that a control was found, not
  // that its new node is non-null.
  control->node = LookupItemNodeBySymbol(static_cast<uint16_t>(control->symbol_id), context);
  return 1;
}

// The table is static, so the caller must not free it, and the pointer stays valid.
const AdjustObjectRemapRow* GetAdjustObjectRemapTable(int32_t* count) {
  if (count != nullptr) *count = static_cast<int32_t>(std::size(kAdjustObjectRemap));
  return kAdjustObjectRemap;
}

// The object picks one of three alternates: item 137 with object 1 becomes 991. An object outside
// 0 to 2, or an item without a row, gives the item back unchanged. For repeated items the first
// row decides.
ItemNumber RemapAdjustItem(ItemNumber item, int32_t object) {
  if (object < 0 || object > 2) return item;
  for (const AdjustObjectRemapRow& row : kAdjustObjectRemap) {
    if (row.item == item) return row.alternates[object];
  }
  return item;
}

// The remapping applies only while tdmAdjustMode is 1; in any other mode, or without a context,
// the item stays as it is.
ItemNumber GetAdjustedItem(DriverContext* context, ItemNumber item) {
  if (context == nullptr || GetItemValue(context, items::tdmAdjustMode) != 1) return item;
  return RemapAdjustItem(item, static_cast<int32_t>(GetItemValue(context, items::tdmAdjustObject)));
}

// ---------------------------------------------------------------- allowed values

int32_t ListItemValueIds(DriverContext* context, uint16_t* buffer, ItemNumber item, uint32_t flags) {
  if (context == nullptr) return -1;
  ValueListWalk walk;
  if (!StartValueWalk(context, item, &walk)) return -1;
  int32_t passed = 0;
  const void* record = walk.first;
  for (int32_t i = 0; i < walk.count && record != nullptr; ++i) {
    const auto value = static_cast<uint16_t>(ReadValueRecordValue(walk.node, record));
    const EnumNameRow* row = FindEnumNameByValue(static_cast<int16_t>(item), static_cast<int16_t>(value));
    // This test comes before the filter, so one unnamed value fails the whole list even if the
    // filter would have dropped it. The buffer may already hold earlier entries by then.
    if (row == nullptr || row->name == nullptr || row->name[0] == 0) return -1;
    if (PassesValueFilter(context, walk.node, value, flags)) {
      // The stored value from the name table is written, not the value id that the rules are
      // tested with.
      if (buffer != nullptr) buffer[passed] = static_cast<uint16_t>(row->stored_value);
      ++passed;
    }
    record = ReadNextValueRecord(walk.node, record);
  }
  return passed > 0 ? passed : -1;
}

int32_t ListItemValueNames(DriverContext* context, WCHAR* buffer, int32_t width, ItemNumber item, uint32_t flags) {
  if (context == nullptr || (buffer != nullptr && width < 1)) return -1;
  ValueListWalk walk;
  if (!StartValueWalk(context, item, &walk)) return -1;
  int32_t passed = 0;
  const void* record = walk.first;
  for (int32_t i = 0; i < walk.count && record != nullptr; ++i) {
    const auto value = static_cast<uint16_t>(ReadValueRecordValue(walk.node, record));
    if (PassesValueFilter(context, walk.node, value, flags)) {
      if (buffer != nullptr) {
        // Slots are counted by values that passed, so filtered values leave no gaps. With a width
        // of 64, the third name starts at element 128.
        WCHAR* slot = buffer + static_cast<size_t>(passed) * static_cast<size_t>(width);
        slot[0] = 0;
        // The value id itself serves as the number of the resource string. The slot is emptied
        // beforehand, so it holds an empty name if nothing is loaded.
        LoadResourceString(context, value, slot, width, 1);
        slot[width - 1] = 0;
      }
      ++passed;
    }
    record = ReadNextValueRecord(walk.node, record);
  }
  return passed > 0 ? passed : -1;
}

// Takes the arguments that CollectItemValueIds passes to its enumerator, so it can serve as one.
int32_t EnumItemValueIds(DriverContext* context, uint16_t* buffer, ItemNumber item) {
  return ListItemValueIds(context, buffer, item, 0);
}

int32_t EnumItemValueNames(DriverContext* context, WCHAR* buffer, int32_t width, ItemNumber item) {
  return ListItemValueNames(context, buffer, width, item, 0);
}

int32_t ListAllowedValueCodes(DriverContext* context, int32_t* buffer, int32_t capacity, ItemNumber item) {
  return ListEnabledValueCodes(context, buffer, capacity, item);
}

// Lists ids through a 16-bit enumerator and widens them to 32 bits for the caller. With a null
// buffer only the count is returned, so the caller can size the buffer first.
int32_t CollectItemValueIds(DriverContext* context, void* /*reserved*/, int32_t* buffer, ItemNumber item,
                            ValueIdEnumerator enumerator) {
  if (enumerator == nullptr) return -1;
  const int32_t count = enumerator(context, nullptr, item);
  if (buffer == nullptr || count < 0) return count;
  std::vector<uint16_t> ids(static_cast<size_t>(count), 0);
  const int32_t filled = enumerator(context, ids.data(), item);
  // A second pass that answers more than the first cannot have fitted.
  if (filled < 0 || filled > count) return -1;
  // The ids are unsigned, so widening never makes one negative: 0xFFFF becomes 65535.
  for (int32_t i = 0; i < filled; ++i) buffer[i] = ids[static_cast<size_t>(i)];
  return filled;
}

// The width counts wide characters in the enumerator's slots and bytes in the caller's. The buffer
// therefore needs count times width bytes, and a name with double-byte characters can fail to fit
// although its wide form did.
int32_t CollectItemValueNames(DriverContext* context, void* /*reserved*/, char* buffer, int32_t width, ItemNumber item,
                              ValueNameEnumerator enumerator) {
  if (enumerator == nullptr || width < 1) return -1;
  const int32_t count = enumerator(context, nullptr, width, item);
  if (buffer == nullptr || count < 0) return count;
  std::vector<WCHAR> names(static_cast<size_t>(count) * static_cast<size_t>(width), 0);
  const int32_t filled = enumerator(context, names.data(), width, item);
  if (filled < 0 || filled > count) return -1;
  for (int32_t i = 0; i < filled; ++i) {
    WCHAR* name = names.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
    name[width - 1] = 0;
    char* slot = buffer + static_cast<size_t>(i) * static_cast<size_t>(width);
    // The whole slot is cleared first, so an empty name leaves only zeros and a short one has no
    // stale bytes after it.
    std::memset(slot, 0, static_cast<size_t>(width));
    if (name[0] == 0) continue;
    // Converted within width - 1 bytes so the slot stays terminated.
    if (width < 2 || WideCharToMultiByte(CP_ACP, 0, name, -1, slot, width - 1, nullptr, nullptr) == 0) {
      // A name longer than the slot fails the conversion as a whole.
      std::memset(slot, 0, static_cast<size_t>(width));
      return -1;
    }
  }
  return filled;
}

// ---------------------------------------------------------------- numeric ranges

int32_t GetMaxCopies(DriverContext* context) {
  const NumericRecord* range = context != nullptr ? FindNumericRange(context, items::dmCopies) : nullptr;
  // Without a context or a numeric record for the item, the limit comes from the static model
  // block.
  return range != nullptr ? range->maximum.get() : GetStaticModelBlock()->max_copies;
}

int32_t GetItemNumericRange(DriverContext* context, ItemNumber item, int32_t* minimum, int32_t* maximum) {
  return ReadRanges(context, {{item, minimum, maximum}});
}

// Reads into 32-bit locals and narrows them to 16 bits. The caller's arrays are written only when
// every range was found, unlike the other range functions, which may leave partial results. Index
// 0 is tdmScaleH and index 1 is tdmScaleV.
int32_t GetScaleRanges(DriverContext* context, int16_t* minima, int16_t* maxima) {
  std::array<int32_t, 2> low{};
  std::array<int32_t, 2> high{};
  const int32_t answer = ReadRanges(context, {{items::tdmScaleH, minima != nullptr ? &low[0] : nullptr,
                                               maxima != nullptr ? &high[0] : nullptr},
                                              {items::tdmScaleV, minima != nullptr ? &low[1] : nullptr,
                                               maxima != nullptr ? &high[1] : nullptr}});
  if (answer != 0) {
    for (size_t i = 0; i < 2; ++i) {
      if (minima != nullptr) minima[i] = static_cast<int16_t>(low[i]);
      if (maxima != nullptr) maxima[i] = static_cast<int16_t>(high[i]);
    }
  }
  return answer;
}

int32_t GetMarginRanges(DriverContext* context, int32_t* min_odd, int32_t* max_odd, int32_t* min_even,
                        int32_t* max_even) {
  return ReadRanges(context, {{items::tdmMarginOdd, min_odd, max_odd}, {items::tdmMarginEven, min_even, max_even}});
}

int32_t GetShiftRanges(DriverContext* context, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
  return ReadRanges(context, {{items::tdmShiftMarginX, min_x, max_x}, {items::tdmShiftMarginY, min_y, max_y}});
}

int32_t GetCreepRanges(DriverContext* context, int32_t* min_inside, int32_t* max_inside, int32_t* min_outside,
                       int32_t* max_outside) {
  return ReadRanges(context, {{items::tdmCreepMarginInside, min_inside, max_inside},
                              {items::tdmCreepMarginOutside, min_outside, max_outside}});
}

// ---------------------------------------------------------------- other shared services

int32_t WriteItemAsAction(HANDLE printer, DriverContext* context, const ItemDescriptor* descriptor,
                          const WCHAR* ini_path) {
  if (context == nullptr || descriptor == nullptr) return 0;
  // A copy bound to the action word's name and type: the context's own
  // descriptor never changes, whatever the store does.
  static constexpr WCHAR kActionValueName[] = u"tdmAction";
  constexpr uint64_t kTypeMask = 0x3Full << 24;
  ItemDescriptor action = *descriptor;
  action.key = kActionValueName;
  // Bits 24 to 29 hold the type. Only these six are cleared and replaced; the rest of the word
  // keeps the descriptor's own contents.
  action.size_type = (action.size_type & ~kTypeMask) | (static_cast<uint64_t>(kTypeUnsigned16) << 24);
  return WriteFieldToStore(printer, context, &action, ini_path);
}

void RefreshAfterPaperChange(DriverContext* context, int32_t kind) {
  if (context == nullptr) return;
  if (kind == 1) {
    UpdateAfterPaperChange(context, 1);
  } else {
    // Every kind except 1 is itself the event number, cut to 16 bits.
    BroadcastEventIndexed(context, static_cast<uint16_t>(kind));
  }
}

int32_t GetColourProfileCount(DriverContext* context) {
  ChapterOpRecord record{};
  if (ChapterSettingsOp(context, kChapterOpProfileCount, &record) == 0) return 0;
  return static_cast<int32_t>(record.Val0);
}

int32_t LoadColourProfileEntry(DriverContext* context, int32_t index, WCHAR* name, int32_t capacity) {
  if (name == nullptr || capacity < 1) return 0;
  // The record carries the caller's buffer as an integer along with the index and the capacity, so
  // the name is written straight into that buffer.
  ChapterOpRecord record{index, reinterpret_cast<intptr_t>(name), capacity, 0, 0, 0};
  return ChapterSettingsOp(context, kChapterOpProfileName, &record) != 0 ? 1 : 0;
}

int32_t IsHeaderFooterLockedForApi(DriverContext* context) {
  constexpr int32_t kHeaderFooterLockMinimumVersion = 18;
  if (context == nullptr || GetActiveApiVersion() < kHeaderFooterLockMinimumVersion) return 0;
  // Both the feature group and the lock must answer nonzero; the lock is not asked when the group
  // is off.
  return IsFeatureGroupEnabled(context, 2, 0) != 0 && IsHeaderFooterLocked(context) != 0 ? 1 : 0;
}

#include "code64/common/store/device_answers.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/bidi_errors.h"
#include "code64/common/store/installable_options.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "item_numbers.h"

namespace {

// ---------------------------------------------------------------- tables

// The model's own table, or the generic one when the model's is empty.
uint16_t LookUpTray(const DeviceCodeRow* model, const DeviceCodeRow* generic, int32_t code) {
  const DeviceCodeRow* table = model != nullptr && model[0].value != 0 ? model : generic;
  return LookUpDeviceCode(table, code);
}

// Position of a tray code in the priority list; -1 when it is not listed.
int32_t TrayPriority(int32_t code) {
  int32_t count = 0;
  const int32_t* list = GetTrayPriorityList(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == code) return i;
  }
  return -1;
}

// ---------------------------------------------------------------- buffers

// A zero-filled block of the process heap, freed with the object.
class HeapBuffer {
 public:
  HeapBuffer() = default;
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  ~HeapBuffer() {
    if (data_ != nullptr) HeapFree(GetProcessHeap(), 0, data_);
  }
  bool Allocate(size_t size) {
    data_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    return data_ != nullptr;
  }
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
};

uint32_t ReadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// ---------------------------------------------------------------- device items

enum class Fetch { kNotDelivered, kDelivered, kNoMemory };

// One item as the device delivered it: `named` bytes (the size it named)
// in a zero-filled buffer of at least that size plus one byte, so that a
// text at its end stays terminated whatever the device wrote.
struct DeviceItem {
  HeapBuffer buffer;
  uint32_t named = 0;
  int32_t answer = 0;

  // 32-bit entries delivered: no more than the get answered and the named
  // size holds.
  uint32_t Entries() const { return answer <= 0 ? 0 : std::min(static_cast<uint32_t>(answer), named / 4); }
  // Entry i, for i below Entries().
  uint32_t Entry(uint32_t i) const { return ReadU32(buffer.data() + 4 * static_cast<size_t>(i)); }
};

// Asks the item's size, then the item into a buffer of at least `minimum`
// bytes. A size of 0 or above kMaxDeviceItemSize is "not delivered".
Fetch FetchItem(const BidiApiTable* table, HANDLE query, uint32_t code, uint32_t minimum, DeviceItem* item) {
  uint32_t needed = 0;
  table->get_item(query, code, nullptr, 0, &needed);
  if (needed == 0 || needed > kMaxDeviceItemSize) return Fetch::kNotDelivered;
  const uint32_t size = std::max(needed, minimum);
  if (!item->buffer.Allocate(static_cast<size_t>(size) + 1)) return Fetch::kNoMemory;
  item->named = needed;
  uint32_t again = 0;
  item->answer = table->get_item(query, code, item->buffer.data(), size, &again);
  return Fetch::kDelivered;
}

// Stores delivered bytes (at least the field's size of them) in an item: a
// text or byte field takes its size from the bytes, a numeric field its
// value from their first bytes.
void StoreDeviceBytes(DriverContext* context, ItemNumber item, const uint8_t* bytes) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  switch (type) {
    case kTypeSigned8:
    case kTypeUnsigned8:
      SetItemValue(context, item, bytes[0]);
      return;
    case kTypeSigned16:
    case kTypeUnsigned16:
      SetItemValue(context, item, static_cast<uint32_t>(bytes[0] | (bytes[1] << 8)));
      return;
    case kTypeSigned32:
    case kTypeUnsigned32:
      SetItemValue(context, item, ReadU32(bytes));
      return;
    default:
      if (IsBitType(type)) {
        SetItemValue(context, item, bytes[0] != 0 ? 1 : 0);
        return;
      }
      SetItemValue(context, item, reinterpret_cast<uintptr_t>(bytes));
      return;
  }
}

// The byte size a blob buffer needs for the item: its field, at least
// `minimum`.
uint32_t BlobMinimum(DriverContext* context, ItemNumber item, uint32_t minimum) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  return descriptor != nullptr ? std::max(FieldSizeOf(descriptor->size_type), minimum) : minimum;
}

bool OffersMediaType(DriverContext* context, uint16_t media) {
  const ItemDescriptor* media_type = FindItem(context, items::tdmMediaType);
  return media_type != nullptr && IsItemValueMapped(context, media_type, media);
}

// ---------------------------------------------------------------- trays

// The preferred code of the trays that reported one function: the lowest
// position in the priority list, the earlier tray on equal positions;
// codes outside the list are never chosen.
struct PreferredTray {
  bool any = false;
  int32_t code = 0;
  int32_t position = -1;

  void Offer(int32_t tray_code) {
    any = true;
    const int32_t at = TrayPriority(tray_code);
    if (at < 0 || (position >= 0 && at >= position)) return;
    position = at;
    code = tray_code;
  }
  // The tray value of the preferred code, of tray 3 when none was chosen.
  uint16_t TrayValue() const { return MapDeviceTrayCode(position >= 0 ? code : 3); }
};

bool AsksTrayFunction(DriverContext* context, uint32_t attributes, uint64_t kind) {
  TrayFunctionEventRecord record{attributes, kind, 0};
  BroadcastEvent(context, kEventTrayFunction, &record);
  return (record.answer & 0xFFFF) != 0;
}

// The paper, orientation, media, lock and functions of one tray that the
// device reported.
struct TrayDetails {
  DeviceItem paper;
  DeviceItem media;
  DeviceItem attributes;
  PreferredTray cover;
  PreferredTray multi_purpose;
  PreferredTray reverse_cover;
  uint32_t chapter_masks[3] = {};
  uint8_t function_bits = 0;
};

void ApplyTrayPaper(DriverContext* context, int32_t code, uint32_t device_paper) {
  const uint16_t paper_item = MapDeviceTrayPaperItem(code);
  const uint16_t orient_item = MapDeviceTrayOrientItem(code);
  int32_t orientation = 0;
  uint16_t paper = MapDevicePaperSize(static_cast<int32_t>(device_paper), &orientation);
  if (paper_item != 0) {
    const ItemDescriptor* descriptor = FindItem(context, paper_item);
    if (descriptor == nullptr || !IsItemValueMapped(context, descriptor, paper)) paper = 0;
  }
  if (paper_item != 0 && orient_item != 0) {
    SetItemValue(context, paper_item, paper);
    SetReportedOptionValue(code, orient_item, static_cast<uint32_t>(orientation), context);
  } else if (paper_item != 0) {
    SetItemValue(context, paper_item, paper);
  } else if (orient_item != 0) {
    SetItemValue(context, orient_item, static_cast<uint32_t>(orientation));
  }
}

void ApplyTrayMedia(DriverContext* context, int32_t code, uint32_t device_type) {
  const uint16_t media_item = MapDeviceTrayMediaItem(code);
  if (media_item == 0) return;
  uint16_t type = MapDevicePaperType(static_cast<int32_t>(device_type));
  if (type != 0 && !OffersMediaType(context, type)) type = 0;
  // Models without feature 13 never leave a reported tray without a type.
  if (type == 0 && HasModelFeature(13) == 0) type = 1;
  SetItemValue(context, media_item, type);
}

void ApplyTrayFunctions(DriverContext* context, int32_t code, uint32_t attributes, TrayDetails* details) {
  const uint16_t lock_item = MapDeviceTrayLockItem(code);
  if (lock_item != 0) SetItemValue(context, lock_item, (attributes & kTrayAttributeLocked) != 0 ? 1 : 0);
  for (uint64_t kind = 1; kind <= 3; ++kind) {
    if (!AsksTrayFunction(context, attributes, kind) || lock_item < items::tdmTrayLock0 ||
        lock_item > items::tdmTrayLock31) {
      continue;
    }
    details->chapter_masks[kind - 1] |= 1u << (lock_item - items::tdmTrayLock0);
  }
  if ((attributes & kTrayAttributeCover) != 0) {
    SetItemValue(context, items::tdmCoverDefTray, MapDeviceTrayCode(code));
    details->cover.Offer(code);
  }
  if ((attributes & kTrayAttributeMultiPurpose) != 0) {
    SetItemValue(context, items::tdmMPDefTray, MapDeviceTrayCode(code));
    details->multi_purpose.Offer(code);
  }
  if ((attributes & kTrayAttributeReverseCover) != 0) {
    SetItemValue(context, items::tdmReverseCoverDefTray, MapDeviceTrayCode(code));
    details->reverse_cover.Offer(code);
  }
  if (AsksTrayFunction(context, attributes, 0)) {
    TrayFunctionBitsEventRecord record{attributes, MapDeviceTrayCode(code), &details->function_bits};
    BroadcastEvent(context, kEventTrayFunctionBits, &record);
  }
}

void FinishTrayFunctions(DriverContext* context, TrayDetails* details) {
  uint8_t bits = details->function_bits;
  SetItemValue(context, items::tdmCoverDefTray, details->cover.TrayValue());
  if (details->cover.any) bits |= kBidiFuncCover;
  SetItemValue(context, items::tdmMPDefTray, details->multi_purpose.TrayValue());
  if (details->multi_purpose.any) bits |= kBidiFuncMultiPurpose;
  SetItemValue(context, items::tdmReverseCoverDefTray, details->reverse_cover.TrayValue());
  if (details->reverse_cover.any) bits |= kBidiFuncReverseCover;
  constexpr ItemNumber kChapterItems[3] = {items::tdmTrayChapterSep1, items::tdmTrayChapterSep2,
                                           items::tdmTrayChapterSep3};
  constexpr uint8_t kChapterBits[3] = {kBidiFuncChapterSet1, kBidiFuncChapterSet2, kBidiFuncChapterSet3};
  for (int set = 0; set < 3; ++set) {
    SetItemValue(context, kChapterItems[set], details->chapter_masks[set]);
    if (details->chapter_masks[set] != 0) bits |= kChapterBits[set];
  }
  SetItemValue(context, items::tdmBidiFunc, bits);
}

bool QueryTrays(DriverContext* context, const BidiApiTable* table, HANDLE query) {
  TrayDetailsEventRecord wanted{};
  BroadcastEvent(context, kEventTrayDetailsWanted, &wanted);
  const bool with_details = wanted.enable != 0;

  DeviceItem trays;
  switch (FetchItem(table, query, kDeviceItemTrays, 0, &trays)) {
    case Fetch::kNoMemory:
      return false;
    case Fetch::kNotDelivered:
      return true;
    case Fetch::kDelivered:
      break;
  }
  const uint32_t count = trays.Entries();

  TrayDetails details;
  if (with_details) {
    for (auto [code, item] :
         {std::pair{kDeviceItemTrayPaper, &details.paper}, std::pair{kDeviceItemTrayMedia, &details.media},
          std::pair{kDeviceItemTrayAttributes, &details.attributes}}) {
      const Fetch fetched = FetchItem(table, query, code, 0, item);
      if (fetched == Fetch::kNoMemory) return false;
      if (fetched == Fetch::kNotDelivered) return true;
    }
    BroadcastEvent(context, kEventTrayDetailsRead, nullptr);
  }

  for (uint32_t i = 0; i < count; ++i) {
    const auto code = static_cast<int32_t>(trays.Entry(i));
    if (const uint16_t present = MapDeviceTrayPresentItem(code); present != 0) SetItemValue(context, present, 1);
    if (!with_details) continue;
    // A list shorter than the tray list leaves the trays past its end as
    // not reported.
    if (i < details.paper.Entries()) ApplyTrayPaper(context, code, details.paper.Entry(i));
    if (i < details.media.Entries()) ApplyTrayMedia(context, code, details.media.Entry(i));
    if (i < details.attributes.Entries()) ApplyTrayFunctions(context, code, details.attributes.Entry(i), &details);
  }
  if (with_details) FinishTrayFunctions(context, &details);
  return true;
}

// ---------------------------------------------------------------- options, memory, versions

// The paper-feed unit holds the second and third trays (device tray codes 4
// and 5): a device that lists either tray has the unit, whether or not its
// option list names it, so the unit counts as installed with as many trays
// as the device lists. A tray count the option list gave (`noted`) is kept
// when it is the larger.
void CountFeedUnitTrays(DriverContext* context, int32_t noted) {
  const bool second = GetItemValue(context, items::tdmTrayField1) != 0;
  const bool third = GetItemValue(context, items::tdmTrayField2) != 0;
  if (!second && !third) return;
  SetItemValue(context, items::tdmSourceOptionType1Step, 1);
  const int32_t trays = third ? 2 : 1;
  if (noted < trays) SetItemValue(context, items::tdm1StepOptionNum, static_cast<uint32_t>(trays));
}

bool QueryOptions(DriverContext* context, const BidiApiTable* table, HANDLE query) {
  DeviceItem options;
  const Fetch fetched = FetchItem(table, query, kDeviceItemOptions, 0, &options);
  if (fetched == Fetch::kNoMemory) return false;
  int32_t noted = 0;
  if (fetched == Fetch::kDelivered) {
    const DeviceCodeRow* option_items = GetOptionCodeTable(GetModelCode());
    for (uint32_t i = 0; i < options.Entries(); ++i) {
      const auto code = static_cast<int32_t>(options.Entry(i));
      // A unit the model knows by its kind as well (the folding unit and
      // the folder it is) has a row for each under the one code: every
      // row of the code installs its item.
      for (const DeviceCodeRow* row = option_items; row != nullptr && row->value != 0; ++row) {
        if (row->code != code) continue;
        SetItemValue(context, row->value, 1);
        SetOneStepOptionNum(row->value, code, &noted, context);
      }
    }
  }
  CountFeedUnitTrays(context, noted);
  return true;
}

// The device names its memory in kilobytes; the model offers a list of
// sizes in megabytes. A size between two of them counts as the lower one
// (the printer has at least that much), and one below the smallest is not
// known. Without a description the megabytes stand as they are.
int32_t ModelMemorySize(DriverContext* context, uint32_t kilobytes) {
  const uint32_t megabytes = kilobytes / 1024;
  ItemDescriptor* descriptor = nullptr;
  GetItemValue(context, items::tdmPrinterMemory, &descriptor);
  const ItemNode* node = GetItemNode(items::tdmPrinterMemory, context);
  if (node == nullptr || descriptor == nullptr) return static_cast<int32_t>(std::min<uint32_t>(megabytes, INT32_MAX));
  // The list names its sizes by their value identifiers; the value map
  // gives each one's megabytes.
  int32_t size = 0;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = ReadNextValueRecord(node, record)) {
    const auto value = static_cast<int32_t>(UnmapItemValue(context, descriptor, ReadValueRecordValue(node, record)));
    if (value > size && static_cast<uint32_t>(value) <= megabytes) size = value;
  }
  return size;
}

bool QueryMemory(DriverContext* context, const BidiApiTable* table, HANDLE query) {
  DeviceItem memory;
  const Fetch fetched = FetchItem(table, query, kDeviceItemMemory, 0, &memory);
  if (fetched != Fetch::kDelivered) return fetched != Fetch::kNoMemory;
  // Fewer than four bytes hold no size.
  if (memory.named < 4 || memory.answer == -1) return true;
  SetItemValue(context, items::tdmPrinterMemory, ModelMemorySize(context, ReadU32(memory.buffer.data())));
  return true;
}

bool QuerySystemVersion(DriverContext* context, const BidiApiTable* table, HANDLE query) {
  DeviceItem version;
  const Fetch fetched =
      FetchItem(table, query, kDeviceItemSystemVersion, BlobMinimum(context, items::tdmSystemVersion, 16), &version);
  if (fetched != Fetch::kDelivered) return fetched != Fetch::kNoMemory;
  if (version.answer != 0) StoreDeviceBytes(context, items::tdmSystemVersion, version.buffer.data());
  return true;
}

bool QueryTwoColor(DriverContext* context, const BidiApiTable* table, HANDLE query) {
  uint8_t value = 0;
  uint32_t needed = 0;
  if (table->get_item(query, kDeviceItemTwoColor, &value, 1, &needed) != 255) {
    SetItemValue(context, items::tdmBidiFuncDataTwoColorPrint, value == 1 ? 1 : 0);
  }
  return true;
}

// ---------------------------------------------------------------- custom media

// The names of item 82 one after the other, each ended by 0; past the
// named bytes every further name is empty.
class NameWalk {
 public:
  explicit NameWalk(const DeviceItem& names) : bytes_(names.buffer.data()), end_(names.named) {}
  // The next name, cut to `capacity` - 1 characters, into `out` (terminated).
  void Next(char* out, size_t capacity) {
    std::memset(out, 0, capacity);
    size_t length = 0;
    while (at_ < end_ && bytes_[at_] != 0) {
      if (length + 1 < capacity) out[length++] = static_cast<char>(bytes_[at_]);
      ++at_;
    }
    if (at_ < end_) ++at_;  // its terminator
  }

 private:
  const uint8_t* bytes_;
  size_t end_;
  size_t at_ = 0;
};

bool QueryCustomMedia(DriverContext* context, const BidiApiTable* table, HANDLE query) {
  ResetCustomMediaItems(context);
  DeviceItem kinds;
  Fetch fetched = FetchItem(table, query, kDeviceItemCustomMedia, 0, &kinds);
  if (fetched != Fetch::kDelivered) return fetched != Fetch::kNoMemory;
  const uint32_t count = kinds.Entries();
  int rows = 0;
  const CustomMediaRow* media_rows = GetCustomMediaTable(&rows);
  // Only the first rows of the table take a name, so the names' buffer
  // needs no more than one full name per row.
  const uint32_t named_rows = std::min(count, static_cast<uint32_t>(std::max(rows, 0)));
  // The printer keeps a record of each custom media the device defines
  // (its custom-media maximum), so that every later context, whether or not
  // it asks the device, offers the same ones; a device that defines none
  // leaves none.
  SetItemValueMapped(context, items::wdmCustomMediaMaxNum, named_rows);
  if (count == 0) {
    SetItemValueMapped(context, items::wdmCustomMediaDataNum, 0);
    return true;
  }
  constexpr uint32_t kNameBytes = 257;
  DeviceItem types;
  DeviceItem names;
  DeviceItem charsets;
  for (auto [code, item, minimum] : {std::tuple{kDeviceItemCustomMediaTypes, &types, 0u},
                                     std::tuple{kDeviceItemCustomMediaNames, &names, named_rows * kNameBytes},
                                     std::tuple{kDeviceItemCustomMediaCharsets, &charsets, 0u}}) {
    fetched = FetchItem(table, query, code, minimum, item);
    if (fetched != Fetch::kDelivered) return fetched != Fetch::kNoMemory;
  }

  SetItemValueMapped(context, items::wdmCustomMediaDataNum, count);
  NameWalk walk(names);
  for (uint32_t i = 0; i < named_rows && media_rows[i].number != 0; ++i) {
    const CustomMediaRow& row = media_rows[i];
    // A type the device did not report keeps the reset values.
    if (i < types.Entries()) {
      uint16_t quota = MapDevicePaperType(static_cast<int32_t>(types.Entry(i)));
      if (quota == 0 || !OffersMediaType(context, quota)) quota = 1;
      SetItemValue(context, row.quota_item, quota);
    }
    char name[kNameBytes];
    walk.Next(name, sizeof name);
    SetItemValue(context, row.name_item, reinterpret_cast<uintptr_t>(name));
    if (i < charsets.Entries()) SetItemValue(context, row.charset_item, charsets.Entry(i));
  }
  return true;
}

// ---------------------------------------------------------------- class items

// Opens the class query; a failure whose last error is ERROR_SEM_IS_SET
// counts as open. The error is cleared first, so that an earlier call's
// error is never taken for this one's. A failure leaves its status for a
// settings-API handle (0 for the one that counts as open).
bool OpenClassQuery(DriverContext* context, const BidiApiTable* table, HANDLE connection, HANDLE* class_query) {
  if (table->open_class_query == nullptr) return false;
  SetLastError(0);
  if (table->open_class_query(connection, class_query, kBidiItemClass, 1) != 0) return true;
  RecordBidiError(context);
  return GetLastError() == ERROR_SEM_IS_SET;
}

// A class item's blob or text into the item (a buffer of at least
// `minimum` bytes); false when the class items end here.
bool ReadClassBlob(DriverContext* context, const BidiApiTable* table, HANDLE class_query, uint32_t code,
                   ItemNumber item, uint32_t minimum, bool terminate) {
  uint32_t needed = 0;
  SetLastError(0);
  if (table->get_class_item(class_query, kBidiItemClass, code, nullptr, 0, &needed) == 0 &&
      GetLastError() != ERROR_ACCESS_DENIED) {
    return false;
  }
  if (needed == 0 || needed > kMaxDeviceItemSize) return false;
  const uint32_t size = std::max(needed, BlobMinimum(context, item, minimum));
  HeapBuffer buffer;
  if (!buffer.Allocate(static_cast<size_t>(size) + 1)) return false;
  SetLastError(0);
  if (table->get_class_item(class_query, kBidiItemClass, code, buffer.data(), size, &needed) == 0) return true;
  if (terminate) {
    const ItemDescriptor* descriptor = FindItem(context, item);
    const uint32_t field = descriptor != nullptr ? FieldSizeOf(descriptor->size_type) : 0;
    if (field > 0 && field <= size) buffer.data()[field - 1] = 0;
  }
  StoreDeviceBytes(context, item, buffer.data());
  return true;
}

void QueryClassItems(DriverContext* context, const BidiApiTable* table, HANDLE connection, bool versions_only) {
  if (table->get_class_item == nullptr) return;
  HANDLE class_query = nullptr;
  if (!OpenClassQuery(context, table, connection, &class_query)) return;
  if (!versions_only) {
    uint8_t value[4] = {};
    uint32_t needed = 0;
    SetLastError(0);
    if (table->get_class_item(class_query, kBidiItemClass, kDeviceClassItemMemoryType, value, sizeof value, &needed) !=
        0) {
      if (needed == 0) {
        SetItemValue(context, items::tdmMemoryType, 1);
        return;
      }
      SetItemValue(context, items::tdmMemoryType, ReadU32(value) == 2 ? 0 : 1);
    }
  }
  if (!ReadClassBlob(context, table, class_query, kDeviceClassItemEmulationVersion, items::tdmEmulationVersion, 16,
                     false) ||
      versions_only) {
    return;
  }
  ReadClassBlob(context, table, class_query, kDeviceClassItemOther, items::tdmOther, 33, true);
}

bool CanQuery(DriverContext* context, const BidiApiTable* table) {
  return context != nullptr && context->devmode != nullptr && table != nullptr && table->get_item != nullptr;
}

// The items a device answer sets, told apart by their changed marks: the
// marks the context held (a sheet's unsaved edits among them) are put
// aside while the answer is taken, so that only the answer's own writes
// are marked, and given back afterwards over the answer's.
class AnswerMarks {
 public:
  explicit AnswerMarks(DriverContext* context) : table_(context->items) {
    if (table_ == nullptr || table_->rows == nullptr) return;
    held_.reserve(static_cast<size_t>(table_->count));
    for (int32_t i = 0; i < table_->count; ++i) {
      ItemDescriptor& row = table_->rows[i];
      held_.push_back(row.state & kStateChangedMask);
      row.state &= ~kStateChangedMask;
    }
  }
  ~AnswerMarks() {
    for (size_t i = 0; i < held_.size(); ++i) table_->rows[i].state |= held_[i];
  }
  AnswerMarks(const AnswerMarks&) = delete;
  AnswerMarks& operator=(const AnswerMarks&) = delete;

 private:
  ItemTable* table_;
  std::vector<uint64_t> held_;
};

}  // namespace

// ---------------------------------------------------------------- queries

int32_t RunFullQuery(DriverContext* context, const BidiApiTable* table, HANDLE connection, HANDLE query) {
  if (!CanQuery(context, table)) return 0;
  // The query changes the extended section, and the tray-function byte
  // outside it, only as a whole.
  uint8_t* section = GetExtendedSection(context);
  const uint32_t section_size = GetExtendedSectionSize();
  HeapBuffer saved;
  if (section == nullptr || !saved.Allocate(section_size)) return 0;
  std::memcpy(saved.data(), section, section_size);
  const auto saved_function_bits = GetItemValue(context, items::tdmBidiFunc);
  const AnswerMarks marks(context);

  for (int32_t list : {6, 7, 8}) {
    const ItemIdList* ids = GetItemIdList(list);
    if (ids == nullptr) continue;
    for (int32_t i = 0; i < ids->count; ++i) SetItemValue(context, static_cast<ItemNumber>(ids->items[i]), 0);
  }

  bool done = QueryTrays(context, table, query) && QueryOptions(context, table, query) &&
              QueryMemory(context, table, query) && QuerySystemVersion(context, table, query);
  if (done && HasModelFeature(19) != 0) done = QueryTwoColor(context, table, query);
  if (done && HasDeviceCustomMedia(context) != 0) done = QueryCustomMedia(context, table, query);
  if (!done) {
    std::memcpy(section, saved.data(), section_size);
    SetItemValue(context, items::tdmBidiFunc, saved_function_bits);
    return 0;
  }

  // The trays the model lists with the options the device reported are
  // installed, as the Options page shows them: a tray the model always has
  // (the bypass tray) stays installed whether or not the device names it,
  // so the record and the page agree and an OK without a change stores
  // nothing different.
  UpdateInstalledTrays(context, GetTrayListNode(context));
  BroadcastEvent(context, kEventDeviceQueryDone, nullptr);
  QueryClassItems(context, table, connection, false);
  // The printer's record takes what the device answered and nothing the
  // context held besides (a sheet's unsaved edits go only through its OK).
  SavePrinterDataFields(context->printer, context, kStorageClassDevice, kSaveModeDeviceQuery | kSaveMarkedOnly);
  return 1;
}

int32_t RunVersionQuery(DriverContext* context, const BidiApiTable* table, HANDLE connection, HANDLE query) {
  if (!CanQuery(context, table)) return 0;
  if (!QuerySystemVersion(context, table, query)) return 0;
  QueryClassItems(context, table, connection, true);
  return 1;
}

// ---------------------------------------------------------------- code maps

uint16_t MapDeviceTrayCode(int32_t code) { return LookUpTray(GetBidiTrayValueMap(), GetTraySourceCodeTable(), code); }
uint16_t MapDeviceTrayPresentItem(int32_t code) {
  return LookUpTray(GetBidiTrayFieldMap(), GetTrayFieldItemTable(), code);
}
uint16_t MapDeviceTrayOrientItem(int32_t code) {
  return LookUpTray(GetBidiTrayOrientFieldMap(), GetTrayOrientItemTable(), code);
}
uint16_t MapDeviceTrayPaperItem(int32_t code) {
  return LookUpTray(GetBidiTrayPaperFieldMap(), GetTrayPaperItemTable(), code);
}
uint16_t MapDeviceTrayMediaItem(int32_t code) {
  return LookUpTray(GetBidiTrayMediaFieldMap(), GetTrayMediaItemTable(), code);
}
uint16_t MapDeviceTrayLockItem(int32_t code) {
  return LookUpTray(GetBidiTrayLockFieldMap(), GetTrayLockItemTable(), code);
}

uint16_t MapDevicePaperSize(int32_t code, int32_t* orientation) {
  // 2048 and 2049 name no paper.
  const auto paper_or_none = [](uint16_t value) -> uint16_t { return value == 2048 || value == 2049 ? 0 : value; };
  int32_t rotated = 0;
  uint16_t value = LookUpDeviceCode(GetBidiPaperSizeMap(), code);
  if (value == 0) {
    value = LookUpDeviceCode(GetBidiRotatedPaperSizeMap(), code);
    rotated = 1;
  }
  if (orientation != nullptr) *orientation = rotated;
  return paper_or_none(value);
}

uint16_t MapDevicePaperType(int32_t code) {
  const uint16_t value = LookUpDeviceCode(GetBidiMediaTypeMap(), code);
  return value == 2048 ? 0 : value;
}
